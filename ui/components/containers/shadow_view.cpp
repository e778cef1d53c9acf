// This module implements the Shadow's platform level: one view without
// drawing laid over the associate's view (or inside its content view),
// its pointer and key handlers that feed the Shadow's input steps, and the
// pointer grab, keyboard focus and cursor of a band.
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/containers/internal/shadow_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_cursors.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_view.h"

using namespace shadow;

namespace {

// The Shadow's view: inside is 1 when it lies in the associate's own
// content view, 0 when it is a sibling laid over the associate.
struct shadow_view_rec {
    // Must stay the first member: is_inside and create_view cast a ui_view pointer straight to
    // this record, which works only while both start at the same address.
    ui_view base;
    int32_t inside;
};

// The parts record: the view, a spare reference, and a counted reference
// to the associate's view the Shadow lies over.
struct shadow_parts {
    ui_view* view;
    ui_view* spare;
    // associate_changed retains this view and drop_under releases it, so the pointer stays usable
    // while the Shadow holds it.
    ui_view* under;
};

shadow_parts* shadow_parts_of(db_handle shadow)
{
    return static_cast<shadow_parts*>(ptr_or_null(shadow, ATTR_CLASS_PARTS));
}

// A null view counts as not inside, so code that must tell a missing view from a sibling tests the
// pointer itself.
bool is_inside(const ui_view* view)
{
    return view != nullptr && reinterpret_cast<const shadow_view_rec*>(view)->inside != 0;
}

bool banding(db_handle shadow)
{
    return int_or(shadow, ATTR_BANDING, BAND_NONE) != BAND_NONE;
}

ui_size view_size(const ui_view* view)
{
    return {view->width, view->height};
}

ui_point shadow_point(ui_view* view, const ui_view_event* event)
{
    ui_point point = {event->x, event->y};
    _ui_view_translate_coords(view, nullptr, &point.x, &point.y);
    return point;
}

void shadow_apply_input(db_handle shadow, ui_view* view)
{
    // The platform flag is inverted: 0 accepts input. The view takes input only when the Shadow
    // both has mouse input on and is sensitive.
    _ui_view_set_ignore_input(view, flag(shadow, ATTR_MOUSE_INPUT) && sensitive(shadow) ? 0 : 1);
}

void set_view_cursor(db_handle shadow, ui_view* view, int32_t attribute)
{
    const char* name = text_or_null(shadow, attribute);
    // A missing or empty name falls back to the arrow, so the cursor of an earlier band state does
    // not linger.
    _ui_view_set_cursor(view, name != nullptr && name[0] != 0 ? name : "UI arrow cursor image");
}

// ---- Handlers ----------------------------------------------------------------------------------

int shadow_crossing(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    if ((event->crossing & CROSSING_NO_HELP) != 0 || is_inside(view))
        return 0;
    help_for_associate(view->component, shadow_point(view, event),
                       event->type == UI_EVENT_ENTER ? HELP_ENTER : HELP_LEAVE);
    return 0;
}

// The steps run in a fixed order: help first, then the drag and drop check, which may swallow the
// motion, then the target, the cursor that depends on it, and last the band step itself.
int shadow_motion(ui_view* view, void* argument)
{
    const db_handle shadow = view->component;
    auto* event = static_cast<ui_view_event*>(argument);
    const ui_point point = shadow_point(view, event);
    if (!is_inside(view))
        help_for_associate(shadow, point, HELP_MOTION);
    // Only a left drag with the grab still held by this view can turn into a drag and drop, which
    // shadow_button armed at the press. A result of 1 ends the handler, so the same motion does
    // not also move a band.
    if (event->type == UI_EVENT_LEFT_DRAG && _ui_view_get_grab() == view && uiplat::_ui_dnd_check_start(shadow, point.x, point.y) == 1)
        return 0;
    update_target(shadow);
    if (int_or(shadow, ATTR_BANDING, BAND_NONE) == BAND_MOVE) {
        const bool target = valid(static_cast<db_handle>(int_or(shadow, ATTR_TARGET, 0)));
        set_view_cursor(shadow, view, target ? ATTR_DRAG_CURSOR : ATTR_ILLEGAL_DRAG_CURSOR);
    }
    (void)_ui_attr_modify_int(shadow, ATTR_KEY_PRESSED, event->key);
    (void)pointer_moved(shadow, point, view_size(view));
    return 0;
}

int shadow_button(ui_view* view, void* argument, bool press)
{
    const db_handle shadow = view->component;
    auto* event = static_cast<ui_view_event*>(argument);
    const ui_point point = shadow_point(view, event);
    int32_t action = 0;
    if (press) {
        if (!is_inside(view))
            help_for_associate(shadow, point, HELP_PRESS);
        // Outside a band the press takes grab and focus, so that the drag and the release come
        // back to this view. During a band they were already settled by banding_changed and are
        // left alone.
        if (!banding(shadow)) {
            _ui_view_grab(view, 1);
            _ui_view_set_focus(view);
        }
        action = event->type == UI_EVENT_MIDDLE_PRESS  ? UI_ACTION_M_BUTTON_ARM
                 : event->type == UI_EVENT_RIGHT_PRESS ? UI_ACTION_R_BUTTON_ARM
                                                       : UI_ACTION_L_BUTTON_ARM;
        if (action == UI_ACTION_L_BUTTON_ARM)
            (void)uiplat::_ui_dnd_arm(shadow, point.x, point.y, nullptr);
    } else {
        // If the press started a band, the grab must outlive the button release; it is given back
        // only when no band runs and this view is the holder.
        if (!banding(shadow) && _ui_view_get_grab() == view)
            _ui_view_grab(view, 0);
        action = event->type == UI_EVENT_MIDDLE_RELEASE  ? UI_ACTION_M_BUTTON_DISARM
                 : event->type == UI_EVENT_RIGHT_RELEASE ? UI_ACTION_R_BUTTON_DISARM
                                                         : UI_ACTION_L_BUTTON_DISARM;
    }
    update_target(shadow);
    (void)_ui_attr_modify_int(shadow, ATTR_KEY_PRESSED, event->key);
    (void)input_action(shadow, action, point, view_size(view));
    return 0;
}

int shadow_press(ui_view* view, void* argument)
{
    return shadow_button(view, argument, true);
}

int shadow_release(ui_view* view, void* argument)
{
    return shadow_button(view, argument, false);
}

// Tells a running band that it lost the grab. The event is not read: the position is the screen
// pointer less the Shadow's origin, so a pointer at (500, 300) with the origin at (420, 260) gives
// (80, 40).
int shadow_cancel(ui_view* view, void*)
{
    const db_handle shadow = view->component;
    if (!banding(shadow))
        return 0;
    ui_point pointer = {0, 0};
    (void)_ui_cursor_get_pos(&pointer);
    const ui_point origin = shadow_screen_origin(shadow);
    update_target(shadow);
    (void)input_action(shadow, UI_ACTION_GRAB_REMOVED, {pointer.x - origin.x, pointer.y - origin.y},
                       view_size(view));
    return 0;
}

int shadow_focus_out(ui_view* view, void* argument)
{
    if (banding(view->component) && _ui_view_get_grab() == view)
        (void)_ui_view_default_input(view, argument);
    return 0;
}

// Keys count here only during a band whose grab is with this view; a band that runs through the
// capture gets its keys from capture_filter instead.
int shadow_key_down(ui_view* view, void* argument)
{
    const db_handle shadow = view->component;
    auto* event = static_cast<ui_view_event*>(argument);
    if (!banding(shadow) || _ui_view_get_grab() != view)
        return 0;
    (void)_ui_attr_modify_int(shadow, ATTR_KEY_PRESSED, event->key);
    // A key has no position, hence the zero point. When the input step answers -1 the key goes on
    // to the default handling, but only for an event whose count is 1.
    if (input_action(shadow, UI_ACTION_KEY, {0, 0}, view_size(view)) == -1 && event->count == 1)
        (void)_ui_view_default_input(view, argument);
    return 0;
}

const ui_view_handler_table& shadow_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_ENTER, shadow_crossing},         {UI_EVENT_LEAVE, shadow_crossing},
        {UI_EVENT_MOTION, shadow_motion},          {UI_EVENT_LEFT_DRAG, shadow_motion},
        {UI_EVENT_MIDDLE_DRAG, shadow_motion},     {UI_EVENT_RIGHT_DRAG, shadow_motion},
        {UI_EVENT_LEFT_PRESS, shadow_press},       {UI_EVENT_MIDDLE_PRESS, shadow_press},
        {UI_EVENT_RIGHT_PRESS, shadow_press},      {UI_EVENT_LEFT_RELEASE, shadow_release},
        {UI_EVENT_MIDDLE_RELEASE, shadow_release}, {UI_EVENT_RIGHT_RELEASE, shadow_release},
        {UI_EVENT_CANCEL, shadow_cancel},          {UI_EVENT_FOCUS_OUT, shadow_focus_out},
        {UI_EVENT_KEY_DOWN, shadow_key_down},
    });
    return table;
}

// ---- Input capture ---------------------------------------------------------------------------------

// A move band of a Shadow whose events are always allowed sees every
// pointer and key event first, through the pop-up filter, until the band
// ends or the dialog that had the focus is deactivated.
struct capture_state {
    bool on = false;
    ui_view* view = nullptr;
    db_handle shadow = DB_HANDLE_ERROR;
    db_handle dialog = DB_HANDLE_ERROR;
};

// There is one state for the whole program, so at most one Shadow captures input at a time.
capture_state& capture()
{
    static capture_state s_capture;
    return s_capture;
}

constexpr int32_t ACTION_DEACTIVATED = 129;

// Declared early because the calls are circular: it registers capture_deactivated and
// capture_filter, and both of them call it to end the capture.
void capture_input(db_handle shadow, ui_view* view, bool on);

int capture_deactivated(intptr_t, intptr_t)
{
    // Copied before capture_input runs, since ending the capture resets the state this handle
    // comes from.
    const db_handle shadow = capture().shadow;
    capture_input(shadow, capture().view, false);
    if (valid(shadow)) {
        ui_point pointer = {0, 0};
        (void)_ui_cursor_get_pos(&pointer);
        const ui_point origin = shadow_screen_origin(shadow);
        update_target(shadow);
        // Fetched from the Shadow again, as the captured pointer was cleared above; without a view
        // the step gets a zero size.
        ui_view* view = shadow_view(shadow);
        (void)input_action(shadow, UI_ACTION_GRAB_REMOVED, {pointer.x - origin.x, pointer.y - origin.y},
                           view != nullptr ? view_size(view) : ui_size{0, 0});
    }
    return 0;
}

int32_t captured_action(int32_t type)
{
    switch (type) {
    case UI_EVENT_LEFT_PRESS: return UI_ACTION_L_BUTTON_ARM;
    case UI_EVENT_LEFT_RELEASE: return UI_ACTION_L_BUTTON_DISARM;
    case UI_EVENT_MIDDLE_PRESS: return UI_ACTION_M_BUTTON_ARM;
    case UI_EVENT_MIDDLE_RELEASE: return UI_ACTION_M_BUTTON_DISARM;
    case UI_EVENT_RIGHT_PRESS: return UI_ACTION_R_BUTTON_ARM;
    case UI_EVENT_RIGHT_RELEASE: return UI_ACTION_R_BUTTON_DISARM;
    case UI_EVENT_KEY_DOWN: return UI_ACTION_KEY;
    default: return UI_ACTION_MOVE;
    }
}

// 1 lets the event go on, 0 consumes it.
int capture_filter(void* context, intptr_t)
{
    capture_state& state = capture();
    if (!state.on)
        return 1;
    auto* event = static_cast<ui_view_event*>(context);
    // A call without an event ends the capture the same way as a deactivated dialog; the comma
    // expression then still returns 1.
    if (event == nullptr)
        return capture_deactivated(0, 0), 1;
    if (event->type < UI_EVENT_ENTER || event->type > UI_EVENT_KEY_DOWN ||
        (event->type >= UI_EVENT_CANCEL && event->type <= UI_EVENT_FOCUS_OUT))
        return 1;
    const db_handle shadow = state.shadow;
    // The Shadow went away during its band: the filter removes itself and lets the event through.
    if (!valid(shadow)) {
        capture_input(shadow, state.view, false);
        return 1;
    }
    const int32_t action = captured_action(event->type);
    ui_point point = {0, 0};
    // The event may belong to another view, whose coordinates would mean nothing here, so pointer
    // events use the screen position less the Shadow's origin. Keys keep (0, 0).
    if (action != UI_ACTION_KEY) {
        (void)_ui_cursor_get_pos(&point);
        const ui_point origin = shadow_screen_origin(shadow);
        point = {point.x - origin.x, point.y - origin.y};
    }
    (void)_ui_attr_modify_int(shadow, ATTR_KEY_PRESSED, event->key);
    update_target(shadow);
    ui_view* view = shadow_view(shadow);
    const ui_size size = view != nullptr ? view_size(view) : ui_size{0, 0};
    if (action == UI_ACTION_MOVE) {
        (void)pointer_moved(shadow, point, size);
        return 1;
    }
    (void)input_action(shadow, action, point, size);
    // The key is consumed when the input step destroyed the Shadow or changed ATTR_KEY_PRESSED
    // from the value stored above. A missing attribute falls back to event->key and so counts as
    // unchanged.
    if (action == UI_ACTION_KEY && (!valid(shadow) || int_or(shadow, ATTR_KEY_PRESSED, event->key) != event->key)) {
        event->key = 0;
        return 0;
    }
    return 1;
}

// Starting twice or ending twice does nothing. The ending path does not look at shadow or view but
// ends whatever capture is running, which is why shadow_native_unrealize compares the captured
// handle first.
void capture_input(db_handle shadow, ui_view* view, bool on)
{
    capture_state& state = capture();
    if (on) {
        if (state.on)
            return;
        ui_window* focus = _ui_window_get_focus();
        state = {true, view, shadow, focus != nullptr ? focus->component : DB_HANDLE_ERROR};
        if (valid(state.dialog))
            (void)_ui_krn_class_add_action(state.dialog, ACTION_DEACTIVATED, capture_deactivated, 0, 0);
        _ui_set_popup_filter(capture_filter, 0);
        return;
    }
    if (!state.on)
        return;
    _ui_set_popup_filter(nullptr, 0);
    if (valid(state.dialog))
        (void)_ui_krn_class_remove_action_callback(state.dialog, ACTION_DEACTIVATED, capture_deactivated, 0, 0);
    // Reset last, because removing the callback still needs state.dialog.
    state = capture_state{};
}

// ---- The native platform row --------------------------------------------------------------------

int create_view(db_handle shadow, ui_view* parent, int32_t inside)
{
    shadow_parts* parts = shadow_parts_of(shadow);
    if (parts == nullptr || parent == nullptr)
        return -1;
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(shadow_view_rec)), &shadow_handlers());
    if (view == nullptr)
        return -1;
    view->component = shadow;
    reinterpret_cast<shadow_view_rec*>(view)->inside = inside;
    _ui_view_add_child(parent, view, UI_VIEW_INSERT_AFTER, nullptr);
    // An inside view shows at once. A sibling starts hidden and is shown by shadow_native_place
    // once it has the geometry of the view it covers.
    _ui_view_set_hidden(view, inside != 0 ? 0 : 1);
    // This overwrites the old pointer without destroying that view, so associate_changed destroys
    // it before calling here.
    parts->view = view;
    parts->spare = nullptr;
    shadow_apply_input(shadow, view);
    comp::show_cursor(view, text_or_null(shadow, ATTR_CURSOR));
    return 0;
}

int shadow_native_realize(db_handle parent, db_handle shadow)
{
    return create_view(shadow, comp::parent_nursery(parent, shadow), 0);
}

// Ends the tie to the associate's view. It reads parts->view to tell a sibling from an inside
// view, so it has to run before that view is destroyed.
void drop_under(db_handle shadow, shadow_parts* parts)
{
    if (parts->under == nullptr)
        return;
    if (!is_inside(parts->view) && valid(associate_of(shadow)))
        _ui_view_set_hidden(parts->under, 0);
    _ui_view_release(parts->under);
    parts->under = nullptr;
}

int shadow_native_unrealize(db_handle shadow)
{
    // The capture ends before the view goes, or the pop-up filter would keep feeding an unrealized
    // Shadow.
    if (capture().shadow == shadow)
        capture_input(shadow, nullptr, false);
    shadow_parts* parts = shadow_parts_of(shadow);
    if (parts == nullptr)
        return 0;
    drop_under(shadow, parts);
    _ui_view_destroy(&parts->view);
    parts->spare = nullptr;
    return 0;
}

int shadow_native_place(db_handle shadow)
{
    shadow_parts* parts = shadow_parts_of(shadow);
    if (parts == nullptr || parts->view == nullptr || parts->under == nullptr || is_inside(parts->view))
        return 0;
    ui_view* under = parts->under;
    int32_t x = 0;
    int32_t y = 0;
    // Starting from (0, 0), the translation yields the offset between the two views. The overlay
    // then takes the size of under, so a view of 200 by 80 gets an overlay of 200 by 80.
    if (parts->view->parent != nullptr) {
        _ui_view_translate_coords(parts->view->parent, under, &x, &y);
    }
    const ui_rect rect = {x, y, under->width, under->height};
    _ui_view_set_geometry(parts->view, &rect, 1, 1);
    if (parts->view->hidden != 0)
        _ui_view_set_hidden(parts->view, 0);
    return 0;
}

// An inside or missing view is rebuilt in the new associate's content view, while a sibling is
// kept and moved over the new associate. Without a valid associate an inside view is destroyed and
// a sibling stays.
int associate_changed(db_handle shadow, shadow_parts* parts)
{
    drop_under(shadow, parts);
    const db_handle associate = associate_of(shadow);
    // The associate's parts record is read as an array of view pointers: element 0 is what a
    // sibling covers, element 2 is the parent of an inside view. A kind used as an associate must
    // keep that layout.
    auto* views = valid(associate) ? static_cast<ui_view**>(ptr_or_null(associate, ATTR_CLASS_PARTS)) : nullptr;
    if (views != nullptr) {
        if (parts->view == nullptr || is_inside(parts->view)) {
            _ui_view_destroy(&parts->view);
            if (create_view(shadow, views[2], 1) == -1)
                return -1;
            parts->under = views[2];
        } else {
            parts->under = views[0];
            (void)shadow_native_place(shadow);
        }
        if (parts->under != nullptr)
            _ui_view_retain(parts->under);
    } else if (is_inside(parts->view)) {
        _ui_view_destroy(&parts->view);
    }
    return 0;
}

void banding_changed(db_handle shadow, ui_view* view)
{
    ui_point pointer = {0, 0};
    (void)_ui_cursor_get_pos(&pointer);
    const ui_point origin = shadow_screen_origin(shadow);
    (void)_ui_attr_modify_int(shadow, ATTR_X, pointer.x - origin.x);
    (void)_ui_attr_modify_int(shadow, ATTR_Y, pointer.y - origin.y);
    const bool menu_grab = reinterpret_cast<intptr_t>(ptr_or_null(shadow, ATTR_SAVED_MENU_GRAB)) != 0;
    const int32_t banding_now = int_or(shadow, ATTR_BANDING, BAND_NONE);
    const bool always = flag(shadow, ATTR_ALWAYS_ALLOW_EVENTS);
    if (banding_now == BAND_NONE) {
        // The end mirrors the start: a capture is switched off, while a platform grab is dropped
        // between the two menu grab calls, as it was taken.
        if (menu_grab && always) {
            capture_input(shadow, view, false);
        } else if (menu_grab) {
            _ui_set_menu_grab(1);
            _ui_view_grab(nullptr, 0);
            _ui_set_menu_grab(0);
        }
        update_target(shadow);
        comp::show_cursor(view, text_or_null(shadow, ATTR_CURSOR));
        return;
    }
    // Only a move band with a saved menu grab and events always allowed uses the capture; other
    // bands with a saved menu grab take the platform grab.
    if (menu_grab && always && banding_now == BAND_MOVE) {
        capture_input(shadow, view, true);
    } else if (menu_grab) {
        _ui_set_menu_grab(1);
        _ui_view_grab(view, 1);
        _ui_set_menu_grab(0);
    }
    if (!always)
        _ui_view_set_focus(view);
    set_view_cursor(shadow, view, ATTR_DRAG_CURSOR);
    // A tracking move band starts on the Shadow itself, at its screen origin and with the size of
    // its view. A coordinate equal to NO_POSITION is kept, so that axis stays without a position.
    if (banding_now == BAND_MOVE && flag(shadow, ATTR_TRACKING)) {
        band_rect rect = band_of(shadow);
        if (rect.x != NO_POSITION)
            rect.x = origin.x;
        if (rect.y != NO_POSITION)
            rect.y = origin.y;
        rect.width = view->width;
        rect.height = view->height;
        set_band(shadow, rect);
    }
}

int shadow_native_modify_notify(db_handle shadow, int32_t attribute)
{
    shadow_parts* parts = shadow_parts_of(shadow);
    if (parts == nullptr)
        return 0;
    // Handled before the null check on the view, because a new associate may be what creates the
    // view.
    if (attribute == ATTR_ASSOCIATE)
        return associate_changed(shadow, parts);
    ui_view* view = parts->view;
    if (view == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_SENSITIVE:
    case ATTR_MOUSE_INPUT:
        shadow_apply_input(shadow, view);
        return 0;
    case ATTR_SHOW_RESIZE_MARKS:
        if (!is_inside(view))
            _ui_view_invalidate(view, nullptr);
        return 0;
    case ATTR_BANDING:
        banding_changed(shadow, view);
        return 0;
    case ATTR_CURSOR:
        comp::show_cursor(view, text_or_null(shadow, ATTR_CURSOR));
        return 0;
    default:
        return 0;
    }
}

int shadow_native_operation(db_handle shadow, int32_t operation)
{
    // A redraw borrows the resize-marks case, which invalidates the view unless it lies inside the
    // associate.
    return operation == OP_REDRAW_COMPONENT ? shadow_native_modify_notify(shadow, ATTR_SHOW_RESIZE_MARKS) : 0;
}

int shadow_refuse_realize(db_handle, db_handle)
{
    return -1;
}
int shadow_refuse_inst(db_handle)
{
    return -1;
}
int shadow_refuse_attr(db_handle, int32_t)
{
    return -1;
}

constexpr shadow_platform_row s_shadow_refusing = {shadow_refuse_realize, shadow_refuse_inst, shadow_refuse_attr,
                                                   shadow_refuse_inst, shadow_refuse_attr};
// shadow_platform picks a row with the number from _ui_get_sysdep_row, so the order of the rows
// matters.
constexpr shadow_platform_row s_shadow_rows[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    s_shadow_refusing,
    s_shadow_refusing,
    s_shadow_refusing,
    {shadow_native_realize, shadow_native_unrealize, shadow_native_modify_notify, shadow_native_place,
     shadow_native_operation},
};

} // namespace

namespace shadow {

const shadow_platform_row& shadow_platform()
{
    return comp::row_for(s_shadow_rows, _ui_get_sysdep_row());
}

int shadow_platform_notify(db_handle shadow, int32_t attribute)
{
    return comp::call_row_slot(shadow_platform().modify_notify, shadow, attribute);
}

ui_view* shadow_view(db_handle shadow)
{
    shadow_parts* parts = shadow_parts_of(shadow);
    return parts != nullptr ? parts->view : nullptr;
}

// Without a view the origin is (0, 0), and callers that subtract it are left with plain screen
// coordinates.
ui_point shadow_screen_origin(db_handle shadow)
{
    ui_point origin = {0, 0};
    if (shadow_view(shadow) != nullptr)
        (void)_ui_component_screen_position(shadow, &origin.x, &origin.y);
    return origin;
}

} // namespace shadow
