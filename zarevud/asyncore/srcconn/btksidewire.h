// The bytes of a sideband tunnel. The receiving side opens it by sending
// the tunnel's id and the sending side answers with the same id; then the
// sending side writes side streams one after another, each as its number
// and its length (int32 values, most significant byte first) and that many
// bytes, or, with length -1, as chunks of a count and that many bytes ended
// by a count of 0.
#pragma once

#include <cstdint>
#include <vector>

#include "zarevud/baselib/btksync.h"

class btkCLStream;
class btkIStream;
class btkMemPipeBuf;
class btkSocketStream;
struct PlatSendPiece;

// The sending side's half of the handshake: the id a newly connected
// tunnel names, read within wait; false when none came whole.
bool btk_side_accept_id(btkCLStream& stream, btkTimeValue wait, int32_t* id);
// Its answer: the id back, flushed; false when it could not be sent.
bool btk_side_answer_id(btkCLStream& stream, int32_t id);
// The receiving side's half: sends id; true when the same id came back
// within wait.
bool btk_side_offer_id(btkCLStream& stream, int32_t id, btkTimeValue wait);

// The head of the next body: its number and length (-1: chunks); false
// when the stream failed or ended first, or the length is below -1.
bool btk_side_read_head(btkIStream& stream, int32_t* number, int32_t* length);
// The body of a head's length into the pipe (straight from the socket past
// what the stream holds buffered), which is then ended. True when it came
// whole; false when the stream ended or failed first, a chunk count is
// below 0, or the pipe was aborted.
bool btk_side_read_body(btkSocketStream& stream, int32_t length, btkMemPipeBuf& pipe);

// Up to want bytes of a body's source into buffer: the count (below want
// only at the source's end), or -1 when the source failed.
using btkSideSourceFn = int(void* source, char* buffer, int want);
// Writes one body numbered number straight onto the stream's socket: length
// bytes of the source whole, or, for length -1 or one a head cannot carry,
// the source up to its end in chunks. Pieces of at most room bytes pass
// through transfer, each in one gathered send with the head or count before
// it. True when the body went out whole; false when the stream failed, the
// source failed, or ended before length bytes.
bool btk_side_write_body(btkSocketStream& stream, int32_t number, int64_t length, btkSideSourceFn* read,
                         void* source, char* transfer, int room);

// Up to want bytes of a body's source where they lie, appended to pieces
// (they stay there until the next call; the source counts them as taken):
// their count (below want only at the source's end), or -1 when the source
// failed.
using btkSideGatherFn = int64_t(void* source, int64_t want, std::vector<PlatSendPiece>& pieces);
// As btk_side_write_body, the same bytes on the wire, with the source's
// bytes sent from where they lie instead of through a transfer buffer;
// pieces is the caller's list to gather in.
bool btk_side_write_body_in_place(btkSocketStream& stream, int32_t number, int64_t length, btkSideGatherFn* gather,
                                  void* source, int room, std::vector<PlatSendPiece>& pieces);
// The gathering of a memory buffer (the source, a btkMemoryBuf, synced): its
// bytes from the read position, which then seeks past them.
int64_t btk_side_gather_memory(void* source, int64_t want, std::vector<PlatSendPiece>& pieces);
