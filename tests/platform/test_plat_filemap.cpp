/*
 * Maps small scratch files and looks at the views from outside: their bytes, the file name behind
 * an address, their size, and what a read gives once the file has shrunk. Objects are built in the
 * order file, mapping, view and released in reverse. The last test reads through the guard,
 * because touching a page that has lost its file raises a signal that would otherwise end the
 * process.
 */
#include "platform/plat_filemap.h"
#include "platform/plat_guard.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_winfile.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

// Write sharing is asked for because tests rewrite or truncate the file through its path while
// this handle is still open.
PlatHandle open_for_reading(const std::string& path)
{
    return plat_create_file_a(path.c_str(), PLAT_GENERIC_READ, PLAT_FILE_SHARE_READ | PLAT_FILE_SHARE_WRITE, nullptr,
                              PLAT_OPEN_EXISTING, 0, nullptr);
}

struct Touch {
    // Volatile makes the load really happen at this address, since the fault it may raise is what
    // the test is after.
    const volatile char* at;
    char got;
};

// Runs inside plat_guard_run, whose function returns nothing, so the byte read goes back through
// the struct.
void touch(void* data)
{
    Touch* t = static_cast<Touch*>(data);
    t->got = *t->at;
}

} // namespace

TEST(PlatFileMap, ViewsShowTheFileAndNameIt)
{
    ScratchDir scratch;
    const std::string path = scratch / "data.bin";
    ASSERT_TRUE(write_file(path, "hello mapping"));
    PlatHandle file = open_for_reading(path);
    ASSERT_NE(file, PLAT_INVALID_HANDLE_VALUE);
    PlatHandle mapping = plat_create_file_mapping(file, PLAT_PAGE_READONLY | PLAT_SEC_COMMIT, 0);
    ASSERT_NE(mapping, nullptr);
    const char* view = static_cast<const char*>(plat_map_view_of_file(mapping, PLAT_FILE_MAP_READ, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string(view, 13), "hello mapping");
    char16_t name[512];
    // An address inside the view is enough to find the name; the result counts UTF-16 units and is
    // zero on failure.
    const uint32_t length = plat_get_mapped_file_name(view + 5, name, 512);
    ASSERT_GT(length, 0u);
    // Widening byte by byte equals UTF-16 only while the scratch path is plain ASCII.
    EXPECT_EQ(std::u16string(name, length), std::u16string(path.begin(), path.end()));
    // The address of a local variable belongs to no mapped file.
    EXPECT_EQ(plat_get_mapped_file_name(&length, name, 512), 0u);
    EXPECT_EQ(plat_get_mapped_file_name(view, name, 4), 0u); // does not fit
    // The view's size stays what was mapped when the file grows.
    ASSERT_TRUE(write_file(path, "hello mapping, now longer"));
    // "hello mapping" is 13 bytes; the file now has 25, yet the view still reports 13.
    EXPECT_EQ(plat_get_view_size(view), 13u);
    // Unlike the name lookup, the size is known only for the exact start of a view.
    EXPECT_EQ(plat_get_view_size(view + 1), 0u);
    EXPECT_EQ(plat_unmap_view_of_file(view), 1);
    EXPECT_EQ(plat_get_view_size(view), 0u);
    EXPECT_EQ(plat_unmap_view_of_file(view), 0);
    EXPECT_EQ(plat_close_handle(mapping), 1);
    EXPECT_EQ(plat_close_handle(file), 1);
}

TEST(PlatFileMap, RefusedMappings)
{
    ScratchDir scratch;
    ASSERT_TRUE(write_file(scratch / "empty", ""));
    PlatHandle file = open_for_reading(scratch / "empty");
    EXPECT_EQ(plat_create_file_mapping(file, PLAT_PAGE_READONLY, 0), nullptr);
    EXPECT_EQ(plat_create_file_mapping(file, PLAT_PAGE_READONLY, 100), nullptr); // cannot grow a read-only file
    EXPECT_EQ(plat_create_file_mapping(nullptr, PLAT_PAGE_READONLY, 0), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
    plat_close_handle(file);
}

TEST(PlatFileMap, AFileCutUnderItsViewGivesAnInPageError)
{
    ScratchDir scratch;
    const std::string path = scratch / "cut.bin";
    const long page = sysconf(_SC_PAGESIZE);
    // With 4096-byte pages the file has 12288 bytes. Cut to 10, it still backs the first page, so
    // offset 5 reads 'x', while offset 8193 lies in the third page, which has no file behind it
    // any more.
    ASSERT_TRUE(write_file(path, std::string(static_cast<size_t>(page) * 3, 'x')));
    PlatHandle file = open_for_reading(path);
    PlatHandle mapping = plat_create_file_mapping(file, PLAT_PAGE_READONLY, 0);
    char* view = static_cast<char*>(plat_map_view_of_file(mapping, PLAT_FILE_MAP_READ, 0, 0));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(truncate(path.c_str(), 10), 0);
    Touch inside{view + 5, 0};
    EXPECT_EQ(plat_guard_run(touch, &inside, nullptr), 0u);
    EXPECT_EQ(inside.got, 'x');
    Touch beyond{view + page * 2 + 1, 0};
    PlatExceptionInfo info{};
    EXPECT_EQ(plat_guard_run(touch, &beyond, &info), PLAT_EXCEPTION_IN_PAGE_ERROR);
    plat_unmap_view_of_file(view);
    plat_close_handle(mapping);
    plat_close_handle(file);
}
