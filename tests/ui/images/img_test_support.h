// Helpers of the image tests: info records that free their pixels, and
// pictures built from short descriptions.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ui/images/img_record.h"
#include "zarevud/rtlcore/memmgr.h"

// An info record that frees its pixels.
struct OwnedInfo {
    ui_image_info info{0, 0, 0, 0, -1, -1, nullptr};
    OwnedInfo() = default;
    OwnedInfo(const OwnedInfo&) = delete;
    OwnedInfo& operator=(const OwnedInfo&) = delete;
    ~OwnedInfo() { freemem(info.pixels); }
    ui_image_info* operator&() { return &info; }
    ui_image_info* operator->() { return &info; }
    // The pixels as bytes (one per pixel below depth 24, four from 24 up).
    std::vector<uint8_t> bytes() const
    {
        if (info.pixels == nullptr)
            return {};
        const size_t each = info.depth >= 24 ? 4 : 1;
        return {info.pixels, info.pixels + static_cast<size_t>(info.width) * info.height * each};
    }
};

// A getmem copy of the bytes, for info records the code under test owns.
inline uint8_t* pixel_copy(const std::vector<uint8_t>& bytes)
{
    auto* copy = static_cast<uint8_t*>(getmem(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

// An image info record over bytes that the caller keeps alive.
inline ui_image_info borrowed_info(int32_t width, int32_t height, int32_t depth, std::vector<uint8_t>& bytes,
                                   int32_t flags = UI_IMGINFO_DECODED)
{
    return ui_image_info{flags, width, height, depth, -1, -1, bytes.data()};
}

// count R, G, B, A pixels of one colour.
inline std::vector<uint8_t> rgba_fill(size_t count, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.insert(bytes.end(), {r, g, b, a});
    return bytes;
}

inline std::string as_text(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}
