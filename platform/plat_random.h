// Random bytes from the host's strong source, for names that others must
// not guess (temporary files). Thread-safe.
#pragma once

#include <cstddef>

// Fills buffer; false with the last error set when the source fails.
bool plat_random_bytes(void* buffer, size_t size);
