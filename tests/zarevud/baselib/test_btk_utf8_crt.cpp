/*
 * Checks the UTF-8 forms of C runtime calls: streams, descriptors, directories, searches, time
 * formatting, character conversion and case-insensitive comparison. Names go in as UTF-8 bytes,
 * and the outcome is compared with the host's own calls or with byte counts worked out by hand.
 * Where a test checks errno, it clears it first, so that the EILSEQ or ERANGE it reads comes from
 * the call under test. The conversion tests pass one mbstate_t through several calls, so the order
 * of those calls matters.
 */
#include "zarevud/baselib/btk_utf8_crt.h"

#include "tests/support/directory_guard.h"
#include "tests/support/scratch_dir.h"
#include "tests/zarevud/baselib/i18n_child.h"
#include "platform/plat_env.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_i18n_module.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Fourteen bytes with characters of one, two, three and four bytes; the last one needs a surrogate
// pair in UTF-16.
const std::string kName = "\xC3\xA9t\xC3\xA9-\xE4\xB8\xAD-\xF0\x9F\x98\x80";
// The byte 0xFF occurs in no UTF-8 text, so the conversion has to refuse it.
const char kBadUtf8[] = "bad-\xFF-name";

// The two failure results of mbrtowc: -2 when the bytes so far only begin a character, -1 when
// they can never become one.
constexpr size_t kIncomplete = static_cast<size_t>(-2);
constexpr size_t kInvalid = static_cast<size_t>(-1);

}  // namespace

TEST(Utf8Crt, StreamsAndDescriptorsByNonAsciiNames)
{
    ScratchDir dir;
    const std::string path = dir / kName;
    FILE* stream = btk_fopen(path.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    // The record kept for the new stream must carry the template's flush operation, which shows
    // that btk_fopen registered the stream.
    EXPECT_EQ(btk_stream_record(stream)->op_fflush, btk_stream_ops_template.op_fflush) << "adopted";
    EXPECT_EQ(std::fputs("text", stream), 1);
    EXPECT_EQ(btk_fclose(stream), 0);
    EXPECT_EQ(read_file(path), "text");

    const int descriptor = btk_open(path.c_str(), PLAT_O_RDONLY);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(btk_close(descriptor), 0);
    PlatStat64i32 status{};
    EXPECT_EQ(btk_stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.size, 4);
    EXPECT_EQ(btk_access(path.c_str(), 4), 0);
    EXPECT_EQ(btk_utf8_rename(path.c_str(), (path + "2").c_str()), 0);
    EXPECT_EQ(btk_utf8_unlink((path + "2").c_str()), 0);
    EXPECT_EQ(access((path + "2").c_str(), F_OK), -1);
}

TEST(Utf8Crt, NamesThatAreNotUtf8FailWithEilseq)
{
    ScratchDir dir;
    const std::string bad = dir / kBadUtf8;
    struct Case {
        const char* what;
        bool failed;
        int error;
    };
    // Copies errno straight after the call, before a later case or a gtest macro can change it.
    const auto run = [](auto call) {
        errno = 0;
        const bool failed = call();
        return std::pair<bool, int>(failed, errno);
    };
    // With the create flag, a name that got past the conversion would leave a file behind, and the
    // rmdir at the end would then fail, since it removes only empty directories.
    const auto open_result = run([&] { return btk_open(bad.c_str(), PLAT_O_CREAT | PLAT_O_WRONLY, 0600) == -1; });
    const auto system_result = run([&] { return btk_utf8_system(kBadUtf8) == -1; });
    const auto fopen_result = run([&] { return btk_fopen(bad.c_str(), "w") == nullptr; });
    const auto mkdir_result = run([&] { return btk_mkdir(bad.c_str()) == -1; });
    const auto rename_result = run([&] { return btk_utf8_rename("/etc/hostname", bad.c_str()) == -1; });
    // The program path is good and only the argument is bad, so a failure shows that the argument
    // list is converted too.
    const char* const argv[] = {"/bin/true", kBadUtf8, nullptr};
    const auto spawn_result = run([&] { return btk_utf8_spawnv(PLAT_P_WAIT, argv[0], argv) == -1; });
    const Case cases[] = {
        {"_open", open_result.first, open_result.second},
        {"system", system_result.first, system_result.second},
        {"fopen", fopen_result.first, fopen_result.second},
        {"_mkdir", mkdir_result.first, mkdir_result.second},
        {"rename", rename_result.first, rename_result.second},
        {"_spawnv", spawn_result.first, spawn_result.second},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.failed) << c.what;
        EXPECT_EQ(c.error, EILSEQ) << c.what;
    }
    EXPECT_EQ(rmdir(dir.path().c_str()), 0) << "nothing was made";
}

TEST(Utf8Crt, CurrentDirectoryInUtf8)
{
    // The working directory belongs to the whole process, so the guard is in place before
    // btk_utf8_chdir changes it.
    DirectoryGuard guard;
    ScratchDir dir;
    const std::string path = dir / kName;
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(btk_utf8_chdir(path.c_str()), 0);
    // The expected text is the host's own answer and not path, because getcwd gives a path with
    // symbolic links resolved. With a null buffer it allocates the result, which the caller frees.
    char* host = getcwd(nullptr, 0);
    const std::string expected = host;
    std::free(host);

    char* fresh = btk_getcwd(nullptr, static_cast<int>(expected.size() + 1));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh, expected);
    std::free(fresh);

    std::string buffer(expected.size() + 1, '#');
    EXPECT_EQ(btk_getcwd(buffer.data(), static_cast<int>(buffer.size())), buffer.data());
    EXPECT_STREQ(buffer.c_str(), expected.c_str());

    struct Case {
        char* buffer;
        int size;
    };
    char small[3] = {'#', '#', '#'};
    // Three sizes that are too small: none at all, three bytes, and exactly the length of the
    // path, which leaves no byte for the terminator. A null buffer asks for an allocation, but the
    // size still limits it.
    for (const Case& c : {Case{nullptr, 0}, Case{small, 3}, Case{nullptr, static_cast<int>(expected.size())}}) {
        errno = 0;
        EXPECT_EQ(btk_getcwd(c.buffer, c.size), nullptr) << c.size;
        EXPECT_EQ(errno, ERANGE) << c.size;
    }
}

TEST(Utf8Crt, SearchesGiveUtf8Names)
{
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir / kName, "abc"));
    PlatFindData64 data{};
    // The pattern holds a four-byte character, so the search text is converted on the way in and
    // the found name on the way out.
    const intptr_t search = btk_utf8_findfirst64((dir / "*\xF0\x9F\x98\x80").c_str(), &data);
    ASSERT_NE(search, -1);
    EXPECT_EQ(data.name, kName);
    EXPECT_EQ(data.size, 3);
    EXPECT_EQ(btk_utf8_findnext64(search, &data), -1);
    EXPECT_EQ(plat_findclose(search), 0);
}

TEST(Utf8Crt, TemporaryNames)
{
    char* first = btk_utf8_tmpnam(nullptr);
    ASSERT_NE(first, nullptr);
    // Copied now, because the storage behind first may not be read after the next call.
    const std::string first_name = first;
    // The second result replaces (and frees) the first.
    char* second = btk_utf8_tmpnam(nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first_name, second);
    char buffer[PLAT_MAX_PATH];
    EXPECT_EQ(btk_utf8_tmpnam(buffer), buffer);

    ScratchDir dir;
    char* name = btk_utf8_tempnam(dir.path().c_str(), "\xC3\xA9");
    ASSERT_NE(name, nullptr);
    // rfind limited to position 0 finds the text only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(std::string(name).rfind(dir / "\xC3\xA9", 0), 0u) << name;
    std::free(name);
    errno = 0;
    EXPECT_EQ(btk_utf8_tempnam(kBadUtf8, nullptr), nullptr);
    EXPECT_EQ(errno, EILSEQ);
}

TEST(Utf8Crt, StrftimeWithAUtf8Format)
{
    struct tm time{};
    // tm_year counts from 1900, so 126 is the year 2026.
    time.tm_year = 126;
    time.tm_mon = 11;
    time.tm_mday = 14;
    char buffer[32];
    // The result counts bytes without the terminator: five for the word, one for the space and
    // four for the year. A buffer of 11 bytes is the least that works, so size 5 below gives 0.
    EXPECT_EQ(btk_strftime(buffer, sizeof buffer, "\xC3\xA9t\xC3\xA9 %Y", &time), 10u);
    EXPECT_STREQ(buffer, "\xC3\xA9t\xC3\xA9 2026");
    EXPECT_EQ(btk_strftime(buffer, 5, "\xC3\xA9t\xC3\xA9 %Y", &time), 0u) << "does not fit";
    EXPECT_EQ(btk_strftime(nullptr, 5, "%Y", &time), 0u);
    errno = 0;
    EXPECT_EQ(btk_strftime(buffer, sizeof buffer, kBadUtf8, &time), 0u);
    EXPECT_EQ(errno, EILSEQ);
}

TEST(Utf8Crt, SingleCharactersAndOrder)
{
    EXPECT_EQ(btk_btowc('A'), u'A');
    // A byte from 0x80 up is never a whole character in UTF-8, so 0xE9 alone has no wide form.
    EXPECT_EQ(btk_btowc(0xE9), BTK_WEOF);
    // The full-width A falls back to the plain one, while U+00E9 has no one-byte form and gives
    // -1.
    EXPECT_EQ(btk_utf8_wctob(0xFF21), 0x41);
    EXPECT_EQ(btk_utf8_wctob(0xE9), -1);
    EXPECT_EQ(btk_utf8_wctob('z'), 'z');
    // Compared as plain units, 0xD83D would come before 0xFF5E; the required order is that of the
    // code points.
    EXPECT_LT(btk_utf8_wcscoll(u"\uFF5E", u"\U0001F600"), 0) << "a surrogate sorts after the BMP";
    EXPECT_GT(btk_utf8_wcscoll(u"\U0001F600", u"\uFF5E"), 0);
    EXPECT_EQ(btk_utf8_wcscoll(u"same", u"same"), 0);
    EXPECT_LT(btk_utf8_wcscoll(u"ab", u"abc"), 0);
    // As signed char, 0xC3 would be negative and sort before 'z'. The result is exactly 1, 0 or
    // -1.
    EXPECT_EQ(btk_utf8_strcoll("\xC3\xA9", "z"), 1) << "unsigned bytes";
    EXPECT_EQ(btk_utf8_strcoll("a", "a"), 0);
    EXPECT_EQ(btk_utf8_strcoll("a", "b"), -1);
}

TEST(Utf8Crt, MultibyteStringsCountedAndCased)
{
    const unsigned char text[] = "a\xC3\xA9\xE2\x82\xAC";  // a, é, €
    // Turns a count of characters into bytes: two characters take 1 + 2 = 3. A count past the end
    // stops at the terminator, giving 6.
    EXPECT_EQ(btk_utf8_mbsnbcnt(text, 2), 3u);
    EXPECT_EQ(btk_utf8_mbsnbcnt(text, 10), 6u);
    // The other direction: four bytes hold a, é and the first byte of €, and a character that is
    // cut off is not counted.
    EXPECT_EQ(btk_utf8_mbsnccnt(text, 4), 2u);
    EXPECT_EQ(btk_utf8_mbsnccnt(text, 2), 1u);
    EXPECT_EQ(btk_utf8_mbsnccnt(text, 100), 3u);
    unsigned char mixed[] = "Ab\xC3\x89z";
    // The return value points at the terminator, five bytes in, and not at the start of the
    // string.
    EXPECT_EQ(btk_mbsupr(mixed), mixed + 5);
    EXPECT_STREQ(reinterpret_cast<char*>(mixed), "AB\xC3\x89Z");
    EXPECT_EQ(btk_mbslwr(mixed), mixed + 5);
    EXPECT_STREQ(reinterpret_cast<char*>(mixed), "ab\xC3\x89z") << "only one-byte characters change";
}

TEST(Utf8Crt, RestartableDecodingByteByByte)
{
    // The state holds the bytes of an unfinished character between calls and is empty again once
    // the character is complete.
    mbstate_t state{};
    char16_t out = 0;
    EXPECT_EQ(btk_mbrtowc(&out, "\xE2", 1, &state), kIncomplete);
    EXPECT_EQ(btk_mbrtowc(&out, "\x82", 1, &state), kIncomplete);
    // The result counts the bytes taken by this call, so the last byte of a three-byte character
    // gives 1 and not 3.
    EXPECT_EQ(btk_mbrtowc(&out, "\xAC", 1, &state), 1u);
    EXPECT_EQ(out, u'\u20AC');
    EXPECT_EQ(btk_mbrtowc(&out, "\xC3\xA9", 2, &state), 2u);
    EXPECT_EQ(out, u'\u00E9');
    // One byte of an empty string is its terminator, which decodes to 0; with a length of 0 there
    // is nothing to read, hence incomplete.
    EXPECT_EQ(btk_mbrtowc(&out, "", 1, &state), 0u);
    EXPECT_EQ(btk_mbrtowc(&out, "x", 0, &state), kIncomplete);

    struct Case {
        const char* bytes;
        size_t failing_byte;  // 1-based
    };
    // In order: an overlong form, seen at its second byte; a valid character that one UTF-16 unit
    // cannot hold; a lead byte that could only start overlong forms; and a lead byte followed by
    // plain ASCII.
    const Case cases[] = {{"\xE0\x80\x80", 2}, {"\xF0\x9F\x98\x80", 2}, {"\xC1\x81", 1}, {"\xC3\x41", 2}};
    for (const Case& c : cases) {
        mbstate_t fresh{};
        // Feeds the bytes before the failing one; with failing_byte 1 the loop does not run.
        for (size_t i = 0; i + 1 < c.failing_byte; i++)
            EXPECT_EQ(btk_mbrtowc(&out, c.bytes + i, 1, &fresh), kIncomplete);
        errno = 0;
        EXPECT_EQ(btk_mbrtowc(&out, c.bytes + c.failing_byte - 1, 1, &fresh), kInvalid);
        EXPECT_EQ(errno, EILSEQ);
    }
    mbstate_t partial{};
    EXPECT_EQ(btk_utf8_mbrlen("\xE4\xB8", 2, &partial), kIncomplete);
    EXPECT_EQ(btk_utf8_mbrlen("\xAD", 1, &partial), 1u);
}

TEST(Utf8Crt, RestartableStringsRoundTripPairs)
{
    const char16_t wide[] = u"a\u00E9\U0001F600";
    const std::string utf8 = "a\xC3\xA9\xF0\x9F\x98\x80";
    mbstate_t state{};
    const char16_t* source = wide;
    // A null destination only counts, here 1 + 2 + 4 = 7 bytes without the terminator, and leaves
    // source where it was for the next call.
    EXPECT_EQ(btk_utf8_wcsrtombs(nullptr, &source, 0, &state), utf8.size());
    char bytes[16];
    EXPECT_EQ(btk_utf8_wcsrtombs(bytes, &source, sizeof bytes, &state), utf8.size());
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(bytes, utf8);
    source = wide;
    // The first two characters use three of the four bytes, and the pair needs four more, so
    // source stops at the pair.
    EXPECT_EQ(btk_utf8_wcsrtombs(bytes, &source, 4, &state), 3u) << "stops before a character that does not fit";
    EXPECT_EQ(source, wide + 2);

    EXPECT_EQ(btk_utf8_wcsrtombs(bytes, &source, 3, &state), 0u) << "a pair is not split";
    EXPECT_EQ(source, wide + 2);
    // Four bytes take the whole pair but not the terminator. source therefore points at the
    // terminator; it becomes null only once that is written too.
    EXPECT_EQ(btk_utf8_wcsrtombs(bytes, &source, 4, &state), 4u);
    EXPECT_EQ(source, wide + 4) << "the terminator did not fit";

    state = mbstate_t{};
    const char* text = utf8.c_str();
    char16_t units[8];
    EXPECT_EQ(btk_utf8_mbsrtowcs(nullptr, &text, 0, &state), 4u);
    EXPECT_EQ(btk_utf8_mbsrtowcs(units, &text, 8, &state), 4u);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(std::u16string(units), wide);
    text = utf8.c_str();
    // Two units are filled and one is left, which is too few for the surrogate pair.
    EXPECT_EQ(btk_utf8_mbsrtowcs(units, &text, 3, &state), 2u) << "a pair is not split";

    state = mbstate_t{};
    char one[4];
    // The high half writes nothing and waits in the state; the low half then yields all four
    // bytes. A low half with nothing waiting is an error.
    EXPECT_EQ(btk_utf8_wcrtomb(one, 0xD83D, &state), 0u);
    EXPECT_EQ(btk_utf8_wcrtomb(one, 0xDE00, &state), 4u);
    EXPECT_EQ(std::string(one, 4), "\xF0\x9F\x98\x80");
    errno = 0;
    EXPECT_EQ(btk_utf8_wcrtomb(one, 0xDE00, &state), kInvalid);
    EXPECT_EQ(errno, EILSEQ);
    state = mbstate_t{};
    const char bad[] = "a\xFF";
    text = bad;
    EXPECT_EQ(btk_utf8_mbsrtowcs(units, &text, 8, &state), kInvalid);
    // After a failure the source pointer marks the byte that could not be decoded.
    EXPECT_EQ(text, bad + 1);
}

TEST(Utf8Crt, EnvironmentCopyInUtf8)
{
    ASSERT_TRUE(plat_env_set("ZV_UTF8_ENV_COPY", "caf\xC3\xA9"));
    // The array ends with a null pointer and goes back through btk_utf8_environ_free.
    char** copy = btk_utf8_environ_make();
    ASSERT_NE(copy, nullptr);
    bool found = false;
    for (char** entry = copy; *entry; entry++)
        found |= std::strcmp(*entry, "ZV_UTF8_ENV_COPY=caf\xC3\xA9") == 0;
    EXPECT_TRUE(found);
    btk_utf8_environ_free(copy);
}

TEST(Utf8Crt, TheTextLayerKeepsTheEnvironmentItStartedWith)
{
    // The variable must exist when the process starts, which a running test cannot arrange for
    // itself. The parent hands the setting to the child run and returns; the checks below are for
    // the child.
    if (!i18n_test::in_child()) {
        i18n_test::expect_child_passes("ZV_UTF8_AT_START=\xE4\xB8\xAD");
        return;
    }
    char** copy = btk_i18n_utf8_environ();
    ASSERT_NE(copy, nullptr);
    bool found = false;
    for (char** entry = copy; *entry; entry++)
        found |= std::strcmp(*entry, "ZV_UTF8_AT_START=\xE4\xB8\xAD") == 0;
    EXPECT_TRUE(found);
}

TEST(Utf8Crt, CaseInsensitiveComparisonsFoldFully)
{
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // \x9F escape.
    EXPECT_EQ(btk_strcasecmp("stra\xC3\x9F" "e", "STRASSE"), 0) << "sharp s folds to ss";
    // The limit counts bytes: the three equal letters take 2 + 1 + 2 = 5, and the sixth byte
    // brings in x against y.
    EXPECT_EQ(btk_strncasecmp("\xC3\xA9t\xC3\xA9x", "\xC3\x89T\xC3\x89y", 5), 0);
    EXPECT_NE(btk_strncasecmp("\xC3\xA9t\xC3\xA9x", "\xC3\x89T\xC3\x89y", 6), 0);
    EXPECT_EQ(btk_wcscasecmp(u"\u00C9T\u00C9", u"\u00E9t\u00E9"), 0);
    EXPECT_LT(btk_wcscasecmp(u"abc", u"ABD"), 0);
    EXPECT_EQ(btk_utf8_wcsnicmp(u"ABCx", u"abcy", 3), 0);
    EXPECT_EQ(btk_utf8_wcsnicmp(u"ab", u"AB", 10), 0) << "the strings end before n";

    // Passing 0 for full_fold gives the equality that needs full folding; with 1 the strings
    // differ under all three rule values.
    struct Case {
        int full_fold;
        int rule;
        bool equal;
    };
    // U+00DF against "SS": equal by full folding only; U+1E9E (capital sharp
    // s) lowers simply to U+00DF.
    const Case cases[] = {{0, 0, true}, {1, 1, false}, {1, -1, false}, {1, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(btk_wcscasecmp_rule(u"\u00DF", u"SS", c.full_fold, c.rule) == 0, c.equal) << c.full_fold << c.rule;
    EXPECT_EQ(btk_wcscasecmp_rule(u"\u1E9E", u"\u00DF", 1, -1), 0);
    // The limit of one unit stops the comparison before a and b, which differ.
    EXPECT_EQ(btk_wcsncasecmp_rule(u"\u00E9a", u"\u00C9b", 1, 1, 1), 0);
}
