// This module implements the hosting of child components at positions the
// application sets, shared by DrawingArea and NakedWindow: run-time adding,
// deleting and reparenting of children, a nursery view per leaf child, the
// stacking order with AlwaysOnTop and AlwaysAbove, placement with the
// host's attachments and offsets, and the deferred changes of a host that
// waits for _Redraw. The host kind's record names what differs.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "ui/components/viewers/internal/drawarea_internal.h"
#include "ui/components/viewers/internal/freepos_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/platform/plat_view.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace drawarea;

namespace freepos_hosting {
namespace {

enum : int32_t {
    CLASS_CASCADE_BUTTON = 2,
};

bool redraw_off(db_handle component)
{
    return holds(component, ATTR_REDRAW) && !flag(component, ATTR_REDRAW);
}

bool is_nursery_child(const freepos::host_kind& kind, db_handle host, db_handle child)
{
    return freepos::is_leaf_or_cascade(child) == 1 || (kind.every_child_nursery != nullptr && kind.every_child_nursery(host));
}

// Grows the child view array to hold index (new elements null): false when
// memory fails.
bool grow_children(host_parts* parts, int32_t index)
{
    if (index < parts->child_capacity)
        return true;
    const int32_t capacity = std::max(index + 1, parts->child_capacity * 2);
    auto* grown = static_cast<ui_view**>(getmem(static_cast<size_t>(capacity) * sizeof(ui_view*)));
    if (grown == nullptr)
        return false;
    std::fill(grown, grown + capacity, nullptr);
    if (parts->children != nullptr)
        std::copy(parts->children, parts->children + parts->child_capacity, grown);
    freemem(parts->children);
    parts->children = grown;
    parts->child_capacity = capacity;
    return true;
}

bool insert_stack_entry(host_parts* parts, int32_t at, db_handle child)
{
    if (parts->stack_count == parts->stack_capacity) {
        const int32_t capacity = std::max(8, parts->stack_capacity * 2);
        auto* grown = static_cast<db_handle*>(getmem(static_cast<size_t>(capacity) * sizeof(db_handle)));
        if (grown == nullptr)
            return false;
        if (parts->stack != nullptr)
            std::copy(parts->stack, parts->stack + parts->stack_count, grown);
        freemem(parts->stack);
        parts->stack = grown;
        parts->stack_capacity = capacity;
    }
    std::copy_backward(parts->stack + at, parts->stack + parts->stack_count, parts->stack + parts->stack_count + 1);
    parts->stack[at] = child;
    ++parts->stack_count;
    return true;
}

void remove_stack_entry(host_parts* parts, int32_t at)
{
    std::copy(parts->stack + at + 1, parts->stack + parts->stack_count, parts->stack + at);
    --parts->stack_count;
}

int32_t stack_index(const host_parts* parts, db_handle child)
{
    for (int32_t i = 0; i < parts->stack_count; ++i) {
        if (parts->stack[i] == child)
            return i;
    }
    return -1;
}

// The view standing for a child in its host: its nursery view, else its own outer view.
ui_view* child_view(const host_parts* parts, int32_t position, db_handle child)
{
    if (position >= 0 && position < parts->child_capacity && parts->children[position] != nullptr)
        return parts->children[position];
    const auto* own = holds(child, ATTR_CLASS_PARTS) ? static_cast<const ui_class_parts*>(ptr_or_null(child, ATTR_CLASS_PARTS))
                                                     : nullptr;
    return own != nullptr ? static_cast<ui_view*>(own->main_view) : nullptr;
}

// The offsets of a child in the host: the child's own, or the host's for
// a negative one (a negative host offset counts as 0), in device pixels;
// zero without UseOffsets.
drawarea::margins child_offsets(db_handle host, db_handle child)
{
    if (!flag(host, ATTR_USE_OFFSETS))
        return {0, 0, 0, 0};
    const auto offset = [&](int32_t attribute) {
        int32_t value = int_or(child, attribute, -1);
        if (value < 0)
            value = std::max(0, int_or(host, attribute, 0));
        return scale_position(host, value);
    };
    return {offset(ATTR_LEFT_OFFSET), offset(ATTR_TOP_OFFSET), offset(ATTR_RIGHT_OFFSET), offset(ATTR_BOTTOM_OFFSET)};
}

// The deferred changes of a NakedWindow child.
void record_change(db_handle host, db_handle child, int32_t bit)
{
    const int32_t position = freepos::subkey_position(host, child);
    if (position < 0)
        return;
    const int32_t entry = position | bit;
    const int32_t* entries = nullptr;
    const int32_t count = holds(host, ATTR_CHILD_CHANGED) ? _ui_attr_retrieve(host, ATTR_CHILD_CHANGED, &entries) : 0;
    for (int32_t i = 0; i < count && entries != nullptr; ++i) {
        if (entries[i] == entry)
            return;
    }
    (void)_ui_attr_insert_array(host, ATTR_CHILD_CHANGED, &entry, 1, std::max(count, 0));
}

// A deleted child's entries go; recorded positions above it move down.
void forget_changes(db_handle host, int32_t position)
{
    const int32_t* entries = nullptr;
    const int32_t count = holds(host, ATTR_CHILD_CHANGED) ? _ui_attr_retrieve(host, ATTR_CHILD_CHANGED, &entries) : 0;
    if (count <= 0 || entries == nullptr)
        return;
    auto* kept = static_cast<int32_t*>(getmem(static_cast<size_t>(count) * sizeof(int32_t)));
    if (kept == nullptr)
        return;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = entries[i] & freepos::CHANGED_POSITION_MASK;
        if (at == position)
            continue;
        kept[n++] = at > position ? entries[i] - 1 : entries[i];
    }
    (void)_ui_attr_modify(host, ATTR_CHILD_CHANGED, n > 0 ? kept : nullptr, n);
    freemem(kept);
}

// The current rectangle of a child; an unset size is its natural one.
ui_rect current_rect(db_handle child)
{
    ui_rect rect = {int_or(child, ATTR_X, NO_POSITION), int_or(child, ATTR_Y, NO_POSITION),
                    int_or(child, ATTR_WIDTH, -1), int_or(child, ATTR_HEIGHT, -1)};
    if (rect.width < 0)
        rect.width = int_or(child, ATTR_INIT_WIDTH, -1);
    if (rect.height < 0)
        rect.height = int_or(child, ATTR_INIT_HEIGHT, -1);
    return rect;
}

// Attributes a NakedWindow writes to a joining child before its list.
constexpr int32_t s_placement_attrs[] = {ATTR_ATTACH_LEFT,  ATTR_ATTACH_RIGHT,   ATTR_ATTACH_TOP,
                                         ATTR_ATTACH_BOTTOM, ATTR_TOP_OFFSET,    ATTR_BOTTOM_OFFSET,
                                         ATTR_LEFT_OFFSET,  ATTR_RIGHT_OFFSET,   ATTR_ALWAYS_ON_TOP,
                                         ATTR_ALWAYS_ABOVE};

int write_placement_attrs(const freepos::host_kind& kind, db_handle child, const ui_attr_slot* list)
{
    char caller[64];
    (void)std::snprintf(caller, sizeof caller, "%s ReparentComponent", kind.name);
    const ui_attr_slot* cursor = list;
    int error = 0;
    for (;;) {
        const ui_attr_slot* at = cursor;
        const int32_t attribute = _ui_krn_next_attr(caller, child, &cursor, &error);
        if (attribute == 0)
            return error;
        const bool placement = std::find(std::begin(s_placement_attrs), std::end(s_placement_attrs), attribute) !=
                               std::end(s_placement_attrs);
        if (!placement)
            continue;
        const ui_attr_slot pair[] = {at[0], at[1], 0};
        if (_ui_krn_appl_vmodify(child, 0, pair) == -1)
            return -1;
    }
}

} // namespace
} // namespace freepos_hosting

using namespace freepos_hosting;

namespace freepos {

int is_leaf_or_cascade(db_handle child)
{
    return _ui_krn_is_container_class(child) != 1 || _ui_krn_get_class_id(child) == CLASS_CASCADE_BUTTON ? 1 : 0;
}

int32_t subkey_position(db_handle host, db_handle child)
{
    int32_t index = 0;
    for (db_handle key = db_first_subkey(host); key != DB_HANDLE_ERROR; key = db_next_subkey(host, key), ++index) {
        if (key == child)
            return index;
    }
    return -1;
}

int32_t stacking_list(db_handle host, const db_handle** entries)
{
    const host_parts* parts = area_parts_of(host);
    *entries = parts != nullptr ? parts->stack : nullptr;
    return parts != nullptr ? parts->stack_count : 0;
}

db_handle restack(db_handle host, db_handle child, bool insert)
{
    host_parts* parts = area_parts_of(host);
    if (parts == nullptr)
        return DB_HANDLE_ERROR;
    if (const int32_t at = stack_index(parts, child); at >= 0)
        remove_stack_entry(parts, at);
    if (!insert)
        return DB_HANDLE_ERROR;
    int32_t at = 0;
    if (!flag(child, ATTR_ALWAYS_ON_TOP)) {
        while (at < parts->stack_count && flag(parts->stack[at], ATTR_ALWAYS_ON_TOP))
            ++at;
    }
    if (!insert_stack_entry(parts, at, child))
        return DB_HANDLE_ERROR;
    // Each entry naming a sibling above it as AlwaysAbove moves directly above that sibling.
    const db_handle device = _ui_krn_get_device(host);
    for (int32_t i = parts->stack_count - 1; i >= 0; --i) {
        const db_handle entry = parts->stack[i];
        const char* above = holds(entry, ATTR_ALWAYS_ABOVE)
                                ? static_cast<const char*>(_ui_attr_retrieve_ptr(entry, ATTR_ALWAYS_ABOVE))
                                : nullptr;
        if (above == nullptr || above[0] == 0)
            continue;
        const db_handle sibling = krn_find_in_device_hash(device, above);
        if (sibling == DB_HANDLE_ERROR || sibling == entry || _ui_krn_get_db_parent(sibling) != host)
            continue;
        const int32_t target = stack_index(parts, sibling);
        if (target < 0 || target >= i)
            continue;
        remove_stack_entry(parts, i);
        (void)insert_stack_entry(parts, target, entry);
    }
    const int32_t now = stack_index(parts, child);
    return now > 0 ? parts->stack[now - 1] : DB_HANDLE_ERROR;
}

int get_nursery(const host_kind& kind, db_handle host, db_handle child, void** nursery)
{
    *nursery = nullptr;
    if (kind.realize(host) == -1)
        return -1;
    host_parts* parts = area_parts_of(host);
    if (parts == nullptr)
        return -1;
    const int32_t position = child != DB_HANDLE_ERROR ? subkey_position(host, child) : -1;
    if (position < 0 || !is_nursery_child(kind, host, child)) {
        *nursery = parts->base.nursery;
        return 0;
    }
    if (!grow_children(parts, position))
        return -1;
    if (parts->children[position] == nullptr && kind.create_nursery != nullptr)
        parts->children[position] = kind.create_nursery(host, _ui_krn_get_name(child));
    *nursery = parts->children[position];
    return *nursery != nullptr ? 0 : -1;
}

int place_child(const host_kind& kind, db_handle host, db_handle child, ui_rect rect, bool size_changed)
{
    const bool nursery_child = is_nursery_child(kind, host, child);
    if (rect.width >= 0 && rect.height >= 0 && flag(host, ATTR_USE_ATTACHMENTS)) {
        const ui_size content = kind.content_size(host);
        const drawarea::margins offsets = child_offsets(host, child);
        const bool left = flag(child, ATTR_ATTACH_LEFT);
        const bool right = flag(child, ATTR_ATTACH_RIGHT);
        if (left && right) {
            const int32_t width = content.width - offsets.right - offsets.left;
            if (width >= 0 && width >= int_or(child, ATTR_MIN_WIDTH, 0) && (size_changed || width != rect.width)) {
                rect.width = width;
                size_changed = true;
            }
        }
        if (left)
            rect.x = offsets.left;
        else if (right)
            rect.x = content.width - offsets.right - rect.width;
        const bool top = flag(child, ATTR_ATTACH_TOP);
        const bool bottom = flag(child, ATTR_ATTACH_BOTTOM);
        if (top && bottom) {
            const int32_t height = content.height - offsets.bottom - offsets.top;
            if (height >= 0 && height >= int_or(child, ATTR_MIN_HEIGHT, 0) &&
                (size_changed || height != rect.height)) {
                rect.height = height;
                size_changed = true;
            }
        }
        if (top)
            rect.y = offsets.top;
        else if (bottom)
            rect.y = content.height - offsets.bottom - rect.height;
    }
    const bool unplaced = rect.x == NO_POSITION || rect.y == NO_POSITION;
    ui_rect geometry = rect;
    if (nursery_child) {
        const ui_size content = kind.content_size(host);
        const ui_rect visible = {0, 0, content.width, content.height};
        if (!unplaced && _ui_child_can_be_resized(host, &visible, child, &rect) == 0)
            return 0;
        geometry.x = 0;
        geometry.y = 0;
    } else if (unplaced) {
        geometry.x = 0;
        geometry.y = int_or(host, ATTR_HEIGHT, 0);
    }
    if (is_managed(host)) {
        if (size_changed || !is_realized(child)) {
            if (geometry.width >= 0 && geometry.height >= 0)
                (void)_ui_krn_resize(child, &geometry);
        } else if (_ui_krn_is_resized(child) == 1) {
            const ui_point position = {geometry.x, geometry.y};
            (void)_ui_krn_reposition(child, &position);
        }
    } else if (size_changed) {
        (void)_ui_attr_modify_int(child, ATTR_WIDTH, rect.width);
        (void)_ui_attr_modify_int(child, ATTR_HEIGHT, rect.height);
        (void)_ui_attr_modify_int(child, ATTR_RESIZED, 0);
    }
    (void)_ui_attr_modify_int(child, ATTR_X, rect.x);
    (void)_ui_attr_modify_int(child, ATTR_Y, rect.y);
    rect.width = int_or(child, ATTR_WIDTH, rect.width);
    rect.height = int_or(child, ATTR_HEIGHT, rect.height);
    host_parts* parts = area_parts_of(host);
    if (parts == nullptr || !is_realized(host) || kind.place_view == nullptr)
        return 0;
    const int32_t position = subkey_position(host, child);
    ui_view* view = child_view(parts, position, child);
    if (view == nullptr)
        return 0;
    ui_rect placed = rect;
    if (unplaced)
        placed = {0, 0, 0, 0};
    else if (placed.width < 0 || placed.height < 0 || (holds(child, ATTR_VISIBLE) && !flag(child, ATTR_VISIBLE)))
        placed.width = placed.height = 0;
    const db_handle above = restack(host, child, true);
    ui_view* sibling = nullptr;
    if (above != DB_HANDLE_ERROR)
        sibling = child_view(parts, subkey_position(host, above), above);
    return kind.place_view(host, view, sibling, nursery_child ? &placed : nullptr);
}

int child_resized(const host_kind& kind, db_handle host, db_handle child)
{
    if (child == DB_HANDLE_ERROR || is_private(child))
        return 0;
    (void)_ui_attr_modify_int(child, ATTR_RESIZED, 0);
    if (_ui_krn_action_supported(child, UI_ACTION_CHILD_RESIZE) == 1 &&
        _ui_krn_action_is_set(child, UI_ACTION_CHILD_RESIZE) == 1)
        (void)_ui_krn_process_action(child, UI_ACTION_CHILD_RESIZE);
    if (_ui_krn_is_resized(host) != 1)
        return 0;
    return place_child(kind, host, child, current_rect(child), true);
}

int child_reposition(const host_kind& kind, db_handle child, const ui_point* position)
{
    const db_handle host = _ui_krn_get_parent(child);
    if (kind.defers_changes && redraw_off(host)) {
        (void)_ui_attr_modify_int(child, ATTR_X, position->x);
        (void)_ui_attr_modify_int(child, ATTR_Y, position->y);
        record_change(host, child, CHANGED_MOVE);
        return 0;
    }
    const ui_rect rect = {position->x, position->y, int_or(child, ATTR_WIDTH, -1), int_or(child, ATTR_HEIGHT, -1)};
    return place_child(kind, host, child, rect, false);
}

int child_resize(const host_kind& kind, db_handle child, const ui_size* size)
{
    const db_handle host = _ui_krn_get_parent(child);
    if (kind.defers_changes && redraw_off(host)) {
        (void)_ui_attr_modify_int(child, ATTR_WIDTH, size->width);
        (void)_ui_attr_modify_int(child, ATTR_HEIGHT, size->height);
        record_change(host, child, CHANGED_RESIZE);
        return 0;
    }
    const ui_rect rect = {int_or(child, ATTR_X, NO_POSITION), int_or(child, ATTR_Y, NO_POSITION), size->width,
                          size->height};
    return place_child(kind, host, child, rect, true);
}

void attachment_layout(const host_kind& kind, db_handle host)
{
    const ui_size content = kind.content_size(host);
    for (db_handle child = db_first_subkey(host); child != DB_HANDLE_ERROR; child = db_next_subkey(host, child)) {
        if (is_private(child))
            continue;
        const drawarea::margins offsets = child_offsets(host, child);
        bool changed = false;
        const auto set = [&](int32_t attribute, int32_t value) {
            if (int_or(child, attribute, value) == value)
                return;
            (void)_ui_attr_modify_int(child, attribute, value);
            changed = true;
        };
        const bool left = flag(child, ATTR_ATTACH_LEFT);
        const bool right = flag(child, ATTR_ATTACH_RIGHT);
        if (left && right) {
            const int32_t width = content.width - offsets.right - offsets.left;
            if (width >= int_or(child, ATTR_MIN_WIDTH, 0))
                set(ATTR_WIDTH, width);
        }
        if (left)
            set(ATTR_X, offsets.left);
        else if (right)
            set(ATTR_X, content.width - offsets.right - int_or(child, ATTR_WIDTH, 0));
        const bool top = flag(child, ATTR_ATTACH_TOP);
        const bool bottom = flag(child, ATTR_ATTACH_BOTTOM);
        if (top && bottom) {
            const int32_t height = content.height - offsets.bottom - offsets.top;
            if (height >= int_or(child, ATTR_MIN_HEIGHT, 0))
                set(ATTR_HEIGHT, height);
        }
        if (top)
            set(ATTR_Y, offsets.top);
        else if (bottom)
            set(ATTR_Y, content.height - offsets.bottom - int_or(child, ATTR_HEIGHT, 0));
        if (changed)
            (void)_ui_attr_modify_int(child, ATTR_RESIZED, 0);
    }
}

void place_unplaced_children(const host_kind& kind, db_handle host)
{
    for (db_handle child = db_first_subkey(host); child != DB_HANDLE_ERROR; child = db_next_subkey(host, child)) {
        if (is_private(child) || !is_realized(child))
            continue;
        const ui_rect rect = current_rect(child);
        if (rect.x == NO_POSITION || rect.y == NO_POSITION)
            (void)place_child(kind, host, child, rect, false);
    }
}

void place_children(const host_kind& kind, db_handle host)
{
    for (db_handle child = db_first_subkey(host); child != DB_HANDLE_ERROR; child = db_next_subkey(host, child)) {
        if (is_private(child) || (_ui_krn_is_resized(child) == 1 && is_realized(child)))
            continue;
        (void)place_child(kind, host, child, current_rect(child), true);
    }
}

void unrealize_children(const host_kind& kind, db_handle host)
{
    for (db_handle child = db_first_subkey(host); child != DB_HANDLE_ERROR; child = db_next_subkey(host, child))
        (void)_ui_krn_unrealize(child);
    host_parts* parts = area_parts_of(host);
    if (parts == nullptr)
        return;
    for (int32_t i = 0; i < parts->child_capacity; ++i) {
        if (parts->children[i] != nullptr && kind.drop_nursery != nullptr)
            (void)kind.drop_nursery(host, parts->children[i]);
        parts->children[i] = nullptr;
    }
    parts->stack_count = 0;
}

int destroy_child(const host_kind& kind, db_handle host, const char* name, bool delete_child)
{
    const db_handle child = krn_find_in_device_hash(_ui_krn_get_device(host), name);
    if (child == DB_HANDLE_ERROR || _ui_krn_get_db_parent(child) != host) {
        uimsg_error(UIMSG_APPLICATION, "%s DeleteComponent: Could not find component named <%s>", kind.name, name);
        return -1;
    }
    const int32_t position = subkey_position(host, child);
    (void)restack(host, child, false);
    if (delete_child && _ui_krn_delete_component_by_handle(host, child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to destroy component instance of %s under %s", kind.destroy_caller,
                    name, path(host));
        return -1;
    }
    if (kind.defers_changes)
        forget_changes(host, position);
    host_parts* parts = area_parts_of(host);
    if (parts == nullptr || position < 0 || position >= parts->child_capacity)
        return 0;
    if (parts->children[position] != nullptr && kind.drop_nursery != nullptr)
        (void)kind.drop_nursery(host, parts->children[position]);
    std::copy(parts->children + position + 1, parts->children + parts->child_capacity, parts->children + position);
    parts->children[parts->child_capacity - 1] = nullptr;
    return 0;
}

void unplace_child(db_handle child)
{
    (void)_ui_attr_modify_int(child, ATTR_X, NO_POSITION);
    (void)_ui_attr_modify_int(child, ATTR_Y, NO_POSITION);
    (void)_ui_attr_modify_int(child, ATTR_WIDTH, -1);
    (void)_ui_attr_modify_int(child, ATTR_HEIGHT, -1);
}

void unplace_children(db_handle host)
{
    for (db_handle child = db_first_subkey(host); child != DB_HANDLE_ERROR; child = db_next_subkey(host, child)) {
        if (!is_private(child))
            unplace_child(child);
    }
}

void grow_to_children(db_handle host, ui_size* preferred, ui_size* least)
{
    if (!flag(host, ATTR_SIZE_BY_CONTENTS))
        return;
    const bool offsets = flag(host, ATTR_USE_OFFSETS);
    const auto offset = [&](db_handle child, int32_t attribute) {
        if (!offsets)
            return 0;
        int32_t value = int_or(child, attribute, -1);
        if (value < 0)
            value = std::max(0, int_or(host, attribute, 0));
        return scale_position(host, value);
    };
    for (db_handle child = db_last_subkey(host); child != DB_HANDLE_ERROR; child = db_prev_subkey(host, child)) {
        if (is_private(child))
            continue;
        const int32_t horizontal = offset(child, ATTR_LEFT_OFFSET) + offset(child, ATTR_RIGHT_OFFSET);
        const int32_t vertical = offset(child, ATTR_TOP_OFFSET) + offset(child, ATTR_BOTTOM_OFFSET);
        if (const int32_t w = int_or(child, ATTR_INIT_WIDTH, -1); w >= 0)
            preferred->width = std::max(preferred->width, horizontal + w);
        if (const int32_t h = int_or(child, ATTR_INIT_HEIGHT, -1); h >= 0)
            preferred->height = std::max(preferred->height, vertical + h);
        if (const int32_t w = int_or(child, ATTR_MIN_WIDTH, -1); w >= 0)
            least->width = std::max(least->width, horizontal + w);
        if (const int32_t h = int_or(child, ATTR_MIN_HEIGHT, -1); h >= 0)
            least->height = std::max(least->height, vertical + h);
    }
}

int add_component(const host_kind& kind, db_handle host, const ui_attr_slot* arguments)
{
    const char* name = text_arg(arguments[0]);
    const auto klass = static_cast<intptr_t>(arguments[1]);
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s AddComponent: New component name is NULL", kind.name);
        return -1;
    }
    if (klass == 0) {
        uimsg_error(UIMSG_APPLICATION, "%s AddComponent: New component class is NULL", kind.name);
        return -1;
    }
    const db_handle child = _ui_krn_vcreate_child_component(host, name, klass, arguments + 2);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new %s instance under %s for %s", kind.operation_caller,
                    _ui_krn_class_name(klass), path(host), name);
        return -1;
    }
    unplace_child(child);
    if (!is_managed(host))
        return 0;
    if (_ui_krn_manage_sub_tree(child) == -1)
        return -1;
    if (!redraw_off(child))
        (void)child_resized(kind, host, child);
    return 0;
}

int delete_component(const host_kind& kind, db_handle host, const ui_attr_slot* arguments)
{
    const char* name = text_arg(arguments[0]);
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s DeleteComponent: Component name is NULL", kind.name);
        return -1;
    }
    if (destroy_child(kind, host, name, true) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to destroy component instance of %s under %s",
                    kind.operation_caller, name, path(host));
        return -1;
    }
    return 0;
}

int reparent_component(const host_kind& kind, db_handle host, const ui_attr_slot* arguments)
{
    const char* name = text_arg(arguments[0]);
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s ReparentComponent: Component name is NULL", kind.name);
        return -1;
    }
    char prefix[64];
    (void)std::snprintf(prefix, sizeof prefix, "%s ReparentComponent", kind.name);
    const db_handle child = krn_find_in_device_hash(_ui_krn_get_device(host), name);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s: Could not find component named <%s>", prefix, name);
        return -1;
    }
    const db_handle old_parent = _ui_krn_get_db_parent(child);
    if (old_parent == host)
        return 0;
    if (_ui_krn_child_allowed(krn_get_class_id(host), krn_get_class_id(child)) != 1) {
        uimsg_error(UIMSG_APPLICATION, "%s: Component <%s> of class <%s> not allowed as child of %s <%s>", prefix,
                    path(child), krn_get_type_name(child), kind.name, path(host));
        return 0;
    }
    int result = _ui_krn_pre_reparent(child, old_parent);
    if (result != -1 && kind.reparent_placement_first)
        result = write_placement_attrs(kind, child, arguments + 1);
    if (result != -1 && _ui_krn_reparent(child, host) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to reparent <%s> to %s <%s>", kind.reparent_caller,
                    krn_get_type_name(child), kind.name, path(host));
        result = -1;
    }
    if (result != -1 && _ui_krn_appl_vmodify(child, 0, arguments + 1) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify attributes of new %s", kind.reparent_caller,
                    krn_get_type_name(child));
        result = -1;
    }
    if (result != -1)
        result = _ui_krn_post_reparent(child, host);
    if (result == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to reparent component instance of %s under %s",
                    kind.operation_caller, name, path(host));
        return -1;
    }
    if (!is_managed(host))
        return 0;
    if (!is_managed(child) && _ui_krn_manage_sub_tree(child) == -1)
        return -1;
    if (!redraw_off(child))
        (void)child_resized(kind, host, child);
    return 0;
}

void draw_children(db_handle host, ui_gfx* gfx, const ui_point& offset, const ui_rect& area)
{
    const db_handle* entries = nullptr;
    const int32_t count = stacking_list(host, &entries);
    for (int32_t i = count - 1; i >= 0; --i) {
        const db_handle child = entries[i];
        if (holds(child, ATTR_VISIBLE) && !flag(child, ATTR_VISIBLE))
            continue;
        const ui_rect rect = {int_or(child, ATTR_X, NO_POSITION) + offset.x, int_or(child, ATTR_Y, NO_POSITION) + offset.y,
                              int_or(child, ATTR_WIDTH, 0), int_or(child, ATTR_HEIGHT, 0)};
        if (rect.width <= 0 || rect.height <= 0 || rect.x - offset.x == NO_POSITION)
            continue;
        if (rect.x >= area.x + area.width || rect.y >= area.y + area.height || rect.x + rect.width <= area.x ||
            rect.y + rect.height <= area.y)
            continue;
        // The child draws into a copy of its rectangle that holds what lies under it.
        ui_gfx copy{};
        if (_ui_gfx_open_offscreen(gfx, rect.width, rect.height, &copy) != 0) {
            (void)_ui_gfx_close_memory(&copy);
            continue;
        }
        (void)_ui_gfx_copy_area(&copy, 0, 0, rect.width, rect.height, gfx, rect.x, rect.y, UI_GFX_ROP_COPY);
        const ui_rect inner = {0, 0, rect.width, rect.height};
        (void)_ui_krn_draw_foreground(child, &inner, &copy);
        (void)_ui_gfx_copy_area(gfx, rect.x, rect.y, rect.width, rect.height, &copy, 0, 0, UI_GFX_ROP_COPY);
        (void)_ui_gfx_close_memory(&copy);
    }
}

} // namespace freepos
