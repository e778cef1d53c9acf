// Virtual channels: message channels between two peers without a
// connection of their own. A virtual channel posts its envelopes (event
// 4228) and its close request (4211) to a tunnel handler: the own handler of
// a transport channel, or of the far virtual channel when both peers live in
// this process. Everything it receives arrives as events on its own handler.
// Virtual-channel connectors open them with a VCONNECT; acceptors are local
// (registered with the transport under their peer's id) or proxies made by a
// transport channel for an acceptor that the far side announced.
#pragma once

#include <cstdint>

#include "zarevud/asyncore/srcmsgtpimpl/btkmsgchimpl.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtportimpl.h"

class btkMsgTChannel;

class btkMsgVChannel : public btkMsgChannelImpl {
public:
    // References are taken on both handlers; the own handler forwards its
    // events to this channel from now on.
    btkMsgVChannel(btkMsgPeer* remote, btkMsgPeer* local, btkEvHandler* tunnel, btkEvProxyHandler* own,
                   int32_t kind, bool recoverable, const void* connect_data, int32_t size);
    ~btkMsgVChannel() override;

    btkMsgTransport* GetTransport() override;
    // Posts the envelope to the tunnel handler: 0, or 112 when it cannot be.
    int32_t DoSend(btkMsgEnvelopeImpl* envelope, bool flag, btkEvHandler* handler) override;

    const char* TypeName() override { return "MsgVChannel"; }
    bool OpenHandler(btkEvBaseHandler** out) override;
    btkEvBaseHandler* GetHandler() override;
    void ReleaseHandler() override;
    void Deactivate() override;
    void Activate() override;
    // The close step: one VCLOSE to the tunnel, answered 0 at once.
    int32_t EndImpl() override;
    bool OnProxyEvent(int32_t reason, int64_t code, void* data, void* source, int64_t argument) override;

    [[nodiscard]] bool Recoverable() const { return m_recoverable; }
    [[nodiscard]] btkEvHandler* Tunnel() const { return m_tunnel; }

private:
    btkEvProxyHandler* m_own = nullptr; // one reference
    btkEvHandler* m_tunnel = nullptr;   // one reference
    bool m_recoverable = false;
};

class btkVCAcceptor : public btkChannelAcceptorImpl, public btkMsgTransportAcceptor {
public:
    // tunnel: the transport channel of a proxy (a reference is taken), null
    // for a local acceptor.
    btkVCAcceptor(btkMsgPeer* local, btkMsgTChannel* tunnel, int32_t kind, bool recoverable);
    ~btkVCAcceptor() override;

    // Start: data is the time-out (a btkTimeValue pointer, null for none),
    // flag non-zero when it is absolute.
    int32_t StartStep(int64_t data, int32_t flag) override;
    int32_t AcceptChannel(btkMsgEnvelopeImpl* request, btkEvHandler* requester, btkEvHandler** link_handler,
                          bool relayed) override;
    int32_t AcceptRecovery(btkMsgEnvelopeImpl* request, btkEvHandler* requester, btkEvHandler** link_handler,
                           bool relayed) override;
    bool IsRecoverable() override { return m_recoverable; }
    btkMsgPeer* AcceptorPeer() override { return m_local; }

    const char* TypeName() override { return "MsgVCAcceptor"; }
    bool OpenHandler(btkEvBaseHandler** out) override;
    btkEvBaseHandler* GetHandler() override;
    void ReleaseHandler() override;
    void Deactivate() override {}
    void Activate() override {}
    int32_t EndImpl() override;
    bool OnProxyEvent(int32_t, int64_t, void*, void*, int64_t) override { return true; }

private:
    int32_t accept(btkMsgEnvelopeImpl* request, btkEvHandler* requester, btkEvHandler** link_handler, bool relayed,
                   bool recovery);

    btkEvProxyHandler* m_own = nullptr;  // a local acceptor's, made on first use
    btkMsgTChannel* m_tunnel = nullptr;  // a proxy's transport channel
    bool m_recoverable = false;
};

class btkVCConnector : public btkChannelConnectorImpl {
public:
    btkVCConnector(btkMsgPeer* remote, btkMsgPeer* local, int32_t kind, bool recoverable);
    ~btkVCConnector() override;

    // Start: data is the time-out (a btkTimeValue pointer, null for none),
    // flag non-zero when it is absolute. Sends the VCONNECT to a local
    // acceptor, or through the route to the remote peer (297 without one).
    int32_t StartStep(int64_t data, int32_t flag) override;
    const char* TypeName() override { return "MsgVCConnector"; }
    bool OpenHandler(btkEvBaseHandler** out) override;
    btkEvBaseHandler* GetHandler() override;
    void ReleaseHandler() override;
    void Deactivate() override;
    void Activate() override;
    int32_t EndImpl() override { return E_OK; }
    bool OnProxyEvent(int32_t reason, int64_t code, void* data, void* source, int64_t argument) override;

private:
    void make_channel(btkMsgEnvelopeImpl* answer);

    btkEvProxyHandler* m_own = nullptr;       // handed to the channel made
    btkEvHandler* m_peer_handler = nullptr;   // the far channel's own handler (local acceptor)
    btkMsgTChannel* m_tunnel = nullptr;       // the route (one reference)
    bool m_recoverable = false;
};
