/*
 * Checks the native functions behind the call entries: temporary names, number parsing, socket
 * sets, character conversion over 16-bit units and the clocks. The tests call them directly and
 * compare results, output buffers and errno. Temporary names depend on the environment and the
 * working directory, so guards declared at the top of those tests keep the changes from reaching
 * others. The character test first sets a UTF-8 locale, on which its conversions rely.
 */
#include "zarevud/rtlcore/srcwrappers/btk_calls_native.h"

#include "platform/plat_env.h"
#include "tests/support/directory_guard.h"
#include "tests/support/saved_env.h"
#include "tests/support/scratch_dir.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// The shape of a temporary name: head, then 8 characters of the alphabet.
bool has_temp_shape(const std::string& name, const std::string& head)
{
    // The length must match exactly: after a head of 6 characters only a name of 14 passes.
    if (name.size() != head.size() + 8 || name.compare(0, head.size(), head) != 0)
        return false;
    return name.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz_-", head.size()) == std::string::npos;
}

std::string take(char* name)
{
    // Null becomes a text of 6 characters, too short for any expected shape, so a failed call
    // shows as a failed check and not as a crash.
    std::string result = name != nullptr ? name : "<null>";
    std::free(name);
    return result;
}

}  // namespace

TEST(BtkCallsNative, TemporaryNamesChooseTheirDirectoryAndAreCreated)
{
    const SavedEnv saved{"TMP"};
    ScratchDir tmp, other;
    const DirectoryGuard back; // the folder goes with the test
    ASSERT_TRUE(plat_env_set("TMP", tmp.path().c_str()));
    // TMP names a usable directory and wins over the directory argument.
    std::string name = take(btk_tempnam_default(other.path().c_str(), "pre"));
    EXPECT_TRUE(has_temp_shape(name, tmp.path() + "/pre")) << name;
    EXPECT_EQ(access(name.c_str(), F_OK), 0);

    ASSERT_TRUE(plat_env_unset("TMP"));
    // Without TMP the argument is used. Its trailing slash is not doubled, and a null prefix adds
    // nothing.
    name = take(btk_tempnam_default((other.path() + "/").c_str(), nullptr));
    EXPECT_TRUE(has_temp_shape(name, other.path() + "/")) << name;

    ASSERT_EQ(chdir(other.path().c_str()), 0);
    errno = 1234;
    // With no TMP and an unusable argument the name falls back to the current directory, and errno
    // keeps the value set before the call.
    name = take(btk_tempnam_default("/nonexistent-zv", "x"));
    EXPECT_TRUE(has_temp_shape(name, "./x")) << name;
    EXPECT_EQ(errno, 1234);

    char16_t* wide = btk_wtempnam_default(nullptr, u"w\u00e9");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], u'.');
    // The accented letter stays one 16-bit unit and is not spread over its two UTF-8 bytes.
    EXPECT_EQ(std::u16string(wide).substr(1, 3), u"/w\u00e9");
    std::free(wide);

    // A directory nobody may write to fails at once.
    if (geteuid() != 0) {
        // Mode 0500 allows reading and entering but not writing. Root passes over such bits, hence
        // the condition above.
        ASSERT_EQ(chmod(tmp.path().c_str(), 0500), 0);
        ASSERT_TRUE(plat_env_set("TMP", tmp.path().c_str()));
        EXPECT_EQ(btk_tempnam_default(nullptr, "p"), nullptr);
        EXPECT_EQ(errno, EACCES);
        // Entries of a directory can be removed only with write permission, so it is given back
        // before the cleanup.
        ASSERT_EQ(chmod(tmp.path().c_str(), 0700), 0);
    }
}

TEST(BtkCallsNative, TmpnamAndMktemp)
{
    const SavedEnv saved{"TEMP"};
    ScratchDir dir;
    ASSERT_TRUE(plat_env_set("TEMP", dir.path().c_str()));
    char buffer[PLAT_MAX_PATH];
    ASSERT_EQ(btk_tmpnam_default(buffer), buffer);
    EXPECT_TRUE(has_temp_shape(buffer, dir.path() + "/")) << buffer;
    // With a null argument the function supplies the storage, so nothing is freed here.
    char* shared = btk_tmpnam_default(nullptr);
    ASSERT_NE(shared, nullptr);
    EXPECT_STRNE(shared, buffer);
    char16_t wbuffer[PLAT_MAX_PATH];
    EXPECT_EQ(btk_wtmpnam_default(wbuffer), wbuffer);

    std::string name_template = dir / "fileXXXXXX";
    ASSERT_EQ(btk_mktemp_default(name_template.data()), name_template.data());
    // The template yields 6 characters while has_temp_shape wants 8, so two letters of the same
    // alphabet make up the count.
    EXPECT_TRUE(has_temp_shape(name_template + "zz", dir / "file")) << name_template;
    EXPECT_NE(access(name_template.c_str(), F_OK), 0);  // only formed, not created
    // Five X characters are one short of the six required.
    char bad[] = "fileXXXXX";
    EXPECT_EQ(btk_mktemp_default(bad), nullptr);
    EXPECT_EQ(errno, EINVAL);
    char16_t wide_template[] = u"wXXXXXX";
    ASSERT_EQ(btk_wmktemp_default(wide_template), wide_template);
    EXPECT_NE(std::u16string(wide_template), u"wXXXXXX");
}

TEST(BtkCallsNative, AtoiReadsLeadingDigitsOnly)
{
    struct Case {
        const char* text;
        int value;
    };
    // A leading sign or space is no digit and ends the number at once, so "-5" and " 7" give 0
    // where the C library's atoi gives -5 and 7.
    const Case cases[] = {{"42abc", 42}, {"-5", 0}, {" 7", 0}, {"", 0}, {nullptr, 0}, {"007", 7}, {"12 3", 12}};
    for (const Case& c : cases)
        EXPECT_EQ(btk_atoi(c.text), c.value) << (c.text != nullptr ? c.text : "(null)");
}

TEST(BtkCallsNative, SocketSets)
{
    PlatFdSet set{};
    for (PlatSocket s = 1; s <= PLAT_FD_SETSIZE; ++s)
        btk_fd_set_add_default(s, &set);
    EXPECT_EQ(set.count, PLAT_FD_SETSIZE);
    btk_fd_set_add_default(999, &set);  // full: nothing changes
    EXPECT_EQ(set.count, PLAT_FD_SETSIZE);
    btk_fd_set_remove_default(2, &set);
    EXPECT_EQ(set.count, PLAT_FD_SETSIZE - 1);
    // Removal closes the gap and keeps the order: once 2 is gone, index 1 holds 3.
    EXPECT_EQ(set.sockets[0], 1u);
    EXPECT_EQ(set.sockets[1], 3u);
    btk_fd_set_remove_default(2, &set);  // absent: nothing changes
    EXPECT_EQ(set.count, PLAT_FD_SETSIZE - 1);
    btk_fd_set_add_default(1, &set);  // present: not added twice
    EXPECT_EQ(set.count, PLAT_FD_SETSIZE - 1);
    btk_fd_set_add_default(2, &set);
    // A socket added again goes to the end, not to its old place.
    EXPECT_EQ(set.sockets[PLAT_FD_SETSIZE - 1], 2u);
}

TEST(BtkCallsNative, CharacterFunctionsOverSixteenBitUnits)
{
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    char16_t out[2] = {u'#', u'#'};
    // The result counts the two bytes consumed, not the one unit stored; a terminator follows that
    // unit.
    EXPECT_EQ(btk_mbtowc_s_default(out, 2, "\xC3\xA9", 2), 2);
    EXPECT_EQ(out[0], u'\u00e9');
    EXPECT_EQ(out[1], 0);
    // These four bytes encode U+1F600, which would need a surrogate pair.
    EXPECT_EQ(btk_mbtowc(out, "\xF0\x9F\x98\x80", 4), -1);  // beyond 16 bits
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(btk_iswascii_default(0x7F), 1);
    EXPECT_EQ(btk_iswascii_default(0x80), 0);
    EXPECT_EQ(btk_iswrtl_default(0x05D0), 0);
    EXPECT_EQ(btk_towupper(u'\u00e9'), u'\u00c9');
    EXPECT_EQ(btk_wcscasecmp(u"\u00c9t\u00c9", u"\u00e9t\u00e9"), 0);
    EXPECT_LT(btk_wcscasecmp(u"abc", u"abd"), 0);
    EXPECT_EQ(btk_strcasecmp("HeLLo", "hello"), 0);
    EXPECT_EQ(btk_strncasecmp("abcX", "ABCy", 3), 0);
    // The letter a is at offset 0, the two-byte character at 1 and the three-byte one at 3.
    const auto* text = reinterpret_cast<const unsigned char*>("a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(btk_mbclen(text + 1), 2u);
    unsigned char mixed[] = "a\xC3\xA9z";
    EXPECT_EQ(btk_mbsupr(mixed), mixed);
    // Only the ASCII letters change; the accented one keeps its bytes.
    EXPECT_STREQ(reinterpret_cast<char*>(mixed), "A\xC3\xA9Z");
    EXPECT_EQ(btk_mbsstr_default(text, reinterpret_cast<const unsigned char*>("\xE2\x82\xAC")), text + 3);
    // The byte A9 occurs only as the second half of a character. A plain byte search would find
    // it, a search by whole characters must not.
    EXPECT_EQ(btk_mbsstr_default(text, reinterpret_cast<const unsigned char*>("\xA9")), nullptr);
    char bytes[8] = {0};
    EXPECT_EQ(btk_wctomb(bytes, u'\u20ac'), 3);
    EXPECT_STREQ(bytes, "\xE2\x82\xAC");
    // Half of a surrogate pair is not a character by itself.
    EXPECT_EQ(btk_wctomb(bytes, 0xD800), -1);
    char16_t wide[8];
    EXPECT_EQ(btk_mbstowcs(wide, "a\xC3\xA9", 8), 2u);
    EXPECT_EQ(std::u16string(wide), u"a\u00e9");
    EXPECT_EQ(btk_wcstombs(bytes, u"\u00e9!", sizeof bytes), 3u);
    EXPECT_STREQ(bytes, "\xC3\xA9!");
}

TEST(BtkCallsNative, TimeAndFtime)
{
    PlatTimeb64 now{};
    EXPECT_EQ(btk_ftime(&now), 0);
    EXPECT_GT(now.time, 1600000000);
    int64_t seconds = 0;
    EXPECT_EQ(btk_time(&seconds), seconds);
    // The seconds clock may be the host's coarse clock, a tick behind the
    // precise one that ftime reads: near a second's edge it still shows the
    // second before.
    EXPECT_GE(seconds, now.time - 1);
    EXPECT_LE(seconds - now.time, 2);
    EXPECT_EQ(btk_ftime(nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}
