// The GIF reader over outside bytes, frame after frame: the frames' canvases
// stay within the pixels the file's size allows.
#include "fuzz/fuzz_image.h"
#include "ui/images/internal/img_gif.h"

ZV_FUZZ_TARGET(image_gif)
{
    ZV_FUZZ_CHECK(fuzz_read_frames(_ui_image_read_gif, data, size) <= img_gif_pixel_budget(size));
}
