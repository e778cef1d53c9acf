// This module implements the GifWindow: its class record, its natural
// size from the image and the border, the image centred over the
// background inside the style's Border part, following the image's frames
// while shown, pointer presses reported as Input, and its platform level
// of one view that shares the window-like kinds' modify notification.
#include "ui/components/buttons/gifwin.h"

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/buttons/internal/checkbtn_internal.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/style/style.h"

using namespace btn;

namespace {

// Attribute ids of this kind alone; the ids it shares with the other buttons come from
// button_internal.h and the comp headers.
enum : int32_t {
    ATTR_GIF_WIDTH = 396,
    ATTR_GIF_HEIGHT = 397,
    ATTR_GIF_MIN_WIDTH = 398,
    ATTR_GIF_MIN_HEIGHT = 399,
    ATTR_GIF_IMAGE = 401,
};

// Both the class default for BackgroundColor and the fallback gifwin_paint uses when the attribute
// can't be read, so the two agree.
constexpr int32_t SUNKEN_BACKGROUND = 22;
// Flags of a colour refresh that leave the window alone.
constexpr int32_t REFRESH_SKIPPED = 0x4 | 0x8;

// The sizes start at -1, which gifwin_get_size takes as not set: anything zero or below falls
// through to the next source. The four decor widths start at 0 and are filled in by
// gifwin_set_border once the style is known.
const auto s_gifwin_class_defaults = comp::after_placement_defaults({
    {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}, {ATTR_WIDTH_GROUP, 0}, {ATTR_HEIGHT_GROUP, 0},
    {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")}, {ATTR_VISIBLE, 1}, {ATTR_MAPPED, 0}, {ATTR_MOUSE_INPUT, 1},
    {ATTR_SENSITIVE, 1}, {ATTR_CURSOR, text_default("")}, {ATTR_STYLE, text_default("")}, {ATTR_STYLE_AWARE, 0},
    {ATTR_STYLE_ID, 0}, {ATTR_USER_DATA, 0}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_FOREGROUND, COLOR_WINDOW_TEXT},
    {ATTR_BACKGROUND, SUNKEN_BACKGROUND}, {ATTR_VALID_DROP_TYPES, 0}, {ATTR_VALID_DROP_SITE, 1},
    {ATTR_DECORATED, 1}, {ATTR_GIF_WIDTH, -1}, {ATTR_GIF_HEIGHT, -1}, {ATTR_GIF_MIN_WIDTH, -1},
    {ATTR_GIF_MIN_HEIGHT, -1}, {ATTR_GIF_IMAGE, text_default("")}, {ATTR_LEFT_DECOR, 0}, {ATTR_TOP_DECOR, 0},
    {ATTR_RIGHT_DECOR, 0}, {ATTR_BOTTOM_DECOR, 0}, {ATTR_CLASS_PARTS, 0}, {UI_ATTR_END, 0},
});

// The decor widths, the style id and _ClassParts have defaults above but are left out here, since
// the code in this file and the view helpers maintain them.
const int32_t s_gifwin_appl_attrs[] = {
    ATTR_WIDTH_GROUP,   ATTR_HEIGHT_GROUP,   ATTR_HELP_TEXT,       ATTR_VISIBLE,        ATTR_MAPPED,
    ATTR_MOUSE_INPUT,   ATTR_SENSITIVE,      ATTR_CURSOR,          ATTR_STYLE,          ATTR_STYLE_AWARE,
    ATTR_USER_DATA,     ATTR_MODAL_OVERRIDE, ATTR_FOREGROUND,      ATTR_BACKGROUND,     ATTR_VALID_DROP_TYPES,
    ATTR_VALID_DROP_SITE, ATTR_DECORATED,    ATTR_GIF_WIDTH,       ATTR_GIF_HEIGHT,     ATTR_GIF_MIN_WIDTH,
    ATTR_GIF_MIN_HEIGHT, ATTR_GIF_IMAGE,
};

// Reads back what gifwin_set_border stored, so sizing and painting work from the same widths
// without asking the style again. A missing attribute counts as 0.
margins gifwin_border(db_handle window)
{
    return {int_or(window, ATTR_LEFT_DECOR, 0), int_or(window, ATTR_TOP_DECOR, 0), int_or(window, ATTR_RIGHT_DECOR, 0),
            int_or(window, ATTR_BOTTOM_DECOR, 0)};
}

// The Border part's content margins when Decorated, else none.
void gifwin_set_border(db_handle window)
{
    // A failed margin query also ends in zero widths, so a style without usable margins behaves
    // like an undecorated window. The result is stored on the window and has to be computed again
    // when Decorated changes.
    ui_style_margins widths = {0, 0, 0, 0};
    if (flag(window, ATTR_DECORATED) &&
        _ui_style_get_content_margins(int_or(window, ATTR_STYLE_ID, 0), PART_BORDER, &widths) != 0)
        widths = {0, 0, 0, 0};
    if (!flag(window, ATTR_DECORATED))
        widths = {0, 0, 0, 0};
    (void)_ui_attr_modify_int(window, ATTR_LEFT_DECOR, widths.left);
    (void)_ui_attr_modify_int(window, ATTR_TOP_DECOR, widths.top);
    (void)_ui_attr_modify_int(window, ATTR_RIGHT_DECOR, widths.right);
    (void)_ui_attr_modify_int(window, ATTR_BOTTOM_DECOR, widths.bottom);
}

// The image's display size, false when it cannot be measured.
bool gifwin_image_size(db_handle window, ui_image_draw_rec* record)
{
    // The class default is an empty name, so a window without an image stops here: painting then
    // shows the background alone and sizing gets nothing from the image.
    const char* name = text_or_null(window, ATTR_GIF_IMAGE);
    if (name == nullptr || name[0] == 0)
        return false;
    *record = ui_image_draw_rec{};
    // The image is looked up by its name; DB_HANDLE_ERROR fills the handle's place.
    record->ref = {DB_HANDLE_ERROR, name};
    record->hot_x = record->hot_y = -1;
    return _ui_img_ref_get_size(record) == 0;
}

// Shared by the view's draw handler (decorate true) and gifwin_draw_foreground (decorate false).
// The order matters: the background fill would cover the image if it came later, and the border
// goes on last. The border insets apply even when the border itself is not drawn.
void gifwin_paint(db_handle window, const ui_rect& rect, ui_gfx* gfx, bool decorate)
{
    const margins border = gifwin_border(window);
    // With a 200 by 100 rectangle at 0,0 and borders of 2 on each side, the area starts at 2,2 and
    // measures 196 by 96.
    const ui_rect area = {rect.x + border.left, rect.y + border.top, rect.width - border.left - border.right,
                          rect.height - border.top - border.bottom};
    (void)_ui_gfx_set_fg_color(gfx, int_or(window, ATTR_BACKGROUND, SUNKEN_BACKGROUND));
    (void)_ui_gfx_fill_rects(gfx, 0, &area, 1);
    ui_image_draw_rec record{};
    if (gifwin_image_size(window, &record)) {
        // Centres on the full rectangle, not on the area inside the border. A 50 by 40 image in a
        // 200 by 100 rectangle lands at 75,30; an image larger than the rectangle gets an offset
        // before its origin and sticks out on both sides.
        record.x = rect.x + (rect.width - record.width) / 2;
        record.y = rect.y + (rect.height - record.height) / 2;
        record.context = gfx;
        (void)_ui_img_draw(&record, 0);
    }
    // Zero widths on all four sides mean undecorated or no margins, so there is no ring to draw
    // between rect and area.
    if (!decorate || (border.left == 0 && border.top == 0 && border.right == 0 && border.bottom == 0))
        return;
    const int32_t style = int_or(window, ATTR_STYLE_ID, 0);
    // A part that is not opaque lets what lies behind it show, so the parent's background has to
    // be painted under it first.
    if (_ui_style_part_is_opaque(style, PART_BORDER, STATE_NORMAL) == 0) {
        const ui_point origin = {rect.x, rect.y};
        (void)_ui_krn_parent_draw_background(window, &rect, &area, &origin, gfx);
    }
    (void)_ui_style_draw_background(gfx, style, PART_BORDER, STATE_NORMAL, &rect, nullptr, &area);
}

// ---- Animation -------------------------------------------------------------------------------

int gifwin_animation_frame(intptr_t value, intptr_t, const ui_image_anim_callback*)
{
    // The value is the window handle that follow_image registers with this callback. A new frame
    // only asks for a redraw of the view; the draw handler then paints the whole window again.
    const auto window = static_cast<db_handle>(value);
    (void)_ui_component_redraw(window, comp::single_view(window), 1);
    return 1;
}

// Finds the image through GifImage's current value, so stopping must happen while the attribute
// still names the image that was followed.
void gifwin_follow(db_handle window, bool on)
{
    follow_image(window, ATTR_GIF_IMAGE, gifwin_animation_frame, on);
}

void gifwin_fire(db_handle window, int32_t action)
{
    if (action == UI_ACTION_RESIZE || action == UI_ACTION_INPUT)
        (void)_ui_krn_fire_action(window, action);
}

// ---- The platform level ----------------------------------------------------------------------

int gifwin_view_draw(ui_view* view, void* argument)
{
    const db_handle window = owner_of(view);
    ui_gfx buffered;
    // Background, image and border are painted into a buffer and reach the screen together when it
    // is closed, which keeps the steps of each animation frame from showing.
    if (_ui_gfx_open_double_buffered(nullptr, static_cast<ui_gfx*>(argument), &buffered) != 0)
        return -1;
    ui_rect bounds = {0, 0, 0, 0};
    (void)_ui_gfx_get_bounds(&buffered, &bounds);
    gifwin_paint(window, bounds, &buffered, true);
    (void)_ui_gfx_close(&buffered);
    return 0;
}

int gifwin_view_crossing(ui_view* view, void* argument)
{
    // One handler serves three events: Enter and Leave map to their own help codes, and anything
    // else it is registered for, which is Motion, counts as motion.
    const auto* event = static_cast<const ui_view_event*>(argument);
    const int32_t help = event->type == UI_EVENT_ENTER ? HELP_ENTER
                         : event->type == UI_EVENT_LEAVE ? HELP_LEAVE
                                                          : HELP_MOTION;
    (void)_ui_help_notify(owner_of(view), help);
    return 0;
}

// Registered for the left, middle and right buttons alike. Popup help hears of the press before
// the Input callbacks run.
int gifwin_view_press(ui_view* view, void*)
{
    const db_handle window = owner_of(view);
    (void)_ui_help_notify(window, HELP_PRESS);
    gifwin_fire(window, UI_ACTION_INPUT);
    return 0;
}

const ui_view_handler_table& gifwin_handlers()
{
    // Built on the first call and kept for the life of the program, so the address handed to
    // create_view stays valid for every GifWindow's view.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, gifwin_view_draw},
        {UI_EVENT_ENTER, gifwin_view_crossing},
        {UI_EVENT_MOTION, gifwin_view_crossing},
        {UI_EVENT_LEAVE, gifwin_view_crossing},
        {UI_EVENT_LEFT_PRESS, gifwin_view_press},
        {UI_EVENT_MIDDLE_PRESS, gifwin_view_press},
        {UI_EVENT_RIGHT_PRESS, gifwin_view_press},
    });
    return table;
}

int _ui_gifwin_create(db_handle parent, db_handle window, const char*)
{
    return create_view_with_input(parent, window, &gifwin_handlers(), _ui_window_modify_notify);
}

// Nothing to renew here: gifwin_paint reads BackgroundColor afresh each time it runs.
int gifwin_refresh_nothing(db_handle)
{
    return 0;
}

// The GifWindow's platform row.
struct gifwin_row {
    // May be null, as in the first row, so gifwin_resize tests it before calling.
    KrnCreatePlatformFn* create;
    KrnAttrFn* modify_notify;
    KrnInstFn* destroy;
    KrnRectFn* set_geometry;
    KrnInstFn* refresh_colors;
};

// Picked by the system-dependent row number. The first row is empty, the next three refuse every
// call, and the last one is the working view-based level.
constexpr gifwin_row s_gifwin_rows[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {btn_refuse_create, btn_refuse_attr, refuse_component, btn_refuse_rect, refuse_component},
    {btn_refuse_create, btn_refuse_attr, refuse_component, btn_refuse_rect, refuse_component},
    {btn_refuse_create, btn_refuse_attr, refuse_component, btn_refuse_rect, refuse_component},
    {_ui_gifwin_create, _ui_window_modify_notify, destroy_view, _ui_checkbtn_set_geometry, gifwin_refresh_nothing},
};

const gifwin_row& gifwin_platform()
{
    return comp::row_for(s_gifwin_rows, _ui_get_sysdep_row());
}

int gifwin_platform_notify(db_handle window, int32_t attribute)
{
    return comp::call_row_slot(gifwin_platform().modify_notify, window, attribute);
}

// ---- Methods ----------------------------------------------------------------------------------

int gifwin_create_instance(db_handle, db_handle window, const char*)
{
    (void)_ui_style_update_component_style_id(window);
    static constexpr int32_t cursors[] = {ATTR_CURSOR};
    static constexpr int32_t images[] = {ATTR_GIF_IMAGE};
    // The style id is brought up to date before this, because gifwin_set_border reads it. A failed
    // load does not stop the border from being set; the failure is returned afterwards.
    const int result = load_images(window, cursors, count_of(cursors), images, count_of(images));
    gifwin_set_border(window);
    return result;
}

// Each dimension is settled on its own, in this order: Width or Height, then GifWidth or GifHeight
// plus the border, then the measured image plus the border. If none gives a value, the size stays
// at zero or below.
int gifwin_get_size(db_handle window, ui_size* natural, ui_size* minimum)
{
    const margins border = gifwin_border(window);
    // GifWidth and GifHeight size the image area, inside the border: a
    // size asked again (once they hold the image's size) stays the same.
    ui_size size = {int_or(window, ATTR_WIDTH, -1), int_or(window, ATTR_HEIGHT, -1)};
    if (const int32_t gif = int_or(window, ATTR_GIF_WIDTH, -1); size.width <= 0 && gif > 0)
        size.width = gif + border.left + border.right;
    if (const int32_t gif = int_or(window, ATTR_GIF_HEIGHT, -1); size.height <= 0 && gif > 0)
        size.height = gif + border.top + border.bottom;
    ui_image_draw_rec record{};
    // The image is measured only while a dimension is still open. Its size is stored without the
    // border: a 100 wide image with borders of 2 gives 104 and GifWidth 100, and the next call
    // computes 100 + 2 + 2 = 104 again.
    if ((size.width <= 0 || size.height <= 0) && gifwin_image_size(window, &record)) {
        if (size.width <= 0) {
            size.width = record.width;
            (void)_ui_attr_modify_int(window, ATTR_GIF_WIDTH, record.width);
            // A negative measurement is passed on as it is; adding the border could turn it into a
            // small size that looks real.
            if (record.width >= 0)
                size.width += border.left + border.right;
        }
        if (size.height <= 0) {
            size.height = record.height;
            (void)_ui_attr_modify_int(window, ATTR_GIF_HEIGHT, record.height);
            if (record.height >= 0)
                size.height += border.top + border.bottom;
        }
    }
    ui_size least = {int_or(window, ATTR_MIN_WIDTH, -1), int_or(window, ATTR_MIN_HEIGHT, -1)};
    // MinWidth counts as the outer width, while GifMinWidth excludes the border. A GifMinWidth of
    // 0 asks for the border alone, and a negative one stays negative to mean no minimum.
    if (least.width <= 0) {
        const int32_t gif = int_or(window, ATTR_GIF_MIN_WIDTH, -1);
        least.width = gif >= 0 ? gif + border.left + border.right : gif;
    }
    if (least.height <= 0) {
        const int32_t gif = int_or(window, ATTR_GIF_MIN_HEIGHT, -1);
        least.height = gif >= 0 ? gif + border.top + border.bottom : gif;
    }
    *natural = size;
    *minimum = least;
    return 0;
}

int gifwin_resize(db_handle window, const ui_rect* rectangle)
{
    const gifwin_row& row = gifwin_platform();
    // The platform view is created by the first resize, not by gifwin_create_instance. The result
    // of create is dropped, so the realized state is tested again below; if creation failed,
    // geometry and animation are skipped but Resize still fires.
    if (!is_realized(window) && row.create != nullptr)
        (void)row.create(_ui_krn_get_parent(window), window, db_key_name(window));
    if (is_realized(window)) {
        (void)comp::call_row_slot(row.set_geometry, window, rectangle);
        // A hidden window does not follow its frames; the Visible case of gifwin_post_modify
        // starts them when it is shown.
        if (flag(window, ATTR_VISIBLE))
            gifwin_follow(window, true);
    }
    gifwin_fire(window, UI_ACTION_RESIZE);
    return 0;
}

int gifwin_pre_modify(db_handle window, int32_t attribute, const void*, int32_t)
{
    // Runs before the new name is stored, because following is stopped by the name GifImage holds.
    // Afterwards the old image could no longer be found and its callback would stay registered.
    if (attribute == ATTR_GIF_IMAGE && flag(window, ATTR_VISIBLE) && is_realized(window))
        gifwin_follow(window, false);
    return 0;
}

int gifwin_post_modify(db_handle window, int32_t attribute)
{
    switch (attribute) {
    case ATTR_VISIBLE:
        if (!is_managed(window))
            return 0;
        if (!flag(window, ATTR_VISIBLE))
            gifwin_follow(window, false);
        else if (is_realized(window))
            gifwin_follow(window, true);
        // Visible and Mapped work as a pair: a change of one matters to the parent's layout only
        // while the other is off. With Mapped on, hiding the window leaves the layout alone. Only
        // -1 from the parent is passed on as failure.
        if (!flag(window, ATTR_MAPPED))
            return _ui_krn_child_resized_notify(window) == -1 ? -1 : 0;
        return 0;
    case ATTR_MAPPED:
        if (is_managed(window) && !flag(window, ATTR_VISIBLE))
            return _ui_krn_child_resized_notify(window) == -1 ? -1 : 0;
        return 0;
    case ATTR_DECORATED:
        if (is_managed(window))
            gifwin_set_border(window);
        return 0;
    case ATTR_GIF_IMAGE:
        if (is_realized(window)) {
            // The second half of the change gifwin_pre_modify began: it follows the image now
            // named and repaints at once without waiting for a frame.
            gifwin_follow(window, true);
            (void)_ui_component_redraw(window, comp::single_view(window), 1);
        }
        return 0;
    default:
        return 0;
    }
}

int gifwin_modify(db_handle window, int32_t attribute, const void* value, int32_t count)
{
    // The generic modify is given this kind's three hooks: one before the change, one after it,
    // and one that carries the attribute to the platform level.
    return _ui_genclass_modify(window, attribute, value, count, nullptr, gifwin_pre_modify, gifwin_post_modify,
                               gifwin_platform_notify);
}

int gifwin_unrealize(db_handle window)
{
    if (!is_realized(window))
        return 0;
    // Following stops before the view is destroyed, since a late frame callback would ask for a
    // redraw of a view that is gone. An unrealized window returns early, so calling this twice
    // does no harm.
    gifwin_follow(window, false);
    return comp::drop_platform_level(window, gifwin_platform().destroy);
}

int gifwin_destroy(db_handle window)
{
    (void)gifwin_unrealize(window);
    static constexpr int32_t images[] = {ATTR_CURSOR, ATTR_GIF_IMAGE};
    // The images go after the view that shows them and before the window's own record, because
    // they are destroyed by the names its attributes hold.
    btn_destroy_images(window, images, count_of(images));
    return _ui_genclass_destroy(window);
}

int gifwin_refresh_colors(db_handle window, int32_t flags)
{
    // Either skipped bit is enough: flags 0x5 contain 0x4 and return at once, while 0x1 goes on to
    // the platform row.
    if ((flags & REFRESH_SKIPPED) != 0 || !is_realized(window))
        return 0;
    return comp::call_row_slot(gifwin_platform().refresh_colors, window);
}

int gifwin_draw_foreground(db_handle window, ui_gfx* gfx, const ui_rect* area)
{
    // Paints into the caller's context and rectangle, so it needs no view of its own.
    gifwin_paint(window, *area, gfx, false);
    return 0;
}

} // namespace

int _ui_gifwin_get_methods(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods* setup_methods,
                           ui_krn_inst_methods* methods)
{
    static const comp::class_record record = {
        .defaults = s_gifwin_class_defaults.data(),
        .application_attrs = s_gifwin_appl_attrs,
    };
    // Registration comes first: when it fails, the method tables are left untouched.
    if (comp::register_class_record("_ui_gifwin_get_methods", class_key, record) != 0)
        return -1;
    // create_platform only prepares images and border here; the platform view itself waits for
    // resize.
    setup_methods->create_platform = gifwin_create_instance;
    methods->modify = gifwin_modify;
    methods->destroy = gifwin_destroy;
    methods->refresh_colors_flags = gifwin_refresh_colors;
    methods->resize = gifwin_resize;
    methods->get_size = gifwin_get_size;
    methods->unrealize = gifwin_unrealize;
    methods->draw_foreground = gifwin_draw_foreground;
    return 0;
}
