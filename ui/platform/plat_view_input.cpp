// This module implements the dispatch of window events to views: the six
// global view pointers, the window's event entry, the choice of the
// receiving view (grab, pressed view, hit test, focus, gesture target),
// enter and leave chains as the pointer crosses views, the held-button
// mask with the pressed view's implicit grab, click counting, focus, key
// and text routing with the caret, the explicit grab and capture, and the
// mapping of touch and gestures onto pointer and scroll events for views
// without handlers of their own.

#include <cstdlib>

#include "ui/database/db_handle.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_settings.h"
#include "ui/platform/internal/plat_view_state.h"
#include "ui/platform/plat_view.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// One slot for each ui_view_pointer_kind, whose values 0 to 5 index the array directly. A new kind
// must raise this count, or its slot would lie past the array and the clearing loops would miss
// it.
constexpr int32_t POINTER_COUNT = 6;

// The last press that began or continued a click series. The next press is compared with it, so a
// cleared record (button 0) matches no press and starts the count again at 0.
struct click_state {
    int32_t button;
    const ui_view* view;        // compared only, never dereferenced
    int32_t time;
    int32_t x;
    int32_t y;
    int32_t count;
};

// Progress of a pan that is being turned into wheel events. Each move is measured from last but
// reported at start, and sum carries what was too short for a whole character step.
struct pan_state {
    bool active;
    ui_point start;
    ui_point last;
    ui_point sum;       // movement not yet turned into scroll steps
    ui_size character;  // the default font's character cell, once known
};

// All input state shared by the functions below. Each non-null entry of pointers owns one
// reference to its view, while click.view owns none and so has to be cleared when its view goes.
struct view_input_state {
    ui_view* pointers[POINTER_COUNT];
    // The button whose release is delivered even to a view that is not chorded: the one that began
    // the press sequence, or the one dragged last. The mask may hold further buttons at the same
    // time.
    int32_t pressed_button;     // 0 none, else 1, 2 or 4
    int32_t mask;               // buttons held in the press sequence
    click_state click;
    pan_state pan;
    ui_view** entered;          // xar: the ancestors an enter chain visits
};

view_input_state s_state = {};

// Gives the slot itself, so that its address can be passed on. Store through _ui_view_set_pointer
// only: a plain assignment would leave the reference counts of the old and new view wrong.
ui_view*& pointer(ui_view_pointer_kind kind)
{
    return s_state.pointers[kind];
}

// Ends the press sequence: view, button and mask go together, because the target choice reads the
// pressed view and the button as a pair. The native capture is left alone; a caller that wants it
// gone releases it itself.
void clear_pressed()
{
    (void)_ui_view_set_pointer(&pointer(UI_VIEW_PRESSED), nullptr);
    s_state.pressed_button = 0;
    s_state.mask = 0;
}

bool in_range(int32_t type, int32_t first, int32_t last)
{
    return type >= first && type <= last;
}

// Relies on the event types from enter to wheel being consecutive numbers. A cancel passes this
// test too, which is why the window entry excludes it by name before it translates positions.
bool is_pointer_type(int32_t type)
{
    return in_range(type, UI_EVENT_ENTER, UI_EVENT_WHEEL);
}

bool is_gesture_type(int32_t type)
{
    return in_range(type, UI_EVENT_FLICK, UI_EVENT_ROTATE);
}

// Two null views are not in the same tree, so a missing focus never counts as being in the tree of
// a view.
bool same_tree(ui_view* a, ui_view* b)
{
    return a != nullptr && b != nullptr && _ui_view_root(a) == _ui_view_root(b);
}

// Answers 0 for a type outside the three button ranges, which lets track_buttons call it before it
// knows what kind of event it has.
int32_t button_of(int32_t type)
{
    if (in_range(type, UI_EVENT_LEFT_PRESS, UI_EVENT_LEFT_RELEASE))
        return UI_BUTTON_LEFT;
    if (in_range(type, UI_EVENT_MIDDLE_PRESS, UI_EVENT_MIDDLE_RELEASE))
        return UI_BUTTON_MIDDLE;
    if (in_range(type, UI_EVENT_RIGHT_PRESS, UI_EVENT_RIGHT_RELEASE))
        return UI_BUTTON_RIGHT;
    return 0;
}

// Type 2 runs slot 0 and type 28 runs slot 26. The index is not checked here, so the three callers
// test the type's range first.
void call_slot(ui_view* view, ui_view_event* event)
{
    // The handler may drop the last other reference to its view; this one keeps the record
    // allocated until the call has returned.
    _ui_view_retain(view);
    (void)view->handlers[event->type - 2](view, event);
    _ui_view_release(view);
}

// Moves the event's position from its window into the view's root window.
void move_into_root_window(ui_view* view, ui_view_event* event)
{
    // Without a root window the event stays as it is. An event that came without a window gets the
    // root window but keeps its position, since there is nothing to translate from.
    ui_window* root_window = _ui_view_root_window(view);
    if (root_window != nullptr && event->window != nullptr && root_window != event->window)
        _ui_window_translate_coords(root_window, event->window, &event->x, &event->y);
    if (root_window != nullptr)
        event->window = root_window;
}

// Works on a copy, so that every view of a chain starts from the same model and nothing a handler
// writes into its event reaches the next view.
void send_crossing(ui_view* view, const ui_view_event& model, int32_t type, int32_t detail)
{
    ui_view_event crossing = model;
    crossing.type = type;
    crossing.crossing = detail;
    move_into_root_window(view, &crossing);
    _ui_view_call_pointer_handler(view, &crossing);
}

// Moves the hover from the old view to target with the leave and enter
// chains between them; false when the event must be dropped (the pointer
// entered the grab view).
bool cross(ui_view* target, const ui_view_event& event)
{
    // Example: A and B are children of R, and A1 is a child of A. Moving from A1 to B makes R the
    // common ancestor: A1 gets a nonlinear leave, A a nonlinear virtual leave and B a nonlinear
    // enter, while R gets nothing because the pointer never left it.
    ui_view* old = pointer(UI_VIEW_HOVER);
    ui_view* common = _ui_view_common_ancestor(old, target);
    int32_t leave_detail = UI_CROSSING_NONLINEAR;
    int32_t between = UI_CROSSING_NONLINEAR_VIRTUAL;
    int32_t enter_detail = UI_CROSSING_NONLINEAR;
    // The pointer went down into a descendant of the old view. The old view hears that it left for
    // an inferior, the target that it came from an ancestor, and the views between them get
    // virtual enters.
    if (old != nullptr && common == old) {
        leave_detail = UI_CROSSING_INFERIOR;
        between = UI_CROSSING_VIRTUAL;
        enter_detail = UI_CROSSING_ANCESTOR;
    } else if (target != nullptr && common == target) {
        // The reverse case: the pointer went up to an ancestor of the old view, so the views
        // between them get virtual leaves.
        leave_detail = UI_CROSSING_ANCESTOR;
        between = UI_CROSSING_VIRTUAL;
        enter_detail = UI_CROSSING_INFERIOR;
    }
    if (old != nullptr) {
        // The leave handler may make the hover pointer drop the view, yet its identity and its
        // parent are still needed afterwards.
        _ui_view_retain(old);
        send_crossing(old, event, UI_EVENT_LEAVE, leave_detail);
        // The chain goes on only if the leave handler left the hover alone. When old is itself the
        // common ancestor there is nothing more to leave, and a walk from its parent would never
        // meet common and would climb to the root.
        if (pointer(UI_VIEW_HOVER) == old && old != common) {
            for (ui_view* at = old->parent; at != nullptr && at != common; at = at->parent)
                send_crossing(at, event, UI_EVENT_LEAVE, between);
        }
        _ui_view_release(old);
    }
    (void)_ui_view_set_pointer(&pointer(UI_VIEW_HOVER), nullptr);
    if (target == nullptr)
        return true;
    (void)_ui_view_set_pointer(&pointer(UI_VIEW_HOVER), target);
    bool deliver = true;
    if (target == pointer(UI_VIEW_GRAB)) {
        // The grab view gets no enter events. The motion that brought the pointer into it is
        // dropped, but a press, drag or release still goes through.
        deliver = event.type != UI_EVENT_MOTION;
    } else {
        // The chain holds its views: an enter handler may destroy any of them.
        const int32_t base = xar_count(&s_state.entered);
        // When the target is the common ancestor, nothing lies between to be entered; starting at
        // null avoids a walk up to the root.
        for (ui_view* at = common == target ? nullptr : target->parent; at != nullptr && at != common;
             at = at->parent) {
            _ui_view_retain(at);
            xar_alloc_or_append(&s_state.entered, 1, sizeof(ui_view*), 32, &at);
        }
        const int32_t count = xar_count(&s_state.entered);
        bool stopped = false;
        // The list was filled from the innermost view outwards, so walking it backwards enters the
        // outermost view first.
        for (int32_t i = count - 1; i >= base && !stopped; --i) {
            ui_view* at = s_state.entered[i];
            // Only the chain's own reference is left: an earlier handler let the view go. The
            // views further in, the target included, then get no enter either.
            if (at->refs <= 1) {
                stopped = true;
                break;
            }
            send_crossing(at, event, UI_EVENT_ENTER, between);
        }
        // A handler that caused another crossing has already moved the hover; an enter sent to
        // this target would then be out of date.
        if (!stopped && pointer(UI_VIEW_HOVER) == target && target->refs > 1)
            send_crossing(target, event, UI_EVENT_ENTER, enter_detail);
        // Covers the views that were not reached after a stop as well, since all of them were
        // retained when listed.
        for (int32_t i = base; i < count; ++i)
            _ui_view_release(s_state.entered[i]);
        // Nothing entered between: the list may not exist yet.
        if (count > base)
            xar_remove(&s_state.entered, base, count - base, nullptr);
    }
    // Read again instead of using target, because the handlers may have moved or cleared the
    // hover.
    if (pointer(UI_VIEW_HOVER) != nullptr)
        _ui_view_apply_cursor(pointer(UI_VIEW_HOVER));
    return deliver;
}

// The count is that of repeats: three quick presses of one button on one view get 0, 1 and 2. A
// different button, a different view, or too much time or distance starts again at 0. Presses that
// hit no view never add up.
void count_clicks(ui_view* target, int32_t button, ui_view_event* event)
{
    click_state& click = s_state.click;
    if (click.button == button && click.view == target && target != nullptr &&
        _ui_is_double_click(static_cast<uint32_t>(click.time), click.x, click.y, static_cast<uint32_t>(event->time),
                            event->x, event->y) != 0) {
        ++click.count;
        event->count = click.count;
        // Only the time moves on. The position stays that of the first press, so a series cannot
        // creep across the view in small steps.
        click.time = event->time;
        return;
    }
    click = click_state{button, target, event->time, event->x, event->y, 0};
    event->count = 0;
}

// The pointer state a press, drag or release changes; whether the event
// goes to the target.
bool track_buttons(ui_view* target, ui_view_event* event)
{
    const int32_t b = button_of(event->type);
    switch (event->type) {
    case UI_EVENT_LEFT_PRESS:
    case UI_EVENT_MIDDLE_PRESS:
    case UI_EVENT_RIGHT_PRESS:
        // Keeps the buttons of the sequence that the event still reports as held, then adds this
        // one. With mask 1 and a press of button 4: if the event reports 1 held, the mask becomes
        // 5, a chord. If it reports none, the mask becomes 4, so a release that never arrived does
        // not leave button 1 stuck and a new sequence starts.
        s_state.mask = ((event->buttons | b) & s_state.mask) | b;
        // The first button of a sequence: the target becomes the pressed view and receives what
        // follows until all buttons are up. The native capture is taken as well, unless an
        // explicit grab is in force.
        if (s_state.mask == b) {
            s_state.pressed_button = b;
            (void)_ui_view_set_pointer(&pointer(UI_VIEW_PRESSED), target);
            if (pointer(UI_VIEW_GRAB) == nullptr)
                (void)_ui_view_capture(target, 1);
        } else if (target == nullptr || target->chorded == 0) {
            // A further button on a view that is not chorded is swallowed, and the click series
            // ends with it. The button stays in the mask, so the sequence lasts until it is
            // released too.
            s_state.click = click_state{};
            return false;
        }
        count_clicks(target, b, event);
        return true;
    case UI_EVENT_LEFT_DRAG:
    case UI_EVENT_MIDDLE_DRAG:
    case UI_EVENT_RIGHT_DRAG:
        // A drag whose press was not seen here rebuilds the mask from the buttons the event
        // reports.
        if ((s_state.mask & b) == 0)
            s_state.mask = event->buttons | b;
        s_state.pressed_button = b;
        return true;
    case UI_EVENT_LEFT_RELEASE:
    case UI_EVENT_MIDDLE_RELEASE:
    case UI_EVENT_RIGHT_RELEASE:
        // Example on a chorded view: buttons 1 and 4 are down, mask 5. Releasing 4 leaves mask 1
        // and the pressed view in place; releasing 1 empties the mask, which drops the pressed
        // view and, without a grab, the capture.
        s_state.mask &= ~b;
        if (s_state.mask == 0) {
            if (pointer(UI_VIEW_GRAB) == nullptr)
                (void)_ui_view_capture(pointer(UI_VIEW_PRESSED), 0);
            (void)_ui_view_set_pointer(&pointer(UI_VIEW_PRESSED), nullptr);
        }
        // The release that ends the sequence is still delivered after the pressed pointer has been
        // cleared; the dispatcher holds its own reference to the target.
        if (b == s_state.pressed_button) {
            s_state.pressed_button = 0;
            return true;
        }
        return target != nullptr && target->chorded != 0;
    default:
        return true;
    }
}

ui_view* hit_children(ui_view* view, ui_point point);

// Such a view is passed over with its whole subtree, because the hit test does not descend into
// it. Alpha 0 counts like hidden.
bool skipped(const ui_view* view)
{
    return view->ignore_input != 0 || view->hidden != 0 || view->alpha <= 0;
}

// Half-open: a width of 10 takes x from 0 to 9, and a view without width or height is never hit.
// Only the rectangle counts here, not the view's shape.
bool inside(const ui_view* view, ui_point point)
{
    return point.x >= 0 && point.y >= 0 && point.x < view->width && point.y < view->height;
}

// The deepest view hit among the children of view (point in view's
// coordinates), front to back; a pass-through child that holds nothing hit
// lets the walk go on with its next sibling.
ui_view* hit_children(ui_view* view, ui_point point)
{
    for (ui_view* child = view->first_child; child != nullptr; child = child->next) {
        // Each level moves into the child's own coordinates: the point (50, 40) in a child at (30,
        // 10) becomes (20, 30). The child must contain the point before its children are asked, so
        // parts that stick out of a parent cannot be hit.
        const ui_point inner{point.x - child->x, point.y - child->y};
        if (skipped(child) || !inside(child, inner))
            continue;
        ui_view* deeper = child->first_child != nullptr ? hit_children(child, inner) : nullptr;
        // An ordinary child ends the search even when none of its children is hit, since it covers
        // the siblings behind it.
        if (child->pass_through == 0)
            return deeper != nullptr ? deeper : child;
        if (deeper != nullptr)
            return deeper;
    }
    return nullptr;
}

} // namespace

// ---- Pointers --------------------------------------------------------------------------------------

ui_view** _ui_view_pointer(ui_view_pointer_kind kind)
{
    return &pointer(kind);
}

// Storing the view that is already there changes no count. The answer is the value asked for, or
// null without a slot.
ui_view* _ui_view_set_pointer(ui_view** slot, ui_view* view)
{
    if (slot == nullptr || *slot == view)
        return slot != nullptr ? *slot : nullptr;
    // The old view is released last, after the slot holds the new one: if that frees it, whatever
    // runs meanwhile no longer finds it in the slot.
    ui_view* old = *slot;
    *slot = view;
    _ui_view_retain(view);
    _ui_view_release(old);
    return view;
}

ui_view* _ui_view_get_hover()
{
    return pointer(UI_VIEW_HOVER);
}

ui_view* _ui_view_get_focus()
{
    return pointer(UI_VIEW_FOCUS);
}

ui_view* _ui_view_get_grab()
{
    return pointer(UI_VIEW_GRAB);
}

ui_view* _ui_view_get_pressed()
{
    return pointer(UI_VIEW_PRESSED);
}

int32_t _ui_view_get_pressed_button()
{
    return s_state.pressed_button;
}

int32_t _ui_view_get_button_mask()
{
    return s_state.mask;
}

// Makes the input state let go of a view. No leave, cancel or focus-out event is sent, and the
// native capture is not touched.
void _ui_view_clear_pointers(ui_view* view)
{
    if (view == nullptr)
        return;
    for (int32_t kind = 0; kind < POINTER_COUNT; ++kind) {
        if (s_state.pointers[kind] != view)
            continue;
        if (kind == UI_VIEW_PRESSED)
            clear_pressed();
        else
            (void)_ui_view_set_pointer(&s_state.pointers[kind], nullptr);
    }
    // The click record holds no reference, so it must forget the view here. Otherwise a later view
    // created at the same address could continue the old click series.
    if (s_state.click.view == view)
        s_state.click = click_state{};
}

// A null view counts as having the default handler, so a gesture that hits nothing is still mapped
// onto pointer events. The slot is the event type minus 2.
bool _ui_view_has_default_handler(const ui_view* view, int32_t slot)
{
    return view == nullptr || view->handlers[slot] == _ui_view_defaults()->handlers[slot];
}

// ---- Window entry and dispatch -----------------------------------------------------------------------

// ---- Global event filters -------------------------------------------------------------------

namespace {

struct view_event_filter {
    UiViewEventFilterFn* function;
    intptr_t data;
};

view_event_filter* s_filters = nullptr; // xar: installed filters, the active one last

// Only the filter installed last is asked; those below it are not called, whatever it answers. An
// empty list passes everything.
bool event_filter_passes(ui_view_event* event)
{
    const int32_t count = s_filters != nullptr ? xar_count(&s_filters) : 0;
    if (count == 0)
        return true;
    // Copied: the filter may add or remove filters while it runs.
    const view_event_filter active = s_filters[count - 1];
    return active.function(event, active.data) != 0;
}

} // namespace

int _ui_view_add_event_filter(UiViewEventFilterFn* filter, intptr_t data)
{
    if (filter == nullptr)
        return -1;
    // The list is made with the first filter and freed with the last. It can also be left empty
    // when the append fails, which is why the reader checks the count and not just the pointer.
    if (s_filters == nullptr)
        s_filters = static_cast<view_event_filter*>(xar_alloc(0, sizeof(view_event_filter), 4));
    if (s_filters == nullptr)
        return -1;
    const view_event_filter entry{filter, data};
    return xar_append(&s_filters, 1, &entry) != nullptr ? 0 : -1;
}

void _ui_view_remove_event_filter(UiViewEventFilterFn* filter, intptr_t data)
{
    if (s_filters == nullptr)
        return;
    // Searched from the end, so a pair installed twice loses its latest entry first.
    for (int32_t at = xar_count(&s_filters) - 1; at >= 0; --at) {
        if (s_filters[at].function == filter && s_filters[at].data == data) {
            (void)xar_remove(&s_filters, at, 1, nullptr);
            break;
        }
    }
    if (xar_count(&s_filters) == 0) {
        xar_free(&s_filters);
        s_filters = nullptr;
    }
}

// ---- The window's event entry ----------------------------------------------------------------

int _ui_view_window_event(ui_view_event* event)
{
    if (event == nullptr || event->window == nullptr)
        return 0;
    auto* view = static_cast<ui_view*>(event->window->root_view);
    if (view == nullptr)
        return 0;
    const int32_t type = event->type;
    if (type == UI_EVENT_DRAW) {
        // A deferred paint is turned into a none event, so that the dispatch below does not paint
        // it now.
        if (_ui_view_defer_paint(event) != 0)
            event->type = UI_EVENT_NONE;
    } else if ((is_pointer_type(type) && type != UI_EVENT_CANCEL) || is_gesture_type(type)) {
        // The window may belong to a view deep in the tree. Position, view and window are moved to
        // the root together, so the search for the target starts there and all three agree.
        _ui_view_translate_coords(nullptr, view, &event->x, &event->y);
        view = _ui_view_root(view);
        event->window = view->window;
    }
    // Asked before the focus pointer moves, so that a consumed focus-in
    // leaves the focus where it was.
    if (type != UI_EVENT_DRAW && type != UI_EVENT_NONE && !event_filter_passes(event))
        return 0;
    if (type == UI_EVENT_FOCUS_IN) {
        ui_view* focus = pointer(UI_VIEW_FOCUS);
        // The focus is already in this tree: the event becomes none, so the focused view is not
        // told a second time and the focus does not jump to the root.
        if (view == focus || same_tree(focus, view))
            event->type = UI_EVENT_NONE;
        else
            (void)_ui_view_set_pointer(&pointer(UI_VIEW_FOCUS), view);
    }
    _ui_view_dispatch_event(view, event);
    return 0;
}

// Routes by the type's range. A type in none of the ranges is dropped silently, which is how a
// none event ends here.
void _ui_view_dispatch_event(ui_view* view, ui_view_event* event)
{
    if (view == nullptr || event == nullptr)
        return;
    const int32_t type = event->type;
    if (type == UI_EVENT_DRAW)
        _ui_view_paint(view, &event->gfx, 1);
    else if (is_pointer_type(type))
        _ui_view_dispatch_pointer(view, event);
    else if (in_range(type, UI_EVENT_FOCUS_IN, UI_EVENT_TEXT))
        _ui_view_dispatch_focus_key(view, event);
    else if (is_gesture_type(type))
        _ui_view_dispatch_gesture(view, event);
}

// The order of the tests is the order of precedence: for pointer events the grab comes first, then
// the pressed view, and only then the view under the point. Keys and text go to the focus
// regardless of position. Without a target window the answer is null, even during a grab.
ui_view* _ui_view_event_target(const ui_view_event* event)
{
    if (event == nullptr)
        return nullptr;
    ui_window* window = _ui_window_event_target(event);
    if (window == nullptr)
        return nullptr;
    const int32_t type = event->type;
    if (type == UI_EVENT_CANCEL)
        return pointer(UI_VIEW_GRAB);
    if (in_range(type, UI_EVENT_KEY_DOWN, UI_EVENT_TEXT))
        return pointer(UI_VIEW_FOCUS);
    // Phases 2 and 3 go to the view that took phase 1, even if the fingers have left it since.
    if (is_gesture_type(type) && pointer(UI_VIEW_GESTURE_TARGET) != nullptr && (event->phase == 2 || event->phase == 3))
        return pointer(UI_VIEW_GESTURE_TARGET);
    if (!is_pointer_type(type) && !is_gesture_type(type))
        return nullptr;
    if (pointer(UI_VIEW_GRAB) != nullptr)
        return pointer(UI_VIEW_GRAB);
    // A press of the button already held is one delivered again after its
    // first taker let it go (no second press comes without a release): it
    // goes to the view under the pointer, not back to that taker.
    const bool press_again = (type == UI_EVENT_LEFT_PRESS || type == UI_EVENT_MIDDLE_PRESS ||
                              type == UI_EVENT_RIGHT_PRESS) &&
                             button_of(type) == s_state.pressed_button;
    if (pointer(UI_VIEW_PRESSED) != nullptr && s_state.pressed_button != 0 && !press_again)
        return pointer(UI_VIEW_PRESSED);
    // Translated in a local copy for the hit test only; the event keeps its own window and
    // position.
    ui_point point{event->x, event->y};
    if (event->window != nullptr && event->window != window)
        _ui_window_translate_coords(window, event->window, &point.x, &point.y);
    return _ui_view_hit_test(static_cast<ui_view*>(window->root_view), point);
}

// Applies to the start view the rules hit_children applies to children: a pass-through start view
// gives null unless something inside it is hit.
ui_view* _ui_view_hit_test(ui_view* start, ui_point point)
{
    if (start == nullptr || skipped(start) || !inside(start, point))
        return nullptr;
    ui_view* deeper = hit_children(start, point);
    if (deeper != nullptr || start->pass_through != 0)
        return deeper;
    return start;
}

// The range test matters, as the type becomes an index into the handler array; the two functions
// below test their own ranges for the same reason.
void _ui_view_call_pointer_handler(ui_view* view, ui_view_event* event)
{
    if (view != nullptr && event != nullptr && is_pointer_type(event->type))
        call_slot(view, event);
}

void _ui_view_call_focus_key_handler(ui_view* view, ui_view_event* event)
{
    if (view != nullptr && event != nullptr && in_range(event->type, UI_EVENT_FOCUS_IN, UI_EVENT_TEXT))
        call_slot(view, event);
}

void _ui_view_call_gesture_handler(ui_view* view, ui_view_event* event)
{
    if (view != nullptr && event != nullptr && is_gesture_type(event->type))
        call_slot(view, event);
}

// Finds the target, sends the enter and leave events, updates the button state, then calls the
// handler. The crossing comes first, so a view normally hears that it was entered before it gets a
// press.
void _ui_view_dispatch_pointer(ui_view* view, ui_view_event* given)
{
    if (given == nullptr)
        return;
    // The translated position and the click count go into this copy; the caller's event stays
    // unchanged.
    ui_view_event event = *given;
    ui_view* target = nullptr;
    bool deliver = true;
    if (event.type == UI_EVENT_CANCEL) {
        target = pointer(UI_VIEW_GRAB);
    } else if (event.type == UI_EVENT_WHEEL) {
        // The wheel goes to the view it was given, without a search for the target and without
        // moving the hover.
        target = view;
    } else {
        target = _ui_view_event_target(&event);
        if (target != nullptr)
            move_into_root_window(target, &event);
    }
    // Handlers of the crossing may destroy the target.
    _ui_view_retain(target);
    if (event.type != UI_EVENT_CANCEL && event.type != UI_EVENT_WHEEL && target != pointer(UI_VIEW_HOVER))
        deliver = cross(target, event);
    // The reference keeps a destroyed view's record readable, but it gets no more events and no
    // longer changes the button state.
    if (target != nullptr && target->defaults == nullptr)
        deliver = false;
    switch (event.type) {
    // Enter and leave from the window serve only to trigger the crossing above, which makes its
    // own events with the right details.
    case UI_EVENT_ENTER:
    case UI_EVENT_LEAVE:
        deliver = false;
        break;
    // Ends the press state even when there is no grab. The grab pointer is cleared before the
    // handler runs, so the handler already sees the grab as gone.
    case UI_EVENT_CANCEL:
        s_state.mask = 0;
        s_state.pressed_button = 0;
        (void)_ui_view_set_pointer(&pointer(UI_VIEW_PRESSED), nullptr);
        deliver = target != nullptr;
        if (deliver)
            (void)_ui_view_set_pointer(&pointer(UI_VIEW_GRAB), nullptr);
        break;
    case UI_EVENT_WHEEL:
    case UI_EVENT_MOTION:
        break;
    default:
        if (deliver)
            deliver = track_buttons(target, &event);
        break;
    }
    if (deliver && target != nullptr && event.type != UI_EVENT_NONE)
        _ui_view_call_pointer_handler(target, &event);
    _ui_view_release(target);
}

// Focus events go to the focused view when it is in the same tree as the given one, and to the
// given view otherwise. Keys and text go to the focus wherever it is, and to the given view only
// when there is no focus.
void _ui_view_dispatch_focus_key(ui_view* view, ui_view_event* event)
{
    if (view == nullptr || event == nullptr)
        return;
    ui_view* focus = pointer(UI_VIEW_FOCUS);
    ui_view* receiver = view;
    switch (event->type) {
    case UI_EVENT_FOCUS_IN:
        if (focus != nullptr && (focus == view || same_tree(focus, view)))
            receiver = focus;
        (void)_ui_view_set_pointer(&pointer(UI_VIEW_CARET_OWNER), receiver);
        // The old caret rectangle is cleared before the handler runs. Unless the handler sets a
        // new one, the caret update below uses the whole view.
        receiver->caret = ui_rect{};
        _ui_view_update_text_input(receiver);
        break;
    case UI_EVENT_FOCUS_OUT:
        if (focus != nullptr && (focus == view || same_tree(focus, view)))
            receiver = focus;
        (void)_ui_view_set_pointer(&pointer(UI_VIEW_CARET_OWNER), nullptr);
        break;
    default:
        if (focus != nullptr)
            receiver = focus;
        break;
    }
    _ui_view_retain(receiver);
    // Cleared before the handler is called, so that a focus-out handler no longer finds its view
    // focused. The reference taken above keeps the view through the call.
    if (event->type == UI_EVENT_FOCUS_OUT && receiver == pointer(UI_VIEW_FOCUS))
        (void)_ui_view_set_pointer(&pointer(UI_VIEW_FOCUS), nullptr);
    _ui_view_call_focus_key_handler(receiver, event);
    // The owner is read again, as the focus-in handler may have given the caret to another view or
    // to none.
    if (event->type == UI_EVENT_FOCUS_IN && pointer(UI_VIEW_CARET_OWNER) != nullptr)
        _ui_view_update_caret(pointer(UI_VIEW_CARET_OWNER));
    _ui_view_release(receiver);
}

// Moves the focus in a fixed order: focus-out to the old view, activation of the window, the
// pointer, then focus-in to the new one. A null view only takes the focus away; a view without a
// root window changes nothing.
void _ui_view_set_focus(ui_view* view)
{
    ui_view* focus = pointer(UI_VIEW_FOCUS);
    if (view == focus)
        return;
    ui_window* window = view != nullptr ? _ui_view_root_window(view) : nullptr;
    if (view != nullptr && window == nullptr)
        return;
    // Refuses to pull the focus into an inactive window, unless the current focus is in the same
    // tree or the window already has the window focus or the key grab.
    if (window != nullptr && window->active == 0 && !same_tree(view, focus) && window != _ui_window_get_focus() &&
        window != _ui_window_get_key_grab())
        return;
    // The focus-out handler and the activation can run code that drops the view or its window, so
    // both are held to the end.
    _ui_view_retain(view);
    _ui_window_retain(window);
    if (focus != nullptr) {
        ui_view_event out{};
        out.type = UI_EVENT_FOCUS_OUT;
        _ui_view_dispatch_focus_key(focus, &out);
        (void)_ui_view_set_pointer(&pointer(UI_VIEW_FOCUS), nullptr);
    }
    if (view != nullptr) {
        if (window != _ui_window_get_key_grab())
            _ui_window_activate(window);
        (void)_ui_view_set_pointer(&pointer(UI_VIEW_FOCUS), view);
        // Two references are this function's own and the focus pointer's. If there are no others,
        // the view has been let go by everyone else and gets no focus-in.
        if (view->refs > 2) {
            ui_view_event in{};
            in.type = UI_EVENT_FOCUS_IN;
            in.window = window;
            _ui_view_dispatch_focus_key(view, &in);
        }
    }
    if (window != nullptr)
        _ui_window_release(window);
    _ui_view_release(view);
}

// Does nothing in either direction while _ui_get_menu_grab answers 0. Turning off with the grab
// view ends just the grab; turning off with null ends the press sequence as well, even when no
// view holds the grab.
void _ui_view_grab(ui_view* view, int32_t on)
{
    if (_ui_get_menu_grab() == 0)
        return;
    ui_view* grab = pointer(UI_VIEW_GRAB);
    if (on != 0) {
        if (view == nullptr || view == grab)
            return;
        // The former grab view is told with a cancel event. The pointer is cleared first so that
        // its handler sees no grab, and the extra reference keeps it through the call.
        if (grab != nullptr) {
            _ui_view_retain(grab);
            ui_view_event cancel{};
            cancel.type = UI_EVENT_CANCEL;
            cancel.window = _ui_view_window(grab);
            (void)_ui_view_set_pointer(&pointer(UI_VIEW_GRAB), nullptr);
            _ui_view_call_pointer_handler(grab, &cancel);
            _ui_view_release(grab);
        }
        if (_ui_view_root_window(view) != nullptr) {
            (void)_ui_view_set_pointer(&pointer(UI_VIEW_GRAB), view);
            _ui_view_apply_cursor(view);
        }
        (void)_ui_view_capture(view, 1);
        return;
    }
    // A view that does not hold the grab cannot end it.
    if (view != nullptr && view != grab)
        return;
    _ui_view_retain(grab);
    (void)_ui_view_set_pointer(&pointer(UI_VIEW_GRAB), nullptr);
    ui_view* pressed = pointer(UI_VIEW_PRESSED);
    // A button is still held: the capture goes back to the pressed view's window, so that the rest
    // of the press sequence keeps arriving.
    if (pressed != nullptr && view != nullptr) {
        (void)_ui_view_capture(pressed, 1);
    } else if (pressed != nullptr) {
        _ui_view_retain(pressed);
        clear_pressed();
        (void)_ui_view_capture(pressed, 0);
        _ui_view_release(pressed);
    } else {
        (void)_ui_view_capture(grab, 0);
    }
    _ui_view_release(grab);
}

// Turning on needs a root window and also shows the view's cursor there. Turning off ignores the
// view and releases whichever window holds the capture; 0 then means that none did.
int _ui_view_capture(ui_view* view, int32_t on)
{
    if (on != 0) {
        ui_window* window = _ui_view_root_window(view);
        if (window == nullptr)
            return 0;
        _ui_window_set_cursor(window, _ui_view_effective_cursor(view));
        (void)_ui_window_set_capture(window, 1);
        return 1;
    }
    ui_window* holder = _ui_window_get_capture();
    if (holder == nullptr)
        return 0;
    (void)_ui_window_set_capture(holder, 0);
    return 1;
}

// Makes the view the caret owner and passes its caret to the root window in that window's
// coordinates. A view at offset (100, 50) with the caret {5, 2, 1, 12} gives {105, 52, 1, 12}.
void _ui_view_update_caret(ui_view* view)
{
    if (view == nullptr)
        return;
    (void)_ui_view_set_pointer(&pointer(UI_VIEW_CARET_OWNER), view);
    ui_window* window = _ui_view_root_window(view);
    const ui_point offset = _ui_view_offset_in_root(view);
    ui_rect caret = view->caret.width > 0 && view->caret.height > 0 ? view->caret
                                                                     : ui_rect{0, 0, view->width, view->height};
    caret.x += offset.x;
    caret.y += offset.y;
    // Without an input method area of its own, the window gets an empty one at the view's origin.
    ui_rect area{offset.x, offset.y, 0, 0};
    if (view->ime_area.width > 0 && view->ime_area.height > 0)
        area = ui_rect{view->ime_area.x + offset.x, view->ime_area.y + offset.y, view->ime_area.width,
                       view->ime_area.height};
    _ui_window_set_caret(window, &caret, &area);
}

// The window has a single text input flag for all its views, so it must be set again when the
// focus moves. The other flags are kept.
void _ui_view_update_text_input(ui_view* view)
{
    ui_window* window = _ui_view_root_window(view);
    if (window == nullptr)
        return;
    const uint32_t flags = view->text_input != 0 ? window->flags | UI_WINDOW_TEXT_INPUT
                                                 : window->flags & ~UI_WINDOW_TEXT_INPUT;
    _ui_window_set_flags(window, flags);
}

// Answers the new state bits. Of the buttons, only the left one changes the pressed bit; drags of
// any button update just the inside bit.
int _ui_view_default_input(ui_view* view, void* argument)
{
    if (view == nullptr || argument == nullptr)
        return 0;
    auto* event = static_cast<ui_view_event*>(argument);
    switch (event->type) {
    case UI_EVENT_ENTER:
    case UI_EVENT_LEAVE:
    case UI_EVENT_LEFT_PRESS:
    case UI_EVENT_LEFT_RELEASE:
        return _ui_view_update_state(view, event->type);
    case UI_EVENT_MOTION:
    case UI_EVENT_LEFT_DRAG:
    case UI_EVENT_MIDDLE_DRAG:
    case UI_EVENT_RIGHT_DRAG: {
        ui_point point{event->x, event->y};
        // The null source means the root's coordinates, which is where the dispatcher has put the
        // position. The event itself is not changed.
        _ui_view_translate_coords(view, nullptr, &point.x, &point.y);
        if (inside(view, point))
            view->state |= UI_VIEW_STATE_INSIDE;
        else
            view->state &= ~UI_VIEW_STATE_INSIDE;
        return view->state;
    }
    default:
        return view->state;
    }
}

// Entering sets the inside bit only if the view's component accepts input, while leaving clears it
// without asking, so the bit cannot stay set after input is blocked.
int32_t _ui_view_update_state(ui_view* view, int32_t type)
{
    if (view == nullptr)
        return 0;
    switch (type) {
    case UI_EVENT_ENTER:
        if (_ui_dialog_accepts_input(view->component) != 0)
            view->state |= UI_VIEW_STATE_INSIDE;
        break;
    case UI_EVENT_LEAVE: view->state &= ~UI_VIEW_STATE_INSIDE; break;
    case UI_EVENT_LEFT_PRESS: view->state |= UI_VIEW_STATE_PRESSED; break;
    case UI_EVENT_LEFT_RELEASE: view->state &= ~UI_VIEW_STATE_PRESSED; break;
    default: break;
    }
    return view->state;
}

// ---- Gestures ---------------------------------------------------------------------------------------------

void _ui_view_dispatch_gesture(ui_view* view, ui_view_event* given)
{
    if (given == nullptr)
        return;
    // A copy, because the mapping below rewrites type and position before it hands the event on.
    ui_view_event event = *given;
    ui_view* target = _ui_view_event_target(&event);
    const int32_t slot = event.type - 2;
    if (_ui_view_has_default_handler(target, slot)) {
        switch (event.type) {
        case UI_EVENT_TOUCH: {
            static constexpr int32_t by_phase[4] = {UI_EVENT_NONE, UI_EVENT_LEFT_PRESS, UI_EVENT_LEFT_DRAG,
                                                    UI_EVENT_LEFT_RELEASE};
            // Phases 1, 2 and 3 become left press, drag and release; other phases are dropped. The
            // pointer dispatch then picks its own target, so touch gets the same pressed view and
            // click counting as a mouse.
            event.type = event.phase >= 1 && event.phase <= 3 ? by_phase[event.phase] : UI_EVENT_NONE;
            if (event.type != UI_EVENT_NONE)
                _ui_view_dispatch_pointer(view, &event);
            return;
        }
        case UI_EVENT_PRESS_AND_TAP:
        case UI_EVENT_TWO_FINGER_TAP:
            // The start gives the right press and the end the right release. The phases between
            // have no counterpart and are dropped.
            if (event.phase == 1 || event.phase == 3) {
                event.type = event.phase == 1 ? UI_EVENT_RIGHT_PRESS : UI_EVENT_RIGHT_RELEASE;
                _ui_view_dispatch_pointer(view, &event);
            }
            return;
        case UI_EVENT_PAN: {
            pan_state& pan = s_state.pan;
            if (event.phase == 1) {
                pan.active = true;
                pan.start = pan.last = ui_point{event.x, event.y};
            } else if (event.phase == 2 && pan.active) {
                // Example: a pan starts at (100, 100) and moves to (100, 130), then to (100, 145).
                // The wheel events carry dy 30 and then 15, both at (100, 100), so scrolling stays
                // with the place where the pan began while the fingers move away.
                event.dx = event.x - pan.last.x;
                event.dy = event.y - pan.last.y;
                pan.last = ui_point{event.x, event.y};
                event.x = pan.start.x;
                event.y = pan.start.y;
                event.type = UI_EVENT_WHEEL;
                _ui_view_pan_scroll(_ui_view_event_target(&event), &event);
                return;
            } else if (event.phase == 3) {
                pan.active = false;
            }
            break;
        }
        default:
            break;
        }
    }
    // Reached by gestures that were not turned into pointer or wheel events. The target of phase 1
    // is kept so that _ui_view_event_target can return it for phases 2 and 3, and phase 3 lets it
    // go.
    if (event.phase == 1)
        (void)_ui_view_set_pointer(&pointer(UI_VIEW_GESTURE_TARGET), target);
    else if (event.phase == 3)
        (void)_ui_view_set_pointer(&pointer(UI_VIEW_GESTURE_TARGET), nullptr);
    if (target == nullptr)
        return;
    _ui_view_retain(target);
    move_into_root_window(target, &event);
    _ui_view_call_gesture_handler(target, &event);
    _ui_view_release(target);
}

namespace {

// The arrow keys' numbers in the kernel's key codes.
constexpr int32_t KEY_LEFT = 4;
constexpr int32_t KEY_RIGHT = 5;
constexpr int32_t KEY_UP = 6;
constexpr int32_t KEY_DOWN = 7;

// The default font's character cell, read from the font layer until it
// gives one.
ui_size pan_character()
{
    ui_size& cell = s_state.pan.character;
    // Kept after the first successful read. A failed read leaves the cell empty, so the next pan
    // tries again and meanwhile goes through the pointer dispatch.
    if (cell.width <= 0 || cell.height <= 0) {
        int32_t width = 0;
        int32_t height = 0;
        if (_ui_font_get_metrics(_ui_krn_logical_font(UI_FONT_ROLE_DEFAULT), &width, &height) == 0)
            cell = ui_size{width, height};
    }
    return cell;
}

// Adds the movement to the sum and sends its whole multiples of the unit
// as steps of the key (towards for a positive sum, away for a negative
// one); the rest stays in the sum.
void pan_steps(db_handle component, ui_point at, int32_t* sum, int32_t delta, int32_t unit, int32_t towards,
               int32_t away)
{
    *sum += delta;
    // Example with unit 16: a sum of 10 plus a delta of 30 gives 40, so 2 steps are sent and 8
    // stays; minus 40 gives 2 steps the other way and leaves minus 8. The unit must be positive,
    // which the caller has checked.
    const int32_t steps = std::abs(*sum) / unit;
    if (steps == 0)
        return;
    // Taken before the subtraction, which can bring the sum to 0 and lose the direction.
    const bool positive = *sum > 0;
    *sum -= (positive ? steps : -steps) * unit;
    db_handle target = DB_HANDLE_ERROR;
    (void)_ui_krn_mousewheel(component, at.x, at.y, (positive ? towards : away) << 16, steps, &target);
}

} // namespace

void _ui_view_pan_scroll(ui_view* view, ui_view_event* event)
{
    if (view == nullptr || event == nullptr)
        return;
    // An empty cell stands for every reason not to send key steps: another event type, a wheel
    // handler of the view's own, no live component or no font metrics.
    const ui_size cell = event->type == UI_EVENT_WHEEL && _ui_view_has_default_handler(view, UI_EVENT_WHEEL - 2) &&
                                 db_is_key_handle(view->component) != 0
                             ? pan_character()
                             : ui_size{};
    if (cell.width <= 0 || cell.height <= 0) {
        _ui_view_dispatch_pointer(view, event);
        return;
    }
    ui_point at{event->x, event->y};
    _ui_window_translate_coords(nullptr, event->window, &at.x, &at.y);
    pan_state& pan = s_state.pan;
    // Movement towards greater y sends up and towards greater x sends left, as if the content were
    // dragged along. The axes have separate sums, so a slanted pan can send steps on both.
    pan_steps(view->component, at, &pan.sum.y, event->dy, cell.height, KEY_UP, KEY_DOWN);
    pan_steps(view->component, at, &pan.sum.x, event->dx, cell.width, KEY_LEFT, KEY_RIGHT);
}

// Drops every view reference the input state holds without sending any event. The installed
// filters and the native capture are left as they are; the character cell is forgotten and read
// again by the next pan.
void _ui_view_reset_input()
{
    for (ui_view*& at : s_state.pointers)
        (void)_ui_view_set_pointer(&at, nullptr);
    s_state.pressed_button = 0;
    s_state.mask = 0;
    s_state.click = click_state{};
    s_state.pan = pan_state{};
}
