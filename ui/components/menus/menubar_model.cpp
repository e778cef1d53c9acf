// This module implements the MenuBar's class record and model: the
// registration of its attributes, defaults, operations and methods, the
// creation, set-up and destruction, the checks and steps around attribute
// changes, and how the entries take their labels, images and visibility
// from the MenuPanes they name.
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/menus/internal/menubar_internal.h"
#include "ui/components/menus/menubar.h"
#include "ui/components/containers/tab.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "zarevud/rtlcore/memmgr.h"

namespace menubar {
namespace {

// The dialog's internal actions: it became the active window, it stopped
// being it.
constexpr int32_t ACTION_DIALOG_ACTIVE = 128;
// The two actions drive menubar_activation_CB with 0 for active and 1 for inactive.
// menubar_create_instance hooks them and menubar_destroy unhooks them, so a new action has to be
// added in both places.
constexpr int32_t ACTION_DIALOG_INACTIVE = 129;

// The list is closed by the UI_ATTR_LIST_END row. _WasResized is a reminder: it is set when a
// layout step is held back because Redraw is off, and menubar_modify acts on it once Redraw comes
// back on.
const ui_krn_private_attr s_private_attrs[] = {
    {ATTR_MENUBAR_ANIMATED, "_MenuBarAnimated"},
    {ATTR_WAS_RESIZED, "_WasResized"},
    {ATTR_APP_MENU_BAR, "_AppMenuBar"},
    {ATTR_ITEM_WIDTH, "_ItemWidth"},
    {ATTR_ITEM_HEIGHT, "_ItemHeight"},
    {UI_ATTR_LIST_END, nullptr},
};

// These are the values a bar starts from. The three item indices start at -1, which
// inquire_entry_name reads as no entry. AppMenuBar starts at 1 and is taken back to 0 by
// menubar_update_names if the platform query answers -1. The UI_ATTR_END row closes the list.
const ui_attr_default s_class_defaults[] = {
    {ATTR_ATTACH_LEFT, 1}, {ATTR_ATTACH_RIGHT, 1}, {ATTR_ATTACH_TOP, 1}, {ATTR_ATTACH_BOTTOM, 1},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1},
    {ATTR_CLASS_PARTS, 0}, {ATTR_USER_DATA, 0}, {ATTR_NAMES, 0}, {ATTR_LABELS, 0}, {ATTR_ITEM_IMAGE, 0},
    {ATTR_ITEM_FOREGROUND, 0}, {ATTR_ITEM_HELP_TEXT, 0}, {ATTR_SELECTED_NAMES, 0}, {ATTR_SELECTABLE_NAMES, 0},
    {ATTR_VISIBLE_NAMES, 0}, {ATTR_BOLD_SHADOW_NAMES, 0}, {ATTR_STYLE_STATES, 0}, {ATTR_ITEM_WIDTH, 0},
    {ATTR_ITEM_HEIGHT, 0}, {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")}, {ATTR_STYLE, text_default("")},
    {ATTR_CURSOR, text_default("")}, {ATTR_STYLE_AWARE, 0}, {ATTR_STYLE_ID, 0}, {ATTR_FONT_CLASS, 1},
    {ATTR_FONT, INVALID}, {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1}, {ATTR_VISIBLE, 1}, {ATTR_SHOWN, 1},
    {ATTR_VALID_DROP_SITE, 1}, {ATTR_REDRAW, 1}, {ATTR_FOREGROUND, MENU_TEXT}, {ATTR_BACKGROUND, MENU_BACKGROUND},
    {ATTR_MODAL_OVERRIDE, 0}, {ATTR_MAPPED, 0}, {ATTR_VALID_DRAG_SITE, 0}, {ATTR_MIXED_VALUE, 0},
    {ATTR_ALLOW_MOUSE_WHEEL, 0}, {ATTR_VALUE_CHANGED, 0}, {ATTR_REPLAY_DISMISS_EVENT, 0}, {ATTR_CHANGED, 0},
    {ATTR_VALID_DROP_TYPES, 0}, {ATTR_DRAG_CURSOR, text_default("UI drag move cursor image")},
    {ATTR_ILLEGAL_DRAG_CURSOR, text_default("UI illegal cursor image")}, {ATTR_DRAG_ITEM_INDEX, -1},
    {ATTR_DROP_ITEM_INDEX, -1}, {ATTR_LAST_ENTERED_ITEM_ID, -1},
    // The entries' names as the trail writes them, brought up to date from
    // the indices at each write.
    {ATTR_LAST_ENTERED_ITEM, text_default("")}, {ATTR_DRAG_ITEM, text_default("")}, {ATTR_DROP_ITEM, text_default("")}, {ATTR_FOCUS_ITEM, INVALID},
    {ATTR_MENUBAR_ANIMATED, 1}, {ATTR_APP_MENU_BAR, 1}, {ATTR_WAS_RESIZED, 0}, {UI_ATTR_END, 0},
};

// Labels is absent here although it has a class default: the bar fills it from the MenuPanes in
// menubar_set_labels, so the text to change is the Label of the pane.
const int32_t s_appl_attrs[] = {
    ATTR_HELP_TEXT,         ATTR_MOUSE_INPUT,      ATTR_SENSITIVE,         ATTR_STYLE,
    ATTR_STYLE_AWARE,       ATTR_FONT_CLASS,       ATTR_MODAL_OVERRIDE,    ATTR_USER_DATA,
    ATTR_NAMES,             ATTR_ITEM_IMAGE,       ATTR_ITEM_FOREGROUND,   ATTR_SELECTABLE_NAMES,
    ATTR_ITEM_HELP_TEXT,    ATTR_SELECTED_NAMES,   ATTR_SELECTED_ITEMS,    ATTR_SELECTED_NAME,
    ATTR_SELECTED_ITEM,     ATTR_CURSOR,           ATTR_VISIBLE_NAMES,     ATTR_VISIBLE,
    ATTR_MAPPED,            ATTR_VALID_DRAG_SITE,  ATTR_VALID_DROP_SITE,   ATTR_VALID_DROP_TYPES,
    ATTR_DRAG_CURSOR,       ATTR_ILLEGAL_DRAG_CURSOR, ATTR_DRAG_ITEM,      ATTR_DROP_ITEM,
    ATTR_LAST_ENTERED_ITEM, ATTR_BOLD_SHADOW_NAMES, ATTR_FOREGROUND,       ATTR_BACKGROUND,
    ATTR_ALLOW_MOUSE_WHEEL, ATTR_REPLAY_DISMISS_EVENT, ATTR_REDRAW,
};
// The count is pinned so that adding or losing an attribute by accident stops the build; change
// the number together with the table.
static_assert(std::size(s_appl_attrs) == 35);

const ui_krn_attr_dependency s_dependencies[] = {
    {ATTR_NAMES, ATTR_LABELS, 1},
    {ATTR_NAMES, ATTR_ITEM_IMAGE, 0},
    {ATTR_NAMES, ATTR_ITEM_FOREGROUND, 0},
    {ATTR_NAMES, ATTR_ITEM_HELP_TEXT, 0},
};

const int32_t s_operations[] = {
    OP_SET_FONT,          OP_GET_ITEM_FROM_POSITION, OP_INSERT_ITEM,         OP_INSERT_ITEM_BY_INDEX,
    OP_INSERT_ITEMS,      OP_INSERT_ITEMS_BY_INDEX,  OP_DELETE_ITEM,         OP_DELETE_ITEM_BY_INDEX,
    OP_DELETE_ITEMS,      OP_DELETE_ITEMS_BY_INDEX,  OP_ITEM_INDEX_INQUIRE,  OP_ITEM_INQUIRE,
    OP_ITEM_INDEX_RETRIEVE, OP_ITEM_RETRIEVE,        OP_ITEM_INDEX_MODIFY,   OP_ITEM_MODIFY,
    OP_GET_POPUP_SCREEN_RECT,
};
static_assert(std::size(s_operations) == 17);

// Inserting several entries at once takes just the placement, while inserting one entry also takes
// its states. The modify list is the single insert list without the placement, since a modified
// entry stays where it is.
const int32_t s_insert_items[] = {ATTR_RELATIVE_PLACEMENT};
const int32_t s_insert_item[] = {ATTR_RELATIVE_PLACEMENT, ATTR_SELECTED, ATTR_BOLD_SHADOW, ATTR_SENSITIVE,
                                 ATTR_VISIBLE};
const int32_t s_modify_items[] = {ATTR_SELECTED, ATTR_BOLD_SHADOW, ATTR_SENSITIVE, ATTR_VISIBLE};
const int32_t s_inquire_items[] = {ATTR_INDEX,    ATTR_NAME,     ATTR_LABEL,         ATTR_BITMAP,
                                   ATTR_HELP_TEXT, ATTR_FOREGROUND, ATTR_SELECTED,   ATTR_BOLD_SHADOW,
                                   ATTR_SENSITIVE, ATTR_VISIBLE, ATTR_RECTANGLE};

// Each operation that works on entries comes in a form by name and a form by index, and both rows
// of a pair point to the same list, so one edit of a list changes both forms. Inquire and retrieve
// share one list as well.
const ui_krn_op_item_attrs s_item_attrs[] = {
    {OP_INSERT_ITEMS, s_insert_items, count_of(s_insert_items)},
    {OP_INSERT_ITEMS_BY_INDEX, s_insert_items, count_of(s_insert_items)},
    {OP_INSERT_ITEM, s_insert_item, count_of(s_insert_item)},
    {OP_INSERT_ITEM_BY_INDEX, s_insert_item, count_of(s_insert_item)},
    {OP_ITEM_MODIFY, s_modify_items, count_of(s_modify_items)},
    {OP_ITEM_INDEX_MODIFY, s_modify_items, count_of(s_modify_items)},
    {OP_ITEM_INQUIRE, s_inquire_items, count_of(s_inquire_items)},
    {OP_ITEM_INDEX_INQUIRE, s_inquire_items, count_of(s_inquire_items)},
    {OP_ITEM_RETRIEVE, s_inquire_items, count_of(s_inquire_items)},
    {OP_ITEM_INDEX_RETRIEVE, s_inquire_items, count_of(s_inquire_items)},
};

const int32_t s_trail_actions[] = {UI_ACTION_SELECT, UI_ACTION_CLOSE, UI_ACTION_EXIT, UI_ACTION_R_BUTTON_ARM};

const char* attr_name(db_handle bar, int32_t attribute)
{
    return _ui_krn_attr_name(bar, attribute);
}

// The bar's device is the dialog it sits in. Pane names are looked up there, so two dialogs can
// use the same MenuPane name without the bars mixing them up.
db_handle dialog_of(db_handle bar)
{
    return _ui_krn_get_device(bar);
}

bool app_menu_bar(db_handle bar)
{
    return flag(bar, ATTR_APP_MENU_BAR);
}

// ---- Entries from the MenuPanes ------------------------------------------------------------------

int menubar_parent_menus(db_handle bar)
{
    const name_list names = names_of(bar, ATTR_NAMES);
    int result = 0;
    // A missing pane makes the result -1 but does not end the loop, so the panes that do exist
    // still get the bar as their Parent and every missing one is reported.
    for (int32_t i = 0; i < names.count; ++i) {
        const db_handle pane = pane_of(bar, names.items[i]);
        if (pane == DB_HANDLE_ERROR) {
            // The placeholder is kept as the message has always read; the
            // name itself is not an argument, so nothing reads past them.
            uimsg_error(UIMSG_APPLICATION, "%s - Did not find menu <&s> in dialog of MenuBar <%s>",
                        "menubar_parent_menus", path(bar));
            result = -1;
            continue;
        }
        // Parent is written just on panes that already hold the attribute; others are passed over
        // without an error.
        if (holds(pane, ATTR_PARENT))
            (void)_ui_attr_modify_int(pane, ATTR_PARENT, static_cast<int32_t>(bar));
    }
    return result;
}

// The answer comes from two places. A filled VisibleNames that lacks the name gives 0 at once,
// without a look at the pane; otherwise the pane's own VisibleInMenubar value is returned, or 0 if
// it has none. An empty VisibleNames hides nothing by itself.
int menubar_menupane_visible(db_handle bar, const char* name)
{
    const name_list visible = names_of(bar, ATTR_VISIBLE_NAMES);
    if (visible.count > 0 && index_in(visible, name) < 0)
        return 0;
    const db_handle pane = pane_of(bar, name);
    if (pane == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s: Could not find Menu <%s> in MenuBar <%s", "menubar_menupane_visible",
                    name != nullptr ? name : "NoName", path(bar));
        return 0;
    }
    return holds(pane, ATTR_VISIBLE_IN_MENUBAR) ? int_or(pane, ATTR_VISIBLE_IN_MENUBAR, 0) : 0;
}

// VisibleNames as a copy of the shown entries, so that one can be taken out.
std::vector<const char*> shown_copy(db_handle bar)
{
    // Just the pointers are copied, not the texts. The texts still belong to the attribute the
    // names were read from, so they must not be used after that attribute is written;
    // menubar_update_names makes strings of them for this reason.
    const name_list shown = shown_names(bar);
    return std::vector<const char*>(shown.items, shown.items + shown.count);
}

// VisibleNames has two forms: filled, it lists the entries to show, and empty, it stands for the
// whole of Names. The method therefore edits the list in the first case and has to write one out
// in the second. It returns 0 without a write if the entry is already as asked.
int menubar_set_visible_in_menubar(db_handle bar, const char* name, bool shown)
{
    const name_list visible = names_of(bar, ATTR_VISIBLE_NAMES);
    const name_list names = names_of(bar, ATTR_NAMES);
    std::vector<const char*> kept;
    if (visible.count > 0) {
        if (shown == (index_in(visible, name) >= 0))
            return 0;
        // The walk goes over Names rather than VisibleNames so that the entries keep the order of
        // Names. With Names A, B, C and VisibleNames A, C, showing B gives A, B, C and not A, C,
        // B.
        for (int32_t i = 0; i < names.count; ++i) {
            const bool listed = index_in(visible, names.items[i]) >= 0;
            const bool this_one = std::strcmp(names.items[i], name) == 0;
            if ((listed && !this_one) || (this_one && shown))
                kept.push_back(names.items[i]);
        }
    } else {
        // With no list everything is shown already, so showing an entry changes nothing, and a
        // name the bar does not have cannot be hidden. Hiding B out of A, B, C writes the list A,
        // C.
        if (shown || index_in(names, name) < 0)
            return 0;
        for (int32_t i = 0; i < names.count; ++i) {
            if (std::strcmp(names.items[i], name) != 0)
                kept.push_back(names.items[i]);
        }
    }
    // The kept names point into Names, which this write leaves alone.
    if (write_names(bar, ATTR_VISIBLE_NAMES, kept.data(), static_cast<int32_t>(kept.size())) == -1)
        return -1;
    // write_names sets the attribute directly, so the steps that follow a change of VisibleNames,
    // such as new labels, mnemonics and layout, are started here by hand.
    return menubar_post_modify(bar, ATTR_VISIBLE_NAMES);
}

// ---- Creation, set-up and destruction ------------------------------------------------------------

int menubar_activation_CB(intptr_t data, intptr_t extra)
{
    // The callback data is the bar's handle as an integer. It is checked before use because the
    // handle alone does not show that the bar still exists. The extra value goes into MixedValue:
    // 0 when the dialog becomes active, 1 when it stops being so.
    const auto bar = static_cast<db_handle>(data);
    if (!live(bar))
        return 0;
    (void)_ui_attr_modify_int(bar, ATTR_MIXED_VALUE, static_cast<int32_t>(extra));
    if (is_realized(bar))
        (void)platform_modify_notify(bar, ATTR_MIXED_VALUE);
    return 0;
}

// The Alt key is registered as the bar's accelerator here, before the platform part is created;
// menubar_destroy takes it back.
int menubar_setup(db_handle, db_handle bar, const char*)
{
    (void)_ui_style_update_component_style_id(bar);
    (void)_ui_font_reset_component(bar);
    (void)_ui_krn_set_accelerator(bar, ALT_KEY);
    return 0;
}

// A failing step is reported and remembered, but the later steps still run, so a bar with one bad
// pane name still gets its cursors, callbacks and mnemonics. The return value is -1 if one of the
// first three steps failed.
int menubar_create_instance(db_handle, db_handle bar, const char*)
{
    static const char* const caller = "menubar_create_instance";
    int result = 0;
    if (menubar_parent_menus(bar) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error setting parent of menus in MenuBar %s", caller, path(bar));
        result = -1;
    }
    // The names come before the labels: this step can drop entries from VisibleNames, and
    // menubar_set_labels then builds one label for each entry that is left.
    if (menubar_update_names(bar) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error setting up visible names in MenuBar %s", caller, path(bar));
        result = -1;
    }
    if (menubar_set_labels(bar) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error setting labels for menubar: %s", caller, path(bar));
        result = -1;
    }
    menubar_measure_titles(bar);
    // A cursor that cannot be loaded is the image store's to report.
    const int32_t place = _ui_krn_get_res_search_id(bar);
    // A cursor attribute that is null or empty means there is nothing to load. The same three
    // attributes are walked in menubar_destroy, so the two lists have to stay alike.
    for (int32_t attribute : std::initializer_list<int32_t>{ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR}) {
        if (const char* cursor = text_or_null(bar, attribute); cursor != nullptr && cursor[0] != 0)
            (void)_ui_image_load_cursor(cursor, place);
    }
    // Both callbacks share one function and the bar's handle and differ in the last argument,
    // which tells active from inactive. menubar_destroy has to pass the same values to remove
    // them.
    const db_handle dialog = dialog_of(bar);
    if (dialog != DB_HANDLE_ERROR) {
        (void)_ui_krn_class_add_action_callback(dialog, ACTION_DIALOG_ACTIVE, menubar_activation_CB,
                                                static_cast<intptr_t>(bar), 0);
        (void)_ui_krn_class_add_action_callback(dialog, ACTION_DIALOG_INACTIVE, menubar_activation_CB,
                                                static_cast<intptr_t>(bar), 1);
    }
    // Mnemonics are registered from the labels, so this comes after menubar_set_labels.
    register_mnemonics(bar, true);
    return result;
}

// Checks the counts in a resource before a bar is made from it. Labels and ItemHelpText may be
// left out, which is a count of 0, or must have one value per name: with 3 names, 0 or 3 labels
// pass and 2 are refused. Both attributes are checked even if the first fails.
int menubar_init_resource(db_handle bar, db_handle)
{
    const int32_t names = _ui_attr_count(bar, ATTR_NAMES);
    if (names < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed counting names for MenuBar resource: %s", "menubar_init_resource",
                    path(bar));
        return -1;
    }
    int result = 0;
    for (int32_t attribute : std::initializer_list<int32_t>{ATTR_LABELS, ATTR_ITEM_HELP_TEXT}) {
        const int32_t count = _ui_attr_count(bar, attribute);
        if (count < 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed counting attribute: %s, of MenuBar resource: %s",
                        "menubar_init_resource", attr_name(bar, attribute), path(bar));
            result = -1;
        } else if (count != 0 && count != names) {
            uimsg_error(UIMSG_USER, "Number of: %s does not match number of Names for MenuBar resource: %s",
                        attr_name(bar, attribute), path(bar));
            result = -1;
        }
    }
    return result;
}

// Undoes menubar_setup and menubar_create_instance. The callbacks, mnemonics and accelerator go
// first, while the bar's attributes can still be read, and _ui_genclass_destroy comes last because
// the steps before it need the bar. A failure to unrealize is remembered but does not stop the
// rest.
int menubar_destroy(db_handle bar)
{
    const db_handle dialog = dialog_of(bar);
    // The dialog may already be gone when the bar is destroyed, so its handle is tested before the
    // callbacks are removed from it.
    if (dialog != DB_HANDLE_ERROR && live(dialog)) {
        (void)_ui_krn_class_remove_action_callback(dialog, ACTION_DIALOG_ACTIVE, menubar_activation_CB,
                                                   static_cast<intptr_t>(bar), 0);
        (void)_ui_krn_class_remove_action_callback(dialog, ACTION_DIALOG_INACTIVE, menubar_activation_CB,
                                                   static_cast<intptr_t>(bar), 1);
    }
    register_mnemonics(bar, false);
    (void)_ui_krn_remove_accelerator(bar, ALT_KEY);
    forget_armed();
    int result = 0;
    // ClassParts is tested here so that platform_unrealize is called just for a bar that has a
    // platform part; a bar destroyed before that point skips it.
    if (ptr_or_null(bar, ATTR_CLASS_PARTS) != nullptr && platform_unrealize(bar) == -1)
        result = -1;
    for (int32_t attribute : std::initializer_list<int32_t>{ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR}) {
        if (const char* cursor = text_or_null(bar, attribute); cursor != nullptr && cursor[0] != 0)
            (void)_ui_image_destroy_sysdep_by_name(cursor);
    }
    if (_ui_genclass_destroy(bar) == -1)
        result = -1;
    return result;
}

int menubar_unmanage(db_handle bar)
{
    return is_realized(bar) ? platform_hide(bar) : 0;
}

int menubar_refresh_colors(db_handle bar)
{
    return is_realized(bar) ? platform_refresh_colors(bar) : 0;
}

int menubar_refresh_colors_flags(db_handle bar, int32_t flags)
{
    // A caller that sets this bit in the flags gets 0 and no refresh.
    constexpr int32_t SKIP_FLAG = 8;
    return (flags & SKIP_FLAG) != 0 ? 0 : menubar_refresh_colors(bar);
}

// The bar does not scroll itself: it hands the wheel to the MenuPane of the selected entry. That
// needs exactly one selected name, a pane that exists, and AllowMouseWheel on for that pane;
// otherwise the answer is 0, with no report.
int menubar_mousewheel(db_handle bar, int32_t x, int32_t y, int32_t key_code, int32_t count)
{
    const name_list selected = names_of(bar, ATTR_SELECTED_NAMES);
    if (selected.count != 1)
        return 0;
    const db_handle pane = pane_of(bar, selected.items[0]);
    if (pane == DB_HANDLE_ERROR || !flag(pane, ATTR_ALLOW_MOUSE_WHEEL))
        return 0;
    db_handle target = DB_HANDLE_ERROR;
    return _ui_krn_mousewheel(pane, x, y, key_code, count, &target);
}

// ---- Checks ------------------------------------------------------------------------------

int validate_char_array(db_handle bar, int32_t attribute, int32_t count)
{
    const int32_t names = _ui_attr_count(bar, ATTR_NAMES);
    if (names < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to count number of: %s, for menubar: %s",
                    "menubar_validate_char_array", attr_name(bar, ATTR_NAMES), path(bar));
        return -1;
    }
    // The count must match exactly. A bar with 3 names takes 3 help texts; unlike in
    // menubar_init_resource, a count of 0 is refused here as long as there are names.
    if (count == names)
        return 0;
    uimsg_error(UIMSG_APPLICATION, "Number of: %s, does not match number of: %s, modifying menubar: %s",
                attr_name(bar, attribute), attr_name(bar, ATTR_NAMES), path(bar));
    return -1;
}

int validate_names(db_handle bar, const char* const* names, int32_t count)
{
    int result = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A null array with a count above 0 is reported once per position, and the loop goes on
        // after an error so that each null is named. A null array with a count of 0 passes, which
        // is how a list is cleared.
        if (names == nullptr || names[i] == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "%s #%d is NULL modifying menubar: %s", attr_name(bar, ATTR_NAMES), i,
                        path(bar));
            result = -1;
        }
    }
    return result;
}

// Serves both SelectableNames and VisibleNames: each name given must be one of the bar's Names.
// The empty list passes, also for a bar without entries.
int validate_selectables(db_handle bar, int32_t attribute, const char* const* names, int32_t count)
{
    static const char* const caller = "menubar_validate_selectables";
    // The count is asked for separately because a negative answer means the attribute could not be
    // read, which must not be taken for a bar with no entries.
    if (_ui_attr_count(bar, ATTR_NAMES) < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire %s for menubar: %s", caller,
                    attr_name(bar, ATTR_NAMES), path(bar));
        return -1;
    }
    const name_list items = names_of(bar, ATTR_NAMES);
    if (items.count == 0) {
        if (count == 0)
            return 0;
        uimsg_error(UIMSG_APPLICATION, "Attempt to set: %d buttons selectable in empty menubar: %s", count, path(bar));
        return -1;
    }
    int result = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = names != nullptr ? names[i] : nullptr;
        if (name == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "NULL found as item: #%d, setting %s attribute in menubar: %s", i,
                        attr_name(bar, attribute), path(bar));
            result = -1;
        } else if (index_in(items, name) < 0) {
            uimsg_error(UIMSG_APPLICATION, "Attempt to set selectable non-existent entry: %s, in menubar: %s", name,
                        path(bar));
            result = -1;
        }
    }
    return result;
}

// Passed by menubar_modify to _ui_genclass_modify as the check on a new value. The value is
// treated as a list of names just in the cases that are such lists; for ItemHelpText the count
// alone matters. Attributes without a case are accepted.
int menubar_validate(db_handle bar, int32_t attribute, const void* value, int32_t count)
{
    const auto* names = static_cast<const char* const*>(value);
    int result = 0;
    switch (attribute) {
    case ATTR_ITEM_HELP_TEXT:
        result = validate_char_array(bar, attribute, count);
        break;
    case ATTR_NAMES:
        result = validate_names(bar, names, count);
        break;
    case ATTR_SELECTED_NAMES:
        result = menubar_validate_selection(bar, names, count);
        break;
    case ATTR_SELECTABLE_NAMES:
    case ATTR_VISIBLE_NAMES:
        result = validate_selectables(bar, attribute, names, count);
        break;
    default:
        return 0;
    }
    if (result == -1)
        uimsg_error(UIMSG_APPLICATION, "%s - failed validating attribute: %s, for menubar: %s", "menubar_validate",
                    attr_name(bar, attribute), path(bar));
    return result;
}

// ---- Inquire ---------------------------------------------------------------------------------

int inquire_labels(db_handle bar, void* value, int32_t* count)
{
    // The labels are read afresh from the panes and follow Names, hidden entries included. The
    // stored Labels attribute, by contrast, follows the shown entries, so positions in the two can
    // differ.
    const name_list names = names_of(bar, ATTR_NAMES);
    auto** labels = names.count > 0 ? static_cast<char16_t**>(getmem(sizeof(char16_t*) * static_cast<size_t>(names.count)))
                                    : nullptr;
    if (names.count > 0 && labels == nullptr)
        return -1;
    int result = 0;
    for (int32_t i = 0; i < names.count; ++i) {
        const db_handle pane = pane_of(bar, names.items[i]);
        const char16_t* label = pane != DB_HANDLE_ERROR ? wide_text_or_null(pane, ATTR_LABEL) : nullptr;
        if (pane == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_APPLICATION, "%s - No menu for item '%s'", "menubar_inquire", names.items[i]);
            result = -1;
        }
        // A missing pane still fills its slot, so the array has one string per name even when the
        // result is -1. The array comes from getmem and each string is a copy; all of them pass to
        // the caller.
        labels[i] = wcstr_dup(label != nullptr ? label : u"");
    }
    *static_cast<char16_t***>(value) = labels;
    if (count != nullptr)
        *count = names.count;
    return result;
}

// The bar stores these three items as indices, and this turns an index into a name at the time of
// asking. The index counts shown entries: with Names A, B, C and VisibleNames A, C, index 1 gives
// C. The caller receives a copy of the name.
int inquire_entry_name(db_handle bar, int32_t attribute, void* value)
{
    static const char* const caller = "menubar_inquire";
    if (value == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - invalid NULL pointer given for '%s'", caller, attr_name(bar, attribute));
        return -1;
    }
    const int32_t index_attribute = attribute == ATTR_LAST_ENTERED_ITEM ? int32_t{ATTR_LAST_ENTERED_ITEM_ID}
                                    : attribute == ATTR_DRAG_ITEM      ? int32_t{ATTR_DRAG_ITEM_INDEX}
                                                                       : int32_t{ATTR_DROP_ITEM_INDEX};
    if (!holds(bar, index_attribute)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire %s", caller, attr_name(bar, index_attribute));
        return -1;
    }
    const int32_t index = int_or(bar, index_attribute, -1);
    const name_list shown = shown_names(bar);
    const char* name = "";
    // An index can be past the end if entries were removed after it was stored. That is reported,
    // yet the call still returns 0 with an empty name; a negative index gives the same empty name
    // without a report.
    if (index >= shown.count) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - invalid %s value", caller, attr_name(bar, index_attribute));
    } else if (index >= 0) {
        name = shown.items[index];
    }
    *static_cast<char**>(value) = cstr_dup(name);
    return 0;
}

int menubar_inquire(db_handle bar, int32_t attribute, void* value, int32_t* count)
{
    switch (attribute) {
    case ATTR_LABELS:
        return inquire_labels(bar, value, count);
    case ATTR_LAST_ENTERED_ITEM:
    case ATTR_DRAG_ITEM:
    case ATTR_DROP_ITEM:
        return inquire_entry_name(bar, attribute, value);
    default: {
        // Attributes the bar does not compute go to the inquire method saved from the superclass,
        // or to the generic one if none was saved.
        KrnAttrInquireFn* parent = superclass().inquire;
        return parent != nullptr ? parent(bar, attribute, value, count)
                                 : _ui_genclass_inquire(bar, attribute, value, count);
    }
    }
}

// ---- Modify ----------------------------------------------------------------------------------

void layout_check(db_handle bar, int32_t other)
{
    // Visible and Mapped are weighed together: the layout is touched if the other of the two is
    // off and the bar is managed. For example, hiding a bar whose Mapped is on leaves the parent's
    // layout as it is.
    if (flag(bar, other) || !is_managed(bar))
        return;
    // With Redraw off the notice to the parent is not sent but noted in WasResized, which
    // menubar_modify looks at when Redraw is switched on again.
    if (flag(bar, ATTR_REDRAW))
        (void)_ui_krn_child_resized_notify(bar);
    else
        (void)_ui_attr_modify_int(bar, ATTR_WAS_RESIZED, 1);
}

// Brings labels, mnemonics and platform entries in line after a change of Names, VisibleNames or
// Labels. It does nothing until the dialog is realized, since menubar_create_instance does the
// same work then. A change of Labels stops after the mnemonics, as the set of entries is the same.
int entries_changed(db_handle bar, int32_t attribute)
{
    static const char* const caller = "menubar_post_modify";
    if (!is_realized(dialog_of(bar)))
        return 0;
    // The old mnemonics are taken out before the labels change and the new ones put in afterwards.
    // In the other order the removal would work from the new labels and could leave old keys
    // registered.
    register_mnemonics(bar, false);
    int result = 0;
    if (menubar_set_labels(bar) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error setting labels modifying UI_names_Attr for menubar: %s", caller,
                    path(bar));
        result = -1;
    }
    register_mnemonics(bar, true);
    if (attribute == ATTR_LABELS)
        return result;
    if (menubar_update_names(bar) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error updating UI_names_Attr for menubar: %s", caller, path(bar));
        result = -1;
    }
    return result;
}

} // namespace


// The steps that follow a stored change. menubar_modify passes it to _ui_genclass_modify, and
// other methods call it directly after they have written an attribute by the plain route.
int menubar_post_modify(db_handle bar, int32_t attribute)
{
    switch (attribute) {
    case ATTR_VISIBLE:
        (void)_ui_krn_dismiss_active_menus(DB_HANDLE_ERROR);
        // Mnemonics follow visibility, so a hidden bar does not answer to its entries' keys.
        register_mnemonics(bar, flag(bar, ATTR_VISIBLE));
        layout_check(bar, ATTR_MAPPED);
        return 0;
    case ATTR_MAPPED:
        layout_check(bar, ATTR_VISIBLE);
        return 0;
    case ATTR_NAMES:
    case ATTR_VISIBLE_NAMES: {
        const int result = entries_changed(bar, attribute);
        // The selected name may no longer be among the entries, so a selection is cleared after a
        // change of entries. It goes through the class, which brings the call back here with
        // SelectedNames, and its outcome does not alter the result.
        if (names_of(bar, ATTR_SELECTED_NAMES).count > 0)
            (void)select_through_class(bar, nullptr);
        return result;
    }
    case ATTR_LABELS:
        return entries_changed(bar, attribute);
    case ATTR_SELECTED_NAMES:
        return menubar_post_modify_selection(bar);
    default:
        return 0;
    }
}

// Tells the platform part about a change. Names and VisibleNames are left out because
// menubar_update_names notifies the platform itself, after it has settled which entries are shown.
// A changed selection also redraws the title of the entry now selected.
int menubar_modify_dependent(db_handle bar, int32_t attribute)
{
    switch (attribute) {
    case ATTR_NAMES:
    case ATTR_VISIBLE_NAMES:
        return 0;
    case ATTR_SELECTED_NAMES:
        (void)platform_redraw_title(bar, selected_entry(bar));
        return platform_modify_notify(bar, attribute);
    default:
        return platform_modify_notify(bar, attribute);
    }
}

// For a list attribute that has already been written: the platform is told first, then the
// follow-up steps run. The result is that of the second part.
int menubar_notify_list(db_handle bar, int32_t attribute)
{
    (void)menubar_modify_dependent(bar, attribute);
    return menubar_post_modify(bar, attribute);
}

int menubar_modify(db_handle bar, int32_t attribute, const void* value, int32_t count)
{
    if (attribute == ATTR_LABEL)
        return 0;
    // The old Redraw value has to be read before the write replaces it. Going from 0 to 1 sets
    // this; writing 1 over 1 does not, so put-off work is not run again.
    const bool redraw_back = attribute == ATTR_REDRAW && integer_of(value) != 0 && !flag(bar, ATTR_REDRAW);
    if (_ui_genclass_modify(bar, attribute, value, count, menubar_validate, nullptr, menubar_post_modify,
                            menubar_modify_dependent) == -1)
        return -1;
    if (redraw_back) {
        // Changed is set by menubar_update_names when it is called with Redraw off. It is cleared
        // first and the update then runs in full, as Redraw is on by now. That update can end in
        // menubar_child_resized, which clears WasResized, so the test below may find nothing left
        // to do.
        if (flag(bar, ATTR_CHANGED)) {
            (void)_ui_attr_modify_int(bar, ATTR_CHANGED, 0);
            (void)menubar_update_names(bar);
        }
        if (flag(bar, ATTR_WAS_RESIZED))
            (void)_ui_krn_child_resized_notify(bar);
    }
    return 0;
}

// Builds two lists in step, so that label i and image i both belong to shown entry i. A pane
// without a label or image still adds a value to its list, which keeps the positions aligned.
int menubar_set_labels(db_handle bar)
{
    static const char* const caller = "menubar_set_labels";
    const name_list shown = shown_names(bar);
    std::vector<const char16_t*> labels;
    std::vector<const char*> images;
    int result = 0;
    for (int32_t i = 0; i < shown.count; ++i) {
        const db_handle pane = pane_of(bar, shown.items[i]);
        if (pane == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error finding menupane: %s, for menubar: %s", caller,
                        shown.items[i] != nullptr ? shown.items[i] : "", path(bar));
            result = -1;
            continue;
        }
        const char16_t* label = holds(pane, ATTR_LABEL) ? wide_text_or_null(pane, ATTR_LABEL) : nullptr;
        const char* image = holds(pane, ATTR_BITMAP) ? text_or_null(pane, ATTR_BITMAP) : nullptr;
        labels.push_back(label != nullptr ? label : u"");
        images.push_back(image != nullptr ? image : "");
    }
    // If a pane is missing, nothing is written: the lists would be short by one and each later
    // entry would carry its neighbour's label. The old labels and images stay in place.
    if (result == -1)
        return -1;
    const auto n = static_cast<int32_t>(labels.size());
    if (_ui_attr_modify(bar, ATTR_LABELS, n > 0 ? labels.data() : nullptr, n) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying UI_labels_Attr of menubar: %s", caller, path(bar));
        result = -1;
    }
    if (_ui_attr_modify(bar, ATTR_ITEM_IMAGE, n > 0 ? images.data() : nullptr, n) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying UI_item_image_Attr of menubar: %s", caller, path(bar));
        result = -1;
    }
    return result;
}

// Settles which entries are shown and passes the result on to the platform part, the panes' Parent
// and the layout. It returns early with 0 if Redraw is off or the dialog is not managed; in the
// first case Changed keeps the request for later.
int menubar_update_names(db_handle bar)
{
    static const char* const caller = "menubar_update_names";
    if (!flag(bar, ATTR_REDRAW)) {
        (void)_ui_attr_modify_int(bar, ATTR_CHANGED, 1);
        return 0;
    }
    // Entries whose MenuPane is missing or hidden from the bar are dropped.
    std::vector<const char*> shown = shown_copy(bar);
    // The kept names are copied as text because they may have come from VisibleNames itself, and
    // the write below replaces that list.
    std::vector<std::string> kept;
    bool dropped = false;
    for (const char* name : shown) {
        if (menubar_menupane_visible(bar, name) == 1)
            kept.emplace_back(name);
        else
            dropped = true;
    }
    // VisibleNames is written just when an entry was dropped. A bar that shows everything thus
    // keeps its empty list, and names added to it later are shown without being listed.
    if (dropped) {
        std::vector<const char*> texts;
        for (const std::string& name : kept)
            texts.push_back(name.c_str());
        (void)write_names(bar, ATTR_VISIBLE_NAMES, texts.data(), static_cast<int32_t>(texts.size()));
    }
    if (!is_managed(dialog_of(bar)))
        return 0;
    // Once the platform answers that it has no application menu bar, the attribute is switched
    // off, and later calls skip the question.
    if (app_menu_bar(bar) && _ui_platform_query(QUERY_APP_MENU_BAR) == -1)
        (void)_ui_attr_modify_int(bar, ATTR_APP_MENU_BAR, 0);
    if (is_realized(bar))
        reset_style_states(bar);
    if (platform_modify_notify(bar, ATTR_NAMES) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying UI_names_Attr at dependent level for menubar: %s", caller,
                    path(bar));
        return -1;
    }
    if (platform_modify_notify(bar, ATTR_LABELS) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying UI_labels_Attr at dependent level for menubar: %s",
                    caller, path(bar));
        return -1;
    }
    // Repeated on each update because Names may now include panes that were not there when the bar
    // was created.
    if (menubar_parent_menus(bar) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error setting parent of menus in MenuBar %s", caller, path(bar));
        return -1;
    }
    // No child is passed, so this call does the measuring and resizing and skips the part about a
    // changed pane.
    return menubar_child_resized(bar, DB_HANDLE_ERROR);
}

// Called with a MenuPane, it first takes over the pane's VisibleInMenubar, Label and Bitmap, then
// lays the bar out. Called with no child, or one of another kind, it does the layout alone. With
// Redraw off the layout is put off through WasResized.
int menubar_child_resized(db_handle bar, db_handle child)
{
    if (child != DB_HANDLE_ERROR && live(child) && _ui_krn_get_class_id(child) == KRN_CLASS_MENU_PANE) {
        const char* name = db_key_name(child);
        // A pane of the dialog that the bar does not list must not be added to VisibleNames, so
        // its visibility is taken over just for names found in Names. A pane without the attribute
        // counts as hidden.
        if (name != nullptr && index_in(names_of(bar, ATTR_NAMES), name) >= 0)
            (void)menubar_set_visible_in_menubar(bar, name, int_or(child, ATTR_VISIBLE_IN_MENUBAR, 0) != 0);
        (void)menubar_post_modify(bar, ATTR_LABELS);
    }
    if (!flag(bar, ATTR_REDRAW)) {
        (void)_ui_attr_modify_int(bar, ATTR_WAS_RESIZED, 1);
        return 0;
    }
    (void)_ui_attr_modify_int(bar, ATTR_MIN_WIDTH, -1);
    (void)_ui_attr_modify_int(bar, ATTR_MIN_HEIGHT, -1);
    (void)_ui_attr_modify_int(bar, ATTR_WAS_RESIZED, 0);
    // The height is kept from before the resize to see whether the bar's own layout changed it. A
    // bar that goes from 20 to 40 notifies the parent; one that stays at 20 does not, which saves
    // a needless round of layout.
    const int32_t height = int_or(bar, ATTR_HEIGHT, -1);
    const ui_rect whole = {int_or(bar, ATTR_X, 0), int_or(bar, ATTR_Y, 0), int_or(bar, ATTR_WIDTH, 0), height};
    (void)menubar_resize(bar, &whole);
    if (int_or(bar, ATTR_HEIGHT, -1) != height)
        (void)_ui_krn_child_resized_notify(bar);
    return 0;
}

void register_mnemonics(db_handle bar, bool on)
{
    (void)_ui_register_label_mnemonics(bar, on ? 1 : 0);
}

// ---- Shared helpers ------------------------------------------------------------------------

saved_methods& superclass()
{
    // One record serves all bars of the class. _ui_menubar_get_methods fills it; before that its
    // members are null, which is why menubar_inquire tests the pointer before calling it.
    static saved_methods s_saved{};
    return s_saved;
}

// Gives the list that entry numbers refer to. An empty VisibleNames means all of Names, so code
// that works with entry numbers has to come through here rather than read either attribute
// directly.
name_list shown_names(db_handle bar)
{
    const name_list visible = names_of(bar, ATTR_VISIBLE_NAMES);
    return visible.count > 0 ? visible : names_of(bar, ATTR_NAMES);
}

int32_t shown_count(db_handle bar)
{
    return shown_names(bar).count;
}

// Null stands for no single selection: none, or more than one name selected.
const char* selected_name(db_handle bar)
{
    const name_list selected = names_of(bar, ATTR_SELECTED_NAMES);
    return selected.count == 1 ? selected.items[0] : nullptr;
}

// The position counts shown entries, not Names. With Names A, B, C, VisibleNames A, C and C
// selected, the result is 1.
int32_t selected_entry(db_handle bar)
{
    return index_in(shown_names(bar), selected_name(bar));
}

bool live(db_handle component)
{
    return component != DB_HANDLE_ERROR && component != 0 && db_is_key_handle(component) != 0;
}

// The search covers the bar's dialog by name, so it can find a component of another kind; the
// class test turns that into DB_HANDLE_ERROR. live comes first so that the class is not asked of a
// handle that names nothing.
db_handle pane_of(db_handle bar, const char* name)
{
    if (name == nullptr || name[0] == 0)
        return DB_HANDLE_ERROR;
    const db_handle pane = _ui_krn_find_component(dialog_of(bar), name);
    return live(pane) && _ui_krn_get_class_id(pane) == KRN_CLASS_MENU_PANE ? pane : DB_HANDLE_ERROR;
}

// An entry number outside the shown range, such as the -1 used for no entry, gives
// DB_HANDLE_ERROR.
db_handle entry_pane(db_handle bar, int32_t entry)
{
    const name_list shown = shown_names(bar);
    return entry >= 0 && entry < shown.count ? pane_of(bar, shown.items[entry]) : DB_HANDLE_ERROR;
}

// Unlike write_names, this goes through the class's modify, so the checks and follow-up steps for
// SelectedNames run. A null name clears the selection.
int select_through_class(db_handle bar, const char* name)
{
    return name != nullptr ? _ui_krn_class_modify(bar, ATTR_SELECTED_NAMES, &name, 1)
                           : _ui_krn_class_modify(bar, ATTR_SELECTED_NAMES, nullptr, 0);
}

// A plain attribute write without checks or follow-up; the caller runs menubar_post_modify if that
// is needed. For an empty list null is passed in place of the array.
int write_names(db_handle bar, int32_t attribute, const char* const* names, int32_t count)
{
    return _ui_attr_modify(bar, attribute, count > 0 ? names : nullptr, count);
}

} // namespace menubar

int _ui_menubar_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                            ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    using namespace menubar;
    // The record refers to the tables above and is static, so it stays in place after the call.
    static const comp::class_record record = {
        .private_attrs = s_private_attrs,
        .defaults = s_class_defaults,
        .application_attrs = s_appl_attrs,
        .dependencies = s_dependencies,
        .operations = s_operations,
        .item_attrs = s_item_attrs,
        .trail_actions = s_trail_actions,
    };
    // Registration comes first, so that a failure returns before a method table has been touched.
    if (comp::register_class_record("_ui_menubar_get_methods", class_key, record) != 0)
        return -1;
    // The inherited methods must be saved before the assignments below overwrite them. Done later,
    // inquire would hold menubar_inquire itself, and its fallback would call itself without end.
    superclass() = {methods->do_operation, methods->inquire, methods->read_trail_data, methods->pre_callback,
                    methods->post_callback, methods->write_trail_data};
    class_methods->init_resource = menubar_init_resource;
    setup_methods->init_instance = menubar_setup;
    setup_methods->create_platform = menubar_create_instance;
    methods->modify = menubar_modify;
    methods->inquire = menubar_inquire;
    methods->do_operation = menubar_do_operation;
    methods->pre_callback = menubar_pre_callback;
    methods->post_callback = menubar_post_callback;
    methods->unmanage = menubar_unmanage;
    methods->destroy = menubar_destroy;
    methods->refresh_colors = menubar_refresh_colors;
    methods->refresh_colors_flags = menubar_refresh_colors_flags;
    methods->resize = menubar_resize;
    // Setting null takes away whatever focus method the superclass had put there.
    methods->set_focus = nullptr;
    methods->mnemonic = menubar_mnemonic;
    methods->accelerator = menubar_accelerator;
    methods->get_size = menubar_get_size;
    methods->mousewheel = menubar_mousewheel;
    methods->child_resized = menubar_child_resized;
    methods->allow_resize = menubar_allow_resize;
    methods->read_trail_data = menubar_read_trail_data;
    methods->write_trail_data = menubar_write_trail_data;
    methods->draw_foreground = menubar_draw_foreground;
    return 0;
}
