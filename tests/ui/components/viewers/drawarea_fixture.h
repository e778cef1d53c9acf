// DrawingAreas made from resource texts with the real DrawingArea kind over
// the Layout tests' kernel at display kind 0, on dialogs that are shown and
// managed so that the areas' actions reach their callbacks.
#pragma once

#include <string>
#include <vector>

#include "tests/ui/components/containers/layout_fixture.h"
#include "ui/components/viewers/drawarea.h"
#include "ui/components/viewers/internal/drawarea_internal.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/kernel/svc_viewers.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_queue.h"
#include "zarevud/rtlcore/memmgr.h"

namespace drawarea_fixture {

inline std::vector<int32_t>& fired_actions()
{
    static std::vector<int32_t> actions;
    return actions;
}

inline int record_action(intptr_t action, intptr_t)
{
    fired_actions().push_back(static_cast<int32_t>(action));
    return 0;
}

} // namespace drawarea_fixture

struct DrawingAreaTest : LayoutTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        LayoutTest::install_kinds(containers, buttons);
        ui_viewers_services viewers = *_ui_krn_viewers_services();
        viewers.drawarea_get_methods = _ui_drawarea_get_methods;
        _ui_krn_set_viewers_services(&viewers);
    }
    void install_dialogs(ui_dialogs_services& dialogs) override
    {
        dialogs.dialog_get_methods = [](db_handle key, ui_krn_class_methods* class_methods,
                                        ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods) {
            static const ui_attr_default shown[] = {{3, 1}, {313, 1}, {UI_ATTR_END, 0}};
            if (mgr_fixture::dialog_methods(key, class_methods, setup_methods, methods) != 0)
                return -1;
            return _ui_attr_replace_defaults(key, 2, shown);
        };
    }
    void SetUp() override
    {
        LayoutTest::SetUp();
        drawarea_fixture::fired_actions().clear();
        drawarea::reset_input_state();
    }
    void TearDown() override
    {
        LayoutTest::TearDown();
        _ui_krn_set_viewers_services(nullptr);
    }
    // The area "a" of layout "l" with the given components inside it and
    // resources (the area's own as ".Name", its children's); undecorated
    // unless the resources say otherwise, so that sizes are the content's.
    db_handle area(const std::string& resources, const std::string& children = "", const char* device = "D")
    {
        const std::string dialog = std::string(device) + "Dlg";
        const std::string text = "(Dialog " + dialog + " (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) "
                                 "(Cols 1) l))))\n(Layout l (Components (DrawingArea a)) (Resources (.Layout (Grid "
                                 "(Rows 0) (Cols 0) a))))\n(DrawingAreaLayout a (Components " +
                                 children + ") (Resources (.Decorated 0) " + resources + "))\n";
        testing::internal::CaptureStderr();
        (void)_ui_mgr_create_device_from_string(device, dialog.c_str(), text.c_str());
        printed = testing::internal::GetCapturedStderr();
        const db_handle made = component("a", device);
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        return made;
    }
    // Manages the layout and gives the area its geometry.
    void show(db_handle made, int32_t width, int32_t height, const char* device = "D")
    {
        manage(component("l", device));
        const ui_rect rect = {0, 0, width, height};
        ASSERT_EQ(_ui_krn_resize(made, &rect), 0);
    }
    static void record(db_handle made, std::initializer_list<int32_t> actions)
    {
        for (int32_t action : actions)
            ASSERT_EQ(_ui_krn_add_action(made, action, drawarea_fixture::record_action, action, 0), 0);
    }
    // The actions run since the last call, the queued ones processed first.
    static std::vector<int32_t> fired()
    {
        for (int32_t guard = 0; guard < 100 && _ui_krn_actions_pending() > 0; ++guard)
            (void)_ui_krn_process_queued_entry();
        std::vector<int32_t> actions;
        actions.swap(drawarea_fixture::fired_actions());
        return actions;
    }
    int modify(db_handle component, int32_t attribute, const void* value, int32_t count = 1)
    {
        testing::internal::CaptureStderr();
        const int result = _ui_krn_class_modify(component, attribute, value, count);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    int modify_int(db_handle component, int32_t attribute, int32_t value)
    {
        return modify(component, attribute, reinterpret_cast<const void*>(static_cast<intptr_t>(value)));
    }
    int inquire(db_handle component, int32_t attribute, void* out)
    {
        testing::internal::CaptureStderr();
        int32_t count = 0;
        const int result = _ui_krn_class_inquire(component, attribute, out, &count);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
};
