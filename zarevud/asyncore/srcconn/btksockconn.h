// The connection of the "net" transport over one TCP socket. Incoming bytes
// are announced through socket event notification and either read by the
// user straight from the socket (inline mode, when the connection's handler
// runs on the pool) or pumped into an in-memory pipe that the user reads at
// its own pace. Each outgoing message is written into a sub-stream of its
// own and copied onto the socket in one piece when the sub-stream is
// released. Side streams travel over extra TCP connections (tunnels) to the
// peer's sideband listener and are named to the peer by a key of three
// numbers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/plat_sockevent.h"
#include "zarevud/asyncore/srcconn/btkcommapi.h"
#include "zarevud/baselib/srcnet/btksockstream.h"

class btkSockTransport;

// Unread bytes above which the pipe's writer waits, and below which it is
// woken again.
constexpr int64_t BTK_PIPE_HIGH_WATER = 2097152;
constexpr int64_t BTK_PIPE_LOW_WATER = 524288;
constexpr int64_t BTK_PIPE_CHUNK = 65536;

// A chunked in-memory pipe with one writer and one reader: the writer takes
// free space (waiting while too much is unread) and commits what it wrote;
// the reader waits for bytes until the pipe is ended. Chunks already read are
// dropped.
class btkMemPipeBuf : public std::streambuf {
public:
    btkMemPipeBuf() = default;
    ~btkMemPipeBuf() override;
    btkMemPipeBuf(const btkMemPipeBuf&) = delete;
    btkMemPipeBuf& operator=(const btkMemPipeBuf&) = delete;

    // Where the next bytes go and how many fit there; null when the pipe was
    // aborted.
    char* WriteSpace(int64_t* room);
    // n bytes written; -1 marks the end.
    void Commit(int64_t n);
    // Ends the pipe and wakes a waiting writer for good.
    void Abort();
    // Empties the pipe for another use.
    void Reset();
    [[nodiscard]] int64_t Written();
    // Bytes written and not yet read (seen from the reader's side).
    [[nodiscard]] int64_t Unread();
    [[nodiscard]] bool Ended();
    // Whether the writer waits for the reader to drain the pipe.
    [[nodiscard]] bool WriterWaiting();
    // Whether the reader waits for bytes.
    [[nodiscard]] bool ReaderWaiting();

protected:
    int underflow() override;
    std::streamsize showmanyc() override;

private:
    int64_t position_locked() const;
    void drop_read_locked(int64_t position);

    std::mutex m_lock;
    std::condition_variable m_data;
    std::condition_variable m_drain;
    std::deque<char*> m_chunks;
    int64_t m_base = 0;       // stream position of the first chunk
    int64_t m_get_base = 0;   // stream position of eback()
    int64_t m_read = 0;       // read position seen at the last underflow
    int64_t m_written = 0;
    bool m_reader_waiting = false;
    bool m_writer_waiting = false;
    bool m_ended = false;
    bool m_aborted = false;
};

class btkMemoryBuf;

class btkSockConnection : public btkConnectionImpl {
public:
    btkSockConnection(int32_t kind, btkSockTransport* transport);
    ~btkSockConnection() override;

    // Takes the socket, records the peer's endpoint; false when the stream
    // cannot attach it (the socket then stays the caller's).
    bool AttachSocket(btkStreamSocket* socket);
    // Whether the peer's socket belongs to this process's user.
    [[nodiscard]] bool PeerIsSameUser();
    [[nodiscard]] btkStreamSocket* Socket() const { return m_stream.Socket(); }
    [[nodiscard]] btkSocketStream& Stream() { return m_stream; }
    [[nodiscard]] btkMemPipeBuf& Pipe() { return m_pipe; }

    bool OpenHandler(btkEvBaseHandler** out) override;
    btkEvBaseHandler* GetHandler() override { return m_event_handler; }
    void ReleaseHandler() override;
    int32_t EndImpl() override;
    void Deactivate() override;
    void Activate() override;
    bool CanSignalInline(int64_t id, void* argument, btk_ntf_release_fn release) override;
    void PostInput(int64_t data, bool inline_allowed) override;
    void SetEnding() override;
    void SetError() override;
    const char* TypeName() override { return "SockConnection"; }

    int32_t DoNewOutputStream(OStream** out, bool sideband, const char* host, btkString* key, bool notify,
                              int64_t data) override;
    int32_t DoSend(btkIStream* input, int64_t length, bool sideband, const char* host, btkString* key) override;
    int32_t DoGetInputStream(IStream** out, const char* host, const char* key) override;

    // One step of the socket-event handler: moves what arrived.
    int32_t PumpInput();
    // Copies a released sub-stream's bytes onto the socket (null: the
    // sub-stream failed).
    void SendSubStream(btkMemoryBuf* buffer, bool notify, int64_t data);

private:
    class PipeStream;
    class OSubStream;

    void enable_notification();
    void disable_notification();
    int32_t pump_piped();
    void mark_input_closed();

    btkSocketStream m_stream;
    btkMemPipeBuf m_pipe;
    PipeStream* m_pipe_stream = nullptr;
    PipeStream* m_inline_stream = nullptr;
    btkSockTransport* m_transport;
    btkEvHandler* m_shutdown = nullptr;
    bool m_input_closed = false;
    PlatSockEvent* m_sockevent = nullptr;
    btkEvBaseEvent* m_event_handler = nullptr;
};
