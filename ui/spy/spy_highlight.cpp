// The outline blink of a component and the focus report.
#include <algorithm>
#include <cstdint>
#include <string>

#include "ui/components/typed_values/internal/typed_value_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ids/loop_attr_ids.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/loop/loop_api.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_highlight.h"
#include "ui/spy/spy_state_file.h"

namespace {

// Blinks an outline on the desktop from a timer and shows a modal report of where the focus is. A
// highlight request turns the current component into a screen rectangle, stores it widened with a
// tick count in one static record, and starts a timer unless one already runs. Each timer call
// then spends one tick on drawing or clearing and answers whether to go on. The focus report
// shares nothing with the blink: it gathers its text first, then builds, runs and destroys a
// dialog around it.
constexpr const char* HIGHLIGHT_DESKTOP = "UI Desktop";
constexpr int32_t HIGHLIGHT_OP_CLEAR_AREA = 2055;
constexpr int32_t HIGHLIGHT_OP_RUBBER_BAND = 2194;
constexpr int32_t HIGHLIGHT_BAND_STYLE = 2;
constexpr int32_t HIGHLIGHT_MIN_SIDE = 4;

enum : int32_t {
    FOCUS_ATTR_LABEL = 2,
    FOCUS_ATTR_ROWS = 11,
    FOCUS_ATTR_COLUMNS = 12,
    FOCUS_ATTR_MAX_LEN = 13,
    FOCUS_ATTR_EDITABLE = 14,
    FOCUS_ATTR_VALUE = 15,
    FOCUS_ATTR_DIALOG_STYLE = 16,
    FOCUS_ATTR_HORZ_OFFSET = 57,
    FOCUS_ATTR_VERT_OFFSET = 58,
    FOCUS_ATTR_SCROLL_BAR_POSITION = 270,
    FOCUS_ATTR_GRID_ROW = 429,
    FOCUS_ATTR_GRID_COL = 430,
    FOCUS_ATTR_GRID_VERT_RESIZE = 437,
    FOCUS_OP_ADD_COMPONENT = 2053,
};
constexpr const char* FOCUS_DEVICE = "UI Spy Focus";
constexpr int32_t FOCUS_MAX_ROWS = 16;
constexpr int32_t FOCUS_APPLICATION_MODAL = 3;

// The blink, one for the process.
struct highlight_blink {
    ui_rect area{};
    // Ticks left. The parity picks the next step, so the full count must stay even for the blink
    // to end on a clear.
    int32_t count = 0;
    // True while a timer is set. A new start then reuses that timer, since a second one would use
    // up the ticks twice as fast.
    bool timer_running = false;
};

highlight_blink& the_blink()
{
    static highlight_blink blink;
    return blink;
}

void highlight_clear()
{
    (void)ui_do_operation(HIGHLIGHT_DESKTOP, HIGHLIGHT_DESKTOP, HIGHLIGHT_OP_CLEAR_AREA);
}

int highlight_on_timer(intptr_t, intptr_t)
{
    int running = 0;
    (void)_ui_spy_highlight_tick(&running);
    // The answer after the last tick is 0, which ends the timer; the next start has to set a new
    // one.
    return running;
}

int32_t widen(int32_t side)
{
    // The amount added is even, so half of it can go on either side without rounding: sides 3 and
    // 1 become 5, sides 2 and 0 become 4. Sides of 4 or more get 0.
    return side < HIGHLIGHT_MIN_SIDE ? 2 * (((3 - side) >> 1) + 1) : 0;
}

int focus_on_close(intptr_t, intptr_t)
{
    (void)ui_exit_device(FOCUS_DEVICE, 0);
    return 0;
}

} // namespace

ui_rect _ui_spy_highlight_area(const ui_rect& rect)
{
    ui_rect area = rect;
    const int32_t wider = widen(rect.width);
    const int32_t taller = widen(rect.height);
    // With x 10 and width 1, wider is 4: x becomes 8 and width 5, so column 10 is still the middle
    // of 8 to 12.
    area.x -= wider / 2;
    area.width += wider;
    area.y -= taller / 2;
    area.height += taller;
    return area;
}

int _ui_spy_highlight_start(const ui_rect& area)
{
    // Tested before the record is touched, so a refused area leaves a running blink as it was.
    if (area.width <= 0 || area.height <= 0)
        return -1;
    highlight_blink& blink = the_blink();
    // A blink that runs goes on with the new outline, widened as a first
    // one would be.
    blink.area = _ui_spy_highlight_area(area);
    blink.count = SPY_HIGHLIGHT_TICKS;
    if (blink.timer_running) {
        // The old outline may be on the screen, and with the count back at 8 the next tick draws
        // instead of clearing, so it is removed here.
        highlight_clear();
        return 0;
    }
    if (ui_set_timer(SPY_HIGHLIGHT_PERIOD_MS, highlight_on_timer, 0, 0) == nullptr) {
        // With no timer nothing would count down, so the count returns to 0 and
        // _ui_spy_highlight_left reports no blink.
        blink.count = 0;
        return -1;
    }
    blink.timer_running = true;
    return 0;
}

int _ui_spy_highlight_tick(int* running)
{
    highlight_blink& blink = the_blink();
    int done = -1;
    if (blink.count > 0) {
        const int32_t before = blink.count--;
        // The value before the decrement decides: 8, 6, 4 and 2 draw, 7, 5, 3 and 1 clear.
        if (before % 2 != 0) {
            highlight_clear();
            done = 0;
        } else {
            // The operation gets the address of a copy, so the stored area stays unchanged for the
            // later draws.
            ui_rect band = blink.area;
            (void)ui_do_operation(HIGHLIGHT_DESKTOP, HIGHLIGHT_DESKTOP, HIGHLIGHT_OP_RUBBER_BAND, &band,
                                  HIGHLIGHT_BAND_STYLE);
            done = 1;
        }
    }
    // Also runs when the count was already 0, so a tick without a blink answers that the timer
    // should stop.
    blink.timer_running = blink.count > 0;
    if (running != nullptr)
        *running = blink.timer_running ? 1 : 0;
    return done;
}

int32_t _ui_spy_highlight_left(ui_rect* area)
{
    if (area != nullptr)
        *area = the_blink().area;
    return the_blink().count;
}

int _ui_spy_highlight_cb(ui_spy_state* state)
{
    std::string device;
    std::string component;
    if (state == nullptr || _ui_spy_component_names(state->current, &device, &component) != 0)
        return -1;
    ui_rect rect{};
    if (ui_do_operation(device.c_str(), component.c_str(), UI_OP_GET_COMP_SCREEN_RECT, &rect) != 0)
        return -1;
    return _ui_spy_highlight_start(rect);
}

std::string _ui_spy_focus_text(int32_t* devices)
{
    std::string text;
    // Counts devices without a focus component too, as each device adds one line; the dialog sizes
    // its text area by this number.
    int32_t count = 0;
    for (db_handle device = _ui_krn_first_device(); device != DB_HANDLE_ERROR; device = _ui_krn_next_device(device)) {
        ++count;
        const db_handle focus = _ui_krn_get_device_focus(device);
        if (focus != DB_HANDLE_ERROR)
            text += std::string("Focus on ") + _ui_msg_component_path(focus) + "\n";
        else
            text += std::string("Focus in ") + _ui_msg_component_path(device) + ", but component is DB_HANDLE_ERROR\n";
    }
    if (devices != nullptr)
        *devices = count;
    return text;
}

int _ui_spy_show_focus_cb()
{
    int32_t devices = 0;
    // Gathered before the dialog is added, so the report does not list its own window or the focus
    // that window takes.
    const std::string text = _ui_spy_focus_text(&devices);
    int result = ui_do_operation(HIGHLIGHT_DESKTOP, HIGHLIGHT_DESKTOP, FOCUS_OP_ADD_COMPONENT, FOCUS_DEVICE, "Dialog",
                                 FOCUS_ATTR_HORZ_OFFSET, 5, FOCUS_ATTR_VERT_OFFSET, 5, FOCUS_ATTR_LABEL, u"UI Spy Focus",
                                 FOCUS_ATTR_DIALOG_STYLE, FOCUS_APPLICATION_MODAL);
    // No dialog was added, so there is nothing to destroy. Past this point each path goes through
    // ui_destroy_device.
    if (result != 0)
        return result;
    const std::u16string value = typed_value::widened(text);
    // The maximum length is the report's own length in UTF-16 units, so it fits whole. The visible
    // rows follow the device count up to a limit: 3 devices give 3 rows, 40 give 16.
    result = ui_do_operation(FOCUS_DEVICE, FOCUS_DEVICE, FOCUS_OP_ADD_COMPONENT, "text", "TextArea", FOCUS_ATTR_GRID_ROW,
                             0, FOCUS_ATTR_GRID_COL, 0, FOCUS_ATTR_MAX_LEN, static_cast<int32_t>(value.size()),
                             FOCUS_ATTR_VALUE, value.c_str(), FOCUS_ATTR_COLUMNS, 32, FOCUS_ATTR_ROWS,
                             std::min(devices, FOCUS_MAX_ROWS), FOCUS_ATTR_EDITABLE, 0, FOCUS_ATTR_SCROLL_BAR_POSITION, 6);
    if (result == 0)
        result = ui_do_operation(FOCUS_DEVICE, FOCUS_DEVICE, FOCUS_OP_ADD_COMPONENT, "ok", "PushButton",
                                 FOCUS_ATTR_GRID_ROW, 1, FOCUS_ATTR_GRID_COL, 0, FOCUS_ATTR_LABEL, u"OK",
                                 FOCUS_ATTR_GRID_VERT_RESIZE, 0);
    // The dialog runs only when both children were added; after a failure it is destroyed without
    // being activated, and the failure is returned.
    if (result == 0) {
        (void)ui_set_action(FOCUS_DEVICE, FOCUS_DEVICE, UI_ACTION_CLOSE, focus_on_close, 0, 0);
        (void)ui_set_action(FOCUS_DEVICE, "ok", UI_ACTION_ACTIVATE, focus_on_close, 0, 0);
        (void)ui_activate_device(FOCUS_DEVICE);
    }
    (void)ui_destroy_device(FOCUS_DEVICE);
    return result;
}
