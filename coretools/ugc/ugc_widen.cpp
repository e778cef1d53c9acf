// Bounded narrow-to-wide copies for texts taken from container files.
#include "coretools/ugc/internal/ugc_widen.h"

#include <cstring>

#include "zarevud/baselib/btk_charset.h"

// Converts into a local buffer first and copies only what fits, so out ends in a zero whenever
// units is positive; the answer counts units without that zero. A negative length means the text
// runs to its zero byte.
int32_t ugc_text_to_wide_n(char16_t* out, int32_t units, const char* text, ptrdiff_t length, int32_t selector)
{
    if (!out || units <= 0)
        return 0;
    out[0] = 0;
    if (!text)
        return 0;
    size_t bytes = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    // A byte never makes more than one unit, so the whole text fits here.
    constexpr size_t CHUNK = 1100;
    if (bytes >= CHUNK)
        bytes = CHUNK - 1;
    char16_t wide[CHUNK];
    size_t count = 0;
    if (btk_charset_mbs_to_wide_buf(wide, CHUNK, &count, text, bytes, selector) != 0) {
        // A failed conversion starts over and keeps just the ASCII bytes, so the caller still gets
        // readable text.
        count = 0;
        for (size_t i = 0; i < bytes; i++) {
            auto byte = static_cast<unsigned char>(text[i]);
            if (byte < 128)
                wide[count++] = byte;
        }
    }
    if (count > CHUNK - 1)
        count = CHUNK - 1;
    while (count > 0 && wide[count - 1] == 0)
        count--;
    auto kept = static_cast<int32_t>(count);
    // With units 4 and six converted units, kept becomes 3; if the third is a high surrogate it
    // drops to 2, leaving no half pair.
    if (kept > units - 1) {
        kept = units - 1;
        if (kept > 0 && wide[kept - 1] >= 0xD800 && wide[kept - 1] <= 0xDBFF)
            kept--;
    }
    std::memcpy(out, wide, static_cast<size_t>(kept) * sizeof(char16_t));
    out[kept] = 0;
    return kept;
}
