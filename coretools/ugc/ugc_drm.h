// The frames of chapters written with DRM (format bit 0x100): each frame is
// a 9-byte prefix (byte 0: 0x91, or 0x99 for the last frame of a write;
// then the plain length and the enciphered length, 32-bit little-endian
// with the top bit clear) followed by the enciphered bytes.
#pragma once

#include <cstdint>

inline constexpr int32_t UGC_DRM_PREFIX_BYTES = 9;
inline constexpr unsigned char UGC_DRM_FRAME = 0x91;
inline constexpr unsigned char UGC_DRM_LAST = 0x08; // bit of byte 0

struct ugc_drm_frame {
    int32_t plain;      // bytes once deciphered
    int32_t enciphered; // bytes after the prefix
    int32_t last;       // 1 for the last frame of the write
};

// Reads a prefix with `left` bytes of the enciphered stream after it: 0, or
// -1 ("invalid prefix") when byte 0's high nibble is not 9, a length has
// its top bit set, or the enciphered length passes what is left, which is
// found before anything is allocated for it.
int32_t ugc_drm_read_prefix(const unsigned char prefix[UGC_DRM_PREFIX_BYTES], int64_t left, ugc_drm_frame* frame);
// Writes the prefix of a frame.
void ugc_drm_write_prefix(unsigned char prefix[UGC_DRM_PREFIX_BYTES], const ugc_drm_frame& frame);
