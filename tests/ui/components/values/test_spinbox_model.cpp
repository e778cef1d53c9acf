// The SpinBox's value model (snapping, reversed ranges, wrap, typed text,
// text forms, the mixed state), its refusals, its first value and width,
// and the look of its arrows, on spin boxes made from resource texts at
// display kind 0.
#include <cstring>
#include <string>

#include "tests/ui/components/values/input_kinds_fixture.h"
#include "ui/components/values/internal/spinbox_internal.h"

namespace {

namespace spn = spinbox;

// The tests call the spin box's own functions directly instead of moving a pointer, then compare
// the stored number with the text the field shows. Arrow 0 steps towards MaxInteger and arrow 1
// towards MinInteger.
struct SpinBoxTest : InputKindsTest {
    // The spin box "s" of a layout from its resources, managed (which makes
    // its text field).
    db_handle spin(const std::string& resources, const char* device = "D")
    {
        const db_handle made = make("SpinBox", "s", resources, device);
        // What gets managed is the layout l around the box, not the box itself. A failed make
        // skips this and hands DB_HANDLE_ERROR back to the test. A test that needs several boxes
        // gives each its own device, as they share the names l and s.
        if (made != DB_HANDLE_ERROR)
            manage(component("l", device));
        return made;
    }
    static std::u16string text(db_handle made)
    {
        const db_handle field = spn::field_of(made);
        // The marker keeps a missing field apart from an empty one, since the mixed state
        // legitimately shows an empty text.
        if (field == DB_HANDLE_ERROR)
            return u"<none>";
        return value(field);
    }
    static int32_t integer(db_handle made) { return attr(made, comp::ATTR_INTEGER); }
    static double real(db_handle made) { return spn::double_of(made, comp::ATTR_DOUBLE); }
    // Text typed into the field, then read as the arrows read it.
    static void type_and_commit(db_handle made, const char16_t* typed)
    {
        // Filling the field does not by itself settle the box's number; the commit that follows
        // parses the text, snaps the result and writes it back to the field.
        set_value(spn::field_of(made), typed);
        spn::spinbox_commit_text(made, true);
    }
    // A press and release of an arrow.
    static void click(db_handle made, int32_t arrow)
    {
        (void)spn::spinbox_event(made, UI_ACTION_ARM, arrow);
        (void)spn::spinbox_event(made, UI_ACTION_DISARM, arrow);
    }
};

TEST_F(SpinBoxTest, IntervalsSnapDownAndTypedTextRounds)
{
    const db_handle made = spin("(s.MinInteger 0) (s.MaxInteger 10) (s.Intervals 5) (s.Integer 0)");
    // Five intervals over 0 to 10 are 2 apart, so 3 lies midway between 2 and 4. The last argument
    // chooses between snapping down (false, 2) and rounding to the nearest, with the half going up
    // (true, 4).
    EXPECT_EQ(spn::spinbox_snap_integer(made, 3, false), 2);
    EXPECT_EQ(spn::spinbox_snap_integer(made, 3, true), 4);
    type_and_commit(made, u"3");
    EXPECT_EQ(integer(made), 4);
    // The field must show the snapped 4, not the 3 that was typed.
    EXPECT_EQ(text(made), u"4");
    // No intervals: no snapping.
    ASSERT_EQ(modify_int(made, comp::ATTR_INTERVALS, 0), 0) << printed;
    type_and_commit(made, u"3");
    EXPECT_EQ(integer(made), 3);
}

TEST_F(SpinBoxTest, AReversedRangeTurnsTheArrowsRound)
{
    // MaxInteger is the smaller end here, so arrow 0 takes 5 down to 4, and two presses of arrow 1
    // bring it through 5 to 6.
    const db_handle made = spin("(s.MinInteger 10) (s.MaxInteger 0) (s.Integer 5)");
    click(made, 0);
    EXPECT_EQ(integer(made), 4);
    click(made, 1);
    click(made, 1);
    EXPECT_EQ(integer(made), 6);
}

TEST_F(SpinBoxTest, WrapContinuesAtTheOtherEnd)
{
    const db_handle made = spin("(s.MinInteger 0) (s.MaxInteger 10) (s.Integer 10) (s.Wrap 1)");
    // The result tells whether the value moved. One step past 10 lands on 0 itself, and one step
    // back from 0 lands on 10.
    EXPECT_TRUE(spn::spinbox_step_integer(made, 1));
    EXPECT_EQ(integer(made), 0);
    EXPECT_TRUE(spn::spinbox_step_integer(made, -1));
    EXPECT_EQ(integer(made), 10);
    // Without Wrap the end holds.
    const db_handle held = spin("(s.MinInteger 0) (s.MaxInteger 10) (s.Integer 10)", "D1");
    EXPECT_FALSE(spn::spinbox_step_integer(held, 1));
    EXPECT_EQ(integer(held), 10);
    // 1.0 + 0.5 wraps to -0.5, which the clamp makes 0.0.
    const db_handle real_box =
        spin("(s.InputType 3) (s.MinDouble 0.0) (s.MaxDouble 1.0) (s.Double 1.0) (s.Wrap 1)", "D2");
    EXPECT_TRUE(spn::spinbox_step_double(real_box, 0.5));
    EXPECT_EQ(real(real_box), 0.0);
}

TEST_F(SpinBoxTest, TypedTextIsAnExpressionOrKeepsTheValue)
{
    const db_handle made = spin("(s.Integer 3)");
    type_and_commit(made, u"2*3+1");
    EXPECT_EQ(integer(made), 7);
    // A word that does not parse leaves the 7 from the expression in place, and the field is
    // rewritten so that it does not go on showing the rejected text. Empty text is treated the
    // same way.
    type_and_commit(made, u"seven");
    EXPECT_EQ(integer(made), 7);
    EXPECT_EQ(text(made), u"7");
    type_and_commit(made, u"");
    EXPECT_EQ(integer(made), 7);
    EXPECT_EQ(text(made), u"7");
}

TEST_F(SpinBoxTest, TheTextFollowsDigitsSignAndFormat)
{
    struct Case {
        const char* resources;
        const char16_t* want;
    };
    // Digits means different things by type: for an integer it is the least number of digits,
    // padded with zeros (7 becomes 007), for a double the number of decimals. A negative precision
    // counts as none given in printf, hence the six decimals for -1.
    const Case cases[] = {
        {"(s.Integer 7) (s.Digits 3)", u"007"},
        {"(s.Integer 7) (s.ShowSign 1)", u"+7"},
        {"(s.Integer -7) (s.ShowSign 1)", u"-7"},
        {"(s.InputType 3) (s.Double 2.5) (s.Digits 2)", u"2.50"},
        {"(s.InputType 3) (s.Double 2.5) (s.Digits -1)", u"2.500000"},
    };
    // Indexed in step with cases, so a new case needs another device name here.
    const char* devices[] = {"D0", "D1", "D2", "D3", "D4"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle made = spin(cases[i].resources, devices[i]);
        EXPECT_EQ(text(made), cases[i].want) << cases[i].resources;
    }
}

TEST_F(SpinBoxTest, TheMixedStateHidesTheValueUntilTheFirstStep)
{
    const db_handle made = spin("(s.Integer 5)");
    ASSERT_EQ(modify_int(made, spn::ATTR_MIXED_VALUE, 1), 0) << printed;
    EXPECT_EQ(text(made), u"");
    int32_t value = 0;
    testing::internal::CaptureStderr();
    // The inquiry is made directly, so its report has to be captured by hand for the checks on
    // printed.
    EXPECT_EQ(_ui_krn_class_inquire(made, comp::ATTR_INTEGER, &value, nullptr), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Cannot retrieve Integer for component:"), std::string::npos) << printed;
    EXPECT_NE(printed.find("when it is in mixed-value state"), std::string::npos) << printed;
    // The 5 is hidden, not lost: the first step leaves the mixed state and counts on from it to 6.
    click(made, 0);
    EXPECT_EQ(attr(made, spn::ATTR_MIXED_VALUE), 0);
    EXPECT_EQ(text(made), u"6");
}

TEST_F(SpinBoxTest, ApplicationChangesAreRefusedWithTheirReasons)
{
    const db_handle made = spin("(s.MinInteger 0) (s.MaxInteger 10) (s.Integer 5)");
    struct Case {
        int32_t attribute;
        int32_t value;
        const char* report;
    };
    // 40000 breaks the fixed limits of -32768 to 32767, while 20 passes those and fails against
    // this box's own 0 to 10. The box is already managed, which is why Columns is refused.
    const Case cases[] = {
        {comp::ATTR_INTEGER, 40000, "Invalid Integer value: 40000, component: "},
        {comp::ATTR_INTEGER, 20, "Integer value: 20 is outside of the current range for component: "},
        {comp::ATTR_INPUT_TYPE, 4, ". Must be either UI_INTEGER or UI_DOUBLE"},
        {comp::ATTR_MAX_INTEGER, 0, "Cannot set the MaxInteger to be the same as the MinInteger, for component: "},
        {comp::ATTR_COLUMNS, 8, "Cannot modify Columns after managing SpinBox: "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modify_int(made, c.attribute, c.value), -1) << c.report;
        EXPECT_NE(printed.find(c.report), std::string::npos) << printed;
    }
    // Repeated because the loop checks just the start of this report; the permitted limits come
    // later in it.
    EXPECT_EQ(modify_int(made, comp::ATTR_INTEGER, 40000), -1);
    EXPECT_NE(printed.find("Must be in the range -32768 to 32767"), std::string::npos) << printed;
    EXPECT_EQ(integer(made), 5);
    // While an arrow is held the value is the user's: refused, silently.
    (void)spn::spinbox_event(made, UI_ACTION_ARM, 0);
    // 2 lies inside the range, so the held arrow is the sole ground for refusal; the same call
    // succeeds after the release.
    EXPECT_EQ(modify_int(made, comp::ATTR_INTEGER, 2), -1);
    // This relies on printed holding the latest call's output alone, as the 40000 report above
    // contains the same words.
    EXPECT_EQ(printed.find("Integer value"), std::string::npos) << printed;
    (void)spn::spinbox_event(made, UI_ACTION_DISARM, 0);
    EXPECT_EQ(modify_int(made, comp::ATTR_INTEGER, 2), 0) << printed;
    EXPECT_EQ(text(made), u"2");
}

TEST_F(SpinBoxTest, DoubleFormatTakesOneFloatingConversion)
{
    const db_handle made = spin("(s.InputType 3) (s.Double 1.5)");
    // The format receives a single double, so these fail for a wrong argument type (%s, %n, %d) or
    // for asking for a second argument (%f %f).
    for (const char* format : {"%s", "%n", "%d", "%f %f"}) {
        EXPECT_EQ(modify(made, comp::ATTR_DOUBLE_FORMAT, format), -1) << format;
        EXPECT_NE(printed.find("Invalid value \""), std::string::npos) << printed;
    }
    ASSERT_EQ(modify(made, comp::ATTR_DOUBLE_FORMAT, "%.2f"), 0) << printed;
    EXPECT_EQ(text(made), u"1.50");
    // From a resource: reported, and the default format instead.
    const db_handle bad = spin("(s.InputType 3) (s.DoubleFormat \"%s\")", "D1");
    // The %s in the expected report is the rejected format itself, not an unfilled placeholder.
    EXPECT_NE(printed.find("Invalid DoubleFormat %s for component"), std::string::npos) << printed;
    EXPECT_STREQ(comp::text_or_null(bad, comp::ATTR_DOUBLE_FORMAT), "%.*lf");
}

TEST_F(SpinBoxTest, AResourceWithMoreIntervalsThanTheRangeGetsTheRange)
{
    const db_handle made = spin("(s.MinInteger 0) (s.MaxInteger 10) (s.Intervals 50)");
    EXPECT_NE(printed.find("number of intervals specified is > range of the SpinBox"), std::string::npos) << printed;
    // The range of 10 allows at most 10 intervals, one per whole number, so 50 is cut to 10.
    EXPECT_EQ(attr(made, comp::ATTR_INTERVALS), 10);
}

TEST_F(SpinBoxTest, TheFirstSizeRequestGivesTheFirstValueAndTheWidth)
{
    const db_handle in_default = spin("");
    // With no Integer given, the box starts at 0 when the range includes it; 5 to 20 does not, so
    // that box starts at its MinInteger, 5.
    EXPECT_EQ(integer(in_default), 0);
    // The longer end of the range, "-32768".
    EXPECT_EQ(attr(in_default, comp::ATTR_COLUMNS), 6);
    const db_handle ranged = spin("(s.MinInteger 5) (s.MaxInteger 20)", "D1");
    EXPECT_EQ(integer(ranged), 5);
    EXPECT_EQ(text(ranged), u"5");
    // The width again follows the longer end: "20" needs two columns.
    EXPECT_EQ(attr(ranged, comp::ATTR_COLUMNS), 2);
}

TEST_F(SpinBoxTest, ArrowsOfAnInsensitiveOrReadOnlySpinBoxAreDisabled)
{
    const int32_t hot_pressed = UI_VIEW_STATE_INSIDE | UI_VIEW_STATE_PRESSED;
    const db_handle live = spin("");
    // Pressed wins over hot when both flags are set, and a disabled box overrides both, as the
    // last two cases show.
    EXPECT_EQ(spn::arrow_state(live, hot_pressed), comp::STATE_PRESSED);
    EXPECT_EQ(spn::arrow_state(live, UI_VIEW_STATE_INSIDE), comp::STATE_HOT);
    EXPECT_EQ(spn::arrow_state(live, 0), comp::STATE_NORMAL);
    const db_handle insensitive = spin("(s.Sensitive 0)", "D1");
    EXPECT_EQ(spn::arrow_state(insensitive, hot_pressed), comp::STATE_DISABLED);
    const db_handle read_only = spin("(s.Editable 0)", "D2");
    EXPECT_EQ(spn::arrow_state(read_only, hot_pressed), comp::STATE_DISABLED);
}

TEST_F(SpinBoxTest, TheLayoutPutsTheArrowsOnTheAlignedSide)
{
    const db_handle right = spin("");
    spn::layout l{};
    ASSERT_EQ(spn::spinbox_layout(right, {0, 0, 100, 20}, &l), 0);
    EXPECT_GE(l.up.x, l.text.x + l.text.width);
    EXPECT_EQ(l.up.x, l.down.x);
    // The arrows are stacked without a gap, the down arrow starting where the up arrow ends.
    EXPECT_EQ(l.up.y + l.up.height, l.down.y);
    const db_handle left = spin("(s.Alignment 0)", "D1");
    ASSERT_EQ(spn::spinbox_layout(left, {0, 0, 100, 20}, &l), 0);
    EXPECT_LE(l.up.x + l.up.width, l.text.x);
    // A negative width is refused with -1 instead of giving a layout.
    EXPECT_EQ(spn::spinbox_layout(left, {0, 0, -1, 20}, &l), -1);
}

} // namespace

namespace {

TEST_F(SpinBoxTest, AWheelNotchAtTheEndWithoutWrapIsNotHandled)
{
    const db_handle made = spin("(s.MinInteger 0) (s.MaxInteger 10) (s.Integer 10)");
    // The wheel handler takes the direction as a key code in the upper 16 bits of this argument.
    const int32_t wheel_up = comp::KEY_UP << 16;
    const int32_t wheel_down = comp::KEY_DOWN << 16;
    // 0 reports the notch as not handled because the value is already at its end; a notch that
    // steps returns 1.
    EXPECT_EQ(spn::spinbox_mousewheel(made, 0, 0, wheel_up, 1), 0);
    EXPECT_EQ(integer(made), 10);
    EXPECT_EQ(spn::spinbox_mousewheel(made, 0, 0, wheel_down, 1), 1);
    EXPECT_EQ(integer(made), 9);
    // Page keys step by the fast increment.
    EXPECT_EQ(spn::spinbox_mousewheel(made, 0, 0, comp::KEY_PAGE_DOWN << 16, 1), 1);
    EXPECT_EQ(integer(made), 0);
    // A wheel gesture is finished later by a timer, so the test stops it here instead of leaving
    // it pending.
    spn::kill_timers(made);
}

TEST_F(SpinBoxTest, AReplayedUpdateStoresTheRecordedNumber)
{
    const db_handle made = spin("(s.MinInteger 0) (s.MaxInteger 100) (s.Integer 1)");
    // The first slot names the action and the second carries the recorded number.
    const ui_attr_slot replay[] = {UI_ACTION_UPDATE, 42, 0, 0};
    ASSERT_EQ(_ui_krn_do_operation(made, comp::OP_REPLAY_ACTION, replay), 0);
    EXPECT_EQ(integer(made), 42);
    EXPECT_EQ(text(made), u"42");
    const db_handle real_box = spin("(s.InputType 3) (s.MinDouble 0.0) (s.MaxDouble 10.0)", "D1");
    const double recorded = 2.25;
    ui_attr_slot slots[] = {UI_ACTION_UPDATE, 0, 0, 0};
    // The double goes in as its raw bytes, starting at the second slot, not as a converted number.
    // 2.25 is exact in binary, so the check below can compare for equality.
    std::memcpy(&slots[1], &recorded, sizeof recorded);
    ASSERT_EQ(_ui_krn_do_operation(real_box, comp::OP_REPLAY_ACTION, slots), 0);
    EXPECT_EQ(real(real_box), 2.25);
}

// Without a positive Rate nothing repeats: the press steps once and the
// double-click time's expiry adds nothing.
TEST_F(SpinBoxTest, ARateOfZeroStepsOnlyAtThePress)
{
    const db_handle made = spin("(s.Integer 0)");
    ASSERT_EQ(modify_int(made, spn::ATTR_RATE, 0), 0) << printed;
    (void)spn::spinbox_event(made, UI_ACTION_ARM, 0);
    EXPECT_EQ(integer(made), 1);
    (void)spn::spinbox_event(made, spn::EVENT_DELAY, 0);
    EXPECT_EQ(integer(made), 1);
    // An unchanged value alone would not show that no later step is pending; the absent repeat
    // timer does.
    EXPECT_EQ(comp::ptr_or_null(made, spn::ATTR_REPEAT_TIMER), nullptr);
    (void)spn::spinbox_event(made, UI_ACTION_DISARM, 0);
    EXPECT_EQ(integer(made), 1);
}

} // namespace
