// The tool's menus: the Search and Debug entries and those of the tree's
// popup run the finder, the highlight, the snapshot, the memory and focus
// reports and the state collector; the Style menu switches the colour
// scheme; the popup shows its entries only where they apply.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"
#include "ui/spy/internal/spy_bindings.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_collector.h"
#include "ui/spy/spy_find.h"
#include "ui/spy/spy_highlight.h"
#include "ui/spy/spy_snapshot.h"
#include "ui/spy/spy_views.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Connects the tool's menu entries to their actions and keeps the colour scheme found at binding
// time, so that the first Style item can bring it back. _ui_spy_bind_menus registers the callbacks
// with the state pointer as their data and stores a heap copy of the scheme name in item 0 of
// "global_style". Selecting a style reads that copy or the item's label and sets the global
// scheme. _ui_spy_release_views takes the copy back and frees it, so it has to run while the
// device still exists.
constexpr int32_t GLOBAL_COLOR_SCHEME = 4024;
constexpr int32_t OP_ITEM_INDEX_MODIFY = 2279;
// Reads without copies: the texts stay the component's.
constexpr int32_t OP_ITEM_INDEX_RETRIEVE = 2281;

// The scheme name item 0 remembers (a getmem copy), or null.
char* remembered_scheme(const char* device)
{
    // Stays null when the item holds no value. The pointer returned is the stored one, not a copy:
    // callers may read it, and only _ui_spy_release_views frees it.
    void* held = nullptr;
    if (ui_do_operation(device, "global_style", OP_ITEM_INDEX_RETRIEVE, 0, _ui_spy_attr_id("_UserData"), &held) != 0)
        return nullptr;
    return static_cast<char*>(held);
}

int on_global_style(intptr_t data, intptr_t)
{
    auto* state = reinterpret_cast<ui_spy_state*>(data);
    const char* device = state->device.c_str();
    const char* selected = nullptr;
    if (ui_retrieve(device, "global_style", _ui_spy_attr_id("_SelectedName"), &selected) != 0 || selected == nullptr ||
        selected[0] == '\0')
        return 0;
    // Held in a string of its own before further calls go to the same component.
    const std::string item = selected;
    const char16_t* label = nullptr;
    // The item's name starts with its index digit: "3" gives 3. Anything outside 0 to 4 is not
    // looked up and leaves the label null.
    const int32_t index = item[0] - '0';
    if (index < 0 || index > 4 ||
        ui_do_operation(device, "global_style", OP_ITEM_INDEX_RETRIEVE, index, _ui_spy_attr_id("Label"), &label) != 0)
        label = nullptr;
    // An empty answer, for example when item 0 remembers nothing, leaves the global scheme as it
    // is.
    const std::string scheme = _ui_spy_scheme_of_item(item.c_str(), label, remembered_scheme(device));
    if (!scheme.empty())
        (void)ui_global_modify(GLOBAL_COLOR_SCHEME, scheme.c_str());
    return 0;
}

// The three entries show for one selected live component; adding to the
// state collector also for the snapshot's component.
int on_db_menu_popup(intptr_t data, intptr_t)
{
    auto* state = reinterpret_cast<ui_spy_state*>(data);
    const char* device = state->device.c_str();
    const std::vector<std::string> selected = _ui_spy_selected_items(_ui_mgr_find_component(device, "db"));
    // Both flags stay false when nothing or more than one item is selected, which hides all three
    // entries.
    bool component = false;
    bool snapshot = false;
    if (selected.size() == 1 && _ui_spy_path_kind(selected[0].c_str()) == 10) {
        // This tests the tool's current handle rather than the selected path: it must be set and
        // still be a valid key, as the component may have been destroyed since it was chosen.
        component = state->current != DB_HANDLE_ERROR && db_is_key_handle(state->current) != 0;
        std::string owner;
        std::string name;
        // Only whether the cache knows the selected key matters here; the two names are not used
        // further.
        snapshot = _ui_spy_cache_names(_ui_spy_live_key(selected[0].c_str()), &owner, &name) == 0;
    }
    _ui_spy_set_int(device, "component_highlight", "Visible", component ? 1 : 0);
    _ui_spy_set_int(device, "snapshot", "Visible", component ? 1 : 0);
    // The || binds tighter than the ?:, so either flag alone shows the entry.
    _ui_spy_set_int(device, "collect_state", "Visible", component || snapshot ? 1 : 0);
    return 0;
}

ui_spy_state* menu_state(intptr_t data)
{
    // The data is the raw pointer registered by _ui_spy_bind_menus, so the state must outlive
    // these callbacks.
    return reinterpret_cast<ui_spy_state*>(data);
}

int on_find(intptr_t data, intptr_t)
{
    return _ui_spy_find_cb(menu_state(data));
}

int on_find_text(intptr_t data, intptr_t)
{
    return _ui_spy_find_text_cb(menu_state(data));
}

int on_highlight(intptr_t data, intptr_t)
{
    return _ui_spy_highlight_cb(menu_state(data));
}

int on_snapshot(intptr_t data, intptr_t)
{
    return _ui_spy_snapshot_cb(menu_state(data));
}

int on_collect_state(intptr_t data, intptr_t)
{
    // Passes the current component on to the collector, while on_collector opens it with
    // DB_HANDLE_ERROR, that is, without one.
    return _ui_spy_collector_open(menu_state(data)->current);
}

int on_collector(intptr_t, intptr_t)
{
    return _ui_spy_collector_open(DB_HANDLE_ERROR);
}

int on_dump_mem(intptr_t, intptr_t)
{
    return _ui_spy_dump_mem_cb();
}

int on_show_focus(intptr_t, intptr_t)
{
    return _ui_spy_show_focus_cb();
}

} // namespace

std::string _ui_spy_scheme_of_item(const char* item, const char16_t* label, const char* remembered)
{
    // Item 0 ignores its label, which shows a style name, and answers the remembered scheme, or an
    // empty string when none was stored.
    if (item != nullptr && std::strcmp(item, "0") == 0)
        return remembered != nullptr ? remembered : "";
    std::string scheme;
    // The label doubles as the scheme name once its mnemonic marks are dropped: "&Blue" gives
    // "Blue". A label changed for display would therefore change the scheme that is set.
    for (char c : _ui_spy_narrow(label)) {
        if (c != '&')
            scheme += c;
    }
    return scheme;
}

void _ui_spy_bind_menus(ui_spy_state* state)
{
    const char* device = state->device.c_str();
    const intptr_t data = reinterpret_cast<intptr_t>(state);
    const spy_action_binding entries[] = {
        {"global_style", UI_ACTION_SELECT, on_global_style, data},
        {"db_menu", UI_ACTION_POPUP, on_db_menu_popup, data},
        {"find", UI_ACTION_ACTIVATE, on_find, data},
        {"find_text", UI_ACTION_ACTIVATE, on_find_text, data},
        {"component_highlight", UI_ACTION_ACTIVATE, on_highlight, data},
        {"snapshot", UI_ACTION_ACTIVATE, on_snapshot, data},
        {"collect_state", UI_ACTION_ACTIVATE, on_collect_state, data},
        {"dump_mem", UI_ACTION_ACTIVATE, on_dump_mem, data},
        {"show_focus", UI_ACTION_ACTIVATE, on_show_focus, data},
        {"collector", UI_ACTION_ACTIVATE, on_collector, data},
    };
    _ui_spy_bind_actions(device, entries);
    // Item 0 is labelled with the name of style 0, or left blank when there is none.
    const char* base = _ui_style_get_name(0);
    const std::u16string label = _ui_spy_wide(base != nullptr ? base : "");
    const char* scheme = nullptr;
    char* copy = nullptr;
    if (ui_global_inquire(GLOBAL_COLOR_SCHEME, &scheme) == 0 && scheme != nullptr) {
        // Copied now, before the user can switch schemes, because item 0 must lead back to the
        // scheme in force at binding. The extra byte is for the terminating zero.
        copy = static_cast<char*>(getmem(std::strlen(scheme) + 1));
        if (copy != nullptr)
            std::strcpy(copy, scheme);
    }
    // On success item 0 holds the only pointer to the copy and keeps it until release; on failure
    // nothing else refers to it, so it is freed at once.
    if (ui_do_operation(device, "global_style", OP_ITEM_INDEX_MODIFY, 0, _ui_spy_attr_id("Label"), label.c_str(),
                        _ui_spy_attr_id("_UserData"), copy) != 0)
        freemem(copy);
}

void _ui_spy_release_views(ui_spy_state* state)
{
    const char* device = state->device.c_str();
    _ui_spy_forget_links(device);
    // The pointer is fetched before the attribute is set to null, as it could not be found
    // afterwards.
    char* copy = remembered_scheme(device);
    (void)ui_do_operation(device, "global_style", OP_ITEM_INDEX_MODIFY, 0, _ui_spy_attr_id("_UserData"), nullptr);
    // Freed last, once the item has been told to drop the pointer, so that a later read of item 0
    // does not meet released memory.
    freemem(copy);
}
