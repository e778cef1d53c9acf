// A small application for the trail's end-to-end test: a dialog with
// PushButtons, a TextArea and a Tab of two pages (in the toolkit's own
// look, no style of the application's), whose callbacks print what they
// saw, one line each starting "seen: ", on standard output. With "--drive"
// it works itself through XTest, as a user would: a click, two keys in the
// TextArea, a change of Tab page, a click on the new page and a click on
// "done", which ends the dialog and the program. The toolkit's own
// switches ("-uitrail", "-uitrailout") are left to the toolkit.
#include <cstring>
#include <string>

#include "tests/ui/trails/driven_program.h"
#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/containers/internal/tab_internal.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_instances.h"

namespace {

using driven::click_centre;
using driven::narrow;
using driven::say;

constexpr const char* kDevice = "play";
constexpr int32_t kAttrSelectedNames = 72;

const char* const kDialog =
    "(Dialog play (Components (PushButton a) (TextArea ta) (SubLayout l) (PushButton done))"
    " (Resources (.Label \"Play\") (a.Label \"First\") (done.Label \"Done\") (ta.Columns 20) (ta.Rows 2)"
    " (.Layout (Grid (Rows 1 1 1 1) (Cols 1) a ta l done))))\n"
    "(Layout l (Components (Tab t p1 p2)) (Resources (t.Decorated True) (.Layout (Grid (Rows 1) (Cols 1) t))))\n"
    "(Layout p1 (Components (PushButton b)) (Resources (.Label \"One\") (b.Label \"Page one\") (.Layout (Grid (Rows 1) (Cols 1) b))))\n"
    "(Layout p2 (Components (PushButton c)) (Resources (.Label \"Two\") (c.Label \"Page two\") (.Layout (Grid (Rows 1) (Cols 1) c))))\n";

db_handle component(const char* name)
{
    return _ui_krn_mgr_find_component(kDevice, name);
}

int activated(intptr_t name, intptr_t)
{
    const char* button = reinterpret_cast<const char*>(name);
    say(std::string("Activate ") + button);
    if (std::strcmp(button, "done") == 0)
        (void)ui_exit_device(kDevice, 1);
    return 0;
}

int typed(intptr_t, intptr_t)
{
    const db_handle area = component("ta");
    textarea::rebuild_stale_values(area);
    say("Input ta `" + narrow(comp::wide_text_or_null(area, textarea::ATTR_VALUE)) + "`");
    return 0;
}

int selected(intptr_t, intptr_t)
{
    const char* const* names = nullptr;
    const int count = _ui_attr_retrieve(component("t"), kAttrSelectedNames, &names);
    say(std::string("Select t ") + (count > 0 ? names[0] : "<none>"));
    return 0;
}

// ---- The user, through XTest on a connection of its own ----------------------------------

int s_step = 0;

void click(int32_t x, int32_t y)
{
    driven::press(1, x, y);
}

int drive(intptr_t, intptr_t)
{
    (void)ui_update();
    switch (s_step++) {
    case 0:
        click_centre("a");
        break;
    case 1:
        click_centre("ta");
        break;
    case 2:
        driven::key(XK_h);
        break;
    case 3:
        driven::key(XK_i);
        break;
    case 4: {
        // The second page's button on the Tab's strip.
        const ui_rect tab = driven::screen_rect("t");
        const ui_rect page = tab::button_rect(component("t"), 1);
        click(tab.x + page.x + page.width / 2, tab.y + page.y + page.height / 2);
        break;
    }
    case 5:
        click_centre("c");
        break;
    default:
        click_centre("done");
        return 0;
    }
    (void)ui_set_timer(250, drive, 0, 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return driven::run(argc, argv, "TrailPlay", kDevice, kDialog, [] {
        return ui_add_action(kDevice, "a", UI_ACTION_ACTIVATE, activated, reinterpret_cast<intptr_t>("a"), 0) == 0 &&
               ui_add_action(kDevice, "c", UI_ACTION_ACTIVATE, activated, reinterpret_cast<intptr_t>("c"), 0) == 0 &&
               ui_add_action(kDevice, "done", UI_ACTION_ACTIVATE, activated, reinterpret_cast<intptr_t>("done"), 0) ==
                   0 &&
               ui_add_action(kDevice, "ta", UI_ACTION_INPUT, typed, 0, 0) == 0 &&
               ui_add_action(kDevice, "t", UI_ACTION_SELECT, selected, 0, 0) == 0;
    }, drive);
}
