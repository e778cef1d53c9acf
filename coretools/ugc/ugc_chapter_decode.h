// Reading a chapter stored compressed, enciphered or as DRM frames one
// stored block of 0x20000 bytes at a time: each block is read (or taken
// from the frames), deciphered with the chapter's key and expanded a piece
// at a time (a slice that expands far gives several pieces), so a chapter
// of any length is read in memory bounded by a block and a piece; an
// expansion that passes the length the chapter's entry states is refused
// as corrupt. The decoder belongs to the file's chapter
// read (file->decoder); the read-ahead thread runs it only between its
// hand-overs. Chapters of the bound compressor are expanded whole: that
// codec takes whole streams, so their stated length is checked against what
// the stored bytes can give before anything is allocated for it.
#pragma once

#include <cstdint>

struct ugc_file;

// Stored bytes taken per read of the file.
inline constexpr int32_t UGC_DECODE_BLOCK = 0x20000;
// Stored bytes the compress-format decoder takes per call.
inline constexpr int32_t UGC_DECODE_SLICE = 0x2000;

struct ugc_decoder_setup {
    const char16_t* tag; // the chapter (its key)
    int64_t stored; // the chapter's stored bytes from the file's position on
    int64_t datlen; // its stored data length, -1 unknown
    int32_t framed; // DRM frames
    int32_t cipher; // Twofish with the chapter key
    int32_t lzw; // the compress format
    int32_t late; // the bound compressor
    int32_t whole_stream; // format bit 0x80
};

// Starts decoding the chapter whose stored bytes begin at the file's
// current offset. 0; 11 when its key is missing ("%ws missing"); 26 when
// memory runs out; 129 for frames without a DRM record. The file's
// remaining count is then the stored bytes left.
int32_t ugc_decoder_start(ugc_file* file, const ugc_decoder_setup& setup);
// Up to max decoded bytes into buffer: the count, 0 at the chapter's end,
// -1 on a damaged or unreadable chapter (reported).
int32_t ugc_decoder_read(ugc_file* file, char* buffer, int32_t max);
// Gives n bytes back: they come first in the next reads (a refill undone).
// 0, or -1 when memory runs out.
int32_t ugc_decoder_unread(ugc_file* file, const char* bytes, int32_t n);
// 1 while the chapter being read is expanded (compressed kinds).
[[nodiscard]] int32_t ugc_decoder_expands(const ugc_file* file);
// The stored bytes of the chapter being read that are not expanded yet
// (not read from the file, or read and waiting in the block); 0 without a
// decoder.
[[nodiscard]] int64_t ugc_decoder_pending(const ugc_file* file);
// Ends the chapter's decoding and releases the decoder (null is fine).
void ugc_decoder_end(ugc_file* file);
