// This module reads the tracer from the process status and writes debugger
// text straight to the standard error descriptor.
#include "platform/plat_debug.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// The tracer is found by reading the kernel's status text into a stack buffer and parsing one
// field out of it, while output loops over write until the text is used up. A status that can't be
// opened counts as no debugger.
bool plat_debugger_present()
{
    const int descriptor = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    char status[4096];
    ssize_t length = 0;
    ssize_t got;
    while (length < static_cast<ssize_t>(sizeof status) - 1
           && (got = read(descriptor, status + length, sizeof status - 1 - length)) != 0) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        length += got;
    }
    close(descriptor);
    status[length] = '\0';
    const char* field = std::strstr(status, "\nTracerPid:");
    // The searched text is 11 characters long, newline and colon included, so parsing starts right
    // after the colon and strtol skips the blank before the number.
    return field && std::strtol(field + 11, nullptr, 10) != 0;
}

void plat_debug_output(const char* text)
{
    if (!text)
        return;
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, text, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text += written;
        left -= static_cast<size_t>(written);
    }
}
