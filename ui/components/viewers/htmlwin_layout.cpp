// This module implements how the HTMLWindow holds its document and lays it
// out: parsing on first need with the window's zoom, colours, font and
// base file, the boxes listed in display order, the split of a rectangle
// into content and bar areas by ScrollBarPosition and
// ScrollBarsWhenNeeded, the scroll ranges kept to Gravity, the preferred
// size, the two ScrollBar sub-components and their values, refreshing by
// flags, and scrolling by direction code.
#include <algorithm>
#include <string>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/viewers/internal/htmlwin_internal.h"
#include "ui/components/scrolling/internal/scrolling_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/richtext/rt_html.h"
#include "zarevud/rtlcore/xar.h"

namespace htmlwin {

namespace {

// The folder of FileName, where the document's relative references lie;
// empty for the current folder.
std::string base_folder(db_handle window)
{
    const char* file = text_or_null(window, ATTR_FILE_NAME);
    if (file == nullptr)
        return {};
    const std::string name(file);
    const size_t slash = name.rfind('/');
    // The slash stays on the folder: "docs/a.htm" gives "docs/", and "a.htm" gives an empty
    // string.
    return slash == std::string::npos ? std::string{} : name.substr(0, slash + 1);
}

// The hovered box is a pointer into the document, so it has to be dropped with the document. The
// link and help text go back to what applies when no box is under the pointer.
void forget_pointer_state(db_handle window)
{
    (void)_ui_attr_modify_ptr(window, ATTR_HTML_OBJECT, nullptr);
    (void)_ui_attr_modify_str(window, ATTR_LINK, "");
    const char16_t* help = wide_text_or_null(window, ATTR_DEFAULT_HELP_TEXT);
    (void)_ui_attr_modify_str(window, ATTR_HELP_TEXT, help != nullptr ? help : u"");
}

db_handle bar_of(db_handle window, int32_t which)
{
    // The bars are sub-components numbered by the BAR_ values; DB_HANDLE_ERROR means that this bar
    // does not exist.
    return _ui_krn_get_sub_component(window, which);
}

bool bar_wanted(db_handle window, int32_t which)
{
    int32_t horizontal = 0;
    int32_t vertical = 0;
    _ui_scrollbars_from_position(window, &horizontal, &vertical);
    return which == BAR_VERTICAL ? vertical != 0 : horizontal != 0;
}

// One keyclass serves the bars of all HTMLWindows. It is handed out by reference so that
// make_scroll_bars can pass its address on and forget_shared_bar_keyclass can reset it.
uint16_t& shared_bar_keyclass()
{
    static uint16_t keyclass = KRN_NO_KEYCLASS;
    return keyclass;
}

// An Update of a bar scrolls to where the bar stands now.
int bar_update(intptr_t data, intptr_t code)
{
    const auto window = static_cast<db_handle>(data);
    const int32_t which = code == EVENT_VERT_BAR ? BAR_VERTICAL : BAR_HORIZONTAL;
    const db_handle bar = bar_of(window, which);
    if (bar == DB_HANDLE_ERROR)
        return 0;
    // The vertical bar's Integer is not the scroll position itself. It is converted here, and by
    // vertical_value in configure_bar when it is set.
    const int32_t value =
        which == BAR_VERTICAL ? scrolling::vertical_position(bar) : int_or(bar, ATTR_INTEGER, 0);
    // scroll answers 1 when it moved and 0 when the position was already there; both count as
    // success.
    return scroll(window, which, 0, 1, value, true) >= 0 ? 0 : -1;
}

// The bars' Enter and Exit light the frame as the window's own do.
int bar_crossing(intptr_t data, intptr_t code)
{
    const auto window = static_cast<db_handle>(data);
    if (db_is_key_handle(window) != 1)
        return 0;
    // Its values do not matter. Having a point at all tells crossing that a bar was crossed, so no
    // help notice is sent.
    const ui_point on_bar = {0, 0};
    (void)process_event(window, static_cast<int32_t>(code), 0, 0, &on_bar);
    return 0;
}

// Lets compute_areas store sizes for a window that is not yet realized without parsing or laying
// out its text.
void relayout_if_realized(db_handle window)
{
    if (is_realized(window))
        layout_document(window);
}

} // namespace

// Writes only a value that differs. Using value + 1 as the default makes a missing attribute count
// as different: storing 0 where nothing is held compares 1 with 0 and writes.
void set_int(db_handle window, int32_t attribute, int32_t value)
{
    if (int_or(window, attribute, value + 1) != value)
        (void)_ui_attr_modify_int(window, attribute, value);
}

// ---- The document -----------------------------------------------------------------------------

rt_box* document_of(db_handle window)
{
    // The parsed document is kept in the attribute, so the text is parsed once and again only
    // after free_document has cleared it.
    if (auto* document = static_cast<rt_box*>(ptr_or_null(window, ATTR_HTML_DISPLAY_TREE)))
        return document;
    const char* text = text_or_null(window, ATTR_STRING);
    // Without a String nothing is stored, so a later call tries again once there is text.
    if (text == nullptr)
        return nullptr;
    // Must live until the parse is done, because base_directory points into it.
    const std::string folder = base_folder(window);
    ui_html_params params{};
    params.zoom = int_or(window, ATTR_ZOOM_LEVEL, 100);
    params.style_id = -1;
    params.style_part = -1;
    params.style_state = -1;
    for (int32_t& margin : params.margins)
        margin = -1;
    params.text_color = -1;
    params.background_color = int_or(window, ATTR_BACKGROUND, -1);
    params.link_color = int_or(window, ATTR_LINK_COLOR, 42);
    params.base_font = int_or(window, ATTR_FONT, static_cast<int32_t>(UI_FONT_NONE));
    params.size_index = 7;
    params.base_directory = folder.empty() ? nullptr : folder.c_str();
    params.image_flags = _ui_krn_get_res_search_id(window);
    params.encoding = int_of(window, ATTR_HTML_ENCODING);
    rt_box* document = _ui_html_parse(text, &params);
    rt_box** boxes = nullptr;
    // The boxes come back in an allocated array. A failed parse leaves it null with a count of 0,
    // and an empty list is stored.
    const int32_t count = document != nullptr ? _ui_html_number_boxes(document, &boxes) : 0;
    (void)_ui_attr_modify_ptr(window, ATTR_HTML_DISPLAY_TREE, document);
    (void)_ui_attr_modify(window, ATTR_HTML_DISPLAY_LIST, boxes, boxes != nullptr ? count : 0);
    // Releases just the array, after its elements were stored in the attribute. The boxes belong
    // to the document and stay.
    xar_free(&boxes);
    forget_pointer_state(window);
    return document;
}

// The pointer given out belongs to the attribute and holds only until the list is replaced or the
// document freed. It is null for an empty list, and a caller that wants just the count passes
// null.
int32_t display_list(db_handle window, rt_box* const** boxes)
{
    const void* elements = nullptr;
    const int32_t count = array_of(window, ATTR_HTML_DISPLAY_LIST, &elements);
    if (boxes != nullptr)
        *boxes = count > 0 ? static_cast<rt_box* const*>(elements) : nullptr;
    return std::max(count, 0);
}

// Releases the document and what refers to it. With reset_selection false the anchor, caret and
// focus indexes survive for the next document, and drop_stale_indexes later removes those that do
// not fit it.
void free_document(db_handle window, bool reset_selection)
{
    auto* document = static_cast<rt_box*>(ptr_or_null(window, ATTR_HTML_DISPLAY_TREE));
    // Done while the document still exists, since the search text is found by its pointer.
    forget_search_text(document);
    // The list goes first: it points into the document.
    (void)_ui_attr_modify(window, ATTR_HTML_DISPLAY_LIST, nullptr, 0);
    (void)_ui_attr_modify_ptr(window, ATTR_HTML_DISPLAY_TREE, nullptr);
    // The attributes were cleared first, so nothing reading them meanwhile finds the tree being
    // freed.
    _ui_html_document_free(&document, 0);
    forget_pointer_state(window);
    if (reset_selection) {
        set_int(window, ATTR_HTML_SEL_ANCHOR_POS, 0);
        set_int(window, ATTR_HTML_CARET_POS, 0);
        set_int(window, ATTR_FOCUS_ITEM, -1);
    }
}

// Uses the stored content width, so ATTR_HTML_WIDTH must be set before the call. The results are
// the document's extents, from which the scroll ranges are worked out.
void layout_document(db_handle window)
{
    rt_box* document = document_of(window);
    const int32_t width = int_of(window, ATTR_HTML_WIDTH);
    if (document == nullptr || width <= 0) {
        set_int(window, ATTR_HTML_MAX_WIDTH, 0);
        set_int(window, ATTR_HTML_MAX_HEIGHT, 0);
        return;
    }
    _ui_html_layout(document, width);
    // Placed in no width first, the document answers the width it needs;
    // then placed in the wider of that and the layout width.
    ui_rect extent = {0, 0, 0, 0};
    _ui_html_get_extent(document, &extent);
    const int32_t needed = extent.width;
    // At a layout width of 400, a document needing 250 is measured again in the full 400, while
    // one needing 600 keeps the first answer. The width stored is the needed one in both cases, so
    // a narrow document does not ask for a horizontal bar.
    if (needed < width) {
        extent = {0, 0, width, 0x3FFFFFFF};
        _ui_html_get_extent(document, &extent);
    }
    set_int(window, ATTR_HTML_MAX_WIDTH, needed);
    set_int(window, ATTR_HTML_MAX_HEIGHT, extent.height);
}

int32_t drop_stale_indexes(db_handle window)
{
    const int32_t count = display_list(window, nullptr);
    const int32_t anchor = int_of(window, ATTR_HTML_SEL_ANCHOR_POS);
    const int32_t caret = int_of(window, ATTR_HTML_CARET_POS);
    // Anchor and caret are a pair, so one bad index resets both. The max with 1 lets index 0,
    // their resting value, stand for an empty list.
    if (anchor < 0 || caret < 0 || anchor >= std::max(count, 1) || caret >= std::max(count, 1)) {
        set_int(window, ATTR_HTML_SEL_ANCHOR_POS, 0);
        set_int(window, ATTR_HTML_CARET_POS, 0);
    }
    if (int_or(window, ATTR_FOCUS_ITEM, -1) >= count)
        set_int(window, ATTR_FOCUS_ITEM, -1);
    // Returned so that callers can bound an index without fetching the list again.
    return count;
}

// ---- Areas and ranges -----------------------------------------------------------------------------

int compute_areas(db_handle window, const ui_rect& rect, bool final, areas* out)
{
    // Refused before anything is stored, so a negative size changes no attribute.
    if (rect.width < 0 || rect.height < 0)
        return -1;
    const int32_t left = int_of(window, ATTR_LEFT_DECOR);
    const int32_t top = int_of(window, ATTR_TOP_DECOR);
    const int32_t shadow = int_of(window, ATTR_LIST_INNER_SHADOW);
    // Content is the rectangle without the decoration but with the inner shadow still in it. A
    // width of 300 with 1 of decoration on each side gives 298; with a shadow of 2 the text itself
    // gets 294.
    ui_rect content = {rect.x + left, rect.y + top, rect.width - left - int_of(window, ATTR_RIGHT_DECOR),
                       rect.height - top - int_of(window, ATTR_BOTTOM_DECOR)};
    int32_t r = content.width - 2 * shadow;
    int32_t t = content.height - 2 * shadow;
    // Noted before anything below overwrites them: a trial pass reads the earlier bar decisions
    // from them, and update_scroll_ranges needs them to keep the far edge in place.
    const int32_t previous_width = int_of(window, ATTR_HTML_WIDTH);
    const int32_t previous_height = int_of(window, ATTR_HTML_HEIGHT);
    const int32_t vertical_width = int_of(window, ATTR_HTML_V_SCROLL_WIDTH);
    const int32_t horizontal_height = int_of(window, ATTR_HTML_H_SCROLL_HEIGHT);
    const bool when_needed = flag(window, ATTR_SCROLL_BARS_WHEN_NEEDED);
    bool vertical = false;
    bool horizontal = false;
    if (!final) {
        // The decisions of the last final pass, read back from what it left.
        if (r != previous_width) {
            vertical = true;
            content.width -= vertical_width;
            r -= vertical_width;
        }
        if (t != previous_height) {
            horizontal = true;
            content.height -= horizontal_height;
            t -= horizontal_height;
        }
    } else if (r != previous_width) {
        // Stored before the layout, which reads its width from this attribute. The document is
        // first laid out as if no bar took room.
        set_int(window, ATTR_HTML_WIDTH, r);
        relayout_if_realized(window);
    }
    // Takes the vertical bar's width off the content, at most once. In the final pass the narrower
    // width is laid out at once, because it can change the extents that the next test compares.
    auto add_vertical = [&]() {
        if (vertical || !bar_wanted(window, BAR_VERTICAL))
            return;
        if (when_needed && t >= int_of(window, ATTR_HTML_MAX_HEIGHT))
            return;
        vertical = true;
        content.width -= vertical_width;
        r -= vertical_width;
        if (final) {
            set_int(window, ATTR_HTML_WIDTH, r);
            relayout_if_realized(window);
        }
    };
    // The vertical bar is decided first, since its width affects whether the text fits across.
    add_vertical();
    if (!horizontal && bar_wanted(window, BAR_HORIZONTAL) &&
        (!when_needed || r < int_of(window, ATTR_HTML_MAX_WIDTH))) {
        horizontal = true;
        content.height -= horizontal_height;
        t -= horizontal_height;
        // The horizontal bar takes height, so the vertical one may be needed after all: 290 of
        // text fits in 300, but not in the 284 left by a bar 16 high.
        if (when_needed)
            add_vertical();
    }
    const int32_t position = int_or(window, ATTR_SCROLL_BAR_POSITION, 9);
    // Positions 1, 4 and 7 put the vertical bar at the left and 1 to 3 put the horizontal one at
    // the top. The other values, with the default 9, mean right and bottom.
    const bool bar_left = position == 1 || position == 4 || position == 7;
    const bool bar_top = position >= 1 && position <= 3;
    ui_rect horizontal_area = {content.x, content.y, 0, 0};
    ui_rect vertical_area = {content.x, content.y, 0, 0};
    if (vertical) {
        vertical_area.width = vertical_width;
        if (bar_left) {
            vertical_area.x = content.x;
            // The content's width was already reduced when the bar was decided, so only its origin
            // moves here.
            content.x += vertical_width;
        } else {
            vertical_area.x = content.x + content.width;
        }
    }
    if (horizontal) {
        horizontal_area.height = horizontal_height;
        if (bar_top) {
            horizontal_area.y = content.y;
            content.y += horizontal_height;
        } else {
            horizontal_area.y = content.y + content.height;
        }
        // The horizontal bar spans only the content's width, which leaves the corner beside the
        // vertical bar free.
        horizontal_area.x = content.x;
        horizontal_area.width = content.width;
    }
    // The vertical bar takes its y and height last, after the horizontal bar may have moved the
    // content down.
    if (vertical) {
        vertical_area.y = content.y;
        vertical_area.height = content.height;
    }
    // A trial pass stops short of this and changes no attribute, so areas can be asked for a
    // rectangle without moving the window's view.
    if (final) {
        set_int(window, ATTR_HTML_HEIGHT, t);
        set_int(window, ATTR_HTML_X, shadow + content.x);
        set_int(window, ATTR_HTML_Y, shadow + content.y);
        update_scroll_ranges(window, previous_width, previous_height);
    }
    if (out != nullptr)
        *out = {content, horizontal_area, vertical_area};
    return 0;
}

void update_scroll_ranges(db_handle window, int32_t previous_width, int32_t previous_height)
{
    const int32_t width = int_of(window, ATTR_HTML_WIDTH);
    const int32_t height = int_of(window, ATTR_HTML_HEIGHT);
    // With no visible area there is nothing to scroll, so both axes go back to 0.
    if (width <= 0 || height <= 0) {
        for (int32_t attribute : {int32_t{ATTR_HTML_H_SCROLL_POS}, int32_t{ATTR_HTML_H_SCROLL_MAX},
                                  int32_t{ATTR_HTML_V_SCROLL_POS}, int32_t{ATTR_HTML_V_SCROLL_MAX}})
            set_int(window, attribute, 0);
        return;
    }
    const int32_t gravity = int_or(window, ATTR_GRAVITY, 1);
    // Works out one axis: the range is what does not fit, and the position is kept inside it. An
    // extent of 1000 shown in 300 gives a range of 700.
    auto one_axis = [&](int32_t pos_attribute, int32_t max_attribute, int32_t extent, int32_t shown, int32_t previous,
                        bool sticks) {
        const int32_t maximum = std::max(extent - shown, 0);
        int32_t position = int_of(window, pos_attribute);
        if (sticks)
            position = position < 0 ? maximum : position + (previous - shown);
        set_int(window, max_attribute, maximum);
        set_int(window, pos_attribute, std::clamp(position, 0, maximum));
    };
    // Gravity 3 and 9 hold the right edge, 7 and 9 the bottom one; other values keep the position
    // as far as the new range allows.
    one_axis(ATTR_HTML_H_SCROLL_POS, ATTR_HTML_H_SCROLL_MAX, int_of(window, ATTR_HTML_MAX_WIDTH), width,
             previous_width, gravity == 3 || gravity == 9);
    one_axis(ATTR_HTML_V_SCROLL_POS, ATTR_HTML_V_SCROLL_MAX, int_of(window, ATTR_HTML_MAX_HEIGHT), height,
             previous_height, gravity == 7 || gravity == 9);
}

void preferred_size(db_handle window, ui_size* preferred, ui_size* minimum)
{
    const ui_font font = int_or(window, ATTR_FONT, static_cast<int32_t>(UI_FONT_NONE));
    // At least 1 each, so a font that reports no size still gives a size above zero for a positive
    // number of columns and rows.
    const int32_t cw = std::max(_ui_font_get_char_width(font), 1);
    const int32_t ch = std::max(_ui_font_get_height(font), 1);
    const int32_t min_columns = int_or(window, ATTR_MIN_COLUMNS, 1);
    const int32_t min_rows = int_or(window, ATTR_MIN_ROWS, 1);
    ui_size want = {std::max(int_or(window, ATTR_COLUMNS, 32), min_columns) * cw,
                    std::max(int_or(window, ATTR_ROWS, 16), min_rows) * ch};
    ui_size least = {min_columns * cw, min_rows * ch};
    if (flag(window, ATTR_SIZE_BY_CONTENTS)) {
        const int32_t max_columns = int_of(window, ATTR_MAX_COLUMNS);
        // Without a column limit 65535 serves as a width at which ordinary text need not wrap. A
        // limit of 40 columns at 8 each lays out at 320.
        const int32_t width = max_columns > 0 ? max_columns * cw : 65535;
        // layout_document takes its width from this attribute, so the trial width is really stored
        // and stays until compute_areas sets the real one in its final pass.
        set_int(window, ATTR_HTML_WIDTH, width);
        layout_document(window);
        // The preferred width is what the text needs, but no more than it was laid out in.
        want.width = std::min(width, int_of(window, ATTR_HTML_MAX_WIDTH));
        want.height = int_of(window, ATTR_HTML_MAX_HEIGHT);
        if (const int32_t max_rows = int_of(window, ATTR_MAX_ROWS); max_rows > 0)
            want.height = std::min(want.height, max_rows * ch);
    }
    const int32_t shadow = 2 * int_of(window, ATTR_LIST_INNER_SHADOW);
    int32_t extra_width = shadow + int_of(window, ATTR_LEFT_DECOR) + int_of(window, ATTR_RIGHT_DECOR);
    int32_t extra_height = shadow + int_of(window, ATTR_TOP_DECOR) + int_of(window, ATTR_BOTTOM_DECOR);
    // Bars shown only when needed are not counted. Otherwise their room is added to both the
    // preferred and the minimum size.
    if (!flag(window, ATTR_SCROLL_BARS_WHEN_NEEDED)) {
        if (bar_wanted(window, BAR_VERTICAL))
            extra_width += int_of(window, ATTR_HTML_V_SCROLL_WIDTH);
        if (bar_wanted(window, BAR_HORIZONTAL))
            extra_height += int_of(window, ATTR_HTML_H_SCROLL_HEIGHT);
    }
    *preferred = {want.width + extra_width, want.height + extra_height};
    *minimum = {least.width + extra_width, least.height + extra_height};
}

// ---- Bars ---------------------------------------------------------------------------------------------

int make_scroll_bars(db_handle window, bool manage)
{
    static const int32_t shared[] = {ATTR_STYLE, ATTR_STYLE_AWARE, ATTR_STYLE_ID, ATTR_USER_INPUT};
    // Noted before the bars are made, so that the cursor and the actions go to new bars only; a
    // second call would otherwise add the actions again. It is indexed by which, so the horizontal
    // bar must be 0 and the vertical one 1.
    const bool had[2] = {bar_of(window, BAR_HORIZONTAL) != DB_HANDLE_ERROR,
                         bar_of(window, BAR_VERTICAL) != DB_HANDLE_ERROR};
    const int32_t line = std::max(_ui_font_get_height(_ui_krn_logical_font(UI_FONT_ROLE_DEFAULT)), 1);
    const scrolling::owned_bars bars = {{".HTMLWindowHorzScroll", ".HTMLWindowVertScroll"},
                                        {line, line},
                                        shared,
                                        count_of(shared),
                                        &shared_bar_keyclass(),
                                        true};
    const int result = scrolling::make_owned_bars(window, bars, manage);
    const db_handle parent = _ui_krn_get_parent(window);
    const char* cursor = parent != DB_HANDLE_ERROR ? text_or_null(parent, ATTR_CURSOR) : nullptr;
    for (int32_t which : {BAR_HORIZONTAL, BAR_VERTICAL}) {
        const db_handle bar = bar_of(window, which);
        if (bar == DB_HANDLE_ERROR)
            continue;
        const bool vertical = which == BAR_VERTICAL;
        if (!had[which]) {
            // A new bar shows the parent's cursor and scrolls the window.
            (void)_ui_attr_modify_str(bar, ATTR_CURSOR, cursor != nullptr ? cursor : "");
            (void)_ui_krn_add_action(bar, UI_ACTION_UPDATE, bar_update, static_cast<intptr_t>(window),
                                     vertical ? EVENT_VERT_BAR : EVENT_HORZ_BAR);
            // The bar's class offers no Enter and Exit to applications:
            // these are the window's own.
            (void)_ui_krn_class_add_action(bar, UI_ACTION_ENTER, bar_crossing, static_cast<intptr_t>(window),
                                           EVENT_ENTER);
            (void)_ui_krn_class_add_action(bar, UI_ACTION_EXIT, bar_crossing, static_cast<intptr_t>(window),
                                           EVENT_LEAVE);
        }
        // The bar's thickness is kept in the window for compute_areas and preferred_size, and is
        // taken afresh on every call, also for bars that existed before.
        set_int(window, vertical ? ATTR_HTML_V_SCROLL_WIDTH : ATTR_HTML_H_SCROLL_HEIGHT,
                std::max(int_or(bar, vertical ? ATTR_WIDTH : ATTR_HEIGHT, 0), 0));
    }
    return result;
}

void forget_shared_bar_keyclass()
{
    // The next make_scroll_bars then passes KRN_NO_KEYCLASS again instead of the earlier keyclass.
    shared_bar_keyclass() = KRN_NO_KEYCLASS;
}

void place_scroll_bars(db_handle window, const areas& placed)
{
    const ui_rect rects[2] = {placed.horizontal, placed.vertical};
    for (int32_t which : {BAR_HORIZONTAL, BAR_VERTICAL}) {
        const db_handle bar = bar_of(window, which);
        if (bar == DB_HANDLE_ERROR)
            continue;
        const ui_rect& rect = rects[which];
        // compute_areas leaves an area empty when its bar is not wanted, and that hides the bar
        // here. A hidden bar keeps its last geometry.
        const bool shown = rect.width >= 1 && rect.height >= 1;
        if (flag(bar, ATTR_VISIBLE) != shown)
            (void)_ui_krn_class_modify(bar, ATTR_VISIBLE, db_int_data(shown ? 1 : 0), 1);
        if (shown)
            (void)_ui_krn_resize(bar, &rect);
    }
}

void configure_bar(db_handle window, int32_t which)
{
    const db_handle bar = bar_of(window, which);
    // A hidden bar is not given values, so place_scroll_bars must have shown it before this is
    // called.
    if (bar == DB_HANDLE_ERROR || !flag(bar, ATTR_VISIBLE))
        return;
    const bool vertical = which == BAR_VERTICAL;
    const int32_t maximum = int_of(window, vertical ? ATTR_HTML_V_SCROLL_MAX : ATTR_HTML_H_SCROLL_MAX);
    // With nothing to scroll the bar is made insensitive and keeps its old values.
    if (!sensitive(window) || maximum == 0) {
        if (flag(bar, ATTR_SENSITIVE))
            (void)_ui_krn_class_modify(bar, ATTR_SENSITIVE, db_int_data(0), 1);
        return;
    }
    if (!flag(bar, ATTR_SENSITIVE))
        (void)_ui_krn_class_modify(bar, ATTR_SENSITIVE, db_int_data(1), 1);
    const int32_t extent = int_of(window, vertical ? ATTR_HTML_MAX_HEIGHT : ATTR_HTML_MAX_WIDTH);
    const int32_t total = std::max(extent, 1);
    // The page is the visible part: an extent of 1000 with a range of 700 gives a page of 300.
    // Both page and total are held at 1 or more.
    const int32_t page = std::max(extent - maximum, 1);
    const int32_t position = int_of(window, vertical ? ATTR_HTML_V_SCROLL_POS : ATTR_HTML_H_SCROLL_POS);
    const int32_t value = vertical ? scrolling::vertical_value(position, extent - maximum) : position;
    // The vertical bar takes its total through MinInteger and the horizontal one through
    // MaxInteger, which goes with the converted value above.
    const int32_t range_attribute = vertical ? ATTR_MIN_INTEGER : ATTR_MAX_INTEGER;
    // Replaying works only on a bar whose range and page are already right. If either differs, all
    // values are set directly below.
    if (int_of(window, ATTR_HTML_REPLAY) != 0 && int_or(bar, range_attribute, 0) == total &&
        int_or(bar, ATTR_PAGE_INTERVALS, 0) == page) {
        // A replayed scroll shows on the bar as replayed.
        if (int_or(bar, ATTR_INTEGER, 0) != value)
        {
            const ui_attr_slot arguments[] = {UI_ACTION_UPDATE, value, 0};
            (void)_ui_krn_do_operation(bar, OP_REPLAY_ACTION, arguments);
        }
        return;
    }
    (void)scrolling::set_bar_values(bar, range_attribute, total, page, value);
}

int refresh(db_handle window, int32_t flags)
{
    // While Redraw is off or the window is not realized nothing is done, not even the layout, so a
    // refresh is needed once that changes.
    if (int_or(window, ATTR_REDRAW, 1) == 0 || !is_realized(window))
        return 0;
    const int32_t width = int_or(window, ATTR_WIDTH, -1);
    const int32_t height = int_or(window, ATTR_HEIGHT, -1);
    if (width < 0 || height < 0)
        return 0;
    if ((flags & REFRESH_LAYOUT) != 0) {
        // A new layout can change the ranges and the bars' places, so it brings in the redraw and
        // both bars.
        flags |= REFRESH_REDRAW | REFRESH_HORZ_BAR | REFRESH_VERT_BAR;
        areas placed{};
        // The order matters: the areas set the ranges, the bars are then shown or hidden, and only
        // at the end do the shown ones get their values.
        if (compute_areas(window, {0, 0, width, height}, true, &placed) == 0) {
            (void)call_row_slot(platform().set_geometry, window, nullptr, &placed.content);
            place_scroll_bars(window, placed);
        }
    }
    if (flags == 0)
        return 0;
    // Runs for any flag that is set, also when only a bar was asked for.
    const int result = call_row_slot(platform().redraw, window);
    if ((flags & REFRESH_HORZ_BAR) != 0)
        configure_bar(window, BAR_HORIZONTAL);
    if ((flags & REFRESH_VERT_BAR) != 0)
        configure_bar(window, BAR_VERTICAL);
    return result;
}

// Moves one axis and answers 1 only if the position changed. Code gives the direction, count how
// many lines or pages; with a code of 0 position is the target.
int scroll(db_handle window, int32_t which, int32_t code, int32_t count, int32_t position, bool redraw)
{
    // The bar holds the line and page sizes, so an axis without a bar cannot be scrolled.
    const db_handle bar = bar_of(window, which);
    if (bar == DB_HANDLE_ERROR)
        return 0;
    const bool vertical = which == BAR_VERTICAL;
    const int32_t pos_attribute = vertical ? ATTR_HTML_V_SCROLL_POS : ATTR_HTML_H_SCROLL_POS;
    const int32_t maximum = int_of(window, vertical ? ATTR_HTML_V_SCROLL_MAX : ATTR_HTML_H_SCROLL_MAX);
    const int32_t current = int_of(window, pos_attribute);
    const int32_t page = int_or(bar, ATTR_PAGE_INTERVALS, 0);
    int32_t line = int_or(bar, ATTR_LINE_INTERVALS, 1);
    int32_t lines = count;
    // Several lines at once must not jump past a page of text. With 3 lines of 20 and a page of
    // 50, 60 is too far and a single line of 20 is taken.
    if (vertical && count > 1 && static_cast<int64_t>(count) * line > page)
        lines = 1;
    // Products are taken in 64 bits, as is the sum below, so a large count ends at the edge of the
    // range instead of overflowing.
    const int64_t step = static_cast<int64_t>(lines) * line;
    const int64_t pages = static_cast<int64_t>(count) * page;
    // Up and PgUp move a horizontal bar right, as its wheel turns.
    const int32_t sign = vertical ? 1 : -1;
    int64_t next = current;
    switch ((code >> 16) & 0xFF) {
    case 0:
        next = position;
        break;
    case KEY_LEFT:
        next = current - step;
        break;
    case KEY_RIGHT:
        next = current + step;
        break;
    case KEY_UP:
        next = current - sign * step;
        break;
    case KEY_DOWN:
        next = current + sign * step;
        break;
    case KEY_PAGE_UP:
        next = current - sign * pages;
        break;
    case KEY_PAGE_DOWN:
        next = current + sign * pages;
        break;
    case KEY_HOME:
        next = 0;
        break;
    case KEY_END:
        next = maximum;
        break;
    // An unknown direction leaves the target at the current position, and the call answers 0.
    default:
        break;
    }
    // Targets may lie outside, as those from scroll_into_view do; a target of -40 becomes 0.
    const auto clamped = static_cast<int32_t>(std::clamp<int64_t>(next, 0, maximum));
    if (clamped == current)
        return 0;
    // Stored before the refresh, because configure_bar reads the position from this attribute to
    // set the bar.
    set_int(window, pos_attribute, clamped);
    const int32_t bar_flag = vertical ? REFRESH_VERT_BAR : REFRESH_HORZ_BAR;
    (void)refresh(window, bar_flag | (redraw ? REFRESH_REDRAW : 0));
    return 1;
}

} // namespace htmlwin
