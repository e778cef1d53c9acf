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

// ---- The file's DRM record ------------------------------------------------------------------

#include <cstring>

#include "coretools/services/ct_dbmsop.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_toc.h"
#include "tests/coretools/ugc/ugc_test_container.h"
#include "tests/coretools/ugc/ugc_test_support.h"

namespace {

std::string s_key_cookie;
int32_t s_freed = 0;

int32_t make_key(const unsigned char* cookie, int32_t length, void** key)
{
    s_key_cookie.assign(reinterpret_cast<const char*>(cookie), static_cast<size_t>(length));
    *key = &s_key_cookie;
    return s_key_cookie == "refuse" ? 1 : 0;
}

int32_t decipher(void*, const unsigned char*, int32_t, unsigned char**, int32_t*)
{
    return 1;
}

void free_data(void* key, const unsigned char* cookie)
{
    if (key == &s_key_cookie && cookie && s_key_cookie == reinterpret_cast<const char*>(cookie))
        s_freed++;
}

// A flat file whose table lists "AppendTOC" with the cookie as its bytes.
struct CookieFile {
    ugc_test::Container c;
    explicit CookieFile(const std::string& cookie) : c(ugc_test::empty_container())
    {
        EXPECT_EQ(ugc_write_binary_tag_low(c.file, u"AppendTOC", cookie.data(), static_cast<int32_t>(cookie.size()),
                                           0, 0, nullptr),
                  0);
        c.open(1885, UGC_FORM_READ);
    }
};

TEST(UgcDrmRecord, AnAppendTocWithoutItsFunctionsMakesTheTableUnreadable)
{
    CookieFile f("cookie");
    DbmsOp_Info context{};
    (void)dbmsop_info_init(&context, DBMSOP_ACTION_RETRIEVE, -1, u"x", nullptr, 1);
    f.c.file->context = &context;
    int32_t result = 0;
    std::string notes = ugc_test_notes([&] { result = read_toc_from_file_low(f.c.file); });
    EXPECT_EQ(result, UGC_NO_KEY);
    EXPECT_NE(notes.find("no function"), std::string::npos) << notes;
    EXPECT_EQ(f.c.file->error, UGC_NO_KEY);
    EXPECT_EQ(dbmsop_retr_get_status(&context), UGC_NO_KEY);
    EXPECT_EQ(f.c.file->drm, nullptr);
    f.c.file->context = nullptr;
    (void)dbmsop_info_clear(&context);
}

TEST(UgcDrmRecord, TheCookieMakesTheKeyAndTheCloseReleasesIt)
{
    ugc_drm_functions functions{};
    functions.decipher = decipher;
    functions.make_key = make_key;
    functions.free_data = free_data;
    const ugc_drm_functions* previous = ugc_drm_install(&functions);
    {
        CookieFile f("cookie bytes");
        ASSERT_EQ(read_toc_from_file_low(f.c.file), 0);
        ASSERT_NE(f.c.file->drm, nullptr);
        EXPECT_EQ(s_key_cookie, "cookie bytes");
        EXPECT_EQ(f.c.file->drm->key, &s_key_cookie);
        EXPECT_EQ(f.c.file->drm->cookie_length, 12);
        s_freed = 0;
        EXPECT_EQ(ugcd_close_file(f.c.file), 1);
        EXPECT_EQ(s_freed, 1);
        EXPECT_EQ(f.c.file->drm, nullptr);
        EXPECT_EQ(ugcd_close_file(f.c.file), 0);
    }
    {
        CookieFile f("refuse");
        std::string notes = ugc_test_notes([&] { EXPECT_EQ(read_toc_from_file_low(f.c.file), UGC_NO_KEY); });
        EXPECT_NE(notes.find("couldn't decrypt"), std::string::npos) << notes;
    }
    functions.free_data = nullptr;
    {
        CookieFile f("cookie");
        ASSERT_EQ(read_toc_from_file_low(f.c.file), 0);
        std::string notes = ugc_test_notes([&] { EXPECT_EQ(ugcd_close_file(f.c.file), 1); });
        EXPECT_NE(notes.find("no free func"), std::string::npos) << notes;
    }
    (void)ugc_drm_install(previous);
}

TEST(UgcDrmRecord, TheLevelIdTextOfTheLastTable)
{
    ugc_test::Container c(ugc_test::empty_container());
    ASSERT_EQ(read_toc_from_file_low(c.file), 0);
    EXPECT_EQ(ugc_set_toc_levid_str(c.file, 5), 1);
    const ugc_toc_table& last = c.file->toc->tables[c.file->toc->table_count - 1];
    EXPECT_EQ(std::string(last.prefix, static_cast<size_t>(last.prefix_length)), "2 5 ");
    std::string notes = ugc_test_notes([&] { EXPECT_EQ(ugc_set_toc_levid_str(c.file, 0), 0); });
    EXPECT_NE(notes.find("bad input"), std::string::npos) << notes;
}

} // namespace
