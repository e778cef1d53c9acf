// The compiled-file version over the one the database was started with.
#include "ui/database/db_compiled.h"
#include "ui/database/internal/db_store.h"

int db_get_compiled_file_version()
{
    return db_compiled_version();
}

int db_set_compiled_file_version(int version)
{
    return db_set_compiled_version(version);
}
