// Message files from outside ("#ID-based", "#compiled" and source files):
// any bytes load without harm; a file that loads keeps every message's
// offset inside its text area with the text ended there, and every key it
// stores ends.
#include "fuzz/fuzz_target.h"

#include "coretools/files/dka_io.h"
#include "coretools/messages/msg_files.h"
#include "coretools/messages/msg_format.h"
#include "coretools/messages/msg_keytable.h"
#include "coretools/paths/qor_search_paths.h"
#include "zarevud/rtlcore/memmgr.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string s_path; // the file each input is written to

// Once: the file in the private folder, which becomes the current
// directory (the error file lands there), and the search keyword the
// loaders use.
void prepare_folder()
{
    if (!s_path.empty())
        return;
    const std::string& folder = zv_fuzz_folder();
    ZV_FUZZ_CHECK(chdir(folder.c_str()) == 0);
    qor_search_component_set(u"QOR_TEXT_DIR", std::u16string(folder.begin(), folder.end()).c_str());
    s_path = folder + "/fuzz.msg";
}

// The texts of a compiled file stay for the process's life: the entries
// keep them. Source files own their copies, freed with the table.
std::vector<const void*> s_kept_areas;

void clear_key_table(bool owned)
{
    msg_table_entry* table = msg_key_table();
    for (int32_t i = 0; i < msg_key_table_size(); ++i) {
        if (owned) {
            freemem(const_cast<char16_t*>(table[i].key));
            freemem(const_cast<char16_t*>(table[i].text));
        } else if (table[i].key != nullptr) {
            s_kept_areas.push_back(table[i].key);
        }
    }
    msg_table_clear();
}

size_t ended_length(const char16_t* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

} // namespace

ZV_FUZZ_TARGET(message_file)
{
    prepare_folder();
    zv_fuzz_write_file(s_path, data, size);
    const bool source = size < 9 || (std::memcmp(data, "#compiled", 9) != 0 && std::memcmp(data, "#ID-based", 9) != 0);

    msg_file_table_reset();
    msg_table_resize(8);
    dka* file = dka_fopen_path(s_path.c_str(), "rb", DKA_VERSION_AS_NAMED);
    ZV_FUZZ_CHECK(file != nullptr);
    msg_load_file_by_kind(file, u"fuzz.msg", "QOR_TEXT_DIR");
    dka_dispose(&file);

    for (int32_t id = 0; id < msg_file_table_size(); ++id) {
        const msg_file_entry* record = msg_file_record(id);
        if (record == nullptr || record->offsets == nullptr || record->texts == nullptr)
            continue;
        ZV_FUZZ_CHECK(record->count >= 0 && record->count <= MSG_MAX_NUMBER);
        for (int32_t number = 1; number <= record->count; ++number) {
            const int32_t offset = record->offsets[number];
            if (offset < 0)
                continue;
            ZV_FUZZ_CHECK(offset < record->text_size);
            ZV_FUZZ_CHECK(std::memchr(record->texts + offset, 0, static_cast<size_t>(record->text_size - offset)) != nullptr);
            // Texts of 4096 bytes and more end the process when translated.
            const char16_t* text = nullptr;
            if (std::strlen(record->texts + offset) < MSG_MAX_TEXT)
                ZV_FUZZ_CHECK(msg_translate(static_cast<uint32_t>(id) << 20 | static_cast<uint32_t>(number), &text) == 1);
        }
    }
    const msg_table_entry* table = msg_key_table();
    for (int32_t i = 0; i < msg_key_table_size(); ++i) {
        if (table[i].key == nullptr)
            continue;
        ZV_FUZZ_CHECK(table[i].text != nullptr);
        ended_length(table[i].key);
        ended_length(table[i].text);
        // Keys placed by hashing are found again (a compiled file's own
        // slots need not lie on their keys' probe paths).
        if (source)
            ZV_FUZZ_CHECK(msg_key_table_find(table[i].key) >= 0);
    }
    clear_key_table(source);
}
