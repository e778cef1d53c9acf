// Run-time libraries by their Windows names. A name the layer knows is
// mapped to the host's file ("nvcuda.dll" is "libcuda.so.1"; a bare
// "storageclient.dll" is "libstorageclient.so", one with a folder is taken
// as given); the system
// libraries ("kernel32.dll", "ntdll.dll", "shell32.dll", ...) are answered
// by the layer itself from a table of the functions it provides under their
// Windows names. Other names go to the dynamic linker unchanged, found
// through the ordinary search path. Thread-safe.
//
// Functions of the system libraries have the signatures of the plat_*
// functions they stand for:
//   kernel32.dll  GetCurrentProcessId  uint32_t()              plat_process_id
//                 GetCurrentThreadId   uint32_t()              plat_current_thread_id
//                 GetThreadId          uint32_t(PlatThread*)   plat_thread_id
//                 SwitchToThread       bool()                  plat_yield
//                 GetSystemTimePreciseAsFileTime
//                                      void(PlatFileTime*)     plat_get_system_time_as_file_time
//                 QueryFullProcessImageNameW
//                     int32_t(PlatHandle, uint32_t, char16_t*, uint32_t*)
//                                                              plat_query_full_process_image_name_w
//   shell32.dll   SHGetFolderPathW
//                     int32_t(void*, int32_t, PlatHandle, uint32_t, char16_t*)
//                                                              plat_get_folder_path_w
//   ntdll.dll     NtQueryInformationThread
//                     int32_t(PlatThread*, int32_t info_class, void* buffer,
//                             uint32_t length, uint32_t* return_length):
//                     class 0 fills the 48-byte basic information, whose
//                     client-id pair (process id, thread id) lies at byte 16;
//                     a failure gives a negative status.
//   dbghelp.dll   SymInitialize, SymCleanup, SymSetOptions, SymGetSymFromAddr64,
//                 SymGetLineFromAddr64, SymFunctionTableAccess64,
//                 SymGetModuleBase64, StackWalk64: see plat_dbghelp.h
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatLibrary;

// Loads a library (a reference is taken); null with last error
// PLAT_ERROR_MOD_NOT_FOUND when it cannot be loaded.
[[nodiscard]] PlatLibrary* plat_library_load(const char* name);
// Why the calling thread's last plat_library_load failed, in the host's
// words (the file missing, not a library, a symbol it needs missing, ...);
// empty when no load failed yet or the name was refused before any file was
// looked at.
[[nodiscard]] const char* plat_library_load_failure();
// The identity the linker gave a library file (its build id, in lowercase
// hexadecimal) into buffer of size characters: its length; 0 when the file
// is a whole library of this host without one (or one that does not fit);
// -1 when it is missing or not a whole library of this host. Reads the file
// only: nothing of it runs.
int plat_library_file_build_id(const char* path, char* buffer, size_t size);
// The library when it is already loaded, without taking a reference; null
// (PLAT_ERROR_MOD_NOT_FOUND) otherwise. System libraries are always loaded.
[[nodiscard]] PlatLibrary* plat_library_find_loaded(const char* name);
// The address of a function or variable; null with last error
// PLAT_ERROR_PROC_NOT_FOUND when the library has none of that name.
[[nodiscard]] void* plat_library_symbol(PlatLibrary* library, const char* name);
// Drops a reference that plat_library_load took; accepts null.
bool plat_library_free(PlatLibrary* library);

// The host's file name for a Windows library name, or name itself when the
// layer maps it to nothing (system libraries included).
[[nodiscard]] const char* plat_library_host_name(const char* name);
