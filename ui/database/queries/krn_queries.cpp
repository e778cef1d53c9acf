// The table of kernel queries with its defaults.
#include "ui/database/queries/krn_queries.h"

#include "ui/database/queries/ui_query_table.h"
#include "ui/database/ui_attr_defaults.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

// Gives the layers below the kernel a way to call up into it through a table of function pointers.
// The forwarders pass their arguments unchanged to s_queries, which starts as a copy of
// s_query_defaults and is overlaid by _ui_krn_set_queries when the kernel starts. Before that, a
// call gets the default of its slot: mostly a fixed failure value, but a printable label for
// attr_name and the function krn_get_attr_default for get_attr_default. The table and this label
// buffer are shared without a lock, so calls belong on the main thread.
char s_attr_label[16];

// Ignores the component and prints the number, so that a message can still identify an attribute
// before the kernel is there: 42 becomes "(42)". The result points into the shared s_attr_label,
// so two labels needed in one message must be copied first, or both will show the later number.
const char* default_attr_name(db_handle, int32_t attribute)
{
    // The longest label, "(-2147483648)", takes 13 characters and a terminator, 14 of the 16
    // bytes, so no int32_t is cut short.
    btk_snprintf(s_attr_label, sizeof s_attr_label, "(%d)", attribute);
    return s_attr_label;
}

// For a function type Fn, the address of a function with exactly that signature that answers -1.
// Because Fn is the slot's own type, naming the wrong type in the table below fails to compile.
template <typename Fn>
constexpr Fn* failing = ui_query_answer<Fn, -1>::call;
template <typename Fn>
constexpr Fn* none = ui_query_answer<Fn, nullptr>::call;
// Has two uses: for yes-or-no questions 0 means no, while for the grid and colour slots, whose
// success is 1, it means failure. A slot whose success is 0 must use failing instead, or a missing
// kernel would look like success.
template <typename Fn>
constexpr Fn* zero = ui_query_answer<Fn, 0>::call;
// Handle slots answer DB_HANDLE_ERROR, the value their callers compare with to detect a missing
// component.
constexpr KrnComponentFn* no_component = ui_query_answer<KrnComponentFn, DB_HANDLE_ERROR>::call;

// The function type alone does not settle the default. KrnTestFn serves both is_realized, a
// question that gets zero, and fixup_commands, an action that gets failing. A new slot goes at the
// end of the struct and needs an entry here, since the forwarders call without a null test.
const ui_krn_queries s_query_defaults = {
    .size = sizeof(ui_krn_queries),
    .attr_name = default_attr_name,
    .get_owner = no_component,
    .get_device = no_component,
    .get_name = none<KrnNameFn>,
    .is_sub_component = zero<KrnTestFn>,
    .attr_type = failing<KrnAttrKindFn>,
    .attr_value_class = failing<KrnAttrKindFn>,
    .get_class_id = failing<KrnClassIdFn>,
    .get_class_key_by_id = ui_query_answer<KrnClassKeyFn, DB_HANDLE_ERROR>::call,
    .get_inst_keyclass = failing<KrnKeyclassFn>,
    .get_res_keyclass = failing<KrnKeyclassFn>,
    .add_appl_attrs = failing<KrnAddApplAttrsFn>,
    .appl_attr_is_valid = zero<KrnAttrTestFn>,
    .has_attr = zero<KrnAttrTestFn>,
    .num_attrs = failing<KrnClassIdFn>,
    .comp_attr_by_index = ui_query_answer<KrnAttrByIndexFn, DB_HANDLE_ERROR>::call,
    .get_attr_default = krn_get_attr_default,
    .init_resource = failing<KrnInitResourceFn>,
    .fixup_commands = failing<KrnTestFn>,
    .get_type_name = none<KrnNameFn>,
    .get_db_parent = no_component,
    .get_resource = no_component,
    .get_res_search_id = failing<KrnClassIdFn>,
    .is_realized = zero<KrnTestFn>,
    .is_managed = zero<KrnTestFn>,
    .is_available = zero<KrnAvailableFn>,
    .in_menu = zero<KrnInMenuFn>,
    .comp_is_deleted = zero<KrnTestFn>,
    .on_instance_tree = no_component,
    .build_child_list = failing<KrnChildListFn>,
    .free = ui_query_answer<KrnFreeFn>::call,
    .find_component = ui_query_answer<KrnFindComponentFn, DB_HANDLE_ERROR>::call,
    .class_inquire = failing<KrnClassInquireFn>,
    .class_modify = failing<KrnClassModifyFn>,
    .class_do_operation = failing<KrnClassOperationFn>,
    .modify_sub_component = failing<KrnClassModifyFn>,
    .child_modified = failing<KrnTestFn>,
    .child_resized_notify = failing<KrnTestFn>,
    .manage_sub_tree = failing<KrnTestFn>,
    .can_set_size_pos = zero<KrnTestFn>,
    .command_action_of_attr = failing<KrnCommandActionFn>,
    .register_command = failing<KrnCommandFn>,
    .unregister_command = failing<KrnCommandFn>,
    .install_palette_command = failing<KrnCommandFn>,
    .global_do_operation = failing<KrnGlobalOperationFn>,
    .warn_user_data_on_destroy = ui_query_answer<KrnNotifyFn>::call,
    .redraw_list_add = failing<KrnTestFn>,
    .redraw_list_remove = failing<KrnTestFn>,
    .grid_write = zero<KrnGridWriteFn>,
    .grid_read = zero<KrnGridReadFn>,
    .grid_size = zero<KrnGridSizeFn>,
    .display_device_kind = ui_query_answer<KrnDisplayKindFn, -1>::call,
    .refresh_colors = zero<KrnRefreshColorsFn>,
};

// The live table is a copy, so an install never alters the defaults, which are needed again for a
// reset and for telling filled slots from unfilled ones.
ui_krn_queries s_queries = s_query_defaults;

} // namespace

// Only the part of table within its own size counts. With 8-byte pointers, a size of 48 ends after
// is_sub_component (8 + 5 * 8), and the slots from attr_type on keep their defaults. This is why
// slots may be appended but not moved.
void _ui_krn_set_queries(const ui_krn_queries* table)
{
    ui_query_table_install_sized(s_queries, s_query_defaults, table);
}

// Takes a byte offset as given by offsetof(ui_krn_queries, slot), not the position of the slot in
// the list.
int _ui_krn_query_slot_is_default(size_t at)
{
    return ui_query_table_slot_is_default(s_queries, s_query_defaults, at);
}

const char* _ui_krn_attr_name(db_handle component, int32_t attribute)
{
    // The text may live in the buffer that the next call overwrites, so use or copy it at once and
    // do not free it.
    return s_queries.attr_name(component, attribute);
}

db_handle _ui_krn_get_owner(db_handle component)
{
    return s_queries.get_owner(component);
}

db_handle _ui_krn_get_device(db_handle component)
{
    return s_queries.get_device(component);
}

const char* _ui_krn_get_name(db_handle component)
{
    return s_queries.get_name(component);
}

int _ui_krn_is_sub_component(db_handle component)
{
    return s_queries.is_sub_component(component);
}

// ---- Attributes and classes -------------------------------------------------

int _ui_krn_attr_type(int32_t attribute, int32_t* kind)
{
    return s_queries.attr_type(attribute, kind);
}

int _ui_krn_attr_value_class(int32_t attribute, int32_t* type)
{
    // The result code and the type travel apart: *type has a meaning only after a 0.
    return s_queries.attr_value_class(attribute, type);
}

int32_t _ui_krn_get_class_id(db_handle component)
{
    return s_queries.get_class_id(component);
}

db_handle _ui_krn_get_class_key_by_id(int32_t class_id)
{
    return s_queries.get_class_key_by_id(class_id);
}

int32_t _ui_krn_get_inst_keyclass(db_handle class_key)
{
    return s_queries.get_inst_keyclass(class_key);
}

int32_t _ui_krn_get_res_keyclass(db_handle class_key)
{
    return s_queries.get_res_keyclass(class_key);
}

int _ui_krn_add_appl_attrs(db_handle class_key, const int32_t* attributes, int32_t count)
{
    return s_queries.add_appl_attrs(class_key, attributes, count);
}

int _ui_krn_appl_attr_is_valid(db_handle component, int32_t attribute)
{
    return s_queries.appl_attr_is_valid(component, attribute);
}

int _ui_krn_has_attr(db_handle component, int32_t attribute)
{
    // A 0 can also mean that the kernel has not filled the table, so it does not prove that the
    // attribute is absent.
    return s_queries.has_attr(component, attribute);
}

int32_t _ui_krn_num_attrs(db_handle component)
{
    return s_queries.num_attrs(component);
}

db_handle _ui_krn_comp_attr_by_index(db_handle component, int32_t index, int32_t* attribute)
{
    return s_queries.comp_attr_by_index(component, index, attribute);
}

intptr_t _ui_get_attr_default(int32_t attribute)
{
    // Works before the kernel starts, because its default is a function of its own and not a fixed
    // failure. The result has no failure value set aside for the caller to test.
    return s_queries.get_attr_default(attribute);
}

// ---- Components, devices and resources -----------------------------------------

int _ui_krn_init_resource(db_handle key, db_handle device)
{
    return s_queries.init_resource(key, device);
}

int _ui_krn_fixup_commands(db_handle key)
{
    return s_queries.fixup_commands(key);
}

const char* _ui_krn_get_type_name(db_handle component)
{
    return s_queries.get_type_name(component);
}

db_handle _ui_krn_get_db_parent(db_handle component)
{
    return s_queries.get_db_parent(component);
}

db_handle _ui_krn_get_resource(db_handle instance)
{
    return s_queries.get_resource(instance);
}

int32_t _ui_krn_get_res_search_id(db_handle component)
{
    return s_queries.get_res_search_id(component);
}

int _ui_krn_is_realized(db_handle component)
{
    return s_queries.is_realized(component);
}

// Hands out the function itself instead of calling it. The pointer is a snapshot: after another
// _ui_krn_set_queries it still leads to the earlier function, so fetch it again, whereas
// _ui_krn_is_realized reads the slot on each call.
KrnTestFn* _ui_krn_realized_test()
{
    return s_queries.is_realized;
}

int _ui_krn_is_managed(db_handle component)
{
    return s_queries.is_managed(component);
}

int _ui_krn_is_available(db_handle component, int visible_required)
{
    return s_queries.is_available(component, visible_required);
}

int _ui_krn_in_menu(db_handle component, db_handle* menu)
{
    // Read *menu only after a non-zero answer; the default answers 0.
    return s_queries.in_menu(component, menu);
}

int _ui_krn_comp_is_deleted(db_handle component)
{
    return s_queries.comp_is_deleted(component);
}

db_handle _ui_krn_on_instance_tree(db_handle key)
{
    // A three-way answer in a handle type: 1, 0 or DB_HANDLE_ERROR. Compare it with the exact
    // values, since a plain truth test cannot keep the error apart from a yes.
    return s_queries.on_instance_tree(key);
}

int32_t _ui_krn_build_child_list(db_handle component, db_handle** children)
{
    // A negative count means that there is no list, so check it before looping or freeing.
    return s_queries.build_child_list(component, children);
}

void _ui_krn_free(void* block)
{
    // Blocks go back through the table so that the side that allocated them also releases them.
    // Calling another release function here could mismatch the allocator.
    s_queries.free(block);
}

db_handle _ui_krn_find_component(db_handle device, const char* name)
{
    return s_queries.find_component(device, name);
}

int _ui_krn_class_inquire(db_handle component, int32_t attribute, void* value, int32_t* count)
{
    return s_queries.class_inquire(component, attribute, value, count);
}

int _ui_krn_class_modify(db_handle component, int32_t attribute, const void* data, int32_t count)
{
    return s_queries.class_modify(component, attribute, data, count);
}

int _ui_krn_class_do_operation(db_handle component, int32_t operation, void* arguments)
{
    return s_queries.class_do_operation(component, operation, arguments);
}

int _ui_krn_modify_sub_component(db_handle component, int32_t attribute, const void* data, int32_t count)
{
    // Shares its function type with class_modify, so the compiler would not notice the two slots
    // being swapped in a filler's table.
    return s_queries.modify_sub_component(component, attribute, data, count);
}

int _ui_krn_child_modified(db_handle component)
{
    return s_queries.child_modified(component);
}

int _ui_krn_child_resized_notify(db_handle component)
{
    return s_queries.child_resized_notify(component);
}

int _ui_krn_manage_sub_tree(db_handle component)
{
    return s_queries.manage_sub_tree(component);
}

int _ui_krn_can_set_size_pos(db_handle component)
{
    return s_queries.can_set_size_pos(component);
}

int32_t _ui_krn_command_action_of_attr(int32_t attribute)
{
    return s_queries.command_action_of_attr(attribute);
}

int _ui_krn_register_command(db_handle component, void* command, int32_t action)
{
    return s_queries.register_command(component, command, action);
}

int _ui_krn_unregister_command(db_handle component, void* command, int32_t action)
{
    return s_queries.unregister_command(component, command, action);
}

int _ui_krn_install_palette_command(db_handle component, void* command, int32_t action)
{
    return s_queries.install_palette_command(component, command, action);
}

int _ui_krn_global_do_operation(int32_t operation, void** arguments)
{
    // Here arguments is an array of addresses, while _ui_krn_class_do_operation takes a single
    // untyped pointer; the operation decides how many entries are read.
    return s_queries.global_do_operation(operation, arguments);
}

void _ui_warn_user_data_on_destroy(db_handle component)
{
    s_queries.warn_user_data_on_destroy(component);
}

int _ui_redraw_list_add(db_handle component)
{
    return s_queries.redraw_list_add(component);
}

int _ui_redraw_list_remove(db_handle component)
{
    return s_queries.redraw_list_remove(component);
}

// ---- Layout grids and settings ------------------------------------------------

int _ui_grid_write_grid_information_to_file(const void* grid, xdrbuf* buffer)
{
    // Success is 1 and failure 0, the reverse of the 0 and -1 used by most action slots above, so
    // a test for a negative result would miss a failed write.
    return s_queries.grid_write(grid, buffer);
}

int _ui_grid_read_grid_information_from_file(void* grid, xdrbuf* buffer)
{
    return s_queries.grid_read(grid, buffer);
}

// The grid is an untyped pointer at this level, so this is how a caller learns how many bytes a
// record needs. The default 0 means unknown and must not be used as an allocation size.
int32_t _ui_grid_record_size()
{
    return s_queries.grid_size();
}

int32_t _ui_get_display_device_kind()
{
    // The default is -1, so a caller has to allow for an unknown kind until a filler supplies this
    // slot.
    return s_queries.display_device_kind();
}

int _ui_krn_refresh_colors(db_handle component, int32_t flags)
{
    // Answers 1 for success and 0 for failure, as the grid slots do, and so also 0 while no kernel
    // is installed.
    return s_queries.refresh_colors(component, flags);
}
