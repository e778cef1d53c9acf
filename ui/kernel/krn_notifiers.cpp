// The process-wide notifier lists (action, dialog and mapkey command
// notifiers), the frames of values inquired while callbacks run, and the
// stack of shortcut choices.
#include "ui/kernel/krn_actions.h"

#include <cstring>

#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// One notifier; the three lists share it, the function cast to its list's
// type. A node removed while its list is walked keeps its place with its
// function and data cleared until the walk ends.
struct ui_notifier_t {
    ui_notifier_t* next;
    void (*function)();
    intptr_t data;
    int32_t event; // dialog notifiers only
    int32_t busy;  // walks that have seen the node
};

ui_notifier_t* s_action_notifiers = nullptr;
ui_notifier_t* s_dialog_notifiers = nullptr;
ui_notifier_t* s_mapkey_notifiers = nullptr;

template <typename Fn>
void (*erase(Fn* function))()
{
    return reinterpret_cast<void (*)()>(function);
}

int add_node(ui_notifier_t** head, void (*function)(), intptr_t data, int32_t event)
{
    auto* node = static_cast<ui_notifier_t*>(getmem(sizeof(ui_notifier_t)));
    node->function = function;
    node->data = data;
    node->event = event;
    ui_notifier_t** tail = head;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    return 0;
}

void unlink_node(ui_notifier_t** head, ui_notifier_t* node)
{
    for (ui_notifier_t** link = head; *link != nullptr; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            freemem(node);
            return;
        }
    }
}

int remove_node(ui_notifier_t** head, void (*function)(), intptr_t data, const int32_t* event)
{
    for (ui_notifier_t* node = *head; node != nullptr; node = node->next) {
        if (node->function != function || node->data != data || (event != nullptr && node->event != *event))
            continue;
        if (node->busy != 0) {
            node->function = nullptr;
            node->data = 0;
        } else {
            unlink_node(head, node);
        }
        return 0;
    }
    return -1;
}

// Calls call(node) for every node that was on the list when the walk began
// and is still set; nodes removed meanwhile are freed when the outermost
// walk that saw them ends.
template <typename Call>
void walk(ui_notifier_t** head, const int32_t* event, Call call)
{
    for (ui_notifier_t* node = *head; node != nullptr; node = node->next)
        ++node->busy;
    for (ui_notifier_t* node = *head; node != nullptr; node = node->next) {
        if (node->function == nullptr || node->busy == 0 || (event != nullptr && node->event != *event))
            continue;
        call(*node);
    }
    ui_notifier_t* node = *head;
    while (node != nullptr) {
        ui_notifier_t* next = node->next;
        if (node->busy > 0 && --node->busy == 0 && node->function == nullptr && node->data == 0)
            unlink_node(head, node);
        node = next;
    }
}

// The name of a notifier's function while the callback trace is on, else
// null (the caller frees it).
char* traced_name(void (*function)())
{
    if (!_ui_get_debug_functions())
        return nullptr;
    return _ui_function_name(reinterpret_cast<const void*>(function));
}

void free_list(ui_notifier_t** head)
{
    while (*head != nullptr) {
        ui_notifier_t* next = (*head)->next;
        freemem(*head);
        *head = next;
    }
}

// ---- Callback value frames ----

struct recorded_value {
    void* value;
    int32_t count;
    int32_t attribute;
};

struct value_frame {
    recorded_value* values; // growable
    int32_t count;
};

value_frame* s_frames = nullptr; // growable: one frame per running callback
value_frame s_standing_frame{};  // values retrieved outside any callback

value_frame& top_frame()
{
    const int32_t depth = xar_count(&s_frames);
    return depth > 0 ? s_frames[depth - 1] : s_standing_frame;
}

// ---- Shortcut choices ----

ui_shortcut_choice* s_choices = nullptr; // growable

} // namespace

int _ui_krn_add_action_notifier(KrnActionNotifierFn* function, intptr_t data)
{
    return add_node(&s_action_notifiers, erase(function), data, 0);
}

int _ui_krn_remove_action_notifier(KrnActionNotifierFn* function, intptr_t data)
{
    return remove_node(&s_action_notifiers, erase(function), data, nullptr);
}

int _ui_krn_add_dialog_notifier(int32_t event, KrnDialogNotifierFn* function, intptr_t data)
{
    return add_node(&s_dialog_notifiers, erase(function), data, event);
}

int _ui_krn_remove_dialog_notifier(int32_t event, KrnDialogNotifierFn* function, intptr_t data)
{
    return remove_node(&s_dialog_notifiers, erase(function), data, &event);
}

int _ui_krn_add_mapkey_command_notifier(KrnMapkeyNotifierFn* function, intptr_t data)
{
    return add_node(&s_mapkey_notifiers, erase(function), data, 0);
}

int _ui_krn_remove_mapkey_command_notifier(KrnMapkeyNotifierFn* function, intptr_t data)
{
    return remove_node(&s_mapkey_notifiers, erase(function), data, nullptr);
}

int _ui_krn_call_action_notifiers(int32_t action)
{
    walk(&s_action_notifiers, nullptr, [&](const ui_notifier_t& node) {
        char* name = traced_name(node.function);
        if (name != nullptr)
            uimsg_info(UIMSG_APPLICATION, "Entering action %d notification callback %s()\n", action, name);
        reinterpret_cast<KrnActionNotifierFn*>(node.function)(action, node.data);
        if (name != nullptr)
            uimsg_info(UIMSG_APPLICATION, "Leaving action %d notification callback %s()\n", action, name);
        freemem(name);
    });
    return 0;
}

int _ui_krn_call_dialog_notifiers(int32_t event, const char* dialog)
{
    const char* shown = dialog != nullptr ? dialog : "";
    walk(&s_dialog_notifiers, &event, [&](const ui_notifier_t& node) {
        char* name = traced_name(node.function);
        if (name != nullptr)
            uimsg_info(UIMSG_APPLICATION, "Entering dialog %s %d notification callback %s()\n", shown, event, name);
        reinterpret_cast<KrnDialogNotifierFn*>(node.function)(dialog, node.data);
        if (name != nullptr)
            uimsg_info(UIMSG_APPLICATION, "Leaving dialog %s %d notification callback %s()\n", shown, event, name);
        freemem(name);
    });
    return 0;
}

int _ui_krn_call_mapkey_command_notifiers(void* context, const char* command)
{
    walk(&s_mapkey_notifiers, nullptr, [&](const ui_notifier_t& node) {
        char* name = traced_name(node.function);
        if (name != nullptr)
            uimsg_info(UIMSG_APPLICATION, "Entering mapkey cmd notification callback %s()", name);
        reinterpret_cast<KrnMapkeyNotifierFn*>(node.function)(context, command, node.data);
        if (name != nullptr)
            uimsg_info(UIMSG_APPLICATION, "Leaving mapkey cmd notification callback %s()", name);
        freemem(name);
    });
    return 0;
}

void _ui_krn_free_notifiers()
{
    free_list(&s_action_notifiers);
    free_list(&s_dialog_notifiers);
    free_list(&s_mapkey_notifiers);
}

// ---- Callback value frames ----

int _ui_krn_start_callback_values()
{
    if (s_frames == nullptr)
        s_frames = static_cast<value_frame*>(xar_alloc(0, sizeof(value_frame), 16));
    xar_extend(&s_frames, 1);
    return 0;
}

int _ui_krn_finish_callback_values()
{
    value_frame& frame = top_frame();
    for (int32_t i = frame.count - 1; i >= 0; --i) {
        recorded_value& recorded = frame.values[i];
        (void)_ui_attr_free(recorded.attribute, &recorded.value, recorded.count);
    }
    xar_free(&frame.values);
    frame.count = 0;
    if (xar_count(&s_frames) > 0)
        xar_shrink(&s_frames, 1);
    return 0;
}

int _ui_krn_save_inquired_value(int32_t attribute, void* value, int32_t count)
{
    value_frame& frame = top_frame();
    const recorded_value recorded = {value, count, attribute};
    xar_alloc_or_append(&frame.values, 1, sizeof(recorded_value), 16, &recorded);
    ++frame.count;
    return 0;
}

int32_t _ui_krn_callback_value_count()
{
    return top_frame().count;
}

// ---- Shortcut choices ----

int _ui_krn_shortcut_choice_hook(int32_t key_code, db_handle* chosen, int32_t* candidates)
{
    const ui_shortcut_choice record = {key_code, *chosen, candidates, nullptr};
    xar_alloc_or_append(&s_choices, 1, sizeof(ui_shortcut_choice), 4, &record);
    (void)_ui_krn_global_invoke(UI_ACTION_SHORTCUT_CHOICE);
    ui_shortcut_choice& top = s_choices[xar_count(&s_choices) - 1];
    int changed = 0;
    if (top.chosen != *chosen) {
        *chosen = top.chosen;
        changed = 1;
    }
    for (int32_t i = 0; i < xar_count(&top.names); ++i)
        freemem(top.names[i]);
    xar_free(&top.names);
    xar_shrink(&s_choices, 1);
    return changed;
}

ui_shortcut_choice* _ui_krn_shortcut_choice_top()
{
    const int32_t depth = xar_count(&s_choices);
    return depth > 0 ? &s_choices[depth - 1] : nullptr;
}
