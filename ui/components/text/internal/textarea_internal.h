// What the files of the TextArea kind share: its attribute ids, the area
// record behind _DependentData (the caret record the kind's steps name,
// the line store and the working state of scrolling and clicks), the line
// store's steps (textarea_store.cpp), the geometry (textarea_geometry.cpp),
// the platform row and its views (textarea_window.cpp), drawing
// (textarea_draw.cpp), the dispatcher (textarea_input.cpp) and scrolling
// (textarea_scroll.cpp). Main thread only; the area record belongs to the
// TextArea whose _DependentData holds it and goes with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_handle.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_rtext.h"
#include "ui/kernel/krn_class.h"
#include "ui/platform/plat_wnd.h"

struct ui_view;
struct ui_view_event;

namespace textarea {

using namespace comp;

// Attribute ids the kind reads and writes (beside comp's).
enum : int32_t {
    ATTR_MAX_LEN = 13,
    ATTR_EDITABLE = 14,
    ATTR_VALUE = 15,
    ATTR_USER_INPUT = 30,
    ATTR_CHANGED = 69,
    ATTR_BANDING = 143,
    ATTR_SEL_ANCHOR_POS = 186,
    ATTR_LEFT_POS = 190,
    ATTR_RIGHT_POS = 191,
    ATTR_MIN_COLUMNS = 194,
    ATTR_MIN_ROWS = 195,
    ATTR_SELECTION_VISIBLE = 196,
    ATTR_TOP_POS = 197,
    ATTR_BOTTOM_POS = 198,
    ATTR_HORZ_SCROLL = 199,
    ATTR_VERT_SCROLL = 200,
    ATTR_STRING = 250,
    ATTR_WIDE_STRING = 251,
    ATTR_PASSWORD = 269,
    ATTR_SCROLL_BAR_POSITION = 270,
    ATTR_CARET_POS = 276,
    ATTR_SHOWN = 286,
    ATTR_LIST_ITEM_HEIGHT = 290,
    ATTR_MAX_HEIGHT = 292,
    ATTR_HORZ_SCROLL_HEIGHT = 293,
    ATTR_VERT_SCROLL_WIDTH = 294,
    ATTR_READ_ONLY = 314,
    ATTR_SEL_ANCHOR_ROW = 315,
    ATTR_SEL_ANCHOR_COLUMN = 316,
    ATTR_VISIBLE_LINES = 318,
    ATTR_CARET_VISIBLE = 320,
    ATTR_MAX_COLUMNS = 332,
    ATTR_GRAVITY = 340,
    ATTR_AUTO_HIGHLIGHT = 344,
    ATTR_VALUE_CHANGED = 356,
    ATTR_ACTIVATE_ON_RETURN = 357,
    ATTR_ALLOW_RETURN = 358,
    ATTR_ALLOW_TAB = 359,
    ATTR_PASSWORD_CHAR = 363,
    ATTR_TEXT_CHANGED = 364,
    ATTR_SCROLL_BARS_WHEN_NEEDED = 365,
    ATTR_UNDO_BUFFER_SIZE = 377,
    ATTR_POPUP_WHEN_INSEN = 388,
    ATTR_COMPRESS_UNDOS = 391,
    ATTR_ALLOW_KBD_NAVIGATE = 395,
    ATTR_VALUES = 407,
    ATTR_MATCH_LENGTH = 408,
    ATTR_MATCH_CASE = 409,
    ATTR_COMPLETE_MATCH = 414,
    ATTR_READING_ORDER = 450,
    ATTR_TOKEN_LINK = 498,
    ATTR_LINK_COLOR = 499,
    ATTR_LINK = 500,
    ATTR_RESERVED_WORDS = 501,
    ATTR_RESERVED_FG_COLORS = 502,
    ATTR_RESERVED_BG_COLORS = 503,
    ATTR_RESERVED_DELIMITERS = 504,
    ATTR_RICH_VALUE = 508,
    ATTR_INHERIT_POPUP_MENU = 529,
    ATTR_AUTO_SENSITIVE = 536,
    ATTR_CARET_ROW = 569,
    ATTR_CARET_COLUMN = 570,
    ATTR_SUB_COMPONENTS = 780,
    // The TextArea's own (ids from 600, named by the class).
    ATTR_TOKENISING = 600,
    ATTR_CAN_DRAW = 601,
    ATTR_TEXTAREA_REDRAW = 616,
    ATTR_VALUE_LENGTH = 617,
    ATTR_INNER_SHADOW = 618,
    ATTR_HORZ_SPACING = 619,
    ATTR_VERT_SPACING = 620,
    ATTR_TEXTAREA_FORMAT = 621,
    ATTR_CARET_TIMER = 680,
    ATTR_UNDO_BUFFER = 681,
    ATTR_DEPENDENT_DATA = 682,
    ATTR_VALUE_LENGTHS = 696,
    ATTR_VALUE_WIDTHS = 697,
    ATTR_VALUE_LINES = 744,
    ATTR_VALUE_STYLES = 760,
    ATTR_CHANGE_LIST = 761,
};

// Style parts of the kind.
enum : int32_t {
    PART_TEXTAREA = 85,
    PART_HORZ_SCROLL = 86,
    PART_VERT_SCROLL = 87,
    PART_BOTH_SCROLL = 88,
    PART_BODY = 89,
    PART_CONTENT = 90,
    STATE_FOCUSED = 3,
    STATE_READ_ONLY = 5,
};

// Events of the dispatcher beside the action ids.
enum : int32_t {
    EVENT_POINTER_ACTIVATION = 0x8000,
    EVENT_HORZ_BAR = 32769,
    EVENT_VERT_BAR = 32770,
    EVENT_CARET_SHOWN = 32771,
    EVENT_READING_ORDER = 32772,
    EVENT_POSITION_AT_POINT = 32773,
    EVENT_RANGE_RECT = 32774,
    EVENT_RANGE_TEXT = 32775,
};

// Codes of timer events.
enum : int32_t {
    TIMER_CARET = 1,
    TIMER_DRAG = 2,
};

// Bits of a redraw request.
enum : int32_t {
    REDRAW_TEXT = 1,
    REDRAW_HORZ_BAR = 2,
    REDRAW_VERT_BAR = 4,
    REDRAW_RELAYOUT = 8,
    REDRAW_RELAYOUT_NOW = 16,
    REDRAW_CARET = 0x20,
    REDRAW_TEXT_ONLY = 0x40,
    // Only the line area_record::changed_line changed: its row of the
    // text view is drawn again (the whole text while requests are held).
    REDRAW_LINE = 0x80,
    REDRAW_COLLECTING = 0x10000,
};

// Key numbers beyond comp's and the modifier bits of a key code.
enum : int32_t {
    KEY_BACKSPACE = 8,
    KEY_ESC = 1,
};
inline constexpr int32_t KEY_SHIFT_BIT = 0x01000000;
inline constexpr int32_t KEY_CTRL_BIT = 0x02000000;
inline constexpr int32_t KEY_ALT_BIT = 0x04000000;
[[nodiscard]] constexpr int32_t key_number_of(int32_t code)
{
    return (code >> 16) & 0xFF;
}
[[nodiscard]] constexpr int32_t key_code_of(int32_t number, int32_t modifiers = 0)
{
    return (number << 16) | modifiers;
}

// Sub-component slots of the two bars.
enum : int32_t {
    BAR_HORIZONTAL = 0,
    BAR_VERTICAL = 1,
};

inline constexpr int32_t DRAG_SCROLL_MS = 50;
inline constexpr char16_t DEFAULT_PASSWORD_CHAR = 0x25CF;

// ---- The line store (textarea_store.cpp) ------------------------------------------------------
// One line: its characters without the line break, its width in pixels,
// its runs (owned; null without runs) and the character that ends it in
// the text: a line break, or the character where wrapping broke the
// paragraph, so that positions and the joined text do not change with
// wrapping.
struct text_line {
    std::u16string text;
    int32_t width = 0;
    ui_rtext_run* runs = nullptr;
    char16_t separator = u'\n';
};
// Space, tab and line break: what separates words for find and wrap.
[[nodiscard]] constexpr bool is_blank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}
// Whether a wrapped line's separator is drawn at its end (a character cut
// out of an over-long word; blanks and line breaks are not drawn).
[[nodiscard]] constexpr bool separator_drawn(char16_t separator)
{
    return !is_blank(separator);
}

// The lines of a text in a gap buffer, so that edits near one place move
// no other line, with the character total kept as lines change and the
// widest line found again only after the widest one shrank or went.
// Every line but the last is followed by a line break; there is always at
// least one line.
class line_store {
public:
    line_store();
    ~line_store();
    line_store(const line_store&) = delete;
    line_store& operator=(const line_store&) = delete;

    [[nodiscard]] int32_t count() const { return m_count; }
    [[nodiscard]] text_line& at(int32_t index);
    [[nodiscard]] const text_line& at(int32_t index) const;
    [[nodiscard]] int32_t length(int32_t index) const;
    // Characters of the text, line breaks counted.
    [[nodiscard]] int32_t total_length() const;
    [[nodiscard]] int32_t max_width();
    void set_width(int32_t index, int32_t width);
    // Replaces removed lines from first with the new ones (moved from),
    // freeing the runs of the removed ones; a store left without lines gets
    // one empty line.
    void replace(int32_t first, int32_t removed, text_line* lines, int32_t added);
    // The position of the first character of a line, and the line holding
    // a position (a position beyond the end: the last line).
    [[nodiscard]] int32_t offset_of(int32_t index);
    [[nodiscard]] int32_t line_of(int32_t position, int32_t* column);
    [[nodiscard]] bool has_runs() const { return m_has_runs; }
    void set_has_runs(bool on) { m_has_runs = on; }

private:
    void move_gap(int32_t to);
    void reserve(int32_t more);
    void note_removed_width(int32_t width);
    void note_added_width(int32_t width);
    [[nodiscard]] int32_t slot_of(int32_t index) const { return index < m_gap_start ? index : index + (m_gap_end - m_gap_start); }

    text_line* m_slots = nullptr;
    int32_t m_capacity = 0;
    int32_t m_gap_start = 0;
    int32_t m_gap_end = 0;
    int32_t m_count = 0;
    int64_t m_characters = 0;     // sum of the lines' lengths
    int32_t m_max_width = 0;
    int32_t m_max_count = 0;      // lines as wide as m_max_width; 0: find it again
    bool m_has_runs = false;
    // Offsets of line starts are kept for lines below m_offsets_valid.
    int32_t* m_offsets = nullptr;
    int32_t m_offsets_capacity = 0;
    int32_t m_offsets_valid = 0;
};

// The caret record the steps name, and what the kind keeps beside it.
struct caret_record {
    int32_t x;      // in the text's coordinates
    int32_t row;
    int32_t width;  // 1, or 8 while a token is typed
    int32_t height;
};

// The scroll state an edit or caret move notes first (only caret and
// anchor while a selection exists).
struct scroll_state {
    int32_t caret;
    int32_t anchor;
    int32_t caret_row;
    int32_t top_pos;
    int32_t vert_scroll;
    int32_t bottom_pos;
    int32_t max_width;
    int32_t horz_scroll;
    int32_t right_pos;
    bool full;
};

// A replacement kept for the trail's change list while a mapkey is being
// defined: the text put in, the range it replaced and where the caret
// went (1 after the text, 0 at its start).
struct change_record {
    std::u16string text;
    int32_t start;
    int32_t end;
    int32_t flag;
};

struct area_record {
    caret_record caret;
    line_store lines;
    std::vector<change_record> changes; // not yet written to the trail
    int32_t changed_line = -1;          // the line of a REDRAW_LINE request
    bool caret_on = true;               // the blinking caret's phase: drawn while on
};

[[nodiscard]] area_record* area_of(db_handle area);
[[nodiscard]] line_store* store_of(db_handle area);
[[nodiscard]] int32_t int_of(db_handle area, int32_t attribute);
void set_int(db_handle area, int32_t attribute, int32_t value);
// The font of the text (part TextAreaContent).
[[nodiscard]] ui_font content_font(db_handle area);
[[nodiscard]] int32_t char_width(db_handle area);
[[nodiscard]] int32_t line_height(db_handle area);
[[nodiscard]] bool rich(db_handle area);
[[nodiscard]] bool password(db_handle area);
[[nodiscard]] bool right_to_left(db_handle area);

// Fills a text format record (and its decoration) for the line's runs.
void fill_format(db_handle area, ui_text_format* format, ui_text_decoration* decoration, ui_rtext_run* runs);
// The line as drawn: the text, or the password mask (a buffer shared by
// every TextArea, valid until the next call).
[[nodiscard]] const char16_t* displayed_line(db_handle area, int32_t line);
// Builds the lines from Value, or from RichValue with from_rich while
// RichText is on, and measures them all.
void build_lines(db_handle area, bool from_rich);
// Measures the widths of lines first..last (last < 0: to the end).
void measure_lines(db_handle area, int32_t first, int32_t last);
// The width of a line's text (displayed form) with its runs.
[[nodiscard]] int32_t measure_text(db_handle area, const char16_t* text, ui_rtext_run* runs);
// _ValueLength, the line height (recomputed when asked or unknown),
// _MaxWidth and _MaxHeight: whether the line height changed.
bool compute_totals(db_handle area, bool fresh_height);
// Writes Value and RichValue where they are stale and clears the bits.
void rebuild_stale_values(db_handle area);
// The joined plain text of positions start..end (new, the caller frees).
[[nodiscard]] std::u16string text_of_range(db_handle area, int32_t start, int32_t end);

// ---- Geometry (textarea_geometry.cpp) ----------------------------------------------------------
struct split_rects {
    ui_rect content;
    ui_rect horizontal;
    ui_rect vertical;
    bool horizontal_taken;
    bool vertical_taken;
};
// Where the bars go by ScrollBarPosition (mirrored for right to left).
struct bar_placement {
    bool horizontal;
    bool vertical;
    bool top;
    bool left;
    int32_t position; // after mirroring
};
[[nodiscard]] bar_placement placement_of(db_handle area);
// The class's set-up slots and the size slots.
int textarea_setup(db_handle parent, db_handle area, const char* name);
int textarea_create_instance(db_handle parent, db_handle area, const char* name);
int textarea_get_size(db_handle area, ui_size* natural, ui_size* minimum);
// The sizes Rows, Columns and their minimums (or the contents) ask for,
// whatever the TextArea's size now.
void natural_size(db_handle area, ui_size* natural, ui_size* minimum);
int textarea_resize(db_handle area, const ui_rect* rect);
// Splits the outer rectangle: the visible line count, or -1 for a
// negative size.
int32_t split_rect(db_handle area, const ui_rect& outer, split_rects* out);
// The text area of a content rectangle.
[[nodiscard]] ui_rect text_rect_of(db_handle area, const ui_rect& content);
void compute_scroll_limits(db_handle area);
int scroll_horz(db_handle area, int32_t reason, int32_t count, int32_t value, bool redraw);
void ensure_scroll_bars(db_handle area, bool manage);
void update_caret_record(db_handle area);
// Grows or shrinks the TextArea with its text: whether the size changed.
bool grow_with_text(db_handle area);
[[nodiscard]] int32_t column_count(db_handle area, int32_t line);
[[nodiscard]] int32_t x_of_column(db_handle area, int32_t line, int32_t column);
[[nodiscard]] int32_t column_of_x(db_handle area, int32_t line, int32_t x);
struct point_hit {
    int32_t position;
    int32_t line;
    int32_t column;
    bool left_of_boundary;
};
point_hit position_from_point(db_handle area, int32_t x, int32_t y, bool clamp);
void line_column_of(db_handle area, int32_t position, int32_t* line, int32_t* column);
[[nodiscard]] int32_t position_of(db_handle area, int32_t line, int32_t column);
[[nodiscard]] int32_t distance_between(db_handle area, int32_t line1, int32_t column1, int32_t line2, int32_t column2);
[[nodiscard]] ui_rect range_rect(db_handle area, int32_t start, int32_t end);
// The caret's rectangle in the text view.
[[nodiscard]] ui_rect caret_rect(db_handle area);
void save_scroll_state(db_handle area, scroll_state* out);
// Snaps a column of a line to a character boundary.
[[nodiscard]] int32_t snap_column(db_handle area, int32_t line, int32_t column, bool forward);

// ---- Platform level (textarea_window.cpp) -----------------------------------------------------
using PlatCreateFn = int(db_handle parent, db_handle area);
using PlatAttrFn = int(db_handle area, int32_t attribute);
using PlatInstFn = int(db_handle area);
using PlatGeometryFn = int(db_handle area, const ui_rect* outer, const ui_rect* content);
using PlatFlagsFn = int(db_handle area, int32_t flags);
using PlatAllowFn = int(db_handle area, void* event);
struct area_platform_row {
    PlatCreateFn* create;              // 0
    PlatAttrFn* attribute_changed;     // 1
    PlatInstFn* unmanage;              // 2
    PlatInstFn* destroy;               // 3
    PlatGeometryFn* set_geometry;      // 4
    PlatFlagsFn* refresh_colors;       // 5
    PlatInstFn* set_focus;             // 6
    PlatAllowFn* allow_event;          // 7
    PlatFlagsFn* invalidate;           // 8
    PlatInstFn* dock_notify;           // 9
};
[[nodiscard]] const area_platform_row& area_platform();
int textarea_set_focus(db_handle area);
int textarea_allow_event(db_handle area, void* event);
// The frame and text views of a realised TextArea (null otherwise).
[[nodiscard]] ui_view* frame_view(db_handle area);
[[nodiscard]] ui_view* text_view(db_handle area);
// The text-input requests of the input method, by request code.
int text_input_request(db_handle area, int32_t code, ui_view_event* event);

// ---- Drawing (textarea_draw.cpp) ---------------------------------------------------------------
int draw_frame_view(ui_view* view, void* argument);
int draw_text_view(ui_view* view, void* argument);
void draw_caret(db_handle area, ui_gfx* gfx);
int textarea_draw_foreground(db_handle area, ui_gfx* gfx, const ui_rect* rect);
int textarea_parent_draw_background(db_handle area, db_handle child, const ui_rect* rect, const ui_rect* leave_out,
                                    const ui_point* origin, ui_gfx* gfx);
// The colours the text is drawn in now.
struct area_colors {
    int32_t text;
    int32_t background;
    int32_t selected_text;
    int32_t selected_background;
    int32_t text_flags;
};
[[nodiscard]] area_colors colors_of(db_handle area);
// The frame's style part, none (-1) without decoration.
[[nodiscard]] int32_t frame_part(db_handle area);

// ---- Replacement (textarea_replace.cpp) ---------------------------------------------------------
void set_selection(db_handle area, int32_t anchor, int32_t caret);
void select_range(db_handle area, int32_t anchor, int32_t caret);

// ---- Dispatcher (textarea_input.cpp) ----------------------------------------------------------
int textarea_event(db_handle area, int32_t event, int32_t time, int32_t code, const void* data);
int textarea_action_notify(db_handle area);
// The TextArea's action step.
void fire(db_handle area, int32_t action);
void start_caret_timer(db_handle area);
void stop_caret_timer(db_handle area);
void stop_drag(db_handle area);
[[nodiscard]] bool caret_timer_runs(db_handle area);
// The click state's count (for the process; 0 after a fourth click).
[[nodiscard]] int32_t click_count();
// The editing-key step the editing layer fills: 1 when it took the key.
using EditingKeyFn = int(db_handle area, int32_t key_code);
[[nodiscard]] EditingKeyFn*& editing_key_step();
// The recording of a replacement for undo and for the trail's change list
// (the editing layer's steps; none: nothing is recorded): the range
// replaced, the text it held, the text put in its place (length
// characters), the undo mode and whether the caret goes after it.
struct edit_record {
    int32_t start;
    int32_t end;
    const std::u16string* removed;
    const char16_t* inserted;
    int32_t inserted_length;
    int32_t undo_mode;
    int32_t caret_after;
};
using RecordEditFn = void(db_handle area, const edit_record& edit);
[[nodiscard]] RecordEditFn*& record_edit_step();
// Re-wraps lines first..last after a change (the editing layer's step;
// none: lines are not wrapped).
using WrapLinesFn = void(db_handle area, int32_t first, int32_t last);
[[nodiscard]] WrapLinesFn*& wrap_lines_step();
// Copies the selection to the clipboard (the editing layer's copy step).
using CopyFn = int(db_handle area);
[[nodiscard]] CopyFn*& copy_step();

// ---- Scrolling (textarea_scroll.cpp) ----------------------------------------------------------
// What textarea.h offers, under the kind's own names.
int redraw(db_handle area, int32_t flags);
int scroll_vert(db_handle area, int32_t reason, int32_t count, int32_t value, int32_t redraw_text);
int show_caret(db_handle area, const scroll_state* saved, int32_t margin);
int textarea_mousewheel(db_handle area, int32_t x, int32_t y, int32_t key_code, int32_t count);
// The callback of the caret and drag timers (value 1 the TextArea, 2 the code).
int timer_tick(intptr_t area, intptr_t code);
// The bars' Update callback.
int bar_update(intptr_t area, intptr_t event);
void update_bar_values(db_handle area, int32_t which);

// ---- Inquire, modify and the instance's follow-ups (textarea_modify.cpp) -----------------------
int textarea_inquire(db_handle area, int32_t attribute, void* out, int32_t* count);
int textarea_inquire_notify(db_handle area, int32_t attribute);
int textarea_validate(db_handle area, int32_t attribute, const void* value, int32_t count);
int textarea_modify(db_handle area, int32_t attribute, const void* value, int32_t count);
int textarea_modify_notify(db_handle area, int32_t attribute);
int textarea_post_modify(db_handle area, int32_t attribute);
int textarea_pre_callback(db_handle area, int32_t action);
int textarea_refresh_colors(db_handle area, int32_t flags);
int textarea_unmanage(db_handle area);
int textarea_unrealize(db_handle area);
// The platform level's attribute-changed step of a realised TextArea.
int attribute_changed(db_handle area, int32_t attribute);

// ---- Undo and redo (textarea_undo.cpp) ---------------------------------------------------------
// Records a change before it is made: the range start..end it replaces,
// the text that range holds and the inserted characters.
void record_undo(db_handle area, int32_t start, int32_t end, const std::u16string* removed,
                 int32_t inserted_length, const char16_t* inserted, bool chained);
// 1 when something was undone or redone.
int undo(db_handle area);
int redo(db_handle area);
// can_undo and can_redo; 1 for the one-level history, in which undo and
// redo take turns.
int undo_state(db_handle area, int32_t* can_undo, int32_t* can_redo);
// Drops the history (and the record).
void free_undo(db_handle area);
// Trims the history to UndoBufferSize.
void trim_undo(db_handle area);

// ---- Operations (textarea_ops.cpp) ------------------------------------------------------------
int textarea_do_operation(db_handle area, int32_t operation, void* arguments);
[[nodiscard]] KrnOperationFn*& superclass_do_operation();
// Deletes count characters before (backward) or after the caret, a
// selection counting as one: 1 when allowed, 0 when not.
int delete_characters(db_handle area, int32_t count, bool backward, bool force);
// Find (and replace): the number of matches, into *count when given.
int find_replace(db_handle area, const char16_t* find, const char16_t* replacement, int32_t direction,
                 int32_t flags, int32_t* count);
// Copies the selection to the clipboard.
int copy_selection(db_handle area);
// The format of positions start..start + length as records of 15 words
// (see the format range record): the number of uniform stretches; with
// out, one record per stretch appended.
struct format_record {
    int32_t words[15];
};
int32_t range_format(db_handle area, int32_t start, int32_t length, format_record* summary,
                     std::vector<format_record>* stretches);
// Find flags.
enum : int32_t {
    FIND_ONLY = 1,
    FIND_AFTER_SELECTION = 2,
    FIND_REPLACE_ALL = 8,
    FIND_WHOLE_WORDS = 0x10,
    FIND_MATCH_CASE = 0x20,
    FIND_NO_WRAP = 0x80,
};

// ---- Editing keys, caret movement and completion (textarea_keys.cpp) -------------------------
// 1 when the key was used; *redraw_caret (may be null) set when the caller
// has to redraw the caret.
int key_input(db_handle area, int32_t key_code, bool redraw, int32_t* redraw_caret);
int move_caret(db_handle area, int32_t key_code, bool redraw);
void place_caret(db_handle area, int32_t position, int32_t line, int32_t column, int32_t modifiers, bool redraw);
// 1 when a completion from Values was inserted.
int complete_value(db_handle area);
// Command key numbers.
enum : int32_t {
    KEY_INS = 2,
    KEY_DEL = 3,
    KEY_MENU = 27,
    KEY_UNDO = 149,
    KEY_REDO = 150,
    KEY_COPY = 151,
    KEY_CUT = 152,
    KEY_PASTE = 153,
};

// ---- Change lists (textarea_trail.cpp) --------------------------------------------------------
// Whether the application says a mapkey is being defined (the function
// bound by the name mapkey_definition_mode; unbound: no).
[[nodiscard]] bool mapkey_definition_mode();
// Keeps a replacement for the change list, merged into the last record
// when it continues the text that record put in.
void record_change(db_handle area, int32_t start, int32_t end, int32_t flag, const char16_t* text, int32_t length);
// Applies change records as the trail's reader does: 0, or -1 when one
// could not be applied (those before it stay applied).
int apply_changes(db_handle area, const change_record* records, int32_t count);
// The change marking after an operation or a replayed change altered the
// text: 1 when it ran the Update step.
int mark_changed(db_handle area);
// The class's trail slots: an Update or Input line carries the value
// (stars in place of a password's characters), or the change list while a
// mapkey is defined in a full trail; other actions go to the superclass's
// slots, kept here at registration.
[[nodiscard]] KrnActionFn*& superclass_write_trail();
[[nodiscard]] KrnReadTrailFn*& superclass_read_trail();
int write_trail(db_handle area, int32_t action);
int read_trail(db_handle area, int32_t action, const char16_t* data);

// ---- The popup menu (textarea_popup.cpp) -------------------------------------------------------
// The menu to post with the editing items added and enabled: the
// application's popup menu, else the TextArea's own; none when an
// insensitive TextArea shows no menu.
[[nodiscard]] db_handle popup_menu(db_handle area);

// ---- Word wrap and run formats (textarea_wrap.cpp) --------------------------------------------
// Re-wraps the paragraphs touching lines first..last (last < 0: to the end).
void wrap_lines(db_handle area, int32_t first, int32_t last);
// Applies a format range record (15 words; a version 1 record's words 7
// on are not read): 1 when applied, 0 when nothing could be.
int apply_format(db_handle area, const int32_t* record, bool force);

} // namespace textarea
