// Message transport: envelopes per second and round trips between the two
// ends of a transport channel over a loopback connection in one process
// (bodies of 64 B, 4 KB, 4097 B, which goes by sideband, and 1 MB), against
// ZeroMQ push/pull (throughput) and request/reply (round trips) over
// tcp://127.0.0.1 with the same bodies. Round trips report p50 and p99 in
// microseconds as counters; the paired round trips take both in turns.
//
// What each side does per message in the throughput rows: a sender thread
// made for each batch hands the body to the library (ours: a memory stream
// holding the body, an envelope made on it and sent; ZeroMQ: zmq_send of the
// bytes), and the receiving side takes the message from the library and
// copies its whole body out in 64 KB pieces. ZeroMQ's receiver is the
// benchmark's thread blocked in zmq_msg_recv, which the library wakes when
// it finds it asleep. Ours, as a user of an event-driven channel receives:
// in the channel's input notice, on the handler thread the library runs it
// on (`BM_ChannelThroughput`), and the benchmark's thread waits for the
// batch's last envelope; or a thread of the benchmark's own that the notice
// wakes when it sleeps (`BM_ChannelThroughputToWaitingThread`: one more
// hand-over between threads per wake than ZeroMQ's receiver has). Both
// senders keep to the same window of envelopes ahead of their receiver.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <zmq.h>

#include "tests/support/ev_harness.h"
#include "zarevud/baselib/streamsrc/btkmemstream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/asyncore/srcaevents/btkevbus.h"
#include "zarevud/asyncore/srcconn/btksocktransport.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtchannel.h"

namespace {

constexpr int BATCH = 200; // envelopes per throughput iteration
// Envelopes a sender may have ahead of its receiver when bodies go aside:
// each body waits whole in the receiver's memory (its side stream) until it
// is read, and each keeps a tunnel of its own busy until it is sent, so the
// window bounds both. Bodies inside the frame need no window.
constexpr int SIDEBAND_WINDOW = 16;
constexpr int WORKERS = 32;

// A count a thread of the benchmark sleeps on until it reaches a value.
// The thread that moves the count wakes the sleeper only when it reached
// the value the sleeper waits for (set just before the sleep), so a count
// moved while nobody waits for it costs no system call, as a ZeroMQ pipe
// wakes its reader only when it found the reader asleep. The sleeper first
// looks at the count a few times (as an atomic wait does), then sets the
// wanted value and looks again under a mutex, and sleeps in a condition
// variable, which wakes only a thread that sleeps in it (an atomic wait
// counts its waiter from before its spin, so that a move during the spin
// made a futex call for nobody). The one move that takes the wanted value
// back passes through the mutex, which puts it after the sleeper's look or
// after the sleeper went to sleep, and wakes it once the mutex is free
// again: one wake per sleep.
struct Count {
    static constexpr int SPIN_LOOKS = 16; // looks before the sleep, the last ones after a yield
    static constexpr int SPIN_YIELDS = 4;
    std::atomic<int32_t> value{0};
    std::atomic<int32_t> wanted{INT32_MAX};
    std::mutex lock;
    std::condition_variable reached;
    void add()
    {
        const int32_t now = value.fetch_add(1) + 1;
        int32_t target = wanted.load();
        if (now < target || !wanted.compare_exchange_strong(target, INT32_MAX))
            return;
        { std::lock_guard<std::mutex> hold(lock); }
        reached.notify_one();
    }
    // Sleeps until the value is target or more; the value then. The wanted
    // value is set before the count is looked at, and the count moved before
    // the wanted value is looked at, so a move the look missed sees it. It is
    // set again after every wake: a wake for nothing (the condition
    // variable's own) finds it taken back.
    int32_t wait_for(int32_t target)
    {
        int32_t now = 0;
        for (int look = 0; look < SPIN_LOOKS; ++look) {
            if ((now = value.load()) >= target)
                return now;
            if (look >= SPIN_LOOKS - SPIN_YIELDS)
                std::this_thread::yield();
        }
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wanted.store(target);
            if ((now = value.load()) >= target)
                break;
            reached.wait(hold);
            if ((now = value.load()) >= target)
                break;
        }
        wanted.store(INT32_MAX);
        return now;
    }
};

// Input notices of a channel. Either each notice takes the envelope it
// announces and reads its whole body (taking, set while no input is under
// way), counting it in taken; or it counts the announcement in inputs, on
// which a receiver sleeps.
struct Wakeup : btkMsgChannel::EventSink {
    Count inputs;
    Count taken;
    std::atomic<bool> taking{false};
    std::vector<char> scratch = std::vector<char>(65536);
    void OnInputPending(btkMsgChannel* channel, int64_t) override;
};

struct Pending : btkChannelAcceptor::EventSink, btkChannelConnector::EventSink {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
    void bump()
    {
        std::lock_guard<std::mutex> hold(lock);
        ++count;
        changed.notify_all();
    }
    void OnChannelPending(btkChannelAcceptor*, int64_t) override { bump(); }
    void OnConnected(btkChannelConnector*, int64_t) override { bump(); }
    void wait(int n)
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return count >= n; });
    }
};

// Two transport channels over one loopback connection, made once.
struct ChannelPair {
    ev_harness::TestPool pool{WORKERS};
    btkEvBusImpl bus;
    ev_harness::EventContextScope scope{nullptr, &pool, &bus};
    Pending pending;
    Wakeup wake_a;
    Wakeup wake_b;
    btkMsgChannel* a = nullptr;
    btkMsgChannel* b = nullptr;

    ChannelPair()
    {
        btkMsgTransportImpl* mtp = btk_msg_transport_init();
        btkSockTransport* net = btk_sock_transport_init();
        btkMsgPeer* peer_a = nullptr;
        btkMsgPeer* peer_b = nullptr;
        (void)mtp->NewPeer(&peer_a, "a", "insta", "dev");
        (void)mtp->NewPeer(&peer_b, "b", "instb", "dev");
        btkAcceptor* listener = nullptr;
        (void)net->NewAcceptor(&listener, nullptr, 1, nullptr);
        const int32_t port = static_cast<btkSockAcceptor*>(listener)->Port();
        btkChannelAcceptor* acceptor = nullptr;
        (void)mtp->NewAcceptor(&acceptor, listener, peer_a, 1, nullptr, 0);
        (void)acceptor->SetEventSink(&pending, 1, nullptr);
        (void)acceptor->Start(0, 0);
        btkConnector* dialer = nullptr;
        (void)net->NewConnector(&dialer, ("x:" + std::to_string(port)).c_str(), 1, nullptr);
        btkChannelConnector* connector = nullptr;
        (void)mtp->NewConnector(&connector, dialer, nullptr, peer_b, 1, nullptr, 0);
        (void)connector->SetEventSink(&pending, 1, nullptr);
        (void)connector->Start(0, 0);
        pending.wait(2);
        (void)acceptor->TakeChannel(&a, nullptr);
        (void)connector->TakeChannel(&b, nullptr);
        (void)a->SetEventSink(&wake_a, 1, nullptr);
        (void)b->SetEventSink(&wake_b, 1, nullptr);
    }
};

ChannelPair& pair()
{
    static ChannelPair* made = new ChannelPair; // kept for the process
    return *made;
}

void send(btkMsgChannel* from, const std::string& body)
{
    auto* input = new btkMemStream();
    input->AddRef();
    // Chunks of the body's size (1 KB to 64 KB): a chunk is zero-filled
    // when made, so a small body in a large chunk costs its whole size.
    const int64_t chunk = std::clamp<int64_t>(int64_t(body.size()), 1024, 65536);
    (void)input->Open(chunk, btkXDRSerializer::Instance());
    input->Write(body.data(), int(body.size()));
    input->Flush();
    btkMsgEnvelopeImpl* envelope = nullptr;
    (void)from->CreateEnvelope(&envelope, input, body.size());
    (void)from->Send(envelope, false);
    envelope->Release();
    input->Release();
}

// Reads the envelope's whole body and lets go of the envelope.
void take_body(btkMsgEnvelopeImpl* got, std::vector<char>& scratch)
{
    btkMessage* message = nullptr;
    (void)got->TakeMessage(&message);
    if (message != nullptr) {
        btkIStream* body = nullptr;
        (void)message->TakeStream(&body);
        if (body != nullptr) {
            while (body->Read(scratch.data(), int(scratch.size())) > 0) {
            }
            body->Release();
        }
        message->Release();
    }
    got->Release();
}

// Takes one envelope, reading its whole body.
void receive(btkMsgChannel* to, Wakeup& wake, std::vector<char>& scratch)
{
    for (;;) {
        // An announcement after this look wakes the sleep below.
        const int32_t seen = wake.inputs.value.load();
        btkMsgEnvelopeImpl* got = nullptr;
        (void)to->Receive(&got);
        if (got != nullptr) {
            take_body(got, scratch);
            return;
        }
        (void)wake.inputs.wait_for(seen + 1);
    }
}

void Wakeup::OnInputPending(btkMsgChannel* channel, int64_t)
{
    if (!taking.load()) {
        inputs.add();
        return;
    }
    btkMsgEnvelopeImpl* got = nullptr;
    (void)channel->Receive(&got);
    if (got == nullptr)
        return;
    take_body(got, scratch);
    taken.add(); // the benchmark's thread sleeps until the batch's last
}

void report_round_trips(benchmark::State& state, std::vector<double>& micros)
{
    std::sort(micros.begin(), micros.end());
    if (micros.empty())
        return;
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// Sends BATCH envelopes from a thread of their own, at most window ahead of
// the count that received answers.
template <class Received>
std::thread send_batch(btkMsgChannel* from, const std::string& body, int window, Received received)
{
    return std::thread([from, &body, window, received] {
        for (int i = 0; i < BATCH; ++i) {
            while (i - received() >= window)
                std::this_thread::yield();
            send(from, body);
        }
    });
}

int window_for(int64_t size)
{
    return size > btk_mtp_jumbo_size() ? SIDEBAND_WINDOW : BATCH;
}

void BM_ChannelThroughput(benchmark::State& state)
{
    ChannelPair& channels = pair();
    Wakeup& wake = channels.wake_a;
    const std::string body(size_t(state.range(0)), 'x');
    wake.taken.value.store(0);
    wake.taking.store(true);
    int32_t done = 0;
    for (auto _ : state) {
        std::thread sender = send_batch(channels.b, body, window_for(state.range(0)), [&wake, done] {
            return wake.taken.value.load() - done;
        });
        done += BATCH;
        (void)wake.taken.wait_for(done);
        sender.join();
    }
    wake.taking.store(false);
    state.SetItemsProcessed(state.iterations() * BATCH);
    state.SetBytesProcessed(state.iterations() * BATCH * state.range(0));
}

void BM_ChannelThroughputToWaitingThread(benchmark::State& state)
{
    ChannelPair& channels = pair();
    const std::string body(size_t(state.range(0)), 'x');
    std::vector<char> scratch(65536);
    for (auto _ : state) {
        std::atomic<int> received{0};
        std::thread sender = send_batch(channels.b, body, window_for(state.range(0)),
                                        [&received] { return received.load(std::memory_order_acquire); });
        for (int i = 0; i < BATCH; ++i) {
            receive(channels.a, channels.wake_a, scratch);
            received.fetch_add(1, std::memory_order_release);
        }
        sender.join();
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
    state.SetBytesProcessed(state.iterations() * BATCH * state.range(0));
}

void BM_ChannelRoundTrip(benchmark::State& state)
{
    ChannelPair& channels = pair();
    const std::string body(size_t(state.range(0)), 'x');
    std::vector<char> scratch(65536);
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        send(channels.b, body);
        receive(channels.a, channels.wake_a, scratch);
        send(channels.a, body);
        receive(channels.b, channels.wake_b, scratch);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    report_round_trips(state, micros);
}

// ---- ZeroMQ ------------------------------------------------------------------------------

struct ZmqPair {
    void* context = zmq_ctx_new();
    void* first = nullptr;
    void* second = nullptr;
    ZmqPair(int first_type, int second_type)
    {
        first = zmq_socket(context, first_type);
        second = zmq_socket(context, second_type);
        (void)zmq_bind(second, "tcp://127.0.0.1:*");
        char endpoint[256];
        size_t length = sizeof endpoint;
        (void)zmq_getsockopt(second, ZMQ_LAST_ENDPOINT, endpoint, &length);
        (void)zmq_connect(first, endpoint);
    }
    ~ZmqPair()
    {
        int linger = 0;
        (void)zmq_setsockopt(first, ZMQ_LINGER, &linger, sizeof linger);
        (void)zmq_setsockopt(second, ZMQ_LINGER, &linger, sizeof linger);
        zmq_close(first);
        zmq_close(second);
        zmq_ctx_term(context);
    }
};

void zmq_take(void* socket, std::vector<char>& scratch)
{
    zmq_msg_t message;
    zmq_msg_init(&message);
    (void)zmq_msg_recv(&message, socket, 0);
    // The whole body, a scratch buffer at a time, as the channel's reader
    // takes its stream.
    const char* data = static_cast<const char*>(zmq_msg_data(&message));
    for (size_t at = 0, size = zmq_msg_size(&message); at < size; at += scratch.size())
        std::memcpy(scratch.data(), data + at, std::min(scratch.size(), size - at));
    benchmark::DoNotOptimize(scratch.data());
    zmq_msg_close(&message);
}

// The sender keeps to the channel rows' window: no more envelopes ahead of
// the receiver than a channel sender may have.
void BM_ZmqPushPull(benchmark::State& state)
{
    ZmqPair sockets(ZMQ_PUSH, ZMQ_PULL);
    const std::string body(size_t(state.range(0)), 'x');
    const int window = window_for(state.range(0));
    std::vector<char> scratch(65536);
    for (auto _ : state) {
        std::atomic<int> received{0};
        std::thread sender([&] {
            for (int i = 0; i < BATCH; ++i) {
                while (i - received.load() >= window)
                    std::this_thread::yield();
                (void)zmq_send(sockets.first, body.data(), body.size(), 0);
            }
        });
        for (int i = 0; i < BATCH; ++i) {
            zmq_take(sockets.second, scratch);
            received.fetch_add(1);
        }
        sender.join();
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
    state.SetBytesProcessed(state.iterations() * BATCH * state.range(0));
}

void BM_ZmqRequestReply(benchmark::State& state)
{
    ZmqPair sockets(ZMQ_REQ, ZMQ_REP);
    const std::string body(size_t(state.range(0)), 'x');
    std::vector<char> scratch(65536);
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        (void)zmq_send(sockets.first, body.data(), body.size(), 0);
        zmq_take(sockets.second, scratch);
        (void)zmq_send(sockets.second, body.data(), body.size(), 0);
        zmq_take(sockets.first, scratch);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    report_round_trips(state, micros);
}

// Channel and ZeroMQ round trips taken in turns, so that both meet the same
// load on a shared machine; the ratios of their percentiles are counters.
void BM_RoundTripPaired(benchmark::State& state)
{
    ChannelPair& channels = pair();
    ZmqPair sockets(ZMQ_REQ, ZMQ_REP);
    const std::string body(size_t(state.range(0)), 'x');
    std::vector<char> scratch(65536);
    std::vector<double> ours;
    std::vector<double> theirs;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        send(channels.b, body);
        receive(channels.a, channels.wake_a, scratch);
        send(channels.a, body);
        receive(channels.b, channels.wake_b, scratch);
        ours.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        start = std::chrono::steady_clock::now();
        (void)zmq_send(sockets.first, body.data(), body.size(), 0);
        zmq_take(sockets.second, scratch);
        (void)zmq_send(sockets.second, body.data(), body.size(), 0);
        zmq_take(sockets.first, scratch);
        theirs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    if (ours.empty())
        return;
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    const size_t p50 = ours.size() / 2;
    const size_t p99 = std::min(ours.size() - 1, ours.size() * 99 / 100);
    state.counters["p50_us"] = ours[p50];
    state.counters["p99_us"] = ours[p99];
    state.counters["zmq_p50_us"] = theirs[p50];
    state.counters["zmq_p99_us"] = theirs[p99];
    state.counters["p50_ratio"] = ours[p50] / theirs[p50];
    state.counters["p99_ratio"] = ours[p99] / theirs[p99];
}

void sizes(benchmark::internal::Benchmark* bench)
{
    for (int64_t size : {64, 4096, 4097, 1 << 20})
        bench->Arg(size);
    bench->UseRealTime();
}

BENCHMARK(BM_ChannelThroughput)->Apply(sizes);
BENCHMARK(BM_ChannelThroughputToWaitingThread)->Apply(sizes);
BENCHMARK(BM_ZmqPushPull)->Apply(sizes);
BENCHMARK(BM_ChannelRoundTrip)->Apply(sizes);
BENCHMARK(BM_ZmqRequestReply)->Apply(sizes);
BENCHMARK(BM_RoundTripPaired)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
