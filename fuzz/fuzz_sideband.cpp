// A sideband tunnel's bytes from a peer, through the tunnel's own readers
// over a socket stream (a socket pair whose far end holds the input):
//  - the sending side's handshake reads the first four bytes as the id,
//    and answers with exactly that id;
//  - the receiving side's handshake sends its id and goes on only when the
//    same id comes back; then the numbered bodies, whole or in chunks, fill
//    their pipes with exactly the bytes the input holds for them, each pipe
//    ended, and only a body that came whole is reported whole;
//  - bodies read whole (a few of each input), written again by the
//    tunnel's writer whole and in chunks of a size the input chooses, read
//    back the same, and the whole form has exactly the tunnel's bytes;
//    written from memory in place (chunks of a size the input chooses),
//    they are the same bytes as written through the transfer buffer.
#include "fuzz/fuzz_target.h"

#include "platform/plat_socket.h"
#include "zarevud/asyncore/srcconn/btkmempipe.h"
#include "zarevud/asyncore/srcconn/btksidewire.h"
#include "zarevud/baselib/streamsrc/btkmemstream.h"
#include "zarevud/baselib/srcnet/btksockstream.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t TUNNEL_ID = 0x13572468;
// Bodies read whole stay below the pipe's high water mark, above which its
// writer would wait for a reader.
constexpr size_t LONGEST_INPUT = 1 << 20;
constexpr size_t REWRITTEN_BODIES = 4;

int32_t int_at(std::string_view bytes, size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
}

std::string int_bytes(int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    return {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
            static_cast<char>(bits)};
}

// A socket stream over one end of a socket pair.
struct Pair {
    btkSocketStream stream;
    int far = -1;

    Pair()
    {
        int ends[2];
        ZV_FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0);
        far = ends[1];
        auto* socket = new btkStreamSocket;
        socket->Adopt(static_cast<PlatSocket>(ends[0]), AF_UNIX);
        ZV_FUZZ_CHECK(stream.AttachSocket(socket));
    }
    ~Pair() { close(far); }
    // What the stream sent so far, up to count bytes.
    std::string received(size_t count)
    {
        std::string bytes(count, '\0');
        size_t got = 0;
        while (got < count) {
            const ssize_t n = read(far, bytes.data() + got, count - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }
};

// A stream whose peer sent the bytes and then ended its output. What the
// socket's buffers do not take at once goes from a thread of its own.
struct Peer : Pair {
    std::thread feeder;

    explicit Peer(std::string_view bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(far, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        if (sent == bytes.size()) {
            shutdown(far, SHUT_WR);
            return;
        }
        feeder = std::thread([this, rest = bytes.substr(sent)] {
            size_t done = 0;
            while (done < rest.size()) {
                const ssize_t n = send(far, rest.data() + done, rest.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            shutdown(far, SHUT_WR);
        });
    }
    ~Peer()
    {
        if (feeder.joinable()) {
            // A reader that stopped early leaves the feeder nobody to write to.
            shutdown(far, SHUT_RDWR);
            feeder.join();
        }
    }
};

struct Body {
    int32_t number;
    bool chunked;
    std::string bytes;
    bool whole;
};

// The bodies the bytes hold after the handshake, as the wire form says.
std::vector<Body> bodies_of(std::string_view bytes)
{
    std::vector<Body> bodies;
    size_t at = 0;
    while (bytes.size() - at >= 8) {
        const int32_t number = int_at(bytes, at);
        const int32_t length = int_at(bytes, at + 4);
        at += 8;
        if (length < -1)
            break;
        Body body{number, length == -1, {}, false};
        if (length >= 0) {
            const size_t take = std::min<size_t>(static_cast<size_t>(length), bytes.size() - at);
            body.bytes = bytes.substr(at, take);
            body.whole = take == static_cast<size_t>(length);
            at += take;
        } else {
            while (bytes.size() - at >= 4) {
                const int32_t count = int_at(bytes, at);
                at += 4;
                if (count <= 0) {
                    body.whole = count == 0;
                    break;
                }
                const size_t take = std::min<size_t>(static_cast<size_t>(count), bytes.size() - at);
                body.bytes.append(bytes.substr(at, take));
                at += take;
                if (take < static_cast<size_t>(count)) {
                    at = bytes.size();
                    break;
                }
            }
        }
        // After a negative count the stream goes on with the next head.
        bodies.push_back(body);
    }
    return bodies;
}

std::string drained(btkMemPipeBuf& pipe)
{
    std::string bytes;
    char piece[4096];
    for (;;) {
        const std::streamsize got = pipe.sgetn(piece, sizeof piece);
        if (got <= 0)
            break;
        bytes.append(piece, static_cast<size_t>(got));
    }
    return bytes;
}

// Reads bodies from the stream as the tunnel's reader does.
std::vector<Body> read_bodies(btkSocketStream& stream)
{
    std::vector<Body> bodies;
    int32_t number = 0;
    int32_t length = 0;
    while (btk_side_read_head(stream, &number, &length)) {
        btkMemPipeBuf pipe;
        const bool whole = btk_side_read_body(stream, length, pipe);
        ZV_FUZZ_CHECK_MSG(pipe.Ended(), "a body's pipe is not ended");
        bodies.push_back({number, length == -1, drained(pipe), whole});
    }
    return bodies;
}

std::string describe(const std::vector<Body>& bodies)
{
    std::string text;
    for (const Body& body : bodies)
        text += "[" + std::to_string(body.number) + (body.chunked ? " chunked " : " ") + std::to_string(body.bytes.size()) +
                (body.whole ? " whole]" : " cut]");
    return text;
}

bool same(const std::vector<Body>& a, const std::vector<Body>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].number != b[i].number || a[i].chunked != b[i].chunked || a[i].bytes != b[i].bytes ||
            a[i].whole != b[i].whole)
            return false;
    return true;
}

struct Source {
    const std::string* bytes;
    size_t at;
};

int read_source(void* data, char* buffer, int want)
{
    auto* source = static_cast<Source*>(data);
    const size_t take = std::min<size_t>(static_cast<size_t>(want), source->bytes->size() - source->at);
    std::memcpy(buffer, source->bytes->data() + source->at, take);
    source->at += take;
    return static_cast<int>(take);
}

// The bytes a writer sends onto a socket stream, taken off the socket as
// they come.
template <typename Write>
std::string sent_by(Write write)
{
    Pair pair;
    std::string bytes;
    std::thread drain([&] {
        char piece[4096];
        ssize_t n = 0;
        while ((n = read(pair.far, piece, sizeof piece)) > 0)
            bytes.append(piece, static_cast<size_t>(n));
    });
    const bool sent = write(pair.stream);
    shutdown(static_cast<int>(pair.stream.Socket()->Handle()), SHUT_WR);
    drain.join();
    ZV_FUZZ_CHECK_MSG(sent, "a body could not be written");
    return bytes;
}

// The bytes the tunnel's writer sends for the body (length -1: chunks of
// at most room) through its transfer buffer.
std::string written(const Body& body, int64_t length, int room)
{
    std::vector<char> transfer(static_cast<size_t>(room));
    Source source{&body.bytes, 0};
    return sent_by([&](btkSocketStream& stream) {
        return btk_side_write_body(stream, body.number, length, read_source, &source, transfer.data(), room);
    });
}

// The same from a memory buffer of chunks of the given size, each piece
// sent from where its bytes lie.
std::string written_in_place(const Body& body, int64_t length, int room, int64_t chunk)
{
    btkMemoryBuf buffer;
    ZV_FUZZ_CHECK(buffer.SetChunkSize(chunk, 0) != nullptr);
    ZV_FUZZ_CHECK(buffer.sputn(body.bytes.data(), static_cast<std::streamsize>(body.bytes.size())) ==
                  static_cast<std::streamsize>(body.bytes.size()));
    (void)buffer.pubsync();
    std::vector<PlatSendPiece> pieces;
    return sent_by([&](btkSocketStream& stream) {
        return btk_side_write_body_in_place(stream, body.number, length, btk_side_gather_memory, &buffer, room, pieces);
    });
}

std::vector<Body> read_back(const std::string& bytes)
{
    Peer peer(bytes);
    return read_bodies(peer.stream);
}

} // namespace

ZV_FUZZ_TARGET(sideband)
{
    if (size > LONGEST_INPUT)
        return;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The sending side: the first four bytes name the tunnel.
    {
        Peer peer(bytes);
        int32_t id = 0;
        const bool named = btk_side_accept_id(peer.stream, btkTimeValue{5, 0}, &id);
        ZV_FUZZ_CHECK(named == (size >= 4));
        if (named) {
            ZV_FUZZ_CHECK(id == int_at(bytes, 0));
            ZV_FUZZ_CHECK(btk_side_answer_id(peer.stream, id));
            ZV_FUZZ_CHECK(peer.received(4) == int_bytes(id));
        }
    }

    // The receiving side: its id out, the echo and the bodies in.
    Peer peer(bytes);
    const bool opened = btk_side_offer_id(peer.stream, TUNNEL_ID, btkTimeValue{5, 0});
    ZV_FUZZ_CHECK(peer.received(4) == int_bytes(TUNNEL_ID));
    ZV_FUZZ_CHECK(opened == (size >= 4 && int_at(bytes, 0) == TUNNEL_ID));
    if (!opened)
        return;
    const std::vector<Body> bodies = read_bodies(peer.stream);
    const std::vector<Body> expected = bodies_of(bytes.substr(4));
    ZV_FUZZ_CHECK_MSG(same(bodies, expected), "read " + describe(bodies) + ", the bytes hold " + describe(expected));

    // Written again, whole and in chunks, each body reads back the same (a
    // few bodies spread over the input, each write taking a socket pair).
    const int room = 1 + static_cast<int>(size % 61);
    const int64_t chunk = 1 + static_cast<int64_t>(size % 13);
    std::vector<const Body*> whole_bodies;
    for (const Body& body : bodies)
        if (body.whole)
            whole_bodies.push_back(&body);
    const size_t step = whole_bodies.size() / REWRITTEN_BODIES + 1;
    for (size_t i = 0; i < whole_bodies.size(); i += step) {
        const Body& body = *whole_bodies[i];
        const std::string whole = written(body, static_cast<int64_t>(body.bytes.size()), room);
        ZV_FUZZ_CHECK_MSG(whole == int_bytes(body.number) + int_bytes(static_cast<int32_t>(body.bytes.size())) + body.bytes,
                          "a whole body's bytes are not the tunnel's");
        ZV_FUZZ_CHECK_MSG(written_in_place(body, static_cast<int64_t>(body.bytes.size()), room, chunk) == whole,
                          "a whole body written in place differs");
        const std::vector<Body> again = read_back(whole);
        ZV_FUZZ_CHECK(again.size() == 1 && again[0].number == body.number && !again[0].chunked && again[0].whole &&
                      again[0].bytes == body.bytes);
        const std::string chunked = written(body, -1, room);
        ZV_FUZZ_CHECK_MSG(written_in_place(body, -1, room, chunk) == chunked, "a chunked body written in place differs");
        const std::vector<Body> pieces = read_back(chunked);
        ZV_FUZZ_CHECK(pieces.size() == 1 && pieces[0].number == body.number && pieces[0].chunked && pieces[0].whole &&
                      pieces[0].bytes == body.bytes);
    }
}
