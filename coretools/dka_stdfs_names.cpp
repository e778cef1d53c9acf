// The standard file system's naming methods and the registration of the
// built-in location kinds.
#include "coretools/dka.h"

#include "coretools/dka_loc.h"
#include "coretools/internal/dka_internal.h"

#include <cstring>

namespace {

int stdfs_host_idx(dka*)
{
    return DKA_LOC1;
}

int stdfs_device_idx(dka*)
{
    return DKA_LOC2;
}

int stdfs_path_idx(dka*)
{
    return DKA_LOC3;
}

// Host names are case-sensitive on this platform.
int stdfs_case_sensitive(dka*)
{
    return 1;
}

bool is_separator(char16_t c)
{
    return c == u'/' || c == u'\\';
}

// Takes every name the specialised kinds refuse. A name that begins with
// exactly one separator is a host path: no host, no drive, its directory
// part is the path component. Other names carry no location here.
int stdfs_claim_location(dka* object, void* name_arg, void* /*colon*/, void* consumed_arg)
{
    const auto* name = static_cast<const char16_t*>(name_arg);
    auto* consumed = static_cast<int32_t*>(consumed_arg);
    int32_t length = 0;
    if (is_separator(name[0]) && !is_separator(name[1])) {
        int32_t last = 0;
        for (int32_t i = 0; name[i] != 0; ++i)
            if (is_separator(name[i]))
                last = i;
        length = last + 1;
    }
    if (length >= DKA_NAME_MAX)
        return DKA_BAD_FORM;
    dka_set_location(object, nullptr, 0, nullptr, 0, name, length);
    if (consumed != nullptr)
        *consumed = length;
    return DKA_OK;
}

template <typename Fn>
PlmFn* as_method(Fn* function)
{
    return reinterpret_cast<PlmFn*>(function);
}

} // namespace

void dka_register_builtin_kinds()
{
    dka_loc_register_setup(DKA_LOC_STD_FS);
    dka_loc_method_register(DKA_LOC_STD_FS, DkaHostIdx, PLM_CALL_F, as_method(stdfs_host_idx));
    dka_loc_method_register(DKA_LOC_STD_FS, DkaDeviceIdx, PLM_CALL_F, as_method(stdfs_device_idx));
    dka_loc_method_register(DKA_LOC_STD_FS, DkaPathIdx, PLM_CALL_F, as_method(stdfs_path_idx));
    dka_loc_method_register(DKA_LOC_STD_FS, DkaCaseSensitiveLoc, PLM_CALL_F, as_method(stdfs_case_sensitive));
    dka_loc_method_register(DKA_LOC_STD_FS, DkaClaimLocation, PLM_CALL_FPPP, as_method(stdfs_claim_location));
    dka_loc_register_setup(DKA_LOC_NONE);
}
