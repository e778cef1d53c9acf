// HTMLWindows on the X server, in a dialog the started toolkit realises and
// shows, driven through XTest: hovering a link (its cursor, _Link and the
// title as help), clicks following links and firing Activate, double and
// triple presses, Shift extending, a drag above the content scrolling on a
// timer until the top, Tab and Enter over the links, and the focus
// rectangle drawn only while the window holds the keyboard focus, and a
// link's colour ending with the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/x_pixel_reader.h"
#include "tests/support/x_server_lock.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/viewers/internal/htmlwin_internal.h"
#include "ui/database/ui_attr.h"
#include "ui/images/img_record.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_focus.h"
#include "ui/resources/res_mgr.h"
#include "ui/richtext/rt_html.h"

#ifdef ON_SCREEN_HAVE_XTEST
#include <X11/keysym.h>

namespace {

// The dialog text below spells this name out again, so the two have to be changed together.
constexpr const char* kHosDialog = "HosDlg";

// The window "h" beside the push button "b".
std::string hos_text()
{
    // The helpers and tests find the components by the names h and b. The button is the only other
    // component in the layout, which makes it the place where Tab goes after the last link and
    // where the focus is sent to take it from the window.
    return "(Dialog HosDlg (Components (SubLayout l)) (Resources (.Label \"HTMLWindow\")\n"
           "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
           "(Layout l (Components (HTMLWindow h) (PushButton b)) (Resources (h.Columns 40) (h.Rows 12) "
           "(b.Label \"Next\") (.Layout (Grid (Rows 1 0) (Cols 1) h b))))\n";
}

db_handle hos_window()
{
    // The handle is looked up at each call and not kept, because every run brings up a dialog of
    // its own.
    return _ui_mgr_find_component(kHosDialog, "h");
}

int32_t hos_int(int32_t attribute)
{
    return _ui_attr_retrieve_int(hos_window(), attribute);
}

std::string hos_text_attr(int32_t attribute)
{
    // An attribute without text reads as an empty string, so a test that expects "" accepts both.
    const char* text = comp::text_or_null(hos_window(), attribute);
    return text != nullptr ? text : "";
}

// The item's rectangle on the screen, its first text box holding the text.
int32_t hos_item(const std::u16string& text)
{
    rt_box* const* boxes = nullptr;
    // The match is on the beginning of a box's text, and the first box in list order wins. A
    // leading space in the argument counts: " and" finds the words between two links, whose box
    // starts with that space.
    const int32_t count = htmlwin::display_list(hos_window(), &boxes);
    for (int32_t i = 0; i < count; ++i)
        if (const char16_t* own = _ui_html_box_text(boxes[i]); own != nullptr && std::u16string(own).find(text) == 0)
            return i;
    return -1;
}

ui_rect hos_screen_rect(int32_t item)
{
    rt_box* const* boxes = nullptr;
    (void)htmlwin::display_list(hos_window(), &boxes);
    // Box rectangles are in document coordinates. The window's place on the screen and the
    // content's origin are added and the scroll position is taken off: with the window at 100, the
    // content at 3, a box at 40 and a scroll position of 10, the result is 133. The value
    // therefore holds only until the next scroll, and the steps compute it just before use.
    ui_rect box{};
    // An item of -1 from hos_item ends here as a rectangle of no size, which callers can recognise
    // by its width. Other indexes must come from the current display list, as they are not
    // compared with its length.
    if (item < 0 || _ui_html_box_rect(boxes[item], &box) != 0)
        return {-1, -1, 0, 0};
    const ui_rect window = onscreen::screen_rect("h");
    return {window.x + hos_int(htmlwin::ATTR_HTML_X) + box.x - hos_int(htmlwin::ATTR_HTML_H_SCROLL_POS),
            window.y + hos_int(htmlwin::ATTR_HTML_Y) + box.y - hos_int(htmlwin::ATTR_HTML_V_SCROLL_POS), box.width,
            box.height};
}

// Activate's count and the _Link it saw.
struct activations {
    int32_t count = 0;
    std::string link;
};

activations& heard()
{
    // The callback gets no pointer to a test's variables, so it shares this one record with the
    // steps. It outlives a run and has to be cleared by hos_prepare, or by a step that wants to
    // count afresh.
    static activations seen;
    return seen;
}

int hear_activate(intptr_t, intptr_t)
{
    ++heard().count;
    // The link is copied while Activate runs, since _Link follows the pointer and may have changed
    // by the time a later step looks.
    heard().link = hos_text_attr(htmlwin::ATTR_LINK);
    return 0;
}

// The document and Activate's callback, set once the dialog shows.
void hos_prepare(const std::string& markup)
{
    heard() = {};
    (void)_ui_krn_class_modify(hos_window(), htmlwin::ATTR_STRING, markup.c_str(), 1);
    (void)_ui_krn_class_add_action(hos_window(), UI_ACTION_ACTIVATE, hear_activate, 0, 0);
}

std::string hos_filler(const char* word, int32_t count)
{
    std::string text;
    for (int32_t i = 0; i < count; ++i)
        text += "<p>" + std::string(word) + " " + std::to_string(i) + "</p>";
    return text;
}

} // namespace

struct HtmlWindowOnScreen : onscreen::PointerOnScreenTest {
    // Runs the steps in the dialog with the document; the dialog's answer.
    int run(const std::string& markup, std::vector<onscreen::step> steps)
    {
        // The document has to be in place before the first step of the test, so this step goes to
        // the front with no delay.
        steps.insert(steps.begin(), onscreen::step(0, [markup] { hos_prepare(markup); }));
        // The dialog is closed by the last step with the answer 1. Any other answer means that it
        // ended in some other way, so the tests check for 1 before they trust the values gathered
        // in the steps.
        steps.emplace_back(30, [] { (void)ui_exit_device(kHosDialog, 1); });
        // The pointer is parked before the dialog shows, so that a place left over from an earlier
        // test does not hover over the document.
        move_to(1200, 1000);
        std::string printed;
        // The call returns once the dialog has ended. The steps may therefore write to the test's
        // local variables by reference, and the checks on them come after it.
        const int answer =
            onscreen::run_dialog(kHosDialog, kHosDialog, hos_text(), [steps] { onscreen::run_steps(steps); }, &printed);
        EXPECT_EQ(answer, 1) << printed;
        return answer;
    }
    void key_with(KeySym symbol, std::initializer_list<KeySym> held = {}) const
    {
        // The modifiers go down before the key and come up after it, so the key's press and
        // release both happen while they are held.
        for (KeySym modifier : held)
            key(modifier, true);
        key(symbol, true);
        key(symbol, false);
        for (KeySym modifier : held)
            key(modifier, false);
    }
};

TEST_F(HtmlWindowOnScreen, HoveringALinkShowsItsCursorLinkAndTitle)
{
    std::string link;
    std::string over_link_cursor;
    int32_t link_view_cursor = -1;
    std::u16string help;
    std::string over_text_cursor;
    int32_t text_view_cursor = -1;
    std::string after_link;
    ASSERT_EQ(run("<HTML><p>plain words here</p><p><a href=\"page.html\" title=\"Tip\">a link</a></p>",
                  {{60,
                    [&] {
                        // A step only sends the pointer; what it caused is read in the next step,
                        // after the loop has had time to handle the event. The same split runs
                        // through the other tests.
                        const ui_rect r = hos_screen_rect(hos_item(u"a link"));
                        move_to(r.x + r.width / 2, r.y + r.height / 2);
                    }},
                   {60,
                    [&] {
                        link = hos_text_attr(htmlwin::ATTR_LINK);
                        over_link_cursor = hos_text_attr(htmlwin::ATTR_HTML_CURSOR);
                        // The cursor is checked twice, as a name on the window and as the image
                        // handle on its inner view. The name alone would not show that the view
                        // was given the cursor.
                        link_view_cursor = htmlwin::inner_view(hos_window())->cursor;
                        const char16_t* h = comp::wide_text_or_null(hos_window(), comp::ATTR_HELP_TEXT);
                        help = h != nullptr ? h : u"";
                        const ui_rect r = hos_screen_rect(hos_item(u"plain"));
                        move_to(r.x + r.width / 2, r.y + r.height / 2);
                    }},
                   {60,
                    [&] {
                        over_text_cursor = hos_text_attr(htmlwin::ATTR_HTML_CURSOR);
                        text_view_cursor = htmlwin::inner_view(hos_window())->cursor;
                        // Moving from the link to plain text must clear _Link, not leave the last
                        // one standing.
                        after_link = hos_text_attr(htmlwin::ATTR_LINK);
                    }}}),
              1);
    EXPECT_EQ(link, "page.html");
    EXPECT_EQ(over_link_cursor, htmlwin::LINK_CURSOR);
    EXPECT_EQ(link_view_cursor, static_cast<int32_t>(_ui_image_db_find(htmlwin::LINK_CURSOR)));
    EXPECT_EQ(help, u"Tip");
    EXPECT_EQ(over_text_cursor, htmlwin::TEXT_CURSOR);
    EXPECT_EQ(text_view_cursor, static_cast<int32_t>(_ui_image_db_find(htmlwin::TEXT_CURSOR)));
    EXPECT_EQ(after_link, "");
}

TEST_F(HtmlWindowOnScreen, ClicksFollowLinksAndAHashLinkScrollsItsItemToTheTop)
{
    int32_t after_click = -1;
    std::string clicked_link;
    int32_t top = -1;
    // The two tops start with different values, so they cannot agree if the step that fills them
    // does not run.
    int32_t far_top = -2;
    int32_t after_drag = -1;
    std::string dragged_link;
    // The 40 paragraphs before the target put it out of view. The 40 after it leave enough
    // document below for it to reach the top edge; near the end the position would stop at the
    // maximum before that.
    const std::string markup = "<HTML><p><a href=\"#far\">jump</a> and <a href=\"other.html\">other</a></p>" +
                               hos_filler("filler", 40) + "<p><a name=\"far\">far away</a></p>" +
                               hos_filler("more", 40);
    ASSERT_EQ(run(markup,
                  {{60,
                    [&] {
                        const ui_rect r = hos_screen_rect(hos_item(u"jump"));
                        onscreen::click_centre(x(), r);
                    }},
                   {100,
                    [&] {
                        after_click = heard().count;
                        clicked_link = heard().link;
                        top = hos_int(htmlwin::ATTR_HTML_V_SCROLL_POS);
                        rt_box* const* boxes = nullptr;
                        (void)htmlwin::display_list(hos_window(), &boxes);
                        ui_rect far{};
                        (void)_ui_html_box_rect(boxes[htmlwin::find_item(hos_window(), "far")], &far);
                        // The box's y is in document coordinates, so it equals the scroll position
                        // that puts the item at the top.
                        far_top = far.y;
                        (void)htmlwin::scroll(hos_window(), htmlwin::BAR_VERTICAL, comp::KEY_HOME << 16, 1, 0, true);
                        // The count is cleared after the first click, so that what is heard later
                        // comes from the drag alone. The scroll back to the start above is needed
                        // too, because both items of the drag are in the first line.
                        heard() = {};
                        // Pressed on plain text, released over a link.
                        const ui_rect from = hos_screen_rect(hos_item(u" and"));
                        press(from.x + from.width / 2, from.y + from.height / 2);
                    }},
                   {60,
                    [&] {
                        // No Activate belongs to the press, which fell on plain text. The link
                        // under the pointer at the release decides, so one is expected, with
                        // other.html.
                        const ui_rect to = hos_screen_rect(hos_item(u"other"));
                        move_to(to.x + to.width / 2, to.y + to.height / 2);
                    }},
                   {60, [&] { release(); }},
                   {100,
                    [&] {
                        after_drag = heard().count;
                        dragged_link = heard().link;
                    }}}),
              1);
    EXPECT_EQ(after_click, 1);
    EXPECT_EQ(clicked_link, "#far");
    EXPECT_GT(far_top, 0);
    EXPECT_EQ(top, far_top);
    EXPECT_EQ(after_drag, 1);
    EXPECT_EQ(dragged_link, "other.html");
}

TEST_F(HtmlWindowOnScreen, ADoubleClickSelectsAWordAThirdPressClicksAndShiftExtends)
{
    std::u16string single;
    std::u16string doubled;
    std::u16string third;
    std::u16string extended;
    int32_t words = -1;
    ui_rect beta{};
    ui_rect gamma{};
    auto value = [] {
        return std::u16string(htmlwin::selected_text(hos_window()));
    };
    int32_t double_click_time = 0;
    // Past the double-click time of any press before.
    ASSERT_EQ(run("<HTML><p>alpha beta gamma delta</p>",
                  {{700,
                    [&] {
                        // The time is read while the toolkit runs and compared with the delays
                        // after the run.
                        double_click_time = _ui_get_double_click_time();
                        const ui_rect r = hos_screen_rect(hos_item(u"alpha"));
                        // The words by their share of the line.
                        const int32_t letter = r.width / 22;
                        beta = {r.x + 8 * letter, r.y + r.height / 2, 0, 0};
                        gamma = {r.x + 13 * letter, r.y + r.height / 2, 0, 0};
                        onscreen::click(x(), beta.x, beta.y);
                    }},
                   {30,
                    [&] {
                        single = value();
                        // Only 30 ms after the first click and at the same point, this press
                        // counts as the second of a double click.
                        onscreen::click(x(), beta.x, beta.y);
                    }},
                   {30,
                    [&] {
                        doubled = value();
                        words = hos_int(htmlwin::ATTR_HTML_SELECTING_WORDS);
                        onscreen::click(x(), beta.x, beta.y);
                    }},
                   {30,
                    [&] {
                        // The third press neither keeps the word nor selects more: it acts as a
                        // plain click, empties the selection and sets the point from which Shift
                        // extends.
                        third = value();
                        key(XK_Shift_L, true);
                        move_to(gamma.x, gamma.y);
                    }},
                   {800, [&] { onscreen::click(x(), gamma.x, gamma.y); }},
                   {30,
                    [&] {
                        // The key is released before the dialog closes, as a Shift left down on
                        // the server would change the input of whatever runs next.
                        key(XK_Shift_L, false);
                        extended = value();
                    }}}),
              1);
    // The waits of 700 and 800 separate clicks only if the double-click time is shorter; otherwise
    // the results below would mean nothing.
    ASSERT_LT(double_click_time, 700);
    EXPECT_EQ(single, u"");
    EXPECT_EQ(doubled, u"beta");
    EXPECT_EQ(words, 1);
    EXPECT_EQ(third, u"");
    // From the third press's point in "beta" into "gamma".
    EXPECT_FALSE(extended.empty());
    // The selection should run from the middle of "beta" to the middle of "gamma", about "ta ga".
    // Finding " g" proves that it crossed the space without fixing the exact letters.
    EXPECT_NE(extended.find(u" g"), std::u16string::npos) << std::string(extended.begin(), extended.end());
    EXPECT_EQ(extended.find(u"alpha"), std::u16string::npos);
}

TEST_F(HtmlWindowOnScreen, DraggingAboveTheContentScrollsThreeLinesEvery50msUntilTheTop)
{
    int32_t line = 0;
    int32_t start = 0;
    std::vector<int32_t> positions;
    // This starts as true, so the test fails if the last step never gets to read the timer.
    bool timer_at_top = true;
    int32_t final_position = -1;
    ASSERT_EQ(run("<HTML>" + hos_filler("line", 80),
                  {{60,
                    [&] {
                        const db_handle bar = _ui_krn_get_sub_component(hos_window(), htmlwin::BAR_VERTICAL);
                        line = _ui_attr_retrieve_int(bar, comp::ATTR_LINE_INTERVALS);
                        // Nine lines are three steps of three, so the scrolling reaches the top
                        // exactly after the third step.
                        start = 9 * line;
                        (void)htmlwin::scroll(hos_window(), htmlwin::BAR_VERTICAL, 0, 1, start, true);
                        const ui_rect r = onscreen::screen_rect("h");
                        press(r.x + r.width / 2, r.y + r.height / 2);
                    }},
                   {40,
                    [&] {
                        const ui_rect r = onscreen::screen_rect("h");
                        // The pointer rests above the content with the button still down. Nothing
                        // moves after this, so any further scrolling comes from the timer.
                        move_to(r.x + r.width / 2, r.y + hos_int(htmlwin::ATTR_HTML_Y) - 70);
                    }},
                   {10, [&] { positions.push_back(hos_int(htmlwin::ATTR_HTML_V_SCROLL_POS)); }},
                   {50, [&] { positions.push_back(hos_int(htmlwin::ATTR_HTML_V_SCROLL_POS)); }},
                   {50, [&] { positions.push_back(hos_int(htmlwin::ATTR_HTML_V_SCROLL_POS)); }},
                   {250,
                    [&] {
                        // The timer is read before the button is released. It must have gone
                        // because the top was reached, not because the drag ended.
                        timer_at_top = comp::ptr_or_null(hos_window(), htmlwin::ATTR_HTML_SCROLL_TIMER) != nullptr;
                        final_position = hos_int(htmlwin::ATTR_HTML_V_SCROLL_POS);
                        release();
                    }}}),
              1);
    ASSERT_GT(line, 0);
    ASSERT_EQ(positions.size(), 3u);
    // The first step at once, then one every 50 ms: three lines each.
    EXPECT_EQ(positions[0], start - 3 * line);
    EXPECT_LE(positions[1], start - 6 * line);
    EXPECT_GE(positions[1], start - 9 * line);
    EXPECT_EQ(final_position, 0);
    EXPECT_FALSE(timer_at_top);
}

TEST_F(HtmlWindowOnScreen, TabLeavesTheLastLinkForTheNextComponentAndEnterActivates)
{
    int32_t first_focus = -2;
    int32_t one = -1;
    int32_t second_focus = -2;
    bool window_focused = false;
    // Both handles start with the same error value, so the button is checked against it below; two
    // failed lookups would otherwise count as equal.
    db_handle after_last = DB_HANDLE_ERROR;
    db_handle button = DB_HANDLE_ERROR;
    activations entered;
    const std::string markup = "<HTML><p>text <a href=\"one.html\">one</a> <a href=\"two.html\">two</a></p>";
    ASSERT_EQ(run(markup,
                  {{60,
                    [&] {
                        const ui_rect r = hos_screen_rect(hos_item(u"text"));
                        // The click lands on plain text near the start of the line. It gives the
                        // window the keyboard focus without following a link, so the Activate
                        // counted later is the one from Enter.
                        onscreen::click(x(), r.x + 2, r.y + r.height / 2);
                    }},
                   {60,
                    [&] {
                        window_focused = uiloop::_ui_get_focus_component() == hos_window();
                        key_with(XK_Tab);
                    }},
                   {60,
                    [&] {
                        first_focus = hos_int(htmlwin::ATTR_FOCUS_ITEM);
                        one = hos_item(u"one");
                        key_with(XK_Return);
                    }},
                   {60,
                    [&] {
                        // The record is copied before the next key, so later events cannot change
                        // what Enter gave.
                        entered = heard();
                        key_with(XK_Tab);
                    }},
                   {60,
                    [&] {
                        second_focus = hos_int(htmlwin::ATTR_FOCUS_ITEM);
                        // The focus is on the last link here, so this Tab has no link to go to and
                        // must leave the window.
                        key_with(XK_Tab);
                    }},
                   {150,
                    [&] {
                        after_last = uiloop::_ui_get_focus_component();
                        button = _ui_mgr_find_component(kHosDialog, "b");
                    }}}),
              1);
    EXPECT_TRUE(window_focused);
    EXPECT_GE(one, 0);
    EXPECT_EQ(first_focus, one);
    // The index of the second link is not fixed: boxes of plain text may lie between the links, so
    // it only has to be greater.
    EXPECT_GT(second_focus, first_focus);
    EXPECT_EQ(entered.count, 1);
    EXPECT_EQ(entered.link, "one.html");
    EXPECT_NE(button, DB_HANDLE_ERROR);
    EXPECT_EQ(after_last, button);
}

// The focus rectangle: around the focus link while the window holds the
// keyboard focus, gone once the button has it.
TEST_F(HtmlWindowOnScreen, TheFocusRectangleShowsOnlyWhileTheWindowHasTheFocus)
{
    std::vector<uint32_t> focused;
    std::vector<uint32_t> unfocused;
    ui_rect link{};
    ASSERT_EQ(run("<HTML><p><a href=\"one.html\">a link to follow</a></p>",
                  {{60,
                    [&] {
                        link = hos_screen_rect(hos_item(u"a link"));
                        // The click on the link makes it the focus link and gives the window the
                        // keyboard focus, which are both needed for the rectangle to be drawn.
                        onscreen::click(x(), link.x + link.width / 2, link.y + link.height / 2);
                    }},
                   {60,
                    [&] {
                        (void)_ui_device_show_focus_cues(hos_window(), 1);
                        (void)htmlwin::refresh(hos_window(), htmlwin::REFRESH_REDRAW);
                    }},
                   {120,
                    [&] {
                        // One row of pixels along the upper edge of the link's box is enough: the
                        // rectangle runs there, while without it the row shows only background.
                        focused = reader.Pixels(link.x, link.y, link.width, 1);
                        (void)_ui_focus_set(_ui_mgr_find_component(kHosDialog, "b"));
                    }},
                   {150, [&] { unfocused = reader.Pixels(link.x, link.y, link.width, 1); }}}),
              1);
    ASSERT_FALSE(focused.empty());
    // With equal sizes, a difference between the two readings is one of colour and not of length.
    ASSERT_EQ(focused.size(), unfocused.size());
    EXPECT_NE(focused, unfocused);
    EXPECT_TRUE(onscreen::uniform(unfocused));
    EXPECT_FALSE(onscreen::uniform(focused));
}


// A link's colour ends with the link: the words after it, the list item
// and the heading that follow are drawn in the text colour (black), not
// in the link's (blue); the smoothed edges of the glyphs count by their
// hue.
TEST_F(HtmlWindowOnScreen, TheLinkColourEndsWithTheLink)
{
    struct piece {
        const char16_t* text;
        bool in_link;
        std::vector<uint32_t> pixels;
    };
    // Each text must start a box of its own, as hos_item compares beginnings; hence the leading
    // space before "and".
    std::vector<piece> pieces = {
        {u"link", true, {}}, {u" and enough words", false, {}}, {u"item one", false, {}}, {u"Head", false, {}}};
    run("<html>a <a href=\"#s2\">link</a> and enough words<ul><li>item one</ul><h2>Head</h2>",
        {{150, [&] {
              for (piece& p : pieces) {
                  const ui_rect at = hos_screen_rect(hos_item(p.text));
                  // A piece that was not found has no width and keeps its empty list, so the check
                  // by name below reports it.
                  if (at.width > 0)
                      p.pixels = reader.Pixels(at.x, at.y, at.width, at.height);
              }
          }}});
    // The counting below looks for blue and black, so it is first made certain that the two screen
    // colours really are these.
    ASSERT_EQ(onscreen::screen_rgb(42), 0x0000FFu);
    ASSERT_EQ(onscreen::screen_rgb(21), 0x000000u);
    const auto count = [](const std::vector<uint32_t>& pixels, bool blue) {
        return std::count_if(pixels.begin(), pixels.end(), [blue](uint32_t p) {
            const uint32_t r = (p >> 16) & 0xFF;
            const uint32_t b = p & 0xFF;
            // Blending with a white background raises red but keeps blue at full: 0x4040FF counts
            // as blue, 0x404040 as dark, and 0xFFFFFF as neither. Pixels with red of 0x80 or more
            // are left out, as they are too pale to tell.
            return blue ? b == 0xFF && r < 0x80 : b < 0x80 && r < 0x80;
        });
    };
    for (const piece& p : pieces) {
        const std::string name(p.text, p.text + std::char_traits<char16_t>::length(p.text));
        ASSERT_FALSE(p.pixels.empty()) << name;
        // Each piece must have pixels of its own colour and none of the other, so a single stray
        // blue glyph after the link is enough to fail.
        EXPECT_EQ(count(p.pixels, true) > 0, p.in_link) << name;
        EXPECT_EQ(count(p.pixels, false) > 0, !p.in_link) << name;
    }
}

#endif
