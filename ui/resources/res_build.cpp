// Building resolved parse trees into resource keys.
#include "ui/resources/res_build.h"

#include <cstring>

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_instances.h"
#include "ui/resources/internal/res_build_values.h"
#include "ui/resources/internal/res_mgr_ids.h"
#include "ui/resources/res_mgr.h"
#include "ui/resources/res_resolve.h"
#include "ui/resources/res_trans.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Turns a resolved parse tree into keys, one per component, under the resource root or the
// placeholder root. mgr_parse_res_string reads the text and hands the tree to
// _ui_parser_build_device. For each node that function asks _ui_mgr_create_resource whether and
// where a key may be made, lets create_node_key fill and create it, and recurses into the children
// of container classes. The build root and the switch below are shared by every build in the
// process. Until a root is chosen the code behaves as in resource mode.
db_handle s_build_root = DB_HANDLE_ERROR;
// Holds only 0 or 1. At 0 mgr_parse_res_string still parses the text but returns 0 and creates no
// key.
int s_build_enabled = 1;

// The first test keeps a root that was never chosen from matching a placeholder root that is
// itself DB_HANDLE_ERROR.
bool pholder_mode()
{
    return s_build_root != DB_HANDLE_ERROR && s_build_root == _ui_mgr_pholder_db();
}

bool is_class(const char* class_name, const char* wanted)
{
    return class_name != nullptr && std::strcmp(class_name, wanted) == 0;
}

// Classes placed under their device and parent and built with their children.
constexpr const char* CONTAINERS[] = {"DrawingArea", "FlyOutButton", "MenuPane", "NakedWindow", "MZRWindow", "Sash",
                                      "ScrolledLayout", "Tab", "Table", "ToolBar", "Tree"};

// Dialogs and layouts must match by node type and class name together, the other containers by
// class name alone. MenuBar and CascadeButton are absent because create_node_key stores their
// entries as values of the key itself, taken from node->extra.
bool builds_children(const ui_parse_node* node)
{
    if (node->type == UI_TYPE_DIALOG && is_class(node->class_name, "Dialog"))
        return true;
    if (is_class(node->class_name, "Layout") && (node->type == UI_TYPE_LAYOUT || node->type == UI_TYPE_SUB_LAYOUT))
        return true;
    for (const char* name : CONTAINERS) {
        if (is_class(node->class_name, name))
            return true;
    }
    return false;
}

// Searches the tree below root, not just its direct children. The status of the descent is
// dropped, as found stays DB_HANDLE_ERROR when no key has the name.
db_handle find_named(db_handle root, const char* name)
{
    db_handle found = DB_HANDLE_ERROR;
    (void)res_mgr_descend(root, &found, res_mgr_skip_private, _ui_compare_comp_name, const_cast<char*>(name));
    return found;
}

// The key made from one node and its values: the new key, or DB_HANDLE_ERROR.
db_handle create_node_key(const char* device, db_handle parent_key, ui_parse_node* node, int32_t class_id,
                          ui_parser_context* context)
{
    static const char* const caller = "_ui_parser_build_device";
    // The settings are first gathered on a scratch key, so the real key is created from a complete
    // set of values. Each exit after this point has to delete the scratch key, or it would stay
    // under the root "/".
    const db_handle temporary = db_add_subkey(db_key_by_name("/"), "__dummy", DB_KEYCLASS_PLAIN);
    if (temporary == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    const char* name = node->text != nullptr ? node->text : "Null";
    db_handle key = DB_HANDLE_ERROR;
    bool failed = res_store_settings(temporary, node, class_id, context) == -1;
    const char* message = "%s: cannot create component resource: %s";
    if (!failed) {
        switch (class_id) {
        case KRN_CLASS_DIALOG:
        case KRN_CLASS_LAYOUT:
        case KRN_CLASS_SCROLLED_LAYOUT:
            // Menus among the children get no key of their own in _ui_parser_build_device, so
            // their names are recorded here on the owner. A failure for a Dialog returns at once
            // with its own report, while a layout goes on to the common report below.
            if (res_menu_names(temporary, res_children(node)) == -1) {
                if (class_id == KRN_CLASS_DIALOG) {
                    uimsg_error(UIMSG_UI_INTERNAL, "%s: cannot get Menu names for Dialog: %s", caller, name);
                    (void)db_del_key(temporary);
                    return DB_HANDLE_ERROR;
                }
                uimsg_error(UIMSG_UI_INTERNAL, "%s: cannot get Menu names for Layout: %s", caller, name);
                failed = true;
            }
            message = "%s: cannot create sub layout resource: %s";
            break;
        case KRN_CLASS_TAB:
            // The children of a Tab are used twice: gathered here into parallel arrays, and later
            // built as keys, because Tab is also in CONTAINERS. The 0 leaves background colours
            // out.
            if (_ui_parser_build_names(temporary, res_children(node), 0) == -1) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s: cannot get tab names for Tab: %s", caller, name);
                failed = true;
            }
            message = "%s: cannot create sub layout resource: %s";
            break;
        case KRN_CLASS_MENU_PANE:
        case KRN_CLASS_SASH:
        case KRN_CLASS_TOOL_BAR:
            message = "%s: cannot create sub layout resource: %s";
            break;
        case KRN_CLASS_MENU_BAR:
            // The entries hang on node->extra, not on the children. The 1 also gathers their
            // background colours.
            if (_ui_parser_build_names(temporary, static_cast<ui_parse_node*>(node->extra), 1) == -1) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s: cannot get MenuPane names for MenuBar: %s", caller, name);
                failed = true;
            }
            message = "%s: cannot create MenuBar resource: %s";
            break;
        case KRN_CLASS_CASCADE_BUTTON:
            // Must follow res_store_settings, because the attribute chosen depends on whether the
            // settings already name a popup menu.
            res_store_cascade_menu(temporary, static_cast<const ui_parse_node*>(node->extra));
            message = "%s: cannot create CascadeButton resource: %s";
            break;
        case KRN_CLASS_FLY_OUT_BUTTON:
            message = "%s: cannot create FlyOutButton resource: %s";
            break;
        default:
            break;
        }
    }
    // After a failure key stays DB_HANDLE_ERROR, so failed settings and a refused creation share
    // the report below.
    if (!failed)
        key = _ui_krn_create_instance_key(parent_key, node->text, class_id, temporary);
    (void)db_del_key(temporary);
    if (key == DB_HANDLE_ERROR) {
        if (class_id == KRN_CLASS_DIALOG)
            uimsg_error(UIMSG_UI_INTERNAL, "cannot create dialog resource, Name = <%s>", name);
        else
            uimsg_error(UIMSG_UI_INTERNAL, message, caller, name);
    }
    (void)device;
    return key;
}

} // namespace

// ---- Build state -------------------------------------------------------------------------

int _ui_mgr_build_enabled()
{
    return s_build_enabled;
}

int res_mgr_set_build_enabled(int on)
{
    // The old setting is returned so that a caller can switch building off for a while and then
    // restore it.
    const int previous = s_build_enabled;
    s_build_enabled = on != 0 ? 1 : 0;
    return previous;
}

db_handle _ui_mgr_build_root()
{
    return s_build_root;
}

void _ui_mgr_build_into_resources()
{
    s_build_root = _ui_mgr_resource_db();
}

void _ui_mgr_build_into_pholders()
{
    s_build_root = _ui_mgr_pholder_db();
}

// ---- Building ----------------------------------------------------------------------------

db_handle mgr_parse_res_string(const char* name, const char* text, int translate, ui_parser_context* context)
{
    // With building off the context is not released: only its line counter starts again at 1.
    if (s_build_enabled)
        _ui_parser_release_context(context);
    else
        context->line = 1;
    ui_parse_node* tree = nullptr;
    db_handle result = DB_HANDLE_ERROR;
    // Gives three outcomes: a failed read leaves DB_HANDLE_ERROR, a good read with building off
    // gives 0, and with building on the result is that of the build. An empty tree with building
    // on also counts as a failure.
    if (_ui_parser_resource_tree(name, text, context, &tree) != -1) {
        if (!s_build_enabled)
            result = 0;
        else if (tree != nullptr)
            result = _ui_parser_build_device(name, nullptr, tree, translate, context);
    }
    // Cleared on success and failure alike, so the name does not carry over to the next text read
    // with this context.
    context->file_name[0] = 0;
    // Outside strict checking and regression runs the failure is reported only through the return
    // value.
    if (result == DB_HANDLE_ERROR && (_ui_strict_resource_check() || is_regression_run_mode()))
        (void)dbg_err_crash("mgr_parse_res_string", "Failed to parse resource '%s'", name != nullptr ? name : "");
    return result;
}

db_handle _ui_parser_build_device(const char* device, const char* parent, ui_parse_node* list, int translate,
                                  ui_parser_context* context)
{
    static const char* const caller = "_ui_parser_build_device";
    if (list == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - list is NULL", caller);
        return DB_HANDLE_ERROR;
    }
    // The recursive calls pass translate as 0, so below the top level only the id display mode
    // brings a further load.
    if (translate != 0 || _ui_trans_id_display_mode())
        (void)_ui_trans_load_for_resource(context, device);
    db_handle result = DB_HANDLE_ERROR;
    // The result is that of the last node that set it, and a refused node does not stop its
    // siblings. With three nodes of which the second is refused and the third created, the third
    // key is returned. Only a failed child list ends the loop early.
    for (ui_parse_node* node = list; node != nullptr; node = node->next) {
        if (node->class_name == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL type name", caller);
            continue;
        }
        const int32_t class_id = _ui_krn_class_id_from_name(node->class_name);
        db_handle parent_key = DB_HANDLE_ERROR;
        db_handle existing = DB_HANDLE_ERROR;
        // A Dialog is a device of its own, so it is placed with neither device nor parent.
        if (class_id == KRN_CLASS_DIALOG && node->type == UI_TYPE_DIALOG) {
            existing = _ui_mgr_create_resource(nullptr, nullptr, node->text, "Dialog", &parent_key);
        } else if (node->type == UI_TYPE_MENU) {
            // 0 means not built, which differs from failure. A Layout whose only child is a menu
            // gets 0 back from the recursion, and would be reported as failed if this were
            // DB_HANDLE_ERROR.
            result = 0;
            continue;
        } else if (node->type == UI_TYPE_DUMMY_LAYOUT && node->kind == UI_NODE_DUMMY_LAYOUT) {
            result = 0;
            continue;
        } else {
            existing = _ui_mgr_create_resource(device, parent, node->text, node->class_name, &parent_key);
        }
        // A reused placeholder key is taken as it stands: the node's settings are not stored again
        // and its children are not visited.
        if (existing != DB_HANDLE_ERROR) {
            result = existing;
            continue;
        }
        // A return of DB_HANDLE_ERROR alone does not mean refusal. The node is refused only when
        // parent_key is DB_HANDLE_ERROR too; otherwise the key is still to be created.
        if (parent_key == DB_HANDLE_ERROR) {
            result = DB_HANDLE_ERROR;
            continue;
        }
        result = create_node_key(device, parent_key, node, class_id, context);
        if (result == DB_HANDLE_ERROR || !builds_children(node) || res_children(node) == nullptr)
            continue;
        // A dialog becomes both device and parent of its children, while any other container
        // changes only the parent. For Dialog Main holding Layout Top holding a button, Top is
        // built with device Main and parent Main, the button with device Main and parent Top.
        const bool dialog = node->type == UI_TYPE_DIALOG;
        const db_handle children = dialog ? _ui_parser_build_device(node->text, node->text, res_children(node), 0, context)
                                          : _ui_parser_build_device(device, node->text, res_children(node), 0, context);
        if (children == DB_HANDLE_ERROR) {
            if (!dialog)
                uimsg_error(UIMSG_UI_INTERNAL, "%s: cannot create %s resource: %s", caller, node->class_name,
                            node->text != nullptr ? node->text : "Null");
            return DB_HANDLE_ERROR;
        }
    }
    // True only for the outermost call. A recursive call passes the node's name as parent, and
    // that is not null because _ui_mgr_create_resource refuses unnamed nodes.
    if (device == nullptr && parent == nullptr)
        (void)_ui_trans_close();
    return result;
}

db_handle _ui_mgr_psr_build_dev_section(const char* device, const char* parent, ui_parse_node* list,
                                        ui_parser_context* context)
{
    if (device == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - device not specified", "_ui_mgr_psr_build_dev_section");
        return DB_HANDLE_ERROR;
    }
    return _ui_parser_build_device(device, parent, list, 1, context);
}

db_handle _ui_mgr_find_parent_resource(const char* device, const char* parent)
{
    // A missing parent is allowed in placeholder mode and looked up as "". In resource mode it
    // gives DB_HANDLE_ERROR.
    if (pholder_mode())
        return _ui_mgr_find_pholder_resource(device, parent != nullptr ? parent : "");
    const db_handle device_key = _ui_mgr_find_resource(_ui_mgr_resource_db(), device);
    if (device_key == DB_HANDLE_ERROR || parent == nullptr)
        return DB_HANDLE_ERROR;
    return find_named(device_key, parent);
}

db_handle _ui_mgr_create_resource(const char* device, const char* parent, const char* name, const char* class_name,
                                  db_handle* parent_key)
{
    static const char* const caller = "_ui_mgr_create_resource";
    *parent_key = DB_HANDLE_ERROR;
    if (name == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL name", caller);
        return DB_HANDLE_ERROR;
    }
    // Every branch here returns DB_HANDLE_ERROR; only the last one, which accepts the dialog, sets
    // *parent_key. Names of dialogs must be unique directly in the resource root, whatever the
    // build root is.
    if (device == nullptr) {
        if (parent != nullptr)
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Device <%s> has a parent", caller, name);
        else if (!is_class(class_name, "Dialog"))
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Invalid device type %s", caller, class_name != nullptr ? class_name : "");
        else if (_ui_mgr_find_resource(_ui_mgr_resource_db(), name) != DB_HANDLE_ERROR)
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Device name <%s> not unique", caller, name);
        else
            *parent_key = _ui_mgr_resource_db();
        return DB_HANDLE_ERROR;
    }
    if (!pholder_mode() && parent == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Parent is NULL", caller);
        return DB_HANDLE_ERROR;
    }
    const db_handle parent_resource = _ui_mgr_find_parent_resource(device, parent);
    if (parent_resource == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Can't find parent <%s> resource of device <%s>", caller,
                    parent != nullptr ? parent : "", device);
        return DB_HANDLE_ERROR;
    }
    // Placeholder mode tries three steps in order: reuse a key already under the parent, move one
    // that lies directly under the device's key, or have a new one created. It returns before the
    // uniqueness and child-class checks below.
    if (pholder_mode()) {
        const db_handle reused = db_subkey_by_name(parent_resource, name);
        if (reused != DB_HANDLE_ERROR)
            return reused;
        const db_handle file = db_subkey_by_name(_ui_mgr_pholder_db(), device);
        const db_handle loose = file != DB_HANDLE_ERROR ? db_subkey_by_name(file, name) : DB_HANDLE_ERROR;
        // The second test stops a key from being moved under itself. A node named like its parent,
        // where that parent lies directly under the device's key, finds the parent here.
        if (loose != DB_HANDLE_ERROR && loose != parent_resource) {
            if (db_reparent_key(loose, parent_resource) != 1) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s: db_reparent_key FAILED", caller);
                return DB_HANDLE_ERROR;
            }
            const db_handle moved = db_subkey_by_name(parent_resource, name);
            if (moved == DB_HANDLE_ERROR)
                uimsg_error(UIMSG_UI_INTERNAL, "%s: db_subkey_by_name FAILED", caller);
            return moved;
        }
        *parent_key = parent_resource;
        return DB_HANDLE_ERROR;
    }
    const db_handle device_key = _ui_mgr_find_resource(_ui_mgr_resource_db(), device);
    // Names must be unique in the whole device, not just among siblings.
    const db_handle same = device_key != DB_HANDLE_ERROR ? find_named(device_key, name) : DB_HANDLE_ERROR;
    if (same != DB_HANDLE_ERROR) {
        const bool old_holder = krn_get_class_id(same) == KRN_CLASS_P_HOLDER;
        const bool new_holder = is_class(class_name, "PHolder");
        // A PHolder and a real component may share a name, but two of the same sort may not: a
        // Layout Body is accepted beside a PHolder Body and refused beside another Layout Body.
        if (old_holder == new_holder) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Component name <%s> in device <%s> not unique", caller, name, device);
            return DB_HANDLE_ERROR;
        }
    }
    const int32_t parent_class = krn_get_class_id(parent_resource);
    const int32_t child_class = _ui_krn_class_id_from_name(class_name);
    if (_ui_krn_child_allowed(parent_class, child_class) != 1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Illegal child <%s> / parent <%s> relationship", caller,
                    class_name != nullptr ? class_name : "", parent != nullptr ? parent : "");
        return DB_HANDLE_ERROR;
    }
    *parent_key = parent_resource;
    return DB_HANDLE_ERROR;
}
