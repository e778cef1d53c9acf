// This module implements the HTMLWindow's class record and life: its
// private attribute names, class defaults and application attributes, the
// set-up of an instance, its size, resizing (which makes the views on the
// first call), the reactions to changed attributes (a new text or format
// frees the document), drawing into a given context, and unrealizing and
// destroying.
#include <iterator>
#include <string>

#include "ui/components/viewers/htmlwin.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/viewers/internal/htmlwin_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/database/ui_msg.h"
#include "ui/style/style.h"

namespace htmlwin {

namespace {

// Pairs each private attribute with the name it is registered under. The last row,
// UI_ATTR_LIST_END with a null name, ends the list, so new rows go above it. Each attribute here
// also has a 0 row in s_class_defaults, and the two tables should be extended together.
const ui_krn_private_attr s_private_attrs[] = {
    {ATTR_HTML_SELECTING, "_HTMLSelecting"},
    {ATTR_HTML_SELECTING_WORDS, "_HTMLSelectingWords"},
    {ATTR_HTML_REPLAY, "_HTMLReplay"},
    {ATTR_HTML_MAX_WIDTH, "_HTMLMaxWidth"},
    {ATTR_HTML_MAX_HEIGHT, "_HTMLMaxHeight"},
    {ATTR_HTML_X, "_HTMLX"},
    {ATTR_HTML_Y, "_HTMLY"},
    {ATTR_HTML_WIDTH, "_HTMLWidth"},
    {ATTR_HTML_HEIGHT, "_HTMLHeight"},
    {ATTR_HTML_H_SCROLL_POS, "_HTMLHScrollPos"},
    {ATTR_HTML_H_SCROLL_MAX, "_HTMLHScrollMax"},
    {ATTR_HTML_H_SCROLL_HEIGHT, "_HTMLHScrollHeight"},
    {ATTR_HTML_V_SCROLL_POS, "_HTMLVScrollPos"},
    {ATTR_HTML_V_SCROLL_MAX, "_HTMLVScrollMax"},
    {ATTR_HTML_V_SCROLL_WIDTH, "_HTMLVScrollWidth"},
    {ATTR_HTML_ENCODING, "_HTMLEncoding"},
    {ATTR_HTML_CARET_POS, "_HTMLCaretPos"},
    {ATTR_HTML_SEL_ANCHOR_POS, "_HTMLSelAnchorPos"},
    {ATTR_LIST_INNER_SHADOW, "_ListInnerShadow"},
    {ATTR_HTML_CURSOR, "_HTMLCursor"},
    {ATTR_HTML_DISPLAY_TREE, "_HTMLDisplayTree"},
    {ATTR_HTML_OBJECT, "_HTMLObject"},
    {ATTR_HTML_SCROLL_TIMER, "_HTMLScrollTimer"},
    {ATTR_HTML_PAGE, "_HTMLPage"},
    {ATTR_HTML_DISPLAY_LIST, "_HTMLDisplayList"},
    {UI_ATTR_LIST_END, nullptr},
};

// The defaults table holds this double by address, not by value, so it must stay at namespace
// scope, where it lives as long as the program.
constexpr double FONT_SIZE = 12.0;
// The cast through int32_t makes the widening to 64 bits sign-extend. A 32-bit pattern of all ones
// would become -1 and not 4294967295, which matches how the value reads back as a 32-bit integer.
constexpr int64_t NO_FONT = static_cast<int32_t>(UI_FONT_NONE);

// Passes the address on without copying the text, so the argument must outlive the table. String
// literals, as used below, do.
intptr_t wide_default(const char16_t* text)
{
    return reinterpret_cast<intptr_t>(text);
}

// Every value travels as an integer: numbers directly, texts and the font size as addresses.
// UI_ATTR_END closes the table. The -1 in Width and Height means no size was set, which get_size
// relies on to fall back to the preferred size. The two scroll positions start at 0, while
// text_changed may later store -1 in them.
const ui_attr_default s_class_defaults[] = {
    // Content.
    {ATTR_STRING, text_default("")}, {ATTR_WIDE_STRING, wide_default(u"")}, {ATTR_FILE_NAME, text_default("")},
    {ATTR_LINK, text_default("")}, {ATTR_ITEM_VISIBLE, text_default("")}, {ATTR_FOCUS, text_default("")},
    {ATTR_HELP_TEXT, wide_default(u"")}, {ATTR_DEFAULT_HELP_TEXT, wide_default(u"")}, {ATTR_RICH_TEXT, 2},
    // Geometry and bars.
    {ATTR_SCROLL_BARS_WHEN_NEEDED, 1}, {ATTR_SCROLL_BAR_POSITION, 9}, {ATTR_COLUMNS, 32}, {ATTR_MIN_COLUMNS, 1},
    {ATTR_MAX_COLUMNS, 0}, {ATTR_SIZE_BY_CONTENTS, 0}, {ATTR_ROWS, 16}, {ATTR_MIN_ROWS, 1}, {ATTR_MAX_ROWS, 0},
    {ATTR_DECORATED, 1}, {ATTR_REDRAW, 1}, {ATTR_GRAVITY, 1}, {ATTR_LEFT_DECOR, 0}, {ATTR_TOP_DECOR, 0},
    {ATTR_RIGHT_DECOR, 0}, {ATTR_BOTTOM_DECOR, 0}, {ATTR_HORZ_SCROLL_HEIGHT, 0}, {ATTR_VERT_SCROLL_WIDTH, 0},
    // Interaction.
    {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1}, {ATTR_VISIBLE, 1}, {ATTR_MAPPED, 0}, {ATTR_CURSOR, text_default("")},
    {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0}, {ATTR_SELECTION_VISIBLE, 1},
    {ATTR_ALLOW_MOUSE_WHEEL, 1}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_USER_DATA, 0},
    {ATTR_ACTIVATE_COMMAND, text_default("")}, {ATTR_ACTIVATE_COMMAND_ID, 0}, {ATTR_FOCUS_ITEM, -1},
    {ATTR_HIGHLIGHT, 0},
    // Appearance.
    {ATTR_STYLE, text_default("")}, {ATTR_STYLE_AWARE, 0}, {ATTR_STYLE_ID, 0}, {ATTR_FONT_CLASS, 0},
    {ATTR_FONT_NAME, text_default("TimesNewRomanPSMT, Times")}, {ATTR_FONT_STYLE, 1},
    {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&FONT_SIZE)}, {ATTR_FONT, NO_FONT}, {ATTR_FOREGROUND, 21},
    {ATTR_BACKGROUND, 22}, {ATTR_LINK_COLOR, 42}, {ATTR_ZOOM_LEVEL, 100},
    // The platform level's views.
    {ATTR_CLASS_PARTS, 0},
    // Placement.
    {ATTR_ATTACH_LEFT, 1}, {ATTR_ATTACH_RIGHT, 1}, {ATTR_ATTACH_TOP, 1}, {ATTR_ATTACH_BOTTOM, 1},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}, {ATTR_WIDTH_GROUP, 0},
    {ATTR_HEIGHT_GROUP, 0},
    // Private.
    {ATTR_HTML_SELECTING, 0}, {ATTR_HTML_SELECTING_WORDS, 0}, {ATTR_HTML_REPLAY, 0}, {ATTR_HTML_MAX_WIDTH, 0},
    {ATTR_HTML_MAX_HEIGHT, 0}, {ATTR_HTML_X, 0}, {ATTR_HTML_Y, 0}, {ATTR_HTML_WIDTH, 0}, {ATTR_HTML_HEIGHT, 0},
    {ATTR_HTML_H_SCROLL_POS, 0}, {ATTR_HTML_H_SCROLL_MAX, 0}, {ATTR_HTML_H_SCROLL_HEIGHT, 0},
    {ATTR_HTML_V_SCROLL_POS, 0}, {ATTR_HTML_V_SCROLL_MAX, 0}, {ATTR_HTML_V_SCROLL_WIDTH, 0},
    {ATTR_HTML_ENCODING, 0}, {ATTR_HTML_CARET_POS, 0}, {ATTR_HTML_SEL_ANCHOR_POS, 0}, {ATTR_LIST_INNER_SHADOW, 0},
    {ATTR_HTML_CURSOR, 0}, {ATTR_HTML_DISPLAY_TREE, 0}, {ATTR_HTML_OBJECT, 0}, {ATTR_HTML_SCROLL_TIMER, 0},
    {ATTR_HTML_PAGE, 0}, {ATTR_HTML_DISPLAY_LIST, 0},
    {UI_ATTR_END, 0},
};

// In registration order.
const int32_t s_appl_attrs[] = {
    ATTR_WIDTH_GROUP, ATTR_HEIGHT_GROUP, ATTR_STRING, ATTR_WIDE_STRING, ATTR_SCROLL_BARS_WHEN_NEEDED,
    ATTR_SCROLL_BAR_POSITION, ATTR_HELP_TEXT, ATTR_DEFAULT_HELP_TEXT, ATTR_COLUMNS, ATTR_MIN_COLUMNS,
    ATTR_MAX_COLUMNS, ATTR_SIZE_BY_CONTENTS, ATTR_ROWS, ATTR_MIN_ROWS, ATTR_MAX_ROWS, ATTR_DECORATED, ATTR_REDRAW,
    ATTR_FILE_NAME, ATTR_NAME, ATTR_LINK, ATTR_ITEM_VISIBLE, ATTR_FOCUS, ATTR_MOUSE_INPUT, ATTR_SENSITIVE,
    ATTR_VISIBLE, ATTR_MAPPED, ATTR_CURSOR, ATTR_STYLE, ATTR_STYLE_AWARE, ATTR_FONT_CLASS, ATTR_FONT_NAME,
    ATTR_FONT_STYLE, ATTR_FONT_SIZE, ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES, ATTR_GRAVITY,
    ATTR_SELECTION_VISIBLE, ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_LINK_COLOR, ATTR_MODAL_OVERRIDE, ATTR_USER_DATA,
    ATTR_ACTIVATE_COMMAND, ATTR_ACTIVATE_COMMAND_ID, ATTR_ZOOM_LEVEL, ATTR_ALLOW_MOUSE_WHEEL, ATTR_RICH_TEXT,
    ATTR_VALUE, ATTR_RICH_VALUE,
};
// Stops the build when an attribute is added or dropped without the count being updated, so a
// change to the application's attribute list is always deliberate.
static_assert(std::size(s_appl_attrs) == 49);

// do_operation is the entry point installed for these operations. The four item operations that
// inquire or retrieve attributes also need a row in s_op_item_attrs.
const int32_t s_operations[] = {
    OP_SET_FONT,        OP_SET_SELECTION,       OP_GET_SELECTION,      OP_GET_RICH_SELECTION,
    OP_REPLACE_TEXT,    OP_FIND_TEXT,           OP_CLIPBOARD_COPY,     OP_ITEM_INQUIRE,
    OP_ITEM_INDEX_INQUIRE, OP_ITEM_RETRIEVE,    OP_ITEM_INDEX_RETRIEVE, OP_GET_ITEM_FROM_POSITION,
};
static_assert(std::size(s_operations) == 12);

// One list serves the inquire and the retrieve operations, by item name as well as by index, so an
// attribute added here becomes known to all four at once.
const int32_t s_item_attrs[] = {ATTR_INDEX,      ATTR_NAME,       ATTR_LABEL, ATTR_BITMAP,     ATTR_HELP_TEXT,
                                ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_LINK,  ATTR_POPUP_MENU, ATTR_RECTANGLE};
const ui_krn_op_item_attrs s_op_item_attrs[] = {
    {OP_ITEM_INQUIRE, s_item_attrs, count_of(s_item_attrs)},
    {OP_ITEM_INDEX_INQUIRE, s_item_attrs, count_of(s_item_attrs)},
    {OP_ITEM_RETRIEVE, s_item_attrs, count_of(s_item_attrs)},
    {OP_ITEM_INDEX_RETRIEVE, s_item_attrs, count_of(s_item_attrs)},
};

// Activate is tied to the Link attribute in _ui_htmlwin_get_methods. Playback of a recorded
// Activate therefore arrives as a change of Link and ends in that case of post_modify.
const int32_t s_trail_actions[] = {UI_ACTION_ACTIVATE};

// The "List" part's content margins when Decorated, else none.
void set_decorations(db_handle window)
{
    ui_style_margins widths = {0, 0, 0, 0};
    // The style is asked only when Decorated is on. The margins are zeroed again on failure, so
    // that values a failed call may have left in the structure never reach the four decor
    // attributes.
    if (!flag(window, ATTR_DECORATED) ||
        _ui_style_get_content_margins(int_or(window, ATTR_STYLE_ID, 0), PART_LIST, &widths) != 0)
        widths = {0, 0, 0, 0};
    (void)_ui_attr_modify_int(window, ATTR_LEFT_DECOR, widths.left);
    (void)_ui_attr_modify_int(window, ATTR_TOP_DECOR, widths.top);
    (void)_ui_attr_modify_int(window, ATTR_RIGHT_DECOR, widths.right);
    (void)_ui_attr_modify_int(window, ATTR_BOTTOM_DECOR, widths.bottom);
}

// A new text: the document goes, the selection with it, and the view
// sticks to the gravity's end once laid out again.
void text_changed(db_handle window)
{
    // Passing true drops the selection too, as its positions belong to the old text.
    // format_changed passes false, because there the text stays the same.
    free_document(window, true);
    // A position of 0 is the start and -1 stands for the end, to be resolved at layout. Gravity 9
    // stores -1 in both directions, 3 only in the horizontal one, 7 only in the vertical one, and
    // the default 1 stores 0 in both.
    const int32_t gravity = int_or(window, ATTR_GRAVITY, 1);
    (void)_ui_attr_modify_int(window, ATTR_HTML_H_SCROLL_POS, gravity == 3 || gravity == 9 ? -1 : 0);
    (void)_ui_attr_modify_int(window, ATTR_HTML_V_SCROLL_POS, gravity == 7 || gravity == 9 ? -1 : 0);
    (void)_ui_attr_modify_int(window, ATTR_HTML_WIDTH, 0);
    (void)refresh(window, REFRESH_ALL);
}

// A new format: the document is made again with the same selection, which
// is checked against the new list where it is used.
void format_changed(db_handle window)
{
    free_document(window, false);
    (void)_ui_attr_modify_int(window, ATTR_HTML_WIDTH, 0);
    (void)refresh(window, REFRESH_ALL);
}

// Unlike a new text or format, this does not call free_document: the bars are made again and the
// recorded width is cleared before the refresh. A window that is not yet managed can skip it,
// because get_size makes the bars from the attributes' current values.
void bars_changed(db_handle window)
{
    if (!is_managed(window))
        return;
    (void)make_scroll_bars(window, true);
    (void)_ui_attr_modify_int(window, ATTR_HTML_WIDTH, 0);
    (void)refresh(window, REFRESH_ALL);
}

// Runs as a hook of _ui_genclass_modify, after the new value is stored, so each case reads the
// window's attributes instead of being handed the value. resize also calls it directly for
// Sensitive. Attributes without a case need no reaction here.
int post_modify(db_handle window, int32_t attribute)
{
    switch (attribute) {
    // The encoding goes back to 0 before text_changed, since the refresh at its end must not meet
    // the new text with the previous text's encoding.
    case ATTR_STRING:
        (void)_ui_attr_modify_int(window, ATTR_HTML_ENCODING, 0);
        text_changed(window);
        return 0;
    // The component's font is reset ahead of format_changed, so that the document made again does
    // not pick up the font of the old attributes.
    case ATTR_FONT_CLASS:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
        (void)_ui_font_reset_component(window);
        format_changed(window);
        return 0;
    case ATTR_ZOOM_LEVEL:
    case ATTR_BACKGROUND:
    case ATTR_LINK_COLOR:
    case ATTR_FILE_NAME:
        format_changed(window);
        return 0;
    // A redraw is enough here, whereas Background and LinkColor above have the document made
    // again.
    case ATTR_FOREGROUND:
        (void)refresh(window, REFRESH_REDRAW);
        return 0;
    case ATTR_HIGHLIGHT:
        redraw_frame(window);
        return 0;
    case ATTR_LINK: {
        // Only a trail's playback sets it: the link is followed as the
        // user followed it, the trail's own Activate line doing the rest;
        // in tutorial mode the pointer is shown on the item.
        const bool tutorial = _ui_krn_trail_tutorial_mode() != 0;
        // The replay flag is raised around follow_link in tutorial mode alone, so ordinary
        // playback follows the link without it.
        if (tutorial)
            set_int(window, ATTR_HTML_REPLAY, 1);
        (void)follow_link(window, false);
        // Following a link can lead to the window being destroyed. The handle is therefore checked
        // again before the flag is cleared on it.
        if (tutorial && db_is_key_handle(window) == 1)
            set_int(window, ATTR_HTML_REPLAY, 0);
        return 0;
    }
    case ATTR_HELP_TEXT: {
        // DefaultHelpText mirrors HelpText, and a null text is stored as an empty one. Clearing
        // HelpText thus clears the default as well, whereas setup leaves the default alone when
        // HelpText is empty.
        const char16_t* help = wide_text_or_null(window, ATTR_HELP_TEXT);
        (void)_ui_attr_modify_str(window, ATTR_DEFAULT_HELP_TEXT, help != nullptr ? help : u"");
        return 0;
    }
    case ATTR_SCROLL_BAR_POSITION:
    case ATTR_SCROLL_BARS_WHEN_NEEDED:
        bars_changed(window);
        return 0;
    case ATTR_DECORATED:
        // An unmanaged window needs nothing yet: get_size calls set_decorations itself and will
        // read the new Decorated value.
        if (is_managed(window)) {
            set_decorations(window);
            (void)refresh(window, REFRESH_ALL);
        }
        return 0;
    case ATTR_REDRAW:
        // Switching Redraw back on refreshes everything, to catch up on changes made while it was
        // off. Switching it off needs no action.
        if (int_or(window, ATTR_REDRAW, 1) != 0)
            (void)refresh(window, REFRESH_ALL);
        return 0;
    case ATTR_SENSITIVE:
        (void)refresh(window, REFRESH_REDRAW | REFRESH_HORZ_BAR | REFRESH_VERT_BAR);
        return 0;
    case ATTR_VISIBLE:
    case ATTR_MAPPED:
        // Any result other than -1 is folded into 0, so the caller sees plain success or failure.
        return _ui_visible_post_modify(window, attribute) == -1 ? -1 : 0;
    default:
        return 0;
    }
}

int platform_notify(db_handle window, int32_t attribute)
{
    // Before the first resize there are no views to tell. That is no error, as the views are
    // created later from the attributes stored by then.
    if (!is_realized(window))
        return 0;
    return call_row_slot(platform().modify_notify, window, attribute);
}

// WideString is a route into String: kept nowhere itself, its text arrives
// in the narrow form, read as UTF-8.
int set_wide_string(db_handle window, const char16_t* text)
{
    // On failure the function returns before text_changed, so the current document and selection
    // stay as they are.
    if (store_wide_text(window, text) != 0)
        return -1;
    // Called here because modify returns directly from this function for WideString, so
    // post_modify does not run for that attribute.
    text_changed(window);
    return 0;
}

// ---- Methods -------------------------------------------------------------------------------------------

// WideString rebuilds the document even with the text it holds.
int same_value(db_handle, int32_t attribute, const void*, int32_t)
{
    return attribute == ATTR_WIDE_STRING ? 1 : 0;
}

// WideString, Focus and ItemVisible are handled here and bypass the generic path, which means
// validate, post_modify and platform_notify are not passed along for them. A reaction added to
// post_modify for one of these three would not be reached from here.
int modify(db_handle window, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    case ATTR_WIDE_STRING:
        return set_wide_string(window, static_cast<const char16_t*>(value));
    case ATTR_FOCUS:
    case ATTR_ITEM_VISIBLE:
        return show_item(window, attribute, static_cast<const char*>(value));
    default:
        return _ui_genclass_modify(window, attribute, value, count, validate, nullptr, post_modify, platform_notify);
    }
}

// Brings attributes given at creation into the state that later changes would produce, since
// post_modify's reactions are not relied on for them. The style id is updated here because
// set_decorations, called from create_instance, looks up the margins with it.
int setup(db_handle, db_handle window, const char*)
{
    if (const char16_t* help = wide_text_or_null(window, ATTR_HELP_TEXT); help != nullptr && help[0] != 0)
        (void)_ui_attr_modify_str(window, ATTR_DEFAULT_HELP_TEXT, help);
    if (const char16_t* wide = wide_text_or_null(window, ATTR_WIDE_STRING); wide != nullptr && wide[0] != 0) {
        // The text is copied first, because the pointer refers to the attribute's own storage and
        // the following calls change the window's attributes. WideString is then emptied, as
        // String now carries the text.
        const std::u16string text = wide;
        (void)set_wide_string(window, text.c_str());
        (void)_ui_attr_modify_str(window, ATTR_WIDE_STRING, u"");
    }
    (void)_ui_style_update_component_style_id(window);
    (void)_ui_font_reset_component(window);
    return 0;
}

// Creates no views despite its slot, create_platform. They are made by the first resize, when a
// rectangle is known.
int create_instance(db_handle, db_handle window, const char*)
{
    set_decorations(window);
    return 0;
}

int get_size(db_handle window, ui_size* natural, ui_size* minimum)
{
    (void)make_scroll_bars(window, true);
    // Bars and margins are brought up to date before preferred_size, so the size is worked out
    // from the current attributes.
    set_decorations(window);
    ui_size preferred{};
    ui_size least{};
    preferred_size(window, &preferred, &least);
    const int32_t width = int_or(window, ATTR_WIDTH, -1);
    const int32_t height = int_or(window, ATTR_HEIGHT, -1);
    // A fixed size counts only when both sides are positive. Width 300 with Height 200 gives 300
    // by 200 as natural and minimum size alike; Width 300 with Height still -1 returns the two
    // computed sizes.
    if (width > 0 && height > 0) {
        *natural = {width, height};
        *minimum = {width, height};
        return 0;
    }
    *natural = preferred;
    *minimum = least;
    return 0;
}

int unrealize(db_handle window)
{
    // Selecting and the page are ended even for a window without views. Both come before the
    // platform level is dropped, so neither outlives the views.
    stop_selecting(window);
    drop_page(window);
    if (!is_realized(window))
        return 0;
    return drop_platform_level(window, platform().destroy);
}

int destroy(db_handle window)
{
    (void)unrealize(window);
    // The document is freed while the window's attributes still exist, since the document is
    // reached through them. _ui_genclass_destroy must therefore stay last.
    free_document(window, true);
    return _ui_genclass_destroy(window);
}

int refresh_colors(db_handle window, int32_t flags)
{
    // A call with bit 4 set in the flags is answered with 0 and nothing is done: flags of 6 stop
    // here, flags of 3 go on to the platform.
    if ((flags & 4) != 0 || !is_realized(window))
        return 0;
    return call_row_slot(platform().refresh_colors, window);
}

int set_focus(db_handle window)
{
    return is_realized(window) ? call_row_slot(platform().set_focus, window) : 0;
}

} // namespace

int resize(db_handle window, const ui_rect* rectangle)
{
    if (rectangle == nullptr)
        return -1;
    const platform_row& row = platform();
    // Creation waits for the first resize and is skipped when the platform row has no create
    // function; the layout below is carried out either way. If creation fails, -1 is returned
    // before anything is laid out.
    if (!is_realized(window) && row.create != nullptr) {
        if (row.create(_ui_krn_get_parent(window), window, db_key_name(window)) != 0)
            return -1;
        (void)post_modify(window, ATTR_SENSITIVE);
    }
    // The areas are computed from origin 0,0, so they are relative to the window itself. The
    // rectangle's own position is used only by set_geometry, which receives it unchanged.
    areas placed{};
    if (compute_areas(window, {0, 0, rectangle->width, rectangle->height}, true, &placed) != 0)
        return -1;
    // The page is fitted to the content area first, then the views and bars are placed, and the
    // refresh comes last so that it works on the final geometry.
    fit_page(window, placed.content);
    (void)call_row_slot(row.set_geometry, window, rectangle, &placed.content);
    place_scroll_bars(window, placed);
    (void)refresh(window, REFRESH_ALL);
    return 0;
}

int draw_foreground(db_handle window, ui_gfx* gfx, const ui_rect* area)
{
    if (area == nullptr)
        return -1;
    // Here the caller's area is passed with its origin, unlike in resize, so frame, bars and
    // content land at that position in the given context.
    areas placed{};
    if (compute_areas(window, *area, true, &placed) != 0)
        return -1;
    draw_frame(window, gfx, *area, nullptr, false);
    // Indexed by the BAR_ constants, so the order must match them: horizontal first, vertical
    // second. A bar is drawn if it exists, is visible and was given a non-empty area.
    const ui_rect bars[2] = {placed.horizontal, placed.vertical};
    for (int32_t which : {BAR_HORIZONTAL, BAR_VERTICAL}) {
        const db_handle bar = _ui_krn_get_sub_component(window, which);
        if (bar != DB_HANDLE_ERROR && flag(bar, ATTR_VISIBLE) && bars[which].width > 0 && bars[which].height > 0)
            (void)_ui_krn_draw_foreground(bar, &bars[which], gfx);
    }
    draw_content(window, gfx, placed.content);
    return 0;
}

} // namespace htmlwin

// Fills the method tables after the class record and trail actions are registered. A failure in
// either returns -1 with the tables still untouched.
int _ui_htmlwin_get_methods(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods* setup_methods,
                            ui_krn_inst_methods* methods)
{
    using namespace htmlwin;
    static const class_record record = {
        .private_attrs = s_private_attrs,
        .defaults = s_class_defaults,
        .application_attrs = s_appl_attrs,
        .operations = s_operations,
        .item_attrs = s_op_item_attrs,
    };
    if (register_class_record("_ui_htmlwin_get_methods", class_key, record) != 0)
        return -1;
    // A second start of the kernel in one process finds the row made.
    (void)_ui_krn_trail_register_class_action_attr(KRN_CLASS_HTML_WINDOW, UI_ACTION_ACTIVATE, ATTR_LINK);
    if (_ui_krn_set_trail_actions(class_key, s_trail_actions, count_of(s_trail_actions)) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create class record", "_ui_htmlwin_get_methods");
        return -1;
    }
    forget_shared_bar_keyclass();
    // Must come before the next assignment: the slot still holds the superclass's function here,
    // and overwriting it first would save this class's own do_operation in its place.
    keep_superclass_operations(methods->do_operation);
    methods->do_operation = do_operation;
    methods->inquire = inquire;
    setup_methods->init_instance = setup;
    setup_methods->create_platform = create_instance;
    methods->same_value = same_value;
    methods->modify = modify;
    methods->destroy = destroy;
    methods->refresh_colors_flags = refresh_colors;
    methods->resize = resize;
    methods->set_focus = set_focus;
    methods->get_size = get_size;
    methods->unrealize = unrealize;
    methods->draw_foreground = draw_foreground;
    methods->traverse_focus = traverse_focus;
    methods->mousewheel = mousewheel;
    return 0;
}
