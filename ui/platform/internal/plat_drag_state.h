// What the drag-and-drop files share: the one process-wide drag record
// (the data and accessors' fields, and the machine's: the component under
// the pointer, the feedback site, the armed component and its rectangle,
// the saved menu grab and the drag view), and the drag view table's rows.
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/ui_image_info.h"
#include "ui/kernel/krn_class.h"

struct ui_view;

namespace uiplat {

// Attributes the drag files read.
inline constexpr int32_t DND_ATTR_VALID_DROP_TYPES = 404;
inline constexpr int32_t DND_ATTR_VALID_DROP_SITE = 405;

// 1 for a live component handle.
[[nodiscard]] bool dnd_live(db_handle component);
// The component's integer attribute, or fallback when it holds none.
[[nodiscard]] int32_t dnd_int_attr(db_handle component, int32_t attribute, int32_t fallback);

// Which of the two cursors the drag shows.
enum class DragShown { NONE, DRAG, ILLEGAL };

struct DragState {
    ui_image_info image{0, 0, 0, 0, -1, -1, nullptr}; // type 2 data, pixels owned
    db_handle source = DB_HANDLE_ERROR;    // none: no drag in progress
    db_handle feedback_site = DB_HANDLE_ERROR; // the component showing drop feedback
    db_handle target = DB_HANDLE_ERROR;    // the drop target (after redirection)
    db_handle under = DB_HANDLE_ERROR;     // the component under the pointer
    db_handle armed = DB_HANDLE_ERROR;     // armed by a press
    ui_rect arm_rect{0, 0, 0, 0};          // in the armed component's coordinates
    int32_t type = 0;                      // 0 none, 1 text, 2 image, 4 files, 8 component
    char16_t* text = nullptr;              // type 1 data, owned
    int32_t file_count = 0;
    char** files = nullptr;                // type 4 data, owned
    db_handle dragged = DB_HANDLE_ERROR;   // type 8 data
    db_handle drag_component = DB_HANDLE_ERROR;
    int32_t modifiers = 0;                 // the key code of the modifiers held
    ui_point pointer{0, 0};                // on the screen, or relative to the target
    ui_point target_position{0, 0};        // the target's screen position
    int32_t drop_zone = 0;
    char* drag_cursor = nullptr;           // owned names of cursor images
    char* illegal_cursor = nullptr;
    DragShown shown = DragShown::NONE;
    int32_t saved_menu_grab = -1;          // -1: not switched off by the drag
    db_handle blocking_device = DB_HANDLE_ERROR; // the device carrying the Block callback
    ui_view* drag_view = nullptr;          // the view grabbing the pointer during a drag
};

[[nodiscard]] DragState& dnd_state();

// The drag view table: one row of two operations per system-dependent row
// (4 native; 0 to 3 do nothing).
struct ui_drag_view_ops {
    int (*show)(int32_t show);             // 0: show (1) or remove (0) the drag view; -1 showing twice
    int (*set_cursor)(const char* name);   // 1: the drag view's cursor by image name
};
[[nodiscard]] const ui_drag_view_ops* _ui_drag_view_ops(int32_t row);

// Shows a cursor of the drag (the drag view's cursor follows).
void _ui_dnd_show_cursor(DragShown shown);

} // namespace uiplat
