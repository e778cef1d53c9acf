// The graphics layer's keys under the kernel's key, found by path and kept:
// a kept handle is used while it still names its key (the database of an
// earlier start is gone otherwise), so lookups cost a name comparison
// rather than a path walk. Main thread only.
#pragma once

#include "ui/database/db_handle.h"

// The key at path whose own name is name; *kept is the caller's cache.
[[nodiscard]] db_handle gfx_kept_key(db_handle* kept, const char* path, const char* name);
