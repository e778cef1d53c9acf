// This module implements process handles: opening, ending, waiting for and
// reading the exit code of a process, and interrupting a process group.
#include "platform/plat_process.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_sync.h"
#include "platform/plat_utf16.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <csignal>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The process id of a process handle, or 0 (last error set).
pid_t process_of(PlatHandle process)
{
    // The kind is checked before the payload is read, because a handle of another kind would carry
    // a payload that is no process id. Process ids held in handles are above 0, so 0 is free to
    // mean failure.
    if (plat_handle_kind(process) != PlatHandleKind::Process) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<pid_t>(plat_handle_payload(process));
}

// Ended comes with exit information in siginfo_t, while Gone only says that a process that is no
// child no longer exists. After Failed, errno still holds the cause and the caller must read it
// before making another call.
enum class State { Running, Ended, Gone, Failed };

// Whether the process has ended, without collecting a child: an ended child
// stays a zombie so that its exit code can be read again.
State probe(pid_t pid, siginfo_t* info, bool block)
{
    siginfo_t local{};
    siginfo_t& out = info ? *info : local;
    // With WNOHANG, waitid also returns 0 when the child has not ended, so the return code alone
    // cannot tell the two apart. The id is cleared first, and only a real report fills in pid.
    out.si_pid = 0;
    int rc;
    do {
        rc = waitid(P_PID, static_cast<id_t>(pid), &out, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return out.si_pid == pid ? State::Ended : State::Running;
    // ECHILD leads to the existence test below, where EPERM also counts as running: the process
    // exists but may not be signalled.
    if (errno != ECHILD)
        return State::Failed;
    // Not a child of this process: only its existence can be seen.
    if (kill(pid, 0) == 0 || errno == EPERM)
        return State::Running;
    return State::Gone;
}

void sleep_milliseconds(uint32_t milliseconds)
{
    timespec pause = { static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L };
    // nanosleep writes the time left back into pause when a signal interrupts it, so the loop
    // sleeps only the remainder and not the whole span again.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

int64_t now_milliseconds()
{
    // The monotonic clock does not jump when the system time is set, which keeps the deadlines
    // computed from it valid.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

PlatHandle plat_open_process(uint32_t, int32_t, uint32_t process_id)
{
    const pid_t pid = static_cast<pid_t>(process_id);
    // Ids above the range of pid_t turn negative in the cast and are refused with 0, since kill
    // treats such numbers as process groups. Signal 0 tests existence without sending anything.
    if (pid <= 0 || (kill(pid, 0) != 0 && errno != EPERM)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return plat_handle_make(PlatHandleKind::Process, static_cast<uintptr_t>(pid));
}

PlatHandle plat_get_current_process()
{
    return plat_handle_make(PlatHandleKind::Process, static_cast<uintptr_t>(getpid()));
}

void plat_exit_now(uint32_t exit_code)
{
    // The host keeps only the low 8 bits of the code for whoever waits: 256 reads as 0 and 259 as
    // 3.
    _exit(static_cast<int>(exit_code));
}

int32_t plat_terminate_process(PlatHandle process, uint32_t)
{
    const pid_t pid = process_of(process);
    if (pid == 0)
        return 0;
    // A child that has ended but is not yet collected still accepts the signal, so the call
    // returns 1 for it as well.
    if (kill(pid, SIGKILL) != 0) {
        plat_set_last_error_from_errno(errno);
        return 0;
    }
    return 1;
}

// Probes at least once, so a timeout of 0 is a plain query. An endless wait on a child blocks
// inside probe; the other waits poll with pauses of 1, 2, 4, 8 and then 16 ms. The last pause is
// cut to the time left: with a timeout of 10 ms the pauses are about 1, 2, 4 and 3.
uint32_t plat_wait_for_process(PlatHandle process, uint32_t milliseconds)
{
    const pid_t pid = process_of(process);
    if (pid == 0)
        return PLAT_WAIT_FAILED;
    const int64_t deadline = now_milliseconds() + milliseconds;
    uint32_t pause = 1;
    for (;;) {
        const bool block = milliseconds == PLAT_INFINITE && pid != getpid();
        switch (probe(pid, nullptr, block)) {
        case State::Ended:
        case State::Gone:
            return PLAT_WAIT_OBJECT_0;
        case State::Failed:
            plat_set_last_error_from_errno(errno);
            return PLAT_WAIT_FAILED;
        case State::Running:
            break;
        }
        // Processes that are not children (and this one) are watched by polling.
        if (milliseconds != PLAT_INFINITE) {
            const int64_t left = deadline - now_milliseconds();
            if (left <= 0)
                return PLAT_WAIT_TIMEOUT;
            if (int64_t(pause) > left)
                pause = uint32_t(left);
        }
        sleep_milliseconds(pause);
        pause = pause < 16 ? pause * 2 : 16;
    }
}

int32_t plat_get_exit_code_process(PlatHandle process, uint32_t* exit_code)
{
    const pid_t pid = process_of(process);
    if (pid == 0)
        return 0;
    if (!exit_code) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    siginfo_t info{};
    switch (probe(pid, &info, false)) {
    case State::Running:
        *exit_code = PLAT_STILL_ACTIVE;
        return 1;
    // For a child that did not exit by itself, si_status holds the signal number, so SIGSEGV (11)
    // reads as 128 + 11 = 139.
    case State::Ended:
        *exit_code = info.si_code == CLD_EXITED ? static_cast<uint32_t>(info.si_status)
                                                : 128 + static_cast<uint32_t>(info.si_status);
        return 1;
    case State::Gone:
        plat_set_last_error(PLAT_ERROR_NOT_SUPPORTED);
        return 0;
    case State::Failed:
        break;
    }
    plat_set_last_error_from_errno(errno);
    return 0;
}

int32_t plat_generate_console_ctrl_event(uint32_t event, uint32_t process_group)
{
    if (event != PLAT_CTRL_C_EVENT && event != PLAT_CTRL_BREAK_EVENT) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A negative id addresses a whole process group, and 0 stays 0 when negated, which kill takes
    // as the caller's own group.
    if (kill(-static_cast<pid_t>(process_group), SIGINT) != 0) {
        plat_set_last_error_from_errno(errno);
        return 0;
    }
    return 1;
}

int32_t plat_query_full_process_image_name_w(PlatHandle process, uint32_t, char16_t* buffer, uint32_t* size)
{
    const pid_t pid = process_of(process);
    if (pid == 0)
        return 0;
    if (!buffer || !size) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(pid));
    char path[PATH_MAX];
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) {
        // A missing /proc entry is reported as a missing process rather than as a missing file.
        plat_set_last_error_from_errno(errno == ENOENT ? ESRCH : errno);
        return 0;
    }
    path[n] = '\0';
    const size_t length = plat_utf8_to_u16_buf(path, buffer, *size);
    // The length leaves out the terminator, so a length equal to *size already means that the text
    // did not fit.
    if (length >= *size) {
        plat_set_last_error(PLAT_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    *size = static_cast<uint32_t>(length);
    return 1;
}
