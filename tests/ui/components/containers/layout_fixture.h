// Layouts built from resource texts through the resource databases, with
// the real Layout kind over a started kernel at display kind 0. The
// dialog is the resource tests' stand-in with a device's attributes; Label
// is a box whose natural size is its Columns by Rows and whose minimum is
// its MinColumns by MinRows (pixels here). Reports are printed; tests read
// them from standard error.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/plat_env.h"
#include "tests/ui/resources/mgr_fixture.h"
#include "ui/components/containers/internal/layout_internal.h"
#include "ui/components/containers/layout.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/images/img_record.h"
#include "ui/kernel/internal/krn_switches.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/svc_containers.h"
#include "ui/kernel/ui_init.h"
#include "ui/style/style.h"
#include "ui/style/style_start.h"

namespace layout_fixture {

enum : int32_t {
    BOX_ROWS = 11,
    BOX_COLUMNS = 12,
    BOX_MIN_COLUMNS = 194,
    BOX_MIN_ROWS = 195,
};

inline int32_t box_attr(db_handle box, int32_t attribute)
{
    return _ui_attr_retrieve_int(box, attribute);
}

inline int box_get_size(db_handle box, ui_size* natural, ui_size* minimum)
{
    *natural = {box_attr(box, BOX_COLUMNS), box_attr(box, BOX_ROWS)};
    const int32_t min_width = box_attr(box, BOX_MIN_COLUMNS);
    const int32_t min_height = box_attr(box, BOX_MIN_ROWS);
    *minimum = {min_width >= 0 ? min_width : natural->width, min_height >= 0 ? min_height : natural->height};
    return 0;
}

inline int32_t& image_side()
{
    static int32_t side = 0;
    return side;
}

// Every named image loads (the image store itself is the images' tests'),
// with a positive side each that many pixels square. Undone by
// _ui_img_set_queries(nullptr).
// Starts the style manager and loads a style from the text under a name of
// its own (styles stay known by name for the process): the name, or ""
// after a failed expectation with the loader's reports.
inline std::string load_named_style(const std::string& prefix, const char* text)
{
    _ui_style_start();
    static int loaded = 0;
    const std::string name = prefix + std::to_string(++loaded);
    testing::internal::CaptureStderr();
    const int32_t index = _ui_style_load(name.c_str(), 0, 0, text);
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_GT(index, 0) << reports;
    return index > 0 ? name : "";
}

inline void every_image_loads(int32_t side)
{
    image_side() = side;
    ui_img_queries images{};
    images.size = sizeof images;
    images.image_load = [](const char*, int32_t) { return 0; };
    images.image_load_cursor = [](const char*, int32_t) { return 0; };
    images.symbol_image_load = [](const char*, int32_t) { return 0; };
    if (side > 0) {
        images.image_ref_get_size = [](ui_image_draw_rec* record) {
            record->width = image_side();
            record->height = image_side();
            return 0;
        };
    }
    _ui_img_set_queries(&images);
}

// The Label stand-in: a sized box with the placement attributes kinds give
// their children (offsets unset, no attachment).
inline int box_methods(db_handle key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                       ui_krn_inst_methods* methods)
{
    if (parser_classes::label_get_methods(key, class_methods, setup_methods, methods) != 0)
        return -1;
    methods->get_size = box_get_size;
    static const ui_attr_default box[] = {
        {BOX_ROWS, 0}, {BOX_COLUMNS, 0}, {BOX_MIN_COLUMNS, -1}, {BOX_MIN_ROWS, -1}, {43, 0}, {57, -1}, {58, -1},
        {214, -1}, {215, -1}, {216, -1}, {217, -1}, {59, 0}, {60, 0}, {61, 0}, {62, 0}, {70, -1}, {71, -1},
        {5, 1}, {137, 1}, {UI_ATTR_END, 0}};
    return _ui_attr_add_defaults(key, box);
}

} // namespace layout_fixture

struct LayoutTest : ::testing::Test {
    db_handle root = DB_HANDLE_ERROR;
    std::string printed;

    virtual void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons)
    {
        containers.layout_get_methods = _ui_layout_get_methods;
        buttons.label_get_methods = layout_fixture::box_methods;
    }
    // Changes to the dialogs table before it is installed.
    virtual void install_dialogs(ui_dialogs_services&) {}

    void SetUp() override
    {
        plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
        set_run_mode(1111);
        krn_scale_reset();
        mgr_fixture::lists() = mgr_fixture::dialog_lists{};
        parser_classes::install();
        auto dialogs = parser_classes::every_slot<ui_dialogs_services>(ui_fill_detail::kind_get_methods);
        dialogs.desktop_get_methods = ui_fill_detail::desktop_get_methods;
        dialogs.dialog_get_methods = mgr_fixture::dialog_methods;
        dialogs.blocking_dialog_top = mgr_fixture::top;
        dialogs.group_width = nullptr;
        dialogs.group_height = nullptr;
        dialogs.zorder_list = nullptr;
        dialogs.dialog_blocker = nullptr;
        dialogs.dialog_is_blocking = mgr_fixture::is_blocking;
        dialogs.blocking_dialog_list = mgr_fixture::copy;
        dialogs.push_blocking = mgr_fixture::push;
        dialogs.pop_blocking = mgr_fixture::pop;
        dialogs.push_modeless = mgr_fixture::add_modeless;
        dialogs.remove_modeless = mgr_fixture::remove_modeless;
        install_dialogs(dialogs);
        _ui_krn_set_dialogs_services(&dialogs);
        auto containers = parser_classes::every_slot<ui_containers_services>(ui_fill_detail::kind_get_methods);
        containers.tab_get_methods = mgr_fixture::tab_methods;
        containers.pholder_get_methods = mgr_fixture::pholder_methods;
        auto buttons = parser_classes::every_slot<ui_buttons_services>(ui_fill_detail::kind_get_methods);
        buttons.pushbtn_get_methods = mgr_fixture::button_methods;
        install_kinds(containers, buttons);
        _ui_krn_set_containers_services(&containers);
        _ui_krn_set_buttons_services(&buttons);
        _ui_resources_start();
        _ui_set_display_kind(UI_DISPLAY_NONE);
        ASSERT_EQ(db_init(29), 1);
        root = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
        ASSERT_NE(root, DB_HANDLE_ERROR);
        ASSERT_EQ(_ui_krn_initialize(root), 0);
    }
    void TearDown() override
    {
        _ui_parser_free_tables();
        db_close();
        ui_fill_remove_all();
        krn_scale_reset();
    }

    // A device D made from the text, whose body is the Layout "l" with the
    // given components and resources.
    // After names components of the dialog below the layout.
    db_handle build(const std::string& components, const std::string& resources, const char* device = "D",
                    const std::string& after = "")
    {
        // Each device has a dialog resource of its own.
        const std::string dialog = std::string(device) + "Dlg";
        const std::string below = after.empty() ? "" : " (" + after + ")";
        const std::string text = "(Dialog " + dialog + " (Components (SubLayout l)" + below +
                                 ") (Resources (.Layout (Grid (Rows 1" + (after.empty() ? "" : " 0") +
                                 ") (Cols 1) l" + (after.empty() ? "" : " " + after.substr(after.find(' ') + 1)) +
                                 "))))\n"
                                 "(Layout l (Components " +
                                 components + ") (Resources " + resources + "))\n";
        testing::internal::CaptureStderr();
        const db_handle made = _ui_mgr_create_device_from_string(device, dialog.c_str(), text.c_str());
        printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        return made;
    }
    static db_handle component(const char* name, const char* device = "D")
    {
        return _ui_krn_mgr_find_component(device, name);
    }
    // Manages the layout's sub-tree (natural and minimum sizes).
    static void manage(db_handle layout) { ASSERT_EQ(krn_manage_sub_tree(layout), 0); }
    // Gives the managed layout its geometry, which lays the children out.
    static void place(db_handle layout, int32_t width, int32_t height)
    {
        const ui_rect rect = {0, 0, width, height};
        ASSERT_EQ(_ui_krn_resize(layout, &rect), 0);
    }
    static int32_t attr(db_handle key, int32_t attribute) { return _ui_attr_retrieve_int(key, attribute); }
    // "x,y,w,h" of a component.
    static std::string geometry(db_handle key)
    {
        return std::to_string(attr(key, 789)) + "," + std::to_string(attr(key, 790)) + "," +
               std::to_string(attr(key, 70)) + "," + std::to_string(attr(key, 71));
    }
    static std::string size(db_handle key)
    {
        return std::to_string(attr(key, 70)) + "x" + std::to_string(attr(key, 71));
    }
    static std::string minimum(db_handle key)
    {
        return std::to_string(attr(key, 192)) + "x" + std::to_string(attr(key, 193));
    }
    // Runs an operation on a component with its argument slots.
    template <typename... Args>
    int operate(db_handle component, int32_t operation, Args... args)
    {
        ui_attr_slot slots[] = {krn_slot(args)..., 0, 0, 0};
        testing::internal::CaptureStderr();
        const int result = _ui_krn_class_do_voperation(component, operation, slots);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    // A change through the public modify path (the list's slots).
    template <typename... Values>
    int change(db_handle component, int32_t attribute, Values... values)
    {
        testing::internal::CaptureStderr();
        const int result = _ui_krn_modify(component, attribute, values...);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    [[nodiscard]] bool reported(const std::string& text) const { return printed.find(text) != std::string::npos; }
};
