// The compressor of chapter kinds 5 and 6: a codec outside this library,
// bound by name in the function registry ("qor_zlib_compress",
// "qor_zlib_compress_finish", "qor_zlib_uncompress"). Without the
// bindings such chapters are neither written nor read. The functions are
// looked up at each use; a codec state belongs to one chapter.
#pragma once

#include <cstdint>

struct memmgr_clump;

// Room the finish of the bound compressor may need.
inline constexpr int32_t UGC_BOUND_FINISH_ROOM = 1024;
inline constexpr int32_t UGC_BOUND_BLOCK = 0x20000;

// (data, n, state, block, out count, out, owner): compresses n bytes into
// out (room for 2n + 256 bytes); 0, else a failure. *state is the codec's
// own, empty before the first call.
using ugc_bound_compress_fn = int32_t(const unsigned char* data, int32_t n, void** state, int32_t block,
                                      int32_t* out_count, unsigned char* out, memmgr_clump* owner);
// (state, out count, out): ends the stream into out (UGC_BOUND_FINISH_ROOM
// bytes) and releases the state; 0, else a failure.
using ugc_bound_finish_fn = int32_t(void** state, int32_t* out_count, unsigned char* out);
// (input, n, out, capacity, out count): expands a whole stream; 0, else a failure.
using ugc_bound_uncompress_fn = int32_t(const unsigned char* input, int32_t n, unsigned char* out, int64_t capacity,
                                        int64_t* out_count);

// Compresses n bytes into out: the bytes produced, 0 on failure ("not
// implemented" when nothing is bound). Without late the compress-format
// codec does it (its state at *state).
int32_t ugc_compress(int32_t late, int32_t cursor_mode, const unsigned char* data, int32_t n, unsigned char* out,
                     memmgr_clump* owner, void** state);
// Ends the stream of *state into out: the bytes produced (0 without a state
// or on failure).
int32_t zcfcc_compress_finish(void** state, int32_t late, unsigned char* out);
// Expands a stream with the bound decompressor: 0, or 13 ("not
// implemented" when nothing is bound, or a failure of the codec).
int32_t ugc_zlib_uncompress(const unsigned char* input, int32_t n, unsigned char* out, int64_t capacity,
                            int64_t* out_count);
// 1 when a decompressor is bound, else 0 ("not implemented"): asked before
// anything is read or allocated for its stream.
[[nodiscard]] int32_t ugc_zlib_uncompress_ready();
// The most the bound decompressor can expand n stored bytes to: its
// streams are deflate data, which gives at most 1032 bytes for each byte.
[[nodiscard]] int64_t ugc_zlib_uncompress_ceiling(int64_t n);
