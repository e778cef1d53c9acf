// Text conversion on the file object's streams: each open stream carries
// the conversion engine of the text layer over a byte channel whose reads,
// writes and seeks are the location kind's stream methods. The dka_stream
// fields that callers read (settled flag, encoding, mark length, access
// mode) follow the engine after every operation.
#include "coretools/dka_io.h"

#include "coretools/ct_diag.h"
#include "coretools/dka_loc.h"
#include "coretools/internal/dka_internal.h"
#include "coretools/internal/dka_stream_engine.h"
#include "zarevud/baselib/btk_textstream.h"
#include "zarevud/rtlcore/memmgr.h"

#include <new>

namespace {

// A missing method answers as a failed call.
int32_t method_result(int32_t result)
{
    return result == DKA_NO_METHOD ? DKA_FAILED : result;
}

// Lets the text engine work on bytes without knowing the location kind: each call is dispatched to
// the kind's method for the object. Kinds may lack a method, so DKA_NO_METHOD is turned into an
// ordinary failure before the engine sees it. The object is borrowed and must outlive the channel.
class DkaChannel final : public btkByteChannel {
public:
    explicit DkaChannel(dka* object) : m_object(object) {}

    int32_t ReadBytes(char* buffer, int32_t count, int32_t* got) override
    {
        int32_t n = 0;
        // The count starts at 0 and is passed on only for DKA_OK and DKA_EOF, because the end of
        // the file may arrive together with the last bytes. After any other result the caller sees
        // 0 bytes.
        int32_t result = dkaloc_call_FLPPI(m_object, DkaReadFile, buffer, &n, count);
        *got = result == DKA_OK || result == DKA_EOF ? n : 0;
        return method_result(result);
    }
    int32_t WriteBytes(const char* bytes, int32_t count) override
    {
        // The cast only satisfies the dispatch wrapper's pointer type. The last argument carries
        // the flag set through dka_stream_set_remote.
        return method_result(
            dkaloc_call_FLPII(m_object, DkaWriteFile, const_cast<char*>(bytes), count, m_remote ? 1 : 0));
    }
    int32_t Tell(int32_t* position) override
    {
        return method_result(dkaloc_call_FLP(m_object, DkaGetFilePosition, position));
    }
    int32_t Seek(int32_t position) override
    {
        return method_result(dkaloc_call_FLP(m_object, DkaSetFilePosition, &position));
    }
    int32_t ReadLine(char* buffer, int32_t count, int32_t* got) override
    {
        // Line reads are the hot loop of text files: the method is bound once.
        if (m_fgets.object == nullptr)
            dkaloc_bind(m_object, DkaFgets, PLM_CALL_FLPPI, &m_fgets);
        // A kind without a line method falls back on the base class's line read.
        if (m_fgets.function == nullptr)
            return btkByteChannel::ReadLine(buffer, count, got);
        int32_t n = 0;
        int32_t result = dkaloc_bound_FLPPI(m_fgets, buffer, &n, count);
        *got = result == DKA_OK || result == DKA_EOF ? n : 0;
        return result;
    }
    void Report(int32_t note, const char* function, const char* text) override
    {
        // The text goes through "%s" so that a percent sign in it is not taken as a format.
        if (note == 0)
            dbg_err_crash(function, "%s", text);
        else
            dbg_info_msg(function, "%s", text);
    }
    void SetRemote(bool remote) { m_remote = remote; }

private:
    dka* m_object;
    bool m_remote = false;
    DkaBoundMethod m_fgets = {nullptr, nullptr}; // bound on the first line read
};

} // namespace

// The channel is declared before the text stream because members are constructed in declaration
// order and the stream's constructor receives the channel's address. For the same reason an engine
// must stay where it was built and not be copied or moved.
struct DkaStreamEngine {
    DkaStreamEngine(dka* object, int32_t requested, int32_t option, bool raw_default)
        : channel(object), text(&channel, requested, option, raw_default)
    {
    }
    DkaChannel channel;
    btkTextStream text;
};

// The engine was built by placement new in getmem_null memory, so it is destroyed explicitly and
// then given to freemem; delete would not match. Clearing the pointer makes a repeated call
// harmless.
void dka_stream_free_engine(dka_stream* stream)
{
    if (stream == nullptr || stream->engine == nullptr)
        return;
    stream->engine->~DkaStreamEngine();
    freemem(stream->engine);
    stream->engine = nullptr;
}

// Replaces any earlier engine, so its conversion state is lost. The object must already have a
// stream. When memory runs out the stream is left without an engine, and dka_stream_text then
// returns null.
int32_t dka_stream_make_engine(dka* object)
{
    dka_stream* stream = object->stream;
    dka_stream_free_engine(stream);
    void* memory = getmem_null(sizeof(DkaStreamEngine));
    if (memory == nullptr)
        return DKA_NO_MEMORY;
    // The object's encoding and the stream's converter_option and raw_default are read here, so
    // they must be set before this call.
    stream->engine = new (memory) DkaStreamEngine(object, object->encoding, stream->converter_option,
                                                  stream->raw_default != 0);
    dka_stream_sync(stream);
    return DKA_OK;
}

// Needs a stream with an engine; neither pointer is checked.
void dka_stream_sync(dka_stream* stream)
{
    const btkTextStream& text = stream->engine->text;
    stream->settled = text.Settled() ? 1 : 0;
    // Until the engine has settled, callers see ENC_T_UNKNOWN rather than whatever encoding it
    // currently holds.
    stream->stream_encoding = text.Settled() ? text.Encoding() : ENC_T_UNKNOWN;
    stream->bom_length = static_cast<uint32_t>(text.BomLength());
    stream->access_mode = static_cast<uint32_t>(text.AccessMode());
}

btkTextStream* dka_stream_text(dka* object)
{
    return object->stream != nullptr && object->stream->engine != nullptr ? &object->stream->engine->text
                                                                           : nullptr;
}

void dka_stream_set_remote(dka* object, bool remote)
{
    // Without an engine the flag is dropped, and a newly made engine starts with it false, so it
    // has to be set after dka_stream_make_engine.
    if (object->stream != nullptr && object->stream->engine != nullptr)
        object->stream->engine->channel.SetRemote(remote);
}

int32_t dka_stream_converts(dka* object)
{
    if (!dka_valid(object))
        return 0;
    btkTextStream* text = dka_stream_text(object);
    // With no engine to ask, the answer comes from the requested encoding: ENC_T_RAW gives 0, and
    // everything else gives 1, including ENC_T_UNKNOWN.
    if (text == nullptr)
        return object->encoding != ENC_T_RAW ? 1 : 0;
    return text->Converts() ? 1 : 0;
}

int32_t dka_reset_conversion(dka* object, int32_t position)
{
    if (!dka_valid(object) || dka_is_dir(object))
        return DKA_INVALID;
    if (!(object->flags & DKA_F_OPEN))
        return DKA_NOT_OPEN;
    btkTextStream* text = dka_stream_text(object);
    // An open listing has a stream but no engine, so the open flag alone is not enough.
    if (text == nullptr)
        return DKA_NOT_OPEN;
    int32_t result = text->ResetConversion(position);
    // Runs even when the reset failed, so that the stream's fields match whatever state the engine
    // is now in.
    dka_stream_sync(object->stream);
    return result;
}
