// The built-in pictures held in the program: the table of the 79 built-in
// images with their BIF definitions, and the logo's PNG bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/images/img_builtin.h"

namespace imgstore {

// The logo's PNG file and its size.
[[nodiscard]] const uint8_t* img_logo_png(size_t* size);

} // namespace imgstore
