// Message lookup: handles to texts in a per-thread buffer, keys to texts of
// the key table, and formatting by handle under the message mutex.
#include "coretools/messages/msg_format.h"

#include "coretools/messages/internal/msg_internal.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_lang.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_textorigin.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_component.h"
#include "coretools/messages/msg_display.h"
#include "coretools/messages/msg_files.h"
#include "coretools/messages/msg_keytable.h"
#include "coretools/services/qor_registry.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/memmgr.h"

#include <cstring>

namespace {

// Counted in UTF-16 units with the terminating null included, so a text held in such a buffer has
// at most 4095 units.
constexpr int32_t TRANSLATION_UNITS = 4096;
// Much smaller than a translation buffer: the modes that alter a text found by key cut it to fit
// here, while unaltered texts are returned at full length.
constexpr int32_t KEY_BUFFER = 263;
constexpr int32_t TRAIL_TEXT = 245;
constexpr int32_t RUN_MODE_PSEUDO = 744;
constexpr int32_t RUN_MODE_ORIGIN = 43;
constexpr int32_t RUN_MODE_CLASSES = 6742571;

// The calling thread's translation buffer, made on its first translation
// and freed when the thread ends.
struct TranslationRecord {
    char16_t* buffer = nullptr;
    ~TranslationRecord() { freemem(buffer); }
};
thread_local TranslationRecord t_record;

// Any value outside 0..4095, such as the initial -1, makes msg_translate give pseudo translation
// the whole buffer. msg_fmt_id_args puts its output length here and restores the former value
// afterwards, so nested calls each get their own limit back.
int32_t s_pseudo_limit = -1;
// One buffer for the process, unlike the per-thread one: an altered text found by key lasts only
// until the next such lookup.
char16_t s_key_buffer[KEY_BUFFER];
// Four bytes per unit leave room for any text under 4096 units in UTF-8, which takes at most three
// bytes per unit, plus the terminator.
char s_narrow_key_buffer[TRANSLATION_UNITS * 4];
using TrailCommentFn = void(const char16_t* text);
TrailCommentFn* s_trail_comment = nullptr; // a do-nothing function when unbound

char16_t* translation_buffer()
{
    if (t_record.buffer == nullptr)
        t_record.buffer = static_cast<char16_t*>(getmem(sizeof(char16_t) * TRANSLATION_UNITS));
    return t_record.buffer;
}

// The narrow base name of a file record's file.
void file_base_name(const msg_file_entry* record, char* out)
{
    // Emptied first and again on failure, so callers can print the name without testing for an
    // error. They must supply DKA_NAME_MAX bytes.
    out[0] = 0;
    if (record == nullptr || record->file == nullptr || dka_get_name_str(record->file, out) != DKA_OK)
        out[0] = 0;
}

// Copies "<prefix><text>" into out, cut to room - 1 characters.
void prefixed(char16_t* out, int32_t room, const char16_t* prefix, const char16_t* text)
{
    out[0] = 0;
    ct_wcsncat(out, prefix, static_cast<size_t>(room - 1));
    // The text gets what the prefix left over. With room 263 and the 11 units of "hash-based_",
    // 263 - 1 - 11 = 251 units of text fit.
    ct_wcsncat(out, text, static_cast<size_t>(room - 1 - ct_wcslen(out)));
}

void trail_comment(const char16_t* prefix, const char16_t* text)
{
    // Both prefixes in use have 11 units, so the longest line is 11 + 245 units and a terminator,
    // 257 of the 261 here. A longer prefix must stay within 15 units.
    char16_t line[TRAIL_TEXT + 16];
    line[0] = 0;
    ct_wcscat(line, prefix);
    ct_wcsncat(line, text, TRAIL_TEXT);
    s_trail_comment(line);
}

// The wide base name of a file record's file ("" without one), in a static
// buffer.
const char16_t* file_name_of(const msg_file_entry* record)
{
    static char16_t s_name[DKA_NAME_MAX];
    char base[DKA_NAME_MAX];
    file_base_name(record, base);
    if (ct_strtows(s_name, base) == nullptr)
        s_name[0] = 0;
    return s_name;
}

} // namespace

int32_t msg_pseudo_limit()
{
    return s_pseudo_limit;
}

int32_t msg_translate(uint32_t handle, const char16_t** text)
{
    // A handle packs the file in bits 20-31, the classification in bits 12-19 and the message
    // number in bits 0-11. For example, 0x00512003 is file 5, classification 0x12 and message 3.
    const int32_t file_id = static_cast<int32_t>((handle >> 20) & 0xFFF);
    const int32_t number = static_cast<int32_t>(handle & 0xFFF);
    char16_t* buffer = translation_buffer();
    // Set before the lookup, so after a failure the caller holds the error text written below, or
    // null when there is no buffer.
    if (text != nullptr)
        *text = buffer;
    if (buffer == nullptr)
        return 0;
    buffer[0] = 0;
    const msg_file_entry* record = msg_file_ensure_loaded(file_id) ? msg_file_record(file_id) : nullptr;
    // Message numbers start at 1 and index offsets directly; a negative offset marks a number
    // without a message. An unloaded file and an unknown number both end as -1 and are told apart
    // by record.
    const int32_t offset = record != nullptr && number >= 1 && number <= record->count ? record->offsets[number] : -1;
    if (record == nullptr || offset < 0) {
        if (record == nullptr) {
            ct_swprintf(buffer, "msg_translate: ERROR: message file %d not found", file_id);
        } else {
            char base[DKA_NAME_MAX];
            file_base_name(record, base);
            ct_swprintf(buffer, "msg_translate: ERROR: message %d not found in file %d (\"%s\")", number, file_id,
                        base);
        }
        // Normal runs stay silent and only return 0. In regression runs a miss is reported as a
        // missing translation, unless the language is US ASCII, where it aborts; other modes just
        // print it.
        if (!is_normal_run_mode()) {
            console_printf("%ws. ", buffer);
            if (is_regression_run_mode()) {
                if (lang_get_language() != LANG_USASCII)
                    report_missing_trans_entry(buffer, file_name_of(record));
                else
                    dbg_fatal_abort();
            } else {
                console_printf("\n");
            }
        }
        return 0;
    }
    const char* stored = record->texts + offset;
    // The conversion below is given no room to respect, so the length has to be checked before it,
    // here in bytes.
    if (std::strlen(stored) >= MSG_MAX_TEXT)
        dbg_fatal_abort();
    if (ct_strtows(buffer, stored) == nullptr)
        buffer[0] = 0;
    if (run_mode_is(RUN_MODE_PSEUDO)) {
        const int32_t limit = s_pseudo_limit >= 0 && s_pseudo_limit < TRANSLATION_UNITS ? s_pseudo_limit
                                                                                       : TRANSLATION_UNITS;
        msg_pseudo_translate(buffer, buffer, limit, 0);
    } else if (run_mode_is(RUN_MODE_ORIGIN)) {
        char base[DKA_NAME_MAX];
        file_base_name(record, base);
        char16_t prefix[DKA_NAME_MAX + 8];
        ct_swprintf(prefix, "%s.msg_", base);
        // prefixed empties its output before appending, so the text must be read from a copy. If
        // the copy cannot be made, the text stays without a prefix.
        char16_t* copy = wcstr_dup(buffer);
        if (copy != nullptr)
            prefixed(buffer, TRANSLATION_UNITS, prefix, copy);
        freemem(copy);
    }
    return 1;
}

const char16_t* msg_lookup_by_key(const char16_t* key, int32_t* classification, int32_t report)
{
    if (classification != nullptr)
        *classification = -1;
    if (key == nullptr)
        return nullptr;
    const int32_t size = msg_key_table_size();
    if (size == 0) {
        ct_printf("Message DB wasn't loaded.\nMessage not found : %ws\n", key);
        ct_printf("Please check text tree.\n");
        char16_t text[TRANSLATION_UNITS + 80];
        // The array has 80 units beyond the longest key accepted here, enough for the fixed words.
        // A longer key is still printed above but not written to the error file.
        if (ct_wcslen(key) < TRANSLATION_UNITS) {
            ct_swprintf(text, "\nMessage DB wasn't loaded.\nMessage Not Found:\n  %ws\n", key);
            msg_append_error(text);
            msg_error_file_close();
        }
        if (is_regression_run_mode())
            dbg_fatal_abort();
        return nullptr;
    }
    // Bound by name on the first lookup that gets past the table check, then kept. trail_comment
    // calls the pointer without a test, so this must come before it.
    if (s_trail_comment == nullptr)
        s_trail_comment = reinterpret_cast<TrailCommentFn*>(reinterpret_cast<void (*)()>(qor_call("trl_comment_ws")));
    const int32_t slot = msg_key_table_find(key);
    if (slot >= 0) {
        const msg_table_entry* table = msg_key_table();
        const char16_t* stored = table[slot].key;
        const char16_t* text = table[slot].text != nullptr ? table[slot].text : u"";
        if (msg_db_to_trail() && qor_is_bound("trl_comment_ws")) {
            trail_comment(u"MSG_DB KEY ", stored);
            trail_comment(u"MSG_DB MSG ", text);
        }
        // msg_key_body moves past "%C" and one character when they are present, so a differing
        // pointer proves that stored[2] exists. A key starting "%CE" yields 'E', 69; a plain key
        // yields -1.
        const int32_t klass = msg_key_body(stored) != stored ? stored[2] : -1;
        if (classification != nullptr)
            *classification = klass;
        // The three modes are tried in this order and the first that applies returns, so their
        // changes are never combined.
        if (run_mode_is(RUN_MODE_PSEUDO)) {
            msg_pseudo_translate(s_key_buffer, text, KEY_BUFFER, 0);
            return s_key_buffer;
        }
        if (run_mode_is(RUN_MODE_ORIGIN)) {
            prefixed(s_key_buffer, KEY_BUFFER, u"hash-based_", text);
            return s_key_buffer;
        }
        if (run_mode_is(RUN_MODE_CLASSES)) {
            char16_t prefix[8];
            msg_class_prefix(klass, prefix);
            prefixed(s_key_buffer, KEY_BUFFER - 1, prefix, text);
            return s_key_buffer;
        }
        // This is the table's own text, not a copy: callers must not change or free it.
        return text;
    }
    if (report && !is_normal_run_mode()) {
        report_missing_trans_entry(key, u"hash-based message lookup");
        char16_t text[TRANSLATION_UNITS + 40];
        if (ct_wcslen(key) < TRANSLATION_UNITS) {
            ct_swprintf(text, "Message '%ws' not found.\n", key);
            msg_append_error(text);
            msg_error_file_close();
        }
    }
    return nullptr;
}

const char* msg_lookup_narrow_key(const char* key, int32_t* classification)
{
    if (classification != nullptr)
        *classification = -1;
    char16_t* wide = key != nullptr ? strtows_dup(key) : nullptr;
    // With report 0 a key that is not found goes unreported. The wide key can be freed straight
    // away, because the result points to the table or a static buffer, never into the key.
    const char16_t* text = wide != nullptr ? msg_lookup_by_key(wide, classification, 0) : nullptr;
    freemem(wide);
    if (text == nullptr || ct_wcslen(text) >= TRANSLATION_UNITS || ct_wstostr(s_narrow_key_buffer, text) == nullptr)
        return nullptr;
    return s_narrow_key_buffer;
}

int32_t msg_find_text(int32_t by_handle, const void* key_or_handle, int32_t* classification, const char16_t** text,
                      uint32_t* handle)
{
    const char16_t* found = nullptr;
    int32_t klass = -1;
    uint32_t id = 0xFFFFFFFFu;
    if (key_or_handle == nullptr)
        return 0;
    if (by_handle) {
        id = *static_cast<const uint32_t*>(key_or_handle);
        if (!msg_translate(id, &found))
            return 0;
        klass = static_cast<int32_t>((id >> 12) & 0xFF);
        text_origin_track(&found, TEXT_ORIGIN_MESSAGE_HANDLE, reinterpret_cast<const void*>(static_cast<uintptr_t>(id)),
                          nullptr);
    } else {
        const char* key = static_cast<const char*>(key_or_handle);
        char16_t* wide = strtows_dup(key);
        found = wide != nullptr ? msg_lookup_by_key(wide, &klass, 1) : nullptr;
        freemem(wide);
        // On failure the caller's classification, text and handle are left untouched; they are
        // stored only once a text has been found.
        if (found == nullptr)
            return 0;
        text_origin_track(&found, TEXT_ORIGIN_MESSAGE_KEY, key, nullptr);
    }
    if (classification != nullptr)
        *classification = klass;
    if (text != nullptr)
        *text = found;
    // A text found by key has no handle, so the caller receives 0xFFFFFFFF.
    if (handle != nullptr)
        *handle = id;
    return 1;
}

char16_t* msg_fmt_id_args(char16_t* out, int32_t length, uint32_t handle, const MsgArgList* args)
{
    if (out == nullptr)
        return nullptr;
    if (length < 0)
        length = MSG_FMT_DEFAULT_LENGTH;
    const int32_t saved_limit = s_pseudo_limit;
    s_pseudo_limit = length;
    thrMutex* mutex = msg_mutex();
    if (mutex != nullptr)
        thrMutexLock(mutex);
    const char16_t* text = nullptr;
    char16_t* result = nullptr;
    if (msg_find_text(1, &handle, nullptr, &text, nullptr)) {
        // The escapes are replaced in a copy: the found text may be shared.
        char16_t copy[TRANSLATION_UNITS + 4];
        int32_t o = 0;
        // Stops at 4099 units so the terminator still fits in the 4100. A backslash followed by n
        // becomes one newline, and the copy never outgrows the text. Looking at i + 1 is at worst
        // a look at the terminator.
        for (int32_t i = 0; text[i] != 0 && o < TRANSLATION_UNITS + 3; ++i) {
            if (text[i] == u'\\' && text[i + 1] == u'n') {
                copy[o++] = u'\n';
                ++i;
            } else {
                copy[o++] = text[i];
            }
        }
        copy[o] = 0;
        // Only a formatting result of 0 counts as success; otherwise the caller gets null,
        // whatever out then holds.
        if (msg_fmt_args(out, length, copy, args) == 0) {
            msg_split_extra(out);
            result = out;
        }
    }
    if (mutex != nullptr)
        thrMutexUnlock(mutex);
    s_pseudo_limit = saved_limit;
    return result;
}

char16_t* msg_fmt_id_va(char16_t* out, int32_t length, uint32_t handle, int32_t count, va_list args)
{
    // The arguments are gathered on this stack frame, and the list only points at them, so they
    // last just for the call below.
    MsgArg slots[MSG_VA_SLOTS];
    const MsgArgList list{msg_args_from_va(slots, count, args), slots};
    return msg_fmt_id_args(out, length, handle, &list);
}
