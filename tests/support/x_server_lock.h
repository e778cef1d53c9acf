// The X server's focus, pointer and key map, and which window covers which,
// are shared by every test process on the display: a top-level window shown
// takes the focus (there is no window manager) and may cover another
// process's window. Fixtures that show top-level windows, read their pixels
// back or drive input hold this lock while their test runs, one process at
// a time.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class XServerLock {
public:
    XServerLock() = default;
    XServerLock(const XServerLock&) = delete;
    XServerLock& operator=(const XServerLock&) = delete;
    ~XServerLock()
    {
        if (m_fd >= 0)
            close(m_fd); // lets the lock go
    }
    // Waits for the lock of the display named by DISPLAY; false when it
    // cannot be had.
    bool Take()
    {
        const char* display = std::getenv("DISPLAY");
        const std::string path = std::string("/tmp/plat_display_input") + (display ? display : "") + ".lock";
        m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        return m_fd >= 0 && flock(m_fd, LOCK_EX) == 0;
    }

private:
    int m_fd = -1;
};
