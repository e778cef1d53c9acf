// The FlyOutButton on the X server: its face (the group's first tool) and
// arrow part drawn side by side, the group popped up in a window of its
// own beside the button (to the left near the screen's right edge) and
// drawn there, the tool under the pointer tracked, a tool clicked there
// run once and made the face (or not, without AutoCopy), and the pop-up
// closed by the choice, by Esc, by a press off its tools and by closing
// the open menus, with the Open and Close actions.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/plat_env.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/menus/internal/flyout_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

constexpr int32_t FOS_OP_SET_COMPONENT_POS = 2157;
// The counted actions: the tools' Activate, the button's Open and Close.
constexpr int32_t FOS_OPEN = 3;
constexpr int32_t FOS_CLOSE = 4;

// The tools a, b and c, the group g and the button f, with the button's
// own resources.
std::string fos_text(const char* dialog, const std::string& own)
{
    const std::string d = dialog;
    return "(Dialog " + d + " (Components (SubLayout l" + d + ")) (Resources (.Label \"Tools\")\n" +
           "  (.Layout (Grid (Rows 1) (Cols 1) l" + d + "))))\n(Layout l" + d +
           " (Components (FlyOutButton f g" + d + ")) (Resources (.Layout (Grid (Rows 1) (Cols 1) f)) " + own +
           "))\n(ToolBar g" + d +
           " (Components (PushButton a) (PushButton b) (PushButton c)) (Resources (a.Label \"Alpha\") "
           "(b.Label \"Beta\") (c.Label \"Gamma\")))\n";
}

db_handle fos_find(const char* dialog, const char* name)
{
    return _ui_mgr_find_component(dialog, name);
}

std::string fos_face(db_handle button)
{
    const db_handle group = flyout::child_tool_bar(button);
    const char* face = group != DB_HANDLE_ERROR
                           ? static_cast<const char*>(_ui_attr_retrieve_ptr(group, flyout::ATTR_ITEM_VISIBLE))
                           : nullptr;
    return face != nullptr ? face : "";
}

// Counts the tools' activations and the button's Open and Close. The
// button's class takes no Open or Close from the application (they are
// not among its actions), so those callbacks go on its list directly.
void fos_watch(const char* dialog)
{
    onscreen::count_actions(dialog, UI_ACTION_ACTIVATE, {"a", "b", "c"});
    const db_handle button = fos_find(dialog, "f");
    (void)_ui_krn_class_add_action(button, UI_ACTION_OPEN, onscreen::count_action, FOS_OPEN, 0);
    (void)_ui_krn_class_add_action(button, UI_ACTION_CLOSE, onscreen::count_action, FOS_CLOSE, 0);
}

// The screen rectangle of the pop-up's copy of the tool.
ui_rect fos_copy_rect(db_handle button, const char* tool)
{
    const db_handle popup = flyout::popup_tool_bar(button);
    for (db_handle copy = db_first_subkey(popup); copy != DB_HANDLE_ERROR; copy = db_next_subkey(popup, copy)) {
        if (std::string(db_key_name(copy)) != tool)
            continue;
        ui_rect rect{0, 0, _ui_attr_retrieve_int(copy, comp::ATTR_WIDTH), _ui_attr_retrieve_int(copy, comp::ATTR_HEIGHT)};
        (void)_ui_component_screen_position(copy, &rect.x, &rect.y);
        return rect;
    }
    return ui_rect{-1, -1, 0, 0};
}

using FlyOutButtonOnScreen = onscreen::OnScreenTest;

} // namespace

TEST_F(FlyOutButtonOnScreen, AToolClickedInThePopUpRunsOnceAndBecomesTheFace)
{
    const char* dialog = "FosChoose";
    std::string first_face;
    int32_t width = 0;
    int32_t face_width = 0;
    int32_t arrow = 0;
    std::vector<uint32_t> arrow_pixels;
    std::vector<uint32_t> face_before;
    int32_t shown = 0;
    std::vector<std::string> tools;
    ui_rect button{};
    ui_rect popup{};
    flyout::margins edges{};
    std::vector<uint32_t> popup_pixels;
    ui_rect alpha{};
    ui_rect beta{};
    std::vector<uint32_t> alpha_pixels;
    std::vector<uint32_t> beta_pixels;
    std::vector<int32_t> highlights;
    std::string entered;
    int32_t shown_after = 1;
    std::string face_after;
    std::vector<std::string> tools_after;
    std::vector<uint32_t> face_now;
    std::string printed;
    const int answer = onscreen::run_dialog(
        dialog, dialog, fos_text(dialog, ""),
        [&] {
            fos_watch(dialog);
            const db_handle f = fos_find(dialog, "f");
            first_face = fos_face(f);
            width = _ui_attr_retrieve_int(f, comp::ATTR_WIDTH);
            face_width = _ui_attr_retrieve_int(fos_find(dialog, "a"), comp::ATTR_WIDTH);
            arrow = flyout::arrow_width(f);
            button = onscreen::screen_rect("f");
            arrow_pixels = reader.Pixels(button.x + button.width - arrow, button.y, arrow, button.height);
            face_before = reader.Pixels(button.x, button.y, button.width - arrow, button.height);
            (void)ui_do_operation(dialog, "f", flyout::OP_MENU_POPUP);
            onscreen::later(150, [&, f] {
                shown = _ui_attr_retrieve_int(f, flyout::ATTR_SHOWN);
                tools = container_items(flyout::popup_tool_bar(f));
                edges = flyout::popup_margins(f);
                (void)ui_do_operation(dialog, "f", flyout::OP_GET_POPUP_SCREEN_RECT, &popup);
                popup_pixels = reader.Pixels(popup.x, popup.y, popup.width, popup.height);
                alpha = fos_copy_rect(f, "a");
                beta = fos_copy_rect(f, "b");
                alpha_pixels = reader.Pixels(alpha.x, alpha.y, alpha.width, alpha.height);
                beta_pixels = reader.Pixels(beta.x, beta.y, beta.width, beta.height);
                // The pointer over the copy of a, then over that of b.
                onscreen::move_to(reader.display(), alpha.x + 2, alpha.y + alpha.height / 2);
                onscreen::later(100, [&, f] {
                    onscreen::move_to(reader.display(), beta.x + 2, beta.y + beta.height / 2);
                    onscreen::later(100, [&, f] {
                        const db_handle bar = flyout::popup_tool_bar(f);
                        for (db_handle copy = db_first_subkey(bar); copy != DB_HANDLE_ERROR;
                             copy = db_next_subkey(bar, copy))
                            highlights.push_back(_ui_attr_retrieve_int(copy, comp::ATTR_HIGHLIGHT));
                        const auto last = static_cast<db_handle>(
                            _ui_attr_retrieve_int(bar, flyout::ATTR_LAST_ENTERED_ITEM_ID));
                        entered = last == DB_HANDLE_ERROR ? "" : db_key_name(last);
                        onscreen::click_centre(reader.display(), fos_copy_rect(f, "c"));
                        onscreen::later(200, [&, f] {
                            shown_after = _ui_attr_retrieve_int(f, flyout::ATTR_SHOWN);
                            face_after = fos_face(f);
                            tools_after = container_items(flyout::popup_tool_bar(f));
                            const ui_rect now = onscreen::screen_rect("f");
                            face_now = reader.Pixels(now.x, now.y, now.width - arrow, now.height);
                            (void)ui_exit_device(dialog, 1);
                        });
                    });
                });
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(printed.find("-ERROR"), std::string::npos) << printed;
    EXPECT_EQ(first_face, "a") << "the group's first tool is the face";
    EXPECT_EQ(width, face_width + arrow) << "the arrow part beside the face";
    ASSERT_FALSE(arrow_pixels.empty());
    EXPECT_FALSE(onscreen::uniform(arrow_pixels)) << "the arrow glyph is drawn";
    EXPECT_FALSE(onscreen::uniform(face_before)) << "the face is drawn";
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(tools, (std::vector<std::string>{"a", "b", "c"}));
    // Beside the button, its tools level with the face and drawn there.
    EXPECT_EQ(popup.x, button.x + button.width + edges.left);
    EXPECT_EQ(popup.y, button.y);
    ASSERT_GT(alpha.width, 0);
    EXPECT_EQ(alpha.x, popup.x);
    EXPECT_EQ(beta.x, alpha.x + alpha.width);
    EXPECT_FALSE(onscreen::uniform(popup_pixels)) << "the pop-up shows its tools";
    EXPECT_FALSE(onscreen::uniform(alpha_pixels)) << "the copy of a is drawn";
    EXPECT_NE(alpha_pixels, beta_pixels) << "each copy shows its own label";
    // The pointer left a for b: only b is highlighted.
    EXPECT_EQ(highlights, (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(entered, "b");
    // The click on c runs c once, closes the pop-up and makes c the face.
    EXPECT_EQ(onscreen::counts()[2], 1) << "c runs";
    EXPECT_EQ(onscreen::counts()[0] + onscreen::counts()[1], 0);
    EXPECT_EQ(onscreen::counts()[FOS_OPEN], 1);
    EXPECT_EQ(onscreen::counts()[FOS_CLOSE], 1);
    EXPECT_EQ(shown_after, 0);
    EXPECT_EQ(face_after, "c");
    EXPECT_TRUE(tools_after.empty()) << "the pop-up is emptied";
    EXPECT_NE(face_now, face_before) << "the new face is drawn";
}

// Without AutoCopy the chosen tool runs and the face stays; Esc, a press
// off the tools and closing the open menus close the pop-up and run no
// tool; near the screen's right edge the group pops up to the left of the
// button. Each opening fires Open once and each closing Close once.
TEST_F(FlyOutButtonOnScreen, EscAPressOffTheToolsAndTheScreenEdge)
{
    const char* dialog = "FosKeep";
    std::string face_after_choice;
    std::vector<int32_t> counts_after_choice;
    int32_t shown_after_esc = 1;
    int32_t shown_after_press = 1;
    int32_t shown_after_dismiss = 1;
    ui_rect button{};
    ui_rect popup{};
    flyout::margins edges{};
    std::string printed;
    const int answer = onscreen::run_dialog(
        dialog, dialog, fos_text(dialog, "(f.AutoCopy False)"),
        [&] {
            fos_watch(dialog);
            const db_handle f = fos_find(dialog, "f");
            (void)ui_do_operation(dialog, "f", flyout::OP_MENU_POPUP);
            onscreen::later(150, [&, f] {
                const ui_rect beta = fos_copy_rect(f, "b");
                onscreen::click(reader.display(), beta.x + 2, beta.y + 2);
                onscreen::later(200, [&, f] {
                    face_after_choice = fos_face(f);
                    counts_after_choice.assign(onscreen::counts().begin(), onscreen::counts().begin() + 5);
                    (void)ui_do_operation(dialog, "f", flyout::OP_MENU_POPUP);
                    onscreen::key(reader.display(), XK_Escape);
                    onscreen::later(200, [&, f] {
                        shown_after_esc = _ui_attr_retrieve_int(f, flyout::ATTR_SHOWN);
                        (void)ui_do_operation(dialog, "f", flyout::OP_MENU_POPUP);
                        // A press far from the pop-up's tools.
                        onscreen::click(reader.display(), 2, 1000);
                        onscreen::later(200, [&, f] {
                            shown_after_press = _ui_attr_retrieve_int(f, flyout::ATTR_SHOWN);
                            // The dialog at the screen's right edge.
                            ui_rect work{};
                            (void)_ui_monitor_of_component(f, nullptr, nullptr, nullptr, &work, nullptr);
                            const ui_rect whole = onscreen::screen_rect(dialog);
                            (void)ui_do_operation(dialog, dialog, FOS_OP_SET_COMPONENT_POS,
                                                  work.x + work.width - whole.width, whole.y);
                            onscreen::later(150, [&, f] {
                                button = onscreen::screen_rect("f");
                                (void)ui_do_operation(dialog, "f", flyout::OP_MENU_POPUP);
                                edges = flyout::popup_margins(f);
                                (void)ui_do_operation(dialog, "f", flyout::OP_GET_POPUP_SCREEN_RECT, &popup);
                                // Closing the open menus closes the pop-up.
                                (void)_ui_krn_dismiss_active_menus(DB_HANDLE_ERROR);
                                shown_after_dismiss = _ui_attr_retrieve_int(f, flyout::ATTR_SHOWN);
                                // The queued Open and Close run before the end.
                                onscreen::later(100, [&] { (void)ui_exit_device(dialog, 1); });
                            });
                        });
                    });
                });
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(printed.find("-ERROR"), std::string::npos) << printed;
    EXPECT_EQ(counts_after_choice, (std::vector<int32_t>{0, 1, 0, 1, 1})) << "b runs; one Open, one Close";
    EXPECT_EQ(face_after_choice, "a") << "without AutoCopy the face stays";
    EXPECT_EQ(shown_after_esc, 0) << "Esc closes the pop-up";
    EXPECT_EQ(shown_after_press, 0) << "a press off the tools closes it";
    EXPECT_EQ(shown_after_dismiss, 0);
    EXPECT_EQ(onscreen::counts()[0] + onscreen::counts()[1] + onscreen::counts()[2], 1) << "closing runs no tool";
    EXPECT_EQ(onscreen::counts()[FOS_OPEN], 4);
    EXPECT_EQ(onscreen::counts()[FOS_CLOSE], 4);
    // To the left of the button: the pop-up's window ends where the button begins.
    EXPECT_EQ(popup.x + popup.width + edges.right, button.x) << printed;
}

#endif

#ifdef ON_SCREEN_HAVE_XTEST
namespace {

// A point of the pop-up off its tools: between two tools when they leave
// a gap, else in the pop-up's margin; {-1, -1} when there is none.
ui_point fos_off_the_tools(db_handle button, const ui_rect& popup, const flyout::margins& edges)
{
    const ui_rect a = fos_copy_rect(button, "a");
    const ui_rect b = fos_copy_rect(button, "b");
    if (b.x > a.x + a.width)
        return {a.x + a.width, a.y + a.height / 2};
    if (b.y > a.y + a.height)
        return {a.x + a.width / 2, a.y + a.height};
    if (edges.left > 0)
        return {popup.x - 1, popup.y + popup.height / 2};
    if (edges.top > 0)
        return {popup.x + popup.width / 2, popup.y - 1};
    return {-1, -1};
}

} // namespace

// A release on an insensitive tool only closes the pop-up; a release off
// the tools, after a press on one, leaves it open and runs nothing.
TEST_F(FlyOutButtonOnScreen, AReleaseOnAnInsensitiveToolOnlyClosesAndOneOffTheToolsKeepsItOpen)
{
    const char* dialog = "FosRelease";
    std::string printed;
    int32_t shown_after_insensitive = 1;
    std::string face_after_insensitive;
    int32_t shown_after_gap = 0;
    ui_point gap{-1, -1};
    const std::string text =
        "(Dialog FosRelease (Components (SubLayout lFosRelease)) (Resources (.Label \"Tools\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) lFosRelease))))\n(Layout lFosRelease (Components (FlyOutButton f "
        "gFosRelease)) (Resources (.Layout (Grid (Rows 1) (Cols 1) f))))\n(ToolBar gFosRelease (Components "
        "(PushButton a) (PushButton b) (PushButton c)) (Resources (a.Label \"Alpha\") (b.Label \"Beta\") "
        "(c.Label \"Gamma\") (b.Sensitive False)))\n";
    const int answer = onscreen::run_dialog(
        dialog, dialog, text,
        [&] {
            fos_watch(dialog);
            const db_handle f = fos_find(dialog, "f");
            (void)ui_do_operation(dialog, "f", flyout::OP_MENU_POPUP);
            onscreen::run_steps({
                {150, [&, f] {
                     const ui_rect beta = fos_copy_rect(f, "b");
                     onscreen::click(reader.display(), beta.x + beta.width / 2, beta.y + beta.height / 2);
                 }},
                {200, [&, f] {
                     shown_after_insensitive = _ui_attr_retrieve_int(f, flyout::ATTR_SHOWN);
                     face_after_insensitive = fos_face(f);
                     (void)ui_do_operation(dialog, "f", flyout::OP_MENU_POPUP);
                 }},
                {150, [&, f] {
                     ui_rect popup{};
                     (void)ui_do_operation(dialog, "f", flyout::OP_GET_POPUP_SCREEN_RECT, &popup);
                     gap = fos_off_the_tools(f, popup, flyout::popup_margins(f));
                     const ui_rect alpha = fos_copy_rect(f, "a");
                     onscreen::move_to(reader.display(), alpha.x + 2, alpha.y + alpha.height / 2);
                     XTestFakeButtonEvent(reader.display(), 1, True, 0);
                     XSync(reader.display(), False);
                 }},
                {100, [&] {
                     if (gap.x >= 0)
                         onscreen::move_to(reader.display(), gap.x, gap.y);
                 }},
                {100, [&] {
                     XTestFakeButtonEvent(reader.display(), 1, False, 0);
                     XSync(reader.display(), False);
                 }},
                {150, [&, f] {
                     shown_after_gap = _ui_attr_retrieve_int(f, flyout::ATTR_SHOWN);
                     onscreen::key(reader.display(), XK_Escape);
                 }},
                {100, [&] { (void)ui_exit_device(dialog, 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(shown_after_insensitive, 0) << printed;
    EXPECT_EQ(face_after_insensitive, "a");
    ASSERT_GE(gap.x, 0) << "the pop-up leaves no room off its tools";
    EXPECT_EQ(shown_after_gap, 1) << printed;
    EXPECT_EQ(onscreen::counts()[0] + onscreen::counts()[1] + onscreen::counts()[2], 0) << printed;
}
#endif

#ifdef ON_SCREEN_HAVE_XTEST
// A press on the arrow part opens the pop-up at once and fires Open; a
// press on the face reaches the group's item that the face shows.
TEST_F(FlyOutButtonOnScreen, ThePressOnTheArrowOpensAndThePressOnTheFaceRunsTheFaceTool)
{
    const char* dialog = "FosParts";
    std::string printed;
    int32_t shown_after_arrow = 0;
    int32_t opens_after_arrow = 0;
    int32_t shown_after_face = 1;
    const int answer = onscreen::run_dialog(
        dialog, dialog, fos_text(dialog, ""),
        [&] {
            fos_watch(dialog);
            const db_handle f = fos_find(dialog, "f");
            onscreen::run_steps({
                {100, [&, f] {
                     const ui_rect button = onscreen::screen_rect("f");
                     const int32_t arrow = flyout::arrow_width(f);
                     onscreen::click(reader.display(), button.x + button.width - arrow / 2,
                                     button.y + button.height / 2);
                 }},
                {150, [&, f] {
                     shown_after_arrow = _ui_attr_retrieve_int(f, flyout::ATTR_SHOWN);
                     opens_after_arrow = onscreen::counts()[FOS_OPEN];
                     onscreen::key(reader.display(), XK_Escape);
                 }},
                {150, [&] {
                     const ui_rect button = onscreen::screen_rect("f");
                     onscreen::click(reader.display(), button.x + 3, button.y + button.height / 2);
                 }},
                {150, [&, f] {
                     shown_after_face = _ui_attr_retrieve_int(f, flyout::ATTR_SHOWN);
                     (void)ui_exit_device(dialog, 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(shown_after_arrow, 1) << printed;
    EXPECT_EQ(opens_after_arrow, 1) << printed;
    EXPECT_EQ(shown_after_face, 0) << printed;
    EXPECT_EQ(onscreen::counts()[0], 1) << "the face, a, runs: " << printed;
    EXPECT_EQ(onscreen::counts()[1] + onscreen::counts()[2], 0) << printed;
}

// A vertical group whose pop-up does not fit below the button opens above
// it.
TEST_F(FlyOutButtonOnScreen, AVerticalPopUpNearTheScreensBottomOpensAbove)
{
    const char* dialog = "FosAbove";
    std::string printed;
    ui_rect button{};
    ui_rect popup{};
    flyout::margins edges{};
    std::string text = fos_text(dialog, "");
    const std::string group_resources = "(Resources (a.Label";
    text.insert(text.find(group_resources) + std::string("(Resources ").size(), "(.Orientation 1) ");
    const int answer = onscreen::run_dialog(
        dialog, dialog, text,
        [&] {
            const db_handle f = fos_find(dialog, "f");
            ui_rect work{};
            (void)_ui_monitor_of_component(f, nullptr, nullptr, nullptr, &work, nullptr);
            const ui_rect whole = onscreen::screen_rect(dialog);
            (void)ui_do_operation(dialog, dialog, FOS_OP_SET_COMPONENT_POS, whole.x,
                                  work.y + work.height - whole.height);
            onscreen::run_steps({
                {150, [&, f] {
                     button = onscreen::screen_rect("f");
                     (void)ui_do_operation(dialog, "f", flyout::OP_MENU_POPUP);
                     edges = flyout::popup_margins(f);
                     (void)ui_do_operation(dialog, "f", flyout::OP_GET_POPUP_SCREEN_RECT, &popup);
                     (void)_ui_krn_dismiss_active_menus(DB_HANDLE_ERROR);
                 }},
                {100, [&] { (void)ui_exit_device(dialog, 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(popup.height, 0) << printed;
    // The pop-up's window ends where the button begins.
    EXPECT_EQ(popup.y + popup.height + edges.bottom, button.y) << printed;
}
// Where menus drop right-aligned, a horizontal pop-up opens to the left of
// the button even with room on its right, and to the right only when the
// left would leave the work area.
TEST_F(FlyOutButtonOnScreen, WithRightAlignedDropsAHorizontalPopUpPrefersTheLeft)
{
    // Unset again and the settings read afresh whatever the test's end.
    struct DropRight {
        DropRight()
        {
            (void)plat_env_set("UI_MENU_DROP_RIGHT", "1");
            _ui_settings_reset();
        }
        ~DropRight()
        {
            (void)plat_env_unset("UI_MENU_DROP_RIGHT");
            _ui_settings_reset();
        }
    } drop_right;
    ASSERT_EQ(_ui_get_menu_drop_alignment(), 1);
    const char* dialog = "FosDropRight";
    struct Placed {
        ui_rect button;
        ui_rect popup;
    };
    Placed middle{};
    Placed at_left{};
    ui_rect work{};
    flyout::margins edges{};
    std::string printed;
    const auto place = [dialog] {
        Placed placed{onscreen::screen_rect("f"), {}};
        (void)ui_do_operation(dialog, "f", flyout::OP_MENU_POPUP);
        (void)ui_do_operation(dialog, "f", flyout::OP_GET_POPUP_SCREEN_RECT, &placed.popup);
        (void)ui_do_operation(dialog, "f", flyout::OP_MENU_CLOSE);
        return placed;
    };
    const int answer = onscreen::run_dialog(
        dialog, dialog, fos_text(dialog, ""),
        [&] {
            const db_handle f = fos_find(dialog, "f");
            (void)_ui_monitor_of_component(f, nullptr, nullptr, nullptr, &work, nullptr);
            edges = flyout::popup_margins(f);
            // The dialog in the middle of the work area, then at its left edge.
            const ui_rect whole = onscreen::screen_rect(dialog);
            (void)ui_do_operation(dialog, dialog, FOS_OP_SET_COMPONENT_POS, work.x + (work.width - whole.width) / 2,
                                  whole.y);
            onscreen::later(150, [&, whole] {
                middle = place();
                (void)ui_do_operation(dialog, dialog, FOS_OP_SET_COMPONENT_POS, work.x, whole.y);
                onscreen::later(150, [&] {
                    at_left = place();
                    (void)ui_exit_device(dialog, 1);
                });
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(middle.popup.width, 0) << printed;
    ASSERT_GE(middle.button.x - middle.popup.width - edges.left - edges.right, work.x) << "room on the left";
    EXPECT_EQ(middle.popup.x + middle.popup.width + edges.right, middle.button.x) << "on the left";
    ASSERT_GT(at_left.popup.width, 0) << printed;
    EXPECT_EQ(at_left.popup.x - edges.left, at_left.button.x + at_left.button.width) << "on the right";
}

#endif
