// This module holds the code table, the name lookup and the translation of
// Windows error numbers into codes.
#include "zarevud/rtlcore/btk_errors.h"

#include "platform/plat_lasterror.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"

#include <cstddef>

namespace {

// Keeps two constant tables, one from code to name and one from Windows error number to code, and
// answers lookups from them. Until btk_error_names_build has run, btk_error_name does a binary
// search of the code table; afterwards it indexes an array with one slot per number, published
// through a single pointer that is stored with release order and loaded with acquire order. If the
// build runs out of memory the search stays in use, so callers get the same names either way.
// Windows numbers go through a separate linear scan that depends on neither the array nor the
// build.
struct ErrorRow {
    int32_t code;
    const char* name;
};

// Both lookup paths return this one text for a number without a row, so btk_error_name never gives
// back null.
constexpr char UNKNOWN_NAME[] = "E_UNKNOWN";

// Sorted by code without duplicates: the lookup is built by walking it.
constexpr ErrorRow s_error_rows[] = {
    {E_OK, "E_OK"},
    {E_ERROR, "E_ERROR"},
    {E_INTERNAL_ERROR, "E_INTERNAL_ERROR"},
    {E_SYSTEM_ERROR, "E_SYSTEM_ERROR"},
    {E_NOT_IMPLEMENTED, "E_NOT_IMPLEMENTED"},
    {E_NOT_INITIALIZED, "E_NOT_INITIALIZED"},
    {E_UNSUPPORTED, "E_UNSUPPORTED"},
    {E_INVALID_ARG, "E_INVALID_ARG"},
    {E_INVALID_POINTER, "E_INVALID_POINTER"},
    {E_INVALID_SIZE, "E_INVALID_SIZE"},
    {E_INVALID_FORMAT, "E_INVALID_FORMAT"},
    {E_WRONG_TYPE, "E_WRONG_TYPE"},
    {E_TYPE_MISMATCH, "E_TYPE_MISMATCH"},
    {E_INVALID_NAME, "E_INVALID_NAME"},
    {E_INVALID_DATA, "E_INVALID_DATA"},
    {E_NOT_FOUND, "E_NOT_FOUND"},
    {E_INIT_FAILED, "E_INIT_FAILED"},
    {E_INVALID_STATE, "E_INVALID_STATE"},
    {E_SUBSYS_IS_NOT_INITIALIZED, "E_SUBSYS_IS_NOT_INITIALIZED"},
    {E_SUBSYS_IS_NOT_AVAILABLE, "E_SUBSYS_IS_NOT_AVAILABLE"},
    {E_UNDERFLOW, "E_UNDERFLOW"},
    {E_OVERFLOW, "E_OVERFLOW"},
    {E_OUT_OF_RANGE, "E_OUT_OF_RANGE"},
    {E_LIMIT_REACHED, "E_LIMIT_REACHED"},
    {E_BUFFER_OVERFLOW, "E_BUFFER_OVERFLOW"},
    {E_NOT_UNIQUE, "E_NOT_UNIQUE"},
    {E_INVALID_HANDLE, "E_INVALID_HANDLE"},
    {E_TOO_MANY_HANDLES, "E_TOO_MANY_HANDLES"},
    {E_NO_MEMORY, "E_NO_MEMORY"},
    {E_MEMORY_CORRUPTED, "E_MEMORY_CORRUPTED"},
    {E_BAD_ALIGNMENT, "E_BAD_ALIGNMENT"},
    {E_SIGNALED, "E_SIGNALED"},
    {E_ABANDONED, "E_ABANDONED"},
    {E_DEADLOCK, "E_DEADLOCK"},
    {E_TIMEDOUT, "E_TIMEDOUT"},
    {E_NON_RECOVERABLE, "E_NON_RECOVERABLE"},
    {E_NOT_LOCKED, "E_NOT_LOCKED"},
    {E_ALREADY_LOCKED, "E_ALREADY_LOCKED"},
    {E_LOCK_FAILED, "E_LOCK_FAILED"},
    {E_RESOURCE_IS_BUSY, "E_RESOURCE_IS_BUSY"},
    {E_TOO_MANY_THREADS, "E_TOO_MANY_THREADS"},
    {E_EXEC_FAILED, "E_EXEC_FAILED"},
    {E_FORK_FAILED, "E_FORK_FAILED"},
    {E_TOO_MANY_PROCESSES, "E_TOO_MANY_PROCESSES"},
    {E_PROCESS_NOT_FOUND, "E_PROCESS_NOT_FOUND"},
    {E_PROCESS_NOT_RUNNING, "E_PROCESS_NOT_RUNNING"},
    {E_DLL_LOAD_FAILED, "E_DLL_LOAD_FAILED"},
    {E_DLL_FUNC_LOOKUP_FAILED, "E_DLL_FUNC_LOOKUP_FAILED"},
    {E_INVALID_MODULE_TYPE, "E_INVALID_MODULE_TYPE"},
    {E_TOO_MANY_MODULES, "E_TOO_MANY_MODULES"},
    {E_MODULE_NOT_FOUND, "E_MODULE_NOT_FOUND"},
    {E_ALREADY_LOADED, "E_ALREADY_LOADED"},
    {E_NOT_LOADED, "E_NOT_LOADED"},
    {E_CANCELLED, "E_CANCELLED"},
    {E_NO_CHANGE, "E_NO_CHANGE"},
    {E_IN_PROGRESS, "E_IN_PROGRESS"},
    {E_DATA_PENDING, "E_DATA_PENDING"},
    {E_FINISHED, "E_FINISHED"},
    {E_TRY_AGAIN, "E_TRY_AGAIN"},
    {E_EMPTY, "E_EMPTY"},
    {E_WOULD_BLOCK, "E_WOULD_BLOCK"},
    {E_NOT_ACCESSIBLE, "E_NOT_ACCESSIBLE"},
    {E_ACCESS_DENIED, "E_ACCESS_DENIED"},
    {E_AUTORIZATION_REQUIRED, "E_AUTORIZATION_REQUIRED"},
    {E_NOT_OWNER, "E_NOT_OWNER"},
    {E_SECURITY_VIOLATION, "E_SECURITY_VIOLATION"},
    {E_SHARING_VIOLATION, "E_SHARING_VIOLATION"},
    {E_ACCESS_REVOKED, "E_ACCESS_REVOKED"},
    {E_SECURITY_ELEVATION_REQUIRED, "E_SECURITY_ELEVATION_REQUIRED"},
    {E_INVALID_IO_MODE, "E_INVALID_IO_MODE"},
    {E_IO_FAILURE, "E_IO_FAILURE"},
    {E_EOF, "E_EOF"},
    {E_PREMATURELY_ENDED, "E_PREMATURELY_ENDED"},
    {E_SEEK_FAILURE, "E_SEEK_FAILURE"},
    {E_NOT_STREAM, "E_NOT_STREAM"},
    {E_TOO_MANY_STREAMS, "E_TOO_MANY_STREAMS"},
    {E_STREAM_CLOSED, "E_STREAM_CLOSED"},
    {E_CANT_CREATE_STREAM, "E_CANT_CREATE_STREAM"},
    {E_BAD_STREAM_STATE, "E_BAD_STREAM_STATE"},
    {E_FILE_IS_STREAM, "E_FILE_IS_STREAM"},
    {E_OPEN_FAILED, "E_OPEN_FAILED"},
    {E_QUOTA_EXHOSTED, "E_QUOTA_EXHOSTED"},
    {E_DISK_FULL, "E_DISK_FULL"},
    {E_SEEK_ERROR, "E_SEEK_ERROR"},
    {E_FILE_IS_EMPTY, "E_FILE_IS_EMPTY"},
    {E_INVALID_FILE, "E_INVALID_FILE"},
    {E_NOT_FILE, "E_NOT_FILE"},
    {E_NOT_FOLDER, "E_NOT_FOLDER"},
    {E_NOT_SYMLINK, "E_NOT_SYMLINK"},
    {E_SYMLINK_LOOPED, "E_SYMLINK_LOOPED"},
    {E_PATH_NOT_FOUND, "E_PATH_NOT_FOUND"},
    {E_ALREADY_EXISTS, "E_ALREADY_EXISTS"},
    {E_TOO_MANY_FILES, "E_TOO_MANY_FILES"},
    {E_FILE_TOO_BIG, "E_FILE_TOO_BIG"},
    {E_STALE_NFS_HANDLE, "E_STALE_NFS_HANDLE"},
    {E_DIFFERENT_FILESYSTEMS, "E_DIFFERENT_FILESYSTEMS"},
    {E_READ_ONLY_LOCATION, "E_READ_ONLY_LOCATION"},
    {E_REMOTE_LOCATION, "E_REMOTE_LOCATION"},
    {E_INVALID_LOCATION, "E_INVALID_LOCATION"},
    {E_NOT_EMPTY, "E_NOT_EMPTY"},
    {E_INVALID_PATH, "E_INVALID_PATH"},
    {E_PATH_TOO_LONG, "E_PATH_TOO_LONG"},
    {E_FILE_SYSTEM_ERROR, "E_FILE_SYSTEM_ERROR"},
    {E_FILE_NOT_FOUND, "E_FILE_NOT_FOUND"},
    {E_CREATE_FAILED, "E_CREATE_FAILED"},
    {E_CURRENT_DIRECTORY, "E_CURRENT_DIRECTORY"},
    {E_WRITE_FAILED, "E_WRITE_FAILED"},
    {E_CREATE_DIRECTORY_FAILED, "E_CREATE_DIRECTORY_FAILED"},
    {E_DIRECTORY_NOT_FOUND, "E_DIRECTORY_NOT_FOUND"},
    {E_INVALID_NETADDR, "E_INVALID_NETADDR"},
    {E_INVALID_PORT, "E_INVALID_PORT"},
    {E_NETADDR_IN_USE, "E_NETADDR_IN_USE"},
    {E_PORT_IN_USE, "E_PORT_IN_USE"},
    {E_NOT_CONNECTED, "E_NOT_CONNECTED"},
    {E_CANT_CONNECT, "E_CANT_CONNECT"},
    {E_CONN_LOST, "E_CONN_LOST"},
    {E_CONN_RESET, "E_CONN_RESET"},
    {E_NETWORK_IS_DOWN, "E_NETWORK_IS_DOWN"},
    {E_NO_ROUTE, "E_NO_ROUTE"},
    {E_TRANSPORT_NOT_FOUND, "E_TRANSPORT_NOT_FOUND"},
    {E_INVALID_NETNAME, "E_INVALID_NETNAME"},
    {E_NETNAME_NOT_FOUND, "E_NETNAME_NOT_FOUND"},
    {E_NETWORK_IO_FAILURE, "E_NETWORK_IO_FAILURE"},
    {E_NETWORK_ERROR, "E_NETWORK_ERROR"},
    {E_PROTO_UNSUPPORTED, "E_PROTO_UNSUPPORTED"},
    {E_PROTO_NOT_COMPATIBLE, "E_PROTO_NOT_COMPATIBLE"},
    {E_SERVER_EXITED, "E_SERVER_EXITED"},
    {E_SERVER_IS_STARTING_UP, "E_SERVER_IS_STARTING_UP"},
    {E_INCOMPATIBLE_SERVER, "E_INCOMPATIBLE_SERVER"},
    {E_SERVER_IS_NOT_RUNNING, "E_SERVER_IS_NOT_RUNNING"},
    {E_INVALID_REQUEST, "E_INVALID_REQUEST"},
    {E_INVALID_RESPONSE, "E_INVALID_RESPONSE"},
    {E_AUTH_FAILED, "E_AUTH_FAILED"},
    {E_BAD_PARENT, "E_BAD_PARENT"},
    {E_NO_PARENT, "E_NO_PARENT"},
    {E_LOOPED, "E_LOOPED"},
    {E_INVALID_CHAR_SEQUENCE, "E_INVALID_CHAR_SEQUENCE"},
    {E_OOE_CHAR, "E_OOE_CHAR"},
    {E_NOT_NULL_TERMINATED, "E_NOT_NULL_TERMINATED"},
    {E_CHARCONV_INIT_ERROR, "E_CHARCONV_INIT_ERROR"},
    {E_SYSTEM_IS_GOING_DOWN, "E_SYSTEM_IS_GOING_DOWN"},
    {E_VERSION_MISMATCH, "E_VERSION_MISMATCH"},
    {E_ENCRYPTION_ERROR, "E_ENCRYPTION_ERROR"},
    {E_INTERVAL_TOO_SHORT, "E_INTERVAL_TOO_SHORT"},
    {E_PARSE_ERROR, "E_PARSE_ERROR"},
    {E_PARSE_BOOL, "E_PARSE_BOOL"},
    {E_PARSE_CHAR, "E_PARSE_CHAR"},
    {E_PARSE_INT, "E_PARSE_INT"},
    {E_PARSE_LONG, "E_PARSE_LONG"},
    {E_PARSE_DOUBLE, "E_PARSE_DOUBLE"},
    {E_PARSE_POINTER, "E_PARSE_POINTER"},
    {E_EMPTY_STRING, "E_EMPTY_STRING"},
    {E_PARSE_BYTE, "E_PARSE_BYTE"},
    {E_PARSE_SHORT, "E_PARSE_SHORT"},
    {E_PERMISSION_REDUCED, "E_PERMISSION_REDUCED"},
    {E_NO_PERMISSION, "E_NO_PERMISSION"},
    {E_NO_PERMISSION_FOR_DESTINATION, "E_NO_PERMISSION_FOR_DESTINATION"},
    {E_NOT_ALLOWED, "E_NOT_ALLOWED"},
    {E_DOC_EXPIRED, "E_DOC_EXPIRED"},
    {E_NO_OFFLINE_PERMISSION, "E_NO_OFFLINE_PERMISSION"},
    {E_QELM_NOT_RUNNING, "E_QELM_NOT_RUNNING"},
    {E_COULD_NOT_REGISTER, "E_COULD_NOT_REGISTER"},
    {E_USER_ABORT, "E_USER_ABORT"},
    {E_CRYPT_INVALID_CERTIFICATE, "E_CRYPT_INVALID_CERTIFICATE"},
    {E_CRYPT_INVALID_KEY, "E_CRYPT_INVALID_KEY"},
    {E_CANT_OPEN_HKCR, "E_CANT_OPEN_HKCR"},
    {E_CANT_OPEN_REG_KEY, "E_CANT_OPEN_REG_KEY"},
    {E_CANT_CREATE_REG_KEY, "E_CANT_CREATE_REG_KEY"},
    {E_CANT_DELETE_REG_KEY, "E_CANT_DELETE_REG_KEY"},
    {E_CANT_SET_REG_VALUE, "E_CANT_SET_REG_VALUE"},
    {E_CANT_GET_REG_VALUE, "E_CANT_GET_REG_VALUE"},
    {E_CANT_DELETE_REG_VALUE, "E_CANT_DELETE_REG_VALUE"},
};
constexpr size_t ERROR_ROW_COUNT = sizeof s_error_rows / sizeof s_error_rows[0];
// Adding or removing a row stops compilation until this number is changed too, so a line lost or
// doubled by accident shows at once.
static_assert(ERROR_ROW_COUNT == 172);

// Checks the order that both the binary search and the walk in btk_error_names_build rely on. It
// also requires the last row to hold BTK_ERROR_MAX_CODE, because the lookup array is sized from
// that constant: a higher code in the table would have no slot and would be cut off by the range
// check in btk_error_name.
constexpr bool rows_sorted()
{
    for (size_t i = 1; i < ERROR_ROW_COUNT; i++) {
        // Equal neighbours fail as well as descending ones. With two rows for 35, the build would
        // take the first at 35 and then wait on the second while the count moved on to 36, and
        // every later number would be named E_UNKNOWN.
        if (s_error_rows[i - 1].code >= s_error_rows[i].code)
            return false;
    }
    return s_error_rows[ERROR_ROW_COUNT - 1].code == BTK_ERROR_MAX_CODE;
}
// Evaluated by the compiler, so a misplaced row is a build error and costs nothing at run time.
static_assert(rows_sorted());

// Several Windows numbers may share one code, as 8 and 14 both give E_NO_MEMORY, so the
// translation cannot be turned back into the number it came from.
struct OsErrorRow {
    uint32_t os_error;
    int32_t code;
};

// Rows are grouped by the resulting code, not sorted by Windows number (64 stands before 4), so
// this table can only be scanned, not searched by halves. Each Windows number appears once; with a
// repeated number the earlier row would win.
const OsErrorRow s_os_error_rows[] = {
    {2, E_FILE_NOT_FOUND},
    {3, E_PATH_NOT_FOUND}, {51, E_PATH_NOT_FOUND}, {53, E_PATH_NOT_FOUND}, {55, E_PATH_NOT_FOUND},
    {64, E_PATH_NOT_FOUND},
    {4, E_TOO_MANY_FILES},
    {5, E_ACCESS_DENIED},
    {6, E_INVALID_HANDLE}, {114, E_INVALID_HANDLE}, {278, E_INVALID_HANDLE},
    {8, E_NO_MEMORY}, {14, E_NO_MEMORY},
    {11, E_INVALID_MODULE_TYPE}, {129, E_INVALID_MODULE_TYPE}, {190, E_INVALID_MODULE_TYPE},
    {191, E_INVALID_MODULE_TYPE}, {192, E_INVALID_MODULE_TYPE}, {193, E_INVALID_MODULE_TYPE},
    {216, E_INVALID_MODULE_TYPE},
    {19, E_READ_ONLY_LOCATION},
    {23, E_IO_FAILURE}, {27, E_IO_FAILURE}, {29, E_IO_FAILURE}, {30, E_IO_FAILURE}, {31, E_IO_FAILURE},
    {25, E_SEEK_ERROR}, {131, E_SEEK_ERROR}, {132, E_SEEK_ERROR},
    {32, E_SHARING_VIOLATION},
    {38, E_EOF},
    {39, E_DISK_FULL}, {112, E_DISK_FULL},
    {50, E_UNSUPPORTED},
    {54, E_RESOURCE_IS_BUSY}, {142, E_RESOURCE_IS_BUSY}, {148, E_RESOURCE_IS_BUSY}, {170, E_RESOURCE_IS_BUSY},
    {231, E_RESOURCE_IS_BUSY},
    {66, E_INVALID_PATH}, {67, E_INVALID_PATH}, {123, E_INVALID_PATH}, {161, E_INVALID_PATH},
    {267, E_INVALID_PATH},
    {80, E_ALREADY_EXISTS}, {183, E_ALREADY_EXISTS},
    {87, E_INVALID_ARG}, {160, E_INVALID_ARG}, {186, E_INVALID_ARG},
    {89, E_TOO_MANY_PROCESSES},
    {105, E_ABANDONED},
    {111, E_BUFFER_OVERFLOW}, {122, E_BUFFER_OVERFLOW},
    {120, E_NOT_IMPLEMENTED},
    {121, E_TIMEDOUT}, {258, E_TIMEDOUT},
    {126, E_MODULE_NOT_FOUND},
    {127, E_DLL_FUNC_LOOKUP_FAILED},
    {155, E_TOO_MANY_THREADS}, {164, E_TOO_MANY_THREADS},
    {182, E_EXEC_FAILED}, {188, E_EXEC_FAILED}, {189, E_EXEC_FAILED}, {194, E_EXEC_FAILED},
    {195, E_EXEC_FAILED}, {196, E_EXEC_FAILED}, {198, E_EXEC_FAILED}, {199, E_EXEC_FAILED},
    {201, E_EXEC_FAILED}, {202, E_EXEC_FAILED},
    {214, E_TOO_MANY_MODULES},
    {254, E_FILE_SYSTEM_ERROR}, {255, E_FILE_SYSTEM_ERROR}, {275, E_FILE_SYSTEM_ERROR},
    {276, E_FILE_SYSTEM_ERROR}, {277, E_FILE_SYSTEM_ERROR}, {282, E_FILE_SYSTEM_ERROR},
    {288, E_NOT_OWNER},
    {534, E_OVERFLOW},
    {1006, E_INVALID_FILE},
    {1816, E_QUOTA_EXHOSTED},
    {0xFFFFFFFF, E_FILE_TOO_BIG},
};

// The lookup, null until the start-up has built it; published with a
// release store so that a reader sees it filled.
const char** s_names = nullptr;

// The acquire load pairs with the release store in btk_error_names_build: a thread that sees the
// pointer also sees every slot behind it filled. A null result means that the caller has to fall
// back on search_name.
const char** names_lookup()
{
    return static_cast<const char**>(btk_load_ptr_acquire(reinterpret_cast<void* const*>(&s_names)));
}

// Binary search of the code table, for the time before the lookup exists.
const char* search_name(int32_t code)
{
    // Rows below low have a smaller code than the one sought, and rows from high on have an equal
    // or larger one. The loop narrows this until low is the first row that is not smaller: 35 ends
    // at row 7, its own, while 4 ends at row 4, which holds 32.
    size_t low = 0;
    size_t high = ERROR_ROW_COUNT;
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (s_error_rows[middle].code < code)
            low = middle + 1;
        else
            high = middle;
    }
    // The search stops at a neighbour when the code has no row, so the code must be compared
    // again: for 4 the row found holds 32 and the answer is E_UNKNOWN. The bound is tested first
    // because low equals the row count when the code is larger than all rows.
    return low < ERROR_ROW_COUNT && s_error_rows[low].code == code ? s_error_rows[low].name : UNKNOWN_NAME;
}

} // namespace

const char* btk_error_name(int32_t code)
{
    // This must come before the array access, since the lookup has slots for 0 to 506 only and a
    // negative or larger code would index outside it.
    if (code < 0 || code > BTK_ERROR_MAX_CODE)
        return UNKNOWN_NAME;
    if (const char** names = names_lookup())
        return names[code];
    // Reached before the start-up step has run or after it ran out of memory; the result is the
    // same, only found more slowly.
    return search_name(code);
}

// Takes the first matching row. The two number spaces are separate although they overlap: Windows
// error 112 becomes E_DISK_FULL, 249, while 112 as a code means E_NO_MEMORY. No row yields E_OK,
// and Windows error 0 has no row, so even that becomes E_ERROR; test for success before
// translating.
int32_t btk_os_error_to_btk(uint32_t os_error)
{
    for (const OsErrorRow& row : s_os_error_rows) {
        if (row.os_error == os_error)
            return row.code;
    }
    return E_ERROR;
}

// Call it straight after the operation that failed, since later system calls on the same thread
// may replace the last error. It never returns E_OK, so it cannot tell whether something failed.
int32_t btk_last_os_error()
{
    return btk_os_error_to_btk(plat_get_last_error());
}

int32_t btk_error_names_build()
{
    // A repeated start-up keeps the first array, which readers may already be using. The test and
    // the store at the end are separate steps, so the build must not run on two threads at once.
    if (names_lookup())
        return E_OK;
    // One slot more than the highest code, because 0 is a code too: 507 slots for 0 to 506.
    constexpr size_t count = BTK_ERROR_MAX_CODE + 1;
    auto** names = static_cast<const char**>(btk_mem_alloc_table.allocate(count * sizeof(const char*)));
    if (!names)
        return E_NO_MEMORY;
    // Walks the numbers and the sorted rows side by side; cursor is the next row not yet placed.
    // Numbers 0 to 3 take the first four rows, then the cursor waits at the row for 32 while 4 to
    // 31 get E_UNKNOWN. Every slot is written, so readers need no null test.
    size_t cursor = 0;
    for (size_t code = 0; code < count; code++) {
        if (cursor < ERROR_ROW_COUNT && s_error_rows[cursor].code == static_cast<int32_t>(code))
            names[code] = s_error_rows[cursor++].name;
        else
            names[code] = UNKNOWN_NAME;
    }
    // Publishing has to stay the last step: stored any earlier, the pointer would let a reader
    // pick up slots that are not yet filled.
    btk_store_ptr_release(reinterpret_cast<void**>(&s_names), names);
    return E_OK;
}
