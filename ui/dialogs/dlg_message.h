// The toolkit's standard message box: one call shows a modal dialog with
// the image of the message's type, a title, the message (scrolled when too
// tall) and the buttons the caller offers, and answers the value of the
// button pressed. The dialog is built from ordinary components on the
// desktop the first time and kept for later calls; a message box asked for
// while one is shown gets a dialog of its own. Main thread only.
#pragma once

#include <cstdint>

// Message types (the two low bits of the flags).
enum : int32_t {
    UI_MESSAGE_ERROR = 0,
    UI_MESSAGE_WARNING = 1,
    UI_MESSAGE_INFO = 2,
    UI_MESSAGE_QUESTION = 3,
};
// Further flags: 8 makes the box parent modal, else 16 menu modal, else it
// is application modal.
inline constexpr int32_t UI_MESSAGE_PARENT_MODAL = 8;
inline constexpr int32_t UI_MESSAGE_MENU_MODAL = 16;

// The standard buttons: each bit offers a button, and is what the call
// answers when that button is pressed.
enum : int32_t {
    UI_MESSAGE_ABORT = 0x1,
    UI_MESSAGE_RETRY = 0x2,
    UI_MESSAGE_IGNORE = 0x4,
    UI_MESSAGE_YES = 0x8,
    UI_MESSAGE_NO = 0x10,
    UI_MESSAGE_OK = 0x20,
    UI_MESSAGE_CONFIRM = 0x40,
    UI_MESSAGE_CANCEL = 0x80,
    UI_MESSAGE_CLOSE = 0x100,
};

// The name of the message box kept between calls.
inline constexpr const char* UI_MESSAGE_DIALOG_NAME = "UI Message Dialog";

// Shows the message box and runs its loop until the user ends it. A null
// or empty title or message shows the default text; lines of the message
// are separated by line feeds; reserved is ignored. default_button becomes
// the default button and takes the focus when it is offered. The value of
// the button pressed; 0x80 when the box was closed (Esc or the window's
// close control) while "cancel" or "close" was offered; otherwise what
// ui_activate_device answers.
int ui_message_dialog(int32_t flags, const char16_t* title, const char16_t* message, intptr_t reserved,
                      int32_t buttons, int32_t default_button);

// Creates a message box device of the name with all its components on the
// desktop. 0, or -1 when the dialog itself could not be made (a failing
// part leaves the rest built).
int _ui_message_dialog_build(const char* device);

// The FocusIn callback of every button: the focused button becomes the
// dialog's default button, so Enter presses the button that has the focus.
int _ui_message_dialog_button_focus(intptr_t data, intptr_t extra);

// Writes the box's comment lines to the output trail: "Message Dialog: "
// and the type's word, then one line per line of the message.
void _ui_message_dialog_trail_comment(int32_t type, const char16_t* message);
