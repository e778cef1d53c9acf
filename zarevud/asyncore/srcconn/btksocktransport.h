// The TCP transport "net" for processes on one machine: the transport
// object, its acceptor (listens on the loopback address and queues incoming
// connections), its connector (connects without blocking to the loopback
// address) and its endpoint ("net://host:port"). Acceptor and connector poll
// from a 30-millisecond timer; every object of the transport closes itself
// when the transport's shutdown is published on the event bus.
#pragma once

#include <cstdint>
#include <mutex>

#include "zarevud/asyncore/srcconn/btkcommapi.h"
#include "zarevud/baselib/srcnet/btksocket.h"

class btkSockConnection;

// The bus topic of the transport's shutdown; its source is the transport.
constexpr int64_t BTK_SOCK_SHUTDOWN_TOPIC = 87919040;

class btkSockConnectionPoint : public btkCommEndpoint {
public:
    btkSockConnectionPoint() = default;
    // Resolved, kind 3, locator "net://host:port" (an unset host is the
    // local machine's short name).
    explicit btkSockConnectionPoint(const btkNetAddress& address);

    int32_t AddressText(btkString& out) override;
    int32_t Write(btkOStream* stream) override;
    btkCommEndpoint* Clone() override;

private:
    int32_t m_resolved = 0;
    btkNetAddress m_address;
};

class btkSockTransport : public btkTransportImplBase {
public:
    btkSockTransport() = default;

    int32_t MakeAcceptor(btkAcceptor** out, const char* address, int32_t kind) override;
    int32_t MakeConnector(btkConnector** out, const char* address, int32_t kind) override;
    // Publishes the shutdown once (1 without a bus, 164 the second time)
    // and notifies the completion handler with the data word.
    int32_t Shutdown(btkEvHandler* handler, int64_t data) override;
    int32_t AddressOf(btkString& out, const char* locator) override;
    int32_t LocatorOf(btkString& out, const char* address) override;
    int32_t NewEndpoint(btkCommEndpoint** out, const char* address) override;

    [[nodiscard]] bool Stopping();

private:
    std::mutex m_lock;
    bool m_stopping = false;
    btkEvHandler* m_completion = nullptr;
    int64_t m_completion_data = 0;
};

// The process's transport, made and registered under "net" (mask 2, level
// 1, extra 5) by the first call.
btkSockTransport* btk_sock_transport_init();

// The shutdown subscription of one object: a handler (thread mode 1) that
// closes the object, subscribed to the transport's topic. Null without a bus.
btkEvHandler* btk_sock_subscribe_shutdown(btkEvObject* object, btkSockTransport* transport);
// Stops, unsubscribes and releases it; the slot is cleared.
void btk_sock_unsubscribe_shutdown(btkEvHandler** slot, btkSockTransport* transport);

// Parses "host:port": the port field as a decimal number, 0 when it is not one.
[[nodiscard]] int32_t btk_sock_port_of(const char* address);

class btkSockAcceptor : public btkAcceptorImpl {
public:
    btkSockAcceptor(int32_t kind, btkSockTransport* transport);
    ~btkSockAcceptor() override;

    // Listens on host and port: 291 when that fails; the endpoint carries the
    // bound port.
    int32_t Listen(const char* host, int32_t port);
    int32_t StartStep(int64_t data, int32_t flag) override;
    bool OpenHandler(btkEvBaseHandler** out) override;
    btkEvBaseHandler* GetHandler() override { return m_timer; }
    void ReleaseHandler() override;
    void Activate() override;
    void Deactivate() override;
    int32_t EndImpl() override;
    const char* TypeName() override { return "SockAcceptor"; }
    bool HandleSignal(int64_t id, void* data, void* unused) override
    {
        return btkCLInstantiatorImpl::HandleSignal(id, data, unused);
    }

    // A connection of an accepted socket, or null.
    btkSockConnection* AcceptOne();
    void Poll();
    [[nodiscard]] int32_t Port() const { return m_server.Port(); }

private:
    btkServerSocket m_server;
    btkSockTransport* m_transport;
    btkEvTimer* m_timer = nullptr;
    btkEvHandler* m_shutdown = nullptr;
};

class btkSockConnector : public btkConnectorImpl {
public:
    btkSockConnector(int32_t kind, btkSockTransport* transport, int32_t port);
    ~btkSockConnector() override;

    int32_t StartStep(int64_t data, int32_t flag) override;
    bool ConnectNonBlocking(const char* host, int32_t port);
    bool OpenHandler(btkEvBaseHandler** out) override;
    btkEvBaseHandler* GetHandler() override { return m_timer; }
    void ReleaseHandler() override;
    void Activate() override;
    void Deactivate() override;
    int32_t EndImpl() override;
    int32_t TakeOne(btkConnection** out) override;
    const char* TypeName() override { return "SockConnector"; }
    bool HandleSignal(int64_t id, void* data, void* unused) override
    {
        return btkCLInstantiatorImpl::HandleSignal(id, data, unused);
    }
    void Poll();

private:
    btkNetAddress m_address;
    btkNBStreamSocket* m_socket;
    btkSockTransport* m_transport;
    btkEvTimer* m_timer = nullptr;
    btkEvHandler* m_shutdown = nullptr;
};
