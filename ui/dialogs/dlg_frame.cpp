// This module implements the geometry of the style-drawn frame: the
// content rectangle inside the frame, title bar and body part.
#include "ui/database/ui_attr.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_queries.h"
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
    const db_handle title = dlg_int(dialog, DLG_ATTR_SYSTEM_TITLE_BAR, 1) == 0
                                ? krn_find_in_device_hash(dialog, ".DialogSystemTitleBar")
                                : DB_HANDLE_ERROR;
    if (dlg_live(title)) {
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
