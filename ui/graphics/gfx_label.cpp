// Label content: the alignment code (which cells image and text take,
// their order in a shared cell, which parts are shown), measuring the
// parts, the natural size, placing image and text in the rectangle, and
// drawing the whole with background, bold emulation, one-bit image
// colours, focus rectangle and frame.
#include "ui/graphics/gfx_label.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "coretools/services/ct_mbconv.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/graphics/gfx_text.h"
#include "ui/graphics/internal/gfx_ftext_internal.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Compared with the display device kind in accelerator_text; a match passes 1 instead of 0 as the
// command style for the key's text.
constexpr int32_t kCommandStyleDisplay = 23;
// Background for one-bit images whose image_background is -1 or 255.
constexpr int32_t kImageBackgroundColor = 15;
constexpr int32_t kFrameColor = 19;

// A negative value is a distance still to be scaled; zero and above count as ready pixels. Callers
// store the result back in the label, so _ui_label_place can convert again after
// _ui_label_get_size without scaling a positive result twice.
int32_t spacing(int32_t value)
{
    return value < 0 ? _ui_scale(-value) : value;
}

// Decides which margins count: with all four at zero the single margin field applies on every
// side, while one non-zero side margin switches that field off.
bool all_margins_zero(const ui_label_content& label)
{
    return label.left_margin == 0 && label.top_margin == 0 && label.right_margin == 0 && label.bottom_margin == 0;
}

// One positive dimension is enough, so a part of zero width but some height still counts as
// present. Placing, natural size and drawing treat a part without size as absent.
bool has_size(const ui_size& size)
{
    return size.width > 0 || size.height > 0;
}

// Tags win when a label sets both markup flags. The drawing code tests the two in the same order,
// so a text is measured and drawn under the same markup.
int32_t text_flags(int32_t flags)
{
    if ((flags & UI_LABEL_TAGS) != 0)
        return UI_FTEXT_TAGS | UI_FTEXT_MNEMONIC;
    if ((flags & UI_LABEL_CONTROL_WORDS) != 0)
        return UI_FTEXT_CONTROL_WORDS | UI_FTEXT_MNEMONIC;
    return UI_FTEXT_MNEMONIC;
}

// display_text may be the label's own text, because wrapping returns the text itself when it makes
// no new one. That pointer belongs to the caller, so it is compared before freeing. The field must
// hold null or a valid pointer on entry.
void free_display_text(ui_label_content* label)
{
    if (label->display_text != nullptr && label->display_text != label->text)
        freemem(label->display_text);
    label->display_text = nullptr;
}

// What a label's lines depend on besides its text: the flags, width and
// font it is wrapped with (and that font's size, in case fonts were made
// anew), the format's tokens, symbols and style part, the language that
// decides the break opportunities and the display kind that measures.
struct wrap_key {
    // The markup and mnemonic flags from text_flags, not the label's own flags.
    int32_t flags;
    int32_t width;
    ui_font font;
    ui_font part_font;
    int32_t char_width;
    int32_t height;
    int32_t language;
    int32_t display_kind;
    char16_t token_start;
    char16_t token_end;
    int32_t symbol_count;
    // Compared by address, as is symbol_images, not by what the tables hold.
    const void* symbol_names;
    const void* symbol_images;
    uint32_t style;
    int32_t style_part;

    // Compares member by member, so a new field joins the comparison by itself. wrapped_text fills
    // the key by position, so its initializer must follow the order of declaration.
    bool operator==(const wrap_key&) const = default;
};

// The lines of the labels wrapped last, most recent first: a label drawn
// again (a long message at every scroll step) keeps its lines while its
// text and everything its wrap depends on stay the same.
struct kept_wrap {
    wrap_key key;
    // A copy of the source text, so a lookup doesn't depend on the buffer of the label that was
    // wrapped first.
    std::u16string text;
    std::u16string lines;
};

constexpr size_t kKeptWraps = 8;
// Shared by all labels and kept between calls, with the most recently used entry in front. There
// is no lock, so wrapping and forgetting must not run at the same time.
std::vector<kept_wrap> s_kept_wraps;

// The label's text wrapped to its width (owned by the caller unless it is
// the text itself).
char16_t* wrapped_text(ui_label_content* label, int32_t flags)
{
    // Decoration runs may change in place: those texts are wrapped afresh.
    if (label->format.decoration != nullptr)
        return _ui_ftext_wrap(label->text, &label->format, flags, label->font, label->wrap_width);
    // The width and height in the key are taken from this font, not from label->font. If it is
    // made anew under the same handle with other metrics, the keys differ and the old lines aren't
    // found.
    const ui_font part_font = ftext_part_font(&label->format, flags, label->font);
    const wrap_key key{flags,
                       label->wrap_width,
                       label->font,
                       part_font,
                       _ui_font_get_char_width(part_font),
                       _ui_font_get_height(part_font),
                       btk_lang_current(),
                       _ui_get_display_kind(),
                       label->format.token_start,
                       label->format.token_end,
                       label->format.symbol_count,
                       label->format.symbol_names,
                       label->format.symbol_images,
                       label->format.style,
                       label->format.style_part};
    // A view, so a lookup copies nothing; the text is copied when an entry is stored.
    const std::u16string_view text(label->text);
    for (size_t i = 0; i < s_kept_wraps.size(); ++i) {
        if (s_kept_wraps[i].key == key && s_kept_wraps[i].text == text) {
            // Brings entry i to the front and moves those before it back by one: with i = 2, A B C
            // D becomes C A B D. The entry has to be read through front() afterwards, since index
            // i now holds another one.
            std::rotate(s_kept_wraps.begin(), s_kept_wraps.begin() + static_cast<ptrdiff_t>(i),
                        s_kept_wraps.begin() + static_cast<ptrdiff_t>(i) + 1);
            const std::u16string& lines = s_kept_wraps.front().lines;
            // The caller frees what it gets, so it receives a copy and the kept lines stay with
            // the cache.
            return ftext_copy(lines.data(), static_cast<int32_t>(lines.size()));
        }
    }
    char16_t* wrapped = _ui_ftext_wrap(label->text, &label->format, flags, label->font, label->wrap_width);
    // Neither a failure nor the text itself is kept. A label whose text comes back unchanged
    // therefore goes through _ui_ftext_wrap at each measuring.
    if (wrapped == nullptr || wrapped == label->text)
        return wrapped;
    // The last entry is the one unused for longest. Dropping it before the insert holds the list
    // at eight.
    if (s_kept_wraps.size() == kKeptWraps)
        s_kept_wraps.pop_back();
    s_kept_wraps.insert(s_kept_wraps.begin(), kept_wrap{key, std::u16string(text), std::u16string(wrapped)});
    return wrapped;
}

// The accelerator's text (new), or null.
char16_t* accelerator_text(uint32_t code)
{
    const int command_style = _ui_get_display_device_kind() == kCommandStyleDisplay ? 1 : 0;
    const char* narrow = _ui_key_to_text(static_cast<int32_t>(code), command_style, 1);
    if (narrow == nullptr)
        return nullptr;
    const size_t length = std::strlen(narrow);
    // Room for one wide unit per narrow byte plus the terminator, which is enough as long as the
    // conversion gives no more units than there were bytes.
    auto* wide = static_cast<char16_t*>(getmem((length + 1) * sizeof(char16_t)));
    // A failed conversion gives an empty text rather than null, so the buffer still reaches the
    // caller, who frees it.
    if (ct_strtows(wide, narrow) == nullptr)
        wide[0] = 0;
    return wide;
}

// The parts a call hides, taken out of the record and put back.
class HiddenParts {
public:
    // Sets the pointer or code of a hidden part to null or zero so that measuring skips it, and
    // clears its size so that sizes supplied under UI_LABEL_MEASURED don't bring it back.
    HiddenParts(ui_label_content* label, int32_t flags) : m_label(label)
    {
        int image = 1;
        int text = 1;
        int accelerator = 1;
        (void)_ui_label_get_parts(label, flags, &image, &text, &accelerator);
        if (image == 0) {
            m_image = label->image;
            m_hid_image = true;
            label->image = nullptr;
            label->image_size = {0, 0};
        }
        if (text == 0) {
            m_text = label->text;
            m_hid_text = true;
            label->text = nullptr;
            label->text_size = {0, 0};
        }
        if (accelerator == 0) {
            m_accelerator = label->accelerator;
            label->accelerator = 0;
            label->accelerator_size = {0, 0};
        }
    }
    // Puts back the pointers and the accelerator code but leaves the sizes at zero. _ui_label_draw
    // relies on this: after the layout the image pointer is set again, yet its zero size keeps a
    // hidden image from being drawn.
    ~HiddenParts()
    {
        if (m_hid_image)
            m_label->image = m_image;
        if (m_hid_text)
            m_label->text = m_text;
        // Zero means that nothing was taken out or that there was no accelerator, so this member
        // needs no flag of its own.
        if (m_accelerator != 0)
            m_label->accelerator = m_accelerator;
    }
    // A copy would write the saved parts back a second time, possibly over later changes to the
    // label.
    HiddenParts(const HiddenParts&) = delete;
    HiddenParts& operator=(const HiddenParts&) = delete;

private:
    ui_label_content* m_label;
    const char* m_image = nullptr;
    const char16_t* m_text = nullptr;
    uint32_t m_accelerator = 0;
    bool m_hid_image = false;
    bool m_hid_text = false;
};

} // namespace

// ---- The alignment code -------------------------------------------------------------------

int32_t _ui_label_normalize_alignment(int32_t alignment)
{
    // Zero, negative and five-digit codes fall back to the default. _ui_label_get_parts and the
    // decoder use alignment 0 for a null label, which ends here too.
    if (alignment <= 0 || alignment > 9999)
        return UI_LABEL_DEFAULT_ALIGNMENT;
    // One digit puts image and text in the same cell, image first: 5 becomes 551.
    if (alignment < 10)
        return alignment * 110 + 1;
    // Two digits name the image's cell and the text's cell, and order 1 is appended: 45 becomes
    // 451.
    if (alignment < 100)
        return alignment * 10 + 1;
    if (alignment < 1000)
        return alignment;
    // The last of four digits says which parts are shown and is read by
    // _ui_label_parts_of_alignment; here it is dropped, so 4512 becomes 451.
    return alignment / 10;
}

// Codes with fewer than four digits show every part. Each out pointer may be null. The function
// takes a bare code instead of a label because it also serves as the query set in
// _ui_label_fill_queries.
int _ui_label_parts_of_alignment(int32_t alignment, int32_t flags, int* image, int* text, int* accelerator)
{
    int show_image = 1;
    int show_text = 1;
    int show_accelerator = 1;
    if (alignment >= 1000 && alignment <= 9999) {
        const int32_t digit = alignment % 10;
        // The remainder by 3 picks image and text, and digits from 4 up also drop the accelerator.
        // Thus 4512 hides the text outside a menu, 4513 hides the image, and 4516 hides image and
        // accelerator.
        show_image = digit % 3 != 0 ? 1 : 0;
        show_text = digit % 3 != 2 || (flags & UI_LABEL_MENU) != 0 ? 1 : 0;
        show_accelerator = digit < 4 ? 1 : 0;
    }
    if (image != nullptr)
        *image = show_image;
    if (text != nullptr)
        *text = show_text;
    if (accelerator != nullptr)
        *accelerator = show_accelerator;
    return 0;
}

int _ui_label_get_parts(const ui_label_content* label, int32_t flags, int* image, int* text, int* accelerator)
{
    return _ui_label_parts_of_alignment(label != nullptr ? label->alignment : 0, flags, image, text, accelerator);
}

// Turns the code into cells 0 to 8, counted row by row, so cell % 3 is the column and cell / 3 the
// row. 451 gives image cell 3 (middle row, left), text cell 4 (centre) and order 0.
int _ui_label_decode_alignment(const ui_label_content* label, int32_t flags, int32_t* image_cell,
                               int32_t* text_cell, int32_t* order)
{
    const int32_t code = _ui_label_normalize_alignment(label != nullptr ? label->alignment : 0);
    int32_t image = code / 100 - 1;
    const int32_t text_digit = code / 10 % 10;
    // A tens digit of 0 means that the text shares the image's cell: 501 puts both in cell 4.
    int32_t text = text_digit == 0 ? image : text_digit - 1;
    const int32_t units = code % 10;
    // Units 1 to 4 become orders 0 to 3; other digits count as order 0.
    int32_t sequence = units >= 1 && units <= 4 ? units - 1 : 0;
    if ((flags & UI_LABEL_MENU) != 0) {
        // A menu keeps the row of each part but moves it to the left column: cell 5 becomes 5 / 3
        // * 3 = 3. Without an icon column the image goes to cell 5, the right of the middle row.
        image = (flags & UI_LABEL_NO_ICON_COLUMN) != 0 ? 5 : image / 3 * 3;
        text = text / 3 * 3;
        sequence = 0;
    } else if ((flags & UI_LABEL_NO_ICON_COLUMN) != 0) {
        image = 5;
    }
    if (image_cell != nullptr)
        *image_cell = image;
    if (text_cell != nullptr)
        *text_cell = text;
    if (order != nullptr)
        *order = sequence;
    return 0;
}

// Returns 0 for side by side, 1 for one above the other and 2 for parts that differ in both row
// and column. Natural size, the width limit for text and the shared-cell placing all branch on
// this result.
int32_t _ui_label_arrangement(const ui_label_content* label, int32_t flags)
{
    int32_t image = 0;
    int32_t text = 0;
    int32_t order = 0;
    (void)_ui_label_decode_alignment(label, flags, &image, &text, &order);
    // In a shared cell the cells can't tell the direction, so the order does: 0 and 1 stand side
    // by side, 2 and 3 are stacked.
    if (image == text)
        return order >= 2 ? 1 : 0;
    // Cells 1 and 7 share column 1 and are stacked; cells 3 and 4 share row 1 and stand side by
    // side; cells 0 and 4 share neither.
    if (image % 3 == text % 3)
        return 1;
    if (image / 3 == text / 3)
        return 0;
    return 2;
}

// ---- Measuring and natural size --------------------------------------------------------------

int _ui_label_measure_parts(ui_label_content* label, int32_t flags)
{
    if (label == nullptr)
        return -1;
    // Sizes start at zero, so a missing or empty part, or a failed query, reads as absent in the
    // later steps.
    label->image_size = {0, 0};
    if (label->image != nullptr && label->image[0] != 0) {
        const ui_text_format& format = label->format;
        // The style part is asked first. Without one, or when it reports a failure, the size comes
        // from the image itself, the same order in which _ui_label_draw tries to draw it.
        if (!ftext_has_part(&format) ||
            _ui_style_get_image_size(format.style, format.style_part, label->image, 0, &label->image_size) != 0) {
            ui_image_draw_rec record{};
            record.ref = {DB_HANDLE_ERROR, label->image};
            record.hot_x = -1;
            record.hot_y = -1;
            if (_ui_img_ref_get_size(&record) == 0)
                label->image_size = {std::max(record.width, 0), std::max(record.height, 0)};
            else
                label->image_size = {0, 0};
        }
    }
    label->text_size = {0, 0};
    if (label->text != nullptr && label->text[0] != 0) {
        const int32_t wanted = text_flags(flags);
        if (label->wrap_width > 0) {
            // Lines left from an earlier measuring are released before the field is overwritten.
            free_display_text(label);
            label->display_text = wrapped_text(label, wanted);
        }
        // Measures the wrapped lines when there are some, so the size fits what draw_texts later
        // shows.
        const char16_t* shown = label->display_text != nullptr ? label->display_text : label->text;
        (void)_ui_ftext_measure(shown, &label->format, wanted, label->font, &label->text_size);
    }
    label->accelerator_size = {0, 0};
    if ((flags & UI_LABEL_MENU) != 0 && label->accelerator != 0) {
        // The text is made for the measuring alone and freed below; drawing makes it again from
        // the code. It is measured with flags 0, so it isn't read as markup.
        char16_t* accelerator = accelerator_text(label->accelerator);
        if (accelerator != nullptr)
            (void)_ui_ftext_measure(accelerator, &label->format, 0, label->font, &label->accelerator_size);
        freemem(accelerator);
    }
    return 0;
}

// Works from the stored part sizes and expects spacing already converted, as _ui_label_get_size
// does just before. With margin 2, spacing 4, a 16x16 image and 40x12 text side by side it gives 4
// + 16 + 40 + 4 = 64 by 4 + 16 = 20.
int _ui_label_natural_size(ui_label_content* label, int32_t flags)
{
    if (label == nullptr)
        return -1;
    int32_t width = label->left_margin + label->right_margin;
    int32_t height = label->top_margin + label->bottom_margin;
    if (all_margins_zero(*label)) {
        width = 2 * label->margin;
        height = 2 * label->margin;
    }
    const ui_size& image = label->image_size;
    const ui_size& text = label->text_size;
    const bool with_image = has_size(image);
    const bool with_text = has_size(text);
    if (with_image && with_text) {
        switch (_ui_label_arrangement(label, flags)) {
        case 0:
            width += image.width + text.width + label->horizontal_spacing;
            height += std::max(image.height, text.height);
            break;
        case 1:
            width += std::max(image.width, text.width);
            height += image.height + text.height + label->vertical_spacing;
            break;
        // Parts that differ in row and column need room in both directions, so both widths and
        // both heights are added up.
        default:
            width += image.width + text.width + label->horizontal_spacing;
            height += image.height + text.height + label->vertical_spacing;
            break;
        }
    } else if (with_image || with_text) {
        // A single part takes no spacing.
        width += with_image ? image.width : text.width;
        height += with_image ? image.height : text.height;
    } else if (ftext_has_part(&label->format)) {
        ui_size part{0, 0};
        // An empty label takes the size of its style part, which replaces the margins instead of
        // adding to them. A failed query or a zero dimension leaves the margins as the size.
        if (_ui_style_get_size(label->format.style, label->format.style_part, &part) == 0 && part.width > 0 &&
            part.height > 0) {
            width = part.width;
            height = part.height;
        }
    }
    label->natural_width = width;
    label->natural_height = height;
    return 0;
}

int _ui_label_get_size(ui_label_content* label, int32_t flags)
{
    if (label == nullptr)
        return -1;
    // In a menu the caller presets the text's column, so x is kept there.
    if ((flags & UI_LABEL_MENU) == 0)
        label->text_position.x = 0;
    label->text_position.y = 0;
    label->image_position = {0, 0};
    {
        // The block ends the hiding before the function returns. Measuring and natural size must
        // stay inside it, or hidden parts would add to the size.
        const HiddenParts hidden(label, flags);
        if ((flags & UI_LABEL_MEASURED) == 0)
            (void)_ui_label_measure_parts(label, flags);
        label->horizontal_spacing = spacing(label->horizontal_spacing);
        label->vertical_spacing = spacing(label->vertical_spacing);
        (void)_ui_label_natural_size(label, flags);
        // The wrapped lines served the measuring; the layout makes its own.
        free_display_text(label);
    }
    return 0;
}

// ---- Placing -----------------------------------------------------------------------------------

namespace {

// Points into the label, so swapping first and second in place_shared_cell changes the roles while
// the results still land in the right fields.
struct Part {
    ui_point* position;
    const ui_size* size;
};

// Expects both parts placed as if each were alone in the cell, and moves them apart so that the
// pair keeps the cell's alignment. The other axis is left alone, so each part stays aligned there
// by itself.
void place_shared_cell(ui_label_content* label, int32_t flags, int32_t cell, int32_t order)
{
    Part image{&label->image_position, &label->image_size};
    Part text{&label->text_position, &label->text_size};
    const bool image_first = order == 0 || order == 2;
    Part first = image_first ? image : text;
    Part second = image_first ? text : image;
    const int32_t hs = label->horizontal_spacing;
    const int32_t vs = label->vertical_spacing;
    if (_ui_label_arrangement(label, flags) == 0) {
        const int32_t column = cell % 3;
        if (column == 0) {
            second.position->x += first.size->width + hs;
        } else if (column == 1) {
            // Both parts start centred. With 100 pixels inside, widths 16 and 40 and spacing 4
            // they start at 42 and 30; the first moves left by 22 to 20, the second right by 10 to
            // 40. The pair then runs from 20 to 80.
            first.position->x -= (second.size->width + hs) / 2;
            second.position->x += first.size->width + hs - (first.size->width + hs) / 2;
        } else {
            first.position->x -= second.size->width + hs;
        }
        return;
    }
    const int32_t row = cell / 3;
    if (row == 0) {
        second.position->y += first.size->height + vs;
    } else if (row == 1) {
        // The same for the middle row: heights 16 and 12 with spacing 2 in 50 pixels start at 17
        // and 19 and end at 10 and 28, so the gap between them is 2.
        second.position->y += (first.size->height + vs) / 2;
        first.position->y -= (second.size->height + vs) / 2;
    } else {
        first.position->y -= second.size->height + vs;
    }
}

// Leaves the parts at their own cells and moves one when they would overlap or come closer than
// the spacing. Columns and rows are checked separately, and equal columns or equal rows skip their
// check.
void place_separate_cells(ui_label_content* label, int32_t image_cell, int32_t text_cell)
{
    ui_point& image = label->image_position;
    ui_point& text = label->text_position;
    const ui_size& image_size = label->image_size;
    const ui_size& text_size = label->text_size;
    const int32_t hs = label->horizontal_spacing;
    const int32_t vs = label->vertical_spacing;
    const int32_t image_column = image_cell % 3;
    const int32_t text_column = text_cell % 3;
    if (text_column < image_column && image.x < text.x + text_size.width + hs) {
        // An image in the middle column gives way to the right. Otherwise it stands in the right
        // column and keeps its edge, and the text moves left. With text from 0 to 60, spacing 4
        // and a centred image at 42, the image goes to 64.
        if (image_column == 1)
            image.x = text.x + text_size.width + hs;
        else
            text.x = image.x - hs - text_size.width;
    } else if (image_column < text_column && text.x < image.x + image_size.width + hs) {
        if (text_column == 1)
            text.x = image.x + image_size.width + hs;
        else
            image.x = text.x - hs - image_size.width;
    }
    const int32_t image_row = image_cell / 3;
    const int32_t text_row = text_cell / 3;
    if (text_row < image_row && image.y < text.y + text_size.height + vs) {
        if (image_row == 1)
            image.y = text.y + text_size.height + vs;
        else
            text.y = image.y - vs - text_size.height;
    } else if (image_row < text_row && text.y < image.y + image_size.height + vs) {
        if (text_row == 1)
            text.y = image.y + image_size.height + vs;
        else
            image.y = text.y - vs - image_size.height;
    }
}

} // namespace

int _ui_label_place(ui_label_content* label, int32_t flags)
{
    if (label == nullptr)
        return -1;
    const bool uniform = all_margins_zero(*label);
    const int32_t inner_width = label->rect.width - (uniform ? 2 * label->margin : label->left_margin + label->right_margin);
    const int32_t inner_height =
        label->rect.height - (uniform ? 2 * label->margin : label->top_margin + label->bottom_margin);
    // Needed here as well, since drawing reaches this through _ui_label_layout without
    // _ui_label_get_size.
    label->horizontal_spacing = spacing(label->horizontal_spacing);
    label->vertical_spacing = spacing(label->vertical_spacing);
    int32_t image_cell = 0;
    int32_t text_cell = 0;
    int32_t order = 0;
    (void)_ui_label_decode_alignment(label, flags, &image_cell, &text_cell, &order);
    const int32_t arrangement = _ui_label_arrangement(label, flags);
    // The width left for the text: the whole inner width when the parts are stacked, otherwise
    // less the image and the spacing.
    int32_t limit = inner_width;
    if (arrangement != 1 && has_size(label->image_size))
        limit -= label->image_size.width + label->horizontal_spacing;
    const bool menu = (flags & UI_LABEL_MENU) != 0;
    // Taken before truncation, which shrinks text_size; the choice of cell below still has to know
    // that the text didn't fit.
    const bool too_wide = label->text_size.width > limit;
    if (too_wide && label->text != nullptr && label->text[0] != 0 &&
        (flags & (UI_LABEL_NO_TRUNCATE | UI_LABEL_MENU)) == 0) {
        // Shortening starts again from the label's own text, so wrapped lines are given up here.
        free_display_text(label);
        const int32_t wanted = text_flags(flags);
        if (ftext_is_engine_text(label->text, wanted)) {
            // Engine text isn't shortened here; its width is cut to the limit and drawing gets an
            // area that wide.
            label->text_size.width = limit;
        } else {
            label->display_text = _ui_ftext_truncate(label->text, &label->format, wanted, label->font, limit);
            ui_size size{0, 0};
            if (label->display_text != nullptr)
                (void)_ui_ftext_measure(label->display_text, &label->format, wanted, label->font, &size);
            label->text_size.width = std::min(size.width, limit);
        }
    }
    if (image_cell == text_cell && too_wide) {
        // A pair too wide for a shared cell moves to the left column of its row, cell 4 to 3 for
        // example, so it starts at the left edge instead of being centred or pushed to the right.
        image_cell = image_cell / 3 * 3;
        text_cell = text_cell / 3 * 3;
    }
    if (has_size(label->text_size)) {
        // Multiplies before halving: columns 0, 1 and 2 take none, half and all of the free width.
        // With 100 inside and text 40 wide, x is 0, 30 or 60. Rows work the same way.
        if (!menu)
            label->text_position.x = text_cell % 3 * (inner_width - label->text_size.width) / 2;
        label->text_position.y = text_cell / 3 * (inner_height - label->text_size.height) / 2;
    }
    if (has_size(label->image_size)) {
        // Centres the image in the icon column, adding to the x already in the record: an image 16
        // wide in a column of 24 moves by 4.
        if (menu && label->icon_column_width > 0 && (flags & UI_LABEL_NO_ICON_COLUMN) == 0)
            label->image_position.x += (label->icon_column_width - label->image_size.width) / 2;
        else
            label->image_position.x = image_cell % 3 * (inner_width - label->image_size.width) / 2;
        label->image_position.y = image_cell / 3 * (inner_height - label->image_size.height) / 2;
    }
    if (uniform) {
        for (auto [position, size] : {Part{&label->text_position, &label->text_size},
                                      Part{&label->image_position, &label->image_size}}) {
            if (has_size(*size)) {
                position->x += label->margin;
                position->y += label->margin;
            }
        }
    } else {
        // Side margins are added to both positions whether the part is present or not, unlike the
        // single margin above. A preset menu column is shifted as well.
        for (ui_point* position : {&label->text_position, &label->image_position}) {
            position->x += label->left_margin;
            position->y += label->top_margin;
        }
    }
    // The caller presets only the accelerator's column: it stands in the
    // text's row, placed in it as the text is, so that both share a line.
    if (menu && has_size(label->accelerator_size))
        label->accelerator_position.y = text_cell / 3 * (inner_height - label->accelerator_size.height) / 2 +
                                        (uniform ? label->margin : label->top_margin);
    // Menu parts keep to their own columns and aren't moved apart.
    if (!menu && has_size(label->text_size) && has_size(label->image_size)) {
        if (image_cell == text_cell)
            place_shared_cell(label, flags, text_cell, order);
        else
            place_separate_cells(label, image_cell, text_cell);
    }
    return 0;
}

// Leaves the positions relative to label->rect. Wrapped or shortened text stays in display_text
// for drawing, and the caller has to free it unless it is the label's own text.
int _ui_label_layout(ui_label_content* label, int32_t flags)
{
    if (label == nullptr)
        return -1;
    const HiddenParts hidden(label, flags);
    if ((flags & UI_LABEL_MEASURED) == 0)
        (void)_ui_label_measure_parts(label, flags);
    (void)_ui_label_place(label, flags);
    if (ftext_has_part(&label->format)) {
        ui_point offset{0, 0};
        // The offset depends on the part's state and is added after placing, so it moves the
        // finished arrangement without affecting truncation or spacing. The accelerator's x stays
        // as the caller set it.
        if (_ui_style_get_content_offset(label->format.style, label->format.style_part, label->format.part_state,
                                         &offset) == 0) {
            label->text_position.x += offset.x;
            label->text_position.y += offset.y;
            label->image_position.x += offset.x;
            label->image_position.y += offset.y;
            label->accelerator_position.y += offset.y;
        }
    }
    return 0;
}

// ---- Drawing -----------------------------------------------------------------------------------

namespace {

void fill(ui_gfx* gfx, int32_t color, const ui_rect& rect)
{
    // Frame strips can come out empty or negative on a small label: height 3 with strips of 2
    // leaves 3 - 4 = -1 for the sides.
    if (rect.width <= 0 || rect.height <= 0)
        return;
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, color, 0);
    if (brush == 0)
        return;
    (void)_ui_gfx_fill_rect(gfx, brush, rect.x, rect.y, rect.width, rect.height);
    (void)_ui_gfx_brush_delete(&brush);
}

// Writes the intersection back even when it is empty, in which case the sizes may be zero or
// negative; the result says whether something is left to draw.
bool clip_to(const ui_rect& bounds, ui_rect* rect)
{
    const int32_t left = std::max(bounds.x, rect->x);
    const int32_t top = std::max(bounds.y, rect->y);
    const int32_t right = std::min(bounds.x + bounds.width, rect->x + rect->width);
    const int32_t bottom = std::min(bounds.y + bounds.height, rect->y + rect->height);
    *rect = {left, top, right - left, bottom - top};
    return rect->width > 0 && rect->height > 0;
}

// Draws accelerator and text shifted right by offset_x, so that a second call can thicken both.
// The layout must be done, since positions, sizes and display_text are taken from the copy.
void draw_texts(ui_gfx* gfx, ui_label_content& copy, int32_t flags, ui_font font, int32_t text_flags_word,
                int32_t offset_x)
{
    const ui_rect& rect = copy.rect;
    const ui_text_format& format = copy.format;
    if ((flags & UI_LABEL_MENU) != 0 && has_size(copy.accelerator_size) && copy.accelerator != 0) {
        char16_t* accelerator = accelerator_text(copy.accelerator);
        if (accelerator != nullptr) {
            const ui_rect area{rect.x + copy.accelerator_position.x + offset_x, rect.y + copy.accelerator_position.y,
                               copy.accelerator_size.width, copy.accelerator_size.height};
            if (ftext_has_part(&format)) {
                (void)_ui_style_draw_text(gfx, format.style, format.style_part, format.part_state, font, accelerator,
                                          text_flags_word & ~UI_FTEXT_MARKUP, &area);
            } else {
                const ui_point at{area.x, area.y};
                const ui_size size{area.width, area.height};
                (void)_ui_text_draw(accelerator, text_flags_word & ~UI_FTEXT_MARKUP, font, &at, &size, 0, gfx);
            }
            freemem(accelerator);
        }
    }
    const char16_t* shown = copy.display_text != nullptr ? copy.display_text : copy.text;
    int32_t shown_flags = text_flags_word | UI_FTEXT_MNEMONIC;
    // Set for wrapped as well as shortened text, since both are held in display_text.
    if (copy.display_text != nullptr)
        shown_flags |= UI_FTEXT_ELLIPSIS;
    ui_rect area{rect.x + copy.text_position.x + offset_x, rect.y + copy.text_position.y, copy.text_size.width, 0};
    (void)_ui_ftext_draw_in_rect(shown, &copy.format, shown_flags, font, &area, copy.text_alignment, 2, gfx);
}

} // namespace

int _ui_label_draw(ui_gfx* gfx, const ui_label_content* label, int32_t flags)
{
    if (gfx == nullptr || label == nullptr)
        return -1;
    // The layout writes sizes, positions and spacing, so it works on a copy and the caller's
    // record stays as it was.
    ui_label_content copy = *label;
    // Lines in the original belong to the caller. Without this the layout could free them through
    // the copy.
    copy.display_text = nullptr;
    if (copy.rect.width <= 0 || copy.rect.height <= 0)
        return 0;
    (void)_ui_label_layout(&copy, flags);
    ui_gfx* target = gfx;
    ui_gfx buffer{};
    // Copied before the origin is moved for the buffer; the copy back at the end needs the real
    // position.
    const ui_rect where = copy.rect;
    // If the buffer can't be opened, the label is drawn straight to gfx.
    const bool buffered = (flags & UI_LABEL_BUFFERED) != 0 &&
                          _ui_gfx_open_offscreen(gfx, copy.rect.width, copy.rect.height, &buffer) == 0;
    if (buffered) {
        target = &buffer;
        // Positions are relative to the rectangle, so moving its origin needs no new layout.
        copy.rect.x = 0;
        copy.rect.y = 0;
    }
    // Read from the target that is drawn on, and put back on the same one. The background read
    // here also fills a label that has no style part.
    const int32_t saved_foreground = _ui_gfx_get_native_fg_color(target);
    const int32_t saved_background = _ui_gfx_get_native_bg_color(target);
    const ui_text_format& format = copy.format;
    const bool part = ftext_has_part(&format);
    int32_t text_flags_word = 0;
    bool override = false;
    if (copy.text_color != -1) {
        int32_t color = copy.text_color;
        // A colour the style gives for this state wins over the label's own, but only where it
        // differs from the style's colour for state 0.
        if (part && format.part_state != 0) {
            const int32_t state_color = _ui_style_get_text_color(format.style, format.style_part, format.part_state);
            if (state_color != -1 && state_color != _ui_style_get_text_color(format.style, format.style_part, 0))
                color = state_color;
        }
        (void)_ui_gfx_set_fg_color(target, color);
        text_flags_word |= UI_FTEXT_RUN_COLOR;
        override = true;
    }
    if ((flags & UI_LABEL_BACKGROUND) != 0) {
        if (part)
            (void)_ui_style_draw_background(target, format.style, format.style_part, format.part_state, &copy.rect,
                                            nullptr, nullptr);
        else
            fill(target, static_cast<int32_t>(static_cast<uint32_t>(saved_background) | 0x01000000u), copy.rect);
    }
    if (has_size(copy.text_size)) {
        ui_font font = copy.font;
        const bool bold = (flags & UI_LABEL_BOLD) != 0 && (flags & UI_LABEL_MENU) != 0;
        bool emulate = false;
        if (bold && (_ui_font_get_style(font) & UI_FONT_BOLD) == 0) {
            const ui_font variant = _ui_font_derive(font, nullptr, _ui_font_get_style(font) | UI_FONT_BOLD, 0);
            // Deriving may give a font that still isn't bold, so its style is checked. If it isn't
            // bold, the text is drawn a second time one pixel to the right.
            if (variant != UI_FONT_NONE && (_ui_font_get_style(variant) & UI_FONT_BOLD) != 0)
                font = variant;
            else
                emulate = true;
        }
        if ((flags & UI_LABEL_HIDE_MNEMONIC) != 0)
            text_flags_word |= UI_TEXT_HIDE_MNEMONIC;
        if ((flags & UI_LABEL_TAGS) != 0)
            text_flags_word |= UI_FTEXT_TAGS;
        else if ((flags & UI_LABEL_CONTROL_WORDS) != 0)
            text_flags_word |= UI_FTEXT_CONTROL_WORDS;
        draw_texts(target, copy, flags, font, text_flags_word, 0);
        if (emulate)
            draw_texts(target, copy, flags, font, text_flags_word, 1);
    }
    if (has_size(copy.image_size) && copy.image != nullptr) {
        const ui_rect box{copy.rect.x + copy.image_position.x, copy.rect.y + copy.image_position.y,
                          copy.image_size.width, copy.image_size.height};
        // One-bit images take their colours from the context, so these are set after the text is
        // drawn and before the image. Without a colour of its own the image uses the label's text
        // colour if one was set, else the style part's.
        if (_ui_gfx_image_get_depth(copy.image) == 1) {
            const bool default_foreground = copy.image_foreground == -1 || copy.image_foreground == 255;
            if (!default_foreground) {
                (void)_ui_gfx_set_fg_color(target, copy.image_foreground);
            } else if (!override && part) {
                const int32_t color = _ui_style_get_text_color(format.style, format.style_part, format.part_state);
                if (color != -1)
                    (void)_ui_gfx_set_fg_color(target, color);
            }
            const bool default_background = copy.image_background == -1 || copy.image_background == 255;
            (void)_ui_gfx_set_bg_color(target, default_background ? kImageBackgroundColor : copy.image_background);
        }
        const int32_t image_flags = (flags & UI_LABEL_IMAGE_FLAG) != 0 ? 0x80 : 0;
        // The style part gets the first try; without one, or when it fails, the image is drawn
        // through a record.
        bool drawn = part && _ui_style_draw_image(target, format.style, format.style_part, format.part_state,
                                                  copy.image, image_flags, &box) == 0;
        if (!drawn) {
            ui_image_draw_rec record{};
            record.ref = {DB_HANDLE_ERROR, copy.image};
            record.x = box.x;
            record.y = box.y;
            record.width = box.width;
            record.height = box.height;
            record.hot_x = -1;
            record.hot_y = -1;
            record.context = target;
            (void)_ui_img_draw(&record, image_flags);
        }
    }
    if ((flags & UI_LABEL_FOCUS) != 0 && (flags & UI_LABEL_MENU) == 0) {
        ui_rect focus{0, 0, 0, 0};
        // With a style background and no frame the focus rectangle follows the label's edge, 3
        // scaled units inside. In the other cases it goes round the text, or round the image when
        // there is no text.
        if ((flags & UI_LABEL_BACKGROUND) != 0 && (flags & UI_LABEL_FRAME) == 0 && part) {
            const int32_t inset = _ui_scale(3);
            focus = {copy.rect.x + inset, copy.rect.y + inset, copy.rect.width - _ui_scale(6),
                     copy.rect.height - _ui_scale(6)};
        } else if (has_size(copy.text_size)) {
            focus = {copy.rect.x + copy.text_position.x, copy.rect.y + copy.text_position.y, copy.text_size.width,
                     copy.text_size.height};
        } else if (has_size(copy.image_size)) {
            focus = {copy.rect.x + copy.image_position.x, copy.rect.y + copy.image_position.y,
                     copy.image_size.width, copy.image_size.height};
        }
        if (focus.width > 0 || focus.height > 0) {
            // The exact opposite of the condition above, so the inset rectangle isn't widened. One
            // round text or image gets 2 scaled units on each side.
            if ((flags & UI_LABEL_BACKGROUND) == 0 || (flags & UI_LABEL_FRAME) != 0 || !part) {
                focus.x -= _ui_scale(2);
                focus.y -= _ui_scale(2);
                focus.width += _ui_scale(4);
                focus.height += _ui_scale(4);
            }
            // The widened rectangle may reach past the label, so it is cut to it.
            if (clip_to(copy.rect, &focus))
                (void)_ui_gfx_draw_focus_rect(target, &focus);
        }
    }
    if ((flags & UI_LABEL_FRAME) != 0) {
        // The frame comes last and covers content and focus at the edge. Top and bottom strips
        // span the full width and the sides fit between them, so corners are painted once.
        const int32_t two = _ui_scale(2);
        const ui_rect& r = copy.rect;
        fill(target, kFrameColor, {r.x, r.y, r.width, two});
        fill(target, kFrameColor, {r.x, r.y + r.height - two, r.width, two});
        fill(target, kFrameColor, {r.x, r.y + two, two, r.height - 2 * two});
        fill(target, kFrameColor, {r.x + r.width - two, r.y + two, two, r.height - 2 * two});
    }
    (void)_ui_gfx_set_native_fg_color(target, saved_foreground);
    (void)_ui_gfx_set_native_bg_color(target, saved_background);
    if (buffered) {
        (void)_ui_gfx_copy_area(gfx, where.x, where.y, where.width, where.height, &buffer, 0, 0, UI_GFX_ROP_COPY);
        (void)_ui_gfx_close_memory(&buffer);
    }
    // The layout has put copy.text back by now, so display_text is freed unless it is the caller's
    // own text.
    if (copy.display_text != label->text)
        freemem(copy.display_text);
    return 0;
}

void _ui_label_fill_queries(ui_gfx_queries* queries)
{
    queries->label_get_parts = _ui_label_parts_of_alignment;
}

// Dropping the entries costs no more than wrapping again, because labels get copies and hold no
// pointers into the list. clear frees the strings; shrink_to_fit asks for the list's own memory to
// be released too.
void _ui_label_forget_wraps()
{
    s_kept_wraps.clear();
    s_kept_wraps.shrink_to_fit();
}
