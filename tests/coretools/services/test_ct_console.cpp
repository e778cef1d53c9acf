// Console output through the runtime's printf engine and the small copy,
// fill and host utilities of the core services.
#include "coretools/services/ct_console.h"

#include "platform/plat_locale.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Everything written to stream so far, from its start.
std::string contents(FILE* stream)
{
    // The stream was last written, so it is flushed and set back to its start before the read.
    // Without the rewind the read would begin where the writing ended and find nothing.
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, n);
    return text;
}

TEST(ConsoleOutput, PrintsAndCountsOnTheRuntimesStreams)
{
    // Wide texts print in the locale's multibyte text.
    ASSERT_NE(plat_setlocale(PLAT_LC_CTYPE, "C.UTF-8"), nullptr);
    FILE* out = std::tmpfile();
    FILE* other = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(other, nullptr);
    FILE* saved = btk_get_stdout();
    ASSERT_EQ(btk_set_stdout(out), 1);

    EXPECT_EQ(console_printf("log written to %ws\n", u"/tmp/s\u00e9.txt"), 28);
    // Two for "a|", six for "   42|", four for "b  |" and the newline make 13.
    EXPECT_EQ(console_printf("%s|%5d|%-3s|\n", "a", 42, "b"), 13);
    ct_print_named_message("probe", "no driver");
    EXPECT_EQ(console_fprintf(other, "%ws%d", u"", 7), 1);

    // The earlier stream goes back in place before out is closed, or the runtime would be left
    // with a closed stream as its standard output.
    btk_set_stdout(saved);
    EXPECT_EQ(contents(out), "log written to /tmp/s\u00e9.txt\na|   42|b  |\nprobe:  no driver\n");
    EXPECT_EQ(contents(other), "7");
    std::fclose(out);
    std::fclose(other);
}

TEST(ConsoleUtilities, MemsetFillsEveryPieceAndNothingBeyond)
{
    // 200,000 bytes take three full pieces and a short one.
    std::vector<unsigned char> block(200002, 0x11);
    // The fill starts at index 1 and ends at 200000, so the first and last of the 200002 bytes
    // serve as guards that must keep 0x11.
    ct_memset(block.data() + 1, 200000, 0xAB);
    EXPECT_EQ(block.front(), 0x11);
    EXPECT_EQ(block.back(), 0x11);
    for (size_t i = 1; i <= 200000; i++)
        ASSERT_EQ(block[i], 0xAB) << i;
    // A length of zero writes nothing, not even at the address given.
    ct_memset(block.data(), 0, 0x5A);
    EXPECT_EQ(block.front(), 0x11);
    EXPECT_EQ(ct_bzero(block.data(), 3), 0);
    EXPECT_EQ(block[2], 0);
    EXPECT_EQ(block[3], 0xAB);
}

TEST(ConsoleUtilities, BoundedCopiesAlwaysEndTheBuffer)
{
    // Here n is the room in the buffer, terminator included: "abcdef" with n = 4 gives three
    // characters and the terminator.
    struct Case {
        const char* source;
        size_t n;
        const char* want;
    };
    const Case cases[] = {{"abc", 8, "abc"}, {"abcdef", 4, "abc"}, {"abc", 4, "abc"}, {"", 3, ""}, {"x", 1, ""}};
    for (const Case& c : cases) {
        // The z filling makes a missing terminator visible, as the comparison would run on into
        // the leftover z's.
        char buffer[8] = "zzzzzzz";
        EXPECT_EQ(ct_strncpy0(buffer, c.source, c.n), buffer);
        EXPECT_STREQ(buffer, c.want) << c.source << " " << c.n;
        char16_t wide[8] = u"zzzzzzz";
        std::u16string source(c.source, c.source + std::char_traits<char>::length(c.source));
        ct_wcsncpy0(wide, source.c_str(), c.n);
        EXPECT_EQ(std::u16string(wide), std::u16string(c.want, c.want + std::char_traits<char>::length(c.want)));
    }
    char untouched[2] = "q";
    // With n = 0 there is no room even for a terminator, so the buffer must stay as it was.
    ct_strncpy0(untouched, "abc", 0);
    EXPECT_STREQ(untouched, "q");
}

TEST(ConsoleUtilities, CopyIfFitsTakesAtMostNMinusOneCharacters)
{
    // A want_result of 0 means copied and 1 means too long. A refused text leaves an empty string,
    // not a shortened one, which is what sets this function apart from the bounded copies.
    struct Case {
        const char16_t* source;
        size_t n;
        int want_result;
        const char16_t* want_buffer;
    };
    const Case cases[] = {
        {u"abcd", 5, 0, u"abcd"}, // n-1 characters fit
        {u"abcde", 5, 1, u""},    // n characters do not
        {u"", 1, 0, u""},
        {u"a", 1, 1, u""},
    };
    for (const Case& c : cases) {
        char16_t buffer[8] = u"zzzzzzz";
        EXPECT_EQ(wcstr_copy_if_fits(c.source, c.n, buffer), c.want_result) << c.n;
        EXPECT_EQ(std::u16string(buffer), std::u16string(c.want_buffer)) << c.n;
    }
}

TEST(ConsoleUtilities, ComputerNameAndProcessId)
{
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host), 0);
    char buffer[256];
    ASSERT_NE(ct_get_computer_name(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, host);
    // Room for every character but the terminator is too little.
    const std::string name = host;
    // The size is exactly the length of the name: a host called "node1" gets 5 bytes where 6 are
    // needed, so the call must return 0.
    std::vector<char> small(name.size());
    EXPECT_EQ(ct_get_computer_name(small.data(), small.size()), 0);
    EXPECT_EQ(ct_get_computer_name(buffer, 0), 0);
    EXPECT_EQ(ct_getpid(), static_cast<int>(getpid()));
}

TEST(ConsoleUtilities, PutenvReachesTheRuntimesEnvironment)
{
    // The runtime keeps its own copy of the environment for its readers and
    // for the processes it starts: a change must reach both.
    ASSERT_EQ(ct_putenv("CT_CONSOLE_TEST=on"), 0);
    const char* value = btk_getenv("CT_CONSOLE_TEST");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "on");
    // The shell expands the variable from the environment it inherits, so its output shows what a
    // started process sees. Reading at most 7 bytes into the zeroed array keeps the text
    // terminated.
    FILE* child = popen("printf '%s' \"$CT_CONSOLE_TEST\"", "r");
    ASSERT_NE(child, nullptr);
    char seen[8] = {};
    EXPECT_EQ(std::fread(seen, 1, sizeof seen - 1, child), 2u);
    EXPECT_STREQ(seen, "on");
    EXPECT_EQ(pclose(child), 0);
    ASSERT_EQ(ct_putenv("CT_CONSOLE_TEST="), 0);
    value = btk_getenv("CT_CONSOLE_TEST");
    EXPECT_TRUE(value == nullptr || value[0] == 0) << "an empty assignment clears the value";
}

} // namespace
