// The module registry and the module exit callbacks. Modules of the process
// announce themselves under a numeric class with a service table; callbacks
// registered under the same class are told when a module attaches or
// detaches, whichever registered first. The registry lives in the owner
// library context and every operation runs under the runtime lock, which is
// re-entrant: a callback may register or unregister, and such calls are
// carried out after the current delivery. Separately, each module keeps exit
// callbacks that run, newest first, when it detaches.
#pragma once

#include <cstdint>

#include "zarevud/rtlcore/btk_pairs.h"

// The class of modules; classes run from 1 to BTK_DLM_CLASS_MAX.
constexpr int32_t BTK_DLM_MODULE_CLASS = 1023;
constexpr int32_t BTK_DLM_CLASS_MAX = 0x3FFE;

// Notification kinds.
constexpr int32_t BTK_DLM_ATTACH = 0x4000;
constexpr int32_t BTK_DLM_DETACH = 0x8000;

// Told of a module: (callback identifier, class, module name, module
// identity, module service table, the callback's user data, kind).
using btk_dlm_callback_fn = void (*)(int32_t id, int32_t class_id, const char* name, void* identity,
                                     void* services, void* user_data, int32_t kind);
using btk_dlm_free_fn = void (*)(void* block);
// A one-shot callback: (module name, identity, service table, data).
using btk_dlm_once_fn = void (*)(const char* name, void* identity, void* services, void* data);

// Registrations return an identifier, or -1 with the code in status (status
// may be null): 35 E_INVALID_ARG for a null callback or a class outside
// 1..BTK_DLM_CLASS_MAX, 2 E_INTERNAL_ERROR without a library context, 112
// E_NO_MEMORY. A local registration (global 0) only meets modules or callbacks
// of its own library context.
//
// The callback is told at once of every module of its class already there
// (attach), then of each later attach and detach. When the callback is
// removed, free_fn (when not null) gets its user data.
[[nodiscard]] int32_t btk_dlm_register_callback(int32_t class_id, const char* name_filter,
                                                btk_dlm_callback_fn callback, void* user_data,
                                                btk_dlm_free_fn free_fn, int32_t global, int32_t* status);
// Announces a module; its service table is handed to table_free (when both
// are set) after its detach has been delivered.
[[nodiscard]] int32_t btk_dlm_register_module_class(int32_t class_id, void* identity, const char* name,
                                                    void* services, btk_dlm_free_fn table_free, int32_t global,
                                                    int32_t* status);
// A module of BTK_DLM_MODULE_CLASS, local; 35 for an empty name or a null identity.
[[nodiscard]] int32_t btk_dlm_register_module(const char* name, void* identity, void* services,
                                              btk_dlm_free_fn table_free, int32_t* status);

// Removals return 0, 35 for an identifier that cannot be one, 2 without a
// library context, 43 E_NOT_FOUND when it names no registration (or one
// already being removed), 112 when the removal cannot be queued. Removing a
// module delivers its detach, newest callback first; removing a callback
// calls nothing.
int32_t btk_dlm_unregister_module(int32_t id);
int32_t btk_dlm_unregister_callback(int32_t id);

// One-shot callbacks for the modules of BTK_DLM_MODULE_CLASS named name: on
// the first attach (or at once when the module is already there) or the first
// detach, function runs once, then cleanup(data) when both are set. Returns
// the identifier of the underlying callback, or -1 with the status as above.
[[nodiscard]] int32_t btk_dlm_on_attach(const char* name, btk_dlm_once_fn function, void* data,
                                        btk_dlm_free_fn cleanup, int32_t* status);
[[nodiscard]] int32_t btk_dlm_on_detach(const char* name, btk_dlm_once_fn function, void* data,
                                        btk_dlm_free_fn cleanup, int32_t* status);

// The load address of the module that holds address: 0; 35 for a null
// argument; 156 E_MODULE_NOT_FOUND when the host cannot tell.
[[nodiscard]] int32_t btk_module_of_address(uint64_t* base, const void* address);

// Adds an exit callback to the module that holds address (any code address
// of it). Returns 1 for the module's first registration (it then holds a
// runtime reference, and the caller registers its module's exit stub with
// atexit), 0 for a later one, -1 on failure.
[[nodiscard]] int32_t btk_module_atexit(const void* address, btk_exit_fn function, void* data);
// Runs and removes the exit callbacks of the module that holds address: the
// per-thread ones of every thread registered with it first, then the
// module's own, newest first; then drops the module's runtime reference.
void btk_module_detach(const void* address);
