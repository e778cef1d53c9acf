// The event loop's part of the toolkit's start (ui_initialize, at the top of
// the toolkit, runs it around the layers' starts): the replaceable hooks
// bound before any layer starts, and the three start stages once every
// layer has filled its tables. Main thread only, once per process.
#pragma once

#include <cstdint>

// Binds the replaceable hooks not yet bound and checks the class and
// application names: 0, or -1 after a report.
int _ui_loop_bind_hooks(const char* class_name, const char* application);
// Takes the calling thread as the toolkit's, processes the arguments and
// runs the three start stages: the application's opening result, or -1
// after a report.
int _ui_loop_open_toolkit(int32_t* argc, char** argv, const char* class_name, const char* application);
