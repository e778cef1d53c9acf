// The handlers of definitions, declarations, component lists and settings
// lists, and the attribute references that open a setting.
#include <cstring>
#include <strings.h>

#include "ui/database/ui_msg.h"
#include "ui/resources/internal/res_handlers.h"
#include "ui/resources/internal/res_parse.h"

namespace {

// The syntax message of each keyword.
struct syntax_message {
    // Compared with the keyword row's name in exact case, so an entry must be spelled just like
    // the row it serves.
    const char* keyword;
    // A printf format that must take a string and then an integer, because syntax_error passes the
    // file name and the line number to whichever message it picks.
    const char* message;
};

// The table is keyed by name, not by type code. A keyword without an entry is still legal and gets
// PLAIN_SYNTAX.
constexpr syntax_message SYNTAX[] = {
    {"Dialog", "%s Line %d: Dialog syntax error. Must be \"(Dialog <Name> (Components ...) (Resources ...))\"."},
    {"Layout", "%s Line %d: Layout syntax error. Must be \"(Layout <Name> (Components ...) (Resources ...))\"."},
    {"ScrLayout", "%s Line %d: Layout syntax error. Must be \"(Layout <Name> (Components ...) (Resources ...))\"."},
    {"SubLayout", "%s Line %d: SubLayout syntax error. Must be \"(SubLayout <Layout Name>)\"."},
    {"ScrolledLayout", "%s Line %d: SubLayout syntax error. Must be \"(SubLayout <Layout Name>)\"."},
    {"Tab", "%s Line %d: Tab component syntax error. Must be \"(Tab <Name> <SubLayout Name> [<SubLayout Name> ...])\"."},
    {"Menu", "%s Line %d: SubLayout syntax error. Must be \"(Menu <MenuPane Name>)\"."},
    {"MenuBar", "%s Line %d: MenuBar component syntax error. Must be \"(MenuBar <Name> <MenuPane Name> [<MenuPane Name> ...])\"."},
    {"MenuPane", "%s Line %d: Syntax error. Must be \"(MenuPane <Name> (Components ...) (Resources ...))\"."},
    {"CascadeButton", "%s Line %d: CascadeButton component syntax error. Must be \"(CascadeButton <Name> <MenuPane Name>)\"."},
    {"ToolBar", "%s Line %d: Syntax error. Must be \"(ToolBar <Name> (Components ...) (Resources ...))\"."},
    {"SubToolBar", "%s Line %d: ToolBar syntax error. Must be \"(SubToolBar <Name>)\"."},
    {"FlyOutButton", "%s Line %d: FlyOutButton component syntax error. Must be \"(FlyOutButton <Name> <ToolBar Name>)\"."},
    {"Sash", "%s Line %d: Syntax error. Must be \"(Sash <Name> (Components ...) (Resources ...))\"."},
    {"SashLayout", "%s Line %d: Sash syntax error. Must be \"(SashLayout <Name>)\"."},
    {"DrawingAreaLayout", "%s Line %d: Syntax error. Must be \"(DrawingAreaLayout <Name> (Components ...) (Resources ...))\"."},
    {"NakedWindowLayout", "%s Line %d: Syntax error. Must be \"(NakedWindowLayout <Name> (Components ...) (Resources ...))\"."},
    {"MZRWindowLayout", "%s Line %d: Syntax error. Must be \"(MZRWindowLayout <Name> (Components ...) (Resources ...))\"."},
    {"TableLayout", "%s Line %d: Syntax error. Must be \"(TableLayout <Name> (Components ...) (Resources ...))\"."},
    {"TreeAttributeWindow", "%s Line %d: Syntax error. Must be \"(TreeAttributeWindow <Name> (Components ...) (Resources ...))\"."},
};

// Takes the same two arguments as the messages of the table, since both go through one uimsg_error
// call.
const char* const PLAIN_SYNTAX = "%s Line %d: Component syntax error. Must be \"(<Component Type> <Component Name>)\".";

// Reference keywords: the component's type code and class name.
struct reference_kind {
    // Besides being the search key, this pointer is stored uncopied as the component's class name,
    // so it must outlive every cluster. A string literal does.
    const char* keyword;
    // Becomes the type of the component node in place of the type in the keyword's own row.
    int32_t code;
};
constexpr reference_kind REFERENCES[] = {
    {"SubLayout", -3}, {"ScrolledLayout", -16}, {"Menu", -7}, {"SubToolBar", -11}, {"SashLayout", -14},
};

// Head must be a node whose payload is its keyword row. The cast checks nothing, and the handlers
// below read the row's name and type through it.
const ui_parser_keyword* row_of(const ui_parse_node* head)
{
    return static_cast<const ui_parser_keyword*>(head->payload);
}

// Reports to the user and returns null, so that a handler can end with "return syntax_error(...)".
// It frees nothing: the arguments stay where they are on every refused form.
ui_parse_node* syntax_error(ui_parser_context* context, const ui_parse_node* head)
{
    const char* message = PLAIN_SYNTAX;
    // The search needs no early exit, because no keyword stands in the table twice.
    for (const syntax_message& entry : SYNTAX) {
        if (std::strcmp(entry.keyword, row_of(head)->name) == 0)
            message = entry.message;
    }
    uimsg_error(UIMSG_USER, message, context->file_name, context->line);
    return nullptr;
}

// The i-th argument of head (0 first).
ui_parse_node* argument(const ui_parse_node* head, int32_t index)
{
    // In "(Dialog Main <components> <settings>)" index 0 gives Main and index 2 the settings.
    // Index 3 runs off the chain and gives null, so callers must test the result.
    ui_parse_node* node = head->next;
    for (int32_t i = 0; i < index && node != nullptr; ++i)
        node = node->next;
    return node;
}

// Keeps the words after the first as the component's referenced names (a
// null-terminated array in the cluster): 0, or -1.
int keep_names(ui_parser_context* context, ui_parse_node* component, ui_parse_node* first, int32_t count)
{
    // One slot more than the names, for the closing null. For "(Tab T A B)" count is 2 and the
    // array holds A, B and null; with count 0 it is the null alone.
    auto* names = static_cast<char**>(ClusterAlloc(context, static_cast<int32_t>(component->cluster),
                                                   sizeof(char*) * (static_cast<size_t>(count) + 1)));
    if (names == nullptr)
        return -1;
    int32_t at = 0;
    // Bounded by count as well as by the chain, so a longer chain cannot write past the array.
    for (ui_parse_node* node = first; node != nullptr && at < count; node = node->next) {
        // The text is copied because res_names_declaration_handler frees the argument words once
        // the component is complete.
        names[at] = res_cluster_strdup(context, static_cast<int32_t>(component->cluster), node->text);
        if (names[at++] == nullptr)
            return -1;
    }
    names[at] = nullptr;
    // Attached last, so that a component never points to an array that is only partly filled when
    // a copy fails.
    component->extra = names;
    return 0;
}

// The declared component named name after from, whose class has the
// attribute when attribute is given; null when none.
ui_parse_node* find_component(ui_parse_node* from, const char* name)
{
    // The search begins with from itself and compares in exact case; nameless nodes are passed
    // over. To find a second component of the same name, start again from the next of the first.
    // Attributes are not looked at here: the caller checks them with template_of.
    for (ui_parse_node* node = from; node != nullptr; node = node->next) {
        if (node->text != nullptr && std::strcmp(node->text, name) == 0)
            return node;
    }
    return nullptr;
}

// Looks an attribute up among the templates of the component's class. Case is ignored here, unlike
// in component names, so "label" finds "Label". The result points into the keyword tables and must
// not be changed.
const ui_attr_setting* template_of(const ui_parse_node* component, const char* attribute)
{
    const ui_parser_keyword* row = res_row_of_code(component->type);
    // The row test in the condition makes an unknown type code end as "not found".
    for (int32_t i = 0; row != nullptr && i < row->template_count; ++i) {
        if (strcasecmp(row->templates[i].name, attribute) == 0)
            return &row->templates[i];
    }
    return nullptr;
}

// Four ids each have a partner id that fills the same place: a reference to 455 is refused on a
// component where 2 is already set. The -1 of all other ids tells the caller that there is no
// partner to look for.
int32_t base_of_alias(int32_t id)
{
    switch (id) {
    case 455:
        return 2;
    case 456:
        return 25;
    case 457:
        return 68;
    case 458:
        return 41;
    default:
        return -1;
    }
}

} // namespace

// ---- Components ---------------------------------------------------------------------------

ui_parse_node* _ui_NewComponentCF(ui_parser_context* context, const char* name, int32_t code, const char* class_name,
                                  int32_t cluster)
{
    // Node, name and settings array all come from the given cluster. After a failure nothing is
    // given back here; the parts already made stay in the cluster.
    auto* node = static_cast<ui_parse_node*>(ClusterAlloc(context, cluster, sizeof(ui_parse_node)));
    if (node == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: No memory", "_ui_NewComponentCF");
        return nullptr;
    }
    *node = ui_parse_node{};
    node->kind = UI_NODE_COMPONENT;
    node->type = code;
    node->cluster = static_cast<uint32_t>(cluster);
    const ui_parser_keyword* row = res_row_of_code(code);
    // The class name is kept as a pointer, not copied. The empty string as last resort lets
    // res_components_handler compare class names without a null test.
    node->class_name = class_name != nullptr ? class_name : row != nullptr ? row->name : "";
    // A null name is allowed: res_components_handler makes its top component without one, and
    // res_definition_handler names it later.
    if (name != nullptr && (node->text = res_cluster_strdup(context, cluster, name)) == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: No memory", "_ui_NewComponentCF");
        return nullptr;
    }
    // A component made with an explicit class name is a reference and gets no settings array.
    // Otherwise there is one slot per template, enough because res_attribute_reference refuses to
    // set the same attribute twice.
    if (class_name == nullptr && row != nullptr && row->template_count > 0) {
        node->payload = ClusterAlloc(context, cluster, sizeof(ui_attr_setting) * static_cast<size_t>(row->template_count));
        if (node->payload == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: No memory", "_ui_NewComponentCF");
            return nullptr;
        }
        // The slots start out empty and are filled from the front by res_attribute_reference, with
        // the node's count as the number in use.
        std::memset(node->payload, 0, sizeof(ui_attr_setting) * static_cast<size_t>(row->template_count));
    }
    return node;
}

// Gives the list that res_components_handler pushed last and leaves it on the stack. Taking it off
// is the work of res_definition_handler.
ui_parse_node* _ui_CurrentLayoutComponentsList(ui_parser_context* context)
{
    // A negative index is the empty stack, as when attributes are referred to before any component
    // list has been read.
    if (context->components_top < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Empty components lists stack.", "_ui_CurrentLayoutComponentsList");
        return nullptr;
    }
    return context->components[context->components_top];
}

// ---- Declarations -------------------------------------------------------------------------

ui_parse_node* res_plain_declaration_handler(ui_parser_context* context, ui_parse_node* head, int32_t count)
{
    ui_parse_node* name = argument(head, 0);
    // Exactly one word is accepted: "(<Type> Ok)" passes, and "(<Type> Ok More)" gets the syntax
    // message.
    if (count != 1 || !res_is_word(name))
        return syntax_error(context, head);
    ui_parse_node* component = _ui_NewComponentCF(context, name->text, row_of(head)->type, nullptr, res_cluster_of(head));
    // The component has its own copy of the name, so the argument can go. On failure it is left in
    // place.
    if (component != nullptr)
        res_free_arguments(context, head);
    return component;
}

// The first word names the component itself; the words after it name other objects and are kept in
// extra for later resolution.
ui_parse_node* res_names_declaration_handler(ui_parser_context* context, ui_parse_node* head, int32_t count)
{
    // These two types take any number of references, the others at most one. "(CascadeButton File
    // FilePane)" has a count of 2 and passes, while a third word would be refused.
    const bool many = row_of(head)->type == -4 || row_of(head)->type == -5; // Tab and MenuBar
    if (count < 1 || (!many && count > 2))
        return syntax_error(context, head);
    // All arguments are checked before anything is built, because keep_names reads the text of
    // each node without looking at its kind.
    for (ui_parse_node* node = head->next; node != nullptr; node = node->next) {
        if (!res_is_word(node))
            return syntax_error(context, head);
    }
    ui_parse_node* component =
        _ui_NewComponentCF(context, head->next->text, row_of(head)->type, nullptr, res_cluster_of(head));
    // The count less one leaves out the component's own name. The order of the test matters:
    // keep_names uses the component's cluster and must not run on null.
    if (component == nullptr || keep_names(context, component, head->next->next, count - 1) != 0)
        return nullptr;
    res_free_arguments(context, head);
    return component;
}

// Builds a component that stands for an object defined elsewhere. Type and class name come from
// REFERENCES, and since a class name is passed, the component has no settings array and cannot
// take attributes here.
ui_parse_node* res_reference_handler(ui_parser_context* context, ui_parse_node* head, int32_t count)
{
    ui_parse_node* name = argument(head, 0);
    if (count != 1 || !res_is_word(name))
        return syntax_error(context, head);
    for (const reference_kind& kind : REFERENCES) {
        if (std::strcmp(kind.keyword, row_of(head)->name) != 0)
            continue;
        ui_parse_node* component = _ui_NewComponentCF(context, name->text, kind.code, kind.keyword, res_cluster_of(head));
        if (component != nullptr)
            res_free_arguments(context, head);
        return component;
    }
    // Reached when a keyword is routed to this handler without having an entry in REFERENCES.
    return syntax_error(context, head);
}

// ---- Lists -----------------------------------------------------------------------------------

ui_parse_node* res_components_handler(ui_parser_context* context, ui_parse_node* head, int32_t)
{
    // Every argument is a component before any two are compared: a word
    // further on may share a component's name but has no class.
    for (ui_parse_node* node = head->next; node != nullptr; node = node->next) {
        if (node->kind != UI_NODE_COMPONENT) {
            uimsg_error(UIMSG_USER, "%s Line %d: Invalid argument type (must be component name)", context->file_name,
                        context->line);
            return nullptr;
        }
    }
    // Each component is compared with those after it, so every pair is seen once. Nameless
    // components never clash.
    for (ui_parse_node* node = head->next; node != nullptr; node = node->next) {
        for (ui_parse_node* other = node->next; other != nullptr && node->text != nullptr; other = other->next) {
            if (other->text == nullptr || std::strcmp(node->text, other->text) != 0)
                continue;
            // One name may be shared by a "PHolder" and a component of another class, but not by
            // two of the same sort. So at most two components of a name get through: among three,
            // two would be of the same sort. The single twin lookup in res_attribute_reference
            // rests on this.
            const bool node_holder = std::strcmp(node->class_name, "PHolder") == 0;
            const bool other_holder = std::strcmp(other->class_name, "PHolder") == 0;
            if (node_holder == other_holder) {
                uimsg_error(UIMSG_USER, "%s Line %d: Component with this name (%s) already exists.",
                            context->file_name, context->line, node->text);
                return nullptr;
            }
        }
    }
    // The list is handled before the definition around it, so the type of the top component has to
    // come from the keyword of the top-level object being parsed.
    const ui_parser_keyword* top_row = res_row_of_name(context->top_keyword);
    if (top_row == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "Top level function '%s' missing. Probably keyword '%s' renamed.",
                    context->top_keyword, context->top_keyword);
        return nullptr;
    }
    // The push below increments first, so the index must still be below the last slot here.
    if (context->components_top >= UI_COMPONENTS_STACK_SIZE - 1) {
        uimsg_error(UIMSG_UI_INTERNAL, "Components stack overflowed.");
        return nullptr;
    }
    // Stands for the object being defined. It has no name yet, but it can already receive settings
    // through references such as ".Title".
    ui_parse_node* top = _ui_NewComponentCF(context, nullptr, top_row->type, nullptr, res_cluster_of(head));
    auto* list = static_cast<ui_parse_node*>(ClusterAlloc(context, res_cluster_of(head), sizeof(ui_parse_node)));
    if (top == nullptr || list == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s component cannot be created.", context->top_keyword);
        return nullptr;
    }
    // The declared components move behind the top one as a single chain. Clearing head's link
    // keeps them from being reached, and freed, as arguments too.
    top->next = head->next;
    head->next = nullptr;
    *list = ui_parse_node{};
    list->kind = UI_NODE_COMPONENT_LIST;
    list->payload = top;
    list->cluster = head->cluster;
    // Pushed so that the settings list that follows can find these components by name.
    context->components[++context->components_top] = list;
    return list;
}

// Collects the setting nodes for the definition handler. The settings themselves already sit in
// the arrays of their components, so this list carries no values that would be lost with it.
ui_parse_node* res_resources_handler(ui_parser_context* context, ui_parse_node* head, int32_t)
{
    for (ui_parse_node* node = head->next; node != nullptr; node = node->next) {
        if (node->kind != UI_NODE_SETTING) {
            uimsg_error(UIMSG_USER, "%s Line %d: Invalid argument type (must be attribute name)", context->file_name,
                        context->line);
            return nullptr;
        }
    }
    auto* list = static_cast<ui_parse_node*>(ClusterAlloc(context, res_cluster_of(head), sizeof(ui_parse_node)));
    if (list == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: No memory", "_ui_parse_object");
        return nullptr;
    }
    *list = ui_parse_node{};
    list->kind = UI_NODE_SETTINGS_LIST;
    // An empty list is valid and leaves the payload null.
    list->payload = head->next;
    list->cluster = head->cluster;
    head->next = nullptr;
    return list;
}

// ---- Definitions --------------------------------------------------------------------------

ui_parse_node* res_definition_handler(ui_parser_context* context, ui_parse_node* head, int32_t count)
{
    // The list is popped before any check, so a refused definition does not leave its components
    // on the stack for the next one. With nothing pushed the index stays as it is.
    if (context->components_top >= 0)
        --context->components_top;
    ui_parse_node* name = argument(head, 0);
    ui_parse_node* components = argument(head, 1);
    ui_parse_node* settings = argument(head, 2);
    // Name, component list and settings list must all be there in this order; an empty list still
    // has to be written out.
    if (count != 3 || !res_is_word(name) || components == nullptr || components->kind != UI_NODE_COMPONENT_LIST ||
        settings == nullptr || settings->kind != UI_NODE_SETTINGS_LIST)
        return syntax_error(context, head);
    auto* top = static_cast<ui_parse_node*>(components->payload);
    const int32_t code = row_of(head)->type;
    // These two codes are interchangeable: a definition of type -1 accepts a list whose top
    // component is of type -32, and the other way round.
    const bool layout = code == -1 || code == -32;
    // A definition inside another object has a list typed by the enclosing
    // definition: refused rather than left without a name.
    if (!(top->type == code || (layout && (top->type == -1 || top->type == -32))))
        return syntax_error(context, head);
    // Copied, because the word node that holds the name is freed below.
    top->text = res_cluster_strdup(context, res_cluster_of(head), name->text);
    if (top->text == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: No memory", "_ui_parse_object");
        return nullptr;
    }
    // The next pointer is read before the node is freed. Only the nodes go: the slots filled
    // through res_attribute_reference belong to the components.
    for (auto* setting = static_cast<ui_parse_node*>(settings->payload); setting != nullptr;) {
        ui_parse_node* next = setting->next;
        res_free_node(context, setting);
        setting = next;
    }
    res_free_node(context, name);
    // The list node stays with the parse: a stack slot may still name it.
    res_free_node(context, settings);
    // The name and settings nodes are gone, so head must not lead to them any more.
    head->next = nullptr;
    // The result is the whole object: the named top component with its declared components linked
    // behind it.
    return top;
}

// ---- Attribute references -------------------------------------------------------------------

const void* res_attribute_reference(ui_parser_context* context, const char* word, int32_t cluster)
{
    // Turns a word such as "Ok.Label" into a keyword entry whose handler receives the value that
    // follows. It needs a component list on the stack, so components must come before settings.
    ui_parse_node* list = _ui_CurrentLayoutComponentsList(context);
    if (list == nullptr)
        return nullptr;
    // The first dot divides the word. "Ok.Label" gives part "Ok" and attribute "Label"; ".Title"
    // gives an empty part; "Ok" and "Ok." both give an empty attribute and are refused below.
    const char* dot = std::strchr(word, '.');
    const size_t part_length = dot != nullptr ? static_cast<size_t>(dot - word) : std::strlen(word);
    const char* attribute = dot != nullptr ? dot + 1 : "";
    char part[UI_MAX_WORD + 1];
    std::memcpy(part, word, part_length);
    part[part_length] = 0;
    if (attribute[0] == 0) {
        uimsg_error(UIMSG_USER, "%s Line %d: Attribute name missing. Must be \"%s.<Attribute>\".", context->file_name,
                    context->line, part);
        return nullptr;
    }
    auto* top = static_cast<ui_parse_node*>(list->payload);
    // An empty part means the object being defined. The name search starts behind it, since it has
    // no name at this point.
    ui_parse_node* component = part[0] == 0 ? top : find_component(top->next, part);
    if (component == nullptr) {
        uimsg_error(UIMSG_USER, "%s Line %d: No such component (%s).", context->file_name, context->line, part);
        return nullptr;
    }
    const ui_attr_setting* found = template_of(component, attribute);
    // Two components may share the name when one is a "PHolder". If the first lacks the attribute,
    // the second is tried before the reference is refused.
    if (found == nullptr && component != top) {
        ui_parse_node* twin = find_component(component->next, part);
        if (twin == nullptr) {
            uimsg_error(UIMSG_USER, "%s Line %d: No such attribute '%s' for component (%s).", context->file_name,
                        context->line, attribute, part);
            return nullptr;
        }
        found = template_of(twin, attribute);
        if (found == nullptr) {
            uimsg_error(UIMSG_USER, "%s Line %d: No such attribute '%s' for this component (%s).", context->file_name,
                        context->line, attribute, part);
            return nullptr;
        }
        // From here on the twin is the target, so its array, count and class row are used below.
        component = twin;
    } else if (found == nullptr) {
        uimsg_error(UIMSG_USER, "%s Line %d: No such attribute '%s' for component (%s).", context->file_name,
                    context->line, attribute, part);
        return nullptr;
    }
    // Components made by res_reference_handler have no settings array and end here.
    auto* settings = static_cast<ui_attr_setting*>(component->payload);
    const ui_parser_keyword* row = res_row_of_code(component->type);
    if (settings == nullptr || row == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "Component node has NULL attribute list");
        return nullptr;
    }
    const int32_t base = base_of_alias(found->id);
    // An attribute may be set once per component. The alias partner counts too: with id 25 already
    // set, a reference to 456 is a duplicate.
    for (int32_t i = 0; i < component->count; ++i) {
        if (settings[i].id == found->id || (base >= 0 && settings[i].id == base)) {
            uimsg_error(UIMSG_USER, "%s Line %d: Duplicate attribute (%s) on component (%s).", context->file_name,
                        context->line, found->name, component->text != nullptr ? component->text : "");
            return nullptr;
        }
    }
    // The array has template_count slots, so this keeps the write below inside it.
    if (component->count >= row->template_count) {
        uimsg_error(UIMSG_UI_INTERNAL, "Component node has NULL attribute list");
        return nullptr;
    }
    // A fresh entry is made for each reference because it carries the address of one particular
    // slot.
    auto* entry = static_cast<ui_parser_keyword*>(ClusterAlloc(context, cluster, sizeof(ui_parser_keyword)));
    if (entry == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: No memory", "_ui_parse_object");
        return nullptr;
    }
    // The slot is taken before its value has been read, so a repeated reference is caught as a
    // duplicate at once. The array never moves, which keeps the address in the entry valid.
    ui_attr_setting& setting = settings[component->count++];
    setting = *found;
    // The class default's text stays with the tables; a setting gets its own.
    setting.string_value = nullptr;
    *entry = ui_parser_keyword{nullptr, res_attribute_value_handler, 0, &setting, 0};
    return entry;
}
