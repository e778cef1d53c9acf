// The base library as a counted module: its start chooses the system-time
// hook and follows the text layer's module for the case operations; its
// table of replaceable operations holds the hook and the eight case
// operations. The use counter is atomic; while the first start runs, other
// starts answer E_IN_PROGRESS at once. Slots change by plain pointer stores
// from module callbacks; readers call through the slot every time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zarevud/baselib/btksync.h"
#include "zarevud/rtlcore/btk_text_table.h"

// The current system time as a file time (100-ns units since 1601).
using btkSystemTimeFn = uint64_t();

struct btkBaselibOpsTable {
    btkSystemTimeFn* system_time;           // 0
    BtkUtf8BufFn* mbs_lower_buf;            // 1: multibyte text to lower case into a buffer
    BtkUtf8AllocFn* mbs_lower_alloc;        // 2: ... into a new string
    BtkUtf8BufFn* mbs_upper_buf;            // 3
    BtkUtf8AllocFn* mbs_upper_alloc;        // 4
    BtkWideBufFn* wide_lower_buf;           // 5: wide text
    BtkWideAllocFn* wide_lower_alloc;       // 6
    BtkWideBufFn* wide_upper_buf;           // 7
    BtkWideAllocFn* wide_upper_alloc;       // 8
};
// Until the base library has started, slots 1 to 8 start it and go on
// through the slot.
extern btkBaselibOpsTable btkBaselibOps;

// The asynchronous core's service table begins with its system-time function,
// which the base library takes on machines without a precise system clock.
struct btkAsyncoreServices {
    btkSystemTimeFn* system_time;
};

// The system-time hooks: the default through the call table's
// GetSystemTimeAsFileTime, and the precise one of the system library.
uint64_t btkDefaultSystemTime();
uint64_t btkPreciseSystemTime();
// The current time through slot 0, raw and as {seconds since 1970,
// microseconds}.
uint64_t btk_get_system_filetime();
btkTimeValue btk_gettimeofday();

// Counted start: also registers btkBaselib_Term with the exit list, so each
// start is balanced at process exit. Answers the start's status (162 while
// the first start runs).
int32_t btkBaselib_Init();
// The same counted start without the exit registration.
int32_t btkBaselib_Acquire();
// Counted end; the last one ends the module.
void btkBaselib_Term();
// 33 before the first start and after the last end, 162 while the first
// start runs, then its result.
[[nodiscard]] int32_t btkBaselib_Status();
[[nodiscard]] int32_t btkBaselib_UseCount();

// The base library's table of standard-library file streams: empty at load
// and filled by nothing in this system; its owner closes a stream it puts
// there only through the release below.
constexpr int32_t BTK_BASELIB_FILE_SLOTS = 32;
[[nodiscard]] FILE** btkBaselib_FileTable();
// Closes the stream of every filled slot and clears the slot; the start-up
// of global objects registers it as an exit function. Single-threaded: it
// runs at exit.
void btkBaselib_ReleaseFiles();
