// The message box over the whole toolkit started without graphics (display
// kind 0): its build from real components, the buttons, default button,
// close rules and style each call sets, nested boxes, tall messages and
// the trail comment.
#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

#include "tests/ui/dialogs/message_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_input.h"

namespace {

constexpr const char* kBox = UI_MESSAGE_DIALOG_NAME;

enum : int32_t {
    MSGT_OP_GET_STRING_SIZE = 2074,
    MSGT_OP_NUM_INSTANCES = 2110,
    MSGT_OP_DIALOG_MANAGED = 2138,
    MSGT_OP_INSERT_KEY = 2173,
    MSGT_ESCAPE = 65536,
    MSGT_GLOBAL_PROCESS_ACTIONS = 6057,
};

// Stands for the Esc key in a table of presses.
const char* const kEscape = "<Esc>";
const char* const kButtonNames[] = {"abort", "retry", "ignore", "yes", "no", "ok", "confirm", "cancel", "close"};

// The buttons shown, in table order, joined by blanks.
std::string visible_buttons(const char* device)
{
    std::string shown;
    for (const char* name : kButtonNames) {
        if (msgbox_integer(device, name, MSGBOX_ATTR_VISIBLE) == 1)
            shown += shown.empty() ? name : std::string(" ") + name;
    }
    return shown;
}

// Types Esc on the box, as a key typed into it is processed.
void press_escape(const char* device)
{
    EXPECT_EQ(ui_do_operation(device, device, MSGT_OP_INSERT_KEY, MSGT_ESCAPE), 0);
}

bool managed(const char* device)
{
    int answer = -1;
    (void)ui_do_operation(device, device, MSGT_OP_DIALOG_MANAGED, &answer);
    return answer == 1;
}

std::vector<std::string>& trail_lines()
{
    static std::vector<std::string> lines;
    return lines;
}

// The trail's comment writer: "%s" and "%ws" are the conversions the box
// uses.
int record_comment(const char* format, va_list arguments)
{
    std::string line;
    for (const char* at = format; *at != '\0'; ++at) {
        if (at[0] == '%' && at[1] == 's') {
            line += va_arg(arguments, const char*);
            ++at;
        } else if (at[0] == '%' && at[1] == 'w' && at[2] == 's') {
            for (const char16_t* c = va_arg(arguments, const char16_t*); *c != 0; ++c)
                line += static_cast<char>(*c);
            at += 2;
        } else {
            line += *at;
        }
    }
    trail_lines().push_back(line);
    return 0;
}

struct MessageDialogModelTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        msgbox_in_loop().clear();
        trail_lines().clear();
    }

    // The box's answer, its reports kept in printed.
    int show(int32_t flags, const char16_t* title, const char16_t* message, int32_t buttons, int32_t default_button)
    {
        testing::internal::CaptureStderr();
        const int result = ui_message_dialog(flags, title, message, 0, buttons, default_button);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }

    std::string printed;
};

// The check program's failure road: an error box with one OK button,
// which has the focus and whose press is the answer; afterwards the box is
// hidden, kept, and its message instance gone.
TEST_F(MessageDialogModelTest, AnErrorBoxWithOneOkButton)
{
    std::string seen;
    msgbox_when_shown([&] {
        seen = msgbox_text(kBox, "icon", MSGBOX_ATTR_BITMAP) + "|" + msgbox_text(kBox, kBox, MSGBOX_ATTR_BITMAP) + "|" +
               msgbox_wide_text(kBox, kBox, MSGBOX_ATTR_LABEL) + "|" + visible_buttons(kBox) + "|" +
               msgbox_text(kBox, kBox, MSGBOX_ATTR_DEFAULT_BUTTON) + "|" + msgbox_text(kBox, kBox, MSGBOX_ATTR_FOCUS) + "|" +
               msgbox_wide_text(kBox, "message.0", MSGBOX_ATTR_LABEL) + "|" + std::to_string(msgbox_integer(kBox, kBox, MSGBOX_ATTR_DIALOG_STYLE));
        EXPECT_EQ(ui_push_action(kBox, "ok", UI_ACTION_ACTIVATE), 0);
    });
    EXPECT_EQ(show(0, u"Cannot Run Orvo", u"Orvo 4.0 cannot be started.\nNo driver.", UI_MESSAGE_OK, UI_MESSAGE_OK),
              UI_MESSAGE_OK)
        << printed;
    EXPECT_EQ(printed, "");
    EXPECT_EQ(seen, "UI error image|UI error image|Cannot Run Orvo|ok|ok|ok|Orvo 4.0 cannot be started.\nNo "
                    "driver.|" +
                        std::to_string(UI_APPLICATION_MODAL));
    EXPECT_FALSE(managed(kBox));
    int instances = -1;
    EXPECT_EQ(ui_do_operation(kBox, "scroll", MSGT_OP_NUM_INSTANCES, &instances), 0);
    EXPECT_EQ(instances, 0);
    EXPECT_EQ(msgbox_text(kBox, kBox, MSGBOX_ATTR_DEFAULT_BUTTON), "");
}

// Each call shows exactly the buttons it offers, the type's image and the
// style its flags give; the close rules follow the buttons.
TEST_F(MessageDialogModelTest, ButtonsImagesAndStylesFollowEachCall)
{
    struct Case {
        int32_t flags;
        int32_t buttons;
        int32_t default_button;
        const char* press; // a button, or null for the dialog's Close
        int expected;
        const char* image;
        int32_t style;
        const char* shown;
        int close_set;
    };
    const Case cases[] = {
        {UI_MESSAGE_WARNING | UI_MESSAGE_PARENT_MODAL | UI_MESSAGE_MENU_MODAL, UI_MESSAGE_CLOSE, UI_MESSAGE_CLOSE,
         "close", UI_MESSAGE_CLOSE, "UI warning image", UI_PARENT_MODAL, "close", 1},
        {UI_MESSAGE_INFO, UI_MESSAGE_CLOSE, UI_MESSAGE_CLOSE, nullptr, UI_MESSAGE_CANCEL, "UI info image",
         UI_APPLICATION_MODAL, "close", 1},
        {UI_MESSAGE_INFO, UI_MESSAGE_CLOSE, UI_MESSAGE_CLOSE, kEscape, UI_MESSAGE_CANCEL, "UI info image",
         UI_APPLICATION_MODAL, "close", 1},
        {UI_MESSAGE_WARNING, UI_MESSAGE_OK | UI_MESSAGE_CANCEL, UI_MESSAGE_OK, kEscape, UI_MESSAGE_CANCEL,
         "UI warning image", UI_APPLICATION_MODAL, "ok cancel", 1},

        {UI_MESSAGE_QUESTION | UI_MESSAGE_PARENT_MODAL, UI_MESSAGE_YES | UI_MESSAGE_NO, UI_MESSAGE_NO, "yes",
         UI_MESSAGE_YES, "UI question image", UI_PARENT_MODAL, "yes no", 0},
        {UI_MESSAGE_ERROR | UI_MESSAGE_MENU_MODAL, UI_MESSAGE_ABORT | UI_MESSAGE_RETRY | UI_MESSAGE_CANCEL,
         UI_MESSAGE_RETRY, nullptr, UI_MESSAGE_CANCEL, "UI error image", UI_PARENT_MODAL, "abort retry cancel", 1},
    };
    for (const Case& c : cases) {
        std::string shown;
        std::string image;
        int32_t style = -1;
        int close_set = -1;
        msgbox_when_shown([&] {
            shown = visible_buttons(kBox);
            image = msgbox_text(kBox, kBox, MSGBOX_ATTR_BITMAP);
            style = msgbox_integer(kBox, kBox, MSGBOX_ATTR_DIALOG_STYLE);
            close_set = ui_action_is_set(kBox, kBox, UI_ACTION_CLOSE);
            if (c.press == kEscape)
                press_escape(kBox);
            else
                EXPECT_EQ(ui_push_action(kBox, c.press != nullptr ? c.press : kBox,
                                         c.press != nullptr ? UI_ACTION_ACTIVATE : UI_ACTION_CLOSE),
                          0);
        });
        EXPECT_EQ(show(c.flags, u"Title", u"Text", c.buttons, c.default_button), c.expected) << c.shown << printed;
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(image, c.image) << c.shown;
        EXPECT_EQ(style, c.style) << c.shown;
        EXPECT_EQ(close_set, c.close_set) << c.shown;
        EXPECT_EQ(ui_action_is_set(kBox, kBox, UI_ACTION_CLOSE), 0) << c.shown;
    }
}

// A default button that is not offered leaves the box's own "ok" on first
// use; an offered one takes both the default and the focus.
TEST_F(MessageDialogModelTest, TheDefaultButtonTakesTheFocusOnlyWhenOffered)
{
    std::string first;
    msgbox_when_shown([&] {
        first = msgbox_text(kBox, kBox, MSGBOX_ATTR_DEFAULT_BUTTON) + "," + msgbox_text(kBox, kBox, MSGBOX_ATTR_FOCUS);
        EXPECT_EQ(ui_exit_device(kBox, 7), 0);
    });
    EXPECT_EQ(show(UI_MESSAGE_QUESTION, u"T", u"M", UI_MESSAGE_YES | UI_MESSAGE_NO, UI_MESSAGE_OK), 7) << printed;
    EXPECT_EQ(first, "ok,ok");
    std::string second;
    msgbox_when_shown([&] {
        second = msgbox_text(kBox, kBox, MSGBOX_ATTR_DEFAULT_BUTTON) + "," + msgbox_text(kBox, kBox, MSGBOX_ATTR_FOCUS);
        // The focused button becomes the default.
        EXPECT_EQ(ui_push_action(kBox, "yes", UI_ACTION_FOCUS_IN), 0);
        EXPECT_EQ(ui_global_do_operation(MSGT_GLOBAL_PROCESS_ACTIONS), 0);
        second += "," + msgbox_text(kBox, kBox, MSGBOX_ATTR_DEFAULT_BUTTON);
        EXPECT_EQ(ui_exit_device(kBox, 8), 0);
    });
    EXPECT_EQ(show(UI_MESSAGE_QUESTION, u"T", u"M", UI_MESSAGE_YES | UI_MESSAGE_NO, UI_MESSAGE_NO), 8) << printed;
    EXPECT_EQ(second, "no,no,yes");
}

// Without buttons nothing is shown and the box takes no Close, so Esc does
// nothing: only ui_exit_device ends it.
TEST_F(MessageDialogModelTest, NoButtonsNoClose)
{
    std::string shown = "?";
    int close_set = -1;
    msgbox_when_shown([&] {
        shown = visible_buttons(kBox);
        close_set = ui_action_is_set(kBox, kBox, UI_ACTION_CLOSE);
        press_escape(kBox);
        EXPECT_EQ(ui_global_do_operation(MSGT_GLOBAL_PROCESS_ACTIONS), 0);
        EXPECT_EQ(ui_exit_device(kBox, 3), 0);
    });
    EXPECT_EQ(show(UI_MESSAGE_INFO, u"T", u"M", 0, 0), 3) << printed;
    EXPECT_EQ(shown, "");
    EXPECT_EQ(close_set, 0);
}

// A box asked for inside a shown one gets a dialog of its own, numbered on,
// without trail output, destroyed at its end; only the primary box writes
// the trail comment.
TEST_F(MessageDialogModelTest, NestedBoxesAreNumberedAndDestroyed)
{
    ui_cmd_queries queries{};
    _uicmd_get_queries(&queries);
    ui_cmd_queries recording = queries;
    recording.trail_vprintf_comment = record_comment;
    _uicmd_set_queries(&recording);
    std::vector<std::string> inner;
    int inner_results[2] = {-1, -1};
    // The inner boxes are asked for from an action of the outer one, as a
    // button's callback would.
    static std::function<void()> s_inner_calls;
    s_inner_calls = [&] {
        for (int round = 0; round < 2; ++round) {
            const std::string name = std::string(kBox) + " " + std::to_string(round + 1);
            msgbox_when_shown([&, name] {
                inner.push_back(name + ":" + std::to_string(managed(name.c_str())) + ":" +
                                std::to_string(msgbox_integer(name.c_str(), name.c_str(), MSGBOX_ATTR_TRAIL_OUTPUT)) + ":" +
                                visible_buttons(name.c_str()));
                EXPECT_EQ(ui_push_action(name.c_str(), "ok", UI_ACTION_ACTIVATE), 0);
            });
            inner_results[round] = ui_message_dialog(UI_MESSAGE_WARNING, u"Inner", u"Inner text", 0, UI_MESSAGE_OK,
                                                     UI_MESSAGE_OK);
            int exists = -1;
            exists = ui_inquire(name.c_str(), name.c_str(), MSGBOX_ATTR_VISIBLE, &exists);
            inner.push_back(name + (exists == -1 ? " gone" : " kept"));
        }
        EXPECT_EQ(ui_exit_device(kBox, 5), 0);
    };
    msgbox_when_shown([] {
        EXPECT_EQ(ui_add_action(kBox, "abort", UI_ACTION_ACTIVATE,
                                [](intptr_t, intptr_t) {
                                    s_inner_calls();
                                    return 0;
                                },
                                0, 0),
                  0);
        EXPECT_EQ(ui_push_action(kBox, "abort", UI_ACTION_ACTIVATE), 0);
    });
    EXPECT_EQ(show(UI_MESSAGE_INFO, u"Outer", u"Outer text", UI_MESSAGE_OK, UI_MESSAGE_OK), 5) << printed;
    _uicmd_set_queries(&queries);
    EXPECT_EQ(inner_results[0], UI_MESSAGE_OK);
    EXPECT_EQ(inner_results[1], UI_MESSAGE_OK);
    const std::vector<std::string> expected = {"UI Message Dialog 1:1:0:ok", "UI Message Dialog 1 gone",
                                               "UI Message Dialog 2:1:0:ok", "UI Message Dialog 2 gone"};
    EXPECT_EQ(inner, expected);
    const std::vector<std::string> comments = {"Message Dialog: Info\n", "              : Outer text\n"};
    EXPECT_EQ(trail_lines(), comments);
}

// The comment's lines: an empty line between two line feeds is written, a
// last line feed adds none, an empty message none at all.
TEST_F(MessageDialogModelTest, TheTrailCommentHasALinePerLine)
{
    ui_cmd_queries queries{};
    _uicmd_get_queries(&queries);
    ui_cmd_queries recording = queries;
    recording.trail_vprintf_comment = record_comment;
    _uicmd_set_queries(&recording);
    struct Case {
        int32_t type;
        const char16_t* message;
        std::vector<std::string> lines;
    };
    const std::string pad = "              : ";
    const Case cases[] = {
        {UI_MESSAGE_ERROR, u"one\n\nthree", {"Message Dialog: Error\n", pad + "one\n", pad + "\n", pad + "three\n"}},
        {UI_MESSAGE_WARNING, u"ends\n", {"Message Dialog: Warning\n", pad + "ends\n"}},
        {UI_MESSAGE_QUESTION, u"", {"Message Dialog: Question\n"}},
        {UI_MESSAGE_INFO, nullptr, {"Message Dialog: Info\n"}},
    };
    for (const Case& c : cases) {
        trail_lines().clear();
        _ui_message_dialog_trail_comment(c.type, c.message);
        EXPECT_EQ(trail_lines(), c.lines);
    }
    _uicmd_set_queries(&queries);
}

// A message as tall as two thirds of the work area or taller is shown in an
// area of exactly that height and the text's width; the next call starts
// without the limit.
TEST_F(MessageDialogModelTest, ATallMessageIsLimitedToTwoThirdsOfTheWorkArea)
{
    ui_rect screen{};
    ASSERT_EQ(ui_do_operation("UI Desktop", "UI Desktop", 2268, &screen), 0);
    const int32_t limit = (2 * screen.height) / 3;
    std::u16string tall;
    for (int i = 0; i < 400; ++i)
        tall += u"A line of the message\n";
    tall += u"and the widest line of the message, the last";
    ui_size measured{};
    std::string seen;
    msgbox_when_shown([&] {
        EXPECT_EQ(ui_do_operation(kBox, "message", MSGT_OP_GET_STRING_SIZE, tall.c_str(), &measured), 0);
        seen = msgbox_text(kBox, "scroll", MSGBOX_ATTR_SIZING_TEMPLATE) + "," + std::to_string(msgbox_integer(kBox, "size", MSGBOX_ATTR_NAKED_WIDTH)) +
               "," + std::to_string(msgbox_integer(kBox, "size", MSGBOX_ATTR_NAKED_HEIGHT));
        EXPECT_EQ(ui_exit_device(kBox, 1), 0);
    });
    EXPECT_EQ(show(UI_MESSAGE_INFO, u"Tall", tall.c_str(), UI_MESSAGE_OK, UI_MESSAGE_OK), 1) << printed;
    ASSERT_GE(measured.height, limit);
    EXPECT_EQ(seen, "size," + std::to_string(measured.width) + "," + std::to_string(limit));
    EXPECT_EQ(msgbox_text(kBox, "scroll", MSGBOX_ATTR_SIZING_TEMPLATE), "");
    std::string short_one;
    msgbox_when_shown([&] {
        short_one = msgbox_text(kBox, "scroll", MSGBOX_ATTR_SIZING_TEMPLATE);
        EXPECT_EQ(ui_exit_device(kBox, 1), 0);
    });
    EXPECT_EQ(show(UI_MESSAGE_INFO, u"Short", u"Short", UI_MESSAGE_OK, UI_MESSAGE_OK), 1) << printed;
    EXPECT_EQ(short_one, "");
}

} // namespace
