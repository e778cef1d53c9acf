// This module implements the operations a Layout answers: adding, copying,
// moving and deleting children at run time, reading and changing a child's
// place in the grid, reading and resetting the grid, the font and the
// content size. Arguments arrive as the operation's run of 8-byte slots.
#include <cstring>

#include "ui/components/containers/internal/layout_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_grid_items.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace layout;

namespace {

// The steps after a child was made: managed with a managed layout, then
// laid out. 0, or -1 (the child deleted when it could not be managed).
int finish_new_child(const char* caller, db_handle layout, db_handle child)
{
    // The query has three outcomes: -1 for failure, 0 for an unmanaged layout, anything else for a
    // managed one. On failure the new child is deleted, so a caller that sees -1 here has no
    // half-added child left behind.
    const int managed = _ui_krn_is_managed(layout);
    if (managed == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error determining if Layout <%s> is realized", caller, path(layout));
        (void)_ui_krn_delete_component_by_handle(layout, child);
        return -1;
    }
    // Under an unmanaged layout the child stays as a database entry: it is neither managed nor
    // laid out here, and that counts as success.
    if (managed == 0)
        return 0;
    if (_ui_krn_manage_sub_tree(child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error creating instance of component <%s>", caller, path(child));
        (void)_ui_krn_delete_component_by_handle(layout, child);
        return -1;
    }
    // A private child, or one that holds ATTR_REDRAW set to false, is managed without a new layout
    // pass. A child that does not hold the attribute at all is laid out, so absence counts as
    // true.
    if (is_private(child) || (holds(child, ATTR_REDRAW) && !flag(child, ATTR_REDRAW)))
        return 0;
    // The child is already managed at this point. A failure here reports -1 but leaves the child
    // in place, unlike the two failures above, which delete it.
    if (layout_child_resized(layout, child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to do child_resized_Op on Layout <%s>", caller, path(layout));
        return -1;
    }
    return 0;
}

// Passed to the shared grid routines so that they can work for a Layout: it carries the kind's
// name, a message category and the function that turns a handle into a path.
const krn_grid_container s_layout_kind = {"Layout", UIMSG_USER, path};

int layout_add_component(db_handle layout, const ui_attr_slot* arguments)
{
    static const char* const caller = "layout_add_component";
    db_handle child = DB_HANDLE_ERROR;
    if (_ui_krn_grid_add_child(&s_layout_kind, layout, arguments, caller, &child) == -1)
        return -1;
    // The grid routine can succeed without handing back a child. The handle then still has its
    // initial DB_HANDLE_ERROR, there is nothing to manage, and the operation returns 0.
    return child != DB_HANDLE_ERROR ? finish_new_child(caller, layout, child) : 0;
}

int layout_copy_component(db_handle layout, const ui_attr_slot* arguments)
{
    static const char* const caller = "layout_copy_component";
    db_handle copy = DB_HANDLE_ERROR;
    if (_ui_krn_grid_copy_child(&s_layout_kind, layout, arguments, caller, &copy) == -1)
        return -1;
    // A copy takes the same last steps as an added child, including its deletion when it cannot be
    // managed.
    return finish_new_child(caller, layout, copy);
}

int reparent_component(db_handle layout, const ui_attr_slot* arguments)
{
    db_handle component = DB_HANDLE_ERROR;
    const int moved = _ui_krn_grid_reparent_child(&s_layout_kind, layout, _ui_krn_get_device(layout), arguments,
                                                  "layout_reparent_component", &component);
    // Only a result of 1 continues to the layout pass. Any other value, -1 included, goes back to
    // the caller unchanged.
    if (moved != 1)
        return moved;
    // A new layout pass is needed only when the layout is managed and the moved component is a
    // non-private one that occupies the grid.
    if (flag(layout, ATTR_MANAGED) && !is_private(component) && _ui_krn_comp_in_grid(component) == 1)
        return layout_child_resized(layout, component);
    return 0;
}

int layout_delete_component(db_handle layout, const ui_attr_slot* arguments)
{
    static const char* const caller = "layout_delete_component";
    const char* name = text_arg(arguments[0]);
    // The name is checked before anything is changed, so a null name leaves the layout untouched.
    if (name == nullptr) {
        uimsg_error(UIMSG_USER, "Layout DeleteComponent: New component name is NULL");
        return -1;
    }
    if (_ui_krn_delete_component(layout, name) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to delete '%s' from Layout '%s'", caller, name, path(layout));
        return -1;
    }
    const int managed = _ui_krn_is_managed(layout);
    if (managed == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error determining if Layout <%s> is realized", caller, path(layout));
        return -1;
    }
    // The deleted child has no handle to pass any more, so DB_HANDLE_ERROR asks for a layout pass
    // without naming a child, as reset_grid does. The deletion stands even if this pass fails.
    if (managed == 1 && layout_child_resized(layout, DB_HANDLE_ERROR) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to do child_resized_Op on Layout <%s>", caller, path(layout));
        return -1;
    }
    return 0;
}

int get_grid_size(db_handle layout, const ui_attr_slot* arguments)
{
    int32_t rows = 0;
    int32_t columns = 0;
    if (_ui_krn_grid_counts(&s_layout_kind, layout, text_arg(arguments[0]), &rows, &columns) == -1)
        return -1;
    // The output order is the reverse of the order _ui_krn_grid_counts uses: columns go through
    // slot 1 and rows through slot 2. A grid of 3 rows and 5 columns stores 5, then 3. A null
    // output pointer skips that value.
    if (auto* out = out_arg<int32_t>(arguments[1]))
        *out = columns;
    if (auto* out = out_arg<int32_t>(arguments[2]))
        *out = rows;
    return 0;
}

int reset_grid(db_handle layout)
{
    (void)_ui_krn_reset_grid(layout);
    // The returned value is that of the layout pass; the result of the reset itself is not passed
    // on.
    return layout_child_resized(layout, DB_HANDLE_ERROR);
}

int layout_item_modify(db_handle layout, const ui_attr_slot* arguments)
{
    db_handle child = DB_HANDLE_ERROR;
    if (_ui_krn_grid_item_modify(&s_layout_kind, layout, arguments, UIMSG_UI_INTERNAL, &child) == -1)
        return -1;
    (void)set_int(child, ATTR_RESIZED, 0);
    // ATTR_RESIZED is set to 0 on the child before this call, so the layout pass runs with the
    // flag already cleared.
    return layout_child_resized(layout, child);
}

int layout_set_font(db_handle layout, const ui_attr_slot* arguments)
{
    // The font can be changed here only before the layout is managed. Afterwards the call does
    // nothing and still returns 0.
    if (flag(layout, ATTR_MANAGED))
        return 0;
    double size = 0;
    // The slot holds the bit pattern of a double, not an integer value, so the bytes are copied. A
    // size of 12.0 is stored as 0x4028000000000000, which a numeric cast would turn into about
    // 4.6e18.
    std::memcpy(&size, &arguments[2], sizeof size);
    (void)_ui_font_update_component(layout, text_arg(arguments[0]), static_cast<int32_t>(arguments[1]), size);
    return 0;
}

// Takes the outer size, or the minimum outer size, and subtracts the decoration on both sides. A
// width of 200 with 6 on the left and 6 on the right gives 188. Attributes that are not set count
// as 0.
int layout_content_size(db_handle layout, const ui_attr_slot* arguments, bool minimum)
{
    const int32_t width = int_or(layout, minimum ? ATTR_MIN_WIDTH : ATTR_WIDTH, 0);
    const int32_t height = int_or(layout, minimum ? ATTR_MIN_HEIGHT : ATTR_HEIGHT, 0);
    if (auto* out = out_arg<int32_t>(arguments[0]))
        *out = width - int_or(layout, ATTR_LEFT_DECOR, 0) - int_or(layout, ATTR_RIGHT_DECOR, 0);
    if (auto* out = out_arg<int32_t>(arguments[1]))
        *out = height - int_or(layout, ATTR_TOP_DECOR, 0) - int_or(layout, ATTR_BOTTOM_DECOR, 0);
    return 0;
}

int display_text(db_handle layout, const ui_attr_slot* arguments)
{
    const auto* point = out_arg<ui_point>(arguments[0]);
    if (auto* rect = out_arg<ui_rect>(arguments[1])) {
        ui_rect label = {0, 0, 0, 0};
        // The hit test includes the left and top edges and excludes the right and bottom ones: a
        // label at x 10 with width 50 covers 10 to 59. Without a point or a label the answer is an
        // empty rectangle.
        const bool inside = point != nullptr && label_rect(layout, int_or(layout, ATTR_WIDTH, 0), &label) &&
                            point->x >= label.x && point->x < label.x + label.width && point->y >= label.y &&
                            point->y < label.y + label.height;
        *rect = inside ? label : ui_rect{0, 0, 0, 0};
    }
    if (auto* text = out_arg<char16_t*>(arguments[2])) {
        char16_t* copy = nullptr;
        // The label text is reported only for a decorated layout; otherwise the caller receives
        // null. The help text below has no such condition.
        if (int_or(layout, ATTR_DECORATED, 0) != 0)
            (void)_ui_attr_inquire(layout, ATTR_LABEL, &copy);
        *text = copy;
    }
    if (auto* help = out_arg<char16_t*>(arguments[3])) {
        char16_t* copy = nullptr;
        (void)_ui_attr_inquire(layout, ATTR_HELP_TEXT, &copy);
        *help = copy;
    }
    return 0;
}

// Attributes a Layout keeps for the class but does not take.
bool not_layout_attribute(int32_t attribute)
{
    switch (attribute) {
    case 32:  // VisibleRows
    case 160: // Resizeable
    case 329: // DecoratedStyle
    case 337: // UseOffsets
    case 365: // ScrollBarsWhenNeeded
    case 270: // ScrollBarPosition
        return true;
    default:
        return false;
    }
}

} // namespace

namespace layout {

int layout_do_operation(db_handle layout, int32_t operation, void* arguments)
{
    static const char* const caller = "layout_do_operation";
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    int result = 0;
    // For add, copy, reparent and delete, a -1 adds a second message that names the layout, after
    // whatever the helper reported. The remaining cases return their helper's result directly.
    switch (operation) {
    case OP_ADD_COMPONENT:
        result = layout_add_component(layout, a);
        if (result == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "%s: error adding component to Layout <%s>", caller, path(layout));
        return result;
    case OP_COPY_COMPONENT:
        result = layout_copy_component(layout, a);
        if (result == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "%s: error copy component to Layout <%s>", caller, path(layout));
        return result;
    case OP_REPARENT_COMPONENT:
        result = reparent_component(layout, a);
        if (result == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "%s: error reparenting component to layout <%s>", caller, path(layout));
        return result;
    case OP_DELETE_COMPONENT:
        result = layout_delete_component(layout, a);
        if (result == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "%s: error deleting component from Layout <%s>", caller, path(layout));
        return result;
    case OP_GET_GRID_SIZE:
        return get_grid_size(layout, a);
    case OP_RESET_GRID:
        return reset_grid(layout);
    case OP_ITEM_MODIFY:
        return layout_item_modify(layout, a);
    case OP_ITEM_INQUIRE:
        return _ui_krn_grid_item_inquire(&s_layout_kind, layout, a, false);
    case OP_ITEM_RETRIEVE:
        return _ui_krn_grid_item_inquire(&s_layout_kind, layout, a, true);
    case OP_GRID_INQUIRE:
        return _ui_krn_grid_inquire_cell(&s_layout_kind, layout, a);
    case OP_SET_FONT:
        return layout_set_font(layout, a);
    case OP_GET_CONTENT_SIZE:
        return layout_content_size(layout, a, false);
    case OP_GET_CONTENT_MIN_SIZE:
        return layout_content_size(layout, a, true);
    case OP_GET_DISPLAY_TEXT:
        return display_text(layout, a);
    case OP_IS_APPL_ATTR:
    case OP_IS_RESOURCE_ATTR:
        // For the attributes listed in not_layout_attribute both queries store 0 and stop here.
        // For any other attribute they fall through to the superclass, which gives the answer.
        if (not_layout_attribute(static_cast<int32_t>(a[0]))) {
            if (auto* out = out_arg<int32_t>(a[1]))
                *out = 0;
            return 0;
        }
        break;
    default:
        break;
    }
    // Operations not answered above go to the superclass with the original argument pointer;
    // without a superclass method the result is -1.
    return layout_superclass().do_operation != nullptr ? layout_superclass().do_operation(layout, operation, arguments) : -1;
}

} // namespace layout
