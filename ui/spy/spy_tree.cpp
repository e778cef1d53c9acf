// The tool's database tree: the children of a key become items of the Tree
// named by their full paths, labelled by the area they belong to. Items are
// made on expansion and deleted on collapse, so every expansion reads the
// database again.
#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/paths/qor_search_paths.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/images/img_record.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_views.h"
#include "ui/trees/graph.h"
#include "ui/trees/internal/tree_internal.h"
#include "zarevud/baselib/btk_utf.h"

namespace {

// How a key's children are labelled.
enum class fill_mode { root, ui, classes, kernel, component_db, fonts, colors, images, instances, font_cache, generic };

// Converts in two passes, the first only measuring. The buffer gets one unit more for the
// terminator, which the final resize cuts off again; text that cannot be converted gives an empty
// string.
std::u16string wide(const char* text)
{
    const size_t needed = btk_utf8_mbstowcs(nullptr, text, 0);
    if (needed == static_cast<size_t>(-1))
        return {};
    std::u16string result(needed + 1, u'\0');
    (void)btk_utf8_mbstowcs(result.data(), text, result.size());
    result.resize(needed);
    return result;
}

bool path_is(const std::string& path, int area)
{
    return path == _ui_spy_root_path(area);
}

void classify(const std::string& path, fill_mode* mode, bool* sorted)
{
    *sorted = false;
    // Indexed by area number, so the order must follow areas 0 to 4 of _ui_spy_root_path.
    static const fill_mode kOwn[] = {fill_mode::root, fill_mode::ui, fill_mode::classes, fill_mode::kernel,
                                     fill_mode::component_db};
    for (int area = 0; area <= 4; ++area) {
        if (path_is(path, area)) {
            *mode = kOwn[area];
            return;
        }
    }
    // Area 4 itself was matched exactly above and returned, so this catches only what lies beneath
    // it. Moving this test ahead of the loop would turn the component database's own labelled
    // entries into instances.
    if (_ui_spy_path_in_root(path.c_str(), 4) != 0) {
        *mode = fill_mode::instances;
        *sorted = path_is(path, 9) || path_is(path, 10) || path_is(path, 11);
    } else if (path_is(path, 6)) {
        *mode = fill_mode::colors;
    } else if (path_is(path, 5)) {
        *mode = fill_mode::fonts;
    } else if (_ui_spy_path_in_root(path.c_str(), 14) != 0) {
        *mode = fill_mode::font_cache;
        *sorted = true;
    } else if (path_is(path, 7)) {
        *mode = fill_mode::images;
        *sorted = true;
    } else {
        *mode = fill_mode::generic;
        *sorted = path_is(path, 8) || path_is(path, 13);
    }
}

// The label of a key listed only by its own name in the table, or null.
const char* listed_label(const char* name, const char* const (*table)[2], size_t count)
{
    // Exact comparison with the first column; a null result makes label_of leave the key out of
    // the tree.
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(name, table[i][0]) == 0)
            return table[i][1];
    }
    return nullptr;
}

// Takes the table's length from its type, so a row can be added without adjusting a count.
template <size_t N>
const char* listed_label(const char* name, const char* const (&table)[N][2])
{
    return listed_label(name, table, N);
}

// These tables also act as filters: in the modes that use them, a subkey without a row here is not
// shown at all.
const char* const kUiLabels[][2] = {
    {"UI_CLASS", "Classes"}, {"UI_KERNEL", "Kernel Database"}, {"UI_COMPONENT_DB", "Component Database"}};
const char* const kKernelLabels[][2] = {
    {"UI_FONT", "Fonts"}, {"UI_COLOR", "Colors"}, {"UI_IMAGE", "Images"}, {"UI_STYLES", "Styles"}};
const char* const kComponentDbLabels[][2] = {
    {"_UI_RESOURCE_DB", "Dialog Cache"}, {"_UI_INSTANCE_DB", "Dialog Database"}, {"_UI_PHOLDER_DB", "PlaceHolder Cache"}};
const char* const kFontLabels[][2] = {{"UI_FONT_FONTS", "Font Cache"}};
const char* const kColorLabels[][2] = {
    {"UI_COLOR_CURRENT_COLORS", "Current Colors"}, {"UI_COLOR_SCHEMES", "Color Schemes"}};

// Starts as not listed, so a path through label_of that sets nothing hides the key.
struct listing {
    bool listed = false;
    std::string label;
    const char* type = "node";
    std::string help;
};

listing label_of(fill_mode mode, db_handle subkey, const char* name, const std::string& child_path)
{
    listing out;
    out.label = name;
    const char* fixed = nullptr;
    switch (mode) {
    case fill_mode::root:
        // At the root only the key of area 1 is shown, labelled with the product prefix and given
        // the item type "root"; the others return unlisted.
        if (child_path == _ui_spy_root_path(1)) {
            const char* prefix = qor_get_product_prefix();
            out = {true, prefix != nullptr ? prefix : "", "root", {}};
        }
        return out;
    case fill_mode::ui:
        fixed = listed_label(name, kUiLabels);
        break;
    case fill_mode::kernel:
        fixed = listed_label(name, kKernelLabels);
        break;
    case fill_mode::component_db:
        fixed = listed_label(name, kComponentDbLabels);
        break;
    case fill_mode::fonts:
        fixed = listed_label(name, kFontLabels);
        break;
    case fill_mode::colors:
        fixed = listed_label(name, kColorLabels);
        break;
    case fill_mode::images: {
        // The key's own name stays as the label when the image database gives none, so the image
        // is listed either way.
        const char* image_name = imgstore::_ui_image_db_get_name(subkey);
        if (image_name != nullptr)
            out.label = image_name;
        out.listed = true;
        return out;
    }
    case fill_mode::instances: {
        // The type name goes into the help text, while the label remains the key's own name.
        const char* type = _ui_krn_get_type_name(subkey);
        if (type != nullptr)
            out.help = type;
        out.listed = true;
        return out;
    }
    case fill_mode::font_cache:
        // A family keeps its name; an entry is named by its encoding, style
        // and size, and one whose encoding has no name is left out.
        out.listed = db_subkey_count(subkey) > 0 || _ui_spy_font_label(subkey, &out.label);
        return out;
    case fill_mode::classes:
    case fill_mode::generic:
        out.listed = true;
        return out;
    }
    // Reached only by the modes that look in a table.
    if (fixed != nullptr) {
        out.listed = true;
        out.label = fixed;
    }
    return out;
}

std::string child_path_of(const std::string& path, const char* name)
{
    // The root path already ends in its slash: "/" and "A" give "/A", while "/A" and "B" give
    // "/A/B".
    return path == "/" ? "/" + std::string(name) : path + "/" + name;
}

void set_item(db_handle tree, uiGraphTop* graph, const char* item, int32_t attribute, intptr_t value)
{
    // The list holds attribute and value pairs and ends with a 0 in place of an attribute.
    const intptr_t list[] = {attribute, value, 0};
    (void)tree::tree_item_modify(tree, graph, item, list);
}

// Case-insensitive over the wide labels, ties by code units.
bool label_before(const std::u16string& a, const std::u16string& b)
{
    // Only ASCII letters are folded. The bound also keeps the argument of tolower within the range
    // it accepts; other units are compared as they are.
    const auto lower = [](char16_t c) { return c < 0x80 ? static_cast<char16_t>(std::tolower(c)) : c; };
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const char16_t x = lower(a[i]);
        const char16_t y = lower(b[i]);
        if (x != y)
            return x < y;
    }
    // When one label is the start of the other, the shorter comes first, so "Font" precedes
    // "fonts". Labels equal but for case fall to the last line, where "Font" precedes "font" by
    // code unit.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// Needs at least one child under the path, because size() - 1 below would wrap around on an empty
// list. _ui_spy_tree_fill calls it only after listing more than one.
void sort_children(tree::uiTreeData* data, uiGraphTop* graph, const std::string& path)
{
    uiGraphNode* parent = _ui_graph_find_node(graph, path.c_str());
    if (parent == nullptr)
        return;
    std::vector<std::pair<std::u16string, std::string>> children;
    for (uiGraphNode* child = _ui_graph_first_child(parent); child != nullptr; child = _ui_graph_next_sibling(child)) {
        // An item without a label is sorted by its name. Both strings are copied, so the moves
        // below do not depend on the node pointers.
        std::u16string label = child->label != nullptr ? std::u16string(child->label) : wide(child->name);
        children.emplace_back(std::move(label), child->name);
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& a, const auto& b) { return label_before(a.first, b.first); });
    // Works from the last but one to the first, moving each item before its successor, which is
    // already in place. For A, B and C in the order C A B, moving B before C gives B C A, and
    // moving A before B gives A B C.
    for (size_t i = children.size() - 1; i-- > 0;) {
        tree::TreeNodeRequest request{};
        request.info.request = tree::NODE_REQ_MOVE;
        request.info.name = children[i].second.c_str();
        request.info.parent_name = path.c_str();
        request.info.before_name = children[i + 1].second.c_str();
        (void)tree::tree_node_request(data, &request);
    }
}

} // namespace

// Adds the missing items below path, then sorts, then expands. It can be repeated on a filled
// node, because items already in the graph are kept.
void _ui_spy_tree_fill(db_handle tree, const char* path, int recursive, int expand)
{
    tree::uiTreeData* data = tree::tree_data(tree);
    if (data == nullptr || path == nullptr)
        return;
    uiGraphTop* graph = data->graph;
    const std::string node(path);
    // A path without a live key skips the loop and is treated below like a key without children.
    const db_handle key = _ui_spy_live_key(path);
    fill_mode mode = fill_mode::generic;
    bool sorted = false;
    classify(node, &mode, &sorted);
    int listed = 0;
    std::string previous;
    if (key != DB_HANDLE_ERROR) {
        // The refresh rebuilds the tool's style keys before the walk, so the first handle has to
        // come from its result and not from an earlier lookup.
        for (db_handle subkey = _ui_spy_refresh_key(key); subkey != DB_HANDLE_ERROR;
             subkey = db_next_subkey(key, subkey)) {
            const char* name = db_key_name(subkey);
            if (name == nullptr)
                continue;
            const std::string child = child_path_of(node, name);
            const listing shown = label_of(mode, subkey, name, child);
            if (!shown.listed)
                continue;
            // An item that exists keeps its label and help text, but it still counts as listed and
            // still becomes the predecessor of the next one.
            if (_ui_graph_find_node(graph, child.c_str()) == nullptr) {
                // The attribute list holds bare pointers into these strings, so they must live
                // until the insert call has returned.
                const std::u16string label = wide(shown.label.c_str());
                const std::u16string help = wide(shown.help.c_str());
                const intptr_t list[] = {tree::ATTR_NAME,
                                         reinterpret_cast<intptr_t>(child.c_str()),
                                         tree::ATTR_PARENT_NAME,
                                         reinterpret_cast<intptr_t>(node.c_str()),
                                         tree::ATTR_LABEL,
                                         reinterpret_cast<intptr_t>(label.c_str()),
                                         tree::ATTR_CLASS_NAME,
                                         reinterpret_cast<intptr_t>(shown.type),
                                         tree::ATTR_HELP_TEXT,
                                         shown.help.empty() ? 0 : reinterpret_cast<intptr_t>(help.c_str()),
                                         tree::ATTR_TREE_INDICATE_CHILDREN,
                                         db_subkey_count(subkey) > 0 ? 1 : 0,
                                         0};
                (void)tree::tree_insert_item(tree, graph, previous.empty() ? "" : previous.c_str(), INT32_MIN, nullptr,
                                             list);
            }
            // Counts shown subkeys, whether inserted now or earlier; hidden ones have already been
            // skipped.
            ++listed;
            previous = child;
            // Descendants are filled but not expanded, as expand is passed as 0. Refreshing a
            // style key replaces only the keys below it, so the subkey this loop stands on remains
            // valid.
            if (recursive != 0)
                _ui_spy_tree_fill(tree, child.c_str(), 1, 0);
        }
    }
    // Sorting waits until all children are inserted, as each insert places an item after the
    // previous one in database order.
    if (listed > 1 && sorted)
        sort_children(data, graph, node);
    // The children marker was set from the raw subkey count, which includes subkeys that label_of
    // hides. If nothing turns out to be shown, the marker is taken back and the node is not
    // expanded.
    if (listed == 0) {
        set_item(tree, graph, path, tree::ATTR_TREE_INDICATE_CHILDREN, 0);
        return;
    }
    if (expand != 0)
        set_item(tree, graph, path, tree::ATTR_EXPANDED, 1);
}

void _ui_spy_tree_collapse(db_handle tree, const char* path)
{
    tree::uiTreeData* data = tree::tree_data(tree);
    if (data == nullptr || path == nullptr)
        return;
    // The node is closed before its children are deleted from the graph.
    set_item(tree, data->graph, path, tree::ATTR_EXPANDED, 0);
    // Only style keys lose their children here and get a placeholder instead; for other keys the
    // call changes nothing in the database.
    if (const db_handle key = _ui_spy_live_key(path); key != DB_HANDLE_ERROR)
        _ui_spy_forget_key(key);
    uiGraphNode* parent = _ui_graph_find_node(data->graph, path);
    if (parent == nullptr)
        return;
    // The names are copied before anything is deleted, since the originals belong to the nodes
    // about to go.
    std::vector<std::string> names;
    for (uiGraphNode* child = _ui_graph_first_child(parent); child != nullptr; child = _ui_graph_next_sibling(child))
        names.emplace_back(child->name);
    // Pointers are taken only once names is complete. A vector that is still growing can move its
    // strings and leave earlier pointers dangling.
    std::vector<const char*> list;
    for (const std::string& name : names)
        list.push_back(name.c_str());
    if (!list.empty())
        (void)tree::tree_delete_items(tree, static_cast<int32_t>(list.size()), list.data());
}
