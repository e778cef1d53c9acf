// What every image reader promises whatever its input: a result of 0, -1 or
// -2; on 0 a picture whose size, depth and pixels agree (every byte of the
// buffer is read here, so that a short buffer shows); on anything else no
// pixels; and the data pointer and size moved only inside the data.
#pragma once

#include "fuzz/fuzz_target.h"
#include "ui/images/img_codec.h"
#include "zarevud/rtlcore/memmgr.h"

inline void fuzz_check_picture(const ui_image_info& info)
{
    ZV_FUZZ_CHECK(info.width > 0 && info.height > 0);
    ZV_FUZZ_CHECK(info.depth == 1 || info.depth == 2 || info.depth == 3 || info.depth == 4 || info.depth == 8 ||
                  info.depth == 24 || info.depth == 32);
    ZV_FUZZ_CHECK(info.pixels != nullptr);
    const size_t bytes = static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * (info.depth >= 24 ? 4 : 1);
    ZV_FUZZ_CHECK(getmem_size(info.pixels) >= bytes);
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum += info.pixels[i];
    ZV_FUZZ_CHECK(sum <= bytes * 255);
}

// Every frame of the data through one reader, as the dispatch would ask:
// the frames stay alive until the file is done, since a reader draws each
// frame over the one before. The pixels of all frames together.
inline int64_t fuzz_read_frames(ImageReadFn* reader, const uint8_t* data, size_t size)
{
    int64_t pixels = 0;
    const uint8_t* at = data;
    size_t left = size;
    ui_image_frame_state state{};
    uint8_t* kept[64] = {};
    for (int frame = 0; frame < 64; ++frame) {
        ui_image_info info{};
        const int result = reader(&at, &left, &info, &state);
        ZV_FUZZ_CHECK(result == 0 || result == -1 || result == -2);
        ZV_FUZZ_CHECK(at >= data && at + left == data + size);
        if (result != 0) {
            ZV_FUZZ_CHECK(info.pixels == nullptr);
            break;
        }
        if (info.pixels == nullptr)
            break;
        fuzz_check_picture(info);
        pixels += static_cast<int64_t>(info.width) * info.height;
        kept[frame] = info.pixels;
        if (state.cookie == nullptr)
            break;
    }
    for (uint8_t* frame_pixels : kept)
        freemem(frame_pixels);
    return pixels;
}

template <int (*Read)(const uint8_t**, size_t*, ui_image_info*)>
int fuzz_single(const uint8_t** data, size_t* size, ui_image_info* info, ui_image_frame_state*)
{
    return Read(data, size, info);
}
