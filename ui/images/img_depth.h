// Pixel depth conversion and palette reduction: between the palette depths,
// the mixed 24-bit layout and 32-bit RGBA, and from true colours down to a
// palette with colour-balanced weights and optional error diffusion in a
// serpentine scan. Buffers come from getmem; a conversion that makes a new
// buffer frees the one it was given. Main thread only.
#pragma once

#include <cstdint>

namespace imgstore {

// Depth 16 as a target: the 24-bit layout with colours of the 256-colour
// palette.
inline constexpr int32_t UI_IMAGE_DEPTH_PALETTE_256 = 16;

// The depths the store keeps pixels in: the palette depths 1, 2, 3, 4 and
// 8, the mixed 24-bit layout and 32-bit RGBA. Other depths have no pixel
// layout or palette here (16 is only a target of a conversion).
[[nodiscard]] bool _ui_image_depth_known(int32_t depth);

// Converts width x height pixels from one depth to another; the depth
// reached (16 comes out as 24). *out receives the pixels: the same buffer
// when converted in place, else a new one (pixels is then freed).
int32_t _ui_image_convert_depth(int32_t from, int32_t to, uint8_t* pixels, uint8_t** out, int32_t width,
                                int32_t height, int32_t diffuse);
// Reduces 4-byte pixels of depth 24 or 32 to the target's colours (1, 2, 3,
// 4, 8 or 16): one byte per pixel into out, or, without out (target 16
// only), the pixels rewritten in place in the 24-bit layout. 0.
int _ui_image_reduce_colors(int32_t width, int32_t height, int32_t from, uint8_t* pixels, int32_t target,
                            int32_t diffuse, uint8_t* out);
// The default colour index map (256 entries, -1 for colours that follow
// no basic colour).
[[nodiscard]] const int32_t* _ui_image_palette_map();

} // namespace imgstore
