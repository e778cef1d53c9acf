// The start of the resource subsystem: fills the tables through which the
// kernel and the UI database reach it. Call it before the toolkit starts.
// Main thread only.
#pragma once

// Fills the kernel's resource services and the database's resource
// queries with this subsystem's operations.
void _ui_resources_start();
