// The table of style-manager queries with its defaults.
#include "ui/style/style_queries.h"

#include "ui/kernel/ui_query_table.h"

namespace {

// Routes the style questions through s_queries, one table of function pointers, which holds these
// defaults until _ui_style_set_queries installs a filler's table over them.
const ui_style_queries s_defaults = {
    .size = sizeof(ui_style_queries),
    .update_component_style_id = ui_query_answer<StyleUpdateFn, -1>::call,
    .update_component_part_id = ui_query_answer<StyleUpdateFn, -1>::call,
    .style_init = ui_query_default<-1>{},
};

// A copy rather than an empty table, because the forwarding functions below call their slot
// without a null check.
ui_style_queries s_queries = s_defaults;

} // namespace

void _ui_style_set_queries(const ui_style_queries* table)
{
    ui_query_table_install_sized(s_queries, s_defaults, table);
}

int _ui_style_update_component_style_id(db_handle component)
{
    return s_queries.update_component_style_id(component);
}

int _ui_style_update_component_part_id(db_handle component)
{
    return s_queries.update_component_part_id(component);
}

// ---- The kernel's slots ----

int _ui_krn_style_init(int32_t look_and_feel)
{
    return s_queries.style_init(look_and_feel);
}
