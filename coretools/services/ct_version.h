// The build's identity: the machine type and its name table, the build
// stamp and the version stamp that message files and version checks carry.
// The build-code storage and the version buffer are process-wide and
// unlocked: main thread.
#pragma once

#include <cstdint>

inline constexpr int32_t CT_MACHINE_TYPE = 36; // "x86e_win64": it names data directories

[[nodiscard]] int32_t get_machine_type();
// ALT_QMT when it is set (also empty), else the name of the code's first
// row, else the empty text.
[[nodiscard]] const char* machine_type_name(int32_t code);

// The build code normalised to "YYYYWWD" (rewritten in place), or "INVALID"
// (the storage unchanged).
[[nodiscard]] const char* build_stamp();
// 1 for a week 0..53.
[[nodiscard]] int32_t build_week_valid(int32_t week);
// The release times ten followed by the build stamp: "3502020044".
[[nodiscard]] const char* version_stamp();
// The build stamp of an arbitrary code, normalised into out (8 bytes) or
// "INVALID"; out.
const char* build_stamp_of(const char* code, char* out);
