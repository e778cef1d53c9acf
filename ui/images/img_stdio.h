// Stand-ins of fclose, fflush, fread, fseek and fwrite over the file object,
// for the default stream functions of the codec libraries (the toolkit
// itself decodes from and encodes to memory).
#pragma once

#include <cstddef>

#include "coretools/files/dka.h"

// Disposes of the file object: 0, or -1 when closing fails.
int _ui_image_fclose(dka* file);
int _ui_image_fflush(dka* file);
// The number of bytes read (not of elements).
size_t _ui_image_fread(void* buffer, size_t size, size_t count, dka* file);
// Origin 0 from the start, 1 from the current position, 2 from the end: 0,
// or -1 for any other origin or a failure.
int _ui_image_fseek(dka* file, long offset, int origin);
// Returns size x count.
size_t _ui_image_fwrite(const void* buffer, size_t size, size_t count, dka* file);
