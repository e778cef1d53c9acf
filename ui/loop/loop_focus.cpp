// This module implements the component focus: the focus records, focus-in
// and the delayed focus-out with their FocusIn and FocusOut actions,
// setting, taking and deferring the focus, and Tab and F6 traversal.
#include "ui/loop/loop_focus.h"

#include <cstring>

#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/internal/loop_support.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_event.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_timer.h"
#include "ui/platform/plat_winsvc.h"

namespace {

// Tracks which component and device hold the focus and turns window focus changes into FocusIn and
// FocusOut actions. A focus-out is normally only recorded and timed; a focus-in arriving before
// the timer fires either sends it ahead of its own actions or drops it when nothing really
// changed. Requests to move the focus go through _ui_focus_set, which hands it to the kernel,
// stores it as the device's focus for later, or defers it until _ui_focus_apply_deferred. Tab and
// F6 traversal pick a component and end in the same calls. All of it shares the single record
// s_focus, whose handles may die at any time and are checked for life before use.
constexpr int32_t ATTR_FOCUS = 29;
constexpr int32_t ATTR_MAPPED = 43;
constexpr int32_t ATTR_PARENT = 157;
constexpr int32_t ATTR_AUTO_RAISE = 274;
constexpr int32_t ATTR_PROG_FOCUS_CHANGE = 392;
constexpr int32_t ATTR_ALLOW_PARENT_FOCUS = 480;
constexpr int32_t ATTR_USER_INPUT = 30;
constexpr int32_t STYLE_ID_ATTR = 520;
// Time a focus-out waits, so that focus leaving and coming straight back raises no actions.
constexpr int32_t FOCUS_OUT_DELAY = 100;
// Lies just above the key number, which takes bits 16 to 23 of a key code.
constexpr uint32_t KEY_MODIFIER_SHIFT = 1u << 24;

// Parts of a focus-out.
enum : int32_t {
    SEND_DEVICE = 1,
    SEND_COMPONENT = 2,
};

// A focus-out moves component to out_component and fills out_device, while device stays until the
// timer fires. That is how a quick return to the same device is recognised as no change.
struct focus_state {
    db_handle device = DB_HANDLE_ERROR;         // the device that holds the focus
    db_handle component = DB_HANDLE_ERROR;      // the component that has it
    db_handle out_device = DB_HANDLE_ERROR;     // device of the pending focus-out
    db_handle out_component = DB_HANDLE_ERROR;  // component of the pending focus-out
    db_handle target = DB_HANDLE_ERROR;         // chosen by _ui_focus_take
    db_handle deferred = DB_HANDLE_ERROR;       // focus waiting for the queued actions
    int32_t deferred_value = 0;                 // its device's _ProgFocusChange then
    ui_timer* timer = nullptr;                  // the pending focus-out timer
    bool send_after_all = false;                // a focus-in into a blocked dialog still owes the focus-out
    bool activating = false;                    // guard of _ui_focus_activate_device
    bool taking = false;                        // guard of _ui_focus_take
};

focus_state s_focus;

// Components with such names take no part in focus actions: _ui_focus_in ignores them and
// send_focus_out skips them.
bool generated_name(db_handle component)
{
    return std::strncmp(_ui_loop_name_of(component), "_%", 2) == 0;
}

// Playback of a trail and a running mapkey are treated alike: no focus-out timer is started, and
// Tab stays within its scope.
bool replaying()
{
    return _ui_krn_trail_is_playing() != 0 || _ui_mapkey_running() != 0;
}

bool menu_open()
{
    return _ui_top_active_menu() != DB_HANDLE_ERROR;
}

bool has_callback(db_handle component, int32_t action)
{
    return _ui_loop_live(component) && _ui_krn_action_is_set(component, action) == 1;
}

// Maps a sub-component to the component it belongs to. Without a live owner the component stands
// for itself, so the result can be compared directly.
db_handle owner_of(db_handle component)
{
    const db_handle owner = _ui_krn_get_owner(component);
    return _ui_loop_live(owner) ? owner : component;
}

bool takes_input(db_handle component)
{
    return _ui_dialog_accepts_input(component) == 1;
}

// A device may be activated for the target: it takes input now or the
// target overrides the modality.
bool reachable(db_handle component)
{
    return takes_input(component) || _ui_component_modal_override(component) != 0;
}

int activate(db_handle device)
{
    return _ui_krn_class_do_operation(device, UI_OP_ACTIVATE_DIALOG, nullptr);
}

int give_kernel_focus(db_handle component)
{
    if (_ui_krn_set_focus(component) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "Could not set focus onto component <%s>", _ui_loop_name_of(component));
        return -1;
    }
    return 0;
}

// The next queued action is a FocusIn.
bool focus_in_queued_next()
{
    int32_t type = -1;
    void* data = nullptr;
    // The action type has to match before the cast, because the queue also carries records of
    // other kinds.
    if (aq_peek_action(&type, &data) == 0 || type != _ui_krn_dialog_action_type() || data == nullptr)
        return false;
    return static_cast<const ui_dialog_action_record*>(data)->action == UI_ACTION_FOCUS_IN;
}

// FocusOut (or FocusIn) for a component: fired at once unless a menu is
// open, then processed at once in mode 1 and queued otherwise.
void deliver(db_handle component, int32_t action, int32_t mode)
{
    // The mode is passed on to the firing call, so mode 0 is queued there even when no menu is
    // open.
    if (!menu_open())
        (void)_ui_krn_fire_action_flag(component, action, mode);
    else if (mode == 1)
        (void)_ui_krn_process_action(component, action);
    else
        (void)_ui_krn_push_action_simple(component, action);
}

// Sends up to three FocusOut actions: to the device if the focus leaves it, to the sub-component,
// and to its owner. Only the owner's follows mode; the first two are queued, so with mode 1 the
// owner's callbacks run before theirs.
void send_focus_out(db_handle device, db_handle component, db_handle new_device, int32_t mode, int32_t parts)
{
    // Without a live, properly named device nothing is sent at all, not even for the component.
    if (!_ui_loop_live(device) || generated_name(device))
        return;
    if ((parts & SEND_DEVICE) != 0 && new_device != device && has_callback(device, UI_ACTION_FOCUS_OUT))
        (void)_ui_krn_push_action_simple(device, UI_ACTION_FOCUS_OUT);
    if ((parts & SEND_COMPONENT) == 0 || !_ui_loop_live(component) || generated_name(component))
        return;
    if (_ui_krn_is_sub_component(component) != 0 && has_callback(component, UI_ACTION_FOCUS_OUT))
        deliver(component, UI_ACTION_FOCUS_OUT, 0);
    const db_handle owner = owner_of(component);
    // An owner that takes no input, for instance behind a blocking dialog, gets no FocusOut.
    if (_ui_loop_live(owner) && takes_input(owner) && has_callback(owner, UI_ACTION_FOCUS_OUT))
        deliver(owner, UI_ACTION_FOCUS_OUT, mode);
}

// Leaves out_device and out_component as they are, so the caller can still take the pending
// focus-out and decide whether to send it.
void stop_timer()
{
    if (s_focus.timer != nullptr)
        (void)_ui_timer_kill(s_focus.timer);
    s_focus.timer = nullptr;
}

// Takes the pending focus-out off the records.
void take_pending(db_handle* device, db_handle* component)
{
    *device = s_focus.out_device;
    *component = s_focus.out_component;
    // Cleared before the caller sends anything, so a callback that changes the focus again cannot
    // cause the same focus-out to be sent twice.
    s_focus.out_device = DB_HANDLE_ERROR;
    s_focus.out_component = DB_HANDLE_ERROR;
}

int focus_out_timer(intptr_t, intptr_t)
{
    // No recorded timer means the focus-out was cancelled or already taken over by a focus-in.
    if (s_focus.timer == nullptr)
        return 0;
    s_focus.timer = nullptr;
    // The delay passed without a new focus, so the device has lost it too. Its next focus-in will
    // count as a device change and raise FocusIn again.
    s_focus.device = DB_HANDLE_ERROR;
    db_handle device = DB_HANDLE_ERROR;
    db_handle component = DB_HANDLE_ERROR;
    take_pending(&device, &component);
    // DB_HANDLE_ERROR as the new device differs from any live one, so the device's own FocusOut is
    // included.
    send_focus_out(device, component, DB_HANDLE_ERROR, 1, SEND_DEVICE | SEND_COMPONENT);
    return 0;
}

bool inside_popup_menu_pane(db_handle component)
{
    db_handle menu = DB_HANDLE_ERROR;
    return _ui_krn_in_menu(component, &menu) == 1 && _ui_krn_in_popup(component) != 0;
}

// Step 1 to 5 of a focus-out; false when it stops there with *result.
bool begin_focus_out(db_handle component, const char* caller, int* result)
{
    *result = 0;
    if (component != s_focus.component || !_ui_loop_live(component)) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s - %s is not the current focus component", caller, _ui_loop_name_of(component));
        return false;
    }
    // From here on the component no longer holds the focus but is the one that owes a FocusOut.
    s_focus.component = DB_HANDLE_ERROR;
    s_focus.out_component = component;
    // During replay the step ends here with result 0: the focus is given up, but no timer starts
    // and no FocusOut is sent.
    if (replaying()) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s - No timer in trail file mode", caller);
        return false;
    }
    // A component that cannot take the focus now keeps its place as the current one, so the two
    // assignments above are undone.
    if (_ui_krn_is_focusable(component) != 1) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s - %s is not available", caller, _ui_loop_name_of(component));
        s_focus.component = component;
        s_focus.out_component = DB_HANDLE_ERROR;
        return false;
    }
    s_focus.out_device = _ui_krn_get_device(component);
    if (!_ui_loop_live(s_focus.out_device)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get device for component: %s", caller, _ui_loop_name_of(component));
        *result = -1;
        return false;
    }
    return true;
}

// Whether the device is an embedded child dialog of parent.
bool embedded_in(db_handle device, db_handle parent)
{
    // A dialog is not its own child. Below, a missing parent attribute reads as DB_HANDLE_ERROR,
    // which matches no live parent.
    if (!_ui_loop_live(device) || device == parent)
        return false;
    return static_cast<db_handle>(_ui_loop_int_attr(device, ATTR_PARENT, static_cast<int32_t>(DB_HANDLE_ERROR))) ==
               parent &&
           _ui_loop_int_attr(device, ATTR_ALLOW_PARENT_FOCUS, 0) != 0 && _ui_krn_is_managed(device) != 0 &&
           _ui_loop_int_attr(device, ATTR_MAPPED, 0) != 0;
}

// Steps round the children of the key's parent as a ring. With A, B and C, forward from C gives A
// and backward from A gives C; an only child, or a key without a live parent, gives itself.
db_handle sibling_after(db_handle key, bool forward)
{
    const db_handle parent = db_parent_key(key);
    if (!_ui_loop_live(parent))
        return key;
    db_handle next = forward ? db_next_subkey(parent, key) : db_prev_subkey(parent, key);
    if (!_ui_loop_live(next))
        next = forward ? db_first_subkey(parent) : db_last_subkey(parent);
    return _ui_loop_live(next) ? next : key;
}

// The first (last) focusable component of the scope, or fallback.
db_handle end_of_scope(db_handle scope, bool forward, db_handle fallback)
{
    const db_handle found = forward ? _ui_krn_get_first_focus(scope) : _ui_krn_get_last_focus(scope);
    return _ui_loop_live(found) ? found : fallback;
}

// Next or previous Tab stop. Inside the tab scope the kernel's order decides; at its end the
// search goes on to dialogs embedded in this one or beside it, and otherwise wraps to the other
// end of the scope.
db_handle neighbour(db_handle component, bool forward)
{
    const db_handle next = forward ? _ui_krn_get_next_focus(component) : _ui_krn_get_prev_focus(component);
    if (_ui_loop_live(next))
        return next;
    const db_handle scope = _ui_krn_get_tab_root(component);
    const db_handle device = _ui_krn_get_device(component);
    // Only when the scope is the whole device may Tab leave it. A smaller scope, or a replay,
    // wraps within itself.
    if (replaying() || !_ui_loop_live(device) || scope != device)
        return end_of_scope(scope, forward, component);
    // Walk the dialog's siblings for an embedded child dialog; back at the
    // dialog itself, walk on for an embedded sibling of its own parent, or
    // the parent, when it lets the parent take the focus.
    db_handle parent = device;
    bool climbed = false;
    db_handle at = device;
    // Take siblings P, A, B with A and B embedded in P. Forward from the end of P finds A. From
    // the end of A the first round finds nothing, the second looks for children of P and finds B.
    // From the end of B the second round meets P itself, so Tab cycles P, A, B, P. Three siblings
    // allow 2 * 3 + 2 = 8 steps, enough for both rounds, and the bound stops the walk if the
    // device is never met again.
    for (int32_t guard = 2 * db_subkey_count(db_parent_key(device)) + 2; guard > 0; --guard) {
        at = sibling_after(at, forward);
        if (at != device && embedded_in(at, parent))
            return end_of_scope(at, forward, component);
        if (climbed && at == parent)
            return end_of_scope(parent, forward, component);
        if (at != device)
            continue;
        const auto up = static_cast<db_handle>(
            _ui_loop_int_attr(device, ATTR_PARENT, static_cast<int32_t>(DB_HANDLE_ERROR)));
        // The walk climbs one level at most. Coming back to the device a second time means there
        // is nowhere else to go, and the scope is wrapped.
        if (climbed || _ui_loop_int_attr(device, ATTR_ALLOW_PARENT_FOCUS, 0) == 0 || !_ui_loop_live(up))
            break;
        parent = up;
        climbed = true;
    }
    return end_of_scope(scope, forward, component);
}

// Tab movement from the component's device focus.
int tab(db_handle component, bool forward, bool offer)
{
    db_handle start = _ui_krn_get_device_focus(component);
    // For an owner with component flags set, the stored device focus names only the owner, so the
    // move starts from the sub-component that was passed in.
    if (!_ui_loop_live(start) || (start == owner_of(component) && _ui_loop_int_attr(start, UI_ATTR_COMPONENT_FLAGS, 0) != 0))
        start = component;
    // A real key press is first offered to the component; an answer of 1 means it used the Tab
    // itself and the focus stays.
    if (offer) {
        const int32_t key = (KRN_KEY_TAB << 16) | KRN_KEY_TAB | (forward ? 0 : static_cast<int32_t>(KEY_MODIFIER_SHIFT));
        if (_ui_process_key(start, key, 0) == 1)
            return 0;
    }
    const db_handle next = neighbour(start, forward);
    if (!_ui_loop_live(next))
        return -1;
    const db_handle device = _ui_krn_get_device(component);
    const db_handle next_device = _ui_krn_get_device(next);
    if (next_device == device) {
        if (_ui_krn_is_focusable(next) == 1) {
            (void)_ui_krn_display_in_container(next, nullptr);
            // The same key code goes along with the traversal, Shift included, so the receiver can
            // tell the direction. If it does not answer 0, the focus is set directly.
            const int32_t key = KRN_KEY_TAB | (KRN_KEY_TAB << 16) |
                                (forward ? 0 : static_cast<int32_t>(KEY_MODIFIER_SHIFT));
            if (_ui_focus_show_and_traverse(next, key) == 0)
                return 0;
        }
        // Also reached when the component in this device is not focusable at the moment.
        return _ui_focus_set(next);
    }
    (void)_ui_krn_set_device_focus(owner_of(next));
    // In another device the component was stored as that device's focus just above, before
    // activation, so the activated device can find it there.
    return activate(next_device) == -1 ? -1 : 0;
}

// F6 movement: the nearest component of another device, wrapping to the first or last one. That
// device's stored focus is preferred to the component found.
int move_device(db_handle component, bool forward)
{
    db_handle start = _ui_krn_get_device_focus(component);
    if (!_ui_loop_live(start))
        start = component;
    db_handle other = forward ? _ui_krn_get_next_other_device_comp(start) : _ui_krn_get_prev_other_device_comp(start);
    if (!_ui_loop_live(other))
        other = forward ? _ui_krn_get_first_other_device_comp(start) : _ui_krn_get_last_other_device_comp(start);
    if (!_ui_loop_live(other))
        other = start;
    const db_handle device = _ui_krn_get_device(other);
    // No other device was found, or the wrap led back to this one.
    if (device == _ui_krn_get_device(start))
        return -1;
    const db_handle focus = _ui_krn_get_device_focus(device);
    if (_ui_loop_live(focus))
        return _ui_focus_set(focus);
    // The device has no stored focus yet, so _ui_focus_first_component chooses one and sets it.
    return _ui_loop_live(_ui_focus_first_component(device)) ? 0 : -1;
}

} // namespace

// ---- Queries ------------------------------------------------------------------------------------

db_handle uiloop::_ui_get_focus_component()
{
    // A deferred focus is answered before the current one: to callers, the focus has already
    // moved.
    if (_ui_loop_live(s_focus.deferred))
        return s_focus.deferred;
    if (_ui_loop_live(s_focus.component))
        return s_focus.component;
    // A destroyed component is forgotten here, so its stale handle is not compared later.
    s_focus.component = DB_HANDLE_ERROR;
    return DB_HANDLE_ERROR;
}

db_handle _ui_get_focus_target()
{
    return s_focus.target;
}

db_handle uiloop::_ui_get_focus_device()
{
    // A reachable target chosen by _ui_focus_take outranks the device that holds the focus at
    // present.
    if (_ui_loop_live(s_focus.target) && reachable(s_focus.target)) {
        const db_handle device = _ui_krn_get_device(s_focus.target);
        if (_ui_loop_live(device))
            return device;
    }
    if (!_ui_loop_live(s_focus.device))
        s_focus.device = DB_HANDLE_ERROR;
    return s_focus.device;
}

db_handle _ui_get_device_focus(db_handle component)
{
    return _ui_krn_get_device_focus(component);
}

int32_t _ui_focused_draw_state(db_handle component, int32_t part, int32_t state)
{
    const int32_t style = _ui_loop_int_attr(component, STYLE_ID_ATTR, 0);
    // Inside a popup, a style that draws the given state no differently from state 3 makes the
    // answer 1; otherwise it is 3.
    if (_ui_krn_in_popup(component) != 0 && _ui_style_query_states_differ(style, part, state, part, 3) == 0)
        return 1;
    return 3;
}

// ---- Focus in and out ---------------------------------------------------------------------------

int _ui_focus_in(db_handle component)
{
    // Refused components leave the whole focus record untouched, including a pending focus-out.
    if (!_ui_loop_live(component) || generated_name(component) || inside_popup_menu_pane(component))
        return 0;
    const db_handle old_focus = s_focus.component;
    s_focus.component = component;
    const db_handle owner = owner_of(component);
    (void)_ui_krn_set_focus(DB_HANDLE_ERROR);

    // f is the component that ends up with the focus and d its device. Both change below if a
    // chosen target in another device takes over.
    db_handle f = owner;
    db_handle d = DB_HANDLE_ERROR;
    bool changed_with_input = false;
    int result = 0;
    bool half_sent = false;
    const db_handle target = s_focus.target;
    // A focus-in elsewhere does not displace the target picked by _ui_focus_take: if its device
    // raises itself automatically, that device is activated and the focus sent there. The arriving
    // component then gets no FocusIn from this call.
    if (_ui_loop_live(target) && target != owner && _ui_krn_get_device(target) != _ui_krn_get_device(owner) &&
        reachable(target) && _ui_loop_int_attr(_ui_krn_get_device(target), ATTR_AUTO_RAISE, 0) != 0) {
        d = _ui_krn_get_device(target);
        (void)activate(d);
        (void)_ui_focus_set(target);
        f = target;
    } else {
        d = _ui_krn_get_device(owner);
        if (!_ui_loop_live(d)) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get device of component: %s", "_ui_focus_in",
                        _ui_loop_name_of(component));
            result = -1;
        } else {
            const int32_t p = _ui_loop_int_attr(d, ATTR_PROG_FOCUS_CHANGE, 0);
            // Real changes are a new device, a programmed change, a new owner within the device,
            // or another sub-component of an owner with component flags. Focus that leaves a plain
            // component and returns after 40 ms meets none of these, because the device and its
            // stored focus are still the same.
            const bool changed = d != s_focus.device || p != 0 || owner != _ui_krn_get_device_focus(owner) ||
                                 (component != old_focus && component != owner &&
                                  _ui_loop_int_attr(owner, UI_ATTR_COMPONENT_FLAGS, 0) != 0);
            if (changed && takes_input(owner)) {
                changed_with_input = true;
                // The focus really moves on, so the pending FocusOut is sent now, ahead of the
                // FocusIn actions below, and not when the timer would have fired.
                if (s_focus.timer != nullptr) {
                    stop_timer();
                    // The owner's FocusOut can wait in the queue when the change was programmed or
                    // replayed, when no FocusIn callback would run after it, or when a FocusIn is
                    // already next in the queue. In other cases it is processed at once, to stay
                    // ahead of the FocusIn.
                    const bool quiet = p != 0 || replaying() ||
                                       (!has_callback(owner, UI_ACTION_FOCUS_IN) &&
                                        (d == s_focus.device || !has_callback(d, UI_ACTION_FOCUS_IN))) ||
                                       focus_in_queued_next();
                    db_handle out_device = DB_HANDLE_ERROR;
                    db_handle out_component = DB_HANDLE_ERROR;
                    take_pending(&out_device, &out_component);
                    send_focus_out(out_device, out_component, d, quiet ? 0 : 1, SEND_DEVICE | SEND_COMPONENT);
                }
                // The user's own focus change replaces a deferred one in the same device.
                if (_ui_loop_live(s_focus.deferred) && _ui_krn_get_device(s_focus.deferred) == d)
                    s_focus.deferred = DB_HANDLE_ERROR;
            } else if (changed) {
                // The new owner takes no input, so of the pending focus-out only the device's part
                // is sent below; the component's part is dropped.
                half_sent = true;
            }
        }
    }
    // Still running means the branch for a real change with input was not taken. The pending
    // focus-out is discarded, except for the device's part when half_sent is set.
    if (s_focus.timer != nullptr) {
        stop_timer();
        db_handle out_device = DB_HANDLE_ERROR;
        db_handle out_component = DB_HANDLE_ERROR;
        take_pending(&out_device, &out_component);
        if (half_sent)
            send_focus_out(out_device, out_component, d, 1, SEND_DEVICE);
    }
    // The actions sent above may have run callbacks that destroyed the component.
    if (result == -1 || !_ui_loop_live(f))
        return result;

    // Callbacks may also have moved the focus. The record is kept while it still names the owner
    // or one of its sub-components; otherwise f takes its place.
    if (!(_ui_loop_live(s_focus.component) && owner_of(s_focus.component) == owner))
        s_focus.component = f;
    (void)_ui_focus_update_device(f);
    if (!_ui_loop_live(d))
        d = _ui_krn_get_device(f);
    const int32_t p = _ui_loop_int_attr(d, ATTR_PROG_FOCUS_CHANGE, 0);
    // Used up here, so one programmed change is not counted again at the next focus-in.
    if (p != 0)
        (void)_ui_loop_set_int_attr(d, ATTR_PROG_FOCUS_CHANGE, 0);
    // During replay only a programmed change raises FocusIn here; other changes just update the
    // record.
    if (!changed_with_input || (p == 0 && replaying())) {
        s_focus.device = d;
        return 0;
    }
    bool device_changed_with_callback = false;
    // The device's FocusIn is queued whether or not it has a callback. If it has one, the
    // components below get a FocusIn even without callbacks of their own.
    if (s_focus.device != d) {
        (void)_ui_krn_push_action_simple(d, UI_ACTION_FOCUS_IN);
        device_changed_with_callback = has_callback(d, UI_ACTION_FOCUS_IN);
    }
    s_focus.device = d;
    const db_handle focus = s_focus.component;
    if (_ui_loop_live(focus) && (has_callback(focus, UI_ACTION_FOCUS_IN) || device_changed_with_callback)) {
        // Programmed changes are queued, or processed at once during replay. A user's change is
        // fired, unless an open menu makes it wait in the queue.
        if (p != 0) {
            if (replaying())
                (void)_ui_krn_process_action(focus, UI_ACTION_FOCUS_IN);
            else
                (void)_ui_krn_push_action_simple(focus, UI_ACTION_FOCUS_IN);
        } else if (!menu_open()) {
            (void)_ui_krn_fire_action(focus, UI_ACTION_FOCUS_IN);
        } else {
            (void)_ui_krn_push_action_simple(focus, UI_ACTION_FOCUS_IN);
        }
    }
    // With a sub-component in focus, its owner f gets a FocusIn as well, after the
    // sub-component's.
    if (f != s_focus.component && _ui_loop_live(f) && (has_callback(f, UI_ACTION_FOCUS_IN) || device_changed_with_callback)) {
        if (p == 0 && !menu_open())
            (void)_ui_krn_fire_action(f, UI_ACTION_FOCUS_IN);
        else
            (void)_ui_krn_push_action_simple(f, UI_ACTION_FOCUS_IN);
    }
    return 0;
}

// Starts the delayed focus-out: the actions come from focus_out_timer, or from _ui_focus_in if
// that gets there first.
int _ui_focus_out(db_handle component)
{
    int result = 0;
    if (!begin_focus_out(component, "_ui_focus_out", &result))
        return result;
    // There is one timer at most, so an older one is stopped before its handle is overwritten.
    stop_timer();
    s_focus.timer = _ui_timer_start(FOCUS_OUT_DELAY, focus_out_timer, 0, 0);
    if (s_focus.timer == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to set focus timer for component: %s", "_ui_focus_out",
                    _ui_loop_name_of(component));
        return -1;
    }
    return 0;
}

int _ui_focus_out_now(db_handle component)
{
    int result = 0;
    if (!begin_focus_out(component, "_ui_focus_out_now", &result))
        return result;
    stop_timer();
    db_handle device = DB_HANDLE_ERROR;
    db_handle pending = DB_HANDLE_ERROR;
    take_pending(&device, &pending);
    // The device is also passed as the new device, so its own FocusOut is held back and only the
    // component's actions are sent, the owner's at once.
    send_focus_out(device, pending, device, 1, SEND_DEVICE | SEND_COMPONENT);
    return 0;
}

// ---- Moving the focus ---------------------------------------------------------------------------

int _ui_focus_set(db_handle component)
{
    const db_handle device = _ui_krn_get_device(component);
    if (!_ui_loop_live(device)) {
        uimsg_error(UIMSG_UI_INTERNAL, "Could not update focus for component <%s> without a device",
                    _ui_loop_name_of(component));
        return 0;
    }
    // Any new request replaces the deferred one, but the old values are kept because replay may
    // have to renew it.
    const db_handle was_deferred = s_focus.deferred;
    const int32_t was_value = s_focus.deferred_value;
    s_focus.deferred = DB_HANDLE_ERROR;
    s_focus.deferred_value = 0;
    const db_handle owner = owner_of(component);
    // A device that is not on screen cannot take the focus, so the owner is stored as its device
    // focus and used once it appears.
    if (_ui_krn_is_managed(device) == 0 || _ui_loop_int_attr(device, ATTR_MAPPED, 0) == 0) {
        if (_ui_krn_set_device_focus(owner) == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "Could not update focus for component <%s>", _ui_loop_name_of(component));
        return 0;
    }
    const int32_t p = _ui_loop_int_attr(device, ATTR_PROG_FOCUS_CHANGE, 0);
    if (p != 0 || device != s_focus.device || component != _ui_krn_get_device_focus(component)) {
        // Outside the pump, a dialog whose input is only restricted for now gets its focus later.
        // The change flag is stored too, so that the later focus-in still counts as programmed.
        if (_ui_krn_in_pump() == 0 && _ui_dlg_can_get_user_input(device) == UI_INPUT_RESTRICTED &&
            _ui_loop_int_attr(device, ATTR_USER_INPUT, 0) == 1) {
            uimsg_info(UIMSG_UI_INTERNAL, "Deferring setting focus onto component <%s>", _ui_loop_name_of(component));
            s_focus.deferred = owner;
            s_focus.deferred_value = p;
            return 0;
        }
    }
    if (replaying()) {
        // In replay, a programmed change with a FocusIn callback waits for
        // _ui_focus_apply_deferred. If the owner was deferred with value 1 and is set again with
        // the flag now 0, it stays deferred and keeps the 1.
        const bool again = (has_callback(owner, UI_ACTION_FOCUS_IN) && p != 0) ||
                           (was_deferred == owner && was_value != 0);
        int result = 0;
        if (again) {
            s_focus.deferred = owner;
            s_focus.deferred_value = was_deferred == owner && was_value != 0 ? was_value : p;
        } else {
            result = give_kernel_focus(owner);
            (void)_ui_krn_set_device_focus(owner);
        }
        (void)_ui_loop_set_int_attr(device, ATTR_PROG_FOCUS_CHANGE, 0);
        return result;
    }
    // A sub-component gets the focus itself only if its owner has component flags set; otherwise
    // the owner stands in for it.
    return give_kernel_focus(_ui_loop_int_attr(owner, UI_ATTR_COMPONENT_FLAGS, 0) != 0 ? component : owner);
}

// Makes the component's owner the target that later focus-ins and device activations prefer, then
// moves the focus there. The target lasts until it is replaced, cleared or reset.
int _ui_focus_take(db_handle component)
{
    // Setting the focus or activating the device can lead back here; the inner call does nothing
    // and answers 0.
    if (s_focus.taking)
        return 0;
    s_focus.taking = true;
    const db_handle owner = owner_of(component);
    s_focus.target = owner;
    (void)_ui_krn_set_device_focus(owner);
    const int result = _ui_focus_set(component);
    const db_handle device = _ui_krn_get_device(component);
    // s_focus.device is compared after the focus was set, so a device that already received it is
    // not activated again.
    if (reachable(component) && device != s_focus.device && _ui_loop_int_attr(device, ATTR_AUTO_RAISE, 0) != 0)
        (void)activate(device);
    s_focus.taking = false;
    return result;
}

// Chooses the focus for a device being activated: the target first, then the device's stored
// focus, the next focusable component, and finally the first one in the tab scope. The answer is
// -1 if none is found and 0 for a nested call.
int _ui_focus_activate_device(db_handle component)
{
    if (s_focus.activating)
        return 0;
    s_focus.activating = true;
    int result = -1;
    const db_handle target = s_focus.target;
    db_handle chosen = DB_HANDLE_ERROR;
    if (_ui_loop_live(target) && _ui_krn_is_focusable(target) == 1) {
        (void)_ui_krn_set_device_focus(target);
        const db_handle device = _ui_krn_get_device(target);
        if (takes_input(target) && device != s_focus.device && _ui_loop_int_attr(device, ATTR_AUTO_RAISE, 0) != 0)
            (void)activate(device);
        chosen = target;
    } else {
        chosen = _ui_krn_get_device_focus(component);
        if (!_ui_loop_live(chosen)) {
            chosen = _ui_krn_get_next_focus(component);
            if (!_ui_loop_live(chosen))
                chosen = _ui_krn_get_first_focus(_ui_krn_get_tab_root(component));
        }
    }
    if (_ui_loop_live(chosen))
        result = _ui_focus_set(chosen);
    s_focus.activating = false;
    return result;
}

// Gives a dialog its initial focus and answers the component chosen. That may lie in another
// dialog, when the target is there and takes input.
db_handle _ui_focus_first_component(db_handle dialog)
{
    db_handle chosen = DB_HANDLE_ERROR;
    const db_handle target = s_focus.target;
    if (_ui_loop_live(target) && _ui_krn_get_device(target) != dialog && takes_input(target)) {
        const db_handle device = _ui_krn_get_device(target);
        if (_ui_loop_int_attr(device, ATTR_AUTO_RAISE, 0) != 0)
            (void)activate(device);
        chosen = target;
    }
    if (!_ui_loop_live(chosen))
        chosen = _ui_krn_get_device_focus(dialog);
    // With no target and no stored focus, a standard button is preferred to the first focusable
    // component.
    if (!_ui_loop_live(chosen))
        chosen = _ui_krn_get_first_std_button(dialog);
    if (!_ui_loop_live(chosen))
        chosen = _ui_krn_get_first_focus(dialog);
    if (!_ui_loop_live(chosen)) {
        uimsg_info(UIMSG_UI_INTERNAL, "There are no focusable components in the dialog <%s>", _ui_loop_name_of(dialog));
        return DB_HANDLE_ERROR;
    }
    (void)_ui_krn_set_device_focus(chosen);
    (void)_ui_focus_set(chosen);
    return chosen;
}

void _ui_focus_apply_deferred()
{
    // Taken off the record before anything is called, so a focus deferred again meanwhile is not
    // wiped out.
    const db_handle component = s_focus.deferred;
    const int32_t value = s_focus.deferred_value;
    s_focus.deferred = DB_HANDLE_ERROR;
    s_focus.deferred_value = 0;
    if (!_ui_loop_live(component))
        return;
    const db_handle device = _ui_krn_get_device(component);
    if (!_ui_loop_live(device) || _ui_krn_is_focusable(component) != 1)
        return;
    (void)_ui_attr_modify_str(device, ATTR_FOCUS, "");
    (void)_ui_loop_set_int_attr(device, ATTR_PROG_FOCUS_CHANGE, value);
    (void)give_kernel_focus(component);
    // During replay the focus-in is run directly. The flag written back above makes it count as
    // programmed, which lets its FocusIn through.
    if (replaying()) {
        const db_handle focus = _ui_loop_live(s_focus.component) && owner_of(s_focus.component) == component
                                    ? s_focus.component
                                    : component;
        (void)_ui_focus_in(focus);
        return;
    }
    // A device that already has the focus and a live stored component keeps that component.
    if (!(device == s_focus.device && _ui_loop_live(_ui_krn_get_device_focus(device))))
        (void)_ui_krn_set_device_focus(component);
}

// Any component of the device will do as the argument. _ui_exit_event_loop calls this so that a
// closing dialog leaves no focus request behind.
void _ui_focus_drop_deferred(db_handle component)
{
    if (_ui_loop_live(s_focus.deferred) && _ui_krn_get_device(s_focus.deferred) == _ui_krn_get_device(component)) {
        s_focus.deferred = DB_HANDLE_ERROR;
        s_focus.deferred_value = 0;
    }
}

void _ui_focus_clear_target()
{
    s_focus.target = DB_HANDLE_ERROR;
}

// Forgets the focus component and cancels a pending focus-out without sending its actions.
void _ui_focus_cancel_timer()
{
    s_focus.component = DB_HANDLE_ERROR;
    stop_timer();
}

void _ui_focus_cancel_timer_for(db_handle device)
{
    // A timer that belongs to another device's focus-out goes on running.
    if (s_focus.timer == nullptr || s_focus.out_device != device)
        return;
    stop_timer();
    s_focus.out_device = DB_HANDLE_ERROR;
    // With the device forgotten, the next focus-in counts as a change even if it is to the same
    // device.
    s_focus.device = DB_HANDLE_ERROR;
}

// Stores the component's owner as the focus of its device and, if that device sits in a dock,
// repeats this for the dock. The result tells only of the first step.
int _ui_focus_update_device(db_handle component)
{
    const db_handle owner = owner_of(component);
    const db_handle device = _ui_krn_get_device(owner);
    if (!_ui_loop_live(device))
        return -1;
    int result = 0;
    if (_ui_krn_get_device_focus(owner) != owner) {
        uimsg_info(UIMSG_UI_INTERNAL, "Updating focus to component <%s> in device <%s>", _ui_loop_name_of(owner),
                   _ui_loop_name_of(device));
        result = _ui_krn_set_device_focus(owner);
    }
    const db_handle dock = _ui_krn_get_db_parent(device);
    // A dock that is already its own device focus ends the climb.
    if (_ui_loop_live(dock) && _ui_krn_get_class_id(dock) == KRN_CLASS_DOCK && _ui_krn_get_device_focus(dock) != dock)
        (void)_ui_focus_update_device(dock);
    return result;
}

// ---- Traversal ------------------------------------------------------------------------------------

db_handle uiloop::_ui_focus_next_component(db_handle component)
{
    return neighbour(component, true);
}

db_handle uiloop::_ui_focus_prev_component(db_handle component)
{
    return neighbour(component, false);
}

// Unlike a pressed Tab, this moves on without offering the key to the component first.
int uiloop::_ui_focus_tab_forward(db_handle component)
{
    return tab(component, true, false);
}

int _ui_focus_tab_backward(db_handle component)
{
    return tab(component, false, false);
}

int _ui_focus_next_device(db_handle component)
{
    return move_device(component, true);
}

int _ui_focus_prev_device(db_handle component)
{
    return move_device(component, false);
}

int _ui_focus_process_key(db_handle component, int32_t key_code)
{
    // For a code of 0x01090009 the number is 0x09 and Shift is set, as bit 24 is on.
    const int32_t number = (key_code >> 16) & 0xFF;
    const bool shift = (static_cast<uint32_t>(key_code) & KEY_MODIFIER_SHIFT) != 0;
    if (number == KRN_KEY_TAB) {
        (void)_ui_device_show_focus_cues(component, 1);
        return tab(component, !shift, true);
    }
    if (number == LOOP_KEY_NUMBER_F6) {
        // F6 moves between devices only with keyboard navigation switched on; otherwise -1 leaves
        // the key to the caller, as for keys not handled here.
        if (_ui_krn_get_keyboard_navigation() == 0)
            return -1;
        (void)_ui_device_show_focus_cues(component, 1);
        return shift ? _ui_focus_prev_device(component) : _ui_focus_next_device(component);
    }
    return -1;
}

ui_timer* _ui_focus_pending_timer()
{
    return s_focus.timer;
}

void _ui_focus_reset()
{
    // The timer is stopped first because resetting the record would lose the handle needed to kill
    // it.
    stop_timer();
    s_focus = focus_state{};
}
