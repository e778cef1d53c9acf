// Byte fields of the image file formats and the size of pixel buffers made
// from outside dimensions. Every reader goes through these so that no
// length taken from a file is used before it is checked.
#pragma once

#include <cstddef>
#include <cstdint>

inline uint32_t img_le16(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0] | (at[1] << 8));
}

inline uint32_t img_le32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

inline uint32_t img_be16(const uint8_t* at)
{
    return static_cast<uint32_t>((at[0] << 8) | at[1]);
}

inline uint32_t img_be32(const uint8_t* at)
{
    return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
           (static_cast<uint32_t>(at[2]) << 8) | static_cast<uint32_t>(at[3]);
}

inline void img_put_le16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

inline void img_put_le32(uint8_t* at, uint32_t value)
{
    img_put_le16(at, value);
    img_put_le16(at + 2, value >> 16);
}

// Largest pixel buffer a decoder makes: its byte size stays within 31 bits.
inline constexpr int64_t IMG_MAX_BUFFER = 0x7FFFFFFF;

// The byte size of a width x height picture of bytes_per_pixel bytes, or -1
// when a dimension is not positive or the size passes IMG_MAX_BUFFER.
inline int32_t img_buffer_size(int64_t width, int64_t height, int64_t bytes_per_pixel)
{
    if (width <= 0 || height <= 0 || bytes_per_pixel <= 0)
        return -1;
    if (width > IMG_MAX_BUFFER / height || width * height > IMG_MAX_BUFFER / bytes_per_pixel)
        return -1;
    return static_cast<int32_t>(width * height * bytes_per_pixel);
}
