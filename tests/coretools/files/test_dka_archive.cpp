// The installable archive handler of the file layer.
#include "coretools/files/dka_archive.h"

#include <gtest/gtest.h>

namespace {

// Counters at file level, because the handlers are plain functions and carry no context of their
// own.
int s_opened = 0;
int s_closed = 0;

int32_t open_archive(dka*, dka** contents)
{
    // Counts the call and hands back no contents; its 0 must come through dka_archive_open
    // unchanged.
    ++s_opened;
    *contents = nullptr;
    return 0;
}

int32_t close_archive(dka**)
{
    ++s_closed;
    return 0;
}

TEST(DkaArchive, WithoutAHandlerArchivesAreOpaqueAndTheHandlerIsCalledOnceInstalled)
{
    dka* contents = nullptr;
    EXPECT_EQ(dka_has_archive_handler(), 0);
    EXPECT_EQ(dka_archive_open(nullptr, &contents), DKA_ARCHIVE_NO_HANDLER);
    EXPECT_EQ(dka_archive_close(&contents), DKA_ARCHIVE_NO_HANDLER);
    // Half a pair installs nothing.
    dka_set_archive_handler(open_archive, nullptr);
    EXPECT_EQ(dka_has_archive_handler(), 0);
    dka_set_archive_handler(open_archive, close_archive);
    EXPECT_EQ(dka_has_archive_handler(), 1);
    EXPECT_EQ(dka_archive_open(nullptr, &contents), 0);
    EXPECT_EQ(dka_archive_close(&contents), 0);
    // Exactly one each: the calls made before the installation and the refused half pair never
    // reached the handlers.
    EXPECT_EQ(s_opened, 1);
    EXPECT_EQ(s_closed, 1);
    // The handler outlives the test, so it is taken out again for whatever runs next.
    dka_set_archive_handler(nullptr, nullptr);
    EXPECT_EQ(dka_has_archive_handler(), 0);
}

} // namespace
