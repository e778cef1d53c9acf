// Recovery of a transport channel whose connection was lost: the recovery
// acceptor and connector that the channel's recovery policy makes through
// the channel's factory. Each runs the opening exchange on a new connection,
// asks the channel to accept it for the attempt's token, swaps it in and
// then raises RECOVERY_COMPLETED on the channel instead of a pending
// channel; the acceptor then closes itself, the connector finishes. Lock
// order: the recovery object's, then the channel's.
#pragma once

#include <cstdint>

#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtcinst.h"

class btkMsgTChannel;

class btkMsgTCRecoveryAcceptor : public btkTCAcceptorImpl {
public:
    // A reference is taken on the channel.
    btkMsgTCRecoveryAcceptor(btkMsgTChannel* channel, btkAcceptor* acceptor, int32_t token);
    ~btkMsgTCRecoveryAcceptor() override;

    btkMsgChannel* MakeChannel(btkConnection* connection, btkMsgPeer* remote, const void* connect_data,
                               int32_t size) override;
    // Only the channel's own remote peer hears an answer.
    bool RefusesOpen(btkMsgPeer* remote) override;
    // The channel is not queued: it is the channel under recovery.
    bool QueueChannel(btkMsgChannel* channel) override;
    bool WantSignal(int64_t id, void* argument, btk_ntf_release_fn release) override;
    [[nodiscard]] bool Accepted() const { return m_accepted; }

private:
    btkMsgTChannel* m_channel;
    bool m_accepted = false;
    int32_t m_token;
};

class btkMsgTCRecoveryConnector : public btkTCConnectorImpl {
public:
    btkMsgTCRecoveryConnector(btkMsgTChannel* channel, btkConnector* connector, int32_t token);
    ~btkMsgTCRecoveryConnector() override;

    btkMsgChannel* MakeChannel(btkConnection* connection, btkMsgPeer* remote, const void* connect_data,
                               int32_t size) override;
    bool WantSignal(int64_t id, void* argument, btk_ntf_release_fn release) override;
    [[nodiscard]] bool Accepted() const { return m_accepted; }

private:
    btkMsgTChannel* m_channel;
    bool m_accepted = false;
    int32_t m_token;
};
