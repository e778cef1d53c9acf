// The keys the tool adds for the loaded styles, rebuilt from the style
// manager whenever the tree lists them, so that they never go stale.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_views.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Keeps a three-level key tree below UI_STYLES: styles, the parts each style defines, and the
// states of each part. A key stores its kind and its index as two integer values, and the indexes
// of its ancestors complete the style, part and state it stands for. Refreshing a key deletes its
// children and lists that one level anew; forgetting it leaves a single placeholder in their
// place. Both check first that the key belongs to this tree, so other keys keep their children.
constexpr const char* kStylesName = "UI_STYLES";
// This subkey carries no kind or index value, so kind_of returns -1 for it and it is never taken
// for a style, part or state.
constexpr const char* kPlaceholder = "child";
constexpr int32_t kKindValue = 0;
constexpr int32_t kIndexValue = 1;

bool read_int(db_handle key, int32_t name, int32_t* out)
{
    return _ui_spy_read_int(key, name, out);
}

bool is_styles_key(db_handle key)
{
    // Name and parent must both match, so a key called UI_STYLES elsewhere in the database is not
    // taken for this one.
    const char* name = db_key_name(key);
    return name != nullptr && std::strcmp(name, kStylesName) == 0 &&
           db_parent_key(key) == _ui_spy_live_key(_ui_spy_root_path(3));
}

// The kind of one of the tool's keys below UI_STYLES, or -1.
int32_t kind_of(db_handle key)
{
    int32_t kind = -1;
    int32_t index = -1;
    // A key lacking either value was not made by add_child.
    if (!read_int(key, kKindValue, &kind) || !read_int(key, kIndexValue, &index))
        return -1;
    // The stored kind is checked against the depth: a key of kind k must lie k + 1 levels below
    // UI_STYLES. For kind 2 the climb starts at the parent and goes up two more levels. This
    // rejects foreign keys that happen to hold values 0 and 1.
    db_handle above = db_parent_key(key);
    for (int32_t level = kind; level > 0 && above != DB_HANDLE_ERROR; --level)
        above = db_parent_key(above);
    return above != DB_HANDLE_ERROR && is_styles_key(above) ? kind : -1;
}

void delete_children(db_handle key)
{
    // The handles are gathered first because the walk needs the current child to find the next
    // one, and a deleted child could not serve for that.
    std::vector<db_handle> children;
    for (db_handle child = db_first_subkey(key); child != DB_HANDLE_ERROR; child = db_next_subkey(key, child))
        children.push_back(child);
    for (db_handle child : children)
        (void)db_del_key(child);
}

db_handle add_child(db_handle parent, const char* name, int32_t kind, int32_t index, bool placeholder)
{
    // A slash separates the levels of a path, so a name containing one could not be addressed as a
    // single key.
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr)
        return DB_HANDLE_ERROR;
    const db_handle key = db_add_subkey(parent, name, DB_KEYCLASS_PLAIN);
    if (key == DB_HANDLE_ERROR)
        return key;
    (void)db_add_value(key, kKindValue, DB_TYPE_INT32, db_int_data(kind), 0);
    (void)db_add_value(key, kIndexValue, DB_TYPE_INT32, db_int_data(index), 0);
    // The extra subkey makes the child count non-zero, which is what the tree view reads to show
    // that a key can be expanded.
    if (placeholder)
        (void)db_add_subkey(key, kPlaceholder, DB_KEYCLASS_PLAIN);
    return key;
}

void list_styles(db_handle key)
{
    char** names = nullptr;
    const int32_t count = _ui_style_list_names(&names);
    for (int32_t i = 0; i < count; ++i) {
        // The base style comes first and is not found by name: it is style 0,
        // shown by its layer's name.
        int32_t index = _ui_style_find(names[i]);
        const char* name = names[i];
        if (index < 0 && i == 0) {
            index = 0;
            name = _ui_style_get_name(0);
        }
        // A later name that the lookup does not find is left out; only the first one falls back to
        // index 0.
        if (name != nullptr && index >= 0)
            (void)add_child(key, name, SPY_STYLE_KIND_STYLE, index, true);
    }
    // Freed only after the loop, since the key names are taken straight from these strings. The
    // list itself goes last because it holds the pointers.
    for (int32_t i = 0; i < count; ++i)
        freemem(names[i]);
    freemem(names);
}

// True only if the style itself owns the part in this state, not when another style supplies it.
bool style_defines(int32_t style, int32_t part, int32_t state)
{
    return _ui_style_part_owner(style, part, state) == style;
}

void list_parts(db_handle key, int32_t style)
{
    for (int32_t part = 0; part < UI_STYLE_PART_COUNT; ++part) {
        for (int32_t state = 0; state < UI_STYLE_STATE_COUNT; ++state) {
            if (style_defines(style, part, state)) {
                (void)add_child(key, _ui_style_part_name(part), SPY_STYLE_KIND_PART, part, true);
                // One defined state is enough to list the part. Without the break, a part defined
                // in states 0 and 2 would be added twice.
                break;
            }
        }
    }
}

void list_states(db_handle key, int32_t style, int32_t part)
{
    for (int32_t state = 0; state < UI_STYLE_STATE_COUNT; ++state) {
        // States are the lowest level, so they get no placeholder and show no expander.
        if (style_defines(style, part, state))
            (void)add_child(key, _ui_style_state_name(part, state), SPY_STYLE_KIND_STATE, state, false);
    }
}

} // namespace

db_handle _ui_spy_styles_key()
{
    const db_handle kernel = _ui_spy_live_key(_ui_spy_root_path(3));
    if (kernel == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    // An existing key is returned with its children untouched, so repeated calls do not reset what
    // is listed below it.
    const db_handle found = db_subkey_by_name(kernel, kStylesName);
    if (found != DB_HANDLE_ERROR)
        return found;
    const db_handle made = db_add_subkey(kernel, kStylesName, DB_KEYCLASS_DIRECT);
    if (made != DB_HANDLE_ERROR)
        (void)db_add_subkey(made, kPlaceholder, DB_KEYCLASS_PLAIN);
    return made;
}

db_handle _ui_spy_refresh_key(db_handle key)
{
    int32_t style = -1;
    int32_t part = -1;
    int32_t state = -1;
    if (is_styles_key(key)) {
        // Deleting before listing also removes the placeholder and styles that are no longer
        // loaded. Handles to the old children must not be used afterwards.
        delete_children(key);
        list_styles(key);
    } else if (_ui_spy_style_key_info(key, &style, &part, &state) == 0) {
        // A state key matches neither branch below and is left as it is.
        const int32_t kind = kind_of(key);
        if (kind == SPY_STYLE_KIND_STYLE) {
            delete_children(key);
            list_parts(key, style);
        } else if (kind == SPY_STYLE_KIND_PART) {
            delete_children(key);
            list_states(key, style, part);
        }
    }
    // For any other key this is simply its first child, so callers can start each walk here.
    return db_first_subkey(key);
}

void _ui_spy_forget_key(db_handle key)
{
    int32_t style = -1;
    int32_t part = -1;
    int32_t state = -1;
    // State keys are excluded because a placeholder would make a leaf look expandable.
    const bool own = is_styles_key(key) || (_ui_spy_style_key_info(key, &style, &part, &state) == 0 &&
                                            kind_of(key) != SPY_STYLE_KIND_STATE);
    if (!own)
        return;
    delete_children(key);
    // The placeholder keeps the children marker of the node.
    (void)db_add_subkey(key, kPlaceholder, DB_KEYCLASS_PLAIN);
}

int _ui_spy_style_key_info(db_handle key, int32_t* style, int32_t* part, int32_t* state)
{
    *style = *part = *state = -1;
    // Handles that are not keys are sorted out before kind_of reads values from them.
    const int32_t kind = db_is_key_handle(key) != 0 ? kind_of(key) : -1;
    int32_t index = 0;
    if (kind < 0 || !read_int(key, kIndexValue, &index))
        return -1;
    const db_handle parent = db_parent_key(key);
    int32_t parent_index = 0;
    int32_t grandparent_index = 0;
    switch (kind) {
    case SPY_STYLE_KIND_STYLE:
        *style = index;
        *part = -1;
        *state = 0;
        return 0;
    case SPY_STYLE_KIND_PART:
        if (!read_int(parent, kIndexValue, &parent_index))
            return -1;
        *style = parent_index;
        *part = index;
        *state = 0;
        return 0;
    // A state key needs two ancestors: index 2 below part 5 of style 3 gives style 3, part 5,
    // state 2. The outputs are set only after both reads succeed, so on failure all three stay -1.
    default:
        if (!read_int(parent, kIndexValue, &parent_index) ||
            !read_int(db_parent_key(parent), kIndexValue, &grandparent_index))
            return -1;
        *style = grandparent_index;
        *part = parent_index;
        *state = index;
        return 0;
    }
}
