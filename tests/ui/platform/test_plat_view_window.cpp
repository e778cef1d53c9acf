// Native windows of views on the layer's own windows (headless): a window
// follows its view's visibility, a clip_window view's window is shaped to
// what opaque views in front leave of it, scrolling a view leaves only the
// uncovered rows to paint, and the lookups of the native display level.
#include "tests/ui/platform/view_fixture.h"
#include "tests/ui/platform/window_fixture.h"
#include "ui/platform/internal/plat_view_state.h"
#include "ui/platform/plat_view.h"

namespace {

// These tests change view trees and read the outcome back through native calls: window style bits,
// window regions and update regions. The fixture supplies one shown top-level window with a root
// view filling it, and records further views as they are added so that teardown can destroy them.
// Tests hide, move, cover or destroy views, then compare the native window with the rectangles and
// window counts kept in the tree. The last test leaves geometry aside and sends a message through
// the subclassed window procedure, using a process-wide log to show which procedure ran.
struct ViewWindowTest : NativeWindowTest {
    ui_window* top = nullptr;
    ui_view* root = nullptr;
    std::vector<ui_view*> views;

    void SetUp() override
    {
        NativeWindowTest::SetUp();
        // The row is chosen before the first window is made. Under UI_SYSDEP_ROW_NONE the
        // component lookup tested below answers 0 even for a window of the layer.
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NATIVE);
        top = make(0, nullptr, {100, 80, 200, 150});
        ASSERT_NE(top, nullptr);
        _ui_window_set_hidden_many(&top, 1, 0, 0);
        root = add(nullptr, {0, 0, 200, 150});
        _ui_view_set_window(root, top);
    }
    void TearDown() override
    {
        // The root lets go of its window before any view is destroyed, because the window comes
        // from the base fixture and is not among the recorded views.
        _ui_view_set_window(root, nullptr);
        // A parent has to exist before a child can be added to it, so walking the list backwards
        // destroys children before their parents.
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
        // Written straight into the field, before the view has a window. A test that passes 1
        // therefore sees what _ui_view_add_window does with a view that is already hidden.
        view->hidden = hidden;
        return view;
    }
    static bool visible(const ui_window* window)
    {
        // Reads the window's own style bit, which does not depend on the windows above it. Hiding
        // a view without a window must thus have been carried down to the windows beneath it for
        // this to turn false.
        return (plat_get_window_long_ptr_w(window->native, PLAT_GWL_STYLE) & PLAT_WS_VISIBLE) != 0;
    }
    // Whether the window's shape holds the point (no shape: the whole window).
    static bool shape_holds(const ui_window* window, int32_t x, int32_t y)
    {
        // The query copies the window's region into an existing one, so an empty region is made
        // first and deleted once the point has been tested. Points are relative to the window's
        // own corner.
        PlatHrgn shape = plat_create_rect_rgn(0, 0, 0, 0);
        const int32_t kind = plat_get_window_rgn(window->native, shape);
        // A window without a region and one whose region is empty both take the last branch and
        // answer true. Complete covering is therefore checked with visible() and not with this
        // helper.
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
    // The panel between the two has no window of its own, so the nearest window above is the
    // root's.
    EXPECT_EQ(plat_get_parent(hosted->window->native), top->native);
    EXPECT_FALSE(visible(hosted->window));
    _ui_view_set_hidden(hosted, 0);
    EXPECT_TRUE(visible(hosted->window));
    // Placed in the window's coordinates, through the windowless panel.
    EXPECT_EQ(hosted->window->rect.x, 30);
    // The panel's (10, 10) plus the view's (20, 20) inside it gives (30, 30).
    EXPECT_EQ(hosted->window->rect.y, 30);
    // The hosted view's own hidden state stays 0 here, which is why showing the panel again is
    // enough to bring the window back.
    _ui_view_set_hidden(panel, 1);
    EXPECT_FALSE(visible(hosted->window));
    _ui_view_set_hidden(panel, 0);
    EXPECT_TRUE(visible(hosted->window));
    // Moving the panel moves the window.
    const ui_point moved{50, 40};
    _ui_view_set_position(panel, &moved, 1, 1);
    // The panel's new (50, 40) plus the unchanged (20, 20) gives (70, 60).
    EXPECT_EQ(hosted->window->rect.x, 70);
    EXPECT_EQ(hosted->window->rect.y, 60);
}

TEST_F(ViewWindowTest, OpaqueViewsInFrontCutAClipWindowsShape)
{
    // Siblings made earlier stand in front of later ones, so the cover has to be added before the
    // hosted view. It starts at x = 150, clear of the hosted view, which ends at x = 110.
    ui_view* cover = add(root, {150, 0, 40, 40});
    ui_view* hosted = add(root, {10, 10, 100, 100});
    _ui_view_set_clip_window(hosted, 1);
    _ui_view_add_window(hosted);
    ASSERT_NE(hosted->window, nullptr);
    EXPECT_TRUE(shape_holds(hosted->window, 50, 50));
    // At (50, 50) in the root the cover takes (40, 40) to (80, 80) of a window placed at (10, 10).
    // The point (5, 5) stays in the shape and (45, 45) is cut out.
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
    // This root is not given a window, so a child's window would have no native parent; the
    // request leaves the child's window pointer null.
    ui_view* lone_root = add(nullptr, {0, 0, 50, 50});
    ui_view* child = add(lone_root, {0, 0, 10, 10});
    _ui_view_add_window(child);
    EXPECT_EQ(child->window, nullptr);
}

// A panel of many siblings holding two shaped windows, one nested in a
// child in the middle, one at the back, both partly under an opaque view
// at the front, torn down in each order a dialog's views may go away in:
// removing the cover gives the windows behind it back their whole shape,
// and afterwards no window, count, link or global pointer of the tree is
// left (the records kept alive by the test are inert).
TEST_F(ViewWindowTest, ATornDownTreeLeavesNothingBehind)
{
    // FRONT_FIRST follows the order of creation and BACK_FIRST reverses it, both ending with the
    // panel. PANEL_FIRST destroys the panel while its children still hang on it, then goes through
    // them in order of creation.
    enum Order { FRONT_FIRST, BACK_FIRST, PANEL_FIRST };
    for (const Order order : {FRONT_FIRST, BACK_FIRST, PANEL_FIRST}) {
        SCOPED_TRACE(order);
        // Index of this round's panel. With the root alone in the list it is 1, and the 85 views
        // of the round fill 1 to 85.
        const size_t first = views.size();
        ui_view* panel = add(root, {0, 0, 200, 150});
        ui_view* cover = add(panel, {0, 0, 150, 60});
        // These fillers lie at x = 160 or beyond, clear of both shaped windows. They lengthen the
        // sibling list without changing a shape.
        for (int i = 0; i < 40; ++i)
            (void)add(panel, {160 + i % 8, 100, 5, 5});
        ui_view* box = add(panel, {120, 0, 80, 80});
        ui_view* inner = add(box, {0, 0, 40, 40});
        for (int i = 0; i < 40; ++i)
            (void)add(panel, {160, 110 + i % 8, 5, 5});
        ui_view* back = add(panel, {10, 10, 100, 100});
        // Native handles are copied out now because the window records cannot be reached through
        // the views once those are torn down.
        std::vector<PlatHwnd> natives;
        for (ui_view* hosted : {inner, back}) {
            _ui_view_set_clip_window(hosted, 1);
            _ui_view_add_window(hosted);
            ASSERT_NE(hosted->window, nullptr);
            natives.push_back(hosted->window->native);
        }
        EXPECT_EQ(panel->windows, 2);
        // A view's count includes its own window: two below the panel plus the root's own.
        EXPECT_EQ(root->windows, 3);
        // The cover hides (20, 20) of the back window and (5, 5) of the inner one.
        EXPECT_FALSE(shape_holds(back->window, 20, 20));
        // In panel coordinates the cover ends at (150, 60). Point (5, 5) of the inner window is
        // (125, 5) and lies under it, while (20, 60) of the back window is (30, 70) and lies below
        // it.
        EXPECT_FALSE(shape_holds(inner->window, 5, 5));
        EXPECT_TRUE(shape_holds(back->window, 20, 60));
        (void)_ui_view_set_pointer(_ui_view_pointer(UI_VIEW_HOVER), inner);
        // The extra reference taken on each view keeps its record readable after destruction, so
        // the fields can be checked at the end.
        const std::vector<ui_view*> kept(views.begin() + static_cast<std::ptrdiff_t>(first), views.end());
        for (ui_view* view : kept)
            _ui_view_retain(view);

        if (order == PANEL_FIRST)
            _ui_view_destroy(&views[first]);
        const size_t last = views.size() - 1;
        for (size_t step = first + 1; step <= last; ++step) {
            // With first 1 and last 85, BACK_FIRST maps step 2 to index 85 and step 85 to index 2.
            // The panel is left out in either direction.
            const size_t at = order == BACK_FIRST ? last - (step - first - 1) : step;
            const bool was_cover = views[at] == cover;
            _ui_view_destroy(&views[at]);
            // In this order alone both windows still exist when the cover goes. BACK_FIRST has
            // destroyed them by then, and PANEL_FIRST has already taken the tree apart.
            if (was_cover && order == FRONT_FIRST) {
                EXPECT_TRUE(shape_holds(back->window, 20, 20));
                EXPECT_TRUE(shape_holds(inner->window, 5, 5));
            }
        }
        // Under PANEL_FIRST this is the second call for the same slot, and it must not take away
        // the test's reference: the count checked below is still 1.
        _ui_view_destroy(&views[first]);

        EXPECT_EQ(root->first_child, nullptr);
        EXPECT_EQ(root->windows, 1);
        // The hover pointer was set to the inner view above, so its destruction has to clear it.
        EXPECT_EQ(_ui_view_get_hover(), nullptr);
        for (PlatHwnd native : natives)
            EXPECT_EQ(plat_is_window(native), 0);
        for (ui_view* view : kept) {
            EXPECT_EQ(_ui_view_is_live(view), 0);
            EXPECT_EQ(view->refs, 1);
            EXPECT_EQ(view->parent, nullptr);
            EXPECT_EQ(view->first_child, nullptr);
            EXPECT_EQ(view->window, nullptr);
            EXPECT_EQ(view->windows, 0);
            _ui_view_release(view);
        }
        // The records were just released for good, so their slots are cut off before the next
        // round or TearDown walks the list.
        views.resize(first);
    }
}

// A subtree moved to another parent takes its window with it: the counts
// of both chains follow, and a view moved over the window in its new
// place shapes it.
TEST_F(ViewWindowTest, AWindowMovedWithItsSubtreeIsShapedInItsNewPlace)
{
    ui_view* left = add(root, {0, 0, 100, 150});
    ui_view* right = add(root, {100, 0, 100, 150});
    ui_view* holder = add(left, {0, 0, 60, 60});
    ui_view* hosted = add(holder, {0, 0, 60, 60});
    _ui_view_set_clip_window(hosted, 1);
    _ui_view_add_window(hosted);
    ASSERT_NE(hosted->window, nullptr);
    EXPECT_EQ(left->windows, 1);
    (void)_ui_view_insert(holder, right, UI_VIEW_INSERT_BEFORE, nullptr);
    EXPECT_EQ(left->windows, 0);
    EXPECT_EQ(right->windows, 1);
    // Moving the holder shifts one window from left to right, so the root's total stays at its own
    // window plus the hosted one.
    EXPECT_EQ(root->windows, 2);
    // A newly added view goes behind its siblings. Inserting it after no sibling then brings it to
    // the front, which the cut in the hosted window's shape further down depends on.
    ui_view* cover = add(right, {0, 100, 30, 30});
    (void)_ui_view_insert(cover, right, UI_VIEW_INSERT_AFTER, nullptr);
    EXPECT_TRUE(shape_holds(hosted->window, 10, 10));
    const ui_point over{0, 0};
    _ui_view_set_position(cover, &over, 1, 1);
    EXPECT_FALSE(shape_holds(hosted->window, 10, 10));
    EXPECT_TRUE(shape_holds(hosted->window, 40, 40));
    _ui_view_drop_window(hosted);
    EXPECT_EQ(right->windows, 0);
    EXPECT_EQ(root->windows, 1);
}

TEST_F(ViewWindowTest, ScrollingRepaintsOnlyTheUncoveredRows)
{
    ui_view* list = add(root, {0, 0, 200, 150});
    (void)plat_validate_rect(top->native, nullptr);
    const ui_rect all{0, 0, 200, 150};
    _ui_view_scroll(list, &all, 0, 10);
    // The top window was validated before the scroll, so what is pending now comes from the scroll
    // alone: moving the content down by 10 leaves a strip 200 wide and 10 high at the top.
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
    // The result says whether the window belongs to the layer, and the component is reported apart
    // from it. A window without a root view still gives 1, with DB_HANDLE_ERROR as the component.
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
    // The position is packed with x in the low 16 bits and y in the high 16. Point (15, 15) falls
    // inside the button, which spans (10, 10) to (40, 30); (100, 100) further down hits the root
    // alone.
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
    // Asks saved_procedure to send one nested message, and is spent by doing so.
    bool nest = false;
};

// Window procedures and captureless lambdas are plain function pointers and carry no state, so the
// log they share lives in a function-local static.
subclass_record& subclass_log()
{
    static subclass_record record;
    return record;
}

PlatLresult saved_procedure(PlatHwnd hwnd, uint32_t message, PlatWparam, PlatLparam)
{
    subclass_log().calls.push_back("saved:" + std::to_string(message));
    if (subclass_log().nest) {
        // Cleared before the nested call, because that message arrives here too and would
        // otherwise nest without end.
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
    // Plays the loop's part: it logs the message, hands it to the procedure it was given and
    // passes the result back through out.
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
    // The 5 comes from saved_procedure and travels back through the loop callback's out parameter.
    EXPECT_EQ(_uint_window_proc(hwnd, 0x7700, 0, 0), 5);
    // 0x7700 is 30464 and 0x7777 is 30583. The nested message has a "saved" entry but no "loop"
    // entry, which shows that it bypassed the callback.
    EXPECT_EQ(subclass_log().calls,
              (std::vector<std::string>{"loop:30464", "saved:30464", "saved:30583"}));
    // The subclass procedure and the loop queries outlive the test, so they are cleared here, and
    // the window gets the main procedure back before the fixture destroys it.
    _uint_set_subclass_procedure(nullptr);
    _uint_set_window_proc(hwnd, _uint_main_window_proc);
    _ui_loop_set_queries(nullptr);
    platform_fill_install();
}

} // namespace
