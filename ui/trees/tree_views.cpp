// This module implements the native row of the Tree's two platform tables:
// the platform record with its windowless views (an outer view framing
// everything, the node canvas and its header, and with the attribute
// window the attribute canvas and its header), the graph's drawing and
// erasing through them, scrolling by copying, the view geometry, and the
// canvas handlers that turn paints, pointer, focus and key events into
// graph input and Tree actions.
#include <algorithm>
#include <cstdlib>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/items/internal/select_delay.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/style_queries.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/loop/loop_help.h"
#include "platform/display/plat_window.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/platform/plat_input_codes.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"
#include "ui/trees/internal/graph_internal.h"
#include "ui/richtext/rt_html.h"
#include "ui/trees/internal/tree_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace tree {

namespace {

struct TreePlatform;

// A view of the Tree: the record it belongs to and its side (0 the node
// side, 1 the attribute side; the outer view 0).
struct TreeView {
    // Must stay the first member: tree_view casts a ui_view pointer to a TreeView, which holds
    // only while both start at the same address.
    ui_view base;
    TreePlatform* platform;
    int32_t variant;
};

// One record for each realised Tree, made by native_create and freed by native_destroy. The views
// point back to it, so it has to outlive them. The attribute views and the node header may be
// null; the outer view and the node canvas exist as long as the record does.
struct TreePlatform {
    db_handle component;
    uiGraphTop* graph;
    uiTreeData* data;           // set when the attribute window is made
    int32_t foreground;
    int32_t background;
    int32_t alternate;
    bool scroll_copy;           // off: every scroll repaints the whole area
    ui_view* outer;
    ui_view* node_header;       // made on first need
    ui_view* node_canvas;
    // Set only while tree_paint runs on the pane. The drawing functions of the row look at it
    // through draw_on to decide between this buffer and a context of their own.
    ui_gfx* node_paint;         // the buffer of a paint in progress
    ui_point node_origin;
    ui_view* attr_header;
    ui_view* attr_canvas;
    ui_gfx* attr_paint;
    ui_point attr_origin;
    // Keeps the canvas last chosen for the focus even after the focus has left the Tree, so it
    // does not tell by itself that the Tree has the focus; has_focus does.
    ui_view* focus_canvas;
    // The last left press per side, for double clicks.
    uint32_t press_time[2];
    ui_point press_at[2];
    bool pressed_before[2];
};

// The _ClassParts record: the outer view twice and the focus canvas.
struct TreeParts {
    ui_view* outer;
    ui_view* outer_again;
    // Null until native_create_attribute_window has made the attribute canvas.
    ui_view* focus;
};

// Valid only for views made by new_view, which asks for the larger size of a TreeView.
TreeView* tree_view(ui_view* view)
{
    return reinterpret_cast<TreeView*>(view);
}

// The graph's sysdep is the outer view that native_create returns, and its TreeView part leads to
// the record. Null before the Tree is realised and after native_destroy, which is why callers test
// the result.
TreePlatform* platform_of(const uiGraphTop* graph)
{
    return graph->sysdep != nullptr ? tree_view(static_cast<ui_view*>(graph->sysdep))->platform : nullptr;
}

TreePlatform* platform_of(const uiTreeData* data)
{
    return data->graph != nullptr ? platform_of(data->graph) : nullptr;
}

TreePlatform* platform_of_component(db_handle component)
{
    uiTreeData* data = tree_data(component);
    return data != nullptr ? platform_of(data) : nullptr;
}

// Goes through the graph and not through the data field, which is set only with the attribute
// window. The result can be null, and the handlers test it.
uiTreeData* data_of(const TreePlatform* platform)
{
    return static_cast<uiTreeData*>(platform->graph->tree);
}

// Called at creation and by native_refresh when bit 1 is set in its flags. The record holds
// copies, so a changed color or style has no effect on them until that refresh.
void read_colors(TreePlatform* platform)
{
    const db_handle component = platform->component;
    platform->foreground = int_or(component, ATTR_FOREGROUND, 21);
    platform->background = int_or(component, ATTR_BACKGROUND, 22);
    platform->alternate = int_or(component, ATTR_ALTERNATE_COLOR, 255);
    const int32_t style = int_or(component, ATTR_STYLE_ID, 0);
    // Copying pixels moves the background along with the rows. It is therefore used only when the
    // background is not 255 and the style defines no PART_TREE_BODY.
    platform->scroll_copy = platform->background != 255 && _ui_style_part_defined(style, PART_TREE_BODY, 0) == 0;
}

TreeParts* parts_of(db_handle component)
{
    return static_cast<TreeParts*>(comp::ptr_or_null(component, ATTR_CLASS_PARTS));
}

// Sets the Cursor attribute on both canvases. The header views are left out because header_motion
// gives them a cursor of their own over an edge; it calls this again when the pointer is off the
// edge.
void apply_cursor(TreePlatform* platform)
{
    const db_handle component = platform->component;
    const char* cursor = comp::text_or_null(component, ATTR_CURSOR);
    const bool shown = comp::sensitive(component);
    for (ui_view* canvas : {platform->node_canvas, platform->attr_canvas}) {
        if (canvas != nullptr)
            comp::show_cursor(canvas, cursor, shown);
    }
}

bool has_focus(const TreePlatform* platform, const ui_view* canvas)
{
    // Both tests are needed: focus_canvas tells the pane, and the loop's focus component tells
    // whether the Tree has the focus at all.
    return platform->focus_canvas == canvas && _ui_get_focus_component() == platform->component;
}

// Runs a drawing step on the paint buffer in progress, or on a context
// opened on the canvas for it.
template <typename Draw>
int draw_on(ui_view* canvas, ui_gfx* kept, Draw draw)
{
    // During a paint the step draws into the buffer in progress, which belongs to that paint and
    // is not closed here. Outside a paint a context is opened and closed around the step. The
    // result is 0 only when there is neither a buffer nor a canvas.
    if (kept != nullptr) {
        draw(kept);
        return 1;
    }
    if (canvas == nullptr)
        return 0;
    ui_gfx gfx{};
    if (_ui_view_open_gfx(canvas, nullptr, 0, &gfx) != 0)
        return 1;
    draw(&gfx);
    (void)_ui_gfx_close(&gfx);
    return 1;
}

void invalidate(ui_view* view, const ui_rect& rect)
{
    if (view != nullptr && rect.width > 0 && rect.height > 0)
        _ui_view_invalidate(view, &rect);
}

// Scrolls a canvas area of the size by amount pixels (kind 8 across, 9 down).
void scroll_canvas(TreePlatform* platform, ui_view* canvas, int32_t kind, int32_t amount, const ui_rect& area)
{
    if (canvas == nullptr || amount == 0 || area.width <= 0 || area.height <= 0)
        return;
    // A scroll by the whole extent or more leaves no pixel worth copying. In an area 200 wide, an
    // amount of -200 repaints, while 30 copies the content 30 pixels to the left, as the sign is
    // turned for the view.
    const int32_t extent = kind == 8 ? area.width : area.height;
    if (!platform->scroll_copy || std::abs(amount) >= extent) {
        _ui_view_invalidate(canvas, &area);
        return;
    }
    _ui_view_scroll(canvas, &area, kind == 8 ? -amount : 0, kind == 9 ? -amount : 0);
}

ui_rect node_area(const TreePlatform* platform)
{
    const uiGraphTop* graph = platform->graph;
    // The graph's visible size counts once it is set; before that, the size of the canvas stands
    // in for it. The area is in canvas coordinates and so starts at 0, 0.
    const int32_t width = graph->visible_width > 0 ? graph->visible_width : platform->node_canvas->width;
    const int32_t height = graph->visible_height > 0 ? graph->visible_height : platform->node_canvas->height;
    return {0, 0, width, height};
}

// ---- View handlers ------------------------------------------------------------------------

int outer_draw(ui_view* view, void* argument)
{
    TreePlatform* platform = tree_view(view)->platform;
    auto* gfx = static_cast<ui_gfx*>(argument);
    // With a background that is no color nothing is filled, and what lies behind the view stays as
    // it is.
    if (is_color(platform->background)) {
        ui_gfx_brush brush = _ui_gfx_brush_create(gfx, platform->background, 0);
        (void)_ui_gfx_fill_rect(gfx, brush, 0, 0, view->width, view->height);
        (void)_ui_gfx_brush_delete(&brush);
    }
    // The frame, in the part that follows the scroll bars shown.
    if (uiTreeData* data = data_of(platform)) {
        const TreeBorder border = tree_border(platform->component, data);
        if (border.part != 0) {
            const ui_rect rect{0, 0, view->width, view->height};
            (void)_ui_style_draw_background_alt(gfx, platform->graph->style_id, border.part, border.state, &rect,
                                                nullptr, nullptr);
        }
    }
    return 0;
}

int header_draw(ui_view* view, void* argument)
{
    TreeView* own = tree_view(view);
    uiTreeData* data = data_of(own->platform);
    if (data != nullptr)
        tree_draw_header_row(data, static_cast<ui_gfx*>(argument), own->variant, {0, 0, view->width, view->height});
    return 0;
}

ui_rect damaged_rect(ui_view* view, ui_gfx* gfx)
{
    ui_rect rect{0, 0, view->width, view->height};
    ui_rect box{};
    // Without a clip region, or when its box cannot be had, the whole view counts as damaged;
    // otherwise the box is cut to the view.
    if (gfx->clip != nullptr && _ui_gfx_region_get_box(gfx->clip, &box) == 0)
        rect = tree_overlap(rect, box);
    return rect;
}

int canvas_draw(ui_view* view, void* argument)
{
    TreeView* own = tree_view(view);
    TreePlatform* platform = own->platform;
    uiTreeData* data = data_of(platform);
    if (data == nullptr)
        return 0;
    auto* gfx = static_cast<ui_gfx*>(argument);
    const ui_rect damaged = damaged_rect(view, gfx);
    const bool focused = has_focus(platform, view);
    ui_gfx** kept = own->variant == 1 ? &platform->attr_paint : &platform->node_paint;
    // A paint of the hovered item's row lays its label's links out for the
    // pointer; other paints leave the links recorded before.
    const uiGraphNode* hovered = platform->graph->hover;
    // The row has to overlap the damaged area vertically. A hovered row at content y 230 with
    // v_offset 200 and height 20 covers 30 to 50 in the canvas, so damage from 40 to 60 counts and
    // damage from 50 to 60 does not.
    const bool links = own->variant == 0 && hovered != nullptr && hovered->x != -1 &&
                       tree_labels_hold_links(platform->component) &&
                       hovered->y - platform->graph->v_offset < damaged.y + damaged.height &&
                       hovered->y - platform->graph->v_offset + hovered->height > damaged.y;
    if (links)
        _ui_html_hover_begin(0, 0);
    (void)tree_paint(data, own->variant, gfx, damaged, focused, kept);
    if (links)
        _ui_html_hover_update();
    uiGraphNode* current = platform->graph->current;
    // The caret box follows the current item in canvas coordinates, and only when the damage
    // touches it. An item whose x is -1 is passed over.
    if (focused && current != nullptr && current->x != -1) {
        const ui_rect box{current->x - platform->graph->h_offset, current->y - platform->graph->v_offset,
                          current->width, current->height};
        if (box.x < damaged.x + damaged.width && box.x + box.width > damaged.x && box.y < damaged.y + damaged.height &&
            box.y + box.height > damaged.y)
            _ui_view_set_caret(view, &box, nullptr);
    }
    return 0;
}

// Turns the key bits of an event into the graph's own modifier bits. Variant 1 adds the bit that
// tells the graph the event came from the attribute pane; GRAPH_MOD_RIGHT is added by
// canvas_press.
int32_t modifiers_of(const ui_view_event* event, int32_t variant)
{
    const auto key = static_cast<uint32_t>(event->key);
    int32_t modifiers = 0;
    if ((key & UI_KEY_SHIFT) != 0)
        modifiers |= GRAPH_MOD_SHIFT;
    if ((key & UI_KEY_CTRL) != 0)
        modifiers |= GRAPH_MOD_CTRL;
    if ((key & UI_KEY_ALT) != 0)
        modifiers |= GRAPH_MOD_ALT;
    if (variant == 1)
        modifiers |= GRAPH_MOD_ATTRIBUTE_AREA;
    return modifiers;
}

// The event's point in the canvas and in the content.
void event_point(ui_view* view, const ui_view_event* event, ui_point* in_view, ui_point* content)
{
    // The event's coordinates are first made relative to the view, then the scroll offsets are
    // added. A point at 10, 5 with h_offset 40 and v_offset 200 is 50, 205 in the content. The
    // attribute pane scrolls sideways by its own attr_offset but shares v_offset with the tree
    // pane.
    ui_point point{event->x, event->y};
    _ui_view_translate_coords(view, nullptr, &point.x, &point.y);
    *in_view = point;
    TreePlatform* platform = tree_view(view)->platform;
    const uiGraphTop* graph = platform->graph;
    const uiTreeData* data = data_of(platform);
    const int32_t dx = tree_view(view)->variant == 1 && data != nullptr ? data->attr_offset : graph->h_offset;
    *content = {point.x + dx, point.y + graph->v_offset};
}

// The item under a point of the tree pane's content becomes the hover item.
void hover_at(uiGraphTop* graph, const ui_point& content, int32_t modifiers)
{
    // Takes a content point, not a view point. What node_at returns is passed on unchecked, so a
    // point beside the items also reaches tree_hover_item.
    auto* data = static_cast<uiTreeData*>(graph->tree);
    if (data != nullptr)
        tree_hover_item(data, graph->hooks.node_at(graph, content.x, content.y), modifiers, &content);
}

// Handles left and right presses of both canvases. A left press is first tested for a double
// click, which ends in Activate. Other presses choose the focus canvas, then run the graph's press
// and selection, and a right press finally picks the menu.
int canvas_press(ui_view* view, void* argument)
{
    TreeView* own = tree_view(view);
    TreePlatform* platform = own->platform;
    uiGraphTop* graph = platform->graph;
    auto* event = static_cast<ui_view_event*>(argument);
    const db_handle component = platform->component;
    if (!comp::sensitive(component))
        return 0;
    ui_point point{};
    ui_point content{};
    event_point(view, event, &point, &content);
    int32_t modifiers = modifiers_of(event, own->variant);
    const bool right = event->type == UI_EVENT_RIGHT_PRESS;
    if (right) {
        modifiers |= GRAPH_MOD_RIGHT;
    } else {
        const auto side = static_cast<size_t>(own->variant);
        const auto time = static_cast<uint32_t>(event->time);
        // The last press is kept by side, so a press in one pane and one in the other do not make
        // a pair.
        if (platform->pressed_before[side] &&
            _ui_is_double_click(platform->press_time[side], platform->press_at[side].x, platform->press_at[side].y,
                                time, point.x, point.y) != 0) {
            // Forgetting the press makes a third quick press start a new pair instead of
            // activating again.
            platform->pressed_before[side] = false;
            (void)_ui_graph_process_activate_action(graph, nullptr, content.x, content.y, modifiers);
            return 0;
        }
        platform->pressed_before[side] = true;
        platform->press_time[side] = time;
        platform->press_at[side] = point;
    }
    uiTreeData* data = data_of(platform);
    const bool on_attribute = own->variant == 1;
    // The attribute canvas takes the focus only when cells can be selected. Without SelectByCell a
    // press there gives it to the node canvas, so that the keys go on working on items.
    platform->focus_canvas = on_attribute && flag(component, ATTR_SELECT_BY_CELL) ? platform->attr_canvas
                                                                                     : platform->node_canvas;
    if (data != nullptr)
        (void)_ui_attr_modify_int(component, ATTR_TREE_ATTRIBUTE_FOCUS, platform->focus_canvas == platform->attr_canvas);
    _ui_view_set_focus(platform->focus_canvas);
    // Only a left press in the tree pane grabs the pointer, since that is where an item drag can
    // start; canvas_release ends the grab.
    if (!right && !on_attribute)
        _ui_view_grab(view, 1);
    // The press is processed first in either pane. In the tree pane its result decides whether a
    // selection follows; in the attribute pane the selection follows regardless.
    if (_ui_graph_process_press(graph, content.x, content.y, modifiers) != 0 || on_attribute) {
        int32_t result = 0;
        (void)_ui_graph_process_select_action(graph, nullptr, content.x, content.y, modifiers,
                                              right ? 130 : 129, &result);
        // These result bits take back the grab at once instead of leaving it to the release.
        if ((result & 0x801) != 0)
            _ui_view_grab(view, 0);
    }
    // A right press only picks the menu: RButtonArm fires when the kernel's
    // right-button processing tells the Tree the menu opens, so that one
    // press is one RButtonArm, and none without a menu. A press on a link
    // leaves the menu to the link.
    if (right && data != nullptr && (graph->flags & GRAPH_LABEL_LINK_PRESS) == 0)
        tree_name_popup_menu(tree_right_press_menu(data, own->variant, content));
    return 0;
}

int canvas_release(ui_view* view, void* argument)
{
    TreePlatform* platform = tree_view(view)->platform;
    auto* event = static_cast<ui_view_event*>(argument);
    // The grab ends before the graph hears of the release, and ending it without a grab, as after
    // a right press, is part of the normal course.
    _ui_view_grab(view, 0);
    ui_point point{};
    ui_point content{};
    event_point(view, event, &point, &content);
    (void)_ui_graph_process_release(platform->graph, content.x, content.y,
                                    modifiers_of(event, tree_view(view)->variant));
    return 0;
}

int canvas_motion(ui_view* view, void* argument)
{
    TreeView* own = tree_view(view);
    TreePlatform* platform = own->platform;
    uiGraphTop* graph = platform->graph;
    auto* event = static_cast<ui_view_event*>(argument);
    ui_point point{};
    ui_point content{};
    event_point(view, event, &point, &content);
    // A left drag that began on an item goes to the graph as drag motion and does not hover. A
    // drag that began on empty space has no pressed item and is treated like plain motion.
    if (own->variant == 0 && event->type == UI_EVENT_LEFT_DRAG && graph->pressed != nullptr) {
        (void)_ui_graph_process_drag_motion(graph, content.x, content.y, modifiers_of(event, 0), 1);
        return 0;
    }
    if (own->variant == 1) {
        if (uiTreeData* data = data_of(platform))
            tree_hover_cell(data, UI_ACTION_MOVE, content.x, content.y, modifiers_of(event, 1));
        return 0;
    }
    hover_at(graph, content, modifiers_of(event, 0));
    return 0;
}

int canvas_leave(ui_view* view, void*)
{
    TreePlatform* platform = tree_view(view)->platform;
    uiTreeData* data = data_of(platform);
    if (data == nullptr)
        return 0;
    // The attribute pane reports the exit through its cell hover with zero coordinates, the tree
    // pane through a call of its own.
    if (tree_view(view)->variant == 1)
        tree_hover_cell(data, UI_ACTION_EXIT, 0, 0, 0);
    else
        tree_leave_tree_pane(data);
    return 0;
}

int canvas_focus(ui_view* view, void* argument)
{
    TreePlatform* platform = tree_view(view)->platform;
    const auto* event = static_cast<const ui_view_event*>(argument);
    const bool in = event->type == UI_EVENT_FOCUS_IN;
    // The loop's focus follows the canvas: the Tree's focused look, the
    // focus traversal and the focus revert all ask it.
    if (in) {
        // Set before the loop is told, so that whatever asks has_focus during the focus change
        // gets the canvas that now has it.
        platform->focus_canvas = view;
        (void)_ui_focus_in(platform->component);
    } else {
        (void)_ui_focus_out(platform->component);
        if (db_is_key_handle(platform->component) != 1)
            return 0;
    }
    uiGraphTop* graph = platform->graph;
    // The rows drawn differently with the focus: all of them without
    // SelectionVisible, else the current one.
    if (!flag(platform->component, ATTR_SELECTION_VISIBLE))
        _ui_view_invalidate(view, nullptr);
    else if (graph->current != nullptr)
        _ui_graph_redraw_node(graph, graph->current);
    (void)_ui_graph_fire_action(graph, in ? UI_ACTION_FOCUS_IN : UI_ACTION_FOCUS_OUT);
    return 0;
}

int canvas_key(ui_view* view, void* argument)
{
    TreePlatform* platform = tree_view(view)->platform;
    const auto* event = static_cast<const ui_view_event*>(argument);
    uiTreeData* data = tree_data(platform->component);
    // The Tree gets the key first, together with the pane it came from. Only a key it does not
    // take goes on to the general key processing.
    if (data != nullptr &&
        tree_process_key(data, tree_view(view)->variant, static_cast<int32_t>(event->time), static_cast<uint32_t>(event->key)) != 0)
        return 0;
    (void)_ui_process_key(platform->component, event->key, 0);
    return 0;
}

const ui_view_handler_table& outer_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({{UI_EVENT_DRAW, outer_draw}});
    return table;
}

// Built once, on the first call, and shared by the node and the attribute canvas of every Tree;
// the handlers tell the two apart by the variant. Presses of both buttons share one handler, which
// looks at the event type.
const ui_view_handler_table& canvas_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, canvas_draw},
        {UI_EVENT_MOTION, canvas_motion},
        {UI_EVENT_LEFT_DRAG, canvas_motion},
        {UI_EVENT_LEAVE, canvas_leave},
        {UI_EVENT_LEFT_PRESS, canvas_press},
        {UI_EVENT_RIGHT_PRESS, canvas_press},
        {UI_EVENT_LEFT_RELEASE, canvas_release},
        {UI_EVENT_RIGHT_RELEASE, canvas_release},
        {UI_EVENT_FOCUS_IN, canvas_focus},
        {UI_EVENT_FOCUS_OUT, canvas_focus},
        {UI_EVENT_KEY_DOWN, canvas_key},
    });
    return table;
}

// ---- Header input ---------------------------------------------------------------------------

// The edge drag of a column header or of the sash, and the last press on
// an edge for the double press that sizes a column to its title; one
// pointer drags one edge at a time.
struct HeaderDrag {
    bool running = false;
    // Names the Tree whose edge is being dragged. The state is shared by the Trees, so handlers
    // compare this with their own component before they act on it.
    db_handle tree = DB_HANDLE_ERROR;
    TreeColumn* column = nullptr; // none: the sash
    int32_t offset = 0;           // the pointer's distance from the edge
    int32_t low = 0;              // the edge's limits in the header view
    int32_t high = 0;
    bool moved = false;
    db_handle last_tree = DB_HANDLE_ERROR;
    TreeColumn* last_column = nullptr;
    // Needed because a sash press and no press at all both leave last_column null.
    bool last_was_sash = false;
    uint32_t last_time = 0;
    ui_point last_at{};
};

HeaderDrag& header_drag()
{
    static HeaderDrag drag;
    return drag;
}

// Header coordinates have no scroll offset added; column edges are brought into the same space by
// subtracting attr_offset.
ui_point header_point(ui_view* view, const ui_view_event* event)
{
    ui_point point{event->x, event->y};
    _ui_view_translate_coords(view, nullptr, &point.x, &point.y);
    return point;
}

// The edge under x of a header view: the sash at the right end of the tree
// pane's header, a resizable column's right edge in the attribute window's.
bool edge_at(TreePlatform* platform, int32_t variant, int32_t x, TreeColumn** column, int32_t* edge)
{
    uiTreeData* data = data_of(platform);
    const int32_t reach = scaled(5);
    if (variant == 0) {
        ui_view* header = platform->node_header;
        *column = nullptr;
        *edge = header != nullptr ? header->width : 0;
        return data != nullptr && attribute_pane_shows(data) && std::abs(x - *edge) <= reach;
    }
    // Walks the ring of columns up to its head and adds up the widths. With attr_offset 30 and
    // columns of 100 and 80 pixels the edges lie at 70 and 150. When two edges are within reach,
    // the left one wins.
    int32_t right = -data->attr_offset;
    for (TreeColumn* at = data->head.next; at != &data->head; at = at->next) {
        if ((at->flags & COLUMN_TREE) != 0 || (at->flags & COLUMN_VISIBLE) == 0)
            continue;
        // The width is added before the resizable test, because a fixed column still moves the
        // edges to its right.
        right += at->pixels;
        if ((at->flags & COLUMN_RESIZABLE) != 0 && std::abs(x - right) <= reach) {
            *column = at;
            *edge = right;
            return true;
        }
    }
    return false;
}

// A width of -1 goes out as CDESC_WIDTH, the form the double press uses; other widths go out in
// pixels and are at least one character wide. The layout is redone before the headers and panes
// are repainted, so they show the new positions.
void set_column_pixels(uiTreeData* data, TreeColumn* column, int32_t width)
{
    TreeColumnDesc desc{};
    desc.name = column->name;
    desc.action = CDESC_MODIFY;
    if (width == -1) {
        desc.mask = CDESC_WIDTH;
        desc.width = -1;
    } else {
        desc.mask = CDESC_PIXELS;
        desc.width = std::max(width, char_width(data));
    }
    (void)_ui_tree_col_modify(data, &desc);
    (void)tree_full_relayout(data, false);
    (void)tree_sysdep().invalidate_headers(data);
    tree_redraw_panes(data);
}

// The edge dragged to x of its header view.
void drag_edge_to(TreePlatform* platform, int32_t x)
{
    HeaderDrag& drag = header_drag();
    uiTreeData* data = data_of(platform);
    // A column deleted during the drag ends it.
    if (drag.column != nullptr && column_number(data, drag.column) < 0) {
        drag = HeaderDrag{};
        return;
    }
    // Taking off the offset keeps the edge from jumping to the pointer. Pressed at 203 on an edge
    // at 200, the offset is 3; a move to 250 puts the edge at 247, and a column starting at 120
    // becomes 127 pixels wide.
    const int32_t edge = std::clamp(x - drag.offset, drag.low, drag.high);
    if (drag.column != nullptr) {
        const int32_t left = column_left(data, drag.column) - data->attr_offset;
        if (edge - left != drag.column->pixels)
            set_column_pixels(data, drag.column, edge - left);
    } else if (platform->node_header != nullptr) {
        // The sash position counts from the outer view, the edge from the header view, so the
        // header's own x is added. An unchanged position causes no new layout.
        const int32_t sash = platform->node_header->x + edge;
        if (sash != data->sash_position) {
            tree_place_sash(data, sash);
            (void)tree_sysdep().invalidate_headers(data);
        }
    }
}

// A press on an edge either starts a drag or, as the second of a quick pair on the same edge,
// resets that edge. A press elsewhere goes on to the column's menu or selection. Motion and
// release depend on the state set up here.
int header_press(ui_view* view, void* argument)
{
    TreeView* own = tree_view(view);
    TreePlatform* platform = own->platform;
    uiTreeData* data = data_of(platform);
    auto* event = static_cast<ui_view_event*>(argument);
    const db_handle component = platform->component;
    if (data == nullptr || !comp::sensitive(component))
        return 0;
    const ui_point point = header_point(view, event);
    HeaderDrag& drag = header_drag();
    TreeColumn* column = nullptr;
    int32_t edge = 0;
    const auto time = static_cast<uint32_t>(event->time);
    if (edge_at(platform, own->variant, point.x, &column, &edge)) {
        // The press counts as a double press only on the same edge of the same Tree, close enough
        // in time and place. The comparison uses the column's address alone and reads nothing
        // through it.
        const bool again = drag.last_tree == component && drag.last_column == column &&
                           drag.last_was_sash == (column == nullptr) &&
                           _ui_is_double_click(drag.last_time, drag.last_at.x, drag.last_at.y, time, point.x,
                                               point.y) != 0;
        drag.last_tree = component;
        drag.last_column = column;
        drag.last_was_sash = column == nullptr;
        drag.last_time = time;
        drag.last_at = point;
        if (again) {
            // Dropping the remembered Tree keeps a third quick press from resetting the edge
            // again; it starts a drag.
            drag.last_tree = DB_HANDLE_ERROR;
            if (column != nullptr) {
                set_column_pixels(data, column, -1);
            } else {
                // The sash goes back to 95 percent, the tree pane's
                // content kept in view.
                const int32_t gravity = int_or(component, ATTR_GRAVITY, 0);
                (void)_ui_attr_modify_int(component, ATTR_GRAVITY, 1);
                (void)tree_reset_sash_pos(component, SASH_HIGH);
                (void)_ui_attr_modify_int(component, ATTR_GRAVITY, gravity);
            }
            return 0;
        }
        drag.running = true;
        drag.tree = component;
        drag.column = column;
        drag.offset = point.x - edge;
        drag.moved = false;
        if (column != nullptr) {
            const int32_t left = column_left(data, column) - data->attr_offset;
            // The column keeps at least one character's width. At the other end the edge may pass
            // the view's right side by the column's present width: a view of 300 and a column of
            // 80 allow 380. The maximum keeps low from exceeding high, which std::clamp requires.
            drag.low = left + char_width(data);
            drag.high = std::max(drag.low, view->width + column->pixels);
        } else {
            const int32_t width = int_or(component, ATTR_WIDTH, 0);
            // The sash limits are percentages of the Tree's width. With the 95 percent upper limit
            // and a width of 400, the edge stops at 380.
            drag.low = width * SASH_LOW / 100;
            drag.high = width * SASH_HIGH / 100;
        }
        // The grab keeps motion and release coming to this header when the pointer leaves it;
        // header_release gives it up.
        _ui_view_grab(view, 1);
        return 0;
    }
    // Off an edge: the column's menu on its drop-down part, else the
    // column's selection.
    drag.last_tree = DB_HANDLE_ERROR;
    const uint32_t modifiers = static_cast<uint32_t>(event->key) & UI_KEY_MODIFIER_MASK;
    (void)tree_header_press(data, own->variant, point.x, static_cast<int32_t>(modifiers));
    return 0;
}

int header_right_press(ui_view* view, void* argument)
{
    TreeView* own = tree_view(view);
    uiTreeData* data = data_of(own->platform);
    auto* event = static_cast<ui_view_event*>(argument);
    if (data == nullptr || !comp::sensitive(own->platform->component))
        return 0;
    (void)tree_header_right_press(data, own->variant, header_point(view, event).x, modifiers_of(event, 0));
    return 0;
}

int header_leave(ui_view* view, void*)
{
    // During an edge drag the pointer may wander out of the header, and the hover look is then
    // left alone.
    if (uiTreeData* data = data_of(tree_view(view)->platform); data != nullptr && !header_drag().running)
        tree_header_leave(data);
    return 0;
}

int header_motion(ui_view* view, void* argument)
{
    TreeView* own = tree_view(view);
    TreePlatform* platform = own->platform;
    auto* event = static_cast<ui_view_event*>(argument);
    const ui_point point = header_point(view, event);
    HeaderDrag& drag = header_drag();
    // A running drag takes the motion for itself, without hover or cursor changes. A drag that
    // belongs to another Tree does not count here.
    if (drag.running && drag.tree == platform->component) {
        drag.moved = true;
        drag_edge_to(platform, point.x);
        return 0;
    }
    TreeColumn* column = nullptr;
    int32_t edge = 0;
    if (uiTreeData* data = data_of(platform); data != nullptr)
        (void)tree_header_hover(data, own->variant, point.x);
    if (data_of(platform) != nullptr && edge_at(platform, own->variant, point.x, &column, &edge))
        _ui_view_set_cursor(view, "UI vert header cursor image");
    else
        apply_cursor(platform);
    return 0;
}

int header_release(ui_view* view, void* argument)
{
    TreePlatform* platform = tree_view(view)->platform;
    auto* event = static_cast<ui_view_event*>(argument);
    HeaderDrag& drag = header_drag();
    _ui_view_grab(view, 0);
    // A release that ends no drag of this Tree belongs to a title press and reports ColumnSelect,
    // provided the selection policy is not 0.
    if (!drag.running || drag.tree != platform->component) {
        if (int_or(platform->component, ATTR_COLUMN_SELECTION_POLICY, 0) != 0)
            (void)_ui_graph_fire_action(platform->graph, UI_ACTION_COLUMN_SELECT);
        return 0;
    }
    // The edge is brought to the release point even if no motion came before. This step clears the
    // drag when the column is gone, hence the second test of running.
    drag_edge_to(platform, header_point(view, event).x);
    if (!drag.running)
        return 0;
    // The kind of edge is noted and the drag ended before Move is fired, so the action's handlers
    // meet no drag in progress. Column drags fire no action here. The last press stays remembered
    // for the double press.
    const bool sash = drag.column == nullptr;
    drag.running = false;
    drag.tree = DB_HANDLE_ERROR;
    if (sash)
        (void)_ui_graph_fire_action(platform->graph, UI_ACTION_MOVE);
    return 0;
}

const ui_view_handler_table& header_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, header_draw},
        {UI_EVENT_LEFT_PRESS, header_press},
        {UI_EVENT_MOTION, header_motion},
        {UI_EVENT_LEFT_DRAG, header_motion},
        {UI_EVENT_LEFT_RELEASE, header_release},
        {UI_EVENT_RIGHT_PRESS, header_right_press},
        {UI_EVENT_LEAVE, header_leave},
    });
    return table;
}

ui_view* new_view(TreePlatform* platform, const ui_view_handler_table& handlers, int32_t variant, ui_view* parent)
{
    // The view is allocated in the size of a TreeView, and its platform and variant are filled
    // before it joins a parent. A null parent leaves it unattached, which native_create relies on
    // when the outer view could not be made.
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(TreeView)), &handlers);
    if (view == nullptr)
        return nullptr;
    tree_view(view)->platform = platform;
    tree_view(view)->variant = variant;
    view->component = platform->component;
    if (parent != nullptr)
        _ui_view_add_child(parent, view, UI_VIEW_INSERT_AFTER, nullptr);
    return view;
}

// ---- The graph table's native row ------------------------------------------------------------

int native_destroy(uiGraphTop* graph)
{
    TreePlatform* platform = platform_of(graph);
    if (platform == nullptr)
        return 1;
    for (ui_view** view : {&platform->attr_header, &platform->attr_canvas, &platform->node_header,
                           &platform->node_canvas, &platform->outer})
        _ui_view_destroy(view);
    // Kept in a local because it is still needed for the attributes after the views are gone.
    const db_handle component = platform->component;
    // An edge drag or a pending double press of this Tree ends with it.
    HeaderDrag& drag = header_drag();
    if (drag.tree == component || drag.last_tree == component)
        drag = HeaderDrag{};
    // The parts record is owned here although the attribute points to it. The attributes are
    // cleared as well, so that nobody finds the freed record or the destroyed canvas through them.
    freemem(parts_of(component));
    (void)_ui_attr_modify_ptr(component, ATTR_CLASS_PARTS, nullptr);
    (void)_ui_attr_modify_ptr(component, ATTR_DEPENDENT_DATA, nullptr);
    freemem(platform);
    graph->sysdep = nullptr;
    return 1;
}

int native_draw_link(uiGraphTop* graph, uiGraphLink*, const ui_point* points, int32_t count, int32_t)
{
    TreePlatform* platform = platform_of(graph);
    if (platform == nullptr)
        return 0;
    return draw_on(platform->node_canvas, platform->node_paint,
                   [&](ui_gfx* gfx) { (void)tree_draw_link(graph, gfx, points, count); });
}

int native_draw_node(uiGraphTop* graph, uiGraphNode* node)
{
    TreePlatform* platform = platform_of(graph);
    uiTreeData* data = platform != nullptr ? data_of(platform) : nullptr;
    if (data == nullptr)
        return 0;
    const bool focused = has_focus(platform, platform->node_canvas);
    return draw_on(platform->node_canvas, platform->node_paint,
                   [&](ui_gfx* gfx) { tree_draw_row(data, gfx, focused, node); });
}

// Erasing only marks areas for repainting. Each segment gets the box around its two ends with a
// pixel of margin: from 10, 5 to 10, 25 gives x 9, y 4, width 3 and height 23. Fewer than two
// points mark nothing.
int native_erase_link(uiGraphTop* graph, const ui_point* points, int32_t count, int32_t)
{
    TreePlatform* platform = platform_of(graph);
    if (platform == nullptr)
        return 0;
    for (int32_t i = count - 1; i > 0; --i) {
        const ui_point& a = points[i];
        const ui_point& b = points[i - 1];
        const int32_t left = std::min(a.x, b.x) - 1;
        const int32_t top = std::min(a.y, b.y) - 1;
        invalidate(platform->node_canvas,
                   {left, top, std::max(a.x, b.x) + 2 - left, std::max(a.y, b.y) + 2 - top});
    }
    return 1;
}

int native_erase_node(uiGraphTop* graph, uiGraphNode* node)
{
    TreePlatform* platform = platform_of(graph);
    uiTreeData* data = platform != nullptr ? data_of(platform) : nullptr;
    if (data == nullptr)
        return 0;
    const int32_t y = node->y - graph->v_offset;
    // The row's y is turned into canvas coordinates. Only the parts that the row paints are
    // marked, and the wide case below covers the narrow ones.
    const ui_rect area = node_area(platform);
    // A grid line or a band of AlternateColor runs the row's whole width.
    if ((node->flags & (NODE_OWN_BACKGROUND | NODE_REPAINT_BACKGROUND)) != 0 ||
        flag(platform->component, ATTR_SHOW_GRID) || is_color(int_or(platform->component, ATTR_ALTERNATE_COLOR, 255))) {
        invalidate(platform->node_canvas, {0, y, area.width, node->height});
    } else {
        if (flag(platform->component, ATTR_TREE_COLOR_STRIP))
            invalidate(platform->node_canvas, {0, y, scaled(16), node->height});
        // The area reaches from the expander, when it lies further left, to one pixel past the
        // label. A label at 40, 100 wide, with its expander at 22 gives x 22 and width 119, ending
        // at 141.
        int32_t left = node->x - graph->h_offset;
        if (graph->hooks.expander_at != nullptr)
            left = std::min(left, tree_expander_rect(graph, node).x);
        invalidate(platform->node_canvas, {left, y, node->x - graph->h_offset + node->width + 1 - left, node->height});
    }
    // The row's cells are marked too. Passing 0 asks for repainting later and not for drawing now.
    if (attribute_pane_shows(data))
        (void)tree_sysdep().redraw_row(data, node, 0);
    return 1;
}

int native_scroll(uiGraphTop* graph, int32_t kind, int32_t amount)
{
    TreePlatform* platform = platform_of(graph);
    if (platform == nullptr)
        return 0;
    // Other kinds are accepted without doing anything and still give 1.
    if (kind == 8 || kind == 9)
        scroll_canvas(platform, platform->node_canvas, kind, amount, node_area(platform));
    return 1;
}

// Makes the record, the outer view and the node canvas, and returns the outer view for the graph's
// sysdep. The headers and the attribute canvas come later, when they are needed. On failure
// everything made so far is released and null returned.
void* native_create(void*, db_handle component, uiGraphTop* graph)
{
    ui_view* nursery = comp::parent_nursery(_ui_krn_get_parent(component), component);
    if (nursery == nullptr)
        return nullptr;
    auto* platform = static_cast<TreePlatform*>(getmem_null(sizeof(TreePlatform)));
    auto* parts = static_cast<TreeParts*>(getmem_null(sizeof(TreeParts)));
    if (platform == nullptr || parts == nullptr) {
        freemem(platform);
        freemem(parts);
        return nullptr;
    }
    // Component and graph are set before the views are made, because new_view copies the component
    // into each view and read_colors asks it for attributes.
    platform->component = component;
    platform->graph = graph;
    read_colors(platform);
    platform->outer = new_view(platform, outer_handlers(), 0, nursery);
    platform->node_canvas = new_view(platform, canvas_handlers(), 0, platform->outer);
    if (platform->outer == nullptr || platform->node_canvas == nullptr) {
        _ui_view_destroy(&platform->node_canvas);
        _ui_view_destroy(&platform->outer);
        freemem(platform);
        freemem(parts);
        return nullptr;
    }
    // The Tree stays hidden until native_set_geometry has given it a place and Visible is set.
    _ui_view_set_hidden(platform->outer, 1);
    platform->focus_canvas = platform->node_canvas;
    *parts = {platform->outer, platform->outer, nullptr};
    (void)_ui_attr_modify_ptr(component, ATTR_CLASS_PARTS, parts);
    (void)_ui_attr_modify_ptr(component, ATTR_DEPENDENT_DATA, platform->node_canvas);
    comp::apply_mouse_input(component, platform->outer);
    apply_cursor(platform);
    return platform->outer;
}

// ---- The Tree table's native row ---------------------------------------------------------------

int native_create_attribute_window(uiTreeData* data)
{
    TreePlatform* platform = platform_of(data);
    if (platform == nullptr)
        return -1;
    platform->data = data;
    // A second call finds the canvas and changes nothing, so callers need not know whether the
    // window exists.
    if (platform->attr_canvas != nullptr)
        return 0;
    platform->attr_header = new_view(platform, header_handlers(), 1, platform->outer);
    platform->attr_canvas = new_view(platform, canvas_handlers(), 1, platform->outer);
    if (platform->attr_canvas == nullptr)
        return -1;
    if (TreeParts* parts = parts_of(platform->component))
        parts->focus = platform->attr_canvas;
    apply_cursor(platform);
    return 0;
}

int native_draw_attribute_header(uiTreeData* data)
{
    TreePlatform* platform = platform_of(data);
    if (platform != nullptr && platform->attr_header != nullptr)
        _ui_view_invalidate(platform->attr_header, nullptr);
    return 1;
}

int native_redraw_row(uiTreeData* data, uiGraphNode* node, int32_t now)
{
    TreePlatform* platform = platform_of(data);
    if (platform == nullptr || platform->attr_canvas == nullptr)
        return 1;
    const uiGraphTop* graph = data->graph;
    // The width is what remains of the columns to the right of the scroll offset: 500 pixels of
    // columns scrolled by 120 leave 380.
    const ui_rect row{0, node->y - graph->v_offset, data->attr_width - data->attr_offset, node->height};
    // Drawing at once is possible only into the buffer of a running paint. Without one, a request
    // for now is also turned into a repaint of the row.
    if (now != 0 && platform->attr_paint != nullptr) {
        tree_draw_cells(data, platform->attr_paint, has_focus(platform, platform->attr_canvas), node);
        return 1;
    }
    invalidate(platform->attr_canvas, row);
    return 1;
}

int native_scroll_attribute_area(uiTreeData* data, int32_t kind, int32_t amount)
{
    TreePlatform* platform = platform_of(data);
    if (platform == nullptr || platform->attr_canvas == nullptr)
        return 1;
    const ui_rect area{0, 0, platform->attr_canvas->width, platform->attr_canvas->height};
    scroll_canvas(platform, platform->attr_canvas, kind, amount, area);
    // The header canvas does not scroll by copying, so a sideways scroll repaints the headers
    // whole. A vertical scroll does not touch them.
    if (kind == 8) {
        for (ui_view* header : {platform->node_header, platform->attr_header}) {
            if (header != nullptr)
                _ui_view_invalidate(header, nullptr);
        }
    }
    return 1;
}

int native_relayout(uiTreeData* data)
{
    // Turns the layout's 0 for success into the 1 that this table entry returns.
    return tree_full_relayout(data, false) == 0 ? 1 : 0;
}

int native_set_focus_canvas(uiTreeData* data, int32_t attribute_side)
{
    TreePlatform* platform = platform_of(data);
    if (platform == nullptr)
        return 0;
    // A request for the attribute side falls back to the node canvas when there is no attribute
    // canvas or its pane is not shown, so that the focus does not land in a hidden view. The
    // attribute stores the side really chosen.
    const bool attribute = attribute_side != 0 && platform->attr_canvas != nullptr && attribute_pane_shows(data);
    platform->focus_canvas = attribute ? platform->attr_canvas : platform->node_canvas;
    (void)_ui_attr_modify_int(platform->component, ATTR_TREE_ATTRIBUTE_FOCUS, attribute ? 1 : 0);
    _ui_view_set_focus(platform->focus_canvas);
    return 0;
}

int native_refresh(uiTreeData* data, int32_t flags)
{
    TreePlatform* platform = platform_of(data);
    if (platform == nullptr)
        return 0;
    // The colors are read before the repaint is asked for, so it already works with the new ones.
    if ((flags & 1) != 0)
        read_colors(platform);
    _ui_view_invalidate(platform->outer, nullptr);
    return 0;
}

int native_invalidate_headers(uiTreeData* data)
{
    TreePlatform* platform = platform_of(data);
    if (platform == nullptr)
        return 0;
    for (ui_view* header : {platform->node_header, platform->attr_header}) {
        if (header != nullptr)
            _ui_view_invalidate(header, nullptr);
    }
    return 0;
}

// Gives a view its rectangle and shows it, or hides it when it is not wanted or the rectangle is
// empty. A missing view is passed over, which lets native_set_geometry call this for panes not
// made yet.
void place(ui_view* view, const ui_rect& rect, bool shown)
{
    if (view == nullptr)
        return;
    if (shown && rect.width > 0 && rect.height > 0) {
        const ui_rect old{view->x, view->y, view->width, view->height};
        const bool moved = old.x != rect.x || old.y != rect.y || old.width != rect.width || old.height != rect.height;
        _ui_view_set_geometry(view, &rect, 0, 0);
        _ui_view_set_hidden(view, 0);
        // What a pane shows is laid out anew for its new place and size:
        // the whole of it is painted again, and so is what it left.
        if (moved) {
            _ui_view_invalidate(view, nullptr);
            if (view->parent != nullptr && old.width > 0 && old.height > 0)
                _ui_view_invalidate(view->parent, &old);
        }
    } else {
        _ui_view_set_hidden(view, 1);
    }
}

// The rectangles come in a fixed order: outer view, node canvas, node header, attribute canvas,
// attribute header. The last two are used in reverse order below, so mind the indexes. Except for
// the first, they are relative to the outer view.
int native_set_geometry(uiTreeData* data, const ui_rect* rects)
{
    TreePlatform* platform = platform_of(data);
    if (platform == nullptr)
        return 0;
    const db_handle component = platform->component;
    const ui_rect outer = rects[0];
    _ui_view_set_geometry(platform->outer, &outer, 0, 0);
    if (outer.width > 0 && outer.height > 0) {
        place(platform->node_canvas, rects[1], true);
        platform->node_origin = {rects[1].x, rects[1].y};
    }
    const bool header = header_row_shows(data);
    // The node header is made the first time a header row shows. Later it is only placed or
    // hidden, and native_destroy removes it.
    if (header && platform->node_header == nullptr)
        platform->node_header = new_view(platform, header_handlers(), 0, platform->outer);
    place(platform->node_header, rects[2], header);
    const bool attribute = attribute_pane_shows(data);
    place(platform->attr_header, rects[4], attribute && header);
    place(platform->attr_canvas, rects[3], attribute);
    if (attribute)
        platform->attr_origin = {rects[3].x, rects[3].y};
    // Comes last, so that the Tree appears only when its panes are already in place.
    if (flag(component, ATTR_VISIBLE))
        _ui_view_set_hidden(platform->outer, 0);
    return 0;
}

// Deals with the attributes that act on the views directly; others are ignored here. Visible and
// the cursor are read afresh from the component, so the caller has to store the new value first.
int native_attribute_changed(uiTreeData* data, int32_t attribute)
{
    TreePlatform* platform = platform_of(data);
    if (platform == nullptr)
        return 0;
    const db_handle component = platform->component;
    switch (attribute) {
    case ATTR_VISIBLE:
        _ui_view_set_hidden(platform->outer, flag(component, ATTR_VISIBLE) ? 0 : 1);
        return 0;
    case ATTR_SENSITIVE:
        _ui_view_invalidate(platform->outer, nullptr);
        apply_cursor(platform);
        return 0;
    case ATTR_CURSOR:
        apply_cursor(platform);
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(component, platform->outer);
        return 0;
    default:
        return 0;
    }
}

int native_paint(uiTreeData* data, int32_t variant)
{
    TreePlatform* platform = platform_of(data);
    if (platform == nullptr)
        return 0;
    ui_view* canvas = variant == 1 ? platform->attr_canvas : platform->node_canvas;
    // Paints at once instead of marking the canvas for a later paint.
    if (canvas != nullptr)
        _ui_view_paint_rect_now(canvas, nullptr, 0);
    return 0;
}

} // namespace

const ui_graph_sysdep_row& tree_native_graph_row()
{
    static const ui_graph_sysdep_row row = {
        .destroy = native_destroy,
        .draw_link = native_draw_link,
        .draw_node = native_draw_node,
        .erase_link = native_erase_link,
        .erase_node = native_erase_node,
        .scroll = native_scroll,
        .create = native_create,
    };
    return row;
}

const ui_tree_sysdep_row& tree_native_row()
{
    static const ui_tree_sysdep_row row = {
        .create_attribute_window = native_create_attribute_window,
        .draw_attribute_header = native_draw_attribute_header,
        .redraw_row = native_redraw_row,
        .scroll_attribute_area = native_scroll_attribute_area,
        .relayout = native_relayout,
        .set_focus_canvas = native_set_focus_canvas,
        .refresh = native_refresh,
        .invalidate_headers = native_invalidate_headers,
        .set_geometry = native_set_geometry,
        .attribute_changed = native_attribute_changed,
        .paint = native_paint,
    };
    return row;
}

ui_view* tree_node_canvas(db_handle component)
{
    TreePlatform* platform = platform_of_component(component);
    return platform != nullptr ? platform->node_canvas : nullptr;
}

ui_view* tree_attribute_canvas(db_handle component)
{
    TreePlatform* platform = platform_of_component(component);
    return platform != nullptr ? platform->attr_canvas : nullptr;
}

ui_view* tree_outer_view(db_handle component)
{
    TreePlatform* platform = platform_of_component(component);
    return platform != nullptr ? platform->outer : nullptr;
}

// Names the view in which a child component is to be made. A scroll bar goes into the outer view
// beside the panes, a cell's component into the attribute canvas, and other children into the node
// canvas. On failure the nursery is null and the result -1.
int tree_get_child_nursery(db_handle component, db_handle child, void** nursery)
{
    *nursery = nullptr;
    uiTreeData* data = tree_data(component);
    if (data == nullptr || data->graph == nullptr)
        return -1;
    // A child may ask for its parent view before the Tree has any views, so the Tree is realised
    // here on demand.
    if (data->graph->sysdep == nullptr && tree_realise(data, nullptr) == nullptr)
        return -1;
    TreePlatform* platform = platform_of(data);
    if (platform == nullptr)
        return -1;
    for (int32_t number : {BAR_TREE_H, BAR_ATTRIBUTE_H, BAR_VERTICAL}) {
        if (tree_scroll_bar(component, number) == child) {
            *nursery = platform->outer;
            return 0;
        }
    }
    const bool in_cell = tree_cell_component_cell(data, child) != nullptr && platform->attr_canvas != nullptr;
    *nursery = in_cell ? platform->attr_canvas : platform->node_canvas;
    return *nursery != nullptr ? 0 : -1;
}

namespace {

enum : int32_t { DOUBLE_CLICK_TIME = 500 };

// Stops the timer and clears the attribute together, as a non-null attribute is what marks a
// Select as pending.
void stop_select_timer(db_handle component)
{
    void* timer = comp::ptr_or_null(component, ATTR_TREE_SELECT_TIMER);
    if (timer != nullptr) {
        (void)ui_kill_timer(timer);
        (void)_ui_attr_modify_ptr(component, ATTR_TREE_SELECT_TIMER, nullptr);
    }
}

int select_timer_expired(intptr_t component, intptr_t)
{
    (void)_ui_attr_modify_ptr(static_cast<db_handle>(component), ATTR_TREE_SELECT_TIMER, nullptr);
    return comp::fire_own_select(static_cast<db_handle>(component));
}

} // namespace

// Fires a waiting Select ahead of its time and returns its result; without one it returns 0 and
// does nothing.
int tree_action_notify(db_handle component)
{
    if (comp::ptr_or_null(component, ATTR_TREE_SELECT_TIMER) == nullptr)
        return 0;
    stop_select_timer(component);
    return comp::fire_own_select(component);
}

// The selection reports become Select actions: 129 to 131 at once, 128
// and 132 to 134 after SelectDelay (the double-click time when negative).
// They carry the _Closing set here; a plain Select is left to the
// pre-callback, which marks it closing.
int tree_fire_action(uiGraphTop* graph, int32_t code)
{
    const db_handle component = graph->component;
    // Codes 129 and 132 mark the selection as closing, the other codes up to 134 as not closing.
    // Code 128 lies outside the range and leaves _Closing as it is.
    if (code >= 129 && code <= 134)
        (void)_ui_attr_modify_int(component, ATTR_CLOSING, code == 129 || code == 132 ? 1 : 0);
    if (code == UI_ACTION_SELECT || code == 0 || (code >= 129 && code <= 131)) {
        // Has to be noted before the timer is stopped, because stopping clears the attribute it is
        // read from.
        const bool pending = comp::ptr_or_null(component, ATTR_TREE_SELECT_TIMER) != nullptr;
        stop_select_timer(component);
        if (code == UI_ACTION_SELECT)
            return _ui_krn_fire_action(component, UI_ACTION_SELECT);
        // Code 0 only brings out a Select that was waiting and gives 0 without one. Codes 129 to
        // 131 fire in any case and replace a waiting Select, so two do not follow each other.
        return code == 0 && !pending ? 0 : comp::fire_own_select(component);
    }
    if (code == 128 || (code >= 132 && code <= 134)) {
        // A new delayed report restarts the wait: two reports within the delay give one Select,
        // counted from the second.
        stop_select_timer(component);
        int32_t delay = int_or(component, ATTR_SELECT_DELAY, 0);
        // A SelectDelay of -1 becomes 500, a delay of 0 fires at once without a timer, and 200 is
        // used as it stands.
        if (delay < 0)
            delay = DOUBLE_CLICK_TIME;
        if (delay == 0)
            return comp::fire_own_select(component);
        void* timer = ui_set_timer(delay, select_timer_expired, static_cast<intptr_t>(component), 0);
        (void)_ui_attr_modify_ptr(component, ATTR_TREE_SELECT_TIMER, timer);
        return 0;
    }
    // The application hears of the selection before what followed it.
    (void)tree_action_notify(component);
    // The data are looked up only after the pending Select has fired, not carried over from before
    // it.
    if (uiTreeData* data = tree_data(component))
        tree_highlight_for(data, code);
    return _ui_krn_fire_action(component, code);
}

namespace {

bool takes_wheel(db_handle bar)
{
    return bar != DB_HANDLE_ERROR && flag(bar, ATTR_SENSITIVE) && flag(bar, ATTR_VISIBLE);
}

// Up and Down, PgUp and PgDn exchanged, for a step the vertical bar cannot take.
int32_t crosswise(int32_t key_code)
{
    // The key number sits in bits 16 to 23. Only these bits are exchanged; the modifiers and the
    // rest of the code stay, and a number without a counterpart, such as Left or Right, comes back
    // unchanged.
    const int32_t number = (key_code >> 16) & 0xFF;
    int32_t other = number;
    switch (number) {
    case UI_KEY_UP: other = UI_KEY_DOWN; break;
    case UI_KEY_DOWN: other = UI_KEY_UP; break;
    case UI_KEY_PGUP: other = UI_KEY_PGDN; break;
    case UI_KEY_PGDN: other = UI_KEY_PGUP; break;
    default: break;
    }
    return (key_code & ~0x00FF0000) | (other << 16);
}

} // namespace

// Sends the wheel step to a scroll bar: the vertical one when it can take it, else a horizontal
// one, with the tree pane's before the attribute window's. After a scroll the hover item is found
// anew, since the rows have moved under a resting pointer.
int tree_mousewheel(db_handle component, int32_t screen_x, int32_t screen_y, int32_t key_code, int32_t count)
{
    (void)uiloop::_ui_help_notify(component, UI_HELP_PRESS);
    uiTreeData* data = tree_data(component);
    if (data == nullptr)
        return 0;
    const int32_t number = (key_code >> 16) & 0xFF;
    db_handle bar = tree_scroll_bar(component, BAR_VERTICAL);
    int32_t step = key_code;
    // Left and Right are meant for a horizontal bar even when the vertical one is usable.
    if (number == UI_KEY_LEFT || number == UI_KEY_RIGHT || !takes_wheel(bar)) {
        // The tree pane's bar, else the attribute window's.
        bar = tree_scroll_bar(component, BAR_TREE_H);
        if (!takes_wheel(bar) && attribute_pane_shows(data))
            bar = tree_scroll_bar(component, BAR_ATTRIBUTE_H);
        step = crosswise(key_code);
    }
    // Bars are tested for existence here once more, because the fallback may have found none.
    if (bar == DB_HANDLE_ERROR)
        return 0;
    db_handle target = DB_HANDLE_ERROR;
    const int result = _ui_krn_mousewheel(bar, screen_x, screen_y, step, count, &target);
    TreePlatform* platform = platform_of(data);
    if (result <= 0 || platform == nullptr || platform->node_canvas == nullptr)
        return result;
    ui_window* window = _ui_view_root_window(platform->node_canvas);
    if (window == nullptr || window->native == nullptr)
        return result;
    // The point goes from the screen to the window's client area and from there to the node
    // canvas. Adding the scroll offsets gives the content point: 12, 30 in the canvas with
    // v_offset 200 is 12, 230. A pointer outside the visible area leaves the hover item alone.
    PlatPoint point = {screen_x, screen_y};
    (void)plat_screen_to_client(window->native, &point);
    ui_point inside = {point.x, point.y};
    _ui_view_translate_coords(platform->node_canvas, nullptr, &inside.x, &inside.y);
    uiGraphTop* graph = data->graph;
    if (inside.x >= 0 && inside.y >= 0 && inside.x < graph->visible_width && inside.y < graph->visible_height)
        hover_at(graph, {inside.x + graph->h_offset, inside.y + graph->v_offset}, 0);
    return result;
}

bool tree_scrolls_by_copying(db_handle component)
{
    TreePlatform* platform = platform_of_component(component);
    return platform != nullptr && platform->scroll_copy;
}

// Paints a pane into a target given by the caller. Returns -1 when the Tree has no views, else the
// result of tree_paint.
int tree_paint_pane(uiTreeData* data, int32_t pane, ui_gfx* target, const ui_rect& area)
{
    TreePlatform* platform = platform_of(data);
    if (platform == nullptr)
        return -1;
    ui_view* canvas = pane == 1 ? platform->attr_canvas : platform->node_canvas;
    ui_gfx** kept = pane == 1 ? &platform->attr_paint : &platform->node_paint;
    // A paint of the view in progress keeps its buffer.
    ui_gfx* before = *kept;
    // The paint may replace the kept buffer with its own while it runs. Putting the earlier value
    // back lets an enclosing paint go on drawing into its own buffer, and leaves null when there
    // was none.
    const int result = tree_paint(data, pane, target, area, has_focus(platform, canvas), kept);
    *kept = before;
    return result;
}

} // namespace tree
