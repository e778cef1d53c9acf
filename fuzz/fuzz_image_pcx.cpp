// The PCX reader over outside bytes.
#include "fuzz/fuzz_image.h"

ZV_FUZZ_TARGET(image_pcx)
{
    fuzz_read_frames(fuzz_single<_ui_image_read_pcx>, data, size);
}
