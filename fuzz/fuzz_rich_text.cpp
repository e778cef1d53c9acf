// Rich-text markup from outside: the first byte chooses the form (odd: the
// control words) and whether runs are wanted (bit 1); the rest is the
// markup as UTF-16 units (little-endian). Whatever the units, the reader
// stays inside them, its runs cover the plain text with lengths that add
// up and end in a run of length 0, superscript and subscript never come
// together, and the writer takes the runs back to markup, which reads back
// to the same text with every character in the same style (where no run is
// a picture, whose name is written as it stands).
#include "fuzz/fuzz_target.h"

#include <cstring>
#include <string>
#include <vector>

#include "ui/graphics/gfx_rtext.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// The style of one character: flags, colours and the values of the user
// attributes that are set.
struct CharacterStyle {
    uint32_t flags;
    int32_t foreground;
    int32_t background;
    int32_t user[UI_RTEXT_USER_COUNT];

    bool operator==(const CharacterStyle& other) const
    {
        return flags == other.flags && foreground == other.foreground && background == other.background &&
               std::memcmp(user, other.user, sizeof user) == 0;
    }
};

// Each character's style under the runs; the last run covers what is left.
std::vector<CharacterStyle> styles_of(const ui_rtext_run* first, int32_t length)
{
    std::vector<CharacterStyle> styles;
    for (const ui_rtext_run* run = first; run != nullptr; run = run->next) {
        CharacterStyle style{run->flags, run->foreground, run->background, {}};
        for (int32_t n = 0; n < UI_RTEXT_USER_COUNT; ++n)
            style.user[n] = (run->flags & (UI_RTEXT_USER1 << n)) != 0 ? run->user[n] : 0;
        const int32_t count = run->next == nullptr ? length - static_cast<int32_t>(styles.size()) : run->length;
        styles.insert(styles.end(), static_cast<size_t>(count > 0 ? count : 0), style);
    }
    return styles;
}

bool has_picture(const ui_rtext_run* first)
{
    for (const ui_rtext_run* run = first; run != nullptr; run = run->next)
        if ((run->flags & UI_RTEXT_PICTURE) != 0)
            return true;
    return false;
}

void check_reads_back(const char16_t* markup, int32_t form, const std::u16string& text,
                      const std::vector<CharacterStyle>& styles)
{
    ui_rtext_run first = UI_RTEXT_DEFAULT_RUN;
    ui_rtext_run* last = nullptr;
    char16_t* plain = nullptr;
    ZV_FUZZ_CHECK(_ui_rtext_from_markup(markup, form, &first, &last, &plain) == 0);
    ZV_FUZZ_CHECK(plain != nullptr && text == plain);
    ZV_FUZZ_CHECK_MSG(styles_of(&first, static_cast<int32_t>(text.size())) == styles,
                      form == UI_RTEXT_CONTROL_WORDS ? "control words" : "tags");
    ui_rtext_run* appended = first.next;
    ZV_FUZZ_CHECK(_ui_rtext_free_runs(&appended) == 0);
    freemem(plain);
}

} // namespace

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
        const std::u16string text(plain, static_cast<size_t>(length));
        const std::vector<CharacterStyle> styles = styles_of(&first, length);
        for (int32_t form : {0, UI_RTEXT_CONTROL_WORDS}) {
            char16_t* written = nullptr;
            const ui_rtext_run* state = nullptr;
            ZV_FUZZ_CHECK(_ui_rtext_to_markup(plain, form, &first, &state, &written) == 0);
            ZV_FUZZ_CHECK(written != nullptr);
            if (!has_picture(&first))
                check_reads_back(written, form, text, styles);
            freemem(written);
        }
        ui_rtext_run* appended = first.next;
        ZV_FUZZ_CHECK(_ui_rtext_free_runs(&appended) == 0);
    }
    freemem(plain);
}
