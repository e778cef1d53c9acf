// This module implements the MZRWindow's platform level: a frame view that
// draws the style's border and takes the focus, an inner view inside it
// that gets a native window of its own for the embedded library, the
// nursery views of children at free positions, and the inner area's
// background: the library's image of it, or a vertical gradient of the
// library's colours.
#include <algorithm>
#include <cstring>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/viewers/internal/freepos_internal.h"
#include "ui/components/viewers/internal/mzrwin_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_focus.h"
#include "ui/platform/plat_input_codes.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace mzrwin {
namespace {

using namespace drawarea;

// Every MZRWindow shares this one entry of the image database. It is refilled for each paint, so
// it holds a picture only while paint_library_image is drawing it.
constexpr const char* BACKGROUND_IMAGE = "UI MZRWindow Background Image";
constexpr int32_t BACKGROUND_IMAGE_FLAGS = 128;

// 0x00RRGGBB as the toolkit's RGB colour value.
int32_t toolkit_color(int32_t rgb)
{
    // The value is made unsigned before the shift so that a set top bit is not smeared downwards,
    // and the masks drop the unused top byte: 0x00336699 gives 0x33, 0x66 and 0x99.
    return static_cast<int32_t>(ui_color_rgb(static_cast<uint32_t>(rgb) >> 16 & 0xFF,
                                             static_cast<uint32_t>(rgb) >> 8 & 0xFF, static_cast<uint32_t>(rgb) & 0xFF));
}

// The library's image of the rectangle, drawn at target: false when the
// library gives none.
bool paint_library_image(db_handle window, void* library_window, ui_gfx* gfx, const ui_rect& rectangle,
                         const ui_rect& target)
{
    const int32_t size[] = {int_or(window, ATTR_MZR_WIDTH, 100), int_or(window, ATTR_MZR_HEIGHT, 100)};
    // The rectangle is clipped to the library window, and right and bottom are the last column and
    // row inside it. With a width of 100, x = -5 and width = 50 give left = 0 and right = 44.
    const int32_t left = std::max(rectangle.x, 0);
    const int32_t top = std::max(rectangle.y, 0);
    const int32_t right = std::min(rectangle.x + rectangle.width, size[0]) - 1;
    const int32_t bottom = std::min(rectangle.y + rectangle.height, size[1]) - 1;
    // Nothing is left after clipping, as when x = 120 in a window 100 wide gives left = 120 and
    // right = 99. The library is not asked, and the caller falls back to the gradient.
    if (right < left || bottom < top)
        return false;
    const int32_t asked[] = {left, top, right, bottom};
    uint32_t* pixels = nullptr;
    if (bound_library().get_bg_image(library_window, size, asked, asked, &pixels) != 0 || pixels == nullptr)
        return false;
    // The corners are inclusive, hence the one added: 0 to 44 is 45 columns.
    const int32_t width = right - left + 1;
    const int32_t height = bottom - top + 1;
    // The library leaves alpha as it pleases; the window is opaque.
    for (int64_t i = 0; i < int64_t{width} * height; ++i)
        pixels[i] |= 0xFF000000u;
    // The entry is added on the first paint and found again afterwards, so its flags need setting
    // only once.
    db_handle image = _ui_image_db_find(BACKGROUND_IMAGE);
    if (image == DB_HANDLE_ERROR) {
        image = _ui_image_db_add(BACKGROUND_IMAGE, 0);
        if (image != DB_HANDLE_ERROR)
            (void)_ui_image_db_set_flags(image, BACKGROUND_IMAGE_FLAGS);
    }
    bool drawn = false;
    if (image != DB_HANDLE_ERROR &&
        _ui_image_db_set_geometry(image, width, height, 32, nullptr, reinterpret_cast<const uint8_t*>(pixels)) == 0) {
        // The image starts at the clipped corner, so its place moves by as much as the clipping
        // took off. With rectangle.x = -5, left = 0 and target.x = 10 it is drawn at x = 15.
        const ui_rect into = {target.x + (left - rectangle.x), target.y + (top - rectangle.y), width, height};
        // Drawn or not, the platform image is destroyed and the entry emptied right after, because
        // the entry outlives this call while the pixels are freed below.
        drawn = _ui_image_draw_stretched(image, gfx, 0, &into, nullptr, nullptr, 0, 0) == 0;
        (void)_ui_image_destroy_sysdep(image);
        (void)_ui_image_db_set_geometry(image, 0, 0, 1, nullptr, nullptr);
    }
    // The pixel buffer belongs to this function once the library has handed it over, so it is
    // freed whether or not the drawing worked.
    freemem(pixels);
    return drawn;
}

// ---- The views ----------------------------------------------------------------------------------

host_parts* parts_of(db_handle window)
{
    return area_parts_of(window);
}

// Without decoration the frame paints its parent's background over its whole area, so that it
// blends in; otherwise it draws the border. The argument of a draw event is the graphics context.
int frame_draw(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    const ui_rect outer = {0, 0, view->width, view->height};
    if (!flag(window, ATTR_DECORATED)) {
        (void)_ui_krn_parent_draw_background(window, &outer, nullptr, nullptr, static_cast<ui_gfx*>(argument));
        return 0;
    }
    draw_border(window, static_cast<ui_gfx*>(argument), &outer);
    return 0;
}

// Once the library window exists the inner area is left to it. Until then paint_background can
// only take its gradient path, with the colours of the window's own attributes, since both library
// sources need that window.
int inner_draw(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    if (library_window(window) != nullptr)
        return 0;
    paint_background(window, static_cast<ui_gfx*>(argument), {0, 0, view->width, view->height}, {0, 0});
    return 0;
}

// Serves both focus events, so whatever is not a focus in is a focus out.
int frame_focus(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    if (static_cast<const ui_view_event*>(argument)->type == UI_EVENT_FOCUS_IN) {
        (void)_ui_help_notify(window, HELP_PRESS);
        (void)_ui_focus_in(window);
    } else {
        (void)_ui_focus_out(window);
    }
    // The whole frame is redrawn so that what it shows can follow the focus.
    _ui_view_invalidate(view, nullptr);
    return 0;
}

// The frame shows the pointer over it only when the style draws a hot border.
int frame_crossing(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    const int32_t style = int_or(window, ATTR_STYLE_ID, 0);
    // The style is tested for 0 first, so that the part is looked up only for a window that has a
    // style.
    if (style == 0 || _ui_style_part_defined(style, PART_BORDER, STATE_HOT) == 0)
        return 0;
    // The attribute's value travels in the pointer argument itself, not behind it, hence the
    // integer of pointer size.
    const intptr_t on = static_cast<const ui_view_event*>(argument)->type == UI_EVENT_ENTER ? 1 : 0;
    (void)_ui_krn_class_modify(window, ATTR_HIGHLIGHT, reinterpret_cast<const void*>(on), 1);
    return 0;
}

// Keys pressed and characters from frame_text meet in frame_key, so both kinds of input are
// handled alike from there on.
int frame_key_down(ui_view* view, void* argument)
{
    frame_key(view->component, static_cast<const ui_view_event*>(argument)->key);
    return 0;
}

// A character the input method gives, as a key code (its key number is
// the character itself in the ASCII range, as the library's key codes
// expect).
int32_t key_of_character(char16_t character)
{
    // The character itself is kept in either case: 'a' gives number 97 and character 97, while
    // U+00E9 gives number 0 and character 233.
    const uint32_t number = character < 128 ? character : 0;
    return static_cast<int32_t>(ui_key_make(number, character, 0));
}

// The input method's requests: where the caret and the candidates go
// (_MZRIMEPosition), the font, and text typed or composed, which arrives
// as keys; after composed text the caret steps back over it and the last
// character is selected.
int frame_text(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    auto* event = static_cast<ui_view_event*>(argument);
    const int32_t* position = nullptr;
    // The position counts only with exactly six numbers: the candidates' point, then the x, y,
    // width and height of the composition. {10, 40, 10, 20, 200, 18} puts the candidates at (10,
    // 40) and the composition in a 200 by 18 area at (10, 20).
    const bool placed = ints_of(window, ATTR_IME_POSITION, &position) == 6 && position != nullptr;
    switch (event->text_kind) {
    case UI_TEXT_QUERY_COMPOSITION:
        // A width or height of zero or less leaves the event's rectangle as it came, as does a
        // missing position.
        if (placed && position[4] > 0 && position[5] > 0)
            event->text.rect = {position[2], position[3], position[4], position[5]};
        return 0;
    case UI_TEXT_QUERY_CANDIDATES:
        if (placed)
            event->text.rect = {position[0], position[1], 1, 1};
        return 0;
    case UI_TEXT_QUERY_FONT:
        comp::answer_font_query(window, event);
        return 0;
    case UI_TEXT_COMPOSED:
    case UI_TEXT_TYPED:
        if (event->text.chars == nullptr)
            return 0;
        // The text ends at a zero character, and each unit before it becomes one key. Typed "ab"
        // sends two keys; composed "ab" sends four, the last two being Left and Shift with Right.
        for (const char16_t* at = event->text.chars; *at != 0; ++at)
            frame_key(window, key_of_character(*at));
        if (event->text_kind == UI_TEXT_COMPOSED) {
            frame_key(window, static_cast<int32_t>(ui_key_make(UI_KEY_LEFT, 0, 0)));
            frame_key(window, static_cast<int32_t>(ui_key_make(UI_KEY_RIGHT, 0, UI_KEY_SHIFT)));
        }
        return 0;
    default:
        return 0;
    }
}

// The table is built on the first call and shared by all frames. Being static, it outlives the
// views created with its address.
const ui_view_handler_table& frame_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, frame_draw},
        {UI_EVENT_ENTER, frame_crossing},
        {UI_EVENT_LEAVE, frame_crossing},
        {UI_EVENT_FOCUS_IN, frame_focus},
        {UI_EVENT_FOCUS_OUT, frame_focus},
        {UI_EVENT_KEY_DOWN, frame_key_down},
        {UI_EVENT_TEXT, frame_text},
    });
    return table;
}

const ui_view_handler_table& inner_handlers()
{
    static const ui_view_handler_table table = inner_handlers_with(inner_draw);
    return table;
}

// ---- The native row --------------------------------------------------------------------------------

void apply_cursor(db_handle window)
{
    // Sensitivity takes part in the choice of cursor, so this runs for a change of either
    // attribute. Without an inner view there is nothing to set.
    if (ui_view* inner = inner_view(window))
        comp::show_cursor(inner, text_or_null(window, ATTR_CURSOR), sensitive(window));
}

// The frame takes typed text only when someone listens to Key.
void apply_keyboard_input(db_handle window, ui_view* frame)
{
    _ui_view_set_text_input(frame, flag(window, ATTR_KEYBOARD_INPUT) &&
                                           _ui_krn_action_is_set(window, UI_ACTION_KEY) == 1
                                       ? 1
                                       : 0);
}

// Builds the frame inside the parent's nursery and the inner view inside the frame. On failure it
// returns -1 before the window's attributes are touched, so a failed call leaves no parts behind.
int native_realize(db_handle window, int32_t library_in_use)
{
    ui_view* nursery = comp::parent_nursery(_ui_krn_get_parent(window), window);
    if (nursery == nullptr)
        return -1;
    ui_view* frame = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &frame_handlers());
    ui_view* inner = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &inner_handlers());
    // The parts are made only when both views exist, so one test below catches the failure of any
    // of the three.
    host_parts* parts = frame != nullptr && inner != nullptr ? new_parts(frame, inner) : nullptr;
    if (parts == nullptr) {
        _ui_view_destroy(&inner);
        _ui_view_destroy(&frame);
        return -1;
    }
    // The handlers find their window through component, so it is set before the views join the
    // tree and can receive events.
    frame->component = window;
    inner->component = window;
    // Views start hidden: the frame shows once placed, the inner view with it.
    _ui_view_set_hidden(frame, 1);
    _ui_view_set_hidden(inner, 0);
    _ui_view_add_child(nursery, frame, UI_VIEW_INSERT_AFTER, nullptr);
    _ui_view_add_child(frame, inner, UI_VIEW_INSERT_AFTER, nullptr);
    (void)_ui_attr_modify_ptr(window, ATTR_CLASS_PARTS, parts);
    // Only a library in use needs a native window to live in. Its handle becomes ATTR_MZR_PARENT,
    // under which hook_library_windows looks for the library's windows, and ATTR_CHILD_WINDOWS
    // makes native_create_nursery give later nursery views windows as well.
    if (library_in_use != 0) {
        _ui_view_add_window(inner);
        (void)_ui_attr_modify_ptr(window, ATTR_MZR_DISPLAY, _ui_get_native_instance());
        (void)_ui_attr_modify_ptr(window, ATTR_MZR_PARENT,
                                  inner->window != nullptr ? static_cast<void*>(inner->window->native) : nullptr);
        (void)_ui_attr_modify_int(window, ATTR_CHILD_WINDOWS, 1);
    }
    comp::apply_mouse_input(window, frame);
    apply_keyboard_input(window, frame);
    // The inner view is looked up through the window's parts, so this must come after they are
    // stored.
    apply_cursor(window);
    return 0;
}

int native_attribute_changed(db_handle window, int32_t attribute)
{
    ui_view* frame = frame_view(window);
    ui_view* inner = inner_view(window);
    // Without views there is nothing to update, and that is no failure: native_realize and
    // native_set_geometry read the attributes they need when they run.
    if (frame == nullptr || inner == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        comp::apply_visible(window, frame);
        return 0;
    case ATTR_SENSITIVE:
    case ATTR_CURSOR:
        apply_cursor(window);
        return 0;
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
        // Frame and inner view paint separately, so each has to be invalidated.
        _ui_view_invalidate(frame, nullptr);
        _ui_view_invalidate(inner, nullptr);
        return 0;
    case ATTR_ALLOW_CHORDING:
        _ui_view_set_chorded(inner, flag(window, ATTR_ALLOW_CHORDING) ? 1 : 0);
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(window, frame);
        return 0;
    case ATTR_KEYBOARD_INPUT:
        apply_keyboard_input(window, frame);
        return 0;
    default:
        return 0;
    }
}

int native_unrealize(db_handle window)
{
    host_parts* parts = parts_of(window);
    if (parts == nullptr)
        return 0;
    // The views are copied out because destroying takes the address of a pointer. The inner view
    // goes before the frame that holds it, then the parts, and the attribute is cleared last so
    // that later lookups find no views.
    auto* inner = static_cast<ui_view*>(parts->base.second_view);
    auto* frame = static_cast<ui_view*>(parts->base.main_view);
    _ui_view_destroy(&inner);
    _ui_view_destroy(&frame);
    free_parts(parts);
    (void)_ui_attr_modify_ptr(window, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

int native_set_geometry(db_handle window, const ui_rect* outer, const ui_rect* content)
{
    ui_view* frame = frame_view(window);
    ui_view* inner = inner_view(window);
    // Unlike an attribute change, placing a window that has no views is reported as a failure.
    if (frame == nullptr || inner == nullptr)
        return -1;
    _ui_view_set_geometry(frame, outer, 1, 1);
    _ui_view_set_geometry(inner, content, 1, 0);
    // The first placement after native_realize shows the frame here, since it was created hidden.
    // Afterwards the hidden state is touched only when it disagrees with ATTR_VISIBLE.
    if (flag(window, ATTR_VISIBLE) && frame->hidden != 0)
        _ui_view_set_hidden(frame, 0);
    else if (!flag(window, ATTR_VISIBLE) && frame->hidden == 0)
        _ui_view_set_hidden(frame, 1);
    return 0;
}

// Nothing is held back for a refresh: attribute changes and geometry are applied to the views as
// they arrive.
int native_refresh(db_handle)
{
    return 0;
}

// The focus goes to the frame and not to the inner view, because the frame has the handlers for
// focus, keys and text.
int native_set_focus(db_handle window)
{
    if (ui_view* frame = frame_view(window))
        _ui_view_set_focus(frame);
    return 0;
}

// Nursery views hang below the inner view, which places children relative to the inner area.
ui_view* native_create_nursery(db_handle window, const char*)
{
    ui_view* view = freepos::create_nursery_view(window, inner_view(window));
    if (view != nullptr && flag(window, ATTR_CHILD_WINDOWS))
        _ui_view_add_window(view);
    return view;
}

// These stand in for the operations on platforms without an MZRWindow: realizing fails at once,
// and a nursery request gives null.
int refuse_realize(db_handle, int32_t) { return -1; }
int refuse_attr(db_handle, int32_t) { return -1; }
int refuse_inst(db_handle) { return -1; }
int refuse_geometry(db_handle, const ui_rect*, const ui_rect*) { return -1; }
ui_view* refuse_nursery(db_handle, const char*) { return nullptr; }
int refuse_drop(db_handle, ui_view*) { return -1; }
int refuse_place(db_handle, ui_view*, ui_view*, const ui_rect*) { return -1; }

// The entries follow the order of the native row below, and one function serves all slots of the
// same signature: the last refuse_attr fills the place of hook_library_windows.
constexpr platform_row s_refusing = {refuse_realize, refuse_attr,    refuse_inst, refuse_geometry,
                                     refuse_inst,    refuse_inst,    refuse_nursery, refuse_drop,
                                     refuse_place,   refuse_attr};
// The position of a row is its meaning, as _ui_get_sysdep_row picks it: row 0 is empty, rows 1 to
// 3 refuse and row 4 is the working one.
constexpr platform_row s_rows[] = {
    {},
    s_refusing,
    s_refusing,
    s_refusing,
    {native_realize, native_attribute_changed, native_unrealize, native_set_geometry, native_refresh,
     native_set_focus, native_create_nursery, freepos::drop_nursery_view, freepos::place_nursery_view,
     hook_library_windows},
};

} // namespace

// Null while the window has no parts, so callers must test the result; the same holds for
// inner_view.
ui_view* frame_view(db_handle window)
{
    const host_parts* parts = parts_of(window);
    return parts != nullptr ? static_cast<ui_view*>(parts->base.main_view) : nullptr;
}

ui_view* inner_view(db_handle window)
{
    const host_parts* parts = parts_of(window);
    return parts != nullptr ? static_cast<ui_view*>(parts->base.second_view) : nullptr;
}

const platform_row& platform()
{
    return comp::row_for(s_rows, _ui_get_sysdep_row());
}

// Both colours are filled in either way; the result tells whether they came from the library
// (true) or from the attributes and their defaults (false).
bool background_colors(db_handle window, int32_t* top, int32_t* bottom)
{
    void* library_window_of = library_window(window);
    // The library may lack this function, so its pointer is tested before the call, and an answer
    // other than 0 falls back to the attributes.
    if (library_window_of != nullptr && bound_library().get_bg_colors != nullptr &&
        bound_library().get_bg_colors(library_window_of, top, bottom) == 0)
        return true;
    *top = int_or(window, ATTR_TOP_COLOR, DEFAULT_TOP_COLOR);
    *bottom = int_or(window, ATTR_BOTTOM_COLOR, DEFAULT_BOTTOM_COLOR);
    return false;
}

// The rectangle is in the library window's coordinates, and offset is where that window's origin
// lies in gfx. A rectangle at (30, 40) with offset (20, 10) is painted at (50, 50).
void paint_background(db_handle window, ui_gfx* gfx, const ui_rect& rectangle, const ui_point& offset)
{
    const ui_rect target = {rectangle.x + offset.x, rectangle.y + offset.y, rectangle.width, rectangle.height};
    void* library_window_of = library_window(window);
    if (flag(window, ATTR_DOUBLE_BUFFERED) && library_window_of != nullptr &&
        bound_library().get_bg_image != nullptr &&
        paint_library_image(window, library_window_of, gfx, rectangle, target))
        return;
    // Reached when the window is not double buffered, or when the library has no image to give or
    // it could not be drawn.
    int32_t top = 0;
    int32_t bottom = 0;
    (void)background_colors(window, &top, &bottom);
    // The gradient spans the whole library window, whatever part is painted.
    const ui_rect whole = {offset.x, offset.y, int_or(window, ATTR_MZR_WIDTH, rectangle.width),
                           int_or(window, ATTR_MZR_HEIGHT, rectangle.height)};
    // The clip limits the fill to the target while the shades are computed over the whole height,
    // so parts painted separately join without a seam.
    ui_gfx_region clip = _ui_gfx_region_create_rect(&target);
    (void)_ui_gfx_fill_gradient(gfx, &whole, clip, 1, toolkit_color(top), toolkit_color(bottom));
    (void)_ui_gfx_region_delete(&clip);
}

} // namespace mzrwin
