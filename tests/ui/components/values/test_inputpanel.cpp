// The InputPanel's typed values (text forms, parsing with expressions,
// ranges, fractions, the mixed state, the format check) and its component
// steps (the private TextArea, operations reaching it, the class answers,
// the resource check) on panels made from resource texts at display kind 0.
#include <string>

#include "tests/ui/components/values/input_kinds_fixture.h"
#include "ui/components/values/internal/inputpanel_internal.h"
#include "ui/kernel/krn_focus.h"

namespace {

namespace ip = inputpanel;

// Each test makes a panel from resource text, drives it by typed text, a modify or an operation,
// and then compares the typed value, the text in Value and the reports. Typed text takes the
// longest path: it goes to the private field as an input event, the queued actions are run, and
// only then is Integer read from the panel. The modify helpers overwrite printed, so a report has
// to be checked before the next of them is called. Tests that call the kernel directly capture
// stderr themselves when they need the report.
struct InputPanelTest : InputKindsTest {
    // The panel "p" of a layout from its resources.
    db_handle panel(const std::string& resources, const char* device = "D")
    {
        return make("InputPanel", "p", resources, device);
    }
    static std::u16string text(db_handle made)
    {
        // A missing Value reads as empty text, so a comparison with u"" cannot tell the two apart.
        const char16_t* value = comp::wide_text_or_null(made, ip::ATTR_VALUE);
        return value != nullptr ? value : u"";
    }
    // A double goes by address, where modify_int packs its integer with db_int_data; the pointer
    // is good only until this call returns.
    int modify_double(db_handle made, int32_t attribute, double value) { return modify(made, attribute, &value); }
    // Text typed into the field as a user would, then the typed value read.
    int32_t typed_integer(db_handle made, const char16_t* typed)
    {
        // The input goes to the field and not to the panel. Selecting from 0 to -1 first lets the
        // new text replace what an earlier call left, so one panel can serve several cases in a
        // row.
        const db_handle field = ip::field_of(made);
        textarea_set_selection(field, 0, -1);
        (void)ta::textarea_event(field, UI_ACTION_INPUT, 0, 0, typed);
        (void)scrollbar_fixture::fired();
        // No test here expects -99, so an inquiry that fails without writing also shows up as a
        // wrong value in the caller.
        int32_t value = -99;
        EXPECT_EQ(_ui_krn_class_inquire(made, comp::ATTR_INTEGER, &value, nullptr), 0);
        return value;
    }
};

TEST_F(InputPanelTest, IntegerTextIsAnExpressionRoundedHalfAwayFromZero)
{
    const db_handle made = panel("(p.InputType 2)");
    struct Case {
        const char16_t* typed;
        int32_t want;
    };
    // The two halves tell the rounding rules apart: half to even would turn 2.5 into 2, and half
    // up would turn -2.5 into -2. The order matters as well, since 41 has to be last for the check
    // after the loop.
    const Case cases[] = {{u"2*(3+4)", 14}, {u"2.5", 3}, {u"-2.5", -3}, {u"41", 41}};
    // The failure message takes the first two characters of the typed text, so a new case needs at
    // least two.
    for (const Case& c : cases)
        EXPECT_EQ(typed_integer(made, c.typed), c.want) << std::string(c.typed, c.typed + 2);
    // No number: the value stays.
    EXPECT_EQ(typed_integer(made, u"abc"), 41);
}

TEST_F(InputPanelTest, TypedTextIsClampedToTheRangeInEitherOrder)
{
    // The minimum is above the maximum here, and the range still works as -10 to 10: 50 comes down
    // to 10 and -50 comes up to -10.
    const db_handle made = panel("(p.InputType 2) (p.MinInteger 10) (p.MaxInteger -10)");
    EXPECT_EQ(typed_integer(made, u"50"), 10);
    EXPECT_EQ(typed_integer(made, u"-50"), -10);
}

TEST_F(InputPanelTest, NumbersAreShownByDigitsSignAndFormat)
{
    struct Case {
        const char* resources;
        const char16_t* want;
    };
    // Digits counts digits only, without the sign: 7 with three digits is 007, and ShowSign puts
    // the plus in front. For a double, Digits is the number of decimals, so 2 gives 2.50.
    const Case cases[] = {
        {"(p.InputType 2) (p.Integer 7) (p.Digits 3) (p.ShowSign 1)", u"+007"},
        {"(p.InputType 2) (p.Integer -7) (p.Digits 3) (p.ShowSign 1)", u"-007"},
        // Digits -1 with "%.*lf": the ".*" goes, "%lf" prints.
        {"(p.InputType 3) (p.Double 2.5) (p.Digits -1)", u"2.500000"},
        {"(p.InputType 3) (p.Double 2.5) (p.Digits 2)", u"2.50"},
    };
    // The panel is called p in every case and is looked up by device, so each case gets a device
    // of its own.
    const char* devices[] = {"D0", "D1", "D2", "D3"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle made = panel(cases[i].resources, devices[i]);
        EXPECT_EQ(text(made), cases[i].want) << cases[i].resources;
    }
}

TEST_F(InputPanelTest, FractionsShowTheirWholeAndTheirFraction)
{
    struct Case {
        int32_t parts[3];
        const char16_t* want;
    };
    // The parts are whole, numerator and denominator. A whole of 0 is left out (3/4), a numerator
    // of 0 drops the fraction (5), and the sign stands on the whole (-1 1/2).
    const Case cases[] = {{{0, 3, 4}, u"3/4"}, {{-1, 1, 2}, u"-1 1/2"}, {{5, 0, 1}, u"5"}};
    const db_handle made = panel("(p.InputType 4)");
    for (const Case& c : cases) {
        // The operation takes one slot with the address of the three parts, so the array must
        // outlive the call.
        const ui_attr_slot arguments[] = {reinterpret_cast<intptr_t>(c.parts)};
        ASSERT_EQ(_ui_krn_do_operation(made, 2051, arguments), 0);
        EXPECT_EQ(text(made), c.want) << c.parts[0] << " " << c.parts[1] << "/" << c.parts[2];
    }
}

TEST_F(InputPanelTest, ChangingTheValueFormatsItAndTheFieldShowsIt)
{
    const db_handle made = panel("(p.InputType 2) (p.Digits 3)");
    ASSERT_EQ(modify_int(made, comp::ATTR_INTEGER, 42), 0) << printed;
    // Three digits pad 42 to 042, which shows that the modify went through the same formatting as
    // a value from a resource.
    EXPECT_EQ(text(made), u"042");
    // The field shares Value: its lines hold the text.
    EXPECT_EQ(line(ip::field_of(made), 0), u"042");
}

TEST_F(InputPanelTest, RangeEndsMayNotMeet)
{
    const db_handle made = panel("(p.InputType 2) (p.MinInteger 0) (p.MaxInteger 10)");
    // The new maximum equals the minimum of 0. The refusal must also leave the old end in place,
    // and the later check of the minimum against 10 relies on that.
    EXPECT_EQ(modify_int(made, comp::ATTR_MAX_INTEGER, 0), -1);
    EXPECT_NE(printed.find("Cannot set the maximum value to be the same as the minimum value"), std::string::npos)
        << printed;
    EXPECT_EQ(attr(made, comp::ATTR_MAX_INTEGER), 10);
    EXPECT_EQ(modify_int(made, comp::ATTR_MIN_INTEGER, 10), -1);
    EXPECT_NE(printed.find("Cannot set the minimum value to be the same as the maximum value"), std::string::npos)
        << printed;
    // Outside the range, and an attribute of another type.
    EXPECT_EQ(modify_int(made, comp::ATTR_INTEGER, 11), -1);
    EXPECT_NE(printed.find("Invalid integer value 11"), std::string::npos) << printed;
    // InputType 2 keeps an integer, so Double is refused whatever number is given.
    EXPECT_EQ(modify_double(made, comp::ATTR_DOUBLE, 1.0), -1);
    EXPECT_NE(printed.find("cannot be modified for the current input type"), std::string::npos) << printed;
}

TEST_F(InputPanelTest, ANewRangeClampsTheValue)
{
    const db_handle made = panel("(p.InputType 2) (p.Integer 50)");
    // The value of 50 doesn't block the smaller range: it is pulled down to 20 and the text is
    // formatted again.
    ASSERT_EQ(modify_int(made, comp::ATTR_MAX_INTEGER, 20), 0) << printed;
    EXPECT_EQ(attr(made, comp::ATTR_INTEGER), 20);
    EXPECT_EQ(text(made), u"20");
}

TEST_F(InputPanelTest, AFractionTextThatIsNoFractionGivesZero)
{
    const db_handle made = panel("(p.InputType 4)");
    testing::internal::CaptureStderr();
    // The modify itself succeeds with text that is no fraction; the failure shows in the report
    // and in the zero that is read back.
    ASSERT_EQ(_ui_krn_class_modify(made, ip::ATTR_VALUE, u"x/y", 1), 0);
    // The -9s make sure that the zeros below were written by the operation and were not there
    // before.
    int32_t parts[3] = {-9, -9, -9};
    const ui_attr_slot arguments[] = {reinterpret_cast<intptr_t>(parts)};
    EXPECT_EQ(_ui_krn_do_operation(made, 2052, arguments), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(parts[0], 0);
    EXPECT_EQ(parts[1], 0);
    // The denominator is 1 and not 0, so the result is still a usable fraction, 0/1.
    EXPECT_EQ(parts[2], 1);
    EXPECT_NE(printed.find("Error converting to fraction for component"), std::string::npos) << printed;
    // A mixed fraction typed reads into its three parts.
    ASSERT_EQ(_ui_krn_class_modify(made, ip::ATTR_VALUE, u"-2 1/3", 1), 0);
    // The slot still holds the address of parts, so the same arguments read the new text into it.
    EXPECT_EQ(_ui_krn_do_operation(made, 2052, arguments), 0);
    EXPECT_EQ(parts[0], -2);
    EXPECT_EQ(parts[1], 1);
    EXPECT_EQ(parts[2], 3);
}

TEST_F(InputPanelTest, AValueOfTwoLinesKeepsTheFirst)
{
    const db_handle made = panel("");
    ASSERT_EQ(_ui_krn_class_modify(made, ip::ATTR_VALUE, u"first\nsecond", 1), 0);
    EXPECT_EQ(text(made), u"first");
    // The field must have lost the second line too, since it shares Value with the panel.
    EXPECT_EQ(lines(ip::field_of(made)), 1);
}

TEST_F(InputPanelTest, TheMixedStateShowsNoTextAndRefusesTheValue)
{
    const db_handle made = panel("(p.InputType 2) (p.Integer 5)");
    ASSERT_EQ(modify_int(made, ip::ATTR_MIXED_VALUE, 1), 0) << printed;
    EXPECT_EQ(text(made), u"");
    int32_t value = 0;
    testing::internal::CaptureStderr();
    // The inquiry fails instead of handing out the 5 that the panel was made with.
    EXPECT_EQ(_ui_krn_class_inquire(made, comp::ATTR_INTEGER, &value, nullptr), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Cannot inquire attribute Integer, of component:"), std::string::npos) << printed;
    // The message is checked in two pieces because the component's name stands between them.
    EXPECT_NE(printed.find("when it is in mixed-value state"), std::string::npos) << printed;
}

TEST_F(InputPanelTest, DoubleFormatTakesOneFloatingConversion)
{
    const db_handle made = panel("(p.InputType 3) (p.Double 1.5)");
    // The formatter has a single double to print: %s, %n and %d want another type of argument, and
    // a second %f would have none.
    for (const char* format : {"%s", "%n", "%d", "%f %f"}) {
        EXPECT_EQ(modify(made, comp::ATTR_DOUBLE_FORMAT, format), -1) << format;
        EXPECT_NE(printed.find("Invalid value \""), std::string::npos) << printed;
    }
    // A doubled percent sign prints one and takes no argument, so this format still has a single
    // conversion and 1.5 becomes 1.5%.
    ASSERT_EQ(modify(made, comp::ATTR_DOUBLE_FORMAT, "%.1f%%"), 0) << printed;
    EXPECT_EQ(text(made), u"1.5%");
    // From a resource: reported, and the default format instead.
    const db_handle bad = panel("(p.InputType 3) (p.DoubleFormat \"%s\")", "D1");
    EXPECT_NE(printed.find("Invalid DoubleFormat %s for component"), std::string::npos) << printed;
    EXPECT_STREQ(comp::text_or_null(bad, comp::ATTR_DOUBLE_FORMAT), "%.*lf");
}

TEST_F(InputPanelTest, SetUpMakesTheFieldWithOneRowAndNoBars)
{
    const db_handle made = panel("");
    const db_handle field = ip::field_of(made);
    // Without a field the attribute reads below would work on an error handle, so the test stops
    // here.
    ASSERT_NE(field, DB_HANDLE_ERROR);
    EXPECT_STREQ(_ui_krn_get_name(field), ".TextArea");
    EXPECT_EQ(attr(field, comp::ATTR_ROWS), 1);
    EXPECT_EQ(attr(field, ta::ATTR_MIN_ROWS), 1);
    EXPECT_EQ(attr(field, ta::ATTR_SCROLL_BAR_POSITION), 5);
    // The I-beam cursor belongs to the field, while the panel's own Cursor stays empty.
    EXPECT_STREQ(comp::text_or_null(field, comp::ATTR_CURSOR), "UI ibeam cursor image");
    EXPECT_STREQ(comp::text_or_null(made, comp::ATTR_CURSOR), "");
}

TEST_F(InputPanelTest, ATextAreaOperationReachesTheField)
{
    const db_handle made = panel("(p.Value \"hello\")");
    const db_handle field = ip::field_of(made);
    // UI_set_selection_position_Op on the panel selects in the field.
    const ui_attr_slot select[] = {1, 3};
    // The operation is sent to the panel, but the anchor and the caret are read from the field,
    // which proves that it was passed on.
    ASSERT_EQ(_ui_krn_do_operation(made, 2094, select), 0);
    EXPECT_EQ(attr(field, ta::ATTR_SEL_ANCHOR_POS), 1);
    EXPECT_EQ(attr(field, ta::ATTR_CARET_POS), 3);
}

TEST_F(InputPanelTest, AlwaysHasFocusIsNoApplicationAttribute)
{
    const db_handle made = panel("");
    for (int32_t operation : {2181, 2354}) {
        // Each operation writes its answer through the second slot; starting at -1 tells an answer
        // of 0 from no answer.
        int32_t answer = -1;
        const ui_attr_slot ask[] = {ip::ATTR_ALWAYS_HAS_FOCUS, reinterpret_cast<intptr_t>(&answer)};
        ASSERT_EQ(_ui_krn_do_operation(made, operation, ask), 0);
        EXPECT_EQ(answer, 0) << operation;
    }
}

// A panel that always has the focus claims the device's focus again when
// it is measured or given the focus, whatever the device named meanwhile.
TEST_F(InputPanelTest, AlwaysHasFocusNamesThePanelAsTheDevicesFocus)
{
    const db_handle made = panel("");
    const db_handle device = _ui_krn_get_device(made);
    ASSERT_NE(device, DB_HANDLE_ERROR);
    ASSERT_EQ(modify_int(made, ip::ATTR_ALWAYS_HAS_FOCUS, 1), 0) << printed;
    // Another name and a cleared flag are put on the device before each step, so that p and 1 can
    // only come from the call that follows.
    const auto reset = [&] {
        ASSERT_EQ(_ui_attr_modify_str(device, 29, "elsewhere"), 0);
        ASSERT_EQ(_ui_attr_modify_int(device, ip::ATTR_AUTO_FOCUS, 0), 0);
    };
    const auto focus_of_device = [&] {
        const char* name = comp::text_or_null(device, 29);
        return std::string(name != nullptr ? name : "");
    };
    // This comes after the modify, so whatever setting the attribute did to the device's focus
    // cannot pass for the effect of measuring.
    reset();
    ui_size natural{};
    ui_size minimum{};
    ASSERT_EQ(_ui_krn_get_size(made, &natural, &minimum), 0);
    EXPECT_EQ(focus_of_device(), "p");
    EXPECT_EQ(attr(device, ip::ATTR_AUTO_FOCUS), 1);
    reset();
    ASSERT_EQ(_ui_krn_set_focus(made), 0);
    EXPECT_EQ(focus_of_device(), "p");
    EXPECT_EQ(attr(device, ip::ATTR_AUTO_FOCUS), 1);
    // Cleared, the panel leaves the device's focus alone.
    ASSERT_EQ(modify_int(made, ip::ATTR_ALWAYS_HAS_FOCUS, 0), 0) << printed;
    reset();
    ASSERT_EQ(_ui_krn_get_size(made, &natural, &minimum), 0);
    EXPECT_EQ(focus_of_device(), "elsewhere");
    EXPECT_EQ(attr(device, ip::ATTR_AUTO_FOCUS), 0);
}

TEST_F(InputPanelTest, FractionsGoOnlyIntoFractionPanels)
{
    const db_handle made = panel("(p.InputType 2)");
    int32_t parts[3] = {1, 1, 2};
    const ui_attr_slot arguments[] = {reinterpret_cast<intptr_t>(parts)};
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_do_operation(made, 2051, arguments), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Cannot set a fraction into an InputPanel of type 2"), std::string::npos) << printed;
    const db_handle fraction = panel("(p.InputType 4)", "D1");
    // The same parts are accepted here, so the refusal above was due to the panel's type and not
    // to the numbers.
    ASSERT_EQ(_ui_krn_do_operation(fraction, 2051, arguments), 0);
    EXPECT_EQ(text(fraction), u"1 1/2");
}

TEST_F(InputPanelTest, BothVerticalAttachmentsAreReset)
{
    const db_handle made = panel("(p.AttachTop 1) (p.AttachBottom 1)");
    EXPECT_NE(printed.find("Resetting vertical attachments for InputPanel"), std::string::npos) << printed;
    // Neither attachment wins over the other: both go back to 0.
    EXPECT_EQ(attr(made, comp::ATTR_ATTACH_TOP), 0);
    EXPECT_EQ(attr(made, comp::ATTR_ATTACH_BOTTOM), 0);
}

TEST_F(InputPanelTest, StringsOfAResourceBecomeTheValue)
{
    const db_handle made = panel("(p.InputType 0) (p.String \"abc\")");
    EXPECT_EQ(text(made), u"abc");
    char* narrow = nullptr;
    // The inquiry hands over a string that the caller has to release, which is done with
    // _ui_attr_free for the same attribute.
    ASSERT_EQ(_ui_krn_class_inquire(made, ip::ATTR_STRING, &narrow, nullptr), 0);
    EXPECT_STREQ(narrow, "abc");
    (void)_ui_attr_free(ip::ATTR_STRING, &narrow, 1);
}

} // namespace

namespace {

// Any text is a string; numbers and fractions take only their own forms.
TEST_F(InputPanelTest, WhatTextEachInputTypeAccepts)
{
    struct Case {
        int32_t type;
        const char16_t* text;
        bool valid;
    };
    // An integer may be an expression such as 1+1, and a double may have an exponent. A decimal
    // number such as 1.5 is not taken as a fraction, though 1 1/2 has the same value.
    const Case cases[] = {
        {ip::TYPE_STRING, u"anything", true},
        {ip::TYPE_INTEGER, u"1+1", true},   {ip::TYPE_INTEGER, u"one", false},
        {ip::TYPE_DOUBLE, u"1e3", true},    {ip::TYPE_FRACTION, u"1 1/2", true},
        {ip::TYPE_FRACTION, u"1.5", false},
    };
    const db_handle made = panel("");
    ASSERT_NE(made, DB_HANDLE_ERROR);
    for (const Case& c : cases)
        EXPECT_EQ(ip::valid_for_type(c.type, c.text), c.valid) << c.type << " " << static_cast<int>(c.text[0]);
}

} // namespace
