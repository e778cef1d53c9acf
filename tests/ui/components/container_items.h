// The items of a container as the component tests compare them: the
// names of its children less its own private parts (copies of tools made
// into it are items).
#pragma once

#include <string>
#include <vector>

#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_instances.h"

inline std::vector<std::string> container_items(db_handle container)
{
    std::vector<std::string> names;
    for (db_handle child = db_first_subkey(container); child != DB_HANDLE_ERROR;
         child = db_next_subkey(container, child)) {
        if (_ui_krn_is_sub_component(child) != 1 || _ui_krn_get_sub_comp_copy(child) != DB_HANDLE_ERROR)
            names.emplace_back(db_key_name(child));
    }
    return names;
}
