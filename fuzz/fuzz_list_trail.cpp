// Trail lines of a List from outside: the toolkit started without graphics
// holds one small check List (six items in two groups, extended
// selection); the first byte chooses one of the actions the List records
// itself, the rest is the line's data as UTF-16 units (little-endian),
// handed to the List's trail reader. Whatever the data, nothing reads or
// writes outside its memory, the List keeps its items and groups, the
// selection names only selectable items in order, the check states stay
// 0, 1 or 2, and the entered, dragged and dropped entries are an item, a
// group or none.
#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_toolkit_start.h"

#include <iterator>
#include <string>
#include <vector>

#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"

namespace {

constexpr int32_t kListTrailActions[] = {
    UI_ACTION_SELECT,     UI_ACTION_UPDATE,     UI_ACTION_R_BUTTON_ARM, UI_ACTION_TRIGGER, UI_ACTION_DRAG,
    UI_ACTION_DROP,       UI_ACTION_DRAG_ENTER, UI_ACTION_DRAG_OVER,    UI_ACTION_DRAG_LEAVE, UI_ACTION_EXPAND,
    UI_ACTION_COLLAPSE,   UI_ACTION_LINK,       UI_ACTION_KEY};
constexpr const char* kListTrailItems[] = {"a", "b", "c", "d", "e", "f"};
constexpr const char* kListTrailGroups[] = {"g", "h"};

db_handle list_of_session()
{
    static const db_handle list = [] {
        if (!zv_fuzz_start_toolkit("FuzzList"))
            return static_cast<db_handle>(DB_HANDLE_ERROR);
        const char* text = "(Dialog fl (Components (List l)) (Resources (l.Names \"a\" \"b\" \"c\" \"d\" \"e\" \"f\")"
                           " (l.ListType 2) (l.SelectionPolicy 4) (l.GroupNames \"g\" \"h\")"
                           " (l.GroupItems \"a\" \"d\") (.Layout (Grid (Rows 1) (Cols 1) l))))\n";
        if (ui_create_device_from_string("fl", "fl", text) != 0)
            return static_cast<db_handle>(DB_HANDLE_ERROR);
        return _ui_mgr_find_component("fl", "l");
    }();
    return list;
}

std::vector<std::string> list_trail_texts(db_handle list, int32_t attribute)
{
    const char* const* values = nullptr;
    const int32_t count = list::texts_of(list, attribute, &values);
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i)
        out.emplace_back(values[i] != nullptr ? values[i] : "");
    return out;
}

// An entry reference the List may hold: none, an item or a group.
bool list_trail_entry_valid(db_handle list, int32_t attribute)
{
    const int32_t entry = list::int_of(list, attribute);
    if (entry == list::NO_ENTRY)
        return true;
    if (list::is_group_reference(entry))
        return list::group_of_reference(entry) < list::group_count(list);
    return entry >= 0 && entry < list::item_count(list);
}

} // namespace

ZV_FUZZ_TARGET(list_trail)
{
    const db_handle made = list_of_session();
    ZV_FUZZ_CHECK_MSG(made != DB_HANDLE_ERROR, "the List of the session was made");
    if (size == 0)
        return;
    const int32_t action = kListTrailActions[data[0] % (sizeof kListTrailActions / sizeof kListTrailActions[0])];
    std::u16string line;
    for (size_t at = 1; at + 1 < size; at += 2) {
        const char16_t unit = static_cast<char16_t>(data[at] | data[at + 1] << 8);
        if (unit == 0)
            break;
        line.push_back(unit);
    }
    (void)list::list_read_trail_data(made, action, line.c_str());
    ZV_FUZZ_CHECK(list_trail_texts(made, list::ATTR_NAMES) ==
                  std::vector<std::string>(std::begin(kListTrailItems), std::end(kListTrailItems)));
    ZV_FUZZ_CHECK(list_trail_texts(made, list::ATTR_GROUP_NAMES) ==
                  std::vector<std::string>(std::begin(kListTrailGroups), std::end(kListTrailGroups)));
    const std::vector<int32_t> selected = list::int_vector(made, list::ATTR_SELECTED_ITEMS);
    for (size_t i = 0; i < selected.size(); ++i) {
        ZV_FUZZ_CHECK(selected[i] >= 0 && selected[i] < list::item_count(made));
        ZV_FUZZ_CHECK(i == 0 || selected[i - 1] < selected[i]);
        ZV_FUZZ_CHECK(list::list_item_selectable(made, selected[i]) != 0);
    }
    for (int32_t state : list::int_vector(made, list::ATTR_ITEM_STATES))
        ZV_FUZZ_CHECK(state >= 0 && state <= 2);
    ZV_FUZZ_CHECK(list::int_vector(made, list::ATTR_ITEM_STATES).size() <= std::size(kListTrailItems));
    ZV_FUZZ_CHECK(list_trail_entry_valid(made, list::ATTR_LAST_ENTERED_ITEM_ID));
    ZV_FUZZ_CHECK(list_trail_entry_valid(made, list::ATTR_DRAG_ITEM_INDEX));
    ZV_FUZZ_CHECK(list_trail_entry_valid(made, list::ATTR_DROP_ITEM_INDEX));
}
