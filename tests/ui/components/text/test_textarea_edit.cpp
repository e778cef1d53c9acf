// The TextArea's editing layer at display kind 0: inquire and modify with
// validation and the reaction to attributes, the operations, the editing
// keys and completion, undo and redo, run formats, the popup menu and
// change lists (word wrap needs a font: see the on-screen tests).
#include <string>
#include <vector>

#include "tests/ui/components/text/textarea_fixture.h"
#include "tests/zarevud/baselib/i18n_child.h"
#include "ui/components/buttons/checkbtn.h"
#include "ui/components/buttons/internal/checkbtn_internal.h"
#include "ui/components/menus/menu_pane.h"
#include "ui/components/buttons/pushbtn.h"
#include "ui/components/buttons/separator.h"
#include "ui/components/class_steps/internal/comp_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_clip.h"
#include "ui/loop/loop_dispatch.h"

namespace {

// Puts the pointer itself into an argument slot. No copy is made here, so the text must live until
// the operation returns.
ui_attr_slot wide(const char16_t* text)
{
    return static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(text));
}

// The same packing for a place the operation writes to. The variable's type must match what the
// operation stores there, since the slot carries no type.
template <typename T>
ui_attr_slot out(T* pointer)
{
    return static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(pointer));
}

// Code of a special key or of a key combination, with no modifiers unless given. Plain characters
// go through character() instead.
int32_t ta_key(int32_t number, int32_t modifiers = 0)
{
    return ta::key_code_of(number, modifiers);
}

// A typed character's key code is the character's own value, with no key number or modifier bits
// around it.
int32_t character(char16_t c)
{
    return static_cast<int32_t>(c);
}

} // namespace

// Adds short forms for operations, selections and key presses to the base fixture. Keys go through
// ta::key_input and operations through the kernel's dispatcher, so the tests exercise the same
// entry points as a running program.
struct TextAreaEditTest : TextAreaTest {
    int op(db_handle made, int32_t operation, std::vector<ui_attr_slot> arguments = {})
    {
        // Fills the argument list up to eight slots with zeros, because the operation gets a bare
        // pointer without a length. op(made, 2049) thus passes eight zeros, and an omitted output
        // pointer arrives as null. A list longer than eight would be cut.
        arguments.resize(8, 0);
        return _ui_krn_do_operation(made, operation, arguments.data());
    }
    static int32_t caret(db_handle made) { return at(made, ta::ATTR_CARET_POS); }
    static int32_t anchor(db_handle made) { return at(made, ta::ATTR_SEL_ANCHOR_POS); }
    // Equal positions leave no selection, only a caret at that place.
    static void select(db_handle made, int32_t from, int32_t to) { textarea_set_selection(made, from, to); }
    // Drops the answer whether the key was used. Tests that depend on that answer call
    // ta::key_input themselves.
    static void press(db_handle made, int32_t code) { (void)ta::key_input(made, code, true, nullptr); }
    // Sends one key per UTF-16 unit, so merging of undo entries, completion and change lists see
    // single keystrokes and not one inserted piece.
    static void type_keys(db_handle made, const char16_t* text)
    {
        for (const char16_t* c = text; *c != 0; ++c)
            press(made, character(*c));
    }
    int modify_text(db_handle made, int32_t attribute, const void* value)
    {
        // Standard error is captured around the change alone, which leaves just this change's
        // reports in printed for reported() to search.
        testing::internal::CaptureStderr();
        const int result = _ui_krn_class_modify(made, attribute, value, 1);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    // Operation 2050 hands out a text that the caller must free, so it is copied into a string
    // first. A null result reads as an empty text.
    std::u16string selected(db_handle made)
    {
        char16_t* text = nullptr;
        EXPECT_EQ(op(made, 2050, {out(&text)}), 0);
        std::u16string copy = text != nullptr ? text : u"";
        freemem(text);
        return copy;
    }
};

// ---- Inquire and modify ------------------------------------------------------------------------

TEST_F(TextAreaEditTest, AnOverLongValueIsReportedAndKeptWhole)
{
    // A Value longer than MaxLen is only reported: the change returns 0 and all 40 characters
    // stay. Cutting happens when MaxLen itself is lowered, as the next test shows.
    const db_handle made = area("(t.MaxLen 32)");
    const std::u16string forty(40, u'x');
    EXPECT_EQ(modify_text(made, ta::ATTR_VALUE, forty.c_str()), 0);
    EXPECT_TRUE(reported("textarea_validate - new value of length 40 is longer than maxlen (32) characters"))
        << printed;
    EXPECT_EQ(value(made), forty);
    EXPECT_EQ(at(made, ta::ATTR_VALUE_LENGTH), 40);
    // The class's own modify refuses a null text and leaves the text.
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(made);
    // Calls the class's method directly instead of going through _ui_krn_class_modify, so the
    // refusal of the null text is the class's own.
    testing::internal::CaptureStderr();
    EXPECT_EQ(methods->modify(made, ta::ATTR_VALUE, nullptr, 1), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("textarea_modify - failed validating attributes for TextArea: ")) << printed;
    EXPECT_EQ(value(made), forty);
}

TEST_F(TextAreaEditTest, LoweringMaxLenCutsTheTextAndPutsTheCaretAtTheCut)
{
    // The 11 characters of the text fit at first. With MaxLen 5 the text becomes hello, and caret
    // and anchor both land on 5, so no selection is left pointing past the new end.
    const db_handle made = area("(t.MaxLen 32)");
    set_value(made, u"hello world");
    EXPECT_EQ(modify(made, ta::ATTR_MAX_LEN, 5), 0);
    EXPECT_EQ(value(made), u"hello");
    EXPECT_EQ(caret(made), 5);
    EXPECT_EQ(anchor(made), 5);
}

TEST_F(TextAreaEditTest, TextAttributesAndTheirReactions)
{
    const db_handle made = area("(t.MaxLen 100) (t.UndoBufferSize 5)");
    // Three lines starting at 0, 4 and 8, with the text's end at 11. The caret positions below
    // follow from these starts.
    set_value(made, u"abc\ndef\nghi");
    // A line beyond the last puts the caret at the end.
    EXPECT_EQ(modify(made, ta::ATTR_CARET_ROW, 99), 0);
    EXPECT_EQ(caret(made), 11);
    EXPECT_EQ(modify(made, ta::ATTR_CARET_ROW, 1), 0);
    EXPECT_EQ(modify(made, ta::ATTR_CARET_COLUMN, 99), 0);
    // Column 99 is held to the line: row 1 starts at 4 and has three characters, so the caret
    // stops at 7, before the line break and not in the next line.
    EXPECT_EQ(caret(made), 7);
    // A new Value frees the history.
    type(made, u"x");
    EXPECT_NE(comp::ptr_or_null(made, ta::ATTR_UNDO_BUFFER), nullptr);
    set_value(made, u"new");
    // The old entries describe positions in a text that is gone, so they must not outlive the new
    // Value.
    EXPECT_EQ(comp::ptr_or_null(made, ta::ATTR_UNDO_BUFFER), nullptr);
    EXPECT_EQ(caret(made), 0);
    // Gravity 9 puts the caret at the end of a new Value.
    EXPECT_EQ(modify(made, ta::ATTR_GRAVITY, 9), 0);
    set_value(made, u"four");
    EXPECT_EQ(caret(made), 4);
    // Password on clears the text.
    EXPECT_EQ(modify(made, ta::ATTR_PASSWORD, 1), 0);
    EXPECT_EQ(value(made), u"");
    // The stored length has to follow the cleared text; code that reads it would otherwise work
    // with the old count of four.
    EXPECT_EQ(at(made, ta::ATTR_VALUE_LENGTH), 0);
}

TEST_F(TextAreaEditTest, StringAndWideStringReadAndWriteValue)
{
    const db_handle made = area("");
    // ATTR_STRING takes narrow text and stores it as the wide Value. Reading it back makes a new
    // narrow copy, which the caller frees.
    EXPECT_EQ(modify_text(made, ta::ATTR_STRING, "narrow"), 0);
    EXPECT_EQ(value(made), u"narrow");
    char* narrow = nullptr;
    ASSERT_EQ(_ui_krn_inquire(made, ta::ATTR_STRING, &narrow, nullptr), 0);
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "narrow");
    freemem(narrow);
    // The new Value left the caret at 0, so the mark lands in front of the word.
    type(made, u"!");
    char16_t* copy = nullptr;
    ASSERT_EQ(_ui_krn_inquire(made, ta::ATTR_WIDE_STRING, &copy, nullptr), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), u"!narrow");
    (void)_ui_attr_free(ta::ATTR_VALUE, &copy, 1);
}

TEST_F(TextAreaEditTest, SwitchingToRichTextKeepsTheTextAsOneDefaultRunPerLine)
{
    const db_handle made = area("(t.MaxLen 100)");
    // Two lines, because runs are kept by line: each line must get a run list of its own.
    set_value(made, u"ab\ncd");
    EXPECT_EQ(modify(made, comp::ATTR_RICH_TEXT, 1), 0);
    EXPECT_EQ(value(made), u"ab\ncd");
    // Stops the test here if there are no runs, since the loop below reads the lines' run
    // pointers.
    ASSERT_TRUE(ta::store_of(made)->has_runs());
    for (int32_t i = 0; i < 2; ++i) {
        const ui_rtext_run* run = ta::store_of(made)->at(i).runs;
        ASSERT_NE(run, nullptr);
        // No second run may follow: text that was plain has nothing to divide it, and the one run
        // carries the default flags.
        EXPECT_EQ(run->next, nullptr);
        EXPECT_EQ(run->flags, UI_RTEXT_DEFAULT_RUN.flags);
    }
    EXPECT_EQ(at(made, ta::ATTR_TEXTAREA_FORMAT), 1);
}

// ---- Operations ----------------------------------------------------------------------------------

TEST_F(TextAreaEditTest, BackspaceAndDeleteCountASelectionAsOneCharacter)
{
    // Operation 2048 deletes backward and 2047 forward. The selection runs from one position to
    // the other, and count is the number of characters asked for.
    struct Case {
        int32_t operation;
        int32_t count;
        int32_t from;
        int32_t to;
        std::u16string want;
    };
    // With cd selected in abcdef, a count of 2 spends the first on the whole selection and the
    // second on one neighbour: b going backward (aef), e going forward (abf). A count of 0 leaves
    // even the selection in place.
    const Case cases[] = {
        {2048, 1, 2, 4, u"abef"},  // backspace 1: the selection only
        {2048, 2, 2, 4, u"aef"},   // and one more
        {2048, 9, 2, 4, u"ef"},    // not below the start
        {2047, 1, 2, 4, u"abef"},  // delete 1: the selection only
        {2047, 2, 2, 4, u"abf"},   // and one more after it
        {2048, 0, 2, 4, u"abcdef"},
        {2047, 1, 6, 6, u"abcdef"}, // nothing after the end
    };
    const db_handle made = area("");
    for (const Case& c : cases) {
        // The TextArea is shared by the rows, so each one has to start from the full text again.
        set_value(made, u"abcdef");
        select(made, c.from, c.to);
        EXPECT_EQ(op(made, c.operation, {c.count}), 0);
        EXPECT_EQ(value(made), c.want) << c.operation << " " << c.count;
    }
}

TEST_F(TextAreaEditTest, CaretAndSelectionOperations)
{
    const db_handle made = area("");
    set_value(made, u"abc\nde");
    select(made, 1, 2);
    // Position -1 means the end of the text, here 6 with the line break counted, and the selection
    // from 1 to 2 is dropped.
    EXPECT_EQ(op(made, 2090, {-1}), 0);
    EXPECT_EQ(caret(made), 6);
    EXPECT_EQ(anchor(made), 6);
    // The selection is given backward, from 5 to 1, but operation 2095 answers in ascending order.
    // A caller need not know which end the caret is on.
    EXPECT_EQ(op(made, 2094, {5, 1}), 0);
    int32_t start = -1;
    int32_t end = -1;
    EXPECT_EQ(op(made, 2095, {out(&start), out(&end)}), 0);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 5);
    // The line break takes one position like any character, so 1 to 5 covers b, c, the break and
    // d.
    EXPECT_EQ(selected(made), u"bc\nd");
    EXPECT_EQ(op(made, 2049), 0);
    EXPECT_EQ(selected(made), u"abc\nde");
    // Without a place for the result the operation fails instead of dropping the text silently.
    EXPECT_EQ(op(made, 2050, {0}), -1);
}

TEST_F(TextAreaEditTest, LineQueries)
{
    const db_handle made = area("");
    set_value(made, u"abc\nde");
    int32_t number = -1;
    // Operation 2097 counts lines, not breaks: one break makes two lines. A null output pointer is
    // refused.
    EXPECT_EQ(op(made, 2097, {out(&number)}), 0);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(op(made, 2097, {0}), -1);
    struct Case {
        int32_t line;
        int32_t offset;
        int32_t length;
        std::u16string text;
    };
    const Case cases[] = {{0, 0, 4, u"abc\n"}, {1, 4, 2, u"de"}};
    for (const Case& c : cases) {
        int32_t got = -1;
        EXPECT_EQ(op(made, 2098, {c.line, out(&got)}), 0);
        EXPECT_EQ(got, c.offset);
        EXPECT_EQ(op(made, 2099, {c.line, out(&got)}), 0);
        EXPECT_EQ(got, c.length);
        char16_t* text = nullptr;
        EXPECT_EQ(op(made, 2100, {c.line, out(&text)}), 0);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::u16string(text), c.text);
        // Each text from operation 2100 is a separate allocation that the caller frees.
        freemem(text);
    }
    // An invalid line leaves the output alone.
    int32_t untouched = 77;
    // Lines count from 0, so 2 is one past the last. The operation still returns 0, so a caller
    // can tell an invalid line only by presetting the output.
    EXPECT_EQ(op(made, 2099, {2, out(&untouched)}), 0);
    EXPECT_EQ(untouched, 77);
    // A buffer of one character takes only the terminator.
    char16_t buffer[8] = {u'z', u'z'};
    int32_t written = -1;
    EXPECT_EQ(op(made, 2102, {0, out(buffer), 1, out(&written)}), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(written, 1);
    // The size counts the terminator, and so does the number written: room for 3 gives two
    // characters and the terminator, and the answer 3. The buffer holds ab although the line is
    // longer.
    EXPECT_EQ(op(made, 2102, {0, out(buffer), 3, out(&written)}), 0);
    EXPECT_EQ(std::u16string(buffer), u"ab");
    EXPECT_EQ(written, 3);
    // Replacing a line keeps its line break.
    EXPECT_EQ(op(made, 2114, {0, wide(u"xy")}), 0);
    EXPECT_EQ(value(made), u"xy\nde");
}

TEST_F(TextAreaEditTest, FindSelectsTheNextMatchAndWraps)
{
    const db_handle made = area("(t.MaxLen 100)");
    // The word two stands at 4 and at 12. A match is reported as a selection with the anchor at
    // its start and the caret after it.
    set_value(made, u"one two one two");
    int32_t count = -1;
    // The arguments are the text, the direction (1 forward, 0 backward), the flags and a place for
    // the count of matches.
    EXPECT_EQ(op(made, 2117, {wide(u"two"), 1, 0, out(&count)}), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(anchor(made), 4);
    EXPECT_EQ(caret(made), 7);
    // Flag 2: after the selected match.
    EXPECT_EQ(op(made, 2117, {wide(u"two"), 1, 2, out(&count)}), 0);
    EXPECT_EQ(anchor(made), 12);
    // Again: wraps to the first.
    EXPECT_EQ(op(made, 2117, {wide(u"two"), 1, 2, out(&count)}), 0);
    // From the match at 12 there is nothing further on, so the search goes on from the start and
    // reaches 4 again. The count is 1, as for a match found without wrapping.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(anchor(made), 4);
    // Without wrap-around nothing is found before the start.
    set_value(made, u"two one one");
    // The only match, at 0, now lies before the caret. Flag 0x80 forbids wrapping, so the first
    // search finds nothing; the second, with no flags, wraps to it.
    select(made, 4, 4);
    EXPECT_EQ(op(made, 2117, {wide(u"two"), 1, 0x80, out(&count)}), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(op(made, 2117, {wide(u"two"), 1, 0, out(&count)}), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(anchor(made), 0);
    // Case and whole words.
    set_value(made, u"Cat concat cat");
    EXPECT_EQ(op(made, 2117, {wide(u"cat"), 1, 0x20, out(&count)}), 0);
    // Flag 0x20 respects case, so Cat at 0 is passed over and the cat inside concat, at 7, is the
    // first match.
    EXPECT_EQ(anchor(made), 7);
    // The last find left its match selected. Going back to 0 makes the next search pass the same
    // candidates, so that flag 0x10, whole words, is what rejects the one at 7.
    select(made, 0, 0);
    EXPECT_EQ(op(made, 2117, {wide(u"cat"), 1, 0x20 | 0x10, out(&count)}), 0);
    EXPECT_EQ(anchor(made), 11);
    // Backward from the end.
    select(made, 14, 14);
    EXPECT_EQ(op(made, 2117, {wide(u"cat"), 0, 0, out(&count)}), 0);
    EXPECT_EQ(anchor(made), 11);
    // A text longer than the whole text.
    EXPECT_EQ(op(made, 2117, {wide(u"a much longer text than that"), 1, 0, out(&count)}), 0);
    // The count still holds 1 from the search before, so 0 shows that an unsuccessful search
    // writes it too.
    EXPECT_EQ(count, 0);
}

TEST_F(TextAreaEditTest, ReplaceAllIsOneUndoStep)
{
    // With CompressUndos off the history's size is counted in characters; 100 leaves ample room
    // for the whole replacement.
    const db_handle made = area("(t.MaxLen 100) (t.UndoBufferSize 100) (t.CompressUndos 0)");
    set_value(made, u"xxx");
    int32_t count = -1;
    // The arguments are the text, its replacement, the direction, the flags and the count. Flag 8
    // replaces all matches instead of the next one.
    EXPECT_EQ(op(made, 2118, {wide(u"x"), wide(u"yy"), 1, 8, out(&count)}), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(value(made), u"yyyyyy");
    // One undo (2126) brings back all three replaced characters and one redo (2127) replaces them
    // again, so the user does not step through single matches.
    EXPECT_EQ(op(made, 2126), 0);
    EXPECT_EQ(value(made), u"xxx");
    EXPECT_EQ(op(made, 2127), 0);
    EXPECT_EQ(value(made), u"yyyyyy");
    // Across lines: each line's positions follow the replacements before.
    set_value(made, u"ax\nbx\ncx");
    EXPECT_EQ(op(made, 2118, {wide(u"x"), wide(u"yy"), 1, 8, out(&count)}), 0);
    EXPECT_EQ(value(made), u"ayy\nbyy\ncyy");
    // Each line now takes four positions with its break: 0 to 3, 4 to 7, 8 to 11. The lines
    // started at 0, 3 and 6 before, so a start that missed the growth of the lines above would
    // give a wrong line or column. Position 11 is the end of the text.
    for (int32_t position : {0, 3, 4, 7, 8, 11}) {
        int32_t column = -1;
        EXPECT_EQ(ta::store_of(made)->line_of(position, &column), position / 4) << position;
        EXPECT_EQ(column, position % 4) << position;
    }
    // Find and replace one match.
    set_value(made, u"a-b-c");
    // Without flag 8 only the first match after the caret is replaced, and the second hyphen
    // stays.
    EXPECT_EQ(op(made, 2118, {wide(u"-"), wide(u"+"), 1, 0, out(&count)}), 0);
    EXPECT_EQ(value(made), u"a+b-c");
    EXPECT_EQ(count, 1);
}

TEST_F(TextAreaEditTest, FormatsOfRanges)
{
    const db_handle made = area("(t.RichText 1) (t.MaxLen 100)");
    set_value(made, u"abcdefgh");
    select(made, 2, 4);
    // The first number is the record's version, then come start and length, where -1 and -1 mean
    // the selection. The fourth says which properties the record speaks of and the fifth holds
    // their values: here the bit 4 selects bold and the bit 1 turns it on.
    int32_t bold[15] = {2, -1, -1, 4, 1, 0, 0};
    EXPECT_EQ(op(made, 2291, {out(bold)}), 0);
    std::vector<uint32_t> flags;
    for (const ui_rtext_run* run = ta::store_of(made)->at(0).runs; run != nullptr; run = run->next)
        flags.push_back(run->flags & UI_RTEXT_BOLD);
    // Making 2 to 4 bold splits the single run into ab, cd and efgh, of which only the middle one
    // is bold.
    EXPECT_EQ(flags, (std::vector<uint32_t>{0, UI_RTEXT_BOLD, 0}));
    // Again: nothing changes.
    EXPECT_EQ(op(made, 2291, {out(bold)}), 0);
    int32_t runs = 0;
    for (const ui_rtext_run* run = ta::store_of(made)->at(0).runs; run != nullptr; run = run->next)
        ++runs;
    // Applying a format that is already there must not split the runs further, or repeated use
    // would break a line into ever more pieces.
    EXPECT_EQ(runs, 3);
    // The format of the selection; of an empty selection, the character
    // before the caret.
    int32_t record[15] = {2, -1, -1};
    EXPECT_EQ(op(made, 2290, {out(record)}), 0);
    // Two things are needed to say that the selection is bold: the property is marked valid in the
    // fourth number and its bit is set in the fifth.
    EXPECT_NE(record[3] & 4, 0);
    EXPECT_EQ(record[4] & 1, 1);
    // At 3 the character before the caret is c, which is bold. At 2, below, it is b, which is not,
    // although the character after the caret is bold.
    select(made, 3, 3);
    int32_t before_caret[15] = {2, -1, -1};
    EXPECT_EQ(op(made, 2290, {out(before_caret)}), 0);
    EXPECT_EQ(before_caret[4] & 1, 1);
    select(made, 2, 2);
    EXPECT_EQ(op(made, 2290, {out(before_caret)}), 0);
    EXPECT_EQ(before_caret[4] & 1, 0);
    // Mixed: bold not valid.
    select(made, 0, 4);
    EXPECT_EQ(op(made, 2290, {out(record)}), 0);
    // The range 0 to 4 holds plain ab and bold cd, so no single answer exists. Callers must look
    // at the valid bit before they trust the value bit.
    EXPECT_EQ(record[3] & 4, 0);
    // A version 3 record is refused.
    int32_t third[15] = {3, -1, -1};
    // The version is checked both when a format is read and when one is set.
    EXPECT_EQ(op(made, 2290, {out(third)}), -1);
    EXPECT_EQ(op(made, 2291, {out(third)}), -1);
    // The stretches of the whole text.
    int32_t whole[7] = {1, 0, -1};
    int32_t count = 0;
    int32_t* array = nullptr;
    // This operation takes a shorter record of seven numbers with version 1, and returns an array
    // of such records laid end to end. The second one therefore starts at index 7.
    EXPECT_EQ(op(made, 2292, {out(whole), out(&count), out(&array)}), 0);
    ASSERT_EQ(count, 3);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[7 + 1], 2);   // the second starts at 2
    EXPECT_EQ(array[7 + 2], 2);   // two characters long
    EXPECT_EQ(array[7 + 4] & 1, 1);
    // The array is one allocation owned by the caller.
    freemem(array);
    // Length -1 from 5: to the end.
    int32_t italic[15] = {2, 5, -1, 8, 2};
    // From 5 to the end covers f, g and h, which is why the record read back below asks for start
    // 5 and length 3.
    ASSERT_EQ(ta::apply_format(made, italic, true), 1);
    int32_t tail[15] = {2, 5, 3};
    EXPECT_EQ(op(made, 2290, {out(tail)}), 0);
    EXPECT_NE(tail[3] & 8, 0);
    EXPECT_EQ(tail[4] & 2, 2);
    int32_t head[15] = {2, 0, 5};
    EXPECT_EQ(op(made, 2290, {out(head)}), 0);
    // The first five characters must stay as they were; a length of -1 taken as the whole text
    // would show up here.
    EXPECT_EQ(head[4] & 2, 0);
}

// ---- Undo ------------------------------------------------------------------------------------------

TEST_F(TextAreaEditTest, TypingIsOneEntryUndoneAtOnceAndRedoneSelected)
{
    const db_handle made = area("(t.MaxLen 100) (t.UndoBufferSize 10)");
    set_value(made, u"12");
    // The caret stands between the two digits, so the test also sees whether undo and redo find
    // their place inside a text.
    select(made, 1, 1);
    type_keys(made, u"abc");
    EXPECT_EQ(value(made), u"1abc2");
    // The three keystrokes were merged into one entry, so a single Alt+Backspace takes out all of
    // abc and puts the caret back to 1, where typing began.
    press(made, ta_key(ta::KEY_BACKSPACE, ta::KEY_ALT_BIT));
    EXPECT_EQ(value(made), u"12");
    EXPECT_EQ(caret(made), 1);
    press(made, ta_key(ta::KEY_BACKSPACE, ta::KEY_CTRL_BIT));
    EXPECT_EQ(value(made), u"1abc2");
    // Ctrl+Backspace redoes the entry and leaves the restored characters selected, from 1 to 4.
    EXPECT_EQ(anchor(made), 1);
    EXPECT_EQ(caret(made), 4);
    // Replacing a selection by typing is one entry.
    select(made, 1, 4);
    type_keys(made, u"Z");
    EXPECT_EQ(value(made), u"1Z2");
    // The removal of abc and the insertion of Z belong together: undoing only the insertion would
    // leave 12, a text the user never saw.
    press(made, ta_key(ta::KEY_BACKSPACE, ta::KEY_ALT_BIT));
    EXPECT_EQ(value(made), u"1abc2");
}

TEST_F(TextAreaEditTest, TheDefaultHistoryTogglesTheLastChange)
{
    // Without UndoBufferSize there is a history of one level, in which a second undo takes back
    // the first one.
    const db_handle made = area("");
    type_keys(made, u"ab");
    press(made, ta_key(ta::KEY_BACKSPACE, ta::KEY_ALT_BIT));
    EXPECT_EQ(value(made), u"");
    press(made, ta_key(ta::KEY_BACKSPACE, ta::KEY_ALT_BIT));
    EXPECT_EQ(value(made), u"ab");
    int32_t can_undo = -1;
    int32_t can_redo = -1;
    // The change can still be undone, and redo stays 0: in this mode undo itself does the work of
    // redo.
    EXPECT_EQ(ta::undo_state(made, &can_undo, &can_redo), 1);
    EXPECT_EQ(can_undo, 1);
    EXPECT_EQ(can_redo, 0);
}

TEST_F(TextAreaEditTest, NothingIsRecordedWhileATrailPlays)
{
    const db_handle made = area("(t.UndoBufferSize 5)");
    // The switch is not tied to this TextArea and must be turned off again below, or later edits
    // would go unrecorded too.
    _ui_krn_set_trail_playing(1);
    type(made, u"abc");
    _ui_krn_set_trail_playing(0);
    EXPECT_EQ(value(made), u"abc");
    // The text has changed but there is no entry for it, so undo answers 0 and leaves it alone.
    EXPECT_EQ(ta::undo(made), 0);
    type(made, u"d");
    // Recording resumes with the next edit. Undo takes back the d and stops there, at the text the
    // trail produced.
    EXPECT_EQ(ta::undo(made), 1);
    EXPECT_EQ(value(made), u"abc");
}

TEST_F(TextAreaEditTest, UncompressedHistoryCountsCharacters)
{
    // With CompressUndos 0 the size of 10 is a limit on the characters held in all entries
    // together.
    const db_handle made = area("(t.MaxLen 100) (t.UndoBufferSize 10) (t.CompressUndos 0)");
    // Eleven characters are more than the whole limit, so this edit leaves no entry, though the
    // text itself is inserted.
    type(made, u"eleven char");
    EXPECT_EQ(ta::undo(made), 0);
    EXPECT_EQ(value(made), u"eleven char");
    // The three entries hold 5, 3 and 4 characters, 12 in all. Dropping the oldest brings the
    // total to 7, within the limit.
    type(made, u"12345");
    type(made, u"678");
    type(made, u"90ab");
    // The first entry went when the total passed 10.
    EXPECT_EQ(ta::undo(made), 1);
    EXPECT_EQ(ta::undo(made), 1);
    EXPECT_EQ(ta::undo(made), 0);
    // The two undos took back 90ab and 678. The 12345 stays, as its entry was the one that went.
    EXPECT_EQ(value(made), u"eleven char12345");
}

TEST_F(TextAreaEditTest, AnEditTheHistoryCannotRecordDropsTheOlderEntries)
{
    // Each edit after "ab" goes unrecorded: undo then must not replay the
    // entry of "ab" over a text it no longer describes.
    struct Case {
        // Each row has a device name of its own, so its TextArea and history are separate from
        // those of the other rows. The edit is a plain function pointer, so its lambda cannot
        // capture anything.
        const char* resources;
        const char* device;
        void (*edit)(db_handle made);
        const char16_t* want;
    };
    const Case cases[] = {
        {"(t.MaxLen 100) (t.UndoBufferSize 10) (t.CompressUndos 0)", "U",
         [](db_handle made) {
             // Inserting at 0 moves ab from position 0 to 12. The entry of ab still says 0 to 2,
             // so replaying it would delete 01 instead. Twelve characters exceed the limit of 10,
             // hence no entry for this edit.
             select(made, 0, 0);
             type(made, u"0123456789AB");
         },
         u"0123456789ABab"},
        {"(t.MaxLen 100) (t.UndoBufferSize 10) (t.CompressUndos 0)", "P",
         [](db_handle made) {
             // Recording is off only while xy goes in; ab was recorded before it and now stands
             // two positions further on.
             _ui_krn_set_trail_playing(1);
             select(made, 0, 0);
             type(made, u"xy");
             _ui_krn_set_trail_playing(0);
         },
         u"xyab"},
        {"(t.MaxLen 100) (t.UndoBufferSize 5)", "F",
         [](db_handle made) {
             (void)_ui_attr_modify_int(made, ta::ATTR_EDITABLE, 0);
             // The text is replaced through the function while the TextArea is read-only, which
             // records nothing. Editable is turned on again afterwards, so that undo fails for
             // want of entries and not because the text is read-only.
             select(made, 0, 0);
             (void)textarea_replace_selection(made, u"xy", 1, TEXTAREA_UNDO_RECORD, 1, 0);
             (void)_ui_attr_modify_int(made, ta::ATTR_EDITABLE, 1);
         },
         u"xyab"},
    };
    for (const Case& c : cases) {
        const db_handle made = area(c.resources, c.device);
        type(made, u"ab");
        c.edit(made);
        EXPECT_EQ(value(made), c.want) << c.resources;
        // Undo must find nothing, and the text is compared again after it, because a replayed
        // entry could damage the text whatever it returned.
        EXPECT_EQ(ta::undo(made), 0) << c.resources;
        EXPECT_EQ(value(made), c.want) << c.resources;
    }
}

TEST_F(TextAreaEditTest, NothingIsRecordedInRichOrReadOnlyText)
{
    const char* devices[] = {"R", "E"};
    int32_t device = 0;
    // The two rows block recording in different ways: the first because the text is rich, the
    // second because it cannot be edited.
    for (const char* resources : {"(t.RichText 1) (t.UndoBufferSize 5)", "(t.Editable 0) (t.UndoBufferSize 5)"}) {
        const db_handle made = area(resources, devices[device++]);
        (void)textarea_replace_selection(made, u"abc", 1, TEXTAREA_UNDO_RECORD, 1, 0);
        // Not even an empty history is created, and the undo operation answers -1, unlike
        // ta::undo, which answers 0 when it has nothing to undo.
        EXPECT_EQ(comp::ptr_or_null(made, ta::ATTR_UNDO_BUFFER), nullptr) << resources;
        EXPECT_EQ(op(made, 2126), -1) << resources;
        // Alt+Backspace is not used read-only.
        if (comp::int_or(made, ta::ATTR_EDITABLE, 1) == 0) {
            EXPECT_EQ(ta::key_input(made, ta_key(ta::KEY_BACKSPACE, ta::KEY_ALT_BIT), true, nullptr), 0);
        }
    }
}

// ---- Keys and completion ------------------------------------------------------------------------------

TEST_F(TextAreaEditTest, WordMovesStopAtWordEdges)
{
    // One key code and the positions expected after it. Anchor and caret differ only where Shift
    // extends the selection from the starting position.
    struct Case {
        int32_t code;
        int32_t anchor;
        int32_t caret;
    };
    // In the text the word abc ends at 3, de starts at 5 and the end is 7; the start is 2.
    // Ctrl+Right goes to the next word's start at 5, but with Shift it stops at the end of the
    // present word, 3, so the comma and space are not selected.
    const Case cases[] = {
        {ta_key(comp::KEY_RIGHT, ta::KEY_CTRL_BIT), 5, 5},
        {ta_key(comp::KEY_RIGHT, ta::KEY_CTRL_BIT | ta::KEY_SHIFT_BIT), 2, 3},
        {ta_key(comp::KEY_LEFT, ta::KEY_CTRL_BIT), 0, 0},
        {ta_key(comp::KEY_LEFT), 1, 1},
        {ta_key(comp::KEY_RIGHT), 3, 3},
        {ta_key(comp::KEY_END), 7, 7},
        {ta_key(comp::KEY_HOME, ta::KEY_SHIFT_BIT), 2, 0},
    };
    const db_handle made = area("");
    set_value(made, u"abc, de");
    for (const Case& c : cases) {
        // Puts the caret back to 2 without a selection, so that no row depends on the move before
        // it.
        select(made, 2, 2);
        press(made, c.code);
        EXPECT_EQ(anchor(made), c.anchor) << std::hex << c.code;
        EXPECT_EQ(caret(made), c.caret) << std::hex << c.code;
    }
    // Right to left: Left moves forward.
    EXPECT_EQ(modify(made, ta::ATTR_READING_ORDER, 1), 0);
    select(made, 2, 2);
    press(made, ta_key(comp::KEY_LEFT));
    // In a right-to-left text the next character lies to the left, so the Left key raises the
    // position from 2 to 3.
    EXPECT_EQ(caret(made), 3);
}

TEST_F(TextAreaEditTest, LineMovesStopAtTheEdges)
{
    const db_handle made = area("(t.MaxLen 1000)");
    std::u16string text;
    // A hundred lines of one character. With its break each line takes two positions, so line n
    // starts at 2n.
    for (int i = 0; i < 100; ++i)
        text += i == 0 ? u"x" : u"\nx";
    set_value(made, text.c_str());
    place(made, 200, 100, "D", 10, 7);
    // Moving by pages needs a number of visible lines, which the TextArea has only once it has
    // been given a size.
    EXPECT_EQ(at(made, ta::ATTR_VISIBLE_LINES) > 0, true);
    select(made, 0, 0);
    // On the first line there is nowhere to go up to: the move reports 0 and the caret stays.
    EXPECT_EQ(ta::move_caret(made, ta_key(comp::KEY_UP), false), 0);
    EXPECT_EQ(caret(made), 0);
    textarea_set_selection(made, 95 * 2, 95 * 2);
    press(made, ta_key(comp::KEY_PAGE_DOWN));
    EXPECT_EQ(at(made, ta::ATTR_CARET_ROW), 99);
}

TEST_F(TextAreaEditTest, CompletionFromValues)
{
    struct Case {
        const char* resources;
        std::u16string want;
    };
    // Both values begin with ap when case is ignored, and the first in the list is taken. Without
    // CompleteMatch the typed letters stay as typed and only ple is added; with it the whole word
    // takes the spelling of the list, with its capital A.
    const Case cases[] = {
        {"(t.Values \"Apple\" \"Apricot\") (t.MatchLength 2) (t.MatchCase 0)", u"apple"},
        {"(t.Values \"Apple\" \"Apricot\") (t.MatchLength 2) (t.MatchCase 0) (t.CompleteMatch 1)", u"Apple"},
    };
    const char* devices[] = {"A", "B"};
    int32_t device = 0;
    for (const Case& c : cases) {
        const db_handle made = area(c.resources, devices[device++]);
        // Completion starts at the second key, since MatchLength is 2.
        type_keys(made, u"ap");
        EXPECT_EQ(value(made), c.want) << c.resources;
        // The added part is selected, so the next key typed replaces it and the user can go on
        // with another word.
        EXPECT_EQ(selected(made), u"ple") << c.resources;
    }
    // Case-sensitive by default: no completion.
    const db_handle exact = area("(t.Values \"Apple\") (t.MatchLength 2)", "C");
    type_keys(exact, u"ap");
    // The typed a does not equal the capital A of the value, so nothing is added although two
    // characters are there.
    EXPECT_EQ(value(exact), u"ap");
    // Text committed by an input method completes as typed keys do.
    const db_handle committed = area("(t.Values \"Apple\" \"Apricot\") (t.MatchLength 2) (t.MatchCase 0)", "D");
    // Each piece arrives as an input event with its text and no key code. The event returns 1,
    // meaning it was used.
    for (const char16_t* piece : {u"a", u"p"})
        EXPECT_EQ(ta::textarea_event(committed, UI_ACTION_INPUT, 0, 0, piece), 1);
    EXPECT_EQ(value(committed), u"apple");
    EXPECT_EQ(selected(committed), u"ple");
}

TEST_F(TextAreaEditTest, ClipboardKeysAndPasteWithoutReturns)
{
    // The clipboard outlives a single test, so it is emptied before this one and again at its end.
    _ui_memclip_clear();
    const db_handle made = area("(t.MaxLen 100)");
    (void)_ui_attr_modify_int(made, ta::ATTR_ALLOW_RETURN, 0);
    set_value(made, u"hello");
    select(made, 0, 4);
    press(made, ta_key(67, ta::KEY_CTRL_BIT)); // Ctrl+C
    char16_t* held = nullptr;
    ASSERT_EQ(_ui_clipboard_get(UI_CLIP_TEXT, &held), 0);
    // Copying takes the four selected characters only. The text from the clipboard is a copy that
    // has to be freed.
    EXPECT_EQ(std::u16string(held), u"hell");
    freemem(held);
    ASSERT_EQ(_ui_clipboard_set(UI_CLIP_TEXT, u"one\ntwo"), 0);
    select(made, 5, 5);
    press(made, ta_key(ta::KEY_PASTE));
    // Where returns are not allowed, a pasted text is cut at its first line break: one arrives and
    // two is left out.
    EXPECT_EQ(value(made), u"helloone");
    select(made, 0, 5);
    press(made, ta_key(88, ta::KEY_CTRL_BIT)); // Ctrl+X
    // Cutting removes hello from the text and puts it on the clipboard, where it replaces the two
    // lines set above.
    EXPECT_EQ(value(made), u"one");
    ASSERT_EQ(_ui_clipboard_get(UI_CLIP_TEXT, &held), 0);
    EXPECT_EQ(std::u16string(held), u"hello");
    freemem(held);
    press(made, ta_key(86, ta::KEY_CTRL_BIT)); // Ctrl+V
    // After the cut the caret is at 0, so pasting puts the word back in front and restores the
    // earlier text.
    EXPECT_EQ(value(made), u"helloone");
    _ui_memclip_clear();
}

TEST_F(TextAreaEditTest, EnterWithoutReturnsActivatesAndTabsFollowTheirSwitches)
{
    const db_handle made = area("(t.MaxLen 100) (t.ActivateOnReturn 1)");
    (void)_ui_attr_modify_int(made, ta::ATTR_ALLOW_RETURN, 0);
    // Input is recorded along with activation, so the test would notice if Enter also counted as a
    // change of the text.
    record(made, {UI_ACTION_ACTIVATE, UI_ACTION_INPUT});
    set_value(made, u"ab");
    select(made, 2, 2);
    (void)scrollbar_fixture::fired();
    EXPECT_EQ(ta::key_input(made, ta_key(comp::KEY_ENTER), true, nullptr), 1);
    EXPECT_EQ(value(made), u"ab");
    // Enter was used (1) but the text stayed, and activation is the only action that came of it.
    EXPECT_EQ(scrollbar_fixture::fired(), (std::vector<int32_t>{UI_ACTION_ACTIVATE}));
    // With returns allowed, Enter types a line break; with modifiers it is
    // not used.
    (void)_ui_attr_modify_int(made, ta::ATTR_ALLOW_RETURN, 1);
    // With Shift the key is left unused, and 0 tells the caller so. The plain Enter that follows
    // inserts the break at the caret, after ab.
    EXPECT_EQ(ta::key_input(made, ta_key(comp::KEY_ENTER, ta::KEY_SHIFT_BIT), true, nullptr), 0);
    press(made, ta_key(comp::KEY_ENTER));
    EXPECT_EQ(value(made), u"ab\n");
    // insert_key: a tab only when _AllowTab is on or keyboard navigation off,
    // never with Ctrl.
    struct Case {
        int32_t allow_tab;
        int32_t navigate;
        int32_t modifiers;
        bool inserted;
    };
    // The first row has tabs allowed; the second has them off while Tab still serves navigation;
    // the third has navigation off as well, so Tab is free to be typed. The last shows that Ctrl
    // wins over AllowTab.
    const Case cases[] = {{1, 1, 0, true}, {0, 1, 0, false}, {0, 0, 0, true}, {1, 1, ta::KEY_CTRL_BIT, false}};
    for (const Case& c : cases) {
        set_value(made, u"");
        (void)_ui_attr_modify_int(made, ta::ATTR_ALLOW_TAB, c.allow_tab);
        (void)_ui_attr_modify_int(made, ta::ATTR_ALLOW_KBD_NAVIGATE, c.navigate);
        // The operation takes one number that joins the key code with the character to be
        // inserted, so the tab character is set in the low bits.
        EXPECT_EQ(op(made, 2173, {ta_key(comp::KEY_TAB, c.modifiers) | u'\t'}), 0);
        EXPECT_EQ(value(made), c.inserted ? u"\t" : u"") << c.allow_tab << c.navigate << c.modifiers;
    }
}

// ---- Popup menu ------------------------------------------------------------------------------------

struct TextAreaPopupTest : TextAreaEditTest {
    // The popup menu is built from panes, push buttons, separators and check buttons. Their
    // methods are added after the base class has filled in its own.
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        TextAreaEditTest::install_kinds(containers, buttons);
        buttons.menu_get_methods = _ui_menu_get_methods;
        buttons.pushbtn_get_methods = _ui_pushbtn_get_methods;
        buttons.separator_get_methods = _ui_separator_get_methods;
        buttons.checkbtn_get_methods = _ui_checkbtn_get_methods;
    }
    static db_handle item(db_handle menu, int32_t slot) { return _ui_krn_get_sub_component(menu, slot); }
    // The fallback is -1, so an item without the attribute matches neither the 0 nor the 1 that
    // the tests expect.
    static int32_t flag_of(db_handle menu, int32_t slot, int32_t attribute)
    {
        return comp::int_or(item(menu, slot), attribute, -1);
    }
};

TEST_F(TextAreaPopupTest, TheItemsFollowTheHistoryAndTheSelection)
{
    _ui_memclip_clear();
    const db_handle made = area("(t.MaxLen 100)");
    set_value(made, u"hello");
    const db_handle menu = ta::popup_menu(made);
    ASSERT_NE(menu, DB_HANDLE_ERROR);
    // This menu belongs to the TextArea, as its sub-component 2, and later calls update the same
    // one. The handle taken here is therefore used again below.
    EXPECT_EQ(menu, _ui_krn_get_sub_component(made, 2));
    // Redo hidden in the one-level history; nothing to undo yet.
    EXPECT_EQ(flag_of(menu, 1, comp::ATTR_VISIBLE), 0);
    // A new Value leaves no history, so Undo starts out insensitive.
    EXPECT_EQ(flag_of(menu, 0, comp::ATTR_SENSITIVE), 0);
    EXPECT_EQ(flag_of(menu, 4, comp::ATTR_SENSITIVE), 0);  // Copy: no selection
    EXPECT_EQ(flag_of(menu, 10, comp::ATTR_VISIBLE), 0);   // left to right
    EXPECT_EQ(at(made, ta::ATTR_SHOWN), 1);
    type(made, u"abc");
    (void)ta::popup_menu(made);
    // The items do not follow the text by themselves: their states are worked out when popup_menu
    // is called, so the test calls it after each change before looking.
    EXPECT_EQ(flag_of(menu, 0, comp::ATTR_SENSITIVE), 1);
    EXPECT_EQ(ta::undo(made), 1);
    (void)ta::popup_menu(made);
    EXPECT_EQ(flag_of(menu, 0, comp::ATTR_SENSITIVE), 1);  // undo now redoes
    // A selection: Cut, Copy and Delete; all selected: no Select All.
    select(made, 0, at(made, ta::ATTR_VALUE_LENGTH));
    (void)ta::popup_menu(made);
    // The slots 3, 4 and 6 are Cut, Copy and Delete, the items that need a selection.
    for (int32_t slot : {3, 4, 6})
        EXPECT_EQ(flag_of(menu, slot, comp::ATTR_SENSITIVE), 1) << slot;
    EXPECT_EQ(flag_of(menu, 8, comp::ATTR_SENSITIVE), 0);
    // Select All through the item.
    select(made, 1, 1);
    // With the selection dropped first, a full selection afterwards can only come from the item's
    // action.
    EXPECT_EQ(_ui_krn_fire_action(item(menu, 8), UI_ACTION_ACTIVATE), 0);
    (void)scrollbar_fixture::fired();
    EXPECT_EQ(selected(made), value(made));
}

// In a right-to-left interface language the menu offers the reading-order
// switch, checked while the TextArea reads right to left, and choosing it
// turns the reading order over. The language is taken when a process
// starts: the test runs again in a child in Hebrew.
TEST_F(TextAreaPopupTest, ARightToLeftLanguageOffersTheReadingOrder)
{
    // The parent process only starts the child and takes over its result. The checks below run in
    // the child alone, where the language was set before start-up.
    if (!i18n_test::in_child()) {
        i18n_test::expect_child_passes("BTK_UNICODE_DISABLED=1 LANG=hebrew ALLOW_UNSUPPORTED_LOCALE=1");
        return;
    }
    // Makes sure that the child really got a right-to-left language; the checks of the menu would
    // otherwise fail for the wrong reason.
    ASSERT_EQ(_ui_language_is_rtl(), 1);
    const db_handle made = area("(t.MaxLen 100) (t.ReadingOrder 1)");
    set_value(made, u"hello");
    const db_handle menu = ta::popup_menu(made);
    ASSERT_NE(menu, DB_HANDLE_ERROR);
    EXPECT_EQ(flag_of(menu, 9, comp::ATTR_VISIBLE), 1);  // its separator
    EXPECT_EQ(flag_of(menu, 10, comp::ATTR_VISIBLE), 1);
    EXPECT_EQ(flag_of(menu, 10, checkbtn::ATTR_SET), 1);
    EXPECT_EQ(_ui_krn_fire_action(item(menu, 10), UI_ACTION_ACTIVATE), 0);
    (void)scrollbar_fixture::fired();
    // The reading order was 1 and the item checked; choosing it turns the order to 0.
    EXPECT_EQ(at(made, ta::ATTR_READING_ORDER), 0);
}

TEST_F(TextAreaPopupTest, ReadOnlyAndRichTextOfferLess)
{
    const db_handle reading = area("(t.Editable 0)", "R");
    set_value(reading, u"text");
    // A selection is present, so the insensitive items below owe their state to the read-only text
    // and not to a missing selection.
    select(reading, 0, 2);
    const db_handle menu = ta::popup_menu(reading);
    ASSERT_NE(menu, DB_HANDLE_ERROR);
    // These items would change the text or its history. Copy (4) and Select All (8) only read it
    // and stay usable.
    for (int32_t slot : {0, 1, 3, 5, 6})
        EXPECT_EQ(flag_of(menu, slot, comp::ATTR_SENSITIVE), 0) << slot;
    EXPECT_EQ(flag_of(menu, 4, comp::ATTR_SENSITIVE), 1);
    EXPECT_EQ(flag_of(menu, 8, comp::ATTR_SENSITIVE), 1);
    const db_handle rich = area("(t.RichText 1)", "S");
    const db_handle rich_menu = ta::popup_menu(rich);
    ASSERT_NE(rich_menu, DB_HANDLE_ERROR);
    // Rich text records no history, so the first three slots are hidden altogether and not just
    // made insensitive.
    for (int32_t slot : {0, 1, 2})
        EXPECT_EQ(flag_of(rich_menu, slot, comp::ATTR_VISIBLE), 0) << slot;
    // An insensitive TextArea shows none unless PopupWhenInsen.
    const db_handle off = area("(t.Sensitive 0)", "U");
    EXPECT_EQ(ta::popup_menu(off), DB_HANDLE_ERROR);
}

TEST_F(TextAreaPopupTest, ItemsAddedToTheApplicationsMenuGoWhenItCloses)
{
    // The TextArea names the dialog's own menu pane as its PopupMenu. The pane starts without
    // items, so whatever turns up in its slots was added by the TextArea.
    const std::string text = "(Dialog MDlg (Components (SubLayout l) (Menu m)) (Resources (.Layout (Grid (Rows 1) "
                             "(Cols 1) l))))\n(Layout l (Components (TextArea t)) (Resources (t.PopupMenu \"m\") "
                             "(.Layout (Grid (Rows 0) (Cols 0) t))))\n(MenuPane m (Components) (Resources))\n";
    testing::internal::CaptureStderr();
    (void)_ui_mgr_create_device_from_string("M", "MDlg", text.c_str());
    printed = testing::internal::GetCapturedStderr();
    const db_handle made = component("t", "M");
    const db_handle application = component("m", "M");
    ASSERT_NE(made, DB_HANDLE_ERROR) << printed;
    ASSERT_NE(application, DB_HANDLE_ERROR) << printed;
    manage(component("l", "M"));
    // The menu is offered only where the dialog accepts input; without that the rest of the test
    // has nothing to check.
    if (_ui_dialog_accepts_input(made) != 1)
        GTEST_SKIP() << "the dialog takes no input at this display kind";
    const db_handle menu = ta::popup_menu(made);
    // The application's pane itself is used, and the check of sub-component 2 below shows that the
    // TextArea makes no menu of its own beside it.
    ASSERT_EQ(menu, application);
    // All twelve slots, 0 to 11, are filled for the time the menu is up, including those whose
    // items may be hidden.
    for (int32_t slot = 0; slot <= 11; ++slot)
        EXPECT_NE(item(menu, slot), DB_HANDLE_ERROR) << slot;
    EXPECT_EQ(_ui_krn_get_sub_component(made, 2), DB_HANDLE_ERROR);
    // Closed with nothing chosen: the items go at once.
    EXPECT_EQ(_ui_krn_fire_action(menu, UI_ACTION_CLOSE), 0);
    (void)scrollbar_fixture::fired();
    for (int32_t slot = 0; slot <= 11; ++slot)
        EXPECT_EQ(item(menu, slot), DB_HANDLE_ERROR) << slot;
    // The flag that says the menu is up is cleared as well, and the next popup_menu call fills the
    // pane anew.
    EXPECT_EQ(at(made, ta::ATTR_SHOWN), 0);
    // Closed with Select All chosen: the item runs first, then the items go.
    set_value(made, u"hello");
    select(made, 1, 1);
    ASSERT_EQ(ta::popup_menu(made), application);
    // The choice is queued but not yet carried out when the menu closes. This is the order that
    // makes removing the items at once wrong: the waiting action still refers to item 8.
    ASSERT_EQ(_ui_krn_push_action_simple(item(menu, 8), UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(_ui_krn_fire_action(menu, UI_ACTION_CLOSE), 0);
    EXPECT_NE(item(menu, 8), DB_HANDLE_ERROR) << "kept while the chosen item waits";
    (void)scrollbar_fixture::fired();
    // The action ran on an item that still existed, and only after it do the slots become empty
    // again.
    EXPECT_EQ(selected(made), u"hello");
    for (int32_t slot = 0; slot <= 11; ++slot)
        EXPECT_EQ(item(menu, slot), DB_HANDLE_ERROR) << slot;
}

// ---- Change lists -------------------------------------------------------------------------------

namespace {

// Stands in for the hook that tells the TextArea whether a mapkey is running, and says that one
// is.
int ta_mapkey_runs()
{
    return 1;
}

} // namespace

TEST_F(TextAreaEditTest, TypingWhileAMapkeyIsDefinedIsOneChange)
{
    std::vector<ta::change_record> changes;
    {
        // A mapkey counts as being defined while this object lives. The list of changes is copied
        // out before the block ends, so the checks do not depend on the TextArea's state
        // afterwards.
        const TextAreaMapkeyDefinition defining;
        const db_handle made = area("(t.MaxLen 100)");
        set_value(made, u"xyz");
        select(made, 1, 1);
        type_keys(made, u"abc");
        // A selection replaced by typing: a deletion, then text of its own.
        select(made, 0, 1);
        type_keys(made, u"Q");
        changes = ta::area_of(made)->changes;
    }
    // Three changes for four keys: abc as one, the deletion of the selected x, and Q. The number
    // is asserted first because the checks below index the list.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].text, u"abc");
    EXPECT_EQ(changes[0].start, 1);
    // For typed text the end is the position of its last character: abc fills 1, 2 and 3. For the
    // deletion below it is the position after the last one, so 0 to 1 is a single character.
    EXPECT_EQ(changes[0].end, 3);
    EXPECT_EQ(changes[0].flag, 1);
    EXPECT_EQ(changes[1].text, u"");
    EXPECT_EQ(changes[1].start, 0);
    EXPECT_EQ(changes[1].end, 1);
    EXPECT_EQ(changes[2].text, u"Q");
    EXPECT_EQ(changes[2].start, 0);
}

TEST_F(TextAreaEditTest, ChangesReplayAtTheirStartOrAtTheCaretOfARunningMapkey)
{
    const db_handle made = area("(t.MaxLen 100)");
    // The fields are the text, its start, its end and a flag. An empty text, as in the next
    // record, stands for a deletion of the range.
    const ta::change_record typed = {u"abc", 1, 3, 1};
    const ta::change_record deletion = {u"", 0, 3, 1};
    // Outside a running mapkey: at its start, the characters after it kept.
    set_value(made, u"12345");
    select(made, 5, 5);
    // The caret stands at 5 but is ignored: abc goes in at its recorded start, 1, and 2345 moves
    // behind it.
    EXPECT_EQ(ta::apply_changes(made, &typed, 1), 0);
    EXPECT_EQ(value(made), u"1abc2345");
    // In a running mapkey: at the caret; a deletion relative to it.
    _ui_set_mapkey_hook(ta_mapkey_runs);
    set_value(made, u"12345");
    select(made, 4, 4);
    EXPECT_EQ(ta::apply_changes(made, &typed, 1), 0);
    // The recorded start no longer matters: abc goes in at the caret, between 4 and 5.
    EXPECT_EQ(value(made), u"1234abc5");
    set_value(made, u"12345");
    select(made, 4, 4);
    // The record's range of three characters is laid so that it ends at the caret. With the caret
    // at 4 it covers positions 1 to 4, the digits 234, and leaves 15.
    EXPECT_EQ(ta::apply_changes(made, &deletion, 1), 0);
    EXPECT_EQ(value(made), u"15");
    // The hook is global, so it is taken out again; later tests would otherwise replay changes as
    // if a mapkey were running.
    _ui_set_mapkey_hook(nullptr);
}
