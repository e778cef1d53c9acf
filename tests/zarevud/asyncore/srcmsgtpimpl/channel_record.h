// What the sinks of channels, channel acceptors and connectors heard, as
// counters with a wait for a condition on them (10 s at most).
#pragma once


#include "tests/support/sink_record.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgchimpl.h"

// Counters the sinks bump.
struct Record : SinkRecord {
    // Each counter is passed to bump as the field to raise, so one Record can serve several sinks
    // at once. The errors and finished counters then add up over acceptors, connectors and
    // channels alike.
    int pending = 0;
    int connected = 0;
    int errors = 0;
    int expired = 0;
    int finished = 0;
    int ending = 0;
    int inputs = 0;
    int recovery_started = 0;
    int recovery_completed = 0;
};

// The record is borrowed and must outlive each notice the acceptor can still deliver, OnFinished
// included.
struct AcceptorSink : btkChannelAcceptor::EventSink {
    Record* r;
    explicit AcceptorSink(Record* record) : r(record) {}
    void OnChannelPending(btkChannelAcceptor*, int64_t) override { r->bump(r->pending); }
    void OnError(btkChannelAcceptor*, int64_t) override { r->bump(r->errors); }
    void OnFinished(btkChannelAcceptor*, int64_t) override { r->bump(r->finished); }
};

// Only this sink raises connected and expired. The expiry of an acceptor is not counted, because
// AcceptorSink leaves OnExpired at its default.
struct ConnectorSink : btkChannelConnector::EventSink {
    Record* r;
    explicit ConnectorSink(Record* record) : r(record) {}
    void OnConnected(btkChannelConnector*, int64_t) override { r->bump(r->connected); }
    void OnError(btkChannelConnector*, int64_t) override { r->bump(r->errors); }
    void OnExpired(btkChannelConnector*, int64_t) override { r->bump(r->expired); }
    void OnFinished(btkChannelConnector*, int64_t) override { r->bump(r->finished); }
};

// The ending, inputs and recovery counters are raised here alone. A failed recovery raises no
// recovery counter, since OnRecoveryFailed is not overridden.
struct ChannelSink : btkMsgChannel::EventSink {
    Record* r;
    explicit ChannelSink(Record* record) : r(record) {}
    void OnInputPending(btkMsgChannel*, int64_t) override { r->bump(r->inputs); }
    void OnEnding(btkMsgChannel*, int64_t) override { r->bump(r->ending); }
    void OnError(btkMsgChannel*, int64_t) override { r->bump(r->errors); }
    void OnFinished(btkMsgChannel*, int64_t) override { r->bump(r->finished); }
    void OnRecoveryStarted(btkMsgChannel*, int64_t) override { r->bump(r->recovery_started); }
    void OnRecoveryCompleted(btkMsgChannel*, int64_t) override { r->bump(r->recovery_completed); }
};

