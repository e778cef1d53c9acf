// A Tree's graph from its set-up to its destruction: the graph made from
// the component's attributes, its node types, the platform object at
// realisation, and the teardown.
#include <initializer_list>

#include "ui/database/db_value_access.h"
#include "ui/database/queries/img_queries.h"
#include "ui/kernel/krn_screen.h"
#include "ui/trees/internal/graph_internal.h"

namespace {

using namespace graph;

constexpr int32_t kSashLow = 5;
constexpr int32_t kSashHigh = 95;
// The order must match kCheckImageAttrs, because read_check_images uses one index for both arrays:
// unselected, selected, then the don't-care image.
constexpr const char* kCheckImageDefaults[3] = {"UI CheckButton unsel image", "UI CheckButton sel image",
                                                "UI CheckButton mv image"};
constexpr int32_t kCheckImageAttrs[3] = {ATTR_UNSELECTED_IMAGE, ATTR_SELECTED_IMAGE, ATTR_DONT_CARE_IMAGE};

// The ATTR_TREE slot changes its meaning over time. It holds the uiGraphTop after _uiGraphCreate,
// and the Tree's own record once _ui_tree_setup_graph has stored one, so a caller must know the
// stage before casting the result. Null means an empty slot or a failed query.
void* private_pointer(db_handle component)
{
    void* pointer = nullptr;
    int32_t count = 0;
    if (db_retrieve_value_and_info(component, ATTR_TREE, &pointer, nullptr, nullptr, &count) == DB_HANDLE_ERROR)
        return nullptr;
    return pointer;
}

void set_private_pointer(db_handle component, void* pointer)
{
    (void)_ui_attr_modify_ptr(component, ATTR_TREE, pointer);
}

// Loads the three check images, taking the default name where the attribute is absent or empty,
// and derives the check size from them.
void read_check_images(db_handle component, uiGraphTop* graph)
{
    // Only bit 0x2 of the list type matters here: a value of 3 shows checks, a value of 1 does
    // not.
    graph->checks_shown = (attr_int(component, ATTR_LIST_TYPE, 0) & 0x2) != 0 ? 1 : 0;
    for (int32_t i = 0; i < 3; ++i) {
        const char* name = attr_text(component, kCheckImageAttrs[i]);
        graph->check_images[i] = load_image(component, name != nullptr && name[0] != 0 ? name : kCheckImageDefaults[i]);
    }
    int32_t width = 0;
    int32_t height = 0;
    image_size(graph->check_images[0], &width, &height);
    graph->check_width = width;
    graph->check_height = height;
    // The width stays that of the unselected image, while the height becomes the tallest of the
    // three. Images of 16x16, 20x18 and 16x14 give a check of 16 by 18.
    for (int32_t i = 1; i < 3; ++i) {
        image_size(graph->check_images[i], &width, &height);
        if (height > graph->check_height)
            graph->check_height = height;
    }
}

// Enlarges the graph's image size to fit the expanded and collapsed images of its node types. It
// never shrinks a size, and an axis whose flag is false is left alone because an attribute has
// already fixed it.
void measure_type_images(db_handle component, uiGraphTop* graph, bool widths, bool heights)
{
    for (uiGraphNodeType* type = graph->types; type != nullptr; type = type->next) {
        for (const char* name : {type->expanded_image, type->collapsed_image}) {
            if (name == nullptr || name[0] == 0)
                continue;
            int32_t width = 0;
            int32_t height = 0;
            image_size(load_image(component, name), &width, &height);
            if (widths && width > graph->image_width)
                graph->image_width = width;
            if (heights && height > graph->image_height)
                graph->image_height = height;
        }
    }
}

} // namespace

// Finds the graph at either stage of the ATTR_TREE slot. With the graph_of_record hook installed,
// a non-null slot value is translated by it; without the hook the slot is taken to hold the graph
// itself.
uiGraphTop* _ui_tree_graph(db_handle component)
{
    void* pointer = private_pointer(component);
    if (pointer != nullptr && tree().graph_of_record != nullptr)
        return tree().graph_of_record(pointer);
    return static_cast<uiGraphTop*>(pointer);
}

// Collects the Tree's settings, creates the graph, then offers both to the create_record hook.
// Answers -1 when no graph could be made and 0 otherwise, also when there is no hook or it
// returned null.
int _ui_tree_setup_graph(db_handle component)
{
    ui_tree_setup setup{};
    const void* names = nullptr;
    setup.column_count = attr_array(component, ATTR_COLUMNS_NAMES, &names);
    setup.attribute_window = attr_int(component, ATTR_ATTRIBUTE_WINDOW, 0) != 0 ? 1 : 0;
    int32_t sash = attr_int(component, ATTR_SASH_PERCENT, 50);
    // The message shows the value as it was set, so the clamp comes after it. A sash of 3 becomes
    // 5 and one of 97 becomes 95.
    if (sash < kSashLow || sash > kSashHigh) {
        uimsg_info(UIMSG_APPLICATION, "%s: Bad SashPercent val %d (not between %d and %d inclusive)\n",
                   "_ui_tree_setup_graph", sash, kSashLow, kSashHigh);
        sash = sash > kSashHigh ? kSashHigh : kSashLow;
    }
    setup.sash_percent = sash;
    // The position is split into a horizontal and a vertical bar place. Within 1 to 8 the
    // horizontal place follows the remainder modulo 3, and the vertical place follows the group of
    // three. Position 5 gives places 2 and 2, position 7 gives 0 and 4, and the default 0 gives 1
    // and 4.
    const int32_t position = attr_int(component, ATTR_SCROLL_BAR_POSITION, 0);
    setup.h_bar_place = (position == 1 || position == 4 || position == 7) ? 0
                        : (position == 2 || position == 5 || position == 8) ? 2
                                                                           : 1;
    setup.v_bar_place = (position >= 1 && position <= 3) ? 3 : (position >= 4 && position <= 6) ? 2 : 4;
    const int32_t alignment = attr_int(component, ATTR_LABEL_ALIGNMENT, 0);
    // Alignment 1 becomes 3 and 2 stays 2; any other value, including the default 0, becomes 1.
    setup.node_column_just = alignment == 1 ? 3 : alignment == 2 ? 2 : 1;
    (void)_uiGraphCreate(component);
    // _uiGraphCreate returns 0 even when its allocation fails, so success is judged by the slot.
    // The cast is valid only here, before the Tree's record replaces the graph.
    auto* graph = static_cast<uiGraphTop*>(private_pointer(component));
    if (graph == nullptr)
        return -1;
    // This only informs the user; the column count is still handed to create_record.
    if (setup.column_count > 0 && !setup.attribute_window)
        uimsg_info(UIMSG_UI_INTERNAL, "%s: No attribute window: TreeColumn creation ignored", "_ui_tree_setup_graph");
    graph->flags |= GRAPH_TREE;
    if (tree().create_record != nullptr) {
        void* record = tree().create_record(component, &setup, graph);
        if (record != nullptr) {
            graph->tree = record;
            // From here on the slot no longer holds the graph, so code must go through
            // _ui_tree_graph or graph->tree instead of casting the slot.
            set_private_pointer(component, record);
        }
    }
    // The batch is opened for the caller: nothing in this function ends it.
    _ui_graph_begin_batch(graph);
    return 0;
}

// Allocates the graph, stores it in the component's slot and fills it from the attributes. The
// result is 0 in every case; after a failed allocation this call has stored nothing in the slot.
int _uiGraphCreate(db_handle component)
{
    uiGraphTop* graph = _ui_graph_alloc_top(attr_int(component, ATTR_INITIAL_NODE_NUM, 0));
    if (graph == nullptr) {
        report("%s: Failed to allocate uiGraphTop structure", "_uiGraphCreate");
        return 0;
    }
    graph->component = component;
    set_private_pointer(component, graph);
    graph->style_id = attr_int(component, ATTR_STYLE_ID, 0);
    int32_t link_style = attr_int(component, ATTR_LINK_STYLE, 2);
    // Only styles 1, 2 and 4 are accepted; a value such as 3 becomes 2.
    if (link_style != 1 && link_style != 2 && link_style != 4)
        link_style = 2;
    // The created style is kept separately because _uiTreeCreate may change link_style to 1 and
    // still needs the original one for the link redraw.
    graph->link_style = graph->link_style_created = link_style;
    set_link_redraw_for_style(graph, link_style);
    const int32_t later = attr_int(component, ATTR_INC_NODE_NUM, 50);
    // A block of no nodes would never satisfy an allocation.
    graph->later_node_block = later >= 1 ? later : 50;
    (void)_ui_graph_set_selpol(graph, attr_int(component, ATTR_SELECTION_POLICY, 3));
    read_check_images(component, graph);
    (void)_ui_graph_set_childorder(graph, attr_int(component, ATTR_CHILD_ORDER, 1));
    if (attr_int(component, ATTR_INDICATE_CHILDREN, 0) != 0)
        graph->flags |= GRAPH_INDICATE_CHILDREN;
    // The row image height starts at the check height, so read_check_images must have run before.
    // The steps below can only raise it.
    graph->image_height = graph->check_height;
    const void* symbols = nullptr;
    const int32_t symbol_count = attr_array(component, ATTR_SYMBOL_IMAGES, &symbols);
    for (int32_t i = 0; i < symbol_count; ++i) {
        int32_t width = 0;
        int32_t height = 0;
        // A name that cannot be loaded measures 0 by 0 and so has no effect on the height.
        image_size(load_image(component, static_cast<const char* const*>(symbols)[i]), &width, &height);
        if (height > graph->image_height)
            graph->image_height = height;
    }
    const int32_t image_width = attr_int(component, ATTR_IMAGE_WIDTH, 0);
    const int32_t image_height = attr_int(component, ATTR_IMAGE_HEIGHT, 0);
    // The width attribute replaces the width outright, whereas the height attribute is only a
    // minimum. With a height of 18 so far, a scaled attribute of 12 leaves 18 and one of 24 makes
    // it 24.
    if (image_width > 0)
        graph->image_width = _ui_scale_init(image_width);
    if (image_height > 0 && _ui_scale_init(image_height) > graph->image_height)
        graph->image_height = _ui_scale_init(image_height);
    const void* type_names = nullptr;
    if (attr_array(component, ATTR_TYPE_NAMES, &type_names) > 0) {
        (void)_ui_graph_create_node_types(component, graph);
        // The types must be created first, since the measuring walks graph->types. An axis is
        // measured only when its attribute gave no positive size.
        measure_type_images(component, graph, image_width <= 0, image_height <= 0);
    }
    return 0;
}

// Builds one node type for each name, taking its texts and images from parallel arrays. All array
// lengths are checked before the first type is added, so a mismatch returns -1 with no type
// created.
int _ui_graph_create_node_types(db_handle component, uiGraphTop* graph)
{
    const void* names = nullptr;
    const int32_t count = attr_array(component, ATTR_TYPE_NAMES, &names);
    struct Column {
        int32_t attribute;
        const char* name;
        const void* items;
    };
    // The lambdas below address these entries by position: 0 to 2 hold 16-bit text and are read by
    // wide, 3 and 4 hold image names and are read by narrow. Reordering the table means changing
    // those indexes too.
    Column columns[] = {{ATTR_TYPE_HELP_TEXTS, "TreeNodeTypeHelpTexts", nullptr},
                        {ATTR_TYPE_PREFIXS, "TreeNodeTypePrefixs", nullptr},
                        {ATTR_TYPE_APPENDS, "TreeNodeTypeAppends", nullptr},
                        {ATTR_TYPE_EXPANDED_IMAGES, "TreeNodeTypeExpandedImages", nullptr},
                        {ATTR_TYPE_COLLAPSED_IMAGES, "TreeNodeTypeCollapsedImages", nullptr}};
    for (Column& column : columns) {
        const int32_t items = attr_array(component, column.attribute, &column.items);
        // An empty array is allowed and gives each type an empty string. With four type names,
        // zero or four prefixes pass, while three are an error.
        if (items != 0 && items != count) {
            (void)uimsg_error(UIMSG_APPLICATION,
                              "%s: Attribute %s on component '%s' has wrong number of items (%d), should match %s "
                              "with (%d)",
                              "_ui_graph_create_node_types", column.name, _ui_msg_component_path(component), items,
                              "TreeNodeTypeNames", count);
            return -1;
        }
    }
    const auto* type_names = static_cast<const char* const*>(names);
    for (int32_t i = 0; i < count; ++i) {
        // An absent array or a null element becomes an empty string, so these fields of the
        // description are never null.
        auto wide = [&](int32_t at) {
            const auto* items = static_cast<const char16_t* const*>(columns[at].items);
            return items != nullptr && items[i] != nullptr ? items[i] : u"";
        };
        auto narrow = [&](int32_t at) {
            const auto* items = static_cast<const char* const*>(columns[at].items);
            return items != nullptr && items[i] != nullptr ? items[i] : "";
        };
        const uiGraphNodeTypeDesc desc = {type_names[i], wide(0), wide(1), wide(2), narrow(3), narrow(4)};
        (void)load_image(component, desc.expanded_image);
        (void)load_image(component, desc.collapsed_image);
        (void)_ui_graph_add_node_type(graph, &desc);
    }
    return 0;
}

// Creates the platform object for a graph that is already set up. On failure the graph itself is
// freed, so after a null result the caller must not use its pointer again.
void* _ui_graph_create_sysdep(void* window, db_handle component, uiGraphTop* graph)
{
    void* object = sysdep_create(window, component, graph);
    if (object == nullptr) {
        report("%s: sysdep_GraphCreate FAILED", "_uiGraphCreate");
        if (private_pointer(component) == graph)
            set_private_pointer(component, nullptr);
        _ui_graph_free_top(graph);
        return nullptr;
    }
    // The object is stored before font_metrics runs, so the hook can already reach it through the
    // graph.
    graph->sysdep = object;
    if (tree().font_metrics != nullptr)
        tree().font_metrics(graph);
    return object;
}

// Realises the Tree: platform object first, then the link style, then the layout. Returns null
// when there is no graph or the platform object could not be made.
void* _uiTreeCreate(void* window, db_handle component)
{
    uiGraphTop* graph = _ui_tree_graph(component);
    if (graph == nullptr)
        return nullptr;
    void* object = _ui_graph_create_sysdep(window, component, graph);
    if (object == nullptr)
        return nullptr;
    const int32_t indent = attr_int(component, ATTR_CHILD_INDENT, 1);
    int32_t style = attr_int(component, ATTR_LINK_STYLE, 2);
    // An indent below -1 is only reported and leaves the style as it was. An indent of 0 forces
    // style 1, whatever the link style attribute says.
    if (indent < -1)
        report("%s: Illegal ChildIndent value %d\n", "_uiTreeCreate", indent);
    else if (indent == 0)
        style = 1;
    // Style 1 keeps the redraw setting of the style the graph was created with. With link style 4
    // and an indent of 0, the style becomes 1 but the redraw is set for 4.
    if (style == 1)
        set_link_redraw_for_style(graph, graph->link_style_created);
    // With the realise hook installed, the choice of redraw for other styles is left to it;
    // without the hook they are given the redraw of style 2.
    if (tree().realise != nullptr)
        tree().realise(graph, style);
    else if (style != 1)
        set_link_redraw_for_style(graph, 2);
    // Assigned after the hook, which therefore still finds the former style in the graph and
    // receives the new one as its argument. The layout follows once the style is final.
    graph->link_style = style;
    _ui_graph_relayout(graph);
    return object;
}

// Gives up the platform object and the window measurements but keeps the graph and its nodes. A
// repeated call skips the destroy step and merely zeroes the measurements again.
void _ui_graph_destroy_sysdep(uiGraphTop* graph)
{
    if (graph->sysdep != nullptr) {
        (void)sysdep_destroy(graph);
        // Cleared here as well, because a platform row's destroy need not clear the pointer
        // itself.
        graph->sysdep = nullptr;
    }
    graph->view_width = graph->view_height = 0;
    graph->visible_width = graph->visible_height = 0;
    graph->v_bar_width = graph->h_bar_height = 0;
    graph->attr_bar_width = graph->attr_bar_height = 0;
    graph->h_offset = graph->v_offset = 0;
}

int _uiTreeDestroy(db_handle component)
{
    // Both pointers are fetched before the slot is changed; afterwards the record could no longer
    // be found through the component.
    void* record = private_pointer(component);
    uiGraphTop* graph = _ui_tree_graph(component);
    if (graph == nullptr)
        return 0;
    graph->flags |= GRAPH_DESTROYING;
    // _uiGraphDestroy casts the slot straight to a uiGraphTop, so the graph must replace the
    // Tree's record there first.
    set_private_pointer(component, graph);
    (void)_uiGraphDestroy(component);
    // The record is released after its graph. When the two are equal there was no separate record,
    // and _uiGraphDestroy has already freed the memory.
    if (record != graph && tree().free_record != nullptr)
        tree().free_record(component, record);
    set_private_pointer(component, nullptr);
    return 0;
}

// Takes the graph down in order: type images, nodes, platform object, then the graph memory. It
// expects the slot to hold the graph itself or null; a Tree with its own record must come through
// _uiTreeDestroy.
int _uiGraphDestroy(db_handle component)
{
    auto* graph = static_cast<uiGraphTop*>(private_pointer(component));
    if (graph == nullptr)
        return 0;
    // Set before any node is released, so that destroying_or_batched answers true throughout the
    // teardown.
    graph->flags |= GRAPH_DESTROYING;
    const void* names = nullptr;
    if (attr_array(component, ATTR_TYPE_NAMES, &names) > 0) {
        // The image names are read again from the component's attributes rather than from the
        // graph's node types. Null and empty names are passed over.
        for (int32_t attribute : {ATTR_TYPE_EXPANDED_IMAGES, ATTR_TYPE_COLLAPSED_IMAGES}) {
            const void* images = nullptr;
            const int32_t count = attr_array(component, attribute, &images);
            for (int32_t i = 0; i < count; ++i) {
                const char* name = static_cast<const char* const*>(images)[i];
                if (name != nullptr && name[0] != 0)
                    (void)_ui_image_destroy_sysdep_by_name(name);
            }
        }
    }
    // The nodes go while the platform object still exists, and the graph's memory goes last
    // because both steps before it work on the graph.
    _ui_graph_release_all_nodes(graph);
    _ui_graph_destroy_sysdep(graph);
    _ui_graph_free_top(graph);
    // With the slot empty, a second destroy finds no graph and returns at once.
    set_private_pointer(component, nullptr);
    return 0;
}
