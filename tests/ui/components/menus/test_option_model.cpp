// The OptionMenu's model at display kind 0: its ranges and refusals, the
// resource check, the inquiry, the items made from typed value arrays and
// the text forms of numbers, typed text committed as values, the shown
// choice, the keyboard and the value operations.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/components/containers/layout_fixture.h"
#include "tests/ui/components/menus/option_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/graphics/gfx_label.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_dispatch.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

namespace opt = option;

// MinInteger 10 with MaxInteger 5 is taken as the range 5 .. 10 whichever way round the ends are
// given. The test keeps two ways of storing apart: a direct write outside the range is refused,
// while typed text is pulled to the nearer end.
TEST_F(OptionTest, AReversedRangeClampsAndEqualEndsAreRefused)
{
    const db_handle made = option_menu("(o.InputType 2) (o.MinInteger 10) (o.MaxInteger 5) (o.Integer 7)");
    struct Case {
        const char16_t* typed;
        int32_t stored;
    };
    // Written directly, a value outside the range is refused.
    EXPECT_EQ(modify_int(made, comp::ATTR_INTEGER, 3), -1);
    EXPECT_NE(printed.find("Invalid integer value 3 for attribute: Integer,"), std::string::npos) << printed;
    EXPECT_EQ(attr(made, comp::ATTR_INTEGER), 7);
    // Typed 3 is stored as 5 and typed 12 as 10, the nearer ends. The 7 comes last on purpose: it
    // leaves a value inside 5 .. 10 that the narrower range set further down no longer holds.
    for (const Case& c : {Case{u"3", 5}, Case{u"12", 10}, Case{u"7", 7}}) {
        opt::option_commit_text(made, c.typed);
        // The failure label narrows the first two characters of the typed text. A one-digit text
        // supplies its digit and the terminator, so every typed text here needs at least one
        // character.
        EXPECT_EQ(attr(made, comp::ATTR_INTEGER), c.stored) << std::string(c.typed, c.typed + 2);
    }
    // MaxInteger is still 5, so a MinInteger of 5 would leave both ends equal. The write is
    // refused before anything is stored, and the old 10 stays.
    EXPECT_EQ(modify_int(made, comp::ATTR_MIN_INTEGER, 5), -1);
    EXPECT_NE(printed.find("Cannot set the minimum value to be the same as the maximum value:"), std::string::npos)
        << printed;
    EXPECT_EQ(attr(made, comp::ATTR_MIN_INTEGER), 10);
    // 6 with the stored 5 gives the range 5 .. 6. Unlike a direct write of the value, moving an
    // end does not fail over a value left outside: the stored 7 is brought down to 6.
    EXPECT_EQ(modify_int(made, comp::ATTR_MIN_INTEGER, 6), 0) << printed;
    EXPECT_EQ(attr(made, comp::ATTR_INTEGER), 6) << "clamped again into the new range 5 .. 6";
    EXPECT_EQ(modify_int(made, comp::ATTR_MAX_INTEGER, 6), -1);
    EXPECT_NE(printed.find("Cannot set the maximum value to be the same as the minimum value:"), std::string::npos)
        << printed;
}

// One OptionMenu goes through all refusals in turn, so each stored value is read back after its
// refusal to show that a failed write leaves no part of itself behind.
TEST_F(OptionTest, RefusalsNameTheirReasonAndStoreNothing)
{
    const db_handle made = option_menu("(o.InputType 2) (o.MinInteger 0) (o.MaxInteger 10) (o.Integers 1 5 9)");
    // 3 lies inside 0 .. 10, but 11 and -1 do not. Both bad values are reported, not just the
    // first, and the good 3 is not stored either: the array is taken whole or not at all.
    EXPECT_EQ(modify_ints(made, opt::ATTR_INTEGERS, {3, 11, -1}), -1);
    EXPECT_NE(printed.find("Invalid integer value 11 for attribute: Integers"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Invalid integer value -1 for attribute: Integers"), std::string::npos) << printed;
    EXPECT_EQ(ints(made, opt::ATTR_INTEGERS), (std::vector<int32_t>{1, 5, 9}));
    // InputType 2 works on Integers, so String is closed to writes whatever text is given.
    EXPECT_EQ(modify_text(made, opt::ATTR_STRING, "x"), -1);
    EXPECT_NE(printed.find("Attribute: String cannot be modified for the current input type for component:"),
              std::string::npos)
        << printed;
    // _Shown is opened by the operations only: refused without a word of
    // its own.
    EXPECT_EQ(modify_int(made, opt::ATTR_SHOWN, 1), -1);
    EXPECT_EQ(printed.find("APPLICATION"), std::string::npos) << printed;
    EXPECT_EQ(attr(made, opt::ATTR_SHOWN), 0);
    struct Format {
        const char* format;
        int result;
    };
    // A format is accepted when it holds exactly one conversion for a double. "%s" and "%d"
    // convert other types and "%f %f" wants two values. "%%" prints a percent sign and takes no
    // value, so "%%%.*lf" still counts as one conversion, with its precision passed as an
    // argument.
    for (const Format& f : {Format{"%s", -1}, Format{"%d", -1}, Format{"%.3e", 0}, Format{"%f %f", -1},
                            Format{"%%%.*lf", 0}}) {
        EXPECT_EQ(modify_text(made, comp::ATTR_DOUBLE_FORMAT, f.format), f.result) << f.format << printed;
        if (f.result != 0) {
            EXPECT_NE(printed.find("given for attribute: DoubleFormat"), std::string::npos) << printed;
        }
    }
    // The accepted "%%%.*lf" is the last entry of the loop, so it is the one stored. Reordering
    // the formats changes what this line must expect.
    EXPECT_STREQ(comp::text_or_null(made, comp::ATTR_DOUBLE_FORMAT), "%%%.*lf");
}

// Bad resources do not stop the OptionMenu from being made. Each one is reported and replaced by a
// usable value, and the checks after the messages read those replacements.
TEST_F(OptionTest, TheResourceCheckMendsWhatItReports)
{
    const db_handle made = option_menu(
        "(o.Names \"a\" \"b\" \"c\") (o.Labels \"A\" \"B\") (o.AttachTop 1) (o.AttachBottom 1) (o.ImageWidth 70000)");
    EXPECT_NE(printed.find("Number of: Labels, does not match number of: Names, for OptionMenu resource:"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Resetting vertical attachments for OptionMenu"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Cannot set ImageWidth to 70000:"), std::string::npos) << printed;
    // Two Labels for three Names cannot be paired, so neither "A" nor "B" is kept: the array is
    // rebuilt with one empty label for each name.
    EXPECT_EQ(labels(made), (std::vector<std::u16string>{u"", u"", u""}));
    // Attaching top and bottom at once is the conflict, and it is solved by dropping both
    // attachments instead of preferring one.
    EXPECT_EQ(attr(made, comp::ATTR_ATTACH_TOP), 0);
    EXPECT_EQ(attr(made, comp::ATTR_ATTACH_BOTTOM), 0);
    EXPECT_EQ(attr(made, opt::ATTR_IMAGE_WIDTH), opt::IMAGE_SIZE_AUTOMATIC);
    // The same "%s" that a later write would have refused is mended at creation, to the format
    // that takes its precision as an argument. A second OptionMenu in one test is made with a
    // device name of its own.
    const db_handle bad_format = option_menu("(o.InputType 3) (o.DoubleFormat \"%s\")", "D1");
    EXPECT_NE(printed.find("Invalid DoubleFormat %s for component:"), std::string::npos) << printed;
    EXPECT_STREQ(comp::text_or_null(bad_format, comp::ATTR_DOUBLE_FORMAT), "%.*lf");
}

// An inquiry may answer differently from the stored attribute: it fails for a choice that is
// mixed, and it strips the mark from a computed size.
TEST_F(OptionTest, InquiryHidesTheMixedChoiceAndTheComputedSizeMark)
{
    const db_handle made = option_menu("(o.Names \"a\" \"b\") (o.Labels \"A\" \"B\")");
    ASSERT_EQ(modify_int(made, opt::ATTR_MIXED_VALUE, 1), 0) << printed;
    char** selected = nullptr;
    int32_t count = 0;
    // The inquiry is called directly on the kernel, so its stderr is captured by hand and put in
    // printed, where the message checks look.
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_class_inquire(made, comp::ATTR_SELECTED_NAMES, &selected, &count), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("when it is in mixed-value state"), std::string::npos) << printed;
    // The stored number carries the mark and the size together. The inquiry below must give back
    // the plain 24, so code that reads the attribute itself has to remove the mark first.
    ASSERT_EQ(_ui_attr_modify_int(made, opt::ATTR_IMAGE_WIDTH, opt::IMAGE_SIZE_COMPUTED | 24), 0);
    int32_t width = 0;
    EXPECT_EQ(_ui_krn_class_inquire(made, opt::ATTR_IMAGE_WIDTH, &width, nullptr), 0);
    EXPECT_EQ(width, 24);
}

// Each case makes its item names from a typed value array and its shown value from the single
// value, with the same formatting for both. Where a case gives no single value, zero is what gets
// formatted.
TEST_F(OptionTest, NumbersShowInTheirTextForms)
{
    struct Case {
        const char* resources;
        std::vector<std::string> names;
        const char16_t* value;
    };
    // Digits counts digits without the sign: 7 with Digits 3 and ShowSign becomes "+007", while 0
    // stays "000" with no sign. For doubles Digits is the number of decimals, and -1 gives the six
    // that printf uses by default. -0.125 is exactly halfway in binary and comes out as "-0.12".
    const Case cases[] = {
        {"(o.InputType 2) (o.Digits 3) (o.ShowSign 1) (o.Integers 7 -7 0) (o.Integer 3)", {"+007", "-007", "000"},
         u"+003"},
        {"(o.InputType 3) (o.Digits -1) (o.Doubles 1.5) (o.Double 2.25)", {"1.500000"}, u"2.250000"},
        {"(o.InputType 3) (o.Digits 2) (o.Doubles 1.5 -0.125)", {"1.50", "-0.12"}, u"0.00"},
        {"(o.InputType 3) (o.DoubleFormat \"%.1e\") (o.Doubles 1500)", {"1.5e+03"}, u"0.0e+00"},
    };
    // Each case is indexed into this array for its device, so a new case needs a new name here as
    // well.
    const char* devices[] = {"D0", "D1", "D2", "D3"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle made = option_menu(cases[i].resources, devices[i]);
        EXPECT_EQ(names(made, comp::ATTR_NAMES), cases[i].names) << cases[i].resources;
        EXPECT_EQ(opt::formatted_value(made), cases[i].value) << cases[i].resources;
    }
}

// The typed text is worked out as an expression before it is stored. 83/2 is 41.5 and becomes 42,
// so the division is not an integer one, and -83/2 becomes -42, away from zero. A product above
// the largest 32-bit integer stops at 2147483647 instead of wrapping round.
TEST_F(OptionTest, TypedExpressionsRoundHalfAwayAndStopAtTheLimit)
{
    // The low MinInteger leaves room for the negative result, so -42 shows the rounding and not a
    // clamp to the range.
    const db_handle made = option_menu("(o.InputType 2) (o.Editable 1) (o.MinInteger -2147483647)");
    struct Case {
        const char16_t* typed;
        int32_t stored;
    };
    for (const Case& c : {Case{u"83/2", 42}, Case{u"-83/2", -42}, Case{u"2147483647*2", 2147483647},
                          Case{u"41", 41}}) {
        opt::option_commit_text(made, c.typed);
        EXPECT_EQ(attr(made, comp::ATTR_INTEGER), c.stored);
        // A commit also clears the changed mark, so the value counts as settled once it is stored.
        EXPECT_EQ(attr(made, opt::ATTR_VALUE_CHANGED), 0);
    }
    // Above the limit, then clamped to the range.
    ASSERT_EQ(modify_int(made, comp::ATTR_MAX_INTEGER, 100), 0) << printed;
    // Two limits apply one after the other: the product first stops at 2147483647, and that is
    // then clamped to MaxInteger, giving 100. A product that wrapped round to a negative number
    // would not end there.
    opt::option_commit_text(made, u"2147483647*2");
    EXPECT_EQ(attr(made, comp::ATTR_INTEGER), 100);
}

// The same OptionMenu is followed through new Names, a limit on what can be selected, the mixed
// state and a new choice. The next checks depend on the state the previous ones left.
TEST_F(OptionTest, TheShownChoiceFollowsNamesValueAndMixedState)
{
    const db_handle made = option_menu("(o.Label \"several\")");
    // Setting Names on an OptionMenu that had none makes the first item the choice without any
    // explicit selection.
    ASSERT_EQ(modify_names(made, comp::ATTR_NAMES, {"a", "b", "c"}), 0) << printed;
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"a"}));
    // The field keeps a list of its own with a single row, separate from the popup list. It holds
    // the chosen item only, so its Names are "a" and not "a", "b", "c". The handle is kept and
    // read again at the end, after the choice has moved.
    const db_handle one_row = opt::list_of(made);
    ASSERT_NE(one_row, DB_HANDLE_ERROR);
    EXPECT_EQ(names(one_row, comp::ATTR_NAMES), (std::vector<std::string>{"a"}));
    // With SelectableNames the first selectable item shows.
    ASSERT_EQ(modify_names(made, opt::ATTR_SELECTABLE_NAMES, {"b", "c"}), 0) << printed;
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"b"}));
    // In the mixed state the OptionMenu's own Label stands in for the choice in the field.
    ASSERT_EQ(modify_int(made, opt::ATTR_MIXED_VALUE, 1), 0) << printed;
    EXPECT_EQ(shown_value(made), u"several");
    // Choosing an item ends the mixed state by itself; the caller does not have to reset
    // MixedValue.
    ASSERT_EQ(modify_names(made, comp::ATTR_SELECTED_NAMES, {"c"}), 0) << printed;
    EXPECT_EQ(attr(made, opt::ATTR_MIXED_VALUE), 0);
    EXPECT_EQ(shown_value(made), u"");  // the labels were emptied with Names
    EXPECT_EQ(names(one_row, comp::ATTR_NAMES), (std::vector<std::string>{"c"}));
}

// With typed values the value leads and the choice follows it. A value found among the items
// selects that item; any other value is still stored and shown, but leaves both the OptionMenu and
// its popup list without a selection.
TEST_F(OptionTest, AnIntegerThatIsNoItemShowsItselfAndChoosesNothing)
{
    const db_handle made = option_menu("(o.InputType 2) (o.Integers 1 5 9) (o.Integer 5)");
    EXPECT_EQ(names(made, comp::ATTR_NAMES), (std::vector<std::string>{"1", "5", "9"}));
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"5"}));
    EXPECT_EQ(shown_value(made), u"5");
    // 7 is not one of 1, 5 and 9, yet the write succeeds, because Integers lists the items and
    // does not limit the value.
    ASSERT_EQ(modify_int(made, comp::ATTR_INTEGER, 7), 0) << printed;
    EXPECT_EQ(shown_value(made), u"7");
    EXPECT_TRUE(names(made, comp::ATTR_SELECTED_NAMES).empty());
    EXPECT_TRUE(names(opt::popup_list_of(made), comp::ATTR_SELECTED_NAMES).empty());
    // Going back to a listed value selects its item again, so the empty selection is not a lasting
    // state.
    ASSERT_EQ(modify_int(made, comp::ATTR_INTEGER, 9), 0) << printed;
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"9"}));
    EXPECT_EQ(shown_value(made), u"9");
}

// ---- Keyboard ------------------------------------------------------------------------------------

TEST_F(OptionTest, ArrowsWalkTheSelectableItemsAndKeepTheKeyAtTheEnds)
{
    const db_handle made = option_menu("(o.Names \"a\" \"b\" \"c\" \"d\" \"e\")");
    watch(made, {UI_ACTION_SELECT});
    // The indices count from 0, so 1, 3 and 4 are "b", "d" and "e". The choice "a" is no longer
    // selectable and gives way to "b", the start of the walk below.
    ASSERT_EQ(modify_ints(made, opt::ATTR_SELECTABLE_ITEMS, {1, 3, 4}), 0) << printed;
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"b"}));
    struct Step {
        int32_t key;
        const char* chosen;
    };
    // Down from "b" skips "c" and lands on "d". Up returns to "b", and a second Up finds nothing
    // selectable above it and stays. The key is answered with 1 even then, so it does not go on to
    // another component.
    for (const Step& s : {Step{comp::KEY_DOWN, "d"}, Step{comp::KEY_UP, "b"}, Step{comp::KEY_UP, "b"},
                          Step{comp::KEY_END, "e"}, Step{comp::KEY_DOWN, "e"}, Step{comp::KEY_HOME, "b"}}) {
        EXPECT_EQ(key(made, s.key), 1);
        EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{s.chosen})) << s.key;
    }
    // Down, Up, End and Home change the choice; the keys at the ends do not.
    EXPECT_EQ(fired(), (std::vector<int32_t>(4, UI_ACTION_SELECT)));
    // Every item selectable: the ends hold too.
    const db_handle plain = option_menu("(o.Names \"a\" \"b\" \"c\")", "D1");
    watch(plain, {UI_ACTION_SELECT});
    for (const Step& s : {Step{comp::KEY_UP, "a"}, Step{comp::KEY_END, "c"}, Step{comp::KEY_DOWN, "c"}}) {
        EXPECT_EQ(key(plain, s.key), 1);
        EXPECT_EQ(names(plain, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{s.chosen})) << s.key;
    }
    // Of the three keys only End moves the choice, from "a" to "c". Up at the top and Down at the
    // bottom leave it alone and fire nothing.
    EXPECT_EQ(fired(), (std::vector<int32_t>{UI_ACTION_SELECT}));
}

// An empty choice must not be treated as if the first item were chosen: Down would then step to
// "b" in the first case. In the second case "a" cannot be selected, so the first item that can is
// "b".
TEST_F(OptionTest, DownWithNothingChosenChoosesTheFirstSelectableItem)
{
    struct Case {
        const char* resources;
        const char* first;
    };
    const Case cases[] = {
        {"(o.Names \"a\" \"b\" \"c\")", "a"},
        {"(o.Names \"a\" \"b\" \"c\") (o.SelectableNames \"b\" \"c\")", "b"},
    };
    const char* devices[] = {"D0", "D1"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle made = option_menu(cases[i].resources, devices[i]);
        // A new OptionMenu chooses an item by itself, so the empty state has to be made, and the
        // assertion confirms it before the key is sent.
        opt::deselect(made);
        ASSERT_EQ(opt::popup_choice(made), -1);
        EXPECT_EQ(key(made, comp::KEY_DOWN), 1);
        EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{cases[i].first}))
            << cases[i].resources;
    }
}

// Each step replaces the whole text of the field and then fires Input on the field itself. The
// OptionMenu reacts to its field's action, which is the path typing takes.
TEST_F(OptionTest, TypedTextChoosesTheLabelItEqualsAtMatchLength)
{
    const db_handle made = option_menu("(o.Editable 1) (o.MatchLength 3) (o.Names \"n1\" \"n2\" \"n3\") "
                                       "(o.Labels \"one\" \"two\" \"three\")");
    const db_handle field = opt::input_of(made);
    ASSERT_NE(field, DB_HANDLE_ERROR);
    struct Step {
        const char16_t* typed;
        std::vector<std::string> chosen;
    };
    const Step steps[] = {
        {u"two", {"n2"}},  // equal to a label at MatchLength: chosen
        {u"tw", {}},       // matching no label: the choice is cleared
        {u"one", {"n1"}},
        {u"twos", {}},     // longer than every match: the choice is cleared
        {u"three", {"n3"}},
    };
    for (const Step& step : steps) {
        // Setting the value alone is not enough for the check; the Input fired next is what makes
        // the OptionMenu compare the text with its labels.
        set_value(field, step.typed);
        ASSERT_EQ(_ui_krn_fire_action(field, UI_ACTION_INPUT), 0);
        (void)fired();
        EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), step.chosen) << std::string(step.typed, step.typed + 2);
    }
    // The matched labels are the field's completion list.
    EXPECT_EQ(_ui_attr_count(field, opt::ATTR_VALUES), 3);
}

// The letter is compared with the labels and not with the names: "b" matches "banana" and
// "blueberry", whose names are "b" and "c". The search starts behind the current choice and wraps
// round, so pressing the same letter alternates between the two.
TEST_F(OptionTest, TypingAFirstLetterWalksTheMatchingLabelsRound)
{
    const db_handle made = option_menu("(o.Names \"a\" \"b\" \"c\") (o.Labels \"apple\" \"banana\" \"blueberry\")");
    ASSERT_EQ(modify_names(made, comp::ATTR_SELECTED_NAMES, {"b"}), 0) << printed;
    EXPECT_EQ(key(made, 0, 'b'), 1);
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"c"}));
    EXPECT_EQ(key(made, 0, 'b'), 1);
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"b"}));
    // No label starts with "z", so the key is not taken and the choice remains. The 0 lets the
    // caller pass the key on.
    EXPECT_EQ(key(made, 0, 'z'), 0);
    EXPECT_EQ(shown_value(made), u"banana");
}

// While the list is open, moves fire Trigger and the Select is held back until the closing. A
// listener for Select therefore sees one choice, however many items the arrows passed on the way.
TEST_F(OptionTest, WhileOpenArrowsTriggerAndClosingSelectsOnce)
{
    const db_handle made = option_menu("(o.Names \"a\" \"b\" \"c\")");
    watch(made, {UI_ACTION_SELECT, UI_ACTION_TRIGGER, UI_ACTION_OPEN, UI_ACTION_CLOSE});
    EXPECT_EQ(key(made, comp::KEY_DOWN, 0, 4), 1);  // Alt+Down opens
    EXPECT_EQ(attr(made, opt::ATTR_SHOWN), 1);
    // Opening takes the key for itself: Alt+Down does not also move the choice.
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"a"}));
    EXPECT_EQ(key(made, comp::KEY_DOWN), 1);
    EXPECT_EQ(key(made, comp::KEY_DOWN), 1);
    EXPECT_EQ(opt::option_show_popup(made, 0, false), 0);
    // The order is part of the rule: two Downs give two Triggers, then Close comes before the one
    // Select, so a Select callback runs after the list has reported its closing.
    EXPECT_EQ(fired(), (std::vector<int32_t>{UI_ACTION_OPEN, UI_ACTION_TRIGGER, UI_ACTION_TRIGGER, UI_ACTION_CLOSE,
                                             UI_ACTION_SELECT}));
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"c"}));
}

// Esc closes the list with the choice it had at the opening, taking back
// the moves the arrows made in it; Tab, F4 and the menu key close it with
// one Select for those moves. The list's selection agrees with the choice
// either way.
TEST_F(OptionTest, EscClosesWithTheChoiceItHadAndInsensitiveOnesDoNotOpen)
{
    constexpr int32_t KEY_ESC = 1;
    constexpr int32_t KEY_F4 = 18;
    constexpr int32_t KEY_MENU = 27;
    const struct {
        int32_t key;
        const char* device;
        const char* chosen;
        const char16_t* shown;
        size_t selects;
    } closing[] = {{KEY_ESC, "D0", "a", u"A", 0},
                   {comp::KEY_TAB, "D1", "b", u"B", 1},
                   {KEY_F4, "D2", "b", u"B", 1},
                   {KEY_MENU, "D3", "b", u"B", 1}};
    // Each closing key gets a fresh OptionMenu that starts at "a" and moves to "b" in the open
    // list. Esc must bring back "a" with no Select, and the other keys keep "b" with exactly one.
    for (const auto& c : closing) {
        const db_handle made =
            option_menu("(o.Names \"a\" \"b\" \"c\") (o.Labels \"A\" \"B\" \"C\")", c.device);
        watch(made, {UI_ACTION_SELECT});
        ASSERT_EQ(opt::option_show_popup(made, 1, false), 0);
        EXPECT_EQ(key(made, comp::KEY_DOWN), 1);
        // The arrow changes the choice itself while the list is still open, which is why Esc has
        // something to restore.
        EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"b"}));
        EXPECT_EQ(key(made, c.key), 1) << c.key;
        EXPECT_EQ(attr(made, opt::ATTR_SHOWN), 0) << c.key;
        EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{c.chosen})) << c.key;
        // The popup list has a selection of its own. Restoring only the OptionMenu's choice would
        // leave "b" marked when the list opens again.
        EXPECT_EQ(names(opt::popup_list_of(made), comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{c.chosen}))
            << c.key << ": the list's selection agrees with the choice";
        EXPECT_EQ(shown_value(made), c.shown) << c.key;
        EXPECT_EQ(fired(), std::vector<int32_t>(c.selects, UI_ACTION_SELECT)) << c.key;
    }
    const db_handle made = option_menu("(o.Names \"a\" \"b\" \"c\")", "D4");
    ASSERT_EQ(modify_int(made, comp::ATTR_SENSITIVE, 0), 0) << printed;
    // The refusal is reported by the result, and the list stays shut, so callers cannot assume
    // that a request to open succeeded.
    EXPECT_EQ(opt::option_show_popup(made, 1, false), -1);
    EXPECT_EQ(attr(made, opt::ATTR_SHOWN), 0);
}

TEST_F(OptionTest, TheMenuKeyClosesAnOpenListAndIsLeftAloneOtherwise)
{
    constexpr int32_t KEY_MENU = 27;
    const db_handle made = option_menu("(o.Names \"a\" \"b\" \"c\")");
    // The key is taken only while there is a list to close. Closed, it returns 0, so that the menu
    // key can still serve its usual purpose elsewhere.
    EXPECT_EQ(key(made, KEY_MENU), 0) << "closed: the key goes on";
    ASSERT_EQ(opt::option_show_popup(made, 1, false), 0);
    EXPECT_EQ(key(made, comp::KEY_DOWN), 1);
    EXPECT_EQ(key(made, KEY_MENU), 1);
    EXPECT_EQ(attr(made, opt::ATTR_SHOWN), 0);
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"b"}));
    EXPECT_EQ(names(opt::popup_list_of(made), comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"b"}))
        << "the list's selection follows the choice the closing selected";
}

// The wheel walks the choice of a closed OptionMenu like the arrows; over
// an open list it goes to the list and leaves the choice.
TEST_F(OptionTest, TheWheelWalksAClosedChoiceAndGoesToAnOpenList)
{
    const db_handle made = option_menu("(o.Names \"a\" \"b\" \"c\")");
    ASSERT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"a"}));
    // The wheel's direction is passed as a key code in the upper half of the argument, from bit 16
    // up.
    const int32_t down = comp::KEY_DOWN << 16;
    EXPECT_EQ(opt::option_mousewheel(made, 0, 0, down, 1), 1);
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"b"}));
    ASSERT_EQ(opt::option_show_popup(made, 1, false), 0);
    (void)opt::option_mousewheel(made, 0, 0, down, 1);
    // Over the open list the wheel neither closes it nor moves the choice: "b" from the closed
    // step must still be there.
    EXPECT_EQ(attr(made, opt::ATTR_SHOWN), 1);
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"b"}));
    ASSERT_EQ(opt::option_show_popup(made, 0, false), 0);
    ASSERT_EQ(modify_int(made, comp::ATTR_SENSITIVE, 0), 0) << printed;
    // An insensitive OptionMenu does not take the wheel at all and returns 0, with the choice
    // unchanged.
    EXPECT_EQ(opt::option_mousewheel(made, 0, 0, down, 1), 0);
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"b"}));
}

// ---- The popup's place ----------------------------------------------------------------------------

// The popup's rows open below the OptionMenu, above it near the bottom of
// the work area, and on the side with more room when they fit on neither
// (one row taller than half the work area, or a work area not starting at
// 0); a long list takes whole rows up to half the work area less the
// OptionMenu.
TEST(OptionPopupPlace, RowsOpenBelowAboveOrOnTheLargerSide)
{
    struct Case {
        const char* what;
        ui_rect menu;
        ui_rect work;
        opt::popup_heights rows;
        opt::popup_span expected;
    };
    const ui_rect screen = {0, 0, 1280, 1000};
    // The rows hold 4 plus 16 for each row, so 164 is ten rows. For the long list, half of 1000
    // less the OptionMenu's 20 is 480, which holds 30 rows, and the 4 is added on top: 484. Where
    // neither side holds even one row of 50 with its 4, the larger side is filled: 45 above
    // against 35 below gives the span from 0 to 45.
    const Case cases[] = {
        {"below", {100, 100, 80, 20}, screen, {4, 16, 164}, {120, 164}},
        {"long: whole rows up to half", {100, 100, 80, 20}, screen, {4, 16, 3204}, {120, 4 + 30 * 16}},
        {"near the bottom: above", {100, 900, 80, 20}, screen, {4, 16, 164}, {736, 164}},
        {"ending on the bottom edge: above", {100, 816, 80, 20}, screen, {4, 16, 164}, {652, 164}},
        {"neither, more room above", {0, 45, 80, 20}, {0, 0, 1280, 100}, {4, 50, 204}, {0, 45}},
        {"neither, equal room: below, cut", {0, 40, 80, 20}, {0, 0, 1280, 100}, {4, 50, 204}, {60, 40}},
        {"neither, more room below, cut", {0, 30, 80, 20}, {0, 0, 1280, 100}, {4, 50, 204}, {50, 50}},
        {"work area lower down, more room above", {0, 95, 80, 20}, {0, 50, 1280, 100}, {4, 50, 204}, {50, 45}},
    };
    for (const Case& c : cases) {
        // A span that would end exactly on the bottom edge does not count as fitting: 836 + 164 is
        // 1000, so the popup goes above to 816 - 164 = 652. With equal room on both sides, below
        // wins.
        const opt::popup_span got = opt::option_popup_rows_span(c.menu, c.work, c.rows);
        EXPECT_EQ(got.start, c.expected.start) << c.what;
        EXPECT_EQ(got.length, c.expected.length) << c.what;
    }
}

// The popup starts where it lines up with the field; where it would reach
// the work area's right edge it ends where the OptionMenu ends, and where
// that would pass the left edge it takes the side with more room, never
// leaving the work area.
TEST(OptionPopupPlace, ColumnsLineUpWithTheFieldOrItsRightEdge)
{
    struct Case {
        const char* what;
        ui_rect menu;
        ui_rect work;
        int32_t left;
        int32_t width;
        opt::popup_span expected;
    };
    const ui_rect wide = {0, 0, 1280, 1000};
    const ui_rect narrow = {0, 0, 300, 1000};
    // A span reaching the right edge is moved so that it ends at left plus the OptionMenu's width:
    // 1201 + 70 = 1271, less 150, is 1121. If that start lies outside the area, the room on both
    // sides is compared. For left 201 and width 350 there are 291 to the left and 99 to the right,
    // so the popup takes 0 to 291.
    const Case cases[] = {
        {"fits", {100, 100, 70, 20}, wide, 101, 150, {101, 150}},
        {"near the right edge: right-aligned", {1200, 100, 70, 20}, wide, 1201, 150, {1121, 150}},
        {"touching the right edge: right-aligned", {1100, 100, 70, 20}, wide, 1130, 150, {1050, 150}},
        {"too wide, more room left", {200, 100, 90, 20}, narrow, 201, 350, {0, 291}},
        {"too wide, more room right", {10, 100, 90, 20}, narrow, 11, 350, {11, 289}},
        {"work area right of 0", {1400, 100, 90, 20}, {1280, 0, 300, 1000}, 1401, 350, {1280, 211}},
    };
    for (const Case& c : cases) {
        const opt::popup_span got = opt::option_popup_columns_span(c.menu, c.work, c.left, c.width);
        EXPECT_EQ(got.start, c.expected.start) << c.what;
        EXPECT_EQ(got.length, c.expected.length) << c.what;
        // These two bounds hold for each case whatever its expected span says, so a mistyped
        // expectation cannot let a popup outside the work area pass.
        EXPECT_GE(got.start, c.work.x) << c.what;
        EXPECT_LE(got.start + got.length, c.work.x + c.work.width) << c.what;
    }
}

// ---- Value operations ------------------------------------------------------------------------------

TEST_F(OptionTest, InsertIntegerPlacesBehindOrBeforeAndRefusesDuplicates)
{
    enum : int32_t { INSERT_INTEGER = 2396, INSERT_INTEGERS = 2398 };
    struct Case {
        ui_attr_slot existing;
        ui_attr_slot value;
        int32_t placement;
        int result;
        std::vector<int32_t> after;
    };
    // Placement 1 puts the new value behind the existing one and 0 before it. If the existing
    // value is not found, as with 4, the meaning turns to the ends of the list: 1 inserts at the
    // front and 0 at the end. A value already present, such as 9, is refused.
    const Case cases[] = {
        {5, 7, 1, 0, {1, 5, 7, 9}},
        {5, 7, 0, 0, {1, 7, 5, 9}},
        {4, 7, 1, 0, {7, 1, 5, 9}},
        {4, 7, 0, 0, {1, 5, 9, 7}},
        {5, 9, 1, -1, {1, 5, 9}},
    };
    const char* devices[] = {"D0", "D1", "D2", "D3", "D4"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const db_handle made = option_menu("(o.InputType 2) (o.Integers 1 5 9)", devices[i]);
        ui_attr_slot arguments[] = {c.existing, c.value, 24, c.placement, 0};
        EXPECT_EQ(_ui_krn_class_do_operation(made, INSERT_INTEGER, arguments), c.result) << i;
        EXPECT_EQ(ints(made, opt::ATTR_INTEGERS), c.after) << i;
        // The names are made from the values, so their number has to follow an insertion and stay
        // the same after a refusal.
        EXPECT_EQ(names(made, comp::ATTR_NAMES).size(), c.after.size()) << i;
    }
    const db_handle made = option_menu("(o.InputType 2) (o.Integers 1 5 9)", "D5");
    // 3 would be new but 9 is already there. The whole insertion fails, and 3 must not be left
    // behind in the list.
    int32_t two[] = {3, 9};
    ui_attr_slot arguments[] = {1, 2, krn_slot(two), 0};
    EXPECT_EQ(_ui_krn_class_do_operation(made, INSERT_INTEGERS, arguments), -1);
    EXPECT_EQ(ints(made, opt::ATTR_INTEGERS), (std::vector<int32_t>{1, 5, 9}));
}

// The steps share one OptionMenu and build on each other's order: the move makes 1, 9, 5, the
// refused operations must leave exactly that, and the last deletion removes its two ends.
TEST_F(OptionTest, MoveDeleteAndModifyKeepTheValuesDistinct)
{
    enum : int32_t { MOVE_INTEGERS = 2400, DELETE_INTEGERS_BY_INDEX = 2405, INTEGER_MODIFY = 2426 };
    const db_handle made = option_menu("(o.InputType 2) (o.Integers 1 5 9)");
    int32_t nine[] = {9};
    ui_attr_slot move[] = {1, 1, krn_slot(nine)};
    EXPECT_EQ(_ui_krn_class_do_operation(made, MOVE_INTEGERS, move), 0);
    EXPECT_EQ(ints(made, opt::ATTR_INTEGERS), (std::vector<int32_t>{1, 9, 5}));
    EXPECT_EQ(names(made, comp::ATTR_NAMES), (std::vector<std::string>{"1", "9", "5"}));
    // The order must change in three places together: the values, the OptionMenu's names and the
    // popup list's names. Otherwise an index would mean a different item in each.
    EXPECT_EQ(names(opt::popup_list_of(made), comp::ATTR_NAMES), (std::vector<std::string>{"1", "9", "5"}));
    // Changing the item 5 into 9 would make two items with the same value, and since items are
    // addressed by value the second could not be reached.
    ui_attr_slot modify_to_existing[] = {5, comp::ATTR_INTEGER, 9, 0};
    EXPECT_EQ(_ui_krn_class_do_operation(made, INTEGER_MODIFY, modify_to_existing), -1);
    EXPECT_EQ(ints(made, opt::ATTR_INTEGERS), (std::vector<int32_t>{1, 9, 5}));
    // An index given twice is an error and is not quietly counted once. Index 3 is refused too,
    // because three items end at index 2, and both refusals leave the list whole.
    int32_t twice[] = {1, 1};
    ui_attr_slot delete_twice[] = {2, krn_slot(twice)};
    EXPECT_EQ(_ui_krn_class_do_operation(made, DELETE_INTEGERS_BY_INDEX, delete_twice), -1);
    int32_t past_end[] = {3};
    ui_attr_slot delete_past_end[] = {1, krn_slot(past_end)};
    EXPECT_EQ(_ui_krn_class_do_operation(made, DELETE_INTEGERS_BY_INDEX, delete_past_end), -1);
    EXPECT_EQ(ints(made, opt::ATTR_INTEGERS), (std::vector<int32_t>{1, 9, 5}));
    // The indices need not be in rising order. In 1, 9, 5 they name 5 and 1, so only 9 is left.
    int32_t ends[] = {2, 0};
    ui_attr_slot delete_ends[] = {2, krn_slot(ends)};
    EXPECT_EQ(_ui_krn_class_do_operation(made, DELETE_INTEGERS_BY_INDEX, delete_ends), 0);
    EXPECT_EQ(ints(made, opt::ATTR_INTEGERS), (std::vector<int32_t>{9}));
    EXPECT_EQ(names(made, comp::ATTR_NAMES), (std::vector<std::string>{"9"}));
}

TEST_F(OptionTest, TextOperationsNeedAnEditableOptionMenu)
{
    enum : int32_t { INSERT_TEXT = 2046 };
    const db_handle made = option_menu("(o.Names \"a\" \"b\")");
    ui_attr_slot arguments[] = {krn_slot(u"x"), 0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_class_do_operation(made, INSERT_TEXT, arguments), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Attempt to perform operation: 2046, on read-only OptionMenu:"), std::string::npos)
        << printed;
    // The font operation must not be caught by the refusal for read-only OptionMenus. Only the
    // missing message is checked; the operation's own result is left open.
    ui_attr_slot font[] = {krn_slot("Sans"), 0, 0};
    testing::internal::CaptureStderr();
    (void)_ui_krn_class_do_operation(made, comp::OP_SET_FONT, font);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("read-only OptionMenu"), std::string::npos) << printed;
}

// The context-menu query: none over an open list; an editable OptionMenu's
// field (a TextArea, which allows one only with a popup menu) answers for
// it; a read-only one answers as any component does.
TEST_F(OptionTest, AContextMenuIsAskedOfTheFieldAndNeverOverAnOpenList)
{
    enum : int32_t { CONTEXT_MENU_QUERY = 2172 };
    const struct {
        int32_t editable;
        bool open;
        int32_t answer;
    } cases[] = {{0, false, 1}, {1, false, 0}, {0, true, 0}, {1, true, 0}};
    const char* devices[] = {"D0", "D1", "D2", "D3"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const db_handle made =
            option_menu("(o.Names \"a\" \"b\") (o.Editable " + std::to_string(c.editable) + ")", devices[i]);
        ASSERT_NE(made, DB_HANDLE_ERROR);
        if (c.open) {
            ASSERT_EQ(opt::option_show_popup(made, 1, false), 0);
        }
        // The answer starts at -1, which is neither of the valid answers, so a query that nobody
        // fills in shows up. The operation returns 0 in all four cases: "no context menu" is an
        // answer and not a failure.
        int32_t answer = -1;
        ui_attr_slot arguments[] = {krn_slot(&answer), 0};
        EXPECT_EQ(_ui_krn_class_do_operation(made, CONTEXT_MENU_QUERY, arguments), 0) << i;
        EXPECT_EQ(answer, c.answer) << i;
        (void)opt::option_show_popup(made, 0, false);
    }
}

// The text shown at a point of an editable OptionMenu is the typed text of
// its field, not the OptionMenu's own Label.
TEST_F(OptionTest, TheDisplayedTextIsTheFieldsOrTheOpenListsOwn)
{
    enum : int32_t { GET_DISPLAY_TEXT = 2309 };
    const db_handle made = option_menu("(o.Names \"a\" \"b\") (o.Labels \"Alpha\" \"Beta\") (o.Editable 1) "
                                       "(o.Label \"Caption\") (o.HelpText \"Pick one\")");
    ASSERT_NE(made, DB_HANDLE_ERROR);
    ASSERT_EQ(modify(made, opt::ATTR_VALUE, u"typed"), 0) << printed;
    // The lambda returns the operation's result and hands the two texts out through its arguments,
    // so the caller owns them and frees them after the comparison.
    const auto ask = [&](char16_t** text, char16_t** help) {
        const ui_point point{2, 2};
        ui_rect rect{-1, -1, -1, -1};
        ui_attr_slot arguments[] = {krn_slot(&point), krn_slot(&rect), krn_slot(text), krn_slot(help), 0};
        return _ui_krn_class_do_operation(made, GET_DISPLAY_TEXT, arguments);
    };
    char16_t* text = nullptr;
    char16_t* help = nullptr;
    ASSERT_EQ(ask(&text, &help), 0);
    // A missing text is replaced by a marker, because building a string from a null pointer is
    // undefined. The check then fails with a readable message.
    EXPECT_EQ(std::u16string(text != nullptr ? text : u"<null>"), u"typed");
    EXPECT_EQ(std::u16string(help != nullptr ? help : u"<null>"), u"Pick one");
    freemem(text);
    freemem(help);
}

} // namespace

namespace {

// ---- Trails --------------------------------------------------------------------------------------

struct option_trail_calls {
    std::vector<std::string> registered;
    std::vector<std::u16string> read;
};

// The callbacks installed below capture nothing and so cannot reach the fixture. They note their
// calls in this one record, which outlives a single test and therefore has to be emptied for each.
option_trail_calls& opm_trail()
{
    static option_trail_calls calls;
    return calls;
}

// The trail's registrations and reads noted where the command manager
// would take them; the reader sets the name the line gives.
struct OptionTrailTest : OptionTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        OptionTest::install_kinds(containers, buttons);
        // The table is static because its address is handed over and its callbacks are called long
        // after this function has returned.
        static ui_cmd_queries queries{};
        queries.size = sizeof queries;
        queries.trail_register_class_action_attr = [](int32_t class_id, int32_t action, int32_t attribute) {
            opm_trail().registered.push_back(std::to_string(class_id) + ":" + std::to_string(action) + ":" +
                                             std::to_string(attribute));
            return 0;
        };
        // This reader ignores the content of the line and always chooses "c". The test can thus
        // tell that the read went through here, and it checks the line's text separately in the
        // record.
        queries.trl_read_action = [](db_handle component, int32_t, const char16_t* data) {
            opm_trail().read.emplace_back(data);
            const char* name = "c";
            return _ui_krn_class_modify(component, comp::ATTR_SELECTED_NAMES, &name, 1);
        };
        _uicmd_set_queries(&queries);
        // Emptied last, so that the record starts clean for the registrations that this test's own
        // classes make.
        opm_trail() = {};
    }
};

TEST_F(OptionTrailTest, SelectUpdateAndInputWriteTheirValuesAndKeyNothing)
{
    const db_handle made = option_menu("(o.Names \"a\" \"b\" \"c\")");
    std::vector<std::string> own;
    // The record holds the registrations of other classes as well. The colon belongs to the
    // prefix, so that a class number which merely starts with the same digits is not taken for
    // this one.
    for (const std::string& entry : opm_trail().registered)
        if (entry.rfind(std::to_string(KRN_CLASS_OPTION_MENU) + ":", 0) == 0)
            own.push_back(entry);
    const auto entry = [](int32_t action, int32_t attribute) {
        return std::to_string(KRN_CLASS_OPTION_MENU) + ":" + std::to_string(action) + ":" + std::to_string(attribute);
    };
    for (const std::string& wanted : {entry(UI_ACTION_SELECT, comp::ATTR_SELECTED_NAMES),
                                      entry(UI_ACTION_UPDATE, opt::ATTR_VALUE), entry(UI_ACTION_INPUT, opt::ATTR_VALUE)})
        EXPECT_NE(std::find(own.begin(), own.end(), wanted), own.end()) << wanted;
    // The writer adds the registered attribute after the line's head.
    for (int32_t action : {UI_ACTION_SELECT, UI_ACTION_UPDATE, UI_ACTION_INPUT})
        EXPECT_EQ(_ui_krn_write_trail_data(made, action), -1) << action;
    EXPECT_EQ(_ui_krn_get_trail_output(made, UI_ACTION_KEY), 0) << "Key stays out of the trail";
    // Reading a Select remembers the choice it replaces for undo.
    ASSERT_EQ(modify_names(made, comp::ATTR_SELECTED_NAMES, {"b"}), 0) << printed;
    EXPECT_EQ(_ui_krn_read_trail_data(made, UI_ACTION_SELECT, u"1 `c`"), 0);
    EXPECT_EQ(opm_trail().read, std::vector<std::u16string>{u"1 `c`"});
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"c"}));
    // The remembered choice is kept as an index: 1 is "b", the item being replaced, while "c"
    // would be 2.
    EXPECT_EQ(attr(made, opt::ATTR_FOCUS_ITEM), 1);
    EXPECT_EQ(_ui_krn_undo_callback(made, UI_ACTION_SELECT), 0);
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"b"}));
}

// A replay goes through the same steps as a user: the list opens, the item is chosen in it, the
// list closes, and then Select fires. At the end the list is shut again.
TEST_F(OptionTest, AReplayedSelectOpensTheListFirstAndChoosesInIt)
{
    const db_handle made = option_menu("(o.Names \"a\" \"b\" \"c\")");
    watch(made, {UI_ACTION_OPEN, UI_ACTION_CLOSE, UI_ACTION_SELECT});
    const char* chosen[] = {"b"};
    ui_attr_slot replay[] = {UI_ACTION_SELECT, 1, krn_slot(chosen)};
    EXPECT_EQ(_ui_krn_class_do_operation(made, comp::OP_REPLAY_ACTION, replay), 0);
    EXPECT_EQ(fired(), (std::vector<int32_t>{UI_ACTION_OPEN, UI_ACTION_CLOSE, UI_ACTION_SELECT}));
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"b"}));
    EXPECT_EQ(attr(made, opt::ATTR_SHOWN), 0);
    // A name that is no item replays nothing.
    const char* unknown[] = {"z"};
    ui_attr_slot refused[] = {UI_ACTION_SELECT, 1, krn_slot(unknown)};
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_class_do_operation(made, comp::OP_REPLAY_ACTION, refused), -1);
    printed = testing::internal::GetCapturedStderr();
    // The unknown name is found before the list opens, so not even Open and Close are fired.
    EXPECT_TRUE(fired().empty());
    EXPECT_EQ(names(made, comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"b"}));
}

// A replayed drop or drag over an item opens the list and goes on over
// that item in it; one that is over no item opens nothing.
TEST_F(OptionTest, AReplayedDragOverAnItemOpensTheListOverIt)
{
    // With three items, 0 to 2 name an item, while 3 and -1 are over none. The list opens for the
    // first group only.
    const struct {
        int32_t action;
        int32_t index;
        int32_t shown;
    } cases[] = {{UI_ACTION_DROP, 1, 1}, {UI_ACTION_DRAG_OVER, 2, 1}, {UI_ACTION_DRAG_ENTER, 0, 1},
                 {UI_ACTION_DROP, 3, 0}, {UI_ACTION_DRAG_OVER, -1, 0}};
    const char* devices[] = {"D0", "D1", "D2", "D3", "D4"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const db_handle made = option_menu("(o.Names \"a\" \"b\" \"c\")", devices[i]);
        ASSERT_NE(made, DB_HANDLE_ERROR);
        ui_attr_slot replay[] = {c.action, c.index, 0};
        EXPECT_EQ(_ui_krn_class_do_operation(made, comp::OP_REPLAY_ACTION, replay), 0) << i;
        // The OptionMenu stores the index as it was given, even 3 or -1, and the replay succeeds.
        // Only the popup list is kept at -1 when there is no item to mark.
        EXPECT_EQ(attr(made, opt::ATTR_DROP_ITEM_INDEX), c.index) << i;
        EXPECT_EQ(attr(made, opt::ATTR_SHOWN), c.shown) << i;
        EXPECT_EQ(attr(opt::popup_list_of(made), opt::ATTR_DROP_ITEM_INDEX), c.shown != 0 ? c.index : -1) << i;
        (void)opt::option_show_popup(made, 0, false);
    }
}

// The field's image column: an editable OptionMenu's Bitmap (or a given
// ImageWidth) widens it and moves the typed text right; a read-only one
// shows the chosen item's image in the popup list's column.
TEST_F(OptionTest, TheImageColumnWidensTheFieldAndMovesItsText)
{
    // The label layouts as the started graphics layer answers them.
    struct queries_reset {
        ui_gfx_queries saved{};
        // The current queries are saved first and only the label layout is replaced in a copy, so
        // the other graphics queries keep working during the test.
        queries_reset()
        {
            saved.size = sizeof saved;
            _ui_gfx_get_queries(&saved);
            ui_gfx_queries label = saved;
            label.label_get_parts = _ui_label_parts_of_alignment;
            _ui_gfx_set_queries(&label);
        }
        // Restoring in the destructor also covers an ASSERT that leaves the test early; later
        // tests would otherwise run with the replaced queries. The image queries are cleared here
        // too.
        ~queries_reset()
        {
            _ui_gfx_set_queries(&saved);
            _ui_img_set_queries(nullptr);
        }
    } reset;
    layout_fixture::every_image_loads(16);
    const int32_t room = _ui_scale(1);
    // An editable field grows by the image plus one scaled unit, and its text moves by the same
    // amount. ImageWidth 20 reserves its column without any image. The given ButtonAlignment keeps
    // the extra width but leaves the text at 0. The read-only case grows by the image's 16 alone.
    const struct {
        const char* settings;
        int32_t wider;     // than the same OptionMenu without an image
        int32_t left_pos;  // where the typed text starts
        int32_t image_width; // as inquired
    } cases[] = {
        {"(o.Editable 1) (o.Bitmap \"pic\")", 16 + room, 16 + room, 16},
        {"(o.Editable 1) (o.ImageWidth 20)", 20 + room, 20 + room, 20},
        {"(o.Editable 1) (o.Bitmap \"pic\") (o.ButtonAlignment 4413)", 16 + room, 0, 16},
        {"(o.ItemImage \"i\" \"j\")", 16, 0, -32768},
    };
    int32_t device = 0;
    for (const auto& c : cases) {
        // The plain twin is editable exactly when the case is, so the difference in width comes
        // from the image settings and not from the kind of field.
        const std::string editable = std::string(c.settings).find("Editable") != std::string::npos ? "(o.Editable 1)" : "";
        const db_handle plain =
            option_menu("(o.Names \"a\" \"b\") " + editable, ("D" + std::to_string(device++)).c_str());
        const db_handle pictured =
            option_menu("(o.Names \"a\" \"b\") " + std::string(c.settings), ("D" + std::to_string(device++)).c_str());
        ASSERT_NE(plain, DB_HANDLE_ERROR);
        ASSERT_NE(pictured, DB_HANDLE_ERROR);
        ui_size plain_size{};
        ui_size pictured_size{};
        ui_size least{};
        ASSERT_EQ(_ui_krn_get_size(plain, &plain_size, &least), 0);
        ASSERT_EQ(_ui_krn_get_size(pictured, &pictured_size, &least), 0);
        // Only the difference is compared, so the test does not depend on how wide the font or the
        // style makes an OptionMenu.
        EXPECT_EQ(pictured_size.width - plain_size.width, c.wider) << c.settings;
        EXPECT_EQ(attr(pictured, opt::ATTR_LEFT_POS), c.left_pos) << c.settings;
        int32_t width = 0;
        EXPECT_EQ(_ui_krn_class_inquire(pictured, opt::ATTR_IMAGE_WIDTH, &width, nullptr), 0) << c.settings;
        EXPECT_EQ(width, c.image_width) << c.settings;
    }
}

// Item operations go to the popup list, which shares the OptionMenu's
// items: an inquiry finds an item's index, a modify of the chosen item's
// label shows at once in the field's row; a value's item takes _Selected and
// answers _Index through the value operations.
TEST_F(OptionTest, ItemOperationsReachThePopupListAndTheShownChoiceFollows)
{
    enum : int32_t {
        ITEM_MODIFY = 2201,
        ITEM_INQUIRE = 2202,
        ITEM_INDEX_INQUIRE = 2280,
        INTEGER_INDEX_MODIFY = 2427,
        INTEGER_INQUIRE = 2428,
        INDEX = 554,
        SELECTED = 516,
    };
    const db_handle made = option_menu("(o.Names \"a\" \"b\" \"c\") (o.Labels \"Alpha\" \"Beta\" \"Gamma\")", "D0");
    ASSERT_NE(made, DB_HANDLE_ERROR);
    ASSERT_EQ(modify_names(made, comp::ATTR_SELECTED_NAMES, {"b"}), 0) << printed;
    int32_t index = -1;
    ui_attr_slot by_name[] = {krn_slot("c"), INDEX, krn_slot(&index), 0};
    EXPECT_EQ(_ui_krn_class_do_operation(made, ITEM_INQUIRE, by_name), 0);
    EXPECT_EQ(index, 2);
    // The variable still holds 2 from the inquiry by name, so the 1 read afterwards can only come
    // from this inquiry.
    ui_attr_slot by_index[] = {1, INDEX, krn_slot(&index), 0};
    EXPECT_EQ(_ui_krn_class_do_operation(made, ITEM_INDEX_INQUIRE, by_index), 0);
    EXPECT_EQ(index, 1);
    // "b" is the chosen item, so its new label has to arrive in two places: in the OptionMenu's
    // Labels and in the field's one row. Relabelling an item that is not chosen would not test the
    // second.
    ui_attr_slot relabel[] = {krn_slot("b"), comp::ATTR_LABEL, krn_slot(u"Bee"), 0};
    EXPECT_EQ(_ui_krn_class_do_operation(made, ITEM_MODIFY, relabel), 0);
    EXPECT_EQ(labels(made), (std::vector<std::u16string>{u"Alpha", u"Bee", u"Gamma"}));
    EXPECT_EQ(labels(opt::list_of(made)), std::vector<std::u16string>{u"Bee"}) << "the field's one row";

    const db_handle numbers = option_menu("(o.InputType 2) (o.Integers 1 5 9)", "D1");
    ASSERT_NE(numbers, DB_HANDLE_ERROR);
    // The first argument is an index here, not a value: 2 is the third item, which is why 9
    // becomes the popup list's selection.
    ui_attr_slot select[] = {2, SELECTED, 1, 0};
    EXPECT_EQ(_ui_krn_class_do_operation(numbers, INTEGER_INDEX_MODIFY, select), 0);
    EXPECT_EQ(names(opt::popup_list_of(numbers), comp::ATTR_SELECTED_NAMES), (std::vector<std::string>{"9"}));
    // Reset because the last inquiry left a 1, the very number expected below; without this an
    // inquiry that wrote nothing would pass.
    index = -1;
    ui_attr_slot where[] = {5, INDEX, krn_slot(&index), 0};
    EXPECT_EQ(_ui_krn_class_do_operation(numbers, INTEGER_INQUIRE, where), 0);
    EXPECT_EQ(index, 1);
}

// An OptionMenu deleted with its list open leaves the active menus.
TEST_F(OptionTest, DeletedWithItsListOpenItLeavesTheActiveMenus)
{
    const db_handle made = option_menu("(o.Names \"a\" \"b\")");
    ASSERT_NE(made, DB_HANDLE_ERROR);
    // The handle is captured by value and only compared, never used to reach the component, so the
    // check still works after the deletion. The list of active menus is asked for anew on each
    // call.
    const auto active = [made] {
        const db_handle* menus = nullptr;
        const int32_t count = _ui_get_active_menus(&menus);
        return std::count(menus, menus + count, made) > 0;
    };
    ASSERT_EQ(opt::option_show_popup(made, 1, false), 0);
    // Without this check the final one would also pass if opening had never entered the OptionMenu
    // among the active menus.
    ASSERT_TRUE(active());
    EXPECT_EQ(_ui_krn_delete_component(component("l"), "o"), 0);
    EXPECT_FALSE(active());
}

} // namespace
