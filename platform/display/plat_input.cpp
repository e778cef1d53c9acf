// This module implements input: X key events into WM_(SYS)KEYDOWN/UP with
// virtual keys from the level-0 keysym and set-1 scan codes from the evdev
// keycode, text through the window's input context (TranslateMessage hands
// it out as WM_CHAR / WM_DEADCHAR), pointer events into WM_MOUSE* messages
// (buttons 4-7 as wheel steps of 120), leave tracking, focus, activation,
// capture as a pointer grab, the caret, layouts from XKB groups and the
// input-method context.
#include "platform/display/plat_input.h"

#include "platform/display/internal/plat_im_seam.h"
#include "platform/display/internal/plat_touch.h"
#include "platform/display/internal/plat_window_internal.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_screen.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_utf16.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Entry used for input-method text lookups, held in an atomic so that it can be swapped at run
// time. It starts as Xutf8LookupString, so lookups work before anyone installs another function.
std::atomic<PlatImLookupFn*> s_im_lookup{&Xutf8LookupString};

int im_lookup(XIC ic, XKeyPressedEvent* event, char* buffer, int bytes, KeySym* keysym, Status* status)
{
    // The acquire load pairs with the release half of the exchange in plat_x_set_im_lookup: a
    // thread that sees a new function also sees whatever its installer wrote before installing it.
    return s_im_lookup.load(std::memory_order_acquire)(ic, event, buffer, bytes, keysym, status);
}

} // namespace

// Installs a lookup function and returns the one it replaces, so that a caller can put the earlier
// one back. Null selects Xutf8LookupString, which keeps the stored pointer non-null; im_lookup
// calls it without a check.
PlatImLookupFn* plat_x_set_im_lookup(PlatImLookupFn* lookup)
{
    return s_im_lookup.exchange(lookup != nullptr ? lookup : &Xutf8LookupString, std::memory_order_acq_rel);
}

namespace {

constexpr uint32_t VK_F10 = 0x79;
constexpr uint32_t VK_PROCESSKEY = 0xE5;
// Half the hover rectangle (SPI_GETMOUSEHOVERWIDTH / HEIGHT are 4).
constexpr int32_t HOVER_HALF_WIDTH = 2;
constexpr int32_t HOVER_HALF_HEIGHT = 2;

// Set-1 scan codes (0xE0-prefixed ones with 0x100) of evdev codes beyond
// the range where both agree.
uint32_t scan_code_of(unsigned keycode)
{
    // X keycodes are evdev codes plus 8. The subtraction below is unsigned, so a smaller keycode
    // would wrap to a huge number without this test.
    if (keycode < 8)
        return 0;
    const unsigned evdev = keycode - 8;
    // Below 89 the evdev code is already the set-1 code. Keycode 38 gives evdev 30, which is 0x1E,
    // the A key.
    if (evdev < 89)
        return evdev;
    // Bit 0x100 stands for the 0xE0 prefix; handle_key turns it into the extended-key bit of
    // lParam. Keycode 108 gives evdev 100 and so 0x138, right Alt. Keys without an entry get 0,
    // meaning no scan code.
    switch (evdev) {
    case 96: return 0x11C;   // keypad enter
    case 97: return 0x11D;   // right control
    case 98: return 0x135;   // keypad divide
    case 99: return 0x137;   // print screen
    case 100: return 0x138;  // right alt
    case 102: return 0x147;  // home
    case 103: return 0x148;  // up
    case 104: return 0x149;  // page up
    case 105: return 0x14B;  // left
    case 106: return 0x14D;  // right
    case 107: return 0x14F;  // end
    case 108: return 0x150;  // down
    case 109: return 0x151;  // page down
    case 110: return 0x152;  // insert
    case 111: return 0x153;  // delete
    case 119: return 0x45;   // pause
    case 125: return 0x15B;  // left windows
    case 126: return 0x15C;  // right windows
    case 127: return 0x15D;  // menu
    default: return 0;
    }
}

// Maps a keysym to a virtual key, 0 when there is none. Left and right modifiers give the same
// generic code, and both letter cases give the upper-case code. handle_key and
// plat_get_async_key_state both rely on it, so a change here alters posted messages and polled key
// state alike.
uint32_t vk_of_keysym(KeySym sym)
{
    if (sym >= XK_a && sym <= XK_z)
        return static_cast<uint32_t>('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z)
        return static_cast<uint32_t>('A' + (sym - XK_A));
    if (sym >= XK_0 && sym <= XK_9)
        return static_cast<uint32_t>('0' + (sym - XK_0));
    // The function keysyms are contiguous, so the offset is enough: F1 gives 0x70 and F24 gives
    // 0x70 + 23 = 0x87.
    if (sym >= XK_F1 && sym <= XK_F24)
        return static_cast<uint32_t>(0x70 + (sym - XK_F1));
    if (sym >= XK_KP_0 && sym <= XK_KP_9)
        return static_cast<uint32_t>(0x60 + (sym - XK_KP_0));
    switch (sym) {
    case XK_BackSpace: return 0x08;
    case XK_Tab: case XK_ISO_Left_Tab: return 0x09;
    case XK_Return: case XK_KP_Enter: return 0x0D;
    case XK_Shift_L: case XK_Shift_R: return 0x10;
    case XK_Control_L: case XK_Control_R: return 0x11;
    // AltGr arrives as ISO_Level3_Shift on many layouts and is reported as the Alt key, like both
    // ordinary Alt keys.
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: case XK_ISO_Level3_Shift: return 0x12;
    case XK_Pause: return 0x13;
    case XK_Caps_Lock: return 0x14;
    case XK_Escape: return 0x1B;
    case XK_space: return 0x20;
    case XK_Prior: case XK_KP_Prior: return 0x21;
    case XK_Next: case XK_KP_Next: return 0x22;
    case XK_End: case XK_KP_End: return 0x23;
    case XK_Home: case XK_KP_Home: return 0x24;
    case XK_Left: case XK_KP_Left: return 0x25;
    case XK_Up: case XK_KP_Up: return 0x26;
    case XK_Right: case XK_KP_Right: return 0x27;
    case XK_Down: case XK_KP_Down: return 0x28;
    case XK_Print: return 0x2C;
    case XK_Insert: case XK_KP_Insert: return 0x2D;
    case XK_Delete: case XK_KP_Delete: return 0x2E;
    case XK_Super_L: return 0x5B;
    case XK_Super_R: return 0x5C;
    case XK_Menu: return 0x5D;
    case XK_KP_Multiply: return 0x6A;
    case XK_KP_Add: return 0x6B;
    case XK_KP_Subtract: return 0x6D;
    case XK_KP_Decimal: return 0x6E;
    case XK_KP_Divide: return 0x6F;
    case XK_Num_Lock: return 0x90;
    case XK_Scroll_Lock: return 0x91;
    case XK_semicolon: return 0xBA;
    case XK_equal: return 0xBB;
    case XK_comma: return 0xBC;
    case XK_minus: return 0xBD;
    case XK_period: return 0xBE;
    case XK_slash: return 0xBF;
    case XK_grave: case XK_dead_grave: return 0xC0;
    case XK_bracketleft: return 0xDB;
    case XK_backslash: return 0xDC;
    case XK_bracketright: return 0xDD;
    case XK_apostrophe: case XK_dead_acute: return 0xDE;
    case XK_less: return 0xE2;
    default: return 0;
    }
}

// The spacing character a dead key stands for, 0 for other keys.
char16_t dead_char_of(KeySym sym)
{
    switch (sym) {
    case XK_dead_grave: return u'`';
    case XK_dead_acute: return u'\u00B4';
    case XK_dead_circumflex: return u'^';
    case XK_dead_tilde: return u'~';
    case XK_dead_macron: return u'\u00AF';
    case XK_dead_breve: return u'\u02D8';
    case XK_dead_abovedot: return u'\u02D9';
    case XK_dead_diaeresis: return u'\u00A8';
    case XK_dead_abovering: return u'\u02DA';
    case XK_dead_doubleacute: return u'\u02DD';
    case XK_dead_caron: return u'\u02C7';
    case XK_dead_cedilla: return u'\u00B8';
    case XK_dead_ogonek: return u'\u02DB';
    default: return 0;
    }
}

// Converts the X modifier and button mask to MK_ flags. X numbers the middle button 2 and the
// right one 3, hence the crossed order. The extended buttons 8 and 9 have no bit in the X mask, so
// handle_button adds the flag for the button it is handling.
uint32_t mk_state(unsigned state)
{
    uint32_t keys = 0;
    if (state & Button1Mask) keys |= PLAT_MK_LBUTTON;
    if (state & Button2Mask) keys |= PLAT_MK_MBUTTON;
    if (state & Button3Mask) keys |= PLAT_MK_RBUTTON;
    if (state & ShiftMask) keys |= PLAT_MK_SHIFT;
    if (state & ControlMask) keys |= PLAT_MK_CONTROL;
    return keys;
}

// Packs a point into lParam, x in the low word and y in the high word. Masking to 16 bits keeps a
// negative x from spilling into y: (-1, 5) becomes 0x0005FFFF, and the receiver has to sign-extend
// each half.
PlatLparam point_param(int32_t x, int32_t y)
{
    return static_cast<PlatLparam>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}


// Chooses who gets keyboard input: the focus window, else the active window, else the window X
// delivered the event to. Handles are resolved again here because a stored one may no longer name
// a window. The result is null when all three are missing.
PlatHwnd key_target(PlatThreadQueue* queue, PlatWindow* x_window)
{
    if (queue->focus && plat_window_from_handle(queue->focus))
        return queue->focus;
    if (queue->active && plat_window_from_handle(queue->active))
        return queue->active;
    return x_window ? x_window->handle : nullptr;
}

void post_input(PlatThreadQueue* queue, PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam,
                uint32_t time, PlatPoint pt)
{
    plat_queue_post_input(queue, PlatMsg{hwnd, message, wparam, lparam, time, pt});
}

// Turns one X key event into a key message and, on a press, remembers the text it produces. That
// text is not posted here: it waits in key_texts until plat_translate_message is called with the
// same message. Keycode 0 is the exception, since it carries committed text and has no key message
// of its own.
void handle_key(PlatThreadQueue* queue, XKeyEvent& key, bool filtered)
{
    PlatWindow* window = plat_window_from_xid(queue, key.window);
    const uint32_t time = plat_x_time_to_tick(queue, key.time);
    queue->pointer = PlatPoint{key.x_root, key.y_root};
    const PlatPoint pt = queue->pointer;
    const bool press = key.type == KeyPress;
    if (key.keycode == 0) {
        // The input method's committed text.
        if (!press)
            return;
        // Input contexts belong to top-level windows, so the lookup climbs to the root even when
        // the event names a child.
        PlatWindow* root = plat_root_window(window);
        if (!root || !root->xic)
            return;
        char buffer[256];
        KeySym sym = NoSymbol;
        Status status = 0;
        // One byte is held back from the size so that the terminator written below has room.
        int length = im_lookup(root->xic, &key, buffer, sizeof buffer - 1, &sym, &status);
        // Text longer than the buffer is not stored: the call answers the
        // length it needs, and a second call with that much room gets it.
        std::string larger;
        char* committed = buffer;
        if (status == XBufferOverflow && length > 0) {
            // The extra byte is for the terminator. For a reported need of 300 bytes the string
            // holds 301, the second call may fill 300, and index 300 takes the zero.
            larger.resize(static_cast<size_t>(length) + 1);
            length = im_lookup(root->xic, &key, larger.data(), length, &sym, &status);
            committed = larger.data();
        }
        // Any status without characters is dropped, including a second overflow. The length test
        // keeps committed[length] inside whichever buffer is in use, the fixed one or the larger
        // one.
        if ((status != XLookupChars && status != XLookupBoth) || length <= 0 ||
            static_cast<size_t>(length) >= (committed == buffer ? sizeof buffer : larger.size()))
            return;
        committed[length] = 0;
        char16_t* text = plat_utf8_to_u16_dup(committed);
        if (!text)
            return;
        PlatHwnd target = key_target(queue, window);
        // A composition shown in the window is committed through its own path. The plain
        // characters are posted when that path reports that it did not take the text.
        if (!plat_x_commit_composition(root, target, text, time, pt)) {
            // One message goes out for each UTF-16 unit, so a character outside the basic plane
            // arrives as two WM_CHAR messages, high surrogate first.
            for (char16_t* p = text; *p; ++p)
                post_input(queue, target, PLAT_WM_CHAR, *p, 1, time, pt);
        }
        std::free(text);
        return;
    }
    // Group 0, level 0 is read whatever modifiers or layout are active, so the virtual key names
    // the key and not the typed character. Shift+A and A both give 'A', and a Latin first group
    // keeps giving Latin virtual keys while a second group is selected.
    const KeySym level0 = XkbKeycodeToKeysym(key.display, static_cast<KeyCode>(key.keycode), 0, 0);
    uint32_t vk = vk_of_keysym(level0);
    const uint32_t scan = scan_code_of(key.keycode);
    // Symbols that vk_of_keysym does not know fall back to the key's position, looked up by scan
    // code. The result may still be 0, and the message is posted even so.
    if (!vk)
        vk = plat_map_virtual_key_w(scan, PLAT_MAPVK_VSC_TO_VK);
    // A key an input method that composes in the window takes is its own:
    // the window sees that it was pressed, not which key it was, so that it
    // does not also edit with it.
    if (filtered && press) {
        PlatWindow* root = plat_root_window(window);
        if (root && root->xic_on_the_spot)
            vk = VK_PROCESSKEY;
    }
    // The previous state must be read before it is overwritten, since it is what marks a repeated
    // press below. This table is indexed by X keycode, unlike key_state, which is indexed by
    // virtual key.
    const bool was_down = queue->key_down[key.keycode & 0xFF];
    queue->key_down[key.keycode & 0xFF] = press;
    // X reports the modifiers as they were before the event, so the press of Alt itself does not
    // show Mod1 yet and is added by hand. On its release the mask still contains it.
    const bool alt = (key.state & Mod1Mask) != 0 || (vk == 0x12 && press);
    const bool control = (key.state & ControlMask) != 0;
    // Alt combinations, F10 and Alt itself go out as system keys. Control together with Alt does
    // not count as a system combination, because AltGr input often looks like that; the Alt key
    // itself stays a system key even then.
    const bool sys = (alt && !control) || vk == VK_F10 || (vk == 0x12);
    // Builds the Windows key lParam: repeat count 1, scan code in bits 16 to 23, extended key in
    // bit 24, Alt held in bit 29, previously down in bit 30, release in bit 31. Pressing A gives
    // 0x001E0001 and releasing it 0xC01E0001; pressing right Alt alone gives 0x21380001.
    uint32_t lparam = 1 | ((scan & 0xFF) << 16);
    if (scan & 0x100)
        lparam |= 1u << 24;
    if (alt && !control)
        lparam |= 1u << 29;
    if (press && was_down)
        lparam |= 1u << 30;
    if (!press)
        lparam |= (1u << 30) | (1u << 31);
    const uint32_t message = press ? (sys ? PLAT_WM_SYSKEYDOWN : PLAT_WM_KEYDOWN) : (sys ? PLAT_WM_SYSKEYUP : PLAT_WM_KEYUP);
    PlatHwnd target = key_target(queue, window);
    // This exact message is stored with the text below. plat_translate_message compares its fields
    // to find the text again, so what is posted and what is stored must stay equal.
    const PlatMsg msg{target, message, vk, static_cast<PlatLparam>(static_cast<int32_t>(lparam)), time, pt};
    plat_queue_post_input(queue, msg);
    if (!press)
        return;
    // Dead keys are recognised from the symbol with Shift taken into account, since many layouts
    // place a different accent on the shifted level. The virtual key above ignores Shift.
    const KeySym typed = XkbKeycodeToKeysym(key.display, static_cast<KeyCode>(key.keycode), 0,
                                            (key.state & ShiftMask) ? 1 : 0);
    // This test comes before the one for filtered events: an input method normally swallows a dead
    // key in order to compose with it, and returning earlier would lose the WM_DEADCHAR.
    if (char16_t dead = dead_char_of(typed)) {
        queue->key_texts.push_back({msg, std::u16string(1, dead), true});
        return;
    }
    // The input method took this press and will deliver any resulting text later as an event with
    // keycode 0. Looking it up here as well would enter the text twice.
    if (filtered)
        return;
    char buffer[64];
    KeySym sym = NoSymbol;
    int length;
    PlatWindow* root = plat_root_window(window);
    if (root && root->xic) {
        Status status = 0;
        length = im_lookup(root->xic, &key, buffer, sizeof buffer - 1, &sym, &status);
        // A status without characters leaves the length unusable as text, so it is cleared. An
        // overflow of this small buffer is treated the same way and yields no text.
        if (status != XLookupChars && status != XLookupBoth)
            length = 0;
    } else {
        length = XLookupString(&key, buffer, sizeof buffer - 1, &sym, nullptr);
        // Without an input method the bytes are Latin-1; keep ASCII only.
        if (length > 0 && static_cast<unsigned char>(buffer[0]) >= 0x80)
            length = 0;
    }
    if (length <= 0)
        return;
    buffer[length] = 0;
    char16_t* text = plat_utf8_to_u16_dup(buffer);
    if (!text)
        return;
    queue->key_texts.push_back({msg, text, false});
    std::free(text);
    // Keys nobody translates must not pile up.
    while (queue->key_texts.size() > 64)
        queue->key_texts.pop_front();
}

// The window pointer events go to, and the point in its client area.
PlatWindow* pointer_target(PlatThreadQueue* queue, ::Window xid, int root_x, int root_y, PlatPoint* client)
{
    PlatWindow* window = nullptr;
    if (queue->capture)
        window = plat_window_from_handle(queue->capture);
    if (!window)
        window = plat_window_from_xid(queue, xid);
    if (!window)
        return nullptr;
    const PlatPoint origin = plat_window_client_origin(window);
    *client = PlatPoint{root_x - origin.x, root_y - origin.y};
    return window;
}

// Converts one button event. Wheel steps arrive from X as presses of buttons 4 to 7 and leave as
// wheel messages; real buttons go to the capture window or the window under the pointer.
void handle_button(PlatThreadQueue* queue, XButtonEvent& button)
{
    const bool press = button.type == ButtonPress;
    queue->pointer = PlatPoint{button.x_root, button.y_root};
    const uint32_t time = plat_x_time_to_tick(queue, button.time);
    const PlatPoint pt = queue->pointer;
    PlatPoint client;
    PlatWindow* window = pointer_target(queue, button.window, button.x_root, button.y_root, &client);
    if (!window)
        return;
    uint32_t keys = mk_state(button.state);
    if (button.button >= 4 && button.button <= 7) {
        // Each wheel step comes as a press and a release. Only the press counts, or each step
        // would scroll twice.
        if (!press)
            return;
        // The wheel goes to the focus window, as on Windows.
        PlatHwnd target = queue->focus && plat_window_from_handle(queue->focus) ? queue->focus : window->handle;
        // Buttons 4 (up) and 7 (right) are positive, 5 (down) and 6 (left) negative. With a step
        // of 120 the high word of wParam is 0x0078 for up and 0xFF88 for down.
        const int32_t delta = (button.button == 4 || button.button == 7) ? PLAT_WHEEL_DELTA : -PLAT_WHEEL_DELTA;
        const uint32_t message = button.button <= 5 ? PLAT_WM_MOUSEWHEEL : PLAT_WM_MOUSEHWHEEL;
        // Wheel messages carry screen coordinates, unlike the other button messages, which carry
        // client coordinates.
        post_input(queue, target, message, (static_cast<uint32_t>(delta & 0xFFFF) << 16) | keys,
                   point_param(button.x_root, button.y_root), time, pt);
        return;
    }
    uint32_t message;
    uint32_t bit;
    PlatWparam extra = 0;
    switch (button.button) {
    case 1: message = press ? PLAT_WM_LBUTTONDOWN : PLAT_WM_LBUTTONUP; bit = PLAT_MK_LBUTTON; break;
    case 2: message = press ? PLAT_WM_MBUTTONDOWN : PLAT_WM_MBUTTONUP; bit = PLAT_MK_MBUTTON; break;
    case 3: message = press ? PLAT_WM_RBUTTONDOWN : PLAT_WM_RBUTTONUP; bit = PLAT_MK_RBUTTON; break;
    case 8: message = press ? PLAT_WM_XBUTTONDOWN : PLAT_WM_XBUTTONUP; bit = PLAT_MK_XBUTTON1; extra = 1; break;
    case 9: message = press ? PLAT_WM_XBUTTONDOWN : PLAT_WM_XBUTTONUP; bit = PLAT_MK_XBUTTON2; extra = 2; break;
    default: return;
    }
    // X reports the state before the event; Windows after it.
    keys = press ? (keys | bit) : (keys & ~bit);
    // For the extended buttons the high word of wParam tells which one it was, 1 or 2; for the
    // others it is 0.
    post_input(queue, window->handle, message, keys | (extra << 16), point_param(client.x, client.y), time, pt);
}

// Movement beyond the hover rectangle starts the rest again.
void note_pointer_moved(PlatThreadQueue* queue)
{
    if (!queue->hover_window)
        return;
    const PlatPoint& p = queue->pointer;
    const PlatPoint& h = queue->hover_point;
    if (std::abs(p.x - h.x) > HOVER_HALF_WIDTH || std::abs(p.y - h.y) > HOVER_HALF_HEIGHT) {
        queue->hover_point = p;
        queue->hover_since = plat_monotonic_ms();
    }
}

// A pointer move at the root point over the X window: WM_MOUSEMOVE to the
// window it goes to.
void post_move(PlatThreadQueue* queue, ::Window xid, int root_x, int root_y, unsigned state, Time time)
{
    PlatPoint client;
    PlatWindow* window = pointer_target(queue, xid, root_x, root_y, &client);
    if (!window)
        return;
    queue->pointer_window = window->handle;
    const PlatMsg msg{window->handle, PLAT_WM_MOUSEMOVE, mk_state(state), point_param(client.x, client.y),
                      plat_x_time_to_tick(queue, time), queue->pointer};
    // Moves coalesce: only the latest waiting one for a window is kept.
    if (!queue->input.empty() && queue->input.back().message == PLAT_WM_MOUSEMOVE &&
        queue->input.back().hwnd == msg.hwnd) {
        queue->input.back() = PlatInputMsg{msg, queue->posting_extra};
        return;
    }
    plat_queue_post_input(queue, msg);
}

void handle_motion(PlatThreadQueue* queue, XMotionEvent& motion)
{
    // The position is stored first because both calls below read it: one to measure the hover
    // distance, the other as the message's screen point.
    queue->pointer = PlatPoint{motion.x_root, motion.y_root};
    note_pointer_moved(queue);
    post_move(queue, motion.window, motion.x_root, motion.y_root, motion.state, motion.time);
}

// Keeps pointer_window up to date as the pointer enters and leaves windows, and reports a leave to
// a window that asked for one. Hover timing and leave tracking both depend on that field.
void handle_crossing(PlatThreadQueue* queue, XCrossingEvent& crossing)
{
    PlatWindow* window = plat_window_from_xid(queue, crossing.window);
    if (!window)
        return;
    queue->pointer = PlatPoint{crossing.x_root, crossing.y_root};
    if (crossing.type == EnterNotify) {
        // The pointer is over the window now, whether it moved there or
        // the window came to lie under it (mapped, moved or uncovered):
        // as on Windows, the window hears of it by a move. A window the
        // pointer only passed on its way into a child is not under it, and
        // taking the capture moves nothing.
        const bool under = crossing.detail != NotifyVirtual && crossing.detail != NotifyNonlinearVirtual;
        if (under && crossing.mode != NotifyGrab)
            post_move(queue, crossing.window, crossing.x_root, crossing.y_root, crossing.state, crossing.time);
        // Set after post_move on purpose of order: post_move stores the window the message went
        // to, which is the capture window during a capture, while this line records the window the
        // pointer really entered.
        queue->pointer_window = window->handle;
        return;
    }
    // A leave into a child window is no leave.
    if (crossing.detail == NotifyInferior)
        return;
    // The field is cleared only if it still names this window. When the enter event of the next
    // window has already been handled, its value must survive.
    if (queue->pointer_window == window->handle)
        queue->pointer_window = nullptr;
    if (window->track_flags & PLAT_TME_LEAVE) {
        // Leave tracking is a one-time request and has to be asked for again. Clearing the whole
        // field ends a pending hover request too, and plat_input_check_hover then drops its hover
        // window.
        window->track_flags = 0;
        post_input(queue, window->handle, PLAT_WM_MOUSELEAVE, 0, 0, plat_x_time_to_tick(queue, crossing.time),
                   queue->pointer);
    }
}

// Follows X focus changes of top-level windows. Changes caused by grabs, moves within the window's
// own children and focus that merely follows the pointer are ignored, since none of them changes
// which window is active.
void handle_focus(PlatThreadQueue* queue, XFocusChangeEvent& focus)
{
    if (focus.mode != NotifyNormal || focus.detail == NotifyInferior || focus.detail == NotifyPointer)
        return;
    PlatWindow* window = plat_window_from_xid(queue, focus.window);
    if (!window || window->parent)
        return;
    if (focus.type == FocusIn) {
        if (window->xic)
            XSetICFocus(window->xic);
        // Only focus coming from another client activates: our own
        // activations set the X focus themselves, and their late FocusIn
        // events must not switch back.
        if (!queue->active)
            plat_window_activate(window, PLAT_WA_ACTIVE);
    } else {
        if (window->xic)
            XUnsetICFocus(window->xic);
        // Focus left for another client: the thread goes inactive.
        ::Window now = 0;
        int revert = 0;
        // The server is asked where the focus is now, because a FocusOut also comes when focus
        // moves between two windows of this thread. Deactivating in that case would send the
        // application a false WM_ACTIVATEAPP.
        XGetInputFocus(queue->display, &now, &revert);
        if (queue->active == window->handle && !plat_window_from_xid(queue, now))
            plat_window_activate(nullptr, PLAT_WA_INACTIVE);
    }
}

// Resolves a handle and returns its queue only when the calling thread owns the window. A window
// of another thread gives null with ACCESS_DENIED, though *out is still filled in, so callers must
// test the returned queue and not the window.
PlatThreadQueue* queue_of_window(PlatHwnd hwnd, PlatWindow** out)
{
    PlatWindow* window = plat_window_checked(hwnd);
    *out = window;
    if (!window)
        return nullptr;
    if (window->queue != plat_queue_current()) {
        plat_set_last_error(PLAT_ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return window->queue;
}

// WM_ACTIVATEAPP to every top-level window of the thread.
void send_activate_app(PlatThreadQueue* queue, bool active)
{
    // Each handle is resolved again just before its call, since a handler that ran earlier in the
    // loop may have destroyed later windows.
    for (PlatHwnd top : plat_top_level_windows())
        if (PlatWindow* other = plat_window_from_handle(top); other && other->queue == queue)
            plat_window_call(other, PLAT_WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

} // namespace

// Posts WM_MOUSEHOVER when the pointer has rested long enough, and returns how many milliseconds
// the caller may sleep before checking again. PLAT_INFINITE means no hover is pending, and 0 means
// a message was just queued.
uint32_t plat_input_check_hover(PlatThreadQueue* queue, uint64_t now)
{
    if (!queue->hover_window)
        return PLAT_INFINITE;
    PlatWindow* window = plat_window_from_handle(queue->hover_window);
    if (!window || !(window->track_flags & PLAT_TME_HOVER)) {
        queue->hover_window = nullptr;
        return PLAT_INFINITE;
    }
    // Only a rest inside the window counts.
    if (queue->pointer_window != queue->hover_window) {
        // While the pointer is outside the window the start time is pushed forward, so the full
        // hover time has to pass again after it returns.
        queue->hover_since = now;
        return window->hover_time;
    }
    const uint64_t due = queue->hover_since + window->hover_time;
    // With a rest that began at 1000, a hover time of 400 and now at 1150, the hover is due at
    // 1400 and the caller may wait 250 ms.
    if (now < due)
        return static_cast<uint32_t>(due - now);
    // A hover is reported once for each request: the flag and the hover window are both cleared
    // before the message is posted.
    window->track_flags &= ~PLAT_TME_HOVER;
    queue->hover_window = nullptr;
    const PlatPoint origin = plat_window_client_origin(window);
    uint32_t keys = 0;
    // No X event is at hand to read a modifier mask from, so the flags come from the queue's key
    // table. It is indexed by virtual key (0x01 left, 0x02 right, 0x04 middle button), and 0x80
    // means down.
    if (queue->key_state[0x01] & 0x80) keys |= PLAT_MK_LBUTTON;
    if (queue->key_state[0x02] & 0x80) keys |= PLAT_MK_RBUTTON;
    if (queue->key_state[0x04] & 0x80) keys |= PLAT_MK_MBUTTON;
    if (queue->key_state[0x10] & 0x80) keys |= PLAT_MK_SHIFT;
    if (queue->key_state[0x11] & 0x80) keys |= PLAT_MK_CONTROL;
    plat_queue_post_input(queue, PlatMsg{window->handle, PLAT_WM_MOUSEHOVER, keys,
                                         point_param(queue->pointer.x - origin.x, queue->pointer.y - origin.y),
                                         static_cast<uint32_t>(now), queue->pointer});
    return 0;  // a message waits now: no sleep
}

// Dispatches one X event to its handler. 1 means the event was consumed here, 0 that the caller
// has to deal with it.
int plat_input_handle_x_event(PlatThreadQueue* queue, XEvent* event)
{
    switch (event->type) {
    case KeyPress:
    case KeyRelease: {
        if (event->type == KeyPress)
            plat_x_note_user_time(queue, event->xkey.window, event->xkey.time);
        // The input method sees every key event before it is translated. A filtered event with a
        // real keycode still goes on to handle_key, because the window must learn that a key
        // moved; a filtered event with keycode 0 has no key to report and ends here.
        const bool filtered = XFilterEvent(event, None) == True;
        if (filtered && event->xkey.keycode == 0)
            return 1;
        handle_key(queue, event->xkey, filtered);
        return 1;
    }
    case ButtonPress:
    case ButtonRelease:
        if (event->type == ButtonPress)
            plat_x_note_user_time(queue, event->xbutton.window, event->xbutton.time);
        handle_button(queue, event->xbutton);
        return 1;
    case MotionNotify:
        handle_motion(queue, event->xmotion);
        return 1;
    case EnterNotify:
    case LeaveNotify:
        handle_crossing(queue, event->xcrossing);
        return 1;
    case FocusIn:
    case FocusOut:
        handle_focus(queue, event->xfocus);
        return 1;
    case GenericEvent:
        if (plat_touch_handle_x_event(queue, event))
            return 1;
        return 0;
    default:
        // Input methods talk to the client through other event types as well, so the remaining
        // events are offered to the filter before they are handed back to the caller.
        return XFilterEvent(event, None) == True ? 1 : 0;
    }
}

// Moves activation within a thread, or clears it when window is null. The old window hears of it
// first, then the application, then the focus window, and the new window last. Handlers may
// destroy windows, so pointers are looked up again from their handles after calls that can run
// them. Activating the window that is already active does nothing.
void plat_window_activate(PlatWindow* window, uint32_t how)
{
    PlatThreadQueue* queue = window ? window->queue : plat_queue_current();
    PlatHwnd hwnd = window ? window->handle : nullptr;
    if (queue->active == hwnd)
        return;
    PlatHwnd old = queue->active;
    if (PlatWindow* previous = plat_window_from_handle(old)) {
        plat_window_call(previous, PLAT_WM_NCACTIVATE, 0, 0);
        if ((previous = plat_window_from_handle(old)))
            plat_window_call(previous, PLAT_WM_ACTIVATE, PLAT_WA_INACTIVE, reinterpret_cast<PlatLparam>(hwnd));
    } else {
        // A previous window that no longer exists counts as none, so the switch below is announced
        // as the application becoming active.
        old = nullptr;
    }
    if (!hwnd) {
        queue->active = nullptr;
        if (queue->focus) {
            PlatHwnd lost = queue->focus;
            // The focus is cleared before the message is sent, so a handler that asks for the
            // focus window during WM_KILLFOCUS gets null and not the window losing it.
            queue->focus = nullptr;
            if (PlatWindow* focus = plat_window_from_handle(lost))
                plat_window_call(focus, PLAT_WM_KILLFOCUS, 0, 0);
        }
        send_activate_app(queue, false);
        return;
    }
    // WM_ACTIVATEAPP marks the whole thread becoming active. A switch from one of its windows to
    // another leaves old set and sends none.
    if (!old)
        send_activate_app(queue, true);
    if (!(window = plat_window_from_handle(hwnd)))
        return;
    queue->active = hwnd;
    // Focus inside the old top-level does not survive the switch.
    if (queue->focus && !plat_window_is_self_or_child(hwnd, queue->focus)) {
        PlatHwnd lost = queue->focus;
        queue->focus = nullptr;
        if (PlatWindow* focus = plat_window_from_handle(lost))
            plat_window_call(focus, PLAT_WM_KILLFOCUS, reinterpret_cast<PlatWparam>(hwnd), 0);
    }
    plat_x_activate(window, plat_window_from_handle(old));
    if (!(window = plat_window_from_handle(hwnd)))
        return;
    plat_window_call(window, PLAT_WM_NCACTIVATE, 1, 0);
    if ((window = plat_window_from_handle(hwnd)))
        plat_window_call(window, PLAT_WM_ACTIVATE, how, reinterpret_cast<PlatLparam>(old));
}

// Clears the references the queue keeps to a window that is going away. Hover tracking is not
// touched here: plat_input_check_hover drops a hover window whose handle no longer resolves.
void plat_input_window_gone(PlatWindow* window)
{
    PlatThreadQueue* queue = window->queue;
    PlatHwnd hwnd = window->handle;
    if (queue->focus == hwnd)
        queue->focus = nullptr;
    if (queue->active == hwnd)
        queue->active = nullptr;
    if (queue->capture == hwnd) {
        queue->capture = nullptr;
        // The X grab has to end together with the capture, or pointer events would stay bound to a
        // window that is going away.
        if (queue->display)
            XUngrabPointer(queue->display, CurrentTime);
    }
    if (queue->pointer_window == hwnd)
        queue->pointer_window = nullptr;
    if (queue->caret_window == hwnd)
        queue->caret_window = nullptr;
    // Text waiting for this window's key messages is removed, since it could otherwise match only
    // messages to a handle that is gone.
    queue->key_texts.erase(std::remove_if(queue->key_texts.begin(), queue->key_texts.end(),
                                          [hwnd](const PlatThreadQueue::KeyText& t) { return t.key.hwnd == hwnd; }),
                           queue->key_texts.end());
}

// Finds the text handle_key stored for this key press and posts it as character messages. The
// return value tells whether the message was a key message, not whether text was found, so a key
// release gives 1 too.
int32_t plat_translate_message(const PlatMsg* msg)
{
    if (!msg)
        return 0;
    const bool down = msg->message == PLAT_WM_KEYDOWN || msg->message == PLAT_WM_SYSKEYDOWN;
    const bool key = down || msg->message == PLAT_WM_KEYUP || msg->message == PLAT_WM_SYSKEYUP;
    if (!down)
        return key ? 1 : 0;
    PlatThreadQueue* queue = plat_queue_current();
    for (auto it = queue->key_texts.begin(); it != queue->key_texts.end(); ++it) {
        const PlatMsg& k = it->key;
        // The time is compared as well, because repeated presses of one key are otherwise alike
        // and each has its own text. The message must therefore reach this function with its
        // fields unchanged.
        if (k.hwnd != msg->hwnd || k.message != msg->message || k.wparam != msg->wparam || k.lparam != msg->lparam ||
            k.time != msg->time)
            continue;
        const bool sys = msg->message == PLAT_WM_SYSKEYDOWN;
        const uint32_t message = it->dead ? (sys ? PLAT_WM_SYSDEADCHAR : PLAT_WM_DEADCHAR)
                                          : (sys ? PLAT_WM_SYSCHAR : PLAT_WM_CHAR);
        for (char16_t unit : it->text)
            plat_post_message_w(msg->hwnd, message, unit, msg->lparam);
        // The entry is removed once used, so translating the same message twice does not type
        // twice. The erase invalidates the iterator, and the loop ends right after it.
        queue->key_texts.erase(it);
        break;
    }
    return 1;
}

// Moves the keyboard focus and returns the previous focus window. Null is also returned on failure
// and when nothing had the focus, so the result alone does not tell these apart. A window in an
// inactive top-level activates that top-level first; message-only windows are exempt.
PlatHwnd plat_set_focus(PlatHwnd hwnd)
{
    PlatThreadQueue* queue = plat_queue_current();
    PlatHwnd old = queue->focus;
    if (!hwnd) {
        queue->focus = nullptr;
        if (PlatWindow* previous = plat_window_from_handle(old))
            plat_window_call(previous, PLAT_WM_KILLFOCUS, 0, 0);
        return old;
    }
    PlatWindow* window;
    if (!queue_of_window(hwnd, &window))
        return nullptr;
    if (old == hwnd)
        return old;
    PlatWindow* root = plat_root_window(window);
    if (root && queue->active != root->handle && !root->message_only) {
        plat_window_activate(root, PLAT_WA_ACTIVE);
        if (!plat_window_from_handle(hwnd))
            return nullptr;
        // Activation runs window procedures that may set the focus themselves, so the previous
        // focus is read again. If they already chose this window, there is nothing left to do.
        old = queue->focus;
        if (old == hwnd)
            return old;
    }
    if (PlatWindow* previous = plat_window_from_handle(old)) {
        plat_window_call(previous, PLAT_WM_KILLFOCUS, reinterpret_cast<PlatWparam>(hwnd), 0);
        // The handler for WM_KILLFOCUS may have destroyed the window about to get the focus;
        // storing its handle would leave the queue pointing at nothing.
        if (!(window = plat_window_from_handle(hwnd)))
            return nullptr;
    }
    queue->focus = hwnd;
    plat_window_call(window, PLAT_WM_SETFOCUS, reinterpret_cast<PlatWparam>(old), 0);
    return old;
}

PlatHwnd plat_get_focus()
{
    return plat_queue_current()->focus;
}

PlatHwnd plat_set_active_window(PlatHwnd hwnd)
{
    PlatThreadQueue* queue = plat_queue_current();
    PlatHwnd old = queue->active;
    if (!hwnd) {
        plat_window_activate(nullptr, PLAT_WA_INACTIVE);
        return old;
    }
    PlatWindow* window;
    if (!queue_of_window(hwnd, &window))
        return nullptr;
    // Activation belongs to top-level windows, so a child handle activates the top-level it lives
    // in.
    window = plat_root_window(window);
    plat_window_activate(window, PLAT_WA_ACTIVE);
    return old;
}

PlatHwnd plat_get_active_window()
{
    return plat_queue_current()->active;
}

int32_t plat_set_foreground_window(PlatHwnd hwnd)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    if (window->queue != plat_queue_current())
        return 0;
    plat_window_activate(plat_root_window(window), PLAT_WA_ACTIVE);
    return 1;
}

PlatHwnd plat_get_foreground_window()
{
    return plat_queue_current()->active;
}

// Sends all pointer input to one window and returns the previous capture window. The queue field
// decides the target in pointer_target; the X grab makes the server deliver events even when the
// pointer is outside the client's windows.
PlatHwnd plat_set_capture(PlatHwnd hwnd)
{
    PlatThreadQueue* queue = plat_queue_current();
    PlatHwnd old = queue->capture;
    PlatWindow* window;
    if (!queue_of_window(hwnd, &window))
        return nullptr;
    queue->capture = hwnd;
    if (window->xid) {
        XGrabPointer(queue->display, window->xid, False,
                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        // Synchronous, as on Windows: input after the call sees the grab.
        XSync(queue->display, False);
    }
    // The new capture is already in place when the old window is told, so its handler sees the
    // final state. Capturing the same window again sends no message.
    if (old && old != hwnd)
        if (PlatWindow* previous = plat_window_from_handle(old))
            plat_window_call(previous, PLAT_WM_CAPTURECHANGED, 0, reinterpret_cast<PlatLparam>(hwnd));
    return old;
}

int32_t plat_release_capture()
{
    PlatThreadQueue* queue = plat_queue_current();
    PlatHwnd old = queue->capture;
    if (!old)
        return 1;
    // Cleared before the notification, so a handler that asks for the capture, or releases it
    // again, finds none and the calls do not recurse.
    queue->capture = nullptr;
    if (queue->display) {
        XUngrabPointer(queue->display, CurrentTime);
        XSync(queue->display, False);
    }
    if (PlatWindow* previous = plat_window_from_handle(old))
        plat_window_call(previous, PLAT_WM_CAPTURECHANGED, 0, 0);
    return 1;
}

PlatHwnd plat_get_capture()
{
    return plat_queue_current()->capture;
}

// Reports the calling thread's active, focus, capture and caret state. The caller must set the
// size field beforehand. Thread id 0 stands for the calling thread.
int32_t plat_get_gui_thread_info(uint32_t thread_id, PlatGuiThreadInfo* info)
{
    if (!info || info->size != sizeof(PlatGuiThreadInfo)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    PlatThreadQueue* queue = plat_queue_current();
    if (thread_id && thread_id != queue->thread_id) {
        // Another thread's state is its own; only the caller's is answered.
        plat_set_last_error(PLAT_ERROR_ACCESS_DENIED);
        return 0;
    }
    // The first flag bit says that a caret exists and is showing, which means its hide count has
    // come down to 0.
    info->flags = (queue->caret_hidden <= 0 && queue->caret_window ? 1 : 0) |
                  (queue->move_size ? PLAT_GUI_INMOVESIZE : 0);
    info->active = queue->active;
    info->focus = queue->focus;
    info->capture = queue->capture;
    info->menu_owner = nullptr;
    info->move_size = queue->move_size;
    info->caret = queue->caret_window;
    info->caret_rect = queue->caret;
    return 1;
}

// Reads the state recorded in the queue, not the hardware. Bit 0x80 of the table (down) becomes
// the sign bit and bit 0x01 (toggled) stays: 0x81 gives 0x8001, which is negative as a signed
// value.
int16_t plat_get_key_state(int32_t vk)
{
    const uint8_t state = plat_queue_current()->key_state[vk & 0xFF];
    return static_cast<int16_t>(((state & 0x80) ? 0x8000 : 0) | (state & 0x01));
}

// Asks the X server which keys are down now, without regard to messages still waiting. Only the
// down bit is reported. With no display it falls back to the down bit of the queue's own table.
int16_t plat_get_async_key_state(int32_t vk)
{
    PlatThreadQueue* queue = plat_queue_current();
    if (!queue->display)
        return static_cast<int16_t>(plat_get_key_state(vk) & 0x8000);
    char keys[32];
    XQueryKeymap(queue->display, keys);
    for (int keycode = 8; keycode < 256; ++keycode) {
        // The key map is a set of 256 bits, one for each keycode. Keycode 38 is bit 6 of byte 4. X
        // keycodes start at 8, so the first byte is skipped.
        if (!(keys[keycode / 8] & (1 << (keycode % 8))))
            continue;
        // Same group and level as in handle_key, so a key is found here under the virtual key its
        // messages carry.
        const KeySym sym = XkbKeycodeToKeysym(queue->display, static_cast<KeyCode>(keycode), 0, 0);
        if (vk_of_keysym(sym) == static_cast<uint32_t>(vk))
            return static_cast<int16_t>(0x8000);
    }
    return 0;
}

int32_t plat_get_keyboard_state(uint8_t* state)
{
    if (!state) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Copies the whole table, so the caller's buffer must have room for 256 bytes.
    std::memcpy(state, plat_queue_current()->key_state, 256);
    return 1;
}

// Translates between virtual keys, scan codes and characters by a fixed US table, whatever layout
// is active. handle_key uses it as a fallback for keys whose symbol is unknown. An unmatched code
// gives 0; an unknown map type gives 0 and sets the last error.
uint32_t plat_map_virtual_key_w(uint32_t code, uint32_t map_type)
{
    // The US layout's set-1 codes of the keys whose virtual key is fixed.
    struct Pair {
        uint32_t vk;
        uint32_t scan;
    };
    static const Pair pairs[] = {
        {0x1B, 0x01}, {'1', 0x02}, {'2', 0x03}, {'3', 0x04}, {'4', 0x05}, {'5', 0x06}, {'6', 0x07}, {'7', 0x08},
        {'8', 0x09}, {'9', 0x0A}, {'0', 0x0B}, {0xBD, 0x0C}, {0xBB, 0x0D}, {0x08, 0x0E}, {0x09, 0x0F},
        {'Q', 0x10}, {'W', 0x11}, {'E', 0x12}, {'R', 0x13}, {'T', 0x14}, {'Y', 0x15}, {'U', 0x16}, {'I', 0x17},
        {'O', 0x18}, {'P', 0x19}, {0xDB, 0x1A}, {0xDD, 0x1B}, {0x0D, 0x1C}, {0x11, 0x1D}, {0xA2, 0x1D},
        {'A', 0x1E}, {'S', 0x1F}, {'D', 0x20}, {'F', 0x21}, {'G', 0x22}, {'H', 0x23}, {'J', 0x24}, {'K', 0x25},
        {'L', 0x26}, {0xBA, 0x27}, {0xDE, 0x28}, {0xC0, 0x29}, {0x10, 0x2A}, {0xA0, 0x2A}, {0xDC, 0x2B},
        {'Z', 0x2C}, {'X', 0x2D}, {'C', 0x2E}, {'V', 0x2F}, {'B', 0x30}, {'N', 0x31}, {'M', 0x32}, {0xBC, 0x33},
        {0xBE, 0x34}, {0xBF, 0x35}, {0xA1, 0x36}, {0x6A, 0x37}, {0x12, 0x38}, {0xA4, 0x38}, {0x20, 0x39},
        {0x14, 0x3A}, {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F}, {0x75, 0x40},
        {0x76, 0x41}, {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x90, 0x45}, {0x91, 0x46}, {0x24, 0x47},
        {0x26, 0x48}, {0x21, 0x49}, {0x6D, 0x4A}, {0x25, 0x4B}, {0x0C, 0x4C}, {0x27, 0x4D}, {0x6B, 0x4E},
        {0x23, 0x4F}, {0x28, 0x50}, {0x22, 0x51}, {0x2D, 0x52}, {0x2E, 0x53}, {0xE2, 0x56}, {0x7A, 0x57},
        {0x7B, 0x58}, {0x5B, 0x5B}, {0x5C, 0x5C}, {0x5D, 0x5D},
    };
    switch (map_type) {
    case PLAT_MAPVK_VK_TO_VSC:
        for (const Pair& p : pairs)
            if (p.vk == code)
                return p.scan;
        return 0;
    case PLAT_MAPVK_VSC_TO_VK:
    case PLAT_MAPVK_VSC_TO_VK_EX: {
        // Only the low byte is compared with the table, so a prefixed code is found under its
        // plain one: 0x147 from scan_code_of matches 0x47, the Home key.
        const uint32_t scan = code & 0xFF;
        if (map_type == PLAT_MAPVK_VSC_TO_VK_EX) {
            if (scan == 0x2A) return 0xA0;
            if (scan == 0x36) return 0xA1;
            // The extended variant tells left from right by the prefix in the high byte: 0x1D
            // gives left Control 0xA2 and 0xE01D gives right Control 0xA3.
            if (scan == 0x1D) return (code & 0xE000) == 0xE000 ? 0xA3 : 0xA2;
            if (scan == 0x38) return (code & 0xE000) == 0xE000 ? 0xA5 : 0xA4;
        }
        // Right Shift is listed in the table only under its side-specific key 0xA1, so the generic
        // Shift has to be answered here.
        if (scan == 0x36)
            return 0x10;
        for (const Pair& p : pairs)
            if (p.scan == scan && p.vk < 0xA0)
                return p.vk;
        return 0;
    }
    case PLAT_MAPVK_VK_TO_CHAR:
        if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || code == 0x20)
            return code;
        switch (code) {
        case 0xBA: return ';';
        case 0xBB: return '=';
        case 0xBC: return ',';
        case 0xBD: return '-';
        case 0xBE: return '.';
        case 0xBF: return '/';
        case 0xC0: return '`';
        case 0xDB: return '[';
        case 0xDC: return '\\';
        case 0xDD: return ']';
        case 0xDE: return '\'';
        case 0x08: return 8;
        case 0x09: return 9;
        case 0x0D: return 13;
        case 0x1B: return 27;
        default: return 0;
        }
    default:
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
}

namespace {

// Language ids of XKB group names the layer knows; others read as US English.
uint32_t language_of_group(const char* name)
{
    struct Entry {
        const char* prefix;
        uint32_t language;
    };
    static const Entry entries[] = {
        {"English (UK)", 0x0809}, {"English", 0x0409}, {"German", 0x0407}, {"French", 0x040C},
        {"Spanish", 0x0C0A}, {"Italian", 0x0410}, {"Japanese", 0x0411}, {"Russian", 0x0419},
        {"Chinese", 0x0804}, {"Taiwanese", 0x0404}, {"Korean", 0x0412}, {"Portuguese (Brazil)", 0x0416}, {"Portuguese", 0x0816},
        {"Dutch", 0x0413}, {"Swedish", 0x041D}, {"Polish", 0x0415}, {"Czech", 0x0405}, {"Greek", 0x0408},
        {"Hebrew", 0x040D}, {"Arabic", 0x0401}, {"Turkish", 0x041F},
    };
    // Matches by prefix and takes the first hit, so a longer name must stand before its shorter
    // form: "English (UK)" before "English", "Portuguese (Brazil)" before "Portuguese". "English
    // (US)" matches the plain entry and gives 0x0409.
    if (name)
        for (const Entry& e : entries)
            if (std::strncmp(name, e.prefix, std::strlen(e.prefix)) == 0)
                return e.language;
    return 0x0409;
}

// Counts the configured XKB groups and writes up to capacity layout values. The count may exceed
// capacity, and layouts may be null when only the count is wanted. A failed query gives 0, so
// callers supply their own default.
int group_layouts(Display* display, uintptr_t* layouts, int capacity)
{
    XkbDescPtr keyboard = XkbAllocKeyboard();
    int count = 0;
    if (keyboard && XkbGetNames(display, XkbGroupNamesMask, keyboard) == Success && keyboard->names) {
        for (int group = 0; group < XkbNumKbdGroups; ++group) {
            // Group names are filled from the front, so the first empty one ends the list.
            const Atom atom = keyboard->names->groups[group];
            if (!atom)
                break;
            char* name = XGetAtomName(display, atom);
            const uint32_t language = language_of_group(name);
            if (name)
                XFree(name);
            // The language id fills both words of the layout value: German, 0x0407, becomes
            // 0x04070407.
            if (layouts && count < capacity)
                layouts[count] = (uintptr_t{language} << 16) | language;
            ++count;
        }
    }
    if (keyboard)
        XkbFreeKeyboard(keyboard, 0, True);
    return count;
}

} // namespace

// Gives the layout value for an XKB group index. An index outside the configured groups, or a
// failed query, reads as US English.
uintptr_t plat_input_layout_of_group(Display* display, int group)
{
    uintptr_t layouts[XkbNumKbdGroups];
    const int count = group_layouts(display, layouts, XkbNumKbdGroups);
    return group >= 0 && group < count ? layouts[group] : 0x04090409;
}

uintptr_t plat_get_keyboard_layout(uint32_t)
{
    PlatThreadQueue* queue = plat_queue_current();
    if (!queue->display)
        return 0x04090409;
    XkbStateRec state;
    if (XkbGetState(queue->display, XkbUseCoreKbd, &state) != Success)
        return 0x04090409;
    return plat_input_layout_of_group(queue->display, state.group);
}

// Returns the number of layouts when no buffer is given, otherwise the number written. At least
// one layout is reported in either case: US English stands in when there is no display or no group
// name.
int32_t plat_get_keyboard_layout_list(int32_t count, uintptr_t* layouts)
{
    PlatThreadQueue* queue = plat_queue_current();
    if (!queue->display) {
        if (count > 0 && layouts)
            layouts[0] = 0x04090409;
        return 1;
    }
    const int total = group_layouts(queue->display, nullptr, 0);
    if (count <= 0 || !layouts)
        return std::max(total, 1);
    if (total == 0) {
        layouts[0] = 0x04090409;
        return 1;
    }
    // group_layouts counts groups beyond the capacity too, so the result is cut to what was
    // stored.
    return std::min(group_layouts(queue->display, layouts, count), count);
}

// Selects the first XKB group with the given layout value and returns the layout active before.
// Groups that map to the same language share one value, so the later of two such groups cannot be
// reached this way. An unknown layout gives 0.
uintptr_t plat_activate_keyboard_layout(uintptr_t layout, uint32_t)
{
    PlatThreadQueue* queue = plat_queue_current();
    const uintptr_t previous = plat_get_keyboard_layout(0);
    if (!queue->display)
        return layout == 0x04090409 ? previous : 0;
    uintptr_t layouts[XkbNumKbdGroups];
    const int count = group_layouts(queue->display, layouts, XkbNumKbdGroups);
    for (int group = 0; group < count; ++group) {
        if (layouts[group] == layout) {
            XkbLockGroup(queue->display, XkbUseCoreKbd, static_cast<unsigned>(group));
            // Sends the request out now; it would otherwise wait in the client's buffer until some
            // later call flushes it.
            XFlush(queue->display);
            return previous;
        }
    }
    plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
    return 0;
}

// Gives the thread's single caret to a window, replacing any earlier one. The bitmap is ignored,
// and a width or height below 1 becomes 1.
int32_t plat_create_caret(PlatHwnd hwnd, PlatHbitmap, int32_t width, int32_t height)
{
    PlatWindow* window;
    PlatThreadQueue* queue = queue_of_window(hwnd, &window);
    if (!queue)
        return 0;
    queue->caret_window = hwnd;
    queue->caret = PlatRect{0, 0, std::max(width, 1), std::max(height, 1)};
    // A new caret starts hidden once, so one call to plat_show_caret makes it visible.
    queue->caret_hidden = 1;
    return 1;
}

int32_t plat_destroy_caret()
{
    PlatThreadQueue* queue = plat_queue_current();
    if (!queue->caret_window)
        return 0;
    queue->caret_window = nullptr;
    queue->caret_hidden = 1;
    return 1;
}

namespace {

// Moves the input method's spot of a top-level to a point given in the
// client coordinates of one of its windows; nothing for a context that
// composes elsewhere.
void move_input_spot(PlatWindow* root, PlatHwnd from, PlatPoint spot)
{
    if (!root || !root->xic || !root->xic_spot)
        return;
    plat_map_window_points(from, root->handle, &spot, 1);
    // X wants the spot relative to the X window, while the mapped point is relative to the client
    // area, so the client area's offset within the window is added.
    XPoint point{static_cast<short>(spot.x + root->client_in_window.left),
                 static_cast<short>(spot.y + root->client_in_window.top)};
    XVaNestedList list = XVaCreateNestedList(0, XNSpotLocation, &point, nullptr);
    XSetICValues(root->xic, XNPreeditAttributes, list, nullptr);
    XFree(list);
}

} // namespace

int32_t plat_set_caret_pos(int32_t x, int32_t y)
{
    PlatThreadQueue* queue = plat_queue_current();
    if (!queue->caret_window)
        return 0;
    const int32_t width = queue->caret.right - queue->caret.left;
    const int32_t height = queue->caret.bottom - queue->caret.top;
    // Moving keeps the caret's size. A caret of 2 by 16 moved to (10, 20) becomes (10, 20, 12,
    // 36), and the input spot is put at its lower left corner, (10, 36).
    queue->caret = PlatRect{x, y, x + width, y + height};
    // The input method's spot follows the caret.
    if (PlatWindow* window = plat_window_from_handle(queue->caret_window))
        move_input_spot(plat_root_window(window), queue->caret_window, PlatPoint{x, y + height});
    return 1;
}

int32_t plat_get_caret_pos(PlatPoint* point)
{
    PlatThreadQueue* queue = plat_queue_current();
    if (!point || !queue->caret_window)
        return 0;
    *point = PlatPoint{queue->caret.left, queue->caret.top};
    return 1;
}

// Takes back one hide. Hides add up, so two calls to plat_hide_caret need two shows; extra shows
// stop at 0 and cannot be saved up against a later hide. A null window means whichever window owns
// the caret, and another window's handle is refused.
int32_t plat_show_caret(PlatHwnd hwnd)
{
    PlatThreadQueue* queue = plat_queue_current();
    if (!queue->caret_window || (hwnd && hwnd != queue->caret_window))
        return 0;
    if (queue->caret_hidden > 0)
        queue->caret_hidden--;
    return 1;
}

int32_t plat_hide_caret(PlatHwnd hwnd)
{
    PlatThreadQueue* queue = plat_queue_current();
    if (!queue->caret_window || (hwnd && hwnd != queue->caret_window))
        return 0;
    queue->caret_hidden++;
    return 1;
}

uint32_t plat_get_caret_blink_time()
{
    return 530;
}

uint32_t plat_get_double_click_time()
{
    return 500;
}

// Starts, cancels or queries hover and leave tracking. The flags live in the window, while the
// hover timer and its window live in the queue, so a thread times one hover at a time and a new
// request takes over the timer.
int32_t plat_track_mouse_event(PlatTrackMouseEvent* track)
{
    if (!track || track->size != sizeof(PlatTrackMouseEvent)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    PlatThreadQueue* queue = plat_queue_current();
    if (track->flags & PLAT_TME_QUERY) {
        // A query describes the window under the pointer, not one named by the caller, and
        // overwrites the caller's structure.
        PlatWindow* window = plat_window_from_handle(queue->pointer_window);
        track->flags = window ? window->track_flags : 0;
        track->track = window && window->track_flags ? window->handle : nullptr;
        track->hover_time = window ? window->hover_time : 0;
        return 1;
    }
    PlatWindow* window;
    if (!queue_of_window(track->track, &window))
        return 0;
    const uint32_t kinds = track->flags & (PLAT_TME_HOVER | PLAT_TME_LEAVE);
    if (track->flags & PLAT_TME_CANCEL) {
        // Only the kinds named in the call are cancelled; the other one stays requested.
        window->track_flags &= ~kinds;
        if ((kinds & PLAT_TME_HOVER) && queue->hover_window == track->track)
            queue->hover_window = nullptr;
        return 1;
    }
    window->track_flags |= kinds;
    if (kinds & PLAT_TME_HOVER) {
        window->hover_time = track->hover_time == PLAT_HOVER_DEFAULT ? 400 : track->hover_time;
        queue->hover_window = track->track;
        // The rest is measured from the pointer's position and the time of this call, even if the
        // pointer has been still for longer.
        queue->hover_point = queue->pointer;
        queue->hover_since = plat_monotonic_ms();
    }
    // Asking for a leave while the pointer is elsewhere gets it at once.
    if ((kinds & PLAT_TME_LEAVE) && queue->display && queue->pointer_window != track->track) {
        // The request is used up by this immediate message, so the flag is removed to keep a later
        // leave event from reporting it a second time.
        window->track_flags &= ~PLAT_TME_LEAVE;
        plat_queue_post_input(queue, PlatMsg{track->track, PLAT_WM_MOUSELEAVE, 0, 0, plat_get_tick_count(), queue->pointer});
    }
    return 1;
}

int32_t plat_get_cursor_pos(PlatPoint* point)
{
    if (!point) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    PlatThreadQueue* queue = plat_queue_current();
    if (queue->display) {
        ::Window root, child;
        int root_x, root_y, x, y;
        unsigned mask;
        // The query also refreshes the stored position. It fails when the pointer is on another
        // screen, and the last known position is then returned.
        if (XQueryPointer(queue->display, DefaultRootWindow(queue->display), &root, &child, &root_x, &root_y, &x, &y,
                          &mask))
            queue->pointer = PlatPoint{root_x, root_y};
    }
    *point = queue->pointer;
    return 1;
}

int32_t plat_set_cursor_pos(int32_t x, int32_t y)
{
    PlatThreadQueue* queue = plat_queue_current();
    // Stored at once, so that code reading the position before the resulting motion event arrives
    // already sees the new place.
    queue->pointer = PlatPoint{x, y};
    if (queue->display) {
        XWarpPointer(queue->display, None, DefaultRootWindow(queue->display), 0, 0, 0, 0, x, y);
        XFlush(queue->display);
    }
    return 1;
}

int32_t plat_message_beep(uint32_t)
{
    PlatThreadQueue* queue = plat_queue_current();
    if (queue->display) {
        XkbBell(queue->display, None, 0, None);
        XFlush(queue->display);
    }
    return 1;
}

// The context a window's text goes through: its top-level's (the value
// names that top-level).
PlatHimc plat_imm_get_context(PlatHwnd hwnd)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return nullptr;
    PlatWindow* root = plat_root_window(window);
    return root && root->xic ? static_cast<PlatHimc>(root->handle) : nullptr;
}

int32_t plat_imm_release_context(PlatHwnd, PlatHimc)
{
    return 1;
}

// Associations are not changed: the given context is ignored and the window's current one is
// returned as the previous one.
PlatHimc plat_imm_associate_context(PlatHwnd hwnd, PlatHimc)
{
    return plat_imm_get_context(hwnd);
}

int32_t plat_imm_associate_context_ex(PlatHwnd hwnd, PlatHimc, uint32_t)
{
    return plat_window_checked(hwnd) ? 1 : 0;
}

int32_t plat_imm_get_composition_string_w(PlatHimc context, uint32_t index, void* buffer, uint32_t size)
{
    return plat_x_composition_string(plat_window_from_handle(static_cast<PlatHwnd>(context)), index, buffer, size);
}

namespace {

// One composition form for each thread, shared by all its contexts: setting it for one top-level
// also changes what a query for another returns.
thread_local PlatCompositionForm t_composition{};

} // namespace

int32_t plat_imm_set_composition_window(PlatHimc context, const PlatCompositionForm* form)
{
    PlatWindow* root = plat_window_checked(static_cast<PlatHwnd>(context));
    if (!root || !root->xic || !form)
        return 0;
    t_composition = *form;
    // The position is in the client coordinates of the window that has the
    // keyboard focus, when it lies in this top-level.
    PlatHwnd from = root->handle;
    // The focus window is used only if it lies in this top-level; otherwise the position is taken
    // as relative to the top-level itself.
    if (PlatWindow* focus = plat_window_from_handle(plat_queue_current()->focus); focus && plat_root_window(focus) == root)
        from = focus->handle;
    move_input_spot(root, from, form->current_pos);
    return 1;
}

int32_t plat_imm_get_composition_window(PlatHimc context, PlatCompositionForm* form)
{
    if (!context || !form)
        return 0;
    *form = t_composition;
    return 1;
}

int32_t plat_imm_set_composition_font_w(PlatHimc, const void*)
{
    // NOT SERVED: the input method draws with its own font.
    return 0;
}

// Climbs the parent chain to the top-level window; null gives null. A parent handle that no longer
// resolves ends the climb, and the last window reached is returned, so a non-null argument gives a
// non-null result.
PlatWindow* plat_root_window(PlatWindow* window)
{
    while (window && window->parent) {
        PlatWindow* parent = plat_window_from_handle(window->parent);
        if (!parent)
            break;
        window = parent;
    }
    return window;
}
