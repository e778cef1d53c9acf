// This module implements the Table's platform level: the nine windowless
// views of a realised Table (the root, four cell areas and four header
// strips), their parts records, the handler tables, the cursors the cell
// areas show, the platform row through which the other Table steps create,
// place, repaint, focus and destroy the views, and the instance methods
// that reach it (allow_event, the nurseries, set_focus, resize).
#include <initializer_list>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_actions.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_view.h"
#include "zarevud/rtlcore/xar.h"
#include "ui/richtext/rt_html.h"
#include "zarevud/rtlcore/memmgr.h"

namespace table {

namespace {

// Passed to comp::show_cursor in place of the Table's own cursor text while ATTR_HIGHLIGHT is set.
constexpr const char* LINK_CURSOR = "UI link cursor image";

// The cast holds only for views that new_area_view allocated with the size of a table_view. The
// root is a plain ui_view, so reading area or orientation through this cast on the root would run
// past its memory.
table_view* as_table_view(ui_view* view)
{
    return reinterpret_cast<table_view*>(view);
}

// The four cell area views by area index.
void cell_area_views(const table_parts* parts, ui_view* out[4])
{
    // Needs parts->more to be set; native_create stores the record on the Table only once both
    // blocks exist. The slots themselves can still be null while creation is under way.
    out[0] = parts->cell_area0;
    out[1] = parts->more->cell_area1;
    out[2] = parts->more->cell_area2;
    out[3] = parts->more->cell_area3;
}

// Takes null entries, so a caller can pass view slots straight from the record without testing
// each one.
void invalidate_views(std::initializer_list<ui_view*> views)
{
    for (ui_view* view : views)
        if (view != nullptr)
            _ui_view_invalidate(view, nullptr);
}

// The cell areas show the link cursor over a link, else the Table's
// Cursor image; nothing while the Table is insensitive.
void apply_cell_cursor(db_handle table)
{
    table_parts* parts = table_parts_of(table);
    if (parts == nullptr)
        return;
    // Stays null for an insensitive Table, and the loop below hands that null to all four areas,
    // so a cursor set earlier does not linger.
    const char* cursor = nullptr;
    if (sensitive(table))
        cursor = flag(table, ATTR_HIGHLIGHT) ? LINK_CURSOR : text_or_null(table, ATTR_CURSOR);
    ui_view* areas[4];
    cell_area_views(parts, areas);
    for (ui_view* view : areas)
        comp::show_cursor(view, cursor);
}

// ---- Drawing entry points ----------------------------------------------------------------------

int root_draw(ui_view* view, void* argument)
{
    auto* gfx = static_cast<ui_gfx*>(argument);
    const db_handle table = view->component;
    const ui_rect bounds = {0, 0, view->width, view->height};
    const int result = table_draw_frame(table, bounds, nullptr, gfx, false);
    (void)_ui_krn_redraw_overlapping(table, nullptr);
    return result;
}

// The cell area's region of cells; the focus cell's rectangle becomes the
// root's caret, where an input method shows its window.
int cell_area_draw(ui_view* view, void* argument)
{
    auto* gfx = static_cast<ui_gfx*>(argument);
    const db_handle table = view->component;
    table_parts* parts = table_parts_of(table);
    if (parts == nullptr)
        return -1;
    // A shadow of 0 or less draws no bevel. The region given to the cells is the whole view in
    // either case; it is not shrunk by the shadow here.
    const int32_t shadow = int_of(table, ATTR_LIST_INNER_SHADOW);
    const ui_rect whole = {0, 0, view->width, view->height};
    if (shadow > 0)
        (void)_ui_draw_bevel(view, gfx, &whole, shadow, 0);
    // Keyboard focus sits on the root and not on a cell area, so the root is what tells whether
    // the focus cell is to be drawn as focused.
    const bool focused = _ui_view_get_focus() == parts->root;
    const ui_rect region = {0, 0, view->width, view->height};
    ui_rect focus{};
    // The links of the area under the pointer are where this drawing puts
    // them.
    const bool hot = as_table_view(view)->area == int_of(table, ATTR_TABLE_HOT_AREA);
    // Begin and update must enclose the drawing of the cells, because the link positions come from
    // that drawing. Only the area named by ATTR_TABLE_HOT_AREA does this, so the other three do
    // not disturb its links.
    if (hot)
        _ui_html_hover_begin(0, 0);
    const int result = table_draw_cells(table, region, gfx, as_table_view(view)->area, focused, &focus);
    if (hot)
        _ui_html_hover_update();
    if (result == 0 && focused) {
        // The focus rectangle comes back in this area's coordinates, while the caret belongs to
        // the root. With the area at 40,20 inside the root, a cell at 10,5 gives a caret at 50,25.
        _ui_view_translate_coords(parts->root, view, &focus.x, &focus.y);
        _ui_view_set_caret(parts->root, &focus, nullptr);
    }
    (void)_ui_krn_redraw_overlapping(table, nullptr);
    return result;
}

// A header strip's band: column headers over area 0 scroll, over area 2
// they stay; row headers beside area 0 scroll, beside area 1 they stay.
int header_draw(ui_view* view, void* argument)
{
    auto* gfx = static_cast<ui_gfx*>(argument);
    const db_handle table = view->component;
    const table_view* own = as_table_view(view);
    (void)_ui_krn_redraw_overlapping(table, nullptr);
    const ui_rect band = {0, 0, view->width, view->height};
    // The last argument is true for a strip that stays in place: the column strip of area 2 or the
    // row strip of area 1. Both strips of area 0 pass false and follow the scrolling.
    return own->orientation == 1 ? table_draw_column_headers(table, gfx, band, own->area != 0)
                                 : table_draw_row_headers(table, gfx, band, own->area != 0);
}

// ---- Input ---------------------------------------------------------------------------------------

const ui_view_event* event_of(void* argument)
{
    return static_cast<const ui_view_event*>(argument);
}

int32_t area_of(const ui_view* view)
{
    return reinterpret_cast<const table_view*>(view)->area;
}

// The event's point in the coordinates of the view that received it.
ui_point view_point(ui_view* view, const ui_view_event* event)
{
    // The event carries coordinates that belong to no view of the Table, hence the null source
    // view. Header handlers also pass these untranslated values on, as the second point of a pair.
    ui_point point = {event->x, event->y};
    _ui_view_translate_coords(view, nullptr, &point.x, &point.y);
    return point;
}

int32_t modifiers_of(const ui_view_event* event)
{
    // Drops the key code and the other bits of the key word, leaving just the modifier keys held
    // during a mouse event.
    return event->key & MODIFIER_MASK;
}

// 1 for a real crossing of the view, 0 for one that only passes through.
int32_t crossing_flag(const ui_view_event* event)
{
    return (event->crossing & UI_CROSSING_VIRTUAL) == 0 ? 1 : 0;
}

// Looks the parts up afresh rather than taking them from the caller, because the dispatch that
// came before may have taken the platform level down; without parts nothing is painted.
void repaint_root(db_handle table)
{
    if (table_parts* parts = table_parts_of(table)) {
        _ui_view_invalidate(parts->root, nullptr);
        (void)_ui_krn_redraw_overlapping(table, nullptr);
    }
}

// The pointer's way in and out of the Table as a whole, reported with area 0 and no point. A
// nonzero answer from the dispatch asks for a repaint.
int root_crossing(ui_view* view, void* argument)
{
    const ui_view_event* event = event_of(argument);
    // An inferior crossing is a move between the root and a view inside it. The pointer has not
    // left the Table, so no enter or leave is reported.
    if (event->crossing == UI_CROSSING_INFERIOR)
        return 0;
    const db_handle table = view->component;
    const int32_t kind = event->type == UI_EVENT_ENTER ? int32_t{EVENT_ENTER} : int32_t{EVENT_LEAVE};
    if (table_dispatch_event(table, 0, kind, event->time, crossing_flag(event), nullptr) != 0)
        repaint_root(table);
    return 0;
}

// Serves both directions of a focus change. On loss, a mouse grab still held inside the Table is
// ended first, and the focus-out event follows.
int root_focus(ui_view* view, void* argument)
{
    const ui_view_event* event = event_of(argument);
    const db_handle table = view->component;
    if (event->type == UI_EVENT_FOCUS_IN) {
        // Text input is on only while the Table has a key action set, decided anew at each gain of
        // focus. Creation turns it on without this test.
        _ui_view_set_text_input(view, _ui_krn_action_is_set(table, UI_ACTION_KEY) == 1 ? 1 : 0);
        if (table_dispatch_event(table, 0, EVENT_FOCUS_IN, event->time, 0, nullptr) != 0)
            repaint_root(table);
        return 0;
    }
    // The cell areas and header strips are direct children of the root, so comparing the parent is
    // enough to find a press or drag in progress. Grabs held elsewhere are left alone.
    ui_view* grab = _ui_view_get_grab();
    if (grab != nullptr && grab->parent == view)
        (void)table_dispatch_event(table, 0, EVENT_GRAB_REMOVED, event->time, 0, nullptr);
    // The dispatch above can run code that destroys the Table, so the handle is tested again
    // before the second event is sent.
    if (db_is_key_handle(table) == 1 && table_dispatch_event(table, 0, EVENT_FOCUS_OUT, event->time, 0, nullptr) != 0)
        repaint_root(table);
    return 0;
}

// The Table has the first say on a key. A key it answers with 0 goes on to the general component
// key input, except for Tab and the keys table_keeps_popup_key claims. The handle is tested before
// table_keeps_popup_key, so a Table destroyed by the key's own action is not queried.
int root_key_down(ui_view* view, void* argument)
{
    auto* event = static_cast<ui_view_event*>(argument);
    const db_handle table = view->component;
    if (table_dispatch_event(table, 0, EVENT_KEY, event->time, event->key, nullptr) == 0 &&
        ((event->key >> 16) & 0xFF) != KEY_TAB && db_is_key_handle(table) == 1 &&
        !table_keeps_popup_key(table, event->key))
        _ui_component_key_input(table, event->key);
    // The key is cleared on every path, used or not, so code that reads the event after this
    // handler finds 0.
    event->key = 0;
    return 0;
}

// The input method asks for the font (answered with _Font); committed
// text arrives character by character, each a key of its own.
int root_text(ui_view* view, void* argument)
{
    auto* event = static_cast<ui_view_event*>(argument);
    if (event->text_kind == UI_TEXT_QUERY_FONT) {
        comp::answer_font_query(view->component, event);
        return 0;
    }
    // Only finished typed text is taken; other text kinds, and typed text without characters, pass
    // without any event.
    if (event->text_kind != UI_TEXT_TYPED || event->text.chars == nullptr)
        return 0;
    const db_handle table = view->component;
    // The handle is tested before each character, since the action for one may destroy the Table
    // and the rest must then be dropped. The text "ab" makes two key events. A character fills at
    // most the low 16 bits, so the key code in bits 16 to 23 is 0, unlike for a key press.
    for (const char16_t* c = event->text.chars; *c != 0 && db_is_key_handle(table) == 1; ++c)
        (void)table_dispatch_event(table, 0, EVENT_KEY, event->time, static_cast<int32_t>(*c), nullptr);
    return 0;
}

// Enter and leave of one cell area, with the point in that area's coordinates. Moves between the
// area and a view inside it are ignored, as are crossings of an insensitive Table.
int cell_crossing(ui_view* view, void* argument)
{
    const ui_view_event* event = event_of(argument);
    const db_handle table = view->component;
    if (event->crossing == UI_CROSSING_INFERIOR || !sensitive(table))
        return 0;
    const ui_point point = view_point(view, event);
    const int32_t kind = event->type == UI_EVENT_ENTER ? int32_t{EVENT_ENTER} : int32_t{EVENT_LEAVE};
    (void)table_dispatch_event(table, area_of(view), kind, event->time, crossing_flag(event), &point);
    return 0;
}

// Handles plain motion and left-button drags alike; both reach the Table as EVENT_MOVE.
int cell_motion(ui_view* view, void* argument)
{
    const ui_view_event* event = event_of(argument);
    const db_handle table = view->component;
    if (!sensitive(table))
        return 0;
    const ui_point point = view_point(view, event);
    (void)table_dispatch_event(table, area_of(view), EVENT_MOVE, event->time, modifiers_of(event), &point);
    // The cursor is chosen after the dispatch so that it follows the value of ATTR_HIGHLIGHT the
    // move leaves behind. The handle test covers a Table destroyed by that dispatch.
    if (db_is_key_handle(table) == 1)
        apply_cell_cursor(table);
    return 0;
}

// What a press does before its own event: the Focus action and the
// keyboard focus. False when the Table went meanwhile or is insensitive.
bool before_press(ui_view* view, const ui_view_event* event)
{
    const db_handle table = view->component;
    if (!sensitive(table))
        return false;
    (void)table_dispatch_event(table, area_of(view), EVENT_FOCUS_ACTION, event->time, 0, nullptr);
    // Both the Focus action and the focus change can run code that destroys the Table, so each is
    // followed by its own test. Callers must not touch the view or send the press after a false
    // result.
    if (db_is_key_handle(table) != 1)
        return false;
    (void)_ui_krn_set_focus(table);
    return db_is_key_handle(table) == 1;
}

int cell_left_press(ui_view* view, void* argument)
{
    const ui_view_event* event = event_of(argument);
    if (!before_press(view, event))
        return 0;
    // The grab comes after before_press, so a refused press takes none, and cell_left_release then
    // ignores the matching release. It is already held when EVENT_ARM is dispatched.
    _ui_view_grab(view, 1);
    const ui_point point = view_point(view, event);
    (void)table_dispatch_event(view->component, area_of(view), EVENT_ARM, event->time, modifiers_of(event), &point);
    return 0;
}

int cell_left_release(ui_view* view, void* argument)
{
    // Without the grab there was no accepted press in this view, or the press has been ended
    // since, and EVENT_DISARM would have no EVENT_ARM to match.
    if (_ui_view_get_grab() != view)
        return 0;
    const ui_view_event* event = event_of(argument);
    // The grab is given up before the dispatch, so code run by EVENT_DISARM no longer finds the
    // mouse tied to this area.
    _ui_view_grab(view, 0);
    const ui_point point = view_point(view, event);
    (void)table_dispatch_event(view->component, area_of(view), EVENT_DISARM, event->time, modifiers_of(event),
                               &point);
    return 0;
}

int cell_right_press(ui_view* view, void* argument)
{
    const ui_view_event* event = event_of(argument);
    // A right press during a left-button press in the same area is dropped. The grab is tested
    // first, so in that case the Focus action does not run and the focus does not move.
    if (_ui_view_get_grab() == view || !before_press(view, event))
        return 0;
    const ui_point point = view_point(view, event);
    (void)table_dispatch_event(view->component, area_of(view), EVENT_RIGHT_PRESS, event->time, modifiers_of(event),
                               &point);
    return 0;
}

// Sends the same event that root_focus sends when focus is lost during a grab, here with the
// area's own index. There is no point, and sensitivity is not tested, so a press can be ended on a
// Table that has become insensitive.
int cell_cancel(ui_view* view, void* argument)
{
    (void)table_dispatch_event(view->component, area_of(view), EVENT_GRAB_REMOVED, event_of(argument)->time, 0,
                               nullptr);
    return 0;
}

constexpr const char* COLUMN_EDGE_CURSOR = "UI vert header cursor image";
constexpr const char* ROW_EDGE_CURSOR = "UI horz header cursor image";

bool column_header(const ui_view* view)
{
    // Tells column strips from row strips only. Cell areas carry orientation 0 as well, so the
    // answer means nothing for them.
    return as_table_view(const_cast<ui_view*>(view))->orientation == 1;
}

// Works in two modes. While this strip holds the grab, each move is a drag; otherwise it is a
// hover, whose answer decides whether the edge cursor shows.
int header_motion(ui_view* view, void* argument)
{
    const ui_view_event* event = event_of(argument);
    const db_handle table = view->component;
    if (!sensitive(table))
        return 0;
    const bool columns = column_header(view);
    const ui_point point = view_point(view, event);
    if (_ui_view_get_grab() == view) {
        // The first point is relative to the strip, the second is the event's own untranslated
        // one, which does not depend on where the strip lies. Press, drag and release all pass the
        // pair in this order.
        const ui_point points[2] = {point, {event->x, event->y}};
        (void)table_dispatch_event(table, area_of(view), columns ? EVENT_COLUMN_HEADER_DRAG : EVENT_ROW_HEADER_DRAG,
                                   event->time, modifiers_of(event), points);
        return 0;
    }
    // A hover needs only the position along the strip, and it travels in the argument that carries
    // modifiers in other events. At point 37,5 a column strip sends 37 and a row strip sends 5.
    const int32_t along = columns ? point.x : point.y;
    const int answer = table_dispatch_event(
        table, area_of(view), columns ? EVENT_COLUMN_HEADER_HOVER : EVENT_ROW_HEADER_HOVER, event->time, along, nullptr);
    // A nonzero hover answer shows the edge cursor; 0 takes it away again, so the call is made on
    // every hover move.
    comp::show_cursor(view, columns ? COLUMN_EDGE_CURSOR : ROW_EDGE_CURSOR, answer != 0);
    return 0;
}

// Entering counts as a first hover, so the cursor is right before the pointer moves. During a drag
// it is ignored, as the drag gets its positions from motion events.
int header_enter(ui_view* view, void* argument)
{
    return _ui_view_get_grab() != view ? header_motion(view, argument) : 0;
}

// Ends the hover by sending -1 as the position, which no place inside the strip can have, since
// those start at 0.
int header_leave(ui_view* view, void* argument)
{
    const db_handle table = view->component;
    if (!sensitive(table))
        return 0;
    (void)table_dispatch_event(table, area_of(view),
                               column_header(view) ? EVENT_COLUMN_HEADER_HOVER : EVENT_ROW_HEADER_HOVER,
                               event_of(argument)->time, -1, nullptr);
    return 0;
}

int header_left_press(ui_view* view, void* argument)
{
    const ui_view_event* event = event_of(argument);
    const db_handle table = view->component;
    if (!sensitive(table))
        return 0;
    const ui_point points[2] = {view_point(view, event), {event->x, event->y}};
    // The grab is taken only if the Table answers the press with a nonzero value. Otherwise later
    // moves stay hovers, and header_left_release ignores the release.
    if (table_dispatch_event(table, area_of(view),
                             column_header(view) ? EVENT_COLUMN_HEADER_PRESS : EVENT_ROW_HEADER_PRESS, event->time,
                             modifiers_of(event), points) != 0)
        _ui_view_grab(view, 1);
    return 0;
}

int header_left_release(ui_view* view, void* argument)
{
    // Only a press that took the grab gets a release event; this mirrors the condition in
    // header_left_press.
    if (_ui_view_get_grab() != view)
        return 0;
    const ui_view_event* event = event_of(argument);
    const ui_point points[2] = {view_point(view, event), {event->x, event->y}};
    (void)table_dispatch_event(view->component, area_of(view),
                               column_header(view) ? EVENT_COLUMN_HEADER_RELEASE : EVENT_ROW_HEADER_RELEASE,
                               event->time, modifiers_of(event), points);
    _ui_view_grab(view, 0);
    return 0;
}

int header_right_press(ui_view* view, void* argument)
{
    const ui_view_event* event = event_of(argument);
    const db_handle table = view->component;
    if (_ui_view_get_grab() == view || !sensitive(table))
        return 0;
    // Uses the same event kind as a right press on the cells. The coordinate across the strip is
    // replaced by NO_POSITION: a column strip keeps x and loses y, a row strip keeps y and loses
    // x.
    ui_point point = view_point(view, event);
    if (column_header(view))
        point.y = NO_POSITION;
    else
        point.x = NO_POSITION;
    (void)table_dispatch_event(table, area_of(view), EVENT_RIGHT_PRESS, event->time, modifiers_of(event), &point);
    return 0;
}

// Reports a drag or press broken off, with a kind of its own for each orientation and no points,
// so the Table gets no position to act on.
int header_cancel(ui_view* view, void* argument)
{
    (void)table_dispatch_event(view->component, area_of(view),
                               column_header(view) ? EVENT_COLUMN_HEADER_CANCEL : EVENT_ROW_HEADER_CANCEL,
                               event_of(argument)->time, 0, nullptr);
    return 0;
}

// Built on the first call and kept until the program ends. All Tables share the one table, so
// handlers must find their Table through view->component and keep no state here.
const ui_view_handler_table& root_handlers()
{
    static const ui_view_handler_table handlers = comp::view_handlers({
        {UI_EVENT_DRAW, root_draw},
        {UI_EVENT_ENTER, root_crossing},
        {UI_EVENT_LEAVE, root_crossing},
        {UI_EVENT_FOCUS_IN, root_focus},
        {UI_EVENT_FOCUS_OUT, root_focus},
        {UI_EVENT_KEY_DOWN, root_key_down},
        {UI_EVENT_TEXT, root_text},
    });
    return handlers;
}

// A left drag goes to the same handler as plain motion, and enter and leave share one handler that
// looks at the event type. Area index and Table are read from the view.
const ui_view_handler_table& cell_area_handlers()
{
    static const ui_view_handler_table handlers = comp::view_handlers({
        {UI_EVENT_DRAW, cell_area_draw},
        {UI_EVENT_ENTER, cell_crossing},
        {UI_EVENT_MOTION, cell_motion},
        {UI_EVENT_LEAVE, cell_crossing},
        {UI_EVENT_LEFT_PRESS, cell_left_press},
        {UI_EVENT_LEFT_DRAG, cell_motion},
        {UI_EVENT_LEFT_RELEASE, cell_left_release},
        {UI_EVENT_RIGHT_PRESS, cell_right_press},
        {UI_EVENT_CANCEL, cell_cancel},
    });
    return handlers;
}

// One set of handlers serves both row and column strips; column_header tells them apart at run
// time.
const ui_view_handler_table& header_handlers()
{
    static const ui_view_handler_table handlers = comp::view_handlers({
        {UI_EVENT_DRAW, header_draw},
        {UI_EVENT_ENTER, header_enter},
        {UI_EVENT_MOTION, header_motion},
        {UI_EVENT_LEAVE, header_leave},
        {UI_EVENT_LEFT_PRESS, header_left_press},
        {UI_EVENT_LEFT_DRAG, header_motion},
        {UI_EVENT_LEFT_RELEASE, header_left_release},
        {UI_EVENT_RIGHT_PRESS, header_right_press},
        {UI_EVENT_CANCEL, header_cancel},
    });
    return handlers;
}

// Makes a cell area or header strip inside the root, or returns null if the view cannot be
// created. The allocation has the size of a table_view, which is what makes as_table_view valid on
// the result. Orientation is 1 for column strips and 0 for everything else.
ui_view* new_area_view(db_handle table, ui_view* root, const ui_view_handler_table& handlers, int32_t area,
                       int32_t orientation)
{
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(table_view)), &handlers);
    if (view == nullptr)
        return nullptr;
    as_table_view(view)->area = area;
    as_table_view(view)->orientation = orientation;
    view->component = table;
    // Only the root shows and hides the Table.
    _ui_view_set_hidden(view, 0);
    _ui_view_add_child(root, view, UI_VIEW_INSERT_AFTER, nullptr);
    return view;
}

// ---- The native row -------------------------------------------------------------------------------

int native_attribute_changed(db_handle table, int32_t attribute);

// Takes down whatever native_create has built, including a record with some views still null. The
// views inside the root go before the root, and the two memory blocks last. Clearing
// ATTR_CLASS_PARTS makes the Table count as having no platform level, so a second call returns at
// once.
int native_destroy(db_handle table)
{
    table_parts* parts = table_parts_of(table);
    if (parts == nullptr)
        return 0;
    table_more_views* more = parts->more;
    if (more != nullptr) {
        _ui_view_destroy(&more->column_header0);
        _ui_view_destroy(&more->column_header2);
        _ui_view_destroy(&more->row_header0);
        _ui_view_destroy(&more->row_header1);
    }
    _ui_view_destroy(&parts->cell_area0);
    if (more != nullptr) {
        _ui_view_destroy(&more->cell_area2);
        _ui_view_destroy(&more->cell_area1);
        _ui_view_destroy(&more->cell_area3);
    }
    _ui_view_destroy(&parts->root);
    freemem(more);
    freemem(parts);
    (void)_ui_attr_modify_ptr(table, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

// Returns 0 with all nine views in place, or -1 with nothing left behind. The root stays hidden
// until native_geometry has placed it on a visible Table.
int native_create(db_handle table)
{
    // The root needs a parent view to live in, so this is settled before anything is allocated and
    // a failure has nothing to undo.
    ui_view* nursery = comp::parent_nursery(_ui_krn_get_parent(table), table);
    if (nursery == nullptr)
        return -1;
    auto* parts = static_cast<table_parts*>(getmem_null(sizeof(table_parts)));
    auto* more = static_cast<table_more_views*>(getmem_null(sizeof(table_more_views)));
    ui_view* root = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &root_handlers());
    // Until the record is stored on the Table, native_destroy cannot find it, so the three pieces
    // are released by hand here.
    if (parts == nullptr || more == nullptr || root == nullptr) {
        freemem(parts);
        freemem(more);
        _ui_view_destroy(&root);
        return -1;
    }
    root->component = table;
    // Hidden at first because it has no geometry yet; showing it now would put an unplaced Table
    // on the screen.
    _ui_view_set_hidden(root, 1);
    _ui_view_set_text_input(root, 1);
    _ui_view_add_child(nursery, root, UI_VIEW_INSERT_AFTER, nullptr);
    *more = {};
    *parts = {root, more, nullptr};
    // From here on a failure leaves a record the destroy step takes apart.
    (void)_ui_attr_modify_ptr(table, ATTR_CLASS_PARTS, parts);
    // The last two arguments are area index and orientation. They must match the slot being
    // filled, because the handlers report the index stored in the view and never look at the slot.
    parts->cell_area0 = new_area_view(table, root, cell_area_handlers(), 0, 0);
    more->cell_area2 = new_area_view(table, root, cell_area_handlers(), 2, 0);
    more->cell_area1 = new_area_view(table, root, cell_area_handlers(), 1, 0);
    more->cell_area3 = new_area_view(table, root, cell_area_handlers(), 3, 0);
    more->column_header0 = new_area_view(table, root, header_handlers(), 0, 1);
    more->column_header2 = new_area_view(table, root, header_handlers(), 2, 1);
    more->row_header0 = new_area_view(table, root, header_handlers(), 0, 0);
    more->row_header1 = new_area_view(table, root, header_handlers(), 1, 0);
    // The results are tested together after all eight attempts; one null view is enough to take
    // the whole Table down again.
    for (ui_view* view : {parts->cell_area0, more->cell_area2, more->cell_area1, more->cell_area3,
                          more->column_header0, more->column_header2, more->row_header0, more->row_header1})
        if (view == nullptr) {
            (void)native_destroy(table);
            return -1;
        }
    (void)native_attribute_changed(table, ATTR_MOUSE_INPUT);
    (void)native_attribute_changed(table, ATTR_CURSOR);
    return 0;
}

// Brings the views in line with one changed attribute. Attributes without a case need nothing at
// this level and return 0, as does a Table without views. native_create calls it to apply the
// initial mouse input and cursor.
int native_attribute_changed(db_handle table, int32_t attribute)
{
    table_parts* parts = table_parts_of(table);
    if (parts == nullptr)
        return 0;
    ui_view* areas[4];
    cell_area_views(parts, areas);
    switch (attribute) {
    case ATTR_VISIBLE:
        comp::apply_visible(table, parts->root);
        return 0;
    case ATTR_SENSITIVE:
        // Sensitivity affects more than the look: the cell cursor is withheld from an insensitive
        // Table, so it has to be set again along with the repaint.
        _ui_view_invalidate(parts->root, nullptr);
        (void)_ui_krn_redraw_overlapping(table, nullptr);
        apply_cell_cursor(table);
        return 0;
    case ATTR_CURSOR:
        apply_cell_cursor(table);
        return 0;
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
    case ATTR_LINK_COLOR:
    case ATTR_ALTERNATE_COLOR:
        // These colours repaint the cell areas only; the header strips are not invalidated.
        invalidate_views({areas[0], areas[1], areas[2], areas[3]});
        (void)_ui_krn_redraw_overlapping(table, nullptr);
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(table, parts->root);
        return 0;
    default:
        return 0;
    }
}

int native_geometry(db_handle table, const table_view_rects* rects)
{
    table_parts* parts = table_parts_of(table);
    if (parts == nullptr)
        return 0;
    // The order must equal that of the rectangles table_resize lists, as they are matched by
    // position alone. Entry 3 is cell area 2 and entry 4 is cell area 1 in both places; changing
    // one list without the other would swap views.
    ui_view* const views[8] = {parts->cell_area0,  parts->more->column_header0, parts->more->row_header0,
                               parts->more->cell_area2, parts->more->cell_area1, parts->more->cell_area3,
                               parts->more->column_header2, parts->more->row_header1};
    if (rects->root != nullptr)
        _ui_view_set_geometry(parts->root, rects->root, 1, 1);
    // A root placed anew repaints everything in it already.
    const int32_t invalidate = rects->root == nullptr ? 1 : 0;
    // A null rectangle means that view keeps its place.
    for (int i = 0; i < 8; ++i)
        if (rects->views[i] != nullptr)
            _ui_view_set_geometry(views[i], rects->views[i], invalidate, invalidate);
    if (!flag(table, ATTR_VISIBLE))
        return 0;
    // Shown only after every view has its rectangle, so the first appearance is already at the
    // final layout. An invisible Table returned above with its views placed but the root still
    // hidden.
    if (parts->root->hidden != 0)
        _ui_view_set_hidden(parts->root, 0);
    (void)_ui_krn_redraw_overlapping(table, nullptr);
    return 0;
}

// Acts only on kind 2, painting the root's full rectangle at once instead of marking it for a
// later repaint. Other kinds return 0 untouched.
int native_redraw(db_handle table, int32_t kind)
{
    table_parts* parts = table_parts_of(table);
    if (parts == nullptr || kind != 2)
        return 0;
    const ui_rect whole = {0, 0, parts->root->width, parts->root->height};
    _ui_view_paint_rect_now(parts->root, &whole, 1);
    return 0;
}

int native_focus(db_handle table)
{
    // Focus always goes to the root, whose handlers receive the keys; cell_area_draw relies on
    // this when it looks for the focus.
    if (table_parts* parts = table_parts_of(table))
        _ui_view_set_focus(parts->root);
    return 0;
}

// The cells refuse input while the dialog's input is restricted; the
// headers and the bars stay usable.
int native_allow_event(db_handle table, void* argument)
{
    table_parts* parts = table_parts_of(table);
    const auto* event = static_cast<const ui_view_event*>(argument);
    // Here 1 lets the event through and 0 refuses it. Without views or an event there is nothing
    // to hold back.
    if (parts == nullptr || event == nullptr)
        return 1;
    const ui_view* target = _ui_view_event_target(event);
    ui_view* areas[4];
    cell_area_views(parts, areas);
    // Only an exact match refuses. A view lying inside a cell area, such as that of a component
    // placed in a cell, is a different target and gets its event.
    for (ui_view* area : areas)
        if (target != nullptr && target == area)
            return 0;
    return 1;
}

// Turns the flags left over by table_update into invalidations: 8 for the column strips, 16 for
// the row strips, 1 or 32 for the cells. A value of 9 repaints column strips and cells and leaves
// the row strips alone. Other bits invalidate nothing here.
int native_redraw_flags(db_handle table, int32_t flags)
{
    table_parts* parts = table_parts_of(table);
    if (parts == nullptr)
        return 0;
    if ((flags & 8) != 0)
        invalidate_views({parts->more->column_header0, parts->more->column_header2});
    if ((flags & 16) != 0)
        invalidate_views({parts->more->row_header0, parts->more->row_header1});
    if ((flags & (1 | 32)) != 0) {
        ui_view* areas[4];
        cell_area_views(parts, areas);
        invalidate_views({areas[0], areas[1], areas[2], areas[3]});
    }
    (void)_ui_krn_redraw_overlapping(table, nullptr);
    return 0;
}

// Moves a cell component's view into the area its cell shows in. Components start out in area 0,
// where table_get_child_nursery puts them.
int native_place_child(db_handle table, db_handle child, int32_t area)
{
    // The mask keeps the index within 0 to 3, so 5 would select area 1.
    ui_view* target = table_cell_area_view(table, area & 3);
    // The child's parts record is read as if it began with the child's outermost view. The Table's
    // own record has that shape, and a component placed in a cell needs it too.
    auto* const* child_parts = static_cast<ui_view* const*>(ptr_or_null(child, ATTR_CLASS_PARTS));
    if (target == nullptr || child_parts == nullptr || child_parts[0] == nullptr)
        return 0;
    // A view already in the right area is left alone, which spares it a change of parent on each
    // scroll.
    if (child_parts[0]->parent != target)
        (void)_ui_view_set_parent(child_parts[0], target);
    return 0;
}

// Display kinds without views.
int refuse(db_handle)
{
    return -1;
}
int refuse_attribute(db_handle, int32_t)
{
    return -1;
}
int refuse_geometry(db_handle, const table_view_rects*)
{
    return -1;
}
int refuse_event(db_handle, void*)
{
    // For this slot 0 is the refusal, as in native_allow_event, while the other slots refuse with
    // -1.
    return 0;
}
int refuse_child(db_handle, db_handle, int32_t)
{
    return -1;
}

// The slots are create, attribute change, destroy, geometry, redraw, focus, allow event, redraw
// flags and place child. refuse_attribute stands in three of them because they share its
// signature.
constexpr table_platform_row s_refusing = {refuse,           refuse_attribute, refuse, refuse_geometry,
                                           refuse_attribute, refuse,           refuse_event, refuse_attribute,
                                           refuse_child};
// Chosen by the index from _ui_get_sysdep_row, so the order of the rows matters. Row 0 is empty
// and has a null create, which is why callers test that slot before using it. Row 4 holds the
// native functions.
constexpr table_platform_row s_rows[] = {
    {},
    s_refusing,
    s_refusing,
    s_refusing,
    {native_create, native_attribute_changed, native_destroy, native_geometry, native_redraw, native_focus,
     native_allow_event, native_redraw_flags, native_place_child},
};

// Places a bar on its rectangle: shown exactly while the rectangle holds
// something.
void place_bar(db_handle bar, const ui_rect& rect)
{
    if (bar == DB_HANDLE_ERROR)
        return;
    // Both sides must be positive: a rectangle 0 wide and 200 high hides the bar. A hidden bar
    // keeps its last size, since only a shown one is resized.
    const bool shown = rect.width > 0 && rect.height > 0;
    // The attribute is written only when it differs, so laying out again with the same result does
    // not trigger a change of visibility.
    if (flag(bar, ATTR_VISIBLE) != shown)
        (void)_ui_krn_class_modify(bar, ATTR_VISIBLE, db_int_data(shown ? 1 : 0), 1);
    if (shown)
        (void)_ui_krn_resize(bar, &rect);
}

} // namespace

// Null means the Table has no platform level at the moment. The functions below use this as their
// test before touching any view.
table_parts* table_parts_of(db_handle table)
{
    return static_cast<table_parts*>(ptr_or_null(table, ATTR_CLASS_PARTS));
}

ui_view* table_cell_area_view(db_handle table, int32_t area)
{
    // The range is tested before the array is indexed, so an index outside 0 to 3 yields null just
    // as a Table without views does.
    table_parts* parts = table_parts_of(table);
    if (parts == nullptr || area < 0 || area > 3)
        return nullptr;
    ui_view* areas[4];
    cell_area_views(parts, areas);
    return areas[area];
}

// Looked up on each call rather than kept, so callers hold no row of their own.
const table_platform_row& table_platform()
{
    return comp::row_for(s_rows, _ui_get_sysdep_row());
}

int table_platform_notify(db_handle table, int32_t attribute)
{
    return comp::call_row_slot(table_platform().attribute_changed, table, attribute);
}

int table_allow_event(db_handle table, void* event)
{
    // An unrealised Table refuses the event before the platform row is asked; native_allow_event
    // itself would let it through.
    if (!is_realized(table))
        return 0;
    return comp::call_row_slot(table_platform().allow_event, table, event);
}

// Finds the view a child's own view is to be created in. The scroll bars belong beside the cell
// areas and get the root; any other child gets cell area 0.
int table_get_child_nursery(db_handle table, db_handle child, void** nursery)
{
    *nursery = nullptr;
    // A child may ask before the Table has been realised, so the views are made on demand. If that
    // fails the nursery stays null, and the function still returns 0.
    if (table_parts_of(table) == nullptr && table_platform().create != nullptr)
        (void)table_platform().create(table);
    table_parts* parts = table_parts_of(table);
    if (parts == nullptr)
        return 0;
    // DB_HANDLE_ERROR is ruled out first, because a Table lacking a bar may yield that same handle
    // and would otherwise match it.
    const bool bar = child != DB_HANDLE_ERROR && (child == _ui_krn_get_sub_component(table, BAR_HORIZONTAL) ||
                                                  child == _ui_krn_get_sub_component(table, BAR_VERTICAL));
    *nursery = bar ? parts->root : parts->cell_area0;
    return 0;
}

int table_get_nursery(db_handle table, void** nursery)
{
    // With no child named, the answer is cell area 0.
    return table_get_child_nursery(table, DB_HANDLE_ERROR, nursery);
}

int table_set_focus(db_handle table)
{
    // Both conditions are needed: a root to carry the focus, and a Table that currently accepts
    // keyboard input. Otherwise the call changes nothing and returns 0.
    if (table_parts_of(table) == nullptr || _ui_krn_accepts_keyboard_input(table) == 0)
        return 0;
    return comp::call_row_slot(table_platform().focus, table);
}

// Lays the whole Table out in the given rectangle, realising it first if needed. Column widths,
// row geometry and header sizes come before table_layout, which divides up the space. The views
// are placed next, then the bars, and the components in the cells last. It closes with
// table_update for the bars alone; without the layout flag that call does not come back here.
int table_resize(db_handle table, const ui_rect* rectangle)
{
    if (!is_realized(table) && table_platform().create != nullptr)
        (void)table_platform().create(table);
    if (table_parts_of(table) == nullptr || rectangle == nullptr)
        return 0;
    (void)table_compute_column_widths(table, true);
    (void)table_row_geometry(table, false);
    (void)table_header_sizes(table);
    table_rects rects{};
    if (table_layout(table, {rectangle->width, rectangle->height}, &rects) != 0)
        return 0;
    // Stored before the visible area and the visible rows are worked out, so those steps run with
    // the new size on record.
    const int32_t attributes[] = {ATTR_TABLE_ACTIVE_WIDTH, ATTR_TABLE_ACTIVE_HEIGHT};
    // Areas 0 and 2 lie side by side and areas 0 and 1 one above the other. Widths of 300 and 80
    // give an active width of 380.
    const int32_t values[] = {rects.cell_area[0].width + rects.cell_area[2].width,
                              rects.cell_area[0].height + rects.cell_area[1].height};
    (void)_ui_attr_modify_ints(table, attributes, values, 2);
    (void)table_visible_area(table);
    (void)table_fit_visible_rows(table);
    // The second header entries go to the views named column_header2 and row_header1. The order
    // follows the view list in native_geometry and has to change together with it.
    const table_view_rects placed = {
        rectangle,
        {&rects.cell_area[0], &rects.column_header[0], &rects.row_header[0], &rects.cell_area[2],
         &rects.cell_area[1], &rects.cell_area[3], &rects.column_header[1], &rects.row_header[1]},
    };
    // Only this result is returned; the steps after it run even if placing the views failed.
    const int result = comp::call_row_slot(table_platform().geometry, table, &placed);
    place_bar(_ui_krn_get_sub_component(table, BAR_HORIZONTAL), rects.horizontal_bar);
    place_bar(_ui_krn_get_sub_component(table, BAR_VERTICAL), rects.vertical_bar);
    (void)table_min_size(table);
    table_place_cell_components(table, true);
    (void)table_update(table, UPDATE_HORIZONTAL_BAR | UPDATE_VERTICAL_BAR);
    return result;
}

// Brings the stored minimum size up to date, and only for a realised Table that shows its bars
// when needed.
int table_min_size(db_handle table)
{
    if (!is_realized(table) || int_of(table, ATTR_SCROLL_BARS_WHEN_NEEDED) != 1)
        return 0;
    ui_size preferred{0, 0};
    ui_size least{0, 0};
    (void)table_natural_sizes(table, &preferred, &least);
    const bool width_differs = int_of(table, ATTR_MIN_WIDTH) != least.width;
    const bool height_differs = int_of(table, ATTR_MIN_HEIGHT) != least.height;
    // The parent is told only of a real change. table_resize calls this function each time, so an
    // unconditional notice would go out with every layout.
    if (!width_differs && !height_differs)
        return 0;
    (void)_ui_krn_set_min_size(table, width_differs ? least.width : -1, height_differs ? least.height : -1);
    (void)_ui_krn_child_min_resized(table);
    return 0;
}

int table_unrealize(db_handle table)
{
    if (table_parts_of(table) == nullptr)
        return 0;
    // The children's views live inside the Table's: they go first.
    db_handle* children = nullptr;
    // The list is allocated by the call and must be released here with xar_free, whatever the
    // children did.
    const int32_t count = _ui_krn_build_complete_child_list(table, 1, &children);
    for (int32_t i = 0; i < count; ++i)
        (void)_ui_krn_unrealize(children[i]);
    xar_free(&children);
    // Runs the row's destroy step once the children's views are gone.
    return comp::drop_platform_level(table, table_platform().destroy);
}

// Repaints or lays out the parts named by the flags. It does nothing while redrawing is off,
// before the views exist, or while width or height is still negative. The order is layout first,
// then bars, then cell components, and the views' invalidation last.
int table_update(db_handle table, int32_t flags)
{
    if (!flag(table, ATTR_REDRAW) || table_parts_of(table) == nullptr || flags == 0 ||
        int_of(table, ATTR_WIDTH) < 0 || int_of(table, ATTR_HEIGHT) < 0)
        return 0;
    // Expanded before the layout test below. The list leaves UPDATE_LAYOUT out, so asking for all
    // repaints everything without laying out again.
    if (flags == UPDATE_ALL)
        flags = UPDATE_CELLS | UPDATE_HORIZONTAL_BAR | UPDATE_VERTICAL_BAR | UPDATE_COLUMN_HEADERS |
                UPDATE_ROW_HEADERS | UPDATE_CELLS_TOO;
    const bool laid_out = (flags & UPDATE_LAYOUT) != 0;
    if (laid_out) {
        // Laying out places the cells' components, resized, as well.
        const ui_rect placed = {int_of(table, ATTR_X), int_of(table, ATTR_Y), int_of(table, ATTR_WIDTH),
                                int_of(table, ATTR_HEIGHT)};
        (void)table_resize(table, &placed);
        // The layout bit has been dealt with and is dropped. Both bar bits are added, since new
        // sizes can change what the bars show.
        flags = (flags & ~UPDATE_LAYOUT) | UPDATE_HORIZONTAL_BAR | UPDATE_VERTICAL_BAR;
    }
    // Flags for strips the Table does not show are removed, so that no hidden strip is repainted.
    if (!flag(table, ATTR_TABLE_ROW_HEADERS))
        flags &= ~UPDATE_ROW_HEADERS;
    if (!flag(table, ATTR_TABLE_COLUMN_HEADERS))
        flags &= ~UPDATE_COLUMN_HEADERS;
    int result = 0;
    // Kept as a callable so that the same steps can run either directly or between taking the drag
    // feedback down and putting it back. It captures by reference and must run before this
    // function returns.
    const auto rest = [&] {
        if ((flags & UPDATE_HORIZONTAL_BAR) != 0)
            table_sync_horizontal_bar(table);
        if ((flags & UPDATE_VERTICAL_BAR) != 0)
            table_sync_vertical_bar(table);
        // The cells' components follow the cells they show in, whether the
        // cells are repainted or scrolled.
        constexpr int32_t MOVING = UPDATE_CELLS | UPDATE_CELLS_TOO | UPDATE_HORIZONTAL_BAR | UPDATE_VERTICAL_BAR;
        // Skipped after a layout, because table_resize has already placed the components, with
        // their sizes.
        if (!laid_out && (flags & MOVING) != 0)
            table_place_cell_components(table, false);
        result = comp::call_row_slot(table_platform().redraw_flags, table, flags);
    };
    // The drag's feedback is drawn over the windows: it comes down while a
    // Table it lies over repaints, and goes up again over the new look.
    if (uiplat::_ui_dnd_get_target() == table)
        comp::under_drag_feedback(_ui_krn_get_desktop(), rest);
    else
        rest();
    return result;
}

// Works out the preferred and minimum sizes. The stored item height is reset first, and the
// widths, rows, headers and bars are computed anew before any size is read.
int table_get_size(db_handle table, ui_size* preferred, ui_size* minimum)
{
    (void)_ui_attr_modify_int(table, ATTR_LIST_ITEM_HEIGHT, 0);
    (void)table_compute_column_widths(table, true);
    (void)table_row_geometry(table, true);
    (void)table_header_sizes(table);
    (void)table_make_scroll_bars(table, false);
    (void)table_visible_area(table);
    ui_size natural{0, 0};
    ui_size least{0, 0};
    const int32_t width = int_of(table, ATTR_WIDTH);
    const int32_t height = int_of(table, ATTR_HEIGHT);
    // Sizes already set win, but only as a pair: 400 by 0 falls through to the natural sizes,
    // while 400 by 300 is returned as it is, with the stored minimum.
    if (width > 0 && height > 0) {
        natural = {width, height};
        least = {int_of(table, ATTR_MIN_WIDTH), int_of(table, ATTR_MIN_HEIGHT)};
    } else {
        (void)table_natural_sizes(table, &natural, &least);
    }
    // Either output may be null when the caller wants only the other.
    if (preferred != nullptr)
        *preferred = natural;
    if (minimum != nullptr)
        *minimum = least;
    return 0;
}

} // namespace table
