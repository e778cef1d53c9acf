// The stack dump that the UI's trail breakpoints and message reporter ask
// for, sized by WQN_BREAKPOINT_STACK_DEPTH (read once per process).
#pragma once

#include <cstdint>

inline constexpr int32_t WQN_MAX_FRAME_SLOTS = 256;

// Dumps the calling thread's stack when the depth setting is non-zero; 0.
int32_t wqn_breakpoint_stack_dump();
// The frame slots a dump uses for a depth setting: 0 when off, at most 256
// (a negative setting counts as more); the last slot holds the list's end
// mark, so a dump prints at most one frame fewer.
[[nodiscard]] int32_t wqn_breakpoint_frame_slots(int32_t depth);
