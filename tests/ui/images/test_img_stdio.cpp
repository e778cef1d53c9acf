// The stand-ins of the C library's file functions over the file object.
#include "coretools/files/dka_io.h"

#include <cstring>
#include "tests/support/scratch_dir.h"
#include "ui/images/img_stdio.h"

#include <gtest/gtest.h>

TEST(ImageStdio, WriteSeekReadClose)
{
    ScratchDir dir;
    const std::string path = dir / "bytes.bin";
    dka* out = dka_fopen_path(path.c_str(), "wb", 0);
    ASSERT_NE(out, nullptr);
    // The result counts bytes, 2 * 4 = 8, where the C library's fwrite would return 4 items.
    EXPECT_EQ(_ui_image_fwrite("abcdefgh", 2, 4, out), 8u);
    EXPECT_EQ(_ui_image_fflush(out), 0);
    EXPECT_EQ(_ui_image_fclose(out), 0);

    dka* in = dka_fopen_path(path.c_str(), "rb", 0);
    ASSERT_NE(in, nullptr);
    char buffer[16] = {};
    struct Case {
        long offset;
        int origin;
        int result;
        const char* then; // the next two bytes read, or null
    };
    // The rows share one stream and depend on their order: the first read ends at 4, so one step
    // on from there reads "fg" at 5. Three back from the end of 8 is 5 again. An unknown origin
    // and a target before the start are refused.
    const Case cases[] = {
        {2, 0, 0, "cd"},
        {1, 1, 0, "fg"},
        {-3, 2, 0, "fg"},
        {0, 2, 0, ""},
        {0, 3, -1, nullptr},
        {-100, 1, -1, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_ui_image_fseek(in, c.offset, c.origin), c.result) << c.offset << " " << c.origin;
        if (c.then == nullptr)
            continue;
        // Clearing first ends the two bytes with a null and makes a read at the end compare equal
        // to "".
        std::memset(buffer, 0, sizeof buffer);
        EXPECT_EQ(_ui_image_fread(buffer, 1, 2, in), std::strlen(c.then)) << c.offset << " " << c.origin;
        EXPECT_STREQ(buffer, c.then) << c.offset << " " << c.origin;
    }
    EXPECT_EQ(_ui_image_fclose(in), 0);
}
