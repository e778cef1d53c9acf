// This module implements the compress-format decoder. The dictionary lives
// in the code table the caller provides: each entry is the code it extends
// and its last byte (with its first byte and length kept beside them), so a
// stream takes the same memory however far it expands, and decoding
// allocates nothing per code. A code's string is written back to front by
// following its entries. The entry a code makes gets its last byte from the
// next code's first byte; a code naming that entry itself knows it from the
// entry it extends.
#include "coretools/ugc/ugc_compress.h"

#include "coretools/services/ct_diag.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/memmgr.h"

#include <cstring>
#include <new>

namespace {

constexpr int32_t CLEAR_CODE = 256;
constexpr int32_t ENTRIES = 1 << 16;
constexpr int64_t STORE_SIZE = 1 << 20;
// The largest block every style of the memory manager grants: a larger
// request ends the process instead of failing.
constexpr int64_t LARGEST_BLOCK = 0x7FFFFFF8;
// How far a stream without a stated length may expand (lzw_expansion_ceiling).
constexpr int64_t EXPANSION_RATIO = 1024;
constexpr const char* NAME = "uncompress_buffer";

// The dictionary, laid over the caller's code table at a stream's start.
struct Dictionary {
    uint16_t prefix[ENTRIES]; // the code an entry extends
    uint16_t length[ENTRIES]; // its string's length
    unsigned char last[ENTRIES]; // its last byte
    unsigned char first[ENTRIES]; // its first byte
};
static_assert(sizeof(Dictionary) <= sizeof(unsigned char*) * LZW_CODE_TABLE_ENTRIES);
static_assert(alignof(Dictionary) <= alignof(unsigned char*));

Dictionary* dictionary_of(unsigned char** code_table)
{
    return std::launder(reinterpret_cast<Dictionary*>(code_table));
}

} // namespace

struct LzwDecodeState {
    int32_t n_bits;
    int32_t maxcode;
    int32_t wide;         // width 16 reached: plain 16-bit codes
    int32_t next_entry;
    int32_t block_mode;
    int32_t max_bits;
    int32_t entry_limit;  // entries the header's largest width allows
    int32_t open_entry;   // the entry whose last byte the next code gives, -1 none
    unsigned char carry[16]; // an incomplete group of the last call
    int32_t carry_count;
    int32_t intact;
    unsigned char header[3];
    int32_t header_count; // header bytes seen; the stream starts at 3
    int64_t produced;     // bytes the stream expanded to so far
    int64_t limit;        // the most it may expand to, -1 without a limit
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

void reset_dictionary(LzwDecodeState* state, Dictionary* dictionary)
{
    for (int32_t code = 0; code < 256; ++code) {
        dictionary->last[code] = static_cast<unsigned char>(code);
        dictionary->first[code] = static_cast<unsigned char>(code);
        dictionary->length[code] = 1;
    }
    state->next_entry = state->block_mode ? 257 : 256;
    state->open_entry = -1;
}

void reset_width(LzwDecodeState* state)
{
    state->n_bits = 9;
    state->maxcode = 511;
    state->wide = 0;
}

// Decodes one code; false on a corrupt stream, an expansion past the
// stream's limit or memory that cannot be had.
bool decode_code(LzwDecodeState* state, int32_t code, Dictionary* dictionary, Output* out)
{
    // Entries are made in order, so those below the next are exactly the
    // ones in use: the table needs no clearing at a start or a clear.
    if (code >= state->next_entry) {
        state->intact = 0;
        return false;
    }
    const int64_t length = dictionary->length[code];
    if (state->limit >= 0 && length > state->limit - state->produced) {
        state->intact = 0;
        return false;
    }
    if (!reserve_output(out, length))
        return false;
    if (state->open_entry >= 0) {
        dictionary->last[state->open_entry] = dictionary->first[code];
        state->open_entry = -1;
    }
    unsigned char* end = *out->holder + out->written + length;
    int32_t at = code;
    for (int64_t i = 1; i < length; ++i) {
        *--end = dictionary->last[at];
        at = dictionary->prefix[at];
    }
    *--end = dictionary->last[at];
    if (state->next_entry < state->entry_limit) {
        const int32_t entry = state->next_entry++;
        dictionary->prefix[entry] = static_cast<uint16_t>(code);
        dictionary->first[entry] = dictionary->first[code];
        dictionary->length[entry] = static_cast<uint16_t>(length + 1);
        state->open_entry = entry;
    }
    out->written += length;
    state->produced += length;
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
bool decode_group(LzwDecodeState* state, const unsigned char* group, int32_t codes, Dictionary* dictionary,
                  Output* out)
{
    const int32_t width = state->n_bits;
    for (int32_t index = 0; index < codes && !width_must_grow(state); ++index) {
        const int32_t code = group_code(group, width, index);
        if (state->block_mode && code == CLEAR_CODE) {
            // The rest of the group is padding; the next starts at width 9.
            reset_dictionary(state, dictionary);
            reset_width(state);
            return true;
        }
        if (!decode_code(state, code, dictionary, out))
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
    state->intact = 1;
    state->open_entry = -1;
    state->limit = -1;
    return state;
}

// Takes header bytes until the three are there; then sets the stream up
// from the flags byte (the signature bytes are not checked: callers have
// found them). False for a largest width above 16.
bool read_header(LzwDecodeState* state, const unsigned char** input, int64_t* input_length, Dictionary* dictionary)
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
    reset_dictionary(state, dictionary);
    return true;
}

} // namespace

int64_t uncompress_buffer(const unsigned char* input, int64_t input_length, unsigned char** output,
                          LzwDecodeState** state, unsigned char** code_table, unsigned char** string_store,
                          LzwCapacityFn* capacity, LzwGrowFn* grow, void* user_data, memmgr_clump* context)
{
    int64_t taken = 0;
    return uncompress_buffer_part(input, input_length, &taken, LzwDecodeBounds{0, -1}, output, state, code_table,
                                  string_store, capacity, grow, user_data, context);
}

int64_t uncompress_buffer_part(const unsigned char* input, int64_t input_length, int64_t* taken,
                               const LzwDecodeBounds& bounds, unsigned char** output, LzwDecodeState** state,
                               unsigned char** code_table, unsigned char** string_store, LzwCapacityFn* capacity,
                               LzwGrowFn* grow, void* user_data, memmgr_clump* context)
{
    *taken = 0;
    if (input_length < 0)
        input_length = 0;
    if (*state == nullptr) {
        if (code_table == nullptr) {
            dbg_err_crash(NAME, "Invalid args");
            return -1;
        }
        *state = make_state(context);
        if (*state == nullptr)
            return -1;
        // The caller's pointers give way to the dictionary for the stream.
        new (code_table) Dictionary;
    }
    (void)string_store;
    LzwDecodeState* s = *state;
    if (!s->intact)
        return -1;
    s->limit = bounds.limit;
    Dictionary* dictionary = dictionary_of(code_table);
    const unsigned char* const start = input;
    const int64_t whole = input_length;
    if (s->max_bits == 0) {
        if (!read_header(s, &input, &input_length, dictionary)) {
            s->intact = 0;
            return -1;
        }
        if (s->max_bits == 0) {
            *taken = whole;
            return 0;
        }
    }
    Output out = {output, 0, capacity != nullptr ? capacity(*output, user_data, output, state) : 0,
                  state, capacity, grow, user_data, context};
    // Complete the group carried from the last call first.
    if (s->carry_count > 0) {
        const int32_t need = s->n_bits - s->carry_count;
        if (input_length < need) {
            std::memcpy(s->carry + s->carry_count, input, static_cast<size_t>(input_length));
            s->carry_count += static_cast<int32_t>(input_length);
            *taken = whole;
            return 0;
        }
        std::memcpy(s->carry + s->carry_count, input, static_cast<size_t>(need));
        input += need;
        input_length -= need;
        s->carry_count = 0;
        if (!decode_group(s, s->carry, 8, dictionary, &out))
            return fail(s, "bad things happened");
    }
    while (input_length >= s->n_bits) {
        if (bounds.room > 0 && out.written >= bounds.room) {
            *taken = input - start;
            return out.written;
        }
        const int32_t width = s->n_bits;
        if (!decode_group(s, input, 8, dictionary, &out))
            return fail(s, "bad things happened");
        input += width;
        input_length -= width;
    }
    std::memcpy(s->carry, input, static_cast<size_t>(input_length));
    s->carry_count = static_cast<int32_t>(input_length);
    *taken = whole;
    return out.written;
}

int64_t lzw_expansion_ceiling(int64_t stored)
{
    const int64_t most = INT32_MAX;
    return stored <= 0 ? 0 : stored > most / EXPANSION_RATIO ? most : stored * EXPANSION_RATIO;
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
        result = decode_group(s, group, codes, dictionary_of(code_table), &out) ? out.written
                                                                                 : fail(s, "bad things happened");
    }
    freemem(s);
    *state = nullptr;
    if (string_store != nullptr)
        lzw_put_string_store(string_store);
    return result;
}

int64_t lzw_output_capacity(const unsigned char* buffer, void*, unsigned char**, LzwDecodeState**)
{
    return static_cast<int64_t>(getmem_size(buffer));
}

unsigned char* lzw_output_grow(unsigned char* buffer, int64_t size, void*, memmgr_clump* context)
{
    if (size <= 0 || size > LARGEST_BLOCK)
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
