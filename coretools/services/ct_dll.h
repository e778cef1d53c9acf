// Loading run-time libraries and looking up their entry points, with the
// core services' uniform reports on failure. Thread-safe as the loader is;
// the report switch read from the environment is process-wide.
#pragma once

#include <cstdint>

struct PlatLibrary;

// 1 with *module the loaded library; 0 with *module null. A failure prints
// "Qornex: OS error <n> while loading '<path>'\n\n" when QOR_TK_DBG_DLL_LOAD
// is set, else goes to the developer notes.
int32_t dll_load(const char* path, PlatLibrary** module);
// 1 with *function the entry point; 0 with *function null, reported when
// always_report is set or D_QDEV_DLLSYM_MSGS was set at the first call.
int32_t dll_get_func_ptr_msgq(PlatLibrary* module, const char16_t* library_name, const char* entry_name,
                              void** function, int32_t always_report);
// The reporting form (always_report 1) and the quiet one (0).
int32_t dll_get_func_ptr_msg(PlatLibrary* module, const char16_t* library_name, const char* entry_name,
                             void** function);
int32_t dll_get_func_ptr(PlatLibrary* module, const char16_t* library_name, const char* entry_name,
                         void** function);
