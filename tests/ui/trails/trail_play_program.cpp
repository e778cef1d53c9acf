// A small application for the trail's end-to-end test: a dialog with
// PushButtons, a TextArea and a Tab of two pages (in the toolkit's own
// look, no style of the application's), whose callbacks print what they
// saw, one line each starting "seen: ", on standard output. With "--drive"
// it works itself through XTest, as a user would: a click, two keys in the
// TextArea, a change of Tab page, a click on the new page and a click on
// "done", which ends the dialog and the program. The toolkit's own
// switches ("-uitrail", "-uitrailout") are left to the toolkit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/plat_resource.h"
#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/containers/internal/tab_internal.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/loop/loop_api.h"
#include "ui/toolkit/ui_toolkit.h"

namespace {

constexpr const char* kDevice = "play";
constexpr int32_t kAttrDialogStyle = 16;
constexpr int32_t kAttrSelectedNames = 72;
constexpr int32_t kOpGetCompScreenRect = 2348;
constexpr int32_t kGlobalNativeInstance = 4041;
constexpr int32_t kStuck = 0x7777;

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

// Each line marked as the application's own, apart from what the toolkit
// prints while it plays a trail.
void say(const std::string& line)
{
    std::fputs(("seen: " + line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string narrow(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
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

Display* s_x = nullptr;
int s_step = 0;

ui_rect screen_rect(const char* name)
{
    ui_rect rect{-1, -1, 0, 0};
    (void)ui_do_operation(kDevice, name, kOpGetCompScreenRect, &rect);
    return rect;
}

void click(int32_t x, int32_t y)
{
    XTestFakeMotionEvent(s_x, -1, x, y, 0);
    XTestFakeButtonEvent(s_x, 1, True, 0);
    XTestFakeButtonEvent(s_x, 1, False, 0);
    XSync(s_x, False);
}

void click_centre(const char* name)
{
    const ui_rect r = screen_rect(name);
    click(r.x + r.width / 2, r.y + r.height / 2);
}

void key(KeySym symbol)
{
    XTestFakeKeyEvent(s_x, XKeysymToKeycode(s_x, symbol), True, 0);
    XTestFakeKeyEvent(s_x, XKeysymToKeycode(s_x, symbol), False, 0);
    XSync(s_x, False);
}

int give_up(intptr_t, intptr_t)
{
    say("stuck");
    (void)ui_exit_device(kDevice, kStuck);
    return 0;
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
        key(XK_h);
        break;
    case 3:
        key(XK_i);
        break;
    case 4: {
        // The second page's button on the Tab's strip.
        const ui_rect tab = screen_rect("t");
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
    bool driving = false;
    int32_t count = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--drive") == 0)
            driving = true;
        else
            argv[count++] = argv[i];
    }
    argv[count] = nullptr;
    (void)ui_global_modify(kGlobalNativeInstance, static_cast<void*>(plat_get_module_handle_w(nullptr)));
    if (ui_initialize(&count, argv, "TrailPlay", "TrailPlay") != 0) {
        std::fprintf(stderr, "the toolkit did not start: %s\n", ui_get_last_error());
        return 2;
    }
    if (ui_create_device_from_string(kDevice, kDevice, kDialog) != 0 ||
        ui_modify(kDevice, kDevice, kAttrDialogStyle, UI_APPLICATION_MODAL) != 0 ||
        ui_add_action(kDevice, "a", UI_ACTION_ACTIVATE, activated, reinterpret_cast<intptr_t>("a"), 0) != 0 ||
        ui_add_action(kDevice, "c", UI_ACTION_ACTIVATE, activated, reinterpret_cast<intptr_t>("c"), 0) != 0 ||
        ui_add_action(kDevice, "done", UI_ACTION_ACTIVATE, activated, reinterpret_cast<intptr_t>("done"), 0) != 0 ||
        ui_add_action(kDevice, "ta", UI_ACTION_INPUT, typed, 0, 0) != 0 ||
        ui_add_action(kDevice, "t", UI_ACTION_SELECT, selected, 0, 0) != 0) {
        std::fprintf(stderr, "the dialog was not made: %s\n", ui_get_last_error());
        return 3;
    }
    if (driving) {
        s_x = XOpenDisplay(nullptr);
        if (s_x == nullptr) {
            std::fprintf(stderr, "no X display to drive\n");
            return 4;
        }
        (void)ui_set_timer(500, drive, 0, 0);
    }
    (void)ui_set_timer(30000, give_up, 0, 0);
    const int answer = ui_activate_device(kDevice);
    say("Answer " + std::to_string(answer));
    if (s_x != nullptr)
        XCloseDisplay(s_x);
    return answer == 1 ? 0 : 5;
}
