// Component instances: the names the kernel makes for them. Main thread
// only.
#pragma once

#include "ui/database/db_handle.h"

// "UniqName" with the first decimal number from 0 up that names no
// component of the device, copied into buffer when one is given (room for
// 16 bytes); the static text is overwritten by the next call. Null, after
// a debug line, once the number would reach six digits.
[[nodiscard]] const char* _ui_krn_unique_name(db_handle device, char* buffer);
