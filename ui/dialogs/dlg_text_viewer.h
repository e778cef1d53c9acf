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
int _ui_show_text_file(const char16_t* path, int32_t rows, int32_t columns, int32_t fixed_pitch);

// The Close callback of every viewer: destroys the dialog of the action.
int _ui_text_file_close(intptr_t data, intptr_t extra);
