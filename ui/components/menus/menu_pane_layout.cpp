// This module implements the MenuPane's measuring, layout and drawing: the
// widths of the items' images, labels, accelerators and cascade arrows,
// the column positions the items line up on (_MenuPos), the item heights
// (_ItemHeight), columns when the menu wraps, scrolling with arrow rows or
// a scroll bar when the items do not fit, placing the items, and the
// menu's frame, body and gutter.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "ui/components/menus/internal/menu_pane_internal.h"
#include "ui/components/scrolling/internal/scrolling_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_label.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_keys.h"
#include "ui/style/style.h"

namespace menu {

namespace {

// Both gaps are unscaled; get_menu_width passes them through _ui_scale before use.
constexpr int32_t ARROW_GAP = 2;
constexpr int32_t ACCELERATOR_GAP = 16;

// Set while a command batch is open. The saved palette is meaningful only during that time, and
// with one slot for it, batches cannot nest.
bool s_command_batch = false;
void* s_saved_palette = nullptr;

// The pixel widths of one item's parts. The menu takes the largest of each over its items, so that
// images, labels, accelerators and arrows line up in columns.
struct item_widths {
    int32_t image = 0;
    int32_t label = 0;
    int32_t accelerator = 0;
    int32_t cascade = 0;
    int32_t margin = 0;
};

int32_t style_of(db_handle component)
{
    return int_or(component, ATTR_STYLE_ID, 0);
}

bool part_defined(db_handle menu, int32_t part)
{
    return _ui_style_part_defined(style_of(menu), part, 0) != 0;
}

// Gives zero margins when the style has none for the part, so callers can add them up without
// testing for failure.
margins part_margins(db_handle component, int32_t part)
{
    ui_style_margins edges = {0, 0, 0, 0};
    if (_ui_style_get_content_margins(style_of(component), part, &edges) != 0)
        return {0, 0, 0, 0};
    return {edges.left, edges.top, edges.right, edges.bottom};
}

// The item's size of a named image through its get_image_size operation.
bool item_image_size(db_handle item, const char* image, ui_size* size)
{
    *size = {0, 0};
    // A missing or empty name counts as success with size 0, which keeps items without an image
    // from being treated as failures.
    if (image == nullptr || image[0] == 0)
        return true;
    ui_attr_slot slots[] = {reinterpret_cast<intptr_t>(image), reinterpret_cast<intptr_t>(size), 0};
    return _ui_krn_class_do_operation(item, OP_GET_IMAGE_SIZE, slots) != -1;
}

bool item_string_size(db_handle item, const char16_t* text, ui_size* size)
{
    *size = {0, 0};
    if (text == nullptr || text[0] == 0)
        return true;
    ui_attr_slot slots[] = {reinterpret_cast<intptr_t>(text), reinterpret_cast<intptr_t>(size), 0};
    return _ui_krn_class_do_operation(item, OP_GET_STRING_SIZE, slots) != -1;
}

// Takes the wider of the two state images, so the column does not change width when the item
// switches between them.
int32_t sel_unsel_image_width(db_handle item)
{
    int32_t widest = 0;
    for (int32_t attribute : {ATTR_SELECTED_IMAGE, ATTR_UNSELECTED_IMAGE}) {
        ui_size size{};
        if (item_image_size(item, text_or_null(item, attribute), &size))
            widest = std::max(widest, size.width);
    }
    return widest;
}

// The label's width and the accelerator text's width.
void label_width(db_handle item, item_widths* out)
{
    static const char* const caller = "get_label_width";
    ui_size size{};
    const char16_t* label = wide_text_or_null(item, ATTR_LABEL);
    if (item_string_size(item, label, &size))
        out->label = size.width;
    else
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting size of label <%ws> for menu item <%s>", caller,
                    label != nullptr ? label : u"", path(item));
    // The label is measured for every item, but classes without an accelerator attribute stop here
    // with accelerator width 0.
    if (!holds(item, ATTR_ACCELERATOR_CODE))
        return;
    if (holds(item, ATTR_BUTTON_ALIGNMENT)) {
        // The alignment decides which label parts are drawn. If it leaves the accelerator out, no
        // width is reserved for it even though the item has a key code.
        ui_label_content content{};
        content.alignment = int_or(item, ATTR_BUTTON_ALIGNMENT, UI_LABEL_DEFAULT_ALIGNMENT);
        int shows = 0;
        (void)_ui_label_get_parts(&content, UI_LABEL_MENU, nullptr, nullptr, &shows);
        if (shows == 0)
            return;
    }
    const auto code = static_cast<uint32_t>(int_or(item, ATTR_ACCELERATOR_CODE, 0));
    if (code == 0)
        return;
    const char16_t* text = _ui_key_to_text(code, 1, _ui_get_display_device_kind() == 23 ? 1 : 0);
    if (text == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting accelerator text of key code for menu item <%s>", caller,
                    path(item));
        return;
    }
    if (item_string_size(item, text, &size))
        out->accelerator = size.width;
}

void image_and_label_widths(db_handle item, item_widths* out)
{
    ui_size size{};
    if (item_image_size(item, text_or_null(item, ATTR_BITMAP), &size))
        out->image = size.width;
    label_width(item, out);
}

// The widths of one item by its class.
void menu_item_widths(db_handle item, item_widths* out, bool in_popup)
{
    *out = {};
    // The class decides which column an image belongs to. A cascade button's selected and
    // unselected images are its arrow and go into the cascade width, while a check button's are
    // its mark and go into the image width.
    switch (_ui_krn_get_class_id(item)) {
    case KRN_CLASS_CASCADE_BUTTON:
        out->cascade = sel_unsel_image_width(item);
        image_and_label_widths(item, out);
        break;
    case KRN_CLASS_CHECK_BUTTON: {
        out->image = sel_unsel_image_width(item);
        label_width(item, out);
        // Without images of its own a check button shows the default mark, so that width is
        // reserved for it.
        if (out->image == 0) {
            ui_size size{};
            const char* image = in_popup ? "UI Menu CheckButton sel image" : "UI CheckButton sel image";
            if (item_image_size(item, image, &size))
                out->image = size.width;
        }
        break;
    }
    // A fly-out button is measured through its children. The loop stops at the first child with a
    // label and uses that label, so the children after it do not widen the menu.
    case KRN_CLASS_FLY_OUT_BUTTON: {
        for (db_handle child = db_first_subkey(item); child != DB_HANDLE_ERROR; child = db_next_subkey(item, child)) {
            item_widths inner;
            menu_item_widths(child, &inner, in_popup);
            out->image = std::max(out->image, inner.image);
            out->accelerator = std::max(out->accelerator, inner.accelerator);
            out->cascade = std::max(out->cascade, inner.cascade);
            if (inner.label != 0) {
                out->label = inner.label;
                break;
            }
        }
        break;
    }
    case KRN_CLASS_LABEL:
        image_and_label_widths(item, out);
        break;
    case KRN_CLASS_PUSH_BUTTON:
        image_and_label_widths(item, out);
        // A push button without a label gives up its image width too, so that a picture-only
        // button does not push the labels of the other items to the right.
        if (out->label == 0)
            out->image = 0;
        break;
    // The labels are the rows of one item, so the widest one counts.
    case KRN_CLASS_RADIO_GROUP: {
        out->image = sel_unsel_image_width(item);
        const void* elements = nullptr;
        const int32_t count = array_of(item, ATTR_LABELS, &elements);
        const auto* labels = static_cast<const char16_t* const*>(elements);
        for (int32_t i = 0; i < count; ++i) {
            ui_size size{};
            if (item_string_size(item, labels[i], &size))
                out->label = std::max(out->label, size.width);
        }
        break;
    }
    default:
        break;
    }
    if (holds(item, ATTR_STYLE_ID)) {
        const margins edges = part_margins(item, PART_MENU_BUTTON);
        out->margin = edges.left;
    }
}

// The size of an image known by name, 0 by 0 when it is unknown.
ui_size named_image_size(const char* name)
{
    ui_label_content label{};
    label.image = name;
    (void)_ui_label_measure_parts(&label, 0);
    return label.image_size;
}

// The check mark's size: the style part's image, else the default image.
ui_size check_mark_size(db_handle menu, bool in_popup)
{
    ui_size size{};
    const int32_t part = in_popup ? PART_MENU_CHECK_BUTTON_SET : PART_CHECK_BUTTON_SET;
    // A style can define the part and still give it no width; that falls back to the default image
    // as well.
    if (_ui_style_get_size(style_of(menu), part, &size) == 0 && size.width > 0)
        return size;
    return named_image_size(in_popup ? "UI Menu CheckButton sel image" : "UI CheckButton sel image");
}

// The height of a check button item made in the menu's style.
int32_t check_item_height(db_handle menu)
{
    const char* style = text_or_null(menu, ATTR_STYLE);
    const ui_attr_slot attributes[] = {ATTR_STYLE, reinterpret_cast<intptr_t>(style != nullptr ? style : ""),
                                       ATTR_STYLE_AWARE, int_or(menu, ATTR_STYLE_AWARE, 0), 0};
    // A check button is created for a moment, managed so that it gets a height, read and deleted
    // again. The height has to be read before the delete, and a failed create gives 0, which drops
    // out of the later maximum.
    const db_handle check = _ui_krn_create_sub_component(menu, ".MenuPaneCheck", KRN_CLASS_CHECK_BUTTON, 0xFFFF, SUB_CHECK,
                                                         attributes);
    if (check == DB_HANDLE_ERROR)
        return 0;
    (void)_ui_krn_create_instance(check);
    (void)_ui_krn_manage(check);
    const int32_t height = std::max(int_or(check, ATTR_HEIGHT, 0), 0);
    (void)_ui_krn_delete_component_by_handle(menu, check);
    return height;
}

struct menu_width_result {
    int32_t width = 0;
    int32_t check_height = 0;
};

// The column positions and the menu's width (lbl -1: positions only).
int get_menu_width(db_handle menu, int32_t available, int32_t img, int32_t lbl, int32_t acc, int32_t casc, int32_t m,
                   menu_width_result* result)
{
    // Called twice for each measuring. The first call has lbl at -1 and works out only the space
    // for the label from the available width; the second has the real label width and works out
    // the remaining positions and the menu's width.
    const bool in_popup = _ui_krn_in_popup(menu) == 1;
    // Only a menu whose items have some content reserves room for a check mark and an arrow. Both
    // are reserved even when no item uses them, so the columns stay the same when one later does.
    if (img > 0 || lbl > 0 || acc > 0 || casc > 0) {
        img = std::max(img, check_mark_size(menu, in_popup).width);
        result->check_height = check_item_height(menu);
        if (casc == 0) {
            const ui_size size = named_image_size("UI Menu Cascade sel image");
            if (size.width <= 0) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting size of image <%s> managing Menu <%s>",
                            "get_menu_width", "UI Menu Cascade sel image", path(menu));
                return -1;
            }
            casc = size.width;
        }
    }
    const margins frame = frame_margins(menu);
    const margins gutter = part_defined(menu, PART_MENU_GUTTER) ? part_margins(menu, PART_MENU_GUTTER) : margins{};
    const int32_t s2 = _ui_scale(ARROW_GAP);
    const int32_t s16 = _ui_scale(ACCELERATOR_GAP);
    const void* elements = nullptr;
    int32_t positions[6] = {};
    // The positions already stored are copied first, so each call keeps the entries that the other
    // one wrote.
    const int32_t held = array_of(menu, ATTR_MENU_POS, &elements);
    for (int32_t i = 0; i < std::min(held, 6); ++i)
        positions[i] = static_cast<const int32_t*>(elements)[i];
    // The label space is what remains after all else. With 200 available, frame margins of 2, no
    // gutter or item margin, gaps of 2 and 16, image 16, accelerator 40 and arrow 8, it is 200 - 4
    // - 8 - 16 - 2 - 16 - 40 - 8 = 106.
    if (available > 0)
        positions[3] = available - 2 * frame.right - (casc != 0 ? 4 : 3) * s2 - (acc != 0 ? s16 : 0) - gutter.right -
                       frame.left - gutter.left - img - acc - casc - m;
    // With item margin 4, no gutter, frame margins of 2, gaps of 2 and 16, image 16, label 60,
    // accelerator 40 and arrow 8, the image starts at 4, the label at 4 + 4 + 16 = 24, the
    // accelerator at 16 + 24 + 60 = 100, and the width is 158. Without an accelerator its gap of
    // 16 is left out of the width.
    if (lbl >= 0) {
        const int32_t x0 = gutter.left + m;
        const int32_t x2 = x0 + (lbl != 0 ? frame.right + s2 : 0) + gutter.right + img;
        result->width = (acc != 0 ? s16 : 0) + (casc != 0 ? 3 : 2) * s2 + x2 + frame.left + frame.right + lbl + acc +
                        casc;
        positions[0] = x0;
        positions[1] = img;
        positions[2] = x2;
        positions[4] = s16 + x2 + lbl;
    }
    positions[5] = 0;
    (void)_ui_attr_modify(menu, ATTR_MENU_POS, positions, 6);
    return 0;
}

// Clears the managed state and the geometry of the items before a popup is measured, so that
// values from the last posting are not taken for current ones. The menu's own sub-components are
// passed over.
int mark_unplaced(db_handle key, void* data)
{
    if (_ui_krn_is_sub_component(key) == 1)
        return 1;
    (void)data;
    for (int32_t attribute : {ATTR_MANAGED, ATTR_X, ATTR_Y, ATTR_WIDTH, ATTR_HEIGHT}) {
        if (holds(key, attribute))
            (void)_ui_attr_modify_int(key, attribute, attribute == ATTR_MANAGED ? 0 : NO_POSITION);
    }
    return 1;
}

int collect_command(db_handle, void* command, int32_t, void* data)
{
    static_cast<std::vector<void*>*>(data)->push_back(command);
    return 0;
}

int collect_tree_commands(db_handle key, void* data)
{
    (void)_ui_krn_for_each_command(key, collect_command, data);
    return 1;
}

// Lists the command pointers of the whole menu tree in walk order. Comparing two such lists shows
// commands added, removed or reordered, but not a command changed in place.
std::vector<void*> tree_commands(db_handle menu)
{
    std::vector<void*> commands;
    (void)_ui_krn_ascend_menu(menu, collect_tree_commands, &commands);
    return commands;
}

bool container_class(db_handle component)
{
    return _ui_krn_is_container_class(component) == 1;
}

struct gallery_search {
    bool found = false;
};

int find_gallery_item(db_handle key, void* data)
{
    auto* search = static_cast<gallery_search*>(data);
    if (_ui_krn_is_sub_component(key) == 1 || container_class(key))
        return 1;
    // An item whose class a MenuPane does not normally allow is what marks the menu as a gallery;
    // containers and sub-components do not count.
    if (_ui_krn_child_allowed(KRN_CLASS_MENU_PANE, _ui_krn_get_class_id(key)) == 1)
        return 1;
    search->found = true;
    return 1;
}

// A radio group takes one row for each visible name, or for each name when no visible ones are
// given. The result is at least 1, which lets callers divide by it.
int32_t item_rows(db_handle item)
{
    if (_ui_krn_get_class_id(item) != KRN_CLASS_RADIO_GROUP)
        return 1;
    const void* elements = nullptr;
    int32_t rows = array_of(item, ATTR_VISIBLE_NAMES, &elements);
    if (rows == 0)
        rows = array_of(item, ATTR_NAMES, &elements);
    return std::max(rows, 1);
}

// The number of row positions the list can move.
int32_t scroll_range(db_handle menu, int32_t page)
{
    // Adds the row counts of the items that take space and subtracts one page: twelve rows with a
    // page of 8 can move by 4. A list that fits gives 0.
    const void* elements = nullptr;
    const int32_t count = array_of(menu, ATTR_ITEM_HEIGHT, &elements);
    const auto* heights = static_cast<const int32_t*>(elements);
    int32_t rows = 0;
    for (int32_t i = 0; i < count; ++i)
        rows += (heights[i] & 0xFFFF) != 0 ? heights[i] >> 16 : 0;
    return std::max(rows - page, 0);
}

// Runs when the bar moves and is also called directly by menu_show_item. The menu's handle travels
// in the action's data, and the position is read from the bar, so the list follows what the bar
// really holds.
int scroll_changed(intptr_t data, intptr_t)
{
    const auto menu = static_cast<db_handle>(data);
    const db_handle bar = _ui_krn_get_sub_component(menu, SUB_SCROLL_BAR);
    if (bar == DB_HANDLE_ERROR)
        return 0;
    menu_scroll_to(menu, scrolling::vertical_position(bar));
    return 0;
}

void make_scroll_bar(db_handle menu, const ui_rect& content, int32_t t)
{
    // _ListItemHeight holds the height of an arrow row and is 0 when the menu uses a plain bar.
    // With arrows a page is a single row.
    const bool arrows = int_or(menu, ATTR_LIST_ITEM_HEIGHT, 0) > 0;
    const int32_t page = arrows ? 1 : int_or(menu, ATTR_VISIBLE_ROWS, 8);
    const int32_t range = scroll_range(menu, page);
    db_handle bar = _ui_krn_get_sub_component(menu, SUB_SCROLL_BAR);
    if (bar == DB_HANDLE_ERROR) {
        const void* elements = nullptr;
        const int32_t held = array_of(menu, ATTR_MENU_POS, &elements);
        const int32_t label_x = held > 2 ? static_cast<const int32_t*>(elements)[2] : 0;
        const char* style = text_or_null(menu, ATTR_STYLE);
        // The bar's scale is reversed: its minimum is range + page and its maximum 0, so for
        // twelve rows and a page of 8 it runs from 12 to 0. Positions therefore go through
        // vertical_value on the way in and vertical_position on the way out.
        const ui_attr_slot attributes[] = {
            ATTR_STYLE, reinterpret_cast<intptr_t>(style != nullptr ? style : ""), ATTR_STYLE_AWARE,
            int_or(menu, ATTR_STYLE_AWARE, 0), ATTR_ORIENTATION, 1, ATTR_LENGTH, 1, ATTR_MIN_INTEGER, range + page,
            ATTR_MAX_INTEGER, 0, ATTR_INTERVALS, range + page, ATTR_LINE_INTERVALS, 1, ATTR_PAGE_INTERVALS, page,
            ATTR_INTEGER, scrolling::vertical_value(0, page), ATTR_TRACKING, 1, ATTR_ALLOW_MOUSE_WHEEL, 1, ATTR_KEYBOARD_INPUT, 0,
            ATTR_ALWAYS_AVAILABLE, 1, ATTR_LIST_ITEM_HEIGHT, arrows ? t : 0, ATTR_AUTO_SENSITIVE, arrows ? 1 : 0,
            ATTR_LABEL_POS, arrows ? label_x : 0, 0};
        bar = _ui_krn_create_sub_component(menu, ".MenuPaneScrollBar", SCROLL_BAR_CLASS, 0xFFFF, SUB_SCROLL_BAR,
                                           attributes);
        if (bar == DB_HANDLE_ERROR)
            return;
        (void)_ui_krn_create_instance(bar);
        (void)_ui_krn_manage_sub_tree(bar);
        (void)_ui_krn_add_action(bar, UI_ACTION_UPDATE, scroll_changed, static_cast<intptr_t>(menu), 0);
    }
    // With arrows the bar covers the item area and one arrow row above and below it: an area at y
    // 22, 100 high, with rows of 20 gives a bar at 2, 140 high. The plain bar fills the strip that
    // content_rect leaves free to the right of the items.
    ui_rect place = {content.x, content.y - t, content.width, content.height + 2 * t};
    if (!arrows)
        place = {content.x + content.width, content.y, int_or(menu, ATTR_VERT_SCROLL_WIDTH, 0), content.height};
    (void)_ui_krn_resize(bar, &place);
}

// The column separator of a multi-column menu, placed at x.
void place_column_separator(db_handle menu, int32_t x, int32_t height)
{
    // Created on first use and only moved after that. Its width of 2 equals the gap that
    // menu_size_children leaves between columns.
    db_handle separator = _ui_krn_get_sub_component(menu, SUB_COLUMN_SEPARATOR);
    if (separator == DB_HANDLE_ERROR) {
        const char* style = text_or_null(menu, ATTR_STYLE);
        const ui_attr_slot attributes[] = {ATTR_STYLE, reinterpret_cast<intptr_t>(style != nullptr ? style : ""),
                                           ATTR_STYLE_AWARE, int_or(menu, ATTR_STYLE_AWARE, 0), ATTR_ORIENTATION, 1,
                                           0};
        separator = _ui_krn_create_sub_component(menu, ".MenuPaneSep0", KRN_CLASS_SEPARATOR, 0xFFFF,
                                                 SUB_COLUMN_SEPARATOR, attributes);
        if (separator == DB_HANDLE_ERROR)
            return;
        (void)_ui_krn_create_instance(separator);
        (void)_ui_krn_manage(separator);
    }
    const ui_rect place = {x, 0, 2, height};
    (void)_ui_krn_resize(separator, &place);
}

// Places the items from the measured heights and returns -1 on failure. Otherwise a positive
// result means there is something to show; menu_resize does not show a popup for 0.
int menu_size_children(db_handle menu, int32_t column, int32_t available)
{
    const ui_rect content = content_rect(menu);
    const bool scrolling = int_or(menu, ATTR_VERT_SCROLL, -1) >= 0;
    const bool columns = int_or(menu, ATTR_VISIBLE_LINES, 1) > 1;
    const void* elements = nullptr;
    const int32_t entries = array_of(menu, ATTR_ITEM_HEIGHT, &elements);
    const auto* heights = static_cast<const int32_t*>(elements);
    // Items are placed in the item area; their _X and _Y are in the menu's
    // own coordinates, where the menu's background lines up under them.
    const ui_point origin = {content.x, content.y};
    const bool gutter = part_defined(menu, PART_MENU_GUTTER);
    const void* positions = nullptr;
    const int32_t held = array_of(menu, ATTR_MENU_POS, &positions);
    const int32_t label_x = held > 2 ? static_cast<const int32_t*>(positions)[2] : 0;
    std::vector<db_handle> children(static_cast<size_t>(child_count(menu)));
    (void)child_list(menu, children.data(), static_cast<int32_t>(children.size()));
    // The first child is left out of the sum, because a Layout in that place takes the height that
    // the others leave.
    int32_t others = 0;
    for (int32_t i = 1; i < std::min<int32_t>(entries, static_cast<int32_t>(children.size())); ++i)
        others += item_visible(children[i]) ? heights[i] & 0xFFFF : 0;
    int32_t x = 0;
    int32_t y = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(children.size()); ++i) {
        const db_handle child = children[i];
        if (menu_own_part(child))
            continue;
        // Hidden items are unmanaged here, so an item that was visible at the last posting does
        // not stay on screen.
        if (!item_visible(child)) {
            (void)_ui_krn_unmanage(child);
            continue;
        }
        if (i >= entries)
            continue;
        int32_t height = heights[i] & 0xFFFF;
        // With 300 available and 80 used by the other items, a leading Layout gets 220, or its own
        // height if that is larger.
        if (i == 0 && _ui_krn_get_class_id(child) == KRN_CLASS_LAYOUT) {
            // A new column starts when the item would pass the bottom. The test for y > 0 keeps an
            // item taller than the area from leaving an empty column in front of it. With columns
            // of 100 the second starts at 102, after the separator.
            height = std::max(height, available - others);
        } else if (columns && y + height > content.height && y > 0) {
            x += column;
            y = 0;
            place_column_separator(menu, x + content.x, content.height);
            x += 2;
        }
        ui_rect place = {x, y, column, height};
        // Beside a gutter a separator begins 4 pixels before the labels and gives up the same
        // amount of width, so its right end stays in place: with labels at 28 it moves right by 24
        // and is 24 narrower.
        if (_ui_krn_get_class_id(child) == KRN_CLASS_SEPARATOR && gutter) {
            place.x += label_x - 4;
            place.width += 4 - label_x;
        }
        // Items below the visible area of a scrolling menu are parked wholly above the menu
        // instead, the same place that menu_scroll_to uses for items out of view.
        if (scrolling && y >= content.height)
            place.y = -height - content.y;
        // The resize gets the place in item-area coordinates. _X and _Y are written after it with
        // the area's origin added, since hit testing and drawing read them in the menu's
        // coordinates.
        if (_ui_krn_resize(child, &place) == -1)
            return -1;
        (void)_ui_attr_modify_int(child, ATTR_X, place.x + origin.x);
        (void)_ui_attr_modify_int(child, ATTR_Y, place.y + origin.y);
        y += height;
    }
    if (!scrolling)
        return y;
    make_scroll_bar(menu, content, int_or(menu, ATTR_LIST_ITEM_HEIGHT, 0) > 0 ? int_or(menu, ATTR_LIST_ITEM_HEIGHT, 0)
                                                                             : 0);
    // At least 1, so that a scrolling menu without a top margin is not taken by menu_resize for
    // one with nothing to show.
    return std::max(content.y, 1);
}

// Whether every item has its entry in _ItemHeight: the items of a menu
// that its parent places without having managed it are not measured yet.
bool measured(db_handle menu)
{
    const void* elements = nullptr;
    return child_count(menu) == 0 || array_of(menu, ATTR_ITEM_HEIGHT, &elements) > 0;
}

// An embedded menu that its parent places before it has been managed (a
// Layout names its menus without managing them) is measured first, with
// its items managed; once placed it tells the parent its size.
void measure_embedded(db_handle menu)
{
    ui_size size{};
    ui_size minimum{};
    (void)menu_get_component_size(menu, &size, &minimum, true, true);
    (void)_ui_krn_set_initial_size(menu, size.width, size.height);
    (void)_ui_krn_set_min_size(menu, minimum.width, minimum.height);
}

} // namespace


// Opens a batch of command updates with the default palette switched off, and returns true only to
// the caller that opened it. That result has to be handed to end_command_batch, so that a nested
// measuring, which gets false, does not end the outer batch.
bool begin_command_batch()
{
    if (s_command_batch)
        return false;
    s_saved_palette = _uicmd_get_default_palette();
    _uicmd_set_default_palette(nullptr);
    s_command_batch = true;
    return true;
}

void end_command_batch(bool started)
{
    if (!started)
        return;
    (void)_uicmd_command_one_component_update_end();
    _uicmd_set_default_palette(s_saved_palette);
    s_saved_palette = nullptr;
    s_command_batch = false;
}

// An undecorated menu draws no frame, so its items begin at the very edge.
margins frame_margins(db_handle menu)
{
    if (!flag(menu, ATTR_DECORATED))
        return {0, 0, 0, 0};
    return part_margins(menu, PART_MENU);
}

// The area for the items in the menu's coordinates: the size less the frame, one arrow row at the
// top and bottom, and the scroll bar's strip. A 200 by 300 menu with margins of 2 and arrow rows
// of 20 has its area at 2, 22 with size 196 by 256.
ui_rect content_rect(db_handle menu)
{
    const margins frame = frame_margins(menu);
    ui_rect rect = {frame.left, frame.top, int_or(menu, ATTR_WIDTH, 0) - frame.left - frame.right,
                    int_or(menu, ATTR_HEIGHT, 0) - frame.top - frame.bottom};
    if (const int32_t t = int_or(menu, ATTR_LIST_ITEM_HEIGHT, 0); t > 0) {
        rect.y += t;
        rect.height -= 2 * t;
    }
    rect.width -= int_or(menu, ATTR_VERT_SCROLL_WIDTH, 0);
    // A size that is not set yet, or is smaller than the frame, would give negative values; they
    // become 0.
    rect.width = std::max(rect.width, 0);
    rect.height = std::max(rect.height, 0);
    return rect;
}

// Measures the menu and stores what placing, hit testing and drawing need: column positions, item
// heights, column count and width, and the scrolling state. With update the items' commands are
// refreshed first, and with manage the items are managed. An item that fails is reported and makes
// the result -1, but measuring goes on and the sizes are still written.
int menu_get_component_size(db_handle menu, ui_size* size_out, ui_size* minimum_out, bool update, bool manage)
{
    static const char* const caller = "menu_get_component_size";
    int result = 0;
    const bool is_embedded = embedded(menu);
    int32_t revision = int_or(menu, ATTR_COMMAND_REVNUM, -1);
    // Wrapping into columns and a scroll bar exclude each other, and the scroll bar setting wins.
    bool wrap = flag(menu, ATTR_WRAP) && !flag(menu, ATTR_SCROLL_BARS_WHEN_NEEDED);
    // Only a popup fetches a new command revision. An embedded menu keeps its stored one, so its
    // revision counts as changed only when none is stored.
    if (!is_embedded) {
        if (manage)
            (void)_ui_krn_ascend_menu(menu, mark_unplaced, nullptr);
        revision = _ui_command_update_revnum();
        if (update) {
            (void)_ui_attr_modify_int(menu, ATTR_CHANGED, 0);
            // For a popup the caller's request is narrowed: commands are refreshed only if the
            // menu asks for that on opening.
            update = flag(menu, ATTR_CMD_UPDATE_ON_OPEN);
        }
    }
    const int32_t stored = int_or(menu, ATTR_COMMAND_REVNUM, -1);
    const bool revision_changed = stored == -1 || revision != stored;
    const bool popup_set = _ui_krn_action_is_set(menu, UI_ACTION_POPUP) == 1;
    const margins frame = frame_margins(menu);
    // Sizes already held are returned when the command revision is the same. A popup action rules
    // this out, because it can change the items each time the menu opens.
    if (!revision_changed && !popup_set && int_or(menu, ATTR_WIDTH, -1) >= 0 && int_or(menu, ATTR_HEIGHT, -1) >= 0) {
        if (size_out != nullptr)
            *size_out = {int_or(menu, ATTR_WIDTH, 0), int_or(menu, ATTR_HEIGHT, 0)};
        if (minimum_out != nullptr)
            *minimum_out = {int_or(menu, ATTR_MIN_WIDTH, 0), int_or(menu, ATTR_MIN_HEIGHT, 0)};
        return 0;
    }
    if (update && popup_set) {
        // The command lists before and after the popup action are compared, so that _Changed tells
        // whether the action altered the menu.
        const std::vector<void*> before = tree_commands(menu);
        if (_ui_krn_process_action(menu, UI_ACTION_POPUP) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error processing UI_POPUP_ACTION action for Menu <%s>", caller,
                        path(menu));
            result = -1;
        }
        if (tree_commands(menu) != before)
            (void)_ui_attr_modify_int(menu, ATTR_CHANGED, 1);
    }
    // Read after the popup action, which may have added or removed items.
    std::vector<db_handle> children(static_cast<size_t>(child_count(menu)));
    (void)child_list(menu, children.data(), static_cast<int32_t>(children.size()));
    // A menu measured while another batch is open gets false here, and the matching end call below
    // then does nothing.
    const bool batch = update && begin_command_batch();
    if (!flag(menu, ATTR_GALLERY_EVENT_HANDLING)) {
        gallery_search search;
        (void)_ui_krn_ascend_menu(menu, find_gallery_item, &search);
        if (search.found)
            (void)_ui_attr_modify_int(menu, ATTR_GALLERY_EVENT_HANDLING, 1);
    }
    const bool in_popup = _ui_krn_in_popup(menu) == 1;
    item_widths widest;
    // A menu that goes by the command revision skips its items when the revision is unchanged;
    // other menus refresh them on each update.
    const bool update_items = update && (!flag(menu, ATTR_USE_CMD_REVNUM) || revision_changed);
    for (const db_handle child : children) {
        if (menu_own_part(child))
            continue;
        if (!is_managed(child) && !is_realized(child) && _ui_krn_create_instance(child) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error initializing child <%s> of menu <%s>", caller, path(child),
                        path(menu));
            result = -1;
        }
        if (update_items && _ui_krn_update_commands(child) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error updating commands associated with component <%s> in menu <%s>",
                        caller, path(child), path(menu));
            result = -1;
        }
        // Visibility is tested after the commands were updated, so the item's current state
        // counts.
        if (!item_visible(child))
            continue;
        // The first pass collects every width but the label's, which is left to the second pass,
        // once the items are managed.
        item_widths widths;
        menu_item_widths(child, &widths, in_popup);
        widest.image = std::max(widest.image, widths.image);
        widest.accelerator = std::max(widest.accelerator, widths.accelerator);
        widest.cascade = std::max(widest.cascade, widths.cascade);
        widest.margin = std::max(widest.margin, widths.margin);
    }
    menu_width_result measured;
    // Stores the label space for the ideal width before the second pass manages the items and
    // reads their heights.
    if (get_menu_width(menu, int_or(menu, ATTR_IDEAL_WIDTH, -1), widest.image, -1, widest.accelerator, widest.cascade,
                       widest.margin, &measured) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting width of menu <%s>", caller, path(menu));
        result = -1;
    }
    // Second pass: manage, sensitivity, heights and widths.
    const auto count = static_cast<int32_t>(children.size());
    // Three arrays parallel to children. A row count of 0 means that the child takes no space, and
    // it stays 0 for children the loop passes over.
    std::vector<int32_t> heights(static_cast<size_t>(count), 0);
    std::vector<int32_t> rows(static_cast<size_t>(count), 0);
    std::vector<char> standard(static_cast<size_t>(count), 0);
    int32_t tallest_row = 0;
    int32_t widest_width = 0;
    int32_t widest_min = 0;
    bool sensitive_item = false;
    // A separator gets its row only when an item follows it, and only if an item came before it.
    // Of the sequence separator, A, separator, separator, B, separator just the fourth entry is
    // kept, so no line stands at either end or next to another.
    int32_t pending = -1;
    bool seen_item = false;
    for (int32_t i = 0; i < count; ++i) {
        const db_handle child = children[i];
        if (menu_own_part(child))
            continue;
        if (manage && (container_class(child) ? _ui_krn_manage_sub_tree(child) : _ui_krn_manage(child)) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error managing child <%s> of menu <%s>", caller, path(child),
                        path(menu));
            result = -1;
        }
        if (!item_visible(child))
            continue;
        // Read after managing, since that is when the item has its current height.
        const int32_t height = std::max(int_or(child, ATTR_HEIGHT, 0), 0);
        if (_ui_krn_get_class_id(child) == KRN_CLASS_SEPARATOR) {
            if (seen_item)
                pending = i;
            heights[i] = height;
            rows[i] = 0;
            continue;
        }
        if (pending >= 0) {
            rows[pending] = 1;
            pending = -1;
        }
        seen_item = true;
        if (holds(child, ATTR_SENSITIVE) && flag(child, ATTR_SENSITIVE))
            sensitive_item = true;
        item_widths widths;
        menu_item_widths(child, &widths, in_popup);
        widest.label = std::max(widest.label, widths.label);
        rows[i] = item_rows(child);
        heights[i] = height;
        // Items use the standard height unless they say otherwise. Their height is compared per
        // row, so a three-row group 60 high counts as 20.
        if (!holds(child, ATTR_USE_STANDARD_HEIGHT) || flag(child, ATTR_USE_STANDARD_HEIGHT)) {
            standard[i] = 1;
            tallest_row = std::max(tallest_row, height / rows[i]);
        }
        widest_width = std::max(widest_width, int_or(child, ATTR_WIDTH, 0));
        widest_min = std::max(widest_min, int_or(child, ATTR_MIN_WIDTH, 0));
    }
    end_command_batch(batch);
    // The revision is recorded only when the commands were really brought up to date; otherwise a
    // later call would wrongly return the old sizes.
    if (update) {
        (void)_ui_attr_modify_int(menu, ATTR_COMMAND_REVNUM, revision);
        (void)_ui_attr_modify_int(menu, ATTR_MENU_COMMAND_REVNUM, revision);
    }
    if (get_menu_width(menu, -1, widest.image, widest.label, widest.accelerator, widest.cascade, widest.margin,
                       &measured) == -1)
        result = -1;
    // The common row height is the taller of a check button and the tallest standard row, so that
    // items with and without a mark have equal rows.
    const int32_t t = std::max(measured.check_height, tallest_row);
    const int32_t limit = wrap ? int_or(menu, ATTR_MAX_HEIGHT, 0) - frame.top - frame.bottom : 0;
    std::vector<int32_t> entries(static_cast<size_t>(count), 0);
    int32_t columns = 1;
    int32_t column_height = 0;
    int32_t tallest_column = 0;
    int32_t min_height = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (rows[i] == 0 || !item_visible(children[i]))
            continue;
        // With a common row of 20 a standard three-row group becomes 60, whatever height it
        // reported. Other items keep their own.
        const int32_t height = standard[i] != 0 ? t * rows[i] : heights[i];
        // A column breaks only after it holds something. With a limit of 100, five items of 30
        // give three in the first column and two in the second, and the tallest column is 90.
        if (wrap && limit > 0 && column_height > 0 && column_height + height > limit) {
            ++columns;
            column_height = 0;
        }
        column_height += height;
        tallest_column = std::max(tallest_column, column_height);
        // The row count goes into the high half and the height into the low half, the form that
        // hit testing and scrolling take apart again. The height has to fit in 16 bits.
        entries[i] = (rows[i] << 16) | (height & 0xFFFF);
        min_height += standard[i] != 0 ? t * rows[i] : int_or(children[i], ATTR_MIN_HEIGHT, heights[i]);
    }
    (void)_ui_attr_modify_int(menu, ATTR_VISIBLE_LINES, columns);
    int32_t content_height = tallest_column;
    ui_size size{0, 0};
    ui_size minimum{0, 0};
    if (content_height > 0) {
        int32_t bar_width = 0;
        int32_t arrow_height = 0;
        bool scrolling = false;
        // The scroll bar comes in when the items need more than _VisibleRows common rows: twelve
        // rows of 20 make 240, which eight visible rows cut to 160. Failing that, a popup that
        // does not wrap and is higher than its _MaxHeight is cut to it and gets arrow rows
        // instead.
        if (flag(menu, ATTR_SCROLL_BARS_WHEN_NEEDED) && t > 0 && t * int_or(menu, ATTR_VISIBLE_ROWS, 8) < content_height) {
            content_height = t * int_or(menu, ATTR_VISIBLE_ROWS, 8);
            bar_width = _ui_get_scrollbar_width();
            scrolling = true;
        } else if (!wrap && !is_embedded && int_or(menu, ATTR_MAX_HEIGHT, 0) > 0 &&
                   int_or(menu, ATTR_MAX_HEIGHT, 0) < content_height) {
            content_height = int_or(menu, ATTR_MAX_HEIGHT, 0);
            arrow_height = t;
            scrolling = true;
        }
        (void)_ui_attr_modify_int(menu, ATTR_MENU_SENSITIVE, sensitive_item ? 1 : 0);
        (void)_ui_attr_modify(menu, ATTR_ITEM_HEIGHT, entries.data(), count);
        (void)_ui_attr_modify_int(menu, ATTR_VERT_SCROLL_WIDTH, bar_width);
        (void)_ui_attr_modify_int(menu, ATTR_LIST_ITEM_HEIGHT, arrow_height);
        (void)_ui_attr_modify_int(menu, ATTR_VERT_SCROLL, scrolling ? 0 : -1);
        (void)_ui_attr_modify_int(menu, ATTR_ALLOW_MOUSE_WHEEL, scrolling ? 1 : 0);
        int32_t q = std::max(measured.width, widest_width);
        // Each column adds its width and the separator's 2, less one separator at the end: two
        // columns of 100 with margins of 2 and no bar give 2 + 204 + 2 - 2 = 206.
        size.width = bar_width + frame.left + columns * (q + 2) + frame.right - 2;
        minimum.width = columns * (std::max(measured.width, widest_min) + 2) + frame.left + frame.right + bar_width - 2;
        const int32_t ideal = int_or(menu, ATTR_IDEAL_WIDTH, -1);
        // Spreads a wider ideal width over the columns. For an ideal of 300, two columns and
        // margins of 2 each column becomes (300 - 4 - 4 + 2) / 2 = 147, and the total is 300
        // again. Pixels lost in the division are made up by the maximum taken further down.
        if (ideal > 0 && size.width < ideal) {
            q = (ideal - 2 * columns - frame.left - frame.right - bar_width + 2) / columns;
            size.width = bar_width + frame.left + columns * (q + 2) + frame.right - 2;
        }
        (void)_ui_attr_modify_int(menu, ATTR_MAX_WIDTH, q);
        size.height = content_height + frame.top + frame.bottom;
        // A single column can shrink to the sum of its items' minimum heights. With several
        // columns a lower menu would break the items differently, so the measured height is also
        // the minimum.
        minimum.height = columns == 1 ? min_height + frame.top + frame.bottom : size.height;
    } else {
        // A menu with nothing to show still stores its entries, all 0, so later hit tests and
        // placements do not work with heights from an earlier measuring.
        uimsg_info(UIMSG_APPLICATION, "No visible children found in menu <%s>. Cannot post menu.", path(menu));
        (void)_ui_attr_modify_int(menu, ATTR_MENU_SENSITIVE, 0);
        (void)_ui_attr_modify(menu, ATTR_ITEM_HEIGHT, entries.data(), count);
    }
    (void)_ui_attr_modify_int(menu, ATTR_SHOWN, size.width >= 1 && size.height >= 1 ? 1 : 0);
    // An ideal size that is not set counts as -1 and has no effect here.
    size.width = std::max(static_cast<int32_t>(int_or(menu, ATTR_IDEAL_WIDTH, -1)), size.width);
    size.height = std::max(static_cast<int32_t>(int_or(menu, ATTR_IDEAL_HEIGHT, -1)), size.height);
    if (size_out != nullptr)
        *size_out = size;
    if (minimum_out != nullptr)
        *minimum_out = minimum;
    const void* elements = nullptr;
    // The anchor numbers the popup's points in rows of three from the top left. A 100 by 80 menu
    // at point 400, 300 is placed at 350, 260 for anchor 5 and at 300, 220 for anchor 9; anchor 1
    // leaves the point as it is. This needs the final size and so comes last.
    if (array_of(menu, ATTR_MENU_POSITION, &elements) >= 3) {
        const auto* point = static_cast<const int32_t*>(elements);
        int32_t x = point[0];
        int32_t y = point[1];
        const int32_t anchor = point[2];
        if (anchor == 2 || anchor == 5 || anchor == 8)
            x -= size.width / 2;
        else if (anchor == 3 || anchor == 6 || anchor == 9)
            x -= size.width;
        if (anchor >= 4 && anchor <= 6)
            y -= size.height / 2;
        else if (anchor >= 7 && anchor <= 9)
            y -= size.height;
        (void)_ui_attr_modify_int(menu, ATTR_X, x);
        (void)_ui_attr_modify_int(menu, ATTR_Y, y);
    }
    return result;
}

int menu_get_size(db_handle menu, ui_size* natural, ui_size* minimum)
{
    return menu_get_component_size(menu, natural, minimum, true, true);
}

// Gives the menu its rectangle, places the items and shows the window. With redraw switched off or
// no rectangle it does nothing and returns 0; a failure returns -1.
int menu_resize(db_handle menu, const ui_rect* given, bool show)
{
    static const char* const caller = "menu_resize";
    if (!flag(menu, ATTR_REDRAW) || given == nullptr)
        return 0;
    const bool is_embedded = embedded(menu);
    const bool unmeasured = is_embedded && !measured(menu);
    ui_rect place = *given;
    if (unmeasured) {
        // Placed before it was measured, the menu takes the size it found
        // where the parent gave it none.
        measure_embedded(menu);
        if (place.width < 0)
            place.width = int_or(menu, ATTR_WIDTH, 0);
        if (place.height < 0)
            place.height = int_or(menu, ATTR_HEIGHT, 0);
    }
    const ui_rect* rectangle = &place;
    const margins frame = frame_margins(menu);
    // An embedded menu has a single column as wide as its frame allows. A popup takes the column
    // width measured into _MaxWidth, held to the work area of the monitor its rectangle lies on.
    int32_t column = rectangle->width - frame.left - frame.right;
    if (!is_embedded) {
        ui_rect work{};
        (void)_ui_monitor_of_component(DB_HANDLE_ERROR, rectangle, nullptr, &work, nullptr, nullptr);
        column = std::min(int_or(menu, ATTR_MAX_WIDTH, 0), work.width - frame.left - frame.right);
    }
    if (realize(menu, caller) == -1)
        return -1;
    (void)_ui_attr_modify_int(menu, ATTR_WIDTH, rectangle->width);
    (void)_ui_attr_modify_int(menu, ATTR_HEIGHT, rectangle->height);
    if (child_count(menu) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Error counting children of MenuPane: %s", caller, path(menu));
        return -1;
    }
    const int placed = menu_size_children(menu, column, rectangle->height - frame.top - frame.bottom);
    if (placed == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to set the size of children for MenuPane: %s", caller, path(menu));
        return -1;
    }
    // A popup whose items take no height is not shown, though its rectangle is still recorded
    // below. An embedded menu goes on regardless, because its parent has already given it the
    // space.
    if (placed > 0 || is_embedded) {
        (void)_ui_help_notify(menu, HELP_LEAVE);
        reset_rectangle(menu);
        // Read before the flags are set below. Only the first showing puts a popup on the stack of
        // active menus and plays the sound; a later resize does neither.
        const bool was_managed = flag(menu, ATTR_MENU_MANAGED);
        if (!was_managed && !is_embedded)
            (void)_ui_push_active_menu(menu);
        void* parts = ptr_or_null(menu, ATTR_CLASS_PARTS);
        if (parts != nullptr && menu_platform().show != nullptr) {
            const ui_rect content = content_rect(menu);
            // On failure the menu is not marked managed, so the next successful call still counts
            // as its first showing.
            if (menu_platform().show(menu, parts, rectangle, &content, show ? 1 : 0) == -1) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to resize menu - %s", caller, path(menu));
                (void)_ui_attr_modify_int(menu, ATTR_RESIZED, 1);
                return -1;
            }
        }
        if (!was_managed) {
            if (!is_embedded)
                (void)_ui_play_sound(1);
            (void)_ui_attr_modify_int(menu, ATTR_MANAGED, 1);
            (void)_ui_attr_modify_int(menu, ATTR_MENU_MANAGED, 1);
        }
    }
    (void)_ui_attr_modify_int(menu, ATTR_X, rectangle->x);
    (void)_ui_attr_modify_int(menu, ATTR_Y, rectangle->y);
    (void)_ui_attr_modify_int(menu, ATTR_RESIZED, 1);
    // The parent is told only when this call did the measuring, since in other cases it knew the
    // size when it placed the menu.
    if (unmeasured && measured(menu))
        (void)_ui_krn_child_resized_notify(menu);
    return 0;
}

int menu_resize_method(db_handle menu, const ui_rect* rectangle)
{
    // A missing rectangle is an error here, whereas menu_resize itself treats it as nothing to do.
    if (rectangle == nullptr)
        return -1;
    const ui_rect copy = *rectangle;
    return menu_resize(menu, &copy, false);
}

// Shows the list from the given row on. Items are walked in order with p as the rows still to pass
// over and sum as the height already filled; anything above or below the visible part is parked
// above the menu.
void menu_scroll_to(db_handle menu, int32_t position)
{
    (void)_ui_attr_modify_int(menu, ATTR_VERT_SCROLL, position);
    const ui_rect content = content_rect(menu);
    const void* elements = nullptr;
    const int32_t entries = array_of(menu, ATTR_ITEM_HEIGHT, &elements);
    // Copied because the loop moves items and writes attributes while it still needs the heights.
    std::vector<int32_t> heights(static_cast<const int32_t*>(elements),
                                 static_cast<const int32_t*>(elements) + entries);
    int32_t p = position;
    int32_t sum = 0;
    int32_t index = 0;
    for (db_handle child = db_first_subkey(menu); child != DB_HANDLE_ERROR && index < entries;
         child = db_next_subkey(menu, child), ++index) {
        const int32_t height = heights[index] & 0xFFFF;
        const int32_t rows = heights[index] >> 16;
        if (height == 0 || menu_own_part(child))
            continue;
        ui_point place = {0, -height - content.y};
        // With position 2 and one-row items of 20, the first two are parked, the third lands at 0
        // and the fourth at 20. An item that is only partly passed begins above the area: a
        // three-row group of 60 with one row passed goes to -20 and fills 40.
        if (p < rows && sum < content.height) {
            const int32_t row_height = rows > 0 ? height / rows : height;
            place.y = sum - (p > 0 ? p * row_height : 0);
            sum += height - (p > 0 ? p * row_height : 0);
        }
        p -= rows;
        // The item keeps its _X. The reposition takes item-area coordinates, while _Y is stored in
        // the menu's.
        place.x = int_or(child, ATTR_X, content.x) - content.x;
        (void)_ui_krn_reposition(child, &place);
        (void)_ui_attr_modify_int(child, ATTR_Y, place.y + content.y);
    }
}

// Scrolls just far enough to bring the item into view and does nothing in a menu that does not
// scroll. The index counts all children, as it does in menu_keypress.
int menu_show_item(db_handle menu, db_handle item, int32_t index)
{
    const int32_t first = int_or(menu, ATTR_VERT_SCROLL, -1);
    if (first < 0)
        return 0;
    const void* elements = nullptr;
    const int32_t entries = array_of(menu, ATTR_ITEM_HEIGHT, &elements);
    const auto* heights = static_cast<const int32_t*>(elements);
    int32_t row = 0;
    for (int32_t i = 0; i < std::min(index, entries); ++i)
        row += (heights[i] & 0xFFFF) != 0 ? heights[i] >> 16 : 0;
    // For a radio group the row that matters is its selected one, not the top of the group.
    if (item != DB_HANDLE_ERROR && _ui_krn_get_class_id(item) == KRN_CLASS_RADIO_GROUP)
        row += std::max(int_or(item, ATTR_MENU_SELECTION, 0), 0);
    const bool arrows = int_or(menu, ATTR_LIST_ITEM_HEIGHT, 0) > 0;
    const int32_t t = arrows ? int_or(menu, ATTR_LIST_ITEM_HEIGHT, 1) : 0;
    // With arrows the number of visible rows follows from the item area and the row height, and is
    // at least 1; with a bar it is the set number of rows.
    int32_t visible = arrows ? std::max(content_rect(menu).height / std::max(t, 1), 1)
                             : int_or(menu, ATTR_VISIBLE_ROWS, 8);
    // A row above the view becomes the first one, and a row below it becomes the last: with first
    // 0, eight rows visible and row 9 wanted, the position is 9 - 8 + 1 = 2.
    int32_t position = first;
    if (row < first)
        position = row;
    else if (row >= first + visible)
        position = row - visible + 1;
    if (position == first)
        return 0;
    // With a bar the new position is set on it and read back through scroll_changed, so the bar
    // and the list cannot disagree. Without one the list is scrolled directly.
    const db_handle bar = _ui_krn_get_sub_component(menu, SUB_SCROLL_BAR);
    if (bar == DB_HANDLE_ERROR) {
        menu_scroll_to(menu, position);
        return 0;
    }
    (void)_ui_attr_modify_int(bar, ATTR_INTEGER, scrolling::vertical_value(position, int_or(bar, ATTR_PAGE_INTERVALS, 0)));
    return scroll_changed(static_cast<intptr_t>(menu), 0);
}

// Draws the menu's background, both for the menu itself and for a child that lets it show through.
// The offset says where the menu's origin lies on the surface, which keeps the pattern aligned
// whoever asks. The two unnamed parameters are not used.
int menu_parent_draw_background(db_handle menu, db_handle, const ui_rect* area, const ui_rect*,
                                const ui_point* offset, ui_gfx* gfx)
{
    if (gfx == nullptr)
        return 0;
    const ui_point origin = offset != nullptr ? *offset : ui_point{0, 0};
    const int32_t style = style_of(menu);
    const ui_rect whole = {origin.x, origin.y, int_or(menu, ATTR_WIDTH, 0), int_or(menu, ATTR_HEIGHT, 0)};
    const int32_t state = flag(menu, ATTR_OVERLAY_PLANE) ? STATE_OVERLAY : 0;
    const bool body = _ui_style_part_defined(style, PART_MENU_BODY, 0) != 0;
    // The menu's own background is left out when an opaque body part covers the items, which
    // avoids painting the same area twice.
    if (!body || _ui_style_part_is_opaque(style, PART_MENU_BODY, 0) == 0)
        (void)_ui_style_draw_background(gfx, style, PART_MENU, state, &whole, area, nullptr);
    ui_rect content = content_rect(menu);
    content.x += origin.x;
    content.y += origin.y;
    const int32_t columns = std::max(int_or(menu, ATTR_VISIBLE_LINES, 1), 1);
    // _MaxWidth holds the width of one column, and each further column starts that width plus the
    // separator's 2 pixels later. A single column uses the whole item area instead, which may be
    // wider.
    const int32_t column = int_or(menu, ATTR_MAX_WIDTH, content.width);
    if (body) {
        ui_rect piece = content;
        piece.width = columns > 1 ? column : content.width;
        for (int32_t i = 0; i < columns; ++i, piece.x += column + 2)
            (void)_ui_style_draw_background(gfx, style, PART_MENU_BODY, 0, &piece, area, nullptr);
    }
    if (_ui_style_part_defined(style, PART_MENU_GUTTER, 0) != 0) {
        const void* elements = nullptr;
        const int32_t held = array_of(menu, ATTR_MENU_POS, &elements);
        const int32_t label_x = held > 2 ? static_cast<const int32_t*>(elements)[2] : 0;
        // The gutter ends 4 pixels before the labels, the place where menu_size_children starts
        // its separators. With labels at 4 or less nothing is drawn.
        ui_rect gutter = {content.x, content.y, label_x - 4, content.height};
        for (int32_t i = 0; i < columns && gutter.width > 0; ++i, gutter.x += column + 2)
            (void)_ui_style_draw_background(gfx, style, PART_MENU_GUTTER, 0, &gutter, area, nullptr);
    }
    return 0;
}

// Paints from back to front: the frame, then the body and gutter, then the children. Drawing the
// children earlier would let the background cover them.
int menu_draw_foreground(db_handle menu, ui_gfx* gfx, const ui_rect* area)
{
    if (gfx == nullptr || area == nullptr)
        return 0;
    if (flag(menu, ATTR_DECORATED)) {
        const ui_rect content = content_rect(menu);
        const ui_rect inner = {area->x + content.x, area->y + content.y, content.width, content.height};
        (void)_ui_style_draw_background_alt(gfx, style_of(menu), PART_MENU,
                                            flag(menu, ATTR_OVERLAY_PLANE) ? STATE_OVERLAY : 0, area, nullptr, &inner);
    }
    const ui_point origin = {area->x, area->y};
    (void)menu_parent_draw_background(menu, DB_HANDLE_ERROR, area, nullptr, &origin, gfx);
    // The menu's own visible parts, such as the scroll bar, are drawn here along with the items.
    // Each place is the child's _X and _Y moved by the area's corner, so the menu can be drawn at
    // any spot of the surface.
    for (db_handle child = db_first_subkey(menu); child != DB_HANDLE_ERROR; child = db_next_subkey(menu, child)) {
        if (!item_visible(child) || !is_managed(child))
            continue;
        const ui_rect place = {area->x + int_or(child, ATTR_X, 0), area->y + int_or(child, ATTR_Y, 0),
                               int_or(child, ATTR_WIDTH, 0), int_or(child, ATTR_HEIGHT, 0)};
        (void)_ui_krn_draw_foreground(child, &place, gfx);
    }
    return 0;
}

} // namespace menu
