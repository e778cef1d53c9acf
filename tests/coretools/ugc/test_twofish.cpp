// Twofish behind the classic candidate interface: the published known
// answers through hexadecimal key texts, key and vector texts refused, key
// lengths, one key instance serving both directions, partial blocks in ECB,
// CBC chained across calls, and one-bit cipher feedback.
#include "coretools/ugc/twofish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Writes the high half of each byte first and in capitals, the form of the expected texts, so that
// a failed comparison shows readable digits.
std::string hex_of(const uint8_t* bytes, size_t length)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The bytes run 11, 48, 85 and so on, modulo 256. As 37 is odd, all 64 values differ, so swapped
// or repeated blocks cannot pass unnoticed.
struct Pattern {
    uint8_t bytes[64];
    Pattern()
    {
        for (int i = 0; i < 64; ++i)
            bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    }
};

TEST(Twofish, PublishedKnownAnswersThroughKeyTexts)
{
    struct Case {
        int32_t bits;
        const char* key;
        const char* cipher;
    };
    const Case cases[] = {
        {128, "00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
        {192, "0123456789ABCDEFFEDCBA98765432100011223344556677", "CFD1D2E5A9BE9CDF501F13B892BD2248"},
        {256, "0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF", "37527BE0052334B89F0CFCCAE87CFA20"},
        // Lower-case digits are the same key.
        {256, "0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff", "37527BE0052334B89F0CFCCAE87CFA20"},
    };
    for (const Case& c : cases) {
        twofish_key_t key{};
        twofish_cipher_t cipher{};
        ASSERT_EQ(twofish_make_key(&key, TWOFISH_DIR_ENCRYPT, c.bits, c.key), 1) << c.key;
        // The text is kept as it was given, letter case included, although both cases of the
        // digits make the same key.
        EXPECT_EQ(std::string(key.key_text), c.key);
        ASSERT_EQ(twofish_cipher_init(&cipher, TWOFISH_MODE_ECB, nullptr), 1);
        const uint8_t plain[16] = {};
        uint8_t out[16];
        EXPECT_EQ(twofish_block_encrypt(&cipher, &key, plain, 128, out), 128);
        EXPECT_EQ(hex_of(out, 16), c.cipher) << c.bits;
        // Input and output are the same buffer, and the key was made for encryption, so this also
        // covers decrypting in place and the change of direction.
        EXPECT_EQ(twofish_block_decrypt(&cipher, &key, out, 128, out), 128);
        EXPECT_EQ(hex_of(out, 16), std::string(32, '0'));
    }
}

TEST(Twofish, KeyMaking)
{
    struct Case {
        int32_t bits;
        const char* text;
        int32_t result;
        int32_t length; // stored length when made
    };
    // A null or empty text is no error and leaves the key words zero. The length is rounded up to
    // the next supported one, 100 to 128, but 64, 0 and 257 are refused. The G in the last
    // position shows that the digits are checked to the end.
    const Case cases[] = {
        {128, nullptr, 1, 128},
        {256, "", 1, 256},
        {100, nullptr, 1, 128},
        {192, nullptr, 1, 192},
        {128, "0123456789ABCDEF0123456789ABCDEG", -2, 0},
        {128, "0123", -2, 0}, // too short: the terminator is no digit
        {64, nullptr, -2, 0},
        {257, nullptr, -2, 0},
        {0, "", -2, 0},
    };
    for (const Case& c : cases) {
        twofish_key_t key;
        // Filled with a value other than zero, so that the zero words and the terminator checked
        // below must have been written by twofish_make_key.
        std::memset(&key, 0x5A, sizeof key);
        EXPECT_EQ(twofish_make_key(&key, TWOFISH_DIR_DECRYPT, c.bits, c.text), c.result) << c.bits;
        // A refused key is judged by its result alone; its fields are not looked at.
        if (c.result != 1)
            continue;
        EXPECT_EQ(key.key_length, c.length);
        EXPECT_EQ(key.rounds, 16);
        EXPECT_EQ(key.direction, TWOFISH_DIR_DECRYPT);
        EXPECT_EQ(key.key_text[64], '\0');
        for (uint32_t word : key.key_words)
            EXPECT_EQ(word, 0u);
    }

    // Digit pairs are bytes, filling each word from its lowest byte.
    uint32_t words[3];
    // 96 bits are 24 digits, and the 25th char holds the terminator that the string comparison
    // needs.
    char copy[25] = {};
    EXPECT_EQ(twofish_parse_hex_key(96, "0123456789abcdefFEDCBA98", words, copy), 0);
    // The text begins with the pairs 01 23 45 67. The first is the lowest byte, so the word reads
    // 0x67452301.
    EXPECT_EQ(words[0], 0x67452301u);
    EXPECT_EQ(words[1], 0xEFCDAB89u);
    EXPECT_EQ(words[2], 0x98BADCFEu);
    EXPECT_STREQ(copy, "0123456789abcdefFEDCBA98");
    // Reading stops at the x with the pair 12 already stored, so a refused text can leave the
    // words partly changed. The copy may be null.
    EXPECT_EQ(twofish_parse_hex_key(32, "12x4", words, nullptr), -2);
    EXPECT_EQ(words[0], 0x12u); // the digits read so far

    // Key words written by the caller, then the schedule: the text's key.
    twofish_key_t by_text{};
    twofish_key_t by_words{};
    twofish_cipher_t cipher{};
    twofish_cipher_init(&cipher, TWOFISH_MODE_ECB, nullptr);
    // 100 bits are 25 digits, so the 26th digit of this text, the 6, is not used.
    ASSERT_EQ(twofish_make_key(&by_text, TWOFISH_DIR_ENCRYPT, 100, "0123456789ABCDEFFEDCBA9876"), 1);
    // Made with 128 bits, the length to which the other key's 100 is rounded up, so that the two
    // differ only in their key words until these are copied.
    ASSERT_EQ(twofish_make_key(&by_words, TWOFISH_DIR_ENCRYPT, 128, nullptr), 1);
    std::memcpy(by_words.key_words, by_text.key_words, sizeof by_words.key_words);
    // 25 digits: the last is the high half of the 13th byte.
    EXPECT_EQ(by_text.key_words[3], 0x70u);
    EXPECT_EQ(by_text.key_words[4], 0u);
    // Copying the words does not touch the key schedule; without this call the key would go on
    // encrypting with the schedule made from the null text.
    EXPECT_EQ(twofish_rekey(&by_words), 1);
    Pattern plain;
    uint8_t a[16], b[16];
    twofish_block_encrypt(&cipher, &by_text, plain.bytes, 128, a);
    twofish_block_encrypt(&cipher, &by_words, plain.bytes, 128, b);
    EXPECT_EQ(hex_of(a, 16), hex_of(b, 16));
}

TEST(Twofish, VectorTexts)
{
    twofish_cipher_t cipher{};
    EXPECT_EQ(twofish_cipher_init(&cipher, TWOFISH_MODE_CBC, "000102030405060708090A0B0C0D0E0F"), 1);
    EXPECT_EQ(cipher.mode, TWOFISH_MODE_CBC);
    // The vector is held as words with the first pair lowest, as in the keys, and also as bytes in
    // the order of the text.
    EXPECT_EQ(cipher.vector_words[0], 0x03020100u);
    EXPECT_EQ(hex_of(cipher.vector, 16), "000102030405060708090A0B0C0D0E0F");
    // A bad digit in a vector gives -8, while a bad digit in a key gives -2.
    EXPECT_EQ(twofish_cipher_init(&cipher, TWOFISH_MODE_CFB1, "000102030405060708090A0B0C0D0E0Z"), -8);
    // ECB takes no vector: any text is ignored.
    twofish_cipher_t ecb{};
    EXPECT_EQ(twofish_cipher_init(&ecb, TWOFISH_MODE_ECB, "not hex at all"), 1);
    EXPECT_EQ(ecb.vector_words[0], 0u);
    // Unknown modes are stored and behave as ECB.
    EXPECT_EQ(twofish_cipher_init(&ecb, 9, nullptr), 1);
    EXPECT_EQ(ecb.mode, 9);
}

// Provides a 256-bit key, an ECB state and a plain text. ECB carries nothing from one block to the
// next, so a test can use m_ecb for several calls without one affecting another.
class TwofishBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(twofish_make_key(&m_key, TWOFISH_DIR_ENCRYPT, 256,
                                   "0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF"),
                  1);
        ASSERT_EQ(twofish_cipher_init(&m_ecb, TWOFISH_MODE_ECB, nullptr), 1);
    }
    twofish_key_t m_key{};
    twofish_cipher_t m_ecb{};
    Pattern m_plain;
};

TEST_F(TwofishBlocks, OneKeyServesBothDirections)
{
    twofish_key_t reverse{};
    ASSERT_EQ(twofish_make_key(&reverse, TWOFISH_DIR_DECRYPT, 256,
                               "0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF"),
              1);
    uint8_t by_reverse[32], by_forward[32], back[32];
    EXPECT_EQ(twofish_block_encrypt(&m_ecb, &reverse, m_plain.bytes, 256, by_reverse), 256);
    // Encrypting with a key made for decryption switches the key over and records the new
    // direction. The block calls can thus change the key object, which matters wherever one key is
    // shared.
    EXPECT_EQ(reverse.direction, TWOFISH_DIR_ENCRYPT);
    twofish_block_encrypt(&m_ecb, &m_key, m_plain.bytes, 256, by_forward);
    EXPECT_EQ(hex_of(by_reverse, 32), hex_of(by_forward, 32));
    EXPECT_EQ(twofish_block_decrypt(&m_ecb, &reverse, by_reverse, 256, back), 256);
    EXPECT_EQ(reverse.direction, TWOFISH_DIR_DECRYPT);
    EXPECT_EQ(hex_of(back, 32), hex_of(m_plain.bytes, 32));
}

TEST_F(TwofishBlocks, APartialBlockIsProcessedWhole)
{
    // 136 bits are one block and one byte. Two whole blocks are read and written, yet the result
    // stays 136, so both buffers need room for the length rounded up to 16 bytes.
    uint8_t whole[48], partial[48];
    std::memset(whole, 0xEE, sizeof whole);
    std::memset(partial, 0xEE, sizeof partial);
    twofish_block_encrypt(&m_ecb, &m_key, m_plain.bytes, 256, whole);
    EXPECT_EQ(twofish_block_encrypt(&m_ecb, &m_key, m_plain.bytes, 136, partial), 136);
    EXPECT_EQ(hex_of(partial, 32), hex_of(whole, 32));
    EXPECT_EQ(partial[32], 0xEE); // nothing past the two blocks
    // In place.
    uint8_t in_place[32];
    std::memcpy(in_place, m_plain.bytes, 32);
    twofish_block_encrypt(&m_ecb, &m_key, in_place, 256, in_place);
    EXPECT_EQ(hex_of(in_place, 32), hex_of(whole, 32));
}

TEST_F(TwofishBlocks, CbcChainsAcrossCalls)
{
    const char* vector = "00112233445566778899AABBCCDDEEFF";
    twofish_cipher_t one{}, two{}, back{};
    ASSERT_EQ(twofish_cipher_init(&one, TWOFISH_MODE_CBC, vector), 1);
    ASSERT_EQ(twofish_cipher_init(&two, TWOFISH_MODE_CBC, vector), 1);
    ASSERT_EQ(twofish_cipher_init(&back, TWOFISH_MODE_CBC, vector), 1);
    uint8_t joined[64], split[64], plain[64];
    EXPECT_EQ(twofish_block_encrypt(&one, &m_key, m_plain.bytes, 512, joined), 512);
    // The same 512 bits as above, cut into 128 and 384. The results agree only if the cipher state
    // carries the last cipher block into the second call.
    twofish_block_encrypt(&two, &m_key, m_plain.bytes, 128, split);
    twofish_block_encrypt(&two, &m_key, m_plain.bytes + 16, 384, split + 16);
    EXPECT_EQ(hex_of(split, 64), hex_of(joined, 64));
    EXPECT_EQ(std::memcmp(one.vector_words, two.vector_words, 16), 0);

    // The first block is the ECB cipher of the plain block XOR the vector.
    uint8_t mixed[16], expected[16];
    // back has not been used yet and still holds the starting vector. This has to come before the
    // decryption below, which moves the vector on.
    for (int i = 0; i < 16; ++i)
        mixed[i] = static_cast<uint8_t>(m_plain.bytes[i] ^ back.vector[i]);
    twofish_block_encrypt(&m_ecb, &m_key, mixed, 128, expected);
    EXPECT_EQ(hex_of(joined, 16), hex_of(expected, 16));

    // Decryption is cut at 256 bits, elsewhere than the encryption, since the chaining must not
    // depend on how the data is divided.
    twofish_block_decrypt(&back, &m_key, joined, 256, plain);
    twofish_block_decrypt(&back, &m_key, joined + 32, 256, plain + 32);
    EXPECT_EQ(hex_of(plain, 64), hex_of(m_plain.bytes, 64));
}

TEST_F(TwofishBlocks, CfbOneBitRoundTrips)
{
    const char* vector = "F0E1D2C3B4A5968778695A4B3C2D1E0F";
    twofish_cipher_t encipher{}, decipher{};
    ASSERT_EQ(twofish_cipher_init(&encipher, TWOFISH_MODE_CFB1, vector), 1);
    // Each direction has a state of its own, started from the same vector, because the register
    // moves on with the bits processed.
    ASSERT_EQ(twofish_cipher_init(&decipher, TWOFISH_MODE_CFB1, vector), 1);
    uint8_t sealed[8], plain[8];
    // The two fillings differ so that untouched bits can be told apart: the low half of the last
    // byte stays 5 in sealed and C in plain.
    std::memset(sealed, 0xA5, sizeof sealed);
    std::memset(plain, 0x3C, sizeof plain);
    // 60 bits: the last byte's low four bits are left as they were.
    EXPECT_EQ(twofish_block_encrypt(&encipher, &m_key, m_plain.bytes, 60, sealed), 60);
    EXPECT_EQ(sealed[7] & 0x0F, 0x05);
    EXPECT_NE(hex_of(sealed, 7), hex_of(m_plain.bytes, 7));
    EXPECT_EQ(encipher.mode, TWOFISH_MODE_CFB1);
    EXPECT_EQ(twofish_block_decrypt(&decipher, &m_key, sealed, 60, plain), 60);
    // 60 bits are seven whole bytes and four bits more. Those four are the high half of the eighth
    // byte, which is compared separately below.
    EXPECT_EQ(hex_of(plain, 7), hex_of(m_plain.bytes, 7));
    EXPECT_EQ(plain[7] >> 4, m_plain.bytes[7] >> 4);
    EXPECT_EQ(plain[7] & 0x0F, 0x0C);
    // Both registers hold the same ciphertext bits.
    EXPECT_EQ(hex_of(encipher.vector, 16), hex_of(decipher.vector, 16));
}

} // namespace
