// Sashes made from resource texts with the real Sash kind over the Layout
// tests' kernel at display kind 0: the Sash "s" inside the dialog's body
// Layout, its children Label stand-ins (boxes whose natural size is their
// Columns by Rows and whose minimum is their MinColumns by MinRows),
// attached on every side unless the test says otherwise.
#pragma once

#include <string>

#include "tests/ui/components/containers/layout_fixture.h"
#include "ui/components/containers/internal/sash_internal.h"
#include "ui/components/containers/sash.h"

struct SashTest : LayoutTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        LayoutTest::install_kinds(containers, buttons);
        containers.sash_get_methods = _ui_sash_get_methods;
    }
    void SetUp() override
    {
        LayoutTest::SetUp();
        // The bar's cursor images load.
        layout_fixture::every_image_loads(0);
    }
    void TearDown() override
    {
        _ui_img_set_queries(nullptr);
        LayoutTest::TearDown();
    }

    // A box's resources: its size and minimum, attached on every side.
    static std::string box(const char* name, int32_t columns, int32_t rows, int32_t min_columns, int32_t min_rows)
    {
        const std::string n = name;
        return "(" + n + ".Columns " + std::to_string(columns) + ") (" + n + ".Rows " + std::to_string(rows) + ") (" + n +
               ".MinColumns " + std::to_string(min_columns) + ") (" + n + ".MinRows " + std::to_string(min_rows) +
               ") (" + n + ".AttachLeft True) (" + n + ".AttachRight True) (" + n + ".AttachTop True) (" + n +
               ".AttachBottom True) ";
    }
    // The device (dialog resource device + "Dlg") whose body holds the Sash
    // "s" with the components and resources given.
    db_handle sash(const std::string& components, const std::string& resources, const char* device = "D")
    {
        const std::string dialog = std::string(device) + "Dlg";
        const std::string text = "(Dialog " + dialog +
                                 " (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
                                 "(Layout l (Components (SashLayout s)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                                 "s))))\n(Sash s (Components " +
                                 components + ") (Resources " + resources + "))\n";
        testing::internal::CaptureStderr();
        const db_handle made = _ui_mgr_create_device_from_string(device, dialog.c_str(), text.c_str());
        printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        const db_handle s = component("s", device);
        EXPECT_NE(s, DB_HANDLE_ERROR) << printed;
        return s;
    }
    // The standard pair: a 100 and b 200 wide, both 20 high, minimums 50.
    db_handle pair(const std::string& more = "", const char* device = "D")
    {
        return sash("(Label a) (Label b)", box("a", 100, 20, 50, 20) + box("b", 200, 20, 50, 20) + more, device);
    }
    // Managed with the dialog's body, then placed at the size given.
    void show(db_handle s, int32_t width, int32_t height, const char* device = "D")
    {
        testing::internal::CaptureStderr();
        const int managed = krn_manage_sub_tree(component("l", device));
        const ui_rect rect = {0, 0, width, height};
        const int resized = _ui_krn_resize(s, &rect);
        printed = testing::internal::GetCapturedStderr();
        ASSERT_EQ(managed, 0) << printed;
        ASSERT_EQ(resized, 0) << printed;
    }
    // SashPosition as an application inquires it.
    static int32_t inquired_position(db_handle s)
    {
        int32_t value = -1;
        EXPECT_EQ(_ui_krn_get_inst_methods(s)->inquire(s, sash::ATTR_SASH_POSITION, &value, nullptr), 0);
        return value;
    }
    static int32_t fine_position(db_handle s) { return attr(s, sash::ATTR_FINE_POSITION); }
    static int32_t fine_range(db_handle s) { return attr(s, sash::ATTR_FINE_WIDTH); }
};
