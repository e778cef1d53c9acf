// The class database: one record per component class, indexed by class id
// (0 to 126), with the class's lists (application attributes, operations,
// per-operation item attributes, array dependencies, private attribute
// names, allowed children, actions), its method tables and its key under
// "UI_CLASS". A component's _ClassId gives its class id, the id its record.
// Built-in class names are the caller's static texts; user class names are
// copied. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/ui_geometry.h"

struct ui_gfx; // a graphics context of the graphics layer
struct ui_krn_queries;

// ---- Method tables ---------------------------------------------------------
using KrnCreateSubComponentFn = db_handle(db_handle owner, const char* name, db_handle class_key, uint16_t keyclass);
using KrnInitResourceFn = int(db_handle instance, db_handle resource);
using KrnClassInitFn = int(db_handle class_key, int32_t class_id);

struct ui_krn_class_methods {
    KrnCreateSubComponentFn* create_sub_component;
    KrnInitResourceFn* init_resource;
    KrnClassInitFn* class_init; // runs once, when the class is registered
};

// Copy: (source, new instance, new name); setup: (database parent,
// instance, name) once the instance is set up; create_instance: the same
// when its platform object is made.
using KrnCopyInstanceFn = int(db_handle source, db_handle instance, const char* name);
using KrnInitInstanceFn = int(db_handle parent, db_handle instance, const char* name);
using KrnCreatePlatformFn = int(db_handle parent, db_handle component, const char* name);

struct ui_krn_setup_methods {
    KrnCopyInstanceFn* copy_instance;
    KrnInitInstanceFn* init_instance;
    KrnCreatePlatformFn* create_platform;
};

using KrnInstFn = int(db_handle component);
using KrnActionFn = int(db_handle component, int32_t action);
using KrnPostCallbackFn = int(db_handle component, int32_t action, int32_t value);
using KrnAttrValueFn = int(db_handle component, int32_t attribute, const void* value, int32_t count);
using KrnAttrInquireFn = int(db_handle component, int32_t attribute, void* value, int32_t* count);
using KrnAttrFn = int(db_handle component, int32_t attribute);
using KrnOperationFn = int(db_handle component, int32_t operation, void* arguments);
using KrnRectFn = int(db_handle component, const ui_rect* rectangle);
using KrnPointFn = int(db_handle component, const ui_point* position);
using KrnSizeFn = int(db_handle component, const ui_size* size);
using KrnKeyFn = int(db_handle component, int32_t key_code);
using KrnTraverseFocusFn = int(db_handle component, db_handle origin, int32_t key_code);
using KrnAllowEventFn = int(db_handle component, void* native_event); // non-zero: deliver although input is blocked
using KrnMouseWheelFn = int(db_handle component, int32_t x, int32_t y, int32_t key_code, int32_t count);
using KrnGetSizeFn = int(db_handle component, ui_size* natural, ui_size* minimum);
using KrnAllowResizeFn = int(db_handle component, ui_size* size); // may change the size; 0 refuses
using KrnDockNotifyFn = int(db_handle component, int32_t argument, int32_t flag);
using KrnRedrawOverlappingFn = int(db_handle ancestor, db_handle component, const ui_rect* rectangle);
using KrnNurseryFn = int(db_handle component, void** nursery);
using KrnChildNurseryFn = int(db_handle component, db_handle child, void** nursery);
using KrnFlagsFn = int(db_handle component, int32_t flags);
using KrnChildFn = int(db_handle parent, db_handle child);
using KrnReadTrailFn = int(db_handle component, int32_t action, const char16_t* data);
using KrnDrawBackgroundFn = int(db_handle component, db_handle child, const ui_rect* area, const ui_rect* leave_out,
                                const ui_point* offset, ui_gfx* gfx);
using KrnDrawForegroundFn = int(db_handle component, ui_gfx* gfx, const ui_rect* area);
using KrnActionAttrsFn = int(db_handle component, int32_t action, int32_t* count, int32_t** attributes);

inline constexpr int KRN_INST_SLOT_COUNT = 48;

// The instance method table; a null slot is a class that does nothing there
// (each kernel wrapper gives its own answer for it).
struct ui_krn_inst_methods {
    KrnAttrValueFn* same_value;             // 0: a modify found the value unchanged
    KrnAttrValueFn* modify;                 // 1
    KrnAttrInquireFn* inquire;              // 2
    KrnOperationFn* do_operation;           // 3
    KrnActionFn* set_callback;              // 4: the action list changed
    KrnActionFn* pre_callback;              // 5
    KrnPostCallbackFn* post_callback;       // 6
    KrnActionFn* undo_callback;             // 7
    KrnInstFn* manage;                 // 8
    KrnInstFn* unmanage;               // 9
    KrnInstFn* destroy;                // 10: first step
    KrnInstFn* refresh_colors;         // 11
    KrnRectFn* resize;                      // 12
    KrnInstFn* set_focus;              // 13
    KrnInstFn* destroy_notify;         // 14
    KrnKeyFn* mnemonic;                     // 15
    KrnKeyFn* accelerator;                  // 16
    KrnTraverseFocusFn* traverse_focus;     // 17
    KrnAllowEventFn* allow_event;           // 18
    KrnAttrFn* modify_notify;               // 19
    KrnAttrFn* inquire_notify;              // 20
    KrnAttrValueFn* validate;               // 21
    KrnGetSizeFn* get_size;                 // 22
    KrnMouseWheelFn* mousewheel;            // 23
    KrnNurseryFn* get_nursery;              // 24
    KrnPointFn* reposition;                 // 25
    KrnChildFn* child_modified;             // 26
    KrnChildFn* child_resized;              // 27
    KrnChildFn* child_min_resized;          // 28
    KrnAllowResizeFn* allow_resize;         // 29
    KrnPointFn* child_reposition;           // 30
    KrnSizeFn* child_resize;                // 31
    KrnInstFn* action_notify;               // 32
    KrnInstFn* unrealize;              // 33
    KrnActionFn* write_trail_data;          // 34
    KrnReadTrailFn* read_trail_data;        // 35
    KrnDrawBackgroundFn* parent_draw_background; // 36
    KrnDrawForegroundFn* draw_foreground;   // 37
    KrnActionAttrsFn* get_action_attrs;     // 38
    KrnDockNotifyFn* dock_notify;           // 39
    KrnRedrawOverlappingFn* redraw_overlapping; // 40
    KrnInstFn* destroy_second;         // 41
    KrnInstFn* pre_reparent;           // 42
    KrnInstFn* post_reparent;          // 43
    KrnChildFn* parent_pre_reparent;        // 44: the old parent, before the child leaves
    KrnChildFn* parent_post_reparent;       // 45: the new parent, after the child joined
    // 46: where the child's views go, for hosts that give children views of
    // their own; the kernel asks it before get_nursery when set.
    KrnChildNurseryFn* get_child_nursery;
    // 47: refresh_colors with the refresh's flags, asked before
    // refresh_colors when set.
    KrnFlagsFn* refresh_colors_flags;
};
static_assert(sizeof(ui_krn_inst_methods) == KRN_INST_SLOT_COUNT * sizeof(void*));

// The callbacks of a user-defined class, which only the user-defined kind
// calls (their signatures are that kind's).
using KrnUserClassFn = void();
inline constexpr int KRN_USER_CLASS_CALLBACKS = 10;

// A kind's method filler: on entry the tables hold the superclass defaults.
// It answers 0, -1 on failure, or KRN_KIND_UNAVAILABLE when its kind is not
// in the program: the class keeps the superclass defaults and no instance of
// it can be made.
inline constexpr int KRN_KIND_UNAVAILABLE = 1;
using KrnGetMethodsFn = int(db_handle class_key, ui_krn_class_methods* class_methods,
                            ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);

// Rows of the table forms of the list functions.
struct ui_krn_op_item_attrs {
    int32_t operation;
    const int32_t* attributes;
    int32_t count;
};
struct ui_krn_attr_dependency {
    int32_t master;
    int32_t dependent;
    int32_t automatic;
};
struct ui_krn_private_attr {
    int32_t id; // UI_ATTR_LIST_END ends a table
    const char* name;
};

// ---- Start and registration -------------------------------------------------
// Makes the kernel's keys under the UI root, the attribute registry, the
// font, colour and image keys, the resource manager's roots, the device
// hash, and registers the built-in classes. 0, or -1 at the first failure.
[[nodiscard]] int _ui_krn_initialize(db_handle root);
// The kernel's data keys under parent ("UI_KERNEL"): UI_FONT with a value per
// font role and UI_FONT_FONTS; UI_COLOR with the current colours and the
// schemes; UI_IMAGE with the image name hash. Each -1 on failure.
int _ui_krn_init_font_db(db_handle parent);
int _ui_krn_init_color_db(db_handle parent);
int _ui_krn_init_image_db(db_handle parent);
// Writes the kernel's own slots of the table the layers below call
// (_ui_krn_initialize installs it), leaving the others alone.
void _ui_krn_fill_queries(ui_krn_queries* queries);
// Registers class `id` (which must equal the class count, below 127) under
// parent; get_methods may be null (a class with neither methods nor generic
// attributes). 0, or -1 after a report.
[[nodiscard]] int _ui_krn_add_class(db_handle parent, const char* name, int32_t id, KrnGetMethodsFn* get_methods);
// Destroys every dialog (the resource manager's result) and empties the
// class database.
int _ui_krn_uninitialize();
// The "UI_CLASS" key, DB_HANDLE_ERROR before the kernel starts.
[[nodiscard]] db_handle _ui_krn_class_root();
// Marks the class name as owned by the class record (freed when the record
// is reused); user-defined classes keep a copy of their name.
void _ui_krn_own_class_name(int32_t class_id);

// ---- Lists of a class (key: a key holding _ClassId) -------------------------
int krn_add_appl_attrs(db_handle key, const int32_t* attributes, int32_t count);
int _ui_krn_add_class_ops(db_handle key, const int32_t* operations, int32_t count);
int _ui_krn_add_op_item_attrs(db_handle key, const ui_krn_op_item_attrs* rows, int32_t count);
int _ui_krn_add_op_item_attr(db_handle key, int32_t operation, const int32_t* attributes, int32_t count);
int _ui_krn_add_attr_dependency(db_handle key, int32_t master, int32_t dependent, int32_t automatic);
int _ui_krn_add_attr_dependencies(db_handle key, const ui_krn_attr_dependency* rows, int32_t count);
int _ui_krn_register_component_attrs(db_handle key, const ui_krn_private_attr* rows);
int _ui_krn_register_component_attr(db_handle key, int32_t attribute, const char* name);

// ---- Lookups and predicates ---------------------------------------------------
[[nodiscard]] int32_t krn_get_class_id(db_handle key);
[[nodiscard]] int32_t _ui_krn_get_class_id_flag(db_handle key, int32_t* flag);
// An argument below the class count is an id; anything else a class name
// (searched from the last class). -1 when not found.
[[nodiscard]] int32_t _ui_krn_class_id(intptr_t id_or_name);
[[nodiscard]] int32_t _ui_krn_class_id_from_name(const char* name);
// The name of a class id; any other value comes back unchanged.
[[nodiscard]] const char* _ui_krn_class_name(intptr_t id_or_name);
[[nodiscard]] const char* _ui_krn_class_name_of_id(int32_t class_id);
[[nodiscard]] const char* krn_get_type_name(db_handle key);
[[nodiscard]] int32_t _ui_krn_get_num_classes();
[[nodiscard]] db_handle krn_get_class_key_by_id(int32_t class_id);
[[nodiscard]] db_handle _ui_krn_get_class_key_by_name(const char* name);
[[nodiscard]] db_handle _ui_krn_get_class_key(db_handle key);
[[nodiscard]] db_handle _ui_krn_first_class(const char** name);
[[nodiscard]] db_handle _ui_krn_next_class(db_handle class_key, const char** name);
[[nodiscard]] int _ui_krn_class_id_has_attr(int32_t class_id, int32_t attribute);
[[nodiscard]] int _ui_krn_class_name_has_attr(const char* name, int32_t attribute);
[[nodiscard]] int krn_has_attr(db_handle key, int32_t attribute);
[[nodiscard]] int _ui_krn_has_component_flags(db_handle key);
[[nodiscard]] int32_t krn_num_attrs(db_handle key);
[[nodiscard]] db_handle krn_comp_attr_by_index(db_handle key, int32_t index, int32_t* attribute);
// The class's instance method table (the class database's own, not a
// copy), null for an unknown class.
[[nodiscard]] ui_krn_inst_methods* _ui_krn_get_inst_methods(db_handle key);
// The same, reporting a component without one under the caller's name.
[[nodiscard]] ui_krn_inst_methods* krn_reported_inst_methods(const char* caller, db_handle component);
[[nodiscard]] KrnUserClassFn** _ui_krn_get_user_class_methods(int32_t class_id);
// The operation count and the class's sorted set (not copied); -1.
[[nodiscard]] int32_t _ui_krn_get_class_ops(db_handle key, const int32_t** operations);
[[nodiscard]] int _ui_krn_op_is_supported(db_handle key, int32_t operation);
[[nodiscard]] int _ui_krn_op_accepts_attr(db_handle key, int32_t operation, int32_t attribute);
// The text attribute a message-id attribute stands for (455 Label, 456
// HelpText, 457 Labels, 458 ItemHelpText); any other id itself.
[[nodiscard]] int32_t krn_text_attribute_of(int32_t attribute);
// The message-id attributes count as their text attributes.
[[nodiscard]] int krn_appl_attr_is_valid(db_handle key, int32_t attribute);
[[nodiscard]] int32_t _ui_krn_get_appl_attrs(db_handle key, const int32_t** attributes);
[[nodiscard]] int32_t _ui_krn_get_attr_dependents(db_handle key, int32_t master, const int32_t** dependents);
// The auto flag of a dependent of master; -1 when it is none.
[[nodiscard]] int32_t _ui_krn_get_attr_dependent_flag(db_handle key, int32_t master, int32_t dependent);
// The action count and a new growable int32 copy (xar_free) of the action
// list; -1 and null for a bad id.
[[nodiscard]] int32_t _ui_krn_get_class_actions(int32_t class_id, int32_t** actions);
[[nodiscard]] int _ui_krn_child_allowed(int32_t class_id, int32_t child_class_id);
[[nodiscard]] int _ui_krn_is_container_class(db_handle key);
[[nodiscard]] int _ui_krn_is_private_class(db_handle key);
[[nodiscard]] int _ui_krn_is_dialog_name(const char* name);
[[nodiscard]] uint16_t krn_get_inst_keyclass(db_handle key);
[[nodiscard]] uint16_t krn_get_res_keyclass(db_handle key);
// The name a class gives its private id: *named 1 when the key's class named
// private ids (the result then the name or null), else 0.
[[nodiscard]] const char* _ui_krn_class_private_attr_name(db_handle key, int32_t attribute, int* named);
