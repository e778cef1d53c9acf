// The PNG encoder, shared by the PNG writer and the icon and cursor writers
// with a PNG payload.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/images/img_record.h"

// The bits per pixel the PNG writer chooses: 32 unless the image is opaque,
// and 32 for opaque images of depth 1 and 32.
[[nodiscard]] int32_t img_png_bits(const ui_image_info* info);
// Encodes the image as an RGB (24) or RGBA (32) PNG: 0 with a new buffer of
// exactly *size bytes, or -1.
[[nodiscard]] int _ui_png_encode(const ui_image_info* info, int32_t bits, uint8_t** data, size_t* size);
