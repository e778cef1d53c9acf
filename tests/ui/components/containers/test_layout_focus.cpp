// The Layout's focus methods and its collapse animation on layouts made
// from resource texts: grid traversal that turns once and stops, the focus
// given to the Focus child or the next one inside, and hiding animated
// over the animation service, stopped by a new Visible, skipped during
// trail playback.
#include <vector>

#include "tests/support/saved_env.h"
#include "tests/ui/components/containers/layout_fixture.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_trace.h"
#include "ui/platform/plat_anim.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_timer.h"
#include "ui/platform/plat_view.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace layout;

namespace {

struct focus_record {
    std::vector<std::string> offers; // "name:direction" in offer order
    std::vector<std::string> focused;
};

focus_record& focus_log()
{
    static focus_record record;
    return record;
}

int refuse_focus(db_handle button, db_handle, int32_t key_code)
{
    focus_log().offers.push_back(std::string(db_key_name(button)) + ":" + std::to_string((key_code >> 16) & 0xFF));
    return -1;
}

int note_focus(db_handle button)
{
    focus_log().focused.emplace_back(db_key_name(button));
    return 0;
}

// Buttons refuse every offer of the focus and note where it is set.
int recording_button(db_handle key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                     ui_krn_inst_methods* methods)
{
    if (mgr_fixture::button_methods(key, class_methods, setup_methods, methods) != 0)
        return -1;
    methods->traverse_focus = refuse_focus;
    methods->set_focus = note_focus;
    methods->get_size = layout_fixture::box_get_size;
    static const ui_attr_default button[] = {{11, 5},  {12, 10}, {194, -1}, {195, -1},       {5, 1},
                                             {3, 1},   {70, -1}, {71, -1},  {UI_ATTR_END, 0}};
    return _ui_attr_add_defaults(key, button);
}

struct LayoutFocusTest : LayoutTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        LayoutTest::install_kinds(containers, buttons);
        buttons.pushbtn_get_methods = recording_button;
        focus_log() = focus_record{};
    }
};

} // namespace

TEST_F(LayoutFocusTest, GridTraversalTurnsDownwardOnceThenStops)
{
    build("(PushButton a) (PushButton b) (PushButton c) (PushButton d)",
          "(.Layout (Grid (Rows 0 0) (Cols 0 0) a b c d))");
    const db_handle l = component("l");
    manage(l);
    const int32_t next = KRN_KEY_RIGHT << 16;
    EXPECT_EQ(_ui_krn_traverse_focus(l, component("a"), next), -1);
    // Right from a round its row to b again, which turns the walk
    // downward once; back at b a second time it stops.
    const std::vector<std::string> want = {"b:5", "a:5", "b:7", "d:7"};
    EXPECT_EQ(focus_log().offers, want);
    focus_log().offers.clear();
    EXPECT_EQ(_ui_krn_traverse_focus(l, component("l"), next), -1);
    EXPECT_TRUE(focus_log().offers.empty());
}

TEST_F(LayoutFocusTest, SetFocusGoesToTheNextFocusableInsideOrNowhere)
{
    build("(Label a) (PushButton p)", "(.Focus \"a\") (.Layout (Grid (Rows 0 0) (Cols 0) a p))", "D");
    build("(Label a)", "(.Focus \"a\") (.Layout (Grid (Rows 0) (Cols 0) a))", "E", "PushButton after");
    for (const char* device : {"D", "E"}) {
        manage(component("l", device));
        place(component("l", device), 20, 20);
        const ui_rect below = {0, 20, 10, 5};
        if (const db_handle after = component("after", device); after != DB_HANDLE_ERROR) {
            ASSERT_EQ(_ui_krn_resize(after, &below), 0);
        }
    }
    EXPECT_EQ(_ui_krn_set_focus(component("l", "D")), 0);
    EXPECT_EQ(focus_log().focused, std::vector<std::string>{"p"});
    focus_log().focused.clear();
    EXPECT_EQ(_ui_krn_set_focus(component("l", "E")), 0);
    EXPECT_TRUE(focus_log().focused.empty());
}

namespace {

// The Windows display kind without a display, for the animation's timer.
struct LayoutAnimationTest : LayoutTest {
    // The display that SetUp takes away, given back after the test.
    SavedEnv display_env{"DISPLAY"};
    void SetUp() override
    {
        plat_env_set("UI_ANIMATE_RESIZE", "True");
        _ui_anim_forget_switch();
        plat_env_unset("DISPLAY");
        LayoutTest::SetUp();
    }
    void TearDown() override
    {
        if (started) {
            (void)_ui_timer_close();
            _uint_app_window_close();
        }
        _ui_krn_set_trail_playing(0);
        LayoutTest::TearDown();
        plat_env_unset("UI_ANIMATE_RESIZE");
        _ui_anim_forget_switch();
    }
    // A managed layout on a managed dialog, realized with a view of its own.
    db_handle shown_layout()
    {
        const db_handle device = build("(Label a)", "(a.Columns 40) (a.Rows 20) (.Mapped False) "
                                                    "(.Layout (Grid (Rows 0) (Cols 0) a))");
        const db_handle l = component("l");
        manage(l);
        EXPECT_EQ(_ui_krn_manage(device), 1);
        // The dialog is shown and has its geometry.
        (void)_ui_attr_modify_int(device, 784, 1);
        (void)_ui_attr_modify_int(device, ATTR_MAPPED, 1);
        place(l, 40, 20);
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        EXPECT_EQ(_uint_create_app_window(), 0);
        EXPECT_EQ(_ui_timer_init(), 0);
        started = true;
        auto** parts = static_cast<ui_view**>(getmem(3 * sizeof(ui_view*)));
        parts[0] = parts[1] = parts[2] = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), nullptr);
        EXPECT_EQ(_ui_attr_modify_ptr(l, ATTR_CLASS_PARTS, parts), 0);
        return l;
    }
    int set_visible(db_handle l, int32_t value)
    {
        return _ui_krn_class_modify(l, ATTR_VISIBLE, db_int_data(value), 1);
    }
    static layout_animation* running(db_handle l)
    {
        return static_cast<layout_animation*>(_ui_attr_retrieve_ptr(l, ATTR_ANIMATION_DATA));
    }
    bool started = false;
};

} // namespace

TEST_F(LayoutAnimationTest, HidingShrinksOverTheAnimationThenHides)
{
    const db_handle l = shown_layout();
    ASSERT_EQ(set_visible(l, 0), 0);
    layout_animation* record = running(l);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->handle, nullptr);
    EXPECT_EQ(record->handle->duration, 150);
    EXPECT_EQ(attr(l, ATTR_VISIBLE), 1);
    // A quarter of the way: start + ((end - start) * p >> 16).
    ui_anim* animation = record->handle;
    EXPECT_EQ(animation->step(16384, animation->data), 1);
    EXPECT_EQ(size(l), "30x15");
    EXPECT_EQ(attr(l, ATTR_VISIBLE), 1);
    EXPECT_EQ(animation->step(65536, animation->data), 1);
    EXPECT_EQ(size(l), "0x0");
    EXPECT_EQ(attr(l, ATTR_VISIBLE), 0);
    EXPECT_EQ(running(l), nullptr);
}

TEST_F(LayoutAnimationTest, VisibleAgainStopsTheShrinkAtOnce)
{
    const db_handle l = shown_layout();
    ASSERT_EQ(set_visible(l, 0), 0);
    layout_animation* hiding = running(l);
    ASSERT_NE(hiding, nullptr);
    ASSERT_EQ(hiding->showing, 0);
    ASSERT_EQ(set_visible(l, 1), 0);
    EXPECT_EQ(attr(l, ATTR_VISIBLE), 1);
    const layout_animation* now = running(l);
    EXPECT_TRUE(now == nullptr || now->showing == 1);
}

TEST_F(LayoutAnimationTest, DuringPlaybackTheChangeIsImmediate)
{
    const db_handle l = shown_layout();
    _ui_krn_set_trail_playing(1);
    ASSERT_EQ(set_visible(l, 0), 0);
    EXPECT_EQ(running(l), nullptr);
    EXPECT_EQ(attr(l, ATTR_VISIBLE), 0);
}
