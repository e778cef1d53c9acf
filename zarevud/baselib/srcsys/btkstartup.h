// The ordered start-up of the process's global objects. Each layer offers
// its steps as a table of {place, step}; the program's start-up function
// merges the tables of every layer it links by place and runs the steps in
// that order before the entry function. A step does its work and then
// registers its clean-up with the exit list at once, so the clean-ups run in
// the reverse order at exit. Start-up runs on the first thread before any
// other thread exists.
#pragma once

#include <cstdint>

#include "zarevud/baselib/srcsys/btkeventkind.h"

struct btkStartupStep {
    int32_t place;      // the step's place in the process-wide order
    void (*run)();
};

struct btkStartupSteps {
    const btkStartupStep* steps;
    int32_t count;
};

// Runs the steps of the given tables, merged by place (a table's own steps
// keep their order).
void btk_startup_run(const btkStartupSteps* tables, int32_t table_count);

// The base toolkit's steps.
btkStartupSteps btkBaselib_StartupSteps();

class thrMTSafeStaticsSet;
// The process-wide set of statics under initialisation built by the
// start-up (null before it and after its exit function).
[[nodiscard]] thrMTSafeStaticsSet* btk_startup_statics_set();

// The kind drawn by the base toolkit's start-up after the poller's.
[[nodiscard]] int32_t btk_startup_event_kind();
