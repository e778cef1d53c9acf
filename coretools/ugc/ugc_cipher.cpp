// This module implements the container layer's keying of Twofish for chapter
// and file keys, the file layer's cipher, and the layer's start-up.
#include "coretools/ugc/ugc_cipher.h"

#include "coretools/files/dka_io.h"

#include <cstdlib>
#include <cstring>

namespace {

// Key schedule and cipher state that the callbacks below get back through their untyped context
// pointer.
struct FileCipher {
    twofish_key_t key;
    twofish_cipher_t cipher;
};

FileCipher s_file_cipher;

// Turns the 1-for-success result of ugc_cipher_set_key into 0 for success. A length other than 32
// is refused before the stored key is touched, so the previous key stays in force.
int32_t file_cipher_set_key(void* context, const unsigned char* key, int32_t length)
{
    auto* file = static_cast<FileCipher*>(context);
    return length == 32 && ugc_cipher_set_key(&file->key, &file->cipher, TWOFISH_DIR_ENCRYPT, key, length) == 1 ? 0 : 1;
}

// The file layer hands over whole multiples of the 32-byte key length.
void file_cipher_encipher(void* context, unsigned char* bytes, int32_t length)
{
    auto* file = static_cast<FileCipher*>(context);
    // The length is passed in bits, in whole 16-byte blocks: 32 bytes give 32 / 16 * 128 = 256.
    // Input and output are the same buffer.
    twofish_block_encrypt(&file->cipher, &file->key, bytes, length / 16 * 128, bytes);
}

void file_cipher_decipher(void* context, unsigned char* bytes, int32_t length)
{
    auto* file = static_cast<FileCipher*>(context);
    twofish_block_decrypt(&file->cipher, &file->key, bytes, length / 16 * 128, bytes);
}

void remove_file_cipher()
{
    dka_set_cipher(nullptr);
}

void start_file_cipher()
{
    ugc_install_file_cipher();
    std::atexit(remove_file_cipher);
}

const btkStartupStep UGC_STEPS[] = {
    { 18, start_file_cipher },
};

} // namespace

int32_t ugc_cipher_set_key(twofish_key_t* key, twofish_cipher_t* cipher, uint8_t direction,
                           const unsigned char* bytes, int32_t length)
{
    if (bytes == nullptr || (length != 16 && length != 24 && length != 32))
        return 0;
    // No key material is given here; the raw bytes go straight into key_words below.
    if (twofish_make_key(key, direction, length * 8, nullptr) != TWOFISH_TRUE ||
        twofish_cipher_init(cipher, TWOFISH_MODE_ECB, nullptr) != TWOFISH_TRUE)
        return 0;
    // Words are assembled little-endian on any host: bytes 01 02 03 04 become 0x04030201.
    for (int32_t i = 0; i < length / 4; ++i)
        key->key_words[i] = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                            static_cast<uint32_t>(bytes[4 * i + 2]) << 16 |
                            static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
    // Must follow the loop, since the key schedule is derived from key_words.
    twofish_rekey(key);
    return 1;
}

void ugc_install_file_cipher()
{
    // Static, so the pointer handed over stays valid after this function returns.
    static const DkaCipher table = {
        .size = sizeof(DkaCipher),
        .set_key = file_cipher_set_key,
        .encipher = file_cipher_encipher,
        .decipher = file_cipher_decipher,
        .context = &s_file_cipher,
    };
    dka_set_cipher(&table);
}

btkStartupSteps ugc_startup_steps()
{
    return { UGC_STEPS, int32_t(sizeof UGC_STEPS / sizeof UGC_STEPS[0]) };
}
