// The kernel started over the working fills with the loop's table filled,
// no graphics, and a small dialog manager of the test's own: managing a
// dialog of a blocking style pushes it on the blocking-dialog stack,
// unmanaging takes it off. The ghost session records the pre- and
// post-callback notices of the class slots. Reports are printed, so tests
// read them from standard error.
#pragma once

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "coretools/services/ct_action_queue.h"
#include "coretools/services/qor_registry.h"
#include "tests/ui/kernel/instance_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/internal/loop_api_internal.h"
#include "ui/loop/internal/loop_support.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_event.h"
#include "ui/loop/loop_global.h"
#include "ui/loop/loop_queue.h"
#include "ui/loop/loop_start.h"
#include "zarevud/rtlcore/xar.h"

// Keeps one process-wide record that both halves of the test's dialog manager share: the manage
// and unmanage slots write it, and the blocking-dialog and is-managed slots answer from it.
// LoopTest wires these functions into the kernel's tables. Its install_kinds supplies the class
// methods, while SetUp runs the base set-up, clears the record, starts the loop and then sets the
// resource, dialogs, kernel and command tables. TearDown drops what is still queued and the global
// actions before the base tears down.
struct loop_record {
    std::vector<db_handle> stack;       // the blocking dialogs, top last
    std::set<db_handle> managed;
    std::vector<std::string> notices;   // "pre:<action>" / "post:<action>" of the class slots
};

// The table slots are plain function pointers with no context argument, so they reach the record
// through this function's static.
inline loop_record& loop_log()
{
    static loop_record record;
    return record;
}

namespace loop_detail {

// Looks the dialog up by name in the kernel's device hash; an unknown name answers -1 and leaves
// the record as it was.
inline int manage(const char* name)
{
    const db_handle device = _ui_krn_global_device_hash_find(name);
    if (device == DB_HANDLE_ERROR)
        return -1;
    loop_log().managed.insert(device);
    // The style is read at this moment, so changing the attribute later moves nothing on the
    // stack. The search keeps entries unique: managing A again while the stack is A, B leaves it
    // A, B and does not raise A to the top.
    if (_ui_dialog_style_is_blocking(_ui_attr_retrieve_int(device, UI_ATTR_DIALOG_STYLE)) &&
        std::find(loop_log().stack.begin(), loop_log().stack.end(), device) == loop_log().stack.end())
        loop_log().stack.push_back(device);
    return 0;
}

inline int unmanage(const char* name)
{
    const db_handle device = _ui_krn_global_device_hash_find(name);
    if (device == DB_HANDLE_ERROR)
        return -1;
    loop_log().managed.erase(device);
    auto& stack = loop_log().stack;
    // Removes the dialog from whatever position it has and keeps the order of the rest: with A, B,
    // C, unmanaging B leaves A, C, and blocker(A) then answers C. A dialog that is not on the
    // stack changes nothing and still answers 0.
    stack.erase(std::remove(stack.begin(), stack.end(), device), stack.end());
    return 0;
}

// Writes the top and returns the depth: A, B gives B and 2, an empty stack gives DB_HANDLE_ERROR
// and 0. The pointer is written in both cases, so it must be valid.
inline int32_t blocking_top(db_handle* top)
{
    const auto& stack = loop_log().stack;
    *top = stack.empty() ? DB_HANDLE_ERROR : stack.back();
    return static_cast<int32_t>(stack.size());
}

inline db_handle blocker(db_handle dialog)
{
    const auto& stack = loop_log().stack;
    const auto at = std::find(stack.begin(), stack.end(), dialog);
    // Answers the dialog directly above, not the top: with A, B, C, the blocker of A is B. The
    // topmost dialog and one not on the stack have none. The end test has to come first, because
    // end() may not be advanced.
    return at == stack.end() || at + 1 == stack.end() ? DB_HANDLE_ERROR : *(at + 1);
}

// Tells whether the dialog is on the stack at any depth. A blocking style is not enough: a dialog
// that was never managed answers 0.
inline int is_blocking(db_handle dialog)
{
    const auto& stack = loop_log().stack;
    return std::find(stack.begin(), stack.end(), dialog) != stack.end() ? 1 : 0;
}

inline int ghost_hook(int32_t event, db_handle, intptr_t first, intptr_t, int32_t count)
{
    // Notices with a nonzero count are left out. A pre-callback notice for action 4 is kept as
    // "pre:4"; the answer is -1 whether or not something was recorded.
    if (count == 0 && (event == UI_GHOST_PRE_CALLBACK || event == UI_GHOST_POST_CALLBACK))
        loop_log().notices.push_back((event == UI_GHOST_PRE_CALLBACK ? "pre:" : "post:") + std::to_string(first));
    return -1;
}

inline constexpr int32_t UI_ATTR_SHORTCUT_TABLE = 799;

// The dialog kind holds the loop's flag, a platform level and the shortcut
// table; buttons and
// text areas the attributes the dispatch reads.
inline int dialog_kind(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup,
                       ui_krn_inst_methods* methods)
{
    // No count is passed with this table, so the UI_ATTR_END row marks its end and must stay last.
    static const ui_attr_default attributes[] = {
        {UI_ATTR_IN_EVENTLOOP, 0}, {UI_ATTR_CLASS_PARTS, 0}, {UI_ATTR_MODAL_OVERRIDE, 0}, {UI_ATTR_SHORTCUT_TABLE, 0},
        {UI_ATTR_END, 0}};
    // The plain device methods go in first; if they fail, the defaults are not added.
    if (ui_fill_detail::device_get_methods(class_key, class_methods, setup, methods) != 0)
        return -1;
    return _ui_attr_add_defaults(class_key, attributes);
}

// Buttons do not take the focus on their actions.
inline int no_focus_on_action(db_handle, int32_t operation, void* arguments)
{
    // Other operations answer -1 and leave the arguments alone. For this one the second slot
    // carries the address of an int32_t, which receives 0 as the answer.
    if (operation != UI_OP_TAKE_FOCUS_ON_ACTION)
        return -1;
    *reinterpret_cast<int32_t*>(static_cast<ui_attr_slot*>(arguments)[1]) = 0;
    return 0;
}

// A button refuses a change of Sensitive with a message to the user.
inline int push_button_kind(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods*,
                            ui_krn_inst_methods* methods)
{
    static const ui_attr_default attributes[] = {{UI_ATTR_MODAL_OVERRIDE, 0}, {5, 1}, {UI_ATTR_END, 0}};
    // The new value is not looked at, so even setting attribute 5 to the 1 it already holds is
    // refused. Other attributes pass with 0.
    methods->modify = [](db_handle, int32_t attribute, const void*, int32_t) {
        if (attribute != 5)
            return 0;
        uimsg_error(UIMSG_USER, "This button stays sensitive");
        return -1;
    };
    methods->do_operation = no_focus_on_action;
    static const int32_t public_attributes[] = {5};
    if (_ui_krn_add_appl_attrs(class_key, public_attributes, 1) != 0)
        return -1;
    return _ui_attr_add_defaults(class_key, attributes);
}

// Cascade buttons write Select and Close to the trail.
inline int cascade_kind(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods*,
                        ui_krn_inst_methods* methods)
{
    methods->do_operation = no_focus_on_action;
    static const int32_t trail_actions[] = {UI_ACTION_SELECT, UI_ACTION_CLOSE};
    // The count must follow the length of the array above.
    return _ui_krn_add_trail_actions(class_key, trail_actions, 2);
}

inline int text_area_kind(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    static const ui_attr_default attributes[] = {{14, 1}, {UI_ATTR_END, 0}};
    return _ui_attr_add_defaults(class_key, attributes);
}

} // namespace loop_detail

struct LoopTest : InstanceTest {
    void install_kinds() override
    {
        auto* kind = ui_fill_detail::kind_get_methods;
        ui_dialogs_services dialogs{};
        dialogs.size = sizeof dialogs;
        dialogs.desktop_get_methods = ui_fill_detail::desktop_get_methods;
        dialogs.dialog_get_methods = loop_detail::dialog_kind;
        dialogs.dock_get_methods = kind;
        _ui_krn_set_dialogs_services(&dialogs);
        // The slots are filled by position with the plain kind, and the two special kinds then
        // replace theirs by name. A slot added to the end of the struct would be null here until
        // it is listed.
        ui_buttons_services buttons = {sizeof buttons, kind, kind, kind, kind, kind, kind,
                                       kind,           kind, kind, kind, kind, kind};
        buttons.pushbtn_get_methods = loop_detail::push_button_kind;
        buttons.cascadebtn_get_methods = loop_detail::cascade_kind;
        _ui_krn_set_buttons_services(&buttons);
        ui_entries_services entries = {sizeof entries, kind, kind, kind, kind, kind, kind, kind};
        entries.textarea_get_methods = loop_detail::text_area_kind;
        _ui_krn_set_entries_services(&entries);
    }

    void SetUp() override
    {
        InstanceTest::SetUp();
        // The record outlives each test, so dialogs managed by the previous one would otherwise
        // still count as managed and blocking.
        loop_log() = loop_record{};
        _ui_set_display_kind(UI_DISPLAY_NONE);
        _ui_loop_start();
        _ui_loop_set_manage_hook(_ui_fix_menu_dialog_style);
        // Bindings last for the process, so only the first test binds. The registry stores a
        // generic function pointer, which has to be cast back to the real signature before it is
        // called.
        if (!qor_is_bound("_ui_exit_device"))
            (void)qor_bind("_ui_exit_device", reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(_ui_exit_device)));

        ui_res_queries resources{};
        resources.size = sizeof resources;
        resources.mgr_init = ui_fill_detail::mgr_init;
        // Reads the root when the slot is called, not when the table is set.
        resources.mgr_instance_db = [] { return ui_fill_log().instance_root; };
        resources.mgr_term = [] { return 0; };
        resources.descend = instance_detail::descend;
        resources.mgr_find_component = instance_detail::find_component;
        resources.mgr_destroy = instance_detail::destroy_tree;
        resources.mgr_destroy_sub_tree = instance_detail::destroy_tree;
        resources.mgr_notify_destroy = instance_detail::notify_tree;
        resources.mgr_manage = loop_detail::manage;
        resources.mgr_unmanage = loop_detail::unmanage;
        _ui_res_set_queries(&resources);

        // Repeats the three class slots of install_kinds beside the blocking answers; a change to
        // one list belongs in the other as well.
        ui_dialogs_services dialogs{};
        dialogs.size = sizeof dialogs;
        dialogs.desktop_get_methods = ui_fill_detail::desktop_get_methods;
        dialogs.dialog_get_methods = loop_detail::dialog_kind;
        dialogs.dock_get_methods = ui_fill_detail::kind_get_methods;
        dialogs.blocking_dialog_top = loop_detail::blocking_top;
        dialogs.dialog_blocker = loop_detail::blocker;
        dialogs.dialog_is_blocking = loop_detail::is_blocking;
        _ui_krn_set_dialogs_services(&dialogs);

        ui_krn_queries queries{};
        queries.size = sizeof queries;
        // Starts from the kernel's own answers and then replaces is_managed alone. In a table left
        // empty, the other slots would be null and fall back to their failing defaults.
        _ui_krn_fill_queries(&queries);
        queries.is_managed = [](db_handle component) { return loop_log().managed.count(component) != 0 ? 1 : 0; };
        _ui_krn_set_queries(&queries);

        ui_cmd_queries commands{};
        commands.size = sizeof commands;
        commands.ghost_hook = loop_detail::ghost_hook;
        _uicmd_set_queries(&commands);
    }

    void TearDown() override
    {
        // Actions a test queued but never ran are freed here, so that they do not run in the next
        // test's loop.
        aq_action* rest = nullptr;
        if (aq_take_queue(&rest) != 0)
            xar_free(&rest);
        // Global actions live for the process: a test's entries (some
        // stand-ins never to be called) go with it.
        _ui_krn_global_forget_actions();
        InstanceTest::TearDown();
    }

    // A dialog of the given style.
    static db_handle styled_dialog(const char* name, int32_t style)
    {
        // The new dialog is not managed yet, so its style is in place before loop_detail::manage
        // reads it. The checks are EXPECTs because ASSERT needs a function returning void.
        const db_handle device = dialog(name);
        EXPECT_NE(device, DB_HANDLE_ERROR);
        EXPECT_EQ(_ui_attr_modify_int(device, UI_ATTR_DIALOG_STYLE, style), 0);
        return device;
    }

    static db_handle child(db_handle parent, const char* name, intptr_t klass)
    {
        const ui_attr_slot none[] = {0};
        return _ui_krn_vcreate_child_component(parent, name, klass, none);
    }

    static std::string printed_by(const std::function<void()>& call)
    {
        // GoogleTest allows one capture of standard error at a time, so the call must not start
        // another.
        testing::internal::CaptureStderr();
        call();
        return testing::internal::GetCapturedStderr();
    }
};
