// Label content over the no-graphics rows (10 pixels a character, lines 10
// high) with images of fixed sizes: the alignment code and the parts it
// shows, natural sizes with margins, spacings and accelerators, placing
// image and text, shortening, and what drawing reaches.
#include <map>
#include <string>
#include <vector>

#include "platform/plat_env.h"
#include "tests/ui/graphics/graphics_fixture.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/graphics/gfx_label.h"
#include "ui/kernel/krn_settings.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// The drawing callback captures nothing, so it records names in this static list; SetUp empties it
// for the next test.
std::vector<std::string>& label_drawn_images()
{
    static std::vector<std::string> drawn;
    return drawn;
}

struct LabelTest : GraphicsTest {
    ui_font font = UI_FONT_NONE;
    ui_label_content label{};
    ui_gfx gfx{};

    void SetUp() override
    {
        GraphicsTest::SetUp();
        graphics_reset_fonts(root);
        if (HasFatalFailure())
            return;
        font = _ui_krn_font_add("default", UI_FONT_VALID, 10, nullptr);
        ASSERT_NE(font, UI_FONT_NONE);
        label_drawn_images().clear();
        ui_img_queries images{};
        images.size = sizeof images;
        // One name has a size, 20 by 12; another name fails with -1.
        images.image_ref_get_size = [](ui_image_draw_rec* record) {
            if (std::string(record->ref.name) != "icon.png")
                return -1;
            record->width = 20;
            record->height = 12;
            return 0;
        };
        images.image_draw = [](ui_image_draw_rec* record, int32_t) {
            label_drawn_images().emplace_back(record->ref.name);
            return 0;
        };
        _ui_img_set_queries(&images);
        ui_loop_queries loop{};
        loop.size = sizeof loop;
        // Any key reads as the same six characters, so a shown accelerator measures 60 pixels.
        loop.key_to_text = [](int32_t, int, int) -> const char* { return "Ctrl+Q"; };
        _ui_loop_set_queries(&loop);
        label.format.style_part = -1;
        label.font = font;
        label.text_color = -1;
        label.image_foreground = -1;
        label.image_background = -1;
    }
    void TearDown() override
    {
        _ui_img_set_queries(nullptr);
        _ui_loop_set_queries(nullptr);
        (void)plat_env_unset("UI_DISPLAY_SCALING");
        // The reset comes after the variable is removed, so that a scale set by one test does not
        // stay in the settings for the next.
        _ui_settings_reset();
        GraphicsTest::TearDown();
    }
    // Sets these three fields and leaves the rest, so spacings and margins given earlier in a test
    // still apply after another call.
    void with(const char16_t* text, const char* image, int32_t alignment)
    {
        label.text = text;
        label.image = image;
        label.alignment = alignment;
    }
};

TEST_F(LabelTest, CodesAreNormalisedToThreeDigits)
{
    struct Case {
        int32_t code;
        int32_t image;
        int32_t text;
        int32_t order;
    };
    // The digits are image cell, text cell and order, counted from 1, so 47 gives cells 3 and 6. A
    // single digit serves both parts: 9 gives 8 and 8. A fourth digit is not part of the placing:
    // 7389 gives 6 and 2, and its order digit 8 is out of range and becomes 0. Codes such as -3
    // and 10000 fall back to the centre cell 4.
    const Case cases[] = {
        {0, 4, 4, 0},   {5, 4, 4, 0},    {10000, 4, 4, 0}, {-3, 4, 4, 0}, {47, 3, 6, 0},
        {9, 8, 8, 0},   {503, 4, 4, 2},  {554, 4, 4, 3},   {5504, 4, 4, 0}, {560, 4, 5, 0}, {7389, 6, 2, 0},
    };
    for (const Case& c : cases) {
        label.alignment = c.code;
        int32_t image = -1;
        int32_t text = -1;
        int32_t order = -1;
        ASSERT_EQ(_ui_label_decode_alignment(&label, 0, &image, &text, &order), 0);
        EXPECT_EQ(image, c.image) << c.code;
        EXPECT_EQ(text, c.text) << c.code;
        EXPECT_EQ(order, c.order) << c.code;
    }
    // Menus put both in the left cell of their rows.
    label.alignment = 369;
    int32_t image = -1;
    int32_t text = -1;
    (void)_ui_label_decode_alignment(&label, UI_LABEL_MENU, &image, &text, nullptr);
    // Digits 3 and 6 name cells 2 and 5 in the right column; a menu keeps their rows but moves
    // them to the left column, giving 0 and 3.
    EXPECT_EQ(image, 0);
    EXPECT_EQ(text, 3);
    (void)_ui_label_decode_alignment(&label, UI_LABEL_MENU | UI_LABEL_NO_ICON_COLUMN, &image, nullptr, nullptr);
    // Without an icon column the image gets cell 5, that of the text's digit 6, not cell 2 of its
    // own digit 3.
    EXPECT_EQ(image, 5);
}

TEST_F(LabelTest, TheLastDigitChoosesThePartsShown)
{
    struct Case {
        int32_t code;
        int32_t flags;
        int image;
        int text;
        int accelerator;
    };
    // The fourth digit decides: 2 hides the text except in menus, 0 hides the image, 4 hides the
    // accelerator and 9 leaves the text alone. A code of three digits, or one out of range, shows
    // all three parts.
    const Case cases[] = {
        {5512, 0, 1, 0, 1}, {5512, UI_LABEL_MENU, 1, 1, 1}, {5510, 0, 0, 1, 1}, {5514, 0, 1, 1, 0},
        {5519, 0, 0, 1, 0}, {551, 0, 1, 1, 1},               {10000, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        label.alignment = c.code;
        int image = -1;
        int text = -1;
        int accelerator = -1;
        ASSERT_EQ(_ui_label_get_parts(&label, c.flags, &image, &text, &accelerator), 0);
        EXPECT_EQ(image, c.image) << c.code;
        EXPECT_EQ(text, c.text) << c.code;
        EXPECT_EQ(accelerator, c.accelerator) << c.code;
    }
    // The database layer asks through the graphics table.
    _ui_graphics_install();
    int text = -1;
    // Outputs the caller does not want may be null.
    EXPECT_EQ(_ui_label_get_parts(5512, 0, nullptr, &text, nullptr), 0);
    EXPECT_EQ(text, 0);
    _ui_gfx_set_queries(nullptr);
}

TEST_F(LabelTest, NaturalSizes)
{
    with(u"ab", "icon.png", 551);
    label.margin = 3;
    label.horizontal_spacing = 4;
    ASSERT_EQ(_ui_label_get_size(&label, 0), 0);
    // Image 20, spacing 4, text 20 and a margin of 3 on both sides make 50; the height is that of
    // the taller part, the image, plus both margins.
    EXPECT_EQ(label.natural_width, 20 + 4 + 20 + 6);
    EXPECT_EQ(label.natural_height, 12 + 6);
    // Stacked, diagonal, and hidden parts.
    struct Case {
        int32_t code;
        int32_t width;
        int32_t height;
    };
    // Order digit 3 in 553 stacks the parts, so heights add up and the width is the larger one. In
    // 191 the cells are opposite corners, so both directions add up. 5510 and 5512 leave just the
    // text or just the image, with no spacing.
    const Case cases[] = {{553, 20, 12 + 2 + 10}, {191, 20 + 4 + 20, 12 + 2 + 10}, {5510, 20, 10}, {5512, 20, 12}};
    label.margin = 0;
    label.vertical_spacing = 2;
    for (const Case& c : cases) {
        label.alignment = c.code;
        ASSERT_EQ(_ui_label_get_size(&label, 0), 0);
        EXPECT_EQ(label.natural_width, c.width) << c.code;
        EXPECT_EQ(label.natural_height, c.height) << c.code;
        // The next round measures the same label, so a part hidden for one code must not be lost
        // for the others.
        EXPECT_NE(label.text, nullptr) << "hidden parts are put back";
        EXPECT_NE(label.image, nullptr);
    }
    // Explicit margins win over the uniform one.
    with(u"ab", nullptr, 551);
    label.margin = 3;
    // Once a side is given, the uniform 3 is ignored altogether: the width is 1 + 20 + 2, and the
    // height stays 10 with nothing added above or below.
    label.left_margin = 1;
    label.right_margin = 2;
    ASSERT_EQ(_ui_label_get_size(&label, 0), 0);
    EXPECT_EQ(label.natural_width, 23);
    EXPECT_EQ(label.natural_height, 10);
}

// A label drawn again keeps the lines it was wrapped into only while its
// text (whatever buffer holds it), flags, width and fonts stay the same.
TEST_F(LabelTest, WrappedLinesFollowTheTextFlagsWidthAndFonts)
{
    // Measures the label and returns a copy of its wrapped text. The copy is taken before the
    // buffer is freed, and the buffer is freed only when it is not the label's own text. Clearing
    // the pointer keeps the next call from meeting freed memory.
    const auto lines = [this](int32_t flags) {
        EXPECT_EQ(_ui_label_measure_parts(&label, flags), 0);
        std::u16string shown = label.display_text != nullptr ? label.display_text : u"(none)";
        if (label.display_text != label.text)
            freemem(label.display_text);
        label.display_text = nullptr;
        return shown;
    };
    char16_t text[] = u"aaa bbb ccc";
    with(text, nullptr, 551);
    label.wrap_width = 30;
    EXPECT_EQ(lines(0), u"aaa\nbbb\nccc");
    // Nothing has changed since the last call, so the same lines must come back.
    EXPECT_EQ(lines(0), u"aaa\nbbb\nccc");
    EXPECT_EQ(label.text_size.height, 30);
    label.wrap_width = 80;
    EXPECT_EQ(lines(0), u"aaa bbb\nccc");
    // The buffer's address is unchanged, so lines kept by pointer alone would be stale here; the
    // contents have to be compared.
    text[3] = u'x';
    EXPECT_EQ(lines(0), u"aaaxbbb\nccc");
    text[3] = u' ';
    EXPECT_EQ(lines(0), u"aaa bbb\nccc");
    char16_t tagged[] = u"<B>aaa bbb</B> ccc";
    label.text = tagged;
    // Read as tags, the markup takes no width and "aaa bbb" is 70 of the 80 pixels. Read as plain
    // characters, "<B>aaa bbb" alone would be 100, so the line breaks earlier.
    EXPECT_EQ(lines(UI_LABEL_TAGS), u"<B>aaa bbb</B>\nccc");
    EXPECT_EQ(lines(0), u"<B>aaa\nbbb</B>\nccc");
    // Fonts closed and made anew: the lines are made again with them.
    label.text = text;
    EXPECT_EQ(lines(0), u"aaa bbb\nccc");
    graphics_reset_fonts(root);
    ASSERT_FALSE(HasFatalFailure());
    // The label still held the closed font, so it needs the new one before it is measured again.
    label.font = _ui_krn_font_add("default", UI_FONT_VALID, 10, nullptr);
    ASSERT_NE(label.font, UI_FONT_NONE);
    EXPECT_EQ(lines(0), u"aaa bbb\nccc");
    // At 80 the break fell after the second word and at 70 it falls after the first, so lines kept
    // from the wider measure would show.
    label.wrap_width = 70;
    EXPECT_EQ(lines(0), u"aaa\nbbb ccc");
}

TEST_F(LabelTest, TheAcceleratorNeverCountsInTheNaturalSize)
{
    with(u"Quit", nullptr, 551);
    label.accelerator = 'Q';
    ASSERT_EQ(_ui_label_get_size(&label, UI_LABEL_MENU), 0);
    // The accelerator is measured at 60 yet left out of the natural width, which is the 40 of
    // "Quit".
    EXPECT_EQ(label.accelerator_size.width, 60);
    EXPECT_EQ(label.natural_width, 40);
    label.alignment = 5514; // hidden
    ASSERT_EQ(_ui_label_get_size(&label, UI_LABEL_MENU), 0);
    EXPECT_EQ(label.accelerator_size.width, 0);
    // Hiding the accelerator clears its size but must keep its key code.
    EXPECT_EQ(label.accelerator, static_cast<uint32_t>('Q'));
}

TEST_F(LabelTest, NegativeSpacingsFollowTheDisplayScale)
{
    for (const auto& [scaling, want] : {std::pair<const char*, int32_t>{"100", 4}, {"200", 8}}) {
        ASSERT_TRUE(plat_env_set("UI_DISPLAY_SCALING", scaling));
        _ui_settings_reset();
        with(u"ab", "icon.png", 551);
        // Measuring replaces the negative value with the scaled positive one, so it has to be set
        // again in both rounds: -4 becomes 4 at 100 and 8 at 200.
        label.horizontal_spacing = -4;
        ASSERT_EQ(_ui_label_get_size(&label, 0), 0);
        EXPECT_EQ(label.horizontal_spacing, want) << scaling;
        EXPECT_EQ(label.natural_width, 40 + want) << scaling;
    }
}

TEST_F(LabelTest, PlacingImageAndText)
{
    // One centred cell, image left of the text.
    with(u"ab", "icon.png", 0);
    label.horizontal_spacing = 4;
    label.rect = {0, 0, 100, 40};
    ASSERT_EQ(_ui_label_layout(&label, 0), 0);
    // The parts with their spacing are 44 wide, leaving (100 - 44) / 2 = 28 before the image and
    // 28 + 20 + 4 = 52 before the text. Their heights are centred separately: (40 - 12) / 2 = 14
    // and (40 - 10) / 2 = 15.
    EXPECT_EQ(label.image_position.x, 28);
    EXPECT_EQ(label.text_position.x, 52);
    EXPECT_EQ(label.image_position.y, 14);
    EXPECT_EQ(label.text_position.y, 15);
    // 47: image middle-left, text bottom-left; the image is pushed above.
    with(u"ab", "icon.png", 47);
    label.vertical_spacing = 4;
    label.rect = {0, 0, 100, 30};
    ASSERT_EQ(_ui_label_layout(&label, 0), 0);
    EXPECT_EQ(_ui_label_arrangement(&label, 0), 1);
    EXPECT_EQ(label.text_position.y, 20);
    // Centred, the image would span 9 to 21 and run into the text at 20, so it moves up to 20 - 4
    // - 12 = 4.
    EXPECT_EQ(label.image_position.y, 4);
    EXPECT_EQ(label.image_position.x, 0);
    // Text left of the image in the right column.
    with(u"ab", "icon.png", 662);
    label.rect = {0, 0, 100, 40};
    ASSERT_EQ(_ui_label_layout(&label, 0), 0);
    // The image ends at the right edge, 100 - 20 = 80, and the text goes before it, using the
    // horizontal spacing of 4 set at the start of the test.
    EXPECT_EQ(label.image_position.x, 80);
    EXPECT_EQ(label.text_position.x, 80 - 4 - 20);
}

TEST_F(LabelTest, ATooWideTextIsShortenedUnlessAsked)
{
    struct Case {
        int32_t flags;
        std::u16string want;
    };
    // Five characters fit in 50 pixels, and the three dots take up three of them. An empty string
    // stands for no shortened text.
    const Case cases[] = {{0, u"ab..."}, {UI_LABEL_NO_TRUNCATE, u""}, {UI_LABEL_MENU, u""}};
    for (const Case& c : cases) {
        with(u"abcdefghij", nullptr, 551);
        label.rect = {0, 0, 50, 20};
        ASSERT_EQ(_ui_label_layout(&label, c.flags), 0);
        const std::u16string shown = label.display_text != nullptr ? label.display_text : u"";
        EXPECT_EQ(shown, c.want) << c.flags;
        if (c.want.empty())
            continue;
        EXPECT_EQ(label.text_size.width, 50);
        freemem(label.display_text);
        // The next round reads this pointer when no new text is made, so it must not still name
        // the freed one.
        label.display_text = nullptr;
    }
}

// Bold menu texts: a font that is bold already is drawn once, not twice
// one pixel apart.
TEST_F(LabelTest, AnAlreadyBoldMenuFontIsDrawnOnce)
{
    static std::vector<int32_t> drawn_at;
    drawn_at.clear();
    ui_style_queries style{};
    style.size = sizeof style;
    // Handing back the font it was given makes the label's own bold font the one drawn with.
    style.get_font = [](int32_t, int32_t, int32_t font) { return font; };
    style.measure_text = [](int32_t, int32_t, int32_t, const char16_t* text, int32_t length, int32_t,
                            ui_size* out) {
        // Ten pixels a character, as in the no-graphics rows; a negative or too large length means
        // the whole text.
        const auto whole = static_cast<int32_t>(std::char_traits<char16_t>::length(text));
        *out = ui_size{10 * (length < 0 || length > whole ? whole : length), 10};
        return 0;
    };
    style.draw_text = [](ui_gfx*, int32_t, int32_t, int32_t, int32_t, const char16_t*, int32_t, const ui_rect* rect) {
        // One entry per drawing call, so text thickened by drawing it twice would leave two
        // entries.
        drawn_at.push_back(rect->x);
        return 0;
    };
    _ui_style_set_queries(&style);
    const ui_font bold = _ui_krn_font_add("default", UI_FONT_VALID | UI_FONT_BOLD, 10, nullptr);
    ASSERT_NE(bold, UI_FONT_NONE);
    ASSERT_NE(_ui_font_get_style(bold) & UI_FONT_BOLD, 0);
    with(u"ab", nullptr, 551);
    label.font = bold;
    label.format.style = 1;
    label.format.style_part = 3;
    label.rect = {0, 0, 100, 20};
    ASSERT_EQ(_ui_label_draw(&gfx, &label, UI_LABEL_BOLD | UI_LABEL_MENU), 0);
    EXPECT_EQ(drawn_at.size(), 1u);
    // TearDown does not reset the style table, so it is done here.
    _ui_style_set_queries(nullptr);
}

TEST_F(LabelTest, DrawingAnEmptyRectangleDrawsNothing)
{
    with(u"ab", "icon.png", 551);
    // An empty rectangle counts as success, not as an error. The same label is then drawn with a
    // real width to show that the rectangle alone made the difference.
    label.rect = {0, 0, 0, 20};
    EXPECT_EQ(_ui_label_draw(&gfx, &label, 0), 0);
    EXPECT_TRUE(label_drawn_images().empty());
    label.rect = {0, 0, 100, 20};
    EXPECT_EQ(_ui_label_draw(&gfx, &label, 0), 0);
    EXPECT_EQ(label_drawn_images(), std::vector<std::string>{"icon.png"});
    EXPECT_EQ(label.display_text, nullptr) << "the caller's record is left alone";
    EXPECT_EQ(label.image_size.width, 0);
}

} // namespace
