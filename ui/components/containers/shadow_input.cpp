// This module implements what a Shadow makes of its input: the actions
// it fires with the target under the pointer, double clicks of the left
// button, the resize mark under the pointer, the rubber, move and sizing
// bands kept in _Rectangle (this platform draws none of them), Enter,
// Exit and Move as the pointer goes from target to target, the target
// kept in a form a trail file carries, and the popup help it borrows from
// its associate. One Shadow bands at a time; the double-click state is
// the process's too.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ui/components/containers/internal/shadow_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/platform/plat_cursors.h"
#include "ui/platform/plat_timer.h"

using namespace shadow;

namespace {

// The test in resize_mark_at includes both ends, so a mark covers five pixels each way, offsets 0
// to 4.
constexpr int32_t MARK_SIDE = 4;

// The one band of the process. start_move records the Shadow here, and after_band or forget_band
// puts both fields back to DB_HANDLE_ERROR.
struct band_state {
    db_handle shadow = DB_HANDLE_ERROR; // the banding Shadow
    // The target seen by the latest pointer_moved; a difference from the current one is what
    // produces Exit and Enter. It is kept per process, not per Shadow.
    db_handle last_target = DB_HANDLE_ERROR;
};

// A first left release waiting for its second. A timer that is not null means the wait is on;
// shadow and action say which release a second one must match.
struct click_state {
    ui_timer* timer = nullptr;
    db_handle shadow = DB_HANDLE_ERROR;
    int32_t action = 0;
};

band_state& band()
{
    static band_state s_band;
    return s_band;
}

click_state& clicks()
{
    static click_state s_clicks;
    return s_clicks;
}

db_handle target_of(db_handle shadow)
{
    return static_cast<db_handle>(int_or(shadow, ATTR_TARGET, NO_HANDLE));
}

// The flag decides three things: the value fire passes on, which kernel call key_action uses, and
// whether after_band leaves the focus alone.
bool allows_always(db_handle shadow)
{
    return flag(shadow, ATTR_ALWAYS_ALLOW_EVENTS);
}

ui_point screen_origin_of(db_handle component)
{
    ui_point at = {0, 0};
    (void)_ui_component_screen_position(component, &at.x, &at.y);
    return at;
}

int fire(db_handle shadow, int32_t action)
{
    return _ui_krn_fire_action_flag(shadow, action, allows_always(shadow) ? 1 : 0);
}

// The two values are those given to _ui_timer_start in double_click: the Shadow and ACTION_TIMER.
// It goes back through input_action, which clears the click state, and a failure there is reported
// but still gives 0.
int timer_expired(intptr_t value, intptr_t action)
{
    const auto shadow = static_cast<db_handle>(value);
    if (input_action(shadow, static_cast<int32_t>(action), {0, 0}, {0, 0}) == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error occurred terminating double click timer for shadow: %s",
                    "_ui_shadow_timer", path(shadow));
    return 0;
}

// A left release inside the Shadow: the first delivers Activate and waits
// for a second within the double-click time, which delivers DblClk.
int double_click(db_handle shadow, int32_t action, int32_t* actions, int32_t* count)
{
    static const char* const caller = "_ui_shadow_double_click";
    click_state& state = clicks();
    // Any pending wait ends here, whichever Shadow it belongs to. Only a match of Shadow and
    // action makes a double click; otherwise this release counts as a new first one.
    if (state.timer != nullptr) {
        (void)_ui_timer_kill(state.timer);
        // Cleared at once, because the return for a bad double-click time below would otherwise
        // leave a killed timer in the state.
        state.timer = nullptr;
        if (state.shadow == shadow && state.action == action) {
            // The whole state is reset, so a third quick release starts again as a first click
            // instead of giving another DblClk.
            state = click_state{};
            actions[(*count)++] = UI_ACTION_L_BUTTON_DBL_CLK;
            return 0;
        }
    }
    const int32_t wait = _ui_get_double_click_time();
    if (wait <= 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get double click time", caller);
        return -1;
    }
    // The wait does not hold Activate back: it is added below at once, so a double click gives
    // Disarm, Activate, then Disarm, DblClk.
    state.timer = _ui_timer_start(wait, timer_expired, static_cast<intptr_t>(shadow), ACTION_TIMER);
    if (state.timer == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to set double click timer for shadow: %s", caller, path(shadow));
        return -1;
    }
    state.shadow = shadow;
    state.action = action;
    actions[(*count)++] = UI_ACTION_L_BUTTON_ACTIVATE;
    return 0;
}

int key_action(db_handle shadow)
{
    // A Key action that is not set gives -1, unlike the pointer actions in input_action, which are
    // skipped without an error.
    if (_ui_krn_action_is_set(shadow, UI_ACTION_KEY) != 1)
        return -1;
    return allows_always(shadow) ? _ui_krn_process_action(shadow, UI_ACTION_KEY) : _ui_krn_fire_action(shadow, UI_ACTION_KEY);
}

void move_by(band_rect& rect, ui_point delta)
{
    // A coordinate still at NO_POSITION is unset and must stay so; adding the delta would turn it
    // into a position that looks real.
    if (rect.x != NO_POSITION)
        rect.x += delta.x;
    if (rect.y != NO_POSITION)
        rect.y += delta.y;
}

// Turns the pointer into a signed size for the edges named by the resize mark. A corner mark has
// two bits and so sets both width and height; the rectangle's x and y stay as they are.
void size_band(db_handle shadow, ui_point point)
{
    band_rect rect = band_of(shadow);
    const int32_t mark = int_or(shadow, ATTR_RESIZE_MARK, 0);
    const int32_t width = int_or(shadow, ATTR_WIDTH, 0);
    const int32_t height = int_or(shadow, ATTR_HEIGHT, 0);
    if ((mark & MARK_TOP) != 0) {
        // Dragging the top edge gives a negative height: with height 100 and the pointer at y 30
        // it is -70. At y 99 or below the edge the result would be -1 or more, so it is held at -2
        // and keeps its sign.
        rect.height = point.y - height;
        if (rect.height >= -1)
            rect.height = -2;
    }
    // The bottom edge gives a positive height measured from the Shadow's top, never under 2, so it
    // cannot be mistaken for a drag of the top edge.
    if ((mark & MARK_BOTTOM) != 0)
        rect.height = std::max(point.y, 2);
    if ((mark & MARK_LEFT) != 0) {
        rect.width = point.x - width;
        if (rect.width >= -1)
            rect.width = -2;
    }
    if ((mark & MARK_RIGHT) != 0)
        rect.width = std::max(point.x, 2);
    set_band(shadow, rect);
}

// The banding Shadow ends its band: the checks of an end, the band taken
// down, _Banding cleared and the menu grab put back.
int stop_band(const char* caller, db_handle shadow)
{
    if (int_or(shadow, ATTR_BANDING, BAND_NONE) == BAND_NONE) {
        uimsg_error(UIMSG_APPLICATION, "Attempt to end rubber banding for shadow: %s, but there is no banding",
                    path(shadow));
        return -1;
    }
    // With no Shadow recorded in the band state the end is allowed, since _Banding alone has shown
    // that there is a band. Only a different recorded Shadow is refused.
    if (band().shadow != DB_HANDLE_ERROR && band().shadow != shadow) {
        // path reuses one buffer, so the first result is copied before the second call; otherwise
        // the message would name the same Shadow twice.
        const std::string asking = path(shadow);
        uimsg_error(UIMSG_APPLICATION, "Attempt to end rubber banding for shadow: %s, when actually banding for: %s",
                    asking.c_str(), path(band().shadow));
        return -1;
    }
    (void)shadow_platform_notify(shadow, ATTR_SHADOW_RECT);
    if (set_banding(shadow, BAND_NONE) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to end move for shadow: %s", caller, path(shadow));
        return -1;
    }
    // Undoes the conversion in start_move, which keeps the integer grab in a pointer attribute. A
    // null pointer gives 0. The failed checks above return before this, so they leave the grab
    // alone.
    _ui_set_menu_grab(static_cast<int32_t>(reinterpret_cast<intptr_t>(ptr_or_null(shadow, ATTR_SAVED_MENU_GRAB))));
    return 0;
}

// After a band: the banding state forgotten and, unless events are
// always allowed, the focus back to the dialog's first component.
int after_band(db_handle shadow)
{
    if (band().shadow == shadow)
        band() = band_state{};
    if (!allows_always(shadow))
        (void)_ui_focus_first_component(_ui_krn_get_device(shadow));
    return 0;
}

} // namespace

namespace shadow {

// Gives the bits of the mark under the point, or 0 between marks. For a size of 100 by 50 the
// middle marks start at x 48 and y 23, and the far ones at x 96 and y 46; so (50, 0) gives the top
// and (98, 48) the bottom right corner.
int32_t resize_mark_at(ui_point point, ui_size size)
{
    const auto w = static_cast<int16_t>(size.width);
    const auto h = static_cast<int16_t>(size.height);
    const int32_t middle_x = (w + 1) / 2 - 2;
    const int32_t middle_y = (h + 1) / 2 - 2;
    const struct {
        int32_t x;
        int32_t y;
        int32_t mark;
    } marks[] = {
        {0, 0, MARK_TOP | MARK_LEFT},          {middle_x, 0, MARK_TOP},          {w - 4, 0, MARK_TOP | MARK_RIGHT},
        {0, middle_y, MARK_LEFT},              {w - 4, middle_y, MARK_RIGHT},    {0, h - 4, MARK_BOTTOM | MARK_LEFT},
        {middle_x, h - 4, MARK_BOTTOM},        {w - 4, h - 4, MARK_BOTTOM | MARK_RIGHT},
    };
    // The first match wins, which matters when a small Shadow makes marks overlap: at 4 by 4 all
    // of them start at (0, 0) and the top left corner is given.
    for (const auto& m : marks) {
        if (point.x >= m.x && point.x <= m.x + MARK_SIDE && point.y >= m.y && point.y <= m.y + MARK_SIDE)
            return m.mark;
    }
    return 0;
}

// Takes the timer and Key first, each with a return of its own. For the rest it records the
// target, works out mark and click, ends a band whose grab is gone, and only then fires.
int input_action(db_handle shadow, int32_t action, ui_point point, ui_size size)
{
    static const char* const caller = "_ui_shadow_input_CB";
    if (action == ACTION_TIMER) {
        // Read before the reset, which would lose it. The expiry fires no action: it only forgets
        // the first click, so the next release counts as a first one again.
        const bool set = clicks().timer != nullptr;
        clicks() = click_state{};
        if (!set) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - timer expired even though it wasn't set, for shadow: %s", caller,
                        path(shadow));
            return -1;
        }
        return 0;
    }
    if (action == UI_ACTION_KEY)
        return key_action(shadow);
    set_target_info(shadow);
    // One slot for the action itself and one for the Activate or DblClk that double_click may
    // append; it adds at most one.
    int32_t actions[2] = {action, 0};
    int32_t count = 1;
    // A release outside the Shadow skips the click check, so Disarm is delivered without Activate,
    // and a pending first click keeps its timer.
    if (point.x >= 0 && point.x <= size.width && point.y >= 0 && point.y <= size.height) {
        (void)_ui_attr_modify_int(shadow, ATTR_RESIZE_MARK, resize_mark_at(point, size));
        if (action == UI_ACTION_L_BUTTON_DISARM && double_click(shadow, action, actions, &count) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to check for double click on shadow: %s", caller,
                        path(shadow));
            return -1;
        }
    }
    if (action == UI_ACTION_GRAB_REMOVED) {
        // A lost grab ends a rubber or move band before GrabRemoved is fired, so its operations
        // find the band already ended. A sizing band is left as it is.
        const int32_t banding = int_or(shadow, ATTR_BANDING, BAND_NONE);
        if (banding == BAND_RUBBER || banding == BAND_MOVE)
            (void)end_band(shadow, nullptr);
    }
    int result = 0;
    // The original action goes first, then the click made from it. A failure is remembered in the
    // result but does not stop the next action.
    for (int32_t i = 0; i < count; ++i) {
        if (_ui_krn_action_is_set(shadow, actions[i]) == 1 && fire(shadow, actions[i]) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to add action for shadow: %s", caller, path(shadow));
            result = -1;
        }
    }
    return result;
}

// Updates mark and band, stores the new position, then fires Exit, Enter and Move in that order.
// It reads the target attributes without refreshing them, so update_target must have run for a
// change of target to be noticed.
int pointer_moved(db_handle shadow, ui_point point, ui_size size)
{
    // Must be read before ATTR_X and ATTR_Y are overwritten below, as the move band needs the
    // difference. From (10, 10) to (13, 8) a band at (50, 50) goes to (53, 48).
    const ui_point previous = {int_or(shadow, ATTR_X, 0), int_or(shadow, ATTR_Y, 0)};
    const int32_t banding = int_or(shadow, ATTR_BANDING, BAND_NONE);
    // While sizing, the mark stays fixed here because size_band takes the dragged edges from it;
    // following the pointer would change edges in the middle of a drag.
    if (banding != BAND_SIZING)
        (void)_ui_attr_modify_int(shadow, ATTR_RESIZE_MARK, resize_mark_at(point, size));
    if (banding == BAND_RUBBER && is_realized(shadow)) {
        band_rect rect = band_of(shadow);
        // The band's x and y are the fixed corner, so the size may be negative: from (40, 30) to a
        // pointer at (25, 50) it is -15 by 20.
        rect.width = point.x - rect.x;
        rect.height = point.y - rect.y;
        set_band(shadow, rect);
    } else if (banding == BAND_MOVE && flag(shadow, ATTR_TRACKING) && is_realized(shadow)) {
        // Without tracking the band stays put, yet the pointer position is still stored below, so
        // the band does not jump when tracking comes back.
        band_rect rect = band_of(shadow);
        move_by(rect, {point.x - previous.x, point.y - previous.y});
        set_band(shadow, rect);
    } else if (banding == BAND_SIZING) {
        size_band(shadow, point);
    }
    (void)_ui_attr_modify_int(shadow, ATTR_X, point.x);
    (void)_ui_attr_modify_int(shadow, ATTR_Y, point.y);
    const db_handle target = target_of(shadow);
    band_state& state = band();
    if (target != state.last_target) {
        const db_handle last = state.last_target;
        if (valid(last) && _ui_krn_action_is_set(shadow, UI_ACTION_EXIT) == 1) {
            // Exit sees the old target and a position relative to it.
            const ui_point x_y = {int_or(shadow, ATTR_TARGET_X, 0), int_or(shadow, ATTR_TARGET_Y, 0)};
            // Without a target update_target stores plain screen coordinates, which fits an origin
            // of (0, 0). For example, x 5 in a target at screen x 200 becomes 55 for an old target
            // at 150.
            const ui_point now_origin = valid(target) ? screen_origin_of(target) : ui_point{0, 0};
            const ui_point last_origin = screen_origin_of(last);
            (void)_ui_attr_modify_int(shadow, ATTR_TARGET, static_cast<int32_t>(last));
            (void)_ui_attr_modify_int(shadow, ATTR_TARGET_X, x_y.x + now_origin.x - last_origin.x);
            (void)_ui_attr_modify_int(shadow, ATTR_TARGET_Y, x_y.y + now_origin.y - last_origin.y);
            (void)_ui_krn_process_action(shadow, UI_ACTION_EXIT);
            (void)_ui_attr_modify_int(shadow, ATTR_TARGET, static_cast<int32_t>(target));
            (void)_ui_attr_modify_int(shadow, ATTR_TARGET_X, x_y.x);
            (void)_ui_attr_modify_int(shadow, ATTR_TARGET_Y, x_y.y);
        }
        // Recorded even when neither action is set, so one change is handled once. Moving to a
        // place without a target gives Exit but no Enter.
        state.last_target = target;
        if (valid(target) && _ui_krn_action_is_set(shadow, UI_ACTION_ENTER) == 1)
            (void)_ui_krn_process_action(shadow, UI_ACTION_ENTER);
    }
    if (_ui_krn_action_is_set(shadow, UI_ACTION_MOVE) == 1)
        (void)_ui_krn_process_action(shadow, UI_ACTION_MOVE);
    return 0;
}

int start_move(db_handle shadow)
{
    static const char* const caller = "_ui_shadow_start_move";
    // A band is refused even to the Shadow that already has it, but a recorded Shadow that is no
    // longer valid does not block a new one.
    if (band().shadow != DB_HANDLE_ERROR && valid(band().shadow)) {
        // The path is formatted into one buffer: the first is kept apart.
        const std::string asking = path(shadow);
        uimsg_error(UIMSG_APPLICATION, "Attempt to start move for shadow: %s, when already banding for: %s",
                    asking.c_str(), path(band().shadow));
        return -1;
    }
    (void)_ui_attr_modify_ptr(shadow, ATTR_SAVED_MENU_GRAB,
                              reinterpret_cast<void*>(static_cast<intptr_t>(_ui_get_menu_grab())));
    if (set_banding(shadow, BAND_MOVE) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to start move for shadow: %s", caller, path(shadow));
        return -1;
    }
    if (is_realized(shadow))
        (void)shadow_platform_notify(shadow, ATTR_SHADOW_RECT);
    // Recorded last, so a failed set_banding leaves the band free for others. The last target is
    // forgotten too, so the next motion compares its target with DB_HANDLE_ERROR.
    band() = {shadow, DB_HANDLE_ERROR};
    return 0;
}

// All four outputs are written without a check, so none may be null. They are cleared first, and a
// failed end leaves them null and zero. Without a valid target only the position is filled in.
int end_move(db_handle shadow, const char** device, const char** name, band_rect* rectangle, ui_point* position)
{
    *device = nullptr;
    *name = nullptr;
    *rectangle = {0, 0, 0, 0};
    *position = {0, 0};
    if (stop_band("_ui_shadow_end_move", shadow) == -1)
        return -1;
    const db_handle target = target_of(shadow);
    if (valid(target)) {
        const db_handle target_device = _ui_krn_get_device(target);
        *name = db_key_name(target);
        *device = valid(target_device) ? db_key_name(target_device) : nullptr;
        *rectangle = band_of(shadow);
    }
    *position = {int_or(shadow, ATTR_TARGET_X, 0), int_or(shadow, ATTR_TARGET_Y, 0)};
    return after_band(shadow);
}

int end_band(db_handle shadow, band_rect* rectangle)
{
    if (stop_band("_ui_shadow_end_band", shadow) == -1)
        return -1;
    // Input handling passes null when it ends a band only because the grab was removed.
    if (rectangle != nullptr)
        *rectangle = band_of(shadow);
    return after_band(shadow);
}

// The target is the owner of the component under the pointer, not that component itself. Its
// position is relative to the target: a pointer at (320, 240) over a target at (300, 200) gives
// (20, 40).
void update_target(db_handle shadow)
{
    db_handle target = _ui_component_under_pointer(0);
    if (valid(target))
        target = _ui_krn_get_owner(target);
    ui_point pointer = {0, 0};
    (void)_ui_cursor_get_pos(&pointer);
    const ui_point origin = valid(target) ? screen_origin_of(target) : ui_point{0, 0};
    (void)_ui_attr_modify_int(shadow, ATTR_TARGET, valid(target) ? static_cast<int32_t>(target) : NO_HANDLE);
    (void)_ui_attr_modify_int(shadow, ATTR_TARGET_X, pointer.x - origin.x);
    (void)_ui_attr_modify_int(shadow, ATTR_TARGET_Y, pointer.y - origin.y);
}

// Writes five strings: device name, target name, x and y in thousandths of the target's size, and
// the key. Names and proportions stand in for the handle and pixels, so target_from_info can find
// the target again even at another size.
void set_target_info(db_handle shadow)
{
    const db_handle target = target_of(shadow);
    char x[16] = "0";
    char y[16] = "0";
    char key[16] = "";
    const char* device_name = "";
    const char* target_name = "";
    if (valid(target)) {
        const db_handle device = _ui_krn_get_device(target);
        device_name = valid(device) ? db_key_name(device) : "";
        target_name = db_key_name(target);
        const int32_t width = int_or(target, ATTR_WIDTH, 0);
        const int32_t height = int_or(target, ATTR_HEIGHT, 0);
        // x 50 in a target 200 wide gives 250. A width of 0 or less keeps the "0" set above and
        // avoids the division.
        if (width > 0)
            (void)std::snprintf(x, sizeof x, "%d", int_or(shadow, ATTR_TARGET_X, 0) * 1000 / width);
        if (height > 0)
            (void)std::snprintf(y, sizeof y, "%d", int_or(shadow, ATTR_TARGET_Y, 0) * 1000 / height);
    }
    // Without a target the fifth entry keeps the key of the last target.
    const char* const* old = nullptr;
    const int32_t old_count = holds(shadow, ATTR_TARGET_INFO) ? _ui_attr_retrieve(shadow, ATTR_TARGET_INFO, &old) : 0;
    // An old list with fewer than five entries has no key to keep, so the current key is used even
    // without a target.
    if (valid(target) || old_count < 5 || old == nullptr)
        (void)std::snprintf(key, sizeof key, "%d", int_or(shadow, ATTR_KEY_PRESSED, 0));
    else
        (void)std::snprintf(key, sizeof key, "%s", old[4] != nullptr ? old[4] : "0");
    const char* info[] = {device_name, target_name, x, y, key};
    (void)_ui_attr_modify(shadow, ATTR_TARGET_INFO, info, 5);
}

// The reverse of set_target_info. A list of fewer than four entries changes nothing; a target that
// cannot be found gives NO_HANDLE at (0, 0), though the key is still restored.
void target_from_info(db_handle shadow)
{
    const char* const* info = nullptr;
    const int32_t count = holds(shadow, ATTR_TARGET_INFO) ? _ui_attr_retrieve(shadow, ATTR_TARGET_INFO, &info) : 0;
    if (count < 4 || info == nullptr)
        return;
    const db_handle target = _ui_krn_mgr_find_component(info[0], info[1]);
    int32_t x = 0;
    int32_t y = 0;
    if (valid(target)) {
        const int32_t width = int_or(target, ATTR_WIDTH, 0);
        const int32_t height = int_or(target, ATTR_HEIGHT, 0);
        // 250 in a target now 400 wide gives 100. Both conversions cut off fractions, so a pixel
        // can be lost: 1 of 3 is stored as 333 and comes back as 0.
        x = width > 0 ? std::atoi(info[2]) * width / 1000 : 0;
        y = height > 0 ? std::atoi(info[3]) * height / 1000 : 0;
    }
    const int32_t key = count >= 5 && info[4] != nullptr ? std::atoi(info[4]) : 0;
    (void)_ui_attr_modify_int(shadow, ATTR_TARGET, valid(target) ? static_cast<int32_t>(target) : NO_HANDLE);
    (void)_ui_attr_modify_int(shadow, ATTR_TARGET_X, x);
    (void)_ui_attr_modify_int(shadow, ATTR_TARGET_Y, y);
    (void)_ui_attr_modify_int(shadow, ATTR_KEY_PRESSED, key);
}

void help_for_associate(db_handle shadow, ui_point point, int32_t kind)
{
    const db_handle associate = associate_of(shadow);
    // The empty text stands when there is no associate, the operation fails or it gives no text,
    // so an earlier help text is replaced rather than left behind.
    const char16_t* text = u"";
    char16_t* asked = nullptr;
    if (valid(associate)) {
        // The slots carry the addresses of the point and of the result pointer as integers; the
        // operation hands its text back by writing to asked.
        ui_attr_slot slots[] = {static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&point)),
                                static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&asked)), 0};
        if (_ui_krn_class_do_operation(associate, OP_GET_HELP_TEXT, slots) == 0 && asked != nullptr)
            text = asked;
    }
    const char16_t* current = wide_text_or_null(shadow, ATTR_HELP_TEXT);
    // The associate's text can change from one place to another. Motion onto a different text is
    // sent as Leave and then Enter, with Leave going out while the old text is still set. The null
    // check must come first, as a string view cannot be made from null.
    if (kind == HELP_MOTION && (current == nullptr || std::u16string_view(current) != text)) {
        (void)_ui_help_notify(shadow, HELP_LEAVE);
        kind = HELP_ENTER;
    }
    (void)_ui_attr_modify(shadow, ATTR_HELP_TEXT, text, 1);
    if (valid(associate)) {
        // Only attributes the associate holds are copied; for the others the Shadow keeps the
        // value it had.
        for (int32_t attribute : {ATTR_HELP_Y, ATTR_HELP_X, ATTR_HELP_COLUMNS, ATTR_HELP_ALIGNMENT}) {
            if (holds(associate, attribute))
                (void)_ui_attr_modify_int(shadow, attribute, int_or(associate, attribute, 0));
        }
    }
    (void)_ui_help_notify(shadow, kind);
}

db_handle banding_shadow()
{
    return band().shadow;
}

// Only the process state is cleared, and only if it is this Shadow's; _Banding and the menu grab
// are not touched, unlike in end_band.
void forget_band(db_handle shadow)
{
    if (band().shadow == shadow)
        band() = band_state{};
}

void forget_shadow(db_handle shadow)
{
    forget_band(shadow);
    if (clicks().shadow == shadow) {
        // The timer carries the Shadow's handle, so it is killed before the state is dropped;
        // otherwise it could expire later for a forgotten Shadow, with no timer recorded. Another
        // Shadow's pending click is left alone.
        if (clicks().timer != nullptr)
            (void)_ui_timer_kill(clicks().timer);
        clicks() = click_state{};
    }
}

} // namespace shadow
