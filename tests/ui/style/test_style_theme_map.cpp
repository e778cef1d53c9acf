// The visual-styles part map: its rows from the base and the newer-system
// templates, the run-time map filled from them, the margin layouts of the
// transforms and the scaling of the library's and the scheme's own lengths.
#include <cstring>
#include <string>

#include "tests/ui/graphics/graphics_fixture.h"
#include "ui/kernel/krn_screen.h"
#include "ui/style/style_theme.h"

namespace {

// These tests check the part map through the shared global ui_theme_part_map: each map test calls
// _ui_style_theme_map_fill with 0 or 1 and then reads rows straight from the map. Because a fill
// outlives the test that made it, a test must fill before it reads. The margin test needs no map
// and passes its own margins to _ui_style_theme_permute. The scaling test depends on another
// global, ui_style_theme_ratio, which it sets before each group of checks and puts back to 256 at
// the end.
std::u16string map_class_of(const ui_theme_part_row& row)
{
    return row.theme_class != nullptr ? std::u16string(row.theme_class) : u"(none)";
}

// One expected row. Only a single state is sampled per case, so a wrong entry elsewhere in the
// row's state list would go unnoticed here.
struct MapRowCase {
    int32_t part;
    bool newer;              // the map filled for newer systems, else from the base template alone
    const char16_t* klass;   // null: no class
    int32_t theme_part;
    int32_t glyph_part;
    int32_t text_part;
    int32_t transform;
    // -1 where the row is drawn untinted.
    int32_t tint;
    int32_t state;           // a state index and the library state it gives
    int32_t state_id;
};

TEST(ThemeMapTest, TemplateRowsSayHowEachPartIsDrawn)
{
    // Parts 38 and 137 are listed once per template because their rows differ: 38 gains glyph part
    // 4 on newer systems, and 137 goes from a tinted fill of part 3 to plain part 5.
    const MapRowCase cases[] = {
        // Focused has no state of its own: the Normal one.
        {0, true, u"BUTTON", 1, 0, -1, UI_THEME_PLAIN, -1, 3, 1},
        {1, true, u"BUTTON", 1, 0, -1, UI_THEME_PLAIN, -1, 0, 5},
        {3, true, u"TOOLBAR", 1, 0, 2, UI_THEME_PLAIN, -1, 6, 6},
        {10, true, u"BUTTON", 1, 0, -1, UI_THEME_HIDE_LEFT, -1, 4, 4},
        {24, true, u"TOOLBAR", 1, 0, 10, UI_THEME_HIDE_LEFT, -1, 8, 5},
        {97, true, u"TAB", 5, 0, -1, UI_THEME_PLAIN, -1, 5, 1},
        {107, true, u"TAB", 7, 0, -1, UI_THEME_MIRROR_VERT, -1, 1, 2},
        {111, true, u"TAB", 5, 0, -1, UI_THEME_TRANSPOSE, -1, 2, 3},
        {118, true, u"TAB", 5, 0, -1, UI_THEME_TRANSPOSE_MIRROR_H, -1, 4, 4},
        {123, true, u"TAB", 10, 0, -1, UI_THEME_TRANSPOSE_MIRROR_H, -1, 0, 0},
        {38, false, u"HEADER", 1, 0, -1, UI_THEME_PLAIN, -1, 1, 2},
        {38, true, u"HEADER", 1, 4, -1, UI_THEME_PLAIN, -1, 0, 4},
        {39, true, u"", 0, 0, -1, UI_THEME_PLAIN, -1, 0, 0},
        {137, false, u"PROGRESS", 3, 0, -1, UI_THEME_FILL_HORZ, 0x010000FF, 0, 0},
        {137, true, u"PROGRESS", 5, 0, -1, UI_THEME_PLAIN, -1, 0, 2},
        {155, false, u"PROGRESS", 4, 0, -1, UI_THEME_CHUNKS_VERT, 0x0100FFFF, 0, 0},
        {146, true, u"PROGRESS", 8, 3, -1, UI_THEME_MARQUEE, -1, 0, 1},
        {49, true, u"SCROLLBAR", 1, 0, -1, UI_THEME_PLAIN, -1, 7, 18},
        {68, true, u"LISTVIEW", 6, 0, 66, UI_THEME_PLAIN, -1, 5, 12},
        {201, false, nullptr, 0, 0, 213, UI_THEME_PLAIN, -1, 0, 0},
        {222, false, u"WINDOW", 18, 0, -1, UI_THEME_PLAIN, -1, 1, 6},
        {236, false, nullptr, 32515, 0, -1, UI_THEME_PLAIN, -1, 0, 0},
        {241, false, nullptr, 0, 32514, -1, UI_THEME_PLAIN, -1, 0, 0},
        {31, false, nullptr, 0, 0, -1, UI_THEME_PLAIN, -1, 0, 0},
    };
    for (const MapRowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "part " << c.part << (c.newer ? " newer" : " base"));
        // Refilled for every case, since neighbouring cases may want different templates and the
        // map holds only one filling at a time.
        _ui_style_theme_map_fill(c.newer ? 1 : 0);
        const ui_theme_part_row& row = ui_theme_part_map[c.part];
        EXPECT_EQ(map_class_of(row), c.klass != nullptr ? std::u16string(c.klass) : u"(none)");
        EXPECT_EQ(row.theme_part, c.theme_part);
        EXPECT_EQ(row.glyph_part, c.glyph_part);
        EXPECT_EQ(row.text_part, c.text_part);
        EXPECT_EQ(row.transform, c.transform);
        EXPECT_EQ(row.tint, c.tint);
        // A zero entry means the state has no library state of its own and falls back to entry 0.
        // For part 0, state 3 is zero, so the Normal entry, 1, is used.
        const int32_t id = row.states[c.state] != 0 ? row.states[c.state] : row.states[0];
        EXPECT_EQ(id, c.state_id);
        // A null class still starts as not opened, as parts 31 and 201 show; only part 39 is
        // marked from the start as having no theme.
        EXPECT_EQ(row.theme_handle, c.part == 39 ? UI_THEME_NONE : UI_THEME_NOT_OPENED);
        EXPECT_EQ(row.class_window, nullptr);
        EXPECT_EQ(row.font_cache, 0);
    }
    // The header buttons draw the sort arrows as their glyphs.
    EXPECT_EQ(_ui_style_theme_newer_template()[40].glyph_states[0], 2);
}

TEST(ThemeMapTest, NewerRowsReplaceBaseRowsOnlyWhenAsked)
{
    // Base first, then newer over it, so the second half shows which rows the newer fill replaces.
    _ui_style_theme_map_fill(0);
    EXPECT_EQ(std::u16string(ui_theme_part_map[137].theme_class), u"PROGRESS");
    EXPECT_EQ(ui_theme_part_map[137].tint, 0x010000FF);
    EXPECT_EQ(ui_theme_part_map[39].theme_class, nullptr);
    EXPECT_EQ(ui_theme_part_map[165].theme_part, 0);

    _ui_style_theme_map_fill(1);
    EXPECT_EQ(ui_theme_part_map[137].theme_part, 5);
    EXPECT_EQ(ui_theme_part_map[137].tint, -1);
    // Ends the test on null, because the next check dereferences the pointer.
    ASSERT_NE(ui_theme_part_map[39].theme_class, nullptr);
    EXPECT_EQ(ui_theme_part_map[39].theme_class[0], u'\0');
    EXPECT_EQ(std::u16string(ui_theme_part_map[165].theme_class), u"MENU");
    // Rows the newer template leaves alone keep the base row.
    EXPECT_EQ(std::u16string(ui_theme_part_map[0].theme_class), u"BUTTON");
    EXPECT_EQ(ui_theme_part_map[205].theme_part, 18);
}

TEST(ThemeMapTest, LibraryMarginsAreLaidOutByTheTransform)
{
    // Four different values, so that any two swapped sides show up.
    const UintMargins library = {1, 2, 3, 4}; // left, right, top, bottom
    const struct {
        int32_t transform;
        // Ordered left, top, right, bottom, unlike the library's margins. UI_THEME_TRANSPOSE turns
        // left 1, right 2, top 3, bottom 4 into {3, 1, 4, 2}: the library's top becomes the left,
        // its left the top, its bottom the right and its right the bottom.
        ui_style_margins expected;
    } cases[] = {
        {UI_THEME_PLAIN, {1, 3, 2, 4}},
        {UI_THEME_FILL_VERT, {1, 3, 2, 4}},
        {UI_THEME_MIRROR_VERT, {1, 4, 2, 3}},
        {UI_THEME_TRANSPOSE, {3, 1, 4, 2}},
        {UI_THEME_TRANSPOSE_MIRROR_H, {4, 1, 3, 2}},
        {UI_THEME_TRANSPOSE_MIRROR_V, {3, 2, 4, 1}},
        {UI_THEME_HIDE_LEFT, {0, 3, 2, 4}},
        {UI_THEME_HIDE_TOP, {1, 0, 2, 4}},
        {UI_THEME_HIDE_RIGHT, {1, 3, 0, 4}},
        {UI_THEME_HIDE_BOTTOM, {1, 3, 2, 0}},
        {UI_THEME_MIN_SIZE, {1, 3, 2, 4}},
    };
    for (const auto& c : cases) {
        ui_style_margins out{};
        _ui_style_theme_permute(c.transform, library, &out);
        EXPECT_EQ(std::memcmp(&out, &c.expected, sizeof out), 0)
            << "transform " << c.transform << ": " << out.left << " " << out.top << " " << out.right << " "
            << out.bottom;
    }
}

struct ThemeScaleTest : GraphicsTest {};

TEST_F(ThemeScaleTest, FixedLengthsFollowTheDisplayScaleAtRatio256AndTheRatioOtherwise)
{
    graphics_test_settings().scale_of_100 = 150;
    (void)_ui_scale(1);
    // 384 is 150 % in units of 1/256, so a length of 8 becomes 8 * 384 / 256 = 12.
    _ui_scale_fill_table(384);
    ui_style_theme_ratio = 256;
    EXPECT_EQ(_ui_style_theme_fixed(8), 12);
    // Library lengths follow the ratio alone, so at 256 they stay as they are whatever the display
    // scale.
    EXPECT_EQ(_ui_style_theme_scaled(8), 8);
    ui_style_theme_ratio = 384;
    // Still 12, not 18: the display scale and the ratio are alternatives and are not multiplied
    // together.
    EXPECT_EQ(_ui_style_theme_fixed(8), 12);
    EXPECT_EQ(_ui_style_theme_scaled(8), 12);
    // -3 * 1.5 is -4.5, which is cut towards zero; rounding down would give -5.
    EXPECT_EQ(_ui_style_theme_scaled(-3), -4);
    // The checks above do not end the test when they fail, so the global is restored for later
    // tests even then.
    ui_style_theme_ratio = 256;
}

} // namespace
