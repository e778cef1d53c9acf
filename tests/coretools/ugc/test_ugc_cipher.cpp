// The file layer's cipher as the container layer installs it: Twofish in
// ECB over a 32-byte key, for enciphered copies and for the enciphered
// write-back of a substitute file.
#include "coretools/ugc/ugc_cipher.h"

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_name.h"
#include "coretools/ugc/twofish.h"
#include "tests/coretools/files/dka_test_support.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test gets a scratch directory, the file cipher installed for the process and a 32-byte key.
// Files go through dka objects, and the bytes on disk are compared with what ecb() computes
// straight from the Twofish module, so the file layer is measured against the cipher and not
// against its own inverse. TearDown disposes of every object that opened() made and takes the
// process-wide key and cipher away again.
class UgcFileCipher : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_scratch.path().empty());
        ugc_install_file_cipher();
        for (int i = 0; i < 32; ++i)
            m_key[i] = static_cast<unsigned char>(0xC0 + i);
    }
    void TearDown() override
    {
        for (dka*& object : m_objects)
            dka_dispose(&object);
        // The process key and the cipher are global state; left in place they would reach the next
        // test run in this process.
        dka_set_process_key(nullptr, 0);
        dka_set_cipher(nullptr);
    }
    std::string path(const char* name) const { return m_scratch / name; }
    // The object is recorded before the open is tried, so TearDown disposes of it even when the
    // open fails. Tests close their files but do not dispose of them.
    dka* opened(const char* name, const char* mode)
    {
        dka* made = dka_new_file_from_path(path(name).c_str());
        EXPECT_NE(made, nullptr) << name;
        m_objects.push_back(made);
        EXPECT_EQ(dka_fopen_str(made, 0, mode), DKA_OK) << name;
        return made;
    }
    // Twofish-256 in ECB of the whole 16-byte blocks of text, by the module.
    std::string ecb(const std::string& text) const
    {
        twofish_key_t key{};
        twofish_cipher_t cipher{};
        // The key is made without a text and its words are then overwritten with the raw key
        // bytes. The rekey has to follow the copy, so that the key in use derives from the new
        // words.
        twofish_make_key(&key, TWOFISH_DIR_ENCRYPT, 256, nullptr);
        std::memcpy(key.key_words, m_key, 32);
        twofish_rekey(&key);
        twofish_cipher_init(&cipher, TWOFISH_MODE_ECB, nullptr);
        std::string out = text;
        auto* bytes = reinterpret_cast<uint8_t*>(out.data());
        // The length is in bits and drops an incomplete block: 40 bytes give 40 / 16 * 128 = 256
        // bits, and the last 8 bytes stay as they were in text. Input and output are the same
        // buffer.
        twofish_block_encrypt(&cipher, &key, bytes, static_cast<int32_t>(out.size() / 16 * 128), bytes);
        return out;
    }
    ScratchDir m_scratch;
    std::vector<dka*> m_objects;
    unsigned char m_key[32];
};

TEST_F(UgcFileCipher, CopiesEncipherAndDecipherBack)
{
    std::string plain;
    // The pattern repeats after 251 bytes, which shares no factor with the 16-byte block, so
    // blocks moved to a wrong place show up in the comparison.
    for (int i = 0; i < 40000; ++i)
        plain += static_cast<char>(i * 7 % 251);
    ASSERT_TRUE(write_file(path("plain.bin"), plain));
    dka* source = opened("plain.bin", "rb");
    dka* target = opened("sealed.bin", "wb");
    // The last argument picks the direction: 0 enciphers here, 1 deciphers in the copy back below.
    ASSERT_EQ(dka_and_copy(source, target, m_key, 32, 0), DKA_OK);
    // The target is closed before its file is read, so that bytes still buffered have reached the
    // disk.
    ASSERT_EQ(dka_close(target), DKA_OK);
    const std::string sealed = read_file(path("sealed.bin"));
    ASSERT_EQ(sealed.size(), plain.size());
    // Chunks of 16,384 bytes; the tail past the last whole 32 bytes stays clear.
    std::string expected;
    for (size_t at = 0; at < plain.size(); at += 16384) {
        const std::string chunk = plain.substr(at, 16384);
        // 40,000 bytes make chunks of 16,384, 16,384 and 7,232. All three are multiples of 32
        // (7,232 = 226 * 32), so with this size the clear tail is empty.
        const size_t whole = chunk.size() / 32 * 32;
        expected += ecb(chunk.substr(0, whole)) + chunk.substr(whole);
    }
    EXPECT_TRUE(sealed == expected);

    dka* back = opened("sealed.bin", "rb");
    dka* again = opened("again.bin", "wb");
    ASSERT_EQ(dka_and_copy(back, again, m_key, 32, 1), DKA_OK);
    ASSERT_EQ(dka_close(again), DKA_OK);
    EXPECT_TRUE(read_file(path("again.bin")) == plain);
}

TEST_F(UgcFileCipher, AWriteBackOpensAndReadsPlain)
{
    // The write and the close below take no key argument; the write-back finds its key through the
    // process.
    dka_set_process_key(m_key, 32);
    Sealing sealing{path("scratch.bin")};
    ASSERT_GE(dka_add_before_open(supply_enciphered_substitute, &sealing), 0);
    const std::string text = "a model written through its substitute, enciphered on close\n";
    dka* file = opened("sealed.prt", "w+b");
    EXPECT_EQ(dka_write_file(file, static_cast<int32_t>(text.size()), text.c_str()), DKA_OK);
    EXPECT_EQ(dka_close(file), DKA_OK);
    // The callback is removed with the same function and data pointer it was added with, before
    // the file is opened again for reading.
    dka_remove_before_open(supply_enciphered_substitute, &sealing);
    const std::string sealed = read_file(path("sealed.prt"));
    ASSERT_EQ(sealed.substr(0, 4), "\x1D\x9F\xA5\xA6");
    // The text has 60 bytes, so whole is 32: one group of 32 is enciphered after the 4-byte
    // signature, and the last 28 bytes stay clear.
    const size_t whole = text.size() / 32 * 32;
    EXPECT_TRUE(sealed.substr(4) == ecb(text.substr(0, whole)) + text.substr(whole));

    // Opened as text the signature ends the first read; the cipher copy
    // gives the plain rest.
    dka* reread = opened("sealed.prt", "r");
    char none[8];
    int32_t got = -1;
    EXPECT_EQ(dka_read_file(reread, 8, &got, none), DKA_EOF);
    dka* plain = opened("plain.txt", "wb");
    EXPECT_EQ(dka_and_copy(reread, plain, m_key, 32, 1), DKA_OK);
    ASSERT_EQ(dka_close(plain), DKA_OK);
    EXPECT_EQ(read_file(path("plain.txt")), text);
}

TEST(UgcCipherKey, RawKeyBytesKeyTheCipherInEcb)
{
    struct Case {
        int32_t length;
        const char* text; // the same key as hex digits; null when refused
    };
    const Case cases[] = {
        {16, "000102030405060708090A0B0C0D0E0F"},
        {24, "000102030405060708090A0B0C0D0E0F1011121314151617"},
        {32, "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"},
        {20, nullptr},
        {0, nullptr},
        {64, nullptr},
    };
    unsigned char bytes[64];
    for (int i = 0; i < 64; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    const uint8_t plain[32] = {'c', 'h', 'a', 'p', 't', 'e', 'r'};
    for (const Case& c : cases) {
        twofish_key_t key{};
        twofish_cipher_t cipher{};
        // Starting from CBC shows that the call itself sets ECB; a cipher already in ECB would
        // pass the check below without it.
        cipher.mode = TWOFISH_MODE_CBC;
        const int32_t active = ugc_cipher_set_key(&key, &cipher, TWOFISH_DIR_DECRYPT, bytes, c.length);
        EXPECT_EQ(active, c.text != nullptr ? 1 : 0) << c.length;
        if (c.text == nullptr)
            continue;
        EXPECT_EQ(cipher.mode, TWOFISH_MODE_ECB);
        EXPECT_EQ(key.direction, TWOFISH_DIR_DECRYPT);
        twofish_key_t by_text{};
        twofish_cipher_t ecb{};
        ASSERT_EQ(twofish_make_key(&by_text, TWOFISH_DIR_ENCRYPT, c.length * 8, c.text), 1);
        twofish_cipher_init(&ecb, TWOFISH_MODE_ECB, nullptr);
        uint8_t got[32], want[32];
        // 256 bits are two blocks, "chapter" padded with zeros and a block of zeros. The key was
        // set for deciphering, yet it must encipher to the same bytes as the reference key made
        // from hex digits for enciphering.
        twofish_block_encrypt(&cipher, &key, plain, 256, got);
        twofish_block_encrypt(&ecb, &by_text, plain, 256, want);
        EXPECT_EQ(std::memcmp(got, want, 32), 0) << c.length;
    }
    twofish_key_t key{};
    twofish_cipher_t cipher{};
    // The length 16 is a valid one, so the refusal here comes from the null key bytes.
    EXPECT_EQ(ugc_cipher_set_key(&key, &cipher, TWOFISH_DIR_ENCRYPT, nullptr, 16), 0);
}

} // namespace
