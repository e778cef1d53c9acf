// The start of the commands subsystem: fills the table through which the
// layers below reach the main-thread callback queue and the command
// manager (commands, registrations, palettes, values and attributes).
// Call it before the toolkit starts. Main thread only.
#pragma once

// Fills the commands table's queue and manager slots, keeping the others.
void _ui_commands_start();
