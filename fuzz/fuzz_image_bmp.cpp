// The BMP reader over outside bytes.
#include "fuzz/fuzz_image.h"

ZV_FUZZ_TARGET(image_bmp)
{
    fuzz_read_frames(fuzz_single<_ui_image_read_bmp>, data, size);
}
