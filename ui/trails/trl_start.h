// The trails' part of the commands table: the commands layer's start hands
// its table here before installing it, and the trail modules put their
// functions into the slots they answer.
#pragma once

#include "ui/database/queries/cmd_queries.h"

void _ui_trails_fill_queries(ui_cmd_queries* table);
