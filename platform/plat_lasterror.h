// Per-thread last error of the platform layer, kept as Windows error numbers
// so that the runtime's translation of operating-system errors keeps its
// meaning. Every failing plat_* call sets it from the host's errno; callers
// read it right after the failure. Thread-safe: each thread has its own value.
#pragma once

#include <cstdint>

// Windows error numbers the layer reports (decimal values are the contract).
constexpr uint32_t PLAT_ERROR_SUCCESS = 0;
constexpr uint32_t PLAT_ERROR_INVALID_FUNCTION = 1;
constexpr uint32_t PLAT_ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t PLAT_ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t PLAT_ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr uint32_t PLAT_ERROR_ACCESS_DENIED = 5;
constexpr uint32_t PLAT_ERROR_INVALID_HANDLE = 6;
constexpr uint32_t PLAT_ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t PLAT_ERROR_INVALID_DATA = 13;
constexpr uint32_t PLAT_ERROR_INVALID_DRIVE = 15;
constexpr uint32_t PLAT_ERROR_NOT_SAME_DEVICE = 17;
constexpr uint32_t PLAT_ERROR_WRITE_PROTECT = 19;
constexpr uint32_t PLAT_ERROR_SEEK = 25;
constexpr uint32_t PLAT_ERROR_SHARING_VIOLATION = 32;
constexpr uint32_t PLAT_ERROR_LOCK_VIOLATION = 33;
constexpr uint32_t PLAT_ERROR_HANDLE_EOF = 38;
constexpr uint32_t PLAT_ERROR_NOT_SUPPORTED = 50;
constexpr uint32_t PLAT_ERROR_DEV_NOT_EXIST = 55;
constexpr uint32_t PLAT_ERROR_FILE_EXISTS = 80;
constexpr uint32_t PLAT_ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t PLAT_ERROR_INTERRUPT = 95;
constexpr uint32_t PLAT_ERROR_BROKEN_PIPE = 109;
constexpr uint32_t PLAT_ERROR_BUFFER_OVERFLOW = 111;
constexpr uint32_t PLAT_ERROR_DISK_FULL = 112;
constexpr uint32_t PLAT_ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr uint32_t PLAT_ERROR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t PLAT_ERROR_INVALID_NAME = 123;
constexpr uint32_t PLAT_ERROR_MOD_NOT_FOUND = 126;
constexpr uint32_t PLAT_ERROR_PROC_NOT_FOUND = 127;
constexpr uint32_t PLAT_ERROR_WAIT_NO_CHILDREN = 128;
constexpr uint32_t PLAT_ERROR_DIR_NOT_EMPTY = 145;
constexpr uint32_t PLAT_ERROR_BUSY = 170;
constexpr uint32_t PLAT_ERROR_ALREADY_EXISTS = 183;
constexpr uint32_t PLAT_ERROR_BAD_EXE_FORMAT = 193;
constexpr uint32_t PLAT_ERROR_ENVVAR_NOT_FOUND = 203;
constexpr uint32_t PLAT_ERROR_FILENAME_EXCED_RANGE = 206;
constexpr uint32_t PLAT_ERROR_FILE_TOO_LARGE = 223;
constexpr uint32_t PLAT_ERROR_MORE_DATA = 234;
constexpr uint32_t PLAT_ERROR_WAIT_TIMEOUT = 258;
constexpr uint32_t PLAT_ERROR_NO_MORE_ITEMS = 259;
constexpr uint32_t PLAT_ERROR_PARTIAL_COPY = 299;
constexpr uint32_t PLAT_ERROR_INVALID_ADDRESS = 487;
constexpr uint32_t PLAT_ERROR_ARITHMETIC_OVERFLOW = 534;
constexpr uint32_t PLAT_ERROR_NOACCESS = 998;
constexpr uint32_t PLAT_ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr uint32_t PLAT_ERROR_DLL_INIT_FAILED = 1114;
constexpr uint32_t PLAT_ERROR_IO_DEVICE = 1117;
constexpr uint32_t PLAT_ERROR_POSSIBLE_DEADLOCK = 1131;
constexpr uint32_t PLAT_ERROR_TOO_MANY_LINKS = 1142;
constexpr uint32_t PLAT_ERROR_CANCELLED = 1223;
constexpr uint32_t PLAT_ERROR_TIMEOUT = 1460;
constexpr uint32_t PLAT_ERROR_FUNCTION_FAILED = 1627;
constexpr uint32_t PLAT_ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr uint32_t PLAT_ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr uint32_t PLAT_ERROR_CANT_RESOLVE_FILENAME = 1921;

// Windows Sockets error numbers, for the errno values only sockets produce.
// A connect that a non-blocking socket has only started reports
// PLAT_WSAEWOULDBLOCK, as Windows Sockets does.
constexpr uint32_t PLAT_WSAEWOULDBLOCK = 10035;
constexpr uint32_t PLAT_WSAEALREADY = 10037;
constexpr uint32_t PLAT_WSAENOTSOCK = 10038;
constexpr uint32_t PLAT_WSAEDESTADDRREQ = 10039;
constexpr uint32_t PLAT_WSAEMSGSIZE = 10040;
constexpr uint32_t PLAT_WSAEPROTOTYPE = 10041;
constexpr uint32_t PLAT_WSAENOPROTOOPT = 10042;
constexpr uint32_t PLAT_WSAEPROTONOSUPPORT = 10043;
constexpr uint32_t PLAT_WSAEAFNOSUPPORT = 10047;
constexpr uint32_t PLAT_WSAEADDRINUSE = 10048;
constexpr uint32_t PLAT_WSAEADDRNOTAVAIL = 10049;
constexpr uint32_t PLAT_WSAENETDOWN = 10050;
constexpr uint32_t PLAT_WSAENETUNREACH = 10051;
constexpr uint32_t PLAT_WSAENETRESET = 10052;
constexpr uint32_t PLAT_WSAECONNABORTED = 10053;
constexpr uint32_t PLAT_WSAECONNRESET = 10054;
constexpr uint32_t PLAT_WSAENOBUFS = 10055;
constexpr uint32_t PLAT_WSAEISCONN = 10056;
constexpr uint32_t PLAT_WSAENOTCONN = 10057;
constexpr uint32_t PLAT_WSAESHUTDOWN = 10058;
constexpr uint32_t PLAT_WSAETIMEDOUT = 10060;
constexpr uint32_t PLAT_WSAECONNREFUSED = 10061;
constexpr uint32_t PLAT_WSAEHOSTDOWN = 10064;
constexpr uint32_t PLAT_WSAEHOSTUNREACH = 10065;
constexpr uint32_t PLAT_WSANOTINITIALISED = 10093;

// The calling thread's last error (0 on a thread that never failed).
[[nodiscard]] uint32_t plat_get_last_error();
void plat_set_last_error(uint32_t code);

// The Windows error number for a host errno value; 0 gives 0, and an errno
// without a Windows counterpart gives PLAT_ERROR_FUNCTION_FAILED.
[[nodiscard]] uint32_t plat_error_from_errno(int err);

// Sets the last error to plat_error_from_errno(err); layers that call the
// host themselves use it to report like the layer does.
void plat_set_last_error_from_errno(int err);
