// What the resource libraries read of the search-path table. Main thread.
#pragma once

#include <cstdint>

// The library indices of path index, in the order of its directories
// (null and 0 for an index that names no path).
[[nodiscard]] const int32_t* res_search_path_libraries(int32_t index, int32_t* count);
// 1 once the search-path table exists.
[[nodiscard]] int res_search_paths_exist();
