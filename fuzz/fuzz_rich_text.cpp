// Rich-text markup from outside: the first byte chooses the form (odd: the
// control words) and whether runs are wanted (bit 1); the rest is the
// markup as UTF-16 units (little-endian). Whatever the units, the reader
// stays inside them, its runs cover the plain text with lengths that add
// up and end in a run of length 0, superscript and subscript never come
// together, and the writer takes the runs back to markup.
#include "fuzz/fuzz_target.h"

#include <cstring>
#include <vector>

#include "ui/graphics/gfx_rtext.h"
#include "zarevud/rtlcore/memmgr.h"

ZV_FUZZ_TARGET(rich_text)
{
    if (size < 1 || size > (1u << 16))
        return;
    const int32_t kind = (data[0] & 1) != 0 ? UI_RTEXT_CONTROL_WORDS : 0;
    const bool runs = (data[0] & 2) != 0;
    // An exact copy with its terminator: a read past it is a finding.
    std::vector<char16_t> markup((size - 1) / 2 + 1, 0);
    for (size_t i = 0; i + 1 < markup.size(); ++i) {
        markup[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
        if (markup[i] == 0)
            markup[i] = u' ';
    }
    ui_rtext_run first = UI_RTEXT_DEFAULT_RUN;
    ui_rtext_run* last = nullptr;
    char16_t* plain = nullptr;
    ZV_FUZZ_CHECK(_ui_rtext_from_markup(markup.data(), kind, runs ? &first : nullptr, &last, &plain) == 0);
    ZV_FUZZ_CHECK(plain != nullptr);
    int32_t length = 0;
    while (plain[length] != 0)
        ++length;
    ZV_FUZZ_CHECK(length <= static_cast<int32_t>(markup.size()));
    if (runs) {
        int32_t covered = 0;
        for (const ui_rtext_run* run = &first; run != nullptr; run = run->next) {
            ZV_FUZZ_CHECK(run->length >= 0);
            ZV_FUZZ_CHECK((run->flags & (UI_RTEXT_SUPERSCRIPT | UI_RTEXT_SUBSCRIPT)) !=
                          (UI_RTEXT_SUPERSCRIPT | UI_RTEXT_SUBSCRIPT));
            ZV_FUZZ_CHECK((run->next == nullptr) == (run == last));
            covered += run->length;
        }
        ZV_FUZZ_CHECK(last != nullptr && last->length == 0);
        ZV_FUZZ_CHECK(covered <= length);
        for (int32_t form : {0, UI_RTEXT_CONTROL_WORDS}) {
            char16_t* written = nullptr;
            const ui_rtext_run* state = nullptr;
            ZV_FUZZ_CHECK(_ui_rtext_to_markup(plain, form, &first, &state, &written) == 0);
            ZV_FUZZ_CHECK(written != nullptr);
            freemem(written);
        }
        ui_rtext_run* appended = first.next;
        ZV_FUZZ_CHECK(_ui_rtext_free_runs(&appended) == 0);
    }
    freemem(plain);
}
