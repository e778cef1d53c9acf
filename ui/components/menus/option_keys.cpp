// This module implements the OptionMenu as the user drives it: the key
// handling shared by the frame, the one-row list, the input field and the
// mouse wheel, the opening and closing of the list with its actions, the
// typed-text matching against the labels, the callbacks through which the
// three sub-components report to the OptionMenu, and the size and layout
// of the field and the drop-down button.
#include <algorithm>
#include <initializer_list>
#include <string>

#include "ui/components/items/internal/item_text.h"
#include "ui/components/items/internal/name_list.h"
#include "ui/components/menus/internal/option_internal.h"
#include "ui/components/typed_values/internal/typed_value_internal.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_keys.h"
#include "ui/style/style.h"
#include "coretools/services/ct_sorted.h"
#include "coretools/services/ct_wstr.h"
#include "ui/style/style.h"

namespace option {

namespace {

// Key numbers are compared with what key_number unpacks from a key code and the modifier bits with
// what modifiers unpacks, so the two groups must not be mixed although their values overlap.
enum : int32_t {
    KEY_ESC = 1,
    KEY_F4 = 18,
    KEY_MENU = 27,
    KEY_SPACE = 32,
    MODIFIER_SHIFT = 1,
    MODIFIER_ALT = 4,
    OP_SET_SELECTION_POSITION = 2094,
};

// A key code packs three things: the character in the low 16 bits, the key number in bits 16 to 23
// and the modifiers in bits 24 to 27. 0x04120000, for example, has no character, key number 0x12 =
// 18 (KEY_F4) and modifiers 4 (Alt).
int32_t key_number(int32_t key_code)
{
    return (key_code >> 16) & 0xff;
}

int32_t modifiers(int32_t key_code)
{
    // The mask also drops the sign bits that the shift drags in when the code is negative.
    return (key_code >> 24) & 0xf;
}

bool alt_alone(int32_t key_code)
{
    // An equality and not a bit test: Alt with Shift gives 5 and does not count.
    return modifiers(key_code) == MODIFIER_ALT;
}

// This flag is the one record of whether the list is open. option_show_popup alone writes it here,
// and the key, wheel and callback code branches on it.
bool shown(db_handle menu)
{
    return flag(menu, ATTR_SHOWN);
}

// The entry of the sorted selectable items before (after) the item; the
// item itself when it is the first (last) or not among them.
int32_t selectable_before(const int32_t* items, int32_t count, int32_t item)
{
    // The binary search needs the items in ascending order. With {2, 5, 9}, item 5 gives 2, while
    // 2 (the first) and 3 (not among them) come back unchanged.
    const int32_t at = int_array_bsearch(count, items, item);
    return at > 0 ? items[at - 1] : item;
}

int32_t selectable_after(const int32_t* items, int32_t count, int32_t item)
{
    // With no current item the first selectable one is next. The array is read without a look at
    // count, so callers must pass at least one item.
    if (item < 0)
        return items[0];
    const int32_t at = int_array_bsearch(count, items, item);
    return at >= 0 && at < count - 1 ? items[at + 1] : item;
}

} // namespace

bool option_item_sensitive(db_handle menu, int32_t index)
{
    // An item may be chosen when the selectable items name it (all of them
    // when there are none).
    const int32_t* selectable = nullptr;
    const int32_t count = ints_of(menu, ATTR_SELECTABLE_ITEMS, &selectable);
    return count == 0 || int_array_bsearch(count, selectable, index) >= 0;
}

namespace {

// Type-to-select: the next label after the current item that starts with
// the typed character, wrapping round; -1 for none.
int32_t label_starting_with(db_handle menu, int32_t key_code, int32_t current, bool check_sensitive)
{
    const char16_t typed = _ui_key_char(static_cast<uint32_t>(key_code));
    const char16_t* const* labels = nullptr;
    const int32_t count = texts_of(menu, ATTR_LABELS, &labels);
    for (int32_t step = 1; step <= count; ++step) {
        // Steps 1 to count visit each item once and end on the current one: with 4 labels and
        // current 2 the order is 3, 0, 1, 2. No current item starts at 0. With no labels the loop
        // body, and so the modulo by count, never runs.
        const int32_t i = ((current < 0 ? -1 : current) + step) % count;
        // Only the first character counts and it is compared exactly, with no folding of case
        // here.
        if (labels[i] == nullptr || labels[i][0] != typed)
            continue;
        // Unselectable items are passed over and the search goes on, so a later label with the
        // same first character can still be found.
        if (check_sensitive && !option_item_sensitive(menu, i))
            continue;
        return i;
    }
    return -1;
}

bool empty_text(const char* text)
{
    return text == nullptr || text[0] == 0;
}

// Whether the key (without its character) is the accelerator of the popup
// menu that would serve the OptionMenu, or else the MenuPane class's.
bool is_popup_menu_key(db_handle menu, int32_t key_code)
{
    int32_t accelerator = 0;
    // An editable menu that names no popup menu of its own skips the lookup and falls to the
    // class's accelerator.
    const db_handle popup_menu = !flag(menu, ATTR_EDITABLE) || !empty_text(text_or_null(menu, ATTR_POPUP_MENU))
                                     ? _ui_krn_get_popup_menu(menu)
                                     : DB_HANDLE_ERROR;
    if (popup_menu != DB_HANDLE_ERROR)
        accelerator = int_or(popup_menu, ATTR_ACCELERATOR_CODE, 0);
    else
        (void)_ui_krn_inquire_class_attr(KRN_CLASS_MENU_PANE, ATTR_ACCELERATOR_CODE, &accelerator);
    const int32_t upper = accelerator & static_cast<int32_t>(0xffff0000u);
    // An accelerator whose upper half is zero matches nothing. Without that test every key code
    // with an empty upper half would match it.
    return upper != 0 && (key_code & static_cast<int32_t>(0xffff0000u)) == upper;
}

void fire_if_set(db_handle menu, int32_t action)
{
    // The action is fired only when a callback is set for it, which suits Trigger, fired at each
    // move through the open list.
    if (_ui_krn_action_is_set(menu, action) == 1)
        (void)_ui_krn_fire_action(menu, action);
}

} // namespace

// Opens (positive), closes (0) or toggles (negative) the list. Returns -1 and changes nothing when
// the menu is not sensitive, otherwise 0. The actions fired on the way can destroy the menu, so
// callers must check the handle before they use it again.
int option_show_popup(db_handle menu, int32_t show, bool animate)
{
    if (!sensitive(menu))
        return -1;
    const bool open = show < 0 ? !shown(menu) : show != 0;
    // Asking for the state the list is already in ends here. This keeps the push and pop of the
    // active menu paired and stops a second Close action from firing.
    if (open == shown(menu))
        return 0;
    const db_handle popup = popup_list_of(menu);
    const db_handle list = list_of(menu);
    if (open) {
        // The one-row list has policy 1 while the popup is open and goes back to 2 on closing;
        // list_action switches the same attribute with the focus.
        if (list != DB_HANDLE_ERROR)
            (void)modify_int(list, ATTR_SELECTION_POLICY, 1);
        const name_list selected =
            popup != DB_HANDLE_ERROR ? names_of(popup, ATTR_SELECTED_NAMES) : name_list{nullptr, 0};
        // The choice at opening is noted in ATTR_TREE_CURRENT_NODE, where option_close_unchosen
        // finds it when the moves have to be taken back. It is empty unless exactly one name is
        // selected. The text is copied because attributes are modified before its last use.
        const std::string kept = selected.count == 1 && selected.items[0] != nullptr ? selected.items[0] : "";
        if (!kept.empty() && popup != DB_HANDLE_ERROR)
            (void)_ui_krn_class_modify(popup, ATTR_ITEM_VISIBLE, kept.c_str(), 1);
        (void)_ui_attr_modify_str(menu, ATTR_TREE_CURRENT_NODE, kept.c_str());
        (void)_ui_help_notify(menu, HELP_OPENED);
    } else {
        (void)_ui_help_notify(menu, HELP_CLOSED);
    }
    (void)_ui_attr_modify_int(menu, ATTR_SHOWN, open ? 1 : 0);
    (void)option_place_popup(menu, open, animate);
    option_redraw(menu);
    if (open) {
        (void)_ui_push_active_menu(menu);
        // Without ATTR_AUTO_OPEN no Open action comes from here; for a press on the one-row list,
        // list_action fires it on Disarm instead.
        if (flag(menu, ATTR_AUTO_OPEN))
            (void)_ui_krn_fire_action(menu, UI_ACTION_OPEN);
        return 0;
    }
    if (list != DB_HANDLE_ERROR)
        (void)modify_int(list, ATTR_SELECTION_POLICY, 2);
    // The focus goes back to the field only while a menu grab is held, and before the active menu
    // is popped.
    if (_ui_get_menu_grab() != 0)
        (void)option_set_focus_to_field(menu);
    (void)_ui_pop_active_menu();
    (void)_ui_krn_fire_action(menu, UI_ACTION_CLOSE);
    // The Close callbacks may have destroyed the menu, hence the check before its attributes are
    // read. ATTR_CHANGED says that arrow keys moved the choice while the list was open; those
    // moves are announced here by one Select. It is cleared before firing, so that a close from
    // inside the callback does not announce them again.
    if (db_is_key_handle(menu) == 1 && flag(menu, ATTR_CHANGED)) {
        (void)_ui_attr_modify_int(menu, ATTR_CHANGED, 0);
        (void)_ui_krn_fire_action(menu, UI_ACTION_SELECT);
    }
    return 0;
}

// Returns 1 when the key was used and 0 when the caller may pass it on. The switch either finishes
// the key itself or leaves the item to go to in wanted, and the code after it writes that choice
// and fires the action. The step counts only for Up and Down, and only when there are no
// selectable items.
int option_process_key(db_handle menu, int32_t key_code, int32_t step)
{
    const name_list names = names_of(menu, ATTR_NAMES);
    const int32_t count = names.count;
    int32_t current = popup_choice(menu);
    const db_handle popup = popup_list_of(menu);
    const int32_t* selectable = nullptr;
    const int32_t selectables = popup != DB_HANDLE_ERROR ? ints_of(popup, ATTR_SELECTABLE_ITEMS, &selectable) : 0;
    int32_t wanted = current;
    bool forced = false;
    int result = 0;
    switch (key_number(key_code)) {
    case KEY_ESC:
        // The result is taken first because closing clears the shown state. ATTR_CHANGED is
        // cleared before the close, so that no Select fires and option_close_unchosen puts back
        // the choice from the time of opening.
        result = shown(menu) ? 1 : 0;
        (void)_ui_attr_modify_int(menu, ATTR_CHANGED, 0);
        option_close_unchosen(menu);
        return result;
    case KEY_LEFT:
    case KEY_RIGHT:
        // Left and Right count as used but move nothing. An editable field never sends them here,
        // since stays_with_field keeps them.
        return 1;
    case KEY_UP:
        if (count <= 0)
            return 0;
        if (alt_alone(key_code)) {
            (void)option_show_popup(menu, -1, true);
            return 1;
        }
        result = 1;
        // With no selectable items the step is cut off at the first item: from 1 with step 3 it is
        // max(-2, 0) = 0. Otherwise the move is one entry of the selectable items whatever the
        // step.
        if (current > 0)
            wanted = selectables == 0 ? std::max(current - step, 0) : selectable_before(selectable, selectables, current);
        break;
    case KEY_DOWN:
        if (count <= 0)
            return 0;
        if (alt_alone(key_code)) {
            (void)option_show_popup(menu, -1, true);
            return 1;
        }
        result = 1;
        // With no choice yet, current is -1 and a step of 1 lands on item 0. On the last item
        // nothing moves, yet the key still counts as used.
        if (current < count - 1)
            wanted = selectables == 0 ? std::min(current + step, count - 1)
                                      : selectable_after(selectable, selectables, current);
        break;
    case KEY_PAGE_UP:
    case KEY_HOME:
        if (count <= 0)
            return 0;
        // Page Up acts like Home, and Page Down like End below: both go to the outermost item that
        // may be chosen, not by a page.
        wanted = selectables > 0 ? selectable[0] : 0;
        result = 1;
        break;
    case KEY_PAGE_DOWN:
    case KEY_END:
        if (count <= 0)
            return 0;
        wanted = selectables > 0 ? selectable[selectables - 1] : count - 1;
        result = 1;
        break;
    case KEY_TAB:
        // Unlike Esc, Tab leaves ATTR_CHANGED alone, so arrow moves in the open list are kept and
        // announced by Select. With the list closed the key is not used and can move the focus.
        result = shown(menu) ? 1 : 0;
        if (shown(menu))
            option_close_unchosen(menu);
        return result;
    case KEY_ENTER:
    case KEY_SPACE:
        if (count <= 0)
            return 0;
        // From here current is the item that the one-row list shows, while wanted still holds the
        // popup's choice read at the start.
        if (const db_handle list = list_of(menu); list != DB_HANDLE_ERROR) {
            const name_list one = names_of(list, ATTR_NAMES);
            if (one.count == 1)
                current = index_in(names, one.items[0]);
        }
        (void)_ui_attr_modify_int(menu, ATTR_CHANGED, 0);
        (void)option_show_popup(menu, -1, true);
        // The toggle above opened or closed the list. Forcing makes the choice count even when it
        // equals the current one, so Enter on the item already chosen still fires. After a close
        // this is the only Select, because ATTR_CHANGED was cleared before it.
        forced = true;
        result = 1;
        break;
    case KEY_F4:
        // Alt+F4 is left to the caller, as it commonly closes the window.
        if (alt_alone(key_code))
            return 0;
        if (shown(menu)) {
            option_close_unchosen(menu);
        } else {
            (void)option_show_popup(menu, 1, true);
            restore_popup_selection(menu);
        }
        return 1;
    default:
        // Type-to-select takes only keys that carry a character, with no modifier or with Shift
        // alone, so that combinations with other modifiers stay free for accelerators. A character
        // that no label starts with is reported as not used.
        if (count > 0 && (key_code & 0xffff) != 0 && (modifiers(key_code) & ~MODIFIER_SHIFT) == 0) {
            wanted = label_starting_with(menu, key_code, current, selectables > 0);
            if (wanted < 0)
                return 0;
            result = 1;
            break;
        }
        // The list is closed before the popup menu's key is dispatched. Only a read-only menu
        // dispatches it from here; for an editable one the key is just reported as used.
        if (shown(menu) && (key_number(key_code) == KEY_MENU || is_popup_menu_key(menu, key_code))) {
            option_close_unchosen(menu);
            if (!flag(menu, ATTR_EDITABLE))
                (void)_ui_krn_accelerator_dispatch(menu, key_code);
            return 1;
        }
        return 0;
    }
    // Either there is no item to go to, or a callback fired by option_show_popup destroyed the
    // menu.
    if (wanted == -1 || db_is_key_handle(menu) != 1)
        return result;
    if ((current < 0 || wanted < 0) && popup != DB_HANDLE_ERROR)
        (void)modify_int(popup, ATTR_SELECTION_POLICY, 2);
    // Each path to this line has found count above 0; std::clamp needs that, since its upper bound
    // may not lie below 0.
    wanted = std::clamp(wanted, 0, count - 1);
    if (!forced && wanted == current)
        return result;
    // Only the first move stores the earlier choice. Further moves find the attribute set and
    // leave it, so it does not follow them.
    if (int_of(menu, ATTR_FOCUS_ITEM) == -1) {
        if (const int32_t before = own_choice(menu); before >= 0)
            (void)_ui_attr_modify_int(menu, ATTR_FOCUS_ITEM, before);
    }
    // A copy, because the name is needed again after the modification below, which replaces the
    // selected names.
    const std::string name = names.items[wanted] != nullptr ? names.items[wanted] : "";
    const char* chosen[] = {name.c_str()};
    const ui_attr_slot change[] = {ATTR_SELECTED_NAMES, 1, krn_slot(chosen), ATTR_TEXT_CHANGED, 1, 0};
    (void)_ui_krn_class_vmodify(menu, change);
    if (db_is_key_handle(menu) != 1)
        return result;
    // In an open list a move is provisional: it sets ATTR_CHANGED and fires Trigger, and Select
    // waits for the close. Two Downs in an open list followed by Tab give two Triggers and one
    // Select; two Downs with the list closed give two Selects.
    if (shown(menu)) {
        (void)_ui_attr_modify_int(menu, ATTR_CHANGED, 1);
        (void)_ui_attr_modify_int(menu, ATTR_LAST_ENTERED_ITEM_ID, wanted);
        (void)_ui_attr_modify_str(menu, ATTR_LAST_ENTERED_ITEM, name.c_str());
        fire_if_set(menu, UI_ACTION_TRIGGER);
    } else {
        (void)_ui_krn_fire_action(menu, UI_ACTION_SELECT);
    }
    return result;
}

// Makes the item whose label equals the typed text the current choice and returns 1. Returns 0
// with the choice untouched when there is no such item; input_action then clears the choice.
int option_match_typed_text(db_handle menu)
{
    const int32_t length = int_of(menu, ATTR_MATCH_LENGTH);
    // A match length of 0 or less turns the matching off.
    if (length <= 0)
        return 0;
    _ui_notify_child_value(menu);
    const std::u16string typed = wide_text_or_null(menu, ATTR_VALUE) != nullptr ? wide_text_or_null(menu, ATTR_VALUE)
                                                                                  : u"";
    const char16_t* const* labels = nullptr;
    const int32_t count = texts_of(menu, ATTR_LABELS, &labels);
    // Text shorter than the match length is not looked up: with a length of 3, "ab" returns 0 even
    // if a label reads "ab".
    if (static_cast<int32_t>(typed.size()) < length || count <= 0)
        return 0;
    const db_handle popup = popup_list_of(menu);
    const int32_t* selectable = nullptr;
    const int32_t selectables = ints_of(menu, ATTR_SELECTABLE_ITEMS, &selectable);
    const name_list names = names_of(menu, ATTR_NAMES);
    const bool match_case = flag(menu, ATTR_MATCH_CASE);
    // When there are selectable items only they are candidates, so typing cannot choose an item
    // that the list refuses.
    for (int32_t i = 0; i < (selectables > 0 ? selectables : count); ++i) {
        const int32_t item = selectables > 0 ? selectable[i] : i;
        // A selectable index is not bound to fit the labels or the names, so both counts are
        // checked before either array is read.
        if (item < 0 || item >= count || item >= names.count || labels[item] == nullptr)
            continue;
        const std::u16string label = labels[item];
        // The whole label has to match, not its beginning: "Lon" does not choose "London". Equal
        // lengths also make the counted comparison below cover the complete text.
        if (label.size() != typed.size())
            continue;
        const int differs = match_case ? ct_wcsncmp(label.c_str(), typed.c_str(), typed.size())
                                       : ct_wcsnicmp(label.c_str(), typed.c_str(), typed.size());
        if (differs != 0)
            continue;
        // The popup's selection, the menu's choice and the noted choice are set together, so a
        // later Esc returns to this item and not to an older one. With duplicate labels the first
        // candidate wins.
        if (popup != DB_HANDLE_ERROR) {
            (void)modify_int(popup, ATTR_SELECTION_POLICY, 2);
            (void)modify_names(popup, ATTR_SELECTED_NAMES, names.items[item]);
        }
        const char* chosen[] = {names.items[item]};
        (void)_ui_attr_modify(menu, ATTR_SELECTED_NAMES, chosen, 1);
        (void)_ui_attr_modify_str(menu, ATTR_TREE_CURRENT_NODE, names.items[item]);
        return 1;
    }
    return 0;
}

// Closes the list without picking the item under the pointer, then brings the choice and the
// popup's selection into line. Esc, Tab, F4 and the popup menu's key come through here. The menu
// may be gone on return.
void option_close_unchosen(db_handle menu)
{
    const bool open = shown(menu);
    // Both states must be read before the close, because option_show_popup clears them.
    const bool moved = open && flag(menu, ATTR_CHANGED);
    (void)option_show_popup(menu, 0, true);
    if (db_is_key_handle(menu) != 1)
        return;
    // Arrows in the open list move the choice with Trigger alone. A closing
    // that fires Select for those moves keeps them, and the list's
    // selection is that choice from then on; one that fires none (Esc)
    // takes them back. Either way the choice and the list's selection
    // agree, and the choice never changes unannounced.
    if (moved) {
        const name_list chosen = names_of(menu, ATTR_SELECTED_NAMES);
        if (chosen.count == 1 && chosen.items[0] != nullptr) {
            const std::string kept = chosen.items[0];
            (void)_ui_attr_modify_str(menu, ATTR_TREE_CURRENT_NODE, kept.c_str());
        }
    }
    restore_popup_selection(menu);
    // There is nothing to take back when the list was not open or when Select has announced the
    // moves.
    if (!open || moved)
        return;
    // Example: the list opens on "red", the arrows move to "blue" and Esc clears ATTR_CHANGED. The
    // noted name is still "red", differs from the choice "blue", and is written back below with no
    // action fired from here.
    const char* kept = text_or_null(menu, ATTR_TREE_CURRENT_NODE);
    const std::string before = kept != nullptr ? kept : "";
    const name_list chosen = names_of(menu, ATTR_SELECTED_NAMES);
    // An empty note means that nothing was chosen at opening, which agrees only with an empty
    // choice now.
    const bool same = before.empty() ? chosen.count == 0
                                     : chosen.count == 1 && chosen.items[0] != nullptr && before == chosen.items[0];
    if (same)
        return;
    const char* names[] = {before.c_str()};
    // A count of 0 empties the choice when there was none at opening.
    const ui_attr_slot change[] = {ATTR_SELECTED_NAMES, before.empty() ? 0 : 1, krn_slot(names),
                                   ATTR_TEXT_CHANGED, 1, 0};
    (void)_ui_krn_class_vmodify(menu, change);
}

// With the list open the wheel goes to the popup list and its result is returned. With the list
// closed the wheel's key code is handled like a pressed key, one item at a time whatever the
// count, so it changes the choice and fires Select. An insensitive menu with a closed list returns
// 0.
int option_mousewheel(db_handle menu, int32_t x, int32_t y, int32_t key_code, int32_t count)
{
    (void)_ui_help_notify(menu, HELP_CLOSED);
    if (shown(menu)) {
        const db_handle popup = popup_list_of(menu);
        db_handle target = DB_HANDLE_ERROR;
        return popup != DB_HANDLE_ERROR ? _ui_krn_mousewheel(popup, x, y, key_code, count, &target) : 0;
    }
    return sensitive(menu) ? option_process_key(menu, key_code, 1) : 0;
}

namespace {

// ---- The sub-components' callbacks --------------------------------------------------------------

bool alive(db_handle menu)
{
    return db_is_key_handle(menu) == 1;
}

// The child's _KeyPressed after the OptionMenu's own Key callbacks ran; 0
// when they took the key.
int32_t key_after_callbacks(db_handle menu, db_handle child, bool fire)
{
    int32_t key = int_of(child, ATTR_KEY_PRESSED);
    // With no Key callback set there is nobody to take the key, and the child's key passes through
    // as it is.
    if (_ui_krn_action_is_set(menu, UI_ACTION_KEY) != 1)
        return key;
    const int32_t before = int_of(menu, ATTR_KEY_PRESSED);
    if (fire)
        (void)_ui_krn_fire_action_flag(menu, UI_ACTION_KEY, 1);
    else
        (void)_ui_krn_process_action(menu, UI_ACTION_KEY);
    // The callbacks show that they took the key by changing the menu's own ATTR_KEY_PRESSED, so
    // that attribute is compared before and after, not the child's.
    if (alive(menu) && int_of(menu, ATTR_KEY_PRESSED) != before)
        key = 0;
    return key;
}

// The field keeps its editing keys and the characters it types.
bool stays_with_field(int32_t key)
{
    const int32_t number = key_number(key);
    // Tab is excluded from the character test because its code may carry a character, and it has
    // to reach the OptionMenu to close an open list. Up and Down without a character also go
    // there.
    return number == KEY_LEFT || number == KEY_RIGHT || number == KEY_HOME || number == KEY_ENTER ||
           number == KEY_END || number == KEY_SPACE || ((key & 0xffff) != 0 && number != KEY_TAB);
}

// The one-row list leaves Enter and Space to its own Activate.
bool stays_with_list(int32_t key)
{
    const int32_t number = key_number(key);
    return number == KEY_ENTER || number == KEY_SPACE;
}

// A child's key, once the OptionMenu's Key callbacks left it, goes to the
// OptionMenu's keyboard unless it stays with the child; a key used there
// is taken from the child.
void route_child_key(db_handle menu, db_handle child, bool fire, bool (*stays)(int32_t key))
{
    const int32_t key = key_after_callbacks(menu, child, fire);
    // The Key callbacks may have destroyed the menu, so this is checked before the key is handled
    // further.
    if (!alive(menu) || key == 0 || stays(key))
        return;
    // Handling the key can fire Select, Trigger or Close, and a callback may destroy the child,
    // hence the check before its key is cleared.
    if (option_process_key(menu, key, 1) == 1 && alive(child))
        (void)_ui_attr_modify_int(child, ATTR_KEY_PRESSED, 0);
}

// The noted choice is emptied together with the selection. Otherwise Esc after free typing would
// find a difference and bring the old item back over the typed text.
void clear_shown_choice(db_handle menu)
{
    deselect(menu);
    (void)_ui_attr_modify(menu, ATTR_SELECTED_NAMES, nullptr, 0);
    (void)_ui_attr_modify_str(menu, ATTR_TREE_CURRENT_NODE, "");
}

// The field leaving the focus is handed a wheel step towards the left of
// no distance at its caret, with the wheel allowed for that step only;
// otherwise the field takes no wheel.
void wheel_at_caret(db_handle input)
{
    (void)_ui_attr_modify_int(input, ATTR_ALLOW_MOUSE_WHEEL, 1);
    int32_t caret = 0;
    // The operation writes the caret's position through this slot; it then serves as the x of the
    // wheel step.
    ui_attr_slot out[] = {krn_slot(&caret)};
    (void)_ui_krn_class_do_operation(input, OP_GET_CARET_POSITION, out);
    db_handle target = DB_HANDLE_ERROR;
    (void)_ui_krn_mousewheel(input, caret, 0, KEY_LEFT << 16, 0, &target);
    (void)_ui_attr_modify_int(input, ATTR_ALLOW_MOUSE_WHEEL, 0);
}

// Receives every routed action of the input field. As route_sub_component_actions registers it,
// data is the OptionMenu's handle and extra the action's number, so one function serves them all.
int input_action(intptr_t data, intptr_t extra)
{
    const auto menu = static_cast<db_handle>(data);
    const auto action = static_cast<int32_t>(extra);
    if (!alive(menu))
        return 0;
    const db_handle input = input_of(menu);
    switch (action) {
    case UI_ACTION_ACTIVATE:
        // The field keeps Enter for itself, so an item selected in the open list is taken over
        // here and not in option_process_key. The order is Update, the close with its actions,
        // then Activate. Without exactly one selected item the typed value stands.
        if (shown(menu)) {
            const db_handle popup = popup_list_of(menu);
            const name_list selected =
                popup != DB_HANDLE_ERROR ? names_of(popup, ATTR_SELECTED_NAMES) : name_list{nullptr, 0};
            if (selected.count == 1) {
                const std::string name = selected.items[0] != nullptr ? selected.items[0] : "";
                const char* chosen[] = {name.c_str()};
                const ui_attr_slot change[] = {ATTR_SELECTED_NAMES, 1, krn_slot(chosen), ATTR_TEXT_CHANGED, 1, 0};
                (void)_ui_krn_class_vmodify(menu, change);
                (void)_ui_attr_modify_int(menu, ATTR_VALUE_CHANGED, 1);
                _ui_notify_child_value(menu);
                (void)_ui_krn_fire_action(menu, UI_ACTION_UPDATE);
            }
        }
        (void)option_show_popup(menu, 0, true);
        (void)_ui_krn_fire_action(menu, UI_ACTION_ACTIVATE);
        return 0;
    case UI_ACTION_MOVE:
    case UI_ACTION_LINK:
        (void)_ui_krn_fire_action(menu, action);
        return 0;
    case UI_ACTION_UPDATE:
        (void)_ui_attr_modify_int(menu, ATTR_VALUE_CHANGED, 1);
        _ui_notify_child_value(menu);
        (void)_ui_krn_fire_action(menu, UI_ACTION_UPDATE);
        return 0;
    // Typing replaces earlier arrow moves, so ATTR_CHANGED is cleared and a later close fires no
    // Select for them. Text that matches no label leaves the menu with a value but no chosen item;
    // the same happens at each input when matching is off.
    case UI_ACTION_INPUT:
        (void)_ui_attr_modify_int(menu, ATTR_VALUE_CHANGED, 1);
        (void)_ui_attr_modify_int(menu, ATTR_CHANGED, 0);
        if (option_match_typed_text(menu) == 0)
            clear_shown_choice(menu);
        if (_ui_krn_action_is_set(menu, UI_ACTION_INPUT) == 1) {
            _ui_notify_child_value(menu);
            (void)_ui_krn_fire_action(menu, UI_ACTION_INPUT);
        }
        return 0;
    case UI_ACTION_KEY:
        if (input != DB_HANDLE_ERROR) {
            route_child_key(menu, input, true, stays_with_field);
            // A Key, Select or Close callback may have destroyed the menu by now.
            if (alive(menu))
                (void)_ui_help_notify(menu, HELP_CLOSED);
        }
        return 0;
    case UI_ACTION_ENTER:
    case UI_ACTION_EXIT:
        (void)modify_int(menu, ATTR_HIGHLIGHT, action == UI_ACTION_ENTER ? 1 : 0);
        return 0;
    case UI_ACTION_FOCUS_OUT:
        if (input != DB_HANDLE_ERROR)
            wheel_at_caret(input);
        // The frame shows where the focus is.
        option_redraw(menu);
        return 0;
    case UI_ACTION_FOCUS_IN:
        option_redraw(menu);
        return 0;
    default:
        return 0;
    }
}

// Receives the routed actions of the one-row list, with the same data and extra as input_action.
int list_action(intptr_t data, intptr_t extra)
{
    const auto menu = static_cast<db_handle>(data);
    const auto action = static_cast<int32_t>(extra);
    if (!alive(menu))
        return 0;
    const db_handle list = list_of(menu);
    switch (action) {
    // With ATTR_AUTO_OPEN the press itself opens the list. Without it the press only leaves a mark
    // in ATTR_IN_CALLBACK, and the release fires Open, so the callback decides what to show. For a
    // list already open the call changes nothing.
    case UI_ACTION_ARM:
        if (shown(menu) || flag(menu, ATTR_AUTO_OPEN))
            (void)option_show_popup(menu, 1, true);
        else
            (void)_ui_attr_modify_int(menu, ATTR_IN_CALLBACK, 1);
        return 0;
    case UI_ACTION_DISARM:
        // The mark is cleared before Open fires, so the callback does not find it still set and
        // one press gives one Open.
        if (flag(menu, ATTR_IN_CALLBACK)) {
            (void)_ui_attr_modify_int(menu, ATTR_IN_CALLBACK, 0);
            (void)_ui_krn_fire_action(menu, UI_ACTION_OPEN);
        }
        return 0;
    case UI_ACTION_ACTIVATE:
        (void)_ui_krn_fire_action(menu, UI_ACTION_ACTIVATE);
        return 0;
    case UI_ACTION_FOCUS_IN:
    case UI_ACTION_FOCUS_OUT:
        if (list != DB_HANDLE_ERROR)
            (void)modify_int(list, ATTR_SELECTION_POLICY, action == UI_ACTION_FOCUS_IN ? 2 : 1);
        option_redraw(menu);
        return 0;
    case UI_ACTION_KEY:
        if (list != DB_HANDLE_ERROR)
            route_child_key(menu, list, false, stays_with_list);
        return 0;
    case UI_ACTION_TRIGGER:
        // The highlight follows the pointer: a negative last entered item means that it is over
        // none.
        if (list != DB_HANDLE_ERROR)
            (void)modify_int(menu, ATTR_HIGHLIGHT, int_of(list, ATTR_LAST_ENTERED_ITEM_ID) >= 0 ? 1 : 0);
        return 0;
    default:
        return 0;
    }
}

// Receives the routed actions of the list in the popup. The pointer reaches the choice through
// here, while the arrow keys go straight to option_process_key.
int popup_action(intptr_t data, intptr_t extra)
{
    const auto menu = static_cast<db_handle>(data);
    const auto action = static_cast<int32_t>(extra);
    if (!alive(menu))
        return 0;
    const db_handle popup = popup_list_of(menu);
    if (popup == DB_HANDLE_ERROR)
        return 0;
    switch (action) {
    // A pick in the popup is played as the Space key: the toggle closes the open list, and the
    // forced path writes the popup's selection as the choice and fires a single Select.
    case UI_ACTION_SELECT:
        (void)option_process_key(menu, SPACE_KEY_CODE, 1);
        return 0;
    // The popup's selection follows the item last entered, but the menu's own choice and
    // ATTR_CHANGED stay as they are. Closing without a pick therefore has no move to announce,
    // unlike after arrow keys.
    case UI_ACTION_TRIGGER: {
        int32_t chosen = popup_choice(menu);
        if (names_of(popup, ATTR_SELECTED_NAMES).count != 1) {
            (void)modify_int(popup, ATTR_SELECTION_POLICY, 2);
            // Without exactly one selected name the popup's choice does not count, and -1 lets any
            // item found below pass as a new one.
            chosen = -1;
        }
        const name_list names = names_of(menu, ATTR_NAMES);
        const int32_t entered = index_in(names, text_or_null(popup, ATTR_LAST_ENTERED_ITEM));
        // Staying on the same item fires no second Trigger, and a name that is not among the
        // menu's names is ignored.
        if (entered == chosen || entered < 0)
            return 0;
        if (!option_item_sensitive(menu, entered))
            return 0;
        (void)modify_names(popup, ATTR_SELECTED_NAMES, names.items[entered]);
        (void)_ui_attr_modify_int(menu, ATTR_LAST_ENTERED_ITEM_ID, entered);
        (void)_ui_attr_modify_str(menu, ATTR_LAST_ENTERED_ITEM, names.items[entered]);
        fire_if_set(menu, UI_ACTION_TRIGGER);
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace

// Points the actions of the three sub-components at the functions above. It has to run once they
// exist, since a missing one is skipped, and again for any that is created anew. The action's
// number is passed twice: to register it and as the extra value by which the callback tells it
// apart.
void route_sub_component_actions(db_handle menu)
{
    if (const db_handle input = input_of(menu); input != DB_HANDLE_ERROR)
        for (int32_t action : {UI_ACTION_INPUT, UI_ACTION_ACTIVATE, UI_ACTION_UPDATE, UI_ACTION_LINK, UI_ACTION_MOVE,
                               UI_ACTION_KEY, UI_ACTION_FOCUS_IN, UI_ACTION_FOCUS_OUT, UI_ACTION_ENTER,
                               UI_ACTION_EXIT})
            (void)_ui_krn_class_set_action(input, action, input_action, static_cast<intptr_t>(menu), action);
    if (const db_handle list = list_of(menu); list != DB_HANDLE_ERROR)
        for (int32_t action : {UI_ACTION_ARM, UI_ACTION_DISARM, UI_ACTION_SELECT, UI_ACTION_ACTIVATE, UI_ACTION_KEY,
                               UI_ACTION_FOCUS_IN, UI_ACTION_FOCUS_OUT, UI_ACTION_TRIGGER})
            (void)_ui_krn_class_set_action(list, action, list_action, static_cast<intptr_t>(menu), action);
    if (const db_handle popup = popup_list_of(menu); popup != DB_HANDLE_ERROR)
        for (int32_t action : {UI_ACTION_DISARM, UI_ACTION_SELECT, UI_ACTION_TRIGGER})
            (void)_ui_krn_class_set_action(popup, action, popup_action, static_cast<intptr_t>(menu), action);
}

// ---- Size ----------------------------------------------------------------------------------------

namespace {

bool automatic_size(int32_t value)
{
    // A size with the computed mark still counts as automatic. A width worked out for one Bitmap
    // is thus worked out again for the next, instead of being taken for a size that was set.
    return value == IMAGE_SIZE_AUTOMATIC || (value & IMAGE_SIZE_COMPUTED) != 0;
}

// An editable OptionMenu's image column beside its field: an automatic
// side takes the Bitmap's size, kept with the computed mark; the width has
// a pixel of room after the image.
ui_size editable_image_column(db_handle menu)
{
    int32_t width = int_of(menu, ATTR_IMAGE_WIDTH);
    int32_t height = int_of(menu, ATTR_IMAGE_HEIGHT);
    const char* bitmap = text_or_null(menu, ATTR_BITMAP);
    // Without a Bitmap an automatic side takes no room, but a side that was set keeps its place.
    if (bitmap == nullptr || bitmap[0] == 0)
        return {automatic_size(width) ? 0 : width + _ui_scale(1), automatic_size(height) ? 0 : height};
    const ui_size image = named_image_size(bitmap);
    // The mark goes only into the stored attribute while the local value stays plain. A 20 by 18
    // image is stored as 20 and 18 with the mark, and returned as 20 + _ui_scale(1) by 18.
    if (automatic_size(width)) {
        width = image.width;
        (void)_ui_attr_modify_int(menu, ATTR_IMAGE_WIDTH, width | IMAGE_SIZE_COMPUTED);
    }
    if (automatic_size(height)) {
        height = image.height;
        (void)_ui_attr_modify_int(menu, ATTR_IMAGE_HEIGHT, height | IMAGE_SIZE_COMPUTED);
    }
    return {width + _ui_scale(1), height};
}

// A read-only OptionMenu's image column is the popup list's, so that the
// chosen item's image lines up with the images in the list.
ui_size list_image_column(db_handle popup)
{
    const auto plain = [](int32_t value) {
        // An automatic side counts as 0, the computed mark is removed before the value is used as
        // a length, and a negative result is raised to 0.
        return value == IMAGE_SIZE_AUTOMATIC ? 0 : std::max(value & ~IMAGE_SIZE_COMPUTED, 0);
    };
    return {plain(int_of(popup, ATTR_IMAGE_WIDTH)), plain(int_of(popup, ATTR_IMAGE_HEIGHT))};
}

// Whether the field's label layout shows an image at all.
bool layout_shows_image(db_handle menu)
{
    int image = 0;
    // A layout that cannot be resolved counts as one without an image.
    return _ui_label_get_parts(int_of(menu, ATTR_BUTTON_ALIGNMENT), 0, &image, nullptr, nullptr) == 0 && image != 0;
}

} // namespace

// Adds up the frame's margins, the field, the image column and the button. Returns -1 when a
// sub-component is missing or the field cannot be measured; either output may be null. Measuring
// is not free of effects: it also sets which field is visible and stores image widths and the left
// position that go with the result.
int option_get_size(db_handle menu, ui_size* natural, ui_size* minimum)
{
    const bool editable = flag(menu, ATTR_EDITABLE);
    const db_handle input = input_of(menu);
    const db_handle list = list_of(menu);
    const db_handle popup = popup_list_of(menu);
    if (input == DB_HANDLE_ERROR || list == DB_HANDLE_ERROR || popup == DB_HANDLE_ERROR)
        return -1;
    if (int_of(menu, ATTR_WIDTH) < 0 || int_of(menu, ATTR_HEIGHT) < 0)
        (void)option_post_modify(menu, editable ? ATTR_VALUE : ATTR_MIXED_VALUE);
    (void)modify_int(input, ATTR_VISIBLE, editable ? 1 : 0);
    (void)modify_int(list, ATTR_VISIBLE, editable ? 0 : 1);
    if (!is_managed(list))
        (void)_ui_attr_modify_int(list, ATTR_VISIBLE_ROWS, 1);
    ui_size field{};
    ui_size field_least{};
    // Only the sub-component made visible above is measured, so the choice here must agree with
    // those two visibility settings.
    if (_ui_krn_get_size(editable ? input : list, &field, &field_least) != 0)
        return -1;
    const int32_t style = int_of(menu, ATTR_STYLE_ID);
    ui_style_margins frame{};
    const bool decorated = flag(menu, ATTR_DECORATED);
    // An undecorated menu, or a style that gives no margins, is laid out with margins of 0 and
    // does not fail.
    if (!decorated || _ui_style_get_content_margins(style, editable ? PART_COMBO_BOX : PART_OPTION_MENU, &frame) != 0)
        frame = {};
    ui_size button{0, 0};
    const int32_t button_part = editable ? (decorated ? PART_COMBO_BOX_BUTTON : PART_COMBO_BOX_FLAT_BUTTON)
                                       : (decorated ? PART_OPTION_MENU_BUTTON : PART_OPTION_MENU_FLAT_BUTTON);
    if (_ui_style_get_size(style, button_part, &button) != 0)
        button = {0, 0};
    ui_size image{0, 0};
    if (editable) {
        image = editable_image_column(menu);
        (void)_ui_attr_modify_int(menu, ATTR_LEFT_POS, layout_shows_image(menu) ? image.width : 0);
    } else {
        // The popup is measured ahead of reading its image column; the two sizes themselves are
        // not used further.
        ui_size list_size{};
        ui_size list_least{};
        (void)_ui_krn_get_size(popup, &list_size, &list_least);
        const ui_size column = list_image_column(popup);
        (void)_ui_attr_modify_int(menu, ATTR_SELECTED_IMAGE_WIDTH, column.width);
        if (flag(menu, ATTR_HAS_SELECTED_IMAGE)) {
            image = column;
            // The one-row list draws the chosen image in the same column.
            if (int_of(list, ATTR_IMAGE_WIDTH) != column.width)
                (void)modify_int(list, ATTR_IMAGE_WIDTH, column.width);
            // The new image width changes the list, so the field's earlier measurement no longer
            // holds and is taken again.
            if (_ui_krn_get_size(list, &field, &field_least) != 0)
                return -1;
        }
    }
    // With margins 3 and 3, a button 18 wide and an image column of 21, this is 3 + 3 + 18 + 21 +
    // 2 = 47, so a field 100 wide gives a menu 147 wide.
    const int32_t extra = frame.left + frame.right + button.width + image.width + 2;
    // The taller of field and image sets the height; the button's height does not enter it. A
    // field of 20 beside an image of 18 with margins of 2 and 2 gives 24.
    const int32_t height = std::max(field.height, image.height) + frame.top + frame.bottom;
    if (natural != nullptr)
        *natural = {field.width + extra, height};
    // The minimum shrinks only the field. Margins, button and image column keep their full width.
    if (minimum != nullptr)
        *minimum = {field_least.width + extra, std::max(field_least.height, image.height) + frame.top + frame.bottom};
    if (int_of(menu, ATTR_MATCH_LENGTH) > 0)
        refresh_completion(menu);
    return 0;
}

} // namespace option
