// This module implements the dialog's layout at a size and the resizing
// that keeps the dialog's size in step with its children.
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_grid.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/svc_containers.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_queue.h"

namespace {

void set_int(db_handle dialog, int32_t attribute, int32_t value)
{
    (void)_ui_attr_modify_int(dialog, attribute, value);
}

// Full screen counts as maximized here. dialog_child_resized then keeps the stored size instead of
// taking the natural one. An attribute that is not set reads as 0.
bool is_maximized(db_handle dialog)
{
    return dlg_int(dialog, DLG_ATTR_MAXIMIZED, 0) != 0 || dlg_int(dialog, DLG_ATTR_FULL_SCREEN, 0) != 0;
}

// This is not the plain opposite of docked: a dialog held in a container is neither floating nor
// docked, so dialog_child_resized stores its sizes but does not call dialog_resize for it.
bool is_floating(db_handle dialog)
{
    return !dlg_is_docked(dialog) && dlg_ptr(dialog, DLG_ATTR_CONTAINER) == nullptr;
}

// Gives the focus back to the component that had it, when it belongs to
// the dialog and no trail file plays.
void restore_focus(db_handle dialog, db_handle focus)
{
    // The last test leaves the focus alone when it did not move, so no needless focus change is
    // made.
    if (dlg_live(focus) && krn_get_device(focus) == dialog && _ui_krn_trail_is_playing() == 0 &&
        _ui_get_focus_component() != focus)
        (void)_ui_krn_set_focus(focus);
}

// Runs a child resize that waited for the resize in progress to end.
int run_pending_child_resize(db_handle dialog, const char* caller)
{
    if (dlg_int(dialog, DLG_ATTR_HAVE_CHILD_RESIZED, 0) == 0)
        return 0;
    // The mark goes down before the run, not after it, so a request raised while
    // dialog_child_resized works is not wiped out.
    set_int(dialog, DLG_ATTR_HAVE_CHILD_RESIZED, 0);
    if (dialog_child_resized(dialog) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: error resizing dialog <%s> after child resized", caller, dlg_name(dialog));
        return -1;
    }
    return 0;
}

// The natural content size with the menu bar and buttons: 0, or -1 after
// a report under caller.
int natural_size(db_handle dialog, const char* caller, ui_rect* size)
{
    (void)_ui_count_std_buttons(dialog);
    // This rectangle is scratch: its result is not read. What the caller gets comes from
    // _ui_adjust_dialog alone. Both calls pass 0 here, where _ui_dialog_layout_at passes 1.
    ui_rect natural = {0, 0, 0, 0};
    (void)_ui_krn_adjust_layout(dialog, 0, &natural, nullptr);
    *size = {0, 0, 0, 0};
    if (_ui_adjust_dialog(dialog, 0, size) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error calculating new size of whole dialog <%s>", caller,
                    dlg_name(dialog));
        return -1;
    }
    return 0;
}

// The sizes the kernel keeps for the dialog (-1 where unset).
struct kept_sizes {
    ui_size size;
    ui_size minimum;
};

// The fallback of -1 lets callers tell an unset size from a real one. dialog_child_resized tests
// for >= 0 before it shifts by gravity or lays out a docked dialog.
kept_sizes sizes_of(db_handle dialog)
{
    return {{dlg_int(dialog, DLG_ATTR_WIDTH, -1), dlg_int(dialog, DLG_ATTR_HEIGHT, -1)},
            {dlg_int(dialog, DLG_ATTR_MIN_WIDTH, -1), dlg_int(dialog, DLG_ATTR_MIN_HEIGHT, -1)}};
}

// The managed state: 1 or 0, -1 after a report under caller.
int managed_state(db_handle dialog, const char* caller)
{
    const int managed = _ui_krn_is_managed(dialog);
    if (managed == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to get the managed state of the dialog <%s>", caller,
                    dlg_name(dialog));
    return managed;
}

// The shift of a side that keeps the gravity's column (or row) in place.
int32_t gravity_shift(int32_t third, int32_t old_size, int32_t new_size)
{
    // Growing from 300 to 400 gives -50 for the middle third, so the centre stays put, and -100
    // for the last third, so the far edge stays put. The first third needs no shift because the
    // origin already stays. An odd difference is cut toward zero: -101 gives -50.
    if (third == 1)
        return (old_size - new_size) / 2;
    if (third == 2)
        return old_size - new_size;
    return 0;
}

} // namespace

int _ui_dialog_layout_at(db_handle dialog, const ui_rect* rectangle, int set_initial, db_handle* child)
{
    // The handle is preset so that the caller can tell afterwards whether a child was reported.
    if (child != nullptr)
        *child = DB_HANDLE_ERROR;
    // Only the width and height of the rectangle are used. The layout works from an origin of 0, 0
    // and the dialog's position plays no part.
    ui_rect content = {0, 0, rectangle->width, rectangle->height};
    (void)_ui_dialog_content_rect(dialog, &content, UI_DIALOG_OUTER_TO_CONTENT);
    ui_rect client = content;
    const db_handle title = _ui_dialog_title_bar(dialog);
    if (title != DB_HANDLE_ERROR) {
        // The title bar sits directly above the content and the client area takes in both. With
        // content {5, 50, 400, 300} and a bar 24 high, the bar becomes {5, 26, 400, 24} and the
        // client {5, 26, 400, 324}; the bottom edge stays at 350. A negative height counts as 0.
        const int32_t height = dlg_int(title, DLG_ATTR_HEIGHT, 0) > 0 ? dlg_int(title, DLG_ATTR_HEIGHT, 0) : 0;
        const ui_rect bar = {content.x, content.y - height, content.width, height};
        (void)_ui_krn_resize(title, &bar);
        client.y -= height;
        client.height += height;
    }
    // The client rectangle is taken and stored before _ui_adjust_dialog gets a pointer to content,
    // so whatever that call writes there does not reach the stored attribute.
    const int32_t stored[] = {client.x, client.y, client.width, client.height};
    (void)_ui_attr_modify(dialog, DLG_ATTR_DIALOG_CLIENT_RECT, stored, 4);
    int result = _ui_adjust_dialog(dialog, 1, &content);
    // dialog_resize passes 0 for set_initial and makes the same call itself once the layout is
    // done.
    if (set_initial != 0)
        (void)_ui_krn_set_initial_size(dialog, rectangle->width, rectangle->height);
    if (_ui_krn_adjust_layout(dialog, 1, &content, child) == -1)
        result = -1;
    return result;
}

int dialog_resize(db_handle dialog, const ui_rect* rectangle)
{
    static const char* const caller = "dialog_resize";
    const db_handle focus = _ui_get_focus_component();
    // The old mark is kept and written back at the end, so a nested call does not take down the
    // mark that an outer resize still relies on.
    const int32_t in_resize = dlg_int(dialog, DLG_ATTR_IN_CHILD_RESIZE, 0);
    set_int(dialog, DLG_ATTR_IN_CHILD_RESIZE, 1);
    db_handle child = DB_HANDLE_ERROR;
    (void)_ui_dialog_layout_at(dialog, rectangle, 0, &child);
    if (child != DB_HANDLE_ERROR)
        uimsg_info(UIMSG_UI_INTERNAL, "%s - child '%s' resized in _ui_adjust_layout", caller, dlg_name(child));
    (void)_ui_krn_set_initial_size(dialog, rectangle->width, rectangle->height);
    if (_ui_dialog_platform()->apply_geometry != nullptr)
        (void)_ui_dialog_platform()->apply_geometry(dialog, 1);
    // The focus was noted before the layout and is put back only after the geometry is applied, so
    // a change made by either step is undone.
    restore_focus(dialog, focus);
    // Only the outermost resize runs the waiting request, and it does so while the mark is still
    // up. The dialog_resize reached from there sees the mark as 1 and does not start another
    // pending run, which keeps the recursion bounded.
    if (in_resize == 0)
        (void)run_pending_child_resize(dialog, caller);
    set_int(dialog, DLG_ATTR_IN_CHILD_RESIZE, in_resize);
    return 0;
}

int dialog_child_resized(db_handle dialog)
{
    static const char* const caller = "dialog_child_resized";
    // A failed read is reported; the resize goes on and answers -1.
    const int managed = managed_state(dialog, caller);
    if (managed == 0)
        return 0;
    const int result = managed == -1 ? -1 : 0;
    const bool maximized = is_maximized(dialog);
    const bool mapped = dlg_int(dialog, DLG_ATTR_MAPPED, 1) != 0;
    const int32_t x0 = dlg_int(dialog, DLG_ATTR_X_POS, DLG_UNSET_POS);
    const int32_t y0 = dlg_int(dialog, DLG_ATTR_Y_POS, DLG_UNSET_POS);
    // The sizes and position are read before any layout call, because the gravity shift and the
    // size_changed test need the values from before this resize.
    const kept_sizes old = sizes_of(dialog);
    const int32_t w0 = old.size.width;
    const int32_t h0 = old.size.height;

    ui_rect content{};
    if (natural_size(dialog, caller, &content) == -1)
        return -1;
    ui_size minimum = old.minimum;
    ui_size size = old.size;
    // The new size is the larger of natural and minimum on each axis: a natural outer size of 320
    // x 180 with a minimum of 400 x 100 gives 400 x 180. A maximized dialog keeps its stored size
    // and minimum.
    if (!maximized) {
        minimum = dlg_outer_size(dialog, dlg_int(dialog, DLG_ATTR_MIN_WIDTH, 0), dlg_int(dialog, DLG_ATTR_MIN_HEIGHT, 0));
        const ui_size natural = dlg_outer_size(dialog, content.width, content.height);
        size = {natural.width > minimum.width ? natural.width : minimum.width,
                natural.height > minimum.height ? natural.height : minimum.height};
    }
    (void)_ui_krn_set_min_size(dialog, minimum.width, minimum.height);
    (void)_ui_krn_set_initial_size(dialog, size.width, size.height);
    // A dialog that is not collapsable gets its new size as its minimum too, replacing the minimum
    // set just above.
    if (!maximized && dlg_int(dialog, DLG_ATTR_COLLAPSABLE, 1) == 0)
        (void)_ui_krn_set_min_size(dialog, size.width, size.height);

    int32_t x = x0;
    int32_t y = y0;
    if (maximized) {
        set_int(dialog, DLG_ATTR_X_POS, x0);
        set_int(dialog, DLG_ATTR_Y_POS, y0);
    }
    const bool inside_horz = dlg_int(dialog, DLG_ATTR_INSIDE_SCREEN_HORZ, 1) != 0;
    const bool inside_vert = dlg_int(dialog, DLG_ATTR_INSIDE_SCREEN_VERT, 1) != 0;
    const bool placed = x != DLG_UNSET_POS && y != DLG_UNSET_POS;
    if (is_floating(dialog) && (inside_horz || inside_vert) && (mapped || placed)) {
        const bool all_set = placed && w0 >= 0 && h0 >= 0;
        // Gravity numbers a 3 x 3 grid row by row from 1. Gravity 6 gives column 2 and row 1, so
        // growing from 300 x 200 to 400 x 260 shifts by -100 and -30: the right edge and the
        // vertical centre stay. Without a full old position and size it falls back to 1, which
        // shifts nothing.
        const int32_t gravity = all_set ? dlg_int(dialog, DLG_ATTR_GRAVITY, 1) : 1;
        const int32_t column = (gravity - 1) % 3;
        const int32_t row = (gravity - 1) / 3;
        // The range test matters because a value such as 11 would otherwise give column 1 and a
        // shift.
        const int32_t dx = gravity >= 1 && gravity <= 9 ? gravity_shift(column, w0, size.width) : 0;
        const int32_t dy = gravity >= 1 && gravity <= 9 ? gravity_shift(row, h0, size.height) : 0;
        if (placed) {
            x += dx;
            y += dy;
        }
        int32_t saved_x = dlg_int(dialog, DLG_ATTR_X, DLG_UNSET_POS);
        int32_t saved_y = dlg_int(dialog, DLG_ATTR_Y, DLG_UNSET_POS);
        // The saved pair moves by the same shift but does not take the result of
        // _ui_force_on_screen, so later resizes start from it and not from a position that call
        // has altered.
        if (saved_x != DLG_UNSET_POS && saved_y != DLG_UNSET_POS && (dx != 0 || dy != 0)) {
            saved_x += dx;
            saved_y += dy;
            set_int(dialog, DLG_ATTR_X, saved_x);
            set_int(dialog, DLG_ATTR_Y, saved_y);
        }
        // Unless the dialog sizes to fit, the saved position replaces the current one, but only on
        // the axes that must stay inside the screen.
        if (dlg_int(dialog, DLG_ATTR_SIZE_TO_FIT, 0) == 0 && saved_x != DLG_UNSET_POS && saved_y != DLG_UNSET_POS) {
            if (inside_horz)
                x = saved_x;
            if (inside_vert)
                y = saved_y;
        }
        if (x != DLG_UNSET_POS && y != DLG_UNSET_POS) {
            set_int(dialog, DLG_ATTR_X_POS, x);
            set_int(dialog, DLG_ATTR_Y_POS, y);
            // The call works on copies. An axis without its inside flag keeps its own position,
            // and a changed width or height does not flow back into size.
            int32_t clamped_x = x;
            int32_t clamped_y = y;
            int32_t width = size.width;
            int32_t height = size.height;
            (void)_ui_force_on_screen(dialog, &clamped_x, &clamped_y, &width, &height);
            if (inside_horz)
                x = clamped_x;
            if (inside_vert)
                y = clamped_y;
            set_int(dialog, DLG_ATTR_X_POS, x);
            set_int(dialog, DLG_ATTR_Y_POS, y);
        }
    }
    // After a failed managed read the minimum, size and position are already stored, but the
    // natural size is not recorded and dialog_resize is not called.
    if (result == -1)
        return -1;

    // For a maximized dialog size holds the old stored size, which must not be recorded as the
    // natural one.
    if (!maximized) {
        set_int(dialog, DLG_ATTR_NATURAL_WIDTH, size.width);
        set_int(dialog, DLG_ATTR_NATURAL_HEIGHT, size.height);
    }
    const bool size_changed = size.width != w0 || size.height != h0;
    const ui_rect rectangle = {x, y, size.width, size.height};
    if (is_floating(dialog)) {
        // The mark has to be up before dialog_resize, since that is where the platform's
        // apply_geometry runs.
        if (mapped && dlg_int(dialog, DLG_ATTR_MINIMIZED, 0) == 0 && size_changed)
            set_int(dialog, DLG_ATTR_PROG_RESIZE, 1);
        if (dialog_resize(dialog, &rectangle) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error resizing dialog <%s>", caller, dlg_name(dialog));
            return -1;
        }
    } else if (dlg_is_docked(dialog)) {
        // The dock hears of a changed size before the dialog is laid out. A docked dialog whose
        // old size was unset skips the layout but still gets the resize action.
        const db_handle dock = dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT);
        if (size_changed)
            (void)_ui_krn_child_resized(dock, dialog);
        if (w0 >= 0 && h0 >= 0 && dialog_resize(dialog, &rectangle) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error resizing dialog <%s>", caller, dlg_name(dialog));
            return -1;
        }
        (void)_ui_krn_push_action_simple(dialog, UI_ACTION_RESIZE);
    }
    return 0;
}

int dialog_child_resized_wrapper(db_handle dialog, db_handle child)
{
    // With redraw off the request is only noted, and the next outermost dialog_resize picks it up
    // through run_pending_child_resize.
    if (dlg_int(dialog, DLG_ATTR_REDRAW, 1) == 0) {
        set_int(dialog, DLG_ATTR_HAVE_CHILD_RESIZED, 1);
        if (dlg_live(child))
            set_int(child, DLG_ATTR_RESIZED, 0);
        return 0;
    }
    const bool in_resize = dlg_int(dialog, DLG_ATTR_IN_CHILD_RESIZE, 0) != 0;
    // A live child matters only if it has an x position, is the menu bar or sits in the grid;
    // otherwise the dialog is left as it is. A child handle that is not live stands for a general
    // request and counts.
    const bool counts = !dlg_live(child) || dlg_int(child, DLG_ATTR_X_POS, DLG_UNSET_POS) != DLG_UNSET_POS ||
                        krn_get_class_id(child) == KRN_CLASS_MENU_BAR || _ui_krn_comp_in_grid(child) == 1;
    if (!counts)
        return 0;
    if (dialog_child_resized(dialog) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: error resizing dialog <%s> after child resized",
                    "dialog_child_resized_wrapper", dlg_name(dialog));
        return -1;
    }
    // The resize still in progress goes on with its own rectangle after this returns, so the
    // request is marked again for it to run at its end.
    if (in_resize)
        set_int(dialog, DLG_ATTR_HAVE_CHILD_RESIZED, 1);
    return 0;
}

// There are three outcomes. At 300 x 200, a minimum of 320 x 150 is too wide and leads to a full
// child resize. With a minimum of 250 x 150 and a natural size of 280 x 190 the dialog is laid out
// again at 300 x 200. If the size already equals the natural one, at most the platform's minimum
// is updated.
int dialog_child_min_resized(db_handle dialog, db_handle child)
{
    static const char* const caller = "dialog_child_min_resized";
    const int managed = managed_state(dialog, caller);
    if (managed != 1)
        return managed;
    // These are read before the set calls below, which store new sizes for the dialog.
    const kept_sizes old = sizes_of(dialog);
    const int32_t width = old.size.width;
    const int32_t height = old.size.height;
    ui_rect content{};
    if (natural_size(dialog, caller, &content) == -1)
        return -1;
    const ui_size minimum =
        dlg_outer_size(dialog, dlg_int(dialog, DLG_ATTR_MIN_WIDTH, 0), dlg_int(dialog, DLG_ATTR_MIN_HEIGHT, 0));
    const ui_size natural = dlg_outer_size(dialog, content.width, content.height);
    (void)_ui_krn_set_min_size(dialog, minimum.width, minimum.height);
    (void)_ui_krn_set_initial_size(dialog, natural.width, natural.height);
    if (width < minimum.width || height < minimum.height)
        return dialog_child_resized_wrapper(dialog, child);
    if (width != natural.width || height != natural.height) {
        // The rectangle carries the size from before the call, and dialog_resize stores it again
        // as the initial size in place of the natural one set above.
        const ui_rect rectangle = {dlg_int(dialog, DLG_ATTR_X_POS, DLG_UNSET_POS),
                                   dlg_int(dialog, DLG_ATTR_Y_POS, DLG_UNSET_POS), width, height};
        return dialog_resize(dialog, &rectangle);
    }
    if ((minimum.width != old.minimum.width || minimum.height != old.minimum.height) &&
        _ui_dialog_platform()->apply_min_size != nullptr)
        (void)_ui_dialog_platform()->apply_min_size(dialog);
    return 0;
}

int _ui_is_attached(db_handle component)
{
    // One side with a non-zero attachment is enough, and unset sides read as 0.
    const int32_t sides[] = {DLG_ATTR_ATTACH_LEFT, DLG_ATTR_ATTACH_RIGHT, DLG_ATTR_ATTACH_TOP, DLG_ATTR_ATTACH_BOTTOM};
    for (const int32_t side : sides) {
        if (dlg_int(component, side, 0) != 0)
            return 1;
    }
    return 0;
}
