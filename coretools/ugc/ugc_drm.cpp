// This module implements the prefix of DRM frames.
#include "coretools/ugc/ugc_drm.h"

namespace {

uint32_t read_word(const unsigned char* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void write_word(unsigned char* bytes, int32_t value)
{
    const auto word = static_cast<uint32_t>(value) & 0x7FFFFFFFu;
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(word >> (8 * i));
}

} // namespace

int32_t ugc_drm_read_prefix(const unsigned char prefix[UGC_DRM_PREFIX_BYTES], int64_t left, ugc_drm_frame* frame)
{
    const uint32_t plain = read_word(prefix + 1);
    const uint32_t enciphered = read_word(prefix + 5);
    if ((prefix[0] & 0xF0) != 0x90 || (plain & 0x80000000u) != 0 || (enciphered & 0x80000000u) != 0)
        return -1;
    if (static_cast<int64_t>(enciphered) > left)
        return -1;
    frame->plain = static_cast<int32_t>(plain);
    frame->enciphered = static_cast<int32_t>(enciphered);
    frame->last = (prefix[0] & UGC_DRM_LAST) != 0;
    return 0;
}

void ugc_drm_write_prefix(unsigned char prefix[UGC_DRM_PREFIX_BYTES], const ugc_drm_frame& frame)
{
    prefix[0] = static_cast<unsigned char>(UGC_DRM_FRAME | (frame.last ? UGC_DRM_LAST : 0));
    write_word(prefix + 1, frame.plain);
    write_word(prefix + 5, frame.enciphered);
}
