// The resource manager over a started kernel: the stand-in classes of the
// parser tests, Dialog and Layout with the attributes management reads,
// and a recording double of the dialogs' blocking-dialog stack and
// modeless record. Reports are printed; tests capture standard error.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coretools/services/ct_diag.h"
#include "platform/plat_env.h"
#include "tests/support/saved_env.h"
#include "tests/ui/resources/parser_classes.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/images/img_services.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/resources/res_mgr.h"
#include "ui/resources/res_parser.h"
#include "ui/resources/res_start.h"
#include "zarevud/rtlcore/memmgr.h"

namespace mgr_fixture {

// Stands in for the dialogs' service table and for several component classes, so that tests can
// see which dialogs the resource manager pushes, pops, records as modeless and destroys. The table
// functions share one process-wide dialog_lists, while the *_methods functions give each class its
// default attributes as the kernel asks for them. MgrTest clears the lists, installs the service
// tables, then opens the database and initializes the kernel on a fresh root. That order matters
// because the kernel takes its class defaults through those tables.
struct dialog_lists {
    std::vector<db_handle> stack;    // bottom first
    std::vector<db_handle> modeless;
    std::vector<std::string> calls;  // "push", "pop", "modeless", "remove" with the handle
    std::vector<std::string> destroyed; // dialogs in the order the kernel destroyed them
};

// The local static of an inline function is one object for the whole program, so the table
// functions and the tests see the same record. It outlives a test, which is why SetUp assigns a
// new one.
inline dialog_lists& lists()
{
    static dialog_lists record;
    return record;
}

// Removes every occurrence of the handle and leaves the list as it was when there is none.
inline void erase(std::vector<db_handle>& list, db_handle dialog)
{
    list.erase(std::remove(list.begin(), list.end(), dialog), list.end());
}

// Returns the depth of the stack and, when out is given, writes the top handle. An empty stack
// gives 0 and DB_HANDLE_ERROR.
inline int32_t top(db_handle* out)
{
    if (out != nullptr)
        *out = lists().stack.empty() ? DB_HANDLE_ERROR : lists().stack.back();
    return static_cast<int32_t>(lists().stack.size());
}

inline int32_t copy(db_handle** out)
{
    // The buffer has room for one handle more than the stack holds, so an empty stack still asks
    // for a nonzero size. The spare entry is not filled, so only the returned count tells how many
    // are valid. No pointer to the buffer is kept here; releasing it is left to the caller.
    auto& stack = lists().stack;
    *out = static_cast<db_handle*>(getmem(sizeof(db_handle) * (stack.size() + 1)));
    std::copy(stack.begin(), stack.end(), *out);
    return static_cast<int32_t>(stack.size());
}

// Does not look for duplicates: a dialog pushed twice is on the stack twice, and a single pop of
// it then takes both entries away.
inline int32_t push(db_handle dialog)
{
    lists().calls.push_back("push:" + std::to_string(dialog));
    lists().stack.push_back(dialog);
    return 1;
}

inline int32_t pop(db_handle dialog)
{
    auto& stack = lists().stack;
    // DB_HANDLE_ERROR stands for the top dialog and is resolved before the call is recorded. With
    // the stack {4, 7} it records "pop:7", leaves {4} and returns 1. On an empty stack the error
    // handle itself is recorded and 0 is returned. A given handle may be anywhere in the stack.
    if (dialog == DB_HANDLE_ERROR && !stack.empty())
        dialog = stack.back();
    lists().calls.push_back("pop:" + std::to_string(dialog));
    erase(stack, dialog);
    return static_cast<int32_t>(stack.size());
}

inline int32_t add_modeless(db_handle dialog)
{
    lists().calls.push_back("modeless:" + std::to_string(dialog));
    // The call is recorded each time, but the handle is kept once, so calls can show repeats that
    // modeless does not.
    if (std::find(lists().modeless.begin(), lists().modeless.end(), dialog) == lists().modeless.end())
        lists().modeless.push_back(dialog);
    return 1;
}

inline int32_t remove_modeless(db_handle dialog)
{
    lists().calls.push_back("remove:" + std::to_string(dialog));
    erase(lists().modeless, dialog);
    return static_cast<int32_t>(lists().modeless.size());
}

// Finds the dialog at any depth, not just at the top.
inline int is_blocking(db_handle dialog)
{
    return std::find(lists().stack.begin(), lists().stack.end(), dialog) != lists().stack.end() ? 1 : 0;
}

// Marks a component managed, as the kinds' manage methods do.
inline int mark_managed(db_handle key)
{
    // Container classes start with 313 at 0, so a test can read from it whether manage has run.
    return _ui_attr_modify_int(key, 313, 1);
}

// Containers hold their platform parts and mark themselves managed; a dialog also the attributes
// management reads (style, parent, focus, mapping, activation, blocking).
inline int container_methods(db_handle key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                             ui_krn_inst_methods* inst_methods)
{
    // The parser tests' container defaults go in first; the attributes below are added to the same
    // class key.
    if (parser_classes::container_get_methods(key, class_methods, setup_methods, inst_methods) != 0)
        return -1;
    inst_methods->manage = mark_managed;
    static const ui_attr_default parts[] = {{787, 0}, {313, 0}, {208, 0}, {210, -1}, {67, 0}, {29, reinterpret_cast<intptr_t>("")}, {UI_ATTR_END, 0}};
    return _ui_attr_add_defaults(key, parts);
}

// A Tab keeps its pages' names, labels, images, help texts and colours.
inline int tab_methods(db_handle key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                       ui_krn_inst_methods* inst_methods)
{
    if (container_methods(key, class_methods, setup_methods, inst_methods) != 0)
        return -1;
    static const ui_attr_default tab[] = {{68, 0}, {87, 0}, {41, 0}, {451, 0}, {452, 0}, {UI_ATTR_END, 0}};
    return _ui_attr_add_defaults(key, tab);
}

// A RadioGroup's items, a PushButton's label, a placeholder's file and layout.
inline int radio_methods(db_handle key, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    static const ui_attr_default radio[] = {{67, 0}, {68, 0}, {41, 0}, {UI_ATTR_END, 0}};
    return _ui_attr_add_defaults(key, radio);
}

inline int button_methods(db_handle key, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    static const ui_attr_default button[] = {{2, reinterpret_cast<intptr_t>(u"")}, {25, reinterpret_cast<intptr_t>(u"")},
                                             {209, reinterpret_cast<intptr_t>(u"")}, {207, reinterpret_cast<intptr_t>("")},
                                             {UI_ATTR_END, 0}};
    return _ui_attr_add_defaults(key, button);
}

inline int cascade_methods(db_handle key, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    static const ui_attr_default cascade[] = {{207, reinterpret_cast<intptr_t>("")}, {431, reinterpret_cast<intptr_t>("")},
                                              {UI_ATTR_END, 0}};
    return _ui_attr_add_defaults(key, cascade);
}

inline int pholder_methods(db_handle key, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    static const ui_attr_default holder[] = {{263, reinterpret_cast<intptr_t>("")}, {264, reinterpret_cast<intptr_t>("")},
                                             {415, 0}, {UI_ATTR_END, 0}};
    return _ui_attr_add_defaults(key, holder);
}

inline int dialog_methods(db_handle key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                          ui_krn_inst_methods* inst_methods)
{
    // The container step runs first, and if it fails the device step is skipped. The dialog's own
    // defaults are added only after both succeed.
    if (container_methods(key, class_methods, setup_methods, inst_methods) != 0 ||
        ui_fill_detail::device_get_methods(key, class_methods, setup_methods, inst_methods) != 0)
        return -1;
    static const ui_attr_default device[] = {{181, 0}, {43, 0}, {567, 0}, {793, 0}, {785, 0}, {UI_ATTR_END, 0}};
    // Dialogs named "stuck..." refuse to be destroyed.
    inst_methods->destroy = [](db_handle dialog) {
        const std::string name = db_key_name(dialog);
        // Recorded before the refusal is decided, so destroyed also lists the dialogs that return
        // -1. Only a leading "stuck" refuses: "stuck1" gives -1, "unstuck" gives 0.
        lists().destroyed.push_back(name);
        return name.rfind("stuck", 0) == 0 ? -1 : 0;
    };
    return _ui_attr_add_defaults(key, device);
}

} // namespace mgr_fixture

struct MgrTest : ::testing::Test {
    // The run mode and the reports' audience the test sets, given back after
    // it: a child that a later test forks would inherit them.
    int32_t run_mode = get_run_mode();
    SavedEnv reports_env{"UI_MSG_AUDIENCE"};
    db_handle root = DB_HANDLE_ERROR;
    // Filled by the test with the output it captured; reported() searches it.
    std::string printed;

    void SetUp() override
    {
        plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
        set_run_mode(1111);
        mgr_fixture::lists() = mgr_fixture::dialog_lists{};
        // Must come before the tables below, since it installs its own for dialogs, containers and
        // buttons, which these then replace.
        parser_classes::install();
        auto dialogs = parser_classes::every_slot<ui_dialogs_services>(ui_fill_detail::kind_get_methods);
        dialogs.desktop_get_methods = ui_fill_detail::desktop_get_methods;
        dialogs.dialog_get_methods = mgr_fixture::dialog_methods;
        dialogs.blocking_dialog_top = mgr_fixture::top;
        // every_slot put a method filler into each slot, also into those with another purpose.
        // Such slots must get a matching function or null, or a call through them would reach a
        // function of the wrong type.
        dialogs.group_width = nullptr;
        dialogs.group_height = nullptr;
        dialogs.zorder_list = nullptr;
        dialogs.dialog_blocker = nullptr;
        dialogs.dialog_is_blocking = mgr_fixture::is_blocking;
        dialogs.blocking_dialog_list = mgr_fixture::copy;
        dialogs.push_blocking = mgr_fixture::push;
        dialogs.pop_blocking = mgr_fixture::pop;
        dialogs.push_modeless = mgr_fixture::add_modeless;
        dialogs.remove_modeless = mgr_fixture::remove_modeless;
        _ui_krn_set_dialogs_services(&dialogs);
        auto containers = parser_classes::every_slot<ui_containers_services>(ui_fill_detail::kind_get_methods);
        containers.layout_get_methods = mgr_fixture::container_methods;
        containers.scrlayout_get_methods = mgr_fixture::container_methods;
        containers.tab_get_methods = mgr_fixture::tab_methods;
        containers.pholder_get_methods = mgr_fixture::pholder_methods;
        _ui_krn_set_containers_services(&containers);
        auto buttons = parser_classes::every_slot<ui_buttons_services>(ui_fill_detail::kind_get_methods);
        // The new table replaces the one from install(), so Label's defaults have to be named
        // again.
        buttons.label_get_methods = parser_classes::label_get_methods;
        buttons.radio_get_methods = mgr_fixture::radio_methods;
        buttons.pushbtn_get_methods = mgr_fixture::button_methods;
        buttons.cascadebtn_get_methods = mgr_fixture::cascade_methods;
        _ui_krn_set_buttons_services(&buttons);
        _ui_resources_start();
        // A failed ASSERT leaves SetUp at once, so no later step works on a database or root that
        // was not made. TearDown still runs then.
        ASSERT_EQ(db_init(29), 1);
        root = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
        ASSERT_NE(root, DB_HANDLE_ERROR);
        ASSERT_EQ(_ui_krn_initialize(root), 0);
    }
    void TearDown() override
    {
        // The parser tables are built from the kernel's classes, so they go before the database is
        // closed.
        _ui_parser_free_tables();
        db_close();
        ui_fill_remove_all();
        // Keeps image services set by one test from reaching the next.
        _ui_img_set_services(nullptr);
        (void)set_run_mode(run_mode);
    }

    // A top-level dialog of the given style.
    static db_handle dialog(const char* name, int32_t style)
    {
        const ui_attr_slot list[] = {0};
        const db_handle device = _ui_krn_create_dialog_component(name, list);
        // ASSERT cannot be used in a function that returns a value, so a failure is noted and the
        // helper goes on; the caller may get DB_HANDLE_ERROR.
        EXPECT_NE(device, DB_HANDLE_ERROR) << name;
        EXPECT_EQ(_ui_attr_modify_int(device, 16, style), 0);
        return device;
    }
    static db_handle layout(db_handle parent, const char* name)
    {
        const db_handle key = _ui_krn_create_component(parent, name, KRN_CLASS_LAYOUT);
        EXPECT_NE(key, DB_HANDLE_ERROR) << name;
        return key;
    }
    [[nodiscard]] bool reported(const std::string& text) const { return printed.find(text) != std::string::npos; }
};
