// Name components of the file object: getters and setters of single
// components, the object type kept consistent with the extension, versions
// and iterations, the instance form instance<generic>, directory
// derivations and comparison. A public setter clears the case-as-found and
// file-kind flags and drops attached data slots (they describe the old
// name) after the kind releases its per-object data.
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"

// ---- Getters (11 invalid; 1 when the text does not fit) -----------------------------
// The base name: a file's name, a directory's last path element.
int32_t dka_get_name(const dka* object, char16_t* out);
// 11 for an extension longer than 4 and than its type's own (not for type -6).
int32_t dka_get_ext(const dka* object, char16_t* out);
int32_t dka_get_host(dka* object, char16_t* out); // 32 characters
int32_t dka_get_device(dka* object, char16_t* out); // 32 characters
// The path up to its last '/', dots collapsed, separators as single '\';
// named prefixes unchanged.
int32_t dka_get_dir(dka* object, char16_t* out);
// The iteration; 2 when there is none.
int32_t dka_get_string_wversion(const dka* object, char16_t* out);
[[nodiscard]] int32_t dka_has_component(const dka* object, int32_t component);
[[nodiscard]] int32_t dka_has_name(const dka* object);
[[nodiscard]] int32_t dka_has_ext(const dka* object);
[[nodiscard]] int32_t dka_get_component_length(const dka* object, int32_t component);
// Length difference first, then the first differing characters (length -1: the text's own).
[[nodiscard]] int32_t dka_compare_component(const dka* object, int32_t component, const char16_t* text, int32_t length);
[[nodiscard]] int32_t dka_compare_component_nocase(const dka* object, int32_t component, const char16_t* text,
                                                   int32_t length);

// ---- Setters (9 bad argument or too long, 11 invalid) ----------------------------------
int32_t dka_put_component(dka* object, int32_t component, const char16_t* text, int32_t length);
int32_t dka_put_name(dka* object, const char16_t* text);
// Replaces the extension (null: empty) and derives the type from it.
int32_t dka_put_ext(dka* object, const char16_t* text);
// Normalises and stores the path (see the file system's rules).
int32_t dka_put_path(dka* object, const char16_t* text);
int32_t dka_put_version(dka* object, int16_t version);
// Sets the iteration (null or empty: none) and clears the numeric version.
int32_t dka_put_version_str(dka* object, const char16_t* text);

// ---- Object type ------------------------------------------------------------------------
// Sets the type with its extension (lower case); -5 makes a directory.
int32_t dka_put_obj_type(dka* object, int32_t type);
// Sets the type keeping the extension; two different extensions: "extension mismatch", 1.
int32_t dka_put_obj_type_keep_ext(dka* object, int32_t type);
// The type from the extension (-6 without one or unknown).
int32_t dka_derive_obj_type(dka* object, int32_t name_length, int32_t flag);

// ---- Instance form -------------------------------------------------------------------------
// Makes the name instance<name>; a second call must give the same instance (else 17).
int32_t dka_make_instance(dka* object, const char16_t* instance);
// Generic and instance parts into 260-character buffers; 9 for null outputs.
int32_t dka_split_instance(const dka* object, char16_t* generic, char16_t* instance);
// Back to the generic name; 1 when an instance was removed. The instance
// goes into buffer (260 bytes) when given.
int32_t dka_remove_inst(dka* object, char* buffer, int32_t clean);
int32_t dka_lower_name(dka* object);

// ---- Directory derivations ------------------------------------------------------------------
[[nodiscard]] dka* dka_new_dir_part(const dka* object);
// The directory above: 14 when there is none (a root), 0 otherwise.
int32_t dka_get_parent_dir(dka* source, dka* target);
[[nodiscard]] dka* dka_new_parent_dir(dka* source);

// ---- Comparison ------------------------------------------------------------------------------
[[nodiscard]] int dka_wcscmp_callback(const void* first, const void* second);
// Kinds by number, then the stored texts (exact with the case flag on a
// case-sensitive location, else ignoring case), then versions.
[[nodiscard]] int32_t dka_compare_low(dka* a, dka* b, int32_t case_flag);
[[nodiscard]] int32_t dka_compare(dka* a, dka* b);
[[nodiscard]] int32_t dka_compare_nocase(dka* a, dka* b);
[[nodiscard]] int32_t dka_same_location(dka* a, dka* b);

// ---- More component operations ---------------------------------------------------------------
// Narrow getters into 260 bytes (through dka_wstrtos).
int32_t dka_get_name_str(const dka* object, char* out);
int32_t dka_get_ext_str(const dka* object, char* out);
int32_t dka_get_host_str(dka* object, char* out);
int32_t dka_get_device_str(dka* object, char* out);
int32_t dka_get_dir_str(dka* object, char* out);
// First and last character of a component into *out: 0, 2 absent, 11 invalid.
int32_t dka_get_first_char(const dka* object, int32_t component, char16_t* out);
int32_t dka_get_last_char(const dka* object, int32_t component, char16_t* out);
// 1 when text occurs inside the component.
[[nodiscard]] int32_t dka_component_contains(const dka* object, const char16_t* text, int32_t component);
// 1 when other's component starts with this one's, or either is empty.
[[nodiscard]] int32_t dka_component_starts_like(const dka* object, const dka* other, int32_t component);
// The last separator-delimited element (a final separator ignored); 1 when not empty.
int32_t dka_find_last_element(const dka* object, int32_t component, char16_t separator, int32_t* start,
                              int32_t* end);
[[nodiscard]] int32_t dka_compare_components(const dka* object, const dka* other, int32_t component);
[[nodiscard]] int32_t dka_compare_components_nocase(const dka* object, const dka* other, int32_t component);
// Appends at the component's end; 1 when it does not fit.
int32_t dka_append_to_component(dka* object, int32_t component, const char16_t* text);
int32_t dka_append_char_to_component(dka* object, int32_t component, char16_t character);
int32_t dka_put_name_str(dka* object, const char* text);
int32_t dka_put_ext_str(dka* object, const char* text);
int32_t dka_copy_component(const dka* source, dka* target, int32_t component);
// 1 when the extension's type has instance names and the name the form:
// name and extension are lower-cased, the flag set, the type derived.
int32_t dka_detect_instance(dka* object);
// Re-derives an undetermined (-4) type; a forced type other than -4 wins;
// folder mode 1 (or -1 and the kind's answer) makes a directory.
int32_t dka_redrive_obj_type(dka* object, int32_t folder_mode, int32_t forced_type);
