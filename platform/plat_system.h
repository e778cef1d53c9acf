// Windows-shaped system calls that the base toolkit's operating-system facade
// makes directly: the system version, module file names, environment variables
// in the Windows calling shape, free disk space, the debug output channel and
// account look-ups. Each call comes in a narrow form (host bytes, UTF-8) and a
// wide form (UTF-16). Failures return 0 (or false) with the per-thread last
// error set. Thread-safe; nothing is cached.
#pragma once

#include <cstdint>

// ---- version ----------------------------------------------------------------

constexpr uint32_t PLAT_VER_PLATFORM_WIN32_NT = 2;
constexpr uint8_t PLAT_VER_NT_WORKSTATION = 1;

// The extended version records (284 and 156 bytes); the size field names the
// form the caller passes: the extended one or the short one without the last
// five fields (276 and 148 bytes).
struct PlatOsVersionInfoExW {
    uint32_t size;
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint32_t platform_id;
    char16_t service_pack[128];
    uint16_t service_pack_major;
    uint16_t service_pack_minor;
    uint16_t suite_mask;
    uint8_t product_type;
    uint8_t reserved;
};
struct PlatOsVersionInfoExA {
    uint32_t size;
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint32_t platform_id;
    char service_pack[128];
    uint16_t service_pack_major;
    uint16_t service_pack_minor;
    uint16_t suite_mask;
    uint8_t product_type;
    uint8_t reserved;
};
constexpr uint32_t PLAT_OSVERSIONINFOEXW_SIZE = sizeof(PlatOsVersionInfoExW);
constexpr uint32_t PLAT_OSVERSIONINFOW_SIZE = 276;
constexpr uint32_t PLAT_OSVERSIONINFOEXA_SIZE = sizeof(PlatOsVersionInfoExA);
constexpr uint32_t PLAT_OSVERSIONINFOA_SIZE = 148;

// GetVersionEx. The layer reports the Windows level whose interfaces it
// provides, 10.0 on an NT workstation, build 0, with the host system's name
// and release ("Linux 6.1.0") as the service-pack text. A size field of
// neither form fails with PLAT_ERROR_INVALID_PARAMETER.
bool plat_get_version_ex_w(PlatOsVersionInfoExW* info);
bool plat_get_version_ex_a(PlatOsVersionInfoExA* info);
// VerifyVersionInfo with "greater or equal" on the major and minor version:
// whether the reported version is at least major.minor.
[[nodiscard]] bool plat_version_at_least(uint32_t major, uint32_t minor);

// ---- modules ----------------------------------------------------------------

// GetModuleFileName: the file of the image loaded at module (a load address
// as plat_module_of_address answers it; null: the executable). Copies up to
// size units including a terminator and answers the length; a name that does
// not fit is cut and terminated, and the answer is size (last error
// PLAT_ERROR_INSUFFICIENT_BUFFER). 0 on failure.
uint32_t plat_get_module_file_name_a(const void* module, char* buffer, uint32_t size);
uint32_t plat_get_module_file_name_w(const void* module, char16_t* buffer, uint32_t size);

// ---- environment ------------------------------------------------------------

// GetEnvironmentVariable: the value's length when it fits size units with
// its terminator, else the size needed including the terminator (nothing
// copied); 0 with PLAT_ERROR_ENVVAR_NOT_FOUND when the variable is not set.
uint32_t plat_get_environment_variable_a(const char* name, char* buffer, uint32_t size);
uint32_t plat_get_environment_variable_w(const char16_t* name, char16_t* buffer, uint32_t size);

// ---- disks ------------------------------------------------------------------

// GetDiskFreeSpace of the file system holding root (null: the current
// directory), in clusters of the file system's fragment size; counts beyond
// 32 bits are held at the 32-bit maximum. Any output may be null.
int32_t plat_get_disk_free_space_a(const char* root, uint32_t* sectors_per_cluster, uint32_t* bytes_per_sector,
                                   uint32_t* free_clusters, uint32_t* total_clusters);
int32_t plat_get_disk_free_space_w(const char16_t* root, uint32_t* sectors_per_cluster, uint32_t* bytes_per_sector,
                                   uint32_t* free_clusters, uint32_t* total_clusters);

// ---- debug output -----------------------------------------------------------

// OutputDebugString: the text goes to the system log at debug priority,
// where a debugging user looks for it; it never reaches the program's own
// output.
void plat_output_debug_string_a(const char* text);
void plat_output_debug_string_w(const char16_t* text);

// ---- accounts ---------------------------------------------------------------

// Accounts are the host's users and groups. Their security identifiers are
// the ones file servers give Unix accounts: S-1-22-1-<uid> for a user and
// S-1-22-2-<gid> for a group, 16 bytes each; the domain is the computer name.
// Only the local system (null or empty system name) is known.
constexpr uint32_t PLAT_SID_SIZE = 16;
constexpr uint32_t PLAT_SID_TYPE_USER = 1;
constexpr uint32_t PLAT_SID_TYPE_GROUP = 2;
constexpr uint32_t PLAT_ERROR_NONE_MAPPED = 1332;

// LookupAccountName: a user name, else a group name. Counts are in units and
// include the terminator on the way in; on success the domain count is its
// length. When the identifier or the domain does not fit, nothing is
// written, both counts are set to what is needed and the call fails with
// PLAT_ERROR_INSUFFICIENT_BUFFER. An unknown account fails with
// PLAT_ERROR_NONE_MAPPED.
int32_t plat_lookup_account_name_a(const char* system, const char* account, void* sid, uint32_t* sid_size,
                                   char* domain, uint32_t* domain_count, uint32_t* use);
int32_t plat_lookup_account_name_w(const char16_t* system, const char16_t* account, void* sid, uint32_t* sid_size,
                                   char16_t* domain, uint32_t* domain_count, uint32_t* use);
// GetUserNameA: the effective user's account name. The count includes the
// terminator both ways; a buffer that is too small gets nothing, the count
// is set to what is needed and the call fails with
// PLAT_ERROR_INSUFFICIENT_BUFFER.
int32_t plat_get_user_name_a(char* buffer, uint32_t* count);
// LookupAccountSid: the name and domain of an identifier, with the same
// count rules (both names must fit).
int32_t plat_lookup_account_sid_a(const char* system, const void* sid, char* name, uint32_t* name_count,
                                  char* domain, uint32_t* domain_count, uint32_t* use);
int32_t plat_lookup_account_sid_w(const char16_t* system, const void* sid, char16_t* name, uint32_t* name_count,
                                  char16_t* domain, uint32_t* domain_count, uint32_t* use);
