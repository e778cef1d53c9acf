// The class database: registration of classes, their lists, and the
// kernel's start with its data keys.
#include "ui/kernel/krn_class.h"

#include "coretools/services/ct_sorted.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/internal/krn_class_db.h"
#include "ui/kernel/internal/krn_grid_cells.h"
#include "ui/kernel/internal/krn_switches.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_builtin_classes.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_global.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_name_hash.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_sub_components.h"
#include "ui/kernel/krn_superclass.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Indexed by class id. Entries below s_class_count are registered, and the one at s_class_count
// may be in the middle of registration. The array never moves, so record pointers stay usable, but
// a new start reuses the slots.
krn_class_record s_classes[KRN_MAX_CLASSES];
// Also the id that the next class must have. It is raised only once a registration has fully
// succeeded.
int32_t s_class_count = 0;
db_handle s_class_root = DB_HANDLE_ERROR;
// Only stored here for the getter and setter below; this code neither allocates nor frees it.
krn_keyclass_pair* s_keyclass_pairs = nullptr;

// The role that closes the font role table; it gets no value itself.
constexpr int32_t FONT_ROLE_END = 100;
constexpr int32_t COLOR_MAP_SIZE = 256;
constexpr int32_t BASIC_COLOR_COUNT = 16;
constexpr int32_t IMAGE_HASH_BUCKETS = 131;

// Frees the inner arrays and names before the lists that hold their pointers. The record's name is
// not reset, so the caller must overwrite the record afterwards, as _ui_krn_add_class does.
void free_record_lists(krn_class_record& record)
{
    for (int32_t i = 0; i < xar_count(&record.op_item_attrs); ++i)
        xar_free(&record.op_item_attrs[i].attributes);
    for (int32_t i = 0; i < xar_count(&record.dependencies); ++i) {
        xar_free(&record.dependencies[i].dependents);
        xar_free(&record.dependencies[i].automatic);
    }
    // These names are copies made by _ui_krn_register_component_attr, so the record owns them
    // without a flag.
    for (int32_t i = 0; i < xar_count(&record.private_names); ++i)
        freemem_and_null(reinterpret_cast<void**>(&record.private_names[i].name));
    xar_free(&record.appl_attrs);
    xar_free(&record.operations);
    xar_free(&record.op_item_attrs);
    xar_free(&record.dependencies);
    xar_free(&record.private_names);
    xar_free(&record.children);
    xar_free(&record.actions);
    // A name is normally borrowed from whoever registered the class; only one copied by
    // _ui_krn_own_class_name may be freed.
    if (record.owns_name)
        freemem(const_cast<char*>(record.name));
}

// The class of a key for a list operation that reports: "%s: Failed to get
// class id for class '%s'" or "%s: invalid class id for class '%s'".
krn_class_record* reported_class_of_key(const char* caller, db_handle key)
{
    const int32_t id = krn_get_class_id(key);
    if (id < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to get class id for class '%s'", caller, db_key_name(key));
        return nullptr;
    }
    // Accepts the class that is still being registered, so its lists can be filled from within its
    // own registration.
    krn_class_record* record = krn_class_being_registered(id);
    if (record == nullptr)
        uimsg_error(UIMSG_UI_INTERNAL, "%s: invalid class id for class '%s'", caller, db_key_name(key));
    return record;
}

} // namespace

// UI_FONT with its fallback list and one value per font role, then
// UI_FONT_FONTS, which is made even after a role value failed.
int _ui_krn_init_font_db(db_handle parent)
{
    const db_handle fonts = db_add_subkey(parent, "UI_FONT", DB_KEYCLASS_PLAIN);
    if (fonts == DB_HANDLE_ERROR || db_add_value(fonts, 0, DB_TYPE_INT_ARRAY, nullptr, 0) == DB_HANDLE_ERROR)
        return -1;
    int result = 0;
    // A null role table is allowed and simply stores no role values.
    const ui_font_role_entry* roles = _ui_krn_font_get_role_table();
    for (; roles != nullptr && roles->role != FONT_ROLE_END; ++roles) {
        // Name 0 already holds the fallback list, so roles move up by one: role 0 is stored under
        // name 1 and role 5 under name 6.
        if (db_add_value(fonts, static_cast<uint32_t>(roles->role + 1), DB_TYPE_INT32, db_int_data(roles->value), 0) ==
            DB_HANDLE_ERROR) {
            result = -1;
            break;
        }
    }
    if (db_add_subkey(fonts, "UI_FONT_FONTS", DB_KEYCLASS_PLAIN) == DB_HANDLE_ERROR)
        result = -1;
    return result;
}

// Only a missing "UI_COLOR" fails: the colour values are the colour
// manager's to set up again.
int _ui_krn_init_color_db(db_handle kernel)
{
    const db_handle colors = db_add_subkey(kernel, "UI_COLOR", DB_KEYCLASS_PLAIN);
    if (colors == DB_HANDLE_ERROR)
        return -1;
    const db_handle current = db_add_subkey(colors, "UI_COLOR_CURRENT_COLORS", DB_KEYCLASS_DIRECT);
    if (current != DB_HANDLE_ERROR) {
        // Values are handed over by address, so a null pointer is stored by passing the address of
        // a variable that holds null.
        const void* none = nullptr;
        // One buffer of -1 serves four values: name 3 takes its first 16 entries, and names 4 to 6
        // take all 256.
        int32_t unset[COLOR_MAP_SIZE];
        for (int32_t& item : unset)
            item = -1;
        (void)db_add_value(current, 0, DB_TYPE_VOID, &none, 0);
        (void)db_add_value(current, 1, DB_TYPE_VOID, &none, 0);
        (void)db_add_value(current, 2, DB_TYPE_INT32, db_int_data(0), 0);
        (void)db_add_value(current, 3, DB_TYPE_INT_ARRAY, unset, BASIC_COLOR_COUNT);
        for (uint32_t name = 4; name <= 6; ++name)
            (void)db_add_value(current, name, DB_TYPE_INT_ARRAY, unset, COLOR_MAP_SIZE);
    }
    (void)db_add_subkey(colors, "UI_COLOR_SCHEMES", DB_KEYCLASS_PLAIN);
    return 0;
}

int _ui_krn_init_image_db(db_handle kernel)
{
    const db_handle images = db_add_subkey(kernel, "UI_IMAGE", DB_KEYCLASS_DIRECT);
    if (images == DB_HANDLE_ERROR)
        return -1;
    const void* hash = _ui_name_hash_create(IMAGE_HASH_BUCKETS);
    // The value holds the pointer to the hash, not its contents, hence the address of the
    // variable.
    if (hash == nullptr || db_add_value(images, 0, DB_TYPE_VOID, &hash, 0) == DB_HANDLE_ERROR)
        return -1;
    return 0;
}

namespace {

// The keyclasses of a class key's instances and resource nodes, -1 while
// unset.
int32_t krn_inst_keyclass_of_class(db_handle class_key)
{
    // The keyclass is unsigned 16-bit with its own marker for unset, while the query table speaks
    // int32_t, so the marker is translated to -1 here.
    const uint16_t keyclass = krn_get_inst_keyclass(class_key);
    return keyclass == KRN_NO_KEYCLASS ? -1 : keyclass;
}

int32_t krn_res_keyclass_of_class(db_handle class_key)
{
    const uint16_t keyclass = krn_get_res_keyclass(class_key);
    return keyclass == KRN_NO_KEYCLASS ? -1 : keyclass;
}

} // namespace

// Finds finished classes only. With a count of 39, ids 0 to 38 are valid, and 39 gives null even
// while that class is being set up.
krn_class_record* krn_class_by_id(int32_t class_id)
{
    if (class_id < 0 || class_id >= s_class_count)
        return nullptr;
    return &s_classes[class_id];
}

// Reaches one id further than krn_class_by_id: with a count of 5, id 5 is accepted and 6 is not.
// The limit on KRN_MAX_CLASSES keeps that extra id inside the array once it is full.
krn_class_record* krn_class_being_registered(int32_t class_id)
{
    if (class_id < 0 || class_id > s_class_count || class_id >= KRN_MAX_CLASSES)
        return nullptr;
    return &s_classes[class_id];
}

krn_class_record* krn_class_of_key(db_handle key)
{
    // The stored id read here at once: every slot a component's class
    // serves is found through this.
    int32_t stored = 0;
    if (!krn_read_int(key, UI_ATTR_CLASS_ID, &stored))
        return nullptr;
    // The stored value may carry other bits, so it is masked before it serves as an index. The
    // bound is strict, so a class still inside _ui_krn_add_class is not found through its key
    // here.
    const int32_t class_id = stored & KRN_CLASS_ID_MASK;
    return class_id < s_class_count ? &s_classes[class_id] : nullptr;
}

krn_keyclass_pair* krn_keyclass_pairs()
{
    return s_keyclass_pairs;
}

// Replaces the pointer without freeing the earlier block.
void krn_set_keyclass_pairs(krn_keyclass_pair* pairs)
{
    s_keyclass_pairs = pairs;
}

db_handle _ui_krn_class_root()
{
    return s_class_root;
}

// Fills the table through which kernel functions are reached as queries. It sets function pointers
// only; the size member is the caller's to set, and members not assigned here keep the caller's
// value.
void _ui_krn_fill_queries(ui_krn_queries* queries)
{
    queries->attr_name = _ui_krn_registry_attr_name;
    queries->attr_type = krn_attr_type;
    queries->attr_value_class = krn_attr_value_class;
    queries->get_class_id = krn_get_class_id;
    queries->get_class_key_by_id = krn_get_class_key_by_id;
    queries->add_appl_attrs = krn_add_appl_attrs;
    queries->appl_attr_is_valid = krn_appl_attr_is_valid;
    queries->has_attr = krn_has_attr;
    queries->num_attrs = krn_num_attrs;
    queries->comp_attr_by_index = krn_comp_attr_by_index;
    queries->get_type_name = krn_get_type_name;
    queries->get_owner = krn_get_owner;
    queries->get_device = krn_get_device;
    queries->get_name = krn_get_name;
    queries->is_sub_component = krn_is_sub_component;
    queries->get_db_parent = krn_get_db_parent;
    queries->modify_sub_component = krn_modify_sub_component;
    queries->find_component = krn_find_in_device_hash;
    queries->class_do_operation = _ui_krn_class_do_voperation;
    queries->fixup_commands = krn_fixup_commands;
    queries->command_action_of_attr = krn_command_action_of_attr;
    queries->register_command = krn_register_command;
    queries->unregister_command = krn_unregister_command;
    queries->install_palette_command = krn_install_palette_command;
    // The lambda only drops the result, because the table's entry returns nothing.
    queries->warn_user_data_on_destroy = [](db_handle component) { (void)krn_warn_user_data_on_destroy(component); };
    queries->get_inst_keyclass = krn_inst_keyclass_of_class;
    queries->get_res_keyclass = krn_res_keyclass_of_class;
    queries->init_resource = krn_init_resource;
    queries->get_resource = krn_get_resource;
    queries->get_res_search_id = krn_get_res_search_id;
    queries->comp_is_deleted = krn_comp_is_deleted;
    queries->on_instance_tree = krn_on_instance_tree;
    queries->free = krn_free;
    queries->class_inquire = krn_class_inquire_attr;
    queries->class_modify = krn_class_modify_attr;
    queries->build_child_list = krn_child_list_block;
    queries->is_realized = krn_is_realized;
    queries->is_managed = krn_is_managed;
    queries->is_available = krn_is_available;
    queries->manage_sub_tree = krn_manage_sub_tree;
    queries->can_set_size_pos = krn_can_set_size_pos;
    queries->child_modified = krn_child_modified;
    queries->child_resized_notify = krn_child_resized_notify;
    queries->refresh_colors = krn_refresh_colors;
    queries->grid_write = krn_grid_write_record;
    queries->grid_read = krn_grid_read_record;
    queries->grid_size = krn_grid_record_size;
    queries->in_menu = krn_in_menu;
    // The cast reads an array of void* as attribute slots, so it depends on ui_attr_slot keeping
    // the size and layout of a pointer.
    queries->global_do_operation = [](int32_t operation, void** arguments) {
        return _ui_krn_global_do_voperation(operation, reinterpret_cast<const ui_attr_slot*>(arguments));
    };
    queries->redraw_list_add = krn_redraw_list_add;
    queries->redraw_list_remove = krn_redraw_list_remove;
    queries->display_device_kind = krn_get_display_device_kind;
}

bool krn_realized_reads_parts()
{
    // Compares function pointers: true as long as the installed test is the one
    // _ui_krn_fill_queries put in, false once another has replaced it.
    return _ui_krn_realized_test() == krn_is_realized;
}

// The order matters: the root keys come first, then the attribute database, the queries, the font,
// colour and image keys, the manager and the device hash. The classes come last because their
// registration also creates the desktop, which needs the rest in place. The first failing step
// ends the start with -1.
int _ui_krn_initialize(db_handle root)
{
    // The class keys of an earlier start went with its database, and with
    // them whatever a resize found settled.
    s_class_count = 0;
    krn_forget_settled_resize();
    s_class_root = db_add_subkey(root, "UI_CLASS", DB_KEYCLASS_PLAIN);
    const db_handle kernel = db_add_subkey(root, "UI_KERNEL", DB_KEYCLASS_PLAIN);
    const db_handle components = db_add_subkey(root, "UI_COMPONENT_DB", DB_KEYCLASS_PLAIN);
    if (s_class_root == DB_HANDLE_ERROR || kernel == DB_HANDLE_ERROR || components == DB_HANDLE_ERROR)
        return -1;
    // Must precede the classes: _ui_krn_add_class asks for the value class of the id attribute.
    if (_ui_krn_init_attr_db(root) == -1)
        return -1;
    // Zeroed first so that an entry which _ui_krn_fill_queries does not set is null rather than
    // garbage.
    ui_krn_queries queries{};
    queries.size = sizeof queries;
    _ui_krn_fill_queries(&queries);
    _ui_krn_set_queries(&queries);
    if (_ui_krn_init_font_db(kernel) == -1 || _ui_krn_init_color_db(kernel) == -1 ||
        _ui_krn_init_image_db(kernel) == -1)
        return -1;
    if (_ui_krn_mgr_init(components) == -1)
        return -1;
    if (_ui_krn_global_device_hash_init() == -1)
        return -1;
    return _ui_krn_init_classes();
}

int _ui_krn_add_class(db_handle parent, const char* name, int32_t id, KrnGetMethodsFn* get_methods)
{
    // The id is the index into s_classes, so classes must arrive in id order without gaps. After
    // 39 classes only id 39 is accepted.
    if (id != s_class_count) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: kernel class id does not match index into class database",
                    "_ui_krn_add_class");
        return -1;
    }
    // The id equals the count by now, so this test also bounds the index used below.
    if (s_class_count >= KRN_MAX_CLASSES) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Max number of component classes exceeded", "_ui_krn_add_class");
        return -1;
    }
    krn_class_record& record = s_classes[id];
    // The slot may still hold lists from an earlier start or a failed registration, since
    // resetting the count frees nothing. They must go before the assignment below overwrites their
    // pointers.
    free_record_lists(record);
    record = krn_class_record{};
    // The fresh record is all zeros, but the map's entries have to start at -1.
    for (int8_t& entry : record.trail_map)
        entry = -1;
    record.name = name;
    record.class_id = id;
    // Stays an error handle until the end, so a registration that fails halfway leaves no key in
    // the record.
    record.class_key = DB_HANDLE_ERROR;

    const db_handle class_key = db_add_subkey(parent, name, DB_KEYCLASS_PLAIN);
    if (class_key == DB_HANDLE_ERROR)
        return -1;
    int32_t value_type = 0;
    // Storing the id on the key is what lets krn_class_of_key lead from a key back to its record.
    // When the attribute has no value class, nothing is stored and registration goes on.
    if (krn_attr_value_class(UI_ATTR_CLASS_ID, &value_type) == 0 &&
        db_add_value(class_key, UI_ATTR_CLASS_ID, static_cast<uint32_t>(value_type), db_int_data(id), 0) ==
            DB_HANDLE_ERROR)
        return -1;
    if (get_methods != nullptr) {
        // The superclass fills the method tables first and the class's own function then writes
        // over them. The other way round, inherited methods would replace the class's own.
        superclass_get_methods(class_key, &record.class_methods, &record.setup_methods, &record.inst_methods);
        const int filled = get_methods(class_key, &record.class_methods, &record.setup_methods, &record.inst_methods);
        if (filled == -1)
            return -1;
        // An unavailable kind is not a failure: the class is still registered and takes its id,
        // and only the flag marks it.
        record.unavailable = filled == KRN_KIND_UNAVAILABLE;
        // The attributes are added before class_init runs, so the class can rely on them there.
        if (_ui_genclass_add_class_attrs(class_key) != 0 || _ui_genclass_add_appl_attrs(class_key) != 0)
            return -1;
        if (record.class_methods.class_init != nullptr && record.class_methods.class_init(class_key, id) == -1)
            return -1;
    }
    record.class_key = class_key;
    // Comes last because krn_class_by_id and krn_class_of_key accept only ids below the count.
    // Each failure above returns before this, and the next call then reuses the slot.
    ++s_class_count;
    return 0;
}

// For a name whose buffer may not outlive the class. A second call does nothing, because the flag
// shows that the record already holds its copy.
void _ui_krn_own_class_name(int32_t class_id)
{
    krn_class_record* record = krn_class_being_registered(class_id);
    if (record != nullptr && !record->owns_name) {
        record->name = cstr_dup(record->name);
        record->owns_name = true;
    }
}

int _ui_krn_uninitialize()
{
    // The manager ends while the count still stands, as krn_class_of_key finds no class once it is
    // 0. The reset happens even if the manager failed, and the records keep their lists until a
    // later registration reuses their slots.
    const int result = _ui_krn_mgr_term();
    s_class_count = 0;
    krn_forget_settled_resize();
    return result;
}

int krn_add_appl_attrs(db_handle key, const int32_t* attributes, int32_t count)
{
    krn_class_record* record = reported_class_of_key("_ui_krn_add_appl_attrs", key);
    if (record == nullptr)
        return -1;
    for (int32_t i = count - 1; i >= 0; --i) {
        xar_int_set_add(&record->appl_attrs, attributes[i]);
        // A list that is still null after an add means its first allocation failed.
        if (record->appl_attrs == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to allocate mem for appl_attrs", "_ui_krn_add_appl_attrs");
            return -1;
        }
    }
    return 0;
}

int _ui_krn_add_class_ops(db_handle key, const int32_t* operations, int32_t count)
{
    krn_class_record* record = krn_class_being_registered(krn_get_class_id(key));
    // Unlike krn_add_appl_attrs, an unknown class is passed over without a message and counts as
    // success.
    if (record == nullptr)
        return 0;
    for (int32_t i = count - 1; i >= 0; --i)
        xar_int_set_add(&record->operations, operations[i]);
    return 0;
}

int _ui_krn_add_op_item_attr(db_handle key, int32_t operation, const int32_t* attributes, int32_t count)
{
    krn_class_record* record = krn_class_being_registered(krn_get_class_id(key));
    if (record == nullptr)
        return 0;
    int32_t index = xar_count(&record->op_item_attrs);
    // Looks from the end for the place that keeps the rows sorted by operation. With rows 3 and 7,
    // adding 5 moves index from 2 to 1, and the new row goes between them.
    while (index > 0 && record->op_item_attrs[index - 1].operation > operation)
        --index;
    if (index == 0 || record->op_item_attrs[index - 1].operation != operation) {
        if (record->op_item_attrs == nullptr)
            record->op_item_attrs =
                static_cast<krn_op_item_entry*>(xar_alloc(0, sizeof(krn_op_item_entry), 2));
        const krn_op_item_entry entry = {operation, nullptr};
        xar_insert(&record->op_item_attrs, index, 1, &entry);
    } else {
        // The row already exists just before index: for rows 3 and 7, adding 7 stops at 2 and
        // steps back to 1. Its attributes are then extended rather than replaced.
        --index;
    }
    for (int32_t i = count - 1; i >= 0; --i)
        xar_int_set_add(&record->op_item_attrs[index].attributes, attributes[i]);
    return 0;
}

int _ui_krn_add_op_item_attrs(db_handle key, const ui_krn_op_item_attrs* rows, int32_t count)
{
    // The results can be ignored because _ui_krn_add_op_item_attr returns 0 on every path.
    for (int32_t i = count - 1; i >= 0; --i)
        _ui_krn_add_op_item_attr(key, rows[i].operation, rows[i].attributes, rows[i].count);
    return 0;
}

int _ui_krn_add_attr_dependency(db_handle key, int32_t master, int32_t dependent, int32_t automatic)
{
    krn_class_record* record = krn_class_being_registered(krn_get_class_id(key));
    if (record == nullptr)
        return 0;
    int32_t index = xar_count(&record->dependencies);
    // The same search from the end as in _ui_krn_add_op_item_attr, here keeping the rows sorted by
    // master with one row per master.
    while (index > 0 && record->dependencies[index - 1].master > master)
        --index;
    if (index == 0 || record->dependencies[index - 1].master != master) {
        if (record->dependencies == nullptr)
            record->dependencies =
                static_cast<krn_dependency_entry*>(xar_alloc(0, sizeof(krn_dependency_entry), 2));
        const krn_dependency_entry entry = {master, nullptr, nullptr};
        xar_insert(&record->dependencies, index, 1, &entry);
    } else {
        --index;
    }
    // Taken only after the insertion, which can move the rows. The calls at the end may insert
    // again, so the reference must not be used after them.
    krn_dependency_entry& entry = record->dependencies[index];
    // The two lists are parallel: automatic[n] belongs to dependents[n]. With dependents 4 and 9,
    // adding 6 gives position 1, and its flag goes to place 1 as well.
    int32_t position = xar_count(&entry.dependents);
    while (position > 0 && entry.dependents[position - 1] > dependent)
        --position;
    // A pair that is already listed keeps its first automatic flag; the new one is ignored.
    if (position == 0 || entry.dependents[position - 1] != dependent) {
        if (entry.dependents == nullptr) {
            entry.dependents = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), 2));
            entry.automatic = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), 2));
        }
        xar_insert(&entry.dependents, position, 1, &dependent);
        xar_insert(&entry.automatic, position, 1, &automatic);
    }
    // The attribute with the message ids of a text has to follow the same master as the text. It
    // gets automatic 0 whatever the caller passed, and it is added even when the text was already
    // listed.
    if (dependent == UI_ATTR_ITEM_HELP_TEXT)
        return _ui_krn_add_attr_dependency(key, master, UI_ATTR_ITEM_HELP_TEXT_MSG_IDS, 0);
    if (dependent == UI_ATTR_LABELS)
        return _ui_krn_add_attr_dependency(key, master, UI_ATTR_LABELS_MSG_IDS, 0);
    return 0;
}

int _ui_krn_add_attr_dependencies(db_handle key, const ui_krn_attr_dependency* rows, int32_t count)
{
    // Rows go in from last to first and the first flag stays, so if a pair appears twice in rows,
    // the later row's automatic flag counts.
    for (int32_t i = count - 1; i >= 0; --i)
        _ui_krn_add_attr_dependency(key, rows[i].master, rows[i].dependent, rows[i].automatic);
    return 0;
}

int _ui_krn_register_component_attr(db_handle key, int32_t attribute, const char* name)
{
    krn_class_record* record = reported_class_of_key("_ui_krn_register_component_attr", key);
    if (record == nullptr)
        return -1;
    // The name is copied, so the caller's string may go away; free_record_lists releases the copy.
    // Registering an attribute twice adds a second entry, as nothing looks for the first.
    const krn_private_name entry = {attribute, cstr_dup(name)};
    if (record->private_names == nullptr)
        record->private_names = static_cast<krn_private_name*>(xar_alloc(0, sizeof(krn_private_name), 4));
    xar_append(&record->private_names, 1, &entry);
    return 0;
}

int _ui_krn_register_component_attrs(db_handle key, const ui_krn_private_attr* rows)
{
    // rows must end with an entry whose id is UI_ATTR_LIST_END; without it the count would run
    // past the table.
    int32_t count = 0;
    while (rows[count].id != UI_ATTR_LIST_END)
        ++count;
    // Appending from last to first leaves the class's list in the reverse order of rows. A failure
    // stops the loop but keeps the names already added.
    for (int32_t i = count - 1; i >= 0; --i) {
        if (_ui_krn_register_component_attr(key, rows[i].id, rows[i].name) == -1)
            return -1;
    }
    return 0;
}

int32_t _ui_krn_get_num_classes()
{
    // A class still inside _ui_krn_add_class is not counted yet, so the result is also one past
    // the highest valid id.
    return s_class_count;
}
