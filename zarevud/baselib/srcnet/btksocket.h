// Network addresses and sockets of the base toolkit: the address class, the
// address record with the routines that build it (loopback, wildcard,
// resolved), the stream, accepting and listening socket classes, readiness
// tests on single sockets, and the process-wide start and end of the socket
// library. Every socket call goes through the runtime call table. Nothing here
// locks: one socket object belongs to one thread at a time. A socket owns its
// handle; a listening socket owner owns its listener.
#pragma once

#include <cstdint>

#include "platform/plat_socket.h"
#include "zarevud/baselib/btkobject.h"
#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/btksync.h"

class btkSocketStream;

// ---- addresses --------------------------------------------------------------

// A port and a host name. An unset host stands for the local machine's short
// name, filled in on the first GetHost.
class btkNetAddress : public virtual btkObject {
public:
    btkNetAddress() = default;
    btkNetAddress(const btkNetAddress& other);
    // A null host leaves the host unset.
    btkNetAddress(int32_t port, const char* host);
    // "host:port": the last ':' splits the text (see the .cpp for the rules).
    explicit btkNetAddress(const char* text);
    btkNetAddress& operator=(const btkNetAddress& other);

    // A copy of the host; an unset host is first resolved to the local
    // machine's short name, and the host counts as set when that worked.
    btkString GetHost();
    int32_t GetPort() const { return m_port; }
    void SetPort(int32_t port) { m_port = port; }
    void SetHost(const char* host);
    bool HostIsSet() const { return m_host_set; }

private:
    int32_t m_port = 0;
    btkString m_host = btkString::EmptyString();
    bool m_host_set = false;
};

// The local host's short name (its canonical name up to the first '.');
// false, out unchanged, when the name or its resolution fails.
bool btkResolveLocalHost(btkString& out);

// One resolved address. A record built by the routines below points its
// address at its own inline storage and owns its canonical name (free it with
// btk_addr_release); next is always null.
struct btkAddrInfo {
    int32_t flags;
    int32_t family;             // PLAT_AF_UNSPEC, PLAT_AF_INET or PLAT_AF_INET6
    int32_t socket_type;        // PLAT_SOCK_STREAM
    int32_t protocol;
    int64_t address_length;     // 16 for IPv4, 28 for IPv6
    char* canonical_name;       // C heap, or null
    PlatSockAddr* address;
    btkAddrInfo* next;
    alignas(8) unsigned char storage[32];
};

// Address routines: E_OK, E_INVALID_ARG for a null record or host or a port
// above 65535, E_ERROR when the resolver fails or finds nothing, E_NO_MEMORY.
// Each zero-fills the record before it sets it.
// Null host: the wildcard; empty or "localhost" (any case): loopback; else
// resolved by name.
[[nodiscard]] int32_t btk_addr_for(btkAddrInfo* record, int32_t family, const char* host, int32_t port);
// 127.0.0.1 or ::1; for an unspecified family the resolver's loopback list.
[[nodiscard]] int32_t btk_addr_loopback(btkAddrInfo* record, int32_t family, int32_t port);
// The all-zero address; for an unspecified family the resolver's passive list.
[[nodiscard]] int32_t btk_addr_any(btkAddrInfo* record, int32_t family, int32_t port);
[[nodiscard]] int32_t btk_addr_resolve(btkAddrInfo* record, int32_t family, const char* host, int32_t port);
// Frees the record's canonical name; the record stays usable as an address.
void btk_addr_release(btkAddrInfo* record);

// The entry to use from a resolver list: the first IPv4 entry while the
// machine has an IPv4 address of its own, else the first entry.
[[nodiscard]] const PlatAddrInfo* btk_addr_pick(const PlatAddrInfo* list);
// Whether the local host name resolves to no IPv4 address; computed once.
[[nodiscard]] bool btk_host_lacks_ipv4();
// The port in host byte order, -1 for a family without ports.
[[nodiscard]] int32_t btk_addr_port(const btkAddrInfo* record);
// Stores the port; the old port, or -1 for a null record, a port above 65535
// or a family without ports.
int32_t btk_addr_set_port(btkAddrInfo* record, int32_t port);

// Resolves host and service into a new record (picked entry, its address in
// a block of its own, the first entry's canonical name): 0, the resolver's
// code, or 11003 when it found nothing. Free with btk_resolve_address_free.
constexpr int32_t BTK_RESOLVE_NO_DATA = 11003;
[[nodiscard]] int32_t btk_resolve_address(const char* host, const char* service, const PlatAddrInfo* hints,
                                          btkAddrInfo** out);
void btk_resolve_address_free(btkAddrInfo* record);

// ---- readiness and transfer on bare handles ---------------------------------

inline void btk_fd_zero(PlatFdSet* set)
{
    set->count = 0;
}

// A failed select counts as ready, so that the call that follows reports it.
[[nodiscard]] bool btkSocket_IsReadable(PlatSocket handle);
[[nodiscard]] bool btkSocket_IsWritable(PlatSocket handle);
// INT32_MAX seconds waits without limit.
[[nodiscard]] bool btkSocket_WaitReadable(PlatSocket handle, btkTimeValue timeout);
// One recv or send; false when it failed, else true with the byte count.
bool btkSocket_Receive(PlatSocket handle, char* buffer, int length, int* count, bool out_of_band);
bool btkSocket_Send(PlatSocket handle, const char* buffer, int length, int* count, bool out_of_band);

// ---- sockets ----------------------------------------------------------------

// Status of a socket while no send or receive failure is recorded.
constexpr int32_t BTK_SOCKET_STATUS_OK = 1;

class btkSocket {
public:
    btkSocket() = default;
    btkSocket(const btkSocket&) = delete;
    btkSocket& operator=(const btkSocket&) = delete;
    // Closes an open handle (OnClosing, CloseHandle), without a shutdown.
    virtual ~btkSocket();

    // The hooks answer true when they FAILED, as the operations they stand for.
    virtual bool Create(int32_t family, int32_t type, const btkAddrInfo* record);
    virtual void OnCreated(const btkAddrInfo* record);
    virtual bool CloseHandle();
    virtual void OnClosing();
    virtual bool Bind(const btkAddrInfo* record);

    // Closes any open handle, resets the status and creates a handle that
    // child processes do not inherit. True on success.
    bool Open(int32_t family, int32_t type, const btkAddrInfo* record);
    void Close();
    // Null host: wildcard; empty or "localhost": loopback; else resolved.
    // Listens with a backlog of 128. False leaves the socket closed.
    bool BindAndListen(int32_t port, int32_t family, const char* host);
    // Binds; with port 0 the port the system chose is read back into the
    // record. The socket's port becomes the record's.
    bool BindAddr(btkAddrInfo* record);

    PlatSocket Handle() const { return m_handle; }
    int32_t Family() const { return m_family; }
    int32_t Port() const { return m_port; }
    int32_t Status() const { return m_status; }
    void SetStatus(int32_t status) { m_status = status; }
    bool IsOpen() const { return m_handle != PLAT_INVALID_SOCKET; }
    // Takes over a handle that another call made (accept); the socket must
    // be closed.
    void Adopt(PlatSocket handle, int32_t family);

protected:
    PlatSocket m_handle = PLAT_INVALID_SOCKET;
    int32_t m_family = 0;
    int32_t m_port = 0;
    int32_t m_status = BTK_SOCKET_STATUS_OK;

private:
    void CloseOpenHandle();
};

// A connected stream socket.
class btkStreamSocket : public btkSocket {
public:
    // Connects to the record's address; true on success. A limited time-out
    // bounds the attempt: the connect runs non-blocking and is waited for
    // (last error PLAT_WSAETIMEDOUT when the time-out passed).
    virtual bool Connect(const btkAddrInfo* record, btkTimeValue timeout);
    virtual bool Receive(char* buffer, int length, int* count, bool out_of_band);
    virtual bool Send(const char* buffer, int length, int* count, bool out_of_band);

    // Empty host or "localhost" (any case): loopback, never resolved; null
    // host fails. Then ConnectAddr.
    bool ConnectTo(const char* host, int32_t port, int32_t family, btkTimeValue timeout);
    // Opens a stream socket of the record's family and connects it; a
    // failure closes the handle.
    bool ConnectAddr(const btkAddrInfo* record, btkTimeValue timeout);
};

// The stream socket of the socket transport's connector, which may run it in
// non-blocking mode.
class btkNBStreamSocket : public btkStreamSocket {
public:
    // Switches non-blocking mode and records it; true on success.
    bool SetNonBlocking(bool on);
    bool IsNonBlocking() const { return m_nonblocking; }
    // In non-blocking mode only starts the connect (false with last error
    // PLAT_WSAEWOULDBLOCK while it runs); otherwise as the stream socket.
    bool Connect(const btkAddrInfo* record, btkTimeValue timeout) override;

private:
    bool m_nonblocking = false;
};

// A listening socket.
class btkAcceptSocket : public btkSocket {
public:
    // Listens with a backlog of 5; true when it FAILED.
    virtual bool Listen();
    // The accepted handle, or PLAT_INVALID_SOCKET.
    virtual PlatSocket Accept();

    // Accepts into target (closing any handle it had); the new handle is
    // made non-inheritable. False when nothing was accepted.
    bool AcceptInto(btkStreamSocket& target);
};

// Owner of a listening socket. Failures set error E_SYSTEM_ERROR on the
// object.
class btkServerSocket : public virtual btkObject {
public:
    btkServerSocket() = default;
    btkServerSocket(const btkServerSocket&) = delete;
    btkServerSocket& operator=(const btkServerSocket&) = delete;
    ~btkServerSocket() override;

    // A new stream socket holding an accepted connection, or null. The
    // caller owns it.
    virtual btkStreamSocket* AcceptStream();
    virtual btkAcceptSocket* NewListenSocket();
    // True when exactly one connection is pending; INT32_MAX seconds waits
    // without limit.
    virtual bool WaitForConnection(btkTimeValue timeout);

    // Listens on port (0: the system chooses) of host (null: every address);
    // afterwards Port() is the bound port.
    bool Listen(int32_t port, const char* host);
    // Waits for a connection, accepts it and attaches it to stream.
    bool Accept(btkSocketStream& stream, btkTimeValue timeout);

    int32_t Port() const { return m_port; }
    btkAcceptSocket* Listener() const { return m_listener; }

private:
    btkAcceptSocket* m_listener = nullptr;
    int32_t m_port = 0;
};

// The process-wide start and end of the socket library. A failed start ends
// the process through the fatal report; a failed end is reported on the
// console and nothing else.
class WSAInitializer {
public:
    WSAInitializer();
    WSAInitializer(const WSAInitializer&) = delete;
    WSAInitializer& operator=(const WSAInitializer&) = delete;
    ~WSAInitializer();

    bool Started() const { return m_started; }

private:
    bool m_started = false;
};
