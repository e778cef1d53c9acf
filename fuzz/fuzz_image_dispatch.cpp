// The decoding dispatch over outside bytes: a frame count with that many
// sound pictures and delays, or -1; a GIF's frames within the pixels its
// size allows.
#include "fuzz/fuzz_image.h"
#include "ui/images/internal/img_gif.h"

#include <cstring>

ZV_FUZZ_TARGET(image_dispatch)
{
    ui_image_info* frames = nullptr;
    int32_t* delays = nullptr;
    const int32_t count = _ui_image_decode_frames("fuzz", data, size, &frames, &delays);
    ZV_FUZZ_CHECK(count == -1 || count >= 1);
    int64_t pixels = 0;
    for (int32_t i = 0; i < count; ++i) {
        pixels += static_cast<int64_t>(frames[i].width) * frames[i].height;
        fuzz_check_picture(frames[i]);
        ZV_FUZZ_CHECK(frames[i].depth <= 24 || frames[i].depth == 32);
        if (delays != nullptr)
            ZV_FUZZ_CHECK(delays[i] >= 90);
        freemem(frames[i].pixels);
    }
    ZV_FUZZ_CHECK(count != 1 || delays == nullptr);
    if (size >= 3 && std::memcmp(data, "GIF", 3) == 0)
        ZV_FUZZ_CHECK(pixels <= img_gif_pixel_budget(size));
    freemem(frames);
    freemem(delays);
}
