// Drag and drop's process-wide state: the drag's data (a text, an image, a
// file list or a component), its source, target and the component under
// the pointer, the pointer and target positions, the drop zone and
// modifiers, and the drag and illegal cursors, with the accessors the
// components use. The layers below reach the slots the query table names
// through it (filled at the platform's start). Data handed in is copied;
// data handed out is new (getmem) and the caller's. Main thread only.
#pragma once

#include <cstdint>

#include "platform/display/plat_dnd.h"
#include "ui/database/db_handle.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_image_info.h"
#include "ui/kernel/krn_class.h"

// Type 16 asks for dropped files (not a drag type).
inline constexpr int32_t UI_DND_FILE_DROPS = 16;

namespace uiplat {

[[nodiscard]] db_handle _ui_dnd_get_source();
[[nodiscard]] db_handle _ui_dnd_get_drag_component();
[[nodiscard]] db_handle _ui_dnd_get_target();
[[nodiscard]] int32_t _ui_dnd_get_type();
// Empties the data and sets the type: 0, or -1 for type 16.
int _ui_dnd_set_type(int32_t type);
// Empties the data, then stores value by type: 1 const char16_t* (null:
// empty), 2 const ui_image_info* (a complete image, pixels copied), 4 const
// ui_dnd_files* (a positive count), 8 const ui_dnd_component_name* (the
// component found by name, or none), 16 a component handle (not a pointer)
// whose dialog's window is registered for dropped files, no data stored.
// An incomplete image or an empty file list leaves type 0. 0, or -1 for
// another type.
int _ui_dnd_set_data(int32_t type, const void* value);
// Copies the data of the current type into out: 1 char16_t**, 2
// ui_image_info* (pixels new), 4 ui_dnd_file_list*, 8
// ui_dnd_component_names*. 0, or -1 for type 0 or a null out.
int _ui_dnd_get_data(void* out);
// A live component becomes the dragged and drag component (type 8, data
// emptied); anything else sets type 0 and clears the drag component.
int _ui_dnd_set_drag_component(db_handle component);

int32_t _ui_dnd_get_drop_zone();
void _ui_dnd_set_drop_zone(int32_t zone);
int32_t _ui_dnd_get_modifiers();
void _ui_dnd_set_modifiers(int32_t modifiers);
// Positions: 0, or -1 for a null destination.
int _ui_dnd_get_pointer_pos(ui_point* position);
void _ui_dnd_set_pointer_pos(ui_point position);
int _ui_dnd_get_target_pos(ui_point* position);
void _ui_dnd_set_target_pos(ui_point position);
// 1, 3, 7 or 9: the quarter of a width x height target the point lies in.
[[nodiscard]] int32_t _ui_dnd_zone_of(ui_point point, int32_t width, int32_t height);

// 1 when a type is set and the live component's ValidDropTypes holds it.
[[nodiscard]] int _ui_dnd_accepts_drag(db_handle component);
// 1 when the component is live and its ValidDropSite is absent or set.
[[nodiscard]] int _ui_dnd_is_drop_site(db_handle component);

// The cursors: a name of a cursor image, else the default ("UI arrow
// cursor image", "UI illegal cursor image"). 0.
int _ui_dnd_set_drag_cursor(const char* name);
int _ui_dnd_set_illegal_cursor(const char* name);
// The cursor shown now, "UI arrow cursor image" when none.
[[nodiscard]] const char* _ui_dnd_cursor_name();
// Frees both cursor names; the arrow is shown.
void _ui_dnd_forget_cursors();

// ---- The machine ----------------------------------------------------------------------------
// Arms a possible drag of the component's drag source (while no drag runs):
// the pointer must leave the rectangle (the armed component's coordinates;
// null: its whole size) before the drag starts. DB_HANDLE_ERROR disarms. 0.
int _ui_dnd_arm(db_handle component, int32_t x, int32_t y, const ui_rect* rectangle);
// Starts the drag of the armed component once the point (the component's
// coordinates; -32768 skips the test) lies outside the armed rectangle, the
// component is a ValidDragSite and its dialog is realised and mapped: the
// Drag step's result (0 when the drag runs), -1 when nothing started.
int _ui_dnd_check_start(db_handle component, int32_t x, int32_t y);
// A step of the machine: Drag, DragOver, DragEnter, DragLeave, Drop, Exit,
// DragCancelled, Block or DragFinished for the component (the source, or
// the component under the pointer; none: nothing there). -1 for another
// action or a drag that did not start.
int _ui_dnd_action(db_handle component, int32_t action);
// Tells the drag's components of a step (Drag, DragEnter, DragOver,
// DragLeave, Drop, DropOverNothing, DragFinished, DragCancelled): for
// DragEnter and DragOver 1 when the target accepts the drag, else 0.
int _ui_dnd_notify(db_handle component, int32_t action);
// Drop targets on native windows, by the display kind's row: a drop target
// taking what other programs drag over the window (register_window), or
// only dropped files (register_file_drops, which revokes the drop targets
// of the window and its toolkit ancestors up to its top-level). 0, or -1.
int _ui_dnd_register_window(PlatHwnd window);
int _ui_dnd_register_file_drops(PlatHwnd window);
int _ui_dnd_unregister_window(PlatHwnd window);
// The component a drop at a screen point reaches, from the window (null:
// the window at the point) down to the deepest visible child there; only
// a component whose dialog takes input now, else DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_dnd_component_from_native(PlatHwnd window, ui_point point);

// Pops up the drag menu of the nearest _DragMenuID above the component
// (up to its dialog), else closes the menus off its chain. 0, or -1.
int _ui_dnd_show_drag_menu(db_handle component);

// Data another program offers: empties the drag data, stores the point as
// the pointer position, and takes the first suitable format in the order
// offered for the kinds accepted (1 text, 2 image, 4 files; a wide link at
// once, other file formats noted and used at the end, so that they win over
// a later text; an image or wide text at once while no file format is
// noted, narrow text noted). 0 when something was stored, else -1.
int _ui_dnd_take_offered_data(int32_t accepted, PlatDataObject* object, ui_point point);
// The same for the kinds of the component's ValidDropTypes.
int _ui_dnd_take_ole_data(db_handle component, PlatDataObject* object, ui_point point);
// The names of dropped files (CR LF folded, narrow): their count and a new
// array of new names in *names (null when none); the caller frees both.
int32_t _ui_dnd_list_dropped_files(PlatHdrop drop, char*** names);

// Fills the drag-and-drop slots of the platform query table.
void _ui_dnd_fill_queries(ui_plat_queries* queries);

} // namespace uiplat
