#include "platform/plat_fill.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

// Every length the medium fill serves, at the alignments blocks have and
// at odd ones: exactly the bytes asked for take the value, the bytes on
// either side keep theirs, and the block is returned.
TEST(PlatFill, MediumFillWritesExactlyItsLength)
{
    constexpr size_t GUARD = 64;
    std::vector<unsigned char> buffer(GUARD + 32 + PLAT_FILL_MEDIUM_MAX + GUARD);
    std::vector<unsigned char> expected(buffer.size());
    for (size_t offset : {0u, 1u, 8u, 16u, 24u, 31u}) {
        for (size_t n = PLAT_FILL_MEDIUM_MIN; n <= PLAT_FILL_MEDIUM_MAX; ++n) {
            for (int byte : {0x00, 0xFF}) {
                std::memset(buffer.data(), 0x5A, buffer.size());
                std::memcpy(expected.data(), buffer.data(), buffer.size());
                unsigned char* start = buffer.data() + GUARD + offset;
                std::memset(expected.data() + GUARD + offset, byte, n);
                ASSERT_EQ(plat_fill_medium(start, byte, n), start) << n;
                ASSERT_EQ(std::memcmp(buffer.data(), expected.data(), buffer.size()), 0)
                    << "length " << n << " at offset " << offset << " with " << byte;
            }
        }
    }
}
