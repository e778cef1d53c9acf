// A fresh UI database with the kernel started over the working fills of
// tests/support (every report printed, so tests can read the messages).
#pragma once

#include "coretools/services/ct_diag.h"
#include "platform/plat_env.h"
#include "tests/support/saved_env.h"
#include "tests/support/ui_kernel_fills.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_msg_settings.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/ui_init.h"

#include <gtest/gtest.h>

struct KernelTest : ::testing::Test {
    // The run mode and the reports' audience the test sets, given back after
    // it: a child that a later test forks would inherit them.
    int32_t run_mode = get_run_mode();
    SavedEnv reports_env{"UI_MSG_AUDIENCE"};
    db_handle root = DB_HANDLE_ERROR;
    // The display kind before the test, which fixtures above change: a
    // toolkit started later in the process keeps a kind chosen already.
    int32_t display_kind = _ui_get_display_kind();

    // Component kinds a test installs over the fills before the kernel starts.
    virtual void install_kinds() {}

    void SetUp() override
    {
        plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
        // The reporter reads its settings on the first report of the
        // process: read again with these, whatever an earlier test left.
        uimsg_forget_settings();
        set_run_mode(1111);
        ui_fill_install_all();
        install_kinds();
        ASSERT_EQ(db_init(29), 1);
        root = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
        ASSERT_NE(root, DB_HANDLE_ERROR);
        ASSERT_EQ(_ui_krn_initialize(root), 0);
    }
    void TearDown() override
    {
        db_close();
        ui_fill_remove_all();
        // The kernel's start filled the table the layers below ask it
        // through; its database is gone.
        _ui_krn_set_queries(nullptr);
        _ui_set_display_kind(display_kind);
        (void)set_run_mode(run_mode);
    }
};
