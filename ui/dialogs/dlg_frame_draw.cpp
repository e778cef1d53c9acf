// This module implements the drawing side of the dialog's frame: the
// dialog background under its children (the body part of its style, the
// style-drawn frame around it, the parent's background where the body
// lets it through), the picture of the whole dialog drawn into a context,
// and the window shape and frame margins of a dialog with its own frame.
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/internal/dlg_frame_window.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"
#include "ui/style/style.h"

namespace {

// The superclass's background, which a floating dialog's parent draws.
KrnDrawBackgroundFn* s_super_background = nullptr;

bool fd_docked(db_handle dialog)
{
    return dlg_live(dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT));
}

// A dialog has its own frame when it is neither docked nor placed in a container window. The style
// frame and the window shape below apply to such dialogs alone.
bool fd_own_frame(db_handle dialog)
{
    return !fd_docked(dialog) && dlg_ptr(dialog, DLG_ATTR_CONTAINER) == nullptr;
}

bool fd_style_frame(db_handle dialog)
{
    return fd_own_frame(dialog) && dlg_int(dialog, DLG_ATTR_SYSTEM_FRAME, 1) == 0;
}

bool fd_maximized(db_handle dialog)
{
    return dlg_int(dialog, DLG_ATTR_MAXIMIZED, 0) != 0 || dlg_int(dialog, DLG_ATTR_FULL_SCREEN, 0) != 0;
}

// The dialog's own style part name wins. An empty name, or one that yields a negative id, falls
// back to "Body", so callers need not handle a missing name.
int32_t fd_body_part(db_handle dialog)
{
    const char* name = dlg_text(dialog, DLG_ATTR_STYLE_PART);
    const int32_t part = name[0] != '\0' ? _ui_style_part_id(name) : -1;
    return part >= 0 ? part : _ui_style_part_id("Body");
}

// Full screen counts as maximized here, so both states take the margins of the MaxFrame part.
int32_t fd_frame_part(db_handle dialog)
{
    return _ui_style_part_id(fd_maximized(dialog) ? "MaxFrame" : "Frame");
}

// The parent's background under the dialog: the Dock's for a docked
// dialog, the superclass's otherwise.
void fd_parent_background(db_handle dialog, db_handle child, const ui_rect* area, const ui_rect* leave_out,
                          const ui_point* origin, ui_gfx* gfx)
{
    if (fd_docked(dialog)) {
        (void)_ui_krn_parent_draw_background(dialog, area, leave_out, origin, gfx);
        return;
    }
    // The pointer stays null until dlg_frame_draw_methods has run, or if the superclass had no
    // such method; then nothing is painted beneath the body.
    if (s_super_background != nullptr)
        (void)s_super_background(dialog, child, area, leave_out, origin, gfx);
}

// The intersection of two rectangles (empty when they do not meet).
ui_rect fd_intersect(const ui_rect& a, const ui_rect& b)
{
    // For {0,0,100,50} and {80,40,50,50} the result is {80,40,20,10}. If the second starts at x
    // 120 instead, right is less than left and the width becomes 0 rather than negative.
    const int32_t left = a.x > b.x ? a.x : b.x;
    const int32_t top = a.y > b.y ? a.y : b.y;
    const int32_t right = a.x + a.width < b.x + b.width ? a.x + a.width : b.x + b.width;
    const int32_t bottom = a.y + a.height < b.y + b.height ? a.y + a.height : b.y + b.height;
    return {left, top, right > left ? right - left : 0, bottom > top ? bottom - top : 0};
}

// Paints up to three layers from back to front: the parent's background, the style frame, then the
// body. The order matters because the later layers may let the earlier ones show through.
int dialog_parent_draw_background(db_handle dialog, db_handle child, const ui_rect* area, const ui_rect* leave_out,
                                  const ui_point* offset, ui_gfx* gfx)
{
    if (area == nullptr || gfx == nullptr)
        return -1;
    const ui_point origin = offset != nullptr ? *offset : ui_point{0, 0};
    // Two rectangles are kept from here on: outer stays the whole dialog at the given offset,
    // while drawn shrinks to the frame's content area if a decorated style frame surrounds the
    // body.
    ui_rect drawn = {origin.x, origin.y, dlg_int(dialog, DLG_ATTR_WIDTH, 0), dlg_int(dialog, DLG_ATTR_HEIGHT, 0)};
    const ui_rect outer = drawn;
    const bool style_frame = fd_style_frame(dialog);
    const bool decorated = dlg_int(dialog, DLG_ATTR_DECORATED, 1) != 0;
    const int32_t frame_style = dlg_int(dialog, DLG_ATTR_FRAME_STYLE_ID, 0);
    if (style_frame && decorated)
        (void)_ui_style_get_content_rect(frame_style, fd_frame_part(dialog), &outer, &drawn);
    const int32_t style = dlg_int(dialog, DLG_ATTR_STYLE_ID, 0);
    const int32_t body = fd_body_part(dialog);
    const bool body_defined = _ui_style_part_defined(style, body, 0) == 1;
    bool opaque = false;
    if (body_defined) {
        // A plain body counts as opaque without asking the style: either there is no style frame,
        // or the dialog is undecorated and has the system title bar. In the other cases the style
        // answers. An undefined body leaves opaque false, so the parent's background fills the
        // area.
        const bool plain = !style_frame || (!decorated && dlg_int(dialog, DLG_ATTR_SYSTEM_TITLE_BAR, 1) != 0 &&
                                            !fd_docked(dialog));
        opaque = plain || _ui_style_part_is_opaque(style, body, 0) != 0;
    }
    if (!opaque) {
        // The clip is limited to the content area, so the parent's background is not painted under
        // the frame's border, and an empty clip saves the call.
        const ui_rect clip = fd_intersect(drawn, *area);
        if (clip.width > 0 && clip.height > 0)
            fd_parent_background(dialog, child, &clip, leave_out, &origin, gfx);
    }
    if (style_frame && decorated) {
        const int32_t part = _ui_style_part_id(dlg_int(dialog, DLG_ATTR_FOCUSED, 0) != 0 ? "Frame" : "InactiveFrame");
        (void)_ui_style_draw_background(gfx, frame_style, part, 0, &outer, area, leave_out);
    }
    if (body_defined)
        (void)_ui_style_draw_background(gfx, style, body, 0, &drawn, area, leave_out);
    return 0;
}

// The whole dialog into the context: its background, then each visible
// child at its place.
int dialog_draw_foreground(db_handle dialog, ui_gfx* gfx, const ui_rect* area)
{
    if (area == nullptr)
        return -1;
    // The corner of the area serves as the dialog's origin, for the background as well as for the
    // children.
    const ui_point origin = {area->x, area->y};
    (void)dialog_parent_draw_background(dialog, dialog, area, nullptr, &origin, gfx);
    const auto draw_child = [&](db_handle child) {
        if (!dlg_live(child) || dlg_int(child, DLG_ATTR_VISIBLE, 1) == 0)
            return;
        // Child positions are relative to the dialog: a child at 10,20 drawn into an area at
        // 100,50 lands at 110,70.
        const ui_rect inner = {dlg_int(child, DLG_ATTR_X, 0) + area->x, dlg_int(child, DLG_ATTR_Y, 0) + area->y,
                               dlg_int(child, DLG_ATTR_WIDTH, 0), dlg_int(child, DLG_ATTR_HEIGHT, 0)};
        (void)_ui_krn_draw_foreground(child, &inner, gfx);
    };
    // Without the system title bar the dialog draws sub-component 1 itself, ahead of the child
    // list and under the same liveness and visibility tests.
    if (dlg_int(dialog, DLG_ATTR_SYSTEM_TITLE_BAR, 1) == 0)
        draw_child(_ui_krn_get_sub_component(dialog, 1));
    db_handle* children = nullptr;
    const int32_t count = _ui_krn_build_child_list(dialog, &children);
    for (int32_t i = 0; i < count; ++i)
        draw_child(children[i]);
    _ui_krn_free(children);
    return 0;
}

} // namespace

// The inherited method has to be saved before it is replaced. Running this twice on one table
// would save dialog_parent_draw_background as its own superclass method, and a floating dialog
// with a translucent body would then recurse without end.
void dlg_frame_draw_methods(ui_krn_inst_methods* methods)
{
    s_super_background = methods->parent_draw_background;
    methods->parent_draw_background = dialog_parent_draw_background;
    methods->draw_foreground = dialog_draw_foreground;
}

void dlg_redraw_frame_view(db_handle dialog)
{
    dlg_frame_parts* parts = dlg_frame_parts_of(dialog);
    if (parts == nullptr || parts->views.main_view == nullptr)
        return;
    auto* view = static_cast<ui_view*>(parts->views.main_view);
    const int32_t style = dlg_int(dialog, DLG_ATTR_STYLE_ID, 0);
    const int32_t body = fd_body_part(dialog);
    // An erase is requested when the body part is defined but not solid. A solid or undefined body
    // is redrawn without one.
    const bool erase = _ui_style_part_defined(style, body, 0) == 1 && _ui_style_part_is_solid(style, body, 0) == 0;
    (void)_ui_view_redraw(view, erase ? 1 : 0);
}

// Cuts the native window to the outline of its style part. fr_resized, fw_show and fw_place_view
// call it with the window's current size; docked and contained dialogs and empty sizes are left
// alone.
void _ui_dialog_frame_shape(db_handle dialog, ui_window* window, int32_t width, int32_t height)
{
    if (window == nullptr || !fd_own_frame(dialog) || width <= 0 || height <= 0)
        return;
    const bool decorated = dlg_int(dialog, DLG_ATTR_DECORATED, 1) != 0;
    const ui_rect whole = {0, 0, width, height};
    if (!fd_style_frame(dialog)) {
        // The platform draws the frame; an undecorated window without a
        // title bar takes the shape of its body.
        if (!decorated && dlg_int(dialog, DLG_ATTR_TITLE_BAR, 1) == 0)
            (void)_ui_style_shape_window(window->native, dlg_int(dialog, DLG_ATTR_STYLE_ID, 0), fd_body_part(dialog),
                                         0, &whole);
        return;
    }
    const int32_t style = decorated ? dlg_int(dialog, DLG_ATTR_FRAME_STYLE_ID, 0) : -1;
    // An undecorated dialog takes the MaxFrame part with style -1, just as a maximized one takes
    // MaxFrame with its frame style.
    const int32_t part = decorated && !fd_maximized(dialog) ? _ui_style_part_id("Frame") : _ui_style_part_id("MaxFrame");
    if (style == 1) {
        ui_rect content = whole;
        (void)_ui_style_get_content_rect(style, part, &whole, &content);
        const auto byte = [](int32_t value) { return static_cast<uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value); };
        // One byte per side, from the lowest: left, top, right, bottom. Margins of 8, 30, 8 and 8
        // pack to 0x08081E08. Clamping to 0..255 keeps one side from spilling into the next.
        const uint32_t margins = byte(content.x) | byte(content.y) << 8 |
                                 byte(width - content.x - content.width) << 16 |
                                 byte(height - content.y - content.height) << 24;
        // The region is made for the frame's size: a frame that grew or
        // shrank with the same margins needs it anew, or the window stays
        // cut to its old size.
        const dlg_frame_parts* parts = dlg_frame_parts_of(dialog);
        const bool same_size = parts != nullptr && parts->shaped.width == width && parts->shaped.height == height;
        if (static_cast<uint32_t>(dlg_int(dialog, DLG_ATTR_FRAME_MARGINS, -1)) == margins && same_size)
            return;
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_FRAME_MARGINS, static_cast<int32_t>(margins));
    } else {
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_FRAME_MARGINS, -1);
    }
    // The Frame part is applied only when the style defines it, while MaxFrame always goes
    // through. The size is recorded right after shaping, which is what the same_size test above
    // compares with on the next call.
    if (part == _ui_style_part_id("MaxFrame") || _ui_style_part_defined(style, part, 0) == 1) {
        (void)_ui_style_shape_window(window->native, style, part, 0, &whole);
        if (dlg_frame_parts* parts = dlg_frame_parts_of(dialog))
            parts->shaped = {width, height};
    }
}
