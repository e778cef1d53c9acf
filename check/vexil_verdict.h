// The verdict of the check: one probe turned into passed or one of three
// failures, with the diagnostic lines that VEXILDBG switches on. Main thread
// only.
#pragma once

// Verdict codes.
constexpr int VEXIL_PASSED = 0;
constexpr int VEXIL_NO_DRIVER = 1;     // no driver, an unknown error, or no CUDA device
constexpr int VEXIL_OLD_DRIVER = 2;    // the driver's CUDA version is below the required one
constexpr int VEXIL_LOW_MEMORY = 3;    // no device has enough memory

// A device passes with at least this much memory.
constexpr unsigned long long VEXIL_MEMORY_THRESHOLD_MB = 4096;

// True when VEXILDBG exists (any value); set during static initialisation
// and never changed afterwards.
extern bool vexil_verbose;
// Sets vexil_verbose from the environment; run by a static initialiser.
void vexil_read_debug_switch();

// Probes once, prints, and returns a verdict code.
int vexil_check_verdict();
// "<major>.<minor>" of a version in the driver's encoding (10010 -> "10.1")
// in a buffer of at least 32 bytes; returns the buffer.
char* vexil_cuda_version_text(int version, char* buffer);
