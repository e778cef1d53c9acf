// The ProgressBar's filled length, labels, redraw decision, animation
// plan, validation and natural size on bars made from resource texts at
// display kind 0.
#include <algorithm>
#include <string>

#include "tests/ui/components/values/scrollbar_fixture.h"
#include "ui/components/values/internal/progress_internal.h"
#include "ui/components/values/progress.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_text.h"

namespace {

// Bars are made from resource text, and most tests then ask the model functions directly for
// lengths, labels, redraw decisions and animation plans, with pixel sizes passed in or stored as
// attributes, so nothing has to be drawn. Validation and natural size go through the kernel
// instead. The fixture adds the ProgressBar kind to those of the ScrollBar tests and manages each
// bar's layout as soon as it is made.
struct ProgressTest : ScrollBarTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ScrollBarTest::install_kinds(containers, buttons);
        // The current table is copied after the base class has filled it, so setting it again
        // changes one entry and keeps the others.
        ui_entries_services entries = *_ui_krn_entries_services();
        entries.progressbar_get_methods = _ui_progressbar_get_methods;
        _ui_krn_set_entries_services(&entries);
    }
    db_handle progress_bar(const std::string& resources, const char* device = "D")
    {
        build("(ProgressBar s)", resources + " (.Layout (Grid (Rows 0) (Cols 0) s))", device);
        const db_handle made = component("s", device);
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        // The refusal to change Orientation in ValidationRefusals depends on this step.
        manage(component("l", device));
        return made;
    }
    static std::u16string label(db_handle bar)
    {
        char16_t text[24];
        // label_text answers false for a bar that shows no label, and the word none stands for
        // that in the tables.
        return progress::label_text(bar, text) ? std::u16string(text) : std::u16string(u"none");
    }
};

TEST_F(ProgressTest, FilledLengthAndLabels)
{
    struct Case {
        const char* resources;
        int32_t extent, chunk, filled;
        const char16_t* label;
    };
    // 50 of 200 is a quarter, so 25 of 100 pixels. With chunks of 8, 29 pixels hold three whole
    // ones, 24; a full bar would be cut to 96 but keeps its 100. In the reversed range 25 lies 75
    // of the 100 steps from the minimum, hence 75%. InfiniteRange removes the label but not the
    // length.
    const Case cases[] = {
        {"(s.MinInteger 0) (s.MaxInteger 200) (s.Integer 50)", 100, 8, 25, u"25%"},
        {"(s.MinInteger 0) (s.MaxInteger 200) (s.Integer 50) (s.ProgressStyle 1)", 100, 8, 25, u"50"},
        // Chunked: cut down to whole chunks, a full bar stays full.
        {"(s.MinInteger 0) (s.MaxInteger 100) (s.Integer 29) (s.ProgressStyle 3)", 100, 8, 24, u"none"},
        {"(s.MinInteger 0) (s.MaxInteger 100) (s.Integer 100) (s.ProgressStyle 3)", 100, 8, 100, u"none"},
        // A chunk without length is filled without rounding.
        {"(s.MinInteger 0) (s.MaxInteger 100) (s.Integer 29) (s.ProgressStyle 3)", 100, 0, 29, u"none"},
        // A reversed range and the error look keep the percentage label.
        {"(s.MinInteger 100) (s.MaxInteger 0) (s.Integer 25) (s.ProgressStyle 18)", 100, 8, 75, u"75%"},
        {"(s.MinInteger 0) (s.MaxInteger 200) (s.Integer 50) (s.InfiniteRange 1)", 100, 8, 25, u"none"},
    };
    const char* devices[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const db_handle made = progress_bar(c.resources, devices[i]);
        EXPECT_EQ(progress::filled_length(made, c.extent, c.chunk), c.filled) << c.resources;
        EXPECT_EQ(label(made), std::u16string(c.label)) << c.resources;
    }
}

// A change that moves no pixel is not redrawn, unless a label shows it.
TEST_F(ProgressTest, AValueChangeShowsWhenItMovesAPixelOrItsLabel)
{
    struct Case {
        const char* style;
        int32_t from, to;
        bool shows;
    };
    // On 100 pixels a value of 150 out of 200 fills 75, 151 still fills 75 and 152 fills 76. Style
    // 1 labels the value itself, so 151 already shows; style 2 labels the percentage, which
    // changes only at 152.
    const Case cases[] = {
        {"0", 150, 151, false}, {"0", 150, 152, true}, {"1", 150, 151, true}, {"2", 150, 151, false},
        {"2", 150, 152, true},
    };
    const char* devices[] = {"D0", "D1", "D2", "D3", "D4"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const db_handle made = progress_bar(std::string("(s.MinInteger 0) (s.MaxInteger 200) (s.ProgressStyle ") +
                                                c.style + ") (s.Integer " + std::to_string(c.from) + ")",
                                            devices[i]);
        // As the last drawing on a 100-pixel content left it.
        ASSERT_EQ(_ui_attr_modify_int(made, progress::ATTR_PROGRESS_SIZE, 100), 0);
        // The range is twice as long as the content, so half the old value is its position in
        // pixels: 150 gives 75.
        ASSERT_EQ(_ui_attr_modify_int(made, progress::ATTR_PROGRESS_POSITION, c.from / 2), 0);
        // The new value is stored first, because value_change_shows is given only the old one.
        ASSERT_EQ(_ui_attr_modify_int(made, comp::ATTR_INTEGER, c.to), 0);
        EXPECT_EQ(progress::value_change_shows(made, c.from), c.shows) << i;
    }
}

TEST_F(ProgressTest, TheAnimationPlan)
{
    struct Case {
        int32_t piece, pieces, extent;
        progress::animation_plan want;
    };
    // The marquee needs 140 / 4 = 35 steps for a round. For the chunks, 104 is 100 raised to the
    // next multiple of the step of 8, which makes 13 steps. A piece without length or a negative
    // extent gives a plan of zeros.
    const Case cases[] = {
        // A 40-pixel marquee over 100 pixels: 139 rounded up to 140, 4 every 20 ms.
        {40, 1, 100, {140, 4, 20}},
        // Five chunk pieces move by a chunk every 100 ms.
        {8, 5, 100, {104, 8, 100}},
        {0, 1, 100, {0, 0, 0}},
        {40, 1, -60, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const progress::animation_plan got = progress::plan_animation(c.piece, c.pieces, c.extent);
        EXPECT_EQ(got.frames, c.want.frames) << c.piece << " " << c.pieces;
        EXPECT_EQ(got.step, c.want.step) << c.piece << " " << c.pieces;
        EXPECT_EQ(got.period, c.want.period) << c.piece << " " << c.pieces;
    }
}

TEST_F(ProgressTest, ValidationRefusals)
{
    const db_handle made = progress_bar("(s.MinInteger 0) (s.MaxInteger 200) (s.Integer 50)");
    struct Case {
        int32_t attribute, value;
        const char* message;
    };
    // The cases share one bar, so each refusal has to leave the range at 0 to 200 for the next: 0
    // and 200 are refused for meeting the other end, and 201 for being one past the maximum.
    const Case cases[] = {
        {comp::ATTR_MAX_INTEGER, 0, "progressbar_validate - cannot set the maximum value to be the same as the minimum value: "},
        {comp::ATTR_MIN_INTEGER, 200, "cannot set the minimum value to be the same as the maximum value: "},
        {comp::ATTR_MAX_INTEGER, 40000, "invalid integer value 40000 for attribute: MaxInteger"},
        {comp::ATTR_INTEGER, 201, "integer value specified is outside of the current range for progressbar: "},
        {comp::ATTR_ORIENTATION, 1, "Cannot modify Orientation after managing ProgressBar: "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modify(made, c.attribute, c.value), -1) << c.message;
        EXPECT_TRUE(reported(c.message)) << printed;
    }
    // A narrower range clamps the value.
    EXPECT_EQ(modify(made, comp::ATTR_MAX_INTEGER, 20), 0) << printed;
    EXPECT_EQ(attr(made, comp::ATTR_INTEGER), 20);
}

TEST_F(ProgressTest, NaturalSizeOfAVerticalBarWithAPercentageLabel)
{
    const db_handle made = progress_bar("(s.Orientation 1) (s.ProgressStyle 2)");
    ui_size natural = {0, 0};
    ASSERT_EQ(_ui_krn_get_size(made, &natural, nullptr), 0);
    const ui_font font = attr(made, comp::ATTR_FONT);
    // The width has room for the widest percentage, 100%, whatever the bar shows now, plus 8
    // pixels.
    EXPECT_EQ(natural.width, _ui_text_width(u"100%", -1, 0, font) + 8);
    // Length counts characters, not pixels, so it is multiplied by the font's character width,
    // even though it runs along the height here. A negative width from the font counts as 0, which
    // leaves only the 8 pixels.
    EXPECT_EQ(natural.height, attr(made, comp::ATTR_LENGTH) * std::max(0, _ui_font_get_char_width(font)) + 8);
}

} // namespace
