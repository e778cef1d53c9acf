// This module implements the file layer's Twofish cipher and the container
// layer's start-up.
#include "coretools/ugc/ugc_cipher.h"

#include "coretools/files/dka_io.h"
#include "coretools/ugc/twofish.h"

#include <cstdlib>
#include <cstring>

namespace {

struct FileCipher {
    twofish_key_t key;
    twofish_cipher_t cipher;
};

FileCipher s_file_cipher;

int32_t file_cipher_set_key(void* context, const unsigned char* key, int32_t length)
{
    auto* file = static_cast<FileCipher*>(context);
    if (length != 32)
        return 1;
    if (twofish_make_key(&file->key, TWOFISH_DIR_ENCRYPT, 256, nullptr) != TWOFISH_TRUE ||
        twofish_cipher_init(&file->cipher, TWOFISH_MODE_ECB, nullptr) != TWOFISH_TRUE)
        return 1;
    for (int32_t i = 0; i < 8; ++i)
        file->key.key_words[i] = static_cast<uint32_t>(key[4 * i]) | static_cast<uint32_t>(key[4 * i + 1]) << 8 |
                                 static_cast<uint32_t>(key[4 * i + 2]) << 16 |
                                 static_cast<uint32_t>(key[4 * i + 3]) << 24;
    twofish_rekey(&file->key);
    return 0;
}

// The file layer hands over whole multiples of the 32-byte key length.
void file_cipher_encipher(void* context, unsigned char* bytes, int32_t length)
{
    auto* file = static_cast<FileCipher*>(context);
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

void ugc_install_file_cipher()
{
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
