// Code-page conversions over ICU converters, one cached per thread.
#include "coretools/services/internal/ct_codepage.h"

#include "platform/plat_locale.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

#include <unicode/ucnv.h>

namespace {

// This page is opened by its ISO name, since the "windows-%u" pattern does not fit it.
constexpr uint32_t HEBREW_ISO_PAGE = 28598;

// The converter of the last code page this thread used.
struct ThreadConverter {
    uint32_t code_page = 0xFFFFFFFF;
    UConverter* converter = nullptr;
    // Runs at thread exit and closes the converter the thread still holds.
    ~ThreadConverter()
    {
        if (converter)
            ucnv_close(converter);
    }
};

// A converter carries state between calls, so each thread has its own and no lock is needed.
thread_local ThreadConverter s_converter;

// Returns a converter owned by the cache: callers must not close it, and it is valid until this
// thread asks for another page. Page 0 means the codeset of the platform locale; 1252 becomes
// "windows-1252".
UConverter* converter_for(uint32_t code_page)
{
    if (s_converter.converter && s_converter.code_page == code_page) {
        // Drops state left by the previous conversion, which may have stopped halfway on an error.
        ucnv_reset(s_converter.converter);
        return s_converter.converter;
    }
    char name[32];
    if (code_page == 0)
        btk_snprintf(name, sizeof name, "%s", plat_locale_codeset());
    else if (code_page == HEBREW_ISO_PAGE)
        btk_snprintf(name, sizeof name, "ISO-8859-8");
    else
        btk_snprintf(name, sizeof name, "windows-%u", code_page);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    // The cached converter is replaced only after a successful open, so an unknown page leaves the
    // earlier one usable.
    if (U_FAILURE(status) || !converter)
        return nullptr;
    status = U_ZERO_ERROR;
    // Characters the code page cannot express come out as a question mark.
    ucnv_setSubstChars(converter, "?", 1, &status);
    if (s_converter.converter)
        ucnv_close(s_converter.converter);
    s_converter.converter = converter;
    s_converter.code_page = code_page;
    return converter;
}

uint32_t error_of(UErrorCode status)
{
    if (status == U_BUFFER_OVERFLOW_ERROR)
        return CT_ERROR_INSUFFICIENT_BUFFER;
    if (status == U_INVALID_CHAR_FOUND || status == U_ILLEGAL_CHAR_FOUND || status == U_TRUNCATED_CHAR_FOUND)
        return CT_ERROR_NO_UNICODE_TRANSLATION;
    return CT_ERROR_INVALID_PARAMETER;
}

template<typename Char>
int32_t length_with_terminator(const Char* text)
{
    int32_t length = 0;
    while (text[length])
        length++;
    // The terminator is counted so that it is converted too and the output ends with one.
    return length + 1;
}

// Runs one conversion step over the whole input: the output units written,
// or -1 with *error set.
template<typename In, typename Out, typename Step>
int32_t convert(uint32_t code_page, const In* in, int32_t length, Out* out, int32_t room, uint32_t* error, Step step)
{
    // The arguments are checked before a converter is opened; bad arguments and an unavailable
    // code page give the same error.
    UConverter* converter = in && out && room > 0 ? converter_for(code_page) : nullptr;
    if (!converter) {
        *error = CT_ERROR_INVALID_PARAMETER;
        return -1;
    }
    // For a single-byte page, "abc" with length -1 returns 4, terminator included. With length 3
    // it returns 3, and no terminator is written.
    if (length < 0)
        length = length_with_terminator(in);
    UErrorCode status = U_ZERO_ERROR;
    Out* target = out;
    step(converter, &target, out + room, in, in + length, &status);
    // On failure out may already hold part of the result; only the return value tells.
    if (U_FAILURE(status)) {
        *error = error_of(status);
        return -1;
    }
    return static_cast<int32_t>(target - out);
}

} // namespace

int32_t ct_codepage_to_wide(uint32_t code_page, const char* in, int32_t length, char16_t* out, int32_t room,
                            uint32_t* error)
{
    return convert(code_page, in, length, out, room, error,
                   [](UConverter* converter, char16_t** target, char16_t* end, const char* source,
                      const char* source_end, UErrorCode* status) {
                       // The flush argument is true because the whole input is given at once: an
                       // incomplete sequence at the end is dealt with now and not held back for a
                       // next call.
                       ucnv_toUnicode(converter, reinterpret_cast<UChar**>(target), reinterpret_cast<UChar*>(end),
                                      &source, source_end, nullptr, true, status);
                   });
}

int32_t ct_codepage_from_wide(uint32_t code_page, const char16_t* in, int32_t length, char* out, int32_t room,
                              uint32_t* error)
{
    return convert(code_page, in, length, out, room, error,
                   [](UConverter* converter, char** target, char* end, const char16_t* source,
                      const char16_t* source_end, UErrorCode* status) {
                       auto* units = reinterpret_cast<const UChar*>(source);
                       ucnv_fromUnicode(converter, target, end, &units, reinterpret_cast<const UChar*>(source_end),
                                        nullptr, true, status);
                   });
}
