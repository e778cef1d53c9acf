// This module implements drops from other programs: the native drop target
// table whose Windows row registers a drop target object on a dialog's
// window (or, for flag 16, subclasses it for dropped files), the drop
// target object that turns the window system's DragEnter, DragOver,
// DragLeave and Drop into the drag notifications without a source, the
// window procedure that takes dropped files, and the component that a drop
// at a screen point reaches.
#include "ui/database/queries/loop_queries.h"
#include "ui/platform/plat_drag.h"

#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_thread.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/internal/plat_drag_state.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_winsvc.h"
#include "ui/platform/plat_wnd.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

using uiplat::dnd_live;

// Bridges two Windows drop routes to the toolkit's drag notifications. A registration goes through
// the table row of the display kind, which installs either an OLE drop target or a window
// procedure for dropped files. On the OLE route the target object remembers the component under
// the pointer between calls, while pointer position, target position and modifiers live in the
// shared drag state. Both routes find the component from a screen point, and set position, data
// and modifiers before they notify, since the notified code reads them from that state.
constexpr const char16_t* DRAG_FILE_PROPERTY = u"UINT Drag File Data";
// OLE keeps a window's registered target under this property name, so its presence tells that
// there is something to revoke.
constexpr const char16_t* DROP_TARGET_PROPERTY = u"OleDropTargetInterface";
// Move is left out, so a source is never told to delete what it dragged.
constexpr uint32_t DROP_POSSIBLE = PLAT_DROPEFFECT_COPY | PLAT_DROPEFFECT_LINK;
// Bounds each walk through the window tree, up or down, so that it ends even if the tree changes
// meanwhile.
constexpr int32_t MOST_ANCESTORS = 64;

// The drop target object of one registered window.
struct OleDropTarget {
    PlatDropTarget base;    // the method table
    int32_t refs;           // 0 at creation; the registration takes the first
    PlatHwnd window;        // the registered window
    PlatDataObject* data;   // the drag in progress (not owned), null outside one
    db_handle current;      // the component under the pointer
    int32_t inside;         // 1 while current accepted DragEnter
};

OleDropTarget* self_of(PlatDropTarget* base)
{
    // Valid because base is the first member, so both pointers have the same address.
    return reinterpret_cast<OleDropTarget*>(base);
}

int32_t modifiers_of(PlatHwnd window, uint32_t key_state)
{
    // The drag key state uses the same shift, control and button bits as the wParam of a mouse
    // move, so a made-up move message lets the event loop's own translation do the work.
    const PlatMsg motion{window, PLAT_WM_MOUSEMOVE, key_state, 0, 0, PlatPoint{0, 0}};
    return _ui_krn_loop_native_key_code(&motion);
}

bool same_point(ui_point a, PlatPoint b)
{
    return a.x == b.x && a.y == b.y;
}

int32_t query_interface(PlatDropTarget* base, uint32_t interface_id, void** object)
{
    if (object == nullptr)
        return PLAT_E_INVALIDARG;
    if (interface_id == PLAT_IID_UNKNOWN || interface_id == PLAT_IID_DROP_TARGET) {
        *object = base;
        // By the COM rule an interface handed out carries its own reference, which the caller
        // releases.
        base->methods->add_ref(base);
        return PLAT_S_OK;
    }
    *object = nullptr;
    return PLAT_E_NOINTERFACE;
}

uint32_t add_ref(PlatDropTarget* base)
{
    return static_cast<uint32_t>(++self_of(base)->refs);
}

uint32_t release(PlatDropTarget* base)
{
    OleDropTarget* self = self_of(base);
    const int32_t left = --self->refs;
    if (left <= 0) {
        // The object came from getmem, so it goes back through freemem; the caller must not touch
        // it once 0 is returned.
        freemem(self);
        return 0;
    }
    return static_cast<uint32_t>(left);
}

// The enter step for the current component: whether a drop is possible.
bool enter_step(OleDropTarget* self, uint32_t key_state, PlatPoint point)
{
    // The data must be taken before the component is notified, so a handler of the enter
    // notification can already ask for it. A dead handle or refused data counts as not entered.
    if (dnd_live(self->current) && uiplat::_ui_dnd_take_ole_data(self->current, self->data, ui_point{point.x, point.y}) == 0) {
        uiplat::_ui_dnd_set_modifiers(modifiers_of(self->window, key_state));
        // Set before the notification and whatever it answers: a component that was told of the
        // enter gets a matching leave even if it declined the drop.
        self->inside = 1;
        return uiplat::_ui_dnd_notify(self->current, UI_ACTION_DRAG_ENTER) == 1 &&
               uiplat::_ui_dnd_is_drop_site(self->current) == 1;
    }
    self->inside = 0;
    return false;
}

void leave_step(OleDropTarget* self)
{
    uiplat::DragState& s = uiplat::dnd_state();
    // Between notifications the pointer is held relative to the target, but a notification starts
    // from a screen position. A leave brings no point of its own, so the last one is rebuilt:
    // pointer (12, 8) in a target at (300, 200) becomes (312, 208).
    s.pointer = ui_point{s.pointer.x + s.target_position.x, s.pointer.y + s.target_position.y};
    (void)uiplat::_ui_dnd_notify(self->current, UI_ACTION_DRAG_LEAVE);
    self->inside = 0;
}

db_handle component_at(OleDropTarget* self, PlatPoint point)
{
    return uiplat::_ui_dnd_component_from_native(self->window, ui_point{point.x, point.y});
}

int32_t drag_enter(PlatDropTarget* base, PlatDataObject* data, uint32_t key_state, PlatPoint point, uint32_t* effect)
{
    OleDropTarget* self = self_of(base);
    self->current = component_at(self, point);
    self->data = data;
    const bool possible = enter_step(self, key_state, point);
    if (effect != nullptr)
        *effect = possible ? DROP_POSSIBLE : PLAT_DROPEFFECT_NONE;
    return PLAT_S_OK;
}

int32_t drag_over(PlatDropTarget* base, uint32_t key_state, PlatPoint point, uint32_t* effect)
{
    OleDropTarget* self = self_of(base);
    const db_handle under = component_at(self, point);
    bool possible = false;
    // A new component under the pointer: the old one gets its leave first, while current still
    // names it, then the new one is entered. Having refused the data, a component is not asked
    // again until the pointer has been elsewhere, because the other branch needs inside to be set.
    if (under != self->current) {
        if (self->inside != 0)
            leave_step(self);
        self->current = under;
        possible = enter_step(self, key_state, point);
    } else if (self->inside != 0) {
        uiplat::DragState& s = uiplat::dnd_state();
        const ui_point absolute{s.pointer.x + s.target_position.x, s.pointer.y + s.target_position.y};
        // OLE repeats DragOver while the pointer rests. An unmoved pointer sends no notification
        // and only reads the drop site answer again; a key change alone therefore goes unnoticed
        // until the next move.
        if (!same_point(absolute, point)) {
            s.pointer = ui_point{point.x, point.y};
            uiplat::_ui_dnd_set_modifiers(modifiers_of(self->window, key_state));
            possible = uiplat::_ui_dnd_notify(self->current, UI_ACTION_DRAG_OVER) == 1 &&
                       uiplat::_ui_dnd_is_drop_site(self->current) == 1;
        } else {
            possible = uiplat::_ui_dnd_is_drop_site(self->current) == 1;
        }
    }
    if (effect != nullptr)
        *effect = possible ? DROP_POSSIBLE : PLAT_DROPEFFECT_NONE;
    return PLAT_S_OK;
}

int32_t drag_leave(PlatDropTarget* base)
{
    OleDropTarget* self = self_of(base);
    if (self->inside != 0)
        leave_step(self);
    self->data = nullptr;
    self->current = DB_HANDLE_ERROR;
    return PLAT_S_OK;
}

int32_t drop(PlatDropTarget* base, PlatDataObject* data, uint32_t key_state, PlatPoint point, uint32_t* effect)
{
    OleDropTarget* self = self_of(base);
    // On entry effect holds what the source allows; it must be read before it is overwritten
    // below. With copy and move offered, copy is reported back; with move alone, or a null effect,
    // nothing is dropped.
    const uint32_t offered = effect != nullptr ? *effect : 0;
    if (effect != nullptr)
        *effect = offered & ~PLAT_DROPEFFECT_MOVE;
    if ((offered & DROP_POSSIBLE) != 0) {
        const db_handle component = component_at(self, point);
        uiplat::_ui_dnd_set_modifiers(modifiers_of(self->window, key_state));
        // The drag-over phase ends with a leave before the drop is announced, with the pointer put
        // back to screen coordinates first.
        if (self->inside != 0) {
            uiplat::_ui_dnd_set_pointer_pos(ui_point{point.x, point.y});
            (void)uiplat::_ui_dnd_notify(component, UI_ACTION_DRAG_LEAVE);
        }
        self->data = data;
        if (dnd_live(component) && uiplat::_ui_dnd_take_ole_data(component, data, ui_point{point.x, point.y}) == 0) {
            (void)uiplat::_ui_dnd_notify(component, UI_ACTION_DROP);
            (void)plat_post_message_w(self->window, PLAT_WM_NULL, 0, 0);
        }
    }
    // The data object belongs to the source and is not released here; clearing the fields keeps a
    // later call from using it after this drop.
    self->data = nullptr;
    self->current = DB_HANDLE_ERROR;
    self->inside = 0;
    return PLAT_S_OK;
}

const PlatDropTargetMethods s_target_methods = {
    .query_interface = query_interface,
    .add_ref = add_ref,
    .release = release,
    .drag_enter = drag_enter,
    .drag_over = drag_over,
    .drag_leave = drag_leave,
    .drop = drop,
};

// Files dropped on a window subclassed for them.
PlatLresult drop_files_procedure(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    if (message != PLAT_WM_DROPFILES) {
        // Everything but a file drop goes on to the procedure that was in place before
        // subclassing, which the window property holds.
        const auto previous = reinterpret_cast<PlatWndProc>(plat_get_prop_w(hwnd, DRAG_FILE_PROPERTY));
        return previous != nullptr ? plat_call_window_proc_w(previous, hwnd, message, wparam, lparam) : 0;
    }
    const auto dropped = reinterpret_cast<PlatHdrop>(wparam);
    // The drop point arrives in client coordinates, whereas the pointer position and the component
    // search take screen coordinates.
    PlatPoint point{0, 0};
    (void)plat_drag_query_point(dropped, &point);
    (void)plat_client_to_screen(hwnd, &point);
    uiplat::_ui_dnd_set_pointer_pos(ui_point{point.x, point.y});
    (void)uiplat::_ui_dnd_set_type(0);
    const db_handle component = uiplat::_ui_dnd_component_from_native(hwnd, ui_point{point.x, point.y});
    const int32_t accepted = dnd_live(component) && _ui_krn_has_attr(component, uiplat::DND_ATTR_VALID_DROP_TYPES) == 1
                                 ? _ui_attr_retrieve_int(component, uiplat::DND_ATTR_VALID_DROP_TYPES)
                                 : 0;
    if ((accepted & UI_DND_FILES) != 0) {
        char** names = nullptr;
        const int32_t count = uiplat::_ui_dnd_list_dropped_files(dropped, &names);
        if (count > 0) {
            // The message carries no key state, so the drop counts as unmodified.
            uiplat::_ui_dnd_set_modifiers(0);
            const ui_dnd_files files{count, names, 1};
            if (uiplat::_ui_dnd_set_data(UI_DND_FILES, &files) == 0)
                (void)uiplat::_ui_dnd_notify(component, UI_ACTION_DROP);
        }
        // The names and their array are freed as soon as the notification returns, so nothing may
        // keep these pointers beyond the drop.
        for (int32_t i = 0; i < count; ++i)
            freemem(names[i]);
        freemem(names);
    }
    // Releases the system's drop memory; it has to run for refused drops too.
    plat_drag_finish(dropped);
    return 0;
}

bool plain_child(PlatHwnd window)
{
    const auto style = static_cast<uint32_t>(plat_get_window_long_ptr_w(window, PLAT_GWL_STYLE));
    return (style & PLAT_WS_POPUP) == 0 && (style & PLAT_WS_CHILD) != 0;
}

int register_file_drops(PlatHwnd window)
{
    PlatHwnd at = window;
    // An OLE target on the window or a parent would take the drag before it could become a file
    // message, so each is revoked. The walk includes the first window that is not a plain child,
    // then stops.
    for (int32_t depth = 0; at != nullptr && depth < MOST_ANCESTORS && _uint_is_toolkit_window(at) != 0; ++depth) {
        if (plat_get_prop_w(at, DROP_TARGET_PROPERTY) != 0)
            (void)plat_revoke_drag_drop(at);
        if (!plain_child(at))
            break;
        at = plat_get_parent(at);
    }
    static const bool s_registered = [] {
        (void)_uint_register_window_proc(drop_files_procedure, 0);
        return true;
    }();
    (void)s_registered;
    // Guards against subclassing twice: a second pass would store this procedure as its own
    // predecessor and forward messages to itself without end. The property is set before the
    // procedure is swapped, because the procedure looks it up for each message.
    if (plat_get_prop_w(window, DRAG_FILE_PROPERTY) == 0) {
        (void)plat_set_prop_w(window, DRAG_FILE_PROPERTY, reinterpret_cast<intptr_t>(_uint_get_window_proc(window)));
        _uint_set_window_proc(window, drop_files_procedure);
        plat_drag_accept_files(window, 1);
    }
    return 0;
}

int register_native(PlatHwnd window, int32_t flags)
{
    if (flags == UI_DND_FILE_DROPS)
        return register_file_drops(window);
    auto* target = static_cast<OleDropTarget*>(getmem(sizeof(OleDropTarget)));
    if (target == nullptr)
        return -1;
    *target = OleDropTarget{PlatDropTarget{&s_target_methods}, 0, window, nullptr, DB_HANDLE_ERROR, 1};
    // Successful registration adds OLE's reference, so the count goes 1, 2 and back to 1, and
    // revoking frees the object. After a failure the release below takes it from 1 to 0 and frees
    // it at once.
    target->refs = 1; // held while registering
    const int32_t result = plat_register_drag_drop(window, &target->base);
    (void)release(&target->base);
    if (result != PLAT_S_OK)
        return -1;
    // The OLE target now serves the window, so file messages are turned off.
    plat_drag_accept_files(window, 0);
    return 0;
}

int revoke_native(PlatHwnd window)
{
    return plat_revoke_drag_drop(window) == PLAT_S_OK ? 0 : -1;
}

int register_none(PlatHwnd, int32_t)
{
    return 0;
}

int revoke_none(PlatHwnd)
{
    return 0;
}

struct DropTargetRow {
    int (*register_window)(PlatHwnd window, int32_t flags); // 0
    int (*revoke_window)(PlatHwnd window);                  // 1
};

// Indexed by display kind. The rows without native drops answer 0, so callers see success there
// and need no test of their own.
constexpr DropTargetRow s_drop_rows[] = {
    {.register_window = register_none, .revoke_window = revoke_none},     // 0: no graphics
    {.register_window = register_none, .revoke_window = revoke_none},     // 1
    {.register_window = register_native, .revoke_window = revoke_native}, // 2: Windows
    {.register_window = register_none, .revoke_window = revoke_none},     // 3
};

const DropTargetRow& drop_row()
{
    const int32_t kind = _ui_get_display_kind();
    // A kind outside 0 to 3 uses row 0 and does nothing.
    return kind >= 0 && kind < 4 ? s_drop_rows[kind] : s_drop_rows[0];
}

bool own_window(PlatHwnd window)
{
    // The handle is checked first, then that this thread created the window and that it belongs to
    // this program instance.
    return plat_is_window(window) != 0 && plat_get_window_thread_process_id(window, nullptr) == plat_current_thread_id() &&
           reinterpret_cast<PlatHinstance>(plat_get_window_long_ptr_w(window, PLAT_GWLP_HINSTANCE)) ==
               uiplat::_uint_get_instance();
}

} // namespace

namespace uiplat {

int _ui_dnd_register_window(PlatHwnd window)
{
    return drop_row().register_window(window, 0);
}

int _ui_dnd_register_file_drops(PlatHwnd window)
{
    return drop_row().register_window(window, UI_DND_FILE_DROPS);
}

int _ui_dnd_unregister_window(PlatHwnd window)
{
    return drop_row().revoke_window(window);
}

db_handle _ui_dnd_component_from_native(PlatHwnd window, ui_point point)
{
    const PlatPoint at{point.x, point.y};
    if (window == nullptr) {
        window = plat_window_from_point(at);
        if (window == nullptr || window == plat_get_desktop_window()) {
            const db_handle desktop = _ui_krn_get_desktop();
            // The desktop component is the answer only if it handles drag-over or drop.
            if (dnd_live(desktop) && (_ui_krn_action_supported(desktop, UI_ACTION_DRAG_OVER) == 1 ||
                                  _ui_krn_action_supported(desktop, UI_ACTION_DROP) == 1))
                return desktop;
            if (window == nullptr)
                return DB_HANDLE_ERROR;
        }
    }
    PlatHwnd top = window;
    // The window given may belong to a foreign child, so climb to the nearest one of our own.
    for (int32_t depth = 0; top != nullptr && depth < MOST_ANCESTORS && !own_window(top); ++depth)
        top = plat_get_parent(top);
    if (top == nullptr || !own_window(top))
        return DB_HANDLE_ERROR;
    PlatHwnd deepest = top;
    // Each step finds only a direct child, so the point is converted afresh for every level. Null
    // or the window itself means there is nothing deeper.
    for (int32_t depth = 0; depth < MOST_ANCESTORS; ++depth) {
        PlatPoint local = at;
        (void)plat_screen_to_client(deepest, &local);
        const PlatHwnd child = plat_child_window_from_point_ex(deepest, local, PLAT_CWP_SKIPINVISIBLE);
        if (child == nullptr || child == deepest)
            break;
        deepest = child;
    }
    PlatHwnd toolkit = deepest;
    // The deepest window may be a foreign control inside a dialog; its nearest toolkit ancestor
    // stands for it.
    for (int32_t depth = 0; toolkit != nullptr && depth < MOST_ANCESTORS; ++depth) {
        if (own_window(toolkit) && _uint_is_toolkit_window(toolkit) != 0)
            break;
        toolkit = plat_get_parent(toolkit);
    }
    if (toolkit == nullptr)
        return DB_HANDLE_ERROR;
    // Packed as in a mouse message, y in the high half: (300, 200) gives 0x00C8012C. The masks
    // keep a negative x, as on a monitor left of the main one, from spilling into y.
    const auto packed = static_cast<PlatLparam>((static_cast<uint32_t>(point.y & 0xFFFF) << 16) |
                                                static_cast<uint32_t>(point.x & 0xFFFF));
    // A wheel message is used because its lParam holds screen coordinates, unlike that of other
    // mouse messages.
    const PlatMsg wheel{toolkit, PLAT_WM_MOUSEWHEEL, 0, packed, 0, at};
    const db_handle component = _uint_component_of_window(&wheel);
    return dnd_live(component) && _ui_dialog_accepts_input(component) == 1 ? component : DB_HANDLE_ERROR;
}

} // namespace uiplat
