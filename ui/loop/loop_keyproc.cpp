// This module implements key processing: the keyboard-macro hooks, the
// order in which a key press is offered to the revert-focus component,
// mnemonics, focus movement, the default button, F6 and accelerators, and
// the shortcut display.
#include "ui/loop/loop_keyproc.h"

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_getenv.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/internal/loop_support.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_global.h"
#include "ui/loop/loop_keys.h"
#include "ui/platform/plat_anim.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

constexpr int32_t ACTION_KEY = 34;
constexpr int32_t ATTR_KEYBOARD_INPUT = 201;
constexpr int32_t ATTR_RESIZED = 784;
constexpr int32_t ATTR_ALPHA_VALUE = 527;
constexpr int32_t OP_INSERT_KEY = 2173;
constexpr int32_t OP_ADD_COMPONENT = 2053;
constexpr int32_t OP_SET_TIMER_ACTION = 2369;
constexpr int32_t GLOBAL_ACTION_SHORTCUT = 92;
constexpr int32_t SHORTCUT_DELAY = 2000;
constexpr int32_t FADE_EASING = 14;
constexpr int32_t FADE_DURATION = 1000;
constexpr int32_t FADE_FRAMES = 20;

// Attributes of the shortcut display.
enum : int32_t {
    ATTR_DIALOG_STYLE = 16,
    ATTR_DECORATED = 34,
    ATTR_START_LOCATION = 35,
    ATTR_AUTO_FOCUS = 181,
    ATTR_TRAIL_OUTPUT = 203,
    ATTR_SYSTEM_MENU_BUTTON = 239,
    ATTR_TITLE_BAR = 244,
    ATTR_TOOL_STYLE = 385,
    ATTR_GRID_ROW = 429,
    ATTR_GRID_COL = 430,
    ATTR_ALWAYS_ON_TOP = 476,
    ATTR_CLOSE_BUTTON = 532,
    ATTR_STYLE_PART = 537,
    ATTR_ALWAYS_ABOVE_MENUS = 563,
    ATTR_TASK_BAR_BUTTON = 568,
};
// The name of style part 197, the balloon with its stem below.
constexpr char kBalloonPart[] = "BalloonDownLeft";
// Counts UTF-16 units including the terminator, so append_wide puts at most 511 units of text into
// the label.
constexpr size_t LABEL_UNITS = 512;

constexpr ui_hidden_name kShortcutDisplaySwitch = ui_hide_name("UI_SHOW_SHORTCUT_KEYS");

using MacroInputFn = int();
using MacroClearFn = int();
using MacroProcessFn = int(db_handle component, int32_t key_code);

// A hook looked up once: found or known to be unbound.
template <typename Fn>
struct bound_hook {
    // Stays true after a failed lookup too, so a hook bound after its first use goes unseen until
    // _ui_keyproc_reset.
    bool looked = false;
    Fn* function = nullptr;

    // The name matters on the first call alone; later calls return the remembered pointer, which
    // is null for an unbound hook, so callers must test it.
    Fn* get(const char* name)
    {
        if (!looked) {
            looked = true;
            function = _ui_loop_bound<Fn>(name);
        }
        return function;
    }
};

// All state of this module sits in one aggregate so that _ui_keyproc_reset can clear it by a
// single assignment. A new field needs a default value that is right for a fresh start.
struct keyproc_state {
    bound_hook<MacroInputFn> input;
    bound_hook<MacroClearFn> clear;
    bound_hook<MacroProcessFn> process;
    bool offering = false;       // guard of the revert-focus offer
    bool registered = false;     // the first key has been processed
    int32_t displays = 0;        // shortcut displays made so far
};

keyproc_state s_keyproc;

uint32_t modifiers_of(uint32_t key)
{
    return key & UI_KEY_MODIFIER_MASK;
}

// The classes on which a bare letter may act as a mnemonic. For any other class the letter is left
// unconsumed by plain_mnemonic.
bool plain_mnemonic_class(db_handle component)
{
    switch (_ui_krn_get_class_id(component)) {
    case KRN_CLASS_CASCADE_BUTTON:
    case KRN_CLASS_CHECK_BUTTON:
    case KRN_CLASS_PUSH_BUTTON:
    case KRN_CLASS_RADIO_GROUP:
    case KRN_CLASS_STD_BUTTON:
        return true;
    default:
        return false;
    }
}

// Focus cues come on for every caller; the mnemonic cues are added only where the key acts as a
// mnemonic.
void show_cues(db_handle component, bool mnemonic)
{
    if (mnemonic)
        (void)_ui_device_show_mnemonic_cues(component, 1);
    (void)_ui_device_show_focus_cues(component, 1);
}

// The kernel's dispatch answers 0 for success. The result is turned round here so that 1 means
// consumed, as in the other helpers of this file.
int accelerator_dispatch(db_handle component, uint32_t key)
{
    return _ui_krn_accelerator_dispatch(component, static_cast<int32_t>(key)) == 0 ? 1 : 0;
}

// Step 7: a letter on a button acts as the Alt mnemonic of the letter.
int plain_mnemonic(db_handle component, uint32_t key, int plain)
{
    // Only the second pass of _ui_component_key_input sets plain. A modified key is refused here,
    // so callers may pass any key on to this function as their last resort.
    if (plain != 1 || modifiers_of(key) != 0 || !_ui_loop_live(component) || !plain_mnemonic_class(component))
        return 0;
    // The kernel's mnemonic functions are asked with the Alt bit set, so a bare S (number 83) is
    // looked up as Alt+S.
    const auto alt_key = static_cast<int32_t>(key | UI_KEY_ALT);
    db_handle found = DB_HANDLE_ERROR;
    int duplicate = 0;
    // The match is found before anything is shown or dispatched. A target that is no longer live,
    // is a menu bar or has a zero ATTR_RESIZED (also the default when unset) rejects the letter.
    if (_ui_krn_has_mnemonic(component, alt_key) != 1 ||
        _ui_krn_find_mnemonic(component, alt_key, &found, &duplicate) != 1 || !_ui_loop_live(found) ||
        _ui_krn_get_class_id(found) == KRN_CLASS_MENU_BAR || _ui_loop_int_attr(found, ATTR_RESIZED, 0) == 0)
        return 0;
    show_cues(component, true);
    return _ui_krn_mnemonic_dispatch(component, alt_key, &found) == 1 ? 1 : 0;
}

// Step 6: a key that may be an accelerator.
int generic_key(db_handle component, uint32_t key, int plain)
{
    // A text key must stay available for typing: with keyboard navigation off, or while a keyboard
    // macro takes input, it skips the accelerators. Ctrl+S is not a text key and goes on to them.
    if (_ui_key_is_text_key(key) != 0 && (_ui_krn_get_keyboard_navigation() == 0 || _ui_keyboard_macro_input() != 0))
        return plain_mnemonic(component, key, plain);
    // With neither a character nor a key number, as for Shift held alone, there is nothing to
    // match an accelerator against.
    if ((key & (UI_KEY_CHAR_MASK | UI_KEY_NUMBER_MASK)) == 0)
        return plain_mnemonic(component, key, plain);
    // The check decides only whether the cues appear; the dispatch below is tried whatever its
    // answer.
    if (_ui_krn_has_accelerator(component, static_cast<int32_t>(key)) == 1)
        show_cues(component, false);
    return accelerator_dispatch(component, key) == 1 ? 1 : plain_mnemonic(component, key, plain);
}

// Like the end of generic_key but without its text-key test. Bare Enter and bare arrows count as
// text keys, so Enter and F6, which settle their accelerator rules themselves, come here.
int accelerator_or_plain(db_handle component, uint32_t key, int plain)
{
    return accelerator_dispatch(component, key) == 1 ? 1 : plain_mnemonic(component, key, plain);
}

void register_shortcut_display()
{
    if (s_keyproc.registered)
        return;
    // Set before the switch is read, so the environment is consulted once, whatever it holds,
    // until the next reset.
    s_keyproc.registered = true;
    // Only the first letter counts: "true" and "T" turn the display on, "1" and "yes" do not.
    const char* value = _ui_getenv_hidden(kShortcutDisplaySwitch);
    if (value != nullptr && (value[0] == 'T' || value[0] == 't'))
        (void)_ui_krn_global_add_action(GLOBAL_ACTION_SHORTCUT, _ui_show_shortcut, 0, 0);
}

// One fade step of a shortcut display (its name is the animation's data).
int fade_step(int32_t value, void* data)
{
    // The name is a heap copy made by _ui_show_shortcut and owned by the fade until its last step.
    // A value above 0 sets the new alpha and returns 1; 0 ends the display and returns 0.
    auto* name = static_cast<char*>(data);
    if (value > 0) {
        const ui_attr_slot list[] = {ATTR_ALPHA_VALUE, value, 0};
        (void)ui_vmodify(name, name, list);
        return 1;
    }
    (void)ui_destroy_device(name);
    // Freed after the destroy call, which still needs the name. No step may run with this pointer
    // afterwards.
    freemem(name);
    return 0;
}

// The display's delay ran out: fade it away.
int start_fade(intptr_t data, intptr_t)
{
    auto* name = reinterpret_cast<char*>(data);
    // The alpha runs from 255 down to 0. If the animation cannot start, the final step is run
    // directly, since otherwise the display would stay up and its name would leak.
    if (uiplat::_ui_anim_start(FADE_EASING, 255, 0, FADE_DURATION, FADE_FRAMES, fade_step, name) == nullptr)
        (void)fade_step(0, name);
    return 0;
}

// Appends text to the label, keeping room for its end.
void append_wide(char16_t* label, size_t* used, const char16_t* text)
{
    // The caller keeps *used below LABEL_UNITS. Text that does not fit is cut: copying stops at
    // 511 units, which leaves index 511 for the terminator.
    for (; *text != u'\0' && *used + 1 < LABEL_UNITS; ++text)
        label[(*used)++] = *text;
    label[*used] = u'\0';
}

} // namespace

// ---- Keyboard-macro hooks ------------------------------------------------------------------------

int _ui_keyboard_macro_input()
{
    MacroInputFn* hook = s_keyproc.input.get("_ui_keyboard_macro_input");
    // An unbound hook means no macro input, so keys take their normal path.
    return hook != nullptr && hook() != 0 ? 1 : 0;
}

int _ui_keyboard_macro_clear()
{
    MacroClearFn* hook = s_keyproc.clear.get("_ui_keyboard_macro_clear");
    // Here an unbound hook gives 1, unlike the other two hooks; only a bound hook that answers 0
    // yields 0.
    return hook != nullptr && hook() == 0 ? 0 : 1;
}

int _ui_keyboard_macro_process(db_handle component, int32_t key_code)
{
    MacroProcessFn* hook = s_keyproc.process.get("_ui_keyboard_macro_process");
    return hook != nullptr && hook(component, key_code) != 0 ? 1 : 0;
}

// ---- Key processing ------------------------------------------------------------------------------

void _ui_component_key_input(db_handle component, int32_t key_code)
{
    const uint32_t number = ui_key_number(static_cast<uint32_t>(key_code));
    // The range test relies on the four arrow numbers being consecutive (4 to 7 in the key table
    // of loop_keys.cpp).
    const bool moves = (number >= UI_KEY_LEFT && number <= UI_KEY_DOWN) || number == UI_KEY_TAB;
    // Movement keys get one pass and end here even if nothing consumed them. During macro input
    // they fall through instead, so that the macro hook can receive them.
    if (moves && _ui_keyboard_macro_input() == 0) {
        (void)_ui_process_key(component, key_code, 0);
        return;
    }
    // The macro hook sees the key only after normal processing has refused it, and a key taken by
    // either ends here.
    if (_ui_process_key(component, key_code, 0) == 1 || _ui_keyboard_macro_process(component, key_code) == 1)
        return;
    // The second pass, with plain set, is for unclaimed character keys. S (83) on a push button
    // gets there and may act as Alt+S; Esc (1), F5 (19) and anything with Ctrl or Alt stop here.
    if ((static_cast<uint32_t>(key_code) & (UI_KEY_CTRL | UI_KEY_ALT)) != 0 || number < 32)
        return;
    (void)_ui_process_key(component, key_code, 1);
}

int _ui_process_key(db_handle component, int32_t key_code, int plain)
{
    // Done before the key is handled, so that the very first shortcut can already be displayed.
    register_shortcut_display();
    auto key = static_cast<uint32_t>(key_code);
    // A modifier pressed alone has no character and no number. It is kept from the revert-focus
    // component, as is any key while a trail is playing.
    const bool bare_modifier = (key & (UI_KEY_CHAR_MASK | UI_KEY_NUMBER_MASK)) == 0 && modifiers_of(key) != 0;
    if (_ui_krn_trail_is_playing() == 0 && !bare_modifier && _ui_offer_key_to_revert_focus(component, key_code) == 1)
        return 1;
    const bool keypad = (key & UI_KEY_KEYPAD) != 0;
    // The keypad bit is cleared so that keypad and main keys match the same mnemonics and
    // accelerators. It is remembered above for the Alt case, and the revert-focus component has
    // already seen the unchanged code.
    key &= ~UI_KEY_KEYPAD;
    const uint32_t number = ui_key_number(key);
    const uint32_t modifiers = modifiers_of(key);
    // Alt must be the sole modifier and the key a character key. Alt+F4 has number 18 and so goes
    // to the switch below, where it may be an accelerator.
    if (modifiers == UI_KEY_ALT && number >= 32) {
        show_cues(component, true);
        // Alt with keypad digits composes a character.
        if (keypad)
            return 1;
        db_handle found = DB_HANDLE_ERROR;
        if (_ui_krn_mnemonic_dispatch(component, static_cast<int32_t>(key), &found) == 1)
            return 1;
        // The key still carries Alt, which plain_mnemonic refuses, so an unmatched mnemonic comes
        // back as not consumed and no accelerator is tried.
        return plain_mnemonic(component, key, plain);
    }
    switch (number) {
    case UI_KEY_LEFT:
    case UI_KEY_RIGHT:
    case UI_KEY_UP:
    case UI_KEY_DOWN:
        show_cues(component, false);
        // The kernel answers 0 when the arrow moved the focus. With Alt held the move is skipped
        // and the arrow can only be an accelerator.
        if ((modifiers & UI_KEY_ALT) == 0 && _ui_krn_move_focus(component, static_cast<int32_t>(key)) == 0)
            return 1;
        return generic_key(component, key, plain);
    case UI_KEY_ENTER:
        show_cues(component, false);
        // Alt+Enter is left to accelerators alone. Other modified Enter keys go there only if an
        // accelerator is registered; otherwise Ctrl+Enter, say, reaches _ui_krn_process_CR like
        // plain Enter.
        if (modifiers == UI_KEY_ALT ||
            (modifiers != 0 && _ui_krn_has_accelerator(component, static_cast<int32_t>(key)) == 1))
            return accelerator_or_plain(component, key, plain);
        return _ui_krn_process_CR(component) == 1 ? 1 : plain_mnemonic(component, key, plain);
    case LOOP_KEY_NUMBER_F6:
        show_cues(component, false);
        // A registered accelerator or the application's key filter takes F6 away from focus
        // movement.
        if (_ui_krn_has_accelerator(component, static_cast<int32_t>(key)) == 1 || _ui_key_filter(key) != 0)
            return accelerator_or_plain(component, key, plain);
        if (_ui_focus_process_key(component, static_cast<int32_t>(key)) == 0)
            return 1;
        return accelerator_or_plain(component, key, plain);
    default:
        return generic_key(component, key, plain);
    }
}

int _ui_offer_key_to_revert_focus(db_handle component, int32_t key_code)
{
    // Inserting the key below runs the other component's key operation. If that leads back here,
    // the nested call declines at once instead of offering the key again without end.
    if (s_keyproc.offering)
        return 0;
    s_keyproc.offering = true;
    int taken = 0;
    const db_handle revert = _ui_krn_get_revert_focus(component);
    // The component must be live, differ from the one that got the key, have a key action set and
    // accept keyboard input, which it does unless the attribute says 0.
    if (_ui_loop_live(revert) && revert != component && _ui_krn_action_is_set(revert, ACTION_KEY) == 1 &&
        _ui_loop_int_attr(revert, ATTR_KEYBOARD_INPUT, 1) != 0) {
        ui_attr_slot arguments[] = {key_code, 0};
        (void)_ui_krn_class_do_operation(revert, OP_INSERT_KEY, arguments);
        // The key counts as taken once it has been handed over; the operation's own result is not
        // looked at.
        taken = 1;
    }
    s_keyproc.offering = false;
    return taken;
}

// ---- Shortcut display ----------------------------------------------------------------------------

int _ui_show_shortcut(intptr_t, intptr_t)
{
    const ui_shortcut_choice* choice = _ui_krn_shortcut_choice_top();
    if (choice == nullptr)
        return 0;
    const auto key = static_cast<uint32_t>(choice->key_code);
    // The text lies in a static buffer that the next _ui_key_to_text call overwrites, so it is
    // copied into the label before anything else is called.
    const char16_t* text = _ui_key_to_text(key, 0, 0);
    if (text == nullptr || text[0] == u'\0')
        return 0;
    // The same test as in _ui_process_key: Alt+F (70) is labelled a mnemonic, Alt+F4 (18) an
    // accelerator.
    const bool mnemonic = modifiers_of(key) == UI_KEY_ALT && ui_key_number(key) >= 32;
    char16_t label[LABEL_UNITS];
    size_t used = 0;
    append_wide(label, &used, u"<img src=\"UI small info image\"> ");
    append_wide(label, &used, mnemonic ? u"Mnemonic: " : u"Accelerator: ");
    // The key text goes into label markup: its own angle brackets and
    // ampersands stay text.
    for (const char16_t* at = text; *at != u'\0'; ++at) {
        const char16_t one[2] = {*at, u'\0'};
        append_wide(label, &used, *at == u'<' ? u"&lt;" : *at == u'>' ? u"&gt;" : *at == u'&' ? u"&amp;" : one);
    }

    char name[64];
    // The running number gives each display its own device name, so a new one can open while an
    // older one is still fading. It advances even if the dialog then fails to open.
    btk_snprintf(name, sizeof name, "UI Show Shortcut %d", ++s_keyproc.displays);
    const ui_attr_slot dialog[] = {
        _ui_loop_slot_of(name), _ui_loop_slot_of("Dialog"), ATTR_TRAIL_OUTPUT, 0, ATTR_AUTO_FOCUS, 2, ATTR_ALWAYS_ON_TOP, 1,
        ATTR_ALWAYS_ABOVE_MENUS, 1, ATTR_TOOL_STYLE, 1, ATTR_DECORATED, 0, ATTR_TITLE_BAR, 0,
        ATTR_SYSTEM_MENU_BUTTON, 0, ATTR_CLOSE_BUTTON, 0, ATTR_TASK_BAR_BUTTON, 0, ATTR_DIALOG_STYLE, 4,
        ATTR_STYLE_PART, _ui_loop_slot_of(kBalloonPart), ATTR_START_LOCATION, 16, 0,
    };
    if (ui_do_voperation("UI Desktop", "UI Desktop", OP_ADD_COMPONENT, dialog) != 0)
        return 0;
    const ui_attr_slot content[] = {
        _ui_loop_slot_of("x"), _ui_loop_slot_of("Label"), ATTR_GRID_ROW, 0, ATTR_GRID_COL, 0, UI_ATTR_RICH_TEXT, 2,
        UI_ATTR_LABEL, _ui_loop_slot_of(label), 0,
    };
    (void)ui_do_voperation(name, name, OP_ADD_COMPONENT, content);
    (void)ui_manage_device(name);
    // The timer and the fade outlive this function and its stack buffer, so they get a heap copy.
    // Once the timer is set, the copy belongs to start_fade and then to fade_step, which frees it.
    char* kept = cstr_dup(name);
    const ui_attr_slot timer[] = {_ui_loop_slot_of("delay"), SHORTCUT_DELAY, _ui_loop_slot_of(reinterpret_cast<void*>(start_fade)),
                                  _ui_loop_slot_of(kept), 0, 0};
    // Without a timer nothing would ever take the display down, so it is destroyed at once and the
    // copy, still owned here, is released.
    if (kept == nullptr || ui_do_voperation(name, name, OP_SET_TIMER_ACTION, timer) != 0) {
        (void)ui_destroy_device(name);
        freemem(kept);
    }
    return 0;
}

int32_t _ui_shortcut_display_count()
{
    return s_keyproc.displays;
}

void _ui_keyproc_reset()
{
    // The display counter restarts at 0 as well, and the next key processed reads the display
    // switch again.
    s_keyproc = keyproc_state{};
}
