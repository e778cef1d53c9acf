// Shared between the library context, the module registry, the module exit
// list and the per-thread data.
#pragma once

#include <cstdint>

#include "zarevud/rtlcore/btk_pairs.h"

struct btkDlmTables;

// Destroys every record still registered and frees the registry's pages.
void rtl_dlm_free_tables(btkDlmTables* tables);

// Module list (sorted by base). find: true with the entry's index, else
// false with the index where it belongs.
[[nodiscard]] bool rtl_module_list_find(const btk_entry_array* list, uint64_t base, int32_t* index);
// Finds or inserts the entry of base; false when the list cannot grow.
[[nodiscard]] bool rtl_module_list_add(btk_entry_array* list, uint64_t base, int32_t* index, bool* added);
// Removes the entry at index, freeing its arrays without running anything.
void rtl_module_list_remove(btk_entry_array* list, int32_t index);
// Under this module's slot lock, finds or makes the module-list entry of base
// and lets add fill it (false: out of memory). Returns 1 when the entry is
// new (it then holds a runtime reference until the module detaches), 0 when
// it was there, -1 on failure (a new entry is taken out again).
using RtlModuleAddFn = bool (*)(btk_module_entry* entry, void* context);
[[nodiscard]] int32_t rtl_module_register(uint64_t base, RtlModuleAddFn add, void* context);
// Frees every entry's arrays and the list.
void rtl_module_list_free(btk_entry_array* list);
