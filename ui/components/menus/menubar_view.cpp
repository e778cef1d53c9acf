// This module implements the MenuBar's platform level and geometry: the
// bar view with one entry view per shown entry, the entries measured and
// laid out in rows that wrap, each entry drawn in its style state with an
// animated change where the style asks for one, and the pointer events of
// the bar and its entries turned into the bar's actions.
#include <algorithm>
#include <cstring>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/menus/internal/menubar_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/graphics/gfx_label.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace menubar {
namespace {

// Width handed to menubar_layout when the natural size is asked for. The entries stay on one row
// as long as their widths together fit the content part of this width.
constexpr int32_t ONE_ROW_WIDTH = 65535;
constexpr int32_t LABEL_PLAIN = 1;
constexpr int32_t LABEL_BOLD_SHADOW = 64;
constexpr int32_t BUTTON_ALIGNMENT_DEFAULT = 551;

// An entry view: the view and its entry index.
struct entry_view {
    // The view must stay the first member: entry_of and rebuild_entries cast between a pointer to
    // the view and a pointer to the whole record, which works only while both have the same
    // address.
    ui_view view;
    int32_t entry;
};

// The parts record in _ClassParts: the bar view (three times, as every
// kind's record starts) and one entry view per shown entry.
struct bar_parts {
    ui_view* views[3];
    // Has count slots, indexed by the entry's position among the shown entries. A slot is null
    // when its view could not be created, so users test the slot before going through it.
    entry_view** entries;
    int32_t count;
};

// Gives null before native_realize has stored the record and again after native_unrealize has
// cleared it. The native functions take that as the sign that there is no view to work on.
bar_parts* parts_of(db_handle bar)
{
    return static_cast<bar_parts*>(ptr_or_null(bar, ATTR_CLASS_PARTS));
}

ui_view* bar_view(db_handle bar)
{
    bar_parts* parts = parts_of(bar);
    return parts != nullptr ? parts->views[0] : nullptr;
}

ui_view* entry_view_of(db_handle bar, int32_t entry)
{
    bar_parts* parts = parts_of(bar);
    // Covers an unrealized bar, an index such as the -1 that stands for no entry, and a slot left
    // empty by a failed creation, so callers need only test the result.
    if (parts == nullptr || entry < 0 || entry >= parts->count || parts->entries[entry] == nullptr)
        return nullptr;
    return &parts->entries[entry]->view;
}

// Valid only for views made by rebuild_entries. The bar's own view is a plain ui_view with no
// entry field behind it, so callers rule it out before they ask.
int32_t entry_of(const ui_view* view)
{
    return reinterpret_cast<const entry_view*>(view)->entry;
}

int32_t bar_style(db_handle bar)
{
    return int_or(bar, ATTR_STYLE_ID, 0);
}

// Copies the values out of the attribute, so that store_look can resize and change its copy and
// then write it back. A missing or empty attribute gives an empty vector.
std::vector<int32_t> int_values(db_handle bar, int32_t attribute)
{
    const void* elements = nullptr;
    const int32_t count = array_of(bar, attribute, &elements);
    const auto* values = static_cast<const int32_t*>(elements);
    return count > 0 ? std::vector<int32_t>(values, values + count) : std::vector<int32_t>{};
}

// ---- The look of an entry -----------------------------------------------------------------

// The six drawing inputs of an entry.
struct entry_look {
    // The field order is also the storage order in ATTR_STYLE_STATES, where each entry takes
    // LOOK_VALUES integers in a row. stored_look and store_look both depend on it, so a new or
    // moved field means changing both. Since selected is 0 or 1 in a real look, -1 in its place
    // can mark an entry without a stored look.
    int32_t selected;
    int32_t shown;
    int32_t sensitive;
    int32_t inactive;
    int32_t bold_shadow;
    int32_t view_state;
    // Compares the six fields together, so a change in one of them is enough for draw_title to
    // treat the look as new.
    bool operator==(const entry_look&) const = default;
};

bool entry_sensitive(db_handle bar, int32_t entry)
{
    if (!flag(bar, ATTR_SENSITIVE))
        return false;
    const name_list selectable = names_of(bar, ATTR_SELECTABLE_NAMES);
    const name_list shown = shown_names(bar);
    // An empty selectable list puts no limit on the entries. With selectable names "file" and
    // "edit" and shown names "file", "view", entry 0 is sensitive and entry 1 is not. An index
    // past the shown names is insensitive once a list is set.
    return selectable.count == 0 || (entry < shown.count && index_in(selectable, shown.items[entry]) >= 0);
}

// The dialog answers _Activated from its window's activation; its key keeps
// no value of its own, so it is asked, not read.
bool dialog_inactive(db_handle bar)
{
    // Starts at 1, and the bar counts as inactive only when the inquiry succeeds and answers 0. A
    // dialog that cannot answer is therefore drawn as active.
    int activated = 1;
    return _ui_krn_class_inquire_list(_ui_krn_get_device(bar), ATTR_ACTIVATED, &activated) == 0 && activated == 0;
}

entry_look attribute_look(db_handle bar, int32_t entry, int32_t bold_shadow, int32_t view_state)
{
    // The entry >= 0 test keeps a negative index from counting as selected, even if selected_entry
    // answers with the same negative number.
    return {selected_entry(bar) == entry && entry >= 0 ? 1 : 0, int_or(bar, ATTR_SHOWN, 1),
            entry_sensitive(bar, entry) ? 1 : 0, dialog_inactive(bar) ? 1 : 0, bold_shadow, view_state};
}

int32_t drawn_bold_shadow(db_handle bar, int32_t entry)
{
    // While this bar is the source of a drag, only the dragged entry gets the bold shadow and
    // ATTR_BOLD_SHADOW_NAMES is left aside. At other times the names decide.
    if (uiplat::_ui_dnd_get_source() == bar)
        return int_or(bar, ATTR_DRAG_ITEM_INDEX, -1) == entry ? 1 : 0;
    const name_list shown = shown_names(bar);
    return entry < shown.count && index_in(names_of(bar, ATTR_BOLD_SHADOW_NAMES), shown.items[entry]) >= 0 ? 1 : 0;
}

bool stored_look(db_handle bar, int32_t entry, entry_look* out)
{
    const std::vector<int32_t> values = int_values(bar, ATTR_STYLE_STATES);
    const auto at = static_cast<size_t>(entry) * LOOK_VALUES;
    // The entry < 0 test comes first because the offset was computed from an unsigned cast and
    // means nothing for a negative index. The size test covers an array still too short for this
    // entry, and a leading -1 means that no look has been stored yet.
    if (entry < 0 || values.size() < at + LOOK_VALUES || values[at] == -1)
        return false;
    *out = {values[at], values[at + 1], values[at + 2], values[at + 3], values[at + 4], values[at + 5]};
    return true;
}

void store_look(db_handle bar, int32_t entry, const entry_look& look)
{
    const int32_t count = shown_count(bar) * LOOK_VALUES;
    std::vector<int32_t> values = int_values(bar, ATTR_STYLE_STATES);
    // Fits the array to the present number of shown entries. Slots added here hold -1, which
    // stored_look reads as unset, and the values of entries beyond the new count are dropped.
    values.resize(static_cast<size_t>(count), -1);
    if (entry < 0 || (entry + 1) * LOOK_VALUES > count)
        return;
    const int32_t look_values[LOOK_VALUES] = {look.selected,   look.shown,       look.sensitive,
                                              look.inactive,   look.bold_shadow, look.view_state};
    // Only this entry's group is replaced. Entry 2, for example, starts at 2 * LOOK_VALUES, and
    // its neighbours keep the looks they were last drawn with.
    std::copy_n(look_values, LOOK_VALUES, values.begin() + entry * LOOK_VALUES);
    (void)_ui_attr_modify(bar, ATTR_STYLE_STATES, values.data(), count);
}

int32_t look_label(db_handle bar, int32_t entry, const entry_look& look, ui_label_content* record)
{
    return menubar_title_label(bar, entry, look.selected, look.shown, look.sensitive, look.inactive,
                               look.bold_shadow, look.view_state, record);
}

void draw_record(ui_gfx* gfx, ui_label_content* record, int32_t flags)
{
    (void)_ui_label_draw(gfx, record, flags);
    // The label call may leave a display text separate from the record's text. Only such a
    // separate buffer is released here; when both pointers are equal, the text is the one taken
    // from ATTR_LABELS and must not be freed through the record.
    if (record->display_text != nullptr && record->display_text != record->text)
        freemem(record->display_text);
    record->display_text = nullptr;
}

// The bar's background in rectangle (bar coordinates moved by origin).
int draw_background(db_handle bar, ui_gfx* gfx, const ui_rect& rectangle, const ui_rect* clip,
                    const ui_point& origin)
{
    const int32_t style = bar_style(bar);
    // A part that is not opaque lets what lies beneath show through, so the parent's background
    // has to be painted before the bar's own.
    if (_ui_style_part_is_opaque(style, PART_MENU_BAR, STATE_NORMAL) == 0) {
        const ui_point offset = {-origin.x, -origin.y};
        (void)_ui_krn_parent_draw_background(bar, &rectangle, nullptr, &offset, gfx);
    }
    return _ui_style_draw_background(gfx, style, PART_MENU_BAR, STATE_NORMAL, &rectangle, clip, nullptr);
}

// One look of an entry into its view's context: the bar's background
// under it unless the entry's part covers it, then the label.
void draw_entry_look(db_handle bar, int32_t entry, ui_gfx* gfx, const ui_rect& place, const entry_look& look)
{
    ui_label_content record{};
    // The label is resolved before the background is painted, because the record carries the part
    // state that decides whether a background is needed at all. An entry may cover the bar in one
    // state and not in another.
    const int32_t flags = look_label(bar, entry, look, &record);
    // The context belongs to the entry's view, so drawing starts at 0, 0. The place within the bar
    // supplies only the size here and, further down, the shift of the background.
    const ui_rect bounds = {0, 0, place.width, place.height};
    if (_ui_style_part_is_opaque(static_cast<int32_t>(record.format.style), PART_MENU_BAR_BUTTON,
                                 static_cast<int32_t>(record.format.part_state)) == 0) {
        // The bar's rectangle in the entry view's coordinates, so that the
        // background lines up with the bar's.
        const ui_rect whole = {-place.x, -place.y, int_or(bar, ATTR_WIDTH, 0), int_or(bar, ATTR_HEIGHT, 0)};
        (void)draw_background(bar, gfx, whole, &bounds, {place.x, place.y});
    }
    record.rect = bounds;
    draw_record(gfx, &record, flags);
}

void draw_title(db_handle bar, ui_view* view, ui_gfx* paint)
{
    const int32_t entry = entry_of(view);
    // The current look is worked out afresh from the attributes and the view's inside bit at each
    // paint. Changing an attribute therefore needs no more than an invalidated view to show up.
    const entry_look look = attribute_look(bar, entry, drawn_bold_shadow(bar, entry), view->state & UI_VIEW_STATE_INSIDE);
    const ui_rect place = entry_rect(bar, entry);
    const ui_rect bounds = {0, 0, view->width, view->height};
    entry_look earlier{};
    // Stays 0 when there is no stored look or the look is unchanged, so the first paint after
    // reset_style_states asks for no animation. Otherwise the style gives the time between the two
    // part states, for example from normal to hot.
    int32_t duration = 0;
    if (stored_look(bar, entry, &earlier) && !(earlier == look)) {
        ui_label_content before{};
        ui_label_content after{};
        (void)look_label(bar, entry, earlier, &before);
        (void)look_label(bar, entry, look, &after);
        duration = _ui_style_get_transition_duration(bar_style(bar), before.format.style_part,
                                                     static_cast<int32_t>(before.format.part_state),
                                                     after.format.style_part,
                                                     static_cast<int32_t>(after.format.part_state));
    }
    // The first callback can paint either side of the change: the stored look when now is false
    // and the current one when it is true. The second records the current look, which becomes the
    // starting point for the next comparison.
    comp::draw_look_change(
        bar, paint, bounds, duration,
        [&](ui_gfx* gfx, bool now) { draw_entry_look(bar, entry, gfx, place, now ? look : earlier); },
        [&] { store_look(bar, entry, look); });
}

// ---- Pointer and key input ------------------------------------------------------------------

const ui_view_event& view_event(const void* argument)
{
    return *static_cast<const ui_view_event*>(argument);
}

// The event's point on the screen (events carry root view coordinates).
ui_point screen_point(ui_view* view, const ui_view_event& event)
{
    ui_point point = {event.x, event.y};
    // Adds the window's place on the screen. An event at 10, 5 in a window at 200, 100 gives 210,
    // 105. With no root window the coordinates are returned as they came.
    if (ui_window* window = _ui_view_root_window(view)) {
        point.x += window->rect.x;
        point.y += window->rect.y;
    }
    return point;
}

// The entry view under the event's point, -1 when none.
int32_t entry_under(db_handle bar, const ui_view_event& event)
{
    ui_view* whole = bar_view(bar);
    if (whole == nullptr)
        return -1;
    // The event carries root coordinates while the hit test starts from the bar's view, so a copy
    // of the point is converted first and the event itself stays unchanged.
    int32_t x = event.x;
    int32_t y = event.y;
    _ui_view_translate_coords(whole, nullptr, &x, &y);
    ui_view* hit = _ui_view_hit_test(whole, {x, y});
    // The tests make sure that the hit is a direct child of this bar's view, hence one of the
    // entry views, before entry_of casts it to the larger record.
    return hit != nullptr && hit != whole && hit->component == bar && hit->parent == whole ? entry_of(hit) : -1;
}

// The component under a screen point: the innermost view of the toolkit
// window there, when its dialog takes input.
db_handle component_at(ui_view* view, const ui_view_event& event)
{
    ui_view* root = _ui_view_root(view);
    if (root == nullptr)
        return DB_HANDLE_ERROR;
    ui_view* hit = _ui_view_hit_test(root, {event.x, event.y});
    if (hit == nullptr || !live(hit->component))
        return DB_HANDLE_ERROR;
    return !btn::input_blocked(_ui_krn_get_device(hit->component)) ? hit->component : DB_HANDLE_ERROR;
}

action_args at_point(const ui_point& point)
{
    action_args args;
    args.x = point.x;
    args.y = point.y;
    return args;
}

// Close from a press or release away from the entries; with
// ReplayDismissEvent the pointer grab goes and the event is delivered
// again to the window under the pointer.
void close_dismissing(db_handle bar, ui_view* view, const ui_view_event& event)
{
    (void)menubar_do_action(bar, UI_ACTION_CLOSE, {});
    // The close action can end with the bar gone, so its handle is checked before an attribute is
    // read from it.
    if (!live(bar) || !flag(bar, ATTR_REPLAY_DISMISS_EVENT))
        return;
    // Gives up the grab only if this view still holds it, so that a grab taken by another view
    // meanwhile is left alone. It has to happen before the redelivery, as a grab still in place
    // would bring the event back here.
    if (_ui_view_get_grab() == view)
        _ui_view_grab(view, 0);
    _ui_window_redispatch_event(&event);
}

int bar_draw(ui_view* view, void* argument)
{
    auto* paint = static_cast<ui_gfx*>(argument);
    // A result of 1 means that a running transition has supplied the picture, so the normal
    // painting is skipped.
    if (_ui_gfx_transition_draw(paint) == 1)
        return 0;
    const db_handle bar = view->component;
    ui_gfx buffered;
    // The background is painted into a buffer and reaches the screen when the buffer is closed. If
    // no buffer can be opened, nothing is painted.
    if (_ui_gfx_open_double_buffered(nullptr, paint, &buffered) != 0)
        return 0;
    const ui_rect whole = {0, 0, view->width, view->height};
    (void)draw_background(bar, &buffered, whole, nullptr, {0, 0});
    (void)_ui_gfx_close(&buffered);
    return 0;
}

int bar_motion(ui_view* view, void* argument)
{
    const db_handle bar = view->component;
    // Without a selected entry the pointer passes over the bar with no effect. Once one is
    // selected, moving to another entry selects that one instead, with no further press. The same
    // handler serves drags with the left button held.
    if (names_of(bar, ATTR_SELECTED_NAMES).count == 0)
        return 0;
    const ui_view_event& event = view_event(argument);
    int32_t over = 0;
    int32_t container = 0;
    action_args args = at_point(screen_point(view, event));
    // The move action answers through these two pointers. A nonzero over means that the point has
    // been dealt with by the action, and the entries of the bar are then not looked at.
    args.over = &over;
    args.container = &container;
    (void)menubar_do_action(bar, UI_ACTION_MOVE, args);
    if (over != 0 || !live(bar))
        return 0;
    const int32_t entry = entry_under(bar, event);
    // Leaves out the entry that is already selected, so that small movements within it do not run
    // the select action again and again.
    if (entry >= 0 && entry != selected_entry(bar)) {
        action_args select;
        select.entry = entry;
        (void)menubar_do_action(bar, UI_ACTION_SELECT, select);
    }
    return 0;
}

// Handles a press that reaches the bar's own view, which after platform_grab includes presses
// outside it. The order is to record the entry, arm, let the move action look at the point, then
// select, close or activate by its answer, and last of all see whether the grab has changed hands.
int bar_press(ui_view* view, void* argument)
{
    const db_handle bar = view->component;
    const ui_view_event& event = view_event(argument);
    const int32_t entry = entry_under(bar, event);
    (void)_ui_attr_modify_int(bar, ATTR_LAST_ENTERED_ITEM_ID, entry);
    (void)_ui_attr_modify_int(bar, ATTR_DRAG_ITEM_INDEX, entry);
    const ui_point point = screen_point(view, event);
    // Remembered so that the end of the function can tell whether one of the actions in between
    // moved the grab.
    ui_view* grab_before = _ui_view_get_grab();
    action_args arm = at_point(point);
    arm.component = component_at(view, event);
    (void)menubar_do_action(bar, UI_ACTION_L_BUTTON_ARM, arm);
    // Read after the arm action has run, so the decision rests on the selection as that action
    // left it.
    if (names_of(bar, ATTR_SELECTED_NAMES).count > 0) {
        int32_t over = 0;
        int32_t container = 0;
        action_args move = at_point(point);
        move.press = 1;
        move.over = &over;
        move.container = &container;
        (void)menubar_do_action(bar, UI_ACTION_MOVE, move);
        // The point was not claimed by the move action. A press on bare bar or outside it, where
        // entry is -1, closes the menus, while a press on an entry selects it.
        if (over == 0) {
            if (entry < 0) {
                close_dismissing(bar, view, event);
            } else {
                action_args select;
                select.entry = entry;
                (void)menubar_do_action(bar, UI_ACTION_SELECT, select);
            }
        } else if (container != 0) {
            // Separate results are used for the activate action, so what it reports does not
            // overwrite the answers of the move. They are not looked at afterwards.
            int32_t inside = 0;
            int32_t on_container = 0;
            action_args activate = at_point(point);
            activate.over = &inside;
            activate.container = &on_container;
            (void)menubar_do_action(bar, UI_ACTION_ACTIVATE, activate);
        }
    }
    // If the grab has changed during the press, the matching release may go to another view. The
    // button is therefore disarmed now, with press 0 where bar_release passes 1.
    if (live(bar) && _ui_view_get_grab() != grab_before) {
        action_args disarm;
        disarm.press = 0;
        (void)menubar_do_action(bar, UI_ACTION_L_BUTTON_DISARM, disarm);
    }
    return 0;
}

int bar_release(ui_view* view, void* argument)
{
    const db_handle bar = view->component;
    const ui_view_event& event = view_event(argument);
    action_args disarm;
    disarm.press = 1;
    (void)menubar_do_action(bar, UI_ACTION_L_BUTTON_DISARM, disarm);
    // With no selected entry after the disarm there is nothing to activate, and the release ends
    // here.
    if (names_of(bar, ATTR_SELECTED_NAMES).count == 0)
        return 0;
    int32_t inside = 0;
    int32_t container = 0;
    action_args activate = at_point(screen_point(view, event));
    activate.over = &inside;
    activate.container = &container;
    (void)menubar_do_action(bar, UI_ACTION_ACTIVATE, activate);
    // A nonzero inside means that the activation took the release, and the bar may be gone after
    // its actions. In both cases the closing logic below must not run.
    if (inside != 0 || !live(bar))
        return 0;
    // A release over an entry keeps the menus open and takes the grab again, so a menu opened by a
    // click stays up after the button is let go. A release elsewhere dismisses.
    if (entry_under(bar, event) >= 0)
        _ui_view_grab(view, 1);
    else
        close_dismissing(bar, view, event);
    return 0;
}

int bar_middle_press(ui_view* view, void* argument)
{
    if (names_of(view->component, ATTR_SELECTED_NAMES).count > 0)
        close_dismissing(view->component, view, view_event(argument));
    return 0;
}

int bar_right_press(ui_view* view, void* argument)
{
    const db_handle bar = view->component;
    const ui_view_event& event = view_event(argument);
    const int32_t entry = entry_under(bar, event);
    (void)_ui_attr_modify_int(bar, ATTR_LAST_ENTERED_ITEM_ID, entry);
    action_args arm;
    // With nothing selected, the right button is armed on the bar itself. With a selection, the
    // move action is asked first, and a point that neither it nor an entry claims closes the menus
    // instead of arming.
    if (names_of(bar, ATTR_SELECTED_NAMES).count == 0) {
        arm.component = bar;
        (void)menubar_do_action(bar, UI_ACTION_R_BUTTON_ARM, arm);
        return 0;
    }
    int32_t over = 0;
    int32_t container = 0;
    action_args move = at_point(screen_point(view, event));
    move.over = &over;
    move.container = &container;
    (void)menubar_do_action(bar, UI_ACTION_MOVE, move);
    if (over == 0 && entry < 0) {
        close_dismissing(bar, view, event);
        return 0;
    }
    arm.component = component_at(view, event);
    (void)menubar_do_action(bar, UI_ACTION_R_BUTTON_ARM, arm);
    return 0;
}

int bar_cancel(ui_view* view, void*)
{
    (void)menubar_do_action(view->component, UI_ACTION_CLOSE, {});
    return 0;
}

int bar_key_down(ui_view* view, void* argument)
{
    const ui_view_event& event = view_event(argument);
    const bool alt_alone = event.key == ALT_KEY;
    // Drops events whose low 24 bits are all zero, as they carry nothing but the bits above. A key
    // value of 0x01000000 is ignored and 0x00410000 goes on to menubar_keyboard. ALT_KEY is let
    // through as a whole value because it has a meaning of its own for a menu bar.
    if ((event.key & 0xFFFF) == 0 && ((event.key >> 16) & 0xFF) == 0 && !alt_alone)
        return 0;
    (void)menubar_keyboard(view->component, event.key);
    return 0;
}

const ui_view_handler_table& bar_handlers()
{
    // Built on the first call and shared by the bars from then on, so the views can keep a
    // reference to it. Handlers take the bar from view->component and hold no state of their own.
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, bar_draw},
        {UI_EVENT_MOTION, bar_motion},
        {UI_EVENT_LEFT_PRESS, bar_press},
        {UI_EVENT_LEFT_DRAG, bar_motion},
        {UI_EVENT_LEFT_RELEASE, bar_release},
        {UI_EVENT_MIDDLE_PRESS, bar_middle_press},
        {UI_EVENT_RIGHT_PRESS, bar_right_press},
        {UI_EVENT_CANCEL, bar_cancel},
        {UI_EVENT_KEY_DOWN, bar_key_down},
    });
    return table;
}

void item_help(db_handle bar, int32_t entry, int32_t kind)
{
    if (kind == 0)
        return;
    const name_list names = names_of(bar, ATTR_NAMES);
    const name_list shown = shown_names(bar);
    // The help text is indexed by the position in ATTR_NAMES, not by the position on the bar. With
    // names A, B, C and only A and C shown, entry 1 is C and the help index is 2.
    if (entry >= 0 && entry < shown.count)
        (void)menubar_set_help_text(bar, index_in(names, shown.items[entry]));
    (void)_ui_help_notify(bar, kind);
}

int title_draw(ui_view* view, void* argument)
{
    auto* paint = static_cast<ui_gfx*>(argument);
    if (_ui_gfx_transition_draw(paint) == 1)
        return 0;
    draw_title(view->component, view, paint);
    return 0;
}

int title_enter(ui_view* view, void* argument)
{
    (void)_ui_view_default_input(view, argument);
    // The hot look depends on the view's inside bit, so crossing the edge needs a repaint.
    // title_leave does the same, and both leave a view in the pressed state as it is.
    if ((view->state & UI_VIEW_STATE_PRESSED) == 0)
        _ui_view_invalidate(view, nullptr);
    item_help(view->component, entry_of(view), HELP_ENTER);
    return 0;
}

int title_motion(ui_view* view, void* argument)
{
    (void)_ui_view_default_input(view, argument);
    item_help(view->component, entry_of(view), HELP_MOTION);
    return 0;
}

int title_leave(ui_view* view, void* argument)
{
    (void)_ui_view_default_input(view, argument);
    if ((view->state & UI_VIEW_STATE_PRESSED) == 0)
        _ui_view_invalidate(view, nullptr);
    item_help(view->component, entry_of(view), HELP_LEAVE);
    return 0;
}

// Takes the press while the bar does not yet hold the grab. After the entry is selected,
// platform_grab directs the pointer to the bar's view, so the following motion and release arrive
// at bar_motion and bar_release, which find the entry again by hit test.
int title_press(ui_view* view, void*)
{
    const db_handle bar = view->component;
    const int32_t entry = entry_of(view);
    (void)_ui_attr_modify_int(bar, ATTR_LAST_ENTERED_ITEM_ID, entry);
    (void)_ui_attr_modify_int(bar, ATTR_DRAG_ITEM_INDEX, entry);
    _ui_view_invalidate(view, nullptr);
    action_args select;
    select.entry = entry;
    (void)menubar_do_action(bar, UI_ACTION_SELECT, select);
    // The select action can destroy the bar together with this view, so neither is touched again
    // before the handle is known to be live. The entry index was read earlier for the same reason.
    if (!live(bar))
        return 0;
    (void)platform_grab(bar);
    item_help(bar, entry, HELP_PRESS);
    return 0;
}

int title_release(ui_view* view, void*)
{
    item_help(view->component, entry_of(view), HELP_PRESS);
    return 0;
}

const ui_view_handler_table& title_handlers()
{
    static const ui_view_handler_table table = comp::view_handlers({
        {UI_EVENT_DRAW, title_draw},
        {UI_EVENT_ENTER, title_enter},
        {UI_EVENT_MOTION, title_motion},
        {UI_EVENT_LEAVE, title_leave},
        {UI_EVENT_LEFT_PRESS, title_press},
        {UI_EVENT_LEFT_RELEASE, title_release},
    });
    return table;
}

// ---- The platform level ---------------------------------------------------------------------

void destroy_entry(entry_view*& entry)
{
    if (entry == nullptr)
        return;
    _ui_gfx_transition_cancel(&entry->view, 0);
    ui_view* view = &entry->view;
    _ui_view_destroy(&view);
    entry = nullptr;
}

// The entry views follow the shown entries.
void rebuild_entries(db_handle bar)
{
    bar_parts* parts = parts_of(bar);
    if (parts == nullptr)
        return;
    const int32_t count = shown_count(bar);
    // Surplus views go first, while the old array and its count still describe them. Their slots
    // become null, so the array stays valid even if the allocation below fails.
    for (int32_t i = parts->count - 1; i >= count; --i)
        destroy_entry(parts->entries[i]);
    if (count != parts->count) {
        auto* grown = count > 0 ? static_cast<entry_view**>(getmem(sizeof(entry_view*) * static_cast<size_t>(count)))
                                : nullptr;
        // On failure the old array and count stay in use, and a later rebuild tries again. With a
        // count of 0 a null array is the intended result, so that case passes.
        if (count > 0 && grown == nullptr)
            return;
        // Views are kept by position, not by name. If the first of three shown entries is hidden,
        // the views 0 and 1 stay and stand for the two that remain, and only the third view is
        // destroyed.
        for (int32_t i = 0; i < count; ++i)
            grown[i] = i < parts->count ? parts->entries[i] : nullptr;
        freemem(parts->entries);
        parts->entries = grown;
        parts->count = count;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (parts->entries[i] != nullptr)
            continue;
        // Asks for the size of the whole record, so that the entry index fits behind the view.
        auto* entry = reinterpret_cast<entry_view*>(
            _ui_view_create(static_cast<int32_t>(sizeof(entry_view)), &title_handlers()));
        // The slot stays null and the other entries are still made. Since this loop tries each
        // empty slot, the next rebuild makes another attempt.
        if (entry == nullptr)
            continue;
        entry->view.component = bar;
        entry->entry = i;
        _ui_view_add_child(parts->views[0], &entry->view, UI_VIEW_INSERT_AFTER, nullptr);
        _ui_view_set_hidden(&entry->view, 0);
        parts->entries[i] = entry;
    }
}

void invalidate_entries(db_handle bar)
{
    bar_parts* parts = parts_of(bar);
    for (int32_t i = 0; parts != nullptr && i < parts->count; ++i) {
        if (parts->entries[i] != nullptr)
            _ui_view_invalidate(&parts->entries[i]->view, nullptr);
    }
}

void apply_cursor(db_handle bar, ui_view* view)
{
    comp::show_cursor(view, text_or_null(bar, ATTR_CURSOR), flag(bar, ATTR_SENSITIVE));
}

void apply_selectables(db_handle bar)
{
    bar_parts* parts = parts_of(bar);
    for (int32_t i = 0; parts != nullptr && i < parts->count; ++i) {
        // An insensitive entry stops taking input as well as looking disabled. The repaint that
        // follows is needed because sensitivity is one of the inputs of the drawn state.
        if (parts->entries[i] != nullptr)
            _ui_view_set_ignore_input(&parts->entries[i]->view, entry_sensitive(bar, i) ? 0 : 1);
    }
    invalidate_entries(bar);
}

int native_modify_notify(db_handle bar, int32_t attribute)
{
    ui_view* view = bar_view(bar);
    if (view == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_VISIBLE:
        comp::apply_visible(bar, view);
        return 0;
    case ATTR_SENSITIVE:
        apply_cursor(bar, view);
        apply_selectables(bar);
        return 0;
    case ATTR_SELECTABLE_NAMES:
        apply_selectables(bar);
        return 0;
    case ATTR_NAMES:
    case ATTR_VISIBLE_NAMES:
        // The views must match the new set of shown entries before their input state is set, since
        // apply_selectables walks the array that the rebuild has just renewed.
        rebuild_entries(bar);
        apply_selectables(bar);
        return 0;
    case ATTR_SELECTED_NAMES:
        // While an entry is selected, the caret follows it. When the selection has ended, the bar
        // lets go of the pointer, but only if its own view is the one holding the grab.
        if (ui_view* entry = entry_view_of(bar, selected_entry(bar)))
            _ui_view_set_caret(entry, nullptr, nullptr);
        else if (_ui_view_get_grab() == view)
            _ui_view_grab(view, 0);
        invalidate_entries(bar);
        return 0;
    case ATTR_MIXED_VALUE:
    case ATTR_FOREGROUND:
    case ATTR_BACKGROUND:
        // These attributes repaint the bar's view as well as its entries. The group after it
        // touches only what is drawn inside the entries, so repainting those is enough.
        _ui_view_invalidate(view, nullptr);
        invalidate_entries(bar);
        return 0;
    case ATTR_LABELS:
    case ATTR_BOLD_SHADOW_NAMES:
    case ATTR_FONT:
    case ATTR_SHOWN:
        invalidate_entries(bar);
        return 0;
    case ATTR_CURSOR:
        apply_cursor(bar, view);
        return 0;
    case ATTR_MOUSE_INPUT:
        comp::apply_mouse_input(bar, view);
        return 0;
    default:
        return 0;
    }
}

// The parts record is stored before the notifications are sent, because native_modify_notify finds
// the view through it and returns at once without it. The ATTR_NAMES notification is what creates
// the entry views. The bar gets its place, and is shown if visible, in native_resize afterwards.
int native_realize(db_handle parent, db_handle bar, const char*)
{
    ui_view* nursery = comp::parent_nursery(parent, bar);
    if (nursery == nullptr)
        return -1;
    ui_view* view = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), &bar_handlers());
    auto* parts = static_cast<bar_parts*>(getmem(sizeof(bar_parts)));
    // Both allocations are tested together, so one of them may have succeeded. Both are cleaned up
    // before the failure is reported, and nothing has been stored in the bar by then.
    if (view == nullptr || parts == nullptr) {
        _ui_view_destroy(&view);
        freemem(parts);
        return -1;
    }
    view->component = bar;
    _ui_view_add_child(nursery, view, UI_VIEW_INSERT_AFTER, nullptr);
    *parts = {{view, view, view}, nullptr, 0};
    (void)_ui_attr_modify_ptr(bar, ATTR_CLASS_PARTS, parts);
    (void)native_modify_notify(bar, ATTR_MOUSE_INPUT);
    (void)native_modify_notify(bar, ATTR_NAMES);
    (void)native_modify_notify(bar, ATTR_CURSOR);
    return 0;
}

int native_hide(db_handle bar)
{
    if (ui_view* view = bar_view(bar))
        _ui_view_set_hidden(view, 1);
    return 0;
}

int native_unrealize(db_handle bar)
{
    bar_parts* parts = parts_of(bar);
    if (parts == nullptr)
        return 0;
    // Entry views go before the bar's view that is their parent, and the record is freed only
    // after the last use of its pointers. Clearing ATTR_CLASS_PARTS at the end makes a second call
    // return 0 without doing anything.
    for (int32_t i = parts->count - 1; i >= 0; --i)
        destroy_entry(parts->entries[i]);
    freemem(parts->entries);
    _ui_view_destroy(&parts->views[0]);
    freemem(parts);
    (void)_ui_attr_modify_ptr(bar, ATTR_CLASS_PARTS, nullptr);
    return 0;
}

// The entry rectangles are relative to the content area, and offset moves them into the bar view's
// coordinates. When entries is given, offset must be given too, and the array must have a
// rectangle for each of the bar's entry views.
int native_resize(db_handle bar, const ui_rect* rectangle, const ui_point* offset, const ui_rect* entries)
{
    bar_parts* parts = parts_of(bar);
    if (parts == nullptr || rectangle == nullptr)
        return -1;
    ui_view* view = parts->views[0];
    _ui_view_set_geometry(view, rectangle, 1, 1);
    for (int32_t i = parts->count - 1; i >= 0; --i) {
        if (parts->entries[i] == nullptr)
            continue;
        ui_view* entry = &parts->entries[i]->view;
        // A transition still running was started for the old size, so it is cancelled before the
        // view gets its new geometry.
        _ui_gfx_transition_cancel(entry, 0);
        const ui_rect place = entries != nullptr ? ui_rect{entries[i].x + offset->x, entries[i].y + offset->y,
                                                           entries[i].width, entries[i].height}
                                                 : ui_rect{0, 0, 0, 0};
        _ui_view_set_geometry(entry, &place, 1, 1);
    }
    // The view is shown only after it and its entries have been placed, so it does not appear at
    // an earlier position.
    if (flag(bar, ATTR_VISIBLE) && view->hidden != 0)
        _ui_view_set_hidden(view, 0);
    return 0;
}

int native_refresh_colors(db_handle)
{
    return 0;
}

int native_grab(db_handle bar)
{
    ui_view* view = bar_view(bar);
    if (view == nullptr)
        return 0;
    // The focus brings key events to the bar's view, and the grab brings it the pointer events,
    // including those outside the bar.
    _ui_view_set_focus(view);
    if (ui_view* entry = entry_view_of(bar, selected_entry(bar)))
        _ui_view_set_caret(entry, nullptr, nullptr);
    _ui_view_grab(view, 1);
    return 0;
}

int native_dependent_operation(db_handle bar, int32_t operation, ui_attr_slot* arguments)
{
    ui_view* view = bar_view(bar);
    if (view == nullptr || arguments == nullptr)
        return -1;
    switch (operation) {
    case OP_GET_ITEM_FROM_POSITION: {
        const auto* point = out_arg<const ui_point>(arguments[0]);
        auto** name = out_arg<char*>(arguments[1]);
        if (point == nullptr || name == nullptr)
            return -1;
        ui_view* hit = _ui_view_hit_test(view, *point);
        const name_list shown = shown_names(bar);
        const int32_t entry = hit != nullptr && hit != view && hit->component == bar ? entry_of(hit) : -1;
        *name = entry >= 0 && entry < shown.count ? cstr_dup(shown.items[entry]) : nullptr;
        return 0;
    }
    case OP_DRAG_ENTER:
    case OP_DRAG_OVER: {
        const auto* point = out_arg<const ui_point>(arguments[0]);
        auto* hit_out = out_arg<int32_t>(arguments[1]);
        if (point == nullptr)
            return -1;
        ui_view* hit = _ui_view_hit_test(view, *point);
        // The hit is taken as an entry only when it is not the bar's view itself. Otherwise -1 is
        // stored in both attributes, so leaving an entry during a drag also clears the remembered
        // drop position.
        const int32_t entry = hit != nullptr && hit != view && hit->component == bar ? entry_of(hit) : -1;
        (void)_ui_attr_modify_int(bar, ATTR_LAST_ENTERED_ITEM_ID, entry);
        (void)_ui_attr_modify_int(bar, ATTR_DROP_ITEM_INDEX, entry);
        (void)_ui_krn_display_menu(bar, entry_pane(bar, entry));
        // The hit result is optional for the caller, while the point is required.
        if (hit_out != nullptr)
            *hit_out = entry >= 0 ? 1 : 0;
        return 0;
    }
    case OP_GET_ITEM_RECT: {
        const char* name = text_arg(arguments[0]);
        auto* rect = out_arg<ui_rect>(arguments[1]);
        if (rect == nullptr)
            return -1;
        *rect = {0, 0, 0, 0};
        const name_list shown = shown_names(bar);
        // Searches from the end, so with duplicate names the last one wins. A null or unknown name
        // leaves the rectangle at zeros and still returns 0, so callers have to look at the size
        // to tell whether the entry was found.
        for (int32_t i = shown.count - 1; i >= 0; --i) {
            if (name == nullptr || std::strcmp(shown.items[i], name) != 0)
                continue;
            if (ui_view* entry = entry_view_of(bar, i))
                *rect = {entry->x, entry->y, entry->width, entry->height};
            break;
        }
        return 0;
    }
    default:
        return -1;
    }
}

int native_redraw_title(db_handle bar, int32_t entry)
{
    if (ui_view* view = entry_view_of(bar, entry))
        _ui_view_invalidate(view, nullptr);
    return 0;
}

// The refusing functions give a row without a bar implementation something callable in each slot.
// The -1 makes realize fail in menubar_resize, and the bar then stays unrealized.
int refuse_realize(db_handle, db_handle, const char*)
{
    return -1;
}
int refuse_bar(db_handle)
{
    return -1;
}
int refuse_attribute(db_handle, int32_t)
{
    return -1;
}
int refuse_resize(db_handle, const ui_rect*, const ui_point*, const ui_rect*)
{
    return -1;
}
int refuse_operation(db_handle, int32_t, ui_attr_slot*)
{
    return -1;
}
int refuse_entry(db_handle, int32_t)
{
    return -1;
}

// The bar's platform row: realize, hide, unrealize, modify notification,
// resize, refresh colours, grab, dependent operation, redraw one entry.
struct bar_row {
    // The tables below fill these slots by position, so the order of the members is fixed: a slot
    // added or moved here must be changed in both tables too.
    KrnCreatePlatformFn* realize;
    KrnInstFn* hide;
    KrnInstFn* unrealize;
    KrnAttrFn* modify_notify;
    int (*resize)(db_handle bar, const ui_rect* rectangle, const ui_point* offset, const ui_rect* entries);
    KrnInstFn* refresh_colors;
    KrnInstFn* grab;
    int (*dependent_operation)(db_handle bar, int32_t operation, ui_attr_slot* arguments);
    int (*redraw_title)(db_handle bar, int32_t entry);
};

constexpr bar_row s_refusing_row = {refuse_realize, refuse_bar,      refuse_bar,       refuse_attribute, refuse_resize,
                                    refuse_bar,     refuse_bar,      refuse_operation, refuse_entry};
// Indexed through _ui_get_sysdep_row, so the position of each row matters. Row 0 has null slots,
// rows 1 to 3 refuse, and row 4 has the working functions. Because of row 0, callers test a slot
// for null or go through comp::call_row_slot.
constexpr bar_row s_rows[] = {
    {},
    s_refusing_row,
    s_refusing_row,
    s_refusing_row,
    {native_realize, native_hide, native_unrealize, native_modify_notify, native_resize, native_refresh_colors,
     native_grab, native_dependent_operation, native_redraw_title},
};

const bar_row& bar_platform()
{
    return comp::row_for(s_rows, _ui_get_sysdep_row());
}

} // namespace


// ---- Measuring and layout ---------------------------------------------------------------------

int32_t title_state(int32_t selected, int32_t shown, int32_t sensitive, int32_t inactive, int32_t view_state)
{
    // The tests are in order of precedence: insensitive beats selected, selected beats the pointer
    // being inside, and inactive matters only for an entry that is sensitive and not selected.
    if (sensitive == 0)
        return STATE_DISABLED;
    // A selected entry looks pressed only while shown is nonzero. With shown 0 it has the focused
    // look, which keeps the two cases apart on screen.
    if (selected != 0)
        return shown != 0 ? int32_t{STATE_PRESSED} : int32_t{STATE_FOCUSED};
    // An entry under the pointer in an inactive dialog is given STATE_SELECTED instead of
    // STATE_HOT. Away from the pointer, the same entry looks disabled although its sensitivity has
    // not changed.
    if ((view_state & UI_VIEW_STATE_INSIDE) != 0)
        return inactive != 0 ? STATE_SELECTED : STATE_HOT;
    return inactive != 0 ? STATE_DISABLED : STATE_NORMAL;
}

int32_t menubar_title_label(db_handle bar, int32_t entry, int32_t selected, int32_t shown, int32_t sensitive,
                            int32_t inactive, int32_t bold_shadow, int32_t view_state, ui_label_content* record)
{
    *record = ui_label_content{};
    record->font = int_or(bar, ATTR_FONT, INVALID);
    const int32_t foreground = int_or(bar, ATTR_FOREGROUND, MENU_TEXT);
    // The default MENU_TEXT is passed on as -1, which means that no explicit colour was set.
    record->text_color = foreground == MENU_TEXT ? -1 : foreground;
    const std::vector<int32_t> colours = int_values(bar, ATTR_ITEM_FOREGROUND);
    // An entry's own colour replaces the bar's, but -1 and MENU_TEXT do not count as one. With a
    // bar foreground of 255 and an entry colour of MENU_TEXT, the entry is still drawn with 255.
    if (entry >= 0 && entry < static_cast<int32_t>(colours.size()) && colours[entry] != -1 && colours[entry] != MENU_TEXT)
        record->text_color = colours[entry];
    record->format.style_part = -1;
    const db_handle pane = entry_pane(bar, entry);
    int32_t flags = LABEL_PLAIN;
    record->alignment = BUTTON_ALIGNMENT_DEFAULT;
    // An entry without a pane keeps the plain flags and the default alignment. With a pane, its
    // rich text setting chooses how the label is parsed: 1 for control words, 2 for tags, and
    // other values for plain text.
    if (pane != DB_HANDLE_ERROR) {
        (void)_ui_text_get_symbols(pane, &record->format);
        record->alignment = int_or(pane, ATTR_BUTTON_ALIGNMENT, BUTTON_ALIGNMENT_DEFAULT);
        switch (int_or(pane, ATTR_RICH_TEXT, 0)) {
        case 1:
            flags = LABEL_PLAIN | UI_LABEL_CONTROL_WORDS;
            break;
        case 2:
            flags = LABEL_PLAIN | UI_LABEL_TAGS;
            break;
        default:
            break;
        }
    }
    const void* labels = nullptr;
    const int32_t label_count = array_of(bar, ATTR_LABELS, &labels);
    // The pointer is taken straight from the labels array and the record does not own it. An index
    // outside the array gives a null text.
    record->text = entry >= 0 && entry < label_count ? static_cast<const char16_t* const*>(labels)[entry] : nullptr;
    const name_list images = names_of(bar, ATTR_ITEM_IMAGE);
    // An empty image name is treated like a missing one, so that no image is looked up for it.
    record->image = entry >= 0 && entry < images.count && images.items[entry] != nullptr && images.items[entry][0] != 0
                        ? images.items[entry]
                        : nullptr;
    record->image_foreground = -1;
    record->image_background = -1;
    const int32_t style = bar_style(bar);
    // Style, part and state are filled in after _ui_text_get_symbols, because that call is handed
    // the same format structure. Set earlier, they could be overwritten.
    record->format.style = static_cast<uint32_t>(style);
    record->format.style_part = PART_MENU_BAR_BUTTON;
    btn::take_part_margins(style, PART_MENU_BAR_BUTTON, false, record);
    record->format.part_state = static_cast<uint32_t>(title_state(selected, shown, sensitive, inactive, view_state));
    if (bold_shadow != 0)
        flags |= LABEL_BOLD_SHADOW;
    if (_ui_hide_mnemonic_cues(bar) != 0)
        flags |= UI_LABEL_HIDE_MNEMONIC;
    return flags;
}

void menubar_measure_titles(db_handle bar)
{
    const int32_t count = shown_count(bar);
    if (count == 0)
        return;
    std::vector<int32_t> widths(static_cast<size_t>(count));
    std::vector<int32_t> heights(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        ui_label_content record{};
        // Each entry is measured in one neutral look: sensitive, neither selected nor hovered, and
        // without a bold shadow, which gives STATE_NORMAL. Sizes thus do not depend on what is
        // selected at the time, and the layout does not shift as the pointer moves.
        const int32_t flags = menubar_title_label(bar, i, 0, 0, 1, 0, 0, 0, &record);
        (void)_ui_label_get_size(&record, flags);
        widths[i] = record.natural_width;
        heights[i] = record.natural_height;
        // Same ownership rule as in draw_record: only a display text separate from the entry's own
        // text is freed.
        if (record.display_text != nullptr && record.display_text != record.text)
            freemem(record.display_text);
    }
    (void)_ui_attr_modify(bar, ATTR_ITEM_WIDTH, widths.data(), count);
    (void)_ui_attr_modify(bar, ATTR_ITEM_HEIGHT, heights.data(), count);
}

void free_layout(bar_layout* layout)
{
    freemem(layout->entries);
    layout->entries = nullptr;
    layout->count = 0;
}

// Places the shown entries using the sizes last stored by menubar_measure_titles. Rectangles are
// relative to the content area and layout->offset leads to bar coordinates. After a 0 result the
// caller must call free_layout. With no entries the result is 0 and an empty layout, and -1 means
// only that memory ran out.
int menubar_layout(db_handle bar, int32_t width, int32_t height, bar_layout* layout)
{
    *layout = bar_layout{};
    const int32_t count = shown_count(bar);
    const std::vector<int32_t> widths = int_values(bar, ATTR_ITEM_WIDTH);
    const std::vector<int32_t> heights = int_values(bar, ATTR_ITEM_HEIGHT);
    if (count == 0)
        return 0;
    layout->entries = static_cast<ui_rect*>(getmem(sizeof(ui_rect) * static_cast<size_t>(count)));
    if (layout->entries == nullptr)
        return -1;
    layout->count = count;
    // The stored sizes may be fewer than the shown entries if the bar has not been measured since
    // the last change. A missing size counts as 0 and is not read past the end.
    const auto size_of = [&](const std::vector<int32_t>& values, int32_t i) {
        return i < static_cast<int32_t>(values.size()) ? values[i] : 0;
    };
    int32_t widest = 0;
    int32_t row_height = 0;
    for (int32_t i = 0; i < count; ++i) {
        widest = std::max(widest, size_of(widths, i));
        // The tallest entry sets the height of each row, so rows are evenly spaced even when one
        // of them holds only low entries.
        row_height = std::max(row_height, size_of(heights, i));
    }
    const ui_rect whole = {0, 0, width, height};
    // Starts as the whole rectangle, which then serves as the content if the style leaves it
    // unchanged.
    ui_rect content = whole;
    (void)_ui_style_get_content_rect(bar_style(bar), PART_MENU_BAR, &whole, &content);
    int32_t running = 0;
    int32_t top = 0;
    int32_t widest_row = 0;
    // With a content width of 100, entry widths 40, 50, 30 and a row height of 20, the first two
    // go to x 0 and 40. The third would reach 120, so the row is closed at width 90 and the entry
    // goes to 0, 20.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t w = size_of(widths, i);
        // A row is closed only when it holds an entry, so that an entry
        // wider than the content gets a row of its own and no empty row.
        if (running > 0 && running + w > content.width) {
            widest_row = std::max(widest_row, running);
            running = 0;
            top += row_height;
        }
        layout->entries[i] = {running, top, w, size_of(heights, i)};
        running += w;
    }
    // The last row is not closed inside the loop, so its width is counted here. Without this, a
    // bar with a single row would report a width of 0 plus the margins.
    widest_row = std::max(widest_row, running);
    // The style's margins are found as the difference between the whole and the content, and are
    // added back so that the results are sizes of the whole bar.
    const int32_t horizontal = width - content.width;
    const int32_t vertical = height - content.height;
    layout->offset = {content.x, content.y};
    layout->width = widest_row + horizontal;
    // top is where the last row begins, so one more row height is needed. In the example with two
    // rows of 20, that is 20 + 20 plus the margins.
    layout->height = top + row_height + vertical;
    // The narrowest useful width holds the widest single entry, as the rows can wrap down to one
    // entry each.
    layout->min_width = widest + horizontal;
    return 0;
}

ui_rect entry_rect(db_handle bar, int32_t entry)
{
    bar_layout layout{};
    ui_rect rect{0, 0, 0, 0};
    // The layout is worked out again from the stored width and height, so the result agrees with
    // what menubar_resize placed as long as those attributes and the measured sizes have not
    // changed. An index out of range gives a zero rectangle.
    if (menubar_layout(bar, int_or(bar, ATTR_WIDTH, 0), int_or(bar, ATTR_HEIGHT, 0), &layout) == 0 && entry >= 0 &&
        entry < layout.count)
        rect = {layout.entries[entry].x + layout.offset.x, layout.entries[entry].y + layout.offset.y,
                layout.entries[entry].width, layout.entries[entry].height};
    free_layout(&layout);
    return rect;
}

int32_t menubar_title_at(db_handle bar, int32_t x, int32_t y, ui_rect* rectangle)
{
    const int32_t width = int_or(bar, ATTR_WIDTH, -1);
    const int32_t height = int_or(bar, ATTR_HEIGHT, -1);
    // A width or height that is not set reads as -1, so a bar that has no size yet reports no
    // entry. The right and lower edges lie outside the bar.
    if (x < 0 || y < 0 || width < 0 || height < 0 || x >= width || y >= height)
        return -1;
    bar_layout layout{};
    int32_t found = -1;
    if (menubar_layout(bar, width, height, &layout) == 0) {
        for (int32_t i = 0; i < layout.count && found < 0; ++i) {
            const ui_rect at = {layout.entries[i].x + layout.offset.x, layout.entries[i].y + layout.offset.y,
                                layout.entries[i].width, layout.entries[i].height};
            // The far edges are exclusive, so neighbours do not share a pixel: an entry at x 10
            // with width 40 covers 10 to 49, and 50 belongs to the next one.
            if (x >= at.x && x < at.x + at.width && y >= at.y && y < at.y + at.height) {
                found = i;
                if (rectangle != nullptr)
                    *rectangle = at;
            }
        }
    }
    free_layout(&layout);
    return found;
}

void reset_style_states(db_handle bar)
{
    const int32_t count = shown_count(bar) * LOOK_VALUES;
    // Filling with -1 makes stored_look fail for each entry, so the next paint shows the current
    // look directly and does not animate from one drawn earlier.
    const std::vector<int32_t> unset(static_cast<size_t>(count), -1);
    (void)_ui_attr_modify(bar, ATTR_STYLE_STATES, count > 0 ? unset.data() : nullptr, count);
}

// ---- Instance methods -------------------------------------------------------------------------

int menubar_resize(db_handle bar, const ui_rect* rectangle)
{
    if (flag(bar, ATTR_APP_MENU_BAR) || rectangle == nullptr)
        return 0;
    // Has to come before the layout, which reads the widths and heights that this call stores.
    menubar_measure_titles(bar);
    bar_layout layout{};
    if (menubar_layout(bar, rectangle->width, rectangle->height, &layout) == -1)
        return -1;
    // A minimum size already set in both directions is kept. If either is missing, both are set
    // from the layout.
    if (int_or(bar, ATTR_MIN_WIDTH, -1) < 0 || int_or(bar, ATTR_MIN_HEIGHT, -1) < 0)
        (void)_ui_krn_set_min_size(bar, layout.min_width, layout.height);
    // The width is the caller's but the height follows from the rows. If the caller gives a height
    // of 20 and the entries need two rows of 20, the bar becomes 40 high plus its margins, and
    // ATTR_HEIGHT records that.
    const ui_rect placed = {rectangle->x, rectangle->y, rectangle->width, layout.height};
    (void)_ui_attr_modify_int(bar, ATTR_HEIGHT, layout.height);
    int result = 0;
    // The first resize also creates the platform level. Old looks are cleared beforehand, so that
    // the new views do not animate from the looks of an earlier realization.
    if (!is_realized(bar) && bar_platform().realize != nullptr) {
        reset_style_states(bar);
        result = bar_platform().realize(_ui_krn_get_parent(bar), bar, _ui_krn_get_name(bar));
    }
    // Tested again after the attempt above, so a bar realized a moment ago is placed in the same
    // call. A bar whose realization failed skips this and returns the failure.
    if (result == 0 && is_realized(bar))
        result = comp::call_row_slot(bar_platform().resize, bar, &placed,
                                     static_cast<const ui_point*>(&layout.offset),
                                     static_cast<const ui_rect*>(layout.entries));
    free_layout(&layout);
    return result;
}

int menubar_get_size(db_handle bar, ui_size* natural, ui_size* minimum)
{
    // When the platform reports no application menu bar, the attribute is cleared for good. From
    // here on, and in later calls of other functions, the bar is measured and laid out like an
    // ordinary one.
    if (flag(bar, ATTR_APP_MENU_BAR) && _ui_platform_query(QUERY_APP_MENU_BAR) == -1)
        (void)_ui_attr_modify_int(bar, ATTR_APP_MENU_BAR, 0);
    ui_size one_row{0, 0};
    ui_size least{0, 0};
    if (!flag(bar, ATTR_APP_MENU_BAR)) {
        bar_layout layout{};
        // Uses the sizes stored earlier and does not measure, so menubar_measure_titles must have
        // run for the answer to reflect the present labels. The height is passed as 0 because the
        // rows do not depend on it.
        if (menubar_layout(bar, ONE_ROW_WIDTH, 0, &layout) == -1)
            return -1;
        one_row = {layout.width, layout.height};
        least = {layout.min_width, layout.height};
        free_layout(&layout);
    }
    if (natural != nullptr)
        *natural = one_row;
    if (minimum != nullptr)
        *minimum = least;
    return 0;
}

// Returns 1 when the proposed size can stand and 0 after correcting it. Only the height is ever
// changed: a width that forces two rows, offered with the height of one, comes back with the
// height of two. If the layout cannot be made, the size is accepted as it is.
int menubar_allow_resize(db_handle bar, ui_size* size)
{
    if (flag(bar, ATTR_APP_MENU_BAR) || size == nullptr)
        return 1;
    bar_layout layout{};
    if (menubar_layout(bar, size->width, size->height, &layout) == -1)
        return 1;
    // Releases only the entry array. The layout's height is a plain member and can still be read
    // below.
    free_layout(&layout);
    if (layout.height == size->height)
        return 1;
    size->height = layout.height;
    return 0;
}

// Paints the whole bar into a given context without using its views, so it also works for a bar
// that is not realized. The layout is made for the size of the area and need not match the one on
// screen.
int menubar_draw_foreground(db_handle bar, ui_gfx* gfx, const ui_rect* area)
{
    if (area == nullptr)
        return -1;
    const int result = draw_background(bar, gfx, *area, nullptr, {area->x, area->y});
    if (result == -1)
        return result;
    bar_layout layout{};
    if (menubar_layout(bar, area->width, area->height, &layout) == -1)
        return -1;
    for (int32_t i = 0; i < layout.count; ++i) {
        entry_look look{};
        // Prefers the look last drawn on screen. An entry that has none gets its look from the
        // attributes, without a bold shadow and without the pointer inside.
        if (!stored_look(bar, i, &look))
            look = attribute_look(bar, i, 0, 0);
        ui_label_content record{};
        const int32_t flags = look_label(bar, i, look, &record);
        // Three positions add up: the area in the context, the content within the bar, and the
        // entry within the content. With 100, 4 and 40, the label starts at x 120 + 24 = 144.
        record.rect = {area->x + layout.offset.x + layout.entries[i].x, area->y + layout.offset.y + layout.entries[i].y,
                       layout.entries[i].width, layout.entries[i].height};
        draw_record(gfx, &record, flags);
    }
    free_layout(&layout);
    return 0;
}

// ---- Platform slots ---------------------------------------------------------------------------

int platform_hide(db_handle bar)
{
    return comp::call_row_slot(bar_platform().hide, bar);
}

int platform_unrealize(db_handle bar)
{
    return comp::drop_platform_level(bar, bar_platform().unrealize);
}

int platform_modify_notify(db_handle bar, int32_t attribute)
{
    // Before realization there are no views to update, so the change counts as handled and 0 is
    // returned. The attribute keeps its value, and native_realize and the first paint pick it up
    // later.
    return is_realized(bar) ? comp::call_row_slot(bar_platform().modify_notify, bar, attribute) : 0;
}

int platform_refresh_colors(db_handle bar)
{
    return comp::call_row_slot(bar_platform().refresh_colors, bar);
}

int platform_grab(db_handle bar)
{
    // An unrealized bar cannot take the grab. The call still returns 0, so the result does not
    // tell the caller whether the pointer is now held.
    return is_realized(bar) ? comp::call_row_slot(bar_platform().grab, bar) : 0;
}

int platform_dependent_operation(db_handle bar, int32_t operation, ui_attr_slot* arguments)
{
    return comp::call_row_slot(bar_platform().dependent_operation, bar, operation, arguments);
}

int platform_redraw_title(db_handle bar, int32_t entry)
{
    return is_realized(bar) ? comp::call_row_slot(bar_platform().redraw_title, bar, entry) : 0;
}

} // namespace menubar
