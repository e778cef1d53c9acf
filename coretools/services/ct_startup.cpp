// This module implements the core services' start-up steps.
#include "coretools/services/ct_startup.h"

#include <cstdlib>

namespace {

CtEventLog s_event_log;

void end_event_log()
{
    event_log_term(&s_event_log);
}

void build_event_log()
{
    event_log_init(&s_event_log);
    // Handlers given to std::atexit run in reverse order, so any that event_log_init registers on
    // the way run after end_event_log, which still finds what they tear down.
    std::atexit(end_event_log);
}

const btkStartupStep CORETOOLS_STEPS[] = {
    { 17, build_event_log },
};

}  // namespace

CtEventLog* ct_event_log()
{
    return &s_event_log;
}

btkStartupSteps ct_startup_steps()
{
    return { CORETOOLS_STEPS, int32_t(sizeof CORETOOLS_STEPS / sizeof CORETOOLS_STEPS[0]) };
}
