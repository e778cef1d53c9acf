// This module implements the MenuPane's window, posting and closing: the
// platform row (a popup window with a root view and a content view, or a
// content view inside the parent of an embedded menu), showing with the
// menu's shape and appearance, activating (saving and restoring the focus
// and the grab), placing a posted menu on the work area, the deferred
// posting behind queued actions, opening from the keyboard, closing the
// menu and its cascades, unmanaging, the event hook that watches other
// windows while menus are open, and the reaction to a new _Parent.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "coretools/services/ct_action_queue.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/menus/internal/menu_pane_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_popup.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_cursors.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace menu {

namespace {

// The two flag sets differ only in bit 0x4: 0x10008 | 0x4 is 0x1000C. native_realize takes the
// second one when both the menu and the platform setting ask for a drop shadow.
constexpr uint32_t WINDOW_FLAGS = 0x10008;
constexpr uint32_t WINDOW_FLAGS_SHADOW = 0x1000C;
constexpr int32_t MENU_ANIMATION_EFFECT = 2;
constexpr int32_t SELECTION_FADE_EFFECT = 4;
constexpr int32_t FADE_MS = 200;
constexpr int32_t SLIDE_MS = 100;
constexpr int32_t SELECTION_FADE_MS = 250;

// Stored in ATTR_CLASS_PARTS from realize to destroy; a null record means the menu is not
// realized. A pop-up has its root view in views[0] and its content view in views[2]. An embedded
// menu has the same view in both places, so code that frees them must compare the two first.
// Without graphics the record exists but all its views are null.
struct menu_parts {
    ui_view* views[3]; // outer view, spare reference, content view
};

menu_parts* parts_of(db_handle menu)
{
    return static_cast<menu_parts*>(ptr_or_null(menu, ATTR_CLASS_PARTS));
}

// ---- Tracked open menus ------------------------------------------------------------------------

struct tracked_menu {
    db_handle menu;
    ui_view* outer;
    int32_t gallery;
    // Whether the menu was managed when it was tracked. menu_event_hook compares it with the
    // present state, so that a menu which has since been unmanaged is deactivated, while one
    // tracked before it was managed is left waiting.
    int32_t managed;
};

// The order is the order of tracking, and menu_event_hook serves only the last entry, the menu
// activated most recently. The window filter is installed exactly while this list has entries, so
// change it through track and untrack.
std::vector<tracked_menu>& tracked()
{
    static std::vector<tracked_menu> s_tracked;
    return s_tracked;
}

int menu_event_hook(ui_view_event* event, intptr_t data);

// A menu already in the list keeps its place and its recorded values, so activating it again
// neither moves it to the end nor pushes the filter a second time.
void track(db_handle menu)
{
    auto& list = tracked();
    for (const tracked_menu& entry : list) {
        if (entry.menu == menu)
            return;
    }
    if (list.empty())
        _ui_window_push_filter(menu_event_hook, 0);
    list.push_back({menu, outer_view(menu), is_gallery(menu) ? 1 : 0, is_managed(menu) ? 1 : 0});
}

// A menu that is not listed is ignored. Deactivating, destroying and the hook itself can therefore
// each call this without knowing whether another of them came first.
void untrack(db_handle menu)
{
    auto& list = tracked();
    const auto at = std::find_if(list.begin(), list.end(), [menu](const tracked_menu& entry) { return entry.menu == menu; });
    if (at == list.end())
        return;
    list.erase(at);
    if (list.empty())
        _ui_window_pop_filter(menu_event_hook, 0);
}

bool trail_playing()
{
    return _ui_krn_trail_is_playing() != 0;
}

// ---- Gallery queue check -------------------------------------------------------------------------

// The open gallery menus whose check looks at the action queue; the
// listener is registered while the list is not empty.
std::vector<db_handle>& galleries()
{
    static std::vector<db_handle> s_galleries;
    return s_galleries;
}

// The component lies in the menu's family: the menu is met walking up
// the logical parents (a cascade's menu has its button as parent).
bool in_family(db_handle component, db_handle menu)
{
    db_handle at = component;
    // The limit of 64 steps ends the walk even if the parents form a ring. A dead handle ends it
    // too, so a component whose ancestors are partly destroyed counts as outside the family.
    for (int32_t step = 0; step < 64 && at != DB_HANDLE_ERROR && db_is_key_handle(at) != 0; ++step) {
        if (at == menu)
            return true;
        const db_handle parent = _ui_krn_get_parent(at);
        // A component that answers itself as its parent is the top of its chain; without this stop
        // the loop would look at it again until the step limit.
        if (parent == at)
            break;
        at = parent;
    }
    return false;
}

struct command_reach {
    db_handle menu;
    bool outside;
};

// Called once for each component of a command. The mark is only ever set, not cleared, so one
// component outside the family is enough, whatever the order of the enumeration; a command with no
// components leaves it false and the gallery open.
void note_command_component(db_handle component, void* data)
{
    auto* reach = static_cast<command_reach*>(data);
    if (!in_family(component, reach->menu))
        reach->outside = true;
}

// Whether the action waiting at the head of the queue closes the gallery
// menu: a command of a component outside it, or a dialog action of a
// component inside it that the component does not let pass.
bool head_closes(db_handle menu)
{
    // The action is only peeked at, so it stays at the head of the queue and still runs. When a
    // command is found it decides alone, and the dialog action test below is not reached.
    void* command = nullptr;
    void* value = nullptr;
    void* data = nullptr;
    if (_ui_krn_head_is_cmd_action() != 0 && _ui_krn_peek_cmd_action(&command, &value, &data) == 1) {
        command_reach reach = {menu, false};
        (void)_uicmd_command_enum_components(command, nullptr, note_command_component, &reach);
        return reach.outside;
    }
    db_handle component = DB_HANDLE_ERROR;
    int32_t action = 0;
    if (_ui_krn_peek_dialog_action(&component, &action) != 1 || !in_family(component, menu))
        return false;
    // Selecting a cascade button inside the gallery belongs to working with its menus, so it is
    // answered before the component is asked.
    if (action == UI_ACTION_SELECT && _ui_krn_get_class_id(component) == KRN_CLASS_CASCADE_BUTTON)
        return false;
    // The component writes its answer through the pointer in the second slot. The operation's own
    // result is ignored: a component that does not answer leaves the 0, and the gallery stays
    // open.
    int32_t dismisses = 0;
    ui_attr_slot arguments[] = {action, reinterpret_cast<intptr_t>(&dismisses), 0};
    (void)_ui_krn_class_do_operation(component, OP_DISMISSES_MENUS, arguments);
    return dismisses != 0;
}

int native_set_active(db_handle menu, int32_t on);

// The action-queue listener: asked before each queued action runs; it
// never holds the queue back.
int menu_queue_check(void*)
{
    // Closing changes the list: walk a copy.
    const std::vector<db_handle> open = galleries();
    for (const db_handle menu : open) {
        // Each handle is tested again because closing an earlier menu of the copy may have
        // destroyed this one.
        if (db_is_key_handle(menu) == 0 || !flag(menu, ATTR_MENU_GALLERY_GRAB) || !head_closes(menu))
            continue;
        (void)pointer_action(menu, POINTER_CLOSE, 0, 0, nullptr, nullptr);
        // menu_close sets ATTR_CLOSING and the close-notify action may clear it to refuse. A flag
        // still set here means the close went through, so the tracking, the grab and the queue
        // check are given up at once, before the queued action runs.
        if (db_is_key_handle(menu) != 0 && flag(menu, ATTR_CLOSING) && is_realized(menu))
            (void)native_set_active(menu, 0);
    }
    return 1;
}

// Installs (on) or removes the check for the menu; only a gallery menu
// takes it, as only a gallery lets the pointer work elsewhere.
void menu_gallery_queue(db_handle menu, bool on)
{
    std::vector<db_handle>& list = galleries();
    const auto at = std::find(list.begin(), list.end(), menu);
    // Turning the check on for a menu that is not a gallery falls through to the removal below, so
    // a menu that has stopped being a gallery also loses its old entry.
    if (on && is_gallery(menu)) {
        (void)_ui_attr_modify_int(menu, ATTR_MENU_GALLERY_GRAB, 1);
        if (at != list.end())
            return;
        if (list.empty())
            (void)aq_add_listener(menu_queue_check, nullptr);
        list.push_back(menu);
        return;
    }
    // Removal must also work for a destroyed menu: the attribute is written only on a live key,
    // but the handle is taken off the list in either case.
    if (db_is_key_handle(menu) != 0)
        (void)_ui_attr_modify_int(menu, ATTR_MENU_GALLERY_GRAB, 0);
    if (at == list.end())
        return;
    list.erase(at);
    // The listener goes with the last entry, matching the registration made before the first one
    // was added.
    if (list.empty())
        aq_remove_listener(menu_queue_check);
}

// ---- Platform row -------------------------------------------------------------------------------

int restack_window(ui_window* window, intptr_t, ui_window*)
{
    ui_window* one = window;
    _ui_window_restack(&one, 1, 0, nullptr);
    return 0;
}

int restack_window_plain(ui_window* window)
{
    return restack_window(window, 0, nullptr);
}

int draw_content(ui_view* view, void* argument);
int content_key_down(ui_view* view, void* argument);

// Applies a changed attribute to the views that exist. Before realize there is no parts record and
// nothing to do; native_realize calls this itself for the mouse input and the cursor, so values
// set earlier are not lost.
int native_modify_notify(db_handle menu, int32_t attribute)
{
    menu_parts* parts = parts_of(menu);
    if (parts == nullptr)
        return 0;
    ui_view* outer = parts->views[0];
    switch (attribute) {
    case ATTR_VISIBLE:
        // Only an embedded menu follows ATTR_VISIBLE here. The visibility of a pop-up is that of
        // its window, which native_show and native_hide control.
        if (embedded(menu))
            _ui_view_set_hidden(outer, flag(menu, ATTR_VISIBLE) ? 0 : 1);
        return 0;
    case ATTR_CURSOR:
        comp::show_cursor(outer, _ui_krn_get_cursor(menu));
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(menu, outer);
        return 0;
    default:
        return 0;
    }
}

// Builds either window, root view and content view for a pop-up, or a single content view inside
// the parent's nursery view for an embedded menu. The kind is fixed at this point by the parent,
// which is why menu_modify_parent destroys and manages the menu anew when it moves between the
// two. The parts record is attached to the menu only after everything was created.
int native_realize(db_handle parent, db_handle menu, const char*)
{
    ui_view* nursery = nullptr;
    ui_view* root = nullptr;
    if (embeds(parent)) {
        nursery = comp::parent_nursery(parent, menu);
        if (nursery == nullptr)
            return -1;
    } else {
        const bool shadow = flag(menu, ATTR_DROP_SHADOW) && _ui_get_drop_shadow() != 0;
        ui_window_handlers handlers{};
        handlers.maximised = restack_window;
        handlers.close = restack_window_plain;
        handlers.deactivated = restack_window;
        ui_window* window = _ui_window_create(static_cast<int32_t>(sizeof(ui_window)), &handlers,
                                              shadow ? WINDOW_FLAGS_SHADOW : WINDOW_FLAGS, nullptr);
        if (window == nullptr)
            return -1;
        root = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &root_handlers());
        if (root == nullptr) {
            _ui_window_destroy(&window);
            return -1;
        }
        // The views carry the menu's handle: draw_view and content_key_down find their menu
        // through it.
        root->component = menu;
        _ui_view_set_hidden(root, 0);
        // The root view keeps the creation's reference: dropping the
        // window destroys it with that one.
        _ui_view_set_window(root, window);
    }
    const ui_view_handler_table content_handlers =
        view_handlers({{UI_EVENT_DRAW, draw_content}, {UI_EVENT_KEY_DOWN, content_key_down}});
    ui_view* content = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &content_handlers);
    auto* parts = static_cast<menu_parts*>(getmem(sizeof(menu_parts)));
    if (content == nullptr || parts == nullptr) {
        _ui_view_destroy(&content);
        _ui_view_destroy(&root);
        freemem(parts);
        return -1;
    }
    content->component = menu;
    // A pop-up's content can be unhidden at once because its window is what hides it. An embedded
    // content view has no such cover, so it stays hidden until native_show has given it a geometry
    // and finds ATTR_VISIBLE set.
    if (root != nullptr) {
        _ui_view_set_hidden(content, 0);
        _ui_view_add_child(root, content, UI_VIEW_INSERT_AFTER, nullptr);
    } else {
        _ui_view_add_child(nursery, content, UI_VIEW_INSERT_AFTER, nullptr);
        _ui_view_set_hidden(content, 1);
    }
    // The record must be attached to the menu before the two notifications that follow, since
    // native_modify_notify returns at once while it finds no parts.
    parts->views[0] = root != nullptr ? root : content;
    parts->views[1] = nullptr;
    parts->views[2] = content;
    (void)_ui_attr_modify_ptr(menu, ATTR_CLASS_PARTS, parts);
    (void)native_modify_notify(menu, ATTR_MOUSE_INPUT);
    (void)native_modify_notify(menu, ATTR_CURSOR);
    return 0;
}

// The order matters. The menu first leaves the event hook and the queue check, so neither can
// reach it half destroyed, then gives up the pointer grab, and only then lose the views their
// memory. The parts attribute ends as null, so a second call finds nothing and returns 0.
int native_destroy(db_handle menu)
{
    menu_parts* parts = parts_of(menu);
    if (parts == nullptr)
        return 0;
    untrack(menu);
    menu_gallery_queue(menu, false);
    ui_view* outer = parts->views[0];
    ui_view* content = parts->views[2];
    if (_ui_view_get_grab() == outer && outer != nullptr)
        _ui_view_grab(outer, 0);
    // For an embedded menu content and outer are the same view, which the destroy below handles;
    // without the comparison it would be destroyed twice.
    if (content != outer)
        _ui_view_destroy(&content);
    _ui_view_drop_window(outer);
    _ui_view_destroy(&outer);
    freemem(parts);
    (void)_ui_attr_modify_ptr(menu, ATTR_CLASS_PARTS, nullptr);
    (void)_ui_attr_modify_ptr(menu, ATTR_NAKED_WINDOW, nullptr);
    return 0;
}

// For a pop-up, rectangle is the window's place on the screen and content_rectangle the content's
// place inside that window. An embedded menu has no frame view, so its content view takes
// rectangle itself.
int native_show(db_handle menu, void* record, const ui_rect* rectangle, const ui_rect* content_rectangle, int32_t)
{
    auto* parts = static_cast<menu_parts*>(record);
    ui_view* outer = parts->views[0];
    ui_view* content = parts->views[2];
    if (embedded(menu)) {
        _ui_view_set_geometry(content, rectangle, 1, 1);
        if (flag(menu, ATTR_VISIBLE) && content->hidden != 0)
            _ui_view_set_hidden(content, 0);
        return 0;
    }
    _ui_view_set_geometry(content, content_rectangle, 1, 1);
    _ui_view_invalidate(content, nullptr);
    // The root view fills the window, so it uses the window's size at origin 0, 0: a menu placed
    // at {300, 200, 120, 80} gets the local rectangle {0, 0, 120, 80}. The window shape is cut
    // from the same local rectangle.
    const ui_rect local = {0, 0, rectangle->width, rectangle->height};
    _ui_view_set_geometry(outer, &local, 1, 1);
    ui_window* window = outer->window;
    if (window == nullptr)
        return -1;
    _ui_window_set_rect(window, rectangle);
    (void)_ui_style_shape_window(window, int_or(menu, ATTR_STYLE_ID, 0), PART_MENU,
                                 flag(menu, ATTR_OVERLAY_PLANE) ? STATE_OVERLAY : 0, &local);
    _ui_view_invalidate(outer, nullptr);
    int32_t slide = 0;
    int32_t fade = 0;
    // menu_popup stores the opening direction here: 9, 7, 3 or 1, or 0 for a show without
    // animation. The plain show is also used while a trail plays or when the platform effect is
    // off. When the platform prefers a fade, the direction is not used and 0 is passed; only the
    // slide needs it.
    const int32_t direction = int_or(menu, ATTR_RESIZING, 0);
    if (direction == 0 || trail_playing() || _ui_get_platform_effect(MENU_ANIMATION_EFFECT, &slide, &fade) == 0) {
        // Above the windows raised while the menu was hidden (the dialog a
        // press on its menu bar brought up), as the animated show puts it.
        ui_window* top = window;
        _ui_window_restack(&top, 1, 1, nullptr);
        _ui_window_set_hidden_many(&window, 1, 0, 1);
    } else if (fade != 0) {
        _ui_window_set_hidden_animated(window, 0, FADE_MS, 0);
    } else {
        _ui_window_set_hidden_animated(window, 0, SLIDE_MS, direction);
    }
    return 0;
}

// The picture of the item chosen last (at screen rectangle chosen) stays
// on the screen after its menu goes and fades out there: its area is
// copied from the menu's window before the window is hidden.
void fade_selection(ui_view* outer, const ui_rect& chosen)
{
    ui_window* window = outer->window;
    ui_gfx source{};
    if (_ui_open_view_gfx(outer, 0, &source) != 0)
        return;
    ui_gfx copy{};
    // chosen is in screen coordinates while the source context belongs to the window, so the
    // window's origin is subtracted: an item at x 340 in a window at x 300 is copied from x 40.
    if (_ui_gfx_open_offscreen(&source, chosen.width, chosen.height, &copy) == 0) {
        (void)_ui_gfx_copy_area(&copy, 0, 0, chosen.width, chosen.height, &source, chosen.x - window->rect.x,
                                chosen.y - window->rect.y, UI_GFX_ROP_COPY);
        // Detaching takes the bitmap out of the offscreen context, so that it outlives the closing
        // of that context below. A result other than 0 from the fade window leaves the bitmap with
        // this function, which then deletes it; on 0 the picture is still in use and must not be
        // deleted here.
        ui_gfx_bitmap bitmap = _ui_gfx_detach_bitmap(&copy);
        if (bitmap != nullptr && _ui_gfx_fade_window(bitmap, &chosen, SELECTION_FADE_MS) != 0)
            (void)_ui_gfx_bitmap_delete(&bitmap);
    }
    (void)_ui_gfx_close_memory(&copy);
    (void)_ui_gfx_close(&source);
}

// Whether hiding the menu fades the item chosen last (*chosen, on the
// screen): an animated menu with an item chosen, no trail playing and the
// platform's selection fade on.
bool fades_selection(db_handle menu, ui_rect* chosen)
{
    const menu_rectangle* last = last_rectangle(menu);
    // The tests run from left to right, so the null test stands before the reads of width and
    // height in values[2] and values[3]. *chosen is written only when the answer is true.
    if (int_or(menu, ATTR_RESIZING, 0) == 0 || last == nullptr || last->values[2] <= 0 || last->values[3] <= 0 ||
        trail_playing())
        return false;
    int32_t slide = 0;
    int32_t fade = 0;
    if (_ui_get_platform_effect(SELECTION_FADE_EFFECT, &slide, &fade) == 0)
        return false;
    *chosen = {last->values[0], last->values[1], last->values[2], last->values[3]};
    return true;
}

// Deactivates, pictures the chosen item, hides the window and then returns the focus. Deactivating
// comes first so that the event hook and the grab no longer work for a menu that is going away. An
// embedded menu has no window, grab or saved focus of its own, and nothing is done for it.
int native_hide(db_handle menu, void* record)
{
    if (embedded(menu))
        return 0;
    auto* parts = static_cast<menu_parts*>(record);
    (void)native_set_active(menu, 0);
    ui_window* window = parts != nullptr && parts->views[0] != nullptr ? parts->views[0]->window : nullptr;
    ui_rect chosen{};
    if (window != nullptr && fades_selection(menu, &chosen))
        fade_selection(parts->views[0], chosen);
    // Only after fades_selection has read the rectangle may it be reset; left in place, the next
    // hide would fade an item that was not chosen in that posting.
    reset_rectangle(menu);
    if (window == nullptr)
        return 0;
    // This must be read before the window is hidden, since hiding can itself move the focus. If
    // another window has the focus by now, it keeps it and nothing is restored.
    const bool was_active = _ui_window_get_focus() == window;
    _ui_window_set_hidden_many(&window, 1, 1, 0);
    if (!was_active)
        return 0;
    auto* saved_parent = static_cast<ui_window*>(ptr_or_null(menu, ATTR_MENU_FOCUS_PARENT));
    // The window is activated before the view in it gets the focus. Both references were retained
    // in native_set_active and are released here, and clearing the attribute lets the next
    // activation save a new one.
    if (saved_parent != nullptr) {
        _ui_window_activate(saved_parent);
        _ui_window_release(saved_parent);
        (void)_ui_attr_modify_ptr(menu, ATTR_MENU_FOCUS_PARENT, nullptr);
    }
    auto* saved_focus = static_cast<ui_view*>(ptr_or_null(menu, ATTR_MENU_FOCUS));
    // The embedded window is used only when no focus view was saved.
    if (saved_focus != nullptr) {
        _ui_view_set_focus(saved_focus);
        _ui_view_release(saved_focus);
        (void)_ui_attr_modify_ptr(menu, ATTR_MENU_FOCUS, nullptr);
    } else if (auto* embedded_window = static_cast<ui_window*>(ptr_or_null(menu, ATTR_MENU_FOCUS_EMBEDDED))) {
        _ui_window_activate(embedded_window);
        (void)_ui_attr_modify_ptr(menu, ATTR_MENU_FOCUS_EMBEDDED, nullptr);
    }
    return 0;
}

int native_focus(db_handle menu)
{
    menu_parts* parts = parts_of(menu);
    if (parts == nullptr)
        return 0;
    // The window is activated first and the content view focused second, so the keys arrive at
    // content_key_down.
    if (parts->views[0] != nullptr && parts->views[0]->window != nullptr)
        _ui_window_activate(parts->views[0]->window);
    _ui_view_set_focus(parts->views[2]);
    return 0;
}

// Turning on saves the focus view, the active window and the present grab, then takes the focus
// and the grab for the menu. Turning off undoes the tracking, the queue check and the grab; the
// focus is returned later by native_hide, once the window is hidden. Embedded menus take no part
// in this and so are not tracked.
int native_set_active(db_handle menu, int32_t on)
{
    if (embedded(menu))
        return 0;
    menu_parts* parts = parts_of(menu);
    ui_view* outer = parts != nullptr ? parts->views[0] : nullptr;
    if (on == 0) {
        untrack(menu);
        // The earlier grab is given back only if the menu's outer view still holds the grab; if
        // some other view has taken it meanwhile, that view keeps it. The menu lets go first, then
        // the saved view grabs, and only then is its reference released.
        if (outer != nullptr && _ui_view_get_grab() == outer) {
            _ui_view_grab(outer, 0);
            if (auto* saved = static_cast<ui_view*>(ptr_or_null(menu, ATTR_MENU_SAVED_GRAB))) {
                _ui_view_grab(saved, 1);
                _ui_view_release(saved);
                (void)_ui_attr_modify_ptr(menu, ATTR_MENU_SAVED_GRAB, nullptr);
            }
        }
        menu_gallery_queue(menu, false);
        return 0;
    }
    // Saved only when nothing is saved yet, so a second activation does not replace the original
    // focus. The menu's own content view is left out, as returning the focus to it after closing
    // would put it on a hidden view. The active window and the grab below follow the same two
    // rules.
    if (ptr_or_null(menu, ATTR_MENU_FOCUS) == nullptr) {
        if (ui_view* focused = _ui_view_get_focus(); focused != nullptr && focused != content_view(menu)) {
            _ui_view_retain(focused);
            (void)_ui_attr_modify_ptr(menu, ATTR_MENU_FOCUS, focused);
        }
    }
    if (ptr_or_null(menu, ATTR_MENU_FOCUS_PARENT) == nullptr) {
        if (ui_window* active = _ui_window_get_focus();
            active != nullptr && (outer == nullptr || active != outer->window)) {
            _ui_window_retain(active);
            (void)_ui_attr_modify_ptr(menu, ATTR_MENU_FOCUS_PARENT, active);
        }
    }
    if (ui_view* grab = _ui_view_get_grab(); grab != nullptr && grab != outer &&
                                             ptr_or_null(menu, ATTR_MENU_SAVED_GRAB) == nullptr) {
        _ui_view_retain(grab);
        (void)_ui_attr_modify_ptr(menu, ATTR_MENU_SAVED_GRAB, grab);
    }
    // This has to follow the saving above: focusing first would make the menu's own window and
    // view the ones found there.
    if (flag(menu, ATTR_AUTO_FOCUS))
        (void)native_focus(menu);
    menu_gallery_queue(menu, true);
    track(menu);
    // A gallery takes no grab, because the components inside it must receive the pointer
    // themselves.
    if (!is_gallery(menu) && outer != nullptr)
        _ui_view_grab(outer, 1);
    return 0;
}

// Attaches a record whose views are all null. The menu then counts as having parts, while
// outer_view and content_view answer null and drawing or grabbing has nothing to work on.
int no_graphics_realize(db_handle, db_handle menu, const char*)
{
    auto* parts = static_cast<menu_parts*>(getmem(sizeof(menu_parts)));
    if (parts == nullptr)
        return -1;
    *parts = {};
    (void)_ui_attr_modify_ptr(menu, ATTR_CLASS_PARTS, parts);
    return 0;
}
int no_graphics_attr(db_handle, int32_t)
{
    return 0;
}
int no_graphics_parts(db_handle, void*)
{
    return 0;
}
int no_graphics_destroy(db_handle menu)
{
    freemem(parts_of(menu));
    (void)_ui_attr_modify_ptr(menu, ATTR_CLASS_PARTS, nullptr);
    (void)_ui_attr_modify_ptr(menu, ATTR_NAKED_WINDOW, nullptr);
    return 0;
}
int no_graphics_show(db_handle, void*, const ui_rect*, const ui_rect*, int32_t)
{
    return 0;
}
// This and the following refuse functions fill the rows that offer no menus: each answers -1, so
// realizing a menu there fails instead of leaving one half made.
int refuse_realize(db_handle, db_handle, const char*)
{
    return -1;
}
int refuse_attr(db_handle, int32_t)
{
    return -1;
}
int refuse_parts(db_handle, void*)
{
    return -1;
}
int refuse_inst(db_handle)
{
    return -1;
}
int refuse_show(db_handle, void*, const ui_rect*, const ui_rect*, int32_t)
{
    return -1;
}
int refuse_active(db_handle, int32_t)
{
    return -1;
}

// comp::row_for picks the row by _ui_get_sysdep_row, so the order of the rows is fixed. Row 0
// works without graphics, which is why menu_popup tests for a row other than 0. Its last two
// slots, set_active and focus, are null, so callers must test a slot before calling it.
constexpr menu_platform_row s_menu_rows[] = {
    {no_graphics_realize, no_graphics_attr, no_graphics_parts, no_graphics_destroy, no_graphics_show, nullptr,
     nullptr},
    {refuse_realize, refuse_attr, refuse_parts, refuse_inst, refuse_show, refuse_active, refuse_inst},
    {refuse_realize, refuse_attr, refuse_parts, refuse_inst, refuse_show, refuse_active, refuse_inst},
    {refuse_realize, refuse_attr, refuse_parts, refuse_inst, refuse_show, refuse_active, refuse_inst},
    {native_realize, native_modify_notify, native_hide, native_destroy, native_show, native_set_active, native_focus},
};

// ---- Drawing ---------------------------------------------------------------------------------------

int draw_view(ui_view* view, void* argument, bool root)
{
    const db_handle menu = view->component;
    auto* event_gfx = static_cast<ui_gfx*>(argument);
    if (menu == DB_HANDLE_ERROR || event_gfx == nullptr)
        return 0;
    ui_rect content = content_rect(menu);
    ui_point origin = {0, 0};
    if (!root && !embedded(menu))
        origin = {-content.x, -content.y};
    // The frame belongs to the root view alone, since the content view covers only the area inside
    // it.
    if (root && flag(menu, ATTR_DECORATED)) {
        const ui_rect whole = {0, 0, int_or(menu, ATTR_WIDTH, 0), int_or(menu, ATTR_HEIGHT, 0)};
        (void)_ui_style_draw_background_alt(event_gfx, int_or(menu, ATTR_STYLE_ID, 0), PART_MENU,
                                            flag(menu, ATTR_OVERLAY_PLANE) ? STATE_OVERLAY : 0, &whole, nullptr,
                                            &content);
    }
    ui_rect clip = content;
    clip.x += origin.x;
    clip.y += origin.y;
    return menu_parent_draw_background(menu, DB_HANDLE_ERROR, &clip, nullptr, &origin, event_gfx);
}

int draw_content(ui_view* view, void* argument)
{
    return draw_view(view, argument, false);
}

// An open menu gives its content view the keyboard focus: the keys it
// gets are the menu's, as the root view's are (a gallery menu's keys come
// through the event hook instead).
int content_key_down(ui_view* view, void* argument)
{
    const db_handle menu = view->component;
    if (db_is_key_handle(menu) == 0 || is_gallery(menu))
        return 0;
    (void)menu_key(menu, static_cast<const ui_view_event*>(argument)->key);
    return 0;
}

// ---- Closing -----------------------------------------------------------------------------------------

// data: the menu being closed, unmanaged even when it is a private part of
// another component (the chevron menu of a tool bar); the private parts
// below it stay.
int unmanage_keeping_place(db_handle key, void* data)
{
    if (_ui_krn_is_sub_component(key) == 1 && key != *static_cast<const db_handle*>(data))
        return 1;
    // The position is read before the unmanage and written back after it, so the menu keeps the
    // place it was given even if unmanaging changes it. A key without ATTR_X is not given one.
    const int32_t x = int_or(key, ATTR_X, NO_POSITION);
    const int32_t y = int_or(key, ATTR_Y, NO_POSITION);
    (void)_ui_krn_unmanage(key);
    // The key is asked again after the unmanage, and only one that holds the attribute gets its
    // position back.
    if (holds(key, ATTR_X)) {
        (void)_ui_attr_modify_int(key, ATTR_X, x);
        (void)_ui_attr_modify_int(key, ATTR_Y, y);
    }
    return 1;
}

// The item of this menu that opened the next menu in the active list.
db_handle opener_of_next(db_handle menu)
{
    const db_handle* menus = nullptr;
    const int32_t depth = _ui_get_active_menus(&menus);
    for (int32_t i = 0; i + 1 < depth; ++i) {
        if (menus[i] != menu)
            continue;
        const db_handle opener = parent_of(menus[i + 1]);
        if (opener != DB_HANDLE_ERROR && _ui_krn_get_db_parent(opener) == menu)
            return opener;
    }
    return DB_HANDLE_ERROR;
}

// ---- Event hook ------------------------------------------------------------------------------------

// Enter on a component of the gallery that holds the keyboard focus is that
// component's (a button arms on it and activates on its release); taken as
// the menu's key it would close the gallery with nothing highlighted.
bool presses_focused_item(db_handle menu, int32_t key)
{
    // The key code sits in bits 16 to 23 of the key value, the same layout in which the hook
    // builds its own escape key as KEY_ESC << 16.
    if (((key >> 16) & 0xFF) != KRN_KEY_ENTER)
        return false;
    const ui_view* focused = _ui_view_get_focus();
    // With the focus on the menu itself, or on a view without a live component, the key is the
    // menu's and not an item's.
    if (focused == nullptr || focused->component == menu || db_is_key_handle(focused->component) == 0)
        return false;
    return _ui_krn_get_popup_ancestor(focused->component) == menu;
}

// The screen point lies on a window of a device that the menu lets work
// while it is open (UI_add_dialog_Op).
bool modal_override_at(db_handle menu, int32_t x, int32_t y)
{
    const void* elements = nullptr;
    const int32_t count = array_of(menu, ATTR_MENU_MODAL_OVERRIDES, &elements);
    if (count <= 0)
        return false;
    const ui_window* under = _ui_window_at_screen_point({x, y}, 0, 0);
    // A window without a live component has no device to look up, so it cannot be one of the
    // allowed ones.
    if (under == nullptr || under->component == DB_HANDLE_ERROR || db_is_key_handle(under->component) == 0)
        return false;
    const auto device = static_cast<int32_t>(_ui_krn_get_device(under->component));
    const auto* devices = static_cast<const int32_t*>(elements);
    return std::find(devices, devices + count, device) != devices + count;
}

// Inside a gallery the component under the pointer takes the keyboard
// focus when it asks for it (_FocusFollowsPointer) and can take it, and
// the focus is with none, with a component of another owner, or with
// another component of an owner that has _ComponentFlags.
void focus_follows_pointer(const ui_view_event* event)
{
    if (event->window == nullptr || event->window->root_view == nullptr)
        return;
    const ui_view* view = _ui_view_hit_test(static_cast<ui_view*>(event->window->root_view), {event->x, event->y});
    const db_handle component = view != nullptr ? view->component : DB_HANDLE_ERROR;
    if (component == DB_HANDLE_ERROR || db_is_key_handle(component) == 0 ||
        !flag(component, ATTR_FOCUS_FOLLOWS_POINTER) || _ui_krn_is_focusable(component) != 1)
        return;
    const db_handle focused = _ui_get_device_focus(component);
    // The test for no focus comes first, so that no owner is asked for with an invalid handle. The
    // last case compares the components as well, so the one that already has the focus is not
    // focused again on each pointer move.
    const bool takes = focused == DB_HANDLE_ERROR || _ui_krn_get_owner(focused) != _ui_krn_get_owner(component) ||
                       (focused != component && flag(_ui_krn_get_owner(focused), ATTR_COMPONENT_FLAGS));
    if (takes)
        (void)_ui_krn_set_focus(component);
}

// Sees every window event while a menu is tracked and lets each one through
// (a window filter answering 0 would drop it).
int menu_event_hook(ui_view_event* event, intptr_t)
{
    auto& list = tracked();
    if (list.empty() || event == nullptr)
        return 1;
    // A copy, not a reference: untrack below erases the entry from the list and would leave a
    // reference hanging.
    const tracked_menu entry = list.back();
    const db_handle menu = entry.menu;
    // The handle may be dead or belong to a component of another class by now; either way the
    // entry is dropped before any menu call uses it.
    if (db_is_key_handle(menu) == 0 || _ui_krn_get_class_id(menu) != KRN_CLASS_MENU_PANE) {
        untrack(menu);
        return 1;
    }
    if (!is_managed(menu)) {
        if (entry.managed != 0)
            (void)native_set_active(menu, 0);
        return 1;
    }
    const bool gallery = is_gallery(menu);
    ui_view* outer = outer_view(menu);
    switch (event->type) {
    case UI_EVENT_CANCEL:
        if (gallery)
            (void)menu_key(menu, KEY_ESC << 16);
        return 1;
    // Losing the focus closes an ordinary menu by way of the escape key, but not while its outer
    // view still has the grab. The grab is taken first so that the menu holds the pointer while
    // the key is handled.
    case UI_EVENT_FOCUS_OUT:
        if (!gallery && outer != nullptr && _ui_view_get_grab() != outer) {
            _ui_view_grab(outer, 1);
            (void)menu_key(menu, KEY_ESC << 16);
        }
        return 1;
    case UI_EVENT_KEY_DOWN:
        // Keys go to the gallery only while the grab is free or its own; a different view that
        // holds the grab, such as one opened from inside the gallery, keeps its keys.
        if (gallery && (_ui_view_get_grab() == nullptr || _ui_view_get_grab() == outer) &&
            !presses_focused_item(menu, event->key))
            (void)menu_key(menu, event->key);
        return 1;
    default:
        break;
    }
    // The range test relies on the pointer events lying together in the enumeration, from
    // UI_EVENT_ENTER to UI_EVENT_RIGHT_RELEASE.
    if (event->type < UI_EVENT_ENTER || event->type > UI_EVENT_RIGHT_RELEASE)
        return 1;
    int32_t x = event->x;
    int32_t y = event->y;
    // Event positions are relative to their window, while frame_holds and modal_override_at expect
    // the screen: a point 15, 40 in a window at 300, 200 becomes 315, 240.
    if (event->window != nullptr) {
        x += event->window->rect.x;
        y += event->window->rect.y;
    }
    const bool inside = frame_holds(menu, x, y);
    const bool over_override = !inside && modal_override_at(menu, x, y);
    if (outer != nullptr && _ui_view_get_grab() == outer) {
        // The pointer works in the devices the menu lets work while it is
        // open, and freely inside a gallery.
        if (over_override || (inside && gallery))
            _ui_view_grab(outer, 0);
        return 1;
    }
    // By now the grab is not the menu's, so any grab found belongs to another view and is
    // respected.
    if (_ui_view_get_grab() != nullptr)
        return 1;
    // A grab taken here would already turn this event to the menu (the view
    // grab routes the event being filtered), so every pointer event over
    // such a window is left alone, presses and releases too.
    if (over_override)
        return 1;
    if (inside && gallery) {
        focus_follows_pointer(event);
        return 1;
    }
    // Outside an ordinary menu the grab is taken back, for instance after it was let go over an
    // allowed device. The next press outside then reaches the menu again.
    if (!inside && !gallery && outer != nullptr)
        _ui_view_grab(outer, 1);
    return 1;
}

// data is the menu's handle and open the flag, both as delayed_menu_popup registered them. The
// call goes back to that function, which may put the menu off once more if actions are still
// waiting.
int delayed_popup_callback(intptr_t data, intptr_t open)
{
    return delayed_menu_popup(static_cast<db_handle>(data), open != 0);
}

} // namespace


int draw_root_view(ui_view* view, void* argument)
{
    return draw_view(view, argument, true);
}

const menu_platform_row& menu_platform()
{
    return comp::row_for(s_menu_rows, _ui_get_sysdep_row());
}

int menu_platform_modify_notify(db_handle menu, int32_t attribute)
{
    return comp::call_row_slot(menu_platform().modify_notify, menu, attribute);
}

ui_view* outer_view(db_handle menu)
{
    const menu_parts* parts = parts_of(menu);
    return parts != nullptr ? parts->views[0] : nullptr;
}

ui_view* content_view(db_handle menu)
{
    const menu_parts* parts = parts_of(menu);
    return parts != nullptr ? parts->views[2] : nullptr;
}

// Only the first child is looked at, so a layout further down does not make the menu a gallery.
// The answer is worked out on each call and can change when the children do, which is why
// menu_gallery_queue copes with a menu that no longer qualifies.
bool is_gallery(db_handle menu)
{
    if (flag(menu, ATTR_GALLERY_EVENT_HANDLING))
        return true;
    const db_handle first = db_first_subkey(menu);
    return first != DB_HANDLE_ERROR && _ui_krn_get_class_id(first) == KRN_CLASS_LAYOUT;
}

// A pop-up's ATTR_X and ATTR_Y are screen coordinates already; an embedded menu stands inside its
// parent, so its place must be asked for. If that fails, the origin stays 0, 0.
ui_point screen_origin(db_handle menu)
{
    if (!embedded(menu))
        return {int_or(menu, ATTR_X, 0), int_or(menu, ATTR_Y, 0)};
    int32_t x = 0;
    int32_t y = 0;
    (void)_ui_component_screen_position(menu, &x, &y);
    return {x, y};
}

// The right and bottom edges are outside: for a menu at 300, 200 of size 120 by 80 the point 419,
// 279 is inside and 420, 279 is not. A decorated menu with a defined style part is tested against
// its shape as well, so a point in the rectangle can still be outside. An unmanaged menu holds no
// point.
bool frame_holds(db_handle menu, int32_t x, int32_t y)
{
    if (!is_managed(menu))
        return false;
    const ui_point origin = screen_origin(menu);
    const ui_rect whole = {0, 0, int_or(menu, ATTR_WIDTH, 0), int_or(menu, ATTR_HEIGHT, 0)};
    const ui_point point = {x - origin.x, y - origin.y};
    if (point.x < 0 || point.y < 0 || point.x >= whole.width || point.y >= whole.height)
        return false;
    if (!flag(menu, ATTR_DECORATED) || _ui_style_part_defined(int_or(menu, ATTR_STYLE_ID, 0), PART_MENU, 0) == 0)
        return true;
    return _ui_style_hit_test(int_or(menu, ATTR_STYLE_ID, 0), PART_MENU,
                              flag(menu, ATTR_OVERLAY_PLANE) ? STATE_OVERLAY : 0, &whole, &point) != 0;
}

// Answers 1 when the menu was posted, 0 when it turned out hidden or without height, and -1 on
// failure. It finds the point and the rectangle to keep clear, manages the menu by making it its
// own parent, and places it only afterwards, because the size is not known before. Posting a menu
// that is already displayed is reported but still carried out.
int menu_popup(db_handle menu, bool)
{
    if (flag(menu, ATTR_MENU_MANAGED))
        uimsg_error(UIMSG_APPLICATION, "MenuPopup: MenuPane %s is already displayed", path(menu));
    // The class form: Delay is the toolkit's own action here, not one the
    // MenuPane offers to the application, which the component form refuses.
    if (_ui_krn_class_remove_action(menu, UI_ACTION_DELAY, delayed_popup_callback) == 0)
        (void)_ui_krn_set_callback(menu, UI_ACTION_DELAY);
    ui_point point{};
    const void* elements = nullptr;
    // The position array must have at least three elements, of which the first two are the point.
    // Without it the menu opens at the cursor, or at 0, 0 if the cursor cannot be read.
    const bool positioned = array_of(menu, ATTR_MENU_POSITION, &elements) >= 3;
    if (positioned) {
        point = {static_cast<const int32_t*>(elements)[0], static_cast<const int32_t*>(elements)[1]};
    } else if (_ui_cursor_get_pos(&point) == -1) {
        point = {0, 0};
    }
    ui_rect exclude = {point.x, point.y, 1, 1};
    bool exclude_empty = true;
    if (array_of(menu, ATTR_MENU_EXCLUDE_RECT, &elements) >= 4) {
        const auto* values = static_cast<const int32_t*>(elements);
        exclude = {values[0], values[1], values[2], values[3]};
        exclude_empty = false;
    }
    ui_rect work{};
    (void)_ui_monitor_of_component(DB_HANDLE_ERROR, &exclude, nullptr, &work, nullptr, nullptr);
    // The 1 by 1 size served only to find the monitor. As an area to keep clear the point has no
    // size, so its right edge is the point itself and a menu flipped to the left ends exactly
    // there.
    if (exclude_empty)
        exclude = {point.x, point.y, 0, 0};
    (void)_ui_attr_modify_int(menu, ATTR_MAX_HEIGHT, _ui_get_sysdep_row() != 0 ? work.height : 0);
    const auto self = static_cast<int32_t>(menu);
    // The handle travels in the pointer itself, as menu_modify_parent reads it. A menu that is its
    // own parent is a posted pop-up rather than a cascade: menu_close fires the close action and
    // menu_close_children reverts the focus for such a menu alone.
    if (_ui_krn_class_modify(menu, ATTR_PARENT, reinterpret_cast<const void*>(static_cast<intptr_t>(self)), 1) == -1)
        return -1;
    if (!flag(menu, ATTR_VISIBLE) || int_or(menu, ATTR_HEIGHT, 0) < 1)
        return 0;
    // Read again, because the application may have moved the menu while it was being managed. The
    // size below must be read after the managing for the same reason.
    if (positioned)
        point = {int_or(menu, ATTR_X, point.x), int_or(menu, ATTR_Y, point.y)};
    const int32_t w = int_or(menu, ATTR_WIDTH, 0);
    const int32_t h = int_or(menu, ATTR_HEIGHT, 0);
    (void)_ui_attr_modify(menu, ATTR_MENU_POSITION, nullptr, 0);
    (void)_ui_attr_modify(menu, ATTR_MENU_EXCLUDE_RECT, nullptr, 0);
    int32_t x = point.x;
    int32_t y = point.y;
    // 9 opens to the right and down, 7 to the left and down. Opening upwards subtracts 6, giving 3
    // and 1. The value goes into ATTR_RESIZING, from which native_show takes its animation.
    int32_t direction = 9;
    const int32_t exclude_right = exclude.x + exclude.width;
    const int32_t work_right = work.x + work.width;
    const int32_t work_bottom = work.y + work.height;
    // With right-aligned drop menus the right edges are lined up: an excluded right edge of 500
    // and a width of 120 give x 380. This holds only if the result still lies on the work area;
    // otherwise the ordinary placing follows.
    if (_ui_get_menu_drop_alignment() == 1 && exclude_right - w >= work.x) {
        x = exclude_right - w;
        direction = 7;
    } else if (x + w > work_right) {
        // A menu that would cross the right edge is put to the left of it: with a work area to
        // 1920, a point at 1850 and a width of 120, 1970 is too far, so x becomes 1850 - 120 =
        // 1730. If that crosses the left edge, the menu starts at the edge and opens to the right
        // again.
        x = std::min(work_right, exclude_right) - w;
        direction = 7;
        if (x < work.x) {
            x = work.x;
            direction = 9;
        }
    } else if (x < work.x) {
        x = work.x;
    }
    if (y + h > work_bottom) {
        // Too low, the menu goes above the excluded rectangle rather than over it: with the bottom
        // at 1040, a button at y 1000 and a menu at y 1024 of height 200, y becomes 1000 - 200 =
        // 800. A menu taller than the space above starts at the top of the work area.
        y = (exclude.y <= work_bottom ? exclude.y : y) - h;
        direction -= 6;
        if (y < work.y)
            y = work.y;
    } else if (y < work.y) {
        y = work.y;
    }
    // A 0 suppresses the animation for one posting only, and the flag is set back to 1 here.
    // menu_accelerator uses this, so menus opened from the keyboard appear at once.
    if (!flag(menu, ATTR_MENU_ANIMATED)) {
        direction = 0;
        (void)_ui_attr_modify_int(menu, ATTR_MENU_ANIMATED, 1);
    }
    (void)_ui_attr_modify_int(menu, ATTR_RESIZING, direction);
    const ui_rect place = {x, y, w, h};
    if (menu_resize(menu, &place, true) == -1)
        return -1;
    // True when this menu is on top of the active list with no other menu beneath it.
    const bool none_open_before = _ui_top_active_menu() == menu && _ui_get_active_menus(nullptr) <= 1;
    if (parts_of(menu) != nullptr && _ui_get_sysdep_row() != 0 && !trail_playing() &&
        menu_platform().set_active != nullptr) {
        (void)menu_platform().set_active(menu, 1);
        if (none_open_before)
            (void)_ui_attr_modify_ptr(menu, ATTR_MENU_SAVED_GRAB, nullptr);
    }
    return 1;
}

// While actions are queued, the menu is put off behind them with a Delay action, so that it opens
// in the state they leave. A playing trail and a private part of another component skip the wait.
// Answering 0 means posted, deferred or nothing to show; -1 is a failure.
int delayed_menu_popup(db_handle menu, bool open)
{
    static const char* const caller = "delayed_menu_popup";
    if (!trail_playing() && _ui_krn_is_sub_component(menu) != 1 && _ui_krn_actions_pending() > 0) {
        // Without its callback the Delay would pass unheard and the menu
        // never open.
        if (_ui_krn_class_set_action(menu, UI_ACTION_DELAY, delayed_popup_callback, static_cast<intptr_t>(menu),
                                     open ? 1 : 0) != 0)
            return -1;
        (void)_ui_krn_push_action_simple(menu, UI_ACTION_DELAY);
        return 0;
    }
    // The open action runs before menu_popup measures the menu, so items changed by the
    // application in it are laid out correctly. A failed popup-over action skips the open action,
    // but the posting still goes on.
    if (open) {
        if (_ui_krn_queue_or_fire_action(menu, UI_ACTION_POPUP_OVER, 0, nullptr) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error calling UI_POPUP_OVER_ACTION action for Menu: %s", caller,
                        path(menu));
        } else if (_ui_krn_queue_or_fire_action(menu, UI_ACTION_OPEN, 0, nullptr) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error calling UI_OPEN_ACTION action for Menu: %s", caller,
                        path(menu));
        }
    }
    const int shown = menu_popup(menu, open);
    if (shown == -1)
        return -1;
    // The open action has been sent although nothing was shown, so the close action follows to
    // keep the two in pairs.
    if (shown == 0 && open)
        (void)_ui_krn_fire_action(menu, UI_ACTION_CLOSE);
    return 0;
}

int menu_accelerator(db_handle menu, int32_t)
{
    const db_handle focused = _ui_get_device_focus(menu);
    if (focused == DB_HANDLE_ERROR)
        return 0;
    (void)_ui_device_show_mnemonic_cues(focused, 1);
    const void* elements = nullptr;
    // A position that was set beforehand is kept. Otherwise the menu drops below the focused
    // component: a screen rectangle {100, 50, 80, 20} gives the position 100, 70. The whole
    // rectangle is also excluded, so a menu that does not fit below is placed above y 50 by
    // menu_popup.
    if (array_of(menu, ATTR_MENU_POSITION, &elements) < 3) {
        ui_rect screen{};
        ui_attr_slot slots[] = {reinterpret_cast<intptr_t>(&screen), 0};
        if (_ui_krn_class_do_operation(focused, OP_GET_COMP_SCREEN_RECT, slots) != -1) {
            const int32_t exclude[4] = {screen.x, screen.y, screen.width, screen.height};
            (void)_ui_attr_modify(menu, ATTR_MENU_EXCLUDE_RECT, exclude, 4);
            const int32_t position[3] = {screen.x, screen.y + screen.height, 1};
            (void)_ui_attr_modify(menu, ATTR_MENU_POSITION, position, 3);
        }
    }
    (void)_ui_attr_modify_int(menu, ATTR_MENU_ANIMATED, 0);
    if (_ui_krn_is_sub_component(menu) == 1)
        return _ui_krn_class_do_operation(menu, OP_MENU_POPUP, nullptr) == -1 ? -1 : 0;
    return _ui_krn_popup_menu_default(focused, menu);
}

int menu_close(db_handle menu)
{
    (void)_ui_attr_modify_int(menu, ATTR_CLOSING, 1);
    if (_ui_krn_process_action(menu, UI_ACTION_CLOSE_NOTIFY) == -1)
        return -1;
    // The close-notify action can refuse the close by clearing ATTR_CLOSING; the menu then stays
    // as it is and the result is still 0.
    if (!flag(menu, ATTR_CLOSING))
        return 0;
    (void)menu_close_children(menu);
    // Only a posted pop-up gets the close action here; a cascade has its button as parent and is
    // closed as a part of its family.
    if (parent_of(menu) == menu)
        (void)_ui_krn_fire_action(menu, UI_ACTION_CLOSE);
    (void)_ui_attr_modify_int(menu, ATTR_CHANGED, 0);
    return 0;
}

int menu_close_children(db_handle menu)
{
    db_handle item = highlighted(menu);
    // The highlighted item, if it is a container, closes its own cascade. Without a highlight the
    // open cascade is looked up in the active list instead, so it does not stay open when the
    // highlight was lost.
    if (item != DB_HANDLE_ERROR && _ui_krn_is_container_class(item) == 1) {
        (void)_ui_krn_class_do_operation(item, OP_MENU_CLOSE, nullptr);
    } else if (item == DB_HANDLE_ERROR && _ui_get_active_menus(nullptr) > 0) {
        const db_handle opener = opener_of_next(menu);
        if (opener != DB_HANDLE_ERROR)
            (void)_ui_krn_class_do_operation(opener, OP_MENU_CLOSE, nullptr);
    }
    if (item != DB_HANDLE_ERROR && holds(item, ATTR_HIGHLIGHT))
        (void)_ui_attr_modify_int(item, ATTR_HIGHLIGHT, 0);
    (void)_ui_attr_modify_int(menu, ATTR_MENU_SELECTION, -1);
    (void)_ui_krn_ascend_menu(menu, unmanage_keeping_place, &menu);
    (void)_ui_attr_modify_int(menu, ATTR_ALLOW_MOUSE_WHEEL, 0);
    // A focus left inside the pop-up would point into a menu that is no longer shown, so the
    // device's focus is cleared. A posted pop-up then has the focus reverted.
    const db_handle focused = _ui_get_device_focus(menu);
    if (focused != DB_HANDLE_ERROR && _ui_krn_get_popup_ancestor(focused) == menu)
        (void)_ui_attr_modify_str(_ui_krn_get_device(menu), ATTR_FOCUS, "");
    if (parent_of(menu) == menu)
        (void)_ui_krn_revert_focus_to(menu);
    return 0;
}

namespace {

// The menus whose children an unmanage is closing while another menu is on
// top of the active menus.
std::vector<db_handle>& children_closing()
{
    static std::vector<db_handle> s_closing;
    return s_closing;
}

} // namespace

int menu_unmanage(db_handle menu)
{
    // With both flags already off there is nothing to undo, so a repeated unmanage does no work.
    if (!flag(menu, ATTR_MANAGED) && !flag(menu, ATTR_MENU_MANAGED))
        return 0;
    const bool is_embedded = embedded(menu);
    if (!is_embedded) {
        const db_handle top = _ui_top_active_menu();
        if (top != DB_HANDLE_ERROR && top != menu && _ui_krn_get_class_id(top) == KRN_CLASS_MENU_PANE &&
            is_managed(top)) {
            // Closing the children unmanages the menu's whole sub-tree, the
            // menu itself last: that inner unmanage stops here.
            std::vector<db_handle>& closing = children_closing();
            if (std::find(closing.begin(), closing.end(), menu) != closing.end())
                return 0;
            uimsg_error(UIMSG_UI_INTERNAL, "%s - menu '%s' is top of stack when unmanaging '%s'", "menu_unmanage",
                        path(top), db_key_name(menu));
            closing.push_back(menu);
            const int result = menu_close_children(menu);
            // The entry is searched again because unmanaging the children can add and remove other
            // entries, after which an iterator kept from before would not hold.
            closing.erase(std::find(closing.begin(), closing.end(), menu));
            return result;
        }
    }
    (void)_ui_attr_modify_int(menu, ATTR_MANAGED, 0);
    (void)_ui_attr_modify_int(menu, ATTR_MENU_MANAGED, 0);
    // Only the top entry is popped, and this comes before the hide, so code run while hiding no
    // longer sees the menu as active.
    if (!is_embedded && _ui_top_active_menu() == menu)
        (void)_ui_pop_active_menu();
    if (void* parts = ptr_or_null(menu, ATTR_CLASS_PARTS); parts != nullptr && menu_platform().hide != nullptr)
        (void)menu_platform().hide(menu, parts);
    // These two private parts are deleted with each unmanage, in the order notify, unmanage,
    // delete. A menu without one of them is passed over.
    for (int32_t slot : {SUB_SCROLL_BAR, SUB_COLUMN_SEPARATOR}) {
        const db_handle sub = _ui_krn_get_sub_component(menu, slot);
        if (sub == DB_HANDLE_ERROR)
            continue;
        (void)_ui_krn_mgr_notify_destroy(sub);
        (void)_ui_krn_unmanage(sub);
        (void)_ui_krn_delete_component_by_handle(menu, sub);
    }
    (void)_ui_attr_modify_int(menu, ATTR_RESIZED, 0);
    return 0;
}

int menu_modify_parent(db_handle menu, const void* value, int32_t count)
{
    static const char* const caller = "menu_modify_parent";
    const db_handle old_parent = parent_of(menu);
    // value is the handle itself, not a pointer to it. Zero and handles of dead keys both become
    // DB_HANDLE_ERROR, which further down means that the menu loses its parent.
    auto new_parent = static_cast<db_handle>(reinterpret_cast<intptr_t>(value));
    if (new_parent == 0 || db_is_key_handle(new_parent) == 0)
        new_parent = DB_HANDLE_ERROR;
    // With ATTR_REDRAW off a changed parent only takes down what was realized, and the managing
    // below is not reached.
    if (!flag(menu, ATTR_REDRAW) && new_parent != old_parent)
        return menu_family_destroy(menu);
    const bool old_embeds = embeds(old_parent);
    const bool new_embeds = embeds(new_parent);
    // The old opener must close its menu while ATTR_PARENT still names it. A menu that is its own
    // parent was posted without an opener, so there is none to tell.
    if (!old_embeds && is_managed(menu) && new_parent != old_parent && old_parent != DB_HANDLE_ERROR &&
        old_parent != menu)
        (void)_ui_krn_class_do_operation(old_parent, OP_MENU_CLOSE, nullptr);
    if (_ui_attr_modify(menu, ATTR_PARENT, value, count) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquiring UI_parent_Attr of menu: %s", caller, path(menu));
        return -1;
    }
    // A pop-up is its own popup ancestor. An embedded menu takes the ancestor of its new parent,
    // and itself if the parent has none.
    const int32_t ancestor = new_embeds ? int_or(new_parent, ATTR_POPUP_ANCESTOR, static_cast<int32_t>(menu))
                                        : static_cast<int32_t>(menu);
    // A parent written plainly (a MenuBar names its menus so) leaves the
    // menu laid out for where it stood before: inside a dialog its items
    // were measured as embedded, with other check marks and columns than a
    // pop-up's. The changed ancestor shows it, and the menu is laid out
    // anew as for a new parent.
    const bool moved = int_or(menu, ATTR_POPUP_ANCESTOR, ancestor) != ancestor;
    if (_ui_attr_modify_int(menu, ATTR_POPUP_ANCESTOR, ancestor) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying UI_popup_ancestor_Attr of menu: %s", caller, path(menu));
        return -1;
    }
    if (new_parent == DB_HANDLE_ERROR) {
        (void)_ui_attr_modify_int(menu, ATTR_LAST_PARENT, static_cast<int32_t>(old_parent));
        if (menu_family_destroy(menu) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error unrealizing menu: %s", caller, path(menu));
            return -1;
        }
        return 0;
    }
    // Nothing needs rebuilding if the parent is the same or if the menu was a pop-up and stays
    // one, as its window fits any opener. It is then only managed if it is not already.
    if (!moved && (new_parent == old_parent || (!old_embeds && !new_embeds))) {
        if (!is_managed(menu) && _ui_krn_manage(menu) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error managing children of menu: %s", caller, path(menu));
            return -1;
        }
        return 0;
    }
    (void)menu_family_destroy(menu);
    // Here the menu was embedded before, is embedded now, or has a new ancestor. Its views were
    // built for the old place, so after the destroy above they are made again by managing.
    if (_ui_krn_manage(menu) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error managing children of menu: %s", caller, path(menu));
        return -1;
    }
    // Set after the managing, so this value stands: an embedded menu counts as managed as soon as
    // it is in its parent, while a pop-up does not.
    if (_ui_attr_modify_int(menu, ATTR_MANAGED, new_embeds ? 1 : 0) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying UI_managed_Attr of menu: %s", caller, path(menu));
        return -1;
    }
    return 0;
}

} // namespace menu
