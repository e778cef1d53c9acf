// The TextArea's line store, geometry, text replacement and scrolling on
// TextAreas made from resource texts at display kind 0 (no views: the
// layout lands in the working attributes when the TextArea is placed).
#include <algorithm>
#include <string>

#include "tests/ui/components/sub_component_hand_over.h"
#include "tests/ui/components/text/textarea_fixture.h"
#include "ui/components/scrolling/internal/scrolling_internal.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/db_value.h"
#include "zarevud/rtlcore/memmgr.h"

// ---- Line store ----------------------------------------------------------------------------------

TEST_F(TextAreaTest, LinesOfTheValue)
{
    // Expected results for one value. The length counts the line breaks too, and `last` is the
    // text of the final line, which is empty when the value ends in a break.
    struct Case {
        const char16_t* value;
        int32_t lines;
        int32_t length;
        std::u16string last;
    };
    // A break ends one line and opens the next, so "a\n" has two lines. "ab\ncd\n\nef" gives the
    // lines "ab", "cd", "" and "ef", and its length is 2+1+2+1+0+1+2 = 9.
    const Case cases[] = {
        {u"", 1, 0, u""},
        {u"a\n", 2, 2, u""},
        {u"ab\ncd\n\nef", 4, 9, u"ef"},
    };
    // An area without a value still has one empty line, so the line count starts at 1 while the
    // length is 0.
    const db_handle made = area("(t.MaxLen 100)");
    EXPECT_EQ(lines(made), 1);
    EXPECT_EQ(at(made, ta::ATTR_VALUE_LENGTH), 0);
    for (const Case& c : cases) {
        set_value(made, c.value);
        EXPECT_EQ(lines(made), c.lines);
        EXPECT_EQ(at(made, ta::ATTR_VALUE_LENGTH), c.length);
        EXPECT_EQ(line(made, lines(made) - 1), c.last);
        EXPECT_EQ(value(made), c.value);
    }
    set_value(made, u"a\n");
    EXPECT_EQ(ta::store_of(made)->length(0), 1);
    EXPECT_EQ(ta::store_of(made)->length(1), 0);
}

// Password wins over RichText: the store then holds no runs for any line, and the area holds no
// value styles. The second area has RichText alone and shows that the same text does get runs
// there.
TEST_F(TextAreaTest, PasswordKeepsRichTextWithoutRuns)
{
    const db_handle masked = area("(t.RichText 1) (t.Password 1)");
    set_value(masked, u"ab\ncd");
    EXPECT_FALSE(ta::store_of(masked)->has_runs());
    for (int32_t i = 0; i < lines(masked); ++i)
        EXPECT_EQ(ta::store_of(masked)->at(i).runs, nullptr);
    EXPECT_FALSE(comp::holds(masked, ta::ATTR_VALUE_STYLES));
    const db_handle rich = area("(t.RichText 1)", "E");
    set_value(rich, u"ab\ncd");
    EXPECT_TRUE(ta::store_of(rich)->has_runs());
    EXPECT_NE(ta::store_of(rich)->at(1).runs, nullptr);
}

TEST_F(TextAreaTest, UnchangedValueStillRunsTheModify)
{
    const db_handle made = area("");
    // The kernel asks same_value whether a write would change anything. For the three text
    // attributes the class has to say 1 for the empty value of a new area, and for MaxLen with a
    // null value 0.
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(made);
    ASSERT_NE(methods, nullptr);
    ASSERT_NE(methods->same_value, nullptr);
    for (int32_t attribute : {ta::ATTR_VALUE, ta::ATTR_STRING, ta::ATTR_WIDE_STRING})
        EXPECT_EQ(methods->same_value(made, attribute, u"", 1), 1) << attribute;
    EXPECT_EQ(methods->same_value(made, ta::ATTR_MAX_LEN, nullptr, 1), 0);
    // The empty value written again brings the lines back from Value.
    type(made, u"xy");
    EXPECT_EQ(value(made), u"xy");
    // The empty text was also the value before "xy" was typed, so a modify skipped as unchanged
    // would leave the typed line in the store. A length of 0 afterwards shows that the write went
    // through.
    EXPECT_EQ(_ui_krn_class_modify(made, ta::ATTR_WIDE_STRING, u"", 1), 0);
    EXPECT_EQ(at(made, ta::ATTR_VALUE_LENGTH), 0);
}

// The bars get a change once, after it is stored; when
// handing it over fails, the modify fails with the TextArea's own report.
TEST_F(TextAreaTest, TheSubComponentsGetAChangeOnceAfterItIsStored)
{
    const db_handle made = area("");
    {
        // This log lets the hand-over succeed and notes the area's ATTR_VALUE at that moment. The
        // inner block ends its life before the refusing log below is made, so the two are not
        // active together.
        HandOverLog log(HandOverLog::Pass, ta::ATTR_VALUE);
        EXPECT_EQ(ta::textarea_modify(made, ta::ATTR_WIDE_STRING, u"xy", 1), 0);
        // The text is written as ATTR_WIDE_STRING but looked up as ATTR_VALUE. One entry means no
        // second hand-over under that attribute, and "xy" as the watched value means the store was
        // updated first.
        const std::vector<HandOverLog::Seen> seen = log.of(made, ta::ATTR_VALUE);
        ASSERT_EQ(seen.size(), 1U);
        EXPECT_EQ(seen[0].watched, u"xy");
    }
    HandOverLog refusing(HandOverLog::Refuse);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ta::textarea_modify(made, ta::ATTR_MAX_LEN, db_int_data(5), 1), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("textarea_modify - failed in modifying of attributes for sub-components of TextArea"))
        << printed;
    EXPECT_FALSE(reported("failed modifying attributes of TextArea")) << printed;
    // A failed hand-over does not roll the attribute back: the modify returns -1, yet MaxLen
    // already reads 5.
    EXPECT_EQ(at(made, ta::ATTR_MAX_LEN), 5) << "stored before the hand-over";
}

TEST_F(TextAreaTest, TheStoreFindsLinesOfPositionsAndTheWidestLine)
{
    ta::line_store store;
    // Widths are made up as 10, 20, 30, 40 and 50 and have nothing to do with the texts, so the
    // store can be tested without fonts or a placed area.
    std::vector<ta::text_line> made(5);
    const char16_t* texts[] = {u"one", u"", u"three", u"x", u"fifth"};
    for (int32_t i = 0; i < 5; ++i) {
        made[static_cast<size_t>(i)].text = texts[i];
        made[static_cast<size_t>(i)].width = 10 * (i + 1);
    }
    // A new store already holds one line. Replacing that line with five gives a count of 5;
    // inserting them without removing it would give 6.
    store.replace(0, 1, made.data(), 5);
    EXPECT_EQ(store.count(), 5);
    // The five texts have 14 characters, and the four breaks between them bring the total to 18.
    // The last line has no break after it.
    EXPECT_EQ(store.total_length(), 3 + 0 + 5 + 1 + 5 + 4);
    EXPECT_EQ(store.max_width(), 50);
    struct Case {
        int32_t position, line, column;
    };
    const Case cases[] = {{0, 0, 0}, {3, 0, 3}, {4, 1, 0}, {5, 2, 0}, {10, 2, 5}, {11, 3, 0}, {18, 4, 5}, {99, 4, 5}};
    for (const Case& c : cases) {
        int32_t column = -1;
        EXPECT_EQ(store.line_of(c.position, &column), c.line) << c.position;
        EXPECT_EQ(column, c.column) << c.position;
    }
    // The widest line goes: the next widest is found.
    store.replace(4, 1, nullptr, 0);
    EXPECT_EQ(store.max_width(), 40);
    EXPECT_EQ(store.offset_of(3), 11);
    // An edit in the middle moves the offsets after it.
    ta::text_line longer;
    longer.text = u"THREE!";
    store.replace(2, 1, &longer, 1);
    int32_t column = 0;
    EXPECT_EQ(store.line_of(12, &column), 3);
    EXPECT_EQ(column, 0);
}

// The widest line followed through edits of the widest and the others,
// asked after each step and after several steps at once.
TEST_F(TextAreaTest, TheWidestLineFollowsEditsOfEveryLine)
{
    struct Step {
        const char* what;
        int32_t line;
        int32_t removed;   // lines replaced (0: inserted before line)
        int32_t width;     // of the one new line; -1: none
        int32_t widest;    // -1: not asked after this step
    };
    // Starting from widths 10, 20 and 30, the steps give 10 20 35, then 10 20 40, 10 20 15, 25 20
    // 15, 25 25 20 15, 25 20 15, 5 20 15 and finally 5 50 20 15. Each row depends on the ones
    // before it, so a step added or moved changes the expected numbers of those that follow.
    const Step steps[] = {
        {"the widest grows", 2, 1, 35, 35},
        {"and grows again", 2, 1, 40, 40},
        {"then shrinks below another", 2, 1, 15, 20},
        {"another grows past it", 0, 1, 25, 25},
        {"one as wide joins", 1, 0, 25, -1},
        {"the first of the two goes", 0, 1, -1, 25},
        {"the second shrinks unasked", 0, 1, 5, -1},
        {"a wider one comes", 1, 0, 50, 50},
    };
    ta::line_store store;
    std::vector<ta::text_line> made(3);
    for (int32_t i = 0; i < 3; ++i)
        made[static_cast<size_t>(i)].width = 10 * (i + 1);
    store.replace(0, 1, made.data(), 3);
    ASSERT_EQ(store.max_width(), 30);
    for (const Step& step : steps) {
        ta::text_line line;
        line.width = step.width;
        // With a width of -1 the number of new lines is 0, so the line is only removed and the
        // negative width never enters the store.
        store.replace(step.line, step.removed, &line, step.width >= 0 ? 1 : 0);
        if (step.widest >= 0) {
            EXPECT_EQ(store.max_width(), step.widest) << step.what;
        }
    }
    // A plain scan over the remaining lines gives the widest independently of whatever the store
    // remembers; here both must come to 50.
    int32_t widest = 0;
    for (int32_t i = 0; i < store.count(); ++i)
        widest = std::max(widest, store.at(i).width);
    EXPECT_EQ(store.max_width(), widest);
}

// ---- Geometry ------------------------------------------------------------------------------------

TEST_F(TextAreaTest, ScrollBarPositionPlacesTheBars)
{
    // ReadingOrder 1 mirrors the layout: position 9 gives both bars, with the vertical one at the
    // left edge and the horizontal one at the bottom.
    const db_handle made = area("(t.ScrollBarPosition 9) (t.ReadingOrder 1)");
    const ta::bar_placement placement = ta::placement_of(made);
    EXPECT_TRUE(placement.vertical);
    EXPECT_TRUE(placement.left);
    EXPECT_TRUE(placement.horizontal);
    EXPECT_FALSE(placement.top);
    (void)_ui_attr_modify_int(made, ta::ATTR_VERT_SCROLL_WIDTH, 15);
    (void)_ui_attr_modify_int(made, ta::ATTR_HORZ_SCROLL_HEIGHT, 15);
    ta::split_rects split{};
    // With bars 15 thick in a 200 by 100 rectangle, the vertical bar takes x 0 to 15, the content
    // starts at 15, and the horizontal bar starts at 100 - 15 = 85.
    ASSERT_GE(ta::split_rect(made, {0, 0, 200, 100}, &split), 0);
    EXPECT_EQ(split.vertical.x, 0);
    EXPECT_EQ(split.content.x, 15);
    EXPECT_EQ(split.horizontal.y, 85);
    // A negative width is refused with -1, where a usable rectangle gives 0 or more.
    EXPECT_EQ(ta::split_rect(made, {0, 0, -1, 100}, &split), -1);
    // The shared reading of ScrollBarPosition, unmirrored.
    struct Case {
        int32_t position, horizontal, vertical;
    };
    // The pairs tell only whether a bar exists, not on which side: 1 and 9 both read as 1, 1.
    // Positions 0, 5 and 12 give no bar, which is why other tests use 5 when bars would disturb
    // their measurements.
    const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 0}, {4, 0, 1}, {5, 0, 0},
                          {6, 0, 1}, {8, 1, 0}, {9, 1, 1}, {12, 0, 0}};
    for (const Case& c : cases) {
        (void)_ui_attr_modify_int(made, ta::ATTR_SCROLL_BAR_POSITION, c.position);
        // Starting at -1, which no case expects, makes an output that the call leaves unwritten
        // fail the comparison.
        int32_t horizontal = -1;
        int32_t vertical = -1;
        _ui_scrollbars_from_position(made, &horizontal, &vertical);
        EXPECT_EQ(horizontal, c.horizontal) << c.position;
        EXPECT_EQ(vertical, c.vertical) << c.position;
    }
}

TEST_F(TextAreaTest, BarsWhenNeededTakeNoSpaceForFittingText)
{
    const db_handle made = area("(t.ScrollBarsWhenNeeded 1) (t.Value \"ab\")");
    place(made, 300, 200);
    // Both bars exist as sub-components even while the text fits. What changes is the space: the
    // split marks neither as taken, and the content keeps the full width less the left and right
    // decoration.
    EXPECT_NE(_ui_krn_get_sub_component(made, ta::BAR_HORIZONTAL), DB_HANDLE_ERROR);
    EXPECT_NE(_ui_krn_get_sub_component(made, ta::BAR_VERTICAL), DB_HANDLE_ERROR);
    ta::split_rects split{};
    ASSERT_GE(ta::split_rect(made, {0, 0, 300, 200}, &split), 0);
    EXPECT_FALSE(split.horizontal_taken);
    EXPECT_FALSE(split.vertical_taken);
    EXPECT_EQ(split.content.width, 300 - at(made, comp::ATTR_LEFT_DECOR) - at(made, comp::ATTR_RIGHT_DECOR));
}

TEST_F(TextAreaTest, GravityNineKeepsTheRightEdgeAndPageDownStopsAtTheLimit)
{
    const std::string wide = "(t.Gravity 9) (t.ScrollBarPosition 5) (t.Value \"" + std::string(200, 'w') + "\")";
    const db_handle made = area(wide);
    place(made, 120, 60, "D", 10, 3);
    const int32_t right = at(made, ta::ATTR_RIGHT_POS);
    // The two resizes below widen the area by 20 each. A scroll limit above 40 leaves something to
    // scroll after both, so the 0 expected later comes from the scroll position and not from a
    // limit that ran out.
    ASSERT_GT(right, 40);
    EXPECT_EQ(ta::scroll_horz(made, ta::key_code_of(comp::KEY_END), 1, 0, false), 1);
    EXPECT_EQ(at(made, ta::ATTR_HORZ_SCROLL), right);
    const ui_rect grown = {0, 0, 140, 60};
    ASSERT_EQ(_ui_krn_resize(made, &grown), 0);
    // The area grew from 120 to 140, so the limit fell by 20. The scroll position falls with it,
    // which keeps the same end of the text at the right edge.
    EXPECT_EQ(at(made, ta::ATTR_HORZ_SCROLL), right - 20);
    // Not below 0.
    EXPECT_EQ(ta::scroll_horz(made, 0, 0, 5, false), 1);
    const ui_rect wider = {0, 0, 160, 60};
    // From a scroll position of 5, another 20 of width would lead to -15; the position stops at 0
    // instead.
    ASSERT_EQ(_ui_krn_resize(made, &wider), 0);
    EXPECT_EQ(at(made, ta::ATTR_HORZ_SCROLL), 0);
    // PgDn: by the text width, never beyond the limit.
    const int32_t width = at(made, ta::ATTR_LEFT_POS);
    EXPECT_EQ(ta::scroll_horz(made, ta::key_code_of(comp::KEY_PAGE_DOWN), 1, 0, false), 1);
    EXPECT_EQ(at(made, ta::ATTR_HORZ_SCROLL), std::min(width, at(made, ta::ATTR_RIGHT_POS)));
    for (int i = 0; i < 20; ++i)
        (void)ta::scroll_horz(made, ta::key_code_of(comp::KEY_PAGE_DOWN), 1, 0, false);
    EXPECT_EQ(at(made, ta::ATTR_HORZ_SCROLL), at(made, ta::ATTR_RIGHT_POS));
}

TEST_F(TextAreaTest, PointsMapToPositions)
{
    const db_handle made = area("(t.ScrollBarPosition 5)");
    set_value(made, u"abc\nde");
    place(made, 200, 200, "D", 10, 0);
    const int32_t height = at(made, ta::ATTR_LIST_ITEM_HEIGHT);
    // The height of a line is known only after the area is placed, and the points below are built
    // from it, so a height of 0 would make them meaningless.
    ASSERT_GT(height, 0);
    // Below the last line: the end of the text.
    EXPECT_EQ(ta::position_from_point(made, 5, 10 * height, false).position, 6);
    EXPECT_EQ(ta::position_from_point(made, 1000, 2, true).position, 3);
    EXPECT_EQ(ta::position_from_point(made, -50, height + 3, true).position, 4);
}

TEST_F(TextAreaTest, PasswordLinesAreMeasuredAsMaskCharacters)
{
    const db_handle masked = area("(t.Password 1) (t.ScrollBarPosition 5) (t.Value \"iii\")");
    place(masked, 200, 100);
    EXPECT_EQ(std::u16string(ta::displayed_line(masked, 0)), u"\u25CF\u25CF\u25CF");
    // The stored width must be that of three mask characters, not of "iii". The x of a column
    // follows the same measure; otherwise the caret would stand beside the characters shown.
    EXPECT_EQ(ta::store_of(masked)->at(0).width, ta::measure_text(masked, u"\u25CF\u25CF\u25CF", nullptr));
    EXPECT_EQ(ta::x_of_column(masked, 0, 3), ta::store_of(masked)->at(0).width);
}

TEST_F(TextAreaTest, NaturalSizeIsNeverBelowTheMinimum)
{
    const db_handle made = area("(t.SizeByContents 1)");
    ui_size natural{};
    ui_size minimum{};
    ASSERT_EQ(ta::textarea_get_size(made, &natural, &minimum), 0);
    EXPECT_GE(natural.width, minimum.width);
    EXPECT_GE(natural.height, minimum.height);
    EXPECT_GT(minimum.height, 0);
}

// ---- Replacement -----------------------------------------------------------------------------------

TEST_F(TextAreaTest, MaxLenBeepsAndCutsInsertions)
{
    const db_handle full = area("(t.MaxLen 5) (t.Value \"abcde\")");
    textarea_set_selection(full, 5, 5);
    // The caret is at the end of a text that already has MaxLen characters, so there is no room
    // and the typed character is dropped.
    type(full, u"x");
    EXPECT_EQ(value(full), u"abcde");
    // A selection of a longer text than MaxLen stays where no character fits.
    const db_handle longer = area("(t.MaxLen 5) (t.Value \"abcdefgh\")", "E");
    textarea_set_selection(longer, 0, 2);
    // Taking out the two selected characters would leave 6, still above the limit of 5. The call
    // returns 1 although nothing changes, and the selection is kept instead of being deleted.
    // MaxLen limits what is inserted; it did not shorten the longer initial value.
    EXPECT_EQ(textarea_replace_selection(longer, u"x", 0, TEXTAREA_UNDO_RECORD, 1, 0), 1);
    EXPECT_EQ(value(longer), u"abcdefgh");
    EXPECT_EQ(at(longer, ta::ATTR_SEL_ANCHOR_POS), 0);
    EXPECT_EQ(at(longer, ta::ATTR_CARET_POS), 2);
    // Ten pasted with three left: three go in; a pair cut in half stays out.
    const db_handle room = area("(t.MaxLen 8) (t.Value \"abcde\")", "F");
    textarea_set_selection(room, 5, 5);
    type(room, u"0123456789");
    EXPECT_EQ(value(room), u"abcde012");
    const db_handle pair = area("(t.MaxLen 7) (t.Value \"abcde\")", "G");
    textarea_set_selection(pair, 5, 5);
    // Two units are free. "z" takes one, and the emoji needs two UTF-16 units, so it does not fit.
    // The "y" behind it is not moved up into the free place, and the value ends one short of
    // MaxLen.
    type(pair, u"z\U0001F600y");
    EXPECT_EQ(value(pair), u"abcdez");
}

TEST_F(TextAreaTest, ReplacementKeepsLinesAndCaret)
{
    const db_handle made = area("(t.Value \"xyz\")");
    textarea_set_selection(made, 2, 2);
    type(made, u"a\nb");
    ASSERT_EQ(lines(made), 2);
    EXPECT_EQ(line(made, 0), u"xya");
    EXPECT_EQ(line(made, 1), u"bz");
    EXPECT_EQ(at(made, ta::ATTR_CARET_POS), 5);
    EXPECT_EQ(at(made, ta::ATTR_CARET_ROW), 1);
    EXPECT_EQ(at(made, ta::ATTR_CARET_COLUMN), 1);
    EXPECT_EQ(at(made, ta::ATTR_SEL_ANCHOR_POS), 5);
    EXPECT_EQ(at(made, ta::ATTR_VALUE_LENGTH), 6);
    EXPECT_EQ(value(made), u"xya\nbz");
    // Deleting a selection across the break joins the lines; placement 0
    // leaves the caret at the start.
    textarea_set_selection(made, 1, 5);
    // Positions 1 to 5 cover "ya\nb", so "x" and "z" end up on one line around the "Q". With
    // placement 1 the caret would go behind the new text, as it does after typing.
    EXPECT_EQ(textarea_replace_selection(made, u"Q", 1, TEXTAREA_UNDO_NONE, 0, 0), 1);
    EXPECT_EQ(value(made), u"xQz");
    EXPECT_EQ(at(made, ta::ATTR_CARET_POS), 1);
    // Nothing to do: the empty text over an empty selection.
    EXPECT_EQ(textarea_replace_selection(made, u"", 1, TEXTAREA_UNDO_NONE, 1, 0), 0);
    EXPECT_EQ(textarea_replace_selection(made, nullptr, 1, TEXTAREA_UNDO_NONE, 1, 0), 0);
    // Not editable: only forced changes.
    (void)_ui_attr_modify_int(made, ta::ATTR_EDITABLE, 0);
    EXPECT_EQ(textarea_replace_selection(made, u"n", 0, TEXTAREA_UNDO_NONE, 1, 0), 0);
    EXPECT_EQ(value(made), u"xQz");
}

TEST_F(TextAreaTest, TypedTextTakesTheStyleOfTheCharacterBefore)
{
    // "a" plain and "b" bold, as the markup writer puts them.
    ui_rtext_run bold = UI_RTEXT_DEFAULT_RUN;
    bold.flags |= UI_RTEXT_BOLD;
    bold.length = 1;
    bold.next = nullptr;
    ui_rtext_run plain = UI_RTEXT_DEFAULT_RUN;
    plain.length = 1;
    plain.next = &bold;
    char16_t* markup = nullptr;
    ASSERT_EQ(_ui_rtext_to_markup(u"ab", UI_RTEXT_CONTROL_WORDS, &plain, nullptr, &markup), 0);
    const db_handle made = area("(t.RichText 1)");
    ASSERT_EQ(_ui_krn_class_modify(made, ta::ATTR_RICH_VALUE, markup, 1), 0);
    // The markup was allocated by the writer and belongs to the test. It is released before the
    // lines and runs are read, so those checks do not lean on this buffer.
    freemem(markup);
    ASSERT_TRUE(ta::store_of(made)->has_runs());
    ASSERT_EQ(line(made, 0), u"ab");
    textarea_set_selection(made, 2, 2);
    type(made, u"c");
    ASSERT_EQ(line(made, 0), u"abc");
    // The runs: "a" plain, "bc" bold.
    const ui_rtext_run* runs = ta::store_of(made)->at(0).runs;
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(runs->flags & UI_RTEXT_BOLD, 0u);
    EXPECT_EQ(runs->length, 1);
    ASSERT_NE(runs->next, nullptr);
    EXPECT_NE(runs->next->flags & UI_RTEXT_BOLD, 0u);
    // The last run may give its length as 2 or as 0; both are accepted. The null `next` is the
    // real point: the typed "c" joined the bold run instead of starting a third one.
    EXPECT_TRUE(runs->next->length == 2 || runs->next->length == 0);
    EXPECT_EQ(runs->next->next, nullptr);
}

TEST_F(TextAreaTest, SelectionSetterCountsFromTheAnchor)
{
    const db_handle made = area("(t.MaxLen 100) (t.Value \"01234567890123456789\")");
    // A caret of -1 becomes the length of the text less the anchor, here 20 - 5 = 15. With the
    // anchor at 0 that is the end of the text, 20. An anchor of -1 is the end of the text itself.
    textarea_set_selection(made, 5, -1);
    EXPECT_EQ(at(made, ta::ATTR_SEL_ANCHOR_POS), 5);
    EXPECT_EQ(at(made, ta::ATTR_CARET_POS), 15);
    textarea_set_selection(made, 0, -1);
    EXPECT_EQ(at(made, ta::ATTR_CARET_POS), 20);
    textarea_set_selection(made, -1, 3);
    EXPECT_EQ(at(made, ta::ATTR_SEL_ANCHOR_POS), 20);
    textarea_select_range(made, 0, -1);
    EXPECT_EQ(at(made, ta::ATTR_CARET_POS), 20);
}

// ---- Scrolling -------------------------------------------------------------------------------------

TEST_F(TextAreaTest, BatchedRedrawsAreOnlyCollected)
{
    const db_handle made = area("");
    (void)_ui_attr_modify_int(made, ta::ATTR_TEXTAREA_REDRAW, 0x10000);
    // The value already in ATTR_TEXTAREA_REDRAW makes both calls return 0 and merely add their
    // flags. The original bit has to survive next to them.
    EXPECT_EQ(textarea_redraw(made, ta::REDRAW_TEXT), 0);
    EXPECT_EQ(textarea_redraw(made, ta::REDRAW_VERT_BAR), 0);
    EXPECT_EQ(at(made, ta::ATTR_TEXTAREA_REDRAW), 0x10000 | ta::REDRAW_TEXT | ta::REDRAW_VERT_BAR);
}

TEST_F(TextAreaTest, VerticalScrollAndBarValues)
{
    std::string text;
    // The break goes before every number but the first, so there is no empty line at the end and
    // the count is exactly 100.
    for (int i = 0; i < 100; ++i)
        text += (i > 0 ? "\n" : "") + std::to_string(i);
    std::u16string wide_text;
    for (char c : text)
        wide_text.push_back(static_cast<char16_t>(c));
    const db_handle made = area("(t.MaxLen 1000)");
    set_value(made, wide_text.c_str());
    ASSERT_EQ(lines(made), 100);
    // The first placement is only there to make the line height, spacing and decoration known. The
    // height for exactly ten lines is computed from them and set by the resize that follows.
    place(made, 200, 1, "D", 10, 1);
    const int32_t height = at(made, ta::ATTR_LIST_ITEM_HEIGHT);
    const db_handle bar = _ui_krn_get_sub_component(made, ta::BAR_VERTICAL);
    ASSERT_NE(bar, DB_HANDLE_ERROR);
    const int32_t frame = 2 * (at(made, ta::ATTR_VERT_SPACING) + at(made, ta::ATTR_INNER_SHADOW)) +
                          at(made, comp::ATTR_TOP_DECOR) + at(made, comp::ATTR_BOTTOM_DECOR) +
                          at(made, ta::ATTR_HORZ_SCROLL_HEIGHT);
    const ui_rect rect = {0, 0, 200, frame + 10 * height};
    ASSERT_EQ(_ui_krn_resize(made, &rect), 0);
    ASSERT_EQ(at(made, ta::ATTR_VISIBLE_LINES), 10);
    (void)textarea_scroll_vert(made, ta::key_code_of(comp::KEY_HOME), 1, 0, 0);
    ASSERT_EQ(at(made, ta::ATTR_VERT_SCROLL), 0);
    ta::update_bar_values(made, ta::BAR_VERTICAL);
    EXPECT_EQ(at(bar, comp::ATTR_MIN_INTEGER), 100);
    EXPECT_EQ(at(bar, comp::ATTR_MAX_INTEGER), 0);
    EXPECT_EQ(at(bar, comp::ATTR_PAGE_INTERVALS), 10);
    // The bar's value is the line just below the visible part: scroll 0 plus 10 visible lines. Its
    // range runs from 100 to 0, the minimum being the larger number.
    EXPECT_EQ(at(bar, comp::ATTR_INTEGER), 10);
    // The bar dragged to its bottom shows line 90 first.
    (void)_ui_attr_modify_int(bar, comp::ATTR_INTEGER, 100);
    EXPECT_EQ(ta::bar_update(static_cast<intptr_t>(made), ta::EVENT_VERT_BAR), 1);
    EXPECT_EQ(at(made, ta::ATTR_VERT_SCROLL), 90);
    // Five lines with four visible: one.
    (void)_ui_attr_modify_int(made, ta::ATTR_VISIBLE_LINES, 4);
    EXPECT_EQ(textarea_scroll_vert(made, ta::key_code_of(comp::KEY_UP), 5, 0, 0), 1);
    EXPECT_EQ(at(made, ta::ATTR_VERT_SCROLL), 89);
}

TEST_F(TextAreaTest, WheelOverVerticallyFittingTextScrollsHorizontally)
{
    const db_handle made =
        area("(t.ScrollBarPosition 5) (t.MaxLen 1000) (t.Value \"" + std::string(300, 'm') + "\")");
    place(made, 150, 200, "D", 10, 2);
    // Both conditions matter: nothing to scroll vertically, and something to scroll horizontally.
    // Only then does the wheel go sideways, by one character width a step, and it does so even
    // without a horizontal bar.
    ASSERT_EQ(at(made, ta::ATTR_BOTTOM_POS), 0);
    ASSERT_GT(at(made, ta::ATTR_RIGHT_POS), 0);
    EXPECT_EQ(ta::textarea_mousewheel(made, 0, 0, ta::key_code_of(comp::KEY_DOWN), 1), 1);
    EXPECT_EQ(at(made, ta::ATTR_HORZ_SCROLL), ta::char_width(made));
    EXPECT_EQ(at(made, ta::ATTR_VERT_SCROLL), 0);
    EXPECT_EQ(ta::textarea_mousewheel(made, 0, 0, ta::key_code_of(comp::KEY_END), 1), 1);
    EXPECT_EQ(at(made, ta::ATTR_HORZ_SCROLL), at(made, ta::ATTR_RIGHT_POS));
}

// ---- Dispatcher -------------------------------------------------------------------------------------

namespace {

// The step is a plain function pointer and cannot carry a counter of its own, so the count lives
// in a function static that the test sets to 0 before use.
int32_t& keys_seen()
{
    static int32_t seen = 0;
    return seen;
}

int count_editing_key(db_handle, int32_t)
{
    ++keys_seen();
    return 1;
}

// The area's handle arrives as the first argument, as registered with the action. Setting
// ATTR_KEY_PRESSED to 0 is how a callback takes the key away from the steps after it.
int change_key_pressed(intptr_t component, intptr_t)
{
    (void)_ui_attr_modify_int(static_cast<db_handle>(component), ta::ATTR_KEY_PRESSED, 0);
    return 0;
}

} // namespace

TEST_F(TextAreaTest, AKeyCallbackThatChangesTheKeyKeepsItFromTheEditingKeys)
{
    const db_handle made = area("");
    // The hook is shared by all areas, so the test puts it back to null at its end; otherwise
    // later tests would still reach the counting function.
    ta::editing_key_step() = count_editing_key;
    keys_seen() = 0;
    const int32_t key = ta::key_code_of(ta::KEY_BACKSPACE);
    EXPECT_EQ(ta::textarea_event(made, UI_ACTION_KEY, 0, key, nullptr), 1);
    EXPECT_EQ(keys_seen(), 1);
    ASSERT_EQ(_ui_krn_add_action(made, UI_ACTION_KEY, change_key_pressed, static_cast<intptr_t>(made), 0), 0);
    // The event still returns 1, so the return value cannot tell the two cases apart. Only the
    // counter, staying at 1, shows that the editing step was not reached.
    EXPECT_EQ(ta::textarea_event(made, UI_ACTION_KEY, 0, key, nullptr), 1);
    EXPECT_EQ(keys_seen(), 1);
    ta::editing_key_step() = nullptr;
}

TEST_F(TextAreaTest, ATimerTickAfterDestroyDoesNothing)
{
    const db_handle made = area("");
    // A tick on the living area also returns 0, so the checks after the delete rest on the call
    // coming back normally. The timer carries only the handle as a number, which can outlive the
    // component.
    ASSERT_EQ(ta::timer_tick(static_cast<intptr_t>(made), ta::TIMER_DRAG), 0);
    ASSERT_EQ(_ui_krn_delete_component(component("l"), "t"), 0);
    EXPECT_EQ(ta::timer_tick(static_cast<intptr_t>(made), ta::TIMER_CARET), 0);
    EXPECT_EQ(ta::timer_tick(static_cast<intptr_t>(made), ta::TIMER_DRAG), 0);
}
