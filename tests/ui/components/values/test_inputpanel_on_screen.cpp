// InputPanels on the X server, in a dialog the started toolkit realises
// and shows: keys typed through XTest reach the panel's text, and Update
// waits for the focus to leave the panel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/values/internal/inputpanel_internal.h"
#include "ui/database/ui_attr.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST
#include <X11/keysym.h>

namespace {

// A dialog with two panels runs in the toolkit's own loop while timed steps click and type into
// it. The steps copy the Update counts and the typed value into locals, the last step ends the
// dialog, and the checks run once run_dialog has returned.
constexpr const char* kIpsDialog = "IpsDlg";

// The second panel, q, gives the focus somewhere to go; p has InputType 2 so that its Integer can
// be read.
const char* const kIpsText =
    "(Dialog IpsDlg (Components (SubLayout l)) (Resources (.Label \"InputPanel\")\n"
    "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
    "(Layout l (Components (InputPanel p) (InputPanel q)) (Resources (p.InputType 2)"
    " (.Layout (Grid (Rows 1 1) (Cols 1) p q))))\n";

} // namespace

struct InputPanelOnScreen : onscreen::OnScreenTest {};

TEST_F(InputPanelOnScreen, UpdateWaitsForTheFocusToLeaveThePanel)
{
    std::string printed;
    // A step that never ran leaves its -1, which none of the checks accepts.
    int32_t while_inside = -1;
    int32_t after_leaving = -1;
    int32_t typed = -1;
    Display* x = reader.display();
    const int answer = onscreen::run_dialog(
        kIpsDialog, kIpsDialog, kIpsText,
        [&] {
            onscreen::count_actions(kIpsDialog, UI_ACTION_UPDATE, {"p"});
            onscreen::run_steps({
                {50, [&] { onscreen::click_centre(x, onscreen::screen_rect("p")); }},
                {100, [&] {
                     onscreen::key(x, XK_4);
                     onscreen::key(x, XK_2);
                 }},
                {200, [&] { while_inside = onscreen::counts()[0]; }},
                {0, [&] { onscreen::click_centre(x, onscreen::screen_rect("q")); }},
                {200, [&] {
                     after_leaving = onscreen::counts()[0];
                     // The value is read before ui_exit_device, while the dialog and its panel
                     // still exist.
                     const db_handle p = _ui_mgr_find_component(kIpsDialog, "p");
                     (void)_ui_krn_class_inquire(p, comp::ATTR_INTEGER, &typed, nullptr);
                     (void)ui_exit_device(kIpsDialog, 1);
                 }},
            });
        },
        &printed);
    // The 1 is the value that the last step gave to ui_exit_device, so the steps ran to their end.
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(while_inside, 0);
    EXPECT_EQ(after_leaving, 1) << printed;
    EXPECT_EQ(typed, 42);
}

#endif
