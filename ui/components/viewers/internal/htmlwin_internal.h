// What the HTMLWindow's files share: its attribute ids, the document it
// holds with the boxes listed in display order (an item index is a box's
// place in that list), the split of a rectangle into content and bar
// areas, the scroll ranges, positions and bars, the platform row of seven
// slots with its two views, and the drawing of frame and content. Every
// state lives in the window's attributes; the document and its list belong
// to the window and go with it. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/database/ui_geometry.h"
#include "ui/kernel/krn_class.h"

struct rt_box;
struct ui_gfx;
struct ui_view;

namespace htmlwin {

using namespace comp;

// Attribute ids the kind names beside the shared ones.
enum : int32_t {
    ATTR_VALUE = 15,
    ATTR_USER_INPUT = 30,
    ATTR_MAX_ROWS = 64,
    ATTR_MIN_COLUMNS = 194,
    ATTR_MIN_ROWS = 195,
    ATTR_SELECTION_VISIBLE = 196,
    ATTR_STRING = 250,
    ATTR_WIDE_STRING = 251,
    ATTR_FILE_NAME = 263,
    ATTR_SCROLL_BAR_POSITION = 270,
    ATTR_HORZ_SCROLL_HEIGHT = 293, // where the shared bar step leaves the thickness
    ATTR_VERT_SCROLL_WIDTH = 294,
    ATTR_FOCUS_ITEM = 295,
    ATTR_MAX_COLUMNS = 332,
    ATTR_DEFAULT_HELP_TEXT = 335,
    ATTR_GRAVITY = 340,
    ATTR_SCROLL_BARS_WHEN_NEEDED = 365,
    ATTR_ZOOM_LEVEL = 372,
    ATTR_LINK_COLOR = 499,
    ATTR_LINK = 500,
    ATTR_RICH_VALUE = 508,
    ATTR_INDEX = 554,
};

// The kind's private attributes.
enum : int32_t {
    ATTR_HTML_SELECTING = 600,
    ATTR_HTML_SELECTING_WORDS = 601,
    ATTR_HTML_REPLAY = 602,
    ATTR_HTML_MAX_WIDTH = 616,
    ATTR_HTML_MAX_HEIGHT = 617,
    ATTR_HTML_X = 618,
    ATTR_HTML_Y = 619,
    ATTR_HTML_WIDTH = 620,
    ATTR_HTML_HEIGHT = 621,
    ATTR_HTML_H_SCROLL_POS = 622,
    ATTR_HTML_H_SCROLL_MAX = 623,
    ATTR_HTML_H_SCROLL_HEIGHT = 624,
    ATTR_HTML_V_SCROLL_POS = 625,
    ATTR_HTML_V_SCROLL_MAX = 626,
    ATTR_HTML_V_SCROLL_WIDTH = 627,
    ATTR_HTML_ENCODING = 628,
    ATTR_HTML_CARET_POS = 629,
    ATTR_HTML_SEL_ANCHOR_POS = 630,
    ATTR_LIST_INNER_SHADOW = 631,
    ATTR_HTML_CURSOR = 648,
    ATTR_HTML_DISPLAY_TREE = 680,
    ATTR_HTML_OBJECT = 681,
    ATTR_HTML_SCROLL_TIMER = 682,
    ATTR_HTML_PAGE = 683,
    ATTR_HTML_DISPLAY_LIST = 760,
};

// Style parts of the frame.
enum : int32_t {
    PART_LIST = 63,
    PART_LIST_HORZ_SCROLL = 64,
    PART_LIST_VERT_SCROLL = 65,
    PART_LIST_BOTH_SCROLL = 66,
};

// Sub-component slots of the bars, and the codes their Update brings.
enum : int32_t {
    BAR_HORIZONTAL = 0,
    BAR_VERTICAL = 1,
};
inline constexpr int32_t EVENT_HORZ_BAR = 0x8000;
inline constexpr int32_t EVENT_VERT_BAR = 0x8001;

// Refresh flags.
enum : int32_t {
    REFRESH_REDRAW = 1,
    REFRESH_HORZ_BAR = 2,
    REFRESH_VERT_BAR = 4,
    REFRESH_LAYOUT = 8,
    REFRESH_ALL = 15,
};

// An integer attribute, 0 when missing.
[[nodiscard]] inline int32_t int_of(db_handle window, int32_t attribute)
{
    return int_or(window, attribute, 0);
}
// Writes the integer only when it differs.
void set_int(db_handle window, int32_t attribute, int32_t value);

// ---- The document (htmlwin_layout.cpp) --------------------------------------------------------

// The window's document, parsed from String on first need; null when
// there is no text or parsing failed.
[[nodiscard]] rt_box* document_of(db_handle window);
// The boxes in display order (null when none) and their count.
[[nodiscard]] int32_t display_list(db_handle window, rt_box* const** boxes);
// Frees the document and its list; with reset_selection the anchor and
// caret go to 0 and the focus item to -1 as well.
void free_document(db_handle window, bool reset_selection);
// Lays the document out for _HTMLWidth and stores its size.
void layout_document(db_handle window);
// An anchor, caret or focus item past the display list (left over from an
// earlier document) counts as none: each is reset so, and the list's
// count is the answer.
int32_t drop_stale_indexes(db_handle window);

// ---- Areas, ranges and bars -----------------------------------------------------------------

struct areas {
    ui_rect content;
    ui_rect horizontal; // zero thickness: no bar
    ui_rect vertical;
};

// The areas of a rectangle of the window; final applies the layout width
// and the bars decided here. 0, or -1 for a negative size.
int compute_areas(db_handle window, const ui_rect& rect, bool final, areas* out);
// Brings the ranges and positions in line with the layout, given the
// visible width and height before it changed.
void update_scroll_ranges(db_handle window, int32_t previous_width, int32_t previous_height);
// The preferred and minimum sizes the attributes ask for.
void preferred_size(db_handle window, ui_size* preferred, ui_size* minimum);
// Creates the bars the position asks for, or manages again those sized
// before they were managed: 0, or -1.
int make_scroll_bars(db_handle window, bool manage);
// A new start of the kernel makes the bars' keyclass again.
void forget_shared_bar_keyclass();
// Shows each bar whose area has room and resizes it there.
void place_scroll_bars(db_handle window, const areas& placed);
// Writes the scroll state into the bar.
void configure_bar(db_handle window, int32_t which);
// Redraws, configures the bars and lays out again as the flags say.
int refresh(db_handle window, int32_t flags);
// Scrolls the bar's axis by the direction code (a key number in bits 16
// to 23): 1 when the position moved, else 0.
int scroll(db_handle window, int32_t which, int32_t code, int32_t count, int32_t position, bool redraw);

// ---- The platform level and drawing (htmlwin_view.cpp) -----------------------------------------

struct platform_row {
    KrnCreatePlatformFn* create;
    KrnAttrFn* modify_notify;
    KrnInstFn* destroy;
    int (*set_geometry)(db_handle window, const ui_rect* outer, const ui_rect* content);
    KrnInstFn* refresh_colors;
    KrnInstFn* set_focus;
    KrnInstFn* redraw;
};
[[nodiscard]] const platform_row& platform();
[[nodiscard]] ui_view* outer_view(db_handle window);
[[nodiscard]] ui_view* inner_view(db_handle window);

// The frame and background over rect (the window's outer rectangle in
// gfx), cut by clip when given; with_parent lets the parent draw its
// background where the frame does not cover it.
void draw_frame(db_handle window, ui_gfx* gfx, const ui_rect& rect, const ui_rect* clip, bool with_parent);
// The document (or the background) in the content rectangle of gfx.
void draw_content(db_handle window, ui_gfx* gfx, const ui_rect& rect);
// The page the content is drawn on is kept from paint to paint: freed
// here, or only when it has another size than the content rectangle asks.
void drop_page(db_handle window);
void fit_page(db_handle window, const ui_rect& content);
// The style part of the frame, -1 without one.
[[nodiscard]] int32_t frame_part(db_handle window);
// Redraws the frame (the outer view) and what lies over the window.
void redraw_frame(db_handle window);

// ---- What an application reads and runs (htmlwin_ops.cpp) --------------------------------------

// Operation ids of the class.
enum : int32_t {
    OP_SET_SELECTION = 2049,
    OP_GET_SELECTION = 2050,
    OP_REPLACE_TEXT = 2096,
    OP_GET_ITEM_FROM_POSITION = 2101,
    OP_FIND_TEXT = 2117,
    OP_CLIPBOARD_COPY = 2134,
    OP_ITEM_INQUIRE = 2202,
    OP_ITEM_RETRIEVE = 2203,
    OP_GET_RICH_SELECTION = 2252,
    OP_ITEM_INDEX_INQUIRE = 2280,
    OP_ITEM_INDEX_RETRIEVE = 2281,
};

// Stores the wide text into String in the narrow form, read as UTF-8: 0,
// or -1.
int store_wide_text(db_handle window, const char16_t* text);
// The text from the anchor to the caret, empty when nothing is selected.
[[nodiscard]] std::u16string selected_text(db_handle window);
// The last item in display order with the name (any case), -1 when none.
[[nodiscard]] int32_t find_item(db_handle window, const char* name);
// The check step: -1 after a report for what cannot be set.
int validate(db_handle window, int32_t attribute, const void* value, int32_t count);
int inquire(db_handle window, int32_t attribute, void* out, int32_t* count);
// Focus makes the named item the focus item and scrolls it into view,
// ItemVisible scrolls it to the top: 0, or -1 when no item has the name.
int show_item(db_handle window, int32_t attribute, const char* name);
int do_operation(db_handle window, int32_t operation, void* arguments);
void keep_superclass_operations(KrnOperationFn* superclass);

// The selected text as markup of the tag form, empty when nothing is
// selected.
[[nodiscard]] std::u16string selected_markup(db_handle window);
// Puts the selection on the clipboard, as markup and else as plain text:
// false when nothing is selected.
bool copy_selection(db_handle window);
// Drops what a search kept of the document, which is going.
void forget_search_text(const rt_box* document);
// Finds the text from the selection on (forward 1, backward 0) by the
// FIND_* flags; a match becomes the selection, scrolled into view: 1, or
// 0 when none is found (the selection stays).
int find_text(db_handle window, const char16_t* text, int32_t forward, int32_t flags);

// ---- Pointer, keys and links (htmlwin_input.cpp) ----------------------------------------------

// Events of the window's event function beside the bars' codes.
enum : int32_t {
    EVENT_PRESS = 1,
    EVENT_RELEASE = 2,
    EVENT_SCROLL_STEP = 9,
    EVENT_MOTION = 12,
    EVENT_FOCUS_IN = 31,
    EVENT_FOCUS_OUT = 32,
    EVENT_LEAVE = 40,
    EVENT_STOP_SELECTING = 52,
};

// Key numbers of a key code beside the shared ones.
enum : int32_t {
    KEY_INSERT = 2,
    KEY_SPACE = 32,
    KEY_LETTER_C = 67,
    KEY_COPY = 151,
};
// The shared modifier bits (comp_ids.h) that the window's keys read.
inline constexpr int32_t MODIFIER_MASK = MODIFIER_SHIFT | MODIFIER_CTRL | MODIFIER_ALT;

// Flags of find_text.
enum : int32_t {
    FIND_CONTINUE = 0x02,
    FIND_WHOLE_WORD = 0x10,
    FIND_MATCH_CASE = 0x20,
    FIND_NO_WRAP = 0x80,
};

// The cursor images of the box under the pointer.
inline constexpr const char* LINK_CURSOR = "UI link cursor image";
inline constexpr const char* TEXT_CURSOR = "UI ibeam cursor image";

// The window's event function: point (content coordinates) for the
// pointer events, key the key state or key code. What the event gives:
// 1 when it was used or changed something, else 0.
int process_event(db_handle window, int32_t code, int32_t time, int32_t key, const ui_point* point);
// Follows _Link: its '#' part scrolls the item of that name to the top;
// with fire the window's Activate runs. 1 when there was a link.
int follow_link(db_handle window, bool fire);
// Selects the whole document, with a redraw.
void select_all(db_handle window);
// Scrolls the item into view with a margin of percent of the height; 1
// when a position moved.
int scroll_into_view(db_handle window, int32_t item, int32_t percent, bool redraw);
// Scrolls the item to the top of the window: 1 when a position moved.
int scroll_to_top(db_handle window, int32_t item);
// The focus item with a link, in view, while focus cues show: its
// rectangle in content coordinates.
bool focus_item_visible(db_handle window, ui_rect* rect);
// Stops a selection by the pointer and its scrolling timer.
void stop_selecting(db_handle window);
// The kernel's methods.
int traverse_focus(db_handle window, db_handle origin, int32_t key);
int mousewheel(db_handle window, int32_t x, int32_t y, int32_t key, int32_t count);

// ---- Methods (htmlwin_model.cpp) ----------------------------------------------------------

int resize(db_handle window, const ui_rect* rectangle);
int draw_foreground(db_handle window, ui_gfx* gfx, const ui_rect* area);

} // namespace htmlwin
