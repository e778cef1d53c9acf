// Reading a resource file's text whole.
#include "ui/resources/res_read.h"

#include <cstdio>
#include <cstring>

#include "coretools/files/dka.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_io.h"
#include "coretools/services/ct_strdup.h"
#include "ui/resources/internal/res_text.h"
#include "ui/resources/res_parser.h"
#include "ui/resources/res_search.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Both entry points open a file, one along a search list and one by its path, and pass it to
// res_read_whole. That function collects the content in blocks of this size and closes the file on
// every way out, so its callers must not touch the handle afterwards.
constexpr int32_t BLOCK = 4096;
constexpr size_t FILE_NAME_ROOM = 1555;

} // namespace

char* res_read_whole(dka* file)
{
    char* text = nullptr;
    size_t used = 0;
    for (;;) {
        // Every pass allocates anew and copies, with one byte extra for the terminator. A
        // 5000-byte file gets 4097 bytes and reads 4096, then gets 8193 and reads the remaining
        // 904.
        char* grown = static_cast<char*>(getmem_null(used + BLOCK + 1));
        if (grown == nullptr) {
            freemem(text);
            (void)dka_close(file);
            return nullptr;
        }
        if (text != nullptr)
            std::memcpy(grown, text, used);
        freemem(text);
        text = grown;
        const size_t got = dka_fread(text + used, 1, BLOCK, file);
        used += got;
        text[used] = 0;
        // Only a short block ends the loop, so a file of exactly 4096 bytes takes a second pass
        // that reads nothing.
        if (got < static_cast<size_t>(BLOCK))
            break;
    }
    (void)dka_close(file);
    return text;
}

char* _ui_mgr_read_res_file_text(const char* name, int32_t search_id, const char* search_list,
                                 ui_parser_context* context)
{
    if (name == nullptr)
        return nullptr;
    const char* keywords = search_list != nullptr ? search_list : _ui_resource_search_path(search_id);
    char16_t* wide = strtows_dup(name);
    dka* file = wide != nullptr && keywords != nullptr ? get_ui_files_have_versions(keywords, wide, u".res", "r", nullptr)
                                                       : nullptr;
    freemem(wide);
    if (file == nullptr)
        return nullptr;
    if (context != nullptr) {
        char file_name[DKA_NAME_MAX * 4 + sizeof ".res"] = {};
        (void)dka_get_name_str(file, file_name);
        // Names of 1555 characters or more go to the context without the suffix.
        if (std::strlen(file_name) < FILE_NAME_ROOM)
            std::strcat(file_name, ".res");
        _ui_parser_set_file_name(file_name, context);
    }
    return res_read_whole(file);
}

char* _ui_mgr_read_text_file(const char* path)
{
    dka* file = path != nullptr ? dka_fopen_path(path, "r", 0) : nullptr;
    if (file == nullptr) {
        std::fprintf(stderr, "Could not open file '%s'\n", path != nullptr ? path : "");
        return nullptr;
    }
    return res_read_whole(file);
}
