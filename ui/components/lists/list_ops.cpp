// This module implements the List's do_operation slot: it reads each
// operation's arguments, resolves item and group names to indices, refuses
// misuse with the List's messages, and hands the work to the List's steps;
// the private operations of menus and drag and drop are answered here, and
// everything else goes to the superclass slot saved at registration.
#include <chrono>
#include <cstring>
#include <string>
#include <cstdint>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_screen.h"

namespace list {

namespace {

// The private operation numbers share one switch with the OP_ constants from the headers, so each
// must stay distinct from those case labels or list_do_operation no longer compiles.
enum : int32_t {
    OP_MENU_TRACK = 2014,
    OP_MENU_CHOOSE = 2015,
    OP_DRAG_BEGINS = 2112,
    OP_DRAG_MENU = 2122,
    OP_DROP_POSITION = 2123,
    OP_DROP_DONE = 2124,
    OP_POPUP_ALLOWED = 2172,
    OP_SHOW_CHILD = 2183,
    OP_RIGHT_BUTTON = 2198,
    OP_ACTION_VALUE = 2312,
};

// The pointer may come back null when the caller left the slot empty; the operations either test
// it with is_empty or hand it on to the name lookup.
const char* name_at(const ui_attr_slot* a, int32_t at)
{
    return text_arg(a[at]);
}

// NULL and "" both count as no name given. The null test has to stay first, since the second test
// reads through the pointer.
bool is_empty(const char* name)
{
    return name == nullptr || name[0] == 0;
}

// The index argument of the by-index insertions and moves: -1 for a
// negative one, the last item for one at or past the item count.
int32_t clamped_reference(db_handle list, int32_t index)
{
    // With 5 items, -3 gives -1, 4 stays 4 and 7 becomes 4. In an empty List index 0 is already
    // past the end and gives 0 - 1 = -1, the same value as a negative argument.
    if (index < 0)
        return -1;
    const int32_t items = item_count(list);
    return index >= items ? items - 1 : index;
}

// The message is itself the format string here, so it must hold exactly one %s, which the List's
// path fills. The fixed result of -1 lets callers refuse and return in one statement.
int refuse(const char* message, db_handle list)
{
    uimsg_error(UIMSG_APPLICATION, message, path(list));
    return -1;
}

// For messages without a path: the text is passed as data to "%s", so a percent sign in it would
// print as it stands.
int refuse(const char* message)
{
    uimsg_error(UIMSG_APPLICATION, "%s", message);
    return -1;
}

// The item operations by name: NULL or empty and unknown names refused.
int item_by_name(db_handle list, const char* name, const char* null_message, int32_t* item)
{
    if (is_empty(name))
        return refuse(null_message, list);
    *item = list_index_of_name(list, ATTR_NAMES, name);
    // The index is stored before it is tested, so after a failure *item holds a negative number;
    // callers must go by the result and not by *item.
    if (*item < 0) {
        uimsg_error(UIMSG_APPLICATION, "List: %s does not contain an item named %s", path(list), name);
        return -1;
    }
    return 0;
}

// The names parameter points at the argument slot that holds the array's address, not at the
// array. The slot is therefore not read until the count is known to be other than 0, and the
// attribute list for the new items starts at cursor.
int insert_items(db_handle list, int32_t reference, int32_t count, const ui_attr_slot* names,
                 const ui_attr_slot* cursor, const char* refusal)
{
    if (count == 0)
        return 0;
    const auto* array = out_arg<const char* const>(*names);
    // A negative count is refused with the same message as a missing array, while a count of 0 has
    // already succeeded without doing anything.
    if (count < 0 || array == nullptr)
        return refuse(refusal);
    return list_insert_items(list, reference, count, array, cursor);
}

int insert_one_item(db_handle list, int32_t reference, const char* name, const ui_attr_slot* cursor,
                    const char* refusal)
{
    if (is_empty(name))
        return refuse(refusal);
    // A one-element array on the stack turns the single insertion into the array form; it lives
    // just until list_insert_items returns.
    const char* const names[] = {name};
    return list_insert_items(list, reference, 1, names, cursor);
}

// Slot 0 holds the count and slot 1 the array. The flag by_index decides how the untyped array is
// read, as int32_t indices or as string pointers, so it must match the operation the caller sent.
int delete_items(db_handle list, const ui_attr_slot* a, bool by_index)
{
    const int32_t count = int_arg(a[0]);
    if (count == 0)
        return 0;
    const void* array = out_arg<const void>(a[1]);
    if (count < 0 || array == nullptr)
        return refuse(by_index ? "List DeleteItemsByIndex: No items specified" : "List DeleteItems: No items specified");
    // Exactly one of the two array arguments is non-null, which tells list_delete_items whether it
    // was given indices or names.
    return by_index ? list_delete_items(list, count, static_cast<const int32_t*>(array), nullptr)
                    : list_delete_items(list, count, nullptr, static_cast<const char* const*>(array));
}

// Slot 0 is the target, slot 1 the count and slot 2 the array. Both forms end in
// list_reorder_items, which takes either indices or names and gets null for the other.
int move_items(db_handle list, const ui_attr_slot* a, bool by_index)
{
    const int32_t count = int_arg(a[1]);
    if (count == 0)
        return 0;
    const void* array = out_arg<const void>(a[2]);
    if (count < 0 || array == nullptr)
        return refuse(by_index ? "List MoveItemsByIndex: No items specified" : "List MoveItems: No items specified");
    // Only the target is clamped. The indices to move go on as given, and list_reorder_items
    // reports each one outside the items and then moves nothing.
    if (by_index)
        return list_reorder_items(list, clamped_reference(list, int_arg(a[0])), count,
                                  static_cast<const int32_t*>(array), nullptr);
    // The target name is not refused here: an unknown one goes on as the negative index the lookup
    // gives, where the by-index form sends -1 for a negative target.
    return list_reorder_items(list, list_index_of_name(list, ATTR_NAMES, name_at(a, 0)), count, nullptr,
                              static_cast<const char* const*>(array));
}

// The inquire and modify forms share their resolving.
enum class item_step { modify, inquire, retrieve };

// An item of -1 stands for every item and may arrive with modify alone; item_by_index_step turns
// it away for the other steps. The cursor points at attribute and value pairs ended by a 0.
int run_item_step(db_handle list, item_step step, int32_t item, const ui_attr_slot* cursor)
{
    switch (step) {
    case item_step::modify:
        return list_item_vmodify(list, item, cursor);
    case item_step::inquire:
        return list_item_vinquire(list, item, cursor);
    case item_step::retrieve:
        return list_item_retrieve(list, item, cursor);
    }
    // Each enumerator returns inside the switch, so this is reached just for a value outside the
    // enum. A new step needs its own case here and in run_group_step.
    return -1;
}

// The group counterpart of run_item_step, with the same rule: group_by_index_step lets -1 through
// for modify alone.
int run_group_step(db_handle list, item_step step, int32_t group, const ui_attr_slot* cursor)
{
    switch (step) {
    case item_step::modify:
        return list_group_vmodify(list, group, cursor);
    case item_step::inquire:
        return list_group_vinquire(list, group, cursor);
    case item_step::retrieve:
        return list_group_retrieve(list, group, cursor);
    }
    return -1;
}

// The column stops exist before the List is first shown.
int32_t column_stops(db_handle list)
{
    // An unmanaged List computes its group size and then its column stops on each call, so a mere
    // range check can do layout work. A managed List is answered from the stops already stored.
    if (!is_managed(list)) {
        (void)list_compute_group_size(list);
        (void)list_compute_column_stops(list, true);
    }
    return _ui_attr_count(list, ATTR_LIST_COLUMN_STOPS);
}

int column_step(db_handle list, item_step step, const ui_attr_slot* a)
{
    const int32_t column = int_arg(a[0]);
    // A column outside the stops fails without a message. The negative test comes first, so a
    // negative column returns before column_stops computes anything.
    if (column < 0 || column >= column_stops(list))
        return -1;
    // The attribute list starts right after the column index, hence a + 1.
    if (step == item_step::modify)
        return list_column_vmodify(list, column, a + 1);
    if (list_column_vinquire(list, column, a + 1) != 0)
        return -1;
    // The conditional applies to the whole && expression: a plain inquire gives 0 here, and a
    // retrieve gives -1 when saving the inquired values fails. The saving has to follow the
    // inquire, which is what produces the values.
    return step == item_step::retrieve && _ui_krn_save_inquired_values(a + 1) != 0 ? -1 : 0;
}

int cell_step(db_handle list, item_step step, const ui_attr_slot* a)
{
    const int32_t item = int_arg(a[0]);
    const int32_t column = int_arg(a[1]);
    // The tests run left to right, so column_stops, which may have to compute the layout, is
    // reached only for an item in range and a column that is not negative.
    if (item < 0 || item >= item_count(list) || column < 0 || column >= column_stops(list))
        return -1;
    // Two slots, item and column, precede the attribute list.
    if (step == item_step::modify)
        return list_cell_vmodify(list, item, column, a + 2);
    if (list_cell_vinquire(list, item, column, a + 2) != 0)
        return -1;
    return step == item_step::retrieve && _ui_krn_save_inquired_values(a + 2) != 0 ? -1 : 0;
}

// A child added in a cell, or the cell's child deleted.
enum class cell_child_step { add, copy, remove };

// Slots 0 and 1 name the cell and the component operation's own arguments follow from slot 2.
// Removing needs the cell alone, since the child is looked up from it.
int cell_component(db_handle list, const ui_attr_slot* a, cell_child_step step)
{
    const int32_t item = int_arg(a[0]);
    const int32_t column = int_arg(a[1]);
    // The cell is checked before anything is created or deleted, so a bad index leaves the List's
    // components as they were.
    if (item < 0 || item >= item_count(list) || column < 0 || column >= column_stops(list))
        return -1;
    if (step != cell_child_step::remove) {
        const bool added = step == cell_child_step::add;
        // The component must exist before the cell can refer to it by name, so it is added or
        // copied first and a failure there ends the operation with the cell untouched.
        if ((added ? list_add_component(list, a + 2) : list_copy_component(list, a + 2)) != 0)
            return -1;
        // The new name: first of add_component's arguments, last of copy's.
        const ui_attr_slot place[] = {ATTR_COMPONENT, added ? a[2] : a[4], 0};
        // Placing the child is an ordinary cell modify with ATTR_COMPONENT as its one attribute,
        // and the result of that modify is the result of the operation.
        return list_cell_vmodify(list, item, column, place);
    }
    const db_handle child = list_cell_child(list, item, column);
    if (child == DB_HANDLE_ERROR)
        return -1;
    // The local string owns the name, so the pointer handed to list_delete_component stays valid
    // while the component it belongs to goes away.
    const std::string name = db_key_name(child);
    return list_delete_component(list, name.c_str());
}

int group_by_name_step(db_handle list, item_step step, const ui_attr_slot* a)
{
    // Indexed by the numeric value of item_step, so the order must stay modify, inquire, retrieve.
    // For example inquire is 1 and picks the GroupInquire text. The %s in each is filled by refuse
    // with the List's path.
    static const char* const null_messages[] = {"List GroupModify: Group name is NULL for %s",
                                                "List GroupInquire: Group name is NULL for %s",
                                                "List GroupRetrieve: Group name is NULL for %s"};
    const char* name = name_at(a, 0);
    if (is_empty(name))
        return refuse(null_messages[static_cast<int>(step)], list);
    const int32_t group = list_index_of_name(list, ATTR_GROUP_NAMES, name);
    if (group < 0) {
        uimsg_error(UIMSG_APPLICATION, "List: %s does not contain a group named %s", path(list), name);
        return -1;
    }
    // The name took slot 0, so the attribute list starts at the next slot.
    return run_group_step(list, step, group, a + 1);
}

int group_by_index_step(db_handle list, item_step step, const ui_attr_slot* a)
{
    const int32_t group = int_arg(a[0]);
    // With 3 groups, index 3 fails for each step; -7 fails for inquire and retrieve but passes for
    // modify, where the next line turns it into -1.
    if (group >= group_count(list) || (group < 0 && step != item_step::modify))
        return -1;
    return run_group_step(list, step, group < 0 ? -1 : group, a + 1);
}

int item_by_name_step(db_handle list, item_step step, const ui_attr_slot* a)
{
    // Kept in the order of item_step, as in group_by_name_step, because the step's value is the
    // index.
    static const char* const null_messages[] = {"List ItemModify: Item name is NULL for %s",
                                                "List ItemInquire: Item name is NULL for %s",
                                                "List ItemRetrieve: Item name is NULL for %s"};
    int32_t item = -1;
    if (item_by_name(list, name_at(a, 0), null_messages[static_cast<int>(step)], &item) != 0)
        return -1;
    return run_item_step(list, step, item, a + 1);
}

int item_by_index_step(db_handle list, item_step step, const ui_attr_slot* a)
{
    const int32_t item = int_arg(a[0]);
    // A negative index modifies every item; inquiring needs one item.
    if (item >= item_count(list) || (item < 0 && step != item_step::modify))
        return -1;
    // Any negative index becomes -1, so run_item_step sees one value for all items: a modify of -5
    // and one of -1 do the same.
    return run_item_step(list, step, item < 0 ? -1 : item, a + 1);
}

// An obsolete operation: its message, then its replacement on one
// attribute of the named item.
int obsolete(db_handle list, const ui_attr_slot* a, const char* message, item_step step, int32_t attribute)
{
    uimsg_error(UIMSG_APPLICATION, "%s", message);
    // Rebuilds the old arguments, a name and one value or out address, into the form
    // item_by_name_step reads: name, attribute, value, closing 0. Setting a label thus becomes
    // name, ATTR_LABEL, text, 0.
    const ui_attr_slot slots[] = {a[0], attribute, a[1], 0};
    return item_by_name_step(list, step, slots);
}

int cell_index(db_handle list, const ui_attr_slot* a)
{
    auto* item = out_arg<int32_t>(a[0]);
    auto* column = out_arg<int32_t>(a[1]);
    // Both addresses are required: with one missing, neither is written.
    if (item == nullptr || column == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "List %s: Index is NULL", path(list));
        return -1;
    }
    *item = int_of(list, ATTR_LAST_ENTERED_ITEM_ID);
    *column = int_of(list, ATTR_LIST_LAST_COLUMN);
    return 0;
}

// Where the body's (0, 0) lies in the List.
ui_point body_origin(db_handle list)
{
    // The layout is worked out from the current width and height on each call, so the origin
    // follows a resize without any stored state.
    list_rects rects{};
    (void)list_layout_rects(list, {int_of(list, ATTR_WIDTH), int_of(list, ATTR_HEIGHT)}, &rects);
    // The content rectangle inside the body, not the body itself, gives the origin that menu_track
    // subtracts from its points.
    const ui_rect body = list_content_rect(list, rects.body);
    return {body.x, body.y};
}

int item_from_position(db_handle list, const ui_attr_slot* a)
{
    const auto* point = out_arg<const ui_point>(a[0]);
    auto* name = out_arg<char*>(a[1]);
    // Without an out address there is nothing to answer. Otherwise the name is cleared before any
    // other test, so each early return below reports success with a null name, meaning no item
    // there.
    if (name == nullptr)
        return 0;
    *name = nullptr;
    if (point == nullptr)
        return 0;
    // The point is made relative to the inside of the left and top decoration. With a top
    // decoration of 2 and a header of 20, y 12 becomes 10 and lies in the header, while y 30
    // becomes 28 and then 8 in the body.
    const int32_t x = point->x - int_of(list, ATTR_LEFT_DECOR);
    const int32_t y = point->y - int_of(list, ATTR_TOP_DECOR);
    const int32_t header = int_of(list, ATTR_LIST_HEADER_HEIGHT);
    if (y >= 0 && y < header)
        return 0;
    const int32_t entry = list_entry_from_point(list, {x, y - header}, true, {});
    // A group heading counts as no item, so the name stays null and the result is still 0.
    if (entry == NO_ENTRY || is_group_reference(entry))
        return 0;
    // The name is fetched by an ordinary item inquire of one attribute, which writes through the
    // caller's pointer.
    const ui_attr_slot slots[] = {ATTR_NAME, reinterpret_cast<intptr_t>(name), 0};
    return list_item_vinquire(list, entry, slots) == 0 ? 0 : -1;
}

// What the List shows under a point of its own: the column of the header,
// or the item or group heading of the body, read through their inquires.
int display_text(db_handle list, const ui_attr_slot* a)
{
    const auto* point = out_arg<const ui_point>(a[0]);
    auto* rect = out_arg<ui_rect>(a[1]);
    auto* label = out_arg<char16_t*>(a[2]);
    auto* help = out_arg<char16_t*>(a[3]);
    // The inquire's attribute list of the out pointers given.
    std::vector<ui_attr_slot> wanted;
    // Appends an attribute and its out address as a pair, and skips a null address, so the caller
    // may leave out any result and the inquire never gets a null to write through.
    const auto want = [&wanted](int32_t attribute, void* address) {
        if (address != nullptr)
            wanted.insert(wanted.end(), {attribute, reinterpret_cast<intptr_t>(address)});
    };
    want(ATTR_RECTANGLE, rect);
    want(ATTR_LABEL, label);
    // A null point gives 0, 0 here, but both later uses test the pointer again, so it ends as
    // NO_ENTRY and clears the results instead of reading the corner.
    const int32_t x = point != nullptr ? point->x - int_of(list, ATTR_LEFT_DECOR) : 0;
    const int32_t y = point != nullptr ? point->y - int_of(list, ATTR_TOP_DECOR) : 0;
    const int32_t header = int_of(list, ATTR_LIST_HEADER_HEIGHT);
    if (point != nullptr && y >= 0 && y < header) {
        // A column has no help text of its own: the out help text stays.
        wanted.push_back(0);
        // column_step expects the column index ahead of the attributes, so it is put in front:
        // rectangle pair, label pair, 0 becomes column, rectangle pair, label pair, 0. The address
        // of the data is taken afterwards, because inserting may move the vector's storage. A
        // column out of range leaves the results unwritten.
        wanted.insert(wanted.begin(), list_column_from_x(list, x, nullptr, nullptr));
        (void)column_step(list, item_step::inquire, wanted.data());
        return 0;
    }
    const int32_t entry = point != nullptr ? list_entry_from_point(list, {x, y - header}, true, {}) : NO_ENTRY;
    if (entry == NO_ENTRY) {
        // Nothing lies under the point, so each result that was asked for is cleared and the
        // caller does not read old values.
        if (rect != nullptr)
            *rect = {0, 0, 0, 0};
        if (label != nullptr)
            *label = nullptr;
        if (help != nullptr)
            *help = nullptr;
        return 0;
    }
    // Help text joins the request only now that the header case is out of the way, and the closing
    // 0 must come after it.
    want(ATTR_HELP_TEXT, help);
    wanted.push_back(0);
    // The heading's values are taken as the inquire gives them; the fallback to the List's default
    // help below is for items alone.
    if (is_group_reference(entry)) {
        (void)list_group_vinquire(list, group_of_reference(entry), wanted.data());
        return 0;
    }
    // An item with no help text, or an empty one, shows the List's default help. The inquired text
    // is freed before its pointer is overwritten, and the default is duplicated, so the caller
    // receives a string of its own. After a failed inquire the help pointer is not looked at.
    if (list_item_vinquire(list, entry, wanted.data()) == 0 && help != nullptr &&
        (*help == nullptr || (*help)[0] == 0)) {
        (void)_ui_attr_free(ATTR_HELP_TEXT, help, 1);
        *help = wcstr_dup(list_default_help(list));
    }
    return 0;
}

int string_size(db_handle list, const ui_attr_slot* a)
{
    const auto* text = out_arg<const char16_t>(a[0]);
    auto* out = out_arg<ui_size>(a[1]);
    if (text == nullptr || out == nullptr)
        return -1;
    ui_size size{0, 0};
    // The out size is written after a successful measure and not before, with both dimensions
    // passed through _ui_scale_inverse, so callers do not get the raw measured size.
    if (list_measure_text(list, text, 0, nullptr, &size) != 0)
        return -1;
    *out = {_ui_scale_inverse(size.width), _ui_scale_inverse(size.height)};
    return 0;
}

uint32_t now_ms()
{
    using namespace std::chrono;
    // The count is cut to 32 bits and wraps after 2^32 ms, about 49.7 days. It comes from a steady
    // clock, so it serves for comparing event times and says nothing about the time of day.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Menu tracking at a point of the List: the entry under it becomes the
// menu selection and the entered entry.
int menu_track(db_handle list, const ui_attr_slot* a)
{
    auto* selectable = out_arg<int32_t>(a[1]);
    // A zero in slot 0 ends the tracking: the menu selection and the entered entry are both reset,
    // and the out flag is left as it was.
    if (int_arg(a[0]) == 0) {
        (void)_ui_attr_modify_int(list, ATTR_MENU_SELECTION, NO_ENTRY);
        (void)_ui_attr_modify_int(list, ATTR_LAST_ENTERED_ITEM_ID, NO_ENTRY);
        return 0;
    }
    const db_handle bar = _ui_krn_get_sub_component(list, BAR_VERTICAL);
    // The bar gets the point too when slot 4 is nonzero and the point lies to the right of the
    // bar's left edge. A bar without a visible attribute counts as visible through the default of
    // 1. Tracking in the List goes on afterwards either way.
    if (int_arg(a[4]) != 0 && bar != DB_HANDLE_ERROR && int_or(bar, ATTR_VISIBLE, 1) != 0 &&
        int_of(bar, ATTR_X) < int_arg(a[2])) {
        // The point is moved into the bar's coordinates: with the bar at x 180, a point at 190
        // becomes 10. Slot 1 is 0, so the bar is given no out address for a selectable flag.
        ui_attr_slot forwarded[] = {a[0], 0, int_arg(a[2]) - int_of(bar, ATTR_X), int_arg(a[3]) - int_of(bar, ATTR_Y),
                                    a[4], 0};
        (void)_ui_krn_class_do_operation(bar, OP_MENU_TRACK, forwarded);
    }
    const ui_point origin = body_origin(list);
    const ui_point point = {int_arg(a[2]) - origin.x, int_arg(a[3]) - origin.y};
    const int32_t entry = list_entry_from_point(list, point, true, {});
    // Tracking expects an entry under the point, so finding none is reported as an internal error,
    // and the previous selection stays in place.
    if (entry == NO_ENTRY) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting button at ypos for List: %s", "list_do_operation",
                    path(list));
        return -1;
    }
    // Moving within one entry changes nothing and sends no event. On a change both attributes are
    // stored before the motion event goes out, so its handling already finds the new entry.
    if (entry != int_of(list, ATTR_MENU_SELECTION)) {
        (void)_ui_attr_modify_int(list, ATTR_MENU_SELECTION, entry);
        (void)_ui_attr_modify_int(list, ATTR_LAST_ENTERED_ITEM_ID, entry);
        (void)list_dispatch_event(list, EVENT_MOTION, 0, 0, &point);
    }
    if (selectable != nullptr) {
        *selectable = sensitive(list) ? 1 : 0;
        if (*selectable == 1)
            *selectable = is_group_reference(entry) ? list_group_sensitive(list, group_of_reference(entry))
                                                    : list_item_selectable(list, entry);
    }
    return 0;
}

// The menu choice: a click at the centre of the tracked entry.
int menu_choose(db_handle list)
{
    // The selection must be read before the next line resets it, since it is what says which entry
    // was chosen.
    const int32_t entry = int_of(list, ATTR_MENU_SELECTION);
    (void)_ui_attr_modify_int(list, ATTR_MENU_SELECTION, NO_ENTRY);
    ui_rect rect{};
    // When the entry yields no rectangle, nothing is clicked and the operation still succeeds; the
    // selection is already cleared by then.
    if (list_entry_rect(list, entry, false, true, &rect) != 0)
        return 0;
    // The halves are integer divisions: x 10 with width 25 gives 10 + 12 = 22.
    const ui_point centre = {rect.x + rect.width / 2, rect.y + rect.height / 2};
    // Read once, so that the press and the release carry the same time. As a signed number it can
    // be negative.
    const auto time = static_cast<int32_t>(now_ms());
    (void)list_dispatch_event(list, EVENT_PRESS, time, 0, &centre);
    (void)list_dispatch_event(list, EVENT_RELEASE, time, 0, &centre);
    return 0;
}

// A drop position over the List: the entry under it becomes the entered
// and drop entry.
int drop_position(db_handle list, const ui_attr_slot* a)
{
    // Taking off the decoration and the header gives body coordinates, so a point over the header
    // has a negative y when it is looked up.
    const ui_point point = {int_arg(a[0]) - int_of(list, ATTR_LEFT_DECOR),
                            int_arg(a[1]) - int_of(list, ATTR_TOP_DECOR) - int_of(list, ATTR_LIST_HEADER_HEIGHT)};
    // The result is stored without a test, so a point over no entry puts NO_ENTRY in both
    // attributes and replaces an earlier drop entry.
    const int32_t entry = list_entry_from_point(list, point, true, {});
    (void)_ui_attr_modify_int(list, ATTR_LAST_ENTERED_ITEM_ID, entry);
    (void)_ui_attr_modify_int(list, ATTR_DROP_ITEM_INDEX, entry);
    // The flag is set whatever entry was found; a caller may pass null when it does not need it.
    if (auto* flag = out_arg<int32_t>(a[2]))
        *flag = 1;
    return 0;
}

// Whether the popup menu may show for the entered entry.
int popup_allowed(db_handle list, const ui_attr_slot* a)
{
    auto* out = out_arg<int32_t>(a[0]);
    if (out == nullptr)
        return 0;
    const int32_t entered = int_of(list, ATTR_LAST_ENTERED_ITEM_ID);
    // A group menu already showing rules out the popup before anything else is asked.
    if (int_of(list, ATTR_LIST_GROUP_MENU_SHOWN) != 0) {
        *out = 0;
    } else if (!is_group_reference(entered)) {
        *out = 1;
    } else {
        // DB_HANDLE_ERROR is the value the test below reads as no menu. Over a group heading the
        // popup needs both a menu of the group and a dialog that accepts input.
        db_handle menu = DB_HANDLE_ERROR;
        list_group_info(list, group_of_reference(entered), {.popup_menu = &menu});
        *out = _ui_dialog_accepts_input(list) == 1 && menu != DB_HANDLE_ERROR ? 1 : 0;
    }
    return 0;
}

// A child placed in a cell shows: its item scrolled into view.
int show_child(db_handle list, const ui_attr_slot* a)
{
    // Scrolling is skipped until the List is managed, and the operation still succeeds.
    if (!is_managed(list))
        return 0;
    const auto child = static_cast<int32_t>(a[0]);
    // Two parallel arrays: entry k of the second is the item whose cell holds child k of the
    // first.
    const std::vector<int32_t> children = int_vector(list, ATTR_LIST_CHILDREN);
    const std::vector<int32_t> items = int_vector(list, ATTR_LIST_CHILD_ITEMS);
    // Counts down from the last entry to 0 without the unsigned index wrapping inside the body;
    // with 3 children k is 2, 1, 0. Of two entries for one child the later wins, and a child
    // without a matching item entry is passed over.
    for (size_t k = children.size(); k-- > 0;)
        if (children[k] == child && k < items.size()) {
            (void)list_show_entry(list, items[k], false, true);
            break;
        }
    return 0;
}

int set_font(db_handle list, const ui_attr_slot* a)
{
    double size = 0;
    // The slot carries the bits of a double, not an integer value, so they are copied as they are;
    // a cast would convert the number and give a wrong size.
    std::memcpy(&size, &a[2], sizeof size);
    // Just a result of 1 leads on to list_post_modify; any other ends here as success with nothing
    // further done.
    if (_ui_font_update_component(list, text_arg(a[0]), int_arg(a[1]), size) != 1)
        return 0;
    return list_post_modify(list, ATTR_FONT_CLASS);
}

int pass_on(db_handle list, int32_t operation, void* arguments)
{
    // Without a saved superclass function the operation fails with -1. The argument block is
    // handed on exactly as it came.
    KrnOperationFn* superclass = list_superclass_operation();
    return superclass != nullptr ? superclass(list, operation, arguments) : -1;
}

} // namespace

// Returns a reference, so the caller can assign the function through it; pass_on and the replay
// case then read the same static pointer, which is null until that happens.
KrnOperationFn*& list_superclass_operation()
{
    static KrnOperationFn* slot = nullptr;
    return slot;
}

int list_do_operation(db_handle list, int32_t operation, void* arguments)
{
    // One block of slots serves all operations, and what each slot means depends on the operation.
    // The raw pointer is kept as well, because the superclass takes it in that form.
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    // Slot 0 names the item to insert after, slot 1 the new item, and the attributes start at slot
    // 2. An unknown reference name is not refused here but passed on as a negative index.
    case OP_INSERT_ITEM:
        return insert_one_item(list, list_index_of_name(list, ATTR_NAMES, name_at(a, 0)), name_at(a, 1), a + 2,
                               "List InsertItem: No item specified");
    case OP_INSERT_ITEM_BY_INDEX:
        return insert_one_item(list, clamped_reference(list, int_arg(a[0])), name_at(a, 1), a + 2,
                               "List InsertItemByIndex: No item specified");
    case OP_INSERT_ITEMS:
        // The address of slot 2 is passed, not its content, so insert_items can check the count
        // before reading it.
        return insert_items(list, list_index_of_name(list, ATTR_NAMES, name_at(a, 0)), int_arg(a[1]), a + 2, a + 3,
                            "List InsertItems: No items specified");
    case OP_INSERT_ITEMS_BY_INDEX:
        return insert_items(list, clamped_reference(list, int_arg(a[0])), int_arg(a[1]), a + 2, a + 3,
                            "List InsertItemsByIndex: No items specified");
    // A single deletion is the array form with a count of 1, here by name and below by index.
    case OP_DELETE_ITEM: {
        const char* const names[] = {name_at(a, 0)};
        return list_delete_items(list, 1, nullptr, names);
    }
    case OP_DELETE_ITEM_BY_INDEX: {
        const int32_t indices[] = {int_arg(a[0])};
        return list_delete_items(list, 1, indices, nullptr);
    }
    case OP_DELETE_ITEMS:
        return delete_items(list, a, false);
    case OP_DELETE_ITEMS_BY_INDEX:
        return delete_items(list, a, true);
    case OP_MOVE_ITEMS:
        return move_items(list, a, false);
    case OP_MOVE_ITEMS_BY_INDEX:
        return move_items(list, a, true);
    case OP_ITEM_MODIFY:
        return item_by_name_step(list, item_step::modify, a);
    case OP_ITEM_INQUIRE:
        return item_by_name_step(list, item_step::inquire, a);
    case OP_ITEM_RETRIEVE:
        return item_by_name_step(list, item_step::retrieve, a);
    case OP_ITEM_INDEX_MODIFY:
        return item_by_index_step(list, item_step::modify, a);
    case OP_ITEM_INDEX_INQUIRE:
        return item_by_index_step(list, item_step::inquire, a);
    case OP_ITEM_INDEX_RETRIEVE:
        return item_by_index_step(list, item_step::retrieve, a);
    case OP_COLUMN_INDEX_MODIFY:
        return column_step(list, item_step::modify, a);
    case OP_COLUMN_INDEX_INQUIRE:
        return column_step(list, item_step::inquire, a);
    case OP_COLUMN_INDEX_RETRIEVE:
        return column_step(list, item_step::retrieve, a);
    case OP_CELL_INDEX_MODIFY:
        return cell_step(list, item_step::modify, a);
    case OP_CELL_INDEX_INQUIRE:
        return cell_step(list, item_step::inquire, a);
    case OP_CELL_INDEX_RETRIEVE:
        return cell_step(list, item_step::retrieve, a);
    case OP_ADD_COMPONENT:
        return list_add_component(list, a);
    case OP_DELETE_COMPONENT:
        return list_delete_component(list, name_at(a, 0));
    case OP_COPY_COMPONENT:
        return list_copy_component(list, a);
    case OP_CELL_INDEX_ADD_COMPONENT:
        return cell_component(list, a, cell_child_step::add);
    case OP_CELL_INDEX_COPY_COMPONENT:
        return cell_component(list, a, cell_child_step::copy);
    case OP_CELL_INDEX_DELETE_COMPONENT:
        return cell_component(list, a, cell_child_step::remove);
    case OP_GROUP_MODIFY:
        return group_by_name_step(list, item_step::modify, a);
    case OP_GROUP_INQUIRE:
        return group_by_name_step(list, item_step::inquire, a);
    case OP_GROUP_RETRIEVE:
        return group_by_name_step(list, item_step::retrieve, a);
    case OP_GROUP_INDEX_MODIFY:
        return group_by_index_step(list, item_step::modify, a);
    case OP_GROUP_INDEX_INQUIRE:
        return group_by_index_step(list, item_step::inquire, a);
    case OP_GROUP_INDEX_RETRIEVE:
        return group_by_index_step(list, item_step::retrieve, a);
    // Unlike items, the reference group in slot 0 goes on as a name; list_insert_groups receives
    // it unresolved.
    case OP_INSERT_GROUP: {
        if (is_empty(name_at(a, 1)))
            return refuse("List InsertGroup: No group specified");
        const char* const names[] = {name_at(a, 1)};
        return list_insert_groups(list, name_at(a, 0), 1, names, a + 2);
    }
    case OP_INSERT_GROUPS: {
        const int32_t count = int_arg(a[1]);
        // A count of 0 succeeds before the array slot is read, as in the item operations.
        if (count == 0)
            return 0;
        const auto* names = out_arg<const char* const>(a[2]);
        if (count < 0 || names == nullptr)
            return refuse("List InsertGroups: No groups specified");
        return list_insert_groups(list, name_at(a, 0), count, names, a + 3);
    }
    case OP_DELETE_GROUP: {
        const char* const names[] = {name_at(a, 0)};
        return list_delete_groups(list, 1, names);
    }
    case OP_DELETE_GROUPS: {
        const int32_t count = int_arg(a[0]);
        if (count == 0)
            return 0;
        const auto* names = out_arg<const char* const>(a[1]);
        if (count < 0 || names == nullptr)
            return refuse("List DeleteGroups: No groups specified");
        return list_delete_groups(list, count, names);
    }
    case OP_GET_ANCHOR_CELL_INDEX:
    case OP_GET_FOCUS_CELL_INDEX:
    case OP_GET_LAST_ENTERED_CELL_INDEX:
    case OP_GET_DRAG_CELL_INDEX:
        return cell_index(list, a);
    case OP_GET_ITEM_FROM_POSITION:
        return item_from_position(list, a);
    case OP_GET_DISPLAY_TEXT:
        return display_text(list, a);
    case OP_GET_STRING_SIZE:
        return string_size(list, a);
    // The result of the key handling is dropped, so the sender gets 0 whatever the key did.
    case OP_INSERT_KEY:
        (void)list_process_key(list, int_arg(a[0]), 0, false, true, true);
        return 0;
    case OP_CHANGE_ITEM_LABEL:
        return obsolete(list, a, "List UI_change_item_label_Op is obsolete - use UI_item_modify_Op", item_step::modify,
                        ATTR_LABEL);
    case OP_SET_ITEM_STATE:
        return obsolete(list, a, "List UI_set_item_state_Op is obsolete - use UI_item_modify_Op", item_step::modify,
                        ATTR_SET);
    case OP_GET_ITEM_STATE:
        return obsolete(list, a, "List UI_get_item_state_Op is obsolete - use UI_item_inquire_Op", item_step::inquire,
                        ATTR_SET);
    case OP_GET_ITEM_RECT:
        return obsolete(list, a, "List UI_get_item_rect_Op is obsolete - use UI_item_inquire_Op", item_step::inquire,
                        ATTR_RECTANGLE);
    case OP_SET_FONT:
        return set_font(list, a);
    case OP_REPLAY_ACTION:
        // Gets the saved superclass function and the raw arguments besides the slots, which
        // together are what a call to the superclass takes.
        return list_replay_action(list, a, list_superclass_operation(), arguments);
    case OP_MENU_TRACK:
        return menu_track(list, a);
    case OP_MENU_CHOOSE:
        return menu_choose(list);
    case OP_DRAG_BEGINS:
        (void)list_dispatch_event(list, EVENT_DRAG_BEGINS, 0, 0, nullptr);
        return 0;
    // The superclass runs first and its result is dropped; drop_position then runs on the same
    // slots, so the flag it writes in slot 2 is the one that stands.
    case OP_DRAG_MENU:
        (void)pass_on(list, operation, arguments);
        return drop_position(list, a);
    case OP_DROP_POSITION:
        return drop_position(list, a);
    // Answered here with nothing to do, so it does not go on to the superclass.
    case OP_DROP_DONE:
        return 0;
    case OP_TAKE_FOCUS_ON_ACTION:
        // For the trigger and focus actions the List itself answers, with a flag of 0; the
        // superclass decides for the others.
        if (int_arg(a[0]) != UI_ACTION_TRIGGER && int_arg(a[0]) != UI_ACTION_FOCUS)
            return pass_on(list, operation, arguments);
        if (auto* flag = out_arg<int32_t>(a[1]))
            *flag = 0;
        return 0;
    case OP_POPUP_ALLOWED:
        return popup_allowed(list, a);
    case OP_SHOW_CHILD:
        return show_child(list, a);
    case OP_RIGHT_BUTTON: {
        const int32_t entered = int_of(list, ATTR_LAST_ENTERED_ITEM_ID);
        // The group's popup opens when the entered entry is a group heading and no group menu is
        // showing yet. The arm action fires in either case, after the popup call.
        if (int_of(list, ATTR_LIST_GROUP_MENU_SHOWN) == 0 && is_group_reference(entered))
            (void)list_group_popup_menu(list, group_of_reference(entered));
        (void)list_fire_action(list, UI_ACTION_R_BUTTON_ARM);
        return 0;
    }
    case OP_ACTION_VALUE:
        // The List supplies a value for the select action alone, read from ATTR_CLOSING; a null
        // out address is accepted and nothing is written.
        if (int_arg(a[0]) != UI_ACTION_SELECT)
            return pass_on(list, operation, arguments);
        if (auto* value = out_arg<int32_t>(a[1]))
            *value = int_of(list, ATTR_CLOSING);
        return 0;
    default:
        return pass_on(list, operation, arguments);
    }
}

} // namespace list
