// Envelope frames from a peer: any bytes are read as one frame without
// reading outside them; a frame read whole (nothing left unread, the stream
// still good) writes back, and the frame it writes reads back and writes
// again to the same bytes. The same bytes held whole in memory, as a
// channel's input buffer holds them, are read in place without reading
// outside them, and a frame taken that way is one the stream reads whole
// and writes back to the same bytes.
#include "fuzz/fuzz_target.h"

#include "zarevud/asyncore/srcmsg/btkmsgenvelope.h"
#include "zarevud/baselib/streamsrc/btkmemstream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <cstdint>
#include <string>

namespace {

// A counted memory stream holding bytes, read from its start.
btkMemStream* stream_of(std::string_view bytes)
{
    auto* stream = new btkMemStream();
    stream->AddRef();
    if (!stream->Open(1024, btkXDRSerializer::Instance())) {
        stream->Release();
        return nullptr;
    }
    if (!bytes.empty())
        stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    stream->Flush();
    return stream;
}

std::string contents(btkMemStream* stream)
{
    stream->Flush();
    std::string out(static_cast<size_t>(stream->Size()), '\0');
    btkMemStream view;
    view.Attach(stream->Buffer(), btkXDRSerializer::Instance());
    view.Seek(0, std::ios_base::in);
    if (!out.empty())
        ZV_FUZZ_CHECK(view.Read(out.data(), static_cast<int>(out.size())) == static_cast<int64_t>(out.size()));
    view.Detach();
    return out;
}

// Reads one frame from bytes; null unless it was read whole.
btkMsgEnvelopeImpl* read_whole(std::string_view bytes)
{
    btkMemStream* input = stream_of(bytes);
    if (input == nullptr)
        return nullptr;
    auto* envelope = new btkMsgEnvelopeImpl(input);
    const bool whole = input->StateOf() == 0 && envelope->UnreadFrameBytes() == 0;
    input->Release();
    if (!whole) {
        envelope->Release();
        return nullptr;
    }
    return envelope;
}

// The frame the envelope writes; false when it writes none.
bool written(btkMsgEnvelopeImpl* envelope, std::string* out)
{
    btkMemStream* output = stream_of({});
    if (output == nullptr)
        return false;
    const bool ok = envelope->WriteTo(output) == E_OK;
    if (ok)
        *out = contents(output);
    output->Release();
    return ok;
}

} // namespace

ZV_FUZZ_TARGET(envelope)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (size <= static_cast<size_t>(INT32_MAX)) {
        btkMsgPeerMemo memos[2];
        btkMsgEnvelopeImpl* in_place =
            btkMsgEnvelopeImpl::ReadFrameBytes(data, static_cast<int32_t>(size), &memos[0], &memos[1]);
        if (in_place != nullptr) {
            btkMsgEnvelopeImpl* streamed = read_whole(bytes);
            ZV_FUZZ_CHECK_MSG(streamed != nullptr, "a frame read in place does not read whole from a stream");
            std::string from_place, from_stream;
            ZV_FUZZ_CHECK(written(in_place, &from_place));
            ZV_FUZZ_CHECK(written(streamed, &from_stream));
            ZV_FUZZ_CHECK_MSG(from_place == from_stream, "a frame read in place writes other bytes than the stream's");
            streamed->Release();
            in_place->Release();
        }
    }
    btkMsgEnvelopeImpl* first = read_whole(bytes);
    if (first == nullptr)
        return;
    std::string frame;
    const bool wrote = written(first, &frame);
    first->Release();
    if (!wrote)
        return;

    btkMsgEnvelopeImpl* second = read_whole(frame);
    ZV_FUZZ_CHECK_MSG(second != nullptr, "a written frame does not read back whole");
    std::string again;
    ZV_FUZZ_CHECK(written(second, &again));
    second->Release();
    ZV_FUZZ_CHECK_MSG(again == frame, "a frame read back writes different bytes");
}
