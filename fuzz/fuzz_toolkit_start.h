// What the component fuzz targets start with: the toolkit initialised
// once a process without graphics and without a trail, under the
// application name given. A process runs one target, so the first call's
// name is the process's.
#pragma once

#include <string>

#include "ui/toolkit/ui_toolkit.h"

// True once the toolkit has started; a failed start stays failed.
inline bool zv_fuzz_start_toolkit(const char* application)
{
    static const bool started = [application] {
        static std::string program = "fuzz";
        static std::string no_graphics = "-nographics";
        static std::string no_trail = "-uinolog";
        static char* argv[] = {program.data(), no_trail.data(), no_graphics.data(), nullptr};
        int32_t argc = 3;
        return ui_initialize(&argc, argv, application, application) == 0;
    }();
    return started;
}
