// This module implements the desktop's class record and instance methods:
// creation, the attributes it handles itself, its dialogs, the pointer and
// its animated moves, the screen rectangles, and the move target recorded
// on its accelerator.
#include "ui/dialogs/dlg_desktop.h"

#include <chrono>
#include <cmath>
#include <iterator>

#include "coretools/paths/qor_search_paths.h"
#include "coretools/services/ct_flags.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/qor_registry.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/internal/dlg_desktop_internal.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/trails/trl_codec.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Registered through a call that takes no length, so the UI_ATTR_LIST_END entry has to stay last.
// The first four entries hold one move target: whether it is pinned, its handle, and the pointer's
// offset from it.
const ui_krn_private_attr kDeskPrivateAttrs[] = {
    {DESK_ATTR_TARGET_DEFINED, "_TargetDefined"},
    {DESK_ATTR_TARGET, "_Target"},
    {DESK_ATTR_TARGET_X, "_TargetX"},
    {DESK_ATTR_TARGET_Y, "_TargetY"},
    {DESK_ATTR_RECTANGLE_CACHE, "_RectangleCache"},
    {UI_ATTR_LIST_END, nullptr},
};

// Ctrl+Shift+F1: key number 15 with the Shift and Ctrl modifier bits.
constexpr int32_t kDesktopAccelerator = 0x30f0000;

// Passed on with its length, so it needs no closing entry. Text defaults are pointers cast to
// integers and handles are widened to 64 bits. Zero for the class parts matters: desktop_destroy
// takes it to mean that no platform record was attached.
const ui_attr_default kDefaults[] = {
    {DLG_ATTR_ATTACH_LEFT, 1},
    {DLG_ATTR_ATTACH_TOP, 1},
    {DLG_ATTR_ATTACH_RIGHT, 1},
    {DLG_ATTR_ATTACH_BOTTOM, 1},
    {DLG_ATTR_LEFT_OFFSET, 0},
    {DLG_ATTR_TOP_OFFSET, 0},
    {DLG_ATTR_RIGHT_OFFSET, 0},
    {DLG_ATTR_BOTTOM_OFFSET, 0},
    {DLG_ATTR_WIDTH, -1},
    {DLG_ATTR_HEIGHT, -1},
    {DLG_ATTR_CLASS_PARTS, 0},
    {DESK_ATTR_LINE_STYLE, 0},
    {DESK_ATTR_LINE_WIDTH, 1},
    {DESK_ATTR_FILL_MODE, 0},
    {DESK_ATTR_ARC_DIRECTION, 0},
    {DESK_ATTR_ARC_FILL_MODE, 0},
    {DESK_ATTR_POLYGON_FILL_MODE, 0},
    {DESK_ATTR_RECTANGLE_CACHE, 0},
    {DLG_ATTR_ACCELERATOR, reinterpret_cast<intptr_t>(u"")},
    {DLG_ATTR_ACCELERATOR_CODE, kDesktopAccelerator},
    {DESK_ATTR_TARGET_DEFINED, 0},
    {DESK_ATTR_TARGET, static_cast<int64_t>(DB_HANDLE_ERROR)},
    {DESK_ATTR_TARGET_X, 0},
    {DESK_ATTR_TARGET_Y, 0},
    {DESK_ATTR_CURSOR_POS, 0},
    {DESK_ATTR_POWER_STATE, UI_POWER_NONE},
    {DESK_ATTR_DELAY, 4000},
    {DLG_ATTR_POPUP_ANCESTOR, static_cast<int64_t>(DB_HANDLE_ERROR)},
    {DESK_ATTR_FOCUS_FOLLOWS_POINTER, 0},
    {DLG_ATTR_VALID_DROP_SITE, 1},
    {DLG_ATTR_VALID_DROP_TYPES, 0},
    {DLG_ATTR_MODAL_OVERRIDE, 0},
    {DLG_ATTR_REDRAW, 1},
    {DLG_ATTR_FOCUS, reinterpret_cast<intptr_t>("")},
    {DLG_ATTR_LABEL, reinterpret_cast<intptr_t>(u"")},
    {DLG_ATTR_BITMAP, reinterpret_cast<intptr_t>("KVX logo image")},
    {DESK_ATTR_KEY_PRESSED, 0},
    {DLG_ATTR_RES_SEARCH_ID, 0},
    {DLG_ATTR_SHORTCUT_TABLE, 0},
    {DLG_ATTR_HASH_TABLE, 0},
    // What the kernel reads of every device.
    {DLG_ATTR_VIRTUAL, 0},
    {DLG_ATTR_PARENT, static_cast<int64_t>(DB_HANDLE_ERROR)},
};

// Focus and KeyPressed are listed here although desktop_inquire computes both when asked and
// desktop_modify never stores either of them.
const int32_t kDeskApplicationAttrs[] = {
    DESK_ATTR_LINE_STYLE,   DESK_ATTR_LINE_WIDTH,         DESK_ATTR_FILL_MODE,        DESK_ATTR_ARC_DIRECTION,
    DESK_ATTR_ARC_FILL_MODE, DESK_ATTR_POLYGON_FILL_MODE, DLG_ATTR_ACCELERATOR,        DLG_ATTR_ACCELERATOR_CODE,
    DESK_ATTR_POWER_STATE,  DESK_ATTR_DELAY,              DLG_ATTR_FOCUS,             DLG_ATTR_VALID_DROP_SITE,
    DLG_ATTR_VALID_DROP_TYPES, DLG_ATTR_MODAL_OVERRIDE,   DLG_ATTR_REDRAW,            DLG_ATTR_LABEL,
    DLG_ATTR_BITMAP,        DESK_ATTR_KEY_PRESSED,
};
// Adding or removing an entry above stops the build until this number is changed with it.
static_assert(std::size(kDeskApplicationAttrs) == 18);

// The drawing entries are offered to desk_draw_operation first; the others reach the switch in
// desktop_do_operation. A new operation needs an entry here as well as a case there, or it falls
// through to the superclass.
const int32_t kDeskOperations[] = {
    DESK_OP_ADD_COMPONENT,     DESK_OP_DELETE_COMPONENT,      DESK_OP_CLEAR_AREA,
    DESK_OP_DRAW_POINT,        DESK_OP_DRAW_POINTS,           DESK_OP_DRAW_LINE,
    DESK_OP_DRAW_LINES,        DESK_OP_DRAW_POLYLINE,         DESK_OP_DRAW_RECT,
    DESK_OP_DRAW_RECTS,        DESK_OP_DRAW_ELLIPSE,          DESK_OP_DRAW_ELLIPSES,
    DESK_OP_FILL_RECT,         DESK_OP_FILL_RECTS,            DESK_OP_FILL_ELLIPSE,
    DESK_OP_FILL_ELLIPSES,     DESK_OP_DRAW_ARC,              DESK_OP_DRAW_ARCS,
    DESK_OP_FILL_ARC,          DESK_OP_FILL_ARCS,             DESK_OP_DRAW_POLYGON,
    DESK_OP_FILL_POLYGON,      DESK_OP_DRAW_RUBBER_BAND,      DESK_OP_DRAW_DRAG_DROP_INDICATOR,
    DESK_OP_GET_CURSOR_POS,    DESK_OP_SET_CURSOR_POS,        DESK_OP_MOVE_CURSOR,
    DESK_OP_GET_CURSOR_PATH,   DESK_OP_GET_SCREEN_RECT,       DESK_OP_GET_COMPONENT_RECT,
    DESK_OP_GET_COMP_SCREEN_RECT, DESK_OP_GET_COMPONENT_SIZE, DESK_OP_GET_COMP_SCREEN_POS,
    DESK_OP_GET_COMPONENT_POS, DESK_OP_GET_SCREEN_RECTS,      DESK_OP_GET_TARGET_INFO,
    DESK_OP_REPLAY_ACTION,     DESK_OP_ACTIVATE_DIALOG,       DESK_OP_REDRAW_COMPONENT,
};

// Move is written and read by this class itself. Power goes on to the superclass's trail methods,
// which is why desktop_class_init ties that action to its attribute.
const int32_t kDeskTrailActions[] = {UI_ACTION_MOVE, UI_ACTION_POWER};

// "-32768" for a coordinate of a pointer position: half the screen's size.
constexpr int32_t kHalfScreen = -32768;
// The platform reports at most this many monitors.
constexpr int32_t kMonitorArrays = 32;

// The superclass's slots the desktop's own pass on to.
KrnOperationFn* s_desk_super_do_operation = nullptr;
// Filled by _ui_desktop_get_methods before it overwrites the same slots. This pointer and the
// three after it may be null, and their callers test for that; the operation slot above is called
// without a test, so the superclass has to supply one.
KrnInstFn* s_desk_super_destroy = nullptr;
KrnClassInitFn* s_super_class_init = nullptr;
KrnActionFn* s_desk_super_write_trail = nullptr;
KrnReadTrailFn* s_desk_super_read_trail = nullptr;

// A missing argument block reads as all zeros, so callers see null pointers and zero numbers. The
// index is not checked: a block that is given must be as long as its operation needs.
ui_attr_slot argument(const int64_t* arguments, int32_t index)
{
    return arguments != nullptr ? arguments[index] : 0;
}

// Keeps the low 32 bits of the slot, which is how coordinates, actions and component handles
// travel in an argument block.
int32_t int_argument(const int64_t* arguments, int32_t index)
{
    return static_cast<int32_t>(argument(arguments, index));
}

// Reads a slot as an address. A missing block yields null, which put then skips, so outputs are
// optional throughout.
template <typename T>
T* out_argument(const int64_t* arguments, int32_t index)
{
    return reinterpret_cast<T*>(static_cast<intptr_t>(argument(arguments, index)));
}

// Lets a caller leave out an output it does not want by passing null for it.
template <typename T>
void put(T* output, T value)
{
    if (output != nullptr)
        *output = value;
}

// Exactly 1 counts as realized; another nonzero answer from the kernel does not.
bool realized(db_handle desktop)
{
    return _ui_krn_is_realized(desktop) == 1;
}

// Both conditions must hold: ordinary trail playback does not count. The answer decides whether
// the no-warp setting is overridden, whether pending work is flushed before a move, and whether a
// recorded Move really moves the pointer.
bool tutorial_playback()
{
    return _ui_krn_trail_is_playing() != 0 && _ui_krn_trail_tutorial_mode() != 0;
}

// ---- Class and creation -------------------------------------------------------------------------

int desktop_class_init(db_handle class_key, int32_t class_id)
{
    // The superclass goes first, and its failure ends the setup before the Power action is tied to
    // its attribute.
    if (s_super_class_init != nullptr && s_super_class_init(class_key, class_id) == -1)
        return -1;
    (void)_ui_krn_trail_register_class_action_attr(class_id, UI_ACTION_POWER, DESK_ATTR_POWER_STATE);
    return 0;
}

// Fills in the product prefix when the label is null or empty, which is its state under kDefaults.
// A label that already has text is kept.
void set_default_label(db_handle desktop)
{
    const auto* label = static_cast<const char16_t*>(dlg_ptr(desktop, DLG_ATTR_LABEL));
    if (label != nullptr && label[0] != 0)
        return;
    (void)_ui_attr_modify_str(desktop, DLG_ATTR_LABEL, strtows_ring(qor_get_product_prefix()));
}

// Without a display no platform record is made and the attribute keeps its zero default. A failed
// realize is reported and returned as -1, but does not cut creation short: the accelerator is
// still registered and the record stays attached for desktop_destroy to release.
int desktop_create(db_handle, db_handle desktop, const char*)
{
    set_default_label(desktop);
    int result = 0;
    const int32_t kind = _ui_get_display_kind();
    if (kind > UI_DISPLAY_NONE) {
        // Attached to the desktop before realize is called, so the platform row can already reach
        // it through the attribute.
        auto* record = static_cast<desk_platform_record*>(getmem(sizeof(desk_platform_record)));
        (void)_ui_attr_modify_ptr(desktop, DLG_ATTR_CLASS_PARTS, record);
        const ui_desktop_platform_ops* row = _ui_desktop_display_row(kind);
        if (row->realize != nullptr && row->realize(desktop) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to realize the desktop", "desktop_create");
            result = -1;
        }
    }
    // Normally the default from kDefaults; a code of 0 means the desktop has no accelerator and
    // nothing is registered.
    const int32_t code = dlg_int(desktop, DLG_ATTR_ACCELERATOR_CODE, 0);
    if (code != 0)
        (void)_ui_krn_set_accelerator(desktop, code);
    return result;
}

// ---- Modify and inquire -------------------------------------------------------------------------

int desktop_modify_notify(db_handle desktop, int32_t attribute)
{
    // Label and bitmap depend on the display in use, so they go to the display's row; other
    // attributes go to the row chosen by the system-dependent setting. A row without a hook counts
    // as success.
    const ui_desktop_platform_ops* row = attribute == DLG_ATTR_LABEL || attribute == DLG_ATTR_BITMAP
                                             ? _ui_desktop_display_row(_ui_get_display_kind())
                                             : _ui_desktop_sysdep_row(_ui_get_sysdep_row());
    return row->modify_notify != nullptr ? row->modify_notify(desktop, attribute) : 0;
}

// Activates the realised device the value names.
int modify_focus(const void* value)
{
    const auto* name = static_cast<const char*>(value);
    // An empty name fails silently, while a name that matches no realized device is also reported
    // to the application.
    if (name == nullptr || name[0] == '\0')
        return -1;
    const db_handle device = _ui_krn_global_device_hash_find(name);
    if (!dlg_live(device) || _ui_krn_is_realized(device) != 1) {
        uimsg_error(UIMSG_APPLICATION, "Cannot set %s on to %s", "Focus", name);
        return -1;
    }
    (void)_ui_krn_do_operation(device, DESK_OP_ACTIVATE_DIALOG, nullptr);
    // Success means that activation was requested; the result of the operation itself is dropped.
    return 0;
}

int desktop_modify(db_handle desktop, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    // Setting Focus is a request, not a stored value: it activates the named device and leaves the
    // attribute store alone.
    case DLG_ATTR_FOCUS:
        return modify_focus(value);
    // Read-only: the key is worked out anew at each inquiry, so a write is refused.
    case DESK_ATTR_KEY_PRESSED:
        return -1;
    case DESK_ATTR_DELAY:
        // Written straight into the store by tutorial playback.
        return 0;
    case DLG_ATTR_ACCELERATOR:
    case DLG_ATTR_ACCELERATOR_CODE: {
        // The code has to be read before the generic modify replaces it, or the old registration
        // could not be found and removed. Comparing the stored code before and after covers both
        // attributes with one path. Going from 0x30f0000 to 0 removes the key and registers none;
        // an unchanged code leaves the registration as it is.
        const int32_t old_code = dlg_int(desktop, DLG_ATTR_ACCELERATOR_CODE, 0);
        if (_ui_genclass_modify(desktop, attribute, value, count, nullptr, nullptr, nullptr, desktop_modify_notify) == -1)
            return -1;
        const int32_t new_code = dlg_int(desktop, DLG_ATTR_ACCELERATOR_CODE, 0);
        if (new_code != old_code) {
            if (old_code != 0)
                (void)_ui_krn_remove_accelerator(desktop, old_code);
            if (new_code != 0)
                (void)_ui_krn_set_accelerator(desktop, new_code);
        }
        return 0;
    }
    default:
        return _ui_genclass_modify(desktop, attribute, value, count, nullptr, nullptr, nullptr, desktop_modify_notify);
    }
}

// Focus and KeyPressed are answered from live state; everything else comes from the generic store,
// and a failure there is reported with the attribute's name.
int desktop_inquire(db_handle desktop, int32_t attribute, void* value, int32_t* count)
{
    switch (attribute) {
    case DLG_ATTR_FOCUS: {
        if (value == nullptr)
            return -1;
        // The focused device is preferred. If there is none, the device that holds the focused
        // component stands in, and with neither the answer is an empty string, still with a
        // success result.
        db_handle device = _ui_get_focus_device();
        if (!dlg_live(device)) {
            const db_handle focus = _ui_get_focus_component();
            device = dlg_live(focus) ? krn_get_device(focus) : DB_HANDLE_ERROR;
        }
        *static_cast<char**>(value) = dlg_copy_text(dlg_live(device) ? dlg_name(device) : "");
        return 0;
    }
    case DESK_ATTR_KEY_PRESSED:
        if (value == nullptr)
            return -1;
        *static_cast<int*>(value) = _ui_key_from_native(nullptr);
        return 0;
    default:
        break;
    }
    if (_ui_genclass_inquire(desktop, attribute, value, count) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s", "desktop_inquire",
                    _ui_krn_attr_name(desktop, attribute));
        return -1;
    }
    return 0;
}

// ---- Dialogs ------------------------------------------------------------------------------------

int desk_add_component(db_handle desktop, const int64_t* arguments)
{
    // Slot 0 holds the name, slot 1 the class, and the slots from 2 on are handed unchanged to the
    // creation call as its own arguments.
    const auto* name = out_argument<const char>(arguments, 0);
    const auto* klass = out_argument<const char>(arguments, 1);
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Desktop AddComponent: New component name is NULL");
        return -1;
    }
    if (klass == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Desktop AddComponent: New component class is NULL");
        return -1;
    }
    // A null block cannot get this far, because its name would read as null and return above; that
    // makes the pointer arithmetic on arguments valid here.
    const db_handle child = _ui_krn_vcreate_component(desktop, name, reinterpret_cast<intptr_t>(klass), 1,
                                                      DB_HANDLE_ERROR, arguments + 2);
    return child != DB_HANDLE_ERROR ? 0 : -1;
}

int desk_delete_component(db_handle desktop, const int64_t* arguments)
{
    const auto* name = out_argument<const char>(arguments, 0);
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Desktop DeleteComponent: Component name is NULL");
        return -1;
    }
    // Devices are looked up first, so when a device and a component of the desktop share a name,
    // the device is the one destroyed.
    if (dlg_live(_ui_krn_global_device_hash_find(name)))
        return ui_destroy_device(name) == -1 ? -1 : 0;
    // The desktop may find itself under its own name; the comparison below keeps it from being
    // deleted that way, and the request ends in the not-found error.
    const db_handle child = krn_find_in_device_hash(desktop, name);
    if (dlg_live(child) && child != desktop)
        return _ui_krn_delete_component_by_handle(desktop, child);
    uimsg_error(UIMSG_APPLICATION, "Desktop DeleteComponent: Failed to find component named '%s'", name);
    return -1;
}

// ---- Screen rectangles ---------------------------------------------------------------------------

// Monitor 0's work area, also kept as the desktop's place and size.
ui_rect screen_rect(db_handle desktop)
{
    // Starts as zeros and the monitor call's result is ignored, so if nothing is filled in, zeros
    // are stored and returned. Each rectangle, size or position query passes through here and so
    // refreshes the stored width and height that set_cursor_pos halves.
    ui_rect work{};
    (void)_ui_get_monitor(0, nullptr, &work, nullptr, nullptr);
    (void)_ui_attr_modify_int(desktop, DLG_ATTR_X, work.x);
    (void)_ui_attr_modify_int(desktop, DLG_ATTR_Y, work.y);
    (void)_ui_attr_modify_int(desktop, DLG_ATTR_WIDTH, work.width);
    (void)_ui_attr_modify_int(desktop, DLG_ATTR_HEIGHT, work.height);
    return work;
}

// An array whose output slot is given passes to the caller, who must release it with freemem; one
// that was not asked for is released here. Only the first count entries are meaningful, so a
// caller should ask for the count too.
int get_screen_rects(const int64_t* arguments)
{
    auto* count = out_argument<int32_t>(arguments, 0);
    auto** rectangles = out_argument<ui_rect*>(arguments, 1);
    auto** work_areas = out_argument<ui_rect*>(arguments, 2);
    // The platform call receives no capacity, so both arrays are sized for the most monitors it
    // can report, not for the number present. Lowering kMonitorArrays below that limit would let
    // the call write past their ends.
    auto* monitors = static_cast<ui_rect*>(getmem(sizeof(ui_rect) * kMonitorArrays));
    auto* works = static_cast<ui_rect*>(getmem(sizeof(ui_rect) * kMonitorArrays));
    const int32_t found = _ui_get_monitors(monitors, works, nullptr);
    put(count, found);
    if (rectangles != nullptr)
        *rectangles = monitors;
    else
        freemem(monitors);
    if (work_areas != nullptr)
        *work_areas = works;
    else
        freemem(works);
    return 0;
}

// ---- The pointer ---------------------------------------------------------------------------------

int set_cursor_pos(db_handle desktop, int32_t x, int32_t y)
{
    // Half of the width last stored on the desktop, which screen_rect takes from the work area:
    // 1920 gives 960. It is half a size, not a centre, so the work area's own left edge is not
    // added.
    if (x == kHalfScreen)
        x = dlg_int(desktop, DLG_ATTR_WIDTH, 0) / 2;
    if (y == kHalfScreen)
        y = dlg_int(desktop, DLG_ATTR_HEIGHT, 0) / 2;
    // The no-warp setting keeps the pointer where it is, except during tutorial playback, where
    // moving it is the purpose. The caller gets 0 either way and cannot tell whether the pointer
    // moved.
    if (realized(desktop) && (tutorial_playback() || get_no_pointer_warp() == 0))
        (void)_ui_krn_cursor_set_pos(x, y);
    return 0;
}

// Also runs on every turn of animate_pointer's wait loop, so work added here is repeated many
// times during one move.
void redraw_and_refresh()
{
    (void)_ui_krn_seam_refresh_windows();
    (void)_ui_krn_refresh_all();
}

// Taken from a steady clock so that a change of the system time cannot stretch or cut an
// animation. Only differences between two readings mean anything.
int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The move's duration: Delay for a move across the larger screen dimension.
int64_t move_duration(int64_t distance, int64_t larger_side, int64_t delay)
{
    // No usable screen size gives a duration of 0, which animate_pointer treats as a single step
    // without waiting.
    if (larger_side <= 0)
        return 0;
    // Below a thousandth of the side, the per-mille ratio would round to 0, so the delay is
    // multiplied in before dividing. One pixel on a side of 1920 with a delay of 4000 gives
    // 4000000 / 1920 = 2083, then 2 ms.
    if (distance * 1000 < larger_side)
        return delay * distance * 1000 / larger_side / 1000;
    // Half of a 1920 side, 960 pixels, is 500 thousandths; with a delay of 4000 that makes 2000
    // ms.
    return delay * (distance * 1000 / larger_side) / 1000;
}

// Steps the pointer from the start to the target by the clock.
void animate_pointer(ui_point start, int32_t x, int32_t y, int64_t duration)
{
    const int64_t dx = x - start.x;
    const int64_t dy = y - start.y;
    // The longer axis sets the number of steps, so one step moves at most a pixel on either axis.
    // From (0,0) to (100,50) there are 100 steps, and step 26 lands on (26,13).
    const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
    const int64_t begin = now_ms();
    // When start and target coincide there are no steps, the body is skipped, and the divisions by
    // steps are never reached.
    for (int64_t k = 1; k <= steps;) {
        (void)_ui_krn_cursor_set_pos(static_cast<int32_t>(start.x + dx * k / steps),
                                     static_cast<int32_t>(start.y + dy * k / steps));
        // Leaves after the first step when there is no time to spend. This also keeps the division
        // by duration below from dividing by zero.
        if (duration <= 0)
            break;
        int64_t elapsed = 0;
        // The screen is redrawn at least once per step, even when the move is already late. Step k
        // is held until its share of the duration has passed: with 100 steps in 200 ms, step 1
        // lasts until 2 ms.
        do {
            redraw_and_refresh();
            elapsed = now_ms() - begin;
        } while (elapsed * steps < duration * k);
        // The step the clock has got to. If a redraw was slow and 50 ms of 200 have gone, 50 * 100
        // / 200 = 25 and the next step is 26, so steps are dropped and the duration is kept.
        const int64_t reached = elapsed * steps / duration;
        // Time is up, possibly with the last steps skipped, so the pointer may stop short of the
        // target; move_cursor puts it there afterwards.
        if (reached >= steps)
            break;
        k = reached > k ? reached + 1 : k + 1;
    }
}

int move_cursor(db_handle desktop, int32_t x, int32_t y, int32_t wait)
{
    // The half-screen value is resolved here against monitor 0's full rectangle, whereas
    // set_cursor_pos uses the stored work area, so the two can differ. A 1920 by 1080 monitor
    // gives (960,540).
    ui_rect monitor{};
    (void)_ui_get_monitor(0, &monitor, nullptr, nullptr, nullptr);
    if (x == kHalfScreen)
        x = monitor.width / 2;
    if (y == kHalfScreen)
        y = monitor.height / 2;
    if (!realized(desktop))
        return 0;
    if (tutorial_playback())
        (void)_ui_krn_seam_flush_pending();
    (void)mousexy_flush_windows();
    // Read after the flushes, so the path starts where the pointer is once pending work has been
    // dealt with.
    ui_point current{};
    (void)_ui_krn_cursor_get_pos(&current);
    // Widened to 64 bits before squaring, so the squares of large distances do not overflow. The
    // root is cut to a whole number: 3 across and 4 down give 5.
    const int64_t dx = x - current.x;
    const int64_t dy = y - current.y;
    const auto distance = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    // The start and end are stored as four numbers before the action runs, because the callback
    // gets them through get_cursor_path. On this branch the pointer is not moved here, nor
    // corrected afterwards.
    if (_ui_krn_action_is_set(desktop, UI_ACTION_DELAY) == 1) {
        // The application animates the move itself.
        const int32_t path[] = {current.x, current.y, x, y};
        (void)_ui_attr_modify(desktop, DESK_ATTR_CURSOR_POS, path, 4);
        (void)_ui_krn_process_action(desktop, UI_ACTION_DELAY);
    } else {
        // Measured against the longer side of the whole monitor, so the pointer's speed is about
        // the same in every direction.
        const int64_t duration = move_duration(distance, std::max(monitor.width, monitor.height),
                                               dlg_int(desktop, DESK_ATTR_DELAY, 4000));
        animate_pointer(current, x, y, duration);
        // Makes up for an animation that ended early. If the position cannot be read, no
        // correction is attempted.
        ui_point reached{};
        if (_ui_krn_cursor_get_pos(&reached) == 0 && (reached.x != x || reached.y != y)) {
            (void)_ui_krn_cursor_set_pos(x, y);
            redraw_and_refresh();
        }
    }
    // A move that covered no distance does not wait, even when the caller asked for it.
    if (wait != 0 && distance > 0)
        _ui_wait_delay(-1);
    return 0;
}

int get_cursor_path(db_handle desktop, const int64_t* arguments)
{
    const int32_t* path = nullptr;
    // Exactly four numbers are expected, as move_cursor stores them; with another count there is
    // no path to report and the query fails. The points are copied out, so the caller holds
    // nothing that belongs to the attribute store.
    if (_ui_attr_retrieve(desktop, DESK_ATTR_CURSOR_POS, &path) != 4 || path == nullptr)
        return -1;
    auto* start = out_argument<ui_point>(arguments, 0);
    auto* end = out_argument<ui_point>(arguments, 1);
    put(start, ui_point{path[0], path[1]});
    put(end, ui_point{path[2], path[3]});
    return 0;
}

// ---- The move target -----------------------------------------------------------------------------

// The component under the pointer (its first ancestor that is not private)
// and the pointer's offset from it; with the accelerator the target becomes
// current and the Move action is raised.
void record_target(db_handle desktop, bool accelerator)
{
    db_handle target = _ui_component_under_pointer(0);
    if (dlg_live(target))
        target = krn_get_owner(target);
    int32_t x = 0;
    int32_t y = 0;
    // With the pointer at (500,300) over a component at (420,260), the stored offset is (80,40).
    // With no target x and y stay 0, and the offset is then the pointer's plain screen position.
    if (dlg_live(target))
        (void)_ui_component_screen_position(target, &x, &y);
    else
        target = DB_HANDLE_ERROR;
    ui_point pointer{};
    (void)_ui_krn_cursor_get_pos(&pointer);
    (void)_ui_attr_modify_int(desktop, DESK_ATTR_TARGET, static_cast<int32_t>(target));
    (void)_ui_attr_modify_int(desktop, DESK_ATTR_TARGET_X, pointer.x - x);
    (void)_ui_attr_modify_int(desktop, DESK_ATTR_TARGET_Y, pointer.y - y);
    // Without the accelerator the target is not marked as defined, so the next query measures
    // again. With it, the mark is set before the action fires, which lets a callback read the
    // target as it was at the key press even if the pointer has moved since.
    if (!accelerator)
        return;
    (void)_ui_attr_modify_int(desktop, DESK_ATTR_TARGET_DEFINED, 1);
    (void)_ui_krn_fire_action(desktop, UI_ACTION_MOVE);
}

int get_target_info(db_handle desktop, const int64_t* arguments)
{
    // A pinned target, from the accelerator, a replay or a trail, is reported as recorded;
    // otherwise the one under the pointer is measured now.
    if (dlg_int(desktop, DESK_ATTR_TARGET_DEFINED, 0) == 0)
        record_target(desktop, false);
    const db_handle target = dlg_handle(desktop, DESK_ATTR_TARGET);
    // The recorded component may have gone since, so it is checked again before its names are
    // read. Without a valid one both names are empty strings, but the stored offset is still
    // given.
    const bool valid = dlg_live(target) && krn_get_class_id(target) >= 0;
    const char* device = valid ? dlg_name(krn_get_device(target)) : "";
    const char* component = valid ? dlg_name(target) : "";
    put(out_argument<const char*>(arguments, 0), device);
    put(out_argument<const char*>(arguments, 1), component);
    // Slot 2 points to room for two numbers, across and then down. The names in slots 0 and 1 are
    // pointers to existing text, not copies made for the caller.
    if (auto* offset = out_argument<int32_t>(arguments, 2)) {
        offset[0] = dlg_int(desktop, DESK_ATTR_TARGET_X, 0);
        offset[1] = dlg_int(desktop, DESK_ATTR_TARGET_Y, 0);
    }
    return 0;
}

int replay_move(db_handle desktop, const int64_t* arguments)
{
    // Slot 0 holds the action, which the caller has already checked; the component and its offset
    // follow it.
    const auto component = static_cast<db_handle>(int_argument(arguments, 1));
    const int32_t x = int_argument(arguments, 2);
    const int32_t y = int_argument(arguments, 3);
    (void)_ui_attr_modify_int(desktop, DESK_ATTR_TARGET_DEFINED, 1);
    (void)_ui_attr_modify_int(desktop, DESK_ATTR_TARGET, static_cast<int32_t>(component));
    (void)_ui_attr_modify_int(desktop, DESK_ATTR_TARGET_X, x);
    (void)_ui_attr_modify_int(desktop, DESK_ATTR_TARGET_Y, y);
    // The target is recorded first even when there is no component, so queries see what the replay
    // named; only the pointer move is left out.
    if (!dlg_live(component))
        return 0;
    // The offset is handed to the component's own move operation, not the desktop's, since it
    // counts from the component's corner. The wait after it lets the move take effect before the
    // replay goes on.
    const ui_attr_slot move[] = {x, y, 0, 0};
    (void)_ui_krn_do_operation(component, DESK_OP_MOVE_CURSOR, move);
    _ui_wait_delay(-1);
    return 0;
}

// ---- The move target in trails --------------------------------------------------------------------

// A thousandth of a size, and back; 0 for a size that is not positive.
int32_t per_mille(int32_t value, int32_t size)
{
    // The product is formed in 64 bits so that a large offset cannot overflow. 50 pixels in a
    // width of 400 become 125; an offset left of the component stays negative.
    return size > 0 ? static_cast<int32_t>(static_cast<int64_t>(value) * 1000 / size) : 0;
}

// Back to pixels away from zero: the thousandth was cut towards zero, so
// for a size up to 1000 pixels the offset comes back exactly and a replay
// writes the line it read.
int32_t from_per_mille(int32_t value, int32_t size)
{
    if (size <= 0)
        return 0;
    // 7 pixels of 300 are written as 23 thousandths; 23 * 300 = 6900, which rounds up to 7 where
    // cutting would give 6. The sign is set aside first so that negative offsets round outwards as
    // well.
    const int64_t scaled = static_cast<int64_t>(value < 0 ? -value : value) * size;
    const auto magnitude = static_cast<int32_t>((scaled + 999) / 1000);
    return value < 0 ? -magnitude : magnitude;
}

// Move: the target's device and component names, then the pointer's
// offset in thousandths of the target's size, on one logical line.
int write_move(db_handle desktop)
{
    // With no valid target the record still holds two empty names and two zeros. read_move needs
    // both pairs, so such a record reads back as complete but without a target.
    const db_handle target = dlg_handle(desktop, DESK_ATTR_TARGET);
    const bool valid = dlg_live(target) && krn_get_class_id(target) >= 0;
    const char* names[2] = {valid ? dlg_name(krn_get_device(target)) : "", valid ? dlg_name(target) : ""};
    // The writer is given text for each entry, so a name that comes back null is replaced by an
    // empty one.
    for (const char*& name : names)
        name = name != nullptr ? name : "";
    const int32_t offset[2] = {
        valid ? per_mille(dlg_int(desktop, DESK_ATTR_TARGET_X, 0), dlg_int(target, DLG_ATTR_WIDTH, 0)) : 0,
        valid ? per_mille(dlg_int(desktop, DESK_ATTR_TARGET_Y, 0), dlg_int(target, DLG_ATTR_HEIGHT, 0)) : 0};
    // The names must be written before the offset because read_move takes them in that order; if
    // they fail, the offset is not written.
    if (_ui_trail_write_value_by_type(2, names, UI_TRL_STRING | UI_TRL_ARRAY, 0, 0) != 0)
        return -1;
    return _ui_trail_write_value_by_type(2, offset, UI_TRL_INT | UI_TRL_ARRAY, 0, 1);
}

int desktop_write_trail_data(db_handle desktop, int32_t action)
{
    if (action == UI_ACTION_MOVE)
        return write_move(desktop);
    // A missing superclass writer is a failure, while a missing reader in desktop_read_trail_data
    // is passed over with 0.
    return s_desk_super_write_trail != nullptr ? s_desk_super_write_trail(desktop, action) : -1;
}

// Move read back: the target found again by its names, the offset in
// pixels of its present size; tutorial playback moves the pointer there.
int read_move(db_handle desktop, const char16_t* data)
{
    // The cursor is handed by address to both reads, so the second goes on where the first
    // stopped. Null data, or a failed first read, leaves the offset unread and its count at -1.
    const char16_t* cursor = data;
    char** names = nullptr;
    const int name_count = cursor != nullptr
                               ? _ui_trail_read_value_by_type(&names, &cursor, UI_TRL_STRING | UI_TRL_ARRAY)
                               : -1;
    int32_t* offset = nullptr;
    const int offset_count = name_count >= 0 && cursor != nullptr
                                 ? _ui_trail_read_value_by_type(&offset, &cursor, UI_TRL_INT | UI_TRL_ARRAY)
                                 : -1;
    db_handle target = DB_HANDLE_ERROR;
    int32_t x = 0;
    int32_t y = 0;
    const bool complete = name_count >= 2 && offset_count >= 2;
    if (complete) {
        // Both names must have text; empty ones are what write_move leaves for a Move with no
        // target, and no search is made for them.
        if (names[0] != nullptr && names[0][0] != 0 && names[1] != nullptr && names[1][0] != 0)
            target = _ui_krn_mgr_find_component(names[0], names[1]);
        if (!dlg_live(target))
            target = DB_HANDLE_ERROR;
        // Scaling by the present size keeps the spot in proportion: 250 thousandths, recorded at
        // 100 pixels of a width of 400, become 200 pixels if the target is now 800 wide.
        if (target != DB_HANDLE_ERROR) {
            x = from_per_mille(offset[0], dlg_int(target, DLG_ATTR_WIDTH, 0));
            y = from_per_mille(offset[1], dlg_int(target, DLG_ATTR_HEIGHT, 0));
        }
    }
    // Everything the reads allocated is released here, before the early return for a short record.
    // Each name goes before the array that holds it, and the names are no longer needed once the
    // target is found.
    for (int i = 0; i < name_count && names != nullptr; ++i)
        freemem(names[i]);
    freemem(names);
    freemem(offset);
    if (!complete)
        return 0; // a short record does nothing
    // replay_move records the target itself, so the attribute writes below are needed only when
    // the pointer stays still.
    if (tutorial_playback()) {
        // Built in the same layout as a replay operation's block: the action, the component, then
        // the offset.
        const int64_t arguments[] = {UI_ACTION_MOVE, static_cast<int64_t>(target), x, y};
        return replay_move(desktop, arguments);
    }
    (void)_ui_attr_modify_int(desktop, DESK_ATTR_TARGET_DEFINED, 1);
    (void)_ui_attr_modify_int(desktop, DESK_ATTR_TARGET, static_cast<int32_t>(target));
    (void)_ui_attr_modify_int(desktop, DESK_ATTR_TARGET_X, x);
    (void)_ui_attr_modify_int(desktop, DESK_ATTR_TARGET_Y, y);
    return 0;
}

int desktop_read_trail_data(db_handle desktop, int32_t action, const char16_t* data)
{
    if (action == UI_ACTION_MOVE)
        return read_move(desktop, data);
    return s_desk_super_read_trail != nullptr ? s_desk_super_read_trail(desktop, action, data) : 0;
}

// ---- Operations ----------------------------------------------------------------------------------

int desktop_do_operation(db_handle desktop, int32_t operation, void* argument_block)
{
    const auto* arguments = static_cast<const int64_t*>(argument_block);
    int result = 0;
    // Drawing gets the first look at each operation. When it takes one, its result is final;
    // otherwise result is ignored and the switch decides.
    if (desk_draw_operation(desktop, operation, arguments, &result))
        return result;
    switch (operation) {
    case DESK_OP_ADD_COMPONENT:
        return desk_add_component(desktop, arguments);
    case DESK_OP_DELETE_COMPONENT:
        return desk_delete_component(desktop, arguments);
    case DESK_OP_GET_CURSOR_POS:
        // On an unrealized desktop the call succeeds but leaves the caller's point untouched, so
        // the caller should set it beforehand.
        if (realized(desktop)) {
            ui_point position{};
            if (_ui_krn_cursor_get_pos(&position) == -1)
                return -1;
            put(out_argument<ui_point>(arguments, 0), position);
        }
        return 0;
    case DESK_OP_SET_CURSOR_POS:
        return set_cursor_pos(desktop, int_argument(arguments, 0), int_argument(arguments, 1));
    case DESK_OP_MOVE_CURSOR:
        return move_cursor(desktop, int_argument(arguments, 0), int_argument(arguments, 1),
                           int_argument(arguments, 2));
    case DESK_OP_GET_CURSOR_PATH:
        return get_cursor_path(desktop, arguments);
    // For the desktop these three are the same question, answered with the work area of monitor 0.
    case DESK_OP_GET_SCREEN_RECT:
    case DESK_OP_GET_COMPONENT_RECT:
    case DESK_OP_GET_COMP_SCREEN_RECT:
        put(out_argument<ui_rect>(arguments, 0), screen_rect(desktop));
        return 0;
    case DESK_OP_GET_COMPONENT_SIZE: {
        const ui_rect area = screen_rect(desktop);
        put(out_argument<int32_t>(arguments, 0), area.width);
        put(out_argument<int32_t>(arguments, 1), area.height);
        return 0;
    }
    case DESK_OP_GET_COMP_SCREEN_POS:
    case DESK_OP_GET_COMPONENT_POS: {
        const ui_rect area = screen_rect(desktop);
        put(out_argument<int32_t>(arguments, 0), area.x);
        put(out_argument<int32_t>(arguments, 1), area.y);
        return 0;
    }
    case DESK_OP_GET_SCREEN_RECTS:
        return get_screen_rects(arguments);
    case DESK_OP_GET_TARGET_INFO:
        return get_target_info(desktop, arguments);
    case DESK_OP_REPLAY_ACTION:
        if (int_argument(arguments, 0) == UI_ACTION_MOVE)
            return replay_move(desktop, arguments);
        return s_desk_super_do_operation(desktop, operation, argument_block);
    // Accepted with nothing to do, so that these requests do not go on to the superclass.
    case DESK_OP_ACTIVATE_DIALOG:
    case DESK_OP_REDRAW_COMPONENT:
        return 0;
    // For its own two trail actions the desktop answers 0 in slot 1; the superclass decides for
    // the rest.
    case DESK_OP_TAKE_FOCUS_ON_ACTION: {
        const int32_t action = int_argument(arguments, 0);
        if (action == UI_ACTION_MOVE || action == UI_ACTION_POWER) {
            put(out_argument<int32_t>(arguments, 1), 0);
            return 0;
        }
        return s_desk_super_do_operation(desktop, operation, argument_block);
    }
    default:
        return s_desk_super_do_operation(desktop, operation, argument_block);
    }
}

// ---- Callbacks, keys and destruction --------------------------------------------------------------

int desktop_accelerator(db_handle desktop, int32_t key_code)
{
    // A key that is not the current accelerator is turned down with -1 and leaves the recorded
    // target as it was.
    if (key_code != dlg_int(desktop, DLG_ATTR_ACCELERATOR_CODE, 0))
        return -1;
    record_target(desktop, true);
    return 0;
}

int desktop_post_callback(db_handle desktop, int32_t action, int32_t)
{
    // Ends the pinning begun by record_target or a replay, so the next target query measures the
    // pointer again.
    if (action == UI_ACTION_MOVE)
        (void)_ui_attr_modify_int(desktop, DESK_ATTR_TARGET_DEFINED, 0);
    return 0;
}

int desktop_resize(db_handle, const ui_rect*)
{
    // Nothing is taken from the new rectangle: the desktop's size is set by screen_rect from the
    // monitor.
    return 0;
}

int desktop_destroy(db_handle desktop)
{
    // The repaint has to come before the free, as it works from the same cache.
    desk_repaint_cache(desktop);
    desk_free_cache(desktop);
    if (void* record = dlg_ptr(desktop, DLG_ATTR_CLASS_PARTS)) {
        (void)_ui_attr_modify_ptr(desktop, DLG_ATTR_CLASS_PARTS, nullptr);
        // The attribute was cleared first, so a later look at it finds null and not freed memory.
        // The superclass's destroy below runs after that.
        freemem(record);
    }
    // The superclass's result is kept over the shortcut table's removal and becomes the answer.
    const int result = s_desk_super_destroy != nullptr ? s_desk_super_destroy(desktop) : 0;
    (void)_ui_krn_delete_shortcut_table(desktop);
    return result;
}

} // namespace

int _ui_desktop_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                            ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    // All registration comes before the method tables are changed, so a failure returns with the
    // superclass's slots still in place.
    if (_ui_krn_register_component_attrs(class_key, kDeskPrivateAttrs) != 0)
        return -1;
    if (_ui_attr_replace_defaults(class_key, static_cast<int32_t>(std::size(kDefaults)), kDefaults) != 0)
        return -1;
    if (krn_add_appl_attrs(class_key, kDeskApplicationAttrs, static_cast<int32_t>(std::size(kDeskApplicationAttrs))) != 0 ||
        _ui_krn_add_class_ops(class_key, kDeskOperations, static_cast<int32_t>(std::size(kDeskOperations))) != 0 ||
        _ui_krn_add_trail_actions(class_key, kDeskTrailActions, static_cast<int32_t>(std::size(kDeskTrailActions))) != 0)
        return -1;
    // These saves must come before the assignments below. Saved afterwards, the pointers would
    // hold the desktop's own methods, and each call meant for the superclass would call itself
    // without end.
    s_desk_super_do_operation = inst_methods->do_operation;
    s_desk_super_destroy = inst_methods->destroy;
    s_desk_super_write_trail = inst_methods->write_trail_data;
    s_desk_super_read_trail = inst_methods->read_trail_data;
    s_super_class_init = class_methods->class_init;
    class_methods->class_init = desktop_class_init;
    // The previous creation slot is not saved, so desktop_create does not chain to it. Modify and
    // inquire are replaced in the same way and rely on the generic class functions.
    setup_methods->init_instance = desktop_create;
    inst_methods->modify = desktop_modify;
    inst_methods->inquire = desktop_inquire;
    inst_methods->do_operation = desktop_do_operation;
    inst_methods->post_callback = desktop_post_callback;
    inst_methods->destroy = desktop_destroy;
    inst_methods->resize = desktop_resize;
    inst_methods->accelerator = desktop_accelerator;
    inst_methods->modify_notify = desktop_modify_notify;
    inst_methods->write_trail_data = desktop_write_trail_data;
    inst_methods->read_trail_data = desktop_read_trail_data;
    return 0;
}

int mousexy_flush_windows()
{
    redraw_and_refresh();
    // An application's own flush is looked up and called only in tutorial playback; otherwise the
    // redraw above is the whole job.
    if (!tutorial_playback())
        return 0;
    // Looked up once: an application may bind its own flush under this name.
    static const qor_func bound = qor_is_bound("mousexy_flush_windows") != 0 ? qor_call("mousexy_flush_windows")
                                                                             : nullptr;
    // The name may be bound to this very function, and the address comparison keeps it from
    // calling itself endlessly. The application's function receives this one's address, so calling
    // it from there would come back here.
    if (bound != nullptr && reinterpret_cast<void*>(bound) != reinterpret_cast<void*>(&mousexy_flush_windows))
        (void)bound(&mousexy_flush_windows);
    return 0;
}
