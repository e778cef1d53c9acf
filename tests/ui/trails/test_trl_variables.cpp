// Trail variable substitution over a table the test fills: what resolves,
// what stays as written, and the line left alone when the result would not
// fit.
#include <gtest/gtest.h>

#include <string>

#include "ui/trails/trl_variables.h"

namespace {

// Checks that references such as ${HOST} are replaced in place from a variable table that belongs
// to the process, not to a test. The table is therefore cleared before a test, filled with HOST
// and DIR, and cleared again afterwards. substituted() copies a text into a fixed buffer, has it
// rewritten there and returns the result, so the tests compare plain input with plain output.
class TrailVariables : public ::testing::Test {
protected:
    void SetUp() override
    {
        trl_clear_variables();
        ASSERT_EQ(trl_set_variable(u"HOST", u"alpha"), 0);
        ASSERT_EQ(trl_set_variable(u"DIR", u"/tmp/run"), 0);
    }
    void TearDown() override { trl_clear_variables(); }

    static std::u16string substituted(const std::u16string& text)
    {
        // copy() writes no terminator, so the zero fill is what ends the string. A text has to be
        // shorter than this buffer.
        char16_t line[TRL_VARIABLE_LINE_PLACES] = {};
        text.copy(line, text.size());
        trl_substitute_variables(line, 7);
        return line;
    }
};

TEST_F(TrailVariables, ReferencesResolveOrStayAsWritten)
{
    struct row {
        std::u16string line;
        std::u16string expected;
    };
    // An unresolved reference does not end the scan: in ${}${HOST} the empty name stays and HOST
    // still becomes alpha.
    const row rows[] = {
        {u"~ Activate `${HOST}` `ok`\n", u"~ Activate `alpha` `ok`\n"},
        {u"${DIR}/${HOST}", u"/tmp/run/alpha"},
        {u"${HOST}${NOPE}$x", u"alpha${NOPE}$x"},
        {u"$x and $ {HOST}", u"$x and $ {HOST}"},
        {u"${HOST} ${HOST", u"alpha ${HOST"},
        {u"${HOST", u"${HOST"},
        {u"${} ${} ${}", u"${} ${} ${}"},
        {u"${}${HOST}", u"${}alpha"},
        {u"no reference", u"no reference"},
    };
    for (const row& r : rows)
        EXPECT_EQ(substituted(r.line), r.expected) << std::string(r.line.begin(), r.line.end());
}

TEST_F(TrailVariables, AnEmptyTableLeavesEveryReference)
{
    trl_clear_variables();
    EXPECT_EQ(substituted(u"${HOST} ${DIR}"), u"${HOST} ${DIR}");
}

TEST_F(TrailVariables, AResultOver259CharactersLeavesTheLine)
{
    // 250 characters is the longest value the table takes; 251 is refused in the last test.
    const std::u16string value(250, u'v');
    ASSERT_EQ(trl_set_variable(u"LONG", value.c_str()), 0);
    // 250 + 9 = 259 fits; one more character does not.
    const std::u16string fits = u"${LONG}" + std::u16string(9, u'x');
    EXPECT_EQ(substituted(fits), value + std::u16string(9, u'x'));
    const std::u16string over = u"${LONG}" + std::u16string(10, u'x');
    EXPECT_EQ(substituted(over), over);
}

TEST_F(TrailVariables, TheTableRefusesOverlongNamesAndValuesAndKeepsItsOrder)
{
    EXPECT_EQ(trl_set_variable(u"", u"v"), -1);
    EXPECT_EQ(trl_set_variable(std::u16string(31, u'n').c_str(), u"v"), -1);
    EXPECT_EQ(trl_set_variable(u"N", std::u16string(251, u'v').c_str()), -1);
    ASSERT_EQ(trl_set_variable(std::u16string(30, u'n').c_str(), u"thirty"), 0);
    // Setting a known name again succeeds, and the substitution below then gives beta where
    // SetUp() had put alpha.
    ASSERT_EQ(trl_set_variable(u"HOST", u"beta"), 0);
    ASSERT_EQ(trl_set_variable(u"A", u"first"), 0);
    EXPECT_EQ(substituted(u"${A}${HOST}${DIR}"), u"firstbeta/tmp/run");
    EXPECT_EQ(substituted(u"${" + std::u16string(30, u'n') + u"}"), u"thirty");
}

} // namespace
