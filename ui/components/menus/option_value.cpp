// This module implements the OptionMenu's values: the items made from the
// typed value arrays, the text forms of numbers, the commit of typed text
// (numbers accept arithmetic expressions), the choice matched to the value,
// and the post-modify step that carries every accepted change to the three
// sub-components, so that the field always shows the chosen item or the
// typed value, and the component keeps its natural size.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/components/items/internal/name_list.h"
#include "ui/components/menus/internal/option_internal.h"
#include "ui/components/typed_values/internal/typed_value_internal.h"
#include "ui/components/items/item_lists.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_focus.h"
#include "ui/style/style.h"
#include "coretools/services/ct_sorted.h"

namespace option {

namespace {

// Turns null into an empty text, so a result can be copied into a std::u16string or written to an
// attribute without a test at the call.
const char16_t* text_of(const char16_t* text)
{
    return text != nullptr ? text : u"";
}

// Copies the text up to the first newline, so "ab\ncd" gives "ab"; null gives an empty line.
std::u16string first_line(const char16_t* text)
{
    std::u16string line = text_of(text);
    if (const size_t cut = line.find(u'\n'); cut != std::u16string::npos)
        line.erase(cut);
    return line;
}

// Moves a pointer past spaces and tabs and copies nothing, so the result lives only as long as the
// text passed in. Null stays null, and a text of blanks alone ends at its terminator, an empty
// text.
const char16_t* without_leading_blanks(const char16_t* text)
{
    while (text != nullptr && (*text == u' ' || *text == u'\t'))
        ++text;
    return text;
}

// Writes a wide text array (an empty array for no elements).
int write_wide_array(db_handle component, int32_t attribute, const std::vector<std::u16string>& texts)
{
    // The pointers borrow from texts, which must stay unchanged until the write is done; no
    // elements go out as a null pointer with count 0.
    std::vector<const char16_t*> pointers;
    for (const std::u16string& text : texts)
        pointers.push_back(text.c_str());
    return _ui_attr_modify(component, attribute, pointers.empty() ? nullptr : pointers.data(),
                           static_cast<int32_t>(pointers.size()));
}

int write_narrow_array(db_handle component, int32_t attribute, const std::vector<std::string>& texts)
{
    std::vector<const char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(text.c_str());
    return _ui_attr_modify(component, attribute, pointers.empty() ? nullptr : pointers.data(),
                           static_cast<int32_t>(pointers.size()));
}

// Writes only the menu's _SelectedNames, or empties it when name is null. The pop-up list, the
// one-row list and the field are left to the caller, which lets a caller change the choice without
// changing the shown text.
void write_selected_directly(db_handle menu, const char* name)
{
    const char* names[] = {name};
    (void)_ui_attr_modify(menu, ATTR_SELECTED_NAMES, name != nullptr ? names : nullptr, name != nullptr ? 1 : 0);
}

// The field's Value replaced by text and the field told, its drawing held
// meanwhile unless redraw.
void show_value(db_handle menu, const std::u16string& text, bool redraw)
{
    (void)_ui_attr_modify(menu, ATTR_VALUE, text.c_str(), 1);
    // The menu's own Value is already written at this point, so without a field the text is still
    // kept.
    const db_handle input = input_of(menu);
    if (input == DB_HANDLE_ERROR)
        return;
    if (!redraw)
        (void)_ui_attr_modify_int(input, ATTR_REDRAW, 0);
    (void)_ui_krn_modify_notify(input, ATTR_VALUE);
    if (!redraw)
        (void)_ui_attr_modify_int(input, ATTR_REDRAW, 1);
}

// The first entry of SelectableItems, or 0 when that array is empty, which stands for every item
// being selectable. The index is not checked against Names here; show_choice clamps it.
int32_t first_selectable(db_handle menu)
{
    const int32_t* selectable = nullptr;
    const int32_t count = ints_of(menu, ATTR_SELECTABLE_ITEMS, &selectable);
    return count > 0 ? selectable[0] : 0;
}

// The element of an item array for the item at index, when the array has
// one per item.
template <typename T>
bool element_of(db_handle component, int32_t attribute, int32_t index, T* out)
{
    // On false, out is left as it was, so callers set it beforehand. An index of -1 and an array
    // shorter than the index both give false. T must be the array's real element type, because the
    // raw pointer is cast to it unchecked.
    const void* raw = nullptr;
    const int32_t count = array_of(component, attribute, &raw);
    if (index < 0 || index >= count || raw == nullptr)
        return false;
    *out = static_cast<const T*>(raw)[index];
    return true;
}

// What the one-row list shows: one name, its label and the item's
// elements; its drawing held during the one call.
void show_in_one_row(db_handle menu, const char* name, const std::u16string& label, int32_t index)
{
    const db_handle list = list_of(menu);
    if (list == DB_HANDLE_ERROR)
        return;
    // The item's image, help text and colours are read from the pop-up list when there is one, and
    // from the menu otherwise.
    const db_handle popup = popup_list_of(menu);
    const db_handle source = popup != DB_HANDLE_ERROR ? popup : menu;
    const char* image = nullptr;
    // An empty image name counts as no image, and the image width then goes out as 0.
    const bool has_image = element_of(source, ATTR_ITEM_IMAGE, index, &image) && image != nullptr && image[0] != 0;
    (void)_ui_attr_modify_int(menu, ATTR_HAS_SELECTED_IMAGE, has_image ? 1 : 0);
    const int32_t image_width = has_image ? int_of(menu, ATTR_SELECTED_IMAGE_WIDTH) : 0;
    const char16_t* help = nullptr;
    const bool has_help = element_of(source, ATTR_ITEM_HELP_TEXT, index, &help);
    int32_t foreground = 0;
    const bool has_foreground = element_of(source, ATTR_ITEM_FOREGROUNDS, index, &foreground);
    int32_t background = 0;
    const bool has_background = element_of(source, ATTR_ITEM_BACKGROUNDS, index, &background);
    const char* names[] = {name};
    const char16_t* labels[] = {label.c_str()};
    const char* images[] = {image};
    const char16_t* helps[] = {text_of(help)};
    // Each entry is attribute, count and pointer, except ImageWidth, which has just a value; the 0
    // ends the list. Elements the item lacks are sent with count 0, so that nothing of the item
    // shown before stays in the row; an index of -1 clears them all this way. The pointers refer
    // to locals, which must outlive the call below.
    const ui_attr_slot change[] = {
        ATTR_NAMES, 1, krn_slot(names),
        ATTR_LABELS, 1, krn_slot(labels),
        ATTR_ITEM_IMAGE, has_image ? 1 : 0, krn_slot(has_image ? images : nullptr),
        ATTR_IMAGE_WIDTH, image_width,
        ATTR_ITEM_HELP_TEXT, has_help ? 1 : 0, krn_slot(has_help ? helps : nullptr),
        ATTR_ITEM_FOREGROUNDS, has_foreground ? 1 : 0, krn_slot(has_foreground ? &foreground : nullptr),
        ATTR_ITEM_BACKGROUNDS, has_background ? 1 : 0, krn_slot(has_background ? &background : nullptr),
        0,
    };
    // The former Redraw is put back instead of 1, so a list already held by someone else stays
    // held and is not notified at the end.
    const int32_t redraw = int_of(list, ATTR_REDRAW);
    (void)_ui_attr_modify_int(list, ATTR_REDRAW, 0);
    (void)_ui_krn_class_vmodify(list, change);
    (void)_ui_attr_modify_int(list, ATTR_REDRAW, redraw);
    // The list measured nothing while its redraw was held: its row is laid
    // out for the new item once it may draw again.
    if (redraw != 0)
        (void)_ui_krn_modify_notify(list, ATTR_REDRAW);
}

// The label shown for the item (leading blanks dropped with TruncateLabel).
std::u16string label_of(db_handle menu, int32_t index)
{
    // Labels are read from the menu itself. A missing or null label gives an empty text, which the
    // row and the field then show.
    const char16_t* label = nullptr;
    if (!element_of(menu, ATTR_LABELS, index, &label) || label == nullptr)
        return {};
    return flag(menu, ATTR_TRUNCATE_LABEL) ? without_leading_blanks(label) : label;
}

// Declared ahead because show_choice ends with it.
void size_update(db_handle menu, bool keep_width);

// Names, Labels, _SelectedNames, ItemImage, _MixedValue and TruncateLabel:
// the shown item.
void show_choice(db_handle menu, int32_t attribute)
{
    // New Names make every per-item array stale. Labels become as many empty texts as there are
    // names, and images, help, user data, colours and selectables are emptied. Labels written
    // before this step are therefore lost, which is why option_rebuild_items reports Labels and
    // not Names.
    if (attribute == ATTR_NAMES) {
        const int32_t names = name_count(menu);
        write_wide_array(menu, ATTR_LABELS, std::vector<std::u16string>(static_cast<size_t>(names)));
        for (int32_t array : std::initializer_list<int32_t>{ATTR_ITEM_IMAGE, ATTR_ITEM_HELP_TEXT, ATTR_ITEM_USER_DATA, ATTR_ITEM_FOREGROUNDS, ATTR_ITEM_BACKGROUNDS,
              ATTR_SELECTABLE_NAMES, ATTR_SELECTABLE_ITEMS})
            (void)_ui_attr_modify(menu, array, nullptr, 0);
    }
    // An image always may change the size, labels only in a resizeable menu. This is decided here
    // but acted on at the end, once the row holds its new contents.
    const bool size_changes = attribute == ATTR_ITEM_IMAGE || (attribute == ATTR_LABELS && flag(menu, ATTR_RESIZEABLE));
    if (attribute == ATTR_LABELS)
        refresh_completion(menu);
    // A change of items or of the choice ends the mixed state. MixedValue itself and TruncateLabel
    // must not, or setting MixedValue would undo itself.
    if (attribute != ATTR_MIXED_VALUE && attribute != ATTR_TRUNCATE_LABEL && flag(menu, ATTR_MIXED_VALUE))
        (void)_ui_attr_modify_int(menu, ATTR_MIXED_VALUE, 0);
    const bool mixed = flag(menu, ATTR_MIXED_VALUE);
    // With no item to show, the row still gets one name, "0", and the mixed state's Label or an
    // empty text.
    std::string shown_name = "0";
    std::u16string shown_label = mixed ? text_of(wide_text_or_null(menu, ATTR_LABEL)) : u"";
    int32_t shown = -1;
    const name_list names = names_of(menu, ATTR_NAMES);
    const name_list selected = names_of(menu, ATTR_SELECTED_NAMES);
    // Without a choice, or with new Names, the first selectable item is taken. The clamp guards
    // against selectables beyond the names: with 3 names and a first selectable of 5, item 2 is
    // chosen. In the mixed state the name is written too, but shown stays -1 so that Label remains
    // visible.
    if ((selected.count == 0 || attribute == ATTR_NAMES) && names.count > 0) {
        const int32_t first = std::clamp(first_selectable(menu), 0, names.count - 1);
        write_selected_directly(menu, names.items[first]);
        if (!mixed)
            shown = first;
    } else if (names.count == 0) {
        write_selected_directly(menu, nullptr);
    } else if (selected.count == 1 && !mixed) {
        // A name not among Names leaves shown at -1, and the row stays without an item, as it does
        // with several names selected.
        shown = index_in(names, selected.items[0]);
    }
    if (shown >= 0) {
        shown_name = names.items[shown];
        shown_label = label_of(menu, shown);
    }
    show_in_one_row(menu, shown_name.c_str(), shown_label, shown);
    // Labels and ItemImage stop short of this block: they redraw the row but leave the pop-up
    // list's selection and the field's text as they are.
    if (attribute == ATTR_SELECTED_NAMES || attribute == ATTR_MIXED_VALUE || attribute == ATTR_TRUNCATE_LABEL ||
        attribute == ATTR_NAMES) {
        const db_handle popup = popup_list_of(menu);
        // Read again, because the branches above may have rewritten _SelectedNames since selected
        // was taken.
        const name_list now = names_of(menu, ATTR_SELECTED_NAMES);
        if (now.count == 1 && !mixed && popup != DB_HANDLE_ERROR) {
            (void)modify_int(popup, ATTR_SELECTION_POLICY, 2);
            (void)modify_names(popup, ATTR_SELECTED_NAMES, now.items[0]);
        } else {
            deselect(menu);
        }
        // While Labels and Names differ in number, a label may belong to another item, so the
        // field is kept empty. The mixed text is no item's label and is shown regardless.
        const bool counts_agree = _ui_attr_count(menu, ATTR_LABELS) == names.count;
        const std::u16string field = counts_agree || mixed ? shown_label : u"";
        // A menu that is not editable gets its own Value rewritten through show_value. An editable
        // one passes the text to the field alone, with its drawing held until the text and the
        // operation on it are done.
        if (!flag(menu, ATTR_EDITABLE)) {
            show_value(menu, field, true);
        } else if (const db_handle input = input_of(menu); input != DB_HANDLE_ERROR) {
            (void)_ui_attr_modify_int(input, ATTR_REDRAW, 0);
            (void)_ui_krn_class_modify(input, ATTR_VALUE, field.c_str(), 1);
            if (_ui_get_focus_component() == input) {
                ui_attr_slot whole[] = {0, -1};
                (void)_ui_krn_class_do_operation(input, 2094, whole);
            }
            (void)_ui_attr_modify_int(input, ATTR_REDRAW, 1);
            (void)_ui_krn_modify_notify(input, ATTR_SELECTION_VISIBLE);
        }
        (void)_ui_attr_modify_int(menu, ATTR_VALUE_CHANGED, 1);
    }
    // The width is allowed to shrink only with SizeByContents; otherwise the old width is the
    // lower limit.
    if (size_changes)
        size_update(menu, !flag(menu, ATTR_SIZE_BY_CONTENTS));
}

// The size follows the contents: the preferred size becomes the initial
// one and the parent is told.
void size_update(db_handle menu, bool keep_width)
{
    if (!is_managed(menu))
        return;
    const int32_t old_width = int_of(menu, ATTR_WIDTH);
    const int32_t old_height = int_of(menu, ATTR_HEIGHT);
    // Columns is lowered to MinColumns just for the measurement and put back right after it,
    // before the result is tested, so that a failed measurement does not leave the menu with the
    // wrong Columns.
    const int32_t columns = int_of(menu, ATTR_COLUMNS);
    (void)_ui_attr_modify_int(menu, ATTR_COLUMNS, int_of(menu, ATTR_MIN_COLUMNS));
    // The sizes of the menu and of its parts are reset before option_get_size is asked. The old
    // ones were saved above, because the comparison below and keep_width still need them.
    for (const db_handle component : {menu, input_of(menu), list_of(menu), popup_list_of(menu)}) {
        if (component == DB_HANDLE_ERROR)
            continue;
        (void)_ui_attr_modify_int(component, ATTR_WIDTH, -1);
        (void)_ui_attr_modify_int(component, ATTR_HEIGHT, -1);
    }
    ui_size wanted{};
    ui_size least{};
    const int got = option_get_size(menu, &wanted, &least);
    (void)_ui_attr_modify_int(menu, ATTR_COLUMNS, columns);
    if (got != 0)
        return;
    // With an old width of 120, a wanted width of 90 stays 120 while 150 is taken as it is. The
    // height is never held this way.
    if (keep_width)
        wanted.width = std::max(wanted.width, old_width);
    (void)_ui_krn_set_min_size(menu, least.width, least.height);
    // An unchanged size ends here without telling the parent, but Width and Height must be written
    // back, since they were set to -1 for the measurement.
    if (wanted.width == old_width && wanted.height == old_height) {
        (void)_ui_attr_modify_int(menu, ATTR_WIDTH, old_width);
        (void)_ui_attr_modify_int(menu, ATTR_HEIGHT, old_height);
        return;
    }
    (void)_ui_krn_set_initial_size(menu, wanted.width, wanted.height);
    (void)_ui_attr_modify_int(menu, ATTR_INIT_WIDTH, wanted.width);
    (void)_ui_attr_modify_int(menu, ATTR_INIT_HEIGHT, wanted.height);
    // The parent is told only for a menu that is visible or mapped; for others the new initial
    // size is all that is recorded.
    if (flag(menu, ATTR_VISIBLE) || flag(menu, ATTR_MAPPED))
        (void)_ui_krn_child_resized_notify(menu);
}

// Reduces a new Value to its first line, without leading blanks under TruncateLabel, shows it, and
// then looks for the item it names.
void value_changed(db_handle menu)
{
    const char16_t* now = wide_text_or_null(menu, ATTR_VALUE);
    std::u16string text = first_line(now);
    if (flag(menu, ATTR_TRUNCATE_LABEL))
        text = without_leading_blanks(text.c_str());
    if (!flag(menu, ATTR_EDITABLE))
        show_value(menu, text, true);
    else if (const db_handle input = input_of(menu); input != DB_HANDLE_ERROR)
        (void)_ui_krn_class_modify(input, ATTR_VALUE, text.c_str(), 1);
    // The old choice no longer belongs to the new text, so the pop-up list is cleared before a
    // match is sought. Only wide text is matched at once, by its label; for the other types the
    // item follows from the typed attribute. Passing false writes a match directly, so the text
    // just set is not replaced by way of modify_names.
    deselect(menu);
    if (input_type(menu) == TYPE_WIDE_STRING)
        (void)option_sync_selection(menu, false);
    (void)_ui_attr_modify_int(menu, ATTR_VALUE_CHANGED, 1);
}

// Brings SelectableItems into order after either selectable attribute changed, then replaces a
// choice that is no longer allowed.
void selectables_changed(db_handle menu, int32_t attribute)
{
    if (attribute == ATTR_SELECTABLE_NAMES) {
        (void)_ui_selectable_items_from_names(menu, -1, nullptr);
    } else {
        const int32_t* items = nullptr;
        const int32_t count = ints_of(menu, ATTR_SELECTABLE_ITEMS, &items);
        // Sorted and without duplicates, {4, 1, 4} becomes {1, 4}. The binary search below needs
        // this order, and first_selectable relies on it to find the lowest item.
        std::vector<int32_t> sorted(items, items + count);
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        (void)_ui_attr_modify(menu, ATTR_SELECTABLE_ITEMS, sorted.empty() ? nullptr : sorted.data(),
                              static_cast<int32_t>(sorted.size()));
    }
    refresh_completion(menu);
    // Fetched again, since both branches above change the array and earlier pointers into it may
    // be stale.
    const int32_t* items = nullptr;
    const int32_t count = ints_of(menu, ATTR_SELECTABLE_ITEMS, &items);
    const int32_t chosen = own_choice(menu);
    // The choice stands when there is no restriction, when nothing is chosen, or when the chosen
    // item is still in the array.
    if (count == 0 || chosen < 0 || int_array_bsearch(count, items, chosen) >= 0)
        return;
    deselect(menu);
    const name_list names = names_of(menu, ATTR_NAMES);
    // A first selectable outside Names cannot replace the choice, so the pop-up list is left with
    // nothing selected.
    if (items[0] < 0 || items[0] >= names.count)
        return;
    if (!flag(menu, ATTR_EDITABLE)) {
        (void)modify_names(menu, ATTR_SELECTED_NAMES, names.items[items[0]]);
    } else {
        // An editable field is emptied and the new choice only recorded in _SelectedNames, so the
        // field waits for the user instead of showing an item that was not picked.
        if (const db_handle input = input_of(menu); input != DB_HANDLE_ERROR)
            (void)_ui_krn_class_modify(input, ATTR_VALUE, u"", 1);
        write_selected_directly(menu, names.items[items[0]]);
    }
}

// The chosen item's element of an item array becomes the one-row list's.
void item_array_changed(db_handle menu, int32_t attribute)
{
    const int32_t chosen = own_choice(menu);
    const db_handle popup = popup_list_of(menu);
    const db_handle list = list_of(menu);
    // When the pop-up list has no such array the row keeps what it shows; clearing is left to
    // show_in_one_row.
    if (chosen < 0 || popup == DB_HANDLE_ERROR || list == DB_HANDLE_ERROR || _ui_attr_count(popup, attribute) <= 0)
        return;
    // Help texts are pointers and colours are integers, so they need separate calls: element_of
    // reads the array as the type of its out argument.
    if (attribute == ATTR_ITEM_HELP_TEXT) {
        const char16_t* help = nullptr;
        if (element_of(popup, attribute, chosen, &help)) {
            const char16_t* one[] = {text_of(help)};
            (void)_ui_krn_class_modify(list, attribute, one, 1);
        }
        return;
    }
    int32_t colour = 0;
    if (element_of(popup, attribute, chosen, &colour))
        (void)_ui_krn_class_modify(list, attribute, &colour, 1);
}

} // namespace

// Used for both the item names and the field's text, so that a number looks the same in the list
// and in the field.
std::string option_format_integer(db_handle menu, int32_t value)
{
    return typed_value::format_integer(value, int_of(menu, ATTR_DIGITS), flag(menu, ATTR_SHOW_SIGN));
}

std::string option_format_double(db_handle menu, double value, const char* format)
{
    return typed_value::format_double(value, format, int_of(menu, ATTR_DIGITS), flag(menu, ATTR_SHOW_SIGN));
}

// The text of the typed attribute chosen by InputType, formatted as the items are. A null String
// gives an empty text, and so does wide text, which has no typed attribute here besides Value.
std::u16string formatted_value(db_handle menu)
{
    switch (input_type(menu)) {
    case TYPE_STRING:
        return typed_value::widened(text_or_null(menu, ATTR_STRING) != nullptr ? text_or_null(menu, ATTR_STRING) : "");
    case TYPE_INTEGER:
        return typed_value::widened(option_format_integer(menu, int_of(menu, ATTR_INTEGER)));
    case TYPE_DOUBLE:
        return typed_value::widened(
            option_format_double(menu, double_of(menu, ATTR_DOUBLE), text_or_null(menu, ATTR_DOUBLE_FORMAT)));
    default:
        return {};
    }
}

// Tells whether option_commit_text could store the text; the number read is thrown away. The range
// is not considered, because an out-of-range number is accepted and clamped at the commit.
bool valid_typed_text(db_handle menu, const char16_t* text)
{
    int32_t integer = 0;
    double real = 0.0;
    switch (input_type(menu)) {
    case TYPE_STRING:
    case TYPE_WIDE_STRING:
        return true;
    case TYPE_INTEGER:
        return typed_value::read_integer(text, &integer) == typed_value::ReadResult::Number;
    case TYPE_DOUBLE:
        return typed_value::read_double(text, &real) == typed_value::ReadResult::Number;
    default:
        return false;
    }
}

// Stores the text in the attribute for InputType and marks the menu as having no pending change.
// With null, the current Value is used after the child has been asked to report its own.
void option_commit_text(db_handle menu, const char16_t* given)
{
    if (given == nullptr)
        _ui_notify_child_value(menu);
    const std::u16string text = first_line(given != nullptr ? given : wide_text_or_null(menu, ATTR_VALUE));
    switch (input_type(menu)) {
    case TYPE_STRING: {
        const std::string narrow(text.begin(), text.end());
        (void)_ui_attr_modify_str(menu, ATTR_STRING, narrow.c_str());
        break;
    }
    case TYPE_INTEGER: {
        int32_t value = 0;
        // With a maximum of 100, a typed 250 is stored as 100. A text that is no number leaves
        // Integer alone, yet ValueChanged is still cleared below, so callers that must keep bad
        // input pending check valid_typed_text first.
        if (typed_value::read_integer(text.c_str(), &value) == typed_value::ReadResult::Number)
            (void)_ui_attr_modify_int(menu, ATTR_INTEGER, _ui_clamp_int_to_range(menu, value));
        break;
    }
    case TYPE_DOUBLE: {
        double value = 0.0;
        if (typed_value::read_double(text.c_str(), &value) == typed_value::ReadResult::Number)
            (void)_ui_attr_modify_double(menu, ATTR_DOUBLE, _ui_clamp_double_to_range(menu, value));
        break;
    }
    // For wide text Value is itself the value, so there is nothing to convert.
    default:
        break;
    }
    (void)_ui_attr_modify_int(menu, ATTR_VALUE_CHANGED, 0);
}

// Commits what was typed into an editable menu since the last commit, and does nothing when there
// is no change pending.
void commit_pending(db_handle menu)
{
    if (int_of(menu, ATTR_VALUE_CHANGED) == 0 || !flag(menu, ATTR_EDITABLE))
        return;
    _ui_notify_child_value(menu);
    // Text that cannot be read only beeps: ValueChanged stays set, so the next call tries the text
    // again.
    if (valid_typed_text(menu, wide_text_or_null(menu, ATTR_VALUE)))
        option_commit_text(menu, wide_text_or_null(menu, ATTR_VALUE));
    else
        (void)_ui_beep(1);
}

// Finds the item that equals the current value and makes it the choice, or shows the value by
// itself. Notify decides whether a match goes through modify_names or is just recorded, and
// whether a lone value is drawn at once. It returns 0 either way.
int option_sync_selection(db_handle menu, bool notify)
{
    int32_t found = -1;
    const int32_t type = input_type(menu);
    switch (type) {
    case TYPE_STRING: {
        const char* value = text_or_null(menu, ATTR_STRING);
        found = value != nullptr ? index_in(names_of(menu, ATTR_STRINGS), value) : -1;
        break;
    }
    case TYPE_INTEGER: {
        const int32_t* values = nullptr;
        const int32_t count = ints_of(menu, ATTR_INTEGERS, &values);
        const int32_t value = int_of(menu, ATTR_INTEGER);
        // The search stops at the first match, so with Integers {10, 20, 20} a value of 20 gives
        // item 1.
        for (int32_t i = 0; i < count && found < 0; ++i)
            if (values[i] == value)
                found = i;
        break;
    }
    case TYPE_DOUBLE: {
        const void* raw = nullptr;
        const int32_t count = array_of(menu, ATTR_DOUBLES, &raw);
        const double value = double_of(menu, ATTR_DOUBLE);
        // Doubles must be exactly equal; there is no tolerance, so a value that merely formats
        // like an item does not match here.
        for (int32_t i = 0; i < count && found < 0; ++i)
            if (static_cast<const double*>(raw)[i] == value)
                found = i;
        break;
    }
    default: {
        const char16_t* value = text_of(wide_text_or_null(menu, ATTR_VALUE));
        const char16_t* const* labels = nullptr;
        const int32_t count = texts_of(menu, ATTR_LABELS, &labels);
        const bool truncate = flag(menu, ATTR_TRUNCATE_LABEL);
        for (int32_t i = 0; i < count && found < 0; ++i) {
            // Blanks are dropped here as value_changed drops them from Value; with TruncateLabel
            // the label "  Red" matches "Red".
            const char16_t* label = truncate ? without_leading_blanks(labels[i]) : labels[i];
            if (std::u16string(text_of(label)) == value)
                found = i;
        }
        break;
    }
    }
    const name_list names = names_of(menu, ATTR_NAMES);
    // The index comes from a value array or Labels but is used in Names, so it is checked against
    // Names; beyond them it counts as no match.
    if (found >= 0 && found < names.count) {
        if (notify) {
            (void)modify_names(menu, ATTR_SELECTED_NAMES, names.items[found]);
        } else {
            // The quiet way: the name is recorded and the item's image, if it has one, is copied
            // to Bitmap, while the field's text is left alone.
            write_selected_directly(menu, names.items[found]);
            const char* image = nullptr;
            if (element_of(menu, ATTR_ITEM_IMAGE, found, &image) && image != nullptr)
                (void)_ui_attr_modify_str(menu, ATTR_BITMAP, image);
        }
        return 0;
    }
    // Unmatched wide text is already in Value, so there is nothing to format.
    if (type != TYPE_STRING && type != TYPE_INTEGER && type != TYPE_DOUBLE)
        return 0;
    // A value that is no item is shown as itself, with no item chosen.
    const std::u16string text = formatted_value(menu);
    // Skipped when nothing is chosen. Otherwise the pop-up list, _SelectedNames and the row are
    // each cleared of the old item, the row through index -1.
    if (name_count(menu) > 0 && names_of(menu, ATTR_SELECTED_NAMES).count > 0) {
        deselect(menu);
        write_selected_directly(menu, nullptr);
        show_in_one_row(menu, "0", text, -1);
    }
    const char16_t* now = wide_text_or_null(menu, ATTR_VALUE);
    // Rewriting an equal text is avoided, and the null test comes first because the comparison
    // needs a real text.
    if (now == nullptr || text != now)
        show_value(menu, text, notify);
    return 0;
}

// Makes Names and Labels from the value array of the current InputType, both with the same texts
// and in the array's order, so that an index found in the values also fits Names.
void option_rebuild_items(db_handle menu)
{
    std::vector<std::string> names;
    switch (input_type(menu)) {
    case TYPE_INTEGER: {
        const int32_t* values = nullptr;
        const int32_t count = ints_of(menu, ATTR_INTEGERS, &values);
        for (int32_t i = 0; i < count; ++i)
            names.push_back(option_format_integer(menu, values[i]));
        break;
    }
    case TYPE_DOUBLE: {
        const void* raw = nullptr;
        const int32_t count = array_of(menu, ATTR_DOUBLES, &raw);
        const char* format = text_or_null(menu, ATTR_DOUBLE_FORMAT);
        for (int32_t i = 0; i < count; ++i)
            names.push_back(option_format_double(menu, static_cast<const double*>(raw)[i], format));
        break;
    }
    case TYPE_STRING: {
        const name_list strings = names_of(menu, ATTR_STRINGS);
        // A null string becomes an empty name instead of being left out, which would shift the
        // later items against Strings.
        for (int32_t i = 0; i < strings.count; ++i)
            names.push_back(strings.items[i] != nullptr ? strings.items[i] : "");
        break;
    }
    // Wide text has no value array; its Names and Labels are set directly and must not be
    // overwritten.
    default:
        return;
    }
    std::vector<std::u16string> labels;
    for (const std::string& name : names)
        labels.push_back(typed_value::widened(name));
    (void)write_narrow_array(menu, ATTR_NAMES, names);
    (void)write_wide_array(menu, ATTR_LABELS, labels);
    // With the selection emptied, show_choice takes the first selectable item. Labels is reported
    // because Names would blank the labels just written. Callers then run option_sync_selection to
    // choose by value.
    write_selected_directly(menu, nullptr);
    (void)option_post_modify(menu, ATTR_LABELS);
}

// Clears the pop-up list's selection and brings back the default help text. The menu's own
// _SelectedNames is not touched, so a caller that also wants it emptied does that itself.
void deselect(db_handle menu)
{
    if (const db_handle popup = popup_list_of(menu); popup != DB_HANDLE_ERROR) {
        (void)modify_int(popup, ATTR_SELECTION_POLICY, 1);
        (void)_ui_krn_class_modify(popup, ATTR_SELECTED_NAMES, nullptr, 0);
    }
    const std::u16string help = text_of(wide_text_or_null(menu, ATTR_DEFAULT_HELP_TEXT));
    (void)_ui_attr_modify(menu, ATTR_HELP_TEXT, help.c_str(), 1);
    (void)_ui_help_notify(menu, HELP_DESELECTED);
}

// Selects the name kept in ATTR_TREE_CURRENT_NODE in the pop-up list again; with none kept, the
// list is left deselected.
void restore_popup_selection(db_handle menu)
{
    const char* kept = text_or_null(menu, ATTR_TREE_CURRENT_NODE);
    const db_handle popup = popup_list_of(menu);
    if (kept != nullptr && kept[0] != 0 && popup != DB_HANDLE_ERROR) {
        (void)modify_int(popup, ATTR_SELECTION_POLICY, 2);
        (void)modify_names(popup, ATTR_SELECTED_NAMES, kept);
        return;
    }
    deselect(menu);
}

// Gives the field the labels it may complete to. It must run again whenever Labels or the
// selectables change, as show_choice and selectables_changed do.
void refresh_completion(db_handle menu)
{
    const db_handle input = input_of(menu);
    if (input == DB_HANDLE_ERROR)
        return;
    // A match length of 0 or less turns completion off, so old values are removed from the field.
    if (int_of(menu, ATTR_MATCH_LENGTH) <= 0) {
        (void)_ui_krn_class_modify(input, ATTR_VALUES, nullptr, 0);
        return;
    }
    const char16_t* const* labels = nullptr;
    const int32_t count = texts_of(menu, ATTR_LABELS, &labels);
    const int32_t* selectable = nullptr;
    const int32_t selectables = ints_of(menu, ATTR_SELECTABLE_ITEMS, &selectable);
    std::vector<const char16_t*> values;
    // Without selectables all labels are offered. With labels A, B, C and selectables {0, 2} the
    // field gets A and C; an index beyond the labels is skipped.
    for (int32_t i = 0; i < (selectables > 0 ? selectables : count); ++i) {
        const int32_t item = selectables > 0 ? selectable[i] : i;
        if (item >= 0 && item < count)
            values.push_back(text_of(labels[item]));
    }
    (void)_ui_krn_class_modify(input, ATTR_VALUES, values.empty() ? nullptr : values.data(),
                               static_cast<int32_t>(values.size()));
}

int option_post_modify(db_handle menu, int32_t attribute)
{
    switch (attribute) {
    case ATTR_BITMAP:
    case ATTR_IMAGE_WIDTH:
    case ATTR_IMAGE_HEIGHT:
        // A new image may make the menu narrower as well as wider, so the old width is not kept.
        size_update(menu, false);
        break;
    case ATTR_SENSITIVE:
        if (!flag(menu, ATTR_SENSITIVE))
            if (const db_handle list = list_of(menu); list != DB_HANDLE_ERROR)
                (void)modify_int(list, ATTR_SELECTION_POLICY, 1);
        break;
    case ATTR_EDITABLE: {
        const bool editable = flag(menu, ATTR_EDITABLE);
        const db_handle input = input_of(menu);
        const db_handle list = list_of(menu);
        // The field takes the current Value before it is made visible, so it does not appear with
        // an older text. After that exactly one of the field and the one-row list is visible.
        if (editable && input != DB_HANDLE_ERROR) {
            const std::u16string text = text_of(wide_text_or_null(menu, ATTR_VALUE));
            (void)_ui_krn_class_modify(input, ATTR_VALUE, text.c_str(), 1);
        }
        if (input != DB_HANDLE_ERROR)
            (void)modify_int(input, ATTR_VISIBLE, editable ? 1 : 0);
        if (list != DB_HANDLE_ERROR)
            (void)modify_int(list, ATTR_VISIBLE, editable ? 0 : 1);
        // The outer size is the same, but another part now fills it, so Resized is cleared and the
        // menu is resized to its present size.
        if (is_realized(menu)) {
            const ui_size size = {int_of(menu, ATTR_WIDTH), int_of(menu, ATTR_HEIGHT)};
            (void)_ui_attr_modify_int(menu, ATTR_RESIZED, 0);
            (void)_ui_krn_child_resize(menu, &size);
        }
        break;
    }
    case ATTR_VALUE:
        value_changed(menu);
        break;
    case ATTR_STYLE:
    case ATTR_STYLE_AWARE:
        (void)_ui_krn_refresh_colors(menu, 2);
        break;
    case ATTR_HELP_TEXT: {
        // Kept as the default so that deselect can return to it after an item's help has been
        // shown.
        const std::u16string help = text_of(wide_text_or_null(menu, ATTR_HELP_TEXT));
        (void)_ui_attr_modify(menu, ATTR_DEFAULT_HELP_TEXT, help.c_str(), 1);
        break;
    }
    case ATTR_HIGHLIGHT_STYLE: {
        const int32_t part = flag(menu, ATTR_DECORATED) ? PART_OPTION_MENU : PART_COMBO_BOX;
        const db_handle list = list_of(menu);
        if (list != DB_HANDLE_ERROR &&
            _ui_style_get_background_color(int_of(menu, ATTR_STYLE_ID), part, STATE_SELECTED) != NO_COLOR)
            (void)modify_int(list, ATTR_HIGHLIGHT_STYLE, int_of(menu, ATTR_HIGHLIGHT_STYLE));
        break;
    }
    case ATTR_ITEM_HELP_TEXT:
    case ATTR_ITEM_FOREGROUNDS:
    case ATTR_ITEM_BACKGROUNDS:
        item_array_changed(menu, attribute);
        break;
    case ATTR_NAMES:
    case ATTR_LABELS:
    case ATTR_SELECTED_NAMES:
    case ATTR_ITEM_IMAGE:
    case ATTR_MIXED_VALUE:
        show_choice(menu, attribute);
        break;
    case ATTR_TRUNCATE_LABEL:
        // Passed on as MixedValue, which shows the label again in the row and the field without
        // ending the mixed state.
        show_choice(menu, ATTR_MIXED_VALUE);
        break;
    case ATTR_SELECTABLE_NAMES:
    case ATTR_SELECTABLE_ITEMS:
        selectables_changed(menu, attribute);
        break;
    case ATTR_INHERIT_POPUP_MENU:
        if (const db_handle input = input_of(menu); input != DB_HANDLE_ERROR)
            (void)modify_int(input, attribute, int_of(menu, attribute));
        break;
    // The order matters: option_sync_selection first brings the shown text in line with the new
    // value, and the commit then reads Value back. Committing first would read the old text over
    // the value just set.
    case ATTR_INTEGER:
    case ATTR_STRING:
    case ATTR_DOUBLE:
    case ATTR_DIGITS:
    case ATTR_DOUBLE_FORMAT:
    case ATTR_SHOW_SIGN:
        (void)option_sync_selection(menu, true);
        option_commit_text(menu, wide_text_or_null(menu, ATTR_VALUE));
        break;
    // The rebuild alone would leave the first selectable item chosen; the sync after it returns to
    // the item that equals the current value.
    case ATTR_INTEGERS:
    case ATTR_DOUBLES:
    case ATTR_STRINGS:
        option_rebuild_items(menu);
        (void)option_sync_selection(menu, true);
        break;
    // The value is brought into the new range before it is matched: an Integer of 50 becomes 30
    // when MaxInteger drops to 30, and item 30 is then chosen if there is one.
    case ATTR_MIN_INTEGER:
    case ATTR_MAX_INTEGER:
        (void)_ui_attr_modify_int(menu, ATTR_INTEGER, _ui_clamp_int_to_range(menu, int_of(menu, ATTR_INTEGER)));
        (void)option_sync_selection(menu, true);
        break;
    case ATTR_MIN_DOUBLE:
    case ATTR_MAX_DOUBLE:
        (void)_ui_attr_modify_double(menu, ATTR_DOUBLE,
                                     _ui_clamp_double_to_range(menu, double_of(menu, ATTR_DOUBLE)));
        (void)option_sync_selection(menu, true);
        break;
    case ATTR_INPUT_TYPE:
        _ui_notify_child_value(menu);
        // The text is read under the new type. If it does not fit, the typed attribute keeps what
        // it had, and the sync shows that instead.
        if (valid_typed_text(menu, wide_text_or_null(menu, ATTR_VALUE)))
            option_commit_text(menu, wide_text_or_null(menu, ATTR_VALUE));
        (void)option_sync_selection(menu, true);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace option
