// The base toolkit's operating-system facade: the system version (detected
// once and corrected for systems that report an older one), ANSI/wide
// wrappers that call the wide system function with converted texts in UTF-8
// mode and the narrow one otherwise, forwarders onto call-table entries, and
// the table of replaceable process operations. The wrappers keep no state; the
// version records are filled on first use (racing first callers write the same
// values); the process table is changed only by plain stores.
#pragma once

#include <cstdint>

#include "platform/plat_handle.h"
#include "platform/plat_registry.h"
#include "platform/plat_system.h"
#include "platform/plat_winfile.h"

struct PlatLibrary;
struct PlatSemaphore;

// ---- version ----------------------------------------------------------------

// 1 with as many bytes of the cached ANSI record as record->size states (at
// most the extended record), 0 when the detection fails (it is tried again
// on the next call).
[[nodiscard]] int32_t btkGetVersionInfo(PlatOsVersionInfoExA* record);
// The version module's counted start and end: its status is 162 while the
// first start runs, 0 once started, 33 after the last end. The records
// themselves are filled by the first btkGetVersionInfo.
int32_t btkOSVersion_ModuleStart();
void btkOSVersion_ModuleEnd();
[[nodiscard]] int32_t btkOSVersion_ModuleStatus();

// ---- ANSI/wide wrappers -----------------------------------------------------

int32_t btkGetDiskFreeSpace(const char* root, uint32_t* sectors_per_cluster, uint32_t* bytes_per_sector,
                            uint32_t* free_clusters, uint32_t* total_clusters);
// The value's length when it fits size bytes with its terminator, else the
// size needed (buffer untouched); 0 when the variable is not set.
uint32_t btkGetEnvironmentVariable(const char* name, char* buffer, uint32_t size);
// module: a load address (null: the executable). As the environment
// wrapper, except that a name that cannot be read answers 0.
uint32_t btkGetModuleFileName(const void* module, char* buffer, uint32_t size);
[[nodiscard]] PlatLibrary* btkGetModuleHandle(const char* name);
[[nodiscard]] PlatLibrary* btkLoadLibrary(const char* file_name);
[[nodiscard]] PlatSemaphore* btkCreateSemaphore(PlatSecurityAttributes* attributes, int32_t initial, int32_t maximum,
                                                const char* name);
void btkOutputDebugString(const char* text);
// Counts in bytes with the terminator; on a short buffer the call fails and
// the count is set to what is needed.
int32_t btkLookupAccountName(const char* system, const char* account, void* sid, uint32_t* sid_size, char* domain,
                             uint32_t* domain_count, uint32_t* use);
int32_t btkLookupAccountSid(const char* system, const void* sid, char* name, uint32_t* name_count, char* domain,
                            uint32_t* domain_count, uint32_t* use);

// ---- forwarders onto call-table entries -------------------------------------

int32_t btkCopyFile(const char* source, const char* destination, int32_t fail_if_exists);
int32_t btkCreateDirectory(const char* path, PlatSecurityAttributes* security);
PlatHandle btkCreateFile(const char* path, uint32_t access, uint32_t share, PlatSecurityAttributes* security,
                         uint32_t disposition, uint32_t flags, PlatHandle template_file);
int32_t btkDeleteFile(const char* path);
PlatHandle btkFindFirstFile(const char* pattern, PlatFindDataA* data);
int32_t btkFindNextFile(PlatHandle search, PlatFindDataA* data);
int32_t btkGetComputerNameBuffer(char* buffer, uint32_t* size);
uint32_t btkGetCurrentDirectory(uint32_t length, char* buffer);
uint32_t btkGetFileAttributes(const char* path);
uint32_t btkGetTempFileName(const char* path, const char* prefix, uint32_t unique, char* buffer);
int32_t btkSetFileAttributes(const char* path, uint32_t attributes);
int32_t btkCloseHandle(PlatHandle handle);
int32_t btkRegEnumKeyEx(PlatHKey key, uint32_t index, char* name, uint32_t* name_size, uint32_t* reserved,
                        char* key_class, uint32_t* class_size, PlatFileTime* last_write);
int32_t btkRegOpenKeyEx(PlatHKey key, const char* sub_key, uint32_t options, uint32_t access,
                        PlatHKey* result);
int32_t btkRegQueryInfoKey(PlatHKey key, char* key_class, uint32_t* class_size, uint32_t* reserved,
                           uint32_t* sub_keys, uint32_t* max_sub_key_length, uint32_t* max_class_length,
                           uint32_t* values, uint32_t* max_value_name_length, uint32_t* max_value_length,
                           uint32_t* security_descriptor_size, PlatFileTime* last_write);
int32_t btkRegQueryValueEx(PlatHKey key, const char* value_name, uint32_t* reserved, uint32_t* type,
                           uint8_t* data, uint32_t* data_size);

// ---- process operations -----------------------------------------------------

// Ends the process with exit code 2.
bool btkProcessTerminate(PlatHandle process);
// The handle is stored only on success.
bool btkProcessOpen(PlatHandle* handle, uint32_t process_id);
int32_t btkProcessCloseHandle(PlatHandle handle);
// Interrupts the process group.
bool btkProcessInterrupt(uint32_t process_group);
// Waits without limit when wait is set, else only tests; false while the
// process runs. Once it has ended: the exit code into exit_code (may be
// null), the handle closed when close is set, true.
bool btkProcessWaitExit(PlatHandle process, uint32_t* exit_code, bool wait, bool close);
bool btkProcessIsRunning(PlatHandle process);
PlatHandle btkProcessCurrent();
uint32_t btkGetCurrentProcessId();

// The replaceable process operations, in their order; every slot holds its
// default from the start of the process.
struct btkProcessOpsTable {
    bool (*terminate)(PlatHandle process);
    bool (*open)(PlatHandle* handle, uint32_t process_id);
    int32_t (*close_handle)(PlatHandle handle);
    bool (*interrupt)(uint32_t process_group);
    int32_t (*answer_one)();
    bool (*wait_exit)(PlatHandle process, uint32_t* exit_code, bool wait, bool close);
    bool (*is_running)(PlatHandle process);
    bool (*answer_false)();
    PlatHandle (*current)();
    uint32_t (*current_id)();
};
extern btkProcessOpsTable btkProcessOps;
// The defaults, for code that puts them back.
extern const btkProcessOpsTable btkProcessOps_Defaults;
