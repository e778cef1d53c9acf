// The attached debugger: whether one watches the process, and the channel
// through which a program hands it text. On this host any tracer of the
// process counts as the debugger and its channel is the standard error
// descriptor, which a debugger session shows. Thread-safe; no state.
#pragma once

// True while a debugger (tracer) is attached to the process.
[[nodiscard]] bool plat_debugger_present();
// Hands text to the debugger; written whole and unbuffered.
void plat_debug_output(const char* text);
