// DRM frame prefixes: the bytes written, and the prefixes refused before
// anything is allocated for their enciphered bytes.
#include "coretools/ugc/ugc_drm.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UgcDrmPrefix, WrittenPrefixesReadBack)
{
    struct Case {
        ugc_drm_frame frame;
        std::string bytes;
    };
    const Case cases[] = {
        {{5, 16, 0}, std::string("\x91\x05\x00\x00\x00\x10\x00\x00\x00", 9)},
        {{0x20000, 0x20010, 1}, std::string("\x99\x00\x00\x02\x00\x10\x00\x02\x00", 9)},
        {{0x7FFFFFFF, 0, 1}, std::string("\x99\xFF\xFF\xFF\x7F\x00\x00\x00\x00", 9)},
    };
    for (const Case& c : cases) {
        unsigned char prefix[UGC_DRM_PREFIX_BYTES];
        ugc_drm_write_prefix(prefix, c.frame);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(prefix), 9), c.bytes);
        ugc_drm_frame back{};
        ASSERT_EQ(ugc_drm_read_prefix(prefix, c.frame.enciphered, &back), 0);
        EXPECT_EQ(back.plain, c.frame.plain);
        EXPECT_EQ(back.enciphered, c.frame.enciphered);
        EXPECT_EQ(back.last, c.frame.last);
    }
}

TEST(UgcDrmPrefix, InvalidPrefixes)
{
    struct Case {
        std::string bytes;
        int64_t left;
        int32_t result;
    };
    const Case cases[] = {
        {std::string("\x91\x05\x00\x00\x00\x10\x00\x00\x00", 9), 16, 0},
        {std::string("\x81\x05\x00\x00\x00\x10\x00\x00\x00", 9), 16, -1},  // not a frame
        {std::string("\x11\x05\x00\x00\x00\x10\x00\x00\x00", 9), 16, -1},
        {std::string("\x9F\x05\x00\x00\x00\x10\x00\x00\x00", 9), 16, 0},   // low nibble free
        {std::string("\x91\x05\x00\x00\x80\x10\x00\x00\x00", 9), 16, -1},  // plain length's top bit
        {std::string("\x91\x05\x00\x00\x00\x10\x00\x00\x80", 9), 1LL << 40, -1},
        {std::string("\x91\x05\x00\x00\x00\x11\x00\x00\x00", 9), 16, -1},  // overlong
        {std::string("\x91\x05\x00\x00\x00\xFF\xFF\xFF\x7F", 9), 100, -1},
    };
    for (const Case& c : cases) {
        ugc_drm_frame frame{-1, -1, -1};
        EXPECT_EQ(ugc_drm_read_prefix(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.left, &frame),
                  c.result) << static_cast<int>(static_cast<unsigned char>(c.bytes[0]));
        if (c.result != 0) {
            EXPECT_EQ(frame.plain, -1); // untouched
        }
    }
}

} // namespace
