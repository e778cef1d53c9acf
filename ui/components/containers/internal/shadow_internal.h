// What the files of the Shadow kind share: its attribute and operation
// ids, the binding to the associate, the input steps (actions, double
// clicks, resize marks, bands, targets) that the view handlers and the
// operations run, and the platform row. Main thread only; the band and
// double-click state is the process's (one Shadow bands at a time).
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

struct ui_view;

namespace shadow {

using namespace comp;

enum : int32_t {
    ATTR_RECTANGLE_LIST = 139,
    ATTR_COMPONENT = 140,
    ATTR_SHOW_RESIZE_MARKS = 141,
    ATTR_BANDING = 143,
    ATTR_SHADOW_RECT = 144,
    ATTR_SHADOW = 146,
    ATTR_HELP_X = 153,
    ATTR_HELP_Y = 154,
    ATTR_ASSOCIATE = 159,
    ATTR_HELP_ALIGNMENT = 545,
    ATTR_HELP_COLUMNS = 546,
    // The kind's own (ids from 600, named by the class).
    ATTR_TARGET = 616,
    ATTR_TARGET_X = 617,
    ATTR_TARGET_Y = 618,
    ATTR_RESIZE_MARK = 619,
    ATTR_SAVED_MENU_GRAB = 680,
    ATTR_TARGET_INFO = 728,
};

enum : int32_t {
    OP_CLEAR_AREA = 2055,
    OP_START_MOVE = 2079,
    OP_END_MOVE = 2080,
    OP_GET_HELP_TEXT = 2113,
    OP_REDRAW_COMPONENT = 2142,
    OP_GET_TARGET_INFO = 2147,
};

// The invalid handle as the Shadow's handle attributes hold it.
inline constexpr int32_t NO_HANDLE = static_cast<int32_t>(DB_HANDLE_ERROR);

// _Banding values.
enum : int32_t { BAND_NONE = 0, BAND_RUBBER = 1, BAND_MOVE = 2, BAND_SIZING = 3 };
// The action the double-click timer delivers when it expires.
inline constexpr int32_t ACTION_TIMER = 9;
// Bits of _ResizeMark.
enum : int32_t { MARK_TOP = 1, MARK_BOTTOM = 2, MARK_LEFT = 4, MARK_RIGHT = 8 };

// The band rectangle _Rectangle holds (-32768: a field unset).
struct band_rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

[[nodiscard]] bool valid(db_handle key);
[[nodiscard]] db_handle associate_of(db_handle shadow);
[[nodiscard]] band_rect band_of(db_handle shadow);
void set_band(db_handle shadow, const band_rect& rect);

// ---- Binding and the model (shadow_model.cpp) -------------------------------------------------
int modify_component(db_handle shadow);
// A class modify of _Banding (the platform level hears of it).
int set_banding(db_handle shadow, int32_t banding);

// ---- Input (shadow_input.cpp) -----------------------------------------------------------------
// The mark under a point of a Shadow of that size (MARK_* bits, 0 none).
[[nodiscard]] int32_t resize_mark_at(ui_point point, ui_size size);
// An action from the view or the capture at a point in Shadow coordinates.
int input_action(db_handle shadow, int32_t action, ui_point point, ui_size size);
// A motion to the point: marks, bands, target tracking, Move.
int pointer_moved(db_handle shadow, ui_point point, ui_size size);
int start_move(db_handle shadow);
int end_move(db_handle shadow, const char** device, const char** name, band_rect* rectangle, ui_point* position);
int end_band(db_handle shadow, band_rect* rectangle);
// The target is the component under the pointer (its first public owner).
void update_target(db_handle shadow);
void set_target_info(db_handle shadow);
void target_from_info(db_handle shadow);
void help_for_associate(db_handle shadow, ui_point point, int32_t kind);
// The banding Shadow, DB_HANDLE_ERROR when none bands; forgetting it.
[[nodiscard]] db_handle banding_shadow();
void forget_band(db_handle shadow);
// Forgets whatever process-wide state names the Shadow (it goes).
void forget_shadow(db_handle shadow);

// ---- Platform level (shadow_view.cpp) ---------------------------------------------------------
using PlatRealizeFn = int(db_handle parent, db_handle shadow);
using PlatInstFn = int(db_handle shadow);
using PlatAttrFn = int(db_handle shadow, int32_t attribute);
using PlatOperationFn = int(db_handle shadow, int32_t operation);
struct shadow_platform_row {
    PlatRealizeFn* realize;
    PlatInstFn* unrealize;
    PlatAttrFn* modify_notify;
    PlatInstFn* place;
    PlatOperationFn* dependent_operation;
};
[[nodiscard]] const shadow_platform_row& shadow_platform();
int shadow_platform_notify(db_handle shadow, int32_t attribute);
// The Shadow's view, null while it has none.
[[nodiscard]] ui_view* shadow_view(db_handle shadow);
// The Shadow's window position on the screen ((0, 0) without a view).
[[nodiscard]] ui_point shadow_screen_origin(db_handle shadow);

struct shadow_saved_methods {
    KrnOperationFn* do_operation;
};
[[nodiscard]] shadow_saved_methods& shadow_superclass();

} // namespace shadow
