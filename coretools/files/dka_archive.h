// Archives: an application may install one handler that opens an archive
// over its file object, giving a file object that stands for the archive's
// contents (paths resolved against it name members), and closes it again.
// Without a handler archives are opaque files. Process-wide, unlocked:
// install before use, main thread only.
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"

// The open answers 0 with *contents, or a code; the close ends what an
// open gave (and nulls *contents).
using DkaArchiveOpenFn = int32_t(dka* archive, dka** contents);
using DkaArchiveCloseFn = int32_t(dka** contents);

inline constexpr int32_t DKA_ARCHIVE_NO_HANDLER = 13;

// Installs the pair (both null: none).
void dka_set_archive_handler(DkaArchiveOpenFn* open, DkaArchiveCloseFn* close);
// 1 when a handler is installed.
[[nodiscard]] int32_t dka_has_archive_handler();
// 0 with *contents; DKA_ARCHIVE_NO_HANDLER without a handler.
int32_t dka_archive_open(dka* archive, dka** contents);
// 0; DKA_ARCHIVE_NO_HANDLER without a handler.
int32_t dka_archive_close(dka** contents);
