// The hosting of child components at free positions that DrawingArea and
// NakedWindow share: adding, deleting and reparenting children, their
// nursery views, the stacking order, placement with attachments, and the
// deferred changes of a host whose _Redraw is off. A host kind describes
// what differs in one record. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"

struct ui_view;
struct ui_view_event;
struct ui_view_handler_table;

namespace freepos {

// What differs between the host kinds.
struct host_kind {
    const char* name;              // "DrawingArea"
    const char* operation_caller;  // the do-operation's name in reports
    const char* inquire_caller;    // the inquiry's
    const char* destroy_caller;    // the child destruction's
    const char* reparent_caller;   // the reparent step's
    // The content area children are placed in, in device pixels.
    ui_size (*content_size)(db_handle host);
    // Whether every child gets a nursery view (not only leaves and cascades).
    bool (*every_child_nursery)(db_handle host);
    // Realises the host on demand (views, buffer): 0, or -1.
    int (*realize)(db_handle host);
    // Platform slots: a nursery view named after the child, its
    // destruction, the placement of a view after a sibling.
    ui_view* (*create_nursery)(db_handle host, const char* name);
    int (*drop_nursery)(db_handle host, ui_view* view);
    int (*place_view)(db_handle host, ui_view* view, ui_view* sibling, const ui_rect* rectangle);
    // Moves and resizes wait in _ChildChanged while the host's _Redraw is off.
    bool defers_changes;
    // A reparent writes the placement attributes of the list to the child first.
    bool reparent_placement_first;
};

// Bits of a deferred change recorded in _ChildChanged.
inline constexpr int32_t CHANGED_MOVE = 0x1000000;
inline constexpr int32_t CHANGED_RESIZE = 0x2000000;
inline constexpr int32_t CHANGED_POSITION_MASK = 0xFFFFFF;

// 1 for a child that is not a container, or a CascadeButton.
[[nodiscard]] int is_leaf_or_cascade(db_handle child);
// Leaves the child unplaced (no position, no size) until the host places
// it; unplace_children does so for every child but the private ones.
void unplace_child(db_handle child);
void unplace_children(db_handle host);
// With the host's SizeByContents: grows the preferred and least content
// sizes to hold every child's initial and minimum size with its offsets
// (UseOffsets; a child without one takes the host's, negative ones none).
void grow_to_children(db_handle host, ui_size* preferred, ui_size* least);
// The child's position among the host's database subkeys, -1.
[[nodiscard]] int32_t subkey_position(db_handle host, db_handle child);

// ---- Operations (arguments as the operation's 8-byte slots) ----------------------------------
int add_component(const host_kind& kind, db_handle host, const ui_attr_slot* arguments);
int delete_component(const host_kind& kind, db_handle host, const ui_attr_slot* arguments);
int reparent_component(const host_kind& kind, db_handle host, const ui_attr_slot* arguments);
// Takes the named child out of the host (deleting it with the flag): its
// nursery view goes, later ones move down, it leaves the stacking list.
int destroy_child(const host_kind& kind, db_handle host, const char* name, bool delete_child);

// ---- Instance slots ---------------------------------------------------------------------------
int get_nursery(const host_kind& kind, db_handle host, db_handle child, void** nursery);
int child_resized(const host_kind& kind, db_handle host, db_handle child);
int child_reposition(const host_kind& kind, db_handle child, const ui_point* position);
int child_resize(const host_kind& kind, db_handle child, const ui_size* size);
// Placement of a child at a rectangle (size_changed: a resize).
int place_child(const host_kind& kind, db_handle host, db_handle child, ui_rect rectangle, bool size_changed);
// The attachment layout of a resize (UseAttachments).
void attachment_layout(const host_kind& kind, db_handle host);
// Places the children: only those still unplaced, or those not marked
// resized or not realised.
void place_unplaced_children(const host_kind& kind, db_handle host);
void place_children(const host_kind& kind, db_handle host);
// Unrealises every child, destroys the nursery views and empties the
// stacking list.
void unrealize_children(const host_kind& kind, db_handle host);

// The instance slots of a kind's method table, over its host record.
template <const host_kind& Kind>
struct hosting_slots {
    static int get_child_nursery(db_handle host, db_handle child, void** nursery)
    {
        return get_nursery(Kind, host, child, nursery);
    }
    static int child_resized(db_handle host, db_handle child) { return freepos::child_resized(Kind, host, child); }
    static int child_reposition(db_handle child, const ui_point* position)
    {
        return freepos::child_reposition(Kind, child, position);
    }
    static int child_resize(db_handle child, const ui_size* size) { return freepos::child_resize(Kind, child, size); }
    static int pre_reparent_child(db_handle host, db_handle child)
    {
        return destroy_child(Kind, host, db_key_name(child), false);
    }
};

// ---- What the host kinds answer alike (freepos_host.cpp) --------------------------------------
// Adding, deleting and reparenting a child: true, with the operation's
// result, when the operation is one of them.
bool hosting_operation(const host_kind& kind, db_handle host, int32_t operation, const ui_attr_slot* arguments,
                       int* result);
// Trail playback: a drag (arguments: the action, the dragged item) records
// the item; a pointer action moves the pointer to the recorded position
// (_CursorPos) plus offset and enters popup help, and a press or release
// waits for the playback delay. The host is shown first.
void replay_drag(db_handle host, const ui_attr_slot* arguments);
void replay_pointer(db_handle host, ui_point offset, bool press_or_release);

// The reports of an inquiry under the kind's name (formats take the
// caller, the attribute's name and the path): -1.
inline constexpr const char* INQUIRE_NULL_ARGUMENT =
    "%s - NULL argument found inquiring attribute: %s, for component: %s";
inline constexpr const char* INQUIRE_FAILED = "%s - failed to inquire attribute: %s, of component: %s";
int report_inquire(const host_kind& kind, const char* format, db_handle host, int32_t attribute);
// The inquiry after the kind's own steps: Rectangle as a copy (refused
// until it is set), DragItem only with a place to write it, everything
// through the generic class. 0, or -1 after the report.
int inquire(const host_kind& kind, db_handle host, int32_t attribute, void* out, int32_t* count);
// Keeps a copy of the rectangle in _Rectangle (null: none): the modify's
// result, -1 when the copy cannot be made; *stored the copy kept.
int store_rectangle(db_handle host, const void* value, ui_rect** stored);

// The platform slots of the host record over a kind's row (Platform()
// gives it; a missing slot makes no view and does nothing); attribute
// changes reach the row only while the host is realized.
template <auto Platform>
ui_view* row_create_nursery(db_handle host, const char* name)
{
    return Platform().create_nursery != nullptr ? Platform().create_nursery(host, name) : nullptr;
}
template <auto Platform>
int row_drop_nursery(db_handle host, ui_view* view)
{
    return Platform().drop_nursery != nullptr ? Platform().drop_nursery(host, view) : 0;
}
template <auto Platform>
int row_place_view(db_handle host, ui_view* view, ui_view* sibling, const ui_rect* rectangle)
{
    return Platform().place_view != nullptr ? Platform().place_view(host, view, sibling, rectangle) : 0;
}
template <auto Platform>
int row_attribute_changed(db_handle host, int32_t attribute)
{
    if (_ui_krn_is_realized(host) != 1 || Platform().attribute_changed == nullptr)
        return 0;
    return Platform().attribute_changed(host, attribute);
}

// Nursery views: hidden children of the host's view (null: none made),
// filled with the host's BackgroundColor, shown once placed at a size.
ui_view* create_nursery_view(db_handle host, ui_view* parent);
int drop_nursery_view(db_handle host, ui_view* view);
int place_nursery_view(db_handle host, ui_view* view, ui_view* sibling, const ui_rect* rectangle);
// An event's position in the view's coordinates.
[[nodiscard]] ui_point view_point(ui_view* view, const ui_view_event* event);

// ---- Stacking -----------------------------------------------------------------------------------
// Takes the child out of the stacking list and, with insert, puts it back
// where AlwaysOnTop and AlwaysAbove want it: the entry just above it, or
// DB_HANDLE_ERROR at the top.
db_handle restack(db_handle host, db_handle child, bool insert);
// The stacking list, top-most first (a count and the host's own array).
[[nodiscard]] int32_t stacking_list(db_handle host, const db_handle** entries);

// ---- Drawing ------------------------------------------------------------------------------------
// Draws every child of the stacking list, bottom to top, that is Visible,
// has a size and overlaps area, into gfx (whose origin is the canvas's
// at offset).
void draw_children(db_handle host, ui_gfx* gfx, const ui_point& offset, const ui_rect& area);

} // namespace freepos
