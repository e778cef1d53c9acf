// The streaming converter fed outside text in small pieces into small
// output buffers, both ways: what it makes must not depend on where the
// pieces end, so the result equals that of one call over the whole input
// (tagged segments, Euro bytes and safe-mode sequences cut anywhere).
#include "fuzz/fuzz_target.h"

#include "zarevud/baselib/btk_ucnv.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <string>
#include <vector>

namespace {

// Holds the cut points for the input, reused in a cycle once they run out. With no sizes the piece
// is SIZE_MAX, which convert trims to the whole input. The view does not own its bytes, so they
// must outlive it.
struct Pieces {
    std::string_view sizes;  // each byte: a piece of 1 to 16 elements
    size_t Next(size_t& index) const
    {
        // Byte 0x00 gives 1 and 0x1F gives 1 + 31 % 16 = 16. The size is never 0, so a piece
        // always moves convert forward; the unsigned cast keeps bytes from 0x80 up from giving a
        // negative remainder.
        return sizes.empty() ? SIZE_MAX : 1 + static_cast<unsigned char>(sizes[index++ % sizes.size()]) % 16;
    }
};

// Runs one converter over the input piece by piece and gathers its output. Returns E_OK, or the
// first code that is neither that nor an overflow, with the output made so far left in out.
template <class In, class Out, class Step>
int32_t convert(const std::basic_string<In>& input, const Pieces& pieces, size_t room, std::basic_string<Out>* out,
                Step step)
{
    out->clear();
    size_t index = 0;
    size_t at = 0;
    do {
        const size_t n = std::min(pieces.Next(index), input.size() - at);
        // True only for the piece that reaches the end: 10 elements in pieces of 4 start at 0, 4
        // and 8, and only the last flushes. Empty input still gets one flushing call.
        const bool flush = at + n >= input.size();
        const In* source = input.data() + at;
        const In* const source_end = source + n;
        for (;;) {
            // A new block of exactly room elements for each call, so a write past target_end
            // leaves the allocation.
            std::vector<Out> buffer(room);
            Out* target = buffer.data();
            const In* const source_before = source;
            const int32_t rc = step(&target, buffer.data() + room, &source, source_end, flush);
            out->append(buffer.data(), static_cast<size_t>(target - buffer.data()));
            // An overflow is no failure: the same piece goes on from where source stopped, with an
            // empty buffer.
            if (rc != E_BUFFER_OVERFLOW) {
                if (rc != E_OK)
                    return rc;
                break;
            }
            // Without this check, a step that neither reads nor writes would loop forever.
            ZV_FUZZ_CHECK_MSG(target != buffer.data() || source != source_before, "a full buffer and no progress");
        }
        // On E_OK the piece must be used up, even if it ends inside a character, since at moves on
        // by all of n.
        ZV_FUZZ_CHECK(source == source_end);
        at += n;
    } while (at < input.size());
    return E_OK;
}

}  // namespace

ZV_FUZZ_TARGET(ucnv_stream)
{
    FuzzInput in(data, size);
    const uint8_t pick = in.Byte();
    // Picks 0 to 62 pass as they are; the rest give -1 to -5, so 63 becomes -4.
    const int32_t selector = pick < 63 ? pick : -1 - (pick % 5);
    const uint8_t mode_pick = in.Byte();
    const int32_t mode = mode_pick % 4 == 0 ? 0 : (mode_pick % 4 == 1 ? -1 : (mode_pick % 4 == 2 ? -2 : '?'));
    const bool to_unicode = in.Byte() & 1;
    const size_t room = 2 + in.Byte() % 15;
    const Pieces pieces{in.ShortText(8)};

    // Two converters, because one keeps state between calls and the first run could colour the
    // second.
    btkUConverter* whole = nullptr;
    btkUConverter* streaming = nullptr;
    if (btk_ucnv_open(&whole, selector, mode) != E_OK)
        return;
    ZV_FUZZ_CHECK(btk_ucnv_open(&streaming, selector, mode) == E_OK);

    if (to_unicode) {
        const std::string bytes(in.Rest());
        // Adapts the converter to convert's pointer types; the advanced output pointer is copied
        // back so that convert sees the progress.
        const auto step_of = [](btkUConverter* cnv) {
            return [cnv](char16_t** target, const char16_t* target_end, const char** source, const char* source_end,
                         bool flush) {
                UChar* out = reinterpret_cast<UChar*>(*target);
                const int32_t rc = btk_ucnv_to_unicode(cnv, &out, reinterpret_cast<const UChar*>(target_end), source,
                                                       source_end, nullptr, flush);
                *target = reinterpret_cast<char16_t*>(out);
                return rc;
            };
        };
        std::u16string expected, got;
        const int32_t expected_rc = convert(bytes, Pieces{}, bytes.size() * 2 + 64, &expected, step_of(whole));
        const int32_t got_rc = convert(bytes, pieces, room, &got, step_of(streaming));
        // Pieces are compared only when the whole input converts; after an error the two outputs
        // may differ.
        if (expected_rc == E_OK)
            ZV_FUZZ_CHECK_MSG(got_rc == E_OK && got == expected, "pieces decode differently from the whole");
    } else {
        const std::u16string units = in.RestUnits();
        const auto step_of = [](btkUConverter* cnv) {
            return [cnv](char** target, const char* target_end, const char16_t** source, const char16_t* source_end,
                         bool flush) {
                const UChar* in = reinterpret_cast<const UChar*>(*source);
                const int32_t rc = btk_ucnv_from_unicode(cnv, target, target_end, &in,
                                                         reinterpret_cast<const UChar*>(source_end), flush);
                *source = reinterpret_cast<const char16_t*>(in);
                return rc;
            };
        };
        std::string expected, got;
        const int32_t expected_rc = convert(units, Pieces{}, units.size() * 16 + 64, &expected, step_of(whole));
        const int32_t got_rc = convert(units, pieces, room, &got, step_of(streaming));
        if (expected_rc == E_OK)
            ZV_FUZZ_CHECK_MSG(got_rc == E_OK && got == expected, "pieces encode differently from the whole");
    }
    btk_ucnv_close(&whole);
    btk_ucnv_close(&streaming);
}
