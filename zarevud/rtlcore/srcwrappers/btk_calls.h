// The runtime call table: every operating-system, socket and C-runtime call
// of the toolkit goes through a replaceable slot, reached by a public entry
// btk_<name> that jumps through it. Until the runtime has started, each slot
// holds a lazy entry that starts it and continues through the same slot.
// Modules lay base overrides under the calls (the UTF-8 layer) and hooks in
// front of them, and take them out again; slots change by single pointer
// stores without a lock, at module attach and detach time. The table owns no
// memory; what a call returns belongs to the call's own contract.
#pragma once

#include "platform/plat_crtfile.h"
#include "platform/plat_handle.h"
#include "platform/plat_process.h"
#include "platform/plat_registry.h"
#include "platform/plat_socket.h"
#include "platform/plat_time.h"
#include "platform/plat_winfile.h"
#include "zarevud/rtlcore/btk_text_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <cwctype>

// A 16-bit wide character as the character entries take it, or BTK_WEOF.
using btk_wint = uint16_t;
constexpr btk_wint BTK_WEOF = 0xFFFF;

// A registry key: the platform layer's key handle.
using btk_hkey = PlatHKey;

// One entry of a call record: a function pointer of the entry's own type.
using btk_call_fn = void (*)();
constexpr int BTK_CALL_RECORD_SIZE = 503;

// The argument of the install operations: entry k stands for call k; a
// non-null entry is installed, a null one leaves the call unchanged. Indices
// no call uses are ignored.
struct btk_call_record {
    btk_call_fn entries[BTK_CALL_RECORD_SIZE];
};

// Entry indices, BTK_CALL_<name>.
enum btk_call_index : int {
#define BTK_CALL(index, name, kind, type, native, start) BTK_CALL_##name = index,
#include "zarevud/rtlcore/srcwrappers/btk_calls_list.h"
#undef BTK_CALL
};

// The function type of entry Index.
template <int Index>
struct btk_call_type;
#define BTK_CALL(index, name, kind, type, native, start) \
    template <>                                          \
    struct btk_call_type<index> {                        \
        using fn = type;                                 \
    };
#include "zarevud/rtlcore/srcwrappers/btk_calls_list.h"
#undef BTK_CALL
template <int Index>
using btk_call_type_t = typename btk_call_type<Index>::fn;

// Sets entry Index of a record, checking the function's type.
template <int Index>
void btk_call_record_set(btk_call_record* record, btk_call_type_t<Index>* function)
{
    static_assert(Index >= 0 && Index < BTK_CALL_RECORD_SIZE, "not an entry of a call record");
    record->entries[Index] = reinterpret_cast<btk_call_fn>(function);
}

// Table operations (also published in the "rtlcore" service table).
// Base overrides: a layered entry takes the function in its base slot, and in
// its current slot too unless a hook is there; a single entry takes it; a
// text conversion entry goes to its slot of the text conversion table.
void btk_calls_install_base(const btk_call_record* record);
// Native functions back under any hooks: single entries, and the base slot
// of layered entries (their current slot too where no hook is installed).
void btk_calls_restore_defaults();
// Hooks: the current slot of a layered or hook-only entry takes the function;
// a second hook replaces the first.
void btk_calls_install_hooks(const btk_call_record* record);
// Every hook out: hook-only entries get their native function back, layered
// entries their base slot.
void btk_calls_remove_hooks();
// Fills every slot with its native function and sets up the standard streams
// and the per-descriptor stream table; the runtime start-up calls it.
void btk_calls_startup();

// Ends the process-wide one-shot job that btk_process_once_begin gave the
// caller, and wakes every thread waiting for it.
void btk_process_once_end();

// Public entries: the arguments and result of the call in the entry's slot.
// The *_unhooked entries, btk_access and btk_mkdir go through the base slot,
// below any hook.
int btk_access(const char* path, int mode);
int btk_close(int descriptor);
int btk_fclose(FILE* stream);
int btk_fclose_unhooked(FILE* stream);
FILE* btk_fdopen(int descriptor, const char* mode);
FILE* btk_fopen(const char* path, const char* mode);
FILE* btk_fopen_unhooked(const char* path, const char* mode);
int btk_ftime(PlatTimeb64* time);
char* btk_getcwd(char* buffer, int size);
char* btk_getcwd_unhooked(char* buffer, int size);
char* btk_getdcwd(int drive, char* buffer, int size);
char* btk_getenv(const char* name);
int btk_mkdir(const char* path);
int btk_putenv(const char* assignment);
int btk_stat(const char* path, PlatStat64i32* status);
int btk_stat_unhooked(const char* path, PlatStat64i32* status);
int btk_stat64(const char* path, PlatStat64* status);
int64_t btk_time(int64_t* time);
int btk_utime(const char* path, const PlatUtimbuf64* times);
int btk_utime_unhooked(const char* path, const PlatUtimbuf64* times);
FILE* btk_wfopen(const char16_t* path, const char16_t* mode);

// Open a descriptor: the permission mode is read from the variable
// arguments, and passed on, only when flags has PLAT_O_CREAT (0x100).
int btk_open(const char* path, int flags, ...);
int btk_sopen(const char* path, int flags, int share, ...);
// Reading a regular file only, without waiting on a pipe or device under
// the name, and making a file as a new one only (plat_crtfile.h).
int btk_open_regular_file(const char* path, int64_t max_size);
int btk_open_new_file(const char* path, int flags);

int btk_iswalnum(btk_wint c);
int btk_iswalpha(btk_wint c);
int btk_iswascii(btk_wint c);
int btk_iswdigit(btk_wint c);
int btk_iswrtl(btk_wint c);
int btk_iswspace(btk_wint c);
btk_wint btk_towlower(btk_wint c);
btk_wint btk_towupper(btk_wint c);
int btk_wcscasecmp(const char16_t* a, const char16_t* b);
btk_wint btk_btowc(int c);
int btk_mblen(const char* text, size_t length);
size_t btk_mbrtowc(char16_t* out, const char* text, size_t length, mbstate_t* state);
int btk_mbtowc_s(char16_t* out, size_t out_size, const char* text, size_t length);
int btk_mbtowc(char16_t* out, const char* text, size_t length);
int btk_wctomb(char* out, char16_t c);
size_t btk_mbstowcs(char16_t* out, const char* text, size_t size);
size_t btk_wcstombs(char* out, const char16_t* text, size_t size);
size_t btk_text_mbstowcs(char16_t* out, const char* text, size_t size);
size_t btk_text_wcstombs(char* out, const char16_t* text, size_t size);
int btk_strcasecmp(const char* a, const char* b);
int btk_strncasecmp(const char* a, const char* b, size_t n);
size_t btk_mbclen(const unsigned char* text);
unsigned char* btk_mbslwr(unsigned char* text);
unsigned char* btk_mbsupr(unsigned char* text);
size_t btk_strftime(char* buffer, size_t size, const char* format, const struct tm* time);

PlatHandle btk_CreateFileA(const char* path, uint32_t access, uint32_t share, PlatSecurityAttributes* security,
                           uint32_t disposition, uint32_t flags, PlatHandle template_file);
int32_t btk_CopyFileA(const char* source, const char* destination, int32_t fail_if_exists);
int32_t btk_CreateDirectoryA(const char* path, PlatSecurityAttributes* security);
int32_t btk_DeleteFileA(const char* path);
PlatHandle btk_FindFirstFileA(const char* pattern, PlatFindDataA* data);
int32_t btk_FindNextFileA(PlatHandle search, PlatFindDataA* data);
int32_t btk_GetComputerNameA(char* buffer, uint32_t* size);
uint32_t btk_GetCurrentDirectoryA(uint32_t length, char* buffer);
uint32_t btk_GetFileAttributesA(const char* path);
uint32_t btk_GetTempFileNameA(const char* path, const char* prefix, uint32_t unique, char* buffer);
int32_t btk_SetFileAttributesA(const char* path, uint32_t attributes);
int32_t btk_RegCreateKeyExA(btk_hkey key, const char* sub_key, uint32_t reserved, char* key_class, uint32_t options,
                            uint32_t access, PlatSecurityAttributes* security, btk_hkey* result,
                            uint32_t* disposition);
int32_t btk_RegDeleteKeyA(btk_hkey key, const char* sub_key);
int32_t btk_RegDeleteValueA(btk_hkey key, const char* value_name);
int32_t btk_RegEnumKeyExA(btk_hkey key, uint32_t index, char* name, uint32_t* name_size, uint32_t* reserved,
                          char* key_class, uint32_t* class_size, PlatFileTime* last_write);
int32_t btk_RegEnumValueA(btk_hkey key, uint32_t index, char* name, uint32_t* name_size, uint32_t* reserved,
                          uint32_t* type, uint8_t* data, uint32_t* data_size);
int32_t btk_RegOpenKeyExA(btk_hkey key, const char* sub_key, uint32_t options, uint32_t access, btk_hkey* result);
int32_t btk_RegQueryInfoKeyA(btk_hkey key, char* key_class, uint32_t* class_size, uint32_t* reserved,
                             uint32_t* sub_keys, uint32_t* max_sub_key_length, uint32_t* max_class_length,
                             uint32_t* values, uint32_t* max_value_name_length, uint32_t* max_value_length,
                             uint32_t* security_descriptor_size, PlatFileTime* last_write);
int32_t btk_RegQueryValueExA(btk_hkey key, const char* value_name, uint32_t* reserved, uint32_t* type, uint8_t* data,
                             uint32_t* data_size);
int32_t btk_RegSetValueExA(btk_hkey key, const char* value_name, uint32_t reserved, uint32_t type, const uint8_t* data,
                           uint32_t size);
int32_t btk_CreateDirectoryW(const char16_t* path, PlatSecurityAttributes* security);
PlatHandle btk_CreateFileW(const char16_t* path, uint32_t access, uint32_t share, PlatSecurityAttributes* security,
                           uint32_t disposition, uint32_t flags, PlatHandle template_file);
int32_t btk_DeleteFileW(const char16_t* path);
PlatHandle btk_FindFirstFileW(const char16_t* pattern, PlatFindDataW* data);
int32_t btk_FindNextFileW(PlatHandle search, PlatFindDataW* data);
uint32_t btk_GetFileAttributesW(const char16_t* path);
int32_t btk_MoveFileExW(const char16_t* source, const char16_t* destination, uint32_t flags);
int32_t btk_RemoveDirectoryW(const char16_t* path);
int32_t btk_SetFileAttributesW(const char16_t* path, uint32_t attributes);
int32_t btk_FindClose(PlatHandle search);
int32_t btk_CloseHandle(PlatHandle handle);
int32_t btk_RegCloseKey(btk_hkey key);
uint32_t btk_GetLogicalDrives();
int32_t btk_GetFileTime(PlatHandle file, PlatFileTime* creation, PlatFileTime* last_access, PlatFileTime* last_write);
void btk_GetSystemTimeAsFileTime(PlatFileTime* time);
uint32_t btk_NetApiBufferFree(void* buffer);
int32_t btk_GetVolumeInformationW(const char16_t* root, char16_t* volume_name, uint32_t volume_name_size,
                                  uint32_t* serial, uint32_t* max_component_length, uint32_t* flags,
                                  char16_t* file_system_name, uint32_t file_system_name_size);
uint32_t btk_NetRemoteTOD(const char16_t* server, uint8_t** buffer);

PlatSocket btk_socket(int family, int type, int protocol);
int btk_bind(PlatSocket socket, const PlatSockAddr* address, int length);
int btk_send(PlatSocket socket, const char* buffer, int length, int flags);
int btk_recv(PlatSocket socket, char* buffer, int length, int flags);
int btk_connect(PlatSocket socket, const PlatSockAddr* address, int length);
PlatSocket btk_accept(PlatSocket socket, PlatSockAddr* address, int* length);
int btk_listen(PlatSocket socket, int backlog);
int btk_closesocket(PlatSocket socket);
int btk_set_handle_inherit(PlatHandle handle, int inherit);
int btk_set_socket_nonblocking(PlatSocket socket, int on);
int btk_getsockname(PlatSocket socket, PlatSockAddr* address, int* length);
int btk_getpeername(PlatSocket socket, PlatSockAddr* address, int* length);
int btk_gethostname(char* name, int length);
int btk_getaddrinfo(const char* node, const char* service, const PlatAddrInfo* hints, PlatAddrInfo** result);
void btk_freeaddrinfo(PlatAddrInfo* info);
int btk_getnameinfo(const PlatSockAddr* address, uint32_t length, char* host, uint32_t host_length, char* service,
                    uint32_t service_length, int flags);
int btk_getsockopt(PlatSocket socket, int level, int name, char* value, int* length);
// select over counted socket sets; count is passed on (the host ignores it).
int btk_select(int count, PlatFdSet* read, PlatFdSet* write, PlatFdSet* except, const PlatTimeVal* timeout);
// Adds socket to set (the entry fd_set_add).
void btk_fd_set(PlatSocket socket, PlatFdSet* set);
