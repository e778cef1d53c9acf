// This module implements the NakedWindow component: a rectangle of a
// dialog handed to the application as a native window it draws into with
// its own means. The toolkit keeps its geometry, background, focus, popup
// help and drag source, fires no pointer actions of its own, relays the
// dialog's blocking as Block and Unblock, and hosts children at free
// positions, whose moves and resizes wait while _Redraw is off.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/viewers/internal/drawarea_internal.h"
#include "ui/components/viewers/internal/freepos_internal.h"
#include "ui/components/viewers/nakedwin.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_event.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/platform/plat_view.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace drawarea;

namespace nakedwin_kind {
namespace {

enum : int32_t {
    ATTR_NAKED_DISPLAY = 176,
    ATTR_NAKED_WIDTH = 162,
    ATTR_NAKED_HEIGHT = 163,
    ATTR_NAKED_MIN_WIDTH = 326,
    ATTR_NAKED_MIN_HEIGHT = 327,
    ATTR_OVERLAPPING_ANCESTOR = 446,
    // The window's own.
    ATTR_NAKED_WAS_RESIZED = 600,
    // Set while block_relay is registered on the device, so that adding and removing the callback
    // stay paired.
    ATTR_BLOCKED_CB = 601,
    // Set by naked_native_realize when the display device is of the child-window kind. Child
    // nurseries then get native windows of their own.
    ATTR_CHILD_WINDOWS = 602,
    // Holds the same handle as ATTR_NAKED_WINDOW. give_native_window writes both, and
    // comp_dep_info reads this one.
    ATTR_NAKED_HANDLE = 680,
};

enum : int32_t {
    OP_GET_COMP_DEP_INFO = 2092,
    OP_DRAG_START = 2112,
};

constexpr int32_t DISPLAY_DEVICE_CHILD_WINDOWS = 23;
constexpr int32_t INPUT_BLOCKED = 2;
// The action of the device, not of this window, on which block_relay is hooked.
constexpr int32_t INPUT_STATE_CHANGED = UI_ACTION_PRIVATE_RESTART;

const ui_krn_private_attr s_naked_private_attrs[] = {
    {ATTR_NAKED_WAS_RESIZED, "_WasResized"},        {ATTR_BLOCKED_CB, "_BlockedCB"},
    {ATTR_CHILD_WINDOWS, "_NakedChildWindows"}, {ATTR_NAKED_HANDLE, "_NakedHandle"},
    {ATTR_CHILD_CHANGED, "_ChildChanged"},    {UI_ATTR_LIST_END, nullptr},
};

// A -1 in a size or minimum means not set, and scaled() passes it through unchanged.
// ATTR_NAKED_WINDOW starts null, which nakedwin_inquire takes as the sign that the native window
// is still to be made.
const ui_attr_default s_naked_class_defaults[] = {
    {ATTR_ATTACH_LEFT, 0}, {ATTR_ATTACH_RIGHT, 0}, {ATTR_ATTACH_TOP, 0}, {ATTR_ATTACH_BOTTOM, 0},
    {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1}, {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1},
    {ATTR_VISIBLE, 1}, {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1}, {ATTR_MAPPED, 0},
    {ATTR_FOREGROUND, 21}, {ATTR_BACKGROUND, 22}, {ATTR_NAKED_WIDTH, 100}, {ATTR_NAKED_HEIGHT, 100},
    {ATTR_NAKED_MIN_WIDTH, -1}, {ATTR_NAKED_MIN_HEIGHT, -1}, {ATTR_VALID_DRAG_SITE, 0}, {ATTR_VALID_DROP_SITE, 1},
    {ATTR_VALID_DROP_TYPES, 0}, {ATTR_DRAG_CURSOR, text_default("UI drag move cursor image")},
    {ATTR_ILLEGAL_DRAG_CURSOR, text_default("UI illegal cursor image")}, {ATTR_DEFAULT_BUTTON_ACTION, 1},
    {ATTR_KEYBOARD_INPUT, 0}, {ATTR_KEY_PRESSED, 0}, {ATTR_LAST_KEY_PRESSED, 0}, {ATTR_ALWAYS_ALLOW_EVENTS, 0},
    {ATTR_REDRAW, 1}, {ATTR_ALLOW_MOUSE_WHEEL, 0}, {ATTR_DRAG_ITEM, text_default("")}, {ATTR_RECTANGLE, 0},
    {ATTR_CLIP_CHILDREN, 1}, {ATTR_USE_ATTACHMENTS, 0}, {ATTR_USE_OFFSETS, 0}, {ATTR_SIZE_BY_CONTENTS, 0},
    {ATTR_HIGH_DPI_ENABLED, 1}, {ATTR_OVERLAPPING_ANCESTOR, static_cast<int32_t>(DB_HANDLE_ERROR)},
    {ATTR_CURSOR, text_default("")}, {ATTR_USER_DATA, 0}, {ATTR_MODAL_OVERRIDE, 0},
    {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")}, {ATTR_WIDTH_GROUP, 0}, {ATTR_HEIGHT_GROUP, 0},
    {ATTR_NAKED_WINDOW, 0}, {ATTR_NAKED_DISPLAY, 0}, {ATTR_CURSOR_POS, 0}, {ATTR_CLASS_PARTS, 0},
    {ATTR_NAKED_WAS_RESIZED, 0}, {ATTR_BLOCKED_CB, 0}, {ATTR_CHILD_WINDOWS, 0}, {ATTR_NAKED_HANDLE, 0},
    {ATTR_CHILD_CHANGED, 0},
    {UI_ATTR_END, 0},
};

const int32_t s_naked_appl_attrs[] = {
    ATTR_WIDTH_GROUP,     ATTR_HEIGHT_GROUP,    ATTR_HELP_TEXT,        ATTR_VISIBLE,
    ATTR_MOUSE_INPUT,     ATTR_SENSITIVE,       ATTR_CURSOR,           ATTR_USER_DATA,
    ATTR_MODAL_OVERRIDE,  ATTR_FOREGROUND,      ATTR_BACKGROUND,       ATTR_NAKED_DISPLAY,
    ATTR_NAKED_WINDOW,    ATTR_NAKED_WIDTH,     ATTR_NAKED_HEIGHT,     ATTR_NAKED_MIN_WIDTH,
    ATTR_NAKED_MIN_HEIGHT, ATTR_VALID_DRAG_SITE, ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES,
    ATTR_DRAG_CURSOR,     ATTR_ILLEGAL_DRAG_CURSOR, ATTR_DEFAULT_BUTTON_ACTION, ATTR_KEYBOARD_INPUT,
    ATTR_KEY_PRESSED,     ATTR_ALWAYS_ALLOW_EVENTS, ATTR_MAPPED,        ATTR_REDRAW,
    ATTR_ALLOW_MOUSE_WHEEL, ATTR_DRAG_ITEM,     ATTR_RECTANGLE,        ATTR_CLIP_CHILDREN,
    ATTR_USE_ATTACHMENTS, ATTR_USE_OFFSETS,     ATTR_SIZE_BY_CONTENTS, ATTR_HIGH_DPI_ENABLED,
};
// Catches an attribute added to or dropped from the list by accident; change the number together
// with the list.
static_assert(std::size(s_naked_appl_attrs) == 36);

const int32_t s_naked_operations[] = {OP_ADD_COMPONENT,        OP_DELETE_COMPONENT,    OP_REPARENT_COMPONENT,
                                OP_GET_KEY_PRESSED,      OP_SET_COMPONENT_MIN_SIZE, OP_GET_COMP_DEP_INFO,
                                OP_GET_CONTENT_SIZE,     OP_GET_CONTENT_MIN_SIZE, OP_SET_CONTENT_SIZE,
                                OP_SET_CONTENT_MIN_SIZE};
const int32_t s_naked_trail_actions[] = {UI_ACTION_KEY, UI_ACTION_WHEEL};

// The inherited methods that this class replaces but still calls. They are filled in by
// _ui_nakedwin_get_methods before it overwrites the table.
struct naked_saved_methods {
    KrnOperationFn* do_operation;
    KrnDrawBackgroundFn* parent_draw_background;
};
// The record is zeroed until the class is registered, so callers test a pointer for null before
// calling through it.
naked_saved_methods& naked_superclass()
{
    static naked_saved_methods saved{};
    return saved;
}

// Gives null when the window has no parts, which callers treat as there being no view to act on.
ui_view* naked_view_of(db_handle window)
{
    const host_parts* parts = area_parts_of(window);
    return parts != nullptr ? static_cast<ui_view*>(parts->base.main_view) : nullptr;
}

// Stores zero values, so that naked_modify_rectangle, which asks for exactly two, no longer finds
// a pressed position.
void clear_cursor_pos(db_handle window)
{
    (void)_ui_attr_modify(window, ATTR_CURSOR_POS, nullptr, 0);
}

void naked_redraw_view(db_handle window)
{
    // Without a view there is nothing on screen to refresh, so attribute changes before
    // realization pass through here without effect.
    if (ui_view* view = naked_view_of(window)) {
        _ui_view_invalidate(view, nullptr);
        (void)_ui_krn_redraw_overlapping(window, nullptr);
    }
}

// ---- The view -----------------------------------------------------------------------------------

int naked_view_draw(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    auto* paint = static_cast<ui_gfx*>(argument);
    const int32_t background = int_or(window, ATTR_BACKGROUND, NO_COLOR);
    ui_rect bounds{};
    // Without a colour of its own the window shows its parent's background. That is painted into a
    // buffer first and reaches the screen in one go when the buffer is closed, which avoids
    // flicker. If the buffer cannot be opened, this background is skipped.
    if (background == NO_COLOR) {
        ui_gfx buffered{};
        if (_ui_gfx_open_double_buffered(nullptr, paint, &buffered) == 0) {
            (void)_ui_gfx_get_bounds(&buffered, &bounds);
            (void)_ui_krn_parent_draw_background(window, &bounds, nullptr, nullptr, &buffered);
            (void)_ui_gfx_close(&buffered);
        }
    } else {
        (void)_ui_gfx_get_bounds(paint, &bounds);
        // The brush lives for this one fill and is deleted right after it.
        ui_gfx_brush brush = _ui_gfx_brush_create(paint, background, 0);
        (void)_ui_gfx_fill_rect(paint, brush, bounds.x, bounds.y, bounds.width, bounds.height);
        (void)_ui_gfx_brush_delete(&brush);
    }
    (void)_ui_krn_redraw_overlapping(window, nullptr);
    return 0;
}

// Serves enter, motion and leave alike. An insensitive window returns before the default input
// handling, so it neither passes the event on nor moves the popup help along.
int view_crossing(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    if (!sensitive(window))
        return 0;
    const auto* event = static_cast<const ui_view_event*>(argument);
    (void)_ui_view_default_input(view, argument);
    // Whatever is neither enter nor leave counts as motion, which fits the three events this
    // handler is registered for.
    const int32_t help = event->type == UI_EVENT_ENTER ? HELP_ENTER : event->type == UI_EVENT_LEAVE ? HELP_LEAVE
                                                                                                    : HELP_MOTION;
    (void)_ui_help_notify(window, help);
    return 0;
}

// Remembers where the button went down and prepares a possible drag. naked_view_left_motion later
// checks whether the drag starts, and view_button forgets the position.
int naked_view_left_press(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    if (!sensitive(window))
        return 0;
    (void)_ui_view_default_input(view, argument);
    const ui_point point = freepos::view_point(view, static_cast<const ui_view_event*>(argument));
    // Kept as two values, x then y, in the coordinates freepos::view_point returns.
    // naked_modify_rectangle compares them with a drag rectangle that is set while the button is
    // still down.
    const int32_t position[] = {point.x, point.y};
    (void)_ui_attr_modify(window, ATTR_CURSOR_POS, position, 2);
    // The drag rectangle may be null here if the application has not set one yet;
    // naked_modify_rectangle arms the drag again once one arrives around the pressed point.
    drag_arm(window, point.x, point.y, static_cast<const ui_rect*>(ptr_or_null(window, ATTR_RECTANGLE)));
    (void)_ui_help_notify(window, HELP_PRESS);
    return 0;
}

// Runs for motion with the left button held and offers each new position to the drag that the
// press armed.
int naked_view_left_motion(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    if (!sensitive(window))
        return 0;
    (void)_ui_view_default_input(view, argument);
    const ui_point point = freepos::view_point(view, static_cast<const ui_view_event*>(argument));
    (void)drag_check_start(window, point.x, point.y);
    (void)_ui_help_notify(window, HELP_MOTION);
    return 0;
}

// A release, or a press of the middle or right button.
int view_button(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    if (!sensitive(window))
        return 0;
    (void)_ui_view_default_input(view, argument);
    (void)_ui_help_notify(window, HELP_PRESS);
    // The press is over or another button has joined in. Dropping the position keeps a later
    // change of the drag rectangle from arming a drag for it.
    clear_cursor_pos(window);
    return 0;
}

// Focus events count only while _KeyboardInput is on; otherwise the kernel is not told that this
// window gained or lost the focus.
int naked_view_focus(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    if (!flag(window, ATTR_KEYBOARD_INPUT))
        return 0;
    if (static_cast<const ui_view_event*>(argument)->type == UI_EVENT_FOCUS_IN)
        (void)_ui_focus_in(window);
    else
        (void)_ui_focus_out(window);
    return 0;
}

// Only takes the key out of the event; host_key_input does the work for the window.
int naked_view_key_down(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    host_key_input(window, static_cast<const ui_view_event*>(argument)->key);
    return 0;
}

// Built on the first call and shared by the views of this class. Presses and releases of the
// middle and right button go to the same handler as the left release, since none of them fires a
// pointer action here.
const ui_view_handler_table& naked_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, naked_view_draw},
        {UI_EVENT_ENTER, view_crossing},
        {UI_EVENT_MOTION, view_crossing},
        {UI_EVENT_LEAVE, view_crossing},
        {UI_EVENT_LEFT_PRESS, naked_view_left_press},
        {UI_EVENT_LEFT_DRAG, naked_view_left_motion},
        {UI_EVENT_LEFT_RELEASE, view_button},
        {UI_EVENT_MIDDLE_RELEASE, view_button},
        {UI_EVENT_RIGHT_RELEASE, view_button},
        {UI_EVENT_MIDDLE_PRESS, view_button},
        {UI_EVENT_RIGHT_PRESS, view_button},
        {UI_EVENT_FOCUS_IN, naked_view_focus},
        {UI_EVENT_FOCUS_OUT, naked_view_focus},
        {UI_EVENT_KEY_DOWN, naked_view_key_down},
    });
    return table;
}

// ---- The platform row ----------------------------------------------------------------------------

using PlatInstFn = int(db_handle window);
using PlatAttrFn = int(db_handle window, int32_t attribute);
using PlatGeometryFn = int(db_handle window, const ui_rect* rectangle);
using PlatNurseryFn = ui_view*(db_handle window, const char* name);
using PlatDropNurseryFn = int(db_handle window, ui_view* view);
using PlatPlaceFn = int(db_handle window, ui_view* view, ui_view* sibling, const ui_rect* rectangle);
// One set of platform functions, chosen by area_platform(). A slot may be null, as in the empty
// first row, so naked_realize and nakedwin_resize test theirs before calling.
struct area_platform_row {
    PlatInstFn* realize;             // 0
    PlatAttrFn* attribute_changed;   // 1
    PlatInstFn* unrealize;           // 2
    PlatGeometryFn* set_geometry;    // 3
    PlatInstFn* refresh;             // 4
    PlatNurseryFn* create_nursery;   // 5
    PlatDropNurseryFn* drop_nursery; // 6
    PlatPlaceFn* place_view;         // 7
};

// Sensitivity is an input to the cursor shown, which is why a change of ATTR_SENSITIVE comes here
// as well as one of ATTR_CURSOR.
void naked_apply_cursor(db_handle window)
{
    ui_view* view = naked_view_of(window);
    if (view == nullptr)
        return;
    const char* cursor = static_cast<const char*>(ptr_or_null(window, ATTR_CURSOR));
    comp::show_cursor(view, cursor, sensitive(window));
}

// Creates the view below the parent's nursery. No native window is made for it here; that waits
// until a handle is asked for or a child nursery needs one.
int naked_native_realize(db_handle window)
{
    ui_view* nursery = comp::parent_nursery(_ui_krn_get_parent(window), window);
    if (nursery == nullptr)
        return -1;
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &naked_handlers());
    // The view serves as both views of the parts record, so this class has no separate inner
    // drawing area. If either allocation fails, the view is given back and the window stays
    // unrealized.
    host_parts* parts = view != nullptr ? new_parts(view, view) : nullptr;
    if (parts == nullptr) {
        _ui_view_destroy(&view);
        return -1;
    }
    // The handlers find their window through this field, so it has to be set before the view can
    // receive events.
    view->component = window;
    // Starts hidden because it has no geometry yet; naked_native_set_geometry shows it once a
    // rectangle is known and _Visible is on.
    _ui_view_set_hidden(view, 1);
    _ui_view_add_child(nursery, view, UI_VIEW_INSERT_AFTER, nullptr);
    // Recorded as an attribute so that later code, such as naked_native_create_nursery, need not
    // ask for the device kind again.
    if (_ui_get_display_device_kind() == DISPLAY_DEVICE_CHILD_WINDOWS)
        (void)_ui_attr_modify_int(window, ATTR_CHILD_WINDOWS, 1);
    (void)_ui_attr_modify_ptr(window, ATTR_CLASS_PARTS, parts);
    (void)_ui_attr_modify_ptr(window, ATTR_NAKED_WINDOW, nullptr);
    comp::apply_mouse_input(window, view);
    // Has to come after ATTR_CLASS_PARTS is stored, because naked_apply_cursor looks the view up
    // through the parts and would otherwise find none.
    naked_apply_cursor(window);
    return 0;
}

// Gives the view its own native window and publishes its handles.
void give_native_window(db_handle window, ui_view* view)
{
    // A second call keeps the existing native window and only publishes the handles again.
    if (view->window == nullptr)
        _ui_view_add_window(view);
    _ui_view_set_clip_window(view, 1);
    // Stays null if no native window came about. The published attribute is then null too, and the
    // next inquiry tries again.
    void* handle = view->window != nullptr ? static_cast<void*>(view->window->native) : nullptr;
    (void)_ui_attr_modify_ptr(window, ATTR_NAKED_DISPLAY, _ui_get_native_instance());
    (void)_ui_attr_modify_ptr(window, ATTR_NAKED_WINDOW, handle);
    (void)_ui_attr_modify_ptr(window, ATTR_NAKED_HANDLE, handle);
}

// Carries a changed attribute over to the view. Attributes without a visible effect, and windows
// without a view, count as success.
int naked_native_attribute_changed(db_handle window, int32_t attribute)
{
    ui_view* view = naked_view_of(window);
    if (view == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        comp::apply_visible(window, view);
        return 0;
    case ATTR_SENSITIVE:
    case ATTR_CURSOR:
        naked_apply_cursor(window);
        return 0;
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
        naked_redraw_view(window);
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(window, view);
        return 0;
    // Here this is a request rather than a change: nakedwin_inquire sends it when the handle is
    // still null, since nakedwin_modify refuses to let the application set it.
    case ATTR_NAKED_WINDOW:
        give_native_window(window, view);
        return 0;
    default:
        return 0;
    }
}

// The view goes before the record that points to it, and the attribute is cleared last so that no
// later lookup finds freed parts.
int naked_native_unrealize(db_handle window)
{
    host_parts* parts = area_parts_of(window);
    if (parts == nullptr)
        return 0;
    auto* view = static_cast<ui_view*>(parts->base.main_view);
    _ui_view_destroy(&view);
    free_parts(parts);
    (void)_ui_attr_modify_ptr(window, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

int naked_native_set_geometry(db_handle window, const ui_rect* rectangle)
{
    ui_view* view = naked_view_of(window);
    if (view == nullptr)
        return -1;
    _ui_view_set_geometry(view, rectangle, 1, 1);
    // The first geometry after realization is what makes a visible window appear, in its right
    // place from the start.
    if (flag(window, ATTR_VISIBLE) && view->hidden != 0)
        _ui_view_set_hidden(view, 0);
    (void)_ui_krn_redraw_overlapping(window, nullptr);
    return 0;
}

// Nothing to do on this platform; the slot exists to fill the row.
int naked_native_refresh(db_handle)
{
    return 0;
}

// The name is not used. The view comes from the shared free position code and gets a native window
// only on child-window devices.
ui_view* naked_native_create_nursery(db_handle window, const char*)
{
    ui_view* host = naked_view_of(window);
    ui_view* view = freepos::create_nursery_view(window, host);
    if (view != nullptr && flag(window, ATTR_CHILD_WINDOWS)) {
        // The host needs its native window before the nursery gets one. It goes through
        // give_native_window so that the handles are published as well.
        if (host->window == nullptr)
            give_native_window(window, host);
        _ui_view_add_window(view);
    }
    return view;
}

// These stand in for a platform on which the class cannot run. Each reports failure in the form
// its slot returns, -1 or a null view.
int naked_refuse_inst(db_handle) { return -1; }
int naked_refuse_attr(db_handle, int32_t) { return -1; }
int naked_refuse_geometry(db_handle, const ui_rect*) { return -1; }
ui_view* naked_refuse_nursery(db_handle, const char*) { return nullptr; }
int naked_refuse_drop(db_handle, ui_view*) { return -1; }
int naked_refuse_place(db_handle, ui_view*, ui_view*, const ui_rect*) { return -1; }

constexpr area_platform_row s_naked_refusing = {naked_refuse_inst, naked_refuse_attr, naked_refuse_inst, naked_refuse_geometry,
                                     naked_refuse_inst, naked_refuse_nursery, naked_refuse_drop, naked_refuse_place};
// Indexed by the number _ui_get_sysdep_row returns. Row 0 is empty, rows 1 to 3 refuse, and row 4
// holds the native functions. A new platform row has to keep this order.
constexpr area_platform_row s_naked_rows[] = {
    {},
    s_naked_refusing,
    s_naked_refusing,
    s_naked_refusing,
    {naked_native_realize, naked_native_attribute_changed, naked_native_unrealize, naked_native_set_geometry, naked_native_refresh,
     naked_native_create_nursery, freepos::drop_nursery_view, freepos::place_nursery_view},
};

const area_platform_row& area_platform()
{
    return comp::row_for(s_naked_rows, _ui_get_sysdep_row());
}

// Passes attribute changes to whichever platform row area_platform() selects, so the methods below
// need not look up the slot themselves.
constexpr auto* naked_platform_notify = &freepos::row_attribute_changed<area_platform>;

// Realizing twice is harmless: an already realized window reports success at once. A row without a
// realize function is a failure.
int naked_realize(db_handle window)
{
    if (is_realized(window))
        return 0;
    if (area_platform().realize == nullptr)
        return -1;
    return area_platform().realize(window);
}

// ---- The host kind -----------------------------------------------------------------------------

ui_size naked_content_size(db_handle window)
{
    // Scaled units, as the kernel keeps them, unlike ATTR_NAKED_WIDTH and ATTR_NAKED_HEIGHT, which
    // are unscaled.
    return {int_or(window, ATTR_WIDTH, 0), int_or(window, ATTR_HEIGHT, 0)};
}

// On child-window devices a child without a nursery would have no native window to live in, so the
// hosting code is told to give one to each child.
bool every_child_nursery(db_handle window)
{
    return flag(window, ATTR_CHILD_WINDOWS);
}

// What the shared free position code needs to know of this class. The row_ entries are built on
// area_platform, so they use the same platform row as the methods here. defers_changes goes with
// replay_child_changes, which works off the recorded changes.
const freepos::host_kind s_naked_kind = {
    .name = "NakedWindow",
    .operation_caller = "nakedwin_do_operation",
    .inquire_caller = "nakedwin_inquire",
    .destroy_caller = "nakedwin_destroy_child",
    .reparent_caller = "nakedwin_reparent_component",
    .content_size = naked_content_size,
    .every_child_nursery = every_child_nursery,
    .realize = naked_realize,
    .create_nursery = freepos::row_create_nursery<area_platform>,
    .drop_nursery = freepos::row_drop_nursery<area_platform>,
    .place_view = freepos::row_place_view<area_platform>,
    .defers_changes = true,
    .reparent_placement_first = true,
};

// ---- Sizes ----------------------------------------------------------------------------------------

int32_t scaled(db_handle window, int32_t value)
{
    // Negative means not set and has to survive the conversion. At a scale of 2, for example, 100
    // becomes 200 while -1 stays -1.
    return value >= 0 ? scale_size(window, value) : value;
}

// Applies a size (negative values keep _Width or _Height), only while
// _Redraw is on and the window is managed.
void apply_size(db_handle window, int32_t width, int32_t height)
{
    // While _Redraw is off nothing is touched, not even the waiting flag, so the request survives
    // until nakedwin_post_modify handles _Redraw being turned on.
    if (!flag(window, ATTR_REDRAW) || !is_managed(window))
        return;
    const int32_t old_width = int_or(window, ATTR_WIDTH, -1);
    const int32_t old_height = int_or(window, ATTR_HEIGHT, -1);
    // Each direction is filled in on its own. With a current size of 100 by 50, a call with 120
    // and -1 asks for 120 by 50.
    const ui_size size = {width >= 0 ? width : old_width, height >= 0 ? height : old_height};
    // Read before it is cleared on the next line. A waiting resize has to go through even when the
    // size is the same, as with the call that passes -1 twice.
    const bool waiting = flag(window, ATTR_NAKED_WAS_RESIZED);
    (void)_ui_attr_modify_int(window, ATTR_NAKED_WAS_RESIZED, 0);
    if (size.width == old_width && size.height == old_height && !waiting)
        return;
    (void)_ui_attr_modify_int(window, ATTR_RESIZED, 0);
    (void)_ui_attr_modify_int(window, ATTR_MIN_WIDTH, scaled(window, int_or(window, ATTR_NAKED_MIN_WIDTH, -1)));
    (void)_ui_attr_modify_int(window, ATTR_MIN_HEIGHT, scaled(window, int_or(window, ATTR_NAKED_MIN_HEIGHT, -1)));
    // Children with recorded changes lose their resized mark before the kernel is notified below.
    // Each entry packs the child's position among the subkeys together with flag bits, so the mask
    // comes first.
    const int32_t* entries = nullptr;
    const int32_t count = holds(window, ATTR_CHILD_CHANGED) ? _ui_attr_retrieve(window, ATTR_CHILD_CHANGED, &entries) : 0;
    for (int32_t i = 0; i < count && entries != nullptr; ++i) {
        int32_t index = 0;
        const int32_t position = entries[i] & freepos::CHANGED_POSITION_MASK;
        // Children are found by counting, because the entries hold positions and not handles.
        for (db_handle child = db_first_subkey(window); child != DB_HANDLE_ERROR;
             child = db_next_subkey(window, child), ++index) {
            if (index == position && flag(child, ATTR_RESIZED))
                (void)_ui_attr_modify_int(child, ATTR_RESIZED, 0);
        }
    }
    (void)_ui_krn_child_resized_notify(window);
    // Tells whether the notification already led to the wanted size. If it did not and a resize
    // was waiting, the kernel is asked directly for that size, which needs a realized window.
    const bool kernel_resized = int_or(window, ATTR_WIDTH, -1) == size.width &&
                                int_or(window, ATTR_HEIGHT, -1) == size.height && _ui_krn_is_resized(window) == 1;
    if (!kernel_resized && waiting && is_realized(window))
        (void)_ui_krn_child_resize(window, &size);
}

// Takes scaled values; a negative one leaves that minimum alone. The kernel hears of it only if
// something really changed and _Redraw is on.
void apply_min_size(db_handle window, int32_t width, int32_t height)
{
    bool changed = false;
    if (width >= 0 && width != int_or(window, ATTR_MIN_WIDTH, -1)) {
        (void)_ui_attr_modify_int(window, ATTR_MIN_WIDTH, width);
        changed = true;
    }
    if (height >= 0 && height != int_or(window, ATTR_MIN_HEIGHT, -1)) {
        (void)_ui_attr_modify_int(window, ATTR_MIN_HEIGHT, height);
        changed = true;
    }
    if (changed && flag(window, ATTR_REDRAW))
        (void)_ui_krn_child_min_resized(window);
}

// true when the size applied differs from the current one.
bool naked_set_content_size(db_handle window, int32_t width, int32_t height)
{
    // Unscaled units, never stored below the minimum. With a minimum of 60 a width of 40 is stored
    // as 60; with the unset minimum of -1 it stays 40.
    if (width >= 0)
        (void)_ui_attr_modify_int(window, ATTR_NAKED_WIDTH, std::max(width, int_or(window, ATTR_NAKED_MIN_WIDTH, -1)));
    if (height >= 0)
        (void)_ui_attr_modify_int(window, ATTR_NAKED_HEIGHT,
                                  std::max(height, int_or(window, ATTR_NAKED_MIN_HEIGHT, -1)));
    // An unmanaged window only remembers the values. nakedwin_get_size reports them when the
    // kernel asks.
    if (!is_managed(window))
        return false;
    const int32_t w = scaled(window, int_or(window, ATTR_NAKED_WIDTH, -1));
    const int32_t h = scaled(window, int_or(window, ATTR_NAKED_HEIGHT, -1));
    // Compared after scaling, since _Width and _Height are kept in scaled units.
    if (w == int_or(window, ATTR_WIDTH, -1) && h == int_or(window, ATTR_HEIGHT, -1))
        return false;
    apply_size(window, w, h);
    // Says that a difference was found, even if apply_size held back because _Redraw is off.
    // replay_child_changes relies on this to choose between a full resize and single changes.
    return true;
}

// Takes unscaled values and stores them first. On a managed window it then updates the kernel's
// minimum and grows the window if it has become too small.
int naked_set_content_min_size(db_handle window, int32_t width, int32_t height)
{
    if (width >= 0)
        (void)_ui_attr_modify_int(window, ATTR_NAKED_MIN_WIDTH, width);
    if (height >= 0)
        (void)_ui_attr_modify_int(window, ATTR_NAKED_MIN_HEIGHT, height);
    if (!is_managed(window))
        return 0;
    const int32_t min_width = scaled(window, int_or(window, ATTR_NAKED_MIN_WIDTH, -1));
    const int32_t min_height = scaled(window, int_or(window, ATTR_NAKED_MIN_HEIGHT, -1));
    // Also the way out for repeated calls with the same minimum, so they cause no new layout.
    if (min_width == int_or(window, ATTR_MIN_WIDTH, -1) && min_height == int_or(window, ATTR_MIN_HEIGHT, -1))
        return 0;
    if (min_width >= 0)
        (void)_ui_attr_modify_int(window, ATTR_MIN_WIDTH, min_width);
    if (min_height >= 0)
        (void)_ui_attr_modify_int(window, ATTR_MIN_HEIGHT, min_height);
    // An unset minimum never makes the window count as too small, hence the test for a negative
    // value.
    const bool narrow = min_width >= 0 && int_or(window, ATTR_WIDTH, 0) < min_width;
    const bool low = min_height >= 0 && int_or(window, ATTR_HEIGHT, 0) < min_height;
    // The content size is raised along with the real one, in unscaled units, so that the two do
    // not drift apart.
    if (narrow)
        (void)_ui_attr_modify_int(window, ATTR_NAKED_WIDTH, int_or(window, ATTR_NAKED_MIN_WIDTH, -1));
    if (low)
        (void)_ui_attr_modify_int(window, ATTR_NAKED_HEIGHT, int_or(window, ATTR_NAKED_MIN_HEIGHT, -1));
    // Only the direction that is too small is changed. At a scale of 1, a 150 by 80 window given a
    // minimum width of 200 leads to a call with 200 and -1, so the height stays 80. A window that
    // is large enough only has its new minimum announced.
    if (narrow || low)
        apply_size(window, narrow ? min_width : -1, low ? min_height : -1);
    else if (flag(window, ATTR_REDRAW))
        (void)_ui_krn_child_min_resized(window);
    return 0;
}

// The counterpart of naked_set_content_min_size for callers that think in scaled units: the values
// are converted back with unscale before they go into the content attributes.
int naked_set_component_min_size(db_handle window, int32_t width, int32_t height)
{
    // A negative argument keeps the present minimum, which may itself be unset.
    const int32_t new_width = width >= 0 ? width : int_or(window, ATTR_MIN_WIDTH, -1);
    const int32_t new_height = height >= 0 ? height : int_or(window, ATTR_MIN_HEIGHT, -1);
    if (new_width == int_or(window, ATTR_MIN_WIDTH, -1) && new_height == int_or(window, ATTR_MIN_HEIGHT, -1))
        return 0;
    (void)_ui_attr_modify_int(window, ATTR_NAKED_MIN_WIDTH, new_width >= 0 ? unscale(window, new_width) : -1);
    (void)_ui_attr_modify_int(window, ATTR_NAKED_MIN_HEIGHT, new_height >= 0 ? unscale(window, new_height) : -1);
    // By now the unscaled minimum has been stored. apply_size works out the kernel's minimum from
    // it again, so storing it later would bring the old minimum back.
    const bool narrow = new_width >= 0 && int_or(window, ATTR_WIDTH, 0) < new_width;
    const bool low = new_height >= 0 && int_or(window, ATTR_HEIGHT, 0) < new_height;
    if (narrow)
        (void)_ui_attr_modify_int(window, ATTR_NAKED_WIDTH, unscale(window, new_width));
    if (low)
        (void)_ui_attr_modify_int(window, ATTR_NAKED_HEIGHT, unscale(window, new_height));
    (void)_ui_attr_modify_int(window, ATTR_MIN_WIDTH, new_width);
    (void)_ui_attr_modify_int(window, ATTR_MIN_HEIGHT, new_height);
    if (narrow || low)
        apply_size(window, narrow ? new_width : -1, low ? new_height : -1);
    else if (flag(window, ATTR_REDRAW))
        (void)_ui_krn_child_min_resized(window);
    return 0;
}

// Reports natural and minimum size in scaled units. Either pointer may be null if the caller does
// not want that value.
int nakedwin_get_size(db_handle window, ui_size* natural, ui_size* minimum)
{
    ui_size preferred = {scaled(window, int_or(window, ATTR_NAKED_WIDTH, 100)),
                         scaled(window, int_or(window, ATTR_NAKED_HEIGHT, 100))};
    ui_size least = {scaled(window, int_or(window, ATTR_NAKED_MIN_WIDTH, -1)),
                     scaled(window, int_or(window, ATTR_NAKED_MIN_HEIGHT, -1))};
    // Children at free positions may need more room than the content attributes ask for, so both
    // sizes can still grow here.
    freepos::grow_to_children(window, &preferred, &least);
    if (natural != nullptr)
        *natural = preferred;
    // A direction without a minimum reports the natural size instead. With 300 by 200 as natural
    // size and a minimum of 150 by -1, the result is 150 by 200.
    if (minimum != nullptr)
        *minimum = {least.width >= 0 ? least.width : preferred.width, least.height >= 0 ? least.height : preferred.height};
    return 0;
}

int nakedwin_resize(db_handle window, const ui_rect* rectangle)
{
    // A failed realization does not stop the resize: the sizes are still recorded, and the
    // platform call below is left out.
    if (!is_realized(window))
        (void)naked_realize(window);
    // Has to be read before the new height is stored below; otherwise the test for growth would
    // compare the new height with itself.
    const int32_t previous_height = scaled(window, int_or(window, ATTR_NAKED_HEIGHT, 0));
    // The rectangle comes in scaled units, while the application reads its sizes unscaled.
    const int32_t width = unscale(window, rectangle->width);
    const int32_t height = unscale(window, rectangle->height);
    if (width != int_or(window, ATTR_NAKED_WIDTH, -1))
        (void)_ui_attr_modify_int(window, ATTR_NAKED_WIDTH, width);
    if (height != int_or(window, ATTR_NAKED_HEIGHT, -1))
        (void)_ui_attr_modify_int(window, ATTR_NAKED_HEIGHT, height);
    if (flag(window, ATTR_USE_ATTACHMENTS))
        freepos::attachment_layout(s_naked_kind, window);
    // Children that found no place earlier get another try, but only when the window has become
    // taller. Both heights compared are in scaled units.
    if (rectangle->height > previous_height)
        freepos::place_unplaced_children(s_naked_kind, window);
    // The host view gets its geometry before the children are placed in it. The Resize action
    // comes last, so that a callback sees the finished layout.
    if (is_realized(window) && area_platform().set_geometry != nullptr)
        (void)area_platform().set_geometry(window, rectangle);
    freepos::place_children(s_naked_kind, window);
    (void)_ui_krn_process_action(window, UI_ACTION_RESIZE);
    return 0;
}

// ---- Deferred child changes --------------------------------------------------------------------------

db_handle naked_child_at(db_handle window, int32_t index)
{
    // Counts subkeys from 0 and gives DB_HANDLE_ERROR when the index lies beyond the last child.
    int32_t i = 0;
    for (db_handle child = db_first_subkey(window); child != DB_HANDLE_ERROR; child = db_next_subkey(window, child), ++i) {
        if (i == index)
            return child;
    }
    return DB_HANDLE_ERROR;
}

// Runs when _Redraw is turned on again and works off the child changes recorded meanwhile. The
// list is emptied first, so that changes made during the replay start a new one.
void replay_child_changes(db_handle window)
{
    const int32_t* stored = nullptr;
    const int32_t count = holds(window, ATTR_CHILD_CHANGED) ? _ui_attr_retrieve(window, ATTR_CHILD_CHANGED, &stored) : 0;
    if (count <= 0 || stored == nullptr)
        return;
    // The replay may change the list: work on a copy.
    auto* entries = static_cast<int32_t*>(getmem(static_cast<size_t>(count) * sizeof(int32_t)));
    // Without memory for the copy the list is left as it is, because it is emptied only after the
    // copy has been made.
    if (entries == nullptr)
        return;
    std::memcpy(entries, stored, static_cast<size_t>(count) * sizeof(int32_t));
    (void)_ui_attr_modify(window, ATTR_CHILD_CHANGED, nullptr, 0);
    // If the window itself has to change size, apply_size takes over and the single entries are
    // dropped. Otherwise only the minimum is brought up to date and each child is handled in turn.
    if (!naked_set_content_size(window, CONTENT_KEEP, CONTENT_KEEP)) {
        apply_min_size(window, scaled(window, int_or(window, ATTR_NAKED_MIN_WIDTH, -1)),
                       scaled(window, int_or(window, ATTR_NAKED_MIN_HEIGHT, -1)));
        for (int32_t i = 0; i < count; ++i) {
            // The position may no longer have a child, for instance after a deletion; such an
            // entry is skipped.
            const db_handle child = naked_child_at(window, entries[i] & freepos::CHANGED_POSITION_MASK);
            if (child == DB_HANDLE_ERROR)
                continue;
            // For a child at 30, 40 the attributes are set to 29, 39, and then the reposition to
            // 30, 40 is requested.
            if ((entries[i] & freepos::CHANGED_MOVE) != 0) {
                // Lowered by one so that the kernel sees the move as a change.
                const ui_point position = {int_or(child, ATTR_X, 0), int_or(child, ATTR_Y, 0)};
                (void)_ui_attr_modify_int(child, ATTR_X, position.x - 1);
                (void)_ui_attr_modify_int(child, ATTR_Y, position.y - 1);
                (void)freepos::child_reposition(s_naked_kind, child, &position);
            }
            // An entry can carry both flags; the move is then done before the resize.
            if ((entries[i] & freepos::CHANGED_RESIZE) != 0)
                (void)freepos::child_resized(s_naked_kind, window, child);
        }
    }
    // Reached on both paths, with and without a full resize, so the copy is released in each case.
    freemem(entries);
}

// ---- Block and Unblock --------------------------------------------------------------------------------

int block_relay(intptr_t data, intptr_t)
{
    // The callback data is the window handle itself, passed as an integer when
    // nakedwin_set_callback registered it.
    const auto window = static_cast<db_handle>(data);
    // The device can outlive the window, so the handle is checked before it is used.
    if (!db_is_key_handle(window))
        return 0;
    const int32_t state = _ui_dlg_can_get_user_input(window);
    // Any state other than blocked counts as input being possible, and so as Unblock.
    const int32_t action = state == INPUT_BLOCKED ? UI_ACTION_BLOCK : UI_ACTION_UNBLOCK;
    // One relay serves both actions, though the application may have set only one of them.
    if (_ui_krn_action_is_set(window, action) == 1)
        (void)_ui_krn_process_action(window, action);
    return 0;
}

// Does nothing unless the relay is registered, so nakedwin_destroy can call it unconditionally.
void remove_block_relay(db_handle window)
{
    if (!flag(window, ATTR_BLOCKED_CB))
        return;
    const db_handle device = _ui_krn_get_device(window);
    // The action, function and data have to be the same as at registration for the callback to be
    // found. The flag is cleared even when there is no device to remove it from.
    if (device != DB_HANDLE_ERROR)
        (void)_ui_krn_class_remove_action_callback(device, INPUT_STATE_CHANGED, block_relay,
                                                   static_cast<intptr_t>(window), 0);
    (void)_ui_attr_modify_int(window, ATTR_BLOCKED_CB, 0);
}

// Keeps the relay on the device only while Block or Unblock is set. It looks at both actions,
// because removing one must not cut off the other.
int nakedwin_set_callback(db_handle window, int32_t action)
{
    if (action != UI_ACTION_BLOCK && action != UI_ACTION_UNBLOCK)
        return 0;
    const bool wanted = _ui_krn_action_is_set(window, UI_ACTION_BLOCK) == 1 ||
                        _ui_krn_action_is_set(window, UI_ACTION_UNBLOCK) == 1;
    // With Block already set, adding Unblock leaves wanted true and the flag set, so the relay is
    // not registered twice.
    if (wanted == flag(window, ATTR_BLOCKED_CB))
        return 0;
    if (!wanted) {
        remove_block_relay(window);
        return 0;
    }
    const db_handle device = _ui_krn_get_device(window);
    // On failure the flag stays 0, so the next change of either action tries to register again.
    if (device == DB_HANDLE_ERROR ||
        _ui_krn_class_add_action_callback(device, INPUT_STATE_CHANGED, block_relay, static_cast<intptr_t>(window), 0) !=
            0)
        return -1;
    (void)_ui_attr_modify_int(window, ATTR_BLOCKED_CB, 1);
    return 0;
}

// ---- Inquire and modify ----------------------------------------------------------------------------------

int nakedwin_inquire(db_handle window, int32_t attribute, void* out, int32_t* count)
{
    switch (attribute) {
    case ATTR_NAKED_WINDOW:
    case ATTR_NAKED_DISPLAY:
    case ATTR_NAKED_HANDLE:
        // Asking for a handle is what brings the window to life: it is realized if needed and then
        // given a native window. Should that fail, the inquiry still goes on and reads the
        // attribute as it stands.
        if (is_managed(window) && !is_realized(window))
            (void)naked_realize(window);
        if (is_realized(window) && ptr_or_null(window, ATTR_NAKED_WINDOW) == nullptr)
            (void)naked_platform_notify(window, ATTR_NAKED_WINDOW);
        break;
    default:
        break;
    }
    return freepos::inquire(s_naked_kind, window, attribute, out, count);
}

// With clipping on, the window takes over its parent's overlapping ancestor. With clipping off it
// becomes that ancestor itself, so the attribute holds its own handle.
void apply_clip_children(db_handle window)
{
    const db_handle parent = _ui_krn_get_parent(window);
    const int32_t ancestor = flag(window, ATTR_CLIP_CHILDREN)
                                 ? int_or(parent, ATTR_OVERLAPPING_ANCESTOR, static_cast<int32_t>(DB_HANDLE_ERROR))
                                 : static_cast<int32_t>(window);
    (void)_ui_attr_modify_int(window, ATTR_OVERLAPPING_ANCESTOR, ancestor);
}

// Runs after the new value is stored, so the cases read the attributes rather than take a value.
// nakedwin_modify_notify ends here too.
int nakedwin_post_modify(db_handle window, int32_t attribute)
{
    switch (attribute) {
    case ATTR_VISIBLE:
    case ATTR_MAPPED: {
        // _Visible and _Mapped each hold the window in the layout. Clearing _Visible while _Mapped
        // is 1 therefore changes nothing here; only when the other one is off does the kernel need
        // to know.
        const int32_t other = attribute == ATTR_VISIBLE ? ATTR_MAPPED : ATTR_VISIBLE;
        if (!is_managed(window) || flag(window, other))
            return 0;
        // With _Redraw off the change is only marked, and the ATTR_REDRAW case below picks the
        // mark up.
        if (flag(window, ATTR_REDRAW))
            (void)_ui_krn_child_resized_notify(window);
        else
            (void)_ui_attr_modify_int(window, ATTR_NAKED_WAS_RESIZED, 1);
        return 0;
    }
    case ATTR_REDRAW:
        if (flag(window, ATTR_REDRAW) && is_managed(window)) {
            // Recorded child changes come first, because their replay also compares the window's
            // own size. The plain resize, with -1 keeping both directions, is for a window where
            // only the mark is waiting.
            if (_ui_attr_count(window, ATTR_CHILD_CHANGED) > 0)
                replay_child_changes(window);
            else if (flag(window, ATTR_NAKED_WAS_RESIZED))
                apply_size(window, -1, -1);
        }
        return 0;
    // The value is already in the attribute. CONTENT_KEEP asks only for the comparison with the
    // current size and for the resize that may follow.
    case ATTR_NAKED_WIDTH:
    case ATTR_NAKED_HEIGHT:
        (void)naked_set_content_size(window, CONTENT_KEEP, CONTENT_KEEP);
        return 0;
    case ATTR_NAKED_MIN_WIDTH:
    case ATTR_NAKED_MIN_HEIGHT:
        return naked_set_content_min_size(window, CONTENT_KEEP, CONTENT_KEEP);
    case ATTR_CLIP_CHILDREN:
        apply_clip_children(window);
        naked_redraw_view(window);
        return 0;
    case ATTR_BACKGROUND:
        naked_redraw_view(window);
        return 0;
    default:
        return 0;
    }
}

// Stores the drag rectangle and, if the left button is down inside it, arms the drag at once. An
// application can thus set the rectangle from within its handling of the press. Without a stored
// rectangle only the result is passed on.
int naked_modify_rectangle(db_handle window, const void* value)
{
    ui_rect* stored = nullptr;
    const int result = freepos::store_rectangle(window, value, &stored);
    if (stored == nullptr)
        return result;
    const int32_t* position = nullptr;
    // The right and bottom edges lie outside: a rectangle at x 10 with width 20 takes 10 to 29. An
    // empty rectangle, or a position list without exactly two values, arms nothing.
    if (stored->width > 0 && stored->height > 0 && holds(window, ATTR_CURSOR_POS) &&
        _ui_attr_retrieve(window, ATTR_CURSOR_POS, &position) == 2 && position != nullptr &&
        position[0] >= stored->x && position[0] < stored->x + stored->width && position[1] >= stored->y &&
        position[1] < stored->y + stored->height)
        drag_arm(window, position[0], position[1], stored);
    return 0;
}

int nakedwin_modify(db_handle window, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    case ATTR_REDRAW:
        // Before the window is managed, _Redraw is accepted but not stored, so it keeps its
        // default of on.
        if (!is_managed(window))
            return 0;
        break;
    case ATTR_RECTANGLE:
        return naked_modify_rectangle(window, value);
    // The handles belong to the toolkit and are read only for the application. give_native_window
    // writes them straight to the attributes and does not pass through here.
    case ATTR_NAKED_WINDOW:
        uimsg_error(UIMSG_APPLICATION, "NakedWindow: Cannot modify UI_naked_window_Attr.");
        return -1;
    case ATTR_NAKED_DISPLAY:
        uimsg_error(UIMSG_APPLICATION, "NakedWindow: Cannot modify UI_naked_display_Attr.");
        return -1;
    default:
        break;
    }
    // Everything else takes the common path, which is given nakedwin_post_modify for layout
    // effects and the platform function for the view.
    return _ui_genclass_modify(window, attribute, value, count, nullptr, nullptr, nakedwin_post_modify,
                               naked_platform_notify);
}

// The view follows the new value first, then the layout reacts to it.
int nakedwin_modify_notify(db_handle window, int32_t attribute)
{
    (void)naked_platform_notify(window, attribute);
    return nakedwin_post_modify(window, attribute);
}

// ---- Operations -------------------------------------------------------------------------------------------

int comp_dep_info(db_handle window, const ui_attr_slot* a)
{
    // The second and third argument both receive the native handle. Going through nakedwin_inquire
    // means that the native window is created if it does not exist yet.
    const int32_t attributes[] = {ATTR_NAKED_DISPLAY, ATTR_NAKED_HANDLE, ATTR_NAKED_HANDLE};
    for (int32_t i = 0; i < 3; ++i) {
        // A caller may leave out a result by passing null for it.
        auto* out = out_arg<void*>(a[i]);
        if (out == nullptr)
            continue;
        int32_t count = 0;
        if (nakedwin_inquire(window, attributes[i], out, &count) == -1)
            return -1;
    }
    return 0;
}

// Plays recorded actions back. Pointer and drag actions are handled by the shared code, the rest
// by the inherited method.
int naked_replay_action(db_handle window, const ui_attr_slot* a, void* raw)
{
    const auto action = static_cast<int32_t>(a[0]);
    switch (action) {
    case UI_ACTION_MOVE:
    case UI_ACTION_ENTER:
    case UI_ACTION_L_BUTTON_ARM:
    case UI_ACTION_L_BUTTON_DISARM:
    case UI_ACTION_M_BUTTON_ARM:
    case UI_ACTION_M_BUTTON_DISARM:
    case UI_ACTION_R_BUTTON_ARM:
    case UI_ACTION_R_BUTTON_DISARM:
        // The point is always 0, 0 in the window. The last argument is true for the button actions
        // and false for Move and Enter.
        freepos::replay_pointer(window, ui_point{0, 0}, action != UI_ACTION_MOVE && action != UI_ACTION_ENTER);
        return 0;
    case UI_ACTION_DRAG:
        freepos::replay_drag(window, a);
        return 0;
    default:
        return naked_superclass().do_operation != nullptr ? naked_superclass().do_operation(window, OP_REPLAY_ACTION, raw) : -1;
    }
}

int nakedwin_do_operation(db_handle window, int32_t operation, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    // Operations on children are tried first. A true answer means the operation was dealt with and
    // result holds its outcome, so the switch sees only what is left.
    if (int result = 0; freepos::hosting_operation(s_naked_kind, window, operation, a, &result))
        return result;
    switch (operation) {
    case OP_GET_KEY_PRESSED: {
        auto* out = out_arg<int32_t>(a[0]);
        if (!is_managed(window) || out == nullptr)
            return -1;
        *out = int_or(window, ATTR_KEY_PRESSED, 0);
        return 0;
    }
    case OP_SET_COMPONENT_MIN_SIZE:
        return naked_set_component_min_size(window, static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]));
    case OP_GET_COMP_DEP_INFO:
        return comp_dep_info(window, a);
    case OP_GET_CONTENT_SIZE:
    case OP_GET_CONTENT_MIN_SIZE: {
        // Both operations answer in unscaled units, with -1 for a value that is not set.
        const bool minimum = operation == OP_GET_CONTENT_MIN_SIZE;
        if (auto* width = out_arg<int32_t>(a[0]))
            *width = int_or(window, minimum ? ATTR_NAKED_MIN_WIDTH : ATTR_NAKED_WIDTH, -1);
        if (auto* height = out_arg<int32_t>(a[1]))
            *height = int_or(window, minimum ? ATTR_NAKED_MIN_HEIGHT : ATTR_NAKED_HEIGHT, -1);
        return 0;
    }
    // The answer of naked_set_content_size says whether the size differed, not whether it failed,
    // so the operation reports success either way.
    case OP_SET_CONTENT_SIZE:
        (void)naked_set_content_size(window, static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]));
        return 0;
    case OP_SET_CONTENT_MIN_SIZE:
        return naked_set_content_min_size(window, static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]));
    // Once the drag is under way the pressed position is used up; leaving it would let a new
    // rectangle arm another drag. Without an inherited method this still succeeds, unlike the
    // default case.
    case OP_DRAG_START:
        clear_cursor_pos(window);
        return naked_superclass().do_operation != nullptr ? naked_superclass().do_operation(window, operation, arguments) : 0;
    case OP_REPLAY_ACTION:
        return naked_replay_action(window, a, arguments);
    default:
        return naked_superclass().do_operation != nullptr ? naked_superclass().do_operation(window, operation, arguments) : -1;
    }
}

// ---- Callbacks ------------------------------------------------------------------------------------------

int nakedwin_post_callback(db_handle window, int32_t action, int32_t)
{
    // During trail playback keys are not passed on from here.
    if (action != UI_ACTION_KEY || _ui_krn_trail_is_playing() != 0)
        return 0;
    const int32_t key_code = int_or(window, ATTR_KEY_PRESSED, 0);
    // The application consumes a key by changing _KeyPressed in its callback. If the last key was
    // 65 and the callback sets 0, the two differ and the key goes no further.
    if (key_code == int_or(window, ATTR_LAST_KEY_PRESSED, 0))
        pass_key_on(window, key_code);
    return 0;
}

// The wheel code has to be stored before the action fires, because the callback reads it from
// _KeyPressed. Returning 1 reports the wheel as handled.
int nakedwin_mousewheel(db_handle window, int32_t, int32_t, int32_t key_code, int32_t count)
{
    (void)_ui_help_notify(window, HELP_PRESS);
    (void)_ui_attr_modify_int(window, ATTR_KEY_PRESSED, wheel_key_code(key_code, count));
    (void)_ui_krn_fire_action(window, UI_ACTION_WHEEL);
    return 1;
}

int nakedwin_allow_event(db_handle window, void*)
{
    return int_or(window, ATTR_ALWAYS_ALLOW_EVENTS, 0);
}

// Does nothing while there is no view and still reports success.
int nakedwin_set_focus(db_handle window)
{
    if (ui_view* view = naked_view_of(window))
        _ui_view_set_focus(view);
    return 0;
}

// Only key actions carry data in the trail; nakedwin_read_trail_data is the matching reader.
int nakedwin_write_trail_data(db_handle window, int32_t action)
{
    return action == UI_ACTION_KEY ? _ui_krn_trl_put_key_pressed(window) : 0;
}

int nakedwin_read_trail_data(db_handle window, int32_t action, const char16_t* data)
{
    return action == UI_ACTION_KEY ? _ui_krn_trl_get_key_pressed(window, action, data) : 0;
}

// ---- Child hosting slots ----------------------------------------------------------------------------------

bool overlaps(const ui_rect& a, const ui_rect& b)
{
    // Rectangles that only touch do not overlap. With one at x 0, width 10 and another at x 10,
    // the test 10 < 0 + 10 fails.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// An unplaced child has NO_POSITION as its coordinates; a caller that shifts the rectangle has to
// test for that first.
ui_rect child_rect(db_handle child)
{
    return {int_or(child, ATTR_X, NO_POSITION), int_or(child, ATTR_Y, NO_POSITION), int_or(child, ATTR_WIDTH, 0),
            int_or(child, ATTR_HEIGHT, 0)};
}

int nakedwin_parent_draw_background(db_handle window, db_handle child, const ui_rect* rect, const ui_rect* leave_out,
                                    const ui_point* offset, ui_gfx* gfx)
{
    // Draws what lies behind a child: first the inherited background, then any siblings below it.
    // A missing offset means no shift.
    const ui_point origin = offset != nullptr ? *offset : ui_point{0, 0};
    if (naked_superclass().parent_draw_background != nullptr)
        (void)naked_superclass().parent_draw_background(window, child, rect, leave_out, &origin, gfx);
    // With clipping on, siblings do not show through each other. The window asking for its own
    // background has no siblings in this list.
    if (flag(window, ATTR_CLIP_CHILDREN) || child == window)
        return 0;
    // Siblings stacked below the asking child show through it.
    const db_handle* entries = nullptr;
    // The list runs from top to bottom, with index 0 the topmost child.
    const int32_t count = freepos::stacking_list(window, &entries);
    int32_t at = 0;
    while (at < count && entries[at] != child)
        ++at;
    const ui_rect area = {rect->x + origin.x, rect->y + origin.y, rect->width, rect->height};
    // Goes from the bottom up, so that higher siblings cover lower ones. With the list A, B, C, D
    // and B asking, D is drawn and then C. A child that is not in the list leaves at equal to
    // count, and nothing is drawn.
    for (int32_t i = count - 1; i > at; --i) {
        const db_handle below = entries[i];
        if (!is_realized(below))
            continue;
        const ui_rect r = child_rect(below);
        const ui_rect placed = {r.x + origin.x, r.y + origin.y, r.width, r.height};
        // The position is tested on the unshifted rectangle, since adding the origin would hide
        // NO_POSITION.
        if (r.x == NO_POSITION || r.width <= 0 || r.height <= 0 || !overlaps(placed, area))
            continue;
        (void)_ui_krn_draw_foreground(below, &placed, gfx);
    }
    return 0;
}

int nakedwin_draw_foreground(db_handle window, ui_gfx* gfx, const ui_rect* rect)
{
    const int32_t background = int_or(window, ATTR_BACKGROUND, NO_COLOR);
    // Without a colour the area is left as the caller painted it, and only the children are drawn
    // on top.
    if (background != NO_COLOR) {
        ui_gfx_brush brush = _ui_gfx_brush_create(gfx, background, 0);
        (void)_ui_gfx_fill_rect(gfx, brush, rect->x, rect->y, rect->width, rect->height);
        (void)_ui_gfx_brush_delete(&brush);
    }
    freepos::draw_children(window, gfx, {rect->x, rect->y}, *rect);
    return 0;
}

// A component below was drawn: the children stacked above it that overlap
// the drawn rectangle are drawn again.
int nakedwin_redraw_overlapping(db_handle window, db_handle component, const ui_rect* rectangle)
{
    // As in nakedwin_parent_draw_background, stacking matters only while clipping is off.
    if (flag(window, ATTR_CLIP_CHILDREN))
        return 0;
    const db_handle* entries = nullptr;
    const int32_t count = freepos::stacking_list(window, &entries);
    int32_t at = 0;
    while (at < count && entries[at] != component)
        ++at;
    // A component that is not in the stacking list has nothing above it to repair.
    if (at == count)
        return 0;
    ui_rect drawn = child_rect(component);
    // The rectangle is relative to the component. For one at 50, 20, a rectangle at 5, 5 of 10 by
    // 10 becomes 55, 25 with the same size.
    if (rectangle != nullptr)
        drawn = {drawn.x + rectangle->x, drawn.y + rectangle->y, rectangle->width, rectangle->height};
    const host_parts* parts = area_parts_of(window);
    // Entries before the component are the ones above it, so the walk goes from its neighbour up
    // to index 0.
    for (int32_t i = at - 1; i >= 0 && parts != nullptr; --i) {
        const db_handle above = entries[i];
        if (!is_realized(above) || !overlaps(child_rect(above), drawn))
            continue;
        const auto* own = static_cast<const ui_class_parts*>(ptr_or_null(above, ATTR_CLASS_PARTS));
        // The view is only invalidated and draws itself later, through its own draw event.
        if (own != nullptr && own->main_view != nullptr)
            _ui_view_invalidate(static_cast<ui_view*>(own->main_view), nullptr);
    }
    return 0;
}

// ---- Life -------------------------------------------------------------------------------------------------

int nakedwin_init_resource(db_handle window, db_handle)
{
    // Children loaded with the window count as unplaced, so that their places are worked out anew
    // in this window.
    freepos::unplace_children(window);
    apply_clip_children(window);
    return 0;
}

int nakedwin_unrealize(db_handle window)
{
    if (!is_realized(window))
        return 0;
    // The children go first, while the view that hosts them still exists.
    freepos::unrealize_children(s_naked_kind, window);
    (void)comp::call_row_slot(area_platform().unrealize, window);
    drop_parts(window);
    return 0;
}

int nakedwin_destroy(db_handle window)
{
    // Has to come first: the device would otherwise keep a callback that carries the handle of a
    // destroyed window.
    remove_block_relay(window);
    (void)nakedwin_unrealize(window);
    (void)naked_modify_rectangle(window, nullptr);
    destroy_cursors(window);
    // The common destroy comes last, because the steps before it still read attributes of the
    // window.
    return _ui_genclass_destroy(window);
}

} // namespace
} // namespace nakedwin_kind

using namespace nakedwin_kind;

int _ui_nakedwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                             ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    (void)setup_methods;
    static const comp::class_record record = {
        .private_attrs = s_naked_private_attrs,
        .defaults = s_naked_class_defaults,
        .application_attrs = s_naked_appl_attrs,
        .operations = s_naked_operations,
        .trail_actions = s_naked_trail_actions,
        .trail_mode = comp::TrailMode::Set,
    };
    // On failure the method tables are left untouched and the class is not set up.
    if (comp::register_class_record("_ui_nakedwin_get_methods", class_key, record) != 0)
        return -1;
    // The inherited methods have to be saved before the table is overwritten below. Saved
    // afterwards, they would point to this class's own functions, and nakedwin_do_operation would
    // call itself without end.
    naked_superclass() = {methods->do_operation, methods->parent_draw_background};
    class_methods->init_resource = nakedwin_init_resource;
    class_methods->class_init = load_class_cursors;
    methods->modify = nakedwin_modify;
    methods->modify_notify = nakedwin_modify_notify;
    methods->inquire = nakedwin_inquire;
    methods->do_operation = nakedwin_do_operation;
    methods->set_callback = nakedwin_set_callback;
    methods->post_callback = nakedwin_post_callback;
    methods->get_size = nakedwin_get_size;
    methods->resize = nakedwin_resize;
    methods->destroy = nakedwin_destroy;
    methods->unrealize = nakedwin_unrealize;
    methods->set_focus = nakedwin_set_focus;
    methods->mousewheel = nakedwin_mousewheel;
    methods->allow_event = nakedwin_allow_event;
    methods->write_trail_data = nakedwin_write_trail_data;
    methods->read_trail_data = nakedwin_read_trail_data;
    using hosting = freepos::hosting_slots<s_naked_kind>;
    // The hosting slots come from the shared template, bound to s_naked_kind. The drawing slots
    // that follow are this class's own, because they deal with overlapping children.
    methods->get_child_nursery = hosting::get_child_nursery;
    methods->child_resized = hosting::child_resized;
    methods->child_reposition = hosting::child_reposition;
    methods->child_resize = hosting::child_resize;
    methods->parent_pre_reparent = hosting::pre_reparent_child;
    methods->parent_draw_background = nakedwin_parent_draw_background;
    methods->draw_foreground = nakedwin_draw_foreground;
    methods->redraw_overlapping = nakedwin_redraw_overlapping;
    return 0;
}
