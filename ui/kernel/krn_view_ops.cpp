// The display configuration word, touch padding, and the system-dependent
// view operations that place a component on the screen.
#include "ui/kernel/krn_screen.h"

#include "coretools/services/ct_sysinfo.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"

namespace {

constexpr ui_hidden_name kTouchSwitch = ui_hide_name("UI_ADAPTIVE_TOUCH");

// The finished configuration word, kept after the first successful query. The value -1 means not
// yet known, so a failed query leaves it in place and the next call tries again.
int32_t s_display_config = -1;

// Maps the platform's display code to this library's own numbering: platform code 17 becomes 2,
// for example, and 23 becomes 3. A code without a case becomes 0.
int32_t display_code(int32_t platform_code)
{
    switch (platform_code) {
    case 7: return 5;
    case 17: return 2;
    case 18: return 1;
    case 19: return 4;
    case 20: return 7;
    case 21: return 9;
    case 22: return 6;
    case 23: return 3;
    case 24: return 8;
    case 25: return 10;
    default: return 0;
    }
}

// The main view of a component: the first of its platform parts.
void* main_view(db_handle component)
{
    // The test is against exactly 1, so an error answer from the attribute query is treated like a
    // missing attribute and the parts are not fetched.
    if (component == DB_HANDLE_ERROR || _ui_krn_has_attr(component, UI_ATTR_CLASS_PARTS) != 1)
        return nullptr;
    auto* const* parts = static_cast<void* const*>(_ui_attr_retrieve_ptr(component, UI_ATTR_CLASS_PARTS));
    return parts != nullptr ? parts[0] : nullptr;
}

// ---- Row 0: no graphics ---------------------------------------------------------------

int none_redraw(void*, const ui_rect*, int32_t)
{
    return 0;
}

// There is no real geometry here, so a component that has a main view is reported at the fixed
// position 1, 1, and one without at 0, 0 as not found.
int none_screen_position(db_handle component, int32_t* x, int32_t* y)
{
    const bool has_parts = main_view(component) != nullptr;
    *x = has_parts ? 1 : 0;
    *y = has_parts ? 1 : 0;
    return has_parts ? 1 : 0;
}

// Leaves the caller's handle untouched, so a caller must set it beforehand or go by the result.
// Rows 0 to 3 share this function.
int none_under_pointer(db_handle*)
{
    return -1;
}

int none_reparent(void*, void*)
{
    return 0;
}

int none_translate(void*, void*, int32_t* x, int32_t* y)
{
    *x = 1;
    *y = 1;
    return 1;
}

// ---- Rows 1 to 3: operations that fail -----------------------------------------------------

int failing_redraw(void*, const ui_rect*, int32_t)
{
    return -1;
}

// Here 0 means not found, unlike redraw and reparent, where 0 is success. The coordinates are not
// written, so they keep what the caller put there.
int failing_screen_position(db_handle, int32_t*, int32_t*)
{
    return 0;
}

int failing_reparent(void*, void*)
{
    return -1;
}

int failing_translate(void*, void*, int32_t*, int32_t*)
{
    return 0;
}

// ---- Row 4: native views through the platform layer ----------------------------------------

constexpr int32_t REDRAW_INVALIDATE = 0x1;
constexpr int32_t REDRAW_NOW = 0x2;

// The flags are tested in order: invalidating wins if both bits are set, and with neither bit the
// view is invalidated with its opacity lifted for the call.
int native_redraw(void* view, const ui_rect* rectangle, int32_t flags)
{
    ui_rect area = {};
    // A missing rectangle, or one with no width or height, stands for the whole view.
    if (rectangle != nullptr && rectangle->width > 0 && rectangle->height > 0) {
        area = *rectangle;
    } else {
        ui_rect geometry = {};
        if (_ui_krn_view_get_geometry(view, &geometry) != 0)
            return -1;
        // The origin is 0, 0 because the area is in the view's own coordinates: a view of 200 by
        // 100 placed at 30, 40 gives 0, 0, 200, 100.
        area = {0, 0, geometry.width, geometry.height};
    }
    if ((flags & REDRAW_INVALIDATE) != 0)
        return _ui_krn_view_invalidate(view, &area);
    if ((flags & REDRAW_NOW) != 0)
        return _ui_view_redraw_now(view, nullptr, 1);
    // Marked transparent for the call, the view has what lies beneath it
    // painted too.
    const bool opaque = _ui_krn_view_get_opaque(view) > 0;
    // Only a view that was opaque is changed, and so only such a view is set back below. A
    // negative answer to the query counts as not opaque.
    if (opaque)
        (void)_ui_krn_view_set_opaque(view, 0);
    const int result = _ui_krn_view_invalidate(view, &area);
    if (opaque)
        (void)_ui_krn_view_set_opaque(view, 1);
    return result;
}

// Carries the view's origin 0, 0 to the screen in two steps, first into the outermost parent and
// then from its window. The outputs are written only when both steps succeed.
int native_screen_position(db_handle component, int32_t* x, int32_t* y)
{
    void* view = main_view(component);
    if (view == nullptr)
        return 0;
    void* outer = view;
    for (void* parent = _ui_view_get_parent(outer); parent != nullptr; parent = _ui_view_get_parent(parent))
        outer = parent;
    void* window = _ui_view_get_window(outer);
    if (window == nullptr)
        return 0;
    int32_t px = 0;
    int32_t py = 0;
    // The target comes first and the source second. The step is skipped when the view has no
    // parent, since it is then the outermost view already.
    if (outer != view && _ui_krn_view_translate_coords(outer, view, &px, &py) != 0)
        return 0;
    if (_ui_krn_window_translate_coords(nullptr, window, &px, &py) != 0)
        return 0;
    *x = px;
    *y = py;
    return 1;
}

int native_under_pointer(db_handle* component)
{
    ui_point position = {};
    if (_ui_krn_cursor_get_pos(&position) != 0)
        return -1;
    void* window = _ui_krn_window_from_point(&position);
    if (window == nullptr)
        return -1;
    ui_point inside = position;
    // The hit test takes a point relative to the window, so a copy of the screen position is
    // converted; the null source stands for the screen.
    if (_ui_krn_window_translate_coords(window, nullptr, &inside.x, &inside.y) != 0)
        return -1;
    void* view = _ui_krn_view_hit_test(_ui_krn_window_root_view(window), &inside);
    if (view == nullptr)
        return -1;
    *component = _ui_krn_view_owner(view);
    return *component != DB_HANDLE_ERROR ? 0 : -1;
}

int native_reparent(void* view, void* parent)
{
    // No new parent, or the one it already has, counts as success and causes no repaint.
    if (parent == nullptr || _ui_view_get_parent(view) == parent)
        return 0;
    (void)_ui_krn_view_invalidate(view, nullptr);
    // The view is invalidated on both sides of this call, so that the place it leaves and the
    // place it arrives at are both repainted. Only the result of the move itself is reported.
    const int result = _ui_krn_view_reparent(view, parent);
    (void)_ui_krn_view_invalidate(view, nullptr);
    return result;
}

int native_translate(void* source, void* target, int32_t* x, int32_t* y)
{
    (void)_ui_krn_view_translate_coords(target, source, x, y);
    return 1;
}

// Indexed by the system-dependent row number, so the order of the rows matters, as does the order
// of the functions within a row, which are matched by position.
const ui_view_ops_table kViewOpsRows[] = {
    {none_redraw, none_screen_position, none_under_pointer, none_reparent, none_translate},
    {failing_redraw, failing_screen_position, none_under_pointer, failing_reparent, failing_translate},
    {failing_redraw, failing_screen_position, none_under_pointer, failing_reparent, failing_translate},
    {failing_redraw, failing_screen_position, none_under_pointer, failing_reparent, failing_translate},
    {native_redraw, native_screen_position, native_under_pointer, native_reparent, native_translate},
};

// Picks the row anew on each call. A row number outside the table falls back to the operations
// without graphics, so callers need no null check.
const ui_view_ops_table& current_row()
{
    const ui_view_ops_table* row = _ui_view_ops(_ui_get_sysdep_row());
    return row != nullptr ? *row : kViewOpsRows[UI_SYSDEP_ROW_NONE];
}

} // namespace

// ---- Display configuration ------------------------------------------------------------------

int32_t _ui_adjust_touch_flag(int32_t word)
{
    // The platform's own touch bit is dropped first, so the switch alone decides: "true" sets the
    // bit, while an unset switch or a value such as "1" leaves it clear.
    word &= ~UI_DISPLAY_TOUCH;
    const char* value = _ui_getenv_hidden(kTouchSwitch);
    if (value == nullptr)
        return word;
    if (value[0] == 'T' || value[0] == 't')
        word |= UI_DISPLAY_TOUCH;
    else if (value[0] == 'F' || value[0] == 'f')
        word &= ~UI_DISPLAY_TOUCH;
    return word;
}

int32_t _ui_get_display_config()
{
    if (s_display_config != -1)
        return s_display_config;
    const ui_system_settings_table* row = _ui_settings_row();
    if (row == nullptr)
        return -1;
    const int32_t platform = row->display_config();
    if (platform == -1)
        return -1;
    // The platform's code bits are removed here and replaced by the translated code at the end;
    // left in, they would mix with it in the final OR.
    int32_t word = _ui_adjust_touch_flag(platform) & ~UI_DISPLAY_CODE_MASK;
    // The processor is asked only if the platform has not already reported a virtual display.
    if ((word & UI_DISPLAY_VIRTUAL) == 0 && cpu_has_hypervisor()) {
        word |= UI_DISPLAY_VIRTUAL;
        uimsg_info(UIMSG_UI_INTERNAL, "Using virtual display <%s>", cpu_hypervisor_vendor());
    }
    if ((word & UI_DISPLAY_TOUCH) != 0)
        uimsg_info(UIMSG_UI_INTERNAL, "Using adaptive touch display");
    s_display_config = word | display_code(platform & UI_DISPLAY_CODE_MASK);
    return s_display_config;
}

int32_t _ui_touch_padding(int32_t size)
{
    if (size <= 0)
        return size;
    // The word comes through the kernel's seam, as the style's keywords read
    // it (the display's own word is kept once known); a display not known
    // yet (its word -1) is no touch display.
    const int32_t config = _ui_krn_seam_get_display_config();
    // The -1 test must stay: all bits of -1 are set, so an unknown display would otherwise pass as
    // a touch display.
    if (config == -1 || (config & UI_DISPLAY_TOUCH) == 0)
        return size;
    return size + _ui_scale(4);
}

// ---- Component positions -------------------------------------------------------------------

const ui_view_ops_table* _ui_view_ops(int32_t row)
{
    // With five rows, 0 to 4 are valid; -1 or 5 gives null.
    return row >= 0 && row < static_cast<int32_t>(sizeof kViewOpsRows / sizeof kViewOpsRows[0]) ? &kViewOpsRows[row] : nullptr;
}

// Either output may be null. The row functions write through their pointers unchecked, so they are
// given locals, which start at 0 and stay so when nothing is found.
int _ui_component_screen_position(db_handle component, int32_t* x, int32_t* y)
{
    int32_t px = 0;
    int32_t py = 0;
    if (x != nullptr)
        *x = 0;
    if (y != nullptr)
        *y = 0;
    const int found = current_row().screen_position(component, &px, &py);
    if (x != nullptr)
        *x = px;
    if (y != nullptr)
        *y = py;
    return found;
}

int _ui_component_offset_in_device(db_handle component, db_handle reference, void* view, int32_t* x, int32_t* y)
{
    if (x != nullptr)
        *x = 0;
    if (y != nullptr)
        *y = 0;
    // Without a reference, or with the desktop as reference, the offset is the screen position,
    // and the view argument is not used.
    if (reference == DB_HANDLE_ERROR || reference == _ui_krn_get_desktop())
        return _ui_component_screen_position(component, x, y);
    void* source = view != nullptr ? view : main_view(component);
    if (source == nullptr)
        return 0;
    void* target = main_view(reference);
    if (target == nullptr)
        return 0;
    // A view has no offset from itself, so the zeros already stored are the answer.
    if (source == target)
        return 1;
    int32_t px = 0;
    int32_t py = 0;
    (void)current_row().translate(source, target, &px, &py);
    if (x != nullptr)
        *x = px;
    if (y != nullptr)
        *y = py;
    return 1;
}

db_handle _ui_component_under_pointer(int32_t only_input)
{
    db_handle component = DB_HANDLE_ERROR;
    if (current_row().component_under_pointer(&component) != 0)
        return DB_HANDLE_ERROR;
    // With only_input set, a component that its dialog state keeps from taking input is answered
    // as if nothing were under the pointer.
    if (only_input != 0 && component != DB_HANDLE_ERROR && !_ui_dialog_accepts_input(component))
        return DB_HANDLE_ERROR;
    return component;
}

// Forgets the kept word, so the next query works it out again from the platform settings and the
// touch switch.
void krn_view_ops_reset()
{
    s_display_config = -1;
}
