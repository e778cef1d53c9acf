// This module implements the operations a Tab answers: inserting, deleting,
// moving, inquiring and modifying items, adding and deleting pages, the
// font, the item under a point, the content sizes, and the notices the
// toolkit sends while something is dragged over the buttons. Arguments
// arrive as the operation's run of 8-byte slots; item attribute lists are
// {id, value} pairs, arrays as {id, count, items}, ended by 0.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "ui/components/class_steps/internal/comp_copy.h"
#include "ui/components/class_steps/internal/inquire_answers.h"
#include "ui/components/items/internal/item_ops.h"
#include "ui/components/containers/internal/layout_internal.h"
#include "ui/components/containers/internal/tab_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "ui/loop/loop_dispatch.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace tab;

namespace {


// Decides whether a list entry takes two slots or three, so read_list depends on it to stay in
// step. An attribute whose value class cannot be looked up counts as a scalar and is read as a
// pair.
bool is_array(int32_t attribute)
{
    int32_t type = -1;
    return _ui_krn_attr_value_class(attribute, &type) == 0 &&
           (type == DB_TYPE_INT_ARRAY || type == DB_TYPE_FLOAT_ARRAY || type == DB_TYPE_ASCII_ARRAY ||
            type == DB_TYPE_WCHAR_ARRAY || type == DB_TYPE_VOID_ARRAY || type == DB_TYPE_INT1_ARRAY);
}

// One entry of an item attribute list.
struct list_entry {
    int32_t attribute;
    ui_attr_slot value; // scalars; arrays: the items' address
    int32_t count;      // arrays only
};

// Steps through the slots at the stride is_array picks, until an id of 0. With A a scalar and B an
// array, {A, p, B, 3, q, 0} gives {A, p, 0} and then {B, q, 3}. A null list gives no entries.
// Array entries carry the address of the caller's items, not a copy, so the caller's data must
// outlive the result.
std::vector<list_entry> read_list(const ui_attr_slot* list)
{
    std::vector<list_entry> entries;
    for (const ui_attr_slot* at = list; at != nullptr && at[0] != 0;) {
        const auto attribute = static_cast<int32_t>(at[0]);
        if (is_array(attribute)) {
            entries.push_back({attribute, at[2], int_arg(at[1])});
            at += 3;
        } else {
            entries.push_back({attribute, at[1], 0});
            at += 2;
        }
    }
    return entries;
}

// An attribute the tab does not hold and a failed count both come out as 0, so callers can compare
// the result with an item count without a separate error path.
int32_t count_of(db_handle tab, int32_t attribute)
{
    return holds(tab, attribute) ? std::max(0, _ui_attr_count(tab, attribute)) : 0;
}

// Removes entry index from each present per-item array (Names included when asked).
void tab_remove_entries(db_handle tab, int32_t index, int32_t count, bool with_names)
{
    // These arrays are parallel: position i in each one describes item i. They have to shrink
    // together, or labels, images and colours would slide onto the wrong items.
    for (int32_t attribute : std::initializer_list<int32_t>{ATTR_NAMES, ATTR_LABELS, ATTR_VISIBLE_NAMES, ATTR_ITEM_IMAGE, ATTR_ITEM_HELP_TEXT,
                              ATTR_ITEM_FOREGROUND}) {
        if (attribute == ATTR_NAMES && !with_names)
            continue;
        // An array is touched only when it covers the whole run. Removing two entries at index 2
        // needs a length of at least 4; an absent or shorter array is left as it is.
        if (count_of(tab, attribute) >= index + count)
            (void)_ui_attr_remove_array(tab, attribute, count, index);
    }
}

// Keeps a selection that still names an item and otherwise picks a new one: the first selectable
// name, else the first item, else an empty selection. Callers run it after the arrays have
// changed, because the test looks the selected name up in the current Names.
void select_first_remaining(db_handle tab)
{
    if (selected_index(tab, ATTR_NAMES) >= 0)
        return;
    // An empty SelectableNames means that no item is barred, which is why the choice falls through
    // to the first item instead of selecting nothing.
    const name_list selectable = names_of(tab, ATTR_SELECTABLE_NAMES);
    const name_list items = names_of(tab, ATTR_NAMES);
    const char* first = selectable.count > 0 ? selectable.items[0] : items.count > 0 ? items.items[0] : nullptr;
    if (first != nullptr)
        (void)_ui_attr_modify(tab, ATTR_SELECTED_NAMES, &first, 1);
    else
        (void)_ui_attr_modify(tab, ATTR_SELECTED_NAMES, nullptr, 0);
}

// Looks the name up in the given array itself, because SelectableNames and SelectedNames do not
// share the positions of Names. A name that is not there is quietly ignored.
void remove_name(db_handle tab, int32_t attribute, const char* name)
{
    const int32_t index = index_in(names_of(tab, attribute), name);
    if (index >= 0)
        (void)_ui_attr_remove_array(tab, attribute, 1, index);
}

// ---- Inserting -------------------------------------------------------------------------------

int insert_items(db_handle tab, const char* existing, int32_t count, const char* const* names,
                 const ui_attr_slot* list)
{
    // All the checks that can refuse the insertion come before the first write to the tab, so a
    // return of -1 leaves its arrays as they were. The order is names, attribute list, pages, and
    // only then the changes.
    const name_list items = names_of(tab, ATTR_NAMES);
    for (int32_t i = 0; i < count; ++i) {
        if (names[i] == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "%s #%d is NULL modifying Tab: %s", _ui_krn_attr_name(tab, ATTR_NAMES), i,
                        path(tab));
            return -1;
        }
        if (index_in(items, names[i]) >= 0) {
            uimsg_error(UIMSG_APPLICATION, "%s already contains \"%s\" modifying Tab: %s", path(tab), names[i],
                        path(tab));
            return -1;
        }
    }
    const char16_t* label = nullptr;
    const char* image = nullptr;
    const char16_t* help = nullptr;
    // For these three, -1 stands for not given. The placement default of 1 means after the
    // existing item.
    int32_t colour = -1;
    int32_t sensitive = -1;
    int32_t selected = -1;
    int32_t after = 1;
    // arrays and array_ids run in parallel, and the code below reads arrays by fixed number: 0
    // labels, 1 images, 2 help texts, 3 colours, 4 pages. Reordering array_ids without changing
    // those reads would mix the values up.
    const void* arrays[5] = {};
    const int32_t array_ids[5] = {ATTR_LABELS, ATTR_ITEM_IMAGE, ATTR_ITEM_HELP_TEXT, ATTR_ITEM_FOREGROUND,
                                  ATTR_VISIBLE_NAMES};
    for (const list_entry& entry : read_list(list)) {
        const void* data = reinterpret_cast<const void*>(static_cast<intptr_t>(entry.value));
        switch (entry.attribute) {
        // The single-value attributes describe one item, so they are skipped without an error when
        // several items are inserted at once. Sensitive and Selected are noted for any count but
        // are likewise applied only for a single item.
        case ATTR_LABEL:
            if (count == 1 && data != nullptr)
                label = static_cast<const char16_t*>(data);
            continue;
        case ATTR_BITMAP:
            if (count == 1 && data != nullptr)
                image = static_cast<const char*>(data);
            continue;
        case ATTR_HELP_TEXT:
            if (count == 1 && data != nullptr)
                help = static_cast<const char16_t*>(data);
            continue;
        case ATTR_FOREGROUND:
            if (count == 1)
                colour = int_arg(entry.value);
            continue;
        case ATTR_LABEL_MSG_ID:
        case ATTR_HELP_TEXT_MSG_ID:
            if (count == 1) {
                // When no text is found, label or help becomes null, and the loop further down
                // then falls back to the page's own text. tab_item_modify treats the same case as
                // an error instead.
                const char16_t* message = _ui_krn_text_of_message(int_arg(entry.value));
                (entry.attribute == ATTR_LABEL_MSG_ID ? label : help) = message;
            }
            continue;
        case ATTR_SENSITIVE:
            sensitive = int_arg(entry.value);
            continue;
        case ATTR_SELECTED:
            selected = int_arg(entry.value);
            continue;
        case ATTR_RELATIVE_PLACEMENT:
            after = int_arg(entry.value);
            continue;
        default:
            break;
        }
        // Whatever the switch did not handle must be one of the five arrays. The distance of the
        // match from the start of array_ids is also its place in arrays.
        const auto* slot = std::find(std::begin(array_ids), std::end(array_ids), entry.attribute);
        if (slot == std::end(array_ids)) {
            uimsg_error(UIMSG_APPLICATION, "Tab InsertItems: Cannot modify %s", _ui_krn_attr_name(tab, entry.attribute));
            return -1;
        }
        // An empty array is treated as if it had not been given. Any other length must match the
        // number of new items exactly, since entry i belongs to names[i].
        if (entry.count == 0)
            continue;
        if (entry.count != count) {
            report_insert_count(tab, entry.attribute, ATTR_NAMES, "", "Tab");
            return -1;
        }
        // A null page array with a nonzero count is refused, whereas a null pointer for one of the
        // other arrays just leaves that array not given.
        if (data == nullptr && entry.attribute == ATTR_VISIBLE_NAMES) {
            uimsg_error(UIMSG_APPLICATION, "%s is NULL, for Tab: %s", _ui_krn_attr_name(tab, entry.attribute),
                        path(tab));
            return -1;
        }
        arrays[slot - std::begin(array_ids)] = data;
    }
    auto* given_pages = static_cast<const char* const*>(arrays[4]);
    const bool has_pages = names_of(tab, ATTR_VISIBLE_NAMES).count > 0;
    // Page names come from the caller if given. Otherwise, when the tab already keeps
    // VisibleNames, each new item uses its own name as page name so that the array stays as long
    // as Names. In the remaining case no page names are stored and no child is checked here.
    const char* const* pages = given_pages != nullptr ? given_pages : has_pages ? names : nullptr;
    for (int32_t i = 0; pages != nullptr && i < count; ++i) {
        if (pages[i] == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "Page #%d is NULL modifying Tab: %s", i, path(tab));
            return -1;
        }
        // A page must already exist as a child of this tab and must not be a sub-component. This
        // is checked for the whole batch before anything is inserted.
        const db_handle child = db_subkey_by_name(tab, pages[i]);
        if (child == DB_HANDLE_ERROR || _ui_krn_is_sub_component(child) == 1) {
            uimsg_error(UIMSG_APPLICATION, "Tab %s does not contain a child named %s", path(tab), pages[i]);
            return -1;
        }
    }
    const int32_t at_existing = index_in(items, existing);
    // With items A, B, C and existing B, after gives position 2 and before gives 1. When the
    // existing item is not found, after inserts at the front (0) and before appends at the end
    // (3).
    const int32_t position = after != 0 ? (at_existing >= 0 ? at_existing + 1 : 0)
                                        : (at_existing >= 0 ? at_existing : items.count);
    // Until now the items had no separate page names. The first insertion that brings some must
    // write the old item names into VisibleNames, or the array would hold entries for the new
    // items alone. It has to happen before Names grows, while items still lists just the old ones.
    if (!has_pages && given_pages != nullptr && items.count > 0)
        (void)_ui_attr_modify(tab, ATTR_VISIBLE_NAMES, items.items, items.count);
    // Taken before the insertion, because grow must compare the other arrays with the length they
    // had when they were still parallel to the old items.
    const int32_t old_count = items.count;
    (void)_ui_attr_insert_array(tab, ATTR_NAMES, names, count, position);
    // VisibleNames has to be in place before the loop below, which asks page_of for the page at
    // each new position.
    if (pages != nullptr)
        (void)_ui_attr_insert_array(tab, ATTR_VISIBLE_NAMES, pages, count, position);
    const int32_t place = _ui_krn_get_res_search_id(tab);
    std::vector<const char16_t*> labels(static_cast<size_t>(count));
    std::vector<const char*> images(static_cast<size_t>(count));
    std::vector<const char16_t*> helps(static_cast<size_t>(count));
    std::vector<int32_t> colours(static_cast<size_t>(count));
    // Each value is settled in the same order: the entry of the caller's array, then the single
    // value, then the page's own attribute, then a neutral default (an empty string, or -1 for a
    // colour). The arrays therefore never receive a null string from here.
    for (int32_t i = 0; i < count; ++i) {
        const db_handle page = page_of(tab, position + i);
        const auto* given_labels = static_cast<const char16_t* const*>(arrays[0]);
        const auto* given_images = static_cast<const char* const*>(arrays[1]);
        const auto* given_helps = static_cast<const char16_t* const*>(arrays[2]);
        const auto* given_colours = static_cast<const int32_t*>(arrays[3]);
        const char16_t* own_label = given_labels != nullptr ? given_labels[i] : label;
        labels[i] = own_label != nullptr ? own_label : wide_text_or_null(page, ATTR_LABEL);
        if (labels[i] == nullptr)
            labels[i] = u"";
        const char* own_image = given_images != nullptr ? given_images[i] : image;
        // Only an image named by the caller is loaded here. One taken over from the page is
        // recorded by name without a load.
        if (own_image != nullptr && own_image[0] != 0)
            (void)_ui_image_load(own_image, place);
        images[i] = own_image != nullptr ? own_image : text_or_null(page, ATTR_BITMAP);
        if (images[i] == nullptr)
            images[i] = "";
        const char16_t* own_help = given_helps != nullptr ? given_helps[i] : help;
        helps[i] = own_help != nullptr ? own_help : wide_text_or_null(page, ATTR_HELP_TEXT);
        if (helps[i] == nullptr)
            helps[i] = u"";
        const int32_t own_colour = given_colours != nullptr ? given_colours[i] : colour;
        // A colour of -1 counts as not given even inside a caller's array, so the page's
        // Foreground is tried next, provided the item has a page.
        colours[i] = own_colour != -1 ? own_colour : page != DB_HANDLE_ERROR ? int_or(page, ATTR_FOREGROUND, -1) : -1;
    }
    (void)_ui_attr_insert_array(tab, ATTR_LABELS, labels.data(), count, position);
    // The other arrays grow with the items when they are kept, or are made
    // for every item when this insertion brings their first values.
    const auto grow = [&](int32_t attribute, const void* data, bool given, auto page_value) {
        // Having exactly the old number of entries shows that the array is parallel to the items.
        // With 3 old items and 2 new ones at position 1, such an array just gets 2 entries spliced
        // in at 1.
        if (count_of(tab, attribute) == old_count && old_count > 0) {
            (void)_ui_attr_insert_array(tab, attribute, data, count, position);
        } else if (given) {
            // In the same example an array that was missing is built with 5 entries: 1 and 2 come
            // from data, while 0, 3 and 4 come from page_value. The index passed to page_value is
            // the position after the insertion, which works because Names and VisibleNames have
            // already grown.
            const int32_t all = old_count + count;
            using Value = decltype(page_value(0));
            std::vector<Value> values(static_cast<size_t>(all));
            for (int32_t i = 0; i < all; ++i)
                values[i] = i >= position && i < position + count ? static_cast<const Value*>(data)[i - position]
                                                                  : page_value(i);
            (void)_ui_attr_modify(tab, attribute, values.data(), all);
        }
    };
    // The given test looks at the caller's values alone. Images found on the pages do not by
    // themselves make the tab start an image array; the same holds for help texts and colours
    // below.
    grow(ATTR_ITEM_IMAGE, images.data(), arrays[1] != nullptr || image != nullptr, [&](int32_t i) {
        const char* value = text_or_null(page_of(tab, i), ATTR_BITMAP);
        return value != nullptr ? value : "";
    });
    grow(ATTR_ITEM_HELP_TEXT, helps.data(), arrays[2] != nullptr || help != nullptr, [&](int32_t i) {
        const char16_t* value = wide_text_or_null(page_of(tab, i), ATTR_HELP_TEXT);
        return value != nullptr ? value : u"";
    });
    grow(ATTR_ITEM_FOREGROUND, colours.data(), arrays[3] != nullptr || colour != -1, [&](int32_t i) {
        const db_handle page = page_of(tab, i);
        return page != DB_HANDLE_ERROR ? int_or(page, ATTR_FOREGROUND, -1) : int32_t{-1};
    });
    // Sensitive and Selected are not parallel arrays, so they go through tab_item_modify at the
    // new position. That must wait until Names has grown, since tab_item_modify rejects an index
    // beyond the item count.
    if (count == 1 && (sensitive != -1 || selected != -1)) {
        std::vector<ui_attr_slot> kept;
        if (sensitive != -1)
            kept.insert(kept.end(), {ATTR_SENSITIVE, sensitive});
        if (selected != -1)
            kept.insert(kept.end(), {ATTR_SELECTED, selected});
        kept.push_back(0);
        (void)tab_item_modify(tab, position, kept.data());
    }
    // The selection is stored by name, so inserting in front of the selected item does not disturb
    // it. This step fills in a selection only when there is none.
    if (selected_index(tab, ATTR_NAMES) < 0)
        select_first_remaining(tab);
    refresh_buttons(tab);
    return 0;
}

// ---- Deleting ----------------------------------------------------------------------------------

int delete_items(db_handle tab, int32_t count, const char* const* names)
{
    // Names are first turned into indices, and one unknown name ends the call with -1 before
    // anything has been removed.
    const name_list items = names_of(tab, ATTR_NAMES);
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = index_in(items, names[i]);
        if (index < 0)
            return -1;
        indices.push_back(index);
    }
    // Sorting makes runs of neighbours visible, and dropping duplicates keeps a name given twice
    // from being removed twice. Left in, indices 2 and 2 would form two runs, and the second would
    // delete the item that had moved up into place 2.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::vector<char*> gone;
    // The names are copied because they are still needed while the arrays they came from change.
    // The copies belong to this function and are freed after the last removal.
    for (int32_t index : indices)
        gone.push_back(cstr_dup(items.items[index]));
    for (char* name : gone) {
        remove_name(tab, ATTR_SELECTABLE_NAMES, name);
        remove_name(tab, ATTR_SELECTED_NAMES, name);
    }
    // Images are released while the indices still match the old layout; once the entries are
    // removed, the same index would point at another item's image.
    const name_list images = names_of(tab, ATTR_ITEM_IMAGE);
    for (int32_t index : indices) {
        if (index < images.count && images.items[index] != nullptr && images.items[index][0] != 0)
            (void)_ui_image_destroy_sysdep_by_name(images.items[index]);
    }
    // Runs of consecutive indices, the last run first.
    for (size_t end = indices.size(); end > 0;) {
        // For indices 1, 2, 5 the first pass removes one entry at 5 and the second removes two
        // entries at 1. Working from the back keeps the lower indices valid, because a removal
        // shifts only what lies behind it.
        size_t start = end - 1;
        while (start > 0 && indices[start - 1] + 1 == indices[start])
            --start;
        tab_remove_entries(tab, indices[start], static_cast<int32_t>(end - start), true);
        end = start;
    }
    for (char* name : gone)
        freemem(name);
    (void)_ui_attr_modify_str(tab, ATTR_HELP_TEXT, u"");
    // The deleted names were already taken out of SelectedNames, so if the selected item was among
    // them no valid selection is left and a new one is picked here.
    select_first_remaining(tab);
    refresh_buttons(tab);
    return 0;
}

// ---- Moving --------------------------------------------------------------------------------------

template <typename T>
void move_entry(std::vector<T>& values, int32_t from, int32_t to)
{
    // The value is copied first because erase destroys the original. The target counts positions
    // in the list after the removal: in A B C D, moving 0 to 2 leaves B C D and then gives B C A
    // D.
    const T value = values[from];
    values.erase(values.begin() + from);
    values.insert(values.begin() + to, value);
}

// Rewrites one per-item array with a single entry moved. An array whose length differs from the
// item count, including an absent one, is not parallel to the items and is left alone.
void move_array(db_handle tab, int32_t attribute, int32_t from, int32_t to, int32_t count)
{
    if (count_of(tab, attribute) != count)
        return;
    int32_t type = -1;
    (void)_ui_krn_attr_value_class(attribute, &type);
    if (type == DB_TYPE_INT_ARRAY) {
        const int32_t* data = nullptr;
        (void)_ui_attr_retrieve(tab, attribute, &data);
        std::vector<int32_t> values(data, data + count);
        move_entry(values, from, to);
        (void)_ui_attr_modify(tab, attribute, values.data(), count);
    } else if (type == DB_TYPE_WCHAR_ARRAY) {
        const char16_t* const* data = nullptr;
        (void)_ui_attr_retrieve(tab, attribute, &data);
        // The texts are copied into owned strings so that the new list does not refer to the
        // stored array while that array is being replaced. Null entries become empty strings.
        std::vector<std::u16string> values;
        for (int32_t i = 0; i < count; ++i)
            values.emplace_back(data[i] != nullptr ? data[i] : u"");
        move_entry(values, from, to);
        // The pointers are collected after the move, because moving a string object can change the
        // address of its characters. The strings must then live until the modify call has
        // returned.
        std::vector<const char16_t*> texts;
        for (const auto& value : values)
            texts.push_back(value.c_str());
        (void)_ui_attr_modify(tab, attribute, texts.data(), count);
    } else {
        const char* const* data = nullptr;
        (void)_ui_attr_retrieve(tab, attribute, &data);
        std::vector<std::string> values;
        for (int32_t i = 0; i < count; ++i)
            values.emplace_back(data[i] != nullptr ? data[i] : "");
        move_entry(values, from, to);
        std::vector<const char*> texts;
        for (const auto& value : values)
            texts.push_back(value.c_str());
        (void)_ui_attr_modify(tab, attribute, texts.data(), count);
    }
}

// Does the actual reordering, without messages; tab_move_component has already reported bad
// arguments. Placement 0 is before the existing item and 1 is after it.
int move_item(db_handle tab, const char* name, int32_t placement, const char* existing)
{
    const name_list items = names_of(tab, ATTR_NAMES);
    const int32_t from = index_in(items, name);
    const int32_t at = index_in(items, existing);
    if (from < 0 || at < 0)
        return -1;
    // The target is a position in the list with the moved item already taken out. In A B C D, A
    // before D has from 0 and at 3, so to is 2 and the result is B C A D. D after A has from 3 and
    // at 0, so to is 1 and the result is A D B C.
    int32_t to = at;
    if (placement == 0 && from < at)
        to = at - 1;
    else if (placement == 1 && from > at)
        to = at + 1;
    // The item may already be in the right place: B before C in A B C gives from 1 and to 1, and
    // nothing needs writing.
    if (to == from)
        return 0;
    const int32_t count = items.count;
    // The same from and to are applied to each parallel array, so that position i goes on
    // describing one and the same item.
    for (int32_t attribute : std::initializer_list<int32_t>{ATTR_VISIBLE_NAMES, ATTR_ITEM_IMAGE, ATTR_LABELS, ATTR_ITEM_HELP_TEXT,
                              ATTR_ITEM_FOREGROUND, ATTR_NAMES})
        move_array(tab, attribute, from, to, count);
    // SelectableNames follows the new order of Names.
    const name_list moved = names_of(tab, ATTR_NAMES);
    const name_list selectable = names_of(tab, ATTR_SELECTABLE_NAMES);
    // Rebuilt by walking Names and keeping what was selectable: with Names now C A B and
    // selectable A C, the result is C A. An empty list stays empty, since it means no restriction.
    // The selection needs no change because it is held by name.
    if (selectable.count > 0) {
        std::vector<const char*> ordered;
        for (int32_t i = 0; i < moved.count; ++i) {
            if (index_in(selectable, moved.items[i]) >= 0)
                ordered.push_back(moved.items[i]);
        }
        (void)_ui_attr_modify(tab, ATTR_SELECTABLE_NAMES, ordered.data(), static_cast<int32_t>(ordered.size()));
    }
    if (int_or(tab, ATTR_DECORATED, 0) != 0)
        refresh_buttons(tab);
    return 0;
}

// Checks the arguments and gives each failure its own message before handing over to move_item.
// The slots are the name, the placement (0 before, 1 after) and the existing name. Moving an item
// onto itself is refused here because no position before or after itself exists.
int tab_move_component(db_handle tab, const ui_attr_slot* a)
{
    const char* name = text_arg(a[0]);
    const int32_t placement = int_arg(a[1]);
    const char* existing = text_arg(a[2]);
    const name_list items = names_of(tab, ATTR_NAMES);
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Tab MoveComponent: Component name is NULL");
        return -1;
    }
    if (index_in(items, name) < 0) {
        uimsg_error(UIMSG_APPLICATION, "Tab MoveComponent: Could not find component named <%s>", name);
        return -1;
    }
    if (placement != 0 && placement != 1) {
        uimsg_error(UIMSG_APPLICATION,
                    "Tab MoveComponent: Component must be moved before (%d) or after (%d) an existing component", 0, 1);
        return -1;
    }
    if (existing == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Tab MoveComponent: Existing component name is NULL");
        return -1;
    }
    if (std::strcmp(name, existing) == 0) {
        uimsg_error(UIMSG_APPLICATION, "Tab MoveComponent: Cannot move component <%s> onto itself", name);
        return -1;
    }
    if (index_in(items, existing) < 0) {
        uimsg_error(UIMSG_APPLICATION, "Tab MoveComponent: Could not find component named <%s>", existing);
        return -1;
    }
    return move_item(tab, name, placement, existing);
}

// ---- Pages -------------------------------------------------------------------------------------

int tab_add_component(db_handle tab, const ui_attr_slot* a)
{
    // The slots are the new child's name, its class, and then the child's own creation arguments,
    // which are passed on untouched from a + 2. The child is created first because its attributes
    // supply the label, image, help text and colour of the button.
    static const char* const caller = "tab_do_operation";
    const char* name = text_arg(a[0]);
    const auto klass = static_cast<intptr_t>(a[1]);
    if (!comp::new_component_given("Tab AddComponent", name, klass))
        return -1;
    const db_handle child = _ui_krn_vcreate_child_component(tab, name, klass, a + 2);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create new component in Tab '%s'", caller, path(tab));
        return -1;
    }
    // Must be read before Names grows. The optional arrays are started only with the first item,
    // when one entry is enough to make them parallel; later pages extend the ones that already
    // exist.
    const bool first = item_count(tab) == 0;
    const char16_t* label = wide_text_or_null(child, ATTR_LABEL);
    const char* image = text_or_null(child, ATTR_BITMAP);
    const char16_t* help = wide_text_or_null(child, ATTR_HELP_TEXT);
    const int32_t colour = holds(child, ATTR_FOREGROUND) ? int_or(child, ATTR_FOREGROUND, -1) : -1;
    // The arrays store empty strings for missing texts, so the pointers are replaced before their
    // addresses go into the table below.
    label = label != nullptr ? label : u"";
    image = image != nullptr ? image : "";
    help = help != nullptr ? help : u"";
    // One append to one of the tab's arrays: whether it applies, the attribute, the address of the
    // value, and the message for a failure.
    struct step {
        bool wanted;
        int32_t attribute;
        const void* value;
        const char* message;
    };
    // The wanted conditions are worked out while the table is built, so they all see the tab as it
    // was before the first append. SelectableNames is extended only when it has entries: adding a
    // name to an empty list would turn no restriction into a list that allows this page alone.
    const step steps[] = {
        {count_of(tab, ATTR_VISIBLE_NAMES) > 0, ATTR_VISIBLE_NAMES, &name,
         "%s - Failed to append name to pages array for Tab <%s>"},
        {true, ATTR_NAMES, &name, "%s - Failed to append name to names array for Tab <%s>"},
        {true, ATTR_LABELS, &label, "%s - Failed to append label to labels array for Tab <%s>"},
        {(first && image[0] != 0) || count_of(tab, ATTR_ITEM_IMAGE) > 0, ATTR_ITEM_IMAGE, &image,
         "%s - Failed to append image to images array for Tab <%s>"},
        {(first && help[0] != 0) || count_of(tab, ATTR_ITEM_HELP_TEXT) > 0, ATTR_ITEM_HELP_TEXT, &help,
         "%s - Failed to append help text to help text array for Tab <%s>"},
        {(first && colour != -1) || count_of(tab, ATTR_ITEM_FOREGROUND) > 0, ATTR_ITEM_FOREGROUND, &colour,
         "%s - Failed to append colour to colours array for Tab <%s>"},
        {count_of(tab, ATTR_SELECTABLE_NAMES) > 0, ATTR_SELECTABLE_NAMES, &name,
         "%s - Failed to append name to selectable names array for Tab <%s>"},
    };
    // The entry goes to the end of each wanted array. The first failure stops the loop and
    // destroys the child that was just created.
    for (const step& s : steps) {
        if (s.wanted && _ui_attr_insert_array(tab, s.attribute, s.value, 1, -1) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, s.message, caller, path(tab));
            (void)_ui_krn_delete_component_by_handle(tab, child);
            return -1;
        }
    }
    if (first) {
        (void)_ui_attr_modify(tab, ATTR_SELECTED_NAMES, &name, 1);
        if (flag(tab, ATTR_COLLAPSABLE))
            (void)set_sizeability(tab, child);
    }
    // A tab that is not managed has no instance to bring up to date, so the data written so far is
    // the whole result.
    if (!flag(tab, ATTR_MANAGED))
        return 0;
    if (int_or(tab, ATTR_DECORATED, 0) != 0)
        register_mnemonics(tab, true);
    // When the child's instance cannot be made, the child is deleted again and the operation
    // fails.
    if (_ui_krn_manage_sub_tree(child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error creating instance of component <%s>", caller, path(child));
        (void)_ui_krn_delete_component_by_handle(tab, child);
        return -1;
    }
    if (_ui_krn_is_private_class(child) != 1)
        refresh_buttons(tab);
    return 0;
}

// Takes the page out of the tab's arrays, repairs the selection and only then destroys the child.
// The order matters because page_of has to find the child in order to tell which items belong to
// it.
int tab_delete_component(db_handle tab, const ui_attr_slot* a)
{
    const char* name = text_arg(a[0]);
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Tab DeleteComponent: New component name is NULL");
        return -1;
    }
    const db_handle child = db_subkey_by_name(tab, name);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "Tab DeleteComponent: Could not find component named <%s>", name);
        return -1;
    }
    remove_name(tab, ATTR_SELECTABLE_NAMES, name);
    const bool decorated = int_or(tab, ATTR_DECORATED, 0) != 0;
    // Remembered before any removal so that the loop can tell whether the selected item was among
    // those deleted.
    const int32_t chosen = selected_index(tab, ATTR_NAMES);
    bool lost_selection = false;
    // Mnemonics are withdrawn while the old labels are still stored and registered again once the
    // arrays have shrunk, the same bracket that tab_item_modify puts around a label change.
    if (decorated)
        register_mnemonics(tab, false);
    // Several items may show the same page, so the whole list is searched. With pages P Q P,
    // deleting P removes item 2 and then item 0. Going downwards keeps the remaining indices, and
    // the comparison with chosen, correct after each removal.
    for (int32_t i = item_count(tab) - 1; i >= 0; --i) {
        if (page_of(tab, i) != child)
            continue;
        lost_selection = lost_selection || i == chosen;
        tab_remove_entries(tab, i, 1, true);
    }
    if (decorated)
        register_mnemonics(tab, true);
    if (lost_selection) {
        (void)_ui_attr_modify(tab, ATTR_SELECTED_NAMES, nullptr, 0);
        select_first_remaining(tab);
    }
    const bool page = _ui_krn_is_private_class(child) != 1;
    // The buttons are measured again before the child goes, and refreshed after it has gone. A
    // child of a private class gets neither step.
    if (page && flag(tab, ATTR_REDRAW) && flag(tab, ATTR_MANAGED))
        measure_buttons(tab);
    if (_ui_krn_delete_component_by_handle(tab, child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to destroy component instance of %s under %s", "tab_do_operation",
                    name, path(tab));
        return -1;
    }
    if (page)
        refresh_buttons(tab);
    return 0;
}

// ---- Item inquire ---------------------------------------------------------------------------------

int item_inquire(db_handle tab, int32_t index, const ui_attr_slot* list, bool retrieve)
{
    // Each pair holds an attribute and the address for its answer, so the walk uses a fixed step
    // of two and not read_list. The index must already lie within Names, since ATTR_NAME reads
    // that entry without a check.
    const name_list items = names_of(tab, ATTR_NAMES);
    for (const ui_attr_slot* at = list; at[0] != 0; at += 2) {
        const auto attribute = static_cast<int32_t>(at[0]);
        void* address = out_arg<void>(at[1]);
        // A null address skips the pair, which OP_GET_DISPLAY_TEXT relies on to leave out the
        // answers its caller did not ask for.
        if (address == nullptr)
            continue;
        auto* integer = static_cast<int32_t*>(address);
        switch (attribute) {
        // Text answers are fresh copies, not pointers into the tab's arrays. An item without an
        // entry answers with an empty string instead of null.
        case ATTR_BITMAP: {
            const name_list images = names_of(tab, ATTR_ITEM_IMAGE);
            *static_cast<char**>(address) = cstr_dup(images.count > index ? images.items[index] : "");
            break;
        }
        case ATTR_LABEL:
        case ATTR_HELP_TEXT: {
            const char16_t* const* texts = nullptr;
            const int32_t array = attribute == ATTR_LABEL ? int32_t{ATTR_LABELS} : int32_t{ATTR_ITEM_HELP_TEXT};
            const int count = holds(tab, array) ? _ui_attr_retrieve(tab, array, &texts) : 0;
            *static_cast<char16_t**>(address) = wcstr_dup(count > index && texts[index] != nullptr ? texts[index] : u"");
            break;
        }
        case ATTR_SENSITIVE:
            *integer = item_selectable(tab, index, false) ? 1 : 0;
            break;
        // An unmanaged tab answers with an empty rectangle instead of asking for button positions.
        case ATTR_RECTANGLE:
            *static_cast<ui_rect*>(address) = flag(tab, ATTR_MANAGED) ? button_rect(tab, index) : ui_rect{0, 0, 0, 0};
            break;
        case ATTR_FOREGROUND: {
            const int32_t* colours = nullptr;
            const int count = holds(tab, ATTR_ITEM_FOREGROUND) ? _ui_attr_retrieve(tab, ATTR_ITEM_FOREGROUND, &colours) : 0;
            *integer = count > index ? colours[index] : -1;
            break;
        }
        case ATTR_NAME:
            *static_cast<char**>(address) = cstr_dup(items.items[index]);
            break;
        case ATTR_SELECTED:
            *integer = selected_index(tab, ATTR_NAMES) == index ? 1 : 0;
            break;
        case ATTR_INDEX:
            *integer = index;
            break;
        default:
            uimsg_error(UIMSG_APPLICATION, "Tab ItemInquire: Cannot inquire %s", _ui_krn_attr_name(tab, attribute));
            return -1;
        }
        // In the retrieve form the copied strings are also handed to the kernel's record of
        // inquired values. Numbers and rectangles are written straight into the caller's memory
        // and have no allocation to record.
        if (retrieve && (attribute == ATTR_BITMAP || attribute == ATTR_LABEL || attribute == ATTR_HELP_TEXT ||
                         attribute == ATTR_NAME))
            (void)_ui_krn_save_inquired_value(attribute, *static_cast<void**>(address), 1);
    }
    return 0;
}

// ---- Drags over the buttons -----------------------------------------------------------------------

int drag_over(db_handle tab, const ui_attr_slot* a)
{
    const int32_t x = int_arg(a[0]);
    const int32_t y = int_arg(a[1]);
    const int32_t at = button_at(tab, x, y);
    (void)_ui_attr_modify_int(tab, ATTR_LAST_ENTERED_ID, at);
    (void)_ui_attr_modify_int(tab, ATTR_DROP_ITEM_INDEX, at);
    int32_t position[2] = {0, 0};
    if (at >= 0) {
        // The pointer position is kept in thousandths of the button's size. With the button at x
        // 100 and 120 wide, a pointer at 130 gives 1000 * 30 / 120 = 250. A zero width or height
        // gives 0 and avoids a division by zero.
        const ui_rect r = button_rect(tab, at);
        position[0] = r.width != 0 ? 1000 * (x - r.x) / r.width : 0;
        position[1] = r.height != 0 ? 1000 * (y - r.y) / r.height : 0;
    }
    (void)_ui_attr_modify(tab, ATTR_CURSOR_POS, position, 2);
    // ATTR_CHANGED works as a latch: the first selectable, unselected button the drag reaches
    // switches the page, and further moves do not switch again until OP_DRAG_LEAVE sets it back to
    // 0. Nothing is switched while the dialog does not accept input.
    if (!flag(tab, ATTR_CHANGED) && at >= 0 && at != selected_index(tab, ATTR_NAMES) &&
        item_selectable(tab, at, true) && _ui_dialog_accepts_input(tab) == 1) {
        (void)_ui_attr_modify_int(tab, ATTR_CHANGED, 1);
        (void)select_page(tab, at, false, false, true);
    }
    // The drag is accepted over any button, including the selected one and ones that cannot be
    // selected; the caller may pass no address for this answer.
    if (auto* accept = out_arg<int32_t>(a[2]))
        *accept = at != -1 ? 1 : 0;
    return 0;
}

// Takes the tab's outer size, or its minimum size, and has convert_size turn it into the page
// area. A size that is not set counts as 0, and either output address may be null.
int tab_content_size(db_handle tab, const ui_attr_slot* a, bool minimum)
{
    ui_rect outer = {0, 0, int_or(tab, minimum ? ATTR_MIN_WIDTH : ATTR_WIDTH, 0),
                     int_or(tab, minimum ? ATTR_MIN_HEIGHT : ATTR_HEIGHT, 0)};
    ui_rect page{0, 0, 0, 0};
    (void)convert_size(tab, 1, -1, &outer, &page);
    if (auto* out = out_arg<int32_t>(a[0]))
        *out = page.width;
    if (auto* out = out_arg<int32_t>(a[1]))
        *out = page.height;
    return 0;
}

} // namespace

namespace tab {

// Applies the entries one after another. One that returns -1 ends the call, leaving the earlier
// entries in force and the later ones undone. insert_items uses this function too, for the
// sensitivity and selection of a single new item.
int tab_item_modify(db_handle tab, int32_t index, const ui_attr_slot* list)
{
    const name_list items = names_of(tab, ATTR_NAMES);
    if (index < 0 || index >= items.count)
        return -1;
    const int32_t n = items.count;
    for (const list_entry& entry : read_list(list)) {
        const void* data = reinterpret_cast<const void*>(static_cast<intptr_t>(entry.value));
        switch (entry.attribute) {
        case ATTR_BITMAP: {
            const char* image = data != nullptr ? static_cast<const char*>(data) : "";
            const int32_t place = _ui_krn_get_res_search_id(tab);
            const name_list images = names_of(tab, ATTR_ITEM_IMAGE);
            if (images.count > 0) {
                // The new image is loaded before the old one is released, and the old one is
                // released only if its name differs, so setting the same image again does not drop
                // it.
                if (image[0] != 0)
                    (void)_ui_image_load(image, place);
                const char* old = images.count > index ? images.items[index] : nullptr;
                if (old != nullptr && old[0] != 0 && std::strcmp(old, image) != 0)
                    (void)_ui_image_destroy_sysdep_by_name(old);
                std::vector<const char*> all(images.items, images.items + images.count);
                std::string kept = image;
                all[index] = kept.c_str();
                (void)_ui_attr_modify(tab, ATTR_ITEM_IMAGE, all.data(), images.count);
            } else if (image[0] != 0) {
                (void)_ui_image_load(image, place);
                // The first image creates the array, with empty names for the other items so that
                // it matches Names in length. An empty image on a tab without the array has
                // nothing to store and leaves it absent.
                std::vector<const char*> all(static_cast<size_t>(n), "");
                all[index] = image;
                (void)_ui_attr_modify(tab, ATTR_ITEM_IMAGE, all.data(), n);
            }
            if (int_or(tab, ATTR_DECORATED, 0) != 0)
                refresh_buttons(tab);
            break;
        }
        case ATTR_LABEL:
        case ATTR_LABEL_MSG_ID:
        case ATTR_HELP_TEXT:
        case ATTR_HELP_TEXT_MSG_ID: {
            const bool message = entry.attribute == ATTR_LABEL_MSG_ID || entry.attribute == ATTR_HELP_TEXT_MSG_ID;
            const char16_t* text = static_cast<const char16_t*>(data);
            if (message) {
                text = _ui_krn_text_of_message(int_arg(entry.value));
                if (text == nullptr) {
                    uimsg_error(UIMSG_APPLICATION, "Cannot find message id %08x found modifying component: %s",
                                static_cast<unsigned>(int_arg(entry.value)), path(tab));
                    return -1;
                }
            }
            const std::u16string value = text != nullptr ? text : u"";
            if (entry.attribute == ATTR_LABEL || entry.attribute == ATTR_LABEL_MSG_ID) {
                // A decorated tab has mnemonics registered for its current labels, so they are
                // withdrawn before the labels change and registered again from the new ones.
                const bool decorated = int_or(tab, ATTR_DECORATED, 0) != 0;
                if (decorated)
                    register_mnemonics(tab, false);
                const char16_t* const* labels = nullptr;
                const int count = _ui_attr_retrieve(tab, ATTR_LABELS, &labels);
                // The list is rebuilt at full item length; positions the stored array lacks, or
                // holds as null, become empty strings.
                std::vector<std::u16string> all;
                for (int i = 0; i < n; ++i)
                    all.emplace_back(i < count && labels[i] != nullptr ? labels[i] : u"");
                all[index] = value;
                std::vector<const char16_t*> texts;
                for (const auto& t : all)
                    texts.push_back(t.c_str());
                (void)_ui_attr_modify(tab, ATTR_LABELS, texts.data(), n);
                if (decorated) {
                    register_mnemonics(tab, true);
                    refresh_buttons(tab);
                }
            } else {
                const char16_t* const* helps = nullptr;
                const int count = holds(tab, ATTR_ITEM_HELP_TEXT) ? _ui_attr_retrieve(tab, ATTR_ITEM_HELP_TEXT, &helps) : 0;
                const char16_t* own = nullptr;
                (void)_ui_attr_retrieve(tab, ATTR_HELP_TEXT, &own);
                // Matters when the first item help text creates the array. The other items get the
                // tab's own help text, or the new text if the tab has none. With three items, tab
                // help T and X set on item 1, the result is T X T; without T it is X X X.
                const std::u16string fill = own != nullptr && own[0] != 0 ? own : value;
                std::vector<std::u16string> all;
                for (int i = 0; i < n; ++i)
                    all.emplace_back(count > 0 ? (i < count && helps[i] != nullptr ? helps[i] : u"") : fill);
                all[index] = value;
                std::vector<const char16_t*> texts;
                for (const auto& t : all)
                    texts.push_back(t.c_str());
                (void)_ui_attr_modify(tab, ATTR_ITEM_HELP_TEXT, texts.data(), n);
            }
            break;
        }
        case ATTR_FOREGROUND: {
            const int32_t colour = int_arg(entry.value);
            const int32_t* colours = nullptr;
            const int count = holds(tab, ATTR_ITEM_FOREGROUND) ? _ui_attr_retrieve(tab, ATTR_ITEM_FOREGROUND, &colours) : 0;
            if (count > 0) {
                // An unchanged colour leaves the switch at once and so skips the redraw below as
                // well.
                if (index < count && colours[index] == colour)
                    break;
                std::vector<int32_t> all(colours, colours + count);
                // A shorter array is extended to the item count with -1, the value for no colour
                // of its own. When there is no array at all, setting -1 does not create one.
                all.resize(static_cast<size_t>(n), -1);
                all[index] = colour;
                (void)_ui_attr_modify(tab, ATTR_ITEM_FOREGROUND, all.data(), n);
            } else if (colour != -1) {
                std::vector<int32_t> all(static_cast<size_t>(n), -1);
                all[index] = colour;
                (void)_ui_attr_modify(tab, ATTR_ITEM_FOREGROUND, all.data(), n);
            }
            // A colour change repaints the tab without the refresh_buttons call that label and
            // image changes make.
            if (int_or(tab, ATTR_DECORATED, 0) != 0 && flag(tab, ATTR_MANAGED))
                redraw(tab);
            break;
        }
        case ATTR_SENSITIVE: {
            const char* name = names_of(tab, ATTR_NAMES).items[index];
            const name_list selectable = names_of(tab, ATTR_SELECTABLE_NAMES);
            // An empty list means every item is selectable, so barring B among A, B, C first
            // writes out A and C. Allowing B again appends it, giving A, C, B. Allowing an item
            // while the list is empty adds nothing, because a list with one name would bar the
            // others.
            std::vector<const char*> now(selectable.items, selectable.items + selectable.count);
            const std::string own = name;
            if (int_arg(entry.value) != 0) {
                if (!now.empty() && index_in(selectable, name) < 0)
                    now.push_back(own.c_str());
            } else if (now.empty()) {
                const name_list all = names_of(tab, ATTR_NAMES);
                for (int32_t i = 0; i < all.count; ++i) {
                    if (i != index)
                        now.push_back(all.items[i]);
                }
            } else {
                now.erase(std::remove_if(now.begin(), now.end(),
                                         [&](const char* s) { return std::strcmp(s, own.c_str()) == 0; }),
                          now.end());
            }
            // Through the class: the post-modify step moves a selection
            // that became unselectable.
            if (_ui_krn_class_modify(tab, ATTR_SELECTABLE_NAMES, now.data(), static_cast<int32_t>(now.size())) == -1)
                return -1;
            break;
        }
        case ATTR_NAME: {
            const auto* name = static_cast<const char*>(data);
            const name_list all = names_of(tab, ATTR_NAMES);
            // Without VisibleNames the item's name is also the name of its child, so changing it
            // would cut the item off from its page. A refused rename is reported and skipped, and
            // the entries after it are still applied.
            if (names_of(tab, ATTR_VISIBLE_NAMES).count == 0) {
                uimsg_error(UIMSG_APPLICATION, "Tab: Cannot rename an item which is itself a component %s", path(tab));
                break;
            }
            if (name == nullptr || name[0] == 0) {
                uimsg_error(UIMSG_APPLICATION, "Tab: item name is NULL for %s", path(tab));
                break;
            }
            // Names are kept unique because items are looked up by name. Setting the name the item
            // already has is accepted and changes nothing.
            const int32_t other = index_in(all, name);
            if (other == index)
                break;
            if (other >= 0) {
                uimsg_error(UIMSG_APPLICATION, "Tab: %s already contains an item named %s", path(tab), name);
                break;
            }
            // Has to be read before the rename: SelectedNames holds the old name, which no longer
            // matches anything in Names afterwards. The new name is then written there so that the
            // same item stays selected.
            const bool was_selected = selected_index(tab, ATTR_NAMES) == index;
            std::vector<std::string> names(all.items, all.items + all.count);
            names[index] = name;
            std::vector<const char*> texts;
            for (const auto& t : names)
                texts.push_back(t.c_str());
            (void)_ui_attr_modify(tab, ATTR_NAMES, texts.data(), all.count);
            if (was_selected)
                (void)_ui_attr_modify(tab, ATTR_SELECTED_NAMES, &name, 1);
            break;
        }
        case ATTR_SELECTED:
            // Selecting goes through the class rather than straight to the attribute. The selected
            // item cannot simply be switched off, so 0 fails for it; for any other item 0 is
            // already true and does nothing.
            if (int_arg(entry.value) != 0) {
                if (_ui_krn_class_modify(tab, ATTR_SELECTED_ITEM, db_int_data(index), 1) == -1)
                    return -1;
            } else if (selected_index(tab, ATTR_NAMES) == index) {
                return -1;
            }
            break;
        default:
            uimsg_error(UIMSG_APPLICATION, "Tab ItemModify: Cannot modify %s", _ui_krn_attr_name(tab, entry.attribute));
            return -1;
        }
    }
    return 0;
}

// Handles the tab's own operations and passes the rest on. A case that returns has answered the
// operation; one that leaves the switch with break goes to the superclass, and the result is -1 if
// that has no handler.
int tab_do_operation(db_handle tab, int32_t operation, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    case OP_INSERT_ITEM:
    case OP_INSERT_ITEM_BY_INDEX: {
        // The slots are the existing item, by name or by index, then the new name, and the
        // attribute list from a[2] on.
        const char* name = text_arg(a[1]);
        if (name == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "Tab InsertItem: No item specified");
            return -1;
        }
        const char* existing = text_arg(a[0]);
        if (operation == OP_INSERT_ITEM_BY_INDEX) {
            const name_list items = names_of(tab, ATTR_NAMES);
            const int32_t at = int_arg(a[0]);
            // The index is translated into a name so that both forms share insert_items. An index
            // out of range leaves existing null.
            existing = at >= 0 && at < items.count ? items.items[at] : nullptr;
        }
        return insert_items(tab, existing, 1, &name, a + 2);
    }
    case OP_INSERT_ITEMS:
    case OP_INSERT_ITEMS_BY_INDEX: {
        // Here the slots are the existing item, the count, the array of names, and the attribute
        // list from a[3] on. A count of 0 succeeds without doing anything.
        const int32_t count = int_arg(a[1]);
        const auto* names = out_arg<const char* const>(a[2]);
        if (count == 0)
            return 0;
        if (count < 0 || names == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "Tab InsertItems: No items specified");
            return -1;
        }
        const char* existing = text_arg(a[0]);
        if (operation == OP_INSERT_ITEMS_BY_INDEX) {
            const name_list items = names_of(tab, ATTR_NAMES);
            const int32_t at = int_arg(a[0]);
            existing = at >= 0 && at < items.count ? items.items[at] : nullptr;
        }
        return insert_items(tab, existing, count, names, a + 3);
    }
    case OP_DELETE_ITEM: {
        const char* name = text_arg(a[0]);
        return delete_items(tab, 1, &name);
    }
    case OP_DELETE_ITEM_BY_INDEX: {
        const name_list items = names_of(tab, ATTR_NAMES);
        const int32_t at = int_arg(a[0]);
        if (at < 0 || at >= items.count)
            return -1;
        // The name is copied so that the argument does not point into the array from which
        // delete_items removes it.
        std::string name = items.items[at];
        const char* text = name.c_str();
        return delete_items(tab, 1, &text);
    }
    case OP_DELETE_ITEMS:
    case OP_DELETE_ITEMS_BY_INDEX: {
        const int32_t count = int_arg(a[0]);
        if (count == 0)
            return 0;
        if (count < 0 || a[1] == 0) {
            uimsg_error(UIMSG_APPLICATION, "Tab DeleteItems: No items specified");
            return -1;
        }
        if (operation == OP_DELETE_ITEMS)
            return delete_items(tab, count, out_arg<const char* const>(a[1]));
        const name_list items = names_of(tab, ATTR_NAMES);
        const auto* indices = out_arg<const int32_t>(a[1]);
        // The indices are checked and turned into names before the first deletion, because each
        // deletion shifts the items behind it. One bad index refuses the whole call.
        std::vector<std::string> names;
        for (int32_t i = 0; i < count; ++i) {
            if (indices[i] < 0 || indices[i] >= items.count)
                return -1;
            names.emplace_back(items.items[indices[i]]);
        }
        std::vector<const char*> texts;
        for (const auto& name : names)
            texts.push_back(name.c_str());
        return delete_items(tab, count, texts.data());
    }
    case OP_ITEM_MODIFY:
    case OP_ITEM_INQUIRE:
    case OP_ITEM_RETRIEVE:
    case OP_ITEM_INDEX_MODIFY:
    case OP_ITEM_INDEX_INQUIRE:
    case OP_ITEM_INDEX_RETRIEVE:
        // The shared item code handles the six forms, by name or index, and is given this tab's
        // modify and inquire functions to call back.
        return items::item_operation(tab, "Tab", operation, a, tab_item_modify, item_inquire);
    case OP_ADD_COMPONENT:
        return tab_add_component(tab, a);
    case OP_DELETE_COMPONENT:
        return tab_delete_component(tab, a);
    case OP_MOVE_COMPONENT:
        return tab_move_component(tab, a);
    case OP_SET_FONT: {
        const int32_t before = int_or(tab, ATTR_FONT, -1);
        double size = 0;
        // The slot carries the bits of a double, so they are copied as they are; converting the
        // slot as an integer would give a different number.
        std::memcpy(&size, &a[2], sizeof size);
        (void)_ui_font_update_component(tab, text_arg(a[0]), int_arg(a[1]), size);
        // The buttons are refreshed only if the font attribute really changed and the tab is both
        // managed and decorated.
        if (int_or(tab, ATTR_FONT, -1) != before && flag(tab, ATTR_MANAGED) && int_or(tab, ATTR_DECORATED, 0) != 0)
            refresh_buttons(tab);
        return 0;
    }
    case OP_GET_ITEM_FROM_POSITION: {
        const auto* point = out_arg<const ui_point>(a[0]);
        auto* out = out_arg<char*>(a[1]);
        if (out == nullptr)
            return -1;
        // A missing point counts as a miss. A miss still returns 0, with a null name; a hit gives
        // the caller a copy of the name.
        const int32_t at = point != nullptr ? button_at(tab, point->x, point->y) : -1;
        *out = at >= 0 ? cstr_dup(names_of(tab, ATTR_NAMES).items[at]) : nullptr;
        return 0;
    }
    case OP_GET_CONTENT_SIZE:
        return tab_content_size(tab, a, false);
    case OP_GET_CONTENT_MIN_SIZE:
        return tab_content_size(tab, a, true);
    case OP_GET_CURSOR_POS: {
        auto* out = out_arg<ui_point>(a[0]);
        if (out == nullptr)
            return -1;
        *out = {0, 0};
        const int32_t* position = nullptr;
        const int32_t drop = int_or(tab, ATTR_DROP_ITEM_INDEX, -1);
        if (drop >= 0 && holds(tab, ATTR_CURSOR_POS) && _ui_attr_retrieve(tab, ATTR_CURSOR_POS, &position) == 2) {
            // Reverses the scaling of drag_over, relative to the button's own corner: 250
            // thousandths of a width of 120 give 30. Both divisions cut off, so the way back can
            // lose a pixel: an offset of 10 in a width of 70 is stored as 142 and comes back as 9.
            const ui_rect r = button_rect(tab, drop);
            *out = {r.width * position[0] / 1000, r.height * position[1] / 1000};
        }
        return 0;
    }
    case OP_GET_DISPLAY_TEXT: {
        const auto* point = out_arg<const ui_point>(a[0]);
        auto* rect = out_arg<ui_rect>(a[1]);
        auto* label = out_arg<char16_t*>(a[2]);
        auto* help = out_arg<char16_t*>(a[3]);
        const int32_t at = point != nullptr ? button_at(tab, point->x, point->y) : -1;
        // The outputs are cleared before the test for a hit, so a point that lies on no button
        // returns 0 with an empty rectangle and null texts.
        if (rect != nullptr)
            *rect = {0, 0, 0, 0};
        if (label != nullptr)
            *label = nullptr;
        if (help != nullptr)
            *help = nullptr;
        if (at < 0)
            return 0;
        const ui_attr_slot list[] = {ATTR_RECTANGLE, reinterpret_cast<intptr_t>(rect), ATTR_LABEL,
                                     reinterpret_cast<intptr_t>(label), ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(help),
                                     0};
        return item_inquire(tab, at, list, false);
    }
    case OP_IS_RESOURCE_ATTR:
        // The tab answers this question itself for VisibleNames alone; other attributes leave the
        // switch and go to the superclass.
        if (int_arg(a[0]) == ATTR_VISIBLE_NAMES) {
            if (auto* out = out_arg<int32_t>(a[1]))
                *out = 0;
            return 0;
        }
        break;
    case OP_GET_ITEM_RECT: {
        uimsg_error(UIMSG_APPLICATION, "Tab UI_get_item_rect_Op is obsolete - use UI_item_inquire_Op");
        auto* out = out_arg<ui_rect>(a[1]);
        const int32_t index = index_in(names_of(tab, ATTR_NAMES), text_arg(a[0]));
        // The rectangle exists only for a managed tab, so this fails otherwise, whereas
        // item_inquire answers the same case with an empty rectangle.
        if (!flag(tab, ATTR_MANAGED) || index < 0 || out == nullptr)
            return -1;
        *out = button_rect(tab, index);
        return 0;
    }
    case OP_TAKE_FOCUS_ON_ACTION:
        // Only the select action is answered here, with 0; other actions are left to the
        // superclass.
        if (int_arg(a[0]) == UI_ACTION_SELECT) {
            if (auto* out = out_arg<int32_t>(a[1]))
                *out = 0;
            return 0;
        }
        break;
    case OP_POPUP_MENU_NOTICE:
        return _ui_krn_fire_action(tab, UI_ACTION_R_BUTTON_ARM) == -1 ? -1 : 0;
    case OP_DRAG_ENTER:
        (void)_ui_krn_dnd_show_drag_menu(tab);
        return drag_over(tab, a);
    case OP_DRAG_OVER:
        return drag_over(tab, a);
    case OP_DRAG_LEAVE:
        // Opens the latch of drag_over again, so the next drag onto the buttons can switch the
        // page once more.
        return _ui_attr_modify_int(tab, ATTR_CHANGED, 0);
    case OP_DRAG_FINISHED:
        redraw(tab);
        return 0;
    default:
        break;
    }
    // Reached by unknown operations and by the cases above that chose not to answer.
    return tab_superclass().do_operation != nullptr ? tab_superclass().do_operation(tab, operation, arguments) : -1;
}

} // namespace tab
