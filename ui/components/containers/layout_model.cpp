// This module implements the Layout's class record and life: the
// registration of its attributes, defaults, operations and methods, its
// set-up and creation, attribute changes with their hooks, the animated
// collapse of a Visible change, and unmanaging, unrealizing and
// destruction.
#include <initializer_list>
#include <iterator>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/containers/internal/layout_internal.h"
#include "ui/components/containers/layout.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/platform/plat_anim.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace layout;

namespace {

// Pairs each attribute the class keeps for itself with its name. The pair with the null name ends
// the table, so new entries go above it.
const ui_krn_private_attr s_layout_private_attrs[] = {
    {ATTR_REUSE, "Reuse"},
    {ATTR_LAYOUT_IN_CHILD_RESIZE, "_InChildResize"},
    {ATTR_HAVE_CHILD_RESIZED, "_HaveChildResized"},
    {ATTR_LAYOUT_WAS_RESIZED, "_WasResized"},
    {ATTR_LAYOUT_ANIMATED, "_LayoutAnimated"},
    {ATTR_BORDER_OFFSET, "_LayoutBorderOffset"},
    {ATTR_LABEL_OFFSET, "_LabelOffset"},
    {ATTR_ANIMATION_DATA, "_LayoutAnimationData"},
    {UI_ATTR_LIST_END, nullptr},
};

// Width and height start at -1, which layout_unmanage reads as no size to remember. The zero in
// ATTR_ANIMATION_DATA and ATTR_CLASS_PARTS is a null pointer, meaning that no animation runs and
// no platform parts exist yet. Texts and the font size travel as pointers cast to integers. The
// UI_ATTR_END pair closes the list.
const auto s_layout_class_defaults = comp::after_placement_defaults({
    {337, 1}, {ATTR_REMEMBER_SIZE, 0}, {ATTR_VISIBLE, 1},
    {ATTR_MAPPED, 1}, {ATTR_LABEL, reinterpret_cast<intptr_t>(u"")}, {ATTR_BITMAP, text_default("")},
    {ATTR_TOKEN_START, '<'}, {ATTR_TOKEN_END, '>'}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}, {ATTR_LAYOUT, 0},
    {ATTR_GRID_FIXED_ROWS, 0}, {ATTR_GRID_FIXED_COLUMNS, 0}, {ATTR_DECORATED, 0}, {329, 0}, {ATTR_ALIGNMENT, 0},
    {ATTR_BUTTON_ALIGNMENT, 551}, {ATTR_SYSTEM_FUNCTION, 0}, {ATTR_STYLE, text_default("")}, {ATTR_STYLE_PART, text_default("")},
    {ATTR_CURSOR, text_default("")}, {ATTR_FONT_NAME, text_default("")}, {ATTR_FOCUS, text_default("")}, {ATTR_STYLE_AWARE, 0},
    {ATTR_STYLE_ID, 0}, {ATTR_STYLE_PART_ID, -1}, {ATTR_DISPLAY_FLAGS, 0}, {360, 0},
    {ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)}, {ATTR_FONT_STYLE, 0},
    {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)}, {ATTR_RICH_TEXT, 0}, {ATTR_LEFT_DECOR, 0},
    {ATTR_TOP_DECOR, 0}, {ATTR_RIGHT_DECOR, 0}, {ATTR_BOTTOM_DECOR, 0}, {ATTR_BORDER_OFFSET, 2},
    {ATTR_LABEL_OFFSET, 0}, {32, 1}, {160, 0}, {ATTR_MENU_NAMES, 0}, {ATTR_FOREGROUND, 21}, {ATTR_BACKGROUND, 255},
    {42, 0}, {260, 0}, {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")}, {199, -1}, {ATTR_REUSE, 0},
    {ATTR_LAYOUT_IN_CHILD_RESIZE, 0}, {ATTR_HAVE_CHILD_RESIZED, 0}, {ATTR_LAYOUT_WAS_RESIZED, 0}, {181, 1},
    {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1}, {405, 1}, {404, 0}, {365, 1}, {270, 9}, {ATTR_REDRAW, 1},
    {347, static_cast<int32_t>(DB_HANDLE_ERROR)}, {ATTR_ALLOW_MOUSE_WHEEL, 0}, {ATTR_KEY_PRESSED, 0},
    {ATTR_MANAGED, 0}, {ATTR_COLLAPSABLE, 1}, {ATTR_COLUMNS, 0}, {ATTR_MIN_COLUMNS, 0}, {ATTR_ROWS, 0},
    {ATTR_MIN_ROWS, 0}, {550, 0}, {180, -1}, {ATTR_LAYOUT_ANIMATED, 0}, {ATTR_ANIMATION_DATA, 0},
    {ATTR_CLASS_PARTS, 0}, {UI_ATTR_END, 0},
});

// Attributes open to applications. The bookkeeping ones that the hooks below set, such as
// ATTR_LAYOUT_ANIMATED and ATTR_LAYOUT_WAS_RESIZED, are left out on purpose of this list, and so
// are width and height.
const int32_t s_layout_appl_attrs[] = {
    ATTR_VISIBLE, 32, ATTR_LABEL, ATTR_BITMAP, ATTR_SYMBOL_NAMES, ATTR_SYMBOL_IMAGES, ATTR_TOKEN_START,
    ATTR_TOKEN_END, 42, 260, ATTR_HELP_TEXT, ATTR_ALIGNMENT, ATTR_BUTTON_ALIGNMENT, ATTR_CURSOR,
    ATTR_SYSTEM_FUNCTION, ATTR_STYLE, ATTR_STYLE_AWARE, ATTR_STYLE_PART, 360, ATTR_FONT_NAME, ATTR_FONT_STYLE,
    ATTR_FONT_SIZE, ATTR_RICH_TEXT, ATTR_FOREGROUND, ATTR_FOCUS, 181, ATTR_MOUSE_INPUT, ATTR_SENSITIVE,
    ATTR_BACKGROUND, ATTR_REMEMBER_SIZE, ATTR_REDRAW, ATTR_DECORATED, 329, 405, 404, ATTR_MAPPED,
    ATTR_ALLOW_MOUSE_WHEEL, ATTR_KEY_PRESSED, ATTR_COLLAPSABLE, ATTR_COLUMNS, ATTR_MIN_COLUMNS, ATTR_ROWS,
    ATTR_MIN_ROWS, 550, ATTR_GRID_FIXED_ROWS, ATTR_GRID_FIXED_COLUMNS,
};

const int32_t s_layout_operations[] = {
    OP_ADD_COMPONENT, OP_COPY_COMPONENT, OP_REPARENT_COMPONENT, OP_DELETE_COMPONENT, OP_GET_GRID_SIZE,
    OP_RESET_GRID,    OP_ITEM_MODIFY,    OP_ITEM_INQUIRE,       OP_ITEM_RETRIEVE,    OP_GRID_INQUIRE,
    OP_SET_FONT,      OP_GET_CONTENT_SIZE, OP_GET_CONTENT_MIN_SIZE,
};

// The seven attributes that place a child in a grid. The copy, inquire and modify lists below
// repeat them at their head, so a new placement attribute has to be added to all four.
const int32_t s_placement[] = {ATTR_PARENT_GRID_NAME, ATTR_GRID_COL, ATTR_GRID_ROW, ATTR_GRID_HORZ_CELLS,
                               ATTR_GRID_VERT_CELLS, ATTR_GRID_HORZ_RESIZE, ATTR_GRID_VERT_RESIZE};
const int32_t s_layout_copy_items[] = {ATTR_PARENT_GRID_NAME, ATTR_GRID_COL, ATTR_GRID_ROW, ATTR_GRID_HORZ_CELLS,
                                ATTR_GRID_VERT_CELLS, ATTR_GRID_HORZ_RESIZE, ATTR_GRID_VERT_RESIZE,
                                ATTR_COPY_ACTIONS};
// Name, class and rectangle can be inquired but are missing from the modify list that follows,
// while the four attachments are in both.
const int32_t s_layout_inquire_items[] = {ATTR_PARENT_GRID_NAME, ATTR_GRID_COL, ATTR_GRID_ROW, ATTR_GRID_HORZ_CELLS,
                                   ATTR_GRID_VERT_CELLS, ATTR_GRID_HORZ_RESIZE, ATTR_GRID_VERT_RESIZE, ATTR_NAME,
                                   ATTR_CLASS_ID, ATTR_CLASS_NAME, ATTR_ATTACH_LEFT, ATTR_ATTACH_TOP,
                                   ATTR_ATTACH_RIGHT, ATTR_ATTACH_BOTTOM, ATTR_RECTANGLE};
const int32_t s_layout_modify_items[] = {ATTR_PARENT_GRID_NAME, ATTR_GRID_COL, ATTR_GRID_ROW, ATTR_GRID_HORZ_CELLS,
                                  ATTR_GRID_VERT_CELLS, ATTR_GRID_HORZ_RESIZE, ATTR_GRID_VERT_RESIZE,
                                  ATTR_ATTACH_LEFT, ATTR_ATTACH_TOP, ATTR_ATTACH_RIGHT, ATTR_ATTACH_BOTTOM};

// Ties an operation to the item attributes it accepts. Both inquire operations share one list.
// Operations without a row here, such as OP_DELETE_COMPONENT, have no item attributes registered.
const ui_krn_op_item_attrs s_layout_item_attrs[] = {
    {OP_ADD_COMPONENT, s_placement, count_of(s_placement)},
    {OP_COPY_COMPONENT, s_layout_copy_items, count_of(s_layout_copy_items)},
    {OP_GRID_INQUIRE, s_layout_inquire_items, count_of(s_layout_inquire_items)},
    {OP_ITEM_INQUIRE, s_layout_inquire_items, count_of(s_layout_inquire_items)},
    {OP_ITEM_MODIFY, s_layout_modify_items, count_of(s_layout_modify_items)},
};

// A null result means that no animation is in progress. The attribute is the one link to the
// record, so callers fetch it anew instead of keeping the pointer across a call that may stop the
// animation.
layout_animation* layout_animation_of(db_handle layout)
{
    return static_cast<layout_animation*>(ptr_or_null(layout, ATTR_ANIMATION_DATA));
}

// Stores the size and the minimum in the attributes and tells nobody. The caller must notify the
// parent afterwards, as layout_animation_step does, or leave that to the post-modify hook.
void layout_set_size(db_handle layout, const ui_size& size, const ui_size& minimum)
{
    (void)_ui_attr_modify_int(layout, ATTR_WIDTH, size.width);
    (void)_ui_attr_modify_int(layout, ATTR_HEIGHT, size.height);
    (void)_ui_attr_modify_int(layout, ATTR_MIN_WIDTH, minimum.width);
    (void)_ui_attr_modify_int(layout, ATTR_MIN_HEIGHT, minimum.height);
}

// Runs once per animation frame. It moves size and minimum to the point between start and end that
// the progress gives, then has the parent lay itself out again, on the last frame too.
int layout_animation_step(int32_t progress, void* data)
{
    // The callback data is the layout's handle itself, not a pointer to the record, which may have
    // been freed since the animation started.
    const auto layout = static_cast<db_handle>(reinterpret_cast<intptr_t>(data));
    layout_animation* record = layout_animation_of(layout);
    // A step that comes after stop_layout_animation finds no record and must leave the sizes
    // alone.
    if (record == nullptr)
        return 0;
    layout_set_size(layout,
             {between(record->start.width, record->end.width, progress),
              between(record->start.height, record->end.height, progress)},
             {between(record->start_minimum.width, record->end_minimum.width, progress),
              between(record->start_minimum.height, record->end_minimum.height, progress)});
    if (progress >= PROGRESS_END) {
        // Read now, because stop_layout_animation frees the record two lines further down.
        const bool hiding = record->showing == 0;
        // With the handle cleared, stop_layout_animation does not try to stop the animation from
        // within its own last step.
        record->handle = nullptr;
        stop_layout_animation(layout);
        // The platform was not told when the change was made, since layout_modify drops the notify
        // hook for an animated change. By now the stop has set Visible to 0, so the platform hears
        // of it with the final value in place.
        if (hiding && _ui_krn_is_realized(layout) == 1)
            (void)layout_platform_modify_notify(layout, ATTR_VISIBLE);
    }
    (void)_ui_krn_child_resized_notify(layout);
    return 1;
}

// Called from layout_post_modify, when Visible already has its new value and the attributes hold
// the full size. Progress then runs from 0 to PROGRESS_END, and the record belongs to the layout
// until stop_layout_animation frees it.
void start_layout_animation(db_handle layout, bool showing)
{
    auto* record = static_cast<layout_animation*>(getmem(sizeof(layout_animation)));
    // Without a record the change simply stands as it was made, with no animation.
    if (record == nullptr)
        return;
    const ui_size size = {int_or(layout, ATTR_WIDTH, 0), int_or(layout, ATTR_HEIGHT, 0)};
    const ui_size minimum = {int_or(layout, ATTR_MIN_WIDTH, 0), int_or(layout, ATTR_MIN_HEIGHT, 0)};
    record->showing = showing ? 1 : 0;
    // The current size is the goal when showing and the starting point when hiding. A layout 200
    // wide thus gets 200 as its end width if it appears and as its start width if it collapses.
    if (showing) {
        record->end = size;
        record->end_minimum = minimum;
    } else {
        record->start = size;
        record->start_minimum = minimum;
        // The view stays shown while it collapses.
        (void)_ui_attr_modify_int(layout, ATTR_VISIBLE, 1);
    }
    (void)_ui_attr_modify_ptr(layout, ATTR_ANIMATION_DATA, record);
    // The handle is widened to pointer size here and narrowed again in layout_animation_step; both
    // casts must stay in step.
    void* data = reinterpret_cast<void*>(static_cast<intptr_t>(layout));
    record->handle =
        uiplat::_ui_anim_start(EASE_SINE_OUT, 0, PROGRESS_END, ANIMATION_MS, ANIMATION_FPS, layout_animation_step, data);
    // If the animation cannot start, its last step is run at once, so the layout still gets its
    // end size and, when hiding, its Visible of 0. That step frees the record, which must not be
    // used after this point.
    if (record->handle == nullptr)
        (void)layout_animation_step(PROGRESS_END, data);
}

// Whether a Visible change of a realized, unmapped layout is animated: the
// walk up the parents decides.
bool animate_visible_change(db_handle layout, int32_t value)
{
    // The new value is compared as a truth value: setting 5 while Visible is 1 is no change and is
    // not animated. Playback of a trail, disabled animations, a switched-off Redraw and an
    // unrealized layout also rule it out.
    if (!flag(layout, ATTR_REDRAW) || flag(layout, ATTR_MAPPED) || (value != 0) == flag(layout, ATTR_VISIBLE) ||
        _ui_krn_trail_is_playing() != 0 || _ui_anim_enabled() == 0 || _ui_krn_is_realized(layout) != 1)
        return false;
    for (db_handle component = layout;;) {
        // Tested for the layout itself first and then for each ancestor reached: one whose own
        // size and position can be set ends the walk without animation.
        if (_ui_krn_can_set_size_pos(component) == 1)
            return false;
        // Running out of real parents without an objection means that the change is animated.
        const db_handle parent = _ui_krn_get_db_parent(component);
        // A top-level component is its own parent.
        if (parent == DB_HANDLE_ERROR || parent == component || db_is_key_handle(parent) == 0 ||
            krn_get_class_id(parent) < 0)
            return true;
        if (_ui_krn_is_managed(parent) != 1)
            return false;
        // An ancestor with a Visible attribute must be visible and have ATTR_RESIZED set for the
        // walk to go on. One that has only Mapped settles the answer by itself, and one with
        // neither is passed over.
        if (holds(parent, ATTR_VISIBLE)) {
            if (!flag(parent, ATTR_VISIBLE) || !flag(parent, ATTR_RESIZED))
                return false;
        } else if (holds(parent, ATTR_MAPPED)) {
            return flag(parent, ATTR_MAPPED);
        }
        component = parent;
    }
}

// Comparing with 1 makes an error result count as not being in a grid.
bool in_parent_grid(db_handle layout)
{
    return _ui_krn_comp_in_grid(layout) == 1;
}

// Returns 0 to accept a change and -1, after reporting an error, to refuse it. Before the layout
// is managed, everything is accepted; afterwards the attributes that shape its structure are
// fixed.
int layout_validate(db_handle layout, int32_t attribute, const void* value, int32_t)
{
    if (!flag(layout, ATTR_MANAGED))
        return 0;
    switch (attribute) {
    case ATTR_ROWS:
    case ATTR_COLUMNS:
    case ATTR_DECORATED:
    case ATTR_MIN_COLUMNS:
    case ATTR_MIN_ROWS:
        break;
    case ATTR_SYSTEM_FUNCTION:
        // A managed layout may swap one system function for another, but not gain or lose one: 5
        // to 7 passes, while 0 to 7 and 7 to 0 are refused.
        if (integer_of(value) != 0 && int_or(layout, ATTR_SYSTEM_FUNCTION, 0) != 0)
            return 0;
        break;
    default:
        return 0;
    }
    uimsg_error(UIMSG_APPLICATION, "Cannot modify %s after managing Layout: %s", _ui_krn_attr_name(layout, attribute),
                path(layout));
    return -1;
}

// Runs before the new value is stored. The mnemonic is taken off while the old label still stands,
// and layout_post_modify registers it again from the new one. For Visible and Mapped, it measures
// a layout that is about to appear.
int layout_pre_modify(db_handle layout, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    case ATTR_LABEL:
    case ATTR_DECORATED:
    case ATTR_BUTTON_ALIGNMENT:
        remove_layout_mnemonic(layout);
        return 0;
    case ATTR_VISIBLE:
    case ATTR_MAPPED:
        break;
    default:
        return 0;
    }
    // Hiding needs no measuring, and a layout that already takes room has its size.
    if (integer_of(value) == 0 || takes_room(layout))
        return 0;
    (void)_ui_attr_modify_int(layout, ATTR_INIT_WIDTH, -1);
    (void)_ui_attr_modify_int(layout, ATTR_INIT_HEIGHT, -1);
    // The value is stored early so that layout_get_size measures the layout in its new state. The
    // initial sizes were reset to -1 just before, so an earlier remembered size does not stand in
    // for the measured one.
    if (_ui_attr_modify(layout, attribute, value, count) == -1)
        return -1;
    ui_size natural = {0, 0};
    ui_size minimum = {0, 0};
    if (layout_get_size(layout, &natural, &minimum) == -1)
        return -1;
    // These are the sizes start_layout_animation later reads as its goal when the change is
    // animated.
    layout_set_size(layout, natural, minimum);
    return 0;
}

// Runs after the new value is stored and carries out what follows from it: the mnemonic, the room
// the layout takes, its colors or its drawing.
int layout_post_modify(db_handle layout, int32_t attribute)
{
    switch (attribute) {
    case ATTR_LABEL:
    case ATTR_DECORATED:
    case ATTR_BUTTON_ALIGNMENT:
        register_layout_mnemonic(layout);
        return 0;
    case ATTR_VISIBLE:
    case ATTR_MAPPED: {
        // Leaves early when the room taken does not change. In a grid, a mapped layout keeps its
        // cells whatever Visible says, so only with Mapped at 0 does a Visible change go on. A
        // Mapped change matters only for an invisible layout in a grid.
        if (attribute == ATTR_VISIBLE ? flag(layout, ATTR_MAPPED) && in_parent_grid(layout)
                                      : flag(layout, ATTR_VISIBLE) || !in_parent_grid(layout))
            return 0;
        // A missing or negative minimum means that the layout was never measured, so there is no
        // size to pass on to the parent.
        if (int_or(layout, ATTR_MIN_WIDTH, -1) < 0)
            return 0;
        // A layout that was hidden until now may have been left unmanaged; its subtree has to be
        // managed before the parent makes room for it.
        if (_ui_krn_is_managed(layout) != 1)
            (void)_ui_krn_manage_sub_tree(layout);
        // Set by layout_modify for this one change and cleared on use, so that a later change is
        // not animated by mistake. The animation's steps notify the parent, hence the return
        // without doing so here.
        if (flag(layout, ATTR_LAYOUT_ANIMATED)) {
            (void)_ui_attr_modify_int(layout, ATTR_LAYOUT_ANIMATED, 0);
            start_layout_animation(layout, flag(layout, ATTR_VISIBLE));
            return 0;
        }
        if (flag(layout, ATTR_REDRAW))
            return _ui_krn_child_resized_notify(layout) == -1 ? -1 : 0;
        // With Redraw off the new layout is only noted. layout_modify catches up on it when Redraw
        // is turned on again.
        return _ui_attr_modify_int(layout, ATTR_LAYOUT_WAS_RESIZED, 1);
    }
    case ATTR_STYLE_AWARE:
    case ATTR_STYLE:
    case ATTR_STYLE_PART:
        (void)krn_refresh_colors(layout, 2);
        // Style changes need fresh colors before the redraw; the attributes below need the redraw
        // alone.
        [[fallthrough]];
    case ATTR_BACKGROUND:
    case ATTR_RICH_TEXT:
    case ATTR_SYSTEM_FUNCTION:
        layout_redraw_view(layout);
        return 0;
    case ATTR_STYLE_ID:
        // The children are laid out for the new style; _Redraw stays as it was.
        return flag(layout, ATTR_MANAGED) ? layout_child_resized(layout, DB_HANDLE_ERROR) : 0;
    default:
        return 0;
    }
}

// Handles a value equal to the stored one. While a layout collapses, Visible is held at 1, so a
// request to show it again looks like no change. Stopping the animation puts Visible to 0, and the
// result of 1 sets this case apart from a real repeat, which gives 0.
int layout_unchanged_value(db_handle layout, int32_t attribute, const void* value, int32_t)
{
    if (attribute != ATTR_VISIBLE || integer_of(value) == 0 || !layout_animation_running(layout))
        return 0;
    stop_layout_animation(layout);
    return 1;
}

int layout_modify(db_handle layout, int32_t attribute, const void* value, int32_t count)
{
    GenAttrHookFn* notify = layout_platform_modify_notify;
    // Taken before the change, since the stored value is overwritten by the time the two are
    // compared.
    const int32_t old_redraw = attribute == ATTR_REDRAW ? int_or(layout, ATTR_REDRAW, 1) : 1;
    if (attribute == ATTR_VISIBLE) {
        // A running collapse must end first: it holds Visible at 1, and animate_visible_change has
        // to compare the new value with the true state.
        stop_layout_animation(layout);
        if (animate_visible_change(layout, integer_of(value))) {
            (void)_ui_attr_modify_int(layout, ATTR_LAYOUT_ANIMATED, 1);
            // The platform must not hide the view before the collapse has run; the last animation
            // step tells it instead.
            notify = nullptr;
        }
    }
    const int result = _ui_genclass_modify(layout, attribute, value, count, layout_validate, layout_pre_modify,
                                           layout_post_modify, notify);
    // When Redraw goes from 0 to 1, the layout changes noted in the meantime are made up for by
    // one pass over all the children. The mark is cleared first, so the pass is not repeated.
    if (result == 0 && attribute == ATTR_REDRAW && old_redraw == 0 && flag(layout, ATTR_REDRAW) &&
        flag(layout, ATTR_LAYOUT_WAS_RESIZED)) {
        (void)_ui_attr_modify_int(layout, ATTR_LAYOUT_WAS_RESIZED, 0);
        return layout_child_resized(layout, DB_HANDLE_ERROR);
    }
    return result;
}

// ---- Set-up, creation and the end of life ----------------------------------------------------

int layout_setup(db_handle, db_handle layout, const char*)
{
    (void)_ui_style_update_component_style_id(layout);
    (void)_ui_style_update_component_part_id(layout);
    (void)_ui_font_attrs_changed(layout);
    // From here on the mnemonic follows the label through the pre- and post-modify hooks, until
    // layout_destroy removes it.
    register_layout_mnemonic(layout);
    return 0;
}

// Loads the images the layout names and settles its decoration and focus. A cursor or bitmap that
// fails to load makes the result -1 without stopping the rest, since or-ing -1 into the result
// keeps it at -1. Failed symbol images are ignored.
int layout_create(db_handle parent, db_handle layout, const char*)
{
    int result = 0;
    const int32_t place = _ui_krn_get_res_search_id(layout);
    if (const char* cursor = text_or_null(layout, ATTR_CURSOR); cursor != nullptr && cursor[0] != 0)
        result |= _ui_image_load_cursor(cursor, place) != 0 ? -1 : 0;
    if (const char* bitmap = text_or_null(layout, ATTR_BITMAP); bitmap != nullptr && bitmap[0] != 0)
        result |= _ui_image_load(bitmap, place) != 0 ? -1 : 0;
    const char* const* symbols = nullptr;
    // The attribute may be absent, in which case the count is 0 and the loop is skipped.
    const int count = holds(layout, ATTR_SYMBOL_IMAGES) ? _ui_attr_retrieve(layout, ATTR_SYMBOL_IMAGES, &symbols) : 0;
    for (int i = 0; i < count; ++i) {
        if (symbols[i] != nullptr && symbols[i][0] != 0)
            (void)_ui_symbol_image_load(symbols[i], place);
    }
    // A decorated layout inside a decorated tab gives up its own decoration, so that only the
    // tab's is drawn.
    if (int_or(layout, ATTR_DECORATED, 0) != 0 && parent != DB_HANDLE_ERROR &&
        krn_get_class_id(parent) == KRN_CLASS_TAB && int_or(parent, ATTR_DECORATED, 0) != 0)
        (void)_ui_attr_modify_int(layout, ATTR_DECORATED, 0);
    // If Focus is present but names nothing, the first focusable child in key order is entered.
    // Without such a child it stays as it is.
    if (const char* focus = text_or_null(layout, ATTR_FOCUS); focus != nullptr && focus[0] == 0) {
        for (db_handle child = db_first_subkey(layout); child != DB_HANDLE_ERROR;
             child = db_next_subkey(layout, child)) {
            if (_ui_krn_is_focusable(child) == 1) {
                (void)_ui_attr_modify_str(layout, ATTR_FOCUS, db_key_name(child));
                break;
            }
        }
    }
    return result;
}

// Unmanages the pane and the menus it cascaded from, up its menu chain.
int unmanage_menu_chain(const char* caller, db_handle, db_handle menu)
{
    // Climbs until the parent is no longer a menu pane: for a submenu opened from a pane of this
    // layout, first the submenu and then that pane are unmanaged. The first failure ends the
    // climb.
    while (menu != DB_HANDLE_ERROR && krn_get_class_id(menu) == KRN_CLASS_MENU_PANE) {
        if (_ui_krn_unmanage(menu) != 1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error unmanaging menu: %s", caller, path(menu));
            return -1;
        }
        menu = _ui_krn_get_db_parent(menu);
    }
    return 0;
}

// Ends the animation, closes the menus, saves the size if asked to and hides the view. A failure
// is kept in the result while the remaining steps still run, so Managed is cleared in any case.
int layout_unmanage(db_handle layout)
{
    stop_layout_animation(layout);
    int result = for_each_named_menu("layout_unmanage", layout, unmanage_menu_chain);
    if (flag(layout, ATTR_REMEMBER_SIZE)) {
        const int32_t width = int_or(layout, ATTR_WIDTH, -1);
        const int32_t height = int_or(layout, ATTR_HEIGHT, -1);
        const auto resource = static_cast<db_handle>(int_or(layout, ATTR_RESOURCE_ID, DB_HANDLE_ERROR));
        // A size still at its default of -1 is not worth saving, and the resource may no longer be
        // a valid key.
        if (width >= 0 && height >= 0 && resource != DB_HANDLE_ERROR && db_is_key_handle(resource) != 0) {
            // The size goes to the layout and to the resource it came from, so that a layout later
            // made from that resource can start with it too.
            for (db_handle key : {layout, resource}) {
                if (set_int(key, ATTR_INIT_WIDTH, width) == -1 || set_int(key, ATTR_INIT_HEIGHT, height) == -1)
                    result = -1;
            }
        }
    }
    if (_ui_krn_is_realized(layout) == 1 && layout_platform().hide != nullptr && layout_platform().hide(layout) == -1)
        result = -1;
    (void)set_int(layout, ATTR_MANAGED, 0);
    return result;
}

// Releases by name the images that layout_create loaded, skipping null and empty names in the same
// way.
void layout_destroy_images(db_handle layout)
{
    const char* const* symbols = nullptr;
    const int count = holds(layout, ATTR_SYMBOL_IMAGES) ? _ui_attr_retrieve(layout, ATTR_SYMBOL_IMAGES, &symbols) : 0;
    for (int i = 0; i < count; ++i) {
        if (symbols[i] != nullptr && symbols[i][0] != 0)
            (void)_ui_image_destroy_sysdep_by_name(symbols[i]);
    }
    for (int32_t attribute : {ATTR_BITMAP, ATTR_CURSOR}) {
        if (const char* name = text_or_null(layout, attribute); name != nullptr && name[0] != 0)
            (void)_ui_image_destroy_sysdep_by_name(name);
    }
}

// Takes the layout apart from the inside out. Every step reads attributes, so _ui_genclass_destroy
// has to come last. Failures are collected in the result and do not cut the work short.
int layout_destroy(db_handle layout)
{
    static const char* const caller = "layout_destroy";
    // No step may run against a layout that is going away, and the record would otherwise never be
    // freed.
    stop_layout_animation(layout);
    forget_records(layout);
    int result = 0;
    // The attribute is cleared right after the grid is freed, so that the later steps cannot find
    // a dangling pointer.
    if (ui_grid_t* grid = grid_of(layout)) {
        _ui_free_grid(&grid);
        (void)_ui_attr_modify_ptr(layout, ATTR_LAYOUT, nullptr);
    }
    const char* const* names = nullptr;
    const int count = holds(layout, ATTR_MENU_NAMES) ? _ui_attr_retrieve(layout, ATTR_MENU_NAMES, &names) : 0;
    const db_handle device = _ui_krn_get_device(layout);
    for (int i = 0; i < count; ++i) {
        // The menus outlive this layout, so their parent link is cut before the handle becomes
        // stale. A name that is not found in the device is skipped.
        const db_handle menu = krn_find_in_device_hash(device, names[i]);
        if (menu != DB_HANDLE_ERROR &&
            _ui_attr_modify_int(menu, ATTR_PARENT, static_cast<int32_t>(DB_HANDLE_ERROR)) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error modifying UI_parent_Attr of menu: %s", caller, path(menu));
            result = -1;
        }
    }
    if (_ui_krn_is_realized(layout) == 1) {
        if (layout_platform().hide != nullptr)
            (void)layout_platform().hide(layout);
        if (layout_platform().destroy != nullptr && layout_platform().destroy(layout) == -1)
            result = -1;
    }
    layout_destroy_images(layout);
    remove_layout_mnemonic(layout);
    if (_ui_genclass_destroy(layout) == -1)
        result = -1;
    return result;
}

// Gives up the platform objects but keeps the component, which can be realized again. Doing this
// to an unrealized layout is a successful no-op.
int layout_unrealize(db_handle layout)
{
    if (_ui_krn_is_realized(layout) != 1)
        return 0;
    stop_layout_animation(layout);
    int result = 0;
    for (db_handle child = db_first_subkey(layout); child != DB_HANDLE_ERROR; child = db_next_subkey(layout, child)) {
        // Children are unrealized before the layout's own object is destroyed. Sub-components are
        // passed over here.
        if (_ui_krn_is_sub_component(child) == 0 && _ui_krn_unrealize(child) == -1)
            result = -1;
    }
    if (layout_platform().destroy != nullptr && layout_platform().destroy(layout) == -1)
        result = -1;
    (void)_ui_attr_modify_ptr(layout, ATTR_CLASS_PARTS, nullptr);
    return result;
}

int layout_refresh_colors(db_handle layout)
{
    return refresh_decoration(layout);
}

// Hands out the platform parent for the children's objects, creating the layout's own object first
// if need be. The result is 0 even if there are no parts, so callers must be ready for a null
// nursery.
int layout_get_nursery(db_handle layout, void** nursery)
{
    if (_ui_krn_is_realized(layout) != 1 && layout_platform().create != nullptr) {
        if (layout_platform().create(layout) == -1)
            return -1;
        const ui_rect geometry = {int_or(layout, ATTR_X, 0), int_or(layout, ATTR_Y, 0), int_or(layout, ATTR_WIDTH, 0),
                                  int_or(layout, ATTR_HEIGHT, 0)};
        // Skips the resize for a layout not yet measured, whose width and height are still -1, or
        // one of zero size.
        if (geometry.width > 0 && geometry.height > 0 && layout_platform().resize != nullptr)
            (void)layout_platform().resize(layout, &geometry);
    }
    // The third entry of the parts array is the one children are placed in. layout_unrealize
    // clears the attribute, so destroyed parts are not returned.
    const auto* parts = static_cast<void* const*>(_ui_attr_retrieve_ptr(layout, ATTR_CLASS_PARTS));
    *nursery = parts != nullptr ? parts[2] : nullptr;
    return 0;
}

// Wheel actions are written as a pressed key. Others go to the method that was in place before
// this class took over, and fail with -1 if there was none.
int layout_write_trail_data(db_handle layout, int32_t action)
{
    if (action == UI_ACTION_WHEEL)
        return _ui_krn_trl_put_key_pressed(layout);
    return layout_superclass().write_trail_data != nullptr ? layout_superclass().write_trail_data(layout, action) : -1;
}

// The reading side of layout_write_trail_data; both must treat the same actions as their own.
int layout_read_trail_data(db_handle layout, int32_t action, const char16_t* data)
{
    if (action == UI_ACTION_WHEEL)
        return _ui_krn_trl_get_key_pressed(layout, action, data);
    return layout_superclass().read_trail_data != nullptr ? layout_superclass().read_trail_data(layout, action, data) : -1;
}

// Frees the child's grid cells before it moves to another parent. A result of -1 reports that the
// child could not be taken out.
int layout_pre_reparent_child(db_handle layout, db_handle child)
{
    if (_ui_krn_comp_in_grid(child) == 1 && _ui_krn_grid_delete(child) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to remove <%s> from grid of <%s>", "layout_pre_reparent_child",
                    path(child), path(layout));
        return -1;
    }
    return 0;
}

// Lays out the children again for the new set. An unmanaged layout needs none of this, as it has
// not been laid out.
int layout_post_reparent_child(db_handle layout, db_handle)
{
    return flag(layout, ATTR_MANAGED) ? layout_child_resized(layout, DB_HANDLE_ERROR) : 0;
}

} // namespace

namespace layout {

// One record for the whole class. It starts out with null methods and is filled by
// _ui_layout_get_methods, which is why a reference is returned.
layout_saved_methods& layout_superclass()
{
    static layout_saved_methods s_saved{};
    return s_saved;
}

bool layout_animation_running(db_handle layout)
{
    return layout_animation_of(layout) != nullptr;
}

// Used both to cancel an animation and to finish it. The attribute is cleared before the animation
// is stopped, so that a nested call finds no record and nothing is freed twice. A collapse gets
// its postponed Visible of 0 here. The size stays as the last step left it.
void stop_layout_animation(db_handle layout)
{
    layout_animation* record = layout_animation_of(layout);
    if (record == nullptr)
        return;
    (void)_ui_attr_modify_ptr(layout, ATTR_ANIMATION_DATA, nullptr);
    if (record->handle != nullptr)
        (void)uiplat::_ui_anim_stop(record->handle);
    if (record->showing == 0)
        (void)_ui_attr_modify_int(layout, ATTR_VISIBLE, 0);
    freemem(record);
}

} // namespace layout

// Registers the class record and then puts the Layout's methods over those passed in. Entries not
// assigned here keep the method they came with.
int _ui_layout_get_methods(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods* setup_methods,
                           ui_krn_inst_methods* methods)
{
    static const int32_t trail_actions[] = {UI_ACTION_WHEEL};
    static const comp::class_record record = {
        .private_attrs = s_layout_private_attrs,
        .defaults = s_layout_class_defaults.data(),
        .application_attrs = s_layout_appl_attrs,
        .operations = s_layout_operations,
        .item_attrs = s_layout_item_attrs,
        .trail_actions = trail_actions,
    };
    // On failure the method tables are left untouched.
    if (comp::register_class_record("_ui_layout_get_methods", class_key, record) != 0)
        return -1;
    // Must be done before the assignments below. Saved afterwards, layout_write_trail_data would
    // find itself as the superclass method and call itself without end.
    layout_superclass() = {methods->do_operation, methods->write_trail_data, methods->read_trail_data,
                    methods->parent_draw_background};
    setup_methods->init_instance = layout_setup;
    setup_methods->create_platform = layout_create;
    methods->same_value = layout_unchanged_value;
    methods->modify = layout_modify;
    methods->do_operation = layout_do_operation;
    methods->unmanage = layout_unmanage;
    methods->destroy = layout_destroy;
    methods->refresh_colors = layout_refresh_colors;
    methods->resize = layout_resize;
    methods->set_focus = layout_set_focus;
    methods->mnemonic = _ui_focus_label_target;
    methods->traverse_focus = layout_traverse_focus;
    methods->get_size = layout_get_size;
    methods->mousewheel = layout_mousewheel;
    methods->get_nursery = layout_get_nursery;
    methods->child_resized = layout_child_resized;
    methods->child_min_resized = layout_child_min_resized;
    methods->unrealize = layout_unrealize;
    methods->write_trail_data = layout_write_trail_data;
    methods->read_trail_data = layout_read_trail_data;
    methods->parent_draw_background = layout_parent_draw_background;
    methods->draw_foreground = layout_draw_foreground;
    methods->parent_pre_reparent = layout_pre_reparent_child;
    methods->parent_post_reparent = layout_post_reparent_child;
    return 0;
}
