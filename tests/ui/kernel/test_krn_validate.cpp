// Attribute validation: the type dispatch with its storage ranges, the
// integer rule table, and the double, text and array rules.
#include "ui/kernel/krn_validate.h"

#include "tests/ui/kernel/kernel_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Integer attributes travel in the value argument itself, so the number is cast to a pointer and
// not stored anywhere.
const void* as_value(intptr_t number)
{
    return reinterpret_cast<const void*>(number);
}

// The result and everything reported while validating.
int validate(int32_t attribute, const void* value, int32_t count, std::string* printed)
{
    // GoogleTest allows one stderr capture at a time, so each call starts and ends its own. The
    // text replaces what *printed held, so checks on it must come before the next call.
    testing::internal::CaptureStderr();
    const int result = _ui_krn_attr_validate(attribute, value, count);
    *printed = testing::internal::GetCapturedStderr();
    return result;
}

} // namespace

TEST_F(KernelTest, IntegerValuesFollowTheirStorageRangeAndRule)
{
    // One row per attribute and value. The result and the report are separate expectations, since
    // a value can be reported and still accepted: attribute 429 with 40 prints its range message
    // but returns 0.
    struct Case {
        int32_t attribute;
        intptr_t value;
        int result;
        const char* report; // a text the report holds, "" when nothing is reported
    };
    // Two checks can refuse a value. For attribute 188, 65536 fails the storage range and gets the
    // "out of range" text, while 32768 passes that and is refused by the attribute's own rule with
    // "Invalid value". A byte may be read as signed or unsigned, so 255 passes and -129, one below
    // the signed minimum, fails. For attribute 235 the accepted samples have one to four nonzero
    // digits, and each refused one contains a zero.
    const Case cases[] = {
        {24, 255, 0, ""},                                                    // a byte without a rule
        {24, -129, -1, "Value -129 out of range for attribute: _RelativePlacement"},
        {3, 7, 0, ""},                                                       // a boolean counts as 1
        {35, 99, -1, "Invalid value: 99, found for attribute: StartLocation. Must be one of: UI_DEFAULT_LOCATION (0), "
                     "UI_TOP_LEFT (1) to UI_BOTTOM_RIGHT (9), UI_CURSOR_LOCATION_TOP_LEFT (10) to "
                     "UI_CURSOR_LOCATION_BOTTOM_RIGHT (18) or > 100 for user defined start locations"},
        {35, 18, 0, ""},
        {35, 100, 0, ""},
        {35, -1, -1, "Invalid value: -1, found for attribute: StartLocation"},
        {10, 5, 0, ""},
        {10, 6, -1, "Invalid value: 6, found for attribute: SelectionPolicy. Must be one of: UI_NO_SELECT (0), "
                    "UI_SINGLE_SELECT (1), UI_BROWSE_SELECT (2), UI_MULTIPLE_SELECT (3), UI_EXTENDED_SELECT (4)"},
        {235, 9, 0, ""},
        {235, 11, 0, ""},
        {235, 114, 0, ""},
        {235, 1146, 0, ""},
        {235, 10, -1, "Invalid button alignment attribute: 10"},
        {235, 105, -1, "Invalid button alignment attribute: 105"},
        {235, 1170, -1, "Invalid button alignment attribute: 1170"},
        {235, 10000, -1, "Invalid button alignment attribute: 10000"},
        {188, -32768, -1, "Invalid value: -32768, for attribute: WidthGroup"},
        {188, 32768, -1, "Invalid value: 32768, for attribute: WidthGroup"},
        {188, 100, 0, ""},
        {188, 65536, -1, "Value 65536 out of range for attribute: WidthGroup"},
        {182, 0, 0, ""},
        {182, 128, -1, "Invalid value: 128, for attribute: _TokenStart. Must be ASCII value > 0"},
        {16, 21, 0, ""},
        {16, 7, -1, "UI_PARENT_MODAL (2), UI_APPLICATION_MODAL (3), UI_WORKING (6)"},
        {30, 4, -1, "Invalid user input state: 4. Must be UI_ACTIVE (0) or combination of UI_BLOCKED (2) and "
                    "UI_IN_CALLBACK (1)"},
        {551, 3, -1, "UI_class_id_Attr cannot be modified"},
        {429, 40, 0, "Invalid value (40),found for attribute: _GridRow, Must be >= -32 and < 32"},
        {13, -1, -1, "Negative value (-1), found for attribute: MaxLen. Must be >= 0"},
        {115, -5, 0, ""}, // an attribute without a rule
    };
    for (const Case& c : cases) {
        std::string printed;
        EXPECT_EQ(validate(c.attribute, as_value(c.value), 0, &printed), c.result) << c.attribute << " " << c.value;
        // An empty report only demands that no message about an attribute appears; other output on
        // stderr does not fail the row.
        if (*c.report == '\0') {
            EXPECT_EQ(printed.find("attribute"), std::string::npos) << printed;
        } else {
            EXPECT_NE(printed.find(c.report), std::string::npos) << printed;
        }
        // A refusal ends with a general line naming the failure, in addition to the specific
        // message checked above.
        if (c.result == -1) {
            EXPECT_NE(printed.find("Error validating attribute: "), std::string::npos) << printed;
        }
    }
}

TEST_F(KernelTest, AStorageRangeFailureAlsoGoesToTheSeriousErrorReport)
{
    // The switch is process-wide, so it is on just for this one call and turned off before any
    // check runs.
    dbg_err_crash_enable(1);
    std::string printed;
    EXPECT_EQ(validate(24, as_value(-129), 0, &printed), -1);
    dbg_err_crash_enable(0);
    const std::string text = "Value -129 out of range for attribute: _RelativePlacement";
    const size_t first = printed.find(text);
    ASSERT_NE(first, std::string::npos) << printed;
    // Searching again from one past the first hit proves that the same text was printed twice,
    // once as the plain message and once in the serious error report.
    EXPECT_NE(printed.find(text, first + 1), std::string::npos) << printed;
    EXPECT_NE(printed.find("ui_modify"), std::string::npos) << printed;
    EXPECT_GT(printed.find("Error validating attribute: _RelativePlacement"), first) << printed;
}

TEST_F(KernelTest, DoublesAndTextsHaveTheirOwnRules)
{
    const double limit = 8.5070586659632215e37;
    // The next representable double above the limit. Accepting the limit and refusing this one
    // shows that the bound is inclusive, with no tolerance.
    const double above = std::nextafter(limit, INFINITY);
    const double negative = -0.5;
    std::string printed;
    EXPECT_EQ(validate(252, &limit, 0, &printed), 0);
    EXPECT_EQ(validate(252, &above, 0, &printed), -1);
    EXPECT_NE(printed.find("found for attribute: Double. Must be in the range: "), std::string::npos) << printed;
    // Doubles are passed by address, so null means that there is no value at all, and it gets its
    // own message instead of a range one.
    EXPECT_EQ(validate(252, nullptr, 0, &printed), -1);
    EXPECT_NE(printed.find("Float value is NULL for attribute: Double"), std::string::npos) << printed;
    EXPECT_EQ(validate(410, &negative, 0, &printed), -1);
    EXPECT_NE(printed.find("found for attribute: DoubleIncrement. Must be >= 0.0"), std::string::npos) << printed;
    // The same -0.5 that attribute 410 has just refused passes here: the sign rule belongs to the
    // attribute and not to the double type.
    EXPECT_EQ(validate(253, &negative, 0, &printed), 0);

    EXPECT_EQ(validate(7, nullptr, 0, &printed), -1);
    EXPECT_NE(printed.find("Attribute <EntryFocus> has Null value"), std::string::npos) << printed;
    EXPECT_EQ(validate(2, nullptr, 0, &printed), 0); // a Label may be null
}

TEST_F(KernelTest, ArrayCountsAndItemsAreChecked)
{
    // The negative values sit at indexes 1 and 3. The messages count items from zero, so they name
    // #1 and #3.
    const int32_t items[] = {1, -2, 3, -4};
    std::string printed;
    // A null array with a positive count is an error. The opposite mismatch below, items with a
    // count of zero, is reported but accepted.
    EXPECT_EQ(validate(85, nullptr, 3, &printed), -1);
    EXPECT_NE(printed.find("No values found but count is: 3, for attribute: _ItemImageBG"), std::string::npos)
        << printed;
    EXPECT_EQ(validate(85, items, 0, &printed), 0);
    EXPECT_NE(printed.find("Values found but count is zero, for attribute: _ItemImageBG"), std::string::npos)
        << printed;
    EXPECT_EQ(validate(85, items, -1, &printed), -1);
    EXPECT_NE(printed.find("Negative count for attribute: _ItemImageBG"), std::string::npos) << printed;

    // The check does not stop at the first bad item: both negative values are reported from one
    // call, followed by a summary line for the whole array.
    EXPECT_EQ(validate(85, items, 4, &printed), -1);
    EXPECT_NE(printed.find("Negative value (-2), found for item #1, for attribute: _ItemImageBG. Must be >= 0"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Negative value (-4), found for item #3"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Invalid value found in array for attribute: _ItemImageBG"), std::string::npos)
        << printed;
    EXPECT_EQ(validate(6, items, 4, &printed), 0); // other int arrays take negative items
}

TEST_F(KernelTest, TheBooleanRulesAnswerWithoutAMessage)
{
    testing::internal::CaptureStderr();
    // The accepted range depends on the attribute: 2 is refused for 3 but allowed for 31, which
    // refuses 3, and 13 takes even 5.
    EXPECT_EQ(_ui_krn_validate_bool(3, 2), -1);
    EXPECT_EQ(_ui_krn_validate_bool(31, 2), 0);
    EXPECT_EQ(_ui_krn_validate_bool(31, 3), -1);
    EXPECT_EQ(_ui_krn_validate_bool(13, 5), 0);
    // Reading the text also ends the first capture, which must happen before the second one can
    // start.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The integer check reports what the boolean rule refuses.
    testing::internal::CaptureStderr();
    // Both calls share one capture. Attribute 269 refuses 2 and reports it, while 547 accepts the
    // same number.
    EXPECT_EQ(_ui_krn_validate_int(269, 2), -1);
    EXPECT_EQ(_ui_krn_validate_int(547, 2), 0);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Value: 2, found for attribute: Password. Must be TRUE or FALSE"), std::string::npos)
        << printed;
}
