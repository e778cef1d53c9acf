// The octree colour quantiser: reduces the colours of 32-bit pixels to a
// palette of at most 256 entries, keeping one slot for transparent pixels
// unless asked not to. Keeps no state between calls; a quantiser belongs to
// its creator, who frees it.
#pragma once

#include <cstdint>

struct ui_octree_node;
struct ui_octree;

// Quantises count R, G, B, A pixels of in into out (which may be in): each
// pixel's R, G, B become its palette entry's, its alpha stays. Returns the
// palette size, or -1 when no quantiser can be made of the arguments.
int32_t _ui_image_quantize(uint8_t* out, int64_t count, const uint8_t* in, int32_t colors, int32_t levels,
                           int32_t keep_transparent);

// A quantiser of at most colours leaves (one less without keep_transparent),
// or null for more than 256 colours or levels outside 1 to 8.
[[nodiscard]] ui_octree* _ui_image_quantize_octree_create(int32_t colors, int32_t levels, int32_t keep_transparent);
// Counts one colour A << 24 | B << 16 | G << 8 | R; -1 when out of memory.
int _ui_image_quantize_octree_add(ui_octree* tree, uint32_t color);
// Reduces to the leaf limit and fills palette (colours entries of
// 0xFFBBGGRR, the transparent slot 0); returns the palette size.
int32_t _ui_image_quantize_octree_reduce(ui_octree* tree, uint32_t* palette);
// The palette index of a colour after the reduction.
[[nodiscard]] int32_t _ui_image_quantize_octree_index(const ui_octree* tree, uint32_t color);
void _ui_image_quantize_octree_free(ui_octree* tree);
