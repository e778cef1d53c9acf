// The socket stream: a two-way stream with time-outs over a connected stream
// socket, through a buffered socket stream buffer (4096 bytes each way) and,
// by default, the shared XDR serializer, so integers travel most significant
// byte first. Output is sent only when the put area is full, on a flush, before
// a refill, or when the stream is closed or destroyed. A stream and its buffer
// belong to one thread at a time. The stream owns the socket and the buffer
// while it is attached; the buffer only uses the socket.
#pragma once

#include <cstdint>

#include "zarevud/baselib/srcnet/btksocket.h"
#include "zarevud/baselib/streamsrc/btkstream.h"
#include "zarevud/baselib/streamsrc/gensbuf.h"

class btkIOSerializer;

constexpr int32_t BTK_SOCKET_BUFFER_SIZE = 4096;

// Two-way buffer whose device is a stream socket. A failed send or receive
// stores its error in the socket's status: E_OVERFLOW when the system had no
// buffer space, else the stream error of btkStreamError_FromSystem.
class btkSocketStreamBuf : public btkIOStreamBuf {
public:
    explicit btkSocketStreamBuf(btkStreamSocket* socket);
    // Sends all pending output first.
    ~btkSocketStreamBuf() override;

    // Count received, or -1 for a time-out, a failure or the peer's end of
    // data (which leaves the socket's status as it was).
    int Receive(char* buffer, int length);
    // Count sent (maybe less than length), or -1.
    int Send(const char* buffer, int length);

    int DeviceRead(char* buffer, int length) override { return Receive(buffer, length); }
    int DeviceWrite(const char* buffer, int length) override { return Send(buffer, length); }

    btkStreamSocket* Socket() const { return m_socket; }

protected:
    btkStreamSocket* m_socket;
    btkTimeValue m_receive_timeout = BTK_TIME_UNLIMITED;
    bool m_timed_out = false;       // the last receive ended because the time-out passed
};

// The socket buffer with the extended interface: a receive time-out and
// non-blocking views of what can be read or written now.
class xsocketbuf : public xstreambuf, public btkSocketStreamBuf {
public:
    explicit xsocketbuf(btkStreamSocket* socket);
    ~xsocketbuf() override;

    // Readiness events on the buffer's socket (btkRdSOCKETEvent and
    // btkWrSOCKETEvent); the caller deletes them.
    btkBaseEvent* NewReadEvent() override;
    btkBaseEvent* NewWriteEvent() override;
    btkBaseEvent* NewExceptEvent() override { return nullptr; }
    btkBaseEvent* NewCloseEvent() override { return nullptr; }

    void SetTimeout(btkTimeValue timeout) override { m_receive_timeout = timeout; }
    btkTimeValue GetTimeout() const override { return m_receive_timeout; }
    bool TimedOut() const override { return m_timed_out; }

    // Refills once when the socket is readable now (a failed refill sets the
    // error flag), then views the unread input; releasing it consumes what
    // the view delivered.
    std::streambuf* ReadView() override;
    void ReleaseReadView() override;
    // Sends what the socket takes now once (a failure sets the error flag),
    // then views the free output space; releasing it keeps what was written.
    std::streambuf* WriteView() override;
    void ReleaseWriteView() override;

private:
    btkStreamViewSlot m_view;
};

class btkSocketStream : public btkCLStream {
public:
    btkSocketStream() = default;
    // Sends what is buffered and closes the socket, without a shutdown.
    ~btkSocketStream() override;

    // Takes the socket (on success) with a new buffer over it; a null
    // serializer is the shared XDR serializer. An attached stream is closed
    // first. False when the buffer cannot be made.
    virtual bool Attach(btkStreamSocket* socket, btkIOSerializer* serializer);
    virtual bool AttachSocket(btkStreamSocket* socket) { return Attach(socket, nullptr); }
    // Resolves the address's host (an unset host is the local machine),
    // connects within the time-out and attaches the socket. False leaves the
    // stream unattached and its state untouched.
    virtual bool Connect(const btkNetAddress& address, btkTimeValue timeout);
    virtual btkStreamSocket* NewSocket();

    // Flushes (a failure sets bad), then deletes the buffer and the socket.
    bool Close() override;
    // End of data on a socket with a recorded failure is bad.
    void SetState(int32_t bits) override;

    // The peer's host name (by reverse look-up) and port.
    bool GetPeerAddress(btkNetAddress& address);

    btkStreamSocket* Socket() const { return m_socket; }
    xsocketbuf* Buffer() const { return m_buffer; }

private:
    btkStreamSocket* m_socket = nullptr;
    xsocketbuf* m_buffer = nullptr;
};
