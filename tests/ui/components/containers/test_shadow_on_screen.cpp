// A Shadow on the X server over a Label of a dialog the started toolkit
// shows, clicked through XTest: two left releases within the double-click
// time give Disarm, Activate, then Disarm, DblClk; a third after the time
// gives Activate again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/containers/internal/shadow_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_settings.h"
#include "ui/platform/plat_view.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

// Shared by both tests in this file and kept for the whole run, so each test clears it before its
// dialog starts.
std::vector<std::string>& shos_seen()
{
    static std::vector<std::string> seen;
    return seen;
}

// The first argument is the action itself, as passed when the callback was added. An action
// without a name is logged as its number, so it cannot pass unnoticed in an exact comparison.
int shos_note(intptr_t action, intptr_t)
{
    switch (action) {
    case UI_ACTION_L_BUTTON_DISARM: shos_seen().emplace_back("Disarm"); break;
    case UI_ACTION_L_BUTTON_ACTIVATE: shos_seen().emplace_back("Activate"); break;
    case UI_ACTION_L_BUTTON_DBL_CLK: shos_seen().emplace_back("DblClk"); break;
    case UI_ACTION_L_BUTTON_ARM: shos_seen().emplace_back("Arm"); break;
    case UI_ACTION_MOVE: shos_seen().emplace_back("Move"); break;
    default: shos_seen().emplace_back(std::to_string(action)); break;
    }
    return 0;
}

struct ShadowOnScreen : onscreen::OnScreenTest {
    std::string printed;

    // A test may stop between a press and its release. The button belongs to the X server and not
    // to the test, so it is let go here, or it would still be down for whatever runs next. This
    // comes before the base class tears down, while the display is still at hand.
    void TearDown() override
    {
        if (reader.display() != nullptr) {
            XTestFakeButtonEvent(reader.display(), 1, False, 0);
            XSync(reader.display(), False);
        }
        onscreen::OnScreenTest::TearDown();
    }
};

} // namespace

// The log is compared twice: once after the quick pair and once at the end, so a late action from
// the second click cannot be mistaken for one from the third.
TEST_F(ShadowOnScreen, TwoReleasesWithinTheDoubleClickTimeGiveDblClkAndALaterOneActivate)
{
    const std::string text = "(Dialog ShosDlg (Components (SubLayout ShosL)) (Resources (.Label \"Shadow\") (.Layout "
                             "(Grid (Rows 1) (Cols 1) ShosL))))\n(Layout ShosL (Components (Label lab)) (Resources "
                             "(lab.Label \"under the shadow\") (.Layout (Grid (Rows 1) (Cols 1) lab))))\n";
    shos_seen().clear();
    std::vector<std::string> after_two;
    Display* x = reader.display();
    const int answer = onscreen::run_dialog(
        "ShosDlg", "ShosDlg", text,
        [&] {
            const char* dialog = onscreen::running_dialog().c_str();
            const db_handle layout = _ui_mgr_find_component(dialog, "ShosL");
            // The Shadow is not in the dialog's text: it is created once the dialog is running,
            // bound to the label, and then managed.
            const db_handle made = _ui_krn_create_component(layout, "sh", KRN_CLASS_SHADOW, shadow::ATTR_COMPONENT,
                                                            "lab");
            (void)_ui_krn_manage_sub_tree(made);
            // The label's position and size are copied to the Shadow, so that it covers the label
            // exactly and a click on the label's centre lands on the Shadow.
            const ui_rect placed = {_ui_attr_retrieve_int(_ui_mgr_find_component(dialog, "lab"), 789),
                                    _ui_attr_retrieve_int(_ui_mgr_find_component(dialog, "lab"), 790),
                                    _ui_attr_retrieve_int(_ui_mgr_find_component(dialog, "lab"), 70),
                                    _ui_attr_retrieve_int(_ui_mgr_find_component(dialog, "lab"), 71)};
            (void)_ui_krn_resize(made, &placed);
            for (int32_t action : {UI_ACTION_L_BUTTON_DISARM, UI_ACTION_L_BUTTON_ACTIVATE, UI_ACTION_L_BUTTON_DBL_CLK})
                (void)ui_add_action(dialog, "sh", action, shos_note, action, 0);
            // XTest moves the real pointer, so the clicks need the label's place on the screen and
            // not its place in the layout.
            const ui_rect label = onscreen::screen_rect("lab");
            // The spacing is what is being tested: 80 between the first two clicks keeps them
            // within the double-click time, while the 150 and 700 before the third put it beyond.
            onscreen::run_steps({
                {100, [x, label] { onscreen::click_centre(x, label); }},
                {80, [x, label] { onscreen::click_centre(x, label); }},
                {150, [&after_two] { after_two = shos_seen(); }},
                {700, [x, label] { onscreen::click_centre(x, label); }},
                {150, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); }},
            });
        },
        &printed);
    // The 1 is the value given to ui_exit_device in the last step, so this also shows that the
    // steps ran to their end.
    ASSERT_EQ(answer, 1) << printed;
    // Each release gives Disarm first. On the second one DblClk takes the place of Activate; the
    // two do not come together.
    EXPECT_EQ(after_two, (std::vector<std::string>{"Disarm", "Activate", "Disarm", "DblClk"}));
    EXPECT_EQ(shos_seen(),
              (std::vector<std::string>{"Disarm", "Activate", "Disarm", "DblClk", "Disarm", "Activate"}));
}

// A move band with AlwaysAllowEvents captures the pointer through the
// pop-up filter: motion and presses away from the Shadow reach it.
TEST_F(ShadowOnScreen, AMoveBandThatAlwaysAllowsEventsCapturesThePointerElsewhere)
{
    // Two labels stand one above the other: the Shadow covers lab, and the pointer works over
    // away, which the Shadow does not touch.
    const std::string text = "(Dialog ShocDlg (Components (SubLayout ShocL)) (Resources (.Label \"Capture\") "
                             "(.Layout (Grid (Rows 1) (Cols 1) ShocL))))\n(Layout ShocL (Components (Label lab) (Label "
                             "away)) (Resources (lab.Label \"under the shadow\") (away.Label \"somewhere else\") "
                             "(.Layout (Grid (Rows 1 1) (Cols 1) lab away))))\n";
    shos_seen().clear();
    // The menu grab setting outlives the dialog, so it is saved here and put back after the run.
    const int32_t saved_grab = _ui_get_menu_grab();
    Display* x = reader.display();
    int32_t banding_after = -1;
    // Starts as true, so the check at the end fails unless the first step really looked at the
    // grab.
    bool grabbed = true;
    const int answer = onscreen::run_dialog(
        "ShocDlg", "ShocDlg", text,
        [&] {
            const char* dialog = onscreen::running_dialog().c_str();
            const db_handle layout = _ui_mgr_find_component(dialog, "ShocL");
            const db_handle made = _ui_krn_create_component(layout, "sh", KRN_CLASS_SHADOW, shadow::ATTR_COMPONENT,
                                                            "lab", shadow::ATTR_ALWAYS_ALLOW_EVENTS, 1);
            (void)_ui_krn_manage_sub_tree(made);
            const db_handle lab = _ui_mgr_find_component(dialog, "lab");
            const ui_rect placed = {_ui_attr_retrieve_int(lab, 789), _ui_attr_retrieve_int(lab, 790),
                                    _ui_attr_retrieve_int(lab, 70), _ui_attr_retrieve_int(lab, 71)};
            (void)_ui_krn_resize(made, &placed);
            // Arm stands for the press and Move for the motion; the release is not logged.
            for (int32_t action : {UI_ACTION_L_BUTTON_ARM, UI_ACTION_MOVE})
                (void)ui_add_action(dialog, "sh", action, shos_note, action, 0);
            const ui_rect away = onscreen::screen_rect("away");
            // From elsewhere first, so that the move below is a motion.
            onscreen::move_to(x, away.x + 2, away.y + 2);
            (void)_ui_set_menu_grab(1);
            (void)ui_do_operation(dialog, "sh", shadow::OP_START_MOVE);
            // Motion, press and release are separate steps, which lets the running dialog handle
            // one event before the next is sent. The band must still be active at the press, so it
            // is ended only after the release.
            onscreen::run_steps({
                {100, [x, away, &grabbed] {
                     // The band holds no pointer grab: the filter sees the events.
                     grabbed = _ui_view_get_grab() != nullptr;
                     // The middle of away lies outside the Shadow, so a Move logged from here can
                     // reach it through the capture alone.
                     onscreen::move_to(x, away.x + away.width / 2, away.y + away.height / 2);
                 }},
                {80, [x] {
                     XTestFakeButtonEvent(x, 1, True, 0);
                     XSync(x, False);
                 }},
                {80, [x, &banding_after] {
                     XTestFakeButtonEvent(x, 1, False, 0);
                     XSync(x, False);
                     const char* device = nullptr;
                     const char* name = nullptr;
                     shadow::band_rect rect{};
                     ui_point at{};
                     (void)ui_do_operation(onscreen::running_dialog().c_str(), "sh", shadow::OP_END_MOVE, &device,
                                           &name, &rect, &at);
                     // Read after the move has ended and before the dialog exits, while the Shadow
                     // still exists.
                     banding_after = _ui_attr_retrieve_int(
                         _ui_mgr_find_component(onscreen::running_dialog().c_str(), "sh"), shadow::ATTR_BANDING);
                 }},
                {50, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); }},
            });
        },
        &printed);
    (void)_ui_set_menu_grab(saved_grab);
    // A failed ASSERT leaves the test at once, so it stands after the line that puts the grab
    // setting back.
    ASSERT_EQ(answer, 1) << printed;
    // Looks for at least one Move and one Arm and not for an exact list, since the number of
    // motion events from a real pointer is not fixed.
    EXPECT_NE(std::find(shos_seen().begin(), shos_seen().end(), "Move"), shos_seen().end()) << printed;
    EXPECT_NE(std::find(shos_seen().begin(), shos_seen().end(), "Arm"), shos_seen().end()) << printed;
    EXPECT_FALSE(grabbed);
    EXPECT_EQ(banding_after, shadow::BAND_NONE);
}

#endif
