// This module implements the block-by-block reading of coded chapters:
// stored bytes (or the plain bytes of DRM frames) are read one block at a
// time at the decoder's own file offset, so positioning the file between
// two blocks does no harm; whole cipher groups are deciphered and an
// incomplete one is carried to the next block; the compress format is
// expanded one slice at a time and its output handed out before the next
// slice is expanded. Bytes a reader gives back wait in front of the rest.
#include "coretools/ugc/ugc_chapter_decode.h"

#include <algorithm>
#include <cstring>

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/services/ct_diag.h"
#include "coretools/ugc/internal/ugc_chapter_names.h"
#include "coretools/ugc/twofish.h"
#include "coretools/ugc/ugc_bound_codec.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_compress.h"
#include "coretools/ugc/ugc_crypto.h"
#include "coretools/ugc/ugc_drm.h"
#include "coretools/ugc/ugc_file.h"
#include "zarevud/rtlcore/memmgr.h"

// Room for the bytes of an incomplete cipher group (or a clear prefix not
// yet whole) carried to the next block.
constexpr int32_t DECODE_CARRY_ROOM = 32;
// The first size of the expansion's output; the codec grows it.
constexpr int32_t DECODE_FIRST_OUTPUT = 4 * UGC_DECODE_SLICE;
// Output handed out per expansion: a slice of a stream that expands far is
// expanded in several pieces.
constexpr int64_t DECODE_PIECE = DECODE_FIRST_OUTPUT;

struct ugc_chapter_decoder {
    int32_t framed;
    int32_t cipher;
    int32_t lzw;
    int64_t stored_at; // file offset of the next stored byte
    int64_t stored_left; // stored bytes not read yet
    int32_t stored_done; // the stored stream is used up (frames: its last frame came)

    unsigned char* block; // the block being worked on: UGC_DECODE_BLOCK + DECODE_CARRY_ROOM bytes
    int32_t plain_length; // deciphered bytes in the block
    int32_t plain_at; // of them handed on (expanded, or read out)
    unsigned char carry[DECODE_CARRY_ROOM]; // stored bytes left for the next block's decipher
    int32_t carry_length;

    LzwDecodeState* lzw_state; // empty before the first slice and after the finish
    unsigned char** code_table;
    unsigned char* expanded; // the last piece's expansion (grown by the codec)
    int64_t expansion_limit; // the most the stream may expand to
    int32_t finished; // the expansion's tail was taken

    unsigned char* whole; // the whole expansion of a bound-compressor chapter
    const unsigned char* out; // the bytes being read out: into block, expanded or whole
    int64_t out_length;
    int64_t out_at;

    unsigned char* back; // bytes given back, read before out
    int32_t back_at;
    int32_t back_length;
    int32_t back_capacity;
    int32_t failed;
};

namespace {

const char* const DECODE_REPORTER = "ugc_read_buffer_low";

int32_t fail(ugc_chapter_decoder* decoder)
{
    decoder->failed = 1;
    return -1;
}

// Reads n stored bytes at the decoder's offset (ugcd_stored_read_fn).
int32_t read_stored(void* source, unsigned char* buffer, int32_t n)
{
    auto* file = static_cast<ugc_file*>(source);
    ugc_chapter_decoder* decoder = file->decoder;
    dka* object = ugc_file_dka(file);
    if (!object || n < 0)
        return -1;
    n = static_cast<int32_t>(std::min<int64_t>(n, decoder->stored_left));
    if (n == 0)
        return 0;
    int32_t at = -1;
    if ((dka_get_file_position(object, &at) != 0 || at != decoder->stored_at) &&
        dka_set_file_position(object, static_cast<int32_t>(decoder->stored_at)) != 0)
        return -1;
    int32_t got = 0;
    const int32_t result = dka_read_file(object, n, &got, reinterpret_cast<char*>(buffer));
    if (result != 0 && got == 0 && result != DKA_EOF)
        return -1;
    decoder->stored_at += got;
    decoder->stored_left -= got;
    return got;
}

// The chapter's remaining count: the stored bytes left (the DRM stream's
// while frames are read).
void count_remaining(ugc_file* file, const ugc_chapter_decoder* decoder)
{
    const int64_t left = decoder->framed && file->drm ? file->drm->stream_left : decoder->stored_left;
    file->remaining = static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
}

// The next block: stored bytes behind the carried ones, deciphered. 0 or -1.
int32_t fill_block(ugc_file* file, ugc_chapter_decoder* decoder)
{
    std::memcpy(decoder->block, decoder->carry, static_cast<size_t>(decoder->carry_length));
    int32_t length = decoder->carry_length;
    decoder->carry_length = 0;
    int32_t got = 0;
    int32_t ended = 0;
    if (decoder->framed) {
        if (ugcd_read_plain(file, read_stored, file, decoder->block + length, UGC_DECODE_BLOCK, &got, &ended) != 0)
            return fail(decoder);
    } else {
        const auto want = static_cast<int32_t>(std::min<int64_t>(decoder->stored_left, UGC_DECODE_BLOCK));
        got = want > 0 ? read_stored(file, decoder->block + length, want) : 0;
        if (got != want) {
            (void)dbg_info_msg(DECODE_REPORTER, "couldn't read %d of %d bytes", want, static_cast<int32_t>(got));
            return fail(decoder);
        }
        ended = decoder->stored_left == 0 ? 1 : 0;
    }
    count_remaining(file, decoder);
    length += got;
    int32_t done = length;
    if (decoder->cipher) {
        done = ugc_crypto_decode_block(file->compress, decoder->block, length, ended);
        if (done < 0 || length - done > DECODE_CARRY_ROOM)
            return fail(decoder);
        decoder->carry_length = length - done;
        std::memcpy(decoder->carry, decoder->block + done, static_cast<size_t>(decoder->carry_length));
    }
    decoder->plain_length = done;
    decoder->plain_at = 0;
    decoder->stored_done = ended;
    return 0;
}

void hand_out(ugc_chapter_decoder* decoder, const unsigned char* bytes, int64_t length)
{
    decoder->out = bytes;
    decoder->out_length = length;
    decoder->out_at = 0;
}

// Expands the next piece of the block (the compress format), or the
// stream's tail once every stored byte was expanded.
int32_t expand_next(ugc_chapter_decoder* decoder, memmgr_clump* owner)
{
    if (decoder->plain_at >= decoder->plain_length) {
        const int64_t tail = uncompress_buffer_finish(&decoder->expanded, &decoder->lzw_state, decoder->code_table,
                                                      nullptr, lzw_output_capacity, lzw_output_grow,
                                                      nullptr);
        decoder->finished = 1;
        if (tail < 0) {
            (void)dbg_info_msg(DECODE_REPORTER, "trouble");
            return fail(decoder);
        }
        hand_out(decoder, decoder->expanded, tail);
        return 1;
    }
    const int32_t slice = std::min(UGC_DECODE_SLICE, decoder->plain_length - decoder->plain_at);
    int64_t taken = 0;
    const int64_t made = uncompress_buffer_part(
        decoder->block + decoder->plain_at, slice, &taken, LzwDecodeBounds{DECODE_PIECE, decoder->expansion_limit},
        &decoder->expanded, &decoder->lzw_state, decoder->code_table, nullptr, lzw_output_capacity,
        lzw_output_grow, nullptr, owner);
    decoder->plain_at += static_cast<int32_t>(taken);
    if (made < 0) {
        (void)dbg_info_msg(DECODE_REPORTER, "trouble");
        return fail(decoder);
    }
    hand_out(decoder, decoder->expanded, made);
    return 1;
}

// New bytes to read out (possibly none yet): 1; 0 at the chapter's end; -1.
int32_t next_output(ugc_file* file, ugc_chapter_decoder* decoder)
{
    if (decoder->failed)
        return -1;
    if (decoder->whole)
        return 0;
    if (decoder->plain_at >= decoder->plain_length && !decoder->stored_done) {
        if (fill_block(file, decoder) != 0)
            return -1;
        if (!decoder->lzw) {
            hand_out(decoder, decoder->block, decoder->plain_length);
            decoder->plain_at = decoder->plain_length;
            return 1;
        }
    }
    if (!decoder->lzw || decoder->finished)
        return 0;
    if (decoder->plain_at >= decoder->plain_length && !decoder->stored_done)
        return 1; // a block whose bytes all wait for the next one's
    return expand_next(decoder, file->owner);
}

// A chapter of the bound compressor: every block read, then the whole
// stream expanded into its stored data length. 0 or a code.
int32_t expand_whole(ugc_file* file, ugc_chapter_decoder* decoder, int64_t datlen)
{
    if (!ugc_zlib_uncompress_ready())
        return UGC_TOO_NEW;
    unsigned char* stored = nullptr;
    int64_t stored_length = 0;
    int64_t capacity = 0;
    while (!decoder->stored_done) {
        if (fill_block(file, decoder) != 0) {
            freemem(stored);
            return UGC_CORRUPT;
        }
        if (stored_length + decoder->plain_length > capacity) {
            capacity = std::max<int64_t>(2 * capacity, stored_length + decoder->plain_length);
            auto* grown = static_cast<unsigned char*>(memmgr_getmem_null(file->owner, static_cast<size_t>(capacity)));
            if (!grown) {
                freemem(stored);
                return UGC_NO_MEMORY;
            }
            if (stored_length > 0)
                std::memcpy(grown, stored, static_cast<size_t>(stored_length));
            freemem(stored);
            stored = grown;
        }
        std::memcpy(stored + stored_length, decoder->block, static_cast<size_t>(decoder->plain_length));
        stored_length += decoder->plain_length;
        decoder->plain_at = decoder->plain_length;
    }
    // A stated length the stored bytes cannot give is refused before its
    // room is allocated.
    if (datlen < 0 || datlen >= INT32_MAX || stored_length >= INT32_MAX ||
        datlen > ugc_zlib_uncompress_ceiling(stored_length)) {
        (void)dbg_info_msg(DECODE_REPORTER, "Unexpected end: data %d %d tag %d %d", static_cast<int32_t>(datlen), 0, 0,
                           static_cast<int32_t>(stored_length));
        freemem(stored);
        return UGC_CORRUPT;
    }
    decoder->whole = static_cast<unsigned char*>(memmgr_getmem_null(file->owner, static_cast<size_t>(datlen) + 1));
    if (!decoder->whole) {
        freemem(stored);
        return UGC_NO_MEMORY;
    }
    int64_t made = 0;
    const int32_t result =
        ugc_zlib_uncompress(stored, static_cast<int32_t>(stored_length), decoder->whole, datlen, &made);
    freemem(stored);
    if (result != 0)
        return result;
    file->state |= UGC_S_LATE_COMPRESSED;
    hand_out(decoder, decoder->whole, made);
    return 0;
}

void release(ugc_chapter_decoder* decoder)
{
    if (decoder->lzw_state)
        (void)uncompress_buffer_finish(&decoder->expanded, &decoder->lzw_state, decoder->code_table,
                                       nullptr, lzw_output_capacity, lzw_output_grow, nullptr);
    lzw_output_free(decoder->expanded);
    freemem(decoder->code_table);
    freemem(decoder->block);
    freemem(decoder->whole);
    freemem(decoder->back);
    std::memset(decoder->carry, 0, sizeof decoder->carry);
    freemem(decoder);
}

} // namespace

int32_t ugc_decoder_start(ugc_file* file, const ugc_decoder_setup& setup)
{
    ugc_decoder_end(file);
    if (setup.framed && !file->drm)
        return UGC_NO_KEY;
    auto* decoder = static_cast<ugc_chapter_decoder*>(memmgr_getmem_null(file->owner, sizeof(ugc_chapter_decoder)));
    if (!decoder)
        return UGC_NO_MEMORY;
    std::memset(decoder, 0, sizeof *decoder);
    file->decoder = decoder;
    decoder->framed = setup.framed ? 1 : 0;
    decoder->cipher = setup.cipher ? 1 : 0;
    decoder->lzw = setup.lzw ? 1 : 0;
    int64_t at = 0;
    (void)ugc_buffer_tell(file, &at);
    decoder->stored_at = at;
    decoder->stored_left = std::max<int64_t>(setup.stored, 0);
    decoder->block = static_cast<unsigned char*>(
        memmgr_getmem_null(file->owner, static_cast<size_t>(UGC_DECODE_BLOCK + DECODE_CARRY_ROOM)));
    if (decoder->lzw) {
        // A stream that expands past the length the entry states is corrupt.
        decoder->expansion_limit = setup.datlen > 0 ? setup.datlen : lzw_expansion_ceiling(decoder->stored_left);
        decoder->code_table = static_cast<unsigned char**>(
            memmgr_getmem_null(file->owner, sizeof(unsigned char*) * LZW_CODE_TABLE_ENTRIES));
        decoder->expanded = lzw_output_grow(nullptr, DECODE_FIRST_OUTPUT, nullptr, file->owner);
    }
    if (!decoder->block || (decoder->lzw && (!decoder->code_table || !decoder->expanded))) {
        ugc_decoder_end(file);
        return UGC_NO_MEMORY;
    }
    if (decoder->framed) {
        file->drm->frame_flags = 0;
        file->drm->stream_left = decoder->stored_left;
    }
    count_remaining(file, decoder);
    int32_t result = 0;
    if (decoder->cipher)
        result = ugc_crypto_start(file, setup.tag, TWOFISH_DIR_DECRYPT, setup.whole_stream,
                                  setup.lzw || setup.late ? 1 : 0);
    if (result == 0 && setup.late)
        result = expand_whole(file, decoder, setup.datlen);
    if (result != 0)
        ugc_decoder_end(file);
    return result;
}

int32_t ugc_decoder_read(ugc_file* file, char* buffer, int32_t max)
{
    ugc_chapter_decoder* decoder = file->decoder;
    if (!decoder || max < 0)
        return -1;
    if (decoder->back_at < decoder->back_length) {
        const int32_t take = std::min(max, decoder->back_length - decoder->back_at);
        std::memcpy(buffer, decoder->back + decoder->back_at, static_cast<size_t>(take));
        decoder->back_at += take;
        return take;
    }
    while (decoder->out_at >= decoder->out_length) {
        const int32_t more = next_output(file, decoder);
        if (more <= 0)
            return more;
    }
    const auto take = static_cast<int32_t>(std::min<int64_t>(max, decoder->out_length - decoder->out_at));
    std::memcpy(buffer, decoder->out + decoder->out_at, static_cast<size_t>(take));
    decoder->out_at += take;
    return take;
}

int32_t ugc_decoder_unread(ugc_file* file, const char* bytes, int32_t n)
{
    ugc_chapter_decoder* decoder = file->decoder;
    if (!decoder || n <= 0)
        return 0;
    if (decoder->back_at < n) {
        // Make room in front: the given-back bytes move to the end.
        const int32_t waiting = decoder->back_length - decoder->back_at;
        const int32_t capacity = std::max(2 * decoder->back_capacity, waiting + n);
        auto* grown = static_cast<unsigned char*>(memmgr_getmem_null(file->owner, static_cast<size_t>(capacity)));
        if (!grown)
            return -1;
        if (waiting > 0)
            std::memcpy(grown + capacity - waiting, decoder->back + decoder->back_at, static_cast<size_t>(waiting));
        freemem(decoder->back);
        decoder->back = grown;
        decoder->back_capacity = capacity;
        decoder->back_at = capacity - waiting;
        decoder->back_length = capacity;
    }
    decoder->back_at -= n;
    std::memcpy(decoder->back + decoder->back_at, bytes, static_cast<size_t>(n));
    return 0;
}

int32_t ugc_decoder_expands(const ugc_file* file)
{
    return file->decoder && (file->decoder->lzw || file->decoder->whole) ? 1 : 0;
}

int64_t ugc_decoder_pending(const ugc_file* file)
{
    const ugc_chapter_decoder* decoder = file->decoder;
    if (!decoder || decoder->whole)
        return 0;
    return decoder->stored_left + (decoder->plain_length - decoder->plain_at) + decoder->carry_length;
}

void ugc_decoder_end(ugc_file* file)
{
    if (!file || !file->decoder)
        return;
    if (file->decoder->framed)
        ugcd_end_chapter(file);
    if (file->decoder->cipher)
        ugc_crypto_end(file);
    release(file->decoder);
    file->decoder = nullptr;
}
