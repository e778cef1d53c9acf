// A real input method's composition reaching a TextArea: uim's XIM server
// with its Korean method, on an X server of the test's own, composing
// hangul syllables that a program running in Korean shows in the text
// itself; keys come through XTest as a user's would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/spawn_child.h"
#include "tests/support/x_input_method.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/database/ui_attr.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST
#include <X11/keysym.h>

namespace {

constexpr const char* kComposeDialog = "TacDlg";

std::string tac_text()
{
    return "(Dialog TacDlg (Components (TextArea t)) (Resources (.Label \"Compose\") (.Focus \"t\")\n"
           "  (t.Columns 20) (t.Rows 1) (t.MaxLen 200) (.Layout (Grid (Rows 1) (Cols 1) t))))\n";
}

// The text, the selection's anchor and the caret of the TextArea.
struct Shown {
    std::u16string text;
    int32_t anchor = -1;
    int32_t caret = -1;
};

Shown shown()
{
    const db_handle area = _ui_mgr_find_component(kComposeDialog, "t");
    Shown now;
    textarea::rebuild_stale_values(area);
    if (const char16_t* text = comp::wide_text_or_null(area, textarea::ATTR_VALUE))
        now.text = text;
    now.anchor = _ui_attr_retrieve_int(area, textarea::ATTR_SEL_ANCHOR_POS);
    now.caret = _ui_attr_retrieve_int(area, textarea::ATTR_CARET_POS);
    return now;
}

bool in_child()
{
    return std::getenv("ZV_COMPOSE_CHILD") != nullptr;
}

} // namespace

struct TextAreaComposeOnScreen : onscreen::PointerOnScreenTest {
    std::string printed;

    void SetUp() override
    {
        if (in_child())
            onscreen::PointerOnScreenTest::SetUp();
    }
    void TearDown() override
    {
        if (in_child())
            onscreen::PointerOnScreenTest::TearDown();
    }
    void type(KeySym symbol, bool shifted = false) const
    {
        if (shifted)
            key(XK_Shift_L, true);
        onscreen::key(x(), symbol);
        if (shifted)
            key(XK_Shift_L, false);
    }
};

// Shift+Space turns the Korean method on; g k s compose 한 (ㅎ, 하, 한),
// which stands in the text selected, each syllable replacing the last; the
// next k ends it (하 is taken, 나 composes). Two BackSpaces take 나 apart
// (ㄴ, nothing): the composition leaves the text and the keys, the input
// method's, delete nothing there. g k composes 하 again; Escape takes it
// and turns the method off, so x is typed as it is. Each syllable is in
// the text once.
TEST_F(TextAreaComposeOnScreen, KoreanSyllablesComposeInTheText)
{
    if (!in_child()) {
        PrivateDisplay display;
        if (display.name().empty())
            GTEST_SKIP() << "Xvfb cannot be started";
        UimServer input_method(display.name(), UimServer::Method::KOREAN);
        ASSERT_TRUE(input_method.ready()) << "uim-xim with its Korean method did not register on " << display.name();
        // A program running in Korean; the input method's text in UTF-8.
        spawn_child::expect_passed(spawn_child::run(
            x_input_method::child_environment(display.name(), "ZV_COMPOSE_CHILD",
                                              {input_method.scm_files(), "QOR_LANG=ko_KR", "LANG=C.UTF-8"}, {"LC_"}),
            spawn_child::current_test()));
        return;
    }
    Shown composing;
    Shown next;
    Shown undone;
    Shown taken;
    // The field as the screen shows it, empty and while composing.
    ui_rect field{};
    std::vector<uint32_t> empty;
    std::vector<uint32_t> drawn;
    const auto pixels = [&] {
        (void)ui_update();
        return reader.Pixels(field.x, field.y, field.width, field.height);
    };
    const int answer = onscreen::run_dialog(
        kComposeDialog, kComposeDialog, tac_text(),
        [&] {
            onscreen::run_steps({
                {100,
                 [&] {
                     field = onscreen::screen_rect("t");
                     empty = pixels();
                     type(XK_space, true);
                     for (KeySym symbol : {XK_g, XK_k, XK_s})
                         type(symbol);
                 }},
                // Each step waits for the text it expects (two seconds at
                // most), then reads what it shows.
                {50, [] { return shown().text == u"한"; }, [&] {
                     composing = shown();
                     drawn = pixels();
                     type(XK_k);
                 }},
                {50, [] { return shown().text == u"하나"; },
                 [&] {
                     next = shown();
                     type(XK_BackSpace);
                     type(XK_BackSpace);
                 }},
                {50, [] { return shown().text == u"하"; }, [&] { undone = shown(); type(XK_g); type(XK_k); }},
                {50, [] { return shown().text == u"하하"; }, [&] { type(XK_Escape); type(XK_x); }},
                {50, [] { return shown().text == u"하하x"; },
                 [&] {
                     taken = shown();
                     (void)ui_exit_device(kComposeDialog, 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(field.width, 0);
    EXPECT_FALSE(drawn.empty());
    EXPECT_NE(drawn, empty) << "the composed syllable is not drawn in the field";
    struct Case {
        const char* when;
        Shown seen;
        std::u16string text;
        int32_t anchor;
        int32_t caret;
    };
    const Case cases[] = {
        {"composing 한", composing, u"한", 0, 1},
        {"하 taken, composing 나", next, u"하나", 1, 2},
        {"나 taken apart", undone, u"하", 1, 1},
        {"하 taken, x typed", taken, u"하하x", 3, 3},
    };
    for (const Case& c : cases) {
        std::string units;
        for (char16_t unit : c.seen.text)
            units += std::to_string(unit) + " ";
        EXPECT_TRUE(c.seen.text == c.text) << c.when << ": " << units;
        EXPECT_EQ(c.seen.anchor, c.anchor) << c.when;
        EXPECT_EQ(c.seen.caret, c.caret) << c.when;
    }
}

#endif
