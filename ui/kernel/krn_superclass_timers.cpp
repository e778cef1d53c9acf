// The superclass's list of timers, trail actions and queued application
// callbacks (_TimerTrailList), the three action callbacks that run them, and
// the instance-slot defaults that reach focus, callbacks and the trail
// reader.
#include "ui/kernel/krn_superclass.h"

#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_pointer_list.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Keeps one pointer list per component for timers, trail actions and queued application callbacks,
// told apart by their kind, and runs them. A platform tick enters superclass_timer with its entry;
// it either runs the callback at once or, for an action timer, queues a copy that
// superclass_application takes up later. A callback may destroy its timer or component, so an
// entry is checked against the list by address and sequence number before it is used again. The
// remaining slot functions move focus, place children and read trail data.
constexpr int32_t ACTION_ALWAYS_ALLOWED = 3;
constexpr int32_t KEY_LEFT_ARROW = 4;
constexpr int32_t KEY_UP_ARROW = 6;

int32_t s_timer_sequence = 0;

db_handle list_value(db_handle component)
{
    return krn_pointer_list(component, UI_ATTR_TIMER_TRAIL_LIST);
}

int32_t list_count(db_handle value)
{
    return krn_pointer_list_count(value);
}

ui_timer_trail_entry* list_entry(db_handle value, int32_t index)
{
    return krn_pointer_list_at<ui_timer_trail_entry>(value, index);
}

// A missing value or a failing read gives an empty string. The text is not copied here, so callers
// must not free it.
const char* text_attribute(db_handle component, int32_t attribute)
{
    const db_handle value = db_value_by_name(component, attribute);
    void* text = nullptr;
    if (value == DB_HANDLE_ERROR || db_retrieve_value(value, &text) == nullptr)
        return "";
    return static_cast<const char*>(text);
}

void set_trail_name(db_handle component, const char* name)
{
    (void)db_modify_value_by_name(component, UI_ATTR_TRAIL_NAME, name, 0);
}

// Goes through the class operation instead of touching the list, with the name as the only
// argument, passed as an integer.
int kill_timer_by_operation(db_handle component, const char* name)
{
    intptr_t arguments[] = {reinterpret_cast<intptr_t>(name)};
    return _ui_krn_class_do_voperation(component, KRN_OP_KILL_TIMER, arguments);
}

// Reverts the focus before a callback unless the action's priority is 3. The result of the revert
// is dropped, so this slot does not hold the callback back.
int superclass_pre_callback(db_handle component, int32_t action)
{
    if (_ui_krn_loop_action_priority(component, action) != ACTION_ALWAYS_ALLOWED)
        (void)_ui_krn_seam_revert_focus(component);
    return 0;
}

// The callback's result is dropped, so it cannot report a failure through this slot.
int superclass_destroy_notify(db_handle component)
{
    if (_ui_krn_action_is_set(component, UI_ACTION_DESTROY_NOTIFY) == 1)
        (void)_ui_krn_loop_process_action(component, UI_ACTION_DESTROY_NOTIFY);
    return 0;
}

int superclass_mnemonic(db_handle component, int32_t)
{
    if (!_ui_krn_seam_in_menu(component) && _ui_krn_seam_is_focusable(component))
        (void)_ui_krn_loop_focus_set(component);
    return 0;
}

// Searches for a component to take the focus: first this one, then its children in order until one
// answers 0. A focusable component returns the result of its own attempt, and its children are not
// tried even if that fails.
int superclass_traverse_focus(db_handle component, db_handle origin, int32_t key_code)
{
    // Only calls without an origin are handled, which is why the children below are called with
    // DB_HANDLE_ERROR.
    if (origin != DB_HANDLE_ERROR)
        return -1;
    if (_ui_krn_seam_is_focusable(component))
        return _ui_krn_loop_focus_set(component);
    if (_ui_krn_is_container_class(component) != 1)
        return -1;
    db_handle* children = nullptr;
    const int32_t count = _ui_krn_seam_build_child_list(component, &children);
    // The list is released on this path too, as the builder may have set the pointer even when it
    // reports no children.
    if (count <= 0) {
        xar_free(&children);
        return -1;
    }
    // The key number is cut out of the packed key code by shift and mask. Left and up walk from
    // the last child: with three children the order is 2, 1, 0.
    const int32_t key = (key_code >> KRN_KEY_NUMBER_SHIFT) & KRN_KEY_NUMBER_MASK;
    const bool backwards = key == KEY_LEFT_ARROW || key == KEY_UP_ARROW;
    int result = -1;
    for (int32_t i = 0; i < count && result != 0; ++i) {
        const db_handle child = children[backwards ? count - 1 - i : i];
        result = _ui_krn_seam_traverse_focus(child, DB_HANDLE_ERROR, key_code) == 0 ? 0 : -1;
    }
    xar_free(&children);
    return result;
}

int32_t int_attribute_of(db_handle component, int32_t attribute)
{
    int32_t value = 0;
    db_inquire_value_by_name(component, attribute, &value, 0);
    return value;
}

constexpr int32_t UI_ATTR_X = 789;
constexpr int32_t UI_ATTR_Y = 790;

// A child with platform parts is only moved. Otherwise the move becomes a resize that keeps the
// current size: an 80 by 20 child sent to 5,7 gets the rectangle 5,7,80,20.
int superclass_child_reposition(db_handle child, const ui_point* position)
{
    if (db_value_by_name(child, UI_ATTR_CLASS_PARTS) != DB_HANDLE_ERROR) {
        void* parts = nullptr;
        db_retrieve_value(db_value_by_name(child, UI_ATTR_CLASS_PARTS), &parts);
        if (parts != nullptr)
            return _ui_krn_seam_reposition(child, position);
    }
    const ui_rect rectangle = {position->x, position->y, int_attribute_of(child, KRN_ATTR_WIDTH),
                               int_attribute_of(child, KRN_ATTR_HEIGHT)};
    return _ui_krn_seam_resize(child, &rectangle);
}

// The counterpart of superclass_child_reposition: the stored x and y are kept and only width and
// height change.
int superclass_child_resize(db_handle child, const ui_size* size)
{
    const ui_rect rectangle = {int_attribute_of(child, UI_ATTR_X), int_attribute_of(child, UI_ATTR_Y), size->width,
                               size->height};
    return _ui_krn_seam_resize(child, &rectangle);
}

int superclass_read_trail_data(db_handle component, int32_t action, const char16_t* data)
{
    switch (action) {
    case UI_ACTION_DROP:
    case UI_ACTION_DRAG_ENTER:
        return _ui_krn_trl_get_drop(component, action, data);
    case UI_ACTION_FOCUS_IN:
        return _ui_krn_trl_get_focus(component, action, data);
    case UI_ACTION_KEY:
        return _ui_krn_trl_get_key_pressed(component, action, data);
    case UI_ACTION_DRAG_OVER:
    case UI_ACTION_DRAG_LEAVE:
        return _ui_krn_trl_get_drag_over(component, action, data);
    case UI_ACTION_DROP_OVER_NOTHING:
    case UI_ACTION_DRAG_OVER_NOTHING:
        return _ui_krn_trl_get_screen_position(component, action, data);
    // The callback is installed with 0 as its second data value, so a replayed timer reaches
    // superclass_timer without an entry and is found by its trail name.
    case UI_ACTION_TRAIL:
    case UI_ACTION_TIMER:
        // A trail recorded by another run of the program replays here too.
        if (_ui_krn_action_is_set(component, action) == 0)
            (void)_ui_krn_class_set_action(component, action,
                                           action == UI_ACTION_TRAIL ? superclass_trail : superclass_timer,
                                           static_cast<intptr_t>(component), 0);
        break;
    default:
        break;
    }
    // Only trail, timer and unlisted actions get this far; the other cases have returned. In
    // tutorial mode the action is replayed before its data is read, and null data then ends with
    // 0.
    if (_ui_krn_trail_tutorial_mode()) {
        intptr_t arguments[] = {action, 0};
        (void)_ui_krn_class_do_voperation(component, KRN_OP_REPLAY_ACTION, arguments);
    }
    if (data != nullptr)
        return _ui_krn_trl_read_action(component, action, data);
    return 0;
}

// Releases every entry first and then empties the array in one step, so no freed pointer stays in
// the list.
int superclass_free_timer_trail_list(db_handle component)
{
    const db_handle value = list_value(component);
    for (int32_t i = list_count(value) - 1; i >= 0; --i) {
        ui_timer_trail_entry* entry = list_entry(value, i);
        if (entry == nullptr)
            continue;
        // The kind must be tested before native is used: in a queued application callback native
        // can point at another list entry, not a platform timer. The timer is stopped before its
        // entry is freed because a tick carries the entry's address.
        if (entry->kind == UI_ENTRY_TIMER && entry->native != nullptr)
            (void)_ui_krn_timer_kill(entry->native);
        superclass_free_timer_trail_entry(entry);
    }
    if (value != DB_HANDLE_ERROR)
        (void)db_modify_value_array(value, nullptr, 0);
    return 0;
}

} // namespace

void superclass_fill_callback_slots(ui_krn_inst_methods* methods)
{
    methods->pre_callback = superclass_pre_callback;
    methods->destroy_notify = superclass_destroy_notify;
    methods->mnemonic = superclass_mnemonic;
    methods->traverse_focus = superclass_traverse_focus;
    methods->child_reposition = superclass_child_reposition;
    methods->child_resize = superclass_child_resize;
    methods->read_trail_data = superclass_read_trail_data;
    methods->destroy_second = superclass_free_timer_trail_list;
}

// Finds the n-th match counted from the end of the list, so 0 is the last one. A null name matches
// any entry of the kind, while an entry without a name never matches a given name. The index is a
// list position fit for superclass_remove_timer_trail_entry, or -1 when nothing is found.
ui_timer_trail_entry* superclass_find_timer_trail_entry(db_handle component, int16_t kind, const char* name, int32_t n,
                                                        int32_t* index)
{
    if (index != nullptr)
        *index = -1;
    const db_handle value = list_value(component);
    int32_t seen = 0;
    for (int32_t i = list_count(value) - 1; i >= 0; --i) {
        ui_timer_trail_entry* entry = list_entry(value, i);
        if (entry == nullptr || entry->kind != kind)
            continue;
        if (name != nullptr && (entry->name == nullptr || std::strcmp(entry->name, name) != 0))
            continue;
        // Compares before counting, so the first match is number 0.
        if (seen++ == n) {
            if (index != nullptr)
                *index = i;
            return entry;
        }
    }
    return nullptr;
}

// Tells whether a remembered entry still exists. The pointer is only compared until it is found in
// the list, so it may already be freed. The sequence number catches reused memory: if an entry
// numbered 7 was freed and a new one numbered 9 sits at the same address, the answer is 0.
int superclass_timer_trail_entry_valid(db_handle component, const ui_timer_trail_entry* entry, int32_t sequence)
{
    const db_handle value = list_value(component);
    for (int32_t i = list_count(value) - 1; i >= 0; --i) {
        if (list_entry(value, i) == entry)
            return entry->sequence == sequence ? 1 : 0;
    }
    return 0;
}

// Application callbacks go in at the front and others at the end, so the oldest callback is the
// last of its kind; superclass_application relies on this. On -1 the list has not taken the entry
// and the caller must still free it.
int superclass_add_timer_trail_entry(db_handle component, ui_timer_trail_entry* entry)
{
    const db_handle value = list_value(component);
    if (value == DB_HANDLE_ERROR)
        return -1;
    const void* address = entry;
    const int added = entry->kind == UI_ENTRY_APPLICATION ? db_insert_into_value_array(value, &address, 1, 0)
                                                          : db_append_to_value_array(value, &address, 1);
    return added ? 0 : -1;
}

// Takes out the pointer only; the entry's memory stays with the caller.
int superclass_remove_timer_trail_entry(db_handle component, int32_t index)
{
    return db_remove_from_value_array(list_value(component), index, 1) ? 0 : -1;
}

// Frees the name along with the entry, so no two entries may share one name string. A platform
// timer is not stopped here.
void superclass_free_timer_trail_entry(ui_timer_trail_entry* entry)
{
    if (entry == nullptr)
        return;
    freemem_and_null(reinterpret_cast<void**>(&entry->name));
    freemem(entry);
}

// The first call gives 0, the next 1; the counter is shared by all components.
int32_t superclass_next_timer_sequence()
{
    return s_timer_sequence++;
}

int superclass_call_callback(const char* kind_word, const ui_timer_trail_entry* entry)
{
    // The function name is fetched before the call, because the callback may free the entry;
    // nothing after the call reads it. Without debugging the name stays null and both messages are
    // skipped.
    char* name = _ui_get_debug_functions() ? _ui_function_name(reinterpret_cast<const void*>(entry->function)) : nullptr;
    if (name != nullptr)
        uimsg_info(UIMSG_APPLICATION, "Entering component %s callback %s()\n", kind_word, name);
    const int result = entry->function(entry->data1, entry->data2);
    if (name != nullptr)
        uimsg_info(UIMSG_APPLICATION, "Leaving component %s callback %s()\n", kind_word, name);
    freemem(name);
    return result;
}

// Runs a timer's callback and ends the timer when it answers 0. A nonzero answer leaves it
// running.
int superclass_run_timer(db_handle component, ui_timer_trail_entry* entry, int from_platform)
{
    // Saved now, as the entry may be gone once the callback returns.
    const int32_t sequence = entry->sequence;
    const int result = superclass_call_callback("timer", entry);
    // The component is checked first because the entry check reads its list. The 0 returned here
    // also ends a platform timer whose entry has vanished.
    if (!db_is_key_handle(component) || !superclass_timer_trail_entry_valid(component, entry, sequence))
        return 0;
    if (result == 0) {
        // The platform ends its own timer when its function answers 0.
        if (from_platform)
            entry->native = nullptr;
        (void)kill_timer_by_operation(component, entry->name);
    }
    return result;
}

// Called with an entry on a platform tick, or with 0 on a replay, where the trail name attribute
// selects the timer. For a tick the answer matters: 0 ends the platform's timer, anything else
// keeps it.
int superclass_timer(intptr_t component_data, intptr_t entry_data)
{
    const auto component = static_cast<db_handle>(component_data);
    auto* entry = reinterpret_cast<ui_timer_trail_entry*>(entry_data);
    const bool from_platform = entry != nullptr;
    const char* name = nullptr;
    if (entry != nullptr) {
        name = entry->name;
        // Action timers are left out because superclass_application writes their trail action when
        // the callback runs; writing here as well would record it twice. The name is set first so
        // that the trail action refers to this timer.
        if ((entry->flags & UI_ENTRY_TRAIL_OUTPUT) && !(entry->flags & UI_ENTRY_ACTION_TIMER) &&
            db_is_key_handle(component) && _ui_krn_get_trail_output(component, UI_ACTION_TIMER)) {
            set_trail_name(component, entry->name);
            (void)_ui_krn_trail_write_action(component, UI_ACTION_TIMER);
        }
    } else {
        name = db_is_key_handle(component) ? text_attribute(component, UI_ATTR_TRAIL_NAME) : "";
        entry = superclass_find_timer_trail_entry(component, UI_ENTRY_TIMER, name, 0, nullptr);
    }
    if (entry == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Timer: A timer named \"%s\" does not exist on %s", name,
                    _ui_msg_component_path(component));
        return 0;
    }
    if (!db_is_key_handle(component))
        return 0;
    // An action timer's callback does not run inside the tick. A copy of the entry waits in the
    // list for an application action, and the answer 1 keeps the timer ticking meanwhile.
    if (from_platform && (entry->flags & UI_ENTRY_ACTION_TIMER)) {
        auto* callback = static_cast<ui_timer_trail_entry*>(getmem(sizeof(ui_timer_trail_entry)));
        *callback = *entry;
        callback->kind = UI_ENTRY_APPLICATION;
        // The name belongs to the timer; leaving it in the copy would free it twice.
        callback->name = nullptr;
        // Together with the sequence number copied above, this lets superclass_application check
        // that the timer still exists.
        callback->native = entry;
        // The callback is stored before its action is pushed, since superclass_application
        // compares the two counts. If storing fails, this tick is lost but the timer goes on.
        if (superclass_add_timer_trail_entry(component, callback) == -1) {
            superclass_free_timer_trail_entry(callback);
            return 1;
        }
        (void)_ui_krn_loop_push_action_simple(component, UI_ACTION_APPLICATION);
        return 1;
    }
    (void)_ui_krn_start_callback_values();
    const int result = superclass_run_timer(component, entry, from_platform ? 1 : 0);
    (void)_ui_krn_finish_callback_values();
    return result;
}

// Runs one queued callback: either one copied from an action timer or one that stands on its own.
int superclass_application(intptr_t component_data, intptr_t)
{
    const auto component = static_cast<db_handle>(component_data);
    int32_t callbacks = 0;
    while (superclass_find_timer_trail_entry(component, UI_ENTRY_APPLICATION, nullptr, callbacks, nullptr) != nullptr)
        ++callbacks;
    const int32_t queued = _ui_krn_loop_count_queued_dialog_actions(component, UI_ACTION_APPLICATION);
    // Walking from the last entry meets the oldest callback first.
    const int32_t position = callbacks - queued - 1;
    int32_t index = -1;
    ui_timer_trail_entry* entry =
        position >= 0 ? superclass_find_timer_trail_entry(component, UI_ENTRY_APPLICATION, nullptr, position, &index)
                      : nullptr;
    if (entry == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Application: An application action does not exist on %s",
                    _ui_msg_component_path(component));
        return -1;
    }
    (void)superclass_remove_timer_trail_entry(component, index);
    // The entry has left the list before its callback runs, so a callback that frees the list
    // cannot free this entry too; it is released once, at the end.
    int result = 0;
    if (entry->flags & UI_ENTRY_ACTION_TIMER) {
        auto* timer = static_cast<ui_timer_trail_entry*>(entry->native);
        // If the timer was killed while the callback waited, nothing runs and the result stays 0.
        if (superclass_timer_trail_entry_valid(component, timer, entry->sequence)) {
            if ((timer->flags & UI_ENTRY_TRAIL_OUTPUT) && _ui_krn_get_trail_output(component, UI_ACTION_TIMER)) {
                set_trail_name(component, timer->name);
                (void)_ui_krn_trail_write_action(component, UI_ACTION_TIMER);
            }
            (void)superclass_run_timer(component, timer, 0);
        }
    } else if (entry->function != nullptr) {
        result = superclass_call_callback("application", entry);
    }
    superclass_free_timer_trail_entry(entry);
    return result;
}

// An empty trail name is no error and answers 0, while an unknown one is reported and answers -1.
// The entry stays in the list, so the same trail action can run again.
int superclass_trail(intptr_t component_data, intptr_t)
{
    const auto component = static_cast<db_handle>(component_data);
    const char* name = text_attribute(component, UI_ATTR_TRAIL_NAME);
    if (*name == '\0')
        return 0;
    const ui_timer_trail_entry* entry = superclass_find_timer_trail_entry(component, UI_ENTRY_TRAIL, name, 0, nullptr);
    if (entry == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "Trail: A trail action named \"%s\" does not exist on %s", name,
                    _ui_msg_component_path(component));
        return -1;
    }
    return superclass_call_callback("trail", entry);
}
