// What the two files of the PushButton kind share: its private attribute,
// the saved superclass methods, the platform row's slots, and the look,
// action and size steps the model's hooks call. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/graphics/gfx_label.h"
#include "ui/kernel/krn_class.h"
#include "ui/platform/plat_view.h"

inline constexpr int32_t PUSHBTN_ATTR_IN_CALLBACK = 600;

struct pushbtn_saved_methods {
    KrnOperationFn* do_operation;
    KrnDrawBackgroundFn* parent_draw_background;
};
[[nodiscard]] pushbtn_saved_methods& pushbtn_superclass();

// The button's platform row of the current display kind (0 without one):
// the modify notification, the destroy slot with _ClassParts cleared, and
// the redraws around callbacks.
int pushbtn_platform_notify(db_handle button, int32_t attribute);
int pushbtn_platform_destroy(db_handle button);
int pushbtn_platform_redraw(db_handle button, bool after_callback);

// View handlers the CheckButton borrows: a left-button motion (a drag
// starting from the pressed button, or the pressed look following the
// pointer) and a middle press (popup help, unless the view holds the
// grab).
int pushbtn_view_left_motion(ui_view* view, void* argument);
int pushbtn_view_middle_press(ui_view* view, void* argument);

// The five inputs of a look, as _StyleStates keeps them.
struct pushbtn_look {
    int32_t highlight;
    int32_t sensitive;
    int32_t in_callback;
    int32_t focus;       // 2 while the view has the keyboard focus
    int32_t view_state;  // the view's hover and pressed bits
    bool operator==(const pushbtn_look&) const = default;
};
// Fills the record for the look: style part and state, margins, content:
// the drawing flags.
int32_t pushbtn_fill_content(db_handle button, pushbtn_look input, ui_label_content* record);

// Follows (on) or stops following the animation of the button's Bitmap.
void pushbtn_follow_bitmap(db_handle button, bool on);
// The device's DefaultButton is "/" or names the button.
[[nodiscard]] bool pushbtn_is_default(db_handle button);

// The actions of the button's platform level: the arguments by action are
// Arm (time, key state, x, y), Move and the pointer actions (x, y),
// RButtonArm (time, state, x, y), Key (key code). 1 when the caller must
// redraw, 0 otherwise.
struct pushbtn_action_args {
    int32_t time;
    int32_t key;
    int32_t x;
    int32_t y;
};
int pushbtn_action(db_handle button, int32_t action, const pushbtn_action_args& args);
// Arm, Disarm, then Select: what a mnemonic, accelerator or menu does.
void pushbtn_activate(db_handle button);

// A Resizeable (or forced) button takes its natural size and tells its
// parent.
void pushbtn_resize_to_content(db_handle button, bool force);

// Instance methods of the look file.
int pushbtn_resize(db_handle button, const ui_rect* rectangle);
int pushbtn_get_size(db_handle button, ui_size* natural, ui_size* minimum);
int pushbtn_draw_foreground(db_handle button, ui_gfx* gfx, const ui_rect* area);
// Fills the record for measuring (no highlight, sensitive, no callback, no
// focus, no view state): the drawing flags.
int32_t pushbtn_measuring_content(db_handle button, ui_label_content* record);
