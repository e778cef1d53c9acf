// This module implements the OptionMenu in trails: what each action
// writes (the chosen name for Select, the field's text for Update and
// Input, the entered item for Trigger; Key is kept out of the trail at
// set-up), what reading a line does (Select remembers the choice for undo,
// takes the names and closes the list), and the replay of Select, Open
// and Trigger as a person would do them: the list opened first, the
// choice made in it, the list closed; a drag over an item goes on over it
// in the opened list.
#include <string>
#include <vector>

#include "ui/components/items/internal/name_list.h"
#include "ui/components/menus/internal/option_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/kernel/krn_validate.h"
#include "ui/platform/plat_drag.h"
#include "ui/trails/trl_family.h"

namespace option {

namespace {

constexpr const char* REPLAY = "option_do_operation";
constexpr int32_t NO_POSITION = -32768;
constexpr int32_t HELP_SHOWN = 1;

// The pointer to the middle of the drop-down button, then the list opened
// as a click there opens it.
void replay_open(db_handle menu)
{
    (void)_ui_krn_display_component(menu);
    if (flag(menu, ATTR_SHOWN))
        return;
    ui_rect button{};
    if (option_compute_layout(menu, {0, 0, int_of(menu, ATTR_WIDTH), int_of(menu, ATTR_HEIGHT)}, nullptr, nullptr,
                              &button, nullptr) == 0) {
        ui_attr_slot centre[] = {button.x + button.width / 2, button.y + button.height / 2, 1};
        (void)_ui_krn_class_do_operation(menu, OP_MOVE_CURSOR, centre);
    }
    (void)option_show_popup(menu, -1, true);
    (void)_ui_help_notify(menu, HELP_SHOWN);
    _ui_wait_delay(NO_POSITION);
}

int replay_select(db_handle menu, int32_t count, const char* const* names)
{
    if (count < 1)
        return 0;
    const db_handle popup = popup_list_of(menu);
    if (popup == DB_HANDLE_ERROR || names == nullptr || _ui_krn_validate(popup, ATTR_SELECTED_NAMES, names, count) != 0 ||
        index_in(names_of(menu, ATTR_NAMES), names[0]) < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed validating the selected names of OptionMenu: %s", REPLAY,
                    path(menu));
        return -1;
    }
    replay_open(menu);
    if (!flag(menu, ATTR_SHOWN))
        return modify_names(menu, ATTR_SELECTED_NAMES, names[0]);
    // The choice is made in the open list, which closes it.
    (void)modify_int(popup, ATTR_SELECTION_POLICY, 2);
    if (modify_names(popup, ATTR_SELECTED_NAMES, names[0]) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed replaying Select in the list of OptionMenu: %s", REPLAY,
                    path(menu));
        return -1;
    }
    _ui_wait_delay(NO_POSITION);
    (void)option_process_key(menu, SPACE_KEY_CODE, 1);
    return 0;
}

int replay_trigger(db_handle menu, int32_t index)
{
    (void)_ui_krn_display_component(menu);
    (void)modify_int(menu, ATTR_LAST_ENTERED_ITEM_ID, index);
    const name_list names = names_of(menu, ATTR_NAMES);
    if (index < 0 || index >= names.count)
        return 0;
    replay_open(menu);
    if (flag(menu, ATTR_SHOWN) && option_item_sensitive(menu, index)) {
        const db_handle popup = popup_list_of(menu);
        (void)modify_int(popup, ATTR_SELECTION_POLICY, 2);
        (void)modify_names(popup, ATTR_SELECTED_NAMES, names.items[index]);
    }
    return 0;
}

// A drop, or a drag over or into the OptionMenu: over an item the list is
// opened and the drag goes on over that item in it; elsewhere the pointer
// goes where the drag was.
int replay_drag(db_handle menu, int32_t action, int32_t index)
{
    (void)_ui_krn_display_component(menu);
    (void)modify_int(menu, ATTR_DROP_ITEM_INDEX, index);
    if (index >= 0 && index < name_count(menu)) {
        replay_open(menu);
        if (!flag(menu, ATTR_SHOWN))
            return 0;
        ui_attr_slot over[] = {UI_ACTION_DRAG_OVER, index, 0};
        return _ui_krn_class_do_operation(popup_list_of(menu), OP_REPLAY_ACTION, over);
    }
    ui_point position{};
    if (uiplat::_ui_dnd_get_pointer_pos(&position) == 0) {
        ui_attr_slot moved[] = {position.x, position.y, action == UI_ACTION_DROP ? 1 : 0};
        (void)_ui_krn_class_do_operation(menu, OP_MOVE_CURSOR, moved);
    }
    return 0;
}

} // namespace

int option_replay(db_handle menu, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    switch (int_arg(a[0])) {
    case UI_ACTION_SELECT:
        return replay_select(menu, int_arg(a[1]), out_arg<const char* const>(a[2]));
    case UI_ACTION_OPEN:
        replay_open(menu);
        return 0;
    case UI_ACTION_TRIGGER:
        return replay_trigger(menu, int_arg(a[1]));
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_ENTER:
        return replay_drag(menu, int_arg(a[0]), int_arg(a[1]));
    default:
        return superclass_operation(menu, OP_REPLAY_ACTION, arguments);
    }
}

int option_write_trail_data(db_handle menu, int32_t action)
{
    switch (action) {
    case UI_ACTION_SELECT:
    case UI_ACTION_UPDATE:
    case UI_ACTION_INPUT:
        return -1; // the registered attribute follows the head
    case UI_ACTION_TRIGGER:
        return uitrl::_ui_trl_put_entered_item(menu);
    case UI_ACTION_ACTIVATE:
        return uitrl::_ui_trl_put_value(menu);
    case UI_ACTION_MOVE:
        return uitrl::_ui_trl_put_selection_position(menu);
    case UI_ACTION_KEY:
        return _ui_krn_trl_put_key_pressed(menu);
    default:
        return superclass_write_trail_data(menu, action);
    }
}

int option_read_trail_data(db_handle menu, int32_t action, const char16_t* data)
{
    switch (action) {
    case UI_ACTION_SELECT: {
        if (data == nullptr)
            return -1;
        // Undo goes back to the choice the line replaces.
        if (const int32_t before = own_choice(menu); before >= 0)
            (void)_ui_attr_modify_int(menu, ATTR_FOCUS_ITEM, before);
        const int result = _ui_krn_trl_read_action(menu, action, data);
        (void)option_show_popup(menu, 0, false);
        (void)_ui_attr_modify_int(menu, ATTR_TEXT_CHANGED, 1);
        return result;
    }
    case UI_ACTION_CLOSE:
        (void)option_show_popup(menu, 0, false);
        return 0;
    case UI_ACTION_ACTIVATE:
        return uitrl::_ui_trl_get_value_update(menu, action, data);
    case UI_ACTION_UPDATE:
    case UI_ACTION_INPUT:
        return uitrl::_ui_trl_get_value(menu, action, data);
    case UI_ACTION_MOVE:
        return uitrl::_ui_trl_get_selection_position(menu, action, data);
    case UI_ACTION_TRIGGER:
        return uitrl::_ui_trl_get_entered_item(menu, action, data);
    case UI_ACTION_KEY:
        return _ui_krn_trl_get_key_pressed(menu, action, data);
    default:
        return superclass_read_trail_data(menu, action, data);
    }
}

void register_trail_attributes(int32_t class_id)
{
    (void)_ui_krn_trail_register_class_action_attr(class_id, UI_ACTION_SELECT, ATTR_SELECTED_NAMES);
    (void)_ui_krn_trail_register_class_action_attr(class_id, UI_ACTION_UPDATE, ATTR_VALUE);
    (void)_ui_krn_trail_register_class_action_attr(class_id, UI_ACTION_INPUT, ATTR_VALUE);
    (void)_ui_krn_trail_register_class_action_attr(class_id, UI_ACTION_LINK, ATTR_LINK);
}

} // namespace option
