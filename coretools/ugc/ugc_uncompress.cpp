// This module implements the compress-format decoder. Every dictionary
// string lives in one string store that repeats the output history: a new
// entry points at the copy of the code just decoded, one byte longer, and
// the byte after that copy holds the string's own first byte until the next
// copy overwrites it with the right one. So decoding allocates nothing per
// code, and a code naming the entry just made reads it correctly.
#include "coretools/ugc/ugc_compress.h"

#include "coretools/services/ct_diag.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/memmgr.h"

#include <cstring>

namespace {

constexpr int32_t CLEAR_CODE = 256;
constexpr int64_t STORE_SIZE = 1 << 20;
constexpr int64_t STORE_MARGIN = 64 * 1024;
constexpr const char* NAME = "uncompress_buffer";

} // namespace

struct LzwDecodeState {
    int32_t n_bits;
    int32_t maxcode;
    int32_t wide;         // width 16 reached: plain 16-bit codes
    int32_t next_entry;
    int32_t block_mode;
    int32_t max_bits;
    int32_t entry_limit;  // entries the header's largest width allows
    uint16_t* lengths;    // string length of each code
    int64_t store_at;     // write position in the string store
    unsigned char carry[16]; // an incomplete group of the last call
    int32_t carry_count;
    int32_t full_seen;    // the byte after the last entry's copy was set
    int32_t intact;
    unsigned char header[3];
    int32_t header_count; // header bytes seen; the stream starts at 3
};

namespace {

struct Output {
    unsigned char** holder;
    int64_t written;
    int64_t capacity;
    LzwDecodeState** state;
    LzwCapacityFn* capacity_fn;
    LzwGrowFn* grow;
    void* user_data;
    memmgr_clump* context;
};

thrMutex* s_pool_mutex = nullptr;
unsigned char** s_pool = nullptr;
int32_t s_pool_count = 0;
int32_t s_pool_size = 0;

thrMutex* pool_mutex()
{
    return thrGuardedCreate(&s_pool_mutex, nullptr, [] { return thrCreateMutex(); });
}

// Makes room for `more` bytes at the output's end: false when the grow
// function cannot.
bool reserve_output(Output* out, int64_t more)
{
    if (out->written + more <= out->capacity)
        return true;
    const double grown = (static_cast<double>(out->capacity) + 4) * 1.25;
    const double wanted = static_cast<double>(more) * 10;
    const auto size = static_cast<int64_t>((grown > wanted ? grown : wanted) + 1);
    if (out->grow == nullptr)
        return false;
    unsigned char* buffer = out->grow(*out->holder, size, out->user_data, out->context);
    if (buffer == nullptr)
        return false;
    *out->holder = buffer;
    out->capacity = out->capacity_fn != nullptr ? out->capacity_fn(buffer, out->user_data, out->holder, out->state)
                                                : size;
    return out->written + more <= out->capacity;
}

// Grows the store before a copy that would come within STORE_MARGIN of its
// end, moving every code-table pointer with it.
bool reserve_store(LzwDecodeState* state, unsigned char** store, unsigned char** table, int64_t more)
{
    const auto size = static_cast<int64_t>(getmem_size(*store));
    if (state->store_at + more + STORE_MARGIN <= size)
        return true;
    const int64_t excess = state->store_at + more + STORE_MARGIN - size;
    const int64_t by_half = size + size / 2;
    const int64_t by_excess = size + 2 * excess;
    const int64_t new_size = (by_half > by_excess ? by_half : by_excess) + 1;
    if (new_size > static_cast<int64_t>(MEMMGR_MAX_BLOCK_SIZE))
        return false;
    auto* grown = static_cast<unsigned char*>(getmem_null(static_cast<size_t>(new_size)));
    if (grown == nullptr)
        return false;
    std::memcpy(grown, *store, static_cast<size_t>(state->store_at));
    const auto old_base = reinterpret_cast<uintptr_t>(*store);
    const auto new_base = reinterpret_cast<uintptr_t>(grown);
    for (int32_t code = 0; code < state->next_entry && code < LZW_CODE_TABLE_ENTRIES; ++code)
        if (table[code] != nullptr)
            table[code] = reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(table[code]) - old_base + new_base);
    freemem(*store);
    *store = grown;
    return true;
}

void reset_dictionary(LzwDecodeState* state, unsigned char* store, unsigned char** table)
{
    for (int32_t code = 0; code < 256; ++code) {
        store[code] = static_cast<unsigned char>(code);
        table[code] = store + code;
        state->lengths[code] = 1;
    }
    table[256] = nullptr; // the clear code in block mode: never an entry
    state->store_at = 256;
    state->next_entry = state->block_mode ? 257 : 256;
    state->full_seen = 0;
}

void reset_width(LzwDecodeState* state)
{
    state->n_bits = 9;
    state->maxcode = 511;
    state->wide = 0;
}

// Decodes one code; false on a corrupt stream or memory that cannot be had.
bool decode_code(LzwDecodeState* state, int32_t code, unsigned char** store, unsigned char** table, Output* out)
{
    // Entries are made in order, so those below the next are exactly the
    // ones in use: the table needs no clearing at a start or a clear.
    if (code >= state->next_entry) {
        state->intact = 0;
        return false;
    }
    const int64_t length = state->lengths[code];
    if (!reserve_output(out, length))
        return false;
    const bool room = state->next_entry < state->entry_limit;
    if (room || !state->full_seen) {
        if (!reserve_store(state, store, table, length + 1))
            return false;
    }
    // The store may have moved: read the string after the reservation.
    const unsigned char* string = table[code];
    unsigned char* target = *out->holder + out->written;
    if (room) {
        unsigned char* at = *store + state->store_at;
        if (string + length <= at) {
            std::memcpy(at, string, static_cast<size_t>(length));
        } else {
            // The entry just made: its last byte is the one this copy
            // writes first, so the copy runs forward byte by byte.
            for (int64_t i = 0; i < length; ++i)
                at[i] = string[i];
        }
        at[length] = at[0];
        table[state->next_entry] = at;
        state->lengths[state->next_entry] = static_cast<uint16_t>(length + 1);
        ++state->next_entry;
        state->store_at += length;
        std::memcpy(target, at, static_cast<size_t>(length));
    } else {
        if (!state->full_seen) {
            // The last entry's final byte is this string's first.
            (*store)[state->store_at] = string[0];
            state->full_seen = 1;
        }
        std::memcpy(target, string, static_cast<size_t>(length));
    }
    out->written += length;
    return true;
}

// Reads code `index` (0 to 7) of a group of `width` bytes.
int32_t group_code(const unsigned char* group, int32_t width, int32_t index)
{
    const int32_t bit = index * width;
    const int32_t byte = bit >> 3;
    uint32_t value = group[byte];
    if (byte + 1 < width)
        value |= static_cast<uint32_t>(group[byte + 1]) << 8;
    if (byte + 2 < width)
        value |= static_cast<uint32_t>(group[byte + 2]) << 16;
    return static_cast<int32_t>((value >> (bit & 7)) & ((1u << width) - 1));
}

// Once the next code may be above the largest of the current width, the
// writer has padded the group and goes on one bit wider.
bool width_must_grow(const LzwDecodeState* state)
{
    return !state->wide && state->next_entry - 1 > state->maxcode && state->n_bits < state->max_bits;
}

// Decodes `codes` codes of one group of the current width (fewer than eight
// only for the stream's last, incomplete group). False on failure.
bool decode_group(LzwDecodeState* state, const unsigned char* group, int32_t codes, unsigned char** store,
                  unsigned char** table, Output* out)
{
    const int32_t width = state->n_bits;
    for (int32_t index = 0; index < codes && !width_must_grow(state); ++index) {
        const int32_t code = group_code(group, width, index);
        if (state->block_mode && code == CLEAR_CODE) {
            // The rest of the group is padding; the next starts at width 9.
            reset_dictionary(state, *store, table);
            reset_width(state);
            return true;
        }
        if (!decode_code(state, code, store, table, out))
            return false;
    }
    if (width_must_grow(state)) {
        ++state->n_bits;
        state->maxcode = (1 << state->n_bits) - 1;
        if (state->n_bits >= 16)
            state->wide = 1;
    }
    return true;
}

int64_t fail(LzwDecodeState* state, const char* message)
{
    state->intact = 0;
    dbg_err_crash(NAME, message);
    return -1;
}

LzwDecodeState* make_state(memmgr_clump* context)
{
    auto* state = static_cast<LzwDecodeState*>(memmgr_getmem_null(context, sizeof(LzwDecodeState)));
    if (state == nullptr)
        return nullptr;
    state->lengths = static_cast<uint16_t*>(memmgr_getmem_null(context, sizeof(uint16_t) * LZW_CODE_TABLE_ENTRIES));
    if (state->lengths == nullptr) {
        freemem(state);
        return nullptr;
    }
    state->intact = 1;
    return state;
}

// Takes header bytes until the three are there; then sets the stream up
// from the flags byte (the signature bytes are not checked: callers have
// found them). False for a largest width above 16.
bool read_header(LzwDecodeState* state, const unsigned char** input, int64_t* input_length, unsigned char* store,
                 unsigned char** table)
{
    while (state->header_count < 3 && *input_length > 0) {
        state->header[state->header_count++] = **input;
        ++*input;
        --*input_length;
    }
    if (state->header_count < 3 || state->max_bits != 0)
        return true;
    const unsigned char flags = state->header[2];
    if ((flags & 0x1F) > 16)
        return false;
    state->block_mode = (flags & 0x80) != 0;
    state->max_bits = flags & 0x1F;
    const int32_t bits = state->max_bits < 9 ? 9 : state->max_bits;
    state->max_bits = bits;
    state->entry_limit = 1 << bits;
    reset_width(state);
    reset_dictionary(state, store, table);
    return true;
}

} // namespace

int64_t uncompress_buffer(const unsigned char* input, int64_t input_length, unsigned char** output,
                          LzwDecodeState** state, unsigned char** code_table, unsigned char** string_store,
                          LzwCapacityFn* capacity, LzwGrowFn* grow, void* user_data, memmgr_clump* context)
{
    if (input_length < 0)
        input_length = 0;
    if (*state == nullptr) {
        if (code_table == nullptr) {
            dbg_err_crash(NAME, "Invalid args");
            return -1;
        }
        if (*string_store == nullptr)
            lzw_get_string_store(string_store);
        if (*string_store == nullptr)
            return -1;
        *state = make_state(context);
        if (*state == nullptr)
            return -1;
    }
    LzwDecodeState* s = *state;
    if (!s->intact)
        return -1;
    if (s->max_bits == 0) {
        if (!read_header(s, &input, &input_length, *string_store, code_table)) {
            s->intact = 0;
            return -1;
        }
        if (s->max_bits == 0)
            return 0;
    }
    Output out = {output, 0, capacity != nullptr ? capacity(*output, user_data, output, state) : 0,
                  state, capacity, grow, user_data, context};
    // Complete the group carried from the last call first.
    if (s->carry_count > 0) {
        const int32_t need = s->n_bits - s->carry_count;
        if (input_length < need) {
            std::memcpy(s->carry + s->carry_count, input, static_cast<size_t>(input_length));
            s->carry_count += static_cast<int32_t>(input_length);
            return 0;
        }
        std::memcpy(s->carry + s->carry_count, input, static_cast<size_t>(need));
        input += need;
        input_length -= need;
        s->carry_count = 0;
        if (!decode_group(s, s->carry, 8, string_store, code_table, &out))
            return fail(s, "bad things happened");
    }
    while (input_length >= s->n_bits) {
        const int32_t width = s->n_bits;
        if (!decode_group(s, input, 8, string_store, code_table, &out))
            return fail(s, "bad things happened");
        input += width;
        input_length -= width;
    }
    std::memcpy(s->carry, input, static_cast<size_t>(input_length));
    s->carry_count = static_cast<int32_t>(input_length);
    return out.written;
}

int64_t uncompress_buffer_finish(unsigned char** output, LzwDecodeState** state, unsigned char** code_table,
                                 unsigned char** string_store, LzwCapacityFn* capacity, LzwGrowFn* grow,
                                 void* user_data)
{
    LzwDecodeState* s = *state;
    if (s == nullptr)
        return 0;
    int64_t result = 0;
    if (s->intact && s->max_bits != 0 && s->carry_count > 0 && code_table != nullptr) {
        Output out = {output, 0, capacity != nullptr ? capacity(*output, user_data, output, state) : 0,
                      state, capacity, grow, user_data, nullptr};
        const int32_t codes = s->carry_count * 8 / s->n_bits;
        unsigned char group[16] = {};
        std::memcpy(group, s->carry, static_cast<size_t>(s->carry_count));
        result = decode_group(s, group, codes, string_store, code_table, &out) ? out.written : fail(s, "bad things happened");
    }
    freemem(s->lengths);
    freemem(s);
    *state = nullptr;
    lzw_put_string_store(string_store);
    return result;
}

int64_t lzw_output_capacity(const unsigned char* buffer, void*, unsigned char**, LzwDecodeState**)
{
    return static_cast<int64_t>(getmem_size(buffer));
}

unsigned char* lzw_output_grow(unsigned char* buffer, int64_t size, void*, memmgr_clump* context)
{
    if (size <= 0 || size > static_cast<int64_t>(MEMMGR_MAX_BLOCK_SIZE))
        return nullptr;
    auto* grown = static_cast<unsigned char*>(memmgr_getmem_null(buffer != nullptr ? getmem_clump_of(buffer) : context,
                                                                 static_cast<size_t>(size)));
    if (grown == nullptr)
        return nullptr;
    if (buffer != nullptr) {
        const size_t keep = getmem_size(buffer);
        std::memcpy(grown, buffer, keep < static_cast<size_t>(size) ? keep : static_cast<size_t>(size));
        freemem(buffer);
    }
    return grown;
}

void lzw_output_free(unsigned char* buffer)
{
    freemem(buffer);
}

void lzw_get_string_store(unsigned char** store)
{
    {
        thrMutexGuard hold(pool_mutex());
        if (s_pool_count > 0) {
            *store = s_pool[--s_pool_count];
            return;
        }
    }
    *store = static_cast<unsigned char*>(getmem_null(STORE_SIZE));
}

void lzw_put_string_store(unsigned char** store)
{
    if (*store == nullptr)
        return;
    thrMutexGuard hold(pool_mutex());
    if (s_pool_count == s_pool_size) {
        const int32_t size = s_pool_size == 0 ? 4 : s_pool_size * 2;
        auto* grown = static_cast<unsigned char**>(getmem_null(sizeof(unsigned char*) * static_cast<size_t>(size)));
        if (grown == nullptr) {
            freemem(*store);
            *store = nullptr;
            return;
        }
        if (s_pool_count > 0)
            std::memcpy(grown, s_pool, sizeof(unsigned char*) * static_cast<size_t>(s_pool_count));
        freemem(s_pool);
        s_pool = grown;
        s_pool_size = size;
    }
    s_pool[s_pool_count++] = *store;
    *store = nullptr;
}

int32_t lzw_is_available()
{
    return 1;
}
