// Native windows of views on the layer's own windows (headless): a window
// follows its view's visibility, a clip_window view's window is shaped to
// what opaque views in front leave of it, scrolling a view leaves only the
// uncovered rows to paint, and the lookups of the native display level.
#include "tests/ui/platform/view_fixture.h"
#include "tests/ui/platform/window_fixture.h"
#include "ui/platform/internal/plat_view_state.h"
#include "ui/platform/plat_view.h"

namespace {

struct ViewWindowTest : NativeWindowTest {
    ui_window* top = nullptr;
    ui_view* root = nullptr;
    std::vector<ui_view*> views;

    void SetUp() override
    {
        NativeWindowTest::SetUp();
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NATIVE);
        top = make(0, nullptr, {100, 80, 200, 150});
        ASSERT_NE(top, nullptr);
        _ui_window_set_hidden_many(&top, 1, 0, 0);
        root = add(nullptr, {0, 0, 200, 150});
        _ui_view_set_window(root, top);
    }
    void TearDown() override
    {
        _ui_view_set_window(root, nullptr);
        for (auto at = views.rbegin(); at != views.rend(); ++at)
            _ui_view_destroy(&*at);
        _ui_view_reset_input();
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NONE);
        NativeWindowTest::TearDown();
    }
    ui_view* add(ui_view* parent, ui_rect rect, int32_t hidden = 0)
    {
        ui_view* view = view_make(parent, rect, nullptr);
        views.push_back(view);
        view->hidden = hidden;
        return view;
    }
    static bool visible(const ui_window* window)
    {
        return (plat_get_window_long_ptr_w(window->native, PLAT_GWL_STYLE) & PLAT_WS_VISIBLE) != 0;
    }
    // Whether the window's shape holds the point (no shape: the whole window).
    static bool shape_holds(const ui_window* window, int32_t x, int32_t y)
    {
        PlatHrgn shape = plat_create_rect_rgn(0, 0, 0, 0);
        const int32_t kind = plat_get_window_rgn(window->native, shape);
        const bool holds = kind == PLAT_SIMPLEREGION || kind == PLAT_COMPLEXREGION ? plat_pt_in_region(shape, x, y) != 0
                                                                                    : true;
        (void)plat_delete_object(shape);
        return holds;
    }
};

TEST_F(ViewWindowTest, AWindowFollowsItsViewsVisibility)
{
    ui_view* panel = add(root, {10, 10, 100, 100});
    ui_view* hosted = add(panel, {20, 20, 40, 30}, 1);
    _ui_view_add_window(hosted);
    ASSERT_NE(hosted->window, nullptr);
    EXPECT_EQ(hosted->window->root_view, hosted);
    EXPECT_EQ(plat_get_parent(hosted->window->native), top->native);
    EXPECT_FALSE(visible(hosted->window));
    _ui_view_set_hidden(hosted, 0);
    EXPECT_TRUE(visible(hosted->window));
    // Placed in the window's coordinates, through the windowless panel.
    EXPECT_EQ(hosted->window->rect.x, 30);
    EXPECT_EQ(hosted->window->rect.y, 30);
    _ui_view_set_hidden(panel, 1);
    EXPECT_FALSE(visible(hosted->window));
    _ui_view_set_hidden(panel, 0);
    EXPECT_TRUE(visible(hosted->window));
    // Moving the panel moves the window.
    const ui_point moved{50, 40};
    _ui_view_set_position(panel, &moved, 1, 1);
    EXPECT_EQ(hosted->window->rect.x, 70);
    EXPECT_EQ(hosted->window->rect.y, 60);
}

TEST_F(ViewWindowTest, OpaqueViewsInFrontCutAClipWindowsShape)
{
    ui_view* cover = add(root, {150, 0, 40, 40});
    ui_view* hosted = add(root, {10, 10, 100, 100});
    _ui_view_set_clip_window(hosted, 1);
    _ui_view_add_window(hosted);
    ASSERT_NE(hosted->window, nullptr);
    EXPECT_TRUE(shape_holds(hosted->window, 50, 50));
    const ui_point over{50, 50};
    _ui_view_set_position(cover, &over, 1, 1);
    EXPECT_TRUE(shape_holds(hosted->window, 5, 5));
    EXPECT_FALSE(shape_holds(hosted->window, 45, 45));
    EXPECT_TRUE(visible(hosted->window));
    // Covered whole: hidden.
    const ui_rect whole{0, 0, 200, 150};
    _ui_view_set_geometry(cover, &whole, 1, 1);
    EXPECT_FALSE(visible(hosted->window));
    const ui_rect away{150, 0, 40, 40};
    _ui_view_set_geometry(cover, &away, 1, 1);
    EXPECT_TRUE(visible(hosted->window));
    EXPECT_TRUE(shape_holds(hosted->window, 45, 45));
}

TEST_F(ViewWindowTest, NoWindowWithoutANativeWindowAbove)
{
    ui_view* lone_root = add(nullptr, {0, 0, 50, 50});
    ui_view* child = add(lone_root, {0, 0, 10, 10});
    _ui_view_add_window(child);
    EXPECT_EQ(child->window, nullptr);
}

TEST_F(ViewWindowTest, ScrollingRepaintsOnlyTheUncoveredRows)
{
    ui_view* list = add(root, {0, 0, 200, 150});
    (void)plat_validate_rect(top->native, nullptr);
    const ui_rect all{0, 0, 200, 150};
    _ui_view_scroll(list, &all, 0, 10);
    PlatHrgn update = plat_create_rect_rgn(0, 0, 0, 0);
    (void)plat_get_update_rgn(top->native, update, 0);
    PlatRect box{};
    (void)plat_get_rgn_box(update, &box);
    (void)plat_delete_object(update);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 200);
    EXPECT_EQ(box.bottom, 10);
}

TEST_F(ViewWindowTest, TheComponentOfANativeWindowIsItsRootViews)
{
    db_handle component = 0;
    root->component = 77;
    EXPECT_EQ(_ui_native_window_component(top->native, &component), 1);
    EXPECT_EQ(component, 77u);
    ui_window* bare = make(0, nullptr, {0, 0, 20, 20});
    EXPECT_EQ(_ui_native_window_component(bare->native, &component), 1);
    EXPECT_EQ(component, DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_native_window_component(uiplat::_uint_get_app_window(), &component), 0);
    // Only the native row answers.
    _ui_set_sysdep_row(UI_SYSDEP_ROW_NONE);
    EXPECT_EQ(_ui_native_window_component(top->native, &component), 0);
}

TEST_F(ViewWindowTest, TheTargetOfAMessageIsTheViewUnderThePointer)
{
    ui_view* button = add(root, {10, 10, 30, 20});
    button->component = 12;
    root->component = 5;
    PlatMsg message{};
    message.hwnd = top->native;
    message.message = PLAT_WM_LBUTTONDOWN;
    message.lparam = 15 | (15 << 16);
    db_handle component = 0;
    EXPECT_EQ(_ui_event_target_component(&message, &component), 1);
    EXPECT_EQ(component, 12u);
    message.lparam = 100 | (100 << 16);
    EXPECT_EQ(_ui_event_target_component(&message, &component), 1);
    EXPECT_EQ(component, 5u);
    message.hwnd = uiplat::_uint_get_app_window();
    EXPECT_EQ(_ui_event_target_component(&message, &component), 0);
}

// ---- The subclassed window procedure ------------------------------------------------------------

struct subclass_record {
    std::vector<std::string> calls;
    bool nest = false;
};

subclass_record& subclass_log()
{
    static subclass_record record;
    return record;
}

PlatLresult saved_procedure(PlatHwnd hwnd, uint32_t message, PlatWparam, PlatLparam)
{
    subclass_log().calls.push_back("saved:" + std::to_string(message));
    if (subclass_log().nest) {
        subclass_log().nest = false;
        (void)_uint_window_proc(hwnd, 0x7777, 0, 0);
    }
    return 5;
}

TEST_F(ViewWindowTest, AMessageInsideTheLoopsProcessingGoesStraightToTheSavedProcedure)
{
    subclass_log() = subclass_record{};
    ui_loop_queries loop{};
    loop.size = sizeof loop;
    loop.process_event = [](const PlatMsg* message, PlatWndProc previous, PlatLresult* out) {
        subclass_log().calls.push_back("loop:" + std::to_string(message->message));
        *out = previous(message->hwnd, message->message, message->wparam, message->lparam);
        return 0;
    };
    _ui_loop_set_queries(&loop);
    PlatHwnd hwnd = top->native;
    _uint_set_subclass_procedure(_uint_window_proc);
    _uint_set_window_proc(hwnd, saved_procedure);
    EXPECT_EQ(_uint_get_window_proc(hwnd), saved_procedure);
    subclass_log().nest = true;
    EXPECT_EQ(_uint_window_proc(hwnd, 0x7700, 0, 0), 5);
    EXPECT_EQ(subclass_log().calls,
              (std::vector<std::string>{"loop:30464", "saved:30464", "saved:30583"}));
    _uint_set_subclass_procedure(nullptr);
    _uint_set_window_proc(hwnd, _uint_main_window_proc);
    _ui_loop_set_queries(nullptr);
    platform_fill_install();
}

} // namespace
