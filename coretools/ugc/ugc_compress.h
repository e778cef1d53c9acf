// The compress-format (.Z) codec of the container files: an LZW compressor
// of 9- to 16-bit codes in groups of eight that writes the stream without
// block mode or clear codes, and a decoder of any such stream, with or
// without block mode. Both work on a stream given in chunks and keep their
// state between calls in a record the caller holds through a pointer that is
// empty before the first call and emptied by the finish. A state belongs to
// one stream and one thread; only the pool of string stores is shared, and
// it is locked once threading is on.
#pragma once

#include <cstdint>

struct memmgr_clump;

// ---- Compressor ---------------------------------------------------------------------------
struct LzwCompressState; // opaque; made by the first chunk, freed by the finish

// The first chunk of at least this many bytes chooses the large-input tables.
inline constexpr int32_t LZW_LARGE_INPUT = 128000;
// Room the output of `length` input bytes may need (every byte as a 16-bit
// code, the header and the padding of the width changes).
[[nodiscard]] constexpr int64_t lzw_compress_bound(int64_t length)
{
    return 2 * length + 256;
}

// Compresses one chunk at *output and moves *output past what it wrote;
// returns the bytes written. The first call (empty *state) writes the
// header and makes the state; kind 0 ranks the large-input table's bytes
// from a fixed list, kind 1 by the first chunk's byte counts (the ranking
// changes only the speed). The output must have room for
// lzw_compress_bound(length) bytes. 0 with the state left empty when the
// state's tables cannot be allocated.
int32_t lzw_compress_chunk(unsigned char** output, const unsigned char* data, LzwCompressState** state,
                           int32_t length, int32_t kind);
// Writes the pending code and the last incomplete group at *output (moved
// past them), frees the state and empties *state. The bytes written; 0
// without a state. Room for 32 bytes is enough.
int32_t lzw_compress_finish(unsigned char** output, LzwCompressState** state);
// Sets up the large-input state (allocated when *state is empty, cleared
// otherwise): width 9, next code 256, ranks by kind. 0, or -1 when the
// allocation fails (*state then stays empty).
int32_t lzw_compress_init(LzwCompressState** state, const unsigned char* data, int32_t length, int32_t kind);
// Counts the bytes of data and fills ranking[1..256] with the byte values
// ordered by falling count (ranking[0] is untouched).
void lzw_rank_bytes_by_frequency(const unsigned char* data, int32_t length, unsigned char ranking[257]);

// ---- Decoder ------------------------------------------------------------------------------
struct LzwDecodeState; // opaque; made by the first call, freed by the finish

// Entries of the code table the caller provides to the decoder.
inline constexpr int32_t LZW_CODE_TABLE_ENTRIES = 65537;

// How many bytes the output buffer at `output` holds (`holder` is the
// caller's output pointer, `state` the decoder's state pointer).
using LzwCapacityFn = int64_t(const unsigned char* output, void* user_data, unsigned char** holder,
                              LzwDecodeState** state);
// A buffer of new_size bytes holding the old buffer's contents (the old one
// is gone), or null when it cannot be made.
using LzwGrowFn = unsigned char*(unsigned char* old_buffer, int64_t new_size, void* user_data,
                                 memmgr_clump* context);

// Decodes one chunk of the stream into the buffer at *output, which the grow
// function may replace; returns the bytes written there by this call, or -1
// on a corrupt stream, a header whose largest width is above 16, a missing
// code table ("Invalid args") or memory that cannot be had. code_table is
// room for LZW_CODE_TABLE_ENTRIES pointers that the caller keeps for the
// stream: the decoder lays its dictionary over it at the first call (the
// pointers are gone), so a stream takes the same memory however far it
// expands. The decoder takes no string store: string_store may be null,
// and the finish pools one the caller gives. After -1 the state waits for
// the finish.
int64_t uncompress_buffer(const unsigned char* input, int64_t input_length, unsigned char** output,
                          LzwDecodeState** state, unsigned char** code_table, unsigned char** string_store,
                          LzwCapacityFn* capacity, LzwGrowFn* grow, void* user_data, memmgr_clump* context);

// The bounds of a decoding call that may stop before its input's end.
struct LzwDecodeBounds {
    int64_t room; // the call stops once it has written this many bytes (0: it takes all its input)
    int64_t limit; // the most the whole stream may expand to (-1: no limit); a longer stream is corrupt
};
// A group of eight codes writes at most this many bytes.
inline constexpr int64_t LZW_GROUP_OUTPUT_MAX = 8 * 65536;
// As uncompress_buffer, within bounds: the call stops at the end of the
// group of codes that reaches bounds.room bytes (so it writes less than
// room + LZW_GROUP_OUTPUT_MAX), and *taken receives the input bytes it used;
// the caller passes the rest again. The stream's output counts from its
// first call on; the finish keeps to the last limit given.
int64_t uncompress_buffer_part(const unsigned char* input, int64_t input_length, int64_t* taken,
                               const LzwDecodeBounds& bounds, unsigned char** output, LzwDecodeState** state,
                               unsigned char** code_table, unsigned char** string_store, LzwCapacityFn* capacity,
                               LzwGrowFn* grow, void* user_data, memmgr_clump* context);
// The most a stream of stored bytes may expand to where nothing states its
// length: a ratio far above that of any ordinary data, within the 32-bit
// offsets of the files. A stream that expands further is taken as corrupt.
[[nodiscard]] int64_t lzw_expansion_ceiling(int64_t stored);
// Decodes the codes of the pending incomplete group into *output, frees the
// state, returns a string store to the pool and empties both pointers.
// The bytes written (0 without a state), or -1 when they are corrupt.
int64_t uncompress_buffer_finish(unsigned char** output, LzwDecodeState** state, unsigned char** code_table,
                                 unsigned char** string_store, LzwCapacityFn* capacity, LzwGrowFn* grow,
                                 void* user_data);

// The capacity and grow functions over the memory manager's blocks, and the
// matching free.
int64_t lzw_output_capacity(const unsigned char* buffer, void* user_data, unsigned char** holder,
                            LzwDecodeState** state);
unsigned char* lzw_output_grow(unsigned char* buffer, int64_t size, void* user_data, memmgr_clump* context);
void lzw_output_free(unsigned char* buffer);

// The process-wide pool of 1 MiB string stores: get takes the last pooled
// store or makes one (null when memory runs out); put pools the store and
// empties the pointer.
void lzw_get_string_store(unsigned char** store);
void lzw_put_string_store(unsigned char** store);

// The codec is always present: 1.
[[nodiscard]] int32_t lzw_is_available();
