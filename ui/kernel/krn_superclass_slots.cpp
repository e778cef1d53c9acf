// The superclass's instance-slot defaults that work on a component's
// platform parts and trail data, and its platform table: one row of four
// view operations per system-dependent row.
#include "ui/kernel/krn_superclass.h"

#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/krn_class_parts.h"
#include "ui/kernel/ui_init.h"

namespace {

// Carries resize, colour refresh, focus and reposition requests from a component to its platform
// views. Each of these first reads the component's parts record and answers 0 when there is none;
// otherwise platform_row picks the table row that does the work. A placeholder record passes that
// first test but has null views, so the native row then leaves the platform alone. Nursery look-up
// and trail writing do not use the table.
constexpr int32_t VIEW_REDRAW = 1;

// The rows below are filled by position, and refresh_colors and set_focus share one signature, so
// swapping those two fields would still compile and send calls to the wrong operation.
struct superclass_platform_row {
    int (*resize)(db_handle component, const ui_rect* rectangle);
    int (*refresh_colors)(db_handle component);
    int (*set_focus)(db_handle component);
    int (*reposition)(void* view, const ui_point* position);
};

int row_resize_none(db_handle, const ui_rect*)
{
    return 0;
}
int row_refresh_none(db_handle)
{
    return 0;
}
int row_focus_none(db_handle)
{
    return 0;
}
int row_reposition_none(void*, const ui_point*)
{
    return 0;
}
int row_resize_failing(db_handle, const ui_rect*)
{
    return -1;
}
int row_refresh_failing(db_handle)
{
    return -1;
}
int row_focus_failing(db_handle)
{
    return -1;
}
int row_reposition_failing(void*, const ui_point*)
{
    return -1;
}

const ui_class_parts* parts_of(db_handle component)
{
    // One look-up where the key holds it; the general read reports a
    // handle that names no key.
    union {
        void* address;
        double real;
    } read{};
    // A nonzero answer means success here. A null pointer read this way is returned as it is,
    // without trying the general read.
    if (db_read_value(component, UI_ATTR_CLASS_PARTS, &read) != 0)
        return static_cast<const ui_class_parts*>(read.address);
    void* parts = nullptr;
    const db_handle value = db_value_by_name(component, UI_ATTR_CLASS_PARTS);
    if (value == DB_HANDLE_ERROR || db_retrieve_value(value, &parts) == nullptr)
        return nullptr;
    return static_cast<const ui_class_parts*>(parts);
}

int32_t int_attribute(db_handle component, int32_t attribute)
{
    // Starts at 0 because the result of the inquiry is ignored.
    int32_t value = 0;
    db_inquire_value_by_name(component, attribute, &value, 0);
    return value;
}

int row_resize_native(db_handle component, const ui_rect* rectangle)
{
    const ui_class_parts* parts = parts_of(component);
    if (parts == nullptr || parts->main_view == nullptr)
        return 0;
    ui_rect current = {};
    // If the geometry cannot be read, the new one is set without comparing. A view at 10,10 sized
    // 100 by 50 gets no call for the same rectangle, but does for a height of 60.
    if (_ui_krn_view_get_geometry(parts->main_view, &current) != 0 || current.x != rectangle->x ||
        current.y != rectangle->y || current.width != rectangle->width || current.height != rectangle->height)
        (void)_ui_krn_view_set_geometry(parts->main_view, rectangle, VIEW_REDRAW);
    // Showing the view comes after the geometry change, so it appears in its new place. Only an
    // answer of exactly 1 counts as hidden.
    if (int_attribute(component, KRN_ATTR_VISIBLE) != 0 && _ui_krn_view_is_hidden(parts->main_view) == 1)
        (void)_ui_krn_view_set_hidden(parts->main_view, 0);
    return 0;
}

int row_refresh_native(db_handle component)
{
    const ui_class_parts* parts = parts_of(component);
    if (parts != nullptr && parts->main_view != nullptr)
        (void)_ui_krn_view_invalidate(parts->main_view, nullptr);
    return 0;
}

// Focus goes to second_view, not main_view; a component without a second view is left alone and
// still answers 0.
int row_focus_native(db_handle component)
{
    const ui_class_parts* parts = parts_of(component);
    if (parts != nullptr && parts->second_view != nullptr)
        (void)_ui_krn_view_set_focus(parts->second_view);
    return 0;
}

// Compares x and y only. The view is not tested for null here, because superclass_reposition has
// done so.
int row_reposition_native(void* view, const ui_point* position)
{
    ui_rect current = {};
    if (_ui_krn_view_get_geometry(view, &current) != 0 || current.x != position->x || current.y != position->y)
        (void)_ui_krn_view_set_position(view, position, VIEW_REDRAW);
    return 0;
}

const superclass_platform_row kNoneRow = {row_resize_none, row_refresh_none, row_focus_none, row_reposition_none};
const superclass_platform_row kFailingRow = {row_resize_failing, row_refresh_failing, row_focus_failing,
                                             row_reposition_failing};
const superclass_platform_row kNativeRow = {row_resize_native, row_refresh_native, row_focus_native,
                                            row_reposition_native};
// Indexed by the system-dependent row: 0 does nothing, 1 to 3 fail, 4 is native. platform_row
// admits indexes up to UI_SYSDEP_ROW_NATIVE, so that constant and the table length must change
// together.
const superclass_platform_row* const kPlatformRows[] = {&kNoneRow, &kFailingRow, &kFailingRow, &kFailingRow,
                                                        &kNativeRow};

// A row the display has no operations for acts as the failing rows do.
const superclass_platform_row& platform_row()
{
    const int32_t row = _ui_get_sysdep_row();
    if (row < 0 || row > UI_SYSDEP_ROW_NATIVE)
        return kFailingRow;
    return *kPlatformRows[row];
}

// The process-wide object a realised component without a view points at.
const ui_class_parts s_placeholder_parts = {nullptr, nullptr, nullptr};

int superclass_refresh_colors(db_handle component)
{
    return parts_of(component) != nullptr ? platform_row().refresh_colors(component) : 0;
}

int superclass_resize(db_handle component, const ui_rect* rectangle)
{
    if (parts_of(component) == nullptr)
        return 0;
    // The row works on a copy, so the rectangle stays the same through its several view calls even
    // if the caller's storage changes.
    const ui_rect copy = *rectangle;
    return platform_row().resize(component, &copy);
}

int superclass_set_focus(db_handle component)
{
    return parts_of(component) != nullptr ? platform_row().set_focus(component) : 0;
}

// Tests main_view itself, since the row receives only the view. With placeholder parts on a
// failing row this answers 0, while superclass_resize answers -1.
int superclass_reposition(db_handle component, const ui_point* position)
{
    const ui_class_parts* parts = parts_of(component);
    if (parts == nullptr || parts->main_view == nullptr)
        return 0;
    return platform_row().reposition(parts->main_view, position);
}

// Answers 0 even without parts, so callers must test the nursery pointer, not the result.
int superclass_get_nursery(db_handle component, void** nursery)
{
    const ui_class_parts* parts = parts_of(component);
    *nursery = parts != nullptr ? parts->nursery : nullptr;
    return 0;
}

// Focus-in, trail and timer actions, which superclass_read_trail_data accepts, reach the default
// here and answer -1.
int superclass_write_trail_data(db_handle component, int32_t action)
{
    switch (action) {
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_ENTER:
        return _ui_krn_trl_put_drop(component);
    case UI_ACTION_KEY:
        return _ui_krn_trl_put_key_pressed(component);
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_LEAVE:
        return _ui_krn_trl_put_drag_over(component);
    case UI_ACTION_DROP_OVER_NOTHING:
    case UI_ACTION_DRAG_OVER_NOTHING:
        return _ui_krn_trl_put_screen_position(component);
    default:
        return -1;
    }
}

} // namespace

void superclass_fill_instance_slots(ui_krn_inst_methods* methods)
{
    methods->refresh_colors = superclass_refresh_colors;
    methods->resize = superclass_resize;
    methods->set_focus = superclass_set_focus;
    methods->get_nursery = superclass_get_nursery;
    methods->reposition = superclass_reposition;
    methods->write_trail_data = superclass_write_trail_data;
    methods->parent_draw_background = superclass_parent_draw_background;
}

// Overwrites an existing parts value without looking at the pointer it held. The stored address is
// that of a shared constant object, so nobody may free it or write through it.
int superclass_placeholder_parts(db_handle component)
{
    const void* parts = &s_placeholder_parts;
    const db_handle value = db_value_by_name(component, UI_ATTR_CLASS_PARTS);
    // The two database calls report differently: modify answers nonzero on success, add answers a
    // handle or DB_HANDLE_ERROR. Both become 0 or -1.
    if (value != DB_HANDLE_ERROR)
        return db_modify_value(value, &parts, 0) ? 0 : -1;
    return db_add_value(component, UI_ATTR_CLASS_PARTS, DB_TYPE_VOID, &parts, 0) == DB_HANDLE_ERROR ? -1 : 0;
}
