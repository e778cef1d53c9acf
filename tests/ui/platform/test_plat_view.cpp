// The view record and tree: defaults, insertion and its repaint answer,
// the setters' clamping and single invalidation, destruction of a view
// still referenced, and coordinates across trees.
#include <functional>

#include "tests/ui/platform/view_fixture.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/platform/plat_start.h"

namespace {

TEST(ViewRecord, NullTableGivesHiddenOpaqueDefaults)
{
    // Size 0 and a null table are both accepted; the view then takes the shared default handlers.
    ui_view* view = _ui_view_create(0, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->defaults, _ui_view_defaults());
    // The creator holds the first reference, which _ui_view_destroy gives up.
    EXPECT_EQ(view->refs, 1);
    EXPECT_EQ(view->hidden, 1);
    EXPECT_EQ(view->opaque, 1);
    EXPECT_EQ(view->alpha, 255);
    EXPECT_EQ(view->cursor, static_cast<int32_t>(DB_HANDLE_ERROR));
    EXPECT_EQ(view->component, DB_HANDLE_ERROR);
    ui_view_event event{};
    event.type = UI_EVENT_LEFT_PRESS;
    // Even a view made without a table has a callable function in each slot, so the handlers can
    // be called without a null check.
    for (UiViewHandlerFn* handler : view->handlers)
        EXPECT_EQ(handler(view, &event), 0);
    _ui_view_destroy(&view);
    EXPECT_EQ(view, nullptr);
}

TEST(ViewRecord, TableSlotsReplaceOnlyTheirDefaults)
{
    ui_view_handler_table table{};
    table.slots[4] = [](ui_view*, void*) { return 7; };
    // The size covers the base record plus 16 bytes that belong to the caller.
    ui_view* view = _ui_view_create(UI_VIEW_BASE_SIZE + 16, &table);
    EXPECT_EQ(view->handlers[4](view, nullptr), 7);
    // Slot 3 was left null in the table, and a null slot keeps its default.
    EXPECT_EQ(view->handlers[3], _ui_view_defaults()->handlers[3]);
    _ui_view_destroy(&view);
}

TEST_F(ViewTest, InsertionRefusesItselfForeignSiblingsAndCycles)
{
    ui_view* parent = make(nullptr, {0, 0, 100, 100});
    ui_view* other = make(nullptr, {0, 0, 100, 100});
    ui_view* a = make(parent, {0, 0, 10, 10});
    ui_view* foreign = make(other, {0, 0, 10, 10});
    // A 0 means that no repaint is needed, and it is also the answer to a refused insertion. The
    // parent is therefore checked separately to show that nothing moved.
    EXPECT_EQ(_ui_view_insert(a, parent, UI_VIEW_INSERT_BEFORE, a), 0);
    EXPECT_EQ(_ui_view_insert(a, parent, UI_VIEW_INSERT_AFTER, foreign), 0);
    EXPECT_EQ(a->parent, parent);
    // A view under its own child would make a loop of parents.
    EXPECT_EQ(_ui_view_insert(parent, a, UI_VIEW_INSERT_BEFORE, nullptr), 0);
    EXPECT_EQ(parent->parent, nullptr);
    EXPECT_EQ(_ui_view_insert(nullptr, parent, 0, nullptr), 0);
}

// A view moved to another parent goes to its front and paints there; the
// global pointers let it go; a parent inside the view is refused.
TEST_F(ViewTest, SettingTheParentMovesTheViewToTheFrontAndRepaintsIt)
{
    ui_view* root = make(nullptr, {0, 0, 100, 100}, 0);
    ui_view* from = make(root, {0, 0, 50, 50});
    ui_view* to = make(root, {50, 50, 50, 50});
    ui_view* kept = make(to, {0, 0, 10, 10});
    ui_view* view = make(from, {5, 5, 20, 20});
    ui_view* child = make(view, {0, 0, 5, 5});
    (void)_ui_view_set_pointer(_ui_view_pointer(UI_VIEW_HOVER), view);
    // Drops the calls logged while the tree was built, so the count below belongs to the move
    // alone.
    view_log().row.clear();
    EXPECT_EQ(_ui_view_set_parent(view, to), 0);
    EXPECT_EQ(view->parent, to);
    EXPECT_EQ(to->first_child, view);
    EXPECT_EQ(view->next, kept);
    EXPECT_EQ(from->first_child, nullptr);
    // The view was the hover view before the move; changing its parent clears that pointer.
    EXPECT_EQ(_ui_view_get_hover(), nullptr);
    // Its new place, in the window: the parent's offset and its own.
    ASSERT_EQ(view_row_count("invalidate"), 1);
    // 50 for the new parent plus 5 for the view gives 55. The view keeps its position relative to
    // its parent.
    EXPECT_EQ(view_log().row[0].box.x, 55);
    EXPECT_EQ(view_log().row[0].box.y, 55);
    EXPECT_EQ(view_log().row[0].box.width, 20);
    // Already there: nothing to repaint.
    view_log().row.clear();
    // Moving to the present parent counts as success and answers 0, whereas the refused moves
    // below answer -1.
    EXPECT_EQ(_ui_view_set_parent(view, to), 0);
    EXPECT_EQ(view_row_count("invalidate"), 0);
    // Under itself or its own child, or without a view or parent.
    EXPECT_EQ(_ui_view_set_parent(view, child), -1);
    EXPECT_EQ(_ui_view_set_parent(view, view), -1);
    EXPECT_EQ(_ui_view_set_parent(nullptr, to), -1);
    EXPECT_EQ(_ui_view_set_parent(view, nullptr), -1);
    // After the refusals the tree must be as it was, with no half-done unlinking.
    EXPECT_EQ(view->parent, to);
    EXPECT_EQ(child->parent, view);
}

TEST_F(ViewTest, MovingPastAnOverlappingSiblingNeedsARepaint)
{
    ui_view* parent = make(nullptr, {0, 0, 100, 100});
    ui_view* front = make(parent, {0, 0, 30, 30});
    ui_view* middle = make(parent, {50, 50, 10, 10});
    ui_view* back = make(parent, {20, 20, 30, 30});
    // make adds a new view at the back, so the order is front, middle, back. The first child is
    // the front one.
    ASSERT_EQ(parent->first_child, front);
    ASSERT_EQ(parent->last_child, back);
    // Past the middle, which it does not overlap, then already there.
    EXPECT_EQ(_ui_view_insert(front, parent, UI_VIEW_INSERT_AFTER, middle), 0);
    EXPECT_EQ(_ui_view_insert(front, parent, UI_VIEW_INSERT_AFTER, middle), 0);
    // To the back, past the overlapping one.
    EXPECT_EQ(_ui_view_insert(front, parent, UI_VIEW_INSERT_BEFORE, nullptr), 1);
    EXPECT_EQ(parent->last_child, front);
    EXPECT_EQ(front->prev, back);
    EXPECT_EQ(back->next, front);
    // And to the front again.
    EXPECT_EQ(_ui_view_insert(front, parent, UI_VIEW_INSERT_AFTER, nullptr), 1);
    EXPECT_EQ(parent->first_child, front);
    EXPECT_EQ(front->next, middle);
    EXPECT_EQ(back->next, nullptr);
    // Forward past a sibling it does not overlap, from the back.
    EXPECT_EQ(_ui_view_insert(middle, parent, UI_VIEW_INSERT_BEFORE, nullptr), 0);
    EXPECT_EQ(parent->last_child, middle);
}

TEST_F(ViewTest, AlphaIsClampedAndZeroHidesTheArea)
{
    ui_view* root = make(nullptr, {0, 0, 100, 100}, 0);
    ui_view* view = make(root, {10, 10, 20, 20});
    _ui_view_set_alpha(view, 300);
    EXPECT_EQ(view->alpha, 255);
    view_log().row.clear();
    // Clamped to 0. The area is invalidated although the view itself will no longer paint, because
    // what it covered has to appear.
    _ui_view_set_alpha(view, -5);
    EXPECT_EQ(view->alpha, 0);
    // What the view painted goes away.
    ASSERT_EQ(view_row_count("invalidate"), 1);
    EXPECT_EQ(view_log().row[0].box.x, 10);
    EXPECT_EQ(view_log().row[0].box.width, 20);
    _ui_view_set_alpha(view, 128);
    // The log was not cleared in between, so 2 means one more invalidation, for the step from 0 to
    // 128.
    EXPECT_EQ(view_row_count("invalidate"), 2);
}

TEST_F(ViewTest, SettingTheSameValueTwiceInvalidatesOnce)
{
    ui_view* root = make(nullptr, {0, 0, 100, 100}, 0);
    ui_view* view = make(root, {10, 10, 20, 20});
    // want is the number of invalidations after the first call; the second call with the same
    // value must not add to it.
    struct Case {
        const char* name;
        std::function<void()> set;
        int want;
    };
    const ui_point position{30, 30};
    const ui_rect geometry{5, 5, 40, 40};
    const ui_size size{25, 25};
    // The cases share one view and run in this order, so each starts from the state the previous
    // one left: "shown" needs "hidden" before it, and the alpha case needs the view visible again.
    // The geometry case expects two invalidations, where a change of position or size alone
    // expects one.
    const Case cases[] = {
        {"position", [&] { _ui_view_set_position(view, &position, 1, 0); }, 1},
        {"geometry", [&] { _ui_view_set_geometry(view, &geometry, 1, 1); }, 2},
        {"size", [&] { _ui_view_set_size(view, &size, 1, 0); }, 1},
        {"hidden", [&] { _ui_view_set_hidden(view, 1); }, 1},
        {"shown", [&] { _ui_view_set_hidden(view, 0); }, 1},
        {"alpha", [&] { _ui_view_set_alpha(view, 100); }, 1},
        {"opaque", [&] { _ui_view_set_opaque(view, 0); }, 0},
        {"cursor", [&] { _ui_view_set_cursor(view, nullptr); }, 0},
    };
    for (const Case& c : cases) {
        view_log().row.clear();
        c.set();
        EXPECT_EQ(view_row_count("invalidate"), c.want) << c.name;
        // Repeats the call without clearing the log, so an invalidation for an unchanged value
        // would raise the count.
        c.set();
        EXPECT_EQ(view_row_count("invalidate"), c.want) << c.name << " again";
    }
}

TEST_F(ViewTest, DestroyingAReferencedViewLeavesAnInertRecord)
{
    ui_view* root = make(nullptr, {0, 0, 100, 100}, 0);
    ui_view* view = make(root, {10, 10, 20, 20});
    ui_view* child = make(view, {0, 0, 5, 5});
    forget(view);
    // A second pointer is needed because destroying sets the caller's own pointer to null. With
    // the retain below it, the count is 2 before the destruction and 1 after it.
    ui_view* kept = view;
    _ui_view_retain(kept);
    (void)_ui_view_set_pointer(_ui_view_pointer(UI_VIEW_HOVER), view);
    view_log().row.clear();
    _ui_view_destroy(&view);
    EXPECT_EQ(view, nullptr);
    // Hidden while still linked: its area was invalidated.
    EXPECT_EQ(view_row_count("invalidate"), 1);
    // A null defaults pointer marks the destroyed record, while its memory stays until the last
    // reference is released.
    EXPECT_EQ(kept->defaults, nullptr);
    EXPECT_EQ(kept->refs, 1);
    EXPECT_EQ(kept->hidden, 1);
    EXPECT_EQ(kept->parent, nullptr);
    EXPECT_EQ(root->first_child, nullptr);
    EXPECT_EQ(kept->first_child, nullptr);
    // The child is cut loose and not destroyed along with its parent, so whoever holds it must
    // still free it.
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(_ui_view_get_hover(), nullptr);
    // The handlers are back to the defaults, so a call through the kept pointer still lands in a
    // valid function.
    EXPECT_EQ(kept->handlers[4], _ui_view_defaults()->handlers[4]);
    EXPECT_EQ(_ui_view_is_live(kept), 0);
    // A second destruction only releases the caller's reference.
    ui_view* again = kept;
    // Raises the count to 2 so that the second destruction can take one reference and leave the
    // record readable for the check.
    _ui_view_retain(kept);
    _ui_view_destroy(&again);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(kept->refs, 1);
    _ui_view_release(kept);
}

TEST_F(ViewTest, CoordinatesCrossTreesThroughTheRootWindows)
{
    // Two separate trees, each the root of its own window, so a point can pass between them only
    // by way of the screen.
    ui_view* first = make(nullptr, {0, 0, 200, 150}, 0);
    ui_view* second = make(nullptr, {0, 0, 200, 150}, 1);
    ui_view* a = make(first, {10, 20, 50, 50});
    ui_view* inner = make(a, {5, 5, 10, 10});
    ui_view* b = make(second, {30, 40, 50, 50});
    struct Case {
        ui_view* target;
        ui_view* source;
        ui_point want;
    };
    // (1, 2) in inner is (16, 27) in the first tree, screen (116, 77), and
    // the second window lies at (400, 70).
    const Case cases[] = {
        {inner, inner, {1, 2}},
        {nullptr, inner, {16, 27}},
        {first, inner, {16, 27}},
        {b, inner, {116 - 400 - 30, 77 - 70 - 40}},
        {second, inner, {116 - 400, 77 - 70}},
    };
    for (const Case& c : cases) {
        ui_point point{1, 2};
        _ui_view_translate_coords(c.target, c.source, &point.x, &point.y);
        EXPECT_EQ(point.x, c.want.x);
        EXPECT_EQ(point.y, c.want.y);
    }
    // The result for b from the table, sent back the other way, must give the starting point (1,
    // 2) again.
    ui_point back{116 - 400 - 30, 77 - 70 - 40};
    _ui_view_translate_coords(inner, b, &back.x, &back.y);
    EXPECT_EQ(back.x, 1);
    EXPECT_EQ(back.y, 2);
}

TEST_F(ViewTest, AncestorQueries)
{
    ui_view* root = make(nullptr, {0, 0, 100, 100}, 0);
    ui_view* a = make(root, {0, 0, 50, 50});
    ui_view* a1 = make(a, {0, 0, 10, 10});
    ui_view* b = make(root, {50, 50, 50, 50});
    ui_view* lone = make(nullptr, {0, 0, 10, 10});
    EXPECT_EQ(_ui_view_common_ancestor(a1, b), root);
    // A view counts as its own ancestor, so the common ancestor of a child and its parent is the
    // parent itself.
    EXPECT_EQ(_ui_view_common_ancestor(a1, a), a);
    EXPECT_EQ(_ui_view_common_ancestor(a1, lone), nullptr);
    EXPECT_EQ(_ui_view_common_ancestor(nullptr, a), nullptr);
    // The view comes first and the supposed ancestor second; swapping them changes the answer, as
    // the third check shows.
    EXPECT_EQ(_ui_view_is_ancestor(a1, root), 1);
    EXPECT_EQ(_ui_view_is_ancestor(a1, a1), 1);
    EXPECT_EQ(_ui_view_is_ancestor(a, a1), 0);
    EXPECT_EQ(_ui_view_root(a1), root);
    EXPECT_EQ(_ui_view_root_window(a1), &windows[0]);
    EXPECT_EQ(_ui_view_window(a1), &windows[0]);
    // A tree without a window is allowed, so callers have to expect null here.
    EXPECT_EQ(_ui_view_window(lone), nullptr);
}

} // namespace

namespace {

TEST_F(ViewTest, TheLayersBelowReachViewsThroughThePlatformTable)
{
    ui_view* root = make(nullptr, {0, 0, 200, 150}, 0);
    ui_view* child = make(root, {10, 20, 50, 50});
    child->component = 31;
    // Needed before the _ui_krn_ calls below, which reach the view functions through the platform
    // table.
    _ui_platform_start();
    // Given in the coordinates of the root. The child covers 10 to 60 across and 20 to 70 down, so
    // the point lies inside it.
    const ui_point inside{15, 25};
    EXPECT_EQ(_ui_krn_view_hit_test(root, &inside), child);
    EXPECT_EQ(_ui_krn_window_root_view(&windows[0]), root);
    EXPECT_EQ(_ui_krn_view_owner(child), 31u);
    // A null view has no owner and answers the error handle, so 0 is not the mark for a missing
    // component.
    EXPECT_EQ(_ui_krn_view_owner(nullptr), DB_HANDLE_ERROR);
    int32_t x = 1;
    int32_t y = 2;
    // A null target means the root: (1, 2) plus the child's offset (10, 20) gives (11, 22).
    EXPECT_EQ(_ui_krn_view_translate_coords(nullptr, child, &x, &y), 0);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 22);
    // Continues with the same x and y. The window lies at (100, 50), so (11, 22) becomes (111, 72)
    // on the screen.
    EXPECT_EQ(_ui_krn_window_translate_coords(nullptr, &windows[0], &x, &y), 0);
    EXPECT_EQ(x, 111);
    EXPECT_EQ(y, 72);
    ui_rect geometry{};
    EXPECT_EQ(_ui_krn_view_get_geometry(child, &geometry), 0);
    EXPECT_EQ(geometry.y, 20);
    EXPECT_EQ(_ui_krn_view_is_hidden(child), 0);
    EXPECT_EQ(_ui_krn_view_set_hidden(child, 1), 0);
    EXPECT_EQ(child->hidden, 1);
    EXPECT_EQ(_ui_view_get_parent(child), root);
    EXPECT_EQ(_ui_view_get_window(root), &windows[0]);
    // Removes the queries again, as the platform table outlasts this test.
    _ui_plat_set_queries(nullptr);
}

} // namespace
