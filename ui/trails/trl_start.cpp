// This module implements the filling of the trails' slots of the commands
// table.
#include "ui/trails/trl_start.h"

#include "coretools/services/ct_diag.h"
#include "ui/trails/trl_coord.h"

namespace {

// Single step: the coordinator's flag, or the single-step run mode.
int single_step_active()
{
    return uitrl::_tc_get_single_step() != 0 || get_run_mode() == RUN_MODE_SINGLE_STEP ? 1 : 0;
}

} // namespace

void _ui_trails_fill_queries(ui_cmd_queries* table)
{
    table->tc_can_continue = uitrl::_tc_can_continue;
    table->tc_loop_waits = uitrl::_tc_idle;
    table->tc_set_single_step = uitrl::_tc_set_single_step;
    table->trail_single_step_active = single_step_active;
}
