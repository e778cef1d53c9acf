// This module implements the Tree's record and its columns: the circular
// list whose first real entry is the tree column "Default", creation,
// modification, inquiry, deletion and ordering, and the width rules that
// keep each column's characters, pixels and the total width in step.
#include <cstdarg>
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/trees/internal/tree_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace tree {

// Formats printf-style arguments through a va_list and passes them on as an error message. It only
// emits the text, so callers return their own failure value afterwards.
void report(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    (void)uimsg_verror(UIMSG_UI_INTERNAL, format, args);
    va_end(args);
}

void inform(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    uimsg_vinfo(UIMSG_UI_INTERNAL, format, args);
    va_end(args);
}

namespace {

// Returns a column that is not yet in any list, or null when either allocation fails; a failed
// name copy releases the half-built record first. Fields not set here, such as title, pixels and
// the links, keep what getmem_null left in them.
TreeColumn* new_column(const char* name)
{
    auto* column = static_cast<TreeColumn*>(getmem_null(sizeof(TreeColumn)));
    if (column == nullptr)
        return nullptr;
    column->name = cstr_dup(name);
    if (column->name == nullptr) {
        freemem(column);
        return nullptr;
    }
    // These are starting values. For an attribute column, _ui_tree_col_create then replaces chars,
    // justify and the resizable flag with those of the tree column.
    column->chars = 10;
    column->justify = 2;
    column->foreground = column->background = -1;
    column->popup_menu = column->child_menu = static_cast<db_handle>(DB_HANDLE_ERROR);
    column->flags = COLUMN_VISIBLE | COLUMN_RESIZABLE;
    return column;
}

// The column owns its name and title, so both go with it. It must already be unlinked, because its
// neighbours' links are not touched here.
void free_column(TreeColumn* column)
{
    freemem(column->name);
    freemem(column->title);
    freemem(column);
}

// Every column without COLUMN_TREE counts as an attribute column, and only those contribute to
// total_width.
bool is_attribute_column(const TreeColumn* column)
{
    return (column->flags & COLUMN_TREE) == 0;
}

bool visible(const TreeColumn* column)
{
    return (column->flags & COLUMN_VISIBLE) != 0;
}

// The old title is released before the new one is copied, so the argument must not point at the
// column's own title. A null title leaves the column without one.
void replace_title(TreeColumn* column, const char16_t* title)
{
    freemem_and_null(&column->title);
    if (title != nullptr)
        column->title = wcstr_dup(title);
}

// Chooses the list position from the mask. With CDESC_BEFORE the column goes ahead of the named
// relative, or to the end if there is none; with CDESC_RELATIVE alone it goes behind the relative,
// or directly behind the tree column if the name is unknown. With neither it is appended.
void place_new_column(uiTreeData* data, TreeColumn* column, const TreeColumnDesc* desc)
{
    TreeColumn* relative = (desc->mask & CDESC_RELATIVE) != 0 ? find_column(data, desc->relative) : nullptr;
    if ((desc->mask & CDESC_BEFORE) != 0) {
        // Nothing may stand ahead of the tree column, so a request to go before it becomes an
        // insertion right after it.
        if (relative == nullptr)
            (void)ui_tree_col_insert_end(data, column);
        else if ((relative->flags & COLUMN_TREE) != 0)
            insert_after(relative, column);
        else
            insert_before(relative, column);
    } else if ((desc->mask & CDESC_RELATIVE) != 0) {
        if (relative == nullptr)
            (void)ui_tree_col_insert_start(data, column);
        else
            insert_after(relative, column);
    } else {
        (void)ui_tree_col_insert_end(data, column);
    }
    // The count takes in the tree column as well as the attribute columns.
    ++data->column_count;
}

// The attribute window's pixel width of a visible column follows its
// characters; a hidden one keeps its pixels until shown.
void set_pixels(uiTreeData* data, TreeColumn* column, int32_t pixels)
{
    // The difference must be taken while column->pixels still holds the old width. Going from 50
    // to 80 pixels adds 30 to the total; for a hidden column the total stays as it is, since it
    // never included that width.
    if (visible(column))
        data->total_width += pixels - column->pixels;
    column->pixels = pixels;
}


// The width a column's header needs for its title: the title in the Tree's
// font, the header button's side margins, and room for a sort arrow.
int32_t title_width(const uiTreeData* data, const TreeColumn* column)
{
    const db_handle component = data->component;
    const auto font = static_cast<ui_font>(int_or(component, ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)));
    // Without a component or a font nothing can be measured, so a fixed width of 10 pixels is
    // returned and the caller carries on with it.
    if (component == static_cast<db_handle>(DB_HANDLE_ERROR) || font == static_cast<ui_font>(DB_HANDLE_ERROR)) {
        report("%s: Failed to get Tree font", "modify_tree_col");
        return 10;
    }
    ui_text_format format{};
    (void)_ui_text_get_symbols(component, &format);
    const int32_t rich = int_or(component, ATTR_RICH_TEXT, 0);
    // An empty or absent title is not measured, which leaves the width at zero plus margins and
    // arrow.
    ui_size size{};
    if (column->title != nullptr && column->title[0] != 0)
        (void)_ui_ftext_measure(column->title, &format, rich == 1 ? 32 : rich == 2 ? 256 : 0, font, &size);
    const int32_t style = int_or(component, ATTR_STYLE_ID, 0);
    int32_t margins[4] = {};
    (void)_ui_style_query_content_margins(style, PART_HEADER_HORZ_BUTTON, margins);
    int32_t width = size.width + margins[0] + margins[2];
    if (column->sort_arrow != 0) {
        ui_size arrow{};
        (void)_ui_style_get_size(style, PART_HEADER_HORZ_UP_ARROW, &arrow);
        width += arrow.width + 16;
    }
    return width;
}

// Sizes an attribute column to its title.
void size_to_title(uiTreeData* data, TreeColumn* column)
{
    const int32_t cw = char_width(data);
    const int32_t width = title_width(data, column);
    // Characters are rounded up so that they cover the whole title: 53 pixels at 8 per character
    // give (53 + 7) / 8 = 7. The pixel width stays at the exact 53.
    column->chars = (width + cw - 1) / cw;
    if (visible(column))
        set_pixels(data, column, width);
}

} // namespace

// ---- The record --------------------------------------------------------------------------

uiTreeData* _ui_tree_alloc_tree_data()
{
    auto* data = static_cast<uiTreeData*>(getmem_null(sizeof(uiTreeData)));
    if (data == nullptr) {
        report("_ui_tree_alloc_tree_data: allocation failed");
        return nullptr;
    }
    // An empty circular list is a head linked to itself. Walks start at head.next and stop on
    // reaching the head again, so the links must be set before any column function runs.
    data->head.next = data->head.prev = &data->head;
    data->sash_position = SASH_UNSET;
    data->sash_percent = 50;
    data->bar_keyclass = NO_KEYCLASS;
    // An invalid handle marks the record as not yet tied to a component. modify_tree_col tests for
    // it and skips its attribute and sash calls, so this has to be set before the default column
    // is created below.
    data->component = static_cast<db_handle>(DB_HANDLE_ERROR);
    TreeColumnDesc desc{};
    desc.name = TREE_COLUMN_NAME;
    desc.action = CDESC_CREATE;
    // The tree column must exist before any attribute column, because later ones copy their
    // defaults from it and are placed relative to it.
    if (_ui_tree_col_create(data, &desc) == 0) {
        freemem(data);
        report("_ui_tree_alloc_tree_data: allocation failed");
        return nullptr;
    }
    return data;
}

// Releases the cell components first, then the columns, then the node blocks, and the record last,
// since each step still reads the record. Cells still in use are reported but do not stop the
// release.
void _ui_tree_free_tree_data(uiTreeData* data)
{
    if (data == nullptr) {
        report("_ui_tree_free_tree_data: NULL pointer passed in");
        return;
    }
    tree_free_cell_components(data);
    delete_all_columns(data);
    if (data->cells_in_use != 0)
        report("_ui_tree_free_tree_data: uiTreeNode still in use");
    while (data->node_block_list != nullptr) {
        // The link is read before the block is released, because it is stored inside that block.
        uiGraphBlock* next = data->node_block_list->next;
        (void)free_tree_node_block(data, data->node_block_list);
        data->node_block_list = next;
    }
    freemem(data);
}

// A graph alone is not enough; its sysdep must exist too. The column functions use this test to
// decide whether to request a relayout or redraw.
bool is_realized(const uiTreeData* data)
{
    return data->graph != nullptr && data->graph->sysdep != nullptr;
}

// Without a graph the character width is 0; counting it as 1 keeps every
// division by it defined before the Tree is realised.
int32_t char_width(const uiTreeData* data)
{
    const int32_t width = data->graph != nullptr ? data->graph->char_width : 0;
    return width >= 1 ? width : 1;
}

// ---- List primitives -------------------------------------------------------------------

TreeColumn* find_column(uiTreeData* data, const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The first pass compares addresses only, which settles the lookup without string comparison
    // when the caller passes a column's own name pointer, as returned by tree_column_by_index. The
    // second pass compares the text. The head is skipped in both because it is not a real column.
    for (TreeColumn* column = data->head.next; column != &data->head; column = column->next) {
        if (column->name == name)
            return column;
    }
    for (TreeColumn* column = data->head.next; column != &data->head; column = column->next) {
        if (std::strcmp(column->name, name) == 0)
            return column;
    }
    return nullptr;
}

TreeColumn* tree_column(uiTreeData* data)
{
    for (TreeColumn* column = data->head.next; column != &data->head; column = column->next) {
        if ((column->flags & COLUMN_TREE) != 0)
            return column;
    }
    return nullptr;
}

// The new column's links are set first, and anchor->next is overwritten last, because the two
// lines before it still need the old successor. The anchor may be the list head, which puts the
// column at the front.
void insert_after(TreeColumn* anchor, TreeColumn* column)
{
    column->prev = anchor;
    column->next = anchor->next;
    anchor->next->prev = column;
    anchor->next = column;
}

void insert_before(TreeColumn* anchor, TreeColumn* column)
{
    insert_after(anchor->prev, column);
}

// The start of the attribute columns is right after the tree column.
int ui_tree_col_insert_start(uiTreeData* data, TreeColumn* column)
{
    if (column == &data->head) {
        report("ui_tree_col_insert_start: Inserting header");
        return 0;
    }
    // While the default column itself is being created no tree column is found, and the head
    // serves as the anchor instead.
    TreeColumn* first = tree_column(data);
    insert_after(first != nullptr ? first : &data->head, column);
    return 1;
}

int ui_tree_col_insert_end(uiTreeData* data, TreeColumn* column)
{
    if (column == &data->head) {
        report("ui_tree_col_insert_end: Inserting header");
        return 0;
    }
    // In a circular list the place before the head is the end.
    insert_before(&data->head, column);
    return 1;
}

int ui_tree_col_unlink(uiTreeData* data, TreeColumn* column)
{
    if (column == &data->head) {
        report("ui_tree_col_unlink: Unlinking header");
        return 0;
    }
    column->prev->next = column->next;
    column->next->prev = column->prev;
    // With its links cleared, an unlinked column can no longer be used to continue a walk; it has
    // to be inserted again or freed. Counts and total_width are left to the caller.
    column->next = column->prev = nullptr;
    return 1;
}

bool has_visible_attribute_column(uiTreeData* data)
{
    for (TreeColumn* column = data->head.next; column != &data->head; column = column->next) {
        if (is_attribute_column(column) && visible(column))
            return true;
    }
    return false;
}

// A hidden column keeps its stored pixels but takes up no room, so it counts as 0 in sums.
int32_t column_pixels(const TreeColumn* column)
{
    return visible(column) ? column->pixels : 0;
}

// Adds up the visible attribute columns ahead of this one. With widths 40, 30 (hidden) and 50, the
// third column starts at 40. A hidden column has no position and gives -1, as does the tree
// column, whose visible flag is cleared at creation.
int32_t column_left(uiTreeData* data, const TreeColumn* column)
{
    if (!visible(column))
        return -1;
    int32_t left = 0;
    for (TreeColumn* at = data->head.next; at != &data->head && at != column; at = at->next) {
        if (is_attribute_column(at))
            left += column_pixels(at);
    }
    return left;
}

void recompute_total_width(uiTreeData* data)
{
    data->total_width = 0;
    for (TreeColumn* column = data->head.next; column != &data->head; column = column->next) {
        if (is_attribute_column(column))
            data->total_width += column_pixels(column);
    }
}

// Derives pixels afresh from characters, for use when the character width changes. Exact pixel
// widths are lost: a column set to 20 pixels at 8 per character holds 3 characters and comes out
// at 24. The tree column is left alone, and the total is rebuilt afterwards because pixels are
// written here without set_pixels.
void recompute_pixel_widths(uiTreeData* data)
{
    const int32_t width = char_width(data);
    for (TreeColumn* column = data->head.next; column != &data->head; column = column->next) {
        if (is_attribute_column(column))
            column->pixels = column->chars * width;
    }
    recompute_total_width(data);
}

// The position counts the tree column and hidden columns too, starting at 0, unlike the index in
// tree_column_by_index. A column not in the list gives -1.
int32_t column_number(uiTreeData* data, const TreeColumn* column)
{
    int32_t number = 0;
    for (TreeColumn* at = data->head.next; at != &data->head; at = at->next, ++number) {
        if (at == column)
            return number;
    }
    return -1;
}

// ---- Column steps --------------------------------------------------------------------------

int _ui_tree_col_create(uiTreeData* data, TreeColumnDesc* desc)
{
    TreeColumn* column = find_column(data, desc->name);
    if (column != nullptr) {
        // Only the tree column may be created a second time, since it has existed from the
        // record's allocation; the request then becomes a modification. For other columns a
        // duplicate name is refused, which keeps names unique for find_column.
        if ((column->flags & COLUMN_TREE) == 0) {
            report("_ui_tree_col_create: Column <%s> already exists", desc->name);
            return 0;
        }
        uimsg_info(UIMSG_UI_INTERNAL, "_ui_tree_col_create: Modifying default TreeColumn");
        return modify_tree_col(data, column, desc);
    }
    column = new_column(desc->name);
    if (column == nullptr) {
        report("_ui_tree_col_create: Failed to allocate memory");
        return 0;
    }
    // The column joins the list before its tree flag is set and before the descriptor is applied.
    // If modify_tree_col then rejects a value, 0 is returned but the column remains in the list
    // with its other settings.
    place_new_column(data, column, desc);
    if (std::strcmp(desc->name, TREE_COLUMN_NAME) == 0) {
        column->flags |= COLUMN_TREE;
        // The tree column never carries the visible flag: modify_tree_col ignores CDESC_VISIBLE
        // for it. That keeps it out of the visible widths and positions.
        column->flags &= ~COLUMN_VISIBLE;
    } else {
        const TreeColumn* model = tree_column(data);
        if (model == nullptr) {
            report("_ui_tree_col_create: Default column not found");
        } else {
            column->chars = model->chars;
            // Before there is a graph, char_width gives 1, so 10 characters are stored as 10
            // pixels until recompute_pixel_widths runs with the real width.
            column->pixels = model->chars * char_width(data);
            column->justify = model->justify;
            column->flags = (column->flags & ~COLUMN_RESIZABLE) | (model->flags & COLUMN_RESIZABLE);
        }
        // The inherited width must be in the total before modify_tree_col runs, because set_pixels
        // only adds differences and hiding subtracts the full width.
        data->total_width += column_pixels(column);
    }
    const int done = modify_tree_col(data, column, desc);
    if (visible(column) && data->attr_width > 0 && is_realized(data))
        data->flags |= TREE_ATTR_RELAYOUT_PENDING | TREE_ATTR_REDRAW_PENDING;
    return done;
}

// Applies the fields selected by the mask, in a fixed order. A bad value is reported and turns the
// result to 0, but the remaining fields are still applied and earlier ones are not undone. The
// title comes before the width so that sizing to the title measures the new text.
int modify_tree_col(uiTreeData* data, TreeColumn* column, const TreeColumnDesc* desc)
{
    int result = 1;
    const bool is_tree = (column->flags & COLUMN_TREE) != 0;
    const int32_t cw = char_width(data);
    bool size_changed = false;
    if ((desc->mask & CDESC_TITLE) != 0) {
        replace_title(column, desc->title);
        if (is_tree && data->component != static_cast<db_handle>(DB_HANDLE_ERROR))
            (void)_ui_attr_modify(data->component, ATTR_LABEL, desc->title != nullptr ? desc->title : u"", 1);
    }
    if ((desc->mask & CDESC_WIDTH) != 0) {
        if (desc->width > 0) {
            if (desc->width != column->chars)
                size_changed = true;
            column->chars = desc->width;
            if (is_tree)
                column->pixels = desc->width * cw;
            else
                set_pixels(data, column, desc->width * cw);
        } else if (desc->width == -1) {
            // A width of -1 means fit automatically. An attribute column is measured at once,
            // while the tree column only stores -1, which the sash step at the end acts on.
            size_changed = true;
            if (is_tree)
                column->pixels = -1;
            else
                size_to_title(data, column);
        } else {
            report("modify_tree_col: Bad width (%d)", desc->width);
            result = 0;
        }
    }
    if ((desc->mask & CDESC_PIXELS) != 0) {
        // A column must be at least one character wide. As cw is never below 1, this also rejects
        // zero and negative widths.
        if (desc->width < cw) {
            report("modify_tree_col: Bad pixel width (%d)", desc->width);
            result = 0;
        } else if (is_tree) {
            column->pixels = desc->width;
        } else {
            size_changed = size_changed || desc->width != column->pixels;
            set_pixels(data, column, desc->width);
            // Characters are rounded to the nearest whole one while the pixels stay exact. At 8
            // pixels per character, 20 pixels give (20 + 4) / 8 = 3 characters and 19 pixels give
            // 2.
            column->chars = (desc->width + cw / 2) / cw;
        }
    }
    if ((desc->mask & CDESC_DOUBLE_WIDTH) != 0) {
        if (desc->double_width < 1.0) {
            report("modify_tree_col: Bad double width (%f)", desc->double_width);
            result = 0;
        } else {
            // The product is cut down to whole pixels: 1.5 characters of 7 pixels make 10.5,
            // stored as 10, which then counts as (10 + 3) / 7 = 1 character.
            const auto pixels = static_cast<int32_t>(cw * desc->double_width);
            if (is_tree) {
                column->pixels = pixels;
            } else {
                size_changed = size_changed || pixels != column->pixels;
                set_pixels(data, column, pixels);
                column->chars = (pixels + cw / 2) / cw;
            }
        }
    }
    if ((desc->mask & CDESC_JUSTIFY) != 0) {
        if (desc->justify < 1 || desc->justify > 3) {
            report("%s: Unsupported justification option %d\n", "modify_tree_col", desc->justify);
            result = 0;
        } else {
            // The label's alignment uses a different numbering from justify: 1 becomes 0, 3
            // becomes 1 and 2 stays 2. The component is only touched when the value really
            // changes.
            if (is_tree && desc->justify != column->justify &&
                data->component != static_cast<db_handle>(DB_HANDLE_ERROR))
                (void)_ui_attr_modify_int(data->component, ATTR_LABEL_ALIGNMENT,
                                          desc->justify == 1 ? 0 : desc->justify == 3 ? 1 : 2);
            column->justify = desc->justify;
        }
    }
    if ((desc->mask & CDESC_VISIBLE) != 0 && !is_tree) {
        const bool on = desc->visible != 0;
        if (on != visible(column)) {
            // The whole width enters or leaves the total here. Since the width steps ran earlier,
            // a hidden column of 40 pixels that is set to 80 and shown in one call adds 80 once.
            // The flag is flipped only when the state differs, so repeating a request changes
            // nothing.
            data->total_width += on ? column->pixels : -column->pixels;
            column->flags ^= COLUMN_VISIBLE;
            size_changed = true;
        }
    }
    if ((desc->mask & CDESC_RESIZABLE) != 0) {
        if (desc->resizable != 0)
            column->flags |= COLUMN_RESIZABLE;
        else
            column->flags &= ~COLUMN_RESIZABLE;
    }
    if (!is_tree) {
        if ((desc->mask & CDESC_SORT_ARROW) != 0)
            column->sort_arrow = desc->sort_arrow;
        if ((desc->mask & CDESC_FOREGROUND) != 0)
            column->foreground = desc->foreground;
        if ((desc->mask & CDESC_BACKGROUND) != 0)
            column->background = desc->background;
    }
    if ((desc->mask & CDESC_POPUP_MENU) != 0)
        column->popup_menu = desc->popup_menu;
    if ((desc->mask & CDESC_CHILD_MENU) != 0)
        column->child_menu = desc->child_menu;
    // A relayout is requested only if the size changed and the attribute window has some width;
    // otherwise there is nothing on screen to lay out again.
    if (!is_tree && size_changed && is_realized(data) && data->attr_width > 0)
        data->flags |= TREE_ATTR_RELAYOUT_PENDING;
    if (is_tree && (desc->mask & (CDESC_WIDTH | CDESC_PIXELS | CDESC_DOUBLE_WIDTH)) != 0 &&
        data->component != static_cast<db_handle>(DB_HANDLE_ERROR)) {
        // The tree column's width is realised by moving the sash: -1 sends it to SASH_HIGH, a
        // positive width places it at that pixel, and 0 leaves it where it is.
        if (column->pixels == -1)
            (void)tree_reset_sash_pos(data->component, SASH_HIGH);
        else if (column->pixels > 0)
            tree_place_sash(data, column->pixels);
    }
    return result;
}

int _ui_tree_col_modify(uiTreeData* data, TreeColumnDesc* desc)
{
    TreeColumn* column = find_column(data, desc->name);
    if (column == nullptr) {
        report("_ui_tree_col_modify: Column <%s> not found", desc->name != nullptr ? desc->name : "");
        return 0;
    }
    return modify_tree_col(data, column, desc);
}

// Fills in only the fields selected by the mask. A returned title is a fresh copy, so the caller
// has to release it; it is null when the column has none.
int _ui_tree_col_inquire(uiTreeData* data, TreeColumnDesc* desc)
{
    TreeColumn* column = find_column(data, desc->name);
    if (column == nullptr) {
        report("_ui_tree_col_modify: Column <%s> not found", desc->name != nullptr ? desc->name : "");
        return 0;
    }
    if ((desc->mask & CDESC_TITLE) != 0)
        desc->title_out = column->title != nullptr ? wcstr_dup(column->title) : nullptr;
    if ((desc->mask & CDESC_WIDTH) != 0)
        desc->width = column->chars;
    if ((desc->mask & CDESC_DOUBLE_WIDTH) != 0)
        desc->width = column->pixels / char_width(data);
    if ((desc->mask & CDESC_JUSTIFY) != 0)
        desc->justify = column->justify;
    if ((desc->mask & CDESC_VISIBLE) != 0)
        desc->visible = visible(column) ? 1 : 0;
    return 1;
}

int _ui_tree_col_delete(uiTreeData* data, const char* name)
{
    TreeColumn* column = find_column(data, name);
    if (column == nullptr) {
        uimsg_info(UIMSG_UI_INTERNAL, "_ui_tree_col_delete: Column <%s> not found", name != nullptr ? name : "");
        return 0;
    }
    // The record's pointers to this column are cleared before it is freed, so that later pointer
    // or focus handling does not reach released memory.
    if (data->pointer_column == column)
        data->pointer_column = nullptr;
    if (data->pressed_column == column)
        data->pressed_column = nullptr;
    if (data->focus_column == column)
        data->focus_column = nullptr;
    // This must happen while the column's flags and pixels can still be read. A hidden column
    // subtracts 0, matching what it contributed.
    if (is_attribute_column(column))
        data->total_width -= column_pixels(column);
    // The items' cells of the column would otherwise name freed memory.
    tree_forget_column_cells(data, column);
    (void)ui_tree_col_unlink(data, column);
    free_column(column);
    --data->column_count;
    if (is_realized(data))
        data->flags |= TREE_ATTR_RELAYOUT_PENDING | TREE_ATTR_REDRAW_PENDING;
    return 1;
}

// Places the named columns, in the given order, right behind the anchor, or behind the tree column
// when the anchor is null or unknown. Columns not named keep their order among themselves. Widths
// do not change, so total_width needs no update.
int _ui_tree_col_order(uiTreeData* data, const char* anchor, const char* const* names, int32_t count)
{
    TreeColumn* anchor_column = anchor != nullptr ? find_column(data, anchor) : nullptr;
    // All names are checked before anything moves, so an unknown name leaves the order untouched.
    // The anchor itself is refused because unlinking it would clear the links the insertion
    // depends on.
    for (int32_t i = 0; i < count; ++i) {
        TreeColumn* column = find_column(data, names[i]);
        if (column == nullptr) {
            report("_ui_tree_col_order: Column name <%s> not found", names[i] != nullptr ? names[i] : "");
            return 0;
        }
        if (column == anchor_column) {
            report("_ui_tree_col_order: Column name <%s> invalid", names[i]);
            return 0;
        }
    }
    if (count > data->column_count) {
        report("More columns in order array than in database");
        return 0;
    }
    // Going backwards makes the result come out forwards, since each column is inserted directly
    // behind the same anchor. For A, B the list becomes anchor, B and then anchor, A, B.
    for (int32_t i = count - 1; i >= 0; --i) {
        TreeColumn* column = find_column(data, names[i]);
        if (column == nullptr) {
            report("_ui_tree_col_order: Not found");
            return 0;
        }
        (void)ui_tree_col_unlink(data, column);
        if (anchor_column != nullptr)
            insert_after(anchor_column, column);
        else
            (void)ui_tree_col_insert_start(data, column);
    }
    if (is_realized(data))
        data->flags |= TREE_ATTR_RELAYOUT_PENDING;
    return 1;
}

// Empties the list, tree column included, by taking the first entry until the head points to
// itself. Cells are not told about it, unlike in _ui_tree_col_delete, so they must be dealt with
// beforehand.
void delete_all_columns(uiTreeData* data)
{
    while (data->head.next != &data->head) {
        TreeColumn* column = data->head.next;
        (void)ui_tree_col_unlink(data, column);
        free_column(column);
    }
    data->column_count = 0;
    data->total_width = 0;
    data->pointer_column = data->focus_column = nullptr;
}

// A negative index gives the tree column's name; others count attribute columns from 0, hidden
// ones included. The returned string belongs to the column and lasts only as long as it does. An
// index past the end gives null.
const char* tree_column_by_index(uiTreeData* data, int32_t index)
{
    int32_t at = 0;
    for (TreeColumn* column = data->head.next; column != &data->head; column = column->next) {
        if (index < 0 && !is_attribute_column(column))
            return column->name;
        // The order of the conditions matters: at advances only on attribute columns, so the tree
        // column does not use up an index.
        if (index >= 0 && is_attribute_column(column) && at++ == index)
            return column->name;
    }
    return nullptr;
}

} // namespace tree
