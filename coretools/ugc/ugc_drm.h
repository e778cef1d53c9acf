// The frames of chapters written with DRM (format bit 0x100): each frame is
// a 9-byte prefix (byte 0: 0x91, or 0x99 for the last frame of a write;
// then the plain length and the enciphered length, 32-bit little-endian
// with the top bit clear) followed by the enciphered bytes.
#pragma once

#include <cstdint>

struct ugc_file;

inline constexpr int32_t UGC_DRM_PREFIX_BYTES = 9;
inline constexpr unsigned char UGC_DRM_FRAME = 0x91;
inline constexpr unsigned char UGC_DRM_LAST = 0x08; // bit of byte 0
inline constexpr int32_t UGC_DRM_LAST_READ = 0x1; // frame flag: the stream's last frame was read

struct ugc_drm_frame {
    int32_t plain;      // bytes once deciphered
    int32_t enciphered; // bytes after the prefix
    int32_t last;       // 1 for the last frame of the write
};

// Reads a prefix with `left` bytes of the enciphered stream after it: 0, or
// -1 ("invalid prefix") when byte 0's high nibble is not 9, a length has
// its top bit set, or the enciphered length passes what is left, which is
// found before anything is allocated for it.
int32_t ugc_drm_read_prefix(const unsigned char prefix[UGC_DRM_PREFIX_BYTES], int64_t left, ugc_drm_frame* frame);
// Writes the prefix of a frame.
void ugc_drm_write_prefix(unsigned char prefix[UGC_DRM_PREFIX_BYTES], const ugc_drm_frame& frame);

// ---- The file's DRM record -------------------------------------------------------------------
// The functions of enciphered frames. Nothing in the product installs them;
// a file listing "AppendTOC" cannot be read without them.
struct ugc_drm_functions {
    // Deciphers length bytes with the key into a new block (*plain, released
    // with release) of *plain_length bytes: 0, else a failure.
    int32_t (*decipher)(void* key, const unsigned char* data, int32_t length, unsigned char** plain,
                        int32_t* plain_length);
    // Enciphers the same way.
    int32_t (*encipher)(void* key, const unsigned char* data, int32_t length, unsigned char** out,
                        int32_t* out_length);
    // Turns the cookie of the "AppendTOC" chapter into a key: 0, else a failure.
    int32_t (*make_key)(const unsigned char* cookie, int32_t length, void** key);
    // Releases a block the cipher functions made.
    void (*release)(unsigned char* block);
    // Releases the key and the cookie's data when a record is closed.
    void (*free_data)(void* key, const unsigned char* cookie);
};
// Installs the functions (null: none); the previous ones.
const ugc_drm_functions* ugc_drm_install(const ugc_drm_functions* functions);

struct ugc_drm_record {
    int32_t active;
    int32_t frame_flags;
    int32_t trace;
    int64_t stream_left; // enciphered bytes still to read in the current chapter
    int64_t written; // bytes written in the current chapter
    unsigned char* cookie; // the "AppendTOC" chapter, terminated
    int32_t cookie_length;
    void* key;
    unsigned char* frame; // the current decoded frame
    int32_t frame_length;
    int32_t frame_at;
};

// 1 when the functions that write frames are installed.
[[nodiscard]] int32_t ugcd_can_write();
// Writes one frame of length bytes (last: the write's last frame) to the
// file at *offset, which grows by the frame; the check sums and the DRM
// record's written count run over it. 0 (also for no bytes), or 100.
int32_t ugcd_to_file(ugc_file* file, const unsigned char* data, int32_t length, int32_t last, int64_t* offset);
// Reads n stored bytes of the chapter into buffer: the bytes read (fewer at
// its end), or -1.
using ugcd_stored_read_fn = int32_t(void* source, unsigned char* buffer, int32_t n);
// Plain bytes of the chapter's DRM stream: up to want bytes into out (*got
// of them), from the record's current frame and then frame by frame through
// read, each frame's enciphered length checked against the record's
// stream_left before anything is allocated for it, until want is met or
// the last frame (or the stream's end) ends the stream (*ended 1). 0; 11
// ("couldn't read prefix", "invalid prefix", "couldn't read data",
// "decrypt failed"); 1 ("loop max count exceeded") when 999 frames fill
// less than want; 129 without the functions or the record.
int32_t ugcd_read_plain(ugc_file* file, ugcd_stored_read_fn* read, void* source, unsigned char* out, int32_t want,
                        int32_t* got, int32_t* ended);
// Ends the chapter's stream: its frame released, frame flags cleared.
void ugcd_end_chapter(ugc_file* file);

// Reads the "AppendTOC" chapter into a new DRM record and makes its key:
// 1 (also without the chapter), 0 when the functions are missing ("no
// function") or a step failed.
int32_t ugcd_read(ugc_file* file);
// Closes the file's DRM record: 1 when there was one, 0 otherwise.
int32_t ugcd_close_file(ugc_file* file);
// After the table of contents was read: 129 (the file's error, and the
// status of a retrieve context) when it lists "AppendTOC" and the file has
// no DRM record and cannot make one; else 0.
int32_t ugc_check_append_toc(ugc_file* file);
