// The conversion engine of an open file-object stream (private to the
// opening, reading and writing modules).
#pragma once

#include "coretools/services/ct_diag.h"
#include "coretools/files/dka.h"
#include "coretools/files/dka_loc.h"
#include "zarevud/baselib/btk_textstream.h"

// A missing method answers as a failed call.
inline int32_t dka_method_result(int32_t result)
{
    return result == DKA_NO_METHOD ? DKA_FAILED : result;
}

// The byte channel of a file-object stream: the location kind's methods.
class DkaChannel final : public btkByteChannel {
public:
    explicit DkaChannel(dka* object) : m_object(object) {}

    int32_t ReadBytes(char* buffer, int32_t count, int32_t* got) override
    {
        int32_t n = 0;
        int32_t result = dkaloc_call_FLPPI(m_object, DkaReadFile, buffer, &n, count);
        *got = result == DKA_OK || result == DKA_EOF ? n : 0;
        return dka_method_result(result);
    }
    int32_t WriteBytes(const char* bytes, int32_t count) override
    {
        return dka_method_result(
            dkaloc_call_FLPII(m_object, DkaWriteFile, const_cast<char*>(bytes), count, m_remote ? 1 : 0));
    }
    int32_t Tell(int32_t* position) override
    {
        return dka_method_result(dkaloc_call_FLP(m_object, DkaGetFilePosition, position));
    }
    int32_t Seek(int32_t position) override
    {
        return dka_method_result(dkaloc_call_FLP(m_object, DkaSetFilePosition, &position));
    }
    int32_t ReadLine(char* buffer, int32_t count, int32_t* got) override
    {
        // Line reads are the hot loop of text files: the method is bound once.
        if (m_fgets.object == nullptr)
            dkaloc_bind(m_object, DkaFgets, PLM_CALL_FLPPI, &m_fgets);
        if (m_fgets.function == nullptr)
            return btkByteChannel::ReadLine(buffer, count, got);
        int32_t n = 0;
        int32_t result = dkaloc_bound_FLPPI(m_fgets, buffer, &n, count);
        *got = result == DKA_OK || result == DKA_EOF ? n : 0;
        return result;
    }
    void Report(int32_t note, const char* function, const char* text) override
    {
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

struct DkaStreamEngine {
    DkaStreamEngine(dka* object, int32_t requested, int32_t option, bool raw_default)
        : channel(object), text(&channel, requested, option, raw_default)
    {
    }
    DkaChannel channel;
    btkTextStream text;
};

// Makes the stream's engine from the object's requested encoding and the
// stream's raw default (replacing one not used yet). 0 or 6.
int32_t dka_stream_make_engine(dka* object);
// The engine's text stream, null without a stream or engine.
inline btkTextStream* dka_stream_text(dka* object)
{
    return object->stream != nullptr && object->stream->engine != nullptr ? &object->stream->engine->text : nullptr;
}
// Copies the engine's state into the stream's fields.
void dka_stream_sync(dka_stream* stream);
// The remote-mount answer passed to the kind's writes.
void dka_stream_set_remote(dka* object, bool remote);
// Closing a substitute that carries an enciphered-copy record: the content
// is written back enciphered when the record asks for it, and the
// substitute disposed. False (nothing done) without a record.
bool dka_close_enciphered_substitute(dka* substitute, int32_t* result);
