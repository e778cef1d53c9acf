// What the files of the Layout kind share: its attribute ids, the saved
// superclass methods, and the steps one file of the kind calls in another
// (sizing, relayout, animation, the frame label and the platform row).
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_grid.h"
#include "ui/platform/plat_anim.h"

struct ui_label_content;
struct ui_view;
struct ui_view_handler_table;

namespace layout {

// Attribute ids the kind reads and writes.
enum : int32_t {
    ATTR_GRID_FIXED_ROWS = 93,
    ATTR_SHADOW = 146,
    ATTR_GRID_FIXED_COLUMNS = 94,
    ATTR_MIN_COLUMNS = 194,
    ATTR_MIN_ROWS = 195,
    ATTR_CLASS_NAME = 282,
    ATTR_POPUP_ANCESTOR = 459,
    ATTR_PARENT_GRID_NAME = 376,
    ATTR_GRID_ROW = 429,
    ATTR_GRID_COL = 430,
    ATTR_GRID_HORZ_CELLS = 434,
    ATTR_GRID_VERT_CELLS = 435,
    ATTR_GRID_HORZ_RESIZE = 436,
    ATTR_GRID_VERT_RESIZE = 437,
    // The Layout's own (ids from 600, named by the class).
    ATTR_LAYOUT_IN_CHILD_RESIZE = 601,
    ATTR_HAVE_CHILD_RESIZED = 602,
    ATTR_LAYOUT_WAS_RESIZED = 603,
    ATTR_LAYOUT_ANIMATED = 604,
    ATTR_BORDER_OFFSET = 616,
    ATTR_LABEL_OFFSET = 617,
};

inline constexpr int32_t UNSET_OFFSET = -1;
inline constexpr int32_t SUB_GRID_CLASS_ID = 38;

// The components' shared attribute access, operation arguments and
// one-view record (the fallback, or null, where a key lacks an attribute).
using namespace comp;

// Writes the attribute where the component holds it (0 where not).
int set_int(db_handle component, int32_t attribute, int32_t value);
[[nodiscard]] ui_grid_t* grid_of(db_handle component);
// Visible or Mapped; a component without Visible counts as shown.
[[nodiscard]] bool takes_room(db_handle component);

// ---- Sizing and relayout (layout_grid.cpp) -------------------------------------------------
int layout_get_size(db_handle layout, ui_size* natural, ui_size* minimum);
int layout_resize(db_handle layout, const ui_rect* rectangle);
int layout_child_resized(db_handle layout, db_handle child);
int layout_child_min_resized(db_handle layout, db_handle child);
// Drops what the layout kept of its children between passes (its
// destruction).
void forget_records(db_handle layout);
// Runs step on every menu named in _MenuNames, found in the layout's
// device; a name not found, or names that cannot be read, are reported
// under the caller's name. 0, or -1 after such a report or when a step
// (which reports its own failure) gave -1.
using MenuStepFn = int(const char* caller, db_handle layout, db_handle menu);
int for_each_named_menu(const char* caller, db_handle layout, MenuStepFn* step);
// Gives every menu pane named in _MenuNames the layout as its parent; 0 or
// -1 after the caller-named reports.
int give_menus_parent(const char* caller, db_handle layout);
// Recomputes the decoration margins and, when the outer size changes,
// applies it (the refresh_colors step).
int refresh_decoration(db_handle layout);

// ---- Animation (layout_model.cpp) ------------------------------------------------------------
// The collapse animation of a Visible change, held in _LayoutAnimationData.
struct layout_animation {
    ui_anim* handle;
    ui_size start;
    ui_size end;
    ui_size start_minimum;
    ui_size end_minimum;
    int32_t showing; // 1 while the layout is being shown, 0 while it collapses
};
[[nodiscard]] bool layout_animation_running(db_handle layout);
void stop_layout_animation(db_handle layout);

// ---- View (layout_view.cpp) -----------------------------------------------------------------
// The label flags of the component's RichText.
[[nodiscard]] int32_t layout_rich_text_flags(db_handle component);
// The label's symbol tokens and images from the component's _TokenStart,
// _TokenEnd, SymbolNames and SymbolImages.
void label_symbols(db_handle component, ui_label_content* label);
// The frame label's rectangle in the layout's coordinates for the
// available width: true when there is a label to show.
[[nodiscard]] bool label_rect(db_handle layout, int32_t available_width, ui_rect* out);
// The platform row's slots of the current display kind; null where the row
// has none.
using PlatCreateFn = int(db_handle layout);
using PlatHideFn = int(db_handle layout);
using PlatDestroyFn = int(db_handle layout);
using PlatModifyFn = int(db_handle layout, int32_t attribute);
using PlatResizeFn = int(db_handle layout, const ui_rect* rectangle);
struct layout_platform_row {
    PlatCreateFn* create;
    PlatHideFn* hide;
    PlatDestroyFn* destroy;
    PlatModifyFn* modify_notify;
    PlatResizeFn* resize;
};
[[nodiscard]] const layout_platform_row& layout_platform();
// ---- One-view platform levels (layout_view.cpp) ----------------------------------------------
// For kinds whose realized level is one view in the parent's nursery, held
// three times in the parts record of _ClassParts.
// Makes the view with the handler table, adds it to the parent's nursery
// and applies MouseInput and Cursor: 0, or -1.
int create_single_view(db_handle component, const ui_view_handler_table* table);
// The view's geometry (redrawn); a Visible component's hidden view is
// shown: 0, or -1 without a view.
int place_single_view(db_handle component, const ui_rect* rectangle);
// What Visible, Sensitive, Cursor and MouseInput change on the view.
void single_view_notify(db_handle component, int32_t attribute);
// The platform modify notification as the generic modify's hook.
int layout_platform_modify_notify(db_handle layout, int32_t attribute);
// The body's style part: a title-bar part for SystemFunction, else the
// style part set, else LayoutBody.
[[nodiscard]] int32_t layout_style_part(db_handle layout);
// The style part of the group frame.
[[nodiscard]] int32_t frame_part();
// Redraws the layout's view (when realized) and what overlaps it.
void layout_redraw_view(db_handle layout);
// Mnemonic of the frame label: registered while the label shows.
void register_layout_mnemonic(db_handle layout);
void remove_layout_mnemonic(db_handle layout);

// Instance methods of the view file.
int layout_set_focus(db_handle layout);
int layout_traverse_focus(db_handle layout, db_handle from, int32_t key_code);
int layout_mousewheel(db_handle layout, int32_t x, int32_t y, int32_t key_code, int32_t count);
int layout_parent_draw_background(db_handle layout, db_handle child, const ui_rect* area, const ui_rect* clip,
                                  const ui_point* offset, ui_gfx* gfx);
int layout_draw_foreground(db_handle layout, ui_gfx* gfx, const ui_rect* area);

// ---- Operations (layout_ops.cpp) -------------------------------------------------------------
int layout_do_operation(db_handle layout, int32_t operation, void* arguments);

// The superclass methods the kind still calls, saved at registration.
struct layout_saved_methods {
    KrnOperationFn* do_operation;
    KrnActionFn* write_trail_data;
    KrnReadTrailFn* read_trail_data;
    KrnDrawBackgroundFn* parent_draw_background;
};
[[nodiscard]] layout_saved_methods& layout_superclass();

} // namespace layout

namespace layout {

// The operations a Layout answers.
enum : int32_t {
    OP_ITEM_INQUIRE = 2202,
    OP_ITEM_RETRIEVE = 2203,
    OP_GET_GRID_SIZE = 2213,
    OP_RESET_GRID = 2288,
    OP_GET_DISPLAY_TEXT = 2309,
    OP_GRID_INQUIRE = 2330,
};

} // namespace layout
