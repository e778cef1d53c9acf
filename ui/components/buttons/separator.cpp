// This module implements the Separator: a thin line drawn from a style part
// across (horizontal) or down (vertical) the area it is given, in dialogs,
// menus and tool bars; its class record, the attachments its orientation
// sets, the attributes frozen once managed, its size from Length, and its
// platform level of one view with a draw handler.
#include <algorithm>
#include <cstring>

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/buttons/internal/checkbtn_internal.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/buttons/separator.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/ui_init.h"

using namespace btn;

namespace {

// Part numbers handed to the style queries; separator_style_part chooses among them by orientation
// and parent class. Only the horizontal line has a part for menus, because separator_init_resource
// turns a Separator in a menu horizontal.
enum : int32_t {
    PART_SEPARATOR_HORZ = 159,
    PART_SEPARATOR_VERT = 160,
    PART_MENU_SEPARATOR = 164,
    PART_TOOL_BAR_HORZ_SEPARATOR = 179,
    PART_TOOL_BAR_VERT_SEPARATOR = 183,
};

enum : int32_t { HORIZONTAL = 0, VERTICAL = 1 };

// The attachments here match the default horizontal orientation, and separator_init_resource
// rewrites them for a vertical line unless ATTR_USE_OFFSETS is set. The font size entry carries
// the address of the default, not a number, because a table value is an integer. UI_ATTR_END
// closes the list.
const ui_attr_default s_separator_class_defaults[] = {
    {ATTR_ATTACH_LEFT, 1}, {ATTR_ATTACH_RIGHT, 1}, {ATTR_ATTACH_TOP, 0}, {ATTR_ATTACH_BOTTOM, 0},
    {ATTR_HORZ_OFFSET, 0}, {ATTR_VERT_OFFSET, 0}, {ATTR_LEFT_OFFSET, 0}, {ATTR_TOP_OFFSET, 0},
    {ATTR_RIGHT_OFFSET, 0}, {ATTR_BOTTOM_OFFSET, 0}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}, {ATTR_CLASS_PARTS, 0},
    {ATTR_CURSOR, text_default("")}, {ATTR_STYLE, text_default("")}, {ATTR_FONT_NAME, text_default("")}, {ATTR_VISIBLE, 1},
    {ATTR_STYLE_AWARE, 0}, {ATTR_STYLE_ID, 0}, {ATTR_FONT_CLASS, 0},
    {ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)}, {ATTR_FONT_STYLE, 0},
    {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)}, {ATTR_FOREGROUND, COLOR_WINDOW_TEXT},
    {ATTR_BACKGROUND, COLOR_NONE}, {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0},
    {ATTR_ORIENTATION, HORIZONTAL}, {ATTR_LENGTH, 0}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_USER_DATA, 0},
    {ATTR_MAPPED, 0}, {ATTR_USE_OFFSETS, 0}, {ATTR_MOUSE_INPUT, 1}, {UI_ATTR_END, 0},
};

// Attachments, offsets, width, height, the font handle and the style id have defaults above but
// are left out of this list, since the layout and the setup code work them out.
const int32_t s_separator_appl_attrs[] = {
    ATTR_CURSOR,          ATTR_VISIBLE,          ATTR_STYLE,       ATTR_STYLE_AWARE, ATTR_FONT_CLASS,
    ATTR_FONT_NAME,       ATTR_FONT_STYLE,       ATTR_FONT_SIZE,   ATTR_FOREGROUND,  ATTR_BACKGROUND,
    ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES, ATTR_ORIENTATION, ATTR_LENGTH,      ATTR_MODAL_OVERRIDE,
    ATTR_USER_DATA,       ATTR_MAPPED,           ATTR_USE_OFFSETS, ATTR_MOUSE_INPUT,
};

const int32_t s_separator_operations[] = {OP_SET_FONT};

struct separator_saved_methods {
    KrnOperationFn* do_operation;
    KrnDrawBackgroundFn* parent_draw_background;
};

// Zero-initialised, so both pointers read as null until _ui_separator_get_methods fills them; the
// callers test for null before calling through.
separator_saved_methods& separator_superclass()
{
    static separator_saved_methods s_saved{};
    return s_saved;
}

bool separator_in_menu(db_handle separator)
{
    db_handle menu = DB_HANDLE_ERROR;
    // Only an answer of 1 counts as being in a menu, so a failed query is treated as not in a
    // menu. The menu handle is needed for the call and then dropped.
    return _ui_krn_in_menu(separator, &menu) == 1;
}

int32_t separator_style_part(db_handle separator)
{
    const db_handle parent = _ui_krn_get_db_parent(separator);
    // Without a parent the class is -1, which leads to the plain horizontal or vertical part
    // below.
    const int32_t parent_class = parent != DB_HANDLE_ERROR ? krn_get_class_id(parent) : -1;
    // Orientation is tested before the menu pane, so a vertical line gets a vertical part whatever
    // its parent is.
    if (int_or(separator, ATTR_ORIENTATION, HORIZONTAL) == VERTICAL)
        return parent_class == KRN_CLASS_TOOL_BAR ? PART_TOOL_BAR_VERT_SEPARATOR : PART_SEPARATOR_VERT;
    if (parent_class == KRN_CLASS_MENU_PANE)
        return PART_MENU_SEPARATOR;
    return parent_class == KRN_CLASS_TOOL_BAR ? PART_TOOL_BAR_HORZ_SEPARATOR : PART_SEPARATOR_HORZ;
}

ui_size part_size(db_handle separator)
{
    ui_size size = {0, 0};
    // A failed query gives 0 by 0, whatever it left in size, so callers can do arithmetic on the
    // result without checking it.
    if (_ui_style_get_size(int_or(separator, ATTR_STYLE_ID, 0), separator_style_part(separator), &size) != 0)
        size = {0, 0};
    return size;
}

// Length counts character widths of the component's font along the line, and the style part gives
// the thickness. With Length 10, a character width of 7 and a part 2 high, a horizontal line asks
// for 70 by 2. Length 0 asks for no extent along the line, which leaves that to the attachments.
// Natural and minimum size are the same, and either pointer may be null.
int separator_get_size(db_handle separator, ui_size* natural, ui_size* minimum)
{
    const ui_size part = part_size(separator);
    const ui_font font = int_or(separator, ATTR_FONT, DB_HANDLE_ERROR);
    // The clamp keeps a negative answer from the font query from turning into a negative length.
    const int32_t length = int_or(separator, ATTR_LENGTH, 0) * std::max(_ui_font_get_char_width(font), 0);
    ui_size size = {length, part.height};
    // Only a horizontal line in a popup gets extra room: half the font height is added to its
    // thickness. A part 2 high with a font 16 high gives 2 + 8 = 10, and separator_draw_foreground
    // then centres the line in that space.
    if (int_or(separator, ATTR_ORIENTATION, HORIZONTAL) == VERTICAL)
        size = {part.width, length};
    else if (_ui_krn_in_popup(separator) == 1)
        size.height += std::max(_ui_font_get_height(font), 0) / 2;
    if (natural != nullptr)
        *natural = size;
    if (minimum != nullptr)
        *minimum = size;
    return 0;
}

int separator_draw_foreground(db_handle separator, ui_gfx* gfx, const ui_rect* area)
{
    // With COLOR_NONE, the class default, nothing is filled, and what was drawn earlier, such as
    // the parent's background from separator_view_draw, shows around the line.
    const int32_t color = int_or(separator, ATTR_BACKGROUND, COLOR_NONE);
    if (color != COLOR_NONE) {
        (void)_ui_gfx_set_fg_color(gfx, color);
        (void)_ui_gfx_fill_rects(gfx, 0, area, 1);
    }
    const ui_size part = part_size(separator);
    // The line spans the area one way and is centred the other way at the part's own thickness. In
    // an area at y 0 with height 10, a part 2 high starts at y 4.
    ui_rect line = {area->x, area->y + (area->height - part.height) / 2, area->width, part.height};
    if (int_or(separator, ATTR_ORIENTATION, HORIZONTAL) == VERTICAL)
        line = {area->x + (area->width - part.width) / 2, area->y, part.width, area->height};
    return _ui_style_draw_background(gfx, int_or(separator, ATTR_STYLE_ID, 0), separator_style_part(separator),
                                     STATE_NORMAL, &line, nullptr, nullptr);
}

// ---- The platform level --------------------------------------------------------------------

int separator_view_draw(ui_view* view, void* argument)
{
    // The order matters: the parent's background goes into the buffer first, the Separator's own
    // drawing goes on top, and the buffer is closed before overlapping components are asked to
    // redraw, so that they end up above it.
    const db_handle separator = owner_of(view);
    ui_gfx buffered;
    // If the buffer cannot be opened, nothing is drawn and there is nothing to close. The handler
    // still answers 0.
    if (_ui_gfx_open_double_buffered(nullptr, static_cast<ui_gfx*>(argument), &buffered) != 0)
        return 0;
    ui_rect area = {0, 0, 0, 0};
    (void)_ui_gfx_get_bounds(&buffered, &area);
    // This is the method saved from the superclass. It paints what lies behind the line, which a
    // thin part does not cover by itself.
    if (separator_superclass().parent_draw_background != nullptr) {
        const ui_point origin = {area.x, area.y};
        (void)separator_superclass().parent_draw_background(separator, separator, &area, nullptr, &origin, &buffered);
    }
    (void)separator_draw_foreground(separator, &buffered, &area);
    (void)_ui_gfx_close(&buffered);
    (void)_ui_krn_redraw_overlapping(separator, nullptr);
    return 0;
}

const ui_view_handler_table& separator_handlers()
{
    // Built on the first call and then shared by every Separator view, so the reference returned
    // stays valid for the life of the program.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, separator_view_draw},
    });
    return table;
}

// Carries a changed attribute over to the view. Without a view there is nothing to update and the
// call succeeds; attributes not listed in the switch also return 0.
int separator_native_modify_notify(db_handle separator, int32_t attribute)
{
    ui_view* view = btn_view_of(separator);
    if (view == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        apply_visible(separator, view);
        return 0;
    case ATTR_STYLE_AWARE:
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
    case ATTR_STYLE:
        // Drawing reads the background and style id afresh each time, so a redraw is enough and no
        // copy in the view has to be updated.
        btn_redraw_view(separator);
        return 0;
    case ATTR_CURSOR:
        comp::show_cursor(view, text_or_null(separator, ATTR_CURSOR));
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(separator, view);
        return 0;
    default:
        return 0;
    }
}

int separator_native_realize(db_handle parent, db_handle separator, const char*)
{
    return create_view_with_input(parent, separator, &separator_handlers(), separator_native_modify_notify);
}

// The Separator's platform row: realize, modify notification, destroy, resize.
struct separator_row {
    KrnCreatePlatformFn* realize;
    KrnAttrFn* modify_notify;
    KrnInstFn* destroy;
    KrnRectFn* resize;
};

// Indexed by the platform row in use. The first row is empty, which is why callers test some slots
// for null; the next three refuse each request; only the last one makes a real view.
constexpr separator_row s_separator_rows[] = {
    {nullptr, nullptr, nullptr, nullptr},
    {btn_refuse_create, btn_refuse_attr, refuse_component, btn_refuse_rect},
    {btn_refuse_create, btn_refuse_attr, refuse_component, btn_refuse_rect},
    {btn_refuse_create, btn_refuse_attr, refuse_component, btn_refuse_rect},
    {separator_native_realize, separator_native_modify_notify, destroy_view, _ui_checkbtn_set_geometry},
};

const separator_row& separator_platform()
{
    return comp::row_for(s_separator_rows, _ui_get_sysdep_row());
}

int separator_platform_notify(db_handle separator, int32_t attribute)
{
    return comp::call_row_slot(separator_platform().modify_notify, separator, attribute);
}

// ---- Class and instance methods -------------------------------------------------------------

int separator_init_resource(db_handle separator, db_handle)
{
    // In a menu, colours are replaced only where they still equal the window colours, so other
    // colours the application chose are kept. The default background, COLOR_NONE, is not the
    // window background and therefore stays as it is.
    if (separator_in_menu(separator)) {
        if (int_or(separator, ATTR_FOREGROUND, 0) == COLOR_WINDOW_TEXT)
            (void)_ui_attr_modify_int(separator, ATTR_FOREGROUND, COLOR_MENU_TEXT);
        if (int_or(separator, ATTR_BACKGROUND, 0) == COLOR_WINDOW_BACKGROUND)
            (void)_ui_attr_modify_int(separator, ATTR_BACKGROUND, COLOR_MENU_BACKGROUND);
        if (int_or(separator, ATTR_FONT_CLASS, 0) == 0)
            (void)_ui_attr_modify_int(separator, ATTR_FONT_CLASS, 1);
        // Must come before the attachments are set below, since they are derived from the
        // orientation.
        if (int_or(separator, ATTR_ORIENTATION, HORIZONTAL) != HORIZONTAL)
            (void)_ui_attr_modify_int(separator, ATTR_ORIENTATION, HORIZONTAL);
    }
    if (!flag(separator, ATTR_USE_OFFSETS)) {
        // Horizontal gives 1: attached left and right, free at top and bottom. Vertical gives 0
        // and the reverse, so the line stretches along its own direction only. With
        // ATTR_USE_OFFSETS set, the attachments are left as they were given.
        const int32_t across = int_or(separator, ATTR_ORIENTATION, HORIZONTAL) == HORIZONTAL ? 1 : 0;
        (void)_ui_attr_modify_int(separator, ATTR_ATTACH_LEFT, across);
        (void)_ui_attr_modify_int(separator, ATTR_ATTACH_RIGHT, across);
        (void)_ui_attr_modify_int(separator, ATTR_ATTACH_TOP, 1 - across);
        (void)_ui_attr_modify_int(separator, ATTR_ATTACH_BOTTOM, 1 - across);
    }
    (void)_ui_attr_modify_int(separator, ATTR_CAN_REDUCE_WIDTH, 1);
    (void)_ui_attr_modify_int(separator, ATTR_CAN_REDUCE_HEIGHT, 1);
    return 0;
}

int separator_setup(db_handle, db_handle separator, const char*)
{
    (void)_ui_style_update_component_style_id(separator);
    (void)_ui_font_reset_component(separator);
    return 0;
}

int separator_create(db_handle, db_handle separator, const char*)
{
    // The cursor is the only image resource a Separator loads. separator_destroy passes the same
    // list, so what is loaded here is released there; extend both together.
    static constexpr int32_t cursors[] = {ATTR_CURSOR};
    return load_images(separator, cursors, count_of(cursors), nullptr, 0);
}

// Returns 0 to accept a change and -1 to refuse it.
int separator_validate(db_handle separator, int32_t attribute, const void*, int32_t)
{
    switch (attribute) {
    case ATTR_ORIENTATION:
        // Outside a menu the orientation may change freely. Inside one the change is reported and
        // refused, which keeps the horizontal orientation that separator_init_resource forced.
        if (!separator_in_menu(separator))
            return 0;
        uimsg_error(UIMSG_APPLICATION, "Cannot modify %s of a Separator within a MenuPane: %s",
                    _ui_krn_attr_name(separator, attribute), path(separator));
        return -1;
    // Refused at any time and without a report: separator_init_resource reads this flag to decide
    // on the attachments, and nothing here recomputes them later.
    case ATTR_USE_OFFSETS:
        return -1;
    case ATTR_LENGTH:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
    case ATTR_FONT_CLASS:
        // Length and the font settings feed separator_get_size, so they are frozen as soon as the
        // component is managed.
        return comp::refuse_once_managed(separator, attribute, "Separator");
    default:
        return 0;
    }
}

int separator_post_modify(db_handle separator, int32_t attribute)
{
    if (attribute != ATTR_VISIBLE && attribute != ATTR_MAPPED)
        return 0;
    const int32_t other = attribute == ATTR_VISIBLE ? ATTR_MAPPED : ATTR_VISIBLE;
    // The initial size is computed when one of the two flags is on while the other is still off.
    // With Mapped at 0, setting Visible to 1 computes it; setting Mapped to 1 when Visible is
    // already 1 does not.
    if (flag(separator, attribute) && !flag(separator, other)) {
        ui_size size = {0, 0};
        (void)separator_get_size(separator, &size, nullptr);
        (void)_ui_krn_set_initial_size(separator, size.width, size.height);
    }
    (void)_ui_visible_post_modify(separator, attribute);
    return 0;
}

int separator_modify(db_handle separator, int32_t attribute, const void* value, int32_t count)
{
    return _ui_genclass_modify(separator, attribute, value, count, separator_validate, nullptr,
                               separator_post_modify, separator_platform_notify);
}

int separator_do_operation(db_handle separator, int32_t operation, void* arguments)
{
    // The argument slots are the font name pointer, the font style and the size. The size is a
    // double stored bit for bit in an integer slot, so it is copied out with memcpy; a cast would
    // convert the bits as if they were a whole number.
    if (operation == OP_SET_FONT) {
        if (comp::refuse_font_once_managed(separator, "Separator") != 0)
            return -1;
        const auto* slots = static_cast<const ui_attr_slot*>(arguments);
        double size = 0;
        std::memcpy(&size, &slots[2], sizeof size);
        (void)_ui_font_update_component(separator, reinterpret_cast<const char*>(static_cast<intptr_t>(slots[0])),
                                        static_cast<int32_t>(slots[1]), size);
        return 0;
    }
    // Other operations go to the superclass method saved at registration, or fail with -1 if there
    // was none.
    return separator_superclass().do_operation != nullptr ? separator_superclass().do_operation(separator, operation, arguments) : -1;
}

int separator_resize(db_handle separator, const ui_rect* rectangle)
{
    // The platform level is made lazily: the first resize creates the view, and later ones only
    // move it.
    if (_ui_krn_is_realized(separator) != 1 && separator_platform().realize != nullptr)
        (void)separator_platform().realize(_ui_krn_get_parent(separator), separator, db_key_name(separator));
    // Still not realized means that creation failed or was refused. The rectangle is then dropped
    // and the call counts as success.
    if (_ui_krn_is_realized(separator) != 1)
        return 0;
    const ui_rect copy = *rectangle;
    return separator_platform().resize(separator, &copy);
}

int separator_unrealize(db_handle separator)
{
    if (_ui_krn_is_realized(separator) != 1)
        return 0;
    return comp::drop_platform_level(separator, separator_platform().destroy);
}

int separator_destroy(db_handle separator)
{
    // The view goes first, since it may still show the cursor released next. The generic destroy
    // comes last, because the steps before it still use the component's handle and attributes.
    if (_ui_krn_is_realized(separator) == 1 && separator_platform().destroy != nullptr)
        (void)separator_platform().destroy(separator);
    static constexpr int32_t cursors[] = {ATTR_CURSOR};
    btn_destroy_images(separator, cursors, count_of(cursors));
    return _ui_genclass_destroy(separator);
}

} // namespace

int _ui_separator_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                              ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    static const comp::class_record record = {
        .defaults = s_separator_class_defaults,
        .defaults_mode = comp::DefaultsMode::Replace,
        .application_attrs = s_separator_appl_attrs,
        .operations = s_separator_operations,
    };
    // Registration comes first, so a failure leaves the method tables as the superclass filled
    // them.
    if (comp::register_class_record("_ui_separator_get_methods", class_key, record) != 0)
        return -1;
    // The inherited pointers must be saved before do_operation is overwritten below. Saved
    // afterwards, separator_do_operation would find itself as the superclass method and recurse
    // without end.
    separator_superclass() = {methods->do_operation, methods->parent_draw_background};
    class_methods->init_resource = separator_init_resource;
    setup_methods->init_instance = separator_setup;
    setup_methods->create_platform = separator_create;
    methods->modify = separator_modify;
    methods->do_operation = separator_do_operation;
    methods->destroy = separator_destroy;
    methods->resize = separator_resize;
    methods->get_size = separator_get_size;
    methods->unrealize = separator_unrealize;
    methods->draw_foreground = separator_draw_foreground;
    return 0;
}
