// The CascadeButton kind at display kind 0: the menu found by the name the
// resource gives, a missing menu reported once and never posted, the
// check style refused, frozen and refused attributes, items whose Visible
// and sensitivity follow their menu, and what destruction leaves behind;
// the items and the deletions also realized headless over the real
// MenuPane, which works out from its own items what it shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/ui/components/menus/cascade_fixture.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/loop/loop_start.h"

namespace {

enum : int32_t {
    CBM_VISIBLE = 3,
    CBM_SENSITIVE = 5,
    CBM_SET = 31,
    CBM_BUTTON_STYLE = 36,
    CBM_PARENT = 157,
    CBM_DEFAULT_BUTTON = 234,
    CBM_SHOWN = 286,
    CBM_CASCADE_UPDATE_MODE = 287,
    CBM_MENU_SENSITIVE = 288,
    CBM_FONT_NAME = 307,
    CBM_POPUP_MENU_ID = 336,
    CBM_CHILD_MENU = 431,
    CBM_CHILD_MENU_ID = 432,
    CBM_ALLOW_ACTIVATE = 400,
    CBM_ALLOW_CHECK = 543,
    CBM_CASCADE_SENSITIVE = 547,
    CBM_BUTTON_ALIGNMENT = 235,
    CBM_CASCADE_DIRECTION = 362,
    CBM_DEFAULT_HELP_TEXT = 335,
};

using CascadeModelTest = CascadeKindTest;

// The button, the dialog's default button, goes while its menu is posted:
// the menu's logical parent and the dialog's default button are cleared;
// the menu stays the dialog's.
template <typename Fixture>
void button_goes_while_posted(Fixture& test, db_handle button, db_handle menu)
{
    const db_handle device = _ui_krn_get_device(button);
    ASSERT_EQ(_ui_attr_modify_str(device, CBM_DEFAULT_BUTTON, _ui_krn_get_name(button)), 0);
    ASSERT_EQ(test.popup(button), 0) << test.printed;
    ASSERT_EQ(_ui_krn_get_parent(menu), button);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_delete_component_by_handle(test.component("l"), button), 0);
    test.printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(_ui_attr_retrieve_int(menu, CBM_PARENT), static_cast<int32_t>(button)) << test.printed;
    EXPECT_EQ(test.text_attr(device, CBM_DEFAULT_BUTTON), "");
    EXPECT_EQ(_ui_krn_get_device(menu), device);
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(CascadeModelTest, TheMenuNamedInTheResourceIsTheOneItPosts)
{
    make_with_menus("(MenuPane m)", "(CascadeButton c m)",
                    "(c.HelpText \"Opens\") (.Layout (Grid (Rows 0) (Cols 0) c))");
    const db_handle button = component("c");
    ASSERT_NE(button, DB_HANDLE_ERROR) << printed;
    manage(component("l"));
    EXPECT_EQ(handle_attr(button, CBM_CHILD_MENU_ID), component("m"));
    // The class's own defaults.
    EXPECT_EQ(attr(button, CBM_BUTTON_STYLE), 1);
    EXPECT_EQ(attr(button, CBM_BUTTON_ALIGNMENT), 651);
    EXPECT_EQ(attr(button, CBM_CASCADE_DIRECTION), 5);
    EXPECT_EQ(wide_attr(button, CBM_DEFAULT_HELP_TEXT), u"Opens");
    ASSERT_EQ(popup(button), 0) << printed;
    EXPECT_TRUE(posted(button));
    EXPECT_EQ(_ui_top_active_menu(), component("m"));
    ASSERT_EQ(close_menu(button), 0) << printed;
    EXPECT_FALSE(posted(button));
    EXPECT_EQ(_ui_top_active_menu(), DB_HANDLE_ERROR);
}

TEST_F(CascadeModelTest, WithAPopupMenuResourceTheNamedMenuIsTheChildMenu)
{
    make_with_menus("(MenuPane m) (MenuPane n)", "(CascadeButton c m)",
                    "(c.PopupMenu \"n\") (.Layout (Grid (Rows 0) (Cols 0) c))");
    const db_handle button = component("c");
    ASSERT_NE(button, DB_HANDLE_ERROR) << printed;
    manage(component("l"));
    EXPECT_EQ(text_attr(button, CBM_CHILD_MENU), "m");
    EXPECT_EQ(handle_attr(button, CBM_CHILD_MENU_ID), component("m"));
    EXPECT_EQ(handle_attr(button, CBM_POPUP_MENU_ID), component("n"));
}

TEST_F(CascadeModelTest, AMissingMenuIsReportedOnceAndNothingIsEverPosted)
{
    make_with_menus("(MenuPane m)", "(CascadeButton c m)", "(.Layout (Grid (Rows 0) (Cols 0) c))");
    const db_handle button = component("c");
    ASSERT_EQ(change(button, CBM_CHILD_MENU, "nowhere"), 0) << printed;
    testing::internal::CaptureStderr();
    EXPECT_EQ(krn_manage_sub_tree(component("l")), -1);
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(reports, "cascadebtn_create_instance - Failed to find menu pane 'nowhere'"), 1u) << reports;
    EXPECT_EQ(handle_attr(button, CBM_CHILD_MENU_ID), DB_HANDLE_ERROR);
    EXPECT_EQ(popup(button), -1);
    EXPECT_FALSE(managed(component("m")));
    EXPECT_EQ(_ui_top_active_menu(), DB_HANDLE_ERROR);
}

TEST_F(CascadeModelTest, TheCheckStyleBecomesTheToggleStyleAndStyleAndFontFreezeOnceManaged)
{
    make_with_menus("(MenuPane m)", "(CascadeButton c m)",
                    "(c.ButtonStyle 0) (.Layout (Grid (Rows 0) (Cols 0) c))");
    EXPECT_EQ(occurrences(printed, "UI_CHECK_STYLE is not allowed for CascadeButton c"), 1u) << printed;
    const db_handle button = component("c");
    EXPECT_EQ(attr(button, CBM_BUTTON_STYLE), 1);
    EXPECT_EQ(change_int(button, CBM_BUTTON_STYLE, 3), 0) << printed;
    manage(component("l"));
    EXPECT_EQ(change_int(button, CBM_BUTTON_STYLE, 2), -1);
    EXPECT_TRUE(reported("Cannot modify ButtonStyle after managing CascadeButton: ")) << printed;
    EXPECT_EQ(attr(button, CBM_BUTTON_STYLE), 3);
    EXPECT_EQ(change(button, CBM_FONT_NAME, "Arial"), -1);
    EXPECT_TRUE(reported("Cannot modify FontName after managing CascadeButton: ")) << printed;
}

TEST_F(CascadeModelTest, SetChangesOnlyOnACheckSplitButton)
{
    make_with_menus("(MenuPane m)", "(CascadeButton plain m) (CascadeButton split m) (CascadeButton check m)",
                    "(split.AllowActivate True) (check.AllowActivate True) (check.AllowCheck True) "
                    "(.Layout (Grid (Rows 0) (Cols 0 0 0) plain split check))");
    const struct {
        const char* name;
        int result;
    } cases[] = {{"plain", -1}, {"split", -1}, {"check", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const db_handle button = component(c.name);
        EXPECT_EQ(change_int(button, CBM_SET, 1), c.result);
        EXPECT_EQ(attr(button, CBM_SET), c.result == 0 ? 1 : 0);
        EXPECT_EQ(reported("Cannot modify Set for CascadeButton: "), c.result == -1) << printed;
    }
}

// A replayed Activate of a check split button restores the Set its line
// holds (the same line read twice leaves it as it was, where a click would
// toggle it); a line without a value steps it as a click; a bad line is
// refused. A split button without a check keeps Set.
TEST_F(CascadeModelTest, AReplayedActivateOfACheckSplitButtonRestoresSetFromItsLine)
{
    make_with_menus("(MenuPane m)", "(CascadeButton split m) (CascadeButton check m)",
                    "(split.AllowActivate True) (check.AllowActivate True) (check.AllowCheck True) "
                    "(.Layout (Grid (Rows 0) (Cols 0 0) split check))");
    const struct {
        const char* button;
        const char16_t* data;
        int result;
        int32_t set;
    } lines[] = {{"check", u"1", 0, 1}, {"check", u"1", 0, 1}, {"check", u" 0", 0, 0}, {"check", u"0", 0, 0},
                 {"check", u"", 0, 1},  {"check", u"x", -1, 1}, {"check", u"9", -1, 1}};
    for (const auto& line : lines) {
        SCOPED_TRACE(std::string(line.button) + " '" +
                     std::string(line.data, line.data + std::char_traits<char16_t>::length(line.data)) + "'");
        const db_handle button = component(line.button);
        testing::internal::CaptureStderr();
        const int read = _ui_krn_read_trail_data(button, UI_ACTION_ACTIVATE, line.data);
        printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read, line.result) << printed;
        EXPECT_EQ(attr(button, CBM_SET), line.set);
    }
    testing::internal::CaptureStderr();
    (void)_ui_krn_read_trail_data(component("split"), UI_ACTION_ACTIVATE, u"1");
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(attr(component("split"), CBM_SET), 0);
}

TEST_F(CascadeModelTest, ApplicationWishesForVisibleAndSensitiveAreKept)
{
    make_with_menus("(MenuPane m)", "(CascadeButton c m) (CascadeButton s m)",
                    "(s.AllowActivate True) (.Layout (Grid (Rows 0) (Cols 0 0) c s))");
    const db_handle plain = component("c");
    const db_handle split = component("s");
    manage(component("l"));
    EXPECT_EQ(change_int(plain, CBM_VISIBLE, 0), 0) << printed;
    EXPECT_EQ(attr(plain, CBM_SHOWN), 0);
    EXPECT_EQ(change_int(plain, CBM_SENSITIVE, 0), 0) << printed;
    EXPECT_EQ(attr(plain, CBM_MENU_SENSITIVE), 0);
    // A split button keeps the wish of its menu part.
    EXPECT_EQ(change_int(split, CBM_SENSITIVE, 0), 0) << printed;
    EXPECT_EQ(attr(split, CBM_MENU_SENSITIVE), 1);
    EXPECT_EQ(change_int(split, CBM_CASCADE_SENSITIVE, 0), 0) << printed;
    EXPECT_EQ(attr(split, CBM_MENU_SENSITIVE), 0);
}

TEST_F(CascadeModelTest, AnItemInAMenuIsShownAndSensitiveAsItsOwnMenuAllows)
{
    const std::string text =
        "(Dialog DDlg (Components (SubLayout l) (Menu outer) (Menu inner)) (Resources (.Layout (Grid (Rows 1) "
        "(Cols 1) l))))\n(Layout l (Components) (Resources))\n"
        "(MenuPane outer (Components (CascadeButton item inner) (CascadeButton strict inner)) "
        "(Resources (strict.CascadeUpdateMode True)))\n(MenuPane inner (Components) (Resources))\n";
    testing::internal::CaptureStderr();
    (void)_ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
    printed = testing::internal::GetCapturedStderr();
    const db_handle item = component("item");
    const db_handle strict = component("strict");
    const db_handle inner = component("inner");
    ASSERT_NE(item, DB_HANDLE_ERROR) << printed;
    ASSERT_NE(strict, DB_HANDLE_ERROR) << printed;
    // The items find their menu as they are created.
    testing::internal::CaptureStderr();
    EXPECT_NE(_ui_krn_create_instance(item), -1);
    EXPECT_NE(_ui_krn_create_instance(strict), -1);
    printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(handle_attr(item, CBM_CHILD_MENU_ID), inner) << printed;
    const struct {
        int32_t shown;
        int32_t sensitive;
        int32_t wish;
        int32_t item_visible;
        int32_t item_sensitive;
        int32_t strict_visible;
    } cases[] = {
        {0, 1, 1, 0, 1, 0}, // no shown items: hidden
        {1, 0, 1, 1, 1, 0}, // shown but none sensitive: only the strict item hides
        {1, 1, 1, 1, 1, 1},
        {1, 1, 0, 0, 1, 1}, // the application's Visible 0 stays in force
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.shown) + std::to_string(c.sensitive) + std::to_string(c.wish));
        ASSERT_EQ(_ui_attr_modify_int(inner, CBM_SHOWN, c.shown), 0);
        ASSERT_EQ(_ui_attr_modify_int(inner, CBM_MENU_SENSITIVE, c.sensitive), 0);
        ASSERT_EQ(_ui_attr_modify_int(item, CBM_SHOWN, c.wish), 0);
        ui_size natural{};
        ASSERT_EQ(_ui_krn_get_size(item, &natural, nullptr), 0) << printed;
        ASSERT_EQ(_ui_krn_get_size(strict, &natural, nullptr), 0) << printed;
        EXPECT_EQ(attr(item, CBM_VISIBLE), c.item_visible);
        EXPECT_EQ(attr(item, CBM_SENSITIVE), c.item_sensitive);
        EXPECT_EQ(attr(strict, CBM_VISIBLE), c.strict_visible);
    }
}

TEST_F(CascadeModelTest, DestroyingTheMenuOrTheButtonLeavesNoDanglingHandle)
{
    make_with_menus("(MenuPane m) (MenuPane n)", "(CascadeButton c m) (CascadeButton d n)",
                    "(.Layout (Grid (Rows 0) (Cols 0 0) c d))");
    manage(component("l"));
    const db_handle first = component("c");
    const db_handle second = component("d");
    // The menu tells it goes: the button forgets it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_destroy_notify(component("m")), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(handle_attr(first, CBM_CHILD_MENU_ID), DB_HANDLE_ERROR) << printed;
    button_goes_while_posted(*this, second, component("n"));
}

} // namespace

namespace {

// Realized headless, where the menu's items measure and so show; a
// deleted menu tells its watchers through the event loop.
struct CascadeModelOverMenuPaneTest : CascadeOverMenuPaneTest {
    void SetUp() override
    {
        CascadeOverMenuPaneTest::SetUp();
        _ui_loop_start();
    }
    void TearDown() override
    {
        _ui_loop_set_queries(nullptr);
        CascadeOverMenuPaneTest::TearDown();
    }
    int popup(db_handle button) { return operate(button, 2024); }
    int close_menu(db_handle button) { return operate(button, 2025); }
    static db_handle handle_attr(db_handle component, int32_t attribute)
    {
        return static_cast<db_handle>(_ui_attr_retrieve_int(component, attribute));
    }
};

// The menu "outer", posted from the stand-alone button "c", holds one
// CascadeButton item per inner menu; what each inner menu holds decides
// whether its item shows.
const char* const kCbmItemsText =
    "(Dialog DDlg (Components (SubLayout l) (Menu outer) (Menu none) (Menu dim) (Menu full) (Menu later) "
    "(Menu wished)) (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
    "(Layout l (Components (CascadeButton c outer)) (Resources (c.Label \"Open\") (.Layout (Grid (Rows 0) (Cols 0) "
    "c))))\n"
    "(MenuPane outer (Components (PushButton plain) (CascadeButton to_none none) (CascadeButton to_dim dim) "
    "(CascadeButton strict dim) (CascadeButton to_full full) (CascadeButton to_later later) (CascadeButton "
    "to_wished wished)) (Resources (plain.Label \"Plain\") (to_none.Label \"None\") (to_dim.Label \"Dim\") "
    "(strict.Label \"Strict\") (strict.CascadeUpdateMode True) (to_full.Label \"Full\") (to_later.Label \"Later\") "
    "(to_wished.Label \"Wished\") (to_wished.Visible False)))\n"
    "(MenuPane none (Components (PushButton gone)) (Resources (gone.Label \"Gone\") (gone.Visible False)))\n"
    "(MenuPane dim (Components (PushButton grey)) (Resources (grey.Label \"Grey\") (grey.Sensitive False)))\n"
    "(MenuPane full (Components (PushButton fine)) (Resources (fine.Label \"Fine\")))\n"
    "(MenuPane later (Components (PushButton soon)) (Resources (soon.Label \"Soon\") (soon.Visible False)))\n"
    "(MenuPane wished (Components (PushButton wait)) (Resources (wait.Label \"Wait\") (wait.Visible False)))\n";

} // namespace

// Over the real MenuPane: an item whose menu shows nothing is hidden, with
// CascadeUpdateMode also one whose menu shows only insensitive items; when
// a menu gains a shown item its item shows, unless the application hid it.
TEST_F(CascadeModelOverMenuPaneTest, AnItemShowsAsItsOwnMenusItemsAllowAndTheApplicationsHiddenItemStaysHidden)
{
    testing::internal::CaptureStderr();
    (void)_ui_mgr_create_device_from_string("D", "DDlg", kCbmItemsText);
    printed = testing::internal::GetCapturedStderr();
    const db_handle button = component("c");
    ASSERT_NE(button, DB_HANDLE_ERROR) << printed;
    show_layout();
    const auto reopen = [&] {
        if (posted(button)) {
            ASSERT_EQ(close_menu(button), 0) << printed;
        }
        ASSERT_EQ(popup(button), 0) << printed;
        ASSERT_TRUE(posted(button)) << printed;
    };
    reopen();
    const struct {
        const char* item;
        int32_t visible;
    } before[] = {{"to_none", 0}, {"to_dim", 1}, {"strict", 0}, {"to_full", 1}, {"to_later", 0}, {"to_wished", 0}};
    for (const auto& c : before) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(attr(component(c.item), CBM_VISIBLE), c.visible) << printed;
    }
    // The two menus gain a shown item.
    ASSERT_EQ(change_int(component("soon"), CBM_VISIBLE, 1), 0) << printed;
    ASSERT_EQ(change_int(component("wait"), CBM_VISIBLE, 1), 0) << printed;
    reopen();
    EXPECT_EQ(attr(component("to_later"), CBM_VISIBLE), 1) << printed;
    EXPECT_EQ(attr(component("to_wished"), CBM_VISIBLE), 0) << printed;
    EXPECT_EQ(attr(component("to_wished"), CBM_SHOWN), 0);
    (void)close_menu(button);
}

// Over the real MenuPane: a menu deleted from its dialog leaves its button
// without a handle to it; the button deleted while its menu is posted
// leaves the menu without a logical parent and the dialog without the
// default button it named.
TEST_F(CascadeModelOverMenuPaneTest, DeletingTheMenuOrTheButtonLeavesNoDanglingHandle)
{
    make_with_menus("(MenuPane m) (MenuPane n)", "(CascadeButton c m) (CascadeButton d n)",
                    "(c.Label \"C\") (d.Label \"D\") (.Layout (Grid (Rows 0) (Cols 0 0) c d))");
    show_layout();
    const db_handle first = component("c");
    const db_handle second = component("d");
    const db_handle device = _ui_krn_get_device(first);
    ASSERT_EQ(handle_attr(first, CBM_CHILD_MENU_ID), component("m"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_delete_component_by_handle(device, component("m")), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(component("m"), DB_HANDLE_ERROR) << printed;
    EXPECT_EQ(handle_attr(first, CBM_CHILD_MENU_ID), DB_HANDLE_ERROR) << printed;
    EXPECT_EQ(popup(first), -1) << printed;
    button_goes_while_posted(*this, second, component("n"));
}

// Items of menus that open each other, or the very menu they stand in:
// asking a menu what it shows asks its items, which ask their menus again;
// the menu still posts and its items show.
TEST_F(CascadeModelOverMenuPaneTest, MenusWhoseItemsOpenEachOtherStillPost)
{
    const char* const text =
        "(Dialog DDlg (Components (SubLayout l) (Menu a) (Menu b)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
        "l))))\n(Layout l (Components (CascadeButton c a)) (Resources (c.Label \"Open\") (.Layout (Grid (Rows 0) "
        "(Cols 0) c))))\n(MenuPane a (Components (CascadeButton to_b b)) (Resources (to_b.Label \"B\")))\n"
        "(MenuPane b (Components (CascadeButton to_a a) (CascadeButton to_self b)) (Resources (to_a.Label \"A\") "
        "(to_self.Label \"Self\")))\n";
    testing::internal::CaptureStderr();
    (void)_ui_mgr_create_device_from_string("D", "DDlg", text);
    printed = testing::internal::GetCapturedStderr();
    const db_handle button = component("c");
    ASSERT_NE(button, DB_HANDLE_ERROR) << printed;
    show_layout();
    ASSERT_EQ(popup(button), 0) << printed;
    EXPECT_TRUE(posted(button));
    for (const char* item : {"to_b", "to_a", "to_self"}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(attr(component(item), CBM_VISIBLE), 1);
    }
    (void)close_menu(button);
}
