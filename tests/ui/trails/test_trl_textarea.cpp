// A TextArea's trail lines: Update and Input carry its value (a password's
// characters as stars) and read back a value or a change list, from the
// line itself or from the next one.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/dialogs/message_fixture.h"
#include "tests/ui/trails/trail_capture.h"
#include "ui/components/internal/comp_attrs.h"
#include "ui/components/internal/textarea_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_class.h"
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

class TrailTextArea : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        if (_ui_krn_mgr_find_component("tadlg", "tadlg") == DB_HANDLE_ERROR) {
            ASSERT_EQ(ui_create_device_from_string("tadlg", "tadlg",
                                                   "(Dialog tadlg (Components (TextArea ta) (TextArea pw))"
                                                   " (Resources (pw.Password True)"
                                                   " (.Layout (Grid (Rows 1 1) (Cols 1) ta pw))))\n"),
                      0);
            ASSERT_EQ(ui_modify("tadlg", "tadlg", MSGBOX_ATTR_DIALOG_STYLE, UI_MODELESS), 0);
            ASSERT_EQ(ui_activate_device("tadlg"), 0);
        }
        m_area = _ui_krn_mgr_find_component("tadlg", "ta");
        m_password = _ui_krn_mgr_find_component("tadlg", "pw");
        ASSERT_NE(m_area, DB_HANDLE_ERROR);
        ASSERT_NE(m_password, DB_HANDLE_ERROR);
        written().clear();
        _ui_trail_set_line_sink(capture);
        _ui_trail_set_line_source(next_line_source);
    }
    void TearDown() override
    {
        _ui_trail_set_line_sink(uitrl::_ui_trail_write_text);
        _ui_trail_set_line_source(nullptr);
    }
    static void set_value(db_handle area, const char16_t* value)
    {
        ASSERT_EQ(_ui_krn_class_modify(area, textarea::ATTR_VALUE, value, 1), 0);
    }
    static std::u16string value_of(db_handle area)
    {
        textarea::rebuild_stale_values(area);
        const char16_t* text = comp::wide_text_or_null(area, textarea::ATTR_VALUE);
        return text != nullptr ? text : u"";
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
        const db_handle area = c.password ? m_password : m_area;
        set_value(area, c.value);
        written().clear();
        EXPECT_EQ(_ui_krn_write_trail_data(area, c.action), 0);
        EXPECT_EQ(narrow(written()), c.line);
    }
}

TEST_F(TrailTextArea, UpdateAndInputReadAValueOrAChangeListFromTheLineOrTheNext)
{
    const struct {
        const char* name;
        const char16_t* before;
        int32_t action;
        const char16_t* data;
        const char16_t* after;
    } cases[] = {
        {"a value", u"old", UI_ACTION_INPUT, u" `new text`", u"new text"},
        {"the value on the next line", u"old", UI_ACTION_UPDATE, nullptr, u"from the next line"},
        // Outside a running mapkey a change's text goes in at its start.
        {"a change list", u"abcdef", UI_ACTION_UPDATE, u"2 1 1 1 `XY` 4 6 0 ``", u"aXYbef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_value(m_area, c.before);
        EXPECT_EQ(_ui_krn_read_trail_data(m_area, c.action, c.data), 0);
        EXPECT_EQ(value_of(m_area), c.after);
    }
}

TEST_F(TrailTextArea, AChangeListCutShortAppliesTheItemsBeforeItAndFails)
{
    set_value(m_area, u"abc");
    // The trail ends where the second item's values should follow.
    _ui_trail_set_line_source(nullptr);
    testing::internal::CaptureStderr();
    const int result = _ui_krn_read_trail_data(m_area, UI_ACTION_INPUT, u"2 0 0 1 `Z` 1");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(value_of(m_area), u"Zabc");
    EXPECT_NE(printed.find("Failed to read item 1 sel_end"), std::string::npos) << printed;
}

} // namespace trail_textarea_tests
