// This module implements the cells and columns of a List: a cell is one
// tab-separated field of an item's label, a column one stop of the column
// header; both are read and written here. Child components placed in cells
// or in whole rows are kept in four parallel arrays (child, entry, column,
// the rectangle the cell was last drawn in), at most one child per cell,
// and are positioned over their cells or moved out of view.
#include <cstdint>
#include <string>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "ui/components/class_steps/internal/comp_copy.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_validate.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"
#include "ui/loop/loop_focus.h"

namespace list {

namespace {

// Counted in characters: list_column_vmodify compares the requested width with this limit before
// multiplying it by list_char_width.
constexpr int32_t LARGEST_COLUMN_WIDTH = 512;
// A request rather than a width: list_column_vmodify recognises it before the check for negative
// widths and then passes on a width of 0 with the automatic flag set.
constexpr int32_t AUTOMATIC_WIDTH = -32768;
// Written to both x and y of a child that is not realised yet. It shares its number with
// AUTOMATIC_WIDTH, but the two are independent.
constexpr int32_t UNPLACED = -32768;

// The fields of a label split at tabs: none for a null label, one empty
// field for "", and a trailing tab adds none.
std::vector<std::u16string> fields_of(const char16_t* label)
{
    // "a\tb" gives a and b, "a\t" gives only a, and "a\t\t" gives a and one empty field.
    std::vector<std::u16string> fields;
    if (label == nullptr)
        return fields;
    std::u16string field;
    for (const char16_t* at = label; *at != 0; ++at) {
        if (*at == u'\t') {
            fields.push_back(field);
            field.clear();
        } else {
            field.push_back(*at);
        }
    }
    // The loop stores a field only when it meets a tab, so the last one is added here unless a tab
    // has already closed it. The empty test comes first because back() may not be called on an
    // empty string.
    const std::u16string whole(label);
    if (whole.empty() || whole.back() != u'\t')
        fields.push_back(field);
    return fields;
}

// A working copy of the four arrays. Position k stands for the same child in children, items and
// columns, and for the four numbers from 4 * k on in rects. Changes stay in the copy until store
// writes them back.
struct child_entries {
    std::vector<int32_t> children;
    std::vector<int32_t> items;
    std::vector<int32_t> columns;
    std::vector<int32_t> rects;

    explicit child_entries(db_handle list)
        : children(int_vector(list, ATTR_LIST_CHILDREN)), items(int_vector(list, ATTR_LIST_CHILD_ITEMS)),
          columns(int_vector(list, ATTR_LIST_CHILD_COLUMNS)), rects(int_vector(list, ATTR_LIST_CHILD_RECTS))
    {
        // The number of children decides the length of the other arrays. Missing elements are
        // filled with no entry, column -1 and an empty rectangle, and surplus ones are cut, so
        // each k below children.size() can index all four.
        const size_t count = children.size();
        items.resize(count, NO_ENTRY);
        columns.resize(count, -1);
        rects.resize(count * 4, 0);
    }
    [[nodiscard]] int32_t of_child(db_handle child) const
    {
        // Searches from the end, so the highest position wins should a handle occur twice. The
        // index is unsigned, hence the comparison before the decrement: the body still sees 0 and
        // the loop then ends.
        for (size_t k = children.size(); k-- > 0;)
            if (children[k] == static_cast<int32_t>(child))
                return static_cast<int32_t>(k);
        return -1;
    }
    [[nodiscard]] int32_t of_cell(int32_t entry, int32_t column) const
    {
        for (size_t k = children.size(); k-- > 0;)
            if (items[k] == entry && columns[k] == column)
                return static_cast<int32_t>(k);
        return -1;
    }
    // Needs a k found in these same arrays. Entries behind it move down by one, so positions the
    // caller still holds beyond k must be lowered too. For k = 2, elements 8 to 11 of rects go.
    void remove(int32_t k)
    {
        children.erase(children.begin() + k);
        items.erase(items.begin() + k);
        columns.erase(columns.begin() + k);
        rects.erase(rects.begin() + 4 * k, rects.begin() + 4 * k + 4);
    }
    // The arrays are written together because they share their positions; writing only some of
    // them would pair children with the cells of others.
    void store(db_handle list) const
    {
        (void)write_int_vector(list, ATTR_LIST_CHILDREN, children);
        (void)write_int_vector(list, ATTR_LIST_CHILD_ITEMS, items);
        (void)write_int_vector(list, ATTR_LIST_CHILD_COLUMNS, columns);
        (void)write_int_vector(list, ATTR_LIST_CHILD_RECTS, rects);
    }
};

// A child moved out of view: above the List once realised, unplaced
// before.
void hide_child(db_handle child)
{
    if (is_realized(child)) {
        // A height of 20 puts the child at y = -20, so its lower edge just touches the List's top
        // edge. The size is kept, which lets list_place_cell_child use the child's own height
        // again later.
        const ui_rect rect = {0, -int_of(child, ATTR_HEIGHT), int_of(child, ATTR_WIDTH), int_of(child, ATTR_HEIGHT)};
        (void)_ui_krn_resize(child, &rect);
    } else {
        (void)_ui_attr_modify_int(child, ATTR_X, UNPLACED);
        (void)_ui_attr_modify_int(child, ATTR_Y, UNPLACED);
    }
}

// The column's left and right stop in the List's coordinates, check box
// and image counted in column 0.
void column_span(db_handle list, int32_t column, int32_t* left, int32_t* right)
{
    // With a lead of 30 and list_column_x giving 100 for column 0 and 180 for column 1, column 0
    // ends at 130 and column 1 runs from 130 to 210. Only the left edge of column 0 goes without
    // the lead.
    const int32_t lead = int_of(list, ATTR_LIST_CHECK_WIDTH) + int_of(list, ATTR_LIST_IMAGE_WIDTH);
    *left = list_column_x(list, column - 1) + (column > 0 ? lead : 0);
    *right = list_column_x(list, column) + lead;
}

// The rectangle inquiries use this to give columns without a stop an empty rectangle.
int32_t stop_count(db_handle list)
{
    return _ui_attr_count(list, ATTR_LIST_COLUMN_STOPS);
}

// The child component of the List named name, DB_HANDLE_ERROR when the
// List's device has none of that name under the List.
db_handle named_child(db_handle list, const char* name)
{
    // The search covers the whole device, so the parent is compared as well: a component of that
    // name directly under anything but this List does not count.
    const db_handle child = _ui_krn_find_component(_ui_krn_get_device(list), name);
    return child != DB_HANDLE_ERROR && _ui_krn_get_parent(child) == list ? child : DB_HANDLE_ERROR;
}

int modify_cell_label(db_handle list, int32_t item, int32_t column, const char16_t* text)
{
    // Rebuilds the whole label around the one changed field. Setting column 3 of "a\tb" to "x"
    // fills the gap with an empty field and gives "a\tb\t\tx". An item without a label fails with
    // -1.
    const char16_t* label = text_at_or<char16_t>(list, ATTR_LABELS, item, nullptr);
    std::vector<std::u16string> fields = fields_of(label);
    if (label == nullptr)
        return -1;
    if (static_cast<int32_t>(fields.size()) <= column)
        fields.resize(static_cast<size_t>(column) + 1);
    fields[static_cast<size_t>(column)] = text;
    // The new label is joined in a string of its own from copied fields, so it does not depend on
    // the stored text that the write replaces.
    std::u16string joined;
    for (size_t k = 0; k < fields.size(); ++k)
        joined += (k > 0 ? u"\t" : u"") + fields[k];
    return replace_text_at(list, ATTR_LABELS, item, joined.c_str());
}

} // namespace

// Answers from a fresh copy of the stored arrays, so a change made in another child_entries is
// seen only after its store. An empty cell gives DB_HANDLE_ERROR.
db_handle list_cell_child(db_handle list, int32_t entry, int32_t column)
{
    const child_entries entries(list);
    const int32_t k = entries.of_cell(entry, column);
    return k >= 0 ? static_cast<db_handle>(entries.children[static_cast<size_t>(k)]) : DB_HANDLE_ERROR;
}

// The reverse of list_cell_child; column may be null. A child in no cell gives NO_ENTRY and column
// -1. Column -1 alone does not prove that, since held entries can carry it too.
int32_t list_child_cell(db_handle list, db_handle child, int32_t* column)
{
    const child_entries entries(list);
    const int32_t k = entries.of_child(child);
    if (column != nullptr)
        *column = k >= 0 ? entries.columns[static_cast<size_t>(k)] : -1;
    return k >= 0 ? entries.items[static_cast<size_t>(k)] : NO_ENTRY;
}

void list_place_cell_child(db_handle list, db_handle child, int32_t k)
{
    // The arrays are read again here, so a caller that passes k must have stored its changes
    // first, and k must be a position in the stored arrays. A negative k has the child looked up
    // instead.
    const child_entries entries(list);
    if (k < 0)
        k = entries.of_child(child);
    // A child in no cell and a child whose cell has an empty rectangle are treated alike and moved
    // out of view. The second case includes every child just put in by list_set_cell_child, whose
    // rectangle starts as zeros.
    const int32_t* cell = k >= 0 ? &entries.rects[static_cast<size_t>(4 * k)] : nullptr;
    if (cell == nullptr || cell[2] <= 0 || cell[3] <= 0) {
        hide_child(child);
        return;
    }
    const int32_t height = int_of(child, ATTR_HEIGHT);
    const int32_t x = cell[0];
    // Centres the child vertically at its own height. In a cell at y = 40 with height 21, a child
    // 16 high lands at 40 + (21 - 16 - 1) / 2 = 42. A child 24 high gets -2 and starts at 38,
    // above the cell.
    const int32_t y = cell[1] + (cell[3] - height - 1) / 2;
    // Column -1 marks an entry that is not tied to a single column: the child keeps its own width
    // there, while in a real column it is stretched to the cell.
    const int32_t width = entries.columns[static_cast<size_t>(k)] == -1 ? int_of(child, ATTR_WIDTH) : cell[2];
    // The resize is skipped when nothing would change. A child that is not realised goes through
    // it regardless, even if its stored position and width already match.
    if (width != int_of(child, ATTR_WIDTH) || !is_realized(child) || x != int_of(child, ATTR_X) ||
        y != int_of(child, ATTR_Y)) {
        const ui_rect rect = {x, y, width, height};
        (void)_ui_krn_resize(child, &rect);
    }
}

void list_place_cell_children(db_handle list)
{
    // The positions from this copy are used on arrays that list_place_cell_child reads anew, so
    // entries must not be added or removed while the loop runs.
    const child_entries entries(list);
    for (size_t k = 0; k < entries.children.size(); ++k) {
        const auto child = static_cast<db_handle>(entries.children[k]);
        (void)_ui_krn_do_operation(child, OP_REDRAW_COMPONENT, nullptr);
        list_place_cell_child(list, child, static_cast<int32_t>(k));
    }
    // Moving a native window may take the keyboard focus from it.
    const db_handle device = _ui_krn_get_device(list);
    const db_handle focus = uiloop::_ui_get_focus_component();
    // There is nothing to restore when no child is held, the focus is on another device or on
    // nothing, or it belongs to the List or the device itself.
    if (entries.children.empty() || uiloop::_ui_get_focus_device() != device || focus == DB_HANDLE_ERROR ||
        focus == list || focus == device)
        return;
    // The focus may sit deep inside a placed child, for example on a field in a container that
    // fills a cell. The walk climbs to the ancestor directly under the List, since only that one
    // can be in the arrays; the focus itself is then set on the original component.
    db_handle under = focus;
    while (under != DB_HANDLE_ERROR && under != device && _ui_krn_get_parent(under) != list)
        under = _ui_krn_get_parent(under);
    if (under != DB_HANDLE_ERROR && under != device && entries.of_child(under) >= 0)
        (void)_ui_focus_set(focus);
}

int list_set_cell_child(db_handle list, db_handle child, int32_t entry, int32_t column)
{
    // Moves child into the cell, or only empties the cell when child is DB_HANDLE_ERROR. c is the
    // position of the child's present entry and d that of the cell's present occupant. Equal
    // positions mean the child is already there, but -1 for both means a new child for an empty
    // cell, which must go on.
    child_entries entries(list);
    const int32_t c = child != DB_HANDLE_ERROR ? entries.of_child(child) : -1;
    int32_t d = entries.of_cell(entry, column);
    if (c == d && c != -1)
        return 0;
    // A child leaves its old cell before taking the new one, so it never has two entries. Removing
    // it shifts the occupant when that lies behind: with c = 1 and d = 3, the occupant is at 2
    // afterwards.
    if (c >= 0) {
        entries.remove(c);
        if (d > c)
            --d;
    }
    db_handle displaced = DB_HANDLE_ERROR;
    // The old occupant only loses its entry and is hidden further down; it remains a component and
    // can be placed again.
    if (d >= 0) {
        displaced = static_cast<db_handle>(entries.children[static_cast<size_t>(d)]);
        entries.remove(d);
    }
    if (child != DB_HANDLE_ERROR) {
        entries.children.push_back(static_cast<int32_t>(child));
        entries.items.push_back(entry);
        entries.columns.push_back(column);
        // The new cell's rectangle is not known yet, and the old cell's would put the child in the
        // wrong place. Four zeros keep it out of view until a rectangle is recorded.
        entries.rects.insert(entries.rects.end(), {0, 0, 0, 0});
    }
    // Must come before the placing below, which reads the arrays back from the List and expects
    // the new entry at the last position.
    entries.store(list);
    if (displaced != DB_HANDLE_ERROR)
        hide_child(displaced);
    if (child != DB_HANDLE_ERROR)
        list_place_cell_child(list, child, static_cast<int32_t>(entries.children.size()) - 1);
    (void)list_update(list, UPDATE_ITEMS);
    return 0;
}

// Takes the child out of its cell without destroying it. A child in no cell is hidden all the same
// and the result is still 0. The List is not updated here; list_cell_vmodify does that after its
// loop.
int list_remove_cell_child(db_handle list, db_handle child)
{
    child_entries entries(list);
    const int32_t k = entries.of_child(child);
    if (k >= 0) {
        entries.remove(k);
        entries.store(list);
    }
    hide_child(child);
    return 0;
}

db_handle list_named_child(db_handle list, const char* name)
{
    return named_child(list, name);
}

int list_cell_vinquire(db_handle list, int32_t item, int32_t column, const ui_attr_slot* cursor)
{
    // The list alternates attributes with addresses for the answers. A 0 from _ui_krn_next_attr
    // ends the loop both at the end of the list and on an error, so error is checked afterwards to
    // tell them apart.
    int error = 0;
    for (int32_t attribute = 0; (attribute = _ui_krn_next_attr("CellInquire", list, &cursor, &error)) != 0;) {
        // The address is consumed before the null test, so skipping a null one leaves the cursor
        // at the next attribute.
        void* address = out_arg<void>(*cursor++);
        if (address == nullptr)
            continue;
        switch (attribute) {
        case ATTR_LABEL: {
            // A missing item, a missing label and a column past the last field all give an empty
            // text. The answer is duplicated because fields is gone at the end of this case.
            const std::vector<std::u16string> fields = fields_of(text_at_or<char16_t>(list, ATTR_LABELS, item, nullptr));
            *static_cast<char16_t**>(address) =
                wcstr_dup(column < static_cast<int32_t>(fields.size()) ? fields[static_cast<size_t>(column)].c_str()
                                                                      : u"");
            break;
        }
        case ATTR_COMPONENT: {
            const db_handle child = list_cell_child(list, item, column);
            *static_cast<char**>(address) = cstr_dup(child != DB_HANDLE_ERROR ? db_key_name(child) : "");
            break;
        }
        case ATTR_RECTANGLE: {
            // The vertical extent comes from the entry and the horizontal one from the column's
            // stops. The rectangle stays all zeros when the List is not managed, the column has no
            // stop or list_entry_rect fails.
            ui_rect rect{0, 0, 0, 0};
            if (is_managed(list) && column < stop_count(list) && list_entry_rect(list, item, true, true, &rect) == 0) {
                int32_t left = 0;
                int32_t right = 0;
                column_span(list, column, &left, &right);
                rect.x = left;
                rect.width = right - left;
            }
            *static_cast<ui_rect*>(address) = rect;
            break;
        }
        default:
            // An unknown attribute ends the inquiry at once; answers already written for earlier
            // attributes stand.
            uimsg_error(UIMSG_APPLICATION, "List CellInquire: Cannot inquire %s", _ui_krn_attr_name(list, attribute));
            return -1;
        }
    }
    return error == -1 ? -1 : 0;
}

int list_cell_vmodify(db_handle list, int32_t item, int32_t column, const ui_attr_slot* cursor)
{
    // Attributes are applied in order until one fails. Earlier changes are not undone, which is
    // why the update after the loop does not depend on result.
    int result = 0;
    int error = 0;
    bool handled = false;
    for (int32_t attribute = 0;
         result == 0 && (attribute = _ui_krn_next_attr("CellModify", list, &cursor, &error)) != 0;) {
        const ui_attr_slot value = *cursor++;
        switch (attribute) {
        case ATTR_LABEL:
            result = modify_cell_label(list, item, column, wide_arg_or_empty(value));
            break;
        case ATTR_LABEL_MSG_ID: {
            // A message without a text fails and leaves the label alone, unlike an empty text,
            // which is stored as an empty field.
            const char16_t* text = list_message_text(list, int_arg(value));
            result = text != nullptr ? modify_cell_label(list, item, column, text) : -1;
            break;
        }
        case ATTR_COMPONENT: {
            const char* name = text_arg_or_empty(value);
            // An empty name clears the cell, and clearing an empty cell succeeds.
            if (name[0] == 0) {
                const db_handle held = list_cell_child(list, item, column);
                if (held != DB_HANDLE_ERROR)
                    result = list_remove_cell_child(list, held);
                break;
            }
            const db_handle child = named_child(list, name);
            if (child == DB_HANDLE_ERROR) {
                uimsg_error(UIMSG_APPLICATION, "List CellModify: %s has no child named %s", path(list), name);
                result = -1;
                break;
            }
            result = list_set_cell_child(list, child, item, column);
            break;
        }
        default:
            uimsg_error(UIMSG_APPLICATION, "List CellModify: Cannot modify %s", _ui_krn_attr_name(list, attribute));
            result = -1;
            break;
        }
        // Reached after a failing case too, because break only leaves the switch.
        handled = true;
    }
    if (handled)
        (void)list_update(list, UPDATE_ITEMS);
    // A fault in reading the attribute list shows only in error, so both values must be good for
    // 0.
    return result == 0 && error != -1 ? 0 : -1;
}

int list_column_vinquire(db_handle list, int32_t column, const ui_attr_slot* cursor)
{
    int error = 0;
    for (int32_t attribute = 0; (attribute = _ui_krn_next_attr("ColumnInquire", list, &cursor, &error)) != 0;) {
        void* address = out_arg<void>(*cursor++);
        if (address == nullptr)
            continue;
        auto* integer = static_cast<int32_t*>(address);
        switch (attribute) {
        case ATTR_LABEL:
            *static_cast<char16_t**>(address) =
                wcstr_dup(text_at_or<char16_t>(list, ATTR_LIST_COLUMN_LABELS, column, u""));
            break;
        case ATTR_WIDTH: {
            // Stops are cumulative, so a width is the distance to the stop before: stops 80 and
            // 200 give 80 for column 0 and 120 for column 1. A column past the last stop gives 0.
            const std::vector<int32_t> stops = int_vector(list, ATTR_TAB_STOPS);
            const auto at = static_cast<size_t>(column);
            *integer = at < stops.size() ? stops[at] - (column > 0 ? stops[at - 1] : 0) : 0;
            break;
        }
        case ATTR_RECTANGLE: {
            ui_rect rect{0, 0, 0, 0};
            if (is_managed(list) && column < stop_count(list)) {
                int32_t left = 0;
                int32_t right = 0;
                column_span(list, column, &left, &right);
                // The header cell lies directly below the top decoration and is as high as the
                // header; only its left and right edges depend on the column.
                rect = {left, int_of(list, ATTR_TOP_DECOR), right - left, int_of(list, ATTR_LIST_HEADER_HEIGHT)};
            }
            *static_cast<ui_rect*>(address) = rect;
            break;
        }
        case ATTR_SORT_ARROW: {
            const std::vector<int32_t> arrows = int_vector(list, ATTR_LIST_COLUMN_ARROWS);
            *integer = static_cast<size_t>(column) < arrows.size() ? arrows[static_cast<size_t>(column)] : 0;
            break;
        }
        case ATTR_INDEX:
            *integer = column;
            break;
        default:
            uimsg_error(UIMSG_APPLICATION, "List ColumnInquire: Cannot inquire %s",
                        _ui_krn_attr_name(list, attribute));
            return -1;
        }
    }
    return error == -1 ? -1 : 0;
}

int list_column_vmodify(db_handle list, int32_t column, const ui_attr_slot* cursor)
{
    int result = 0;
    int error = 0;
    // Remembers an arrow change so that the header is updated once after the loop, and also when a
    // later attribute fails.
    bool arrow_changed = false;
    for (int32_t attribute = 0;
         result == 0 && (attribute = _ui_krn_next_attr("ColumnModify", list, &cursor, &error)) != 0;) {
        const ui_attr_slot value = *cursor++;
        switch (attribute) {
        case ATTR_LABEL:
        case ATTR_LABEL_MSG_ID: {
            const char16_t* text = attribute == ATTR_LABEL ? wide_arg_or_empty(value)
                                                           : list_message_text(list, int_arg(value));
            // Only the message lookup is expected to give null here; nothing has been written at
            // that point, so the labels stay as they were.
            if (text == nullptr) {
                result = -1;
                break;
            }
            const char16_t* const* labels = nullptr;
            const int32_t count = texts_of(list, ATTR_LIST_COLUMN_LABELS, &labels);
            // The labels are copied because the write replaces the array they are read from. texts
            // then points into kept, so kept must not be changed between filling texts and the
            // write.
            std::vector<std::u16string> kept;
            for (int32_t k = 0; k < count; ++k)
                kept.emplace_back(labels[k] != nullptr ? labels[k] : u"");
            // Columns skipped on the way get empty labels: with two labels stored, setting column
            // 4 leaves columns 2 and 3 empty.
            if (static_cast<int32_t>(kept.size()) <= column)
                kept.resize(static_cast<size_t>(column) + 1);
            kept[static_cast<size_t>(column)] = text;
            std::vector<const char16_t*> texts;
            for (const std::u16string& label : kept)
                texts.push_back(label.c_str());
            (void)_ui_attr_modify(list, ATTR_LIST_COLUMN_LABELS, texts.data(), static_cast<int32_t>(texts.size()));
            result = list_post_modify(list, ATTR_LIST_COLUMN_LABELS);
            break;
        }
        case ATTR_WIDTH: {
            const int32_t width = int_arg(value);
            // Tested first because the automatic value is itself negative and would fail the range
            // check below.
            const bool automatic = width == AUTOMATIC_WIDTH;
            if (!automatic && width < 0) {
                uimsg_error(UIMSG_APPLICATION, "List ColumnModify: %s must be >= 0, modifying List: %s",
                            _ui_krn_attr_name(list, ATTR_WIDTH), path(list));
                result = -1;
            } else if (width > LARGEST_COLUMN_WIDTH) {
                uimsg_error(UIMSG_APPLICATION, "List ColumnModify: %s must be <= %d, modifying List: %s",
                            _ui_krn_attr_name(list, ATTR_WIDTH), LARGEST_COLUMN_WIDTH, path(list));
                result = -1;
            } else {
                // The stop is set in the units of list_char_width: a width of 10 with characters 7
                // wide passes 70.
                result = list_set_column_stop(list, column, automatic ? 0 : width * list_char_width(list), automatic,
                                              true);
            }
            break;
        }
        case ATTR_SORT_ARROW: {
            if (_ui_krn_validate_int(ATTR_SORT_ARROW, int_arg(value)) != 0) {
                result = -1;
                break;
            }
            std::vector<int32_t> arrows = int_vector(list, ATTR_LIST_COLUMN_ARROWS);
            const auto at = static_cast<size_t>(column);
            // Only an existing arrow element is replaced. An equal value or a column beyond the
            // array writes nothing, asks for no header update and still counts as success.
            if (at < arrows.size() && arrows[at] != int_arg(value)) {
                arrows[at] = int_arg(value);
                (void)write_int_vector(list, ATTR_LIST_COLUMN_ARROWS, arrows);
                arrow_changed = true;
            }
            break;
        }
        default:
            uimsg_error(UIMSG_APPLICATION, "List ColumnModify: Cannot modify %s", _ui_krn_attr_name(list, attribute));
            result = -1;
            break;
        }
    }
    if (arrow_changed && is_managed(list))
        (void)list_update(list, UPDATE_HEADER);
    return result == 0 && error != -1 ? 0 : -1;
}

int list_add_component(db_handle list, const ui_attr_slot* a)
{
    // No cell entry is made here; a cell takes a child by name through list_cell_vmodify.
    return add_unplaced_child(list, "List AddComponent", "list_do_operation", a) != DB_HANDLE_ERROR ? 0 : -1;
}

int list_copy_component(db_handle list, const ui_attr_slot* a)
{
    return copy_unplaced_child(list, "List CopyComponent", "list_do_operation", a) != DB_HANDLE_ERROR ? 0 : -1;
}

// The arrays hold plain handles, so the entry must be gone before the component is. Otherwise
// list_place_cell_children would go on redrawing and moving a deleted child. Releasing a child
// that is in no cell also returns 0, so such a child can be deleted the same way.
int list_delete_component(db_handle list, const char* name)
{
    static const char* const caller = "List DeleteComponent";
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "%s: Component name is NULL", caller);
        return -1;
    }
    const db_handle child = _ui_krn_find_component(_ui_krn_get_device(list), name);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s: Could not find component named <%s>", caller, name);
        return -1;
    }
    // The cell lets go of the child before it goes.
    if (list_remove_cell_child(list, child) != 0 ||
        _ui_krn_delete_component_by_handle(_ui_krn_get_parent(child), child) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL,
                    "%s - failed to notify component instance of %s under %s of impending destruction",
                    "list_do_operation", name, path(list));
        return -1;
    }
    return 0;
}

} // namespace list
