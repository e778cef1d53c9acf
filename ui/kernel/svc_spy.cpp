// The ui_spy_services table with its defaults.
#include "ui/kernel/svc_spy.h"

#include "ui/database/queries/ui_query_table.h"

namespace {

// Keeps the one-slot table through which the kernel opens the inspection tool; the wrapper calls
// whatever the slot holds, at first a default that answers -1.
const ui_spy_services s_spy_defaults = {
    .size = sizeof(ui_spy_services),
    .open = ui_query_default<-1>{},
};

ui_spy_services s_spy = s_spy_defaults;

} // namespace

void _ui_krn_set_spy_services(const ui_spy_services* table)
{
    ui_query_table_install_sized(s_spy, s_spy_defaults, table);
}

int _ui_krn_spy_services_slot_is_default(size_t at)
{
    return ui_query_table_slot_is_default(s_spy, s_spy_defaults, at);
}

int _ui_krn_spy_open(int text_finder_only)
{
    return s_spy.open(text_finder_only);
}
