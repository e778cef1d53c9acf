// The global operations of translation: a table from the message file for
// a list of strings, and the translation of a list of strings with the
// tables of given files.
#include "ui/resources/res_trans.h"

#include "coretools/services/ct_strdup.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

// Translates a list of strings with the tables of one or more translation files, or hands such a
// list on for a table to be created from it. A translation run opens the table with the first
// file, loads the rest, looks up each string, closes the table and gives the caller an extensible
// array of allocated texts. That array goes back through the matching free function, which
// releases the texts before the array that holds them.
int _ui_global_create_translation(const char* const* strings, const uint32_t* handles, int32_t count)
{
    return _ui_trans_create_specific(strings, handles, count);
}

int _ui_global_translate_strings(int32_t file_count, const char* const* files, int32_t string_count,
                                 const char* const* keys, const char* const* strings, char16_t*** out)
{
    static const char* const name = "UI_translate_strings_Op";
    // The first failed check picks the message. Nothing has been opened on that path and out is
    // not written; keys is optional, so it is not checked.
    const char* refusal = file_count <= 0      ? "%s: Invalid number of input files given"
                          : files == nullptr   ? "%s: No input files given"
                          : string_count <= 0  ? "%s: Invalid number of input strings given"
                          : strings == nullptr ? "%s: No input strings given"
                          : out == nullptr     ? "%s: No output strings given"
                                               : nullptr;
    if (refusal != nullptr) {
        uimsg_error(UIMSG_APPLICATION, refusal, name);
        return -1;
    }
    (void)_ui_trans_init_simple(files[0]);
    for (int32_t i = 1; i < file_count; ++i)
        (void)res_trans_load_file(files[i]);
    auto* results = static_cast<char16_t**>(xar_alloc(0, sizeof(char16_t*), 8));
    for (int32_t i = 0; results != nullptr && i < string_count; ++i) {
        const char* text = strings[i] != nullptr ? strings[i] : "";
        char16_t* translated = _ui_trans_string(keys != nullptr ? keys[i] : nullptr, text);
        // A text with no translation comes back as a widened copy of itself, so index i of the
        // result still answers strings[i].
        if (translated == nullptr)
            translated = strtows_dup(text);
        (void)xar_append(&results, 1, &translated);
    }
    (void)_ui_trans_close();
    *out = results;
    return results != nullptr ? 0 : -1;
}

void _ui_global_free_translated_strings(char16_t*** strings)
{
    if (strings == nullptr || *strings == nullptr)
        return;
    const int32_t count = xar_count(strings);
    for (int32_t i = 0; i < count; ++i)
        freemem((*strings)[i]);
    xar_free(strings);
}
