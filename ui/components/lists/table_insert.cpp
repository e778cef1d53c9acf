// This module implements how rows and columns join a Table: the new names
// and the attribute list are checked whole before anything changes, then
// every per-line array and the cell store take the new lines at one index,
// the stored positions behind it move along (one equal to the index stays
// and so names the first new line), and the selections follow their lines.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ui/components/lists/internal/given_array.h"
#include "ui/components/lists/internal/index_set.h"
#include "ui/components/class_steps/internal/inquire_answers.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/components/lists/internal/table_lines.h"
#include "ui/database/db_handle.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_validate.h"
#include "zarevud/rtlcore/xar.h"

namespace table {

namespace {

// The attributes of one kind of line.
struct line_kind {
    // Picks the column-only attributes and which header flag new labels switch on.
    bool columns;
    // The operation's name, used in reports and when stepping through the attribute list.
    const char* step;
    int32_t names;
    int32_t labels;
    int32_t visibilities;
    int32_t foregrounds;
    int32_t backgrounds;
};
// The values are matched to the fields by position, so a change to the field order of line_kind
// must be made in both tables.
constexpr line_kind COLUMN_LINES = {true,
                                    "InsertColumns",
                                    ATTR_COLUMN_NAMES,
                                    ATTR_COLUMN_LABELS,
                                    ATTR_COLUMN_VISIBILITIES,
                                    ATTR_COLUMN_FOREGROUND_COLORS,
                                    ATTR_COLUMN_BACKGROUND_COLORS};
constexpr line_kind ROW_LINES = {false,
                                 "InsertRows",
                                 ATTR_ROW_NAMES,
                                 ATTR_ROW_LABELS,
                                 ATTR_ROW_VISIBILITIES,
                                 ATTR_ROW_FOREGROUND_COLORS,
                                 ATTR_ROW_BACKGROUND_COLORS};

// A single value given in the list.
struct given_single {
    // Kept apart from the value because 0 is a legitimate request, such as visible = 0.
    bool given = false;
    int32_t value = 0;
};

// What the list asks of the new lines.
struct request {
    // The number of new lines. It has to be set before the list is read, because array lengths are
    // checked against it and keep_for_later tests it.
    int32_t n = 0;
    // True places the lines after the given position, which is what happens when the list says
    // nothing about placement.
    bool after = true;
    bool label_given = false;
    // Borrowed from the list or from the message texts, not copied here.
    const char16_t* label = nullptr;
    given_single visible;
    given_single foreground;
    given_single background;
    given_single width;
    given_single resizeable;
    given_single resizing;
    given_single sort_arrow;
    // For these arrays a count of 0 means not given; after a successful read_list any other count
    // equals n. The values still point at the caller's memory, which must stay valid until the
    // insertion is done.
    given_array labels;
    given_array visibilities;
    given_array foregrounds;
    given_array backgrounds;
    given_array widths;
    given_array resizings;
    given_array resizables;
    given_array cell_labels;
    // Attributes applied to a single new column once it exists: pairs of
    // id and value, ended by 0.
    std::vector<ui_attr_slot> later;

    // A line's value from its array, else the single value of a one-line
    // insertion, else fallback.
    [[nodiscard]] int32_t value_of(const given_array& array, const given_single& single, int32_t k,
                                   int32_t fallback) const
    {
        // An array wins over a single value. A single value given with several new lines has no
        // effect: visible = 0 with n = 3 and no array yields the fallback for all three.
        if (array.count > 0)
            return array.at<int32_t>(k, fallback);
        return n == 1 && single.given ? single.value : fallback;
    }
};

// Goes through the whole batch and reports each bad name before failing, so that the caller sees
// all the problems at once. Nothing in the Table is changed here.
int check_names(db_handle table, const line_kind& kind, int32_t n, const char* const* names)
{
    const char* const* existing = nullptr;
    const int32_t count = texts_of(table, kind.names, &existing);
    // The names held that a new one repeats: a few new names are compared
    // with the held ones directly in one pass (most comparisons end at the
    // first character), many are looked up among them all.
    constexpr int32_t FEW = 8;
    // The views point into the held names and the caller's names without copying them, so both
    // must outlive this set.
    std::unordered_set<std::string_view> present;
    if (n > FEW) {
        // Room for the held and the new names together avoids rehashing while they are added.
        present.reserve(static_cast<size_t>(count) + static_cast<size_t>(n));
        for (int32_t i = 0; i < count; ++i)
            if (existing[i] != nullptr)
                present.insert(existing[i]);
    } else {
        // Only repeated names enter the set here, which is enough for the check below. With "a"
        // and "b" held and "b", "c", "c" given, the set starts as {"b"}: the first name is refused
        // as held, the second goes in, and the third is refused as a repeat of the second.
        for (int32_t i = 0; i < count; ++i)
            if (existing[i] != nullptr)
                for (int32_t k = 0; k < n; ++k)
                    if (names[k] != nullptr && std::strcmp(names[k], existing[i]) == 0)
                        present.insert(names[k]);
    }
    const char* attribute = _ui_krn_attr_name(table, kind.names);
    int result = 0;
    for (int32_t k = 0; k < n; ++k) {
        // Null has to be caught before the insert, since a string view cannot be built from a null
        // pointer.
        if (names[k] == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "Table %s: %s [%d] is NULL, modifying Table: %s", kind.step, attribute, k,
                        path(table));
            result = -1;
        } else if (!present.insert(names[k]).second) { // held, or given earlier in the batch
            uimsg_error(UIMSG_APPLICATION, "Table %s: %s already contains \"%s\", modifying Table: %s", kind.step,
                        attribute, names[k], path(table));
            result = -1;
        }
    }
    return result;
}

// A width in average characters: 0..512, or the content width. element is
// the array element's index, -1 for the single value.
int check_width(db_handle table, int32_t attribute, int32_t element, int32_t width)
{
    const char* name = _ui_krn_attr_name(table, attribute);
    // The content width is let through here even though an ordinary negative width is refused.
    if (width < 0 && width != CONTENT_WIDTH) {
        if (element < 0)
            uimsg_error(UIMSG_APPLICATION, "Table InsertColumns: %s must be >= 0, modifying Table: %s", name,
                        path(table));
        else
            uimsg_error(UIMSG_APPLICATION, "Table InsertColumns: %s [%d] must be >= 0, modifying Table: %s", name,
                        element, path(table));
        return -1;
    }
    // The limit itself is accepted; the first refused width is WIDTH_LIMIT + 1.
    if (width > WIDTH_LIMIT) {
        if (element < 0)
            uimsg_error(UIMSG_APPLICATION, "Table InsertColumns: %s must be <= %d, modifying Table: %s", name,
                        WIDTH_LIMIT, path(table));
        else
            uimsg_error(UIMSG_APPLICATION, "Table InsertColumns: %s [%d] must be <= %d, modifying Table: %s", name,
                        element, WIDTH_LIMIT, path(table));
        return -1;
    }
    return 0;
}

// The array attribute of the kind a list entry names, or null.
given_array* array_for(const line_kind& kind, int32_t attribute, request& r)
{
    // These are plain comparisons because the ids come from the kind at run time and so cannot be
    // case labels.
    if (attribute == kind.labels)
        return &r.labels;
    if (attribute == kind.visibilities)
        return &r.visibilities;
    if (attribute == kind.foregrounds)
        return &r.foregrounds;
    if (attribute == kind.backgrounds)
        return &r.backgrounds;
    // These are the texts of the new cells, unlike kind.labels, which are the texts of the new
    // headers.
    if (attribute == ATTR_LABELS)
        return &r.cell_labels;
    // For rows the column-only ids end here, so read_list goes on to treat them as single
    // attributes and refuses them.
    if (!kind.columns)
        return nullptr;
    switch (attribute) {
    case ATTR_COLUMN_WIDTHS:
        return &r.widths;
    case ATTR_COLUMN_RESIZINGS:
        return &r.resizings;
    case ATTR_COLUMN_RESIZABLES:
        return &r.resizables;
    default:
        return nullptr;
    }
}

// An attribute a single new column takes through its column modify.
void keep_for_later(request& r, int32_t attribute, ui_attr_slot value)
{
    // With several new columns the attribute is accepted but dropped without a report.
    if (r.n != 1)
        return;
    // The id must come before its value, as the finished vector is read as an attribute list.
    // table_insert_columns adds the closing 0.
    r.later.push_back(attribute);
    r.later.push_back(value);
}

// One column-only single attribute; 1 when it was one, 0 when not, -1
// after a report.
int read_column_single(db_handle table, int32_t attribute, ui_attr_slot value, request& r)
{
    switch (attribute) {
    case ATTR_WIDTH:
        // check_width has already reported the problem when it fails, so -1 tells read_list not to
        // report again.
        if (check_width(table, ATTR_WIDTH, -1, int_arg(value)) != 0)
            return -1;
        r.width = {true, int_arg(value)};
        return 1;
    case ATTR_RESIZEABLE:
        r.resizeable = {true, int_arg(value)};
        return 1;
    case ATTR_RESIZING:
        r.resizing = {true, int_arg(value)};
        return 1;
    case ATTR_SORT_ARROW:
        if (_ui_krn_validate_int(ATTR_SORT_ARROW, int_arg(value)) != 0)
            return -1;
        r.sort_arrow = {true, int_arg(value)};
        return 1;
    case ATTR_HELP_TEXT:
    case ATTR_SELECTED:
        // The value is checked no further here; it takes effect through the column modify after
        // the insertion.
        keep_for_later(r, attribute, value);
        return 1;
    case ATTR_HELP_TEXT_MSG_ID:
        // The message is turned into its text now and kept under the plain help text id. An id of
        // 0 or a message without text leaves the help text unset, which is not an error.
        if (const char16_t* text = int_arg(value) != 0 ? _ui_text_of_message(int_arg(value), 0) : nullptr;
            text != nullptr)
            keep_for_later(r, ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(text));
        return 1;
    case ATTR_POPUP_MENU:
    case ATTR_CHILD_MENU:
        // A name that finds no MenuPane is passed over.
        if (table_find_menu_pane(table, text_arg(value)) != DB_HANDLE_ERROR)
            keep_for_later(r, attribute, value);
        return 1;
    default:
        // Not a column attribute either: read_list reports it and fails.
        return 0;
    }
}

// Walks the list and fills the request without touching the Table. Where an attribute appears
// twice, the later entry replaces the earlier one.
int read_list(db_handle table, const line_kind& kind, const ui_attr_slot* cursor, request& r)
{
    int error = 0;
    // An id of 0 ends the walk both at the end of the list and on an error, which is why error is
    // looked at after the loop.
    for (int32_t attribute = 0; (attribute = _ui_krn_next_attr(kind.step, table, &cursor, &error)) != 0;) {
        if (given_array* array = array_for(kind, attribute, r); array != nullptr) {
            // An array entry takes two slots, the count and then the pointer, while a single
            // attribute takes one. The cursor has to move by exactly that much, or the next step
            // would read a value as an id.
            array->count = int_arg(*cursor++);
            array->values = out_arg<const void>(*cursor++);
            // An empty array counts as not given, whatever its pointer, so the single value or the
            // fallback applies.
            if (array->count == 0)
                continue;
            // A partial array is refused: 3 new columns with 2 widths is an error, not 2 widths
            // and a default.
            if (array->count != r.n || array->values == nullptr) {
                // The data pointer can be passed as a C string because both choices are whole
                // literals and so end in a null.
                const std::string_view step = kind.columns ? "Table InsertColumns: " : "Table InsertRows: ";
                report_insert_count(table, attribute, kind.names, step.data(), "Table");
                return -1;
            }
            if (array == &r.widths) {
                // The loop runs to the end even after a bad width, so each bad element is reported
                // with its index.
                int result = 0;
                for (int32_t k = 0; k < r.n; ++k)
                    if (check_width(table, ATTR_COLUMN_WIDTHS, k, array->at<int32_t>(k, 0)) != 0)
                        result = -1;
                if (result != 0)
                    return -1;
            }
            continue;
        }
        const ui_attr_slot value = *cursor++;
        switch (attribute) {
        case ATTR_RELATIVE_PLACEMENT:
            r.after = int_arg(value) != 0;
            continue;
        case ATTR_LABEL:
            r.label_given = true;
            // A null label still counts as given and becomes the empty text, so it can switch the
            // headers on like any other label.
            r.label = wide_arg(value) != nullptr ? wide_arg(value) : u"";
            continue;
        case ATTR_LABEL_MSG_ID:
            // Without a text for the message, a label read earlier in the list stays in force.
            if (const char16_t* text = int_arg(value) != 0 ? _ui_text_of_message(int_arg(value), 0) : nullptr;
                text != nullptr) {
                r.label_given = true;
                r.label = text;
            }
            continue;
        case ATTR_VISIBLE:
            r.visible = {true, int_arg(value)};
            continue;
        case ATTR_FOREGROUND:
            r.foreground = {true, int_arg(value)};
            continue;
        case ATTR_BACKGROUND:
            r.background = {true, int_arg(value)};
            continue;
        default:
            break;
        }
        // Row insertions have no single attributes beyond those above, so they go straight to the
        // report.
        const int single = kind.columns ? read_column_single(table, attribute, value, r) : 0;
        if (single == 1)
            continue;
        // Only 0 is reported here; for -1 the reason has been dealt with already.
        if (single == 0)
            uimsg_error(UIMSG_APPLICATION, "Table %s: Cannot modify %s", kind.step,
                        _ui_krn_attr_name(table, attribute));
        return -1;
    }
    // Tells a list that ended normally from one the stepping gave up on.
    return error == -1 ? -1 : 0;
}

// The new values of a per-line array go in at p; an array out of step
// with the old lines is first made old lines long with fill.
void insert_ints(db_handle table, int32_t attribute, int32_t old_lines, const std::vector<int32_t>& added,
                 int32_t p, int32_t fill)
{
    // An array in step with the old lines takes the new values in place; the slower rebuild below
    // is for one that is missing, short or long.
    if (_ui_attr_count(table, attribute) == old_lines) {
        (void)_ui_attr_insert_array(table, attribute, added.data(), static_cast<int32_t>(added.size()), p);
        return;
    }
    std::vector<int32_t> all = ints_vector(table, attribute);
    // With 4 old lines, an array {5, 6}, a fill of 0 and {9} added at 1, this gives {5, 6, 0, 0}
    // and the insert makes it {5, 9, 6, 0, 0}. An array that is too long is cut to the old lines.
    // The insert needs p to lie within 0 to old_lines, which insertion_index ensures.
    all.resize(static_cast<size_t>(old_lines), fill);
    all.insert(all.begin() + p, added.begin(), added.end());
    (void)_ui_attr_modify(table, attribute, all.data(), static_cast<int32_t>(all.size()));
}

template <typename T>
void insert_texts(db_handle table, int32_t attribute, int32_t old_lines, const std::vector<const T*>& added,
                  int32_t p)
{
    if (_ui_attr_count(table, attribute) == old_lines) {
        (void)_ui_attr_insert_array(table, attribute, added.data(), static_cast<int32_t>(added.size()), p);
        return;
    }
    // The held texts are copied first, so the list written back does not point into the very
    // attribute it replaces. Null entries become empty texts.
    std::vector<std::basic_string<T>> owned;
    for (const T* text : texts_vector<T>(table, attribute))
        owned.emplace_back(text != nullptr ? text : std::basic_string<T>());
    owned.resize(static_cast<size_t>(old_lines));
    // The pointers are taken only once owned has its final size; growing it later could move the
    // strings and leave the pointers dangling.
    std::vector<const T*> all;
    for (const std::basic_string<T>& text : owned)
        all.push_back(text.c_str());
    all.insert(all.begin() + p, added.begin(), added.end());
    (void)_ui_attr_modify(table, attribute, all.data(), static_cast<int32_t>(all.size()));
}

// The names, labels, visibilities and colours both kinds of line have.
void insert_common(db_handle table, const line_kind& kind, const request& r, int32_t old_lines, int32_t p,
                   const char* const* names)
{
    insert_texts<char>(table, kind.names, old_lines, std::vector<const char*>(names, names + r.n), p);
    // Labels given to a Table without headers show them.
    const bool labelled = r.labels.count > 0 || (r.n == 1 && r.label_given);
    const int32_t shown = kind.columns ? ATTR_TABLE_COLUMN_HEADERS : ATTR_TABLE_ROW_HEADERS;
    // A header flag that is already set is left alone, whatever its non-zero value.
    if (labelled && int_of(table, shown) == 0)
        (void)_ui_attr_modify_int(table, shown, 1);
    std::vector<const char16_t*> labels;
    std::vector<int32_t> visible;
    std::vector<int32_t> foreground;
    std::vector<int32_t> background;
    for (int32_t k = 0; k < r.n; ++k) {
        // A label array comes first, then the single label of a one-line insertion, then the empty
        // text.
        const char16_t* label = r.labels.count > 0                ? r.labels.at<const char16_t*>(k, u"")
                                : r.n == 1 && r.label_given ? r.label
                                                                   : u"";
        labels.push_back(label != nullptr ? label : u"");
        // The fallbacks match the fills passed below, 1 for visible and -1 for the colours, so a
        // new line without a value looks like an old line that had none.
        visible.push_back(r.value_of(r.visibilities, r.visible, k, 1));
        foreground.push_back(r.value_of(r.foregrounds, r.foreground, k, -1));
        background.push_back(r.value_of(r.backgrounds, r.background, k, -1));
    }
    insert_texts<char16_t>(table, kind.labels, old_lines, labels, p);
    insert_ints(table, kind.visibilities, old_lines, visible, p, 1);
    insert_ints(table, kind.foregrounds, old_lines, foreground, p, -1);
    insert_ints(table, kind.backgrounds, old_lines, background, p, -1);
}

void insert_column_arrays(db_handle table, const request& r, int32_t old_lines, int32_t p)
{
    const int32_t n = r.n;
    // Help texts are only kept in step here: a Table without the array does not get one, and new
    // columns start with an empty text. A help text given for a single column is applied later by
    // the column modify.
    if (_ui_attr_count(table, ATTR_COLUMN_HELP_TEXT) > 0)
        insert_texts<char16_t>(table, ATTR_COLUMN_HELP_TEXT, old_lines,
                               std::vector<const char16_t*>(static_cast<size_t>(n), u""), p);
    const int32_t default_width = int_of(table, ATTR_DEFAULT_COLUMN_WIDTH);
    std::vector<int32_t> widths;
    std::vector<int32_t> resizings;
    std::vector<int32_t> resizables;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t width = r.value_of(r.widths, r.width, k, 0);
        // A column without a width falls back to 0 above and so takes the Table's default width.
        widths.push_back(width > 0 ? width : default_width);
        // A negative resizing is stored as 0.
        resizings.push_back(std::max(0, r.value_of(r.resizings, r.resizing, k, 0)));
        // Any non-zero value is stored as 1, and a column with nothing given is resizable.
        resizables.push_back(r.value_of(r.resizables, r.resizeable, k, 1) == 0 ? 0 : 1);
    }
    insert_ints(table, ATTR_COLUMN_WIDTHS, old_lines, widths, p, default_width);
    // The array of initial widths is created for a managed Table but merely kept in step for an
    // unmanaged one that has it. New columns are entered as -1.
    if (is_managed(table) || _ui_attr_count(table, ATTR_INIT_COLUMN_WIDTHS) > 0)
        insert_ints(table, ATTR_INIT_COLUMN_WIDTHS, old_lines, std::vector<int32_t>(static_cast<size_t>(n), -1), p,
                    -1);
    insert_ints(table, ATTR_COLUMN_RESIZINGS, old_lines, resizings, p, 0);
    insert_ints(table, ATTR_COLUMN_RESIZABLES, old_lines, resizables, p, 1);
    // The arrow applies to a single new column; with several, all start at 0.
    const int32_t arrow = n == 1 && r.sort_arrow.given ? r.sort_arrow.value : 0;
    // An arrow other than 0 is reason enough to create the array, with 0 for the old columns.
    // Without one, an array that does not exist stays absent.
    if (_ui_attr_count(table, ATTR_COLUMN_SORT_ARROWS) > 0 || arrow != 0)
        insert_ints(table, ATTR_COLUMN_SORT_ARROWS, old_lines, std::vector<int32_t>(static_cast<size_t>(n), arrow),
                    p, 0);
    // New columns start without menus. Menus given for a single column arrive through the column
    // modify afterwards.
    const auto none = static_cast<int32_t>(DB_HANDLE_ERROR);
    for (int32_t menus : {int32_t{ATTR_COLUMN_POPUP_MENUS}, int32_t{ATTR_COLUMN_CHILD_MENUS}})
        if (_ui_attr_count(table, menus) > 0)
            insert_ints(table, menus, old_lines, std::vector<int32_t>(static_cast<size_t>(n), none), p, none);
}


// Every row of the store grows by n new cells at column p; a Table with
// rows but no store gets one.
int insert_column_cells(db_handle table, int32_t old_columns, int32_t n, int32_t p)
{
    const int32_t rows = row_count(table);
    if (rows == 0)
        return 0;
    std::vector<TableCellRecord*> store = table_store_rows(table);
    // A store that does not match the rows, or one from before there were columns, cannot be
    // extended in place, so the cell store helper takes over.
    if (static_cast<int32_t>(store.size()) != rows || old_columns == 0)
        return table_ensure_cell_store(table);
    const std::vector<TableCellRecord> added(static_cast<size_t>(n), table_new_cell(table));
    // The row is taken by reference because growing it may move it; the pointer in store must
    // follow, and the whole list is written back at the end.
    for (TableCellRecord*& row : store) {
        // A row shorter than p is lengthened first so that the new cells land at column p: a row
        // of 2 cells with p = 4 grows to 4 before the insertion.
        if (xar_count(&row) < p)
            xar_resize(&row, p);
        if (xar_insert(&row, p, n, added.data()) == nullptr)
            return -1;
    }
    return _ui_attr_modify(table, ATTR_TABLE, store.data(), rows) == -1 ? -1 : 0;
}

// n new rows of cells at row p; a Table without a store gets one.
int insert_row_cells(db_handle table, int32_t old_rows, int32_t n, int32_t p)
{
    const int32_t columns = column_count(table);
    if (columns == 0)
        return 0;
    // Runs after the row names have gone in, so the store is compared with the old row count and
    // not the present one.
    if (_ui_attr_count(table, ATTR_TABLE) != old_rows || old_rows == 0)
        return table_ensure_cell_store(table);
    std::vector<TableCellRecord*> added;
    for (int32_t k = 0; k < n; ++k) {
        TableCellRecord* row = table_new_cell_row(table, columns);
        if (row == nullptr) {
            // The rows made so far belong to no store yet and would leak if they were not freed
            // here.
            for (TableCellRecord* made : added)
                table_free_cell_row(made, false);
            return -1;
        }
        added.push_back(row);
    }
    return _ui_attr_insert_array(table, ATTR_TABLE, added.data(), n, p) == -1 ? -1 : 0;
}

// Applies the given rule to the encoded cell positions and a plain index rule to the attributes in
// more. A value is written back only when it changes.
template <typename Shift>
void shift_positions(db_handle table, Shift shifted, std::initializer_list<int32_t> more, int32_t p, int32_t n)
{
    for (int32_t attribute : CELL_POSITION_ATTRIBUTES) {
        const int32_t value = int_of(table, attribute);
        if (shifted(value) != value)
            (void)_ui_attr_modify_int(table, attribute, shifted(value));
    }
    for (int32_t attribute : more) {
        const int32_t value = int_of(table, attribute);
        // These hold bare line numbers, not encoded positions, so n is simply added. Since p is at
        // least 0, a negative value meaning none stays as it is.
        if (value > p)
            (void)_ui_attr_modify_int(table, attribute, value + n);
    }
}

// Stored positions of the cells and column headers behind p move by n
// columns (a cell re-encoded over the new column count); one at p stays.
void shift_column_positions(db_handle table, int32_t old_columns, int32_t n, int32_t p)
{
    const auto shifted = [&](int32_t value) {
        // Row headers do not depend on the columns, so their positions need no change.
        if (value == NO_POSITION_VALUE || is_row_header(value))
            return value;
        if (is_column_header(value))
            return position_index(value) > p ? value + n : value;
        // With 4 old columns and 2 new ones at p = 1, position 6 (row 1, column 2) becomes row 1,
        // column 4 of 6, which is 10. Position 5 (row 1, column 1) keeps its column but still
        // becomes 7, because the rows are now longer. The division needs old_columns above 0,
        // which the caller checks.
        const int32_t row = value / old_columns;
        const int32_t column = value % old_columns;
        return cell_position(row, column > p ? column + n : column, old_columns + n);
    };
    shift_positions(table, shifted, {ATTR_SEL_ANCHOR_COLUMN, ATTR_FOCUS_COLUMN}, p, n);
}

void shift_row_positions(db_handle table, int32_t columns, int32_t n, int32_t p)
{
    const auto shifted = [&](int32_t value) {
        if (value == NO_POSITION_VALUE || is_column_header(value))
            return value;
        if (is_row_header(value))
            return position_index(value) > p ? value + n : value;
        // The column count is unchanged, so moving n rows down is adding n * columns. With 4
        // columns, n = 2 and p = 1, position 9 (row 2, column 1) becomes 17 (row 4, column 1),
        // while position 5 in row 1 stays.
        return value / columns > p ? value + n * columns : value;
    };
    shift_positions(table, shifted, {ATTR_SEL_ANCHOR_ROW, ATTR_FOCUS_ROW}, p, n);
}

// The selections follow their lines: every selected line from p on is
// now n further on.
void shift_selection(db_handle table, bool columns, int32_t old_columns, int32_t n, int32_t p)
{
    index_set cells = read_index_set(table, ATTR_SELECTED_ITEMS);
    // Without old columns there are no cells to decode and the division would be by 0; the
    // selected lines further down are still moved.
    if (!cells.empty() && old_columns > 0) {
        for (int32_t& cell : cells) {
            const int32_t row = cell / old_columns;
            const int32_t column = cell % old_columns;
            // Here a line at p itself moves, unlike a stored position. With 4 columns and 1 new
            // one at p = 2, cell 6 (row 1, column 2) becomes row 1, column 3 of 5, which is 8.
            // With 2 new rows at p = 1 instead, cell 5 (row 1, column 1) becomes row 3, column 1,
            // which is 13. The order of the cells is kept and no two become equal.
            cell = columns ? cell_position(row, column >= p ? column + n : column, old_columns + n)
                           : cell_position(row >= p ? row + n : row, column, old_columns);
        }
        (void)write_index_set(table, ATTR_SELECTED_ITEMS, cells);
    }
    index_set lines = read_index_set(table, columns ? ATTR_SELECTED_COLUMNS : ATTR_SELECTED_ROWS);
    if (!lines.empty()) {
        for (int32_t& line : lines)
            line = line >= p ? line + n : line;
        (void)write_index_set(table, columns ? ATTR_SELECTED_COLUMNS : ATTR_SELECTED_ROWS, lines);
    }
}


// Where the new lines go: after position (first for -1), or with before
// at position (last for -1).
int32_t insertion_index(const request& r, int32_t position, int32_t old_lines)
{
    const int32_t p = r.after ? position + 1 : position < 0 ? old_lines : position;
    // A position beyond the end is not an error: with 5 old lines, "after 9" gives 10 and is
    // brought back to 5, which appends.
    return std::clamp(p, 0, old_lines);
}

// Does all the checks that can refuse an insertion, and both insert methods call it before their
// first change to the lines. On -1 the request may be half filled and must not be used.
int prepare(db_handle table, const line_kind& kind, int32_t count, const char* const* names,
            const ui_attr_slot* cursor, request& r)
{
    r.n = count;
    // Refused without a report, unlike a bad name or a bad attribute.
    if (count < 1 || names == nullptr)
        return -1;
    if (check_names(table, kind, count, names) != 0)
        return -1;
    // No list at all is allowed and leaves the request at its defaults.
    return cursor != nullptr ? read_list(table, kind, cursor, r) : 0;
}

} // namespace

int table_insert_columns(db_handle table, int32_t position, int32_t count, const char* const* names,
                         const ui_attr_slot* cursor)
{
    request r;
    if (prepare(table, COLUMN_LINES, count, names, cursor, r) != 0)
        return -1;
    // Taken before the names go in, because the arrays are matched against the old count and
    // stored positions can only be decoded with it.
    const int32_t old_columns = column_count(table);
    const int32_t p = insertion_index(r, position, old_columns);
    insert_common(table, COLUMN_LINES, r, old_columns, p, names);
    insert_column_arrays(table, r, old_columns, p);
    // If the cells cannot be added, the cell labels are skipped, but the insertion goes on and
    // still returns 0.
    if (insert_column_cells(table, old_columns, count, p) == 0 && r.cell_labels.count > 0)
        (void)table_set_column_cell_labels(table, p, count, static_cast<const char16_t* const*>(r.cell_labels.values),
                                           false);
    // In a Table that had no columns no cell position can exist, and both shifts divide by the old
    // count.
    if (old_columns > 0) {
        shift_column_positions(table, old_columns, count, p);
        shift_selection(table, true, old_columns, count, p);
    }
    (void)write_index_set(table, ATTR_INIT_SELECTED_ITEMS, {});
    (void)write_index_set(table, ATTR_INIT_SELECTED_COLUMNS, {});
    // Follows the insertion of the initial widths, so that the new columns take part in the
    // computation.
    if (_ui_attr_count(table, ATTR_INIT_COLUMN_WIDTHS) > 0)
        (void)table_compute_column_widths(table, is_managed(table));
    // Filled only for a single new column, so p is that column's index. It runs after the arrays,
    // cells and positions are in place, because it modifies a column that must already exist.
    if (!r.later.empty()) {
        r.later.push_back(0);
        (void)table_column_vmodify(table, p, r.later.data());
    }
    table_relayout(table);
    return 0;
}

int table_insert_rows(db_handle table, int32_t position, int32_t count, const char* const* names,
                      const ui_attr_slot* cursor)
{
    // Opened before the checks, so an early return leaves the scope without kept.succeeded()
    // having been called.
    table_kept_scope kept(table);
    request r;
    if (prepare(table, ROW_LINES, count, names, cursor, r) != 0)
        return -1;
    const int32_t old_rows = row_count(table);
    const int32_t p = insertion_index(r, position, old_rows);
    insert_common(table, ROW_LINES, r, old_rows, p, names);
    // The kept rows are told of the insertion as soon as the row arrays have grown, before the
    // cells are added.
    table_kept_rows_inserted(table, p, count);
    const int32_t columns = column_count(table);
    if (insert_row_cells(table, old_rows, count, p) == 0 && r.cell_labels.count > 0)
        (void)table_set_row_cell_labels(table, p, count, static_cast<const char16_t* const*>(r.cell_labels.values),
                                        false);
    if (columns > 0) {
        shift_row_positions(table, columns, count, p);
        shift_selection(table, false, columns, count, p);
        // Under browse selection a Table with no selected names gets its first sensitive cell
        // selected. This waits until the cells exist and the old selection has moved; the mixed
        // state is cleared first and the selected names are brought into line last.
        if (int_of(table, ATTR_SELECTION_POLICY) == UI_BROWSE_SELECT && _ui_attr_count(table, ATTR_SELECTED_NAMES) <= 0) {
            (void)_ui_attr_modify_int(table, ATTR_MIXED_VALUE, 0);
            (void)write_index_set(table, ATTR_SELECTED_ITEMS, {table_first_sensitive_cell(table, nullptr, nullptr)});
            (void)table_sync_selected_names(table);
        }
    } else {
        // Without columns there are no cell positions to move; passing 0 skips the cells and
        // shifts the selected rows alone.
        shift_selection(table, false, 0, count, p);
    }
    (void)write_index_set(table, ATTR_INIT_SELECTED_ITEMS, {});
    (void)write_index_set(table, ATTR_INIT_SELECTED_ROWS, {});
    // Marked once the rows, cells and selections are done, ahead of the relayout.
    kept.succeeded();
    table_relayout(table);
    return 0;
}

} // namespace table
