// This module implements the TextArea's editing menu: Undo, Redo, Cut,
// Copy, Paste, Delete, Select All and, in a right-to-left interface
// language, the reading-order switch, either as the TextArea's own
// MenuPane or added in front of the application's popup menu (and taken
// out again once that menu closed and its chosen item ran); which items
// are offered follows the undo history, the selection and the clipboard.
#include <algorithm>
#include <iterator>

#include "coretools/messages/msg_format.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_clip.h"

namespace textarea {

namespace {

constexpr uint32_t MESSAGE_FILE = 0x10;
// The class letter takes part in the message number as its character code, so 'D' contributes
// 0x44.
constexpr uint32_t MESSAGE_CLASS = 'D';
constexpr int32_t ATTR_SET = 31;
// Slot among the TextArea's own children, a different numbering from the SLOT_ values, which count
// inside a menu. The 2 here has nothing to do with SLOT_SEP1.
constexpr int32_t OWN_MENU_SLOT = 2;
// One past the last entry of s_items, so the extra separator put into an application's menu never
// collides with slots 0 to 10.
constexpr int32_t ADDED_SEPARATOR_SLOT = 11;

// Codes of the item callback beside the slots.
enum : int32_t {
    // Both codes are negative so that item_callback can tell them from a slot number, which starts
    // at 0.
    CODE_MENU_CLOSED = -1,
    CODE_CLEAN_UP = -2,
};

// Each value is at once the item's slot in the menu, the code its callback receives and its index
// in s_items. Reordering or inserting here means doing the same in the table.
enum : int32_t {
    SLOT_UNDO = 0,
    SLOT_REDO = 1,
    SLOT_SEP1 = 2,
    SLOT_CUT = 3,
    SLOT_COPY = 4,
    SLOT_PASTE = 5,
    SLOT_DELETE = 6,
    SLOT_SEP2 = 7,
    SLOT_SELECT_ALL = 8,
    SLOT_SEP3 = 9,
    SLOT_READING_ORDER = 10,
};

// One row of the menu. Separators have no label and no message, and key 0 marks a row that sends
// no editing key.
struct menu_item {
    const char* name;
    int32_t class_id;
    const char16_t* label;
    int32_t message;
    int32_t key;  // the key the item hands to the editing keys, 0 none
};

// Row order must match the SLOT_ values, because slot numbers index this table directly. Select
// All and the reading-order switch have key 0 since item_callback handles them in cases of their
// own.
const menu_item s_items[] = {
    {".TextAreaUndo", KRN_CLASS_PUSH_BUTTON, u"&Undo", 105, KEY_UNDO},
    {".TextAreaRedo", KRN_CLASS_PUSH_BUTTON, u"Re&do", 106, KEY_REDO},
    {".TextAreaSep1", KRN_CLASS_SEPARATOR, nullptr, 0, 0},
    {".TextAreaCut", KRN_CLASS_PUSH_BUTTON, u"Cu&t", 107, KEY_CUT},
    {".TextAreaCopy", KRN_CLASS_PUSH_BUTTON, u"&Copy", 108, KEY_COPY},
    {".TextAreaPaste", KRN_CLASS_PUSH_BUTTON, u"&Paste", 109, KEY_PASTE},
    {".TextAreaDelete", KRN_CLASS_PUSH_BUTTON, u"De&lete", 110, KEY_DEL},
    {".TextAreaSep2", KRN_CLASS_SEPARATOR, nullptr, 0, 0},
    {".TextAreaSelectAll", KRN_CLASS_PUSH_BUTTON, u"Select &All", 111, 0},
    {".TextAreaSep3", KRN_CLASS_SEPARATOR, nullptr, 0, 0},
    {".TextAreaRightToLeft", KRN_CLASS_CHECK_BUTTON, u"&Right to left Reading order", 112, 0},
};
// Catches a row added or dropped, but not two rows swapped.
static_assert(std::size(s_items) == 11);

// Looks up the translated label and falls back to the English one in the table when the lookup
// reports an error or yields no text.
const char16_t* item_label(const menu_item& item)
{
    const char16_t* text = nullptr;
    // The number packs file, class and message into separate bit ranges. For Undo, 0x10 << 20,
    // 0x44 << 12 and 105 (0x69) combine to 0x01044069.
    if (msg_translate((MESSAGE_FILE << 20) | (MESSAGE_CLASS << 12) | static_cast<uint32_t>(item.message), &text) !=
            0 &&
        text != nullptr)
        return text;
    return item.label;
}

int item_callback(intptr_t data, intptr_t code);
int close_callback(intptr_t data, intptr_t saved);

// Creates one child in the given slot with the TextArea's style and style awareness, so the menu
// looks like the field it belongs to. It returns DB_HANDLE_ERROR on failure, which callers must
// check.
db_handle make_item(db_handle area, db_handle menu, const char* name, int32_t class_id, int32_t slot)
{
    // Stays null if the TextArea's style can't be read, and is then passed on as null.
    const char* style = nullptr;
    (void)_ui_attr_retrieve(area, ATTR_STYLE, &style);
    // Attribute and value alternate, and the single 0 ends the list.
    const ui_attr_slot list[] = {ATTR_STYLE, reinterpret_cast<intptr_t>(style), ATTR_STYLE_AWARE,
                                 int_of(area, ATTR_STYLE_AWARE), 0};
    return _ui_krn_create_sub_component(menu, name, class_id, KRN_NO_KEYCLASS, slot, list);
}

// Whether the menu was made new (its items then need their instances).
bool make_items(db_handle area, db_handle menu)
{
    bool made_any = false;
    for (int32_t slot = 0; slot < static_cast<int32_t>(std::size(s_items)); ++slot) {
        // Items left from an earlier opening are kept, so calling this again on the same menu
        // fills only the empty slots and doesn't set a second callback on the others.
        if (_ui_krn_get_sub_component(menu, slot) != DB_HANDLE_ERROR)
            continue;
        const menu_item& item = s_items[slot];
        const db_handle made = make_item(area, menu, item.name, item.class_id, slot);
        // One item that can't be created doesn't stop the rest; later code treats its empty slot
        // as nothing to do.
        if (made == DB_HANDLE_ERROR)
            continue;
        made_any = true;
        if (item.class_id != KRN_CLASS_SEPARATOR) {
            (void)_ui_attr_modify_int(made, ATTR_MODAL_OVERRIDE, 0);
            (void)_ui_attr_modify_str(made, ATTR_LABEL, item_label(item));
        }
        (void)_ui_krn_class_set_action(made, UI_ACTION_ACTIVATE, item_callback, static_cast<intptr_t>(area), slot);
    }
    return made_any;
}

void set_int_attr(db_handle item, int32_t attribute, int32_t value)
{
    // Writes only on a real change. An attribute that can't be read counts as -1, which differs
    // from the 0 and 1 used here, so it is written. A missing item is ignored.
    if (item != DB_HANDLE_ERROR && int_or(item, attribute, -1) != value)
        (void)_ui_krn_class_modify(item, attribute, db_int_data(value), 1);
}

// Shows and enables the items for the TextArea's state now.
void enable_items(db_handle area, db_handle menu, bool editable)
{
    int32_t can_undo = 0;
    int32_t can_redo = 0;
    // With a single undo level, one item serves both directions: Redo is hidden and Undo stays
    // enabled while either step is possible. For example, after an undo with can_undo 0 and
    // can_redo 1, Undo is still offered and performs the way back.
    const bool single = undo_state(area, &can_undo, &can_redo) != 0;
    const bool plain = int_of(area, ATTR_RICH_TEXT) == 0;
    const int32_t caret = int_of(area, ATTR_CARET_POS);
    const int32_t anchor = int_of(area, ATTR_SEL_ANCHOR_POS);
    const int32_t total = int_of(area, ATTR_VALUE_LENGTH);
    const bool selected = caret != anchor;
    const int32_t form = int_of(area, ATTR_RICH_TEXT);
    // Markup counts only in the format matching the TextArea's rich text form, HTML for 2 and RTF
    // for 1. Plain text on the clipboard makes Paste available in every form.
    const bool markup = (form == 2 && _ui_clipboard_has_data(UI_CLIP_HTML) == 1) ||
                        (form == 1 && _ui_clipboard_has_data(UI_CLIP_RTF) == 1);
    const bool pasteable = markup || _ui_clipboard_has_data(UI_CLIP_TEXT) == 1;
    // The caret may stand at either end of the selection, so both directions are tested. In an
    // empty TextArea caret, anchor and total are all 0, which counts as everything selected and
    // disables Select All.
    const bool all_selected = (anchor == 0 && caret == total) || (caret == 0 && anchor == total);
    const bool rtl = _ui_language_is_rtl() != 0;
    const auto item = [&](int32_t slot) { return _ui_krn_get_sub_component(menu, slot); };
    set_int_attr(item(SLOT_UNDO), ATTR_VISIBLE, plain ? 1 : 0);
    set_int_attr(item(SLOT_UNDO), ATTR_SENSITIVE, editable && (can_undo != 0 || (single && can_redo != 0)) ? 1 : 0);
    set_int_attr(item(SLOT_REDO), ATTR_VISIBLE, plain && !single ? 1 : 0);
    set_int_attr(item(SLOT_REDO), ATTR_SENSITIVE, editable && (can_redo != 0 || (single && can_undo != 0)) ? 1 : 0);
    set_int_attr(item(SLOT_SEP1), ATTR_VISIBLE, plain ? 1 : 0);
    set_int_attr(item(SLOT_CUT), ATTR_SENSITIVE, editable && selected ? 1 : 0);
    // Copy changes nothing in the text, so unlike Cut and Delete it doesn't depend on editable.
    set_int_attr(item(SLOT_COPY), ATTR_SENSITIVE, selected ? 1 : 0);
    set_int_attr(item(SLOT_DELETE), ATTR_SENSITIVE, editable && selected ? 1 : 0);
    set_int_attr(item(SLOT_PASTE), ATTR_SENSITIVE, editable && pasteable ? 1 : 0);
    set_int_attr(item(SLOT_SELECT_ALL), ATTR_SENSITIVE, all_selected ? 0 : 1);
    set_int_attr(item(SLOT_SEP3), ATTR_VISIBLE, rtl ? 1 : 0);
    set_int_attr(item(SLOT_READING_ORDER), ATTR_VISIBLE, rtl ? 1 : 0);
    set_int_attr(item(SLOT_READING_ORDER), ATTR_SET, int_of(area, ATTR_READING_ORDER) == 1 ? 1 : 0);
}

// Takes the added items out of an application's menu, so the next opening builds them again. It
// also drops the delayed callback that may have led here.
void clean_up(db_handle menu)
{
    for (int32_t slot = ADDED_SEPARATOR_SLOT; slot >= 0; --slot) {
        const db_handle item = _ui_krn_get_sub_component(menu, slot);
        if (item == DB_HANDLE_ERROR)
            continue;
        (void)_ui_krn_mgr_notify_destroy(item);
        (void)_ui_krn_unmanage(item);
        (void)_ui_krn_destroy_sub_tree(item);
    }
    (void)_ui_krn_class_remove_action(menu, UI_ACTION_DELAY, item_callback);
}

// Serves two kinds of call. For a slot code, data is the TextArea; for the two negative codes,
// data is the menu. A handle that no longer passes the check is left alone.
int item_callback(intptr_t data, intptr_t code)
{
    const auto target = static_cast<db_handle>(data);
    if (db_is_key_handle(target) != 1)
        return 0;
    switch (code) {
    case CODE_MENU_CLOSED: {
        (void)_ui_krn_class_remove_action_callback(target, UI_ACTION_CLOSE, item_callback, data, CODE_MENU_CLOSED);
        // Closing the menu and running the chosen item are separate steps. If the next queued
        // action belongs to a child of this menu, destroying the items now would take away the one
        // about to run, so the cleanup is queued as a delayed action instead.
        db_handle next = DB_HANDLE_ERROR;
        int32_t action = 0;
        // A chosen item still waiting to run keeps its menu until it ran.
        if (_ui_krn_peek_dialog_action(&next, &action) == 1 && _ui_krn_is_sub_component(next) != 0 &&
            _ui_krn_get_parent(next) == target) {
            (void)_ui_krn_class_set_action(target, UI_ACTION_DELAY, item_callback, data, CODE_CLEAN_UP);
            (void)_ui_krn_push_action_simple(target, UI_ACTION_DELAY);
        } else {
            // No item of this menu is next in the queue, for instance when it was closed without a
            // choice, so the items can go at once.
            clean_up(target);
        }
        return 0;
    }
    case CODE_CLEAN_UP:
        clean_up(target);
        return 0;
    case SLOT_SELECT_ALL:
        textarea_set_selection(target, 0, int_of(target, ATTR_VALUE_LENGTH));
        (void)textarea_redraw(target, REDRAW_TEXT | REDRAW_HORZ_BAR | REDRAW_VERT_BAR);
        return 0;
    // Toggles the order: 1 becomes 0, and any other value becomes 1.
    case SLOT_READING_ORDER:
        (void)textarea_modify(target, ATTR_READING_ORDER, db_int_data(int_of(target, ATTR_READING_ORDER) == 1 ? 0 : 1),
                              1);
        return 0;
    default:
        // The range test comes first because code indexes the table. Slot 4, for example, sends
        // KEY_COPY through the same path as typed keys, while separators have key 0 and do
        // nothing.
        if (code >= 0 && code < static_cast<intptr_t>(std::size(s_items)) && s_items[code].key != 0)
            (void)key_input(target, key_code_of(s_items[code].key), true, nullptr);
        return 0;
    }
}

// Undoes what popup_menu changed on the TextArea for the time the menu is up. Here saved carries
// the ATTR_SELECTION_VISIBLE value from before the opening, not an item code.
int close_callback(intptr_t data, intptr_t saved)
{
    const auto area = static_cast<db_handle>(data);
    if (db_is_key_handle(area) != 1)
        return 0;
    db_handle menu = _ui_krn_get_popup_menu(area);
    if (menu == DB_HANDLE_ERROR)
        menu = _ui_krn_get_sub_component(area, OWN_MENU_SLOT);
    if (menu != DB_HANDLE_ERROR)
        (void)_ui_krn_class_remove_action_callback(menu, UI_ACTION_CLOSE, close_callback, data, saved);
    if (int_of(area, ATTR_SELECTION_VISIBLE) != static_cast<int32_t>(saved))
        (void)_ui_krn_class_modify(area, ATTR_SELECTION_VISIBLE, db_int_data(saved), 1);
    set_int(area, ATTR_SHOWN, 0);
    return 0;
}

} // namespace

// Prepares the menu for the TextArea's present state and returns it; this function doesn't display
// it. DB_HANDLE_ERROR means there is no menu to show, either because an insensitive TextArea
// doesn't allow one or because the pane couldn't be created.
db_handle popup_menu(db_handle area)
{
    const bool on = sensitive(area);
    if (!on && int_of(area, ATTR_POPUP_WHEN_INSEN) == 0)
        return DB_HANDLE_ERROR;
    const bool accepts = _ui_dialog_accepts_input(area) == 1;
    const bool editable = on && int_of(area, ATTR_EDITABLE) != 0 && accepts;
    // When the dialog takes no input the application's menu is passed over and the TextArea's own
    // is used. As editable is then false too, Undo, Redo, Cut, Paste and Delete are disabled,
    // while Copy still follows the selection.
    db_handle menu = accepts ? _ui_krn_get_popup_menu(area) : DB_HANDLE_ERROR;
    bool made = false;
    if (menu != DB_HANDLE_ERROR) {
        (void)_ui_krn_class_add_action(menu, UI_ACTION_CLOSE, item_callback, static_cast<intptr_t>(menu),
                                       CODE_MENU_CLOSED);
        made = make_item(area, menu, ".TextAreaSep0", KRN_CLASS_SEPARATOR, ADDED_SEPARATOR_SLOT) != DB_HANDLE_ERROR;
        // The call stands before the || on purpose: with made first, a separator already created
        // would short-circuit it and no items would be added.
        made = make_items(area, menu) || made;
    } else {
        // The own menu isn't cleaned up on closing, so later openings find it here and reuse it
        // with its items.
        menu = _ui_krn_get_sub_component(area, OWN_MENU_SLOT);
        if (menu == DB_HANDLE_ERROR) {
            menu = make_item(area, area, ".TextAreaPopupMenu", KRN_CLASS_MENU_PANE, OWN_MENU_SLOT);
            if (menu == DB_HANDLE_ERROR)
                return DB_HANDLE_ERROR;
            made = true;
        }
        made = make_items(area, menu) || made;
    }
    // Remembered before the selection is forced visible, and handed to close_callback as its code
    // so that the old value can be put back.
    const int32_t shown = int_of(area, ATTR_SELECTION_VISIBLE);
    if (shown == 0)
        (void)_ui_krn_class_modify(area, ATTR_SELECTION_VISIBLE, db_int_data(1), 1);
    (void)_ui_krn_class_add_action(menu, UI_ACTION_CLOSE, close_callback, static_cast<intptr_t>(area), shown);
    // Runs on every opening, since reused items still carry the state of the last one, and before
    // the instances of new items are created below.
    enable_items(area, menu, editable);
    if (made) {
        // Goes up to slot 11 to include the added separator; the own menu has nothing there and
        // the slot is skipped.
        for (int32_t slot = 0; slot <= ADDED_SEPARATOR_SLOT; ++slot)
            if (const db_handle item = _ui_krn_get_sub_component(menu, slot); item != DB_HANDLE_ERROR)
                (void)_ui_krn_create_instance(item);
    }
    set_int(area, ATTR_SHOWN, 1);
    return menu;
}

} // namespace textarea
