// What the kernel asks of the event loop and API: the popup-help layer, the
// wake-up of a waiting loop and the action queue. The loop fills the table at
// its start. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"


struct ui_loop_services {
    size_t size; // sizeof the filler's table: later slots keep their defaults
    int (*help_text_init)(); // `_ui_help_text_init`: 0, or -1
    int (*help_text_close)(); // `_ui_help_text_close`: 0, or -1
    int (*wake_event_loop)(); // `_ui_wake_event_loop`: 0 after posting the wake-up
    int (*action_priority)(db_handle component, int32_t action); // `_ui_krn_action_priority`: the priority, 3 for always allowed
    int (*push_action_simple)(db_handle component, int32_t action); // `_ui_krn_push_action_simple`: 0 after queueing
    int (*count_queued_dialog_actions)(db_handle component, int32_t action); // `_ui_krn_count_queued_dialog_actions`
    int (*process_action)(db_handle component, int32_t action); // `_ui_krn_process_action`: 0, or -1
    int (*focus_set)(db_handle component); // `_ui_focus_set`: 0, or -1
};

// Installs table (copied; null slots and slots beyond its size keep the
// defaults); null puts every default back.
void _ui_krn_set_loop_services(const ui_loop_services* table);

// One wrapper per slot; without a filled slot each answers its failure.
[[nodiscard]] int _ui_krn_help_text_init();
[[nodiscard]] int _ui_krn_help_text_close();
[[nodiscard]] int _ui_krn_wake_event_loop();
[[nodiscard]] int _ui_krn_loop_action_priority(db_handle component, int32_t action);
[[nodiscard]] int _ui_krn_loop_push_action_simple(db_handle component, int32_t action);
[[nodiscard]] int _ui_krn_loop_count_queued_dialog_actions(db_handle component, int32_t action);
[[nodiscard]] int _ui_krn_loop_process_action(db_handle component, int32_t action);
[[nodiscard]] int _ui_krn_loop_focus_set(db_handle component);
