// What the resource fuzz targets start with: the UI database, the kernel
// over it, and a search path whose system folder holds one included layout
// file, common.res, with the given text. The caller installs its component
// classes first.
#pragma once

#include "fuzz/fuzz_target.h"

#include "coretools/paths/qor_search_paths.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/kernel/krn_class.h"
#include "ui/resources/res_search.h"
#include "zarevud/rtlcore/memmgr.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

// Starts the database and the kernel and makes the search path; a target
// may put files of its own into the folder's "system/text/resource".
inline void zv_fuzz_start_resources(const char* common_text)
{
    ZV_FUZZ_CHECK(db_init(29) == 1);
    const db_handle root = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
    ZV_FUZZ_CHECK(root != DB_HANDLE_ERROR && _ui_krn_initialize(root) == 0);

    const std::string system = zv_fuzz_folder() + "/system";
    const std::string resources = system + "/text/resource";
    for (const std::string& folder : {system, system + "/text", resources})
        mkdir(folder.c_str(), 0755);
    zv_fuzz_write_file(resources + "/common.res", reinterpret_cast<const uint8_t*>(common_text),
                       std::strlen(common_text));
    char16_t* wide = strtows_dup(system.c_str());
    ZV_FUZZ_CHECK(wide != nullptr);
    qor_search_component_set(u"SYSTEM_DIRECTORY", wide);
    freemem(wide);
    _ui_search_path_init();
}
