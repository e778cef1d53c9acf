// This module implements the List's column header under the pointer: the
// resize cursor over a column boundary, a press on a label selecting its
// column (ColumnSelect), on the check-all box toggling every enabled check
// box, a double click on a boundary giving the column its automatic width,
// and the resize drag, which re-lays the List out at each motion when the
// window system shows contents while dragging and otherwise moves an
// inverted line in the base view, the width changing at the release.
#include <algorithm>
#include <cstdint>

#include "ui/components/lists/internal/list_gesture.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_help.h"
#include "ui/platform/plat_view.h"
#include "ui/richtext/rt_html.h"

namespace list {

namespace {

// Inverts the resize line's rectangle in the base view: a second inversion
// erases it.
void invert_line(db_handle list, const ui_rect& line)
{
    const list_parts* parts = list_views(list);
    ui_gfx gfx;
    if (parts == nullptr || parts->base == nullptr || _ui_open_view_gfx(parts->base, 1, &gfx) != 0)
        return;
    (void)_ui_gfx_invert_rect(&gfx, &line);
    (void)_ui_gfx_close(&gfx);
}

int32_t base_height(db_handle list)
{
    const list_parts* parts = list_views(list);
    return parts != nullptr && parts->base != nullptr ? parts->base->height : int_of(list, ATTR_HEIGHT);
}

int set_width(db_handle list, int32_t column, int32_t width)
{
    return list_dispatch_event(list, EVENT_COLUMN_WIDTH, 0, column,
                               reinterpret_cast<const void*>(static_cast<intptr_t>(width)));
}

// A press on a label: the rich text's link first, else the column is
// selected.
void select_column(db_handle list, int32_t column, ui_point point)
{
    if (_ui_html_pointer_event(list, UI_ACTION_L_BUTTON_ARM, point.x, point.y) != 0)
        return;
    const int32_t selected[] = {column};
    (void)_ui_attr_modify(list, ATTR_SELECTED_COLUMNS, selected, column >= 0 ? 1 : 0);
    if (_ui_krn_action_is_set(list, UI_ACTION_COLUMN_SELECT) == 1)
        (void)list_fire_action(list, UI_ACTION_COLUMN_SELECT);
}

} // namespace

int list_header_hover(db_handle list, ui_point point)
{
    if (!sensitive(list))
        return 0;
    int32_t near_border = 0;
    (void)list_column_from_x(list, point.x, &near_border, nullptr);
    if (near_border != 0)
        return 1;
    (void)_ui_html_pointer_event(list, UI_ACTION_MOVE, point.x, int_of(list, ATTR_LIST_HEADER_HEIGHT) / 2);
    return 0;
}

int list_header_press(db_handle list, uint32_t time, const ui_point* points)
{
    (void)uiloop::_ui_help_notify(list, UI_HELP_PRESS);
    if (!sensitive(list))
        return 0;
    const ui_point point = points[0];
    int32_t near_border = 0;
    int32_t on_check_box = 0;
    const int32_t column = list_column_from_x(list, point.x, &near_border, &on_check_box);
    if (near_border == 0) {
        if (on_check_box != 0)
            (void)list_set_check_state(list, NO_ENTRY, -1, false, false, true);
        else
            select_column(list, column, point);
        return 0;
    }
    list_gesture& g = list_pointer_gesture();
    const uint32_t double_click_time = static_cast<uint32_t>(std::max(0, _ui_get_double_click_time()));
    if (g.press_list == list && g.press_time != 0 && g.press_time <= time &&
        time - g.press_time <= double_click_time) {
        g.press_time = 0;
        (void)list_set_column_stop(list, column, 0, true, true);
        return 0;
    }
    g.press_time = time;
    g.press_list = list;
    g.header_column = column;
    g.left_stop = list_column_x(list, column - 1);
    const int32_t right_stop = list_column_x(list, column);
    g.resize_line = {right_stop - 1, 0, 2, base_height(list)};
    g.line_drawn = false;
    // The drag and the release carry the untranslated x as well: only
    // differences count.
    g.resize_offset = points[1].x - right_stop;
    return 1;
}

int list_header_drag(db_handle list, ui_point untranslated)
{
    list_gesture& g = list_pointer_gesture();
    const int32_t right = std::max(g.left_stop, untranslated.x - g.resize_offset);
    if (right - 1 == g.resize_line.x)
        return 0;
    if (_ui_get_drag_full_windows() == 0) {
        if (g.line_drawn)
            invert_line(list, g.resize_line);
        g.resize_line.x = right - 1;
        g.resize_line.height = base_height(list);
        invert_line(list, g.resize_line);
        g.line_drawn = true;
        return 0;
    }
    g.resize_line.x = right - 1;
    (void)set_width(list, g.header_column, std::max(0, untranslated.x - g.left_stop - g.resize_offset));
    g.left_stop = list_column_x(list, g.header_column - 1);
    return 0;
}

int list_header_release(db_handle list, ui_point untranslated)
{
    (void)list_header_cancel(list);
    const list_gesture& g = list_pointer_gesture();
    return set_width(list, g.header_column, std::max(0, untranslated.x - g.left_stop - g.resize_offset));
}

int list_header_cancel(db_handle list)
{
    list_gesture& g = list_pointer_gesture();
    if (_ui_get_drag_full_windows() == 0 && g.line_drawn)
        invert_line(list, g.resize_line);
    g.line_drawn = false;
    return 0;
}

} // namespace list
