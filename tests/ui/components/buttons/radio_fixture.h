// The RadioGroup built from resource texts inside a Layout (or a MenuPane)
// at display kind 0, headless, and realized over the recording window row:
// the group "r", its selection and name lists, and its item operations
// with their argument lists.
#pragma once

#include <string>
#include <vector>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/components/menus/menu_pane.h"
#include "ui/components/buttons/radio.h"
#include "ui/kernel/krn_modify.h"

namespace radio_test {

enum : int32_t {
    RG_ROWS = 11,
    RG_COLUMNS = 12,
    RG_ORIENTATION = 20,
    RG_USER_INPUT = 30,
    RG_ITEM_HELP_TEXT = 41,
    RG_NAMES = 67,
    RG_LABELS = 68,
    RG_WIDTH = 70,
    RG_HEIGHT = 71,
    RG_SELECTED_NAMES = 72,
    RG_SELECTABLE_NAMES = 73,
    RG_ITEM_IMAGE = 87,
    RG_RECTANGLE = 144,
    RG_MIXED = 177,
    RG_MENU_SELECTION = 180,
    RG_HIGHLIGHT = 187,
    RG_FOCUS_ITEM = 295,
    RG_VISIBLE_NAMES = 394,
    RG_SELECTABLE_ITEMS = 406,
    RG_ITEM_FOREGROUND = 451,
    RG_SELECTED = 516,
    RG_NAME = 439,
    RG_INDEX = 554,
    RG_VISIBLE_ITEMS = 697,
    RG_ITEM_WIDTH = 698,
    RG_ITEM_HEIGHT = 699,
    RG_OP_MENU_SELECTION = 2014,
    RG_OP_MENU_ACTIVATE = 2015,
    RG_OP_MENU_KEYPRESS = 2016,
    RG_OP_GET_ITEM_RECT = 2148,
    RG_OP_TOOLBAR_SELECTION = 2152,
    RG_OP_TOOLBAR_ACTIVATE = 2153,
    RG_OP_ITEM_MODIFY = 2201,
    RG_OP_ITEM_INQUIRE = 2202,
    RG_OP_ITEM_INDEX_MODIFY = 2279,
    RG_OP_ITEM_INDEX_INQUIRE = 2280,
    RG_OP_GET_ITEM_FROM_POSITION = 2101,
};

inline constexpr int32_t RG_CODE_DOWN = 7 << 16;
inline constexpr int32_t RG_CODE_UP = 6 << 16;
inline constexpr int32_t RG_CODE_RIGHT = 5 << 16;
inline constexpr int32_t RG_CODE_LEFT = 4 << 16;

// The actions a callback noted, by the action its data carries.
inline std::vector<int32_t>& noted_actions()
{
    static std::vector<int32_t> actions;
    return actions;
}

inline int note_action(intptr_t action, intptr_t)
{
    noted_actions().push_back(static_cast<int32_t>(action));
    return 0;
}

template <typename Base>
struct RadioFixture : Base {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        Base::install_kinds(containers, buttons);
        buttons.radio_get_methods = _ui_radio_get_methods;
        buttons.menu_get_methods = _ui_menu_get_methods;
    }
    // The group r of the layout, with the resources given.
    db_handle group(const std::string& resources)
    {
        this->build("(RadioGroup r)", resources + " (.Layout (Grid (Rows 0) (Cols 0) r))");
        const db_handle made = this->component("r");
        EXPECT_NE(made, DB_HANDLE_ERROR) << this->printed;
        return made;
    }
    std::vector<std::string> selection(db_handle g) { return this->names_attr(g, RG_SELECTED_NAMES); }
    int select(db_handle g, const std::vector<const char*>& names)
    {
        return this->change_names(g, RG_SELECTED_NAMES, names);
    }
    // An item operation by name with its {attribute, value} list.
    int item_op(db_handle g, int32_t operation, const char* name, std::vector<ui_attr_slot> list)
    {
        list.push_back(0);
        std::vector<ui_attr_slot> slots = {reinterpret_cast<intptr_t>(name)};
        slots.insert(slots.end(), list.begin(), list.end());
        testing::internal::CaptureStderr();
        const int result = _ui_krn_class_do_voperation(g, operation, slots.data());
        this->printed = testing::internal::GetCapturedStderr();
        return result;
    }
    static std::vector<int32_t> ints_attr(db_handle g, int32_t attribute)
    {
        const int32_t* values = nullptr;
        const int count = _ui_attr_retrieve(g, attribute, &values);
        return count > 0 ? std::vector<int32_t>(values, values + count) : std::vector<int32_t>{};
    }
};

} // namespace radio_test
