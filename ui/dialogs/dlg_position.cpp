// This module implements where a dialog's frame goes on the screen: the
// remembered position adapted to its screen, precise positions, start
// locations, the default position, cascading and keeping the frame on the
// screen, and the program's and the application's moves and resizes.
#include <cstdlib>

#include "platform/display/plat_screen.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/dlg_stack.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_dispatch.h"

namespace {

// Decides where a dialog's outer frame goes and stores the result in the dialog's attributes.
// _ui_position_dialog draws on a remembered position, precise per-axis rules, a start location, a
// default position and finally plain centring, then cascades the result and fits it to the screen.
// DLG_UNSET_POS marks a coordinate nobody has decided yet, and the later steps mostly fill just
// such coordinates. Positions are those of the outer frame, while stored widths and heights leave
// out the decoration, so outer_width and outer_height convert between the two. dialog_reconfigure
// handles later moves and resizes, and goes back through dialog_position_pre_display when a
// managed dialog still has no position. The screen rectangle kept in the attributes links the
// steps: it has to be stored before _ui_force_on_screen reads it.
enum : int32_t { UI_LEFT = 0, UI_RIGHT = 1, UI_CENTER = 2, UI_TOP = 3, UI_BOTTOM = 4 };

// Start-location columns are mirrored while this switch is set.
constexpr ui_hidden_name kMirrorSwitch = ui_hide_name("UI_DIALOG_MIRROR_START");

// Thickness of the frame on each side. Stored dialog sizes exclude it, so it is added before
// comparing with a screen and taken off again afterwards.
struct decor {
    int32_t left, top, right, bottom;
};

decor decor_of(db_handle dialog)
{
    return {dlg_int(dialog, DLG_ATTR_LEFT_DECOR_DIM), dlg_int(dialog, DLG_ATTR_TOP_DECOR_DIM),
            dlg_int(dialog, DLG_ATTR_RIGHT_DECOR_DIM), dlg_int(dialog, DLG_ATTR_BOTTOM_DECOR_DIM)};
}

int32_t outer_width(db_handle dialog, int32_t width)
{
    const decor d = decor_of(dialog);
    return width + d.left + d.right;
}

// Unlike the width, the height also includes the list item height. A height of 200 with a top of
// 23, a bottom of 3 and a list item height of 20 gives 246.
int32_t outer_height(db_handle dialog, int32_t height)
{
    const decor d = decor_of(dialog);
    return height + d.top + d.bottom + dlg_int(dialog, DLG_ATTR_LIST_ITEM_HEIGHT);
}

ui_rect screen_of(db_handle component, const ui_rect* rectangle)
{
    return dlg_screen_rect(component, rectangle);
}

// The -1 defaults for width and height let callers recognise a dialog with no stored screen and
// ask for the monitor's rectangle instead.
ui_rect remembered_screen(db_handle dialog)
{
    return {dlg_int(dialog, DLG_ATTR_SCREEN_RECT_X), dlg_int(dialog, DLG_ATTR_SCREEN_RECT_Y),
            dlg_int(dialog, DLG_ATTR_SCREEN_RECT_WIDTH, -1), dlg_int(dialog, DLG_ATTR_SCREEN_RECT_HEIGHT, -1)};
}

// Writes the four attributes that remembered_screen reads back, so a later fit or adaptation works
// against this rectangle.
void store_screen(db_handle dialog, const ui_rect& screen)
{
    dlg_put_int(dialog, DLG_ATTR_SCREEN_RECT_X, screen.x);
    dlg_put_int(dialog, DLG_ATTR_SCREEN_RECT_Y, screen.y);
    dlg_put_int(dialog, DLG_ATTR_SCREEN_RECT_WIDTH, screen.width);
    dlg_put_int(dialog, DLG_ATTR_SCREEN_RECT_HEIGHT, screen.height);
}

// The reserved top band height.
int32_t band_top()
{
    int32_t y = 0;
    _ui_get_screen_origin(nullptr, &y);
    return y;
}

// One axis of a remembered position: near is the offset on the side the
// coordinate counts from, far the other, span the dialog's size.
int32_t adapt_axis(int32_t remembered, int32_t near, int32_t far, int32_t span, int32_t screen, int gravity)
{
    // gravity: 0 near side, 1 middle, 2 far side.
    if (near < 0 && far < 0)
        return remembered;
    // The larger margin is the base for the percentage test below.
    const int32_t largest = near > far ? near : far;
    // With room for the near margin and the dialog, the near offset stays as it is. For middle and
    // far gravity the far margin must fit too: near 100, far 300 and span 400 need a screen of
    // 800, but with near gravity 500 is enough.
    if (screen >= (gravity != 0 ? far : 0) + near + span)
        return near;
    // Equal margins mean the dialog was centred, so it is centred again on the smaller screen.
    if (near == far)
        return (screen - span) / 2;
    if ((near < far || gravity == 0) && near + span <= screen)
        return near;
    // Keeps the distance to the far edge. With near 300, far 100, span 400, far gravity and a
    // screen of 700, the first test fails (800 needed) and the result is 700 - 100 - 400 = 200.
    if ((far < near || gravity == 2) && far + span <= screen)
        return screen - far - span;
    // Margins differing by less than 20 percent of the larger count as centred. Near 90, far 100,
    // span 650 on a screen of 700 fits neither way; the difference is 10 percent, so the result is
    // 25.
    if (largest > 0 && std::abs(near - far) * 100 / largest < 20)
        return (screen - span) / 2;
    // Nothing fits, so the smaller margin is kept and the dialog may reach past the opposite edge.
    // _ui_force_on_screen can still correct that later.
    return far <= near ? screen - far - span : near;
}

// Any non-null result turns mirroring on; the value itself is not looked at.
int mirrored()
{
    return _ui_getenv_hidden(kMirrorSwitch) != nullptr ? 1 : 0;
}

// A start location's coordinates on the screen (1-9) or around the pointer (10-18).
void place_by_location(db_handle dialog, int32_t location, int32_t width, int32_t height, ui_rect& screen,
                       int32_t& x, int32_t& y)
{
    // Locations 10 to 18 and 1 to 9 both number a 3 by 3 grid row by row, so the column is the
    // remainder by 3 and the row the quotient. Only coordinates that come in as DLG_UNSET_POS are
    // written.
    const decor d = decor_of(dialog);
    const int32_t band = band_top();
    ui_point pointer{};
    if (location >= 10 && location <= 18) {
        if (_ui_krn_trail_is_playing() != 0) {
            // While a trail is playing the pointer is not read. Location 5, the middle cell of the
            // screen grid, makes the result independent of where the pointer is.
            location = 5;
        } else {
            (void)_ui_krn_cursor_get_pos(&pointer);
            ui_rect work{};
            (void)_ui_monitor_of_point(pointer.x, pointer.y, nullptr, nullptr, &work, nullptr);
            // This also changes the caller's rectangle, so _ui_position_dialog stores and fits
            // against the monitor under the pointer.
            screen = work;
        }
    }
    // Tested again because the location may just have become 5, which belongs to the screen grid
    // below.
    if (location >= 10 && location <= 18) {
        int32_t k = location - 10;
        const int32_t wo = width + d.left + d.right;
        const int32_t ho = height + d.top + d.bottom + dlg_int(dialog, DLG_ATTR_LIST_ITEM_HEIGHT);
        const auto inside = [](int32_t at, int32_t size, int32_t from, int32_t span) {
            return at >= from && at + size <= from + span;
        };
        if (x == DLG_UNSET_POS) {
            // Column 0 puts the left edge at the pointer, 1 the middle and 2 the right edge. With
            // the pointer at 500 and an outer width of 300, x becomes 500, 350 or 200.
            x = pointer.x - (k % 3) * wo / 2;
            const int32_t mirror_column = 2 - k % 3;
            const int32_t mirror_x = pointer.x - mirror_column * wo / 2;
            // Flips to the opposite side only when the chosen side leaves the screen and the other
            // fits. On a screen from 0 to 1000 with the pointer at 900 and a width of 300, column
            // 0 would end at 1200, so column 2 gives 600. The middle column mirrors onto itself
            // and never changes.
            if (!inside(x, wo, screen.x, screen.width) && inside(mirror_x, wo, screen.x, screen.width)) {
                x = mirror_x;
                // k follows the flip because the row step and the test for cell 11 below use the
                // final column.
                k = (k / 3) * 3 + mirror_column;
            }
        }
        if (y == DLG_UNSET_POS) {
            y = pointer.y - (k / 3) * ho / 2;
            const int32_t mirror_row = 2 - k / 3;
            const int32_t mirror_y = pointer.y - mirror_row * ho / 2;
            if (!inside(y, ho, screen.y, screen.height) && inside(mirror_y, ho, screen.y, screen.height)) {
                y = mirror_y;
                k = mirror_row * 3 + k % 3;
            }
            // In the top middle cell the frame moves up so that the pointer lies halfway down the
            // top decoration. The test uses the cell after any flip, so location 17 flipped
            // upwards is treated the same way.
            if (k + 10 == 11)
                y -= d.top / 2;
        }
        return;
    }
    // Other numbers, such as those of bound functions, leave the coordinates unset.
    if (location < 1 || location > 9)
        return;
    // Spreads the free width over the three columns. A screen 1000 wide and an outer width of 300
    // leave 700, so the columns start at 0, 350 and 700 from the screen's left edge.
    if (x == DLG_UNSET_POS)
        x = ((screen.width - d.right - d.left - width) * ((location - 1) % 3)) / 2 + screen.x;
    if (y == DLG_UNSET_POS) {
        const int32_t ho = height + d.top + d.bottom + dlg_int(dialog, DLG_ATTR_LIST_ITEM_HEIGHT);
        // A frame taller than the screen starts at the top, so that its upper part stays visible;
        // the free height would be negative here.
        if (ho > screen.height) {
            y = screen.y;
        } else {
            // The reserved band is kept free above the rows, but never more than the free height.
            // With a screen of 1000, a frame of 400 and a band of 40, the gap is 600 and the rows
            // start at 40, 320 and 600.
            const int32_t gap = screen.height - ho;
            const int32_t n = band < gap ? band : gap;
            y = screen.y + ((location - 1) / 3) * (gap - n) / 2 + n;
        }
    }
}

// The reference of the placement: the parent, its owner, or the component
// of the action being processed, when a managed dialog.
db_handle reference_of(db_handle dialog)
{
    db_handle parent = dlg_handle(dialog, DLG_ATTR_PARENT);
    // An unmanaged parent cannot serve as an anchor, so its owner is tried once; the chain is not
    // followed any further.
    if (dlg_live(parent) && _ui_krn_is_managed(parent) != 1)
        parent = dlg_handle(parent, DLG_ATTR_OWNER_ID);
    if (!dlg_live(parent) || _ui_krn_is_managed(parent) != 1) {
        const db_handle acting = _ui_krn_current_action_component();
        parent = dlg_live(acting) ? krn_get_device(acting) : DB_HANDLE_ERROR;
        // The acting component's device must meet the same managed test and also be of class 4.
        // Otherwise the result is DB_HANDLE_ERROR, which _ui_position_dialog compares against
        // directly.
        if (!dlg_live(parent) || krn_get_class_id(parent) != 4 || _ui_krn_is_managed(parent) != 1)
            parent = DB_HANDLE_ERROR;
    }
    return parent;
}

} // namespace

// Gives the work area, or the whole monitor when a full-screen dialog is on it. A negative index
// from the lookup is replaced by 0 for that test only; the rectangles stay as the lookup left
// them.
ui_rect dlg_screen_rect(db_handle component, const ui_rect* rectangle)
{
    ui_rect whole{};
    ui_rect work{};
    const int32_t index = _ui_monitor_of_component(component, rectangle, &whole, &work, nullptr, nullptr);
    return _ui_monitor_has_full_screen_dialog(index < 0 ? 0 : index) == 1 ? whole : work;
}

// The position is in thousandths of the screen width, and adding 500 rounds to the nearest pixel.
// Position 500 on a width of 1920 gives 960; with UI_CENTER and an outer width of 301, 151 comes
// off and leaves 809, before the screen's x is added. A position of -1 leaves the coordinate unset
// and still returns 0.
int _ui_absolute_xpos(db_handle dialog, const ui_rect* screen, int32_t* x)
{
    const int32_t position = dlg_int(dialog, DLG_ATTR_HORZ_POSITION, -1);
    if (position == -1) {
        *x = DLG_UNSET_POS;
        return 0;
    }
    const int32_t wo = outer_width(dialog, dlg_int(dialog, DLG_ATTR_WIDTH));
    int32_t at = (position * screen->width + 500) / 1000;
    const int32_t point = dlg_int(dialog, DLG_ATTR_HORZ_POINT);
    if (point == UI_RIGHT)
        at -= wo;
    else if (point == UI_CENTER)
        at -= (wo + 1) / 2;
    *x = at + screen->x;
    return 0;
}

int _ui_absolute_ypos(db_handle dialog, const ui_rect* screen, int32_t* y)
{
    const int32_t position = dlg_int(dialog, DLG_ATTR_VERT_POSITION, -1);
    if (position == -1) {
        *y = DLG_UNSET_POS;
        return 0;
    }
    const int32_t band = band_top();
    const int32_t ho = outer_height(dialog, dlg_int(dialog, DLG_ATTR_HEIGHT));
    // Thousandths apply to the height below the band, which is then added back. With a height of
    // 1080, a band of 40 and position 500 this gives 520 + 40 = 560; UI_BOTTOM with an outer
    // height of 200 makes it 360.
    int32_t at = ((screen->height - band) * position + 500) / 1000 + band;
    // Horizontal and vertical points share one enum, so the default has to be UI_TOP explicitly; 0
    // would be UI_LEFT.
    const int32_t point = dlg_int(dialog, DLG_ATTR_VERT_POINT, UI_TOP);
    if (point == UI_CENTER)
        at -= (ho + 1) / 2;
    else if (point == UI_BOTTOM)
        at -= ho;
    *y = at + screen->y;
    return 0;
}

namespace {

// The dialog a relative position refers to, none after an application message.
db_handle relative_reference(db_handle dialog, int32_t attribute, const char* caller)
{
    const char* name = dlg_text(dialog, attribute);
    if (name[0] == '\0') {
        uimsg_error(UIMSG_APPLICATION, "%s - no dialog name given for relative positioning of dialog: %s", caller,
                    dlg_name(dialog));
        return DB_HANDLE_ERROR;
    }
    // The reference is looked up by name, so it must be in the device hash by now. A failed lookup
    // is turned into DB_HANDLE_ERROR, leaving callers one value to test.
    const db_handle reference = _ui_krn_global_device_hash_find(name);
    if (!dlg_live(reference))
        uimsg_error(UIMSG_APPLICATION, "%s - error finding dialog: %s, for relative positiong of dialog: %s", caller, name,
                    dlg_name(dialog));
    return dlg_live(reference) ? reference : DB_HANDLE_ERROR;
}

} // namespace

// Adds the offset to the reference's position and outer size. An offset of 10 on a width of 1920
// rounds to 19; with a UI_LEFT point, a reference at 100 and 400 wide, attached at UI_RIGHT, x is
// 19 + 100 + 400 = 519. On failure the coordinate is 0, not DLG_UNSET_POS, so _ui_position_dialog
// sees that axis as given.
int _ui_relative_xpos(db_handle dialog, const ui_rect* screen, int32_t* x)
{
    const db_handle reference = relative_reference(dialog, DLG_ATTR_HORZ_DIALOG, "_ui_relative_xpos");
    if (reference == DB_HANDLE_ERROR) {
        *x = 0;
        return -1;
    }
    const int32_t wo = outer_width(dialog, dlg_int(dialog, DLG_ATTR_WIDTH));
    int32_t at = (screen->width * dlg_int(dialog, DLG_ATTR_HORZ_POS_OFFSET, -1) + 500) / 1000;
    const int32_t point = dlg_int(dialog, DLG_ATTR_HORZ_POINT);
    if (point == UI_RIGHT)
        at -= wo;
    else if (point == UI_CENTER)
        at -= (wo + 1) / 2;
    // The reference's position is already in screen coordinates, so screen->x is not added as it
    // is in the absolute rule.
    at += dlg_int(reference, DLG_ATTR_X_POS);
    const int32_t reference_width = outer_width(reference, dlg_int(reference, DLG_ATTR_WIDTH));
    const int32_t at_point = dlg_int(reference, DLG_ATTR_HORZ_AT_POINT);
    if (at_point == UI_RIGHT)
        at += reference_width;
    else if (at_point == UI_CENTER)
        at += (reference_width + 1) / 2;
    *x = at;
    return 0;
}

int _ui_relative_ypos(db_handle dialog, const ui_rect* screen, int32_t* y)
{
    const db_handle reference = relative_reference(dialog, DLG_ATTR_VERT_DIALOG, "_ui_relative_ypos");
    if (reference == DB_HANDLE_ERROR) {
        *y = 0;
        return -1;
    }
    const int32_t ho = outer_height(dialog, dlg_int(dialog, DLG_ATTR_HEIGHT));
    // The offset scales with the full screen height, without taking off the band as the absolute
    // rule does: 25 on a height of 1080 gives 27.
    int32_t at = (screen->height * dlg_int(dialog, DLG_ATTR_VERT_POS_OFFSET, -1) + 500) / 1000;
    const int32_t point = dlg_int(dialog, DLG_ATTR_VERT_POINT, UI_TOP);
    if (point == UI_CENTER)
        at -= (ho + 1) / 2;
    else if (point == UI_BOTTOM)
        at -= ho;
    at += dlg_int(reference, DLG_ATTR_Y_POS);
    const int32_t reference_height = outer_height(reference, dlg_int(reference, DLG_ATTR_HEIGHT));
    const int32_t at_point = dlg_int(reference, DLG_ATTR_VERT_AT_POINT, UI_TOP);
    if (at_point == UI_CENTER)
        at += (reference_height + 1) / 2;
    else if (at_point == UI_BOTTOM)
        at += reference_height;
    *y = at;
    return 0;
}

namespace {

using AxisFn = int(db_handle dialog, const ui_rect* screen, int32_t* at);

// One axis of a precise position: the method attribute picks the absolute
// or the relative rule; any other method leaves the coordinate unset.
int precise_axis(db_handle dialog, const ui_rect* screen, int32_t* at, int32_t method_attribute, AxisFn* absolute,
                 AxisFn* relative, const char* caller, char axis)
{
    *at = DLG_UNSET_POS;
    const int32_t method = dlg_int(dialog, method_attribute);
    if (method != 0 && method != 1)
        return 0;
    // The absolute rule always returns 0, so an error here comes from the relative rule, when its
    // reference dialog cannot be resolved.
    if ((method == 0 ? absolute : relative)(dialog, screen, at) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error calculating %s %c position for dialog: %s", caller,
                    method == 0 ? "absolute" : "relative", axis, dlg_name(dialog));
        return -1;
    }
    return 0;
}

} // namespace

int _ui_precise_xpos(db_handle dialog, const ui_rect* screen, int32_t* x)
{
    return precise_axis(dialog, screen, x, DLG_ATTR_HORZ_METHOD, _ui_absolute_xpos, _ui_relative_xpos,
                        "_ui_precise_xpos", 'x');
}

int _ui_precise_ypos(db_handle dialog, const ui_rect* screen, int32_t* y)
{
    return precise_axis(dialog, screen, y, DLG_ATTR_VERT_METHOD, _ui_absolute_ypos, _ui_relative_ypos,
                        "_ui_precise_ypos", 'y');
}

int _ui_precise_position(db_handle dialog, const ui_rect* screen, int32_t* x, int32_t* y)
{
    // Both axes are computed even if the first one fails, so y is always written and each failing
    // axis gets its own message.
    int result = 0;
    if (_ui_precise_xpos(dialog, screen, x) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error calculating precise x position for dialog: %s", "_ui_precise_position",
                    dlg_name(dialog));
        result = -1;
    }
    if (_ui_precise_ypos(dialog, screen, y) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error calculating precise y position for dialog: %s", "_ui_precise_position",
                    dlg_name(dialog));
        result = -1;
    }
    return result;
}

int _ui_dialog_start_location(db_handle dialog, int32_t* location)
{
    int32_t at = dlg_int(dialog, DLG_ATTR_START_LOCATION);
    if (at >= 1 && at <= 9 && mirrored()) {
        // Mirroring swaps the outer columns within a row: 4 becomes 6 and 9 becomes 7. The middle
        // column and locations outside 1 to 9 stay as they are.
        const int32_t column = (at - 1) % 3;
        if (column != 1) {
            const int32_t mirror = at + (column == 0 ? 2 : -2);
            uimsg_info(UIMSG_UI_INTERNAL, "StartLocation changed from %d to %d", at, mirror);
            at = mirror;
        }
    }
    *location = at;
    return 0;
}

// Rewrites each coordinate for which at least one edge offset is stored, and hands back the screen
// it used, so the caller goes on with the same rectangle.
void _ui_adapt_remembered_position(db_handle dialog, int32_t* x, int32_t* y, ui_rect* screen)
{
    ui_rect s = remembered_screen(dialog);
    if (s.width < 1 || s.height < 1)
        s = screen_of(dialog, nullptr);
    const int32_t gravity = dlg_int(dialog, DLG_ATTR_GRAVITY, 1);
    // Gravity numbers the same 3 by 3 grid, starting at 1: 6 is the far column and the middle row.
    // Values outside 1 to 9 count as the near side on both axes.
    const int column = gravity == 2 || gravity == 5 || gravity == 8 ? 1 : gravity == 3 || gravity == 6 || gravity == 9 ? 2 : 0;
    const int row = gravity >= 4 && gravity <= 6 ? 1 : gravity >= 7 && gravity <= 9 ? 2 : 0;
    const int32_t left = dlg_int(dialog, DLG_ATTR_LEFT_SCREEN_OFFSET, -1);
    const int32_t right = dlg_int(dialog, DLG_ATTR_RIGHT_SCREEN_OFFSET, -1);
    const int32_t top = dlg_int(dialog, DLG_ATTR_TOP_SCREEN_OFFSET, -1);
    const int32_t bottom = dlg_int(dialog, DLG_ATTR_BOTTOM_SCREEN_OFFSET, -1);
    // adapt_axis counts from the screen's edge, so the origin is taken off before the call and
    // added back after it.
    if (left >= 0 || right >= 0)
        *x = s.x + adapt_axis(*x - s.x, left, right, dlg_int(dialog, DLG_ATTR_WIDTH), s.width, column);
    if (top >= 0 || bottom >= 0)
        *y = s.y + adapt_axis(*y - s.y, top, bottom, dlg_int(dialog, DLG_ATTR_HEIGHT), s.height, row);
    *screen = s;
}

namespace {

// One axis of keeping the frame on the screen: 1 when the size was reduced.
int fit_axis(int32_t& at, int32_t& size, int32_t minimum, int32_t from, int32_t span)
{
    if (span < size) {
        // Shrinking is allowed only down to the minimum. A size of 1200 on a span of 1000 becomes
        // 1000 with a minimum of 800; with a minimum of 1100 neither position nor size changes.
        if (minimum <= span) {
            at = from;
            size = span;
            return 1;
        }
        return 0;
    }
    // From here on the size fits, so moving is enough and the size is untouched. At 900 with size
    // 300 on a span from 0 to 1000, the position becomes 700.
    if (at < from)
        at = from;
    else if (at + size > from + span)
        at = from + span - size;
    return 0;
}

} // namespace

// Adds the decoration to the given size, fits position and size to the stored screen, and takes
// the decoration off again. Returns 1 when a size was reduced, not when the frame was merely
// moved.
int _ui_force_on_screen(db_handle dialog, int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    // Docked, contained and full-screen dialogs, and those with forcing switched off, keep their
    // values untouched.
    if (dlg_live(dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT)) || dlg_ptr(dialog, DLG_ATTR_CONTAINER) != nullptr ||
        dlg_int(dialog, DLG_ATTR_FORCE_ON_SCREEN, 1) == 0 || dlg_int(dialog, DLG_ATTR_FULL_SCREEN) != 0)
        return 0;
    const decor d = decor_of(dialog);
    const int32_t list_height = dlg_int(dialog, DLG_ATTR_LIST_ITEM_HEIGHT);
    int32_t wo = *width + d.left + d.right;
    int32_t ho = *height + d.top + d.bottom + list_height;
    ui_rect s = remembered_screen(dialog);
    if (s.width < 0 || s.height < 0)
        s = screen_of(dialog, nullptr);
    int32_t band_left = 0;
    int32_t band_height = 0;
    _ui_get_screen_origin(&band_left, &band_height);
    ui_rect primary{};
    (void)_ui_get_monitor(0, nullptr, &primary, nullptr, nullptr);
    // The band is cut off only if the rectangle starts at the same edge as monitor 0's. A
    // rectangle starting elsewhere is left alone. With a band height of 40, a rectangle from 0
    // with height 1080 becomes 40 with height 1040.
    if (band_left > 0 && s.x == primary.x) {
        s.x += band_left;
        s.width -= band_left;
    }
    if (band_height > 0 && s.y == primary.y) {
        s.y += band_height;
        s.height -= band_height;
    }
    int reduced = fit_axis(*x, wo, dlg_int(dialog, DLG_ATTR_MIN_WIDTH), s.x, s.width);
    // The non-short-circuit |= makes the vertical fit run even when the width was already reduced.
    reduced |= fit_axis(*y, ho, dlg_int(dialog, DLG_ATTR_MIN_HEIGHT), s.y, s.height);
    *width = wo - d.right - d.left;
    *height = ho - d.top - d.bottom - list_height;
    return reduced;
}

namespace {

// One cascade step: offset characters of the default font, or the frame's
// top width and the caption height for a negative offset.
int32_t cascade_step(int32_t offset, int32_t character)
{
    if (offset < 0)
        return plat_get_system_metrics(PLAT_SM_CYFIXEDFRAME) + plat_get_system_metrics(PLAT_SM_CYCAPTION);
    // An offset of 2 with characters 8 wide gives 16. A zero offset or an unknown character size
    // gives 0, which turns cascading off for both axes, as the loop needs two positive steps.
    return character > 0 ? offset * character : 0;
}

} // namespace

int _ui_cascade_dialog(db_handle dialog, int32_t* x, int32_t* y)
{
    static const char* const name = "dialog_manage";
    if (*x == DLG_UNSET_POS || *y == DLG_UNSET_POS)
        return 0;
    const ui_font font = _ui_krn_logical_font(UI_FONT_ROLE_DEFAULT);
    const int32_t dx = cascade_step(dlg_int(dialog, DLG_ATTR_HORZ_CASCADE_OFFSET, -1), _ui_font_get_char_width(font));
    const int32_t dy = cascade_step(dlg_int(dialog, DLG_ATTR_VERT_CASCADE_OFFSET, -1), _ui_font_get_height(font));
    const int32_t from_x = *x;
    const int32_t from_y = *y;
    // Each move goes right and down by at least one pixel to another
    // dialog's place plus a step, so the passes end; a step of 0 or less
    // finds no dialog strictly within it.
    for (bool moved = dx > 0 && dy > 0; moved;) {
        moved = false;
        for (db_handle device = _ui_krn_first_device(); device != DB_HANDLE_ERROR;
             device = _ui_krn_next_device(device)) {
            if (device == dialog)
                continue;
            // Devices without a position, such as dialogs not placed yet, cannot be in the way.
            const int32_t other_x = dlg_int(device, DLG_ATTR_X_POS, DLG_UNSET_POS);
            const int32_t other_y = dlg_int(device, DLG_ATTR_Y_POS, DLG_UNSET_POS);
            if (other_x == DLG_UNSET_POS || other_y == DLG_UNSET_POS)
                continue;
            // With steps of 24, a dialog at (100,100) clashes with one at (110,90) and moves to
            // (134,114). The comparisons are strict, so being exactly one step away is no clash
            // and the same neighbour does not push it again.
            if (other_x > *x - dx && other_x < *x + dx && other_y > *y - dy && other_y < *y + dy) {
                *x = other_x + dx;
                *y = other_y + dy;
                // A move may bring the dialog close to a device already passed in this round, so
                // the list is walked again until a round changes nothing.
                moved = true;
            }
        }
    }
    if (*x == from_x && *y == from_y)
        uimsg_info(UIMSG_UI_INTERNAL, "%s: Cascadable dialog %s not cascaded", name, dlg_name(dialog));
    else
        uimsg_info(UIMSG_UI_INTERNAL, "%s: Cascade dialog %s from (%d,%d) to (%d,%d)", name, dlg_name(dialog), from_x,
                   from_y, *x, *y);
    return 0;
}

// A complete remembered position wins over precise positions and start locations; only the modal
// styles in the default branch discard it. An error is recorded in the result, but placement goes
// on and the attributes are still written.
int _ui_position_dialog(db_handle dialog, int32_t style, int32_t width, int32_t height, int* size_changed)
{
    static const char* const name = "_ui_position_dialog";
    int result = 0;
    db_handle reference = reference_of(dialog);
    const ui_rect first_screen = screen_of(reference, nullptr);
    ui_rect screen = first_screen;
    int32_t x = DLG_UNSET_POS;
    int32_t y = DLG_UNSET_POS;
    const int32_t remembered_x = dlg_int(dialog, DLG_ATTR_X_POS, DLG_UNSET_POS);
    const int32_t remembered_y = dlg_int(dialog, DLG_ATTR_Y_POS, DLG_UNSET_POS);
    if (dlg_int(dialog, DLG_ATTR_REMEMBER_POSITION, 1) != 0 && remembered_x != DLG_UNSET_POS && remembered_y != DLG_UNSET_POS) {
        x = remembered_x;
        y = remembered_y;
        // Replaces the reference's screen with the remembered one, so the precise rules and start
        // locations below work on that monitor.
        _ui_adapt_remembered_position(dialog, &x, &y, &screen);
    }
    int32_t px = DLG_UNSET_POS;
    int32_t py = DLG_UNSET_POS;
    if (_ui_precise_position(dialog, &screen, &px, &py) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting precise position for dialog: %s", name, dlg_name(dialog));
        result = -1;
    }
    int32_t location = 0;
    (void)_ui_dialog_start_location(dialog, &location);
    // The default branch needs both no start location and at least one axis without a precise
    // position.
    if (location == 0 && (px == DLG_UNSET_POS || py == DLG_UNSET_POS)) {
        bool ask = true;
        if (style == UI_MENU_MODAL || style == UI_PARENT_MODAL) {
            if (reference == DB_HANDLE_ERROR)
                (void)_ui_blocking_dialog_below_top(&reference);
            // With a live reference, these modal styles drop the remembered position and return to
            // the reference's screen, so the dialog is placed in relation to it. Without one, the
            // default position is not asked for and a remembered position stays.
            if (dlg_live(reference)) {
                x = DLG_UNSET_POS;
                y = DLG_UNSET_POS;
                screen = first_screen;
            } else {
                ask = false;
            }
        } else if (x != DLG_UNSET_POS && y != DLG_UNSET_POS) {
            ask = false;
        } else {
            // Other styles ask for the default position without a reference, which also makes the
            // centring below use the current screen.
            reference = DB_HANDLE_ERROR;
        }
        if (ask) {
            int32_t dx = DLG_UNSET_POS;
            int32_t dy = DLG_UNSET_POS;
            if (_ui_default_dialog_pos(dialog, style, static_cast<int32_t>(reference), &dx, &dy) == -1) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting default position for dialog: %s", name, dlg_name(dialog));
                result = -1;
            }
            if (x == DLG_UNSET_POS)
                x = dx;
            if (y == DLG_UNSET_POS)
                y = dy;
        }
        // No default was supplied for some axis, so the dialog is centred there: a width of 300 on
        // a screen of 1000 starts at 350. For a docked reference, the screen of its docking device
        // counts.
        if (x == DLG_UNSET_POS || y == DLG_UNSET_POS) {
            db_handle holder = reference;
            if (dlg_live(holder) && dlg_live(dlg_handle(holder, DLG_ATTR_DOCKED_PARENT)))
                holder = krn_get_device(dlg_handle(holder, DLG_ATTR_DOCKED_PARENT));
            const ui_rect around = dlg_live(holder) ? screen_of(holder, nullptr) : screen;
            if (x == DLG_UNSET_POS)
                x = (around.width - width) / 2 + around.x;
            if (y == DLG_UNSET_POS)
                y = (around.height - height) / 2 + around.y;
        }
    } else if (px == DLG_UNSET_POS && py == DLG_UNSET_POS && (x == DLG_UNSET_POS || y == DLG_UNSET_POS)) {
        place_by_location(dialog, location, width, height, screen, x, y);
    } else if (x == DLG_UNSET_POS || y == DLG_UNSET_POS) {
        // Reached only when at least one axis is precise; the other falls back to the screen's
        // origin.
        x = px != DLG_UNSET_POS ? px : screen.x;
        y = py != DLG_UNSET_POS ? py : screen.y;
    }
    int reduced = 0;
    if (x != DLG_UNSET_POS && y != DLG_UNSET_POS) {
        if (dlg_int(dialog, DLG_ATTR_CASCADE) != 0)
            (void)_ui_cascade_dialog(dialog, &x, &y);
        // X and Y keep the position as chosen, before fitting. X_POS and Y_POS are written again
        // at the end with the fitted values.
        dlg_put_int(dialog, DLG_ATTR_X, x);
        dlg_put_int(dialog, DLG_ATTR_Y, y);
        dlg_put_int(dialog, DLG_ATTR_X_POS, x);
        dlg_put_int(dialog, DLG_ATTR_Y_POS, y);
        // Must come before the fit, because _ui_force_on_screen reads the screen from the
        // attributes and would otherwise use an earlier one.
        store_screen(dialog, screen);
        reduced = _ui_force_on_screen(dialog, &x, &y, &width, &height);
        dlg_put_int(dialog, DLG_ATTR_INSIDE_SCREEN_HORZ, 1);
        dlg_put_int(dialog, DLG_ATTR_INSIDE_SCREEN_VERT, 1);
    } else {
        // A half-decided position is not kept: both coordinates go back to unset.
        x = DLG_UNSET_POS;
        y = DLG_UNSET_POS;
    }
    if (size_changed != nullptr)
        *size_changed = reduced;
    dlg_put_int(dialog, DLG_ATTR_X_POS, x);
    dlg_put_int(dialog, DLG_ATTR_Y_POS, y);
    dlg_put_int(dialog, DLG_ATTR_WIDTH, width);
    dlg_put_int(dialog, DLG_ATTR_HEIGHT, height);
    return result;
}

int dialog_position_pre_display(db_handle dialog, int32_t width, int32_t height)
{
    static const char* const name = "dialog_position_pre_display";
    int32_t location = 0;
    (void)_ui_dialog_start_location(dialog, &location);
    // Locations from 100 up name bound functions. The function runs before placement, so
    // attributes it sets on the dialog are seen by _ui_position_dialog. A missing function is only
    // reported, and placement continues.
    if (location >= 100) {
        if (UiStartLocationFn* function = _ui_krn_start_location_func(location))
            function(dlg_name(dialog));
        else
            uimsg_error(UIMSG_APPLICATION, "%s: No function bound for start location %d on dialog %s", name, location,
                        dlg_name(dialog));
    }
    if (_ui_position_dialog(dialog, dlg_int(dialog, DLG_ATTR_DIALOG_STYLE), width, height, nullptr) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to set position of dialog: %s", name, dlg_name(dialog));
        return -1;
    }
    return 0;
}

void _ui_dialog_note_screen(db_handle dialog, const ui_rect* rectangle)
{
    const ui_rect outer = {rectangle->x, rectangle->y, outer_width(dialog, rectangle->width),
                           outer_height(dialog, rectangle->height)};
    // The monitor is chosen from the outer rectangle alone, with no component, so the frame's new
    // place decides and not where the dialog was.
    const ui_rect s = screen_of(DB_HANDLE_ERROR, &outer);
    store_screen(dialog, s);
    // The flag is set when the whole outer width lies within the screen, touching edges included.
    // A frame at 900 with an outer width of 300 on a screen from 0 to 1000 gives 0.
    dlg_put_int(dialog, DLG_ATTR_INSIDE_SCREEN_HORZ, outer.x >= s.x && outer.x + outer.width <= s.x + s.width);
    dlg_put_int(dialog, DLG_ATTR_INSIDE_SCREEN_VERT, outer.y >= s.y && outer.y + outer.height <= s.y + s.height);
}

// DLG_UNSET_POS coordinates and negative sizes in the rectangle mean that the current value is
// kept. A nonzero program value lets a pure move bypass _ui_krn_resize.
int dialog_reconfigure(db_handle dialog, const ui_rect* rectangle, int program)
{
    static const char* const name = "dialog_reconfigure";
    const int managed = _ui_krn_is_managed(dialog);
    if (managed == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to get the managed state of the dialog <%s>", name, dlg_name(dialog));
        return -1;
    }
    if (managed == 1 && _ui_redraw_list_enable(dialog) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to enabled redraw list for dialog <%s>", name, dlg_name(dialog));
        return -1;
    }
    if (dlg_int(dialog, DLG_ATTR_FULL_SCREEN) != 0)
        return -1;
    const bool mapped = dlg_int(dialog, DLG_ATTR_MAPPED, 1) != 0;
    const bool all_given = rectangle->x != DLG_UNSET_POS && rectangle->y != DLG_UNSET_POS && rectangle->width >= 0 &&
                           rectangle->height >= 0;
    const bool maximized = managed == 1 && dlg_int(dialog, DLG_ATTR_MAXIMIZED) != 0;
    // Maximized is cleared here when stored values may have to fill gaps in the rectangle, so
    // before they are read. A complete rectangle for a mapped dialog clears it after the fit
    // instead; the two conditions exclude each other.
    if (maximized && (!mapped || !all_given))
        (void)_ui_krn_modify(dialog, DLG_ATTR_MAXIMIZED, 0);
    int32_t x = rectangle->x != DLG_UNSET_POS ? rectangle->x : dlg_int(dialog, DLG_ATTR_X_POS, DLG_UNSET_POS);
    int32_t y = rectangle->y != DLG_UNSET_POS ? rectangle->y : dlg_int(dialog, DLG_ATTR_Y_POS, DLG_UNSET_POS);
    const int32_t min_width = dlg_int(dialog, DLG_ATTR_MIN_WIDTH);
    const int32_t min_height = dlg_int(dialog, DLG_ATTR_MIN_HEIGHT);
    // A requested size is raised to the minimum, so 150 with a minimum of 200 becomes 200. A
    // negative request takes the stored width as it stands.
    int32_t width = rectangle->width >= 0 ? (rectangle->width > min_width ? rectangle->width : min_width)
                                          : dlg_int(dialog, DLG_ATTR_WIDTH);
    int32_t height = rectangle->height >= 0 ? (rectangle->height > min_height ? rectangle->height : min_height)
                                            : dlg_int(dialog, DLG_ATTR_HEIGHT);
    if (managed == 1 && (x == DLG_UNSET_POS || y == DLG_UNSET_POS)) {
        (void)dialog_position_pre_display(dialog, width, height);
        x = dlg_int(dialog, DLG_ATTR_X_POS, DLG_UNSET_POS);
        y = dlg_int(dialog, DLG_ATTR_Y_POS, DLG_UNSET_POS);
    }
    // Read after the placement above, so a dialog positioned just now counts as moved only if the
    // fit below shifts it.
    const int32_t old_x = dlg_int(dialog, DLG_ATTR_X_POS, DLG_UNSET_POS);
    const int32_t old_y = dlg_int(dialog, DLG_ATTR_Y_POS, DLG_UNSET_POS);
    const int32_t old_width = dlg_int(dialog, DLG_ATTR_WIDTH);
    const int32_t old_height = dlg_int(dialog, DLG_ATTR_HEIGHT);
    dlg_put_int(dialog, DLG_ATTR_X_POS, x);
    dlg_put_int(dialog, DLG_ATTR_Y_POS, y);
    if (rectangle->x != DLG_UNSET_POS)
        dlg_put_int(dialog, DLG_ATTR_X, rectangle->x);
    if (rectangle->y != DLG_UNSET_POS)
        dlg_put_int(dialog, DLG_ATTR_Y, rectangle->y);
    // An unmanaged dialog only has its values stored; no screen is chosen and nothing is fitted.
    if (managed != 1) {
        dlg_put_int(dialog, DLG_ATTR_WIDTH, width);
        dlg_put_int(dialog, DLG_ATTR_HEIGHT, height);
        return 0;
    }
    if (!mapped || program != 0) {
        const ui_rect client = {x, y, width, height};
        // Records the screen of the new place before the fit. Without this, _ui_force_on_screen
        // would pull a dialog moved to another monitor back onto the old one.
        _ui_dialog_note_screen(dialog, &client);
    }
    (void)_ui_force_on_screen(dialog, &x, &y, &width, &height);
    if (maximized && mapped && all_given)
        (void)_ui_krn_modify(dialog, DLG_ATTR_MAXIMIZED, 0);
    dlg_put_int(dialog, DLG_ATTR_X_POS, x);
    dlg_put_int(dialog, DLG_ATTR_Y_POS, y);
    dlg_put_int(dialog, DLG_ATTR_NATURAL_WIDTH, width);
    dlg_put_int(dialog, DLG_ATTR_NATURAL_HEIGHT, height);
    // Compared after the fit, so a request that the fit cancels out counts as no change.
    const bool same_size = width == old_width && height == old_height;
    const bool same_place = x == old_x && y == old_y;
    if (mapped && dlg_int(dialog, DLG_ATTR_MINIMIZED) == 0) {
        if (same_size && !same_place) {
            if (_ui_krn_action_is_set(dialog, UI_ACTION_MOVE) == 1)
                dlg_put_int(dialog, DLG_ATTR_PROG_RESIZE, 1);
            if (program != 0) {
                const ui_dialog_platform_ops* row = _ui_dialog_platform();
                // The program's pure move goes straight to the platform row and skips
                // _ui_krn_resize. The operation is checked because rows may leave it null, as the
                // one without graphics does.
                if (_ui_krn_is_realized(dialog) == 1 && row->attribute_changed != nullptr)
                    (void)row->attribute_changed(dialog, DLG_ATTR_X_POS);
                return 0;
            }
        } else if (same_size && program != 0) {
            // Neither size nor place changed, so the program's request needs no further work. With
            // program 0 the same rectangle still goes on to _ui_krn_resize.
            return 0;
        } else if (!same_size && _ui_krn_action_is_set(dialog, UI_ACTION_RESIZE) == 1) {
            dlg_put_int(dialog, DLG_ATTR_PROG_RESIZE, 1);
        }
    }
    const ui_rect target = {x, y, width, height};
    if (_ui_krn_resize(dialog, &target) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error reconfiguring dialog <%s>", name, dlg_name(dialog));
        return -1;
    }
    return 0;
}
