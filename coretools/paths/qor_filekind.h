// The file-kind test: whether a part file is in fact another vendor's part
// (object type 872), from the location's properties when it can tell, else
// from the file's first eight bytes; answers are remembered in the file
// object and per path in a process-wide cache (guarded by its lock), so a
// file is read at most once per process. Also the late-bound hooks for
// internal names that searches use (unbound in this system: each wrapper
// then gives its unbound value) and the empty style hook slots.
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"

inline constexpr int32_t QOR_FOREIGN_PART_TYPE = 872;
inline constexpr int32_t QOR_FOREIGN_AUTHOR = 8; // "UG"

// ---- The test ------------------------------------------------------------------------
// 1 foreign part file, 0 not (or undecided). *known (may be null) is 1 when
// the answer came from the location or the file, 0 from the cache or an
// unopenable file, -1 when an earlier rule decided.
int32_t is_ug_file(dka* object, int32_t* known);
int32_t dka_is_ug_file(dka* object);
// On a new file object of the path (0 when none can be made).
int32_t qor_path_is_ug_file(const char16_t* path);
int32_t qor_path_ug_signature(const char16_t* path);
// 1 when the first 8 bytes carry a foreign signature; *opened (may be null)
// is 1 when the file could be opened.
int32_t dka_ug_signature(dka* object, int32_t* opened);
// 1 for a foreign model type or a foreign part file.
int32_t dka_is_model_or_ug(dka* object);

// ---- The cache ------------------------------------------------------------------------
struct FileTypeCache;
[[nodiscard]] FileTypeCache* file_type_cache_new();
// The stored text ("UG" or "NOT UG") or null.
[[nodiscard]] const char* file_type_cache_find(FileTypeCache* cache, const char* path);
// 1 added, 0 present already or no memory.
int32_t file_type_cache_add(FileTypeCache* cache, const char* path, const char* text);

// ---- Internal-name hooks (looked up by name once) ----------------------------------------
// Non-zero when an internal name was made into result; 0 when unbound.
int32_t dkainame_get_internal_name_dka(dka* object, dka* result);
// 0 with *result the real file object; 1 when unbound.
int32_t dkainame_get_real_dka(dka* object, dka** result);
// Non-zero for an internal name (the lookup is retried while unbound).
int32_t qor_is_orvo_internal_name(const char16_t* name);
int32_t qor_should_use_orvo_internal_name(const char16_t* path, int32_t flag);
int32_t qor_get_real_name_components_from_iname(const char16_t* name, char16_t* directory, char16_t* full_name,
                                                char16_t* base, char16_t* extension);
int32_t qor_get_real_name_from_iname_w_case(const char16_t* name, char16_t* result, int32_t size, int32_t flag,
                                            int32_t keep_case);

// 1 for null, empty, or "default" (any case) followed by the end, '/' or '\\'.
[[nodiscard]] int32_t qor_is_default_location(const char16_t* text);
// The message handle the container files use for foreign model files.
[[nodiscard]] uint32_t qor_foreign_model_msg();

// ---- Empty style hook slots ---------------------------------------------------------------
using QorDkaTransformFn = int32_t(dka* from, dka* to);
using QorDkaReleaseFn = int32_t(dka* object);
inline constexpr int32_t QOR_HOOK_EMPTY = 13;
[[nodiscard]] int32_t qor_style_hook_flag(); // always 0
// 13 while no function fills the slot.
int32_t qor_style_hook_transform(dka* from, dka* to);
int32_t qor_style_hook_release(dka* object);
