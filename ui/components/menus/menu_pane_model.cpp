// This module implements the MenuPane's class record and life: the
// registration of its attributes, defaults, operations, trail actions and
// methods, set-up and creation (cursor, symbol images, bitmap, the
// activated-item rectangle), the modify method with its guard and its
// reactions, inquire, destruction and unrealizing, focus, the wheel, the
// nursery of its items, trail data and the minimum size of a Layout item.
#include <cstring>
#include <initializer_list>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/menus/internal/menu_pane_internal.h"
#include "ui/components/menus/menu_pane.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_focus.h"
#include "ui/trails/trl_family.h"
#include "zarevud/rtlcore/memmgr.h"

namespace menu {

namespace {

// Each row pairs an attribute id with its name string. The UI_ATTR_LIST_END row with a null name
// closes the table, so new rows go above it.
const ui_krn_private_attr s_menu_private_attrs[] = {
    {ATTR_MENU_ANIMATED, "_MenuAnimated"},
    {ATTR_MENU_ALLOW_REPLAY, "_MenuAllowReplay"},
    {ATTR_MENU_GALLERY_GRAB, "_MenuGalleryGrab"},
    {ATTR_MENU_REUSE, "Reuse"},
    {ATTR_MENU_MANAGED, "_MenuManaged"},
    {ATTR_MENU_COMMAND_REVNUM, "_MenuCommandRevnum"},
    {ATTR_MENU_SAVED_GRAB, "_MenuSavedGrab"},
    {ATTR_MENU_FOCUS, "_MenuFocus"},
    {ATTR_MENU_FOCUS_PARENT, "_MenuFocusParent"},
    {ATTR_MENU_FOCUS_EMBEDDED, "_MenuFocusEmbedded"},
    {ATTR_MENU_POSITION, "_MenuPosition"},
    {ATTR_MENU_EXCLUDE_RECT, "_MenuExcludeRect"},
    {ATTR_ITEM_HEIGHT, "_ItemHeight"},
    {ATTR_MENU_MODAL_OVERRIDES, "_MenuModalOverrides"},
    {UI_ATTR_LIST_END, nullptr},
};

constexpr int32_t MENU_TEXT = 25;
constexpr int32_t MENU_BACKGROUND = 24;
constexpr int32_t SHIFT_F10 = 0x1180000;

// Every value travels in one integer-sized slot: plain numbers as they are, narrow text through
// text_default, and wide literals as a cast pointer, which works because literals live as long as
// the program. Some defaults are states that other code tests: ATTR_RECTANGLE of 0 makes
// menu_create_instance allocate a record per menu, and ATTR_MENU_SELECTION of -1 makes
// highlighted() find no item. The closing marker here is UI_ATTR_END, not the one used by the
// private table above.
const ui_attr_default s_menu_class_defaults[] = {
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_CURSOR, text_default("UI arrow cursor image")},
    {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1}, {ATTR_MENU_SENSITIVE, 1}, {ATTR_VISIBLE, 1}, {ATTR_SHOWN, 1},
    {ATTR_VISIBLE_IN_MENUBAR, 1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}, {ATTR_STYLE, text_default("")},
    {ATTR_BITMAP, text_default("")}, {ATTR_MENU_ACTIVATE_COMP, text_default("")}, {ATTR_STYLE_AWARE, 0},
    {ATTR_STYLE_ID, 0}, {ATTR_ITEM_HEIGHT, 0}, {ATTR_MENU_SAVED_GRAB, 0}, {ATTR_MENU_FOCUS, 0},
    {ATTR_MENU_FOCUS_PARENT, 0}, {ATTR_MENU_FOCUS_EMBEDDED, 0}, {ATTR_CLASS_PARTS, 0}, {ATTR_NAKED_WINDOW, 0},
    {ATTR_USER_DATA, 0}, {ATTR_RECTANGLE, 0}, {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")},
    {ATTR_LABEL, reinterpret_cast<intptr_t>(u"")}, {ATTR_ACCELERATOR, reinterpret_cast<intptr_t>(u"")},
    {ATTR_RICH_TEXT, 0}, {ATTR_BUTTON_ALIGNMENT, 551}, {ATTR_SYMBOL_NAMES, 0}, {ATTR_SYMBOL_IMAGES, 0},
    {ATTR_TOKEN_START, '<'}, {ATTR_TOKEN_END, '>'}, {ATTR_MENU_SELECTION, -1}, {ATTR_ATTACH_LEFT, 0},
    {ATTR_ATTACH_RIGHT, 0}, {ATTR_ATTACH_TOP, 0}, {ATTR_ATTACH_BOTTOM, 0}, {ATTR_MANAGED, 0}, {ATTR_MENU_MANAGED, 0},
    {ATTR_PARENT, NO_HANDLE}, {ATTR_LAST_PARENT, NO_HANDLE}, {ATTR_POPUP_ANCESTOR, NO_HANDLE},
    {ATTR_OVERLAY_PLANE, 1}, {ATTR_FOREGROUND, MENU_TEXT}, {ATTR_BACKGROUND, MENU_BACKGROUND}, {ATTR_REDRAW, 1},
    {ATTR_MODAL_OVERRIDE, 0}, {ATTR_SHORTCUT_TABLE, 0}, {ATTR_MENU_POS, 0}, {ATTR_COMMAND_REVNUM, -1},
    {ATTR_MENU_COMMAND_REVNUM, -1}, {ATTR_USE_CMD_REVNUM, 1}, {ATTR_POPUP_CB_REGARDLESS, 0},
    {ATTR_ACCELERATOR_CODE, SHIFT_F10}, {ATTR_MENU_POSITION, 0}, {ATTR_MENU_EXCLUDE_RECT, 0},
    {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0}, {ATTR_FOCUS_FOLLOWS_POINTER, 0}, {ATTR_RESIZING, 0},
    {ATTR_HIGHLIGHT, 0}, {ATTR_WRAP, 0}, {ATTR_VISIBLE_LINES, 1}, {ATTR_MAX_WIDTH, 0}, {ATTR_MAX_HEIGHT, 0},
    {ATTR_DECORATED, 1}, {ATTR_MAPPED, 0}, {ATTR_SCROLL_BARS_WHEN_NEEDED, 0}, {ATTR_VISIBLE_ROWS, 8},
    {ATTR_VERT_SCROLL_WIDTH, 0}, {ATTR_VERT_SCROLL, -1}, {ATTR_LIST_ITEM_HEIGHT, 0}, {ATTR_ALLOW_MOUSE_WHEEL, 0},
    {ATTR_IDEAL_WIDTH, -1}, {ATTR_IDEAL_HEIGHT, -1}, {ATTR_DROP_SHADOW, 1}, {ATTR_MENU_ANIMATED, 1},
    {ATTR_CMD_UPDATE_MODE, 0}, {ATTR_CMD_UPDATE_ON_OPEN, 1}, {ATTR_CLOSING, 1}, {ATTR_MENU_GALLERY_GRAB, 0},
    {ATTR_GALLERY_EVENT_HANDLING, 0}, {ATTR_REPLAY_DISMISS_EVENT, 0}, {ATTR_MENU_ALLOW_REPLAY, 0},
    {ATTR_MENU_MODAL_OVERRIDES, 0}, {ATTR_MENU_REUSE, 0}, {ATTR_CHANGED, 0}, {ATTR_AUTO_FOCUS, 1},
    {UI_ATTR_END, 0},
};

// This list and the two after it hold bare ids with no closing marker, unlike the two tables
// above, so a sentinel row must not be added to them.
const int32_t s_menu_appl_attrs[] = {
    ATTR_VISIBLE,          ATTR_MOUSE_INPUT,         ATTR_VISIBLE_IN_MENUBAR,   ATTR_STYLE,
    ATTR_STYLE_AWARE,      ATTR_FOREGROUND,          ATTR_BACKGROUND,           ATTR_MENU_ACTIVATE_COMP,
    ATTR_REDRAW,           ATTR_MODAL_OVERRIDE,      ATTR_USER_DATA,            ATTR_HELP_TEXT,
    ATTR_RICH_TEXT,        ATTR_LABEL,               ATTR_BITMAP,               ATTR_BUTTON_ALIGNMENT,
    ATTR_SYMBOL_NAMES,     ATTR_SYMBOL_IMAGES,       ATTR_TOKEN_START,          ATTR_TOKEN_END,
    ATTR_CURSOR,           ATTR_VALID_DROP_SITE,     ATTR_VALID_DROP_TYPES,     ATTR_WRAP,
    ATTR_DECORATED,        ATTR_MAPPED,              ATTR_USE_CMD_REVNUM,       ATTR_POPUP_CB_REGARDLESS,
    ATTR_ACCELERATOR,      ATTR_ACCELERATOR_CODE,    ATTR_SCROLL_BARS_WHEN_NEEDED, ATTR_VISIBLE_ROWS,
    ATTR_ALLOW_MOUSE_WHEEL, ATTR_IDEAL_WIDTH,        ATTR_IDEAL_HEIGHT,         ATTR_DROP_SHADOW,
    ATTR_CLOSING,          ATTR_GALLERY_EVENT_HANDLING, ATTR_REPLAY_DISMISS_EVENT, ATTR_AUTO_FOCUS,
    ATTR_FOCUS_FOLLOWS_POINTER, ATTR_CMD_UPDATE_ON_OPEN, ATTR_CMD_UPDATE_MODE,
};

// Requests for operations arrive at menu_do_operation, which fill_class_record installs;
// superclass_operation is the way back to the handler that was in the method table before it.
const int32_t s_menu_operations[] = {
    OP_ADD_COMPONENT,       OP_INSERT_COMPONENT,        OP_COPY_COMPONENT,       OP_REPARENT_COMPONENT,
    OP_DELETE_COMPONENT,    OP_MOVE_COMPONENT,          OP_MENU_INSERT_ITEMS,    OP_MENU_INSERT_ITEM,
    OP_MENU_DEL_ITEM,       OP_MENU_POPUP,              OP_MENU_CLOSE,           OP_MENU_DEL_ENTRIES,
    OP_UPDATE_COMPONENTS,   OP_GET_COMPONENT_SIZE,      OP_GET_COMPONENT_RECT,   OP_GET_SCREEN_RECT,
    OP_SET_COMPONENT_POS,   OP_SET_COMPONENT_ANCHOR_POS, OP_SET_COMPONENT_SIZE,  OP_SET_COMPONENT_RECT,
    OP_MENU_SET_LOCATION,   OP_ADD_DIALOG,              OP_REMOVE_DIALOG,        OP_REDRAW_COMPONENT,
    OP_GET_CONTENT_SIZE,    OP_GET_CONTENT_MIN_SIZE,
};

// On reading, menu_read_trail_data has its own case for open, close and popup-over, while exit
// falls through to the saved superclass reader.
const int32_t s_menu_trail_actions[] = {UI_ACTION_OPEN, UI_ACTION_CLOSE, UI_ACTION_EXIT, UI_ACTION_POPUP_OVER};

// ---- Set-up and creation -------------------------------------------------------------------

int menu_setup(db_handle, db_handle menu, const char*)
{
    (void)_ui_style_update_component_style_id(menu);
    (void)_ui_attr_modify_int(menu, ATTR_OVERLAY_PLANE, _ui_use_overlay_plane());
    (void)_ui_attr_modify_int(menu, ATTR_POPUP_ANCESTOR, static_cast<int32_t>(menu));
    // The class default of ATTR_MENU_POS is a single 0; here the instance receives six integers
    // instead. The count passed with the array must stay equal to its length.
    const int32_t zeros[6] = {};
    (void)_ui_attr_modify(menu, ATTR_MENU_POS, zeros, 6);
    return 0;
}

// A cursor or bitmap that fails to load does not stop creation: the remaining steps still run, so
// the rectangle record exists even when the method finally returns -1. Only a failed allocation
// returns early. The result of loading the symbol images is not taken into account.
int menu_create_instance(db_handle, db_handle menu, const char*)
{
    const int32_t place = _ui_krn_get_res_search_id(menu);
    // Results are collected with a bitwise or: 0 | -1 is -1 and -1 | 0 stays -1, so one failure
    // survives later successes.
    int result = 0;
    if (const char* cursor = text_or_null(menu, ATTR_CURSOR); cursor != nullptr && cursor[0] != 0)
        result |= _ui_image_load_cursor(cursor, place) == -1 ? -1 : 0;
    (void)_ui_text_load_symbol_images(menu, place);
    if (const char* bitmap = text_or_null(menu, ATTR_BITMAP); bitmap != nullptr && bitmap[0] != 0)
        result |= _ui_image_load(bitmap, place) == -1 ? -1 : 0;
    // A record that is already attached is kept, so running creation again on the same menu
    // neither leaks it nor allocates a second one. The reset below then applies to old and new
    // records alike, and a fresh one needs it because its fields are not filled in before.
    if (last_rectangle(menu) == nullptr) {
        auto* record = static_cast<menu_rectangle*>(getmem(sizeof(menu_rectangle)));
        if (record == nullptr)
            return -1;
        (void)_ui_attr_modify_ptr(menu, ATTR_RECTANGLE, record);
    }
    reset_rectangle(menu);
    return result == 0 ? 0 : -1;
}

// ---- Modify ------------------------------------------------------------------------------------

int menu_modify_guard(db_handle menu, int32_t attribute)
{
    // A return of -1 makes menu_modify stop before anything is written, so a refused attribute
    // keeps its value. Attachments are refused at any time, whatever state the menu is in.
    switch (attribute) {
    case ATTR_ATTACH_LEFT:
    case ATTR_ATTACH_RIGHT:
    case ATTR_ATTACH_TOP:
    case ATTR_ATTACH_BOTTOM:
        uimsg_error(UIMSG_APPLICATION, "Cannot modify %s of a MenuPane", _ui_krn_attr_name(menu, attribute));
        return -1;
    // The overlay plane may still be changed up to the moment the menu is managed; after that the
    // request is reported and refused.
    case ATTR_OVERLAY_PLANE:
        if (!is_managed(menu))
            return 0;
        uimsg_error(UIMSG_APPLICATION, "Cannot modify %s for MenuPane: %s once it has been managed",
                    _ui_krn_attr_name(menu, attribute), path(menu));
        return -1;
    default:
        return 0;
    }
}

// Only the change from off to on has consequences. The flag is stored first; then the initial
// sizes are cleared to -1, and the menu is either brought up to date inside a parent that embeds
// it or resized as a whole through menu_child_resized.
int menu_modify_redraw(db_handle menu, const void* value, int32_t count)
{
    static const char* const caller = "menu_modify_redraw";
    // The old state has to be read before the generic modify overwrites it, or the off-to-on
    // change could not be recognized.
    const bool was_on = flag(menu, ATTR_REDRAW);
    if (_ui_genclass_modify(menu, ATTR_REDRAW, value, count, nullptr, nullptr, nullptr, nullptr) == -1)
        return -1;
    // On to on, on to off and off to off all end here; the size work below runs just for off to
    // on.
    if (was_on || !flag(menu, ATTR_REDRAW))
        return 0;
    (void)_ui_attr_modify_int(menu, ATTR_INIT_WIDTH, -1);
    (void)_ui_attr_modify_int(menu, ATTR_INIT_HEIGHT, -1);
    const db_handle parent = parent_of(menu);
    // A menu without a usable parent is no error and goes on to the plain resize at the end. A
    // parent that exists but yields a negative class id is one, since embeds() could not judge it.
    if (parent != DB_HANDLE_ERROR && _ui_krn_get_class_id(parent) < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get type of parent <%s>, of menu <%s>", caller, path(parent),
                    path(menu));
        return -1;
    }
    if (parent != DB_HANDLE_ERROR && embeds(parent)) {
        // A realized menu can be managed directly. One that is not realized gets its present
        // parent assigned once more through the kernel, which runs the class's modify handling for
        // ATTR_PARENT without changing the value.
        if (is_realized(menu)) {
            (void)_ui_krn_manage(menu);
        } else {
            // The handle travels inside the pointer argument itself, not as an address to read
            // from, hence the widening to pointer size before the cast.
            const auto handle = static_cast<int32_t>(parent);
            (void)_ui_krn_class_modify(menu, ATTR_PARENT, reinterpret_cast<const void*>(static_cast<intptr_t>(handle)),
                                       1);
        }
        // These sizes are the parent's, not the menu's own that were cleared above. One of the two
        // differing from -1 is enough: -1 by 300 notifies, -1 by -1 does not. A missing attribute
        // reads as -1 as well.
        if (int_or(parent, ATTR_INIT_WIDTH, -1) != -1 || int_or(parent, ATTR_INIT_HEIGHT, -1) != -1)
            (void)_ui_krn_child_resized_notify(menu);
        return 0;
    }
    // DB_HANDLE_ERROR stands in for the child argument, as no particular item caused this resize.
    if (menu_child_resized(menu, DB_HANDLE_ERROR) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error doing menu_child_resized on Menu <%s>", caller, path(menu));
        return -1;
    }
    return 0;
}

// The menu bar is told to lay out again only when the flag really changed: setting 1 over 1 does
// nothing, setting 0 over 1 notifies. The old value must come from before the write, which
// menu_modify takes care of.
void menu_post_modify_menubar_vis(db_handle menu, bool old_value)
{
    const db_handle parent = parent_of(menu);
    // A menu without a parent is merely logged as information; the attribute has been written by
    // now and the modify still succeeds.
    if (parent == DB_HANDLE_ERROR) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s - No parent for menu %s", "menu_post_modify_menubar_vis",
                  path(menu));
        return;
    }
    if (is_menu_bar(parent) && flag(menu, ATTR_VISIBLE_IN_MENUBAR) != old_value)
        (void)_ui_krn_child_resized_notify(menu);
}

// Runs after the new value is stored, so whatever it triggers sees the new state. Only old_value
// for ATTR_VISIBLE_IN_MENUBAR carries meaning; for other attributes menu_modify passes false.
void menu_post_modify(db_handle menu, int32_t attribute, bool old_value)
{
    switch (attribute) {
    case ATTR_BITMAP:
    case ATTR_LABEL:
    case ATTR_BUTTON_ALIGNMENT:
    case ATTR_RICH_TEXT:
        // Text, bitmap and alignment can alter the room the menu's entry takes in a menu bar.
        // Under any other parent, or none, no notification is sent, as is_menu_bar accepts
        // DB_HANDLE_ERROR.
        if (is_menu_bar(parent_of(menu)))
            (void)_ui_krn_child_resized_notify(menu);
        return;
    case ATTR_BACKGROUND:
        // Without an outer view there is nothing to repaint, and the stored colour is all that
        // changes.
        if (ui_view* view = outer_view(menu))
            (void)_ui_view_redraw(view, 0);
        return;
    case ATTR_VISIBLE_IN_MENUBAR:
        menu_post_modify_menubar_vis(menu, old_value);
        return;
    default:
        return;
    }
}

// The order is guard, write, react. Redraw and parent have their own writers; everything else goes
// through the generic modify together with the platform's notify hook. A write that returns -1
// skips the reactions, while another result is handed to the caller unchanged.
int menu_modify(db_handle menu, int32_t attribute, const void* value, int32_t count)
{
    if (menu_modify_guard(menu, attribute) == -1)
        return -1;
    int result = 0;
    bool old_value = false;
    switch (attribute) {
    case ATTR_REDRAW:
        result = menu_modify_redraw(menu, value, count);
        break;
    case ATTR_PARENT:
        result = menu_modify_parent(menu, value, count);
        break;
    // The former flag must be fetched before falling into the generic write, because
    // menu_post_modify_menubar_vis compares it with the new one.
    case ATTR_VISIBLE_IN_MENUBAR:
        old_value = flag(menu, ATTR_VISIBLE_IN_MENUBAR);
        [[fallthrough]];
    default:
        result = _ui_genclass_modify(menu, attribute, value, count, nullptr, nullptr, nullptr,
                                     menu_platform_modify_notify);
        break;
    }
    if (result == -1)
        return -1;
    menu_post_modify(menu, attribute, old_value);
    return result;
}

// ---- Inquire -----------------------------------------------------------------------------------

// The name of the first non-private ancestor-or-self of the parent, as a
// copy the caller frees.
int inquire_parent_name(db_handle menu, void* value)
{
    if (value == nullptr)
        return -1;
    auto* out = static_cast<char**>(value);
    *out = nullptr;
    // The result is null with a return of 0 when there is no parent or every ancestor is private,
    // so a caller has to test the pointer as well as the return code.
    db_handle parent = parent_of(menu);
    while (parent != DB_HANDLE_ERROR && is_private(parent))
        parent = _ui_krn_get_parent(parent);
    if (parent == DB_HANDLE_ERROR)
        return 0;
    const char* name = db_key_name(parent);
    // A parent without a name gives an allocated empty string rather than null. One extra byte
    // holds the terminator: a name of 4 characters takes 5 bytes, a missing name takes 1.
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    *out = static_cast<char*>(getmem(length + 1));
    if (*out == nullptr)
        return -1;
    if (length > 0)
        std::memcpy(*out, name, length);
    (*out)[length] = 0;
    return 0;
}

int menu_inquire(db_handle menu, int32_t attribute, void* value, int32_t* count)
{
    int result = 0;
    // The parent's name is worked out on demand from the handle, so it follows a change of parent.
    // This branch leaves count untouched.
    if (attribute == ATTR_PARENT_NAME) {
        result = inquire_parent_name(menu, value);
    } else {
        // Sensitivity is brought up to date before it is read, so inquiring this attribute can
        // have side effects on the menu. The outcome of that update is ignored and the stored
        // value is returned either way.
        if (attribute == ATTR_MENU_SENSITIVE)
            (void)menu_set_sensitive(menu);
        result = _ui_genclass_inquire(menu, attribute, value, count);
    }
    // Any nonzero result counts as failure here and is turned into -1, whereas menu_modify treats
    // only -1 as one.
    if (result != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", "menu_inquire",
                    _ui_krn_attr_name(menu, attribute), path(menu));
        return -1;
    }
    return 0;
}

// ---- Destruction -------------------------------------------------------------------------------

int menu_destroy(db_handle menu)
{
    (void)_ui_krn_delete_shortcut_table(menu);
    (void)_ui_attr_modify_int(menu, ATTR_COMMAND_REVNUM, -1);
    // The platform's part is torn down only for a realized menu and only if the platform supplies
    // a destroy hook.
    if (is_realized(menu) && menu_platform().destroy != nullptr)
        (void)menu_platform().destroy(menu);
    (void)_ui_text_free_symbol_images(menu);
    // The images are released through the names stored in the attributes, so this must happen
    // while the menu's attributes can still be read, before the generic destroy.
    for (int32_t attribute : {ATTR_BITMAP, ATTR_CURSOR}) {
        if (const char* name = text_or_null(menu, attribute); name != nullptr && name[0] != 0)
            (void)_ui_image_destroy_sysdep_by_name(name);
    }
    // The attribute is cleared before the memory is freed, so last_rectangle() returns null from
    // then on instead of a pointer to a freed record.
    if (menu_rectangle* record = last_rectangle(menu)) {
        (void)_ui_attr_modify_ptr(menu, ATTR_RECTANGLE, nullptr);
        freemem(record);
    }
    // The generic destroy comes last because all the steps above still read or write attributes of
    // the menu.
    return _ui_genclass_destroy(menu);
}

// ---- Focus, wheel, nursery -----------------------------------------------------------------------

int menu_set_focus(db_handle menu)
{
    // A menu that is not realized, or whose first child is no Layout, returns 0 without moving the
    // focus; 0 therefore does not prove that the menu has it.
    if (!is_realized(menu))
        return 0;
    const db_handle first = db_first_subkey(menu);
    if (first == DB_HANDLE_ERROR || _ui_krn_get_class_id(first) != KRN_CLASS_LAYOUT)
        return 0;
    db_handle target = first;
    // If the focus is already on something whose tab root is this menu, that component stays the
    // target; otherwise the Layout is. This keeps the user's place when focus is set again on a
    // menu that holds it.
    const db_handle focused = _ui_get_device_focus(menu);
    if (focused != DB_HANDLE_ERROR && _ui_krn_get_tab_root(focused) == menu)
        target = focused;
    // The platform hook, where present, runs before the kernel moves the focus to the target, and
    // its result does not affect the return value.
    if (menu_platform().focus != nullptr)
        (void)menu_platform().focus(menu);
    return _ui_krn_set_focus(target);
}

int menu_mousewheel(db_handle menu, int32_t x, int32_t y, int32_t key_code, int32_t count)
{
    // The wheel acts through the menu's scroll bar. Without one the method returns 0 and nothing
    // scrolls.
    const db_handle bar = _ui_krn_get_sub_component(menu, SUB_SCROLL_BAR);
    if (bar == DB_HANDLE_ERROR)
        return 0;
    // The call needs somewhere to put a target component; the value is dropped afterwards.
    db_handle target = DB_HANDLE_ERROR;
    return _ui_krn_mousewheel(bar, x, y, key_code, count, &target);
}

int menu_get_nursery(db_handle menu, void** nursery)
{
    if (nursery == nullptr)
        return -1;
    *nursery = nullptr;
    // Asking for the nursery realizes the menu if necessary, so this inquiry can create platform
    // objects. On failure the output is already null.
    if (realize(menu, "menu_get_nursery") == -1)
        return -1;
    *nursery = content_view(menu);
    return *nursery != nullptr ? 0 : -1;
}

int menu_get_child_nursery(db_handle menu, db_handle child, void** nursery)
{
    if (nursery == nullptr)
        return -1;
    *nursery = nullptr;
    if (realize(menu, "menu_get_nursery") == -1)
        return -1;
    // The scroll bar lives outside the scrolling content, in the window that realize() stored
    // under ATTR_NAKED_WINDOW; every other child goes into the content view. The test against
    // DB_HANDLE_ERROR matters: with no scroll bar the lookup gives that same value, and an invalid
    // child would otherwise be taken for the bar.
    if (child != DB_HANDLE_ERROR && child == _ui_krn_get_sub_component(menu, SUB_SCROLL_BAR))
        *nursery = ptr_or_null(menu, ATTR_NAKED_WINDOW);
    else
        *nursery = content_view(menu);
    return *nursery != nullptr ? 0 : -1;
}

// ---- Trail data ---------------------------------------------------------------------------------

int menu_write_trail_data(db_handle menu, int32_t action)
{
    if (action == UI_ACTION_POPUP_OVER)
        return -1; // the registered value follows the head
    // The saved superclass writer handles the remaining actions; if none was saved, the answer is
    // -1.
    return menu_superclass().write_trail_data != nullptr ? menu_superclass().write_trail_data(menu, action) : -1;
}

int menu_read_trail_data(db_handle menu, int32_t action, const char16_t* data)
{
    switch (action) {
    case UI_ACTION_CLOSE:
        return uitrl::_ui_trl_get_menu_close(menu, action, data);
    case UI_ACTION_OPEN:
        return uitrl::_ui_trl_get_open(menu, action, data);
    case UI_ACTION_POPUP_OVER:
        // Missing data is reported, yet the return is 0, so this bad line is not signalled to the
        // caller as a failure.
        if (data == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Bad trail line", "_ui_trl_get_popup_over_component");
            return 0;
        }
        (void)_ui_krn_trl_read_action(menu, action, data);
        return 0;
    default:
        return menu_superclass().read_trail_data != nullptr ? menu_superclass().read_trail_data(menu, action, data)
                                                            : -1;
    }
}

int menu_class_init(db_handle, int32_t class_id)
{
    // PopupOver records the component the menu was opened over.
    (void)_ui_krn_trail_register_class_action_attr(class_id, UI_ACTION_POPUP_OVER, ATTR_MENU_ACTIVATE_COMP);
    return 0;
}

// ---- Child sizes -----------------------------------------------------------------------------------

int menu_child_min_resized(db_handle menu, db_handle child)
{
    // Only a managed menu reacts, and only to a Layout child; changes from ordinary items return 0
    // at once.
    if (!is_managed(menu) || child == DB_HANDLE_ERROR || _ui_krn_get_class_id(child) != KRN_CLASS_LAYOUT)
        return 0;
    ui_size size{};
    ui_size minimum{};
    if (menu_get_component_size(menu, &size, &minimum, false, false) == -1)
        return -1;
    // An unchanged minimum ends the chain here. With 120 by 40 stored, a computed 120 by 40 stops,
    // while 130 by 40 is stored and, for an embedded menu, passed on to the parent. Without this
    // test each call would notify upwards even if nothing had changed.
    if (minimum.width == int_or(menu, ATTR_MIN_WIDTH, -1) && minimum.height == int_or(menu, ATTR_MIN_HEIGHT, -1))
        return 0;
    (void)_ui_krn_set_min_size(menu, minimum.width, minimum.height);
    if (embedded(menu))
        (void)_ui_krn_child_min_resized(menu);
    return 0;
}

} // namespace


// A single record serves all menus. It starts zeroed, so its pointers are null until
// fill_class_record stores the inherited methods, and the callers in this module test a pointer
// before using it.
menu_saved_methods& menu_superclass()
{
    static menu_saved_methods s_saved{};
    return s_saved;
}

int superclass_operation(db_handle menu, int32_t operation, void* arguments)
{
    return menu_superclass().do_operation != nullptr ? menu_superclass().do_operation(menu, operation, arguments) : -1;
}

// Folds the three unusable cases, DB_HANDLE_ERROR, 0 and a value that is no key handle, into
// DB_HANDLE_ERROR, so callers need to test for that one value only.
db_handle parent_of(db_handle menu)
{
    const auto parent = static_cast<db_handle>(int_or(menu, ATTR_PARENT, NO_HANDLE));
    return parent != DB_HANDLE_ERROR && parent != 0 && db_is_key_handle(parent) != 0 ? parent : DB_HANDLE_ERROR;
}

// A parent of one of these three classes holds the menu as part of its own layout. Resize, redraw
// and minimum size changes take a different path for such menus, so a new class added here affects
// all of them.
bool embeds(db_handle parent)
{
    if (parent == DB_HANDLE_ERROR)
        return false;
    const int32_t class_id = _ui_krn_get_class_id(parent);
    return class_id == KRN_CLASS_DIALOG || class_id == KRN_CLASS_LAYOUT || class_id == KRN_CLASS_SCROLLED_LAYOUT;
}

bool embedded(db_handle menu)
{
    return embeds(parent_of(menu));
}

bool is_menu_bar(db_handle component)
{
    return component != DB_HANDLE_ERROR && _ui_krn_get_class_id(component) == KRN_CLASS_MENU_BAR;
}

// The return value is the full number of children, not the number stored. With 5 children and room
// for 3, out receives the first 3 and the result is 5, which lets a caller notice the shortfall. A
// null out just counts. No child is filtered out, hidden ones included.
int32_t child_list(db_handle menu, db_handle* out, int32_t room)
{
    int32_t count = 0;
    for (db_handle child = db_first_subkey(menu); child != DB_HANDLE_ERROR; child = db_next_subkey(menu, child)) {
        if (out != nullptr && count < room)
            out[count] = child;
        ++count;
    }
    return count;
}

int32_t child_count(db_handle menu)
{
    return child_list(menu, nullptr, 0);
}

db_handle child_at(db_handle menu, int32_t index)
{
    if (index < 0)
        return DB_HANDLE_ERROR;
    int32_t at = 0;
    for (db_handle child = db_first_subkey(menu); child != DB_HANDLE_ERROR; child = db_next_subkey(menu, child)) {
        // Positions start at 0 and follow subkey order: index 2 fails against 0 and 1 and returns
        // the third child. An index past the end falls out of the loop.
        if (at++ == index)
            return child;
    }
    return DB_HANDLE_ERROR;
}

// The inverse of child_at over the same unfiltered order, so child_at(menu, index_of(menu, child))
// gives the child back. The two must keep walking the children alike.
int32_t index_of(db_handle menu, db_handle child)
{
    int32_t at = 0;
    for (db_handle key = db_first_subkey(menu); key != DB_HANDLE_ERROR; key = db_next_subkey(menu, key), ++at) {
        if (key == child)
            return at;
    }
    return -1;
}

// Being a sub-component is not enough: the child must also sit in one of these three slots of its
// parent. A sub-component in another slot is treated as an ordinary item by item_visible.
bool menu_own_part(db_handle child)
{
    if (_ui_krn_is_sub_component(child) != 1)
        return false;
    const db_handle menu = db_parent_key(child);
    for (int32_t slot : {SUB_SCROLL_BAR, SUB_COLUMN_SEPARATOR, SUB_CHECK}) {
        if (_ui_krn_get_sub_component(menu, slot) == child)
            return true;
    }
    return false;
}

bool item_visible(db_handle child)
{
    if (menu_own_part(child))
        return false;
    // A child that has no ATTR_VISIBLE at all counts as visible; only one that holds the attribute
    // with a false value is hidden.
    return !holds(child, ATTR_VISIBLE) || flag(child, ATTR_VISIBLE);
}

// The selection is an index into all children, the menu's own parts and hidden items included, so
// it must not be computed from a list of visible items alone.
db_handle highlighted(db_handle menu)
{
    return child_at(menu, int_or(menu, ATTR_MENU_SELECTION, -1));
}

menu_rectangle* last_rectangle(db_handle menu)
{
    return static_cast<menu_rectangle*>(ptr_or_null(menu, ATTR_RECTANGLE));
}

// Marks the rectangle as unset: no position and zero size. It does nothing when no record is
// attached, so it may be called before creation or after destruction has detached it.
void reset_rectangle(db_handle menu)
{
    if (menu_rectangle* record = last_rectangle(menu))
        *record = {{NO_POSITION, NO_POSITION, 0, 0}};
}

int realize(db_handle menu, const char* caller)
{
    // A missing platform hook is treated like a failed one. For a menu already realized this step
    // is skipped, but the checks below still run, so both fields are verified on each call.
    if (!is_realized(menu)) {
        if (menu_platform().realize == nullptr ||
            menu_platform().realize(parent_of(menu), menu, db_key_name(menu)) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to realize menu - %s", caller, path(menu));
            return -1;
        }
    }
    void* parts = ptr_or_null(menu, ATTR_CLASS_PARTS);
    if (parts == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquiring UI_class_parts_Attr of menu: %s", caller, path(menu));
        return -1;
    }
    // Filled only while null, so repeated calls leave the stored window alone. That is why
    // menu_unrealize has to clear it.
    if (ptr_or_null(menu, ATTR_NAKED_WINDOW) == nullptr) {
        // Without a second view the scroll bar's views go under the first,
        // the menu's outer view: the parts record itself is no view.
        auto* const* views = static_cast<void* const*>(parts);
        (void)_ui_attr_modify_ptr(menu, ATTR_NAKED_WINDOW, views[1] != nullptr ? views[1] : views[0]);
    }
    return 0;
}

int menu_unrealize(db_handle menu)
{
    int result = 0;
    if (is_realized(menu)) {
        // Children are unrealized before the menu's own platform level is dropped, as their views
        // lie inside the menu's.
        for (db_handle child = db_first_subkey(menu); child != DB_HANDLE_ERROR; child = db_next_subkey(menu, child))
            (void)_ui_krn_unrealize(child);
        result = comp::drop_platform_level(menu, menu_platform().destroy);
        (void)_ui_attr_modify_ptr(menu, ATTR_NAKED_WINDOW, nullptr);
    }
    (void)_ui_attr_modify_int(menu, ATTR_COMMAND_REVNUM, -1);
    // A menu that was never realized returns 0, though its command revision has still been set
    // back to -1.
    return result;
}

int fill_class_record(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                      ui_krn_inst_methods* methods)
{
    static const comp::class_record record = {
        .private_attrs = s_menu_private_attrs,
        .defaults = s_menu_class_defaults,
        .application_attrs = s_menu_appl_attrs,
        .operations = s_menu_operations,
        .trail_actions = s_menu_trail_actions,
    };
    // Registration comes first; if it fails, the method tables are left untouched.
    if (comp::register_class_record("_ui_menu_get_methods", class_key, record) != 0)
        return -1;
    // The inherited entries must be saved before the assignments below replace them. Taken
    // afterwards, they would be the menu's own methods, and menu_write_trail_data, for instance,
    // would call itself without end.
    menu_superclass() = {methods->do_operation, methods->write_trail_data, methods->read_trail_data};
    // Entries of the tables that are not assigned here keep the value they came in with, so
    // leaving out a method means keeping the inherited one.
    class_methods->class_init = menu_class_init;
    setup_methods->init_instance = menu_setup;
    setup_methods->create_platform = menu_create_instance;
    methods->modify = menu_modify;
    methods->inquire = menu_inquire;
    methods->do_operation = menu_do_operation;
    methods->unmanage = menu_unmanage;
    methods->destroy = menu_destroy;
    methods->resize = menu_resize_method;
    methods->set_focus = menu_set_focus;
    methods->accelerator = menu_accelerator;
    methods->traverse_focus = menu_focus_traversal;
    methods->get_size = menu_get_size;
    methods->mousewheel = menu_mousewheel;
    methods->get_nursery = menu_get_nursery;
    methods->get_child_nursery = menu_get_child_nursery;
    methods->child_modified = menu_child_modified;
    methods->child_resized = menu_child_resized;
    methods->child_min_resized = menu_child_min_resized;
    methods->unrealize = menu_unrealize;
    methods->write_trail_data = menu_write_trail_data;
    methods->read_trail_data = menu_read_trail_data;
    methods->parent_draw_background = menu_parent_draw_background;
    methods->draw_foreground = menu_draw_foreground;
    return 0;
}

} // namespace menu

// The entry point lies outside the namespace and returns the result of fill_class_record: 0 once
// the tables are filled, -1 if the class record could not be registered.
int _ui_menu_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                         ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    return menu::fill_class_record(class_key, class_methods, setup_methods, inst_methods);
}
