// The parser tables: the fixed keywords, a row for every declarable class,
// the attribute templates taken from the class defaults, and the lookup of
// head words (keywords, class names and attribute references).
#include <cstring>
#include <strings.h>

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_validate.h"
#include "ui/resources/internal/res_handlers.h"
#include "ui/resources/internal/res_parse.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Builds and searches the table that tells the resource parser which handler and which attribute
// defaults belong to a word. _ui_parser_get_tables makes it on first use and again when the number
// of kernel classes changes: make_tables copies the fixed rows, appends the remaining public
// classes and has build_templates add the attribute defaults. The lookups by code, name and
// attribute read the same static table without building it, so they find nothing before that. Rows
// and templates belong to the table; pointers to them end with _ui_parser_free_tables or a
// rebuild.
constexpr int32_t FIXED_ROWS = 32;
constexpr int32_t LAYOUT_ATTRIBUTE = 792;

// Type 0 marks a word without templates: make_tables builds none for it and res_row_of_code
// refuses the code. The other codes here are negative, so they cannot meet the positive ones given
// to the appended classes. FIXED_ROWS must match the number of rows; with fewer initializers the
// last rows would have a null name, which the strcmp loops would read.
const ui_parser_keyword FIXED[FIXED_ROWS] = {
    {"Dialog", res_definition_handler, -2, nullptr, 0},
    {"Layout", res_definition_handler, -1, nullptr, 0},
    {"SubLayout", res_reference_handler, 0, nullptr, 0},
    {"ScrLayout", res_definition_handler, -32, nullptr, 0},
    {"ScrolledLayout", res_reference_handler, -16, nullptr, 0},
    {"Tab", res_names_declaration_handler, -4, nullptr, 0},
    {"Menu", res_reference_handler, 0, nullptr, 0},
    {"MenuBar", res_names_declaration_handler, -5, nullptr, 0},
    {"MenuPane", res_definition_handler, -6, nullptr, 0},
    {"CascadeButton", res_names_declaration_handler, -10, nullptr, 0},
    {"ToolBar", res_definition_handler, -12, nullptr, 0},
    {"SubToolBar", res_reference_handler, 0, nullptr, 0},
    {"FlyOutButton", res_names_declaration_handler, -17, nullptr, 0},
    {"Sash", res_definition_handler, -15, nullptr, 0},
    {"SashLayout", res_reference_handler, 0, nullptr, 0},
    {"DrawingArea", res_plain_declaration_handler, -18, nullptr, 0},
    {"DrawingAreaLayout", res_definition_handler, -19, nullptr, 0},
    {"NakedWindow", res_plain_declaration_handler, -26, nullptr, 0},
    {"NakedWindowLayout", res_definition_handler, -27, nullptr, 0},
    {"MZRWindow", res_plain_declaration_handler, -30, nullptr, 0},
    {"MZRWindowLayout", res_definition_handler, -31, nullptr, 0},
    {"Table", res_plain_declaration_handler, -20, nullptr, 0},
    {"TableLayout", res_definition_handler, -21, nullptr, 0},
    {"Tree", res_plain_declaration_handler, -22, nullptr, 0},
    {"TreeAttributeWindow", res_definition_handler, -23, nullptr, 0},
    {"Grid", res_grid_handler, 0, nullptr, 0},
    {"Rows", res_strips_handler, 0, nullptr, 0},
    {"Cols", res_strips_handler, 0, nullptr, 0},
    {"Pos", res_position_handler, 0, nullptr, 0},
    {"Size", res_span_handler, 0, nullptr, 0},
    {"Components", res_components_handler, 0, nullptr, 0},
    {"Resources", res_resources_handler, 0, nullptr, 0},
};

// Type codes whose templates are those of another row.
struct class_alias {
    int32_t code;
    // No value here is itself listed as a code, so a single replacement is enough.
    int32_t uses;
};
constexpr class_alias CLASS_OF[] = {{-32, -16}, {-31, -30}, {-27, -26}, {-23, -22}, {-21, -20}, {-19, -18}};

// Attributes with a second name in resources.
struct attribute_alias {
    int32_t base;
    const char* name;
    // Id carried by the copied template: 455 for LabelMsgID against base 2, but still 42 for
    // ModalOveride, which only adds a spelling.
    int32_t id;
};
constexpr attribute_alias ALIASES[] = {
    {2, "LabelMsgID", 455}, {25, "HelpTextMsgID", 456}, {68, "LabelsMsgIDs", 457},
    {41, "ItemHelpTextMsgIDs", 458}, {42, "ModalOveride", 42},
};

// Owned heap block, closed by a zeroed row after the last used one; null while nothing is built.
ui_parser_keyword* s_tables = nullptr;
// Rows in use without the closing row, so loops bounded by it do not meet a null name.
int32_t s_row_count = 0;
// Class count the tables were built for, -1 while there are none.
int32_t s_class_count = -1;
int s_strict_check = 0;

// Both passes of build_templates ask this, first to reserve the extra slot and then to fill it.
const attribute_alias* alias_of_base(int32_t id)
{
    for (const attribute_alias& alias : ALIASES) {
        if (alias.base == id)
            return &alias;
    }
    return nullptr;
}

// The parser value type of a storage kind (0 when it has none).
int32_t parser_type(int32_t kind, int32_t attribute)
{
    switch (kind) {
    case DB_KIND_INT32:
    case DB_KIND_INT8:
    case DB_KIND_INT16:
    case DB_KIND_INT1:
        // Boolean and three-state attributes refuse 3; every other takes it.
        return _ui_krn_validate_bool(attribute, 3) == -1 ? UI_PVAL_BOOL : UI_PVAL_INT;
    case DB_KIND_FLOAT:
        return UI_PVAL_DOUBLE;
    case DB_KIND_ASCII:
    case DB_KIND_WCHAR:
        return UI_PVAL_TEXT;
    // Array kinds are the element kind with DB_KIND_ARRAY or-ed in. Only INT1 elements give a
    // boolean array; the other integer arrays are not probed with the value 3 as single integers
    // are.
    case DB_KIND_ARRAY | DB_KIND_INT32:
    case DB_KIND_ARRAY | DB_KIND_INT8:
    case DB_KIND_ARRAY | DB_KIND_INT16:
        return UI_PVAL_INT_ARRAY;
    case DB_KIND_ARRAY | DB_KIND_INT1:
        return UI_PVAL_BOOL_ARRAY;
    case DB_KIND_ARRAY | DB_KIND_FLOAT:
        return UI_PVAL_DOUBLE_ARRAY;
    case DB_KIND_ARRAY | DB_KIND_ASCII:
    case DB_KIND_ARRAY | DB_KIND_WCHAR:
        return UI_PVAL_TEXT_ARRAY;
    // The grid is recognized by its attribute id, and only when the storage kind matched no case
    // above.
    default:
        return attribute == LAYOUT_ATTRIBUTE ? UI_PVAL_GRID : UI_PVAL_NONE;
    }
}

// Fills a template with the class default of one value.
void fill_template(ui_attr_setting* entry, const char* name, int32_t id, int32_t type, db_handle value)
{
    *entry = ui_attr_setting{};
    entry->name = name;
    entry->id = id;
    entry->name2 = name;
    entry->value_type = type;
    entry->value_handle = value;
    // Array and grid types have no case: their entries carry just value_handle, and the value is
    // read through it.
    switch (type) {
    case UI_PVAL_INT:
    case UI_PVAL_BOOL:
        (void)db_retrieve_value(value, &entry->int_value);
        break;
    case UI_PVAL_DOUBLE:
        (void)db_retrieve_value(value, &entry->double_value);
        break;
    case UI_PVAL_TEXT: {
        int32_t kind = 0;
        (void)db_value_info_type(value, &kind);
        const void* text = nullptr;
        (void)db_retrieve_value(value, &text);
        // The entry gets its own narrow copy, because free_templates frees string_value. A null
        // default leaves it null.
        if (text != nullptr)
            entry->string_value = kind == DB_KIND_WCHAR ? wstostr_dup(static_cast<const char16_t*>(text))
                                                        : cstr_dup(static_cast<const char*>(text));
        break;
    }
    default:
        break;
    }
}

// Works for a partly built row as well, since template_count covers just the entries already
// filled. The names are borrowed pointers and are not freed.
void free_templates(ui_parser_keyword* row)
{
    for (int32_t i = 0; i < row->template_count; ++i)
        freemem(row->templates[i].string_value);
    freemem(row->templates);
    row->templates = nullptr;
    row->template_count = 0;
}

// The templates of the class named like the row: 0, or -1 when a default
// has no parser type.
int build_templates(ui_parser_keyword* row)
{
    const db_handle key = _ui_krn_get_class_key_by_name(row->name);
    // A row without a class of its name is valid and simply has no templates.
    if (key == DB_HANDLE_ERROR)
        return 0;
    const int32_t values = db_value_count(key);
    int32_t needed = 0;
    // First pass: counts the slots. Its skip tests must stay identical to those of the second
    // pass, or the block would no longer fit what is written into it.
    for (int32_t i = 0; i < values; ++i) {
        int32_t id = 0;
        const db_handle value = db_value_by_index(key, i);
        if (value == DB_HANDLE_ERROR || db_value_info_name(value, &id) == 0 || id < 0)
            continue;
        const char* name = _ui_krn_registry_attr_name(key, id);
        // Attributes whose name starts with an underscore get no template, so
        // _ui_parser_find_template cannot return them.
        if (name == nullptr || name[0] == '_' || name[0] == 0)
            continue;
        needed += alias_of_base(id) != nullptr ? 2 : 1;
    }
    // One slot more than needed holds the zeroed closing entry. With defaults for ids 2 and 7,
    // needed is 2 + 1 = 3 and four slots are allocated: id 2, its copy with id 455, id 7 and the
    // end.
    row->templates = static_cast<ui_attr_setting*>(getmem_null(sizeof(ui_attr_setting) * (needed + 1)));
    // Running out of memory also answers -1; template_count is still 0, so there is nothing to
    // free in this row.
    if (row->templates == nullptr)
        return -1;
    int32_t at = 0;
    for (int32_t i = 0; i < values && at < needed; ++i) {
        int32_t id = 0;
        const db_handle value = db_value_by_index(key, i);
        if (value == DB_HANDLE_ERROR || db_value_info_name(value, &id) == 0 || id < 0)
            continue;
        const char* name = _ui_krn_registry_attr_name(key, id);
        if (name == nullptr || name[0] == '_' || name[0] == 0)
            continue;
        int32_t kind = 0;
        (void)db_value_info_type(value, &kind);
        const int32_t type = parser_type(kind, id);
        if (type == UI_PVAL_NONE) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Wrong UI data base value type.", "ParserFunction");
            // Records the entries filled so far, so that _ui_parser_free_tables releases their
            // text copies.
            row->template_count = at;
            return -1;
        }
        fill_template(&row->templates[at++], name, id, type, value);
        if (const attribute_alias* alias = alias_of_base(id)) {
            ui_attr_setting& copy = row->templates[at++];
            // The index has moved on twice by now: at - 1 is the copy and at - 2 the entry just
            // filled.
            copy = row->templates[at - 2];
            // The struct assignment copied the pointer only. Without a duplicate, free_templates
            // would free the same string twice.
            copy.string_value = copy.string_value != nullptr ? cstr_dup(copy.string_value) : nullptr;
            copy.name = alias->name;
            copy.name2 = alias->name;
            copy.id = alias->id;
        }
    }
    row->template_count = at;
    row->templates[at] = ui_attr_setting{};
    return 0;
}

int make_tables()
{
    // Counts public classes including those that already have a fixed row, so the block is an
    // upper bound. With 40 public classes, 15 of them fixed, 40 + 32 + 1 = 73 rows are allocated,
    // and 32 + 25 = 57 are used before the closing row.
    int32_t classes = 0;
    const char* name = nullptr;
    for (db_handle key = _ui_krn_first_class(&name); key != DB_HANDLE_ERROR; key = _ui_krn_next_class(key, &name)) {
        if (_ui_krn_is_private_class(key) == 0)
            ++classes;
    }
    s_tables = static_cast<ui_parser_keyword*>(getmem_null(sizeof(ui_parser_keyword) * (classes + FIXED_ROWS + 1)));
    if (s_tables == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Not enough memory to create parser tables.", "ParserFunction");
        return -1;
    }
    std::memcpy(s_tables, FIXED, sizeof FIXED);
    int32_t rows = FIXED_ROWS;
    // Appended classes are numbered 1, 2, 3 in registry order, so a code is meaningful only
    // together with the table it came from.
    int32_t code = 1;
    // The row limit keeps the last slot free for the closing row, even if this pass were to see
    // more classes than the first.
    for (db_handle key = _ui_krn_first_class(&name); key != DB_HANDLE_ERROR && rows < classes + FIXED_ROWS;
         key = _ui_krn_next_class(key, &name)) {
        if (_ui_krn_is_private_class(key) != 0 || name == nullptr)
            continue;
        // A class with a fixed row keeps that row's handler and code. A second row would not be
        // reached by name, because res_row_of_name takes the first match.
        bool fixed = false;
        for (const ui_parser_keyword& row : FIXED)
            fixed = fixed || std::strcmp(row.name, name) == 0;
        if (fixed)
            continue;
        s_tables[rows++] = ui_parser_keyword{name, res_plain_declaration_handler, code++, nullptr, 0};
    }
    s_tables[rows] = ui_parser_keyword{};
    // Set before the templates are built, because the cleanup on failure frees up to this count.
    // Rows not yet reached have null templates and a count of 0.
    s_row_count = rows;
    for (int32_t i = 0; i < rows; ++i) {
        if (s_tables[i].type != 0 && build_templates(&s_tables[i]) != 0) {
            _ui_parser_free_tables();
            return -1;
        }
    }
    return 0;
}

} // namespace

// Returns the first row of the table, or null when building failed; the next call then tries
// again. A call may free the old table, so rows and templates obtained earlier must not be kept
// across it.
const ui_parser_keyword* _ui_parser_get_tables()
{
    const int32_t classes = _ui_krn_get_num_classes();
    if (s_tables != nullptr && classes != s_class_count)
        _ui_parser_free_tables();
    // The class count is stored on success only.
    if (s_tables == nullptr && make_tables() == 0)
        s_class_count = classes;
    return s_tables;
}

// Resets the counters with the pointer, so it can be called repeatedly, and the next
// _ui_parser_get_tables builds anew.
void _ui_parser_free_tables()
{
    for (int32_t i = 0; i < s_row_count && s_tables != nullptr; ++i)
        free_templates(&s_tables[i]);
    freemem(s_tables);
    s_tables = nullptr;
    s_row_count = 0;
    s_class_count = -1;
}

// Hands back the former setting so that a caller can restore it.
int _ui_parser_set_strict_check(int on)
{
    const int previous = s_strict_check;
    s_strict_check = on;
    return previous;
}

int _ui_strict_resource_check()
{
    return s_strict_check;
}

// Maps codes such as -21 (TableLayout) to the row that holds the templates, here -20 (Table). Code
// 0 gives null, because many keywords share it and the first of them would be an arbitrary answer.
const ui_parser_keyword* res_row_of_code(int32_t code)
{
    for (const class_alias& alias : CLASS_OF) {
        if (alias.code == code)
            code = alias.uses;
    }
    for (int32_t i = 0; i < s_row_count && s_tables != nullptr; ++i) {
        if (s_tables[i].type == code && code != 0)
            return &s_tables[i];
    }
    return nullptr;
}

// Class names and keywords are matched with their case, and a null name gives null.
const ui_parser_keyword* res_row_of_name(const char* name)
{
    for (int32_t i = 0; i < s_row_count && s_tables != nullptr && name != nullptr; ++i) {
        if (std::strcmp(s_tables[i].name, name) == 0)
            return &s_tables[i];
    }
    return nullptr;
}

// The class name must match in case while the attribute name need not. Aliases are found too,
// since they are entries of their own.
const ui_attr_setting* _ui_parser_find_template(const char* class_name, const char* attribute)
{
    const ui_parser_keyword* row = res_row_of_name(class_name);
    for (int32_t i = 0; row != nullptr && attribute != nullptr && i < row->template_count; ++i) {
        if (strcasecmp(row->templates[i].name, attribute) == 0)
            return &row->templates[i];
    }
    return nullptr;
}

// The result's type depends on *head_type: a ui_parser_keyword for 1, an attribute setting for 2.
// Table words are tried first and so win over an attribute reference of the same spelling.
const void* _ui_parser_lookup_function(ui_parser_context* context, const char* word, int32_t cluster,
                                       int32_t* head_type)
{
    if (const ui_parser_keyword* row = res_row_of_name(word)) {
        *head_type = 1;
        return row;
    }
    // An unknown word gives 0 under the strict check, but 2 with a null result without it, so a
    // caller must test the pointer even for 2.
    const void* setting = res_attribute_reference(context, word, cluster);
    *head_type = setting != nullptr || !_ui_strict_resource_check() ? 2 : 0;
    return setting;
}
