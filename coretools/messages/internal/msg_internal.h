// Shared private declarations of the message modules.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "coretools/messages/msg_format.h"

struct dka;

// A va_list holds at most one slot per argument digit.
inline constexpr int32_t MSG_VA_SLOTS = 10;

// Takes count untyped slots (at most MSG_VA_SLOTS) from args; the number taken.
int32_t msg_args_from_va(MsgArg* slots, int32_t count, va_list args);

// The size of a message file, -1 when it cannot be told.
int64_t msg_file_size(dka* file);
