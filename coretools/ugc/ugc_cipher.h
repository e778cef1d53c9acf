// The container files' use of Twofish: the file layer's cipher (ECB over a
// 32-byte key) that enciphered copies and write-backs of files go through,
// and the container layer's start-up, which installs it before any file is
// opened. The file cipher is process-wide, like the file layer's table.
#pragma once

#include "zarevud/baselib/srcsys/btkstartup.h"

// Installs the Twofish file cipher into the file layer (dka_set_cipher).
void ugc_install_file_cipher();

// The container layer's start-up steps.
btkStartupSteps ugc_startup_steps();
