// The cached platform settings with their option-switch overrides, the
// look-and-feel and graphics kind, and the platform answers asked through
// the system settings row of the display kind.
#include "ui/kernel/krn_settings.h"

#include <initializer_list>

#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_switches.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

using SlotFn = int32_t (*)(const ui_system_settings_table& row);

// An overridable setting: its switch, how its value reads, its cache and
// the platform slot that answers without the switch.
struct cached_setting {
    ui_hidden_name name;
    bool t_switch; // on/off by the first letter, else a number
    SlotFn slot;
    // Holds -1 while unread, -2 once the switch is known to be absent, and otherwise the switch's
    // own value. The platform's answer is not stored here, so without a switch the slot is asked
    // on each call.
    int32_t cache;
};

constexpr ui_hidden_name kDoubleClickSwitch = ui_hide_name("UI_DOUBLE_CLICK_TIME");
constexpr ui_hidden_name kCaretBlinkSwitch = ui_hide_name("UI_CARET_BLINK_TIME");
constexpr ui_hidden_name kMenuShowDelaySwitch = ui_hide_name("UI_MENU_SHOW_DELAY");
constexpr ui_hidden_name kOverlayPlaneSwitch = ui_hide_name("UI_OVERLAY_PLANE");
constexpr ui_hidden_name kDragFullWindowsSwitch = ui_hide_name("UI_DRAG_FULL_WINDOWS");
constexpr ui_hidden_name kSnapSwitch = ui_hide_name("UI_SNAP_TO_DEFAULT_BUTTON");
constexpr ui_hidden_name kMouseVanishSwitch = ui_hide_name("UI_MOUSE_VANISH");
constexpr ui_hidden_name kDropShadowSwitch = ui_hide_name("UI_DROP_SHADOW");
constexpr ui_hidden_name kMenuDropRightSwitch = ui_hide_name("UI_MENU_DROP_RIGHT");
constexpr ui_hidden_name kMenuDropLeftSwitch = ui_hide_name("UI_MENU_DROP_LEFT");
constexpr ui_hidden_name kMenuGrabSwitch = ui_hide_name("UI_NO_MENU_GRAB");
constexpr ui_hidden_name kLookSwitch = ui_hide_name("UI_LOOK_AND_FEEL");
constexpr ui_hidden_name kReversePlacementSwitch = ui_hide_name("UI_REVERSE_PLACEMENT");

// These values index s_settings, so their order must match its rows; SETTING_COUNT has to stay
// last because it sizes the table and the reset loop runs over it.
enum SettingIndex {
    DOUBLE_CLICK,
    CARET_BLINK,
    MENU_SHOW_DELAY,
    OVERLAY_PLANE,
    DRAG_FULL_WINDOWS,
    SNAP_TO_DEFAULT,
    MOUSE_VANISH,
    SETTING_COUNT,
};

// One row per SettingIndex value, in the same order. The lambdas capture nothing, which lets them
// convert to the plain function pointer SlotFn. The closing -1 is UI_SETTING_UNREAD, so the first
// read looks for the switch.
cached_setting s_settings[SETTING_COUNT] = {
    {kDoubleClickSwitch, false, [](const ui_system_settings_table& row) { return row.double_click_time(); }, -1},
    {kCaretBlinkSwitch, false, [](const ui_system_settings_table& row) { return row.caret_blink_time(); }, -1},
    {kMenuShowDelaySwitch, false, [](const ui_system_settings_table& row) { return row.menu_show_delay(); }, -1},
    {kOverlayPlaneSwitch, true, [](const ui_system_settings_table& row) { return row.overlay_plane(); }, -1},
    {kDragFullWindowsSwitch, true, [](const ui_system_settings_table& row) { return row.drag_full_windows(); }, -1},
    {kSnapSwitch, true, [](const ui_system_settings_table& row) { return row.snap_to_default_button(); }, -1},
    {kMouseVanishSwitch, true, [](const ui_system_settings_table& row) { return row.mouse_vanish(); }, -1},
};

int32_t s_drop_shadow = UI_SETTING_UNREAD;
int32_t s_menu_drop_alignment = UI_SETTING_UNREAD;
int32_t s_menu_grab = UI_SETTING_UNREAD;
int32_t s_look = UI_SETTING_UNREAD;
// A negative kind means not yet known; _ui_get_platform_look then asks the row and stores the
// answer here.
int32_t s_graphics_kind = -1;
int32_t s_switch_set = UI_SETTING_UNREAD;
int32_t s_scrollbar_width = UI_SETTING_UNREAD;
int32_t s_input_layout = -1;

// Without a row the answer is 0, so callers need no null check of their own. The slot itself is
// called without a test, so settings whose slot may be null, such as the drop shadow, check it
// themselves.
int32_t ask_row(SlotFn slot)
{
    const ui_system_settings_table* row = _ui_settings_row();
    return row != nullptr ? slot(*row) : 0;
}

// The switch is looked up once and its outcome kept. A switch value of 400 for the double-click
// time is cached and returned from then on, while a missing switch caches -2 and sends this and
// later calls to the platform slot.
int32_t read_setting(cached_setting& setting)
{
    if (setting.cache == UI_SETTING_UNREAD) {
        const char* value = _ui_getenv_hidden(setting.name);
        if (value == nullptr)
            setting.cache = UI_SETTING_ASK_PLATFORM;
        else
            setting.cache = setting.t_switch ? krn_switch_is_true(value) : krn_switch_number(value);
    }
    return setting.cache == UI_SETTING_ASK_PLATFORM ? ask_row(setting.slot) : setting.cache;
}

// Serves the log line only; any look other than the two named, UI_LOOK_NONE included, reads as
// "no-graphics".
const char* look_name(int32_t look)
{
    switch (look) {
    case UI_LOOK_WIN98: return "Windows 98";
    case UI_LOOK_WINXP: return "Windows XP";
    default: return "no-graphics";
    }
}

// The default word completes the log sentence, which then reads "Using no graphics".
const char* graphics_name(int32_t kind)
{
    switch (kind) {
    case 7: return "OpenGL";
    case 8: return "X Windows";
    case 9: return "Windows GDI";
    case 10: return "Direct3D";
    case 13: return "Cocoa";
    default: return "no";
    }
}

} // namespace

// ---- Option switch values -----------------------------------------------------------

int32_t krn_switch_is_true(const char* value)
{
    // Only the first letter counts: "true" and "T" give 1, while "1", "yes", an empty text and
    // null give 0.
    return value != nullptr && (value[0] == 'T' || value[0] == 't') ? 1 : 0;
}

// Reads optional blanks, one sign and then digits up to the first other character, so " -12ab"
// gives -12 and a text without digits gives 0. The pointer must not be null; read_setting calls
// this only after its own null test.
int32_t krn_switch_number(const char* value)
{
    const char* p = value;
    while (*p == ' ' || *p == '\t')
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int64_t number = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Once the number has passed INT32_MAX further digits are skipped but still consumed. The
        // largest value reachable is thus about ten times INT32_MAX, which a 64-bit word holds
        // easily.
        if (number <= INT32_MAX)
            number = number * 10 + (*p - '0');
    }
    // Clamping comes before the sign is applied, so "99999999999" gives 2147483647 and
    // "-99999999999" gives -2147483647, both of which fit the cast.
    if (number > INT32_MAX)
        number = INT32_MAX;
    return static_cast<int32_t>(negative ? -number : number);
}

const ui_system_settings_table* _ui_settings_row()
{
    // The row is looked up afresh on each call and not kept, so a change of the display kind shows
    // in the next question to the platform.
    return _ui_system_settings(_ui_get_display_kind());
}

// ---- Overridable settings ------------------------------------------------------------

int32_t _ui_get_double_click_time()
{
    return read_setting(s_settings[DOUBLE_CLICK]);
}

int32_t _ui_get_caret_blink_time()
{
    return read_setting(s_settings[CARET_BLINK]);
}

int32_t _ui_get_menu_show_delay()
{
    return read_setting(s_settings[MENU_SHOW_DELAY]);
}

int32_t _ui_use_overlay_plane()
{
    return read_setting(s_settings[OVERLAY_PLANE]);
}

int32_t _ui_get_drag_full_windows()
{
    return read_setting(s_settings[DRAG_FULL_WINDOWS]);
}

int32_t _ui_get_snap_to_default_button()
{
    return read_setting(s_settings[SNAP_TO_DEFAULT]);
}

int32_t _ui_get_mouse_vanish()
{
    return read_setting(s_settings[MOUSE_VANISH]);
}

// Does not go through read_setting because this slot may be null, which ask_row does not test for.
int32_t _ui_get_drop_shadow()
{
    const ui_system_settings_table* row = _ui_settings_row();
    // The first call settles the source: the switch's value, the platform when its slot exists, or
    // a fixed 0 when there is nothing to ask.
    if (s_drop_shadow == UI_SETTING_UNREAD) {
        const char* value = _ui_getenv_hidden(kDropShadowSwitch);
        if (value != nullptr)
            s_drop_shadow = krn_switch_is_true(value);
        else
            s_drop_shadow = row != nullptr && row->drop_shadow != nullptr ? UI_SETTING_ASK_PLATFORM : 0;
    }
    if (s_drop_shadow != UI_SETTING_ASK_PLATFORM)
        return s_drop_shadow;
    // The row is fetched anew on each call, so the slot is tested again here although the first
    // call had found one.
    return row != nullptr && row->drop_shadow != nullptr ? row->drop_shadow() : 0;
}

int32_t _ui_get_menu_drop_alignment()
{
    if (s_menu_drop_alignment == UI_SETTING_UNREAD) {
        // Both switches count by being set, whatever their text. The right one is tested first and
        // so wins when both are set.
        if (_ui_getenv_hidden(kMenuDropRightSwitch) != nullptr)
            s_menu_drop_alignment = 1;
        else if (_ui_getenv_hidden(kMenuDropLeftSwitch) != nullptr)
            s_menu_drop_alignment = 0;
        else
            s_menu_drop_alignment = UI_SETTING_ASK_PLATFORM;
    }
    if (s_menu_drop_alignment != UI_SETTING_ASK_PLATFORM)
        return s_menu_drop_alignment;
    return ask_row([](const ui_system_settings_table& row) { return row.menu_drop_alignment(); });
}

int _ui_get_menu_grab()
{
    if (s_menu_grab == UI_SETTING_UNREAD) {
        const char* value = _ui_getenv_hidden(kMenuGrabSwitch);
        const char first = value != nullptr ? value[0] : '\0';
        // The switch is worded as a negation, so a value starting with T or Y turns the grab off;
        // any other value, or no switch, leaves it on.
        s_menu_grab = first == 'T' || first == 't' || first == 'Y' || first == 'y' ? 0 : 1;
    }
    // Tutorial playback overrides the answer without touching the cache, so the stored grab
    // applies again when the playback ends.
    if (_ui_krn_trail_is_playing() && _ui_krn_trail_tutorial_mode())
        return 0;
    return s_menu_grab;
}

int _ui_set_menu_grab(int32_t grab)
{
    // Reading first makes the switch take effect before it is replaced; the stored value then
    // stands in for the switch. During tutorial playback the answer is 0 whatever was stored.
    const int previous = _ui_get_menu_grab();
    s_menu_grab = grab;
    return previous;
}

// Settles the look once and logs it once. The platform look is asked first for its side effect: it
// fills the graphics kind and logs it ahead of the look.
int32_t _ui_get_look_and_feel()
{
    if (s_look != UI_SETTING_UNREAD)
        return s_look;
    (void)_ui_get_platform_look();
    int32_t look = ask_row([](const ui_system_settings_table& row) { return row.look_and_feel(); });
    const char* value = _ui_getenv_hidden(kLookSwitch);
    // The comparison ignores case, so "winxp" selects UI_LOOK_WINXP. An empty or unknown name
    // leaves the platform's answer in place.
    if (value != nullptr && value[0] != '\0') {
        if (btk_strcasecmp(value, "WinXP") == 0)
            look = UI_LOOK_WINXP;
        else if (btk_strcasecmp(value, "Win98") == 0)
            look = UI_LOOK_WIN98;
    }
    s_look = look;
    uimsg_info(UIMSG_UI_INTERNAL, "Using %s look-and-feel", look_name(look));
    return s_look;
}

int32_t _ui_get_switch_set()
{
    // Being set is enough; the switch's text is not read.
    if (s_switch_set == UI_SETTING_UNREAD)
        s_switch_set = _ui_getenv_hidden(kReversePlacementSwitch) != nullptr ? 1 : 0;
    return s_switch_set;
}

// ---- Platform answers ------------------------------------------------------------------

int32_t _ui_get_platform_look()
{
    // A kind stored earlier through _ui_set_graphics_kind is returned as it is, with no question
    // to the row and no log line. Without a row nothing is stored, so a later call tries again.
    if (s_graphics_kind < 0) {
        const ui_system_settings_table* row = _ui_settings_row();
        if (row == nullptr)
            return -1;
        _ui_set_graphics_kind(row->platform_look());
        uimsg_info(UIMSG_UI_INTERNAL, "Using %s graphics", graphics_name(s_graphics_kind));
    }
    return s_graphics_kind;
}

void _ui_set_graphics_kind(int32_t kind)
{
    s_graphics_kind = kind;
}

int _ui_get_drag_threshold(ui_rect* rectangle)
{
    const ui_system_settings_table* row = _ui_settings_row();
    return row != nullptr && rectangle != nullptr ? row->drag_rect(rectangle) : -1;
}

int32_t krn_get_display_device_kind()
{
    const ui_system_settings_table* row = _ui_settings_row();
    // The mask drops the higher bits of the configuration word: 0x0112 gives 0x12, which is 18.
    return row != nullptr ? row->display_config() & 0xFF : -1;
}

int _ui_get_menu_metrics(int32_t* bar_height, int32_t* check_width, int32_t* check_height)
{
    // Presetting the outputs gives callers -1 in each one they passed even when there is no row to
    // fill them. Null outputs are skipped here but handed on to the slot as they are.
    for (int32_t* output : {bar_height, check_width, check_height}) {
        if (output != nullptr)
            *output = -1;
    }
    const ui_system_settings_table* row = _ui_settings_row();
    return row != nullptr ? row->menu_metrics(bar_height, check_width, check_height) : -1;
}

int32_t _ui_get_scrollbar_width()
{
    if (s_scrollbar_width == UI_SETTING_UNREAD) {
        const ui_system_settings_table* row = _ui_settings_row();
        // The -1 is returned without being cached, so the width is asked again once a row exists.
        if (row == nullptr)
            return -1;
        s_scrollbar_width = row->scrollbar_width();
    }
    return s_scrollbar_width;
}

int _ui_get_platform_effect(int32_t kind, int32_t* slide, int32_t* fade)
{
    int32_t slide_value = 0;
    int32_t fade_value = 0;
    const ui_system_settings_table* row = _ui_settings_row();
    // The slot writes into locals, so it gets valid pointers even when the caller passes null for
    // an output. What it wrote is copied out even if it answers 0.
    const int on = row != nullptr && row->effect != nullptr && row->effect(kind, &slide_value, &fade_value) != 0;
    if (slide != nullptr)
        *slide = slide_value;
    if (fade != nullptr)
        *fade = fade_value;
    return on ? 1 : 0;
}

int32_t _ui_platform_query(int32_t query)
{
    const ui_system_settings_table* row = _ui_settings_row();
    return row != nullptr && row->platform_query != nullptr ? row->platform_query(query) : -1;
}

int32_t _ui_get_keyboard_layout()
{
    const ui_system_settings_table* row = _ui_settings_row();
    return row != nullptr ? row->keyboard_language() : -1;
}

int _ui_activate_keyboard_layout(int32_t language)
{
    const ui_system_settings_table* row = _ui_settings_row();
    return row != nullptr ? row->activate_keyboard_layout(language) : -1;
}

int32_t _ui_get_input_layout()
{
    return s_input_layout;
}

// Only remembers the value for _ui_get_input_layout; the platform's layout is changed by
// _ui_activate_keyboard_layout, which in turn leaves this word alone.
int _ui_set_input_layout(int32_t language)
{
    s_input_layout = language;
    return 0;
}

// Puts back the same start values the definitions above use, so a new cache has to be added here
// too. Only the cache field of each table row changes; switch and slot stay.
void krn_settings_reset_cached()
{
    for (cached_setting& setting : s_settings)
        setting.cache = UI_SETTING_UNREAD;
    s_drop_shadow = UI_SETTING_UNREAD;
    s_menu_drop_alignment = UI_SETTING_UNREAD;
    s_menu_grab = UI_SETTING_UNREAD;
    s_look = UI_SETTING_UNREAD;
    s_graphics_kind = -1;
    s_switch_set = UI_SETTING_UNREAD;
    s_scrollbar_width = UI_SETTING_UNREAD;
    s_input_layout = -1;
}
