// The dialog "d" of the tool's state file and collector tests, on the
// toolkit started without graphics: a PushButton "ok" labelled "OK" and a
// List "names". The resource stays loaded for the process, so the dialog
// is made once and each test puts the button's label and visibility back.
#pragma once

#include <gtest/gtest.h>

#include "tests/ui/dialogs/message_fixture.h"
#include "ui/database/ui_attr.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"

inline constexpr int32_t SPY_FIXTURE_ATTR_LABEL = 2;
inline constexpr int32_t SPY_FIXTURE_ATTR_VISIBLE = 3;

class SpyStateDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        if (_ui_mgr_find_component("d", "ok") == DB_HANDLE_ERROR) {
            ASSERT_EQ(ui_create_device_from_string("d", "spystatefile",
                                                   "(Dialog d (Components (PushButton ok) (List names))"
                                                   " (Resources (ok.Label \"OK\")"
                                                   " (.Layout (Grid (Rows 1 1) (Cols 1) ok names))))\n"),
                      0);
        }
        m_ok = _ui_mgr_find_component("d", "ok");
        ASSERT_NE(m_ok, DB_HANDLE_ERROR);
        ASSERT_EQ(_ui_attr_modify_str(m_ok, SPY_FIXTURE_ATTR_LABEL, u"OK"), 0);
        ASSERT_EQ(_ui_attr_modify_int(m_ok, SPY_FIXTURE_ATTR_VISIBLE, 1), 0);
    }

    db_handle m_ok = DB_HANDLE_ERROR;
};
