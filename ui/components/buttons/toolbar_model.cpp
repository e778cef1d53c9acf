// This module implements the ToolBar's class record and life: the
// registration of its attributes, defaults, operations, trail actions and
// methods, set-up and creation (the chevron, the grip room, the cursors),
// the inquire and modify methods with their checks and reactions, the
// effective background colour, focus traversal, trail data and destruction.
#include <cstring>
#include <iterator>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/buttons/internal/toolbar_internal.h"
#include "ui/components/buttons/toolbar.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace toolbar;

namespace {

// Plugs a ToolBar class into the UI kernel by filling its method tables with functions that work
// on attributes held in the component database. _ui_toolbar_get_methods registers the tables
// below, saves the inherited methods and then installs its own. Per instance, set-up has to come
// before creation, because creation looks up the chevron and style id that set-up prepared. A
// modify is checked by toolbar_validate and reacted to by toolbar_post_modify. Two colours are
// kept: ATTR_TOOLBAR_BACKGROUND holds the one asked for, and update_background derives from it the
// one in ATTR_BACKGROUND.
const ui_krn_private_attr s_toolbar_private_attrs[] = {
    {ATTR_CASCADED, "_ToolBarCascaded"},
    {ATTR_DRAW_SHADOW, "_ToolBarDrawShadow"},
    {ATTR_TOOLBAR_BACKGROUND, "_ToolBarBackgroundColor"},
    {ATTR_TOOLBAR_WIDTH, "_ToolBarWidth"},
    {ATTR_TOOLBAR_HEIGHT, "_ToolBarHeight"},
    {UI_ATTR_LIST_END, nullptr},
};

// Values are stored as integers, so texts go in as pointers: wide literals for the help text and
// label, text_default for the narrow ones. Several defaults steer the code below: orientation 0
// means horizontal, ATTR_COLLAPSABLE 1 means no chevron is made, ATTR_VALID_DRAG_SITE 0 means no
// grip room, and ATTR_STYLE_PART_ID -1 lets style_part choose by orientation. The UI_ATTR_END row
// must stay last.
const ui_attr_default s_toolbar_class_defaults[] = {
    {ATTR_ATTACH_LEFT, 1}, {ATTR_ATTACH_RIGHT, 1}, {ATTR_ATTACH_TOP, 1}, {ATTR_ATTACH_BOTTOM, 1},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}, {ATTR_CLASS_PARTS, 0},
    {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")}, {ATTR_VISIBLE, 1}, {ATTR_CURSOR, text_default("")},
    {ATTR_STYLE, text_default("")}, {ATTR_STYLE_PART, text_default("")}, {ATTR_STYLE_AWARE, 0}, {ATTR_STYLE_ID, 0},
    {ATTR_STYLE_PART_ID, -1}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_USER_DATA, 0}, {ATTR_VALID_DRAG_SITE, 0},
    {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0}, {ATTR_DRAG_CURSOR, text_default("UI drag move cursor image")},
    {ATTR_ILLEGAL_DRAG_CURSOR, text_default("UI illegal cursor image")}, {ATTR_FOREGROUND, 21}, {ATTR_BACKGROUND, NO_COLOR},
    {ATTR_TOOLBAR_BACKGROUND, NO_COLOR}, {ATTR_ORIENTATION, 0}, {ATTR_ROWS, -1}, {ATTR_COLUMNS, -1},
    {ATTR_RESIZEABLE, 0}, {ATTR_REDRAW, 1}, {ATTR_RESIZE_HORZ, 0}, {ATTR_IN_CHILD_RESIZE, 0}, {ATTR_WRAP, 1},
    {ATTR_FIXED_WIDTH, 0}, {ATTR_FIXED_HEIGHT, 0}, {ATTR_MAX_WIDTH, -1}, {ATTR_MAX_HEIGHT, -1},
    {ATTR_LABEL, reinterpret_cast<intptr_t>(u"")}, {ATTR_DECORATED, 0}, {ATTR_DRAW_SHADOW, 0}, {ATTR_LEFT_DECOR, 0},
    {ATTR_TOP_DECOR, 0}, {ATTR_TOOLBAR_WIDTH, 0}, {ATTR_TOOLBAR_HEIGHT, 0}, {ATTR_ITEM_VISIBLE, text_default("")},
    {ATTR_LAST_ENTERED_ITEM, text_default("")}, {ATTR_LAST_ENTERED_ITEM_ID, NO_ITEM}, {ATTR_ACTIVATE_COMMAND, 0},
    {ATTR_ACTIVATE_COMMAND_ID, 0}, {ATTR_MAPPED, 0}, {ATTR_COLLAPSABLE, 1}, {ATTR_FIRST_OBSCURED_CHILD, -1},
    {ATTR_CASCADED, 0}, {ATTR_MIN_VISIBLE_ITEMS, 0}, {ATTR_MENU_SENSITIVE, 1}, {ATTR_POPUP_TYPE, 0},
    {ATTR_MENU_SELECTION, -1}, {ATTR_MOUSE_INPUT, 1}, {UI_ATTR_END, 0},
};

// None of the private attributes above appear here. The requested background is reached through
// ATTR_BACKGROUND instead, which toolbar_inquire answers from ATTR_TOOLBAR_BACKGROUND. Unlike the
// two tables above, this one has no end marker.
const int32_t s_toolbar_appl_attrs[] = {
    ATTR_HELP_TEXT,          ATTR_VISIBLE,        ATTR_CURSOR,         ATTR_STYLE,
    ATTR_STYLE_AWARE,        ATTR_STYLE_PART,     ATTR_MODAL_OVERRIDE, ATTR_USER_DATA,
    ATTR_VALID_DRAG_SITE,    ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES, ATTR_DRAG_CURSOR,
    ATTR_ILLEGAL_DRAG_CURSOR, ATTR_FOREGROUND,    ATTR_BACKGROUND,     ATTR_ORIENTATION,
    ATTR_RESIZEABLE,         ATTR_REDRAW,         ATTR_WRAP,           ATTR_FIXED_WIDTH,
    ATTR_FIXED_HEIGHT,       ATTR_MAX_WIDTH,      ATTR_MAX_HEIGHT,     ATTR_LABEL,
    ATTR_DECORATED,          ATTR_ITEM_VISIBLE,   ATTR_LAST_ENTERED_ITEM, ATTR_MAPPED,
    ATTR_COLLAPSABLE,        ATTR_ACTIVATE_COMMAND, ATTR_ACTIVATE_COMMAND_ID, ATTR_MIN_VISIBLE_ITEMS,
    ATTR_ROWS,               ATTR_COLUMNS,        ATTR_FIRST_OBSCURED_CHILD, ATTR_POPUP_TYPE,
    ATTR_MOUSE_INPUT,
};

const int32_t s_toolbar_operations[] = {
    OP_ADD_COMPONENT, OP_INSERT_COMPONENT, OP_COPY_COMPONENT,   OP_DELETE_COMPONENT,
    OP_MOVE_COMPONENT, OP_ITEM_MODIFY,     OP_ITEM_DO_OPERATION,
};

const int32_t s_toolbar_copy_items[] = {ATTR_COPY_ACTIONS};
const int32_t s_toolbar_modify_items[] = {ATTR_HELP_TEXT, ATTR_HELP_TEXT_MSG_ID};
// The last number in each row is the length of the array beside it, written by hand. An attribute
// added to s_toolbar_modify_items, for instance, also needs the 2 raised to 3.
const ui_krn_op_item_attrs s_toolbar_item_attrs[] = {
    {OP_COPY_COMPONENT, s_toolbar_copy_items, 1},
    {OP_ITEM_MODIFY, s_toolbar_modify_items, 2},
};

// toolbar_read_trail_data handles activate, open and close itself; exit has no case there and goes
// to the inherited method.
const int32_t s_toolbar_trail_actions[] = {UI_ACTION_ACTIVATE, UI_ACTION_EXIT, UI_ACTION_OPEN, UI_ACTION_CLOSE};

// ---- Set-up and creation -------------------------------------------------------------------

int toolbar_setup(db_handle, db_handle tool_bar, const char*)
{
    (void)_ui_style_update_component_style_id(tool_bar);
    (void)_ui_style_update_component_part_id(tool_bar);
    // The chevron is made only when ATTR_COLLAPSABLE is zero. toolbar_create_instance tests the
    // same flag before it looks for the sub-component, so the two conditions must stay alike.
    if (!flag(tool_bar, ATTR_COLLAPSABLE))
        (void)make_chevron(tool_bar);
    (void)_ui_attr_modify_int(tool_bar, ATTR_TOOLBAR_BACKGROUND, int_or(tool_bar, ATTR_BACKGROUND, NO_COLOR));
    // Has to follow the copy above: this call may overwrite ATTR_BACKGROUND with a derived colour,
    // and the requested one would then be lost. It also reads the style and part ids, which is why
    // they are refreshed first.
    update_background(tool_bar);
    return 0;
}

void load_cursors(db_handle tool_bar)
{
    // The search place depends only on the toolbar, so one lookup serves all three cursors.
    const int32_t place = _ui_krn_get_res_search_id(tool_bar);
    for (int32_t attribute : {ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR}) {
        // Null or empty names are skipped. The result of a load is ignored, so a cursor that can't
        // be loaded doesn't stop the toolbar from being created.
        if (const char* name = text_or_null(tool_bar, attribute); name != nullptr && name[0] != 0)
            (void)_ui_image_load_cursor(name, place);
    }
}

// Creates the chevron's instance if set-up made one, then works out the grip room and loads the
// cursors. A missing chevron or a failed step is not reported; the method returns 0 in either
// case.
int toolbar_create_instance(db_handle, db_handle tool_bar, const char*)
{
    if (!flag(tool_bar, ATTR_COLLAPSABLE)) {
        const db_handle cascade = _ui_krn_get_sub_component(tool_bar, SUB_CASCADE);
        if (cascade != DB_HANDLE_ERROR)
            (void)_ui_krn_create_instance(cascade);
    }
    reserve_grip(tool_bar);
    load_cursors(tool_bar);
    return 0;
}

// ---- Inquire ----------------------------------------------------------------------------------

// The names of the children (sub-components excluded), then those the
// flyout menu or the chevron holds, as copies the caller frees.
int inquire_child_names(db_handle tool_bar, void* value, int32_t* count)
{
    // The count is required even when names are wanted, as it is the only way the caller learns
    // the length of the array.
    if (count == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "NULL count argument found inquiring attribute: %s, for component: %s",
                    _ui_krn_attr_name(tool_bar, ATTR_CHILD_NAMES), path(tool_bar));
        return -1;
    }
    // First pass, counting only. Say the toolbar has three subkeys, one of them a sub-component,
    // and there is no flyout menu while the chevron holds two items: total is 2, held is 2 and the
    // count becomes 4.
    int32_t total = 0;
    for (db_handle child = db_first_subkey(tool_bar); child != DB_HANDLE_ERROR; child = db_next_subkey(tool_bar, child))
        total += _ui_krn_is_sub_component(child) == 1 ? 0 : 1;
    // Items come from either the flyout menu or the chevron, not both: once a flyout menu exists,
    // the chevron isn't asked. The second pass below must make the same choice, or the array sizes
    // would not match.
    const db_handle flyout = _ui_krn_get_sub_component(tool_bar, SUB_FLYOUT_MENU);
    int32_t held = 0;
    if (flyout != DB_HANDLE_ERROR) {
        for (db_handle child = db_first_subkey(flyout); child != DB_HANDLE_ERROR; child = db_next_subkey(flyout, child))
            held += _ui_krn_is_sub_component(child) == 1 ? 0 : 1;
    } else {
        held = chevron_items(tool_bar, nullptr, 0);
    }
    *count = total + held;
    // A null value asks for the count alone, so nothing is allocated.
    if (value == nullptr)
        return 0;
    auto** out = static_cast<char***>(value);
    *out = nullptr;
    // With no children the caller gets a null array and a count of 0, and has nothing to free.
    if (*count == 0)
        return 0;
    auto** names = static_cast<char**>(getmem(sizeof(char*) * static_cast<size_t>(*count)));
    auto* items = static_cast<db_handle*>(getmem(sizeof(db_handle) * static_cast<size_t>(*count)));
    // Either allocation may have failed, so both are released. The caller's array pointer was
    // already set to null above.
    if (names == nullptr || items == nullptr) {
        freemem(names);
        freemem(items);
        return -1;
    }
    // Second pass: gathers handles in the order they were counted. With the numbers above, the
    // toolbar's children fill slots 0 and 1, and the chevron gets the array from slot 2 with room
    // for 4 - 2 = 2 more.
    int32_t used = 0;
    for (db_handle child = db_first_subkey(tool_bar); child != DB_HANDLE_ERROR; child = db_next_subkey(tool_bar, child)) {
        if (_ui_krn_is_sub_component(child) != 1)
            items[used++] = child;
    }
    if (flyout != DB_HANDLE_ERROR) {
        for (db_handle child = db_first_subkey(flyout); child != DB_HANDLE_ERROR && used < *count;
             child = db_next_subkey(flyout, child)) {
            if (_ui_krn_is_sub_component(child) != 1)
                items[used++] = child;
        }
    } else {
        used += chevron_items(tool_bar, items + used, *count - used);
    }
    for (int32_t i = 0; i < used; ++i) {
        const char* name = db_key_name(items[i]);
        // A key without a name becomes an empty string. The extra byte allocated below holds the
        // terminator, so a five-letter name takes six bytes.
        const size_t length = name != nullptr ? std::strlen(name) : 0;
        names[i] = static_cast<char*>(getmem(length + 1));
        if (names[i] != nullptr) {
            if (length > 0)
                std::memcpy(names[i], name, length);
            names[i][length] = 0;
        }
    }
    // Only the scratch array of handles is freed here. The names and the array that holds them
    // pass to the caller, with the count set to the entries really filled.
    freemem(items);
    *count = used;
    *out = names;
    return 0;
}

// Answers the background and child names itself and passes everything else to the generic inquire,
// logging an error if that fails.
int toolbar_inquire(db_handle tool_bar, int32_t attribute, void* value, int32_t* count)
{
    static const char* const caller = "toolbar_inquire";
    switch (attribute) {
    case ATTR_BACKGROUND:
        // Returns the requested colour, not the effective one. A decorated toolbar that was never
        // given a colour still reports NO_COLOR here, even while ATTR_BACKGROUND holds
        // WINDOW_BACKGROUND.
        if (value == nullptr)
            return -1;
        *static_cast<int32_t*>(value) = int_or(tool_bar, ATTR_TOOLBAR_BACKGROUND, NO_COLOR);
        return 0;
    case ATTR_CHILD_NAMES:
        return inquire_child_names(tool_bar, value, count);
    case ATTR_LAST_ENTERED_ITEM:
        if (value == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "%s - NULL argument found inquiring attribute: %s, for compoenent: %s",
                        caller, _ui_krn_attr_name(tool_bar, attribute), path(tool_bar));
            return -1;
        }
        break;
    default:
        break;
    }
    if (_ui_genclass_inquire(tool_bar, attribute, value, count) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", caller,
                    _ui_krn_attr_name(tool_bar, attribute), path(tool_bar));
        return -1;
    }
    return 0;
}

// ---- Modify -------------------------------------------------------------------------------------

int toolbar_validate(db_handle tool_bar, int32_t attribute, const void* value, int32_t)
{
    switch (attribute) {
    case ATTR_ORIENTATION:
    case ATTR_ATTACH_LEFT:
    case ATTR_ATTACH_RIGHT:
    case ATTR_ATTACH_TOP:
    case ATTR_ATTACH_BOTTOM:
        // Orientation and attachments can be changed only until the toolbar is managed.
        if (!is_managed(tool_bar))
            return 0;
        uimsg_error(UIMSG_APPLICATION, "ToolBar: %s: Cannot modify %s after managing", path(tool_bar),
                    _ui_krn_attr_name(tool_bar, attribute));
        return -1;
    case ATTR_ITEM_VISIBLE: {
        const auto* name = static_cast<const char*>(value);
        if (name == nullptr || name[0] == 0) {
            uimsg_error(UIMSG_APPLICATION, "ToolBar: %s: Must specify a selection", path(tool_bar));
            return -1;
        }
        // The search covers the toolbar's direct children only, so an item held under the flyout
        // menu is not found by name here.
        const db_handle child = child_named(tool_bar, name);
        if (child == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_APPLICATION, "ToolBar: %s has no child named %s", path(tool_bar), name);
            return -1;
        }
        if (is_private(child)) {
            uimsg_error(UIMSG_APPLICATION, "ToolBar: %s: Child %s must not be a Shadow", path(tool_bar), name);
            return -1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Reacts once the new value is in the database, since the cases read it back from there. Layout
// results are reduced to -1 for failure and 0 for anything else.
int toolbar_post_modify(db_handle tool_bar, int32_t attribute)
{
    switch (attribute) {
    case ATTR_VISIBLE:
    case ATTR_MAPPED:
        // While redraw is off or the toolbar is unmanaged, the change is merely stored and the
        // visible state is left alone.
        if (flag(tool_bar, ATTR_REDRAW) && is_managed(tool_bar))
            return _ui_visible_post_modify(tool_bar, attribute);
        return 0;
    case ATTR_ROWS:
    case ATTR_COLUMNS:
        // DB_HANDLE_ERROR stands for "no particular child": the row or column limit affects the
        // whole layout. Before managing there is nothing to lay out again.
        return is_managed(tool_bar) ? toolbar_child_resized(tool_bar, DB_HANDLE_ERROR) : 0;
    case ATTR_ITEM_VISIBLE:
        (void)_ui_help_notify(tool_bar, HELP_RESET);
        [[fallthrough]];
    case ATTR_REDRAW:
        return toolbar_relayout(tool_bar) == -1 ? -1 : 0;
    // ATTR_BACKGROUND now holds what the caller asked for, so it is saved as the requested colour
    // before update_background may replace it. Setting NO_COLOR on a decorated toolbar with an
    // opaque style part thus leaves NO_COLOR as the request and WINDOW_BACKGROUND as the effective
    // colour.
    case ATTR_BACKGROUND:
        (void)_ui_attr_modify_int(tool_bar, ATTR_TOOLBAR_BACKGROUND, int_or(tool_bar, ATTR_BACKGROUND, NO_COLOR));
        [[fallthrough]];
    case ATTR_DECORATED:
    case ATTR_STYLE_AWARE:
    case ATTR_STYLE:
    case ATTR_STYLE_PART:
        // Decoration and style decide whether the window colour stands in for a missing one, so
        // the effective colour is derived again before the redraw.
        update_background(tool_bar);
        redraw_main(tool_bar);
        return 0;
    case ATTR_MIN_VISIBLE_ITEMS:
        return toolbar_child_min_resized(tool_bar, DB_HANDLE_ERROR) == -1 ? -1 : 0;
    default:
        return 0;
    }
}

int toolbar_modify(db_handle tool_bar, int32_t attribute, const void* value, int32_t count)
{
    return _ui_genclass_modify(tool_bar, attribute, value, count, toolbar_validate, nullptr, toolbar_post_modify,
                               toolbar_platform_modify_notify);
}

// ---- Other methods --------------------------------------------------------------------------------

int toolbar_pre_callback(db_handle, int32_t)
{
    return 0;
}

// Offers the focus to the siblings after or before the given child, one at a time, until one
// returns 0. The starting child itself is not tried and the walk doesn't wrap round at the ends.
// With no starting child the result is -1; if every sibling declines, it is the last one's result.
int toolbar_traverse_focus(db_handle tool_bar, db_handle from, int32_t key_code)
{
    // The key sits in bits 16 to 23 of the code. For 0x00040000 the shift and mask give 4, so the
    // walk goes backwards; a key of 5 would go forwards.
    const int32_t key = (key_code >> 16) & 0xFF;
    const bool backwards = key == 4 || key == 6;
    int result = -1;
    for (db_handle child = from; child != DB_HANDLE_ERROR;) {
        child = backwards ? db_prev_subkey(tool_bar, child) : db_next_subkey(tool_bar, child);
        if (child == DB_HANDLE_ERROR)
            break;
        result = _ui_krn_traverse_focus(child, DB_HANDLE_ERROR, key_code);
        if (result == 0)
            return 0;
    }
    return result;
}

// The -1 for activate goes with toolbar_class_init, which registers ATTR_LAST_ENTERED_ITEM as the
// value recorded for that action. Other actions go to the inherited writer, or give -1 when there
// is none.
int toolbar_write_trail_data(db_handle tool_bar, int32_t action)
{
    if (action == UI_ACTION_ACTIVATE)
        return -1; // the registered value follows the head
    return toolbar_superclass().write_trail_data != nullptr ? toolbar_superclass().write_trail_data(tool_bar, action) : -1;
}

int toolbar_read_trail_data(db_handle tool_bar, int32_t action, const char16_t* data)
{
    const bool tutorial = _ui_krn_trail_tutorial_mode() != 0;
    switch (action) {
    case UI_ACTION_ACTIVATE:
        // An activate without data has nothing to replay and counts as done.
        return data != nullptr ? _ui_krn_trl_read_action(tool_bar, action, data) : 0;
    case UI_ACTION_CLOSE:
    case UI_ACTION_OPEN:
        // In tutorial mode both open and close are replayed through the class operation, with the
        // action passed in the first slot. Otherwise open is turned into a popup action and close
        // does nothing but succeed.
        if (tutorial) {
            ui_attr_slot slots[] = {action, 0, 0};
            return _ui_krn_class_do_operation(tool_bar, OP_REPLAY_ACTION, slots) == -1 ? -1 : 0;
        }
        if (action == UI_ACTION_OPEN)
            return _ui_krn_process_action(tool_bar, UI_ACTION_POPUP) == -1 ? -1 : 0;
        return 0;
    default:
        return toolbar_superclass().read_trail_data != nullptr ? toolbar_superclass().read_trail_data(tool_bar, action, data) : -1;
    }
}

int toolbar_destroy(db_handle tool_bar)
{
    // The platform side is taken down first, and only if the toolbar was realized. The generic
    // destroy comes last, because the steps before it still read the toolbar's attributes.
    if (is_realized(tool_bar) && toolbar_platform().unrealize != nullptr)
        (void)toolbar_platform().unrealize(tool_bar);
    // The same three attributes as in load_cursors; a cursor attribute added to one list belongs
    // in the other too.
    for (int32_t attribute : {ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR}) {
        if (const char* name = text_or_null(tool_bar, attribute); name != nullptr && name[0] != 0)
            (void)_ui_image_destroy_sysdep_by_name(name);
    }
    return _ui_genclass_destroy(tool_bar);
}

int toolbar_class_init(db_handle, int32_t class_id)
{
    // Activate records the item activated last.
    (void)_ui_krn_trail_register_class_action_attr(class_id, UI_ACTION_ACTIVATE, ATTR_LAST_ENTERED_ITEM);
    return 0;
}

} // namespace

namespace toolbar {

bool vertical(db_handle tool_bar)
{
    return flag(tool_bar, ATTR_ORIENTATION);
}

// A component that has no ATTR_VISIBLE at all counts as visible; only a private one, or one whose
// flag is present and zero, takes no room.
bool takes_place(db_handle component)
{
    return !is_private(component) && (!holds(component, ATTR_VISIBLE) || flag(component, ATTR_VISIBLE));
}

// Returns the first direct child whose name matches exactly, including case. DB_HANDLE_ERROR means
// no match, or a null or empty name.
db_handle child_named(db_handle tool_bar, const char* name)
{
    if (name == nullptr || name[0] == 0)
        return DB_HANDLE_ERROR;
    for (db_handle child = db_first_subkey(tool_bar); child != DB_HANDLE_ERROR; child = db_next_subkey(tool_bar, child)) {
        const char* child_name = db_key_name(child);
        if (child_name != nullptr && std::strcmp(child_name, name) == 0)
            return child;
    }
    return DB_HANDLE_ERROR;
}

// A part id set on the toolbar wins; -1 means none is set, and the orientation then picks the
// part.
int32_t style_part(db_handle tool_bar)
{
    const int32_t part = int_or(tool_bar, ATTR_STYLE_PART_ID, -1);
    if (part != -1)
        return part;
    return vertical(tool_bar) ? PART_VERT : PART_HORZ;
}

// Derives the colour to paint with from the requested one, which stays untouched, so the result
// can be worked out again at any time. If decoration is switched off later, a request of NO_COLOR
// brings ATTR_BACKGROUND back from WINDOW_BACKGROUND to NO_COLOR.
void update_background(db_handle tool_bar)
{
    int32_t colour = int_or(tool_bar, ATTR_TOOLBAR_BACKGROUND, NO_COLOR);
    const int32_t style = int_or(tool_bar, ATTR_STYLE_ID, 0);
    const int32_t part = style_part(tool_bar);
    // The window colour steps in only if no colour was requested, the toolbar is decorated and its
    // style part is both defined and opaque. An explicit colour is never replaced.
    if (colour == NO_COLOR && flag(tool_bar, ATTR_DECORATED) && _ui_style_part_defined(style, part, 0) != 0 &&
        _ui_style_part_is_opaque(style, part, 0) != 0)
        colour = WINDOW_BACKGROUND;
    // Writes only on a real change, which spares a needless attribute update.
    if (int_or(tool_bar, ATTR_BACKGROUND, NO_COLOR) != colour)
        (void)_ui_attr_modify_int(tool_bar, ATTR_BACKGROUND, colour);
}

void reserve_grip(db_handle tool_bar)
{
    const margins edges = toolbar_margins_of(tool_bar);
    const int32_t style = int_or(tool_bar, ATTR_STYLE_ID, 0);
    // Both values start at 0 and are written below in every case, so room reserved earlier is
    // cleared when the toolbar is no longer a drag site.
    int32_t left = 0;
    int32_t top = 0;
    if (flag(tool_bar, ATTR_VALID_DRAG_SITE)) {
        ui_size size = {0, 0};
        if (!vertical(tool_bar)) {
            (void)_ui_style_get_size(style, PART_HORZ_BUTTON, &size);
            // Two extra units separate the grip from the items when the margin doesn't already do
            // so. A grip 10 wide gives 12 with a left margin of 0, but 10 with a margin of 3. The
            // vertical case does the same with height and top margin.
            left = size.width + (edges.left <= 0 ? 2 : 0);
        } else {
            (void)_ui_style_get_size(style, PART_VERT_BUTTON, &size);
            top = size.height + (edges.top <= 0 ? 2 : 0);
        }
    }
    (void)_ui_attr_modify_int(tool_bar, ATTR_LEFT_DECOR, left);
    (void)_ui_attr_modify_int(tool_bar, ATTR_TOP_DECOR, top);
    // One margin other than zero on any side is enough to turn the shadow on.
    const bool shadow = edges.left != 0 || edges.top != 0 || edges.right != 0 || edges.bottom != 0;
    (void)_ui_attr_modify_int(tool_bar, ATTR_DRAW_SHADOW, shadow ? 1 : 0);
}

// Holds the inherited methods for the whole class, not per toolbar. The entries are null until
// _ui_toolbar_get_methods fills them, and an inherited method may itself be null, so callers test
// before calling.
toolbar_saved_methods& toolbar_superclass()
{
    static toolbar_saved_methods s_saved{};
    return s_saved;
}

} // namespace toolbar

int _ui_toolbar_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                            ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    static const comp::class_record record = {
        .private_attrs = s_toolbar_private_attrs,
        .defaults = s_toolbar_class_defaults,
        .application_attrs = s_toolbar_appl_attrs,
        .operations = s_toolbar_operations,
        .item_attrs = s_toolbar_item_attrs,
        .trail_actions = s_toolbar_trail_actions,
    };
    // Registration comes first, so a failure leaves the method tables and the saved methods as
    // they were.
    if (comp::register_class_record("_ui_toolbar_get_methods", class_key, record) != 0)
        return -1;
    // Must run before the assignments below. Saved afterwards, the entries would point to the
    // toolbar's own functions, and toolbar_write_trail_data, for one, would call itself without
    // end.
    toolbar_superclass() = {methods->do_operation, methods->write_trail_data, methods->read_trail_data,
                    methods->parent_draw_background};
    class_methods->class_init = toolbar_class_init;
    setup_methods->init_instance = toolbar_setup;
    setup_methods->create_platform = toolbar_create_instance;
    methods->modify = toolbar_modify;
    methods->inquire = toolbar_inquire;
    methods->do_operation = toolbar_do_operation;
    methods->pre_callback = toolbar_pre_callback;
    methods->post_callback = toolbar_post_callback;
    methods->destroy = toolbar_destroy;
    methods->resize = toolbar_resize;
    methods->traverse_focus = toolbar_traverse_focus;
    methods->get_size = toolbar_get_size;
    methods->get_nursery = toolbar_get_nursery;
    methods->reposition = toolbar_reposition;
    methods->child_modified = toolbar_child_modified;
    methods->child_resized = toolbar_child_resized;
    methods->child_min_resized = toolbar_child_min_resized;
    methods->allow_resize = toolbar_allow_resize;
    methods->unrealize = toolbar_unrealize;
    methods->write_trail_data = toolbar_write_trail_data;
    methods->read_trail_data = toolbar_read_trail_data;
    methods->parent_draw_background = toolbar_parent_draw_background;
    methods->draw_foreground = toolbar_draw_foreground;
    return 0;
}
