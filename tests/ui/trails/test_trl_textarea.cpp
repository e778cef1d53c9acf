// A TextArea's trail lines: Update and Input carry its value (a password's
// characters as stars) and read back a value or a change list, from the
// line itself or from the next one. The TextArea kind runs over a kernel
// of the test's own, so nothing depends on a toolkit an earlier test
// started in the process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/components/text/textarea_fixture.h"
#include "tests/ui/trails/trail_capture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_output.h"

namespace trail_textarea_tests {

using namespace trail_capture;

// The lines a reader takes when its action line has no data.
const char16_t* next_line_source()
{
    return u"`from the next line`";
}

int mapkey_runs()
{
    return 1;
}

struct TrailTextArea : TextAreaTest {
    void SetUp() override
    {
        TextAreaTest::SetUp();
        m_area = area("(t.MaxLen 100)");
        build("(TextArea t)", "(t.Password True) (.Layout (Grid (Rows 0) (Cols 0) t))", "P");
        m_password = component("t", "P");
        ASSERT_NE(m_area, DB_HANDLE_ERROR);
        ASSERT_NE(m_password, DB_HANDLE_ERROR) << printed;
        written().clear();
        _ui_trail_set_line_sink(capture);
        _ui_trail_set_line_source(next_line_source);
    }
    void TearDown() override
    {
        _ui_set_mapkey_hook(nullptr);
        _ui_trail_set_line_sink(uitrl::_ui_trail_write_text);
        _ui_trail_set_line_source(nullptr);
        TextAreaTest::TearDown();
    }
    // The reader's answer on the data, with what it printed.
    int read(int32_t action, const char16_t* data)
    {
        testing::internal::CaptureStderr();
        const int result = _ui_krn_read_trail_data(m_area, action, data);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }

    db_handle m_area = DB_HANDLE_ERROR;
    db_handle m_password = DB_HANDLE_ERROR;
};

TEST_F(TrailTextArea, UpdateAndInputWriteTheValueAPasswordAsStars)
{
    const struct {
        int32_t action;
        bool password;
        const char16_t* value;
        const char* line;
    } cases[] = {
        {UI_ACTION_INPUT, false, u"typed text", " `typed text`\n"},
        {UI_ACTION_UPDATE, false, u"", " ``\n"},
        {UI_ACTION_UPDATE, true, u"secret", " `******`\n"},
        {UI_ACTION_INPUT, true, u"pw", " `**`\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const db_handle made = c.password ? m_password : m_area;
        set_value(made, c.value);
        written().clear();
        EXPECT_EQ(_ui_krn_write_trail_data(made, c.action), 0);
        EXPECT_EQ(narrow(written()), c.line);
    }
}

// While a mapkey is defined the line carries the edits since the last line,
// each typed run one item, and empties the list; a password keeps its
// stars.
TEST_F(TrailTextArea, WhileAMapkeyIsDefinedALineCarriesTheEditsOnce)
{
    struct edit {
        int32_t from;
        int32_t to;
        const char16_t* typed;
    };
    const struct {
        const char* name;
        bool password;
        int32_t action;
        std::vector<edit> edits;
        const char* first;
        const char* second;
    } cases[] = {
        {"typed text", false, UI_ACTION_UPDATE, {{1, 1, u"abc"}}, " 1 1 3 1 `abc`\n", " 0\n"},
        {"a selection typed over", false, UI_ACTION_INPUT, {{1, 1, u"ab"}, {0, 1, u"Q"}},
         " 3 1 2 1 `ab` \\\n 0 1 1 `` \\\n 0 0 1 `Q`\n", " 0\n"},
        {"a password", true, UI_ACTION_UPDATE, {{1, 1, u"abc"}}, " `******`\n", " `******`\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TextAreaMapkeyDefinition defining;
        const db_handle made = c.password ? m_password : m_area;
        set_value(made, u"xyz");
        for (const edit& e : c.edits) {
            textarea_set_selection(made, e.from, e.to);
            for (const char16_t* typed = e.typed; *typed != 0; ++typed)
                (void)ta::key_input(made, *typed, true, nullptr);
        }
        written().clear();
        EXPECT_EQ(_ui_krn_write_trail_data(made, c.action), 0);
        EXPECT_EQ(narrow(written()), c.first);
        written().clear();
        EXPECT_EQ(_ui_krn_write_trail_data(made, c.action), 0);
        EXPECT_EQ(narrow(written()), c.second);
    }
}

TEST_F(TrailTextArea, UpdateAndInputReadAValueOrAChangeListFromTheLineOrTheNext)
{
    const struct {
        const char* name;
        bool mapkey_running;
        const char16_t* before;
        int32_t caret;
        int32_t action;
        const char16_t* data;
        const char16_t* after;
    } cases[] = {
        {"a quoted value", false, u"old", 0, UI_ACTION_INPUT, u" `new text`", u"new text"},
        {"a value starting with a letter", false, u"old", 0, UI_ACTION_UPDATE, u" plain ", u"plain"},
        {"the value on the next line", false, u"old", 0, UI_ACTION_UPDATE, nullptr, u"from the next line"},
        // Outside a running mapkey a change's text goes in at its start,
        // the characters after it kept.
        {"typed text outside a mapkey", false, u"12345", 5, UI_ACTION_INPUT, u"1 1 3 1 `abc`", u"1abc2345"},
        {"a replaced selection", false, u"abcdef", 0, UI_ACTION_UPDATE, u"2 1 1 1 `XY` 4 6 0 ``", u"aXYbef"},
        // A running mapkey repeats the edits at the caret.
        {"typed text in a running mapkey", true, u"12345", 4, UI_ACTION_INPUT, u"1 1 3 1 `abc`", u"1234abc5"},
        {"a deletion before the caret", true, u"12345", 4, UI_ACTION_INPUT, u"1 0 3 1 ``", u"15"},
        {"a deletion after the caret", true, u"12345", 1, UI_ACTION_INPUT, u"1 0 3 0 ``", u"15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        _ui_set_mapkey_hook(c.mapkey_running ? mapkey_runs : nullptr);
        set_value(m_area, c.before);
        textarea_set_selection(m_area, c.caret, c.caret);
        EXPECT_EQ(read(c.action, c.data), 0) << printed;
        EXPECT_EQ(value(m_area), c.after);
    }
}

TEST_F(TrailTextArea, AChangeListThatCannotBeReadWholeAppliesTheItemsBeforeItAndFails)
{
    const struct {
        const char* name;
        const char16_t* data;
        bool next_line;
        const char16_t* after;
        const char* message;
    } cases[] = {
        // Numbers that do not scan read as 0: only the end of the trail
        // leaves an item unread.
        {"a third item past the end of the trail", u"3 0 0 0 `a` 1 1 0 `b`", false, u"ababc",
         "textarea_trl_get_change_list: Failed to read item 2 sel_start"},
        // The trail ends where the second item's values should follow.
        {"a list cut short by the end of the trail", u"2 0 0 1 `Z` 1", false, u"Zabc",
         "textarea_trl_get_change_list: Failed to read item 1 sel_end"},
        {"no line at all", nullptr, false, u"abc", "Unexpected end of trail file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        _ui_trail_set_line_source(c.next_line ? next_line_source : nullptr);
        set_value(m_area, u"abc");
        EXPECT_EQ(read(UI_ACTION_INPUT, c.data), -1);
        EXPECT_EQ(value(m_area), c.after);
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
}

// Move carries the selection as anchor and caret, the caret's end second;
// Key the key pressed and its name.
TEST_F(TrailTextArea, MoveAndKeyLinesRoundTrip)
{
    const struct {
        int32_t anchor;
        int32_t caret;
        const char* line;
    } selections[] = {
        {1, 4, " 2 1 4\n"},
        {4, 1, " 2 4 1\n"},
        {3, 3, " 2 3 3\n"},
    };
    for (const auto& c : selections) {
        SCOPED_TRACE(c.line);
        set_value(m_area, u"abcdef");
        textarea_set_selection(m_area, c.anchor, c.caret);
        written().clear();
        EXPECT_EQ(_ui_krn_write_trail_data(m_area, UI_ACTION_MOVE), 0);
        const std::string line = narrow(written());
        EXPECT_EQ(line, c.line);
        textarea_set_selection(m_area, 0, 0);
        const std::u16string data(line.begin(), line.end() - 1);
        EXPECT_EQ(read(UI_ACTION_MOVE, data.c_str()), 0) << printed;
        EXPECT_EQ(at(m_area, ta::ATTR_SEL_ANCHOR_POS), c.anchor);
        EXPECT_EQ(at(m_area, ta::ATTR_CARET_POS), c.caret);
    }
    EXPECT_EQ(read(UI_ACTION_MOVE, u" 1 5"), -1) << "one end only";

    ASSERT_EQ(_ui_attr_modify_int(m_area, ta::ATTR_KEY_PRESSED, 13), 0);
    written().clear();
    EXPECT_EQ(_ui_krn_write_trail_data(m_area, UI_ACTION_KEY), 0);
    const std::string key_line = narrow(written());
    EXPECT_EQ(key_line.rfind(" 13 `", 0), 0u) << key_line;
    ASSERT_EQ(_ui_attr_modify_int(m_area, ta::ATTR_KEY_PRESSED, 0), 0);
    EXPECT_EQ(read(UI_ACTION_KEY, u" 13 `Enter`"), 0) << printed;
    EXPECT_EQ(at(m_area, ta::ATTR_KEY_PRESSED), 13);
}

// Activate reads a value and fires Update; an empty line sets nothing.
TEST_F(TrailTextArea, ActivateSetsTheValueAndFiresUpdate)
{
    ASSERT_EQ(_ui_krn_add_action(m_area, UI_ACTION_UPDATE, scrollbar_fixture::record_action, UI_ACTION_UPDATE, 0),
              0);
    const struct {
        const char* name;
        const char16_t* data;
        const char16_t* after;
        std::vector<int32_t> fired;
    } cases[] = {
        {"a value", u" `typed in`", u"typed in", {UI_ACTION_UPDATE}},
        {"an empty line", u"", u"old", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_value(m_area, u"old");
        (void)scrollbar_fixture::fired();
        EXPECT_EQ(read(UI_ACTION_ACTIVATE, c.data), 0) << printed;
        EXPECT_EQ(value(m_area), c.after);
        EXPECT_EQ(scrollbar_fixture::fired(), c.fired);
    }
}

} // namespace trail_textarea_tests
