// What the GIF reader promises about memory: the frames of a file come to
// at most a number of pixels its size bounds, since each frame is a canvas
// of the whole logical screen that only a few bytes may declare.
#pragma once

#include <cstddef>
#include <cstdint>

// The most pixels the canvases of a GIF file of file_size bytes may hold
// together: what its bytes could give at LZW's largest expansion (a 12-bit
// code stands for at most 4096 pixels), and at least a small picture's
// worth, for files whose frames leave most of a modest screen to the
// background. A frame whose canvas would pass what is left is refused.
[[nodiscard]] int64_t img_gif_pixel_budget(size_t file_size);
