// What the files of the Tab kind share: its attribute ids, the item and
// page helpers, the button geometry, the page switch and sizing steps, the
// platform row and the saved superclass methods. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/components/containers/internal/layout_internal.h"
#include "ui/components/items/internal/name_list.h"

struct ui_anim;
struct ui_label_content;

namespace tab {

// Attribute ids the kind reads and writes.
enum : int32_t {
    ATTR_RELATIVE_PLACEMENT = 24,
    ATTR_ITEM_HELP_TEXT = 41,
    ATTR_CHANGED = 69,
    ATTR_SELECTABLE_NAMES = 73,
    ATTR_SCROLL_INTEGER = 115,
    ATTR_SCROLL_MAX = 117,
    ATTR_SCROLL_INTERVALS = 127,
    ATTR_AUTO_FOCUS = 181,
    ATTR_SELECT_COMMAND = 272,
    ATTR_SELECT_COMMAND_ID = 273,
    ATTR_VISIBLE_LINES = 318,
    ATTR_LABEL_ALIGNMENT = 339,
    ATTR_LAST_ENTERED_ID = 347,
    ATTR_VISIBLE_NAMES = 394,
    ATTR_DRAG_ITEM_INDEX = 425,
    ATTR_DROP_ITEM = 426,
    ATTR_DROP_ITEM_INDEX = 427,
    ATTR_ITEM_FOREGROUND = 451,
    ATTR_LABEL_MSG_ID = 455,
    ATTR_SELECTED = 516,
    ATTR_INDEX = 554,
    // The Tab's own (ids from 600, named by the class).
    ATTR_TAB_RESIZED = 600,
    ATTR_TAB_UNCHANGED = 601,
    ATTR_PREV_SCROLL_VAL = 616,
    ATTR_PREV_OUTER_WIDTH = 617,
    ATTR_PREV_OUTER_HEIGHT = 618,
    ATTR_BUTTON_HEIGHT = 619,
    ATTR_DRAG_COMPONENT = 620,
    ATTR_BUTTON_WIDTHS = 696,
    ATTR_BUTTON_MIN_WIDTHS = 697,
    ATTR_BUTTON_LAYOUT = 698,
};

// LabelAlignment: the side of the button strip.
enum : int32_t { SIDE_LEFT = 0, SIDE_RIGHT = 1, SIDE_TOP = 3, SIDE_BOTTOM = 4 };

// ---- Items and pages (tab_model.cpp) ----------------------------------------------------------
using comp::index_in;
using comp::name_list;
using comp::names_of;
[[nodiscard]] int32_t item_count(db_handle tab);
// The first selected name, or null.
[[nodiscard]] const char* selected_name(db_handle tab);
// The index of the selected name in the list attribute (Names or
// SelectableNames), -1 when none.
[[nodiscard]] int32_t selected_index(db_handle tab, int32_t list_attribute);
// Whether the item may be selected (with_sensitive: also the Tab's Sensitive).
[[nodiscard]] bool item_selectable(db_handle tab, int32_t index, bool with_sensitive);
// The page child of an item, DB_HANDLE_ERROR when none.
[[nodiscard]] db_handle page_of(db_handle tab, int32_t index);
[[nodiscard]] db_handle current_page(db_handle tab);
// Whether the component's chain of parents reaches the Tab before its device.
[[nodiscard]] bool lies_inside(db_handle tab, db_handle component);
void register_mnemonics(db_handle tab, bool add);

// ---- Button geometry (tab_geometry.cpp) -------------------------------------------------------
using comp::margins;
// The buttons' rectangles, style parts and the selected index.
struct button_layout {
    ui_rect outer;
    ui_rect page;
    int32_t count;
    ui_rect* rects;  // getmem, count entries
    int32_t* parts;  // getmem, count entries
    int32_t selected;
};
void free_layout(button_layout* layout);
[[nodiscard]] int32_t side_of(db_handle tab);
[[nodiscard]] bool horizontal(int32_t side);
// The strip's base style part of the side.
[[nodiscard]] int32_t base_part(int32_t side);
// The page (base+5) and body (base+6) parts, falling back to TabPage and TabBody.
[[nodiscard]] int32_t page_part(db_handle tab);
[[nodiscard]] int32_t body_part(db_handle tab);
[[nodiscard]] int32_t tab_style_of(db_handle tab);
[[nodiscard]] margins strip_margins(db_handle tab);
[[nodiscard]] ui_point strip_offset(db_handle tab);
[[nodiscard]] margins page_margins(db_handle tab);
[[nodiscard]] margins decoration(db_handle tab);
void store_decoration(db_handle tab, const margins& dimensions);
// The label content of button i in the plain button part: its flags.
int32_t button_label(db_handle tab, int32_t index, ui_label_content* label);
void measure_buttons(db_handle tab);
// Mode 0: the outer size from the page size; mode 1: the page rectangle
// from the outer size. rows below 0 computes them. The rows.
int32_t convert_size(db_handle tab, int32_t mode, int32_t rows, ui_rect* outer, ui_rect* page);
void page_sizes(db_handle tab, ui_size* natural, ui_size* minimum);
void natural_size(db_handle tab, ui_size* natural, ui_size* minimum);
void layout_button_rows(db_handle tab, const ui_rect& outer);
// Chooses how many of n buttons go into each of rows rows for the
// available length (the split search pruned by its bound). split: rows entries.
void choose_rows(const int32_t* lengths, int32_t n, int32_t rows, int32_t available, int32_t* split);
// What places the buttons: the side, the Tab's size, the strip part's
// margins and content offset, the strip thickness, and whether labels
// may be shortened.
struct strip_metrics {
    int32_t side;
    int32_t width;
    int32_t height;
    margins strip;
    ui_point offset;
    int32_t thickness;
    bool truncate;
};
// The rectangles and style parts of the buttons of split (rows entries)
// with their natural and shortest lengths; selected: an item index or -1.
void place_buttons(const strip_metrics& metrics, const int32_t* widths, const int32_t* minimums, const int32_t* split,
                   int32_t rows, int32_t selected, ui_rect* rects, int32_t* parts);
// Fills layout (free_layout after use): 0, or -1 when memory fails.
int button_rects(db_handle tab, button_layout* layout);
[[nodiscard]] ui_rect button_rect(db_handle tab, int32_t index);
[[nodiscard]] int32_t button_at(db_handle tab, int32_t x, int32_t y);
int tab_get_size(db_handle tab, ui_size* natural, ui_size* minimum);
int tab_refresh_colors(db_handle tab);

// ---- The scrolled strip (tab_scroll.cpp) ------------------------------------------------------
// A decorated Tab whose strip does not wrap shows one row of buttons, of
// which the .TabScroll bar chooses the first visible.
[[nodiscard]] db_handle tab_scroll_bar(db_handle tab);
// Makes the bar (or manages it when asked and not yet sized); an
// undecorated Tab or one of at most one item loses it.
void create_scroll_bar(db_handle tab, bool manage);
void destroy_scroll_bar(db_handle tab);
// The bar's Integer: the first visible button (0 without a bar).
[[nodiscard]] int32_t scroll_position(db_handle tab);
[[nodiscard]] ui_rect scroll_bar_rect(db_handle tab, const ui_rect& outer);
// Places the bar in the resize method.
void place_scroll_bar(db_handle tab, const ui_rect& outer);
void show_scroll_bar(db_handle tab, bool visible);
// The length the buttons have along the strip; with_bar: less the bar.
[[nodiscard]] int32_t strip_length(db_handle tab, const ui_rect& outer, bool with_bar);
// Sets MaxInteger to maximum and Integer to first (*first below 0: the
// bar's Integer), at most maximum; *first is the first kept. 0, or -1
// (first 0) without a bar or with a negative maximum.
int set_scroll_range(db_handle tab, int32_t maximum, int32_t* first);
// Moves the count visible rectangles from the bar's Integer on to the
// strip's start. 0, or -1 (reported) for bad data.
int update_btn_rects(db_handle tab, ui_rect* rects, int32_t count);
// The window first ... end - 1 of visible buttons, their rectangles in
// layout shifted: after a resize or a selection (keeping the selected
// button in view), after the bar moved. 0, or -1 (the last two reported).
int calc_scroll_window(db_handle tab, const ui_rect& outer, button_layout* layout, int32_t* end, int32_t* first);
int calc_scroll_resized_btns(db_handle tab, const ui_rect& outer, button_layout* layout, int32_t* end,
                             int32_t* first);
int calc_scrolled_btns(db_handle tab, const ui_rect& outer, button_layout* layout, int32_t* end, int32_t* first);
// The visible buttons of the laid-out strip, [first, end): all of them
// without a bar or when the window cannot be computed. drawing: the window
// a drawing shows (kept after a resize or selection), else the bar's.
struct button_window {
    int32_t first;
    int32_t end;
};
button_window visible_buttons(db_handle tab, button_layout* layout, bool drawing);
// The bar's Update, Arm and Disarm (data: the Tab; extra: the action).
int tab_scroll_callback(intptr_t data, intptr_t extra);

// ---- Pages, size and animation (tab_pages.cpp) --------------------------------------------------
// The running size animation, held in _TabAnimationData.
struct tab_animation {
    ui_anim* handle;
    ui_size start;
    ui_size end;
    ui_size start_minimum;
    ui_size end_minimum;
};
// 1 when the selected item changed.
int select_page(db_handle tab, int32_t index, bool take_focus, bool force_focus, bool fire);
// Shows or hides a child with the Tab's redraw held where it must be.
void show_page(db_handle tab, db_handle child, bool show);
void layout_pages(db_handle tab, const ui_rect& outer);
int tab_resize(db_handle tab, const ui_rect* rectangle);
void redraw(db_handle tab);
void refresh_buttons(db_handle tab);
int tab_child_resized(db_handle tab, db_handle child);
int tab_child_min_resized(db_handle tab, db_handle child);
int set_sizeability(db_handle tab, db_handle page);
void stop_animation(db_handle tab);
[[nodiscard]] bool tab_animation_running(db_handle tab);
// The size the selected page shows at now (its own while an animation runs).
[[nodiscard]] ui_rect shown_page_rect(db_handle tab, const ui_rect& page);

// ---- View (tab_view.cpp) ---------------------------------------------------------------------
using PlatCreateFn = int(db_handle tab);
using PlatModifyFn = int(db_handle tab, int32_t attribute);
using PlatRectFn = int(db_handle tab, const ui_rect* rectangle);
struct tab_platform_row {
    PlatCreateFn* create;
    PlatModifyFn* modify_notify;
    PlatCreateFn* destroy;
    PlatRectFn* geometry;
    PlatCreateFn* colours;
    PlatCreateFn* focus;
    PlatCreateFn* redraw;
};
[[nodiscard]] const tab_platform_row& tab_platform();
int tab_platform_modify_notify(db_handle tab, int32_t attribute);
int tab_get_nursery(db_handle tab, void** nursery);
int tab_parent_draw_background(db_handle tab, db_handle child, const ui_rect* area, const ui_rect* leave_out,
                               const ui_point* offset, ui_gfx* gfx);
int tab_draw_foreground(db_handle tab, ui_gfx* gfx, const ui_rect* area);
// The Tab's view events (press 1, release 2, motion 12, right press 21,
// drag motion 27, focus in 31, focus out 32, key 34, enter 39, leave 40):
// handled (or redraw asked) 1, else 0.
int tab_view_event(db_handle tab, int32_t event, int32_t x, int32_t y, int32_t key_code);
// 1 when the Tab's HelpText changed.
int set_hover_help(db_handle tab, int32_t index);

// ---- Operations (tab_ops.cpp) ---------------------------------------------------------------
int tab_do_operation(db_handle tab, int32_t operation, void* arguments);
int tab_item_modify(db_handle tab, int32_t index, const ui_attr_slot* list);

// The superclass methods the kind still calls, saved at registration.
using tab_saved_methods = layout::layout_saved_methods;
[[nodiscard]] tab_saved_methods& tab_superclass();

// The components' shared attribute access, operation arguments and
// one-view record (the fallback, or null, where a key lacks an attribute).
using namespace comp;

// The operations a Tab answers beside the Layout's.
using layout::OP_ADD_COMPONENT;
using layout::OP_DELETE_COMPONENT;
using layout::OP_GET_CONTENT_MIN_SIZE;
using layout::OP_GET_CONTENT_SIZE;
using layout::OP_GET_DISPLAY_TEXT;
using layout::OP_IS_RESOURCE_ATTR;
using layout::OP_ITEM_INQUIRE;
using layout::OP_ITEM_MODIFY;
using layout::OP_ITEM_RETRIEVE;
using layout::OP_SET_FONT;
enum : int32_t {
    OP_GET_ITEM_FROM_POSITION = 2101,
    OP_DRAG_ENTER = 2122,
    OP_DRAG_OVER = 2123,
    OP_DRAG_LEAVE = 2124,
    OP_GET_ITEM_RECT = 2148,
    OP_POPUP_MENU_NOTICE = 2198,
    OP_INSERT_ITEMS = 2204,
    OP_DELETE_ITEMS = 2205,
    OP_ITEM_INDEX_MODIFY = 2279,
    OP_ITEM_INDEX_INQUIRE = 2280,
    OP_ITEM_INDEX_RETRIEVE = 2281,
    OP_INSERT_ITEMS_BY_INDEX = 2300,
    OP_DELETE_ITEMS_BY_INDEX = 2304,
    OP_INSERT_ITEM = 2331,
    OP_INSERT_ITEM_BY_INDEX = 2332,
    OP_DELETE_ITEM = 2341,
    OP_DELETE_ITEM_BY_INDEX = 2342,
};

} // namespace tab
