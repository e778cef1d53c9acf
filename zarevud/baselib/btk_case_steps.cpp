// Case-mapping steps. A run is mapped whole by the character database's full
// case mappings with the language's rules, so that context (a final sigma, a
// dot above) is judged within the run only; the record of edits of the
// mapping then tells where each character's mapping starts, so that a bounded
// output takes whole characters only.
#include "zarevud/baselib/btk_conv_steps.h"

#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btktextchunks.h"
#include "zarevud/rtlcore/btk_alloc.h"

#include <unicode/casemap.h>
#include <unicode/edits.h>
#include <unicode/uchar.h>

#include <cstring>

namespace {

// A mapping into a scratch area on the stack, or on the heap for long runs.
class MappedRun {
public:
    MappedRun() = default;
    ~MappedRun()
    {
        if (m_text != m_local) btk_free(m_text);
    }
    MappedRun(const MappedRun&) = delete;
    MappedRun& operator=(const MappedRun&) = delete;

    // Maps [in, in_end) (UTF-8) with the edits kept; a step status.
    int32_t map(const char* in, const char* in_end, btk_case_kind kind, const btk_i18n_case_state* state,
                icu::Edits* edits)
    {
        const auto length = static_cast<int32_t>(in_end - in);
        int32_t capacity = static_cast<int32_t>(sizeof m_local);
        for (int attempt = 0; attempt < 2; ++attempt) {
            UErrorCode status = U_ZERO_ERROR;
            if (edits) edits->reset();
            m_length = kind == BTK_CASE_LOWER
                           ? icu::CaseMap::utf8ToLower(state->language, 0, in, length, m_text, capacity, edits, status)
                           : icu::CaseMap::utf8ToUpper(state->language, 0, in, length, m_text, capacity, edits, status);
            if (U_SUCCESS(status)) return 0;
            if (status != U_BUFFER_OVERFLOW_ERROR || attempt == 1) return BTK_STEP_INVALID;
            capacity = m_length;
            m_text = static_cast<char*>(btk_malloc(static_cast<size_t>(capacity)));
            if (!m_text) {
                m_text = m_local;
                return BTK_STEP_NO_MEMORY;
            }
        }
        return BTK_STEP_INVALID;
    }

    [[nodiscard]] const char* text() const { return m_text; }
    [[nodiscard]] int32_t length() const { return m_length; }

private:
    char m_local[1024];
    char* m_text = m_local;
    int32_t m_length = 0;
};

// Bytes of the UTF-8 character that starts with b (1 for a byte that starts none).
int32_t utf8_char_length(uint8_t b)
{
    return b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
}

}  // namespace

void btk_case_state_init(btk_i18n_case_state* state)
{
    state->case_map = btk_lang_current_info.case_map;
    state->status = 0;
    const char* locale = btk_lang_current_info.icu_locale ? btk_lang_current_info.icu_locale : "";
    size_t n = 0;
    while (n < 4 && locale[n] != 0 && locale[n] != '-' && locale[n] != '_') {
        state->language[n] = locale[n];
        ++n;
    }
    state->language[n] = 0;
}

int32_t btk_case_utf8(char** out, char* out_end, const char** in, const char* in_end, btk_case_kind kind,
                      btk_i18n_case_state* state)
{
    if (*in >= in_end) return 0;
    icu::Edits edits;
    MappedRun run;
    int32_t status = run.map(*in, in_end, kind, state, &edits);
    if (status < 0) return state->status = status;
    // Walk the mapping change by change; an unchanged stretch goes character
    // by character, so that only whole characters are written.
    UErrorCode error = U_ZERO_ERROR;
    icu::Edits::Iterator it = edits.getFineIterator();
    const char* source = *in;
    const char* mapped = run.text();
    char* target = *out;
    while (it.next(error)) {
        const int32_t old_length = it.oldLength();
        const int32_t new_length = it.newLength();
        if (it.hasChange()) {
            if (out_end - target < new_length) {
                status = BTK_STEP_FULL;
                break;
            }
            std::memcpy(target, mapped, static_cast<size_t>(new_length));
            target += new_length;
        } else {
            const char* stop = mapped + new_length;
            while (mapped < stop) {
                const int32_t bytes = utf8_char_length(static_cast<uint8_t>(*mapped));
                if (out_end - target < bytes) break;
                std::memcpy(target, mapped, static_cast<size_t>(bytes));
                target += bytes;
                mapped += bytes;
                source += bytes;
            }
            if (mapped < stop) {
                status = BTK_STEP_FULL;
                break;
            }
            continue;
        }
        mapped += new_length;
        source += old_length;
    }
    *out = target;
    *in = source;
    if (status < 0) state->status = status;
    return status;
}

int32_t btk_case_utf8_chunks(btkTextChunks* buf, char** pos, char** chunk_end, const char** in, const char* in_end,
                             btk_case_kind kind, btk_i18n_case_state* state)
{
    if (*in >= in_end) return 0;
    MappedRun run;
    int32_t status = run.map(*in, in_end, kind, state, nullptr);
    if (status < 0) return state->status = status;
    const char* mapped = run.text();
    const char* mapped_end = mapped + run.length();
    while (mapped < mapped_end) {
        if (*pos == *chunk_end) {
            *pos = buf->NextChunk();
            if (!*pos) {
                *chunk_end = nullptr;
                return state->status = BTK_STEP_NO_MEMORY;
            }
            *chunk_end = *pos + buf->size;
        }
        const ptrdiff_t room = *chunk_end - *pos;
        const ptrdiff_t left = mapped_end - mapped;
        const ptrdiff_t n = room < left ? room : left;
        std::memcpy(*pos, mapped, static_cast<size_t>(n));
        *pos += n;
        mapped += n;
    }
    *in = in_end;
    return 0;
}

int32_t btk_case_utf8_count(size_t* n, const char** in, const char* in_end, btk_case_kind kind,
                            btk_i18n_case_state* state)
{
    if (*in >= in_end) return 0;
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(in_end - *in);
    const int32_t mapped = kind == BTK_CASE_LOWER
                               ? icu::CaseMap::utf8ToLower(state->language, 0, *in, length, nullptr, 0, nullptr, status)
                               : icu::CaseMap::utf8ToUpper(state->language, 0, *in, length, nullptr, 0, nullptr, status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return state->status = BTK_STEP_INVALID;
    *n += static_cast<size_t>(mapped);
    *in = in_end;
    return 0;
}

int32_t btk_case_wide_count(size_t* n, const char16_t** in, const char16_t* in_end, btk_case_kind kind,
                            btk_i18n_case_state* state)
{
    if (*in >= in_end) return 0;
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(in_end - *in);
    const int32_t mapped = kind == BTK_CASE_LOWER
                               ? icu::CaseMap::toLower(state->language, 0, *in, length, nullptr, 0, nullptr, status)
                               : icu::CaseMap::toUpper(state->language, 0, *in, length, nullptr, 0, nullptr, status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return state->status = BTK_STEP_INVALID;
    *n += static_cast<size_t>(mapped);
    *in = in_end;
    return 0;
}

int32_t btk_case_simple_lower(char32_t c)
{
    if (c >= 'A' && c <= 'Z') return ~static_cast<int32_t>(c + ('a' - 'A'));
    if (c == 0x130 || c == 0x131) return ~0x131;
    if (c < 0x80) return ~static_cast<int32_t>(c);
    return ~static_cast<int32_t>(u_tolower(static_cast<UChar32>(c)));
}

int32_t btk_case_simple_upper(char32_t c)
{
    if (c >= 'a' && c <= 'z') return ~static_cast<int32_t>(c - ('a' - 'A'));
    if (c == 0x130 || c == 0x131) return ~0x130;
    if (c < 0x80) return ~static_cast<int32_t>(c);
    return ~static_cast<int32_t>(u_toupper(static_cast<UChar32>(c)));
}
