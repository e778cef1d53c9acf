// Geometry, management and child notifications: the kernel layer every
// component kind goes through to realise, manage, size, move, draw around
// and unmanage components. It keeps the geometry attributes consistent,
// calls the class's instance slots in a fixed order and carries the
// notifications between a child and its parent; the containers do the
// arithmetic of placing children. Also the availability and cursor tests
// that follow the component tree, and the start-location functions of
// dialogs. Unless said otherwise a function answers 0, or -1 after a
// report naming itself. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

inline constexpr int32_t UI_UNPLACED = -32768;

// ---- Management --------------------------------------------------------------------------
// Natural and minimum size, then the manage slot, between the pre- and
// post-manage callbacks: 1 done (also without instance methods), 0 when a
// callback failed, -1 when sizing or the slot failed.
int _ui_krn_manage(db_handle component);
// Creates the platform objects of an unrealised sub-tree, then manages it
// children first: 0, or -1.
int krn_manage_sub_tree(db_handle component);
// The unmanage slot, then _Managed, _Resized, _X and _Y cleared: 1, or 0.
int _ui_krn_unmanage(db_handle component);
int _ui_krn_unmanage_sub_tree(db_handle component);
// The unrealize slot's result, 1 without the slot.
int _ui_krn_unrealize(db_handle component);
// _Managed where held, else whether the natural width is computed; -1.
[[nodiscard]] int krn_is_managed(db_handle component);
// 1 when _ClassParts is set, 0 when not, -1.
[[nodiscard]] int krn_is_realized(db_handle component);
// Whether the realized test in force is the kernel's own (a non-null
// _ClassParts), so that a caller that read _ClassParts may answer it.
[[nodiscard]] bool krn_realized_reads_parts();
// _Resized where held, else whether _X is placed; -1.
[[nodiscard]] int _ui_krn_is_resized(db_handle component);
// Returns the sub-tree to the state where no size is computed. 0.
int _ui_krn_reset_geometry(db_handle component);

// ---- Sizes ---------------------------------------------------------------------------------
// The natural size from the get_size slot, widened by the size groups.
int _ui_krn_get_size(db_handle component, ui_size* natural, ui_size* minimum);
int _ui_krn_set_initial_size(db_handle component, int32_t width, int32_t height);
// Writes each minimum that is 0 or more. 0.
int _ui_krn_set_min_size(db_handle component, int32_t width, int32_t height);
// 1 when the parent lets its children be sized and placed directly.
[[nodiscard]] int krn_can_set_size_pos(db_handle component);

// ---- Geometry changes ---------------------------------------------------------------------
int _ui_krn_resize(db_handle component, const ui_rect* rectangle);
// What a caller that keeps track of a component's geometry knows of it.
struct ui_krn_known_geometry {
    int32_t class_id;
    ui_rect geometry; // _X, _Y, _Width and _Height, all held by the component
    bool unresized;   // _Resized held, at 0
};
// 1 when the component holds itself every value _ui_krn_resize reads (so
// that reading them reports nothing), else 0.
[[nodiscard]] int _ui_krn_resize_reads_own(db_handle component);
// _ui_krn_resize for a component that holds every value it reads itself,
// is no container, has no shadow and whose _Redraw is not 0, when known
// holds what the component holds now: the same writes, slots and reports,
// without reading what known gives.
int _ui_krn_resize_known(db_handle component, const ui_rect* rectangle, const ui_krn_known_geometry* known);
// Told by a class's resize slot that found the resize to the rectangle
// needs nothing and changed nothing, on grounds that hold while no value
// in the database changes (nor what the class's own records keep, whose
// change it tells with krn_forget_settled_resize): the kernel then answers
// the same resize of the component at once. One component is kept, the
// last told; the display scale and the realized test in force go with it.
void krn_note_settled_resize(db_handle component, const ui_rect* rectangle);
void krn_forget_settled_resize();
int _ui_krn_reposition(db_handle component, const ui_point* position);
// The allow_resize slot's answer (0 refuses); 1 without the slot.
int _ui_krn_allow_resize(db_handle component, ui_size* size);
int _ui_krn_child_resize(db_handle child, const ui_size* size);
int _ui_krn_child_reposition(db_handle child, const ui_point* position);

// ---- Notifications to the parent ----------------------------------------------------------
int _ui_krn_child_resized(db_handle parent, db_handle child);
int krn_child_resized_notify(db_handle component);
int _ui_krn_child_min_resized(db_handle child);
int krn_child_modified(db_handle child);

// ---- Drawing ---------------------------------------------------------------------------------
int _ui_krn_draw_foreground(db_handle component, const ui_rect* area, ui_gfx* gfx);
int _ui_krn_parent_draw_background(db_handle component, const ui_rect* area, const ui_rect* leave_out,
                                   const ui_point* offset, ui_gfx* gfx);
int _ui_krn_redraw_overlapping(db_handle component, const ui_rect* rectangle);
// 1 refreshed (or nothing to refresh), 0 when the slot failed.
int krn_refresh_colors(db_handle component, int32_t flags);
int _ui_krn_get_nursery(db_handle component, db_handle child, void** nursery);

// ---- Docking -----------------------------------------------------------------------------------
int _ui_krn_get_dock_notify(db_handle component, int32_t argument, int32_t flag);
int _ui_krn_dock_notify_sub_tree(db_handle component, int32_t argument, int32_t flag);
[[nodiscard]] db_handle _ui_krn_get_docked_parent(db_handle component);
// The parent, or for a top-level component its device (itself).
[[nodiscard]] db_handle krn_parent_or_device(db_handle component);

// ---- Input tests --------------------------------------------------------------------------------
[[nodiscard]] int krn_is_available(db_handle component, int check_visibility);
[[nodiscard]] int _ui_krn_is_active(db_handle component);
// The cursor image name for the component ("UI arrow cursor image" when
// none is found up to its device).
[[nodiscard]] const char* _ui_krn_get_cursor(db_handle component);

// ---- Start locations ---------------------------------------------------------------------------
using UiStartLocationFn = void(const char* dialog);
int add_start_location_func(int32_t id, UiStartLocationFn* function);
[[nodiscard]] UiStartLocationFn* _ui_krn_start_location_func(int32_t id);
// Forgets every start-location function (tests only).
void _ui_krn_free_start_locations();
