// A Shadow on the X server over a Label of a dialog the started toolkit
// shows, clicked through XTest: two left releases within the double-click
// time give Disarm, Activate, then Disarm, DblClk; a third after the time
// gives Activate again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/internal/shadow_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_instances.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

// Clicks made through XTest are turned into a list of action names, which the test compares with
// the expected order. Once the dialog runs, the test lays a Shadow over the Label, hooks one
// callback to three actions and plays a timed series of clicks. The list is a function-local
// static because the callback is a plain function and can't capture the test's variables. It
// therefore outlives a single run of the test.
std::vector<std::string>& shos_seen()
{
    static std::vector<std::string> seen;
    return seen;
}

// Each hook hands over its own action number as the first argument, so one function serves all
// three. Any other number is recorded as digits and so would show up in the comparison.
int shos_note(intptr_t action, intptr_t)
{
    switch (action) {
    case UI_ACTION_L_BUTTON_DISARM: shos_seen().emplace_back("Disarm"); break;
    case UI_ACTION_L_BUTTON_ACTIVATE: shos_seen().emplace_back("Activate"); break;
    case UI_ACTION_L_BUTTON_DBL_CLK: shos_seen().emplace_back("DblClk"); break;
    default: shos_seen().emplace_back(std::to_string(action)); break;
    }
    return 0;
}

struct ShadowOnScreen : onscreen::OnScreenTest {
    std::string printed;

    void TearDown() override
    {
        // If a click stopped halfway, button 1 would stay down on the X server for whatever runs
        // next, so it is released here. XSync makes the server process the release before the base
        // fixture tears down.
        if (reader.display() != nullptr) {
            XTestFakeButtonEvent(reader.display(), 1, False, 0);
            XSync(reader.display(), False);
        }
        onscreen::OnScreenTest::TearDown();
    }
};

} // namespace

TEST_F(ShadowOnScreen, TwoReleasesWithinTheDoubleClickTimeGiveDblClkAndALaterOneActivate)
{
    const std::string text = "(Dialog ShosDlg (Components (SubLayout ShosL)) (Resources (.Label \"Shadow\") (.Layout "
                             "(Grid (Rows 1) (Cols 1) ShosL))))\n(Layout ShosL (Components (Label lab)) (Resources "
                             "(lab.Label \"under the shadow\") (.Layout (Grid (Rows 1) (Cols 1) lab))))\n";
    // Names left by an earlier run in the same process would otherwise come first in the
    // comparison.
    shos_seen().clear();
    std::vector<std::string> after_two;
    Display* x = reader.display();
    const int answer = onscreen::run_dialog(
        "ShosDlg", "ShosDlg", text,
        [&] {
            const char* dialog = onscreen::running_dialog().c_str();
            const db_handle layout = _ui_mgr_find_component(dialog, "ShosL");
            const db_handle made = _ui_krn_create_component(layout, "sh", KRN_CLASS_SHADOW, shadow::ATTR_COMPONENT,
                                                            "lab");
            (void)_ui_krn_manage_sub_tree(made);
            // The Shadow takes the four values read from the Label, so a click at the Label's
            // centre lands on the Shadow too.
            const ui_rect placed = {_ui_attr_retrieve_int(_ui_mgr_find_component(dialog, "lab"), 789),
                                    _ui_attr_retrieve_int(_ui_mgr_find_component(dialog, "lab"), 790),
                                    _ui_attr_retrieve_int(_ui_mgr_find_component(dialog, "lab"), 70),
                                    _ui_attr_retrieve_int(_ui_mgr_find_component(dialog, "lab"), 71)};
            (void)_ui_krn_resize(made, &placed);
            for (int32_t action : {UI_ACTION_L_BUTTON_DISARM, UI_ACTION_L_BUTTON_ACTIVATE, UI_ACTION_L_BUTTON_DBL_CLK})
                (void)ui_add_action(dialog, "sh", action, shos_note, action, 0);
            const ui_rect label = onscreen::screen_rect("lab");
            // The snapshot into after_two must come before the third click, or it would hold six
            // names instead of four. The steps copy x and label, while after_two is captured by
            // reference because the test body reads it afterwards.
            onscreen::run_steps({
                {100, [x, label] { onscreen::click_centre(x, label); }},
                {80, [x, label] { onscreen::click_centre(x, label); }},
                {150, [&after_two] { after_two = shos_seen(); }},
                {700, [x, label] { onscreen::click_centre(x, label); }},
                {150, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); }},
            });
        },
        &printed);
    // The 1 is what the last step passes to ui_exit_device, so it shows that the steps ran to
    // their end.
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(after_two, (std::vector<std::string>{"Disarm", "Activate", "Disarm", "DblClk"}));
    EXPECT_EQ(shos_seen(),
              (std::vector<std::string>{"Disarm", "Activate", "Disarm", "DblClk", "Disarm", "Activate"}));
}

#endif
