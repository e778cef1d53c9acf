// Resolution of the layouts table into one tree per dialog or named layout.
#include "ui/resources/res_resolve.h"

#include <cstdio>
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/database/ui_msg.h"
#include "ui/resources/internal/res_handlers.h"
#include "ui/resources/internal/res_parse.h"
#include "ui/resources/res_build.h"
#include "ui/resources/res_mgr.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Stored in the extra field of a resolved definition that has no components. A null extra means
// "not resolved yet", so without this marker _ui_make_parser_tree would take an empty definition
// for an unresolved one. The object is shared between definitions and must not be linked into a
// list or written to; readers go through res_children, which hides it.
ui_parse_node s_no_children = {0, 0, const_cast<char*>(""), "", 0, nullptr, nullptr, nullptr, 0};

constexpr const char* PHOLDER_PREFIX = ".ph.";

// The first entry of that name in table order wins, and names compare case-sensitively. Dummy
// placeholders are entered in the same table, so the result can be a dummy; callers check the
// entry's type before they use it. A null name finds nothing.
ui_layout_entry* find_entry(ui_parser_context* context, const char* name)
{
    for (int32_t i = 0; name != nullptr && i < context->count; ++i) {
        if (context->layouts[i].name != nullptr && std::strcmp(context->layouts[i].name, name) == 0)
            return &context->layouts[i];
    }
    return nullptr;
}

// The names of references that wait for a PHolder later in the same list.
struct pending_names {
    // Holds the pointers only, not copies of the strings, so each name added must outlive the walk
    // over the list.
    const char** names = nullptr; // xar

    ~pending_names() { xar_free(&names); }
    void add(const char* name)
    {
        if (names == nullptr)
            names = static_cast<const char**>(xar_alloc(0, sizeof(const char*), 8));
        if (names != nullptr)
            (void)xar_append(&names, 1, &name);
    }
    // Takes out one occurrence per call. A menu pane name that is missing and used twice is
    // pending twice, and needs two PHolder components to clear it.
    void satisfy(const char* name)
    {
        for (int32_t i = 0; i < xar_count(&names); ++i) {
            if (std::strcmp(names[i], name) == 0) {
                uimsg_info(UIMSG_UI_INTERNAL, "%s - Found pholder ref for '%s'", "_ui_make_parser_tree", name);
                (void)xar_remove(&names, i, 1, nullptr);
                return;
            }
        }
    }
};

// What a replaced reference must name, and its messages.
struct reference_rule {
    int32_t type;           // the reference's type code
    int32_t wanted;         // the definition's type code
    // Zero can stand for "none" because the type codes are all negative.
    int32_t also;           // a second accepted type code (0 none)
    const char* wrong_type; // "%s" the name
    const char* used_twice; // "%s" the name
    const char* expecting;  // the information message of an undefined name
};

// A reference whose type is listed here is replaced in its list by the definition it names, or by
// a dummy when the name is undefined. A scrolled reference shares the rule of a plain sublayout;
// resolve_component makes the difference afterwards through the class name.
constexpr reference_rule RULES[] = {
    {UI_TYPE_SUB_LAYOUT, UI_TYPE_LAYOUT, UI_TYPE_SCR_LAYOUT,
     "SubLayout '%s' does not reference a Layout or ScrolledLayout component", "More than one reference to layout '%s'",
     "Expecting PHolder fixup for Sublayout '%s'."},
    {UI_TYPE_SCROLLED_LAYOUT, UI_TYPE_LAYOUT, UI_TYPE_SCR_LAYOUT,
     "SubLayout '%s' does not reference a Layout or ScrolledLayout component", "More than one reference to layout '%s'",
     "Expecting PHolder fixup for Sublayout '%s'."},
    {UI_TYPE_SASH_LAYOUT, UI_TYPE_SASH, 0, "Sash name '%s' does not refer to a Sash component",
     "More than one reference to Sash '%s'", "Expecting PHolder fixup for Sash '%s'"},
    {UI_TYPE_SUB_TOOL_BAR, UI_TYPE_TOOL_BAR, 0, "ToolBar name '%s' does not refer to a ToolBar component",
     "More than one reference to ToolBar '%s'", "Expecting PHolder fixup for SubToolBar '%s'."},
};

struct window_rule {
    int32_t type;
    int32_t wanted;
    const char* class_name;
};

// These components may exist without a definition. An undefined name therefore leaves the
// component in place and nothing pending, unlike the references in RULES.
constexpr window_rule WINDOWS[] = {
    {UI_TYPE_DRAWING_AREA, UI_TYPE_DRAWING_AREA_LAYOUT, "DrawingArea"},
    {UI_TYPE_TABLE, UI_TYPE_TABLE_LAYOUT, "Table"},
    {UI_TYPE_TREE, UI_TYPE_TREE_ATTRIBUTE_WINDOW, "Tree"},
    {UI_TYPE_NAKED_WINDOW, UI_TYPE_NAKED_WINDOW_LAYOUT, "NakedWindow"},
    {UI_TYPE_MZR_WINDOW, UI_TYPE_MZR_WINDOW_LAYOUT, "MZRWindow"},
};

const reference_rule* rule_of(int32_t type)
{
    for (const reference_rule& rule : RULES) {
        if (rule.type == type)
            return &rule;
    }
    return nullptr;
}

const window_rule* window_of(int32_t type)
{
    for (const window_rule& rule : WINDOWS) {
        if (rule.type == type)
            return &rule;
    }
    return nullptr;
}

// Takes a used definition: its count raised and its tree resolved. The
// definition's top, or null after the message.
ui_parse_node* use_definition(ui_layout_entry* entry, const char* used_twice, const char* kind, ui_parser_context* context)
{
    // A definition's nodes are linked into the tree themselves, not copied, and a node has a
    // single next pointer, so a second use would break the first list.
    if (entry->references > 0) {
        if (kind != nullptr)
            uimsg_error(UIMSG_USER, used_twice, kind, entry->name);
        else
            uimsg_error(UIMSG_USER, used_twice, entry->name);
        return nullptr;
    }
    // Raised before the recursion, so that a reference to this same definition from deeper in its
    // own tree already meets a count of 1 and is refused.
    ++entry->references;
    return _ui_make_parser_tree(entry->node, context) == 0 ? entry->node : nullptr;
}

// Settings of the replaced component that the definition does not make.
void merge_settings(ui_parse_node* into, const ui_parse_node* from)
{
    const ui_parser_keyword* row = res_row_of_code(into->type);
    auto* target = static_cast<ui_attr_setting*>(into->payload);
    const auto* source = static_cast<const ui_attr_setting*>(from->payload);
    if (row == nullptr || target == nullptr || source == nullptr)
        return;
    for (int32_t i = 0; i < from->count && into->count < row->template_count; ++i) {
        bool made = false;
        // The bound is the growing count, so settings appended earlier in this loop are compared
        // too, and an id repeated in the source is taken once.
        for (int32_t j = 0; j < into->count && !made; ++j)
            made = target[j].id == source[i].id;
        if (!made)
            target[into->count++] = source[i];
    }
}

// A node naming a menu pane (a shallow copy of its definition when there is one).
ui_parse_node* name_node(ui_parser_context* context, int32_t cluster, const char* name, const ui_layout_entry* entry)
{
    auto* node = static_cast<ui_parse_node*>(ClusterAlloc(context, cluster, sizeof(ui_parse_node)));
    if (node == nullptr)
        return nullptr;
    // The copy shares the strings and payload of the definition. Its next and extra are cleared
    // below, because next may still lead to the pane's own components and must here link the names
    // of the menu. The full definition is attached separately by fixup_more_dialog_menu_refs.
    if (entry != nullptr) {
        *node = *entry->node;
    } else {
        *node = ui_parse_node{};
        node->kind = UI_NODE_COMPONENT;
        node->type = UI_TYPE_MENU_PANE;
        node->class_name = "MenuPane";
        node->text = res_cluster_strdup(context, cluster, name);
    }
    node->next = nullptr;
    node->extra = nullptr;
    node->cluster = static_cast<uint32_t>(cluster);
    return node;
}

// Menu pane names of a MenuBar, CascadeButton or Menu: counted, or pending.
int count_menu_pane(ui_parser_context* context, const char* name, pending_names& pending, ui_layout_entry** found)
{
    ui_layout_entry* entry = find_entry(context, name);
    *found = entry;
    if (entry == nullptr) {
        uimsg_info(UIMSG_UI_INTERNAL, "Expecting PHolder fixup for Menu/MenuPane '%s'.", name);
        pending.add(name);
        return 0;
    }
    if (entry->type != UI_TYPE_MENU_PANE) {
        uimsg_error(UIMSG_USER, "Menu name '%s' does not refer to a MenuPane component", name);
        return -1;
    }
    ++entry->references;
    return 0;
}

// The pages of a Tab or the tool bar of a FlyOutButton, as a node list.
int resolve_name_list(ui_parser_context* context, ui_parse_node* node, pending_names& pending)
{
    const bool tab = node->type == UI_TYPE_TAB;
    auto* names = static_cast<char**>(node->extra);
    ui_parse_node* first = nullptr;
    ui_parse_node* last = nullptr;
    for (int32_t i = 0; names != nullptr && names[i] != nullptr; ++i) {
        const char* name = names[i];
        ui_layout_entry* entry = find_entry(context, name);
        ui_parse_node* item = nullptr;
        if (entry == nullptr) {
            // The dummy takes the plain name, without the prefix, so its text is the same string
            // that a later PHolder is compared with. It is also entered in the table: a second use
            // of the same missing name finds the dummy and fails the type test below.
            item = create_dummy_pholder_layout(name, res_cluster_of(node), 0, context);
            if (item == nullptr)
                return -1;
            uimsg_info(UIMSG_UI_INTERNAL, tab ? "Expecting PHolder fixup for Tab Layout '%s'."
                                              : "Expecting PHolder fixup for FlyOut ToolBar '%s'.",
                       name);
            pending.add(item->text);
        } else if (tab ? entry->type != UI_TYPE_LAYOUT : entry->type != UI_TYPE_TOOL_BAR) {
            uimsg_error(UIMSG_USER, tab ? "Dialog or MenuPane cannot be used like sublayout" : "Child must be of type ToolBar");
            return -1;
        } else {
            item = use_definition(entry, tab ? "More than one reference to layout '%s'" : "More than one reference to Toolbar '%s'",
                                  nullptr, context);
            if (item == nullptr)
                return -1;
        }
        item->next = nullptr;
        (last != nullptr ? last->next : first) = item;
        last = item;
    }
    // Replaced only once the whole list is built; after a failure extra still holds the array of
    // names.
    node->extra = first;
    return 0;
}

// Changes extra from a name array to a node list, as resolve_name_list does, but an undefined pane
// gets a plain MenuPane name node here and no dummy entry in the table.
int resolve_menu_names(ui_parser_context* context, ui_parse_node* node, pending_names& pending)
{
    auto* names = static_cast<char**>(node->extra);
    ui_parse_node* first = nullptr;
    ui_parse_node* last = nullptr;
    for (int32_t i = 0; names != nullptr && names[i] != nullptr; ++i) {
        ui_layout_entry* entry = nullptr;
        if (count_menu_pane(context, names[i], pending, &entry) == -1)
            return -1;
        ui_parse_node* item = name_node(context, res_cluster_of(node), names[i], entry);
        if (item == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: No memory", names[i]);
            return -1;
        }
        (last != nullptr ? last->next : first) = item;
        last = item;
    }
    node->extra = first;
    return 0;
}

// The node standing in the list for a reference: the definition, a dummy
// or the reference itself; null after a failure.
ui_parse_node* resolve_component(ui_parser_context* context, ui_parse_node* node, pending_names& pending)
{
    if (const reference_rule* rule = rule_of(node->type)) {
        ui_layout_entry* entry = find_entry(context, node->text);
        if (entry == nullptr) {
            // The dummy's text carries the prefix while its table entry keeps the bare name. For a
            // missing "Main" the tree shows ".ph.Main", yet "Main" is what becomes pending and
            // what a PHolder must be called. The new entry is the last one of the table, hence the
            // index count - 1 below.
            ui_parse_node* dummy = create_dummy_pholder_layout(node->text, res_cluster_of(node), 1, context);
            if (dummy == nullptr)
                return nullptr;
            uimsg_info(UIMSG_UI_INTERNAL, rule->expecting, node->text);
            // The reference node goes; the table keeps the name.
            pending.add(context->layouts[context->count - 1].name);
            return dummy;
        }
        if (entry->type != rule->wanted && (rule->also == 0 || entry->type != rule->also)) {
            uimsg_error(UIMSG_USER, rule->wrong_type, node->text);
            return nullptr;
        }
        ui_parse_node* top = use_definition(entry, rule->used_twice, nullptr, context);
        // A plain Layout definition may be used through a scrolled reference; the reference
        // decides the class.
        if (top != nullptr && node->type == UI_TYPE_SCROLLED_LAYOUT)
            top->class_name = "ScrolledLayout";
        return top;
    }
    if (const window_rule* rule = window_of(node->type)) {
        ui_layout_entry* entry = find_entry(context, node->text);
        if (entry == nullptr)
            return node;
        if (entry->type != rule->wanted) {
            uimsg_error(UIMSG_USER, "%s name '%s' does not refer to a %s component", rule->class_name, node->text,
                        rule->class_name);
            return nullptr;
        }
        ui_parse_node* top = use_definition(entry, "More than one reference to %s '%s'", rule->class_name, context);
        if (top == nullptr)
            return nullptr;
        // Must happen before the caller frees the replaced node, whose settings are read here.
        merge_settings(top, node);
        // The definition is built as the component it stands for.
        top->class_name = node->class_name;
        return top;
    }
    switch (node->type) {
    case UI_TYPE_TAB:
    case UI_TYPE_FLY_OUT_BUTTON:
        return resolve_name_list(context, node, pending) == 0 ? node : nullptr;
    case UI_TYPE_MENU_BAR:
    case UI_TYPE_CASCADE_BUTTON:
        return resolve_menu_names(context, node, pending) == 0 ? node : nullptr;
    case UI_TYPE_MENU: {
        ui_layout_entry* entry = nullptr;
        return count_menu_pane(context, node->text, pending, &entry) == 0 ? node : nullptr;
    }
    default:
        // Recognised by class name, not by type code. Only names already pending are cleared, so a
        // PHolder that stands before the reference does not count.
        if (node->class_name != nullptr && std::strcmp(node->class_name, "PHolder") == 0 && node->text != nullptr)
            pending.satisfy(node->text);
        return node;
    }
}

// Two entries of one name: the indices, or -1.
bool find_twins(const ui_parser_context* context, const char* only, bool skip_menus, int32_t* first, int32_t* second)
{
    for (int32_t i = 0; i < context->count; ++i) {
        const ui_layout_entry& a = context->layouts[i];
        if (a.name == nullptr || (only != nullptr && std::strcmp(a.name, only) != 0))
            continue;
        for (int32_t j = i + 1; j < context->count; ++j) {
            const ui_layout_entry& b = context->layouts[j];
            if (b.name == nullptr || std::strcmp(a.name, b.name) != 0)
                continue;
            if (skip_menus && (a.type == UI_TYPE_MENU_PANE || b.type == UI_TYPE_MENU_PANE)) {
                *first = -2;
                return true;
            }
            *first = i;
            *second = j;
            return true;
        }
    }
    return false;
}

// A definition and the reference to it carry the same name, so one of the two must be left out or
// each proper use would look like a duplicate. For layouts, tool bars and menus the reference is
// skipped; for sashes and the window layouts the definition's top node is. Sash "s" used by one
// sash reference "s" is thus counted once.
bool counted_in_name_check(const ui_parse_node* node, bool top)
{
    switch (node->type) {
    case UI_TYPE_SUB_LAYOUT:
    case UI_TYPE_SCROLLED_LAYOUT:
    case UI_TYPE_SUB_TOOL_BAR:
    case UI_TYPE_MENU:
        return false;
    case UI_TYPE_SASH:
    case UI_TYPE_DRAWING_AREA_LAYOUT:
    case UI_TYPE_TABLE_LAYOUT:
    case UI_TYPE_TREE_ATTRIBUTE_WINDOW:
    case UI_TYPE_NAKED_WINDOW_LAYOUT:
    case UI_TYPE_MZR_WINDOW_LAYOUT:
        return !top;
    default:
        return true;
    }
}

// Takes a parse back to the kept count after a failed named layout.
void roll_back(ui_parser_context* context, int32_t cluster)
{
    context->count = context->kept;
    if (context->kept > 0 && cluster >= 0)
        (void)DeleteCluster(context, cluster);
}

} // namespace

ui_parse_node* res_no_children()
{
    return &s_no_children;
}

// Meaningful only after resolution: before it, the extra of a Tab or a menu component is an array
// of names, which this cast would misread.
ui_parse_node* res_children(const ui_parse_node* node)
{
    auto* children = static_cast<ui_parse_node*>(node->extra);
    return children == &s_no_children ? nullptr : children;
}

ui_parse_node* create_dummy_pholder_layout(const char* name, int32_t cluster, int prefixed, ui_parser_context* context)
{
    // Checked before anything is allocated, so a full table leaves the cluster untouched.
    if (context->count >= UI_MAX_LAYOUTS) {
        uimsg_error(UIMSG_USER, "Too many layouts in one resource file");
        return nullptr;
    }
    auto* node = static_cast<ui_parse_node*>(ClusterAlloc(context, cluster, sizeof(ui_parse_node)));
    char* text = nullptr;
    char* referenced = res_cluster_strdup(context, cluster, name);
    if (node != nullptr && referenced != nullptr) {
        // Room for the prefix is reserved in both cases. "Main" gives 4 + 4 + 1 = 9 bytes, which
        // ".ph.Main" fills exactly; without the prefix four bytes stay unused.
        const size_t length = std::strlen(PHOLDER_PREFIX) + std::strlen(name) + 1;
        text = static_cast<char*>(ClusterAlloc(context, cluster, length));
        if (text != nullptr)
            std::snprintf(text, length, "%s%s", prefixed ? PHOLDER_PREFIX : "", name);
    }
    // One test covers the three allocations, because text is only requested once the node and the
    // name copy exist.
    if (text == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: No memory", name);
        return nullptr;
    }
    *node = ui_parse_node{};
    node->kind = UI_NODE_DUMMY_LAYOUT;
    node->type = UI_TYPE_DUMMY_LAYOUT;
    node->text = text;
    node->class_name = "PHolder";
    node->cluster = static_cast<uint32_t>(cluster);
    context->layouts[context->count++] = ui_layout_entry{UI_TYPE_DUMMY_LAYOUT, referenced, node, 0};
    return node;
}

// Parsing leaves a definition's components chained behind it through next; this moves them to
// extra and replaces references in place, recursing through use_definition. For the list SubLayout
// A, PHolder A with A undefined, the first node becomes a dummy and A is pending, then the PHolder
// clears it and the result is 0. Without the PHolder, A is reported missing and the result is -1.
int _ui_make_parser_tree(ui_parse_node* definition, ui_parser_context* context)
{
    // Also returns 0 for a definition whose resolution is still under way, since extra is set
    // before its components are visited.
    if (definition->extra != nullptr)
        return 0;
    ui_parse_node* first = definition->next;
    definition->next = nullptr;
    definition->extra = first != nullptr ? first : &s_no_children;
    pending_names pending;
    ui_parse_node* previous = nullptr;
    for (ui_parse_node* node = first; node != nullptr;) {
        // Read first, because the node may be freed below. Continuing from it also means that a
        // dummy just put into the list is not visited, so it cannot satisfy its own pending name.
        ui_parse_node* next = node->next;
        ui_parse_node* standing = resolve_component(context, node, pending);
        if (standing == nullptr)
            return -1;
        if (standing != node) {
            standing->next = next;
            if (previous != nullptr)
                previous->next = standing;
            else
                definition->extra = standing;
            // Freed only after the list has been joined around it and its settings have been
            // merged.
            res_free_node(context, node);
        }
        previous = standing;
        node = next;
    }
    int result = 0;
    // Reports each name still pending before failing, so one run shows all the missing containers
    // of this list.
    for (int32_t i = 0; i < xar_count(&pending.names); ++i) {
        uimsg_error(UIMSG_APPLICATION, "Missing definition for container '%s'", pending.names[i]);
        result = -1;
    }
    return result;
}

ui_parse_node* _ui_parser_find_layout(const char* name, const ui_parser_context* context)
{
    const ui_layout_entry* entry = find_entry(const_cast<ui_parser_context*>(context), name);
    return entry != nullptr ? entry->node : nullptr;
}

int32_t _ui_parser_dialog_index(const ui_parser_context* context)
{
    int32_t found = -1;
    for (int32_t i = 0; i < context->count; ++i) {
        if (context->layouts[i].type != UI_TYPE_DIALOG)
            continue;
        if (found >= 0)
            return -2;
        found = i;
    }
    return found;
}

// A negative first counts as 0. Passing the kept count limits the question to the entries of the
// latest parse.
int _ui_parser_has_menu_pane(int32_t first, const ui_parser_context* context)
{
    for (int32_t i = first < 0 ? 0 : first; i < context->count; ++i) {
        if (context->layouts[i].type == UI_TYPE_MENU_PANE)
            return 1;
    }
    return 0;
}

int fixup_more_dialog_menu_refs(int32_t first, ui_parse_node* node, const char* name, ui_parser_context* context,
                                int after_children)
{
    ui_parse_node* last = nullptr;
    if (after_children) {
        for (ui_parse_node* at = res_children(node); at != nullptr; at = at->next)
            last = at;
    } else {
        // Resolution has cut the layout's own next, so the panes are chained as siblings of the
        // layout and not as its children.
        for (last = node; last->next != nullptr;)
            last = last->next;
    }
    const bool preloading = context->pholder_file != nullptr && context->pholder_resource != nullptr;
    // The dialog path passes a null name, so nothing is found and the panes are only attached, not
    // built here.
    const ui_layout_entry* named = find_entry(context, name);
    // The count is read anew on each round, since resolving a pane can append dummies; these have
    // another type and are passed over.
    for (int32_t i = first < 0 ? 0 : first; i < context->count; ++i) {
        ui_layout_entry& entry = context->layouts[i];
        if (entry.type != UI_TYPE_MENU_PANE)
            continue;
        // Being attached counts as a use, so these panes no longer appear as unreferenced
        // containers.
        ++entry.references;
        if (_ui_make_parser_tree(entry.node, context) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - unable to make parser tree for menu", "fixup_more_dialog_menu_refs");
            return -1;
        }
        if (preloading && named != nullptr && named->type != UI_TYPE_MENU_PANE) {
            // Read before the switch to the placeholders, because afterwards it could not tell
            // which root was in use.
            const db_handle root = _ui_mgr_build_root();
            _ui_mgr_build_into_pholders();
            const db_handle built =
                _ui_mgr_psr_build_dev_section(context->pholder_file, nullptr, entry.node, context);
            // Switches back before the result is examined, so a failed build does not leave later
            // builds going into the placeholders. When the placeholder root was already in use, it
            // stays.
            if (root != _ui_mgr_pholder_db())
                _ui_mgr_build_into_resources();
            if (built == DB_HANDLE_ERROR) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s - unable to build menu (maybe no dialog to build under!)",
                            "fixup_more_dialog_menu_refs");
                return -1;
            }
        }
        entry.node->next = nullptr;
        if (last != nullptr)
            last->next = entry.node;
        else
            node->extra = entry.node; // a dialog without components: the menus are its children
        last = entry.node;
    }
    return 0;
}

ui_parse_node* _ui_parser_dialog_tree(ui_parse_node* dialog, ui_parser_context* context)
{
    int32_t first = -1;
    int32_t second = -1;
    // Done before resolving, as find_entry silently takes the first of two equal names.
    if (find_twins(context, nullptr, false, &first, &second)) {
        uimsg_error(UIMSG_USER, "Non unique complex component's (dialog/layout %d & %d) name '%s'.", first, second,
                    context->layouts[first].name);
        return nullptr;
    }
    if (_ui_make_parser_tree(dialog, context) == -1)
        return nullptr;
    // The dialog's entries and the dummies made for it now count as kept. A later named layout is
    // searched for from this index on.
    context->kept = context->count;
    if (_ui_parser_has_menu_pane(0, context) && fixup_more_dialog_menu_refs(0, dialog, nullptr, context, 1) == -1)
        return nullptr;
    return dialog;
}

ui_parse_node* _ui_parser_named_layout_tree(const char* name, ui_parser_context* context)
{
    int32_t first = -1;
    int32_t second = -1;
    if (find_twins(context, name, true, &first, &second)) {
        if (first >= 0)
            uimsg_error(UIMSG_USER, "Non unique complex component's (dialog/layout %d & %d) name '%s'.", first, second,
                        name);
        // Even after a refusal the entries stay in the table and count as kept, so the next
        // request starts behind them.
        context->kept = context->count;
        return nullptr;
    }
    ui_layout_entry* found = nullptr;
    // Only entries added since the last kept count qualify. With 5 kept and 8 present, indices 5
    // to 7 are searched; an older layout of that name is not returned.
    for (int32_t i = context->kept; i < context->count && found == nullptr; ++i) {
        if (context->layouts[i].name != nullptr && name != nullptr && std::strcmp(context->layouts[i].name, name) == 0)
            found = &context->layouts[i];
    }
    if (found != nullptr) {
        ui_parse_node* node = found->node;
        // Fetched before resolving, so that roll_back has the cluster at hand whichever step
        // fails.
        const int32_t cluster = res_cluster_of(node);
        if (_ui_make_parser_tree(node, context) == -1) {
            roll_back(context, cluster);
            return nullptr;
        }
        // The menu panes follow the requested layout itself, whatever its
        // place in the table.
        if (_ui_parser_has_menu_pane(context->kept, context) &&
            fixup_more_dialog_menu_refs(context->kept, node, name, context, 0) == -1) {
            roll_back(context, cluster);
            return nullptr;
        }
    }
    // Moves on even when the name was not found; that case gives null without a message.
    context->kept = context->count;
    return found != nullptr ? found->node : nullptr;
}

int _ui_parser_resource_tree(const char* name, const char* text, ui_parser_context* context, ui_parse_node** out)
{
    *out = nullptr;
    const int32_t added_from = context->count;
    if (_ui_parse_resource(name, text, -1, context) == -1)
        return -1;
    const int32_t dialog = _ui_parser_dialog_index(context);
    if (dialog == -2) {
        uimsg_error(UIMSG_USER, "More than one dialog definition.");
        return -1;
    }
    // The index covers the whole table, so a dialog from an earlier parse is found again here. The
    // kept count of 0 makes sure that only the first parse yields a dialog tree and later ones go
    // by name.
    if (dialog >= 0 && context->kept == 0) {
        *out = _ui_parser_dialog_tree(context->layouts[dialog].node, context);
        return *out != nullptr ? 0 : -1;
    }
    // With building enabled, a first parse must bring a dialog and a later one must add at least
    // one entry. Growing from 5 kept entries to 7 passes; staying at 5 is an error. With building
    // disabled, a file of layouts alone is accepted.
    if (_ui_mgr_build_enabled() && (context->kept == 0 || context->count == added_from)) {
        uimsg_error(UIMSG_USER, "No Dialog component defined in resource file.");
        return -1;
    }
    *out = _ui_parser_named_layout_tree(name, context);
    return 0;
}

ui_parse_node* _ui_parser_check_tree(const char* name, const char* text, ui_parser_context* context)
{
    // The name check has to run before any tree is resolved: it follows the next chains, which
    // resolution moves into extra.
    if (_ui_parse_resource(name, text, -1, context) == -1 || _ui_parser_check_component_names(context) == -1)
        return nullptr;
    const int32_t dialog = _ui_parser_dialog_index(context);
    if (dialog == -2) {
        uimsg_error(UIMSG_USER, "More than 1 Dialog defined in resource file.");
        return nullptr;
    }
    if (dialog >= 0)
        return _ui_parser_dialog_tree(context->layouts[dialog].node, context);
    if (context->count == 0)
        return nullptr;
    // Without a dialog, the first entry of the table stands for the whole resource.
    return _ui_parser_named_layout_tree(context->layouts[0].name, context);
}

int _ui_parser_check_component_names(const ui_parser_context* context)
{
    const char** seen = static_cast<const char**>(xar_alloc(0, sizeof(const char*), 64));
    if (seen == nullptr)
        return -1;
    // The search goes on after a duplicate, and only first sightings are stored: a name used three
    // times is reported twice.
    int result = 0;
    for (int32_t i = 0; i < context->count; ++i) {
        for (const ui_parse_node* node = context->layouts[i].node; node != nullptr; node = node->next) {
            if (node->text == nullptr || !counted_in_name_check(node, node == context->layouts[i].node))
                continue;
            bool twice = false;
            for (int32_t j = 0; j < xar_count(&seen) && !twice; ++j)
                twice = std::strcmp(seen[j], node->text) == 0;
            if (twice) {
                uimsg_error(UIMSG_USER, "Duplicate component name '%s'", node->text);
                result = -1;
                continue;
            }
            const char* text = node->text;
            (void)xar_append(&seen, 1, &text);
        }
    }
    xar_free(&seen);
    return result;
}

// Relies on the counts raised during resolution, so it belongs after it. Only -1 means that there
// is no unreferenced container at all. With two of them and n = 3 the result is 0 and *out is left
// untouched, so the caller should set *out to null beforehand.
int _ui_parser_unreferenced_container(const char* file, int32_t n, const ui_parser_context* context, char** out)
{
    int32_t found = 0;
    for (int32_t i = 0; i < context->count; ++i) {
        const ui_layout_entry& entry = context->layouts[i];
        switch (entry.type) {
        case UI_TYPE_MZR_WINDOW_LAYOUT:
        case UI_TYPE_NAKED_WINDOW_LAYOUT:
        case UI_TYPE_SASH:
        case UI_TYPE_TOOL_BAR:
        case UI_TYPE_MENU_PANE:
        case UI_TYPE_LAYOUT:
            break;
        default:
            continue;
        }
        if (entry.references != 0)
            continue;
        if (++found == n) {
            uimsg_info(UIMSG_APPLICATION, "found unreferenced container %s in %s", entry.name, file);
            *out = cstr_dup(entry.name);
            return 0;
        }
        // Reached only with n below 1, since otherwise the match above returns first. With n = 0
        // the call merely asks whether one exists: the first makes found 1, and 0 is returned
        // without a copy.
        if (found > n) {
            uimsg_info(UIMSG_APPLICATION, "Found another unref container in %s", file);
            return 0;
        }
    }
    if (found == 0) {
        uimsg_info(UIMSG_APPLICATION, "Couldn't find unreferenced container in %s", file);
        return -1;
    }
    uimsg_info(UIMSG_APPLICATION, "No more unreferenced container in %s", file);
    return 0;
}
