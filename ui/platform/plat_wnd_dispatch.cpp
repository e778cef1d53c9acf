// Native messages to view event records, and their dispatch through the
// module input state (pressed button, pointer, capture, focus, keyboard
// grab and caret windows, the last pointer) and the event filters to a
// window's event handler.
#include <cmath>
#include <cstring>

#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/kernel/krn_input.h"
#include "ui/platform/internal/plat_wnd_state.h"
#include "ui/platform/plat_input_codes.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// The mask drops the low seven bits before the comparison, so those may differ from message to
// message while bit 0x80 must be set. For example 0xFF5157C3 masks to 0xFF515780 and matches,
// while 0xFF515743 masks to 0xFF515700 and does not.
constexpr uint32_t TOUCH_SIGNATURE_MASK = 0xFFFFFF80;
constexpr uint32_t TOUCH_SIGNATURE = 0xFF515780;
constexpr int32_t KEY_SPACE = 32;
// Modifier bits lie above the key character, which the key-down case reads from bits 16 to 23, so
// a combined code is a plain OR of the two parts.
constexpr uint32_t KEY_SHIFT = 0x1000000;
constexpr uint32_t KEY_ALT = 0x4000000;
constexpr uint32_t KEY_COMMAND = 0x8000000;

// Gesture ids and flags.
constexpr uint32_t GID_BEGIN = 1;
constexpr uint32_t GID_END = 2;
constexpr uint32_t GID_ZOOM = 3;
constexpr uint32_t GID_PAN = 4;
constexpr uint32_t GID_ROTATE = 5;
constexpr uint32_t GID_TWOFINGERTAP = 6;
constexpr uint32_t GID_PRESSANDTAP = 7;
constexpr uint32_t GF_BEGIN = 1;
constexpr uint32_t GF_END = 4;

// GESTUREINFO as GetGestureInfo fills it (56 bytes).
struct GestureInfo {
    uint32_t size;
    uint32_t flags;
    uint32_t id;
    uint32_t pad0;
    void* target;
    int16_t x;
    int16_t y;
    uint32_t instance;
    uint32_t sequence;
    uint32_t pad1;
    uint64_t arguments;
    uint32_t extra;
    uint32_t pad2;
};
static_assert(sizeof(GestureInfo) == 56);

// The cast to 16 bits restores the sign that packing removed: a low word of 0xFFFF gives -1, not
// 65535. Negative positions are normal, for example on a monitor to the left of the primary one.
int32_t signed_low(PlatLparam value)
{
    return static_cast<int16_t>(value & 0xFFFF);
}

int32_t signed_high(PlatLparam value)
{
    return static_cast<int16_t>((value >> 16) & 0xFFFF);
}

int32_t pointer_buttons(PlatWparam wparam)
{
    return ((wparam & PLAT_MK_LBUTTON) ? UI_BUTTON_LEFT : 0) | ((wparam & PLAT_MK_MBUTTON) ? UI_BUTTON_MIDDLE : 0) |
           ((wparam & PLAT_MK_RBUTTON) ? UI_BUTTON_RIGHT : 0);
}

// Reads the extra info of the message currently being handled on this thread, not of a stored
// PlatMsg, so it must be called while that message is still the current one.
bool from_touch()
{
    return (static_cast<uint32_t>(plat_get_message_extra_info()) & TOUCH_SIGNATURE_MASK) == TOUCH_SIGNATURE;
}

void screen_to_window(ui_window* window, int32_t* x, int32_t* y)
{
    PlatPoint point{*x, *y};
    (void)plat_screen_to_client(window->native, &point);
    *x = point.x;
    *y = point.y;
}

// Turns a gesture message into a view event. Phase runs 1 for begin, 2 for in progress and 3 for
// end; a gesture that cannot be read becomes an event of type none with phase 0, which the
// dispatcher drops.
void translate_gesture(const PlatMsg& message, ui_view_event* event)
{
    GestureInfo info{};
    // The system checks this size before it fills the record, so it must be set ahead of the call.
    info.size = sizeof info;
    if (!plat_get_gesture_info(reinterpret_cast<PlatHgestureinfo>(message.lparam), &info)) {
        event->type = UI_EVENT_NONE;
        event->phase = 0;
        return;
    }
    const int32_t distance = static_cast<int32_t>(info.arguments & 0xFFFFFFFF);
    switch (info.id) {
    case GID_BEGIN: event->type = UI_EVENT_NONE; event->phase = 1; break;
    case GID_END: event->type = UI_EVENT_NONE; event->phase = 3; break;
    case GID_ZOOM: event->type = UI_EVENT_ZOOM; event->argument = distance; break;
    case GID_PAN: event->type = UI_EVENT_PAN; event->argument = distance; break;
    case GID_ROTATE:
        event->type = UI_EVENT_ROTATE;
        // Maps the 16-bit argument linearly onto -2π to +2π radians: 0 gives about -6.283, 65535
        // gives about +6.283, and the middle of the range gives roughly 0.
        event->angle = static_cast<double>(info.arguments & 0xFFFF) / 65535.0 * 4.0 * 3.14159265 - 6.2831853;
        break;
    case GID_TWOFINGERTAP: event->type = UI_EVENT_TWO_FINGER_TAP; break;
    case GID_PRESSANDTAP: event->type = UI_EVENT_PRESS_AND_TAP; break;
    default: event->type = UI_EVENT_NONE; break;
    }
    event->time = static_cast<int32_t>(message.time);
    event->buttons = 0;
    event->key = _ui_key_from_native(nullptr);
    event->x = info.x;
    event->y = info.y;
    // Gesture positions arrive in screen coordinates, while view events carry window coordinates.
    if (event->window != nullptr)
        screen_to_window(event->window, &event->x, &event->y);
    // Begin and end already have their phase from the switch, so they leave before the flags below
    // could overwrite it.
    if (info.id == GID_BEGIN || info.id == GID_END)
        return;
    // Begin is tested first, so a gesture with both flags set (1 | 4 = 5) reports phase 1.
    event->phase = (info.flags & GF_BEGIN) ? 1 : (info.flags & GF_END) ? 3 : 2;
    (void)plat_close_gesture_info_handle(reinterpret_cast<PlatHgestureinfo>(message.lparam));
}

// Fills in time, position, buttons and key for each pointer message, then picks the type. Where no
// case assigns a type, the event keeps the one it came in with.
void translate_pointer(const PlatMsg& message, ui_view_event* event)
{
    event->time = static_cast<int32_t>(message.time);
    event->x = signed_low(message.lparam);
    event->y = signed_high(message.lparam);
    event->buttons = pointer_buttons(message.wparam);
    event->key = _ui_key_from_native(&message);
    const int32_t held = event->buttons;
    switch (message.message) {
    case PLAT_WM_MOUSEMOVE:
        // Only a move with exactly the left button held can be touch. With the right button down
        // as well, held is no longer equal to the left bit and the move stays ordinary motion.
        event->type = held == UI_BUTTON_LEFT && from_touch() ? UI_EVENT_TOUCH : UI_EVENT_MOTION;
        if (event->type == UI_EVENT_TOUCH)
            event->phase = 2;
        break;
    case PLAT_WM_LBUTTONDOWN:
    case PLAT_WM_LBUTTONDBLCLK:
        event->type = !(held & (UI_BUTTON_MIDDLE | UI_BUTTON_RIGHT)) && from_touch() ? UI_EVENT_TOUCH
                                                                                     : UI_EVENT_LEFT_PRESS;
        if (event->type == UI_EVENT_TOUCH)
            event->phase = 1;
        break;
    case PLAT_WM_LBUTTONUP:
        // On a release the native button state no longer includes the left button, so the test
        // looks only at the other two buttons and not for an exact match with left, as the move
        // case does.
        event->type = !(held & (UI_BUTTON_MIDDLE | UI_BUTTON_RIGHT)) && from_touch() ? UI_EVENT_TOUCH
                                                                                     : UI_EVENT_LEFT_RELEASE;
        if (event->type == UI_EVENT_TOUCH)
            event->phase = 3;
        break;
    case PLAT_WM_RBUTTONDOWN:
    case PLAT_WM_RBUTTONDBLCLK: event->type = UI_EVENT_RIGHT_PRESS; break;
    case PLAT_WM_RBUTTONUP: event->type = UI_EVENT_RIGHT_RELEASE; break;
    case PLAT_WM_MBUTTONDOWN:
    case PLAT_WM_MBUTTONDBLCLK: event->type = UI_EVENT_MIDDLE_PRESS; break;
    case PLAT_WM_MBUTTONUP: event->type = UI_EVENT_MIDDLE_RELEASE; break;
    case PLAT_WM_MOUSEWHEEL:
    case PLAT_WM_MOUSEHWHEEL:
        event->type = UI_EVENT_WHEEL;
        // Wheel messages give the position in screen coordinates, unlike the button and move
        // messages, so it needs converting here.
        screen_to_window(event->window, &event->x, &event->y);
        break;
    case UI_MSG_POINTER_ENTERED:
    case UI_MSG_POINTER_LEFT:
        // Bits 16 to 23 of wparam carry flags. When 0x2 is set among them the type is left
        // untouched, so no enter or leave is reported.
        if (!(((message.wparam >> 16) & 0xFF) & 0x2))
            event->type = message.message == UI_MSG_POINTER_ENTERED ? UI_EVENT_ENTER : UI_EVENT_LEAVE;
        break;
    default:
        break;
    }
}

bool is_pointer_message(uint32_t message)
{
    // The range also covers messages that translate_pointer has no case for, such as the extra
    // mouse buttons; they get a position and buttons but no type.
    return (message >= PLAT_WM_MOUSEMOVE && message <= PLAT_WM_MOUSEHWHEEL) || message == UI_MSG_POINTER_ENTERED ||
           message == UI_MSG_POINTER_LEFT;
}

void set_pointer_window(ui_window* window)
{
    _ui_window_input().pointer = window;
}

// Zero doubles as the answer for "not a button event", which is what is_press_or_release and the
// dispatcher test for.
int32_t button_of_kind(int32_t kind)
{
    switch (kind) {
    case UI_EVENT_LEFT_PRESS:
    case UI_EVENT_LEFT_RELEASE: return UI_BUTTON_LEFT;
    case UI_EVENT_MIDDLE_PRESS:
    case UI_EVENT_MIDDLE_RELEASE: return UI_BUTTON_MIDDLE;
    case UI_EVENT_RIGHT_PRESS:
    case UI_EVENT_RIGHT_RELEASE: return UI_BUTTON_RIGHT;
    default: return 0;
    }
}

bool is_motion_kind(int32_t kind)
{
    return kind == UI_EVENT_ENTER || kind == UI_EVENT_MOTION || kind == UI_EVENT_LEAVE ||
           kind == UI_EVENT_LEFT_DRAG || kind == UI_EVENT_MIDDLE_DRAG || kind == UI_EVENT_RIGHT_DRAG;
}

bool is_press_or_release(int32_t kind)
{
    return button_of_kind(kind) != 0;
}

int32_t drag_kind(int32_t button)
{
    return button == UI_BUTTON_LEFT ? UI_EVENT_LEFT_DRAG
           : button == UI_BUTTON_MIDDLE ? UI_EVENT_MIDDLE_DRAG
                                        : UI_EVENT_RIGHT_DRAG;
}

// Calls the window's event handler with the event when the filters let it.
void deliver(ui_window* window, ui_view_event* event)
{
    _ui_window_retain(window);
    if (_ui_window_event_allowed(event))
        (void)window->handlers.event(event);
    _ui_window_release(window);
}

} // namespace

// ---- Translation ----------------------------------------------------------------------------

int _uint_window_translate_message(const PlatMsg* message, ui_view_event* event)
{
    if (!plat_is_window(message->hwnd))
        return 0;
    event->window = _uint_window_record(message->hwnd);
    if (event->window == nullptr)
        return 0;
    const PlatHwnd hwnd = message->hwnd;
    switch (message->message) {
    case PLAT_WM_SETFOCUS:
    case PLAT_WM_KILLFOCUS:
        // For focus messages wparam names the other window involved. When that is this same
        // window, focus has not really moved and no event is made.
        if (reinterpret_cast<PlatHwnd>(message->wparam) != hwnd)
            event->type = message->message == PLAT_WM_SETFOCUS ? UI_EVENT_FOCUS_IN : UI_EVENT_FOCUS_OUT;
        break;
    case PLAT_WM_CANCELMODE:
        event->type = UI_EVENT_CANCEL;
        break;
    case PLAT_WM_INPUTLANGCHANGE:
        event->type = UI_EVENT_TEXT;
        event->text_kind = UI_TEXT_LANGUAGE_CHANGED;
        break;
    case PLAT_WM_KEYDOWN:
    case PLAT_WM_SYSKEYDOWN:
    case UI_WM_APPCOMMAND: {
        const auto key = static_cast<uint32_t>(_ui_key_from_native(message));
        // Matches Alt with Space and neither Ctrl nor Command: 32 << 16 is 0x200000, so the plain
        // combination is 0x4200000. Shift is not in the mask, so Alt+Shift+Space matches too.
        const bool alt_space = ((key >> 16) & 0xFF) == KEY_SPACE && (key & (UI_KEY_CTRL | KEY_ALT | KEY_COMMAND)) == KEY_ALT;
        // On windows with a system menu, Alt+Space and unmapped keys yield no event. Without that
        // flag a key of 0 still becomes a key-down, whereas key-up ignores 0 for every window.
        if ((event->window->flags & UI_WINDOW_SYSTEM_MENU) && (key == 0 || alt_space))
            break;
        event->type = UI_EVENT_KEY_DOWN;
        event->key = static_cast<int32_t>(key);
        event->time = static_cast<int32_t>(message->time);
        // For key messages bit 30 tells whether the key was already down, so count is 0 for the
        // first press and 1 for an auto-repeat.
        event->count = (message->lparam >> 30) & 1;
        break;
    }
    case PLAT_WM_KEYUP:
    case PLAT_WM_SYSKEYUP: {
        const int32_t key = _ui_key_from_native(message);
        if (key != 0) {
            event->type = UI_EVENT_KEY_UP;
            event->key = key;
            event->time = static_cast<int32_t>(message->time);
        }
        break;
    }
    case PLAT_WM_CHAR:
    case UI_MSG_COMPOSED_CHAR: {
        const auto character = static_cast<char16_t>(message->wparam & 0xFFFF);
        // Control characters such as Tab (9) and Enter (13) give no text event here; the key-down
        // messages report those keys.
        if (character < 32)
            break;
        event->type = UI_EVENT_TEXT;
        event->time = static_cast<int32_t>(message->time);
        event->text_kind = message->message == PLAT_WM_CHAR ? UI_TEXT_TYPED : UI_TEXT_COMPOSED;
        // A single character never holds the CR LF pair the line-end
        // normalisation folds, so it passes unchanged.
        event->chars[0] = character;
        event->chars[1] = u'\0';
        // The text refers to the event's own chars storage rather than a separate copy, so anyone
        // keeping the text longer than the event must copy the characters.
        event->text.chars = event->chars;
        break;
    }
    case PLAT_WM_IME_STARTCOMPOSITION:
        event->type = UI_EVENT_TEXT;
        event->text_kind = UI_TEXT_COMPOSITION_START;
        break;
    case PLAT_WM_IME_ENDCOMPOSITION:
        event->type = UI_EVENT_TEXT;
        event->text_kind = UI_TEXT_COMPOSITION_END;
        break;
    case UI_WM_GESTURE:
        translate_gesture(*message, event);
        break;
    case UI_WM_TABLET_FLICK: {
        event->type = UI_EVENT_FLICK;
        event->time = static_cast<int32_t>(message->time);
        event->x = signed_low(message->lparam);
        event->y = signed_high(message->lparam);
        event->buttons = 0;
        event->phase = 0;
        const auto data = static_cast<uint32_t>(message->wparam);
        // Rebuilds the modifiers in the same bit layout as key events, so handlers can test them
        // alike.
        event->key = static_cast<int32_t>(((data & 0x1000) ? KEY_SHIFT : 0) | ((data & 0x100) ? UI_KEY_CTRL : 0) |
                                          ((data & 0x200) ? KEY_ALT : 0));
        static constexpr int32_t directions[8] = {6, 3, 2, 1, 4, 7, 8, 9};
        // Bits 5 to 7 select the entry, and the & 7 keeps the index inside the table. For data
        // 0x140, 0x140 >> 5 is 10, & 7 gives 2, and the direction is 2; bit 0x100 also sets Ctrl.
        event->direction = directions[(data >> 5) & 7];
        break;
    }
    default:
        if (is_pointer_message(message->message))
            translate_pointer(*message, event);
        break;
    }
    return 0;
}

// ---- Filters -------------------------------------------------------------------------------

int _ui_window_event_allowed(ui_view_event* event)
{
    if (!_ui_popup_filter_allows(event))
        return 0;
    ui_window_filter* filters = _ui_window_input().filters;
    const int32_t count = filters != nullptr ? xar_count(&_ui_window_input().filters) : 0;
    if (count == 0)
        return 1;
    const ui_window_filter& top = filters[count - 1];
    // The function and its data are both read before the call and the entry is not touched
    // afterwards, so a filter may push or pop filters while it runs.
    return top.function(event, top.data) != 0 ? 1 : 0;
}

void _ui_window_push_filter(UiWindowFilterFn* filter, intptr_t data)
{
    // A null filter is refused because null has a special meaning in _ui_window_pop_filter, where
    // it clears the whole stack.
    if (filter == nullptr)
        return;
    // The array is created on the first push, so a null pointer simply means that no filters are
    // installed.
    if (_ui_window_input().filters == nullptr)
        _ui_window_input().filters = static_cast<ui_window_filter*>(xar_alloc(0, sizeof(ui_window_filter), 4));
    const ui_window_filter entry{filter, data};
    (void)xar_append(&_ui_window_input().filters, 1, &entry);
}

void _ui_window_pop_filter(UiWindowFilterFn* filter, intptr_t data)
{
    if (_ui_window_input().filters == nullptr)
        return;
    // A null filter drops every entry, whoever pushed it, and data is ignored. The pointer is
    // reset so that the next push allocates a new array.
    if (filter == nullptr) {
        xar_free(&_ui_window_input().filters);
        _ui_window_input().filters = nullptr;
        return;
    }
    // Searches from the top so that the newest matching pair goes first: after pushing A, B, A,
    // popping A leaves A, B. Function and data must both match, and without a match nothing
    // changes.
    for (int32_t at = xar_count(&_ui_window_input().filters) - 1; at >= 0; --at) {
        const ui_window_filter& entry = _ui_window_input().filters[at];
        if (entry.function == filter && entry.data == data) {
            (void)xar_remove(&_ui_window_input().filters, at, 1, nullptr);
            return;
        }
    }
}

// ---- Dispatch --------------------------------------------------------------------------------

void _ui_window_dispatch_event(ui_view_event* event)
{
    if (event == nullptr)
        return;
    ui_window_input_state& state = _ui_window_input();
    // Kind keeps the incoming type while event->type may be rewritten below. Steps 1 to 4 mostly
    // classify by kind; steps 5 and 6 look at the rewritten type.
    const int32_t kind = event->type;
    const bool pointer_kinds = is_motion_kind(kind) || is_press_or_release(kind);
    // Drawing and everything from key-down upwards bypass steps 1 to 3 and 6, but still go through
    // the grab, the handler and the re-dispatch.
    const bool skips = kind == UI_EVENT_DRAW || kind >= UI_EVENT_KEY_DOWN;
    if (!skips) {
        // 1. The pressed button and the buttons held.
        if (const int32_t button = button_of_kind(kind)) {
            const bool press = kind == UI_EVENT_LEFT_PRESS || kind == UI_EVENT_MIDDLE_PRESS ||
                               kind == UI_EVENT_RIGHT_PRESS;
            if (press) {
                // The buttons held before the press.
                event->buttons &= ~button;
                // Only the first button down becomes the pressed button. A left press alone leaves
                // buttons at 0 and sets it; a right press while left is held leaves the left bit,
                // so left goes on driving the drag.
                if (event->buttons == 0)
                    state.pressed_button = button;
            } else {
                // The native state at a release already lacks the released button. Adding it back
                // makes buttons mean the state just before the event, for presses and releases
                // alike.
                event->buttons |= button;
                if (state.pressed_button == button)
                    state.pressed_button = 0;
            }
        } else if (kind == UI_EVENT_FOCUS_IN) {
            // Focus-in for the window that already has focus, and focus-out for one that does not,
            // are turned into none so that handlers see each change once.
            if (event->window == state.focus)
                event->type = UI_EVENT_NONE;
        } else if (kind == UI_EVENT_FOCUS_OUT) {
            if (event->window != state.focus)
                event->type = UI_EVENT_NONE;
        } else if (is_motion_kind(kind) && state.pressed_button != 0 && !(event->buttons & state.pressed_button)) {
            // The pressed button is no longer held, so its release never reached this code.
            // Clearing it keeps the move from being reported as a drag.
            state.pressed_button = 0;
        }
        // 2. Drags and motion.
        if (is_motion_kind(kind)) {
            // While a button is pressed, enter and leave also become drags, so the pointer window
            // does not change in the middle of a drag.
            if (state.pressed_button != 0) {
                event->type = drag_kind(state.pressed_button);
                event->buttons |= state.pressed_button;
            } else if (kind == UI_EVENT_ENTER || kind == UI_EVENT_LEAVE) {
                // Under capture the pointer belongs to the capturing window, so crossing a border
                // is reported to it as plain motion.
                if (state.capture != nullptr)
                    event->type = UI_EVENT_MOTION;
            } else {
                event->type = UI_EVENT_MOTION;
            }
        }
        // 3. The last pointer, duplicates and the capture.
        if (pointer_kinds) {
            // Enter and leave store this out-of-the-way position and a null window, so the first
            // move after them is not taken for a duplicate even at the same pixel.
            ui_point screen{-32768, -32768};
            ui_window* under = nullptr;
            if (kind != UI_EVENT_ENTER && kind != UI_EVENT_LEAVE && event->window != nullptr) {
                screen = ui_point{event->x, event->y};
                // The destination window comes first and the source second, with null standing for
                // the screen.
                _ui_window_translate_coords(nullptr, event->window, &screen.x, &screen.y);
                under = _ui_window_at_screen_point(screen, 0, 1);
                // Windows can send moves when the pointer has not moved. One is dropped only if
                // position, window underneath, buttons and key all match the last record; pressing
                // a modifier in place still gets through. Drags are not filtered.
                if (event->type == UI_EVENT_MOTION && screen.x == state.last_pointer.x &&
                    screen.y == state.last_pointer.y && under == state.last_under &&
                    event->buttons == state.last_buttons && event->key == state.last_key)
                    event->type = UI_EVENT_NONE;
            }
            state.last_pointer = screen;
            state.last_under = under;
            state.last_buttons = event->buttons;
            state.last_key = event->key;
            // This comes after the bookkeeping above because it replaces the window that the
            // coordinates are relative to. Both must change together, or the capturing window
            // would read a position measured from another origin.
            if (state.capture != nullptr && event->window != nullptr && event->window != state.capture) {
                _ui_window_translate_coords(state.capture, event->window, &event->x, &event->y);
                event->window = state.capture;
            }
        }
    }
    // 4. The keyboard grab takes focus and key events.
    if (kind >= UI_EVENT_FOCUS_IN && kind <= UI_EVENT_KEY_UP && state.key_grab != nullptr)
        event->window = state.key_grab;
    // 5.
    if (event->type == UI_EVENT_NONE || event->window == nullptr)
        return;
    // 6. State.
    if (!skips) {
        switch (event->type) {
        case UI_EVENT_LEAVE: set_pointer_window(nullptr); break;
        case UI_EVENT_CANCEL: state.capture = nullptr; break;
        case UI_EVENT_FOCUS_IN:
            state.focus = event->window;
            state.refocus = nullptr;
            state.caret = event->window;
            // The old caret rectangle and text area belong to an earlier focus period; the window
            // has to set them again.
            event->window->caret_rect = ui_rect{};
            event->window->text_input_area = ui_rect{};
            break;
        case UI_EVENT_FOCUS_OUT:
            state.focus = nullptr;
            state.caret = nullptr;
            break;
        default:
            if (event->type == UI_EVENT_ENTER || event->type == UI_EVENT_MOTION ||
                (event->type >= UI_EVENT_LEFT_PRESS && event->type <= UI_EVENT_RIGHT_RELEASE))
                set_pointer_window(event->window);
            break;
        }
    }
    // 7. The handler.
    state.current = *event;
    // Clearing the type first means that a request found after delivery was made during it and is
    // not left over from an earlier event.
    state.deferred.type = UI_EVENT_NONE;
    deliver(event->window, event);
    // 8. A re-dispatch asked for by the handler.
    if (state.deferred.type != UI_EVENT_NONE) {
        state.current = state.deferred;
        state.deferred.type = UI_EVENT_NONE;
        // The deferred position is in screen coordinates, as _ui_window_redispatch_event stores
        // it, so the target is looked up afresh and the position is then converted to it.
        ui_window* target = _ui_window_from_point(nullptr, ui_point{state.current.x, state.current.y});
        if (target != nullptr) {
            _ui_window_translate_coords(target, nullptr, &state.current.x, &state.current.y);
            state.current.window = target;
            // The handler gets its own copy, so its changes do not reach state.current. This
            // second delivery passes the filters again but skips steps 1 to 6, and there is no
            // loop: a further request made here is not acted on.
            ui_view_event again = state.current;
            deliver(target, &again);
        }
    }
}

// Meant to be called from a handler while an event is being dispatched. It delivers nothing itself
// but leaves one pointer event for the dispatcher to pick up when the handler returns; a second
// call replaces the first.
void _ui_window_redispatch_event(const ui_view_event* event)
{
    if (event == nullptr || event->type < UI_EVENT_ENTER || event->type > UI_EVENT_WHEEL)
        return;
    ui_view_event& deferred = _ui_window_input().deferred;
    deferred = *event;
    // Conversion needs the original window, so it must come before the window is cleared. Screen
    // coordinates stay meaningful whichever window becomes the target.
    _ui_window_translate_coords(nullptr, deferred.window, &deferred.x, &deferred.y);
    deferred.window = nullptr;
}

// Works out which window should receive an event without changing the event or the input state.
// Null means that no window should get it.
ui_window* _ui_window_event_target(const ui_view_event* event)
{
    if (event == nullptr || event->window == nullptr)
        return nullptr;
    ui_window* window = event->window;
    const int32_t kind = event->type;
    const ui_window_input_state& state = _ui_window_input();
    if ((kind >= UI_EVENT_ENTER && kind <= UI_EVENT_RIGHT_RELEASE) || kind == UI_EVENT_WHEEL) {
        if (state.capture != nullptr)
            return state.capture;
        if (!window->hidden && !window->disabled)
            return window;
        ui_point screen{event->x, event->y};
        _ui_window_translate_coords(nullptr, window, &screen.x, &screen.y);
        ui_window* under = _ui_window_at_screen_point(screen, 0, 1);
        if (under == nullptr || under->hidden || under->disabled)
            return nullptr;
        // The record lookup may name a window that is covered by a foreign one. Requiring the
        // system's own hit test to return the same native window rules that out.
        return plat_window_from_point(PlatPoint{screen.x, screen.y}) == under->native ? under : nullptr;
    }
    if (kind == UI_EVENT_CANCEL)
        return state.capture;
    if (kind == UI_EVENT_KEY_DOWN || kind == UI_EVENT_KEY_UP)
        return window->hidden || window->disabled ? nullptr : window;
    // Other kinds, such as focus events, go to their window even when it is hidden or disabled.
    return window;
}

// Gives the time of the event last handed to a handler, since state.current is set just before
// delivery; events dropped earlier do not affect it.
int32_t _ui_window_get_message_time()
{
    return _ui_window_input().current.time;
}

// Removes a window from the shared input pointers so that none of them outlives it. The record
// must still be usable on entry, because the cancel event below can run its handler.
void _ui_window_forget(ui_window* window)
{
    if (window == nullptr)
        return;
    ui_window_input_state& state = _ui_window_input();
    if (state.pointer == window)
        state.pointer = nullptr;
    if (state.capture == window) {
        (void)_ui_window_set_capture(window, 0);
        ui_view_event cancel{};
        cancel.type = UI_EVENT_CANCEL;
        // The dispatcher returns early without a window, so it must be filled in for the cancel to
        // be delivered.
        cancel.window = window;
        _ui_window_dispatch_event(&cancel);
    }
    // These are cleared after the cancel event, so a caret, grab or focus that its handler assigns
    // to this window is removed as well.
    if (state.caret == window)
        state.caret = nullptr;
    if (state.key_grab == window)
        state.key_grab = nullptr;
    if (state.focus == window)
        state.focus = nullptr;
    if (state.refocus == window)
        state.refocus = nullptr;
    if (state.last_under == window)
        state.last_under = nullptr;
}

ui_window* _ui_window_get_pointer()
{
    return _ui_window_input().pointer;
}

int32_t _ui_window_get_pressed_button()
{
    return _ui_window_input().pressed_button;
}
