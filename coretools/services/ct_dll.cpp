// Library loading and entry-point look-up with uniform failure reports.
#include "coretools/services/ct_dll.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "platform/plat_lasterror.h"
#include "zarevud/baselib/btksync.h"
#include "zarevud/baselib/srcsys/btkosfacade.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

constexpr const char* PRODUCT_PREFIX = "Qornex";
constexpr const char* UNIDENTIFIED = "[unidentified]";

// -1 until the first look-up reads the switch.
int32_t s_symbol_messages = -1;

// The error number as text, or "[unidentified]" for 0.
const char* error_text(uint32_t error, char* buffer, size_t size)
{
    // For 0 the buffer stays untouched; otherwise the result points into it, so the buffer must
    // live as long as the returned text is used.
    if (error == 0)
        return UNIDENTIFIED;
    btk_snprintf(buffer, size, "%u", error);
    return buffer;
}

} // namespace

int32_t dll_load(const char* path, PlatLibrary** module)
{
    *module = btkLoadLibrary(path);
    if (*module)
        return 1;
    // The largest value, 4294967295, has 10 digits and fits with its terminator.
    char number[16];
    // Fetched before btk_getenv and the printing, because later calls may overwrite the last
    // error.
    const char* error = error_text(plat_get_last_error(), number, sizeof number);
    // Read at each failure, unlike the cached symbol switch. The console line needs no report
    // switch, while the developer note prints only under the one of dbg_err_crash.
    if (btk_getenv("QOR_TK_DBG_DLL_LOAD"))
        console_printf("%s: OS error %s while loading '%s'\n\n", PRODUCT_PREFIX, error, path);
    else
        dbg_order_debug_msg("dll_load", "OS error %s while loading '%s'", error, path);
    return 0;
}

int32_t dll_get_func_ptr_msgq(PlatLibrary* module, const char16_t* library_name, const char* entry_name,
                              void** function, int32_t always_report)
{
    // Kept after the first call, so later changes to the environment go unseen. Reading it before
    // the look-up keeps btk_getenv from coming between a failed btkGetProcAddress and
    // plat_get_last_error.
    if (s_symbol_messages < 0)
        s_symbol_messages = btk_getenv("D_QDEV_DLLSYM_MSGS") ? 1 : 0;
    *function = btkGetProcAddress(module, entry_name);
    if (*function)
        return 1;
    // Even with always_report set, the note still depends on dbg_err_crash_enable.
    if (always_report || s_symbol_messages) {
        char number[16];
        dbg_order_debug_msg("dll_get_func_ptr_msgq", "OS error %s while getting ptr to '%s' in '%ws'",
                            error_text(plat_get_last_error(), number, sizeof number), entry_name,
                            library_name ? library_name : u"");
    }
    return 0;
}

int32_t dll_get_func_ptr_msg(PlatLibrary* module, const char16_t* library_name, const char* entry_name,
                             void** function)
{
    return dll_get_func_ptr_msgq(module, library_name, entry_name, function, 1);
}

int32_t dll_get_func_ptr(PlatLibrary* module, const char16_t* library_name, const char* entry_name, void** function)
{
    return dll_get_func_ptr_msgq(module, library_name, entry_name, function, 0);
}
