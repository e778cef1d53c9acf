// The pointer gesture the List's body and header events share: one
// pointer, so one record serves every List (the press that may start a
// double click, the selection gesture in progress, drag auto-scrolling and
// a column resize). Main thread only; a List going away clears what names
// it (list_forget_list_gesture).
#pragma once

#include <cstdint>

#include "ui/components/lists/internal/list_internal.h"

struct ui_timer;

namespace list {

struct list_gesture {
    db_handle press_list = DB_HANDLE_ERROR; // List of the last left press (body or header)
    uint32_t press_time = 0;                // 0: the next press cannot double this one
    ui_point press_point{};                 // body coordinates
    int32_t press_entry = NO_ENTRY;
    int32_t press_modifiers = 0;
    bool double_click = false; // from the second press of a double click to its release
    bool tracking = false;     // the button is down in a selection gesture
    bool select_due = false;   // the release (or a drag's start) reports the selection
    int32_t toggle_state = 0;  // what the press's selection work gave, for the release
    ui_timer* auto_scroll = nullptr; // the 50 ms step of dragging outside the items
    db_handle auto_scroll_list = DB_HANDLE_ERROR;
    int32_t auto_scroll_key = 0;     // the Shift+arrow (or Shift+End) each step processes
    int32_t header_column = -1;      // column under the last header press
    int32_t resize_offset = 0;       // pointer x minus the right stop of the column resized
    int32_t left_stop = 0;           // x of that column's left edge
    ui_rect resize_line{};           // the inverted line in the base view
    bool line_drawn = false;
};

[[nodiscard]] list_gesture& list_pointer_gesture();
// Stops drag auto-scrolling.
void list_stop_auto_scroll(list_gesture& gesture);

// The header's events: the boundary test of a hover (1 on a boundary), a
// press (1 when the header grabs the pointer for a resize), the resize
// drag, its end and the erasing of its line.
int list_header_hover(db_handle list, ui_point point);
int list_header_press(db_handle list, uint32_t time, const ui_point* points);
int list_header_drag(db_handle list, ui_point untranslated);
int list_header_release(db_handle list, ui_point untranslated);
int list_header_cancel(db_handle list);

} // namespace list
