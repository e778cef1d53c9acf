// Shared private declarations of the search-keyword modules.
#pragma once

#include <cstdint>

struct QorSearchComponent;

// Room for one keyword name read from a list (longer names find nothing).
inline constexpr int32_t QOR_SEARCH_KEYWORD_ROOM = 64;

// The next keyword of a wide comma-separated list into out
// (QOR_SEARCH_KEYWORD_ROOM); 0 at the end.
int32_t qor_search_next_keyword(const char16_t** cursor, char16_t* out);
// The process's current directory as a full directory name (260); 0 and an
// empty text when it cannot be read.
int32_t qor_current_dir_full_name(char16_t* out);
// 1 for a host, drive or rooted path text.
[[nodiscard]] int32_t qor_search_is_qualified(const char16_t* path);
// The next keyword of the list that names a component (a current-directory
// one refreshed), its name in keyword; null at the end.
QorSearchComponent* qor_search_next_component(const char16_t** cursor, char16_t* keyword);
