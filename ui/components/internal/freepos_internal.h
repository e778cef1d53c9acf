// The hosting of child components at free positions that DrawingArea and
// NakedWindow share: adding, deleting and reparenting children, their
// nursery views, the stacking order, placement with attachments, and the
// deferred changes of a host whose _Redraw is off. A host kind describes
// what differs in one record. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"

struct ui_view;

namespace freepos {

// What differs between the host kinds.
struct host_kind {
    const char* name;              // "DrawingArea"
    const char* operation_caller;  // the do-operation's name in reports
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
