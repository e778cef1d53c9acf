// The drawing side of windows, for the window layer: a window's back buffer
// of 32-bit pixels (shared memory with the X server when MIT-SHM works, an
// ordinary image otherwise), its presentation with XShmPutImage or
// XPutImage, and device contexts that draw on it. The window layer owns the
// windows and their update regions and decides what is visible; this side
// owns the pixels and the contexts. A buffer and its contexts are used on
// the thread of the X connection they were made with.
#pragma once

#include "platform/display/plat_gdi.h"

#include <X11/Xlib.h>
#include <pixman.h>

namespace plat_gdi {

struct WindowBuffer;

// A buffer for the window's client area on the connection; null when the
// visual has no 32-bit pixel layout this layer draws (depth 24 or 32,
// 0xFF0000, 0xFF00, 0xFF masks).
WindowBuffer* window_buffer_create(Display* display, Window window, Visual* visual, int depth, int32_t width,
                                   int32_t height);
// Also closes the contexts still open on it.
void window_buffer_destroy(WindowBuffer* buffer);
// A new size; the pixels both sizes share are kept, new ones are 0.
bool window_buffer_resize(WindowBuffer* buffer, int32_t width, int32_t height);
// Shows the area (buffer pixels; null: all of it) in the window.
bool window_buffer_present(WindowBuffer* buffer, const PlatRect* area);
bool window_buffer_uses_shared_memory(const WindowBuffer* buffer);
// Whether a depth-32 buffer shows its own alpha (layered content) or is
// made opaque when presented (every other window).
void window_buffer_set_per_pixel_alpha(WindowBuffer* buffer, bool on);
PlatSize window_buffer_size(const WindowBuffer* buffer);

// A context on the buffer for a window whose client corner lies at origin in
// the buffer; drawing stays inside visible (buffer pixels; null: the whole
// buffer).
PlatHdc window_dc_open(WindowBuffer* buffer, PlatHwnd window, PlatPoint origin, const pixman_region32_t* visible);
// Ends a context of window_dc_open, showing what it may have drawn (its
// visible area) when present is set.
int32_t window_dc_release(PlatHdc dc, bool present);
// Shows the visible areas of the thread's open window contexts (GdiFlush).
void window_dcs_present();

}  // namespace plat_gdi
