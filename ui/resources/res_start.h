// The start of the resource subsystem: fills the table through which the
// kernel and the UI database reach it. Call it before the toolkit starts.
// Main thread only.
#pragma once

// Fills the resource queries with this subsystem's operations.
void _ui_resources_start();
