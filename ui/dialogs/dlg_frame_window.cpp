// This module implements the dialog's native platform level: the frame
// flags its attributes ask for, the frame window and the one view that
// covers the client area and parents the children's views, the
// attributes applied to them, showing and hiding, the minimum size, the
// size box in the bottom-right corner and docking the view into a Dock.
// The frame's reports are the frame reports module's.
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/dlg_stack.h"
#include "ui/dialogs/internal/dlg_frame_window.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Dialog operations the platform level serves.
enum : int32_t {
    FW_OP_RAISE_DIALOG = 2009,
    FW_OP_ACTIVATE_DIALOG = 2010,
    FW_OP_ICONIFY_DIALOG = 2011,
    FW_OP_RESTORE_DIALOG = 2012,
    FW_OP_GET_COMP_DEP_INFO = 2092,
    FW_OP_RAISE_DIALOG_AFTER = 2119,
    FW_OP_ACTIVATE_APP = 2120,
};

// Blocked frames are drawn half transparent while this switch is set.
constexpr ui_hidden_name kDimBlockedSwitch = ui_hide_name("UI_DIALOG_DIM_BLOCKED");

// The same marker as FR_UNSET in the reports module. The two must stay equal, because both modules
// read the same position attributes with it.
constexpr int32_t FW_UNSET = -32768;

// A dialog is placed in one of three ways: in its own top-level window, docked into a Dock, or in
// a given container window. Floating means the first, and most window operations below are limited
// to it.
bool fw_floating(db_handle dialog)
{
    return !dlg_live(dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT)) && dlg_ptr(dialog, DLG_ATTR_CONTAINER) == nullptr;
}

bool fw_docked(db_handle dialog)
{
    return dlg_live(dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT));
}

void fw_put(db_handle dialog, int32_t attribute, int32_t value)
{
    (void)_ui_attr_modify_int(dialog, attribute, value);
}

// Null until native_realize has stored the parts, and again after native_unrealize, so callers
// must test it.
ui_view* fw_view(db_handle dialog)
{
    dlg_frame_parts* parts = dlg_frame_parts_of(dialog);
    return parts != nullptr ? static_cast<ui_view*>(parts->views.main_view) : nullptr;
}

bool fw_has_close_callback(db_handle dialog)
{
    return _ui_krn_action_is_set(dialog, UI_ACTION_CLOSE) == 1;
}

// ---- The view --------------------------------------------------------------------------------

int fw_view_draw(ui_view* view, void* argument)
{
    const db_handle dialog = view->component;
    auto* gfx = static_cast<ui_gfx*>(argument);
    // The background is drawn through the dialog's method table, so the method its class has
    // installed is the one used. A view without a context or a method draws nothing.
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(dialog);
    if (gfx == nullptr || methods == nullptr || methods->parent_draw_background == nullptr)
        return 0;
    const ui_rect area = {0, 0, view->width, view->height};
    const ui_point origin = {0, 0};
    (void)methods->parent_draw_background(dialog, dialog, &area, nullptr, &origin, gfx);
    return 0;
}

// The dialog's own view holds the keyboard focus whenever the dialog was
// given the focus as a whole (its frame activated while a blocking dialog
// above it still held the input, say): its keys go to the key processing,
// so that Escape, Enter, Tab and the dialog's accelerators still work.
int fw_view_key_down(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    _ui_component_key_input(view->component, event->key);
    return 0;
}

const ui_view_handler_table& fw_view_handlers()
{
    // A handler for event n belongs in slot n - 2. The remaining slots stay null from the value
    // initialization, and the table is built once and shared by all dialog views.
    static const ui_view_handler_table table = [] {
        ui_view_handler_table t{};
        t.slots[UI_EVENT_DRAW - 2] = fw_view_draw;
        t.slots[UI_EVENT_KEY_DOWN - 2] = fw_view_key_down;
        return t;
    }();
    return table;
}

// ---- The size box ------------------------------------------------------------------------------

ui_view* fw_size_box(db_handle dialog)
{
    // DLG_ATTR_DEPENDENT_DATA holds the size box's view; null means that the dialog has no box.
    return static_cast<ui_view*>(dlg_ptr(dialog, DLG_ATTR_DEPENDENT_DATA));
}

int fw_size_box_draw(ui_view* view, void* argument)
{
    auto* gfx = static_cast<ui_gfx*>(argument);
    const db_handle dialog = view->component;
    const ui_rect area = {0, 0, view->width, view->height};
    const int32_t part = _ui_style_part_id("SizeBox");
    (void)_ui_style_draw_background(gfx, dlg_int(dialog, DLG_ATTR_STYLE_ID, 0), part, 0, &area, &area, nullptr);
    return 0;
}

int fw_size_box_press(ui_view* view, void*)
{
    const db_handle dialog = view->component;
    // The view grab is dropped first so that it does not hold on to the pointer during the
    // window's own sizing loop. Zone 9 is the bottom-right corner, for which fr_resize_begin pins
    // the opposite corner.
    _ui_view_grab(nullptr, 0);
    if (ui_window* window = _ui_dialog_window(dialog))
        _ui_window_begin_move_size(window, 9);
    return 0;
}

const ui_view_handler_table& fw_size_box_handlers()
{
    static const ui_view_handler_table table = [] {
        ui_view_handler_table t{};
        t.slots[UI_EVENT_DRAW - 2] = fw_size_box_draw;
        t.slots[UI_EVENT_LEFT_PRESS - 2] = fw_size_box_press;
        return t;
    }();
    return table;
}

// One free direction is enough: a dialog with a fixed width but a free height still counts as
// resizable.
bool fw_resizable(db_handle dialog)
{
    return dlg_int(dialog, DLG_ATTR_RESIZEABLE, 0) != 0 &&
           (dlg_int(dialog, DLG_ATTR_FIXED_WIDTH, 0) == 0 || dlg_int(dialog, DLG_ATTR_FIXED_HEIGHT, 0) == 0);
}

// The diagonal cursor serves dialogs free in both directions. With both fixed it would be returned
// too, but fw_size_box_update creates no box in that case.
const char* fw_size_cursor(db_handle dialog)
{
    const bool width = dlg_int(dialog, DLG_ATTR_FIXED_WIDTH, 0) == 0;
    const bool height = dlg_int(dialog, DLG_ATTR_FIXED_HEIGHT, 0) == 0;
    if (width && !height)
        return "UI horz size cursor image";
    if (height && !width)
        return "UI vert size cursor image";
    return "UI NWSE size cursor image";
}

void fw_size_box_delete(db_handle dialog)
{
    ui_view* box = fw_size_box(dialog);
    if (box == nullptr)
        return;
    // The attribute has to be cleared together with the view, since dlg_size_box_place would
    // otherwise work on a destroyed box.
    _ui_view_destroy(&box);
    (void)_ui_attr_modify_ptr(dialog, DLG_ATTR_DEPENDENT_DATA, nullptr);
}

// Can be called at any time after a change: it removes a box no longer wanted, creates a missing
// one, and gives an existing one its current cursor and place.
void fw_size_box_update(db_handle dialog)
{
    ui_view* view = fw_view(dialog);
    const bool wanted = view != nullptr && dlg_int(dialog, DLG_ATTR_SIZE_BOX, 0) != 0 && fw_resizable(dialog);
    if (!wanted) {
        fw_size_box_delete(dialog);
        return;
    }
    ui_view* box = fw_size_box(dialog);
    if (box == nullptr) {
        box = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &fw_size_box_handlers());
        if (box == nullptr)
            return;
        // The draw and press handlers find the dialog through this field, so it is set before the
        // box joins the view tree.
        box->component = dialog;
        _ui_view_add_child(view, box, UI_VIEW_INSERT_AFTER, nullptr);
        (void)_ui_attr_modify_ptr(dialog, DLG_ATTR_DEPENDENT_DATA, box);
    }
    _ui_view_set_cursor(box, fw_size_cursor(dialog));
    dlg_size_box_place(dialog);
}

// ---- Frame sizes -------------------------------------------------------------------------------

// The native frame's thickness on each side, or 0 everywhere for a dialog
// whose frame is not the window's own.
void fw_store_decoration(db_handle dialog, const ui_window* window)
{
    // The sides are ordered left, top, right, bottom. Insets of 8, 31, 8 and 8 store a decoration
    // of those sizes and an offset of 8 and 31; an undecorated or style-drawn frame stores zeros.
    int32_t sides[4] = {0, 0, 0, 0};
    const bool native = fw_floating(dialog) && dlg_int(dialog, DLG_ATTR_SYSTEM_FRAME, 1) != 0 && window != nullptr;
    if (native && dlg_int(dialog, DLG_ATTR_DECORATED, 1) != 0) {
        for (int i = 0; i < 4; ++i)
            sides[i] = window->insets[i];
    }
    fw_put(dialog, DLG_ATTR_LEFT_DECOR_DIM, sides[0]);
    fw_put(dialog, DLG_ATTR_TOP_DECOR_DIM, sides[1]);
    fw_put(dialog, DLG_ATTR_RIGHT_DECOR_DIM, sides[2]);
    fw_put(dialog, DLG_ATTR_BOTTOM_DECOR_DIM, sides[3]);
    // Positions are those of the outer frame here.
    fw_put(dialog, DLG_ATTR_DIALOG_X_OFFSET, sides[0]);
    fw_put(dialog, DLG_ATTR_DIALOG_Y_OFFSET, sides[1]);
}

// ---- Attribute changes ---------------------------------------------------------------------------

void fw_set_icons(db_handle dialog, ui_window* window)
{
    const char* large = nullptr;
    const char* small = nullptr;
    (void)_ui_dialog_get_icons(dialog, &large, &small);
    const auto handle = [](const char* name) {
        // A missing icon name becomes DB_HANDLE_ERROR, so _ui_window_set_icons is called in any
        // case and can replace icons set before. The large icon fills the last two places.
        const db_handle image = name != nullptr ? _ui_image_db_find(name) : DB_HANDLE_ERROR;
        return static_cast<int32_t>(image);
    };
    _ui_window_set_icons(window, handle(small), handle(large), handle(large));
}

// The label is a wide text.
void fw_set_title(db_handle dialog, ui_window* window)
{
    const auto* title = static_cast<const char16_t*>(dlg_ptr(dialog, DLG_ATTR_LABEL));
    _ui_window_set_title(window, title != nullptr ? title : u"");
}

// A docked dialog fades through its view, because it shares the Dock's window; a floating one
// fades as a whole window. A dialog in a container gets neither.
void fw_set_alpha(db_handle dialog, ui_window* window, ui_view* view)
{
    // A byte from 0 to 255, held in a signed byte: 255 reads back as -1.
    const int32_t alpha = static_cast<uint8_t>(dlg_int(dialog, DLG_ATTR_ALPHA_VALUE, 255));
    if (fw_docked(dialog)) {
        if (view != nullptr)
            _ui_view_set_alpha(view, alpha);
    } else if (fw_floating(dialog) && window != nullptr) {
        (void)_ui_gfx_set_window_alpha(window->native, alpha);
    }
}

void fw_place_view(db_handle dialog, ui_window* window, ui_view* view)
{
    if (view == nullptr)
        return;
    // In a container the direction is reversed: the window's size is copied into the dialog's
    // attributes, since the dialog does not decide it. Elsewhere the attributes or the Dock set
    // the size.
    if (void* container = dlg_ptr(dialog, DLG_ATTR_CONTAINER); container != nullptr && window != nullptr) {
        fw_put(dialog, DLG_ATTR_WIDTH, window->rect.width);
        fw_put(dialog, DLG_ATTR_HEIGHT, window->rect.height);
        const ui_size size = {window->rect.width, window->rect.height};
        _ui_view_set_size(view, &size, 1, 0);
    } else if (fw_docked(dialog)) {
        // A docked dialog fills its Dock, so the rectangle comes from the Dock's size and starts
        // at 0,0 in the Dock's view.
        const db_handle dock = dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT);
        const ui_rect rect = {0, 0, dlg_int(dock, DLG_ATTR_WIDTH, 0), dlg_int(dock, DLG_ATTR_HEIGHT, 0)};
        _ui_view_set_geometry(view, &rect, 1, 0);
    } else if (window != nullptr) {
        const int32_t x = dlg_int(dialog, DLG_ATTR_X_POS, FW_UNSET);
        const int32_t y = dlg_int(dialog, DLG_ATTR_Y_POS, FW_UNSET);
        const int32_t width = dlg_int(dialog, DLG_ATTR_WIDTH, 0);
        const int32_t height = dlg_int(dialog, DLG_ATTR_HEIGHT, 0);
        // This must be worked out before the window and the view take their new sizes, or the
        // comparison would find no difference. A hidden window is left out because fw_show shapes
        // it before it appears.
        const bool resized = !window->hidden && (view->width != width || view->height != height);
        // Unless both coordinates are known, the size alone is applied and the window keeps the
        // place it has.
        if (x != FW_UNSET && y != FW_UNSET) {
            const ui_rect rect = {x, y, width, height};
            _ui_window_set_rect(window, &rect);
        } else {
            _ui_window_set_size(window, width, height);
        }
        // The outline is renewed after the window has its new rectangle, because the shape is made
        // from window->rect.
        if (resized)
            _ui_dialog_frame_shape(dialog, window, window->rect.width, window->rect.height);
        // A hidden frame reports no geometry: the program's change is
        // done, and the next report is the user's.
        if (window->hidden)
            fw_put(dialog, DLG_ATTR_PROG_RESIZE, 0);
        const ui_rect inside = {0, 0, width, height};
        _ui_view_set_geometry(view, &inside, 1, 0);
    }
    // Placed last, since the box's corner may be measured from the view's new size.
    dlg_size_box_place(dialog);
}

void fw_update_close_flag(db_handle dialog, ui_window* window)
{
    if (!fw_floating(dialog) || window == nullptr)
        return;
    // Close callbacks can come and go after the window was created, so the flag is worked out
    // anew. Only the close bit is replaced; the window's other flags stay as they are.
    const uint32_t flags = _ui_dialog_frame_flags(dialog);
    if ((flags & UI_WINDOW_CLOSE_BUTTON) != (window->flags & UI_WINDOW_CLOSE_BUTTON))
        _ui_window_set_flags(window, (window->flags & ~UI_WINDOW_CLOSE_BUTTON) | (flags & UI_WINDOW_CLOSE_BUTTON));
}

// Everything that affects the look is settled while the window is still hidden: flags, shape,
// owner and stacking. Then it is shown and, where allowed, activated. A window already visible
// returns early.
void fw_show(db_handle dialog, ui_window* window, ui_view* view)
{
    if (fw_docked(dialog)) {
        if (view != nullptr)
            _ui_view_set_hidden(view, 0);
        return;
    }
    if (window == nullptr || !window->hidden)
        return;
    // The frame's view draws the dialog into the window: shown with it.
    if (view != nullptr)
        _ui_view_set_hidden(view, 0);
    int32_t display = dlg_int(dialog, DLG_ATTR_DISPLAY_FLAGS, 0);
    // The window's cue flags are copied into bits 0x1 and 0x4 of the display flags, so the first
    // drawing already shows the right cues.
    display = (window->flags & UI_WINDOW_SHOW_ACCELERATORS) ? display | 0x1 : display & ~0x1;
    display = (window->flags & UI_WINDOW_SHOW_FOCUS) ? display | 0x4 : display & ~0x4;
    fw_put(dialog, DLG_ATTR_DISPLAY_FLAGS, display);
    _ui_dialog_frame_shape(dialog, window, window->rect.width, window->rect.height);
    fw_update_close_flag(dialog, window);
    // A dialog shown over another (a box over the dialog that opened it,
    // a modal dialog over the one it blocks) belongs to it on the screen:
    // a window manager keeps it above it.
    const db_handle parent = _ui_dialog_screen_owner(dialog);
    // A docked parent cannot be the owner, because fw_dock has hidden that dialog's own window. In
    // that case the owner is cleared.
    _ui_window_set_owner(window, parent != DB_HANDLE_ERROR && !fw_docked(parent) ? _ui_dialog_window(parent) : nullptr);
    _ui_window_restack(&window, 1, 1, nullptr);
    _ui_dialog_restack(dialog);
    const db_handle desktop = _ui_krn_get_desktop();
    // While the desktop's redraw is off the dialog is fully prepared but stays hidden.
    if (dlg_live(desktop) && dlg_int(desktop, DLG_ATTR_REDRAW, 1) == 0)
        return;
    const bool playing = _ui_krn_trail_is_playing() != 0;
    const int32_t direction = dlg_int(dialog, DLG_ATTR_CASCADE_DIRECTION, 0);
    // Playback skips the animated appearance, and below also the activation.
    if (direction != 0 && !playing)
        _ui_window_set_hidden_animated(window, 0, 100, direction);
    else
        _ui_window_set_hidden_many(&window, 1, 0, 0);
    // The value 1 activates the dialog when it is shown. With 0 or 2 it appears without taking the
    // activation.
    if (!playing && dlg_int(dialog, DLG_ATTR_AUTO_FOCUS, 1) == 1)
        _ui_window_activate(window);
}

// The pending dialog is raised next when the hidden one had the focus.
void fw_hide(db_handle dialog, ui_window* window, ui_view* view)
{
    if (fw_docked(dialog)) {
        if (view != nullptr)
            _ui_view_set_hidden(view, 1);
        return;
    }
    if (window == nullptr || window->hidden)
        return;
    // Passing DB_HANDLE_ERROR takes the pending dialog out of its slot. If it cannot be activated,
    // because it is gone, unrealized or without a window, it is put back for a later attempt.
    const db_handle pending = _ui_krn_set_pending_dialog(DB_HANDLE_ERROR);
    if (dlg_live(pending) && _ui_krn_is_realized(pending) == 1 && _ui_dialog_window(pending) != nullptr)
        _ui_window_activate(_ui_dialog_window(pending));
    else
        (void)_ui_krn_set_pending_dialog(pending);
    // The hide follows the activation of the pending dialog, so the focus already has a new window
    // when this one disappears. The owner link goes last, and fw_show sets it anew.
    _ui_window_set_hidden_many(&window, 1, 1, 0);
    _ui_window_set_owner(window, nullptr);
}

void fw_apply_input_state(db_handle dialog, ui_window* window)
{
    if (window == nullptr)
        return;
    const int32_t input = dlg_int(dialog, DLG_ATTR_USER_INPUT, 0);
    // The second argument is the disabled state: 1 disables the window and 0 enables it. The first
    // two branches act only when the window disagrees with the blocked bit.
    if ((input & UI_USER_INPUT_BLOCKED) != 0 && !window->disabled) {
        _ui_window_update_enabled(window, 1);
    } else if ((input & UI_USER_INPUT_BLOCKED) == 0 && window->disabled) {
        _ui_window_update_enabled(window, 0);
    } else if (fw_floating(dialog)) {
        // Busy in a callback, the window keeps a pointer capture it holds:
        // disabling would take it away, and the press whose own action is
        // running (a scroll bar's held arrow, a dragged thumb) would end
        // with it. The dialog's input state still refuses new input.
        const bool gesture = input == UI_USER_INPUT_BUSY && _ui_window_get_capture() == window;
        if (!gesture)
            _ui_window_update_enabled(window, input != 0 ? 1 : 0);
    }
}

// While the dialog cannot take input its frame is disabled (and dimmed
// under the switch).
int fw_blocked_state(intptr_t data, intptr_t)
{
    const auto dialog = static_cast<db_handle>(data);
    ui_window* window = _ui_dialog_window(dialog);
    dlg_frame_parts* parts = dlg_frame_parts_of(dialog);
    if (window == nullptr || parts == nullptr)
        return 0;
    const bool blocked = _ui_dlg_can_get_user_input(dialog) == UI_INPUT_BLOCKED;
    _ui_window_update_enabled(window, blocked ? 1 : 0);
    const char* dim = _ui_getenv_hidden(kDimBlockedSwitch);
    // The switch is off when unset or when its value starts with F or f. The dimmed field
    // remembers the last state, so the alpha is changed only on a real transition: to 128 when
    // blocked, back to 255 afterwards.
    if (dim != nullptr && dim[0] != 'F' && dim[0] != 'f' && (parts->dimmed != 0) != blocked) {
        parts->dimmed = blocked ? 1 : 0;
        (void)_ui_gfx_set_window_alpha(window->native, blocked ? 128 : 255);
    }
    return 0;
}

// ---- Docking -------------------------------------------------------------------------------------

void fw_dock(db_handle dialog, dlg_frame_parts* parts)
{
    ui_view* view = static_cast<ui_view*>(parts->views.main_view);
    const db_handle dock = dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT);
    void* nursery = nullptr;
    // If the Dock offers no nursery view, the dialog stays where it is and its parts are
    // unchanged.
    if (_ui_krn_get_nursery(dock, dialog, &nursery) == -1 || nursery == nullptr)
        return;
    // A null dock_view means that the view still belongs to the dialog's own window. Otherwise the
    // dialog moves from one Dock to another, and the view only has to leave its old parent.
    if (parts->dock_view == nullptr) {
        ui_window* window = parts->window;
        // The window's visibility is carried over to the view: a hidden window leaves a hidden
        // view in the Dock, while a shown window is hidden and its view stays visible. The window
        // itself is kept for undocking.
        const bool hidden = window == nullptr || window->hidden != 0;
        _ui_view_set_window(view, nullptr);
        if (hidden)
            _ui_view_set_hidden(view, 1);
        else
            _ui_window_set_hidden_many(&window, 1, 1, 0);
    } else {
        (void)_ui_view_unlink(view);
    }
    parts->dock_view = static_cast<ui_view*>(nursery);
    _ui_view_add_child(parts->dock_view, view, UI_VIEW_INSERT_AFTER, nullptr);
}

void fw_undock(db_handle dialog, dlg_frame_parts* parts)
{
    // Nothing to undo for a dialog that was never moved into a Dock.
    if (parts->dock_view == nullptr)
        return;
    ui_view* view = static_cast<ui_view*>(parts->views.main_view);
    ui_window* window = parts->window;
    parts->dock_view = nullptr;
    (void)_ui_view_unlink(view);
    _ui_view_set_window(view, window);
    // Attaching the view to the window again calls for the same chaining as in native_realize: the
    // window's current handler is remembered, then fr_event is put in front of it.
    dlg_frame_set_view_event(window->handlers.event);
    window->handlers.event = dlg_frame_handlers(0)->event;
    // While docked, the alpha was on the view. The view is made opaque again and the dialog's
    // alpha moves to the window; leaving both would fade the dialog twice.
    _ui_view_set_alpha(view, 255);
    (void)_ui_view_redraw(view, 1);
    fw_set_alpha(dialog, window, view);
    // A hidden view means that the docked dialog was not shown. The view is made ready, but the
    // window stays hidden until fw_show brings it up.
    if (view->hidden) {
        _ui_view_set_hidden(view, 0);
        return;
    }
    _ui_window_restack(&window, 1, 1, nullptr);
    _ui_window_set_hidden_many(&window, 1, 0, 0);
}

// ---- The row -------------------------------------------------------------------------------------

int native_attribute_changed(db_handle dialog, int32_t attribute)
{
    // Called once the attribute holds its new value, which is read back from the dialog here.
    // Before realize there are no parts and nothing happens; native_realize and
    // native_apply_geometry apply the values then in force.
    dlg_frame_parts* parts = dlg_frame_parts_of(dialog);
    if (parts == nullptr)
        return 0;
    ui_window* window = parts->window;
    ui_view* view = static_cast<ui_view*>(parts->views.main_view);
    const bool floating = fw_floating(dialog);
    switch (attribute) {
    case DLG_ATTR_BITMAP:
    case DLG_ATTR_TITLE_BAR:
        if (dlg_ptr(dialog, DLG_ATTR_CONTAINER) == nullptr)
            fw_set_icons(dialog, window);
        return 0;
    case DLG_ATTR_LABEL:
        fw_set_title(dialog, window);
        return 0;
    case DLG_ATTR_X_POS:
    case DLG_ATTR_Y_POS:
    case DLG_ATTR_WIDTH:
    case DLG_ATTR_HEIGHT:
        // The four geometry attributes share one path that applies the whole rectangle, so a
        // change to any of them needs no separate handling.
        fw_place_view(dialog, window, view);
        return 0;
    case DLG_ATTR_USER_INPUT:
        fw_apply_input_state(dialog, window);
        return 0;
    case DLG_ATTR_MAPPED:
        if (dlg_int(dialog, DLG_ATTR_MAPPED, 1) != 0)
            fw_show(dialog, window, view);
        else
            fw_hide(dialog, window, view);
        return 0;
    case DLG_ATTR_FULL_SCREEN:
        // The window is touched only when it disagrees with the attribute. The program flag is set
        // first, so that the size report the switch causes is not taken for the user's.
        if (floating && (dlg_int(dialog, DLG_ATTR_FULL_SCREEN, 0) != 0) != (window->full_screen != 0)) {
            fw_put(dialog, DLG_ATTR_PROG_RESIZE, 1);
            _ui_window_set_full_screen(window, dlg_int(dialog, DLG_ATTR_FULL_SCREEN, 0));
        }
        return 0;
    case DLG_ATTR_MAXIMIZED:
        // When the user maximizes, fr_zoom sets the attribute after the window has changed, so the
        // two already agree here and the window is not asked again.
        if (floating && (dlg_int(dialog, DLG_ATTR_MAXIMIZED, 0) != 0) != (window->maximised != 0)) {
            fw_put(dialog, DLG_ATTR_PROG_RESIZE, 1);
            _ui_window_set_maximized(window, dlg_int(dialog, DLG_ATTR_MAXIMIZED, 0));
        }
        return 0;
    case DLG_ATTR_RESIZEABLE:
    case DLG_ATTR_FIXED_WIDTH:
    case DLG_ATTR_FIXED_HEIGHT: {
        const uint32_t sizing = UI_WINDOW_RESIZE_H | UI_WINDOW_RESIZE_V;
        const uint32_t wanted = _ui_dialog_frame_flags(dialog) & sizing;
        // Only the two sizing bits are replaced in the window's flags. The box is rebuilt because
        // its cursor, and whether it exists at all, depend on which directions are free.
        if (floating && (window->flags & sizing) != wanted) {
            _ui_window_set_flags(window, (window->flags & ~sizing) | wanted);
            if (dlg_int(dialog, DLG_ATTR_SIZE_BOX, 0) != 0) {
                fw_size_box_delete(dialog);
                fw_size_box_update(dialog);
            }
        }
        return 0;
    }
    case DLG_ATTR_MINIMIZED: {
        // The extra 128 marks the change as the program's: the frame's
        // report of it fires no Minimize or Restore.
        const int32_t wanted = dlg_int(dialog, DLG_ATTR_MINIMIZED, 0);
        if (wanted == 1 && !window->minimised) {
            fw_put(dialog, DLG_ATTR_MINIMIZED, 129);
            _ui_window_set_minimized(window, 1);
        } else if (wanted == 0 && window->minimised) {
            fw_put(dialog, DLG_ATTR_MINIMIZED, 128);
            _ui_window_set_minimized(window, 0);
        }
        return 0;
    }
    case DLG_ATTR_CURSOR: {
        const char* cursor = dlg_text(dialog, DLG_ATTR_CURSOR);
        _ui_view_set_cursor(view, cursor[0] != '\0' ? cursor : nullptr);
        return 0;
    }
    case DLG_ATTR_ACTION:
        fw_update_close_flag(dialog, window);
        return 0;
    case DLG_ATTR_SIZE_BOX:
        fw_size_box_update(dialog);
        return 0;
    case DLG_ATTR_ALPHA_VALUE:
        fw_set_alpha(dialog, window, view);
        return 0;
    case DLG_ATTR_MOUSE_INPUT:
        // The two settings have opposite senses: MOUSE_INPUT 1 means that the view does not ignore
        // input.
        _ui_view_set_ignore_input(view, dlg_int(dialog, DLG_ATTR_MOUSE_INPUT, 1) != 0 ? 0 : 1);
        return 0;
    case DLG_ATTR_DOCKED_PARENT:
        // The attribute already names the new parent, so a live handle means docking, or moving
        // between Docks, and anything else means going back to the own window.
        if (fw_docked(dialog))
            fw_dock(dialog, parts);
        else
            fw_undock(dialog, parts);
        return 0;
    default:
        return 0;
    }
}

int native_realize(db_handle dialog)
{
    void* container = dlg_ptr(dialog, DLG_ATTR_CONTAINER);
    // A contained dialog asks for no frame flags and gets the reduced handlers, since the
    // container window belongs to someone else.
    const uint32_t flags = container != nullptr ? 0 : _ui_dialog_frame_flags(dialog);
    ui_window* window = _ui_window_create(static_cast<int32_t>(sizeof(ui_window)),
                                          dlg_frame_handlers(container != nullptr ? 1 : 0), flags,
                                          static_cast<PlatHwnd>(container));
    if (window == nullptr)
        return -1;
    // The window object can exist without a native window behind it. That counts as failure, and
    // the object must be destroyed before returning.
    if (window->native == nullptr) {
        _ui_window_destroy(&window);
        return -1;
    }
    window->component = dialog;
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &fw_view_handlers());
    auto* parts = static_cast<dlg_frame_parts*>(getmem(sizeof(dlg_frame_parts)));
    // If either allocation fails, the view, the parts and the window are all given up.
    // DLG_ATTR_CLASS_PARTS has not been written yet, so the dialog stays unrealized.
    if (view == nullptr || parts == nullptr) {
        _ui_view_destroy(&view);
        freemem(parts);
        _ui_window_destroy(&window);
        return -1;
    }
    *parts = dlg_frame_parts{};
    view->component = dialog;
    _ui_view_set_window(view, window);
    (void)uiplat::_ui_dnd_register_window(window->native);
    // The view layer routes the window's events to the views; the frame's
    // own handler looks at them first.
    dlg_frame_set_view_event(window->handlers.event);
    // The event entry is the same in the full and the reduced table, so this line also serves
    // contained dialogs.
    window->handlers.event = dlg_frame_handlers(0)->event;
    fw_store_decoration(dialog, window);
    // One view fills all three roles of the class parts, so it is destroyed once, through
    // main_view, in native_unrealize.
    parts->views = ui_class_parts{view, view, view};
    parts->window = window;
    parts->saved_gravity = -1;
    (void)_ui_attr_modify_ptr(dialog, DLG_ATTR_CLASS_PARTS, parts);
    // Only dialogs outside a container are disabled and dimmed with the blocked state.
    if (container == nullptr)
        (void)_ui_krn_class_add_action(dialog, DLG_ACTION_BLOCKED_STATE, fw_blocked_state,
                                       static_cast<intptr_t>(dialog), 0);
    // These go through native_attribute_changed, which finds the window through the parts stored
    // just above and would do nothing without them. Geometry, icons, alpha and mapping follow in
    // native_apply_geometry.
    static const int32_t applied[] = {DLG_ATTR_DOCKED_PARENT, DLG_ATTR_MOUSE_INPUT, DLG_ATTR_LABEL, DLG_ATTR_CURSOR,
                                      DLG_ATTR_SIZE_BOX};
    for (int32_t attribute : applied) {
        if (attribute != DLG_ATTR_DOCKED_PARENT || fw_docked(dialog))
            (void)native_attribute_changed(dialog, attribute);
    }
    return 0;
}

int native_apply_min_size(db_handle dialog)
{
    ui_window* window = _ui_dialog_window(dialog);
    if (window != nullptr && fw_floating(dialog))
        _ui_window_set_min_size(window, dlg_int(dialog, DLG_ATTR_MIN_WIDTH, 0), dlg_int(dialog, DLG_ATTR_MIN_HEIGHT, 0));
    return 0;
}

int native_apply_geometry(db_handle dialog, int32_t geometry_only)
{
    dlg_frame_parts* parts = dlg_frame_parts_of(dialog);
    if (parts == nullptr)
        return 0;
    fw_place_view(dialog, parts->window, static_cast<ui_view*>(parts->views.main_view));
    (void)native_apply_min_size(dialog);
    // With geometry_only set, the call stops after position and sizes. Otherwise the mapping comes
    // last, so the dialog appears with its final size, icons and alpha.
    if (geometry_only == 0) {
        if (dlg_ptr(dialog, DLG_ATTR_CONTAINER) == nullptr)
            fw_set_icons(dialog, parts->window);
        fw_set_alpha(dialog, parts->window, static_cast<ui_view*>(parts->views.main_view));
        (void)native_attribute_changed(dialog, DLG_ATTR_MAPPED);
    }
    return 0;
}

int native_hide(db_handle dialog)
{
    dlg_frame_parts* parts = dlg_frame_parts_of(dialog);
    if (parts != nullptr)
        fw_hide(dialog, parts->window, static_cast<ui_view*>(parts->views.main_view));
    return 0;
}

int native_unrealize(db_handle dialog)
{
    dlg_frame_parts* parts = dlg_frame_parts_of(dialog);
    if (parts == nullptr)
        return 0;
    // The box is a child of the dialog's view and is stored in a separate attribute, so it goes
    // first, while the view still exists.
    fw_size_box_delete(dialog);
    (void)_ui_krn_class_remove_action(dialog, DLG_ACTION_BLOCKED_STATE, fw_blocked_state);
    ui_view* view = static_cast<ui_view*>(parts->views.main_view);
    // The view is detached from whatever holds it, the Dock's nursery or the window, because
    // window and view are destroyed separately below.
    if (parts->dock_view != nullptr)
        (void)_ui_view_unlink(view);
    else
        _ui_view_set_window(view, nullptr);
    ui_window* window = parts->window;
    (void)uiplat::_ui_dnd_unregister_window(window->native);
    // Reports that arrive while the window is being destroyed find DB_HANDLE_ERROR here, and the
    // frame handlers ignore them.
    window->component = DB_HANDLE_ERROR;
    _ui_window_destroy(&window);
    _ui_view_destroy(&view);
    freemem(parts);
    (void)_ui_attr_modify_ptr(dialog, DLG_ATTR_CLASS_PARTS, nullptr);
    return 0;
}

// Left-button presses, drags and releases reach a dialog itself only when
// it draws its own frame.
int native_allow_event(db_handle dialog, void* event)
{
    const auto* record = static_cast<const ui_view_event*>(event);
    if (record == nullptr)
        return 0;
    const bool left = record->type == UI_EVENT_LEFT_PRESS || record->type == UI_EVENT_LEFT_DRAG ||
                      record->type == UI_EVENT_LEFT_RELEASE;
    return left && dlg_int(dialog, DLG_ATTR_SYSTEM_FRAME, 1) == 0 ? 1 : 0;
}

int native_refresh_colors(db_handle dialog)
{
    if (ui_view* view = fw_view(dialog))
        (void)_ui_view_redraw(view, 1);
    return 0;
}

int native_set_focus(db_handle dialog)
{
    // A floating dialog takes the focus by activating its window; a docked or contained one has no
    // such window and focuses its view.
    if (fw_floating(dialog)) {
        if (ui_window* window = _ui_dialog_window(dialog))
            _ui_window_activate(window);
    } else if (ui_view* view = fw_view(dialog)) {
        _ui_view_set_focus(view);
    }
    return 0;
}

// Whether one of the application's windows is in the foreground.
bool fw_application_in_front()
{
    return _ui_window_get_foreground() != nullptr;
}

int native_do_operation(db_handle dialog, int32_t operation, void* arguments)
{
    dlg_frame_parts* parts = dlg_frame_parts_of(dialog);
    if (parts == nullptr)
        return 0;
    ui_window* window = parts->window;
    ui_view* view = static_cast<ui_view*>(parts->views.main_view);
    const bool playing = _ui_krn_trail_is_playing() != 0;
    switch (operation) {
    case FW_OP_ACTIVATE_DIALOG:
    case FW_OP_ACTIVATE_APP:
        // During trail playback activating and raising are skipped, here and below, so a replay
        // does not pull windows forward.
        if (playing)
            return 0;
        // A contained dialog focuses its view and activates the window made on the container. It
        // is restacked here directly.
        if (dlg_ptr(dialog, DLG_ATTR_CONTAINER) != nullptr) {
            _ui_view_set_focus(view);
            _ui_window_activate(window);
            _ui_dialog_restack(dialog);
        } else if (fw_docked(dialog)) {
            (void)_ui_krn_set_focus(dialog);
            // A docked dialog's own window is hidden, so the window to activate is the root window
            // that holds the Dock.
            if (ui_window* root = _ui_view_root_window(view))
                _ui_window_activate(root);
        } else if (operation == FW_OP_ACTIVATE_APP) {
            _ui_window_activate_foreground(window);
        } else {
            _ui_window_activate(window);
        }
        return 0;
    case FW_OP_ICONIFY_DIALOG:
        if (fw_floating(dialog))
            _ui_window_set_minimized(window, 1);
        return 0;
    case FW_OP_RESTORE_DIALOG:
        // A dialog that is unmapped or not managed is not brought back, since restoring also
        // unhides the window.
        if (fw_floating(dialog) && dlg_int(dialog, DLG_ATTR_MAPPED, 1) != 0 && _ui_krn_is_managed(dialog) == 1) {
            _ui_window_set_minimized(window, 0);
            _ui_window_set_hidden_many(&window, 1, 0, 0);
        }
        return 0;
    case FW_OP_RAISE_DIALOG:
    case FW_OP_RAISE_DIALOG_AFTER:
        if (playing)
            return 0;
        // A contained dialog is always raised. A floating one is raised when it allows background
        // raising or when the application is in front, and a docked one never.
        if (dlg_ptr(dialog, DLG_ATTR_CONTAINER) != nullptr ||
            (fw_floating(dialog) &&
             (dlg_int(dialog, DLG_ATTR_ALLOW_BACKGROUND_RAISE, 0) != 0 || fw_application_in_front())))
            _ui_window_restack(&window, 1, 1, nullptr);
        return 0;
    case FW_OP_GET_COMP_DEP_INFO: {
        // The arguments are two slots holding addresses as integers: the first receives the native
        // window, the second the view. A zero slot is skipped.
        const auto* slots = static_cast<const ui_attr_slot*>(arguments);
        if (slots == nullptr)
            return 0;
        ui_window* shown = window;
        // For a docked dialog the root window is reported, because that is the one on the screen.
        // If none is found, the dialog's own window stands in.
        if (fw_docked(dialog)) {
            if (ui_window* root = _ui_view_root_window(view))
                shown = root;
        }
        if (auto** native = reinterpret_cast<void**>(static_cast<intptr_t>(slots[0])))
            *native = shown->native;
        if (auto** out_view = reinterpret_cast<void**>(static_cast<intptr_t>(slots[1])))
            *out_view = view;
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace

// Works from the dialog's attributes and callbacks alone and changes nothing. native_realize
// creates the window with the result; later callers take single bits from it to update the
// window's flags.
uint32_t _ui_dialog_frame_flags(db_handle dialog)
{
    if (dlg_ptr(dialog, DLG_ATTR_CONTAINER) != nullptr)
        return 0;
    const bool minimize = dlg_int(dialog, DLG_ATTR_MINIMIZE_BUTTON, 0) != 0;
    const bool maximize = dlg_int(dialog, DLG_ATTR_MAXIMIZE_BUTTON, 0) != 0;
    const bool menu_button = dlg_int(dialog, DLG_ATTR_SYSTEM_MENU_BUTTON, 0) != 0;
    const int32_t close = dlg_int(dialog, DLG_ATTR_CLOSE_BUTTON, 0);
    const bool title_bar = dlg_int(dialog, DLG_ATTR_TITLE_BAR, 0) != 0;
    const int32_t task_bar = dlg_int(dialog, DLG_ATTR_TASK_BAR_BUTTON, 0);
    const bool resizable = dlg_int(dialog, DLG_ATTR_RESIZEABLE, 0) != 0;
    uint32_t flags = UI_WINDOW_MOVABLE;
    if (dlg_int(dialog, DLG_ATTR_DECORATED, 1) != 0)
        flags |= UI_WINDOW_DECORATED;
    if (dlg_int(dialog, DLG_ATTR_SYSTEM_FRAME, 1) == 0)
        flags |= UI_WINDOW_OWN_FRAME;
    // The platform offers no drop shadows here, so DropShadow adds nothing.
    if (menu_button || minimize || maximize || close == 1)
        flags |= UI_WINDOW_SYSTEM_MENU;
    if (menu_button)
        flags |= UI_WINDOW_SYSTEM_MENU_BUTTON;
    if (title_bar)
        flags |= UI_WINDOW_TITLE_BAR | UI_WINDOW_NO_TOOL_WINDOW;
    // A task bar value of 1 is enough by itself, and so is a minimize button. Any other nonzero
    // value needs a title bar as well.
    if (task_bar == 1 || minimize || (task_bar != 0 && title_bar))
        flags |= UI_WINDOW_TASK_BAR;
    if (resizable && dlg_int(dialog, DLG_ATTR_FIXED_WIDTH, 0) == 0)
        flags |= UI_WINDOW_RESIZE_H;
    if (resizable && dlg_int(dialog, DLG_ATTR_FIXED_HEIGHT, 0) == 0)
        flags |= UI_WINDOW_RESIZE_V;
    if (minimize)
        flags |= UI_WINDOW_MINIMIZE_BUTTON;
    if (maximize)
        flags |= UI_WINDOW_MAXIMIZE_BUTTON;
    // The close button is active only while a Close callback can answer it.
    if ((close == 1 || (close != 0 && menu_button)) && fw_has_close_callback(dialog))
        flags |= UI_WINDOW_CLOSE_BUTTON;
    // The value 2 makes a window that cannot be activated. With 0 the window is not activated when
    // shown but can still be activated later.
    if (dlg_int(dialog, DLG_ATTR_AUTO_FOCUS, 1) != 2)
        flags |= UI_WINDOW_ACTIVATABLE;
    return flags;
}

// Null for a dialog that is not realized or not on the native platform row, so callers check it.
ui_window* _ui_dialog_window(db_handle dialog)
{
    dlg_frame_parts* parts = dlg_frame_parts_of(dialog);
    return parts != nullptr ? parts->window : nullptr;
}

dlg_frame_parts* dlg_frame_parts_of(db_handle dialog)
{
    // The parts attribute is read as dlg_frame_parts only on the native row; on another row the
    // pointer cannot be assumed to have this layout.
    if (_ui_get_sysdep_row() != UI_SYSDEP_ROW_NATIVE)
        return nullptr;
    return static_cast<dlg_frame_parts*>(dlg_ptr(dialog, DLG_ATTR_CLASS_PARTS));
}

void dlg_size_box_place(db_handle dialog)
{
    ui_view* box = fw_size_box(dialog);
    ui_view* view = fw_view(dialog);
    ui_window* window = _ui_dialog_window(dialog);
    if (box == nullptr || view == nullptr)
        return;
    // The box is still sized and placed when it has to be hidden, so it is in position once the
    // dialog leaves the maximized or full-screen state and this runs again.
    const bool hidden = window == nullptr || window->maximised || window->full_screen || !fw_floating(dialog);
    ui_size image{0, 0};
    (void)_ui_style_get_image_size(dlg_int(dialog, DLG_ATTR_STYLE_ID, 0), _ui_style_part_id("SizeBox"),
                                   "UI size box image", 0, &image);
    // The image size starts at 0 by 0, so if the style sets none the box is 1 by 1 rather than
    // empty.
    const int32_t width = image.width + 1;
    const int32_t height = image.height + 1;
    ui_rect client = {0, 0, view->width, view->height};
    const int32_t* stored = nullptr;
    // The stored client rectangle replaces the view's size only when it has all four values and a
    // positive width and height.
    if (_ui_attr_retrieve(dialog, DLG_ATTR_DIALOG_CLIENT_RECT, &stored) == 4 && stored != nullptr &&
        stored[2] > 0 && stored[3] > 0)
        client = ui_rect{stored[0], stored[1], stored[2], stored[3]};
    // The box sits flush in the bottom-right corner: a 15 by 15 image gives a 16 by 16 box, placed
    // at 384,284 in a 400 by 300 client area.
    const ui_rect rect = {client.x + client.width - width, client.y + client.height - height, width, height};
    _ui_view_set_geometry(box, &rect, 1, 1);
    _ui_view_set_hidden(box, hidden ? 1 : 0);
}

// The row lives as long as the program and is the same for every dialog. Its entries must stay in
// the order in which ui_dialog_platform_ops declares them.
const ui_dialog_platform_ops* dlg_native_platform_row()
{
    static const ui_dialog_platform_ops row = {
        .attribute_changed = native_attribute_changed,
        .realize = native_realize,
        .do_operation = native_do_operation,
        .apply_geometry = native_apply_geometry,
        .hide = native_hide,
        .unrealize = native_unrealize,
        .allow_event = native_allow_event,
        .apply_min_size = native_apply_min_size,
        .refresh_colors = native_refresh_colors,
        .set_focus = native_set_focus,
    };
    return &row;
}
