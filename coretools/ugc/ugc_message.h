// The user messages of the container files, shown by handle with the file
// name as argument. Messages go through one process-wide function, which
// tests may replace to see what is shown (main thread).
#pragma once

#include <cstdint>

enum : uint32_t {
    UGC_MSG_TOO_NEW = 0xE45019,
    UGC_MSG_TRUNCATED = 0xE4501A,
    UGC_MSG_CORRUPT = 0xE45035,
    UGC_MSG_TOO_NEW_ODD_ASSEMBLY = 0xE45040,
    UGC_MSG_TOO_NEW_ODD = 0xE45041,
    UGC_MSG_TOO_NEW_INTERNAL = 0xE4504E,
    UGC_MSG_EXTRA_BYTE = 0xE5703D,
};

using ugc_message_fn = void(uint32_t handle, const char16_t* file_name);
// Shows the message (through the message files when no function is set).
void ugc_user_message(uint32_t handle, const char16_t* file_name);
// Replaces the showing function (null: the message files); the previous one.
ugc_message_fn* ugc_user_message_set(ugc_message_fn* function);
