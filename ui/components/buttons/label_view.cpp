// This module implements what a Label shows and answers: the label content
// record filled from its attributes, its size (wrapped at MaxColumns,
// widened to Columns, as large as its largest entry), its platform level of
// one view that draws the record over the parent's background and hands
// pointer input to the rich text engine, and its operations. Also the
// content, measuring and one-view steps the label-like kinds share.
#include <algorithm>
#include <cstring>

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/buttons/internal/checkbtn_internal.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/buttons/internal/label_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/richtext/rt_html.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace btn;

namespace {

// Style parts of a Label.
enum : int32_t {
    PART_TEXT = 91,
    PART_MENU_TEXT = 92,
    PART_STATUS = 190,
};

// A view's own bounds start at 0,0 wherever the view sits in its parent, so drawing with this
// rectangle needs no offset.
ui_rect rect_of(const ui_view* view)
{
    return {0, 0, view->width, view->height};
}

} // namespace

// ---- Shared steps of the label-like kinds -----------------------------------------------------

namespace btn {

ui_view* btn_view_of(db_handle component)
{
    return comp::single_view(component);
}

// A null view yields DB_HANDLE_ERROR, which lets event handlers ask for the owner without a check
// of their own.
db_handle owner_of(const ui_view* view)
{
    return view != nullptr ? view->component : DB_HANDLE_ERROR;
}

int create_view(db_handle parent, db_handle component, const ui_view_handler_table* label_handlers)
{
    return comp::create_single_view(parent, component, label_handlers);
}

// Creates the view first and then replays the mouse input and cursor attributes through the kind's
// notify function. The order matters: a notify function such as label_native_modify_notify returns
// early while the component has no view, so settings stored before creation take effect here. The
// notify results are dropped; creation fails only when the view itself can't be made.
int create_view_with_input(db_handle parent, db_handle component, const ui_view_handler_table* handlers,
                           NotifyFn* notify)
{
    if (create_view(parent, component, handlers) != 0)
        return -1;
    (void)notify(component, ATTR_MOUSE_INPUT);
    (void)notify(component, ATTR_CURSOR);
    return 0;
}

int destroy_view(db_handle component)
{
    // The transition is cancelled while the view pointer still exists, because the next call
    // destroys that view. Without a view the cancel is skipped, but the destroy step still runs
    // and supplies the result.
    if (ui_view* view = comp::single_view(component))
        _ui_gfx_transition_cancel(view, 0);
    return comp::destroy_single_view(component);
}

void btn_redraw_view(db_handle component)
{
    if (ui_view* view = btn_view_of(component)) {
        _ui_view_invalidate(view, nullptr);
        (void)_ui_krn_redraw_overlapping(component, nullptr);
    }
}

// The cursor depends on two attributes, its name and the sensitivity, so a change to either has to
// come through here. An unset sensitivity counts as sensitive, and an unset cursor name is handed
// on as null.
void btn_apply_cursor(db_handle component, ui_view* view)
{
    const char* cursor = text_or_null(component, ATTR_CURSOR);
    const bool sensitive = int_or(component, ATTR_SENSITIVE, 1) != 0;
    comp::show_cursor(view, cursor, sensitive);
}

// This and the three functions after it fill table rows whose platform level can't be built: each
// ignores its arguments and answers -1.
int btn_refuse_create(db_handle, db_handle, const char*)
{
    return -1;
}

int btn_refuse_attr(db_handle, int32_t)
{
    return -1;
}

int refuse_component(db_handle)
{
    return -1;
}

int btn_refuse_rect(db_handle, const ui_rect*)
{
    return -1;
}

// Fills the part of the record that doesn't depend on the kind and returns the drawing flags that
// go with it. Margins, wrap width, style and overall alignment are left alone, so the caller sets
// them afterwards. The record holds the pointers the attribute queries return and takes no copies.
int32_t fill_common_content(db_handle component, int32_t default_foreground, ui_label_content* label)
{
    label->text = wide_text_or_null(component, ATTR_LABEL);
    label->image = text_or_null(component, ATTR_BITMAP);
    // An empty image name is treated like an unset one, so later code can take a non-null image as
    // a real name.
    if (label->image != nullptr && label->image[0] == 0)
        label->image = nullptr;
    label->image_foreground = int_or(component, ATTR_IMAGE_FG, -1);
    label->image_background = int_or(component, ATTR_IMAGE_BG, -1);
    label->font = int_or(component, ATTR_FONT, DB_HANDLE_ERROR);
    label->text_alignment = int_or(component, ATTR_ALIGNMENT, 0);
    label->format.token_start = static_cast<char16_t>(int_or(component, ATTR_TOKEN_START, '<'));
    label->format.token_end = static_cast<char16_t>(int_or(component, ATTR_TOKEN_END, '>'));
    const void* names = nullptr;
    const void* images = nullptr;
    const int32_t name_count = array_of(component, ATTR_SYMBOL_NAMES, &names);
    const int32_t image_count = array_of(component, ATTR_SYMBOL_IMAGES, &images);
    // Names and images are parallel arrays, so the shorter one sets the count: five names with
    // three images give three usable symbols, and neither array is read past its end.
    label->format.symbol_count = std::min(name_count, image_count);
    label->format.symbol_names = static_cast<const char* const*>(names);
    label->format.symbol_images = static_cast<const char* const*>(images);
    // A negative part means that no style part applies; character_width then stays with the
    // record's own font. Callers that use a style overwrite this.
    label->format.style_part = -1;
    const int32_t foreground = int_or(component, ATTR_FOREGROUND, default_foreground);
    // A foreground equal to the kind's default is stored as -1, exactly as if it had been unset.
    // With the Label's default of COLOR_WINDOW_TEXT, setting that color explicitly makes no
    // difference to the record.
    label->text_color = foreground == default_foreground ? -1 : foreground;
    int32_t flags = 0;
    if (int_or(component, ATTR_TRUNCATE_LABEL, 1) == 0)
        flags |= UI_LABEL_NO_TRUNCATE;
    // The two markup modes exclude each other; a value other than 1 or 2 adds neither flag.
    switch (int_or(component, ATTR_RICH_TEXT, 0)) {
    case 1:
        flags |= UI_LABEL_CONTROL_WORDS;
        break;
    case 2:
        flags |= UI_LABEL_TAGS;
        break;
    default:
        break;
    }
    return flags;
}

// Copies the content margins of a style part into the record. When the style has none to give, the
// record's margins keep their earlier values.
void take_part_margins(int32_t style, int32_t part, bool tool_style, ui_label_content* label)
{
    ui_style_margins margins{};
    if (_ui_style_get_content_margins(style, part, &margins) != 0)
        return;
    // Tool style folds the four margins into two: left 6 and top 4 both become 4, right 8 and
    // bottom 3 both become 3.
    if (tool_style) {
        margins.left = margins.top = std::min(margins.left, margins.top);
        margins.right = margins.bottom = std::min(margins.right, margins.bottom);
    }
    label->left_margin = margins.left;
    label->top_margin = margins.top;
    label->right_margin = margins.right;
    label->bottom_margin = margins.bottom;
}

// Takes the column layout that the menu shares among its items, so that images, texts and
// accelerators line up. Positions of 4, 20, 28, 200 put the image at x 4 in an icon column 20 wide
// and the text at x 28; the 200 becomes the wrap width only if the component has ATTR_WRAP set.
void take_menu_positions(db_handle component, db_handle menu, ui_label_content* label)
{
    const void* elements = nullptr;
    const int32_t count = array_of(menu, ATTR_MENU_POS, &elements);
    // The first four positions are used as a set, so with fewer of them the record keeps the
    // values it had.
    if (count < 4)
        return;
    const auto* positions = static_cast<const int32_t*>(elements);
    label->image_position.x = positions[0];
    label->icon_column_width = positions[1];
    label->text_position.x = positions[2];
    if (flag(component, ATTR_WRAP))
        label->wrap_width = positions[3];
    // The accelerator column is optional: a menu that stores four positions leaves the accelerator
    // where it was.
    if (count > 4)
        label->accelerator_position.x = positions[4];
}

// Makes a menu item at least as large as the check mark. It can only grow the size: an item of 40
// by 12 with a check of 16 by 16 becomes 40 by 16. Outside a menu, or when the metrics can't be
// read, the size stays as it is.
void fit_menu_check(int32_t flags, ui_size* size)
{
    if ((flags & UI_LABEL_MENU) == 0)
        return;
    int32_t bar = 0;
    int32_t check_width = 0;
    int32_t check_height = 0;
    if (_ui_get_menu_metrics(&bar, &check_width, &check_height) == 0) {
        size->width = std::max(size->width, check_width);
        size->height = std::max(size->height, check_height);
    }
}

// Converts a number of columns to pixels, so 10 columns of a font with a character width of 7 give
// 70. The style part's font takes the place of the record's font when there is one, so
// format.style and format.style_part must be set before this is called.
int32_t character_width(const ui_label_content* label, int32_t count)
{
    ui_font font = label->font;
    if (label->format.style != 0 && label->format.style_part >= 0)
        font = _ui_style_get_font(static_cast<int32_t>(label->format.style), label->format.style_part, font);
    return count * _ui_font_get_char_width(font);
}

// Measures a label-like component through its own fill function, which lets kinds with different
// content share the same sizing rules. The natural size is first raised to the menu check, then
// widened to COLUMNS, and last capped at MAX_COLUMNS.
ui_size measure_label(db_handle component, FillContentFn* fill)
{
    ui_label_content record{};
    const int32_t flags = fill(component, &record);
    (void)_ui_label_get_size(&record, flags);
    // The display text may be the label's text itself or a separate buffer; the comparison keeps
    // the attribute's own text from being freed.
    if (record.display_text != record.text)
        freemem(record.display_text);
    ui_size size = {record.natural_width, record.natural_height};
    fit_menu_check(flags, &size);
    const int32_t columns = int_or(component, ATTR_COLUMNS, 0);
    if (columns >= 1)
        size.width = std::max(size.width, character_width(&record, columns));
    // The cap comes after the widening, so it wins when the two conflict. With 7 pixels per
    // character, COLUMNS 20 and MAX_COLUMNS 10, a natural width of 90 is widened to 140 and then
    // cut to 70.
    const int32_t most = int_or(component, ATTR_MAX_COLUMNS, 0);
    if (most > 0)
        size.width = std::min(size.width, character_width(&record, most));
    return size;
}

namespace {

struct measured_part {
    const void* name; // the image name or the wide text measured
    ui_size* out;
};

// Operation arguments arrive as an array of integer slots. The first carries the pointer to the
// name or text to measure, the second the address the size is written to.
measured_part measured_arguments(const void* arguments)
{
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    return {reinterpret_cast<const void*>(static_cast<intptr_t>(slots[0])),
            reinterpret_cast<ui_size*>(static_cast<intptr_t>(slots[1]))};
}

} // namespace

// Measures an arbitrary image as this component would show it. The record is filled from the
// component first, so its other settings still apply, and then its content is swapped for the
// given image. A null image name or result address gives -1 and writes nothing.
int measure_image_op(db_handle component, FillContentFn* fill, const void* arguments)
{
    const measured_part part = measured_arguments(arguments);
    if (part.name == nullptr || part.out == nullptr)
        return -1;
    ui_label_content label{};
    const int32_t flags = fill(component, &label);
    // Without this the component's own text would remain in the record and be measured along with
    // the image.
    label.text = nullptr;
    label.image = static_cast<const char*>(part.name);
    (void)_ui_label_measure_parts(&label, flags);
    *part.out = label.image_size;
    return 0;
}

// Counterpart of measure_image_op for a wide string: the component supplies the font and format
// settings, the caller supplies the text, and the image is removed.
int measure_string_op(db_handle component, FillContentFn* fill, const void* arguments)
{
    const measured_part part = measured_arguments(arguments);
    if (part.name == nullptr || part.out == nullptr)
        return -1;
    ui_label_content label{};
    const int32_t flags = fill(component, &label);
    label.text = static_cast<const char16_t*>(part.name);
    label.image = nullptr;
    (void)_ui_label_measure_parts(&label, flags);
    freemem(label.display_text);
    *part.out = label.text_size;
    // In a menu the horizontal margins count as part of the string's width. A text 50 wide with
    // margins of 4 and 6 is reported as 60, while the height is left without margins.
    if ((flags & UI_LABEL_MENU) != 0)
        part.out->width += label.left_margin + label.right_margin;
    return 0;
}

// Makes a measured size the component's initial size and, unless the caller asks to keep them, its
// minimum size as well. The parent is told last, when the new values are already stored.
void apply_content_size(db_handle component, ui_size size, bool keep_min_width, bool keep_min_height)
{
    // An unchanged size ends here, which spares the parent a needless notification. An unset width
    // or height reads as -1 and so differs from any real size.
    if (size.width == int_or(component, ATTR_WIDTH, -1) && size.height == int_or(component, ATTR_HEIGHT, -1))
        return;
    (void)_ui_krn_set_initial_size(component, size.width, size.height);
    (void)_ui_attr_modify_int(component, ATTR_INIT_WIDTH, size.width);
    (void)_ui_attr_modify_int(component, ATTR_INIT_HEIGHT, size.height);
    if (!keep_min_width)
        (void)_ui_attr_modify_int(component, ATTR_MIN_WIDTH, size.width);
    if (!keep_min_height)
        (void)_ui_attr_modify_int(component, ATTR_MIN_HEIGHT, size.height);
    (void)_ui_krn_child_resized_notify(component);
}

// Applies a font given as a name, an integer and a size in the first three slots. The component is
// resized before it is notified, so the redraw that ATTR_FONT causes already sees the new size.
// The result is 0 whether or not the font changed.
int set_font_op(db_handle component, const void* arguments, ResizeToContentFn* resize_to_content, NotifyFn* notify)
{
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    double size = 0;
    // The third slot holds the bits of a double in an integer type, so they are copied out; a cast
    // would convert the integer value instead.
    std::memcpy(&size, &slots[2], sizeof size);
    const char* name = reinterpret_cast<const char*>(static_cast<intptr_t>(slots[0]));
    // Resizing follows only when the font update reports 1 and the component is managed; otherwise
    // the call ends without a resize or a notification.
    if (_ui_font_update_component(component, name, static_cast<int32_t>(slots[1]), size) != 1 ||
        _ui_krn_is_managed(component) != 1)
        return 0;
    resize_to_content(component);
    if (_ui_krn_is_realized(component) == 1)
        (void)notify(component, ATTR_FONT);
    return 0;
}

} // namespace btn

// ---- The Label's content ------------------------------------------------------------------------

namespace {

bool label_in_menu(db_handle label, db_handle* menu)
{
    *menu = DB_HANDLE_ERROR;
    return _ui_krn_in_menu(label, menu) == 1;
}

// Picks the style part in order of priority: being in a menu comes before being decorated, and
// both come before plain text. The menu and plain cases fall back to the matching button part when
// the style doesn't define the text part; the status part is taken without such a check.
int32_t label_style_part(db_handle label, bool menu)
{
    const int32_t style = int_or(label, ATTR_STYLE_ID, 0);
    if (menu)
        return _ui_style_part_defined(style, PART_MENU_TEXT, STATE_NORMAL) != 0 ? int32_t{PART_MENU_TEXT} : int32_t{PART_MENU_BUTTON};
    if (int_or(label, ATTR_DECORATED, 0) != 0)
        return PART_STATUS;
    return _ui_style_part_defined(style, PART_TEXT, STATE_NORMAL) != 0 ? int32_t{PART_TEXT} : int32_t{PART_TOOL_BUTTON};
}

// Reads the margins for the style and part already in the record, so both must be set before the
// call. On failure the margins stay unchanged.
void take_margins(ui_label_content* label)
{
    ui_style_margins margins{};
    if (_ui_style_get_content_margins(static_cast<int32_t>(label->format.style), label->format.style_part,
                                      &margins) != 0)
        return;
    label->left_margin = margins.left;
    label->top_margin = margins.top;
    label->right_margin = margins.right;
    label->bottom_margin = margins.bottom;
}

// Empty strings count as no content, the same as null pointers.
bool has_content(const ui_label_content& record)
{
    return (record.text != nullptr && record.text[0] != 0) || (record.image != nullptr && record.image[0] != 0);
}

// An empty label gives up its style part and margins before measuring, so that padding alone
// doesn't give it a size. The change stays in the caller's record: a later character_width on it
// uses the record's font, not the style's.
ui_size measure(ui_label_content* record, int32_t flags)
{
    if (!has_content(*record)) {
        record->format.style_part = -1;
        record->left_margin = record->top_margin = record->right_margin = record->bottom_margin = 0;
    }
    (void)_ui_label_get_size(record, flags);
    return {record->natural_width, record->natural_height};
}

// ---- The platform level ---------------------------------------------------------------------------

int label_draw_content(db_handle label, const ui_rect* rect, const ui_rect* clip, ui_gfx* gfx, bool background)
{
    // The record is rebuilt from the attributes for every drawing, so nothing has to be kept in
    // step between two redraws.
    ui_label_content record{};
    const int32_t flags = label_fill_content(label, &record);
    record.rect = *rect;
    if (background) {
        const int32_t style = static_cast<int32_t>(record.format.style);
        // An opaque style part covers what lies behind it, so the parent's background is drawn
        // only when there is no part or the part lets it show through. The state is included
        // because the answer may differ for a disabled Label.
        const bool opaque = record.format.style_part >= 0 &&
                            _ui_style_part_is_opaque(style, record.format.style_part,
                                                     static_cast<int32_t>(record.format.part_state)) != 0;
        if (!opaque && label_superclass().parent_draw_background != nullptr) {
            const ui_point origin = {rect->x, rect->y};
            (void)label_superclass().parent_draw_background(label, label, rect, clip, &origin, gfx);
        }
        // The Label's own background color goes on top of the parent's background and below the
        // content, so this step has to stay between the two.
        const int32_t color = int_or(label, ATTR_BACKGROUND, COLOR_NONE);
        if (color != COLOR_NONE) {
            ui_gfx_brush brush = _ui_gfx_brush_create(gfx, color, 0);
            (void)_ui_gfx_fill_rect(gfx, brush, rect->x, rect->y, rect->width, rect->height);
            (void)_ui_gfx_brush_delete(&brush);
        }
    }
    return _ui_label_draw(gfx, &record, flags);
}

void label_pointer_action(db_handle label, int32_t action, int32_t x, int32_t y)
{
    // An insensitive Label, or one with ATTR_USER_INPUT set, passes no pointer input to the rich
    // text engine.
    if (int_or(label, ATTR_SENSITIVE, 1) == 0 || int_or(label, ATTR_USER_INPUT, 0) != 0)
        return;
    (void)_ui_html_pointer_event(label, action, x, y);
    const char16_t* text = wide_text_or_null(label, ATTR_LABEL);
    // The steps below are needed only when the pointer enters a Label with HTML text; other
    // actions have already been handled by the pointer event above.
    if (action != UI_ACTION_ENTER || text == nullptr || _ui_html_component_is_html(label, &text) != 1)
        return;
    // The engine learns where the links are from one drawing, into a
    // context of the Label's size that no one sees.
    _ui_html_hover_begin(0, 0);
    const ui_rect whole = {0, 0, int_or(label, ATTR_WIDTH, 0), int_or(label, ATTR_HEIGHT, 0)};
    ui_gfx window{};
    ui_view* view = btn_view_of(label);
    // The off-screen context is made from the view's own one, so that is opened first and closed
    // last. If either can't be opened the drawing is skipped, but the hover update after this
    // block still runs and completes what the hover begin started.
    if (view != nullptr && _ui_open_view_gfx(view, 0, &window) == 0) {
        ui_gfx unseen{};
        if (_ui_gfx_open_offscreen(&window, whole.width, whole.height, &unseen) == 0) {
            (void)label_draw_content(label, &whole, nullptr, &unseen, true);
            (void)_ui_gfx_close_memory(&unseen);
        }
        (void)_ui_gfx_close(&window);
    }
    _ui_html_hover_update();
}

// Works on a copy of the event's coordinates, so the event itself stays unchanged for other
// readers.
ui_point position_in(ui_view* view, const void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    ui_point point = {event->x, event->y};
    _ui_view_translate_coords(view, nullptr, &point.x, &point.y);
    return point;
}

// The argument of a draw event is the graphics context to paint into. Drawing goes to a buffer
// that reaches the view when it is closed, which avoids flicker between background and content.
// Components that overlap the Label are redrawn after that, or the fresh content would cover them.
int label_view_draw(ui_view* view, void* argument)
{
    const db_handle label = owner_of(view);
    ui_gfx buffered;
    if (_ui_gfx_open_double_buffered(nullptr, static_cast<ui_gfx*>(argument), &buffered) != 0)
        return 0;
    const ui_rect bounds = rect_of(view);
    (void)label_draw_content(label, &bounds, nullptr, &buffered, true);
    (void)_ui_gfx_close(&buffered);
    (void)_ui_krn_redraw_overlapping(label, nullptr);
    return 0;
}

// Common path of the pointer handlers: it translates the position, runs the rich text action and
// notifies the help system. Only the leave handler asks for help first, so help hears of the exit
// before the engine does; for the other events the engine goes first.
void label_pointer_event(ui_view* view, void* argument, int32_t action, int32_t help, bool help_first)
{
    const db_handle label = owner_of(view);
    const ui_point point = position_in(view, argument);
    if (help_first)
        (void)_ui_help_notify(label, help);
    label_pointer_action(label, action, point.x, point.y);
    if (!help_first)
        (void)_ui_help_notify(label, help);
}

int label_view_enter(ui_view* view, void* argument)
{
    label_pointer_event(view, argument, UI_ACTION_ENTER, HELP_ENTER, false);
    return 0;
}

int label_view_motion(ui_view* view, void* argument)
{
    label_pointer_event(view, argument, UI_ACTION_MOVE, HELP_MOTION, false);
    return 0;
}

int label_view_leave(ui_view* view, void* argument)
{
    label_pointer_event(view, argument, UI_ACTION_EXIT, HELP_LEAVE, true);
    return 0;
}

int label_view_left_press(ui_view* view, void* argument)
{
    label_pointer_event(view, argument, UI_ACTION_L_BUTTON_ARM, HELP_PRESS, false);
    return 0;
}

int label_view_right_press(ui_view* view, void* argument)
{
    label_pointer_event(view, argument, UI_ACTION_R_BUTTON_ARM, HELP_PRESS, false);
    return 0;
}

// The table is built on the first call and then shared by all Label views, so it must hold nothing
// that belongs to a single Label.
const ui_view_handler_table& label_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, label_view_draw},
        {UI_EVENT_ENTER, label_view_enter},
        {UI_EVENT_MOTION, label_view_motion},
        {UI_EVENT_LEAVE, label_view_leave},
        {UI_EVENT_LEFT_PRESS, label_view_left_press},
        {UI_EVENT_RIGHT_PRESS, label_view_right_press},
    });
    return table;
}

// Brings an attribute change to the view. Before the view exists there is nothing to update, since
// creation and drawing read the attributes themselves. Attributes not listed here are accepted
// with 0 and have no visible effect at this level.
int label_native_modify_notify(db_handle label, int32_t attribute)
{
    ui_view* view = btn_view_of(label);
    if (view == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        apply_visible(label, view);
        return 0;
    // Sensitivity affects both the cursor and the style state that label_fill_content selects, so
    // both are refreshed.
    case ATTR_SENSITIVE:
        btn_apply_cursor(label, view);
        btn_redraw_view(label);
        return 0;
    // These attributes affect how the Label looks, and since drawing rebuilds the record, a redraw
    // is enough to show them. None of them resizes the Label here; that is the job of
    // label_resize_to_content.
    case ATTR_BITMAP:
    case ATTR_LABEL:
    case ATTR_IMAGE_FG:
    case ATTR_IMAGE_BG:
    case ATTR_STYLE_AWARE:
    case ATTR_ALIGNMENT:
    case ATTR_TOKEN_START:
    case ATTR_TOKEN_END:
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
    case ATTR_BUTTON_ALIGNMENT:
    case ATTR_SYMBOL_IMAGES:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
    case ATTR_FONT_CLASS:
    case ATTR_TRUNCATE_LABEL:
    case ATTR_STYLE:
    case ATTR_FONT:
        btn_redraw_view(label);
        return 0;
    case ATTR_CURSOR:
        btn_apply_cursor(label, view);
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(label, view);
        return 0;
    default:
        return 0;
    }
}

int label_native_create(db_handle parent, db_handle label, const char*)
{
    return create_view_with_input(parent, label, &label_handlers(), label_native_modify_notify);
}

// The Label's platform row: create, modify notification, destroy, resize.
struct label_row {
    KrnCreatePlatformFn* create;
    KrnAttrFn* modify_notify;
    KrnInstFn* destroy;
    KrnRectFn* resize;
};

// The row is selected by the value of _ui_get_sysdep_row, so the order of the entries matters. The
// first row has no functions, the next three refuse every request, and the last one is the working
// level. It borrows the check button's geometry function for resizing.
constexpr label_row s_label_rows[] = {
    {nullptr, nullptr, nullptr, nullptr},
    {btn_refuse_create, btn_refuse_attr, refuse_component, btn_refuse_rect},
    {btn_refuse_create, btn_refuse_attr, refuse_component, btn_refuse_rect},
    {btn_refuse_create, btn_refuse_attr, refuse_component, btn_refuse_rect},
    {label_native_create, label_native_modify_notify, destroy_view, _ui_checkbtn_set_geometry},
};

const label_row& label_platform()
{
    return comp::row_for(s_label_rows, _ui_get_sysdep_row());
}

int32_t measuring_fill(db_handle label, ui_label_content* record)
{
    return label_fill_content(label, record);
}

} // namespace

// Single source of the Label's content for drawing as well as measuring, which keeps the two in
// agreement. Later steps build on earlier ones: the menu test decides the style part, and margins
// and wrap width need the style and part in place.
int32_t label_fill_content(db_handle label, ui_label_content* record)
{
    *record = ui_label_content{};
    int32_t flags = fill_common_content(label, COLOR_WINDOW_TEXT, record) | UI_LABEL_BACKGROUND |
                    UI_LABEL_IMAGE_FLAG;
    // A nonzero ATTR_BUTTON_ALIGNMENT is used as it stands. Zero derives the value from
    // ATTR_ALIGNMENT: 1 gives 661, 2 or unset gives 551, and anything else gives 441.
    switch (int_or(label, ATTR_BUTTON_ALIGNMENT, 0)) {
    case 0:
        switch (int_or(label, ATTR_ALIGNMENT, 2)) {
        case 1:
            record->alignment = 661;
            break;
        case 2:
            record->alignment = 551;
            break;
        default:
            record->alignment = 441;
            break;
        }
        break;
    default:
        record->alignment = int_or(label, ATTR_BUTTON_ALIGNMENT, 0);
        break;
    }
    db_handle menu = DB_HANDLE_ERROR;
    const bool menu_item = label_in_menu(label, &menu);
    if (menu_item) {
        flags |= UI_LABEL_MENU;
        take_menu_positions(label, menu, record);
    }
    record->format.style = static_cast<uint32_t>(int_or(label, ATTR_STYLE_ID, 0));
    record->format.style_part = label_style_part(label, menu_item);
    // Only menu items and status Labels take their style's margins; for the others the margins
    // stay 0 from the reset at the top.
    if (menu_item || record->format.style_part == PART_STATUS)
        take_margins(record);
    record->format.part_state = int_or(label, ATTR_SENSITIVE, 1) != 0 ? STATE_NORMAL : STATE_DISABLED;
    // A menu item's wrap width may already come from the menu's positions and must not be
    // overwritten. Elsewhere MAX_COLUMNS sets it: 30 columns at 7 pixels wrap at 210, and zero or
    // less leaves the width at 0.
    if (!menu_item) {
        const int32_t columns = int_or(label, ATTR_MAX_COLUMNS, 0);
        record->wrap_width = columns > 0 ? character_width(record, columns) : 0;
    }
    if (_ui_hide_mnemonic_cues(label) != 0)
        flags |= UI_LABEL_HIDE_MNEMONIC;
    return flags;
}

int label_platform_notify(db_handle label, int32_t attribute)
{
    return comp::call_row_slot(label_platform().modify_notify, label, attribute);
}

int label_platform_destroy(db_handle label)
{
    return comp::drop_platform_level(label, label_platform().destroy);
}

// The size is that of the Label's own content, widened to COLUMNS and then enlarged to fit its
// entries. A Label of 60 by 14 with entries of 80 by 12 and 50 by 20 gets 80 by 20, since width
// and height are raised separately. Natural and minimum size are the same, and either pointer may
// be null.
int label_get_size(db_handle label, ui_size* natural, ui_size* minimum)
{
    ui_label_content record{};
    const int32_t flags = label_fill_content(label, &record);
    ui_size size = measure(&record, flags);
    const int32_t columns = int_or(label, ATTR_COLUMNS, 0);
    if (columns > 0)
        size.width = std::max(size.width, character_width(&record, columns));
    const void* names = nullptr;
    const int32_t count = array_of(label, ATTR_NAMES, &names);
    if (count > 0) {
        const void* labels = nullptr;
        const void* images = nullptr;
        const int32_t label_count = array_of(label, ATTR_LABELS, &labels);
        const int32_t image_count = array_of(label, ATTR_ITEM_IMAGE, &images);
        // ATTR_NAMES sets the number of entries; where the label or image array is shorter, the
        // entry goes without that text or image. The record is filled anew for each entry because
        // measure may clear its style part and margins.
        for (int32_t i = 0; i < count; ++i) {
            ui_label_content entry{};
            const int32_t entry_flags = label_fill_content(label, &entry);
            entry.text = i < label_count ? static_cast<const char16_t* const*>(labels)[i] : nullptr;
            entry.image = i < image_count ? static_cast<const char* const*>(images)[i] : nullptr;
            const ui_size entry_size = measure(&entry, entry_flags);
            size.width = std::max(size.width, entry_size.width);
            size.height = std::max(size.height, entry_size.height);
        }
    }
    fit_menu_check(flags, &size);
    if (natural != nullptr)
        *natural = size;
    if (minimum != nullptr)
        *minimum = size;
    return 0;
}

// Does nothing unless the Label is resizeable. The minimum size follows the content too, so a
// Label whose text gets shorter can shrink again.
void label_resize_to_content(db_handle label)
{
    if (!flag(label, ATTR_RESIZEABLE))
        return;
    ui_size size{0, 0};
    (void)label_get_size(label, &size, nullptr);
    apply_content_size(label, size, false, false);
}

// The first resize also creates the view, if the platform row has a create function. When the
// Label is still not realized after that, the result is 0 and no geometry is set.
int label_resize(db_handle label, const ui_rect* rectangle)
{
    if (_ui_krn_is_realized(label) != 1 && label_platform().create != nullptr)
        (void)label_platform().create(_ui_krn_get_parent(label), label, nullptr);
    if (_ui_krn_is_realized(label) != 1)
        return 0;
    const int result = label_platform().resize(label, rectangle);
    // The bitmap follows after the platform resize, so it works with the new geometry, and only
    // for a Label that is shown and sensitive.
    if (shown_and_sensitive(label))
        label_follow_bitmap(label, true);
    return result;
}

// Paints a background only if the Label has a color of its own; otherwise the content goes
// straight onto what the context already holds.
int label_draw_foreground(db_handle label, ui_gfx* gfx, const ui_rect* area)
{
    return label_draw_content(label, area, nullptr, gfx, int_or(label, ATTR_BACKGROUND, COLOR_NONE) != COLOR_NONE);
}

// Handles the two measuring requests and the font change itself and passes other operations to the
// superclass. The result is -1 when the superclass has no operation function.
int label_do_operation(db_handle label, int32_t operation, void* arguments)
{
    switch (operation) {
    case OP_GET_IMAGE_SIZE:
        return measure_image_op(label, measuring_fill, arguments);
    case OP_GET_STRING_SIZE:
        return measure_string_op(label, measuring_fill, arguments);
    case OP_SET_FONT:
        return set_font_op(label, arguments, label_resize_to_content, label_platform_notify);
    default:
        break;
    }
    KrnOperationFn* superclass = label_superclass().do_operation;
    return superclass != nullptr ? superclass(label, operation, arguments) : -1;
}
