// The public conversion and case-mapping entry points over the conversion
// engine and the case mapping.
#include "zarevud/baselib/btk_charset.h"

#include "zarevud/baselib/btk_casemap.h"
#include "zarevud/baselib/btk_conv_engine.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_text_table.h"

namespace {

// The state of a conversion from a charset's text, or false for a selector
// that names none.
bool from_state(int32_t selector, btk_i18n_mb_state* state)
{
    *state = btk_i18n_mb_state{};
    // The reset above drops any pivot or status content, so each conversion starts from nothing
    // but the row. A negative row means the selector named no charset, and the callers return
    // E_INVALID_ARG before the engine sees the state.
    state->row = btk_charset_row_of(selector);
    return state->row >= 0;
}

// Prepares a conversion into a charset's text and answers false for a selector that names none.
// The caller's mark is cleared before the selector is resolved, so it reads 0 even when the call
// is then rejected.
bool to_state(int32_t selector, int32_t subst, int32_t* substituted, btk_i18n_to_mb_state* state)
{
    if (substituted)
        *substituted = 0;
    *state = btk_i18n_to_mb_state{};
    state->row = btk_charset_row_of(selector);
    state->subst = subst;
    // The state keeps the caller's pointer rather than a flag of its own, so the variable behind
    // it must stay valid until the conversion returns. It may be null.
    state->ctx.mark = substituted;
    return state->row >= 0;
}

// Prepares a conversion into legacy wide characters. There is no selector to resolve here, so
// unlike to_state this cannot fail and its callers need no check.
btk_i18n_lwide_state lwide_state(int32_t subst, int32_t* substituted)
{
    if (substituted)
        *substituted = 0;
    btk_i18n_lwide_state state{};
    state.substituted = substituted;
    // The cast keeps the low 16 bits, so the two special values of subst, -1 and 0, arrive
    // unchanged.
    state.subst_char = static_cast<int16_t>(subst);
    return state;
}

// Builds the state anew for each call, so the step status one mapping leaves behind cannot reach
// the next.
btk_i18n_case_state case_state()
{
    btk_i18n_case_state state{};
    btk_case_state_init(&state);
    return state;
}

} // namespace

// The buffer form of the engine takes the Euro bytes as arguments, so they are looked up from the
// resolved row here. The allocating form gets them from the row itself, which is why its wrapper
// passes none.
int32_t btk_charset_mbs_to_wide_buf(char16_t* output, size_t size, size_t* count, const char* input, size_t length,
                                    int32_t selector)
{
    btk_i18n_mb_state state;
    if (!from_state(selector, &state))
        return E_INVALID_ARG;
    uint8_t euro1 = 0;
    uint8_t euro2 = 0;
    btk_i18n_row_euro_bytes(state.row, &euro1, &euro2);
    return btk_i18n_mbs_to_wide_buf(output, size, count, input, length, &state, euro1, euro2);
}

// A selector that names no charset returns before the engine runs, so neither *result nor *count
// is written in that case. Callers must test the error code before they use or free the result.
int32_t btk_charset_mbs_to_wide_alloc(char16_t** result, size_t* count, const char* input, size_t length,
                                      int32_t selector)
{
    btk_i18n_mb_state state;
    if (!from_state(selector, &state))
        return E_INVALID_ARG;
    return btk_i18n_mbs_to_wide_alloc(result, count, input, length, &state);
}

int32_t btk_charset_legacy_to_wide_alloc(char16_t** result, size_t* count, const char* input, size_t length)
{
    return btk_charset_mbs_to_wide_alloc(result, count, input, length, BTK_CHARSET_LEGACY);
}

int32_t btk_charset_mbs_to_utf8_buf(char* output, size_t size, size_t* count, const char* input, size_t length,
                                    int32_t selector)
{
    btk_i18n_mb_state state;
    if (!from_state(selector, &state))
        return E_INVALID_ARG;
    uint8_t euro1 = 0;
    uint8_t euro2 = 0;
    btk_i18n_row_euro_bytes(state.row, &euro1, &euro2);
    return btk_i18n_mbs_to_utf8_buf(output, size, count, input, length, &state, euro1, euro2);
}

int32_t btk_charset_mbs_to_utf8_alloc(char** result, size_t* count, const char* input, size_t length,
                                      int32_t selector)
{
    btk_i18n_mb_state state;
    if (!from_state(selector, &state))
        return E_INVALID_ARG;
    return btk_i18n_mbs_to_utf8_alloc(result, count, input, length, &state);
}

int32_t btk_charset_native_to_utf8_alloc(char** result, size_t* count, const char* input, size_t length)
{
    // This test comes before any selector is resolved: in a UTF-8 locale the text already has the
    // target encoding, so no charset state is prepared and no Euro bytes or safe-mode sequences
    // are looked for by the conversion loop.
    if (btk_locale.utf8_locale)
        return btk_mbs_copy_alloc(result, count, input, length);
    return btk_charset_mbs_to_utf8_alloc(result, count, input, length, BTK_CHARSET_NATIVE);
}

int32_t btk_charset_wide_to_mbs_buf(char* output, size_t size, size_t* count, int32_t selector,
                                    const char16_t* input, size_t length, int32_t subst, int32_t* substituted)
{
    btk_i18n_to_mb_state state;
    if (!to_state(selector, subst, substituted, &state))
        return E_INVALID_ARG;
    return btk_i18n_wide_to_mbs_buf(output, size, count, input, length, &state, 0);
}

int32_t btk_charset_wide_to_native_buf(char* output, size_t size, size_t* count, const char16_t* input,
                                       size_t length, int32_t subst, int32_t* substituted)
{
    if (btk_locale.utf8_locale) {
        // The UTF-8 path bypasses to_state, which otherwise clears the mark, so it must be cleared
        // here or a caller would read its old value. The subst argument has no effect on this
        // path.
        if (substituted)
            *substituted = 0;
        return btk_wide_to_utf8_buf(output, size, count, input, length);
    }
    return btk_charset_wide_to_mbs_buf(output, size, count, BTK_CHARSET_NATIVE, input, length, subst, substituted);
}

int32_t btk_charset_utf8_to_mbs_buf(char* output, size_t size, size_t* count, int32_t selector, const char* input,
                                    size_t length, int32_t subst, int32_t* substituted)
{
    btk_i18n_to_mb_state state;
    if (!to_state(selector, subst, substituted, &state))
        return E_INVALID_ARG;
    return btk_i18n_utf8_to_mbs_buf(output, size, count, input, length, &state, 0);
}

int32_t btk_charset_wide_to_lwide_buf(char16_t* output, size_t size, size_t* count, const char16_t* input,
                                      size_t length, int32_t subst, int32_t* substituted)
{
    btk_i18n_lwide_state state = lwide_state(subst, substituted);
    return btk_i18n_wide_to_lwide_buf(output, size, count, input, length, &state, 0);
}

int32_t btk_charset_utf8_to_lwide_alloc(char16_t** result, size_t* count, const char* input, size_t length,
                                        int32_t subst, int32_t* substituted)
{
    btk_i18n_lwide_state state = lwide_state(subst, substituted);
    return btk_i18n_utf8_to_lwide_alloc(result, count, input, length, &state);
}

int32_t btk_charset_lwide_to_wide_alloc(char16_t** result, size_t* count, const char16_t* input, size_t length)
{
    // An empty state is enough in this direction: the engine only records the final step status in
    // it, and nothing is substituted.
    btk_i18n_lwide_state state{};
    return btk_i18n_lwide_to_wide_alloc(result, count, input, length, &state);
}

int32_t btk_charset_lwide_to_wide_buf(char16_t* output, size_t size, size_t* count, const char16_t* input,
                                      size_t length)
{
    btk_i18n_lwide_state state{};
    return btk_i18n_lwide_to_wide_buf(output, size, count, input, length, &state);
}

// The plain form copies a tagged segment as it is, while the allocating form below writes its tag
// characters as raw bytes. A tag character stored as C2 85 thus takes two bytes here and one
// there, so a count from one form must not size the other's output.
int32_t btk_u8_lower_buf(char* output, size_t size, size_t* count, const char* input, size_t length)
{
    btk_i18n_case_state state = case_state();
    return btk_i18n_utf8_tolower_buf(output, size, count, input, length, &state, 0);
}

int32_t btk_u8_lower_alloc(char** result, size_t* count, const char* input, size_t length)
{
    btk_i18n_case_state state = case_state();
    return btk_i18n_utf8_tolower_alloc(result, count, input, length, &state);
}

int32_t btk_u8_upper_buf(char* output, size_t size, size_t* count, const char* input, size_t length)
{
    btk_i18n_case_state state = case_state();
    return btk_i18n_utf8_toupper_buf(output, size, count, input, length, &state, 0);
}

int32_t btk_u8_upper_alloc(char** result, size_t* count, const char* input, size_t length)
{
    btk_i18n_case_state state = case_state();
    return btk_i18n_utf8_toupper_alloc(result, count, input, length, &state);
}

int32_t btk_w_lower_buf(char16_t* output, size_t size, size_t* count, const char16_t* input, size_t length)
{
    btk_i18n_case_state state = case_state();
    return btk_i18n_wide_tolower_buf(output, size, count, input, length, &state, 0);
}

int32_t btk_w_lower_alloc(char16_t** result, size_t* count, const char16_t* input, size_t length)
{
    btk_i18n_case_state state = case_state();
    return btk_i18n_wide_tolower_alloc(result, count, input, length, &state);
}

int32_t btk_w_upper_buf(char16_t* output, size_t size, size_t* count, const char16_t* input, size_t length)
{
    btk_i18n_case_state state = case_state();
    return btk_i18n_wide_toupper_buf(output, size, count, input, length, &state, 0);
}

int32_t btk_w_upper_alloc(char16_t** result, size_t* count, const char16_t* input, size_t length)
{
    btk_i18n_case_state state = case_state();
    return btk_i18n_wide_toupper_alloc(result, count, input, length, &state);
}

// A nonzero simple selects the one-to-one mapping. The full mapping may lengthen text: outside the
// Turkic rules U+0130 becomes "i" followed by U+0307, two units for one, so an output sized like
// the input can overflow.
int32_t btk_w_lower_ex(char16_t* output, size_t size, size_t* count, const char16_t* input, size_t length,
                       int32_t simple)
{
    btk_i18n_case_state state = case_state();
    return simple ? btk_i18n_wide_tolower_simple_buf(output, size, count, input, length, &state, 0)
                  : btk_i18n_wide_tolower_buf(output, size, count, input, length, &state, 0);
}

// As in btk_w_lower_ex, only the mapping differs between the branches. With the full one U+00DF
// becomes "SS", so a six-unit word containing it needs seven units and the terminator.
int32_t btk_w_upper_ex(char16_t* output, size_t size, size_t* count, const char16_t* input, size_t length,
                       int32_t simple)
{
    btk_i18n_case_state state = case_state();
    return simple ? btk_i18n_wide_toupper_simple_buf(output, size, count, input, length, &state, 0)
                  : btk_i18n_wide_toupper_buf(output, size, count, input, length, &state, 0);
}
