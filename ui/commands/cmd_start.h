// The start of the commands subsystem: fills the table through which the
// platform layer, the kernel and the event loop reach the main-thread
// callback queue. Call it before the toolkit starts. Main thread only.
#pragma once

// Fills the commands table's main-thread slots, keeping the others.
void _ui_commands_start();
