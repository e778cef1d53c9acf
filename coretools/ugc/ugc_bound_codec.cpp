// The chapter compressors behind one interface: the compress-format codec
// of this library and the codec bound from outside.
#include "coretools/ugc/ugc_bound_codec.h"

#include "coretools/services/ct_diag.h"
#include "coretools/services/qor_registry.h"
#include "coretools/ugc/internal/ugc_bound.h"
#include "coretools/ugc/ugc_compress.h"
#include "coretools/ugc/ugc_file.h"

// When late is 0, a result of 0 is not always a failure: the codec may hold short input back for a
// later call. The state tells the two apart, since a null *state after the call means failure.
int32_t ugc_compress(int32_t late, int32_t cursor_mode, const unsigned char* data, int32_t n, unsigned char* out,
                     memmgr_clump* owner, void** state)
{
    if (!late) {
        unsigned char* end = out;
        auto* lzw = static_cast<LzwCompressState*>(*state);
        int32_t made = lzw_compress_chunk(&end, data, &lzw, n, cursor_mode ? 1 : 0);
        *state = lzw;
        return lzw ? made : 0;
    }
    ugc_bound_compress_fn* function = ugc_bound_function<ugc_bound_compress_fn>("qor_zlib_compress");
    if (!function) {
        (void)dbg_info_msg("ugc_compress", "not implemented");
        return 0;
    }
    int32_t count = 0;
    // A negative count is taken as a failure even when the codec reports success. A count of zero
    // passes through as 0, which ugc_flush_buffer also treats as a failure.
    if (function(data, n, state, UGC_BOUND_BLOCK, &count, out, owner) != 0 || count < 0)
        return 0;
    return count;
}

int32_t zcfcc_compress_finish(void** state, int32_t late, unsigned char* out)
{
    if (!late) {
        unsigned char* end = out;
        auto* lzw = static_cast<LzwCompressState*>(*state);
        int32_t made = lzw_compress_finish(&end, &lzw);
        *state = lzw;
        return made;
    }
    ugc_bound_finish_fn* function = ugc_bound_function<ugc_bound_finish_fn>("qor_zlib_compress_finish");
    if (!function) {
        (void)dbg_info_msg("zcfcc_compress_finish", "not implemented");
        return 0;
    }
    int32_t count = 0;
    // Both callers in ugc_buffer.cpp hand in a tail of exactly UGC_BOUND_FINISH_ROOM bytes, so a
    // larger count cannot describe usable output.
    if (function(state, &count, out) != 0 || count < 0 || count > UGC_BOUND_FINISH_ROOM)
        return 0;
    return count;
}

namespace {

constexpr int64_t DEFLATE_LARGEST_RATIO = 1032;

ugc_bound_uncompress_fn* bound_uncompressor()
{
    ugc_bound_uncompress_fn* function = ugc_bound_function<ugc_bound_uncompress_fn>("qor_zlib_uncompress");
    if (!function)
        (void)dbg_info_msg("ugc_zlib_uncompress", "not implemented");
    return function;
}

} // namespace

int32_t ugc_zlib_uncompress_ready()
{
    return bound_uncompressor() ? 1 : 0;
}

int64_t ugc_zlib_uncompress_ceiling(int64_t n)
{
    // The division comes before the product so that the product cannot overflow: 1000 stored bytes
    // give 1032000, a huge n gives INT64_MAX, and zero or less gives 0.
    return n <= 0 ? 0 : n > INT64_MAX / DEFLATE_LARGEST_RATIO ? INT64_MAX : n * DEFLATE_LARGEST_RATIO;
}

int32_t ugc_zlib_uncompress(const unsigned char* input, int32_t n, unsigned char* out, int64_t capacity,
                            int64_t* out_count)
{
    ugc_bound_uncompress_fn* function = bound_uncompressor();
    if (!function)
        return UGC_TOO_NEW;
    *out_count = 0;
    // A refused count stays in *out_count, and without a binding *out_count is not touched, so it
    // means something only when the result is 0.
    if (function(input, n, out, capacity, out_count) != 0 || *out_count < 0 || *out_count > capacity)
        return UGC_TOO_NEW;
    return 0;
}
