// This module implements the MZRWindow's event records: an action on a
// window whose library takes its input becomes a 144-byte record queued
// under its own action-queue type, handed to the library's mouse callback
// when the queue reaches it (the trail line written then); the queries
// the library asks of the record at the head; and the trail lines of the
// pointer actions, whose replay queues the record again.
#include <cstring>

#include "coretools/services/ct_action_queue.h"
#include "coretools/services/ct_time.h"
#include "coretools/services/qor_registry.h"
#include "ui/components/viewers/internal/freepos_internal.h"
#include "ui/components/viewers/internal/mzrwin_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/platform/plat_input_codes.h"
#include "ui/trails/trl_codec.h"
#include "zarevud/rtlcore/memmgr.h"

namespace mzrwin {
namespace {

using namespace drawarea;

// The record's layout.
constexpr size_t RECORD_SIZE = 144;
// Bytes 0 to 63 are the window's own bookkeeping: ten _CursorPos values of 4 bytes run from 20 to
// 59. The 80 bytes from 64 to the end at 144 are the event that mouse_cb and get_mzr_action_data
// give out, so an offset from AT_EVENT on cannot move without the library's agreement.
constexpr size_t AT_COMPONENT = 0;
constexpr size_t AT_LIBRARY_WINDOW = 8;
constexpr size_t AT_ACTION = 16;
constexpr size_t AT_CURSOR_POS = 20;
constexpr size_t AT_EVENT = 64; // what the library receives, EVENT_SIZE bytes
constexpr size_t EVENT_SIZE = 80;
constexpr size_t AT_STATE = 68;
constexpr size_t AT_X = 80;
constexpr size_t AT_Y = 88;
// The names from AT_X on fit pointer records. A key record uses the same bytes otherwise: a 16-bit
// key at AT_X, the toolkit key code at AT_Y, and the position as doubles at AT_BUTTON and AT_TIME,
// so the kind at AT_EVENT must be read first.
constexpr size_t AT_BUTTON = 96;
constexpr size_t AT_WHEEL = 100;
constexpr size_t AT_TIME = 104;
constexpr size_t AT_TIME_AGAIN = 108;
constexpr size_t AT_SIZES = 112;
constexpr size_t AT_FLAGS = 136;

enum : int32_t { KIND_POINTER = 5, KIND_HELP = 8, KIND_KEY = 9 };
enum : int32_t { FLAG_RECORDED = 1, FLAG_POSITION_KEPT = 2, FLAG_ENTER = 4, FLAG_EXIT = 8 };
// _CursorPos state flags.
enum : int32_t {
    // Middle is 2 and right is 4 here, while the record's state bits and press codes have right as
    // 2 and middle as 4. The held buttons must therefore be translated bit by bit, never copied.
    POS_LEFT = 1,
    POS_MIDDLE = 2,
    POS_RIGHT = 4,
    POS_DOUBLE_CLICK = 0x80,
    POS_KEEP = 0x100,
    POS_X_CHANGED = 0x200,
    POS_Y_CHANGED = 0x400,
    POS_TOUCH = 0x10000,
};
// The button codes of presses (double clicks too) and of releases.
constexpr int32_t PRESS_CODES = 1 | 2 | 4 | 64 | 128 | 256;
// Neither mask overlaps POS_X_CHANGED or POS_Y_CHANGED, which button_code gives for motion, so a
// touch that merely moves is taken for neither a press nor a release.
constexpr int32_t RELEASE_CODES = 8 | 16 | 32;
// The record's state bits.
enum : int32_t {
    STATE_LEFT = 1,
    STATE_RIGHT = 2,
    STATE_MIDDLE = 4,
    STATE_SHIFT = 0x10000,
    STATE_CTRL = 0x20000,
    STATE_ALT = 0x80000,
};
constexpr int32_t CURSOR_POS_VALUES = 10;
// The trail leaves out the tenth value, the second time; read_trail_data fills it from the clock.
constexpr int32_t TRAIL_POS_VALUES = 9;

// Copying bytes lets one buffer hold values of different types at offsets such as 20 without
// alignment or aliasing trouble. T should be spelled out at the call where the argument's type
// differs from the field's, as with an int stored as a double.
template <typename T>
void put(uint8_t* record, size_t at, T value)
{
    std::memcpy(record + at, &value, sizeof value);
}
template <typename T>
T get(const uint8_t* record, size_t at)
{
    T value{};
    std::memcpy(&value, record + at, sizeof value);
    return value;
}

// Key and Help are not among these: queue_event admits them by name, and the trail functions
// answer 1 for them so that the caller handles their data.
bool is_pointer_action(int32_t action)
{
    switch (action) {
    case UI_ACTION_MOVE:
    case UI_ACTION_L_BUTTON_ARM:
    case UI_ACTION_L_BUTTON_DISARM:
    case UI_ACTION_M_BUTTON_ARM:
    case UI_ACTION_M_BUTTON_DISARM:
    case UI_ACTION_R_BUTTON_ARM:
    case UI_ACTION_R_BUTTON_DISARM:
    case UI_ACTION_ENTER:
    case UI_ACTION_EXIT:
    case UI_ACTION_WHEEL:
        return true;
    default:
        return false;
    }
}

// For an action that is neither press nor release the code tells which coordinates changed: a Move
// with a new x and the same y gives 0x200. With flags 0 the answer is nonzero for presses and
// releases alone, which queue_event uses as a test.
int32_t button_code(int32_t action, int32_t flags)
{
    const bool twice = (flags & POS_DOUBLE_CLICK) != 0;
    switch (action) {
    case UI_ACTION_L_BUTTON_ARM:
        return twice ? 64 : 1;
    case UI_ACTION_R_BUTTON_ARM:
        return twice ? 128 : 2;
    case UI_ACTION_M_BUTTON_ARM:
        return twice ? 256 : 4;
    case UI_ACTION_L_BUTTON_DISARM:
        return 8;
    case UI_ACTION_R_BUTTON_DISARM:
        return 16;
    case UI_ACTION_M_BUTTON_DISARM:
        return 32;
    default:
        return flags & (POS_X_CHANGED | POS_Y_CHANGED);
    }
}

// The press's own button is not held yet for the library.
int32_t pressed_state(int32_t action)
{
    switch (action) {
    case UI_ACTION_L_BUTTON_ARM:
        return STATE_LEFT;
    case UI_ACTION_R_BUTTON_ARM:
        return STATE_RIGHT;
    case UI_ACTION_M_BUTTON_ARM:
        return STATE_MIDDLE;
    default:
        return 0;
    }
}

// The sign is the direction, up positive, and the modifiers set the size: 3 plain, 10 with Shift,
// 1 with Ctrl. KEY_DOWN with Shift gives -10. Shift wins when both are down, and a key that is no
// wheel direction gives 0.
int32_t wheel_amount(int32_t key_code, int32_t state)
{
    int32_t notch = 0;
    switch (static_cast<int32_t>(ui_key_number(static_cast<uint32_t>(key_code)))) {
    case KEY_UP:
    case KEY_PAGE_UP:
        notch = 1;
        break;
    case KEY_DOWN:
    case KEY_PAGE_DOWN:
        notch = -1;
        break;
    default:
        return 0;
    }
    const int32_t factor = (state & STATE_SHIFT) != 0 ? 10 : (state & STATE_CTRL) != 0 ? 1 : 3;
    return notch * factor;
}

// ---- The queue type -----------------------------------------------------------------------------

int process_record(int32_t, void* data);
void free_record(int32_t, void* data)
{
    freemem(data);
}

// Kept apart from action_type so that get_mzr_action_data can compare types without registering
// one as a side effect.
int32_t& registered_type()
{
    static int32_t type = -1;
    return type;
}

// Writes the action's trail line with _CursorPos as the record had it.
void write_trail_line(db_handle window, int32_t action, const int32_t* position)
{
    // Other input may have changed _CursorPos since the record was queued, and write_trail_data
    // reads that attribute. The record's values are put in for the write and the newer ones put
    // back afterwards; without ten earlier values the record's stay.
    const int32_t* now = nullptr;
    const int32_t count = ints_of(window, ATTR_CURSOR_POS, &now);
    int32_t kept[CURSOR_POS_VALUES] = {};
    const bool had = count == CURSOR_POS_VALUES && now != nullptr;
    if (had)
        std::memcpy(kept, now, sizeof kept);
    (void)_ui_attr_modify(window, ATTR_CURSOR_POS, position, CURSOR_POS_VALUES);
    (void)_ui_krn_trail_write_action(window, action);
    if (had)
        (void)_ui_attr_modify(window, ATTR_CURSOR_POS, kept, CURSOR_POS_VALUES);
}

// The record is copied to the stack and its memory freed first, so the early return has nothing to
// release and the calls below work on the copy. The library's pointer into that copy is good only
// during its call.
int process_record(int32_t, void* data)
{
    uint8_t record[RECORD_SIZE];
    std::memcpy(record, data, RECORD_SIZE);
    freemem(data);
    const auto window = static_cast<db_handle>(get<int32_t>(record, AT_COMPONENT));
    const int32_t action = get<int32_t>(record, AT_ACTION);
    // The window can be gone by the time its record is processed, so the handle is checked again,
    // with its class in case it now names another component.
    const bool exists = db_is_key_handle(window) && int_or(window, ATTR_CLASS_ID, -1) == KRN_CLASS_MZR_WINDOW;
    int32_t position[CURSOR_POS_VALUES];
    std::memcpy(position, record + AT_CURSOR_POS, sizeof position);
    if (action != 0 && exists)
        write_trail_line(window, action, position);
    int answer = 0;
    if (!exists)
        return answer;
    const library& lib = bound_library();
    void* own = library_window(window);
    // The library window must be the one the record was made for. After it was replaced, or with
    // MZRCallbacks turned off meanwhile, the library is not called, though the trail line above is
    // still written.
    if (lib.mouse_cb != nullptr && flag(window, ATTR_MZR_CALLBACKS) && own != nullptr &&
        get<void*>(record, AT_LIBRARY_WINDOW) == own) {
        // In a key record these bytes are half of a double, so the button code is read for pointer
        // records only.
        const bool pointer = get<int32_t>(record, AT_EVENT) == KIND_POINTER;
        const int32_t code = pointer ? get<int32_t>(record, AT_BUTTON) : 0;
        const bool touch = pointer && (position[3] & POS_TOUCH) != 0;
        if (touch && (code & PRESS_CODES) != 0 && lib.touch_highlight != nullptr)
            (void)_ui_attr_modify_int(window, ATTR_TOUCH_HIGHLIGHT, lib.touch_highlight(0, 1, code));
        answer = lib.mouse_cb(own, record + AT_EVENT);
        // A plain left press may start a drag of the window.
        if (code == 1 && (get<int32_t>(record, AT_STATE) & (STATE_RIGHT | STATE_MIDDLE)) == 0)
            drawarea::arm_drag_at_cursor(window);
        // The highlight goes back after the library has seen the release. The attribute then
        // returns to -1, meaning none, so a second release does not hand the same highlight back
        // again.
        if (touch && (code & RELEASE_CODES) != 0) {
            const int32_t highlight = int_or(window, ATTR_TOUCH_HIGHLIGHT, -1);
            if (highlight >= 0 && lib.touch_highlight != nullptr)
                (void)lib.touch_highlight(highlight, 0, 0);
            (void)_ui_attr_modify_int(window, ATTR_TOUCH_HIGHLIGHT, -1);
        }
    }
    // Key's action runs even when the library was not called. An answer of 1 from the library
    // clears _KeyPressed first, so the action then sees 0.
    if (get<int32_t>(record, AT_EVENT) == KIND_KEY) {
        if (answer == 1)
            (void)_ui_attr_modify_int(window, ATTR_KEY_PRESSED, 0);
        if (action != 0)
            (void)_ui_krn_process_action_value(window, UI_ACTION_KEY, int_or(window, ATTR_KEY_PRESSED, 0));
        else
            (void)_ui_krn_fire_action(window, UI_ACTION_KEY);
    }
    return answer;
}

// ---- Queries offered to the library --------------------------------------------------------------

intptr_t get_mzr_action_type()
{
    return action_type();
}

// Answers 1 only when the head of the queue is a record of this type whose window still exists.
// The record is only looked at and stays queued; either output may be null when the caller does
// not want it.
intptr_t get_mzr_action_data(void** host_window, void* event)
{
    int32_t type = -1;
    void* data = nullptr;
    if (aq_peek_action(&type, &data) == 0 || type != registered_type() || data == nullptr)
        return 0;
    const auto* record = static_cast<const uint8_t*>(data);
    const auto window = static_cast<db_handle>(get<int32_t>(record, AT_COMPONENT));
    if (!db_is_key_handle(window) || int_or(window, ATTR_CLASS_ID, -1) != KRN_CLASS_MZR_WINDOW)
        return 0;
    if (event != nullptr)
        std::memcpy(event, record + AT_EVENT, EVENT_SIZE);
    if (host_window != nullptr)
        *host_window = ptr_or_null(window, ATTR_QORE_WINDOW);
    return 1;
}

// An existing binding stays in force. The registry holds functions under one generic type, so
// whoever looks the name up must cast back to the exact signature.
template <typename Fn>
void bind_unless_bound(const char* name, Fn* function)
{
    if (qor_is_bound(name) == 0)
        (void)qor_bind(name, reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(function)));
}

} // namespace

// A failed registration leaves the type negative, so the next call tries again.
int32_t action_type()
{
    int32_t& type = registered_type();
    if (type < 0)
        type = aq_register_action_type("UI_MZR_WINDOW_ACTION", process_record, free_record);
    return type;
}

void offer_queries()
{
    bind_unless_bound("get_mzr_action_type", get_mzr_action_type);
    bind_unless_bound("get_mzr_action_data", get_mzr_action_data);
}

// The record is built from the attributes as they are now, so _CursorPos and _KeyPressed must be
// stored before the call. The refusals for a missing library or an unsuitable action come before
// _LastModifiers is changed.
int queue_event(db_handle window, int32_t action)
{
    const library& lib = bound_library();
    void* own = library_window(window);
    const int32_t* position = nullptr;
    if (lib.mouse_cb == nullptr || own == nullptr || ints_of(window, ATTR_CURSOR_POS, &position) != CURSOR_POS_VALUES)
        return -1;
    if (!is_pointer_action(action) && action != UI_ACTION_KEY && action != UI_ACTION_HELP)
        return -1;
    const int32_t key_code = int_or(window, ATTR_KEY_PRESSED, 0);
    const int32_t modifiers = ((key_code >> 24) & 1 ? STATE_SHIFT : 0) | ((key_code >> 25) & 1 ? STATE_CTRL : 0) |
                              ((key_code >> 26) & 1 ? STATE_ALT : 0);
    const int32_t flags = position[3];
    const int32_t held = ((flags & POS_LEFT) != 0 ? STATE_LEFT : 0) | ((flags & POS_RIGHT) != 0 ? STATE_RIGHT : 0) |
                         ((flags & POS_MIDDLE) != 0 ? STATE_MIDDLE : 0);
    // A left press while the right button is held has both bits in held but reports only
    // STATE_RIGHT; the press itself travels in the button code.
    const int32_t state = modifiers | (held & ~pressed_state(action));
    const int32_t modifier_bits = (key_code >> 24) & 0xF;
    const int32_t previous_modifiers = int_or(window, ATTR_LAST_MODIFIERS, 0);
    (void)_ui_attr_modify_int(window, ATTR_LAST_MODIFIERS, modifier_bits);
    // Plain motion (and crossing) reaches the trail only when asked for.
    bool recorded = true;
    const bool crossing = action == UI_ACTION_ENTER || action == UI_ACTION_EXIT;
    // A Move counts as plain when no button is held and the modifiers are those of the previous
    // event. The button_code test keeps out releases, which can also arrive with nothing held.
    // Enter and Exit are asked about whatever is held.
    if (crossing || (is_pointer_action(action) && action != UI_ACTION_WHEEL && held == 0 &&
                     modifier_bits == previous_modifiers && pressed_state(action) == 0 &&
                     button_code(action, 0) == 0))
        recorded = flag(window, ATTR_TRACKING) ||
                   (lib.record_mouse_motion != nullptr && lib.record_mouse_motion(own) != 0);
    auto* record = static_cast<uint8_t*>(getmem(RECORD_SIZE));
    if (record == nullptr)
        return -1;
    std::memset(record, 0, RECORD_SIZE);
    put<int32_t>(record, AT_COMPONENT, static_cast<int32_t>(window));
    put<void*>(record, AT_LIBRARY_WINDOW, own);
    // Action 0 tells process_record to write no trail line; the event still goes to the library.
    put<int32_t>(record, AT_ACTION, recorded ? action : 0);
    std::memcpy(record + AT_CURSOR_POS, position, CURSOR_POS_VALUES * sizeof(int32_t));
    put<int32_t>(record, AT_STATE, state);
    if (action == UI_ACTION_KEY) {
        put<int32_t>(record, AT_EVENT, KIND_KEY);
        put<int16_t>(record, AT_X, static_cast<int16_t>(library_key(key_code)));
        put<int32_t>(record, AT_X + 4, 1);
        put<int32_t>(record, AT_Y, key_code);
        put<double>(record, AT_BUTTON, position[0]);
        put<double>(record, AT_TIME, position[1]);
    } else {
        const bool help = action == UI_ACTION_HELP;
        put<int32_t>(record, AT_EVENT, help ? KIND_HELP : KIND_POINTER);
        put<double>(record, AT_X, position[0]);
        put<double>(record, AT_Y, position[1]);
        if (!help) {
            put<int32_t>(record, AT_BUTTON, button_code(action, flags));
            put<int32_t>(record, AT_WHEEL, action == UI_ACTION_WHEEL ? wheel_amount(key_code, state) : 0);
            put<int32_t>(record, AT_TIME, position[8]);
        }
        put<int32_t>(record, AT_TIME_AGAIN, position[9]);
        std::memcpy(record + AT_SIZES, position + 4, 4 * sizeof(int32_t));
    }
    // Enter and Exit share the pointer kind with motion, so these bits are what tells them apart
    // for the library.
    put<int32_t>(record, AT_FLAGS, (recorded ? FLAG_RECORDED : 0) | ((flags & POS_KEEP) != 0 ? FLAG_POSITION_KEPT : 0) |
                                       (action == UI_ACTION_ENTER ? FLAG_ENTER : 0) |
                                       (action == UI_ACTION_EXIT ? FLAG_EXIT : 0));
    const int32_t type = action_type();
    // Once queued the record belongs to the queue and is freed by process_record or free_record; a
    // refused one is still ours to free.
    if (type < 0 || aq_enqueue_action(type, record) != 1) {
        freemem(record);
        return -1;
    }
    return 0;
}

int32_t library_key(int32_t key_code)
{
    const auto number = static_cast<int32_t>(ui_key_number(static_cast<uint32_t>(key_code)));
    switch (number) {
    case 1:
        return 296;
    case 127:
        return 127;
    case KEY_LEFT:
        return 276;
    case KEY_RIGHT:
        return 277;
    case KEY_UP:
        return 274;
    case KEY_DOWN:
        return 275;
    case KEY_PAGE_UP:
        return 315;
    case KEY_PAGE_DOWN:
        return 316;
    default:
        break;
    }
    // The twelve function keys map in sequence: F1 gives 281 and F12 gives 292. Other numbers pass
    // unchanged from 32 to 127, and the rest give 0. Every result fits the record's 16-bit field.
    if (number >= UI_KEY_F1 && number <= UI_KEY_F1 + 11)
        return 281 + number - UI_KEY_F1;
    return number >= 32 && number <= 127 ? number : 0;
}

bool build_cursor_pos(db_handle window, int32_t x, int32_t y, int32_t key_code, int32_t state, int32_t time)
{
    const int32_t now = time != 0 ? time : static_cast<int32_t>(ct_elapsed_msec());
    int32_t screen_width = 0;
    int32_t screen_height = 0;
    (void)_ui_get_screen_size(&screen_width, &screen_height);
    const int32_t width = int_or(window, ATTR_MZR_WIDTH, 100);
    const int32_t height = int_or(window, ATTR_MZR_HEIGHT, 100);
    const int32_t* previous = nullptr;
    if (ints_of(window, ATTR_CURSOR_POS, &previous) == CURSOR_POS_VALUES && previous != nullptr) {
        // Keeping the position also keeps the old key code, which goes into _KeyPressed below, and
        // sets no changed bits. Without ten earlier values there is nothing to keep, and the
        // arguments are used as given.
        if ((state & POS_KEEP) != 0) {
            x = previous[0];
            y = previous[1];
            key_code = previous[2];
        } else {
            // Moving from (10, 20) to (12, 20) adds only POS_X_CHANGED, which button_code later
            // hands to the library.
            state |= (x != previous[0] ? POS_X_CHANGED : 0) | (y != previous[1] ? POS_Y_CHANGED : 0);
        }
    }
    const int32_t values[CURSOR_POS_VALUES] = {x, y, key_code, state, width, height, screen_width, screen_height,
                                               now, now};
    (void)_ui_attr_modify(window, ATTR_CURSOR_POS, values, CURSOR_POS_VALUES);
    (void)_ui_attr_modify_int(window, ATTR_KEY_PRESSED, key_code);
    // The far edges are outside: with a width of 100, x = 99 is in and x = 100 is not. The values
    // are stored either way, so a drag can be followed beyond the window.
    return x >= 0 && y >= 0 && x < width && y < height;
}

// force lifts only the dialog's check, not the one for a playing trail or mapkey. Replay does not
// pass through here: read_trail_data calls queue_event itself, so live input stays out while
// recorded actions are queued.
int fire(db_handle window, int32_t action, bool force)
{
    if (_ui_krn_trail_is_playing() != 0 || _ui_mapkey_running() != 0)
        return -2;
    if (!force && !flag(window, ATTR_ALWAYS_ALLOW_EVENTS) && _ui_dialog_accepts_input(window) == 0)
        return -2;
    if (flag(window, ATTR_MZR_CALLBACKS))
        return queue_event(window, action) == 0 ? 0 : -1;
    (void)_ui_krn_fire_action(window, action);
    return 0;
}

int write_trail_data(db_handle window, int32_t action)
{
    if (!is_pointer_action(action))
        return 1;
    const int32_t* position = nullptr;
    const int32_t count = ints_of(window, ATTR_CURSOR_POS, &position);
    // With no full position a single -1 is written in its place. The writer takes a single integer
    // inside the pointer argument itself but an array by address, hence the cast.
    if (count < TRAIL_POS_VALUES || position == nullptr) {
        const int32_t none = -1;
        return _ui_trail_write_value_by_type(1, reinterpret_cast<const void*>(intptr_t{none}), UI_TRL_INT, 0, 1) == 0
                   ? 0
                   : -1;
    }
    return _ui_trail_write_value_by_type(TRAIL_POS_VALUES, position, UI_TRL_INT | UI_TRL_ARRAY, 0, 1) == 0 ? 0 : -1;
}

int read_trail_data(db_handle window, int32_t action, const char16_t* data)
{
    if (!is_pointer_action(action))
        return 1;
    const char16_t* cursor = data;
    int32_t* values = nullptr;
    const int count = cursor != nullptr ? _ui_parser_read_int_array(&cursor, &values) : -1;
    if (count != TRAIL_POS_VALUES || values == nullptr) {
        // The parser can leave an array behind even with the wrong number of values, so it is
        // freed on this path too.
        if (values != nullptr)
            freemem(values);
        uimsg_error(UIMSG_USER, "Invalid data for MZRWindow action");
        return -1;
    }
    int32_t position[CURSOR_POS_VALUES];
    std::memcpy(position, values, TRAIL_POS_VALUES * sizeof(int32_t));
    freemem(values);
    // The ninth value keeps the time of the recording, while this one is the time of the replay.
    position[9] = static_cast<int32_t>(ct_elapsed_msec());
    (void)_ui_attr_modify(window, ATTR_CURSOR_POS, position, CURSOR_POS_VALUES);
    if (!flag(window, ATTR_MZR_CALLBACKS) && _ui_krn_trail_tutorial_mode() != 0) {
        ui_attr_slot arguments[] = {action, 0, 0};
        (void)_ui_krn_class_do_operation(window, OP_REPLAY_ACTION, arguments);
    }
    // The record is queued with MZRCallbacks off as well: process_record then writes the trail
    // line and leaves the library out.
    return queue_event(window, action) == 0 ? -2 : 0;
}

} // namespace mzrwin
