// How an HTMLWindow reacts at display kind 0, through its event function
// and methods: a press starting a selection (Shift extending it) and a drag
// moving its end, the step that scrolls while a drag lies outside, links
// followed with their '#' part, Enter and Tab over the links, copying,
// selecting all with its markup, finding, the wheel, and a selection and
// focus item left past a shorter document.
#include <string>
#include <vector>

#include "tests/ui/components/viewers/htmlwin_fixture.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_trace.h"
#include "ui/platform/plat_clip.h"
#include "ui/richtext/rt_html.h"
#include "zarevud/rtlcore/memmgr.h"

namespace htmlwin_input_tests {

using namespace htmlwin_tests;

namespace {

int run_op(db_handle made, int32_t operation, std::initializer_list<ui_attr_slot> arguments)
{
    std::vector<ui_attr_slot> list(arguments);
    list.push_back(0);
    return _ui_krn_do_operation(made, operation, list.data());
}

std::u16string inquired(db_handle made, int32_t attribute)
{
    char16_t* value = nullptr;
    if (_ui_krn_class_inquire(made, attribute, &value, nullptr) != 0 || value == nullptr)
        return u"<none>";
    std::u16string text(value);
    freemem(value);
    return text;
}

std::u16string clipboard(int32_t kind)
{
    char16_t* text = nullptr;
    if (_ui_clipboard_get(kind, &text) != 0 || text == nullptr)
        return u"<none>";
    std::u16string copy(text);
    freemem(text);
    return copy;
}

struct HtmlWindowInputTest : HtmlWindowTest {
    void SetUp() override
    {
        HtmlWindowTest::SetUp();
        _ui_memclip_clear();
    }
    // The window with the text, laid out 300 pixels wide in a window of
    // that size.
    db_handle laid_out(const char* text, int32_t width = 300, int32_t height = 120)
    {
        const db_handle x = window("");
        if (x == DB_HANDLE_ERROR)
            return x;
        EXPECT_EQ(_ui_krn_class_modify(x, ATTR_STRING, text, 1), 0);
        set(x, ATTR_HTML_WIDTH, width);
        layout_document(x);
        (void)resized(x, width + BAR, height);
        set(x, ATTR_HTML_WIDTH, width);
        layout_document(x);
        update_scroll_ranges(x, width, attr(x, ATTR_HTML_HEIGHT));
        return x;
    }
    // The first text box holding the text, -1 when none.
    static int32_t text_item(db_handle x, const std::u16string& text)
    {
        rt_box* const* boxes = nullptr;
        const int32_t count = display_list(x, &boxes);
        for (int32_t i = 0; i < count; ++i)
            if (const char16_t* own = _ui_html_box_text(boxes[i]); own != nullptr && std::u16string(own).find(text) != std::u16string::npos)
                return i;
        return -1;
    }
    static ui_rect rect_of(db_handle x, int32_t item)
    {
        rt_box* const* boxes = nullptr;
        (void)display_list(x, &boxes);
        ui_rect rect{};
        EXPECT_EQ(_ui_html_box_rect(boxes[item], &rect), 0);
        return rect;
    }
    // A point in the window's content inside the item, at the fraction of
    // its width.
    static ui_point inside(db_handle x, int32_t item, double across)
    {
        const ui_rect rect = rect_of(x, item);
        return {rect.x + static_cast<int32_t>(rect.width * across) - attr(x, ATTR_HTML_H_SCROLL_POS),
                rect.y + rect.height / 2 - attr(x, ATTR_HTML_V_SCROLL_POS)};
    }
    static int press(db_handle x, int32_t time, ui_point point, int32_t modifiers = 0)
    {
        return process_event(x, EVENT_PRESS, time, modifiers, &point);
    }
    static int key(db_handle x, int32_t number, int32_t modifiers = 0, char16_t character = 0)
    {
        return process_event(x, EVENT_KEY, 0, (number << 16) | modifiers | character, nullptr);
    }
};

} // namespace

TEST_F(HtmlWindowInputTest, ShiftPressExtendsFromTheAnchorAndMotionDragsTheCaret)
{
    const db_handle x = laid_out("<HTML>alpha beta gamma");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const int32_t item = text_item(x, u"alpha");
    ASSERT_GE(item, 0);
    EXPECT_EQ(press(x, 1000, inside(x, item, 0.0)), 1);
    EXPECT_EQ(attr(x, ATTR_HTML_SELECTING), 1);
    EXPECT_EQ(attr(x, ATTR_HTML_SELECTING_WORDS), 0);
    EXPECT_EQ(attr(x, ATTR_HTML_SEL_ANCHOR_POS), item);
    EXPECT_EQ(selected_text(x), u"");
    (void)process_event(x, EVENT_STOP_SELECTING, 0, 0, nullptr);
    EXPECT_EQ(attr(x, ATTR_HTML_SELECTING), 0);
    // Shift keeps the anchor at the start: the text from there on.
    const ui_rect rect = rect_of(x, item);
    const ui_point right_end = {rect.x + rect.width - 1, rect.y + rect.height / 2};
    (void)press(x, 90000, right_end, MODIFIER_SHIFT);
    const std::u16string extended = selected_text(x);
    EXPECT_GT(extended.size(), 5u);
    EXPECT_EQ(std::u16string(u"alpha beta gamma").rfind(extended, 0), 0u);
    // Without Shift the same press starts again there.
    (void)process_event(x, EVENT_STOP_SELECTING, 0, 0, nullptr);
    (void)press(x, 190000, right_end);
    EXPECT_EQ(selected_text(x), u"");
    (void)process_event(x, EVENT_STOP_SELECTING, 0, 0, nullptr);
    // A drag moves the caret from a new anchor.
    (void)press(x, 200000, inside(x, item, 0.0));
    ui_point to = inside(x, item, 0.33);
    EXPECT_EQ(process_event(x, EVENT_MOTION, 0, 0, &to), 1);
    const std::u16string dragged = selected_text(x);
    EXPECT_FALSE(dragged.empty());
    EXPECT_EQ(std::u16string(u"alpha beta gamma").rfind(dragged, 0), 0u);
    EXPECT_LT(dragged.size(), 16u);
    // Without selecting, motion only follows the boxes.
    (void)process_event(x, EVENT_STOP_SELECTING, 0, 0, nullptr);
    to = inside(x, item, 0.9);
    EXPECT_EQ(process_event(x, EVENT_MOTION, 0, 0, &to), 0);
    EXPECT_EQ(selected_text(x), dragged);
    EXPECT_STREQ(text_or_null(x, ATTR_HTML_CURSOR), TEXT_CURSOR);
}

TEST_F(HtmlWindowInputTest, AStepAboveTheContentScrollsByItsDistanceUntilTheTop)
{
    std::string text = "<HTML>";
    for (int i = 0; i < 60; ++i)
        text += "<p>line " + std::to_string(i) + "</p>";
    const db_handle x = laid_out(text.c_str());
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const db_handle vertical = _ui_krn_get_sub_component(x, BAR_VERTICAL);
    ASSERT_NE(vertical, DB_HANDLE_ERROR);
    set(vertical, ATTR_LINE_INTERVALS, 10);
    set(vertical, ATTR_PAGE_INTERVALS, 100);
    ASSERT_GT(attr(x, ATTR_HTML_V_SCROLL_MAX), 100);
    set(x, ATTR_HTML_V_SCROLL_POS, 75);
    set(x, ATTR_HTML_SELECTING, 1);
    // 70 pixels above: 70 / 32 + 1 = 3 lines a step.
    const ui_point above = {20, -70};
    EXPECT_EQ(process_event(x, EVENT_SCROLL_STEP, 0, 0, &above), 1);
    EXPECT_EQ(attr(x, ATTR_HTML_V_SCROLL_POS), 45);
    EXPECT_EQ(process_event(x, EVENT_SCROLL_STEP, 0, 0, &above), 1);
    EXPECT_EQ(attr(x, ATTR_HTML_V_SCROLL_POS), 15);
    EXPECT_EQ(process_event(x, EVENT_SCROLL_STEP, 0, 0, &above), 1);
    EXPECT_EQ(attr(x, ATTR_HTML_V_SCROLL_POS), 0);
    // At the top the step scrolls nothing and ends.
    EXPECT_EQ(process_event(x, EVENT_SCROLL_STEP, 0, 0, &above), 0);
    EXPECT_EQ(ptr_or_null(x, ATTR_HTML_SCROLL_TIMER), nullptr);
    // Inside the content nothing scrolls.
    set(x, ATTR_HTML_V_SCROLL_POS, 75);
    const ui_point within = {20, 20};
    EXPECT_EQ(process_event(x, EVENT_SCROLL_STEP, 0, 0, &within), 0);
    EXPECT_EQ(attr(x, ATTR_HTML_V_SCROLL_POS), 75);
}

TEST_F(HtmlWindowInputTest, AHashLinkScrollsItsItemToTheTopAndFiresActivate)
{
    std::string text = "<HTML><a href=\"#far\">jump</a>";
    for (int i = 0; i < 40; ++i)
        text += "<p>filler " + std::to_string(i) + "</p>";
    text += "<p><a name=\"far\">far away</a></p>";
    for (int i = 0; i < 40; ++i)
        text += "<p>more " + std::to_string(i) + "</p>";
    const db_handle x = laid_out(text.c_str());
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const int32_t far = find_item(x, "FAR");
    ASSERT_GE(far, 0);
    const int32_t jump = text_item(x, u"jump");
    ASSERT_GE(jump, 0);
    // A click on the link: the press makes it the focus item, the release
    // follows it.
    const ui_point on_link = inside(x, jump, 0.5);
    EXPECT_EQ(press(x, 1000, on_link), 1);
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), jump);
    EXPECT_EQ(attr(x, ATTR_HTML_SELECTING), 0);
    EXPECT_STREQ(text_or_null(x, ATTR_LINK), "#far");
    EXPECT_STREQ(text_or_null(x, ATTR_HTML_CURSOR), LINK_CURSOR);
    EXPECT_EQ(process_event(x, EVENT_RELEASE, 1050, 0, &on_link), 1);
    EXPECT_EQ(attr(x, ATTR_HTML_V_SCROLL_POS), rect_of(x, far).y);
    // A release over no link follows none.
    const ui_point nowhere = {250, 5};
    EXPECT_EQ(process_event(x, EVENT_RELEASE, 0, 0, &nowhere), 0);
    EXPECT_STREQ(text_or_null(x, ATTR_LINK), "");
}

TEST_F(HtmlWindowInputTest, EnterFollowsTheFocusLinkAndTabWrapsWhenAlone)
{
    const db_handle x =
        laid_out("<HTML><p>text</p><p><a href=\"one.html\">one</a> and <a href=\"two.html\">two</a></p>");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const int32_t one = text_item(x, u"one");
    const int32_t two = text_item(x, u"two");
    ASSERT_GE(one, 0);
    ASSERT_GT(two, one);
    // Nothing to follow without a focus item.
    EXPECT_EQ(key(x, KEY_ENTER, 0, u'\r'), 0);
    EXPECT_EQ(key(x, KEY_TAB, 0, u'\t'), 1);
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), one);
    EXPECT_EQ(key(x, KEY_TAB, 0, u'\t'), 1);
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), two);
    // The only focusable component: from the last link to the first.
    EXPECT_EQ(key(x, KEY_TAB, 0, u'\t'), 1);
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), one);
    EXPECT_EQ(key(x, KEY_TAB, MODIFIER_SHIFT, u'\t'), 1);
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), two);
    EXPECT_EQ(key(x, KEY_SPACE, 0, u' '), 1);
    EXPECT_STREQ(text_or_null(x, ATTR_LINK), "two.html");
    (void)_ui_attr_modify_str(x, ATTR_LINK, "");
    EXPECT_EQ(key(x, KEY_ENTER, 0, u'\r'), 1);
    EXPECT_STREQ(text_or_null(x, ATTR_LINK), "two.html");
    // Alt+Tab is not the window's.
    EXPECT_EQ(key(x, KEY_TAB, MODIFIER_ALT, u'\t'), 0);
}

TEST_F(HtmlWindowInputTest, CopyPutsTheMarkupOnTheClipboardOnlyWithASelection)
{
    const db_handle x = laid_out("<HTML>plain <b>bold</b> end");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_clipboard_set(UI_CLIP_TEXT, u"before"), 0);
    // Ctrl+C, Ctrl+Ins and the Copy key with nothing selected.
    EXPECT_EQ(key(x, KEY_LETTER_C, MODIFIER_CTRL, u'c'), 1);
    EXPECT_EQ(key(x, KEY_INSERT, MODIFIER_CTRL), 1);
    EXPECT_EQ(key(x, KEY_COPY), 1);
    EXPECT_EQ(clipboard(UI_CLIP_TEXT), u"before");
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_HTML), 0);
    // Ins without Ctrl is not a copy.
    EXPECT_EQ(key(x, KEY_INSERT), 0);
    EXPECT_EQ(run_op(x, OP_SET_SELECTION, {}), 0);
    EXPECT_EQ(key(x, KEY_LETTER_C, MODIFIER_CTRL, u'c'), 1);
    const std::u16string markup = clipboard(UI_CLIP_HTML);
    EXPECT_NE(markup.find(u"<B>bold</B>"), std::u16string::npos) << std::string(markup.begin(), markup.end());
    EXPECT_NE(markup.find(u"plain "), std::u16string::npos);
    EXPECT_EQ(markup, inquired(x, ATTR_RICH_VALUE));
    char16_t* rich = nullptr;
    ASSERT_EQ(run_op(x, OP_GET_RICH_SELECTION, {reinterpret_cast<intptr_t>(&rich)}), 0);
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(std::u16string(rich), markup);
    freemem(rich);
}

TEST_F(HtmlWindowInputTest, SelectingAllTakesTheWholeText)
{
    const db_handle x = laid_out("<HTML><p>first line</p><p>second <i>line</i></p>");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    EXPECT_EQ(run_op(x, OP_SET_SELECTION, {}), 0);
    const std::u16string all = inquired(x, ATTR_VALUE);
    EXPECT_EQ(all.rfind(u"first line\n", 0), 0u) << std::string(all.begin(), all.end());
    EXPECT_NE(all.find(u"second line"), std::u16string::npos) << std::string(all.begin(), all.end());
    // The anchor is the last item, the caret the first.
    EXPECT_GT(attr(x, ATTR_HTML_SEL_ANCHOR_POS), attr(x, ATTR_HTML_CARET_POS));
}

TEST_F(HtmlWindowInputTest, FindWalksTheOccurrencesByItsFlags)
{
    const db_handle x = laid_out("<HTML>Cat cat concat <b>cat</b>s Cat end");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    auto find = [x](const char16_t* wanted, int32_t forward, int32_t flags) {
        int32_t found = -1;
        EXPECT_EQ(run_op(x, OP_FIND_TEXT, {reinterpret_cast<intptr_t>(wanted), forward, flags,
                                           reinterpret_cast<intptr_t>(&found)}),
                  0);
        return found;
    };
    struct {
        const char16_t* wanted;
        int32_t forward;
        int32_t flags;
        int32_t found;
        const char16_t* selected;
    } const steps[] = {
        // Case ignored: every "cat" in turn, consecutive with flag 2.
        {u"cat", 1, 0, 1, u"Cat"},
        {u"cat", 1, FIND_CONTINUE, 1, u"cat"},
        {u"cat", 1, FIND_CONTINUE, 1, u"cat"},
        // Whole words only: "concat" and "cats" are passed over.
        {u"cat", 1, FIND_CONTINUE | FIND_WHOLE_WORD, 1, u"Cat"},
        // Nothing left without wrapping: 0, and the selection stays.
        {u"cat", 1, FIND_CONTINUE | FIND_NO_WRAP | FIND_WHOLE_WORD, 0, u"Cat"},
        // Case kept: no "CAT" at all.
        {u"CAT", 1, FIND_MATCH_CASE, 0, u"Cat"},
        // An empty text does nothing.
        {u"", 1, 0, 0, u"Cat"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.wanted, step.wanted + std::char_traits<char16_t>::length(step.wanted)) + " " +
                     std::to_string(step.flags));
        EXPECT_EQ(find(step.wanted, step.forward, step.flags), step.found);
        EXPECT_EQ(selected_text(x), step.selected);
    }
}

TEST_F(HtmlWindowInputTest, FindContinuingFindsConsecutiveOccurrencesAndBackwards)
{
    const db_handle x = laid_out("<HTML>ab ab ab");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const int32_t item = text_item(x, u"ab ab ab");
    ASSERT_GE(item, 0);
    rt_box* const* boxes = nullptr;
    (void)display_list(x, &boxes);
    auto find = [x](int32_t forward, int32_t flags) {
        int32_t found = -1;
        const char16_t* wanted = u"ab";
        EXPECT_EQ(run_op(x, OP_FIND_TEXT, {reinterpret_cast<intptr_t>(wanted), forward, flags,
                                           reinterpret_cast<intptr_t>(&found)}),
                  0);
        return found;
    };
    auto start = [&]() {
        int32_t anchor = 0;
        int32_t caret = 0;
        (void)_ui_html_get_selection(boxes[item], &anchor, &caret);
        return anchor;
    };
    ASSERT_EQ(find(1, 0), 1);
    EXPECT_EQ(start(), 0);
    ASSERT_EQ(find(1, FIND_CONTINUE), 1);
    EXPECT_EQ(start(), 3);
    ASSERT_EQ(find(1, FIND_CONTINUE), 1);
    EXPECT_EQ(start(), 6);
    // Past the last one forward wraps to the first.
    ASSERT_EQ(find(1, FIND_CONTINUE), 1);
    EXPECT_EQ(start(), 0);
    // Backwards from the first wraps to the last, then walks back.
    ASSERT_EQ(find(0, FIND_CONTINUE), 1);
    EXPECT_EQ(start(), 6);
    ASSERT_EQ(find(0, FIND_CONTINUE), 1);
    EXPECT_EQ(start(), 3);
}

TEST_F(HtmlWindowInputTest, TheWheelWithoutVerticalRangeScrollsAcross)
{
    const db_handle x = window("(x.ScrollBarsWhenNeeded 0)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    measured(x, 1000, 50);
    (void)resized(x, 200, 100);
    ASSERT_EQ(attr(x, ATTR_HTML_V_SCROLL_MAX), 0);
    ASSERT_GT(attr(x, ATTR_HTML_H_SCROLL_MAX), 0);
    const db_handle horizontal = _ui_krn_get_sub_component(x, BAR_HORIZONTAL);
    ASSERT_NE(horizontal, DB_HANDLE_ERROR);
    set(horizontal, ATTR_LINE_INTERVALS, 10);
    EXPECT_EQ(mousewheel(x, 0, 0, KEY_UP << 16, 2), 1);
    EXPECT_EQ(attr(x, ATTR_HTML_H_SCROLL_POS), 20);
    EXPECT_EQ(mousewheel(x, 0, 0, KEY_DOWN << 16, 1), 1);
    EXPECT_EQ(attr(x, ATTR_HTML_H_SCROLL_POS), 10);
    EXPECT_EQ(mousewheel(x, 0, 0, KEY_LEFT << 16, 1), 1);
    EXPECT_EQ(attr(x, ATTR_HTML_H_SCROLL_POS), 0);
    // With a vertical range the wheel scrolls down the page instead.
    measured(x, 1000, 800);
    (void)resized(x, 200, 101);
    ASSERT_GT(attr(x, ATTR_HTML_V_SCROLL_MAX), 0);
    EXPECT_EQ(mousewheel(x, 0, 0, KEY_DOWN << 16, 1), 1);
    EXPECT_GT(attr(x, ATTR_HTML_V_SCROLL_POS), 0);
    EXPECT_EQ(attr(x, ATTR_HTML_H_SCROLL_POS), 0);
}

TEST_F(HtmlWindowInputTest, AfterAShorterTextTabAndFindWorkWithNoSelection)
{
    std::string text = "<HTML>";
    for (int i = 0; i < 20; ++i)
        text += "<p><a href=\"l" + std::to_string(i) + "\">link</a> word</p>";
    const db_handle x = laid_out(text.c_str());
    ASSERT_NE(x, DB_HANDLE_ERROR);
    rt_box* const* boxes = nullptr;
    const int32_t count = display_list(x, &boxes);
    ASSERT_GT(count, 20);
    _ui_html_set_selection(boxes[count - 2], 0, 2);
    set(x, ATTR_HTML_SEL_ANCHOR_POS, count - 2);
    set(x, ATTR_HTML_CARET_POS, count - 2);
    set(x, ATTR_FOCUS_ITEM, count - 3);
    const char16_t* shorter = u"<HTML><a href=\"only\">only</a> word";
    ASSERT_EQ(run_op(x, OP_REPLACE_TEXT, {0, -1, reinterpret_cast<intptr_t>(shorter)}), 0);
    ASSERT_LT(display_list(x, nullptr), count - 3);
    // Tab starts from no focus item: the first link.
    EXPECT_EQ(key(x, KEY_TAB, 0, u'\t'), 1);
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), text_item(x, u"only"));
    // Find starts from no selection.
    int32_t found = -1;
    const char16_t* wanted = u"word";
    EXPECT_EQ(run_op(x, OP_FIND_TEXT, {reinterpret_cast<intptr_t>(wanted), 1, FIND_CONTINUE,
                                       reinterpret_cast<intptr_t>(&found)}),
              0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(selected_text(x), u"word");
}


namespace {

int tutorial_mode()
{
    return 1;
}

} // namespace

// A trail's playback sets _Link: the link is followed without Activate,
// its '#' item comes to the top, and in tutorial mode the window marks the
// step as replayed while it runs.
TEST_F(HtmlWindowInputTest, APlayedLinkIsFollowedAndTheReplayMarkGoesAfterIt)
{
    std::string text = "<HTML><p><a href=\"#far\">jump</a></p>";
    for (int i = 0; i < 40; ++i)
        text += "<p>filler " + std::to_string(i) + "</p>";
    text += "<p><a name=\"far\">far away</a></p>";
    for (int i = 0; i < 40; ++i)
        text += "<p>more " + std::to_string(i) + "</p>";
    const db_handle x = laid_out(text.c_str());
    ASSERT_NE(x, DB_HANDLE_ERROR);
    const int32_t far = find_item(x, "far");
    ASSERT_GE(far, 0);
    // Refused outside a playback.
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_class_modify(x, ATTR_LINK, "#far", 1), -1);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(attr(x, ATTR_HTML_V_SCROLL_POS), 0);
    ui_cmd_queries saved{};
    _uicmd_get_queries(&saved);
    ui_cmd_queries tutorial = saved;
    tutorial.trail_tutorial_mode = tutorial_mode;
    _uicmd_set_queries(&tutorial);
    _ui_krn_set_trail_playing(1);
    const int result = _ui_krn_class_modify(x, ATTR_LINK, "#far", 1);
    _ui_krn_set_trail_playing(0);
    _uicmd_set_queries(&saved);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(text_or_null(x, ATTR_LINK), "#far");
    EXPECT_EQ(attr(x, ATTR_HTML_V_SCROLL_POS), rect_of(x, far).y);
    EXPECT_EQ(attr(x, ATTR_HTML_REPLAY), 0);
}

} // namespace htmlwin_input_tests
