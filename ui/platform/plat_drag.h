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
#include "ui/images/img_record.h"
#include "ui/kernel/krn_class.h"
#include "ui/platform/plat_queries.h"

// Drag data handed to the store (type 4) and handed out (type 4 and 8).
struct ui_dnd_files {
    int32_t count;
    const char* const* names;
    int32_t make_absolute; // non-zero: each name resolved against the current directory
};
struct ui_dnd_file_list {
    int32_t count;
    char** names; // count new names in a new array
};
struct ui_dnd_component_name {
    const char* device;
    const char* component;
};
struct ui_dnd_component_names {
    char* device;    // new; empty without a dragged component
    char* component; // new; empty without a dragged component
};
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
// component found by name, or none). An incomplete image or an empty file
// list leaves type 0. 0, or -1 for another type.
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
