// This module implements the attribute-list front ends of the Tree's item,
// row and cell operations: each reads its list through the kernel's
// attribute cursor under its own name, builds a node request (or changes
// a cell at once) and hands it to the node requests; and the deletion of
// named items.
#include <algorithm>
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_validate.h"
#include "ui/trees/internal/graph_internal.h"
#include "ui/trees/internal/tree_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace tree {

namespace {

// Carries out attribute-list calls on the Tree's items, rows and cells, and deletes items by name.
// A reader walks each list with the kernel's cursor; for items a shared function turns the common
// attributes into request fields with mask bits, and the caller handles the rest. Item and row
// changes are gathered and sent as one node request after the whole list was read, while a rename,
// a component placement or a cell attribute takes effect at once. Inquiries write through the
// addresses in the list and hand texts out as copies.
constexpr int32_t NO_INDEX = INT32_MIN;

// Reads a front end's attribute list under its name: next() gives the next
// id (0 at the end, or after a refused id), value() the slot that follows.
struct ListReader {
    const char* name;
    db_handle tree;
    // Points at the next slot of the caller's list. Both next() and value() move it, so value()
    // must be called exactly once for each id before the following next(); otherwise an address or
    // a value would be read as an id.
    const ui_attr_slot* cursor;
    // Tells a refused id from the real end of the list, since next() gives 0 for both. The front
    // ends therefore ask failed() after their loop.
    int error = 0;

    ListReader(const char* front_end, db_handle component, const intptr_t* list)
        : name(front_end), tree(component), cursor(reinterpret_cast<const ui_attr_slot*>(list))
    {
    }
    int32_t next() { return _ui_krn_next_attr(name, tree, &cursor, &error); }
    ui_attr_slot value() { return *cursor++; }
    [[nodiscard]] bool failed() const { return error != 0; }
};

const char16_t* wide_arg(ui_attr_slot slot)
{
    return reinterpret_cast<const char16_t*>(static_cast<intptr_t>(slot));
}

const char* attr_name(db_handle tree, int32_t attribute)
{
    // An unknown attribute gives an empty text, so the result can go straight into a message
    // format.
    const char* name = _ui_krn_attr_name(tree, attribute);
    return name != nullptr ? name : "";
}

// A message text, or null after the report.
const char16_t* message_text(db_handle tree, int32_t message)
{
    const char16_t* text = _ui_krn_text_of_message(message);
    if (text == nullptr)
        (void)uimsg_error(UIMSG_APPLICATION, "Cannot find message id %08x whilst modifying component: %s",
                          static_cast<uint32_t>(message), path(tree));
    return text;
}

// An image by name: none for an empty name; -1 when it does not load.
int image_of(db_handle tree, const char* name, db_handle* image)
{
    *image = UI_GRAPH_NO_HANDLE;
    // An empty name succeeds with the no-image handle, which is how a list takes an image away.
    if (!given(name))
        return 0;
    *image = graph::load_image(tree, name);
    if (*image != UI_GRAPH_NO_HANDLE)
        return 0;
    (void)uimsg_error(UIMSG_APPLICATION, "Cannot load image %s whilst modifying component: %s", name, path(tree));
    return -1;
}

// Looks the name up in the Tree's device and accepts only a component of the menu pane class.
// Nothing is reported here; the caller does that, with the dialog's name.
db_handle menu_pane_named(db_handle tree, const char* name)
{
    const db_handle device = _ui_krn_get_device(tree);
    const db_handle menu = device != DB_HANDLE_ERROR ? krn_find_in_device_hash(device, name) : DB_HANDLE_ERROR;
    return menu != DB_HANDLE_ERROR && krn_get_class_id(menu) == KRN_CLASS_MENU_PANE ? menu : DB_HANDLE_ERROR;
}

// A child of the Tree by name, or the invalid handle after the report.
db_handle child_named(db_handle tree, const char* name)
{
    const db_handle device = _ui_krn_get_device(tree);
    const db_handle child = device != DB_HANDLE_ERROR ? krn_find_in_device_hash(device, name) : DB_HANDLE_ERROR;
    // The lookup covers the whole device, so the parent is compared as well; a component of that
    // name that sits elsewhere is refused.
    if (child != DB_HANDLE_ERROR && _ui_krn_get_parent(child) == tree)
        return child;
    (void)uimsg_error(UIMSG_APPLICATION, "Cannot find child <%s> whilst modifying component: %s", name, path(tree));
    return static_cast<db_handle>(DB_HANDLE_ERROR);
}

const char* name_of(db_handle component)
{
    // An invalid handle or a component without a name gives an empty text, which the inquiries
    // then hand out as "no component" or "no menu".
    const char* name = component != DB_HANDLE_ERROR ? _ui_krn_get_name(component) : nullptr;
    return name != nullptr ? name : "";
}

// Places a child in the item's tree cell; an empty name takes the child
// shown there away. 0 or -1.
int place_tree_cell_component(db_handle tree, uiTreeData* data, uiGraphNode* node, const char* name)
{
    if (!given(name)) {
        // With an empty name the component shown in the cell is detached by passing no item and no
        // column. A cell that shows nothing is left as it is, and both cases succeed.
        const db_handle shown = tree_cell_component(data, node, tree_column(data));
        if (shown != DB_HANDLE_ERROR)
            (void)tree_set_cell_component(data, shown, nullptr, nullptr);
        return 0;
    }
    const db_handle child = child_named(tree, name);
    // child_named has already reported the bad name, so this failure adds no second message.
    if (child == DB_HANDLE_ERROR)
        return -1;
    return tree_set_cell_component(data, child, node, nullptr);
}

// The item fields every item front end shares; 1 taken, 0 not one of them,
// -1 refused.
int describe_item(db_handle tree, int32_t attribute, ui_attr_slot value, uiGraphNodeInfo* info, bool* set_given)
{
    const int32_t integer = int_arg(value);
    switch (attribute) {
    case ATTR_LABEL:
        info->label = wide_arg(value);
        // Each field that is taken sets its mask bit along with its value; tree_item_modify later
        // uses the mask to see whether there is anything to send.
        info->mask |= GINFO_LABEL;
        return 1;
    case ATTR_LABEL_MSG_ID:
    case ATTR_HELP_TEXT_MSG_ID: {
        // The message variants fill the same two fields as the plain texts, so the later of the
        // two in a list wins. An unknown message id refuses the whole list.
        const char16_t* text = message_text(tree, integer);
        if (text == nullptr)
            return -1;
        (attribute == ATTR_LABEL_MSG_ID ? info->label : info->help) = text;
        info->mask |= attribute == ATTR_LABEL_MSG_ID ? GINFO_LABEL : GINFO_HELP;
        return 1;
    }
    case ATTR_HELP_TEXT:
        info->help = wide_arg(value);
        info->mask |= GINFO_HELP;
        return 1;
    case ATTR_BITMAP:
    case ATTR_UNSELECTED_IMAGE:
    case ATTR_SELECTED_IMAGE:
    case ATTR_DONT_CARE_IMAGE: {
        db_handle image = UI_GRAPH_NO_HANDLE;
        if (image_of(tree, text_arg(value), &image) == -1)
            return -1;
        if (attribute == ATTR_BITMAP) {
            info->image = image;
            info->mask |= GINFO_IMAGE;
        } else {
            // The three check images share one array: 0 unselected, 1 selected, 2 don't care.
            // tree_item_inquire reads them back in the same order.
            const int32_t at = attribute == ATTR_UNSELECTED_IMAGE ? 0 : attribute == ATTR_SELECTED_IMAGE ? 1 : 2;
            info->check_images[at] = image;
            info->mask |= at == 0 ? GINFO_UNSELECTED_IMAGE : at == 1 ? GINFO_SELECTED_IMAGE : GINFO_DONT_CARE_IMAGE;
        }
        return 1;
    }
    case ATTR_STYLE:
        // An empty style name is accepted but sets no mask bit, so the item's style is not changed
        // by it.
        if (given(text_arg(value))) {
            info->style_name = text_arg(value);
            info->mask |= GINFO_STYLE;
        }
        return 1;
    case ATTR_POPUP_MENU: {
        const char* name = text_arg(value);
        // An empty name keeps the no-menu handle and still sets the mask bit, which takes the
        // item's own menu away. A name that is not found refuses the list instead.
        info->popup_menu = UI_GRAPH_NO_HANDLE;
        if (given(name)) {
            info->popup_menu = menu_pane_named(tree, name);
            if (info->popup_menu == DB_HANDLE_ERROR) {
                (void)uimsg_error(UIMSG_APPLICATION, "Tree: Dialog %s has no MenuPane named %s",
                                  path(_ui_krn_get_device(tree)), name);
                return -1;
            }
        }
        info->mask |= GINFO_POPUP_MENU;
        return 1;
    }
    case ATTR_SET:
        // Any nonzero value becomes 1, so this attribute cannot produce the mixed state 2. The
        // caller is told that it was given, because ATTR_MIXED_VALUE reads that afterwards.
        info->check_state = integer != 0 ? 1 : 0;
        info->mask |= GINFO_CHECK_STATE;
        *set_given = true;
        return 1;
    case ATTR_VISIBLE:
        info->visible = integer;
        info->mask |= GINFO_VISIBLE;
        return 1;
    case ATTR_EXPANDED:
        info->expanded = integer;
        info->mask |= GINFO_EXPANDED;
        return 1;
    case ATTR_SENSITIVE:
        info->sensitive = integer;
        info->mask |= GINFO_SENSITIVE;
        return 1;
    case ATTR_SELECTED:
        info->selected = integer;
        info->mask |= GINFO_SELECTED;
        return 1;
    case ATTR_TREE_INDICATE_CHILDREN:
        info->indicate_children = integer;
        info->mask |= GINFO_INDICATE_CHILDREN;
        return 1;
    case ATTR_CHECK_VISIBLE:
        info->check_visible = integer;
        info->mask |= GINFO_CHECK_VISIBLE;
        return 1;
    case ATTR_CHECK_SENSITIVE:
        info->check_sensitive = integer;
        info->mask |= GINFO_CHECK_SENSITIVE;
        return 1;
    case ATTR_VALID_DRAG_SITE:
        info->drag_site = integer;
        info->mask |= GINFO_DRAG_SITE;
        return 1;
    case ATTR_FIXED_HEIGHT:
        info->fixed_height = integer;
        info->mask |= GINFO_FIXED_HEIGHT;
        return 1;
    case ATTR_HIGHLIGHT_STYLE:
        info->highlight_style = integer;
        info->mask |= GINFO_HIGHLIGHT_STYLE;
        return 1;
    case ATTR_FONT_STYLE:
        info->font_style = integer;
        info->mask |= GINFO_FONT_STYLE;
        return 1;
    case ATTR_FOREGROUND:
        info->foreground = integer;
        info->mask |= GINFO_FOREGROUND;
        return 1;
    case ATTR_BACKGROUND:
        info->background = integer;
        info->mask |= GINFO_BACKGROUND;
        return 1;
    case ATTR_TREE_COLOR_STRIP:
        info->color_strip = integer;
        info->mask |= GINFO_COLOR_STRIP;
        return 1;
    case ATTR_USER_DATA:
        // The pointer is passed on as it stands; what it points to is neither read nor copied
        // here.
        info->user_data = reinterpret_cast<void*>(static_cast<intptr_t>(value));
        info->mask |= GINFO_USER_DATA;
        return 1;
    default:
        return 0;
    }
}

// The sibling before which a new item goes, none for the end.
uiGraphNode* placement(uiGraphNode* parent, uiGraphNode* relative, int32_t index, bool after)
{
    if (parent == nullptr)
        return nullptr;
    // A relative item takes precedence over the index. "After" means before its next sibling; if
    // it is the last child there is none, and the null result places the new item at the end.
    if (relative != nullptr)
        return after ? _ui_graph_next_sibling(relative) : relative;
    // NO_INDEX stands apart from other negative indexes: without an index the item goes to the
    // end, whichever side was asked for.
    if (index == NO_INDEX)
        return nullptr;
    // A negative index counts as the place before the first child: "after" it is the front of the
    // list. Without "after" the item goes to the end.
    if (index < 0)
        return after ? _ui_graph_first_child(parent) : nullptr;
    uiGraphNode* child = _ui_graph_first_child(parent);
    // With children A, B and C, index 1 and "after", the count starts at 2 and ends on C, so the
    // new item goes between B and C; without "after" it ends on B. An index beyond the last child
    // runs off the list and gives null, the end.
    for (int32_t at = after ? index + 1 : index; child != nullptr && at > 0; --at)
        child = _ui_graph_next_sibling(child);
    return child;
}

int32_t siblings_before(const uiGraphNode* node)
{
    // The count is the item's index from 0, so the first child gives 0. It is counted anew on each
    // call by walking back over the siblings.
    int32_t count = 0;
    for (const uiGraphNode* at = _ui_graph_prev_sibling(node); at != nullptr; at = _ui_graph_prev_sibling(at))
        ++count;
    return count;
}

char* copy_narrow(const char* text)
{
    // A null text becomes a copy of an empty string, so a caller of an inquiry can treat the
    // result the same way in both cases.
    return cstr_dup(text != nullptr ? text : "");
}

char16_t* copy_wide(const char16_t* text)
{
    return wcstr_dup(text != nullptr ? text : u"");
}

const char* image_name(db_handle image)
{
    // Both invalid handle values mean that there is no image and give an empty name.
    return image != UI_GRAPH_NO_HANDLE && image != DB_HANDLE_ERROR ? name_of(image) : "";
}

} // namespace

void tree_item_rectangle(db_handle tree, const uiGraphTop* graph, const uiGraphNode* node, int32_t* rect)
{
    // The four numbers are cleared first, so an unmanaged Tree gives an empty rectangle and not
    // leftover values.
    std::fill(rect, rect + 4, 0);
    if (!is_managed(tree))
        return;
    // Content coordinates become Tree coordinates by adding the decoration and taking off the
    // scroll offset: decoration 2, x 40 and h_offset 10 give 32. The result is not clipped, so an
    // item scrolled out of view has a position outside the pane.
    rect[0] = int_or(tree, ATTR_LEFT_DECOR, 0) + node->x - graph->h_offset;
    rect[1] = int_or(tree, ATTR_LIST_ITEM_HEIGHT, 0) + node->y - graph->v_offset;
    rect[2] = node->width;
    rect[3] = node->height;
}

int tree_insert_item(db_handle tree, uiGraphTop* graph, const char* relative, int32_t index, const char* name,
                     const intptr_t* list)
{
    uiTreeData* data = tree_data(tree);
    if (data == nullptr || graph == nullptr)
        return -1;
    TreeNodeRequest request{};
    uiGraphNodeInfo& info = request.info;
    info.request = NODE_REQ_INSERT;
    // These three bits are set from the start, so label, parent and type are sent even when the
    // list does not name them.
    info.mask = GINFO_LABEL | GINFO_PARENTS | GINFO_TYPE;
    // The name from the call is the default; an ATTR_NAME in the list replaces it.
    info.name = name;
    info.sensitive = 1;
    // Unless the list says otherwise, the new item goes after the relative item or index.
    bool after = true;
    bool set_given = false;
    const char* component_name = nullptr;
    ListReader reader{"InsertItem", tree, list};
    for (int32_t attribute = reader.next(); attribute != 0; attribute = reader.next()) {
        const ui_attr_slot value = reader.value();
        // The shared attributes are tried first. Those not taken, a result of 0, come to the
        // switch below, and an attribute unknown there too refuses the insertion before anything
        // is changed.
        const int described = describe_item(tree, attribute, value, &info, &set_given);
        if (described == -1)
            return -1;
        if (described == 1)
            continue;
        switch (attribute) {
        case ATTR_NAME:
            info.name = text_arg(value);
            if (!given(info.name)) {
                (void)uimsg_error(UIMSG_APPLICATION, "Tree: Item name is NULL for %s", path(tree));
                return -1;
            }
            if (_ui_graph_find_node(graph, info.name) != nullptr) {
                (void)uimsg_error(UIMSG_APPLICATION, "Tree: %s already contains an item named %s", path(tree),
                                  info.name);
                return -1;
            }
            continue;
        case ATTR_PARENT_NAME:
            // An empty parent name is the same as none, which is accepted further down only for
            // the first item of an empty Tree.
            info.parent_name = given(text_arg(value)) ? text_arg(value) : nullptr;
            if (info.parent_name != nullptr && _ui_graph_find_node(graph, info.parent_name) == nullptr) {
                (void)uimsg_error(UIMSG_APPLICATION, "Tree: %s does not contain an item named %s", path(tree),
                                  info.parent_name);
                return -1;
            }
            continue;
        case ATTR_CLASS_NAME:
            info.type_name = given(text_arg(value)) ? text_arg(value) : nullptr;
            continue;
        case ATTR_COMPONENT:
            component_name = text_arg(value);
            // The child is checked while the list is read, so a wrong name is refused before the
            // item exists. The placement itself waits until after the insertion.
            if (given(component_name) && child_named(tree, component_name) == DB_HANDLE_ERROR)
                return -1;
            continue;
        case ATTR_RELATIVE_PLACEMENT:
            after = int_arg(value) != 0;
            continue;
        case ATTR_MIXED_VALUE:
            // Mixed is check state 2. A mixed value of 0 means unchecked, but only if ATTR_SET was
            // not read before it: ATTR_SET 1 followed by ATTR_MIXED_VALUE 0 keeps state 1.
            if (int_arg(value) != 0) {
                info.check_state = 2;
                info.mask |= GINFO_CHECK_STATE;
            } else if (!set_given) {
                info.check_state = 0;
                info.mask |= GINFO_CHECK_STATE;
            }
            continue;
        default:
            (void)uimsg_error(UIMSG_APPLICATION, "Tree InsertItem: Cannot modify %s", attr_name(tree, attribute));
            return -1;
        }
    }
    // A refused id ends the loop just like the end of the list; without this test an item would be
    // inserted from half a list.
    if (reader.failed())
        return -1;
    if (!given(info.name)) {
        (void)uimsg_error(UIMSG_APPLICATION, "Tree: Item name is NULL for %s", path(tree));
        return -1;
    }
    uiGraphNode* parent = info.parent_name != nullptr ? _ui_graph_find_node(graph, info.parent_name) : nullptr;
    // Just one item may lack a parent: the root, while the Tree has none yet.
    if (parent == nullptr && data->root != nullptr) {
        (void)uimsg_error(UIMSG_APPLICATION, "Tree: Parent name is NULL for %s", path(tree));
        return -1;
    }
    uiGraphNode* reference = nullptr;
    if (given(relative)) {
        reference = _ui_graph_find_node(graph, relative);
        // The relative item must be a direct child of the named parent. Its siblings decide the
        // place, so one from another branch would give a position that does not fit the parent.
        if (reference == nullptr || parent == nullptr || tree_item_parent(reference) != parent) {
            (void)uimsg_error(UIMSG_APPLICATION, "Tree: Parent %s has no child named %s for %s",
                              parent != nullptr ? parent->name : "", relative, path(tree));
            return -1;
        }
    }
    uiGraphNode* before = placement(parent, reference, index, after);
    // The request names the sibling that will follow the new item; null means the end.
    info.before_name = before != nullptr ? before->name : nullptr;
    if (tree_node_request(data, &request) == -1)
        return -1;
    // The cell needs the node, so the component is placed after the request has made it. If this
    // last step fails the result is -1, but the item stays in the Tree.
    if (given(component_name)) {
        uiGraphNode* node = _ui_graph_find_node(graph, info.name);
        if (node == nullptr || place_tree_cell_component(tree, data, node, component_name) == -1)
            return -1;
    }
    return 0;
}

int tree_item_modify(db_handle tree, uiGraphTop* graph, const char* item, const intptr_t* list)
{
    uiTreeData* data = tree_data(tree);
    // An item that is not found gives -1 without a message, unlike a bad attribute in the list.
    uiGraphNode* node = data != nullptr && graph != nullptr ? _ui_graph_find_node(graph, item) : nullptr;
    if (node == nullptr)
        return -1;
    TreeNodeRequest request{};
    uiGraphNodeInfo& info = request.info;
    info.request = NODE_REQ_MODIFY;
    info.name = node->name;
    bool set_given = false;
    ListReader reader{"ItemModify", tree, list};
    for (int32_t attribute = reader.next(); attribute != 0; attribute = reader.next()) {
        const ui_attr_slot value = reader.value();
        const int described = describe_item(tree, attribute, value, &info, &set_given);
        if (described == -1)
            return -1;
        if (described == 1)
            continue;
        switch (attribute) {
        case ATTR_NAME: {
            // The rename is sent at once as a request of its own, while the other fields wait for
            // the end of the list. An attribute refused later therefore leaves the new name in
            // place.
            TreeNodeRequest rename{};
            rename.info.request = NODE_REQ_RENAME;
            rename.info.name = node->name;
            rename.new_name = text_arg(value);
            if (tree_node_request(data, &rename) == -1)
                return -1;
            // The waiting request points at the node's name, which the rename has just replaced,
            // so the pointer is taken again.
            info.name = node->name;
            continue;
        }
        case ATTR_CLASS_NAME:
            // For an existing item an empty class name is an error; on insertion it simply means
            // no type.
            if (!given(text_arg(value))) {
                (void)uimsg_error(UIMSG_APPLICATION, "Tree: Class name is NULL for %s", path(tree));
                return -1;
            }
            info.type_name = text_arg(value);
            info.mask |= GINFO_TYPE;
            continue;
        case ATTR_COMPONENT:
            // Placed or taken away at once, like the rename, and not part of the request sent at
            // the end.
            if (place_tree_cell_component(tree, data, node, text_arg(value)) == -1)
                return -1;
            continue;
        case ATTR_MIXED_VALUE:
            // A mixed value of 0 clears only an item that is mixed now, and only if ATTR_SET did
            // not come before it. An item that is plainly set stays set.
            if (int_arg(value) != 0) {
                info.check_state = 2;
                info.mask |= GINFO_CHECK_STATE;
            } else if (!set_given && _ui_graph_check_state(node) == 2) {
                info.check_state = 0;
                info.mask |= GINFO_CHECK_STATE;
            }
            continue;
        default:
            (void)uimsg_error(UIMSG_APPLICATION, "Tree ItemModify: Cannot modify %s", attr_name(tree, attribute));
            return -1;
        }
    }
    if (reader.failed())
        return -1;
    // A list with just a rename or a component leaves the mask at 0; that work is already done, so
    // no request is sent.
    return info.mask != 0 ? tree_node_request(data, &request) : 0;
}

int tree_item_inquire(db_handle tree, uiGraphTop* graph, const char* item, const intptr_t* list)
{
    uiTreeData* data = tree_data(tree);
    uiGraphNode* node = data != nullptr && graph != nullptr ? _ui_graph_find_node(graph, item) : nullptr;
    if (node == nullptr)
        return -1;
    ListReader reader{"ItemInquire", tree, list};
    for (int32_t attribute = reader.next(); attribute != 0; attribute = reader.next()) {
        const ui_attr_slot address = reader.value();
        // The slot holds an address whose type depends on the attribute. The three views are the
        // same address, and just the one that fits the attribute is written through.
        auto* integer = out_arg<int32_t>(address);
        auto* narrow = out_arg<char*>(address);
        auto* wide = out_arg<char16_t*>(address);
        switch (attribute) {
        case ATTR_NAME:
            *narrow = copy_narrow(node->name);
            break;
        case ATTR_LABEL:
            *wide = copy_wide(node->label);
            break;
        case ATTR_HELP_TEXT:
            *wide = copy_wide(_ui_graph_get_node_helptext(node));
            break;
        case ATTR_STYLE:
            *narrow = copy_narrow(node->style_name);
            break;
        case ATTR_CLASS_NAME:
            *narrow = copy_narrow(node->type != nullptr ? node->type->name : nullptr);
            break;
        case ATTR_BITMAP:
            *narrow = copy_narrow(image_name(node->image));
            break;
        case ATTR_UNSELECTED_IMAGE:
        case ATTR_SELECTED_IMAGE:
        case ATTR_DONT_CARE_IMAGE: {
            const int32_t at = attribute == ATTR_UNSELECTED_IMAGE ? 0 : attribute == ATTR_SELECTED_IMAGE ? 1 : 2;
            *narrow = copy_narrow(image_name(node->check_images[at]));
            break;
        }
        case ATTR_VISIBLE:
            *integer = (node->flags & NODE_VISIBLE) != 0 ? 1 : 0;
            break;
        case ATTR_EXPANDED:
            *integer = (node->flags & NODE_EXPANDED) != 0 ? 1 : 0;
            break;
        case ATTR_SENSITIVE:
            *integer = (node->flags & NODE_SENSITIVE) != 0 ? 1 : 0;
            break;
        case ATTR_SELECTED:
            *integer = (node->flags & NODE_SELECTED) != 0 ? 1 : 0;
            break;
        case ATTR_TREE_INDICATE_CHILDREN:
            *integer = (node->flags & NODE_INDICATE_CHILDREN) != 0 ? 1 : 0;
            break;
        case ATTR_CHECK_VISIBLE:
            *integer = (node->flags & NODE_CHECK_VISIBLE) != 0 ? 1 : 0;
            break;
        case ATTR_CHECK_SENSITIVE:
            *integer = (node->flags & NODE_CHECK_SENSITIVE) != 0 ? 1 : 0;
            break;
        case ATTR_VALID_DRAG_SITE:
            *integer = (node->flags & NODE_DRAG_SITE) != 0 ? 1 : 0;
            break;
        case ATTR_MIXED_VALUE:
            *integer = (node->flags & NODE_CHECK_MIXED) != 0 ? 1 : 0;
            break;
        // Asking for the set state of a mixed item ends the inquiry with -1. Values written for
        // earlier attributes stay, and later ones are not reached, so ATTR_MIXED_VALUE should be
        // asked for first.
        case ATTR_SET:
            // A mixed item has no set state to give.
            if ((node->flags & NODE_CHECK_MIXED) != 0)
                return -1;
            *integer = (node->flags & NODE_CHECK_SET) != 0 ? 1 : 0;
            break;
        // The node keeps the opposite of this attribute: the flag stands for the highlight being
        // off. ATTR_FIXED_HEIGHT below is turned round in the same way, from a flag for an own
        // height.
        case ATTR_HIGHLIGHT_STYLE:
            *integer = (node->flags & NODE_HIGHLIGHT_OFF) != 0 ? 0 : 1;
            break;
        case ATTR_FIXED_HEIGHT:
            *integer = (node->flags & NODE_OWN_HEIGHT) != 0 ? 0 : 1;
            break;
        case ATTR_FOREGROUND:
            *integer = node->foreground;
            break;
        case ATTR_BACKGROUND:
            *integer = node->background;
            break;
        case ATTR_FONT_STYLE:
            *integer = node->font_style;
            break;
        case ATTR_TREE_COLOR_STRIP:
            *integer = node->color_strip;
            break;
        case ATTR_USER_DATA:
            *out_arg<void*>(address) = node->user_data;
            break;
        case ATTR_POPUP_MENU:
            *narrow = copy_narrow(node->popup_menu != UI_GRAPH_NO_HANDLE ? name_of(node->popup_menu) : "");
            break;
        case ATTR_COMPONENT:
            *narrow = copy_narrow(name_of(tree_cell_component(data, node, tree_column(data))));
            break;
        case ATTR_PARENT_NAME: {
            const uiGraphNode* parent = tree_item_parent(node);
            *narrow = copy_narrow(parent != nullptr ? parent->name : "");
            break;
        }
        // The one attribute that uses two slots. The second value() also moves the cursor past the
        // array's address; without it next() would read that address as an attribute id.
        case ATTR_CHILD_NAMES: {
            char** names = nullptr;
            (void)make_offspring_array(node, &names, 2);
            *integer = node->children;
            // The count comes first, the array in the next slot.
            *out_arg<char**>(reader.value()) = names;
            break;
        }
        case ATTR_INDEX:
            *integer = siblings_before(node);
            break;
        case ATTR_RECTANGLE:
            // The address must have room for four integers: x, y, width and height.
            tree_item_rectangle(tree, graph, node, integer);
            break;
        default:
            (void)uimsg_error(UIMSG_APPLICATION, "Tree ItemInquire: Cannot inquire %s", attr_name(tree, attribute));
            return -1;
        }
    }
    return reader.failed() ? -1 : 0;
}

int tree_row_modify(db_handle tree, uiGraphTop* graph, const char* item, const intptr_t* list)
{
    uiTreeData* data = tree_data(tree);
    uiGraphNode* node = data != nullptr && graph != nullptr ? _ui_graph_find_node(graph, item) : nullptr;
    if (node == nullptr)
        return -1;
    TreeNodeRequest request{};
    request.info.request = NODE_REQ_MODIFY;
    request.info.name = node->name;
    ListReader reader{"RowModify", tree, list};
    for (int32_t attribute = reader.next(); attribute != 0; attribute = reader.next()) {
        const ui_attr_slot value = reader.value();
        if (attribute == ATTR_BACKGROUND) {
            // Here ATTR_BACKGROUND goes to the row's background, whereas the same attribute in an
            // item list sets the item's own background field.
            request.info.row_background = int_arg(value);
            request.info.mask |= GINFO_ROW_BACKGROUND;
        } else if (attribute == ATTR_TREE_COLOR_STRIP) {
            request.info.color_strip = int_arg(value);
            request.info.mask |= GINFO_COLOR_STRIP;
        } else {
            (void)uimsg_error(UIMSG_APPLICATION, "Tree RowModify: Cannot modify %s", attr_name(tree, attribute));
            return -1;
        }
    }
    if (reader.failed())
        return -1;
    return request.info.mask != 0 ? tree_node_request(data, &request) : 0;
}

int tree_row_inquire(db_handle tree, uiGraphTop* graph, const char* item, const intptr_t* list)
{
    uiTreeData* data = tree_data(tree);
    uiGraphNode* node = data != nullptr && graph != nullptr ? _ui_graph_find_node(graph, item) : nullptr;
    if (node == nullptr)
        return -1;
    ListReader reader{"RowInquire", tree, list};
    for (int32_t attribute = reader.next(); attribute != 0; attribute = reader.next()) {
        auto* integer = out_arg<int32_t>(reader.value());
        switch (attribute) {
        case ATTR_BACKGROUND:
            *integer = node->row_background;
            break;
        case ATTR_TREE_COLOR_STRIP:
            *integer = node->color_strip;
            break;
        case ATTR_RECTANGLE:
            // Cleared first, so an unmanaged Tree gives four zeros.
            std::fill(integer, integer + 4, 0);
            if (is_managed(tree)) {
                // The row covers the full width between the decorations, not just the item: a Tree
                // 300 wide with 2 on each side gives 296. The left edge moves with the horizontal
                // scroll, and the width stays the same.
                integer[0] = int_or(tree, ATTR_LEFT_DECOR, 0) - graph->h_offset;
                integer[1] = node->y + int_or(tree, ATTR_LIST_ITEM_HEIGHT, 0) - graph->v_offset;
                integer[2] = int_or(tree, ATTR_WIDTH, 0) - int_or(tree, ATTR_LEFT_DECOR, 0) -
                             int_or(tree, ATTR_RIGHT_DECOR, 0);
                integer[3] = node->height;
            }
            break;
        default:
            (void)uimsg_error(UIMSG_APPLICATION, "Tree RowInquire: Cannot inquire %s", attr_name(tree, attribute));
            return -1;
        }
    }
    return reader.failed() ? -1 : 0;
}

// Unlike the item and row front ends, this one applies each attribute as it is read. When a later
// attribute is refused, the earlier ones have already changed the cell.
int tree_cell_modify(db_handle tree, const char* item, const char* column, const intptr_t* list)
{
    uiTreeData* data = tree_data(tree);
    if (data == nullptr)
        return -1;
    ListReader reader{"CellModify", tree, list};
    for (int32_t attribute = reader.next(); attribute != 0; attribute = reader.next()) {
        const ui_attr_slot value = reader.value();
        // The id and value go on unchanged unless a case below replaces them, as the message ids
        // and null texts do.
        int32_t cell_attribute = attribute;
        intptr_t cell_value = static_cast<intptr_t>(value);
        switch (attribute) {
        case ATTR_LABEL:
        case ATTR_HELP_TEXT:
            // A null text is stored as an empty one, so null clears the label or the help text.
            if (wide_arg(value) == nullptr)
                cell_value = reinterpret_cast<intptr_t>(u"");
            break;
        case ATTR_LABEL_MSG_ID:
        case ATTR_HELP_TEXT_MSG_ID: {
            const char16_t* text = message_text(tree, int_arg(value));
            if (text == nullptr)
                return -1;
            // The cell attribute that is set is the plain label or help text; the message id
            // itself is not kept.
            cell_attribute = attribute == ATTR_LABEL_MSG_ID ? ATTR_LABEL : ATTR_HELP_TEXT;
            cell_value = reinterpret_cast<intptr_t>(text);
            break;
        }
        case ATTR_LINK:
            if (text_arg(value) == nullptr)
                cell_value = reinterpret_cast<intptr_t>("");
            break;
        case ATTR_SENSITIVE:
        case ATTR_FOREGROUND:
        case ATTR_BACKGROUND:
        case ATTR_FONT_STYLE:
            // Numbers are read with int_arg and then widened, and not passed on as the raw slot.
            cell_value = int_arg(value);
            break;
        case ATTR_COMPONENT: {
            uiGraphNode* node = _ui_graph_find_node(data->graph, item);
            TreeColumn* found = find_column(data, column);
            // The placement works on the node and the column themselves, so unlike in the cases
            // above both must be looked up here first.
            if (node == nullptr || found == nullptr)
                return -1;
            const char* name = text_arg(value);
            // An empty name detaches the component shown in this cell and is no error when the
            // cell shows none. The continue skips the common attribute call below, which is not
            // meant for components.
            if (!given(name)) {
                const db_handle shown = tree_cell_component(data, node, found);
                if (shown != DB_HANDLE_ERROR)
                    (void)tree_set_cell_component(data, shown, nullptr, nullptr);
                continue;
            }
            const db_handle child = child_named(tree, name);
            if (child == DB_HANDLE_ERROR || tree_set_cell_component(data, child, node, found) == -1)
                return -1;
            continue;
        }
        default:
            (void)uimsg_error(UIMSG_APPLICATION, "Tree CellModify: Cannot modify %s", attr_name(tree, attribute));
            return -1;
        }
        if (tree_node_set_cell_attr(data, data->graph, item, column, cell_attribute, cell_value) == -1)
            return -1;
    }
    // Catches an id that the reader refused; the attributes before it have been applied by then.
    return reader.failed() ? -1 : 0;
}

int tree_cell_inquire(db_handle tree, const char* item, const char* column, const intptr_t* list)
{
    uiTreeData* data = tree_data(tree);
    if (data == nullptr)
        return -1;
    ListReader reader{"CellInquire", tree, list};
    for (int32_t attribute = reader.next(); attribute != 0; attribute = reader.next()) {
        const ui_attr_slot address = reader.value();
        switch (attribute) {
        case ATTR_LABEL:
        case ATTR_HELP_TEXT:
        case ATTR_LINK:
        case ATTR_SENSITIVE:
        case ATTR_FOREGROUND:
        case ATTR_BACKGROUND:
        case ATTR_FONT_STYLE: {
            // The cell gives every kind of value in one pointer-sized integer; the attribute
            // decides below whether it is a wide text, a narrow text or a number. Texts are
            // copied, so the caller does not hold the cell's own memory.
            intptr_t value = 0;
            if (tree_node_get_cell_attr(data, data->graph, item, column, attribute, &value) == -1)
                return -1;
            if (attribute == ATTR_LABEL || attribute == ATTR_HELP_TEXT)
                *out_arg<char16_t*>(address) = copy_wide(reinterpret_cast<const char16_t*>(value));
            else if (attribute == ATTR_LINK)
                *out_arg<char*>(address) = copy_narrow(reinterpret_cast<const char*>(value));
            else
                *out_arg<int32_t>(address) = static_cast<int32_t>(value);
            break;
        }
        case ATTR_COMPONENT: {
            uiGraphNode* node = _ui_graph_find_node(data->graph, item);
            TreeColumn* found = find_column(data, column);
            *out_arg<char*>(address) = copy_narrow(name_of(tree_cell_component(data, node, found)));
            break;
        }
        case ATTR_RECTANGLE: {
            auto* rect = out_arg<int32_t>(address);
            std::fill(rect, rect + 4, 0);
            uiGraphNode* node = _ui_graph_find_node(data->graph, item);
            TreeColumn* found = find_column(data, column);
            // An unknown item or column, or an unmanaged Tree, leaves the four zeros and goes on
            // with the list; it is not a failure.
            if (node == nullptr || found == nullptr || !is_managed(tree))
                break;
            int32_t row[4] = {};
            // The item gives the vertical place and height, and the column gives the horizontal
            // ones.
            tree_item_rectangle(tree, data->graph, node, row);
            const bool is_tree = (found->flags & COLUMN_TREE) != 0;
            // An attribute column is placed from the sash, less the scroll offset: a sash of 200,
            // an offset of 30 and a column left of 150 give 320. The tree column starts at the
            // left decoration and does not scroll with the attribute pane.
            rect[0] = is_tree ? int_or(tree, ATTR_LEFT_DECOR, 0)
                              : data->sash_position - data->attr_offset + column_left(data, found);
            rect[1] = row[1];
            rect[2] = is_tree ? data->tree_width : column_pixels(found);
            rect[3] = row[3];
            break;
        }
        default:
            (void)uimsg_error(UIMSG_APPLICATION, "Tree CellInquire: Cannot inquire %s", attr_name(tree, attribute));
            return -1;
        }
    }
    return reader.failed() ? -1 : 0;
}

int tree_delete_items(db_handle tree, int32_t count, const char* const* names)
{
    uiTreeData* data = tree_data(tree);
    if (data == nullptr)
        return -1;
    // Goes from the last name to the first and stops at the first failure, so the names after the
    // failed one are already deleted and those before it are not. A count of 0 or less deletes
    // nothing and succeeds.
    for (int32_t i = count - 1; i >= 0; --i) {
        // A missing array is reported just like a missing name, but only once the count asks for a
        // name.
        if (names == nullptr || names[i] == nullptr) {
            (void)uimsg_error(UIMSG_APPLICATION, "Tree DeleteItems: Item name if NULL");
            return -1;
        }
        TreeNodeRequest request{};
        request.info.request = NODE_REQ_DELETE;
        request.info.name = names[i];
        if (tree_node_request(data, &request) == -1)
            return -1;
    }
    return 0;
}

// Copies a cell's label into the caller's buffer and gives the number of characters without the
// terminator. The 0 stands both for an empty label and for a failure; on failure the buffer is not
// written to.
int tree_get_node_display_attr(db_handle tree, const char* item, const char* column, char16_t* buffer, int32_t size)
{
    uiTreeData* data = tree_data(tree);
    // A buffer of no characters has no room even for the terminator.
    if (data == nullptr || buffer == nullptr || size < 1)
        return 0;
    intptr_t value = 0;
    if (tree_node_get_cell_attr(data, data->graph, item, column, ATTR_LABEL, &value) == -1)
        return 0;
    const auto* label = reinterpret_cast<const char16_t*>(value);
    int32_t copied = 0;
    // One place is kept for the terminator: with size 5, "Total" is cut to "Tota" and the result
    // is 4. A null label copies nothing and leaves an empty text.
    while (label != nullptr && label[copied] != 0 && copied < size - 1) {
        buffer[copied] = label[copied];
        ++copied;
    }
    buffer[copied] = 0;
    return copied;
}

} // namespace tree
