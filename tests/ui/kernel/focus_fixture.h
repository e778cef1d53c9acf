// Dialogs of placed components for the focus, shortcut, menu and redraw
// tests: attributes given by id (added or replaced), and a record of the
// operations the kernel sends to components through the class dispatch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/kernel/instance_fixture.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/svc_dialogs.h"

inline std::vector<std::string>& focus_operations()
{
    static std::vector<std::string> operations;
    return operations;
}

namespace focus_detail {

// The attributes the focus, menu and redraw rules read, on every class
// (with _ActivateCommandID and _CommandRevnum, which the accelerator path
// reads); SystemFunction on push buttons only, _Parent where the devices'
// kind has not put it.
inline int add_focus_attributes(db_handle class_key)
{
    static const ui_attr_default common[] = {
        {3, 1}, {5, 1}, {29, 0}, {33, 0}, {34, 0}, {67, 0}, {73, 0}, {137, 1}, {180, 0}, {187, 0}, {201, 1},
        {207, 0}, {234, 0}, {310, 0}, {313, 1}, {428, 0}, {431, 0}, {459, 0}, {529, 1}, {799, 0}, {262, 0}, {794, 0},
        {UI_ATTR_END, 0},
    };
    static const ui_attr_default button[] = {{524, 0}, {UI_ATTR_END, 0}};
    if (_ui_attr_add_defaults(class_key, common) != 0)
        return -1;
    return _ui_krn_get_class_id(class_key) == KRN_CLASS_PUSH_BUTTON ? _ui_attr_add_defaults(class_key, button) : 0;
}

inline int kind_get_methods(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods*,
                            ui_krn_inst_methods*)
{
    static const ui_attr_default parent[] = {{157, static_cast<int64_t>(DB_HANDLE_ERROR)}, {UI_ATTR_END, 0}};
    if (add_focus_attributes(class_key) != 0)
        return -1;
    return _ui_attr_add_defaults(class_key, parent);
}

inline int device_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                              ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    if (ui_fill_detail::device_get_methods(class_key, class_methods, setup_methods, inst_methods) != 0)
        return -1;
    return add_focus_attributes(class_key);
}

} // namespace focus_detail

struct FocusFixture : InstanceTest {
    static constexpr int32_t X = 789;
    static constexpr int32_t Y = 790;

    void install_kinds() override
    {
        install_focus_kinds(focus_detail::kind_get_methods, focus_detail::device_get_methods,
                            focus_detail::device_get_methods);
    }

    // Every kind but the desktop's and the dialog's from kind; no dialog
    // blocks another.
    static void install_focus_kinds(KrnGetMethodsFn* kind, KrnGetMethodsFn* desktop, KrnGetMethodsFn* dialog)
    {
        ui_dialogs_services dialogs{};
        dialogs.size = sizeof dialogs;
        dialogs.desktop_get_methods = desktop;
        dialogs.dialog_get_methods = dialog;
        dialogs.dock_get_methods = kind;
        dialogs.blocking_dialog_top = [](db_handle* top) {
            *top = DB_HANDLE_ERROR;
            return int32_t{0};
        };
        dialogs.dialog_blocker = [](db_handle) { return DB_HANDLE_ERROR; };
        ui_fill_install_kinds(dialogs, kind);
    }

    void SetUp() override
    {
        InstanceTest::SetUp();
        focus_operations().clear();
        const ui_krn_queries queries = recorded_queries();
        _ui_krn_set_queries(&queries);
    }
    void TearDown() override
    {
        _ui_loop_set_queries(nullptr);
        InstanceTest::TearDown();
    }

    // The kernel's own queries with the operations recorded.
    static ui_krn_queries recorded_queries()
    {
        ui_krn_queries queries{};
        queries.size = sizeof queries;
        _ui_krn_fill_queries(&queries);
        queries.class_do_operation = [](db_handle component, int32_t operation, void* arguments) {
            std::string line = std::to_string(operation) + " " + _ui_krn_get_name(component);
            if (operation == 2183 || operation == 2014) {
                const auto* slots = static_cast<const ui_attr_slot*>(arguments);
                line += " " + (operation == 2183 ? std::string(_ui_krn_get_name(static_cast<db_handle>(slots[0])))
                                                 : std::to_string(slots[0]));
            }
            focus_operations().push_back(line);
            return operation_answer(component, operation, arguments);
        };
        return queries;
    }

    // What the recorded dispatch answers; tests replace it.
    static int (*&operation_hook())(db_handle, int32_t, void*)
    {
        static int (*hook)(db_handle, int32_t, void*) = nullptr;
        return hook;
    }
    static int operation_answer(db_handle component, int32_t operation, void* arguments)
    {
        return operation_hook() != nullptr ? operation_hook()(component, operation, arguments) : 0;
    }

    // Sets the attribute the key holds (texts by address).
    static void give(db_handle key, int32_t attribute, int64_t value)
    {
        ASSERT_EQ(_ui_attr_modify(key, attribute, db_int_data(static_cast<intptr_t>(value)), 0), 0) << attribute;
    }
    static void give_text(db_handle key, int32_t attribute, const char* text)
    {
        give(key, attribute, reinterpret_cast<intptr_t>(text));
    }

    // Changes the attribute through the class, as an application would.
    static void change(db_handle key, int32_t attribute, intptr_t value)
    {
        ASSERT_EQ(_ui_krn_class_modify(key, attribute, db_int_data(value), 0), 0) << attribute;
    }

    // A placed component of the class under parent.
    static db_handle placed(db_handle parent, const char* name, int32_t klass)
    {
        const ui_attr_slot none[] = {0};
        const db_handle component = _ui_krn_class_vcreate_component(parent, name, klass, none);
        EXPECT_NE(component, DB_HANDLE_ERROR) << name;
        give(component, X, 1);
        give(component, Y, 1);
        return component;
    }
};
