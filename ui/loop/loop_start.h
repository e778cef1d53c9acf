// The start of the event loop and public API: fills the tables through which
// the layers below reach the loop, before the kernel starts. Main thread
// only.
#pragma once

// Fills the loop table of the layers below with the loop's operations.
void _ui_loop_start();
