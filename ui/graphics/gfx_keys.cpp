// Keys of the graphics layer found by path and kept.
#include "ui/graphics/internal/gfx_keys.h"

#include <cstring>

#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"

db_handle gfx_kept_key(db_handle* kept, const char* path, const char* name)
{
    if (db_is_key_handle(*kept)) {
        const char* current = db_key_name(*kept);
        if (current != nullptr && std::strcmp(current, name) == 0)
            return *kept;
    }
    *kept = db_key_by_name(path);
    return *kept;
}
