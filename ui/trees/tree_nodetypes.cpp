// This module implements the Tree's four node-type operations. A Tree keeps
// its node types twice, as the graph's type records and as six parallel
// array attributes whose element i describes one type; every operation
// here keeps the two in step.
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/trees/internal/graph_internal.h"
#include "ui/trees/internal/tree_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace tree {

namespace {

// The order matters: tree_nodetype_add reaches the three texts as elements 1 to 3 and the two
// images as elements 4 and 5, and the delete takes one element out of all six.
constexpr int32_t kTypeArrays[6] = {ATTR_TREE_NODE_TYPE_NAMES,          ATTR_TREE_NODE_TYPE_HELP_TEXTS,
                                    ATTR_TREE_NODE_TYPE_PREFIXS,        ATTR_TREE_NODE_TYPE_APPENDS,
                                    ATTR_TREE_NODE_TYPE_EXPANDED_IMAGES, ATTR_TREE_NODE_TYPE_COLLAPSED_IMAGES};

void refuse(const char* format, const char* name)
{
    (void)uimsg_error(UIMSG_APPLICATION, format, name);
}

// Guards the four operations against a missing description or a missing name, reporting either. An
// empty name passes.
bool well_formed(const ui_tree_ntype_t* type)
{
    if (type == nullptr || type->name == nullptr) {
        (void)uimsg_error(UIMSG_APPLICATION, "Bad ui_tree_ntype_t");
        return false;
    }
    return true;
}

// Null both for a component without a Tree record and for a record without a graph, so callers
// test once.
uiGraphTop* graph_of(db_handle component)
{
    uiTreeData* data = tree_data(component);
    return data != nullptr ? data->graph : nullptr;
}

// The type's element in TreeNodeTypeNames, -1 for none.
int32_t element_of(db_handle component, const char* name)
{
    // Returns the first exact match, case included; null elements are passed over. The index found
    // here is valid for all six arrays, as they run in parallel.
    const void* names = nullptr;
    const int32_t count = array_of(component, ATTR_TREE_NODE_TYPE_NAMES, &names);
    for (int32_t i = 0; i < count; ++i) {
        const char* at = static_cast<const char* const*>(names)[i];
        if (at != nullptr && std::strcmp(at, name) == 0)
            return i;
    }
    return -1;
}

// Replaces one element by taking it out and putting the new one in at the same index. For index 2
// of 5 the array shrinks to 4 and grows back to 5, the others ending where they were, which keeps
// the six arrays aligned.
void rewrite_element(db_handle component, int32_t attribute, int32_t index, const void* element)
{
    (void)_ui_attr_remove_array(component, attribute, 1, index);
    (void)_ui_attr_insert_array(component, attribute, element, 1, index);
}

// Loads a named image and lets the graph's largest node-type image cover it.
void measure_image(db_handle component, uiGraphTop* graph, const char* name)
{
    // A null or empty name means no image and leaves the sizes alone.
    if (name == nullptr || name[0] == 0)
        return;
    int32_t width = 0;
    int32_t height = 0;
    graph::image_size(graph::load_image(component, name), &width, &height);
    // Width and height grow separately and never shrink: with 16 by 16 held, an image of 24 by 12
    // gives 24 by 16.
    if (width > graph->image_width)
        graph->image_width = width;
    if (height > graph->image_height)
        graph->image_height = height;
}

// Frees the held text before copying the new one, so the new text must not point into the old. A
// null text just clears the field. The size of the character type picks the narrow or the wide
// copy at compile time.
template <typename T>
void replace(T** held, const T* text)
{
    freemem(*held);
    *held = nullptr;
    if (text == nullptr)
        return;
    if constexpr (sizeof(T) == 1)
        *held = cstr_dup(text);
    else
        *held = wcstr_dup(text);
}

} // namespace

// Adds the type to the graph first and to the attributes after, so a duplicate name or a failed
// allocation leaves the arrays untouched.
int tree_nodetype_add(db_handle component, const ui_tree_ntype_t* type)
{
    if (!well_formed(type))
        return -1;
    uiGraphTop* graph = graph_of(component);
    if (graph == nullptr)
        return -1;
    if (_ui_graph_find_node_type(graph, type->name) != nullptr) {
        refuse("NodeType \"%s\" already exists", type->name);
        return -1;
    }
    const uiGraphNodeTypeDesc desc = {type->name,           type->help,           type->prefix,
                                      type->append,         type->expanded_image, type->collapsed_image};
    if (_ui_graph_add_node_type(graph, &desc) == nullptr) {
        refuse("Failed to allocate data structure for NodeType \"%s\"", type->name);
        return -1;
    }
    const char16_t* wide[3] = {type->help, type->prefix, type->append};
    const char* images[2] = {type->expanded_image, type->collapsed_image};
    (void)_ui_attr_insert_array(component, ATTR_TREE_NODE_TYPE_NAMES, &type->name, 1, -1);
    // Each array must gain exactly one element or the later indices would no longer match, so a
    // missing text or image goes in as an empty string.
    for (int32_t i = 0; i < 3; ++i) {
        const char16_t* element = wide[i] != nullptr ? wide[i] : u"";
        (void)_ui_attr_insert_array(component, kTypeArrays[1 + i], &element, 1, -1);
    }
    for (int32_t i = 0; i < 2; ++i) {
        const char* element = images[i] != nullptr ? images[i] : "";
        (void)_ui_attr_insert_array(component, kTypeArrays[4 + i], &element, 1, -1);
        measure_image(component, graph, element);
    }
    return 0;
}

// Changes the parts of a type that the mask selects, first in the graph's record and then in the
// matching array. Parts applied before or after a refused text stay applied; the result is -1 all
// the same.
int _ui_tree_modify_nodetype_op(db_handle component, const ui_tree_ntype_t* type)
{
    static const char* const caller = "_ui_tree_modify_nodetype_op";
    if (!well_formed(type))
        return -1;
    uiGraphTop* graph = graph_of(component);
    uiGraphNodeType* record = graph != nullptr ? _ui_graph_find_node_type(graph, type->name) : nullptr;
    if (record == nullptr) {
        refuse("NodeType \"%s\" not found", type->name);
        return -1;
    }
    // Found before anything changes, so a type missing from the attributes is refused with its
    // graph record untouched.
    const int32_t index = element_of(component, type->name);
    if (index < 0) {
        report("%s: Did not find NodeType \"%s\" on component <%s>", caller, type->name, path(component));
        return -1;
    }
    // Each part of the mask in order; a missing value refuses that part.
    auto apply = [&](const auto& part) {
        // The answers are 0 for a part not asked for, 1 for one applied and -1 for one refused;
        // the image loop needs all three, as it measures only what was applied.
        if ((type->mask & part.bit) == 0)
            return 0;
        if (part.value == nullptr) {
            (void)uimsg_error(UIMSG_APPLICATION, part.missing, caller);
            return -1;
        }
        replace(&(record->*part.field), part.value);
        rewrite_element(component, part.attribute, index, &part.value);
        return 1;
    };
    struct Wide {
        uint32_t bit;
        const char16_t* value;
        // A pointer to the member, so that the one lambda can replace whichever text of the record
        // a table row names.
        char16_t* uiGraphNodeType::*field;
        int32_t attribute;
        const char* missing;
    };
    const Wide wide[3] = {
        {0x1, type->help, &uiGraphNodeType::help, ATTR_TREE_NODE_TYPE_HELP_TEXTS, "%s: Helptext is NULL"},
        {0x2, type->prefix, &uiGraphNodeType::prefix, ATTR_TREE_NODE_TYPE_PREFIXS, "%s: Prefix string is NULL"},
        {0x4, type->append, &uiGraphNodeType::append, ATTR_TREE_NODE_TYPE_APPENDS, "%s: Append string is NULL"},
    };
    int result = 0;
    for (const Wide& part : wide) {
        if (apply(part) == -1)
            result = -1;
    }
    // The same shape as the wide table but with narrow text, since images are given by name; the
    // generic lambda accepts either.
    struct Image {
        uint32_t bit;
        const char* value;
        char* uiGraphNodeType::*field;
        int32_t attribute;
        const char* missing;
    };
    const Image images[2] = {
        {0x8, type->expanded_image, &uiGraphNodeType::expanded_image, ATTR_TREE_NODE_TYPE_EXPANDED_IMAGES,
         "%s: Expanded image is NULL"},
        {0x10, type->collapsed_image, &uiGraphNodeType::collapsed_image, ATTR_TREE_NODE_TYPE_COLLAPSED_IMAGES,
         "%s: collapsed image is NULL"},
    };
    for (const Image& part : images) {
        const int applied = apply(part);
        // A refused collapsed image ends the modify at once.
        if (applied == -1 && part.bit == 0x10)
            return -1;
        if (applied == -1)
            result = -1;
        else if (applied == 1)
            measure_image(component, graph, part.value);
    }
    return result;
}

// Fills the fields the mask selects with fresh copies the caller has to free; a text the type
// lacks comes back null. The old field values are overwritten, not freed.
int tree_nodetype_inquire(db_handle component, ui_tree_ntype_t* type)
{
    if (!well_formed(type))
        return -1;
    uiGraphTop* graph = graph_of(component);
    const uiGraphNodeType* record = graph != nullptr ? _ui_graph_find_node_type(graph, type->name) : nullptr;
    if (record == nullptr) {
        refuse("NodeType \"%s\" not found", type->name);
        return -1;
    }
    auto wide = [](const char16_t* text) { return text != nullptr ? wcstr_dup(text) : nullptr; };
    auto narrow = [](const char* text) { return text != nullptr ? cstr_dup(text) : nullptr; };
    if ((type->mask & 0x1) != 0)
        type->help = wide(record->help);
    if ((type->mask & 0x2) != 0)
        type->prefix = wide(record->prefix);
    if ((type->mask & 0x4) != 0)
        type->append = wide(record->append);
    if ((type->mask & 0x8) != 0)
        type->expanded_image = narrow(record->expanded_image);
    if ((type->mask & 0x10) != 0)
        type->collapsed_image = narrow(record->collapsed_image);
    return 0;
}

// Removes a type from the graph and then from the six arrays.
int _ui_tree_delete_nodetype_op(db_handle component, const ui_tree_ntype_t* type)
{
    if (!well_formed(type))
        return -1;
    uiGraphTop* graph = graph_of(component);
    uiGraphNodeType* record = graph != nullptr ? _ui_graph_find_node_type(graph, type->name) : nullptr;
    if (record == nullptr) {
        refuse("NodeType \"%s\" not found", type->name);
        return -1;
    }
    // The graph refuses while items still use the type, and the arrays are then left as they were.
    // After a success the record is gone, so the code goes on with the caller's name only.
    if (_ui_graph_delete_node_type(record, 0) == 0) {
        refuse("NodeType \"%s\" has nodes associated - Cannot delete", type->name);
        return -1;
    }
    const int32_t index = element_of(component, type->name);
    if (index < 0) {
        report("%s: Did not find NodeType \"%s\" in UI database!", "_ui_tree_delete_nodetype_op", type->name);
        return -1;
    }
    // The same index comes out of every array, so the types behind it move down together and stay
    // aligned.
    for (int32_t attribute : kTypeArrays)
        (void)_ui_attr_remove_array(component, attribute, 1, index);
    return 0;
}

} // namespace tree
