// This module implements the standard buttons of a dialog (counted, sized
// in one group and arranged in rows below or columns right of the content,
// behind a standard separator the dialog makes itself), the free-standing
// menu bar across the top, the size groups of a dialog's children, and the
// press of the default button.
#include <cstring>

#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_grid.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_dispatch.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Key of the size group that holds the common width of standard buttons. cell_of looks it up in
// the device's list of group widths.
constexpr int32_t kStdButtonGroup = -32768;

// The direct children of the dialog of a class, in child order.
int32_t children_of_class(db_handle dialog, int32_t class_id, db_handle* found, int32_t capacity)
{
    // The result counts every match, even those that no longer fit in found: 300 matches with a
    // capacity of 256 store 256 and return 300. Callers must bound their loops by the capacity as
    // well.
    int32_t count = 0;
    for (db_handle child = db_first_subkey(dialog); child != DB_HANDLE_ERROR; child = db_next_subkey(dialog, child))
        if (krn_get_class_id(child) == class_id) {
            if (count < capacity)
                found[count] = child;
            ++count;
        }
    return count;
}

bool has_children(db_handle dialog)
{
    return db_first_subkey(dialog) != DB_HANDLE_ERROR;
}

// The dialog keeps its separator by name, not by handle. An empty name means it has none, and a
// name that matches no child also gives DB_HANDLE_ERROR.
db_handle separator_of(db_handle dialog)
{
    const char* name = dlg_text(dialog, DLG_ATTR_STD_SEPARATOR);
    return name[0] != '\0' ? db_subkey_by_name(dialog, name) : DB_HANDLE_ERROR;
}

// Resizes the component to the rectangle (-1 values read from it).
int place(db_handle component, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const ui_rect rectangle = {x, y, width < 0 ? dlg_int(component, DLG_ATTR_WIDTH) : width,
                               height < 0 ? dlg_int(component, DLG_ATTR_HEIGHT) : height};
    if (_ui_krn_resize(component, &rectangle) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "set_position - Error occurred for component: %s", dlg_name(component));
        return -1;
    }
    return 0;
}

// The cell of a standard button grown by the separator's thickness, and the
// separator's thickness along the arrangement.
struct button_cell {
    int32_t width;
    int32_t height;
    int32_t separator;
};

// All buttons share one cell: the width comes from their size group and the height from the first
// button. The separator's thickness is its width when it stands upright beside a column and its
// height when it lies above a row. An 80 by 25 button with a separator 4 thick gives a cell of 84
// by 29, so neighbouring buttons get a gap of 4.
button_cell cell_of(db_handle dialog, bool vertical)
{
    button_cell cell{};
    db_handle first = DB_HANDLE_ERROR;
    (void)children_of_class(dialog, KRN_CLASS_STD_BUTTON, &first, 1);
    cell.width = _ui_dialog_group_width(dialog, kStdButtonGroup, 0);
    cell.height = dlg_int(first, DLG_ATTR_HEIGHT);
    const db_handle separator = separator_of(dialog);
    cell.separator = dlg_int(separator, vertical ? DLG_ATTR_WIDTH : DLG_ATTR_HEIGHT);
    cell.width += cell.separator;
    cell.height += cell.separator;
    return cell;
}

// Returns the larger of the given size and the one recorded for the group, and records it. The
// record is a flat array of group and size pairs on the device, so all components of that device
// share it and it only grows here: after 80, asking with 100 stores and returns 100, and asking
// with 60 then still returns 100. Passing 0 therefore reads a recorded size without changing it.
int32_t group_size(db_handle component, int32_t attribute, int32_t group, int32_t size)
{
    const db_handle device = dlg_live(component) ? krn_get_device(component) : DB_HANDLE_ERROR;
    // Without a live device, or on one that cannot hold the list, there is nothing to share and
    // the component keeps its own size.
    if (!dlg_live(device) || _ui_krn_has_attr(device, attribute) != 1)
        return size;
    int32_t* pairs = nullptr;
    const int count = _ui_attr_retrieve(device, attribute, &pairs);
    for (int i = 0; i + 1 < count; i += 2)
        if (pairs[i] == group) {
            if (size > pairs[i + 1]) {
                // The larger size is written straight into the retrieved array; no second
                // attribute call follows.
                pairs[i + 1] = size;
                return size;
            }
            return pairs[i + 1];
        }
    const int32_t entry[2] = {group, size};
    (void)_ui_attr_insert_array(device, attribute, entry, 2, -1);
    return size;
}

} // namespace

// Splits count cells over lines. With 300 available, cells of 84 and 5 buttons, 3 fit on a line
// and 2 lines are needed. With only 2 buttons the line holds 2, since it is never longer than the
// count, and when less than one cell fits a line still takes one. A count of 0 gives 0 and 0
// without dividing by it.
int calc_dimensions(int32_t available, int32_t cell, int32_t count, int32_t* per_line, int32_t* lines)
{
    if (cell <= 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "calc_dimensions - Negative or zero button size");
        return -1;
    }
    int32_t per = available / cell;
    if (count < per || count == 0)
        per = count;
    else if (per == 0)
        per = 1;
    *per_line = per;
    *lines = per > 0 ? (count + per - 1) / per : 0;
    return 0;
}

// Records what the layout later relies on: the number of standard buttons and whether a
// free-standing menu bar exists. It also makes the separator match. _ui_adjust_dialog reads these
// attributes instead of counting again, so this must have run after buttons or a menu bar were
// added or removed. Returns the count, or -1.
int _ui_count_std_buttons(db_handle dialog)
{
    int32_t count = 0;
    db_handle menubar = DB_HANDLE_ERROR;
    for (db_handle child = db_first_subkey(dialog); child != DB_HANDLE_ERROR; child = db_next_subkey(dialog, child)) {
        const int32_t class_id = krn_get_class_id(child);
        if (class_id < 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - NULL child component type", "_ui_count_std_buttons");
            return -1;
        }
        if (class_id == KRN_CLASS_STD_BUTTON) {
            ++count;
        } else if (class_id == KRN_CLASS_MENU_BAR) {
            // A dialog may have one menu bar at most. The second one ends the count before any
            // attribute is changed.
            if (menubar != DB_HANDLE_ERROR) {
                uimsg_error(UIMSG_APPLICATION, "Duplicate Menubar found for dialog %s", dlg_name(dialog));
                return -1;
            }
            menubar = child;
        }
    }
    auto* grid = static_cast<ui_grid_t*>(dlg_ptr(dialog, DLG_ATTR_LAYOUT));
    // A bar placed in the dialog's grid gets its position there; only one outside it, or in a
    // dialog without a grid, is laid across the top.
    const bool free_standing = menubar != DB_HANDLE_ERROR && krn_get_db_parent(menubar) == dialog &&
                               (grid == nullptr || _ui_comp_in_grid(grid, menubar) != 1);
    if (_ui_attr_modify_int(dialog, DLG_ATTR_STD_BUTTON_CNT, count) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to set std_button count", dlg_name(dialog));
        return -1;
    }
    // The offset starts as a mere 0 or 1 flag. position_menubar later replaces the 1 with the
    // bar's real height, and _ui_adjust_dialog only tests it for zero.
    if (_ui_attr_modify_int(dialog, DLG_ATTR_MENUBAR_OFFSET, free_standing ? 1 : 0) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to set menubar flag", dlg_name(dialog));
        return -1;
    }
    // The separator exists only while there are standard buttons. Both calls return 0 at once when
    // the dialog is already in the wanted state, so counting repeatedly does not make a second
    // one.
    if ((count > 0 ? _ui_add_std_separator(dialog) : _ui_del_std_separator(dialog)) == -1)
        return -1;
    return count;
}

// The stored name tells whether the separator exists, so it is set as soon as the component is
// made and emptied again if the remaining steps fail.
int _ui_add_std_separator(db_handle dialog)
{
    if (dlg_text(dialog, DLG_ATTR_STD_SEPARATOR)[0] != '\0')
        return 0;
    char buffer[64];
    const char* name = _ui_krn_unique_name(dialog, buffer);
    if (name == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "_ui_add_std_separator - Error occurred for dialog: %s", dlg_name(dialog));
        return -1;
    }
    // A separator kind without an orientation takes none.
    const db_handle separator =
        _ui_krn_class_id_has_attr(KRN_CLASS_SEPARATOR, DLG_ATTR_ORIENTATION) == 1
            ? _ui_krn_create_component(dialog, name, static_cast<intptr_t>(KRN_CLASS_SEPARATOR), DLG_ATTR_ORIENTATION,
                                       dlg_int(dialog, DLG_ATTR_ORIENTATION))
            : _ui_krn_create_component(dialog, name, static_cast<intptr_t>(KRN_CLASS_SEPARATOR));
    if (separator == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create std separator", dlg_name(dialog));
        return -1;
    }
    (void)_ui_attr_modify_str(dialog, DLG_ATTR_STD_SEPARATOR, db_key_name(separator));
    // A dialog already on the screen needs the separator's instance created and managed now. If
    // either step fails, the component is destroyed, its key deleted and the name cleared, so a
    // later call can start afresh.
    if (_ui_krn_is_realized(dialog) == 1 &&
        (_ui_krn_create_instance(separator) == -1 || _ui_krn_manage(separator) == -1)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error creating std separator of dialog <%s>", "_ui_add_std_separator",
                    dlg_name(dialog));
        (void)ui_krn_destroy(separator);
        (void)db_del_key(separator);
        (void)_ui_attr_modify_str(dialog, DLG_ATTR_STD_SEPARATOR, "");
        return -1;
    }
    return 0;
}

int _ui_del_std_separator(db_handle dialog)
{
    if (dlg_text(dialog, DLG_ATTR_STD_SEPARATOR)[0] == '\0')
        return 0;
    const db_handle separator = separator_of(dialog);
    // A name that no longer leads to a child is an error, unlike an empty name, and the name is
    // left as it was.
    if (separator == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to find separator component", dlg_name(dialog));
        return -1;
    }
    // The component is destroyed before its key goes, because the destroy call works on that key's
    // handle. The name is cleared only once both have succeeded.
    if (ui_krn_destroy(separator) == -1 || db_del_key(separator) != 1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to destroy separator component", dlg_name(dialog));
        return -1;
    }
    (void)_ui_attr_modify_str(dialog, DLG_ATTR_STD_SEPARATOR, "");
    return 0;
}

// With mode 0 it only measures: the dialog's minimum size and height grow by the band the button
// rows need, and the rectangle stays unchanged. Otherwise it cuts that band off the bottom of the
// rectangle and places the separator and the buttons in it. The count must be positive, because
// the placement divides by the buttons per row.
int arrange_horizontally(db_handle dialog, int32_t count, int32_t mode, ui_rect* rectangle)
{
    if (!has_children(dialog)) {
        uimsg_error(UIMSG_UI_INTERNAL, "arrange_horizontally - Error counting children of dialog: %s", dlg_name(dialog));
        return -1;
    }
    const button_cell cell = cell_of(dialog, false);
    int32_t per_row = 0;
    int32_t rows = 0;
    // Each cell brings one gap along, and one more is needed at the end of the row, so it is taken
    // off first: a width of 256 less 4 holds exactly 3 cells of 84.
    if (calc_dimensions(rectangle->width - cell.separator, cell.width, count, &per_row, &rows) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - unable to size dialog for buttons", dlg_name(dialog));
        return -1;
    }
    // One cell height is added for the space above and below the rows. For one row of cells 29
    // high with a separator of 4, the band is 2 * 29 - 4 = 54: the button starts 15 below the
    // band's top, is 25 high and leaves 14 under it.
    const int32_t band = (rows + 1) * cell.height - cell.separator;
    if (mode == 0) {
        const int32_t wide = cell.width * per_row + cell.separator;
        const int32_t min_width = dlg_int(dialog, DLG_ATTR_MIN_WIDTH) > wide ? dlg_int(dialog, DLG_ATTR_MIN_WIDTH) : wide;
        (void)_ui_krn_set_min_size(dialog, min_width, dlg_int(dialog, DLG_ATTR_MIN_HEIGHT) + band);
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_HEIGHT, dlg_int(dialog, DLG_ATTR_HEIGHT) + band);
        return 0;
    }
    // What is left of the rectangle is the content's area; the separator lies directly under it,
    // at the top of the band.
    rectangle->height -= band;
    const db_handle separator = separator_of(dialog);
    const int32_t separator_y = rectangle->y + rectangle->height;
    if (separator == DB_HANDLE_ERROR || place(separator, rectangle->x, separator_y, rectangle->width, -1) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Error occurred for dialog: %s", "arrange_horizontally", dlg_name(dialog));
        return -1;
    }
    db_handle buttons[256];
    const int32_t total = children_of_class(dialog, KRN_CLASS_STD_BUTTON, buttons, 256);
    // The total may exceed the array, so the loop is bounded by both.
    for (int32_t index = 0; index < total && index < 256; ++index) {
        const int32_t row = index / per_row;
        const int32_t i = index % per_row;
        const int32_t y = separator_y + (cell.height + 1) / 2 + row * cell.height;
        // Each row is divided into per_row equal shares and a button's cell is centred in its
        // share; adding per_row before the division rounds to the nearest pixel. For a width of
        // 300 with 3 cells of 84, the buttons start at 8, 108 and 208. A shorter last row uses the
        // same shares, so its buttons line up under the first ones.
        const int32_t x = ((2 * i + 1) * rectangle->width + per_row) / (2 * per_row) - (cell.width + 1) / 2 + rectangle->x;
        if (place(buttons[index], x, y, -1, -1) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - Error occurred for dialog: %s", "arrange_horizontally", dlg_name(dialog));
            return -1;
        }
    }
    return 0;
}

// The counterpart of arrange_horizontally for buttons on the right: mode 0 widens the dialog and
// its minimum size, any other mode cuts the band off the rectangle's right side. Buttons fill a
// column from top to bottom before the next one starts.
int arrange_vertically(db_handle dialog, int32_t count, int32_t mode, ui_rect* rectangle)
{
    if (!has_children(dialog)) {
        uimsg_error(UIMSG_UI_INTERNAL, "arrange_vertically - Error counting children of dialog: %s", dlg_name(dialog));
        return -1;
    }
    const button_cell cell = cell_of(dialog, true);
    int32_t per_column = 0;
    int32_t columns = 0;
    if (calc_dimensions(rectangle->height - cell.separator, cell.height, count, &per_column, &columns) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - unable to size dialog for buttons", dlg_name(dialog));
        return -1;
    }
    // Two columns of cells 84 wide with a separator of 4 take 2 * 84 + 4 = 172.
    const int32_t band = cell.width * columns + cell.separator;
    if (mode == 0) {
        const int32_t tall = cell.height * per_column + cell.separator;
        const int32_t min_height = dlg_int(dialog, DLG_ATTR_MIN_HEIGHT) > tall ? dlg_int(dialog, DLG_ATTR_MIN_HEIGHT) : tall;
        (void)_ui_krn_set_min_size(dialog, dlg_int(dialog, DLG_ATTR_MIN_WIDTH) + band, min_height);
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_WIDTH, dlg_int(dialog, DLG_ATTR_WIDTH) + band);
        return 0;
    }
    rectangle->width -= band;
    const db_handle separator = separator_of(dialog);
    const int32_t separator_x = rectangle->x + rectangle->width;
    if (separator == DB_HANDLE_ERROR || place(separator, separator_x, rectangle->y, -1, rectangle->height) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "arrange_vertically - Error occurred for dialog: %s", dlg_name(dialog));
        return -1;
    }
    db_handle buttons[256];
    const int32_t total = children_of_class(dialog, KRN_CLASS_STD_BUTTON, buttons, 256);
    for (int32_t index = 0; index < total && index < 256; ++index) {
        const int32_t column = index / per_column;
        // Down the column the buttons follow each other at one cell height and are not spread over
        // the free space, unlike the buttons of a row.
        const int32_t y = rectangle->y + cell.separator + (index % per_column) * cell.height;
        // Centres the cell in its column's share of the band, then shifts it past the separator.
        // With one column, a cell of 84 and a separator of 4, the band is 88 and the button starts
        // 44 + 4 - 42 = 6 right of the separator's left edge.
        const int32_t x = ((2 * column + 1) * band + columns) / (2 * columns) + separator_x + cell.separator -
                          (cell.width + 1) / 2;
        if (place(buttons[index], x, y, -1, -1) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "arrange_vertically - Error occurred for dialog: %s", dlg_name(dialog));
            return -1;
        }
    }
    return 0;
}

// Mode 1 lays the bar over the top of the rectangle and shortens the rectangle by its height; mode
// 0 settles the bar's height and enlarges the dialog to hold it. In both the rectangle's top moves
// below the bar, where the content begins.
int position_menubar(db_handle dialog, int32_t mode, ui_rect* rectangle)
{
    if (!has_children(dialog)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Error counting children of dialog: %s", "position_menubar", dlg_name(dialog));
        return -1;
    }
    db_handle menubar = DB_HANDLE_ERROR;
    if (children_of_class(dialog, KRN_CLASS_MENU_BAR, &menubar, 1) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - couldn't find menubar", dlg_name(dialog));
        return -1;
    }
    // A hidden bar takes no room, so the rectangle and the recorded offset both stay as they are.
    if (dlg_int(menubar, DLG_ATTR_VISIBLE, 1) == 0)
        return 0;
    int32_t height = 0;
    if (mode == 1) {
        height = dlg_int(menubar, DLG_ATTR_HEIGHT);
        if (place(menubar, rectangle->x, rectangle->y, rectangle->width, height) == -1)
            return -1;
        rectangle->height -= height;
    } else if (mode == 0) {
        // The bar is offered the dialog's full width and its present height. The height is read
        // back from the same record afterwards, since the call may have changed it there.
        ui_size size = {rectangle->width, dlg_int(menubar, DLG_ATTR_HEIGHT)};
        (void)_ui_krn_allow_resize(menubar, &size);
        height = size.height;
        (void)_ui_attr_modify_int(menubar, DLG_ATTR_HEIGHT, height);
        const int32_t min_width = dlg_int(dialog, DLG_ATTR_MIN_WIDTH) > dlg_int(menubar, DLG_ATTR_MIN_WIDTH)
                                      ? dlg_int(dialog, DLG_ATTR_MIN_WIDTH)
                                      : dlg_int(menubar, DLG_ATTR_MIN_WIDTH);
        // Bar and content are stacked, so their minimum heights add up, whereas for the width the
        // larger one is enough.
        const int32_t min_height = dlg_int(dialog, DLG_ATTR_MIN_HEIGHT) + dlg_int(menubar, DLG_ATTR_MIN_HEIGHT);
        // Keeps the content tall enough for the combined minimum. With a dialog minimum of 100, a
        // bar minimum of 20 and an actual bar height of 30, the content gets at least 90 and the
        // dialog at least 120.
        if (rectangle->height < min_height - height)
            rectangle->height = min_height - height;
        (void)_ui_krn_set_min_size(dialog, min_width, min_height);
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_HEIGHT, height + rectangle->height);
    }
    (void)_ui_attr_modify_int(dialog, DLG_ATTR_MENUBAR_OFFSET, height);
    rectangle->y += height;
    return 0;
}

// Mode 0 measures, starting from the dialog's own width and height, and mode 1 places everything
// in the caller's rectangle, which shrinks to what is left for the content. The menu bar must come
// before the buttons: it sets the dialog's height outright, while the button arrangement adds its
// band to the height it finds, and in mode 1 the buttons share only the area below the bar.
int _ui_adjust_dialog(db_handle dialog, int32_t mode, ui_rect* rectangle)
{
    if (mode == 0) {
        rectangle->width = dlg_int(dialog, DLG_ATTR_WIDTH);
        rectangle->height = dlg_int(dialog, DLG_ATTR_HEIGHT);
    }
    int result = 0;
    if (dlg_int(dialog, DLG_ATTR_MENUBAR_OFFSET) != 0 && position_menubar(dialog, mode, rectangle) == -1)
        result = -1;
    const int32_t count = dlg_int(dialog, DLG_ATTR_STD_BUTTON_CNT);
    if (result == 0 && count > 0)
        result = dlg_int(dialog, DLG_ATTR_ORIENTATION) != 0 ? arrange_vertically(dialog, count, mode, rectangle)
                                                         : arrange_horizontally(dialog, count, mode, rectangle);
    if (result == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "_ui_adjust_dialog - Error occurred for dialog: %s", dlg_name(dialog));
        return -1;
    }
    return 0;
}

// Widths and heights are kept in separate lists, so the same group number in
// _ui_dialog_group_height refers to a different entry.
int32_t _ui_dialog_group_width(db_handle component, int32_t group, int32_t width)
{
    return group_size(component, DLG_ATTR_DIALOG_GROUP_WIDTHS, group, width);
}

int32_t _ui_dialog_group_height(db_handle component, int32_t group, int32_t height)
{
    return group_size(component, DLG_ATTR_DIALOG_GROUP_HEIGHTS, group, height);
}

// The dialog arrives as a handle in the first slot; the second is unused. Having no button to
// press, or one that may not take input now, is not an error and returns 0.
int _ui_dialog_press_default_button(intptr_t data, intptr_t)
{
    const auto dialog = static_cast<db_handle>(data);
    const db_handle button = _ui_krn_find_default_button(dialog);
    // Under restricted input a button may still be pressed if it has the modal override.
    const bool can_press = dlg_live(button) && (_ui_dlg_can_get_user_input(button) == UI_INPUT_ALLOWED ||
                                                (_ui_dlg_can_get_user_input(button) == UI_INPUT_RESTRICTED &&
                                                 _ui_component_modal_override(button) == 1));
    if (can_press) {
        // In this mode the button's activate action is kept out of the trail while it fires. The
        // output has to be switched on again before the failure check, or an error return would
        // leave it off.
        const bool quiet = _ui_default_button_mode() != 0;
        if (quiet) {
            (void)_ui_attr_modify_int(button, DLG_ATTR_DEFAULT_BUTTON_ACTION, 1);
            (void)_ui_krn_set_trail_output(button, UI_ACTION_ACTIVATE, 0);
        }
        int32_t action = UI_ACTION_NONE;
        // Activate is preferred, and arm is fired only when no activate action or command is set.
        // With neither, nothing fires and the press still succeeds.
        if (_ui_krn_action_or_command_is_set(button, UI_ACTION_ACTIVATE) == 1)
            action = UI_ACTION_ACTIVATE;
        else if (_ui_krn_action_is_set(button, UI_ACTION_ARM) == 1)
            action = UI_ACTION_ARM;
        const int fired = action != UI_ACTION_NONE ? _ui_krn_fire_action_flag(button, action, 1) : 0;
        if (quiet)
            (void)_ui_krn_set_trail_output(button, UI_ACTION_ACTIVATE, 1);
        if (fired == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to press button <%s> in dialog <%s>", "_ui_krn_press_default_button",
                        dlg_name(button), dlg_name(dialog));
            return -1;
        }
    }
    // Popup help is told even when the button could not be pressed; only a failed action returns
    // before this.
    _ui_popup_help_notify(nullptr, button);
    return 0;
}

// Moves the pointer to the middle of the default button: one at 100, 200 that is 80 by 25 puts it
// at 140, 212. If no default is named, or it is not live, realized or locatable on the screen, the
// pointer silently stays where it is.
void _ui_dialog_snap_to_default_button(db_handle dialog)
{
    const char* name = dlg_text(dialog, DLG_ATTR_DEFAULT_BUTTON);
    if (name[0] == '\0')
        return;
    const db_handle button = krn_find_in_device_hash(dialog, name);
    if (!dlg_live(button) || _ui_krn_is_realized(button) != 1)
        return;
    int32_t x = 0;
    int32_t y = 0;
    if (_ui_component_screen_position(button, &x, &y) != 1)
        return;
    (void)_ui_krn_cursor_set_pos(x + dlg_int(button, DLG_ATTR_WIDTH) / 2, y + dlg_int(button, DLG_ATTR_HEIGHT) / 2);
}
