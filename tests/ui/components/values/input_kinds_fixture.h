// The fixture of the kinds that keep a typed value over a private TextArea
// (InputPanel, SpinBox): both kinds with the TextArea's at display kind 0,
// a component "name" of the kind made from resource texts in a layout, and
// modifies whose reports are kept in printed.
#pragma once

#include <string>

#include "tests/ui/components/text/textarea_fixture.h"
#include "ui/components/values/inputpanel.h"
#include "ui/components/values/spinbox.h"

struct InputKindsTest : TextAreaTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        TextAreaTest::install_kinds(containers, buttons);
        ui_entries_services entries = *_ui_krn_entries_services();
        entries.input_get_methods = _ui_input_get_methods;
        entries.spinbox_get_methods = _ui_spinbox_get_methods;
        _ui_krn_set_entries_services(&entries);
    }
    // The component "name" of the kind in the layout of a device.
    db_handle make(const char* kind, const char* name, const std::string& resources, const char* device)
    {
        build(std::string("(") + kind + " " + name + ")",
              resources + " (.Layout (Grid (Rows 0) (Cols 0) " + name + "))", device);
        const db_handle made = component(name, device);
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        return made;
    }
    int modify(db_handle made, int32_t attribute, const void* value)
    {
        testing::internal::CaptureStderr();
        const int result = _ui_krn_class_modify(made, attribute, value, 1);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    int modify_int(db_handle made, int32_t attribute, int32_t value)
    {
        return modify(made, attribute, db_int_data(value));
    }
};
