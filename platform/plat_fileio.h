// Reading, writing, positioning and sizing open files in the shape of the
// Windows file-handle calls (descriptor handles of plat_handle.h), and the
// C runtime's descriptor-to-handle and change-of-size calls. Failures return
// the call's failure value and set the per-thread last error. Thread-safe;
// the file position is the descriptor's, shared by everyone holding it.
#pragma once

#include "platform/plat_handle.h"

#include <cstdint>

// Origins of plat_set_file_pointer_ex.
constexpr uint32_t PLAT_FILE_BEGIN = 0;
constexpr uint32_t PLAT_FILE_CURRENT = 1;
constexpr uint32_t PLAT_FILE_END = 2;

// ReadFile: up to count bytes at the file position; *read (when given) gets
// the count, 0 at the end of the file. 1 on success, 0 on failure.
int32_t plat_read_file(PlatHandle file, void* buffer, uint32_t count, uint32_t* read);
// WriteFile: count bytes at the file position (retried until all are
// written or the host fails); *written (when given) gets the count.
int32_t plat_write_file(PlatHandle file, const void* data, uint32_t count, uint32_t* written);
// SetFilePointerEx: moves the position; *position (when given) gets the new
// one. A position before the start fails with PLAT_ERROR_NEGATIVE_SEEK.
int32_t plat_set_file_pointer_ex(PlatHandle file, int64_t distance, int64_t* position, uint32_t origin);
// SetEndOfFile: the file ends at its position.
int32_t plat_set_end_of_file(PlatHandle file);

constexpr uint32_t PLAT_ERROR_NEGATIVE_SEEK = 131;

// _get_osfhandle: the handle of a descriptor; PLAT_INVALID_HANDLE_VALUE for
// a negative one.
[[nodiscard]] PlatHandle plat_get_osfhandle(int descriptor);
// _chsize_s: sets the size of the descriptor's file; 0, or an errno value.
int plat_chsize(int descriptor, int64_t size);
