// Running an operation through the component's class.
#include "ui/kernel/krn_operation.h"

#include <algorithm>
#include <iterator>

#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_class.h"

namespace {

// Ascending, for a binary search.
constexpr int32_t s_mirrored[] = {
    2001, 2006, 2046, 2047, 2048, 2049, 2051, 2090, 2094, 2096, 2114, 2121, 2126, 2127, 2130, 2131, 2132,
    2133, 2134, 2135, 2136, 2145, 2149, 2159, 2160, 2163, 2166, 2173, 2176, 2177, 2180, 2186, 2189, 2199,
    2200, 2201, 2204, 2205, 2215, 2225, 2226, 2227, 2228, 2229, 2230, 2231, 2234, 2237, 2253, 2254, 2258,
    2300, 2302, 2303, 2304, 2305, 2306,
};
static_assert(std::is_sorted(std::begin(s_mirrored), std::end(s_mirrored)));

} // namespace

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
