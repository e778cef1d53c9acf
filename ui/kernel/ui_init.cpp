// The toolkit's three start stages, its shutdown, and the process-wide
// switches.
#include "ui/kernel/ui_init.h"

#include <cstdlib>
#include <cstring>

#include "coretools/files/dka.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_dir.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/paths/qor_search_paths.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_dll.h"
#include "coretools/services/ct_lang.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_time.h"
#include "coretools/services/ct_version.h"
#include "platform/plat_thread.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/svc_lists.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

// Option switches, kept out of the program's plain text.
constexpr ui_hidden_name kDebugFunctionsSwitch = ui_hide_name("UI_DEBUG_FUNCTIONS");
// On when the value starts with T or t.
constexpr ui_hidden_name kDebugApisSwitch = ui_hide_name("UI_DEBUG_APIS");
// Read only for display kinds above 3, where a value starting with F or f keeps the kind's own
// row.
constexpr ui_hidden_name kNativeRowSwitch = ui_hide_name("UI_NATIVE_SYSDEP_ROW");
// Must name an absolute folder.
constexpr ui_hidden_name kExtensionsSwitch = ui_hide_name("UI_EXTENSIONS_DIR");
// Takes the whole word TRUE, YES or ON in any case; a lone T does not count, unlike in the debug
// switches.
constexpr ui_hidden_name kCloseAtExitSwitch = ui_hide_name("UI_CLOSE_AT_EXIT");

// Also sizes kLevels, so raising it needs a new row there.
constexpr int32_t MAX_DISPLAY_KIND = 3; // kinds with a system-dependent level
// Must equal the precision in the %.1557s formats, which are written out by hand.
constexpr size_t MAX_DIRECTORY_NAME = 1557;
// Sorted, so that the load order does not hang on the order of the file system.
constexpr int32_t LIST_EXTENSION_FOLDERS = DKA_LIST_DIRS | DKA_LIST_SORTED;
constexpr int PATH_BUFFER = 260;
constexpr int32_t MONITOR_LIMIT = 32;

// -1 until a kind is chosen; _ui_initialize then takes the window default.
int32_t s_display_kind = -1;
int32_t s_sysdep_row = -1;
// Starts at 1, so _ui_close does nothing before an application is opened.
int32_t s_closed = 1;
// 1 while _ui_close runs, so a nested call from a layer being closed returns at once.
int32_t s_closing = 0;
int32_t s_debug_apis = 0;
int32_t s_debug_functions = 0;
// The thread that first switched thread safety on; kept from then on.
int32_t s_first_thread = -1;
// What the hook's answer must equal for a thread to count as the main one. It changes together
// with s_thread_hook.
int32_t s_compared_thread = -1;

// Matches s_compared_thread while thread safety is off, so every thread then passes as the main
// one.
int32_t no_thread()
{
    return -1;
}

int32_t current_thread()
{
    return static_cast<int32_t>(plat_current_thread_id());
}

int32_t (*s_thread_hook)() = no_thread;

// ---- The system-dependent level, one row per display kind -----------------------
struct sysdep_level {
    // Failure is any non-zero value here, but only -1 for init and close.
    int (*open)(int32_t* argc, char** argv, const char* class_name);
    int (*init)(const char* class_name, const char* application);
    int (*close)();
};

// Used for kind 0: succeeds without touching the platform services.
int level_open_none(int32_t*, char**, const char*)
{
    return 0;
}
int level_init_none(const char*, const char*)
{
    return 0;
}
int level_close_none()
{
    return 0;
}
int level_open_failing(int32_t*, char**, const char*)
{
    return -1;
}
int level_init_failing(const char*, const char*)
{
    return -1;
}
int level_close_failing()
{
    return -1;
}
int level_open_native(int32_t* argc, char** argv, const char* class_name)
{
    return _ui_krn_sysdep_open(argc, argv, class_name);
}
int level_close_native()
{
    return _ui_krn_sysdep_close();
}

const sysdep_level kFailingLevel = {level_open_failing, level_init_failing, level_close_failing};
// Indexed by display kind, 0 to 3. Kind 2 alone reaches the platform, and only to open and close;
// its init has nothing to do.
const sysdep_level kLevels[MAX_DISPLAY_KIND + 1] = {
    {level_open_none, level_init_none, level_close_none},
    kFailingLevel,
    {level_open_native, level_init_none, level_close_native},
    kFailingLevel,
};

// A kind without a row of its own (one set above 3 through the global
// attribute) gets a level whose operations fail, as kinds 1 and 3 have.
const sysdep_level& level_of_kind()
{
    // Also catches -1, the kind not yet chosen.
    if (s_display_kind < 0 || s_display_kind > MAX_DISPLAY_KIND)
        return kFailingLevel;
    return kLevels[s_display_kind];
}

bool begins_with(const char* value, char upper)
{
    // upper must be a capital letter: 'T' is 84, and 84 - 65 + 97 gives 116, 't'. An unset or
    // empty value answers false.
    return value != nullptr && (value[0] == upper || value[0] == upper - 'A' + 'a');
}

int32_t t_switch(ui_hidden_name name)
{
    // "true" and "T" give 1; "1", "yes" and an unset switch give 0.
    return begins_with(_ui_getenv_hidden(name), 'T') ? 1 : 0;
}

int fail_internal(const char* message)
{
    // The message goes in as an argument, so a percent sign in it is not read as a format.
    uimsg_error(UIMSG_UI_INTERNAL, "%s", message);
    return -1;
}

// Removes n entries at index, shifting the rest down.
void remove_args(int32_t* argc, char** argv, int32_t index, int32_t n)
{
    // Needs index + n <= *argc. With 4 entries, index 1 and n 2, argv[3] moves to argv[1] and
    // *argc becomes 2.
    for (int32_t i = index; i + n < *argc; ++i)
        argv[i] = argv[i + n];
    *argc -= n;
    // Keeps the null that ends argv; the slot lies inside the old array because n is at least 1.
    argv[*argc] = nullptr;
}

void report_language()
{
    // Must run before the language is read.
    lang_determine_locale();
    const int32_t language = _ui_krn_seam_get_language();
    const lang_locale_t* entry = lang_locale_entry(language);
    // An entry with an empty name counts as no entry and is reported as "generic".
    const char* name = entry != nullptr && entry->name[0] != '\0' ? entry->name : nullptr;
    if (lang_is_custom_locale(language) || name == nullptr)
        name = "generic";
    uimsg_info(UIMSG_UI_INTERNAL, "Using %s language environment", name);
}

int set_resource_directory(const char* application)
{
    // Allocated for the caller, hence the freemem below.
    char* variable = qor_directory_var_name();
    if (variable == nullptr)
        return fail_internal("_ui_initialize: failed to get system variable name");
    // A missing variable is reported but not fatal: it is set to the current directory, and the
    // prefix is set again with the variable in place.
    if (btk_getenv(variable) == nullptr) {
        // 1557 characters of name, then "=", "." and the final null make 1560.
        char assignment[MAX_DIRECTORY_NAME + 3];
        btk_snprintf(assignment, sizeof assignment, "%.1557s=.", variable);
        uimsg_error(UIMSG_USER, "System resource directory variable %.1557s not set", variable);
        btk_putenv(assignment);
        qor_set_product_prefix(application);
    }
    freemem(variable);
    return 0;
}

// Puts the extension's folder on the search path before its code runs, so its resources can be
// found from the register function on. The module is left loaded, because what it registers points
// into it.
void load_extension(dka* entry)
{
    char name[PATH_BUFFER] = "";
    if (dka_get_name_str(entry, name) != 0)
        return;
    char relative[2 * PATH_BUFFER];
    btk_snprintf(relative, sizeof relative, "bin/%s/obj/%s", machine_type_name(get_machine_type()), name);
    char library[PATH_BUFFER] = "";
    dka* file = nullptr;
    if (dka_alloc_qor_file(&file) == 0) {
        // An empty library name marks failure; the search path step below is still tried.
        if (dka_parse_to_qor_file_rel(file, entry, relative) != 0 || dka_get_full_name_str(file, library) != 0)
            library[0] = '\0';
        if (dka_parse_to_qor_file_rel(file, entry, "text/compiled_resource") == 0 && dka_access(file, 0)) {
            char16_t location[PATH_BUFFER];
            char folder[PATH_BUFFER * 4];
            if (dka_get_location_string(entry, location, nullptr) == 0 && ct_wstostr(folder, location) != nullptr) {
                const char* folders[] = {folder};
                (void)_ui_krn_create_search_path(1, folders);
            }
        }
        dka_free_qor_file(&file);
    }
    PlatLibrary* module = nullptr;
    if (library[0] == '\0' || !dll_load(library, &module))
        return;
    char entry_point[PATH_BUFFER + 16];
    // A folder named sample must export sample_register. The 16 spare bytes hold "_register" and
    // the null.
    btk_snprintf(entry_point, sizeof entry_point, "%s_register", name);
    void* function = nullptr;
    if (dll_get_func_ptr(module, u"", entry_point, &function) && function != nullptr)
        reinterpret_cast<int (*)()>(function)();
}

void report_monitors()
{
    ui_rect rectangles[MONITOR_LIMIT];
    ui_rect work_areas[MONITOR_LIMIT];
    // A count of 0 or less logs nothing; the loop also stops at the arrays' 32 entries.
    const int32_t count = _ui_krn_seam_get_monitors(rectangles, work_areas, nullptr);
    for (int32_t i = 0; i < count && i < MONITOR_LIMIT; ++i) {
        const ui_rect& work = work_areas[i];
        const ui_rect& whole = rectangles[i];
        uimsg_info(UIMSG_UI_INTERNAL,
                   i == 0 ? "Using primary display %d (%d,%d) %dx%d in (%d,%d) %dx%d"
                          : "Using secondary display %d (%d,%d) %dx%d in (%d,%d) %dx%d",
                   i, work.x, work.y, work.width, work.height, whole.x, whole.y, whole.width, whole.height);
    }
}

} // namespace

// Takes the toolkit's own switches out of argv and leaves the rest in order. On failure it returns
// -1 with the failing switch still in place and earlier ones already removed.
int _ui_process_args(int32_t* argc, char** argv, const char*)
{
    int32_t index = 0;
    while (index < *argc) {
        const char* flag = argv[index];
        const bool has_argument = index + 1 < *argc;
        if (std::strcmp(flag, "-uitrail") == 0 || std::strcmp(flag, "-uitrailout") == 0 ||
            std::strcmp(flag, "-uirunmode") == 0) {
            // A switch that needs a value but stands last is dropped without an error.
            if (!has_argument) {
                remove_args(argc, argv, index, 1);
                // index stays put, since the next argument has moved into this position.
                continue;
            }
            const char* argument = argv[index + 1];
            if (std::strcmp(flag, "-uitrail") == 0) {
                if (_ui_krn_trail_set_input_file(argument) == -1 || _ui_krn_trail_input_start() == -1) {
                    uimsg_error(UIMSG_USER, "Can not open trail file '%s'", argument);
                    return -1;
                }
                // Set only after the file was named and replay started, so a failed open does not
                // leave the kernel in playing mode.
                _ui_krn_set_trail_playing(1);
            } else if (std::strcmp(flag, "-uitrailout") == 0) {
                if (_ui_krn_trail_set_output_file(argument) == -1) {
                    uimsg_error(UIMSG_USER, "Can not open output trail file '%s'", argument);
                    return -1;
                }
            } else {
                _ui_set_run_mode_text(argument);
            }
            remove_args(argc, argv, index, 2);
        } else if (std::strcmp(flag, "-uinolog") == 0) {
            (void)_ui_krn_trail_set_output_enabled(0);
            remove_args(argc, argv, index, 1);
        } else if (std::strcmp(flag, "-nographics") == 0) {
            // _ui_initialize picks a default only while no kind is set, so the arguments must be
            // processed before it.
            _ui_set_display_kind(UI_DISPLAY_NONE);
            remove_args(argc, argv, index, 1);
        } else {
            ++index;
        }
    }
    return 0;
}

int _ui_initialize(int32_t* argc, char** argv, const char* class_name, const char* application)
{
    (void)ct_elapsed_msec();
    // On unless the value starts with F or f. Switching it on records the calling thread as the
    // main one, so this function belongs on the main thread.
    _ui_set_thread_safe(begins_with(btk_getenv("UI_THREAD_SAFE"), 'F') ? 0 : 1);
    _ui_set_debug_functions(t_switch(kDebugFunctionsSwitch));
    _ui_set_debug_apis(t_switch(kDebugApisSwitch));
    report_language();
    uimsg_info(UIMSG_UI_INTERNAL, "Using %s character sets", btk_unicode_enabled() ? "Unicode" : "native");

    if (s_display_kind < 0)
        s_display_kind = UI_DISPLAY_WINDOWS;
    // The row follows the kind: none for no display, native for the rest, save kinds above 3 that
    // ask to keep their own number.
    s_sysdep_row = s_display_kind == UI_DISPLAY_NONE ? UI_SYSDEP_ROW_NONE : UI_SYSDEP_ROW_NATIVE;
    if (s_display_kind > MAX_DISPLAY_KIND && begins_with(_ui_getenv_hidden(kNativeRowSwitch), 'F'))
        s_sysdep_row = s_display_kind;

    // The scale seam fails with 0, not -1. It runs only once the level is open.
    if (level_of_kind().open(argc, argv, class_name) != 0 || _ui_krn_seam_scale_init(100) == 0)
        return fail_internal("Failed to open system dependent level");
    if (_ui_krn_seam_get_display_config() == -1)
        return fail_internal("Failed to initialize display");
    // The kernel builds on this root, so the database comes first.
    const db_handle root = _ui_db_create_root();
    if (root == DB_HANDLE_ERROR || _ui_krn_initialize(root) == -1)
        return fail_internal("Failed to initialize kernel");
    if (_ui_krn_timer_init() == -1)
        return fail_internal("Failed to initialize timers");
    qor_set_product_prefix(application);
    _ui_krn_main_thread_set_wakeup_func(_ui_krn_wake_event_loop);
    if (set_resource_directory(application) == -1)
        return -1;
    // Extensions come last: they add to the search paths and run their own code, which can then
    // count on database, kernel and timers.
    _ui_krn_search_path_init();
    _ui_load_extensions();
    return 0;
}

int _ui_open_application(const char* class_name, const char* application)
{
    // Opening twice is no error: the second call does nothing and answers 0.
    if (!s_closed)
        return 0;
    if (level_of_kind().init(class_name, application) == -1)
        return fail_internal("Failed to initialize system dependent layer");
    if (_ui_krn_color_init() == -1)
        return fail_internal("Failed to initialize colors");
    // The desktop is notified only after the built-in images exist; either failure gives the same
    // message.
    if (_ui_krn_image_init_builtin() == -1 || _ui_krn_modify_notify(_ui_krn_get_desktop(), 1) == -1)
        return fail_internal("Failed to initialize images");
    if (_ui_krn_font_init() == -1)
        return fail_internal("Failed to initialize fonts");
    if (_ui_krn_help_text_init() == -1)
        return fail_internal("Failed to initialize help text");
    if (_ui_krn_style_init(_ui_krn_seam_get_look_and_feel()) == -1)
        return fail_internal("Failed to initialize style manager");
    const int trail = _ui_krn_trail_output_start(application);
    if (trail == -1)
        return fail_internal("Failed to initialize trail file");
    const char* close_at_exit = _ui_getenv_hidden(kCloseAtExitSwitch);
    if (close_at_exit != nullptr && (btk_strcasecmp(close_at_exit, "TRUE") == 0 ||
                                     btk_strcasecmp(close_at_exit, "YES") == 0 ||
                                     btk_strcasecmp(close_at_exit, "ON") == 0)) {
        // atexit takes a function without result, hence the small wrapper. If the program has
        // closed the toolkit itself, the exit call finds s_closed set and returns.
        std::atexit(_ui_close_at_exit);
        uimsg_info(UIMSG_UI_INTERNAL, "Closing UI toolkit upon application exit");
    }
    report_monitors();
    // Cleared only here, so after a failed step the toolkit still counts as closed and a new call
    // runs every step again.
    s_closed = 0;
    return trail;
}

// Closes the kernel first and the database last. A layer that fails is logged and the rest still
// closes; only the help text's result reaches the caller.
int _ui_close()
{
    if (s_closed || s_closing)
        return 0;
    s_closing = 1;
    (void)_ui_krn_uninitialize();
    _ui_krn_lists_close();
    // The styles hold images and windows of the layers closed below.
    _ui_krn_style_close();
    if (_ui_krn_timer_close() == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "Failed to destroy timers");
    if (_ui_krn_font_close() == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "Failed to destroy fonts");
    if (_ui_krn_image_destroy_all_sysdep() == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "Failed to destroy images");
    // Kept until the end, as the remaining layers must close whatever it says.
    const int result = _ui_krn_help_text_close();
    if (result == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "Failed to destroy help text");
    _ui_krn_resdll_unload_all();
    // Looks the level up again by the current kind, so the kind must not change between open and
    // close.
    if (level_of_kind().close() == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "Failed to destroy system dependent layer");
    db_close();
    s_closing = 0;
    s_closed = 1;
    return result;
}

void _ui_close_at_exit()
{
    (void)_ui_close();
}

int _ui_is_open()
{
    // Still 1 while _ui_close is at work, because s_closed is set at its end.
    return s_closed ? 0 : 1;
}

db_handle _ui_db_create_root()
{
    // A refused version leaves no root, and _ui_initialize fails.
    if (!db_init(UI_COMPILED_FILE_VERSION))
        return DB_HANDLE_ERROR;
    return db_add_key("/", "UI", DB_KEYCLASS_PLAIN);
}

void _ui_load_extensions()
{
    const char* folder_path = _ui_getenv_hidden(kExtensionsSwitch);
    if (folder_path == nullptr)
        return;
    // The extensions' code is loaded and run: a relative folder would take
    // whatever the current directory holds, so it counts as unset. Either
    // separator starts an absolute path in the path grammar.
    if (folder_path[0] != '/' && folder_path[0] != '\\') {
        // The precision bounds how much of the user's text gets into the message.
        uimsg_error(UIMSG_USER, "Extensions folder \"%.1557s\" is not an absolute path: no extensions are loaded",
                    folder_path);
        return;
    }
    dka* folder = nullptr;
    if (dka_alloc_qor_file(&folder) != 0)
        return;
    int32_t count = 0;
    dka** entries = nullptr;
    // The listing is of the folder the path names, not of its parent.
    char folder_text[PATH_BUFFER * 4];
    btk_snprintf(folder_text, sizeof folder_text, "%s/", folder_path);
    // Any failure here simply means no extensions; the start goes on.
    if (dka_parse_to_qor_file(folder, folder_text) == 0 && dka_is_dir(folder) &&
        dka_scandir_filtered(folder, LIST_EXTENSION_FOLDERS, nullptr, &count, &entries, 0) == 0) {
        // load_extension reports nothing back, so one broken extension does not stop the next.
        for (int32_t i = 0; i < count; ++i)
            load_extension(entries[i]);
    }
    dka_free_qor_file(&folder);
}

int32_t _ui_get_display_kind()
{
    return s_display_kind;
}

void _ui_set_display_kind(int32_t kind)
{
    // Not checked here: a kind outside 0 to 3 gets the failing level when it is used.
    s_display_kind = kind;
}

int32_t _ui_get_sysdep_row()
{
    return s_sysdep_row;
}

void _ui_set_sysdep_row(int32_t row)
{
    // _ui_initialize overwrites this with the row it derives from the kind.
    s_sysdep_row = row;
}

int32_t _ui_get_debug_apis()
{
    return s_debug_apis;
}

// Any non-zero value is stored as 1. The result is the value before the call, so a caller can
// restore it.
int32_t _ui_set_debug_apis(int32_t on)
{
    const int32_t wanted = on ? 1 : 0;
    if (wanted == s_debug_apis)
        return s_debug_apis;
    const int32_t previous = s_debug_apis;
    s_debug_apis = wanted;
    return previous;
}

int32_t _ui_get_debug_functions()
{
    return s_debug_functions;
}

int32_t _ui_set_debug_functions(int32_t on)
{
    const int32_t wanted = on ? 1 : 0;
    if (wanted == s_debug_functions)
        return s_debug_functions;
    const int32_t previous = s_debug_functions;
    s_debug_functions = wanted;
    return previous;
}

int32_t _ui_thread_safe_hook_set()
{
    // The hook itself is the state; no separate flag can disagree with it.
    return s_thread_hook == current_thread ? 1 : 0;
}

int32_t _ui_set_thread_safe(int32_t on)
{
    const int32_t previous = _ui_thread_safe_hook_set();
    const int32_t wanted = on ? 1 : 0;
    if (wanted == previous)
        return previous;
    // Taken once: switching off and on again from another thread keeps the first thread as the
    // main one.
    if (s_first_thread == -1)
        s_first_thread = current_thread();
    // Off pairs -1 with no_thread, on pairs the first thread with current_thread; a mixed pair
    // would give wrong answers in _ui_is_main_thread.
    s_compared_thread = wanted ? s_first_thread : -1;
    s_thread_hook = wanted ? current_thread : no_thread;
    // The word is split: "U" or "Not u" joins "sing" to make "Using" or "Not using".
    uimsg_info(UIMSG_UI_INTERNAL, "%ssing thread-safe API", wanted ? "U" : "Not u");
    return previous;
}

int _ui_is_main_thread(const char*)
{
    return s_thread_hook() == s_compared_thread ? 1 : 0;
}

int _ui_set_run_mode_text(const char* text)
{
    // Null leaves the run mode as it is.
    if (text != nullptr)
        (void)set_run_mode(_ui_parse_run_mode(text));
    return 0;
}

// Reads an optional minus and then keypad digits up to the first character without one: "-12"
// gives -12, "CAR" gives 227, and "" gives 0. text must not be null.
int32_t _ui_parse_run_mode(const char* text)
{
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    // Unsigned, so that a long text wraps instead of overflowing.
    uint32_t value = 0;
    for (; *text != '\0'; ++text) {
        const int32_t digit = _ui_keypad_digit(*text);
        if (digit == -1)
            break;
        value = value * 10u + static_cast<uint32_t>(digit);
    }
    // For 12, 0u - 12 wraps to 4294967284, which converts to -12.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

int32_t _ui_keypad_digit(char character)
{
    // The first group is key 2, hence key + 2 below: 'k' is in group 3 and gives 5. Q and Z are in
    // no group and give -1.
    static const char* const kKeys[] = {"ABC", "DEF", "GHI", "JKL", "MNO", "PRS", "TUV", "WXY"};
    if (character >= '0' && character <= '9')
        return character - '0';
    const char upper = character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
    for (int32_t key = 0; key < 8; ++key) {
        // strchr also finds the closing null, so without this test '\0' would answer 2.
        if (upper != '\0' && std::strchr(kKeys[key], upper) != nullptr)
            return key + 2;
    }
    return -1;
}
