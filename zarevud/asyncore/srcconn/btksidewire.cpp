// This module implements the reading and writing of a sideband tunnel's
// bytes: the id handshake and the numbered bodies, whole or in chunks.
#include "zarevud/asyncore/srcconn/btksidewire.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "zarevud/asyncore/srcconn/btkmempipe.h"
#include "zarevud/asyncore/srcconn/btksockconn.h"
#include "zarevud/baselib/streamsrc/btkmemstream.h"
#include "zarevud/baselib/streamsrc/btkstream.h"

namespace {

// Copies count bytes of the stream into the pipe; false when the stream
// ended or failed first, or the pipe was aborted.
bool copy_into(btkSocketStream& stream, btkMemPipeBuf& pipe, int64_t count)
{
    while (count > 0) {
        int64_t room = 0;
        char* space = pipe.WriteSpace(&room);
        if (space == nullptr)
            return false;
        const int got = btk_sock_receive_some(&stream, space, static_cast<int>(std::min(room, count)));
        if (got <= 0)
            return false;
        pipe.Commit(got);
        count -= got;
    }
    return true;
}

} // namespace

bool btk_side_accept_id(btkCLStream& stream, btkTimeValue wait, int32_t* id)
{
    // One that connects and sends nothing is dropped after a bounded wait
    // rather than holding up every tunnel behind it.
    stream.SetInputTimeout(wait);
    stream.ReadInt32(*id);
    stream.SetInputTimeout(BTK_TIME_UNLIMITED);
    return (stream.StateOf() & (BTK_STREAM_BAD | BTK_STREAM_FAIL | BTK_STREAM_EOF)) == 0;
}

bool btk_side_answer_id(btkCLStream& stream, int32_t id)
{
    stream.WriteInt32(id);
    stream.Flush();
    return !stream.IsBad();
}

bool btk_side_offer_id(btkCLStream& stream, int32_t id, btkTimeValue wait)
{
    int32_t echo = -1;
    stream.WriteInt32(id);
    stream.Flush();
    stream.SetInputTimeout(wait);
    stream.ReadInt32(echo);
    stream.SetInputTimeout(BTK_TIME_UNLIMITED);
    return (stream.StateOf() & (BTK_STREAM_BAD | BTK_STREAM_FAIL | BTK_STREAM_EOF)) == 0 && echo == id;
}

bool btk_side_read_head(btkIStream& stream, int32_t* number, int32_t* length)
{
    stream.ReadInt32(*number);
    stream.ReadInt32(*length);
    return !stream.IsBad() && *length >= -1;
}

bool btk_side_read_body(btkSocketStream& stream, int32_t length, btkMemPipeBuf& pipe)
{
    bool whole = false;
    if (length >= 0) {
        whole = copy_into(stream, pipe, length);
    } else {
        for (;;) {
            int32_t count = 0;
            stream.ReadInt32(count);
            if (stream.IsBad() || count < 0)
                break;
            if (count == 0) {
                whole = true;
                break;
            }
            if (!copy_into(stream, pipe, count))
                break;
        }
    }
    pipe.Commit(-1);
    return whole;
}

bool btk_side_write_body_in_place(btkSocketStream& stream, int32_t number, int64_t length, btkSideGatherFn* gather,
                                  void* source, int room, std::vector<PlatSendPiece>& pieces)
{
    // A length the head cannot carry goes in chunks.
    const bool chunked = length < 0 || length > INT32_MAX;
    // The head, each chunk's count and the closing count go out with the
    // bytes next to them.
    char words[12];
    size_t pending = 0;
    const auto add_word = [&](int32_t value) {
        const auto bits = static_cast<uint32_t>(value);
        for (int shift = 24; shift >= 0; shift -= 8)
            words[pending++] = static_cast<char>((bits >> shift) & 0xFF);
    };
    add_word(number);
    add_word(chunked ? -1 : static_cast<int32_t>(length));
    if (stream.IsBad())
        return false;
    int64_t remaining = chunked ? INT64_MAX : length;
    while (remaining > 0) {
        const int64_t want = std::min<int64_t>(remaining, room);
        pieces.assign(1, PlatSendPiece{words, 0});
        const int64_t count = gather(source, want, pieces);
        if (count < 0)
            return false;
        if (count > 0) {
            if (chunked)
                add_word(static_cast<int32_t>(count));
            pieces[0].length = pending;
            if (!btk_sock_send_all(&stream, pieces.data(), pieces.size()))
                return false;
            pending = 0;
            remaining -= count;
        }
        if (count < want) {
            // One shorter than its head said would have the peer read the
            // next head as body.
            if (!chunked && remaining > 0)
                return false;
            break;
        }
    }
    if (chunked)
        add_word(0);
    if (pending == 0)
        return true;
    PlatSendPiece rest{words, pending};
    return btk_sock_send_all(&stream, &rest, 1);
}

int64_t btk_side_gather_memory(void* source, int64_t want, std::vector<PlatSendPiece>& pieces)
{
    auto* buffer = static_cast<btkMemoryBuf*>(source);
    const int64_t start = buffer->Tell();
    int64_t taken = 0;
    char* chunk = nullptr;
    int64_t offset = 0;
    int64_t length = 0;
    while (taken < want && buffer->ChunkAtForRead(start + taken, &chunk, &offset, &length)) {
        length = std::min(length, want - taken);
        pieces.push_back(PlatSendPiece{chunk + offset, static_cast<size_t>(length)});
        taken += length;
    }
    (void)buffer->pubseekpos(start + taken, std::ios_base::in);
    return taken;
}

bool btk_side_write_body(btkSocketStream& stream, int32_t number, int64_t length, btkSideSourceFn* read,
                         void* source, char* transfer, int room)
{
    // Each piece is read into the transfer buffer and sent from there.
    struct Copying {
        btkSideSourceFn* read;
        void* source;
        char* transfer;
    } copying{read, source, transfer};
    std::vector<PlatSendPiece> pieces;
    pieces.reserve(2);
    return btk_side_write_body_in_place(
        stream, number, length,
        [](void* data, int64_t want, std::vector<PlatSendPiece>& into) -> int64_t {
            auto* what = static_cast<Copying*>(data);
            const int count = what->read(what->source, what->transfer, static_cast<int>(want));
            if (count > 0)
                into.push_back(PlatSendPiece{what->transfer, static_cast<size_t>(count)});
            return count;
        },
        &copying, room, pieces);
}
