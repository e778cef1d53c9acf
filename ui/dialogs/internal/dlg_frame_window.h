// The dialog's frame window shared by the native row's modules: the parts
// record the dialog keeps in _ClassParts, the frame's report handlers and
// the size box. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_class_parts.h"
#include "ui/platform/plat_wnd.h"

struct ui_view;

// _ClassParts of a realized dialog (freed with its view and window).
struct dlg_frame_parts {
    ui_class_parts views;   // the one view: main view, focus view and nursery
    ui_window* window;      // the frame window, kept while the view is docked
    ui_view* dock_view;     // the Dock's view holding ours while docked, else null
    int32_t saved_gravity;  // Gravity before a size loop changed it
    int32_t dimmed;         // the window was dimmed for blocked input
    ui_size shaped;         // the frame size the window's region was last made for
};

// The realized dialog's parts, null when it has none.
[[nodiscard]] dlg_frame_parts* dlg_frame_parts_of(db_handle dialog);
// The frame's handlers: all of them, or the reduced set of a window held
// in a container window.
[[nodiscard]] const ui_window_handlers* dlg_frame_handlers(int reduced);
// The event handler the view layer installed, which the frame's own
// passes every event on to.
void dlg_frame_set_view_event(UiWindowEventFn* handler);
// The native row of the dialog's platform table.
[[nodiscard]] const struct ui_dialog_platform_ops* dlg_native_platform_row();
// The Dialog's background and foreground drawing slots, the superclass's
// background kept for the parts a body lets through.
void dlg_frame_draw_methods(ui_krn_inst_methods* methods);
// Redraws the dialog's view (erasing first under a body part that is not
// solid).
void dlg_redraw_frame_view(db_handle dialog);
// Places (or hides) the size box after the frame changed.
void dlg_size_box_place(db_handle dialog);
