// What the clipboard and drops share: the selection targets of clipboard
// formats, the conversion of a format's block to and from a target's
// bytes, and reading a selection through the layer's selection service.
#pragma once

#include "platform/plat_global.h"

#include <cstdint>
#include <string>
#include <vector>

// The targets that can stand for a format, the preferred one first (none
// for CF_BITMAP and unregistered numbers).
[[nodiscard]] std::vector<std::string> plat_selection_targets_of(uint32_t format);
// The block of a format made from a target's bytes: UTF-8 (Latin-1 for
// STRING) turned into zero-terminated UTF-16 with CR LF line ends for
// CF_UNICODETEXT, zero-terminated bytes with CR LF for CF_TEXT, the bytes
// themselves otherwise; null when it cannot be made.
[[nodiscard]] PlatHglobal plat_selection_block_from_target(uint32_t format, const std::string& target,
                                                          const std::string& bytes);
// The reverse: the bytes a target serves for a block (LF line ends for
// text, without the terminator). False when the block does not convert.
[[nodiscard]] bool plat_selection_target_from_block(uint32_t format, const std::string& target, PlatHglobal block,
                                                    std::string* bytes);

// Converts a selection (by name) to a target through the layer's own
// connection, waiting up to the time-out for each step; time is the X time
// of the request (0: the current time). True with the bytes (for 32-bit
// data, the host's longs) and the type's name.
[[nodiscard]] bool plat_selection_read(const char* selection, const std::string& target, unsigned long time,
                                       std::string* bytes, std::string* type);
