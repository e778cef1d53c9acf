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
#include "platform/plat_socket.h"
#include "zarevud/asyncore/srcconn/btkcommapi.h"
#include "zarevud/asyncore/srcconn/btkmempipe.h"
#include "zarevud/baselib/srcnet/btksockstream.h"

class btkSockTransport;

class btkMemoryBuf;

// Whether the socket at the other end belongs to this process's user.
[[nodiscard]] bool btk_sock_peer_is_same_user(btkStreamSocket* socket);

// What one connection's peer may make the receiving side hold: incoming
// tunnels (each keeps a reader thread while it reads), and bodies read
// before they were asked for (each up to the pipe's high-water mark). A
// peer asking for more fails its connection.
inline constexpr int32_t BTK_SIDE_MAX_TUNNELS = 64;
inline constexpr int32_t BTK_SIDE_MAX_UNREQUESTED_BODIES = 256;
inline constexpr int64_t BTK_SIDE_MAX_UNREQUESTED_BYTES = int64_t{16} << 20;

// Test switch, set only by tests: while on, a tunnel's writer thread
// (sending side) or reader thread (receiving side) cannot be started, as
// when memory or threads run out.
void btk_sock_fail_tunnel_threads(bool on);

// Bulk transfers straight between memory and the stream's socket, past its
// small buffer. Sends every piece in order with gathered sends (pieces are
// advanced as they go); false, with the stream bad, when the socket fails.
bool btk_sock_send_all(btkSocketStream* stream, PlatSendPiece* pieces, size_t count);
// Receives at most count bytes: what the stream holds buffered first, else
// one receive from the socket (waiting for it); the count, or 0 or less at
// the end of data or on failure, which also sets the stream's state.
int btk_sock_receive_some(btkSocketStream* stream, char* into, int count);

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

    // One step of the socket-event handler: moves what arrived (the lock is
    // held).
    int32_t PumpInput();
    // Takes a released sub-stream's bytes (good false: the sub-stream
    // failed) into the output queue. The thread that finds no other one
    // writing writes the queue, in order, with gathered writes, holding the
    // write lock (not the connection's lock) while it writes; the others
    // leave their messages to it.
    void SendSubStream(btkMemoryBuf* buffer, bool good, bool notify, int64_t data);

    // Side streams. Sending side: a tunnel to host (null: "") carrying the
    // next side stream, its key ("port|tunnel id|number") in *key; null when
    // no listener or tunnel can be had. The tunnel comes with one reference
    // for the caller.
    struct SidebandTunnelT;
    class OSidebandStream;
    class ISidebandStmT;
    SidebandTunnelT* OpenSidebandOutput(const char* host, btkString* key);
    // Receiving side: the side stream the key names (with one reference for
    // the caller), filled by the tunnel's reader, which is started with the
    // tunnel; null for a key that is not three numbers, names a port outside
    // the host's ephemeral range or another port than this connection's
    // first key did, or when the reader cannot be started.
    ISidebandStmT* OpenSidebandInput(const char* host, const char* key);
    // The accept loop of the sideband listener (its own thread).
    void SidebandAcceptLoop();
    // The tunnel writer (the sending side's writer thread: each side stream
    // once its user let go of it and the data connection is there) and the
    // tunnel reader (the receiving side's reader thread: the handshake, then
    // every body until the tunnel ends). Each runs until its tunnel closes or
    // fails.
    void TunnelWrite(SidebandTunnelT* tunnel);
    void TunnelRead(SidebandTunnelT* tunnel);
    // The peer asked the connection to hold more than it may: the
    // connection fails (its user hears of it); the process goes on.
    void fail_by_peer();
    // A tunnel's side stream went out: back onto the idle tunnels of its host.
    void ReleaseTunnel(SidebandTunnelT* tunnel);
    // An incoming side stream nobody uses any more: emptied onto the free
    // ones. False when the connection keeps no free side streams any more.
    bool RecycleSideStream(ISidebandStmT* side);
    // The connection operations' sideband forms: a side stream to write (its
    // key in *key), a send through one (length -1: the input is copied now;
    // otherwise the writer reads length bytes of it later, so it must be a
    // counted stream), and the input of the side stream a key names
    // (E_NOT_FOUND when there is none).
    int32_t NewSidebandOutput(OStream** out, const char* host, btkString* key, bool notify, int64_t data);
    int32_t SendSideband(btkIStream* input, int64_t length, const char* host, btkString* key);
    int32_t GetSidebandInput(IStream** out, const char* host, const char* key);

private:
    class PipeStream;
    class OSubStream;
    struct OutputT {
        btkMemoryBuf* buffer; // owned
        bool good;
        bool notify;
        int64_t data;
    };

    // A spare output buffer or a new one (null when memory runs out), and
    // a buffer done with, kept as a spare or freed; with the output lock
    // held.
    btkMemoryBuf* take_output_buffer();
    void keep_output_buffer_locked(btkMemoryBuf* buffer);
    // With the write lock held: writes the batch; the count that failed.
    uint32_t write_output(std::vector<OutputT>& batch);
    // With the connection's lock held: the failure, the completion notices,
    // and the buffers kept or freed.
    void finish_output(std::vector<OutputT>& batch, uint32_t failed);

    // With the tunnel lock held: a free or new side stream, referenced.
    ISidebandStmT* NewSideStream();
    // With the sideband lock held: starts the accept loop's thread.
    bool start_accept_loop();
    // With the tunnel lock and the tunnel's own lock held: starts the
    // tunnel's reader thread (which holds a reference of the tunnel).
    bool start_tunnel_reader(SidebandTunnelT* tunnel);
    // The writer's step for the side stream whose user let go of it (the
    // tunnel is marked sending): written, the tunnel idle again and the
    // completion told; false, with the data connection dropped, when the
    // tunnel failed.
    bool send_side_stream(SidebandTunnelT* tunnel);
    // One side stream onto the data connection (header, body, flush): false
    // when the data connection failed or the source ended short or bad.
    bool write_side_stream(SidebandTunnelT* tunnel, btkSocketStream* data, btkIStream* source, int64_t length);
    // Ends the sideband work: the accept loop is woken to end, the tunnels'
    // data connections are shut down, their pipes aborted and their handlers
    // stopped; the tunnels are let go.
    void close_sidebands();

    // Socket notification on or off: at once, or at the end of the pump
    // step that runs.
    void enable_notification();
    void disable_notification();
    void apply_notification();
    int32_t pump_input();
    int32_t pump_piped();
    void mark_input_closed();

    btkSocketStream m_stream;
    btkMemPipeBuf m_pipe;
    PipeStream* m_pipe_stream = nullptr;
    PipeStream* m_inline_stream = nullptr;
    btkSockTransport* m_transport;
    btkEvHandler* m_shutdown = nullptr;
    bool m_input_closed = false;
    int64_t m_inline_takes = 0; // inline input streams handed out
    bool m_pumping = false;          // a pump step runs (the lock is held)
    bool m_notify_wanted = false;    // notification asked for
    bool m_notify_selected = false;  // notification the socket event has
    PlatSockEvent* m_sockevent = nullptr;
    btkEvBaseEvent* m_event_handler = nullptr;

    // Output. The output lock guards the queue, the busy flag and the spare
    // buffers; the write lock is held while bytes go onto the socket (and
    // while it closes), so batches leave in the order they were taken.
    std::mutex m_output_lock;
    std::mutex m_write_lock;
    std::vector<OutputT> m_output;
    bool m_output_busy = false; // a thread writes the queue
    std::vector<btkMemoryBuf*> m_spare_buffers;
    int32_t m_spare_chunks = 0; // the chunks the spare buffers keep
    // The writing thread's batch (the busy thread's alone) and the pieces
    // of a gathered write (under the write lock), kept between writes so
    // that a write allocates nothing for them.
    std::vector<OutputT> m_writing;
    std::vector<PlatSendPiece> m_pieces;

    // Sideband state. The sideband lock guards the listener, the waiting and
    // idle tunnels and the accept loop's flags; the tunnel lock the incoming
    // tunnels, the free side streams and the first key's port.
    std::mutex m_sideband_lock;
    std::mutex m_tunnel_lock;
    btkServerSocket* m_side_listener = nullptr;
    int32_t m_waiting_count = 0;
    bool m_accept_running = false;
    bool m_sidebands_closed = false; // changed under both locks
    std::vector<SidebandTunnelT*> m_tunnels;                          // every tunnel, one reference each
    std::map<std::string, std::vector<SidebandTunnelT*>> m_idle;       // by host, most recent last
    std::map<int32_t, SidebandTunnelT*> m_waiting;                    // outgoing, by tunnel id
    std::set<int32_t> m_used_ids;                                     // outgoing ids handed out
    std::map<std::string, std::map<int32_t, SidebandTunnelT*>> m_incoming; // by host and tunnel id
    int32_t m_incoming_count = 0;      // incoming tunnels, at most BTK_SIDE_MAX_TUNNELS
    int64_t m_unrequested_bytes = 0;   // bodies read before they were asked for: their bytes
    int32_t m_unrequested_bodies = 0;  // and their number
    std::vector<ISidebandStmT*> m_free_sides;
    int32_t m_side_port = 0; // the port the first accepted key named
};
