// Directory change notifications in the shape of the Windows calls, over
// one inotify instance for the process with a watch per folder. A handle is
// signalled once a change of the kinds asked for happened in the folder
// (not below it) or the folder itself went away; it stays signalled until
// it is closed. Thread-safe: the watch table has its own lock.
#pragma once

#include "platform/plat_handle.h"

#include <cstdint>

// Change kinds (FILE_NOTIFY_CHANGE_*).
constexpr uint32_t PLAT_NOTIFY_FILE_NAME = 0x1;
constexpr uint32_t PLAT_NOTIFY_DIR_NAME = 0x2;
constexpr uint32_t PLAT_NOTIFY_ATTRIBUTES = 0x4;
constexpr uint32_t PLAT_NOTIFY_SIZE = 0x8;
constexpr uint32_t PLAT_NOTIFY_LAST_WRITE = 0x10;
constexpr uint32_t PLAT_NOTIFY_SECURITY = 0x100;

// FindFirstChangeNotification: a ChangeWatch handle, or
// PLAT_INVALID_HANDLE_VALUE with the last error set (a missing folder, a
// subtree request, which the host cannot watch, or no watches left).
PlatHandle plat_find_first_change_notification_a(const char* path, int32_t subtree, uint32_t filter);
PlatHandle plat_find_first_change_notification_w(const char16_t* path, int32_t subtree, uint32_t filter);
// A zero-time wait on the handle: 1 signalled, 0 not, -1 not a live handle.
int32_t plat_change_notification_signalled(PlatHandle handle);
// FindCloseChangeNotification: 1, or 0 with PLAT_ERROR_INVALID_HANDLE.
int32_t plat_find_close_change_notification(PlatHandle handle);
