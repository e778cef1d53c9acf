// Whole flat container files from outside bytes: the table of contents
// (chained "#UGC_TOC" tables, or the old "@Toc" tables when the first byte
// picks an old version) and every chapter it lists, read raw and as level
// lines. Reads stay inside their buffers, the entry count keeps its bound,
// no chapter gives more bytes than its entry says, and every chain ends.
// A file that begins with the compress signature is also expanded as an
// old whole-file compressed one: its copy ends in the end mark and stays
// within the expansion's ceiling, or the expansion is refused.
#include "fuzz/fuzz_target.h"

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_compress.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_oldcomp.h"
#include "coretools/ugc/ugc_toc.h"
#include "coretools/ugc/ugc_text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void expand_old(const std::string& path, int64_t size)
{
    static const std::string copy_path = zv_fuzz_folder() + "/copy.prt";
    dka* source = dka_fopen_path(path.c_str(), "rb", 0);
    dka* copy = dka_fopen_path(copy_path.c_str(), "wb", 0);
    ZV_FUZZ_CHECK(source != nullptr && copy != nullptr);
    const int32_t expanded = ugc_expand_old_compressed(source, copy, 0);
    ZV_FUZZ_CHECK(dka_close(copy) == DKA_OK);
    (void)dka_close(source);
    (void)dka_dispose(&copy);
    (void)dka_dispose(&source);
    if (!expanded)
        return;
    std::FILE* in = std::fopen(copy_path.c_str(), "rb");
    ZV_FUZZ_CHECK(in != nullptr);
    ZV_FUZZ_CHECK(std::fseek(in, -12, SEEK_END) == 0);
    char mark[13] = {};
    ZV_FUZZ_CHECK(std::fread(mark, 1, 12, in) == 12);
    const long length = std::ftell(in);
    std::fclose(in);
    ZV_FUZZ_CHECK(std::strcmp(mark, "#END_OF_UGC\n") == 0);
    ZV_FUZZ_CHECK(length <= lzw_expansion_ceiling(size) + 12);
}

} // namespace

ZV_FUZZ_TARGET(ugc_file)
{
    if (size < 1)
        return;
    // The first byte picks the version (old or new tables) and the text form.
    const int32_t versions[] = {959, 1250, 1413, 1885};
    int32_t version = versions[data[0] & 3];
    int32_t text_form = (data[0] >> 2) & 1 ? UGC_TEXT_COMPACT : UGC_TEXT_PLAIN;
    static const std::string path = zv_fuzz_folder() + "/file.prt";
    zv_fuzz_write_file(path, data + 1, size - 1);
    if (size >= 3 && data[1] == 0x1F && data[2] == 0x9D)
        expand_old(path, static_cast<int64_t>(size - 1));

    ugc_file* file = ugc_file_alloc(nullptr, nullptr);
    ZV_FUZZ_CHECK(file != nullptr);
    file->file = dka_fopen_path(path.c_str(), "rb", 0);
    ZV_FUZZ_CHECK(file->file != nullptr);
    (void)ugc_set_open_mode(file, UGC_FORM_READ);
    file->version = version;
    file->chapter_file = 0;
    file->text_form = text_form;

    if (read_toc_from_file_low(file) == 0) {
        int32_t count = ugc_toc_count(file);
        ZV_FUZZ_CHECK(count >= 0 && count <= UGC_TOC_MAX_ENTRIES);
        std::vector<std::u16string> names;
        for (int32_t i = 0; i < count; i++) {
            const ugc_toc_entry* entry = ugc_toc_at(file, i);
            ZV_FUZZ_CHECK(entry != nullptr);
            size_t length = 0;
            while (length < UGC_TAG_MAX && entry->name[length])
                length++;
            ZV_FUZZ_CHECK(length < UGC_TAG_MAX);
            names.emplace_back(entry->name);
        }
        std::vector<char> buffer(1 << 16);
        char line[UGC_LINE_MAX];
        for (const std::u16string& name : names) {
            const ugc_toc_entry* entry = ugc_toc_find(file, name.c_str());
            int64_t bytes = entry ? entry->bytes : 0;
            int32_t got = ugc_read_binary_tag_low(file, name.c_str(), buffer.data(), static_cast<int32_t>(buffer.size()),
                                                  0, nullptr);
            ZV_FUZZ_CHECK(got <= static_cast<int32_t>(buffer.size()));
            ZV_FUZZ_CHECK(got < 0 || got <= bytes);
            ZV_FUZZ_CHECK(file->portion_state == 0);
            if (ugc_tagstruct_begin_read(file, name.c_str(), nullptr, nullptr, 0) == 0) {
                for (int32_t lines = 0; lines < 64 && ugc_get_level_line(file, line, -1); lines++)
                    ZV_FUZZ_CHECK(std::strlen(line) < UGC_LINE_MAX);
                ugc_tagstruct_end_read(file, 0);
            }
            file->error = 0;
        }
    }
    int64_t end = 0;
    if (file->toc && ugc_get_data_end(file, &end) == 0)
        ZV_FUZZ_CHECK(end >= 0);
    (void)ugc_dispose(&file, 1);
}
