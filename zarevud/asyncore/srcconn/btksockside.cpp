// This module implements the side streams of the socket connection: tunnels
// to the sending side's sideband listener with their handshake, the accept
// loop that pairs incoming tunnels with the waiting ones, the tunnel writer,
// the tunnel reader (a thread of its own per incoming tunnel, which takes
// each body off the tunnel as it comes, whether or not it was asked for
// yet), and the incoming side streams over pipes that are reused once nobody
// reads them any more.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/plat_random.h"
#include "platform/plat_sockevent.h"
#include "zarevud/asyncore/srcconn/btksockconn.h"
#include "zarevud/asyncore/srcconn/btksidewire.h"
#include "zarevud/asyncore/srcthreads/btkthread.h"
#include "zarevud/baselib/streamsrc/btkmemstream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

// The bytes of a side stream go out in pieces of this many, each in one
// gathered send (a body in chunks: each chunk's count).
constexpr int32_t TRANSFER_SIZE = 262144;
constexpr btkTimeValue ACCEPT_WAIT{30, 0};
constexpr btkTimeValue TUNNEL_CONNECT_WAIT{10, 0};
constexpr btkTimeValue NO_WAIT{0, 0};
constexpr btkTimeValue WAKE_WAIT{1, 0};
// How long the accept loop waits for a new tunnel's id (the receiving side
// sends it as soon as it has connected).
constexpr btkTimeValue HANDSHAKE_WAIT{3, 0};
// The echo of a tunnel id the reader offers: a sending side that never
// answers lets the reader go after this long. The sending side's listener
// answers one connection at a time, each within HANDSHAKE_WAIT, so the
// echo may come behind a few silent ones.
constexpr btkTimeValue ECHO_WAIT{10, 0};
const char* const LOOPBACK = "127.0.0.1";
// The most bytes one receive of a tunnel's reader takes: a head and a body of
// up to about this size come in one receive, where the socket stream's own
// 4,096 bytes would take a body just above the jumbo size in two. A larger
// body's first bytes pass through the buffer, the rest goes straight into
// its pipe.
constexpr int32_t TUNNEL_RECEIVE_SIZE = 16384;

// A key of exactly three decimal int32 values joined by '|' (each an
// optional '-' and digits).
bool parse_key(const char* key, int32_t values[3])
{
    const char* p = key;
    const char* const end = key + std::strlen(key);
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && (p == end || *p++ != '|'))
            return false;
        const auto [next, error] = std::from_chars(p, end, values[i]);
        if (error != std::errc())
            return false;
        p = next;
    }
    return p == end;
}

// The key that names a side stream: its sending side's listener port, its
// tunnel's id and its number, as "%d|%d|%d".
btkString side_key(int32_t port, int32_t id, int32_t number)
{
    char text[3 * 12];
    char* at = text;
    for (const int32_t value : {port, id, number}) {
        if (at != text)
            *at++ = '|';
        at = std::to_chars(at, text + sizeof text - 1, value).ptr;
    }
    *at = '\0';
    return btkString(text);
}

} // namespace

// An incoming side stream: the pipe the tunnel reader fills and the input
// stream over it. While handed out it holds its connection; its last
// release puts it back onto the connection's free side streams.
class btkSockConnection::ISidebandStmT : public btkConnection::IStream {
public:
    explicit ISidebandStmT(btkSockConnection* connection) : m_connection(connection)
    {
        m_in = &m_pipe;
        m_serializer = btkBinarySerializer::Instance();
        m_attached = true;
    }
    int32_t Release() override
    {
        const int32_t left = btkObject::DecRef(this);
        if (left > 0)
            return left;
        btkSockConnection* connection = m_connection;
        m_connection = nullptr;
        if (connection == nullptr || !connection->RecycleSideStream(this))
            delete this;
        if (connection != nullptr)
            connection->Release();
        return 0;
    }
    // Empty again, for the next side stream.
    void Recycle()
    {
        m_pipe.Reset();
        m_state = 0;
    }
    void Use(btkSockConnection* connection)
    {
        connection->AddRef();
        m_connection = connection;
    }
    btkMemPipeBuf& Pipe() { return m_pipe; }

private:
    btkSockConnection* m_connection; // referenced while handed out
    btkMemPipeBuf m_pipe;
};

// A tunnel: one extra TCP connection between the two sides that carries one
// side stream after another. Counted; holds its connection.
struct btkSockConnection::SidebandTunnelT {
    SidebandTunnelT(btkSockConnection* owner, std::string host_name) : connection(owner), host(std::move(host_name))
    {
        connection->AddRef();
    }
    ~SidebandTunnelT()
    {
        for (auto& entry : sides)
            entry.second->Release();
        if (source != nullptr)
            source->Release();
        delete data;
        std::free(transfer);
        connection->Release();
    }
    void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    std::atomic<int32_t> refs{1};
    btkSockConnection* connection; // referenced
    int32_t port = -1;             // receiving side: the sending side's listener port
    int32_t id = 0;
    int32_t stream_count = 0;      // side streams carried before the current one
    std::string host;
    std::mutex lock;               // guards what follows
    btkIStream* source = nullptr;  // a pending send's input (referenced)
    int64_t source_length = -1;
    btkMemoryBuf output;           // sending side: the current side stream's bytes
    bool output_released = false;  // its user let go of the output stream
    bool sending = false;
    bool notify = false;
    int64_t notify_data = 0;
    std::map<int32_t, ISidebandStmT*> sides; // receiving side, by number (referenced)
    std::map<int32_t, int64_t> read_numbers; // numbers whose body was read before it was asked for: its bytes
    std::set<int32_t> requested;             // numbers asked for whose body has not
    bool reading = false;                    // the reader thread runs
    btkSocketStream* data = nullptr;         // the data connection
    std::condition_variable wake;            // the writer thread waits on it
    char* transfer = nullptr;                // sending side's transfer buffer, for sources not in memory
    std::vector<PlatSendPiece> pieces;       // sending side's gathered pieces
    bool closed = false;
};

// The output stream of a tunnel: the user writes the side stream into the
// tunnel's memory; the last reference starts the transfer.
class btkSockConnection::OSidebandStream : public btkConnection::OStream {
public:
    explicit OSidebandStream(SidebandTunnelT* tunnel) : m_tunnel(tunnel)
    {
        m_out = &tunnel->output;
        m_serializer = btkXDRSerializer::Instance();
        m_attached = true;
    }
    ~OSidebandStream() override
    {
        // A small side stream on a connected, idle tunnel goes out from
        // here at once; the writer thread takes the others (one without
        // its data connection yet once the accept loop wakes it).
        bool here = false;
        {
            std::lock_guard<std::mutex> hold(m_tunnel->lock);
            m_tunnel->output_released = true;
            here = m_tunnel->data != nullptr && !m_tunnel->sending && !m_tunnel->closed && small(m_tunnel);
            if (here)
                m_tunnel->sending = true;
        }
        if (here)
            (void)m_tunnel->connection->send_side_stream(m_tunnel);
        else
            m_tunnel->wake.notify_one();
        m_tunnel->Release();
    }

    [[nodiscard]] SidebandTunnelT* Tunnel() const { return m_tunnel; }

private:
    // With the tunnel's lock held: whether its side stream is small.
    static bool small(SidebandTunnelT* tunnel)
    {
        constexpr int64_t MOST = 65536;
        if (tunnel->source != nullptr)
            return tunnel->source_length >= 0 && tunnel->source_length <= MOST;
        tunnel->output.pubsync();
        return tunnel->output.Size() <= MOST;
    }

    SidebandTunnelT* m_tunnel; // referenced
};

namespace {

std::atomic<bool> fail_tunnel_threads{false};

// Starts the tunnel's writer or reader on a thread of its own, which holds a
// tunnel reference while it runs.
bool start_tunnel_thread(btkSockConnection::SidebandTunnelT* tunnel, void (*run)(btkSockConnection::SidebandTunnelT*))
{
    if (fail_tunnel_threads.load(std::memory_order_relaxed))
        return false;
    struct Start {
        btkSockConnection::SidebandTunnelT* tunnel;
        void (*run)(btkSockConnection::SidebandTunnelT*);
    };
    auto* start = new (std::nothrow) Start{tunnel, run};
    btkThread* thread = start != nullptr ? btkThread::Create() : nullptr;
    tunnel->AddRef(); // the thread's
    const btkThreadStartAttributes attributes{BTK_THREAD_ATTR_VALID, 0, 0};
    const bool started = thread != nullptr &&
                         thread->Configure([](void* object) {
                             auto* what = static_cast<Start*>(object);
                             what->run(what->tunnel);
                             what->tunnel->Release();
                             delete what;
                         }, start, nullptr) &&
                         thread->Start(&attributes) == E_OK;
    if (thread != nullptr)
        thread->Release();
    if (!started) {
        delete start;
        tunnel->Release();
    }
    return started;
}

// A side stream's last piece goes out at once rather than waiting for the
// acknowledgement of the one before (which the far side may delay).
void send_without_delay(btkSocketStream* stream)
{
    const int32_t on = 1;
    if (stream->Socket() != nullptr)
        (void)plat_setsockopt(stream->Socket()->Handle(), PLAT_IPPROTO_TCP, PLAT_TCP_NODELAY,
                              reinterpret_cast<const char*>(&on), int(sizeof on));
}

// A tunnel's body sources: a pending send's input, or the bytes its user
// wrote into the tunnel's memory.
int read_source(void* data, char* buffer, int want)
{
    auto* source = static_cast<btkIStream*>(data);
    const int count = source->Read(buffer, want);
    return count < want && (source->StateOf() & (BTK_STREAM_BAD | BTK_STREAM_FAIL)) != 0 ? -1 : count;
}

// A pending send's input over a memory buffer of raw bytes: its bytes
// where they lie, the stream's state kept as its reads would keep it.
int64_t gather_source(void* data, int64_t want, std::vector<PlatSendPiece>& pieces)
{
    auto* source = static_cast<btkIStream*>(data);
    if (source->StateOf() != 0)
        return (source->StateOf() & (BTK_STREAM_BAD | BTK_STREAM_FAIL)) != 0 ? -1 : 0;
    auto* buffer = static_cast<btkMemoryBuf*>(source->InputBuffer());
    // What its writer left in the put area counts first.
    (void)buffer->pubsync();
    const int64_t taken = btk_side_gather_memory(buffer, want, pieces);
    if (taken == 0)
        source->SetState(BTK_STREAM_EOF); // a read at the end
    return taken;
}

} // namespace

void btk_sock_fail_tunnel_threads(bool on)
{
    fail_tunnel_threads.store(on, std::memory_order_relaxed);
}

bool btk_sock_peer_is_same_user(btkStreamSocket* socket)
{
    uint32_t uid = 0;
    return socket != nullptr && plat_socket_peer_uid(socket->Handle(), &uid) && uid == plat_current_uid();
}

// ---- sending side --------------------------------------------------------------------------

btkSockConnection::SidebandTunnelT* btkSockConnection::OpenSidebandOutput(const char* host, btkString* key)
{
    std::lock_guard<std::mutex> hold(m_sideband_lock);
    if (m_sidebands_closed)
        return nullptr;
    if (m_side_listener == nullptr) {
        auto* listener = new (std::nothrow) btkServerSocket;
        if (listener == nullptr || !listener->Listen(0, LOOPBACK)) {
            delete listener;
            return nullptr;
        }
        m_side_listener = listener;
    }
    const std::string name = host != nullptr ? host : "";
    SidebandTunnelT* tunnel = nullptr;
    if (auto idle = m_idle.find(name); idle != m_idle.end() && !idle->second.empty()) {
        tunnel = idle->second.back();
        idle->second.pop_back();
        std::lock_guard<std::mutex> hold_tunnel(tunnel->lock);
        ++tunnel->stream_count;
    } else {
        tunnel = new (std::nothrow) SidebandTunnelT(this, name);
        if (tunnel == nullptr)
            return nullptr;
        if (tunnel->output.SetChunkSize(BTK_PIPE_CHUNK, 0) == nullptr ||
            !start_tunnel_thread(tunnel, [](SidebandTunnelT* writing) { writing->connection->TunnelWrite(writing); })) {
            tunnel->Release();
            return nullptr;
        }
        // A random id, so that no other process can guess a waiting tunnel.
        do {
            uint32_t bits = 0;
            (void)plat_random_bytes(&bits, sizeof bits);
            tunnel->id = static_cast<int32_t>(bits & 0x7FFFFFFF);
        } while (m_used_ids.count(tunnel->id) != 0);
        m_used_ids.insert(tunnel->id);
        m_waiting[tunnel->id] = tunnel;
        m_tunnels.push_back(tunnel);
        if (++m_waiting_count == 1 && !start_accept_loop()) {
            --m_waiting_count;
            m_waiting.erase(tunnel->id);
            m_tunnels.pop_back();
            {
                std::lock_guard<std::mutex> hold_tunnel(tunnel->lock);
                tunnel->closed = true; // the writer ends
                tunnel->wake.notify_all();
            }
            tunnel->Release();
            return nullptr;
        }
    }
    *key = side_key(m_side_listener->Port(), tunnel->id, tunnel->stream_count);
    tunnel->AddRef(); // the caller's
    return tunnel;
}

bool btkSockConnection::start_accept_loop()
{
    btkThread* thread = btkThread::Create();
    AddRef(); // the loop's
    const btkThreadStartAttributes attributes{BTK_THREAD_ATTR_VALID, 0, 0};
    const bool started = thread != nullptr &&
                         thread->Configure([](void* object) {
                             auto* connection = static_cast<btkSockConnection*>(object);
                             connection->SidebandAcceptLoop();
                             connection->Release();
                         }, this, nullptr) &&
                         thread->Start(&attributes) == E_OK;
    if (thread != nullptr)
        thread->Release();
    if (!started) {
        Release();
        return false;
    }
    m_accept_running = true;
    return true;
}

void btkSockConnection::SidebandAcceptLoop()
{
    for (;;) {
        btkServerSocket* listener = nullptr;
        {
            std::lock_guard<std::mutex> hold(m_sideband_lock);
            if (m_sidebands_closed) {
                m_accept_running = false;
                return;
            }
            listener = m_side_listener;
        }
        if (!listener->WaitForConnection(ACCEPT_WAIT))
            continue;
        auto* stream = new (std::nothrow) btkSocketStream;
        if (stream == nullptr)
            continue;
        int32_t id = -1;
        const bool accepted = listener->Accept(*stream, NO_WAIT) && btk_sock_peer_is_same_user(stream->Socket());
        if (!accepted || !btk_side_accept_id(*stream, HANDSHAKE_WAIT, &id)) {
            delete stream;
            continue;
        }
        std::lock_guard<std::mutex> hold(m_sideband_lock);
        const auto waiting = m_waiting.find(id);
        if (m_sidebands_closed || waiting == m_waiting.end()) {
            delete stream;
            continue;
        }
        send_without_delay(stream);
        if (!btk_side_answer_id(*stream, id)) {
            delete stream;
            continue;
        }
        SidebandTunnelT* tunnel = waiting->second;
        m_waiting.erase(waiting);
        {
            std::lock_guard<std::mutex> hold_tunnel(tunnel->lock);
            tunnel->data = stream;
            tunnel->wake.notify_one(); // the writer may start
        }
        if (--m_waiting_count == 0) {
            m_accept_running = false;
            return;
        }
    }
}

void btkSockConnection::TunnelWrite(SidebandTunnelT* tunnel)
{
    // One side stream after another, each once its user let go of it and
    // the data connection is there, until the tunnel closes or fails.
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(tunnel->lock);
            tunnel->wake.wait(hold, [tunnel] {
                return tunnel->closed || (tunnel->data != nullptr && tunnel->output_released && !tunnel->sending);
            });
            if (tunnel->closed)
                return;
            tunnel->sending = true;
        }
        if (!send_side_stream(tunnel))
            return; // the tunnel is of no further use
    }
}

bool btkSockConnection::send_side_stream(SidebandTunnelT* tunnel)
{
    btkSocketStream* data = nullptr;
    btkIStream* source = nullptr;
    int64_t length = -1;
    {
        std::lock_guard<std::mutex> hold(tunnel->lock);
        data = tunnel->data;
        source = tunnel->source;
        length = tunnel->source_length;
    }
    if (!write_side_stream(tunnel, data, source, length)) {
        std::lock_guard<std::mutex> hold(tunnel->lock);
        delete tunnel->data;
        tunnel->data = nullptr;
        return false;
    }
    bool notify = false;
    int64_t notify_data = 0;
    {
        std::lock_guard<std::mutex> hold(tunnel->lock);
        notify = tunnel->notify;
        notify_data = tunnel->notify_data;
    }
    // Idle again before the completion is told, so that the next side
    // stream to the host may take the tunnel.
    ReleaseTunnel(tunnel);
    if (notify) {
        Lock();
        PostOutputCompleted(notify_data);
        Unlock();
    }
    return true;
}

bool btkSockConnection::write_side_stream(SidebandTunnelT* tunnel, btkSocketStream* data, btkIStream* source,
                                          int64_t length)
{
    // Bytes in memory go out from where they lie; any other source's through
    // the transfer buffer.
    if (source == nullptr) {
        tunnel->output.pubsync();
        length = tunnel->output.Size();
        (void)tunnel->output.pubseekpos(0, std::ios_base::in);
        return btk_side_write_body_in_place(*data, tunnel->stream_count, length, btk_side_gather_memory, &tunnel->output,
                                            TRANSFER_SIZE, tunnel->pieces);
    }
    if (btk_raw_memory_input(source) != nullptr)
        return btk_side_write_body_in_place(*data, tunnel->stream_count, length, gather_source, source, TRANSFER_SIZE,
                                            tunnel->pieces);
    if (tunnel->transfer == nullptr)
        tunnel->transfer = static_cast<char*>(std::malloc(TRANSFER_SIZE));
    return tunnel->transfer != nullptr && btk_side_write_body(*data, tunnel->stream_count, length, read_source, source,
                                                              tunnel->transfer, TRANSFER_SIZE);
}

void btkSockConnection::ReleaseTunnel(SidebandTunnelT* tunnel)
{
    {
        std::lock_guard<std::mutex> hold(tunnel->lock);
        if (tunnel->source != nullptr)
            tunnel->source->Release();
        tunnel->source = nullptr;
        tunnel->source_length = -1;
        (void)tunnel->output.SetChunkSize(BTK_PIPE_CHUNK, 0);
        tunnel->output_released = false;
        tunnel->sending = false;
        tunnel->notify = false;
        tunnel->notify_data = 0;
    }
    std::lock_guard<std::mutex> hold(m_sideband_lock);
    if (!m_sidebands_closed)
        m_idle[tunnel->host].push_back(tunnel);
}

// ---- receiving side ------------------------------------------------------------------------

btkSockConnection::ISidebandStmT* btkSockConnection::NewSideStream()
{
    ISidebandStmT* side = nullptr;
    if (!m_free_sides.empty()) {
        side = m_free_sides.back();
        m_free_sides.pop_back();
    } else {
        side = new (std::nothrow) ISidebandStmT(this);
        if (side == nullptr)
            return nullptr;
    }
    side->Use(this);
    side->AddRef();
    return side;
}

bool btkSockConnection::RecycleSideStream(ISidebandStmT* side)
{
    std::lock_guard<std::mutex> hold(m_tunnel_lock);
    if (m_sidebands_closed)
        return false;
    side->Recycle();
    m_free_sides.push_back(side);
    return true;
}

btkSockConnection::ISidebandStmT* btkSockConnection::OpenSidebandInput(const char* host, const char* key)
{
    int32_t values[3] = {};
    if (key == nullptr || !parse_key(key, values))
        return nullptr;
    const int32_t port = values[0];
    const int32_t id = values[1];
    const int32_t number = values[2];
    const std::string name = host != nullptr ? host : "";

    // Side streams whose last reference may go here are released once the
    // tunnel lock is free (their release takes it).
    ISidebandStmT* dropped[2] = {nullptr, nullptr};
    SidebandTunnelT* dropped_tunnel = nullptr;
    ISidebandStmT* side = nullptr;
    bool too_many = false;
    do {
        std::lock_guard<std::mutex> hold(m_tunnel_lock);
        if (m_sidebands_closed)
            return nullptr;
        // A connection's peer has one listener, on a port the host chose:
        // every key names the port the first one did.
        if (m_side_port == 0) {
            int32_t low = 0;
            int32_t high = 0;
            if (!plat_socket_ephemeral_range(&low, &high) || port < low || port > high)
                return nullptr;
            m_side_port = port;
        } else if (port != m_side_port) {
            return nullptr;
        }
        auto& tunnels = m_incoming[name];
        SidebandTunnelT* tunnel = nullptr;
        bool fresh_tunnel = false;
        if (const auto found = tunnels.find(id); found != tunnels.end()) {
            tunnel = found->second;
        } else if (m_incoming_count >= BTK_SIDE_MAX_TUNNELS) {
            // Every tunnel id keeps a tunnel (and, while it reads, a
            // thread) for the connection's life: a peer naming more ids
            // fails the connection.
            if (tunnels.empty())
                m_incoming.erase(name);
            too_many = true;
            break;
        } else {
            tunnel = new (std::nothrow) SidebandTunnelT(this, name);
            if (tunnel == nullptr)
                return nullptr;
            tunnel->port = port;
            tunnel->id = id;
            tunnels[id] = tunnel; // the connection's reference
            ++m_incoming_count;
            fresh_tunnel = true;
        }
        std::lock_guard<std::mutex> hold_tunnel(tunnel->lock);
        bool fresh_side = false;
        if (const auto entry = tunnel->sides.find(number); entry != tunnel->sides.end()) {
            side = entry->second;
        } else {
            side = NewSideStream();
            if (side != nullptr) {
                tunnel->sides[number] = side; // the map's reference
                fresh_side = true;
            }
        }
        if (const auto kept = tunnel->read_numbers.find(number); side != nullptr && kept != tunnel->read_numbers.end()) {
            // The body came already: the map's reference is the caller's.
            m_unrequested_bytes -= kept->second;
            --m_unrequested_bodies;
            tunnel->read_numbers.erase(kept);
            tunnel->sides.erase(number);
            return side;
        }
        // The body is still to come: the reader fills the side stream.
        if (side != nullptr && (tunnel->reading || start_tunnel_reader(tunnel))) {
            tunnel->requested.insert(number);
            side->AddRef(); // the caller's
            return side;
        }
        if (fresh_side) {
            tunnel->sides.erase(number);
            dropped[0] = side;
        }
        if (fresh_tunnel && tunnel->sides.empty()) {
            tunnels.erase(id);
            --m_incoming_count;
            dropped_tunnel = tunnel;
        }
    } while (false);
    if (too_many)
        fail_by_peer();
    for (ISidebandStmT* unused : dropped)
        if (unused != nullptr)
            unused->Release();
    if (dropped_tunnel != nullptr)
        dropped_tunnel->Release();
    return nullptr;
}

bool btkSockConnection::start_tunnel_reader(SidebandTunnelT* tunnel)
{
    tunnel->reading = start_tunnel_thread(tunnel, [](SidebandTunnelT* reading) { reading->connection->TunnelRead(reading); });
    return tunnel->reading;
}

void btkSockConnection::TunnelRead(SidebandTunnelT* tunnel)
{
    btkSocketStream* data = nullptr;
    {
        std::lock_guard<std::mutex> hold(tunnel->lock);
        data = tunnel->closed ? nullptr : tunnel->data;
    }
    bool failed = false;
    if (data == nullptr) {
        // The handshake: our id out, the same id back.
        data = new (std::nothrow) btkSocketStream;
        const bool opened = data != nullptr &&
                            data->Connect(btkNetAddress(tunnel->port, LOOPBACK), TUNNEL_CONNECT_WAIT) &&
                            btk_sock_peer_is_same_user(data->Socket()) &&
                            btk_side_offer_id(*data, tunnel->id, ECHO_WAIT);
        std::lock_guard<std::mutex> hold(tunnel->lock);
        if (!opened || tunnel->closed) {
            delete data;
            data = nullptr;
            failed = true;
        } else {
            // Keeps what the handshake's read took beyond the echo; a buffer
            // that cannot grow stays as it was.
            (void)data->Buffer()->Set(TUNNEL_RECEIVE_SIZE);
            tunnel->data = data;
        }
    }
    // Bodies arrive in the sending side's order, each taken off the tunnel
    // as it comes: into the side stream asked for, or one kept for its
    // number until it is asked for.
    // What a peer may make the connection hold is bounded: a body for a
    // number whose body waits unread, or more unrequested bodies or bytes
    // than the limits, fails the connection.
    bool refused = false;
    while (!failed) {
        int32_t arrived = 0;
        int32_t length = 0;
        if (!btk_side_read_head(*data, &arrived, &length))
            break;
        {
            std::lock_guard<std::mutex> hold(tunnel->lock);
            refused = tunnel->read_numbers.count(arrived) != 0;
        }
        if (refused)
            break;
        ISidebandStmT* fresh = nullptr;
        {
            std::lock_guard<std::mutex> hold_sides(m_tunnel_lock);
            fresh = NewSideStream();
        }
        if (fresh == nullptr)
            break;
        ISidebandStmT* target = nullptr;
        {
            std::lock_guard<std::mutex> hold(tunnel->lock);
            if (const auto entry = tunnel->sides.find(arrived); entry != tunnel->sides.end()) {
                target = entry->second;
            } else {
                target = fresh; // entered with its reference
                fresh = nullptr;
                tunnel->sides[arrived] = target;
            }
            target->AddRef(); // held while the body is copied
        }
        if (fresh != nullptr)
            fresh->Release();
        // A body cut short ends its stream early; the next head tells
        // whether the tunnel goes on.
        (void)btk_side_read_body(*data, length, target->Pipe());
        ISidebandStmT* done = nullptr;
        {
            std::lock_guard<std::mutex> hold_sides(m_tunnel_lock);
            std::lock_guard<std::mutex> hold(tunnel->lock);
            if (tunnel->requested.erase(arrived) != 0) {
                // Its reader has it: the map lets go.
                if (const auto entry = tunnel->sides.find(arrived); entry != tunnel->sides.end()) {
                    done = entry->second;
                    tunnel->sides.erase(entry);
                }
            } else {
                const int64_t kept = target->Pipe().Unread();
                tunnel->read_numbers[arrived] = kept;
                m_unrequested_bytes += kept;
                ++m_unrequested_bodies;
                refused = m_unrequested_bytes > BTK_SIDE_MAX_UNREQUESTED_BYTES ||
                          m_unrequested_bodies > BTK_SIDE_MAX_UNREQUESTED_BODIES;
            }
        }
        if (done != nullptr)
            done->Release();
        target->Release();
        if (refused)
            break;
    }
    // The tunnel ends (closed, failed or ended by the sending side): the
    // side streams asked for end without their bytes rather than leaving
    // their readers waiting; a later request starts a reader again.
    std::vector<ISidebandStmT*> waiting;
    {
        std::lock_guard<std::mutex> hold(tunnel->lock);
        for (const int32_t number : tunnel->requested) {
            if (const auto entry = tunnel->sides.find(number); entry != tunnel->sides.end()) {
                entry->second->Pipe().Abort();
                waiting.push_back(entry->second);
                tunnel->sides.erase(entry);
            }
        }
        tunnel->requested.clear();
        if (tunnel->data != nullptr) {
            delete tunnel->data;
            tunnel->data = nullptr;
        }
        tunnel->reading = false;
    }
    for (ISidebandStmT* side : waiting)
        side->Release();
    if (refused)
        fail_by_peer();
}

void btkSockConnection::fail_by_peer()
{
    Lock();
    SetError();
    Unlock();
}

// ---- the connection's side-stream operations ----------------------------------------------

int32_t btkSockConnection::NewSidebandOutput(OStream** out, const char* host, btkString* key, bool notify,
                                             int64_t data)
{
    SidebandTunnelT* tunnel = OpenSidebandOutput(host, key);
    if (tunnel == nullptr)
        return E_NO_MEMORY;
    {
        std::lock_guard<std::mutex> hold(tunnel->lock);
        tunnel->notify = notify;
        tunnel->notify_data = data;
    }
    auto* stream = new (std::nothrow) OSidebandStream(tunnel);
    if (stream == nullptr) {
        ReleaseTunnel(tunnel);
        tunnel->Release();
        return E_NO_MEMORY;
    }
    stream->AddRef();
    *out = stream;
    return E_OK;
}

int32_t btkSockConnection::SendSideband(btkIStream* input, int64_t length, const char* host, btkString* key)
{
    OStream* out = nullptr;
    const int32_t code = NewSidebandOutput(&out, host, key, false, 0);
    if (code != E_OK)
        return code;
    if (length == -1) {
        out->CopyFrom(*input);
    } else {
        // The writer reads the input when the tunnel is connected.
        SidebandTunnelT* tunnel = static_cast<OSidebandStream*>(out)->Tunnel();
        std::lock_guard<std::mutex> hold(tunnel->lock);
        input->AddRef();
        tunnel->source = input;
        tunnel->source_length = length;
    }
    out->Release(); // starts the transfer
    return E_OK;
}

int32_t btkSockConnection::GetSidebandInput(IStream** out, const char* host, const char* key)
{
    ISidebandStmT* side = OpenSidebandInput(host, key);
    if (side == nullptr)
        return E_NOT_FOUND;
    *out = side;
    return E_OK;
}

// ---- teardown ------------------------------------------------------------------------------

void btkSockConnection::close_sidebands()
{
    std::vector<SidebandTunnelT*> tunnels;
    bool wake = false;
    int32_t port = 0;
    {
        std::lock_guard<std::mutex> hold(m_sideband_lock);
        std::lock_guard<std::mutex> hold_incoming(m_tunnel_lock);
        if (m_sidebands_closed)
            return;
        m_sidebands_closed = true;
        tunnels.swap(m_tunnels);
        m_waiting.clear();
        m_idle.clear();
        for (auto& host : m_incoming)
            for (auto& entry : host.second)
                tunnels.push_back(entry.second);
        m_incoming.clear();
        for (ISidebandStmT* side : m_free_sides)
            delete side;
        m_free_sides.clear();
        wake = m_accept_running;
        port = m_side_listener != nullptr ? m_side_listener->Port() : 0;
    }
    for (SidebandTunnelT* tunnel : tunnels) {
        {
            std::lock_guard<std::mutex> hold(tunnel->lock);
            tunnel->closed = true;
            tunnel->wake.notify_all();
            if (tunnel->data != nullptr && tunnel->data->Socket() != nullptr)
                (void)plat_shutdown(tunnel->data->Socket()->Handle(), PLAT_SD_BOTH);
            for (auto& entry : tunnel->sides)
                entry.second->Pipe().Abort();
        }
        tunnel->Release();
    }
    if (wake) {
        // The accept loop waits on its listener: a connection of our own
        // wakes it to see that it is to end.
        btkSocketStream waker;
        (void)waker.Connect(btkNetAddress(port, LOOPBACK), WAKE_WAIT);
    }
}
