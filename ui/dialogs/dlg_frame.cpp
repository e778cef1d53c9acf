// This module implements the geometry of the style-drawn frame: the
// content rectangle inside the frame, title bar and body part, and the
// resize zones of the frame's border.
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_screen.h"
#include "ui/style/style.h"

namespace {

// A dialog that draws its own frame: not docked, not held in a container,
// SystemFrame off.
bool own_style_frame(db_handle dialog)
{
    return dlg_int(dialog, DLG_ATTR_SYSTEM_FRAME, 1) == 0 && dlg_ptr(dialog, DLG_ATTR_CONTAINER) == nullptr &&
           !dlg_live(dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT));
}

bool maximized_look(db_handle dialog)
{
    return dlg_int(dialog, DLG_ATTR_MAXIMIZED, 0) != 0 || dlg_int(dialog, DLG_ATTR_FULL_SCREEN, 0) != 0;
}

void convert(int32_t style, int32_t part, ui_rect* rectangle, int32_t direction)
{
    const ui_rect given = *rectangle;
    if (direction == UI_DIALOG_OUTER_TO_CONTENT)
        (void)_ui_style_get_content_rect(style, part, &given, rectangle);
    else
        (void)_ui_style_get_outer_rect(style, part, &given, rectangle);
}

int32_t body_part(db_handle dialog)
{
    const char* name = dlg_text(dialog, DLG_ATTR_STYLE_PART);
    const int32_t part = name[0] != '\0' ? _ui_style_part_id(name) : -1;
    return part >= 0 ? part : _ui_style_part_id("Body");
}

// The style frame and the title bar above the content.
void frame_and_title(db_handle dialog, ui_rect* rectangle, int32_t direction)
{
    int32_t title_height = 0;
    const db_handle title = _ui_dialog_title_bar(dialog);
    if (title != DB_HANDLE_ERROR) {
        if (_ui_krn_is_managed(title) != 1)
            (void)_ui_krn_manage(title);
        title_height = dlg_int(title, DLG_ATTR_HEIGHT, 0) > 0 ? dlg_int(title, DLG_ATTR_HEIGHT, 0) : 0;
        const int32_t title_width = dlg_int(title, DLG_ATTR_WIDTH, 0);
        if (direction == UI_DIALOG_CONTENT_TO_OUTER && dlg_int(dialog, DLG_ATTR_TRUNCATE_LABEL, 1) == 0 &&
            rectangle->width < title_width)
            rectangle->width = title_width;
    }
    if (direction == UI_DIALOG_OUTER_TO_CONTENT) {
        if (dlg_int(dialog, DLG_ATTR_DECORATED, 1) != 0)
            convert(dlg_int(dialog, DLG_ATTR_FRAME_STYLE_ID, 0),
                    _ui_style_part_id(maximized_look(dialog) ? "MaxFrame" : "Frame"), rectangle, direction);
        rectangle->y += title_height;
        rectangle->height -= title_height;
    } else {
        rectangle->y -= title_height;
        rectangle->height += title_height;
        if (dlg_int(dialog, DLG_ATTR_DECORATED, 1) != 0)
            convert(dlg_int(dialog, DLG_ATTR_FRAME_STYLE_ID, 0),
                    _ui_style_part_id(maximized_look(dialog) ? "MaxFrame" : "Frame"), rectangle, direction);
    }
}

} // namespace

int _ui_dialog_content_rect(db_handle dialog, ui_rect* rectangle, int32_t direction)
{
    const int32_t style = dlg_int(dialog, DLG_ATTR_STYLE_ID, 0);
    if (direction == UI_DIALOG_OUTER_TO_CONTENT) {
        if (own_style_frame(dialog))
            frame_and_title(dialog, rectangle, direction);
        convert(style, body_part(dialog), rectangle, direction);
    } else {
        convert(style, body_part(dialog), rectangle, direction);
        if (own_style_frame(dialog))
            frame_and_title(dialog, rectangle, direction);
    }
    return 0;
}

namespace {

// The zone of a point 20 unscaled pixels from an edge, numbered like
// StartLocation (1 top-left .. 9 bottom-right, 5 the middle).
int32_t edge_zone(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t column = _ui_scale_inverse(x) < 20 ? 1 : _ui_scale_inverse(width - x) <= 20 ? 3 : 2;
    const int32_t row = _ui_scale_inverse(y) < 20 ? 1 : _ui_scale_inverse(height - y) <= 20 ? 7 : 4;
    return row + column - 1;
}

// FixedWidth keeps the sides from moving, FixedHeight the top and bottom.
int32_t fixed_zone(db_handle dialog, int32_t zone)
{
    if (dlg_int(dialog, DLG_ATTR_FIXED_WIDTH, 0) != 0) {
        static const int32_t kept[] = {0, 2, 2, 2, 0, 0, 0, 8, 8, 8};
        zone = kept[zone];
    }
    if (dlg_int(dialog, DLG_ATTR_FIXED_HEIGHT, 0) != 0) {
        static const int32_t kept[] = {0, 4, 0, 6, 4, 0, 6, 4, 0, 6};
        zone = kept[zone];
    }
    return zone == 5 ? 0 : zone;
}

// The point lies on the frame's grip where the frame style defines one;
// else on the frame and outside the grip's content margins, the band of
// the border the grip would take: what lies further in belongs to the
// dialog's content.
bool on_grip(db_handle dialog, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t style = dlg_int(dialog, DLG_ATTR_FRAME_STYLE_ID, 0);
    const int32_t grip = _ui_style_part_id(dlg_int(dialog, DLG_ATTR_FOCUSED, 0) != 0 ? "FrameGrip" : "InactiveFrameGrip");
    const ui_rect rect = {0, 0, width, height};
    const ui_point point = {x, y};
    if (_ui_style_part_defined(style, grip, 0) == 1)
        return _ui_style_hit_test(style, grip, 0, &rect, &point) != 0;
    if (_ui_style_hit_test(style, _ui_style_part_id("Frame"), 0, &rect, &point) == 0)
        return false;
    ui_style_margins band{};
    if (_ui_style_get_content_margins(style, grip, &band) != 0)
        return true;
    return x < band.left || y < band.top || x >= width - band.right || y >= height - band.bottom;
}

} // namespace

int32_t _ui_dialog_frame_hit_test(db_handle dialog, int32_t x, int32_t y, const char** cursor)
{
    const int32_t width = dlg_int(dialog, DLG_ATTR_WIDTH, 0);
    const int32_t height = dlg_int(dialog, DLG_ATTR_HEIGHT, 0);
    const bool takes_input =
        _ui_dlg_can_get_user_input(dialog) != UI_INPUT_BLOCKED || _ui_trail_single_step_active() != 0;
    int32_t zone = 0;
    if (own_style_frame(dialog) && dlg_int(dialog, DLG_ATTR_DECORATED, 1) != 0 &&
        dlg_int(dialog, DLG_ATTR_RESIZEABLE, 1) != 0 && !maximized_look(dialog) && takes_input && x >= 0 &&
        y >= 0 && x < width && y < height) {
        zone = fixed_zone(dialog, edge_zone(x, y, width, height));
        if (zone != 0 && !on_grip(dialog, x, y, width, height))
            zone = 0;
    }
    if (cursor != nullptr) {
        const char* zone_image = dlg_zone_cursor(zone);
        *cursor = zone_image != nullptr ? zone_image : dlg_text(dialog, DLG_ATTR_CURSOR);
    }
    return zone;
}
