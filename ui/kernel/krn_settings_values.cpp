// The language and its tests, the global attribute defaults, sounds,
// keyboard cues, double clicks, scaled waits, the invisible pick mode and
// the process-wide values kept with the settings.
#include "ui/kernel/krn_settings.h"

#include <initializer_list>

#include "coretools/services/ct_lang.h"
#include "coretools/services/ct_time.h"
#include "coretools/services/qor_registry.h"
#include "platform/plat_thread.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_switches.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_trace.h"

namespace {

constexpr ui_hidden_name kInvisiblePickSwitch = ui_hide_name("UI_INVISIBLE_PICK");

constexpr int32_t ATTR_EDITABLE = 14;
constexpr int32_t ATTR_HELP_TIMER = 26;
constexpr int32_t ATTR_HELP_RESET = 27;
constexpr int32_t ATTR_HELP_TYPE = 28;
constexpr int32_t ATTR_DELAY = 122;
constexpr int32_t ATTR_DISPLAY_FLAGS = 402;

// A cue shows when either of its two bits is set, but the calls here change only the switch bit.
// The other bit can therefore keep a cue visible after it has been switched off.
constexpr int32_t MNEMONIC_CUE_BITS = 0x3;
constexpr int32_t MNEMONIC_CUE_SWITCH = 0x2;
constexpr int32_t FOCUS_CUE_BITS = 0xC;
constexpr int32_t FOCUS_CUE_SWITCH = 0x8;

// The refresh flags the cue changes pass to the components.
constexpr int32_t REFRESH_FOCUS_CUES = 8;
constexpr int32_t REFRESH_MNEMONIC_CUES = 4;


// Starting from the unseen mark keeps the first language read from being reported as a change.
int32_t s_last_language = UI_LANGUAGE_UNSEEN;
// The three language answers use -1 for undecided, since 0 and 1 are both real answers.
int32_t s_rtl = -1;
int32_t s_east_asian = -1;
int32_t s_nonlatin = -1;

int32_t s_sound_enabled = 1;
bool s_sound_hook_looked_up = false;
// The application's answer, bound by name as a function of no arguments.
using SoundHookFn = int32_t();
// Stays null when the lookup finds nothing bound; the looked-up flag is what tells that case from
// one not tried yet.
SoundHookFn* s_sound_hook = nullptr;

// Here -1 means not asked yet, while 0 means the class gave no usable default, which turns scaling
// off in _ui_wait_delay.
int32_t s_delay_default = -1;

bool s_pick_mode_set = false;
int32_t s_pick_mode = 0;

int32_t s_empty_click_flag = 0;
int32_t s_dialog_offset = 0;
ui_dialog_frame_adjust s_frame_adjust = {};

// Gives an empty text for an id without an entry, so the log format gets a string to print.
const char* language_name(int32_t language)
{
    const lang_locale_t* entry = lang_locale_entry(language);
    return entry != nullptr ? entry->name : "";
}

bool one_of(int32_t value, std::initializer_list<int32_t> values)
{
    for (int32_t candidate : values) {
        if (candidate == value)
            return true;
    }
    return false;
}

// The device of a live component and its display flags (0 when it holds
// none); DB_HANDLE_ERROR without a device.
db_handle cue_device(db_handle component, int32_t* flags)
{
    *flags = 0;
    if (component == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    const db_handle device = _ui_krn_get_device(component);
    if (device == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    if (_ui_krn_has_attr(device, ATTR_DISPLAY_FLAGS) == 1)
        *flags = _ui_attr_retrieve_int(device, ATTR_DISPLAY_FLAGS);
    return device;
}

// Sets or clears the switch bit of a cue in the device's flags; 1 when
// whether the cue shows changed, 0 when not, -1 without a device.
int switch_cue(db_handle component, int32_t bits, int32_t bit, int32_t on, db_handle* device)
{
    int32_t before = 0;
    *device = cue_device(component, &before);
    if (*device == DB_HANDLE_ERROR)
        return -1;
    // Other bits of the flags are kept. With flags 0xC, switching the focus cue off leaves 0x4;
    // the word is written back, yet the result is 0 because the cue still shows. From 0x8 the same
    // call leaves 0 and returns 1.
    const int32_t after = on != 0 ? (before | bit) : (before & ~bit);
    // An unchanged word is not written, so repeating a request causes no attribute change.
    if (after != before && _ui_attr_modify_int(*device, ATTR_DISPLAY_FLAGS, after) == -1)
        return -1;
    return ((before & bits) != 0) != ((after & bits) != 0) ? 1 : 0;
}

// Prefers the kernel timer and falls back to the system clock when the timer call returns
// non-zero. Both outputs must point to valid words.
void read_clock(int32_t* seconds, int32_t* microseconds)
{
    if (_ui_krn_timer_get_time(seconds, microseconds) == 0)
        return;
    ct_timeval now{};
    (void)ct_gettimeofday(&now);
    *seconds = now.tv_sec;
    *microseconds = now.tv_usec;
}

} // namespace

// ---- Language ----------------------------------------------------------------------------

int32_t krn_watch_language(int32_t language)
{
    // The old name has to be logged before s_last_language is overwritten below. The language is
    // passed straight through, so callers can wrap their read in this call.
    if (language != s_last_language && s_last_language != UI_LANGUAGE_UNSEEN)
        uimsg_info(UIMSG_UI_INTERNAL, "Changing language from %s to %s", language_name(s_last_language),
                   language_name(language));
    s_last_language = language;
    return language;
}

int krn_language_rtl(int32_t language)
{
    return lang_is_hebrew(language) ? 1 : 0;
}

int krn_language_east_asian(int32_t language)
{
    // The right-to-left test comes first and excludes a language from this group. The ids here and
    // those in krn_language_nonlatin share no value, so a language does not pass both tests.
    return !krn_language_rtl(language) && one_of(language, {1, 6, 8, 9, 10, 11}) ? 1 : 0;
}

int krn_language_nonlatin(int32_t language)
{
    return krn_language_rtl(language) || one_of(language, {4, 13, 14, 15, 16, 17, 18, 20}) ? 1 : 0;
}

int32_t _ui_get_language()
{
    return krn_watch_language(lang_get_language());
}

int _ui_language_is_rtl()
{
    // Later language changes do not alter the answer until a reset. Going through _ui_get_language
    // also records the language as seen and may log a change.
    if (s_rtl == -1)
        s_rtl = krn_language_rtl(_ui_get_language());
    return s_rtl;
}

int _ui_language_is_east_asian()
{
    if (s_east_asian == -1)
        s_east_asian = krn_language_east_asian(_ui_get_language());
    return s_east_asian;
}

int _ui_language_is_nonlatin()
{
    if (s_nonlatin == -1)
        s_nonlatin = krn_language_nonlatin(_ui_get_language());
    return s_nonlatin;
}

// ---- Global attribute defaults ---------------------------------------------------------

int _ui_set_help_defaults(db_handle component)
{
    int result = 0;
    // All three defaults are tried even after one fails; the result is -1 if at least one could
    // not be written.
    for (int32_t attribute : {ATTR_HELP_TIMER, ATTR_HELP_RESET, ATTR_HELP_TYPE}) {
        if (_ui_attr_modify_int(component, attribute, static_cast<int>(krn_get_attr_default(attribute))) == -1)
            result = -1;
    }
    return result;
}

// ---- Sounds --------------------------------------------------------------------------------

int32_t _ui_get_sound_enabled()
{
    // A stored 0 wins over the application's hook; the hook is asked only while sounds are on
    // here.
    if (s_sound_enabled == 0)
        return 0;
    if (!s_sound_hook_looked_up) {
        // The lookup happens once, and a miss is remembered as well, so a function bound later is
        // not noticed until the reset clears the flag.
        s_sound_hook_looked_up = true;
        if (qor_is_bound("_ui_get_sound_enabled"))
            s_sound_hook =
                reinterpret_cast<SoundHookFn*>(reinterpret_cast<void (*)()>(qor_call("_ui_get_sound_enabled")));
    }
    // The hook runs on each call and its answer is passed on unchanged, so the application can
    // change its mind at any time.
    if (s_sound_hook != nullptr)
        return s_sound_hook();
    return s_sound_enabled;
}

void _ui_set_sound_enabled(int32_t on)
{
    s_sound_enabled = on != 0 ? 1 : 0;
}

int _ui_beep(int32_t kind)
{
    // During playback the beep is skipped and the non-zero playing state is the result;
    // _ui_message_beep returns 0 in that case.
    const int playing = _ui_krn_trail_is_playing();
    if (playing)
        return playing;
    // Only kind 0 obeys the sound setting; other kinds reach the platform even with sounds off.
    if (kind == 0 && !_ui_get_sound_enabled())
        return 0;
    const ui_system_settings_table* row = _ui_settings_row();
    return row != nullptr ? row->beep(kind) : -1;
}

int _ui_message_beep(int32_t kind)
{
    if (!_ui_get_sound_enabled() || _ui_krn_trail_is_playing())
        return 0;
    const ui_system_settings_table* row = _ui_settings_row();
    return row != nullptr ? row->beep_kind(kind) : -1;
}

int _ui_play_sound(int32_t kind)
{
    const ui_system_settings_table* row = _ui_settings_row();
    // The slot is tested before the setting, so the application's hook is not called when there is
    // nothing to play. A missing row or slot counts as 0, not as an error.
    if (row == nullptr || row->play_sound == nullptr || !_ui_get_sound_enabled())
        return 0;
    return row->play_sound(kind);
}

// ---- Keyboard cues ------------------------------------------------------------------------

int _ui_hide_focus_cues(db_handle component)
{
    int32_t flags = 0;
    // Without a device the answer is 0, so cues are reported hidden only when a device exists and
    // neither bit is set.
    return cue_device(component, &flags) != DB_HANDLE_ERROR && (flags & FOCUS_CUE_BITS) == 0 ? 1 : 0;
}

int _ui_hide_mnemonic_cues(db_handle component)
{
    int32_t flags = 0;
    return cue_device(component, &flags) != DB_HANDLE_ERROR && (flags & MNEMONIC_CUE_BITS) == 0 ? 1 : 0;
}

int _ui_device_show_focus_cues(db_handle component, int32_t on)
{
    db_handle device = DB_HANDLE_ERROR;
    const int changed = switch_cue(component, FOCUS_CUE_BITS, FOCUS_CUE_SWITCH, on, &device);
    // Colors are refreshed only if the visibility really changed, the device is realized and it
    // holds the focus. One component is enough, since the focus cue belongs to the focused one.
    if (changed == 1 && _ui_krn_is_realized(device) == 1 && _ui_get_focus_device() == device) {
        const db_handle focus = _ui_get_focus_component();
        if (focus != DB_HANDLE_ERROR)
            (void)_ui_krn_refresh_colors(focus, REFRESH_FOCUS_CUES);
    }
    return changed == -1 ? -1 : 0;
}

int _ui_device_show_mnemonic_cues(db_handle component, int32_t on)
{
    db_handle device = DB_HANDLE_ERROR;
    const int changed = switch_cue(component, MNEMONIC_CUE_BITS, MNEMONIC_CUE_SWITCH, on, &device);
    // Mnemonics can appear on many components, so here the refresh descends through the device
    // instead of touching only the focused component.
    if (changed == 1 && _ui_krn_is_realized(device) == 1) {
        db_handle stop = DB_HANDLE_ERROR;
        (void)_ui_mgr_descend(
            device, &stop, nullptr,
            [](db_handle key, void*) {
                (void)_ui_krn_refresh_colors(key, REFRESH_MNEMONIC_CUES);
                return 1;
            },
            nullptr);
    }
    return changed == -1 ? -1 : 0;
}

// ---- Input ---------------------------------------------------------------------------------

int _ui_is_double_click(uint32_t t1, int32_t x1, int32_t y1, uint32_t t2, int32_t x2, int32_t y2)
{
    // A first time of 0 stands for no earlier press. Rejecting t2 below t1 keeps the unsigned
    // difference from wrapping. The limit is exclusive: with 500, a gap of 499 counts and 500 does
    // not; with 0 no pair counts.
    if (t1 == 0 || t2 < t1 || t2 - t1 >= static_cast<uint32_t>(_ui_get_double_click_time()))
        return 0;
    // Half the scaled 10, rounded down, is allowed on each side, ends included: if the scale gives
    // 15, h is 7 and a move of 7 still counts while 8 does not. The 64-bit differences cannot
    // overflow for any coordinates.
    const int64_t h = _ui_scale(10) / 2;
    const int64_t dx = static_cast<int64_t>(x2) - x1;
    const int64_t dy = static_cast<int64_t>(y2) - y1;
    return dx >= -h && dx <= h && dy >= -h && dy <= h ? 1 : 0;
}

int _ui_component_takes_text(db_handle component)
{
    switch (krn_get_class_id(component)) {
    case KRN_CLASS_INPUT_PANEL:
    case KRN_CLASS_OPTION_MENU:
        return 1;
    case KRN_CLASS_TEXT_AREA:
        // The attribute must be present as well as non-zero, so a text area without it does not
        // take text.
        return _ui_krn_has_attr(component, ATTR_EDITABLE) == 1 && _ui_attr_retrieve_int(component, ATTR_EDITABLE) != 0
                   ? 1
                   : 0;
    default:
        return 0;
    }
}

void _ui_wait_delay(int32_t ms)
{
    const bool tutorial = _ui_krn_trail_tutorial_mode() != 0;
    if (s_delay_default == -1) {
        int32_t value = 0;
        // A failed inquiry is stored as 0, not -1, so the class is not asked again on every wait.
        s_delay_default = _ui_krn_inquire_class_attr(KRN_CLASS_DESKTOP, ATTR_DELAY, &value) == -1 ? 0 : value;
    }
    const db_handle desktop = _ui_krn_get_desktop();
    const int64_t delay =
        desktop != DB_HANDLE_ERROR && _ui_krn_has_attr(desktop, ATTR_DELAY) == 1 ? _ui_attr_retrieve_int(desktop, ATTR_DELAY) : 0;
    int64_t wait = ms;
    // A desktop Delay of 0, or none at all, cancels the wait. Otherwise, with a default of 150 and
    // a Delay of 300, 100 ms becomes 100 * 300 / 150 = 200 ms, and a negative request becomes 300
    // / 15 = 20 ms.
    if (delay <= 0)
        wait = 0;
    else if (ms < 0)
        wait = delay / 15;
    else if (s_delay_default > 0 && s_delay_default != delay)
        wait = ms * delay / s_delay_default;

    int32_t start_seconds = 0;
    int32_t start_microseconds = 0;
    read_clock(&start_seconds, &start_microseconds);
    int64_t elapsed = 0;
    // The body runs at least once, so a tutorial gets its windows refreshed even when the wait is
    // 0.
    do {
        if (tutorial) {
            (void)_ui_krn_seam_refresh_windows();
            (void)_ui_krn_refresh_all();
        }
        int32_t seconds = 0;
        int32_t microseconds = 0;
        read_clock(&seconds, &microseconds);
        // The microsecond part may be negative and still adds up: from 10 s 900000 to 11 s 100000
        // is 1000 - 800 = 200 ms.
        elapsed = (static_cast<int64_t>(seconds) - start_seconds) * 1000 +
                  (static_cast<int64_t>(microseconds) - start_microseconds) / 1000;
        // If the clock was set back, the size of the jump counts as elapsed time, so the loop does
        // not wait for the clock to catch up.
        if (elapsed < 0)
            elapsed = -elapsed;
        // A short sleep between polls keeps the wait from spinning a core.
        if (elapsed < wait)
            plat_sleep(1);
    } while (elapsed < wait);
}

int32_t _ui_get_invisible_pick_mode()
{
    // Reading settles the mode: if nothing initialized it before, it is fixed at 0 unless the
    // switch says otherwise, and a later init call has no effect.
    _ui_init_invisible_pick_mode(0);
    return s_pick_mode;
}

void _ui_init_invisible_pick_mode(int32_t mode)
{
    if (s_pick_mode_set)
        return;
    s_pick_mode_set = true;
    const char* value = _ui_getenv_hidden(kInvisiblePickSwitch);
    if (value == nullptr) {
        s_pick_mode = mode != 0 ? 1 : 0;
        return;
    }
    // A switch set without text counts as on, and the caller's mode is ignored whenever the switch
    // exists.
    s_pick_mode = value[0] == '\0' || krn_switch_is_true(value) ? 1 : 0;
    uimsg_info(UIMSG_APPLICATION, "Invisible pick mode overridden by environment variable to %s",
               s_pick_mode ? "TRUE" : "FALSE");
}

// ---- Process-wide values -----------------------------------------------------------------

int32_t _ui_get_graph_empty_click_flag()
{
    return s_empty_click_flag;
}

int32_t _ui_set_graph_empty_click_flag(int32_t flag)
{
    const int32_t previous = s_empty_click_flag;
    s_empty_click_flag = flag;
    return previous;
}

int32_t _ui_get_dialog_offset()
{
    return s_dialog_offset;
}

void _ui_set_dialog_offset(int32_t offset)
{
    s_dialog_offset = offset;
}

ui_dialog_frame_adjust* _ui_get_dialog_frame_adjust()
{
    // Hands out the one shared record, not a copy: what a caller writes is seen by later callers,
    // and the record must not be freed.
    return &s_frame_adjust;
}

int _ui_palette_updates_allowed()
{
    return 1;
}

void* _ui_get_native_instance()
{
    return _uint_get_instance();
}

int _ui_set_native_instance(void* instance)
{
    return _ui_krn_set_native_instance(instance);
}

void krn_settings_reset_values()
{
    _ui_attr_defaults_reset();
    s_last_language = UI_LANGUAGE_UNSEEN;
    s_rtl = -1;
    s_east_asian = -1;
    s_nonlatin = -1;
    s_sound_enabled = 1;
    s_sound_hook_looked_up = false;
    s_sound_hook = nullptr;
    s_delay_default = -1;
    s_pick_mode_set = false;
    s_pick_mode = 0;
    s_empty_click_flag = 0;
    s_dialog_offset = 0;
    s_frame_adjust = {};
}

// Resets both halves of the settings together with the scale, screen and view operations, so the
// next use of each setting reads its switch and platform slot again.
void _ui_settings_reset()
{
    krn_settings_reset_cached();
    krn_settings_reset_values();
    krn_scale_reset();
    krn_screen_reset();
    krn_view_ops_reset();
}
