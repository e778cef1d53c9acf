// The Dialog's modify method (the kernel's modify slot). Main thread.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// Handles Visible as Mapped, ButtonAlignment, _UserInput and _Activated
// itself, then runs the generic modify with the Dialog's validation, pre-
// and post-modify and the platform level's attribute change. 0, or -1 when
// validation refused the value.
int dialog_modify(db_handle dialog, int32_t attribute, const void* value, int32_t count);
