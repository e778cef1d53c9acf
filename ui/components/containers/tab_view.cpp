// This module implements the Tab's platform level: its one windowless view
// in the parent's nursery, the table through which the kernel reaches it,
// the view's events turned into page switches, hot tracking, popup help,
// keyboard moves and focus, and the drawing of the page frame and the
// buttons, with the body the pages draw on.
#include <algorithm>
#include <string_view>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/containers/internal/layout_internal.h"
#include "ui/components/containers/internal/tab_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_label.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace tab;

namespace {

// These are the codes the view handlers pass to tab_view_event, along with EVENT_ENTER and
// EVENT_KEY; the switch there ignores a code it has no case for and answers 0.
enum : int32_t {
    EVENT_PRESS = 1,
    EVENT_RELEASE = 2,
    EVENT_MOTION = 12,
    EVENT_RIGHT_PRESS = 21,
    EVENT_DRAG_MOTION = 27,
    EVENT_FOCUS_IN = 31,
    EVENT_FOCUS_OUT = 32,
    EVENT_LEAVE = 40,
};

// Popup help notices.
enum : int32_t { HELP_FOCUS_OUT = 5 };

// When this bit is set in an event's crossing field, the enter and leave handlers drop the event,
// so the hot button and the help text stay as they were.
constexpr int32_t TAB_CROSSING_NO_ACTION = 2;
// As a colour this value means "ask the style": draw_button replaces it with the style's text
// colour for the button's part and state, and keeps it only when the style has none.
constexpr int32_t STYLE_TEXT = 36;
// The LABEL_ values are bits that draw_button adds to the flags button_label returned, so they are
// combined with |= and never assigned.
constexpr int32_t LABEL_FOCUS_RECT = 2;
constexpr int32_t LABEL_DRAG_SOURCE = 64;
constexpr int32_t LABEL_NO_MNEMONIC = 256;

// The answer can be null, so callers test it before they use the view.
ui_view* tab_view_of(db_handle tab)
{
    return layout::single_view(tab);
}

// A null view gives DB_HANDLE_ERROR, so a handler can ask for the component without a test of its
// own.
db_handle tab_of(const ui_view* view)
{
    return view != nullptr ? view->component : DB_HANDLE_ERROR;
}

// Hot tracking redraws only when the style draws a hot button.
int hot_result(db_handle tab)
{
    // The result is handed on as tab_view_event's own answer: 1 makes run_event redraw the view,
    // and 0 spares a redraw that would change nothing on the screen.
    return _ui_style_part_defined(tab_style_of(tab), base_part(side_of(tab)) + 1, STATE_HOT) != 0 ? 1 : 0;
}

// The search starts at the Tab itself and climbs through its database parents, so a menu set on a
// container counts for the Tabs inside it. The first menu name that is neither null nor empty ends
// the search.
bool has_popup_menu(db_handle tab)
{
    for (db_handle at = tab; at != DB_HANDLE_ERROR;) {
        const char* menu = nullptr;
        if (holds(at, ATTR_POPUP_MENU) && _ui_attr_retrieve(at, ATTR_POPUP_MENU, &menu) != -1 && menu != nullptr &&
            menu[0] != 0)
            return true;
        // A key that is its own parent would keep the loop going for ever, so it ends the climb
        // just as DB_HANDLE_ERROR does.
        const db_handle parent = _ui_krn_get_db_parent(at);
        if (parent == at)
            break;
        at = parent;
    }
    return false;
}

// Keys move the selection among the selectable items, without wrapping.
int tab_key_event(db_handle tab, int32_t key_code)
{
    // Answering 0 means "not handled", upon which tab_view_key_down passes the key to
    // _ui_component_key_input. An insensitive Tab thus takes no key for itself.
    if (!flag(tab, ATTR_SENSITIVE))
        return 0;
    // The key sits in bits 16 to 23 of the code: 0x00250001 gives 0x25, and the low 16 bits play
    // no part here.
    const int32_t key = (key_code >> 16) & 0xFF;
    if (key < KEY_LEFT || key > KEY_END)
        return 0;
    // When the Tab limits its selectable pages, from and to are positions in that shorter list and
    // not page indexes. With names A, B, C, D of which A and C are selectable, moving right from A
    // goes from 0 to 1, which is C, and B is passed over.
    const bool limited = names_of(tab, ATTR_SELECTABLE_NAMES).count > 0;
    const int32_t list_attribute = limited ? int32_t{ATTR_SELECTABLE_NAMES} : int32_t{ATTR_NAMES};
    const name_list list = names_of(tab, list_attribute);
    const int32_t from = selected_index(tab, list_attribute);
    int32_t to = from;
    switch (key) {
    case KEY_LEFT:
    case KEY_UP:
        // With nothing selected, from is negative and max(0, -1 - 1) would give 0 and select the
        // first page. The next test puts to back to from, so that an arrow key selects nothing in
        // that case.
        to = std::max(0, from - 1);
        if (from < 0)
            to = from;
        break;
    case KEY_RIGHT:
    case KEY_DOWN:
        // The last item stays where it is: with three items and from at 2, min(2, 3) is 2, which
        // equals from, and no page is selected below.
        if (from >= 0)
            to = std::min(list.count - 1, from + 1);
        break;
    case KEY_TAB:
        (void)_ui_focus_tab_forward(tab);
        break;
    case KEY_HOME:
        if (from >= 0)
            to = 0;
        break;
    case KEY_END:
        if (from >= 0)
            to = list.count - 1;
        break;
    default:
        return 0;
    }
    (void)_ui_device_show_focus_cues(tab, 1);
    // A position in the limited list is turned back into a page index by name, since select_page
    // counts among all the names. In the example of A and C above, position 1 becomes index 2.
    if (to != from && to >= 0) {
        const int32_t index = limited ? index_in(names_of(tab, ATTR_NAMES), list.items[to]) : to;
        (void)select_page(tab, index, false, false, true);
    }
    // The key counts as handled even when the selection did not move, so an arrow pressed at the
    // end of the strip is not passed on to _ui_component_key_input.
    return 1;
}

// A button's rectangle where it shows (shifted in a scrolled strip).
ui_rect shown_button_rect(db_handle tab, int32_t index)
{
    // Both start out zeroed, so a failed layout or a button outside the visible window gives an
    // empty rectangle, and free_layout can run on each path.
    button_layout layout{};
    ui_rect rect{0, 0, 0, 0};
    if (button_rects(tab, &layout) == 0) {
        // visible_buttons receives the layout by pointer and has to run before a rectangle is read
        // from it. Its window is half open: first belongs to it, end does not.
        const button_window window = visible_buttons(tab, &layout, false);
        if (index >= window.first && index < window.end)
            rect = layout.rects[index];
    }
    free_layout(&layout);
    return rect;
}

// Without a view this does nothing, so it may be called before the Tab is realized. The null
// rectangle asks for the whole view, as a change of button can touch its neighbours too.
void tab_redraw_view(db_handle tab)
{
    if (ui_view* view = tab_view_of(tab)) {
        _ui_view_invalidate(view, nullptr);
        (void)_ui_krn_redraw_overlapping(tab, nullptr);
    }
}

// ---- Drawing ----------------------------------------------------------------------------------

int32_t tab_button_state(db_handle tab, int32_t index, int32_t selected)
{
    // The order of the tests decides which state wins: the selected button is drawn selected even
    // when it is disabled or under the pointer, and a disabled button never turns hot. The default
    // of -1 matches no button.
    if (index == selected)
        return STATE_SELECTED;
    if (!item_selectable(tab, index, true))
        return STATE_DISABLED;
    return index == int_or(tab, ATTR_LAST_ENTERED_ID, -1) ? STATE_HOT : STATE_NORMAL;
}

// The rectangle splits in two here: back is what the style paints and text is the label's box.
// Margins and scroll offset are applied in the Tab's own coordinates, and only then does the
// origin move both to where they are drawn.
void draw_button(db_handle tab, ui_gfx* gfx, const button_layout& buttons, int32_t index, const ui_point& origin)
{
    const int32_t side = side_of(tab);
    const margins m = strip_margins(tab);
    const ui_point offset = strip_offset(tab);
    const bool selected = index == buttons.selected;
    ui_rect back = buttons.rects[index];
    ui_rect text = back;
    if (selected) {
        // The selected button's background grows by the strip's margins on all four sides, over
        // its neighbours. With margins of 2 left, top and right and 1 at the bottom, {10, 2, 50,
        // 18} becomes {8, 0, 54, 21}.
        back = {back.x - m.left, back.y - m.top, back.width + m.left + m.right, back.height + m.top + m.bottom};
        // The label's box of the selected button grows on the side away from the page. For buttons
        // above the page with a top margin of 2, a box at y 2 and 18 high becomes y 0 and 20 high.
        switch (side) {
        case SIDE_BOTTOM:
            text.height += m.bottom;
            break;
        case SIDE_LEFT:
            text.x -= m.left;
            text.width += m.left;
            break;
        case SIDE_RIGHT:
            text.width += m.right;
            break;
        default:
            text.y -= m.top;
            text.height += m.top;
            break;
        }
    } else {
        // The other buttons' label boxes grow towards the page instead, so that the selected label
        // stands farther out than its neighbours.
        switch (side) {
        case SIDE_BOTTOM:
            text.y -= m.top;
            text.height += m.top;
            break;
        case SIDE_LEFT:
            text.width += m.right;
            break;
        case SIDE_RIGHT:
            text.x -= m.left;
            text.width += m.left;
            break;
        default:
            text.height += m.bottom;
            break;
        }
    }
    // Only the near edge moves by the strip's offset and the far edge stays: with an offset of 4,
    // x 10 and width 50 become x 6 and width 54, which still end at 60. The label's box is left
    // alone.
    if (horizontal(side)) {
        back.x -= offset.x;
        back.width += offset.x;
    } else {
        back.y -= offset.y;
        back.height += offset.y;
    }
    back.x += origin.x;
    back.y += origin.y;
    text.x += origin.x;
    text.y += origin.y;
    // The background and the label share this state and part, so that the text colour taken from
    // the style matches the button behind it.
    const int32_t state = tab_button_state(tab, index, buttons.selected);
    const int32_t part = buttons.parts[index];
    (void)_ui_style_draw_background(gfx, tab_style_of(tab), part, state, &back, nullptr, nullptr);
    ui_label_content label{};
    int32_t flags = button_label(tab, index, &label);
    label.format.style_part = part;
    label.format.part_state = static_cast<uint32_t>(state);
    label.alignment = side == SIDE_LEFT ? 441 : side == SIDE_RIGHT ? 661 : 551;
    label.text_alignment = int_or(tab, ATTR_ALIGNMENT, 0);
    const int32_t* colours = nullptr;
    const int count = holds(tab, ATTR_ITEM_FOREGROUND) ? _ui_attr_retrieve(tab, ATTR_ITEM_FOREGROUND, &colours) : 0;
    // The colour is found in steps: the item's own entry, then the Tab's foreground, then the
    // style's text colour. An entry of -1, a list too short for the index or a failed retrieve
    // each lead on to the next step.
    int32_t colour = count > index && colours != nullptr ? colours[index] : -1;
    if (colour == -1 || colour == STYLE_TEXT)
        colour = int_or(tab, ATTR_FOREGROUND, STYLE_TEXT);
    if (colour == STYLE_TEXT) {
        const int32_t styled = _ui_style_get_text_color(tab_style_of(tab), part, state);
        colour = styled != -1 ? styled : STYLE_TEXT;
    }
    label.text_color = colour;
    label.rect = text;
    if (_ui_hide_mnemonic_cues(tab) != 0)
        flags |= LABEL_NO_MNEMONIC;
    // The focus rectangle needs all three: the selected button, the keyboard focus on this Tab and
    // focus cues that are not hidden. For that reason a change of focus has to redraw the Tab.
    if (selected && _ui_get_focus_component() == tab && _ui_hide_focus_cues(tab) == 0)
        flags |= LABEL_FOCUS_RECT;
    // EVENT_PRESS stores both attributes, while EVENT_RELEASE resets just the component. The test
    // of the component is therefore what ends the mark, as the item's index may be left from an
    // earlier press.
    if (index == int_or(tab, ATTR_DRAG_ITEM_INDEX, -1) &&
        static_cast<db_handle>(int_or(tab, ATTR_DRAG_COMPONENT, -1)) == tab)
        flags |= LABEL_DRAG_SOURCE;
    (void)_ui_label_draw(gfx, &label, flags);
}

// The strip of the buttons and the side of the page, which together make
// up the whole Tab, at the origin.
struct tab_sides {
    ui_rect strip;
    ui_rect page;
};

// The two sides meet at the page's edge next to the buttons. For a Tab of 300 by 200 with its
// buttons on top and a page of {4, 24, 292, 172}, the strip is {0, 0, 300, 24} and the page side
// {0, 24, 300, 176}.
tab_sides split_sides(db_handle tab, const ui_rect& page, const ui_point& origin)
{
    const int32_t width = int_or(tab, ATTR_WIDTH, 0);
    const int32_t height = int_or(tab, ATTR_HEIGHT, 0);
    tab_sides sides{};
    switch (side_of(tab)) {
    case SIDE_BOTTOM:
        sides.page = {0, 0, width, page.y + page.height};
        sides.strip = {0, sides.page.height, width, height - sides.page.height};
        break;
    case SIDE_LEFT:
        sides.strip = {0, 0, page.x, height};
        sides.page = {page.x, 0, width - page.x, height};
        break;
    case SIDE_RIGHT:
        sides.page = {0, 0, page.x + page.width, height};
        sides.strip = {sides.page.width, 0, width - sides.page.width, height};
        break;
    default:
        sides.strip = {0, 0, width, page.y};
        sides.page = {0, page.y, width, height - page.y};
        break;
    }
    // A Tab smaller than its strip gives a negative remainder, such as a height of 20 less a
    // page.y of 24, and it is cut to an empty side rather than handed to the drawing calls.
    for (ui_rect* rect : {&sides.strip, &sides.page}) {
        rect->x += origin.x;
        rect->y += origin.y;
        rect->width = std::max(0, rect->width);
        rect->height = std::max(0, rect->height);
    }
    return sides;
}

// Draws the page frame and the buttons of a decorated Tab; the selected
// button last, so that it covers its neighbours.
void tab_draw(db_handle tab, ui_gfx* gfx, const ui_point& origin)
{
    // An undecorated Tab has neither frame nor buttons, so nothing is laid out for it.
    if (int_or(tab, ATTR_DECORATED, 0) == 0)
        return;
    button_layout buttons{};
    // The layout is released on this early way out too, since button_rects may have succeeded and
    // found no buttons.
    if (button_rects(tab, &buttons) != 0 || buttons.count == 0) {
        free_layout(&buttons);
        return;
    }
    const int32_t style = tab_style_of(tab);
    const int32_t part = page_part(tab);
    const margins d = decoration(tab);
    const ui_rect page = buttons.page;
    // The frame surrounds the page by the decoration's margins: a page of {4, 24, 292, 172} with 2
    // on each side gives {2, 22, 296, 176}, before the origin is added.
    const ui_rect frame = {page.x - d.left + origin.x, page.y - d.top + origin.y, page.width + d.left + d.right,
                           page.height + d.top + d.bottom};
    // This part of the page is passed as the area to leave out, so the frame is not painted over
    // what the page itself draws.
    ui_rect content = shown_page_rect(tab, page);
    content.x += origin.x;
    content.y += origin.y;
    // The frame is one rectangle drawn in two passes, clipped first to the page side and then to
    // the strip, because each side needs a different background beneath it.
    const tab_sides sides = split_sides(tab, page, origin);
    // The superclass's method paints what lies behind the whole Tab, whereas
    // tab_parent_draw_background would paint the page body. It may be null, so each use tests it.
    KrnDrawBackgroundFn* parent_background = tab_superclass().parent_draw_background;
    // The page side: the frame around the page, whose content the page
    // draws itself.
    if (_ui_style_part_is_opaque(style, part, STATE_NORMAL) == 0 && parent_background != nullptr)
        (void)parent_background(tab, tab, &sides.page, &content, &origin, gfx);
    (void)_ui_style_draw_background(gfx, style, part, STATE_NORMAL, &frame, &sides.page, &content);
    // The strip: the parent's background wherever no button stands, so that
    // nothing of an earlier page stays beside the buttons; then the piece
    // of the frame that reaches into it.
    if (parent_background != nullptr)
        (void)parent_background(tab, tab, &sides.strip, nullptr, &origin, gfx);
    (void)_ui_style_draw_background(gfx, style, part, STATE_NORMAL, &frame, &sides.strip, nullptr);
    // A scrolled strip draws the buttons of its window, where they show.
    const button_window window = visible_buttons(tab, &buttons, true);
    // Going from the last button down to the first lets an earlier button cover the edge of the
    // one after it.
    for (int32_t i = window.end - 1; i >= window.first; --i) {
        if (i != buttons.selected)
            draw_button(tab, gfx, buttons, i, origin);
    }
    // A selected button that is scrolled out of the window is not drawn at all.
    if (buttons.selected >= window.first && buttons.selected < window.end)
        draw_button(tab, gfx, buttons, buttons.selected, origin);
    free_layout(&buttons);
}

// ---- View handlers ------------------------------------------------------------------------------

void run_event(ui_view* view, int32_t event, int32_t x, int32_t y, int32_t key)
{
    // The event may select a page and so run code that replaces or destroys the view. The Tab's
    // view is therefore looked up again, and the redraw happens only if it is still this one.
    const db_handle tab = tab_of(view);
    if (tab_view_event(tab, event, x, y, key) != 0 && tab_view_of(tab) == view)
        tab_redraw_view(tab);
}

ui_view_event* event_of(void* argument)
{
    return static_cast<ui_view_event*>(argument);
}

// A pointer event comes in the root's coordinates; the buttons are placed
// in the Tab's own.
void run_pointer_event(ui_view* view, int32_t event, void* argument)
{
    int32_t x = event_of(argument)->x;
    int32_t y = event_of(argument)->y;
    _ui_view_translate_coords(view, nullptr, &x, &y);
    run_event(view, event, x, y, 0);
}

// The argument of a draw event is a graphics context, while the pointer and key handlers get a
// ui_view_event.
int tab_view_draw(ui_view* view, void* argument)
{
    const db_handle tab = tab_of(view);
    auto* paint = static_cast<ui_gfx*>(argument);
    (void)_ui_krn_redraw_overlapping(tab, nullptr);
    // The Tab is drawn into a buffer, so the backgrounds, frame and buttons painted over each
    // other do not flicker. If the buffer cannot be opened, nothing is drawn.
    ui_gfx buffered;
    if (_ui_gfx_open_double_buffered(nullptr, paint, &buffered) != 0)
        return 0;
    tab_draw(tab, &buffered, {0, 0});
    (void)_ui_gfx_close(&buffered);
    // While the view has the focus, the caret is set again with each draw, so it follows the
    // selected button when the selection or the layout changes.
    if (_ui_view_get_focus() == view) {
        const ui_rect caret = button_rect(tab, selected_index(tab, ATTR_NAMES));
        _ui_view_set_caret(view, &caret, nullptr);
    }
    return 0;
}

int tab_view_enter(ui_view* view, void* argument)
{
    if ((event_of(argument)->crossing & TAB_CROSSING_NO_ACTION) == 0)
        run_pointer_event(view, EVENT_ENTER, argument);
    return 0;
}

int tab_view_motion(ui_view* view, void* argument)
{
    run_pointer_event(view, EVENT_MOTION, argument);
    return 0;
}

int tab_view_leave(ui_view* view, void* argument)
{
    if ((event_of(argument)->crossing & TAB_CROSSING_NO_ACTION) == 0)
        run_pointer_event(view, EVENT_LEAVE, argument);
    return 0;
}

int tab_view_left_press(ui_view* view, void* argument)
{
    // The grab comes before the press is handled, because the drag and release handlers act only
    // while this view holds it.
    _ui_view_grab(view, 1);
    run_pointer_event(view, EVENT_PRESS, argument);
    return 0;
}

int tab_view_left_drag(ui_view* view, void* argument)
{
    // Without the grab, the pointer was not pressed on this view, and its movement must not start
    // a drag here.
    if (_ui_view_get_grab() == view)
        run_pointer_event(view, EVENT_DRAG_MOTION, argument);
    return 0;
}

int tab_view_left_release(ui_view* view, void* argument)
{
    // A release that belongs to a press elsewhere is ignored. Otherwise the grab is given up
    // first, so it is already gone while the release is handled.
    if (_ui_view_get_grab() != view)
        return 0;
    _ui_view_grab(view, 0);
    run_pointer_event(view, EVENT_RELEASE, argument);
    return 0;
}

int tab_view_right_press(ui_view* view, void* argument)
{
    // A right press during a left press or drag is ignored, so it cannot change the page in the
    // middle of it.
    if (_ui_view_get_grab() != view)
        run_pointer_event(view, EVENT_RIGHT_PRESS, argument);
    return 0;
}

int view_focus_in(ui_view* view, void*)
{
    run_event(view, EVENT_FOCUS_IN, 0, 0, 0);
    return 0;
}

int view_focus_out(ui_view* view, void*)
{
    run_event(view, EVENT_FOCUS_OUT, 0, 0, 0);
    return 0;
}

// Keys bypass run_event, since tab_view_event's answer means "handled" here and not "redraw". A
// key the Tab does not want goes on to the general key input.
int tab_view_key_down(ui_view* view, void* argument)
{
    const db_handle tab = tab_of(view);
    const int32_t key = event_of(argument)->key;
    if (tab_view_event(tab, EVENT_KEY, 0, 0, key) == 0)
        _ui_component_key_input(tab, key);
    return 0;
}

const ui_view_handler_table& tab_handlers()
{
    // The table is built on first use and lives as long as the program, so tab_native_create can
    // hand its address to the view of each Tab.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, tab_view_draw},
        {UI_EVENT_ENTER, tab_view_enter},
        {UI_EVENT_MOTION, tab_view_motion},
        {UI_EVENT_LEAVE, tab_view_leave},
        {UI_EVENT_LEFT_PRESS, tab_view_left_press},
        {UI_EVENT_LEFT_DRAG, tab_view_left_drag},
        {UI_EVENT_LEFT_RELEASE, tab_view_left_release},
        {UI_EVENT_RIGHT_PRESS, tab_view_right_press},
        {UI_EVENT_FOCUS_IN, view_focus_in},
        {UI_EVENT_FOCUS_OUT, view_focus_out},
        {UI_EVENT_KEY_DOWN, tab_view_key_down},
    });
    return table;
}

// ---- The native platform row ----------------------------------------------------------------------

int tab_native_modify_notify(db_handle tab, int32_t attribute)
{
    // The shared single-view code sees every attribute first; a change of colour then also needs
    // the view redrawn.
    layout::single_view_notify(tab, attribute);
    if (attribute == ATTR_FOREGROUND || attribute == ATTR_BACKGROUND)
        tab_redraw_view(tab);
    return 0;
}

int tab_native_create(db_handle tab)
{
    return layout::create_single_view(tab, &tab_handlers());
}

// It fills a slot that has no work on this platform, so that a call through the row still
// succeeds.
int native_nothing(db_handle)
{
    return 0;
}

int native_focus(db_handle tab)
{
    if (ui_view* view = tab_view_of(tab))
        _ui_view_set_focus(view);
    return 0;
}

int tab_native_redraw(db_handle tab)
{
    // An undecorated Tab draws nothing of its own in tab_draw, so there is no need to invalidate
    // its view.
    if (int_or(tab, ATTR_DECORATED, 0) != 0)
        tab_redraw_view(tab);
    return 0;
}

// This and the two functions below fill the refusing rows, where each operation fails with -1.
int refuse(db_handle)
{
    return -1;
}
int tab_refuse_modify(db_handle, int32_t)
{
    return -1;
}
int tab_refuse_rect(db_handle, const ui_rect*)
{
    return -1;
}

constexpr tab_platform_row s_tab_refusing = {refuse, tab_refuse_modify, refuse, tab_refuse_rect, refuse, refuse, refuse};
// _ui_get_sysdep_row chooses the row, so the order of the rows matters, as does the order of the
// slots in each. The first row has only null slots, which is why tab_get_nursery tests a slot
// before it calls it.
constexpr tab_platform_row s_tab_rows[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    s_tab_refusing,
    s_tab_refusing,
    s_tab_refusing,
    {tab_native_create, tab_native_modify_notify, layout::destroy_single_view, layout::place_single_view, native_nothing,
     native_focus, tab_native_redraw},
};

} // namespace

namespace tab {

const tab_platform_row& tab_platform()
{
    return comp::row_for(s_tab_rows, _ui_get_sysdep_row());
}

int tab_platform_modify_notify(db_handle tab, int32_t attribute)
{
    return comp::call_row_slot(tab_platform().modify_notify, tab, attribute);
}

int tab_get_nursery(db_handle tab, void** nursery)
{
    // The view is made when a nursery is first asked for. Geometry stored before that is applied
    // to the new view at once, though not while the width or height is zero or negative.
    if (!is_realized(tab) && tab_platform().create != nullptr && tab_platform().create(tab) == 0) {
        const ui_rect geometry = {int_or(tab, ATTR_X, 0), int_or(tab, ATTR_Y, 0), int_or(tab, ATTR_WIDTH, 0),
                                  int_or(tab, ATTR_HEIGHT, 0)};
        if (geometry.width > 0 && geometry.height > 0 && tab_platform().geometry != nullptr)
            (void)tab_platform().geometry(tab, &geometry);
    }
    // The one view is also the nursery of the pages.
    *nursery = tab_view_of(tab);
    return 0;
}

// The help is the item's entry in the Tab's list or, if the list is too short, the page's own help
// text; a negative index clears it. The answer is 1 when the Tab's text changed and 0 when it was
// the same already.
int set_hover_help(db_handle tab, int32_t index)
{
    const char16_t* help = u"";
    if (index >= 0) {
        const char16_t* const* helps = nullptr;
        const int count = holds(tab, ATTR_ITEM_HELP_TEXT) ? _ui_attr_retrieve(tab, ATTR_ITEM_HELP_TEXT, &helps) : 0;
        const db_handle page = page_of(tab, index);
        // A null entry within the list means "no help" and does not fall back to the page. With
        // two entries, index 1 uses the list even if it is null, and index 2 asks the page.
        if (count > index && helps != nullptr)
            help = helps[index] != nullptr ? helps[index] : u"";
        else if (page != DB_HANDLE_ERROR && holds(page, ATTR_HELP_TEXT))
            (void)_ui_attr_retrieve(page, ATTR_HELP_TEXT, &help);
    }
    const char16_t* now = nullptr;
    // The texts are compared by content, as two equal strings can stand at different addresses. An
    // equal text is not written again, which spares the change notice.
    if (holds(tab, ATTR_HELP_TEXT) && _ui_attr_retrieve(tab, ATTR_HELP_TEXT, &now) != -1 && now != nullptr &&
        std::u16string_view(now) == std::u16string_view(help != nullptr ? help : u""))
        return 0;
    (void)_ui_attr_modify_str(tab, ATTR_HELP_TEXT, help != nullptr ? help : u"");
    return 1;
}

// For pointer events a nonzero answer asks run_event for a redraw, and for EVENT_KEY it means the
// key was used. The focus cases redraw by themselves and answer 0. x and y are in the Tab's own
// coordinates.
int tab_view_event(db_handle tab, int32_t event, int32_t x, int32_t y, int32_t key_code)
{
    switch (event) {
    case EVENT_PRESS: {
        // The pressed button is recorded and the drag armed before the test for sensitivity, so an
        // insensitive Tab can still be dragged from; it only skips the help notice and the
        // selection.
        const int32_t at = button_at(tab, x, y);
        (void)_ui_attr_modify_int(tab, ATTR_LAST_ENTERED_ID, at);
        (void)_ui_attr_modify_int(tab, ATTR_DRAG_ITEM_INDEX, at);
        (void)_ui_attr_modify_int(tab, ATTR_DRAG_COMPONENT, static_cast<int32_t>(tab));
        // A drag starts once the pointer leaves the pressed button (the
        // whole Tab off the buttons).
        if (at >= 0) {
            const ui_rect pressed = shown_button_rect(tab, at);
            (void)uiplat::_ui_dnd_arm(tab, x, y, &pressed);
        } else {
            (void)uiplat::_ui_dnd_arm(tab, x, y, nullptr);
        }
        if (!flag(tab, ATTR_SENSITIVE))
            return 0;
        (void)_ui_help_notify(tab, HELP_PRESS);
        if (at >= 0 && item_selectable(tab, at, true))
            (void)select_page(tab, at, true, false, true);
        return 0;
    }
    case EVENT_RELEASE:
        (void)_ui_attr_modify_int(tab, ATTR_DRAG_COMPONENT, static_cast<int32_t>(DB_HANDLE_ERROR));
        (void)uiplat::_ui_dnd_arm(DB_HANDLE_ERROR, 0, 0, nullptr);
        return 0;
    case EVENT_MOTION: {
        (void)_ui_help_notify(tab, HELP_MOTION);
        const int32_t at = button_at(tab, x, y);
        // Motion within the same button ends here, so the help text, the attribute and the redraw
        // are touched only when the pointer crosses to another button or off them.
        if (at == int_or(tab, ATTR_LAST_ENTERED_ID, -1))
            return 0;
        if (set_hover_help(tab, at) == 1)
            (void)_ui_help_notify(tab, UI_HELP_TEXT_CHANGED);
        (void)_ui_attr_modify_int(tab, ATTR_LAST_ENTERED_ID, at);
        return hot_result(tab);
    }
    // Unlike motion, entering sets the help text first and then sends HELP_ENTER, which therefore
    // finds the new text in place; no separate notice of the change is sent.
    case EVENT_ENTER: {
        const int32_t at = button_at(tab, x, y);
        int result = 0;
        if (at != int_or(tab, ATTR_LAST_ENTERED_ID, -1)) {
            (void)set_hover_help(tab, at);
            (void)_ui_attr_modify_int(tab, ATTR_LAST_ENTERED_ID, at);
            result = hot_result(tab);
        }
        (void)_ui_help_notify(tab, HELP_ENTER);
        return result;
    }
    case EVENT_LEAVE: {
        int result = 0;
        // Resetting the index to -1 takes away the hot state; a redraw is asked for only if a
        // button was hot before.
        if (int_or(tab, ATTR_LAST_ENTERED_ID, -1) != -1) {
            (void)_ui_attr_modify_int(tab, ATTR_LAST_ENTERED_ID, -1);
            result = hot_result(tab);
        }
        (void)_ui_help_notify(tab, HELP_LEAVE);
        return result;
    }
    case EVENT_RIGHT_PRESS: {
        const int32_t at = button_at(tab, x, y);
        (void)_ui_attr_modify_int(tab, ATTR_LAST_ENTERED_ID, at);
        if (!flag(tab, ATTR_SENSITIVE))
            return 0;
        (void)_ui_help_notify(tab, HELP_PRESS);
        // Without a popup menu a right press selects nothing.
        if (at != -1 && has_popup_menu(tab) && item_selectable(tab, at, true))
            (void)select_page(tab, at, true, false, true);
        return 0;
    }
    case EVENT_DRAG_MOTION: {
        // The Tab's handle is tested after the call, so that a Tab destroyed while a drag was
        // being started is not drawn again.
        if (uiplat::_ui_dnd_check_start(tab, x, y) != -1 || db_is_key_handle(tab) == 0)
            return 0;
        comp::under_drag_feedback(_ui_krn_get_desktop(), [&] { redraw(tab); });
        return 0;
    }
    case EVENT_FOCUS_IN:
        if (flag(tab, ATTR_SENSITIVE)) {
            (void)_ui_focus_in(tab);
            redraw(tab);
        }
        return 0;
    case EVENT_FOCUS_OUT:
        (void)_ui_help_notify(tab, HELP_FOCUS_OUT);
        (void)_ui_focus_out(tab);
        // The notices before this may run code that destroys the Tab, so its handle is tested
        // before the redraw that removes the focus rectangle.
        if (db_is_key_handle(tab) != 0)
            redraw(tab);
        return 0;
    case EVENT_KEY:
        return tab_key_event(tab, key_code);
    default:
        return 0;
    }
}

// Children ask for their background here. A decorated Tab paints its body style behind them, while
// the scroll bar, and any area that does not touch the page, gets the superclass's background.
int tab_parent_draw_background(db_handle tab, db_handle child, const ui_rect* area, const ui_rect* leave_out,
                               const ui_point* offset, ui_gfx* gfx)
{
    const ui_point origin = offset != nullptr ? *offset : ui_point{0, 0};
    KrnDrawBackgroundFn* parent_background = tab_superclass().parent_draw_background;
    button_layout buttons{};
    // The conditions run from left to right, so no layout is computed for an undecorated Tab or
    // for the scroll bar. The layout then stays zeroed, and framed being false keeps the empty
    // page from being used.
    const bool framed = int_or(tab, ATTR_DECORATED, 0) != 0 && child != tab_scroll_bar(tab) &&
                        button_rects(tab, &buttons) == 0 && buttons.count > 0;
    ui_rect page = shown_page_rect(tab, buttons.page);
    free_layout(&buttons);
    page.x += origin.x;
    page.y += origin.y;
    // A null area stands for the whole Tab at the origin.
    const ui_rect asked =
        area != nullptr ? *area : ui_rect{origin.x, origin.y, int_or(tab, ATTR_WIDTH, 0), int_or(tab, ATTR_HEIGHT, 0)};
    // Rectangles that only share an edge do not meet: a page starting at y 24 and an area from y 0
    // with height 24 fail the test 24 < 24.
    const bool meets = page.x < asked.x + asked.width && asked.x < page.x + page.width &&
                       page.y < asked.y + asked.height && asked.y < page.y + page.height;
    if (!framed || !meets)
        return parent_background != nullptr ? parent_background(tab, child, area, leave_out, &origin, gfx) : 0;
    const int32_t part = body_part(tab);
    // A body that is not opaque lets what is behind it show, so the superclass's background has to
    // be painted first.
    if (_ui_style_part_is_opaque(tab_style_of(tab), part, STATE_NORMAL) == 0 && parent_background != nullptr)
        (void)parent_background(tab, child, area, leave_out, &origin, gfx);
    // The body is laid out over the full page and only clipped to the area asked for, so pieces
    // drawn for different children fit together.
    return _ui_style_draw_background(gfx, tab_style_of(tab), part, STATE_NORMAL, &page, &asked, leave_out);
}

int tab_draw_foreground(db_handle tab, ui_gfx* gfx, const ui_rect* area)
{
    // This draws the Tab and its shown page into the given context with area's corner as the
    // origin. The background is filled first, and only if the Tab has a colour of its own.
    const int32_t background = int_or(tab, ATTR_BACKGROUND, NO_COLOR);
    if (background != NO_COLOR) {
        ui_gfx_brush brush = _ui_gfx_brush_create(gfx, background, 0);
        (void)_ui_gfx_fill_rect(gfx, brush, area->x, area->y, area->width, area->height);
        (void)_ui_gfx_brush_delete(&brush);
    }
    const ui_point origin = {area->x, area->y};
    tab_draw(tab, gfx, origin);
    // tab_draw leaves the page's content out, so the body is painted here, before the page draws
    // on it.
    if (int_or(tab, ATTR_DECORATED, 0) != 0)
        (void)tab_parent_draw_background(tab, tab, nullptr, nullptr, &origin, gfx);
    const db_handle shown = current_page(tab);
    if (shown == DB_HANDLE_ERROR)
        return 0;
    // The page's stored position is relative to the Tab, so area's corner is added: a page at {4,
    // 24} in an area at {100, 50} is drawn at {104, 74}.
    const ui_rect inner = {area->x + int_or(shown, ATTR_X, 0), area->y + int_or(shown, ATTR_Y, 0),
                           int_or(shown, ATTR_WIDTH, 0), int_or(shown, ATTR_HEIGHT, 0)};
    return _ui_krn_draw_foreground(shown, &inner, gfx);
}

} // namespace tab
