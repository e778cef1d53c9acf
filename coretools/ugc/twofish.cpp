// This module implements the Twofish key and cipher instances over nettle.
// nettle keeps its subkeys in one order for both directions, so a change of
// direction costs nothing here; the direction field still records the last
// use, as callers of the classic interface may read it.
#include "coretools/ugc/twofish.h"

#include <cstring>

namespace {

// The terminator is no digit either and gives -1, which makes the parser stop at the end of a text
// that is too short.
int32_t hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Lowest byte first on any host: the word 0x04030201 gives the bytes 01 02 03 04.
void words_to_bytes(const uint32_t* words, int32_t count, uint8_t* bytes)
{
    for (int32_t i = 0; i < count; ++i)
        for (int32_t b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
}

void bytes_to_words(const uint8_t* bytes, int32_t count, uint32_t* words)
{
    // The inverse of words_to_bytes. Each byte is widened to unsigned before its shift, since a
    // byte of 128 or more shifted by 24 would not fit a signed int.
    for (int32_t i = 0; i < count; ++i)
        words[i] = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                   static_cast<uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
}

// Rounds up to whole blocks: 128 bits give 1, 129 give 2. Input and output must therefore have
// room for full 16-byte blocks, even when bits ends inside one.
int32_t block_count(int32_t bits)
{
    return bits <= 0 ? 0 : (bits + 127) / 128;
}

// ECB and CBC over whole blocks.
void encrypt_blocks(twofish_cipher_t* cipher, const twofish_key_t* key, const uint8_t* input, int32_t blocks,
                    uint8_t* output)
{
    if (cipher->mode != TWOFISH_MODE_CBC) {
        twofish_encrypt(&key->context, static_cast<size_t>(blocks) * 16, output, input);
        return;
    }
    // The chain starts from the stored vector and afterwards holds the latest ciphertext block.
    // Since mixed is filled before the output is written, input and output may be the same buffer.
    uint8_t chain[16];
    words_to_bytes(cipher->vector_words, 4, chain);
    for (int32_t block = 0; block < blocks; ++block) {
        uint8_t mixed[16];
        for (int32_t i = 0; i < 16; ++i)
            mixed[i] = input[16 * block + i] ^ chain[i];
        twofish_encrypt(&key->context, 16, chain, mixed);
        std::memcpy(output + 16 * block, chain, 16);
    }
    // Saves the last ciphertext block as the next vector, so a message handed over in several
    // calls of whole blocks is chained as if it came in one.
    bytes_to_words(chain, 4, cipher->vector_words);
}

void decrypt_blocks(twofish_cipher_t* cipher, const twofish_key_t* key, const uint8_t* input, int32_t blocks,
                    uint8_t* output)
{
    if (cipher->mode != TWOFISH_MODE_CBC) {
        twofish_decrypt(&key->context, static_cast<size_t>(blocks) * 16, output, input);
        return;
    }
    uint8_t chain[16];
    words_to_bytes(cipher->vector_words, 4, chain);
    for (int32_t block = 0; block < blocks; ++block) {
        // The ciphertext block is set aside first: when deciphering in place the output overwrites
        // it, yet it is needed to chain the next block.
        uint8_t enciphered[16];
        std::memcpy(enciphered, input + 16 * block, 16);
        twofish_decrypt(&key->context, 16, output + 16 * block, enciphered);
        for (int32_t i = 0; i < 16; ++i)
            output[16 * block + i] ^= chain[i];
        std::memcpy(chain, enciphered, 16);
    }
    bytes_to_words(chain, 4, cipher->vector_words);
}

// One-bit cipher feedback: each bit is XORed with the top bit of the
// enciphered register, and the ciphertext bit is shifted into the register.
void cfb1(twofish_cipher_t* cipher, twofish_key_t* key, const uint8_t* input, int32_t bits, uint8_t* output,
          bool decipher)
{
    // Cipher feedback runs the cipher forwards in both directions, so this also replaces the
    // decrypt mark set by twofish_block_decrypt.
    key->direction = TWOFISH_DIR_ENCRYPT;
    for (int32_t n = 0; n < bits; ++n) {
        const int32_t byte = n / 8;
        // Bits are taken from the top of each byte: n = 10 means byte 1 with mask 0x20.
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (n % 8));
        uint8_t block[16];
        twofish_encrypt(&key->context, 16, block, cipher->vector);
        const uint8_t in_bit = input[byte] & mask;
        const uint8_t out_bit = static_cast<uint8_t>((block[0] & 0x80) ? (in_bit ^ mask) : in_bit);
        // Replaces one bit and keeps the others, so output bits beyond the requested count stay as
        // they were.
        output[byte] = static_cast<uint8_t>((output[byte] & ~mask) | out_bit);
        // The register must receive the ciphertext bit on both sides: that is the input when
        // deciphering and the output when enciphering.
        const bool carried = (decipher ? in_bit : out_bit) != 0;
        // Shifts the 16-byte register left by one bit. Going upwards, vector[i + 1] still has its
        // old value when its top bit is taken.
        for (int32_t i = 0; i < 15; ++i)
            cipher->vector[i] = static_cast<uint8_t>((cipher->vector[i] << 1) | (cipher->vector[i + 1] >> 7));
        cipher->vector[15] = static_cast<uint8_t>((cipher->vector[15] << 1) | (carried ? 1 : 0));
    }
}

} // namespace

int32_t twofish_parse_hex_key(int32_t bits, const char* text, uint32_t* words, char* copy)
{
    // Clearing comes first because the digits are merged in with OR.
    for (int32_t i = 0; i < (bits + 31) / 32; ++i)
        words[i] = 0;
    for (int32_t k = 0; k < bits / 4; ++k) {
        const int32_t digit = hex_digit(text[k]);
        if (digit < 0)
            return TWOFISH_BAD_KEY_MATERIAL;
        // The ^ 1 swaps the two digits of each pair, so that the text reads as bytes: "01234567"
        // becomes the word 0x67452301, which words_to_bytes turns into 01 23 45 67.
        words[k / 8] |= static_cast<uint32_t>(digit) << (((k % 8) ^ 1) * 4);
        if (copy != nullptr)
            copy[k] = text[k];
    }
    return 0;
}

int32_t twofish_make_key(twofish_key_t* key, uint8_t direction, int32_t bits, const char* text)
{
    if (bits <= 64 || bits > 256)
        return TWOFISH_BAD_KEY_MATERIAL;
    key->direction = direction;
    // Rounds up to 128, 192 or 256 bits. A 100-bit key reads 25 digits and is used as 128 bits,
    // the remainder being the zeros set below.
    key->key_length = (bits + 63) / 64 * 64;
    key->rounds = 16;
    std::memset(key->key_words, 0, sizeof key->key_words);
    key->key_text[64] = '\0';
    // Success without text means that only the fields are prepared. The cipher context is not set
    // until key_words are filled and twofish_rekey is called.
    if (text == nullptr || text[0] == '\0')
        return TWOFISH_TRUE;
    if (twofish_parse_hex_key(bits, text, key->key_words, key->key_text) != 0)
        return TWOFISH_BAD_KEY_MATERIAL;
    return twofish_rekey(key);
}

// Derives the context from key_words and key_length, so it must be called again after the words
// are changed directly. Only the first 16, 24 or 32 of the bytes are used.
int32_t twofish_rekey(twofish_key_t* key)
{
    uint8_t bytes[32];
    words_to_bytes(key->key_words, 8, bytes);
    twofish_set_key(&key->context, static_cast<size_t>(key->key_length / 8), bytes);
    return TWOFISH_TRUE;
}

int32_t twofish_cipher_init(twofish_cipher_t* cipher, uint8_t mode, const char* vector_text)
{
    // With a null text the vector already in the cipher is kept, so the caller must have set it
    // before using CBC or CFB1.
    if (mode != TWOFISH_MODE_ECB && vector_text != nullptr) {
        if (twofish_parse_hex_key(128, vector_text, cipher->vector_words, nullptr) != 0)
            return TWOFISH_BAD_VECTOR;
        // Both forms are needed: CBC chains through vector_words, while CFB1 shifts the bytes in
        // vector.
        words_to_bytes(cipher->vector_words, 4, cipher->vector);
    }
    cipher->mode = mode;
    return TWOFISH_TRUE;
}

int32_t twofish_block_encrypt(twofish_cipher_t* cipher, twofish_key_t* key, const uint8_t* input, int32_t bits,
                              uint8_t* output)
{
    // CFB1 handles exactly the given number of bits, whereas ECB and CBC work on whole blocks. The
    // answer is the bit count as passed in, not the rounded one.
    key->direction = TWOFISH_DIR_ENCRYPT;
    if (cipher->mode == TWOFISH_MODE_CFB1)
        cfb1(cipher, key, input, bits, output, false);
    else
        encrypt_blocks(cipher, key, input, block_count(bits), output);
    return bits;
}

int32_t twofish_block_decrypt(twofish_cipher_t* cipher, twofish_key_t* key, const uint8_t* input, int32_t bits,
                              uint8_t* output)
{
    // Marks the last use; the context needs no new key setup. In CFB1 mode the mark is set back to
    // encrypt by cfb1.
    key->direction = TWOFISH_DIR_DECRYPT;
    if (cipher->mode == TWOFISH_MODE_CFB1)
        cfb1(cipher, key, input, bits, output, true);
    else
        decrypt_blocks(cipher, key, input, block_count(bits), output);
    return bits;
}
