// Read-only viewers of text files: each call shows a file's text in a
// modeless dialog of its own on the desktop and returns at once; the
// dialog lives until the user closes it. Main thread only.
#pragma once

#include <cstdint>

// Shows the file in the dialog "ui_file_dlg_<n>", n the smallest number
// whose dialog does not exist, titled with the path, in a text area of the
// rows and columns given, fixed-pitch when fixed_pitch is not 0. 0; -1
// when the file cannot be read (no dialog is made) or a component cannot
// be made.
// Only a regular file is read, without waiting on a pipe or device under
// the name; a file longer than UI_TEXT_VIEWER_MAX_BYTES is reported to the
// user as one not shown.
int _ui_show_text_file(const char16_t* path, int32_t rows, int32_t columns, int32_t fixed_pitch);
// Shows text (process encoding, zero-terminated) the same way, titled
// title, for text a caller holds already. 0, or -1.
int _ui_show_text(const char16_t* title, const char* text, int32_t rows, int32_t columns, int32_t fixed_pitch);

// The longest file a viewer shows: a text area holds no more usefully.
inline constexpr int32_t UI_TEXT_VIEWER_MAX_BYTES = 16 * 1024 * 1024;

// The Close callback of every viewer: destroys the dialog of the action.
int _ui_text_file_close(intptr_t data, intptr_t extra);
