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
// Frees every entry's arrays and the list.
void rtl_module_list_free(btk_entry_array* list);
