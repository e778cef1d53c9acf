// The text file viewers on the X server: numbered dialogs titled with
// their paths, a number freed by closing a viewer taken again, the text
// area's contents and font, and a file that cannot be read.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/dialogs/dlg_text_viewer.h"
#include "ui/loop/loop_api.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

// Drives the text viewer through the public calls and reads the result back as attributes of the
// dialog and its text area. Each test writes a file into the fixture's scratch directory, shows
// it, inquires the dialog by its expected number, and in the loops closes it so that the next pass
// gets number 1 again. Numbers are shared state across open viewers, which is why teardown
// destroys leftovers.
enum : int32_t {
    TVO_ATTR_LABEL = 2,
    TVO_ATTR_EDITABLE = 14,
    TVO_ATTR_DIALOG_STYLE = 16,
    TVO_ATTR_STRING = 250,
    TVO_ATTR_WIDE_STRING = 251,
    TVO_ATTR_FONT_CLASS = 360,
    TVO_GLOBAL_COMPONENT_EXIST = 6006,
    TVO_GLOBAL_PROCESS_ACTIONS = 6057,
};

// Widens byte by byte without decoding, so it suits only ASCII paths.
std::u16string tvo_wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The dialog's name serves as both dialog and control. A query that fails counts as absent, just
// like status 0.
bool tvo_exists(const char* name)
{
    int32_t status = 0;
    return ui_global_do_operation(TVO_GLOBAL_COMPONENT_EXIST, name, name, &status) == 0 && status == 1;
}

struct TextViewerOnScreen : onscreen::OnScreenTest {
    ScratchDir scratch;

    void SetUp() override
    {
        onscreen::OnScreenTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it must be
        // checked here before the toolkit is started.
        if (IsSkipped() || HasFatalFailure())
            return;
        (void)ui_global_modify(onscreen::GLOBAL_NATIVE_INSTANCE,
                               static_cast<void*>(plat_get_module_handle_w(nullptr)));
        ASSERT_EQ(msgbox_start_toolkit(true), 0);
    }
    void TearDown() override
    {
        // A failed assertion can leave viewers open. Number 3 is included because it appears if a
        // freed number is not reused.
        for (const char* name : {"ui_file_dlg_1", "ui_file_dlg_2", "ui_file_dlg_3"}) {
            if (tvo_exists(name))
                (void)ui_destroy_device(name);
        }
        onscreen::OnScreenTest::TearDown();
    }
    // Closes the viewer as its window's close control does.
    static void close_viewer(const char* name)
    {
        // The push only queues the close; processing the actions below runs it, so callers can
        // test for the dialog's absence straight away.
        ASSERT_EQ(ui_push_action(name, name, UI_ACTION_CLOSE), 0);
        ASSERT_EQ(ui_global_do_operation(TVO_GLOBAL_PROCESS_ACTIONS), 0);
    }
};

} // namespace

TEST_F(TextViewerOnScreen, ViewersAreNumberedAndAClosedNumberIsTakenAgain)
{
    const std::string first = scratch / "first.txt";
    const std::string second = scratch / "second.txt";
    ASSERT_TRUE(write_file(first, "one\ntwo\n"));
    ASSERT_TRUE(write_file(second, "three\n"));
    ASSERT_EQ(_ui_show_text_file(tvo_wide(first).c_str(), 40, 80, 1), 0);
    ASSERT_EQ(_ui_show_text_file(tvo_wide(second).c_str(), 40, 80, 1), 0);
    EXPECT_EQ(msgbox_wide_text("ui_file_dlg_1", "ui_file_dlg_1", TVO_ATTR_LABEL), first);
    EXPECT_EQ(msgbox_wide_text("ui_file_dlg_2", "ui_file_dlg_2", TVO_ATTR_LABEL), second);
    EXPECT_EQ(msgbox_text("ui_file_dlg_1", "textarea", TVO_ATTR_STRING), "one\ntwo\n");
    EXPECT_EQ(msgbox_integer("ui_file_dlg_1", "ui_file_dlg_1", TVO_ATTR_DIALOG_STYLE), 1);

    // Number 2 stays open while 1 is freed, so the next viewer must fill the gap: 1 again, not 3.
    close_viewer("ui_file_dlg_1");
    EXPECT_FALSE(tvo_exists("ui_file_dlg_1"));
    EXPECT_TRUE(tvo_exists("ui_file_dlg_2"));
    ASSERT_EQ(_ui_show_text_file(tvo_wide(first).c_str(), 40, 80, 1), 0);
    EXPECT_TRUE(tvo_exists("ui_file_dlg_1"));
    EXPECT_FALSE(tvo_exists("ui_file_dlg_3"));
}

TEST_F(TextViewerOnScreen, TheTextAreaIsReadOnlyInTheFontAskedFor)
{
    const std::string empty = scratch / "empty.txt";
    ASSERT_TRUE(write_file(empty, ""));
    const struct {
        int32_t fixed_pitch;
        // Font class read back from the text area: 5 when fixed pitch is asked for, 0 otherwise.
        int expected_font;
    } cases[] = {{1, 5}, {0, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(_ui_show_text_file(tvo_wide(empty).c_str(), 10, 20, c.fixed_pitch), 0);
        EXPECT_EQ(msgbox_text("ui_file_dlg_1", "textarea", TVO_ATTR_STRING), "");
        EXPECT_EQ(msgbox_integer("ui_file_dlg_1", "textarea", TVO_ATTR_EDITABLE), 0);
        EXPECT_EQ(msgbox_integer("ui_file_dlg_1", "textarea", TVO_ATTR_FONT_CLASS), c.expected_font);
        close_viewer("ui_file_dlg_1");
    }
}

TEST_F(TextViewerOnScreen, AFileIsReadInTheProcessEncoding)
{
    // UTF-8 shows its characters, ASCII shows as it is, and bytes that do
    // not convert still show, one character each.
    const struct {
        const char* bytes;
        // The bytes C3 A9 become the single character U+00E9, while the lone FF is invalid UTF-8
        // and becomes U+00FF. That literal is split because "b" would otherwise extend the hex
        // escape.
        std::u16string shown;
    } cases[] = {{"caf\xC3\xA9 \xE2\x82\xAC\n", u"caf\u00E9 \u20AC\n"},
                 {"plain text\n", u"plain text\n"},
                 {"a\xFF" "b", u"a\u00FFb"}};
    for (const auto& c : cases) {
        const std::string path = scratch / "text.txt";
        ASSERT_TRUE(write_file(path, c.bytes));
        ASSERT_EQ(_ui_show_text_file(tvo_wide(path).c_str(), 10, 20, 1), 0);
        char16_t* value = nullptr;
        ASSERT_EQ(ui_inquire("ui_file_dlg_1", "textarea", TVO_ATTR_WIDE_STRING, &value), 0);
        // The text is copied before the inquired string is freed, and a null value compares as
        // empty.
        EXPECT_EQ(std::u16string(value != nullptr ? value : u""), c.shown) << c.bytes;
        (void)ui_free(TVO_ATTR_WIDE_STRING, value);
        close_viewer("ui_file_dlg_1");
    }
}

TEST_F(TextViewerOnScreen, AFileThatCannotBeReadMakesNoViewer)
{
    // Keeps anything the failing call prints out of the test output; the text is discarded, not
    // checked.
    testing::internal::CaptureStderr();
    const int result = _ui_show_text_file(tvo_wide(scratch / "missing.txt").c_str(), 40, 80, 1);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(tvo_exists("ui_file_dlg_1"));
}

#endif
