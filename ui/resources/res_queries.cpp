// The table of resource queries with its defaults.
#include "ui/resources/res_queries.h"

#include "ui/kernel/ui_query_table.h"

namespace {

// Each wrapper in this table-driven forwarder calls straight through its slot in s_queries without
// a null test, so every slot has to hold a function at all times. That is why s_queries starts as
// a copy of these defaults and is replaced only through _ui_res_set_queries.
const ui_res_queries s_defaults = {
    .size = sizeof(ui_res_queries),
    .trans_load_file = ui_query_answer<ResLoadFileFn, -1>::call,
    .trans_translate = ui_query_answer<ResTranslateFn, 0>::call,
    .trans_tag_help_text = ui_query_answer<ResTagHelpFn, -1>::call,
};

ui_res_queries s_queries = s_defaults;

} // namespace

void _ui_res_set_queries(const ui_res_queries* table)
{
    // The defaults go in beside the new table, so slots the caller leaves null or whose record is
    // too short to hold still end up callable.
    ui_query_table_install_sized(s_queries, s_defaults, table);
}

int _ui_trans_load_file(const char* name)
{
    return s_queries.trans_load_file(name);
}

int _ui_trans_translate_resource_string(const char* key_name, int32_t attribute, db_handle element, int32_t index,
                                        char16_t** text)
{
    return s_queries.trans_translate(key_name, attribute, element, index, text);
}

int _ui_trans_tag_help_text(db_handle key, const char16_t* label)
{
    return s_queries.trans_tag_help_text(key, label);
}
