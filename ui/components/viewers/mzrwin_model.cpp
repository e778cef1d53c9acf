// This module implements the MZRWindow component: its class record, the
// binding of the embedded graphics library by name (once per process),
// one library window per component made inside the inner view's native
// window and resized and destroyed with it, the library's redraw
// notifications, the content sizes, and the hosting of children at free
// positions over the content area.
#include "ui/components/viewers/mzrwin.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_ids.h"
#include "ui/components/viewers/internal/freepos_internal.h"
#include "ui/components/viewers/internal/mzrwin_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/internal/krn_bound.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_event.h"
#include "ui/style/style.h"

namespace mzrwin {
namespace {

using namespace drawarea;

// This is the answer of _ui_dlg_can_get_user_input that dialog_blocked turns into a 1 for the
// library; other answers become 0.
constexpr int32_t INPUT_BLOCKED = 2;
constexpr int32_t INPUT_STATE_CHANGED = UI_ACTION_PRIVATE_RESTART;
// Without graphics the library is given this as its parent window.
void* const NO_GRAPHICS_PARENT = reinterpret_cast<void*>(intptr_t{1});
// Redraw kinds of a child's view.
constexpr int32_t REDRAW_NOW = 1;
// library_redrew picks this kind for a double-buffered window, except while a trail or a mapkey is
// running.
constexpr int32_t REDRAW_BUFFERED = 3;

// Pairs each private attribute with its underscored name. The UI_ATTR_LIST_END entry closes the
// table, which carries no count, so new pairs go before it.
const ui_krn_private_attr s_mzr_private_attrs[] = {
    {ATTR_KEY_INSERTED, "_MZRKeyInserted"},   {ATTR_GRABBED, "_MZRGrabbed"},
    {ATTR_CHILD_WINDOWS, "_MZRChildWindows"}, {ATTR_TOP_COLOR, "_MZRTopColor"},
    {ATTR_BOTTOM_COLOR, "_MZRBottomColor"},   {ATTR_LAST_KEY, "_MZRLastKey"},
    {ATTR_LAST_MODIFIERS, "_MZRLastModifiers"}, {ATTR_MZR_WIDTH, "_MZRWidth"},
    {ATTR_MZR_HEIGHT, "_MZRHeight"},          {ATTR_TOUCH_HIGHLIGHT, "_MZRTouchHighlight"},
    {ATTR_MZR_DISPLAY, "_MZRDisplay"},        {ATTR_MZR_PARENT, "_MZRParent"},
    {ATTR_MZR_FOCUS, "_MZRFocus"},            {ATTR_KEYS_PRESSED, "_MZRKeysPressed"},
    {ATTR_IME_POSITION, "_MZRIMEPosition"},   {UI_ATTR_LIST_END, nullptr},
};

// Starting values of a new window. NAKED sizes are unscaled content sizes and MZR sizes are in
// scaled units, which is why both start at 100 but are later written separately. A minimum of -1
// means that there is none. The font size entry holds the address of a constant, not the number
// itself, and UI_ATTR_END must stay last.
const ui_attr_default s_mzr_class_defaults[] = {
    {ATTR_ATTACH_LEFT, 1}, {ATTR_ATTACH_RIGHT, 1}, {ATTR_ATTACH_TOP, 1}, {ATTR_ATTACH_BOTTOM, 1},
    {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1}, {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1},
    {ATTR_WIDTH_GROUP, 0}, {ATTR_HEIGHT_GROUP, 0}, {ATTR_HELP_TYPE, 2},
    {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")}, {ATTR_VISIBLE, 1}, {ATTR_MAPPED, 0},
    {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1}, {ATTR_CURSOR, text_default("")}, {ATTR_STYLE, text_default("")},
    {ATTR_STYLE_AWARE, 0}, {ATTR_STYLE_ID, 0}, {ATTR_FONT_CLASS, 0}, {ATTR_FONT_NAME, text_default("")},
    {ATTR_FONT_STYLE, 0}, {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)},
    {ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)}, {ATTR_USER_DATA, 0}, {ATTR_FOREGROUND, 21},
    {ATTR_BACKGROUND, 20}, {ATTR_MZR_CALLBACKS, 1}, {ATTR_TRACKING, 0}, {ATTR_ALLOW_CHORDING, 0},
    {ATTR_ALLOW_KEY_CHORDING, 0}, {ATTR_ALLOW_GESTURES, 1}, {ATTR_ALLOW_TOUCH_DRAG, 0}, {ATTR_QORE_WINDOW, 0},
    {ATTR_NAKED_WIDTH, 100}, {ATTR_NAKED_HEIGHT, 100}, {ATTR_NAKED_MIN_WIDTH, -1}, {ATTR_NAKED_MIN_HEIGHT, -1},
    {ATTR_VALID_DRAG_SITE, 0}, {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0},
    {ATTR_DRAG_CURSOR, text_default("UI drag move cursor image")},
    {ATTR_ILLEGAL_DRAG_CURSOR, text_default("UI illegal cursor image")}, {ATTR_DRAG_ITEM, text_default("")},
    {ATTR_RECTANGLE, 0}, {ATTR_DECORATED, 1}, {ATTR_ALLOW_MOUSE_WHEEL, 1}, {ATTR_DEFAULT_BUTTON_ACTION, 1},
    {ATTR_KEYBOARD_INPUT, 0}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_ALWAYS_ALLOW_EVENTS, 0}, {ATTR_KEY_PRESSED, 0},
    {ATTR_MZR_WINDOW, 0}, {ATTR_USE_ATTACHMENTS, 0}, {ATTR_USE_OFFSETS, 0}, {ATTR_SIZE_BY_CONTENTS, 0},
    {ATTR_HIGH_DPI_ENABLED, 1}, {ATTR_DOUBLE_BUFFERED, 0}, {ATTR_HIGHLIGHT, 0}, {ATTR_CURSOR_POS, 0},
    {ATTR_CLASS_PARTS, 0}, {ATTR_KEY_INSERTED, 0}, {ATTR_GRABBED, 0}, {ATTR_CHILD_WINDOWS, 0},
    {ATTR_TOP_COLOR, DEFAULT_TOP_COLOR}, {ATTR_BOTTOM_COLOR, DEFAULT_BOTTOM_COLOR}, {ATTR_LAST_KEY, 0},
    {ATTR_LAST_MODIFIERS, 0}, {ATTR_MZR_WIDTH, 100}, {ATTR_MZR_HEIGHT, 100}, {ATTR_TOUCH_HIGHLIGHT, -1},
    {ATTR_MZR_DISPLAY, 0}, {ATTR_MZR_PARENT, 0}, {ATTR_MZR_FOCUS, 0}, {ATTR_KEYS_PRESSED, 0},
    {ATTR_IME_POSITION, 0}, {UI_ATTR_END, 0},
};

// The attributes handed to the class record as application attributes. State that the window keeps
// for itself, such as ATTR_CURSOR_POS, ATTR_HIGHLIGHT and ATTR_CLASS_PARTS, has a default above
// but is left out here.
const int32_t s_mzr_appl_attrs[] = {
    ATTR_WIDTH_GROUP,      ATTR_HEIGHT_GROUP,     ATTR_HELP_TYPE,         ATTR_HELP_TEXT,
    ATTR_VISIBLE,          ATTR_MAPPED,           ATTR_MOUSE_INPUT,       ATTR_SENSITIVE,
    ATTR_CURSOR,           ATTR_STYLE,            ATTR_STYLE_AWARE,       ATTR_FONT_CLASS,
    ATTR_FONT_NAME,        ATTR_FONT_STYLE,       ATTR_FONT_SIZE,         ATTR_USER_DATA,
    ATTR_FOREGROUND,       ATTR_BACKGROUND,       ATTR_MZR_CALLBACKS,     ATTR_TRACKING,
    ATTR_ALLOW_CHORDING,   ATTR_ALLOW_KEY_CHORDING, ATTR_ALLOW_GESTURES,  ATTR_ALLOW_TOUCH_DRAG,
    ATTR_QORE_WINDOW,      ATTR_NAKED_WIDTH,      ATTR_NAKED_HEIGHT,      ATTR_NAKED_MIN_WIDTH,
    ATTR_NAKED_MIN_HEIGHT, ATTR_VALID_DRAG_SITE,  ATTR_VALID_DROP_SITE,   ATTR_VALID_DROP_TYPES,
    ATTR_DRAG_CURSOR,      ATTR_ILLEGAL_DRAG_CURSOR, ATTR_DRAG_ITEM,      ATTR_RECTANGLE,
    ATTR_DECORATED,        ATTR_ALLOW_MOUSE_WHEEL, ATTR_DEFAULT_BUTTON_ACTION, ATTR_KEYBOARD_INPUT,
    ATTR_MODAL_OVERRIDE,   ATTR_ALWAYS_ALLOW_EVENTS, ATTR_KEY_PRESSED,    ATTR_MZR_WINDOW,
    ATTR_USE_ATTACHMENTS,  ATTR_USE_OFFSETS,      ATTR_SIZE_BY_CONTENTS,  ATTR_HIGH_DPI_ENABLED,
    ATTR_DOUBLE_BUFFERED,
};
// Twelve rows of four and one last entry make 49. Adding or removing an attribute stops the build
// until this number is changed too, so the list cannot change by accident.
static_assert(std::size(s_mzr_appl_attrs) == 49);

// Operation identifiers defined here for the two operations that are listed below and handled in
// mzrwin_do_operation.
enum : int32_t {
    OP_INSERT_KEY = 2173,
    OP_SET_IME_POSITION = 2353,
};

// Operations registered with the class. mzrwin_do_operation also answers OP_REPLAY_ACTION and
// OP_TAKE_FOCUS_ON_ACTION, which are not listed here.
const int32_t s_mzr_operations[] = {
    OP_GET_CURSOR_POS,   OP_GET_KEY_PRESSED,  OP_INSERT_KEY,       OP_ADD_COMPONENT,
    OP_DELETE_COMPONENT, OP_REPARENT_COMPONENT, OP_SET_FONT,       OP_SET_IME_POSITION,
    OP_GET_CONTENT_SIZE, OP_GET_CONTENT_MIN_SIZE, OP_SET_CONTENT_SIZE, OP_SET_CONTENT_MIN_SIZE,
};

// Actions registered for trails. Those that replay_action has no case for, such as Exit, Wheel and
// the focus changes, are replayed by the superclass.
const int32_t s_mzr_trail_actions[] = {
    UI_ACTION_FOCUS_IN,          UI_ACTION_FOCUS_OUT,         UI_ACTION_KEY,             UI_ACTION_MOVE,
    UI_ACTION_ENTER,             UI_ACTION_EXIT,              UI_ACTION_L_BUTTON_ARM,    UI_ACTION_L_BUTTON_DISARM,
    UI_ACTION_L_BUTTON_ACTIVATE, UI_ACTION_L_BUTTON_DBL_CLK,  UI_ACTION_M_BUTTON_ARM,    UI_ACTION_M_BUTTON_DISARM,
    UI_ACTION_M_BUTTON_ACTIVATE, UI_ACTION_M_BUTTON_DBL_CLK,  UI_ACTION_R_BUTTON_ARM,    UI_ACTION_R_BUTTON_DISARM,
    UI_ACTION_R_BUTTON_ACTIVATE, UI_ACTION_R_BUTTON_DBL_CLK,  UI_ACTION_WHEEL,
};

// The methods that stood in the instance table before this class put its own there. The
// replacements call them for whatever they do not handle themselves.
struct mzr_saved_methods {
    KrnOperationFn* do_operation;
    KrnActionFn* write_trail_data;
    KrnReadTrailFn* read_trail_data;
};
mzr_saved_methods& mzr_superclass()
{
    // One copy serves the whole process. It starts with null pointers and is filled by
    // _ui_mzrwin_get_methods, so callers test a pointer before calling through it.
    static mzr_saved_methods saved{};
    return saved;
}

// ---- The library ---------------------------------------------------------------------------------

template <typename Fn>
struct bound_name {
    // Null can mean that the name was not asked for yet or that it was not found, so this pointer
    // alone cannot say whether to look again.
    Fn* function = nullptr;
    // Goes to krn_bound_once beside the pointer, to tell a name already asked for from a new one.
    bool looked = false;
    Fn* get(const char* name) { return krn_bound_once(name, function, looked); }
};

// Holds the state of the binding: whether the pass over the names was made, the table that the
// rest of the code uses, and one lookup slot per name. The table's optional functions may stay
// null even when the library is in use.
struct library_binding {
    bool bound = false;
    library functions{};
    bound_name<MzrCreateFn> create;
    bound_name<MzrDestroyFn> destroy;
    bound_name<MzrResizeFn> resize;
    bound_name<MzrSetRedrawCbFn> set_redraw_cb;
    bound_name<MzrGetBGColorsFn> get_bg_colors;
    bound_name<MzrGetBGImageFn> get_bg_image;
    bound_name<MzrWindowFn> record_mouse_motion;
    bound_name<MzrMouseCbFn> mouse_cb;
    bound_name<MzrBlockedCbFn> blocked_cb;
    bound_name<MzrTouchHighlightFn> touch_highlight;
};

library_binding& binding()
{
    // Returned by reference, because bound_library fills it in place and _ui_mzrwin_forget_library
    // assigns a fresh one over it.
    static library_binding state;
    return state;
}

// Callbacks carry the window as a plain integer, which may arrive after the window is gone. The
// handle is therefore checked first, then the class, before an attribute of it is trusted to be an
// MZRWindow's.
bool alive(db_handle window)
{
    return db_is_key_handle(window) && int_or(window, ATTR_CLASS_ID, -1) == KRN_CLASS_MZR_WINDOW;
}

// Asked by the library whenever it drew: the children that show the
// window's background through (BackgroundColor 255) are drawn again when
// that background may have changed.
int library_redrew(void*, intptr_t value)
{
    // The value is the handle that mzrwin_create_instance gave to the library's create function as
    // an integer. An unrealized window has nothing to draw again, so it answers 0.
    const auto window = static_cast<db_handle>(value);
    if (!alive(window) || !is_realized(window))
        return 0;
    // With double buffering the children are redrawn after every notification, without comparing
    // colors. Playing a trail or running a mapkey asks for the immediate kind instead of the
    // buffered one.
    int32_t kind = REDRAW_NOW;
    if (flag(window, ATTR_DOUBLE_BUFFERED)) {
        kind = _ui_krn_trail_is_playing() != 0 || _ui_mapkey_running() != 0 ? REDRAW_NOW : REDRAW_BUFFERED;
    } else {
        // Without double buffering the two background colors are compared with those stored at the
        // last change. If both are the same, the children's background still holds and the loop is
        // skipped; otherwise the new pair is stored for the next comparison.
        int32_t top = 0;
        int32_t bottom = 0;
        (void)background_colors(window, &top, &bottom);
        if (top == int_or(window, ATTR_TOP_COLOR, DEFAULT_TOP_COLOR) &&
            bottom == int_or(window, ATTR_BOTTOM_COLOR, DEFAULT_BOTTOM_COLOR))
            return 1;
        (void)_ui_attr_modify_int(window, ATTR_TOP_COLOR, top);
        (void)_ui_attr_modify_int(window, ATTR_BOTTOM_COLOR, bottom);
    }
    // Private children, unrealized ones and those with a background color of their own are passed
    // over. A child lacking the attribute counts as color 0, not as NO_COLOR, and is passed over
    // as well.
    for (db_handle child = db_first_subkey(window); child != DB_HANDLE_ERROR; child = db_next_subkey(window, child)) {
        if (is_private(child) || !is_realized(child) || int_or(child, ATTR_BACKGROUND, 0) != NO_COLOR)
            continue;
        // A child without class parts is still redrawn, with a null view.
        const auto* parts = static_cast<const ui_class_parts*>(ptr_or_null(child, ATTR_CLASS_PARTS));
        (void)_ui_component_redraw(child, parts != nullptr ? parts->main_view : nullptr, kind);
    }
    return 1;
}

// Runs on the dialog's input state change, which mzrwin_create_instance registers for and
// destroy_library_window cancels. It asks for the present state instead of relying on the
// arguments, and sends the library 1 for blocked or 0 for not blocked.
int dialog_blocked(intptr_t data, intptr_t)
{
    const auto window = static_cast<db_handle>(data);
    void* own = alive(window) ? library_window(window) : nullptr;
    if (own != nullptr && bound_library().blocked_cb != nullptr)
        (void)bound_library().blocked_cb(own, _ui_dlg_can_get_user_input(window) == INPUT_BLOCKED ? 1 : 0);
    return 0;
}

// ---- The host kind --------------------------------------------------------------------------------

int32_t scaled(db_handle window, int32_t value)
{
    return scale_size(window, value);
}

ui_size content_size(db_handle window)
{
    return {scaled(window, int_or(window, ATTR_MZR_WIDTH, 100)), scaled(window, int_or(window, ATTR_MZR_HEIGHT, 100))};
}

bool every_child_nursery(db_handle window)
{
    return flag(window, ATTR_CHILD_WINDOWS);
}

// Lets the hosting code realize the window when it needs to. A window already realized is a
// success with nothing done; a platform without a realize function gives -1. The last argument
// tells the platform whether a library window will be wanted.
int realize(db_handle window)
{
    if (is_realized(window))
        return 0;
    if (platform().realize == nullptr)
        return -1;
    return platform().realize(window, bound_library().in_use ? 1 : 0);
}

// Describes this component to the shared free-position hosting code, which is passed it by
// reference in calls and as a template argument for the method slots. It therefore has to keep
// static storage and stay unchanged while the program runs.
const freepos::host_kind s_mzr_kind = {
    .name = "MZRWindow",
    .operation_caller = "mzrwin_do_operation",
    .inquire_caller = "mzrwin_inquire",
    .destroy_caller = "mzrwin_destroy_child",
    .reparent_caller = "mzrwin_reparent_component",
    .content_size = content_size,
    .every_child_nursery = every_child_nursery,
    .realize = realize,
    .create_nursery = freepos::row_create_nursery<platform>,
    .drop_nursery = freepos::row_drop_nursery<platform>,
    .place_view = freepos::row_place_view<platform>,
    .defers_changes = false,
    .reparent_placement_first = false,
};

// The same function serves the generic modify step and the direct calls in mzrwin_modify_notify
// and mzrwin_set_callback, so the platform hears of a change in one way whichever path it took.
constexpr auto* platform_notify = &freepos::row_attribute_changed<platform>;

// ---- The library window's life ---------------------------------------------------------------------

void destroy_library_window(db_handle window)
{
    // Undoes what mzrwin_create_instance did for the library. A window without one returns at
    // once, so unrealize and destroy may both call this. The stored pointer is cleared before the
    // library's destroy function runs, so code called during it finds no window through
    // library_window.
    void* own = library_window(window);
    if (own == nullptr)
        return;
    // The callback is removed with the same function and data it was added with, so other
    // MZRWindows in the same dialog keep theirs.
    const db_handle dialog = _ui_krn_get_device(window);
    if (dialog != DB_HANDLE_ERROR)
        (void)_ui_krn_class_remove_action_callback(dialog, INPUT_STATE_CHANGED, dialog_blocked,
                                                   static_cast<intptr_t>(window), 0);
    // The hook is taken off while the window is still realized, which is why callers run this
    // before the platform's unrealize.
    if (is_realized(window) && platform().hook_children != nullptr)
        (void)platform().hook_children(window, 0);
    (void)_ui_attr_modify_ptr(window, ATTR_MZR_WINDOW, nullptr);
    (void)bound_library().destroy(own);
}

// Help asked of the window goes to the library too, as a record. Without
// MZRCallbacks the fire step fires Help itself, which ran this already.
int help_to_library(intptr_t data, intptr_t)
{
    const auto window = static_cast<db_handle>(data);
    if (alive(window) && flag(window, ATTR_MZR_CALLBACKS))
        (void)fire(window, UI_ACTION_HELP, false);
    return 0;
}

// What the kernel's per-instance set-up does: the cursors, the views and,
// with the library, its window.
int mzrwin_create_instance(db_handle, db_handle window, const char*)
{
    (void)load_class_cursors(window, 0);
    // The first call in the process looks up the library's names here; later ones get the finished
    // table.
    const library& lib = bound_library();
    // Realizing comes before the library window is made, because the display and the parent passed
    // to the create function are read from attributes only after this step.
    if (!is_realized(window) && platform().realize != nullptr)
        (void)platform().realize(window, lib.in_use ? 1 : 0);
    void* made = nullptr;
    // The scaled content size is stored first and read back for the create call, so the library
    // window starts at the size that the attributes report.
    if (lib.in_use) {
        (void)_ui_attr_modify_int(window, ATTR_MZR_WIDTH, scaled(window, int_or(window, ATTR_NAKED_WIDTH, 100)));
        (void)_ui_attr_modify_int(window, ATTR_MZR_HEIGHT, scaled(window, int_or(window, ATTR_NAKED_HEIGHT, 100)));
        // Once, however often the window is realised again.
        (void)_ui_krn_remove_action(window, UI_ACTION_HELP, help_to_library);
        (void)_ui_krn_add_action(window, UI_ACTION_HELP, help_to_library, static_cast<intptr_t>(window), 0);
        // Passed by address, so the library can change the choice. Whatever it holds after the
        // call is written back, and library_redrew goes by that value.
        int32_t double_buffered = int_or(window, ATTR_DOUBLE_BUFFERED, 0);
        // A platform without a realize function has no native window to offer, so the marker
        // pointer takes the parent's place.
        void* parent = platform().realize != nullptr ? ptr_or_null(window, ATTR_MZR_PARENT) : NO_GRAPHICS_PARENT;
        // Scaling 256 and dividing by 256.0 keeps the fraction of the factor: if _ui_scale(256)
        // gives 384, the library receives 1.5.
        const double scale = _ui_scale(256) / 256.0;
        // Zero means success. After another result the pointer is reset, because the call may have
        // written to it before failing.
        if (lib.create(&made, ptr_or_null(window, ATTR_MZR_DISPLAY), parent, 0, 0,
                       int_or(window, ATTR_MZR_WIDTH, 100), int_or(window, ATTR_MZR_HEIGHT, 100), 0,
                       static_cast<intptr_t>(window), &double_buffered, scale) != 0)
            made = nullptr;
        (void)_ui_attr_modify_int(window, ATTR_DOUBLE_BUFFERED, double_buffered);
        // The blocked state is followed only for a realized window that has a library window and a
        // dialog. destroy_library_window makes the matching removal.
        const db_handle dialog = _ui_krn_get_device(window);
        if (made != nullptr && is_realized(window) && dialog != DB_HANDLE_ERROR)
            (void)_ui_krn_class_add_action_callback(dialog, INPUT_STATE_CHANGED, dialog_blocked,
                                                    static_cast<intptr_t>(window), 0);
    }
    (void)_ui_attr_modify_ptr(window, ATTR_MZR_WINDOW, made);
    // The hook needs the library window's pointer, so the attribute is stored just before this.
    if (made != nullptr && native_input_switch_on() && platform().hook_children != nullptr)
        (void)platform().hook_children(window, 1);
    // A library that is absent or whose create function failed is not an error here: the component
    // goes on with a null library window, and later steps test for that.
    return 0;
}

// ---- Sizes ------------------------------------------------------------------------------------------

// Applies an outer size (negative values keep _Width or _Height): the
// parent is told, and asked to lay the window out when it kept that size.
void apply_outer_size(db_handle window, int32_t width, int32_t height)
{
    // The current size is read before anything is written, so an axis given as negative is filled
    // in with its present value and both axes are then stored together.
    const ui_size wanted = {width >= 0 ? width : int_or(window, ATTR_WIDTH, -1),
                            height >= 0 ? height : int_or(window, ATTR_HEIGHT, -1)};
    (void)_ui_attr_modify_int(window, ATTR_WIDTH, wanted.width);
    (void)_ui_attr_modify_int(window, ATTR_HEIGHT, wanted.height);
    (void)_ui_krn_child_resized_notify(window);
    // If the notification led the parent to give the window another size, resizing to the wanted
    // one would undo that decision.
    if (int_or(window, ATTR_WIDTH, -1) == wanted.width && int_or(window, ATTR_HEIGHT, -1) == wanted.height)
        (void)_ui_krn_child_resize(window, &wanted);
}

// Takes an unscaled content size; a negative value leaves that axis as it is. mzrwin_post_modify
// calls this with both axes kept when an attribute is already stored and only the outer size has
// to follow.
int set_content_size(db_handle window, int32_t width, int32_t height)
{
    // The minimum wins over a smaller request: 50 with a minimum of 80 stores 80. With no minimum
    // the stored -1 never wins, so 50 stays 50.
    if (width >= 0)
        (void)_ui_attr_modify_int(window, ATTR_NAKED_WIDTH, std::max(width, int_or(window, ATTR_NAKED_MIN_WIDTH, -1)));
    if (height >= 0)
        (void)_ui_attr_modify_int(window, ATTR_NAKED_HEIGHT,
                                  std::max(height, int_or(window, ATTR_NAKED_MIN_HEIGHT, -1)));
    // A window that is not managed yet only remembers the values; there is no outer size to bring
    // into line.
    if (!is_managed(window))
        return 0;
    // The outer size is the scaled content plus the margins. If 100 scales to 150 and the side
    // margins are 2 each, the outer width is 154.
    const margins m = area_margins_of(window);
    const int32_t outer_width = scaled(window, int_or(window, ATTR_NAKED_WIDTH, 100)) + m.left + m.right;
    const int32_t outer_height = scaled(window, int_or(window, ATTR_NAKED_HEIGHT, 100)) + m.top + m.bottom;
    // The parent is troubled only when the outer size differs from the stored one.
    if (outer_width != int_or(window, ATTR_WIDTH, -1) || outer_height != int_or(window, ATTR_HEIGHT, -1))
        apply_outer_size(window, outer_width, outer_height);
    return 0;
}

// Takes unscaled minimums, where a negative value keeps the stored one. It derives the outer
// minimums, and makes the window larger if it has become too small for them. A change of
// decoration comes through here too, since it alters the margins.
int set_content_min_size(db_handle window, int32_t width, int32_t height)
{
    if (width >= 0)
        (void)_ui_attr_modify_int(window, ATTR_NAKED_MIN_WIDTH, width);
    if (height >= 0)
        (void)_ui_attr_modify_int(window, ATTR_NAKED_MIN_HEIGHT, height);
    if (!is_managed(window))
        return 0;
    const margins m = area_margins_of(window);
    // Read back from the attributes, so that an axis that was kept takes part with its stored
    // minimum.
    const int32_t least_width = int_or(window, ATTR_NAKED_MIN_WIDTH, -1);
    const int32_t least_height = int_or(window, ATTR_NAKED_MIN_HEIGHT, -1);
    // No content minimum must give no outer minimum. Adding margins of 2 and 2 to -1 would give 3,
    // a false limit, so -1 is passed on as it is.
    const int32_t min_width = least_width >= 0 ? scaled(window, least_width) + m.left + m.right : -1;
    const int32_t min_height = least_height >= 0 ? scaled(window, least_height) + m.top + m.bottom : -1;
    // When neither outer minimum changes, the parent is not told and no size is touched.
    if (min_width == int_or(window, ATTR_MIN_WIDTH, -1) && min_height == int_or(window, ATTR_MIN_HEIGHT, -1))
        return 0;
    (void)_ui_attr_modify_int(window, ATTR_MIN_WIDTH, min_width);
    (void)_ui_attr_modify_int(window, ATTR_MIN_HEIGHT, min_height);
    // Each axis is judged alone. An outer width of 120 under a minimum of 154 is narrow, while an
    // axis without a minimum is never too small.
    const bool narrow = min_width >= 0 && int_or(window, ATTR_WIDTH, 0) < min_width;
    const bool low = min_height >= 0 && int_or(window, ATTR_HEIGHT, 0) < min_height;
    // The content attributes are raised first, both the unscaled and the scaled one, so they
    // already agree with the outer size when the parent is told of it below.
    if (narrow) {
        (void)_ui_attr_modify_int(window, ATTR_NAKED_WIDTH, least_width);
        (void)_ui_attr_modify_int(window, ATTR_MZR_WIDTH, scaled(window, least_width));
    }
    if (low) {
        (void)_ui_attr_modify_int(window, ATTR_NAKED_HEIGHT, least_height);
        (void)_ui_attr_modify_int(window, ATTR_MZR_HEIGHT, scaled(window, least_height));
    }
    // An axis that was large enough is passed as -1 and keeps its size. When neither has to grow,
    // the parent hears only that the minimum changed.
    if (narrow || low)
        apply_outer_size(window, narrow ? min_width : -1, low ? min_height : -1);
    else
        (void)_ui_krn_child_min_resized(window);
    return 0;
}

// Reports the outer natural and minimum sizes in scaled units. Both start from the content
// attributes, may grow to fit the children, and get the margins last. Either result pointer may be
// null if the caller does not want that size.
int mzrwin_get_size(db_handle window, ui_size* natural, ui_size* minimum)
{
    ui_size preferred = {scaled(window, int_or(window, ATTR_NAKED_WIDTH, 100)),
                         scaled(window, int_or(window, ATTR_NAKED_HEIGHT, 100))};
    ui_size least = {scaled(window, int_or(window, ATTR_NAKED_MIN_WIDTH, -1)),
                     scaled(window, int_or(window, ATTR_NAKED_MIN_HEIGHT, -1))};
    freepos::grow_to_children(window, &preferred, &least);
    const margins m = area_margins_of(window);
    if (natural != nullptr)
        *natural = {preferred.width + m.left + m.right, preferred.height + m.top + m.bottom};
    // The margins are added only to a real minimum; a negative one is reported as -1, separately
    // for each axis.
    if (minimum != nullptr)
        *minimum = {least.width >= 0 ? least.width + m.left + m.right : -1,
                    least.height >= 0 ? least.height + m.top + m.bottom : -1};
    return 0;
}

// Takes the outer rectangle and brings everything inside into line with it: first the attributes,
// then the child layout, the native views, the library window and the children's places, and at
// last the Resize action. Each step uses the sizes stored or computed before it.
int mzrwin_resize(db_handle window, const ui_rect* rectangle)
{
    const margins m = area_margins_of(window);
    // The content lies inside the margins and never has a negative size: an outer width of 3 with
    // margins of 2 and 2 gives 0, not -1.
    const ui_rect content = {m.left, m.top, std::max(rectangle->width - m.left - m.right, 0),
                             std::max(rectangle->height - m.top - m.bottom, 0)};
    // Kept before the attributes are overwritten, as the test for the Resize action at the end
    // needs the old size.
    const int32_t previous_width = int_or(window, ATTR_MZR_WIDTH, 100);
    const int32_t previous_height = int_or(window, ATTR_MZR_HEIGHT, 100);
    // Also read before it is overwritten; it decides below whether the content became taller.
    const int32_t previous_naked_height = scaled(window, int_or(window, ATTR_NAKED_HEIGHT, 100));
    (void)_ui_attr_modify_int(window, ATTR_NAKED_WIDTH, unscale(window, content.width));
    (void)_ui_attr_modify_int(window, ATTR_NAKED_HEIGHT, unscale(window, content.height));
    (void)_ui_attr_modify_int(window, ATTR_MZR_WIDTH, content.width);
    (void)_ui_attr_modify_int(window, ATTR_MZR_HEIGHT, content.height);
    // The layout must come after the new sizes are stored, because the host kind it is given reads
    // them from the attributes.
    if (flag(window, ATTR_USE_ATTACHMENTS))
        freepos::attachment_layout(s_mzr_kind, window);
    // Children that have no place yet are tried again only when the content has grown in height.
    if (content.height > previous_naked_height)
        freepos::place_unplaced_children(s_mzr_kind, window);
    if (is_realized(window) && platform().set_geometry != nullptr)
        (void)platform().set_geometry(window, rectangle, &content);
    // The library window fills its parent, so its origin stays at 0, 0 and the margins do not
    // enter here.
    if (void* own = library_window(window))
        (void)bound_library().resize(own, 0, 0, content.width, content.height);
    freepos::place_children(s_mzr_kind, window);
    // Callbacks hear of a resize only if the content size really changed and both sides are above
    // zero. A second layout at 100 by 100, or a collapse to zero width, runs no Resize action.
    if (content.width > 0 && content.height > 0 &&
        (content.width != previous_width || content.height != previous_height))
        (void)_ui_krn_process_action(window, UI_ACTION_RESIZE);
    return 0;
}

// ---- Modify and inquire -----------------------------------------------------------------------------

int mzrwin_post_modify(db_handle window, int32_t attribute)
{
    switch (attribute) {
    case ATTR_VISIBLE:
    case ATTR_MAPPED: {
        // The parent is told only while the other of the two attributes is off; with the other one
        // on, this change is not passed on.
        const int32_t other = attribute == ATTR_VISIBLE ? ATTR_MAPPED : ATTR_VISIBLE;
        if (is_managed(window) && !flag(window, other))
            (void)_ui_krn_child_resized_notify(window);
        return 0;
    }
    case ATTR_DECORATED:
        // The margins changed: the minimum again, from the content's.
        return set_content_min_size(window, CONTENT_KEEP, CONTENT_KEEP);
    case ATTR_STYLE:
    case ATTR_STYLE_AWARE:
        // The window is laid out again at the size it already has, so that margins and content are
        // worked out anew under the changed style.
        if (is_managed(window)) {
            const ui_size size = {int_or(window, ATTR_WIDTH, -1), int_or(window, ATTR_HEIGHT, -1)};
            (void)_ui_krn_child_resize(window, &size);
        }
        return 0;
    // The new value is already stored, so both axes are kept and only the outer size is worked out
    // again.
    case ATTR_NAKED_WIDTH:
    case ATTR_NAKED_HEIGHT:
        return set_content_size(window, CONTENT_KEEP, CONTENT_KEEP);
    case ATTR_NAKED_MIN_WIDTH:
    case ATTR_NAKED_MIN_HEIGHT:
        return set_content_min_size(window, CONTENT_KEEP, CONTENT_KEEP);
    case ATTR_HIGHLIGHT:
        // Before the frame view exists there is nothing to invalidate.
        if (ui_view* frame = frame_view(window))
            _ui_view_invalidate(frame, nullptr);
        return 0;
    default:
        return 0;
    }
}

// Sorts out attributes with rules of their own before the generic step. A case that breaks out of
// the switch goes on to be stored; one that returns has dealt with the request or refused it.
int mzrwin_modify(db_handle window, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    case ATTR_HELP_TEXT: {
        // The texts are compared by content, not by address. Setting an equal help text ends here
        // without notifying anyone.
        const char16_t* now = wide_text_or_null(window, ATTR_HELP_TEXT);
        const auto* given = static_cast<const char16_t*>(value);
        if (now != nullptr && given != nullptr && std::u16string_view(now) == std::u16string_view(given))
            return 0;
        break;
    }
    // The shared code stores the rectangle itself, so the generic step and the follow-ups after it
    // are skipped.
    case ATTR_RECTANGLE: {
        ui_rect* stored = nullptr;
        return freepos::store_rectangle(window, value, &stored);
    }
    case ATTR_DRAG_ITEM:
        if (value == nullptr)
            return -1;
        break;
    case ATTR_DOUBLE_BUFFERED:
        // The choice is open until the window is managed. After that it falls through to the
        // refusal, because the library was given the value when its window was made.
        if (!is_managed(window))
            break;
        [[fallthrough]];
    // The library window's pointer cannot be set through this method. Code in this module writes
    // it directly with _ui_attr_modify_ptr, which does not pass through here.
    case ATTR_MZR_WINDOW:
        uimsg_error(UIMSG_APPLICATION, "Cannot modify %s for MZRWindow %s", _ui_krn_attr_name(window, attribute),
                    path(window));
        return -1;
    default:
        break;
    }
    return _ui_genclass_modify(window, attribute, value, count, nullptr, nullptr, mzrwin_post_modify,
                               platform_notify);
}

int mzrwin_modify_notify(db_handle window, int32_t attribute)
{
    (void)platform_notify(window, attribute);
    // The platform is told first, and the follow-ups that may resize the window come after it.
    return mzrwin_post_modify(window, attribute);
}

int mzrwin_inquire(db_handle window, int32_t attribute, void* out, int32_t* count)
{
    return freepos::inquire(s_mzr_kind, window, attribute, out, count);
}

// ---- Operations -------------------------------------------------------------------------------------

// Trail playback: the pointer goes where the action was recorded
// (_CursorPos, in the inner area), and waits the playback delay after a
// press or release.
int replay_action(db_handle window, const ui_attr_slot* a, void* raw)
{
    // The first slot holds the recorded action. The untyped argument pointer is kept as well,
    // because the superclass takes it in that form.
    const auto action = static_cast<int32_t>(a[0]);
    bool wait = false;
    switch (action) {
    // A drag is replayed as a whole by the shared code, so the pointer step at the end is skipped.
    case UI_ACTION_DRAG:
        freepos::replay_drag(window, a);
        return 0;
    case UI_ACTION_L_BUTTON_ARM:
    case UI_ACTION_L_BUTTON_DISARM:
    case UI_ACTION_M_BUTTON_ARM:
    case UI_ACTION_M_BUTTON_DISARM:
    case UI_ACTION_R_BUTTON_ARM:
    case UI_ACTION_R_BUTTON_DISARM:
        // Only presses and releases wait; activations, double clicks, keys, moves and entering
        // place the pointer and go straight on.
        wait = true;
        break;
    case UI_ACTION_L_BUTTON_ACTIVATE:
    case UI_ACTION_L_BUTTON_DBL_CLK:
    case UI_ACTION_M_BUTTON_ACTIVATE:
    case UI_ACTION_M_BUTTON_DBL_CLK:
    case UI_ACTION_R_BUTTON_ACTIVATE:
    case UI_ACTION_R_BUTTON_DBL_CLK:
    case UI_ACTION_KEY:
    case UI_ACTION_MOVE:
    case UI_ACTION_ENTER:
        break;
    default:
        return mzr_superclass().do_operation != nullptr ? mzr_superclass().do_operation(window, OP_REPLAY_ACTION, raw)
                                                        : -1;
    }
    // The recorded position counts from the inner area, so the margins are passed as the offset of
    // that area within the window.
    const margins m = area_margins_of(window);
    freepos::replay_pointer(window, ui_point{m.left, m.top}, wait);
    return 0;
}

// Answers the operations in three stages: the shared hosting code gets the first chance, then the
// cases below, and what is left goes to the superclass. A case that breaks out of the switch
// reaches the superclass too.
int mzrwin_do_operation(db_handle window, int32_t operation, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    // A true return means that the operation was dealt with, and its result is final even if it
    // reports a failure.
    if (int result = 0; freepos::hosting_operation(s_mzr_kind, window, operation, a, &result))
        return result;
    switch (operation) {
    case OP_GET_CURSOR_POS: {
        auto* out = out_arg<ui_point>(a[0]);
        // Without a managed window the caller's point is left as it was, and the operation still
        // succeeds.
        if (!is_managed(window) || out == nullptr)
            return 0;
        const int32_t* position = nullptr;
        // Until a position has been recorded the attribute holds fewer than two integers, and -1,
        // -1 stands for no position. A recorded one is converted back to unscaled units.
        if (ints_of(window, ATTR_CURSOR_POS, &position) < 2) {
            *out = {-1, -1};
            return 0;
        }
        *out = {unscale(window, position[0]), unscale(window, position[1])};
        return 0;
    }
    case OP_GET_KEY_PRESSED:
        if (auto* out = out_arg<int32_t>(a[0]); out != nullptr && is_managed(window))
            *out = int_or(window, ATTR_KEY_PRESSED, 0);
        return 0;
    case OP_GET_CONTENT_SIZE:
    case OP_GET_CONTENT_MIN_SIZE: {
        // Both sizes are returned unscaled, as they are stored. A null pointer skips that axis,
        // and a minimum of -1 tells the caller that none is set.
        const bool least = operation == OP_GET_CONTENT_MIN_SIZE;
        if (auto* width = out_arg<int32_t>(a[0]))
            *width = int_or(window, least ? ATTR_NAKED_MIN_WIDTH : ATTR_NAKED_WIDTH, -1);
        if (auto* height = out_arg<int32_t>(a[1]))
            *height = int_or(window, least ? ATTR_NAKED_MIN_HEIGHT : ATTR_NAKED_HEIGHT, -1);
        return 0;
    }
    case OP_SET_CONTENT_SIZE:
        return set_content_size(window, int_arg(a[0]), int_arg(a[1]));
    case OP_SET_CONTENT_MIN_SIZE:
        return set_content_min_size(window, int_arg(a[0]), int_arg(a[1]));
    case OP_SET_FONT: {
        double size = 0;
        // The slot carries the bits of a double. Copying the bytes keeps the value, where a cast
        // would convert the integer that those bits happen to form.
        std::memcpy(&size, &a[2], sizeof size);
        (void)_ui_font_update_component(window, text_arg(a[0]), int_arg(a[1]), size);
        return 0;
    }
    case OP_REPLAY_ACTION:
        return replay_action(window, a, arguments);
    case OP_INSERT_KEY:
        (void)_ui_attr_modify_int(window, ATTR_KEY_INSERTED, 1);
        // The flag is up only while this key is handled. A question about taking focus on Key that
        // arrives in that time is answered 0 below, so an inserted key is told apart from a typed
        // one. Leaving without clearing the flag would affect later typed keys too.
        frame_key(window, int_arg(a[0]));
        (void)_ui_attr_modify_int(window, ATTR_KEY_INSERTED, 0);
        return 0;
    case OP_TAKE_FOCUS_ON_ACTION:
        // Button releases, a removed grab and inserted keys are answered 0 here; the decision on
        // other actions is left to the superclass.
        switch (int_arg(a[0])) {
        case UI_ACTION_L_BUTTON_DISARM:
        case UI_ACTION_M_BUTTON_DISARM:
        case UI_ACTION_R_BUTTON_DISARM:
        case UI_ACTION_GRAB_REMOVED:
            return 0;
        case UI_ACTION_KEY:
            if (flag(window, ATTR_KEY_INSERTED))
                return 0;
            break;
        default:
            break;
        }
        break;
    case OP_SET_IME_POSITION: {
        const auto* point = out_arg<const ui_point>(a[0]);
        const auto* rectangle = out_arg<const ui_rect>(a[1]);
        // The point is required and the rectangle is optional. A point of 10, 20 without a
        // rectangle is stored as 10, 20, 0, 0, 0, 0, so the attribute keeps its six integers in a
        // fixed order.
        if (point == nullptr)
            return 0;
        const ui_rect caret = rectangle != nullptr ? *rectangle : ui_rect{0, 0, 0, 0};
        const int32_t values[] = {point->x, point->y, caret.x, caret.y, caret.width, caret.height};
        return _ui_krn_class_modify(window, ATTR_IME_POSITION, values, 6);
    }
    default:
        break;
    }
    return mzr_superclass().do_operation != nullptr ? mzr_superclass().do_operation(window, operation, arguments)
                                                    : -1;
}

// ---- Callbacks ----------------------------------------------------------------------------------------

int mzrwin_set_callback(db_handle window, int32_t action)
{
    // Setting a Key callback is reported to the platform as a change of keyboard input, so it can
    // take the callback into account.
    if (action == UI_ACTION_KEY)
        (void)platform_notify(window, ATTR_KEYBOARD_INPUT);
    return 0;
}

// On a button release the focus is given back before the application's callbacks run, so a focus
// that a callback sets is not undone afterwards.
int mzrwin_pre_callback(db_handle window, int32_t action)
{
    switch (action) {
    case UI_ACTION_L_BUTTON_DISARM:
    case UI_ACTION_M_BUTTON_DISARM:
    case UI_ACTION_R_BUTTON_DISARM:
        (void)_ui_krn_revert_focus(window);
        return 0;
    default:
        return 0;
    }
}

// Work that has to wait for the callbacks. A drag is armed after those for the left button's
// press, so it sees the drag attributes as they left them.
int mzrwin_post_callback(db_handle window, int32_t action, int32_t)
{
    if (action == UI_ACTION_KEY)
        after_key_callbacks(window);
    else if (action == UI_ACTION_L_BUTTON_ARM)
        drawarea::arm_drag_at_cursor(window);
    return 0;
}

// ---- Drawing ----------------------------------------------------------------------------------------

// A child asks for what lies under it: the background of that part of the
// content area (the rectangle is in the window's coordinates).
int mzrwin_parent_draw_background(db_handle window, db_handle, const ui_rect* rect, const ui_rect*,
                                  const ui_point* offset, ui_gfx* gfx)
{
    const margins m = area_margins_of(window);
    const ui_point origin = offset != nullptr ? *offset : ui_point{0, 0};
    // The rectangle moves back by the margins and the origin moves forward by them, so each point
    // stays where it was. With a left margin of 2, x = 12 becomes 10 in the content, and 10 plus
    // the new origin of 2 is 12 again.
    const ui_rect in_content = {rect->x - m.left, rect->y - m.top, rect->width, rect->height};
    paint_background(window, gfx, in_content, {origin.x + m.left, origin.y + m.top});
    return 0;
}

// Draws from back to front: the border if the window is decorated, then the content's background,
// then the children. Painting the background later would cover the children.
int mzrwin_draw_foreground(db_handle window, ui_gfx* gfx, const ui_rect* rect)
{
    if (flag(window, ATTR_DECORATED))
        draw_border(window, gfx, rect);
    const margins m = area_margins_of(window);
    // The content rectangle starts at 0, 0 in its own coordinates; its place in the drawing is
    // passed separately. The sides are held at zero when the margins take up the whole rectangle.
    const ui_rect content = {0, 0, std::max(rect->width - m.left - m.right, 0),
                             std::max(rect->height - m.top - m.bottom, 0)};
    const ui_point at = {rect->x + m.left, rect->y + m.top};
    paint_background(window, gfx, content, at);
    freepos::draw_children(window, gfx, at, {at.x, at.y, content.width, content.height});
    return 0;
}

// ---- Trails -----------------------------------------------------------------------------------------

int mzrwin_write_trail_data(db_handle window, int32_t action)
{
    // A result of 1 means that the action was not one of this component's, and the superclass is
    // asked. Other results, errors included, are returned as they are.
    const int result = write_trail_data(window, action);
    if (result != 1)
        return result;
    return mzr_superclass().write_trail_data != nullptr ? mzr_superclass().write_trail_data(window, action) : 0;
}

int mzrwin_read_trail_data(db_handle window, int32_t action, const char16_t* data)
{
    // The same rule as for writing: only a 1 passes the action and its data on to the superclass,
    // and without a superclass method the answer is 0.
    const int result = read_trail_data(window, action, data);
    if (result != 1)
        return result;
    return mzr_superclass().read_trail_data != nullptr ? mzr_superclass().read_trail_data(window, action, data) : 0;
}

// ---- Life -------------------------------------------------------------------------------------------

int mzrwin_init_resource(db_handle window, db_handle)
{
    (void)_ui_style_update_component_style_id(window);
    // When the library is in use, the dialog's overlay plane attribute is set to 0. A dialog that
    // does not hold the attribute is left alone, so none is added to it.
    if (bound_library().in_use) {
        const db_handle dialog = _ui_krn_get_device(window);
        if (dialog != DB_HANDLE_ERROR && holds(dialog, ATTR_OVERLAY_PLANE))
            (void)_ui_attr_modify_int(dialog, ATTR_OVERLAY_PLANE, 0);
    }
    // Places left from an earlier realization are dropped, so the children are placed afresh.
    freepos::unplace_children(window);
    return 0;
}

// Takes the window down from the inside out: the children, the library window, the platform's
// views and then the parts. The library window lives inside a native view, so it has to go before
// the platform removes that view.
int mzrwin_unrealize(db_handle window)
{
    if (!is_realized(window))
        return 0;
    freepos::unrealize_children(s_mzr_kind, window);
    destroy_library_window(window);
    (void)comp::call_row_slot(platform().unrealize, window);
    drop_parts(window);
    return 0;
}

int mzrwin_destroy(db_handle window)
{
    // Called outside the realized test, because a platform without a realize function can still
    // have a library window, which mzrwin_unrealize would have passed over.
    destroy_library_window(window);
    if (is_realized(window)) {
        (void)comp::call_row_slot(platform().unrealize, window);
        drop_parts(window);
    }
    // Storing null clears the rectangle kept for ATTR_RECTANGLE. This and the cursors come before
    // the generic destroy, since they still need the window's record.
    ui_rect* none = nullptr;
    (void)freepos::store_rectangle(window, nullptr, &none);
    destroy_cursors(window);
    return _ui_genclass_destroy(window);
}

// The wheel's keys turned the other way: Up with Down, PgUp with PgDn.
int32_t reversed_wheel(int32_t key_code)
{
    // The key sits in bits 16 to 23 of the code: 0x01280000 holds key 0x28. Only those bits are
    // replaced, so the 0x01 above them and whatever lies below survive, and a key outside the two
    // pairs is put back unchanged.
    const int32_t key = (key_code >> 16) & 0xFF;
    const int32_t other = key == KEY_UP          ? KEY_DOWN
                          : key == KEY_DOWN      ? KEY_UP
                          : key == KEY_PAGE_UP   ? KEY_PAGE_DOWN
                          : key == KEY_PAGE_DOWN ? KEY_PAGE_UP
                                                 : key;
    return (key_code & ~(0xFF << 16)) | other << 16;
}

// A wheel turn over the window goes to the library as Wheel at the
// pointer's place in the content area.
int mzrwin_mousewheel(db_handle window, int32_t x, int32_t y, int32_t key_code, int32_t count)
{
    (void)_ui_help_notify(window, HELP_PRESS);
    // The help notice above is given in either case. Without library callbacks the turn is left
    // unhandled and 0 is returned; once Wheel has been fired the answer is 1.
    if (!flag(window, ATTR_MZR_CALLBACKS))
        return 0;
    int32_t screen_x = 0;
    int32_t screen_y = 0;
    (void)_ui_component_screen_position(window, &screen_x, &screen_y);
    // The pointer arrives in screen coordinates. At x = 250, with the window at 200 and a left
    // margin of 2, the place in the content area is 48.
    const margins m = area_margins_of(window);
    // The key code is built from the turn and its count first and reversed afterwards if the
    // switch asks for it. The cursor position has to be stored before Wheel is fired, so the
    // action finds the new one.
    const int32_t wheel_key = wheel_key_code(key_code, count);
    (void)build_cursor_pos(window, x - screen_x - m.left, y - screen_y - m.top,
                           wheel_direction_switch_on() ? reversed_wheel(wheel_key) : wheel_key, 0, 0);
    (void)fire(window, UI_ACTION_WHEEL, false);
    return 1;
}

int mzrwin_set_focus(db_handle window)
{
    return comp::call_row_slot(platform().set_focus, window);
}

int mzrwin_allow_event(db_handle window, void*)
{
    return int_or(window, ATTR_ALWAYS_ALLOW_EVENTS, 0);
}

} // namespace

// Gives the table of library functions, binding the names on the first call. Callers test in_use
// before they call create, and test the optional functions for null one by one.
const library& bound_library()
{
    library_binding& state = binding();
    if (state.bound)
        return state.functions;
    // Set before the lookups, so a call made during them gets the table as it stands instead of
    // starting over. A library that was not found is not searched for again on later calls.
    state.bound = true;
    library& lib = state.functions;
    // Each name is asked once: the three the window cannot do without first.
    MzrCreateFn* create = state.create.get("MZRWindowUICreate");
    MzrDestroyFn* destroy = state.destroy.get("MZRWindowUIDestroy");
    MzrResizeFn* resize = state.resize.get("MZRWindowUIResize");
    // The library is used only if all three functions are there; with one missing, the table stays
    // empty and windows are made without it.
    lib.in_use = create != nullptr && destroy != nullptr && resize != nullptr;
    if (lib.in_use) {
        lib.create = create;
        lib.destroy = destroy;
        lib.resize = resize;
        // Registered once for the process, not per window, which is why library_redrew has to find
        // its window from the value it is passed. The setter itself is not kept in the table.
        if (MzrSetRedrawCbFn* set_redraw_cb = state.set_redraw_cb.get("MZRWindowUISetRedrawCB"))
            (void)set_redraw_cb(library_redrew);
        lib.get_bg_colors = state.get_bg_colors.get("MZRWindowUIGetBGColors");
        lib.get_bg_image = state.get_bg_image.get("MZRWindowUIGetBGImage");
        lib.record_mouse_motion = state.record_mouse_motion.get("MZRWindowUIRecordMouseMotion");
        lib.mouse_cb = state.mouse_cb.get("MZRWindowUIMouseCB");
        lib.blocked_cb = state.blocked_cb.get("MZRWindowUIBlockedCB");
        lib.touch_highlight = state.touch_highlight.get("put_oa_sel_prhl");
    }
    uimsg_info(UIMSG_UI_INTERNAL, "%ssing embedded MZRWindow API", lib.in_use ? "U" : "Not u");
    return lib;
}

// Reads the binding as it stands and does not start one, so asking for a window's pointer never
// triggers the lookup of names. That loses nothing, since a library window is made only after
// bound_library has run.
void* library_window(db_handle window)
{
    return binding().functions.in_use ? ptr_or_null(window, ATTR_MZR_WINDOW) : nullptr;
}

} // namespace mzrwin

void _ui_mzrwin_forget_library()
{
    // Clears the flag, the table and each name's lookup state together; clearing only some of them
    // would keep old pointers. The next bound_library call asks again. Library windows are not
    // destroyed here, and until that call library_window gives null for them, so they should be
    // gone beforehand.
    mzrwin::binding() = mzrwin::library_binding{};
}

int _ui_mzrwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                           ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    using namespace mzrwin;
    // Static, so the record and the tables it refers to remain in place after this function
    // returns.
    static const comp::class_record record = {
        .private_attrs = s_mzr_private_attrs,
        .defaults = s_mzr_class_defaults,
        .application_attrs = s_mzr_appl_attrs,
        .operations = s_mzr_operations,
        .trail_actions = s_mzr_trail_actions,
        .trail_mode = comp::TrailMode::Set,
    };
    // A failed registration returns before the method tables are touched, so they still hold the
    // inherited methods.
    if (comp::register_class_record("_ui_mzrwin_get_methods", class_key, record) != 0)
        return -1;
    // Must come before the assignments below, which overwrite these same entries. Saved later, the
    // superclass pointers would lead back to this class and its fallbacks would call themselves
    // without end.
    mzr_superclass() = {methods->do_operation, methods->write_trail_data, methods->read_trail_data};
    offer_queries();
    class_methods->init_resource = mzrwin_init_resource;
    setup_methods->create_platform = mzrwin_create_instance;
    methods->modify = mzrwin_modify;
    methods->modify_notify = mzrwin_modify_notify;
    methods->inquire = mzrwin_inquire;
    methods->do_operation = mzrwin_do_operation;
    methods->set_callback = mzrwin_set_callback;
    methods->pre_callback = mzrwin_pre_callback;
    methods->post_callback = mzrwin_post_callback;
    methods->get_size = mzrwin_get_size;
    methods->resize = mzrwin_resize;
    methods->destroy = mzrwin_destroy;
    methods->unrealize = mzrwin_unrealize;
    methods->set_focus = mzrwin_set_focus;
    methods->allow_event = mzrwin_allow_event;
    methods->mousewheel = mzrwin_mousewheel;
    using hosting = freepos::hosting_slots<s_mzr_kind>;
    // The hosting slots are generated from s_mzr_kind, so what differs for this component is
    // changed there and not in these entries.
    methods->get_child_nursery = hosting::get_child_nursery;
    methods->child_resized = hosting::child_resized;
    methods->child_reposition = hosting::child_reposition;
    methods->child_resize = hosting::child_resize;
    methods->parent_pre_reparent = hosting::pre_reparent_child;
    methods->parent_draw_background = mzrwin_parent_draw_background;
    methods->write_trail_data = mzrwin_write_trail_data;
    methods->read_trail_data = mzrwin_read_trail_data;
    methods->draw_foreground = mzrwin_draw_foreground;
    return 0;
}
