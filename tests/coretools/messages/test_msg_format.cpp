/*
 * Checks the message formatter by comparing its output and its console complaints with exact
 * strings. Two helpers gather arguments into a list for msg_fmt_args, a third hands them as a
 * va_list to msg_fmt_va, and a nonzero result comes back from them as "<failed>". Further tests
 * cover colour markers, extra text, class letters and conversions that look their argument up in
 * the key table. Run mode and key table belong to the process, so what a test sets there outlasts
 * it unless undone.
 */
#include "coretools/services/ct_diag.h"
#include "coretools/messages/msg_format.h"
#include "coretools/messages/msg_keytable.h"
#include "tests/coretools/files/dka_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The length is the room the formatter is told of, so it must not exceed the 1100 units of the
// buffer.
std::u16string format(const char16_t* text, const MsgArgList& args, int32_t length = 200, int32_t* status = nullptr)
{
    char16_t out[1100];
    const int32_t result = msg_fmt_args(out, length, text, &args);
    if (status != nullptr)
        *status = result;
    return result == 0 ? std::u16string(out) : u"<failed>";
}

// Numbers go in as pointers, strings as they are. The empty MsgArg at the end is not counted; it
// keeps the array from having no elements when there are no arguments.
template <typename... Args>
std::u16string fmt(const char16_t* text, Args... args)
{
    const MsgArg list[] = {msg_arg(args)..., MsgArg{}};
    return format(text, MsgArgList{static_cast<int32_t>(sizeof...(Args)), list});
}

std::u16string format_va(const char16_t* text, int32_t count, ...)
{
    char16_t out[200];
    va_list args;
    va_start(args, count);
    const int32_t result = msg_fmt_va(out, 200, text, count, args);
    va_end(args);
    return result == 0 ? std::u16string(out) : u"<failed>";
}

} // namespace

TEST(MessageFormat, NumberedArgumentsAndConversions)
{
    const double pi = 3.14159;
    const double tiny = 1.2345e-5;
    const double large = 123456.5;
    const double huge = 1e17;
    const int32_t seven = 7;
    EXPECT_EQ(fmt(u"%0(6.2)f", &pi), u"  3.14");
    // With no width given, 1.2345e-5 and 1e17 switch to exponent form while 123456.5 stays fixed.
    EXPECT_EQ(fmt(u"%0f", &tiny), u"1.2345e-05");
    EXPECT_EQ(fmt(u"%0f", &large), u"123456.5000");
    EXPECT_EQ(fmt(u"%0f", &huge), u"1.0000e+17");
    EXPECT_EQ(fmt(u"%0e", &pi), u"3.1416e+00");
    EXPECT_EQ(fmt(u"%0(-4)d|", &seven), u"7   |");
    EXPECT_EQ(fmt(u"%0s and %0s", "x"), u"x and x");
    EXPECT_EQ(fmt(u"%1d %0s", "items", &seven), u"7 items");
    EXPECT_EQ(fmt(u"100%% of %0w", u"wide"), u"100% of wide");
    EXPECT_EQ(fmt(u"no arguments"), u"no arguments");
}

TEST(MessageFormat, BadFormatsFailWithTheirConsoleLines)
{
    const int32_t seven = 7;
    struct Case {
        const char16_t* text;
        const char* said;
    };
    const Case cases[] = {
        {u"50% off", "msg_fmt: Missing digit after % in message: \"% off\"\n"},
        {u"%3s", " msg_fmt : %s : unknown type\n check messages text file "},
        {u"%0d", " msg_fmt : %d : unknown type\n check messages text file "}, // a string where an int is wanted
        {u"%0x", " msg_fmt : %x : unknown type\n check messages text file "},
        {u"%0(99999)d", " msg_fmt : %( : unknown type\n check messages text file "},
        // A long string is a wide one: the narrow argument does not fit it.
        {u"%0(-8l)s", " msg_fmt : %( : unknown type\n check messages text file "},
    };
    for (const Case& c : cases) {
        const std::string said = dka_test_output([&] { EXPECT_EQ(fmt(c.text, "one"), u"<failed>"); });
        EXPECT_EQ(said, c.said);
    }
    // An index beyond the arguments passed fails, in the va_list form too.
    EXPECT_EQ(fmt(u"%1d", &seven), u"<failed>");
    // A va_list does not carry its length: both calls pass two pointers, and the count alone
    // decides whether %1d is in range.
    EXPECT_EQ(format_va(u"%0d+%1d", 2, &seven, &seven), u"7+7");
    EXPECT_EQ(format_va(u"%0d+%1d", 1, &seven, &seven), u"<failed>");
}

TEST(MessageFormat, ArgumentsAreCutToTheRoomLeft)
{
    int32_t status = -1;
    const MsgArg args[] = {msg_arg("abcdefghij")};
    // Room for 8 units means seven characters and the terminator: "12" plus five of the ten
    // letters. Cutting still counts as success.
    EXPECT_EQ(format(u"12%0s", MsgArgList{1, args}, 8, &status), u"12abcde");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(format(u"1234567890", MsgArgList{0, nullptr}, 5, &status), u"1234");
}

TEST(MessageFormat, ColourMarkersAndExtraText)
{
    // The leading %Q marks the text as coloured and is dropped; later markers become character 3
    // and a colour digit, 2 unless the marker names one. The text is changed in place, hence an
    // array.
    char16_t text[] = u"%Qred %Qblue %1Qgreen";
    msg_apply_colour_codes(text);
    EXPECT_EQ(std::u16string(text), u"red \u00032blue \u00031green");
    char16_t plain[] = u"red %Qblue";
    msg_apply_colour_codes(plain);
    EXPECT_EQ(std::u16string(plain), u"red %Qblue");
    // This mode turns the default colour digit from 2 into 3. It is put back before anything else
    // is formatted.
    set_run_mode(1010);
    char16_t bright[] = u"%Qa %Qb";
    msg_apply_colour_codes(bright);
    set_run_mode(0);
    EXPECT_EQ(std::u16string(bright), u"a \u00033b");
    // Formatting keeps a coloured text's markers for that pass.
    EXPECT_EQ(fmt(u"%Qred %0s %2qend", "x"), u"red x \u00032end");

    char16_t done[] = u"Done|||detail";
    EXPECT_EQ(std::u16string(msg_split_extra(done)), u"detail");
    EXPECT_EQ(std::u16string(done), u"Done");
    char16_t none[] = u"Done";
    EXPECT_EQ(msg_split_extra(none), nullptr);
}

TEST(MessageFormat, ClassificationRows)
{
    char16_t prefix[8];
    EXPECT_EQ(msg_class_index('E'), 4);
    EXPECT_EQ(msg_class_index('Q'), 8);
    EXPECT_EQ(msg_class_index('x'), -1);
    EXPECT_EQ(msg_class_prefix('W', prefix), 2);
    EXPECT_EQ(std::u16string(prefix), u"W:");
    msg_class_prefix(-1, prefix);
    EXPECT_EQ(std::u16string(prefix), u"U:");
    EXPECT_STREQ(msg_class_name('C'), "Critical");
}

TEST(MessageFormat, KeyConversionsLookTheKeyUp)
{
    msg_table_resize(13);
    const int32_t slot = msg_getplace(u"Yes", u"t", 1);
    msg_key_table()[slot] = msg_table_entry{u"Yes", u"Oui"};
    // The capital conversions use the argument as a key, ignoring case, and print the entry's
    // text; a key with no entry prints as itself.
    EXPECT_EQ(fmt(u"[%0W]", u"yes"), u"[Oui]");
    EXPECT_EQ(fmt(u"[%0W]", u"unknown"), u"[unknown]");
    EXPECT_EQ(fmt(u"[%0S]", "YES"), u"[Oui]");
    EXPECT_EQ(fmt(u"[%0S]", "other"), u"[other]");
    const std::u16string long_text(1500, u'w');
    EXPECT_EQ(fmt(u"%0w", long_text.c_str()).size(), 199u); // the output room
}
