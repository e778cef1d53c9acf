// The MenuBar built from resource texts at display kind 0: the button
// kinds' set-up with the real MenuPane and MenuBar kinds, a dialog whose
// bar names MenuPanes of the same dialog, and the bar's operations run
// with their reports captured.
#pragma once

#include <string>
#include <vector>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/components/menus/internal/menubar_internal.h"
#include "ui/components/menus/menu_pane.h"
#include "ui/components/menus/menubar.h"
#include "ui/kernel/krn_instances.h"

struct MenuBarTest : ButtonKindTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonKindTest::install_kinds(containers, buttons);
        buttons.menu_get_methods = _ui_menu_get_methods;
        buttons.menubar_get_methods = _ui_menubar_get_methods;
    }
    // Device D whose dialog holds the MenuBar "bar" naming entries and the
    // MenuPanes given as (name, label) pairs, each with one PushButton; the
    // dialog's resources after; device names the device (and its dialog
    // resource, device + "Dlg"). The bar, DB_HANDLE_ERROR when none.
    db_handle bar(const std::string& entries, const std::vector<std::pair<std::string, std::string>>& panes,
                  const std::string& resources = "", const char* device = "D")
    {
        std::string menus;
        std::string definitions;
        for (const auto& [name, label] : panes) {
            menus += " (Menu " + name + ")";
            definitions += "(MenuPane " + name + " (Components (PushButton " + name + "Item)) (Resources (.Label \"" +
                           label + "\")))\n";
        }
        const std::string dialog = std::string(device) + "Dlg";
        const std::string text = "(Dialog " + dialog + " (Components (SubLayout l)" + menus + " (MenuBar bar " + entries +
                                 ")) (Resources (.Layout (Grid (Rows 1) (Cols 1) l)) " + resources +
                                 "))\n(Layout l (Components (PushButton other)) (Resources (.Layout (Grid (Rows 1) "
                                 "(Cols 1) other))))\n" +
                                 definitions;
        testing::internal::CaptureStderr();
        const db_handle made = _ui_mgr_create_device_from_string(device, dialog.c_str(), text.c_str());
        // The bar's create step, which the program's start of the device
        // runs, once its MenuPanes exist.
        const db_handle found = component("bar", device);
        if (found != DB_HANDLE_ERROR)
            (void)_ui_krn_create_instance(found);
        printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        return found;
    }
    // Runs an operation on the bar with the slots (a terminating 0 added).
    int run(db_handle component, int32_t operation, std::vector<ui_attr_slot> slots)
    {
        slots.insert(slots.end(), {0, 0, 0});
        testing::internal::CaptureStderr();
        const int result = _ui_krn_class_do_operation(component, operation, slots.data());
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    static intptr_t text(const char* value) { return reinterpret_cast<intptr_t>(value); }
    static std::vector<std::string> labels_attr(db_handle component)
    {
        const char16_t* const* labels = nullptr;
        const int count = _ui_attr_retrieve(component, comp::ATTR_LABELS, &labels);
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) {
            std::string narrow;
            for (const char16_t* c = labels[i]; c != nullptr && *c != 0; ++c)
                narrow += static_cast<char>(*c);
            out.push_back(narrow);
        }
        return out;
    }
    using names = std::vector<std::string>;
};
