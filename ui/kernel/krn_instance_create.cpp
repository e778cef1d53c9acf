// Creating component instances: children, dialogs, the desktop, virtual
// dialogs and private sub-components, the attribute node and the instance
// key they start from, setting an instance up and making its platform
// object.
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"

#include <cstring>
#include <iterator>

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/db_copy.h"
#include "ui/database/db_key.h"
#include "ui/database/db_keyclass.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_class_db.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/internal/krn_list.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_comp_set.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_sub_components.h"
#include "ui/kernel/svc_dialogs.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr int32_t LAST_LIST_ID = 775;     // ids of creation lists run from 1 to here
// Array of command pointers, matched index by index with the strings of KRN_ATTR_NAMES when
// register_commands runs.
constexpr int32_t ITEM_ACTIVATE_COMMANDS = 23;
// Forced to 1 on a sub-component that carries this value, before its setup runs.
constexpr int32_t MODAL_OVERRIDE = 42;
// Set on a copied sub-component to the handle of the component it was copied from;
// _ui_krn_get_sub_comp_copy reads it back.
constexpr int32_t SUB_COMP_COPY = 781;
constexpr int32_t MAC_ACCELERATOR = 572;
// The value of this attribute, like that of HEIGHT_GROUP, is the number of the size group the
// component belongs to on its device.
constexpr int32_t WIDTH_GROUP = 188;
constexpr int32_t HEIGHT_GROUP = 189;
constexpr int32_t GHOST_PRE_CALLBACK = 13;
constexpr int32_t GHOST_POST_CALLBACK = 14;

// The attributes the first instance of a class adds before its layout
// becomes the class's instance keyclass, held by the parent from then on.
constexpr int32_t kInheritedAttributes[] = {459, 446, 549, 129};
// Sizes saved around the natural-size question of a size group.
constexpr int32_t kSavedSizes[] = {82, 83, 70, 71, 192, 193};

// Stays DB_HANDLE_ERROR until _ui_krn_create_desktop has run. Creation compares the parent with it
// to send dialogs down their own path.
db_handle s_desktop = DB_HANDLE_ERROR;

// The class for a message: a class name, or the number given.
const char* class_text(intptr_t klass, int32_t class_id)
{
    // A number is formatted into this one static buffer, so the text holds only until the next
    // call that formats a number. The caller prints it straight away.
    static char s_number[24];
    if (class_id >= 0)
        return _ui_krn_class_name_of_id(class_id);
    // klass carries either a small class number or a pointer to a class name, told apart by range
    // alone. An unresolved klass of 0 is therefore printed as "0" and is never read as a pointer.
    if (klass >= 0 && klass < KRN_MAX_CLASSES) {
        btk_snprintf(s_number, sizeof s_number, "%d", static_cast<int>(klass));
        return s_number;
    }
    return reinterpret_cast<const char*>(klass);
}

// The database type an attribute of a list is kept in inside the node.
uint32_t node_type(int32_t data_type)
{
    // The array flag is masked off so that the same element constants serve both switches.
    const int32_t element = data_type & ~KRN_TYPE_ARRAY;
    if (krn_is_array_type(data_type)) {
        switch (element) {
        case KRN_TYPE_DOUBLE: return DB_TYPE_FLOAT_ARRAY;
        case KRN_TYPE_STRING: return DB_TYPE_ASCII_ARRAY;
        case KRN_TYPE_WSTRING: return DB_TYPE_WCHAR_ARRAY;
        case KRN_TYPE_DATA: return DB_TYPE_VOID_ARRAY;
        case KRN_TYPE_BOOLEAN: return DB_TYPE_INT1_ARRAY;
        default: return DB_TYPE_INT_ARRAY;
        }
    }
    switch (element) {
    case KRN_TYPE_DOUBLE: return DB_TYPE_FLOAT;
    case KRN_TYPE_STRING: return DB_TYPE_ASCII;
    case KRN_TYPE_WSTRING: return DB_TYPE_WCHAR;
    case KRN_TYPE_DATA: return DB_TYPE_VOID;
    // A lone boolean has no case of its own and is kept as a 32-bit integer, although an array of
    // booleans uses one-byte elements.
    default: return DB_TYPE_INT32;
    }
}

// A key code from an accelerator text, stored in code_attribute with the
// text emptied.
void accelerator_to_code(db_handle component, int32_t text_attribute, int32_t code_attribute)
{
    // Both attributes must be present on the component; if either is missing, neither is touched.
    if (!krn_has_value(component, code_attribute) || !krn_has_value(component, text_attribute))
        return;
    const auto* text = static_cast<const char16_t*>(_ui_attr_retrieve_ptr(component, text_attribute));
    // An empty text leaves the code as it stands. A code given directly survives, and since a
    // converted text is emptied below, a second call does not convert it again.
    if (text == nullptr || text[0] == 0)
        return;
    // The narrow copy belongs to this function and is freed once the code has been worked out. If
    // no copy could be made, the empty string is converted instead.
    char* narrow = wstostr_dup(text);
    const int32_t code = _ui_key_from_text(narrow != nullptr ? narrow : "");
    freemem(narrow);
    (void)_ui_attr_modify_int(component, code_attribute, code);
    (void)_ui_attr_modify_str(component, text_attribute, u"");
}

// The first instance of a class lays out the class's instance keyclass.
void fix_instance_keyclass(db_handle component)
{
    const int32_t class_id = krn_get_class_id(component);
    krn_keyclass_pair* pairs = krn_keyclass_pairs();
    // Only the first instance of a class gets past this test: once the slot for the class holds a
    // keyclass, later instances leave it alone. The index is checked against the size of the pairs
    // array before the slot is read.
    if (krn_class_by_id(class_id) == nullptr || class_id >= xar_count(&pairs) ||
        pairs[class_id].instance != KRN_NO_KEYCLASS)
        return;
    // Collects just the attributes this call really added. One the component already had is not
    // listed, so it is not handed to db_keyclass_inherit_values below.
    int32_t added[std::size(kInheritedAttributes)];
    int32_t count = 0;
    for (int32_t attribute : kInheritedAttributes) {
        int32_t type = -1;
        if (krn_has_value(component, attribute) || krn_attr_value_class(attribute, &type) != 0)
            continue;
        const void* none = nullptr;
        // For a DB_TYPE_VOID value the database is given the address of the pointer, not the
        // pointer itself, so the value is created holding a null pointer. Other types are added
        // with no data.
        const void* data = type == DB_TYPE_VOID ? static_cast<const void*>(&none) : nullptr;
        if (db_add_value(component, static_cast<uint32_t>(attribute), static_cast<uint32_t>(type), data, 0) !=
            DB_HANDLE_ERROR)
            added[count++] = attribute;
    }
    // When the keyclass cannot be added, the slot keeps KRN_NO_KEYCLASS and the next instance of
    // the class tries again.
    uint16_t keyclass = KRN_NO_KEYCLASS;
    if (db_add_keyclass(component, &keyclass) == 0)
        return;
    pairs[class_id].instance = keyclass;
    (void)db_keyclass_inherit_values(keyclass, count, added);
}

// Gives krn_register_command the signature that _ui_krn_for_each_command calls; the last argument
// is not needed.
int register_command(db_handle component, void* command, int32_t action, void*)
{
    return krn_register_command(component, command, action);
}

// The palette counterpart of register_command, used later, when the platform object is made.
int install_palette_command(db_handle component, void* command, int32_t action, void*)
{
    return krn_install_palette_command(component, command, action);
}

void register_commands(db_handle component)
{
    (void)_ui_krn_for_each_command(component, register_command, nullptr);
    // Beyond the component's own commands, a component with a list of items can have one activate
    // command for each item, filed under the item's name.
    if (!krn_has_value(component, ITEM_ACTIVATE_COMMANDS) || !krn_has_value(component, KRN_ATTR_NAMES))
        return;
    void** commands = nullptr;
    char** names = nullptr;
    const int count = _ui_attr_retrieve(component, ITEM_ACTIVATE_COMMANDS, &commands);
    // The two arrays are used in step, so they must have the same length. With three commands and
    // two names, none of the item commands is registered.
    if (count <= 0 || _ui_attr_retrieve(component, KRN_ATTR_NAMES, &names) != count)
        return;
    // A null entry means an item without a command. It is passed over without shifting the rest:
    // for commands {a, null, c}, a goes with names[0] and c with names[2].
    for (int i = 0; i < count; ++i) {
        if (commands[i] != nullptr)
            (void)_ui_krn_register_item_command(component, names[i], commands[i], UI_ACTION_ACTIVATE);
    }
}

bool class_has_action(const krn_class_record* record, int32_t action)
{
    for (int32_t i = 0; i < xar_count(&record->actions); ++i) {
        if (record->actions[i] == action)
            return true;
    }
    return false;
}

// Offers the component's natural size to its device's size groups, leaving
// its stored sizes as they were.
void apply_size_groups(db_handle component, const ui_krn_inst_methods* methods)
{
    const bool width_group = krn_has_value(component, WIDTH_GROUP);
    const bool height_group = krn_has_value(component, HEIGHT_GROUP);
    // There is nothing to offer if the component is in neither group or its class cannot work out
    // a size.
    if ((!width_group && !height_group) || methods->get_size == nullptr)
        return;
    // A component with either of these two values already above zero does not take part in the
    // groups. Zero, a negative number or a missing value lets it go on.
    if ((krn_has_value(component, 82) && _ui_attr_retrieve_int(component, 82) > 0) ||
        (krn_has_value(component, 83) && _ui_attr_retrieve_int(component, 83) > 0))
        return;
    // The values are saved here because asking for the natural size may overwrite them. One that
    // is absent is saved as 0, but the restore loop tests for presence again and so writes nothing
    // for it while it stays absent.
    int32_t saved[std::size(kSavedSizes)] = {};
    for (size_t i = 0; i < std::size(kSavedSizes); ++i)
        saved[i] = krn_has_value(component, kSavedSizes[i]) ? _ui_attr_retrieve_int(component, kSavedSizes[i]) : 0;
    ui_size natural = {0, 0};
    ui_size minimum = {0, 0};
    const int sized = _ui_krn_get_size(component, &natural, &minimum);
    const int32_t width = natural.width;
    const int32_t height = natural.height;
    for (size_t i = 0; i < std::size(kSavedSizes); ++i) {
        if (krn_has_value(component, kSavedSizes[i]))
            (void)_ui_attr_modify_int(component, kSavedSizes[i], saved[i]);
    }
    // Failure is tested only after the restore loop, so the stored values are put back whether or
    // not the size could be worked out.
    if (sized == -1)
        return;
    // Each group receives only its own dimension. A component in a width group alone reports its
    // width, and its height goes nowhere.
    if (width_group)
        (void)_ui_krn_dialog_group_width(component, _ui_attr_retrieve_int(component, WIDTH_GROUP), width);
    if (height_group)
        (void)_ui_krn_dialog_group_height(component, _ui_attr_retrieve_int(component, HEIGHT_GROUP), height);
}

// Steps shared by a dialog under the desktop and a new top-level dialog.
db_handle create_dialog(const char* name, const ui_attr_slot* list)
{
    static const char* const caller = "_ui_krn_create_dialog_component";
    // Dialogs are devices, so their names are checked in the global device hash, where an ordinary
    // component is checked against the hash of its own device.
    if (_ui_krn_global_device_hash_find(name) != DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s: Non unique device name <%s>", "UI_create_dialog_component_Op",
                    krn_or_empty(name));
        return DB_HANDLE_ERROR;
    }
    // The list is first gathered in a scratch node, which supplies the starting values of the new
    // key. The node is temporary and is deleted as soon as the key exists.
    const db_handle node = _ui_krn_create_attr_node(DB_HANDLE_ERROR, KRN_CLASS_DIALOG, 1, list);
    const db_handle dialog = node != DB_HANDLE_ERROR
                                 ? _ui_krn_create_instance_key(_ui_krn_mgr_instance_db(), name, KRN_CLASS_DIALOG, node)
                                 : DB_HANDLE_ERROR;
    // Covers failure of either step above, since a missing node also yields no dialog. The node is
    // deleted only if it was made.
    if (dialog == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new Dialog instance for %s", caller, krn_or_empty(name));
        if (node != DB_HANDLE_ERROR)
            (void)db_del_key(node);
        return DB_HANDLE_ERROR;
    }
    if (db_del_key(node) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to destroy attributes node for %s", caller, krn_or_empty(name));
        return DB_HANDLE_ERROR;
    }
    // The dialog is passed as its own device. That is how the components created under it later
    // find their device through krn_get_device.
    if (_ui_krn_setup_instance(dialog, DB_HANDLE_ERROR, dialog) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to setup the new Dialog instance %s", caller, krn_or_empty(name));
        (void)_ui_krn_mgr_destroy(dialog);
        return DB_HANDLE_ERROR;
    }
    // The same list is applied again, this time through the application's modify path on an
    // instance that is set up. It is the full list, including the action entries that the
    // attribute node steps over.
    if (_ui_krn_appl_vmodify(dialog, 0, list) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify attributes of new Dialog %s", caller,
                    krn_or_empty(name));
        (void)_ui_krn_mgr_destroy(dialog);
        return DB_HANDLE_ERROR;
    }
    return dialog;
}

// ---- Virtual dialogs -----------------------------------------------------------------------

struct DeviceMove {
    // Device whose hash the components leave; DB_HANDLE_ERROR means there is none to take them out
    // of.
    db_handle from;
    // Device whose hash the components enter, and whose handle is written into each of them.
    db_handle to;
};

// Picks out private sub-components during the walk. They are not entered in a device hash by
// _ui_krn_init_instance, so there is no entry to move for them.
int skip_private_child(db_handle key, void*)
{
    return krn_is_sub_component(key);
}

// Moves one component of the host's sub-tree from one device's hash to the
// other's.
int move_to_device(db_handle key, void* data)
{
    const auto* move = static_cast<const DeviceMove*>(data);
    // The entry is removed only if the name leads to this very key. If the old device has another
    // component under the same name, that one keeps its place.
    if (move->from != DB_HANDLE_ERROR && krn_find_in_device_hash(move->from, db_key_name(key)) == key)
        (void)_ui_krn_device_hash_remove(move->from, key);
    // The new device is written into the component before it is entered in the new hash. Failure
    // of either step returns -1, which both callers of the walk treat as a failed move.
    if (_ui_attr_modify_int(key, KRN_ATTR_DEVICE_VALUE, static_cast<int>(move->to)) == -1 ||
        _ui_krn_device_hash_add(move->to, key) == -1)
        return -1;
    return 1;
}

// Declared ahead because the two destroy callbacks refer to each other: the dialog's callback has
// to unregister the host's, which is defined after it.
int host_destroyed(intptr_t dialog, intptr_t);

// The virtual dialog goes: the host's components return to the device they
// came from.
int virtual_dialog_destroyed(intptr_t host, intptr_t former)
{
    const auto host_key = static_cast<db_handle>(host);
    const auto former_device = static_cast<db_handle>(former);
    // While the virtual dialog exists it is the host's device, so the dialog can be read back from
    // the host. This must happen before the walk below, which overwrites the host's device. The
    // handle is needed to name the callback with the same arguments it was registered with.
    const db_handle dialog = krn_get_device(host_key);
    (void)_ui_krn_class_remove_action_callback(host_key, UI_ACTION_DESTROY_NOTIFY, host_destroyed,
                                               static_cast<intptr_t>(dialog), 0);
    // The reverse of the move made at creation: out of the dialog's hash and back into the former
    // device's.
    DeviceMove move{dialog, former_device};
    db_handle stop = DB_HANDLE_ERROR;
    // On failure, stop holds the key the walk had reached, which is the one named in the message.
    if (_ui_mgr_descend(host_key, &stop, skip_private_child, move_to_device, &move) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to reset original device, failed at '%s'", "destroy_virtual_device",
                    _ui_msg_component_path(stop));
        return -1;
    }
    return 0;
}

// The host goes: its virtual dialog goes with it.
int host_destroyed(intptr_t dialog, intptr_t)
{
    const auto device = static_cast<db_handle>(dialog);
    // The dialog may have been destroyed before its host. Its handle then no longer names a key,
    // and that counts as success.
    if (!db_is_key_handle(device))
        return 0;
    (void)_ui_krn_destroy_notify(device);
    return ui_krn_destroy(device) == -1 ? -1 : 0;
}

} // namespace

// ---- Creating ----------------------------------------------------------------------------

db_handle _ui_krn_vcreate_component(db_handle parent, const char* name, intptr_t klass, int check_child,
                                    db_handle resource, const ui_attr_slot* list)
{
    static const char* const caller = "_ui_krn_vcreate_component";
    // klass may be a class number or a pointer to a class name; -1 means that it names no known
    // class.
    const int32_t class_id = _ui_krn_class_id(klass);
    // The parent and child rule is applied only when check_child is nonzero. An unknown class is
    // refused in either case.
    if (class_id == -1 || (check_child != 0 && _ui_krn_child_allowed(krn_get_class_id(parent), class_id) == 0)) {
        uimsg_error(UIMSG_APPLICATION, "AddComponent: %s is not a valid child type for component %s",
                    krn_or_empty(class_text(klass, class_id)), _ui_msg_component_path(parent));
        return DB_HANDLE_ERROR;
    }
    // A dialog under the desktop is its own device, so it leaves here before the parent's device
    // is looked up. The resource argument plays no part on this path.
    if (parent == s_desktop && class_id == KRN_CLASS_DIALOG)
        return _ui_krn_create_dialog_component(name, list);
    // Two devices are used: the parent's device becomes the new component's device at setup, while
    // the real device is the one whose hash is searched for a name already taken. For a parent
    // inside a virtual dialog the two may differ.
    const db_handle device = krn_get_device(parent);
    const db_handle real = _ui_krn_get_real_device(parent);
    if (device == DB_HANDLE_ERROR || real == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get device handle for %s", caller,
                    _ui_msg_component_path(parent));
        return DB_HANDLE_ERROR;
    }
    // Names have to be unique within one device, not across the program, so two dialogs may each
    // hold a component of the same name.
    if (krn_find_in_device_hash(real, name) != DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "AddComponent: %s is not a unique name", krn_or_empty(name));
        return DB_HANDLE_ERROR;
    }
    const char* class_name = _ui_krn_class_name_of_id(class_id);
    // A resource, if given, is copied first and the list is laid over it, so the caller's values
    // win over those of the resource.
    const db_handle node = _ui_krn_create_attr_node(resource, class_id, 1, list);
    if (node == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify resource attributes for %s", caller, krn_or_empty(name));
        return DB_HANDLE_ERROR;
    }
    // Not constant, because the handle may be replaced by the placeholder step further down.
    db_handle component = _ui_krn_create_instance_key(parent, name, class_id, node);
    if (component == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new %s instance under %s for %s", caller, class_name,
                    _ui_msg_component_path(parent), krn_or_empty(name));
        (void)db_del_key(node);
        return DB_HANDLE_ERROR;
    }
    if (db_del_key(node) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to destroy attributes node for %s", caller, krn_or_empty(name));
        return component;
    }
    // From here on the component can have entries outside its own key, such as the one in the
    // device hash, so failures are undone with _ui_krn_destroy_sub_tree and not with a plain
    // db_del_key.
    if (_ui_krn_setup_instance(component, DB_HANDLE_ERROR, device) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to setup the new %s instance %s", caller, class_name,
                    krn_or_empty(name));
        (void)_ui_krn_destroy_sub_tree(component);
        return DB_HANDLE_ERROR;
    }
    // Setup comes first, so these changes go to a working instance through the application's
    // modify path; until now the list had only supplied starting values.
    if (_ui_krn_appl_vmodify(component, 0, list) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify attributes of new %s %s", caller, class_name,
                    krn_or_empty(name));
        (void)_ui_krn_destroy_sub_tree(component);
        return DB_HANDLE_ERROR;
    }
    if (class_id == KRN_CLASS_P_HOLDER) {
        // After a successful fix-up the component is looked up again by name. The handle used and
        // returned from here on is whatever the device's hash now holds under that name, which
        // need not be the key created above.
        if (_ui_krn_fixup_pholders(device) == 0)
            component = krn_find_in_device_hash(device, name);
        // Cascade menus are prepared only under a parent that is already managed. A failure is
        // reported, but the component is still returned.
        if (_ui_krn_is_managed(parent) != 0 && _ui_krn_seam_init_cascade_menus(component) == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "%s - initialize_cascade_menus failed for component %s", caller,
                        _ui_msg_component_path(component));
    }
    // Only a redraw value that is present and zero puts the component on the redraw list; a
    // component without the attribute is left out.
    if (krn_has_value(component, KRN_ATTR_REDRAW) && _ui_attr_retrieve_int(component, KRN_ATTR_REDRAW) == 0)
        (void)_ui_redraw_list_add(component);
    return component;
}

db_handle _ui_krn_vcreate_child_component(db_handle parent, const char* name, intptr_t klass,
                                          const ui_attr_slot* list)
{
    // The application's way in: the child class must be one the parent's class allows.
    return _ui_krn_vcreate_component(parent, name, klass, 1, DB_HANDLE_ERROR, list);
}

db_handle _ui_krn_class_vcreate_component(db_handle parent, const char* name, intptr_t klass,
                                          const ui_attr_slot* list)
{
    // Skips the parent and child rule, so a class can create components that an application could
    // not add to the same parent.
    return _ui_krn_vcreate_component(parent, name, klass, 0, DB_HANDLE_ERROR, list);
}

db_handle _ui_krn_create_dialog_component(const char* name, const ui_attr_slot* list)
{
    return create_dialog(name, list);
}

db_handle _ui_krn_create_virtual_dialog_component(const char* name, db_handle host, const ui_attr_slot* list)
{
    static const char* const caller = "_ui_krn_create_virtual_dialog_component";
    // A virtual dialog needs both a name and a host. Either one missing ends the call without a
    // message.
    if (name == nullptr || name[0] == '\0' || host == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    // Read before anything moves, because the move replaces the host's device. The handle is kept
    // in three places: the dialog's parent attribute, the move, and the destroy callback that
    // takes the components back.
    const db_handle former = krn_get_device(host);
    const db_handle dialog = create_dialog(name, list);
    if (dialog == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    // The parent recorded is the host's former device and not the host itself. Nothing has moved
    // at this point, so destroying the dialog is enough to undo the work.
    if (_ui_attr_modify_int(dialog, KRN_ATTR_VIRTUAL, 1) == -1 ||
        _ui_attr_modify_int(dialog, KRN_ATTR_PARENT, static_cast<int>(former)) == -1) {
        (void)_ui_krn_mgr_destroy(dialog);
        return DB_HANDLE_ERROR;
    }
    const char* failure = nullptr;
    DeviceMove move{former, dialog};
    db_handle stop = DB_HANDLE_ERROR;
    // The three steps depend on their order: the components move first, then the dialog learns to
    // give them back, then the host learns to take the dialog with it. The first failure skips the
    // remaining steps and selects the message.
    if (_ui_mgr_descend(host, &stop, skip_private_child, move_to_device, &move) == -1)
        failure = "%s: Failed to register components in virtual device hash";
    else if (_ui_krn_class_add_action_callback(dialog, UI_ACTION_DESTROY_NOTIFY, virtual_dialog_destroyed,
                                              static_cast<intptr_t>(host), static_cast<intptr_t>(former)) == -1)
        failure = "%s: Failed to register device cleanup action";
    else if (_ui_krn_class_add_action_callback(host, UI_ACTION_DESTROY_NOTIFY, host_destroyed,
                                              static_cast<intptr_t>(dialog), 0) == -1)
        failure = "%s: Failed to register component cleanup action";
    if (failure == nullptr)
        return dialog;
    uimsg_error(UIMSG_UI_INTERNAL, failure, caller);
    // The host's components go back before the dialog goes.
    (void)virtual_dialog_destroyed(static_cast<intptr_t>(host), static_cast<intptr_t>(former));
    (void)_ui_krn_mgr_destroy(dialog);
    return DB_HANDLE_ERROR;
}

int _ui_krn_create_desktop()
{
    // Like dialogs, the desktop sits directly under the manager's instance database. It has no
    // attribute node, so it starts from what its class provides.
    s_desktop = _ui_krn_create_instance_key(_ui_krn_mgr_instance_db(), "UI Desktop", KRN_CLASS_DESKTOP,
                                            DB_HANDLE_ERROR);
    if (s_desktop == DB_HANDLE_ERROR)
        return -1;
    // The desktop is its own device, as a dialog is.
    return _ui_krn_setup_instance(s_desktop, DB_HANDLE_ERROR, s_desktop);
}

db_handle _ui_krn_get_desktop()
{
    return s_desktop;
}

// ---- The steps of a creation -------------------------------------------------------------

db_handle _ui_krn_create_attr_node(db_handle source, int32_t class_id, int public_only, const ui_attr_slot* list)
{
    static const char* const caller = "_ui_krn_create_attr_node";
    const db_handle root = db_key_by_name("/");
    // Without a source the node starts empty; with one it starts as a copy of the source's values.
    // It has the same name under the root each time, so each caller deletes it once the instance
    // key is made.
    const db_handle node = source == DB_HANDLE_ERROR ? db_add_subkey(root, "__dummy", DB_KEYCLASS_PLAIN)
                                                     : db_copy_node(root, "__dummy", DB_KEYCLASS_PLAIN, source);
    if (node == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, source == DB_HANDLE_ERROR ? "%s - Failed to create dummy node"
                                                                 : "%s - Failed to copy source node",
                    caller);
        return DB_HANDLE_ERROR;
    }
    const db_handle class_key = krn_get_class_key_by_id(class_id);
    // The list is one flat run of slots: an attribute number, the slots of its value, the next
    // number, and so on up to a 0. A null list is treated as empty. Each branch must move the
    // cursor past the whole value, or the next value slot would be read as an attribute number.
    for (const ui_attr_slot* cursor = list; cursor != nullptr && *cursor != 0;) {
        const auto attribute = static_cast<int32_t>(*cursor++);
        // A number outside 1 to 775 suggests that the walk is no longer in step with the list, and
        // the length of its value cannot be known. So 0 ends the list normally, while 776 gives up
        // the whole node.
        if (attribute < 1 || attribute > LAST_LIST_ID) {
            uimsg_error(UIMSG_APPLICATION, "%s: Found unknown attribute: (%d)", "ui_do_operation", attribute);
            dbg_err_crash("ui_do_operation", "%s: Found unknown attribute: (%d)", "ui_do_operation", attribute);
            (void)db_del_key(node);
            return DB_HANDLE_ERROR;
        }
        // Action entries carry a fixed number of slots and are not stored in the node. They take
        // effect when the caller applies the full list to the finished instance.
        if (attribute == KRN_ATTR_ACTION) {
            cursor += KRN_ACTION_SLOTS;
            continue;
        }
        const int32_t data_type = krn_data_type_of(attribute);
        const char* name = _ui_krn_registry_attr_name(DB_HANDLE_ERROR, attribute);
        // In range but with no known type or name. The value is taken to fill one slot, and the
        // walk goes on with the next entry.
        if (data_type == 0 || name == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "Attempt to use unknown attribute: %d", attribute);
            ++cursor;
            continue;
        }
        // The value is taken before the filter below, since this call is what moves the cursor. A
        // filtered attribute must still have its slots consumed.
        const krn_list_value entry = krn_take_value(data_type, &cursor, caller);
        // For a public node, names that start with an underscore are dropped, and so are
        // attributes the class does not have. A placeholder is spared the second test and keeps
        // any attribute that is not private.
        if (public_only != 0 &&
            (name[0] == '_' || (class_id != KRN_CLASS_P_HOLDER && krn_has_attr(class_key, attribute) == 0)))
            continue;
        // For DB_TYPE_VOID the database is given the address of a pointer, and holder is the
        // variable that keeps that address valid until the value has been added. Any value already
        // under the attribute is deleted first, so the list replaces what the source supplied, and
        // the last of two equal entries stays.
        const void* holder = nullptr;
        const uint32_t type = node_type(data_type);
        const void* data = type == DB_TYPE_VOID ? (holder = entry.value, static_cast<const void*>(&holder))
                                                : entry.value;
        (void)db_del_value(node, attribute);
        (void)db_add_value(node, static_cast<uint32_t>(attribute), type, data, entry.count);
    }
    return node;
}

db_handle _ui_krn_create_instance_key(db_handle parent, const char* name, int32_t class_id, db_handle node)
{
    const db_handle class_key = krn_get_class_key_by_id(class_id);
    if (class_key == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    // The node may be DB_HANDLE_ERROR, as it is for the desktop and for the short-lived instance
    // in _ui_krn_make_inst_keyclass.
    const db_handle component = _ui_create_genclass_resource(class_key, parent, name, node);
    if (component == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    // Any nonzero result is a failure. The key is removed here, so a caller that gets
    // DB_HANDLE_ERROR has only its own node to clean up.
    if (krn_init_resource(component, node) != 0) {
        (void)db_del_key(component);
        return DB_HANDLE_ERROR;
    }
    (void)_ui_krn_fixup_commands(component);
    return component;
}

int krn_init_resource(db_handle component, db_handle node)
{
    // Both texts become codes before the choice between the two codes below, which would otherwise
    // miss a code that was given as text.
    accelerator_to_code(component, KRN_ATTR_ACCELERATOR, UI_ATTR_ACCELERATOR_CODE);
    accelerator_to_code(component, MAC_ACCELERATOR, UI_ATTR_MAC_ACCELERATOR_CODE);
    if (_ui_get_display_device_kind() == KRN_DISPLAY_KIND_ALTERNATIVE && krn_has_value(component, UI_ATTR_MAC_ACCELERATOR_CODE) &&
        krn_has_value(component, UI_ATTR_ACCELERATOR_CODE)) {
        const int code = _ui_attr_retrieve_int(component, UI_ATTR_MAC_ACCELERATOR_CODE);
        // Zero means that no separate code was given, so the ordinary accelerator stays. With 0
        // here and 65 there, 65 is kept; with 66 here, 66 replaces it.
        if (code != 0)
            (void)_ui_attr_modify_int(component, UI_ATTR_ACCELERATOR_CODE, code);
    }
    const krn_class_record* record = krn_class_of_key(component);
    // A class without this hook has nothing to add, which counts as success.
    if (record == nullptr || record->class_methods.init_resource == nullptr)
        return 0;
    return record->class_methods.init_resource(component, node);
}

int _ui_krn_setup_instance(db_handle component, db_handle resource, db_handle device)
{
    static const char* const caller = "_ui_krn_setup_instance";
    if (device == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - invalid device handle", caller);
        return -1;
    }
    // The instance attributes are added first, before the device and resource handles are written
    // to the component.
    if (_ui_genclass_add_instance_attrs(component) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to add attrs to instance: %s@%s", caller,
                    krn_or_empty(db_key_name(component)), krn_or_empty(db_key_name(device)));
        return -1;
    }
    // The device has to be stored before _ui_krn_init_instance enters the component in a device
    // hash. A resource of DB_HANDLE_ERROR records that the component did not come from one.
    if (_ui_attr_modify_int(component, KRN_ATTR_DEVICE_VALUE, static_cast<int>(device)) == -1 ||
        _ui_attr_modify_int(component, KRN_ATTR_RESOURCE_ID, static_cast<int>(resource)) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to init attrs on instance: %s@%s", caller,
                    krn_or_empty(db_key_name(component)), krn_or_empty(db_key_name(device)));
        return -1;
    }
    // The place matters: the instance attributes are already on the component, but the dependents
    // and the kind's own setup have not yet added anything. What they add for one particular
    // instance therefore stays out of the layout shared by the class.
    fix_instance_keyclass(component);
    // After the kind's resource check, which reports and repairs a dependent
    // given out of step: one the resource left out gets as many empty
    // elements as its master has before the kind sets up.
    if (const krn_class_record* record = krn_class_of_key(component)) {
        for (int32_t i = 0, n = xar_count(&record->dependencies); i < n; ++i)
            (void)_ui_krn_fill_auto_dependents(component, record->dependencies[i].master, -1);
    }
    const int result = _ui_krn_init_instance(component);
    if (result == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s: failed to initialize instance of component: %s", caller,
                    _ui_msg_component_path(component));
    // A failed initialization does not skip this step; the -1 still goes back to the caller, which
    // then removes the component. Private sub-components register no commands.
    if (krn_is_sub_component(component) == 0)
        register_commands(component);
    return result;
}

int _ui_krn_init_instance(db_handle component)
{
    int32_t is_private = 0;
    if (_ui_krn_get_class_id_flag(component, &is_private) == -1)
        return -1;
    // Private sub-components stay out of the device hash, so their names cannot clash with those
    // of the application's components and lookups by name do not find them.
    if (is_private == 0 && _ui_krn_add_to_device_hash(component) == -1)
        return -1;
    const krn_class_record* record = krn_class_of_key(component);
    if (record == nullptr)
        return -1;
    // The class is known but flagged as having no working implementation, so its instances are
    // refused with a message that names the kind.
    if (record->unavailable) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: component kind '%s' is not available", "_ui_krn_init_instance",
                    record->name);
        return -1;
    }
    if (record->setup_methods.init_instance == nullptr)
        return 0;
    // The hook's result is narrowed to two values: -1 stays a failure, and anything else, positive
    // numbers included, becomes 0.
    return record->setup_methods.init_instance(krn_get_db_parent(component), component, db_key_name(component)) ==
                   -1
               ? -1
               : 0;
}

int _ui_krn_create_instance(db_handle component)
{
    const char* name = db_key_name(component);
    const db_handle parent = krn_get_db_parent(component);
    const krn_class_record* record = krn_class_of_key(component);
    if (name == nullptr || parent == DB_HANDLE_ERROR || record == nullptr)
        return -1;
    // Here success is 1, unlike the 0 of _ui_krn_init_instance. A class with no platform object to
    // make also ends with 1.
    int result = 1;
    if (record->setup_methods.create_platform != nullptr) {
        // The notification runs before the platform object is made, so its callbacks can still
        // influence it. It needs a class that offers the action and a component that has it set; a
        // result of -1 from the callbacks stops the platform object from being made.
        if (class_has_action(record, UI_ACTION_INSTANTIATE_NOTIFY) &&
            _ui_krn_action_is_set(component, UI_ACTION_INSTANTIATE_NOTIFY) == 1 &&
            _ui_krn_loop_process_action(component, UI_ACTION_INSTANTIATE_NOTIFY) == -1)
            result = -1;
        if (result != -1 && record->setup_methods.create_platform(parent, component, name) == -1)
            result = -1;
        // The natural size is asked for only after the platform object has been made.
        if (result != -1)
            apply_size_groups(component, &record->inst_methods);
    }
    // This part does not depend on result. The palette commands are installed and the component
    // joins the component set before the initialize action is processed, so the action's callbacks
    // find both in place. Private sub-components take no part.
    if (krn_is_sub_component(component) == 0) {
        (void)_ui_krn_ghost_hook(GHOST_PRE_CALLBACK, component, UI_ACTION_COMMAND_INITIALIZE, 0, 0);
        (void)_ui_krn_for_each_command(component, install_palette_command, nullptr);
        (void)_ui_component_set_add_component(component);
        (void)_ui_krn_ghost_hook(GHOST_POST_CALLBACK, component, UI_ACTION_COMMAND_INITIALIZE, 0, 0);
        if (_ui_krn_action_is_set(component, UI_ACTION_COMMAND_INITIALIZE) == 1)
            (void)_ui_krn_loop_process_action(component, UI_ACTION_COMMAND_INITIALIZE);
    }
    return result;
}

// ---- Private sub-components --------------------------------------------------------------

namespace {

// Stores sub at index of owner's _SubComponents, growing the array with
// holes up to the index. False when the array cannot be read.
bool store_sub_component(db_handle owner, int32_t index, db_handle sub)
{
    const db_handle list = db_value_by_name(owner, KRN_ATTR_SUB_COMPONENTS);
    int32_t count = 0;
    if (list == DB_HANDLE_ERROR || db_value_info_count(list, &count) == 0)
        return false;
    // The array holds 32-bit integers, so the handle is narrowed before it is stored.
    const int32_t handle = static_cast<int32_t>(sub);
    // An index inside the array replaces the entry in place, whether it was a hole or an earlier
    // sub-component.
    if (index < count)
        return db_modify_value(list, db_int_data(handle), index) != 0;
    // Fills the gap so that the handle lands exactly at index. With 2 entries and index 5, holes
    // are appended at 2, 3 and 4, and the handle then becomes entry 5. With index equal to count,
    // the loop adds nothing.
    for (int32_t i = count; i < index; ++i) {
        const int32_t hole = static_cast<int32_t>(DB_HANDLE_ERROR);
        (void)db_append_to_value_array(list, &hole, 1);
    }
    return db_append_to_value_array(list, &handle, 1) != 0;
}

// Steps 3 to 7 of a sub-component's creation; the key is the caller's to
// delete on failure.
bool finish_sub_component(db_handle owner, db_handle sub, int32_t class_id, int32_t index, db_handle resource,
                          const ui_attr_slot* list, db_handle copy_from)
{
    static const char* const caller = "_ui_krn_create_sub_component";
    // The private flag has to be in the class id before setup runs, because setup reads it to
    // decide whether the key goes into the device hash.
    if (_ui_attr_modify_int(sub, UI_ATTR_CLASS_ID, class_id | KRN_CLASS_ID_PRIVATE) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify the class id for %s", caller, _ui_msg_component_path(sub));
        return false;
    }
    // Not tested for null, because both callers have already looked up the record for this class
    // id.
    const krn_class_record* record = krn_class_by_id(class_id);
    if (record->class_methods.init_resource != nullptr &&
        record->class_methods.init_resource(sub, DB_HANDLE_ERROR) != 0)
        return false;
    // A failure to store the handle is reported but does not end the creation.
    if (!store_sub_component(owner, index, sub))
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get the array of sub-components for %s", caller,
                    _ui_msg_component_path(owner));
    if (krn_has_value(sub, MODAL_OVERRIDE))
        (void)_ui_attr_modify_int(sub, MODAL_OVERRIDE, 1);
    // A sub-component has no device of its own and works on its owner's.
    const db_handle device = krn_get_device(owner);
    if (device == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get device handle for %s", caller, _ui_msg_component_path(owner));
        return false;
    }
    if (copy_from != DB_HANDLE_ERROR) {
        // The walk goes over the attributes of the new component, not those of the source. A value
        // is copied only where both have it, and one found only on the source is not added.
        const int32_t values = krn_num_attrs(sub);
        for (int32_t i = 0; i < values; ++i) {
            int32_t attribute = -1;
            const db_handle to = krn_comp_attr_by_index(sub, i, &attribute);
            const char* name = _ui_krn_registry_attr_name(sub, attribute);
            // The class id is left out so that the copy keeps the private flag set above, whatever
            // the source's own id says.
            if (attribute < 1 || attribute >= UI_ATTR_LIST_END || attribute == UI_ATTR_CLASS_ID)
                continue;
            // An attribute with an underscore name is copied only if the validity check accepts it
            // for this component.
            if (name != nullptr && name[0] == '_' && krn_appl_attr_is_valid(sub, attribute) == 0)
                continue;
            const db_handle from = db_value_by_name(copy_from, attribute);
            if (from != DB_HANDLE_ERROR)
                (void)db_copy_value_contents(to, from);
        }
    } else if (list != nullptr && _ui_krn_res_vmodify(sub, list) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to setup the attributes of %s", caller, _ui_msg_component_path(sub));
        return false;
    }
    // Setup comes after the copied or listed values are in place, so the kind's own initialization
    // already sees them.
    if (_ui_krn_setup_instance(sub, resource, device) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to setup the new instance %s", caller, _ui_msg_component_path(sub));
        return false;
    }
    return true;
}

} // namespace

uint16_t _ui_krn_make_inst_keyclass(db_handle owner, int32_t class_id)
{
    static const char* const caller = "_ui_krn_make_inst_keyclass";
    const db_handle class_key = krn_get_class_key_by_id(class_id);
    if (krn_class_by_id(class_id) == nullptr || class_key == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to get class record for class id %d", caller, class_id);
        return KRN_NO_KEYCLASS;
    }
    // Once the class has its keyclass, this is a plain lookup and no temporary instance is made.
    const uint16_t made = krn_get_inst_keyclass(class_key);
    if (made != KRN_NO_KEYCLASS)
        return made;
    // An instance of the class's own, set up and gone again, lays the
    // keyclass out: a sub-component made first would lay it out from what
    // its owner gave it.
    const char* const name = ".";
    const db_handle instance = _ui_krn_create_instance_key(owner, name, class_id, DB_HANDLE_ERROR);
    if (instance == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create %s instance under %s for %s", caller,
                    krn_or_empty(_ui_krn_class_name_of_id(class_id)), _ui_msg_component_path(owner), name);
        return KRN_NO_KEYCLASS;
    }
    const db_handle device = krn_get_device(owner);
    // The chain stops at its first failure. Marking the instance private comes first, which keeps
    // the short-lived "." out of the device hash. Only an instance that was fully set up goes
    // through ui_krn_destroy; the key is deleted after any outcome.
    if (_ui_attr_modify_int(instance, UI_ATTR_CLASS_ID, class_id | KRN_CLASS_ID_PRIVATE) == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify the class id for new inst", caller);
    else if (device == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get device handle for %s", caller,
                    _ui_msg_component_path(owner));
    else if (_ui_krn_setup_instance(instance, DB_HANDLE_ERROR, device) == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to setup the new instance", caller);
    else
        (void)ui_krn_destroy(instance);
    (void)db_del_key(instance);
    // Success is judged by whether the keyclass now exists, not by the chain above. Setup lays it
    // out before the kind's initialization, so a failure after that point still yields a usable
    // keyclass.
    const uint16_t keyclass = krn_get_inst_keyclass(class_key);
    if (keyclass == KRN_NO_KEYCLASS)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to get keyclass id for class '%s'", caller,
                    krn_or_empty(_ui_krn_class_name_of_id(class_id)));
    return keyclass;
}

uint16_t _ui_krn_make_shared_attr_keyclass(db_handle owner, int32_t class_id, int32_t count,
                                           const int32_t* attributes)
{
    static const char* const caller = "_ui_krn_make_shared_attr_keyclass";
    const uint16_t keyclass = _ui_krn_make_inst_keyclass(owner, class_id);
    if (keyclass == KRN_NO_KEYCLASS) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to get keyclass id for class id %d", caller, class_id);
        return KRN_NO_KEYCLASS;
    }
    // The inherited values are added to a duplicate, so the class's own keyclass is unchanged for
    // its other instances. The result is wider than a keyclass id, and its range is checked before
    // it is narrowed to 16 bits.
    const int32_t shared = db_keyclass_duplicate(keyclass);
    if (shared < 0 || shared >= KRN_NO_KEYCLASS) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to duplicate keyclass", caller);
        return KRN_NO_KEYCLASS;
    }
    // With no attributes to share, the caller receives a plain duplicate.
    if (count > 0 && attributes != nullptr)
        (void)db_keyclass_inherit_values(static_cast<uint32_t>(shared), count, attributes);
    return static_cast<uint16_t>(shared);
}

db_handle _ui_krn_create_sub_component(db_handle owner, const char* name, int32_t class_id, uint16_t keyclass,
                                       int32_t index, const ui_attr_slot* list)
{
    static const char* const caller = "_ui_krn_create_sub_component";
    const krn_class_record* record = krn_class_by_id(class_id);
    const db_handle class_key = krn_get_class_key_by_id(class_id);
    if (record == nullptr || class_key == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to get class record for class id %d", caller, class_id);
        return DB_HANDLE_ERROR;
    }
    // A caller can pass a keyclass of its own, such as one from _ui_krn_make_shared_attr_keyclass,
    // to have values shared between sub-components. KRN_NO_KEYCLASS asks for the class's ordinary
    // one.
    const uint16_t used = keyclass != KRN_NO_KEYCLASS ? keyclass : _ui_krn_make_inst_keyclass(owner, class_id);
    if (used == KRN_NO_KEYCLASS) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to get keyclass id for class '%s'", caller, record->name);
        return DB_HANDLE_ERROR;
    }
    // A class without this hook cannot be used as a sub-component, and it ends in the same error
    // as a hook that fails.
    const db_handle sub = record->class_methods.create_sub_component != nullptr
                              ? record->class_methods.create_sub_component(owner, name, class_key, used)
                              : DB_HANDLE_ERROR;
    if (sub == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to create sub-component '%s'", caller, krn_or_empty(name));
        return DB_HANDLE_ERROR;
    }
    // The values come from the list here. The two DB_HANDLE_ERROR arguments say that there is
    // neither a resource behind the sub-component nor a component to copy from.
    if (!finish_sub_component(owner, sub, class_id, index, DB_HANDLE_ERROR, list, DB_HANDLE_ERROR)) {
        (void)db_del_key(sub);
        return DB_HANDLE_ERROR;
    }
    return sub;
}

db_handle _ui_krn_create_sub_component_copy(db_handle source, db_handle owner, int32_t index)
{
    static const char* const caller = "_ui_krn_create_sub_component_copy";
    const int32_t class_id = krn_get_class_id(source);
    const krn_class_record* record = krn_class_by_id(class_id);
    const db_handle class_key = krn_get_class_key_by_id(class_id);
    if (record == nullptr || class_key == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to get class record for component '%s'", caller,
                    _ui_msg_component_path(source));
        return DB_HANDLE_ERROR;
    }
    const uint16_t keyclass = _ui_krn_make_inst_keyclass(owner, class_id);
    if (keyclass == KRN_NO_KEYCLASS) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to make keyclass for class '%s'", caller, record->name);
        return DB_HANDLE_ERROR;
    }
    // The copy keeps the source's name, which causes no clash because private sub-components are
    // not entered in the device hash.
    const char* name = db_key_name(source);
    const db_handle sub = record->class_methods.create_sub_component != nullptr
                              ? record->class_methods.create_sub_component(owner, name, class_key, keyclass)
                              : DB_HANDLE_ERROR;
    if (sub == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to create sub-component '%s'", caller, krn_or_empty(name));
        return DB_HANDLE_ERROR;
    }
    // With the source given as copy_from, its values are used and no list is needed. The resource
    // recorded for the source is carried over to the copy as well.
    if (!finish_sub_component(owner, sub, class_id, index, krn_get_resource(source), nullptr, source)) {
        (void)db_del_key(sub);
        return DB_HANDLE_ERROR;
    }
    // The link back to the source is written last. If that fails, the problem is reported and the
    // copy is still returned, but _ui_krn_get_sub_comp_copy will not lead to the source.
    if (_ui_attr_modify_int(sub, SUB_COMP_COPY, static_cast<int>(source)) == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify the original component for %s", caller,
                    _ui_msg_component_path(sub));
    return sub;
}

db_handle _ui_krn_get_sub_component(db_handle owner, int32_t index)
{
    return krn_sub_component(owner, index);
}

int32_t _ui_krn_get_sub_components(db_handle owner, db_handle** subs)
{
    *subs = nullptr;
    const int32_t count = krn_sub_component_count(owner);
    // With no sub-components the caller gets 0 and a null array, so there is nothing to free.
    // Otherwise the array comes from getmem and belongs to the caller.
    if (count <= 0)
        return 0;
    *subs = static_cast<db_handle*>(getmem(static_cast<size_t>(count) * sizeof(db_handle)));
    // Entry i of the result answers to index i of the owner. Holes are not squeezed out, so the
    // caller must expect entries that name no component.
    for (int32_t i = 0; i < count; ++i)
        (*subs)[i] = krn_sub_component(owner, i);
    return count;
}

db_handle _ui_krn_get_sub_comp_copy(db_handle sub)
{
    // DB_HANDLE_ERROR means the sub-component carries no link to a source, as with one that was
    // created from a list.
    return krn_has_value(sub, SUB_COMP_COPY) ? static_cast<db_handle>(_ui_attr_retrieve_int(sub, SUB_COMP_COPY))
                                     : DB_HANDLE_ERROR;
}
