// The kernel's focus fixture with the loop's table filled, the Windows
// timer row on an application window that needs no display (ticks are
// dispatched by the tests), and every class holding the attributes the
// loop's focus, key, help and popup rules read. Managed dialogs are the
// test's set.
#pragma once

#include <iterator>
#include <set>
#include <string>

#include "platform/plat_env.h"
#include "tests/support/saved_env.h"
#include "tests/ui/kernel/focus_fixture.h"
#include "ui/database/db_value.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/internal/loop_api_internal.h"
#include "ui/loop/internal/loop_support.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_help.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/loop/loop_queue.h"
#include "ui/loop/loop_start.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_timer.h"
#include "zarevud/rtlcore/xar.h"

inline std::set<db_handle>& loop_managed()
{
    static std::set<db_handle> devices;
    return devices;
}

namespace focus_loop_detail {

inline int64_t text_default(const void* text)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(text));
}

enum class loop_class { component, dialog, desktop };

// HelpTimer, HelpReset, Mapped, AutoRaise, PopupWhenInsen, _ProgFocusChange,
// AllowParentFocus, ModalOverride, HelpText, HelpTag, RevertFocus,
// _MenuActivateComp, HelpTextColumns and _ActivateCommandID;
// devices also HelpType, _DisplayFlags and the class parts.
inline int add_loop_attributes(db_handle class_key, loop_class kind)
{
    static const ui_attr_default loop[] = {
        {26, 1000}, {27, 500}, {43, 0}, {274, 0}, {388, 0}, {392, 0}, {480, 0}, {42, 0},
        {25, text_default(u"")}, {89, text_default("")}, {74, text_default("")}, {237, text_default("")},
        {546, 0}, {262, 0}, {UI_ATTR_END, 0},
    };
    static const ui_attr_default dialogs[] = {{28, 2}, {402, 0}, {UI_ATTR_CLASS_PARTS, 0}, {UI_ATTR_END, 0}};
    // Some classes hold a few of them already: those are replaced.
    if (_ui_attr_replace_defaults(class_key, static_cast<int32_t>(std::size(loop)) - 1, loop) != 0)
        return -1;
    if (kind == loop_class::component)
        return 0;
    return _ui_attr_replace_defaults(class_key, 3, dialogs);
}

inline int kind_get_methods(db_handle class_key, ui_krn_class_methods* c, ui_krn_setup_methods* s,
                            ui_krn_inst_methods* i)
{
    if (focus_detail::kind_get_methods(class_key, c, s, i) != 0)
        return -1;
    return add_loop_attributes(class_key, loop_class::component);
}

inline int dialog_get_methods(db_handle class_key, ui_krn_class_methods* c, ui_krn_setup_methods* s,
                              ui_krn_inst_methods* i)
{
    if (focus_detail::device_get_methods(class_key, c, s, i) != 0)
        return -1;
    return add_loop_attributes(class_key, loop_class::dialog);
}

inline int desktop_get_methods(db_handle class_key, ui_krn_class_methods* c, ui_krn_setup_methods* s,
                               ui_krn_inst_methods* i)
{
    if (focus_detail::device_get_methods(class_key, c, s, i) != 0)
        return -1;
    return add_loop_attributes(class_key, loop_class::desktop);
}

} // namespace focus_loop_detail

struct FocusLoopFixture : FocusFixture {
    // The display that SetUp takes away, given back after the test.
    SavedEnv display_env{"DISPLAY"};
    void install_kinds() override
    {
        install_focus_kinds(focus_loop_detail::kind_get_methods, focus_loop_detail::desktop_get_methods,
                            focus_loop_detail::dialog_get_methods);
    }

    void SetUp() override
    {
        FocusFixture::SetUp();
        loop_managed().clear();
        ui_krn_queries queries{};
        queries.size = sizeof queries;
        _ui_krn_fill_queries(&queries);
        queries.class_do_operation = [](db_handle component, int32_t operation, void* arguments) {
            focus_operations().push_back(std::to_string(operation) + " " + _ui_krn_get_name(component));
            return operation_answer(component, operation, arguments);
        };
        queries.is_managed = [](db_handle component) { return loop_managed().count(component) != 0 ? 1 : 0; };
        _ui_krn_set_queries(&queries);
        _ui_loop_start();
        (void)plat_env_unset("DISPLAY");
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        ASSERT_EQ(_uint_create_app_window(), 0);
        ASSERT_EQ(_ui_timer_init(), 0);
    }
    void TearDown() override
    {
        _ui_focus_reset();
        _ui_keyproc_reset();
        _ui_help_reset();
        aq_action* rest = nullptr;
        if (aq_take_queue(&rest) != 0)
            xar_free(&rest);
        (void)_ui_timer_close();
        _uint_app_window_close();
        _ui_set_display_kind(UI_DISPLAY_NONE);
        FocusFixture::TearDown();
    }

    // Sets an int attribute the key's class holds.
    static void put(db_handle key, int32_t attribute, int64_t value)
    {
        ASSERT_EQ(_ui_loop_set_int_attr(key, attribute, static_cast<int32_t>(value)), 0) << attribute;
    }
    // Sets a text attribute, adding the value when the key holds none.
    static void put_text(db_handle key, int32_t attribute, const void* text)
    {
        int32_t type = 0;
        ASSERT_EQ(_ui_krn_attr_value_class(attribute, &type), 0);
        if (_ui_krn_has_attr(key, attribute) != 0)
            ASSERT_EQ(_ui_attr_modify_str(key, attribute, text), 0);
        else
            ASSERT_NE(db_add_value(key, static_cast<uint32_t>(attribute), static_cast<uint32_t>(type), text, 0),
                      DB_HANDLE_ERROR);
    }
    // A managed, mapped, modeless dialog.
    db_handle shown_dialog(const char* name)
    {
        const db_handle made = dialog(name);
        EXPECT_NE(made, DB_HANDLE_ERROR);
        loop_managed().insert(made);
        put(made, 43, 1);
        put(made, 16, UI_MODELESS);
        return made;
    }
    static void run_queue()
    {
        while (_ui_krn_process_queued_action() != 0) {
        }
    }
};
