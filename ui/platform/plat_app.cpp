// The Windows level's start and end, the application window with its message
// handlers, the keyboard-language guard, the compatible-context cache, unique
// atoms, the module instance and the version value.
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_view.h"

#include <cstring>

#include "coretools/services/ct_lang.h"
#include "coretools/services/ct_sysinfo.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"
#include "platform/plat_registry.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_system.h"
#include "platform/plat_utf16.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_seams.h"
#include "ui/platform/plat_settings.h"
#include "ui/platform/plat_theme.h"
#include "ui/platform/plat_winsvc.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Keeps the platform layer's shared state in file-level variables that start empty and are filled
// on first use or by the open call. Opening reaches the display first, then makes the application
// window, and only then adds the keyboard-language handlers, which the window procedure finds by
// walking the handler list. Closing destroys the window before it frees that list and the atoms.
// The context cache, the version value, the instance and the class atom are not reset by closing,
// so a second open finds them as they were.
constexpr ui_hidden_name kDcCachingSwitch = ui_hide_name("UI_COMPATIBLE_DC_CACHING");

constexpr uint32_t APP_CLASS_STYLE = 0x80;
constexpr int32_t ATTR_MENU_SHOW_DELAY = 4008;
// In UTF-16 units, the terminator included. The longest suffix takes 12 of them, which leaves 228
// for the name itself.
constexpr int32_t ATOM_NAME_CAPACITY = 240;
constexpr int32_t CACHED_BITMAP_SIZE = 16;

// Languages of the toolkit (ids of the core services' language table).
constexpr int32_t LANGUAGE_HEBREW = 12;

struct app_handler {
    int32_t message;
    UintWindowProcFn* procedure;
};
// Four bytes of message, four of padding and an eight-byte pointer. The handler list is made with
// this element size.
static_assert(sizeof(app_handler) == 16);

// A cached context keeps its state as made saved once, and goes back to it
// on every release: whoever takes it next finds a fresh context's colours,
// modes, objects, clip and origin, not the last user's.
struct cached_dc {
    PlatHdc context;
    // The bitmap the context was born with. It is selected again when the saved state cannot be
    // restored, so that the last user's bitmap does not stay selected.
    PlatHbitmap default_bitmap;
    int32_t in_use;
    // The number plat_save_dc gave for the fresh state; 0 means the save failed and there is
    // nothing to restore.
    int32_t fresh_state;
};
static_assert(sizeof(cached_dc) == 24);

// Not cleared at close: the class stays registered, and a later open goes straight to making the
// window.
uint16_t s_class_atom = 0;
PlatHwnd s_app_window = nullptr;
app_handler* s_handlers = nullptr;
uint16_t* s_atoms = nullptr;
// The places that keep a unique atom across calls: cleared when the atoms
// are deleted, so that the next use makes the atom anew.
uint16_t** s_kept_atoms = nullptr;
PlatHinstance s_instance = nullptr;
cached_dc* s_dc_cache = nullptr;
// -1 until the switch has been read, then 0 or 1 for the rest of the process.
int32_t s_dc_caching = -1;
int32_t s_os_version = 0;

// The second argument must be a capital letter, because its small form is computed from it: 'F'
// also matches 'f'. A null value matches nothing.
bool begins_with(const char* value, char upper)
{
    return value != nullptr && (value[0] == upper || value[0] == upper - 'A' + 'a');
}

// Caching is on unless the switch's value begins with F or f, so an unset switch leaves it on. The
// answer is kept after the first question, which means a context is taken and released under the
// same rule.
bool dc_caching()
{
    if (s_dc_caching < 0) {
        s_dc_caching = begins_with(_ui_getenv_hidden(kDcCachingSwitch), 'F') ? 0 : 1;
        if (s_dc_caching)
            uimsg_info(UIMSG_UI_INTERNAL, "Using DC caching for compatible contexts");
    }
    return s_dc_caching == 1;
}

// Languages whose single-byte code page is not Latin.
bool is_non_latin_single_byte(int32_t language)
{
    switch (language) {
    case 4: case 13: case 14: case 15: case 16: case 17: case 18: case 20:
        return true;
    default:
        return false;
    }
}

bool is_hebrew_or_multibyte(int32_t language)
{
    switch (language) {
    case 1: case 6: case 8: case 9: case 10: case LANGUAGE_HEBREW:
        return true;
    default:
        return false;
    }
}

// Whether a request to switch the keyboard to the toolkit language
// requested may go ahead while the UI shows language.
bool input_language_allowed(int32_t requested, int32_t language)
{
    const bool custom = lang_is_custom_locale(language) != 0;
    // A layout that maps to no toolkit language (-1) passes only while the UI shows language 0 or
    // a custom locale.
    if (requested == -1)
        return language == 0 || custom;
    if (requested == 0)
        return true;
    // With the UI in language 0, a request for 4 is refused; with the UI in 4 the same request
    // passes. Language 0 itself was let through above, whatever the UI shows.
    if (is_non_latin_single_byte(requested))
        return requested == language || custom;
    return custom || !is_hebrew_or_multibyte(requested) || requested == language;
}

// Picks the layout to start with: the configured one, or the active one when none is configured
// (-1). It falls back to layout 0 when the UI language cannot go with the choice, and activates a
// layout only if it differs from the active one.
void align_keyboard_language()
{
    const int32_t language = _ui_krn_seam_get_language();
    const int32_t active = _uint_get_keyboard_language();
    int32_t layout = _ui_krn_seam_get_input_layout();
    if (layout == -1)
        layout = active;
    // With language 0 and layout 12 the layout becomes 0. With language 12 a layout of 3 also
    // becomes 0, while layout 12 stays. A custom locale skips the rule.
    if (!lang_is_custom_locale(language) && (language == LANGUAGE_HEBREW || is_hebrew_or_multibyte(layout)) &&
        layout != language)
        layout = 0;
    if (layout != active)
        (void)_uint_activate_keyboard_layout(layout);
}

// The four parts of the description line.
void describe_version(const PlatOsVersionInfoExA& version, int32_t value, char* parts[4], size_t size)
{
    const CtSystemDescription* system = get_cpu_description();
    // The parts must arrive as empty strings, since each branch writes only those it has something
    // for. This one fills two and returns, so the edition and service pack steps below see NT
    // systems only.
    if (version.platform_id != PLAT_VER_PLATFORM_WIN32_NT) {
        btk_snprintf(parts[0], size, "Windows ");
        btk_snprintf(parts[1], size, "%s", value < 0x410 ? "95" : value < 0x490 ? "98" : "Millennium Edition");
        return;
    }
    // The minor number counts as hundredths here: 3 and 51 give 351 / 100.0, printed as 3.51.
    if (value < 0x500) {
        btk_snprintf(parts[0], size, "Windows NT");
        btk_snprintf(parts[1], size, " Version %.2f", (version.major * 100 + version.minor) / 100.0);
    } else {
        btk_snprintf(parts[0], size, "%s", system->os_name);
        if (value >= 0x501 && value < 0x600 && version.product_type == PLAT_VER_NT_WORKSTATION)
            btk_snprintf(parts[1], size, " Professional");
    }
    if (value >= 0x501) {
        if (plat_is_wow64_process()) {
            btk_snprintf(parts[2], size, " 32-bit WOW64");
        } else {
            const uint16_t architecture = plat_processor_architecture();
            if (architecture == PLAT_PROCESSOR_ARCHITECTURE_IA64)
                btk_snprintf(parts[2], size, " Itanium Edition");
            else if (architecture == PLAT_PROCESSOR_ARCHITECTURE_AMD64)
                btk_snprintf(parts[2], size, " x64 Edition");
        }
        // An edition name is looked for only below 6.0 and only if no architecture text was
        // written above, because both use the same part.
        if (value < 0x600 && parts[2][0] == '\0') {
            if (plat_get_system_metrics(PLAT_SM_TABLETPC))
                btk_snprintf(parts[2], size, " Tablet PC Edition");
            else if (plat_get_system_metrics(PLAT_SM_MEDIACENTER))
                btk_snprintf(parts[2], size, " Media Center Edition");
            else if (plat_get_system_metrics(PLAT_SM_STARTER))
                btk_snprintf(parts[2], size, " Starter Edition");
        }
    }
    // From 10.0 on the release name takes the place of the service pack, and the registry is not
    // read.
    if (value >= 0xA00) {
        btk_snprintf(parts[3], size, " (Version %s)", system->release);
        return;
    }
    PlatHKey key = nullptr;
    if (plat_reg_open_key_ex_w(PLAT_HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\Windows", 0,
                               PLAT_KEY_QUERY_VALUE, &key) != 0)
        return;
    uint32_t type = 0;
    uint32_t pack = 0;
    // The size goes in as the room available in bytes, so the query cannot write past the four
    // bytes of pack.
    uint32_t length = sizeof pack;
    // The service pack number is in the second byte: 0x300 gives (0x300 >> 8) & 0xFF = 3. A value
    // of another type or a number of 0 adds no text.
    if (plat_reg_query_value_ex_w(key, u"CSDVersion", nullptr, &type, reinterpret_cast<uint8_t*>(&pack), &length) ==
            0 &&
        type == PLAT_REG_DWORD && ((pack >> 8) & 0xFF) != 0)
        btk_snprintf(parts[3], size, " (Service Pack %d)", static_cast<int>((pack >> 8) & 0xFF));
    plat_reg_close_key(key);
}

// Computes the version value and logs the description line. When the system call fails the value
// stays 0, so the next question tries again.
void _uint_os_version_detect()
{
    PlatOsVersionInfoExA version{};
    // The call reads this field to learn which form of the structure it was given, so it has to be
    // set first.
    version.size = PLAT_OSVERSIONINFOEXA_SIZE;
    if (!plat_get_version_ex_a(&version))
        return;
    // The minor number is written as two decimal digits in hex places, which keeps versions in
    // order when compared: 4.10 gives 0x410, 4.90 gives 0x490, 6.1 gives 0x601 and 10.0 gives
    // 0xA00.
    s_os_version = static_cast<int32_t>((version.major << 8) | ((version.minor / 10) << 4) | (version.minor % 10));
    constexpr size_t PART = 600;
    char texts[4][PART] = {};
    char* parts[4] = {texts[0], texts[1], texts[2], texts[3]};
    describe_version(version, s_os_version, parts, PART);
    uimsg_info(UIMSG_UI_INTERNAL, "Using %s%s%s%s", parts[0], parts[1], parts[2], parts[3]);
}

// Adds a free entry to the cache and returns its place in the array, or null. The append gets the
// address of the array pointer and may replace the array, so do not hold an entry's address across
// another append.
cached_dc* new_cached_dc(PlatHdc context)
{
    const PlatHdc memory = plat_create_compatible_dc(context);
    if (memory == nullptr)
        return nullptr;
    // A context does not tell its default bitmap directly, but selecting another returns the one
    // it replaces. The scratch bitmap exists for that exchange; it is deselected before it is
    // deleted, as a selected bitmap cannot be deleted.
    const PlatHbitmap scratch = plat_create_compatible_bitmap(memory, CACHED_BITMAP_SIZE, CACHED_BITMAP_SIZE);
    const PlatHbitmap original = plat_select_object(memory, scratch);
    (void)plat_select_object(memory, original);
    (void)plat_delete_object(scratch);
    const cached_dc entry = {memory, original, 0, plat_save_dc(memory)};
    return static_cast<cached_dc*>(xar_append(&s_dc_cache, 1, &entry));
}

} // namespace

// ---- Open and close ----------------------------------------------------------

int _uint_open(int32_t*, char**, const char*)
{
    // Windows always has a display; here the thread must reach one, and
    // the user is told which one it could not reach.
    if (!plat_open_display()) {
        const char* name = plat_display_name();
        if (name == nullptr || name[0] == '\0')
            uimsg_error(UIMSG_USER, "Cannot open a display: DISPLAY is not set");
        else
            uimsg_error(UIMSG_USER, "Cannot open display \"%s\"", name);
        // Nothing has been made at this point, so a failed open needs no close.
        return -1;
    }
    // Before the first window: its input context is made in this style.
    plat_imm_set_style(_uint_ime_composes_in_window() != 0 ? PlatImeStyle::IN_WINDOW : PlatImeStyle::AT_SPOT);
    (void)uiplat::_uint_get_os_version();
    (void)_ui_krn_seam_scale_init(96);
    (void)_uint_BufferedPaintInit();
    (void)_uint_create_app_window();
    // A delay of 0 leaves the menu attribute at its present value.
    const int32_t delay = _ui_krn_seam_get_menu_show_delay();
    if (delay != 0)
        (void)_ui_krn_seam_global_modify(ATTR_MENU_SHOW_DELAY, delay);
    // Needed only without Unicode; the input language handler likewise lets every request through
    // when Unicode is on.
    if (!btk_unicode_enabled())
        align_keyboard_language();
    (void)_ui_krn_seam_set_input_layout(_uint_get_keyboard_language());
    (void)uiplat::_uint_app_window_set_handler(PLAT_WM_INPUTLANGCHANGEREQUEST, _uint_input_language_proc);
    (void)uiplat::_uint_app_window_set_handler(PLAT_WM_INPUTLANGCHANGE, _uint_input_language_proc);
    return 0;
}

int _uint_close()
{
    _ui_view_release_paint_buffer();
    _uint_app_window_close();
    return 0;
}

// ---- The application window ----------------------------------------------------

int _uint_create_app_window()
{
    // Class and window are tested separately, so a call after a failure or after a close repeats
    // only the missing step.
    if (s_class_atom == 0) {
        PlatWndClassW wc{};
        wc.style = APP_CLASS_STYLE;
        wc.wnd_proc = _uint_app_window_proc;
        wc.instance = s_instance;
        wc.class_name = u"Application";
        s_class_atom = plat_register_class_w(&wc);
        if (s_class_atom == 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to register Application class", "_uint_create_app_window");
            return -1;
        }
        (void)_uint_register_window_proc(_uint_app_window_proc, s_class_atom);
    }
    if (s_app_window == nullptr) {
        // The class atom is passed in place of a class name, as the Windows call allows. The
        // window has no size and no visible style, so it never shows on screen.
        s_app_window = plat_create_window_ex_w(0, reinterpret_cast<const char16_t*>(uintptr_t{s_class_atom}),
                                               nullptr, PLAT_WS_POPUP, 0, 0, 0, 0, nullptr, 0, s_instance, nullptr);
        if (s_app_window == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create application window", "_uint_create_app_window");
            return -1;
        }
    }
    return 0;
}

PlatHwnd uiplat::_uint_get_app_window()
{
    return s_app_window;
}

// The handler list is freed last, so messages sent while the window is being destroyed still reach
// their handlers.
void _uint_app_window_close()
{
    if (s_app_window != nullptr) {
        // Forgotten before it goes: the top-level windows it owns are
        // destroyed with it, and one destroyed while an application window
        // stands would be made again under it, for ever.
        const PlatHwnd app = s_app_window;
        s_app_window = nullptr;
        (void)plat_destroy_window(app);
    }
    for (int32_t i = xar_count(&s_atoms) - 1; i >= 0; --i)
        (void)plat_global_delete_atom(s_atoms[i]);
    xar_free(&s_atoms);
    // Each entry points at a caller's variable, not at an atom. Without this reset those callers
    // would go on using atoms deleted just above.
    for (int32_t i = 0; i < xar_count(&s_kept_atoms); ++i)
        *s_kept_atoms[i] = 0;
    xar_free(&s_kept_atoms);
    xar_free(&s_handlers);
}

int uiplat::_uint_app_window_set_handler(uint32_t message, UintWindowProcFn* handler)
{
    const app_handler entry = {static_cast<int32_t>(message), handler};
    (void)xar_alloc_or_append(&s_handlers, 1, sizeof(app_handler), 1, &entry);
    return 0;
}

// The search stops at the first match and returns that handler's answer, so a second handler for
// the same message is never reached. A handler that wants the default treatment has to call the
// default procedure itself.
PlatLresult _uint_app_window_proc(PlatHwnd window, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    const int32_t count = xar_count(&s_handlers);
    for (int32_t i = 0; i < count; ++i) {
        if (s_handlers[i].message == static_cast<int32_t>(message))
            return s_handlers[i].procedure(window, message, wparam, lparam);
    }
    return plat_def_window_proc_w(window, message, wparam, lparam);
}

intptr_t _uint_input_language_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    const auto hwnd = static_cast<PlatHwnd>(window);
    if (btk_unicode_enabled())
        return plat_def_window_proc_w(hwnd, message, wparam, lparam);
    // The low word of lparam, a keyboard layout handle for these messages, is the language
    // identifier.
    const int32_t requested = _uint_language_of_layout(static_cast<uint32_t>(lparam) & 0xFFFF);
    // Returning without the default procedure is what refuses the switch; an accepted one goes on
    // to it, and the layout on record is then read anew from the keyboard.
    if (!input_language_allowed(requested, _ui_krn_seam_get_language()))
        return 0;
    const PlatLresult result = plat_def_window_proc_w(hwnd, message, wparam, lparam);
    (void)_ui_krn_seam_set_input_layout(_uint_get_keyboard_language());
    return result;
}

// ---- Compatible drawing contexts ------------------------------------------------

PlatHdc uiplat::_uint_get_compatible_dc(PlatHdc context)
{
    if (!dc_caching())
        return plat_create_compatible_dc(context);
    cached_dc* entry = nullptr;
    // Takes the free entry nearest the end. The given context matters only when none is free and a
    // new one is made.
    for (int32_t i = xar_count(&s_dc_cache) - 1; i >= 0 && entry == nullptr; --i) {
        if (!s_dc_cache[i].in_use)
            entry = &s_dc_cache[i];
    }
    if (entry == nullptr) {
        if (s_dc_cache == nullptr)
            s_dc_cache = static_cast<cached_dc*>(xar_alloc(0, sizeof(cached_dc), 16));
        entry = new_cached_dc(context);
        if (entry == nullptr)
            return nullptr;
    }
    entry->in_use = 1;
    return entry->context;
}

int uiplat::_uint_release_compatible_dc(PlatHdc memory)
{
    if (dc_caching()) {
        for (int32_t i = xar_count(&s_dc_cache) - 1; i >= 0; --i) {
            cached_dc& entry = s_dc_cache[i];
            if (entry.context == memory) {
                // Restoring takes the saved state off the context's stack, so it is saved again
                // below for the next release. Without that second save only the first release
                // could restore it.
                if (entry.fresh_state == 0 || plat_restore_dc(memory, entry.fresh_state) == 0)
                    (void)plat_select_object(memory, entry.default_bitmap);
                entry.fresh_state = plat_save_dc(memory);
                entry.in_use = 0;
                return 1;
            }
        }
    }
    return plat_delete_dc(memory);
}

// ---- Atoms, instance, version ----------------------------------------------------

uint16_t uiplat::_uint_add_unique_atom(const char16_t* name)
{
    if (name == nullptr)
        return 0;
    if (s_atoms == nullptr)
        s_atoms = static_cast<uint16_t*>(xar_alloc(0, sizeof(uint16_t), 1));
    char16_t free_name[ATOM_NAME_CAPACITY];
    const char16_t* chosen = name;
    // Adding a name that already exists would return the existing atom, so the name is looked up
    // first. With "Foo" and "Foo:1" taken the loop settles on "Foo:2".
    if (plat_global_find_atom_w(name) != 0) {
        // Room for the longest suffix (":" and ten digits) after the name.
        constexpr size_t SUFFIX = 12;
        size_t length = plat_u16_length(name);
        // A name of 300 units is cut to 228 before the suffix; a name that is free is used uncut.
        if (length > ATOM_NAME_CAPACITY - SUFFIX)
            length = ATOM_NAME_CAPACITY - SUFFIX;
        std::memcpy(free_name, name, length * sizeof(char16_t));
        for (int32_t n = 1;; ++n) {
            char suffix[SUFFIX];
            const int written = btk_snprintf(suffix, sizeof suffix, ":%d", n);
            // Runs up to and including written, so the terminator is copied too.
            for (int i = 0; i <= written; ++i)
                free_name[length + static_cast<size_t>(i)] = static_cast<char16_t>(suffix[i]);
            if (plat_global_find_atom_w(free_name) == 0)
                break;
        }
        chosen = free_name;
    }
    const uint16_t atom = plat_global_add_atom_w(chosen);
    if (atom != 0)
        (void)xar_append(&s_atoms, 1, &atom);
    return atom;
}

// The slot's address is remembered until close, which writes 0 through it, so the variable must
// live at least that long. After a failure the slot stays 0 and the next call tries again.
uint16_t uiplat::_uint_kept_unique_atom(uint16_t* slot, const char16_t* name)
{
    if (*slot == 0 && (*slot = _uint_add_unique_atom(name)) != 0)
        (void)xar_alloc_or_append(&s_kept_atoms, 1, sizeof(uint16_t*), 4, &slot);
    return *slot;
}

PlatHinstance uiplat::_uint_get_instance()
{
    return s_instance;
}

void _uint_set_instance(PlatHinstance instance)
{
    if (s_instance == nullptr)
        s_instance = instance;
}

int _uint_get_native_instance(PlatHinstance* instance)
{
    if (instance != nullptr)
        *instance = s_instance;
    return 0;
}

// The first instance wins: setting a different one later changes nothing and returns -1, while
// setting the same one again returns 0.
int _uint_set_native_instance(PlatHinstance instance)
{
    _uint_set_instance(instance);
    return s_instance == instance ? 0 : -1;
}

int32_t uiplat::_uint_get_os_version()
{
    if (s_os_version == 0)
        _uint_os_version_detect();
    return s_os_version;
}

// A sort comparison in descending order: for depths 5 and 3 it returns 3 - 5 = -2, which puts 5
// first. The subtraction relies on differences that fit an int32_t, as those of non-negative
// values do.
int _ui_redraw_list_compare(const void* a, const void* b)
{
    const auto* first = static_cast<const ui_redraw_key*>(a);
    const auto* second = static_cast<const ui_redraw_key*>(b);
    if (first->depth != second->depth)
        return second->depth - first->depth;
    return second->component - first->component;
}
