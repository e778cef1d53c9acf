// This module implements the Layout's platform level and what it shows and
// answers: one windowless view in its parent's nursery that draws the
// background of its style part and an optional group frame with a label in
// its top border, turns pointer events into actions and popup help, and
// the Layout's focus, mnemonic and mouse-wheel methods.
#include <algorithm>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/containers/internal/layout_internal.h"
#include "ui/components/containers/layout.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_label.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace layout;

namespace {

// Style parts of the style manager's part map.
enum : int32_t {
    PART_LAYOUT = 93,
    // The default that layout_style_part falls back to. The drawing code treats it as optional: a
    // style that does not define it leaves the background to the superclass.
    PART_LAYOUT_BODY = 94,
};

// Crossing modes the enter and leave handlers test.
constexpr int32_t LAYOUT_CROSSING_NO_ACTION = 4;

// A typed null for the optional rectangle arguments of the style drawing calls.
constexpr const ui_rect* no_rect = nullptr;
// As a foreground attribute this value means that no color of its own was chosen;
// draw_layout_frame then passes -1 as the text color.
constexpr int32_t STYLE_FOREGROUND = 21;

ui_view* layout_view_of(db_handle layout)
{
    return single_view(layout);
}

db_handle layout_layout_of(const ui_view* view)
{
    return view != nullptr ? view->component : DB_HANDLE_ERROR;
}

int32_t layout_style_of(db_handle layout)
{
    // 0 stands for no style, and callers test for it before they ask whether a part is defined.
    return int_or(layout, ATTR_STYLE_ID, 0);
}

// ---- The frame label ------------------------------------------------------------------------

// Builds the label content of the frame; false when it shows no text.
bool frame_label(db_handle layout, ui_label_content* label)
{
    *label = ui_label_content{};
    const char16_t* text = nullptr;
    // An absent, unreadable, null or empty label all count as no label, so the frame is then drawn
    // without a gap.
    if (!holds(layout, ATTR_LABEL) || _ui_attr_retrieve(layout, ATTR_LABEL, &text) == -1 || text == nullptr ||
        text[0] == 0)
        return false;
    label->text = text;
    label->image = text_or_null(layout, ATTR_BITMAP);
    // An empty image name is treated like a missing one, so the label is measured and drawn as
    // text alone.
    if (label->image != nullptr && label->image[0] == 0)
        label->image = nullptr;
    label->alignment = _ui_label_normalize_alignment(int_or(layout, ATTR_BUTTON_ALIGNMENT, UI_LABEL_DEFAULT_ALIGNMENT));
    // The colors start at -1, meaning not chosen. draw_layout_frame replaces the text color later
    // when the layout has a foreground of its own.
    label->text_color = -1;
    label->image_foreground = -1;
    label->image_background = -1;
    label->font = int_or(layout, ATTR_FONT, DB_HANDLE_ERROR);
    label_symbols(layout, label);
    label->format.style = static_cast<uint32_t>(layout_style_of(layout));
    label->format.style_part = PART_LAYOUT;
    // The alignment decides whether text is part of the label at all. If it leaves the text out,
    // the result is false even though a label text is set.
    int text_shown = 0;
    (void)_ui_label_parts_of_alignment(label->alignment, 0, nullptr, &text_shown, nullptr);
    return text_shown != 0;
}

// The label's rectangle and its content record; false without a label.
bool place_label(db_handle layout, int32_t available_width, ui_label_content* label, ui_rect* out)
{
    if (!frame_label(layout, label))
        return false;
    (void)_ui_label_get_size(label, layout_rich_text_flags(layout));
    // The natural width and height used from here on come from the _ui_label_get_size call just
    // above, so measuring has to stay ahead of this arithmetic.
    const int32_t border = int_or(layout, ATTR_BORDER_OFFSET, 2);
    const int32_t width = label->natural_width + 4 * border;
    // With border 2 and a natural width of 80, width is 88. In 200 available, 88 is below 180 and
    // the alignment applies: 0 gives x 14, 1 gives x 102 and 2 gives x 58. In 100 available, 88 is
    // not below 80, so the label falls back to alignment 0 at x 14.
    const int32_t alignment = width < available_width - 10 * border ? int_or(layout, ATTR_ALIGNMENT, 0) : 0;
    int32_t offset = 0;
    switch (alignment) {
    case 0:
        offset = 6 * border;
        break;
    case 1:
        offset = available_width - 6 * border - width;
        break;
    case 2:
        offset = (available_width - width) / 2;
        break;
    default:
        break;
    }
    *out = {border + offset, 0, width, label->natural_height};
    return true;
}

// Draws the group frame with its label into rect.
void draw_layout_frame(ui_gfx* gfx, db_handle layout, const ui_rect& rect)
{
    const int32_t style = layout_style_of(layout);
    // The clip region starts as the whole rectangle. The label area and the content area are then
    // cut out of it, which leaves the border ring with a gap for the label, so the style part
    // cannot paint over the inside.
    ui_gfx_region region = _ui_gfx_region_create_rect(&rect);
    ui_rect frame = rect;
    ui_label_content label{};
    ui_rect label_area = {0, 0, 0, 0};
    const bool labelled = place_label(layout, rect.width, &label, &label_area);
    if (labelled) {
        // place_label works from an origin of 0,0, so its result is shifted to where this frame is
        // drawn.
        label_area.x += rect.x;
        label_area.y += rect.y;
        (void)_ui_gfx_region_combine_rect(&region, &label_area, UI_GFX_RGN_DIFF);
        const int32_t border = int_or(layout, ATTR_BORDER_OFFSET, 2);
        // Lowers the top edge so that the frame line runs through the middle of the label. With
        // label height 16 and border 2 the drop is 7: the frame starts 7 lower and is 7 shorter,
        // and its bottom edge stays where it was.
        const int32_t drop = label_area.height > 0 ? label_area.height / 2 - border / 2 : 0;
        frame.y += drop;
        frame.height -= drop;
    }
    ui_rect content = frame;
    // If the style cannot give a content rectangle, nothing is cut out and the inside of the frame
    // is painted as well.
    if (_ui_style_get_content_rect(style, PART_LAYOUT, &frame, &content) == 0)
        (void)_ui_gfx_region_combine_rect(&region, &content, UI_GFX_RGN_DIFF);
    (void)_ui_gfx_set_clip_region(gfx, region, UI_GFX_RGN_AND);
    // A layout that does not hold ATTR_SENSITIVE counts as sensitive; only one that holds it as
    // false is drawn disabled.
    const int32_t state = flag(layout, ATTR_SENSITIVE) || !holds(layout, ATTR_SENSITIVE) ? STATE_NORMAL : STATE_DISABLED;
    (void)_ui_style_draw_background(gfx, style, PART_LAYOUT, state, &frame, no_rect, no_rect);
    (void)_ui_gfx_set_clip_region(gfx, nullptr, UI_GFX_RGN_COPY);
    (void)_ui_gfx_region_delete(&region);
    // The clip region was reset before this point because the label lies in the area that was cut
    // out of it; under the old clip the label would not appear.
    if (!labelled)
        return;
    const int32_t foreground = int_or(layout, ATTR_FOREGROUND, STYLE_FOREGROUND);
    label.text_color = foreground == STYLE_FOREGROUND ? -1 : foreground;
    label.rect = label_area;
    int32_t flags = layout_rich_text_flags(layout);
    // The flags match those used for measuring, apart from the one that hides the mnemonic mark,
    // which is added only for drawing.
    if (_ui_hide_mnemonic_cues(layout) != 0)
        flags |= UI_LABEL_HIDE_MNEMONIC;
    (void)_ui_label_draw(gfx, &label, flags);
}

// The mnemonic character of the frame label: the one after a single "&".
char16_t label_mnemonic(db_handle layout)
{
    const char16_t* text = nullptr;
    if (!holds(layout, ATTR_LABEL) || _ui_attr_retrieve(layout, ATTR_LABEL, &text) == -1 || text == nullptr)
        return 0;
    // "Save && E&xit" gives x: the doubled "&" is skipped as a pair and the single one is followed
    // by the mnemonic. "A&&B" has no single "&" and gives 0.
    for (const char16_t* c = text; c[0] != 0; ++c) {
        if (c[0] != u'&')
            continue;
        if (c[1] == u'&') {
            ++c;
            continue;
        }
        // For a "&" at the very end this is the terminating 0, which callers read as no mnemonic.
        return c[1];
    }
    return 0;
}

// The label counts as shown only when the layout is decorated and its alignment includes text, so
// an invisible label registers no mnemonic.
bool mnemonic_shown(db_handle layout)
{
    if (int_or(layout, ATTR_DECORATED, 0) == 0)
        return false;
    int text_shown = 0;
    (void)_ui_label_parts_of_alignment(
        _ui_label_normalize_alignment(int_or(layout, ATTR_BUTTON_ALIGNMENT, UI_LABEL_DEFAULT_ALIGNMENT)), 0, nullptr,
        &text_shown, nullptr);
    return text_shown != 0;
}

// ---- Actions and view handlers --------------------------------------------------------------

void layout_view_action(db_handle layout, int32_t action)
{
    // Entering and leaving first record the pointer state in ATTR_DISPLAY_FLAGS, which the
    // background drawing passes to the style as its state. This happens whether or not an action
    // is set.
    if (action == UI_ACTION_ENTER || action == UI_ACTION_EXIT) {
        (void)set_int(layout, ATTR_DISPLAY_FLAGS, action == UI_ACTION_ENTER ? 1 : 0);
        const int32_t style = layout_style_of(layout);
        // A redraw is worth its cost only if the style has a separate hot look for this part;
        // otherwise both states look the same.
        if (style != 0 && _ui_style_part_defined(style, layout_style_part(layout), STATE_HOT) != 0)
            layout_redraw_view(layout);
        // While a trail is playing, the pointer state above is still kept up to date, but enter
        // and exit do not run their actions.
        if (_ui_krn_trail_is_playing() != 0)
            return;
    }
    if (action != UI_ACTION_ENTER && action != UI_ACTION_EXIT && action != UI_ACTION_L_BUTTON_ARM &&
        action != UI_ACTION_R_BUTTON_ARM)
        return;
    // Only an action that is set on the layout is processed; the others end here without effect.
    if (_ui_krn_action_is_set(layout, action) == 1)
        (void)_ui_krn_process_action(layout, action);
}

int layout_view_draw(ui_view* view, void* argument)
{
    const db_handle layout = layout_layout_of(view);
    auto* paint = static_cast<ui_gfx*>(argument);
    // A result of 1 means the transition has taken care of this draw, so only the overlapping
    // components still need to be redrawn.
    if (_ui_gfx_transition_draw(paint) == 1) {
        (void)_ui_krn_redraw_overlapping(layout, nullptr);
        return 0;
    }
    ui_gfx buffered;
    // Drawing goes to a buffered context. If it cannot be opened, nothing is drawn and the handler
    // still returns 0.
    if (_ui_gfx_open_double_buffered(nullptr, paint, &buffered) != 0)
        return 0;
    ui_rect bounds = {0, 0, 0, 0};
    (void)_ui_gfx_get_bounds(&buffered, &bounds);
    (void)layout_parent_draw_background(layout, layout, &bounds, nullptr, nullptr, &buffered);
    // The frame comes after the background, which would otherwise cover it. Its rectangle starts
    // at 0,0 because drawing is relative to the layout's own view.
    if (int_or(layout, ATTR_DECORATED, 0) != 0) {
        const ui_rect whole = {0, 0, int_or(layout, ATTR_WIDTH, 0), int_or(layout, ATTR_HEIGHT, 0)};
        draw_layout_frame(&buffered, layout, whole);
    }
    (void)_ui_gfx_close(&buffered);
    (void)_ui_krn_redraw_overlapping(layout, nullptr);
    return 0;
}

int layout_view_enter(ui_view* view, void* argument)
{
    const db_handle layout = layout_layout_of(view);
    const int32_t mode = static_cast<ui_view_event*>(argument)->crossing;
    // The action test compares the whole crossing mode, while the help test below looks at a
    // single bit, so one crossing can trigger either, both or neither.
    if (mode != LAYOUT_CROSSING_NO_ACTION)
        layout_view_action(layout, UI_ACTION_ENTER);
    if ((mode & CROSSING_NO_HELP) == 0)
        (void)_ui_help_notify(layout, HELP_ENTER);
    return 0;
}

int layout_view_motion(ui_view* view, void*)
{
    (void)_ui_help_notify(layout_layout_of(view), HELP_MOTION);
    return 0;
}

int layout_view_leave(ui_view* view, void* argument)
{
    const db_handle layout = layout_layout_of(view);
    const int32_t mode = static_cast<ui_view_event*>(argument)->crossing;
    // Leaving mirrors entering in reverse order: help is told first, then the exit action runs.
    if ((mode & CROSSING_NO_HELP) == 0)
        (void)_ui_help_notify(layout, HELP_LEAVE);
    if (mode != LAYOUT_CROSSING_NO_ACTION)
        layout_view_action(layout, UI_ACTION_EXIT);
    return 0;
}

int layout_view_left_press(ui_view* view, void*)
{
    layout_view_action(layout_layout_of(view), UI_ACTION_L_BUTTON_ARM);
    return 0;
}

int layout_view_right_press(ui_view* view, void*)
{
    layout_view_action(layout_layout_of(view), UI_ACTION_R_BUTTON_ARM);
    return 0;
}

const ui_view_handler_table& layout_handlers()
{
    // Built on the first call and kept for the life of the program, so the address given to each
    // view stays valid and the views share one table.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, layout_view_draw},
        {UI_EVENT_ENTER, layout_view_enter},
        {UI_EVENT_MOTION, layout_view_motion},
        {UI_EVENT_LEAVE, layout_view_leave},
        {UI_EVENT_LEFT_PRESS, layout_view_left_press},
        {UI_EVENT_RIGHT_PRESS, layout_view_right_press},
    });
    return table;
}

// ---- The native platform row ----------------------------------------------------------------

int layout_native_modify_notify(db_handle layout, int32_t attribute)
{
    // The shared part handles visibility, cursor and mouse input; the switch below adds a redraw
    // for attributes that change the look. ATTR_SENSITIVE needs both, since it affects the cursor
    // and the state the frame is drawn in.
    single_view_notify(layout, attribute);
    switch (attribute) {
    case ATTR_SENSITIVE:
    case ATTR_BITMAP:
    case ATTR_LABEL:
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
        layout_redraw_view(layout);
        return 0;
    default:
        return 0;
    }
}

int layout_native_create(db_handle layout)
{
    return create_single_view(layout, &layout_handlers());
}

int layout_native_hide(db_handle layout)
{
    // A layout without a view has nothing to hide, and that is not an error. place_single_view
    // shows the view again if ATTR_VISIBLE is set.
    if (ui_view* view = layout_view_of(layout))
        _ui_view_set_hidden(view, 1);
    return 0;
}

// Rows 1 to 3: every slot refuses.
int layout_refuse_create(db_handle)
{
    return -1;
}
int layout_refuse_modify(db_handle, int32_t)
{
    return -1;
}
int refuse_resize(db_handle, const ui_rect*)
{
    return -1;
}

// Selected through _ui_get_sysdep_row, so the order of the rows matters. The slots are create,
// hide, destroy, modify notify and place. Row 0 is empty, rows 1 to 3 refuse, and row 4 holds the
// working view functions.
constexpr layout_platform_row s_layout_rows[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {layout_refuse_create, layout_refuse_create, layout_refuse_create, layout_refuse_modify, refuse_resize},
    {layout_refuse_create, layout_refuse_create, layout_refuse_create, layout_refuse_modify, refuse_resize},
    {layout_refuse_create, layout_refuse_create, layout_refuse_create, layout_refuse_modify, refuse_resize},
    {layout_native_create, layout_native_hide, destroy_single_view, layout_native_modify_notify, place_single_view},
};

} // namespace

namespace layout {

int32_t layout_rich_text_flags(db_handle component)
{
    // Used both for measuring and for drawing the label, so the two agree on whether tags or
    // control words are markup. Any value other than 1 or 2 means plain text.
    switch (int_or(component, ATTR_RICH_TEXT, 0)) {
    case 2:
        return UI_LABEL_TAGS;
    case 1:
        return UI_LABEL_CONTROL_WORDS;
    default:
        return 0;
    }
}

void label_symbols(db_handle component, ui_label_content* label)
{
    // Without attributes of their own, symbols are enclosed in "<" and ">".
    label->format.token_start = static_cast<char16_t>(int_or(component, ATTR_TOKEN_START, '<'));
    label->format.token_end = static_cast<char16_t>(int_or(component, ATTR_TOKEN_END, '>'));
    const char* const* names = nullptr;
    const char* const* images = nullptr;
    const int names_count =
        holds(component, ATTR_SYMBOL_NAMES) ? _ui_attr_retrieve(component, ATTR_SYMBOL_NAMES, &names) : 0;
    const int images_count =
        holds(component, ATTR_SYMBOL_IMAGES) ? _ui_attr_retrieve(component, ATTR_SYMBOL_IMAGES, &images) : 0;
    // Names and images are paired by index, so only as many as both lists have are used: 5 names
    // and 3 images give 3 symbols. The outer limit turns a failed retrieval of -1 into 0.
    label->format.symbol_count = std::max(0, std::min(names_count, images_count));
    label->format.symbol_names = names;
    label->format.symbol_images = images;
}

void single_view_notify(db_handle component, int32_t attribute)
{
    ui_view* view = single_view(component);
    // Before the view exists a change has nothing to act on. create_single_view makes up for this
    // by applying mouse input and cursor once the view is there.
    if (view == nullptr)
        return;
    switch (attribute) {
    case ATTR_VISIBLE:
        comp::apply_visible(component, view);
        return;
    // The cursor shown depends on both attributes, so a change of either one recomputes it from
    // the two. An absent ATTR_SENSITIVE counts as sensitive.
    case ATTR_SENSITIVE:
    case ATTR_CURSOR: {
        const char* cursor = text_or_null(component, ATTR_CURSOR);
        const bool sensitive = flag(component, ATTR_SENSITIVE) || !holds(component, ATTR_SENSITIVE);
        comp::show_cursor(view, cursor, sensitive);
        return;
    }
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(component, view);
        return;
    default:
        return;
    }
}

int create_single_view(db_handle component, const ui_view_handler_table* table)
{
    if (comp::create_single_view(_ui_krn_get_parent(component), component, table) != 0)
        return -1;
    // Applies values that may have been set before the view existed. Visibility is not applied
    // here; place_single_view takes care of showing the view.
    single_view_notify(component, ATTR_MOUSE_INPUT);
    single_view_notify(component, ATTR_CURSOR);
    return 0;
}

int place_single_view(db_handle component, const ui_rect* rectangle)
{
    ui_view* view = single_view(component);
    // Placing needs the view from create_single_view and fails without it.
    if (view == nullptr)
        return -1;
    _ui_view_set_geometry(view, rectangle, 1, 1);
    // The view is shown only after it has its geometry, so it does not appear at an old place. A
    // component without ATTR_VISIBLE set stays as it is.
    if (flag(component, ATTR_VISIBLE) && view->hidden != 0)
        _ui_view_set_hidden(view, 0);
    (void)_ui_krn_redraw_overlapping(component, nullptr);
    return 0;
}

const layout_platform_row& layout_platform()
{
    return comp::row_for(s_layout_rows, _ui_get_sysdep_row());
}

int layout_platform_modify_notify(db_handle layout, int32_t attribute)
{
    return comp::call_row_slot(layout_platform().modify_notify, layout, attribute);
}

int32_t layout_style_part(db_handle layout)
{
    // The four title bar functions take precedence over ATTR_STYLE_PART_ID. That attribute is used
    // for any other function, and -1, or no value, gives PART_LAYOUT_BODY.
    switch (int_or(layout, ATTR_SYSTEM_FUNCTION, 0)) {
    case 1:
        return PART_TITLE_BAR;
    case 33:
        return PART_MAX_TITLE_BAR;
    case 65:
        return PART_INACTIVE_TITLE_BAR;
    case 97:
        return PART_INACTIVE_MAX_TITLE_BAR;
    default:
        break;
    }
    const int32_t part = int_or(layout, ATTR_STYLE_PART_ID, -1);
    return part != -1 ? part : PART_LAYOUT_BODY;
}

int32_t frame_part()
{
    // Gives other code the frame's part number, which is otherwise private to this file.
    return PART_LAYOUT;
}

void layout_redraw_view(db_handle layout)
{
    // Without a view there is nothing to invalidate, so this can be called before the view is
    // created.
    if (ui_view* view = layout_view_of(layout)) {
        _ui_view_invalidate(view, nullptr);
        (void)_ui_krn_redraw_overlapping(layout, nullptr);
    }
}

bool label_rect(db_handle layout, int32_t available_width, ui_rect* out)
{
    // Runs the same placement as the drawing, so the hit test in display_text matches the label on
    // screen. The content record is only needed for measuring and is dropped.
    ui_label_content label{};
    return place_label(layout, available_width, &label, out);
}

void register_layout_mnemonic(db_handle layout)
{
    // Only a visible label registers its mnemonic. Removal does not repeat this test, so a
    // mnemonic registered earlier can still be removed after the label was hidden.
    if (!mnemonic_shown(layout))
        return;
    if (const char16_t character = label_mnemonic(layout); character != 0)
        (void)_ui_krn_set_mnemonic(layout, character);
}

void remove_layout_mnemonic(db_handle layout)
{
    // The character is read from the current label text, so this has to run before the text
    // changes; otherwise the new character would be removed and the old one would stay registered.
    if (const char16_t character = label_mnemonic(layout); character != 0)
        (void)_ui_krn_remove_mnemonic(layout, character);
}

int layout_parent_draw_background(db_handle layout, db_handle child, const ui_rect* area, const ui_rect* leave_out,
                                  const ui_point* offset, ui_gfx* gfx)
{
    const int32_t style = layout_style_of(layout);
    const int32_t part = layout_style_part(layout);
    const int32_t state = int_or(layout, ATTR_DISPLAY_FLAGS, 0);
    const ui_point origin = offset != nullptr ? *offset : ui_point{0, 0};
    KrnDrawBackgroundFn* parent_background = layout_superclass().parent_draw_background;
    // A default body part that the style does not define draws nothing of its own: the superclass
    // background is the whole result, or 0 if there is none.
    if (part == PART_LAYOUT_BODY && (style == 0 || _ui_style_part_defined(style, PART_LAYOUT_BODY, STATE_NORMAL) == 0))
        return parent_background != nullptr ? parent_background(layout, child, area, leave_out, &origin, gfx) : 0;
    // A part that is not opaque lets what lies behind it show through, so the superclass
    // background goes first. An opaque part would cover it, and that step is skipped.
    if (!(style != 0 && _ui_style_part_is_opaque(style, part, state) != 0) &&
        parent_background != nullptr)
        (void)parent_background(layout, child, area, leave_out, &origin, gfx);
    // The style part is laid out over the full layout, shifted by the offset, while area limits
    // what is painted. A child's area therefore shows the matching piece of one continuous
    // background rather than a scaled copy.
    const ui_rect whole = {origin.x, origin.y, int_or(layout, ATTR_WIDTH, 0), int_or(layout, ATTR_HEIGHT, 0)};
    return _ui_style_draw_background(gfx, style, part, state, &whole, area, leave_out);
}

int layout_draw_foreground(db_handle layout, ui_gfx* gfx, const ui_rect* area)
{
    const int32_t background = int_or(layout, ATTR_BACKGROUND, NO_COLOR);
    // The plain color goes down first, so the style part, the frame and the children are drawn on
    // top of it.
    if (background != NO_COLOR) {
        ui_gfx_brush brush = _ui_gfx_brush_create(gfx, background, 0);
        (void)_ui_gfx_fill_rect(gfx, brush, area->x, area->y, area->width, area->height);
        (void)_ui_gfx_brush_delete(&brush);
    }
    const int32_t style = layout_style_of(layout);
    const int32_t part = layout_style_part(layout);
    if (style != 0 && (part != PART_LAYOUT_BODY || _ui_style_part_defined(style, PART_LAYOUT_BODY, STATE_NORMAL) != 0)) {
        const int drawn =
            _ui_style_draw_background(gfx, style, part, int_or(layout, ATTR_DISPLAY_FLAGS, 0), area, no_rect, no_rect);
        // A style drawing error ends the call here, before the frame and the children are drawn.
        if (drawn != 0)
            return drawn;
    }
    if (int_or(layout, ATTR_DECORATED, 0) != 0)
        draw_layout_frame(gfx, layout, *area);
    // Children are drawn after the layout's own parts, in the order the database lists them.
    for (db_handle child = db_first_subkey(layout); child != DB_HANDLE_ERROR; child = db_next_subkey(layout, child)) {
        // Only a child that holds ATTR_VISIBLE as false is skipped; one without the attribute is
        // drawn.
        if (holds(child, ATTR_VISIBLE) && !flag(child, ATTR_VISIBLE))
            continue;
        // Child positions are relative to the layout, so the area's origin is added: a child at
        // 10,5 in an area at 100,50 is drawn at 110,55.
        const ui_rect inner = {int_or(child, ATTR_X, 0) + area->x, int_or(child, ATTR_Y, 0) + area->y,
                               int_or(child, ATTR_WIDTH, 0), int_or(child, ATTR_HEIGHT, 0)};
        (void)_ui_krn_draw_foreground(child, &inner, gfx);
    }
    return 0;
}

// ---- Focus, mnemonic and wheel --------------------------------------------------------------

int layout_set_focus(db_handle layout)
{
    const db_handle device = _ui_krn_get_device(layout);
    db_handle target = DB_HANDLE_ERROR;
    // The component named in ATTR_FOCUS has priority and is looked up across the whole device, so
    // it need not be a child of this layout.
    if (const char* name = text_or_null(layout, ATTR_FOCUS); name != nullptr && name[0] != 0 && device != DB_HANDLE_ERROR)
        target = krn_find_in_device_hash(device, name);
    // With no usable name, the next focus component after the layout is taken instead.
    if (target == DB_HANDLE_ERROR || _ui_krn_is_focusable(target) != 1) {
        target = _ui_krn_get_next_focus(layout);
        if (target == DB_HANDLE_ERROR)
            return 0;
        // The next focus component may lie outside the layout. Climbing its parents ends at the
        // layout if it is inside, or at the device or DB_HANDLE_ERROR if it is not.
        db_handle up = target;
        while (up != layout && up != device && up != DB_HANDLE_ERROR)
            up = _ui_krn_get_db_parent(up);
        // Setting the target to the layout itself makes the test below fail, so focus is not
        // pushed to a component outside.
        if (up != layout)
            target = layout;
    }
    if (target != layout && _ui_krn_is_focusable(target) == 1)
        return _ui_krn_set_focus(target) == -1 ? -1 : 0;
    // Finding nothing to focus is not an error; -1 comes only from a failed _ui_krn_set_focus.
    return 0;
}

int layout_traverse_focus(db_handle layout, db_handle from, int32_t key_code)
{
    ui_grid_t* grid = grid_of(layout);
    // The walk needs a starting cell, so a component that is not in this grid gives -1 at once.
    if (grid == nullptr || _ui_grid_find_component(grid, from, nullptr) == nullptr)
        return -1;
    db_handle candidate = _ui_grid_next_component(grid, from, key_code);
    if (candidate == DB_HANDLE_ERROR)
        return -1;
    const db_handle first = candidate;
    int32_t code = key_code;
    int returns = 0;
    // A walk that never comes back to its first candidate still ends.
    const int32_t bound = 4 * (grid->row_count * grid->column_count + 1);
    // For 3 rows and 4 columns the bound above is 4 * 13 = 52 steps.
    int result = -1;
    for (int32_t step = 0; step < bound; ++step) {
        // A result of 0 means the candidate took the focus. Otherwise the walk moves on, and the
        // last result is what the caller gets if no candidate accepts.
        result = _ui_krn_traverse_focus(candidate, DB_HANDLE_ERROR, code);
        if (result == 0)
            return 0;
        candidate = _ui_grid_next_component(grid, candidate, code);
        if (candidate == DB_HANDLE_ERROR)
            break;
        if (candidate != first)
            continue;
        // The first return to the starting candidate turns the direction; the second ends the
        // walk, as both directions have then been tried.
        if (++returns > 1)
            break;
        // Back at the start: the walk turns once (sideways to across).
        int32_t direction = (code >> 16) & 0xFF;
        switch (direction) {
        case KRN_KEY_LEFT:
            direction = KRN_KEY_UP;
            break;
        case KRN_KEY_RIGHT:
            direction = KRN_KEY_DOWN;
            break;
        case KRN_KEY_UP:
            direction = KRN_KEY_LEFT;
            break;
        case KRN_KEY_DOWN:
            direction = KRN_KEY_RIGHT;
            break;
        // Keys other than the four arrows have no direction to turn to, so the walk ends after one
        // round.
        default:
            return result;
        }
        // Replaces only bits 16 to 23, where the key sits, and keeps the rest of the code. The
        // loop then tries the first candidate again in the new direction.
        code = static_cast<int32_t>((static_cast<uint32_t>(code) & ~0x00FF0000u) | (static_cast<uint32_t>(direction) << 16));
    }
    return result;
}

int layout_mousewheel(db_handle layout, int32_t, int32_t, int32_t key_code, int32_t count)
{
    (void)_ui_help_notify(layout, HELP_WHEEL);
    const int32_t key = (key_code >> 16) & 0xFF;
    auto code = static_cast<uint32_t>(key_code);
    // For a single up or down step, bit 25 is set and the top four bits are cleared: a code with
    // 0x40 in its top byte ends up with 0x02 there. Other keys and counts pass unchanged.
    if ((key == KRN_KEY_UP || key == KRN_KEY_DOWN) && count == 1)
        code = (code | (1u << 25)) & 0x0FFFFFFFu;
    (void)set_int(layout, ATTR_KEY_PRESSED, static_cast<int32_t>(code));
    (void)_ui_krn_process_action(layout, UI_ACTION_WHEEL);
    // The code is stored in ATTR_KEY_PRESSED before the action runs, so that the action can read
    // it. The result is 1 whether or not the action succeeded.
    return 1;
}

} // namespace layout

// Passes the mnemonic on to the component named in ATTR_FOCUS, looked up in the same device. An
// empty name, an unknown one or no device does nothing, and the return value is 0 in each case.
int _ui_focus_label_target(db_handle component, int32_t)
{
    const db_handle device = _ui_krn_get_device(component);
    if (const char* name = text_or_null(component, ATTR_FOCUS); name != nullptr && name[0] != 0 && device != DB_HANDLE_ERROR) {
        const db_handle target = krn_find_in_device_hash(device, name);
        if (target != DB_HANDLE_ERROR)
            (void)_ui_krn_mnemonic(target, 0);
    }
    return 0;
}
