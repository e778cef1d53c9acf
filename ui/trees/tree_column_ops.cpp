// This module implements the attribute-list front ends of the Tree's
// column operations (ColumnModify, ColumnInquire, InsertColumns), the
// column selection kept in _SelectedColumns, and the Tree's operation
// entry for the column and sash operations; every other operation goes to
// the superclass.
#include <algorithm>
#include <cstring>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_validate.h"
#include "ui/trees/internal/tree_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace tree {

namespace {

// A marker accepted in width arguments; describe and tree_insert_columns turn it into -1 before it
// reaches a column description.
constexpr int32_t WIDTH_TO_TITLE = -32768;

// A component found under the name counts only if it is a menu pane; one of another class gives
// the same DB_HANDLE_ERROR as an unknown name.
db_handle menu_named(db_handle tree, const char* name)
{
    const db_handle device = _ui_krn_get_device(tree);
    if (device == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    const db_handle menu = krn_find_in_device_hash(device, name);
    return menu != DB_HANDLE_ERROR && krn_get_class_id(menu) == KRN_CLASS_MENU_PANE ? menu : DB_HANDLE_ERROR;
}

// A menu attribute's value: none for an empty name; -1 when not found.
int menu_of(db_handle tree, const char* name, db_handle* menu)
{
    // *menu is DB_HANDLE_ERROR both for an empty name and for one that is not found; the return
    // value alone tells clearing a menu from a failure.
    if (name == nullptr || name[0] == 0) {
        *menu = DB_HANDLE_ERROR;
        return 0;
    }
    *menu = menu_named(tree, name);
    if (*menu != DB_HANDLE_ERROR)
        return 0;
    uimsg_error(UIMSG_APPLICATION, "Tree: Dialog %s has no MenuPane named %s", path(_ui_krn_get_device(tree)), name);
    return -1;
}

// Alignments 0, 1 and 2 become justify values 1, 3 and 2, and justify_to_alignment reverses this.
// An alignment outside that range becomes 1.
int32_t alignment_to_justify(int32_t alignment)
{
    return alignment == 1 ? 3 : alignment == 2 ? 2 : 1;
}

int32_t justify_to_alignment(int32_t justify)
{
    return justify == 2 ? 2 : justify == 3 ? 1 : 0;
}

std::vector<int32_t> selected_columns(db_handle tree)
{
    const void* items = nullptr;
    const int32_t count = array_of(tree, ATTR_SELECTED_COLUMNS, &items);
    const auto* numbers = static_cast<const int32_t*>(items);
    // The numbers are copied, so that callers can edit them freely; the attribute changes when
    // store_selected_columns writes the list back.
    return std::vector<int32_t>(numbers, numbers + count);
}

void store_selected_columns(db_handle tree, const std::vector<int32_t>& numbers)
{
    (void)_ui_attr_modify(tree, ATTR_SELECTED_COLUMNS, numbers.empty() ? nullptr : numbers.data(),
                          static_cast<int32_t>(numbers.size()));
}

// _Selected of one column: 0, or -1 when policy 2 forbids clearing it.
int select_column(db_handle tree, int32_t number, bool on)
{
    std::vector<int32_t> numbers = selected_columns(tree);
    const auto at = std::find(numbers.begin(), numbers.end(), number);
    // Already in the wanted state. Because this comes before the policy test, clearing a column
    // that is not selected succeeds under policy 2 as well.
    if ((at != numbers.end()) == on)
        return 0;
    const int32_t policy = int_or(tree, ATTR_COLUMN_SELECTION_POLICY, 0);
    if (on) {
        // With 1 and 4 selected, adding 3 gives 1, 3, 4, or just 3 under policy 2. upper_bound
        // needs the stored numbers in ascending order, and inserting at its result keeps them so.
        if (numbers.empty() || policy == 2)
            numbers.assign(1, number);
        else
            numbers.insert(std::upper_bound(numbers.begin(), numbers.end(), number), number);
    } else {
        if (policy == 2)
            return -1;
        numbers.erase(at);
    }
    store_selected_columns(tree, numbers);
    return 0;
}

int rename_column(db_handle tree, uiTreeData* data, TreeColumn* column, const char* name)
{
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "Tree: Column name is NULL for %s", path(tree));
        return -1;
    }
    TreeColumn* other = find_column(data, name);
    // The name is already the column's own. This must come before the duplicate test, or giving a
    // column its present name would be refused.
    if (other == column)
        return 0;
    if (other != nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Tree: %s already contains a column named %s", path(tree), name);
        return -1;
    }
    // Copied before the old name is freed, so a failed copy leaves the column with its name.
    char* copy = cstr_dup(name);
    if (copy == nullptr)
        return -1;
    freemem(column->name);
    column->name = copy;
    return 0;
}

// Carries out a description: create (1) or modify (2); 0 or -1.
int tree_modify_column(db_handle tree, uiTreeData* data, TreeColumnDesc* desc)
{
    if (desc->name == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "tree_modify_column: Column name is NULL");
        return -1;
    }
    if (desc->name[0] == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "tree_modify_column: Illegal zero length column name");
        return -1;
    }
    // Compared with the state after the change to see whether the attribute pane came or went.
    // When its last visible column goes, a sash at 60 percent is saved in the attribute and set to
    // 100; when a column shows again, the 60 is read back. Without a saved value it becomes 50.
    const bool showed = has_visible_attribute_column(data);
    const int done = desc->action == CDESC_CREATE ? _ui_tree_col_create(data, desc) : _ui_tree_col_modify(data, desc);
    const bool shows = has_visible_attribute_column(data);
    if (showed && !shows) {
        (void)_ui_attr_modify_int(tree, ATTR_TREE_INITIAL_SASH_PERCENT, data->sash_percent);
        data->sash_percent = 100;
    } else if (!showed && shows && data->sash_percent == 100) {
        data->sash_percent = int_or(tree, ATTR_TREE_INITIAL_SASH_PERCENT, 50);
    }
    // The panes split anew when the attribute pane came or went.
    if (showed != shows && is_realized(data) && !tree_batched(data))
        (void)tree_layout_again(data);
    return done == 1 ? 0 : -1;
}

// One scalar attribute of a column description; 1 taken, 0 not a
// description attribute, -1 refused.
int describe(db_handle tree, int32_t attribute, ui_attr_slot value, TreeColumnDesc* desc)
{
    // Fills in the description and its mask without touching any column. A title is stored as a
    // pointer, not copied, so its text must last until the description is carried out. A null
    // label becomes an empty title.
    switch (attribute) {
    case ATTR_LABEL: {
        const auto* title = reinterpret_cast<const char16_t*>(static_cast<intptr_t>(value));
        desc->title = title != nullptr ? title : u"";
        desc->mask |= CDESC_TITLE;
        return 1;
    }
    case ATTR_LABEL_MSG_ID: {
        const char16_t* title = _ui_krn_text_of_message(int_arg(value));
        if (title == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "Cannot find message id %08x whilst modifying component: %s",
                        static_cast<uint32_t>(int_arg(value)), path(tree));
            return -1;
        }
        desc->title = title;
        desc->mask |= CDESC_TITLE;
        return 1;
    }
    case ATTR_VISIBLE:
        desc->visible = int_arg(value);
        desc->mask |= CDESC_VISIBLE;
        return 1;
    case ATTR_WIDTH:
        desc->width = int_arg(value) == WIDTH_TO_TITLE ? -1 : int_arg(value);
        desc->mask |= CDESC_WIDTH;
        return 1;
    case ATTR_ALIGNMENT:
        desc->justify = alignment_to_justify(int_arg(value));
        desc->mask |= CDESC_JUSTIFY;
        return 1;
    case ATTR_RESIZEABLE:
        desc->resizable = int_arg(value);
        desc->mask |= CDESC_RESIZABLE;
        return 1;
    case ATTR_SORT_ARROW:
        // Checked before anything is stored; a refused value makes both callers give up the whole
        // operation.
        if (_ui_krn_validate_int(ATTR_SORT_ARROW, int_arg(value)) != 0)
            return -1;
        desc->sort_arrow = int_arg(value);
        desc->mask |= CDESC_SORT_ARROW;
        return 1;
    case ATTR_FOREGROUND:
        desc->foreground = int_arg(value);
        desc->mask |= CDESC_FOREGROUND;
        return 1;
    case ATTR_BACKGROUND:
        desc->background = int_arg(value);
        desc->mask |= CDESC_BACKGROUND;
        return 1;
    default:
        return 0;
    }
}

} // namespace

int tree_column_modify(db_handle tree, const char* name, const intptr_t* list)
{
    uiTreeData* data = tree_data(tree);
    if (data == nullptr)
        return -1;
    // Attributes that describe the column are gathered here and carried out together after the
    // loop. A new name or selection takes effect at once inside the loop, so it stays in force
    // when a later attribute is refused, while the gathered ones are dropped.
    TreeColumnDesc desc{};
    desc.name = name;
    desc.action = CDESC_MODIFY;
    const ui_attr_slot* cursor = reinterpret_cast<const ui_attr_slot*>(list);
    int error = 0;
    for (;;) {
        const int32_t attribute = _ui_krn_next_attr("ColumnModify", tree, &cursor, &error);
        if (attribute == 0)
            break;
        const ui_attr_slot value = *cursor++;
        const int described = describe(tree, attribute, value, &desc);
        if (described == -1)
            return -1;
        if (described == 1)
            continue;
        TreeColumn* column = find_column(data, desc.name);
        switch (attribute) {
        case ATTR_POPUP_MENU:
        case ATTR_CHILD_MENU: {
            db_handle menu = DB_HANDLE_ERROR;
            if (menu_of(tree, text_arg(value), &menu) == -1)
                return -1;
            (attribute == ATTR_POPUP_MENU ? desc.popup_menu : desc.child_menu) = menu;
            desc.mask |= attribute == ATTR_POPUP_MENU ? CDESC_POPUP_MENU : CDESC_CHILD_MENU;
            continue;
        }
        case ATTR_NAME:
            if (column == nullptr) {
                uimsg_error(UIMSG_UI_INTERNAL, "_ui_tree_col_modify: Column <%s> not found", name);
                return -1;
            }
            if (rename_column(tree, data, column, text_arg(value)) == -1)
                return -1;
            // The old name no longer finds the column, so the lookups for the attributes that
            // follow, and the final modify, have to go by the new one.
            desc.name = column->name;
            continue;
        case ATTR_SELECTED:
            if (column == nullptr) {
                uimsg_error(UIMSG_UI_INTERNAL, "_ui_tree_col_modify: Column <%s> not found", name);
                return -1;
            }
            if (select_column(tree, column_number(data, column), int_arg(value) != 0) == -1)
                return -1;
            continue;
        default:
            uimsg_error(UIMSG_APPLICATION, "Tree ColumnModify: Cannot modify %s", _ui_krn_attr_name(tree, attribute));
            return -1;
        }
    }
    // A failure in walking the list is noticed here, after the loop has ended, and the gathered
    // description is then not carried out.
    if (error != 0)
        return -1;
    // An empty mask means that the list held nothing, or just a name or selection already dealt
    // with.
    return desc.mask != 0 ? tree_modify_column(tree, data, &desc) : 0;
}

int tree_column_inquire(db_handle tree, const char* name, const intptr_t* list)
{
    uiTreeData* data = tree_data(tree);
    if (data == nullptr)
        return -1;
    TreeColumn* column = find_column(data, name);
    if (column == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "_ui_tree_col_modify: Column <%s> not found", name != nullptr ? name : "");
        return -1;
    }
    const bool is_tree = (column->flags & COLUMN_TREE) != 0;
    const ui_attr_slot* cursor = reinterpret_cast<const ui_attr_slot*>(list);
    int error = 0;
    for (;;) {
        const int32_t attribute = _ui_krn_next_attr("ColumnInquire", tree, &cursor, &error);
        if (attribute == 0)
            break;
        const ui_attr_slot address = *cursor++;
        auto* integer = out_arg<int32_t>(address);
        switch (attribute) {
        // Texts go out as new copies, an empty one if there is no title, so that the caller can
        // free the result in each case without harming the column.
        case ATTR_LABEL:
            *out_arg<char16_t*>(address) = wcstr_dup(column->title != nullptr ? column->title : u"");
            break;
        case ATTR_HELP_TEXT:
            *out_arg<char16_t*>(address) = wcstr_dup(u"");
            break;
        case ATTR_NAME:
            *out_arg<char*>(address) = cstr_dup(column->name);
            break;
        case ATTR_POPUP_MENU:
        case ATTR_CHILD_MENU: {
            // Held by reference: a handle that is no longer a menu pane is reset in the column
            // itself, so this inquiry can change the column. The caller then gets an empty name.
            db_handle& menu = attribute == ATTR_POPUP_MENU ? column->popup_menu : column->child_menu;
            if (menu != DB_HANDLE_ERROR && krn_get_class_id(menu) != KRN_CLASS_MENU_PANE)
                menu = DB_HANDLE_ERROR;
            const char* menu_name = menu != DB_HANDLE_ERROR ? _ui_krn_get_name(menu) : nullptr;
            *out_arg<char*>(address) = cstr_dup(menu_name != nullptr ? menu_name : "");
            break;
        }
        // The tree column counts as visible whatever its flag says.
        case ATTR_VISIBLE:
            *integer = is_tree || (column->flags & COLUMN_VISIBLE) != 0 ? 1 : 0;
            break;
        case ATTR_WIDTH:
            *integer = column->chars;
            break;
        case ATTR_ALIGNMENT:
            *integer = justify_to_alignment(column->justify);
            break;
        case ATTR_RESIZEABLE:
            *integer = (column->flags & COLUMN_RESIZABLE) != 0 ? 1 : 0;
            break;
        case ATTR_FOREGROUND:
            *integer = column->foreground;
            break;
        case ATTR_BACKGROUND:
            *integer = column->background;
            break;
        case ATTR_SORT_ARROW:
            *integer = column->sort_arrow;
            break;
        case ATTR_SELECTED: {
            const std::vector<int32_t> numbers = selected_columns(tree);
            *integer = std::find(numbers.begin(), numbers.end(), column_number(data, column)) != numbers.end() ? 1 : 0;
            break;
        }
        case ATTR_INDEX:
            *integer = is_tree ? -1 : column_number(data, column);
            break;
        case ATTR_RECTANGLE: {
            auto* rect = out_arg<int32_t>(address);
            // The caller supplies room for four integers: left, top, width and height. They are
            // zeroed first, so a tree that is not managed yields an empty rectangle.
            std::fill(rect, rect + 4, 0);
            if (!is_managed(tree))
                break;
            const int32_t top = int_or(tree, ATTR_TOP_DECOR, 0);
            const int32_t left = int_or(tree, ATTR_LEFT_DECOR, 0);
            // Attribute columns are placed from the sash and shifted left by attr_offset: with the
            // sash at 200, an offset of 30 and a column_left of 50, the result is 220. The tree
            // column starts at the left decoration.
            rect[0] = is_tree ? left : data->sash_position - data->attr_offset + column_left(data, column);
            rect[1] = top;
            rect[2] = is_tree ? data->tree_width : column->pixels;
            rect[3] = int_or(tree, ATTR_LIST_ITEM_HEIGHT, 0) - top;
            break;
        }
        default:
            uimsg_error(UIMSG_APPLICATION, "Tree ColumnInquire: Cannot inquire %s",
                        _ui_krn_attr_name(tree, attribute));
            return -1;
        }
    }
    return error;
}

int tree_insert_columns(db_handle tree, const char* relative, int32_t count, const char* const* names,
                        const intptr_t* list)
{
    uiTreeData* data = tree_data(tree);
    if (data == nullptr || count <= 0 || names == nullptr)
        return -1;
    const char* list_name = _ui_krn_attr_name(tree, ATTR_COLUMN_NAMES);
    // The names are checked before the list is read or a column is created, so a null name or one
    // already in use leaves the tree unchanged.
    for (int32_t i = 0; i < count; ++i) {
        if (names[i] == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "Tree InsertColumns: %s [%d] is NULL, modifying Tree: %s", list_name, i,
                        path(tree));
            return -1;
        }
        if (find_column(data, names[i]) != nullptr) {
            uimsg_error(UIMSG_APPLICATION, "Tree InsertColumns: %s already contains \"%s\", modifying Tree: %s",
                        path(tree), names[i], path(tree));
            return -1;
        }
    }
    int32_t after = 1;
    const char16_t* const* labels = nullptr;
    const int32_t* widths = nullptr;
    const int32_t* visibilities = nullptr;
    const int32_t* resizables = nullptr;
    TreeColumnDesc single{};
    const ui_attr_slot* cursor = reinterpret_cast<const ui_attr_slot*>(list);
    int error = 0;
    for (;;) {
        const int32_t attribute = _ui_krn_next_attr("InsertColumns", tree, &cursor, &error);
        if (attribute == 0)
            break;
        // These four attributes take two slots, a count and an address, where the others take one.
        // The cursor must move by the right number, or the rest of the list would be misread.
        if (attribute == ATTR_COLUMN_LABELS || attribute == ATTR_COLUMN_WIDTHS ||
            attribute == ATTR_COLUMN_VISIBILITIES || attribute == ATTR_COLUMN_RESIZABLES) {
            const int32_t items = int_arg(cursor[0]);
            const auto* array = reinterpret_cast<const void*>(static_cast<intptr_t>(cursor[1]));
            cursor += 2;
            // The loop below indexes the arrays by the position of the name, so their lengths must
            // agree with the names.
            if (items != count) {
                uimsg_error(UIMSG_APPLICATION, "Tree InsertColumns: Number of: %s, does not match number of: %s, for Tree: %s",
                            _ui_krn_attr_name(tree, attribute), list_name, path(tree));
                return -1;
            }
            if (attribute == ATTR_COLUMN_LABELS)
                labels = static_cast<const char16_t* const*>(array);
            else if (attribute == ATTR_COLUMN_WIDTHS)
                widths = static_cast<const int32_t*>(array);
            else if (attribute == ATTR_COLUMN_VISIBILITIES)
                visibilities = static_cast<const int32_t*>(array);
            else
                resizables = static_cast<const int32_t*>(array);
            continue;
        }
        const ui_attr_slot value = *cursor++;
        if (attribute == ATTR_RELATIVE_PLACEMENT) {
            after = int_arg(value);
            continue;
        }
        const int described = describe(tree, attribute, value, &single);
        if (described == -1)
            return -1;
        if (described == 0) {
            uimsg_error(UIMSG_APPLICATION, "Tree InsertColumns: Cannot modify %s", _ui_krn_attr_name(tree, attribute));
            return -1;
        }
    }
    if (error != 0)
        return -1;
    const int32_t resizable_default = int_or(tree, ATTR_RESIZABLE_COLS, 1);
    int result = 0;
    for (int32_t k = 0; k < count; ++k) {
        // After: from the last to the first, each right after the relative
        // column; before: from the first to the last, each before it.
        const int32_t i = after != 0 ? count - 1 - k : k;
        // A lone column starts from the scalar attributes in the list. With several, each starts
        // from an empty description and takes its values from the arrays and defaults.
        TreeColumnDesc desc = count == 1 ? single : TreeColumnDesc{};
        desc.name = names[i];
        desc.action = CDESC_CREATE;
        // A scalar value given for a lone column wins over the array, and the array over the
        // default. Resizability follows the same order.
        if ((desc.mask & CDESC_VISIBLE) == 0) {
            desc.visible = visibilities != nullptr ? visibilities[i] : 1;
            desc.mask |= CDESC_VISIBLE;
        }
        if ((desc.mask & CDESC_RESIZABLE) == 0) {
            desc.resizable = resizables != nullptr ? resizables[i] : resizable_default;
            desc.mask |= CDESC_RESIZABLE;
        }
        // Here the array wins instead: labels and widths replace a scalar title or width already
        // in the description.
        if (labels != nullptr) {
            desc.title = labels[i] != nullptr ? labels[i] : u"";
            desc.mask |= CDESC_TITLE;
        }
        if (widths != nullptr) {
            desc.width = widths[i] == WIDTH_TO_TITLE ? -1 : widths[i];
            desc.mask |= CDESC_WIDTH;
        }
        if (relative != nullptr && relative[0] != 0) {
            desc.relative = relative;
        }
        desc.mask |= CDESC_RELATIVE;
        if (after == 0)
            desc.mask |= CDESC_BEFORE;
        // A failure does not stop the loop: the other columns are still tried, those created stay,
        // and the result is -1.
        if (tree_modify_column(tree, data, &desc) == -1)
            result = -1;
    }
    return result;
}

namespace {

// The masks that the pair form of the column operations takes. They are compared as whole values,
// so two masks joined in one slot match no entry and the operation is refused.
constexpr struct {
    uint32_t mask;
    const char* name;
} kColumnMasks[] = {
    {CDESC_TITLE, "UI_TREE_COLUMN_TITLE"},
    {CDESC_WIDTH, "UI_TREE_COLUMN_WIDTH"},
    {CDESC_VISIBLE, "UI_TREE_COLUMN_VISIBLE"},
    {CDESC_JUSTIFY, "UI_TREE_COLUMN_JUSTIFY"},
};

const char* column_mask_name(intptr_t mask)
{
    for (const auto& known : kColumnMasks) {
        if (static_cast<intptr_t>(known.mask) == mask)
            return known.name;
    }
    return nullptr;
}

int tree_inquire_column(uiTreeData* data, TreeColumnDesc* desc)
{
    if (desc->name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "tree_inquire_column: Column name is NULL");
        return -1;
    }
    if (desc->name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "tree_inquire_column: Illegal zero length column name");
        return -1;
    }
    // Without an attribute window the inquiry is answered with a notice and -1, before any column
    // is looked at.
    if ((data->flags & TREE_ATTRIBUTE_WINDOW) == 0) {
        uimsg_info(UIMSG_APPLICATION, "tree_inquire_column: No attribute window - Ignored");
        return -1;
    }
    return _ui_tree_col_inquire(data, desc) == 1 ? 0 : -1;
}

} // namespace

// Serves create, modify and inquire for lists of mask and value pairs. The first pass checks the
// masks and, except for inquire, collects the values; create and modify then go through
// tree_modify_column. Inquire asks for the collected masks at once and writes the answers out in a
// second pass.
int tree_obsolete_column(db_handle tree, int32_t action, const char* name, const ui_attr_slot* pairs)
{
    uiTreeData* data = tree_data(tree);
    if (data == nullptr)
        return -1;
    const char* form = action == CDESC_MODIFY ? "UI_tree_modify_attr_col_Op" : "UI_tree_inquire_attr_col_Op";
    const char* instead = action == CDESC_MODIFY ? "UI_column_modify_Op" : "UI_column_inquire_Op";
    TreeColumnDesc desc{};
    desc.name = name;
    desc.action = action;
    // No pair can set resizability, since its mask is not in the table, so a new column takes the
    // tree's default.
    if (action == CDESC_CREATE) {
        desc.resizable = int_or(tree, ATTR_RESIZABLE_COLS, 1);
        desc.mask |= CDESC_RESIZABLE;
    }
    // The list ends at a pair whose mask is 0, and a null list counts as empty.
    for (const ui_attr_slot* at = pairs; at != nullptr && at[0] != 0; at += 2) {
        const char* mask_name = column_mask_name(static_cast<intptr_t>(at[0]));
        if (mask_name == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "Tree: Column attribute mask %lld is not known",
                        static_cast<long long>(at[0]));
            return -1;
        }
        if (action != CDESC_CREATE)
            uimsg_error(UIMSG_APPLICATION, "%s of %s is obsolete - use %s", form, mask_name, instead);
        const auto mask = static_cast<uint32_t>(at[0]);
        desc.mask |= mask;
        // For an inquiry the second slot is an address to fill in later, so it must not be read as
        // a value here.
        if (action == CDESC_INQUIRE)
            continue;
        switch (mask) {
        case CDESC_TITLE: {
            const auto* title = out_arg<const char16_t>(at[1]);
            desc.title = title != nullptr ? title : u"";
            break;
        }
        case CDESC_WIDTH: desc.width = int_arg(at[1]); break;
        case CDESC_VISIBLE: desc.visible = int_arg(at[1]); break;
        // This can be justify alone: a mask outside the table has already returned -1, and the
        // other three have their own cases.
        default: desc.justify = int_arg(at[1]); break;
        }
    }
    if (action != CDESC_INQUIRE)
        return tree_modify_column(tree, data, &desc);
    if (tree_inquire_column(data, &desc) == -1)
        return -1;
    for (const ui_attr_slot* at = pairs; at != nullptr && at[0] != 0; at += 2) {
        // A pair without an address is passed over, so its answer is dropped.
        if (out_arg<void>(at[1]) == nullptr)
            continue;
        switch (static_cast<uint32_t>(at[0])) {
        case CDESC_TITLE:
            // The title is the caller's to free.
            *out_arg<char16_t*>(at[1]) = desc.title_out;
            // Ownership has passed to the caller, so the pointer is cleared to keep the freemem at
            // the end from freeing the same text. A title that no pair took is still held there
            // and is released by that call.
            desc.title_out = nullptr;
            break;
        case CDESC_WIDTH: *out_arg<int32_t>(at[1]) = desc.width; break;
        case CDESC_VISIBLE: *out_arg<int32_t>(at[1]) = desc.visible; break;
        default: *out_arg<int32_t>(at[1]) = desc.justify; break;
        }
    }
    freemem(desc.title_out);
    return 0;
}

} // namespace tree
