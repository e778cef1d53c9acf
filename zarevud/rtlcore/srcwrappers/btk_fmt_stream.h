// The context and operation table through which the printf and scanf engines
// reach their output and input. A context is owned by the caller for one
// call; an operation table is static data that never changes. The engines
// call the slots only through the wrappers below.
#pragma once

#include <cstddef>
#include <cstdio>

// Output or input context. For output, bytes between start and pos are
// buffered and not yet written to the stream; a context whose three buffer
// pointers are null is unbuffered. For input, pos is the next unread byte and
// end the end of the bytes at hand; reaching end asks the table to refill.
struct btk_fmt_stream {
    FILE* stream;  // C stream behind the context; null for text in memory
    char* start;   // buffer start
    char* pos;     // current position
    char* end;     // buffer end
};

// Writes count bytes; returns how many were taken.
using BtkFmtWriteFn = size_t(btk_fmt_stream* context, const char* bytes, size_t count);
// Ends an output call (writes what is buffered, flushes); returns 0.
using BtkFmtFinishFn = int(btk_fmt_stream* context);
// Gives one input byte back when pos is already at the buffer end; returns
// the byte, or -1 when it cannot be given back.
using BtkFmtPushBackFn = int(int byte, btk_fmt_stream* context);
// Makes more input available between pos and end; returns the count of new
// bytes, 0 when none came without end of input, or -1 at end of input.
using BtkFmtRefillFn = int(btk_fmt_stream* context);

// The four operations; printing uses write and finish, scanning push back
// and refill. Every slot is filled.
struct btk_fmt_ops {
    BtkFmtWriteFn* write;
    BtkFmtFinishFn* finish;
    BtkFmtPushBackFn* push_back;
    BtkFmtRefillFn* refill;
};

inline size_t btk_fmt_write(const btk_fmt_ops* ops, btk_fmt_stream* context, const char* bytes, size_t count)
{
    return ops->write(context, bytes, count);
}

inline int btk_fmt_finish(const btk_fmt_ops* ops, btk_fmt_stream* context)
{
    return ops->finish(context);
}

inline int btk_fmt_push_back(const btk_fmt_ops* ops, btk_fmt_stream* context, int byte)
{
    return ops->push_back(byte, context);
}

inline int btk_fmt_refill(const btk_fmt_ops* ops, btk_fmt_stream* context)
{
    return ops->refill(context);
}
