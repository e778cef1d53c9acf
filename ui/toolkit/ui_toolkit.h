// The start of the whole toolkit: ui_initialize starts every layer from the
// bottom up, each filling the tables through which the layers below it call
// it, then runs the start stages. Main thread only, once per process.
#pragma once

#include <cstdint>

// Binds the replaceable hooks, checks the names and runs the three start
// stages; 0, or -1 after a report. A second call answers the first call's
// result and binds nothing.
int ui_initialize(int32_t* argc, char** argv, const char* class_name, const char* application);

// Fills the tables of every layer above the kernel again, from the bottom
// up, as ui_initialize does before its start stages: for a process that
// emptied them (closing the database with them) and opens the toolkit anew.
void _ui_toolkit_start_layers();
