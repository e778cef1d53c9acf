// The global attributes: inquire and modify of one attribute with its
// checks and read-only messages, and the walks over lists of them.
#include "ui/kernel/krn_global.h"

#include "coretools/paths/qor_filenames.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Reads and changes the settings that belong to no component by switching on a numeric attribute
// id, in most cases passing the value on to the module that owns it. walk_list reads an id and
// hands its cursor to the single-attribute function; inquire or modify then takes that attribute's
// arguments through Slots, and the next id is read from where they stop. A case that takes the
// wrong number of slots therefore makes the walk read an argument as an id. A result of -1 ends
// the walk. A few flags are stored here in file statics, and some changes are also passed to the
// ghost recorder once they are made.
constexpr int32_t HIGH_DPI_ENABLED = 490;
constexpr int32_t GHOST_GLOBAL_ATTRIBUTE = 11;
constexpr ui_hidden_name kMissingActionDataSwitch = ui_hide_name("UI_DEBUG_ACTION_DATA");
constexpr ui_hidden_name kTrailOptionSwitch = ui_hide_name("UI_TRAIL_OPTION");

// The store of attribute 4059, kept at 0 or 1 by modify.
int32_t s_application_flag = 0;
int32_t s_trail_mode = 0;
// The flag of 4020, the command manager's application flag: 0 or 1.
int32_t s_command_app_flag = 0;
// The application's trail option: -1 until set or first read.
int32_t s_trail_option = -1;

const char* const kPendingReadOnly = "Cannot modify the pending action device, component command or type\n";
const char* const kCurrentReadOnly = "Cannot modify the current action device, component, command or type\n";

// Selects the function name unknown gives to dbg_err_crash; the two directions otherwise have
// separate switches.
enum class Kind { Inquire, Modify };

// One attribute's argument slots.
struct Slots {
    // Points at the caller's own cursor, so each slot taken here also moves the caller's position
    // in the list.
    const ui_attr_slot** cursor;

    // Takes one slot and steps past it. The ending 0 is not recognised here, so a case must call
    // this, directly or through out, exactly once per argument.
    int64_t next() { return *(*cursor)++; }
    template <typename T>
    T* out()
    {
        // An output slot carries an address as an integer. T must be the type the caller's
        // variable really has, since nothing in the slot tells it.
        return reinterpret_cast<T*>(static_cast<intptr_t>(next()));
    }
};

const char* const kNoName = "";

// The -1 ends a list walk: entries after a read-only attribute are not applied, while changes made
// by earlier entries stay.
int read_only(const char* message)
{
    uimsg_error(UIMSG_APPLICATION, "%s", message);
    return -1;
}

// Besides the report this calls dbg_err_crash, which write_only leaves out. It takes no slot, so
// the cursor stays where the caller had it.
int unknown(int32_t attribute, Kind kind)
{
    uimsg_error(UIMSG_APPLICATION, "Found unknown global attribute: (%d)", attribute);
    (void)dbg_err_crash(kind == Kind::Inquire ? "ui_global_inquire" : "ui_global_modify",
                        "Found unknown global attribute: (%d)", attribute);
    return -1;
}

// The attributes only modify knows.
int write_only(int32_t attribute)
{
    uimsg_error(UIMSG_APPLICATION, "Found unknown global attribute: %d", attribute);
    return -1;
}

// A null address gives -1 and so ends a list walk; the outputs that come in pairs and the trail
// flags accept null instead. T is deduced from both parameters, so the value must have exactly the
// output's type, which is why some cases wrap theirs in int32_t{...}.
template <typename T>
int put(T* out, T value)
{
    if (out == nullptr)
        return -1;
    *out = value;
    return 0;
}

// The debugging switch for missing action data, read once.
void missing_action_data(const char* attribute)
{
    // The static is set on the first call, so a later change of the switch has no effect in this
    // process. A value such as "true" turns it on; "1" does not.
    static const bool s_on = [] {
        const char* value = _ui_getenv_hidden(kMissingActionDataSwitch);
        return value != nullptr && (value[0] == 'T' || value[0] == 't');
    }();
    if (s_on)
        (void)dbg_err_crash(attribute, "Returned data is NULL");
}

// The initial values stand for no action: the handles are DB_HANDLE_ERROR, the pointers null and
// the type 0. The pointer attributes read their member without looking at found, so they depend on
// these defaults.
struct CurrentAction {
    db_handle device = DB_HANDLE_ERROR;
    db_handle component = DB_HANDLE_ERROR;
    void* command = nullptr;
    void* palette = nullptr;
    void* context = nullptr;
    int32_t type = 0;
    bool found = false;
};

CurrentAction current_action()
{
    CurrentAction action;
    // Result 0 means there is a current action.
    action.found = _ui_krn_current_action(&action.device, &action.component, &action.command, &action.palette,
                                          &action.context, &action.type) == 0;
    return action;
}

// Answers null when there is no action or its component is no longer live. The null is still
// written and the result is still 0; missing_action_data only makes it noticeable while debugging.
int action_name(Slots& in, db_handle key, bool found, const char* attribute)
{
    auto* out = in.out<const char*>();
    const char* name = found && krn_live(key) ? krn_get_name(key) : nullptr;
    if (name == nullptr)
        missing_action_data(attribute);
    return put(out, name);
}

// Follows action_name's rule for plain pointers: a null is passed to missing_action_data, then
// written as the answer with result 0.
int action_pointer(Slots& in, void* value, const char* attribute)
{
    auto* out = in.out<void*>();
    if (value == nullptr)
        missing_action_data(attribute);
    return put(out, value);
}

// Names the top active menu, or its device when device is set. Without a live menu the output gets
// kNoName, not the null that action_name would write.
int menu_name(Slots& in, bool device)
{
    auto* out = in.out<const char*>();
    const db_handle menu = _ui_top_active_menu();
    const char* name = nullptr;
    if (krn_live(menu))
        name = device ? _ui_krn_get_device_name(menu, nullptr) : krn_get_name(menu);
    return put(out, name != nullptr ? name : kNoName);
}

int shortcut_name(Slots& in, bool device)
{
    auto* out = in.out<const char*>();
    const ui_shortcut_choice* choice = _ui_krn_shortcut_choice_top();
    const char* name = nullptr;
    // Modifying 4017 or 4018 can leave chosen at DB_HANDLE_ERROR while the choice itself still
    // exists, so the handle is tested as well as the choice.
    if (choice != nullptr && krn_live(choice->chosen))
        name = device ? _ui_krn_get_device_name(choice->chosen, nullptr) : krn_get_name(choice->chosen);
    return put(out, name != nullptr ? name : kNoName);
}

int shortcut_candidates(Slots& in)
{
    auto* count = in.out<int32_t>();
    auto* names = in.out<char**>();
    ui_shortcut_choice* choice = _ui_krn_shortcut_choice_top();
    const int32_t total = choice != nullptr ? xar_count(&choice->candidates) : 0;
    // The name array is built on the first inquiry, even when only the count is asked for, and
    // kept in the choice. Later inquiries hand out the same array, so it is not the caller's to
    // free.
    if (choice != nullptr && choice->names == nullptr) {
        for (int32_t i = 0; i < total; ++i) {
            const char* name = krn_get_name(static_cast<db_handle>(choice->candidates[i]));
            // Only the pointer is stored, not a copy of the text. A candidate without a name gets
            // kNoName, so the array has an entry for each candidate and its indexes match theirs.
            char* copy = const_cast<char*>(name != nullptr ? name : kNoName);
            xar_alloc_or_append(&choice->names, 1, sizeof(char*), 8, &copy);
        }
    }
    // Both slots have been taken by now, so either address may be null when the caller wants only
    // the count or only the names.
    if (count != nullptr)
        *count = total;
    if (names != nullptr)
        *names = choice != nullptr ? choice->names : nullptr;
    return 0;
}

// The trail option: until set, from its switch (a value beginning with T,
// t, Y or y is on), else on when the run mode is not 0.
int32_t trail_option()
{
    // -1 means undecided. The first read settles the option at 0 or 1, so later changes of the
    // switch or the run mode are not seen; only a modify of 4040 changes it after that. A switch
    // value of "yes" gives 1 and "1" gives 0, and the run mode counts only when the switch is not
    // set.
    if (s_trail_option == -1) {
        const char* value = _ui_getenv_hidden(kTrailOptionSwitch);
        if (value != nullptr)
            s_trail_option = value[0] == 'T' || value[0] == 't' || value[0] == 'Y' || value[0] == 'y' ? 1 : 0;
        else
            s_trail_option = get_run_mode() != 0 ? 1 : 0;
    }
    return s_trail_option;
}

// A new copy of a trail file's name, empty when there is none.
int file_name_copy(Slots& in, const char* name)
{
    auto* out = in.out<char*>();
    // Tested before the copy is made, so a null address allocates nothing. On success the copy is
    // the caller's to free.
    if (out == nullptr)
        return -1;
    *out = cstr_dup(name != nullptr ? name : "");
    return *out != nullptr ? 0 : -1;
}

// The count and, when asked, the names of a list the owner hands out as a
// new array (its texts a new copy each when copies is set).
int name_list(Slots& in, int32_t total, char** list, bool copies)
{
    auto* count = in.out<int32_t>();
    auto* names = in.out<char**>();
    if (count != nullptr)
        *count = total;
    // Storing the list passes it to the caller, together with its texts when copies is set.
    // Without an address nobody else could free it, so the code below does.
    if (names != nullptr) {
        *names = list;
        return 0;
    }
    // The texts go before the array that holds their addresses. With copies false they are left
    // alone, because they still belong to the list's owner.
    for (int32_t i = 0; copies && list != nullptr && i < total; ++i)
        freemem(list[i]);
    freemem(list);
    return 0;
}

int pending_name(Slots& in, bool device)
{
    auto* out = in.out<const char*>();
    db_handle component = DB_HANDLE_ERROR;
    const char* name = nullptr;
    // Only looks at the queued dialog action, whose component may have gone since it was queued;
    // then, as with an empty queue, the output gets kNoName.
    if (_ui_krn_loop_peek_dialog_action(&component, nullptr) == 1 && krn_live(component))
        name = device ? _ui_krn_get_device_name(component, nullptr) : krn_get_name(component);
    return put(out, name != nullptr ? name : kNoName);
}

// The command action at the head of the queue: its command, value or data.
int pending_command(Slots& in, int part)
{
    auto* out = in.out<void*>();
    // All three parts are fetched and part picks one: 0 the command, 1 the value, 2 the data. With
    // nothing queued the answer is a null written with result 0, provided the peek leaves its
    // outputs alone.
    void* found[3] = {nullptr, nullptr, nullptr};
    (void)_ui_krn_loop_peek_cmd_action(&found[0], &found[1], &found[2]);
    return put(out, found[part]);
}

// A trail flag that a null address leaves unwritten with result 0; -1 (no
// action) is written and is the result.
int trail_flag(Slots& in, int32_t flag)
{
    auto* out = in.out<int32_t>();
    if (out == nullptr)
        return 0;
    *out = flag;
    // An inquiry list stops at this attribute when there is no action, although the -1 has been
    // written.
    return flag == -1 ? -1 : 0;
}

// Each case takes its slots even when it then fails, so a caller that inquires one attribute finds
// the cursor after its arguments.
int inquire(int32_t attribute, Slots& in)
{
    switch (attribute) {
    case 4001:
    case 4002: {
        auto* out = in.out<int32_t>();
        int32_t width = 0;
        int32_t height = 0;
        // The output slot was taken above, so a failure here still leaves the cursor in the right
        // place.
        if (_ui_get_screen_size(&width, &height) != 0)
            return -1;
        return put(out, attribute == 4001 ? width : height);
    }
    case 4003: {
        const CurrentAction action = current_action();
        return action_name(in, action.device, action.found, "UI_action_device_Attr");
    }
    case 4004: {
        const CurrentAction action = current_action();
        return action_name(in, action.component, action.found, "UI_action_component_Attr");
    }
    case 4010:
        return action_pointer(in, current_action().command, "UI_action_command_Attr");
    case 4062:
        return action_pointer(in, current_action().palette, "UI_action_palette_Attr");
    case 4055:
        return action_pointer(in, current_action().context, "UI_action_context_Attr");
    // The type is an integer without a null to mark absence, so found is tested explicitly and 0
    // is written when there is no action.
    case 4035: {
        auto* out = in.out<int32_t>();
        const CurrentAction action = current_action();
        if (!action.found)
            missing_action_data("UI_action_type_Attr");
        return put(out, action.found ? action.type : 0);
    }
    case 4005:
        return put(in.out<int32_t>(), int32_t{_ui_trail_output_enabled(DB_HANDLE_ERROR) != 0 ? 1 : 0});
    case 4006:
        return put(in.out<int32_t>(), int32_t{_ui_krn_trail_is_playing()});
    case 4013:
        return put(in.out<int32_t>(), _ui_krn_loop_help_get_show_names());
    case 4014:
    case 4015: {
        auto* out = in.out<const char*>();
        const char* device = nullptr;
        const char* component = nullptr;
        (void)_ui_krn_loop_help_get_current(&device, &component);
        return put(out, attribute == 4014 ? device : component);
    }
    case 4032:
        return put(in.out<int32_t>(), int32_t{_ui_get_keep_source_labels() != 0 ? 1 : 0});
    case 4063:
        return put(in.out<int32_t>(), _ui_krn_loop_help_get_enabled());
    // These four read the attribute default stored under their own id. Modify treats them
    // differently: 4008 and 4069 are written, 4064 is redirected and 4070 is ignored.
    case 4008:
    case 4064:
    case 4069:
    case 4070:
        return put(in.out<int32_t>(), static_cast<int32_t>(_ui_get_attr_default(attribute)));
    case 4016:
        return put(in.out<int32_t>(), _ui_krn_loop_get_idle_delay());
    case 4017:
        return shortcut_name(in, true);
    case 4018:
        return shortcut_name(in, false);
    // Without a shortcut choice the key code reads as 0, and the result is still 0.
    case 4067: {
        const ui_shortcut_choice* choice = _ui_krn_shortcut_choice_top();
        return put(in.out<int32_t>(), choice != nullptr ? choice->key_code : 0);
    }
    case 4068:
        return shortcut_candidates(in);
    case 4021:
        return menu_name(in, true);
    case 4022:
        return menu_name(in, false);
    case 4023:
        return put(in.out<int32_t>(), _ui_get_double_click_time());
    case 4027:
        return put(in.out<int32_t>(), _ui_get_sound_enabled());
    case 4028:
        return put(in.out<int32_t>(), _ui_get_switch_set());
    case 4034:
        return put(in.out<int32_t>(), _ui_krn_seam_get_input_layout());
    case 4038:
        return put(in.out<int32_t>(), int32_t{_ui_get_display_kind() > 0 ? 1 : 0});
    case 4039:
        return put(in.out<int32_t>(), int32_t{_ui_redraw_list_pending()});
    case 4041:
        return put(in.out<void*>(), _ui_get_native_instance());
    case 4042:
        return put(in.out<int32_t>(), _ui_thread_safe_hook_set());
    case 4043:
        // Gives the same answer as 4006, but of the two only 4043 can be modified.
        return put(in.out<int32_t>(), int32_t{_ui_krn_trail_is_playing()});
    case 4045:
        return put(in.out<const char*>(), _ui_krn_style_get_base_name());
    case 4047: {
        // The number and names of the loaded styles; the names are the
        // caller's copies.
        auto* count = in.out<int32_t>();
        auto* names = in.out<char**>();
        char** list = nullptr;
        // The list is requested only when there is an address to store it in, so unlike name_list
        // this case has nothing to free when names is null.
        const int32_t total = _ui_krn_style_list_names(names != nullptr ? &list : nullptr);
        if (count != nullptr)
            *count = total;
        if (names != nullptr)
            *names = list;
        return 0;
    }
    case 4046:
        return put(in.out<int32_t>(), _ui_get_graph_empty_click_flag());
    case 4048:
        return put(in.out<int32_t>(), _ui_get_debug_functions());
    case 4049:
        return put(in.out<int32_t>(), _ui_get_debug_apis());
    case 4056:
        return put(in.out<int32_t>(), int32_t{_ui_krn_get_keyboard_navigation()});
    case 4058: {
        // The display configuration is read only once a class is registered; before that the
        // answer is 0.
        const int32_t config = _ui_krn_get_num_classes() > 0 ? _ui_get_display_config() : 0;
        return put(in.out<int32_t>(), config);
    }
    case 4059:
        return put(in.out<int32_t>(), s_application_flag);
    case 4061:
        return put(in.out<int32_t>(), _ui_get_menu_drop_alignment());
    case 4007:
        // The line number is asked for only while a trail is playing; otherwise the answer is 0.
        return put(in.out<int32_t>(), _ui_krn_trail_is_playing() ? _ui_krn_trail_line() : int32_t{0});
    case 4019:
        return put(in.out<int32_t>(), _ui_krn_loop_get_alt_closes_menus());
    case 4020:
        return put(in.out<int32_t>(), s_command_app_flag);
    case 4024: {
        const char* name = nullptr;
        // Resetting name makes a failed query and a null name end the same way, with kNoName.
        if (_ui_krn_color_get_scheme_name(&name) != 0)
            name = nullptr;
        return put(in.out<const char*>(), name != nullptr ? name : kNoName);
    }
    case 4025: {
        const char** list = nullptr;
        const int32_t total = _ui_krn_color_list_schemes(&list);
        // The array is new but its texts are not copies, so copies is false and only the array is
        // freed when nobody takes it.
        return name_list(in, total, const_cast<char**>(list), false);
    }
    case 4026: {
        char** list = nullptr;
        const int32_t total = _ui_krn_image_list_names(&list);
        // Here the texts are copies too; when names is null they must be freed along with the
        // array.
        return name_list(in, total, list, true);
    }
    case 4029:
        return put(in.out<int32_t>(), _ui_krn_trail_get_comment_char());
    case 4030:
        return put(in.out<int32_t>(), _ui_krn_trail_get_continuation_char());
    case 4031:
        return put(in.out<int32_t>(), _ui_dnd_get_type());
    case 4033:
        return put(in.out<int32_t>(), int32_t{_ui_trail_cmd_output_enabled(DB_HANDLE_ERROR) != 0 ? 1 : 0});
    case 4036:
        return file_name_copy(in, _ui_krn_trail_input_file_name());
    case 4037:
        return file_name_copy(in, _ui_krn_trail_output_file_name());
    case 4040:
        return put(in.out<int32_t>(), trail_option());
    case 4044:
        return put(in.out<int32_t>(), _ui_krn_loop_get_palette_update());
    case 4050:
        return pending_name(in, true);
    case 4051:
        return pending_name(in, false);
    case 4052: {
        int32_t action = 0;
        db_handle component = DB_HANDLE_ERROR;
        // Any result other than 1 means no dialog action is queued, and the answer is then 0.
        if (_ui_krn_loop_peek_dialog_action(&component, &action) != 1)
            action = 0;
        return put(in.out<int32_t>(), action);
    }
    // The ids do not follow the order of the parts: 4053 is the command, 4060 the value and 4054
    // the data.
    case 4053:
        return pending_command(in, 0);
    case 4060:
        return pending_command(in, 1);
    case 4054:
        return pending_command(in, 2);
    case 4057:
        return put(in.out<int32_t>(), _ui_krn_loop_get_button2_default());
    case 4065:
        return trail_flag(in, _ui_krn_loop_current_action_written());
    case 4066:
        return trail_flag(in, _ui_krn_loop_queued_action_type());
    // Modify accepts these three but there is no value to hand back. The output slot is still
    // taken, which keeps the cursor after the argument.
    case 4009:
    case 4011:
    case 4012:
        (void)in.next();
        return write_only(attribute);
    default:
        return unknown(attribute, Kind::Inquire);
    }
}

// A change a ghost session records after it is made: 0.
int recorded(int32_t attribute, int64_t value)
{
    // The hook gets the slot's raw value, not the normalised one: modifying 4033 with 5 stores 1
    // but records 5. For 4045 that value is the address of the text.
    if (_ui_krn_ghost_recording() != 0)
        (void)_ui_krn_ghost_hook(GHOST_GLOBAL_ATTRIBUTE, DB_HANDLE_ERROR, attribute, static_cast<intptr_t>(value), 0);
    return 0;
}

int modify(int32_t attribute, Slots& in)
{
    // The value is taken before the switch, so refused and unknown ids also leave the cursor after
    // their argument.
    const int64_t value = in.next();
    // Keeps the low 32 bits for the integer attributes: 0x100000000 becomes 0 and would clear a
    // flag. Cases that expect an address must use value, because number would cut it short.
    const auto number = static_cast<int32_t>(value);
    switch (attribute) {
    case 4001:
    case 4002:
        return read_only("Cannot modify the width or height of the screen\n");
    case 4003:
    case 4004:
    case 4010:
    case 4035:
    case 4055:
    case 4062:
    case 4065:
        return read_only(kCurrentReadOnly);
    case 4050:
    case 4051:
    case 4052:
    case 4053:
    case 4054:
    case 4060:
    case 4066:
        return read_only(kPendingReadOnly);
    case 4025:
        return read_only("Cannot modify the list of available color schemes\n");
    case 4026:
        return read_only("Cannot modify the list of images\n");
    case 4005:
        (void)_ui_krn_trail_set_output_enabled(number);
        return 0;
    case 4006:
    case 4007:
        return read_only("Cannot modify the trail file state\n");
    case 4014:
    case 4015:
        return read_only("Cannot modify the current help device or component\n");
    case 4013:
        _ui_krn_loop_help_set_show_names(number != 0 ? 1 : 0);
        return 0;
    case 4032:
        _ui_krn_loop_help_set_keep_source_labels(number != 0 ? 1 : 0);
        return 0;
    case 4063:
        _ui_krn_loop_help_set_enabled(number != 0 ? 1 : 0);
        return 0;
    case 4047:
        return read_only("Cannot modify the list of loaded styles\n");
    case 4021:
    case 4022:
        return read_only("Cannot modify the current menu device or component\n");
    case 4028:
        return read_only("Cannot modify the reverse horizontal placement flag\n");
    // These three can be inquired but not modified; they get a generic message instead of one of
    // their own.
    case 4023:
    case 4058:
    case 4061:
        uimsg_error(UIMSG_APPLICATION, "Bad global attribute: %d", attribute);
        return -1;
    // Reported like a read-only attribute but answered with 0, so a list that contains it goes on
    // with the next entry.
    case 4039:
        uimsg_error(UIMSG_APPLICATION, "%s", "UI_redraw_pending_Attr cannot be modified");
        return 0;
    // This attribute has two arguments, as in the inquiry, so the second slot is skipped here. The
    // refusal itself is silent.
    case 4068:
        (void)in.next();
        return -1;
    // Accepted and ignored: the value is taken, nothing is stored and a list continues.
    case 4070:
        return 0;
    case 4008:
    case 4069:
        return _ui_set_attr_default(attribute, number) == 0 ? 0 : -1;
    // A modify of 4064 writes the default of attribute 490, while an inquiry reads the default
    // stored under 4064, so the value read back need not be the value set.
    case 4064:
        // The scale follows the HighDPIEnabled default; 4064 itself reports
        // what scaling found.
        return _ui_set_attr_default(HIGH_DPI_ENABLED, number) == 0 ? 0 : -1;
    // From here to 4040 each case makes its change first and then returns through recorded, so a
    // ghost session learns of it only afterwards.
    case 4009:
        _ui_set_dialog_offset(number);
        return recorded(attribute, value);
    case 4020:
        _ui_krn_set_command_app_flag(number);
        return recorded(attribute, value);
    case 4029:
        _ui_krn_trail_set_comment_char(number);
        return recorded(attribute, value);
    case 4030:
        _ui_krn_trail_set_continuation_char(number);
        return recorded(attribute, value);
    case 4033:
        _ui_krn_trail_set_cmd_output_default(number != 0 ? 1 : 0);
        return recorded(attribute, value);
    case 4040:
        // Settles the option, so trail_option no longer consults the switch or the run mode.
        s_trail_option = number != 0 ? 1 : 0;
        return recorded(attribute, value);
    case 4012:
        (void)_ui_krn_res_search_current_dir_default(number != 0 ? 1 : 0);
        return 0;
    case 4019:
        _ui_krn_loop_set_alt_closes_menus(number != 0 ? 1 : 0);
        return 0;
    case 4024:
        // An unknown scheme changes nothing and fails.
        return _ui_krn_color_set_scheme(reinterpret_cast<const char*>(static_cast<intptr_t>(value))) == 0 ? 0 : -1;
    // The setter's result is passed on as it is, as for 4037. A list walk stops only when it is
    // exactly -1.
    case 4031:
        return _ui_dnd_set_type(number);
    case 4036: {
        const auto* name = reinterpret_cast<const char*>(static_cast<intptr_t>(value));
        // Playback input is started only if the file was accepted. A failure of either step gives
        // the same message and -1.
        if (_ui_krn_trail_set_input_file(name) != 0 || _ui_krn_trail_input_start() != 0) {
            uimsg_error(UIMSG_APPLICATION, "Can not open trail file '%s'", name != nullptr ? name : "");
            return -1;
        }
        return 0;
    }
    case 4037:
        return _ui_krn_trail_set_output_file(reinterpret_cast<const char*>(static_cast<intptr_t>(value)));
    case 4044:
        _ui_krn_loop_set_palette_update(number);
        return 0;
    case 4057:
        _ui_krn_loop_set_button2_default(number != 0 ? 1 : 0);
        return 0;
    case 4011:
        s_trail_mode = number != 0 ? 1 : 0;
        return 0;
    case 4045: {
        const int result =
            _ui_krn_style_set_user_style_file(reinterpret_cast<const char*>(static_cast<intptr_t>(value)));
        // Only a style file that was accepted is recorded; a failure returns the setter's own
        // result.
        return result == 0 ? recorded(attribute, value) : result;
    }
    case 4016:
        return _ui_krn_loop_set_idle_delay(number) == 0 ? 0 : -1;
    case 4017:
    case 4018: {
        ui_shortcut_choice* choice = _ui_krn_shortcut_choice_top();
        // Without an open choice there is nothing to change, and the request succeeds so that a
        // list can go on.
        if (choice == nullptr)
            return 0;
        const auto* name = reinterpret_cast<const char*>(static_cast<intptr_t>(value));
        db_handle chosen = DB_HANDLE_ERROR;
        // A null or empty name clears the choice, because chosen then stays DB_HANDLE_ERROR.
        if (name != nullptr && name[0] != '\0') {
            // 4017 finds a device by name; 4018 finds a component inside the device of the present
            // choice. To pick a component of another device, 4017 must come before 4018: with no
            // live choice, 4018 stores DB_HANDLE_ERROR and still returns 0.
            if (attribute == 4017)
                chosen = _ui_krn_global_device_hash_find(name);
            else if (krn_live(choice->chosen))
                chosen = krn_find_in_device_hash(krn_get_device(choice->chosen), name);
        }
        choice->chosen = chosen;
        return 0;
    }
    // Replaces the key code of the top choice; without one the value is dropped and the result is
    // 0.
    case 4067:
        if (ui_shortcut_choice* choice = _ui_krn_shortcut_choice_top(); choice != nullptr)
            choice->key_code = number;
        return 0;
    case 4027:
        _ui_set_sound_enabled(number != 0 ? 1 : 0);
        return 0;
    case 4034:
        (void)_ui_krn_seam_set_input_layout(number);
        return 0;
    case 4038:
        _ui_set_display_kind(number != 0 ? UI_DISPLAY_WINDOWS : UI_DISPLAY_NONE);
        return 0;
    case 4041:
        (void)_ui_set_native_instance(reinterpret_cast<void*>(static_cast<intptr_t>(value)));
        return 0;
    case 4042:
        (void)_ui_set_thread_safe(number != 0 ? 1 : 0);
        return 0;
    case 4043:
        // With a playing function installed, the playing flag and the input mode change together
        // in both directions. Without one, only a non-zero value has an effect, and only after
        // trail input has started; a 0 is then ignored.
        if (_ui_krn_get_trail_playing_func() != nullptr) {
            _ui_krn_set_trail_playing(number != 0 ? 1 : 0);
            set_input_mode(number != 0 ? 1 : 0);
        } else if (number != 0 && _ui_krn_trail_input_started() != 0) {
            _ui_krn_set_trail_playing(1);
        }
        return 0;
    case 4046:
        (void)_ui_set_graph_empty_click_flag(number);
        return 0;
    case 4048:
        (void)_ui_set_debug_functions(number != 0 ? 1 : 0);
        return 0;
    case 4049:
        (void)_ui_set_debug_apis(number != 0 ? 1 : 0);
        return 0;
    case 4056:
        // Passed on unchanged, like 4046 but unlike the neighbouring switches, which are reduced
        // to 0 or 1 first.
        _ui_krn_set_keyboard_navigation(number);
        return 0;
    case 4059:
        s_application_flag = number != 0 ? 1 : 0;
        return 0;
    default:
        return unknown(attribute, Kind::Modify);
    }
}

} // namespace

int _ui_krn_global_inquire_attr(int32_t attribute, const ui_attr_slot** cursor)
{
    Slots in{cursor};
    // An id outside 4001 to 4070 is refused without taking a slot, since its number of arguments
    // is not known.
    if (attribute < UI_GLOBAL_ATTR_FIRST || attribute > UI_GLOBAL_ATTR_LAST)
        return unknown(attribute, Kind::Inquire);
    return inquire(attribute, in);
}

int _ui_krn_global_modify_attr(int32_t attribute, const ui_attr_slot** cursor)
{
    Slots in{cursor};
    if (attribute < UI_GLOBAL_ATTR_FIRST || attribute > UI_GLOBAL_ATTR_LAST)
        return unknown(attribute, Kind::Modify);
    return modify(attribute, in);
}

namespace {

// The function passed as one must move the cursor past the attribute's arguments. In {4001, &w,
// 4002, &h, 0} the walk reads 4001, one takes &w, the walk then reads 4002, one takes &h, and the
// 0 ends it.
int walk_list(const ui_attr_slot* list, int (*one)(int32_t attribute, const ui_attr_slot** cursor))
{
    int result = 0;
    // A null list is treated as an empty one and gives 0. The end is tested only where an id is
    // expected, so an argument of 0 does not end the list.
    for (const ui_attr_slot* at = list; at != nullptr && *at != 0;) {
        const auto attribute = static_cast<int32_t>(*at++);
        result = one(attribute, &at);
        // Stops at the first -1 without undoing earlier entries. Any other result is overwritten
        // by the next entry's, so only the last one reaches the caller.
        if (result == -1)
            return -1;
    }
    return result;
}

} // namespace

int krn_global_vinquire(const ui_attr_slot* list)
{
    return walk_list(list, _ui_krn_global_inquire_attr);
}

// Entries take effect in list order, which matters for attributes that build on each other, such
// as 4017 and 4018.
int krn_global_vmodify(const ui_attr_slot* list)
{
    return walk_list(list, _ui_krn_global_modify_attr);
}

int krn_global_modify_one(int32_t attribute, intptr_t value)
{
    // The closing 0 ends the walk after one attribute, so attribute 0 does nothing and gives 0.
    // For 4068 the closing 0 is taken as the second argument, but its -1 stops the walk before
    // anything further is read.
    const ui_attr_slot list[] = {attribute, value, 0};
    return krn_global_vmodify(list);
}

int32_t _ui_krn_get_command_app_flag()
{
    return s_command_app_flag;
}

void _ui_krn_set_command_app_flag(int32_t value)
{
    // Modifying 4020 also comes through here, so the flag is 0 or 1 whichever way it is set. A
    // direct call is not recorded; only the attribute's case does that.
    s_command_app_flag = value != 0 ? 1 : 0;
}
