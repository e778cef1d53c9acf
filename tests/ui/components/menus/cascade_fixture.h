// CascadeButtons made from resource texts with the real kind, over the
// button tests' set-ups (display kind 0, or realized headless), and a
// small MenuPane stand-in that the buttons post: it keeps a size of its
// own, is managed and pushed on the active menu stack when it is placed,
// closes on UI_menu_close_Op, answers the pointer hit test over its
// rectangle and records the menu protocol it is asked.
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/components/menus/cascade.h"
#include "ui/components/buttons/checkbtn.h"
#include "ui/components/menus/menu_pane.h"
#include "ui/components/menus/internal/cascade_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/loop/loop_dispatch.h"

namespace cascade_fixture {

enum : int32_t {
    MENU_WIDTH = 120,
    MENU_HEIGHT = 90,
};

// The operations the stand-in menus were asked, as "menu:operation:first
// argument".
inline std::vector<std::string>& menu_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// The names of "(MenuPane m)" entries.
inline std::vector<std::string> menu_names(const std::string& menus)
{
    std::vector<std::string> names;
    for (size_t at = 0; (at = menus.find("(MenuPane ", at)) != std::string::npos;) {
        const size_t end = menus.find(')', at);
        names.push_back(menus.substr(at + 10, end - at - 10));
        at = end;
    }
    return names;
}

// The resource text of dialog D: the menus declared beside the layout "l"
// and defined empty, and the layout with the components and resources.
inline std::string dialog_text(const std::string& menus, const std::string& components, const std::string& resources)
{
    std::string declared;
    std::string defined;
    for (const std::string& name : menu_names(menus)) {
        declared += " (Menu " + name + ")";
        defined += "(MenuPane " + name + " (Components) (Resources))\n";
    }
    return "(Dialog DDlg (Components (SubLayout l)" + declared +
           ") (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n(Layout l (Components " + components +
           ") (Resources " + resources + "))\n" + defined;
}

// The same dialog with real MenuPanes, each holding one PushButton item
// (a menu without items has no size and is never posted).
inline std::string dialog_text_real_menus(const std::string& menus, const std::string& components,
                                          const std::string& resources)
{
    std::string declared;
    std::string defined;
    for (const std::string& name : menu_names(menus)) {
        declared += " (Menu " + name + ")";
        defined += "(MenuPane " + name + " (Components (PushButton " + name + "_item)) (Resources (" + name +
                   "_item.Label \"Item\")))\n";
    }
    return "(Dialog DDlg (Components (SubLayout l)" + declared +
           ") (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n(Layout l (Components " + components +
           ") (Resources " + resources + "))\n" + defined;
}

inline int menu_stand_in_resize(db_handle menu, const ui_rect*)
{
    // Placing the menu posts it: it is managed and opens on the stack.
    (void)_ui_attr_modify_int(menu, 313, 1);
    if (_ui_top_active_menu() != menu)
        (void)_ui_push_active_menu(menu);
    return 0;
}

inline int menu_stand_in_operation(db_handle menu, int32_t operation, void* arguments)
{
    auto* slots = static_cast<ui_attr_slot*>(arguments);
    const char* name = _ui_krn_get_name(menu);
    menu_calls().push_back(std::string(name != nullptr ? name : "?") + ":" + std::to_string(operation) + ":" +
                           std::to_string(slots != nullptr ? static_cast<int64_t>(slots[0]) : 0));
    switch (operation) {
    case 2025:
        if (_ui_top_active_menu() == menu)
            (void)_ui_pop_active_menu();
        (void)_ui_attr_modify_int(menu, 313, 0);
        return 0;
    case 2014:
        (void)_ui_attr_modify_int(menu, 180, slots[0] != 0 ? 0 : -1);
        return 0;
    case 2016:
        if (auto* out = reinterpret_cast<int32_t*>(static_cast<intptr_t>(slots[1])))
            *out = 1;
        return 0;
    case 2023: {
        const int32_t x = static_cast<int32_t>(slots[0]);
        const int32_t y = static_cast<int32_t>(slots[1]);
        const int32_t left = _ui_attr_retrieve_int(menu, 789);
        const int32_t top = _ui_attr_retrieve_int(menu, 790);
        const bool inside = x >= left && y >= top && x < left + _ui_attr_retrieve_int(menu, 70) &&
                            y < top + _ui_attr_retrieve_int(menu, 71);
        if (auto* out = reinterpret_cast<int32_t*>(static_cast<intptr_t>(slots[2])))
            *out = inside ? 1 : 0;
        if (auto* out = reinterpret_cast<int32_t*>(static_cast<intptr_t>(slots[3])))
            *out = inside ? 1 : 0;
        return 0;
    }
    default:
        return 0;
    }
}

inline int menu_stand_in(db_handle key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                         ui_krn_inst_methods* methods)
{
    if (ui_fill_detail::kind_get_methods(key, class_methods, setup_methods, methods) != 0)
        return -1;
    // Width, height, unmanaged, _MenuSensitive, _Shown, _MenuSelection,
    // _Parent, position, Visible.
    static const ui_attr_default menu[] = {
        {70, MENU_WIDTH}, {71, MENU_HEIGHT}, {313, 0}, {288, 1}, {286, 1}, {180, -1},
        {157, static_cast<int64_t>(DB_HANDLE_ERROR)}, {3, 1}, {292, 0}, {440, 0},
        {UI_ATTR_END, 0}};
    if (_ui_attr_replace_defaults(key, static_cast<int32_t>(std::size(menu)) - 1, menu) != 0)
        return -1;
    methods->resize = menu_stand_in_resize;
    methods->do_operation = menu_stand_in_operation;
    methods->get_size = nullptr;
    // The menu tells its watchers it goes.
    methods->destroy_notify = [](db_handle menu) { return _ui_krn_fire_action_flag(menu, UI_ACTION_DESTROY_NOTIFY, 1); };
    return 0;
}

} // namespace cascade_fixture

struct CascadeKindTest : ButtonKindTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonKindTest::install_kinds(containers, buttons);
        buttons.cascadebtn_get_methods = _ui_cascadebtn_get_methods;
        buttons.menu_get_methods = cascade_fixture::menu_stand_in;
    }
    void SetUp() override
    {
        ButtonKindTest::SetUp();
        cascade_fixture::menu_calls().clear();
    }
    void TearDown() override
    {
        while (_ui_top_active_menu() != DB_HANDLE_ERROR)
            (void)_ui_pop_active_menu();
        cascade::reset_process_state();
        ButtonKindTest::TearDown();
    }

    // The dialog D holds the menus (MenuPane entries) beside the layout "l"
    // that holds the components.
    void make_with_menus(const std::string& menus, const std::string& components, const std::string& resources)
    {
        const std::string text = cascade_fixture::dialog_text(menus, components, resources);
        testing::internal::CaptureStderr();
        (void)_ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
    }
    static db_handle handle_attr(db_handle component, int32_t attribute)
    {
        return static_cast<db_handle>(_ui_attr_retrieve_int(component, attribute));
    }
    static bool managed(db_handle component) { return _ui_krn_is_managed(component) == 1; }
    // The button's menu is posted from it.
    static bool posted(db_handle button)
    {
        const db_handle menu = handle_attr(button, 432);
        return menu != DB_HANDLE_ERROR && managed(menu) && _ui_krn_get_parent(menu) == button;
    }
    int popup(db_handle button) { return operate(button, 2024); }
    int close_menu(db_handle button) { return operate(button, 2025); }
};

// The same kinds realized headless (the button view tests' set-up).
struct CascadeViewTest : ButtonViewTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonViewTest::install_kinds(containers, buttons);
        buttons.cascadebtn_get_methods = _ui_cascadebtn_get_methods;
        buttons.menu_get_methods = cascade_fixture::menu_stand_in;
    }
    void SetUp() override
    {
        ButtonViewTest::SetUp();
        cascade_fixture::menu_calls().clear();
    }
    void TearDown() override
    {
        while (_ui_top_active_menu() != DB_HANDLE_ERROR)
            (void)_ui_pop_active_menu();
        cascade::reset_process_state();
        ButtonViewTest::TearDown();
    }
    void make_with_menus(const std::string& menus, const std::string& components, const std::string& resources)
    {
        const std::string text = cascade_fixture::dialog_text(menus, components, resources);
        testing::internal::CaptureStderr();
        (void)_ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
    }
    static bool posted(db_handle button)
    {
        const auto menu = static_cast<db_handle>(_ui_attr_retrieve_int(button, 432));
        return menu != DB_HANDLE_ERROR && _ui_krn_is_managed(menu) == 1 && _ui_krn_get_parent(menu) == button;
    }
    // The colour drawn at the point when the button draws itself now (its
    // stored look forgotten).
    int32_t drawn_at(db_handle button, int32_t x, int32_t y)
    {
        const int32_t unset[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        (void)_ui_attr_modify(button, 521, unset, 11);
        const ui_rect area = {0, 0, _ui_attr_retrieve_int(button, 70), _ui_attr_retrieve_int(button, 71)};
        ui_gfx gfx{};
        open(&gfx, area.width, area.height);
        (void)_ui_krn_draw_foreground(button, &area, &gfx);
        const int32_t color = color_at(gfx, x < 0 ? area.width + x : x, y < 0 ? area.height + y : y);
        (void)_ui_gfx_close(&gfx);
        return color;
    }
};

// Realized headless with the real MenuPane kind in place of the stand-in:
// the posting and closing cases run over both.
struct CascadeOverMenuPaneTest : CascadeViewTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        CascadeViewTest::install_kinds(containers, buttons);
        buttons.menu_get_methods = _ui_menu_get_methods;
        buttons.checkbtn_get_methods = _ui_checkbtn_get_methods;
    }
    void SetUp() override
    {
        CascadeViewTest::SetUp();
        // The menu measures its glyphs: every named image loads.
        layout_fixture::every_image_loads(16);
    }
    void make_with_menus(const std::string& menus, const std::string& components, const std::string& resources)
    {
        const std::string text = cascade_fixture::dialog_text_real_menus(menus, components, resources);
        testing::internal::CaptureStderr();
        (void)_ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
    }
};
