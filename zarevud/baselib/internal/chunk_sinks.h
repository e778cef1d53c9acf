// Sinks over the chunked buffers for the growing scans (btk_conv_scan.h):
// a write position and chunk end, and grow() that moves them to the next
// chunk (false when none can be had).
#pragma once

#include "zarevud/baselib/btktextchunks.h"
#include "zarevud/rtlcore/btk_wbuf.h"

namespace btk_sink {

struct Wide {
    btk_wbuf* buf;
    char16_t* pos;
    char16_t* end;
    bool grow()
    {
        pos = btk_wbuf_next_chunk(buf);
        end = pos ? pos + buf->capacity : nullptr;
        return pos != nullptr;
    }
};

struct Bytes {
    btkTextChunks* buf;
    char* pos;
    char* end;
    bool grow()
    {
        pos = buf->NextChunk();
        end = pos ? pos + buf->size : nullptr;
        return pos != nullptr;
    }
};

}  // namespace btk_sink
