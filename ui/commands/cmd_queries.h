// What the UI database asks of the command manager: moving a component
// tree's commands to another palette. The command manager fills the table
// at its start; until then, and for every slot it leaves empty, the default
// answers its contract's failure (-1). Main thread only.
#pragma once

#include <cstddef>

#include "ui/database/db_handle.h"

using CmdMovePaletteFn = int(db_handle component, void* palette);

struct ui_cmd_queries {
    size_t size;                                 // sizeof the filler's record
    CmdMovePaletteFn* move_component_to_palette; // 0 / -1
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _uicmd_set_queries(const ui_cmd_queries* table);

int _uicmd_move_component_to_palette(db_handle component, void* palette);
