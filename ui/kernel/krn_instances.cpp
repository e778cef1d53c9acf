// Names of component instances.
#include "ui/kernel/krn_instances.h"

#include <cstdint>
#include <cstring>

#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_device.h"
#include "ui/resources/res_queries.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

constexpr int32_t UNIQUE_NAME_LIMIT = 100000; // the first number of six digits

} // namespace

const char* _ui_krn_unique_name(db_handle device, char* buffer)
{
    static char s_name[16];
    const char* device_name = krn_get_name(device);
    for (int32_t number = 0; number < UNIQUE_NAME_LIMIT; ++number) {
        btk_snprintf(s_name, sizeof s_name, "UniqName%d", number);
        if (_ui_krn_mgr_find_component(device_name, s_name) != DB_HANDLE_ERROR)
            continue;
        if (buffer != nullptr)
            std::strcpy(buffer, s_name);
        return s_name;
    }
    uimsg_debug(UIMSG_COMMAND, "%s - no unique name for device: %s", "_ui_krn_unique_name",
                device_name != nullptr ? device_name : "");
    return nullptr;
}
