// The start of the dialogs subsystem: fills the table through which the
// kernel, the event loop and the resource manager reach the Dialog and
// desktop kinds and the dialog lists, and the commands table's slot the
// coordinator's status function answers from. Call it before the toolkit
// starts. Main thread only.
#pragma once

// Fills the kernel's dialogs table with this subsystem's operations.
void _ui_dialogs_start();
