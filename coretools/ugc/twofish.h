// The Twofish block cipher (128-bit blocks; 128-, 192- and 256-bit keys;
// 16 rounds) behind the classic candidate interface: key instances made
// from a direction, a length in bits and optional hexadecimal key text,
// cipher instances made from a mode and an optional hexadecimal vector, and
// block functions that take their input length in bits. The cipher itself
// is nettle's, whose keyed tables sit in the key instance. Instances belong
// to their caller; nothing is allocated and nothing is shared.
#pragma once

#include <cstdint>

#include <nettle/twofish.h>

// Directions of a key instance: the order its subkeys are in.
inline constexpr uint8_t TWOFISH_DIR_ENCRYPT = 0;
inline constexpr uint8_t TWOFISH_DIR_DECRYPT = 1;
// Modes of a cipher instance; any other value behaves as ECB.
inline constexpr uint8_t TWOFISH_MODE_ECB = 1;
inline constexpr uint8_t TWOFISH_MODE_CBC = 2;
inline constexpr uint8_t TWOFISH_MODE_CFB1 = 3;
// Results.
inline constexpr int32_t TWOFISH_TRUE = 1;
inline constexpr int32_t TWOFISH_BAD_KEY_MATERIAL = -2; // a non-hex key text, or an unsupported length
inline constexpr int32_t TWOFISH_BAD_VECTOR = -8;       // a non-hex vector text

struct twofish_key_t {
    uint8_t direction;     // TWOFISH_DIR_*; either block function sets it
    int32_t key_length;    // bits, rounded up to a multiple of 64
    char key_text[68];     // the hexadecimal key text given; [64] is always 0
    uint32_t signature;    // never set or read
    int32_t rounds;        // 16
    uint32_t key_words[8]; // the key, first byte lowest in word 0; words beyond it zero
    twofish_ctx context;   // the keyed tables, made by twofish_rekey
};

struct twofish_cipher_t {
    uint8_t mode;             // TWOFISH_MODE_*
    uint8_t vector[16];       // the CFB-1 shift register, byte 0 most significant
    uint32_t signature;       // never set or read
    uint32_t vector_words[4]; // the CBC chaining value, little-endian words
};

// Sets the key up: direction, length (rounded up to 64 bits), 16 rounds,
// zero key words. Without text (null or empty) it answers 1 and leaves the
// schedule to the caller, who writes key_words and calls twofish_rekey.
// With text, the hex digits are the key: -2 at a non-digit, else 1. Lengths
// of 64 bits or fewer, or above 256, give -2.
int32_t twofish_make_key(twofish_key_t* key, uint8_t direction, int32_t bits, const char* text);
// Reads bits / 4 hex digits of text into (bits + 31) / 32 cleared words
// (each pair of digits one byte, bytes filling each word from its lowest),
// copying the characters read into copy when given. 0, or -2 at the first
// non-digit.
int32_t twofish_parse_hex_key(int32_t bits, const char* text, uint32_t* words, char* copy);
// Rebuilds the keyed tables from the key words and length. Always 1.
int32_t twofish_rekey(twofish_key_t* key);
// Stores the mode; for a mode other than ECB a given vector text sets the
// vector (128 bits of hex digits): -8 at a non-digit, else 1.
int32_t twofish_cipher_init(twofish_cipher_t* cipher, uint8_t mode, const char* vector_text);
// Enciphers or deciphers bits of input into output (the same buffer is
// fine) and answers bits. In ECB and CBC a final partial block is read and
// written as a whole 16-byte block, so both buffers must hold whole blocks;
// CBC keeps its chaining value in the cipher instance across calls; CFB-1
// works bit by bit. Arguments are not checked.
int32_t twofish_block_encrypt(twofish_cipher_t* cipher, twofish_key_t* key, const uint8_t* input, int32_t bits,
                              uint8_t* output);
int32_t twofish_block_decrypt(twofish_cipher_t* cipher, twofish_key_t* key, const uint8_t* input, int32_t bits,
                              uint8_t* output);
