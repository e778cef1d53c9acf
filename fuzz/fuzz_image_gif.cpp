// The GIF reader over outside bytes, frame after frame.
#include "fuzz/fuzz_image.h"

ZV_FUZZ_TARGET(image_gif)
{
    fuzz_read_frames(_ui_image_read_gif, data, size);
}
