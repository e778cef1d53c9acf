// This module implements the compress-format compressor. Small streams use
// the classic open-addressing hash of (prefix, byte) pairs; a stream whose
// first chunk is large uses a direct table for the 31 ranked bytes and a
// linear-probing hash for the rest, so that most steps need no hashing.
// Both give the same codes: the lookup structure never changes the output.
#include "coretools/ugc/ugc_compress.h"

#include "coretools/services/ct_sorted.h"
#include "zarevud/rtlcore/memmgr.h"

#include <cstring>

namespace {

constexpr int32_t FIRST_CODE = 256;
constexpr int32_t CODE_LIMIT = 65536; // codes of 16 bits
constexpr int32_t SMALL_SLOTS = 69001;
constexpr int32_t LARGE_SLOTS = 131072;
constexpr int32_t RANKS = 32; // rank 0 means unranked
constexpr unsigned char FLAGS_BYTE = 0x10; // largest width 16, block mode off

// The bytes ranked for kind 0, in rank order: the list's second character
// on, ending with its line feed.
constexpr char RANKED_LIST[] = " 0123456789ABCDEF,$[]->R*NUL_@ \n";

enum Mode : int32_t { SMALL_INPUT = 0, LARGE_INPUT = 1 };

} // namespace

struct LzwCompressState {
    int32_t n_bits;    // current code width
    int32_t maxcode;   // largest code of that width; CODE_LIMIT at 16 bits
    int32_t free_code; // next free code
    int32_t mode;
    int32_t group[8];  // codes waiting to be packed
    int32_t group_count;
    int32_t pending;   // longest match so far; -1 before the first byte
    int32_t must_grow; // the width grows before the next code is packed
    // Small-input tables.
    int32_t* keys;     // byte << 16 | prefix, -1 when free
    uint16_t* codes;
    // Large-input tables.
    uint16_t* direct;      // [prefix * RANKS + rank], 0 = no entry
    uint32_t* large_keys;  // prefix << 8 | byte
    uint16_t* large_codes; // 0 = empty
    unsigned char rank[256];
};

namespace {

// Eight codes of `width` bits, least significant bit first, into width bytes.
template <int Width>
void pack_group(const int32_t* group, unsigned char* out)
{
    uint64_t bits = 0;
    int filled = 0;
    int written = 0;
    for (int i = 0; i < 8; ++i) {
        bits |= static_cast<uint64_t>(static_cast<uint32_t>(group[i])) << filled;
        filled += Width;
        while (filled >= 8) {
            out[written++] = static_cast<unsigned char>(bits);
            bits >>= 8;
            filled -= 8;
        }
    }
}

void pack(int32_t width, const int32_t* group, unsigned char* out)
{
    switch (width) {
    case 9: pack_group<9>(group, out); break;
    case 10: pack_group<10>(group, out); break;
    case 11: pack_group<11>(group, out); break;
    case 12: pack_group<12>(group, out); break;
    case 13: pack_group<13>(group, out); break;
    case 14: pack_group<14>(group, out); break;
    case 15: pack_group<15>(group, out); break;
    default:
        for (int i = 0; i < 8; ++i) {
            out[2 * i] = static_cast<unsigned char>(group[i]);
            out[2 * i + 1] = static_cast<unsigned char>(group[i] >> 8);
        }
        break;
    }
}

// Pads the group with zero codes and writes the bytes its real codes need
// (all n_bits when `whole`).
unsigned char* flush_group(LzwCompressState* state, unsigned char* out, bool whole)
{
    if (state->group_count == 0)
        return out;
    for (int32_t i = state->group_count; i < 8; ++i)
        state->group[i] = 0;
    pack(state->n_bits, state->group, out);
    const int32_t bytes = whole ? state->n_bits : (state->group_count * state->n_bits + 7) / 8;
    state->group_count = 0;
    return out + bytes;
}

void grow_width(LzwCompressState* state)
{
    ++state->n_bits;
    state->maxcode = state->n_bits >= 16 ? CODE_LIMIT : (1 << state->n_bits) - 1;
    state->must_grow = 0;
}

unsigned char* emit(LzwCompressState* state, int32_t code, unsigned char* out)
{
    state->group[state->group_count++] = code;
    if (state->group_count == 8) {
        pack(state->n_bits, state->group, out);
        out += state->n_bits;
        state->group_count = 0;
    }
    // The reader finds the wider codes only at a group boundary, so the
    // group the last narrow code is in goes out padded.
    if (state->must_grow) {
        out = flush_group(state, out, true);
        grow_width(state);
    }
    return out;
}

void reset_codes(LzwCompressState* state)
{
    state->n_bits = 9;
    state->maxcode = 511;
    state->free_code = FIRST_CODE;
    state->group_count = 0;
    state->pending = -1;
    state->must_grow = 0;
}

void free_state(LzwCompressState* state)
{
    if (state == nullptr)
        return;
    freemem(state->keys);
    freemem(state->codes);
    freemem(state->direct);
    freemem(state->large_keys);
    freemem(state->large_codes);
    freemem(state);
}

LzwCompressState* make_small_state()
{
    auto* state = static_cast<LzwCompressState*>(getmem_null(sizeof(LzwCompressState)));
    if (state == nullptr)
        return nullptr;
    state->keys = static_cast<int32_t*>(getmem_null(sizeof(int32_t) * SMALL_SLOTS));
    state->codes = static_cast<uint16_t*>(getmem_null(sizeof(uint16_t) * SMALL_SLOTS));
    if (state->keys == nullptr || state->codes == nullptr) {
        free_state(state);
        return nullptr;
    }
    std::memset(state->keys, 0xFF, sizeof(int32_t) * SMALL_SLOTS);
    state->mode = SMALL_INPUT;
    reset_codes(state);
    return state;
}

int compare_counts(const void* left, const void* right, void* data)
{
    const auto* counts = static_cast<const int64_t*>(data);
    const int64_t a = counts[*static_cast<const unsigned char*>(left)];
    const int64_t b = counts[*static_cast<const unsigned char*>(right)];
    return a > b ? -1 : (a < b ? 1 : 0);
}

// The small-input loop: the reference hash with its secondary probe.
unsigned char* compress_small(LzwCompressState* state, const unsigned char* data, int32_t length,
                              unsigned char* out)
{
    int32_t ent = state->pending;
    int32_t* keys = state->keys;
    uint16_t* codes = state->codes;
    for (int32_t at = 0; at < length; ++at) {
        const int32_t c = data[at];
        const int32_t key = (c << 16) | ent;
        int32_t slot = (c << 8) ^ ent;
        if (keys[slot] == key) {
            ent = codes[slot];
            continue;
        }
        bool found = false;
        if (keys[slot] >= 0) {
            const int32_t step = slot == 0 ? 1 : SMALL_SLOTS - slot;
            do {
                slot -= step;
                if (slot < 0)
                    slot += SMALL_SLOTS;
                if (keys[slot] == key) {
                    found = true;
                    break;
                }
            } while (keys[slot] >= 0);
        }
        if (found) {
            ent = codes[slot];
            continue;
        }
        out = emit(state, ent, out);
        if (state->free_code < CODE_LIMIT) {
            codes[slot] = static_cast<uint16_t>(state->free_code++);
            keys[slot] = key;
            if (state->free_code > state->maxcode)
                state->must_grow = 1;
        }
        ent = c;
    }
    state->pending = ent;
    return out;
}

// The large-input loop: ranked bytes through the direct table, the others
// through the linear-probing hash.
unsigned char* compress_large(LzwCompressState* state, const unsigned char* data, int32_t length,
                              unsigned char* out)
{
    int32_t ent = state->pending;
    uint16_t* direct = state->direct;
    uint32_t* large_keys = state->large_keys;
    uint16_t* large_codes = state->large_codes;
    const unsigned char* rank = state->rank;
    for (int32_t at = 0; at < length; ++at) {
        const int32_t c = data[at];
        uint16_t* entry;
        uint32_t* key_slot = nullptr;
        const uint32_t key = (static_cast<uint32_t>(ent) << 8) | static_cast<uint32_t>(c);
        if (rank[c] != 0) {
            entry = &direct[ent * RANKS + rank[c]];
        } else {
            // The whole key is mixed into the first slot: its low 16 bits
            // alone hold only the prefix's low byte, and the probe chains of
            // prefixes alike in it would grow long.
            uint32_t slot = (key * 0x9E3779B1u) >> (32 - 17);
            while (large_codes[slot] != 0 && large_keys[slot] != key)
                slot = (slot + 1) & (LARGE_SLOTS - 1);
            entry = &large_codes[slot];
            key_slot = &large_keys[slot];
        }
        if (*entry != 0) {
            ent = *entry;
            continue;
        }
        out = emit(state, ent, out);
        if (state->free_code < CODE_LIMIT) {
            *entry = static_cast<uint16_t>(state->free_code++);
            if (key_slot != nullptr)
                *key_slot = key;
            if (state->free_code > state->maxcode)
                state->must_grow = 1;
        }
        ent = c;
    }
    state->pending = ent;
    return out;
}

} // namespace

void lzw_rank_bytes_by_frequency(const unsigned char* data, int32_t length, unsigned char ranking[257])
{
    int64_t counts[256] = {};
    for (int32_t i = 0; i < length; ++i)
        ++counts[data[i]];
    for (int32_t value = 0; value < 256; ++value)
        ranking[value + 1] = static_cast<unsigned char>(value);
    sort_records_data(256, compare_counts, ranking + 1, 1, counts);
}

int32_t lzw_compress_init(LzwCompressState** state, const unsigned char* data, int32_t length, int32_t kind)
{
    LzwCompressState* made = *state;
    if (made == nullptr) {
        made = static_cast<LzwCompressState*>(getmem_null(sizeof(LzwCompressState)));
        if (made == nullptr)
            return -1;
        made->direct = static_cast<uint16_t*>(getmem_null(sizeof(uint16_t) * CODE_LIMIT * RANKS));
        made->large_keys = static_cast<uint32_t*>(getmem_null(sizeof(uint32_t) * LARGE_SLOTS));
        made->large_codes = static_cast<uint16_t*>(getmem_null(sizeof(uint16_t) * LARGE_SLOTS));
        if (made->direct == nullptr || made->large_keys == nullptr || made->large_codes == nullptr) {
            free_state(made);
            return -1;
        }
    } else {
        std::memset(made->direct, 0, sizeof(uint16_t) * CODE_LIMIT * RANKS);
        std::memset(made->large_codes, 0, sizeof(uint16_t) * LARGE_SLOTS);
    }
    made->mode = LARGE_INPUT;
    reset_codes(made);
    std::memset(made->rank, 0, sizeof made->rank);
    if (kind == 1) {
        unsigned char ranking[257];
        lzw_rank_bytes_by_frequency(data, length > 0 ? length : 0, ranking);
        for (int32_t place = 1; place < RANKS; ++place)
            made->rank[ranking[place]] = static_cast<unsigned char>(place);
    } else {
        for (int32_t place = 1; place < RANKS; ++place)
            made->rank[static_cast<unsigned char>(RANKED_LIST[place])] = static_cast<unsigned char>(place);
    }
    *state = made;
    return 0;
}

int32_t lzw_compress_chunk(unsigned char** output, const unsigned char* data, LzwCompressState** state,
                           int32_t length, int32_t kind)
{
    unsigned char* out = *output;
    if (length < 0)
        length = 0;
    if (*state == nullptr) {
        if (length < LZW_LARGE_INPUT) {
            *state = make_small_state();
            if (*state == nullptr)
                return 0;
        } else if (lzw_compress_init(state, data, length, kind) != 0) {
            return 0;
        }
        *out++ = 0x1F;
        *out++ = 0x9D;
        *out++ = FLAGS_BYTE;
    }
    LzwCompressState* s = *state;
    if (s->pending < 0 && length > 0) {
        s->pending = data[0];
        ++data;
        --length;
    }
    if (length > 0)
        out = s->mode == LARGE_INPUT ? compress_large(s, data, length, out) : compress_small(s, data, length, out);
    const auto written = static_cast<int32_t>(out - *output);
    *output = out;
    return written;
}

int32_t lzw_compress_finish(unsigned char** output, LzwCompressState** state)
{
    LzwCompressState* s = *state;
    if (s == nullptr)
        return 0;
    unsigned char* out = *output;
    if (s->pending >= 0) {
        s->group[s->group_count++] = s->pending;
        if (s->group_count == 8) {
            pack(s->n_bits, s->group, out);
            out += s->n_bits;
            s->group_count = 0;
        }
    }
    out = flush_group(s, out, false);
    free_state(s);
    *state = nullptr;
    const auto written = static_cast<int32_t>(out - *output);
    *output = out;
    return written;
}
