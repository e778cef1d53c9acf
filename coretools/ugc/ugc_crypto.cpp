// This module implements the encipherment of chapters: keying, the write
// side that collects stream bytes into blocks and enciphers their whole
// groups, the read side that deciphers a stored stream, and the chapter
// key table's own chapter.
#include "coretools/ugc/ugc_crypto.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "coretools/files/dka_loc.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/qor_registry.h"
#include "coretools/storage/zst_storage.h"
#include "coretools/ugc/internal/ugc_bound.h"
#include "coretools/ugc/internal/ugc_chapter_names.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_chapter_ops.h"
#include "coretools/ugc/ugc_cipher.h"
#include "coretools/ugc/ugc_dict.h"
#include "coretools/ugc/ugc_drm.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_keys.h"
#include "coretools/ugc/ugc_toc.h"
#include "coretools/ugc/ugc_zfile.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Reading skips files below this version. Writing checks it only when the file has no key table
// and no deferred encipherment.
constexpr int32_t VERSION_KEY_TABLE_CHAPTER = 1062;
constexpr int32_t STRONGBOX_READ = 0;
constexpr int32_t STRONGBOX_WRITE = 1;
constexpr int32_t KEY_TABLE_GROWTH = 16;
constexpr char16_t INDENT_TAG[] = u"IndentTag";

// Kinds whose files are models: 1 to 69 but these.
constexpr int32_t NOT_MODEL_KINDS[] = {6,  7,  12, 15, 16, 17, 20, 21, 25, 27, 29, 30, 31, 32, 33, 34, 35,
                                       36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 48, 53, 55, 57, 63, 68};

// Answers 1 only for kinds 1 to 69 that are not in the list: kind 5 gives 1, while 6 (listed) and
// 70 (out of range) give 0. ugc_write_sbox writes no key table for a kind that gets 0.
int32_t is_model_kind(int32_t kind)
{
    if (kind < 1 || kind > 69)
        return 0;
    return std::find(std::begin(NOT_MODEL_KINDS), std::end(NOT_MODEL_KINDS), kind) == std::end(NOT_MODEL_KINDS);
}

// ---- Writing --------------------------------------------------------------------------------

int32_t write_out(ugc_file* file, const unsigned char* data, int32_t length, int64_t* offset)
{
    return ugc_write_out(file, data, length, offset);
}

// Enciphers and writes what is collected: the clear prefix once it is
// whole, then whole blocks (with format bit 0x80 every whole group), and
// with final_flush the rest, its last incomplete group unenciphered and
// scrambled unless it is compressor output. What is not written stays.
int32_t emit(ugc_file* file, int32_t final_flush, int64_t* offset)
{
    ugc_compress_state* state = file->compress;
    unsigned char* data = state->collect;
    int32_t used = state->collect_used;
    int32_t at = 0;
    int32_t result = 0;
    // With fewer than 4 bytes collected and no final flush, nothing is written and all of it
    // waits. A final flush lets a shorter prefix through, so a stream of 3 bytes leaves entirely
    // in the clear.
    if (state->prefix_pending && (used >= UGC_CIPHER_PREFIX || final_flush)) {
        at = std::min(used, UGC_CIPHER_PREFIX);
        result = write_out(file, data, at, offset);
        state->prefix_pending = 0;
    }
    if (!state->prefix_pending && result == 0) {
        int32_t left = used - at;
        // Suppose 131,100 bytes are collected with the prefix pending. 4 go out clear and 131,096
        // are left. Without whole_stream one block of 131,072 is taken and 24 bytes wait; with it
        // 131,088 bytes, all the whole groups, are taken and 8 wait. A final flush takes
        // everything.
        int32_t take = final_flush            ? left
                       : state->whole_stream ? left / UGC_CIPHER_GROUP * UGC_CIPHER_GROUP
                                             : left / UGC_CIPHER_BLOCK * UGC_CIPHER_BLOCK;
        // Block and group takes are multiples of 16 already, so groups falls short of take only in
        // a final flush. With 40 bytes collected and a prefix pending, take is 36, groups is 32,
        // and the last 4 bytes form the unenciphered tail.
        int32_t groups = take / UGC_CIPHER_GROUP * UGC_CIPHER_GROUP;
        for (int32_t done = 0; done < groups && result == 0;) {
            int32_t step = std::min(groups - done, UGC_CIPHER_BLOCK);
            unsigned char* block = data + at + done;
            // The cipher counts in bits, hence the factor 8, and works in place in the collecting
            // buffer. A full block is 1,048,576 bits, which fits an int32_t; any other answer than
            // the length asked for is a failure.
            if (twofish_block_encrypt(&state->cipher, &state->key, block, step * 8, block) != step * 8)
                return UGC_FAILED;
            result = write_out(file, block, step, offset);
            done += step;
        }
        if (take > groups && result == 0) {
            // The mask must go on exactly when ugc_crypto_decode_block takes it off. Both sides go
            // by the compressed flag, so that flag must have the same value when the chapter is
            // written and when it is read.
            if (!state->compressed)
                ugc_scramble(data + at + groups, take - groups);
            result = write_out(file, data + at + groups, take - groups, offset);
        }
        at += take;
    }
    // An empty chapter has collected nothing, and has no buffer to move in.
    if (used > at)
        std::memmove(data, data + at, static_cast<size_t>(used - at));
    state->collect_used = used - at;
    // Counts the waiting bytes of an incomplete group, which only a whole_stream chapter can have
    // between calls. While the prefix is still pending the waiting bytes belong to it and are not
    // counted.
    state->leftover_count = state->whole_stream && !state->prefix_pending ? state->collect_used : 0;
    return result;
}

// Writes what is collected as DRM frames of 0x20000 bytes; the last frame,
// written with final_flush, holds the rest, so it is never empty unless the
// whole chapter is.
int32_t emit_frames(ugc_file* file, int32_t final_flush, int64_t* offset)
{
    ugc_compress_state* state = file->compress;
    int32_t at = 0;
    int32_t result = 0;
    // The comparison is strict so that a full block is held back until it is known whether more
    // follows. With 262,144 bytes collected one frame goes out and 131,072 bytes wait; if the
    // chapter ends there, they become the marked last frame.
    while (result == 0 && state->collect_used - at > UGC_CIPHER_BLOCK) {
        result = ugcd_to_file(file, state->collect + at, UGC_CIPHER_BLOCK, 0, offset);
        at += UGC_CIPHER_BLOCK;
    }
    if (result == 0 && final_flush) {
        result = ugcd_to_file(file, state->collect + at, state->collect_used - at, 1, offset);
        at = state->collect_used;
    }
    if (state->collect_used > at)
        std::memmove(state->collect, state->collect + at, static_cast<size_t>(state->collect_used - at));
    state->collect_used -= at;
    return result;
}

// Appends to the collecting buffer and grows it when needed. The first allocation is at least two
// blocks (262,144 bytes), since up to a block may stay waiting while the next bytes arrive. A
// failure returns before anything is changed, so the bytes collected earlier stay valid.
int32_t collect(ugc_compress_state* state, const unsigned char* data, int32_t length)
{
    // Summed in 64 bits so that two large int32_t values cannot overflow before the capacity test;
    // a total above INT32_MAX is then refused as out of memory.
    int64_t needed = static_cast<int64_t>(state->collect_used) + length;
    if (needed > state->collect_capacity) {
        int64_t capacity = std::max<int64_t>(needed, 2 * static_cast<int64_t>(UGC_CIPHER_BLOCK));
        if (capacity > INT32_MAX)
            return UGC_NO_MEMORY;
        auto* grown = static_cast<unsigned char*>(getmem_null(static_cast<size_t>(capacity)));
        if (!grown)
            return UGC_NO_MEMORY;
        if (state->collect_used > 0)
            std::memcpy(grown, state->collect, static_cast<size_t>(state->collect_used));
        freemem(state->collect);
        state->collect = grown;
        state->collect_capacity = static_cast<int32_t>(capacity);
    }
    if (length > 0)
        std::memcpy(state->collect + state->collect_used, data, static_cast<size_t>(length));
    state->collect_used += length;
    return 0;
}

// ---- The key table as a structure -----------------------------------------------------------

struct KeyTableImage {
    // Set from the key table when writing. Reading goes by the length of the entries array and
    // does not consult this field.
    int32_t count;
    ugc_key_entry* entries; // a growable array
};

// Describes KeyTableImage and its entries to the chapter reader and writer. The tables are static
// and filled once, by the initializer of s_made on the first call, and every call returns the same
// object. Fields not assigned here stay zero. The offsets and sizes come from the structs, but a
// member added to either struct also needs an entry and a higher child_count here.
ugc_dd_entry* key_table_dictionary()
{
    static ugc_dd_entry s_entry_members[2];
    static ugc_dd_entry s_members[2];
    static ugc_dd_entry s_table;
    static const bool s_made = [] {
        s_entry_members[0].name = "tag";
        s_entry_members[0].flags = UGC_TYPE_WSTRING;
        s_entry_members[0].default_value = u"";
        // One more than the tag length, to leave room for the terminating zero that ugc_read_sbox
        // also puts there.
        s_entry_members[0].dims[0] = UGC_KEY_TAG_LENGTH + 1;
        s_entry_members[0].offset = offsetof(ugc_key_entry, tag);
        s_entry_members[1].name = "key";
        s_entry_members[1].flags = UGC_TYPE_UCHAR | UGC_DD_FIXED;
        s_entry_members[1].default_value = "0";
        s_entry_members[1].dims[0] = UGC_CHAPTER_KEY_BYTES;
        s_entry_members[1].offset = offsetof(ugc_key_entry, key);
        s_members[0].name = "count";
        s_members[0].flags = UGC_TYPE_INT;
        s_members[0].default_value = "0";
        s_members[0].offset = offsetof(KeyTableImage, count);
        s_members[1].name = "entries";
        s_members[1].flags = UGC_TYPE_STRUCT | UGC_DD_GROWABLE;
        s_members[1].default_value = "NULL";
        s_members[1].size = sizeof(ugc_key_entry);
        s_members[1].children = s_entry_members;
        s_members[1].child_count = 2;
        s_members[1].offset = offsetof(KeyTableImage, entries);
        s_table.name = "FeatRefData";
        s_table.flags = UGC_TYPE_STRUCT | UGC_DD_POINTER;
        s_table.default_value = "NULL";
        s_table.size = sizeof(KeyTableImage);
        s_table.children = s_members;
        s_table.child_count = 2;
        return true;
    }();
    (void)s_made;
    return &s_table;
}

// Runs the "strongbox" callbacks of event: 0, or the first non-zero answer.
int32_t run_strongbox(ugc_file* file, int32_t event)
{
    Qor_notify_pos position{};
    qor_notifications_init_loop(ugc_strongbox_key(), event, &position);
    qor_notify_fn* function = nullptr;
    int32_t id = 0;
    void* data = nullptr;
    int32_t answer = 0;
    while (qor_notifications_get_next(ugc_strongbox_key(), event, &position, &function, &id, &data)) {
        // The registry hands functions out under a general type, and the cast restores the real
        // one. A callback registered for this application must therefore have exactly the
        // ugc_strongbox_fn signature.
        int32_t one =
            reinterpret_cast<ugc_strongbox_fn*>(reinterpret_cast<void (*)()>(function))(id, data, file, event);
        // A refusal does not end the loop: the remaining callbacks still run, and only the first
        // non-zero answer is kept.
        if (one != 0 && answer == 0)
            answer = one;
    }
    return answer;
}

} // namespace

// ---- Keying ---------------------------------------------------------------------------------

int32_t ugc_crypto_start(ugc_file* file, const char16_t* tag, uint8_t direction, int32_t whole_stream,
                         int32_t compressed)
{
    const char* name = direction == TWOFISH_DIR_ENCRYPT ? "ugc_start_write_tagstruct" : "ugc_tagstruct_begin_read";
    if (!ugc_file_is_valid(file) || !tag)
        return UGC_INVALID;
    // A state left from an earlier chapter is released first, together with any bytes still
    // collected in it, so the earlier chapter must have been finished by now.
    ugc_crypto_end(file);
    unsigned char key[UGC_TABLE_KEY_BYTES] = {};
    int32_t length = UGC_CHAPTER_KEY_BYTES;
    int32_t found = 0;
    // The key table's own chapter cannot take its key from the table it holds, so it gets the
    // separate table key, in both directions.
    if (ugc_name_is(tag, UGC_FEAT_REF_DATA)) {
        length = UGC_TABLE_KEY_BYTES;
        found = ugc_table_key(key);
    } else if (direction == TWOFISH_DIR_DECRYPT) {
        found = ugc_keytable_get(file->keys, tag, key);
    } else {
        // Each enciphered write makes a new key. Rewriting a chapter that already has an entry
        // replaces its key, and that counts as success. The table itself is made on the first such
        // write.
        if (!file->keys)
            file->keys = ugc_keytable_make();
        if (file->keys && ugc_new_chapter_key(key) == 0) {
            int32_t added = ugc_keytable_add(file->keys, tag, key);
            found = added == 0 || added == UGC_KEY_REPLACED ? 1 : 0;
        }
    }
    if (!found) {
        std::memset(key, 0, sizeof key);
        if (direction == TWOFISH_DIR_DECRYPT) {
            (void)dbg_info_msg(name, "%s missing", ugc_narrow(tag).c_str());
            return UGC_CORRUPT;
        }
        (void)dbg_info_msg(name, "no key for %s", ugc_narrow(tag).c_str());
        return UGC_FAILED;
    }
    auto* state = static_cast<ugc_compress_state*>(getmem_null(sizeof(ugc_compress_state)));
    if (!state) {
        std::memset(key, 0, sizeof key);
        return UGC_FAILED;
    }
    state->cipher_active = ugc_cipher_set_key(&state->key, &state->cipher, direction, key, length);
    // The local copy is cleared once the key schedule is set up; the failure paths above clear it
    // too.
    std::memset(key, 0, sizeof key);
    state->whole_stream = whole_stream ? 1 : 0;
    state->compressed = compressed ? 1 : 0;
    // Only compressor output has a clear prefix; a plain stream is enciphered from its first byte.
    state->prefix_pending = state->compressed;
    file->compress = state;
    if (whole_stream)
        file->state |= UGC_S_ENCIPHERED;
    return state->cipher_active ? 0 : UGC_FAILED;
}

int32_t ugc_crypto_start_frames(ugc_file* file)
{
    if (!ugc_file_is_valid(file) || !file->drm || !ugcd_can_write()) {
        (void)dbg_info_msg("ugc_start_write_tagstruct", "no DRM info");
        return UGC_FAILED;
    }
    ugc_crypto_end(file);
    auto* state = static_cast<ugc_compress_state*>(getmem_null(sizeof(ugc_compress_state)));
    if (!state)
        return UGC_FAILED;
    // Selects emit_frames over emit in the write and finish calls. No cipher key is set here, as
    // the frame functions do the enciphering.
    state->frames = 1;
    file->compress = state;
    file->drm->active = 1;
    file->drm->written = 0;
    return 0;
}

// Drops whatever is still collected without writing it, so a writer calls ugc_crypto_finish first.
void ugc_crypto_end(ugc_file* file)
{
    if (!file || !file->compress)
        return;
    ugc_compress_state* state = file->compress;
    freemem(state->collect);
    // The state holds the key schedule, so it is cleared before its memory goes back. The
    // collecting buffer has to be freed before this, because clearing loses its pointer.
    std::memset(state, 0, sizeof *state);
    freemem(state);
    file->compress = nullptr;
    file->state &= ~static_cast<uint32_t>(UGC_S_ENCIPHERED);
}

void ugc_scramble(unsigned char* bytes, int64_t length)
{
    for (int64_t i = 0; i < length; i++)
        bytes[i] ^= UGC_SCRAMBLE_MASK;
}

// ---- Writing --------------------------------------------------------------------------------

int32_t ugc_crypto_write(ugc_file* file, const unsigned char* data, int32_t length, int64_t* offset)
{
    ugc_compress_state* state = file->compress;
    // Without a state, or with neither cipher nor frames active, the bytes go straight out:
    // nothing is collected and written does not advance.
    if (!state || (!state->cipher_active && !state->frames))
        return write_out(file, data, length, offset);
    int32_t result = collect(state, data, length);
    if (result == 0)
        result = state->frames ? emit_frames(file, 0, offset) : emit(file, 0, offset);
    // Counts the bytes handed in, including those still waiting in the buffer.
    // ugc_crypto_plain_stream relies on this to tell whether the stream has begun.
    state->written += length;
    return result;
}

// Flushes the rest but leaves the state in place for ugc_crypto_end to release. Call it once per
// chapter: with frames, a second call would write another frame marked as last. Every failure is
// reported as UGC_FAILED, whatever code the write gave.
int32_t ugc_crypto_finish(ugc_file* file, int64_t* offset)
{
    ugc_compress_state* state = file->compress;
    if (!state || (!state->cipher_active && !state->frames))
        return 0;
    int32_t result = state->frames ? emit_frames(file, 1, offset) : emit(file, 1, offset);
    return result == 0 ? 0 : UGC_FAILED;
}

void ugc_crypto_plain_stream(ugc_file* file)
{
    // The layout can change only before the first byte. After that the clear prefix may already be
    // written, and a reader could not tell where the groups start.
    if (!file->compress || file->compress->written > 0)
        return;
    file->compress->compressed = 0;
    file->compress->prefix_pending = 0;
}

// ---- Reading --------------------------------------------------------------------------------

int32_t ugc_crypto_decode_block(ugc_compress_state* state, unsigned char* data, int32_t length, int32_t last)
{
    // Take 50 bytes with the prefix pending: 4 pass in the clear, two groups (32 bytes) are
    // deciphered and 14 bytes remain. Unless last is set the answer is 36, and the caller must put
    // those 14 bytes in front of the next data. With last set they are the tail and the answer is
    // 50.
    int32_t at = 0;
    if (state->prefix_pending) {
        // The compressor's first bytes pass in the clear, once they are all here.
        if (length < UGC_CIPHER_PREFIX && !last)
            return 0;
        at = std::min(length, UGC_CIPHER_PREFIX);
        state->prefix_pending = 0;
    }
    while (at + UGC_CIPHER_GROUP <= length) {
        // One pass deciphers at most a block. In ECB mode no group depends on another, so passes
        // need not match the blocks in which the stream was written.
        int32_t groups = std::min((length - at) / UGC_CIPHER_GROUP * UGC_CIPHER_GROUP, UGC_CIPHER_BLOCK);
        int32_t bits = groups * 8;
        if (twofish_block_decrypt(&state->cipher, &state->key, data + at, bits, data + at) != bits) {
            (void)dbg_info_msg("ugc_read_buffer_low", "decipher failed");
            return -1;
        }
        at += groups;
    }
    if (!last)
        return at; // an incomplete group waits for the next block
    if (!state->compressed)
        ugc_scramble(data + at, length - at);
    return length;
}

int32_t ugc_start_uncompress_and_crypto(ugc_file* file, int32_t ratio, int64_t stored)
{
    // With the margin of 1,600 added this comes to 131,072, exactly one block; a shorter stored
    // stream simply gets the one-block default.
    constexpr int64_t SMALLEST_SIZED = 129472;
    // The largest length whose sum with the margin still fits an int32_t: 0x7FFFF9BF + 1,600 is
    // 0x7FFFFFFF. Longer streams fall back to one block.
    constexpr int64_t LARGEST_SIZED = 0x7FFFF9BF;
    // Equals 99 blocks of 0x20000 bytes, the same ceiling that MAX_RATIO sets when the stored
    // length is not known.
    constexpr int64_t LARGEST_BUFFER = 0xC60000;
    constexpr int32_t MAX_RATIO = 99;
    int64_t size = UGC_CIPHER_BLOCK;
    if (stored <= 0) {
        size = static_cast<int64_t>(std::min(ratio > 0 ? ratio : 1, MAX_RATIO)) * UGC_CIPHER_BLOCK;
    } else if (stored >= SMALLEST_SIZED && stored <= LARGEST_SIZED) {
        size = stored + UGC_REFILL_MARGIN;
        if (size > LARGEST_BUFFER) {
            (void)dbg_info_msg("ugc_start_uncompress_and_crypto", "big tag");
            size = LARGEST_BUFFER;
        }
    }
    (void)ugc_read_buffer(file, static_cast<int32_t>(size));
    return 1;
}

// ---- The key table's chapter -----------------------------------------------------------------

namespace {

// Tells a location that takes chapter hints which chapters the key table
// reading or writing is about to ask for: only for a file holding an
// "IndentTag" chapter.
void pass_key_table_hints(ugc_file* file, int32_t indent_tag)
{
    dka* object = ugc_file_dka(file);
    if (!indent_tag || !object || !dkaloc_supports_ugc_tag_hint(object))
        return;
    const char16_t* const names[] = { UGC_FEAT_REF_DATA, INDENT_TAG };
    (void)dkaloc_put_ugc_tag_hints(object, 2, names);
}

} // namespace

int32_t ugc_strongbox_key()
{
    static int32_t s_key = qor_notification_add_application("strongbox");
    return s_key;
}

int32_t ugc_read_sbox(ugc_file* file, int32_t mode)
{
    const char* name = "ugc_read_sbox";
    // Having nothing to do counts as success. The test of keys->read also makes repeated calls
    // cheap once a table has been read.
    if (!ugc_file_is_valid(file) || mode == 2 || file->version < VERSION_KEY_TABLE_CHAPTER ||
        (file->keys && file->keys->read))
        return 1;
    const int32_t indent_tag = ugc_toc_ready(file) && ugc_toc_find(file, INDENT_TAG) ? 1 : 0;
    pass_key_table_hints(file, indent_tag);
    KeyTableImage* image = nullptr;
    int32_t result = ugc_toc_ready(file) && ugc_toc_find(file, UGC_FEAT_REF_DATA)
                         ? ugc_read_tagstruct(file, UGC_FEAT_REF_DATA, key_table_dictionary(), &image, nullptr)
                         : UGC_NOT_FOUND;
    // No table chapter and no DRM record means the file needs no keys. The table is not marked as
    // read, so a later call looks again, and the answers of the callbacks are ignored here. A file
    // with a DRM record goes on instead and ends up with a table marked as read, even if empty.
    if (result == UGC_NOT_FOUND && !file->drm) {
        if (mode == 0 && indent_tag && ugc_defer_compcrypto_on(file)) {
            (void)dbg_info_msg(name, "speculative callbacks");
            (void)run_strongbox(file, STRONGBOX_READ);
        }
        return 1;
    }
    // A failed read may still have built part of the image, so both the array and the image are
    // released.
    if (result != 0 && result != UGC_NOT_FOUND) {
        if (image) {
            xar_free(&image->entries);
            freemem(image);
        }
        return 0;
    }
    if (!file->keys)
        file->keys = ugc_keytable_make();
    int32_t filled = file->keys ? 1 : 0;
    if (image) {
        // The loop goes by the array's real length, not the stored count, so a wrong count in the
        // file cannot lead it past the end.
        int32_t count = xar_count(&image->entries);
        for (int32_t i = 0; i < count && filled; i++) {
            ugc_key_entry& entry = image->entries[i];
            // The tag comes from the file and may fill its whole field; the forced zero keeps the
            // lookup inside it.
            entry.tag[UGC_KEY_TAG_LENGTH] = 0;
            // Only lack of memory stops the filling. A tag that occurs twice replaces its earlier
            // key and the loop goes on.
            if (ugc_keytable_add(file->keys, entry.tag, entry.key) == UGC_NO_MEMORY)
                filled = 0;
            std::memset(entry.key, 0, sizeof entry.key);
        }
        xar_free(&image->entries);
        freemem(image);
    }
    if (!filled)
        return 0;
    // Set before the callbacks run, so one that asks for the key table again returns at the first
    // test and does not read it a second time.
    file->keys->read = 1;
    file->truncated = 0;
    // Modes other than 0 load the table without asking the callbacks, so they cannot be refused.
    int32_t answer = mode == 0 ? run_strongbox(file, STRONGBOX_READ) : 0;
    if (file->keys->mark == UGC_KEYTABLE_MODIFIED)
        (void)dbg_info_msg(name, "data may have been modified");
    return answer == 0 ? 1 : 0;
}

int32_t ugc_write_sbox(ugc_file* file)
{
    const char* name = "making_instance";
    if (!ugc_file_is_valid(file))
        return UGC_INVALID;
    if (!is_model_kind(file->kind))
        return 0;
    int32_t deferring = ugc_is_deferring_crypto(file);
    if (!file->keys && !deferring) {
        if (file->version < VERSION_KEY_TABLE_CHAPTER || file->data_written)
            return 0;
        using MakingFn = int32_t(ugc_file* file);
        // The bound function is optional. If it is there, a non-zero answer ends the write with
        // success and no table.
        if (auto* making = ugc_bound_function<MakingFn>("making_instance"); making && making(file) != 0)
            return 0;
    }
    pass_key_table_hints(file, ugc_toc_ready(file) && ugc_toc_find(file, INDENT_TAG) ? 1 : 0);
    (void)run_strongbox(file, STRONGBOX_WRITE);
    // Starting an enciphered chapter adds a key to the table. The callbacks and this copy may
    // therefore extend it, and both have to come before the count is tested and the entries are
    // copied below.
    if (file->source_name)
        (void)post_save_copy_unsaved_chapters(file);
    if (deferring && ugc_defer_compcrypto_on(file) && file->form == UGC_FORM_REOPEN_EDIT)
        return 0;
    if (!file->keys || file->keys->count == 0) {
        // A chapter file whose encipherment waits keeps no stale table.
        if (deferring && file->zfile && ugc_is_chapter_file(file, nullptr, 0))
            (void)zspi_delete_chapter_in_group(file->zfile->transaction, file->zfile->bundle,
                                               file->zfile->object_name, UGC_FEAT_REF_DATA);
        return 0;
    }
    // The old chapter goes first, so the insert does not meet one of the same name. If the
    // deletion fails, its code is returned and nothing new is written.
    if (ugc_toc_ready(file) && ugc_toc_find(file, UGC_FEAT_REF_DATA)) {
        int32_t deleted = ugc_delete_tagstruct(file, UGC_FEAT_REF_DATA);
        if (deleted != 0)
            return deleted;
    }
    // The entries are copied because the dictionary describes a growable array, which the xar
    // functions build. The image is then used for both the file and its graphics file.
    KeyTableImage image{};
    for (int32_t i = 0; i < file->keys->count; i++) {
        if (!xar_alloc_or_append(&image.entries, 1, sizeof(ugc_key_entry), KEY_TABLE_GROWTH,
                                 &file->keys->entries[i])) {
            xar_free(&image.entries);
            return UGC_NO_MEMORY;
        }
    }
    image.count = file->keys->count;
    int32_t result =
        ugc_insert_tagstruct(file, UGC_FEAT_REF_DATA, key_table_dictionary(), &image, UGC_TAG_ENCIPHER, nullptr);
    if (file->value_modified)
        file->keys->mark = UGC_KEYTABLE_MODIFIED;
    // The graphics copy is secondary: its failure is only logged, and the function still returns
    // the result for the main file.
    if (result == 0 && file->attached && file->attached->graphics &&
        ugc_insert_tagstruct(file->attached, UGC_FEAT_REF_DATA, key_table_dictionary(), &image,
                             UGC_TAG_ENCIPHER | UGC_TAG_DEPENDENCY, nullptr) != 0)
        (void)dbg_info_msg(name, "couldn't write for graphics");
    // The copied keys are cleared before the array is released; the file's own table keeps its
    // keys for later reads.
    for (int32_t i = 0; i < image.count; i++)
        std::memset(image.entries[i].key, 0, UGC_CHAPTER_KEY_BYTES);
    xar_free(&image.entries);
    return result;
}
