// Test helper: small flat container files (a header line, the banner, the
// first table of contents, optional further bytes, the end mark) written
// into a scratch directory and opened as container-file records.
#pragma once

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/ugc/ugc_compress.h"
#include "coretools/ugc/ugc_file.h"
#include "tests/support/scratch_dir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ugc_test {

inline const std::string HEADER = "#UGC:2 PART 1885 9 0 0\n";
inline const std::string BANNER = "#Qornex object file\n";

// A table line "#UGC_TOC form count length 17" and its lines: the given
// entry texts blank-padded to length bytes with LF, then free lines.
inline std::string toc_table(int32_t form, int32_t count, int32_t length, const std::vector<std::string>& entries)
{
    std::string text = "#UGC_TOC " + std::to_string(form) + " " + std::to_string(count) + " " +
                       std::to_string(length) + " 17\n";
    for (int32_t i = 0; i < count; i++) {
        std::string line = i < static_cast<int32_t>(entries.size()) ? entries[static_cast<size_t>(i)]
                                                                    : std::string(static_cast<size_t>(length - 1), '#');
        line.resize(static_cast<size_t>(length - 1), ' ');
        text += line + "\n";
    }
    return text;
}

// The compress-format stream of text.
inline std::string lzw_stream(const std::string& text)
{
    std::vector<unsigned char> out(static_cast<size_t>(lzw_compress_bound(static_cast<int64_t>(text.size())) + 64));
    unsigned char* cursor = out.data();
    LzwCompressState* state = nullptr;
    (void)lzw_compress_chunk(&cursor, reinterpret_cast<const unsigned char*>(text.data()), &state,
                             static_cast<int32_t>(text.size()), 0);
    (void)lzw_compress_finish(&cursor, &state);
    return std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(cursor - out.data()));
}

// Header, banner and one empty table of form 2 (count lines of 80 bytes),
// then the end mark.
inline std::string empty_container(int32_t count = 4, int32_t form = 2)
{
    return HEADER + BANNER + toc_table(form, count, 80, {}) + "#END_OF_UGC\n";
}

// A container file on disk and its open record.
struct Container {
    ScratchDir dir;
    std::string path;
    ugc_file* file = nullptr;

    explicit Container(const std::string& bytes, int32_t version = 1885, const std::string& name = "a.prt")
        : path(dir / name)
    {
        write_file(path, bytes);
        open(version);
    }
    ~Container() { close(); }
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // Opens the file for update with a fresh record.
    void open(int32_t version = 1885, int32_t form = UGC_FORM_EDIT)
    {
        close();
        file = ugc_file_alloc(nullptr, nullptr);
        file->file = dka_fopen_path(path.c_str(), form == UGC_FORM_READ ? "rb" : "rb+", 0);
        (void)ugc_set_open_mode(file, form);
        file->version = version;
        file->chapter_file = 0;
    }
    void close()
    {
        if (file)
            (void)ugc_dispose(&file, 1);
    }
    [[nodiscard]] std::string bytes() const { return read_file(path); }
};

} // namespace ugc_test
