// This module implements the data-management path test over the location
// kinds' scheme classification.
#include "coretools/files/dka_dm_path.h"

#include "coretools/files/dka_loc.h"

int32_t dka_is_dm_path(dka* object)
{
    // Every scheme counts: no group is excluded.
    return dka_loc_scheme_test(object, 0, 0, 0, 0) ? 1 : 0;
}
