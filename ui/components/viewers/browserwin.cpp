// This module implements the BrowserWindow: a view with a native window of
// its own that an embedded browser takes over. The browser is a set of
// functions the host application binds by name; they are looked up once
// per process, and without every required one the window is an empty
// decorated rectangle and Value an ordinary attribute. With a browser the
// window hands it the URL of Value (never keeping it), its sizes (live
// while the dialog is resized interactively), its trail steps and the
// dialog's blocking, and turns the browser's notifications into Open,
// Update and Trail actions.
#include "ui/components/viewers/browserwin.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/viewers/internal/drawarea_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/internal/krn_bound.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_event.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"
#include "ui/trails/trl_codec.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace drawarea;

namespace browserwin_kind {
namespace {

enum : int32_t {
    ATTR_VALUE = 15,
    ATTR_TRAIL_NAME = 155,
    ATTR_NAKED_WIDTH = 162,
    ATTR_NAKED_HEIGHT = 163,
    ATTR_NAKED_DISPLAY = 176,
    ATTR_AUTO_FOCUS = 181,
    ATTR_OVERLAY_PLANE = 205,
    ATTR_NAKED_MIN_WIDTH = 326,
    ATTR_NAKED_MIN_HEIGHT = 327,
    ATTR_TRAIL_DATA = 469,
    ATTR_BROWSER_CONTEXT = 507,
    ATTR_INHERIT_POPUP_MENU = 529,
    // The window's own.
    ATTR_LIVE_RESIZE = 600,
    ATTR_BROWSER_WIDTH = 616,
    ATTR_BROWSER_HEIGHT = 617,
    ATTR_NAKED_HANDLE = 680,
};

enum : int32_t {
    OP_GET_COMP_DEP_INFO = 2092,
    // Whether a right-button press may pop up the component's menu.
    OP_MAY_POP_UP = 2172,
};

constexpr int32_t SUNKEN_BACKGROUND = 22;
constexpr int32_t INPUT_BLOCKED = 2;
constexpr int32_t INPUT_STATE_CHANGED = UI_ACTION_PRIVATE_RESTART;
constexpr int32_t API_UNKNOWN = -1;
constexpr int32_t API_IN_USE = 1;

const ui_krn_private_attr s_browser_private_attrs[] = {
    {ATTR_LIVE_RESIZE, "_BrowserLiveResize"}, {ATTR_BROWSER_WIDTH, "_BrowserWidth"},
    {ATTR_BROWSER_HEIGHT, "_BrowserHeight"},  {ATTR_NAKED_HANDLE, "_NakedHandle"},
    {UI_ATTR_LIST_END, nullptr},
};

const ui_attr_default s_browser_class_defaults[] = {
    {ATTR_ATTACH_LEFT, 1}, {ATTR_ATTACH_RIGHT, 1}, {ATTR_ATTACH_TOP, 1}, {ATTR_ATTACH_BOTTOM, 1},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}, {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")}, {ATTR_VISIBLE, 1},
    {ATTR_MAPPED, 0}, {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1}, {ATTR_CURSOR, text_default("")},
    {ATTR_STYLE, text_default("")}, {ATTR_STYLE_AWARE, 0}, {ATTR_STYLE_ID, 0}, {ATTR_USER_DATA, 0},
    {ATTR_MODAL_OVERRIDE, 0}, {ATTR_FOREGROUND, 21}, {ATTR_BACKGROUND, SUNKEN_BACKGROUND},
    {ATTR_BROWSER_CONTEXT, 0}, {ATTR_NAKED_WINDOW, 0}, {ATTR_NAKED_DISPLAY, 0}, {ATTR_NAKED_WIDTH, 100},
    {ATTR_NAKED_HEIGHT, 100}, {ATTR_NAKED_MIN_WIDTH, -1}, {ATTR_NAKED_MIN_HEIGHT, -1}, {ATTR_VALID_DROP_TYPES, 0},
    {ATTR_VALID_DROP_SITE, 1}, {ATTR_DECORATED, 1}, {ATTR_VALUE, reinterpret_cast<intptr_t>(u"about:blank")},
    {ATTR_ALLOW_MOUSE_WHEEL, 1}, {ATTR_DEFAULT_BUTTON_ACTION, 0}, {ATTR_HIGH_DPI_ENABLED, 0},
    {ATTR_AUTO_FOCUS, 1}, {ATTR_CLASS_PARTS, 0}, {ATTR_INHERIT_POPUP_MENU, 0}, {ATTR_LEFT_DECOR, 0},
    {ATTR_TOP_DECOR, 0}, {ATTR_RIGHT_DECOR, 0}, {ATTR_BOTTOM_DECOR, 0},
    {ATTR_LIVE_RESIZE, 0}, {ATTR_BROWSER_WIDTH, 100},
    {ATTR_BROWSER_HEIGHT, 100}, {ATTR_NAKED_HANDLE, 0}, {UI_ATTR_END, 0},
};

const int32_t s_browser_appl_attrs[] = {
    ATTR_HELP_TEXT,       ATTR_VISIBLE,           ATTR_MAPPED,          ATTR_MOUSE_INPUT,
    ATTR_SENSITIVE,       ATTR_CURSOR,            ATTR_STYLE,           ATTR_STYLE_AWARE,
    ATTR_USER_DATA,       ATTR_MODAL_OVERRIDE,    ATTR_FOREGROUND,      ATTR_BACKGROUND,
    ATTR_BROWSER_CONTEXT, ATTR_NAKED_WINDOW,      ATTR_NAKED_WIDTH,     ATTR_NAKED_HEIGHT,
    ATTR_NAKED_MIN_WIDTH, ATTR_NAKED_MIN_HEIGHT,  ATTR_VALID_DROP_TYPES, ATTR_VALID_DROP_SITE,
    ATTR_DECORATED,       ATTR_VALUE,             ATTR_ALLOW_MOUSE_WHEEL, ATTR_DEFAULT_BUTTON_ACTION,
    ATTR_HIGH_DPI_ENABLED, ATTR_AUTO_FOCUS,
};
static_assert(std::size(s_browser_appl_attrs) == 26);

const int32_t s_browser_operations[] = {OP_GET_COMP_DEP_INFO, OP_GET_CONTENT_SIZE, OP_GET_CONTENT_MIN_SIZE};
const int32_t s_browser_trail_actions[] = {UI_ACTION_TRAIL};

struct browser_saved_methods {
    KrnOperationFn* do_operation;
    KrnActionFn* write_trail_data;
    KrnReadTrailFn* read_trail_data;
};
browser_saved_methods& browser_superclass()
{
    static browser_saved_methods saved{};
    return saved;
}

// ---- The bound browser ----------------------------------------------------------------------------

using BrowserOpenCb = void(void* ignored, intptr_t window);
using BrowserUrlCb = void(void* ignored, void* also_ignored, int32_t* status, intptr_t window);
using BrowserTrailCb = void(void* ignored, const char16_t* data, intptr_t window);

using BrowserCreateFn = int(void** handle, void* display, void* native, int32_t x, int32_t y, int32_t width,
                            int32_t height, void* context, double scale, BrowserOpenCb* open, intptr_t window);
using BrowserSetDeviceCompFn = int(void* handle, const char* device, const char* component);
using BrowserAddUrlCbFn = int(void* handle, BrowserUrlCb* callback, intptr_t window, int32_t reserved);
using BrowserSetTrailCbFn = int(void* handle, BrowserTrailCb* callback, intptr_t window, int32_t reserved);
using BrowserResizeFn = int(void* handle, int32_t x, int32_t y, int32_t width, int32_t height, int32_t live);
using BrowserLoadFn = int(void* handle, const char16_t* url, int32_t reserved);
using BrowserGetUrlFn = const char16_t*(void* handle);
using BrowserTrailFn = int(void* handle, const char16_t* data);
using BrowserFlagFn = int(void* handle, int32_t on);
using BrowserDestroyFn = int(void* handle);
using BrowserUnusedFn = int();

template <typename Fn>
struct bound_slot {
    Fn* function = nullptr;
    bool looked = false;
    Fn* get(const char* name) { return krn_bound_once(name, function, looked); }
};

// The process-wide table of the browser's functions: filled at the first
// window that needs it, with the status telling whether all the required
// ones are bound.
struct browser_api {
    int32_t status = API_UNKNOWN;
    bound_slot<BrowserCreateFn> create;
    bound_slot<BrowserSetDeviceCompFn> set_device_comp;
    bound_slot<BrowserAddUrlCbFn> add_url_cb;
    bound_slot<BrowserSetTrailCbFn> set_trail_cb;
    bound_slot<BrowserResizeFn> resize;
    bound_slot<BrowserLoadFn> load;
    bound_slot<BrowserGetUrlFn> get_url;
    bound_slot<BrowserTrailFn> trail;
    bound_slot<BrowserFlagFn> blocked;
    bound_slot<BrowserFlagFn> focusable;
    bound_slot<BrowserDestroyFn> destroy;
    // Looked up with the rest and never called: a browser offers them for
    // hosts that route accelerators and focus themselves.
    bound_slot<BrowserUnusedFn> accelerator;
    bound_slot<BrowserUnusedFn> focus;
};

browser_api& api_table()
{
    static browser_api table;
    return table;
}

const browser_api& api()
{
    browser_api& table = api_table();
    if (table.status != API_UNKNOWN)
        return table;
    const bool required = table.create.get("browser_create") != nullptr &&
                          table.add_url_cb.get("browser_add_url_cb") != nullptr &&
                          table.set_trail_cb.get("browser_set_trail_cb") != nullptr &&
                          table.destroy.get("browser_destroy") != nullptr &&
                          table.resize.get("browser_resize") != nullptr &&
                          table.trail.get("browser_trail") != nullptr && table.load.get("browser_load") != nullptr &&
                          table.get_url.get("browser_get_url") != nullptr;
    (void)table.set_device_comp.get("browser_set_device_comp");
    (void)table.blocked.get("browser_blocked");
    (void)table.focusable.get("browser_focusable");
    (void)table.accelerator.get("browser_accelerator");
    (void)table.focus.get("browser_focus");
    table.status = required ? API_IN_USE : 0;
    uimsg_info(UIMSG_UI_INTERNAL, "%ssing embedded browser API", required ? "U" : "Not u");
    return table;
}

// The window's browser handle, null when it has none.
void* browser_of(db_handle window)
{
    if (api_table().status != API_IN_USE)
        return nullptr;
    return ptr_or_null(window, ATTR_NAKED_WINDOW);
}

bool alive(db_handle window)
{
    return db_is_key_handle(window) && int_or(window, ATTR_CLASS_ID, -1) == KRN_CLASS_BROWSER_WINDOW;
}

// The window whose Value is being loaded: a browser that sets another
// window's Value from inside its load is told of, not stopped.
db_handle& loading_window()
{
    static db_handle window = DB_HANDLE_ERROR;
    return window;
}

// ---- Callbacks given to the browser ---------------------------------------------------------------

void browser_opened(void*, intptr_t data)
{
    const auto window = static_cast<db_handle>(data);
    if (alive(window))
        (void)_ui_krn_process_action(window, UI_ACTION_OPEN);
}

void browser_url_changed(void*, void*, int32_t* status, intptr_t data)
{
    const auto window = static_cast<db_handle>(data);
    if (status != nullptr && *status == 0 && alive(window))
        (void)_ui_krn_push_action_simple(window, UI_ACTION_UPDATE);
}

void browser_trail_step(void*, const char16_t* data, intptr_t value)
{
    const auto window = static_cast<db_handle>(value);
    if (_ui_krn_trail_is_playing() != 0 || !alive(window))
        return;
    (void)_ui_attr_modify(window, ATTR_TRAIL_NAME, "", 1);
    (void)_ui_attr_modify(window, ATTR_TRAIL_DATA, data != nullptr ? data : u"", 1);
    (void)_ui_krn_fire_action(window, UI_ACTION_TRAIL);
}

// ---- The dialog's callbacks -----------------------------------------------------------------------

int blocked_changed(intptr_t data, intptr_t)
{
    const auto window = static_cast<db_handle>(data);
    void* browser = alive(window) ? browser_of(window) : nullptr;
    if (browser != nullptr && api().blocked.function != nullptr)
        (void)api().blocked.function(browser, _ui_dlg_can_get_user_input(window) == INPUT_BLOCKED ? 1 : 0);
    return 0;
}

void resize_browser(db_handle window, int32_t width, int32_t height)
{
    void* browser = browser_of(window);
    if (browser == nullptr)
        return;
    (void)api().resize.function(browser, int_or(window, ATTR_LEFT_DECOR, 0), int_or(window, ATTR_TOP_DECOR, 0), width,
                                height, int_or(window, ATTR_LIVE_RESIZE, 0));
}

// The dialog's Enter (live 1) and Exit (live 0) of an interactive move or
// resize: a browser resizes cheaply meanwhile and properly at the end.
int live_resize(intptr_t data, intptr_t live)
{
    const auto window = static_cast<db_handle>(data);
    if (!alive(window) || int_or(window, ATTR_LIVE_RESIZE, 0) == live)
        return 0;
    (void)_ui_attr_modify_int(window, ATTR_LIVE_RESIZE, static_cast<int32_t>(live));
    if (live == 0)
        resize_browser(window, int_or(window, ATTR_BROWSER_WIDTH, 100), int_or(window, ATTR_BROWSER_HEIGHT, 100));
    return 0;
}

struct dialog_callback {
    int32_t action;
    intptr_t extra;
    KrnActionCallbackFn* function;
};
constexpr dialog_callback s_dialog_callbacks[] = {
    {INPUT_STATE_CHANGED, 0, blocked_changed},
    {UI_ACTION_ENTER, 1, live_resize},
    {UI_ACTION_EXIT, 0, live_resize},
};

// ---- The view ---------------------------------------------------------------------------------------

ui_view* browser_view(db_handle window)
{
    return comp::single_view(window);
}

margins decorations(db_handle window)
{
    return {int_or(window, ATTR_LEFT_DECOR, 0), int_or(window, ATTR_TOP_DECOR, 0), int_or(window, ATTR_RIGHT_DECOR, 0),
            int_or(window, ATTR_BOTTOM_DECOR, 0)};
}

void store_decorations(db_handle window)
{
    const margins m = area_margins_of(window);
    (void)_ui_attr_modify_int(window, ATTR_LEFT_DECOR, m.left);
    (void)_ui_attr_modify_int(window, ATTR_TOP_DECOR, m.top);
    (void)_ui_attr_modify_int(window, ATTR_RIGHT_DECOR, m.right);
    (void)_ui_attr_modify_int(window, ATTR_BOTTOM_DECOR, m.bottom);
}

// The Border part around the content, filled with BackgroundColor; under
// a Border that lets the parent through, the parent's background first
// (from_view: drawing the view itself, not a foreground asked for).
void paint(db_handle window, const ui_rect& bounds, ui_gfx* gfx, bool from_view)
{
    const margins m = decorations(window);
    ui_rect inner = bounds;
    if (m.left != 0 || m.top != 0 || m.right != 0 || m.bottom != 0) {
        inner = {bounds.x + m.left, bounds.y + m.top, bounds.width - m.left - m.right,
                 bounds.height - m.top - m.bottom};
        const int32_t style = int_or(window, ATTR_STYLE_ID, 0);
        if (from_view && _ui_style_part_is_opaque(style, PART_BORDER, STATE_NORMAL) == 0) {
            const ui_point origin = {bounds.x, bounds.y};
            (void)_ui_krn_parent_draw_background(window, &bounds, &inner, &origin, gfx);
        }
        (void)_ui_style_draw_background(gfx, style, PART_BORDER, STATE_NORMAL, &bounds, nullptr, &inner);
    }
    (void)_ui_fill_background(window, &inner, gfx);
}

int view_draw(ui_view* view, void* argument)
{
    ui_gfx buffered{};
    if (_ui_gfx_open_double_buffered(nullptr, static_cast<ui_gfx*>(argument), &buffered) != 0)
        return -1;
    ui_rect bounds{};
    (void)_ui_gfx_get_bounds(&buffered, &bounds);
    paint(view->component, bounds, &buffered, true);
    (void)_ui_gfx_close(&buffered);
    return 0;
}

int view_crossing(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    if (!sensitive(window))
        return 0;
    const auto* event = static_cast<const ui_view_event*>(argument);
    const int32_t help = event->type == UI_EVENT_ENTER ? HELP_ENTER : event->type == UI_EVENT_LEAVE ? HELP_LEAVE
                                                                                                    : HELP_MOTION;
    (void)_ui_help_notify(window, help);
    return 0;
}

int view_press(ui_view* view, void*)
{
    const db_handle window = view->component;
    if (!sensitive(window))
        return 0;
    (void)_ui_help_notify(window, HELP_PRESS);
    (void)_ui_focus_set(window);
    return 0;
}

int view_focus(ui_view* view, void* argument)
{
    const db_handle window = view->component;
    if (static_cast<const ui_view_event*>(argument)->type == UI_EVENT_FOCUS_IN) {
        (void)_ui_help_notify(window, HELP_PRESS);
        (void)_ui_focus_in(window);
    } else {
        (void)_ui_focus_out(window);
    }
    return 0;
}

int view_key_down(ui_view* view, void* argument)
{
    pass_key_on(view->component, static_cast<const ui_view_event*>(argument)->key);
    return 0;
}

int view_key_up(ui_view*, void*)
{
    return 0;
}

const ui_view_handler_table& browser_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, view_draw},
        {UI_EVENT_ENTER, view_crossing},
        {UI_EVENT_MOTION, view_crossing},
        {UI_EVENT_LEAVE, view_crossing},
        {UI_EVENT_LEFT_PRESS, view_press},
        {UI_EVENT_MIDDLE_PRESS, view_press},
        {UI_EVENT_RIGHT_PRESS, view_press},
        {UI_EVENT_FOCUS_IN, view_focus},
        {UI_EVENT_FOCUS_OUT, view_focus},
        {UI_EVENT_KEY_DOWN, view_key_down},
        {UI_EVENT_KEY_UP, view_key_up},
    });
    return table;
}

// ---- The platform row -------------------------------------------------------------------------------

using PlatCreateFn = int(db_handle window, int32_t api_status);
using PlatAttrFn = int(db_handle window, int32_t attribute);
using PlatInstFn = int(db_handle window);
using PlatRectFn = int(db_handle window, const ui_rect* rectangle);
struct browser_platform_row {
    PlatCreateFn* create;        // 0
    PlatAttrFn* modify_notify;   // 1
    PlatInstFn* destroy;         // 2
    PlatRectFn* resize;          // 3
};

int native_create(db_handle window, int32_t api_status)
{
    if (comp::create_single_view(_ui_krn_get_parent(window), window, &browser_handlers()) != 0)
        return -1;
    ui_view* view = browser_view(window);
    if (api_status == API_IN_USE) {
        _ui_view_add_window(view);
        _ui_view_set_clip_window(view, 1);
        (void)_ui_attr_modify_ptr(window, ATTR_NAKED_DISPLAY, _ui_get_native_instance());
        (void)_ui_attr_modify_ptr(window, ATTR_NAKED_WINDOW,
                                  view->window != nullptr ? static_cast<void*>(view->window->native) : nullptr);
    }
    (void)_ui_window_modify_notify(window, ATTR_MOUSE_INPUT);
    (void)_ui_window_modify_notify(window, ATTR_CURSOR);
    return 0;
}

int native_destroy(db_handle window)
{
    return comp::destroy_single_view(window);
}

int native_resize(db_handle window, const ui_rect* rectangle)
{
    ui_view* view = browser_view(window);
    if (view == nullptr)
        return -1;
    _ui_view_set_geometry(view, rectangle, 1, 1);
    if (flag(window, ATTR_VISIBLE) && view->hidden != 0)
        _ui_view_set_hidden(view, 0);
    return 0;
}

int stub_return_minus_one_create(db_handle, int32_t)
{
    return -1;
}
int stub_return_minus_one_attr(db_handle, int32_t)
{
    return -1;
}
int stub_return_minus_one_inst(db_handle)
{
    return -1;
}
int stub_return_minus_one_rect(db_handle, const ui_rect*)
{
    return -1;
}

constexpr browser_platform_row s_browser_refusing = {stub_return_minus_one_create, stub_return_minus_one_attr,
                                                     stub_return_minus_one_inst, stub_return_minus_one_rect};
constexpr browser_platform_row s_browser_rows[] = {
    {},
    s_browser_refusing,
    s_browser_refusing,
    s_browser_refusing,
    {native_create, _ui_window_modify_notify, native_destroy, native_resize},
};

const browser_platform_row& browser_platform()
{
    return comp::row_for(s_browser_rows, _ui_get_sysdep_row());
}

int browser_platform_notify(db_handle window, int32_t attribute)
{
    if (!is_realized(window))
        return 0;
    return comp::call_row_slot(browser_platform().modify_notify, window, attribute);
}

// ---- The browser's life ------------------------------------------------------------------------------

void post_modify_auto_focus(db_handle window)
{
    void* browser = browser_of(window);
    if (browser != nullptr && api().focusable.function != nullptr)
        (void)api().focusable.function(browser, int_or(window, ATTR_AUTO_FOCUS, 1));
}

void create_browser(db_handle window, void* kept_window)
{
    const browser_api& table = api();
    void* browser = nullptr;
    if (table.status == API_IN_USE) {
        void* display = ptr_or_null(window, ATTR_NAKED_DISPLAY);
        void* native = ptr_or_null(window, ATTR_NAKED_WINDOW);
        void* context = ptr_or_null(window, ATTR_BROWSER_CONTEXT);
        (void)_ui_attr_modify_ptr(window, ATTR_NAKED_DISPLAY, nullptr);
        (void)_ui_attr_modify_ptr(window, ATTR_NAKED_WINDOW, nullptr);
        (void)_ui_attr_modify_ptr(window, ATTR_NAKED_HANDLE, native);
        const double scale = _ui_scale(256) / 256.0;
        void* made = nullptr;
        const int created = table.create.function(&made, display, native, 0, 0, 100, 100, context, scale,
                                                  browser_opened, static_cast<intptr_t>(window));
        browser = created == 0 ? made : nullptr;
        if (table.set_device_comp.function != nullptr)
            (void)table.set_device_comp.function(browser, db_key_name(_ui_krn_get_device(window)),
                                                 db_key_name(window));
    }
    (void)_ui_attr_modify_ptr(window, ATTR_NAKED_WINDOW, browser != nullptr ? browser : kept_window);
    if (browser == nullptr)
        return;
    (void)table.add_url_cb.function(browser, browser_url_changed, static_cast<intptr_t>(window), 0);
    (void)table.set_trail_cb.function(browser, browser_trail_step, static_cast<intptr_t>(window), 0);
    const db_handle dialog = _ui_krn_get_device(window);
    for (const dialog_callback& callback : s_dialog_callbacks)
        (void)_ui_krn_class_add_action_callback(dialog, callback.action, callback.function,
                                                static_cast<intptr_t>(window), callback.extra);
    post_modify_auto_focus(window);
}

void destroy_browser(db_handle window)
{
    void* browser = browser_of(window);
    if (browser == nullptr)
        return;
    (void)api().set_trail_cb.function(browser, nullptr, 0, 0);
    const db_handle dialog = _ui_krn_get_device(window);
    if (dialog != DB_HANDLE_ERROR) {
        for (const dialog_callback& callback : s_dialog_callbacks)
            (void)_ui_krn_class_remove_action_callback(dialog, callback.action, callback.function,
                                                       static_cast<intptr_t>(window), callback.extra);
    }
    (void)_ui_attr_modify_ptr(window, ATTR_NAKED_WINDOW, nullptr);
    (void)api().destroy.function(browser);
}

int browserwin_create_instance(db_handle, db_handle window, const char*)
{
    void* kept_window = ptr_or_null(window, ATTR_NAKED_WINDOW);
    (void)_ui_style_update_component_style_id(window);
    const db_handle popup = _ui_krn_get_popup_ancestor(window);
    const db_handle overlay_owner = popup != DB_HANDLE_ERROR ? popup : _ui_krn_get_device(window);
    if (overlay_owner != DB_HANDLE_ERROR && holds(overlay_owner, ATTR_OVERLAY_PLANE))
        (void)_ui_attr_modify_int(overlay_owner, ATTR_OVERLAY_PLANE, 0);
    const char* cursor = text_or_null(window, ATTR_CURSOR);
    if (cursor != nullptr && cursor[0] != 0)
        (void)_ui_image_load_cursor(cursor, _ui_krn_get_res_search_id(window));
    const int32_t status = api().status;
    if (!is_realized(window) && browser_platform().create != nullptr &&
        browser_platform().create(window, status) != 0)
        return -1;
    create_browser(window, kept_window);
    return 0;
}

// ---- Sizes ------------------------------------------------------------------------------------------

int browserwin_get_size(db_handle window, ui_size* natural, ui_size* minimum)
{
    store_decorations(window);
    const margins m = decorations(window);
    const int32_t across = m.left + m.right;
    const int32_t down = m.top + m.bottom;
    if (natural != nullptr)
        *natural = {scale_size(window, int_or(window, ATTR_NAKED_WIDTH, 100)) + across,
                    scale_size(window, int_or(window, ATTR_NAKED_HEIGHT, 100)) + down};
    // A negative minimum is none: the border does not make it one.
    const int32_t least_width = scale_size(window, int_or(window, ATTR_NAKED_MIN_WIDTH, -1));
    const int32_t least_height = scale_size(window, int_or(window, ATTR_NAKED_MIN_HEIGHT, -1));
    if (minimum != nullptr)
        *minimum = {least_width >= 0 ? least_width + across : least_width,
                    least_height >= 0 ? least_height + down : least_height};
    return 0;
}

int browserwin_resize(db_handle window, const ui_rect* rectangle)
{
    const margins m = decorations(window);
    const int32_t width = rectangle->width - m.left - m.right;
    const int32_t height = rectangle->height - m.top - m.bottom;
    (void)_ui_attr_modify_int(window, ATTR_NAKED_WIDTH, unscale(window, width));
    (void)_ui_attr_modify_int(window, ATTR_NAKED_HEIGHT, unscale(window, height));
    (void)_ui_attr_modify_int(window, ATTR_BROWSER_WIDTH, width);
    (void)_ui_attr_modify_int(window, ATTR_BROWSER_HEIGHT, height);
    if (is_realized(window))
        (void)comp::call_row_slot(browser_platform().resize, window, rectangle);
    resize_browser(window, width, height);
    return 0;
}

// Asks for an outer size (-1 keeps one): the parent is told, and lays the
// window out itself unless it left the size as it was asked.
void request_size(db_handle window, int32_t width, int32_t height)
{
    const ui_size wanted = {width >= 0 ? width : int_or(window, ATTR_WIDTH, -1),
                            height >= 0 ? height : int_or(window, ATTR_HEIGHT, -1)};
    (void)_ui_attr_modify_int(window, ATTR_WIDTH, wanted.width);
    (void)_ui_attr_modify_int(window, ATTR_HEIGHT, wanted.height);
    (void)_ui_krn_child_resized_notify(window);
    if (int_or(window, ATTR_WIDTH, -1) == wanted.width && int_or(window, ATTR_HEIGHT, -1) == wanted.height) {
        (void)_ui_attr_modify_int(window, ATTR_WIDTH, -1);
        (void)_ui_krn_child_resize(window, &wanted);
    }
}

// NakedWidth (across) or NakedHeight changed on a managed window.
void content_size_changed(db_handle window, bool across)
{
    const margins m = decorations(window);
    const int32_t size = std::max(int_or(window, across ? ATTR_NAKED_WIDTH : ATTR_NAKED_HEIGHT, 100),
                                  int_or(window, across ? ATTR_NAKED_MIN_WIDTH : ATTR_NAKED_MIN_HEIGHT, -1));
    const int32_t outer = scale_size(window, size) + (across ? m.left + m.right : m.top + m.bottom);
    if (outer == int_or(window, across ? ATTR_WIDTH : ATTR_HEIGHT, -1))
        return;
    request_size(window, across ? outer : -1, across ? -1 : outer);
}

// NakedMinWidth (across) or NakedMinHeight changed on a managed window.
void content_min_size_changed(db_handle window, bool across)
{
    const margins m = decorations(window);
    const int32_t decoration = across ? m.left + m.right : m.top + m.bottom;
    const int32_t least = int_or(window, across ? ATTR_NAKED_MIN_WIDTH : ATTR_NAKED_MIN_HEIGHT, -1);
    const int32_t outer = scale_size(window, least) + decoration;
    const int32_t min_attr = across ? ATTR_MIN_WIDTH : ATTR_MIN_HEIGHT;
    if (outer != int_or(window, min_attr, -1))
        (void)_ui_attr_modify_int(window, min_attr, outer);
    if (int_or(window, across ? ATTR_WIDTH : ATTR_HEIGHT, -1) >= outer) {
        (void)_ui_krn_child_min_resized(window);
        return;
    }
    (void)_ui_attr_modify_int(window, across ? ATTR_NAKED_WIDTH : ATTR_NAKED_HEIGHT, least);
    (void)_ui_attr_modify_int(window, across ? ATTR_BROWSER_WIDTH : ATTR_BROWSER_HEIGHT, outer - decoration);
    request_size(window, across ? outer : -1, across ? -1 : outer);
}

// ---- Modify and inquire -----------------------------------------------------------------------------

void load_value(db_handle window, void* browser)
{
    const db_handle guarded = loading_window();
    if (guarded != DB_HANDLE_ERROR && db_is_key_handle(guarded))
        uimsg_error(UIMSG_APPLICATION, "Cannot modify %s of %s whilst modifying %s",
                    _ui_krn_attr_name(window, ATTR_VALUE), path(window), db_key_name(guarded));
    loading_window() = window;
    char16_t* url = nullptr;
    if (_ui_attr_inquire(window, ATTR_VALUE, &url) == 1 && url != nullptr) {
        (void)_ui_attr_modify(window, ATTR_VALUE, u"", 1);
        (void)api().load.function(browser, url, 0);
        (void)_ui_attr_free(ATTR_VALUE, &url, 1);
    }
    loading_window() = guarded;
}

int browserwin_check(db_handle window, int32_t attribute, const void*, int32_t)
{
    if (attribute == ATTR_NAKED_WINDOW && is_managed(window)) {
        uimsg_error(UIMSG_APPLICATION, "%s: Cannot modify %s of %s", "BrowserWindow",
                    _ui_krn_attr_name(window, attribute), path(window));
        return -1;
    }
    if (attribute == ATTR_TRAIL_DATA && browser_of(window) == nullptr) {
        const char* name = text_or_null(window, ATTR_TRAIL_NAME);
        if (name == nullptr || name[0] == 0) {
            uimsg_error(UIMSG_APPLICATION, "%s: Cannot replay trail file as no browser has been created for %s",
                        "BrowserWindow", path(window));
            return -1;
        }
    }
    return 0;
}

int browserwin_post_modify(db_handle window, int32_t attribute)
{
    switch (attribute) {
    case ATTR_VISIBLE:
    case ATTR_MAPPED: {
        const int32_t other = attribute == ATTR_VISIBLE ? ATTR_MAPPED : ATTR_VISIBLE;
        if (is_managed(window) && !flag(window, other))
            (void)_ui_krn_child_resized_notify(window);
        return 0;
    }
    case ATTR_DECORATED:
        if (is_managed(window))
            store_decorations(window);
        return 0;
    case ATTR_NAKED_WIDTH:
    case ATTR_NAKED_HEIGHT:
        if (is_managed(window))
            content_size_changed(window, attribute == ATTR_NAKED_WIDTH);
        return 0;
    case ATTR_NAKED_MIN_WIDTH:
    case ATTR_NAKED_MIN_HEIGHT:
        if (is_managed(window))
            content_min_size_changed(window, attribute == ATTR_NAKED_MIN_WIDTH);
        return 0;
    case ATTR_AUTO_FOCUS:
        post_modify_auto_focus(window);
        return 0;
    case ATTR_VALUE:
        if (void* browser = browser_of(window))
            load_value(window, browser);
        return 0;
    default:
        return 0;
    }
}

int browserwin_modify(db_handle window, int32_t attribute, const void* value, int32_t count)
{
    return _ui_genclass_modify(window, attribute, value, count, browserwin_check, nullptr, browserwin_post_modify,
                               browser_platform_notify);
}

// A new copy of a wide text, freed with _ui_attr_free; null when memory fails.
char16_t* copy_wide(const char16_t* text)
{
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    auto* copy = static_cast<char16_t*>(getmem((length + 1) * sizeof(char16_t)));
    if (copy != nullptr)
        std::memcpy(copy, text, (length + 1) * sizeof(char16_t));
    return copy;
}

int browserwin_inquire(db_handle window, int32_t attribute, void* out, int32_t* count)
{
    if (attribute == ATTR_VALUE) {
        if (out == nullptr)
            return -1;
        if (void* browser = browser_of(window)) {
            const char16_t* url = api().get_url.function(browser);
            char16_t* copy = copy_wide(url != nullptr ? url : u"");
            if (copy == nullptr)
                return -1;
            *static_cast<char16_t**>(out) = copy;
            if (count != nullptr)
                *count = 1;
            return 0;
        }
    }
    if (_ui_genclass_inquire(window, attribute, out, count) == 0)
        return 0;
    uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", "browserwin_inquire",
                _ui_krn_attr_name(window, attribute), path(window));
    return -1;
}

// ---- Operations -------------------------------------------------------------------------------------

int browserwin_do_operation(db_handle window, int32_t operation, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    case OP_GET_CONTENT_SIZE:
    case OP_GET_CONTENT_MIN_SIZE: {
        const bool least = operation == OP_GET_CONTENT_MIN_SIZE;
        if (auto* width = out_arg<int32_t>(a[0]))
            *width = int_or(window, least ? ATTR_NAKED_MIN_WIDTH : ATTR_NAKED_WIDTH, -1);
        if (auto* height = out_arg<int32_t>(a[1]))
            *height = int_or(window, least ? ATTR_NAKED_MIN_HEIGHT : ATTR_NAKED_HEIGHT, -1);
        return 0;
    }
    case OP_GET_COMP_DEP_INFO:
        if (auto* instance = out_arg<void*>(a[0]))
            *instance = _ui_get_native_instance();
        if (auto* handle = out_arg<void*>(a[1]))
            *handle = ptr_or_null(window, ATTR_NAKED_HANDLE);
        if (auto* view = out_arg<void*>(a[2]))
            *view = browser_view(window);
        return 0;
    case OP_TAKE_FOCUS_ON_ACTION: {
        const auto action = static_cast<int32_t>(a[0]);
        if (action == UI_ACTION_UPDATE || action == UI_ACTION_TRAIL)
            return 0;
        break;
    }
    case OP_MAY_POP_UP:
        if (auto* may = out_arg<int32_t>(a[0]))
            *may = 1;
        return 0;
    default:
        break;
    }
    return browser_superclass().do_operation != nullptr ? browser_superclass().do_operation(window, operation, arguments)
                                                        : -1;
}

// ---- Trails and callbacks ---------------------------------------------------------------------------

int browserwin_pre_callback(db_handle window, int32_t action)
{
    if (action != UI_ACTION_TRAIL)
        return 0;
    void* browser = browser_of(window);
    const char* name = text_or_null(window, ATTR_TRAIL_NAME);
    if (browser != nullptr && (name == nullptr || name[0] == 0)) {
        const char16_t* data = wide_text_or_null(window, ATTR_TRAIL_DATA);
        (void)api().trail.function(browser, data != nullptr ? data : u"");
    }
    return 0;
}

int browserwin_write_trail_data(db_handle window, int32_t action)
{
    if (action != UI_ACTION_TRAIL)
        return browser_superclass().write_trail_data != nullptr
                   ? browser_superclass().write_trail_data(window, action)
                   : 0;
    const char* name = text_or_null(window, ATTR_TRAIL_NAME);
    if (name != nullptr && name[0] != 0 &&
        (_ui_trail_write_value_by_type(1, name, UI_TRL_STRING, 0, -1) != 0 || _ui_trail_put_text(u" ") < 0))
        return -1;
    const char16_t* data = wide_text_or_null(window, ATTR_TRAIL_DATA);
    return _ui_trail_write_value_by_type(1, data != nullptr ? data : u"", UI_TRL_WSTRING, 0, 1) == 0 ? 0 : -1;
}

bool only_blanks(const char16_t* text)
{
    while (text != nullptr && (*text == u' ' || *text == u'\t' || *text == u'\r' || *text == u'\n'))
        ++text;
    return text == nullptr || *text == 0;
}

int browserwin_read_trail_data(db_handle window, int32_t action, const char16_t* data)
{
    if (action != UI_ACTION_TRAIL)
        return browser_superclass().read_trail_data != nullptr
                   ? browser_superclass().read_trail_data(window, action, data)
                   : 0;
    const char16_t* cursor = data;
    char16_t* first = nullptr;
    if (cursor == nullptr || _ui_parser_read_wstr(&cursor, &first) != 1 || first == nullptr)
        return -1;
    char16_t* second = nullptr;
    if (!only_blanks(cursor) && (_ui_parser_read_wstr(&cursor, &second) != 1 || second == nullptr)) {
        (void)_ui_attr_free(ATTR_TRAIL_DATA, &first, 1);
        return -1;
    }
    // A name is plain text: its narrow form keeps the low byte of each unit.
    char name[256] = {};
    if (second != nullptr) {
        size_t i = 0;
        for (; first[i] != 0 && i + 1 < sizeof name; ++i)
            name[i] = static_cast<char>(first[i]);
        name[i] = 0;
    }
    const char16_t* trail_data = second != nullptr ? second : first;
    int result = _ui_krn_class_modify(window, ATTR_TRAIL_NAME, name, 1);
    if (result == 0)
        result = _ui_krn_class_modify(window, ATTR_TRAIL_DATA, trail_data, 1);
    (void)_ui_attr_free(ATTR_TRAIL_DATA, &first, 1);
    if (second != nullptr)
        (void)_ui_attr_free(ATTR_TRAIL_DATA, &second, 1);
    return result == 0 ? 0 : -1;
}

// ---- Drawing ----------------------------------------------------------------------------------------

int browserwin_draw_foreground(db_handle window, ui_gfx* gfx, const ui_rect* rect)
{
    paint(window, *rect, gfx, false);
    return 0;
}

// ---- Life -------------------------------------------------------------------------------------------

int browserwin_unrealize(db_handle window)
{
    if (!is_realized(window))
        return 0;
    destroy_browser(window);
    return comp::drop_platform_level(window, browser_platform().destroy);
}

int browserwin_destroy(db_handle window)
{
    destroy_browser(window);
    if (is_realized(window))
        (void)comp::drop_platform_level(window, browser_platform().destroy);
    const char* cursor = text_or_null(window, ATTR_CURSOR);
    if (cursor != nullptr && cursor[0] != 0)
        (void)_ui_image_destroy_sysdep_by_name(cursor);
    return _ui_genclass_destroy(window);
}

} // namespace
} // namespace browserwin_kind

int _ui_fill_background(db_handle component, const ui_rect* rectangle, ui_gfx* gfx)
{
    (void)_ui_gfx_set_fg_color(gfx, comp::int_or(component, comp::ATTR_BACKGROUND, browserwin_kind::SUNKEN_BACKGROUND));
    (void)_ui_gfx_fill_rects(gfx, 0, rectangle, 1);
    return 0;
}

void _ui_browserwin_forget_api()
{
    browserwin_kind::api_table() = browserwin_kind::browser_api{};
    browserwin_kind::loading_window() = DB_HANDLE_ERROR;
}

int _ui_browserwin_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                               ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    using namespace browserwin_kind;
    (void)class_methods;
    static const comp::class_record record = {
        .private_attrs = s_browser_private_attrs,
        .defaults = s_browser_class_defaults,
        .application_attrs = s_browser_appl_attrs,
        .operations = s_browser_operations,
        .trail_actions = s_browser_trail_actions,
        .trail_mode = comp::TrailMode::Set,
    };
    if (comp::register_class_record("_ui_browserwin_get_methods", class_key, record) != 0)
        return -1;
    browser_superclass() = {methods->do_operation, methods->write_trail_data, methods->read_trail_data};
    setup_methods->create_platform = browserwin_create_instance;
    methods->modify = browserwin_modify;
    methods->modify_notify = browser_platform_notify;
    methods->inquire = browserwin_inquire;
    methods->do_operation = browserwin_do_operation;
    methods->pre_callback = browserwin_pre_callback;
    methods->destroy = browserwin_destroy;
    methods->resize = browserwin_resize;
    methods->get_size = browserwin_get_size;
    methods->unrealize = browserwin_unrealize;
    methods->write_trail_data = browserwin_write_trail_data;
    methods->read_trail_data = browserwin_read_trail_data;
    methods->draw_foreground = browserwin_draw_foreground;
    return 0;
}
