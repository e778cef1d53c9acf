// A fresh database with the toolkit's top key UI in slot 1, every refusal
// printed (the internal audience setting and a single-step run mode) so
// that tests can compare the messages.
#pragma once

#include "coretools/services/ct_diag.h"
#include "platform/plat_env.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"

#include <gtest/gtest.h>

struct DatabaseTest : ::testing::Test {
    db_handle ui = 0;

    void SetUp() override
    {
        plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
        set_run_mode(1111);
        ASSERT_EQ(db_init(29), 1);
        ui = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
        ASSERT_EQ(ui, 1u);
    }
    void TearDown() override { db_close(); }
};
