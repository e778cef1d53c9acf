// The container files' use of Twofish: the file layer's cipher (ECB over a
// 32-byte key) that enciphered copies and write-backs of files go through,
// and the container layer's start-up, which installs it before any file is
// opened. The file cipher is process-wide, like the file layer's table.
#pragma once

#include "coretools/ugc/twofish.h"
#include "zarevud/baselib/srcsys/btkstartup.h"

// Keys a Twofish key and ECB cipher instance with raw key bytes (16, 24 or
// 32) for the direction: 1, or 0 for an absent key or another length,
// which leaves the cipher inactive.
int32_t ugc_cipher_set_key(twofish_key_t* key, twofish_cipher_t* cipher, uint8_t direction,
                           const unsigned char* bytes, int32_t length);

// Installs the Twofish file cipher into the file layer (dka_set_cipher).
void ugc_install_file_cipher();

// The container layer's start-up steps.
btkStartupSteps ugc_startup_steps();
