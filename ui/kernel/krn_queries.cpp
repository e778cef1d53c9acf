// The table of kernel queries with its defaults.
#include "ui/kernel/krn_queries.h"

#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

// Routes questions about components through one table of function pointers. s_queries starts as a
// copy of s_defaults, _ui_krn_set_queries fills it slot by slot, and the wrappers at the end call
// straight through it. They make no null check because a slot is never null: take_slot puts the
// default wherever the given table has nothing.
char s_attr_label[16];

const char* default_attr_name(db_handle, int32_t attribute)
{
    // The longest value, "(-2147483648)", takes 13 characters and the terminator, so 16 bytes hold
    // any int32_t.
    btk_snprintf(s_attr_label, sizeof s_attr_label, "(%d)", attribute);
    return s_attr_label;
}

db_handle default_no_component(db_handle)
{
    return DB_HANDLE_ERROR;
}

const char* default_no_name(db_handle)
{
    return nullptr;
}

int default_false(db_handle)
{
    return 0;
}

const ui_krn_queries s_defaults = {
    .attr_name = default_attr_name,
    .get_owner = default_no_component,
    .get_device = default_no_component,
    .get_name = default_no_name,
    .is_sub_component = default_false,
};

ui_krn_queries s_queries = s_defaults;

template <typename Fn>
void take_slot(Fn*& slot, Fn* given, Fn* fallback)
{
    slot = given != nullptr ? given : fallback;
}

} // namespace

void _ui_krn_set_queries(const ui_krn_queries* table)
{
    if (table == nullptr) {
        s_queries = s_defaults;
        return;
    }
    // A null slot goes back to the default, not to what an earlier table had installed there.
    take_slot(s_queries.attr_name, table->attr_name, s_defaults.attr_name);
    take_slot(s_queries.get_owner, table->get_owner, s_defaults.get_owner);
    take_slot(s_queries.get_device, table->get_device, s_defaults.get_device);
    take_slot(s_queries.get_name, table->get_name, s_defaults.get_name);
    take_slot(s_queries.is_sub_component, table->is_sub_component, s_defaults.is_sub_component);
}

const char* _ui_krn_attr_name(db_handle component, int32_t attribute)
{
    return s_queries.attr_name(component, attribute);
}

db_handle _ui_krn_get_owner(db_handle component)
{
    return s_queries.get_owner(component);
}

db_handle _ui_krn_get_device(db_handle component)
{
    return s_queries.get_device(component);
}

const char* _ui_krn_get_name(db_handle component)
{
    return s_queries.get_name(component);
}

int _ui_krn_is_sub_component(db_handle component)
{
    return s_queries.is_sub_component(component);
}
