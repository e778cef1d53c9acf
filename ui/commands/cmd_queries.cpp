// The table of command-manager queries with its defaults.
#include "ui/commands/cmd_queries.h"

#include "ui/kernel/ui_query_table.h"

namespace {

const ui_cmd_queries s_defaults = {
    .size = sizeof(ui_cmd_queries),
    .move_component_to_palette = ui_query_answer<CmdMovePaletteFn, -1>::call,
};

ui_cmd_queries s_queries = s_defaults;

} // namespace

void _uicmd_set_queries(const ui_cmd_queries* table)
{
    ui_query_table_install_sized(s_queries, s_defaults, table);
}

int _uicmd_move_component_to_palette(db_handle component, void* palette)
{
    return s_queries.move_component_to_palette(component, palette);
}
