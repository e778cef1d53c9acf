// This module implements the expansion of the old whole-file compressed
// form, in blocks of 0x20000 input bytes, each expanded a piece at a time
// into an output buffer of 0x180000 bytes. The expansion may not pass a
// multiple of the compressed part's size: a stream that expands further is
// refused as corrupt, so a small file cannot fill the disk or the memory.
#include "coretools/ugc/ugc_oldcomp.h"

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/ugc/ugc_compress.h"
#include "zarevud/rtlcore/memmgr.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t BLOCK = 0x20000;
constexpr int32_t OUTPUT = 0x180000;
// Output written per expansion step: a piece and the group that ends it
// fit the output buffer as it was made.
constexpr int64_t PIECE = OUTPUT - LZW_GROUP_OUTPUT_MAX;
constexpr char END_MARK[] = "#END_OF_UGC\n";

struct Expansion {
    unsigned char* output = nullptr;
    unsigned char* block = nullptr;
    unsigned char** table = nullptr;
    LzwDecodeState* state = nullptr;

    ~Expansion()
    {
        if (state != nullptr) {
            uncompress_buffer_finish(&output, &state, table, nullptr, lzw_output_capacity, lzw_output_grow, nullptr);
        }
        lzw_output_free(output);
        freemem(block);
        freemem(table);
    }
};

bool copy_plain(dka* source, dka* target, int64_t length, unsigned char* block)
{
    while (length > 0) {
        const auto want = static_cast<int32_t>(length < BLOCK ? length : BLOCK);
        int32_t got = 0;
        if (dka_read_file(source, want, &got, reinterpret_cast<char*>(block)) != DKA_OK || got != want)
            return false;
        if (dka_write_file(target, got, reinterpret_cast<const char*>(block)) != DKA_OK)
            return false;
        length -= got;
    }
    return true;
}

bool write_output(dka* target, const unsigned char* output, int64_t length)
{
    return length <= 0 ||
           dka_write_file(target, static_cast<int32_t>(length), reinterpret_cast<const char*>(output)) == DKA_OK;
}

// The most the compressed part may expand to: a multiple of its size, and
// never past what the copy's 32-bit offsets reach.
int64_t expansion_limit(dka* source, int64_t plain_length)
{
    const int64_t reach = INT32_MAX - plain_length - static_cast<int64_t>(sizeof END_MARK - 1);
    int32_t size = -1;
    if (dka_get_file_size(source, &size) != DKA_OK || size < plain_length)
        return reach;
    return std::min(reach, lzw_expansion_ceiling(size - plain_length));
}

} // namespace

int32_t ugc_expand_old_compressed(dka* source, dka* target, int64_t plain_length)
{
    Expansion x;
    x.block = static_cast<unsigned char*>(getmem_null(BLOCK));
    x.output = static_cast<unsigned char*>(getmem_null(OUTPUT));
    x.table = static_cast<unsigned char**>(getmem_null(sizeof(unsigned char*) * LZW_CODE_TABLE_ENTRIES));
    if (x.block == nullptr || x.output == nullptr || x.table == nullptr)
        return 0;
    const LzwDecodeBounds bounds = {PIECE, expansion_limit(source, plain_length)};
    if (bounds.limit < 0 || !copy_plain(source, target, plain_length, x.block))
        return 0;
    for (;;) {
        int32_t got = 0;
        const int32_t read = dka_read_file(source, BLOCK, &got, reinterpret_cast<char*>(x.block));
        if (read != DKA_OK && read != DKA_EOF)
            return 0;
        if (got <= 0)
            break;
        for (int64_t at = 0; at < got;) {
            int64_t taken = 0;
            const int64_t made = uncompress_buffer_part(x.block + at, got - at, &taken, bounds, &x.output, &x.state,
                                                        x.table, nullptr, lzw_output_capacity, lzw_output_grow,
                                                        nullptr, nullptr);
            if (made < 0 || taken <= 0 || !write_output(target, x.output, made))
                return 0;
            at += taken;
        }
        if (read == DKA_EOF)
            break;
    }
    const int64_t tail = uncompress_buffer_finish(&x.output, &x.state, x.table, nullptr, lzw_output_capacity,
                                                  lzw_output_grow, nullptr);
    if (tail < 0 || !write_output(target, x.output, tail))
        return 0;
    return dka_write_file(target, int32_t(sizeof END_MARK - 1), END_MARK) == DKA_OK ? 1 : 0;
}
