// This module implements the DrawingArea component as the kernel sees it:
// the registration of its attributes, defaults, operations and trail
// actions, the operations that do not draw, inquire and modify, the size
// it asks of its parent and its resize, its part in the menu-navigation
// protocol, its trail data and its life from set-up to destruction. Also
// the class cursors of the hosts, which NakedWindow shares.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "ui/components/viewers/drawarea.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/viewers/internal/drawarea_internal.h"
#include "ui/components/viewers/internal/freepos_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_keyproc.h"
#include "ui/platform/plat_view.h"
#include "ui/trails/trl_family.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace drawarea;

namespace drawarea_model {
namespace {

// Ids that drawarea_do_operation answers itself. The four menu ids are both received from a parent
// and sent on to the selected child through _ui_krn_class_do_voperation, so their values and slot
// layouts have to agree on both sides.
enum : int32_t {
    OP_CAPTURE_SYSDEP_IMAGE = 2027,
    OP_GET_STRING_BASELINE = 2220,
    OP_CAPTURE_IMAGE = 2285,
    // The menu-navigation protocol.
    OP_MENU_HIGHLIGHT = 2014,
    OP_MENU_KEY = 2016,
    OP_MENU_PRESS = 2023,
    OP_MENU_MNEMONIC = 2196,
};

// Compared in menu_key with bits 16 to 23 of a key code, not with the character in its low bits.
enum : int32_t { KEY_ESC = 1 };
constexpr int32_t FORCED = 1;

// State the class keeps for itself. The canvas size is the content without margins in device
// pixels, while _DrawingWidth and _DrawingHeight hold the same content unscaled; scale_size and
// unscale go from one to the other, so the two pairs must not be mixed in a calculation.
const ui_krn_private_attr s_area_private_attrs[] = {
    {ATTR_EMPTY, "_DrawingAreaEmpty"},
    {ATTR_CANVAS_WIDTH, "_DrawingAreaWidth"},
    {ATTR_CANVAS_HEIGHT, "_DrawingAreaHeight"},
    {ATTR_CONTEXT, "_DrawingAreaContext"},
    {ATTR_BUFFER, "_DrawingAreaBuffer"},
    {ATTR_BUFFER_CONTEXT, "_DrawingAreaBufferContext"},
    {UI_ATTR_LIST_END, nullptr},
};

// A -1 in a size or a minimum means that none is set, and a -1 in ATTR_MENU_SELECTION that no
// child is selected. Texts and the font size are stored as pointers in the integer value, so what
// they point to has to outlive the table.
const auto s_area_class_defaults = comp::after_placement_defaults({
    {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1},
    {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1}, {ATTR_VISIBLE, 1}, {ATTR_MAPPED, 0},
    {ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)}, {ATTR_FOREGROUND, 21}, {ATTR_BACKGROUND, 22},
    {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DRAG_SITE, 0}, {ATTR_VALID_DROP_TYPES, 0},
    {ATTR_DRAG_CURSOR, text_default("UI drag move cursor image")}, {ATTR_ILLEGAL_DRAG_CURSOR, text_default("UI illegal cursor image")},
    {ATTR_DRAWING_WIDTH, 100}, {ATTR_DRAWING_HEIGHT, 100}, {ATTR_DRAWING_MIN_WIDTH, -1},
    {ATTR_DRAWING_MIN_HEIGHT, -1}, {ATTR_DOUBLE_BUFFERED, 1}, {ATTR_CLIP_CHILDREN, 1}, {ATTR_FG_COLOR, -1},
    {ATTR_BG_COLOR, -1}, {ATTR_LINE_STYLE, 0}, {ATTR_LINE_WIDTH, 1}, {ATTR_DRAWING_MODE, 0}, {ATTR_FILL_MODE, 0},
    {ATTR_ARC_DIRECTION, 0}, {ATTR_ARC_FILL_MODE, 0}, {ATTR_POLYGON_FILL_MODE, 0}, {ATTR_TRACKING, 0},
    {ATTR_REDRAW, 1}, {ATTR_KEYBOARD_INPUT, 0}, {ATTR_DECORATED, 1}, {ATTR_SHADOW_STYLE, 0},
    {ATTR_ALLOW_MOUSE_WHEEL, 1}, {ATTR_TOKEN_START, '<'}, {ATTR_TOKEN_END, '>'}, {ATTR_SYMBOL_NAMES, 0},
    {ATTR_SYMBOL_IMAGES, 0}, {ATTR_IMAGES, 0}, {ATTR_MENU_SELECTION, -1},
    {ATTR_HIGH_DPI_ENABLED, 0}, {ATTR_USE_ATTACHMENTS, 0}, {ATTR_USE_OFFSETS, 0}, {ATTR_SIZE_BY_CONTENTS, 0},
    {ATTR_CURSOR, text_default("")}, {ATTR_STYLE, text_default("")}, {ATTR_STYLE_AWARE, 0}, {ATTR_FONT_CLASS, 0},
    {ATTR_FONT_NAME, text_default("")}, {ATTR_FONT_STYLE, 0}, {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)},
    {ATTR_RICH_TEXT, 0}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_USER_DATA, 0}, {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")},
    {ATTR_WIDTH_GROUP, 0}, {ATTR_HEIGHT_GROUP, 0}, {ATTR_KEY_PRESSED, 0}, {ATTR_LAST_KEY_PRESSED, 0},
    {ATTR_HIGHLIGHT, 0}, {ATTR_STYLE_ID, 0}, {ATTR_CURSOR_POS, 0}, {ATTR_DRAG_ITEM, text_default("")},
    {ATTR_LAST_ENTERED_ITEM, text_default("")}, {ATTR_RECTANGLE, 0}, {ATTR_NAKED_WINDOW, 0}, {ATTR_CLASS_PARTS, 0},
    {ATTR_EMPTY, 0}, {ATTR_CANVAS_WIDTH, 0}, {ATTR_CANVAS_HEIGHT, 0}, {ATTR_CONTEXT, 0}, {ATTR_BUFFER, 0},
    {ATTR_BUFFER_CONTEXT, 0},
    {UI_ATTR_END, 0},
});

// The attributes registered as open to the application. ATTR_MENU_SELECTION has a default but is
// not listed: a program reaches it by name through ATTR_LAST_ENTERED_ITEM, which drawarea_inquire
// and drawarea_modify translate to and from a child position.
const int32_t s_area_appl_attrs[] = {
    ATTR_WIDTH_GROUP,       ATTR_HEIGHT_GROUP,      ATTR_HELP_TEXT,        ATTR_MOUSE_INPUT,
    ATTR_SENSITIVE,         ATTR_VISIBLE,           ATTR_CURSOR,           ATTR_STYLE,
    ATTR_STYLE_AWARE,       ATTR_FONT_CLASS,        ATTR_FONT_NAME,        ATTR_FONT_STYLE,
    ATTR_FONT_SIZE,         ATTR_RICH_TEXT,         ATTR_FOREGROUND,       ATTR_BACKGROUND,
    ATTR_MODAL_OVERRIDE,    ATTR_USER_DATA,         ATTR_VALID_DRAG_SITE,  ATTR_VALID_DROP_SITE,
    ATTR_VALID_DROP_TYPES,  ATTR_DRAG_CURSOR,       ATTR_ILLEGAL_DRAG_CURSOR, ATTR_DRAG_ITEM,
    ATTR_RECTANGLE,         ATTR_LAST_ENTERED_ITEM, ATTR_KEY_PRESSED,      ATTR_DRAWING_WIDTH,
    ATTR_DRAWING_HEIGHT,    ATTR_DRAWING_MIN_WIDTH, ATTR_DRAWING_MIN_HEIGHT, ATTR_DOUBLE_BUFFERED,
    ATTR_CLIP_CHILDREN,     ATTR_FG_COLOR,          ATTR_BG_COLOR,         ATTR_LINE_STYLE,
    ATTR_LINE_WIDTH,        ATTR_DRAWING_MODE,      ATTR_FILL_MODE,        ATTR_ARC_DIRECTION,
    ATTR_ARC_FILL_MODE,     ATTR_POLYGON_FILL_MODE, ATTR_TRACKING,         ATTR_REDRAW,
    ATTR_IMAGES,            ATTR_KEYBOARD_INPUT,    ATTR_DECORATED,        ATTR_SHADOW_STYLE,
    ATTR_MAPPED,            ATTR_ALLOW_MOUSE_WHEEL, ATTR_SYMBOL_NAMES,     ATTR_SYMBOL_IMAGES,
    ATTR_TOKEN_START,       ATTR_TOKEN_END,         ATTR_USE_ATTACHMENTS,  ATTR_USE_OFFSETS,
    ATTR_SIZE_BY_CONTENTS,  ATTR_HIGH_DPI_ENABLED,  ATTR_NAKED_WINDOW,
};
// The count guards against an entry lost or doubled by accident, so a deliberate change to the
// list has to change the number as well.
static_assert(std::size(s_area_appl_attrs) == 59);

// The operations registered for the class. The menu ids and OP_REPLAY_ACTION are absent although
// drawarea_do_operation answers them, so a missing entry here does not mean an id goes unhandled.
const int32_t s_area_operations[] = {
    2055, 2056, 2057, 2058, 2059, 2060, 2144, 2061, 2062, 2063, 2064, 2259, 2128, 2129, 2065, 2066,
    2067, 2068, 2069, 2070, 2263, 2264, 2071, 2072, 2207, 2208, 2209, 2210, 2211, 2212,
    OP_CAPTURE_SYSDEP_IMAGE, OP_CAPTURE_IMAGE, OP_GET_IMAGE_SIZE, OP_GET_STRING_SIZE, OP_GET_STRING_BASELINE,
    OP_GET_CURSOR_POS, OP_GET_KEY_PRESSED, OP_SET_FONT, OP_ADD_COMPONENT, OP_DELETE_COMPONENT,
    OP_REPARENT_COMPONENT, OP_SET_COMPONENT_MIN_SIZE, OP_GET_CONTENT_SIZE, OP_GET_CONTENT_MIN_SIZE,
    OP_SET_CONTENT_SIZE, OP_SET_CONTENT_MIN_SIZE,
};
static_assert(std::size(s_area_operations) == 46);

// What a trail line of these actions carries is decided in drawarea_write_trail_data: the key for
// UI_ACTION_KEY, the pointer position for the pointer actions and exit, and whatever the
// superclass writes for focus and grab removal.
const int32_t s_area_trail_actions[] = {
    UI_ACTION_FOCUS_IN,        UI_ACTION_FOCUS_OUT,       UI_ACTION_KEY,             UI_ACTION_MOVE,
    UI_ACTION_ENTER,           UI_ACTION_EXIT,            UI_ACTION_L_BUTTON_ARM,    UI_ACTION_L_BUTTON_DISARM,
    UI_ACTION_L_BUTTON_ACTIVATE, UI_ACTION_L_BUTTON_DBL_CLK, UI_ACTION_M_BUTTON_ARM,  UI_ACTION_M_BUTTON_DISARM,
    UI_ACTION_M_BUTTON_ACTIVATE, UI_ACTION_M_BUTTON_DBL_CLK, UI_ACTION_R_BUTTON_ARM,  UI_ACTION_R_BUTTON_DISARM,
    UI_ACTION_R_BUTTON_ACTIVATE, UI_ACTION_R_BUTTON_DBL_CLK, UI_ACTION_WHEEL,         UI_ACTION_GRAB_REMOVED,
};

// The superclass methods the kind still calls, saved at registration.
struct area_saved_methods {
    // Fallback for the ids that no part of drawarea_do_operation takes, and for replaying actions
    // that are neither a drag nor a pointer action.
    KrnOperationFn* do_operation;
    KrnActionFn* write_trail_data;
    KrnReadTrailFn* read_trail_data;
    // Used when the area has neither a buffer to copy from nor a background colour of its own.
    KrnDrawBackgroundFn* parent_draw_background;
};
area_saved_methods& area_superclass()
{
    // One record for the whole class. It starts zeroed and is filled in _ui_drawarea_get_methods,
    // which is why callers test each pointer before they use it.
    static area_saved_methods saved{};
    return saved;
}

// ---- The host kind --------------------------------------------------------------------------

ui_size area_content_size(db_handle area)
{
    // Zero in both directions until drawarea_get_size or drawarea_resize has stored a canvas.
    return {int_or(area, ATTR_CANVAS_WIDTH, 0), int_or(area, ATTR_CANVAS_HEIGHT, 0)};
}

int host_realize(db_handle area)
{
    return realize_on_demand(area, true);
}

// Describes this class to the shared freepos code: names for its messages, plus the slots through
// which it reads the content size and reaches the platform. It is also the template argument of
// hosting_slots in _ui_drawarea_get_methods, so it needs static storage and cannot become a local
// or be built at run time.
const freepos::host_kind s_area_kind = {
    .name = "DrawingArea",
    .operation_caller = "drawarea_do_operation",
    .inquire_caller = "drawarea_inquire",
    .destroy_caller = "drawarea_destroy_child",
    .reparent_caller = "drawarea_reparent_component",
    .content_size = area_content_size,
    .every_child_nursery = nullptr,
    .realize = host_realize,
    .create_nursery = freepos::row_create_nursery<area_platform>,
    .drop_nursery = freepos::row_drop_nursery<area_platform>,
    .place_view = freepos::row_place_view<area_platform>,
    .defers_changes = false,
    .reparent_placement_first = false,
};

// ---- Sizes -----------------------------------------------------------------------------------

// The outer size the area asks for; a negative value keeps _Width or _Height.
void request_outer_size(db_handle area, int32_t width, int32_t height)
{
    // The outer width takes over from the content width as the size being asked for, so
    // _DrawingWidth is reset to -1. It gets a real value again when drawarea_resize stores the
    // canvas that results.
    if (width >= 0) {
        (void)_ui_attr_modify_int(area, ATTR_WIDTH, width);
        (void)_ui_attr_modify_int(area, ATTR_INIT_WIDTH, width);
        (void)_ui_attr_modify_int(area, ATTR_DRAWING_WIDTH, -1);
    }
    if (height >= 0) {
        (void)_ui_attr_modify_int(area, ATTR_HEIGHT, height);
        (void)_ui_attr_modify_int(area, ATTR_INIT_HEIGHT, height);
        (void)_ui_attr_modify_int(area, ATTR_DRAWING_HEIGHT, -1);
    }
    // Noted before the parent is notified, because the notification can lead to a different size
    // being written to the area.
    const ui_size wanted = {width >= 0 ? width : int_or(area, ATTR_WIDTH, 0),
                            height >= 0 ? height : int_or(area, ATTR_HEIGHT, 0)};
    (void)_ui_krn_child_resized_notify(area);
    // If the attributes still hold the wanted size, nobody has settled on another one and the
    // resize is carried out here. If the size was changed during the notification, that size
    // stands and is not overridden.
    if (int_or(area, ATTR_WIDTH, -1) == wanted.width && int_or(area, ATTR_HEIGHT, -1) == wanted.height)
        (void)_ui_krn_child_resize(area, &wanted);
}

// Stores a new content size and asks for the outer size that goes with it. A negative argument
// keeps the stored value, so drawarea_post_modify can pass CONTENT_KEEP twice to apply what an
// attribute change has already stored.
int area_set_content_size(db_handle area, int32_t width, int32_t height)
{
    // The stored minimum wins over a smaller request: 50 with a minimum of 80 stores 80. With no
    // minimum the other operand is -1 and 50 is stored as given.
    if (width >= 0)
        (void)_ui_attr_modify_int(area, ATTR_DRAWING_WIDTH, std::max(width, int_or(area, ATTR_DRAWING_MIN_WIDTH, -1)));
    if (height >= 0)
        (void)_ui_attr_modify_int(area, ATTR_DRAWING_HEIGHT,
                                  std::max(height, int_or(area, ATTR_DRAWING_MIN_HEIGHT, -1)));
    // Before the area is managed there is no size to negotiate. The values stay stored and
    // drawarea_get_size reads them when it is asked for the natural size.
    if (!is_managed(area))
        return 0;
    const int32_t stored_width = int_or(area, ATTR_DRAWING_WIDTH, -1);
    const int32_t stored_height = int_or(area, ATTR_DRAWING_HEIGHT, -1);
    // The stored size is unscaled and the canvas is in device pixels, so it is scaled before the
    // two are compared.
    const int32_t scaled_width = stored_width >= 0 ? scale_size(area, stored_width) : -1;
    const int32_t scaled_height = stored_height >= 0 ? scale_size(area, stored_height) : -1;
    const bool width_differs = scaled_width >= 0 && scaled_width != int_or(area, ATTR_CANVAS_WIDTH, 0);
    const bool height_differs = scaled_height >= 0 && scaled_height != int_or(area, ATTR_CANVAS_HEIGHT, 0);
    // A canvas that already has the requested size ends the call here, without troubling the
    // parent or replacing the buffer.
    if (!width_differs && !height_differs)
        return 0;
    const margins m = area_margins_of(area);
    // Once one side differs, both known sides are asked for, with the margins added. With a scale
    // of one, a canvas of 100 by 100, a stored size of 150 by 100 and margins of 1 on each side,
    // the request is 152 by 102.
    request_outer_size(area, scaled_width >= 0 ? scaled_width + m.left + m.right : -1,
                       scaled_height >= 0 ? scaled_height + m.top + m.bottom : -1);
    return 0;
}

// Stores the content minimum unscaled and derives from it the outer minimum, which is in device
// pixels and includes the margins. As in area_set_content_size, negative arguments keep what is
// stored.
int area_set_content_min_size(db_handle area, int32_t width, int32_t height)
{
    if (width >= 0)
        (void)_ui_attr_modify_int(area, ATTR_DRAWING_MIN_WIDTH, width);
    if (height >= 0)
        (void)_ui_attr_modify_int(area, ATTR_DRAWING_MIN_HEIGHT, height);
    if (!is_managed(area))
        return 0;
    const margins m = area_margins_of(area);
    const int32_t content_width = int_or(area, ATTR_DRAWING_MIN_WIDTH, -1);
    const int32_t content_height = int_or(area, ATTR_DRAWING_MIN_HEIGHT, -1);
    // With a scale of one, a content minimum of 120 and margins of 1 on each side give an outer
    // minimum of 122. Without a content minimum the result is -1, which the tests below skip.
    const int32_t min_width = content_width >= 0 ? scale_size(area, content_width) + m.left + m.right : -1;
    const int32_t min_height = content_height >= 0 ? scale_size(area, content_height) + m.top + m.bottom : -1;
    if (min_width >= 0 && min_width != int_or(area, ATTR_MIN_WIDTH, -1))
        (void)_ui_attr_modify_int(area, ATTR_MIN_WIDTH, min_width);
    if (min_height >= 0 && min_height != int_or(area, ATTR_MIN_HEIGHT, -1))
        (void)_ui_attr_modify_int(area, ATTR_MIN_HEIGHT, min_height);
    // Just the side that is below its minimum is enlarged: an outer width of 100 against a minimum
    // of 122 asks for 122 and leaves the height alone. When both sides are large enough, the
    // parent is told of the new minimum and the size stays.
    const bool narrow = min_width >= 0 && int_or(area, ATTR_WIDTH, 0) < min_width;
    const bool low = min_height >= 0 && int_or(area, ATTR_HEIGHT, 0) < min_height;
    if (narrow || low)
        request_outer_size(area, narrow ? min_width : -1, low ? min_height : -1);
    else
        (void)_ui_krn_child_min_resized(area);
    return 0;
}

// Works out the natural and the smallest outer size. It is not a pure query: it also overwrites
// the canvas size with the scaled content size.
int drawarea_get_size(db_handle area, ui_size* natural, ui_size* minimum)
{
    ui_size preferred = {scale_size(area, int_or(area, ATTR_DRAWING_WIDTH, 100)),
                         scale_size(area, int_or(area, ATTR_DRAWING_HEIGHT, 100))};
    const int32_t min_content_width = int_or(area, ATTR_DRAWING_MIN_WIDTH, -1);
    const int32_t min_content_height = int_or(area, ATTR_DRAWING_MIN_HEIGHT, -1);
    ui_size least = {min_content_width >= 0 ? scale_size(area, min_content_width) : -1,
                     min_content_height >= 0 ? scale_size(area, min_content_height) : -1};
    (void)_ui_attr_modify_int(area, ATTR_CANVAS_WIDTH, preferred.width);
    (void)_ui_attr_modify_int(area, ATTR_CANVAS_HEIGHT, preferred.height);
    // The canvas was stored just above, before the children are counted, so room added for them
    // shows in the sizes reported to the parent and not in the stored canvas. The canvas catches
    // up in drawarea_resize.
    freepos::grow_to_children(area, &preferred, &least);
    const margins m = area_margins_of(area);
    preferred.width += m.left + m.right;
    preferred.height += m.top + m.bottom;
    // By default the area may not shrink below its natural size. A content minimum loosens that,
    // as does being attached on both opposite sides, which leaves one pixel of content. With
    // margins of 2 and 2, a minimum of 50 gives 54, and attachment on both sides without a minimum
    // gives 5.
    ui_size smallest = preferred;
    if (least.width > 0)
        smallest.width = m.left + m.right + least.width;
    else if (flag(area, ATTR_ATTACH_LEFT) && flag(area, ATTR_ATTACH_RIGHT))
        smallest.width = m.left + m.right + 1;
    if (least.height > 0)
        smallest.height = m.top + m.bottom + least.height;
    else if (flag(area, ATTR_ATTACH_TOP) && flag(area, ATTR_ATTACH_BOTTOM))
        smallest.height = m.top + m.bottom + 1;
    // Either result may be left out by passing null.
    if (natural != nullptr)
        *natural = preferred;
    if (minimum != nullptr)
        *minimum = smallest;
    return 0;
}

// Takes the outer size the parent has given and brings the canvas, the platform views, the buffer
// and the children in line with it. The order matters: sizes are stored first, then views and
// buffer follow, then the resize action fires, and the children are placed last.
int drawarea_resize(db_handle area, const ui_rect* rectangle)
{
    const margins m = area_margins_of(area);
    // A rectangle smaller than the margins gives an empty canvas, not a negative one.
    const int32_t width = std::max(0, rectangle->width - m.left - m.right);
    const int32_t height = std::max(0, rectangle->height - m.top - m.bottom);
    const int32_t old_width = int_or(area, ATTR_CANVAS_WIDTH, 0);
    const int32_t old_height = int_or(area, ATTR_CANVAS_HEIGHT, 0);
    // Both comparisons are made before the canvas attributes are overwritten below, since
    // afterwards the old size is gone.
    const bool changed = width != old_width || height != old_height;
    const bool taller = height > old_height;
    (void)_ui_attr_modify_int(area, ATTR_CANVAS_WIDTH, width);
    (void)_ui_attr_modify_int(area, ATTR_CANVAS_HEIGHT, height);
    (void)_ui_attr_modify_int(area, ATTR_DRAWING_WIDTH, unscale(area, width));
    (void)_ui_attr_modify_int(area, ATTR_DRAWING_HEIGHT, unscale(area, height));
    // Comes after the new canvas size has been stored, because area_content_size, the slot this
    // layout code is handed, reads it from there.
    if (flag(area, ATTR_USE_ATTACHMENTS))
        freepos::attachment_layout(s_area_kind, area);
    // Kept so that an area realized by this very call gets its buffer made below even if its size
    // has not changed.
    const bool was_realized = is_realized(area);
    if (!was_realized)
        (void)realize_on_demand(area, false);
    if (is_realized(area)) {
        // The canvas sits inside the area, so its origin is the left and top margin and not the
        // position in the parent.
        const ui_rect canvas = {m.left, m.top, width, height};
        if (area_platform().set_geometry != nullptr)
            (void)area_platform().set_geometry(area, rectangle, &canvas);
        // A buffer has a fixed size, so a changed canvas needs a new one. The old one is dropped
        // first, and its picture is not carried over here.
        if (flag(area, ATTR_DOUBLE_BUFFERED) && (!has_buffer(area) || changed || !was_realized)) {
            drop_buffer(area);
            (void)create_buffer(area, true);
        }
    }
    // Children still without a place are tried again when the canvas has grown in height; a gain
    // in width alone does not start this.
    if (taller)
        freepos::place_unplaced_children(s_area_kind, area);
    // Fired after the new size and buffer are in place, so that a callback which asks for the size
    // or draws works with the new ones.
    if (changed)
        (void)_ui_krn_process_action(area, UI_ACTION_RESIZE);
    // Runs even when the size is unchanged, and after the resize callback, so positions the
    // callback has altered are taken into account.
    freepos::place_children(s_area_kind, area);
    return 0;
}

// ---- Operations that do not draw ---------------------------------------------------------------

// The rectangle of a capture in device pixels, clipped to the content: false
// when it has no size or starts outside.
bool capture_rect(db_handle area, const ui_rect* asked, ui_rect* out)
{
    // A null rectangle is refused like an empty one; it does not stand for the whole content.
    if (asked == nullptr || asked->width <= 0 || asked->height <= 0)
        return false;
    const int32_t width = int_or(area, ATTR_DRAWING_WIDTH, 0);
    const int32_t height = int_or(area, ATTR_DRAWING_HEIGHT, 0);
    if (asked->x < 0 || asked->y < 0 || asked->x >= width || asked->y >= height)
        return false;
    // The first clipping is in unscaled units. In a content of 100 by 80, a request at 90, 10 for
    // 30 by 30 becomes 10 by 30.
    ui_rect r = {asked->x, asked->y, std::min(asked->width, width - asked->x), std::min(asked->height, height - asked->y)};
    r = {scale_position(area, r.x), scale_position(area, r.y), scale_size(area, r.width), scale_size(area, r.height)};
    // Clipped once more in device pixels, because position and size are scaled separately and
    // rounding may carry their sum past the canvas edge.
    r.width = std::min(r.width, int_or(area, ATTR_CANVAS_WIDTH, 0) - r.x);
    r.height = std::min(r.height, int_or(area, ATTR_CANVAS_HEIGHT, 0) - r.y);
    if (r.width <= 0 || r.height <= 0)
        return false;
    *out = r;
    return true;
}

// A new bitmap of the buffer's part under the rectangle; null on failure.
ui_gfx_bitmap capture_bitmap(db_handle area, const ui_rect* asked)
{
    ui_rect rect{};
    // The tests run from left to right, and the rectangle is filled in by the last one. An area
    // without a buffer gives no picture, since the pixels are taken from the buffer and not from
    // the screen.
    if (!is_managed(area) || realize_on_demand(area, false) == -1 || !has_buffer(area) || !capture_rect(area, asked, &rect))
        return nullptr;
    const host_parts* parts = area_parts_of(area);
    ui_gfx window{};
    if (parts == nullptr || _ui_open_view_gfx(parts->base.second_view, 0, &window) != 0)
        return nullptr;
    // Starts zeroed because it is closed at the end whether or not it could be opened.
    ui_gfx copy{};
    ui_gfx_bitmap bitmap = nullptr;
    if (_ui_gfx_open_offscreen(&window, rect.width, rect.height, &copy) == 0) {
        const ui_rect source = {rect.x, rect.y, rect.width, rect.height};
        // The offset given to copy_buffer is added to the source position. A part at 30, 20
        // therefore needs -30, -20 to land at 0, 0 in the new bitmap.
        const ui_point to = {-rect.x, -rect.y};
        // The bitmap is detached before the off-screen context is closed, and from then on it
        // belongs to the caller.
        if (copy_buffer(area, &source, &to, &copy) == 0)
            bitmap = _ui_gfx_detach_bitmap(&copy);
    }
    (void)_ui_gfx_close_memory(&copy);
    (void)_ui_gfx_close(&window);
    return bitmap;
}

// Hands the bitmap itself to the caller, who then owns it. On failure the output is left as it
// was.
int capture_sysdep_image(db_handle area, const ui_attr_slot* a)
{
    auto* out = out_arg<ui_gfx_bitmap>(a[1]);
    if (out == nullptr)
        return -1;
    ui_gfx_bitmap bitmap = capture_bitmap(area, out_arg<const ui_rect>(a[0]));
    if (bitmap == nullptr)
        return -1;
    *out = bitmap;
    return 0;
}

// Turns the capture into image data in the caller's record. The bitmap is a mere intermediate
// here, so it is deleted whether or not the conversion succeeds.
int capture_image(db_handle area, const ui_attr_slot* a)
{
    auto* info = out_arg<ui_image_info>(a[1]);
    if (info == nullptr)
        return -1;
    ui_gfx_bitmap bitmap = capture_bitmap(area, out_arg<const ui_rect>(a[0]));
    if (bitmap == nullptr)
        return -1;
    const int result = _ui_krn_image_capture(bitmap, 0, info);
    (void)_ui_gfx_bitmap_delete(&bitmap);
    return result == 0 ? 0 : -1;
}

int get_image_size(db_handle area, const ui_attr_slot* a)
{
    const char* name = text_arg(a[0]);
    auto* out = out_arg<ui_size>(a[1]);
    if (name == nullptr || name[0] == 0 || out == nullptr)
        return -1;
    // The image has to be loaded before its size can be asked for by name. The search id is that
    // of the area, so the name is resolved as it would be for the area's own images.
    if (_ui_image_load(name, _ui_krn_get_res_search_id(area)) != 0)
        return -1;
    ui_image_draw_rec record{};
    record.ref = {DB_HANDLE_ERROR, name};
    record.hot_x = record.hot_y = -1;
    if (_ui_img_ref_get_unscaled_size(&record) != 0)
        return -1;
    *out = {record.width, record.height};
    return 0;
}

// Measures a text in the area's font and gives the size in unscaled units, the same units as the
// content size.
int get_string_size(db_handle area, const ui_attr_slot* a)
{
    const auto* text = out_arg<const char16_t>(a[0]);
    auto* out = out_arg<ui_size>(a[1]);
    if (text == nullptr || out == nullptr)
        return -1;
    // An empty text is answered directly with 0 by 0, without measuring, and counts as success.
    if (text[0] == 0) {
        *out = {0, 0};
        return 0;
    }
    ui_text_format format{};
    (void)_ui_text_get_symbols(area, &format);
    const int32_t rich = int_or(area, ATTR_RICH_TEXT, 0);
    const int32_t flags = rich == 1 ? 32 : rich == 2 ? 256 : 0;
    ui_size size{};
    if (_ui_ftext_measure(text, &format, flags, static_cast<ui_font>(int_or(area, ATTR_FONT, DB_HANDLE_ERROR)), &size) !=
        0)
        return -1;
    *out = {unscale(area, size.width), unscale(area, size.height)};
    return 0;
}

// The baseline is the ascent of the area's font, unscaled. It does not depend on a text, so a[0]
// is not read.
int get_string_baseline(db_handle area, const ui_attr_slot* a)
{
    auto* out = out_arg<int32_t>(a[1]);
    if (out == nullptr)
        return -1;
    *out = unscale(area, _ui_font_get_ascent(static_cast<ui_font>(int_or(area, ATTR_FONT, DB_HANDLE_ERROR))));
    return 0;
}

int get_cursor_pos(db_handle area, const ui_attr_slot* a)
{
    auto* out = out_arg<ui_point>(a[0]);
    if (!is_managed(area) || out == nullptr)
        return -1;
    const int32_t* position = nullptr;
    const int count = holds(area, ATTR_CURSOR_POS) ? _ui_attr_retrieve(area, ATTR_CURSOR_POS, &position) : 0;
    // Anything but exactly two stored numbers counts as no position. That is reported as -1, -1
    // with a successful result, so callers have to test the values and not just the return code.
    if (count != 2 || position == nullptr) {
        *out = {-1, -1};
        return 0;
    }
    *out = {unscale(area, position[0]), unscale(area, position[1])};
    return 0;
}

int get_key_pressed(db_handle area, const ui_attr_slot* a)
{
    auto* out = out_arg<int32_t>(a[0]);
    if (!is_managed(area) || out == nullptr)
        return -1;
    *out = int_or(area, ATTR_KEY_PRESSED, 0);
    return 0;
}

int area_set_font(db_handle area, const ui_attr_slot* a)
{
    double size = 0;
    // The slot carries the bits of a double and not a whole number, so they are copied. A cast
    // would convert the slot's integer value and give a meaningless size.
    std::memcpy(&size, &a[2], sizeof size);
    (void)_ui_font_update_component(area, text_arg(a[0]), static_cast<int32_t>(a[1]), size);
    return 0;
}

// Serves both size queries. Each output may be null and is then skipped; -1 means that no value is
// set.
int content_sizes(db_handle area, const ui_attr_slot* a, bool minimum)
{
    if (auto* width = out_arg<int32_t>(a[0]))
        *width = int_or(area, minimum ? ATTR_DRAWING_MIN_WIDTH : ATTR_DRAWING_WIDTH, -1);
    if (auto* height = out_arg<int32_t>(a[1]))
        *height = int_or(area, minimum ? ATTR_DRAWING_MIN_HEIGHT : ATTR_DRAWING_HEIGHT, -1);
    return 0;
}

// For a drawing area the component's minimum size is that of its content, without margins. Any
// negative number is turned into CONTENT_KEEP.
int area_set_component_min_size(db_handle area, const ui_attr_slot* a)
{
    const auto width = static_cast<int32_t>(a[0]);
    const auto height = static_cast<int32_t>(a[1]);
    return area_set_content_min_size(area, width >= 0 ? width : CONTENT_KEEP, height >= 0 ? height : CONTENT_KEEP);
}

// UI_ACTION_EXIT is not included, so replaying it goes to the superclass. Trail lines do carry a
// position for it, and carries_cursor adds it for that purpose.
bool is_pointer_action(int32_t action)
{
    switch (action) {
    case UI_ACTION_MOVE: case UI_ACTION_ENTER: case UI_ACTION_WHEEL: case UI_ACTION_L_BUTTON_ARM:
    case UI_ACTION_L_BUTTON_DISARM: case UI_ACTION_L_BUTTON_ACTIVATE: case UI_ACTION_L_BUTTON_DBL_CLK:
    case UI_ACTION_M_BUTTON_ARM: case UI_ACTION_M_BUTTON_DISARM: case UI_ACTION_M_BUTTON_ACTIVATE:
    case UI_ACTION_M_BUTTON_DBL_CLK: case UI_ACTION_R_BUTTON_ARM: case UI_ACTION_R_BUTTON_DISARM:
    case UI_ACTION_R_BUTTON_ACTIVATE: case UI_ACTION_R_BUTTON_DBL_CLK:
        return true;
    default:
        return false;
    }
}

// Narrower than is_pointer_action: activations and double clicks are left out, although they too
// come from a button.
bool is_press_or_release(int32_t action)
{
    switch (action) {
    case UI_ACTION_L_BUTTON_ARM: case UI_ACTION_L_BUTTON_DISARM: case UI_ACTION_M_BUTTON_ARM:
    case UI_ACTION_M_BUTTON_DISARM: case UI_ACTION_R_BUTTON_ARM: case UI_ACTION_R_BUTTON_DISARM:
        return true;
    default:
        return false;
    }
}

// Trail playback of a pointer action at the recorded position (_CursorPos).
int area_replay_action(db_handle area, const ui_attr_slot* a, void* raw)
{
    const auto action = static_cast<int32_t>(a[0]);
    if (action == UI_ACTION_DRAG) {
        freepos::replay_drag(area, a);
        return 0;
    }
    // The untouched argument pointer is passed on, because the superclass expects the operation's
    // original slots.
    if (!is_pointer_action(action))
        return area_superclass().do_operation != nullptr ? area_superclass().do_operation(area, OP_REPLAY_ACTION, raw) : -1;
    const margins m = area_margins_of(area);
    // The recorded position is relative to the canvas, so the left and top margins are given as
    // its origin within the area.
    freepos::replay_pointer(area, ui_point{m.left, m.top}, is_press_or_release(action));
    return 0;
}

// ---- The menu-navigation protocol --------------------------------------------------------------

db_handle area_child_at(db_handle area, int32_t index)
{
    if (index < 0)
        return DB_HANDLE_ERROR;
    int32_t i = 0;
    // Positions count the area's subkeys from 0. drawarea_modify stores the selection using
    // freepos::subkey_position, so both have to count in the same way. An index past the last
    // child gives DB_HANDLE_ERROR.
    for (db_handle child = db_first_subkey(area); child != DB_HANDLE_ERROR; child = db_next_subkey(area, child), ++i) {
        if (i == index)
            return child;
    }
    return DB_HANDLE_ERROR;
}

// The selection is stored as a position and looked up on each call. The menu functions call this
// again after firing an action, because the callback may have changed the selection.
db_handle selected_child(db_handle area)
{
    return area_child_at(area, int_or(area, ATTR_MENU_SELECTION, -1));
}

int highlight_child(db_handle child, int32_t on, int32_t x, int32_t y, int32_t press)
{
    int32_t answer = 0;
    // The slots have the layout that menu_highlight reads: on or off, where to put the answer, the
    // position relative to the child, and whether a button is pressed. The answer stays 0 if the
    // child does not write one.
    ui_attr_slot slots[] = {on, reinterpret_cast<intptr_t>(&answer), x, y, press, 0};
    (void)_ui_krn_class_do_voperation(child, OP_MENU_HIGHLIGHT, slots);
    return answer;
}

void set_position_and_fire(db_handle area, int32_t x, int32_t y, int32_t action)
{
    // The position is stored, and a key left from earlier is cleared, before the action fires, so
    // the callback sees a pure pointer event. The callback names the item under the pointer by
    // setting ATTR_LAST_ENTERED_ITEM, which drawarea_modify turns into the selection.
    const int32_t position[] = {x, y};
    (void)_ui_attr_modify(area, ATTR_CURSOR_POS, position, 2);
    (void)_ui_attr_modify_int(area, ATTR_KEY_PRESSED, 0);
    (void)_ui_krn_fire_action_flag(area, action, FORCED);
}

// Answers a parent that moves the menu highlight onto, within or off the area. The action fired
// for the position lets the callback choose a child, and the highlight is then moved from the old
// child to the new one.
int menu_highlight(db_handle area, const ui_attr_slot* a)
{
    auto* out = out_arg<int32_t>(a[1]);
    const db_handle before = selected_child(area);
    if (a[0] == 0) {
        if (before != DB_HANDLE_ERROR)
            (void)highlight_child(before, 0, -1, -1, 0);
        (void)_ui_attr_modify_int(area, ATTR_MENU_SELECTION, -1);
        return 0;
    }
    int32_t x = static_cast<int32_t>(a[2]);
    int32_t y = static_cast<int32_t>(a[3]);
    const auto press = static_cast<int32_t>(a[4]);
    // Turns a position in the area into one on the canvas. With a left margin of 2 and a canvas
    // 100 wide, 101 becomes 99 and is inside, while 102 becomes 100 and is treated as outside,
    // which sets both coordinates to -1.
    if (x >= 0 && y >= 0) {
        const margins m = area_margins_of(area);
        x -= m.left;
        y -= m.top;
        if (x >= int_or(area, ATTR_CANVAS_WIDTH, 0) || y >= int_or(area, ATTR_CANVAS_HEIGHT, 0) || x < 0 || y < 0)
            x = y = -1;
    }
    set_position_and_fire(area, x, y, x < 0 || y < 0 ? UI_ACTION_EXIT : press != 0 ? UI_ACTION_L_BUTTON_ACTIVATE
                                                                                  : UI_ACTION_MOVE);
    // Outside the canvas nothing may stay selected, so this also undoes a selection that the exit
    // callback has made.
    if (x < 0 || y < 0)
        (void)_ui_attr_modify_int(area, ATTR_MENU_SELECTION, -1);
    const db_handle now = selected_child(area);
    // The old child loses its highlight before the new one gets it. If both are the same, this
    // step is skipped, so the child is not switched off and on again while the pointer moves
    // within it.
    if (before != DB_HANDLE_ERROR && now != before)
        (void)highlight_child(before, 0, -1, -1, 0);
    if (now == DB_HANDLE_ERROR) {
        if (out != nullptr)
            *out = 0;
        return 0;
    }
    // The child expects coordinates relative to itself: a pointer at 50 over a child whose X is 40
    // is passed on as 10.
    const int32_t answer =
        highlight_child(now, 1, x - int_or(now, ATTR_X, 0), y - int_or(now, ATTR_Y, 0), press);
    (void)_ui_help_notify(area, HELP_MOTION);
    if (out != nullptr)
        *out = answer;
    return answer;
}

int menu_activate(db_handle area, const ui_attr_slot* a)
{
    const db_handle child = selected_child(area);
    if (child == DB_HANDLE_ERROR)
        return 0;
    ui_attr_slot slots[] = {a[0], 0};
    return _ui_krn_class_do_voperation(child, OP_MENU_ACTIVATE, slots);
}

// Handles a key in three ways: some keys go to the selected child, up and down go to it if it is a
// container, and the rest are offered to the area's own key callback. The function result is 0 in
// each case, and the outcome is written to a[1].
int menu_key(db_handle area, const ui_attr_slot* a)
{
    const auto key_code = static_cast<int32_t>(a[0]);
    auto* out = out_arg<int32_t>(a[1]);
    // The key number is in bits 16 to 23: 0x00010000 gives 1, which is KEY_ESC.
    const int32_t key = (key_code >> 16) & 0xFF;
    const db_handle child = selected_child(area);
    const auto forward = [&](int32_t* answer) {
        ui_attr_slot slots[] = {key_code, reinterpret_cast<intptr_t>(answer), 0};
        return _ui_krn_class_do_voperation(child, OP_MENU_KEY, slots);
    };
    if (key_code != 0 && (key == KEY_ESC || key == KEY_LEFT || key == KEY_RIGHT || key == KEY_ENTER)) {
        // The answer stays 1 when no child is selected or the child does not write one.
        int32_t answer = 1;
        if (child != DB_HANDLE_ERROR)
            (void)forward(&answer);
        if (out != nullptr)
            *out = answer;
        return 0;
    }
    if (key_code != 0 && (key == KEY_UP || key == KEY_DOWN)) {
        int32_t answer = 0;
        const bool container = child != DB_HANDLE_ERROR && _ui_krn_is_container_class(child) == 1;
        if (container)
            (void)forward(&answer);
        // Gives 1 when a container child was asked and answered 0, and otherwise 0. A selected
        // child that is not a container is not asked at all.
        if (out != nullptr)
            *out = container && answer == 0 ? 1 : 0;
        return 0;
    }
    (void)_ui_attr_modify_int(area, ATTR_KEY_PRESSED, key_code);
    (void)_ui_krn_fire_action_flag(area, UI_ACTION_KEY, FORCED);
    // The callback shows that it has used the key by changing ATTR_KEY_PRESSED. If the attribute
    // still holds the same code, the key counts as not taken.
    const bool taken = int_or(area, ATTR_KEY_PRESSED, 0) != key_code;
    // A key that was taken may have moved the selection, so the highlight follows it. There is no
    // pointer involved, hence the position of -1, -1.
    if (taken) {
        const db_handle now = selected_child(area);
        if (child != DB_HANDLE_ERROR && now != child)
            (void)highlight_child(child, 0, -1, -1, 0);
        if (now != DB_HANDLE_ERROR)
            (void)highlight_child(now, 1, -1, -1, 1);
    }
    if (out != nullptr)
        *out = taken ? 0 : 1;
    return 0;
}

// Handles a pointer event given in screen coordinates. The selected child is asked first, so a
// nested menu gets the event before the area underneath looks at it.
int menu_press(db_handle area, const ui_attr_slot* a)
{
    const auto screen_x = static_cast<int32_t>(a[0]);
    const auto screen_y = static_cast<int32_t>(a[1]);
    auto* handled = out_arg<int32_t>(a[2]);
    auto* out = out_arg<int32_t>(a[3]);
    const auto press = static_cast<int32_t>(a[4]);
    const db_handle before = selected_child(area);
    if (before != DB_HANDLE_ERROR) {
        int32_t child_handled = 0;
        // The caller's output a[3] is handed on for the child to fill directly. The handled flag
        // goes through a local variable, since this function has to know its value in order to
        // decide whether to go on.
        ui_attr_slot slots[] = {screen_x, screen_y, reinterpret_cast<intptr_t>(&child_handled), a[3], press, 0};
        const int result = _ui_krn_class_do_voperation(before, OP_MENU_PRESS, slots);
        if (child_handled != 0) {
            if (handled != nullptr)
                *handled = 1;
            return result;
        }
    }
    int32_t window_x = 0;
    int32_t window_y = 0;
    (void)_ui_component_screen_position(area, &window_x, &window_y);
    const margins m = area_margins_of(area);
    // From screen to canvas: with the area at 300 on the screen and a left margin of 2, a screen
    // position of 310 becomes 8.
    const int32_t x = screen_x - window_x - m.left;
    const int32_t y = screen_y - window_y - m.top;
    const bool inside = x >= 0 && y >= 0 && x < int_or(area, ATTR_CANVAS_WIDTH, 0) && y < int_or(area, ATTR_CANVAS_HEIGHT, 0);
    // Leaving the canvas fires the exit action just when a child was selected, so events outside
    // do not fire it again and again. The handled flag is left alone, which lets the caller look
    // elsewhere.
    if (!inside) {
        if (before != DB_HANDLE_ERROR) {
            set_position_and_fire(area, -1, -1, UI_ACTION_EXIT);
            (void)_ui_attr_modify_int(area, ATTR_MENU_SELECTION, -1);
            (void)highlight_child(before, 0, -1, -1, 0);
        }
        return 0;
    }
    set_position_and_fire(area, x, y, press != 0 ? UI_ACTION_L_BUTTON_ACTIVATE : UI_ACTION_MOVE);
    const db_handle now = selected_child(area);
    if (before != DB_HANDLE_ERROR && now != before)
        (void)highlight_child(before, 0, -1, -1, 0);
    // Without an item under the pointer, the event is not reported as handled, although it was
    // inside the canvas.
    if (now == DB_HANDLE_ERROR)
        return 0;
    const int32_t answer = highlight_child(now, 1, x - int_or(now, ATTR_X, 0), y - int_or(now, ATTR_Y, 0), press);
    if (handled != nullptr)
        *handled = 1;
    if (out != nullptr)
        *out = answer == 0 || _ui_krn_is_container_class(now) == 1 ? 1 : 0;
    return 0;
}

int menu_mnemonic(db_handle area, const ui_attr_slot* a, void* raw)
{
    const auto key_code = static_cast<int32_t>(a[0]);
    const db_handle child = selected_child(area);
    if (child != DB_HANDLE_ERROR) {
        int32_t answer = 0;
        ui_attr_slot slots[] = {0, 0, reinterpret_cast<intptr_t>(&answer), 0};
        (void)_ui_krn_class_do_voperation(child, OP_MENU_KEY, slots);
        if (answer != 0)
            return _ui_krn_class_do_voperation(child, OP_MENU_MNEMONIC, static_cast<ui_attr_slot*>(raw));
    }
    auto* container = out_arg<int32_t>(a[2]);
    const int32_t character = key_code & 0xFFFF;
    // Mnemonics are looked up for characters from 1 to 127. Others end the search with success and
    // leave the output untouched.
    if (character == 0 || character >= 128)
        return 0;
    const int32_t upper = character >= 'a' && character <= 'z' ? character - 'a' + 'A' : character;
    db_handle owner = DB_HANDLE_ERROR;
    int duplicates = 0;
    // Builds the code to look up: the high half is kept, the bit 0x4000000 is added and the letter
    // is made upper case. For example 0x00210066, an f, becomes 0x04210046.
    const int32_t alt = static_cast<int32_t>((static_cast<uint32_t>(key_code) & 0xFFFF0000u) | 0x4000000u) | upper;
    // The output is set to 1 when the owner found is a container, and is otherwise left as it was,
    // so the caller has to initialise it.
    if (_ui_krn_find_mnemonic(area, alt, &owner, &duplicates) == 1 && owner != DB_HANDLE_ERROR &&
        _ui_krn_is_container_class(owner) == 1 && container != nullptr)
        *container = 1;
    return 0;
}

// ---- Inquire and modify ----------------------------------------------------------------------------

int drawarea_inquire(db_handle area, int32_t attribute, void* out, int32_t* count)
{
    switch (attribute) {
    case ATTR_LAST_ENTERED_ITEM: {
        if (out == nullptr)
            return freepos::report_inquire(s_area_kind, freepos::INQUIRE_NULL_ARGUMENT, area, attribute);
        const db_handle child = selected_child(area);
        const char* name = child != DB_HANDLE_ERROR ? db_key_name(child) : "";
        const size_t length = std::strlen(name);
        // The caller receives a fresh block from getmem and not the name held by the database.
        // With nothing selected it still gets a block, holding an empty string. A child named OK
        // takes 3 bytes.
        auto* copy = static_cast<char*>(getmem(length + 1));
        if (copy == nullptr)
            return freepos::report_inquire(s_area_kind, freepos::INQUIRE_FAILED, area, attribute);
        std::memcpy(copy, name, length + 1);
        *static_cast<char**>(out) = copy;
        return 0;
    }
    case ATTR_NAKED_WINDOW:
        // The window is filled in at the first question after the area is realized. The platform
        // may supply the value; if it does not, the second view is stored. Breaking out of the
        // switch then lets the shared inquiry read the attribute that has just been set.
        if (ptr_or_null(area, ATTR_NAKED_WINDOW) == nullptr && is_realized(area)) {
            if (area_platform().attribute_changed != nullptr)
                (void)area_platform().attribute_changed(area, ATTR_NAKED_WINDOW);
            if (ptr_or_null(area, ATTR_NAKED_WINDOW) == nullptr) {
                const host_parts* parts = area_parts_of(area);
                (void)_ui_attr_modify_ptr(area, ATTR_NAKED_WINDOW, parts != nullptr ? parts->base.second_view : nullptr);
            }
        }
        break;
    default:
        break;
    }
    return freepos::inquire(s_area_kind, area, attribute, out, count);
}

constexpr auto* area_platform_notify = &freepos::row_attribute_changed<area_platform>;

// Follow-up work once an attribute's new value is stored; _ui_genclass_modify and
// drawarea_modify_notify both use it.
int drawarea_post_modify(db_handle area, int32_t attribute)
{
    switch (attribute) {
    case ATTR_VISIBLE:
    case ATTR_MAPPED: {
        const int32_t other = attribute == ATTR_VISIBLE ? ATTR_MAPPED : ATTR_VISIBLE;
        // The parent is told when the other of the two flags is off. While the other one is on, a
        // change to this one does not start a new layout.
        if (is_managed(area) && !flag(area, other))
            (void)_ui_krn_child_resized_notify(area);
        return 0;
    }
    case ATTR_DRAWING_WIDTH:
    case ATTR_DRAWING_HEIGHT:
        // The value is in the attribute already, so both sides are passed as CONTENT_KEEP and the
        // function works from what is stored, including the side that did not change.
        return is_managed(area) ? area_set_content_size(area, CONTENT_KEEP, CONTENT_KEEP) : 0;
    case ATTR_DRAWING_MIN_WIDTH:
    case ATTR_DRAWING_MIN_HEIGHT:
        return is_managed(area) ? area_set_content_min_size(area, CONTENT_KEEP, CONTENT_KEEP) : 0;
    case ATTR_HIGHLIGHT:
        if (const host_parts* parts = area_parts_of(area)) {
            _ui_view_invalidate(static_cast<ui_view*>(parts->base.main_view), nullptr);
            (void)_ui_krn_redraw_overlapping(area, nullptr);
        }
        return 0;
    case ATTR_DOUBLE_BUFFERED:
        // An unrealized area has nothing to change yet; drawarea_resize creates the buffer once
        // the area is realized, if the attribute asks for one.
        if (!is_realized(area))
            return 0;
        if (flag(area, ATTR_DOUBLE_BUFFERED) && !has_buffer(area))
            (void)create_buffer(area, true);
        else if (!flag(area, ATTR_DOUBLE_BUFFERED))
            drop_buffer(area);
        return 0;
    default:
        return 0;
    }
}

int area_modify_rectangle(db_handle area, const void* value)
{
    ui_rect* stored = nullptr;
    return freepos::store_rectangle(area, value, &stored);
}

int drawarea_modify(db_handle area, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    case ATTR_DECORATED: {
        const int32_t wanted = static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
        // Any non-zero value counts as decorated, so going from 1 to 2 changes no margins and is
        // just stored. The same goes for an area that is not yet managed.
        if (!is_managed(area) || (wanted != 0) == (int_or(area, ATTR_DECORATED, 0) != 0))
            return _ui_attr_modify_int(area, ATTR_DECORATED, wanted);
        // The margins are measured on both sides of the attribute change, because they depend on
        // it. The outer size then changes by the difference and the canvas keeps its size: a width
        // of 204 with margins of 2 and 2 becomes 200 when they fall to 0.
        const margins before = area_margins_of(area);
        (void)_ui_attr_modify_int(area, ATTR_DECORATED, wanted);
        const margins after = area_margins_of(area);
        request_outer_size(area,
                           int_or(area, ATTR_WIDTH, 0) + (after.left + after.right) - (before.left + before.right),
                           int_or(area, ATTR_HEIGHT, 0) + (after.top + after.bottom) - (before.top + before.bottom));
        return 0;
    }
    case ATTR_RECTANGLE:
        return area_modify_rectangle(area, value);
    case ATTR_LAST_ENTERED_ITEM: {
        const auto* name = static_cast<const char*>(value);
        // An empty, null or unknown name clears the selection, and setting an unknown name is not
        // reported as an error.
        int32_t position = -1;
        if (name != nullptr && name[0] != 0) {
            const db_handle child = db_subkey_by_name(area, name);
            position = child != DB_HANDLE_ERROR ? freepos::subkey_position(area, child) : -1;
        }
        return _ui_attr_modify_int(area, ATTR_MENU_SELECTION, position);
    }
    case ATTR_DRAG_ITEM:
        return value != nullptr ? _ui_attr_modify_str(area, ATTR_DRAG_ITEM, value) : -1;
    // Read-only from outside: drawarea_inquire stores the value itself and does not pass through
    // here.
    case ATTR_NAKED_WINDOW:
        return -1;
    default:
        return _ui_genclass_modify(area, attribute, value, count, nullptr, nullptr, drawarea_post_modify,
                                   area_platform_notify);
    }
}

int drawarea_modify_notify(db_handle area, int32_t attribute)
{
    (void)area_platform_notify(area, attribute);
    // The same two steps that drawarea_modify hands to _ui_genclass_modify, for a value that has
    // been stored already.
    return drawarea_post_modify(area, attribute);
}

int drawarea_do_operation(db_handle area, int32_t operation, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    // Dispatch goes from drawing to child hosting, then to the cases below, and last to the
    // superclass. An id claimed by an earlier stage does not reach a later one.
    if (is_drawing_operation(operation))
        return draw_operation(area, operation, a);
    // A true return means the operation was taken, with its outcome in result. Ids such as
    // OP_ADD_COMPONENT have no case in the switch below.
    if (int result = 0; freepos::hosting_operation(s_area_kind, area, operation, a, &result))
        return result;
    switch (operation) {
    case OP_CAPTURE_SYSDEP_IMAGE:
        return capture_sysdep_image(area, a);
    case OP_CAPTURE_IMAGE:
        return capture_image(area, a);
    case OP_GET_IMAGE_SIZE:
        return get_image_size(area, a);
    case OP_GET_STRING_SIZE:
        return get_string_size(area, a);
    case OP_GET_STRING_BASELINE:
        return get_string_baseline(area, a);
    case OP_GET_CURSOR_POS:
        return get_cursor_pos(area, a);
    case OP_GET_KEY_PRESSED:
        return get_key_pressed(area, a);
    case OP_SET_FONT:
        return area_set_font(area, a);
    case OP_SET_COMPONENT_MIN_SIZE:
        return area_set_component_min_size(area, a);
    case OP_GET_CONTENT_SIZE:
        return content_sizes(area, a, false);
    case OP_GET_CONTENT_MIN_SIZE:
        return content_sizes(area, a, true);
    case OP_SET_CONTENT_SIZE:
        return area_set_content_size(area, static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]));
    case OP_SET_CONTENT_MIN_SIZE:
        return area_set_content_min_size(area, static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]));
    case OP_REPLAY_ACTION:
        return area_replay_action(area, a, arguments);
    case OP_MENU_HIGHLIGHT:
        return menu_highlight(area, a);
    case OP_MENU_ACTIVATE:
        return menu_activate(area, a);
    case OP_MENU_KEY:
        return menu_key(area, a);
    case OP_MENU_PRESS:
        return menu_press(area, a);
    case OP_MENU_MNEMONIC:
        return menu_mnemonic(area, a, arguments);
    default:
        return area_superclass().do_operation != nullptr ? area_superclass().do_operation(area, operation, arguments) : -1;
    }
}

// ---- Callbacks and trail data ------------------------------------------------------------------------

int drawarea_pre_callback(db_handle area, int32_t action)
{
    switch (action) {
    // The focus is given back before the program's callback runs, so a callback that sets the
    // focus elsewhere has the last word.
    case UI_ACTION_ACTIVATE:
    case UI_ACTION_L_BUTTON_DISARM:
    case UI_ACTION_M_BUTTON_DISARM:
    case UI_ACTION_R_BUTTON_DISARM:
        (void)_ui_krn_revert_focus(area);
        return 0;
    default:
        return 0;
    }
}

int drawarea_post_callback(db_handle area, int32_t action, int32_t)
{
    // During playback the trail supplies drags and keys itself, so neither may be started a second
    // time from here.
    if (_ui_krn_trail_is_playing() != 0)
        return 0;
    if (action == UI_ACTION_L_BUTTON_ARM) {
        // Done after the callback for the press has run, so the drag starts from whatever state
        // the callback has left.
        arm_drag_at_cursor(area);
        return 0;
    }
    if (action == UI_ACTION_KEY) {
        const int32_t key_code = int_or(area, ATTR_KEY_PRESSED, 0);
        // A key is passed on just when the callback has left it unchanged. A callback that sets
        // _KeyPressed to another value has used the key, and it goes no further.
        if (key_code == int_or(area, ATTR_LAST_KEY_PRESSED, 0))
            pass_key_on(area, key_code);
    }
    return 0;
}

// The pointer lines carry where the pointer was and the key flags.
bool carries_cursor(int32_t action)
{
    return is_pointer_action(action) || action == UI_ACTION_EXIT;
}

// Has to choose the same form for an action as drawarea_read_trail_data does, or a recorded line
// could not be read back. Both therefore test for the key first and then ask carries_cursor.
int drawarea_write_trail_data(db_handle area, int32_t action)
{
    if (action == UI_ACTION_KEY)
        return _ui_krn_trl_put_key_pressed(area);
    if (carries_cursor(action))
        return uitrl::_ui_trl_put_cursor_pos(area);
    return area_superclass().write_trail_data != nullptr ? area_superclass().write_trail_data(area, action) : -1;
}

int drawarea_read_trail_data(db_handle area, int32_t action, const char16_t* data)
{
    if (action == UI_ACTION_KEY)
        return _ui_krn_trl_get_key_pressed(area, action, data);
    if (carries_cursor(action))
        return uitrl::_ui_trl_get_cursor_pos(area, action, data);
    return area_superclass().read_trail_data != nullptr ? area_superclass().read_trail_data(area, action, data) : -1;
}

// ---- Child hosting slots --------------------------------------------------------------------------------

int drawarea_parent_draw_background(db_handle area, db_handle child, const ui_rect* rect, const ui_rect* leave_out,
                                    const ui_point* offset, ui_gfx* gfx)
{
    // A missing offset counts as 0, 0, and the superclass below is given this value and not the
    // null pointer.
    const ui_point origin = offset != nullptr ? *offset : ui_point{0, 0};
    const margins m = area_margins_of(area);
    // The rectangle is in the area's coordinates; the buffer holds the canvas.
    const ui_rect in_canvas = {rect->x - m.left, rect->y - m.top, rect->width, rect->height};
    // The margins taken off the source are added back here, so each pixel lands at its place in
    // the area plus the offset. For x = 12, a margin of 2 and an offset of 5, the source is 10 and
    // the target 10 + 7 = 17.
    const ui_point to = {origin.x + m.left, origin.y + m.top};
    // A non-zero result means that there was no picture to copy, and the background colour takes
    // its place.
    if (copy_buffer(area, &in_canvas, &to, gfx) == 0)
        return 0;
    const int32_t background = int_or(area, ATTR_BACKGROUND, NO_COLOR);
    if (is_no_color(background))
        return area_superclass().parent_draw_background != nullptr
                   ? area_superclass().parent_draw_background(area, child, rect, leave_out, &origin, gfx)
                   : 0;
    ui_gfx_brush brush = _ui_gfx_brush_create(gfx, background, 0);
    (void)_ui_gfx_fill_rect(gfx, brush, rect->x + origin.x, rect->y + origin.y, rect->width, rect->height);
    (void)_ui_gfx_brush_delete(&brush);
    return 0;
}

void update_offscreen(db_handle area, ui_gfx* gfx)
{
    run_update(area, gfx);
}

// Paints border, canvas and children, in that order, so children lie above the drawing.
int drawarea_draw_foreground(db_handle area, ui_gfx* gfx, const ui_rect* rect)
{
    draw_border(area, gfx, rect);
    const margins m = area_margins_of(area);
    const ui_rect canvas = {rect->x + m.left, rect->y + m.top, int_or(area, ATTR_CANVAS_WIDTH, 0),
                            int_or(area, ATTR_CANVAS_HEIGHT, 0)};
    const ui_rect whole = {0, 0, canvas.width, canvas.height};
    const ui_point at = {canvas.x, canvas.y};
    // With a buffer, one copy of the whole canvas is enough and the update callback is not run.
    // The branches below serve an area without one.
    if (copy_buffer(area, &whole, &at, gfx) != 0) {
        if (_ui_krn_action_is_set(area, UI_ACTION_UPDATE) == 1 && canvas.width > 0 && canvas.height > 0) {
            // The update callback draws into an off-screen copy, which is then put on the screen
            // in one step. The copy first takes over what is already there, so parts the callback
            // does not draw keep their picture.
            ui_gfx copy{};
            if (_ui_gfx_open_offscreen(gfx, canvas.width, canvas.height, &copy) == 0) {
                (void)_ui_gfx_copy_area(&copy, 0, 0, canvas.width, canvas.height, gfx, canvas.x, canvas.y,
                                        UI_GFX_ROP_COPY);
                update_offscreen(area, &copy);
                (void)_ui_gfx_copy_area(gfx, canvas.x, canvas.y, canvas.width, canvas.height, &copy, 0, 0,
                                        UI_GFX_ROP_COPY);
            }
            (void)_ui_gfx_close_memory(&copy);
        } else if (const int32_t background = int_or(area, ATTR_BACKGROUND, NO_COLOR); !is_no_color(background)) {
            ui_gfx_brush brush = _ui_gfx_brush_create(gfx, background, 0);
            (void)_ui_gfx_fill_rect(gfx, brush, canvas.x, canvas.y, canvas.width, canvas.height);
            (void)_ui_gfx_brush_delete(&brush);
        }
    }
    freepos::draw_children(area, gfx, at, canvas);
    return 0;
}

// ---- Life --------------------------------------------------------------------------------------------------

int drawarea_init_resource(db_handle area, db_handle)
{
    (void)_ui_style_update_component_style_id(area);
    (void)_ui_font_reset_component(area);
    const int32_t search = _ui_krn_get_res_search_id(area);
    (void)_ui_text_load_symbol_images(area, search);
    const char* const* images = nullptr;
    // The test with holds keeps the count at 0 when the attribute is missing, and the loop is then
    // skipped.
    const int count = holds(area, ATTR_IMAGES) ? _ui_attr_retrieve(area, ATTR_IMAGES, &images) : 0;
    for (int i = 0; i < count && images != nullptr; ++i) {
        if (images[i] != nullptr && images[i][0] != 0)
            (void)_ui_image_load(images[i], search);
    }
    // Children lose their earlier placement, so that they are placed afresh in the coming layout.
    freepos::unplace_children(area);
    return 0;
}

int drawarea_unrealize(db_handle area)
{
    // Makes a second call harmless, which drawarea_destroy relies on when it calls this without
    // asking whether the area was realized.
    if (!is_realized(area))
        return 0;
    // Taken down from the inside out: children first, then the buffer, then the platform's views.
    // The parts record goes last, since the earlier steps may still need it.
    freepos::unrealize_children(s_area_kind, area);
    drop_buffer(area);
    (void)comp::call_row_slot(area_platform().unrealize, area);
    drop_parts(area);
    return 0;
}

int drawarea_destroy(db_handle area)
{
    (void)drawarea_unrealize(area);
    (void)area_modify_rectangle(area, nullptr);
    (void)_ui_text_free_symbol_images(area);
    // The image names are read from the area's attributes, so the images have to be released
    // before _ui_genclass_destroy ends the area. The same names are skipped as in
    // drawarea_init_resource.
    const char* const* images = nullptr;
    const int count = holds(area, ATTR_IMAGES) ? _ui_attr_retrieve(area, ATTR_IMAGES, &images) : 0;
    for (int i = 0; i < count && images != nullptr; ++i) {
        if (images[i] != nullptr && images[i][0] != 0)
            (void)_ui_image_destroy_sysdep_by_name(images[i]);
    }
    destroy_cursors(area);
    return _ui_genclass_destroy(area);
}

int drawarea_set_focus(db_handle area)
{
    return is_realized(area) ? comp::call_row_slot(area_platform().set_focus, area) : 0;
}

// Bits 4 and 8 (focus and mnemonic cues) do not concern the area; bit 2
// (style) may change the margins, bit 1 asks for the picture again.
int drawarea_refresh_colors(db_handle area, int32_t flags)
{
    // If bit 4 or 8 is set, the whole call is dropped, even when bits 1 or 2 are set along with
    // it.
    if ((flags & (4 | 8)) != 0 || !is_realized(area))
        return 0;
    if (area_platform().refresh != nullptr)
        (void)area_platform().refresh(area, flags);
    // The canvas keeps its size and the outer size follows the new margins: a canvas 100 wide
    // whose margins grow from 1 to 3 on each side asks for 106 in place of 102. If the sum already
    // fits, no request is made.
    if ((flags & 2) != 0) {
        const margins m = area_margins_of(area);
        const int32_t width = int_or(area, ATTR_CANVAS_WIDTH, 0) + m.left + m.right;
        const int32_t height = int_or(area, ATTR_CANVAS_HEIGHT, 0) + m.top + m.bottom;
        if (width != int_or(area, ATTR_WIDTH, -1) || height != int_or(area, ATTR_HEIGHT, -1))
            request_outer_size(area, width, height);
    }
    if ((flags & 1) != 0)
        (void)_ui_krn_process_action(area, UI_ACTION_UPDATE);
    return 0;
}

} // namespace
} // namespace drawarea_model

using namespace drawarea_model;

namespace drawarea {

namespace {
// Shared by loading and destroying, so a cursor attribute added here is covered at both ends.
constexpr int32_t s_host_cursor_attrs[] = {ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR};
} // namespace

// Runs as the class_init method on the class key, so the cursors named in the class defaults are
// loaded once for the class and not for each area.
int load_class_cursors(db_handle class_key, int32_t)
{
    for (int32_t attribute : s_host_cursor_attrs) {
        const char* name = static_cast<const char*>(ptr_or_null(class_key, attribute));
        if (name != nullptr && name[0] != 0)
            (void)_ui_image_load_cursor(name, 0);
    }
    return 0;
}

// Reads the names from the host itself, which may differ from those of the class. It has to run
// while the host's attributes still exist.
void destroy_cursors(db_handle host)
{
    for (int32_t attribute : s_host_cursor_attrs) {
        const char* name = static_cast<const char*>(ptr_or_null(host, attribute));
        if (name != nullptr && name[0] != 0)
            (void)_ui_image_destroy_sysdep_by_name(name);
    }
}

} // namespace drawarea

int _ui_is_leaf_or_cascade(db_handle child)
{
    return freepos::is_leaf_or_cascade(child);
}

namespace drawarea_model {
namespace {

// A drag's trail line carries its item. A second start of the kernel in
// one process finds it registered already: that refusal is no failure.
void register_trail_values()
{
    (void)_ui_krn_trail_register_class_action_attr(KRN_CLASS_DRAWING_AREA, UI_ACTION_DRAG, ATTR_DRAG_ITEM);
}

} // namespace
} // namespace drawarea_model

int _ui_drawarea_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                             ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    (void)setup_methods;
    // Static, so the record and the tables it points to stay valid after this function has
    // returned.
    static const comp::class_record record = {
        .private_attrs = s_area_private_attrs,
        .defaults = s_area_class_defaults.data(),
        .application_attrs = s_area_appl_attrs,
        .operations = s_area_operations,
        .trail_actions = s_area_trail_actions,
        .trail_mode = comp::TrailMode::Set,
    };
    // Registration comes first, so on failure the method tables are left as they were passed in.
    if (comp::register_class_record("_ui_drawarea_get_methods", class_key, record) != 0)
        return -1;
    drawarea_model::register_trail_values();
    // The inherited methods must be saved before the assignments below replace them. Saved later,
    // these pointers would lead back to this class's own functions, and each fallback to the
    // superclass would call itself without end.
    area_superclass() = {methods->do_operation, methods->write_trail_data, methods->read_trail_data,
                    methods->parent_draw_background};
    class_methods->init_resource = drawarea_init_resource;
    class_methods->class_init = load_class_cursors;
    methods->modify = drawarea_modify;
    methods->modify_notify = drawarea_modify_notify;
    methods->inquire = drawarea_inquire;
    methods->do_operation = drawarea_do_operation;
    methods->get_size = drawarea_get_size;
    methods->resize = drawarea_resize;
    methods->destroy = drawarea_destroy;
    methods->unrealize = drawarea_unrealize;
    methods->set_focus = drawarea_set_focus;
    methods->refresh_colors_flags = drawarea_refresh_colors;
    methods->mousewheel = drawarea_mousewheel;
    methods->pre_callback = drawarea_pre_callback;
    methods->post_callback = drawarea_post_callback;
    methods->write_trail_data = drawarea_write_trail_data;
    methods->read_trail_data = drawarea_read_trail_data;
    using hosting = freepos::hosting_slots<s_area_kind>;
    // These slots come straight from the shared hosting code, bound to s_area_kind at compile
    // time. Drawing behind a child is the area's own, because it has to copy from the buffer.
    methods->get_child_nursery = hosting::get_child_nursery;
    methods->child_resized = hosting::child_resized;
    methods->child_reposition = hosting::child_reposition;
    methods->child_resize = hosting::child_resize;
    methods->parent_pre_reparent = hosting::pre_reparent_child;
    methods->parent_draw_background = drawarea_parent_draw_background;
    methods->draw_foreground = drawarea_draw_foreground;
    return 0;
}
