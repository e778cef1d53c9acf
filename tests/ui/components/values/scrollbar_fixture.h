// Bars made from resource texts with the real ScrollBar kind over the
// Layout tests' kernel at display kind 0, on dialogs that are shown and
// managed so that the bars' actions reach their callbacks.
#pragma once

#include <vector>

#include "tests/ui/components/containers/layout_fixture.h"
#include "ui/components/values/internal/scrollbar_internal.h"
#include "ui/components/values/scrollbar.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/svc_entries.h"
#include "ui/loop/loop_queue.h"

namespace scrollbar_fixture {

inline std::vector<int32_t>& fired_actions()
{
    static std::vector<int32_t> actions;
    return actions;
}

// The actions run since the last call, the queued ones processed first.
inline std::vector<int32_t> fired()
{
    for (int32_t guard = 0; guard < 100 && _ui_krn_actions_pending() > 0; ++guard)
        (void)_ui_krn_process_queued_entry();
    std::vector<int32_t> actions;
    actions.swap(fired_actions());
    return actions;
}

inline int record_action(intptr_t action, intptr_t)
{
    fired_actions().push_back(static_cast<int32_t>(action));
    return 0;
}

// The real ScrollBar kind in the entries table.
inline void install_scroll_bar_kind()
{
    ui_entries_services entries = *_ui_krn_entries_services();
    entries.scrollbar_get_methods = _ui_scrollbar_get_methods;
    _ui_krn_set_entries_services(&entries);
}

// Dialogs that are shown and managed, so that their components take callbacks.
inline int shown_dialog_methods(db_handle key, ui_krn_class_methods* class_methods,
                                ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    static const ui_attr_default shown[] = {
        {scrollbar::ATTR_VISIBLE, 1}, {scrollbar::ATTR_MANAGED, 1}, {UI_ATTR_END, 0}};
    if (mgr_fixture::dialog_methods(key, class_methods, setup_methods, methods) != 0)
        return -1;
    return _ui_attr_replace_defaults(key, 2, shown);
}

} // namespace scrollbar_fixture

struct ScrollBarTest : LayoutTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        LayoutTest::install_kinds(containers, buttons);
        scrollbar_fixture::install_scroll_bar_kind();
    }
    void install_dialogs(ui_dialogs_services& dialogs) override
    {
        dialogs.dialog_get_methods = scrollbar_fixture::shown_dialog_methods;
    }
    void SetUp() override
    {
        LayoutTest::SetUp();
        scrollbar_fixture::fired_actions().clear();
    }
    // The bar "s" of a layout from its resources.
    db_handle bar(const std::string& resources, const char* device = "D")
    {
        build("(ScrollBar s)", resources + " (.Layout (Grid (Rows 0) (Cols 0) s))", device);
        const db_handle made = component("s", device);
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        return made;
    }
    // A bar whose buttons and minimum thumb are 10 pixels long.
    db_handle arrow_bar(const std::string& resources, const char* device = "D")
    {
        const db_handle made = bar(resources, device);
        EXPECT_EQ(_ui_attr_modify_int(made, scrollbar::ATTR_LIST_ITEM_HEIGHT, 10), 0);
        return made;
    }
    // The resource text of a device whose only bar is refused.
    std::string refused(const std::string& resources)
    {
        const std::string text = "(Dialog FDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                                 "l))))\n(Layout l (Components (ScrollBar s)) (Resources " +
                                 resources + " (.Layout (Grid (Rows 0) (Cols 0) s))))\n";
        testing::internal::CaptureStderr();
        const db_handle made = _ui_mgr_create_device_from_string("F", "FDlg", text.c_str());
        std::string reports = testing::internal::GetCapturedStderr();
        EXPECT_EQ(made, DB_HANDLE_ERROR);
        return reports;
    }
    // Managed and placed at its natural size or the one given.
    void show(db_handle made, int32_t width, int32_t height)
    {
        manage(component("l"));
        const ui_rect rect = {0, 0, width, height};
        ASSERT_EQ(_ui_krn_resize(made, &rect), 0);
    }
    int modify(db_handle component, int32_t attribute, int32_t value)
    {
        testing::internal::CaptureStderr();
        const int result = _ui_krn_class_modify(component, attribute, db_int_data(value), 1);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    static void record(db_handle made, std::initializer_list<int32_t> actions)
    {
        for (int32_t action : actions)
            ASSERT_EQ(_ui_krn_add_action(made, action, scrollbar_fixture::record_action, action, 0), 0);
    }
    static int32_t value(db_handle made) { return attr(made, scrollbar::ATTR_INTEGER); }
    // "before,thumb,after" of the trough.
    static std::string trough(db_handle made)
    {
        const int32_t before = attr(made, scrollbar::ATTR_LEFT_POS);
        const int32_t after = attr(made, scrollbar::ATTR_RIGHT_POS);
        return std::to_string(before) + "," + std::to_string(attr(made, scrollbar::ATTR_MAX_WIDTH) - before - after) + "," +
               std::to_string(after);
    }
};

