// What the clipboard and drops share: the selection targets of clipboard
// formats, the conversion of a format's block to and from a target's
// bytes, and reading a selection through the layer's selection service.
#pragma once

#include "platform/plat_global.h"

#include <cstddef>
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

// A read of another program's selection fails, as one left without an
// answer does, at its deadline (however long its pieces keep coming) or
// once it would take more than its ceiling of bytes.
constexpr uint32_t PLAT_SELECTION_READ_DEADLINE_MS = 10000;
constexpr size_t PLAT_SELECTION_READ_CEILING = size_t{256} << 20;
// At most this many answers in pieces go to other programs at once; a
// request past them is refused.
constexpr size_t PLAT_SELECTION_MOST_TRANSFERS = 16;

// The deadline of reads asked now, as a steady-clock tick in ms.
[[nodiscard]] uint64_t plat_selection_deadline();

// Converts a selection (by name) to a target through the layer's own
// connection, waiting up to the time-out for each step and failing at the
// deadline (plat_selection_deadline: several reads of one call may share
// one); time is the X time of the request (0: the current time). True
// with the bytes (for 32-bit data, the host's longs) and the type's name.
[[nodiscard]] bool plat_selection_read(const char* selection, const std::string& target, unsigned long time,
                                       uint64_t deadline, std::string* bytes, std::string* type);

// For tests: the deadline (ms) and ceiling (bytes) of reads asked from now
// on; 0 for either restores the product's.
void plat_selection_set_read_limits(uint32_t deadline_ms, size_t ceiling);

// What serving other programs holds once the service has handled what the
// server sent so far: the answers in pieces under way, and the copies of
// the clipboard's data they hold between them.
struct PlatSelectionServing {
    size_t transfers;
    size_t copies;
};
// For tests; false without a service.
[[nodiscard]] bool plat_selection_serving(PlatSelectionServing* serving);
