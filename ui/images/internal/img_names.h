// Image names with a size suffix ("base:WxH") and the size limit of pixel
// buffers, shared by the name lookup and the loads.
#pragma once

#include <cstdint>

// The longest base name a size-suffixed name may have, and the room for
// any name the store composes.
inline constexpr int32_t IMG_BASE_NAME_MAX = 1559;
inline constexpr int32_t IMG_NAME_MAX = 1600;

// Splits name at its last ':' when the rest is exactly two positive
// decimal numbers joined by 'x' and the ':' is not first: the base's
// length and the size.
[[nodiscard]] bool img_split_size_name(const char* name, int32_t* base_length, int32_t* width, int32_t* height);
// True when width x height pixels of bytes each pass 31 bits.
[[nodiscard]] bool img_pixel_bytes_exceed(int64_t width, int64_t height, int64_t bytes);
