// This module implements the prefix of DRM frames and the file's DRM
// record, read from its "AppendTOC" chapter.
#include "coretools/ugc/ugc_drm.h"

#include <algorithm>
#include <cstring>

#include "coretools/services/ct_dbmsop.h"
#include "coretools/services/ct_diag.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_toc.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Assembles four bytes, lowest first, so the result does not depend on the machine's byte order:
// 2C 01 00 00 gives 0x12C, which is 300.
uint32_t read_word(const unsigned char* bytes)
{
    // Each byte is widened to unsigned before its shift; a top byte of 0x80 or more shifted by 24
    // as a plain int would reach the sign bit.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Counterpart of read_word, lowest byte first. The top bit is cleared because ugc_drm_read_prefix
// rejects a length that has it set.
void write_word(unsigned char* bytes, int32_t value)
{
    const auto word = static_cast<uint32_t>(value) & 0x7FFFFFFFu;
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(word >> (8 * i));
}

// One table shared by all files in the process, null until ugc_drm_install. Only the pointer is
// kept, so the caller's table must outlive its use here.
const ugc_drm_functions* s_functions = nullptr;

} // namespace

// Splits a prefix into its flag byte, the plain length at byte 1 and the enciphered length at byte
// 5. The frame is filled only on success; on -1 it keeps its old contents.
int32_t ugc_drm_read_prefix(const unsigned char prefix[UGC_DRM_PREFIX_BYTES], int64_t left, ugc_drm_frame* frame)
{
    const uint32_t plain = read_word(prefix + 1);
    const uint32_t enciphered = read_word(prefix + 5);
    // The low four bits of the first byte are not checked, as they hold flags. Clear top bits in
    // both lengths make the later casts to int32_t non-negative.
    if ((prefix[0] & 0xF0) != 0x90 || (plain & 0x80000000u) != 0 || (enciphered & 0x80000000u) != 0)
        return -1;
    // A frame may use up exactly what is left: with 100 bytes left, 100 passes and 101 fails.
    if (static_cast<int64_t>(enciphered) > left)
        return -1;
    frame->plain = static_cast<int32_t>(plain);
    frame->enciphered = static_cast<int32_t>(enciphered);
    frame->last = (prefix[0] & UGC_DRM_LAST) != 0;
    return 0;
}

void ugc_drm_write_prefix(unsigned char prefix[UGC_DRM_PREFIX_BYTES], const ugc_drm_frame& frame)
{
    prefix[0] = static_cast<unsigned char>(UGC_DRM_FRAME | (frame.last ? UGC_DRM_LAST : 0));
    write_word(prefix + 1, frame.plain);
    write_word(prefix + 5, frame.enciphered);
}

// ---- The file's DRM record -------------------------------------------------------------------

const ugc_drm_functions* ugc_drm_install(const ugc_drm_functions* functions)
{
    // The previous table is handed back so that a caller can install its own for a while and then
    // restore it.
    const ugc_drm_functions* previous = s_functions;
    s_functions = functions;
    return previous;
}

int32_t ugcd_can_write()
{
    return s_functions && s_functions->encipher ? 1 : 0;
}

// Writes one block as a prefix followed by its enciphered bytes, or unchanged when no encipher
// function or active record exists. A zero length writes nothing, even with last set.
int32_t ugcd_to_file(ugc_file* file, const unsigned char* data, int32_t length, int32_t last, int64_t* offset)
{
    const char* name = "ugcd_to_file";
    if (length == 0)
        return 0;
    if (length < 0 || !data) {
        (void)dbg_info_msg(name, "bad args");
        return UGC_FAILED;
    }
    if (!ugcd_can_write() || !file->drm || !file->drm->active)
        return ugc_write_out(file, data, length, offset);
    unsigned char* enciphered = nullptr;
    int32_t enciphered_length = 0;
    if (s_functions->encipher(file->drm->key, data, length, &enciphered, &enciphered_length) != 0 || !enciphered ||
        enciphered_length < 0) {
        (void)dbg_info_msg(name, "func ptr failed");
        return UGC_FAILED;
    }
    unsigned char prefix[UGC_DRM_PREFIX_BYTES];
    ugc_drm_write_prefix(prefix, ugc_drm_frame{length, enciphered_length, last ? 1 : 0});
    int32_t result = ugc_write_out(file, prefix, UGC_DRM_PREFIX_BYTES, offset);
    if (result != 0) {
        (void)dbg_info_msg(name, "prefix write failed");
    } else if ((result = ugc_write_out(file, enciphered, enciphered_length, offset)) != 0) {
        (void)dbg_info_msg(name, "main write failed");
    } else {
        // Counted only once both writes succeed, and with the stored size, prefix included, not
        // the plain length.
        file->drm->written += UGC_DRM_PREFIX_BYTES + enciphered_length;
    }
    // Reached after failed writes too, so the enciphered buffer goes back to the table that made
    // it in either case.
    if (s_functions->release)
        s_functions->release(enciphered);
    return result;
}

namespace {

// Releases the record's current frame.
void release_frame(ugc_drm_record* record)
{
    // The deciphered frame came from the function table, so it is released there and not through
    // freemem.
    if (record->frame && s_functions && s_functions->release)
        s_functions->release(record->frame);
    record->frame = nullptr;
    record->frame_length = 0;
    record->frame_at = 0;
}

// Reads and deciphers the next frame into the record: 0, or 11.
int32_t next_frame(ugc_file* file, ugcd_stored_read_fn* read, void* source)
{
    const char* name = "ugcd_from_file";
    ugc_drm_record* record = file->drm;
    unsigned char prefix[UGC_DRM_PREFIX_BYTES];
    // The remaining length is tested first, so a chapter too short for a prefix is refused without
    // calling read.
    if (record->stream_left < UGC_DRM_PREFIX_BYTES || read(source, prefix, UGC_DRM_PREFIX_BYTES) != UGC_DRM_PREFIX_BYTES) {
        (void)dbg_info_msg(name, "couldn't read prefix");
        return UGC_CORRUPT;
    }
    record->stream_left -= UGC_DRM_PREFIX_BYTES;
    ugc_drm_frame frame{};
    // The enciphered length is checked against what the stream holds before
    // anything is allocated for it.
    if (ugc_drm_read_prefix(prefix, record->stream_left, &frame) != 0) {
        (void)dbg_info_msg(name, "invalid prefix");
        return UGC_CORRUPT;
    }
    // The extra byte keeps the request above zero for a frame with no enciphered data.
    auto* enciphered = static_cast<unsigned char*>(memmgr_getmem_null(file->owner, static_cast<size_t>(frame.enciphered) + 1));
    if (!enciphered) {
        (void)dbg_info_msg(name, "getmem failed");
        return UGC_CORRUPT;
    }
    if (read(source, enciphered, frame.enciphered) != frame.enciphered) {
        (void)dbg_info_msg(name, "couldn't read data");
        freemem(enciphered);
        return UGC_CORRUPT;
    }
    record->stream_left -= frame.enciphered;
    unsigned char* plain = nullptr;
    int32_t plain_length = 0;
    const int32_t failed = s_functions->decipher(record->key, enciphered, frame.enciphered, &plain, &plain_length);
    freemem(enciphered);
    // The deciphered length must match the one the prefix promised. A null result is accepted only
    // for a frame of zero plain bytes, which the caller's loop then steps over.
    if (failed != 0 || plain_length != frame.plain || (!plain && frame.plain > 0)) {
        if (plain && s_functions->release)
            s_functions->release(plain);
        (void)dbg_info_msg(name, "decrypt failed");
        return UGC_CORRUPT;
    }
    record->frame = plain;
    record->frame_length = plain_length;
    record->frame_at = 0;
    // Only noted here: ugcd_read_plain still hands out this frame's bytes before it acts on the
    // flag.
    if (frame.last)
        record->frame_flags |= UGC_DRM_LAST_READ;
    return 0;
}

} // namespace

// Copies plain bytes across frame borders until want is met: with 4 bytes left in the frame and 10
// wanted, it takes 4, then 6 from the next. The record keeps its position between calls. On an
// error *got still counts the bytes already copied.
int32_t ugcd_read_plain(ugc_file* file, ugcd_stored_read_fn* read, void* source, unsigned char* out, int32_t want,
                        int32_t* got, int32_t* ended)
{
    constexpr int32_t MAX_FRAMES = 999;
    *got = 0;
    *ended = 0;
    ugc_drm_record* record = file->drm;
    if (!s_functions || !s_functions->decipher || !record)
        return UGC_NO_KEY;
    int32_t frames = 0;
    while (*got < want) {
        if (record->frame_at < record->frame_length) {
            const int32_t take = std::min(want - *got, record->frame_length - record->frame_at);
            std::memcpy(out + *got, record->frame + record->frame_at, static_cast<size_t>(take));
            record->frame_at += take;
            *got += take;
            continue;
        }
        // The frame is used up. *ended is set only when bytes are still wanted, so a call that
        // exactly drains the stream reports the end on the next call.
        release_frame(record);
        // The last frame ends the stream; so does its end without one.
        if ((record->frame_flags & UGC_DRM_LAST_READ) || record->stream_left <= 0) {
            record->stream_left = 0;
            *ended = 1;
            return 0;
        }
        // Bounds the frames opened in one call: 999 are allowed and the next attempt returns 1,
        // which stops a long run of empty frames.
        if (frames++ >= MAX_FRAMES) {
            (void)dbg_info_msg("ugcd_from_file", "loop max count exceeded");
            return 1;
        }
        if (int32_t result = next_frame(file, read, source); result != 0)
            return result;
    }
    return 0;
}

// Resets the per-chapter reading state but keeps the record and its key. Until stream_left is set
// again, ugcd_read_plain reports the end at once.
void ugcd_end_chapter(ugc_file* file)
{
    if (!file || !file->drm)
        return;
    release_frame(file->drm);
    file->drm->frame_flags = 0;
    file->drm->stream_left = 0;
}

// Builds the record from the chapter and attaches it to the file. Returns 1 also when the file has
// no such chapter, leaving it without a record; 0 means failure.
int32_t ugcd_read(ugc_file* file)
{
    const char* name = "ugcd_read";
    if (!ugc_file_is_valid(file))
        return 0;
    const ugc_toc_entry* entry = ugc_toc_find(file, UGC_APPEND_TOC);
    if (!entry)
        return 1;
    if (!s_functions || !s_functions->decipher || !s_functions->make_key) {
        (void)dbg_info_msg(name, "no function");
        return 0;
    }
    if (file->drm)
        (void)dbg_info_msg(name, "preexisting fields");
    auto* record = static_cast<ugc_drm_record*>(memmgr_getmem(file->owner, sizeof(ugc_drm_record)));
    if (!record) {
        (void)dbg_info_msg(name, "couldn't alloc info");
        return 0;
    }
    // Zeroing matters: the frame pointer, positions and flags must start empty for release_frame
    // and ugcd_read_plain.
    std::memset(record, 0, sizeof *record);
    int64_t length = entry->bytes;
    // The upper limit keeps the length within the int32_t passed to the read; the added byte holds
    // the terminating zero stored below.
    auto* cookie = length >= 0 && length < INT32_MAX
                       ? static_cast<unsigned char*>(memmgr_getmem(file->owner, static_cast<size_t>(length) + 1))
                       : nullptr;
    if (!cookie) {
        (void)dbg_info_msg(name, "couldn't alloc cookie");
        freemem(record);
        return 0;
    }
    int32_t got = ugc_read_binary_tag_low(file, UGC_APPEND_TOC, cookie, static_cast<int32_t>(length), 0, nullptr);
    if (got < 0) {
        (void)dbg_info_msg(name, "couldn't read");
        freemem(cookie);
        freemem(record);
        return 0;
    }
    cookie[got] = 0;
    record->cookie = cookie;
    record->cookie_length = got;
    if (!(file->state & UGC_S_DRM_KEY_KEPT) && s_functions->make_key(cookie, got, &record->key) != 0) {
        (void)dbg_info_msg(name, "couldn't decrypt");
        freemem(cookie);
        freemem(record);
        return 0;
    }
    record->active = 1;
    // An earlier record is closed only now that the new one is complete, so each failure above
    // leaves it attached.
    if (file->drm)
        (void)ugcd_close_file(file);
    file->drm = record;
    return 1;
}

// Returns 1 when a record was closed, 0 when there was none; a repeated call is harmless because
// file->drm is cleared.
int32_t ugcd_close_file(ugc_file* file)
{
    if (!ugc_file_is_valid(file) || !file->drm)
        return 0;
    ugc_drm_record* record = file->drm;
    if (s_functions && s_functions->free_data)
        s_functions->free_data(record->key, record->cookie);
    else
        (void)dbg_info_msg("ugcd_close_file", "no free func");
    record->cookie_length = 0;
    freemem_and_null(&record->cookie);
    // A frame is left here when ugcd_end_chapter did not run after the last chapter was read; it
    // is reported and released.
    if (record->frame) {
        (void)dbg_info_msg("ugcd_close_file", "leftover read buffer");
        if (s_functions && s_functions->release)
            s_functions->release(record->frame);
        record->frame = nullptr;
    }
    freemem(record);
    file->drm = nullptr;
    return 1;
}

// Gives 0 when the file needs no record, already has one, or ugcd_read succeeds. The tests run in
// order, so the chapter is read only when all the earlier ones call for it.
int32_t ugc_check_append_toc(ugc_file* file)
{
    if (!ugc_file_is_valid(file) || file->kind == UGC_KIND_HEADER_35 || file->drm ||
        !ugc_toc_find(file, UGC_APPEND_TOC) || ugcd_read(file))
        return 0;
    // The failure is stored in the file as well as returned, and a retrieve in progress gets it as
    // its status.
    file->error = UGC_NO_KEY;
    if (file->context && dbmsop_info_is_valid(file->context) && file->context->action == DBMSOP_ACTION_RETRIEVE)
        (void)dbmsop_retr_set_status(file->context, UGC_NO_KEY);
    return UGC_NO_KEY;
}
