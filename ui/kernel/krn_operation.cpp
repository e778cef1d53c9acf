// Running operations: the id check, the public road with its trace, ghost
// record and set mirror, the class road, class-level operations and
// operation lists.
#include "ui/kernel/krn_operation.h"

#include <algorithm>
#include <iterator>

#include "coretools/services/ct_diag.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_class_db.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_comp_set.h"
#include "ui/kernel/krn_support.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Ascending, for a binary search.
constexpr int32_t s_mirrored[] = {
    2001, 2006, 2046, 2047, 2048, 2049, 2051, 2090, 2094, 2096, 2114, 2121, 2126, 2127, 2130, 2131, 2132,
    2133, 2134, 2135, 2136, 2145, 2149, 2159, 2160, 2163, 2166, 2173, 2176, 2177, 2180, 2186, 2189, 2199,
    2200, 2201, 2204, 2205, 2215, 2225, 2226, 2227, 2228, 2229, 2230, 2231, 2234, 2237, 2253, 2254, 2258,
    2300, 2302, 2303, 2304, 2305, 2306,
};
static_assert(std::is_sorted(std::begin(s_mirrored), std::end(s_mirrored)));

// The introspection operations that also run on a class, ascending.
constexpr int32_t s_class_operations[] = {
    2181, 2354, 2355, 2356, 2357, 2358, 2359, 2360, 2361, 2362, 2363, 2364,
    2366, 2367, 2370, 2371, 2372, 2373, 2380, 2391, 2392, 2393, 2394, 2395,
};
static_assert(std::is_sorted(std::begin(s_class_operations), std::end(s_class_operations)));

// The ghost session's event for an operation that ran.
constexpr int32_t GHOST_OPERATION = 10;

void* slots(const ui_attr_slot* arguments)
{
    return const_cast<ui_attr_slot*>(arguments);
}

// Stands for the arguments of a caller that passes none: every value 0,
// every list empty.
const ui_attr_slot* or_none(const ui_attr_slot* arguments)
{
    static const ui_attr_slot s_none[2 * KRN_OPERATION_CODES] = {};
    return arguments != nullptr ? arguments : s_none;
}

} // namespace

int _ui_krn_check_operation(const char* caller, db_handle component, int32_t operation)
{
    if (operation >= KRN_FIRST_OPERATION && operation <= KRN_LAST_OPERATION)
        return 1;
    if (db_is_key_handle(component)) {
        const char* path = _ui_msg_component_path(component);
        uimsg_error(UIMSG_APPLICATION, "%s: Found unknown operation: (%d), accessing component: %s", caller, operation,
                    path);
        (void)dbg_err_crash(caller, "Found unknown operation: (%d), accessing component: %s", operation, path);
    } else {
        uimsg_error(UIMSG_APPLICATION, "%s: Found unknown operation: (%d)", caller, operation);
        (void)dbg_err_crash(caller, "Found unknown operation: (%d)", operation);
    }
    return 0;
}

int _ui_krn_do_voperation(db_handle component, int32_t operation, const ui_attr_slot** cursor)
{
    if (!_ui_krn_check_operation("ui_do_operation", component, operation))
        return -1;
    const ui_attr_slot* const arguments = or_none(*cursor);
    if (*cursor != nullptr)
        *cursor = arguments + krn_operation_span(operation, arguments);
    const bool in_set = _ui_krn_in_component_set(component) == 1;
    int trace_after = 0;
    if (_ui_get_debug_apis()) {
        const ui_attr_slot* trace_cursor = arguments;
        trace_after = _ui_krn_trace_api(component, 0, operation, &trace_cursor);
    }
    const ui_attr_slot* ghost_cursor = arguments;
    const int result = _ui_krn_class_do_voperation(component, operation, slots(arguments));
    if (result != -1 && _ui_krn_ghost_recording())
        (void)_ui_krn_ghost_hook(GHOST_OPERATION, component, operation, reinterpret_cast<intptr_t>(&ghost_cursor), 0);
    if (in_set)
        (void)_ui_component_set_do_operation(component, operation, slots(arguments));
    if (trace_after == 1 && result == 0) {
        const ui_attr_slot* trace_cursor = arguments;
        (void)_ui_krn_trace_api(component, 1, operation, &trace_cursor);
    }
    return result;
}

int _ui_krn_do_operation(db_handle component, int32_t operation, const ui_attr_slot* arguments)
{
    return _ui_krn_do_voperation(component, operation, &arguments);
}

int _ui_krn_class_do_voperation(db_handle component, int32_t operation, void* arguments)
{
    static const char* const name = "_ui_krn_class_do_voperation";
    ui_krn_inst_methods* methods = krn_reported_inst_methods(name, component);
    if (methods == nullptr)
        return -1;
    if (methods->do_operation == nullptr || methods->do_operation(component, operation, arguments) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to perform operation: %d, for component: %s", name, operation,
                    _ui_msg_component_path(component));
        return -1;
    }
    return 0;
}

int _ui_krn_operation_is_mirrored(int32_t operation)
{
    return std::binary_search(std::begin(s_mirrored), std::end(s_mirrored), operation) ? 1 : 0;
}

int _ui_krn_is_class_operation(int32_t operation)
{
    return std::binary_search(std::begin(s_class_operations), std::end(s_class_operations), operation) ? 1 : 0;
}

int _ui_krn_do_voperation_class(int32_t class_id, int32_t operation, const ui_attr_slot** cursor)
{
    if (!_ui_krn_check_operation("ui_do_operation_class", DB_HANDLE_ERROR, operation))
        return -1;
    if (!_ui_krn_is_class_operation(operation))
        return -1;
    const ui_attr_slot* const arguments = or_none(*cursor);
    if (*cursor != nullptr)
        *cursor = arguments + krn_operation_span(operation, arguments);
    const db_handle class_key = krn_get_class_key_by_id(class_id);
    if (class_key == DB_HANDLE_ERROR)
        return -1;
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(class_key);
    if (methods == nullptr || methods->do_operation == nullptr)
        return -1;
    return methods->do_operation(class_key, operation, slots(arguments));
}

int _ui_krn_do_operation_class(int32_t class_id, int32_t operation, const ui_attr_slot* arguments)
{
    return _ui_krn_do_voperation_class(class_id, operation, &arguments);
}

int32_t _ui_krn_next_operation(const char* caller, db_handle component, const ui_attr_slot** cursor, int* error)
{
    const auto operation = static_cast<int32_t>(**cursor);
    ++*cursor;
    if (operation == 0)
        return 0;
    if (_ui_krn_check_operation(caller, component, operation))
        return operation;
    if (error != nullptr)
        *error = -1;
    return 0;
}

int _ui_krn_class_has_attr(intptr_t id_or_name, int32_t attribute)
{
    if (id_or_name >= 0 && id_or_name < _ui_krn_get_num_classes())
        return _ui_krn_class_id_has_attr(static_cast<int32_t>(id_or_name), attribute);
    return _ui_krn_class_name_has_attr(reinterpret_cast<const char*>(id_or_name), attribute);
}

int32_t _ui_krn_class_id_of(intptr_t id_or_name)
{
    return _ui_krn_class_id(id_or_name);
}

int32_t _ui_krn_get_operation_attrs(db_handle component, int32_t operation, const int32_t** attributes)
{
    const krn_class_record* record = krn_class_of_key(component);
    if (record == nullptr)
        return 0;
    for (int32_t i = 0; i < xar_count(&record->op_item_attrs); ++i) {
        if (record->op_item_attrs[i].operation != operation)
            continue;
        if (attributes != nullptr)
            *attributes = record->op_item_attrs[i].attributes;
        return xar_count(&record->op_item_attrs[i].attributes);
    }
    return 0;
}
