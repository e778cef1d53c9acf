// The MenuBar on the X server, in a dialog the started toolkit realises
// and shows, keys and the pointer sent through XTest: Alt and a mnemonic
// open an entry's menu under it, arrows move, Enter activates the item and
// gives the focus back; Alt alone highlights the first entry and Alt again
// leaves the bar; Left wraps round past unselectable entries and Esc
// steps back, also in a menu the application opened; a press on an entry
// opens its menu and the release on the entry activates nothing; a menu
// opens below, above or, too tall for either, pinned beside its entry; and
// moving along the bar shows the next menu at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"
#include "tests/support/x_pixel_reader.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/menus/internal/menu_pane_internal.h"
#include "ui/components/menus/internal/menubar_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/platform/plat_view.h"
#include "ui/resources/res_mgr.h"
#include "ui/style/style.h"

#ifdef ON_SCREEN_HAVE_XTEST
#include <X11/keysym.h>

namespace {

namespace mb = menubar;

constexpr int32_t MBOS_SET_COMPONENT_POS = 2157;
using onscreen::step;

db_handle mbos_component(const char* name)
{
    return _ui_mgr_find_component(onscreen::running_dialog().c_str(), name);
}

bool mbos_open(const char* menu)
{
    const db_handle* menus = nullptr;
    const int32_t count = _ui_get_active_menus(&menus);
    for (int32_t i = 0; i < count; ++i) {
        if (menus[i] == mbos_component(menu))
            return true;
    }
    return false;
}

// The entry's rectangle in the bar.
ui_rect mbos_entry(const char* name)
{
    ui_rect rect{};
    ui_attr_slot slots[] = {reinterpret_cast<intptr_t>(name), reinterpret_cast<intptr_t>(&rect), 0};
    (void)_ui_krn_class_do_operation(mbos_component("bar"), mb::OP_GET_ITEM_RECT, slots);
    return rect;
}

std::vector<std::string> mbos_selected()
{
    const char* const* names = nullptr;
    const int count = _ui_attr_retrieve(mbos_component("bar"), comp::ATTR_SELECTED_NAMES, &names);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(names[i]);
    return out;
}

// Opens the entry's menu through the menu-popup operation.
void mbos_popup(const char* entry)
{
    ui_attr_slot slots[] = {reinterpret_cast<intptr_t>(entry), 0};
    (void)_ui_krn_class_do_operation(mbos_component("bar"), mb::OP_MENU_POPUP, slots);
}

// The centre of the entry on the screen.
ui_point mbos_entry_centre(const char* entry)
{
    const ui_rect bar = onscreen::screen_rect("bar");
    const ui_rect at = mbos_entry(entry);
    return ui_point{bar.x + at.x + at.width / 2, bar.y + at.y + at.height / 2};
}

struct MenuBarOnScreen : onscreen::OnScreenTest {
    // A dialog named name with the bar's entries File, Edit and View (each
    // a menu of two PushButtons, labelled with their names' first letter as
    // mnemonic; View's label may be another) above a layout of two
    // PushButtons; extra goes into the dialog's resources.
    static std::string dialog(const std::string& name, const std::string& extra = "",
                              const char* view_label = "&View")
    {
        std::string text = "(Dialog " + name + " (Components (MenuBar bar File Edit View) (Menu File) (Menu Edit) "
                           "(Menu View) (SubLayout " + name + "L)) (Resources (.Label \"Bar\") " + extra +
                           " (.Layout (Grid (Rows 1) (Cols 1) " + name + "L))))\n(Layout " + name +
                           "L (Components (PushButton first) (PushButton second)) (Resources (.Layout (Grid (Rows 1 "
                           "1) (Cols 1) first second)) (first.Label \"First\") (second.Label \"Second\")))\n";
        for (const char* menu : {"File", "Edit", "View"}) {
            const std::string m = menu;
            const std::string label = m == "View" ? std::string(view_label) : "&" + m;
            text += "(MenuPane " + m + " (Components (PushButton " + m + "A) (PushButton " + m + "B)) (Resources (.Label \"" +
                    label + "\") (" + m + "A.Label \"" + m + " a\") (" + m + "B.Label \"" + m + " b\")))\n";
        }
        return text;
    }
    // The dialog's text with File's menu grown by count more items.
    static std::string with_file_items(const std::string& name, int count)
    {
        std::string text = dialog(name);
        const std::string file_items = "(PushButton FileA) (PushButton FileB)";
        std::string more;
        for (int i = 0; i < count; ++i)
            more += " (PushButton FileMore" + std::to_string(i) + ")";
        text.replace(text.find(file_items), file_items.size(), file_items + more);
        return text;
    }
    // The pointer away from the dialog, so that no menu item comes under
    // it when a menu opens.
    void SetUp() override
    {
        onscreen::OnScreenTest::SetUp();
        if (!IsSkipped() && reader.display() != nullptr)
            onscreen::move_to(reader.display(), 2, 2);
    }
    static void alt_with(Display* x, KeySym symbol)
    {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Alt_L), True, 0);
        if (symbol != NoSymbol) {
            XTestFakeKeyEvent(x, XKeysymToKeycode(x, symbol), True, 0);
            XTestFakeKeyEvent(x, XKeysymToKeycode(x, symbol), False, 0);
        }
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Alt_L), False, 0);
        XSync(x, False);
    }
};

// Alt+F opens File's menu under its entry, Down moves from the first item
// to the second, Enter activates it and the focus returns to the button
// that had it.
TEST_F(MenuBarOnScreen, AltAndAMnemonicOpenTheMenuAndEnterActivatesTheItemAndGivesTheFocusBack)
{
    Display* x = reader.display();
    std::string printed;
    ui_rect bar_rect{};
    ui_rect entry_rect{};
    ui_rect menu_rect{};
    db_handle focus_before = DB_HANDLE_ERROR;
    db_handle focus_after = DB_HANDLE_ERROR;
    bool opened = false;
    bool closed = false;
    const int answer = onscreen::run_dialog(
        "MbosAlt", "MbosAlt", dialog("MbosAlt"),
        [&] {
            onscreen::count_actions("MbosAlt", UI_ACTION_ACTIVATE, {"FileA", "FileB"});
            (void)_ui_focus_set(mbos_component("second"));
            onscreen::run_steps({
                {50, [&] {
                     focus_before = _ui_get_focus_component();
                     alt_with(x, XK_f);
                 }},
                {0, [] { return mbos_open("File"); },
                 [&] {
                     opened = mbos_open("File");
                     bar_rect = onscreen::screen_rect("bar");
                     entry_rect = mbos_entry("File");
                     menu_rect = onscreen::screen_rect("File");
                     onscreen::key(x, XK_Down);
                 }},
                {80, [&] { onscreen::key(x, XK_Return); }},
                {0, [] { return !mbos_open("File"); },
                 [&] {
                     closed = !mbos_open("File");
                     focus_after = _ui_get_focus_component();
                 }},
                {100, [] { (void)ui_exit_device("MbosAlt", 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_TRUE(opened) << printed;
    EXPECT_TRUE(closed) << printed;
    // Just below its entry, at the entry's left edge.
    EXPECT_GT(entry_rect.height, 0);
    EXPECT_EQ(menu_rect.y, bar_rect.y + entry_rect.y + entry_rect.height) << printed;
    EXPECT_EQ(menu_rect.x, bar_rect.x + entry_rect.x) << printed;
    EXPECT_EQ(onscreen::counts()[0], 0) << printed;
    EXPECT_EQ(onscreen::counts()[1], 1) << printed;
    EXPECT_NE(focus_before, DB_HANDLE_ERROR);
    EXPECT_EQ(focus_after, focus_before) << printed;
}

// Alt alone highlights the first entry without its menu; Alt again leaves
// the bar and the focus goes back.
TEST_F(MenuBarOnScreen, AltHighlightsTheFirstEntryAndAltAgainLeavesTheBar)
{
    Display* x = reader.display();
    std::string printed;
    std::vector<std::string> highlighted;
    std::vector<std::string> left;
    int32_t shown = -1;
    db_handle focus_on_bar = DB_HANDLE_ERROR;
    db_handle focus_after = DB_HANDLE_ERROR;
    db_handle the_bar = DB_HANDLE_ERROR;
    db_handle first = DB_HANDLE_ERROR;
    const int answer = onscreen::run_dialog(
        "MbosAltTwice", "MbosAltTwice", dialog("MbosAltTwice"),
        [&] {
            the_bar = mbos_component("bar");
            first = mbos_component("first");
            (void)_ui_focus_set(first);
            onscreen::run_steps({
                {50, [&] { alt_with(x, NoSymbol); }},
                {0, [] { return !mbos_selected().empty(); },
                 [&] {
                     highlighted = mbos_selected();
                     shown = comp::int_or(mbos_component("bar"), mb::ATTR_SHOWN, -1);
                     focus_on_bar = _ui_get_focus_component();
                     alt_with(x, NoSymbol);
                 }},
                {0, [] { return mbos_selected().empty(); },
                 [&] {
                     left = mbos_selected();
                     focus_after = _ui_get_focus_component();
                     (void)ui_exit_device("MbosAltTwice", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(highlighted, std::vector<std::string>{"File"}) << printed;
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(focus_on_bar, the_bar) << printed;
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(focus_after, first) << printed;
}

// Left on the first entry goes round to the last selectable one, and with
// a menu shown the new entry's menu opens in its place; Esc closes the
// menu and keeps the entry highlighted, and Esc again leaves the bar.
TEST_F(MenuBarOnScreen, LeftOnTheFirstEntryWrapsToTheLastSelectableOne)
{
    Display* x = reader.display();
    std::string printed;
    std::vector<std::string> after_left;
    bool edit_open = false;
    bool file_open = true;
    std::vector<std::string> after_escape;
    int32_t shown_after_escape = -1;
    const int answer = onscreen::run_dialog(
        "MbosLeft", "MbosLeft", dialog("MbosLeft", "(bar.SelectableNames \"File\" \"Edit\")"),
        [&] {
            onscreen::run_steps({
                {50, [&] { alt_with(x, XK_f); }},
                {0, [] { return mbos_open("File"); }, [&] { onscreen::key(x, XK_Left); }},
                {0, [] { return mbos_open("Edit"); },
                 [&] {
                     after_left = mbos_selected();
                     edit_open = mbos_open("Edit");
                     file_open = mbos_open("File");
                     onscreen::key(x, XK_Escape);
                 }},
                {0, [] { return !mbos_open("Edit"); },
                 [&] {
                     after_escape = mbos_selected();
                     shown_after_escape = comp::int_or(mbos_component("bar"), mb::ATTR_SHOWN, -1);
                     onscreen::key(x, XK_Escape);
                 }},
                {0, [] { return mbos_selected().empty(); }, [&] { (void)ui_exit_device("MbosLeft", 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(after_left, std::vector<std::string>{"Edit"}) << printed;
    EXPECT_TRUE(edit_open);
    EXPECT_FALSE(file_open);
    // Esc closes the menu and keeps the entry highlighted; Esc again leaves.
    EXPECT_EQ(after_escape, std::vector<std::string>{"Edit"}) << printed;
    EXPECT_EQ(shown_after_escape, 0);
}

// A press on an entry opens its menu, and the release on the entry leaves
// it open and activates nothing.
TEST_F(MenuBarOnScreen, APressOnAnEntryOpensItsMenuAndTheReleaseActivatesNothing)
{
    Display* x = reader.display();
    std::string printed;
    bool opened = false;
    bool still_open = false;
    ui_rect entry{};
    const int answer = onscreen::run_dialog(
        "MbosPress", "MbosPress", dialog("MbosPress"),
        [&] {
            onscreen::count_actions("MbosPress", UI_ACTION_ACTIVATE, {"EditA", "EditB"});
            onscreen::run_steps({
                {50, [&] {
                     entry = mbos_entry("Edit");
                     const ui_rect whole = onscreen::screen_rect("bar");
                     onscreen::move_to(x, whole.x + entry.x + entry.width / 2, whole.y + entry.y + entry.height / 2);
                     XTestFakeButtonEvent(x, 1, True, 0);
                     XSync(x, False);
                 }},
                {0, [] { return mbos_open("Edit"); },
                 [&] {
                     opened = mbos_open("Edit");
                     XTestFakeButtonEvent(x, 1, False, 0);
                     XSync(x, False);
                 }},
                {150, [&] {
                     still_open = mbos_open("Edit");
                     onscreen::key(x, XK_Escape);
                     onscreen::key(x, XK_Escape);
                 }},
                {0, [] { return mbos_selected().empty(); }, [&] { (void)ui_exit_device("MbosPress", 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_TRUE(opened) << printed;
    EXPECT_TRUE(still_open) << printed;
    EXPECT_EQ(onscreen::counts()[0] + onscreen::counts()[1], 0) << printed;
}

// The entries of SelectableNames alone take a press; with Sensitive 0 no
// entry does.
TEST_F(MenuBarOnScreen, OnlySelectableEntriesTakeAPressAndAnInsensitiveBarNone)
{
    Display* x = reader.display();
    std::string printed;
    bool edit_opened = true;
    bool file_opened = false;
    bool insensitive_opened = true;
    const auto press_on = [x](const char* name) {
        const ui_rect whole = onscreen::screen_rect("bar");
        const ui_rect entry = mbos_entry(name);
        onscreen::click(x, whole.x + entry.x + entry.width / 2, whole.y + entry.y + entry.height / 2);
    };
    const int answer = onscreen::run_dialog(
        "MbosSelectable", "MbosSelectable", dialog("MbosSelectable", "(bar.SelectableNames \"File\")"),
        [&] {
            onscreen::run_steps({
                {50, [&] { press_on("Edit"); }},
                {150, [&] {
                     edit_opened = mbos_open("Edit") || !mbos_selected().empty();
                     press_on("File");
                 }},
                {0, [] { return mbos_open("File"); },
                 [&] {
                     file_opened = mbos_open("File");
                     onscreen::key(x, XK_Escape);
                     onscreen::key(x, XK_Escape);
                 }},
                {0, [] { return mbos_selected().empty(); },
                 [&] {
                     const int32_t off = 0;
                     (void)_ui_krn_class_modify(mbos_component("bar"), comp::ATTR_SENSITIVE,
                                                reinterpret_cast<const void*>(static_cast<intptr_t>(off)), 1);
                 }},
                {50, [&] { press_on("File"); }},
                {150, [&] {
                     insensitive_opened = mbos_open("File") || !mbos_selected().empty();
                     (void)ui_exit_device("MbosSelectable", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_FALSE(edit_opened) << printed;
    EXPECT_TRUE(file_opened) << printed;
    EXPECT_FALSE(insensitive_opened) << printed;
}

// With _Redraw 0 new Names leave the entries' views and the bar's height as
// they were; _Redraw 1 applies them and the bar takes its new height.
TEST_F(MenuBarOnScreen, NewNamesWaitForRedrawAndThenResizeTheBar)
{
    std::string printed;
    int32_t views_before = -1;
    int32_t views_held = -1;
    int32_t views_after = -1;
    int32_t height_before = -1;
    int32_t height_held = -1;
    int32_t height_after = -1;
    // The bar view is the first of the parts record's views; its children
    // are the entries' views.
    const auto entry_views = [] {
        const auto* const* views = static_cast<ui_view* const*>(
            comp::ptr_or_null(mbos_component("bar"), comp::ATTR_CLASS_PARTS));
        int32_t count = 0;
        for (ui_view* view = views != nullptr ? views[0]->first_child : nullptr; view != nullptr; view = view->next)
            ++count;
        return count;
    };
    const auto redraw = [](int32_t on) {
        (void)_ui_krn_class_modify(mbos_component("bar"), comp::ATTR_REDRAW,
                                   reinterpret_cast<const void*>(static_cast<intptr_t>(on)), 1);
    };
    const int answer = onscreen::run_dialog(
        "MbosRedraw", "MbosRedraw", dialog("MbosRedraw"),
        [&] {
            onscreen::run_steps({
                {50, [&] {
                     const db_handle b = mbos_component("bar");
                     views_before = entry_views();
                     height_before = comp::int_or(b, comp::ATTR_HEIGHT, -1);
                     redraw(0);
                     const char* two[] = {"File", "Edit"};
                     (void)_ui_krn_class_modify(b, comp::ATTR_NAMES, two, 2);
                     views_held = entry_views();
                     height_held = comp::int_or(b, comp::ATTR_HEIGHT, -1);
                     redraw(1);
                 }},
                {100, [&] {
                     views_after = entry_views();
                     height_after = comp::int_or(mbos_component("bar"), comp::ATTR_HEIGHT, -1);
                     (void)ui_exit_device("MbosRedraw", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(views_before, 3);
    EXPECT_EQ(views_held, 3);
    EXPECT_EQ(height_held, height_before);
    EXPECT_EQ(views_after, 2) << printed;
    // The narrow dialog wraps one entry to a row: a row less.
    EXPECT_LT(height_after, height_before) << printed;
}

// A mnemonic two entries share only highlights the next entry that has it;
// pressed again it moves on, without opening a menu.
TEST_F(MenuBarOnScreen, ASharedMnemonicOnlyHighlightsTheNextEntryWithIt)
{
    Display* x = reader.display();
    std::string printed;
    std::vector<std::string> first_press;
    std::vector<std::string> second_press;
    int32_t shown = -1;
    bool any_open = true;
    const int answer = onscreen::run_dialog(
        "MbosShared", "MbosShared", dialog("MbosShared", "", "&Fview"),
        [&] {
            onscreen::run_steps({
                {50, [&] { alt_with(x, XK_f); }},
                {0, [] { return !mbos_selected().empty(); },
                 [&] {
                     first_press = mbos_selected();
                     shown = comp::int_or(mbos_component("bar"), mb::ATTR_SHOWN, -1);
                     any_open = mbos_open("File") || mbos_open("View");
                     onscreen::key(x, XK_f);
                 }},
                {0, [] { return mbos_selected() == std::vector<std::string>{"View"}; },
                 [&] {
                     second_press = mbos_selected();
                     any_open = any_open || mbos_open("File") || mbos_open("View");
                     onscreen::key(x, XK_Escape);
                 }},
                {0, [] { return mbos_selected().empty(); }, [&] { (void)ui_exit_device("MbosShared", 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(first_press, std::vector<std::string>{"File"}) << printed;
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(second_press, std::vector<std::string>{"View"}) << printed;
    EXPECT_FALSE(any_open);
}

// Deleting the entry whose menu is open takes it off the selection and
// closes its menu.
TEST_F(MenuBarOnScreen, DeletingTheSelectedEntryClosesItsMenu)
{
    Display* x = reader.display();
    std::string printed;
    int result = -1;
    std::vector<std::string> selected_after;
    bool open_after = true;
    const int answer = onscreen::run_dialog(
        "MbosDelete", "MbosDelete", dialog("MbosDelete"),
        [&] {
            onscreen::run_steps({
                {50, [&] { alt_with(x, XK_e); }},
                {0, [] { return mbos_open("Edit"); },
                 [&] {
                     ui_attr_slot slots[] = {reinterpret_cast<intptr_t>("Edit"), 0, 0};
                     result = _ui_krn_class_do_operation(mbos_component("bar"), mb::OP_DELETE_ITEM, slots);
                     selected_after = mbos_selected();
                     open_after = mbos_open("Edit");
                 }},
                {50, [&] { (void)ui_exit_device("MbosDelete", 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(result, 0) << printed;
    EXPECT_TRUE(selected_after.empty());
    EXPECT_FALSE(open_after) << printed;
}

// The release that follows a menu opened under the pointer is taken as
// inside the menu and activates nothing; the next one activates the item.
TEST_F(MenuBarOnScreen, TheReleaseAfterAMenuOpenedUnderThePointerActivatesNothing)
{
    Display* x = reader.display();
    std::string printed;
    int32_t first_inside = 0;
    int32_t activated_first = -1;
    const int answer = onscreen::run_dialog(
        "MbosUnder", "MbosUnder", dialog("MbosUnder"),
        [&] {
            onscreen::count_actions("MbosUnder", UI_ACTION_ACTIVATE, {"FileA", "FileB"});
            onscreen::run_steps({
                {50, [&] { alt_with(x, XK_f); }},
                {0, [] { return mbos_open("File"); },
                 [&] {
                     const db_handle b = mbos_component("bar");
                     const ui_rect item = onscreen::screen_rect("FileA");
                     // As when the menu opened under the pointer.
                     (void)_ui_attr_modify_int(b, mb::ATTR_VALUE_CHANGED, 1);
                     mb::action_args release;
                     release.press = 1;
                     (void)mb::menubar_do_action(b, UI_ACTION_L_BUTTON_DISARM, release);
                     int32_t inside = 0;
                     int32_t container = 0;
                     mb::action_args activate;
                     activate.x = item.x + item.width / 2;
                     activate.y = item.y + item.height / 2;
                     activate.over = &inside;
                     activate.container = &container;
                     (void)mb::menubar_do_action(b, UI_ACTION_ACTIVATE, activate);
                     first_inside = inside;
                     activated_first = onscreen::counts()[0];
                     (void)mb::menubar_do_action(b, UI_ACTION_ACTIVATE, activate);
                 }},
                {100, [&] { (void)ui_exit_device("MbosUnder", 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(first_inside, 1);
    EXPECT_EQ(activated_first, 0) << printed;
    EXPECT_EQ(onscreen::counts()[0], 1) << printed;
}

// A click away from the bar and its menu closes the bar; with
// ReplayDismissEvent the press goes on to the button under the pointer in
// the bar's own window, so that the button is clicked too, and without it
// the button hears nothing.
TEST_F(MenuBarOnScreen, AClickOutsideClosesTheBarAndReachesTheButtonThereOnlyWithReplayDismissEvent)
{
    Display* x = reader.display();
    for (const bool replay : {false, true}) {
        SCOPED_TRACE(replay ? "replayed" : "not replayed");
        std::string printed;
        bool closed = false;
        const int answer = onscreen::run_dialog(
            "MbosOutside", "MbosOutside", dialog("MbosOutside"),
            [&] {
                onscreen::count_actions("MbosOutside", UI_ACTION_ACTIVATE, {"first"});
                (void)_ui_attr_modify_int(mbos_component("bar"), mb::ATTR_REPLAY_DISMISS_EVENT, replay ? 1 : 0);
                onscreen::run_steps({
                    {50, [&] { alt_with(x, XK_f); }},
                    {0, [] { return mbos_open("File"); },
                     [&] { onscreen::click_centre(x, onscreen::screen_rect("first")); }},
                    {0, [] { return mbos_selected().empty() && !mbos_open("File"); },
                     [&] { closed = mbos_selected().empty(); }},
                    {100, [&] { (void)ui_exit_device("MbosOutside", 1); }},
                });
            },
            &printed);
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_TRUE(closed) << printed;
        EXPECT_EQ(onscreen::counts()[0], replay ? 1 : 0) << printed;
    }
}

} // namespace
// A recorded Close read back takes the bar's open menu down and leaves
// the bar.
TEST_F(MenuBarOnScreen, AReadCloseLineTakesTheOpenMenuDown)
{
    std::string printed;
    bool opened = false;
    int read = -2;
    std::vector<std::string> after;
    const int answer = onscreen::run_dialog(
        "MbosTrailClose", "MbosTrailClose", dialog("MbosTrailClose"),
        [&] {
            onscreen::run_steps({
                {50,
                 [] { mbos_popup("Edit"); }},
                {0, [] { return mbos_open("Edit"); },
                 [&] {
                     opened = true;
                     read = _ui_krn_read_trail_data(mbos_component("bar"), UI_ACTION_CLOSE, u"");
                 }},
                {0, [] { return !mbos_open("Edit"); },
                 [&] {
                     after = mbos_selected();
                     (void)ui_exit_device("MbosTrailClose", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_TRUE(opened);
    EXPECT_EQ(read, 0);
    EXPECT_TRUE(after.empty()) << printed;
}

// A menu the menu-popup operation opened steps back to its highlighted
// entry on Esc, as one opened from the keyboard does: the menu closes and
// the bar keeps the entry selected without its menu; Esc again leaves.
TEST_F(MenuBarOnScreen, EscInAMenuOpenedByTheOperationLeavesItsEntryHighlighted)
{
    Display* x = reader.display();
    std::string printed;
    bool opened = false;
    bool closed = false;
    std::vector<std::string> after_escape;
    int32_t shown_after_escape = -1;
    bool left = false;
    db_handle focus_before = DB_HANDLE_ERROR;
    db_handle focus_after = DB_HANDLE_ERROR;
    const int answer = onscreen::run_dialog(
        "MbosPopupEsc", "MbosPopupEsc", dialog("MbosPopupEsc"),
        [&] {
            onscreen::run_steps({
                {50,
                 [&] {
                     focus_before = _ui_get_focus_component();
                     mbos_popup("Edit");
                 }},
                {0, [] { return mbos_open("Edit"); },
                 [&] {
                     opened = true;
                     onscreen::key(x, XK_Escape);
                 }},
                {0, [] { return !mbos_open("Edit"); }, [&] { closed = !mbos_open("Edit"); }},
                {100,
                 [&] {
                     after_escape = mbos_selected();
                     shown_after_escape = comp::int_or(mbos_component("bar"), mb::ATTR_SHOWN, -1);
                     onscreen::key(x, XK_Escape);
                 }},
                {0, [] { return mbos_selected().empty(); },
                 [&] {
                     left = mbos_selected().empty();
                     focus_after = _ui_get_focus_component();
                     (void)ui_exit_device("MbosPopupEsc", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_TRUE(opened);
    EXPECT_TRUE(closed) << printed;
    EXPECT_EQ(after_escape, std::vector<std::string>{"Edit"}) << printed;
    EXPECT_EQ(shown_after_escape, 0) << printed;
    EXPECT_TRUE(left) << printed;
    EXPECT_NE(focus_before, DB_HANDLE_ERROR);
    EXPECT_EQ(focus_after, focus_before) << printed;
}

// An entry's look by its state, each a colour of the test's style: the
// selected entry Pressed while its menu shows and Focused without it; in
// an inactive dialog the unselected entries Disabled, Selected under the
// pointer.
TEST_F(MenuBarOnScreen, TheSelectedEntryDrawsPressedOrFocusedAndAnInactiveDialogsEntriesDisabled)
{
    enum : uint32_t {
        NORMAL = 0xC8C8C8,
        PRESSED = 0xC80000,
        FOCUSED = 0x0000C8,
        DISABLED = 0x00C800,
        SELECTED = 0xC8C800,
    };
    constexpr int32_t DIALOG_ACTIVE = 128;
    constexpr int32_t DIALOG_INACTIVE = 129;
    // The dialog's _Focused, from which it answers _Activated: its window's
    // activation sets it.
    constexpr int32_t DIALOG_FOCUSED = 604;
    Display* x = reader.display();
    std::string printed;
    bool styled = false;
    // The colour inside the corner of each entry: Edit's with its menu
    // open, with it closed; File's in the active and the inactive dialog.
    uint32_t edit_open = 0;
    uint32_t edit_closed = 0;
    uint32_t file_active = 0;
    uint32_t file_inactive = 0;
    uint32_t file_hovered = 0;
    const auto corner = [this](const char* entry) {
        const ui_rect bar = onscreen::screen_rect("bar");
        const ui_rect at = mbos_entry(entry);
        return reader.Pixel(bar.x + at.x + 1, bar.y + at.y + 1);
    };
    const int answer = onscreen::run_dialog(
        "MbosLooks", "MbosLooks", dialog("MbosLooks"),
        [&] {
            onscreen::run_steps({
                {50,
                 [&] {
                     styled = _ui_style_load("mbos_looks", 0, 0,
                                             "[MenuBar]\nBGColor = 255 255 255\n"
                                             "[MenuBarButton]\nBGColor = 200 200 200\nTextColor = 0 0 0\n"
                                             "[MenuBarButton(Pressed)]\nBGColor = 200 0 0\n"
                                             "[MenuBarButton(Focused)]\nBGColor = 0 0 200\n"
                                             "[MenuBarButton(Disabled)]\nBGColor = 0 200 0\n"
                                             "[MenuBarButton(Selected)]\nBGColor = 200 200 0\n") > 0;
                     (void)_ui_krn_class_modify(mbos_component("bar"), comp::ATTR_STYLE, "mbos_looks", 0);
                     // The dialog active, as its window's activation makes it.
                     const db_handle device = _ui_krn_get_device(mbos_component("bar"));
                     (void)_ui_attr_modify_int(device, DIALOG_FOCUSED, 1);
                     (void)_ui_krn_fire_action(device, DIALOG_ACTIVE);
                     alt_with(x, XK_e);
                 }},
                {0, [] { return mbos_open("Edit"); }, [] {}},
                {300,
                 [&] {
                     edit_open = corner("Edit");
                     onscreen::key(x, XK_Escape);
                 }},
                {0, [] { return !mbos_open("Edit"); }, [] {}},
                {300,
                 [&] {
                     edit_closed = corner("Edit");
                     file_active = corner("File");
                     onscreen::key(x, XK_Escape);
                     const db_handle device = _ui_krn_get_device(mbos_component("bar"));
                     (void)_ui_attr_modify_int(device, DIALOG_FOCUSED, 0);
                     (void)_ui_krn_fire_action(device, DIALOG_INACTIVE);
                 }},
                {300,
                 [&] {
                     file_inactive = corner("File");
                     const ui_rect bar = onscreen::screen_rect("bar");
                     const ui_rect at = mbos_entry("File");
                     onscreen::move_to(x, bar.x + at.x + at.width / 2, bar.y + at.y + at.height / 2);
                 }},
                {300,
                 [&] {
                     file_hovered = corner("File");
                     onscreen::move_to(x, 2, 2);
                     const db_handle device = _ui_krn_get_device(mbos_component("bar"));
                     (void)_ui_attr_modify_int(device, DIALOG_FOCUSED, 1);
                     (void)ui_exit_device("MbosLooks", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(styled);
    EXPECT_EQ(edit_open, PRESSED) << std::hex << edit_open;
    EXPECT_EQ(edit_closed, FOCUSED) << std::hex << edit_closed;
    EXPECT_EQ(file_active, NORMAL) << std::hex << file_active;
    EXPECT_EQ(file_inactive, DISABLED) << std::hex << file_inactive;
    EXPECT_EQ(file_hovered, SELECTED) << std::hex << file_hovered;
}

// A menu opens under its entry, and above it when the dialog stands at the
// bottom of the work area.
TEST_F(MenuBarOnScreen, AMenuNearTheBottomOfTheWorkAreaOpensAboveItsEntry)
{
    Display* x = reader.display();
    const char* name = "MbosPlace";
    std::string printed;
    ui_rect work{};
    ui_rect bar_below{};
    ui_rect menu_below{};
    ui_rect bar_above{};
    ui_rect menu_above{};
    ui_rect entry_below{};
    ui_rect entry_above{};
    // File's menu of eight items is taller than what stands below the bar.
    const std::string text = with_file_items(name, 6);
    const int answer = onscreen::run_dialog(
        name, name, text,
        [&] {
            (void)_ui_monitor_of_component(mbos_component("bar"), nullptr, nullptr, &work, nullptr, nullptr);
            onscreen::run_steps({
                {50, [&] { alt_with(x, XK_f); }},
                {0, [] { return mbos_open("File"); },
                 [&] {
                     bar_below = onscreen::screen_rect("bar");
                     entry_below = mbos_entry("File");
                     menu_below = onscreen::screen_rect("File");
                     onscreen::key(x, XK_Escape);
                     onscreen::key(x, XK_Escape);
                 }},
                {0, [] { return mbos_selected().empty(); },
                 [&] {
                     // File's entry ends 10 pixels above the work area's
                     // bottom: its menu no longer fits below it.
                     const ui_rect whole = onscreen::screen_rect(name);
                     const ui_rect entry = mbos_entry("File");
                     const int32_t entry_bottom = bar_below.y + entry.y + entry.height;
                     (void)ui_do_operation(name, name, MBOS_SET_COMPONENT_POS, whole.x,
                                           whole.y + work.y + work.height - 10 - entry_bottom);
                 }},
                {200, [&] { alt_with(x, XK_f); }},
                {0, [] { return mbos_open("File"); },
                 [&] {
                     bar_above = onscreen::screen_rect("bar");
                     entry_above = mbos_entry("File");
                     menu_above = onscreen::screen_rect("File");
                     onscreen::key(x, XK_Escape);
                     onscreen::key(x, XK_Escape);
                 }},
                {0, [] { return mbos_selected().empty(); }, [&] { (void)ui_exit_device(name, 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(menu_below.height, 0) << printed;
    EXPECT_EQ(menu_below.y, bar_below.y + entry_below.y + entry_below.height) << "under the entry";
    ASSERT_GT(menu_above.height, 0) << printed;
    const int32_t entry_top = bar_above.y + entry_above.y;
    ASSERT_GT(entry_top + entry_above.height + menu_above.height, work.y + work.height) << "no room below";
    EXPECT_EQ(menu_above.y + menu_above.height, entry_top) << "above the entry";
    EXPECT_GE(menu_above.y, work.y);
}

// A menu taller than the room above and below its entry is pinned to the
// work area's bottom; opened by the operation (sliding) it moves beside
// the entry, to its right, while opened from the keyboard (no slide) it
// keeps the entry's left edge.
TEST_F(MenuBarOnScreen, AMenuThatFitsNeitherBelowNorAboveIsPinnedToTheBottomBesideItsEntry)
{
    Display* x = reader.display();
    const char* name = "MbosPinned";
    std::string printed;
    ui_rect work{};
    struct Seen {
        ui_rect bar;
        ui_rect entry;
        ui_rect menu;
    };
    Seen by_operation{};
    Seen by_keyboard{};
    const auto see = [] {
        return Seen{onscreen::screen_rect("bar"), mbos_entry("File"), onscreen::screen_rect("File")};
    };
    const auto leave = [x] {
        onscreen::key(x, XK_Escape);
        onscreen::key(x, XK_Escape);
    };
    const int answer = onscreen::run_dialog(
        name, name, with_file_items(name, 40),
        [&] {
            (void)_ui_monitor_of_component(mbos_component("bar"), nullptr, nullptr, &work, nullptr, nullptr);
            // File's entry in the middle of the work area's height.
            const ui_rect whole = onscreen::screen_rect(name);
            const ui_rect bar = onscreen::screen_rect("bar");
            const ui_rect entry = mbos_entry("File");
            const int32_t entry_middle = bar.y + entry.y + entry.height / 2;
            (void)ui_do_operation(name, name, MBOS_SET_COMPONENT_POS, whole.x,
                                  whole.y + work.y + work.height / 2 - entry_middle);
            onscreen::run_steps({
                {200,
                 [] { mbos_popup("File"); }},
                {0, [] { return mbos_open("File"); },
                 [&] {
                     by_operation = see();
                     leave();
                 }},
                {0, [] { return mbos_selected().empty(); }, [&] { alt_with(x, XK_f); }},
                {0, [] { return mbos_open("File"); },
                 [&] {
                     by_keyboard = see();
                     leave();
                 }},
                {0, [] { return mbos_selected().empty(); }, [&] { (void)ui_exit_device(name, 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    struct Case {
        const char* what;
        const Seen& seen;
        bool beside;
    };
    const Case cases[] = {{"opened by the operation", by_operation, true},
                          {"opened from the keyboard", by_keyboard, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ui_rect& menu = c.seen.menu;
        ASSERT_GT(menu.height, 0) << printed;
        const int32_t entry_left = c.seen.bar.x + c.seen.entry.x;
        const int32_t entry_top = c.seen.bar.y + c.seen.entry.y;
        const int32_t entry_bottom = entry_top + c.seen.entry.height;
        ASSERT_GT(entry_bottom + menu.height, work.y + work.height) << "no room below";
        ASSERT_LT(entry_top - menu.height, work.y) << "no room above";
        EXPECT_EQ(menu.y + menu.height, work.y + work.height) << "pinned to the bottom";
        EXPECT_EQ(menu.x, c.beside ? entry_left + c.seen.entry.width : entry_left);
    }
}

namespace {

// The X window a menu shows in, 0 before it first opened.
::Window mbos_menu_window(const char* menu)
{
    const ui_view* outer = menu::outer_view(mbos_component(menu));
    PlatXWindow x_window{};
    if (outer == nullptr || outer->window == nullptr ||
        plat_window_get_x_window(outer->window->native, &x_window) != 0)
        return 0;
    return static_cast<::Window>(x_window.window);
}

// The screen's colour at a point, read on the watcher's own connection.
std::unique_ptr<XValueWatcher> mbos_watch_pixel(int x, int y)
{
    return std::make_unique<XValueWatcher>([x, y](Display* display) {
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return int64_t{-1};
        const auto pixel = static_cast<int64_t>(XGetPixel(image, 0, 0) & 0x00FFFFFF);
        XDestroyImage(image);
        return pixel;
    });
}

// Where a menu's look differs most from what it covers: the darkest point
// of the menu (its open look) over a light one (the look closed), with
// both colours.
struct mbos_mark {
    ui_point at{-1, -1};
    int64_t closed = -1;
    int64_t open = -1;
};

int mbos_brightness(uint32_t colour)
{
    return static_cast<int>((colour >> 16) & 0xFF) + static_cast<int>((colour >> 8) & 0xFF) +
           static_cast<int>(colour & 0xFF);
}

mbos_mark mbos_mark_of(const ui_rect& rect, const std::vector<uint32_t>& open, const std::vector<uint32_t>& closed)
{
    mbos_mark mark;
    int best = 0;
    for (size_t i = 0; i < open.size() && i < closed.size(); ++i) {
        const int contrast = mbos_brightness(closed[i]) - mbos_brightness(open[i]);
        if (contrast > best) {
            best = contrast;
            const auto column = static_cast<int32_t>(i % static_cast<size_t>(rect.width));
            const auto row = static_cast<int32_t>(i / static_cast<size_t>(rect.width));
            mark = {{rect.x + column, rect.y + row}, closed[i], open[i]};
        }
    }
    return mark;
}

// One menu watched on the screen: its place and look open, learnt in a
// first round; then, from the next opening on, its window's opacity and
// the colour at its mark, each as the set of values seen.
struct mbos_watched {
    explicit mbos_watched(const char* menu) : name(menu) {}

    const char* name;
    ui_rect rect{};
    std::vector<uint32_t> open;
    mbos_mark mark;
    ::Window window = 0;
    std::unique_ptr<XValueWatcher> opacity;
    std::unique_ptr<XValueWatcher> pixel;
    std::set<int64_t> opacities;
    std::set<int64_t> colours;

    void learn_open(XPixelReader& reader)
    {
        rect = onscreen::screen_rect(name);
        open = reader.Pixels(rect.x, rect.y, rect.width, rect.height);
    }
    // The menu closed again: its mark, and the watching starts.
    void watch(XPixelReader& reader)
    {
        mark = mbos_mark_of(rect, open, reader.Pixels(rect.x, rect.y, rect.width, rect.height));
        window = mbos_menu_window(name);
        const ::Window watched = window;
        opacity = std::make_unique<XValueWatcher>([watched](Display* display) { return x_window_opacity(display, watched); });
        pixel = mbos_watch_pixel(mark.at.x, mark.at.y);
    }
    void stop()
    {
        opacities = opacity->Stop();
        colours = pixel->Stop();
    }
};

} // namespace

// Where the menu's window really lies on the screen, and whether it is a
// window of the root's own (no window manager framed it).
struct mbos_placed {
    int32_t x = -1;
    int32_t y = -1;
    bool unframed = false;
};

mbos_placed mbos_placed_on_screen(Display* display, ::Window window)
{
    mbos_placed placed;
    ::Window child = 0;
    int x = 0;
    int y = 0;
    if (window == 0 || !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return placed;
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
        XFree(children);
    return mbos_placed{x, y, parent == root};
}

// A click on an entry opens its menu's window right under the entry on the
// screen (within a pixel), as a window of its own that no window manager
// frames or places elsewhere.
TEST_F(MenuBarOnScreen, TheMenusWindowLiesUnderItsEntryOnTheScreen)
{
    Display* x = reader.display();
    std::string printed;
    ui_rect bar_rect{};
    ui_rect entry_rect{};
    mbos_placed placed;
    bool opened = false;
    const int answer = onscreen::run_dialog(
        "MbosPlaced", "MbosPlaced", dialog("MbosPlaced"),
        [&] {
            onscreen::run_steps({
                {50, [&] {
                     const ui_point at = mbos_entry_centre("Edit");
                     onscreen::click(x, at.x, at.y);
                 }},
                {0, [] { return mbos_open("Edit"); },
                 [&] {
                     opened = mbos_open("Edit");
                     bar_rect = onscreen::screen_rect("bar");
                     entry_rect = mbos_entry("Edit");
                 }},
                // What a window manager does with a window it takes comes
                // a moment after the map.
                {200, [&] {
                     placed = mbos_placed_on_screen(x, mbos_menu_window("Edit"));
                     onscreen::key(x, XK_Escape);
                     onscreen::key(x, XK_Escape);
                 }},
                {100, [] { (void)ui_exit_device("MbosPlaced", 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(opened) << printed;
    EXPECT_TRUE(placed.unframed) << "a window manager framed the menu";
    EXPECT_NEAR(placed.x, bar_rect.x + entry_rect.x, 1);
    EXPECT_NEAR(placed.y, bar_rect.y + entry_rect.y + entry_rect.height, 1);
}

// Under a compositor a menu that slides in shows through the colours
// between what it covers and its own, its window through the opacities
// between clear and opaque; moving the pointer along the bar to the next
// entry shows that entry's menu at once: the screen there goes straight
// from what the menu covers to the menu, and its window is never
// see-through.
TEST_F(MenuBarOnScreen, MovingAlongTheBarShowsTheNextMenuAtOnce)
{
    Compositor compositor;
    if (!compositor.Start(reader))
        GTEST_SKIP() << "xcompmgr is not installed or did not take the screen";
    Display* x = reader.display();
    std::string printed;
    mbos_watched file{"File"};
    mbos_watched edit{"Edit"};
    bool switched = false;
    const auto leave = [x] {
        onscreen::move_to(x, 2, 2);
        onscreen::key(x, XK_Escape);
        onscreen::key(x, XK_Escape);
    };
    const auto point_at = [x](const char* entry) {
        const ui_point centre = mbos_entry_centre(entry);
        onscreen::move_to(x, centre.x, centre.y);
    };
    const auto click_on = [x](const char* entry) {
        const ui_point centre = mbos_entry_centre(entry);
        onscreen::click(x, centre.x, centre.y);
    };
    // A button label wide enough for the entries to stand in one row.
    std::string text = dialog("MbosSwitch");
    const std::string label = "\"First\"";
    text.replace(text.find(label), label.size(), "\"First of the buttons below the bar\"");
    const int answer = onscreen::run_dialog(
        "MbosSwitch", "MbosSwitch", text,
        [&] {
            onscreen::run_steps({
                // A round that learns each menu's look open and closed.
                {0, [] { return mbos_selected().empty(); }, [&] { click_on("File"); }},
                {0, [] { return mbos_open("File"); }, [] {}},
                {300,
                 [&] {
                     file.learn_open(reader);
                     point_at("Edit");
                 }},
                {0, [] { return mbos_open("Edit") && !mbos_open("File"); }, [] {}},
                {300,
                 [&] {
                     edit.learn_open(reader);
                     leave();
                 }},
                {0, [] { return mbos_selected().empty(); }, [] {}},
                {300,
                 [&] {
                     file.watch(reader);
                     edit.watch(reader);
                     click_on("File");
                 }},
                // The round watched.
                {0, [] { return mbos_open("File"); }, [] {}},
                {300,
                 [&] {
                     file.stop();
                     point_at("Edit");
                 }},
                {0, [] { return mbos_open("Edit") && !mbos_open("File"); },
                 [&] { switched = mbos_open("Edit") && !mbos_open("File"); }},
                {300,
                 [&] {
                     edit.stop();
                     leave();
                 }},
                {0, [] { return mbos_selected().empty(); }, [&] { (void)ui_exit_device("MbosSwitch", 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_NE(file.window, 0u);
    ASSERT_NE(edit.window, 0u);
    ASSERT_NE(file.mark.open, file.mark.closed) << "the first menu shows";
    ASSERT_NE(edit.mark.open, edit.mark.closed) << "the next menu shows";
    EXPECT_TRUE(switched) << printed;
    // The first menu, opened by a press, slides in.
    int between = 0;
    for (int64_t value : file.opacities)
        between += value > 0 && value < 0xFFFFFFFF;
    EXPECT_GE(between, 3) << "opacities seen: " << file.opacities.size();
    int blended = 0;
    for (int64_t colour : file.colours)
        blended += colour != file.mark.closed && colour != file.mark.open;
    EXPECT_GE(blended, 2) << "colours seen: " << file.colours.size();
    EXPECT_EQ(file.colours.count(file.mark.open), 1u);
    // The next one shows at once.
    EXPECT_EQ(edit.opacities, (std::set<int64_t>{-1})) << "never see-through";
    EXPECT_EQ(edit.colours, (std::set<int64_t>{edit.mark.closed, edit.mark.open}))
        << "colours seen: " << edit.colours.size();
}

// The top-level windows of the screen as a second connection sees them.
std::set<::Window> mbos_top_levels(Display* display)
{
    std::set<::Window> windows;
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count; ++i)
            windows.insert(children[i]);
        if (children != nullptr)
            XFree(children);
    }
    return windows;
}

// Under a compositor, with the system's selection fade on, the item
// chosen in a menu opened by the pointer stays on the screen in a window
// of its own as its menu goes, and that window grows clearer through
// opacities between opaque and clear; with the fade off no such window
// comes.
TEST_F(MenuBarOnScreen, TheItemChosenInAMenuFadesOutAfterItWhenTheSystemFadesSelections)
{
    Compositor compositor;
    if (!compositor.Start(reader))
        GTEST_SKIP() << "xcompmgr is not installed or did not take the screen";
    Display* x = reader.display();
    const struct {
        const char* dialog;
        bool fade;
    } cases[] = {{"MbosFadeOn", true}, {"MbosFadeOff", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        ASSERT_NE(plat_system_parameters_info_w(PLAT_SPI_SETSELECTIONFADE, 0,
                                                reinterpret_cast<void*>(static_cast<intptr_t>(c.fade ? 1 : 0)), 0),
                  0);
        std::string printed;
        std::unique_ptr<XValueWatcher> watcher;
        std::set<int64_t> opacities;
        bool closed = false;
        const int answer = onscreen::run_dialog(
            c.dialog, c.dialog, dialog(c.dialog),
            [&] {
                onscreen::count_actions(c.dialog, UI_ACTION_ACTIVATE, {"FileA"});
                onscreen::run_steps({
                    {0, [] { return mbos_selected().empty(); },
                     [&] {
                         const ui_point centre = mbos_entry_centre("File");
                         onscreen::click(x, centre.x, centre.y);
                     }},
                    {0, [] { return mbos_open("File"); }, [] {}},
                    // The menu has slid in: a window that comes from here on
                    // is the fade's.
                    {400,
                     [&] {
                         const std::set<::Window> before = mbos_top_levels(x);
                         watcher = std::make_unique<XValueWatcher>([before](Display* display) {
                             for (::Window window : mbos_top_levels(display)) {
                                 if (before.count(window) == 0) {
                                     const int64_t opacity = x_window_opacity(display, window);
                                     if (opacity != -1)
                                         return opacity;
                                 }
                             }
                             return int64_t{-1};
                         });
                         onscreen::click_centre(x, onscreen::screen_rect("FileA"));
                     }},
                    {0, [] { return !mbos_open("File"); }, [&] { closed = true; }},
                    {600,
                     [&] {
                         opacities = watcher->Stop();
                         (void)ui_exit_device(c.dialog, 1);
                     }},
                });
            },
            &printed);
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_TRUE(closed) << printed;
        EXPECT_EQ(onscreen::counts()[0], 1) << printed;
        int between = 0;
        for (int64_t value : opacities)
            between += value > 0 && value < 0xFFFFFFFF;
        if (c.fade)
            EXPECT_GE(between, 2) << "opacities seen: " << opacities.size();
        else
            EXPECT_EQ(between, 0) << "opacities seen: " << opacities.size();
    }
    (void)plat_system_parameters_info_w(PLAT_SPI_SETSELECTIONFADE, 0, nullptr, 0);
}

#endif
