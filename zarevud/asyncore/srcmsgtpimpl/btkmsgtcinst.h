// Transport-channel acceptors and connectors: they stand on a connection
// acceptor or connector of the connection framework, become its event sink,
// run the one-envelope opening exchange on each new connection (VCONNECT
// from the connecting side, VACK or VNACK back) and then hand out a
// transport channel over it. Only a VCONNECT with a sending peer opens a
// channel on the accepting side; any other envelope with a sender closes the
// connection unanswered.
#pragma once

#include <cstdint>
#include <vector>

#include "zarevud/asyncore/srcmsgtpimpl/btkmsgchimpl.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtportimpl.h"

class btkEvProxyHandler;

class btkTCAcceptorImpl : public btkChannelAcceptorImpl,
                          public btkAcceptor::EventSink,
                          public btkConnection::EventSink {
public:
    // A reference is taken on the connection acceptor.
    btkTCAcceptorImpl(btkMsgPeer* local, btkAcceptor* acceptor, int32_t kind);
    ~btkTCAcceptorImpl() override;

    // The channel over a connection whose exchange is done; null when none.
    virtual btkMsgChannel* MakeChannel(btkConnection* connection, btkMsgPeer* remote, const void* connect_data,
                                       int32_t size) = 0;
    // Whether an open request from remote is refused before any answer:
    // the connection then closes with nothing sent. None is by default.
    virtual bool RefusesOpen(btkMsgPeer* remote);

    // Start: data is the time-out (a btkTimeValue pointer, null for none),
    // flag non-zero when it is absolute.
    int32_t StartStep(int64_t data, int32_t flag) override;
    const char* TypeName() override { return "MsgTCAcceptor"; }
    bool OpenHandler(btkEvBaseHandler** out) override;
    btkEvBaseHandler* GetHandler() override;
    void ReleaseHandler() override;
    void Deactivate() override;
    void Activate() override;
    int32_t EndImpl() override;

    // The event object's own notices stay callable beside the sinks' ones.
    using btkChannelAcceptorImpl::OnFinished;
    // The connection acceptor's notices.
    bool OnAcceptRequest(btkAcceptor* acceptor) override;
    void OnConnectionPending(btkAcceptor* acceptor) override;
    void OnFinished(btkAcceptor* acceptor) override;
    // The accepted connections' notices.
    void OnInputStreamTaken(btkConnection* connection, btkConnection::IStream* stream) override;
    void OnInput(btkConnection* connection, int64_t data) override;
    void OnFinished(btkConnection* connection) override;

    [[nodiscard]] btkAcceptor* ConnectionAcceptor() const { return m_acceptor; }

private:
    // Leaves the connection: its sink is cleared and the reference dropped.
    void let_go(btkConnection* connection);

    btkAcceptor* m_acceptor = nullptr; // one reference
    btkMsgOwnHandler m_own;
    std::vector<btkConnection*> m_connections; // accepted, exchange not done; one reference each
};

class btkTCConnectorImpl : public btkChannelConnectorImpl,
                           public btkConnector::EventSink,
                           public btkConnection::EventSink {
public:
    // A reference is taken on the connection connector; the remote peer
    // comes from the opening exchange.
    btkTCConnectorImpl(btkConnector* connector, btkMsgPeer* local, int32_t kind);
    ~btkTCConnectorImpl() override;

    virtual btkMsgChannel* MakeChannel(btkConnection* connection, btkMsgPeer* remote, const void* connect_data,
                                       int32_t size) = 0;

    int32_t StartStep(int64_t data, int32_t flag) override;
    const char* TypeName() override { return "MsgTCConnector"; }
    bool OpenHandler(btkEvBaseHandler** out) override;
    btkEvBaseHandler* GetHandler() override;
    void ReleaseHandler() override;
    void Deactivate() override;
    void Activate() override;
    int32_t EndImpl() override;

    // The event object's own notices stay callable beside the sinks' ones.
    using btkChannelConnectorImpl::OnEnding;
    using btkChannelConnectorImpl::OnError;
    using btkChannelConnectorImpl::OnExpired;
    using btkChannelConnectorImpl::OnFinished;
    // The connection connector's notices.
    void OnConnectionPending(btkConnector* connector) override;
    void OnExpired(btkConnector* connector) override;
    void OnError(btkConnector* connector) override;
    void OnFinished(btkConnector* connector) override;
    // The connection's notices.
    void OnInputStreamTaken(btkConnection* connection, btkConnection::IStream* stream) override;
    void OnInput(btkConnection* connection, int64_t data) override;
    void OnEnding(btkConnection* connection) override;
    void OnError(btkConnection* connection) override;
    void OnFinished(btkConnection* connection) override;

private:
    btkConnector* m_connector = nullptr;   // one reference, cleared when it finished
    btkConnection* m_connection = nullptr; // one reference until the channel is made
    btkMsgOwnHandler m_own;
};

// The transport channel's makers.
class btkTCAcceptor : public btkTCAcceptorImpl {
public:
    using btkTCAcceptorImpl::btkTCAcceptorImpl;
    btkMsgChannel* MakeChannel(btkConnection* connection, btkMsgPeer* remote, const void* connect_data,
                               int32_t size) override;
};

class btkTCConnector : public btkTCConnectorImpl {
public:
    using btkTCConnectorImpl::btkTCConnectorImpl;
    btkMsgChannel* MakeChannel(btkConnection* connection, btkMsgPeer* remote, const void* connect_data,
                               int32_t size) override;
};
