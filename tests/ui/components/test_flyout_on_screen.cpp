// The FlyOutButton on the X server: its face (the group's first tool) and
// arrow part drawn side by side, the group popped up in a window of its
// own beside the button, filled with copies of the tools, and closed
// empty again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/x_pixel_reader.h"
#include "tests/support/x_server_lock.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/internal/flyout_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_ids.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/resources/res_mgr.h"

namespace {

// The tools a, b and c, the group g and the button f, with the button's
// own resources.
std::string fos_text(const char* dialog, const std::string& own)
{
    const std::string d = dialog;
    // For a dialog D the text names the layout lD and the tool bar gD, so dialogs with different
    // names share neither. The button f refers to its group by that same name, and own is spliced
    // into the layout's resources after .Layout.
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

// Returns an empty string both for a button without a group and for a group whose attribute is
// null, since a std::string must not be built from a null pointer.
std::string fos_face(db_handle button)
{
    const db_handle group = flyout::child_tool_bar(button);
    const char* face = group != DB_HANDLE_ERROR ? static_cast<const char*>(_ui_attr_retrieve_ptr(group, 33)) : nullptr;
    return face != nullptr ? face : "";
}

// The names of the pop-up tool bar's tools.
std::vector<std::string> fos_popup_tools(db_handle button)
{
    std::vector<std::string> names;
    const db_handle popup = flyout::popup_tool_bar(button);
    // The names are copied into strings because the tests compare them after the pop-up has been
    // closed again.
    for (db_handle child = db_first_subkey(popup); child != DB_HANDLE_ERROR; child = db_next_subkey(popup, child))
        names.emplace_back(db_key_name(child));
    return names;
}

// The counters are shared by the action callback and the test through this reference; what must be
// 0, 1 or 2.
int32_t& fos_count(int32_t what)
{
    // a, b, c activated.
    static int32_t counts[3] = {};
    return counts[what];
}

// The first argument is the index that fos_watch registered with the action: 0 for a, 1 for b, 2
// for c.
int fos_counter(intptr_t what, intptr_t)
{
    ++fos_count(static_cast<int32_t>(what));
    return 0;
}

void fos_watch(const char* dialog)
{
    // The counts are static and outlive a test run, so they start again from zero here.
    for (int32_t i = 0; i < 3; ++i)
        fos_count(i) = 0;
    const char* tools[] = {"a", "b", "c"};
    for (int32_t i = 0; i < 3; ++i)
        (void)ui_add_action(dialog, tools[i], UI_ACTION_ACTIVATE, fos_counter, i, 0);
}

// An empty vector counts as uniform, because all_of never calls the predicate then and front() is
// not reached. An EXPECT_FALSE on the result therefore also fails when no pixels were read.
bool fos_uniform(const std::vector<uint32_t>& pixels)
{
    return std::all_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p == pixels.front(); });
}

} // namespace

TEST(FlyOutButtonOnScreen, TheGroupPopsUpBesideTheFaceAndClosesEmpty)
{
#ifndef ON_SCREEN_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#else
    if (!onscreen::have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    XPixelReader reader;
    ASSERT_TRUE(reader.Open());
    const char* dialog = "FosChoose";
    // The steps only collect values here and the checks follow run_dialog. An ASSERT inside a step
    // would merely return from that lambda and skip the call that ends the dialog.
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
    // Starts at the opposite of the expected 0, so the check depends on the attribute really being
    // read.
    int32_t shown_after = 1;
    std::string face_after;
    std::vector<std::string> tools_after;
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
            // The arrow takes the rightmost pixels. With a button at x 100, 60 wide, and an arrow
            // of 12, this reads 12 columns from 148, and the face is the 48 columns from 100.
            arrow_pixels = reader.Pixels(button.x + button.width - arrow, button.y, arrow, button.height);
            face_before = reader.Pixels(button.x, button.y, button.width - arrow, button.height);
            (void)ui_do_operation(dialog, "f", flyout::OP_MENU_POPUP);
            // f is captured by value because it is a local of a step that has returned by now; the
            // variables captured by reference belong to the test body, which is still waiting in
            // run_dialog.
            onscreen::later(150, [&, f] {
                shown = _ui_attr_retrieve_int(f, flyout::ATTR_SHOWN);
                tools = fos_popup_tools(f);
                // Margins and rectangle are taken before the close operation, while the pop-up is
                // still shown.
                edges = flyout::popup_margins(f);
                (void)ui_do_operation(dialog, "f", flyout::OP_GET_POPUP_SCREEN_RECT, &popup);
                (void)ui_do_operation(dialog, "f", flyout::OP_MENU_CLOSE);
                onscreen::later(200, [&, f] {
                    shown_after = _ui_attr_retrieve_int(f, flyout::ATTR_SHOWN);
                    face_after = fos_face(f);
                    tools_after = fos_popup_tools(f);
                    (void)ui_exit_device(dialog, 1);
                });
            });
        },
        &printed);
    // Only the innermost step exits with 1, so this answer proves that the whole chain of steps
    // ran; otherwise the checks below would compare initial values.
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(first_face, "a") << "the group's first tool is the face";
    EXPECT_EQ(width, face_width + arrow) << "the arrow part beside the face";
    ASSERT_FALSE(arrow_pixels.empty());
    EXPECT_FALSE(fos_uniform(arrow_pixels)) << "the arrow glyph is drawn";
    EXPECT_FALSE(fos_uniform(face_before)) << "the face is drawn";
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(tools, (std::vector<std::string>{"a", "b", "c"}));
    // Beside the button, its tools level with the face.
    EXPECT_EQ(popup.x, button.x + button.width + edges.left);
    // Unlike x, which adds the left margin, y takes no margin.
    EXPECT_EQ(popup.y, button.y);
    EXPECT_EQ(shown_after, 0);
    // Counts never go below zero, so a zero sum means that each of the three is zero.
    EXPECT_EQ(fos_count(0) + fos_count(1) + fos_count(2), 0) << "closing runs no tool";
    EXPECT_EQ(face_after, "a");
    EXPECT_TRUE(tools_after.empty()) << "the pop-up is emptied";
#endif
}
