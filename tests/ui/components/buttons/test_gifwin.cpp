// The GifWindow realized headless: its size from the image and the style's
// border, the image centred (with negative offsets when larger than the
// window), the border left out when not Decorated, every pointer press
// reported as Input once, and only the shown image's animation followed.
#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/components/buttons/gifwin.h"
#include "ui/images/img_anim.h"
#include "ui/images/img_record.h"

namespace {

enum : int32_t {
    GW_DECORATED = 34,
    GW_TOP_DECOR = 149,
    GW_BOTTOM_DECOR = 150,
    GW_LEFT_DECOR = 151,
    GW_RIGHT_DECOR = 152,
    GW_GIF_WIDTH = 396,
    GW_GIF_HEIGHT = 397,
    GW_GIF_IMAGE = 401,
};

// The Border part in its own colour with margins 3, 4, 5 and 6.
const char* const s_gifwin_style = "[Border]\nBGColor = 10 20 30\nContentMargins = 3, 4, 5, 6\n";

// Where the last image was drawn.
ui_point& drawn_at()
{
    static ui_point at{0, 0};
    return at;
}

struct GifWindowTest : ButtonViewTest {
    // The name under which the style was loaded; window puts it in the resources, so SetUp must
    // have run before.
    std::string style_name;

    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonViewTest::install_kinds(containers, buttons);
        buttons.gifwin_get_methods = _ui_gifwin_get_methods;
    }
    void SetUp() override
    {
        ButtonViewTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this test the rest
        // of the setup would still run.
        if (IsSkipped())
            return;
        style_name = layout_fixture::load_named_style("gifwin", s_gifwin_style);
        ASSERT_FALSE(style_name.empty());
        images_of_side(40);
    }
    // Every image loads and measures side by side; drawing one notes where.
    static void images_of_side(int32_t side)
    {
        // The measuring function reads this side each time it is called, so a later call with
        // another side changes what an image measures from then on.
        layout_fixture::image_side() = side;
        ui_img_queries images{};
        images.size = sizeof images;
        images.image_load = [](const char*, int32_t) { return 0; };
        images.image_load_cursor = [](const char*, int32_t) { return 0; };
        images.symbol_image_load = [](const char*, int32_t) { return 0; };
        images.image_ref_get_size = [](ui_image_draw_rec* record) {
            record->width = layout_fixture::image_side();
            record->height = layout_fixture::image_side();
            return 0;
        };
        // Nothing is painted; the position is noted and success returned, so any colour found
        // later comes from the window itself.
        images.image_draw = [](ui_image_draw_rec* record, int32_t) {
            drawn_at() = {record->x, record->y};
            return 0;
        };
        _ui_img_set_queries(&images);
    }
    // The GifWindow "g" in the test's style with the resources given.
    db_handle window(const std::string& resources)
    {
        make("(GifWindow g)", "(g.Style \"" + style_name + "\") " + resources + " (.Layout (Grid (Rows 0) (Cols 0) g))");
        const db_handle g = component("g");
        EXPECT_NE(g, DB_HANDLE_ERROR) << printed;
        return g;
    }
    // The view drawn into a fresh context of the window's size: the colour
    // of the pixel.
    int32_t view_color(db_handle g, int32_t x, int32_t y)
    {
        ui_view* v = view(g);
        EXPECT_NE(v, nullptr);
        // The check above does not stop the function, so a missing view has to be caught here
        // before its handlers are used.
        if (v == nullptr)
            return -1;
        ui_gfx gfx{};
        open(&gfx, attr(g, 70), attr(g, 71));
        (void)v->handlers[UI_EVENT_DRAW - 2](v, &gfx);
        // The pixel has to be read before the context is closed.
        const int32_t color = color_at(gfx, x, y);
        (void)_ui_gfx_close(&gfx);
        return color;
    }
};

// The data argument carries the address of the test's own counter, which must stay alive as long
// as the callback can fire.
int count_input(intptr_t counter, intptr_t)
{
    ++*reinterpret_cast<int*>(counter);
    return 0;
}

} // namespace

TEST_F(GifWindowTest, WithoutSizesTheImageAndTheBorderGiveTheSize)
{
    // The margins are left 3, top 4, right 5 and bottom 6, so an image of 40 gives 40 + 3 + 5 = 48
    // across and 40 + 4 + 6 = 50 down.
    const db_handle g = window("(g.GifImage \"picture\")");
    show_layout();
    EXPECT_EQ(attr(g, GW_LEFT_DECOR), 3);
    EXPECT_EQ(attr(g, GW_BOTTOM_DECOR), 6);
    EXPECT_EQ(size(g), "48x50");
    EXPECT_EQ(attr(g, GW_GIF_WIDTH), 40);
    EXPECT_EQ(attr(g, GW_GIF_HEIGHT), 40);
    // Asked again, now that GifWidth and GifHeight hold the image's size.
    ASSERT_EQ(_ui_attr_modify_int(g, 70, -1), 0);
    ASSERT_EQ(_ui_attr_modify_int(g, 71, -1), 0);
    ui_size natural{};
    ui_size minimum{};
    ASSERT_EQ(_ui_krn_get_size(g, &natural, &minimum), 0);
    EXPECT_EQ(natural.width, 48);
    EXPECT_EQ(natural.height, 50);
}

TEST_F(GifWindowTest, ALargerImageIsCentredWithNegativeOffsets)
{
    const db_handle g = window("(g.GifImage \"picture\") (g.GifWidth 20) (g.GifHeight 30)");
    // The images grow before the layout is shown. The window still takes its size from the given
    // 20 and 30, which with the border come to 28 and 40.
    images_of_side(80);
    show_layout();
    // The image area of 20 by 30 inside the border.
    EXPECT_EQ(size(g), "28x40");
    ui_gfx gfx{};
    open(&gfx, 28, 40);
    const ui_rect area = {0, 0, 28, 40};
    ASSERT_EQ(_ui_krn_draw_foreground(g, &area, &gfx), 0);
    (void)_ui_gfx_close(&gfx);
    // The image is centred on the whole drawn area: (28 - 80) / 2 = -26 across and (40 - 80) / 2 =
    // -20 down.
    EXPECT_EQ(drawn_at().x, -26);
    EXPECT_EQ(drawn_at().y, -20);
}

TEST_F(GifWindowTest, UndecoratedItHasNoBorder)
{
    struct Case {
        const char* decorated;
        int32_t widths;
        bool border_drawn;
    };
    for (const Case& c : {Case{"1", 3 + 4 + 5 + 6, true}, Case{"0", 0, false}}) {
        SCOPED_TRACE(c.decorated);
        // gtest has already set the fixture up once, so each round first tears that down, and the
        // last setup is left for gtest to clean up.
        TearDown();
        SetUp();
        const db_handle g = window(std::string("(g.GifImage \"picture\") (g.Decorated ") + c.decorated + ")");
        show_layout();
        EXPECT_EQ(attr(g, GW_LEFT_DECOR) + attr(g, GW_TOP_DECOR) + attr(g, GW_RIGHT_DECOR) + attr(g, GW_BOTTOM_DECOR),
                  c.widths);
        // The pixel at 1, 1 lies within the left margin of 3 and the top margin of 4, so it has
        // the border's colour exactly when the border is drawn.
        EXPECT_EQ(view_color(g, 1, 1) == static_cast<int32_t>(plat_rgb(10, 20, 30)), c.border_drawn);
    }
}

TEST_F(GifWindowTest, EveryPressFiresInputOnceAndCrossingsNone)
{
    const db_handle g = window("(g.GifImage \"picture\")");
    show_layout();
    int inputs = 0;
    ASSERT_EQ(_ui_krn_add_action(g, UI_ACTION_INPUT, count_input, reinterpret_cast<intptr_t>(&inputs), 0), 0);
    ui_view* v = view(g);
    ASSERT_NE(v, nullptr);
    // Entering, moving and leaving come first, while the counter is still 0, so a wrong count
    // cannot be confused with one from a press.
    send(v, UI_EVENT_ENTER);
    send(v, UI_EVENT_MOTION);
    send(v, UI_EVENT_LEAVE);
    EXPECT_EQ(inputs, 0);
    const int32_t presses[] = {UI_EVENT_LEFT_PRESS, UI_EVENT_MIDDLE_PRESS, UI_EVENT_RIGHT_PRESS};
    for (int32_t i = 0; i < 3; ++i) {
        send(v, presses[i]);
        // The counter is never reset, so press i must bring it to exactly i + 1, and a press
        // reported twice would show at once.
        EXPECT_EQ(inputs, i + 1) << presses[i];
    }
}

TEST_F(GifWindowTest, ANewImageOnAShownWindowIsTheOnlyOneFollowed)
{
    std::vector<db_handle> firsts;
    // Two animations of two frames each are entered before the window is built, so both names
    // already have their frame lists when the window asks for them. The handle of the first frame
    // is kept, as it is the one used to look an animation up.
    for (const char* name : {"old", "new"}) {
        const std::string base = name;
        const db_handle first = imgstore::_ui_image_db_add(base.c_str(), 0);
        const db_handle second = imgstore::_ui_image_db_add((base + ":1").c_str(), 0);
        ASSERT_NE(first, DB_HANDLE_ERROR);
        ASSERT_NE(second, DB_HANDLE_ERROR);
        const int32_t frames[] = {static_cast<int32_t>(first), static_cast<int32_t>(second)};
        const int32_t delays[] = {40, 40};
        ASSERT_EQ(imgstore::_ui_image_db_set_lists(first, 2, frames, delays), 0);
        firsts.push_back(first);
    }
    const db_handle g = window("(g.GifImage \"old\")");
    show_layout();
    int32_t at = -1;
    EXPECT_EQ(_ui_image_find_animation(firsts[0], &at), 1) << "the shown image is followed";
    const char* next = "new";
    // The image is changed while the window is shown, so the window has to drop the old animation
    // and take up the new one within this call.
    ASSERT_EQ(change(g, GW_GIF_IMAGE, next), 0) << printed;
    EXPECT_EQ(_ui_image_find_animation(firsts[0], &at), 0) << "the old image is left";
    EXPECT_EQ(_ui_image_find_animation(firsts[1], &at), 1) << "the new image is followed";
    ASSERT_EQ(change_int(g, 3, 0), 0) << printed;
    EXPECT_EQ(_ui_image_find_animation(firsts[1], &at), 0) << "hidden, nothing is followed";
    // Both animations are forgotten at the end, so that no record of them stays behind for a later
    // test.
    for (db_handle first : firsts)
        _ui_image_forget_animation(first);
}
