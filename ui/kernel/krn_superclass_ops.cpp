// superclass_do_operation: the generic operations of every component
// (geometry, display scaling, the pointer, trail and command settings of
// actions, platform objects, texts, popup menus, help, drop queries) and the
// defaults of the private operations; application callbacks, timers, trail
// actions, menu containers and introspection have modules of their own.
#include "ui/kernel/krn_superclass.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "coretools/services/ct_flags.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/internal/krn_op_args.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/krn_trail_actions.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// OP_DELETE_COMPONENT and OP_STANDS_FOR are sent to other components from here, and have no case
// of their own in generic_operation.
enum : int32_t {
    OP_GET_COMPONENT_SIZE = 2003,
    OP_GET_COMP_SCREEN_POS = 2005,
    OP_GET_SYSDEP_FONT = 2083,
    OP_GET_SYSDEP_COLOR = 2084,
    OP_DELETE_COMPONENT = 2085,
    OP_GET_COMP_DEP_INFO = 2092,
    OP_GET_ITEM_FROM_POSITION = 2101,
    OP_GET_HELPTAG = 2105,
    OP_GET_HELP_TEXT = 2113,
    OP_DRAG_MENU = 2122,
    OP_TAKE_FOCUS_ON_ACTION = 2137,
    OP_REDRAW_COMPONENT = 2142,
    OP_PRESS_DEFBTN = 2143,
    OP_GET_COMPONENT_POS = 2155,
    OP_SET_COMPONENT_SIZE = 2156,
    OP_SET_COMPONENT_POS = 2157,
    OP_SET_COMPONENT_ANCHOR_POS = 2158,
    OP_ANSWERS_ONE = 2172,
    OP_SET_CURSOR_POS = 2184,
    OP_MOVE_CURSOR = 2185,
    OP_PASS_TO_PARENT = 2193,
    OP_GET_COMPONENT_MIN_SIZE = 2218,
    OP_HELP_ENTER_ITEM = 2244,
    OP_HELP_LEAVE_ITEM = 2245,
    OP_WRITE_TRAIL_ACTION = 2249,
    OP_GET_ACTION_TRAIL_OUTPUT = 2250,
    OP_SET_ACTION_TRAIL_OUTPUT = 2251,
    OP_GET_SCREEN_RECT = 2268,
    OP_STANDS_FOR = 2278,
    OP_GET_COMPONENT_RECT = 2296,
    OP_SET_COMPONENT_RECT = 2297,
    OP_GET_ACTION_CMD_UPDATE = 2298,
    OP_SET_ACTION_CMD_UPDATE = 2299,
    OP_GET_DISPLAY_TEXT = 2309,
    OP_CODE_TEST = 2312,
    OP_INQUIRE_ACTION = 2338,
    OP_TAKES_ONE_INT = 2340,
    OP_GET_COMP_SCREEN_RECT = 2348,
    OP_ADD_POPUP_MENU = 2351,
    OP_DELETE_POPUP_MENU = 2352,
    OP_GET_DROP_POSITION = 2376,
    OP_GET_DROP_ORIGIN = 2377,
    OP_GET_DROP_CORNER = 2378,
    OP_GET_DROP_KEY = 2379,
    OP_SCALE_POINT_TO_SCREEN = 2381,
    OP_SCALE_SIZE_TO_SCREEN = 2382,
    OP_SCALE_RECT_TO_SCREEN = 2383,
    OP_SCALE_POINT_FROM_SCREEN = 2384,
    OP_SCALE_SIZE_FROM_SCREEN = 2385,
    OP_SCALE_RECT_FROM_SCREEN = 2386,
    OP_PASS_LIST_TO_PARENT = 2387,
    OP_GET_FORMATTED_TEXT = 2447,
    OP_GET_SYMBOL_TEXT = 2448,
};

enum : int32_t {
    ATTR_MAPPED = 43,
    ATTR_POPUP_MENU = 207,
    ATTR_HIGH_DPI_ENABLED = 490,
};

// Stands for "keep the present value" in set_rect and for "the centre" in screen_target. It is
// negative, so it also passes set_rect's test for a size to keep.
constexpr int32_t UNSET = -32768;
constexpr int32_t LOGICAL_FONT_KINDS = 7;
constexpr int32_t COLOR_TABLE_SIZE = 256;
// Marks a colour given directly rather than as an index into the colour table.
constexpr int32_t COLOR_RGB_FLAG = 0x01000000;
constexpr int32_t HELP_ENTER = 1;
constexpr int32_t HELP_LEAVE = 2;
constexpr const char* SELF = "superclass_do_operation";

const char* component_path(db_handle component)
{
    return _ui_msg_component_path(component);
}

// Returns -1 so that callers can report and fail in one statement. The format must take exactly
// one string, the component path.
int application_error(const char* format, db_handle component)
{
    uimsg_error(UIMSG_APPLICATION, format, component_path(component));
    return -1;
}

int32_t int_value(db_handle component, int32_t attribute)
{
    return krn_int_or(component, attribute, 0);
}

// Works in 96-dpi units: a scaled display, a freely placed component and a
// database parent that turns high-DPI handling off.
bool unscaled(db_handle component)
{
    // Scaling 100 and getting 100 back means the display is not scaled, so there is nothing to
    // convert.
    if (_ui_scale(100) == 100 || krn_can_set_size_pos(component) != 1)
        return false;
    const db_handle parent = krn_get_db_parent(component);
    // The parent must hold the attribute with the value 0. A parent without it does not count as
    // having turned high-DPI handling off.
    return krn_holds(parent, ATTR_HIGH_DPI_ENABLED) && _ui_attr_retrieve_int(parent, ATTR_HIGH_DPI_ENABLED) == 0;
}

// Stored geometry is in scaled units. On a display scaled by 1.5, a stored width of 150 is handed
// out as 100 when scaled_back is set, and as 150 otherwise.
int32_t in_own_units(db_handle component, int32_t attribute, bool scaled_back)
{
    const int32_t value = int_value(component, attribute);
    return scaled_back ? _ui_scale_inverse(value) : value;
}

int get_pair(db_handle component, const krn_op_args& args, int32_t first, int32_t second, const char* message)
{
    auto* a = args.pointer<int32_t>(0);
    auto* b = args.pointer<int32_t>(1);
    // One null pointer is allowed, so a caller can ask for just one of the two values; asking for
    // neither is an error.
    if (a == nullptr && b == nullptr)
        return application_error(message, component);
    const bool back = unscaled(component);
    krn_put(a, in_own_units(component, first, back));
    krn_put(b, in_own_units(component, second, back));
    return 0;
}

// Gives the four values in the same units set_rect takes, so a rectangle read here can be changed
// and handed back.
int get_rect(db_handle component, ui_rect* rect)
{
    if (rect == nullptr)
        return application_error("GetComponentRect: Arguments are NULL for %s", component);
    const bool back = unscaled(component);
    *rect = {in_own_units(component, KRN_ATTR_POSITION_X, back), in_own_units(component, KRN_ATTR_POSITION_Y, back),
             in_own_units(component, KRN_ATTR_WIDTH, back), in_own_units(component, KRN_ATTR_HEIGHT, back)};
    return 0;
}

// Checks come first and writes last, so a refused rectangle leaves the stored geometry as it was.
int set_rect(db_handle component, const ui_rect* rect)
{
    if (rect == nullptr)
        return application_error("SetComponentRect: Arguments are NULL for %s", component);
    if (krn_can_set_size_pos(component) != 1)
        return application_error("SetComponentRect: Sizing and positioning not allowed for %s", component);
    const bool scale = unscaled(component);
    // The old size is needed twice: as the value to keep when none is given, and below to tell a
    // resize from a mere move.
    const int32_t old_width = int_value(component, KRN_ATTR_WIDTH);
    const int32_t old_height = int_value(component, KRN_ATTR_HEIGHT);
    // A kept coordinate comes from the database and is already in stored units, so just a given
    // one is scaled. At a factor of 1.5 a given 10 is stored as 15, while a stored 15 stays 15.
    const int32_t x = rect->x == UNSET ? int_value(component, KRN_ATTR_POSITION_X) : scale ? _ui_scale_init(rect->x) : rect->x;
    const int32_t y = rect->y == UNSET ? int_value(component, KRN_ATTR_POSITION_Y) : scale ? _ui_scale_init(rect->y) : rect->y;
    // Any negative size means keep, not just UNSET. Sizes are scaled as distances with
    // _ui_scale_delta, positions as coordinates with _ui_scale_init.
    const int32_t width = rect->width < 0 ? old_width : scale ? _ui_scale_delta(rect->width) : rect->width;
    const int32_t height = rect->height < 0 ? old_height : scale ? _ui_scale_delta(rect->height) : rect->height;
    // The minimums are compared after scaling, in stored units. A kept size is checked as well, so
    // a component already below its minimum is refused even when just its position was given.
    const int32_t min_width = int_value(component, KRN_ATTR_MIN_WIDTH);
    const int32_t min_height = int_value(component, KRN_ATTR_MIN_HEIGHT);
    const bool width_failed = width < min_width;
    // Returning is put off until the height has been checked, so that a rectangle too small both
    // ways produces both messages.
    if (width_failed)
        uimsg_error(UIMSG_APPLICATION, "SetComponentRect: Cannot set width of %s to be less than minimum width (%d)",
                    component_path(component), min_width);
    if (height < min_height) {
        uimsg_error(UIMSG_APPLICATION,
                    "SetComponentRect: Cannot set height of %s to be less than minimum height (%d)",
                    component_path(component), min_height);
        return -1;
    }
    if (width_failed)
        return -1;
    // Under a realized parent the change must go through the kernel's child functions. Otherwise
    // it is enough to store the attributes.
    if (krn_is_realized(_ui_krn_get_parent(component)) == 1) {
        // A managed component that is not yet realized takes the resize path even when its size
        // stays the same. The position is stored first because _ui_krn_child_resize is given just
        // the size.
        if (width != old_width || height != old_height ||
            (krn_is_realized(component) != 1 && krn_is_managed(component) == 1)) {
            (void)_ui_attr_modify_int(component, KRN_ATTR_POSITION_X, x);
            (void)_ui_attr_modify_int(component, KRN_ATTR_POSITION_Y, y);
            (void)_ui_attr_modify_int(component, KRN_ATTR_RESIZED, 0);
            const ui_size size = {width, height};
            (void)_ui_krn_child_resize(component, &size);
        } else {
            // A pure move: the position is handed to the kernel function and not written to the
            // attributes here.
            const ui_point position = {x, y};
            (void)_ui_krn_child_reposition(component, &position);
        }
        return 0;
    }
    (void)_ui_attr_modify_int(component, KRN_ATTR_POSITION_X, x);
    (void)_ui_attr_modify_int(component, KRN_ATTR_POSITION_Y, y);
    (void)_ui_attr_modify_int(component, KRN_ATTR_WIDTH, width);
    (void)_ui_attr_modify_int(component, KRN_ATTR_HEIGHT, height);
    return 0;
}

// Turns the anchor point into a top left corner and leaves the storing, scaling and minimum checks
// to set_rect.
int set_anchor_pos(db_handle component, int32_t x, int32_t y, int32_t anchor)
{
    if (krn_can_set_size_pos(component) != 1)
        return application_error("SetComponentAnchorPos: Positioning not allowed for %s", component);
    // The point arrives in the caller's units and set_rect scales it later, so the size subtracted
    // from it must be in those units too.
    const bool back = unscaled(component);
    const int32_t width = in_own_units(component, KRN_ATTR_WIDTH, back);
    const int32_t height = in_own_units(component, KRN_ATTR_HEIGHT, back);
    // Anchors 1 to 9 run row by row over a three by three grid. For a size of 200 by 100, anchor 5
    // is column 1, row 1 and subtracts 100 and 50; anchor 9 subtracts 200 and 100. Other values
    // leave the point as the top left corner.
    if (anchor >= 1 && anchor <= 9) {
        const int32_t column = (anchor - 1) % 3;
        const int32_t row = (anchor - 1) / 3;
        x -= column == 1 ? width / 2 : column == 2 ? width : 0;
        y -= row == 1 ? height / 2 : row == 2 ? height : 0;
    }
    const ui_rect rect = {x, y, UNSET, UNSET};
    return set_rect(component, &rect);
}

// The component's window position on the screen; the parent may name
// another component that stands for it there.
int screen_position(db_handle component, int32_t* x, int32_t* y, bool report)
{
    (void)_ui_redraw_list_enable(krn_get_device(component));
    db_handle shown = component;
    const db_handle parent = krn_get_db_parent(component);
    // A parent without instance methods has nothing to run the operation with, so it is not asked.
    if (krn_live(parent) && _ui_krn_get_inst_methods(parent) != nullptr) {
        // Preset to the component, because the default answer to OP_STANDS_FOR is 0 without
        // writing the slot; the component then goes on standing for itself.
        db_handle holder = component;
        ui_attr_slot argument[] = {static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&holder))};
        if (_ui_krn_class_do_voperation(parent, OP_STANDS_FOR, argument) == 0 && krn_live(holder))
            shown = holder;
    }
    int32_t sx = 0;
    int32_t sy = 0;
    // The outputs are written after this has succeeded, so on failure the caller's variables keep
    // their values.
    if (_ui_component_screen_position(shown, &sx, &sy) != 1) {
        if (report)
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting screen position of component %s", SELF,
                        component_path(component));
        return -1;
    }
    krn_put(x, sx);
    krn_put(y, sy);
    return 0;
}

// The third argument is a length, not an end: with low 100 and extent 800, 950 becomes 900 and 50
// becomes 100.
int32_t clamp(int32_t value, int32_t low, int32_t extent)
{
    return std::min(std::max(value, low), low + extent);
}

// The screen point at (x, y) of the component (-32768: its centre), kept
// inside the work area of the monitor holding it.
int screen_target(db_handle component, int32_t x, int32_t y, bool report, ui_point* target)
{
    // The centre is worked out relative to the component, from its stored size: a width of 200
    // gives 100. The screen origin is added further down.
    if (x == UNSET)
        x = int_value(component, KRN_ATTR_WIDTH) / 2;
    if (y == UNSET)
        y = int_value(component, KRN_ATTR_HEIGHT) / 2;
    int32_t sx = 0;
    int32_t sy = 0;
    if (screen_position(component, &sx, &sy, report) != 0)
        return -1;
    // The monitor is chosen by the wanted point, not by the component, so a component spanning two
    // monitors is clamped to the one the point falls on.
    ui_rect work = {};
    (void)_ui_monitor_of_point(sx + x, sy + y, nullptr, &work, nullptr, nullptr);
    *target = {clamp(sx + x, work.x, work.width), clamp(sy + y, work.y, work.height)};
    return 0;
}

// The pointer moves only while a tutorial trail plays, or where the
// process lets the toolkit warp it.
void warp_pointer(const ui_point& target)
{
    // The tutorial condition comes first and overrides the process setting; outside a tutorial
    // trail a set no-warp flag suppresses the move silently.
    if ((_ui_krn_trail_is_playing() && _ui_krn_trail_tutorial_mode()) || !get_no_pointer_warp())
        (void)_ui_krn_cursor_set_pos(target.x, target.y);
}

// Warps directly and reports a missing screen position, without the refresh, the viewability test
// and the detour over the desktop that move_cursor makes.
int set_cursor_pos(db_handle component, int32_t x, int32_t y)
{
    ui_point target = {};
    if (screen_target(component, x, y, true, &target) != 0)
        return -1;
    warp_pointer(target);
    return 0;
}

// Works in two rounds: for an ordinary component it works out the screen point and sends
// OP_MOVE_CURSOR to the desktop. If the desktop uses the superclass default, that comes back here
// and takes the first branch.
int move_cursor(db_handle component, int32_t x, int32_t y, int32_t flags)
{
    const db_handle desktop = _ui_krn_get_desktop();
    if (component == desktop) {
        // The desktop takes screen coordinates and performs the move.
        warp_pointer({x, y});
        return 0;
    }
    (void)_ui_krn_seam_refresh_windows();
    (void)_ui_krn_refresh_all();
    ui_point target = {};
    // An early test that a position can be had at all. Both outputs are null and the failure is
    // not reported.
    if (screen_position(component, nullptr, nullptr, false) != 0)
        return -1;
    // An insensitive component is made sensitive just while its availability is tested, so that
    // being insensitive does not by itself count as not viewable. The old value must be put back
    // before any return below.
    const bool insensitive = krn_holds(component, KRN_ATTR_SENSITIVE) && int_value(component, KRN_ATTR_SENSITIVE) == 0;
    if (insensitive)
        (void)_ui_attr_modify_int(component, KRN_ATTR_SENSITIVE, 1);
    const db_handle root = krn_is_available(component, 1) == 1 ? _ui_krn_get_tab_root(component) : DB_HANDLE_ERROR;
    if (insensitive)
        (void)_ui_attr_modify_int(component, KRN_ATTR_SENSITIVE, 0);
    // A tab root that is unmanaged or unmapped hides the component on it. This is reported, yet
    // the operation still answers 0, so a caller cannot tell from the result that the pointer
    // stayed put.
    if (!krn_live(root) || krn_is_managed(root) != 1 || krn_int_or(root, ATTR_MAPPED, 1) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "MoveCursor: component %s is not viewable", component_path(component));
        return 0;
    }
    // The target is worked out again from the component's origin, now with the offset or the
    // centre and the clamping to the work area.
    if (screen_target(component, x, y, false, &target) != 0)
        return -1;
    // Without a live desktop no move is made and the answer is still 0.
    if (krn_live(desktop)) {
        ui_attr_slot arguments[] = {target.x, target.y, flags};
        (void)_ui_krn_class_do_voperation(desktop, OP_MOVE_CURSOR, arguments);
    }
    return 0;
}

// Repeats the visible side of a recorded action: it shows the component, then moves the pointer or
// the focus. The results of these steps are dropped, so the answer is 0 whatever happens.
int replay_action(db_handle component, int32_t action)
{
    (void)_ui_krn_display_component(component);
    switch (action) {
    // A drag starts at the component's centre, with flag 1 handed to the desktop.
    case UI_ACTION_DRAG:
        (void)move_cursor(component, UNSET, UNSET, 1);
        (void)_ui_help_notify(component, HELP_ENTER);
        break;
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_ENTER: {
        // These actions use the recorded drag position instead of the centre. A drop passes flag
        // 1, the other two pass 0, and without a recorded position the pointer stays where it is.
        ui_point position = {};
        if (_ui_krn_dnd_get_pointer_pos(&position) == 0)
            (void)move_cursor(component, position.x, position.y, action == UI_ACTION_DROP ? 1 : 0);
        break;
    }
    // Pointer and help come before the focus, so the component is already entered when the focus
    // reaches it.
    case UI_ACTION_FOCUS_IN:
        (void)move_cursor(component, UNSET, UNSET, 0);
        (void)_ui_help_notify(component, HELP_ENTER);
        (void)_ui_krn_set_device_focus(component);
        break;
    default:
        break;
    }
    return 0;
}

// Positions as coordinates, sizes as distances; to the screen or back.
int scale_values(db_handle component, int32_t* values, int32_t positions, int32_t sizes, bool to_screen)
{
    // The values must lie together as 32-bit integers, positions first. Point, size and rectangle
    // are passed as counts of 2 and 0, 0 and 2, 2 and 2.
    if (values == nullptr)
        return -1;
    // A component with high-DPI handling on already works in screen units, so its values stay as
    // they are and the call succeeds.
    if (krn_int_or(component, ATTR_HIGH_DPI_ENABLED, 0) != 0)
        return 0;
    // For the rectangle 10, 20, 100, 50 the first two values are scaled as coordinates and the
    // last two as distances. The way back uses the same inverse for both.
    for (int32_t i = 0; i < positions + sizes; ++i) {
        if (!to_screen)
            values[i] = _ui_scale_inverse(values[i]);
        else
            values[i] = i < positions ? _ui_scale_init(values[i]) : _ui_scale_delta(values[i]);
    }
    return 0;
}

int write_trail_action(db_handle owner)
{
    db_handle component = DB_HANDLE_ERROR;
    void* command = nullptr;
    int32_t action = 0;
    // Refused unless the action being handled belongs to this owner, has no command attached and
    // is a valid trail action for its class. The first call fills the variables the later tests
    // read, so it must stay in front.
    if (_ui_krn_current_action(nullptr, &component, &command, nullptr, nullptr, &action) != 0 || component != owner ||
        command != nullptr || action == 0 || _ui_krn_is_sub_component(owner) ||
        !_ui_krn_valid_trail_action(_ui_krn_get_class_id(owner), action))
        return -1;
    // An action whose trail output is on is written anyway.
    if (_ui_krn_get_trail_output(owner, action) != 1)
        (void)_ui_krn_loop_trail_current_action(owner);
    return 0;
}

// Hands out the callbacks of one action as three parallel arrays with a shared count. The blocks
// come from getmem and belong to the caller.
int inquire_action(db_handle component, const krn_op_args& args)
{
    // The null pointers matter: the three xar_free calls at the end run whether or not the query
    // succeeded.
    int32_t count = 0;
    KrnActionCallbackFn** functions = nullptr;
    intptr_t* data = nullptr;
    intptr_t* extra = nullptr;
    const int result = _ui_krn_get_action_callbacks(component, args.integer(0), &count, &functions, &data, &extra);
    if (result == 0) {
        krn_put(args.pointer<int32_t>(1), count);
        // Copies one array, whatever its element type. A null out pointer skips that array, and a
        // count of 0 hands out a null pointer instead of an empty block.
        auto copy_out = [count](auto* items, auto** out) {
            using Item = std::remove_pointer_t<decltype(items)>;
            if (out == nullptr)
                return;
            *out = count > 0 ? static_cast<Item*>(getmem(count * sizeof(Item))) : nullptr;
            // The null test covers both an empty list and a block that could not be had.
            for (int32_t i = 0; *out != nullptr && i < count; ++i)
                (*out)[i] = items[i];
        };
        copy_out(functions, args.pointer<KrnActionCallbackFn**>(2));
        copy_out(data, args.pointer<intptr_t*>(3));
        copy_out(extra, args.pointer<intptr_t*>(4));
    }
    // These are extensible arrays that must go back through xar_free, which is why the caller
    // receives plain copies rather than the arrays themselves.
    xar_free(&functions);
    xar_free(&data);
    xar_free(&extra);
    return result == 0 ? 0 : -1;
}

// Gives the platform handle of a logical font. The out pointer is written just on success.
int sysdep_font(db_handle component, int32_t kind, void** out)
{
    if (out == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: NULL return pointer given for component <%s>", "GetSysdepFont",
                    component_path(component));
        return -1;
    }
    // Accepts 0 to 6; the kind goes straight to the font lookup below.
    if (kind < 0 || kind >= LOGICAL_FONT_KINDS) {
        uimsg_error(UIMSG_APPLICATION, "%s: Invalid font given for component <%s>", "GetSysdepFont", component_path(component));
        return -1;
    }
    // Null for a kind that passed the range check is reported as an internal error, not as a
    // mistake of the application.
    void* handle = _ui_krn_font_role_native(kind);
    if (handle == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: _ui_krn_font_get_sysdep_handle FAILED for component <%s>", SELF,
                    component_path(component));
        return -1;
    }
    *out = handle;
    return 0;
}

int sysdep_color(db_handle component, int32_t color, int32_t* out)
{
    if (out == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: NULL return pointer given for component <%s>", "GetSysdepColor",
                    component_path(component));
        return -1;
    }
    // Accepts a table index from 0 to 255 or a value with the direct colour bit set: 0x01FF0000
    // passes, 256 does not.
    const bool valid = (color >= 0 && color < COLOR_TABLE_SIZE) || (color & COLOR_RGB_FLAG) != 0;
    if (!valid) {
        uimsg_error(UIMSG_APPLICATION, "%s: Invalid color given for component <%s>", "GetSysdepColor",
                    component_path(component));
        return -1;
    }
    *out = _ui_krn_color_to_native(color);
    return 0;
}

int comp_dep_info(db_handle component, const krn_op_args& args)
{
    krn_put(args.pointer<void*>(0), _ui_get_native_instance());
    // When present, the attribute points to an array whose first two entries are handed out.
    // Without it both are answered as null, and the operation still succeeds.
    void* const* parts = krn_holds(component, UI_ATTR_CLASS_PARTS)
                             ? static_cast<void* const*>(_ui_attr_retrieve_ptr(component, UI_ATTR_CLASS_PARTS))
                             : nullptr;
    krn_put(args.pointer<void*>(1), parts != nullptr ? parts[0] : nullptr);
    krn_put(args.pointer<void*>(2), parts != nullptr ? parts[1] : nullptr);
    return 0;
}

// Label and HelpText are wide texts: they are handed out as wide copies.
char16_t* wide_copy_of(db_handle component, int32_t attribute)
{
    const auto* text = reinterpret_cast<const char16_t*>(krn_text_or_null(component, attribute));
    // Each call allocates a new string, so the text handed out does not change when the attribute
    // does.
    return text != nullptr ? wcstr_dup(text) : nullptr;
}

int display_text(db_handle component, const krn_op_args& args)
{
    // The rectangle is optional and relative to the component itself, hence the 0, 0 origin. A
    // component holding neither a label nor a help text gets an empty one.
    if (auto* rect = args.pointer<ui_rect>(1)) {
        const bool shown = krn_holds(component, UI_ATTR_LABEL) || krn_holds(component, UI_ATTR_HELP_TEXT);
        *rect = shown ? ui_rect{0, 0, int_value(component, KRN_ATTR_WIDTH), int_value(component, KRN_ATTR_HEIGHT)}
                      : ui_rect{0, 0, 0, 0};
    }
    krn_put(args.pointer<char16_t*>(2), wide_copy_of(component, UI_ATTR_LABEL));
    krn_put(args.pointer<char16_t*>(3), wide_copy_of(component, UI_ATTR_HELP_TEXT));
    return 0;
}

// The device creates the menu from the same slots, and then the owner's attribute records the name
// from slot 0. In this order the attribute is not set to a menu the device refused.
int add_popup_menu(db_handle component, const krn_op_args& args)
{
    const db_handle owner = _ui_krn_get_owner(component);
    // Tested before the menu is created, so an owner that cannot hold a popup menu leaves nothing
    // behind on the device.
    if (!krn_holds(owner, ATTR_POPUP_MENU))
        return -1;
    if (_ui_krn_class_do_voperation(krn_get_device(owner), KRN_OP_ADD_COMPONENT, const_cast<ui_attr_slot*>(args.slots)) ==
        -1)
        return -1;
    return _ui_krn_class_modify(owner, ATTR_POPUP_MENU, args.pointer<const char>(0), 0);
}

int delete_popup_menu(db_handle component)
{
    const db_handle owner = _ui_krn_get_owner(component);
    const char* name = krn_text_or_null(owner, ATTR_POPUP_MENU);
    if (name == nullptr || *name == '\0')
        return -1;
    // The copy is needed because the next statement overwrites the attribute the name was read
    // from, while the device still has to be told which menu to delete.
    char* old_name = cstr_dup(name);
    int result = _ui_krn_class_modify(owner, ATTR_POPUP_MENU, "", 0) == -1 ? -1 : 0;
    // The device deletes the menu just when the owner has let go of its name; otherwise the
    // attribute would name a menu that is gone.
    if (result == 0) {
        ui_attr_slot arguments[] = {static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(old_name))};
        result = _ui_krn_class_do_voperation(krn_get_device(owner), OP_DELETE_COMPONENT, arguments);
    }
    // Reached on success and failure alike, after the device has finished with the name.
    freemem(old_name);
    return result;
}

// Answers just for the component that is the current drop target. What out points to depends on
// the operation: a ui_point for position and origin, a single integer for corner and key.
int drop_query(db_handle component, int32_t operation, void* out)
{
    if (out == nullptr || component != _ui_dnd_get_target())
        return -1;
    switch (operation) {
    case OP_GET_DROP_POSITION:
        return _ui_krn_dnd_get_pointer_pos(static_cast<ui_point*>(out)) == 0 ? 0 : -1;
    case OP_GET_DROP_ORIGIN:
        return _ui_krn_dnd_get_target_pos(static_cast<ui_point*>(out)) == 0 ? 0 : -1;
    case OP_GET_DROP_CORNER:
        *static_cast<int32_t*>(out) = _ui_krn_dnd_get_drop_zone();
        return 0;
    default:
        *static_cast<int32_t*>(out) = _ui_krn_dnd_get_modifiers();
        return 0;
    }
}

int press_default_button(db_handle component)
{
    // Counted before the press, because the press can queue actions of its own; the flush
    // afterwards is given the earlier count.
    const int32_t pending = _ui_krn_loop_actions_pending();
    (void)_ui_krn_press_default_button(component);
    _ui_flush_actions_hook(pending);
    return 0;
}

// The actions that leave the keyboard focus where it is.
int takes_focus_on(int32_t action)
{
    static constexpr int32_t kKeepFocus[] = {
        UI_ACTION_CLOSE,         UI_ACTION_RESIZE,         UI_ACTION_MOVE,           UI_ACTION_DRAG,
        UI_ACTION_DROP,          UI_ACTION_FOCUS_OUT,      UI_ACTION_ENTER,          UI_ACTION_EXIT,
        UI_ACTION_HELP,          UI_ACTION_TRAIL,          UI_ACTION_DRAG_OVER,      UI_ACTION_DROP_OVER_NOTHING,
        UI_ACTION_DRAG_FINISHED, UI_ACTION_DRAG_ENTER,     UI_ACTION_DRAG_LEAVE,     UI_ACTION_DRAG_OVER_NOTHING,
        UI_ACTION_TIMER,         UI_ACTION_DRAG_CANCELLED, UI_ACTION_DOCKED,         UI_ACTION_UNDOCKED,
        UI_ACTION_HTML_ENTER,    UI_ACTION_HTML_EXIT,      UI_ACTION_HTML_ACTIVATE,  UI_ACTION_HTML_R_BUTTON_ARM,
        UI_ACTION_BEGIN_RESIZE,  UI_ACTION_END_RESIZE,     UI_ACTION_BEGIN_MOVE,     UI_ACTION_END_MOVE,
        UI_ACTION_WINDOW_ACTIVATE, UI_ACTION_WINDOW_DEACTIVATE, UI_ACTION_APPLICATION,
    };
    // An action that is not in the table, including an unknown number, answers 1 and so takes the
    // focus.
    return std::find(std::begin(kKeepFocus), std::end(kKeepFocus), action) == std::end(kKeepFocus) ? 1 : 0;
}

// The device answers 0; any other component passes the operation up. A
// pop-up menu is its own parent: there the walk ends as at a device.
int pass_to_parent(db_handle component, int32_t operation, const krn_op_args& args)
{
    if (component == krn_get_device(component))
        return 0;
    const db_handle parent = _ui_krn_get_parent(component);
    if (parent == component)
        return 0;
    // The slots go up unchanged, so an ancestor that answers writes straight into the original
    // caller's outputs. A parent using this default passes the operation on again.
    return _ui_krn_class_do_voperation(parent, operation, const_cast<ui_attr_slot*>(args.slots));
}

bool is_ignored_private(int32_t operation)
{
    static constexpr int32_t kIgnored[] = {2112, 2123, 2124, 2125, 2170, 2183, 2192, 2198, 2278, 2388, 2389, 2390};
    return std::find(std::begin(kIgnored), std::end(kIgnored), operation) != std::end(kIgnored);
}

// The last stop for an operation: each case reads its own slots, and the meaning of a slot number
// changes from case to case.
int generic_operation(db_handle component, int32_t operation, const krn_op_args& args)
{
    switch (operation) {
    case OP_GET_COMPONENT_SIZE:
        return get_pair(component, args, KRN_ATTR_WIDTH, KRN_ATTR_HEIGHT, "GetComponentSize: Arguments are NULL for %s");
    case OP_GET_COMPONENT_MIN_SIZE:
        return get_pair(component, args, KRN_ATTR_MIN_WIDTH, KRN_ATTR_MIN_HEIGHT,
                        "GetComponentMinSize: Arguments are NULL for %s");
    case OP_GET_COMPONENT_POS:
        return get_pair(component, args, KRN_ATTR_POSITION_X, KRN_ATTR_POSITION_Y, "GetComponentPos: Arguments are NULL for %s");
    case OP_GET_COMPONENT_RECT:
        return get_rect(component, args.pointer<ui_rect>(0));
    case OP_SET_COMPONENT_SIZE: {
        // set_rect makes the same test, but would name SetComponentRect in its message.
        if (krn_can_set_size_pos(component) != 1)
            return application_error("SetComponentSize: Sizing not allowed for %s", component);
        // The position is kept. A negative width or height keeps that side too, so one of the two
        // can be set alone.
        const ui_rect rect = {UNSET, UNSET, args.integer(0), args.integer(1)};
        return set_rect(component, &rect);
    }
    case OP_SET_COMPONENT_POS: {
        if (krn_can_set_size_pos(component) != 1)
            return application_error("SetComponentPos: Positioning not allowed for %s", component);
        // The unset sizes keep their stored values, yet set_rect still holds them against the
        // minimums.
        const ui_rect rect = {args.integer(0), args.integer(1), UNSET, UNSET};
        return set_rect(component, &rect);
    }
    case OP_SET_COMPONENT_ANCHOR_POS:
        return set_anchor_pos(component, args.integer(0), args.integer(1), args.integer(2));
    case OP_SET_COMPONENT_RECT:
        return set_rect(component, args.pointer<const ui_rect>(0));
    case OP_GET_COMP_SCREEN_POS: {
        auto* x = args.pointer<int32_t>(0);
        auto* y = args.pointer<int32_t>(1);
        if (x == nullptr && y == nullptr)
            return application_error("GetCompScreenPos: Arguments are NULL for %s", component);
        return screen_position(component, x, y, true);
    }
    case OP_GET_COMP_SCREEN_RECT: {
        auto* rect = args.pointer<ui_rect>(0);
        if (rect == nullptr)
            return application_error("GetCompScreenRect: Arguments are NULL for %s", component);
        // The position is stored in the rectangle just on success, so a failure leaves the
        // caller's rectangle untouched.
        if (screen_position(component, &rect->x, &rect->y, true) != 0)
            return -1;
        // The stored size is given as it is, without the conversion get_rect applies, to match a
        // position in screen units.
        rect->width = int_value(component, KRN_ATTR_WIDTH);
        rect->height = int_value(component, KRN_ATTR_HEIGHT);
        return 0;
    }
    case OP_GET_SCREEN_RECT: {
        auto* rect = args.pointer<ui_rect>(0);
        if (rect == nullptr)
            return application_error("GetScreenRect: NULL rectangle specified for %s", component);
        (void)_ui_monitor_of_component(component, nullptr, nullptr, rect, nullptr, nullptr);
        return 0;
    }
    case OP_SCALE_POINT_TO_SCREEN:
    case OP_SCALE_POINT_FROM_SCREEN:
        return scale_values(component, args.pointer<int32_t>(0), 2, 0, operation == OP_SCALE_POINT_TO_SCREEN);
    case OP_SCALE_SIZE_TO_SCREEN:
    case OP_SCALE_SIZE_FROM_SCREEN:
        return scale_values(component, args.pointer<int32_t>(0), 0, 2, operation == OP_SCALE_SIZE_TO_SCREEN);
    case OP_SCALE_RECT_TO_SCREEN:
    case OP_SCALE_RECT_FROM_SCREEN:
        return scale_values(component, args.pointer<int32_t>(0), 2, 2, operation == OP_SCALE_RECT_TO_SCREEN);
    case OP_REDRAW_COMPONENT:
        (void)_ui_component_redraw(component, nullptr, 0);
        return 0;
    case OP_SET_CURSOR_POS:
        return set_cursor_pos(component, args.integer(0), args.integer(1));
    case OP_MOVE_CURSOR:
        return move_cursor(component, args.integer(0), args.integer(1), args.integer(2));
    case KRN_OP_REPLAY_ACTION:
        return replay_action(component, args.integer(0));
    // Trail settings are looked up on the owner, so a part of a component shares those of the
    // whole. Answers other than 1 are reported as 0.
    case OP_GET_ACTION_TRAIL_OUTPUT: {
        auto* out = args.pointer<int32_t>(1);
        if (out == nullptr)
            return -1;
        *out = _ui_krn_get_trail_output(_ui_krn_get_owner(component), args.integer(0)) == 1 ? 1 : 0;
        return 0;
    }
    case OP_SET_ACTION_TRAIL_OUTPUT:
        return _ui_krn_set_trail_output(_ui_krn_get_owner(component), args.integer(0), args.integer(1));
    case OP_WRITE_TRAIL_ACTION:
        return write_trail_action(_ui_krn_get_owner(component));
    case OP_GET_ACTION_CMD_UPDATE: {
        const db_handle owner = _ui_krn_get_owner(component);
        auto* out = args.pointer<int32_t>(1);
        // An action the owner does not support gives -1 and leaves the output unwritten, so a
        // caller cannot mistake a leftover value for a setting.
        if (out == nullptr || _ui_krn_action_supported(owner, args.integer(0)) != 1)
            return -1;
        *out = _ui_krn_get_action_cmd_update(owner, args.integer(0));
        return 0;
    }
    case OP_SET_ACTION_CMD_UPDATE: {
        const db_handle owner = _ui_krn_get_owner(component);
        // The same support test as for reading; the value is then reduced to 0 or 1 before it is
        // stored.
        if (_ui_krn_action_supported(owner, args.integer(0)) != 1)
            return -1;
        (void)_ui_krn_set_action_cmd_update(owner, args.integer(0), args.integer(1) != 0 ? 1 : 0);
        return 0;
    }
    case OP_INQUIRE_ACTION:
        return inquire_action(component, args);
    case OP_GET_SYSDEP_FONT:
        return sysdep_font(component, args.integer(0), args.pointer<void*>(1));
    case OP_GET_SYSDEP_COLOR:
        return sysdep_color(component, args.integer(0), args.pointer<int32_t>(1));
    case OP_GET_COMP_DEP_INFO:
        return comp_dep_info(component, args);
    case OP_GET_FORMATTED_TEXT:
    case OP_GET_SYMBOL_TEXT: {
        const auto* text = args.pointer<const char16_t>(0);
        auto* out = args.pointer<char16_t*>(1);
        if (text == nullptr || out == nullptr)
            return -1;
        const int result = operation == OP_GET_FORMATTED_TEXT ? _ui_krn_rtext_symbols_to_markup(component, text, out)
                                                               : _ui_krn_rtext_markup_to_symbols(component, text, out);
        return result == 0 ? 0 : -1;
    }
    case OP_GET_HELP_TEXT:
        // Hands out the text as read from the attribute, not a copy as display_text does, so the
        // caller must neither free nor change it.
        krn_put(args.pointer<const char*>(1), krn_text_or_null(component, UI_ATTR_HELP_TEXT));
        return 0;
    case OP_GET_DISPLAY_TEXT:
        return display_text(component, args);
    case OP_GET_HELPTAG: {
        auto* out = args.pointer<char*>(0);
        if (out == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "GetHelptag: NULL pointer for HelpTag");
            return -1;
        }
        return _ui_krn_loop_help_get_helptag(component, out);
    }
    // The default reports no item at the position by storing null in slot 1; a class that has
    // items must answer this itself.
    case OP_GET_ITEM_FROM_POSITION:
        krn_put(args.pointer<char*>(1), static_cast<char*>(nullptr));
        return 0;
    case OP_ADD_POPUP_MENU:
        return add_popup_menu(component, args);
    case OP_DELETE_POPUP_MENU:
        return delete_popup_menu(component);
    case OP_GET_DROP_POSITION:
    case OP_GET_DROP_ORIGIN:
    case OP_GET_DROP_CORNER:
    case OP_GET_DROP_KEY:
        return drop_query(component, operation, args.pointer<void>(0));
    case OP_HELP_ENTER_ITEM:
    case OP_HELP_LEAVE_ITEM:
        (void)_ui_help_notify(component, operation == OP_HELP_ENTER_ITEM ? HELP_ENTER : HELP_LEAVE);
        return 0;
    case OP_PRESS_DEFBTN:
        return press_default_button(component);
    case OP_DRAG_MENU:
        (void)_ui_krn_dnd_show_drag_menu(component);
        return 0;
    case OP_TAKE_FOCUS_ON_ACTION:
        krn_put(args.pointer<int32_t>(1), takes_focus_on(args.integer(0)));
        return 0;
    case OP_ANSWERS_ONE:
        krn_put(args.pointer<int32_t>(0), 1);
        return 0;
    case OP_PASS_TO_PARENT:
    case OP_PASS_LIST_TO_PARENT:
        return pass_to_parent(component, operation, args);
    case OP_CODE_TEST: {
        const int32_t code = args.integer(0);
        krn_put(args.pointer<int32_t>(1), code == 3 || code == 4 || code == 15 ? 1 : 0);
        return 0;
    }
    // Accepted without reading its argument, so callers do not get the unsupported message.
    case OP_TAKES_ONE_INT:
        return 0;
    default:
        // The list is consulted last, after the cases above have had their turn; anything not on
        // it is reported to the application.
        if (is_ignored_private(operation))
            return 0;
        uimsg_error(UIMSG_APPLICATION, "Unsupported operation %d, for component: %s", operation, component_path(component));
        return -1;
    }
}

} // namespace

// Offers the operation to the special modules in turn. The first to return true has filled result
// and ends the chain; if none claims it, generic_operation answers.
int superclass_do_operation(db_handle component, int32_t operation, void* arguments)
{
    // Wraps the caller's slot array without copying it, so outputs written through args reach the
    // caller directly.
    const krn_op_args args{static_cast<const ui_attr_slot*>(arguments)};
    int result = 0;
    if (superclass_introspection_operation(component, operation, args, &result) ||
        superclass_callback_operation(component, operation, args, &result) ||
        superclass_menu_operation(component, operation, args, &result) ||
        superclass_image_operation(component, operation, args, &result))
        return result;
    return generic_operation(component, operation, args);
}
