// This module implements the expansion of the old whole-file compressed
// form, in blocks of 0x20000 input bytes into an output buffer that starts
// at 0x180000 bytes.
#include "coretools/ugc/ugc_oldcomp.h"

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/ugc/ugc_compress.h"
#include "zarevud/rtlcore/memmgr.h"

#include <cstring>

namespace {

constexpr int32_t BLOCK = 0x20000;
constexpr int32_t OUTPUT = 0x180000;
constexpr char END_MARK[] = "#END_OF_UGC\n";

struct Expansion {
    unsigned char* output = nullptr;
    unsigned char* block = nullptr;
    unsigned char** table = nullptr;
    unsigned char* store = nullptr;
    LzwDecodeState* state = nullptr;

    ~Expansion()
    {
        if (state != nullptr) {
            uncompress_buffer_finish(&output, &state, table, &store, lzw_output_capacity, lzw_output_grow, nullptr);
        }
        lzw_put_string_store(&store);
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

} // namespace

int32_t ugc_expand_old_compressed(dka* source, dka* target, int64_t plain_length)
{
    Expansion x;
    x.block = static_cast<unsigned char*>(getmem_null(BLOCK));
    x.output = static_cast<unsigned char*>(getmem_null(OUTPUT));
    x.table = static_cast<unsigned char**>(getmem_null(sizeof(unsigned char*) * LZW_CODE_TABLE_ENTRIES));
    if (x.block == nullptr || x.output == nullptr || x.table == nullptr)
        return 0;
    if (!copy_plain(source, target, plain_length, x.block))
        return 0;
    for (;;) {
        int32_t got = 0;
        const int32_t read = dka_read_file(source, BLOCK, &got, reinterpret_cast<char*>(x.block));
        if (read != DKA_OK && read != DKA_EOF)
            return 0;
        if (got <= 0)
            break;
        const int64_t made = uncompress_buffer(x.block, got, &x.output, &x.state, x.table, &x.store,
                                               lzw_output_capacity, lzw_output_grow, nullptr, nullptr);
        if (made < 0 || !write_output(target, x.output, made))
            return 0;
        if (read == DKA_EOF)
            break;
    }
    const int64_t tail = uncompress_buffer_finish(&x.output, &x.state, x.table, &x.store, lzw_output_capacity,
                                                  lzw_output_grow, nullptr);
    if (tail < 0 || !write_output(target, x.output, tail))
        return 0;
    return dka_write_file(target, int32_t(sizeof END_MARK - 1), END_MARK) == DKA_OK ? 1 : 0;
}
