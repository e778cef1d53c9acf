// DPI, display detection, window services, capture and the input method.
#include "ui/platform/plat_winsvc.h"

#include <cstring>
#include <functional>

#include "platform/display/plat_font.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"
#include "platform/plat_registry.h"
#include "platform/plat_thread.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "coretools/services/ct_lang.h"
#include "ui/kernel/krn_seams.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_theme.h"
#include "ui/platform/plat_view.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// _uint_high_dpi_enabled looks this up before the attribute default, so a set variable wins over
// the attribute.
constexpr ui_hidden_name kHighDpiSwitch = ui_hide_name("UI_HIGH_DPI_ENABLED");

// The DPI at which nothing is scaled: scale() divides by it, and the readers below fall back to it
// when no usable DPI can be read.
constexpr int32_t BASE_DPI = 96;
constexpr int32_t ATTR_HIGH_DPI_ENABLED = 490;
constexpr int32_t ATTR_SYSTEM_DPI_SCALING = 4070;
// Stands for 100 % in the scaling attribute, so 144 dpi is published as 256 * 144 / 96 = 384.
constexpr int32_t SCALE_UNIT = 256;
// Differs from 0, which is what a window's user data holds when no component was stored there;
// code that reads user data has to allow for both.
constexpr db_handle NO_COMPONENT = DB_HANDLE_ERROR;

// Present in every result of _uint_detect_display; the three flags after it are or-ed in and share
// no bits with it.
constexpr int32_t DISPLAY_WINDOWS = 0x11;
constexpr int32_t DISPLAY_REMOTE = 0x100;
constexpr int32_t DISPLAY_VIRTUAL = 0x200;
constexpr int32_t DISPLAY_TOUCH = 0x400;
constexpr int32_t DIGITIZER_INTEGRATED_TOUCH = 0x01;
constexpr int32_t DIGITIZER_READY = 0x80;
constexpr uint32_t CLASS_KEY_NAME_SIZE = 1024;

constexpr uint32_t GCS_COMPSTR = 0x0008;
constexpr uint32_t CFS_POINT = 0x0002;
constexpr int32_t LOGFONTW_SIZE = 92;

// -1 means not determined yet, since 0 is a valid answer here. The three DPI values below use 0
// for that instead. Each is filled on first use and kept until _uint_forget_dpi.
int32_t s_high_dpi = -1;
int32_t s_desktop_dpi = 0;
int32_t s_user_dpi = 0;
int32_t s_scale_dpi = 0;

// Both sets are kept sorted and free of duplicates by set_insert, and set_contains depends on that
// order. They stay null until the first registration.
PlatWndProc* s_procedures = nullptr;
uint16_t* s_registered_atoms = nullptr;

// Scales with integer division truncating towards zero, as the Part's
// formula does, in 64 bits so that no product overflows.
int32_t scale(int32_t value, int32_t dpi)
{
    // For example 10 at 120 dpi is 1200 / 96 = 12.5 and gives 12, while -10 gives -12.
    return static_cast<int32_t>(static_cast<int64_t>(value) * dpi / BASE_DPI);
}

// Works in place and changes ASCII letters only, whatever the locale. The text must be terminated,
// as the loop has no other end.
void lower(char* text)
{
    for (; *text != '\0'; ++text) {
        if (*text >= 'A' && *text <= 'Z')
            *text = static_cast<char>(*text - 'A' + 'a');
    }
}

// Whether a display-class driver of the registry names the virtual adapter.
bool registry_names_virtual_display()
{
    PlatHKey classes = nullptr;
    if (plat_reg_open_key_ex_w(PLAT_HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Class", 0,
                               PLAT_KEY_READ, &classes) != 0)
        return false;
    bool found = false;
    char16_t name[CLASS_KEY_NAME_SIZE];
    // Ends at the first match or when the enumeration fails, which includes running out of
    // subkeys. A subkey that cannot be opened is skipped, and the index still moves on.
    for (uint32_t index = 0; !found; ++index) {
        // The call overwrites this with the length of the name it found, so the full capacity has
        // to be restored on each round.
        uint32_t length = CLASS_KEY_NAME_SIZE;
        if (plat_reg_enum_key_ex_w(classes, index, name, &length, nullptr, nullptr, nullptr, nullptr) != 0)
            break;
        PlatHKey class_key = nullptr;
        if (plat_reg_open_key_ex_w(classes, name, 0, PLAT_KEY_READ, &class_key) != 0)
            continue;
        // The registry does not guarantee a terminator on string values. Zero filling the buffer
        // and offering one byte less than its size keeps the text terminated.
        char text[512] = {};
        uint32_t type = 0;
        uint32_t size = sizeof text - 1;
        // The comma expression lowers the text only after the query succeeded with a string type,
        // which makes the comparison with "display" independent of case.
        const bool display = plat_reg_query_value_ex_a(class_key, "Class", nullptr, &type,
                                                       reinterpret_cast<uint8_t*>(text), &size) == 0 &&
                             type == PLAT_REG_SZ && (lower(text), std::strcmp(text, "display") == 0);
        PlatHKey driver = nullptr;
        // Only the first driver entry of a display class is examined.
        if (display && plat_reg_open_key_ex_w(class_key, u"0000", 0, PLAT_KEY_READ, &driver) == 0) {
            std::memset(text, 0, sizeof text);
            size = sizeof text - 1;
            // DriverDesc is consulted only when ProviderName cannot be read. A provider name that
            // was read but does not match settles the matter for this key.
            if (plat_reg_query_value_ex_a(driver, "ProviderName", nullptr, &type, reinterpret_cast<uint8_t*>(text),
                                          &size) != 0) {
                // The failed query may have changed both the buffer and the size, so both are set
                // up again before the second attempt.
                std::memset(text, 0, sizeof text);
                size = sizeof text - 1;
                if (plat_reg_query_value_ex_a(driver, "DriverDesc", nullptr, &type,
                                              reinterpret_cast<uint8_t*>(text), &size) != 0)
                    type = 0;
            }
            // The type was set to 0 if neither value could be read; otherwise the string type left
            // from the Class query could pass this test.
            if (type == PLAT_REG_SZ) {
                lower(text);
                found = std::strstr(text, "vmware") != nullptr;
            }
            plat_reg_close_key(driver);
        }
        plat_reg_close_key(class_key);
    }
    plat_reg_close_key(classes);
    return found;
}

// Inserts value into a sorted set of unique values.
template <typename T>
void set_insert(T** set, T value)
{
    if (*set == nullptr)
        *set = static_cast<T*>(xar_alloc(0, sizeof(T), 4));
    const int32_t count = xar_count(set);
    int32_t at = 0;
    // Stops at the first element that is not less than value, which is where it belongs: 5 goes to
    // index 1 of {2, 7}. std::less orders pointers reliably where the built-in operator need not.
    while (at < count && std::less<T>{}((*set)[at], value))
        ++at;
    if (at < count && (*set)[at] == value)
        return;
    (void)xar_insert(set, at, 1, &value);
}

// Binary search, valid only because set_insert orders the elements with the same std::less. With a
// count of 0, high starts at -1 and the loop is never entered.
template <typename T>
bool set_contains(T* const* set, T value)
{
    int32_t low = 0;
    int32_t high = xar_count(set) - 1;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        if ((*set)[middle] == value)
            return true;
        if (std::less<T>{}((*set)[middle], value))
            low = middle + 1;
        else
            high = middle - 1;
    }
    return false;
}

// The index of value in the sorted set, -1 when absent.
int32_t procedure_index(PlatWndProc procedure)
{
    const int32_t count = xar_count(&s_procedures);
    for (int32_t i = 0; i < count; ++i) {
        if (s_procedures[i] == procedure)
            return i;
    }
    return -1;
}

// Either sign is enough: a window whose procedure was replaced is still known by its class atom,
// and one whose class was registered without an atom is known by its procedure. An atom of 0 means
// the class could not be read and is not looked up.
bool is_toolkit_class_or_procedure(PlatHwnd window)
{
    const auto atom = static_cast<uint16_t>(plat_get_class_long_ptr_w(window, PLAT_GCW_ATOM));
    if (atom != 0 && _uint_is_toolkit_atom(atom))
        return true;
    const auto procedure = reinterpret_cast<PlatWndProc>(plat_get_window_long_ptr_w(window, PLAT_GWLP_WNDPROC));
    return procedure != nullptr && _uint_is_toolkit_window_proc(procedure);
}

// The user data is a component only in toolkit windows; other windows may keep anything there.
// Callers therefore establish that the window belongs to the toolkit first.
db_handle window_component(PlatHwnd window)
{
    return static_cast<db_handle>(plat_get_window_long_ptr_w(window, PLAT_GWLP_USERDATA));
}

// The parent in the walk up the tree; null above the top-level windows (the
// layer answers the desktop as its own parent).
PlatHwnd parent_in_walk(PlatHwnd window)
{
    // PLAT_GA_PARENT does not follow owners, so the walk from an owned popup ends there instead of
    // going on into the owner's tree.
    const PlatHwnd parent = plat_get_ancestor(window, PLAT_GA_PARENT);
    return parent == plat_get_desktop_window() || parent == window ? nullptr : parent;
}

// A window with both the child and the popup style counts as a popup here.
bool is_child_window(PlatHwnd window)
{
    const auto style = static_cast<uint32_t>(plat_get_window_long_ptr_w(window, PLAT_GWL_STYLE));
    return (style & PLAT_WS_CHILD) != 0 && (style & PLAT_WS_POPUP) == 0;
}

} // namespace

// ---- DPI --------------------------------------------------------------------------

int32_t _uint_high_dpi_enabled()
{
    if (s_high_dpi < 0) {
        // Only the first letter of the variable matters: F or f turns high DPI off, any other text
        // turns it on.
        const char* value = _ui_getenv_hidden(kHighDpiSwitch);
        if (value != nullptr)
            s_high_dpi = value[0] == 'F' || value[0] == 'f' ? 0 : 1;
        else
            s_high_dpi = _ui_get_attr_default(ATTR_HIGH_DPI_ENABLED) != 0 ? 1 : 0;
    }
    return s_high_dpi;
}

int32_t _uint_get_desktop_dpi()
{
    if (s_desktop_dpi == 0) {
        const PlatHwnd desktop = plat_get_desktop_window();
        const PlatHdc context = plat_get_dc(desktop);
        // The horizontal DPI serves for both directions.
        s_desktop_dpi = context != nullptr ? plat_get_device_caps(context, PLAT_LOGPIXELSX) : BASE_DPI;
        if (context != nullptr)
            (void)plat_release_dc(desktop, context);
        // 0 would read as not determined yet and, like a negative value, would make a useless
        // scale factor.
        if (s_desktop_dpi <= 0)
            s_desktop_dpi = BASE_DPI;
        uimsg_info(UIMSG_UI_INTERNAL, "Using %d%% (%ddpi) desktop scaling", s_desktop_dpi * 100 / BASE_DPI,
                   s_desktop_dpi);
    }
    return s_desktop_dpi;
}

int32_t _uint_scale_user_dpi(int32_t value)
{
    // With high DPI on, the user factor is neutral because _uint_get_dpi_scale applies the desktop
    // DPI itself. Otherwise the desktop DPI is used, but Windows reports 96 to a process that is
    // not DPI aware even on a scaled desktop, so a 96 is checked against the registry.
    if (s_user_dpi == 0) {
        if (_uint_high_dpi_enabled()) {
            s_user_dpi = BASE_DPI;
        } else {
            s_user_dpi = _uint_get_desktop_dpi();
            if (s_user_dpi == BASE_DPI && uiplat::_uint_get_os_version() >= 0x600)
                s_user_dpi = _uint_read_applied_dpi();
        }
        uimsg_info(UIMSG_UI_INTERNAL, "Using %d%% (%ddpi) user scaling", s_user_dpi * 100 / BASE_DPI, s_user_dpi);
    }
    return scale(value, s_user_dpi);
}

int32_t _uint_read_applied_dpi()
{
    PlatHKey key = nullptr;
    if (plat_reg_open_key_ex_w(PLAT_HKEY_CURRENT_USER, u"Control Panel\\Desktop\\WindowMetrics", 0,
                               PLAT_KEY_QUERY_VALUE, &key) != 0)
        return BASE_DPI;
    uint32_t type = 0;
    uint32_t dpi = 0;
    uint32_t size = sizeof dpi;
    const int32_t status =
        plat_reg_query_value_ex_w(key, u"AppliedDPI", nullptr, &type, reinterpret_cast<uint8_t*>(&dpi), &size);
    plat_reg_close_key(key);
    // A missing value, a type other than DWORD or a zero all count as unscaled.
    return status == 0 && type == PLAT_REG_DWORD && dpi > 0 ? static_cast<int32_t>(dpi) : BASE_DPI;
}

int32_t _uint_get_dpi_scale(int32_t value)
{
    // The first call also publishes the system scaling attribute, so it has a side effect beyond
    // its result. Later calls only scale.
    if (s_scale_dpi == 0) {
        if (_uint_high_dpi_enabled()) {
            (void)plat_set_process_dpi_aware();
            // Awareness is requested before this read, because an unaware process is told 96 and
            // that answer would be cached. The user scale call that follows is made only to settle
            // and log the user DPI; its result is dropped.
            s_scale_dpi = _uint_get_desktop_dpi();
            (void)_uint_scale_user_dpi(SCALE_UNIT);
            (void)_ui_krn_seam_set_attr_default(ATTR_SYSTEM_DPI_SCALING, scale(SCALE_UNIT, s_scale_dpi));
        } else {
            // Values are returned unchanged in this mode, and the attribute carries the user
            // scaling instead: a user DPI of 120 publishes 256 * 120 / 96 = 320.
            s_scale_dpi = BASE_DPI;
            (void)_ui_krn_seam_set_attr_default(ATTR_SYSTEM_DPI_SCALING, _uint_scale_user_dpi(SCALE_UNIT));
        }
    }
    return scale(value, s_scale_dpi);
}

// The next _uint_get_dpi_scale runs its first-call branch again, including the update of the
// scaling attribute.
void _uint_forget_dpi()
{
    s_high_dpi = -1;
    s_desktop_dpi = 0;
    s_user_dpi = 0;
    s_scale_dpi = 0;
}

// ---- Display detection ------------------------------------------------------------

int32_t _uint_detect_display()
{
    PlatDisplayDeviceA device{};
    // Windows requires the structure size to be filled in before the call.
    device.size = sizeof device;
    if (!plat_enum_display_devices_a(nullptr, 0, &device, 0))
        return DISPLAY_WINDOWS;
    int32_t flags = DISPLAY_WINDOWS;
    // A copy is lowered so that the log messages below can show the device string in its own
    // spelling.
    char lowered[sizeof device.device_string];
    std::memcpy(lowered, device.device_string, sizeof lowered);
    lowered[sizeof lowered - 1] = '\0';
    lower(lowered);
    // The registry walk is the costly test and runs only when the device string does not already
    // decide.
    if (std::strstr(lowered, "vmware") != nullptr || registry_names_virtual_display())
        flags |= DISPLAY_VIRTUAL;
    const char* touch = "";
    // Touch needs more than one contact point and a digitizer that is both integrated and ready.
    if (plat_get_system_metrics(PLAT_SM_MAXIMUMTOUCHES) > 1) {
        const int32_t digitizer = plat_get_system_metrics(PLAT_SM_DIGITIZER);
        if ((digitizer & DIGITIZER_INTEGRATED_TOUCH) && (digitizer & DIGITIZER_READY)) {
            flags |= DISPLAY_TOUCH;
            touch = "touch ";
        }
    }
    if (flags & DISPLAY_VIRTUAL)
        uimsg_info(UIMSG_UI_INTERNAL, "Using virtual %sdisplay <%s>", touch, device.device_string);
    char key[sizeof device.device_key];
    std::memcpy(key, device.device_key, sizeof key);
    key[sizeof key - 1] = '\0';
    lower(key);
    // The remote flag is added to whatever was found before, so a virtual remote display with
    // touch yields 0x11 | 0x100 | 0x200 | 0x400 = 0x711, and both its messages are logged.
    if (std::strstr(key, "\\rdp") != nullptr) {
        uimsg_info(UIMSG_UI_INTERNAL, "Using remote %sdisplay", touch);
        return flags | DISPLAY_REMOTE;
    }
    if (!(flags & DISPLAY_VIRTUAL))
        uimsg_info(UIMSG_UI_INTERNAL, "Using %s %sdisplay", device.device_string, touch);
    return flags;
}

// ---- Window services ------------------------------------------------------------

int32_t _uint_animate_window(PlatHwnd window, uint32_t time, uint32_t flags)
{
    const auto ex_style = static_cast<uint32_t>(plat_get_window_long_ptr_w(window, PLAT_GWL_EXSTYLE));
    // Child and layered windows skip the animation and go straight to the plain show or hide
    // below.
    if (!is_child_window(window) && !(ex_style & PLAT_WS_EX_LAYERED)) {
        bool shaped_under_composition = false;
        // The system copies the window's region into an existing one, so a scratch region is
        // needed although only the returned kind is of interest.
        const PlatHrgn scratch = plat_create_rect_rgn(0, 0, 0, 0);
        const int32_t kind = plat_get_window_rgn(window, scratch);
        (void)plat_delete_object(scratch);
        if (kind == PLAT_SIMPLEREGION || kind == PLAT_COMPLEXREGION) {
            int32_t composition = 0;
            shaped_under_composition = _uint_DwmIsCompositionEnabled(&composition) == UINT_S_OK && composition;
        }
        // AnimateWindow refuses flags without an animation (a hide names
        // none) and a window in the asked state already; the window is then
        // shown or hidden at once below.
        if (!shaped_under_composition && plat_animate_window(window, time, flags))
            return 1;
    }
    // ShowWindow reports whether the window was visible before, so a hide answers non-zero when it
    // changed something. The show path below follows the same rule and returns 1 only for a window
    // that was hidden.
    if (flags & PLAT_AW_HIDE)
        return plat_show_window(window, PLAT_SW_HIDE);
    const bool was_visible = plat_is_window_visible(window) != 0;
    (void)plat_show_window(window, (flags & PLAT_AW_ACTIVATE) ? PLAT_SW_SHOW : PLAT_SW_SHOWNA);
    return was_visible ? 0 : 1;
}

// Takes over the region: it is either deleted here or handed to the system, so the caller must not
// use or delete it afterwards.
int32_t uiplat::_uint_set_window_region(PlatHwnd window, PlatHrgn region, int32_t redraw)
{
    const PlatHrgn current = plat_create_rect_rgn(0, 0, 0, 0);
    const int32_t current_kind = plat_get_window_rgn(window, current);
    const bool has_region = current_kind == PLAT_SIMPLEREGION || current_kind == PLAT_COMPLEXREGION;
    // A call that leaves the window untouched returns the kind of its current region; the others
    // return the result of plat_set_window_rgn.
    int32_t result = current_kind;
    bool remove = region == nullptr;
    // Setting an equal region again would only cause needless work and redrawing.
    if (region != nullptr && has_region && plat_equal_rgn(region, current)) {
        (void)plat_delete_object(region);
    } else if (region != nullptr) {
        PlatRect box{};
        PlatRect client{};
        if (is_child_window(window) && plat_get_rgn_box(region, &box) == PLAT_SIMPLEREGION &&
            plat_get_client_rect(window, &client) && std::memcmp(&box, &client, sizeof box) == 0) {
            // A child clipped to its own client rectangle needs no region.
            (void)plat_delete_object(region);
            remove = true;
        } else {
            result = plat_set_window_rgn(window, region, redraw);
        }
    }
    // A window that has no region is left alone, so no redraw is caused.
    if (remove && has_region)
        result = plat_set_window_rgn(window, nullptr, redraw);
    (void)plat_delete_object(current);
    return result;
}

int32_t _uint_get_window_region(PlatHwnd window, PlatHrgn region)
{
    return plat_get_window_rgn(window, region);
}

int32_t _uint_register_window_proc(PlatWndProc procedure, uint16_t atom)
{
    set_insert(&s_procedures, procedure);
    if (atom != 0)
        set_insert(&s_registered_atoms, atom);
    // The index holds only until the next registration, as inserting a procedure that sorts lower
    // shifts the later ones up.
    return procedure_index(procedure);
}

int32_t _uint_is_toolkit_atom(uint16_t atom)
{
    return set_contains(&s_registered_atoms, atom) ? 1 : 0;
}

int32_t _uint_is_toolkit_window_proc(PlatWndProc procedure)
{
    return set_contains(&s_procedures, procedure) ? 1 : 0;
}

int32_t _uint_is_toolkit_window(PlatHwnd window)
{
    if (window == nullptr)
        return 0;
    db_handle component = NO_COMPONENT;
    return _ui_native_window_component(window, &component) != 0 || is_toolkit_class_or_procedure(window) ? 1 : 0;
}

db_handle _uint_find_window_component(PlatHwnd window)
{
    // Starts at the window itself. Foreign windows, and toolkit windows whose user data is still
    // 0, are passed over in favour of their parents.
    for (PlatHwnd at = window; at != nullptr; at = parent_in_walk(at)) {
        if (!is_toolkit_class_or_procedure(at))
            continue;
        const db_handle component = window_component(at);
        if (component != 0)
            return component;
    }
    return NO_COMPONENT;
}

db_handle _uint_component_of_window(const PlatMsg* message)
{
    if (message == nullptr)
        return NO_COMPONENT;
    db_handle component = NO_COMPONENT;
    // The target recorded for the event takes precedence over the walk up from the window that
    // received the message.
    if (_ui_event_target_component(message, &component) != 0)
        return component;
    return _uint_find_window_component(message->hwnd);
}

int32_t _uint_window_get_device(PlatHwnd window, db_handle* device)
{
    PlatHwnd found = nullptr;
    db_handle component = NO_COMPONENT;
    bool from_view = false;
    const uint32_t thread = plat_current_thread_id();
    for (PlatHwnd at = window; at != nullptr && plat_is_window(at); at = parent_in_walk(at)) {
        // Windows of other threads are stepped over without ending the walk, so an ancestor on the
        // calling thread can still be found.
        if (plat_get_window_thread_process_id(at, nullptr) != thread)
            continue;
        from_view = _ui_native_window_component(at, &component) != 0;
        if (from_view || is_toolkit_class_or_procedure(at)) {
            found = at;
            break;
        }
    }
    // Without an output the call is a plain test for a toolkit window at or above the given one.
    if (device == nullptr)
        return found != nullptr ? 1 : 0;
    *device = NO_COMPONENT;
    if (found == nullptr)
        return 0;
    if (!from_view)
        component = window_component(found);
    // The result is still 1 when no component is known; the caller then sees NO_COMPONENT in the
    // device.
    if (component != 0 && component != NO_COMPONENT)
        *device = _ui_krn_get_device(component);
    return 1;
}

PlatLresult uiplat::_uint_call_window_proc(PlatHwnd window, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    const auto instance = reinterpret_cast<PlatHinstance>(plat_get_window_long_ptr_w(window, PLAT_GWLP_HINSTANCE));
    // The procedure is called only for windows created by this module's own instance; for others
    // the message is dropped and the answer is 0.
    if (instance != uiplat::_uint_get_instance())
        return 0;
    const auto procedure = reinterpret_cast<PlatWndProc>(plat_get_window_long_ptr_w(window, PLAT_GWLP_WNDPROC));
    return procedure != nullptr ? procedure(window, message, wparam, lparam) : 0;
}

int32_t _uint_dlg_can_get_user_input(db_handle component)
{
    if (component == NO_COMPONENT)
        return 0;
    const int state = _ui_krn_seam_user_input_state(component);
    // -1 marks a failed lookup. It is reported and turned into 0, so callers never receive it as a
    // state.
    if (state == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get user input state for dialog: %s",
                    "_uint_dlg_can_get_user_input", _ui_msg_component_path(component));
        return 0;
    }
    return state;
}

int32_t _uint_has_capture(PlatHwnd window)
{
    // Windows tracks capture per thread, so a capture held by another thread's window is not seen
    // here.
    return plat_get_capture() == window ? 1 : 0;
}

PlatHwnd _uint_set_capture(PlatHwnd window)
{
    if (_ui_krn_seam_get_menu_grab())
        (void)plat_set_capture(window);
    // Asks who holds the capture now, since SetCapture would answer the previous holder. Without a
    // menu grab nothing was changed, and the caller can tell by comparing the result with its
    // window.
    return plat_get_capture();
}

int32_t _uint_release_capture()
{
    if (!_ui_krn_seam_get_menu_grab()) {
        (void)_ui_krn_global_invoke(UI_ACTION_GRAB_REMOVED);
        return 1;
    }
    // The capture is given up before the action runs, so whatever the action triggers already
    // finds it released. Without a menu grab only the action is invoked.
    const int32_t result = plat_release_capture();
    (void)_ui_krn_global_invoke(UI_ACTION_GRAB_REMOVED);
    return result;
}

int32_t _uint_get_wheel_scroll_lines()
{
    uint32_t lines = 0;
    // The Windows setting for scrolling by whole pages is the largest unsigned value and comes out
    // as -1. 3 is used when the query fails.
    return plat_system_parameters_info_w(PLAT_SPI_GETWHEELSCROLLLINES, 0, &lines, 0) ? static_cast<int32_t>(lines)
                                                                                       : 3;
}

int32_t _uint_get_wheel_scroll_chars()
{
    uint32_t chars = 0;
    return plat_system_parameters_info_w(PLAT_SPI_GETWHEELSCROLLCHARS, 0, &chars, 0) ? static_cast<int32_t>(chars)
                                                                                       : 3;
}

int _ui_focus_show_and_traverse(db_handle component, int32_t key_code)
{
    (void)_ui_krn_seam_display_in_container(component);
    // The component is displayed first, so that it is shown by the time the focus moves.
    return _ui_krn_seam_traverse_focus(component, NO_COMPONENT, key_code);
}

// ---- Input method --------------------------------------------------------------------

int _uint_ime_composes_in_window()
{
    const int32_t language = _ui_krn_seam_get_language();
    // Japanese is multibyte too but is deliberately answered with 0.
    return language != LANG_JAPANESE && lang_is_multibyte(language) ? 1 : 0;
}

int _uint_ime_get_composition(PlatHwnd window, char16_t* buffer, int32_t capacity)
{
    const PlatHimc context = plat_imm_get_context(window);
    if (context == nullptr)
        return -1;
    // The capacity is in UTF-16 units while the call takes bytes. The system writes no terminator,
    // and the length is not passed on, so a caller that needs an end mark must zero the buffer
    // beforehand.
    const int32_t result = plat_imm_get_composition_string_w(context, GCS_COMPSTR, buffer,
                                                             static_cast<uint32_t>(capacity) * 2);
    (void)plat_imm_release_context(window, context);
    return result < 0 ? -1 : 0;
}

int _uint_ime_get_composition_text(PlatHwnd window, uint32_t part, std::u16string* text)
{
    const PlatHimc context = plat_imm_get_context(window);
    if (context == nullptr)
        return -1;
    // The first call asks only for the size in bytes, so three UTF-16 units are reported as 6. On
    // a negative answer the text is left as it was.
    const int32_t bytes = plat_imm_get_composition_string_w(context, part, nullptr, 0);
    int result = -1;
    if (bytes >= 0) {
        text->assign(static_cast<size_t>(bytes) / sizeof(char16_t), u'\0');
        // A composition that changed between the two calls gives a different count and is reported
        // as a failure.
        result = plat_imm_get_composition_string_w(context, part, text->data(), static_cast<uint32_t>(bytes)) == bytes
                     ? 0
                     : -1;
    }
    (void)plat_imm_release_context(window, context);
    return result;
}

int32_t _uint_ime_get_composition_value(PlatHwnd window, uint32_t part)
{
    const PlatHimc context = plat_imm_get_context(window);
    if (context == nullptr)
        return -1;
    // For parts such as the cursor position the return value itself is the answer, so no buffer is
    // passed. For string parts it is the length in bytes.
    const int32_t value = plat_imm_get_composition_string_w(context, part, nullptr, 0);
    (void)plat_imm_release_context(window, context);
    return value < 0 ? -1 : value;
}

int _uint_ime_set_font(PlatHwnd window, PlatHfont font)
{
    const PlatHimc context = plat_imm_get_context(window);
    if (context == nullptr)
        return -1;
    PlatLogFontW logfont{};
    static_assert(sizeof logfont == LOGFONTW_SIZE);
    // The font is set only if its description could be read; a failure of either step gives -1.
    const bool done = plat_get_object_w(font, LOGFONTW_SIZE, &logfont) != 0 &&
                      plat_imm_set_composition_font_w(context, &logfont) != 0;
    (void)plat_imm_release_context(window, context);
    return done ? 0 : -1;
}

int _uint_ime_set_position(PlatHwnd window, const PlatPoint* point, const PlatRect* area)
{
    const PlatHimc context = plat_imm_get_context(window);
    if (context == nullptr)
        return -1;
    PlatCompositionForm form{};
    int result = 0;
    // The window is set only when style, point or area differ from what the context already holds;
    // an identical request succeeds without touching it. Both point and area must be non-null.
    if (!(plat_imm_get_composition_window(context, &form) && form.style == CFS_POINT &&
          form.current_pos.x == point->x && form.current_pos.y == point->y &&
          std::memcmp(&form.area, area, sizeof form.area) == 0)) {
        const PlatCompositionForm wanted = {CFS_POINT, *point, *area};
        result = plat_imm_set_composition_window(context, &wanted) ? 0 : -1;
    }
    (void)plat_imm_release_context(window, context);
    return result;
}
