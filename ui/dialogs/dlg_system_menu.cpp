// This module implements the dialog's own system menu, the one a dialog
// shows when its frame window has no menu of the platform's: a private
// menu pane made on first use, its entries (restore, move, size, minimize,
// maximize, a separator, close) made sensitive by the dialog's state each
// time it opens, its placement under the title bar or at the pointer, and
// the entries' callback, which runs the chosen window command.
#include <iterator>

#include "coretools/messages/msg_format.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_operation.h"
#include "ui/loop/loop_popup.h"

namespace {

// The menu is the dialog's private sub-component 0 (the title bar is 1).
constexpr int32_t SM_MENU_SUB = 0;
constexpr int32_t SM_ATTR_REPLAY_DISMISS_EVENT = 185;
constexpr int32_t SM_OP_MENU_SET_LOCATION = 2295;
// The Menu key, which opens a menu with the keyboard.
constexpr int32_t SM_KEY_MENU = 27 << 16;
// Alt+F4, the close entry's accelerator.
constexpr int32_t SM_KEY_ALT_F4 = 0x4120000;
// The size entry's code, which runs nothing.
constexpr int32_t SM_CODE_SIZE = 13;
// The entries' source: the system menu.
constexpr int32_t SM_SOURCE_MENU = 34;

// When an entry is sensitive.
enum class sm_rule { restore, never, minimize, maximize, close, separator };

struct sm_entry {
    const char* name;
    uint32_t message;
    const char16_t* fallback;
    const char* image;
    int32_t accelerator;
    int32_t code;
    sm_rule rule;
};

constexpr sm_entry kEntries[] = {
    {".DialogRestore", 0x1044005, u"&Restore", "UI restore image", 0, UI_SYSTEM_COMMAND_RESTORE, sm_rule::restore},
    {".DialogMove", 0x1044006, u"&Move", nullptr, 0, UI_SYSTEM_COMMAND_TITLE, sm_rule::never},
    {".DialogSize", 0x1044007, u"&Size", nullptr, 0, SM_CODE_SIZE, sm_rule::never},
    {".DialogMinimize", 0x1044008, u"Mi&nimize", "UI minimize image", 0, UI_SYSTEM_COMMAND_MINIMIZE,
     sm_rule::minimize},
    {".DialogMaximize", 0x1044009, u"Ma&ximize", "UI maximize image", 0, UI_SYSTEM_COMMAND_MAXIMIZE,
     sm_rule::maximize},
    {".DialogSep", 0, nullptr, nullptr, 0, 0, sm_rule::separator},
    {".DialogClose", 0x104400A, u"&Close", "UI close image", SM_KEY_ALT_F4, UI_SYSTEM_COMMAND_CLOSE,
     sm_rule::close},
};

// The entry callback: the window commands run, move and size do nothing.
// The entry's own callback holds the dialog's input, so the command runs
// once it is given back (a close asked for meanwhile would be refused).
int sm_entry_CB(intptr_t data, intptr_t code)
{
    switch (code) {
    case UI_SYSTEM_COMMAND_CLOSE:
    case UI_SYSTEM_COMMAND_MINIMIZE:
    case UI_SYSTEM_COMMAND_MAXIMIZE:
    case UI_SYSTEM_COMMAND_HELP:
    case UI_SYSTEM_COMMAND_RESTORE: {
        const auto dialog = static_cast<db_handle>(data);
        if (!dlg_live(dialog))
            return 0;
        return _ui_dialog_run_system_command(dialog, static_cast<int32_t>(code), SM_SOURCE_MENU);
    }
    default:
        return 0;
    }
}

const char16_t* sm_text(const sm_entry& entry)
{
    const char16_t* text = nullptr;
    if (msg_translate(entry.message, &text) != 0 && text != nullptr)
        return text;
    return entry.fallback;
}

// One entry of the menu: a push button carrying the dialog's style, its
// text, image and accelerator, and the callback with its code; the
// separator plain. The entries are the menu's own children (a menu lays
// out no sub-components).
bool sm_make_entry(db_handle dialog, db_handle menu, const sm_entry& entry)
{
    const auto style = reinterpret_cast<intptr_t>(dlg_text(dialog, DLG_ATTR_STYLE));
    const int32_t aware = dlg_int(dialog, DLG_ATTR_STYLE_AWARE, 0);
    if (entry.rule == sm_rule::separator)
        return _ui_krn_create_component(menu, entry.name, KRN_CLASS_SEPARATOR, DLG_ATTR_STYLE, style,
                                        DLG_ATTR_STYLE_AWARE, aware) != DB_HANDLE_ERROR;
    const db_handle button =
        _ui_krn_create_component(menu, entry.name, KRN_CLASS_PUSH_BUTTON, DLG_ATTR_STYLE, style,
                                 DLG_ATTR_STYLE_AWARE, aware, DLG_ATTR_ACCELERATOR_CODE, entry.accelerator,
                                 DLG_ATTR_MODAL_OVERRIDE, 0, DLG_ATTR_LABEL, sm_text(entry));
    if (button == DB_HANDLE_ERROR)
        return false;
    bool made = true;
    if (entry.image != nullptr)
        made = _ui_attr_modify_str(button, DLG_ATTR_BITMAP, entry.image) == 0;
    return _ui_krn_add_action(button, UI_ACTION_ACTIVATE, sm_entry_CB, static_cast<intptr_t>(dialog),
                              entry.code) == 0 &&
           made;
}

// The menu, made with its entries on first use; DB_HANDLE_ERROR after a
// report.
db_handle sm_menu(db_handle dialog)
{
    const db_handle existing = _ui_krn_get_sub_component(dialog, SM_MENU_SUB);
    if (existing != DB_HANDLE_ERROR)
        return existing;
    const ui_attr_slot attributes[] = {DLG_ATTR_STYLE,
                                       reinterpret_cast<intptr_t>(dlg_text(dialog, DLG_ATTR_STYLE)),
                                       DLG_ATTR_STYLE_AWARE,
                                       dlg_int(dialog, DLG_ATTR_STYLE_AWARE, 0),
                                       SM_ATTR_REPLAY_DISMISS_EVENT,
                                       1,
                                       0};
    const db_handle menu = _ui_krn_create_sub_component(dialog, ".DialogSystemMenu", KRN_CLASS_MENU_PANE,
                                                        KRN_NO_KEYCLASS, SM_MENU_SUB, attributes);
    if (menu == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    dlg_put_int(menu, DLG_ATTR_STYLE_ID, dlg_int(dialog, DLG_ATTR_STYLE_ID, 0));
    bool made = true;
    for (const sm_entry& entry : kEntries)
        made = sm_make_entry(dialog, menu, entry) && made;
    if (!made) {
        // A menu with entries missing is no menu to show: made anew next time.
        (void)_ui_krn_destroy_sub_tree(menu);
        return DB_HANDLE_ERROR;
    }
    return menu;
}

bool sm_sensitive(db_handle dialog, sm_rule rule)
{
    const bool minimized = (dlg_int(dialog, DLG_ATTR_MINIMIZED, 0) & 1) != 0;
    const bool maximized = dlg_int(dialog, DLG_ATTR_MAXIMIZED, 0) != 0;
    const bool full_screen = dlg_int(dialog, DLG_ATTR_FULL_SCREEN, 0) != 0;
    switch (rule) {
    case sm_rule::restore:
        return minimized || maximized || full_screen;
    case sm_rule::minimize:
        return dlg_int(dialog, DLG_ATTR_MINIMIZE_BUTTON, 0) != 0 && !minimized;
    case sm_rule::maximize:
        return dlg_int(dialog, DLG_ATTR_MAXIMIZE_BUTTON, 0) != 0 && !maximized && !full_screen;
    case sm_rule::close:
        return _ui_krn_action_is_set(dialog, UI_ACTION_CLOSE) == 1;
    default:
        return false;
    }
}

void sm_update_entries(db_handle dialog, db_handle menu)
{
    for (const sm_entry& entry : kEntries) {
        if (entry.rule == sm_rule::separator)
            continue;
        const db_handle item = db_subkey_by_name(menu, entry.name);
        if (item == DB_HANDLE_ERROR)
            continue;
        const int32_t sensitive = sm_sensitive(dialog, entry.rule) ? 1 : 0;
        if (dlg_int(item, DLG_ATTR_SENSITIVE, 1) != sensitive)
            (void)_ui_krn_class_modify(item, DLG_ATTR_SENSITIVE,
                                       reinterpret_cast<const void*>(static_cast<intptr_t>(sensitive)), 1);
    }
}

} // namespace

int _ui_dialog_open_system_menu(db_handle dialog, const ui_rect* placement, int32_t from_keyboard)
{
    const db_handle menu = sm_menu(dialog);
    if (menu == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: cannot make the system menu of dialog <%s>",
                    "_ui_dialog_open_system_menu", dlg_name(dialog));
        return -1;
    }
    sm_update_entries(dialog, menu);
    if (placement != nullptr) {
        ui_point point = {placement->x, placement->y + placement->height};
        ui_rect exclude = *placement;
        const ui_attr_slot location[] = {reinterpret_cast<intptr_t>(&point), reinterpret_cast<intptr_t>(&exclude),
                                         0};
        (void)_ui_krn_do_operation(menu, SM_OP_MENU_SET_LOCATION, location);
    }
    if (from_keyboard != 0)
        return _ui_krn_accelerator(menu, SM_KEY_MENU) == -1 ? -1 : 0;
    return _ui_krn_popup_menu_default(dialog, menu) == -1 ? -1 : 0;
}

db_handle _ui_dialog_system_menu(db_handle dialog)
{
    return _ui_krn_get_sub_component(dialog, SM_MENU_SUB);
}
