// The module "i18n", the UTF-8 overrides of the runtime call table and the
// UTF-8 functions that only the overrides use.
#include "zarevud/baselib/btk_i18n_module.h"

#include "platform/plat_crtfile.h"
#include "platform/plat_env.h"
#include "platform/plat_process.h"
#include "platform/plat_sanitizers.h"
#include "zarevud/baselib/btk_charset.h"
#include "zarevud/baselib/btk_conv_engine.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/baselib/btk_utf8_chars.h"
#include "zarevud/baselib/btk_utf8_ctype.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_dlm.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include <cerrno>
#include <cstring>
#include <string>

#if PLAT_SANITIZE_THREAD
#include <sanitizer/tsan_interface.h>
#endif

// Ties the text layer to the runtime core through module attachment. The start asks for a callback
// and registers the service table; the callback builds a call record, installs it and keeps the
// core's stream tables for later descriptor resets. The record picks UTF-8 or code-page converters
// from the running mode and the locale as they stand at that moment. The functions behind the
// record follow: environment access, which keeps converted values in a process-wide list,
// character helpers, and thin converters that give the shared code-page engine a fresh state. The
// end relies on the service pointer and identifiers left by the start.
BtkI18nServices btk_i18n_services;

namespace {

constexpr int32_t kHebrew = 11;  // language row "hebrew"

// Three states: -1 when no callback is pending, 0 while its registration is under way, any other
// value the identifier to unregister with. The callback itself sets it back to -1.
int32_t s_rtlcore_attach_id = -1;
// -1 means not registered, which lets the end skip the unregistration.
int32_t s_i18n_id = -1;
btkRtlServices* s_rtl_services = nullptr;  // kept for the end of the text layer
btk_stream_ops* s_stream_template = nullptr;
// Because the pointer stands at descriptor 0, a descriptor number indexes it directly once it has
// passed the range check.
btk_stream_ops* s_stream_table = nullptr;  // the record of descriptor 0

// Resets the record of one descriptor to the template; nothing for none.
// Opens and closes reset it, so a record passes from the thread that closed
// its descriptor to the one that gets the number next. The kernel orders the
// two, which the thread sanitizer does not see: its build marks the hand-over
// on the record.
void reset_descriptor(int descriptor)
{
    // Both pointers are null until "rtlcore" has attached, so a reset before that does nothing;
    // the attach callback catches up for the three standard streams.
    if (!s_stream_template || !s_stream_table) return;
    // Also rejects the number given for a stream without a descriptor, as long as it lies outside
    // the table's bounds.
    if (descriptor < BTK_FD_STREAM_LOWEST || descriptor > BTK_FD_STREAM_HIGHEST) return;
    btk_stream_ops* record = &s_stream_table[descriptor];
#if PLAT_SANITIZE_THREAD
    // Pairs with the release below: the acquire must come before the overwrite and the release
    // after it, or the hand-over would not cover the write itself.
    __tsan_acquire(record);
#endif
    *record = *s_stream_template;
#if PLAT_SANITIZE_THREAD
    __tsan_release(record);
#endif
}

}  // namespace

// ---- Module ----

void btk_i18n_services_fill()
{
    // Assigning an empty value first leaves any slot not set below null, even when the table is
    // filled a second time.
    btk_i18n_services = BtkI18nServices{};
    btk_i18n_services.version = 1;
    btk_i18n_services.utf8_lower_buf = btk_u8_lower_buf;
    btk_i18n_services.utf8_lower_alloc = btk_u8_lower_alloc;
    btk_i18n_services.utf8_upper_buf = btk_u8_upper_buf;
    btk_i18n_services.utf8_upper_alloc = btk_u8_upper_alloc;
    btk_i18n_services.wide_lower_buf = btk_w_lower_buf;
    btk_i18n_services.wide_lower_alloc = btk_w_lower_alloc;
    btk_i18n_services.wide_upper_buf = btk_w_upper_buf;
    btk_i18n_services.wide_upper_alloc = btk_w_upper_alloc;
    btk_i18n_services.wide_to_utf8_buf = btk_wide_to_utf8_buf;
    btk_i18n_services.wide_to_utf8_alloc = btk_wide_to_utf8_alloc;
    btk_i18n_services.utf8_to_wide_buf = btk_utf8_to_wide_buf;
    btk_i18n_services.utf8_to_wide_alloc = btk_utf8_to_wide_alloc;
}

void btk_i18n_modules_start()
{
    // The callback may run inside the registration (when "rtlcore" is already
    // there) and then marks its identifier used before the result comes back.
    s_rtlcore_attach_id = 0;
    const int32_t attach_id = btk_dlm_on_attach("rtlcore", btk_i18n_rtlcore_attached, nullptr, nullptr, nullptr);
    // Still 0 means the callback has not run, so the identifier is kept for the end. If it ran
    // inside the call above, the value is already -1 and the returned identifier is dropped;
    // storing it would make the end unregister a callback that is used up.
    if (s_rtlcore_attach_id == 0) s_rtlcore_attach_id = attach_id;
    // The table has to be complete before the registration below hands out its address, since a
    // module waiting for "i18n" may read it at once.
    btk_i18n_services_fill();
    void* identity = btk_get_libs_ctx();
    // The table's own address stands in when there is no library context, so the identity passed
    // is not null in either case.
    s_i18n_id = btk_dlm_register_module("i18n", identity ? identity : &btk_i18n_services, &btk_i18n_services,
                                        nullptr, nullptr);
}

void btk_i18n_modules_end()
{
    if (s_i18n_id != -1) {
        (void)btk_dlm_unregister_module(s_i18n_id);
        s_i18n_id = -1;
    }
    // Null when "rtlcore" has not attached; then no overrides were installed and there is nothing
    // to take out.
    if (s_rtl_services && s_rtl_services->restore_defaults) {
        // The service table holds its entries without their real signature, so the cast must match
        // the function's actual type: no arguments, no result.
        reinterpret_cast<void (*)()>(s_rtl_services->restore_defaults)();
    }
    // Only a callback still waiting has an identifier here. After it has run the value is -1 and
    // this step is skipped.
    if (s_rtlcore_attach_id != -1 && s_rtlcore_attach_id != 0) {
        (void)btk_dlm_unregister_callback(s_rtlcore_attach_id);
    }
    s_rtlcore_attach_id = -1;
}

void btk_i18n_rtlcore_attached(const char*, void*, void* services, void*)
{
    auto* rtl = static_cast<btkRtlServices*>(services);
    btk_call_record record{};
    btk_utf8_overrides_fill(&record);
    // A missing service table or install entry skips only the installation; the steps below still
    // mark the callback as used.
    if (rtl && rtl->install_base) {
        reinterpret_cast<void (*)(const btk_call_record*)>(rtl->install_base)(&record);
    }
    if (rtl) {
        s_stream_template = static_cast<btk_stream_ops*>(rtl->stream_template);
        s_stream_table = static_cast<btk_stream_ops*>(rtl->stream_table);
        // These streams may have been opened before the table was known here, so their records are
        // brought to the template now. The two pointers above must be set first, or each reset
        // would return early.
        for (FILE* stream : {btk_get_stdin(), btk_get_stdout(), btk_get_stderr()}) {
            if (stream) reset_descriptor(plat_fileno(stream));
        }
    }
    s_rtl_services = rtl;
    s_rtlcore_attach_id = -1;
}

FILE* btk_stream_entry_reset(FILE* stream)
{
    // The stream comes back unchanged, so a caller can wrap an expression that yields a stream,
    // including a failed open that yields null.
    if (stream) reset_descriptor(plat_fileno(stream));
    return stream;
}

void btk_utf8_overrides_fill(btk_call_record* record)
{
    // Both answers are read once and fixed into the record; a later change of mode or locale does
    // not alter the entries chosen here. The two are independent: with Unicode mode on in a locale
    // that is not UTF-8, the text_mbs entries convert UTF-8 while the text_locale entries use the
    // code-page tables.
    const bool unicode = btk_unicode_enabled() != 0;
    const bool utf8_locale = btk_locale.utf8_locale != 0;

    btk_call_record_set<BTK_CALL_mbtowc_s>(record, btk_utf8_mbtowc_sized);
    btk_call_record_set<BTK_CALL_iswrtl>(record, btk_utf8_iswrtl);
    // For other languages the slot is left as it was, so the caller's cleared record shows no
    // replacement there.
    if (btk_lang_current() == kHebrew) btk_call_record_set<BTK_CALL_iswrtl_language>(record, btk_utf8_iswrtl);
    btk_call_record_set<BTK_CALL_iswalnum>(record, btk_utf8_iswalnum);
    btk_call_record_set<BTK_CALL_iswalpha>(record, btk_utf8_iswalpha);
    btk_call_record_set<BTK_CALL_iswcntrl>(record, btk_utf8_iswcntrl);
    btk_call_record_set<BTK_CALL_iswdigit>(record, btk_utf8_iswdigit);
    btk_call_record_set<BTK_CALL_iswgraph>(record, btk_utf8_iswgraph);
    btk_call_record_set<BTK_CALL_iswlower>(record, btk_utf8_iswlower);
    btk_call_record_set<BTK_CALL_iswprint>(record, btk_utf8_iswprint);
    btk_call_record_set<BTK_CALL_iswpunct>(record, btk_utf8_iswpunct);
    btk_call_record_set<BTK_CALL_iswspace>(record, btk_utf8_iswspace);
    btk_call_record_set<BTK_CALL_iswupper>(record, btk_utf8_iswupper);
    btk_call_record_set<BTK_CALL_iswxdigit>(record, btk_utf8_iswxdigit);
    btk_call_record_set<BTK_CALL_towlower>(record, btk_utf8_towlower);
    btk_call_record_set<BTK_CALL_towupper>(record, btk_utf8_towupper);
    btk_call_record_set<BTK_CALL_iswctype>(record, btk_utf8_iswctype);
    btk_call_record_set<BTK_CALL_towctrans>(record, btk_utf8_towctrans);
    btk_call_record_set<BTK_CALL_mblen>(record, btk_utf8_mblen);
    btk_call_record_set<BTK_CALL_mbtowc>(record, btk_utf8_mbtowc);
    btk_call_record_set<BTK_CALL_wctomb>(record, btk_utf8_wctomb);
    btk_call_record_set<BTK_CALL__mbclen>(record, btk_utf8_mbclen);
    btk_call_record_set<BTK_CALL__mbscspn>(record, btk_utf8_mbscspn);
    btk_call_record_set<BTK_CALL__mbsspn>(record, btk_utf8_mbsspn);
    btk_call_record_set<BTK_CALL__mbsstr>(record, btk_utf8_mbsstr);
    btk_call_record_set<BTK_CALL_mbstowcs>(record, btk_utf8_mbstowcs);
    btk_call_record_set<BTK_CALL_wcstombs>(record, btk_utf8_wcstombs);
    if (utf8_locale) {
        btk_call_record_set<BTK_CALL_native_mbstowcs>(record, btk_utf8_mbstowcs);
        btk_call_record_set<BTK_CALL_native_wcstombs>(record, btk_utf8_wcstombs);
    } else {
        btk_call_record_set<BTK_CALL_native_mbstowcs>(record, btk_i18n_mbstowcs);
        // This function tests the locale again at each call, unlike its neighbour, which is bound
        // directly to the code-page version.
        btk_call_record_set<BTK_CALL_native_wcstombs>(record, btk_legacy_wcstombs);
    }
    btk_call_record_set<BTK_CALL_getenv>(record, btk_utf8_getenv_value);
    btk_call_record_set<BTK_CALL__putenv>(record, btk_utf8_putenv);
    btk_utf8_layer_fill(record);

    // The text conversion entries: the multibyte text of the program follows
    // the running mode, the locale's text the locale.
    if (unicode) {
        btk_call_record_set<BTK_CALL_text_mbs_to_wide_alloc>(record, btk_utf8_to_wide_alloc);
        btk_call_record_set<BTK_CALL_text_mbs_to_wide_buf>(record, btk_utf8_to_wide_buf);
        btk_call_record_set<BTK_CALL_text_mbs_to_wide_buf_ex>(record, btk_utf8_to_wide_buf_ex);
        btk_call_record_set<BTK_CALL_text_wide_to_mbs_buf>(record, btk_wide_to_utf8_buf);
        btk_call_record_set<BTK_CALL_text_wide_to_mbs_buf_ex>(record, btk_wide_to_utf8_buf_ex);
        btk_call_record_set<BTK_CALL_text_wide_to_mbs_alloc>(record, btk_wide_to_utf8_alloc);
    } else {
        btk_call_record_set<BTK_CALL_text_mbs_to_wide_alloc>(record, btk_legacy_mbs_to_wide_alloc);
        btk_call_record_set<BTK_CALL_text_mbs_to_wide_buf>(record, btk_legacy_mbs_to_wide_buf);
        btk_call_record_set<BTK_CALL_text_mbs_to_wide_buf_ex>(record, btk_legacy_mbs_to_wide_buf_ex);
        btk_call_record_set<BTK_CALL_text_wide_to_mbs_buf>(record, btk_legacy_wide_to_mbs_buf);
        btk_call_record_set<BTK_CALL_text_wide_to_mbs_buf_ex>(record, btk_legacy_wide_to_mbs_buf_ex);
        btk_call_record_set<BTK_CALL_text_wide_to_mbs_alloc>(record, btk_legacy_wide_to_mbs_alloc);
    }
    if (utf8_locale) {
        btk_call_record_set<BTK_CALL_text_locale_mbs_to_wide_alloc>(record, btk_utf8_to_wide_alloc);
        btk_call_record_set<BTK_CALL_text_locale_mbs_to_wide_buf>(record, btk_utf8_to_wide_buf);
        btk_call_record_set<BTK_CALL_text_locale_wide_to_mbs_buf>(record, btk_wide_to_utf8_buf);
        btk_call_record_set<BTK_CALL_text_locale_wide_to_mbs_alloc>(record, btk_wide_to_utf8_alloc);
    } else {
        btk_call_record_set<BTK_CALL_text_locale_mbs_to_wide_alloc>(record, btk_legacy_mbs_to_wide_alloc);
        btk_call_record_set<BTK_CALL_text_locale_mbs_to_wide_buf>(record, btk_legacy_mbs_to_wide_buf);
        btk_call_record_set<BTK_CALL_text_locale_wide_to_mbs_buf>(record, btk_legacy_wide_to_mbs_buf);
        btk_call_record_set<BTK_CALL_text_locale_wide_to_mbs_alloc>(record, btk_legacy_wide_to_mbs_alloc);
    }
}

// ---- Environment ----

namespace {

// The UTF-8 environment list: "name\0value\0" strings, one per name, ended by
// a null pointer; array and strings from btk_malloc, kept for the process.
char** s_environment = nullptr;
// Counts the strings without the closing null pointer, so it is also the index of that pointer
// once the array exists.
size_t s_environment_count = 0;

// An empty string counts as ASCII, so an existing variable with an empty value takes the narrow
// route in the lookup.
bool is_ascii(const char16_t* text)
{
    for (; *text; ++text) {
        if (*text >= 0x80) return false;
    }
    return true;
}

// Stores "name\0value\0" for name, replacing the string of the same name.
// Returns the stored value, or null when memory runs out.
char* keep_value(const char* name, const char* value, size_t value_length)
{
    const size_t name_length = std::strlen(name);
    // Two extra bytes for the two terminators. A 4-byte name with a 5-byte value takes 11 bytes:
    // the name at 0, its NUL at 4, the value from 5 and the last NUL at 10.
    auto* entry = static_cast<char*>(btk_malloc(name_length + value_length + 2));
    if (!entry) return nullptr;
    std::memcpy(entry, name, name_length + 1);
    std::memcpy(entry + name_length + 1, value, value_length);
    entry[name_length + 1 + value_length] = 0;
    for (size_t i = 0; i < s_environment_count; ++i) {
        // The NUL after the name ends the comparison there, so the value plays no part and names
        // match by exact case.
        if (std::strcmp(s_environment[i], name) == 0) {
            // A pointer returned earlier for this name dies here, so callers must not hold a value
            // across another read of the same variable.
            btk_free(s_environment[i]);
            s_environment[i] = entry;
            return entry + name_length + 1;
        }
    }
    // Room for the new string and the closing null: with 3 strings held, 5 pointers are requested.
    // The list pointer is replaced only on success, so a failure leaves the stored list in use.
    auto* grown =
        static_cast<char**>(btk_realloc(s_environment, (s_environment_count + 2) * sizeof(char*)));
    if (!grown) {
        btk_free(entry);
        return nullptr;
    }
    s_environment = grown;
    s_environment[s_environment_count++] = entry;
    s_environment[s_environment_count] = nullptr;
    return entry + name_length + 1;
}

}  // namespace

char* btk_utf8_getenv_value(const char* name)
{
    if (!name || !name[0]) return nullptr;
    char16_t* wide_name = nullptr;
    // The lookup goes through the wide environment, which can show whether the value has
    // characters outside ASCII. A name that is not valid UTF-8 is reported like a missing
    // variable.
    if (btk_utf8_to_wide_alloc(&wide_name, nullptr, name, std::strlen(name)) != E_OK) {
        btk_free(wide_name);
        return nullptr;
    }
    const char16_t* wide_value = plat_wgetenv(wide_name);
    btk_free(wide_name);
    if (!wide_value) return nullptr;
    if (is_ascii(wide_value)) return const_cast<char*>(plat_env_get(name));
    char* value = nullptr;
    size_t length = 0;
    if (btk_wide_to_utf8_alloc(&value, &length, wide_value, std::char_traits<char16_t>::length(wide_value)) !=
        E_OK) {
        btk_free(value);
        return nullptr;
    }
    // The converted block is only temporary: the list stores its own copy, and the caller gets a
    // pointer into that copy, which it must not free.
    char* kept = keep_value(name, value, length);
    btk_free(value);
    return kept;
}

int btk_utf8_putenv(const char* assignment)
{
    // Only the presence of "=" is tested here; the rest of the form is left to the platform call.
    if (!assignment || !std::strchr(assignment, '=')) {
        errno = EINVAL;
        return -1;
    }
    char16_t* wide = nullptr;
    const int32_t rc = btk_utf8_to_wide_alloc(&wide, nullptr, assignment, std::strlen(assignment));
    if (rc != E_OK || !wide) {
        btk_free(wide);
        // Any failure other than a bad sequence, including success with no block, is reported as
        // out of memory.
        errno = rc == E_INVALID_CHAR_SEQUENCE ? EILSEQ : ENOMEM;
        return -1;
    }
    // The host's environment keeps its own copy of the assignment.
    const int result = plat_wputenv(wide);
    // Freeing may change errno, so the platform call's value is saved and put back for the caller.
    const int saved = errno;
    btk_free(wide);
    errno = saved;
    return result;
}

// ---- Characters ----

int btk_utf8_mbtowc_sized(char16_t* out, size_t room, const char* text, size_t length)
{
    // Two units hold any single character, so a call without an output still checks and measures
    // it; the units are then discarded.
    char16_t scratch[2];
    if (!out) {
        out = scratch;
        room = 2;
    }
    // A character of one unit thus leaves 0 after it, and not an old low surrogate that would look
    // like the second half of a pair.
    if (room > 1) out[1] = 0;
    const int32_t status = btk_utf8_char_to_wide(out, room, text, length);
    // The count is in bytes of input, not units written: U+1F600 gives 4 while filling two units.
    if (status >= 0) return status;
    errno = btk_conv_status_to_errno(status);
    return -1;
}

int btk_utf8_iswrtl(btk_wint c)
{
    // Both ranges include their ends and the result is 1 or 0. U+05D0 gives 1; the Hebrew point
    // U+05B0, just below the first range, gives 0.
    return (c >= 0x05D0 && c <= 0x05EA) || (c >= 0x0600 && c <= 0x06FF);
}

// ---- Code-page-table converters ----

int32_t btk_legacy_mbs_to_wide_alloc(char16_t** result, size_t* count, const char* src, size_t src_len)
{
    // A fresh state for each call means nothing carries over from the previous one, so text cut in
    // the middle of a character is not continued by the next call. The other converters here work
    // the same way.
    btk_conv_state state{};
    return btk_i18n_mbs_to_lwide_alloc(result, count, src, src_len, &state);
}

int32_t btk_legacy_mbs_to_wide_buf(char16_t* dst, size_t dst_size, size_t* count, const char* src, size_t src_len)
{
    btk_conv_state state{};
    return btk_i18n_mbs_to_lwide_buf(dst, dst_size, count, src, src_len, &state, 0);
}

int32_t btk_legacy_mbs_to_wide_buf_ex(char16_t* dst, size_t dst_size, size_t* count, const char* src,
                                      size_t src_len, int32_t flags)
{
    btk_conv_state state{};
    // The terminator choice goes to the engine twice, in the state and within the flags; keep the
    // two in agreement.
    state.no_terminator = (flags & BTK_CONV_NO_TERMINATOR) ? 1 : 0;
    return btk_i18n_mbs_to_lwide_buf(dst, dst_size, count, src, src_len, &state, flags);
}

int32_t btk_legacy_wide_to_mbs_buf(char* dst, size_t dst_size, size_t* count, const char16_t* src, size_t src_len)
{
    btk_conv_state state{};
    return btk_i18n_lwide_to_mbs_buf(dst, dst_size, count, src, src_len, &state, 0);
}

int32_t btk_legacy_wide_to_mbs_buf_ex(char* dst, size_t dst_size, size_t* count, const char16_t* src,
                                      size_t src_len, int32_t flags)
{
    btk_conv_state state{};
    state.no_terminator = (flags & BTK_CONV_NO_TERMINATOR) ? 1 : 0;
    return btk_i18n_lwide_to_mbs_buf(dst, dst_size, count, src, src_len, &state, flags);
}

int32_t btk_legacy_wide_to_mbs_alloc(char** result, size_t* count, const char16_t* src, size_t src_len)
{
    btk_conv_state state{};
    return btk_i18n_lwide_to_mbs_alloc(result, count, src, src_len, &state);
}

size_t btk_legacy_wcstombs(char* dst, const char16_t* src, size_t size)
{
    // Reading the locale here and not at installation keeps the function usable by callers that do
    // not know which kind of locale is active.
    return btk_locale.utf8_locale ? btk_utf8_wcstombs(dst, src, size) : btk_i18n_wcstombs(dst, src, size);
}
