// Text conversion on the file object's streams: each open stream carries
// the conversion engine of the text layer over a byte channel whose reads,
// writes and seeks are the location kind's stream methods. The dka_stream
// fields that callers read (settled flag, encoding, mark length, access
// mode) follow the engine after every operation.
#include "coretools/files/dka_io.h"

#include "coretools/services/ct_diag.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/internal/dka_internal.h"
#include "coretools/files/internal/dka_stream_engine.h"
#include "zarevud/baselib/btk_textstream.h"
#include "zarevud/rtlcore/memmgr.h"

#include <new>

void dka_stream_free_engine(dka_stream* stream)
{
    if (stream == nullptr || stream->engine == nullptr)
        return;
    stream->engine->~DkaStreamEngine();
    freemem(stream->engine);
    stream->engine = nullptr;
}

int32_t dka_stream_make_engine(dka* object)
{
    dka_stream* stream = object->stream;
    dka_stream_free_engine(stream);
    void* memory = getmem_null(sizeof(DkaStreamEngine));
    if (memory == nullptr)
        return DKA_NO_MEMORY;
    stream->engine = new (memory) DkaStreamEngine(object, object->encoding, stream->converter_option,
                                                  stream->raw_default != 0);
    dka_stream_sync(stream);
    return DKA_OK;
}

void dka_stream_sync(dka_stream* stream)
{
    const btkTextStream& text = stream->engine->text;
    stream->settled = text.Settled() ? 1 : 0;
    stream->stream_encoding = text.Settled() ? text.Encoding() : ENC_T_UNKNOWN;
    stream->bom_length = static_cast<uint32_t>(text.BomLength());
    stream->access_mode = static_cast<uint32_t>(text.AccessMode());
}

void dka_stream_set_remote(dka* object, bool remote)
{
    if (object->stream != nullptr && object->stream->engine != nullptr)
        object->stream->engine->channel.SetRemote(remote);
}

int32_t dka_stream_converts(dka* object)
{
    if (!dka_valid(object))
        return 0;
    btkTextStream* text = dka_stream_text(object);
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
    if (text == nullptr)
        return DKA_NOT_OPEN;
    int32_t result = text->ResetConversion(position);
    dka_stream_sync(object->stream);
    return result;
}
