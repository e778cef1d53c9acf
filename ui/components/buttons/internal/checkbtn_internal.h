// What the CheckButton's two files share, and the CheckButton's steps that
// the other label-like kinds of this folder borrow (registering the
// mnemonic of a shown label, placing a kind's one view): the button's
// value and its toggling, the saved superclass methods, the platform row's
// slots, the actions of its platform level, its look and its size. Main
// thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/graphics/gfx_label.h"
#include "ui/kernel/krn_class.h"

// Sets (add 1) or removes (add 0) the mnemonic: the character after a
// single "&" in Label, only while the text is shown under the component's
// ButtonAlignment; nothing without one.
void checkbtn_set_mnemonic(db_handle component, int32_t add);

// Cancels the view's transitions and gives it the rectangle (invalidated);
// while Visible a hidden view is shown and what overlaps it redrawn. 0, or
// -1 when the component has no view.
int _ui_checkbtn_set_geometry(db_handle component, const ui_rect* rectangle);

namespace checkbtn {

enum : int32_t {
    STYLE_CHECK = 0,
    ATTR_SET = 31,
    ATTR_SELECTED_IMAGE = 44,
    ATTR_UNSELECTED_IMAGE = 45,
    ATTR_DONT_CARE_IMAGE = 46,
    ATTR_THREE_STATE = 50,
    ATTR_MIXED_VALUE = 177,
    ATTR_IN_CALLBACK = 600,
};

// The superclass methods the kind still calls.
struct saved_methods {
    KrnOperationFn* do_operation;
    KrnActionFn* write_trail_data;
    KrnReadTrailFn* read_trail_data;
    KrnDrawBackgroundFn* parent_draw_background;
};
[[nodiscard]] saved_methods& superclass();

// Mixed ends with Set 1; otherwise Set steps through 0, 1 (and 2 with
// 3State). The new value is written and a realized button redrawn.
void toggle(db_handle button);

// The button's platform row of the current display kind (none: 0): the
// modify notification, and the destroy slot with _ClassParts cleared.
int platform_notify(db_handle button, int32_t attribute);
int platform_destroy(db_handle button);

// The actions of the button's platform level (time stamp and key code of
// the event, 0 for mnemonics, accelerators and menus): 1 when the caller
// must redraw.
int _ui_checkbtn_action(db_handle button, int32_t action, int32_t time, int32_t key);
// Arm, Disarm and Activate as a mnemonic, accelerator or menu does.
void activate(db_handle button);

// The seven inputs of a look, as _StyleStates keeps them.
struct look {
    int32_t set;
    int32_t mixed;
    int32_t highlight;
    int32_t sensitive;
    int32_t in_callback;
    int32_t focus;      // 2 while the view has the keyboard focus
    int32_t view_state; // the view's inside and pressed bits
    bool operator==(const look&) const = default;
};
inline constexpr int32_t LOOK_VALUES = 7;
// The inputs the attributes give, with the focus and view state.
[[nodiscard]] look current_look(db_handle button, int32_t focus, int32_t view_state);
// The style part for the image index (-1: the button's own value).
[[nodiscard]] int32_t _ui_checkbtn_style_part(db_handle button, int32_t image_index);
// Whether the style draws the button's part in the state (1 in menus).
[[nodiscard]] bool _ui_checkbtn_style_has_state(db_handle button, int32_t state);
// Fills the label record for the look: the drawing flags.
int32_t _ui_checkbtn_fill_label(db_handle button, const look& input, ui_label_content* record);
// The record measured for the natural size (unset, sensitive, no
// highlight): the drawing flags.
int32_t measuring_content(db_handle button, ui_label_content* record);
// The natural size.
[[nodiscard]] ui_size natural_size(db_handle button);
// A Resizeable button whose natural size changed takes it and tells its
// parent.
void fit_size(db_handle button);
// Follows (on) or stops following the animation of the Bitmap.
void follow_bitmap(db_handle button, bool on);

// Instance methods of the view file.
int checkbtn_resize(db_handle button, const ui_rect* rectangle);
int checkbtn_draw_foreground(db_handle button, ui_gfx* gfx, const ui_rect* area);

} // namespace checkbtn
