// The compress-format decoder fed outside streams in pieces: what it makes
// must not depend on where the pieces end, so the result (text or refusal)
// equals that of one call over the whole stream; what it decodes, our
// compressor packs into a stream that decodes back to the same bytes.
#include "fuzz/fuzz_target.h"

#include "coretools/ugc/ugc_compress.h"

#include <string>
#include <vector>

namespace {

// Inputs above this size could expand past memory: every code may be one
// byte longer than the one before.
constexpr size_t MAX_INPUT = 4096;

struct Result {
    bool ok = true;
    std::string text;
};

Result decode(const uint8_t* stream, size_t size, const std::vector<size_t>& pieces)
{
    Result result;
    std::vector<unsigned char*> table(LZW_CODE_TABLE_ENTRIES);
    unsigned char* store = nullptr;
    LzwDecodeState* state = nullptr;
    size_t at = 0;
    size_t index = 0;
    while (result.ok && at < size) {
        size_t n = pieces.empty() ? size : pieces[index++ % pieces.size()];
        if (n > size - at)
            n = size - at;
        unsigned char* buffer = nullptr;
        const int64_t got = uncompress_buffer(stream + at, static_cast<int64_t>(n), &buffer, &state, table.data(),
                                              &store, lzw_output_capacity, lzw_output_grow, nullptr, nullptr);
        if (got < 0)
            result.ok = false;
        else
            result.text.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
        lzw_output_free(buffer);
        at += n;
    }
    unsigned char* buffer = nullptr;
    const int64_t tail = uncompress_buffer_finish(&buffer, &state, table.data(), &store, lzw_output_capacity,
                                                  lzw_output_grow, nullptr);
    if (tail < 0)
        result.ok = false;
    else if (result.ok)
        result.text.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(tail));
    lzw_output_free(buffer);
    ZV_FUZZ_CHECK(state == nullptr && store == nullptr);
    return result;
}

} // namespace

ZV_FUZZ_TARGET(lzw)
{
    if (size == 0 || size > MAX_INPUT)
        return;
    FuzzInput in(data, size);
    std::vector<size_t> pieces;
    const uint8_t count = in.Byte() % 8;
    for (uint8_t i = 0; i < count && !in.Empty(); ++i)
        pieces.push_back(1 + in.Byte() % 64);
    const uint8_t* stream = data + (size - in.Left());
    const size_t length = in.Left();

    const Result whole = decode(stream, length, {});
    const Result split = decode(stream, length, pieces);
    ZV_FUZZ_CHECK_MSG(whole.ok == split.ok, "the pieces changed the verdict");
    if (!whole.ok)
        return;
    ZV_FUZZ_CHECK_MSG(whole.text == split.text, "the pieces changed the text");

    std::string packed(static_cast<size_t>(lzw_compress_bound(static_cast<int64_t>(whole.text.size()))), '\0');
    auto* cursor = reinterpret_cast<unsigned char*>(packed.data());
    LzwCompressState* state = nullptr;
    lzw_compress_chunk(&cursor, reinterpret_cast<const unsigned char*>(whole.text.data()), &state,
                       static_cast<int32_t>(whole.text.size()), 0);
    lzw_compress_finish(&cursor, &state);
    packed.resize(static_cast<size_t>(cursor - reinterpret_cast<unsigned char*>(packed.data())));
    const Result again = decode(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), {});
    ZV_FUZZ_CHECK_MSG(again.ok && again.text == whole.text, "our own stream did not decode back");
}
