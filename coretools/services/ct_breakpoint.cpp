// The breakpoint stack dump.
#include "coretools/services/ct_breakpoint.h"

#include "coretools/services/ct_stacktrace.h"

#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cstdlib>

namespace {

bool s_depth_read = false;
int32_t s_depth = 0;

} // namespace

int32_t wqn_breakpoint_frame_slots(int32_t depth)
{
    if (depth == 0)
        return 0;
    return depth < 0 || depth > WQN_MAX_FRAME_SLOTS ? WQN_MAX_FRAME_SLOTS : depth;
}

int32_t wqn_breakpoint_stack_dump()
{
    // The flag is set before the environment is read, so an unset variable also counts as read and
    // later changes to it have no effect.
    if (!s_depth_read) {
        s_depth_read = true;
        const char* text = btk_getenv("WQN_BREAKPOINT_STACK_DEPTH");
        // Unset, empty or non-numeric text gives 0, which turns the dump off.
        s_depth = text && text[0] ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : 0;
    }
    const int32_t slots = wqn_breakpoint_frame_slots(s_depth);
    if (slots > 0)
        stack_trace_dump(slots);
    return 0;
}
