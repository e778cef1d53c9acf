// TextAreas on the X server, in a dialog the started toolkit realises and
// shows, measuring with a real font: word wrap at a text width, and the
// editing keys, double and triple clicks sent through XTest.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "tests/support/x_pixel_reader.h"
#include "tests/support/x_server_lock.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/platform/plat_clip.h"
#include "ui/resources/res_mgr.h"
#include "zarevud/rtlcore/memmgr.h"

#ifdef ON_SCREEN_HAVE_XTEST
#include <X11/keysym.h>

namespace {

// Drives TextAreas in a dialog shown on a live X server. Each test passes a resource text and a
// callback to run_dialog; the callback works on the component, copies what it finds into locals of
// the test, and ends the dialog with ui_exit_device and the answer 1. Checks on those locals
// follow once run_dialog has returned, starting with the answer. Keys and clicks go through the
// server and come back as events, so their effect is read in a later step, after a delay, and not
// right after they are sent.
constexpr const char* kTosDialog = "TosDlg";

// The dialog (TosDlg unless named) of the TextAreas t and r in the layout
// (l unless named): definitions are kept by name, so a dialog of other
// resources takes names of its own.
std::string tos_text(const std::string& resources, const std::string& dialog = kTosDialog,
                     const std::string& layout = "l")
{
    // The layout name appears three times, as the SubLayout, as the grid cell and as the Layout's
    // own name, and these must agree. The resources argument is spliced into the list before
    // .Layout, so it must be whole assignments such as "(t.Wrap 1)". r has Wrap set as well as
    // RichText, so a single line in r is not due to wrapping being off.
    return "(Dialog " + dialog + " (Components (SubLayout " + layout + ")) (Resources (.Label \"TextArea\")\n" +
           "  (.Layout (Grid (Rows 1) (Cols 1) " + layout + "))))\n" + "(Layout " + layout +
           " (Components (TextArea t) (TextArea r)) (Resources (t.MaxLen 200) (t.Columns 30) "
           "(r.MaxLen 200) (r.RichText 1) (r.Wrap 1) " +
           resources + " (.Layout (Grid (Rows 1 1) (Cols 1) t r))))\n";
}

db_handle tos_area(const char* name)
{
    // Searches kTosDialog only; a test that names its dialog otherwise has to call
    // _ui_mgr_find_component itself.
    return _ui_mgr_find_component(kTosDialog, name);
}

std::u16string tos_value(db_handle area)
{
    // The value attribute can lag behind the lines after an edit, so it is rebuilt before it is
    // read. A null text reads as empty, and the returned copy stays valid through later edits.
    textarea::rebuild_stale_values(area);
    const char16_t* text = comp::wide_text_or_null(area, textarea::ATTR_VALUE);
    return text != nullptr ? text : u"";
}

int32_t tos_int(db_handle area, int32_t attribute)
{
    return _ui_attr_retrieve_int(area, attribute);
}

// The key with the modifiers held.
void tos_key(Display* x, KeySym symbol, std::initializer_list<KeySym> held = {})
{
    // Modifiers go down before the key and come up after it, because the server stamps each key
    // event with the modifiers held at that moment.
    for (KeySym modifier : held)
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, modifier), True, 0);
    // A keycode names a key without its shift state, so a capital such as XK_A also needs
    // XK_Shift_L in held.
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, symbol), True, 0);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, symbol), False, 0);
    // Without these releases the modifiers would stay down on the server and alter the keys and
    // clicks that follow.
    for (KeySym modifier : held)
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, modifier), False, 0);
    // Waits until the server has processed the requests, not until the toolkit has handled the
    // resulting events; callers still need a delay before they look at the TextArea.
    XSync(x, False);
}

void tos_set(db_handle area, const char16_t* value, int32_t anchor, int32_t caret)
{
    (void)_ui_krn_class_modify(area, textarea::ATTR_VALUE, value, 1);
    // Comes after the value, since the positions count in the new text. Equal anchor and caret
    // give a plain caret with nothing selected.
    textarea_set_selection(area, anchor, caret);
}

} // namespace

struct TextAreaOnScreen : onscreen::OnScreenTest {};

// At a text width of ten characters 'a', three words of four break after
// the second; a word longer than the width is cut where it overflows with
// every character shown; rich text does not wrap.
TEST_F(TextAreaOnScreen, WrapBreaksAtTheWidthAndKeepsEveryCharacter)
{
    // The starting values differ from the expected ones, so a step that never ran shows up as a
    // failed check.
    std::string printed;
    std::u16string first;
    std::u16string second;
    int32_t lines = 0;
    std::u16string value;
    int32_t length = -1;
    std::u16string shown;
    int32_t long_lines = 0;
    std::u16string long_value;
    int32_t rich_lines = 0;
    bool resized_more = false;
    const int answer = onscreen::run_dialog(
        kTosDialog, kTosDialog, tos_text("(t.Wrap 1)"),
        [&] {
            const db_handle t = tos_area("t");
            // Measured in the TextArea's own font, so the expected breaks do not hang on one pixel
            // size.
            const int32_t width = textarea::measure_text(t, u"aaaaaaaaaa", nullptr);
            (void)_ui_krn_class_modify(t, textarea::ATTR_VALUE, u"aaaa bbbb cccc", 1);
            (void)_ui_attr_modify_int(t, textarea::ATTR_LEFT_POS, width);
            // The text width is written to the attribute first and the wrap then run by hand, so
            // the lines are cut at this width and not at the one the layout gave.
            textarea::wrap_lines(t, 0, -1);
            lines = textarea::store_of(t)->count();
            first = textarea::store_of(t)->at(0).text;
            // Takes the last line, whatever its index; the separate check on the count is what
            // rules out a third line.
            second = textarea::store_of(t)->at(lines - 1).text;
            value = tos_value(t);
            length = tos_int(t, textarea::ATTR_VALUE_LENGTH);
            // A word with no blank to break at, well over the width of ten 'a'.
            const std::u16string word(25, u'w');
            (void)_ui_krn_class_modify(t, textarea::ATTR_VALUE, word.c_str(), 1);
            (void)_ui_attr_modify_int(t, textarea::ATTR_LEFT_POS, width);
            textarea::wrap_lines(t, 0, -1);
            long_lines = textarea::store_of(t)->count();
            for (int32_t i = 0; i < long_lines; ++i) {
                // Joining the pieces shows a character lost or doubled at a cut, since the result
                // must again be 25 'w'.
                shown += textarea::displayed_line(t, i);
                // An ASSERT here would return from the callback before ui_exit_device is reached;
                // EXPECT lets the dialog end.
                EXPECT_LE(textarea::store_of(t)->at(i).width, width) << i;
            }
            long_value = tos_value(t);
            // Narrower, the TextArea wraps its lines again.
            (void)_ui_krn_class_modify(t, textarea::ATTR_VALUE, u"aaaa bbbb cccc dddd eeee ffff gggg", 1);
            // Only a rise in the count is checked after the resize, because the exact number of
            // lines depends on the font.
            const int32_t before = textarea::store_of(t)->count();
            const ui_rect narrower = {tos_int(t, comp::ATTR_X), tos_int(t, comp::ATTR_Y),
                                      tos_int(t, comp::ATTR_WIDTH) / 3, tos_int(t, comp::ATTR_HEIGHT)};
            (void)_ui_krn_resize(t, &narrower);
            resized_more = textarea::store_of(t)->count() > before;
            const db_handle r = tos_area("r");
            (void)_ui_krn_class_modify(r, textarea::ATTR_VALUE, u"aaaa bbbb cccc dddd eeee ffff", 1);
            (void)_ui_attr_modify_int(r, textarea::ATTR_LEFT_POS, width);
            // The same width and a longer text, 29 characters, on the TextArea that has both Wrap
            // and RichText set.
            textarea::wrap_lines(r, 0, -1);
            rich_lines = textarea::store_of(r)->count();
            (void)ui_exit_device(kTosDialog, 1);
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(lines, 2);
    // The blank at the break is left out of the line's text but is still in the value: 4 + 1 + 4 +
    // 1 + 4 gives the length 14, with no line break added.
    EXPECT_EQ(first, u"aaaa bbbb");
    EXPECT_EQ(second, u"cccc");
    EXPECT_EQ(value, u"aaaa bbbb cccc");
    EXPECT_EQ(length, 14);
    EXPECT_GT(long_lines, 1);
    EXPECT_EQ(shown, std::u16string(25, u'w'));
    EXPECT_EQ(long_value, std::u16string(25, u'w'));
    EXPECT_EQ(rich_lines, 1);
    EXPECT_TRUE(resized_more);
}

// Keys sent to the focused TextArea: word moves, the clipboard keys as
// their Ins and Del forms, undo and redo; a double click selects a word
// and a triple click the line.
TEST_F(TextAreaOnScreen, EditingKeysAndClicks)
{
    Display* x = reader.display();
    std::string printed;
    // A snapshot of selection and text, taken by copy so that the next key cannot change it. The
    // -1 defaults match no real position.
    struct Seen {
        int32_t anchor = -1;
        int32_t caret = -1;
        std::u16string value;
    };
    Seen word_move;
    Seen word_select;
    Seen pasted;
    Seen undone;
    Seen redone;
    Seen double_click;
    Seen triple_click;
    const auto seen = [](db_handle t) {
        return Seen{tos_int(t, textarea::ATTR_SEL_ANCHOR_POS), tos_int(t, textarea::ATTR_CARET_POS), tos_value(t)};
    };
    // Declared in the test body because the delayed steps use it after the dialog callback has
    // returned; the body's locals live until run_dialog comes back.
    ui_rect rect{};
    // The pointer rests away from the dialog until the first click.
    onscreen::move_to(x, 1200, 1000);
    const int answer = onscreen::run_dialog(
        kTosDialog, kTosDialog, tos_text("(t.UndoBufferSize 10)"),
        [&] {
            rect = onscreen::screen_rect("t");
            // The click gives t the focus, without which the keys sent later would not reach it.
            onscreen::click_centre(x, rect);
            onscreen::later(150, [&] {
                const db_handle t = tos_area("t");
                tos_set(t, u"abc, de", 2, 2);
                tos_key(x, XK_Right, {XK_Control_L});
                onscreen::later(100, [&] {
                    // t is looked up again in each step: the enclosing callback has returned by
                    // now, and a reference to its own t would dangle.
                    const db_handle t = tos_area("t");
                    word_move = seen(t);
                    // Back to the same start, so that the move with Shift can be compared with the
                    // one without.
                    textarea_set_selection(t, 2, 2);
                    tos_key(x, XK_Right, {XK_Control_L, XK_Shift_L});
                    onscreen::later(100, [&] {
                        const db_handle t = tos_area("t");
                        word_select = seen(t);
                        (void)_ui_clipboard_set(UI_CLIP_TEXT, u"XY");
                        // The end of the seven characters "abc, de", so the paste appends.
                        textarea_set_selection(t, 7, 7);
                        tos_key(x, XK_v, {XK_Control_L});
                        onscreen::later(100, [&] {
                            const db_handle t = tos_area("t");
                            pasted = seen(t);
                            // Alt+BackSpace undoes the paste, and Ctrl+BackSpace in the next step
                            // puts it back.
                            tos_key(x, XK_BackSpace, {XK_Alt_L});
                            onscreen::later(100, [&] {
                                const db_handle t = tos_area("t");
                                undone = seen(t);
                                tos_key(x, XK_BackSpace, {XK_Control_L});
                                onscreen::later(100, [&] {
                                    const db_handle t = tos_area("t");
                                    redone = seen(t);
                                    tos_set(t, u"one two three", 0, 0);
                                    // Turns column 5, the 'w' of "two", into an offset within the
                                    // component: text position, then left decoration and spacing,
                                    // then two pixels to land inside the character and not on its
                                    // edge.
                                    const int32_t at = textarea::x_of_column(t, 0, 5) +
                                                       tos_int(t, comp::ATTR_LEFT_DECOR) +
                                                       tos_int(t, textarea::ATTR_HORZ_SPACING) + 2;
                                    const int32_t y = tos_int(t, comp::ATTR_TOP_DECOR) +
                                                      tos_int(t, textarea::ATTR_VERT_SPACING) + 3;
                                    onscreen::click(x, rect.x + at, rect.y + y);
                                    // Sent at once and at the same point, so that the two clicks
                                    // count as a double click.
                                    onscreen::click(x, rect.x + at, rect.y + y);
                                    // at and y are captured by value because they are locals of a
                                    // callback that has returned when this step runs; the test's
                                    // own variables may stay references.
                                    onscreen::later(100, [&, at, y] {
                                        double_click = seen(tos_area("t"));
                                        onscreen::click(x, rect.x + at, rect.y + y);
                                        onscreen::later(100, [&] {
                                            triple_click = seen(tos_area("t"));
                                            (void)ui_exit_device(kTosDialog, 1);
                                        });
                                    });
                                });
                            });
                        });
                    });
                });
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    // From 2 in "abc, de" the plain move passes the comma and the blank and stops at 5, before
    // "de", with the anchor following. With Shift the anchor stays at 2 and the caret stops at 3,
    // the end of "abc".
    EXPECT_EQ(word_move.caret, 5);
    EXPECT_EQ(word_move.anchor, 5);
    EXPECT_EQ(word_select.anchor, 2);
    EXPECT_EQ(word_select.caret, 3);
    EXPECT_EQ(pasted.value, u"abc, deXY");
    EXPECT_EQ(undone.value, u"abc, de");
    EXPECT_EQ(redone.value, u"abc, deXY");
    // "two" covers 4 to 7 of "one two three"; the triple click takes the whole line, 0 to 13.
    EXPECT_EQ(double_click.anchor, 4) << printed;
    EXPECT_EQ(double_click.caret, 7);
    EXPECT_EQ(triple_click.anchor, 0);
    EXPECT_EQ(triple_click.caret, 13);
}

// Typed keys put their characters in once each: the key and the character
// message it produces are one input.
TEST_F(TextAreaOnScreen, TypedCharactersGoInOnce)
{
    Display* x = reader.display();
    std::string printed;
    std::u16string typed;
    onscreen::move_to(x, 1200, 1000);
    const int answer = onscreen::run_dialog(
        kTosDialog, kTosDialog, tos_text(""),
        [&] {
            onscreen::click_centre(x, onscreen::screen_rect("t"));
            onscreen::later(150, [&] {
                // Empties the field after the click, so that the result holds the typed keys
                // alone.
                tos_set(tos_area("t"), u"", 0, 0);
                tos_key(x, XK_h);
                tos_key(x, XK_i);
                tos_key(x, XK_A, {XK_Shift_L});
                onscreen::later(150, [&] {
                    typed = tos_value(tos_area("t"));
                    (void)ui_exit_device(kTosDialog, 1);
                });
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    // Had the key and its character message both inserted, this would read "hhiiAA".
    EXPECT_EQ(typed, u"hiA");
}
#endif

#ifdef ON_SCREEN_HAVE_XTEST
// A character typed into an empty TextArea stays where it is typed; typed
// at the end of a line longer than the view, it keeps the caret four
// average character widths (at most half the text width) from the right
// edge.
TEST_F(TextAreaOnScreen, TypingKeepsTheCaretAMarginFromTheRightEdge)
{
    Display* x = reader.display();
    std::string printed;
    int32_t first_scroll = -1;
    int32_t first_length = -1;
    int32_t caret_from_left = -1;
    int32_t view = 0;
    int32_t margin = 0;
    onscreen::move_to(x, 1200, 1000);
    const int answer = onscreen::run_dialog(
        "TosTyping", "TosTyping", tos_text("", "TosTyping", "TosTypingLayout"),
        [&] {
            onscreen::click_centre(x, onscreen::screen_rect("t"));
            // Each step reads what the key sent by the step before it has done, so the order and
            // the delays both matter.
            onscreen::run_steps({
                {150, [&] { onscreen::key(x, XK_w); }},
                {100,
                 [&] {
                     const db_handle t = _ui_mgr_find_component("TosTyping", "t");
                     first_scroll = tos_int(t, textarea::ATTR_HORZ_SCROLL);
                     first_length = tos_int(t, textarea::ATTR_VALUE_LENGTH);
                     // 120 characters are set with the caret at the end, and the scrolling is then
                     // left to the key typed after them.
                     const std::u16string line(120, u'm');
                     tos_set(t, line.c_str(), 120, 120);
                     onscreen::key(x, XK_m);
                 }},
                {100,
                 [&] {
                     const db_handle t = _ui_mgr_find_component("TosTyping", "t");
                     view = tos_int(t, textarea::ATTR_LEFT_POS);
                     // With a character width of 7, a view of 200 gives min(28, 100) = 28, while a
                     // narrow view of 40 gives min(28, 20) = 20.
                     margin = std::min(4 * textarea::char_width(t), view / 2);
                     // x_of_column counts from the start of the line; taking off the scroll gives
                     // the distance from the left edge of the view.
                     caret_from_left = textarea::x_of_column(t, 0, tos_int(t, textarea::ATTR_CARET_COLUMN)) -
                                       tos_int(t, textarea::ATTR_HORZ_SCROLL);
                     (void)ui_exit_device("TosTyping", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(first_length, 1);
    EXPECT_EQ(first_scroll, 0);
    ASSERT_GT(view, 0);
    EXPECT_EQ(caret_from_left, view - margin) << printed;
}
#endif

#ifdef ON_SCREEN_HAVE_XTEST
// Password text is not wrapped, whatever the width: its lines are masks.
TEST_F(TextAreaOnScreen, PasswordTextNeverWraps)
{
    std::string printed;
    int32_t lines = 0;
    std::u16string shown;
    const int answer = onscreen::run_dialog(
        "TosPassword", "TosPassword", tos_text("(t.Wrap 1) (t.Password 1)", "TosPassword", "TosPasswordLayout"),
        [&] {
            const db_handle t = _ui_mgr_find_component("TosPassword", "t");
            // The same width and text as in the wrap test, where they give two lines, so a single
            // line here comes from Password.
            const int32_t width = textarea::measure_text(t, u"aaaaaaaaaa", nullptr);
            (void)_ui_krn_class_modify(t, textarea::ATTR_VALUE, u"aaaa bbbb cccc", 1);
            (void)_ui_attr_modify_int(t, textarea::ATTR_LEFT_POS, width);
            textarea::wrap_lines(t, 0, -1);
            lines = textarea::store_of(t)->count();
            shown = textarea::displayed_line(t, 0);
            (void)ui_exit_device("TosPassword", 1);
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(lines, 1);
    // Blanks are masked too, so all 14 characters show. The next check would also pass on an empty
    // string and relies on this one.
    EXPECT_EQ(shown.size(), 14U);
    EXPECT_EQ(shown.find_first_not_of(shown[0]), std::u16string::npos) << "every character masked alike";
}
#endif
