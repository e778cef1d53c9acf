// Encipherment of chapters (kinds 3, 4 and 6): the per-chapter cipher
// state, the stored stream's layout and the chapter key table's own
// chapter "FeatRefData". A stored stream of a compressed kind starts with
// the compressor's first 4 bytes in the clear; every whole 16-byte group
// after that is enciphered with Twofish in ECB mode; a last group of fewer
// than 16 bytes stays unenciphered, scrambled with a constant mask when it
// is not compressor output. Blocks of 0x20000 bytes are whole groups, so
// the layout is the same with and without format bit 0x80. The state
// belongs to its file, which one thread uses at a time.
#pragma once

#include <cstdint>

#include "coretools/ugc/twofish.h"

struct ugc_file;

inline constexpr int32_t UGC_CIPHER_BLOCK = 0x20000; // bytes enciphered per block
inline constexpr int32_t UGC_CIPHER_GROUP = 16;
inline constexpr int32_t UGC_CIPHER_PREFIX = 4; // compressor bytes in the clear
inline constexpr unsigned char UGC_SCRAMBLE_MASK = 0x5A;

// The cipher side of the chapter being read or written.
struct ugc_compress_state {
    twofish_key_t key;
    twofish_cipher_t cipher;
    int32_t cipher_active;
    int32_t whole_stream; // format bit 0x80: groups may span blocks, tails wait for the next one
    int32_t compressed; // the stream is compressor output
    int32_t prefix_pending; // its first 4 bytes are still to pass in the clear
    int32_t leftover_count;
    int32_t frames; // written as DRM frames (the frame functions encipher) // with format bit 0x80: bytes of an incomplete group waiting for the next block
    unsigned char* collect; // stream bytes waiting for a whole block (write side)
    int32_t collect_used;
    int32_t collect_capacity;
    int64_t written; // stream bytes written so far
};

// Starts the cipher of the chapter tag: direction TWOFISH_DIR_ENCRYPT for
// writing (a fresh 16-byte key stored in the file's key table, or the
// table key for "FeatRefData"), TWOFISH_DIR_DECRYPT for reading (the key
// table's key, or the table key). 0; 11 when reading finds no key ("%ws
// missing"); 100 when writing has none, or memory runs out.
int32_t ugc_crypto_start(ugc_file* file, const char16_t* tag, uint8_t direction, int32_t whole_stream,
                         int32_t compressed);
// Starts writing the chapter as DRM frames of up to 0x20000 bytes, the
// last one marked: 0, or 100 (no DRM record, no frame functions, no memory).
int32_t ugc_crypto_start_frames(ugc_file* file);
// Releases the chapter's cipher state (null is fine).
void ugc_crypto_end(ugc_file* file);
// Stream bytes of the chapter being written (compressor output, or its
// plain bytes): collected into blocks of 0x20000, enciphered and written
// with the check sums at *offset. 0, or the write's failure.
int32_t ugc_crypto_write(ugc_file* file, const unsigned char* data, int32_t length, int64_t* offset);
// Writes what is still collected, the last tail unenciphered. 0 or 100.
int32_t ugc_crypto_finish(ugc_file* file, int64_t* offset);
// The compressed stream gave up on its first block and is written plain
// from here on: no clear prefix, a scrambled tail (the layout of kind 3).
void ugc_crypto_plain_stream(ugc_file* file);
// Deciphers the next length bytes of a stored stream in place: the clear
// prefix, then whole groups. Unless last, an incomplete group (and a prefix
// not yet whole) is left for the next call, in front of its bytes; with last
// the tail is the stream's plain tail. The bytes done, or -1 when the cipher
// answered another length.
int32_t ugc_crypto_decode_block(ugc_compress_state* state, unsigned char* data, int32_t length, int32_t last);
// XORs the bytes with the constant mask (its own inverse).
void ugc_scramble(unsigned char* bytes, int64_t length);

// The buffer of a compressed chapter being read: without a stored length
// min(ratio, 99) blocks of 0x20000 (one for a ratio of 0 or less); with a
// stored length from 129,472 to 0x7FFFF9BF that length + 1,600, at most
// 0xC60000 ("big tag"); otherwise one block. 1.
int32_t ugc_start_uncompress_and_crypto(ugc_file* file, int32_t ratio, int64_t stored);

// ---- The chapter key table in its chapter ------------------------------------------------------
// Reads "FeatRefData" into the file's key table (mode 2: nothing; files
// before version 1062 and a table already read: nothing). 1, or 0 when
// the chapter could not be read or a "strongbox" callback refused.
int32_t ugc_read_sbox(ugc_file* file, int32_t mode);
// Replaces "FeatRefData" with the file's key table (model kinds, files of
// version 1062 and later, with keys), after the "strongbox" callbacks and
// the post-save copy. 0 or a code.
int32_t ugc_write_sbox(ugc_file* file);
// The key of the "strongbox" notification application (made on first use);
// its callbacks get event 0 after a read, 1 before a write.
[[nodiscard]] int32_t ugc_strongbox_key();
using ugc_strongbox_fn = int32_t(int32_t id, void* data, ugc_file* file, int32_t event);
