// This module implements the Tab's class record and life: registration of
// its attributes, defaults, operations and methods, creation, set-up and
// resource initialisation, the checks and steps around attribute changes,
// mnemonics, unmanaging, unrealizing and destruction, and the item and
// page helpers the other files of the kind share.
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/inquire_answers.h"
#include "ui/components/containers/internal/layout_internal.h"
#include "ui/components/containers/internal/tab_internal.h"
#include "ui/components/containers/tab.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/trails/trl_family.h"

using namespace tab;

namespace {

// Supplies the Tab kind to the generic component class. The tables that follow are gathered into
// one class record, which _ui_tab_get_methods registers before it saves the inherited methods and
// installs the Tab's own. Attribute changes enter through tab_modify, which passes a check step, a
// step on the old value and a step on the new value to the generic modify. Tab state is kept in
// component attributes rather than in C++ objects, so the methods pass results to each other by
// writing and rereading attributes. The position of an item in Names is the common index that ties
// labels, images, help texts and pages together.
const ui_krn_private_attr s_tab_private_attrs[] = {
    {ATTR_TAB_RESIZED, "_TabResized"},
    {ATTR_TAB_UNCHANGED, "_TabUnchanged"},
    {ATTR_PREV_SCROLL_VAL, "_PrevScrollVal"},
    {ATTR_PREV_OUTER_WIDTH, "_PrevOuterWidth"},
    {ATTR_PREV_OUTER_HEIGHT, "_PrevOuterHeight"},
    {ATTR_BUTTON_HEIGHT, "_TabButtonHeight"},
    {ATTR_DRAG_COMPONENT, "_TabDragComponent"},
    {ATTR_ANIMATION_DATA, "_TabAnimationData"},
    {ATTR_BUTTON_WIDTHS, "_TabButtonWidths"},
    {ATTR_BUTTON_MIN_WIDTHS, "_TabButtonMinWidths"},
    {ATTR_BUTTON_LAYOUT, "_TabButtonLayout"},
    {UI_ATTR_LIST_END, nullptr},
};

// The error handle as a signed integer, so that it can stand beside plain numbers in the defaults
// table. Font and DragComponent start from it, which keeps "no handle" distinct from 0.
constexpr int32_t NONE = static_cast<int32_t>(DB_HANDLE_ERROR);

// One table holds integers, pointers and text alike, each squeezed into the integer value field;
// the font size entry is the address of a shared constant, so that constant must outlive the
// table's use. Decorated starts at 0, so the mnemonic and button steps guarded by decorated() stay
// idle until it is set. The UI_ATTR_END row closes the list and has to stay last.
const ui_attr_default s_tab_class_defaults[] = {
    {ATTR_DECORATED, 0}, {ATTR_COLLAPSABLE, 0}, {ATTR_FIXED_WIDTH, 0}, {ATTR_FIXED_HEIGHT, 0},
    {ATTR_SIZE_BY_CONTENTS, 0}, {ATTR_TRUNCATE_LABEL, 0}, {ATTR_WRAP, 1}, {ATTR_LABEL_ALIGNMENT, SIDE_TOP},
    {ATTR_ALIGNMENT, 0}, {ATTR_ATTACH_LEFT, 1}, {ATTR_ATTACH_RIGHT, 1}, {ATTR_ATTACH_TOP, 1},
    {ATTR_ATTACH_BOTTOM, 1}, {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1},
    {ATTR_BOTTOM_OFFSET, -1}, {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_WIDTH, -1},
    {ATTR_HEIGHT, -1}, {ATTR_VISIBLE, 1}, {ATTR_MAPPED, 0}, {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1},
    {ATTR_AUTO_FOCUS, 1}, {ATTR_RESIZEABLE, 0}, {ATTR_REDRAW, 1}, {ATTR_FOREGROUND, 36},
    {ATTR_BACKGROUND, 255}, {ATTR_VALID_DRAG_SITE, 0}, {ATTR_DRAG_CURSOR, text_default("UI drag move cursor image")},
    {ATTR_ILLEGAL_DRAG_CURSOR, text_default("UI illegal cursor image")}, {ATTR_VALID_DROP_SITE, 1},
    {ATTR_VALID_DROP_TYPES, 0}, {ATTR_CURSOR, text_default("")}, {ATTR_STYLE, text_default("")}, {ATTR_FONT_NAME, text_default("")},
    {ATTR_STYLE_AWARE, 0}, {ATTR_STYLE_ID, 0}, {ATTR_FONT_CLASS, 0}, {ATTR_FONT, NONE}, {ATTR_FONT_STYLE, 0},
    {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_USER_DATA, 0},
    {ATTR_LAST_ENTERED_ID, -1}, {ATTR_DRAG_ITEM_INDEX, -1}, {ATTR_DROP_ITEM_INDEX, -1},
    {ATTR_DRAG_COMPONENT, NONE}, {ATTR_CURSOR_POS, 0}, {ATTR_SELECT_COMMAND, text_default("")},
    {ATTR_SELECT_COMMAND_ID, 0}, {ATTR_NAMES, 0}, {ATTR_LABELS, 0}, {ATTR_ITEM_IMAGE, 0},
    {ATTR_ITEM_FOREGROUND, 0}, {ATTR_SELECTED_NAMES, 0}, {ATTR_SELECTABLE_NAMES, 0}, {ATTR_VISIBLE_NAMES, 0},
    {ATTR_ITEM_HELP_TEXT, 0}, {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")}, {ATTR_LEFT_DECOR, 0},
    {ATTR_TOP_DECOR, 0}, {ATTR_RIGHT_DECOR, 0}, {ATTR_BOTTOM_DECOR, 0}, {ATTR_BUTTON_HEIGHT, 0},
    {ATTR_BUTTON_WIDTHS, 0}, {ATTR_BUTTON_MIN_WIDTHS, 0}, {ATTR_BUTTON_LAYOUT, 0}, {ATTR_VISIBLE_LINES, 0},
    {ATTR_IN_CHILD_RESIZE, 0}, {ATTR_CHANGED, 0}, {ATTR_PREV_SCROLL_VAL, 0}, {ATTR_TAB_RESIZED, 0},
    {ATTR_TAB_UNCHANGED, 0}, {ATTR_PREV_OUTER_WIDTH, 0}, {ATTR_PREV_OUTER_HEIGHT, 0}, {ATTR_MANAGED, 0},
    {ATTR_ANIMATION_DATA, 0}, {ATTR_CLASS_PARTS, 0}, {UI_ATTR_END, 0},
};

// Attributes open to the application. The ones named in s_tab_private_attrs are left out, and
// several listed here, such as SelectedName and DragItem, have no row in the defaults table.
const int32_t s_tab_appl_attrs[] = {
    ATTR_NAMES, ATTR_LABELS, ATTR_ITEM_IMAGE, ATTR_ITEM_FOREGROUND, ATTR_SELECTED_NAMES, ATTR_SELECTED_ITEMS,
    ATTR_SELECTED_NAME, ATTR_SELECTED_ITEM, ATTR_SELECTABLE_NAMES, ATTR_VISIBLE_NAMES, ATTR_HELP_TEXT,
    ATTR_ITEM_HELP_TEXT, ATTR_ALIGNMENT, ATTR_LABEL_ALIGNMENT, ATTR_FOREGROUND, ATTR_BACKGROUND,
    ATTR_VALID_DRAG_SITE, ATTR_DRAG_ITEM, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR, ATTR_VALID_DROP_SITE,
    ATTR_VALID_DROP_TYPES, ATTR_DROP_ITEM, ATTR_LAST_ENTERED_ITEM, ATTR_MOUSE_INPUT, ATTR_SENSITIVE, ATTR_STYLE,
    ATTR_STYLE_AWARE, ATTR_FONT_CLASS, ATTR_FONT_NAME, ATTR_FONT_STYLE, ATTR_FONT_SIZE, ATTR_MODAL_OVERRIDE,
    ATTR_USER_DATA, ATTR_SELECT_COMMAND, ATTR_SELECT_COMMAND_ID, ATTR_CURSOR, ATTR_DECORATED, ATTR_VISIBLE,
    ATTR_MAPPED, ATTR_REDRAW, ATTR_AUTO_FOCUS, ATTR_RESIZEABLE, ATTR_WRAP, ATTR_SIZE_BY_CONTENTS,
    ATTR_TRUNCATE_LABEL, ATTR_COLLAPSABLE, ATTR_FIXED_WIDTH, ATTR_FIXED_HEIGHT,
};
// Adding or dropping an attribute stops the build until this count is changed too, so the list
// cannot shift by accident.
static_assert(std::size(s_tab_appl_attrs) == 49);

// These four arrays run parallel to Names by index, so a new Names list makes their contents
// stale. SelectableNames is a subset of Names rather than a parallel array and is not listed.
const ui_krn_attr_dependency s_tab_dependencies[] = {
    {ATTR_NAMES, ATTR_LABELS, 1},
    {ATTR_NAMES, ATTR_ITEM_IMAGE, 0},
    {ATTR_NAMES, ATTR_ITEM_FOREGROUND, 0},
    {ATTR_NAMES, ATTR_ITEM_HELP_TEXT, 0},
};

const int32_t s_tab_operations[] = {
    OP_INSERT_ITEM,        OP_INSERT_ITEM_BY_INDEX, OP_INSERT_ITEMS,        OP_INSERT_ITEMS_BY_INDEX,
    OP_DELETE_ITEM,        OP_DELETE_ITEM_BY_INDEX, OP_DELETE_ITEMS,        OP_DELETE_ITEMS_BY_INDEX,
    OP_ITEM_MODIFY,        OP_ITEM_INDEX_MODIFY,    OP_ITEM_INQUIRE,        OP_ITEM_INDEX_INQUIRE,
    OP_ITEM_RETRIEVE,      OP_ITEM_INDEX_RETRIEVE,  OP_ADD_COMPONENT,       OP_DELETE_COMPONENT,
    OP_MOVE_COMPONENT,     OP_SET_FONT,             OP_GET_ITEM_FROM_POSITION, OP_GET_CONTENT_SIZE,
    OP_GET_CONTENT_MIN_SIZE,
};
static_assert(std::size(s_tab_operations) == 21);

// Label and help text can be set through a message id, but the inquire list offers just the
// resulting text. In return, Rectangle and Index can be asked for and not set.
const int32_t s_tab_modify_items[] = {ATTR_LABEL,         ATTR_BITMAP,         ATTR_HELP_TEXT,
                                  ATTR_FOREGROUND,    ATTR_SENSITIVE,      ATTR_SELECTED,
                                  ATTR_LABEL_MSG_ID,  ATTR_HELP_TEXT_MSG_ID, ATTR_NAME};
const int32_t s_tab_inquire_items[] = {ATTR_LABEL,     ATTR_BITMAP,   ATTR_HELP_TEXT, ATTR_FOREGROUND, ATTR_SENSITIVE,
                                   ATTR_SELECTED,  ATTR_NAME,     ATTR_RECTANGLE, ATTR_INDEX};
// One list serves the single and the plural insert operations, which is why it holds both the
// one-item attributes, such as Label, and the array ones, such as Labels.
const int32_t s_insert_items[] = {ATTR_LABEL,          ATTR_BITMAP,          ATTR_HELP_TEXT,
                                  ATTR_FOREGROUND,     ATTR_SENSITIVE,       ATTR_SELECTED,
                                  ATTR_LABEL_MSG_ID,   ATTR_HELP_TEXT_MSG_ID, ATTR_LABELS,
                                  ATTR_ITEM_IMAGE,     ATTR_ITEM_HELP_TEXT,  ATTR_ITEM_FOREGROUND,
                                  ATTR_VISIBLE_NAMES,  ATTR_RELATIVE_PLACEMENT};


// Ties each item operation to the attributes it accepts. The by-name and by-index forms share a
// list so that they cannot drift apart; the delete operations take no item attributes and have no
// row.
const ui_krn_op_item_attrs s_tab_item_attrs[] = {
    {OP_ITEM_MODIFY, s_tab_modify_items, count_of(s_tab_modify_items)},
    {OP_ITEM_INDEX_MODIFY, s_tab_modify_items, count_of(s_tab_modify_items)},
    {OP_ITEM_INQUIRE, s_tab_inquire_items, count_of(s_tab_inquire_items)},
    {OP_ITEM_INDEX_INQUIRE, s_tab_inquire_items, count_of(s_tab_inquire_items)},
    {OP_ITEM_RETRIEVE, s_tab_inquire_items, count_of(s_tab_inquire_items)},
    {OP_ITEM_INDEX_RETRIEVE, s_tab_inquire_items, count_of(s_tab_inquire_items)},
    {OP_INSERT_ITEM, s_insert_items, count_of(s_insert_items)},
    {OP_INSERT_ITEM_BY_INDEX, s_insert_items, count_of(s_insert_items)},
    {OP_INSERT_ITEMS, s_insert_items, count_of(s_insert_items)},
    {OP_INSERT_ITEMS_BY_INDEX, s_insert_items, count_of(s_insert_items)},
};

const int32_t s_tab_trail_actions[] = {UI_ACTION_SELECT, UI_ACTION_R_BUTTON_ARM, UI_ACTION_FOCUS_IN, UI_ACTION_FOCUS_OUT};

const char* attr_name(db_handle tab, int32_t attribute)
{
    return _ui_krn_attr_name(tab, attribute);
}

// A name counts as a page only if a subkey of that name exists and the kernel does not mark it as
// a sub component, so the Tab's own parts cannot be used as pages.
bool is_child(db_handle tab, const char* name)
{
    const db_handle child = db_subkey_by_name(tab, name);
    return child != DB_HANDLE_ERROR && _ui_krn_is_sub_component(child) != 1;
}

// Every entry must name a page child.
int check_pages(db_handle tab, const char* const* names, int32_t count)
{
    // With a count of 0 the loop does not run, so clearing the list passes without the names being
    // read.
    for (int32_t i = 0; i < count; ++i) {
        // Tested before is_child, because the name goes on to a lookup and into a %s message.
        if (names[i] == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "Page #%d is NULL modifying Tab: %s", i, path(tab));
            return -1;
        }
        if (!is_child(tab, names[i])) {
            uimsg_error(UIMSG_APPLICATION, "Tab %s does not contain a child named %s", path(tab), names[i]);
            return -1;
        }
    }
    return 0;
}

// Requires the wanted names to be a subset of Names, in whatever order. With Names a, b, c the
// list c, a passes and a, d fails. A repeated name passes this check as long as the count does not
// exceed the number of items; normalize_selectables drops the repeat later.
int check_selectables(db_handle tab, const char* const* names, int32_t count)
{
    const name_list items = names_of(tab, ATTR_NAMES);
    if (count > items.count) {
        uimsg_error(UIMSG_APPLICATION, "Tab has %d items, but trying to set %d selectables", items.count, count);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (index_in(items, names[i]) < 0) {
            // An empty string replaces a null name here, since printing null through %s is
            // undefined.
            uimsg_error(UIMSG_APPLICATION, "Did not find item <%s> in Tab %s", names[i] != nullptr ? names[i] : "",
                        path(tab));
            return -1;
        }
    }
    return 0;
}

// The index of the one name a selection asks for, or -1 after a report.
int32_t check_selection(db_handle tab, const char* const* names, int32_t count)
{
    // Checked first, so that names[0] below is read only when exactly one name was passed.
    if (count != 1) {
        uimsg_error(UIMSG_APPLICATION, "Attempt to select %d pages of Tab: %s", count, path(tab));
        return -1;
    }
    if (names == nullptr || names[0] == nullptr || names[0][0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "No name found, modifying selection for Tab: %s", path(tab));
        return -1;
    }
    const int32_t index = index_in(names_of(tab, ATTR_NAMES), names[0]);
    if (index < 0) {
        uimsg_error(UIMSG_APPLICATION, "Did not find page <%s> in Tab %s", names[0], path(tab));
        return -1;
    }
    // An empty SelectableNames means no restriction, so the membership test applies only when the
    // list has entries. item_selectable follows the same rule.
    const name_list selectable = names_of(tab, ATTR_SELECTABLE_NAMES);
    if (selectable.count > 0 && index_in(selectable, names[0]) < 0) {
        uimsg_error(UIMSG_APPLICATION, "Attempt to select unselectable page <%s>, in Tab: %s", names[0], path(tab));
        return -1;
    }
    return index;
}

// Stores the selection directly and does not itself check the name or switch the page; the callers
// pass a name already found in Names, or null to clear the selection.
int select_name(db_handle tab, const char* name)
{
    return name != nullptr ? _ui_attr_modify(tab, ATTR_SELECTED_NAMES, &name, 1)
                           : _ui_attr_modify(tab, ATTR_SELECTED_NAMES, nullptr, 0);
}

// Builds the empty Labels, ItemImage and ItemHelpText (all three with
// force, which also clears ItemForegroundColors and SelectableNames) from
// the items' pages.
void fill_item_arrays(db_handle tab, bool force)
{
    const int32_t n = item_count(tab);
    // Each array from one text attribute of the pages.
    const auto build = [&](int32_t array, int32_t attribute, auto read, auto empty) {
        // Without force an array that already has entries is kept, so values given in a resource
        // win over the text of the pages.
        if (!force && _ui_attr_count(tab, array) > 0)
            return;
        // The type of the empty literal decides the element type, giving wide strings for labels
        // and help texts and narrow ones for image names.
        std::vector<decltype(empty)> values(static_cast<size_t>(n));
        // A page without the text still gets an entry, the empty string, so that entry i keeps
        // belonging to item i. If the second of three pages has no label, the result is first,
        // empty, third.
        for (int32_t i = 0; i < n; ++i) {
            const auto value = read(page_of(tab, i), attribute);
            values[i] = value != nullptr ? value : empty;
        }
        (void)_ui_attr_modify(tab, array, values.data(), n);
    };
    build(ATTR_LABELS, ATTR_LABEL, wide_text_or_null, u"");
    build(ATTR_ITEM_IMAGE, ATTR_BITMAP, text_or_null, "");
    build(ATTR_ITEM_HELP_TEXT, ATTR_HELP_TEXT, wide_text_or_null, u"");
    // Colours and selectable names were set for the old items and cannot be read back from the
    // pages, so they are cleared. An empty SelectableNames leaves the new items unrestricted.
    if (force) {
        (void)_ui_attr_modify(tab, ATTR_ITEM_FOREGROUND, nullptr, 0);
        (void)_ui_attr_modify(tab, ATTR_SELECTABLE_NAMES, nullptr, 0);
    }
}

// SelectableNames reduced to known names, in Names order.
void normalize_selectables(db_handle tab)
{
    const name_list items = names_of(tab, ATTR_NAMES);
    const name_list selectable = names_of(tab, ATTR_SELECTABLE_NAMES);
    std::vector<const char*> kept;
    for (int32_t i = 0; i < items.count; ++i) {
        // The second test keeps a name only at the position where index_in finds it, so a name
        // repeated in Names is taken once. With Names a, b, c and SelectableNames c, a, c the
        // result is a, c.
        if (index_in(selectable, items.items[i]) >= 0 && index_in(items, items.items[i]) == i)
            kept.push_back(items.items[i]);
    }
    // An equal count alone does not prove equality, as the order may differ, so the names are
    // compared one by one. When nothing changed the attribute is not written again.
    if (static_cast<int32_t>(kept.size()) == selectable.count) {
        bool same = true;
        for (int32_t i = 0; i < selectable.count && same; ++i)
            same = std::strcmp(kept[i], selectable.items[i]) == 0;
        if (same)
            return;
    }
    // The kept names point into Names, which this write leaves alone.
    (void)_ui_attr_modify(tab, ATTR_SELECTABLE_NAMES, kept.data(), static_cast<int32_t>(kept.size()));
}

bool managed(db_handle tab)
{
    return flag(tab, ATTR_MANAGED);
}

bool decorated(db_handle tab)
{
    return int_or(tab, ATTR_DECORATED, 0) != 0;
}

// Does nothing until the Tab is both decorated and managed. tab_unmanage clears the managed flag,
// so changes made after it cause no drawing here.
void redraw_decorated(db_handle tab)
{
    if (decorated(tab) && managed(tab))
        redraw(tab);
}

// ---- Creation and set-up ---------------------------------------------------------------------------

int tab_create(db_handle, db_handle tab, const char*)
{
    // An image that cannot be loaded is the image store's to report; the
    // Tab works without it.
    const int32_t place = _ui_krn_get_res_search_id(tab);
    // tab_destroy walks the same attributes with the same tests for null and empty names. The two
    // loops, and the image loops after them, have to be kept in step.
    for (int32_t attribute : std::initializer_list<int32_t>{ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR}) {
        if (const char* cursor = text_or_null(tab, attribute); cursor != nullptr && cursor[0] != 0)
            (void)_ui_image_load_cursor(cursor, place);
    }
    const name_list images = names_of(tab, ATTR_ITEM_IMAGE);
    for (int32_t i = 0; i < images.count; ++i) {
        if (images.items[i] != nullptr && images.items[i][0] != 0)
            (void)_ui_image_load(images.items[i], place);
    }
    // A Tab with no selected page has no current page, and the test keeps the error handle from
    // reaching set_sizeability.
    if (flag(tab, ATTR_COLLAPSABLE) && current_page(tab) != DB_HANDLE_ERROR)
        (void)set_sizeability(tab, current_page(tab));
    // Stored for an undecorated Tab as well; switch_decoration stores the margins anew when the
    // strip goes on or off.
    store_decoration(tab, page_margins(tab));
    return 0;
}

int tab_setup(db_handle, db_handle tab, const char*)
{
    (void)_ui_style_update_component_style_id(tab);
    (void)_ui_font_attrs_changed(tab);
    // Mnemonics are held only while the Tab is decorated. The same test guards their removal in
    // tab_pre_modify and tab_destroy, which keeps adding and removing in balance.
    if (decorated(tab))
        register_mnemonics(tab, true);
    return 0;
}

// Brings the values read from resources into a consistent state. Item arrays that fail the count
// check are emptied first, then a selection is chosen, and last the empty text arrays are rebuilt
// from the pages. That order lets a rejected Labels list be replaced by the pages' own labels.
int tab_init_resource(db_handle tab, db_handle)
{
    for (int32_t attribute : std::initializer_list<int32_t>{ATTR_LABELS, ATTR_ITEM_IMAGE, ATTR_ITEM_HELP_TEXT, ATTR_ITEM_FOREGROUND})
        if (report_resource_count(tab, attribute, ATTR_NAMES, "Tab", attribute != ATTR_LABELS))
            (void)_ui_attr_modify(tab, attribute, nullptr, 0);
    const name_list selectable = names_of(tab, ATTR_SELECTABLE_NAMES);
    bool chosen = false;
    if (selectable.count > 0) {
        // One bad entry discards the whole list, and the choice then falls back to the first item.
        // With Names a, b, c and SelectableNames c, b the Tab starts on c, because the list is not
        // yet put in Names order here.
        if (check_selectables(tab, selectable.items, selectable.count) == 0) {
            (void)select_name(tab, selectable.items[0]);
            chosen = true;
        } else {
            (void)_ui_attr_modify(tab, ATTR_SELECTABLE_NAMES, nullptr, 0);
        }
    }
    // A Tab without items gets an empty selection. In either branch, a selection given in the
    // resource is replaced.
    if (!chosen) {
        const name_list items = names_of(tab, ATTR_NAMES);
        (void)select_name(tab, items.count > 0 ? items.items[0] : nullptr);
    }
    fill_item_arrays(tab, false);
    return 0;
}

// ---- Attribute changes ---------------------------------------------------------------------------

int tab_validate(db_handle tab, int32_t attribute, const void* value, int32_t count)
{
    // Used only for the attributes whose value is a list of names; the other cases leave this
    // pointer alone and look at the count or read the value as an integer.
    const auto* names = static_cast<const char* const*>(value);
    switch (attribute) {
    case ATTR_ITEM_IMAGE:
    case ATTR_ITEM_HELP_TEXT:
    case ATTR_ITEM_FOREGROUND:
    case ATTR_LABELS:
        // Labels must match the item count exactly, while the other arrays may also be emptied.
        // With three items, Labels accepts 3 entries, and ItemImage accepts 3 or 0.
        if (count == item_count(tab) || (attribute != ATTR_LABELS && count == 0))
            return 0;
        uimsg_error(UIMSG_APPLICATION, "Number of: %s, does not match number of: %s, modifying Tab: %s",
                    attr_name(tab, attribute), attr_name(tab, ATTR_NAMES), path(tab));
        return -1;
    case ATTR_NAMES:
        // Without VisibleNames the item names are themselves the page names, so each must be a
        // child. With VisibleNames filled, page_of takes the pages from there, and an item name
        // merely has to be non-null.
        if (names_of(tab, ATTR_VISIBLE_NAMES).count == 0)
            return check_pages(tab, names, count);
        for (int32_t i = 0; i < count; ++i) {
            if (names[i] == nullptr) {
                uimsg_error(UIMSG_APPLICATION, "%s #%d is NULL modifying Tab: %s", attr_name(tab, ATTR_NAMES), i,
                            path(tab));
                return -1;
            }
        }
        return 0;
    case ATTR_VISIBLE_NAMES:
        return check_pages(tab, names, count);
    case ATTR_SELECTABLE_NAMES:
        return check_selectables(tab, names, count);
    // The page switch itself is made here, during the check, as tab_post_modify has no case for
    // SelectedNames. The outcome of select_page is ignored, so a valid name is accepted even when
    // no switch took place.
    case ATTR_SELECTED_NAMES: {
        const int32_t index = check_selection(tab, names, count);
        if (index < 0)
            return -1;
        (void)select_page(tab, index, false, false, false);
        return 0;
    }
    case ATTR_LABEL_ALIGNMENT: {
        const int32_t side = integer_of(value);
        if (side == SIDE_LEFT || side == SIDE_RIGHT || side == SIDE_TOP || side == SIDE_BOTTOM)
            return 0;
        uimsg_error(UIMSG_APPLICATION,
                    "Invalid alignment: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d), %s (%d), %s (%d)",
                    side, attr_name(tab, attribute), "UI_TOP", SIDE_TOP, "UI_BOTTOM", SIDE_BOTTOM, "UI_LEFT",
                    SIDE_LEFT, "UI_RIGHT", SIDE_RIGHT);
        return -1;
    }
    default:
        return 0;
    }
}

// Order counts, so a, b and b, a differ, and a null entry makes the lists unequal. Two empty lists
// are equal, without the names being read.
bool same_names(db_handle tab, const char* const* names, int32_t count)
{
    const name_list items = names_of(tab, ATTR_NAMES);
    if (items.count != count)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        if (names[i] == nullptr || std::strcmp(names[i], items.items[i]) != 0)
            return false;
    }
    return true;
}

// A Decorated change on a realized Tab: the new strip sizes the Tab.
int switch_decoration(db_handle tab, const void* value, int32_t count)
{
    // Size and focus are noted before the attribute is written, because the steps below change the
    // size and may move the focus.
    const ui_size before = {int_or(tab, ATTR_WIDTH, 0), int_or(tab, ATTR_HEIGHT, 0)};
    const bool had_focus = _ui_get_focus_component() == tab;
    if (_ui_attr_modify(tab, ATTR_DECORATED, value, count) == -1)
        return -1;
    // Follows the write on purpose: from here on decorated() answers with the new state, so
    // margins and sizes are worked out for the Tab as it will be.
    store_decoration(tab, page_margins(tab));
    ui_size natural{0, 0};
    ui_size minimum{0, 0};
    natural_size(tab, &natural, &minimum);
    (void)_ui_krn_set_min_size(tab, minimum.width, minimum.height);
    const bool on = integer_of(value) != 0;
    // tab_set_focus takes the focus only for a decorated Tab, so when the strip goes away a Tab
    // that held the focus passes it on.
    if (!on && had_focus)
        (void)_ui_krn_move_focus(tab, 9 << 16);
    // If the old size already equals the natural or the minimum size, it is kept: the Tab is laid
    // out again in place and only the new minimum is reported. Otherwise the natural size is
    // stored and the resize is reported. From 200 by 100 with a natural size of 200 by 130 and a
    // minimum of 80 by 60, the second branch sets 200 by 130.
    if ((before.width == natural.width && before.height == natural.height) ||
        (before.width == minimum.width && before.height == minimum.height)) {
        const ui_rect whole = {int_or(tab, ATTR_X, 0), int_or(tab, ATTR_Y, 0), before.width, before.height};
        (void)tab_resize(tab, &whole);
        (void)_ui_krn_child_min_resized(tab);
    } else {
        (void)_ui_attr_modify_int(tab, ATTR_WIDTH, natural.width);
        (void)_ui_attr_modify_int(tab, ATTR_HEIGHT, natural.height);
        (void)_ui_krn_child_resized_notify(tab);
    }
    register_mnemonics(tab, on);
    return 0;
}

int tab_pre_modify(db_handle tab, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    case ATTR_DECORATED:
        // Both sides are compared as true or false, so going from 1 to 2 is no change. On a Tab
        // that is not realized there is nothing to lay out, and the value simply goes on to be
        // stored.
        if ((integer_of(value) != 0) != decorated(tab) && is_realized(tab))
            return switch_decoration(tab, value, count);
        return 0;
    case ATTR_NAMES:
        // The old list is gone once the new one is stored, so the comparison is made now and its
        // result left in a flag, which tab_post_modify reads and clears.
        if (same_names(tab, static_cast<const char* const*>(value), count))
            (void)_ui_attr_modify_int(tab, ATTR_TAB_UNCHANGED, 1);
        return 0;
    case ATTR_LABELS:
        // Mnemonics are found by reading Labels, so the old ones must be removed while the old
        // labels are still there. labels_changed adds the new ones afterwards.
        if (decorated(tab))
            register_mnemonics(tab, false);
        return 0;
    default:
        return 0;
    }
}

void labels_changed(db_handle tab)
{
    if (!decorated(tab))
        return;
    register_mnemonics(tab, true);
    refresh_buttons(tab);
}

int tab_post_modify(db_handle tab, int32_t attribute)
{
    switch (attribute) {
    case ATTR_VISIBLE:
    case ATTR_MAPPED:
        // Looks at the other attribute of the pair: a change of Visible is reported to the parent
        // only while Mapped is off, and a change of Mapped only while Visible is off.
        if (managed(tab) && !flag(tab, attribute == ATTR_VISIBLE ? ATTR_MAPPED : ATTR_VISIBLE))
            (void)_ui_krn_child_resized_notify(tab);
        return 0;
    case ATTR_NAMES: {
        // The same names were set again, so selection, labels, images and help texts stay as they
        // are and only the restriction to selectable names is lifted. The flag is cleared at once
        // so that it cannot affect the next change.
        if (flag(tab, ATTR_TAB_UNCHANGED)) {
            (void)_ui_attr_modify_int(tab, ATTR_TAB_UNCHANGED, 0);
            (void)_ui_attr_modify(tab, ATTR_SELECTABLE_NAMES, nullptr, 0);
            return 0;
        }
        const name_list items = names_of(tab, ATTR_NAMES);
        (void)select_name(tab, items.count > 0 ? items.items[0] : nullptr);
        // Labels still holds the old items' texts at this point. Once fill_item_arrays has
        // replaced them, the old mnemonics could no longer be found and removed.
        if (decorated(tab))
            register_mnemonics(tab, false);
        fill_item_arrays(tab, true);
        labels_changed(tab);
        return 0;
    }
    case ATTR_LABELS:
        labels_changed(tab);
        return 0;
    case ATTR_REDRAW:
        refresh_buttons(tab);
        return 0;
    case ATTR_ITEM_IMAGE:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
    case ATTR_FONT_CLASS:
    case ATTR_TRUNCATE_LABEL:
        if (decorated(tab))
            refresh_buttons(tab);
        return 0;
    case ATTR_STYLE:
    case ATTR_STYLE_AWARE:
        if (decorated(tab)) {
            refresh_buttons(tab);
            // The platform entry may be null, and there is nothing to redraw before the Tab is
            // realized.
            if (tab_platform().redraw != nullptr && is_realized(tab))
                (void)tab_platform().redraw(tab);
        }
        return 0;
    case ATTR_SELECTABLE_NAMES: {
        // Comes before the list is read, so that its first entry is the first selectable item in
        // Names order. With Names a, b, c, selection a and new selectables c, b, the list becomes
        // b, c and page b is selected.
        normalize_selectables(tab);
        const name_list selectable = names_of(tab, ATTR_SELECTABLE_NAMES);
        const char* chosen = selected_name(tab);
        bool switched = false;
        // The current page is left only if it is no longer selectable. An empty list restricts
        // nothing and so never forces a switch.
        if (selectable.count > 0 && (chosen == nullptr || index_in(selectable, chosen) < 0))
            switched = select_page(tab, index_in(names_of(tab, ATTR_NAMES), selectable.items[0]), false, false,
                                   false) == 1;
        // A result of 1 means that select_page changed the page; in the other cases the strip is
        // redrawn here, since buttons may have become selectable or not.
        if (!switched)
            redraw_decorated(tab);
        return 0;
    }
    case ATTR_SENSITIVE:
    case ATTR_ALIGNMENT:
    case ATTR_ITEM_FOREGROUND:
        redraw_decorated(tab);
        return 0;
    case ATTR_WRAP:
        if (decorated(tab) && is_realized(tab)) {
            // The scroll bar exists only for a strip that does not wrap. The Tab is then resized
            // to its present size, which runs the layout again without changing its outer bounds.
            if (flag(tab, ATTR_WRAP))
                destroy_scroll_bar(tab);
            else
                create_scroll_bar(tab, true);
            const ui_size size = {int_or(tab, ATTR_WIDTH, 0), int_or(tab, ATTR_HEIGHT, 0)};
            (void)_ui_krn_child_resize(tab, &size);
            redraw(tab);
        }
        return 0;
    case ATTR_LABEL_ALIGNMENT:
        if (decorated(tab) && managed(tab)) {
            // The rectangle starts at 0, 0 because this layout is relative to the Tab itself,
            // whereas switch_decoration hands tab_resize the Tab's own X and Y.
            const ui_rect whole = {0, 0, int_or(tab, ATTR_WIDTH, 0), int_or(tab, ATTR_HEIGHT, 0)};
            layout_button_rows(tab, whole);
            layout_pages(tab, whole);
            redraw(tab);
        }
        return 0;
    // A new page list starts the Tab over: items and selection are cleared, and with no items left
    // fill_item_arrays empties the arrays that depended on them. Names then has to be set again to
    // get buttons.
    case ATTR_VISIBLE_NAMES:
        (void)_ui_attr_modify(tab, ATTR_NAMES, nullptr, 0);
        (void)_ui_attr_modify(tab, ATTR_SELECTED_NAMES, nullptr, 0);
        fill_item_arrays(tab, true);
        return 0;
    default:
        return 0;
    }
}

int tab_modify(db_handle tab, int32_t attribute, const void* value, int32_t count)
{
    return _ui_genclass_modify(tab, attribute, value, count, tab_validate, tab_pre_modify, tab_post_modify,
                               tab_platform_modify_notify);
}

// ---- Mnemonics, focus and the end of life -----------------------------------------------------------

char16_t mnemonic_of(const char16_t* label)
{
    // Returns 0 both for a null label and for one without a mnemonic, and callers treat 0 as
    // "none".
    char16_t character = 0;
    return label != nullptr && _ui_text_find_mnemonic(label, &character) >= 0 ? character : 0;
}

// Characters compare by their mnemonic key codes (upper-cased); the
// method may be handed either the character or its key code.
int32_t mnemonic_key(int32_t key)
{
    // A character sits in the low 16 bits and a key number in the high 16. With 65 in the low
    // half, 65 is looked up. With an empty low half and 1089 in the high half, 1089 - 1024 gives
    // 65 again. A high number below 1024 is not converted, and 0 is looked up.
    const int32_t number = (key >> 16) & 0xFFFF;
    return _ui_krn_mnemonic_code((key & 0xFFFF) == 0 && number >= 1024 ? number - 1024 : key & 0xFFFF);
}

int tab_mnemonic(db_handle tab, int32_t key)
{
    const int32_t wanted = mnemonic_key(key);
    const char16_t* const* labels = nullptr;
    // A failed retrieve gives a negative count, which is treated as no labels.
    const int32_t n = std::max(0, _ui_attr_retrieve(tab, ATTR_LABELS, &labels));
    if (n == 0 || labels == nullptr)
        return 0;
    // When the selected item has the wanted mnemonic, the search starts just after it, so pressing
    // the key repeatedly steps through the items that share it. With four items, matches at 0, 2
    // and 3 and item 2 selected, the order tried is 3, 0, 1, 2; from item 3 the start wraps round
    // to 0.
    const int32_t selected = selected_index(tab, ATTR_NAMES);
    int32_t start = 0;
    if (selected >= 0 && selected < n && mnemonic_of(labels[selected]) != 0 && mnemonic_key(mnemonic_of(labels[selected])) == wanted)
        start = selected + 1;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = (start + k) % n;
        if (i == selected || mnemonic_of(labels[i]) == 0 || mnemonic_key(mnemonic_of(labels[i])) != wanted || !item_selectable(tab, i, true))
            continue;
        // If select_page declines, the search goes on with the next match. The method returns 1
        // only when a page was really switched.
        if (select_page(tab, i, true, true, true) == 1)
            return 1;
    }
    return 0;
}

// Without a strip there is nothing in the Tab to take the focus, and 0 is returned.
int tab_set_focus(db_handle tab)
{
    if (decorated(tab) && is_realized(tab) && tab_platform().focus != nullptr)
        return tab_platform().focus(tab);
    return 0;
}

// A Tab's pages travel in the trail by name: the selected page of Select,
// the page under the pointer of RButtonArm and of the drag-and-drop steps.
int tab_write_trail_data(db_handle tab, int32_t action)
{
    // tab_read_trail_data has to pair each action with the same kind of data as here, or a
    // recorded step could not be read back. An action not listed goes to the saved superclass
    // method, and -1 is returned if there is none.
    switch (action) {
    case UI_ACTION_SELECT:
        return uitrl::_ui_trl_put_selected_names(tab);
    case UI_ACTION_R_BUTTON_ARM:
        return uitrl::_ui_trl_put_entered_item(tab);
    case UI_ACTION_DRAG:
        return uitrl::_ui_trl_put_drag_item(tab);
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_ENTER:
        return uitrl::_ui_trl_put_drop_item(tab);
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_LEAVE:
        return uitrl::_ui_trl_put_drag_over_item(tab);
    default:
        return tab_superclass().write_trail_data != nullptr ? tab_superclass().write_trail_data(tab, action) : -1;
    }
}

int tab_read_trail_data(db_handle tab, int32_t action, const char16_t* data)
{
    switch (action) {
    case UI_ACTION_SELECT:
        return uitrl::_ui_trl_get_selected_names(tab, action, data);
    case UI_ACTION_R_BUTTON_ARM:
        return uitrl::_ui_trl_get_entered_item(tab, action, data);
    case UI_ACTION_DRAG:
        return uitrl::_ui_trl_get_drag_item(tab, action, data);
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_ENTER:
        return uitrl::_ui_trl_get_drop_item(tab, action, data);
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_LEAVE:
        return uitrl::_ui_trl_get_drag_over_item(tab, action, data);
    default:
        // Without a superclass method the answer here is 0, whereas the writing side returns -1.
        return tab_superclass().read_trail_data != nullptr ? tab_superclass().read_trail_data(tab, action, data) : 0;
    }
}

int tab_unmanage(db_handle tab)
{
    // The animation ends before the flags are reset, so that it does not run on in an unmanaged
    // Tab.
    stop_animation(tab);
    (void)_ui_attr_modify_int(tab, ATTR_MANAGED, 0);
    (void)_ui_attr_modify_int(tab, ATTR_RESIZED, 0);
    (void)_ui_attr_modify_int(tab, ATTR_INIT_WIDTH, -1);
    (void)_ui_attr_modify_int(tab, ATTR_INIT_HEIGHT, -1);
    return 0;
}

int tab_unrealize(db_handle tab)
{
    if (!is_realized(tab))
        return 0;
    stop_animation(tab);
    int result = 0;
    // Children go before the Tab's own platform parts. A failing child is remembered in the result
    // but does not stop the loop, so the rest are still released. The walk asks for the next key
    // after unrealizing the child, which therefore must leave the child's key in place.
    for (db_handle child = db_first_subkey(tab); child != DB_HANDLE_ERROR; child = db_next_subkey(tab, child)) {
        if (_ui_krn_unrealize(child) == -1)
            result = -1;
    }
    if (tab_platform().destroy != nullptr && tab_platform().destroy(tab) == -1)
        result = -1;
    (void)_ui_attr_modify_ptr(tab, ATTR_CLASS_PARTS, nullptr);
    return result;
}

int tab_destroy(db_handle tab)
{
    int result = 0;
    if (is_realized(tab)) {
        stop_animation(tab);
        if (tab_platform().destroy != nullptr && tab_platform().destroy(tab) == -1)
            result = -1;
    }
    // Needs the labels to find the mnemonics, so it has to come before the generic destroy at the
    // end.
    if (decorated(tab))
        register_mnemonics(tab, false);
    for (int32_t attribute : std::initializer_list<int32_t>{ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR}) {
        if (const char* name = text_or_null(tab, attribute); name != nullptr && name[0] != 0)
            (void)_ui_image_destroy_sysdep_by_name(name);
    }
    const name_list images = names_of(tab, ATTR_ITEM_IMAGE);
    for (int32_t i = 0; i < images.count; ++i) {
        if (images.items[i] != nullptr && images.items[i][0] != 0)
            (void)_ui_image_destroy_sysdep_by_name(images.items[i]);
    }
    // Runs last, because the steps above still read the Tab's attributes. An earlier platform
    // failure does not prevent it but is kept in the result.
    if (_ui_genclass_destroy(tab) == -1)
        result = -1;
    return result;
}

} // namespace

// ---- Shared helpers ----------------------------------------------------------------------------------

int32_t _ui_attr_find_string(db_handle component, int32_t attribute, const char* text)
{
    // Works for components of other kinds too, so it first asks whether the attribute is held at
    // all; a missing attribute and a null text both give -1.
    if (text == nullptr || !holds(component, attribute))
        return -1;
    return index_in(names_of(component, attribute), text);
}

// Adds the mnemonics when the flag is exactly 1 and removes them for other values. It makes one
// call per label that has a mnemonic, so two labels sharing a letter cause two calls, and a later
// removal repeats the same two as long as Labels is unchanged.
int _ui_register_label_mnemonics(db_handle component, int32_t flag_value)
{
    const char16_t* const* labels = nullptr;
    const int32_t n = holds(component, ATTR_LABELS) ? _ui_attr_retrieve(component, ATTR_LABELS, &labels) : 0;
    for (int32_t i = n - 1; i >= 0 && labels != nullptr; --i) {
        const char16_t character = mnemonic_of(labels[i]);
        if (character == 0)
            continue;
        if (flag_value == 1)
            (void)_ui_krn_add_mnemonic(component, character);
        else
            (void)_ui_krn_remove_mnemonic(component, character);
    }
    return 0;
}

namespace tab {

// One record shared by all Tabs, filled by _ui_tab_get_methods. It starts zeroed, and the trail
// data methods test its pointers before they call through them.
tab_saved_methods& tab_superclass()
{
    static tab_saved_methods s_saved{};
    return s_saved;
}

int32_t item_count(db_handle tab)
{
    return names_of(tab, ATTR_NAMES).count;
}

const char* selected_name(db_handle tab)
{
    const name_list selected = names_of(tab, ATTR_SELECTED_NAMES);
    return selected.count > 0 ? selected.items[0] : nullptr;
}

int32_t selected_index(db_handle tab, int32_t list_attribute)
{
    return index_in(names_of(tab, list_attribute), selected_name(tab));
}

// With no SelectableNames the answer is true before the index is looked at, so callers must pass a
// valid index themselves. With a list, an index out of range gives false. A Tab that is not
// sensitive refuses every item, but only if the caller asks for that test.
bool item_selectable(db_handle tab, int32_t index, bool with_sensitive)
{
    if (with_sensitive && !flag(tab, ATTR_SENSITIVE))
        return false;
    const name_list selectable = names_of(tab, ATTR_SELECTABLE_NAMES);
    if (selectable.count == 0)
        return true;
    const name_list items = names_of(tab, ATTR_NAMES);
    return index >= 0 && index < items.count && index_in(selectable, items.items[index]) >= 0;
}

// Pages come from VisibleNames if it has entries, otherwise from Names. With Names a, b and
// VisibleNames p, q, index 1 gives the page q; with VisibleNames empty it gives b. An index of -1,
// as for no selection, gives the error handle.
db_handle page_of(db_handle tab, int32_t index)
{
    const name_list pages = names_of(tab, ATTR_VISIBLE_NAMES);
    const name_list items = pages.count > 0 ? pages : names_of(tab, ATTR_NAMES);
    if (index < 0 || index >= items.count || items.items[index] == nullptr)
        return DB_HANDLE_ERROR;
    return db_subkey_by_name(tab, items.items[index]);
}

db_handle current_page(db_handle tab)
{
    return page_of(tab, selected_index(tab, ATTR_NAMES));
}

// Climbs the database parents of the component until it meets the Tab, the device or the end of
// the chain. The Tab does not lie inside itself, since only parents are compared.
bool lies_inside(db_handle tab, db_handle component)
{
    const db_handle device = _ui_krn_get_device(tab);
    for (db_handle at = component; at != DB_HANDLE_ERROR && at != device;) {
        const db_handle parent = _ui_krn_get_db_parent(at);
        if (parent == tab)
            return true;
        // A key that is its own parent would otherwise keep the loop running for ever.
        if (parent == at)
            return false;
        at = parent;
    }
    return false;
}

void register_mnemonics(db_handle tab, bool add)
{
    (void)_ui_register_label_mnemonics(tab, add ? 1 : 0);
}

} // namespace tab

int _ui_tab_get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                        ui_krn_inst_methods* methods)
{
    static const comp::class_record record = {
        .private_attrs = s_tab_private_attrs,
        .defaults = s_tab_class_defaults,
        .application_attrs = s_tab_appl_attrs,
        .dependencies = s_tab_dependencies,
        .operations = s_tab_operations,
        .item_attrs = s_tab_item_attrs,
        .trail_actions = s_tab_trail_actions,
    };
    // Done before anything is installed, so a failed registration leaves the method tables and the
    // saved superclass methods untouched.
    if (comp::register_class_record("_ui_tab_get_methods", class_key, record) != 0)
        return -1;
    // Must come before the assignments below. Saved later, these pointers would be the Tab's own
    // methods, and the fallback in tab_write_trail_data would call itself without end.
    tab_superclass() = {methods->do_operation, methods->write_trail_data, methods->read_trail_data,
                    methods->parent_draw_background};
    // Entries not assigned here keep the values the caller passed in, so the Tab inherits those
    // methods unchanged.
    class_methods->init_resource = tab_init_resource;
    setup_methods->init_instance = tab_setup;
    setup_methods->create_platform = tab_create;
    methods->modify = tab_modify;
    methods->do_operation = tab_do_operation;
    methods->unmanage = tab_unmanage;
    methods->destroy = tab_destroy;
    methods->refresh_colors = tab_refresh_colors;
    methods->resize = tab_resize;
    methods->set_focus = tab_set_focus;
    methods->mnemonic = tab_mnemonic;
    methods->get_size = tab_get_size;
    methods->get_nursery = tab_get_nursery;
    methods->child_resized = tab_child_resized;
    methods->child_min_resized = tab_child_min_resized;
    methods->unrealize = tab_unrealize;
    methods->parent_draw_background = tab_parent_draw_background;
    methods->draw_foreground = tab_draw_foreground;
    methods->write_trail_data = tab_write_trail_data;
    methods->read_trail_data = tab_read_trail_data;
    return 0;
}
