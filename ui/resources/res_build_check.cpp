// The resource-file check: the file parses, its Dialog is named like the
// file, and parallel array attributes have the same number of elements.
#include <cstdio>
#include <cstring>
#include <memory>

#include "ui/kernel/krn_attr_registry.h"
#include "ui/resources/res_build.h"
#include "ui/resources/res_read.h"
#include "ui/resources/res_resolve.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Checks a resource file without creating any key. _ui_mgr_check_res_file takes the expected
// dialog name from the path, parses the text, compares the name of a Dialog at the top and then
// has _ui_parser_check_array_counts walk the tree. For each node check_node looks up its array
// settings in the table below and compares the lengths of the arrays that belong together. Reasons
// go to standard error. The helpers return -1 for a mismatch, while the file check returns 0 for
// failure and 1 for success.
struct array_dependents {
    const char* names;      // the name array
    const char* class_name; // null: any class
    const char* dependents[5];
};

// Rows for a class come before the row for any class.
constexpr array_dependents DEPENDENTS[] = {
    {"Names", "RadioGroup", {"Labels", "ItemHelpText", "ItemImage", "_ItemImageFG", "_ItemImageBG"}},
    {"Names", "Label", {"Labels", "ItemImage", "_ItemImageFG", "_ItemImageBG"}},
    {"Names", "Layout", {}},
    {"Names", "ScrolledLayout", {}},
    {"Names", nullptr, {"Labels", "ItemHelpText"}},
    {"GroupNames", nullptr, {"GroupLabels", "GroupHelpText", "GroupItems", "GroupStates"}},
    {"TreeColumnsNames", nullptr, {"TreeColumnsTitles", "TreeColumnsWidths", "TreeColumnsJusts"}},
    {"TreeNodeTypeNames",
     nullptr,
     {"TreeNodeTypeHelpTexts", "TreeNodeTypePrefixs", "TreeNodeTypeAppends", "TreeNodeTypeExpandedImages",
      "TreeNodeTypeCollapsedImages"}},
    {"SymbolNames", nullptr, {"SymbolImages"}},
    {"RowNames", nullptr, {"RowLabels"}},
    {"ColumnNames", nullptr, {"ColumnLabels", "ColumnWidths", "ColumnResizings"}},
};

// The first matching row wins, which is why the rows for a class must stand first. Names on a
// Label gives the row without ItemHelpText, on a Layout an empty row that compares nothing, and on
// a Table the row for any class. A node without a class name matches only the rows for any class.
const array_dependents* _ui_parser_array_dependents(const char* names, const char* class_name)
{
    for (const array_dependents& row : DEPENDENTS) {
        if (std::strcmp(row.names, names) == 0 &&
            (row.class_name == nullptr || (class_name != nullptr && std::strcmp(row.class_name, class_name) == 0)))
            return &row;
    }
    return nullptr;
}

const char* attribute_name(int32_t id)
{
    // An unknown id becomes "", which equals no name in the table and keeps null away from strcmp.
    const char* name = _ui_krn_registry_attr_name(DB_HANDLE_ERROR, id);
    return name != nullptr ? name : "";
}

// The element count of an array setting of the node named name, or -1.
int32_t array_count(const ui_parse_node* node, const char* name)
{
    const auto* settings = static_cast<const ui_attr_setting*>(node->payload);
    for (int32_t i = 0; settings != nullptr && i < node->count; ++i) {
        const int32_t kind = settings[i].value_type;
        // Relies on the array kinds lying together in their enumeration, from UI_PVAL_INT_ARRAY to
        // UI_PVAL_TEXT_ARRAY. check_node makes the same assumption.
        if (kind >= UI_PVAL_INT_ARRAY && kind <= UI_PVAL_TEXT_ARRAY && std::strcmp(attribute_name(settings[i].id), name) == 0)
            return settings[i].count;
    }
    return -1;
}

// Goes on after a mismatch, so one run prints them all. Names with 3 elements beside Labels with 2
// prints two lines and gives -1.
int check_node(const ui_parse_node* node)
{
    int result = 0;
    const auto* settings = static_cast<const ui_attr_setting*>(node->payload);
    for (int32_t i = 0; settings != nullptr && i < node->count; ++i) {
        if (settings[i].value_type < UI_PVAL_INT_ARRAY || settings[i].value_type > UI_PVAL_TEXT_ARRAY)
            continue;
        const char* names = attribute_name(settings[i].id);
        const array_dependents* row = _ui_parser_array_dependents(names, node->class_name);
        if (row == nullptr)
            continue;
        // Slots a row does not fill are null and are skipped. The start at 4 must follow the size
        // of the dependents array.
        for (int32_t d = 4; d >= 0; --d) {
            const char* dependent = row->dependents[d];
            if (dependent == nullptr)
                continue;
            const int32_t count = array_count(node, dependent);
            // A dependent array that is absent (-1) is accepted; one that is present but empty has
            // count 0 and must match like any other.
            if (count == -1 || count == settings[i].count)
                continue;
            std::fprintf(stderr, "Attribute array count mismatch on component %s.\n",
                         node->text != nullptr ? node->text : "<NULL>");
            std::fprintf(stderr, "Attribute %s has count of %d, Attribute %s has count of %d\n", names,
                         settings[i].count, dependent, count);
            result = -1;
        }
    }
    return result;
}

// Ties setup and release of the context to a scope, so each early return of the file check
// releases it. The destructor body runs before the member is destroyed, so the context still
// exists while it is released.
struct context_guard {
    std::unique_ptr<ui_parser_context> context = std::make_unique<ui_parser_context>();
    context_guard() { _ui_parser_init_context(context.get()); }
    ~context_guard() { _ui_parser_release_context(context.get()); }
};

} // namespace

int _ui_parser_check_array_counts(ui_parse_node* list, const ui_parse_node* stop)
{
    int result = 0;
    // The node stop itself is not checked; with null the walk runs to the end of the list.
    for (ui_parse_node* node = list; node != nullptr && node != stop; node = node->next) {
        if (check_node(node) == -1)
            result = -1;
        const bool cascade = node->class_name != nullptr && std::strcmp(node->class_name, "CascadeButton") == 0;
        // The walk does not go below a CascadeButton, nor below a MenuBar through the test that
        // follows. A child list is walked to its own end, hence the null stop, and a mismatch in
        // it does not end the outer loop.
        ui_parse_node* children = node->kind == UI_NODE_COMPONENT && !cascade ? res_children(node) : nullptr;
        if (node->type != UI_TYPE_MENU_BAR && children != nullptr && _ui_parser_check_array_counts(children, nullptr) == -1)
            result = -1;
    }
    return result;
}

int _ui_mgr_check_res_file(const char* path)
{
    if (path == nullptr || path[0] == 0) {
        std::fprintf(stderr, "File name/path error\n");
        return 0;
    }
    const char* slash = std::strrchr(path, '/');
    // The name runs from the last slash to the last dot after it: forms/main.res gives main, and
    // a.b.res gives a.b. A file called .res leaves length 0 and is refused.
    const char* base = slash != nullptr ? slash + 1 : path;
    const char* dot = std::strrchr(base, '.');
    const size_t length = dot != nullptr ? static_cast<size_t>(dot - base) : std::strlen(base);
    // A length equal to the buffer size is refused too, because the terminating zero needs the
    // last byte.
    if (length == 0 || length >= UI_PARSER_FILE_NAME_SIZE) {
        std::fprintf(stderr, "File name/path error\n");
        return 0;
    }
    char name[UI_PARSER_FILE_NAME_SIZE];
    std::memcpy(name, base, length);
    name[length] = 0;
    context_guard guard;
    _ui_parser_set_file_name(path, guard.context.get());
    char* text = _ui_mgr_read_text_file(path);
    if (text == nullptr) {
        std::fprintf(stderr, "Failed to open resource file: %s\n", path);
        return 0;
    }
    ui_parse_node* tree = _ui_parser_check_tree(name, text, guard.context.get());
    // The tree is still used below, so it must not point into this text.
    freemem(text);
    if (tree == nullptr) {
        std::fprintf(stderr, "Failed to parse resource file: %s\n", path);
        // Printed only when the context has recorded include entries, as a hint at a likelier
        // cause than the syntax.
        if (include_res_array_count(guard.context.get()) > 0)
            std::fprintf(stderr, "Failed to open included file, make sure a search-path is defined\n");
        return 0;
    }
    // A file whose first node is of another class passes without a name test. The comparison is
    // case-sensitive.
    if (tree->class_name != nullptr && std::strcmp(tree->class_name, "Dialog") == 0 &&
        (tree->text == nullptr || std::strcmp(tree->text, name) != 0)) {
        std::fprintf(stderr, "The Dialog name doesn't match the resource file name: %s\n", path);
        return 0;
    }
    if (_ui_parser_check_array_counts(tree, nullptr) == -1) {
        std::fprintf(stderr, "Failed to parse resource file: %s\n", path);
        return 0;
    }
    return 1;
}
