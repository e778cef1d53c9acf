// A palette's access stages around one check or execution: the access pre
// functions and the opening of the access brackets, later the closing of
// the brackets (from the one that refused, or all) and the access post
// functions. Shared by access evaluation and execution.
#pragma once

#include <cstdint>

#include "ui/commands/cmd_palette.h"

namespace uicmd {

struct access_stages {
    uicmd_palette_handle palette;
    const char* caller;
    int32_t audience;                  // of the opening's reports
    uicmd_func_node* refused = nullptr; // the bracket that refused its opening
    bool failed = false;               // a pre function or a bracket refused

    // Runs the pre functions and, when they pass, opens the brackets;
    // reports a refusal under caller.
    access_stages(uicmd_palette_handle stages_palette, const char* stages_caller, int32_t stages_audience);
    // Closes the brackets and runs the post functions: 0, or -1 (reported
    // to the COMMAND audience) when a post function failed.
    int close();
};

} // namespace uicmd
