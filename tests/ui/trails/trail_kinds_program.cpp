// A second application for the trail's end-to-end test, for the kinds
// whose lines carry data of their own: an InputPanel, a RadioGroup, a
// SpinBox and the desktop's move target. Its callbacks print what they
// saw, one line each starting "seen: ", on standard output. With "--drive"
// it works itself through XTest: text typed into the InputPanel and Enter,
// a right press on the RadioGroup's second item, three clicks on the
// SpinBox's up arrow, the pointer over the SpinBox and the desktop's
// accelerator (Ctrl+Shift+F1), then a click on "done", whose callback
// prints the state the dialog ended in and ends the program. The toolkit's
// own switches ("-uitrail", "-uitrailout") are left to the toolkit.
#include <string>

#include "tests/ui/trails/driven_program.h"
#include "ui/components/values/internal/spinbox_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_instances.h"

namespace {

using driven::key;
using driven::narrow;
using driven::press;
using driven::say;
using driven::screen_rect;

constexpr const char* kDevice = "kinds";
constexpr const char* kDesktop = "UI Desktop";
constexpr int32_t kAttrValue = 15;
constexpr int32_t kAttrSelectedNames = 72;
constexpr int32_t kAttrInteger = 115;
constexpr int32_t kAttrLastEnteredItemId = 347;
constexpr int32_t kAttrTextChanged = 364;
constexpr int32_t kOpGetTargetInfo = 2147;

const char* const kDialog =
    "(Dialog kinds (Components (InputPanel ip) (RadioGroup rg) (SpinBox sp) (PushButton done) (Menu ctx))"
    " (Resources (.Label \"Kinds\") (ip.Columns 12) (rg.Names \"one\" \"two\" \"three\")"
    " (rg.Labels \"One\" \"Two\" \"Three\") (rg.Orientation 1) (rg.PopupMenu \"ctx\") (sp.MinInteger 0) (sp.MaxInteger 20)"
    " (sp.Integer 5) (done.Label \"Done\")"
    " (.Layout (Grid (Rows 1 1 1 1) (Cols 1) ip rg sp done))))\n"
    "(MenuPane ctx (Components (PushButton c1)) (Resources (c1.Label \"Context\")))\n";

db_handle component(const char* name)
{
    return _ui_krn_mgr_find_component(kDevice, name);
}

std::string panel_value()
{
    return narrow(static_cast<const char16_t*>(_ui_attr_retrieve_ptr(component("ip"), kAttrValue)));
}

int panel_activated(intptr_t, intptr_t)
{
    say("Activate ip `" + panel_value() + "` changed " +
        std::to_string(_ui_attr_retrieve_int(component("ip"), kAttrTextChanged)));
    return 0;
}

int radio_armed(intptr_t, intptr_t)
{
    say("RButtonArm rg item " + std::to_string(_ui_attr_retrieve_int(component("rg"), kAttrLastEnteredItemId)));
    return 0;
}

int spin_updated(intptr_t, intptr_t)
{
    say("Update sp " + std::to_string(_ui_attr_retrieve_int(component("sp"), kAttrInteger)));
    return 0;
}

int desktop_moved(intptr_t, intptr_t)
{
    const char* device = nullptr;
    const char* name = nullptr;
    int32_t offset[2] = {-1, -1};
    (void)ui_do_operation(kDesktop, kDesktop, kOpGetTargetInfo, &device, &name, offset);
    say(std::string("Move target `") + (device != nullptr ? device : "") + "` `" + (name != nullptr ? name : "") +
        "`");
    return 0;
}

int done(intptr_t, intptr_t)
{
    const char* const* names = nullptr;
    const int count = _ui_attr_retrieve(component("rg"), kAttrSelectedNames, &names);
    say("End ip `" + panel_value() + "` rg " + (count > 0 ? names[0] : "<none>") + " sp " +
        std::to_string(_ui_attr_retrieve_int(component("sp"), kAttrInteger)));
    (void)ui_exit_device(kDevice, 1);
    return 0;
}

// ---- The user, through XTest on a connection of its own ----------------------------------

int s_step = 0;

void click_spin_up()
{
    const ui_rect rect = screen_rect("sp");
    spinbox::layout l{};
    (void)spinbox::spinbox_layout(component("sp"), {0, 0, rect.width, rect.height}, &l);
    press(1, rect.x + l.up.x + l.up.width / 2, rect.y + l.up.y + l.up.height / 2);
}

int drive(intptr_t, intptr_t)
{
    (void)ui_update();
    const int step = s_step++;
    switch (step) {
    case 0: {
        const ui_rect r = screen_rect("ip");
        press(1, r.x + r.width / 2, r.y + r.height / 2);
        break;
    }
    case 1:
        key(XK_a);
        key(XK_b);
        break;
    case 2:
        key(XK_Return);
        break;
    case 3: {
        // The second of three items stacked in a column.
        const ui_rect r = screen_rect("rg");
        press(3, r.x + 12, r.y + r.height / 2);
        break;
    }
    case 4:
        key(XK_Escape); // the group's popup menu down again
        break;
    case 5:
    case 6:
    case 7:
        click_spin_up();
        break;
    case 8: {
        const ui_rect r = screen_rect("sp");
        XTestFakeMotionEvent(driven::x(), -1, r.x + r.width / 4, r.y + r.height / 2, 0);
        for (KeySym held : {XK_Control_L, XK_Shift_L})
            XTestFakeKeyEvent(driven::x(), XKeysymToKeycode(driven::x(), held), True, 0);
        key(XK_F1);
        for (KeySym held : {XK_Shift_L, XK_Control_L})
            XTestFakeKeyEvent(driven::x(), XKeysymToKeycode(driven::x(), held), False, 0);
        XSync(driven::x(), False);
        break;
    }
    default:
        driven::click_centre("done");
        return 0;
    }
    (void)ui_set_timer(300, drive, 0, 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return driven::run(argc, argv, "TrailKinds", kDevice, kDialog, [] {
        return ui_add_action(kDevice, "ip", UI_ACTION_ACTIVATE, panel_activated, 0, 0) == 0 &&
               ui_add_action(kDevice, "rg", UI_ACTION_R_BUTTON_ARM, radio_armed, 0, 0) == 0 &&
               ui_add_action(kDevice, "sp", UI_ACTION_UPDATE, spin_updated, 0, 0) == 0 &&
               ui_add_action(kDesktop, kDesktop, UI_ACTION_MOVE, desktop_moved, 0, 0) == 0 &&
               ui_add_action(kDevice, "done", UI_ACTION_ACTIVATE, done, 0, 0) == 0;
    }, drive);
}
