// Quiet reads of dialog attributes shared by the dialog modules: a stale
// handle or an attribute the key does not hold gives the fallback instead
// of a report. Main thread.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// 1 when the handle designates a live key.
[[nodiscard]] bool dlg_live(db_handle key);
// The attribute as an int, the fallback when the key does not hold it.
[[nodiscard]] int32_t dlg_int(db_handle key, int32_t attribute, int32_t fallback = 0);
// Sets an int attribute; a failure is reported by the attribute layer.
void dlg_put_int(db_handle key, int32_t attribute, int32_t value);
// The handle held in an int32 attribute, DB_HANDLE_ERROR when none.
[[nodiscard]] db_handle dlg_handle(db_handle key, int32_t attribute);
// A pointer attribute, null when the key does not hold it.
[[nodiscard]] void* dlg_ptr(db_handle key, int32_t attribute);
// A text attribute (not copied), "" when the key does not hold it.
[[nodiscard]] const char* dlg_text(db_handle key, int32_t attribute);
// The dialog is docked in a live parent.
[[nodiscard]] bool dlg_is_docked(db_handle dialog);
// A client size grown by the style frame and title bar.
[[nodiscard]] ui_size dlg_outer_size(db_handle dialog, int32_t width, int32_t height);
// The component's name, "" for a stale handle.
[[nodiscard]] const char* dlg_name(db_handle key);
// The sizing cursor of a frame zone numbered 1 to 9 as StartLocation counts
// them; null for the middle and any other number.
[[nodiscard]] const char* dlg_zone_cursor(int32_t zone);
// A copy of the text (getmem), freed as the inquired texts are.
[[nodiscard]] char* dlg_copy_text(const char* text);
// The work area of the monitor holding most of the component (or of the
// rectangle when given), or the whole monitor while a full-screen dialog
// is shown on it.
[[nodiscard]] ui_rect dlg_screen_rect(db_handle component, const ui_rect* rectangle);
// The class's create-platform slot as it stood before the Dialog's.
int dlg_super_create_platform(db_handle parent, db_handle dialog, const char* name);
