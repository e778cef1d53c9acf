// What the files of the Sash kind share: its attribute and operation ids,
// the two children and their measures, the size, layout and child-change
// steps of the layout file, and the platform row with its dragging and
// drawing. Main thread only; the platform record belongs to the Sash whose
// _ClassParts holds it.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_class.h"

struct ui_view;

namespace sash {

using namespace comp;

// Attribute ids the kind reads and writes.
enum : int32_t {
    ATTR_SASH_POSITION = 302,
    ATTR_SASH_WIDTH = 304,
    ATTR_GRAVITY = 340,
    // The kind's own (ids from 600, named by the class).
    ATTR_CHILD_RESIZED = 616,
    ATTR_FINE_POSITION = 617,
    ATTR_FINE_OFFSET = 618,
    ATTR_FINE_WIDTH = 619,
};

// Operations the kind answers or sends.
enum : int32_t {
    OP_SWAP_CHILDREN = 2103,
    OP_MOVE_SASH_TO_CHILD = 2289,
    OP_ORIENTATION_CHANGED = 2340,
};

// Style parts of the bar.
enum : int32_t {
    PART_SASH_HORZ_BUTTON = 185,
    PART_SASH_HORZ_FLAT_BUTTON = 186,
    PART_SASH_VERT_BUTTON = 187,
    PART_SASH_VERT_FLAT_BUTTON = 188,
};

inline constexpr int32_t UNSET = NO_POSITION;

// Marks a SashPosition the Sash computed itself (the application's
// percentages, 0 to 100, never carry it).
inline constexpr int32_t COMPUTED = 0x80;
// Bits of _ChildResized.
inline constexpr int32_t FIRST_PENDING = 1;
inline constexpr int32_t SECOND_PENDING = 2;

inline constexpr const char* VERT_CURSOR = "UI vert sash cursor image";
inline constexpr const char* HORZ_CURSOR = "UI horz sash cursor image";

// Writes an integer the kind keeps (failures leave the old value, which
// the next layout corrects).
inline void store(db_handle key, int32_t attribute, int32_t value)
{
    (void)_ui_attr_modify_int(key, attribute, value);
}

// ---- Children and sizes (sash_layout.cpp) -----------------------------------------------------
struct sash_children {
    db_handle first;  // DB_HANDLE_ERROR when missing
    db_handle second; // DB_HANDLE_ERROR when missing
    bool valid;       // at most two sub-keys
};
[[nodiscard]] sash_children children_of(db_handle sash);
// The child exists and has no Visible attribute or has it set.
[[nodiscard]] bool child_shown(db_handle child);
// The percentage SashPosition holds, without the computed mark; fallback
// when it is unset.
[[nodiscard]] int32_t percent_of(int32_t stored, int32_t fallback);
[[nodiscard]] int32_t orientation_of(db_handle sash);
// The bar's thickness while both children are shown, else 0.
[[nodiscard]] int32_t bar_thickness(db_handle sash);
// The bar's rectangle in the Sash (thickness as bar_thickness gives it).
[[nodiscard]] ui_rect bar_rect(db_handle sash);
[[nodiscard]] int32_t bar_part(db_handle sash);

// Preferred and minimum size from the children; with derive, an unset
// SashPosition and position are derived from them.
void compute_sizes(db_handle sash, bool derive, ui_size* preferred, ui_size* minimum);
// Places the bar and the children in rectangle (the Sash's own, in its
// parent); moved names the child that changed, or DB_HANDLE_ERROR.
int sash_layout(db_handle sash, const ui_rect& rectangle, bool recompute, db_handle moved);
// sash_layout in the Sash's current rectangle, without recompute, once it
// has its geometry.
int relayout_in_place(db_handle sash, db_handle moved);

int sash_get_size(db_handle sash, ui_size* natural, ui_size* minimum);
int sash_resize(db_handle sash, const ui_rect* rectangle);
int sash_child_resized(db_handle sash, db_handle child);
int sash_child_min_resized(db_handle sash, db_handle child);
int sash_post_modify(db_handle sash, int32_t attribute);

// ---- Platform level (sash_view.cpp) -----------------------------------------------------------
using PlatCreateFn = int(db_handle parent, db_handle sash);
using PlatAttrFn = int(db_handle sash, int32_t attribute);
using PlatInstFn = int(db_handle sash);
using PlatGeometryFn = int(db_handle sash, const ui_rect* frame, const ui_rect* bar);
struct sash_platform_row {
    PlatCreateFn* create;
    PlatAttrFn* modify;
    PlatInstFn* destroy;
    PlatGeometryFn* set_geometry;
};
[[nodiscard]] const sash_platform_row& sash_platform();
// The platform modify notification as the generic modify's hook.
int sash_platform_modify_notify(db_handle sash, int32_t attribute);
// Places the frame and bar views for the rectangle, when realised.
void place_views(db_handle sash, const ui_rect& rectangle);
// Sets the bar's position in pixels, lays the Sash out in place and fires
// Move (the end of a drag step).
void set_position(db_handle sash, int32_t position);
// Realises the Sash on the first request of a child and answers the frame
// view.
int sash_get_nursery(db_handle sash, db_handle child, void** nursery);
int sash_draw_foreground(db_handle sash, ui_gfx* gfx, const ui_rect* area);
int sash_unrealize(db_handle sash);

// The superclass methods the kind still calls, saved at registration.
struct sash_saved_methods {
    KrnOperationFn* do_operation;
    KrnDrawBackgroundFn* parent_draw_background;
};
[[nodiscard]] sash_saved_methods& sash_superclass();

} // namespace sash
