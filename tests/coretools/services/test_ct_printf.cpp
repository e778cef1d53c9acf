// Core formatted printing: the ring, both engines, the legacy conversion
// table, the precision cut and the scanning front ends.
#include "coretools/services/ct_printf.h"

#include "tests/zarevud/baselib/i18n_child.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/btk_rtl.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

using i18n_test::in_child;

namespace {

// UTF-8 forms of the legacy engine's conversion and length hooks.
char* to_utf8(char* out, const char16_t* in)
{
    // The count of bytes comes back from the conversion, and the terminator is written there by
    // hand. No size travels with out, so whoever calls this hook has to supply the 4096 bytes
    // named here.
    size_t count = 0;
    if (btk_wide_to_utf8_buf(out, 4096, &count, in, static_cast<size_t>(-1)) != 0)
        out[count] = '\0';
    return out;
}

int utf8_length(unsigned char first)
{
    return first < 0x80 ? 1 : ((first & 0xE0) == 0xE0 ? 3 : 2);
}

// The legacy engine with UTF-8 hooks, called directly so that its rules are
// tested in every process.
const ct_printf_hooks* legacy_hooks()
{
    // Static, so the returned pointer stays valid after the call; the lambda captures nothing and
    // so converts to a plain function pointer.
    static const ct_printf_hooks hooks = {
        .wide_to_narrow = to_utf8,
        .precision_cut = printf_precision_cut,
        .convert_path = [](char* text) {
            // Works in place and keeps the length, since each separator is one byte and becomes
            // one byte.
            for (; *text != '\0'; ++text)
                if (*text == '/' || *text == '|')
                    *text = '/';
        },
        .char_length = utf8_length,
    };
    return &hooks;
}

std::string legacy(const char* format, ...)
{
    // The null output asks for a ring buffer and -1 for no bound. The text is returned as a
    // std::string because a later call may reuse the same ring slot.
    va_list args;
    va_start(args, format);
    const char* text = ct_vsprintf_legacy(nullptr, -1, format, legacy_hooks(), args);
    va_end(args);
    // A null must be replaced before the return, as a std::string may not be built from one.
    return text != nullptr ? text : "<null>";
}

// The same call by way of ct_vsprintf, which takes no hooks: the mode of the process decides which
// engine runs. Tests that depend on the mode check btk_unicode_enabled first.
std::string through_front_end(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* text = ct_vsprintf(nullptr, format, args);
    va_end(args);
    return text;
}

} // namespace

TEST(CtPrintf, TheRingHoldsNineResults)
{
    // Kept as a raw pointer on purpose, so that the reuse of its buffer can be seen below.
    char* first = ct_sprintf(nullptr, "call %d", 1);
    std::string kept[9];
    char* results[10];
    results[0] = first;
    kept[0] = first;
    for (int i = 1; i < 10; ++i) {
        results[i] = ct_sprintf(nullptr, "call %d", i + 1);
        // The tenth result gets no copy: it lands in the buffer of the first, so kept[0] still
        // says "call 1" while first reads "call 10".
        if (i < 9)
            kept[i] = results[i];
    }
    EXPECT_EQ(results[9], first);
    EXPECT_STREQ(first, "call 10");
    for (int i = 1; i < 9; ++i)
        EXPECT_EQ(kept[i], results[i]) << i; // the others are untouched

    // With a buffer from the caller the result is that same pointer, not a ring slot.
    char out[32];
    EXPECT_EQ(ct_sprintf(out, "%s-%d", "x", 7), out);
    EXPECT_STREQ(out, "x-7");
}

// The process's exit ends the main thread's thread-local objects, the
// rings among them, before the exit handlers run; a handler that formats
// text (a static object's end that reports) gets a ring of its own.
TEST(CtPrintf, AnExitHandlerFormatsAfterTheThreadsRingsEnded)
{
    // The exit code tells the outcomes apart. std::exit(1) starts the shutdown, and the handler
    // replaces that 1 by 0 for the right text or 3 for a wrong one, so a 1 would mean that the
    // handler never came to its end.
    EXPECT_EXIT(
        {
            char first[32];
            (void)ct_sprintf(first, "%d", 1); // the thread's rings are made
            std::atexit([] {
                char text[32];
                (void)ct_sprintf(text, "%s-%d", "late", 2);
                // _Exit ends the process at once from inside the handler, with no further handlers
                // run.
                std::_Exit(std::strcmp(text, "late-2") == 0 ? 0 : 3);
            });
            std::exit(1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(CtPrintf, BoundedCopiesKeepRoomForTheTerminator)
{
    // Filled with z, so that a missing terminator would let old characters show up in the result.
    char out[8] = "zzzzzzz";
    auto bounded = [&](int length, const char* format, ...) {
        va_list args;
        va_start(args, format);
        ct_vsprintf_utf8(out, length, format, args);
        va_end(args);
        return std::string(out);
    };
    // The length counts the terminator: 4 leaves three characters and 1 leaves none. With -1 there
    // is no bound, and the seven digits plus terminator fill the 8 bytes of out exactly.
    EXPECT_EQ(bounded(4, "%s", "abcdef"), "abc");
    EXPECT_EQ(bounded(1, "%s", "abcdef"), "");
    EXPECT_EQ(bounded(-1, "%d", 1234567), "1234567");
}

TEST(CtPrintfLegacy, ConversionsOfTheTable)
{
    const char16_t japanese[] = u"\u65e5\u672c\u8a9e"; // three 3-byte characters in UTF-8
    struct Case {
        std::string got;
        const char* want;
    };
    // All the legacy calls run while this array is built, far more than the ring holds, so the
    // entries must be copies. A precision on %ws counts UTF-8 bytes: 3 and 4 both keep one
    // three-byte character, since two need 6. %hd reduces 65537 to 1. 1e-40 prints as zero here,
    // unlike in Utf8ModeUsesTheRuntimeEngine.
    const Case cases[] = {
        {legacy("%e", 1e-40), "0.000000e+00"},
        {legacy("%12.3e", 12345.0), "   1.235e+04"},            // an exact half rounds away from zero
        {legacy("%.2f|%.1f|%.0e", 0.125, -0.25, 2.5), "0.13|-0.3|3e+00"},
        {legacy("%.2f|%-12.3e|", 0.135, 12345.0), "0.14|1.235e+04   |"}, // 0.135 lies above the half
        {legacy("%g|%f", 1e-31, 2.5), "0|2.500000"},
        {legacy("%ld", LONG_MAX), "9223372036854775807"},
        {legacy("%lld %llx", 1LL << 40, 255LL), "1099511627776 ff"},
        {legacy("%I64d", -5LL), "-5"},
        {legacy("%*d|%-*d|", 5, 42, 4, 7), "   42|7   |"},
        {legacy("%.3ws", japanese), "\u65e5"},
        {legacy("%.4ws|%ws", japanese, u"ab"), "\u65e5|ab"},
        {legacy("%.*ws", -1, japanese), "\u65e5\u672c\u8a9e"}, // a negative precision keeps it whole
        {legacy("%S", u"wide"), "wide"},
        {legacy("%pf %pd", "a/b|c", "d|e"), "a/b/c d/e"},
        {legacy("%5s|%-3s|", "ab", "c"), "   ab|c  |"},
        {legacy("%c%c %x %X %o %u", 'o', 'k', 255, 255, 8, 3u), "ok ff FF 10 3"},
        {legacy("%hd %i", 65537, -3), "1 -3"},
        {legacy("100%% %s", "sure"), "100% sure"},
        {legacy("\u00e4\u65e5 %d", 1), "\u00e4\u65e5 1"}, // multibyte text is copied whole
        {legacy("%s", static_cast<const char*>(nullptr)), "(null)"},
        {legacy("%ws", static_cast<const char16_t*>(nullptr)), "(null)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
    // The look of a printed pointer depends on the runtime, so the two entry points are compared
    // with each other and not with fixed text.
    EXPECT_EQ(legacy("%p", reinterpret_cast<void*>(0x1234)), through_front_end("%p", reinterpret_cast<void*>(0x1234)));

    // A string longer than the first conversion buffer.
    const std::string long_text(5000, 'q');
    // The angle brackets show that neither end of the text was lost.
    EXPECT_EQ(legacy("<%s>", long_text.c_str()), "<" + long_text + ">");
}

TEST(CtPrintfLegacy, SpecsSplitIntoKindAndReplacement)
{
    struct Case {
        const char* format;
        int kind;
        const char* directive;
        int stars;
        const char* rest;
    };
    // The directive is what is left for the runtime's printf once the extensions are rewritten:
    // %ws, %S and %pd all become %s, and %lld becomes %I64d. Stars stay in place and are counted,
    // as each one takes an int argument ahead of the value. The trailing letters check that
    // parsing stops in time: the a after %S or %s belongs to the text.
    const Case cases[] = {
        {"%lld!", CT_PRINTF_INT64, "%I64d", 0, "!"},
        {"%-*.*ws", CT_PRINTF_WIDE_STRING, "%-*.*s", 2, ""},
        {"%05.2lfx", CT_PRINTF_DOUBLE, "%05.2lf", 0, "x"},
        {"%LD", CT_PRINTF_LONG, "%LD", 0, ""},
        {"%pdz", CT_PRINTF_DIRECTORY, "%s", 0, "z"},
        {"%Sa", CT_PRINTF_WIDE_STRING, "%s", 0, "a"},
        {"%sa", CT_PRINTF_STRING, "%s", 0, "a"},
        {"%X", CT_PRINTF_INT, "%X", 0, ""},
        {"%p", CT_PRINTF_POINTER, "%p", 0, ""},
    };
    for (const Case& c : cases) {
        // The parser moves this cursor past the specification, so what it points to afterwards is
        // the text still to be formatted.
        const char* cursor = c.format;
        int kind = 0;
        char directive[CT_PRINTF_DIRECTIVE_SIZE];
        EXPECT_EQ(parse_conver_spec(&cursor, &kind, directive), c.stars) << c.format;
        EXPECT_EQ(kind, c.kind) << c.format;
        EXPECT_STREQ(directive, c.directive) << c.format;
        EXPECT_STREQ(cursor, c.rest) << c.format;
    }
}

TEST(CtPrintfLegacy, PrecisionCutKeepsWholeCharacters)
{
    struct Case {
        const char* directive;
        const char* text;
        int result;
        const char* kept;
    };
    const Case cases[] = {
        {"%.0s", "abc", 1, "a"},
        {"%.0s", "\u65e5x", 3, "\u65e5"},          // the first character whole
        {"%.2s", "\u65e5x", 3, "\u65e5"},
        {"%.4s", "ab\u65e5", 2, "ab"},
        {"%.5s", "ab\u65e5", 5, "ab\u65e5"},
        {"%s", "abc", 0, "abc"},                  // no precision
        {"%.-1s", "abc", -1, "abc"},              // negative: whole
        {"%%%.1s", "\u00e4b", 2, "\u00e4"},       // a run of '%' passes to its last member
        {"%10.3s", "abcdef", 3, "abc"},
    };
    for (const Case& c : cases) {
        // The cut is made in place, so it needs a writable copy of the literal.
        char text[32];
        std::strcpy(text, c.text);
        EXPECT_EQ(printf_precision_cut(c.directive, text), c.result) << c.directive << " " << c.text;
        EXPECT_STREQ(text, c.kept) << c.directive << " " << c.text;
    }
}

// The fatal report goes to standard output, so the check runs in a child
// whose whole output the parent reads.
void expect_child_ends_with_fatal_report(const std::string& env)
{
    // The child is given the name of the test now running, so it enters the same body and takes
    // the branch past in_child().
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const i18n_test::ChildRun run =
        i18n_test::run_child(env, std::string(info->test_suite_name()) + "." + info->name());
    // Three things together show a fatal end: a failing status, the report in the output, and no
    // sign of the line that follows the bad call.
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Invalid printf specifier!"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("formatting went on"), std::string::npos) << run.output;
}

TEST(CtPrintfLegacy, AnInvalidSpecifierEndsTheProcess)
{
    if (!in_child()) {
        expect_child_ends_with_fatal_report("");
        return;
    }
    // A valid %d comes first, so the bad specifier is met in the middle of formatting.
    legacy("%d %y", 1, 2);
    // Reached only if the call returns; the parent checks that this text is absent.
    std::puts("formatting went on");
}

// The same rules through the front end in a process whose narrow text is not
// UTF-8.
TEST(CtPrintfLegacy, TheFrontEndUsesTheLegacyEngineOutsideUtf8Mode)
{
    if (!in_child()) {
        i18n_test::expect_child_passes("BTK_UNICODE_DISABLED=1 LANG=C");
        return;
    }
    // Without this check a child that came up in UTF-8 mode would be testing the other engine.
    ASSERT_EQ(btk_unicode_enabled(), 0);
    EXPECT_EQ(through_front_end("%e", 1e-40), "0.000000e+00");
    EXPECT_EQ(through_front_end("%12.3e", 12345.0), "   1.235e+04");
    EXPECT_EQ(through_front_end("%ld", LONG_MAX), "9223372036854775807");
    // Here the front end supplies its own conversion, cut and path hooks, not those of
    // legacy_hooks.
    EXPECT_EQ(through_front_end("%.3ws|%pf", u"abcd", "a/b|c"), "abc|a/b/c");
}

TEST(CtPrintfLegacy, AnInvalidSpecifierEndsALegacyModeProcess)
{
    if (!in_child()) {
        expect_child_ends_with_fatal_report("BTK_UNICODE_DISABLED=1 LANG=C");
        return;
    }
    // Makes sure that the fatal report comes from the legacy engine as the front end selects it.
    ASSERT_EQ(btk_unicode_enabled(), 0);
    through_front_end("%y", 1);
    std::puts("formatting went on");
}

TEST(CtPrintf, Utf8ModeUsesTheRuntimeEngine)
{
    // The mode depends on the environment the tests are started in, so a process without it skips
    // and does not fail.
    if (btk_unicode_enabled() == 0)
        GTEST_SKIP() << "UTF-8 mode is off in this process";
    // The runtime engine keeps 1e-40, which the legacy engine prints as zero; %ws and %pf work in
    // both.
    EXPECT_EQ(through_front_end("%e|%ld|%ws", 1e-40, LONG_MAX, u"wide"), "1.000000e-40|9223372036854775807|wide");
    EXPECT_EQ(through_front_end("%pf", "a/b|c"), "a/b/c");
}

TEST(CtPrintf, ConsoleWideAndScanningFrontEnds)
{
    testing::internal::CaptureStdout();
    // The result counts the characters written, the newline included: n, =, 5 and \n make 4.
    EXPECT_EQ(ct_printf("%s=%d\n", "n", 5), 4);
    EXPECT_EQ(ct_printf("%s", ""), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "n=5\n");

    char16_t wide[64];
    EXPECT_EQ(ct_swprintf(wide, "\u00e9 %s %ws %d", "na", u"wi", 3), 9);
    EXPECT_EQ(std::u16string(wide), u"\u00e9 na wi 3");
    const std::string long_format(600, 'f'); // past the stack buffer for the format
    std::u16string big(700, u'\0');
    // The target has 700 units, enough for the 600 characters and a terminator.
    EXPECT_EQ(ct_swprintf(big.data(), long_format.c_str()), 600);

    int number = 0;
    char word[16] = {};
    // The width 15 leaves one byte of word for the terminator.
    EXPECT_EQ(ct_sscanf("42 apples", "%d %15s", &number, word), 2);
    EXPECT_EQ(number, 42);
    EXPECT_STREQ(word, "apples");
    // Wide input still fills a char buffer, in UTF-8: the three characters become 5 bytes.
    EXPECT_EQ(ct_swscanf(u"7 \u00e9t\u00e9", "%d %15s", &number, word), 2);
    EXPECT_EQ(number, 7);
    EXPECT_STREQ(word, "\u00e9t\u00e9");
}
