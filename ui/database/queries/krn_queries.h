// The kernel's answers and services that the layers below it (the database,
// its message reporter, attribute access, the generic class level and the
// compiled files) ask for. The kernel fills the table at its start; until
// then, and for every slot it leaves empty, the default answers its
// contract's failure (-1, DB_HANDLE_ERROR, null or 0) and changes nothing,
// except the global attribute defaults and the display device kind, which
// need no kernel start and answer from the start.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"

struct xdrbuf;

using KrnAttrNameFn = const char*(db_handle component, int32_t attribute);
using KrnComponentFn = db_handle(db_handle component);
using KrnNameFn = const char*(db_handle component);
using KrnTestFn = int(db_handle component);
using KrnAttrKindFn = int(int32_t attribute, int32_t* out);
using KrnClassIdFn = int32_t(db_handle component);
using KrnClassKeyFn = db_handle(int32_t class_id);
using KrnKeyclassFn = int32_t(db_handle class_key);
using KrnAddApplAttrsFn = int(db_handle class_key, const int32_t* attributes, int32_t count);
using KrnAttrTestFn = int(db_handle component, int32_t attribute);
using KrnAttrByIndexFn = db_handle(db_handle component, int32_t index, int32_t* attribute);
using KrnAttrDefaultFn = intptr_t(int32_t attribute);
using KrnInitResourceFn = int(db_handle key, db_handle device);
using KrnAvailableFn = int(db_handle component, int visible_required);
using KrnInMenuFn = int(db_handle component, db_handle* menu);
using KrnChildListFn = int32_t(db_handle component, db_handle** children);
using KrnFreeFn = void(void* block);
using KrnFindComponentFn = db_handle(db_handle device, const char* name);
using KrnClassInquireFn = int(db_handle component, int32_t attribute, void* value, int32_t* count);
using KrnClassModifyFn = int(db_handle component, int32_t attribute, const void* data, int32_t count);
using KrnClassOperationFn = int(db_handle component, int32_t operation, void* arguments);
using KrnCommandActionFn = int32_t(int32_t attribute);
using KrnCommandFn = int(db_handle component, void* command, int32_t action);
using KrnGlobalOperationFn = int(int32_t operation, void** arguments);
using KrnNotifyFn = void(db_handle component);
using KrnGridWriteFn = int(const void* grid, xdrbuf* buffer);
using KrnGridReadFn = int(void* grid, xdrbuf* buffer);
using KrnGridSizeFn = int32_t();
using KrnDisplayKindFn = int32_t();
using KrnRefreshColorsFn = int(db_handle component, int32_t flags);

// The global operation that hands out the data of the current drag type;
// its arguments are the addresses it fills: for text, of a char16_t* that
// receives a new wide text; for files, of an int32_t count and a char**
// that receives a new array of new names; for a component, of two char*
// that receive new copies of the device's and the component's names.
inline constexpr int32_t UI_KRN_OP_GET_DRAG_DATA = 6040;
// The component operation that places a component at (x, y); the arguments
// point at two int32_t.
inline constexpr int32_t UI_KRN_OP_SET_POSITION = 2157;

struct ui_krn_queries {
    size_t size;                     // sizeof the filler's record
    KrnAttrNameFn* attr_name;        // the attribute's name for messages, or null
    KrnComponentFn* get_owner;       // first ancestor-or-self that is not a private sub-component
    KrnComponentFn* get_device;      // the component's top-level dialog
    KrnNameFn* get_name;             // the component's key name
    KrnTestFn* is_sub_component;     // non-zero for a private sub-component
    // Slots above came first; slots are only ever appended.
    KrnAttrKindFn* attr_type;                // 0 with the id's storage kind, -1 unknown
    KrnAttrKindFn* attr_value_class;         // 0 with the id's database value type, -1 unknown
    KrnClassIdFn* get_class_id;              // low 7 bits of _ClassId, -1 without
    KrnClassKeyFn* get_class_key_by_id;      // the class key under UI_CLASS
    KrnKeyclassFn* get_inst_keyclass;        // keyclass of the class's instances, -1 unknown
    KrnKeyclassFn* get_res_keyclass;         // keyclass of the class's resource nodes, -1 unknown
    KrnAddApplAttrsFn* add_appl_attrs;       // registers application attributes: 0 / -1
    KrnAttrTestFn* appl_attr_is_valid;       // non-zero for an application attribute of the class
    KrnAttrTestFn* has_attr;                 // 1 when the key holds the attribute
    KrnClassIdFn* num_attrs;                 // attribute values the key holds, -1 unknown
    KrnAttrByIndexFn* comp_attr_by_index;    // value handle at an index, with its attribute id
    KrnAttrDefaultFn* get_attr_default;      // the attribute's global default
    KrnInitResourceFn* init_resource;        // prepares a read or created resource key: 0 / -1
    KrnTestFn* fixup_commands;               // resolves command names into commands: 0 / -1
    KrnNameFn* get_type_name;                // the class name, null unknown
    KrnComponentFn* get_db_parent;           // parent in the instance database
    KrnComponentFn* get_resource;            // the resource an instance was made from
    KrnClassIdFn* get_res_search_id;         // where the device's resource was found, -1 unknown
    KrnTestFn* is_realized;
    KrnTestFn* is_managed;
    KrnAvailableFn* is_available;
    KrnInMenuFn* in_menu;                    // non-zero inside a menu pane
    KrnTestFn* comp_is_deleted;
    KrnComponentFn* on_instance_tree;        // 1 instances, 0 resources or placeholders, DB_HANDLE_ERROR
    KrnChildListFn* build_child_list;        // children without private ones, -1 on failure
    KrnFreeFn* free;                         // frees a block the kernel handed out
    KrnFindComponentFn* find_component;
    KrnClassInquireFn* class_inquire;
    KrnClassModifyFn* class_modify;
    KrnClassOperationFn* class_do_operation;
    KrnClassModifyFn* modify_sub_component;  // to the first private sub-component holding it
    KrnTestFn* child_modified;
    KrnTestFn* child_resized_notify;         // the parent's result
    KrnTestFn* manage_sub_tree;
    KrnTestFn* can_set_size_pos;
    KrnCommandActionFn* command_action_of_attr;
    KrnCommandFn* register_command;
    KrnCommandFn* unregister_command;
    KrnCommandFn* install_palette_command;
    KrnGlobalOperationFn* global_do_operation;
    KrnNotifyFn* warn_user_data_on_destroy;
    KrnTestFn* redraw_list_add;
    KrnTestFn* redraw_list_remove;
    KrnGridWriteFn* grid_write;              // the grid record of a compiled file: 1 / 0
    KrnGridReadFn* grid_read;                // reads one into a new record: 1 / 0
    KrnGridSizeFn* grid_size;                // bytes of a grid record, 0 unknown
    KrnDisplayKindFn* display_device_kind;   // the platform's display kind, -1 unknown
    KrnRefreshColorsFn* refresh_colors;      // `_ui_krn_refresh_colors` (component, flags): 1, 0 after a failing slot
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _ui_krn_set_queries(const ui_krn_queries* table);
// 1 when the slot at byte offset at still holds its default (no start
// filled it), else 0.
[[nodiscard]] int _ui_krn_query_slot_is_default(size_t at);
// The realized test in force (the default's, a filler's or a test's).
[[nodiscard]] KrnTestFn* _ui_krn_realized_test();

// The default names an attribute "(<id>)" (in a buffer overwritten by the
// next call); every other default answers its failure: -1, DB_HANDLE_ERROR,
// null or 0.
[[nodiscard]] const char* _ui_krn_attr_name(db_handle component, int32_t attribute);
[[nodiscard]] db_handle _ui_krn_get_owner(db_handle component);
[[nodiscard]] db_handle _ui_krn_get_device(db_handle component);
[[nodiscard]] const char* _ui_krn_get_name(db_handle component);
[[nodiscard]] int _ui_krn_is_sub_component(db_handle component);

// ---- Attributes and classes -------------------------------------------------
[[nodiscard]] int _ui_krn_attr_type(int32_t attribute, int32_t* kind);
[[nodiscard]] int _ui_krn_attr_value_class(int32_t attribute, int32_t* type);
[[nodiscard]] int32_t _ui_krn_get_class_id(db_handle component);
[[nodiscard]] db_handle _ui_krn_get_class_key_by_id(int32_t class_id);
[[nodiscard]] int32_t _ui_krn_get_inst_keyclass(db_handle class_key);
[[nodiscard]] int32_t _ui_krn_get_res_keyclass(db_handle class_key);
[[nodiscard]] int _ui_krn_add_appl_attrs(db_handle class_key, const int32_t* attributes, int32_t count);
[[nodiscard]] int _ui_krn_appl_attr_is_valid(db_handle component, int32_t attribute);
[[nodiscard]] int _ui_krn_has_attr(db_handle component, int32_t attribute);
[[nodiscard]] int32_t _ui_krn_num_attrs(db_handle component);
[[nodiscard]] db_handle _ui_krn_comp_attr_by_index(db_handle component, int32_t index, int32_t* attribute);
[[nodiscard]] intptr_t _ui_get_attr_default(int32_t attribute);

// ---- Components, devices and resources -----------------------------------------
[[nodiscard]] int _ui_krn_init_resource(db_handle key, db_handle device);
int _ui_krn_fixup_commands(db_handle key);
[[nodiscard]] const char* _ui_krn_get_type_name(db_handle component);
[[nodiscard]] db_handle _ui_krn_get_db_parent(db_handle component);
[[nodiscard]] db_handle _ui_krn_get_resource(db_handle instance);
[[nodiscard]] int32_t _ui_krn_get_res_search_id(db_handle component);
[[nodiscard]] int _ui_krn_is_realized(db_handle component);
[[nodiscard]] int _ui_krn_is_managed(db_handle component);
[[nodiscard]] int _ui_krn_is_available(db_handle component, int visible_required);
[[nodiscard]] int _ui_krn_in_menu(db_handle component, db_handle* menu);
[[nodiscard]] int _ui_krn_comp_is_deleted(db_handle component);
[[nodiscard]] db_handle _ui_krn_on_instance_tree(db_handle key);
// The list is freed with _ui_krn_free.
[[nodiscard]] int32_t _ui_krn_build_child_list(db_handle component, db_handle** children);
void _ui_krn_free(void* block);
[[nodiscard]] db_handle _ui_krn_find_component(db_handle device, const char* name);
[[nodiscard]] int _ui_krn_class_inquire(db_handle component, int32_t attribute, void* value, int32_t* count);
[[nodiscard]] int _ui_krn_class_modify(db_handle component, int32_t attribute, const void* data, int32_t count);
[[nodiscard]] int _ui_krn_class_do_operation(db_handle component, int32_t operation, void* arguments);
[[nodiscard]] int _ui_krn_modify_sub_component(db_handle component, int32_t attribute, const void* data,
                                               int32_t count);
int _ui_krn_child_modified(db_handle component);
[[nodiscard]] int _ui_krn_child_resized_notify(db_handle component);
[[nodiscard]] int _ui_krn_manage_sub_tree(db_handle component);
[[nodiscard]] int _ui_krn_can_set_size_pos(db_handle component);
[[nodiscard]] int32_t _ui_krn_command_action_of_attr(int32_t attribute);
[[nodiscard]] int _ui_krn_register_command(db_handle component, void* command, int32_t action);
[[nodiscard]] int _ui_krn_unregister_command(db_handle component, void* command, int32_t action);
[[nodiscard]] int _ui_krn_install_palette_command(db_handle component, void* command, int32_t action);
[[nodiscard]] int _ui_krn_global_do_operation(int32_t operation, void** arguments);
void _ui_warn_user_data_on_destroy(db_handle component);
int _ui_redraw_list_add(db_handle component);
int _ui_redraw_list_remove(db_handle component);

// ---- Layout grids and settings ------------------------------------------------
[[nodiscard]] int _ui_grid_write_grid_information_to_file(const void* grid, xdrbuf* buffer);
[[nodiscard]] int _ui_grid_read_grid_information_from_file(void* grid, xdrbuf* buffer);
[[nodiscard]] int32_t _ui_grid_record_size();
[[nodiscard]] int32_t _ui_get_display_device_kind();
int _ui_krn_refresh_colors(db_handle component, int32_t flags);
