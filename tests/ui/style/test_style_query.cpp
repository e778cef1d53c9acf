// Style queries: the fixed answers when no layer answers, part and state
// names, transitions during playback, fitting margins, touch padding, and
// the style-definition operations' state rules.
#include <string>

#include "tests/ui/style/style_fixture.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_trace.h"
#include "ui/style/internal/style_sdf.h"

namespace {

struct StyleQueryTest : StyleTest {
    // Registers the style text under name: its index.
    int32_t style_of(const char* name, const char* text)
    {
        testing::internal::CaptureStderr();
        // Loads the style from the text in memory. Whatever the reader prints is captured and
        // dropped, so a test that relies on the style has to check the index.
        const int32_t index = _ui_style_load(name, 0, 0, text);
        testing::internal::GetCapturedStderr();
        return index;
    }
};

TEST_F(StyleQueryTest, WithoutAStyleEveryQueryGivesItsFixedAnswer)
{
    struct Case {
        int32_t part;
        int32_t state;
        int32_t text;
        int32_t background;
    };
    // Each row holds the part, the state, and then the expected text and background colours, where
    // -1 means no colour. The answers depend on the state too: PushButton changes its text from 36
    // to 23 when disabled but keeps background 20.
    const Case cases[] = {
        {0, 0, 36, 20},     // PushButton
        {0, 4, 23, 20},     // disabled
        {0, 8, 23, 20},     // checked and disabled
        {33, 1, 27, 26},    // MenuCheckButtonSet, hot
        {33, 6, 23, 26},    // hot and disabled
        {33, 0, 25, 24},
        {84, 5, 19, -1},    // TableCellSeparator
        {137, 0, 27, 9},    // error bar
        {212, 0, 31, 30},   // TitleBar
        {231, 0, -1, 35},   // InactiveFrame
        {191, 0, -1, -1},   // Mask
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_ui_style_get_text_color(0, c.part, c.state), c.text) << c.part << "/" << c.state;
        EXPECT_EQ(_ui_style_get_background_color(0, c.part, c.state), c.background) << c.part << "/" << c.state;
    }
    EXPECT_EQ(_ui_style_part_defined(0, 0, 0), 0);
    EXPECT_EQ(_ui_style_part_owner(0, 0, 0), -1);
    EXPECT_EQ(_ui_style_part_is_opaque(0, 0, 0), 1);
    EXPECT_EQ(_ui_style_part_is_solid(0, 0, 0), 0);   // text and background differ
    EXPECT_EQ(_ui_style_part_is_solid(0, 167, 0), 0); // MenuBarVert
    // Part 191 has -1 for both text and background in the table above, so nothing sets the two
    // apart and it counts as solid.
    EXPECT_EQ(_ui_style_part_is_solid(0, 191, 0), 1);
    EXPECT_EQ(_ui_style_get_image(0, 0, 0), DB_HANDLE_ERROR);

    graphics_test_settings().scale_of_100 = 150;
    struct Margins {
        int32_t part;
        int32_t sizing;
        int32_t content;
    };
    const Margins margins[] = {{55, 1, 1}, {93, 2, 3}, {101, 3, 4}, {215, 0, 6}, {0, 0, 0}};
    // Sizing and content margins are separate answers and can differ for one part: 93 gives 2 and
    // 3. One side of each is checked, the left for sizing and the bottom for content.
    for (const Margins& m : margins) {
        ui_style_margins out{};
        _ui_style_get_sizing_margins(0, m.part, &out);
        EXPECT_EQ(out.left, m.sizing) << m.part;
        _ui_style_get_content_margins(0, m.part, &out);
        EXPECT_EQ(out.bottom, m.content) << m.part;
    }
    // The size is filled in beforehand to show which fields the query writes. Part 43 has its
    // height replaced by 0, while part 142 leaves the 30 alone, so a caller must set the size
    // before asking.
    ui_size size = {40, 30};
    _ui_style_get_size(0, 43, &size);
    EXPECT_EQ(size.width, 24);
    EXPECT_EQ(size.height, 0);
    size = {40, 30};
    _ui_style_get_size(0, 142, &size); // a chunk bar keeps the caller's height
    EXPECT_EQ(size.width, 16);
    EXPECT_EQ(size.height, 30);
    // The offset starts at 5 to prove that the query clears it even when no style supplies one.
    ui_point offset = {5, 5};
    EXPECT_EQ(_ui_style_get_content_offset(0, 0, 2, &offset), 0);
    EXPECT_EQ(offset.x, 0);
}

TEST_F(StyleQueryTest, PartsAndStatesAreNamedByKind)
{
    struct Case {
        int32_t part;
        int32_t state;
        const char* name;
    };
    // The same state number has different names for different kinds of part: state 2 is
    // SelectedNotFocus for part 68 and Pressed for part 0. A name can therefore be looked up only
    // with its part.
    const Case cases[] = {
        {68, 2, "SelectedNotFocus"}, {68, 5, "HotSelected"}, {68, 6, "Selected"}, {0, 2, "Pressed"},
        {0, 5, "Checked"},           {0, 6, "HotChecked"},   {30, 6, "HotDisabled"}, {166, 5, "Checked"},
        {191, 5, "ReadOnly"},        {191, 10, "CheckedActivated"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(_ui_style_state_name(c.part, c.state), c.name) << c.part << "/" << c.state;
    // State 10 still has a name above, so 11 is the first number past the end. It gives null, as
    // does a negative state.
    EXPECT_EQ(_ui_style_state_name(0, 11), nullptr);
    EXPECT_EQ(_ui_style_state_name(0, -1), nullptr);
    EXPECT_EQ(_ui_style_state_is_disabled(0, 4), 1);
    EXPECT_EQ(_ui_style_state_is_disabled(0, 8), 1);
    // State 6 is HotChecked for a push button and so not disabled, but for part 166 the same
    // number counts as disabled. Code that tests for disabled states must pass the part as well.
    EXPECT_EQ(_ui_style_state_is_disabled(0, 6), 0);
    EXPECT_EQ(_ui_style_state_is_disabled(166, 6), 1);
}

TEST_F(StyleQueryTest, MarginsFitTheirExtent)
{
    struct Case {
        int32_t extent;
        int32_t first;
        int32_t second;
        int32_t want_first;
        int32_t want_second;
    };
    // When the two margins exceed the extent, the larger gives way first: 10 and 4 in 12 are 2 too
    // many, which leaves 8 and 4. If that is not enough both end up equal, as with 3 and 3 in 6.
    // Equal margins with an odd extent leave the first one smaller: 4 and 4 in 7 become 3 and 4.
    // An exact fit, 14, changes nothing.
    const Case cases[] = {
        {12, 10, 4, 8, 4}, {6, 10, 4, 3, 3}, {14, 10, 4, 10, 4}, {10, 4, 10, 4, 6}, {7, 4, 4, 3, 4}, {0, 2, 2, 0, 0},
    };
    for (const Case& c : cases) {
        // The extent and the margins are the same in both directions, so every case checks the
        // horizontal and the vertical fit together.
        const ui_rect size = {0, 0, c.extent, c.extent};
        const ui_style_margins margins = {c.first, c.first, c.second, c.second};
        ui_style_margins out{};
        _ui_style_fit_margins(&size, &margins, &out);
        EXPECT_EQ(out.left, c.want_first) << c.extent << " " << c.first << " " << c.second;
        EXPECT_EQ(out.right, c.want_second) << c.extent;
        EXPECT_EQ(out.top, c.want_first) << c.extent;
        EXPECT_EQ(out.bottom, c.want_second) << c.extent;
    }
}

TEST_F(StyleQueryTest, TransitionsAndHitsFollowTheStyleExceptDuringPlayback)
{
    style_registry_start();
    const int32_t style = style_of("moves", "[PushButton(Hot)]\nBGColor = Red\nTransitionDuration = 200\n");
    // The first style loaded after the registry starts gets index 2. The queries below rely on
    // that style, so the test stops here if it was not registered.
    ASSERT_EQ(style, 2);
    // The arguments are the old part and state followed by the new ones. Going from Normal to Hot
    // takes the 200 set in the Hot section; staying in Hot, or coming from part -1, takes no time.
    EXPECT_EQ(_ui_style_get_transition_duration(style, 0, 0, 0, 1), 200);
    EXPECT_EQ(_ui_style_get_transition_duration(style, 0, 1, 0, 1), 0);
    EXPECT_EQ(_ui_style_get_transition_duration(style, -1, 0, 0, 1), 0);
    // This switch lives in the kernel and not in the fixture, so it is turned off again before the
    // remaining checks. The check in between does not end the test on failure, so the reset still
    // runs.
    _ui_krn_set_trail_playing(1);
    EXPECT_EQ(_ui_style_get_transition_duration(style, 0, 0, 0, 1), 0);
    _ui_krn_set_trail_playing(0);
    EXPECT_EQ(_ui_style_states_differ(style, 0, 0, 0, 1), 1);
    EXPECT_EQ(_ui_style_states_differ(style, 0, 1, 0, 1), 0);

    const ui_rect rect = {10, 10, 20, 20};
    const ui_point outside = {5, 15};
    const ui_point inside = {15, 15};
    EXPECT_EQ(_ui_style_hit_test(style, 0, 0, &rect, &outside), 0);
    EXPECT_EQ(_ui_style_hit_test(style, 0, 0, &rect, &inside), 1);
}

TEST_F(StyleQueryTest, TouchPaddingGrowsMarginsOfTouchParts)
{
    style_registry_start();
    const int32_t style = style_of("touch", "[PushButton]\nContentMargins = 2, 0, 2, 0\n"
                                            "[SpinBoxUpButton]\nContentMargins = 2, 2, 2, 2\n");
    ui_krn_seams seams{};
    seams.size = sizeof seams;
    // Returning sizes unscaled keeps the numbers comparable with the style text: the left margin
    // of 2 grows to 4, and the top margin of 0 stays 0.
    seams.scale_init = [](int32_t size) { return size; };
    seams.get_display_config = [] { return int32_t{0x400}; };
    _ui_krn_set_seams(&seams);
    EXPECT_EQ(_ui_style_part_uses_touch_padding(0), 1);
    EXPECT_EQ(_ui_style_part_uses_touch_padding(191), 0);
    ui_style_margins out{};
    _ui_style_get_content_margins(style, 0, &out);
    EXPECT_EQ(out.left, 4);
    EXPECT_EQ(out.top, 0);
    _ui_style_get_content_margins(style, 133, &out);
    EXPECT_EQ(out.left, 2); // spin box buttons keep theirs
    ui_size size = {0, 0};
    _ui_style_get_size(style, 43, &size);
    EXPECT_EQ(size.width, 20);
    EXPECT_EQ(size.height, 0);
}

TEST_F(StyleQueryTest, UnsetStatesShowStateZeroAndCheckedDisabledBorrows)
{
    style_registry_start();
    // Hot repeats the red of Normal, while Checked and Disabled set different properties, so each
    // later answer can be traced to the section it came from.
    const int32_t style = style_of("states", "[PushButton]\nBGColor = Red\n[PushButton(Hot)]\nBGColor = Red\n"
                                             "[PushButton(Checked)]\nContentOffset = 2, 3\nFGColor = Blue\n"
                                             "[PushButton(Disabled)]\nFGColor = Green\n");
    ASSERT_EQ(style, 2);
    const ui_style_layer* layer = _ui_style_layer(style);
    const ui_style_methods* methods = style_sdf_methods();
    // Asks the layer's methods directly, with the data and map that belong to it. Hot, which only
    // repeats Normal's background, is the one state to answer -1.
    for (int32_t state = 0; state < UI_STYLE_STATE_COUNT; ++state)
        EXPECT_EQ(methods->part_defined(layer->data, layer->map, 0, state), state == 1 ? -1 : 0) << state;
    // State 7 has no section, so it shows the red of state 0.
    EXPECT_EQ(_ui_style_get_background_color(style, 0, 7), 9);
    ui_point offset{};
    // Checked and disabled has no section either and borrows from two: the offset 2, 3 comes from
    // Checked, but the text colour is Disabled's green, 10, and not Checked's blue, 12. The last
    // check shows that Checked itself keeps its blue.
    EXPECT_EQ(_ui_style_get_content_offset(style, 0, UI_STYLE_CHECKED_DISABLED, &offset), 0);
    EXPECT_EQ(offset.x, 2);
    EXPECT_EQ(offset.y, 3);
    EXPECT_EQ(_ui_style_get_text_color(style, 0, UI_STYLE_CHECKED_DISABLED), 10);
    EXPECT_EQ(_ui_style_get_text_color(style, 0, UI_STYLE_CHECKED), 12);
}

} // namespace
