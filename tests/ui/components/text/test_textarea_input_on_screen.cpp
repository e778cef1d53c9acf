// The TextArea's input dispatcher on the X server, driven through XTest:
// the click count, drag auto-scroll, links, a Key callback that takes the
// key, what focus in and out do, and Select All in a long text drawn on
// every shown line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/x_pixel_reader.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_api.h"
#include "ui/platform/plat_clip.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST
#include <X11/keysym.h>

namespace {

constexpr const char* kInputDialog = "TaiDlg";

// The TextAreas t (four rows), r, h (AutoHighlight, Gravity 9) and c
// (completing from its Values).
std::string tai_text()
{
    return "(Dialog TaiDlg (Components (SubLayout tai)) (Resources (.Label \"TextArea\")\n"
           "  (.Layout (Grid (Rows 1) (Cols 1) tai))))\n"
           "(Layout tai (Components (TextArea t) (TextArea r) (TextArea h) (TextArea c))\n"
           "  (Resources (t.MaxLen 2000) (t.Columns 30) (t.Rows 4) (r.MaxLen 200) (r.Rows 1)\n"
           "  (h.AutoHighlight 1) (h.Gravity 9) (h.Value \"hello\") (h.Rows 1)\n"
           "  (c.Values \"Apple\" \"Apricot\") (c.MatchLength 2) (c.MatchCase 0) (c.Rows 1)\n"
           "  (.Layout (Grid (Rows 1 1 1 1) (Cols 1) t r h c))))\n";
}

db_handle tai(const char* name)
{
    return _ui_mgr_find_component(kInputDialog, name);
}

int32_t tai_int(const char* name, int32_t attribute)
{
    return _ui_attr_retrieve_int(tai(name), attribute);
}

// The screen point dx pixels right of the column's boundary on the line,
// halfway down the line.
ui_point tai_point(const char* name, int32_t line, int32_t column, int32_t dx)
{
    const db_handle area = tai(name);
    const ui_rect screen = onscreen::screen_rect(name);
    textarea::split_rects split{};
    (void)textarea::split_rect(area, {0, 0, screen.width, screen.height}, &split);
    const int32_t shadow = tai_int(name, textarea::ATTR_INNER_SHADOW);
    const int32_t left = split.content.x + shadow + tai_int(name, textarea::ATTR_HORZ_SPACING);
    const int32_t top = split.content.y + shadow + tai_int(name, textarea::ATTR_VERT_SPACING);
    const int32_t height = textarea::line_height(area);
    const int32_t row = line - tai_int(name, textarea::ATTR_VERT_SCROLL);
    return {screen.x + left + textarea::x_of_column(area, line, column) -
                tai_int(name, textarea::ATTR_HORZ_SCROLL) + dx,
            screen.y + top + row * height + height / 2};
}

struct Selection {
    int32_t anchor = -1;
    int32_t caret = -1;
    int32_t count = -1;
};

Selection selection_of(const char* name)
{
    return {tai_int(name, textarea::ATTR_SEL_ANCHOR_POS), tai_int(name, textarea::ATTR_CARET_POS),
            textarea::click_count()};
}

int take_the_key(intptr_t, intptr_t)
{
    (void)_ui_attr_modify_int(tai("t"), textarea::ATTR_KEY_PRESSED, 0);
    return 0;
}

} // namespace

struct TextAreaInputOnScreen : onscreen::PointerOnScreenTest {
    std::string printed;

    int run(std::vector<onscreen::step> steps)
    {
        onscreen::move_to(x(), 1200, 1000);
        return onscreen::run_dialog(kInputDialog, kInputDialog, tai_text(),
                                    [steps = std::move(steps)] { onscreen::run_steps(steps); }, &printed);
    }
    void click_at(const ui_point& at) const { onscreen::click(x(), at.x, at.y); }
};

// Quick clicks on "two" in "one two three": the second selects the word,
// the third the line, the fourth does nothing and the fifth is a first
// click again; a press in another TextArea in between, however quick,
// makes the next click a first one.
TEST_F(TextAreaInputOnScreen, TheClickCountRunsToThreeThenStartsAgain)
{
    Selection after[6];
    ui_point word{};
    const auto clicks = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            click_at(word);
    };
    const int answer = run({
        {100,
         [&] {
             (void)_ui_krn_class_modify(tai("t"), textarea::ATTR_VALUE, u"one two three", 1);
             word = tai_point("t", 0, 5, 2);
             clicks(2);
         }},
        {30, [&] { after[2] = selection_of("t"); clicks(1); }},
        {30, [&] { after[3] = selection_of("t"); clicks(1); }},
        {30, [&] { after[4] = selection_of("t"); clicks(1); }},
        {30,
         [&] {
             after[5] = selection_of("t");
             click_at(tai_point("r", 0, 0, 2));
             click_at(word);
         }},
        {30,
         [&] {
             after[0] = selection_of("t");
             (void)ui_exit_device(kInputDialog, 1);
         }},
    });
    ASSERT_EQ(answer, 1) << printed;
    struct Case {
        const char* name;
        Selection seen;
        int32_t anchor;
        int32_t caret;
        int32_t count;
    };
    const Case cases[] = {
        {"second click: the word", after[2], 4, 7, 2},   {"third click: the line", after[3], 0, 13, 3},
        {"fourth click: nothing", after[4], 0, 13, 0},    {"fifth click: a first one", after[5], 5, 5, 1},
        {"after a press elsewhere: a first one", after[0], 5, 5, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.seen.anchor, c.anchor) << c.name;
        EXPECT_EQ(c.seen.caret, c.caret) << c.name;
        EXPECT_EQ(c.seen.count, c.count) << c.name;
    }
}

// Dragging from the first line to below the last visible one scrolls a
// line at a time on the drag timer while the pointer stays there, the
// selection following, and stops once the pointer is back inside.
TEST_F(TextAreaInputOnScreen, DraggingBelowTheLastVisibleLineScrollsByTheTimer)
{
    std::vector<int32_t> scrolls;
    int32_t stopped_at = -1;
    int32_t stopped_later = -1;
    int32_t caret_line = -1;
    const auto sample = [&] { scrolls.push_back(tai_int("t", textarea::ATTR_VERT_SCROLL)); };
    const int answer = run({
        {100,
         [&] {
             std::u16string text;
             for (int32_t i = 0; i < 60; ++i)
                 text += u"line " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"\n";
             (void)_ui_krn_class_modify(tai("t"), textarea::ATTR_VALUE, text.c_str(), 1);
             const ui_point start = tai_point("t", 0, 1, 0);
             press(start.x, start.y);
         }},
        {30,
         [&] {
             const ui_rect area = onscreen::screen_rect("t");
             move_to(area.x + area.width / 2, area.y + area.height + 8);
         }},
        {100, sample},
        {100, sample},
        {100, sample},
        {100, sample},
        {100,
         [&] {
             sample();
             const ui_rect area = onscreen::screen_rect("t");
             move_to(area.x + area.width / 2, area.y + area.height / 2);
         }},
        {60, [&] { stopped_at = tai_int("t", textarea::ATTR_VERT_SCROLL); }},
        {200,
         [&] {
             stopped_later = tai_int("t", textarea::ATTR_VERT_SCROLL);
             caret_line = tai_int("t", textarea::ATTR_CARET_ROW);
             release();
         }},
        {30, [&] { (void)ui_exit_device(kInputDialog, 1); }},
    });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(scrolls.size(), 5U);
    // A line every 50 ms: about two between samples 100 ms apart, more
    // than one and no more than the time allows on a busy machine.
    for (size_t i = 1; i < scrolls.size(); ++i) {
        EXPECT_GT(scrolls[i], scrolls[i - 1]) << i;
        EXPECT_LE(scrolls[i] - scrolls[i - 1], 3) << i;
    }
    EXPECT_GE(scrolls.back() - scrolls.front(), 4);
    EXPECT_EQ(stopped_later, stopped_at);
    EXPECT_GE(caret_line, stopped_at);
    EXPECT_LT(caret_line, stopped_at + 4);
}

// With _TokenLink '|' a release over "<go|Go>" stores "go" in _Link and
// fires Link; a release over plain text fires nothing.
TEST_F(TextAreaInputOnScreen, AReleaseOverALinkNamesItAndFiresLink)
{
    std::string link;
    int32_t links_over_text = -1;
    const int answer = run({
        {100,
         [&] {
             const db_handle t = tai("t");
             (void)_ui_attr_modify_int(t, textarea::ATTR_TOKEN_LINK, '|');
             (void)_ui_krn_class_modify(t, textarea::ATTR_VALUE, u"see <go|Go> now", 1);
             onscreen::count_actions(kInputDialog, UI_ACTION_LINK, {"t"});
             click_at(tai_point("t", 0, 1, 0));
         }},
        {400,
         [&] {
             links_over_text = onscreen::counts()[0];
             click_at(tai_point("t", 0, 4, 3));
         }},
        {60,
         [&] {
             const char* name = comp::text_or_null(tai("t"), textarea::ATTR_LINK);
             link = name != nullptr ? name : "";
             (void)ui_exit_device(kInputDialog, 1);
         }},
    });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(links_over_text, 0);
    EXPECT_EQ(onscreen::counts()[0], 1);
    EXPECT_EQ(link, "go");
}

// A Key callback that changes _KeyPressed keeps Backspace from the
// editing keys; without the callback Backspace deletes.
TEST_F(TextAreaInputOnScreen, AKeyCallbackThatChangesTheKeyTakesIt)
{
    std::u16string kept;
    std::u16string deleted;
    const auto value = [] {
        textarea::rebuild_stale_values(tai("t"));
        const char16_t* text = comp::wide_text_or_null(tai("t"), textarea::ATTR_VALUE);
        return std::u16string(text != nullptr ? text : u"");
    };
    const int answer = run({
        {100,
         [&] {
             (void)_ui_krn_class_modify(tai("t"), textarea::ATTR_VALUE, u"abc", 1);
             click_at(tai_point("t", 0, 3, 4));
         }},
        {100,
         [&] {
             (void)ui_add_action(kInputDialog, "t", UI_ACTION_KEY, take_the_key, 0, 0);
             onscreen::key(x(), XK_BackSpace);
         }},
        {100,
         [&] {
             kept = value();
             (void)ui_remove_action(kInputDialog, "t", UI_ACTION_KEY, take_the_key);
             onscreen::key(x(), XK_BackSpace);
         }},
        {100,
         [&] {
             deleted = value();
             (void)ui_exit_device(kInputDialog, 1);
         }},
    });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(kept, u"abc");
    EXPECT_EQ(deleted, u"ab");
}

// A click into a TextArea with AutoHighlight and Gravity 9 selects from 0
// to the end and places no caret elsewhere; leaving a TextArea fires Update
// only when its text changed.
TEST_F(TextAreaInputOnScreen, FocusInHighlightsAndFocusOutUpdatesAfterAChange)
{
    Selection highlighted;
    int32_t updates_unchanged = -1;
    const int answer = run({
        {100,
         [&] {
             onscreen::count_actions(kInputDialog, UI_ACTION_UPDATE, {"t"});
             click_at(tai_point("h", 0, 1, 0));
         }},
        {100,
         [&] {
             highlighted = selection_of("h");
             click_at(tai_point("t", 0, 0, 2));
         }},
        {100, [&] { click_at(tai_point("r", 0, 0, 2)); }},
        {100,
         [&] {
             updates_unchanged = onscreen::counts()[0];
             click_at(tai_point("t", 0, 0, 2));
         }},
        {100, [&] { onscreen::key(x(), XK_z); }},
        {100, [&] { click_at(tai_point("r", 0, 0, 2)); }},
        {100, [&] { (void)ui_exit_device(kInputDialog, 1); }},
    });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(highlighted.anchor, 0);
    EXPECT_EQ(highlighted.caret, 5);
    EXPECT_EQ(updates_unchanged, 0);
    EXPECT_EQ(onscreen::counts()[0], 1);
}
#endif

#ifdef ON_SCREEN_HAVE_XTEST
// Letters typed on the keyboard reach the TextArea as committed text and
// complete from its Values: "ap" becomes "apple" with "ple" selected.
TEST_F(TextAreaInputOnScreen, TypedTextCompletesFromTheValues)
{
    std::u16string value;
    Selection completed;
    const int answer = run({
        {100, [&] { click_at(tai_point("c", 0, 0, 2)); }},
        {100, [&] { onscreen::key(x(), XK_a); }},
        {50, [&] { onscreen::key(x(), XK_p); }},
        {100,
         [&] {
             textarea::rebuild_stale_values(tai("c"));
             const char16_t* text = comp::wide_text_or_null(tai("c"), textarea::ATTR_VALUE);
             value = text != nullptr ? text : u"";
             completed = selection_of("c");
             (void)ui_exit_device(kInputDialog, 1);
         }},
    });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(value, u"apple");
    EXPECT_EQ(completed.anchor, 5);
    EXPECT_EQ(completed.caret, 2);
}
#endif

#ifdef ON_SCREEN_HAVE_XTEST
namespace {

// The TextAreas n and a (ActivateOnReturn) beside the default button ok.
std::string tai_enter_text()
{
    return "(Dialog TaiEnter (Components (SubLayout tae) (PushButton ok)) (Resources (.Label \"TextArea\")\n"
           "  (.DefaultButton \"ok\") (ok.Label \"OK\") (.Layout (Grid (Rows 1 0) (Cols 1) tae ok))))\n"
           "(Layout tae (Components (TextArea n) (TextArea a))\n"
           "  (Resources (n.MaxLen 200) (n.Rows 2) (a.MaxLen 200) (a.Rows 2) (a.ActivateOnReturn 1)\n"
           "  (.Layout (Grid (Rows 1 1) (Cols 1) n a))))\n";
}

std::u16string tai_enter_value(const char* name)
{
    const db_handle area = _ui_mgr_find_component("TaiEnter", name);
    textarea::rebuild_stale_values(area);
    const char16_t* text = comp::wide_text_or_null(area, textarea::ATTR_VALUE);
    return text != nullptr ? text : u"";
}

} // namespace

// Without returns, Enter presses the dialog's default button, or with
// ActivateOnReturn fires the TextArea's Activate instead; Ctrl+V pastes
// the clipboard's text up to its first line break.
TEST_F(TextAreaInputOnScreen, EnterWithoutReturnsPressesTheDefaultButtonOrActivates)
{
    std::string printed_enter;
    std::array<int32_t, 8> after_plain{};
    std::u16string plain_value;
    std::u16string pasted;
    std::array<int32_t, 8> after_activating{};
    std::u16string activating_value;
    onscreen::move_to(x(), 1200, 1000);
    const int answer = onscreen::run_dialog(
        "TaiEnter", "TaiEnter", tai_enter_text(),
        [&] {
            for (const char* name : {"n", "a"})
                (void)_ui_attr_modify_int(_ui_mgr_find_component("TaiEnter", name), textarea::ATTR_ALLOW_RETURN, 0);
            onscreen::count_actions("TaiEnter", UI_ACTION_ACTIVATE, {"ok", "a"});
            onscreen::run_steps({
                {50, [&] { onscreen::click_centre(x(), onscreen::screen_rect("n")); }},
                {100, [&] { onscreen::key(x(), XK_Return); }},
                {100,
                 [&] {
                     after_plain = onscreen::counts();
                     plain_value = tai_enter_value("n");
                     // The pressed button took the focus.
                     onscreen::click_centre(x(), onscreen::screen_rect("n"));
                 }},
                {100,
                 [&] {
                     (void)_ui_clipboard_set(UI_CLIP_TEXT, u"first\nsecond");
                     XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), XK_Control_L), True, 0);
                     onscreen::key(x(), XK_v);
                     XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), XK_Control_L), False, 0);
                     XSync(x(), False);
                 }},
                {100,
                 [&] {
                     pasted = tai_enter_value("n");
                     onscreen::counts().fill(0);
                     onscreen::click_centre(x(), onscreen::screen_rect("a"));
                 }},
                {100, [&] { onscreen::key(x(), XK_Return); }},
                {100,
                 [&] {
                     after_activating = onscreen::counts();
                     activating_value = tai_enter_value("a");
                     (void)ui_exit_device("TaiEnter", 1);
                 }},
            });
        },
        &printed_enter);
    ASSERT_EQ(answer, 1) << printed_enter;
    EXPECT_EQ(after_plain[0], 1) << "the default button";
    EXPECT_EQ(after_plain[1], 0);
    EXPECT_EQ(plain_value, u"");
    EXPECT_EQ(pasted, u"first") << printed_enter;
    EXPECT_EQ(after_activating[0], 0) << "no default button";
    EXPECT_EQ(after_activating[1], 1);
    EXPECT_EQ(activating_value, u"");
}
#endif

#ifdef ON_SCREEN_HAVE_XTEST
// The caret of the focused TextArea blinks: over three blink periods the
// pixel under it shows both the caret and the background.
TEST_F(TextAreaInputOnScreen, TheCaretBlinks)
{
    std::vector<uint32_t> seen;
    const int answer = run({
        {100, [&] { click_at(tai_point("r", 0, 0, 2)); }},
        {150,
         [&] {
             const ui_rect caret = textarea::caret_rect(tai("r"));
             const ui_rect screen = onscreen::screen_rect("r");
             textarea::split_rects split{};
             (void)textarea::split_rect(tai("r"), {0, 0, screen.width, screen.height}, &split);
             const int32_t at_x = screen.x + split.content.x + caret.x;
             const int32_t at_y = screen.y + split.content.y + caret.y + caret.height / 2;
             const auto period = static_cast<uint32_t>(std::max(_ui_get_caret_blink_time(), 1));
             // Sampled until a colour that never shows: the whole time.
             onscreen::sample_until(reader, at_x, at_y, 0xFF000000, 3 * period, [&] {
                 seen = onscreen::sampler().seen;
                 (void)ui_exit_device(kInputDialog, 1);
             });
         }},
    });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_GE(seen.size(), 3U) << "the caret comes and goes";
}
// Select All (Ctrl+A) in a long text after the caret went to the end and
// back and the wheel scrolled: the view follows the caret to the end and
// every shown line is drawn selected, not only the caret's.
TEST_F(TextAreaInputOnScreen, SelectAllDrawsEveryShownLineSelected)
{
    std::u16string text;
    for (int i = 0; i < 300; ++i) {
        for (const char c : "line " + std::to_string(i))
            text += static_cast<char16_t>(c);
        text += u'\n';
    }
    int32_t rows = 0;
    int32_t first = -1;
    std::vector<std::vector<uint32_t>> shown;
    auto ctrl = [this](KeySym symbol) {
        key(XK_Control_L, true);
        key(symbol, true);
        key(symbol, false);
        key(XK_Control_L, false);
    };
    ASSERT_EQ(run({
                  {0,
                   [&] {
                       (void)_ui_attr_modify_int(tai("t"), textarea::ATTR_MAX_LEN, 100000);
                       (void)_ui_krn_class_modify(tai("t"), textarea::ATTR_VALUE, text.c_str(), 1);
                   }},
                  {100, [&] { click_at(tai_point("t", 0, 2, 0)); }},
                  {100, [&] { ctrl(XK_End); }},
                  {100,
                   [&] {
                       key(XK_x, true);
                       key(XK_x, false);
                   }},
                  {100, [&] { ctrl(XK_Home); }},
                  {100,
                   [&] {
                       for (int i = 0; i < 10; ++i)
                           wheel(false);
                   }},
                  {150, [&] { ctrl(XK_a); }},
                  {200,
                   [&] {
                       rows = tai_int("t", textarea::ATTR_VISIBLE_LINES);
                       first = tai_int("t", textarea::ATTR_VERT_SCROLL);
                       for (int32_t row = 0; row < rows; ++row) {
                           const ui_point at = tai_point("t", first + row, 0, 0);
                           shown.push_back(reader.Pixels(at.x, at.y, 30, 1));
                       }
                       (void)ui_exit_device(kInputDialog, 1);
                   }},
              }),
              1)
        << printed;
    ASSERT_GT(rows, 1);
    EXPECT_GT(first, 250) << "the view follows the caret to the end";
    const uint32_t selection = onscreen::screen_rgb(26);
    for (size_t row = 0; row < shown.size(); ++row)
        EXPECT_GT(onscreen::count_of(shown[row], selection), 0) << "shown row " << row;
}

#endif
