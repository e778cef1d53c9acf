// This module implements the address routines, the readiness and transfer
// routines on bare handles, the socket classes and the socket library's
// process-wide start and end.
#include "zarevud/baselib/srcnet/btksocket.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/plat_lasterror.h"
#include "zarevud/baselib/srcnet/btksockstream.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_fatal.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

namespace {

// Turns a host and port into an address record, then opens, binds, connects or accepts stream
// sockets with it. Listening sockets go from address to open, bind and listen, connecting ones
// from address to open and connect, and a failure after the open closes the handle again. Records
// filled by the btk_addr routines hold their address inline, while those from btk_resolve_address
// own heap blocks, so each kind has its own release routine. Some steps that wrap a single system
// call, such as bind, return true on failure, whereas the routines built on them return true on
// success.
constexpr const char* SOURCE = "zarevud/baselib/srcnet/btksocket";
constexpr int32_t MAX_PORT = 65535;
constexpr int ACCEPT_BACKLOG = 5;
constexpr int LISTEN_BACKLOG = 128;
constexpr int HOST_NAME_SIZE = 1025;
constexpr uint16_t SOCKET_VERSION = 0x0202;     // 2.2
constexpr uint32_t WSAEINPROGRESS = 10036;      // a blocking call is in progress

// Swaps the two bytes, which is network order on a little-endian host: port 80 is 0x0050 and
// becomes 0x5000.
uint16_t to_network(uint16_t value)
{
    return uint16_t((value >> 8) | (value << 8));
}

uint16_t to_host(uint16_t value)
{
    return to_network(value);
}

// Checked on the full int32 before the port is narrowed to 16 bits, where 65536 would turn into 0.
// Port 0 passes: a bind with it lets the system choose.
bool port_out_of_range(int32_t port)
{
    return port < 0 || port > MAX_PORT;
}

// The host must not be null; btk_addr_for sorts that case out first. An empty name counts as the
// local host.
bool is_localhost(const char* host)
{
    return host[0] == '\0' || btk_strcasecmp(host, "localhost") == 0;
}

// A socket value where the call table takes a handle (sockets are their
// descriptors there).
PlatHandle handle_of(PlatSocket socket)
{
    return reinterpret_cast<PlatHandle>(static_cast<uintptr_t>(socket));
}

PlatTimeVal to_timeval(btkTimeValue timeout)
{
    // A time-out that is still negative after normalizing becomes zero, so the wait turns into a
    // single poll instead of handing select an invalid time.
    btkTimeValue value = btkTimeValue::Normalize(timeout);
    if (value.seconds < 0 || value.microseconds < 0)
        return PlatTimeVal{ 0, 0 };
    return PlatTimeVal{ value.seconds, value.microseconds };
}

void format_port(char (&text)[16], int32_t port)
{
    std::snprintf(text, sizeof text, "%d", static_cast<int>(port));
}

// Copies family, protocol, length and address of a resolver entry into the
// record's inline storage.
int32_t copy_entry(btkAddrInfo* record, const PlatAddrInfo* entry)
{
    // An address too long for the inline storage is refused rather than cut short.
    if (!entry || !entry->address || entry->address_length > sizeof record->storage)
        return E_ERROR;
    record->family = entry->family;
    record->socket_type = PLAT_SOCK_STREAM;
    record->protocol = entry->protocol;
    record->address_length = entry->address_length;
    std::memcpy(record->storage, entry->address, entry->address_length);
    // The pointer aims into the record itself, so a plain copy of the record would still point at
    // the storage of the first one.
    record->address = reinterpret_cast<PlatSockAddr*>(record->storage);
    return E_OK;
}

// Asks the resolver and copies the entry btk_addr_pick chooses.
int32_t resolve_into(btkAddrInfo* record, const char* host, int32_t port, int32_t flags, int32_t family,
                     char** canonical_name)
{
    // The port goes to the resolver as decimal text; the callers pass PLAT_AI_NUMERICSERV so that
    // it is not looked up as a service name.
    char service[16];
    format_port(service, port);
    PlatAddrInfo hints{};
    hints.flags = flags;
    hints.family = family;
    hints.socket_type = PLAT_SOCK_STREAM;
    PlatAddrInfo* list = nullptr;
    if (btk_getaddrinfo(host, service, &hints, &list) != 0 || !list) {
        btk_freeaddrinfo(list);
        return E_ERROR;
    }
    int32_t rc = copy_entry(record, btk_addr_pick(list));
    // The resolver puts the canonical name on the first entry of its list, so it is read from
    // there even when btk_addr_pick chose a later one.
    if (rc == E_OK && canonical_name && list->canonical_name) {
        size_t length = std::strlen(list->canonical_name);
        *canonical_name = static_cast<char*>(btk_malloc(length + 1));
        if (*canonical_name)
            std::memcpy(*canonical_name, list->canonical_name, length + 1);
        else
            rc = E_NO_MEMORY;
    }
    // The chosen entry belongs to the list, so the list can go once the address and the name have
    // been copied.
    btk_freeaddrinfo(list);
    return rc;
}

// The address is expected in network byte order already, while the port comes in host order and is
// swapped here. Callers clear the record first, which leaves protocol and canonical name at zero.
void set_inet(btkAddrInfo* record, uint32_t address, int32_t port)
{
    PlatSockAddrIn in{};
    in.family = PLAT_AF_INET;
    in.port = to_network(uint16_t(port));
    in.address = address;
    std::memcpy(record->storage, &in, sizeof in);
    record->family = PLAT_AF_INET;
    record->socket_type = PLAT_SOCK_STREAM;
    record->address_length = sizeof in;
    record->address = reinterpret_cast<PlatSockAddr*>(record->storage);
}

void set_inet6(btkAddrInfo* record, const uint8_t (&address)[16], int32_t port)
{
    PlatSockAddrIn6 in6{};
    in6.family = PLAT_AF_INET6;
    in6.port = to_network(uint16_t(port));
    std::memcpy(in6.address, address, sizeof in6.address);
    std::memcpy(record->storage, &in6, sizeof in6);
    record->family = PLAT_AF_INET6;
    record->socket_type = PLAT_SOCK_STREAM;
    record->address_length = sizeof in6;
    record->address = reinterpret_cast<PlatSockAddr*>(record->storage);
}

uint32_t loopback_v4()
{
    // Copying the bytes in written order gives network order in memory whatever the host's byte
    // order is.
    const uint8_t bytes[4] = { 127, 0, 0, 1 };
    uint32_t address;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

// Local records whose canonical name goes with them.
struct AddrHolder {
    // Cleared at the start, so the release in the destructor finds a null name even when the
    // address routine rejects its arguments before touching the record.
    btkAddrInfo record{};
    ~AddrHolder() { btk_addr_release(&record); }
};

// 0 untested, 1 lacks IPv4, 2 has IPv4. Racing first uses compute the same.
std::atomic<int> s_lacks_ipv4{ 0 };

}  // namespace

// ---- address routines -------------------------------------------------------

int32_t btk_addr_for(btkAddrInfo* record, int32_t family, const char* host, int32_t port)
{
    // A null host means the wildcard address, an empty one or "localhost" the loopback address,
    // and other names go to the resolver.
    if (!host)
        return btk_addr_any(record, family, port);
    if (is_localhost(host))
        return btk_addr_loopback(record, family, port);
    return btk_addr_resolve(record, family, host, port);
}

int32_t btk_addr_loopback(btkAddrInfo* record, int32_t family, int32_t port)
{
    if (!record || port_out_of_range(port))
        return E_INVALID_ARG;
    // Clearing drops a canonical name without freeing it, so a record that is used again must be
    // released first.
    std::memset(record, 0, sizeof *record);
    if (family == PLAT_AF_INET) {
        set_inet(record, loopback_v4(), port);
        return E_OK;
    }
    if (family == PLAT_AF_INET6) {
        const uint8_t loopback[16] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
        set_inet6(record, loopback, port);
        return E_OK;
    }
    // For an unspecified family the resolver decides: a null host without PLAT_AI_PASSIVE yields a
    // loopback address.
    return resolve_into(record, nullptr, port, PLAT_AI_NUMERICSERV, family, nullptr);
}

int32_t btk_addr_any(btkAddrInfo* record, int32_t family, int32_t port)
{
    if (!record || port_out_of_range(port))
        return E_INVALID_ARG;
    std::memset(record, 0, sizeof *record);
    // PLAT_AI_PASSIVE makes the resolver answer a null host with the wildcard address, which suits
    // a bind.
    if (family == PLAT_AF_UNSPEC)
        return resolve_into(record, nullptr, port, PLAT_AI_PASSIVE | PLAT_AI_NUMERICSERV, family, nullptr);
    if (family == PLAT_AF_INET) {
        set_inet(record, 0, port);
        return E_OK;
    }
    if (family == PLAT_AF_INET6) {
        const uint8_t any[16] = {};
        set_inet6(record, any, port);
        return E_OK;
    }
    return E_INVALID_ARG;
}

int32_t btk_addr_resolve(btkAddrInfo* record, int32_t family, const char* host, int32_t port)
{
    if (!record || !host || port_out_of_range(port))
        return E_INVALID_ARG;
    // Answered without the resolver for the two internet families, in which case the record gets
    // no canonical name.
    if (btk_strcasecmp(host, "localhost") == 0)
        return btk_addr_loopback(record, family, port);
    std::memset(record, 0, sizeof *record);
    return resolve_into(record, host, port, PLAT_AI_CANONNAME | PLAT_AI_NUMERICSERV, family,
                        &record->canonical_name);
}

// Frees the name alone, since the address lies inside the record. Nulling the pointer makes a
// second release harmless. Records from btk_resolve_address need btk_resolve_address_free instead.
void btk_addr_release(btkAddrInfo* record)
{
    if (!record)
        return;
    btk_free(record->canonical_name);
    record->canonical_name = nullptr;
}

// Prefers the first IPv4 entry when this host has IPv4: from a list of IPv6 then IPv4 the second
// is returned. Without such an entry, or on a host lacking IPv4, the head is returned. The result
// points into the list and lives as long as it does.
const PlatAddrInfo* btk_addr_pick(const PlatAddrInfo* list)
{
    if (!list || btk_host_lacks_ipv4())
        return list;
    for (const PlatAddrInfo* entry = list; entry; entry = entry->next) {
        if (entry->family == PLAT_AF_INET)
            return entry;
    }
    return list;
}

bool btk_host_lacks_ipv4()
{
    int known = s_lacks_ipv4.load(std::memory_order_relaxed);
    if (known == 0) {
        // Starts out true, so a failed lookup of the own name also counts as lacking IPv4, and
        // that answer is kept for the life of the process.
        bool lacks = true;
        char name[HOST_NAME_SIZE];
        PlatAddrInfo* list = nullptr;
        if (btk_gethostname(name, sizeof name) == 0 && btk_getaddrinfo(name, nullptr, nullptr, &list) == 0) {
            for (const PlatAddrInfo* entry = list; entry; entry = entry->next) {
                if (entry->family == PLAT_AF_INET)
                    lacks = false;
            }
        }
        btk_freeaddrinfo(list);
        known = lacks ? 1 : 2;
        // Relaxed order is enough because the number stands alone and publishes no other data.
        s_lacks_ipv4.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

int32_t btk_addr_port(const btkAddrInfo* record)
{
    if (!record || !record->address || (record->family != PLAT_AF_INET && record->family != PLAT_AF_INET6))
        return -1;
    // Both address records keep the port at the same place.
    PlatSockAddrIn in;
    // Copies just the family and port, the part the IPv4 and IPv6 layouts share, so the shorter
    // structure serves for both.
    std::memcpy(&in, record->address, sizeof in.family + sizeof in.port);
    return to_host(in.port);
}

// Returns the port held before, or -1 when nothing was changed. A result of 0 is a valid old port,
// not a failure.
int32_t btk_addr_set_port(btkAddrInfo* record, int32_t port)
{
    if (!record || port_out_of_range(port) || !record->address
        || (record->family != PLAT_AF_INET && record->family != PLAT_AF_INET6))
        return -1;
    int32_t old = btk_addr_port(record);
    uint16_t network = to_network(uint16_t(port));
    std::memcpy(reinterpret_cast<char*>(record->address) + offsetof(PlatSockAddrIn, port), &network, sizeof network);
    return old;
}

// Passes the resolver's own error code through when the lookup fails, and writes the output
// pointer on success alone. The caller then owns the record and frees it with
// btk_resolve_address_free.
int32_t btk_resolve_address(const char* host, const char* service, const PlatAddrInfo* hints, btkAddrInfo** out)
{
    if (!out)
        return E_INVALID_ARG;
    PlatAddrInfo* list = nullptr;
    int rc = btk_getaddrinfo(host, service, hints, &list);
    if (rc != 0)
        return rc;
    if (!list)
        return BTK_RESOLVE_NO_DATA;
    const PlatAddrInfo* entry = btk_addr_pick(list);
    auto* record = static_cast<btkAddrInfo*>(btk_malloc(sizeof(btkAddrInfo)));
    // Unlike the inline records, this one gets a separate block for its address, sized by the
    // entry. An entry without an address is allowed and leaves the pointer null.
    void* address = entry->address ? btk_malloc(entry->address_length) : nullptr;
    if (!record || (entry->address && !address)) {
        btk_free(record);
        btk_free(address);
        btk_freeaddrinfo(list);
        return E_NO_MEMORY;
    }
    std::memset(record, 0, sizeof *record);
    record->flags = entry->flags;
    record->family = entry->family;
    record->socket_type = entry->socket_type;
    record->protocol = entry->protocol;
    record->address_length = entry->address_length;
    if (address)
        std::memcpy(address, entry->address, entry->address_length);
    record->address = static_cast<PlatSockAddr*>(address);
    // The name is cut to 1024 characters plus a terminator. Running out of memory here does not
    // fail the call, so callers must be ready for a null canonical name.
    if (list->canonical_name) {
        size_t length = strnlen(list->canonical_name, HOST_NAME_SIZE - 1);
        record->canonical_name = static_cast<char*>(btk_malloc(length + 1));
        if (record->canonical_name) {
            std::memcpy(record->canonical_name, list->canonical_name, length);
            record->canonical_name[length] = '\0';
        }
    }
    btk_freeaddrinfo(list);
    *out = record;
    return 0;
}

void btk_resolve_address_free(btkAddrInfo* record)
{
    if (!record)
        return;
    // Frees the address as a block of its own, so a record whose address points into its inline
    // storage must not be passed here.
    btk_free(record->address);
    btk_free(record->canonical_name);
    btk_free(record);
}

// ---- readiness and transfer -------------------------------------------------

namespace {

// Waits on a single handle in one set. A null time-out waits without limit, and a zero one returns
// at once.
int select_one(PlatSocket handle, bool for_write, const PlatTimeVal* timeout)
{
    PlatFdSet set;
    btk_fd_zero(&set);
    btk_fd_set(handle, &set);
    return for_write ? btk_select(64, nullptr, &set, nullptr, timeout) : btk_select(64, &set, nullptr, nullptr, timeout);
}

}  // namespace

bool btkSocket_IsReadable(PlatSocket handle)
{
    const PlatTimeVal now = { 0, 0 };
    // Compares with zero, so a negative result from a failed select also yields true and the error
    // shows up in the transfer that follows.
    return select_one(handle, false, &now) != 0;
}

bool btkSocket_IsWritable(PlatSocket handle)
{
    const PlatTimeVal now = { 0, 0 };
    return select_one(handle, true, &now) != 0;
}

bool btkSocket_WaitReadable(PlatSocket handle, btkTimeValue timeout)
{
    if (timeout.IsUnlimited())
        return select_one(handle, false, nullptr) != 0;
    const PlatTimeVal limit = to_timeval(timeout);
    return select_one(handle, false, &limit) != 0;
}

// On failure the count is left untouched. Success with a count of 0 for a non-empty buffer means
// that the peer has ended its side of a stream.
bool btkSocket_Receive(PlatSocket handle, char* buffer, int length, int* count, bool out_of_band)
{
    int n = btk_recv(handle, buffer, length, out_of_band ? PLAT_MSG_OOB : 0);
    if (n == PLAT_SOCKET_ERROR)
        return false;
    *count = n;
    return true;
}

// A successful send may take fewer bytes than asked for, so the caller has to go on from the
// returned count.
bool btkSocket_Send(PlatSocket handle, const char* buffer, int length, int* count, bool out_of_band)
{
    int n = btk_send(handle, buffer, length, out_of_band ? PLAT_MSG_OOB : 0);
    if (n == PLAT_SOCKET_ERROR)
        return false;
    *count = n;
    return true;
}

// ---- btkSocket --------------------------------------------------------------

btkSocket::~btkSocket()
{
    if (IsOpen())
        CloseOpenHandle();
}

// True reports failure here, the reverse of Open, which relies on this.
bool btkSocket::Create(int32_t family, int32_t type, const btkAddrInfo*)
{
    m_handle = btk_socket(family, type, 0);
    return m_handle == PLAT_INVALID_SOCKET;
}

void btkSocket::OnCreated(const btkAddrInfo*)
{
}

bool btkSocket::CloseHandle()
{
    return btk_closesocket(m_handle) != 0;
}

void btkSocket::OnClosing()
{
}

// True reports failure. The record and its address are used unchecked; BindAddr tests both before
// it calls this.
bool btkSocket::Bind(const btkAddrInfo* record)
{
    return btk_bind(m_handle, record->address, int(record->address_length)) != 0;
}

void btkSocket::CloseOpenHandle()
{
    // The hook runs first, while the handle is still valid.
    OnClosing();
    (void)CloseHandle();
    m_family = 0;
    // Forgotten even if closing failed, so a later close cannot hit a number the system has handed
    // out again.
    m_handle = PLAT_INVALID_SOCKET;
}

bool btkSocket::Open(int32_t family, int32_t type, const btkAddrInfo* record)
{
    // A socket that is open already is closed first, since its handle would otherwise be
    // overwritten and leak.
    if (IsOpen())
        CloseOpenHandle();
    m_status = BTK_SOCKET_STATUS_OK;
    if (Create(family, type, record)) {
        m_handle = PLAT_INVALID_SOCKET;
        return false;
    }
    m_family = family;
    // Keeps child processes from inheriting the socket, which could hold a port or connection open
    // after this process closes it. Failing to set this fails the open. OnClosing then runs
    // without OnCreated having run.
    if (btk_set_handle_inherit(handle_of(m_handle), 0) != 0) {
        CloseOpenHandle();
        return false;
    }
    OnCreated(record);
    return true;
}

void btkSocket::Close()
{
    if (IsOpen())
        CloseOpenHandle();
}

// Takes over the handle without closing one held before; AcceptInto closes the target first for
// that reason.
void btkSocket::Adopt(PlatSocket handle, int32_t family)
{
    m_handle = handle;
    m_family = family;
    m_status = BTK_SOCKET_STATUS_OK;
}

bool btkSocket::BindAndListen(int32_t port, int32_t family, const char* host)
{
    AddrHolder holder;
    if (btk_addr_for(&holder.record, family, host, port) != E_OK)
        return false;
    // Opens with the family of the resolved record, because the requested one may be unspecified.
    // The steps stop at the first failure, and the close below undoes what was done.
    if (Open(holder.record.family, PLAT_SOCK_STREAM, &holder.record) && BindAddr(&holder.record)
        && btk_listen(m_handle, LISTEN_BACKLOG) == 0)
        return true;
    Close();
    return false;
}

bool btkSocket::BindAddr(btkAddrInfo* record)
{
    if (!IsOpen() || !record || !record->address || Bind(record))
        return false;
    // Binding to port 0 makes the system choose a port. The bound address is read back into the
    // record so that the caller and m_port see the real number; the length check keeps the copy
    // within the address already there.
    if ((record->family == PLAT_AF_INET || record->family == PLAT_AF_INET6) && btk_addr_port(record) == 0) {
        PlatSockAddrIn6 bound{};
        int length = sizeof bound;
        if (btk_getsockname(m_handle, reinterpret_cast<PlatSockAddr*>(&bound), &length) == 0 && length > 0
            && length <= record->address_length)
            std::memcpy(record->address, &bound, size_t(length));
    }
    m_port = btk_addr_port(record);
    return true;
}

// ---- stream sockets ---------------------------------------------------------

namespace {

// Waits for a connect that a non-blocking socket has started.
bool wait_connected(PlatSocket handle, btkTimeValue timeout)
{
    PlatFdSet write;
    PlatFdSet except;
    btk_fd_zero(&write);
    // The exception set is watched as well because Winsock reports a failed connect there and not
    // as writable.
    btk_fd_zero(&except);
    btk_fd_set(handle, &write);
    btk_fd_set(handle, &except);
    const PlatTimeVal limit = to_timeval(timeout);
    int ready = btk_select(64, nullptr, &write, &except, &limit);
    if (ready == 0) {
        // Select sets no error when time runs out, so one is stored for callers that read the last
        // error.
        plat_set_last_error(PLAT_WSAETIMEDOUT);
        return false;
    }
    if (ready < 0)
        return false;
    int error = 0;
    int length = sizeof error;
    // Readiness just says that the attempt has ended; the socket's pending error tells whether it
    // succeeded.
    if (btk_getsockopt(handle, PLAT_SOL_SOCKET, PLAT_SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return false;
    if (error != 0) {
        // Reading the pending error clears it on the socket, so it is kept as the last error.
        plat_set_last_error_from_errno(error);
        return false;
    }
    return true;
}

// Connects a blocking socket. A limited time-out bounds the attempt: the
// connect runs non-blocking and is waited for, then the socket blocks again.
bool connect_bounded(PlatSocket handle, const btkAddrInfo* record, btkTimeValue timeout)
{
    const int length = int(record->address_length);
    if (timeout.IsUnlimited())
        return btk_connect(handle, record->address, length) == 0;
    if (btk_set_socket_nonblocking(handle, 1) != 0)
        return false;
    bool connected = btk_connect(handle, record->address, length) == 0;
    // Would-block means the connect is under way; other errors are final and need no wait.
    if (!connected && plat_get_last_error() == PLAT_WSAEWOULDBLOCK)
        connected = wait_connected(handle, timeout);
    // Saved because the switch back to blocking mode may overwrite the error of the connect
    // itself.
    uint32_t error = plat_get_last_error();
    // A socket that cannot be made blocking again counts as failed even if it connected, since its
    // users expect blocking calls.
    if (btk_set_socket_nonblocking(handle, 0) != 0)
        return false;
    plat_set_last_error(error);
    return connected;
}

}  // namespace

bool btkStreamSocket::Connect(const btkAddrInfo* record, btkTimeValue timeout)
{
    if (!record || !record->address)
        return false;
    return connect_bounded(m_handle, record, timeout);
}

bool btkStreamSocket::Receive(char* buffer, int length, int* count, bool out_of_band)
{
    return btkSocket_Receive(m_handle, buffer, length, count, out_of_band);
}

bool btkStreamSocket::Send(const char* buffer, int length, int* count, bool out_of_band)
{
    return btkSocket_Send(m_handle, buffer, length, count, out_of_band);
}

bool btkStreamSocket::ConnectTo(const char* host, int32_t port, int32_t family, btkTimeValue timeout)
{
    // Refused here because btk_addr_for would turn a null host into the wildcard address.
    if (!host)
        return false;
    AddrHolder holder;
    if (btk_addr_for(&holder.record, family, host, port) != E_OK)
        return false;
    return ConnectAddr(&holder.record, timeout);
}

bool btkStreamSocket::ConnectAddr(const btkAddrInfo* record, btkTimeValue timeout)
{
    if (!record)
        return false;
    // Connects a freshly opened socket. If either step fails, the close below leaves no half-open
    // handle behind.
    if (Open(record->family, PLAT_SOCK_STREAM, record) && Connect(record, timeout))
        return true;
    Close();
    return false;
}

bool btkNBStreamSocket::SetNonBlocking(bool on)
{
    if (btk_set_socket_nonblocking(m_handle, on ? 1 : 0) != 0)
        return false;
    // Recorded after the system has accepted the mode, because Connect chooses its path by this
    // flag.
    m_nonblocking = on;
    return true;
}

// In non-blocking mode false may just mean that the connect is still under way, with would-block
// as the last error, so the caller has to check that before giving up.
bool btkNBStreamSocket::Connect(const btkAddrInfo* record, btkTimeValue timeout)
{
    if (!record || !record->address)
        return false;
    // A socket in non-blocking mode only starts the connect; its owner waits.
    if (m_nonblocking)
        return btk_connect(m_handle, record->address, int(record->address_length)) == 0;
    return connect_bounded(m_handle, record, timeout);
}

// ---- accepting sockets ------------------------------------------------------

bool btkAcceptSocket::Listen()
{
    // True reports failure, unlike btkServerSocket::Listen.
    return btk_listen(m_handle, ACCEPT_BACKLOG) != 0;
}

PlatSocket btkAcceptSocket::Accept()
{
    // An IPv6 address record has room for an IPv4 peer too. The peer's address is not passed on.
    PlatSockAddrIn6 peer{};
    int length = sizeof peer;
    return btk_accept(m_handle, reinterpret_cast<PlatSockAddr*>(&peer), &length);
}

bool btkAcceptSocket::AcceptInto(btkStreamSocket& target)
{
    // Accepting comes before the target is closed, so a failed accept leaves the target's present
    // connection alone.
    PlatSocket accepted = Accept();
    if (accepted == PLAT_INVALID_SOCKET)
        return false;
    target.Close();
    target.Adopt(accepted, m_family);
    (void)btk_set_handle_inherit(handle_of(accepted), 0);
    // There is no address record for an accepted socket, so the hook must cope with null.
    target.OnCreated(nullptr);
    return true;
}

// ---- listening socket owner -------------------------------------------------

btkServerSocket::~btkServerSocket()
{
    delete m_listener;
}

// The caller owns the returned socket; null covers lack of memory, no listener and a failed
// accept. It does not wait with a time-out itself, which is why Accept calls WaitForConnection
// first.
btkStreamSocket* btkServerSocket::AcceptStream()
{
    auto* stream = new (std::nothrow) btkStreamSocket();
    if (!stream)
        return nullptr;
    if (!m_listener || !m_listener->AcceptInto(*stream)) {
        delete stream;
        return nullptr;
    }
    return stream;
}

btkAcceptSocket* btkServerSocket::NewListenSocket()
{
    return new (std::nothrow) btkAcceptSocket();
}

bool btkServerSocket::WaitForConnection(btkTimeValue timeout)
{
    if (!m_listener)
        return false;
    PlatFdSet read;
    PlatFdSet write;
    PlatFdSet except;
    btk_fd_zero(&read);
    btk_fd_zero(&write);
    btk_fd_zero(&except);
    // A listening socket turns readable when a connection is pending.
    btk_fd_set(m_listener->Handle(), &read);
    if (timeout.IsUnlimited())
        return btk_select(64, &read, &write, &except, nullptr) == 1;
    const PlatTimeVal limit = to_timeval(timeout);
    // With one handle in the sets, 1 is the sole success; a time-out gives 0 and an error a
    // negative number, and both return false.
    return btk_select(64, &read, &write, &except, &limit) == 1;
}

bool btkServerSocket::Listen(int32_t port, const char* host)
{
    // The old listener goes first, so that its port is free if the same one is asked for again.
    delete m_listener;
    m_port = port;
    m_listener = NewListenSocket();
    if (!m_listener || !m_listener->BindAndListen(port, PLAT_AF_UNSPEC, host)) {
        delete m_listener;
        m_listener = nullptr;
        SetError(E_SYSTEM_ERROR);
        return false;
    }
    // Replaces the requested port by the bound one, which differs when port 0 was asked for.
    m_port = m_listener->Port();
    return true;
}

bool btkServerSocket::Accept(btkSocketStream& stream, btkTimeValue timeout)
{
    if (!WaitForConnection(timeout)) {
        SetError(E_SYSTEM_ERROR);
        return false;
    }
    btkStreamSocket* socket = AcceptStream();
    // Once attached, the socket is left to the stream; until then it is owned here and deleted on
    // failure.
    if (!socket || !stream.AttachSocket(socket)) {
        delete socket;
        SetError(E_SYSTEM_ERROR);
        return false;
    }
    return true;
}

// ---- socket library ---------------------------------------------------------

WSAInitializer::WSAInitializer()
{
    if (m_started)
        return;
    // A failed start ends in the fatal-error routine instead of being reported to the caller.
    if (plat_socket_startup(SOCKET_VERSION) != 0)
        btk_fatal("WSAStartup error", "WSAInitializer::WSAInitializer", SOURCE, __LINE__);
    m_started = true;
}

WSAInitializer::~WSAInitializer()
{
    if (!m_started)
        return;
    if (plat_socket_cleanup() != 0) {
        // Read before the console calls below, which could change it.
        uint32_t error = plat_get_last_error();
        // A library that is not initialised leaves nothing to clean up, so this case passes
        // without a message.
        if (error != PLAT_WSANOTINITIALISED) {
            const char* reason = error == WSAEINPROGRESS      ? "Blocking operation is in progress"
                                 : error == PLAT_WSAENETDOWN ? "Network sybsystem has failed"
                                                              : "UNKNOWN";
            std::FILE* console = btk_get_stdout();
            std::fprintf(console, "WinSock error: %s\n", reason);
            std::fflush(console);
        }
    }
    m_started = false;
}
