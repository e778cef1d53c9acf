// The check program's start-up of the process's global objects: its own
// steps (the launch texts) merged with those of every layer below, run once
// before the entry function, right after the diagnostics switch is read.
#pragma once

#include <string>

// The launch texts of the installed product release found by the dialog;
// both empty after the start-up, freed at exit.
extern std::string* vexil_launch_texts[2];

// Runs the whole start-up sequence; later calls do nothing.
void vexil_run_startup();
