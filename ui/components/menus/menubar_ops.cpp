// This module implements the MenuBar's operations: entries inserted,
// deleted, inquired and modified by name or by index, its menus opened and
// closed, position and display-text queries, and the replay of trail
// actions shown to the user in tutorial mode.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "ui/components/menus/internal/menubar_internal.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/platform/plat_drag.h"

namespace menubar {
namespace {

// The argument slots of an operation.
const ui_attr_slot* slots_of(void* arguments)
{
    return static_cast<const ui_attr_slot*>(arguments);
}

// The element of Names at the index, null outside.
const char* name_at(db_handle bar, int32_t index)
{
    // The returned pointer belongs to the attribute's own list, so a caller that goes on to change
    // Names must copy the text first, as item_operation and insert_operation do.
    const name_list names = names_of(bar, ATTR_NAMES);
    return index >= 0 && index < names.count ? names.items[index] : nullptr;
}

// Asks the bar for the entry's rectangle through its own class operation, then moves the cursor to
// the middle of it. The flag is passed on unchanged as the third slot of the move. Both results
// are ignored, so a failed move does not stop the caller.
void move_pointer_to(db_handle bar, const char* name, int32_t flag_value)
{
    // Starts as zeros so that the centre is defined even if the query does not fill it in.
    ui_rect rect{0, 0, 0, 0};
    ui_attr_slot query[] = {reinterpret_cast<intptr_t>(name), reinterpret_cast<intptr_t>(&rect), 0};
    (void)_ui_krn_class_do_operation(bar, OP_GET_ITEM_RECT, query);
    // The centre uses integer division: a rectangle at x 40 with width 61 gives 40 + 30 = 70.
    ui_attr_slot move[] = {rect.x + rect.width / 2, rect.y + rect.height / 2, flag_value};
    (void)_ui_krn_class_do_operation(bar, OP_MOVE_CURSOR, move);
}

// Moves the pointer to the shown entry's centre, or to the drag's
// position when the index is no shown entry.
void move_pointer_to_entry(db_handle bar, int32_t entry, int32_t flag_value)
{
    // The index counts shown entries, not elements of Names, so the two differ as soon as an entry
    // is hidden.
    const name_list shown = shown_names(bar);
    if (entry >= 0 && entry < shown.count) {
        move_pointer_to(bar, shown.items[entry], flag_value);
        return;
    }
    ui_point position{};
    // The position is used only when the query reports 0; otherwise the pointer stays where it is.
    if (uiplat::_ui_dnd_get_pointer_pos(&position) == 0) {
        ui_attr_slot move[] = {position.x, position.y, flag_value};
        (void)_ui_krn_class_do_operation(bar, OP_MOVE_CURSOR, move);
    }
}

// Opens a menu by selecting its entry through the class. In tutorial mode the pointer is moved to
// the entry before the selection and a delay follows it, so the user can watch the step; the mode
// is read once, so both halves agree.
int menu_popup(db_handle bar, const char* name)
{
    const bool tutorial = _ui_krn_trail_tutorial_mode() != 0;
    if (tutorial)
        move_pointer_to(bar, name, 1);
    const int result = select_through_class(bar, name);
    if (tutorial)
        _ui_wait_delay(NO_POSITION);
    // Any result of the selection other than -1 is reported as 0.
    return result == -1 ? -1 : 0;
}

// Finds the pane of the currently selected entry and lets that pane fill in its own screen
// rectangle.
int popup_screen_rect(db_handle bar, ui_rect* rect)
{
    // With nowhere to put the answer there is nothing to do, which counts as success, whereas a
    // missing pane below is a failure.
    if (rect == nullptr)
        return 0;
    const db_handle pane = pane_of(bar, selected_name(bar));
    if (pane == DB_HANDLE_ERROR)
        return -1;
    ui_attr_slot slots[] = {reinterpret_cast<intptr_t>(rect), 0};
    return _ui_krn_class_do_operation(pane, OP_GET_COMP_SCREEN_RECT, slots);
}

// Slots 0, 1 and 2 hold the font's text, an integer and the size. The update is judged by
// comparing the Font attribute before and after it, not by its result, so the layout and the
// platform are told only about a real change.
int set_font(db_handle bar, const ui_attr_slot* a)
{
    // Must be read before the update, since it is what the later comparison rests on.
    const int32_t before = int_or(bar, ATTR_FONT, INVALID);
    double size = 0.0;
    // The slot holds the bits of a double, not an integer value, so they are copied as they are; a
    // cast would convert the number instead.
    std::memcpy(&size, &a[2], sizeof size);
    const int result = _ui_font_update_component(bar, text_arg(a[0]), int_arg(a[1]), size);
    // A bar that is not realized skips both notifications. For a realized one the resize comes
    // first and the platform is told about the labels afterwards.
    if (int_or(bar, ATTR_FONT, INVALID) != before && is_realized(bar)) {
        (void)menubar_child_resized(bar, DB_HANDLE_ERROR);
        (void)platform_modify_notify(bar, ATTR_LABELS);
    }
    return result;
}

// Takes a point in slot 0 and fills a rectangle, a text and a help text in slots 1 to 3. All four
// pointers are required. The texts handed back are duplicates, so they do not depend on the bar's
// own attributes staying unchanged.
int display_text(db_handle bar, const ui_attr_slot* a)
{
    const auto* point = out_arg<const ui_point>(a[0]);
    auto* rect = out_arg<ui_rect>(a[1]);
    auto** text = out_arg<char16_t*>(a[2]);
    auto** help = out_arg<char16_t*>(a[3]);
    if (point == nullptr || rect == nullptr || text == nullptr || help == nullptr)
        return -1;
    const int32_t entry = menubar_title_at(bar, point->x, point->y, rect);
    if (entry < 0) {
        *rect = {0, 0, 0, 0};
        *text = nullptr;
        *help = nullptr;
        // A point that hits no title is a valid question: the outputs are cleared and the call
        // succeeds.
        return 0;
    }
    const void* labels = nullptr;
    const int32_t label_count = array_of(bar, ATTR_LABELS, &labels);
    *text = wcstr_dup(entry < label_count ? static_cast<const char16_t* const*>(labels)[entry] : u"");
    const void* helps = nullptr;
    const int32_t help_count = array_of(bar, ATTR_ITEM_HELP_TEXT, &helps);
    // Help texts are parallel to Names, so the shown entry is translated by its name. With Names
    // A, B, C and B hidden, a hit on C is shown entry 1 but uses help text 2.
    const int32_t index = index_in(names_of(bar, ATTR_NAMES), shown_names(bar).items[entry]);
    if (help_count > 0) {
        *help = wcstr_dup(index >= 0 && index < help_count ? static_cast<const char16_t* const*>(helps)[index] : u"");
    } else {
        // Without help texts for the entries, the bar's own help text serves for whichever title
        // was hit.
        const char16_t* own = wide_text_or_null(bar, ATTR_HELP_TEXT);
        *help = wcstr_dup(own != nullptr ? own : u"");
    }
    return 0;
}

// Slot 0 is the attribute asked about and slot 1 receives the answer. The return value tells
// whether the question was handled, not what the answer is, so a "no" still returns 0.
int is_attr(db_handle bar, int32_t operation, void* arguments)
{
    const ui_attr_slot* a = slots_of(arguments);
    auto* answer = out_arg<int32_t>(a[1]);
    switch (int_arg(a[0])) {
    // The one attribute here whose answer depends on the question: it is an application attribute
    // but not a resource attribute.
    case ATTR_ALLOW_MOUSE_WHEEL:
        if (answer != nullptr)
            *answer = operation == OP_IS_APPL_ATTR ? 1 : 0;
        return 0;
    // These are neither application nor resource attributes, so both operations get 0.
    case ATTR_LABELS_MSG_IDS:
    case ATTR_ITEM_HELP_TEXT_MSG_IDS:
        if (answer != nullptr)
            *answer = 0;
        return 0;
    default: {
        KrnOperationFn* parent = superclass().do_operation;
        return parent != nullptr ? parent(bar, operation, arguments) : -1;
    }
    }
}

void show_entry_help(db_handle bar, const char* name)
{
    (void)menubar_set_help_text(bar, index_in(names_of(bar, ATTR_NAMES), name));
    (void)_ui_help_notify(bar, HELP_ENTER);
}

// Carries out one recorded action on the bar. Slot 0 is the action; the meaning of the later slots
// depends on it, being a count and names for a selection and an entry index for the button and
// drag actions. Actions not handled here go to the superclass with the original arguments.
int replay(db_handle bar, void* arguments)
{
    const ui_attr_slot* a = slots_of(arguments);
    const int32_t action = int_arg(a[0]);
    switch (action) {
    case UI_ACTION_SELECT: {
        (void)_ui_krn_display_component(bar);
        const int32_t count = int_arg(a[1]);
        const auto* names = out_arg<const char* const>(a[2]);
        // Checked before the pointer moves or the selection changes, so a selection that no longer
        // fits the bar leaves both as they were.
        if (menubar_validate_selection(bar, names, count) == -1)
            return -1;
        // The pointer and help can follow one entry at most; an empty selection, or one of several
        // names, is applied without them.
        if (count == 1) {
            move_pointer_to(bar, names[0], 1);
            show_entry_help(bar, names[0]);
        }
        // The result is kept across the delay so that the wait does not hide a failed
        // modification.
        const int result = _ui_krn_class_modify(bar, ATTR_SELECTED_NAMES, names, count);
        _ui_wait_delay(NO_POSITION);
        return result;
    }
    // Nothing to repeat for this action, so it succeeds without touching the bar.
    case UI_ACTION_CLOSE:
        return 0;
    case UI_ACTION_R_BUTTON_ARM: {
        const int32_t entry = int_arg(a[1]);
        (void)_ui_krn_display_component(bar);
        (void)_ui_krn_class_modify(bar, ATTR_LAST_ENTERED_ITEM_ID, db_int_data(entry), 1);
        // The index was recorded above whatever its value, but the pointer and help follow only
        // when it falls among the entries shown now.
        const name_list shown = shown_names(bar);
        if (entry >= 0 && entry < shown.count) {
            move_pointer_to(bar, shown.items[entry], 1);
            show_entry_help(bar, shown.items[entry]);
        }
        return 0;
    }
    case UI_ACTION_DRAG:
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_ENTER: {
        const int32_t entry = int_arg(a[1]);
        (void)_ui_krn_display_component(bar);
        // The source of a drag has its own attribute; drop, drag over and drag enter share the
        // drop index.
        const int32_t attribute = action == UI_ACTION_DRAG ? int32_t{ATTR_DRAG_ITEM_INDEX} : int32_t{ATTR_DROP_ITEM_INDEX};
        (void)_ui_krn_class_modify(bar, attribute, db_int_data(entry), 1);
        // The flag is 1 for the drop alone; the three other actions move the pointer with 0.
        move_pointer_to_entry(bar, entry, action == UI_ACTION_DROP ? 1 : 0);
        if (action == UI_ACTION_DRAG)
            (void)_ui_help_notify(bar, HELP_ENTER);
        return 0;
    }
    case UI_ACTION_EXIT:
        return _ui_krn_class_do_operation(bar, OP_MENU_CLOSE, nullptr);
    default: {
        KrnOperationFn* parent = superclass().do_operation;
        return parent != nullptr ? parent(bar, OP_REPLAY_ACTION, arguments) : -1;
    }
    }
}

// ---- Entries ---------------------------------------------------------------------------------

// Removes every element equal to one of the names from a list attribute;
// 1 when it changed.
bool remove_from_list(db_handle bar, int32_t attribute, const std::vector<std::string>& names)
{
    // The elements still point into the attribute, so those kept are copied as strings before
    // write_names replaces the list.
    const name_list list = names_of(bar, attribute);
    std::vector<std::string> kept;
    for (int32_t i = 0; i < list.count; ++i) {
        if (std::find(names.begin(), names.end(), list.items[i]) == names.end())
            kept.emplace_back(list.items[i]);
    }
    // An unchanged list is not written at all, and the false result lets delete_items skip the
    // work that follows a lost selection.
    if (static_cast<int32_t>(kept.size()) == list.count)
        return false;
    std::vector<const char*> texts;
    for (const std::string& name : kept)
        texts.push_back(name.c_str());
    (void)write_names(bar, attribute, texts.data(), static_cast<int32_t>(texts.size()));
    return true;
}

// Removes the named entries from Names and then from the lists of selectable, selected and visible
// names. Each name is looked up before anything is removed, so one unknown name fails the whole
// call with the bar untouched.
int delete_items(db_handle bar, int32_t count, const char* const* names)
{
    const name_list items = names_of(bar, ATTR_NAMES);
    std::vector<int32_t> indices;
    std::vector<std::string> gone;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = index_in(items, names[i]);
        if (index < 0)
            return -1;
        indices.push_back(index);
        // Copied because the caller's names may be compared again after the lists have been
        // replaced.
        gone.emplace_back(names[i]);
    }
    // The runs below need ascending order without repeats: the same name given twice would
    // otherwise be counted as two elements to remove.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    // From the highest index down, each run of consecutive indices at once.
    for (auto end = indices.size(); end > 0;) {
        // With indices 1, 2 and 4, the first pass removes one element at 4 and the second removes
        // two elements at 1. Going downwards keeps the smaller indices valid after each removal.
        auto start = end - 1;
        while (start > 0 && indices[start - 1] + 1 == indices[start])
            --start;
        if (_ui_attr_remove_array(bar, ATTR_NAMES, static_cast<int32_t>(end - start), indices[start]) == -1)
            return -1;
        end = start;
    }
    (void)remove_from_list(bar, ATTR_SELECTABLE_NAMES, gone);
    // Remembered rather than acted on at once, so that the visible names are cleaned up too before
    // any menu closes or the selection is announced.
    const bool deselected = remove_from_list(bar, ATTR_SELECTED_NAMES, gone);
    (void)remove_from_list(bar, ATTR_VISIBLE_NAMES, gone);
    if (deselected) {
        // The deleted entry's menu closes with the selection.
        for (const std::string& name : gone) {
            // An entry may have no pane, and its pane may not be on screen; only a managed one is
            // told to close.
            const db_handle open = pane_of(bar, name.c_str());
            if (open != DB_HANDLE_ERROR && is_managed(open))
                (void)_ui_krn_class_do_operation(open, OP_MENU_CLOSE, nullptr);
        }
        (void)menubar_post_modify(bar, ATTR_SELECTED_NAMES);
    }
    // Names is announced last, after the dependent lists agree with it, and this result becomes
    // that of the deletion.
    return menubar_post_modify(bar, ATTR_NAMES);
}

// Inserts the names next to the reference entry. The names and then the attribute list are checked
// in full before the first insertion, so an error found there leaves the bar unchanged. Settings
// for the new entry are collected meanwhile and applied once it exists.
int insert_items(db_handle bar, const char* reference, int32_t count, const char* const* names,
                 const ui_attr_slot* list)
{
    const name_list items = names_of(bar, ATTR_NAMES);
    for (int32_t i = 0; i < count; ++i) {
        if (names[i] == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "%s #%d is NULL modifying MenuBar: %s", _ui_krn_attr_name(bar, ATTR_NAMES),
                        i, path(bar));
            return -1;
        }
        // Names identify the entries in every lookup here, so a name already in Names is refused.
        if (index_in(items, names[i]) >= 0) {
            uimsg_error(UIMSG_APPLICATION, "%s already contains \"%s\" modifying MenuBar: %s",
                        _ui_krn_attr_name(bar, ATTR_NAMES), names[i], path(bar));
            return -1;
        }
    }
    // New entries go after the reference unless the attribute list carries a relative placement of
    // 0.
    bool after = true;
    std::vector<ui_attr_slot> collected;
    const ui_attr_slot* cursor = list;
    int error = 0;
    for (int32_t attribute = 0; list != nullptr && (attribute = _ui_krn_next_attr("ItemInquire", bar, &cursor, &error)) != 0;) {
        // The reader leaves the cursor at the value, which has to be consumed here, or the next
        // round would take it for an attribute.
        const ui_attr_slot value = *cursor++;
        switch (attribute) {
        case ATTR_VISIBLE:
        case ATTR_SENSITIVE:
        case ATTR_BOLD_SHADOW:
        case ATTR_SELECTED:
            // These settings belong to a single entry. When several are inserted they are accepted
            // but not applied.
            if (count == 1)
                collected.insert(collected.end(), {attribute, value});
            break;
        case ATTR_RELATIVE_PLACEMENT:
            after = int_arg(value) != 0;
            break;
        default:
            uimsg_error(UIMSG_APPLICATION, "MenuBar InsertItems: Cannot modify %s", _ui_krn_attr_name(bar, attribute));
            return -1;
        }
    }
    if (error == -1)
        return -1;
    const int32_t reference_index = index_in(items, reference);
    // With three entries and the reference at index 1, placing after gives 2 and placing before
    // gives 1. A reference that is not found gives -1, so after puts the new names at 0, the
    // front, and before puts them at 3, the end.
    const int32_t at = after ? reference_index + 1 : (reference_index < 0 ? items.count : reference_index);
    // The new names are copied: the insertions replace the lists they
    // would otherwise be compared against.
    const std::vector<std::string> added(names, names + count);
    std::vector<const char*> texts;
    for (const std::string& name : added)
        texts.push_back(name.c_str());
    if (_ui_attr_insert_array(bar, ATTR_NAMES, texts.data(), count, at) == -1)
        return -1;
    // An empty visible list already means that every entry shows, so it is left empty. A list with
    // elements takes the new names beside the reference, at a position of its own since its
    // indices differ from those in Names, and only if the reference is in it.
    const name_list visible = names_of(bar, ATTR_VISIBLE_NAMES);
    const int32_t visible_index = index_in(visible, reference);
    if (visible.count > 0 && visible_index >= 0)
        (void)_ui_attr_insert_array(bar, ATTR_VISIBLE_NAMES, texts.data(), count, after ? visible_index + 1 : visible_index);
    (void)menubar_post_modify(bar, ATTR_LABELS);
    // Something was collected only if exactly one name was inserted, so the front element is that
    // entry.
    if (!collected.empty()) {
        // The zero ends the list for the attribute reader in menubar_item_modify.
        collected.push_back(0);
        (void)menubar_item_modify(bar, texts.front(), collected.data());
    }
    // Tests the bar's device rather than the bar itself.
    if (is_realized(_ui_krn_get_device(bar)))
        (void)menubar_update_names(bar);
    return 0;
}

// Visible and Sensitive: the list concerned, filled from Names first when
// it is empty and an entry leaves it, so that the entry does leave.
int modify_membership(db_handle bar, int32_t attribute, const char* name, bool member)
{
    // An empty list stands for "every entry is a member", which is also how item_inquire reads it.
    const name_list list = names_of(bar, attribute);
    const bool listed = index_in(list, name) >= 0;
    std::vector<const char*> next;
    if (member) {
        // Already a member, either by name or through the empty list. Adding the name to an empty
        // list would make it the sole member and shut out the others.
        if (list.count == 0 || listed)
            return 0;
        next.assign(list.items, list.items + list.count);
        next.push_back(name);
    } else {
        // With Names A, B, C and an empty list, taking B out writes A, C.
        const name_list from = list.count > 0 ? list : names_of(bar, ATTR_NAMES);
        if (index_in(from, name) < 0)
            return 0;
        for (int32_t i = 0; i < from.count; ++i) {
            if (std::strcmp(from.items[i], name) != 0)
                next.push_back(from.items[i]);
        }
    }
    // write_names replaces the list that next points into, so the texts are copied before the
    // call.
    const std::vector<std::string> copies(next.begin(), next.end());
    std::vector<const char*> texts;
    for (const std::string& text : copies)
        texts.push_back(text.c_str());
    if (write_names(bar, attribute, texts.data(), static_cast<int32_t>(texts.size())) == -1)
        return -1;
    return menubar_notify_list(bar, attribute);
}

// Walks a zero-ended list of attribute and address pairs and stores each answer at its address.
// The first failure ends the walk, and answers stored before it stay in place. With retrieve set,
// the list is then handed on for its values to be saved.
int item_inquire(db_handle bar, const char* name, const ui_attr_slot* list, bool retrieve)
{
    const ui_attr_slot* cursor = list;
    int error = 0;
    // The pane is looked up at most once, and only if one of the attributes needs it; the flag is
    // separate because "no pane" is also a remembered result.
    db_handle pane = DB_HANDLE_ERROR;
    bool pane_looked_up = false;
    int result = 0;
    for (int32_t attribute = 0; result == 0 && (attribute = _ui_krn_next_attr("ItemInquire", bar, &cursor, &error)) != 0;) {
        void* address = out_arg<void>(*cursor++);
        auto* integer = static_cast<int32_t*>(address);
        switch (attribute) {
        case ATTR_BITMAP:
        case ATTR_LABEL:
        case ATTR_HELP_TEXT:
        case ATTR_FOREGROUND:
            // These four values are kept by the entry's menu pane, not by the bar, so they cannot
            // be inquired for an entry without one.
            if (!pane_looked_up) {
                pane = pane_of(bar, name);
                pane_looked_up = true;
            }
            if (pane == DB_HANDLE_ERROR || address == nullptr) {
                result = -1;
                break;
            }
            if (attribute == ATTR_FOREGROUND) {
                *integer = int_or(pane, ATTR_FOREGROUND, -1);
            } else if (attribute == ATTR_BITMAP) {
                // A missing text is answered with a copy of an empty one, so the address receives
                // a string either way.
                const char* text = text_or_null(pane, attribute);
                *static_cast<char**>(address) = cstr_dup(text != nullptr ? text : "");
            } else {
                const char16_t* text = wide_text_or_null(pane, attribute);
                *static_cast<char16_t**>(address) = wcstr_dup(text != nullptr ? text : u"");
            }
            break;
        case ATTR_VISIBLE:
        case ATTR_SENSITIVE: {
            // Both are read from a list of names in which empty means all. BoldShadow and Selected
            // below have no such reading: an empty list there means none.
            const name_list members = names_of(bar, attribute == ATTR_VISIBLE ? int32_t{ATTR_VISIBLE_NAMES}
                                                                               : int32_t{ATTR_SELECTABLE_NAMES});
            *integer = members.count == 0 || index_in(members, name) >= 0 ? 1 : 0;
            break;
        }
        case ATTR_RECTANGLE: {
            // The bar's own operation fills the caller's rectangle directly, and its result
            // decides whether the walk goes on.
            ui_attr_slot slots[] = {reinterpret_cast<intptr_t>(name), reinterpret_cast<intptr_t>(address), 0};
            result = _ui_krn_class_do_operation(bar, OP_GET_ITEM_RECT, slots);
            break;
        }
        case ATTR_BOLD_SHADOW:
            *integer = index_in(names_of(bar, ATTR_BOLD_SHADOW_NAMES), name) >= 0 ? 1 : 0;
            break;
        case ATTR_SELECTED:
            *integer = index_in(names_of(bar, ATTR_SELECTED_NAMES), name) >= 0 ? 1 : 0;
            break;
        case ATTR_NAME:
            *static_cast<char**>(address) = cstr_dup(name);
            break;
        case ATTR_INDEX:
            *integer = index_in(names_of(bar, ATTR_NAMES), name);
            break;
        default:
            uimsg_error(UIMSG_APPLICATION, "MenuBar ItemInquire: Cannot inquire %s", _ui_krn_attr_name(bar, attribute));
            result = -1;
            break;
        }
    }
    // The reader returns 0 both at the end of the list and on an error, so the two are told apart
    // here.
    if (error == -1)
        result = -1;
    if (retrieve)
        (void)_ui_krn_save_inquired_values(list);
    return result;
}

// An item operation's name: by index the element of Names there.
const char* item_name(db_handle bar, int32_t operation, ui_attr_slot slot)
{
    const bool by_index = operation == OP_ITEM_INDEX_MODIFY || operation == OP_ITEM_INDEX_INQUIRE ||
                          operation == OP_ITEM_INDEX_RETRIEVE;
    return by_index ? name_at(bar, int_arg(slot)) : text_arg(slot);
}

// Shared entry point of the six single-entry operations: slot 0 is the name or index and the
// attribute list starts at slot 1. An index outside Names arrives as a null name and is reported
// in the same way.
int item_operation(db_handle bar, int32_t operation, const ui_attr_slot* a)
{
    const char* name = item_name(bar, operation, a[0]);
    const bool modify = operation == OP_ITEM_MODIFY || operation == OP_ITEM_INDEX_MODIFY;
    const bool retrieve = operation == OP_ITEM_RETRIEVE || operation == OP_ITEM_INDEX_RETRIEVE;
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "MenuBar %s: Item name is NULL for %s",
                    modify ? "ItemModify" : (retrieve ? "ItemRetrieve" : "ItemInquire"), path(bar));
        return -1;
    }
    // The name is copied: a modify may replace the list it lives in.
    const std::string kept = name;
    return modify ? menubar_item_modify(bar, kept.c_str(), a + 1) : item_inquire(bar, kept.c_str(), a + 1, retrieve);
}

// Resolves the reference by name or index and then hands over to insert_items. One item takes its
// name from slot 1 and its attributes from slot 2 on; several take a count, an array of names and
// the attributes from slot 3 on.
int insert_operation(db_handle bar, int32_t operation, const ui_attr_slot* a)
{
    const bool by_index = operation == OP_INSERT_ITEM_BY_INDEX || operation == OP_INSERT_ITEMS_BY_INDEX;
    const char* reference = by_index ? name_at(bar, int_arg(a[0])) : text_arg(a[0]);
    // The reference may point into Names, which the insertion replaces, yet it is looked up again
    // in the visible names afterwards.
    const std::string kept = reference != nullptr ? reference : "";
    // Keeps "no reference" distinct from an empty name, which the copy alone could not express.
    const char* reference_copy = reference != nullptr ? kept.c_str() : nullptr;
    if (operation == OP_INSERT_ITEM || operation == OP_INSERT_ITEM_BY_INDEX) {
        const char* name = text_arg(a[1]);
        if (name == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "MenuBar InsertItem: No item specified");
            return -1;
        }
        return insert_items(bar, reference_copy, 1, &name, a + 2);
    }
    const int32_t count = int_arg(a[1]);
    const auto* names = out_arg<const char* const>(a[2]);
    // Tested before the array, so a zero count succeeds even with a null one.
    if (count == 0)
        return 0;
    if (count < 0 || names == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "MenuBar InsertItems: No items specified");
        return -1;
    }
    return insert_items(bar, reference_copy, count, names, a + 3);
}

// Turns the four ways of naming entries into one list of copied names for delete_items. Indices
// are resolved to names before anything is deleted, so with indices 0 and 1 the second still means
// the entry that was at 1 when the call began.
int delete_operation(db_handle bar, int32_t operation, const ui_attr_slot* a)
{
    std::vector<std::string> names;
    switch (operation) {
    case OP_DELETE_ITEM:
        names.emplace_back(text_arg(a[0]) != nullptr ? text_arg(a[0]) : "");
        break;
    case OP_DELETE_ITEM_BY_INDEX:
        names.emplace_back(name_at(bar, int_arg(a[0])) != nullptr ? name_at(bar, int_arg(a[0])) : "");
        break;
    default: {
        const int32_t count = int_arg(a[0]);
        const void* list = out_arg<const void>(a[1]);
        if (count == 0)
            return 0;
        if (count < 0 || list == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "MenuBar DeleteItems: No items specified");
            return -1;
        }
        // The same slot holds an array of texts for DeleteItems and an array of 32-bit indices
        // otherwise, so the operation decides the cast.
        for (int32_t i = 0; i < count; ++i) {
            const char* name = operation == OP_DELETE_ITEMS ? static_cast<const char* const*>(list)[i]
                                                            : name_at(bar, static_cast<const int32_t*>(list)[i]);
            // A std::string cannot be built from a null pointer, so an empty text takes its place.
            names.emplace_back(name != nullptr ? name : "");
        }
        break;
    }
    }
    std::vector<const char*> texts;
    for (const std::string& name : names)
        texts.push_back(name.c_str());
    return delete_items(bar, static_cast<int32_t>(texts.size()), texts.data());
}

} // namespace


// Copies the help text of the entry at the index of Names into the bar's own help text. Returns 1
// when that text changed and 0 when there are no entry texts or it was the same already.
int menubar_set_help_text(db_handle bar, int32_t index)
{
    const void* helps = nullptr;
    const int32_t count = array_of(bar, ATTR_ITEM_HELP_TEXT, &helps);
    if (count == 0)
        return 0;
    // An index outside the array clears the help, so the text of an earlier entry does not linger.
    const char16_t* text = index >= 0 && index < count ? static_cast<const char16_t* const*>(helps)[index] : u"";
    if (text == nullptr)
        text = u"";
    const char16_t* own = wide_text_or_null(bar, ATTR_HELP_TEXT);
    // Compares the contents, not the pointers, to avoid modifying the attribute for an equal text.
    if (own != nullptr && std::u16string_view(own) == text)
        return 0;
    (void)_ui_attr_modify_str(bar, ATTR_HELP_TEXT, text);
    return 1;
}

// Applies attribute and value pairs to one entry in the order given. Each takes effect at once, so
// a failure stops the rest but does not undo those before it. The name must outlive the lists
// changed here, which is why item_operation passes a copy.
int menubar_item_modify(db_handle bar, const char* name, const ui_attr_slot* list)
{
    const ui_attr_slot* cursor = list;
    int error = 0;
    for (int32_t attribute = 0; (attribute = _ui_krn_next_attr("ItemModify", bar, &cursor, &error)) != 0;) {
        const bool on = int_arg(*cursor++) != 0;
        int result = 0;
        switch (attribute) {
        case ATTR_VISIBLE:
            result = modify_membership(bar, ATTR_VISIBLE_NAMES, name, on);
            break;
        case ATTR_SENSITIVE:
            result = modify_membership(bar, ATTR_SELECTABLE_NAMES, name, on);
            break;
        case ATTR_BOLD_SHADOW: {
            const name_list bold = names_of(bar, ATTR_BOLD_SHADOW_NAMES);
            const bool listed = index_in(bold, name) >= 0;
            // Already in the wanted state, so the list is neither written nor announced.
            if (on == listed)
                break;
            // Rebuilt without the name, which is then appended if it is wanted. The strings are
            // copies, as writing the attribute replaces the list being read.
            std::vector<std::string> next;
            for (int32_t i = 0; i < bold.count; ++i) {
                if (std::strcmp(bold.items[i], name) != 0)
                    next.emplace_back(bold.items[i]);
            }
            if (on)
                next.emplace_back(name);
            std::vector<const char*> texts;
            for (const std::string& text : next)
                texts.push_back(text.c_str());
            (void)write_names(bar, ATTR_BOLD_SHADOW_NAMES, texts.data(), static_cast<int32_t>(texts.size()));
            result = menubar_notify_list(bar, ATTR_BOLD_SHADOW_NAMES);
            break;
        }
        case ATTR_SELECTED: {
            const bool selected = index_in(names_of(bar, ATTR_SELECTED_NAMES), name) >= 0;
            // Goes through menubar_modify rather than writing the list, and calls it only on a
            // change. Switching off an entry that is not selected leaves the selection of another
            // one alone.
            if (on && !selected)
                result = menubar_modify(bar, ATTR_SELECTED_NAME, name, 1);
            else if (!on && selected)
                result = menubar_modify(bar, ATTR_SELECTED_NAME, nullptr, 1);
            break;
        }
        default:
            uimsg_error(UIMSG_APPLICATION, "MenuBar ItemModify: Cannot modify %s", _ui_krn_attr_name(bar, attribute));
            return -1;
        }
        if (result == -1)
            return -1;
    }
    return error == -1 ? -1 : 0;
}

// Dispatches the class operations of the bar. Arguments are slots whose layout depends on the
// operation; those not handled here go to the superclass unchanged, or fail with -1 if it has no
// handler.
int menubar_do_operation(db_handle bar, int32_t operation, void* arguments)
{
    const ui_attr_slot* a = slots_of(arguments);
    switch (operation) {
    case OP_MENU_POPUP:
        return menu_popup(bar, a != nullptr ? text_arg(a[0]) : nullptr);
    case OP_MENU_CLOSE:
        (void)select_through_class(bar, nullptr);
        // Closing means selecting no entry, and it reports success whatever the selection
        // returned.
        return 0;
    case OP_GET_POPUP_SCREEN_RECT:
        return popup_screen_rect(bar, a != nullptr ? out_arg<ui_rect>(a[0]) : nullptr);
    case OP_GET_ITEM_FROM_POSITION:
        if (a == nullptr || out_arg<void>(a[0]) == nullptr || out_arg<char*>(a[1]) == nullptr)
            return -1;
        // Positions can be resolved only by the platform once the bar is realized. Before that the
        // answer is "no item", and the call still succeeds.
        if (is_realized(bar))
            return platform_dependent_operation(bar, operation, const_cast<ui_attr_slot*>(a));
        *out_arg<char*>(a[1]) = nullptr;
        return 0;
    case OP_SET_FONT:
        return set_font(bar, a);
    case OP_DRAG_ENTER:
    case OP_DRAG_OVER:
        // An unrealized bar has nothing to drag over, so the operation succeeds without effect.
        return is_realized(bar) ? platform_dependent_operation(bar, operation, const_cast<ui_attr_slot*>(a)) : 0;
    case OP_DRAG_FINISHED:
        return platform_modify_notify(bar, ATTR_BOLD_SHADOW_NAMES);
    case OP_GET_ITEM_RECT:
        if (a == nullptr || text_arg(a[0]) == nullptr || out_arg<ui_rect>(a[1]) == nullptr)
            return -1;
        // As with positions, an unrealized bar succeeds with an empty answer, here a rectangle of
        // zeros.
        if (is_realized(bar))
            return platform_dependent_operation(bar, operation, const_cast<ui_attr_slot*>(a));
        *out_arg<ui_rect>(a[1]) = {0, 0, 0, 0};
        return 0;
    case OP_MAY_POPUP:
        // The answer is always 0; a caller that passes no place for it still gets success.
        if (a != nullptr && out_arg<int32_t>(a[0]) != nullptr)
            *out_arg<int32_t>(a[0]) = 0;
        return 0;
    case OP_IS_APPL_ATTR:
    case OP_IS_RESOURCE_ATTR:
        return is_attr(bar, operation, arguments);
    case OP_REPLAY_ACTION:
        return replay(bar, arguments);
    case OP_SHOW_CHILD:
        return _ui_krn_display_menu(bar, static_cast<db_handle>(a[0]));
    case OP_POPUP_MENU_NOTICE:
        return _ui_krn_fire_action(bar, UI_ACTION_R_BUTTON_ARM);
    case OP_ITEM_MODIFY:
    case OP_ITEM_INDEX_MODIFY:
    case OP_ITEM_INQUIRE:
    case OP_ITEM_INDEX_INQUIRE:
    case OP_ITEM_RETRIEVE:
    case OP_ITEM_INDEX_RETRIEVE:
        return item_operation(bar, operation, a);
    case OP_INSERT_ITEM:
    case OP_INSERT_ITEM_BY_INDEX:
    case OP_INSERT_ITEMS:
    case OP_INSERT_ITEMS_BY_INDEX:
        return insert_operation(bar, operation, a);
    case OP_DELETE_ITEM:
    case OP_DELETE_ITEM_BY_INDEX:
    case OP_DELETE_ITEMS:
    case OP_DELETE_ITEMS_BY_INDEX:
        return delete_operation(bar, operation, a);
    case OP_GET_DISPLAY_TEXT:
        return display_text(bar, a);
    default: {
        KrnOperationFn* parent = superclass().do_operation;
        return parent != nullptr ? parent(bar, operation, arguments) : -1;
    }
    }
}

} // namespace menubar
