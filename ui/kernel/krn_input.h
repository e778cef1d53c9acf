// Input blocking, callback hooks and kernel diagnostics: whether a dialog
// may take input now (its modality, blocking level, busy mark and owner),
// the steps that mark a dialog busy around each callback and command, the
// functions applications may bind by name with the toolkit's own behaviour
// when none is bound, the entry points whose answer is fixed, and three
// diagnostics (the child resize check, user data left on a destroyed
// component, the readable name of a callback function). Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// DialogStyle values.
enum : int32_t {
    UI_MENU_MODAL = 0,
    UI_MODELESS = 1,
    UI_PARENT_MODAL = 2,
    UI_APPLICATION_MODAL = 3,
    UI_MESSAGE_MODELESS = 4,
    UI_MENU_MODELESS = 5,
    UI_WORKING = 6,
    UI_SINGLE_STEP_DIALOG = 21, // the toolkit's own single-step dialog, treated as menu-modeless
};

// Input states of a dialog.
enum : int32_t {
    UI_INPUT_ALLOWED = 0,
    UI_INPUT_RESTRICTED = 1, // busy in a callback
    UI_INPUT_BLOCKED = 2,
};

// _UserInput bits.
enum : int32_t {
    UI_USER_INPUT_BUSY = 1,
    UI_USER_INPUT_BLOCKED = 2,
};

// The token of a command that involved no component.
inline constexpr int64_t UI_COMMAND_TOKEN_NONE = 1234;

// ---- Input state ---------------------------------------------------------------------
// The input state of the component's dialog (0, 1, 2), -1.
[[nodiscard]] int32_t _ui_dlg_can_get_user_input(db_handle component);
// 1 when the component may take input now.
[[nodiscard]] int _ui_dialog_accepts_input(db_handle component);
// 1 when the component's owner has ModalOverride set.
[[nodiscard]] int _ui_component_modal_override(db_handle component);

// ---- Steps around callbacks and commands ----------------------------------------------
// Before the callbacks: 1 ok, 0 refused (reported); *flags receives the
// dialog's _UserInput as read.
int _ui_pre_CB_func(db_handle component, db_handle dialog, int32_t action, int32_t ignored, int64_t* flags);
// After the callbacks: 1, or -1.
int _ui_post_CB_func(db_handle component, db_handle dialog, int32_t action, int32_t ignored, int32_t value,
                     int32_t flags);
// Forwarders the kernel calls; the pre form clears *flags first.
int _ui_call_pre_CB_func(db_handle component, db_handle dialog, int32_t action, int32_t ignored, int64_t* flags);
int _ui_call_post_CB_func(db_handle component, db_handle dialog, int32_t action, int32_t ignored, int32_t value,
                          int32_t flags);
// Around a command: a function bound under the step's name runs instead of
// the toolkit's own step. The pre step takes the command, its palette and
// context, the 24-byte command value, the user data, the discard function,
// the priority, a reserved value, the stamp and the trail flag (passed on
// to a bound function), then the component and the token output; the post
// step the priority and the stamp, the component, its device and the token.
struct ui_command_value {
    intptr_t words[3];
};
using KrnPreCommandFn = int(void* command, void* palette, void* context, ui_command_value value, intptr_t user_data,
                            void* discard, int32_t priority, intptr_t reserved, int32_t stamp, int32_t trail_flag,
                            db_handle component);
using KrnPostCommandFn = int(int32_t priority, int32_t stamp);
int _ui_pre_command_func(void* command, void* palette, void* context, ui_command_value value, intptr_t user_data,
                         void* discard, int32_t priority, intptr_t reserved, int32_t stamp, int32_t trail_flag,
                         db_handle component, int64_t* token);
int _ui_post_command_func(int32_t priority, int32_t stamp, db_handle component, db_handle dialog, int64_t token);

// ---- Dialog of the default button and accelerators ---------------------------------------
[[nodiscard]] db_handle _ui_default_button_dialog(db_handle component);
[[nodiscard]] db_handle _ui_call_default_button_dialog(db_handle component);
// The component's _OwnerID when it names a live key, else DB_HANDLE_ERROR.
[[nodiscard]] db_handle _ui_accelerator_owner(db_handle component);
[[nodiscard]] db_handle _ui_call_accelerator_owner(db_handle component);
// 1 while run mode 5953 is in force.
[[nodiscard]] int _ui_default_button_mode();

// ---- Bindable functions --------------------------------------------------------------------
// The bound "_ui_command_update_revnum", else 0.
[[nodiscard]] int32_t _ui_command_update_revnum();
// Shows (through the bound "dbg_show_image") the images the visible part of
// the component's sub-tree uses that are not yet loaded. 0.
int dbg_show_image(db_handle component);
// The bound "parse_lf" (looked up again until one is bound): 0 accepted,
// -1 refused or unbound.
int parse_lf(void* object, void* value);
// 1 when parse_lf accepts the object.
[[nodiscard]] int _ui_parse_lf_ok(void* object);
// Popup filter: null removes it; without one every popup is allowed.
using KrnPopupFilterFn = int(void* context, intptr_t data);
void _ui_set_popup_filter(KrnPopupFilterFn* filter, intptr_t data);
[[nodiscard]] int _ui_popup_filter_allows(void* context);
// The function that tells whether a mapkey runs; 0 without one.
using KrnMapkeyRunningFn = int();
void _ui_set_mapkey_hook(KrnMapkeyRunningFn* function);
[[nodiscard]] int _ui_mapkey_running();

// ---- Fixed answers ----------------------------------------------------------------------------
int _ui_default_dialog_pos(db_handle dialog, int32_t first, int32_t second, int32_t* x, int32_t* y);
void _ui_flush_actions_hook(int32_t count);
[[nodiscard]] int _ui_native_window_is_foreign(void* window);
[[nodiscard]] int _ui_trail_skip_message_dialogs();
[[nodiscard]] int _ui_app_key_filter(int32_t key_code);
[[nodiscard]] int32_t _ui_action_stamp();
[[nodiscard]] int _ui_redirect_native_message(void* message);
void _ui_popup_help_notify(const char16_t* text, db_handle component);

// ---- Diagnostics -------------------------------------------------------------------------------
// 1 when the parent may give the child the geometry (negative sizes keep
// the child's), 0 when it would fall below the child's minimum size or be
// partly outside visible (reported).
int _ui_child_can_be_resized(db_handle parent, const ui_rect* visible, db_handle child, const ui_rect* geometry);
// 1 clean, 0 when the component holds user data (a pointer is noted).
int krn_warn_user_data_on_destroy(db_handle component);
// The name of the function at the code address (a getmem text the caller
// frees), or null.
[[nodiscard]] char* _ui_function_name(const void* function);
// The name within a symbol text: the word between the first blank and a
// '(' after it, else the whole text. Takes the text (getmem) over.
[[nodiscard]] char* krn_function_name_of_symbol(char* text);
