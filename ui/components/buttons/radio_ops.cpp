// This module implements the operations a RadioGroup answers: one item's
// properties read and changed by name or index, hit tests and item
// rectangles, the protocol through which menus and tool bars drive the
// group as one of their items, mnemonics, accelerators and focus
// traversal of items, and the replay of trail actions.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/services/ct_sorted.h"
#include "coretools/services/ct_strdup.h"
#include "ui/components/items/internal/item_ops.h"
#include "ui/components/buttons/internal/radio_internal.h"
#include "ui/components/items/item_lists.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keys.h"
#include "ui/platform/plat_drag.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace radio {

namespace {

// When _ui_get_display_kind returns this, modify_accelerator also stores a Mac accelerator as the
// item's ordinary one.
constexpr int32_t DISPLAY_MAC_KIND = 23;
// The low 16 bits of a key code. radio_accelerator masks them off on both sides, so two codes that
// differ only there count as the same key.
constexpr int32_t KEY_CHARACTER_BITS = 0xFFFF;

const char* radio_attr_name(db_handle group, int32_t attribute)
{
    return _ui_krn_attr_name(group, attribute);
}

// ---- Arrays entry by entry ----------------------------------------------------------------

std::vector<std::string> text_entries(db_handle group, int32_t attribute)
{
    const name_list list = names_of(group, attribute);
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count; ++i)
        out.emplace_back(list.items[i] != nullptr ? list.items[i] : "");
    return out;
}

// The pointer array borrows from the strings in texts and lives only for the duration of the call.
// An empty vector is written as a null pointer with count 0.
int write_texts(db_handle group, int32_t attribute, const std::vector<std::string>& texts)
{
    std::vector<const char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(text.c_str());
    return _ui_attr_modify(group, attribute, pointers.empty() ? nullptr : pointers.data(),
                           static_cast<int32_t>(pointers.size()));
}

// The UTF-16 counterpart of text_entries. The stored array holds pointers to text, and a null one
// becomes an empty string in the same position.
std::vector<std::u16string> wide_entries(db_handle group, int32_t attribute)
{
    const void* elements = nullptr;
    const int32_t count = array_of(group, attribute, &elements);
    const auto* texts = static_cast<const char16_t* const*>(elements);
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < count; ++i)
        out.emplace_back(texts[i] != nullptr ? texts[i] : u"");
    return out;
}

int write_wide(db_handle group, int32_t attribute, const std::vector<std::u16string>& texts)
{
    std::vector<const char16_t*> pointers;
    for (const std::u16string& text : texts)
        pointers.push_back(text.c_str());
    return _ui_attr_modify(group, attribute, pointers.empty() ? nullptr : pointers.data(),
                           static_cast<int32_t>(pointers.size()));
}

// An attribute without entries gives an empty vector, which the modify functions below take to
// mean that no item has a value of its own yet.
std::vector<int32_t> int_entries(db_handle group, int32_t attribute)
{
    const void* elements = nullptr;
    const int32_t count = array_of(group, attribute, &elements);
    const auto* values = static_cast<const int32_t*>(elements);
    return std::vector<int32_t>(values, values + count);
}

int write_ints(db_handle group, int32_t attribute, const std::vector<int32_t>& values)
{
    return _ui_attr_modify(group, attribute, values.empty() ? nullptr : values.data(),
                           static_cast<int32_t>(values.size()));
}

// Arrays may be shorter than the group or not set at all, so an index past the end reads as empty
// text. Only the upper bound is tested; the index must not be negative.
std::string text_entry(db_handle group, int32_t attribute, int32_t index)
{
    const name_list list = names_of(group, attribute);
    return index < list.count && list.items[index] != nullptr ? list.items[index] : "";
}

// Copies the whole array to read one entry, and returns the text by value, so the result stays
// valid after the attribute is changed.
std::u16string wide_entry(db_handle group, int32_t attribute, int32_t index)
{
    const std::vector<std::u16string> texts = wide_entries(group, attribute);
    return index < static_cast<int32_t>(texts.size()) ? texts[index] : u"";
}

// Null is duplicated as empty text, so an inquiry hands out a string of its own even where the
// item has none.
char16_t* new_wide(const char16_t* text)
{
    return wcstr_dup(text != nullptr ? text : u"");
}

// ---- Item inquire ------------------------------------------------------------------------

int radio_item_inquire(db_handle group, int32_t index, const ui_attr_slot* list, bool retrieve)
{
    for (const ui_attr_slot* at = list; at[0] != 0; at += 2) {
        const auto attribute = static_cast<int32_t>(at[0]);
        void* address = out_arg<void>(at[1]);
        // A pair without an address is passed over and the rest of the list is still answered.
        if (address == nullptr)
            continue;
        auto* integer = static_cast<int32_t*>(address);
        // Set by the cases that hand out a newly duplicated string. Those are the values
        // registered after the switch when retrieve is on.
        bool text = false;
        switch (attribute) {
        case ATTR_INDEX:
            *integer = index;
            break;
        case ATTR_NAME:
            *static_cast<char**>(address) = cstr_dup(text_entry(group, ATTR_NAMES, index).c_str());
            text = true;
            break;
        case ATTR_LABEL:
            *static_cast<char16_t**>(address) = new_wide(wide_entry(group, ATTR_LABELS, index).c_str());
            text = true;
            break;
        case ATTR_HELP_TEXT:
            *static_cast<char16_t**>(address) = new_wide(wide_entry(group, ATTR_ITEM_HELP_TEXT, index).c_str());
            text = true;
            break;
        case ATTR_BITMAP:
        case ATTR_SELECTED_IMAGE:
        case ATTR_UNSELECTED_IMAGE: {
            // The single-item attributes map to per-item arrays: the bitmap, the selected image
            // and the unselected image each have one of their own, and all three return an image
            // name.
            const int32_t array = attribute == ATTR_BITMAP           ? int32_t{ATTR_ITEM_IMAGE}
                                  : attribute == ATTR_SELECTED_IMAGE ? int32_t{ATTR_SELECTED_IMAGES}
                                                                     : int32_t{ATTR_UNSELECTED_IMAGES};
            *static_cast<char**>(address) = cstr_dup(text_entry(group, array, index).c_str());
            text = true;
            break;
        }
        case ATTR_IMAGE_FG:
            *integer = int_entry(group, ATTR_ITEM_IMAGE_FG, index, -1);
            break;
        case ATTR_IMAGE_BG:
            *integer = int_entry(group, ATTR_ITEM_IMAGE_BG, index, -1);
            break;
        case ATTR_FOREGROUND:
            *integer = int_entry(group, ATTR_ITEM_FOREGROUND, index, -1);
            break;
        case ATTR_BACKGROUND:
            *integer = int_entry(group, ATTR_ITEM_BACKGROUND, index, -1);
            break;
        case ATTR_VISIBLE:
            *integer = radio_item_visible(group, index) ? 1 : 0;
            break;
        case ATTR_SENSITIVE:
            *integer = item_selectable(group, index) ? 1 : 0;
            break;
        case ATTR_ACCELERATOR: {
            // Only the key code is stored, so the text is built from it on request. A code of 0
            // means no accelerator and gives an empty string.
            const int32_t code = int_entry(group, ATTR_ITEM_ACCELERATORS, index, 0);
            *static_cast<char16_t**>(address) =
                new_wide(code != 0 ? _ui_key_to_text(static_cast<uint32_t>(code), 0, 0) : u"");
            text = true;
            break;
        }
        case ATTR_ACCELERATOR_CODE:
            *integer = int_entry(group, ATTR_ITEM_ACCELERATORS, index, 0);
            break;
        case ATTR_MAC_ACCELERATOR_CODE:
            *integer = int_entry(group, ATTR_ITEM_MAC_ACCELERATORS, index, 0);
            break;
        case ATTR_USER_DATA: {
            const void* elements = nullptr;
            const int32_t count = array_of(group, ATTR_ITEM_USER_DATA, &elements);
            *static_cast<void**>(address) = index < count ? static_cast<void* const*>(elements)[index] : nullptr;
            break;
        }
        case ATTR_BOLD_SHADOW:
            *integer = index_in(names_of(group, ATTR_BOLD_SHADOW_NAMES), text_entry(group, ATTR_NAMES, index).c_str()) >= 0
                           ? 1
                           : 0;
            break;
        case ATTR_STYLE:
            *static_cast<char**>(address) = cstr_dup(text_entry(group, ATTR_ITEM_STYLE_NAMES, index).c_str());
            text = true;
            break;
        case ATTR_SELECTED:
            *integer = selected_item(group) == index ? 1 : 0;
            break;
        case ATTR_RECTANGLE:
            *static_cast<ui_rect*>(address) = is_managed(group) ? radio_item_rect(group, index) : ui_rect{0, 0, 0, 0};
            break;
        default:
            uimsg_error(UIMSG_APPLICATION, "RadioGroup ItemInquire: Cannot inquire %s", radio_attr_name(group, attribute));
            return -1;
        }
        // Registers the duplicated string under its attribute. Numbers, rectangles and user data
        // are left out because nothing was allocated for them.
        if (retrieve && text)
            (void)_ui_krn_save_inquired_value(attribute, *static_cast<void**>(address), 1);
    }
    return 0;
}

// ---- Item modify ------------------------------------------------------------------------

// An image entry: loaded when given, the old one released when it differs.
int modify_image(db_handle group, int32_t array, int32_t index, const char* image)
{
    const std::string name = image != nullptr ? image : "";
    std::vector<std::string> images = text_entries(group, array);
    // No item has had an image so far. An empty name then needs no array at all; otherwise an
    // array for the whole group is made. With 4 items and index 2 it becomes empty, empty, name,
    // empty.
    if (images.empty()) {
        if (name.empty())
            return 0;
        if (_ui_image_load(name.c_str(), _ui_krn_get_res_search_id(group)) == -1)
            return -1;
        images.assign(static_cast<size_t>(item_count(group)), "");
        images[index] = name;
        (void)write_texts(group, array, images);
        radio_attr_changed(group, array);
        return 0;
    }
    // The new image is loaded before anything is released or written, so a failed load returns -1
    // with the stored names unchanged.
    if (!name.empty() && _ui_image_load(name.c_str(), _ui_krn_get_res_search_id(group)) == -1)
        return -1;
    // Setting the same name again must not release the image, since the entry goes on using it.
    if (!images[index].empty() && images[index] != name)
        (void)_ui_image_destroy_sysdep_by_name(images[index].c_str());
    images[index] = name;
    (void)write_texts(group, array, images);
    radio_attr_changed(group, array);
    return 0;
}

int modify_label(db_handle group, int32_t index, const char16_t* label)
{
    // Called before the labels are written, so it still works on the old texts. Moving it below
    // the write would show it the new label instead.
    radio_set_mnemonics(group, false);
    std::vector<std::u16string> labels = wide_entries(group, ATTR_LABELS);
    // The array may be shorter than the group. Growing it to the item count makes labels[index]
    // valid and gives the items without a label an empty one.
    labels.resize(static_cast<size_t>(item_count(group)));
    labels[index] = label != nullptr ? label : u"";
    (void)write_wide(group, ATTR_LABELS, labels);
    radio_attr_changed(group, ATTR_LABELS);
    return 0;
}

// Once the per-item array exists, display_text takes help from it and no longer from the group.
// Creating it for one item must therefore also give the other items a text.
int modify_help(db_handle group, int32_t index, const char16_t* help)
{
    std::vector<std::u16string> texts = wide_entries(group, ATTR_ITEM_HELP_TEXT);
    if (texts.empty()) {
        const char16_t* own = wide_text_or_null(group, ATTR_HELP_TEXT);
        // The other items get the group's own help text, or the new text when the group has none.
        // With three items, group help A and text B for item 1, the result is A, B, A; without
        // group help it is B, B, B.
        const std::u16string fill = own != nullptr && own[0] != 0 ? own : (help != nullptr ? help : u"");
        texts.assign(static_cast<size_t>(item_count(group)), fill);
    }
    texts[index] = help != nullptr ? help : u"";
    (void)write_wide(group, ATTR_ITEM_HELP_TEXT, texts);
    (void)radio_post_modify(group, ATTR_ITEM_HELP_TEXT);
    return 0;
}

// Adds or removes an index of the sorted index list (empty: all).
void modify_membership(db_handle group, int32_t index, bool member, int32_t indices_attr)
{
    std::vector<int32_t> indices = int_entries(group, indices_attr);
    const bool everyone = indices.empty();
    if (everyone) {
        if (member)
            return;
        // An empty list stands for all items, so taking one out means writing the others down.
        // With 4 items, removing index 1 gives 0, 2, 3.
        for (int32_t i = 0; i < item_count(group); ++i) {
            if (i != index)
                indices.push_back(i);
        }
    } else {
        // In 0, 2, 3 the search for 1 stops at the 2. Inserting there gives 0, 1, 2, 3, which is
        // stored as a full list and not turned back into an empty one.
        const auto at = std::lower_bound(indices.begin(), indices.end(), index);
        const bool present = at != indices.end() && *at == index;
        if (present == member)
            return;
        if (member)
            indices.insert(at, index);
        else
            indices.erase(at);
    }
    (void)write_ints(group, indices_attr, indices);
}

// The index list is changed first, then _ui_names_from_visible_items runs, and only then is the
// change of the visible names announced. That order lets the announcement find both lists up to
// date.
int modify_visible(db_handle group, int32_t index, bool visible)
{
    if (radio_item_visible(group, index) == visible)
        return 0;
    // Mnemonics and accelerators are switched off while the old set of visible items still stands,
    // so this has to come before the membership changes.
    radio_set_mnemonics(group, false);
    radio_set_accelerators(group, false);
    modify_membership(group, index, visible, ATTR_VISIBLE_ITEMS);
    (void)_ui_names_from_visible_items(group);
    radio_attr_changed(group, ATTR_VISIBLE_NAMES);
    return 0;
}

// Works like modify_visible on the selectable items, but leaves mnemonics and accelerators alone;
// select_matching tests whether an item may be chosen when a key arrives.
int modify_sensitive(db_handle group, int32_t index, bool sensitive)
{
    if (item_selectable(group, index) == sensitive)
        return 0;
    modify_membership(group, index, sensitive, ATTR_SELECTABLE_ITEMS);
    (void)_ui_names_from_selectable_items(group);
    radio_attr_changed(group, ATTR_SELECTABLE_NAMES);
    return 0;
}

// Handles the foreground, background and both image colour arrays, where -1 means no colour of its
// own. Setting -1 while the array is unset changes nothing; the first real colour creates the
// array with -1 for the other items.
int modify_colour(db_handle group, int32_t array, int32_t index, int32_t colour)
{
    std::vector<int32_t> colours = int_entries(group, array);
    if (colours.empty()) {
        if (colour == -1)
            return 0;
        colours.assign(static_cast<size_t>(item_count(group)), -1);
    }
    if (colours[index] == colour)
        return 0;
    colours[index] = colour;
    (void)write_ints(group, array, colours);
    radio_attr_changed(group, ATTR_ITEM_FOREGROUND);
    return 0;
}

// Only the ordinary accelerator array is registered with the kernel; the Mac array is merely
// stored. A code of 0 means none, so clearing an entry in an unset array has nothing to do.
int modify_accelerator(db_handle group, int32_t array, int32_t index, int32_t code)
{
    std::vector<int32_t> codes = int_entries(group, array);
    const bool shortcut = array == ATTR_ITEM_ACCELERATORS;
    if (codes.empty()) {
        if (code == 0)
            return 0;
        codes.assign(static_cast<size_t>(item_count(group)), 0);
    }
    if (codes[index] != code) {
        // The old code has to be unregistered before it is overwritten, because the array entry is
        // the only place it is read from. The new code is registered after the array has been
        // written.
        if (shortcut && codes[index] != 0)
            (void)_ui_krn_remove_accelerator(group, codes[index]);
        codes[index] = code;
        (void)write_ints(group, array, codes);
        if (shortcut && code != 0)
            (void)_ui_krn_set_accelerator(group, code);
    }
    // On a Mac display the code just given also becomes the ordinary accelerator and is registered
    // through it. The inner call works on ATTR_ITEM_ACCELERATORS, for which this condition is
    // false, so the recursion goes one level deep.
    if (!shortcut && _ui_get_display_kind() == DISPLAY_MAC_KIND)
        return modify_accelerator(group, ATTR_ITEM_ACCELERATORS, index, code);
    return 0;
}

int modify_user_data(db_handle group, int32_t index, void* data)
{
    const void* elements = nullptr;
    const int32_t count = array_of(group, ATTR_ITEM_USER_DATA, &elements);
    if (count == 0 && data == nullptr)
        return 0;
    // The new array always spans the whole group, with null for items that had no data. The copy
    // takes the smaller of the old length and the item count, so an array that is too long cannot
    // run past the end.
    std::vector<void*> entries(static_cast<size_t>(item_count(group)), nullptr);
    std::copy_n(static_cast<void* const*>(elements), std::min(count, item_count(group)), entries.begin());
    entries[index] = data;
    return _ui_attr_modify(group, ATTR_ITEM_USER_DATA, entries.data(), static_cast<int32_t>(entries.size())) == -1
               ? -1
               : 0;
}

// The item is added to or removed from a list of names. An item already in the wanted state
// returns early, so no name is entered twice and erase is reached only with a valid position.
int modify_bold_shadow(db_handle group, int32_t index, bool on)
{
    std::vector<std::string> names = text_entries(group, ATTR_BOLD_SHADOW_NAMES);
    const std::string name = text_entry(group, ATTR_NAMES, index);
    const auto at = std::find(names.begin(), names.end(), name);
    if ((at != names.end()) == on)
        return 0;
    if (on)
        names.push_back(name);
    else
        names.erase(at);
    (void)write_texts(group, ATTR_BOLD_SHADOW_NAMES, names);
    radio_attr_changed(group, ATTR_BOLD_SHADOW_NAMES);
    return 0;
}

// Renames the item wherever its name stands.
int modify_name(db_handle group, int32_t index, const char* name)
{
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "RadioGroup: item name is NULL for %s", path(group));
        return -1;
    }
    const std::string old = text_entry(group, ATTR_NAMES, index);
    // Tested before the search for duplicates, which would otherwise find the item itself and
    // refuse the unchanged name.
    if (old == name)
        return 0;
    // Names have to be unique within the group, because selection and the lists of selectable and
    // visible items refer to items by name.
    if (index_in(names_of(group, ATTR_NAMES), name) >= 0) {
        uimsg_error(UIMSG_APPLICATION, "RadioGroup: %s already contains an item named %s", path(group), name);
        return -1;
    }
    // The selected, selectable and visible lists hold copies of the item's name and must follow
    // it, or they would point to an item that no longer exists. A list without the old name is not
    // written.
    for (int32_t attribute : {int32_t{ATTR_NAMES}, int32_t{ATTR_SELECTED_NAMES}, int32_t{ATTR_SELECTABLE_NAMES},
                              int32_t{ATTR_VISIBLE_NAMES}}) {
        std::vector<std::string> names = text_entries(group, attribute);
        bool changed = false;
        for (std::string& entry : names) {
            if (entry == old) {
                entry = name;
                changed = true;
            }
        }
        if (changed)
            (void)write_texts(group, attribute, names);
    }
    return 0;
}

// A radio item is deselected by selecting another one. Switching off the selected item is
// therefore refused with -1, while switching off any other item succeeds without doing anything.
int modify_selected(db_handle group, int32_t index, bool selected)
{
    if (!selected)
        return selected_item(group) == index ? -1 : 0;
    const std::string name = text_entry(group, ATTR_NAMES, index);
    return select_name(group, name.c_str()) == -1 ? -1 : 0;
}

// Style names and style ids are two parallel arrays: entry i of both belongs to item i, so they
// are created, resized and written together.
int modify_style(db_handle group, int32_t index, const char* style)
{
    const std::string name = style != nullptr ? style : "";
    std::vector<std::string> names = text_entries(group, ATTR_ITEM_STYLE_NAMES);
    std::vector<int32_t> ids = int_entries(group, ATTR_ITEM_STYLE_IDS);
    // An empty or null style name takes the item's own style away and is stored with id -1.
    const int32_t id = name.empty() ? -1 : _ui_style_load_for_component(group, name.c_str());
    if (names.empty()) {
        if (id < 0)
            return 0;
        names.assign(static_cast<size_t>(item_count(group)), "");
        ids.assign(static_cast<size_t>(item_count(group)), -1);
    } else if (names[index] == name) {
        return 0;
    }
    // The ids may be fewer than the names; the gap is filled with -1 so that ids[index] exists.
    ids.resize(names.size(), -1);
    names[index] = name;
    ids[index] = id;
    (void)write_texts(group, ATTR_ITEM_STYLE_NAMES, names);
    (void)write_ints(group, ATTR_ITEM_STYLE_IDS, ids);
    radio_attr_changed(group, ATTR_STYLE);
    return 0;
}

// Reports an unknown message id itself. Callers only need to turn the null into a failure and
// leave the item's present text as it is.
const char16_t* message_text(db_handle group, int32_t message)
{
    const char16_t* text = _ui_krn_text_of_message(message);
    if (text == nullptr)
        uimsg_error(UIMSG_APPLICATION, "Cannot find message id %08x found modifying component: %s", message,
                    path(group));
    return text;
}

// Carries out one attribute and value pair. Nonzero means failure and makes radio_item_modify
// stop.
int modify_one(db_handle group, int32_t index, int32_t attribute, ui_attr_slot value)
{
    // A slot carries either a number or a pointer. The pointer reading is prepared once here and
    // used only by the cases whose attribute takes text or user data; the others read the slot
    // with int_arg.
    const auto* pointer = reinterpret_cast<const void*>(static_cast<intptr_t>(value));
    switch (attribute) {
    case ATTR_BITMAP:
        return modify_image(group, ATTR_ITEM_IMAGE, index, static_cast<const char*>(pointer));
    case ATTR_SELECTED_IMAGE:
        return modify_image(group, ATTR_SELECTED_IMAGES, index, static_cast<const char*>(pointer));
    case ATTR_UNSELECTED_IMAGE:
        return modify_image(group, ATTR_UNSELECTED_IMAGES, index, static_cast<const char*>(pointer));
    case ATTR_LABEL:
        return modify_label(group, index, static_cast<const char16_t*>(pointer));
    case ATTR_LABEL_MSG_ID: {
        const char16_t* text = message_text(group, int_arg(value));
        return text != nullptr ? modify_label(group, index, text) : -1;
    }
    case ATTR_HELP_TEXT:
        return modify_help(group, index, static_cast<const char16_t*>(pointer));
    case ATTR_HELP_TEXT_MSG_ID: {
        const char16_t* text = message_text(group, int_arg(value));
        return text != nullptr ? modify_help(group, index, text) : -1;
    }
    case ATTR_VISIBLE:
        return modify_visible(group, index, int_arg(value) != 0);
    case ATTR_SENSITIVE:
        return modify_sensitive(group, index, int_arg(value) != 0);
    case ATTR_IMAGE_FG:
        return modify_colour(group, ATTR_ITEM_IMAGE_FG, index, int_arg(value));
    case ATTR_IMAGE_BG:
        return modify_colour(group, ATTR_ITEM_IMAGE_BG, index, int_arg(value));
    case ATTR_FOREGROUND:
        return modify_colour(group, ATTR_ITEM_FOREGROUND, index, int_arg(value));
    case ATTR_BACKGROUND:
        return modify_colour(group, ATTR_ITEM_BACKGROUND, index, int_arg(value));
    case ATTR_ACCELERATOR:
    case ATTR_MAC_ACCELERATOR: {
        const auto* text = static_cast<const char16_t*>(pointer);
        // Accelerators are stored as key codes, so text is translated first. Null or empty text
        // gives 0, which clears the accelerator.
        const auto code = static_cast<int32_t>(text != nullptr && text[0] != 0 ? _ui_key_from_text(text) : 0);
        return modify_accelerator(group, attribute == ATTR_ACCELERATOR ? ATTR_ITEM_ACCELERATORS : ATTR_ITEM_MAC_ACCELERATORS,
                                  index, code);
    }
    case ATTR_ACCELERATOR_CODE:
        return modify_accelerator(group, ATTR_ITEM_ACCELERATORS, index, int_arg(value));
    case ATTR_MAC_ACCELERATOR_CODE:
        return modify_accelerator(group, ATTR_ITEM_MAC_ACCELERATORS, index, int_arg(value));
    case ATTR_USER_DATA:
        return modify_user_data(group, index, const_cast<void*>(pointer));
    case ATTR_BOLD_SHADOW:
        return modify_bold_shadow(group, index, int_arg(value) != 0);
    case ATTR_NAME:
        return modify_name(group, index, static_cast<const char*>(pointer));
    case ATTR_SELECTED:
        return modify_selected(group, index, int_arg(value) != 0);
    case ATTR_STYLE:
        return modify_style(group, index, static_cast<const char*>(pointer));
    default:
        uimsg_error(UIMSG_APPLICATION, "RadioGroup ItemModify: Cannot modify %s", radio_attr_name(group, attribute));
        return -1;
    }
}

} // namespace

// The pairs are applied in list order up to the first that fails. Those before it stay in force,
// so -1 does not mean that the item is unchanged.
int radio_item_modify(db_handle group, int32_t index, const ui_attr_slot* list)
{
    for (const ui_attr_slot* at = list; at[0] != 0; at += 2) {
        if (modify_one(group, index, static_cast<int32_t>(at[0]), at[1]) != 0)
            return -1;
    }
    return 0;
}

// ---- The menu protocol -----------------------------------------------------------------------

void clear_highlight(db_handle group)
{
    (void)_ui_attr_modify_int(group, ATTR_HIGHLIGHT, 0);
    if (!in_menu_item(group) && is_realized(group))
        (void)platform_notify(group, ATTR_HIGHLIGHT);
    (void)_ui_attr_modify_int(group, ATTR_LAST_ENTERED_ID, -1);
    (void)radio_post_modify(group, ATTR_HIGHLIGHT);
}

namespace {

// radio_item_acceptable receives the index by address and may hand back another one. The item
// counts only if it is accepted and the index comes back unchanged. Negative values, such as -1
// for nothing lit, are refused beforehand.
bool acceptable(db_handle group, int32_t item)
{
    int32_t index = item;
    return item >= 0 && radio_item_acceptable(group, &index) == 1 && index == item;
}

// Lights the item (it becomes _MenuSelection), or with -1 puts the light
// out.
void light_item(db_handle group, int32_t item)
{
    if (item < 0) {
        (void)_ui_attr_modify_int(group, ATTR_MENU_SELECTION, -1);
        (void)_ui_attr_modify_int(group, ATTR_LAST_ENTERED_ID, -1);
        set_highlight(group, 0);
        return;
    }
    // The same item reported again, as while the pointer moves within it, causes no redraw and no
    // repeated help. The highlight flag is tested as well, because the selection may still name an
    // item whose light is out.
    if (item == int_or(group, ATTR_MENU_SELECTION, -1) && flag(group, ATTR_HIGHLIGHT))
        return;
    (void)_ui_attr_modify_int(group, ATTR_MENU_SELECTION, item);
    (void)_ui_attr_modify_int(group, ATTR_LAST_ENTERED_ID, item);
    // With the highlight off, set_highlight turns it on. When it is already on and only moves to
    // another item, the flag does not change, so the platform is notified and the item's help
    // shown directly.
    if (!flag(group, ATTR_HIGHLIGHT)) {
        set_highlight(group, 1);
    } else if (is_realized(group)) {
        (void)platform_notify(group, ATTR_HIGHLIGHT);
        radio_show_item_help(group, item);
    }
}

// The arguments are on or off in a[0], the address for the answer in a[1] and the height within
// the group in a[3]. A negative height means that none was given.
int menu_selection(db_handle group, const ui_attr_slot* a)
{
    const int32_t value = int_arg(a[0]);
    auto* out = out_arg<int32_t>(a[1]);
    int32_t item = -1;
    // The stored selection counts only while the highlight is on; otherwise it is a leftover and
    // treated as no item.
    const int32_t lit = flag(group, ATTR_HIGHLIGHT) ? int_or(group, ATTR_MENU_SELECTION, -1) : -1;
    if (value != 0 && int_arg(a[3]) < 0 && lit >= 0) {
        // No height: the menu confirms the item a key lit (Up from below
        // lights the last one, which a clamped height would move to the
        // first).
        item = lit;
    } else if (value != 0) {
        item = radio_item_at(group, 0, int_arg(a[3]), true);
        if (item < 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting button at ypos for RadioGroup: %s",
                        "radio_do_operation", path(group));
            return -1;
        }
    }
    light_item(group, item);
    if (out != nullptr)
        *out = flag(group, ATTR_SENSITIVE) ? (value != 0 ? (acceptable(group, item) ? 1 : 0) : 1) : 0;
    return 0;
}

// Where the item of the group lies on the screen goes into the menu's
// _Rectangle and the command sound plays.
void chosen_in_menu(db_handle group, int32_t item)
{
    const ui_rect place = radio_item_rect(group, item);
    menu_item_chosen(group, &place);
}

int menu_activate(db_handle group)
{
    // Read before the highlight is cleared. An item that is lit but may not be chosen is passed
    // over here and only loses its selection below.
    const int32_t item = int_or(group, ATTR_MENU_SELECTION, -1);
    if (acceptable(group, item)) {
        clear_highlight(group);
        chosen_in_menu(group, item);
        (void)_ui_radio_action(group, UI_ACTION_SELECT, item);
    }
    // The action above can run application code, so the handle is tested again before the group is
    // written to.
    if (db_is_key_handle(group) != 0)
        (void)_ui_attr_modify_int(group, ATTR_MENU_SELECTION, -1);
    return 0;
}

// Decides where the arrow keys stop. It is wider than acceptable: in a menu the light may rest on
// a visible item that cannot be chosen, and menu_activate then does not select it.
bool may_light(db_handle group, int32_t item)
{
    if (flag(group, ATTR_SENSITIVE) && acceptable(group, item))
        return true;
    // Inside a menu an item that cannot be chosen is lit where its look
    // shows the difference.
    return in_menu_item(group) && radio_item_visible(group, item) &&
           _ui_style_states_differ(int_or(group, ATTR_STYLE_ID, 0), PART_MENU_BUTTON, STATE_DISABLED,
                                   PART_MENU_BUTTON, STATE_SELECTED) != 0;
}

int menu_keypress(db_handle group, const ui_attr_slot* a)
{
    // The key number stands in bits 16 to 23 of the key code. A code of 0x00120041 gives 0x12; the
    // mask also drops the bits above, whatever the sign.
    const int32_t number = (int_arg(a[0]) >> 16) & 0xFF;
    auto* out = out_arg<int32_t>(a[1]);
    if (number == KEY_LEFT || number == KEY_RIGHT || number == KEY_ENTER) {
        // Left, Right and Enter change nothing in the group and are only answered with 1.
        if (out != nullptr)
            *out = 1;
        return 0;
    }
    if (number != KEY_UP && number != KEY_DOWN)
        return 0;
    const int32_t count = item_count(group);
    const bool down = number == KEY_DOWN;
    const int32_t from = flag(group, ATTR_HIGHLIGHT) ? int_or(group, ATTR_MENU_SELECTION, -1) : -1;
    // Without a lit item, Down starts at the first and Up at the last; otherwise the search starts
    // one step beyond the lit item. With 4 items and item 3 lit, Down starts at 4, is past the end
    // at once and puts the light out.
    int32_t at = from < 0 ? (down ? 0 : count - 1) : (down ? from + 1 : from - 1);
    while (at >= 0 && at < count && !may_light(group, at))
        at += down ? 1 : -1;
    if (at >= 0 && at < count) {
        light_item(group, at);
    } else {
        // No further item can be lit in this direction. The zero in the first slot asks
        // menu_selection to switch the light off, and the answer below then becomes 0, which tells
        // the menu that the key has left the group.
        ui_attr_slot off[] = {0, 0, 0, 0};
        (void)menu_selection(group, off);
    }
    if (out != nullptr)
        *out = flag(group, ATTR_HIGHLIGHT) ? 1 : 0;
    return 0;
}

int toolbar_activate(db_handle group)
{
    // Fetched first, because the next lines reset the selection and the highlight. The action runs
    // last, so the group already shows its resting state when callbacks are called.
    const int32_t item = int_or(group, ATTR_MENU_SELECTION, -1);
    (void)_ui_attr_modify_int(group, ATTR_MENU_SELECTION, -1);
    (void)_ui_attr_modify_int(group, ATTR_LAST_ENTERED_ID, -1);
    (void)_ui_attr_modify_int(group, ATTR_HIGHLIGHT, 0);
    (void)radio_post_modify(group, ATTR_HIGHLIGHT);
    if (is_realized(group))
        (void)platform_notify(group, ATTR_HIGHLIGHT);
    if (acceptable(group, item))
        (void)_ui_radio_action(group, UI_ACTION_SELECT, item);
    return 0;
}

// The arguments are on or off in a[0] and the position in a[1] and a[2]. Unlike in a menu, where
// only the height counts, both coordinates decide here.
int toolbar_selection(db_handle group, const ui_attr_slot* a)
{
    if (int_arg(a[0]) == 0) {
        if (flag(group, ATTR_HIGHLIGHT))
            light_item(group, -1);
        return 0;
    }
    const int32_t item = radio_item_at(group, int_arg(a[1]), int_arg(a[2]), true);
    if (item < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting button at ypos for RadioGroup: %s", "radio_do_operation",
                    path(group));
        return -1;
    }
    light_item(group, item);
    return 0;
}

// ---- Other operations --------------------------------------------------------------------

int32_t item_at_point(db_handle group, const ui_point* point)
{
    return point != nullptr ? radio_item_at(group, point->x, point->y, false) : -1;
}

int display_text(db_handle group, const ui_attr_slot* a)
{
    const int32_t at = item_at_point(group, out_arg<const ui_point>(a[0]));
    auto* rect = out_arg<ui_rect>(a[1]);
    auto* label = out_arg<char16_t*>(a[2]);
    auto* help = out_arg<char16_t*>(a[3]);
    // All outputs are cleared before the hit test result is looked at, so a point outside the
    // items returns 0 with an empty rectangle and null texts.
    if (rect != nullptr)
        *rect = {0, 0, 0, 0};
    if (label != nullptr)
        *label = nullptr;
    if (help != nullptr)
        *help = nullptr;
    if (at < 0)
        return 0;
    if (rect != nullptr)
        *rect = radio_item_rect(group, at);
    if (label != nullptr)
        *label = new_wide(wide_entry(group, ATTR_LABELS, at).c_str());
    if (help != nullptr) {
        // As soon as one item has help text, the per-item array decides for all, even where the
        // entry is empty. The group's own help is used only while that array is unset.
        const bool own = !wide_entries(group, ATTR_ITEM_HELP_TEXT).empty();
        *help = own ? new_wide(wide_entry(group, ATTR_ITEM_HELP_TEXT, at).c_str())
                    : new_wide(wide_text_or_null(group, ATTR_HELP_TEXT));
    }
    return 0;
}

// Handed to the image and string measuring operations, so both have their label record filled by
// the same call.
int32_t item_text_content(db_handle group, ui_label_content* record)
{
    return _ui_radio_fill_label(group, 0, {0, 0, 0, 1, 0, 0}, record);
}

// Given to set_font_op as its refit step. The size follows the new font only when the group is
// resizeable.
void refit(db_handle group)
{
    if (flag(group, ATTR_RESIZEABLE))
        (void)radio_fit_size(group);
}

// Moves the pointer to the item's centre (flag as the operation takes it).
void pointer_to_item(db_handle group, int32_t item, int32_t flag_value)
{
    // Integer division rounds the centre down: an item at x 10 with width 25 gives 10 + 12 = 22.
    const ui_rect r = radio_item_rect(group, item);
    ui_attr_slot arguments[] = {r.x + r.width / 2, r.y + r.height / 2, flag_value};
    (void)_ui_krn_class_do_operation(group, OP_MOVE_CURSOR, arguments);
}

// The action stands in a[0]. For a selection a[1] is the count and a[2] the names; for the other
// actions handled here a[1] is the item index. Unknown actions go to the superclass.
int replay(db_handle group, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    const int32_t action = int_arg(a[0]);
    const int32_t items = item_count(group);
    switch (action) {
    case UI_ACTION_SELECT: {
        (void)_ui_krn_display_component(group);
        const int32_t count = int_arg(a[1]);
        const auto* names = out_arg<const char* const>(a[2]);
        // Must come before names[0] is used, since the recorded names may not fit the group as it
        // is now.
        if (check_selection(group, count, names) != 0)
            return -1;
        const int32_t item = index_in(names_of(group, ATTR_NAMES), names[0]);
        pointer_to_item(group, item, 1);
        radio_show_item_help(group, item);
        (void)_ui_help_notify(group, HELP_ENTER);
        if (in_menu_item(group)) {
            // In a menu the item is lit, selected and put out again with a wait on both sides of
            // the selection, so that the replay can be followed on the screen. The menus are
            // dismissed last, while the group is still their item up to that point.
            light_item(group, item);
            _ui_wait_delay(NO_POSITION);
            (void)_ui_krn_class_modify(group, ATTR_SELECTED_NAMES, names, 1);
            _ui_wait_delay(NO_POSITION);
            light_item(group, -1);
            (void)_ui_krn_dismiss_active_menus(group);
        } else {
            (void)_ui_krn_class_modify(group, ATTR_SELECTED_NAMES, names, 1);
            _ui_wait_delay(NO_POSITION);
        }
        return 0;
    }
    case UI_ACTION_R_BUTTON_ARM:
    case UI_ACTION_TRIGGER: {
        const int32_t item = int_arg(a[1]);
        (void)_ui_krn_display_component(group);
        (void)_ui_attr_modify_int(group, ATTR_LAST_ENTERED_ID, item);
        if (item < 0 || item >= items) {
            (void)_ui_help_notify(group, HELP_LEAVE);
            return 0;
        }
        pointer_to_item(group, item, action == UI_ACTION_R_BUTTON_ARM ? 1 : 0);
        radio_show_item_help(group, item);
        (void)_ui_help_notify(group, HELP_ENTER);
        return 0;
    }
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_ENTER: {
        const int32_t item = int_arg(a[1]);
        const int32_t flag_value = action == UI_ACTION_DROP ? 1 : 0;
        (void)_ui_krn_display_component(group);
        (void)_ui_attr_modify_int(group, ATTR_DROP_ITEM_INDEX, item);
        if (item >= 0 && item < items) {
            pointer_to_item(group, item, flag_value);
        } else {
            // A drag that was not over an item has no centre to go to, so the pointer moves to the
            // position the drag and drop layer reports. The flag is 1 for the drop and 0 while
            // dragging.
            ui_point position{};
            (void)uiplat::_ui_dnd_get_pointer_pos(&position);
            ui_attr_slot moved[] = {position.x, position.y, flag_value};
            (void)_ui_krn_class_do_operation(group, OP_MOVE_CURSOR, moved);
        }
        return 0;
    }
    default:
        break;
    }
    KrnOperationFn* parent = superclass().do_operation;
    return parent != nullptr ? parent(group, OP_REPLAY_ACTION, arguments) : -1;
}

// The search of the mnemonic and accelerator methods: from after the
// selected item when it matches too, each item once; the first that
// matches and may be chosen is selected (not the selected one again,
// unless SelectCBRegardless).
template <typename Matches>
int select_matching(db_handle group, Matches matches)
{
    const int32_t count = item_count(group);
    if (count == 0)
        return 0;
    const int32_t selected = selected_item(group);
    // Starting after a selected item that matches lets repeated presses of a shared key walk
    // through its items. With 5 items and item 3 selected, the order is 4, 0, 1, 2, 3. With a
    // mixed value the search starts at 0.
    int32_t start = 0;
    if (!flag(group, ATTR_MIXED_VALUE) && selected >= 0 && matches(selected))
        start = selected + 1;
    for (int32_t step = 0; step < count; ++step) {
        // The remainder wraps the search. If the last of 5 items is selected, start is 5 and the
        // first item tried is 0. The selected item comes last, when the others have failed.
        const int32_t item = (start + step) % count;
        if (!matches(item) || !acceptable(group, item))
            continue;
        if (item == selected && !flag(group, ATTR_SELECT_REGARDLESS))
            continue;
        if (in_menu_item(group) && is_realized(group)) {
            // chosen_in_menu runs with the chosen item as the menu selection, and the former value
            // is put back before the action starts, so a key press does not disturb what the menu
            // has lit.
            const int32_t kept = int_or(group, ATTR_MENU_SELECTION, -1);
            (void)_ui_attr_modify_int(group, ATTR_MENU_SELECTION, item);
            chosen_in_menu(group, item);
            (void)_ui_attr_modify_int(group, ATTR_MENU_SELECTION, kept);
        }
        (void)_ui_radio_action(group, UI_ACTION_SELECT, item);
        // The action may have ended the group, so both the handle and the realized state are
        // tested before the platform is told to show the new selection.
        if (db_is_key_handle(group) != 0 && is_realized(group))
            (void)platform_notify(group, ATTR_SELECTED_NAMES);
        return 0;
    }
    return 0;
}

// The common condition for mnemonics and accelerators: the group as a whole must be sensitive,
// visible and not blocked for input. Single items are tested later in select_matching.
bool takes_keys(db_handle group)
{
    return flag(group, ATTR_SENSITIVE) && flag(group, ATTR_VISIBLE) && !input_blocked(group);
}

} // namespace

// A character of 0 stands for the group itself and not for an item. It moves the focus to the
// group, except in a menu or when the group cannot take the focus.
int radio_mnemonic(db_handle group, int32_t character)
{
    if (character == 0) {
        if (!in_menu_item(group) && _ui_krn_is_focusable(group) == 1)
            (void)_ui_focus_set(group);
        return 0;
    }
    if (!takes_keys(group))
        return 0;
    // Item mnemonics are compared in upper case, so k finds K. Only a to z are converted; other
    // characters have to match as they are.
    const char16_t wanted =
        character >= 'a' && character <= 'z' ? static_cast<char16_t>(character - 'a' + 'A') : static_cast<char16_t>(character);
    return select_matching(group, [&](int32_t item) { return item_mnemonic(group, item) == wanted; });
}

int radio_accelerator(db_handle group, int32_t key_code)
{
    if (!takes_keys(group))
        return 0;
    // Only the upper half of the code is compared: 0x00410061 and 0x00410041 both become
    // 0x00410000.
    const auto wanted = static_cast<uint32_t>(key_code) & ~static_cast<uint32_t>(KEY_CHARACTER_BITS);
    return select_matching(group, [&](int32_t item) {
        const auto code = static_cast<uint32_t>(int_entry(group, ATTR_ITEM_ACCELERATORS, item, 0));
        // Items without an accelerator hold 0 and are excluded first. Otherwise they would match a
        // key whose upper half is 0.
        return code != 0 && (code & ~static_cast<uint32_t>(KEY_CHARACTER_BITS)) == wanted;
    });
}

int radio_focus_traversal(db_handle group, db_handle, int32_t key_code)
{
    if (_ui_krn_is_focusable(group) != 1)
        return -1;
    if (in_menu_item(group)) {
        // The key number is taken from bits 16 to 23, as in menu_keypress. Left, Up and Tab with
        // bit 24 set go backwards, every other key forwards. Within a menu the group is told the
        // direction before it receives the focus.
        const int32_t number = (key_code >> 16) & 0xFF;
        const bool backwards = number == KEY_LEFT || number == KEY_UP ||
                               (number == KEY_TAB && (static_cast<uint32_t>(key_code) & (1u << 24)) != 0);
        (void)_ui_radio_action(group, backwards ? EVENT_FOCUS_PREVIOUS : EVENT_FOCUS_NEXT, -1);
    }
    return _ui_focus_set(group) == -1 ? -1 : 0;
}

// Item operations are handed over first, together with this module's modify and inquire functions.
// What the switch does not know goes to the superclass, and -1 is returned if that has no handler.
int radio_do_operation(db_handle group, int32_t operation, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    if (items::is_item_operation(operation))
        return items::item_operation(group, "RadioGroup", operation, a, radio_item_modify, radio_item_inquire);
    switch (operation) {
    case OP_MENU_SELECTION:
        return menu_selection(group, a);
    case OP_MENU_ACTIVATE:
        return menu_activate(group);
    case OP_MENU_KEYPRESS:
        return menu_keypress(group, a);
    case OP_DRAG_ENTER:
        (void)_ui_krn_dnd_show_drag_menu(group);
        [[fallthrough]];
    // Entering and moving both record the item under the pointer. A position outside the items
    // stores -1 and not the nearest item, so a drop beside them is not credited to one.
    case OP_DRAG_OVER:
        (void)_ui_attr_modify_int(group, ATTR_DROP_ITEM_INDEX,
                                  radio_item_at(group, int_arg(a[0]), int_arg(a[1]), false));
        return 0;
    case OP_DRAG_FINISHED:
        if (is_realized(group))
            (void)platform_notify(group, ATTR_BOLD_SHADOW_NAMES);
        return 0;
    case OP_TOOLBAR_ACTIVATE:
        return toolbar_activate(group);
    case OP_POPUP_MENU_NOTICE:
        return _ui_krn_fire_action(group, UI_ACTION_R_BUTTON_ARM) == -1 ? -1 : 0;
    case OP_TOOLBAR_SELECTION:
        return toolbar_selection(group, a);
    case OP_GET_ITEM_FROM_POSITION: {
        auto* out = out_arg<char*>(a[1]);
        if (out == nullptr)
            return -1;
        const int32_t at = item_at_point(group, out_arg<const ui_point>(a[0]));
        *out = at >= 0 ? cstr_dup(text_entry(group, ATTR_NAMES, at).c_str()) : nullptr;
        return 0;
    }
    case OP_GET_HELP_TEXT: {
        auto* out = out_arg<const char16_t*>(a[1]);
        if (out == nullptr)
            return -1;
        const int32_t at = item_at_point(group, out_arg<const ui_point>(a[0]));
        const void* elements = nullptr;
        const int32_t count = array_of(group, ATTR_ITEM_HELP_TEXT, &elements);
        *out = at >= 0 && at < count ? static_cast<const char16_t* const*>(elements)[at] : nullptr;
        return 0;
    }
    case OP_GET_DISPLAY_TEXT:
        return display_text(group, a);
    case OP_GET_ITEM_RECT: {
        // The message is reported on each use, but the request is still answered, so old callers
        // continue to get their rectangle.
        uimsg_error(UIMSG_APPLICATION, "RadioGroup UI_get_item_rect_Op is obsolete - use UI_item_inquire_Op");
        auto* out = out_arg<ui_rect>(a[1]);
        const int32_t index = index_in(names_of(group, ATTR_NAMES), text_arg(a[0]));
        if (index < 0 || out == nullptr)
            return -1;
        *out = radio_item_rect(group, index);
        return 0;
    }
    case OP_SET_FONT:
        return set_font_op(group, arguments, refit, platform_notify);
    case OP_GET_IMAGE_SIZE:
        return measure_image_op(group, item_text_content, arguments);
    case OP_GET_STRING_SIZE:
        return measure_string_op(group, item_text_content, arguments);
    case OP_REPLAY_ACTION:
        return replay(group, arguments);
    default:
        break;
    }
    KrnOperationFn* parent = superclass().do_operation;
    return parent != nullptr ? parent(group, operation, arguments) : -1;
}

} // namespace radio
