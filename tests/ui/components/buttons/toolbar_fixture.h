// ToolBars made from resource texts with the real ToolBar kind over the
// Layout tests' kernel at display kind 0. The stand-in Label is a box
// whose natural size is its Columns by Rows; the style manager runs, and
// each test loads a style of its own whose tool bar part is opaque.
#pragma once

#include <string>

#include "tests/ui/components/containers/layout_fixture.h"
#include "ui/components/buttons/internal/toolbar_internal.h"
#include "ui/components/buttons/toolbar.h"
#include "ui/database/queries/style_queries.h"
#include "ui/kernel/svc_buttons.h"
#include "ui/style/style.h"
#include "ui/style/style_start.h"

struct ToolBarTest : LayoutTest {
    std::string style_name;

    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        LayoutTest::install_kinds(containers, buttons);
        buttons.toolbar_get_methods = _ui_toolbar_get_methods;
    }
    void SetUp() override
    {
        LayoutTest::SetUp();
        style_name = layout_fixture::load_named_style("bars", "[ToolBarHorz]\nBGColor = 10 20 30\n");
        ASSERT_FALSE(style_name.empty());
    }
    void TearDown() override
    {
        _ui_style_set_queries(nullptr);
        LayoutTest::TearDown();
    }
    // The device D whose body holds the ToolBar "t" with the items and
    // resources given (in the test's style).
    db_handle bar(const std::string& items, const std::string& resources)
    {
        const std::string text = "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                                 "l))))\n(Layout l (Components (SubToolBar t)) (Resources (.Layout (Grid (Rows 1) "
                                 "(Cols 1) t))))\n(ToolBar t (Components " +
                                 items + ") (Resources (.Style \"" + style_name + "\") " + resources + "))\n";
        testing::internal::CaptureStderr();
        const db_handle made = _ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        const db_handle tool_bar = component("t");
        EXPECT_NE(tool_bar, DB_HANDLE_ERROR) << printed;
        return tool_bar;
    }
    // Four boxes a to d of 30 by 20 pixels.
    static std::string four_boxes()
    {
        return "(a.Columns 30) (a.Rows 20) (b.Columns 30) (b.Rows 20) (c.Columns 30) (c.Rows 20) (d.Columns 30) "
               "(d.Rows 20)";
    }
    ui_size natural_of(db_handle tool_bar)
    {
        ui_size natural{};
        ui_size minimum{};
        testing::internal::CaptureStderr();
        EXPECT_EQ(_ui_krn_get_size(tool_bar, &natural, &minimum), 0);
        printed = testing::internal::GetCapturedStderr();
        return natural;
    }
    int modify(db_handle component, int32_t attribute, const void* value)
    {
        testing::internal::CaptureStderr();
        const int result = _ui_krn_class_modify(component, attribute, value, 1);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    int modify_int(db_handle component, int32_t attribute, int32_t value)
    {
        return modify(component, attribute, db_int_data(value));
    }
};
