// CascadeButton input realized headless: the keys a focused stand-alone
// plain or split button takes, mnemonics that activate a split button's
// body or open its menu by where its label stands, a second press on the
// title of an open menu; each over the MenuPane stand-in and over the real
// MenuPane. Inside a gallery menu Enter opens a plain button's menu; the
// gallery's filter closes it on Esc and on the window system's cancel.
#include <gtest/gtest.h>

#include "tests/ui/components/menus/cascade_fixture.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_start.h"

namespace {

enum : int32_t {
    CBI_SET = 31,
    CBI_RESIZING = 440,
    CBI_KEY_DOWN_NUMBER = 7,
    CBI_KEY_RIGHT_NUMBER = 5,
    CBI_KEY_ENTER_NUMBER = 13,
    CBI_KEY_SPACE_NUMBER = 32,
    CBI_KEY_ESC_NUMBER = 1,
};

int& cbi_double_clicks()
{
    static int count = 0;
    return count;
}

int cbi_count_double_click(intptr_t, intptr_t)
{
    ++cbi_double_clicks();
    return 0;
}

template <typename Base>
struct CascadeInputCases : Base {
    // Closes whatever the step opened.
    void close_all(db_handle button)
    {
        if (this->posted(button))
            (void)this->operate(button, 2025);
    }

    void keys_of_its_kind()
    {
        this->make_with_menus("(MenuPane m)",
                              "(CascadeButton plain m) (CascadeButton split m) (CascadeButton side m) (CascadeButton "
                              "aside m)",
                              "(plain.Label \"Plain\") (split.Label \"Split\") (split.AllowActivate True) "
                              "(split.AllowCheck True) (side.Label \"Side\") (side.AllowActivate True) "
                              "(side.CascadeDirection 6) (aside.Label \"Aside\") (aside.CascadeDirection 6) "
                              "(.Layout (Grid (Rows 0) (Cols 0 0 0 0) plain split side aside))");
        this->show_layout();
        // The default direction drops the menu below (a vertical cascade);
        // direction 6 opens it at the right (a horizontal one).
        const struct {
            const char* name;
            int32_t key;
            bool opens;
            int32_t set;
        } cases[] = {
            {"plain", CBI_KEY_SPACE_NUMBER, true, 0},  {"plain", CBI_KEY_ENTER_NUMBER, false, 0},
            {"plain", CBI_KEY_DOWN_NUMBER, false, 0},  {"plain", CBI_KEY_RIGHT_NUMBER, false, 0},
            {"split", CBI_KEY_DOWN_NUMBER, true, 0},   {"split", CBI_KEY_SPACE_NUMBER, false, 1},
            {"split", CBI_KEY_ENTER_NUMBER, false, 1}, {"split", CBI_KEY_RIGHT_NUMBER, false, 1},
            {"side", CBI_KEY_RIGHT_NUMBER, true, 0},   {"side", CBI_KEY_DOWN_NUMBER, false, 0},
            {"aside", CBI_KEY_RIGHT_NUMBER, false, 0}, {"aside", CBI_KEY_DOWN_NUMBER, false, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.key));
            const db_handle button = this->component(c.name);
            this->send(this->view(button), UI_EVENT_KEY_DOWN, 0, 0, c.key << 16);
            EXPECT_EQ(this->posted(button), c.opens);
            EXPECT_EQ(this->attr(button, CBI_SET), c.set);
            // A keyboard opening shows the menu at once, without the slide.
            if (c.opens) {
                EXPECT_EQ(this->attr(this->component("m"), CBI_RESIZING), 0);
            }
            this->close_all(button);
        }
    }

    void mnemonic_by_label_place()
    {
        this->make_with_menus("(MenuPane m)", "(CascadeButton left m) (CascadeButton right m)",
                              "(left.Label \"&Left\") (left.AllowActivate True) (left.AllowCheck True) "
                              "(right.Label \"&Right\") (right.AllowActivate True) (right.AllowCheck True) "
                              "(right.LabelAlignment 1) (.Layout (Grid (Rows 0) (Cols 0 0) left right))");
        const int32_t style = this->load_style("[SplitButton]\nBGColor = 1 2 3\n[SplitButtonVertButton]\n"
                                               "Size = 10, 10\n[SplitButtonRightButton]\nSize = 10, 10\n");
        ASSERT_GT(style, 0);
        for (const char* name : {"left", "right"})
            ASSERT_EQ(_ui_attr_modify_int(this->component(name), 520, style), 0);
        this->show_layout();
        const db_handle left = this->component("left");
        const db_handle right = this->component("right");
        ASSERT_EQ(_ui_krn_get_inst_methods(left)->mnemonic(left, 'L'), 0);
        EXPECT_EQ(this->attr(left, CBI_SET), 1);
        EXPECT_FALSE(this->posted(left));
        ASSERT_EQ(_ui_krn_get_inst_methods(right)->mnemonic(right, 'R'), 0);
        EXPECT_EQ(this->attr(right, CBI_SET), 0);
        EXPECT_TRUE(this->posted(right));
        this->close_all(right);
    }

    void second_press_on_the_title()
    {
        this->make_with_menus("(MenuPane m)", "(CascadeButton plain m) (CascadeButton bare m)",
                              "(plain.Label \"Plain\") (bare.Label \"Bare\") "
                              "(.Layout (Grid (Rows 0) (Cols 0 0) plain bare))");
        this->show_layout();
        const db_handle plain = this->component("plain");
        ASSERT_EQ(_ui_krn_add_action(plain, UI_ACTION_L_BUTTON_DBL_CLK, cbi_count_double_click, 0, 0), 0);
        const int32_t double_click = _ui_get_double_click_time();
        ASSERT_GT(double_click, 0);
        const struct {
            const char* name;
            int32_t later;
            int clicks;
        } cases[] = {
            {"plain", 1, 1},
            {"plain", double_click + 1, 0},
            {"bare", 1, 0}, // no LButtonDblClk callbacks
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(c.later) + " ms");
            const db_handle button = this->component(c.name);
            cbi_double_clicks() = 0;
            this->button_clock() += 10 * double_click;
            this->send(this->view(button), UI_EVENT_LEFT_PRESS, 4, 4);
            this->send(this->view(button), UI_EVENT_LEFT_RELEASE, 4, 4);
            ASSERT_TRUE(this->posted(button)) << this->printed;
            // The press itself closes the menu and fires the double click: its
            // release may reach another view once the menu's grab is gone.
            this->button_clock() += c.later - 1;
            this->send(this->view(button), UI_EVENT_LEFT_PRESS, 4, 4);
            EXPECT_FALSE(this->posted(button));
            EXPECT_EQ(cbi_double_clicks(), c.clicks);
            this->send(this->view(button), UI_EVENT_LEFT_RELEASE, 4, 4);
            EXPECT_FALSE(this->posted(button));
            EXPECT_EQ(cbi_double_clicks(), c.clicks) << "one double click, not a second at the release";
            this->close_all(button);
        }
    }
};

using CascadeInputTest = CascadeInputCases<CascadeViewTest>;
using CascadeInputOverMenuPaneTest = CascadeInputCases<CascadeOverMenuPaneTest>;

TEST_F(CascadeInputTest, AFocusedStandAloneButtonTakesTheKeysOfItsKind)
{
    keys_of_its_kind();
}

TEST_F(CascadeInputOverMenuPaneTest, AFocusedStandAloneButtonTakesTheKeysOfItsKind)
{
    keys_of_its_kind();
}

TEST_F(CascadeInputTest, ASplitButtonsMnemonicActivatesItsBodyOrOpensByWhereItsLabelStands)
{
    mnemonic_by_label_place();
}

TEST_F(CascadeInputOverMenuPaneTest, ASplitButtonsMnemonicActivatesItsBodyOrOpensByWhereItsLabelStands)
{
    mnemonic_by_label_place();
}

// A press on the title of the open menu closes it; within the double-click
// time of the press that opened it, on a button that has LButtonDblClk
// callbacks, the double click is fired as well.
TEST_F(CascadeInputTest, ASecondPressOnTheTitleOfAnOpenMenuClosesItAndWithinTheTimeDoubleClicks)
{
    second_press_on_the_title();
}

TEST_F(CascadeInputOverMenuPaneTest, ASecondPressOnTheTitleOfAnOpenMenuClosesItAndWithinTheTimeDoubleClicks)
{
    second_press_on_the_title();
}

// The focus leaving a button: one that takes keys sends its FocusOut
// after the focus-out delay; one that takes none gives the focus record
// back at once and leaves no focus-out waiting.
TEST_F(CascadeInputTest, TheFocusLeavingAButtonWithoutKeyboardInputLeavesNoFocusBehind)
{
    make_with_menus("(MenuPane m)", "(CascadeButton keys m) (CascadeButton mouse m)",
                    "(keys.Label \"Keys\") (mouse.Label \"Mouse\") (mouse.KeyboardInput False) "
                    "(.Layout (Grid (Rows 0) (Cols 0 0) keys mouse))");
    show_layout();
    // The loop's focus records answer the components' questions as at the
    // program's start.
    _ui_loop_start();
    const struct {
        const char* name;
        bool out_waits;
    } cases[] = {{"keys", true}, {"mouse", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const db_handle button = component(c.name);
        send(view(button), UI_EVENT_FOCUS_IN);
        ASSERT_EQ(_ui_get_focus_component(), button);
        send(view(button), UI_EVENT_FOCUS_OUT);
        EXPECT_NE(_ui_get_focus_component(), button);
        EXPECT_EQ(_ui_focus_pending_timer() != nullptr, c.out_waits);
        _ui_focus_reset();
    }
}

// Inside a pop-up the keys of a plain button change: in a gallery menu,
// Enter opens its menu as Space does, while Enter on a split button there
// activates its body without opening.
const char* const kCbiMenuText =
    "(Dialog DDlg (Components (SubLayout l) (Menu m) (Menu sub)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
    "l))))\n(Layout l (Components (CascadeButton c m)) (Resources (c.Label \"Menu\") (.Layout (Grid (Rows 0) "
    "(Cols 0) c))))\n"
    "(MenuPane m (Components (SubLayout tiles)) (Resources (.Label \"Gallery\")))\n"
    "(Layout tiles (Components (CascadeButton plain sub) (CascadeButton split sub)) (Resources (plain.Label "
    "\"Plain\") (split.Label \"Split\") (split.AllowActivate True) (split.AllowCheck True) (.Layout (Grid (Rows "
    "0) (Cols 0 0) plain split))))\n"
    "(MenuPane sub (Components (PushButton inner)) (Resources (inner.Label \"Inner\")))\n";

struct CascadeInputInPopupTest : CascadeOverMenuPaneTest {};

TEST_F(CascadeInputInPopupTest, EnterOpensAPlainButtonsMenuInsideAPopupAndActivatesASplitButtonsBody)
{
    testing::internal::CaptureStderr();
    (void)_ui_mgr_create_device_from_string("D", "DDlg", kCbiMenuText);
    printed = testing::internal::GetCapturedStderr();
    const db_handle opener = component("c");
    show_layout();
    const struct {
        const char* name;
        int32_t key;
        bool opens;
        int32_t set;
    } cases[] = {
        {"plain", CBI_KEY_ENTER_NUMBER, true, 0},
        {"plain", CBI_KEY_SPACE_NUMBER, true, 0},
        {"split", CBI_KEY_ENTER_NUMBER, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.key));
        ASSERT_EQ(operate(opener, 2024), 0) << printed;
        ASSERT_TRUE(posted(opener)) << printed;
        const db_handle button = component(c.name);
        ASSERT_EQ(_ui_krn_in_popup(button), 1);
        ui_view* target = view(button);
        ASSERT_NE(target, nullptr) << printed;
        send(target, UI_EVENT_KEY_DOWN, 0, 0, c.key << 16);
        EXPECT_EQ(posted(button), c.opens) << printed;
        EXPECT_EQ(attr(button, CBI_SET), c.set);
        if (posted(button))
            (void)operate(button, 2025);
        (void)operate(opener, 2025);
        (void)_ui_attr_modify_int(button, CBI_SET, 0);
    }
}

} // namespace

namespace {

// A gallery menu posted from a stand-alone button, its events passing
// through the window entry as the window system delivers them.
const char* const kCbiGalleryText =
    "(Dialog DDlg (Components (SubLayout l) (Menu g)) (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
    "(Layout l (Components (CascadeButton c g) (PushButton other)) (Resources (c.Label \"Colours\") (other.Label "
    "\"Other\") (.Layout (Grid (Rows 0) (Cols 0 0) c other))))\n"
    "(MenuPane g (Components (SubLayout tiles)) (Resources (.Label \"Gallery\")))\n"
    "(Layout tiles (Components (PushButton red)) (Resources (red.Label \"Red\") (.Layout (Grid (Rows 0) (Cols 0) "
    "red))))\n";

struct CascadeGalleryFilterTest : CascadeOverMenuPaneTest {
    void deliver(int32_t type, int32_t key = 0)
    {
        ui_view_event event{};
        event.type = type;
        event.window = &window;
        event.key = key;
        event.time = ++button_clock();
        (void)_ui_view_window_event(&event);
        for (int i = 0; i < 100 && _ui_krn_process_queued_entry() == 1; ++i) {
        }
    }
};

} // namespace

// The gallery's filter: Esc closes the gallery unless another view holds
// the pointer grab, when the key goes on; the window system's cancel
// closes it.
TEST_F(CascadeGalleryFilterTest, EscClosesTheGalleryUnlessAnotherViewHoldsTheGrabAndACancelClosesIt)
{
    testing::internal::CaptureStderr();
    (void)_ui_mgr_create_device_from_string("D", "DDlg", kCbiGalleryText);
    printed = testing::internal::GetCapturedStderr();
    const db_handle button = component("c");
    ASSERT_NE(button, DB_HANDLE_ERROR) << printed;
    show_layout();
    ui_view* other = view(component("other"));
    ASSERT_NE(other, nullptr);
    const struct {
        const char* step;
        int32_t type;
        int32_t key;
        bool other_grabs;
        bool closes;
    } cases[] = {
        {"Esc", UI_EVENT_KEY_DOWN, CBI_KEY_ESC_NUMBER << 16, false, true},
        {"Esc under another grab", UI_EVENT_KEY_DOWN, CBI_KEY_ESC_NUMBER << 16, true, false},
        {"a key up", UI_EVENT_KEY_UP, CBI_KEY_ESC_NUMBER << 16, false, false},
        {"cancel", UI_EVENT_CANCEL, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        ASSERT_EQ(operate(button, 2024), 0) << printed;
        ASSERT_TRUE(posted(button));
        ASSERT_EQ(_ui_view_get_grab(), view(button));
        if (c.other_grabs)
            _ui_view_grab(other, 1);
        deliver(c.type, c.key);
        EXPECT_EQ(posted(button), !c.closes) << printed;
        if (c.other_grabs)
            _ui_view_grab(other, 0);
        if (posted(button))
            (void)operate(button, 2025);
        EXPECT_FALSE(posted(button));
    }
}
