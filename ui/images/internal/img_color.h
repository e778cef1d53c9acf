// Colour values of the image formats: a colour index's R, G, B from the
// colour table as the value 0x01BBGGRR, which is byte for byte a direct
// depth-24 pixel.
#pragma once

#include <cstdint>

inline constexpr uint32_t IMG_DIRECT = 0x01000000u;

[[nodiscard]] uint32_t img_color_value(int32_t index);

// The value's bytes R, G, B and the kind byte 1 at out.
inline void img_put_color(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = 1;
}

inline uint32_t img_rgb_value(uint8_t red, uint8_t green, uint8_t blue)
{
    return IMG_DIRECT | static_cast<uint32_t>(blue) << 16 | static_cast<uint32_t>(green) << 8 | red;
}
