// The version detection of the operating-system facade over a replaceable
// source of system answers, so that the correction steps can be run against
// any reported version.
#pragma once

#include <cstdint>

#include "platform/plat_system.h"

struct btkVersionSource {
    bool (*get_wide)(PlatOsVersionInfoExW* info);
    bool (*get_ansi)(PlatOsVersionInfoExA* info);
    // VerifyVersionInfo, "greater or equal" on major and minor.
    bool (*at_least)(uint32_t major, uint32_t minor);
    // SHCORE.DLL is loaded or can be loaded; *exports_dpi receives whether it
    // exports "GetProcessDpiAwareness".
    bool (*shcore)(bool* exports_dpi);
};

// The system's own answers.
extern const btkVersionSource btkVersionSource_System;

// Fills both records (their size fields set here): 1, or 0 when the system
// gives no version. utf8 picks how the ANSI record is made.
[[nodiscard]] int32_t btkDetectOSVersionFrom(const btkVersionSource* source, bool utf8, PlatOsVersionInfoExW* wide,
                                             PlatOsVersionInfoExA* ansi);
