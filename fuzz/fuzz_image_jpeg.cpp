// The JPEG reader over outside bytes.
#include "fuzz/fuzz_image.h"

ZV_FUZZ_TARGET(image_jpeg)
{
    fuzz_read_frames(fuzz_single<_ui_image_read_jpeg>, data, size);
}
