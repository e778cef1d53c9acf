// The generic level of all component classes: the default attributes of
// every class key and instance, the application attributes every class
// has, attributes computed rather than stored, the common steps of
// modifying an attribute (value forms, hooks, images and cursors, command
// registration, fonts and styles, the drag-and-drop state, passing the
// change to private sub-components), and resource nodes of generic
// classes. Component kinds call these from their own inquire and modify
// methods. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/ui_attr.h"

inline constexpr int32_t MAX_APPL_ATTRS = 256;  // application attributes per table
inline constexpr int32_t UI_CLASS_ID_PHOLDER = 18;

// Hooks of the generic modify (each may be null; -1 is failure).
using GenValueHookFn = int(db_handle component, int32_t attribute, const void* data, int32_t count);
using GenAttrHookFn = int(db_handle component, int32_t attribute);

// ---- Default attributes -------------------------------------------------------------
int _ui_genclass_add_class_attrs(db_handle class_key);
int _ui_genclass_add_instance_attrs(db_handle instance);
// The generic application attributes: the first table's values added to
// the class key where missing, all three tables' ids registered.
int _ui_genclass_add_appl_attrs(db_handle class_key);
// Registers the ids of list (up to UI_ATTR_END) as application attributes
// of the class, adding each missing value first when add_values is set.
// -1 past MAX_APPL_ATTRS ids (the first ones registered) or for an id
// without a database value type.
int _ui_create_genclass_appl_class(db_handle class_key, const ui_attr_default* list, int add_values);
// The HelpTextColumns default: the hidden setting when positive, else the
// attribute's global default when positive, else 0; computed on the first
// call and kept for the process.
[[nodiscard]] int32_t _ui_genclass_help_text_columns();
// The same default read afresh from the setting and the global default,
// not kept.
[[nodiscard]] int32_t _ui_genclass_read_help_text_columns();

// ---- Resource nodes and destruction -------------------------------------------------
// A new node named name under parent copied from the class key, with the
// source component's values when given; DB_HANDLE_ERROR after a report.
[[nodiscard]] db_handle _ui_create_genclass_resource(db_handle class_key, db_handle parent, const char* name,
                                                     db_handle source);
int _ui_genclass_destroy(db_handle component);

// ---- Inquire and modify ---------------------------------------------------------------
// The value into *out (texts and arrays as new copies, freed with
// _ui_attr_free), an array's element count into *count. 0 or -1.
int _ui_genclass_inquire(db_handle component, int32_t attribute, void* out, int32_t* count);
// Who passes a change on to the private sub-components: the generic
// modify, before the post-modify hook, or the kind itself, which does it
// (through _ui_krn_modify_sub_component) after its own post-modify steps.
enum class GenSubComponents { Pass, LeftToKind };
// data as _ui_attr_modify takes it. 0 or -1.
int _ui_genclass_modify(db_handle component, int32_t attribute, const void* data, int32_t count,
                        GenValueHookFn* validate, GenValueHookFn* pre_modify, GenAttrHookFn* post_modify,
                        GenAttrHookFn* dependent_modify, GenSubComponents sub_components = GenSubComponents::Pass);
int _ui_genclass_modify_notify(db_handle component, int32_t attribute, GenAttrHookFn* dependent_modify);
// For Visible and Mapped: manages the sub-tree and tells the parent when
// the other flag is off; -1 for other ids.
int _ui_visible_post_modify(db_handle component, int32_t attribute);
[[nodiscard]] int _ui_label_is_shown(db_handle component);

// ---- Names and images -------------------------------------------------------------------
// The sorted, distinct indices in the component's text array of the given
// names (absent names skipped) as a growable int array in *indices; its
// size. count < 1 gives 0 and null.
int _ui_indices_from_names(db_handle component, int32_t attribute, int32_t count, const char* const* names,
                           int32_t** indices);
// A new array (getmem) of count new wide texts: each label copied, a null
// label replaced by the Names entry at its position ("" past the names).
// Freed with _ui_labels_free. Null after a report.
[[nodiscard]] char16_t** _ui_labels_from_names(db_handle component, const char16_t* const* labels, int32_t count);
void _ui_labels_free(char16_t** labels, int32_t count);
int _ui_replace_image(db_handle component, int32_t attribute, const char* name, int cursor);
int _ui_replace_images(db_handle component, int32_t attribute, int32_t count, const char* const* names);
