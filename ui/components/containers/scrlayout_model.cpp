// This module implements the ScrolledLayout's class record and life: the
// registration of its attributes, defaults, operations and methods, the
// template and instance model with its set-up and creation, the two scroll
// bars it owns, attribute changes with their hooks, and unmanaging and
// destruction.
#include <cstring>
#include <iterator>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/containers/internal/scrlayout_internal.h"
#include "ui/components/scrolling/internal/scrolling_internal.h"
#include "ui/components/containers/scrlayout.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_grid.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_screen.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace scrlayout;

namespace {

// Indexed by BAR_VERTICAL and BAR_HORIZONTAL in make_scroll_bars, so the order must follow those
// constants.
constexpr const char* BAR_NAMES[] = {".LayoutVertScroll", ".LayoutHorzScroll"};

const ui_krn_private_attr s_scrolled_private_attrs[] = {
    {ATTR_REUSE, "Reuse"},
    {ATTR_TEMPLATE_COUNT, "_TemplateCount"},
    {ATTR_TEMPLATE_MENU_COUNT, "_TemplateMenuCount"},
    {ATTR_DRAG_X, "_DragX"},
    {ATTR_DRAG_Y, "_DragY"},
    {ATTR_DRAG_TIMER, "_DragTimer"},
    {UI_ATTR_LIST_END, nullptr},
};

// WINDOW_BACKGROUND also serves as a mark for a colour nobody chose, which scrlayout_setup may
// replace from the style. The -1 in the two scroll bar sizes means not measured yet, and
// shown_thickness reads it as 0.
const auto s_scrolled_class_defaults = comp::after_placement_defaults({
    {ATTR_USE_OFFSETS, 1}, {ATTR_VISIBLE, 1},
    {ATTR_CURSOR, text_default("")}, {ATTR_STYLE, text_default("")}, {ATTR_STYLE_AWARE, 0}, {ATTR_STYLE_ID, 0},
    {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}, {ATTR_LAYOUT, 0}, {ATTR_CLASS_PARTS, 0}, {ATTR_LEFT_DECOR, 0},
    {ATTR_TOP_DECOR, 0}, {ATTR_RIGHT_DECOR, 0}, {ATTR_BOTTOM_DECOR, 0}, {ATTR_NAMES, 0}, {ATTR_VISIBLE_ROWS, 1},
    {ATTR_RESIZEABLE, 0}, {ATTR_REDRAW, 1}, {ATTR_MENU_NAMES, 0}, {ATTR_BACKGROUND, WINDOW_BACKGROUND},
    {ATTR_MODAL_OVERRIDE, 0}, {ATTR_USER_DATA, 0}, {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")},
    {ATTR_HORZ_SCROLL, -1}, {ATTR_VERT_SCROLL, -1}, {ATTR_DECORATED, 1}, {ATTR_TEMPLATE_COUNT, 0},
    {ATTR_TEMPLATE_MENU_COUNT, 0}, {ATTR_SELECTED_ITEMS, 0}, {ATTR_SCROLL_BARS_WHEN_NEEDED, 1},
    {ATTR_FIXED_WIDTH, 1}, {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0}, {ATTR_SCROLL_BAR_POSITION, 9},
    {ATTR_SIZING_TEMPLATE, 0}, {ATTR_MAPPED, 0}, {ATTR_ALLOW_MOUSE_WHEEL, 1}, {ATTR_REUSE, 0},
    {ATTR_DRAG_X, -1}, {ATTR_DRAG_Y, -1}, {ATTR_DRAG_TIMER, 0}, {ATTR_USE_TEMPLATES, 1}, {ATTR_MOUSE_INPUT, 1},
    {UI_ATTR_END, 0},
});

const int32_t s_scrolled_appl_attrs[] = {
    ATTR_HELP_TEXT, ATTR_VISIBLE, ATTR_NAMES, ATTR_VISIBLE_ROWS, ATTR_MODAL_OVERRIDE, ATTR_VALID_DROP_SITE,
    ATTR_VALID_DROP_TYPES, ATTR_USER_DATA, ATTR_SCROLL_BAR_POSITION, ATTR_SCROLL_BARS_WHEN_NEEDED, ATTR_REDRAW,
    ATTR_CURSOR, ATTR_STYLE, ATTR_STYLE_AWARE, ATTR_SIZING_TEMPLATE, ATTR_ALLOW_MOUSE_WHEEL, ATTR_MAPPED,
    ATTR_BACKGROUND, ATTR_DECORATED, ATTR_FIXED_WIDTH, ATTR_USE_OFFSETS, ATTR_RESIZEABLE, ATTR_USE_TEMPLATES,
    ATTR_MOUSE_INPUT,
};

// OP_DRAG_LEFT is not in this list, though stop_drag_timer hands it straight to the operation
// method.
const int32_t s_scrolled_operations[] = {
    OP_SCROLL_TO_COMPONENT, OP_ADD_INSTANCE,       OP_ADD_INSTANCES,      OP_DEL_INSTANCE,  OP_DEL_INSTANCE_RANGE,
    OP_NUM_INSTANCES,       OP_SHOW_INSTANCE,      OP_GET_INST_COMP_NAME, OP_ADD_COMPONENT, OP_DELETE_COMPONENT,
};

// Appends one instance: the name to Names, the copy to _SelectedItems,
// and the copy's _InstancePos.
void append_instance(db_handle layout, const char* name, db_handle copy)
{
    // Counted before the insert, so the first instance gets position 0. Names and _SelectedItems
    // grow together here, which keeps one index good for both.
    const int32_t position = instance_count(layout);
    const int32_t handle = static_cast<int32_t>(copy);
    (void)_ui_attr_insert_array(layout, ATTR_NAMES, &name, 1, -1);
    (void)_ui_attr_insert_array(layout, ATTR_SELECTED_ITEMS, &handle, 1, -1);
    (void)_ui_attr_modify_int(copy, ATTR_INSTANCE_POS, position);
}

// The template named first: the first template child, else the first
// template menu; DB_HANDLE_ERROR without one.
const char* first_template_name(db_handle layout)
{
    // Template menus are looked at only when there are menus and no template children; with
    // neither, the children are still searched.
    if (int_or(layout, ATTR_TEMPLATE_COUNT, 0) > 0 || int_or(layout, ATTR_TEMPLATE_MENU_COUNT, 0) == 0) {
        for (db_handle child = db_first_subkey(layout); child != DB_HANDLE_ERROR;
             child = db_next_subkey(layout, child)) {
            // The layout's own scroll bars are children too, so sub-components are passed over.
            if (_ui_krn_is_sub_component(child) != 1)
                return db_key_name(child);
        }
        return nullptr;
    }
    const char* const* menus = nullptr;
    return _ui_attr_retrieve(layout, ATTR_MENU_NAMES, &menus) > 0 ? menus[0] : nullptr;
}

// The instances a Names value set before the children existed asks for,
// made once the template is there.
void make_initial_instances(db_handle layout)
{
    // Existing instances end the work at once, so creation can call this again after set-up
    // without making copies twice.
    if (!flag(layout, ATTR_USE_TEMPLATES) || instance_count(layout) > 0)
        return;
    // Inquire gives a copy to be freed here. It has to outlive the attribute, which is emptied
    // before the instances are made.
    char** names = nullptr;
    const int32_t count = holds(layout, ATTR_NAMES) ? _ui_attr_inquire(layout, ATTR_NAMES, &names) : 0;
    if (count <= 0)
        return;
    const char* name = first_template_name(layout);
    // Names is left as it is, so a later call can still make the instances once a template exists.
    if (name == nullptr) {
        (void)_ui_attr_free(ATTR_NAMES, &names, count);
        return;
    }
    // Names is rebuilt from the instances made, in order.
    (void)_ui_attr_modify(layout, ATTR_NAMES, nullptr, 0);
    // add_instances takes one template name for each instance, so the same pointer is repeated:
    // three names and a template "row" give three entries of "row".
    auto** templates = static_cast<const char**>(getmem(sizeof(char*) * static_cast<size_t>(count)));
    if (templates != nullptr) {
        for (int32_t i = 0; i < count; ++i)
            templates[i] = name;
        (void)add_instances("scrlayout_setup", layout, count, names, templates);
        freemem(templates);
    }
    (void)_ui_attr_free(ATTR_NAMES, &names, count);
}

// ---- Set-up and creation ---------------------------------------------------------------------

int scrlayout_setup(db_handle, db_handle layout, const char*)
{
    (void)_ui_style_update_component_style_id(layout);
    // A colour set by the application differs from the default and is kept. If the style has no
    // colour either, the default stays.
    if (flag(layout, ATTR_DECORATED) && int_or(layout, ATTR_BACKGROUND, NO_COLOR) == WINDOW_BACKGROUND) {
        const int32_t colour = _ui_style_get_background_color(int_or(layout, ATTR_STYLE_ID, 0), PART_SCROLLED_AREA, 0);
        if (colour != -1 && colour != UI_STYLE_NO_COLOR)
            (void)_ui_attr_modify_int(layout, ATTR_BACKGROUND, colour);
    }
    // Without templates the children are the instances themselves, so both counts are 0;
    // scrlayout_create_instance enters the children later.
    if (!flag(layout, ATTR_USE_TEMPLATES)) {
        (void)_ui_attr_modify_int(layout, ATTR_TEMPLATE_COUNT, 0);
        (void)_ui_attr_modify_int(layout, ATTR_TEMPLATE_MENU_COUNT, 0);
        return 0;
    }
    int32_t children = 0;
    int32_t menus = 0;
    // The templates are counted in the resource, not among the layout's own children. If attribute
    // 778 holds the invalid handle the resource is not asked for, and both counts stay 0.
    const db_handle resource =
        int_or(layout, 778, -1) != static_cast<int32_t>(DB_HANDLE_ERROR) ? _ui_krn_get_resource(layout) : DB_HANDLE_ERROR;
    if (resource != DB_HANDLE_ERROR && db_is_key_handle(resource) != 0) {
        for (db_handle child = db_first_subkey(resource); child != DB_HANDLE_ERROR;
             child = db_next_subkey(resource, child))
            ++children;
        if (holds(resource, ATTR_MENU_NAMES))
            menus = _ui_attr_count(resource, ATTR_MENU_NAMES);
    }
    (void)_ui_attr_modify_int(layout, ATTR_TEMPLATE_COUNT, children);
    (void)_ui_attr_modify_int(layout, ATTR_TEMPLATE_MENU_COUNT, menus > 0 ? menus : 0);
    make_initial_instances(layout);
    return 0;
}

int scrlayout_create_instance(db_handle, db_handle layout, const char*)
{
    // A cursor that cannot be loaded is remembered in the result, but the margins and instances
    // are still set up before -1 is returned.
    int result = 0;
    if (const char* cursor = text_or_null(layout, ATTR_CURSOR); cursor != nullptr && cursor[0] != 0)
        result = _ui_image_load_cursor(cursor, _ui_krn_get_res_search_id(layout)) != 0 ? -1 : 0;
    ui_style_margins margins = {0, 0, 0, 0};
    // An undecorated layout, or a style that gives no margins, ends with 0 on all four sides
    // rather than with old values.
    if (flag(layout, ATTR_DECORATED) &&
        _ui_style_get_content_margins(int_or(layout, ATTR_STYLE_ID, 0), PART_BORDER, &margins) != 0)
        margins = {0, 0, 0, 0};
    (void)_ui_attr_modify_int(layout, ATTR_LEFT_DECOR, margins.left);
    (void)_ui_attr_modify_int(layout, ATTR_TOP_DECOR, margins.top);
    (void)_ui_attr_modify_int(layout, ATTR_RIGHT_DECOR, margins.right);
    (void)_ui_attr_modify_int(layout, ATTR_BOTTOM_DECOR, margins.bottom);
    // Children that came before creation are handled here: as instances without templates, or as
    // the source of the copies that Names asks for.
    if (!flag(layout, ATTR_USE_TEMPLATES))
        enter_pending_children(layout);
    else
        make_initial_instances(layout);
    return result;
}

// ---- Modify ----------------------------------------------------------------------------------------

int scrlayout_validate(db_handle layout, int32_t attribute, const void* value, int32_t count)
{
    // The change of instances is made during validation, through modify_names; its failure is
    // reported and returned as the validator's own.
    if (attribute == ATTR_NAMES) {
        if (modify_names(layout, static_cast<const char* const*>(value), count) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed validating attribute: %s, for layout: %s",
                        "scrlayout_validate", _ui_krn_attr_name(layout, attribute), path(layout));
            return -1;
        }
        return 0;
    }
    // The flag still holds the old value here, so this catches the switch from off to on. Children
    // added until now are entered as instances before new ones start to count as templates.
    if (attribute == ATTR_USE_TEMPLATES && integer_of(value) != 0 && !flag(layout, ATTR_USE_TEMPLATES))
        enter_pending_children(layout);
    return 0;
}

// Removes the Names entries that are no valid component names, from the
// last backwards.
void drop_invalid_names(db_handle layout)
{
    const char* const* names = nullptr;
    const int32_t count = _ui_attr_retrieve(layout, ATTR_NAMES, &names);
    // Going backwards keeps the lower indexes valid after a removal. With "a", "" and "b/c", entry
    // 2 goes first, then entry 1, and "a" stays at 0. The array is fetched again in each round
    // because a removal may move it.
    for (int32_t i = count - 1; i >= 0; --i) {
        (void)_ui_attr_retrieve(layout, ATTR_NAMES, &names);
        const char* name = names[i];
        if (name == nullptr || name[0] == 0 || std::strchr(name, '/') != nullptr)
            (void)_ui_attr_remove_array(layout, ATTR_NAMES, 1, i);
    }
}

int scrlayout_post_modify(db_handle layout, int32_t attribute)
{
    switch (attribute) {
    case ATTR_VISIBLE:
    case ATTR_MAPPED:
        // The parent is told only when the other one of Visible and Mapped is off, and only for a
        // managed layout.
        if (!flag(layout, attribute == ATTR_VISIBLE ? ATTR_MAPPED : ATTR_VISIBLE) && is_managed(layout))
            return _ui_krn_child_resized_notify(layout) == -1 ? -1 : 0;
        return 0;
    case ATTR_NAMES:
        drop_invalid_names(layout);
        return 0;
    case ATTR_BACKGROUND:
        redraw_frame(layout);
        return 0;
    case ATTR_SCROLL_BAR_POSITION:
    case ATTR_SCROLL_BARS_WHEN_NEEDED:
        // An unmanaged layout just keeps the new value, as there is no arrangement to correct yet.
        if (!is_managed(layout))
            return 0;
        // Makes any missing bar but leaves existing ones alone; the layout pass that follows runs
        // for the layout as a whole, with no single child named.
        if (make_scroll_bars(layout, false) == -1)
            return -1;
        return scrlayout_child_resized(layout, DB_HANDLE_ERROR);
    default:
        return 0;
    }
}

int scrlayout_modify(db_handle layout, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    case ATTR_DECORATED:
    case ATTR_RESIZEABLE:
    case ATTR_FIXED_WIDTH:
    case ATTR_USE_OFFSETS:
        // These four are refused once the layout is managed, before anything has been stored.
        if (comp::refuse_once_managed(layout, attribute, "ScrolledLayout") != 0)
            return -1;
        break;
    default:
        break;
    }
    // Read before the generic modify stores the new value; afterwards a switch from off to on
    // could not be told from a value that was already on.
    const bool redraw_was = flag(layout, ATTR_REDRAW);
    const int result = _ui_genclass_modify(layout, attribute, value, count, scrlayout_validate, nullptr,
                                           scrlayout_post_modify, scrolled_platform_modify_notify);
    // A failed change, or a layout that is not managed, needs no new arrangement.
    if (result != 0 || !is_managed(layout))
        return result;
    // With Redraw off, changes to Names do not lay the list out. Three such changes followed by
    // turning Redraw on cost one relayout, and setting Redraw when it is already on costs none.
    const bool redraw_on = (attribute == ATTR_NAMES && flag(layout, ATTR_REDRAW)) ||
                           (attribute == ATTR_REDRAW && !redraw_was && flag(layout, ATTR_REDRAW));
    return redraw_on ? relayout_after_change(layout) : 0;
}

// ---- Unmanage and destroy --------------------------------------------------------------------

int unmanage_menu(db_handle key, void*)
{
    // The kernel answers 1 for success, while the menu walk that calls this works with 0 and -1.
    return _ui_krn_unmanage(key) == 1 ? 0 : -1;
}

// Runs step on every menu pane named in a copy of _MenuNames; names that
// cannot be read and a menu not found are reported under the caller's
// name. 0, or -1 after a report or when a step (which reports its own
// failure) gave -1.
using NamedMenuStepFn = int(const char* caller, db_handle menu);
int visit_named_menus(const char* caller, db_handle layout, NamedMenuStepFn* step)
{
    int result = 0;
    char** names = nullptr;
    const int32_t count = holds(layout, ATTR_MENU_NAMES) ? _ui_attr_inquire(layout, ATTR_MENU_NAMES, &names) : 0;
    if (count < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquiring UI_menu_names_Attr of layout: %s", caller, path(layout));
        result = -1;
    }
    // A failure is noted and the loop goes on, so one bad menu does not keep the others from their
    // step.
    for (int32_t i = 0; i < count; ++i) {
        const db_handle menu = _ui_krn_find_menu(layout, names[i]);
        if (menu == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error finding menu: %s, for layout: %s", caller, names[i],
                        path(layout));
            result = -1;
        } else if (step(caller, menu) == -1) {
            result = -1;
        }
    }
    // Nothing was handed out for a count of 0 or an error, so only a positive count is freed.
    if (count > 0)
        (void)_ui_attr_free(ATTR_MENU_NAMES, &names, count);
    return result;
}

int scrlayout_unmanage(db_handle layout)
{
    // The step walks the menu's whole tree with unmanage_menu and reports the menu by its path if
    // any part of that fails.
    int result = visit_named_menus("scrlayout_unmanage", layout, [](const char* caller, db_handle menu) {
        if (_ui_krn_ascend_menu(menu, unmanage_menu, nullptr) == 0)
            return 0;
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error unmanaging menu: %s", caller, path(menu));
        return -1;
    });
    // Hiding comes after the menus and also runs when one of them failed; its own failure is added
    // to the result.
    if (is_realized(layout) && scrolled_platform().hide != nullptr && scrolled_platform().hide(layout) == -1)
        result = -1;
    return result;
}

void stop_drag_timer(db_handle layout);

// Takes the menu's UI_parent_Attr away (through the menu's own modify).
int orphan_menu(const char* caller, db_handle menu)
{
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(menu);
    const int32_t none = static_cast<int32_t>(DB_HANDLE_ERROR);
    // The menu's own modify is preferred so that its class can react to losing the parent. Without
    // that method the attribute is written directly.
    const int changed = methods != nullptr && methods->modify != nullptr
                            ? methods->modify(menu, ATTR_PARENT, db_int_data(none), 1)
                            : _ui_attr_modify_int(menu, ATTR_PARENT, none);
    if (changed != -1)
        return 0;
    uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying UI_parent_Attr of menu: %s", caller, path(menu));
    return -1;
}

int scrlayout_destroy(db_handle layout)
{
    // Stopped first, so the drag timer cannot act on a layout that is partly taken down.
    stop_drag_timer(layout);
    if (holds(layout, ATTR_LAYOUT)) {
        if (auto* grid = static_cast<ui_grid_t*>(_ui_attr_retrieve_ptr(layout, ATTR_LAYOUT))) {
            // The grid belongs to the layout. Its pointer is cleared after the free, so later
            // steps do not find a dead one.
            _ui_free_grid(&grid);
            (void)_ui_attr_modify_ptr(layout, ATTR_LAYOUT, nullptr);
        }
    }
    // Menus are cut loose from the layout here, not destroyed.
    int result = visit_named_menus("scrlayout_destroy", layout, orphan_menu);
    if (is_realized(layout)) {
        // Hide comes before unrealize, and their results are dropped because destruction goes on
        // regardless.
        if (scrolled_platform().hide != nullptr)
            (void)scrolled_platform().hide(layout);
        if (scrolled_platform().unrealize != nullptr)
            (void)scrolled_platform().unrealize(layout);
    }
    // Gives back the cursor that scrlayout_create_instance loaded, under the same test for a set
    // and non-empty name.
    if (const char* cursor = text_or_null(layout, ATTR_CURSOR); cursor != nullptr && cursor[0] != 0)
        (void)_ui_image_destroy_sysdep_by_name(cursor);
    // The generic destroy comes last, because the steps above still read the layout's attributes.
    // An earlier failure stays in the result even if this succeeds.
    if (_ui_genclass_destroy(layout) == -1)
        result = -1;
    return result;
}

void stop_drag_timer(db_handle layout)
{
    ui_attr_slot none[] = {0, 0};
    (void)scrlayout_do_operation(layout, OP_DRAG_LEFT, none);
}

} // namespace

namespace scrlayout {

// Filled once by _ui_scrlayout_get_methods with the inherited methods, so the kind's own versions
// can still call them.
scrolled_saved_methods& scrolled_superclass()
{
    static scrolled_saved_methods s_saved{};
    return s_saved;
}

// The count comes from _SelectedItems, not from Names, which may already hold names whose
// instances are not made yet. An error count reads as 0.
int32_t instance_count(db_handle layout)
{
    const int32_t count = holds(layout, ATTR_SELECTED_ITEMS) ? _ui_attr_count(layout, ATTR_SELECTED_ITEMS) : 0;
    return count > 0 ? count : 0;
}

// An index outside the list gives DB_HANDLE_ERROR without a report, so callers can probe past the
// end.
db_handle instance_at(db_handle layout, int32_t index)
{
    const int32_t* items = nullptr;
    const int32_t count = holds(layout, ATTR_SELECTED_ITEMS) ? _ui_attr_retrieve(layout, ATTR_SELECTED_ITEMS, &items) : 0;
    return index >= 0 && index < count && items != nullptr ? static_cast<db_handle>(items[index]) : DB_HANDLE_ERROR;
}

int add_child(db_handle layout, db_handle child)
{
    const bool templates = flag(layout, ATTR_USE_TEMPLATES);
    if (is_menu_class(child)) {
        // A menu can serve only as a template, so it is refused when templates are off.
        if (!templates)
            return -1;
        const char* name = db_key_name(child);
        (void)_ui_attr_insert_array(layout, ATTR_MENU_NAMES, &name, 1, -1);
        return _ui_attr_modify_int(layout, ATTR_TEMPLATE_MENU_COUNT, int_or(layout, ATTR_TEMPLATE_MENU_COUNT, 0) + 1);
    }
    // With templates off the child itself becomes the next instance; nothing is copied.
    if (!templates) {
        const char* name = db_key_name(child);
        append_instance(layout, name, child);
        return 0;
    }
    const int32_t count = int_or(layout, ATTR_TEMPLATE_COUNT, 0);
    if (count > 0) {
        // Templates come first among the children.
        db_handle last = DB_HANDLE_ERROR;
        int32_t seen = 0;
        // Finds the last of the templates counted so far and puts the new child after it. With
        // children T1, T2, a copy and the new child, and a count of 2, the walk stops at T2, the
        // child moves in front of the copy, and the count becomes 3.
        for (db_handle c = db_first_subkey(layout); c != DB_HANDLE_ERROR && seen < count; c = db_next_subkey(layout, c)) {
            if (c != child && _ui_krn_is_sub_component(c) != 1) {
                last = c;
                ++seen;
            }
        }
        if (last != DB_HANDLE_ERROR && _ui_krn_move_component(child, DB_AFTER, last) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to move child", "scrlayout_add_child");
            return -1;
        }
    }
    return _ui_attr_modify_int(layout, ATTR_TEMPLATE_COUNT, count + 1);
}

void enter_pending_children(db_handle layout)
{
    for (db_handle child = db_first_subkey(layout); child != DB_HANDLE_ERROR; child = db_next_subkey(layout, child)) {
        // A child with a position of 0 or more is already an instance, so repeated calls do not
        // enter it twice. The scroll bars are skipped as sub-components.
        if (_ui_krn_is_sub_component(child) == 1 || int_or(child, ATTR_INSTANCE_POS, -1) >= 0)
            continue;
        if (!is_menu_class(child))
            append_instance(layout, db_key_name(child), child);
    }
}

// The bars are found by the number they were created under, so BAR_VERTICAL and BAR_HORIZONTAL
// double as sub-component numbers.
db_handle scrolled_scroll_bar(db_handle layout, int32_t which)
{
    return _ui_krn_get_sub_component(layout, which);
}

namespace {
int32_t bar_position(db_handle layout)
{
    return int_or(layout, ATTR_SCROLL_BAR_POSITION, 9);
}
} // namespace

bool provides_vertical(db_handle layout)
{
    // Preset to 0, so the answer is no bar unless the call says otherwise; the other direction is
    // not asked for.
    int32_t vertical = 0;
    _ui_scrollbars_from_position(layout, nullptr, &vertical);
    return vertical != 0;
}

bool provides_horizontal(db_handle layout)
{
    int32_t horizontal = 0;
    _ui_scrollbars_from_position(layout, &horizontal, nullptr);
    return horizontal != 0;
}

bool bar_on_left(db_handle layout)
{
    // The positions read like a grid of three by three, counted by rows: 1, 4 and 7 form the left
    // column and 1 to 3 the top row. The default 9 is therefore neither left nor top.
    const int32_t p = bar_position(layout);
    return p == 1 || p == 4 || p == 7;
}

bool bar_on_top(db_handle layout)
{
    const int32_t p = bar_position(layout);
    return p >= 1 && p <= 3;
}

bool bar_shown(db_handle bar)
{
    return bar != DB_HANDLE_ERROR && flag(bar, ATTR_VISIBLE);
}

// The space a bar takes from the content area. A visible vertical bar measured at 17 gives 17; a
// hidden or missing one, or a size still at -1, gives 0.
int32_t shown_thickness(db_handle layout, int32_t which)
{
    if (!bar_shown(scrolled_scroll_bar(layout, which)))
        return 0;
    const int32_t size = int_or(layout, which == BAR_VERTICAL ? ATTR_VERT_SCROLL : ATTR_HORZ_SCROLL, 0);
    return size > 0 ? size : 0;
}

// May be called again at any time: an existing bar is kept, and managed again only if manage is
// set. A bar made here is managed in either case.
int make_scroll_bars(db_handle layout, bool manage)
{
    int result = 0;
    const bool when_needed = flag(layout, ATTR_SCROLL_BARS_WHEN_NEEDED);
    const char* style = text_or_null(layout, ATTR_STYLE);
    for (int32_t which : {BAR_VERTICAL, BAR_HORIZONTAL}) {
        const db_handle existing = scrolled_scroll_bar(layout, which);
        if (existing != DB_HANDLE_ERROR) {
            if (manage && _ui_krn_manage_sub_tree(existing) == -1)
                result = -1;
            continue;
        }
        const bool vertical = which == BAR_VERTICAL;
        // When bars appear only on need, both start hidden, whatever the position attribute
        // provides.
        const bool shown = !when_needed && (vertical ? provides_vertical(layout) : provides_horizontal(layout));
        // Pairs of attribute and value, ended by a single 0. The range starts empty at 0, and the
        // line step is scaled for the screen.
        const ui_attr_slot attributes[] = {
            ATTR_BUTTON_ASPECT, 0, ATTR_ORIENTATION, vertical ? 1 : 0, ATTR_LENGTH, 1,
            vertical ? ATTR_MAX_INTEGER : ATTR_MIN_INTEGER, 0, ATTR_INTEGER, 0, ATTR_INTERVALS, 1,
            ATTR_LINE_INTERVALS, _ui_scale(LINE_STEP), ATTR_PAGE_INTERVALS, 1, ATTR_TRACKING, 1,
            ATTR_KEYBOARD_INPUT, 0, ATTR_ALWAYS_AVAILABLE, 1, ATTR_VISIBLE, shown ? 1 : 0,
            // What the bars share with the layout.
            ATTR_STYLE, reinterpret_cast<intptr_t>(style != nullptr ? style : ""), ATTR_STYLE_ID,
            int_or(layout, ATTR_STYLE_ID, 0), ATTR_STYLE_AWARE,
            int_or(layout, ATTR_STYLE_AWARE, 0), ATTR_MODAL_OVERRIDE, int_or(layout, ATTR_MODAL_OVERRIDE, 0), 0};
        const db_handle bar = _ui_krn_create_sub_component(layout, BAR_NAMES[which], SCROLL_BAR_CLASS, 0xFFFF, which,
                                                           attributes);
        // The other bar is still tried after a failure, and -1 is returned at the end.
        if (bar == DB_HANDLE_ERROR) {
            result = -1;
            continue;
        }
        (void)_ui_krn_create_instance(bar);
        if (_ui_krn_manage_sub_tree(bar) == -1)
            result = -1;
        (void)_ui_krn_add_action(bar, UI_ACTION_UPDATE, scrolled_scroll_callback, static_cast<intptr_t>(layout), which);
        // The thickness lies across the scrolling direction, so it is the width of the vertical
        // bar and the height of the horizontal one. It is read after managing and kept for
        // shown_thickness.
        if (vertical)
            (void)_ui_attr_modify_int(layout, ATTR_VERT_SCROLL, int_or(bar, ATTR_WIDTH, 0));
        else
            (void)_ui_attr_modify_int(layout, ATTR_HORZ_SCROLL, int_or(bar, ATTR_HEIGHT, 0));
    }
    return result;
}

} // namespace scrlayout

int _ui_scrlayout_get_methods(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods* setup_methods,
                              ui_krn_inst_methods* methods)
{
    static const comp::class_record record = {
        .private_attrs = s_scrolled_private_attrs,
        .defaults = s_scrolled_class_defaults.data(),
        .application_attrs = s_scrolled_appl_attrs,
        .operations = s_scrolled_operations,
    };
    // A failed registration returns before any method slot is touched.
    if (comp::register_class_record("_ui_scrlayout_get_methods", class_key, record) != 0)
        return -1;
    // Must come before the slots are overwritten below. Saved later, these would be the kind's own
    // methods, and a call to the inherited one would end in itself.
    scrolled_superclass() = {methods->do_operation, methods->parent_draw_background};
    // Set-up and creation both try to make the initial instances, so a template that arrives
    // between the two is still used.
    setup_methods->init_instance = scrlayout_setup;
    setup_methods->create_platform = scrlayout_create_instance;
    methods->modify = scrlayout_modify;
    methods->do_operation = scrlayout_do_operation;
    // Sizes come from the manage slot, which the kernel calls only without
    // a get_size slot.
    methods->get_size = nullptr;
    methods->manage = scrlayout_manage;
    methods->unmanage = scrlayout_unmanage;
    methods->destroy = scrlayout_destroy;
    methods->resize = scrlayout_resize;
    methods->mousewheel = scrlayout_mousewheel;
    methods->get_child_nursery = scrlayout_get_nursery;
    methods->child_resized = scrlayout_child_resized;
    methods->unrealize = scrlayout_unrealize;
    methods->parent_draw_background = scrlayout_parent_draw_background;
    methods->draw_foreground = scrlayout_draw_foreground;
    return 0;
}
