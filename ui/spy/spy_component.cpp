// The component page: the simple view of the facts asked first (names,
// handle, related components, caption, style, class, rectangle, flags) and
// the advanced view of every attribute the key holds and of its action
// callbacks with their function names.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/images/img_record.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_operation.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_views.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Length of the table below and the bound action_rows checks before indexing it, so valid numbers
// run from 0 to 91. The table is positional: number 4 gives "ACTIVATE", and an entry put in the
// middle would rename each one after it.
constexpr int32_t kActionNameCount = 92;
// Operation number show_rectangle sends to a component to get its rectangle on the screen.
constexpr int32_t OP_GET_COMP_SCREEN_RECT = 2348;

// Whether action rows look up function names. It is shared by all tools of the process, starts
// false and is not set back to false here, so once one tool has turned it on, another shows names
// at its next refill.
bool s_function_names = false;

// Upper-case names of the kernel's actions by number.
const char* const kActionNames[kActionNameCount] = {
    "NO", "ARM", "DISARM", "SELECT", "ACTIVATE", "CLOSE", "RESIZE", "UPDATE", "INPUT", "DELAY", "BLOCK",
    "UNBLOCK", "MOVE", "LBUTTON_ARM", "LBUTTON_DISARM", "LBUTTON_ACTIVATE", "LBUTTON_DBLCLK", "MBUTTON_ARM",
    "MBUTTON_DISARM", "MBUTTON_ACTIVATE", "MBUTTON_DBLCLK", "RBUTTON_ARM", "RBUTTON_DISARM", "RBUTTON_ACTIVATE",
    "RBUTTON_DBLCLK", "MINIMIZE", "RESTORE", "DRAG", "DROP", "EXPAND", "COLLAPSE", "FOCUSIN", "FOCUSOUT", "LINK",
    "KEY", "TREE_CELL_SELECT", "TREE_CELL_ACTIVATE", "TREE_CELL_INPUT", "TREE_CELL_DELETE", "ENTER", "EXIT",
    "POPUP", "OPEN", "DESTROY_NOTIFY", "TRIGGER_HIGHLIGHT", "HELP", "IDLE", "TRAIL", "KEYDOWN", "KEYUP",
    "DRAG_OVER", "GRAB_SET", "GRAB_REMOVED", "DROP_OVER_NOTHING", "DRAG_FINISHED", "TRAIL_OOS", "TRAIL_END",
    "DEFAULT_BUTTON", "POPUP_OVER", "DRAG_ENTER", "DRAG_LEAVE", "DRAG_OVER_NOTHING", "COLUMN_SELECT",
    "PRE_MANAGE_NOTIFY", "POST_MANAGE_NOTIFY", "POST_CMD_UPDATE_INTERFACE", "POWER", "TRAIL_WRITTEN", "TIMER",
    "ROW_SELECT", "DRAG_CANCELLED", "TRAIL_PRE_WRITE", "WHEEL", "CHILD_RESIZE", "COLOR_UPDATE",
    "INSTANTIATE_NOTIFY", "CLOSE_NOTIFY", "FOCUS", "DOCKED", "UNDOCKED", "GROUP_ACTIVATE", "HTML_ENTER",
    "HTML_EXIT", "HTML_ACTIVATE", "HTML_RBUTTON_ARM", "SEARCH_UPDATE", "BEGIN_RESIZE", "END_RESIZE", "BEGIN_MOVE",
    "END_MOVE", "WINDOW_ACTIVATE", "WINDOW_DEACTIVATE"};

// Short form for the attribute number of a name. The readers below take 0 as "no such attribute"
// and do not go to the key with it.
int32_t id(const char* name)
{
    return _ui_spy_attr_id(name);
}

// False when the name has no attribute number or the key gives no value. With an unknown name
// *value is left as it was, which is why callers set a starting value of their own first.
bool read_int(db_handle key, const char* name, int32_t* value)
{
    const int32_t attribute = id(name);
    return attribute != 0 && _ui_spy_read_int(key, attribute, value);
}

// Gives an empty string for an unknown attribute, a failed read and a null value alike, so callers
// cannot tell these from a text that is really empty. The result is a copy and does not depend on
// the key's storage.
std::string read_text(db_handle key, const char* name)
{
    const char* text = nullptr;
    const int32_t attribute = id(name);
    if (attribute == 0 || db_read_value(key, attribute, &text) != 1 || text == nullptr)
        return {};
    return text;
}

// The key a view reads: the snapshot's copy when the handle is the
// snapshot's, else the handle itself.
db_handle source_of(db_handle handle)
{
    std::string device;
    std::string component;
    // 0 means the cache knows the handle and has filled in both names. The copy is then looked up
    // by device and component name, not by the handle, and a failed lookup falls back to the
    // handle.
    if (_ui_spy_cache_names(handle, &device, &component) == 0) {
        const db_handle copy = _ui_spy_cache_find(device.c_str(), component.c_str());
        if (copy != DB_HANDLE_ERROR)
            return copy;
    }
    return handle;
}

// One line of a list. The name identifies the row to the list (an attribute number or an action
// index as decimal text), and the label is what the user sees, with a tab between its columns. The
// wide form stays empty until sort_rows fills it, and set_rows sends that form, so rows must go
// through sort_rows before they are shown.
struct row {
    std::string name;
    std::string label;
    std::u16string wide;
    int32_t background = SPY_NO_COLOR;
};

// Makes the wide labels and orders the rows by them, comparing code units and not by any
// language's rules, so "Z" comes before "a". Rows with equal labels keep the order they were
// gathered in.
void sort_rows(std::vector<row>* rows)
{
    for (row& r : *rows)
        r.wide = _ui_spy_wide(r.label);
    std::stable_sort(rows->begin(), rows->end(), [](const row& a, const row& b) { return a.wide < b.wide; });
}

// Replaces the content of a list in one modify call. The pointer vectors borrow the strings inside
// the rows, so the rows must stay unchanged until that call returns. The vectors run in parallel:
// entry i of each describes the same row.
void set_rows(const char* device, const char* list, const std::vector<row>& rows, bool colours)
{
    std::vector<const char*> names;
    std::vector<const char16_t*> labels;
    std::vector<int32_t> backgrounds;
    for (const row& r : rows) {
        names.push_back(r.name.c_str());
        labels.push_back(r.wide.c_str());
        backgrounds.push_back(r.background);
    }
    const auto count = static_cast<int32_t>(rows.size());
    // The attribute list marks modified rows with a background. The other lists are filled without
    // touching their colours.
    if (colours)
        (void)ui_modify(device, list, id("Names"), count, names.data(), id("Labels"), count, labels.data(),
                        id("ItemBackgroundColors"), count, backgrounds.data());
    else
        (void)ui_modify(device, list, id("Names"), count, names.data(), id("Labels"), count, labels.data());
}

// The component each link button of each tool goes to. A PushButton's key
// holds no _UserData, so the tool keeps the handles itself.
std::map<std::string, db_handle>& link_targets()
{
    // Made at the first use and shared by all open tools, hence the device name in each key.
    // set_link writes it, on_link reads it and _ui_spy_forget_links drops one tool's entries.
    static std::map<std::string, db_handle> s_targets;
    return s_targets;
}

// Builds the map key, for example "spy1" and "prev" give "spy1/prev". _ui_spy_forget_links relies
// on the device coming first, followed by the slash.
std::string link_name(const char* device, const char* button)
{
    return std::string(device) + "/" + button;
}

// The handle a link button shows, with its name as label.
void set_link(const char* device, const char* button, db_handle target)
{
    // A target that is no longer a key is treated like none: the label is emptied and the error
    // handle stored, which also overwrites what the button held for the component shown before.
    const bool live = target != DB_HANDLE_ERROR && db_is_key_handle(target) != 0;
    const char* name = live ? db_key_name(target) : nullptr;
    _ui_spy_set_text(device, button, "Label", name != nullptr ? name : "");
    link_targets()[link_name(device, button)] = live ? target : DB_HANDLE_ERROR;
}

// Finds the menu of a component in two steps: the stored handle if it still is a key, else the
// stored name looked up on the component's own device. The attributes come from the source, which
// may be the snapshot's copy, while the device comes from the component itself.
db_handle menu_of(db_handle component, db_handle source, const char* id_name, const char* name_attribute)
{
    int32_t menu = 0;
    if (read_int(source, id_name, &menu) && db_is_key_handle(static_cast<db_handle>(menu)) != 0)
        return static_cast<db_handle>(menu);
    const std::string name = read_text(source, name_attribute);
    if (name.empty())
        return DB_HANDLE_ERROR;
    return _ui_krn_find_component(_ui_krn_get_device(component), name.c_str());
}

void set_flag(const char* device, const char* label, db_handle source, const char* attribute)
{
    // Starts at a value that is neither on nor off. An attribute the key lacks thus shows the
    // unselected image, and the insensitive label tells it from one that is present and 0.
    int32_t value = -1;
    const bool present = read_int(source, attribute, &value);
    _ui_spy_set_int(device, label, "Sensitive", present ? 1 : 0);
    const char* image = value == 1 ? "UI CheckButton sel image" : "UI CheckButton unsel image";
    (void)ui_modify(device, label, id("Bitmap"), image);
}

// Name of the style the component uses. The key holds a style number, so the names are gone
// through until their numbers match; a missing number, or one not above 0, means the base style,
// number 0. A number that no listed name has gives an empty string.
std::string style_name(db_handle source)
{
    int32_t index = 0;
    char** names = nullptr;
    const int32_t count = _ui_style_list_names(&names);
    std::string name;
    if (read_int(source, "_StyleID", &index) && index > 0) {
        for (int32_t i = 0; i < count; ++i) {
            if (_ui_style_find(names[i]) == index)
                name = names[i];
        }
    } else {
        const char* base = _ui_style_get_name(0);
        name = base != nullptr ? base : "";
    }
    // The list and each name in it belong to the caller. The result was copied into a string
    // before this point, so it outlives them.
    for (int32_t i = 0; i < count; ++i)
        freemem(names[i]);
    freemem(names);
    return name;
}

void show_rectangle(const char* device, db_handle handle, db_handle source)
{
    std::string rect;
    std::string screen;
    std::string size;
    int32_t width = 0;
    int32_t height = 0;
    // A component that is not managed, or whose width or height cannot be read, leaves all three
    // labels empty, which also clears what an earlier component showed.
    if (_ui_krn_is_managed(handle) == 1 && read_int(source, "_Width", &width) && read_int(source, "_Height", &height)) {
        int32_t x = SPY_UNUSED;
        int32_t y = SPY_UNUSED;
        // The set position comes first and the _X and _Y pair is the fallback. A pair counts as a
        // whole: if X_Pos can be read but Y_Pos cannot, both coordinates are taken from the second
        // pair.
        const bool placed = (read_int(source, "X_Pos", &x) && read_int(source, "Y_Pos", &y)) ||
                            (read_int(source, "_X", &x) && read_int(source, "_Y", &y));
        if (!placed || x == SPY_UNUSED || y == SPY_UNUSED) {
            rect = "No position set";
        } else {
            // The second corner is position plus size: at (10, 20) with 100x50 the text is "(10,
            // 20)-(110, 70)".
            rect = _ui_spy_format("(%d, %d)-(%d, %d)", x, y, x + width, y + height);
            ui_rect on_screen{};
            const char* device_name = db_key_name(_ui_krn_get_device(handle));
            const char* name = _ui_krn_get_name(handle);
            // The screen line needs a component that answers the operation. Without names or on a
            // failure it stays empty and the other two are still shown. Only the origin is taken
            // from the answer; the size is the one read above.
            if (device_name != nullptr && name != nullptr &&
                ui_do_operation(device_name, name, OP_GET_COMP_SCREEN_RECT, &on_screen) == 0)
                screen = _ui_spy_format("(%d, %d)-(%d, %d) (Screen)", on_screen.x, on_screen.y, on_screen.x + width,
                                 on_screen.y + height);
        }
        // Set outside the position test, so a component without a position still shows its size.
        size = _ui_spy_format("%dx%d", width, height);
    }
    _ui_spy_set_text(device, "rect", "Label", rect);
    _ui_spy_set_text(device, "screen_rect", "Label", screen);
    _ui_spy_set_text(device, "size", "Label", size);
}

// Draws the named image in a box and gives the box its link look. The link cursor appears only
// with an image name, matching on_image_box, which does nothing without one. The help text carries
// the name itself.
void show_image_box(const char* device, const char* box, db_handle source, const char* attribute)
{
    const std::string image = read_text(source, attribute);
    (void)_ui_spy_draw_image_in_box(device, box, image.c_str());
    (void)ui_modify(device, box, id("Cursor"), image.empty() ? "" : "UI link cursor image");
    _ui_spy_set_text(device, box, "HelpText", image);
}

// One row for each bound action whose number is in the table. The result is empty for a handle
// that is no key, for a key without an action list and for a list that is not an array of
// pointers, since the elements are cast to action entries below.
std::vector<row> action_rows(db_handle handle)
{
    std::vector<row> rows;
    const void* elements = nullptr;
    int32_t kind = 0;
    int32_t count = 0;
    if (db_is_key_handle(handle) == 0 ||
        db_read_array(handle, id("_ActionList"), &elements, &kind, &count) == 0 ||
        kind != (DB_KIND_VOID | DB_KIND_ARRAY))
        return rows;
    const auto* const* entries = static_cast<const ui_action_func_t* const*>(elements);
    for (int32_t i = 0; i < count; ++i) {
        const ui_action_func_t* entry = entries[i];
        // The number indexes the name table, so anything outside 0 to 91 is left out, as are null
        // entries.
        if (entry == nullptr || entry->action < 0 || entry->action >= kActionNameCount)
            continue;
        // Until names are turned on, each row says the function is unavailable and no lookup is
        // made. on_actions_activate is what turns them on from the list.
        std::string function = SPY_FUNCTION_UNAVAILABLE;
        if (s_function_names) {
            // The returned name is the caller's to free. The string takes its copy first.
            char* name = _ui_function_name(reinterpret_cast<const void*>(entry->function));
            function = name != nullptr ? name : "<unknown>";
            freemem(name);
        }
        // The row's name is the position in the action list and not the action number, so two
        // callbacks bound to the same action remain separate rows. The tab splits action from
        // function; on_action_copy finds the function by it.
        rows.push_back({_ui_spy_format("%d", i),
                        _ui_spy_format("UI_%s_ACTION\t%s", kActionNames[entry->action], function.c_str()),
                        {},
                        SPY_NO_COLOR});
    }
    sort_rows(&rows);
    return rows;
}

// The rows of the attributes the class lists for its items, read from
// the item; hidden ones (hint 9) and those the item cannot give are left
// out.
std::vector<row> item_rows(db_handle handle, const char* item)
{
    // Numbers of the operations sent to the component: the first names the list of attributes its
    // class offers for items, the second reads one of them from an item, the third asks how an
    // attribute is to be presented.
    constexpr int32_t OP_ITEM_INQUIRE = 2202;
    constexpr int32_t OP_ITEM_RETRIEVE = 2203;
    constexpr int32_t OP_GET_ATTR_HINT = 2395;
    constexpr int32_t kHiddenHint = 9;
    std::vector<row> rows;
    const char* device = db_key_name(_ui_krn_get_device(handle));
    const char* name = _ui_krn_get_name(handle);
    const int32_t* attributes = nullptr;
    // The attributes come from the class's declaration of the inquire operation, not from the
    // component's key, because items keep their values inside the component.
    const int32_t count = _ui_krn_get_operation_attrs(handle, OP_ITEM_INQUIRE, &attributes);
    if (device == nullptr || name == nullptr || attributes == nullptr)
        return rows;
    // Copies of both names, so that the operations in the loop do not depend on pointers into the
    // database.
    const std::string device_name = device;
    const std::string component_name = name;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t attribute = attributes[i];
        int32_t hint = 0;
        int32_t kind = 0;
        const char* attribute_name = _ui_krn_attr_name(handle, attribute);
        // An array does not fit the single scalar the retrieve operation fills below, so array
        // attributes are left out along with those that have no name or no known type.
        if (attribute_name == nullptr || attribute_name[0] == '\0' || _ui_krn_attr_type(attribute, &kind) != 0 ||
            (kind & DB_KIND_ARRAY) != 0)
            continue;
        // The attribute is hidden only if the hint was really given and equals 9. A component that
        // does not answer the hint operation keeps the attribute in the list.
        if (ui_do_operation(device_name.c_str(), component_name.c_str(), OP_GET_ATTR_HINT, attribute, &hint) == 0 &&
            hint == kHiddenHint)
            continue;
        db_scalar value{};
        if (ui_do_operation(device_name.c_str(), component_name.c_str(), OP_ITEM_RETRIEVE, item, attribute, &value) !=
            0)
            continue;
        const std::string shown = _ui_spy_value_text(handle, attribute, kind, &value, true);
        // One leading underscore is dropped for display, so "_Width" is shown and sorted as
        // "Width". The row name keeps the attribute number, which stays unambiguous.
        rows.push_back({_ui_spy_format("%d", attribute),
                        std::string(attribute_name[0] == '_' ? attribute_name + 1 : attribute_name) + "\t" + shown,
                        {},
                        SPY_NO_COLOR});
    }
    sort_rows(&rows);
    return rows;
}

// The group attributes of a list as they are, to be written back with a
// new set of rows.
struct groups {
    // Entry i of each vector belongs to group i. The three are read and written back with their
    // own lengths.
    std::vector<std::string> names;
    std::vector<std::u16string> labels;
    std::vector<int32_t> states;
};

// Reads the group attributes into strings and vectors of its own. Each inquiry hands out an
// allocated value, which is released with the same attribute and count once it is copied.
groups groups_of(db_handle list)
{
    groups out;
    char** names = nullptr;
    const int name_count = _ui_attr_inquire(list, id("GroupNames"), &names);
    for (int i = 0; i < name_count; ++i)
        out.names.emplace_back(names[i] != nullptr ? names[i] : "");
    (void)_ui_attr_free(id("GroupNames"), &names, name_count);
    char16_t** labels = nullptr;
    const int label_count = _ui_attr_inquire(list, id("GroupLabels"), &labels);
    for (int i = 0; i < label_count; ++i)
        out.labels.emplace_back(labels[i] != nullptr ? labels[i] : u"");
    (void)_ui_attr_free(id("GroupLabels"), &labels, label_count);
    int32_t* states = nullptr;
    const int state_count = _ui_attr_inquire(list, id("GroupStates"), &states);
    // The count can be 0 or below when nothing was given; it is clamped so that the range becomes
    // empty instead of running backwards.
    out.states.assign(states, states + (state_count > 0 ? state_count : 0));
    (void)_ui_attr_free(id("GroupStates"), &states, state_count);
    return out;
}

// Fills the attribute list in two groups, public rows first and private ones after them, with
// modified values coloured. It collects and sorts the rows before touching the list, then swaps
// rows and groups while redrawing is off.
void fill_attributes(const char* device, db_handle handle)
{
    const db_handle source = source_of(handle);
    int32_t show_all = 0;
    (void)ui_inquire(device, "show_all", id("Set"), &show_all);
    std::vector<row> public_rows;
    std::vector<row> private_rows;
    // The component's own values, each read from the copy where it holds
    // it and else from the component.
    const db_handle listed = db_is_key_handle(handle) != 0 ? handle : source;
    // The set of attributes is taken from the component itself while it lives, and from the copy
    // once it is gone. An attribute the copy does not hold can therefore still appear for a live
    // component.
    const int32_t count = _ui_krn_num_attrs(listed);
    for (int32_t index = 0; index < count; ++index) {
        int32_t attribute = 0;
        if (_ui_krn_comp_attr_by_index(listed, index, &attribute) == DB_HANDLE_ERROR || attribute <= 0)
            continue;
        std::string label;
        db_handle read_from = source;
        // The copy is asked first. If it has no value the component is tried, unless both are the
        // same key and there is nothing more to ask.
        if (!_ui_spy_attr_row(source, attribute, &label)) {
            read_from = handle;
            if (source == handle || !_ui_spy_attr_row(handle, attribute, &label))
                continue;
        }
        // Judged on the key that gave the value, so that the colour and the filter below agree
        // with the text shown in the row.
        const bool modified = _ui_spy_attr_is_default(read_from, attribute) == 0;
        if (show_all == 0 && !modified)
            continue;
        const char* name = _ui_krn_attr_name(source, attribute);
        // Public means a name without a leading underscore, or an attribute the kernel accepts
        // from applications in spite of its name.
        const bool is_public =
            (name != nullptr && name[0] != '_') || _ui_krn_appl_attr_is_valid(handle, attribute) == 1;
        row made{_ui_spy_format("%d", attribute), label, {}, modified ? SPY_MODIFIED_ROW_COLOR : SPY_NO_COLOR};
        (is_public ? public_rows : private_rows).push_back(std::move(made));
    }
    // Each part is sorted on its own. Sorting them together would mix the two and the groups would
    // no longer be unbroken runs of rows.
    sort_rows(&public_rows);
    sort_rows(&private_rows);
    const db_handle list = _ui_mgr_find_component(device, "attributes");
    // Taken before set_rows replaces the list's content, so the labels and the open or closed
    // states the user left are what is written back.
    const groups kept = groups_of(list);
    std::vector<row> rows = public_rows;
    rows.insert(rows.end(), private_rows.begin(), private_rows.end());
    // Redrawing stays off until rows and groups fit together again. A return added between here
    // and the end must turn it back on, or the list would stop drawing.
    _ui_spy_set_int(device, "attributes", "_Redraw", 0);
    set_rows(device, "attributes", rows, true);
    std::vector<const char*> group_names;
    for (const std::string& name : kept.names)
        group_names.push_back(name.c_str());
    std::vector<const char16_t*> group_labels;
    for (const std::u16string& label : kept.labels)
        group_labels.push_back(label.c_str());
    (void)ui_modify(device, "attributes", id("GroupNames"), static_cast<int32_t>(group_names.size()),
                    group_names.data(), id("GroupLabels"), static_cast<int32_t>(group_labels.size()),
                    group_labels.data(), id("GroupStates"), static_cast<int32_t>(kept.states.size()),
                    kept.states.data());
    // A group begins at the row named here. With public rows "12" and "40" and the private row
    // "7", the starts are "12" and "7"; without private rows the second start is empty.
    const std::string first_public = rows.empty() ? "" : rows.front().name;
    const std::string first_private = private_rows.empty() ? "" : private_rows.front().name;
    const char* starts[] = {first_public.c_str(), first_private.c_str()};
    (void)ui_modify(device, "attributes", id("GroupItems"), 2, starts);
    _ui_spy_set_int(device, "attributes", "_Redraw", 1);
}

int on_switch_view(intptr_t data, intptr_t, const char* view)
{
    auto* state = reinterpret_cast<ui_spy_state*>(data);
    (void)ui_modify(state->device.c_str(), "component_view", id("_SelectedName"), view);
    // Has to follow the page change above: _ui_spy_show_component looks at which view is visible
    // to decide what to fill. The view not shown is not kept up to date, so it is filled when it
    // is switched to.
    _ui_spy_show_component(state->device.c_str(), state->current, state->item);
    return 0;
}

// An action callback receives no view name, so each button has a small function of its own that
// adds it.
int on_advanced(intptr_t data, intptr_t extra)
{
    return on_switch_view(data, extra, "advanced_view");
}

int on_simple(intptr_t data, intptr_t extra)
{
    return on_switch_view(data, extra, "simple_view");
}

// The button holds the setting itself; fill_attributes reads it back, so showing the component
// again is enough.
int on_show_all(intptr_t data, intptr_t)
{
    auto* state = reinterpret_cast<ui_spy_state*>(data);
    _ui_spy_show_component(state->device.c_str(), state->current, state->item);
    return 0;
}

db_handle view_tree(const ui_spy_state* state)
{
    return _ui_mgr_find_component(state->device.c_str(), "db");
}

// A link button goes to the component it holds.
int on_link(intptr_t data, intptr_t, const char* button)
{
    auto* state = reinterpret_cast<ui_spy_state*>(data);
    // Looked up by tool and button. A button that was never filled has no entry and is treated
    // like one without a target.
    const auto found = link_targets().find(link_name(state->device.c_str(), button));
    const db_handle target = found != link_targets().end() ? found->second : DB_HANDLE_ERROR;
    // Checked again at the click, because the component may have been destroyed after the link was
    // shown.
    if (target != DB_HANDLE_ERROR && db_is_key_handle(target) != 0)
        _ui_spy_select_path(state, view_tree(state), target, nullptr, nullptr);
    return 0;
}

// These wrappers exist because an action callback gets no button name. The text passed on must be
// the one _ui_spy_show_simple gave to set_link, as the two meet only through the map key.
int on_resource(intptr_t data, intptr_t extra)
{
    return on_link(data, extra, "resource");
}
int on_prev(intptr_t data, intptr_t extra)
{
    return on_link(data, extra, "prev");
}
int on_next(intptr_t data, intptr_t extra)
{
    return on_link(data, extra, "next");
}
int on_child_menu(intptr_t data, intptr_t extra)
{
    return on_link(data, extra, "child_menu");
}
int on_popup_menu(intptr_t data, intptr_t extra)
{
    return on_link(data, extra, "popup_menu");
}

// The image the shown component names goes to its record.
int on_image_box(intptr_t data, const char* attribute)
{
    auto* state = reinterpret_cast<ui_spy_state*>(data);
    // The name is read at the click from the same source the box was drawn from, and an empty one
    // is not looked up. An image without a record leaves the selection as it is.
    const std::string image = read_text(source_of(state->current), attribute);
    const db_handle record = image.empty() ? DB_HANDLE_ERROR : imgstore::_ui_image_db_find(image.c_str());
    if (record != DB_HANDLE_ERROR)
        _ui_spy_select_path(state, view_tree(state), record, nullptr, nullptr);
    return 0;
}

int on_icon(intptr_t data, intptr_t)
{
    return on_image_box(data, "Bitmap");
}

int on_cursor(intptr_t data, intptr_t)
{
    return on_image_box(data, "Cursor");
}

// The style is a place in the tree and not a component with a handle, so it is selected by path.
// Its name is taken from the label that _ui_spy_show_simple put on the button.
int on_style(intptr_t data, intptr_t)
{
    auto* state = reinterpret_cast<ui_spy_state*>(data);
    char16_t* label = nullptr;
    const db_handle button = _ui_mgr_find_component(state->device.c_str(), "style");
    if (_ui_attr_inquire(button, id("Label"), &label) != 1)
        return 0;
    std::string name;
    // Narrows the label one code unit at a time: ASCII is kept, anything from 0x80 up becomes a
    // question mark.
    for (const char16_t* c = label; c != nullptr && *c != 0; ++c)
        name += static_cast<char>(*c < 0x80 ? *c : '?');
    (void)_ui_attr_free(id("Label"), &label, 1);
    const std::string path = std::string(_ui_spy_root_path(8)) + "/" + name;
    _ui_spy_select_path(state, view_tree(state), DB_HANDLE_ERROR, nullptr, path.c_str());
    return 0;
}

// A sample box drawn for its size draws again at its new size.
int on_sample_resize(intptr_t data, intptr_t)
{
    auto* state = reinterpret_cast<ui_spy_state*>(data);
    _ui_spy_selection_changed(state, view_tree(state), 1);
    return 0;
}

// Turns function names on at the first activation of the action list. It works once for a tool: it
// takes its own binding off, and tools bound later do not get it. The busy cursor covers the
// refill, in which a name is looked up for each row.
int on_actions_activate(intptr_t data, intptr_t)
{
    auto* state = reinterpret_cast<ui_spy_state*>(data);
    // Must come before the view is filled again, since action_rows tests the setting while it
    // builds the rows.
    _ui_spy_enable_function_names();
    (void)ui_remove_action(state->device.c_str(), "actions", UI_ACTION_ACTIVATE, on_actions_activate);
    (void)ui_set_cursor("UI busy cursor image");
    _ui_spy_show_advanced(state->device.c_str(), state->current, state->item);
    (void)ui_set_cursor(nullptr);
    return 0;
}

int on_action_copy(intptr_t data, intptr_t)
{
    auto* state = reinterpret_cast<ui_spy_state*>(data);
    const db_handle list = _ui_mgr_find_component(state->device.c_str(), "actions");
    char** selected = nullptr;
    const int count = _ui_attr_inquire(list, id("_SelectedNames"), &selected);
    // Only a single selected row is copied; none or several give an empty name and end the call.
    // The name is taken into a string because the selection is freed next.
    std::string row_name = count == 1 && selected[0] != nullptr ? selected[0] : "";
    (void)_ui_attr_free(id("_SelectedNames"), &selected, count);
    if (row_name.empty())
        return 0;
    char** names = nullptr;
    char16_t** labels = nullptr;
    const int name_count = _ui_attr_inquire(list, id("Names"), &names);
    const int label_count = _ui_attr_inquire(list, id("Labels"), &labels);
    // Names and labels are matched by position, so the loop stops at the shorter of the two.
    for (int i = 0; i < name_count && i < label_count; ++i) {
        if (names[i] == nullptr || row_name != names[i] || labels[i] == nullptr)
            continue;
        const std::u16string label(labels[i]);
        const size_t tab = label.find(u'\t');
        // The label "UI_CLOSE_ACTION", a tab and "on_close" puts "on_close" on the clipboard. A
        // label without a tab is copied whole.
        const std::u16string copied = tab == std::u16string::npos ? label : label.substr(tab + 1);
        (void)ui_set_clipboard(0, copied.c_str());
        break;
    }
    (void)_ui_attr_free(id("Names"), &names, name_count);
    (void)_ui_attr_free(id("Labels"), &labels, label_count);
    return 0;
}

} // namespace

// Brings a component's state up to date in one of two ways, depending on whether it sits inside a
// popup. A handle that is no key is ignored.
void _ui_spy_update_component(db_handle component)
{
    constexpr int32_t OP_GET_COMPONENT_SIZE = 2003;
    constexpr int32_t OP_UPDATE_COMPONENTS = 2206;
    if (db_is_key_handle(component) == 0)
        return;
    const db_handle popup = _ui_krn_get_popup_ancestor(component);
    if (popup == DB_HANDLE_ERROR) {
        // The component's own palette decides, not the default one; the
        // update leaves that palette's access and action context open.
        void* palette = _uicmd_get_default_palette();
        // The default palette is taken away for the update and put back after it. Leaving early in
        // between would leave the whole program without its default palette.
        _uicmd_set_default_palette(nullptr);
        (void)_ui_krn_update_component_commands(component);
        (void)_uicmd_command_one_component_update_end();
        _uicmd_set_default_palette(palette);
        return;
    }
    // Inside a popup or menu its owner brings its items up to date.
    const char* device = db_key_name(_ui_krn_get_device(popup));
    const char* name = _ui_krn_get_name(popup);
    if (device == nullptr || name == nullptr)
        return;
    // Copied before the operations run, so the second call does not rely on a pointer fetched
    // before the first one changed the popup.
    const std::string device_name = device;
    const std::string popup_name = name;
    int32_t width = 0;
    int32_t height = 0;
    (void)ui_do_operation(device_name.c_str(), popup_name.c_str(), OP_UPDATE_COMPONENTS);
    (void)ui_do_operation(device_name.c_str(), popup_name.c_str(), OP_GET_COMPONENT_SIZE, &width, &height);
}

bool _ui_spy_function_names_enabled()
{
    return s_function_names;
}

// Changes the setting only. Lists already filled keep their text until they are filled again, and
// the action bound for turning names on is removed by on_actions_activate.
void _ui_spy_enable_function_names()
{
    s_function_names = true;
}

void _ui_spy_show_simple(const char* device, db_handle handle)
{
    // Attribute values come from this key, which may be the snapshot's copy. Managed state, focus
    // neighbours and owner are asked of the handle itself.
    const db_handle source = source_of(handle);
    std::string device_name;
    std::string component_name;
    // The snapshot can name its own handles even when the component is gone. For other handles the
    // kernel gives the device and the key its name, and each missing one becomes an empty text.
    if (_ui_spy_cache_names(handle, &device_name, &component_name) != 0) {
        const db_handle owner = _ui_krn_get_device(handle);
        const char* owner_name = owner != DB_HANDLE_ERROR ? db_key_name(owner) : nullptr;
        device_name = owner_name != nullptr ? owner_name : "";
        const char* own = db_key_name(handle);
        component_name = own != nullptr ? own : "";
    }
    _ui_spy_set_text(device, "device", "Value", device_name.empty() ? "- n/a -" : device_name);
    _ui_spy_set_text(device, "component", "Value", component_name);
    _ui_spy_set_text(device, "handle", "Value", _ui_spy_format("%08X", handle));
    int32_t resource = 0;
    set_link(device, "resource",
             read_int(source, "_ResourceId", &resource) ? static_cast<db_handle>(resource) : DB_HANDLE_ERROR);
    // Focus neighbours are asked for only when the component is managed; otherwise both links are
    // cleared.
    const bool managed = _ui_krn_is_managed(handle) == 1;
    set_link(device, "prev", managed ? _ui_krn_get_prev_focus(handle) : DB_HANDLE_ERROR);
    set_link(device, "next", managed ? _ui_krn_get_next_focus(handle) : DB_HANDLE_ERROR);
    set_link(device, "child_menu", menu_of(handle, source, "_ChildMenuID", "_ChildMenu"));
    set_link(device, "popup_menu", menu_of(handle, source, "_PopupMenuID", "PopupMenu"));
    // Points into the key's value and is not freed here. A failed read resets it to null before it
    // is escaped.
    const char16_t* caption = nullptr;
    if (db_read_value(source, id("Label"), &caption) != 1)
        caption = nullptr;
    const std::u16string escaped = _ui_spy_escape_wide(caption);
    (void)ui_modify(device, "caption", id("Value"), escaped.c_str());
    show_image_box(device, "icon", source, "Bitmap");
    show_image_box(device, "cursor", source, "Cursor");
    _ui_spy_set_text(device, "style", "Label", style_name(source));
    const char* type = _ui_krn_get_type_name(source);
    _ui_spy_set_text(device, "class", "Label", type != nullptr ? type : "");
    show_rectangle(device, handle, source);
    set_flag(device, "visible", source, "Visible");
    set_flag(device, "mapped", source, "Mapped");
    set_flag(device, "resizable", source, "Resizeable");
    set_flag(device, "sensitive", source, "Sensitive");
}

void _ui_spy_show_advanced(const char* device, db_handle handle, const char* item)
{
    // A handle the snapshot still knows may no longer be a key. Then the attributes can still come
    // from the copy, while the type name, item attributes and actions need the live component and
    // are left out.
    const bool live = db_is_key_handle(handle) != 0;
    const char* type = live ? _ui_krn_get_type_name(handle) : nullptr;
    _ui_spy_set_text(device, "component_container", "Label",
                     type != nullptr ? std::string(type) + " Properties" : std::string("Properties"));
    fill_attributes(device, handle);
    // Item attributes come with an item the finder pointed at.
    const bool items = live && item != nullptr && item[0] != '\0';
    if (items)
        set_rows(device, "item_attributes", item_rows(handle, item), false);
    // Without an item the list is hidden and not emptied, so its old rows remain in it unseen
    // until an item fills it again.
    _ui_spy_set_int(device, "item_attributes", "Visible", items ? 1 : 0);
    std::vector<row> actions = live ? action_rows(handle) : std::vector<row>{};
    set_rows(device, "actions", actions, false);
}

void _ui_spy_show_component(const char* device, db_handle handle, const char* item)
{
    // Stays 0 if the inquiry fails, and the advanced view is then the one filled.
    int32_t simple = 0;
    (void)ui_inquire(device, "simple_view", id("Visible"), &simple);
    if (simple != 0)
        _ui_spy_show_simple(device, handle);
    else
        _ui_spy_show_advanced(device, handle, item);
}

// Drops the link targets of one tool and leaves those of the others. The slash is part of the
// prefix, so "spy1" does not also take the entries of "spy10".
void _ui_spy_forget_links(const char* device)
{
    const std::string prefix = std::string(device) + "/";
    for (auto at = link_targets().begin(); at != link_targets().end();) {
        // erase gives the iterator after the removed entry; advancing the removed one would be
        // invalid.
        if (at->first.compare(0, prefix.size(), prefix) == 0)
            at = link_targets().erase(at);
        else
            ++at;
    }
}

// Binds the page's callbacks for one tool. They receive the state's address as their data and cast
// it back, so the state must stay at that address for as long as the actions are bound.
void _ui_spy_bind_component_page(ui_spy_state* state)
{
    // Each entry pairs a component of the tool's dialog with the action it reacts to. The two
    // image boxes react to the left button, and the attribute list and its modify button share one
    // callback.
    const struct {
        const char* component;
        int32_t action;
        UiActionFn* function;
    } kBindings[] = {
        {"advanced", UI_ACTION_ACTIVATE, on_advanced},
        {"simple", UI_ACTION_ACTIVATE, on_simple},
        {"show_all", UI_ACTION_ACTIVATE, on_show_all},
        {"resource", UI_ACTION_ACTIVATE, on_resource},
        {"prev", UI_ACTION_ACTIVATE, on_prev},
        {"next", UI_ACTION_ACTIVATE, on_next},
        {"child_menu", UI_ACTION_ACTIVATE, on_child_menu},
        {"popup_menu", UI_ACTION_ACTIVATE, on_popup_menu},
        {"icon", UI_ACTION_L_BUTTON_ACTIVATE, on_icon},
        {"cursor", UI_ACTION_L_BUTTON_ACTIVATE, on_cursor},
        {"style", UI_ACTION_ACTIVATE, on_style},
        {"action_copy", UI_ACTION_ACTIVATE, on_action_copy},
        {"attributes", UI_ACTION_ACTIVATE, _ui_spy_attr_modify_cb},
        {"attr_modify", UI_ACTION_ACTIVATE, _ui_spy_attr_modify_cb},
        {"font_sample", UI_ACTION_RESIZE, on_sample_resize},
        {"image_sample", UI_ACTION_RESIZE, on_sample_resize},
    };
    const intptr_t data = reinterpret_cast<intptr_t>(state);
    for (const auto& bound : kBindings)
        (void)ui_set_action(state->device.c_str(), bound.component, bound.action, bound.function, data, 0);
    // Needed only while names are off; once they are on, action_rows already shows them and there
    // is nothing to turn on.
    if (!s_function_names)
        (void)ui_set_action(state->device.c_str(), "actions", UI_ACTION_ACTIVATE, on_actions_activate, data, 0);
    // The boxes draw in window text on their own background.
    for (const char* box : {"icon", "cursor", "font_sample", "image_sample"}) {
        // Starting value that is passed on if the box has no background to give.
        int32_t background = SPY_NO_COLOR;
        (void)ui_inquire(state->device.c_str(), box, id("BackgroundColor"), &background);
        (void)ui_modify(state->device.c_str(), box, id("_FGColor"), 21, id("_BGColor"), background);
    }
    (void)ui_modify(state->device.c_str(), "style_sample", id("_FGColor"), 21, id("_BGColor"), 255);
}
