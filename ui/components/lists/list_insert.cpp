// This module implements how items and groups join a List: the new names
// and the attribute list are checked whole before anything changes, then
// every parallel array takes the new entries at one position, the stored
// references behind it move along, and the selectable set, the selection,
// the group starts and the check balance are brought in line. A stored
// reference equal to the insertion point stays, naming the first new entry.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ui/commands/cmd_command.h"
#include "ui/components/lists/internal/given_array.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/components/lists/list.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_commands.h"

namespace list {

namespace {

// One given value per new entry: from an array attribute, or from the
// single attribute of a one-entry insertion.
template <typename T>
struct per_entry {
    std::vector<T> values;
    // Tells an attribute that was never given from one whose values merely equal the fallback. The
    // at method reads values only when this is set, so both take methods fill values before
    // setting it.
    bool given = false;

    // Leaves exactly n values whatever the array's own count is, so at can be asked for each new
    // entry afterwards. An array given with count 0 still sets given.
    void take_array(const given_array& array, int32_t n, T fallback)
    {
        values.assign(static_cast<size_t>(n), fallback);
        for (int32_t k = 0; k < n; ++k)
            values[static_cast<size_t>(k)] = array.at<T>(k, fallback);
        given = true;
    }
    // A single value makes sense for a one-entry insertion only. For any other n it is dropped
    // here and earlier values stay as they were, while the caller has already stepped past its
    // slot in the attribute list. For n 1 it replaces whatever an earlier attribute gave.
    void take_single(T value, int32_t n)
    {
        if (n != 1)
            return;
        values.assign(1, value);
        given = true;
    }
    // The index is not checked against the size, so k must lie in 0 to n - 1 for the n the values
    // were taken with.
    [[nodiscard]] T at(int32_t k, T fallback) const { return given ? values[static_cast<size_t>(k)] : fallback; }
};

// Id 0 means no message and answers null without a lookup. The caller then takes nothing, so a
// label or help text given earlier in the attribute list survives.
const char16_t* message_text(ui_attr_slot value)
{
    const int32_t id = int_arg(value);
    return id != 0 ? _ui_text_of_message(id, 0) : nullptr;
}

// Checks the new names: every fault is reported. 0, or -1.
int check_new_names(db_handle list, int32_t names_attribute, int32_t count, const char* const* names)
{
    // The fault is remembered rather than returned at once, so one call reports all the bad names
    // of a batch.
    int result = 0;
    const char* attribute = _ui_krn_attr_name(list, names_attribute);
    // A name the batch gives twice would be held twice once inserted.
    std::unordered_set<std::string_view> batch;
    // The views in the batch point into the caller's strings, which outlive this loop. The batch
    // is asked only when the List does not hold the name: for a, b, a going into a List without
    // them, the first two are stored and the third is reported as a duplicate.
    for (int32_t k = 0; k < count; ++k) {
        if (names[k] == nullptr || names[k][0] == 0) {
            uimsg_error(UIMSG_APPLICATION, "%s #%d is NULL modifying List: %s", attribute, k, path(list));
            result = -1;
        } else if (list_index_of_name(list, names_attribute, names[k]) >= 0 || !batch.insert(names[k]).second) {
            uimsg_error(UIMSG_APPLICATION, "%s already contains \"%s\" modifying List: %s", attribute, names[k],
                        path(list));
            result = -1;
        }
    }
    return result;
}

// An array attribute's count and values; a count other than 0 and n is
// reported.
int take_array(db_handle list, int32_t attribute, int32_t names_attribute, int32_t n, const ui_attr_slot*& cursor,
               given_array* out)
{
    // Two slots are consumed, the count and then the address, before the count is judged. The
    // cursor is shared with the caller by reference, so reading fewer would make the next
    // attribute be read out of a value.
    out->count = int_arg(*cursor++);
    out->values = out_arg<const void>(*cursor++);
    if (out->count == 0 || out->count == n)
        return 0;
    uimsg_error(UIMSG_APPLICATION, "Number of: %s, does not match number of: %s, for List: %s",
                _ui_krn_attr_name(list, attribute), _ui_krn_attr_name(list, names_attribute), path(list));
    return -1;
}

// Moves every stored reference to an entry of one kind behind p by n.
void shift_references(db_handle list, int32_t p, int32_t n, bool groups)
{
    // Item and group references share the same attributes, so each call moves one kind and passes
    // the other through, along with negative values. Adding n directly to a group's encoded value
    // relies on consecutive groups having consecutive references. With p 2 and n 3, index 3
    // becomes 6 while 1 and 2 stay.
    const auto shifted = [&](int32_t value) {
        if (value < 0 || is_group_reference(value) != groups)
            return value;
        const int32_t index = groups ? group_of_reference(value) : value;
        return index > p ? value + n : value;
    };
    // Each attribute is written only when its value really moves, which avoids a needless modify
    // call for those in front of p or of the other kind.
    for (int32_t attribute : {int32_t{ATTR_LAST_ENTERED_ITEM_ID}, int32_t{ATTR_LIST_HOT_ITEM},
                              int32_t{ATTR_SEL_ANCHOR_POS}, int32_t{ATTR_FOCUS_ITEM}, int32_t{ATTR_DRAG_ITEM_INDEX},
                              int32_t{ATTR_DROP_ITEM_INDEX}}) {
        const int32_t value = int_of(list, attribute);
        if (shifted(value) != value)
            (void)_ui_attr_modify_int(list, attribute, shifted(value));
    }
    // The entry that each child sits on is a reference too. The positions are edited in a copy
    // because the stored array is only lent for reading, and the whole array is then written back
    // at its old length.
    const int32_t* children = nullptr;
    const int32_t count = ints_of(list, ATTR_LIST_CHILD_ITEMS, &children);
    std::vector<int32_t> items(children, children + count);
    for (int32_t& item : items)
        item = shifted(item);
    if (count > 0)
        (void)_ui_attr_modify(list, ATTR_LIST_CHILD_ITEMS, items.data(), count);
}

// Inserts the texts at p.
template <typename T>
void insert_texts(db_handle list, int32_t attribute, const std::vector<T>& texts, int32_t p)
{
    (void)_ui_attr_insert_array(list, attribute, texts.data(), static_cast<int32_t>(texts.size()), p);
}

// An optional array of the entries: the List's own array takes the new
// values at p; without one, the array is made for every entry (old entries
// taking fill) only when made says a new value needs it.
template <typename T>
void insert_optional(db_handle list, int32_t attribute, int32_t old_count, const std::vector<T>& added, int32_t p,
                     T fill, bool made)
{
    // An array that exists must grow with the names even when the new values are all defaults,
    // otherwise entries behind p would read their neighbours' values. That is why made is not
    // looked at here.
    if (_ui_attr_count(list, attribute) > 0) {
        (void)_ui_attr_insert_array(list, attribute, added.data(), static_cast<int32_t>(added.size()), p);
        return;
    }
    // No array exists and no new value needs one, so the absent array goes on standing for the
    // default in old and new entries alike.
    if (!made)
        return;
    // Needs p within 0 to old_count. With 3 old entries, p 1 and one added value x, the array
    // becomes fill, x, fill, fill.
    std::vector<T> all(static_cast<size_t>(old_count), fill);
    all.insert(all.begin() + p, added.begin(), added.end());
    (void)_ui_attr_modify(list, attribute, all.data(), static_cast<int32_t>(all.size()));
}

void load_images(db_handle list, const std::vector<const char*>& names)
{
    // The search place belongs to the List, so it is asked for once and used for each image. Null
    // and empty names stand for no image and are skipped.
    const int32_t place = _ui_krn_get_res_search_id(list);
    for (const char* name : names)
        if (name != nullptr && name[0] != 0)
            (void)_ui_image_load(name, place);
}

// The label, image and help text values both kinds of entry take.
struct shown_values {
    per_entry<const char16_t*> labels;
    per_entry<const char*> images;
    per_entry<const char16_t*> help;
};

// Reads an entry of the attribute list that gives labels, images or help
// texts (the arrays of kind, counted against its names): 1 when it was
// one, 0 when not, -1 after a count mismatch.
int read_shown_value(db_handle list, const entry_arrays& kind, int32_t attribute, int32_t n,
                     const ui_attr_slot*& cursor, shown_values* v)
{
    // The array attributes differ between items and groups, so they are compared against kind. The
    // single attributes in the switch below are the same for both kinds and need no such table.
    given_array array;
    if (attribute == kind.labels || attribute == kind.images || attribute == kind.help_text) {
        if (take_array(list, attribute, kind.names, n, cursor, &array) != 0)
            return -1;
        if (attribute == kind.labels)
            v->labels.take_array(array, n, u"");
        else if (attribute == kind.images)
            v->images.take_array(array, n, "");
        else
            v->help.take_array(array, n, list_default_help(list));
        // Any answer other than 0 means the value slots are already consumed, so the caller must
        // go on to the next attribute and not look at this one again.
        return 1;
    }
    // Each case steps past its slot even if the value is then not used, as happens when n is not
    // 1.
    switch (attribute) {
    case ATTR_LABEL:
    case ATTR_HELP_TEXT:
        (attribute == ATTR_LABEL ? v->labels : v->help)
            .take_single(reinterpret_cast<const char16_t*>(static_cast<intptr_t>(*cursor++)), n);
        return 1;
    case ATTR_LABEL_MSG_ID:
    case ATTR_HELP_TEXT_MSG_ID:
        // The cursor advances inside the condition, so a message without text still consumes its
        // slot and counts as handled.
        if (const char16_t* text = message_text(*cursor++); text != nullptr)
            (attribute == ATTR_LABEL_MSG_ID ? v->labels : v->help).take_single(text, n);
        return 1;
    case ATTR_BITMAP:
        v->images.take_single(text_arg(*cursor++), n);
        return 1;
    default:
        // Nothing was consumed: the cursor still stands on the value and the caller's own switch
        // has to read it.
        return 0;
    }
}

// What the item attribute list gives.
struct item_values : shown_values {
    // Placement after the reference is the default; only a zero ATTR_RELATIVE_PLACEMENT changes
    // it.
    bool after = true;
    per_entry<int32_t> foreground;
    per_entry<int32_t> background;
    per_entry<void*> user_data;
    per_entry<int32_t> states;
    per_entry<void*> commands;
    // Holds the caller's pointers, not copies. Each one has been matched against the new names
    // before it is added.
    std::vector<const char*> selectable;
    // Attribute and value in alternating slots, in the order given. They need an item that already
    // exists, so list_insert_items closes this list with a 0 and hands it to list_item_vmodify at
    // its end.
    std::vector<ui_attr_slot> deferred;
};

// Only v is filled here. The List itself is not written, so list_insert_items can give up on -1
// with the item arrays untouched.
int read_item_values(db_handle list, int32_t n, const char* const* names, const ui_attr_slot* cursor,
                     item_values* v)
{
    int error = 0;
    // The loop ends on attribute 0 both at the end of the list and after a reading error; error is
    // what separates the two once the loop is left. A null cursor means no attributes and leaves
    // the defaults.
    for (int32_t attribute = 0;
         cursor != nullptr && (attribute = _ui_krn_next_attr("InsertItems", list, &cursor, &error)) != 0;) {
        if (const int shown = read_shown_value(list, ITEM_ARRAYS, attribute, n, cursor, v); shown != 0) {
            if (shown == -1)
                return -1;
            continue;
        }
        given_array array;
        switch (attribute) {
        // The flag is only stored. The position is worked out later from it and the reference, so
        // it may appear anywhere in the attribute list.
        case ATTR_RELATIVE_PLACEMENT:
            v->after = int_arg(*cursor++) != 0;
            break;
        // The value -1 stands for no colour of its own, the same fill the List's colour arrays use
        // for old entries.
        case ATTR_ITEM_FOREGROUND_COLORS:
        case ATTR_ITEM_BACKGROUND_COLORS:
            if (take_array(list, attribute, ATTR_NAMES, n, cursor, &array) != 0)
                return -1;
            (attribute == ATTR_ITEM_FOREGROUND_COLORS ? v->foreground : v->background).take_array(array, n, -1);
            break;
        case ATTR_FOREGROUND:
        case ATTR_BACKGROUND:
            (attribute == ATTR_FOREGROUND ? v->foreground : v->background).take_single(int_arg(*cursor++), n);
            break;
        case ATTR_ITEM_USER_DATA:
            if (take_array(list, attribute, ATTR_NAMES, n, cursor, &array) != 0)
                return -1;
            v->user_data.take_array(array, n, nullptr);
            break;
        case ATTR_USER_DATA:
            v->user_data.take_single(out_arg<void>(*cursor++), n);
            break;
        case ATTR_ITEM_ACTIVATE_COMMAND_ID:
            if (take_array(list, attribute, ATTR_NAMES, n, cursor, &array) != 0)
                return -1;
            v->commands.take_array(array, n, nullptr);
            break;
        case ATTR_ITEM_STATES:
            if (take_array(list, attribute, ATTR_NAMES, n, cursor, &array) != 0)
                return -1;
            v->states.take_array(array, n, 0);
            break;
        case ATTR_SET: {
            const int32_t state = int_arg(*cursor++);
            // Keeps 0 and 2, the unchecked and mixed states, and turns any other number into 1. A
            // given 5 is therefore stored as checked.
            v->states.take_single(state == 0 || state == 2 ? state : 1, n);
            break;
        }
        // The order of attributes matters here. Mixed on gives state 2; mixed off only takes back
        // a 2 given earlier and becomes 0. Thus ATTR_SET 1 followed by mixed off stays 1, while
        // mixed on followed by mixed off ends at 0.
        case ATTR_MIXED_VALUE: {
            const bool mixed = int_arg(*cursor++) != 0;
            if (mixed)
                v->states.take_single(2, n);
            else if (n == 1 && v->states.at(0, 0) == 2)
                v->states.take_single(0, n);
            break;
        }
        case ATTR_SELECTABLE_NAMES: {
            const int32_t count = int_arg(*cursor++);
            const auto* given = out_arg<const char* const>(*cursor++);
            // Names can only be picked from the n new items, so a larger count cannot be right.
            // Count 0 is accepted and names none.
            if (count < 0 || count > n) {
                uimsg_error(UIMSG_APPLICATION, "Number of: %s, is not within number of: %s, for List: %s",
                            _ui_krn_attr_name(list, ATTR_SELECTABLE_NAMES), _ui_krn_attr_name(list, ATTR_NAMES),
                            path(list));
                return -1;
            }
            // A second ATTR_SELECTABLE_NAMES in the same list replaces the first instead of adding
            // to it.
            v->selectable.clear();
            for (int32_t k = 0; k < count && given != nullptr; ++k) {
                if (given[k] == nullptr || given[k][0] == 0) {
                    uimsg_error(UIMSG_APPLICATION, "%s #%d is NULL modifying List: %s",
                                _ui_krn_attr_name(list, ATTR_SELECTABLE_NAMES), k, path(list));
                    return -1;
                }
                // Compares by content, so the caller may pass other copies of the strings.
                // Building a std::string from each new name is possible because check_new_names
                // has already refused null ones.
                if (std::none_of(names, names + n, [&](const char* name) { return std::string(name) == given[k]; })) {
                    uimsg_error(UIMSG_APPLICATION, "Did not find item <%s> in new items for List %s", given[k],
                                path(list));
                    return -1;
                }
                v->selectable.push_back(given[k]);
            }
            break;
        }
        case ATTR_SENSITIVE:
        case ATTR_CHECK_VISIBLE:
        case ATTR_SELECTED:
        case ATTR_CHECK_SENSITIVE:
        case ATTR_COMPONENT:
        case ATTR_ACTIVATE_COMMAND_ID: {
            // The slot is consumed for every n, but kept only when a single item is inserted,
            // since these attributes then describe exactly that item.
            const ui_attr_slot value = *cursor++;
            if (n == 1)
                v->deferred.insert(v->deferred.end(), {attribute, value});
            break;
        }
        default:
            uimsg_error(UIMSG_APPLICATION, "List InsertItems: Cannot modify %s", _ui_krn_attr_name(list, attribute));
            return -1;
        }
    }
    return error == -1 ? -1 : 0;
}

// The selectable set after the insertion, by name.
void insert_selectables(db_handle list, int32_t n, const char* const* names, const std::vector<const char*>& given)
{
    // An empty name list together with ATTR_LIST_SELECTABLE 1 means that all items are selectable;
    // with 0 it means none. The branches below keep that reading true after the insertion.
    const auto count = static_cast<int32_t>(given.size());
    // The List already names its selectable items one by one. Only the given names join, and a new
    // item that was not given stays unselectable by being absent.
    if (_ui_attr_count(list, ATTR_SELECTABLE_NAMES) > 0) {
        if (count > 0)
            (void)_ui_attr_insert_array(list, ATTR_SELECTABLE_NAMES, given.data(), count, -1);
        return;
    }
    // With no names given, or with all new items given to a List where everything is selectable,
    // the existing setting is left as it is and no explicit list is built.
    if (count == 0 || (count == n && int_of(list, ATTR_LIST_SELECTABLE) == 1))
        return;
    // From here an explicit list is needed. Old items go in only if everything was selectable
    // before. With old items a and b, new items c and d, and only c given, the result is a, b, c.
    std::vector<const char*> all;
    if (int_of(list, ATTR_LIST_SELECTABLE) == 1) {
        const char* const* old = nullptr;
        // ATTR_NAMES already holds the new items at this point, so they are filtered out again;
        // otherwise a new item that was not given would become selectable.
        const int32_t items = texts_of(list, ATTR_NAMES, &old);
        for (int32_t i = 0; i < items; ++i)
            if (std::none_of(names, names + n, [&](const char* name) { return std::string(name) == old[i]; }))
                all.push_back(old[i]);
    }
    all.insert(all.end(), given.begin(), given.end());
    (void)_ui_attr_modify(list, ATTR_SELECTABLE_NAMES, all.data(), static_cast<int32_t>(all.size()));
    (void)_ui_attr_modify_int(list, ATTR_LIST_SELECTABLE, 1);
}

} // namespace

int list_insert_items(db_handle list, int32_t reference, int32_t n, const char* const* names,
                      const ui_attr_slot* cursor)
{
    // Each early return below leaves this scope without succeeded having been called. That call
    // belongs at the very end, after the last step of the insertion.
    list_kept_scope kept(list);
    if (check_new_names(list, ATTR_NAMES, n, names) != 0)
        return -1;
    item_values v;
    if (read_item_values(list, n, names, cursor, &v) != 0)
        return -1;
    // Must be read before the names go in. It is the length of the old arrays, which
    // insert_optional and the state padding below rely on.
    const int32_t old_count = item_count(list);
    // With reference 2 the new items start at 3 when placed after it and at 2 when placed before
    // it. A reference of -1 means the front for after, since -1 + 1 is 0, and the end for before.
    const int32_t p = v.after ? reference + 1 : (reference < 0 ? old_count : reference);
    // The new names are copied: the inserted arrays may move what the
    // caller's attribute list points into.
    const std::vector<std::string> copies(names, names + n);
    std::vector<const char*> added;
    for (const std::string& name : copies)
        added.push_back(name.c_str());
    // The names go in first and theirs is the one insertion whose failure ends the call, while the
    // parallel arrays are still unchanged.
    if (_ui_attr_insert_array(list, ATTR_NAMES, added.data(), n, p) == -1)
        return -1;
    insert_selectables(list, n, added.data(), v.selectable);

    std::vector<const char16_t*> labels(static_cast<size_t>(n));
    std::vector<const char*> images(static_cast<size_t>(n));
    std::vector<const char16_t*> help(static_cast<size_t>(n));
    std::vector<int32_t> foreground(static_cast<size_t>(n));
    std::vector<int32_t> background(static_cast<size_t>(n));
    std::vector<void*> user_data(static_cast<size_t>(n));
    std::vector<void*> commands(static_cast<size_t>(n));
    // These flags decide whether a missing optional array has to be made. A List whose new items
    // use no colours, for example, gets no colour arrays.
    bool any_image = false;
    bool any_help = false;
    bool any_foreground = false;
    bool any_background = false;
    bool any_user_data = false;
    bool any_command = false;
    for (int32_t k = 0; k < n; ++k) {
        const auto i = static_cast<size_t>(k);
        // Null is a possible value inside a given array and is turned into an empty text, because
        // the image test further down reads the first character.
        labels[i] = v.labels.at(k, u"");
        labels[i] = labels[i] != nullptr ? labels[i] : u"";
        images[i] = v.images.at(k, "");
        images[i] = images[i] != nullptr ? images[i] : "";
        // Two different cases: an item without any help value takes the List's default help, while
        // one that was given null takes an empty text.
        help[i] = v.help.at(k, list_default_help(list));
        help[i] = help[i] != nullptr ? help[i] : u"";
        foreground[i] = v.foreground.at(k, -1);
        background[i] = v.background.at(k, -1);
        user_data[i] = v.user_data.at(k, nullptr);
        commands[i] = v.commands.at(k, nullptr);
        any_image = any_image || images[i][0] != 0;
        // Depends on the attribute being given and not on its content, so even empty help texts
        // create the array and override the default for the new items.
        any_help = any_help || v.help.given;
        any_foreground = any_foreground || foreground[i] != -1;
        any_background = any_background || background[i] != -1;
        any_user_data = any_user_data || user_data[i] != nullptr;
        any_command = any_command || commands[i] != nullptr;
    }
    insert_texts(list, ATTR_LABELS, labels, p);
    list_kept_items_inserted(list, p, n, added.data());
    load_images(list, images);
    insert_optional<const char*>(list, ATTR_ITEM_IMAGE, old_count, images, p, "", any_image);
    insert_optional<const char16_t*>(list, ATTR_ITEM_HELP_TEXT, old_count, help, p, list_default_help(list), any_help);
    insert_optional<void*>(list, ATTR_ITEM_USER_DATA, old_count, user_data, p, nullptr, any_user_data);
    insert_optional<int32_t>(list, ATTR_ITEM_FOREGROUND_COLORS, old_count, foreground, p, -1, any_foreground);
    insert_optional<int32_t>(list, ATTR_ITEM_BACKGROUND_COLORS, old_count, background, p, -1, any_background);
    insert_optional<void*>(list, ATTR_ITEM_ACTIVATE_COMMAND_ID, old_count, commands, p, nullptr, any_command);
    // Commands are registered under the item's name, so this waits until the names are in the
    // List.
    for (int32_t k = 0; k < n; ++k)
        if (commands[static_cast<size_t>(k)] != nullptr)
            (void)_ui_krn_register_item_command(list, added[static_cast<size_t>(k)], commands[static_cast<size_t>(k)],
                                                UI_ACTION_ACTIVATE);
    // The two check box arrays exist only after some box was disabled or hidden, since a missing
    // array stands for 1 everywhere. Existing ones get a 1 for each new item.
    const bool check_list = (list_get_type(list) & LIST_CHECK_BIT) != 0;
    if (check_list) {
        const std::vector<int32_t> ones(static_cast<size_t>(n), 1);
        for (int32_t attribute : {int32_t{ATTR_LIST_CHECK_SENSITIVE}, int32_t{ATTR_LIST_CHECK_VISIBLE}})
            if (_ui_attr_count(list, attribute) > 0)
                (void)_ui_attr_insert_array(list, attribute, ones.data(), n, p);
    }

    // Item numbers behind p have changed, so after the references the selectable items are derived
    // again from their names, which did not change. The check balance further down depends on this
    // having been done.
    shift_references(list, p, n, false);
    (void)_ui_attr_modify(list, ATTR_INIT_SELECTED_ITEMS, nullptr, 0);
    (void)_ui_selectable_items_from_names(list);
    (void)list_sync_selectable_names(list);
    // Only a List that was empty gets the default selection. One that had items keeps what the
    // user or the program chose.
    if (old_count > 0) {
        (void)list_sync_selected_items(list);
    } else {
        (void)_ui_attr_modify_int(list, ATTR_MIXED_VALUE, 0);
        (void)list_default_selection(list);
    }
    (void)list_sync_group_starts(list);

    if (check_list) {
        // The balance is the number of checked boxes minus the unchecked ones, leaving out mixed
        // and disabled boxes. Starting at 1 and adding enabled items with states 1, 0 and 2 gives
        // 1 + 1 - 1, so it stays 1.
        int32_t balance = int_of(list, ATTR_LIST_CHECK_STATE);
        std::vector<int32_t> states(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k) {
            int32_t state = v.states.at(k, 0);
            // Asks about the item at its new position, so the sensitivity array and the selectable
            // set must already include the new items.
            if (state != 2 && list_item_check_enabled(list, p + k) != 0) {
                state = state != 0 ? 1 : 0;
                balance += state != 0 ? 1 : -1;
            }
            states[static_cast<size_t>(k)] = state;
        }
        const int32_t held = _ui_attr_count(list, ATTR_ITEM_STATES);
        if (held < old_count) {
            // States are kept for every item once any is: the old items
            // without one are unchecked.
            std::vector<int32_t> all = int_vector(list, ATTR_ITEM_STATES);
            // Padding comes before the insertion so that p is a valid position. With 4 old items
            // and no states held, the array is first 0, 0, 0, 0 and then takes the new states at
            // p.
            all.resize(static_cast<size_t>(old_count), 0);
            (void)_ui_attr_modify(list, ATTR_ITEM_STATES, all.data(), old_count);
        }
        (void)_ui_attr_insert_array(list, ATTR_ITEM_STATES, states.data(), n, p);
        (void)_ui_attr_modify_int(list, ATTR_LIST_CHECK_STATE, balance);
    }

    if (is_managed(list)) {
        (void)_ui_attr_modify_int(list, ATTR_LIST_CELL_HEIGHT, 0);
        (void)list_compute_group_size(list);
        (void)list_compute_column_stops(list, true);
    }
    if (!v.deferred.empty()) {
        // Changing the item below can end in list_update for a managed List, so the cell size and
        // scroll ranges are brought up to date beforehand.
        if (int_of(list, ATTR_REDRAW) == 1 && is_managed(list)) {
            (void)list_compute_cell_size(list);
            (void)list_compute_scroll_ranges(list);
        }
        // The 0 is the attribute that ends the list for the reading loop. Deferred values exist
        // only for a single new item, so p is the item they belong to.
        v.deferred.push_back(0);
        (void)list_item_vmodify(list, p, v.deferred.data());
    }
    if (is_managed(list))
        (void)list_post_modify(list, ATTR_REDRAW);
    kept.succeeded();
    return 0;
}

namespace {

// What the group attribute list gives.
struct group_values : shown_values {
    // The name of each new group's first item, which decides where the group starts. Without it
    // list_insert_groups refuses the insertion.
    per_entry<const char*> firsts;
    per_entry<int32_t> states;
};

int read_group_values(db_handle list, int32_t n, const ui_attr_slot* cursor, group_values* v)
{
    int error = 0;
    for (int32_t attribute = 0;
         cursor != nullptr && (attribute = _ui_krn_next_attr("InsertGroups", list, &cursor, &error)) != 0;) {
        if (const int shown = read_shown_value(list, GROUP_ARRAYS, attribute, n, cursor, v); shown != 0) {
            if (shown == -1)
                return -1;
            continue;
        }
        given_array array;
        switch (attribute) {
        case ATTR_GROUP_ITEMS:
            if (take_array(list, attribute, ATTR_GROUP_NAMES, n, cursor, &array) != 0)
                return -1;
            // Unlike the other arrays, a count of 0 is ignored here. The first items then remain
            // not given, and new_group_starts answers with an empty result instead of n empty
            // groups.
            if (array.count > 0)
                v->firsts.take_array(array, n, "");
            break;
        // For a group insertion this is the name of the first item, not of the group, whose names
        // arrive as a separate argument.
        case ATTR_NAME:
            v->firsts.take_single(text_arg(*cursor++), n);
            break;
        case ATTR_GROUP_STATES:
            if (take_array(list, attribute, ATTR_GROUP_NAMES, n, cursor, &array) != 0)
                return -1;
            // A group without a state is expanded, which is the value 1.
            v->states.take_array(array, n, 1);
            break;
        case ATTR_EXPANDED:
            v->states.take_single(int_arg(*cursor++), n);
            break;
        case ATTR_RELATIVE_PLACEMENT:
            // Groups follow their reference whatever the placement says.
            ++cursor;
            break;
        default:
            uimsg_error(UIMSG_APPLICATION, "List InsertGroups: Cannot modify %s", _ui_krn_attr_name(list, attribute));
            return -1;
        }
    }
    return error == -1 ? -1 : 0;
}

// The start of each new group from its first item's name, searched on
// from where the previous one was found; empty when a name is not found
// further on, follows an empty one, or the starts do not fit between the
// groups around p.
std::vector<int32_t> new_group_starts(db_handle list, int32_t p, int32_t n, const per_entry<const char*>& firsts)
{
    if (!firsts.given)
        return {};
    const char* const* names = nullptr;
    const int32_t items = texts_of(list, ATTR_NAMES, &names);
    std::vector<int32_t> starts;
    // The search resumes at the previous hit itself and not behind it, so two new groups may share
    // a first item. Among items a, b, c, d the names b, d give 1, 3, while d, b fails because b is
    // not found from 3 on.
    int32_t from = 0;
    bool ended = false;
    for (int32_t k = 0; k < n; ++k) {
        const char* first = firsts.at(k, "");
        // A group without a first item starts behind the last item and so is empty. Any named
        // group after it would have to start earlier, which is why ended makes that a failure.
        if (first == nullptr || first[0] == 0) {
            ended = true;
            starts.push_back(items);
            continue;
        }
        if (ended)
            return {};
        int32_t found = -1;
        for (int32_t i = from; i < items && found < 0; ++i)
            if (names[i] != nullptr && std::string(names[i]) == first)
                found = i;
        if (found < 0)
            return {};
        starts.push_back(found);
        from = found;
    }
    const std::vector<int32_t> old = int_vector(list, ATTR_GROUP_ITEM_INDICES);
    // The allowed range runs from the start of the group in front of p to the start of the group
    // now at p. With old starts 0, 4, 8 and p 1 that is 0 to 4: a new start of 2 fits and 5 does
    // not.
    const int32_t low = p > 0 && p - 1 < static_cast<int32_t>(old.size()) ? old[static_cast<size_t>(p - 1)] : 0;
    const int32_t high = p < static_cast<int32_t>(old.size()) ? old[static_cast<size_t>(p)] : items;
    // The starts never decrease, so testing the first and the last covers those in between.
    if (starts.front() < low || starts.back() > high)
        return {};
    return starts;
}

// Arrays a group may have, each given n defaults at p when it exists.
void extend_group_defaults(db_handle list, int32_t p, int32_t n)
{
    const std::vector<int32_t> ones(static_cast<size_t>(n), 1);
    const std::vector<int32_t> none(static_cast<size_t>(n), static_cast<int32_t>(DB_HANDLE_ERROR));
    const std::vector<int32_t> no_style(static_cast<size_t>(n), -1);
    const std::vector<void*> no_data(static_cast<size_t>(n), nullptr);
    const std::vector<const char*> no_name(static_cast<size_t>(n), "");
    if (_ui_attr_count(list, ATTR_GROUP_SENSITIVITIES) > 0)
        (void)_ui_attr_insert_array(list, ATTR_GROUP_SENSITIVITIES, ones.data(), n, p);
    if (_ui_attr_count(list, ATTR_GROUP_USER_DATA) > 0)
        (void)_ui_attr_insert_array(list, ATTR_GROUP_USER_DATA, no_data.data(), n, p);
    if (_ui_attr_count(list, ATTR_GROUP_POPUP_MENUS) > 0)
        (void)_ui_attr_insert_array(list, ATTR_GROUP_POPUP_MENUS, none.data(), n, p);
    // Style names and style ids belong together, so the ids' presence decides for both and they
    // grow in the same step.
    if (_ui_attr_count(list, ATTR_GROUP_STYLE_IDS) > 0) {
        (void)_ui_attr_insert_array(list, ATTR_GROUP_STYLE_NAMES, no_name.data(), n, p);
        (void)_ui_attr_insert_array(list, ATTR_GROUP_STYLE_IDS, no_style.data(), n, p);
    }
}

} // namespace

int list_insert_groups(db_handle list, const char* reference, int32_t n, const char* const* names,
                       const ui_attr_slot* cursor)
{
    if (check_new_names(list, ATTR_GROUP_NAMES, n, names) != 0)
        return -1;
    const int32_t old_count = group_count(list);
    // The new groups go directly behind the reference group: a reference at index 1 gives p 2.
    const int32_t p = list_index_of_name(list, ATTR_GROUP_NAMES, reference) + 1;
    group_values v;
    const int read = read_group_values(list, n, cursor, &v);
    // A failed read is not returned at once. If it also left no usable starts, the message about
    // missing first items is reported as well, and only then does the read result decide.
    const std::vector<int32_t> starts = new_group_starts(list, p, n, v.firsts);
    if (starts.empty()) {
        uimsg_error(UIMSG_APPLICATION, "List InsertGroups: No %s specified for List: %s",
                    _ui_krn_attr_name(list, ATTR_GROUP_ITEMS), path(list));
        return -1;
    }
    if (read != 0)
        return -1;
    const std::vector<std::string> copies(names, names + n);
    std::vector<const char*> added;
    std::vector<const char*> firsts;
    std::vector<const char16_t*> labels;
    std::vector<const char*> images;
    std::vector<const char16_t*> help;
    std::vector<int32_t> states;
    bool any_image = false;
    bool any_collapsed = false;
    for (int32_t k = 0; k < n; ++k) {
        // The pointers stay valid for the whole call because copies is const and never changes
        // size.
        added.push_back(copies[static_cast<size_t>(k)].c_str());
        const char* first = v.firsts.at(k, "");
        firsts.push_back(first != nullptr ? first : "");
        const char16_t* label = v.labels.at(k, u"");
        labels.push_back(label != nullptr ? label : u"");
        const char* image = v.images.at(k, "");
        images.push_back(image != nullptr ? image : "");
        const char16_t* text = v.help.at(k, list_default_help(list));
        help.push_back(text != nullptr ? text : u"");
        // Any state other than 0 is stored as 1, so the stored array holds just these two values.
        states.push_back(v.states.at(k, 1) != 0 ? 1 : 0);
        any_image = any_image || images.back()[0] != 0;
        any_collapsed = any_collapsed || states.back() == 0;
    }
    (void)_ui_attr_insert_array(list, ATTR_GROUP_NAMES, added.data(), n, p);
    (void)_ui_attr_insert_array(list, ATTR_GROUP_ITEMS, firsts.data(), n, p);
    (void)_ui_attr_insert_array(list, ATTR_GROUP_ITEM_INDICES, starts.data(), n, p);
    (void)_ui_attr_insert_array(list, ATTR_GROUP_LABELS, labels.data(), n, p);
    load_images(list, images);
    insert_optional<const char*>(list, ATTR_GROUP_IMAGES, old_count, images, p, "", any_image);
    insert_optional<const char16_t*>(list, ATTR_GROUP_HELP_TEXT, old_count, help, p, list_default_help(list),
                                     v.help.given);
    // A missing state array stands for all groups expanded, so it is made only when one of the new
    // groups is collapsed. Old groups are then filled in as 1.
    insert_optional<int32_t>(list, ATTR_GROUP_STATES, old_count, states, p, 1, any_collapsed);
    extend_group_defaults(list, p, n);
    // Moves the group references only. Item numbers are untouched by new groups, since no item is
    // added.
    shift_references(list, p, n, true);
    list_relayout_groups(list);
    return 0;
}

} // namespace list
