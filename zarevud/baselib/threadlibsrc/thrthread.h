// The thread library's threads, exit callbacks and traps. A thrThread runs
// its Run and Finish on a worker: an OS thread the library made, which after
// the run parks on the idle list (at most 15) and is woken for the next
// start. Starting needs threading on (thrEnableThreading); without it the
// process ends with "Threading must be enabled before using threads". Run and
// Finish run under the library's exception filter: a fault marks the thread
// crashed and calls its Crash. Traps unwind, per thread, to the innermost
// thrTrap_Catch whose mask has the trap's code. All entries are thread-safe;
// a thread object belongs to its creator, who must not delete it while it
// runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zarevud/baselib/btksync.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"

struct thrWorker;
class thrThread;

using thrRunFn = void(thrThread* thread);
// (thread, message or null)
using thrCrashFn = void(thrThread* thread, const char* message);
using thrHookFn = void(thrThread* thread);
using thrExitFn = void(void* argument);

// One exit callback.
struct thrOnExitFuncReg {
    void* argument;
    thrExitFn* function;
};

// Priorities; each maps to an OS priority through GetWinPriority.
enum thrThreadPriority : int32_t {
    THR_PRIORITY_NORMAL = 0,
    THR_PRIORITY_LOWEST = 1,
    THR_PRIORITY_BELOW_NORMAL = 2,
    THR_PRIORITY_DEFAULT = 3, // acts as normal
    THR_PRIORITY_ABOVE_NORMAL = 4,
    THR_PRIORITY_HIGHEST = 5,
};

// States of a thread.
constexpr int32_t THR_STATE_STARTING = 0;
constexpr int32_t THR_STATE_STARTED = 1;
constexpr int32_t THR_STATE_FINISHED = 2;
constexpr int32_t THR_STATE_CRASHED = 3;

// Modes of a start: 1 detached (Join returns at once, always a new OS
// thread that ends after the run); any other value joinable.
constexpr int32_t THR_MODE_DETACHED = 1;
constexpr int32_t THR_MODE_JOINABLE = 2;

class thrThread : public thrBaseObject {
public:
    // delete_when_finished 1: the worker deletes the object after its run
    // instead of signalling Join.
    explicit thrThread(uint8_t delete_when_finished = 0);
    ~thrThread() override;

    // Calls the run function with the thread.
    virtual void Run();
    // The pre-exit hook, then the exit callbacks newest first (each freed).
    virtual void Finish();
    // Calls the crash callback.
    virtual void Crash(const char* message);

    // Each returns the previous one.
    thrRunFn* SetRunFunction(thrRunFn* function);
    thrCrashFn* SetCrashCallback(thrCrashFn* callback);
    thrHookFn* SetPreExitHook(thrHookFn* hook);

    // Appends an exit callback to the thread's list; true.
    static bool AddExitCallback(thrThread* thread, thrExitFn* function, void* argument);
    // Starts the thread on a parked worker (default stack size, mode not 1)
    // or a new OS thread; false when no OS thread could be made.
    static bool Start(thrThread* thread, int mode, size_t stack_size, int priority);
    static bool StartDefault(thrThread* thread, int mode);
    static bool StartWithPriority(thrThread* thread, int mode, int priority);
    // Waits until the thread's run has finished; at once while threading is
    // off, in mode 1, or on the thread's own OS thread.
    static void Join(thrThread* thread);
    static void JoinEntry(thrThread* thread);
    // The OS priority (-2 .. 2) of a thrThreadPriority; another value ends
    // the process with "Unrecognized thrThreadPriority".
    static int GetWinPriority(int priority);

    [[nodiscard]] int32_t State() const;
    [[nodiscard]] int32_t Mode() const { return m_mode; }
    [[nodiscard]] uintptr_t Argument() const { return m_argument; }
    void SetArgument(uintptr_t argument) { m_argument = argument; }
    // The name of the worker it last ran on ("" before the first start).
    [[nodiscard]] const char* Name() const;

protected:
    uint8_t m_delete_when_finished;
    thrRunFn* m_run = nullptr;
    thrCrashFn* m_crash;
    thrHookFn* m_pre_exit;
    int32_t m_state = THR_STATE_STARTING; // under the thread-state lock
    uintptr_t m_argument = 0;
    int32_t m_mode = THR_MODE_JOINABLE;

private:
    friend struct thrWorkerAccess;
    static void mark_started(thrThread* thread);

    thrWorker* m_worker = nullptr;    // the worker it runs or ran on
    btkHandle m_finished = nullptr;   // manual-reset, created set
    void* m_os_thread = nullptr;      // the OS thread of the current start (the worker owns it)
    uint32_t m_os_thread_id = 0;
    btkXArray<thrOnExitFuncReg*> m_exit_callbacks;
};

// A thread that runs a plain function, which reads its argument back with
// Argument().
class thrCThread : public thrThread {
public:
    explicit thrCThread(uint8_t delete_when_finished = 0);

    operator thrCThread*() override { return this; }

    void Run() override;
    // thrThread's Finish, then the post-exit hook.
    void Finish() override;
    void Crash(const char* message) override;

    thrRunFn* SetFunction(thrRunFn* function);
    thrCrashFn* SetCCrashCallback(thrCrashFn* callback);
    thrHookFn* SetPostExitHook(thrHookFn* hook);

private:
    thrRunFn* m_function = nullptr;
    thrCrashFn* m_c_crash;
    thrHookFn* m_post_exit;
};

// A new thrCThread without a function, or null.
[[nodiscard]] thrCThread* thrCreateCThread();

// Appends to the calling library thread's exit callbacks: 1, or 0 when the
// caller is not running a library thread.
int32_t thrRegisterThreadExitCallback(thrExitFn* function, void* argument);

// The library thread the caller runs, or null.
[[nodiscard]] thrThread* thrCurrentThread();

// Work counter kept by callers (only with threading on).
void thrAddThreadCount(int32_t n);
void thrSubThreadCount(int32_t n);
[[nodiscard]] int32_t thrThreadCount();
// Library threads started and not yet ended.
[[nodiscard]] int32_t thrRunningThreadCount();

// The orderly stop of the workers: sets the shutting-down flag, wakes every
// parked worker to leave and waits until the last worker, parked or still
// running its thread, has ended and released its per-thread runtime data (at
// most timeout). True when none is left. Workers that finish later leave.
// Switching threading on registers it to run at exit, ahead of the runtime's
// shutdown.
bool thrShutdownWorkers(btkTimeValue timeout);
// Workers parked on the idle list now.
[[nodiscard]] int32_t thrParkedWorkerCount();

// The process-shared "THR_UNHANDLED" hook (looked up once), or null.
using thrUnhandledHookFn = void(const char* message);
[[nodiscard]] thrUnhandledHookFn* thrGetUnhandledHook();
// Calls the "THR_UNHANDLED" hook with the message; without one ends the
// process through the crash routine with the message ("Crash in secondary
// thread" for null).
void thrDefaultCrashCallback(thrThread* thread, const char* message);

// ---- Traps -------------------------------------------------------------------------------

// A clean-up call of a trap frame: its function gets the 16 words.
using thrTrapCleanupFn = void(const intptr_t* words);
using thrTrapBodyFn = void(void* argument);

struct thrTrapRecord;

// Runs function(argument) inside a new innermost trap frame catching the
// codes of mask. 0 when the function returned; 1 when a trap of the mask
// was raised inside it (the frames between were unwound, their objects
// destroyed). A trap for an outer frame passes through.
int thrTrap_Catch(int32_t mask, thrTrapBodyFn* function, void* argument);
// Adds a clean-up call at the end of the innermost frame's list; false
// without a frame or memory.
bool thrTrap_AddCleanup(thrTrapCleanupFn* function, const intptr_t words[16]);
// Releases the caller's mutexes, runs the clean-up calls of the frames from
// the innermost outwards and unwinds to the first frame whose mask has a bit
// of code. Without frames nothing happens; with traps disabled the trap is
// kept until thrTrap_Enable; when no frame takes it " ALL TRAPS EXAUSTED\n"
// is printed and the call returns.
void thrTrap_Raise(int32_t code);
[[nodiscard]] int32_t thrTrap_Enabled();
thrTrapRecord* thrTrap_Disable();
// Enables traps and delivers a trap kept while they were disabled.
void thrTrap_Enable();
[[nodiscard]] thrTrapRecord* thrTrap_Record();
