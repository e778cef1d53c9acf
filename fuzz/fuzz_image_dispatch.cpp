// The decoding dispatch over outside bytes: a frame count with that many
// sound pictures and delays, or -1.
#include "fuzz/fuzz_image.h"

ZV_FUZZ_TARGET(image_dispatch)
{
    ui_image_info* frames = nullptr;
    int32_t* delays = nullptr;
    const int32_t count = _ui_image_decode_frames("fuzz", data, size, &frames, &delays);
    ZV_FUZZ_CHECK(count == -1 || count >= 1);
    for (int32_t i = 0; i < count; ++i) {
        fuzz_check_picture(frames[i]);
        ZV_FUZZ_CHECK(frames[i].depth <= 24 || frames[i].depth == 32);
        if (delays != nullptr)
            ZV_FUZZ_CHECK(delays[i] >= 90);
        freemem(frames[i].pixels);
    }
    ZV_FUZZ_CHECK(count != 1 || delays == nullptr);
    freemem(frames);
    freemem(delays);
}
