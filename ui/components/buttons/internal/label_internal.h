// What the two files of the Label kind share: the saved superclass
// methods, the platform row's slots, and the content and size steps the
// model's hooks call. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/graphics/gfx_label.h"
#include "ui/kernel/krn_class.h"

struct label_saved_methods {
    KrnOperationFn* do_operation;
    KrnDrawBackgroundFn* parent_draw_background;
};
[[nodiscard]] label_saved_methods& label_superclass();

// Follows (on) or stops following the animation of the Label's Bitmap.
void label_follow_bitmap(db_handle label, bool on);

// The platform row of the current display kind: the modify notification
// (0 without a row) and the destroy slot with _ClassParts cleared.
int label_platform_notify(db_handle label, int32_t attribute);
int label_platform_destroy(db_handle label);

// Fills the record from the Label's attributes: the drawing flags.
int32_t label_fill_content(db_handle label, ui_label_content* record);

// A Resizeable Label takes its new natural size and tells its parent.
void label_resize_to_content(db_handle label);

// Instance methods of the content file.
int label_do_operation(db_handle label, int32_t operation, void* arguments);
int label_resize(db_handle label, const ui_rect* rectangle);
int label_get_size(db_handle label, ui_size* natural, ui_size* minimum);
int label_draw_foreground(db_handle label, ui_gfx* gfx, const ui_rect* area);
