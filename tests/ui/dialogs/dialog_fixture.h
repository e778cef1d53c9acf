// The event loop's test kernel (no graphics) with the dialogs' own lists
// installed in the kernel's dialogs table. Dialog devices carry the
// attributes the lists read; callbacks of the private blocked-state action
// are counted per dialog.
#pragma once

#include <iterator>
#include <map>

#include "tests/ui/loop/loop_fixture.h"
#include "ui/dialogs/dlg_stack.h"
#include "ui/dialogs/dlg_start.h"
#include "ui/dialogs/internal/dlg_ids.h"

// Outlives the single test, which is why SetUp clears it. Reading a dialog through the index
// operator gives 0 when no callback ran for it.
inline std::map<db_handle, int>& dlg_blocked_calls()
{
    static std::map<db_handle, int> calls;
    return calls;
}

struct DialogListTest : LoopTest {
    void install_kinds() override
    {
        // The base installs its kinds first, so that the dialogs table set below is the one that
        // stays.
        LoopTest::install_kinds();
        ui_dialogs_services dialogs{};
        dialogs.size = sizeof dialogs;
        dialogs.desktop_get_methods = ui_fill_detail::desktop_get_methods;
        dialogs.dialog_get_methods = [](db_handle class_key, ui_krn_class_methods* class_methods,
                                        ui_krn_setup_methods* setup, ui_krn_inst_methods* methods) {
            static const ui_attr_default lists[] = {
                {DLG_ATTR_BLOCKING_ID, 0},       {DLG_ATTR_BLOCKING_LEVEL, 0}, {DLG_ATTR_AUTO_RAISE, 1},
                {DLG_ATTR_ALWAYS_ON_TOP, 0},     {DLG_ATTR_ASSOCIATE, static_cast<int64_t>(DB_HANDLE_ERROR)},
                {DLG_ATTR_MAPPED, 1},            {DLG_ATTR_ALWAYS_ABOVE_MENUS, 0},
                {DLG_ATTR_OWNER_ID, static_cast<int64_t>(DB_HANDLE_ERROR)},     {UI_ATTR_END, 0}};
            // The loop's dialog kind has to succeed before its defaults are replaced; on failure
            // the class gets none of the list's values.
            if (loop_detail::dialog_kind(class_key, class_methods, setup, methods) != 0)
                return -1;
            // The count leaves out the closing UI_ATTR_END entry: nine entries give 8.
            return _ui_attr_replace_defaults(class_key, static_cast<int32_t>(std::size(lists)) - 1, lists);
        };
        dialogs.dock_get_methods = ui_fill_detail::kind_get_methods;
        _ui_krn_set_dialogs_services(&dialogs);
    }

    void SetUp() override
    {
        LoopTest::SetUp();
        // Counts and lists left by an earlier test are dropped before the dialogs start again.
        dlg_blocked_calls().clear();
        _ui_dialog_lists_reset();
        _ui_dialogs_start();
    }

    void TearDown() override
    {
        // Runs before the base takes its part down, the reverse of the order in SetUp.
        _ui_dialog_lists_reset();
        LoopTest::TearDown();
    }

    // A shown dialog of the style whose blocked-state changes are counted.
    static db_handle shown(const char* name, int32_t style, db_handle parent = DB_HANDLE_ERROR)
    {
        const db_handle device = styled_dialog(name, style);
        EXPECT_EQ(_ui_attr_modify_int(device, DLG_ATTR_PARENT, static_cast<int32_t>(parent)), 0);
        // The device is also passed as the callback's first argument, which tells count_blocked
        // whose count to raise.
        EXPECT_EQ(_ui_krn_class_add_action(device, DLG_ACTION_BLOCKED_STATE, count_blocked, static_cast<intptr_t>(device), 0), 0);
        // Entering the device in the log's managed set is what makes it count as shown here; no
        // window is made.
        loop_log().managed.insert(device);
        return device;
    }

    static int count_blocked(intptr_t device, intptr_t)
    {
        // The index operator creates a missing entry at 0, so the first callback of a dialog makes
        // it 1.
        ++dlg_blocked_calls()[static_cast<db_handle>(device)];
        return 0;
    }

    static int32_t level(db_handle dialog)
    {
        return _ui_attr_retrieve_int(dialog, DLG_ATTR_BLOCKING_LEVEL);
    }

    // The z-order, front-most first.
    static std::vector<db_handle> zorder()
    {
        const db_handle* list = nullptr;
        const int32_t count = _ui_dialog_zorder_index(DB_HANDLE_ERROR, &list);
        // The entries are copied, so a test can compare orders taken before and after a change. A
        // count of zero or below gives an empty vector without touching the list pointer.
        return count > 0 ? std::vector<db_handle>(list, list + count) : std::vector<db_handle>{};
    }
};
