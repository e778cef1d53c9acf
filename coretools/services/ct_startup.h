// The core services' start-up steps: the log object of the core services,
// whose first request of its logger starts the logging module. The steps
// join the lower layers' in the program's start-up (see btkstartup.h).
#pragma once

#include "coretools/services/ct_sysinfo.h"
#include "zarevud/baselib/srcsys/btkstartup.h"

// The core services' log object, built by the start-up and released at exit.
[[nodiscard]] CtEventLog* ct_event_log();

btkStartupSteps ct_startup_steps();
