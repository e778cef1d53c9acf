// Window back buffers and the contexts that draw on them. The buffer's
// pixels are the X image's own memory: in a shared-memory segment the
// server reads directly when MIT-SHM is there and attaches (a local
// server), else ordinary memory sent with XPutImage. Presenting waits for
// the server to have read the pixels, so drawing may go on at once.
#include "platform/display/internal/gdi_window.h"

#include "platform/display/internal/gdi_internal.h"
#include "platform/display/internal/plat_dc_hooks.h"
#include "platform/display/internal/plat_window_internal.h"
#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"
#include "platform/plat_lasterror.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace plat_gdi {

// Pixels live either in image (with a display) or in memory (without one). The contexts listed
// here hold plain views of those pixels, so whatever replaces the pixels must also refresh the
// contexts, as window_buffer_resize does.
struct WindowBuffer {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    // Decides both how the image is sent and how it is freed, so it has to change together with
    // image and shm.
    bool shared = false;
    std::vector<uint32_t> memory;  // the pixels of a window without an X side
    int32_t width = 0;
    int32_t height = 0;
    std::vector<PlatHdc> contexts;  // open on this buffer
    bool per_pixel_alpha = false;   // layered content shown with its own alpha
};

namespace {

// The contexts opened by this thread, which window_dcs_present walks to show drawing before they
// are released.
thread_local std::vector<PlatHdc> t_open_contexts;

bool s_attach_failed = false;
// Stands in for the current X error handler while a segment is being attached, and turns a refusal
// into a flag. Xlib's default handler would end the process.
int note_attach_error(Display*, XErrorEvent*) {
    s_attach_failed = true;
    return 0;
}

void release_image(WindowBuffer* b) {
    if (!b->image) return;
    if (b->shared) {
        XShmDetach(b->display, &b->shm);
        // Waits until the server has handled the detach before this side lets go of the segment.
        XSync(b->display, False);
        b->image->data = nullptr;
        XDestroyImage(b->image);
        shmdt(b->shm.shmaddr);
    } else {
        std::free(b->image->data);
        // XDestroyImage frees the data it still points to, so the pointer is cleared after the
        // explicit free to avoid freeing it twice.
        b->image->data = nullptr;
        XDestroyImage(b->image);
    }
    b->image = nullptr;
    b->shared = false;
}

// A shared-memory image, or null when the server cannot attach it.
XImage* shared_image(WindowBuffer* b, int32_t width, int32_t height) {
    // Each failure below gives back what was made so far and returns null, after which make_image
    // falls back to ordinary memory.
    if (!XShmQueryExtension(b->display)) return nullptr;
    XImage* image = XShmCreateImage(b->display, b->visual, unsigned(b->depth), ZPixmap, nullptr, &b->shm,
                                    unsigned(width), unsigned(height));
    if (!image) return nullptr;
    b->shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
    if (b->shm.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    b->shm.shmaddr = image->data = static_cast<char*>(shmat(b->shm.shmid, nullptr, 0));
    b->shm.readOnly = False;
    // The segment goes away with its last user, whatever happens to us.
    bool attached = b->shm.shmaddr != reinterpret_cast<char*>(-1);
    if (attached) {
        // Flushes out errors of earlier requests while the previous handler is still installed, so
        // that they are not taken for a failed attach.
        XSync(b->display, False);
        s_attach_failed = false;
        XErrorHandler previous = XSetErrorHandler(note_attach_error);
        XShmAttach(b->display, &b->shm);
        // X errors arrive asynchronously. Without this round trip the handler would be swapped
        // back before the server had answered the attach.
        XSync(b->display, False);
        XSetErrorHandler(previous);
        attached = !s_attach_failed;
        if (!attached) shmdt(b->shm.shmaddr);
    }
    // Marks the segment for removal now that both sides have tried to attach. The kernel keeps it
    // until the last user detaches, so it does not outlive the process even after a crash.
    shmctl(b->shm.shmid, IPC_RMID, nullptr);
    if (!attached) {
        image->data = nullptr;
        XDestroyImage(image);
        return nullptr;
    }
    std::memset(image->data, 0, size_t(image->bytes_per_line) * size_t(height));
    return image;
}

XImage* plain_image(WindowBuffer* b, int32_t width, int32_t height) {
    // calloc gives zeroed pixels of 4 bytes each. The image takes over the block, and
    // release_image frees it later.
    auto* data = static_cast<char*>(std::calloc(size_t(width) * size_t(height), 4));
    if (!data) return nullptr;
    XImage* image = XCreateImage(b->display, b->visual, unsigned(b->depth), ZPixmap, 0, data, unsigned(width),
                                 unsigned(height), 32, width * 4);
    if (!image) std::free(data);
    return image;
}

bool usable(const XImage* image) {
    // The drawing code works on 32-bit words laid out as 0xRRGGBB with blue in the lowest byte. A
    // visual with any other layout is turned down, because the pixels are shared with the server
    // without conversion.
    return image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
           image->blue_mask == 0xFF && image->byte_order == LSBFirst;
}

bool make_image(WindowBuffer* b, int32_t width, int32_t height) {
    // Replaces the buffer's pixels without releasing the previous image, so a caller that still
    // has one must set it aside first. The size fields change only on success.
    if (!b->display) {
        b->memory.assign(size_t(width) * size_t(height), 0);
        b->width = width;
        b->height = height;
        return true;
    }
    XImage* image = shared_image(b, width, height);
    b->shared = image != nullptr;
    if (!image) image = plain_image(b, width, height);
    if (!image) return false;
    // Stored before the format test so that release_image can dispose of it in the right way for
    // its kind.
    b->image = image;
    if (!usable(image)) {
        release_image(b);
        return false;
    }
    b->width = width;
    b->height = height;
    return true;
}

Surface surface_of_buffer(const WindowBuffer* b) {
    // The returned surface is a view that owns nothing and goes stale as soon as the buffer gets
    // new pixels. Rows in plain memory are width * 4 bytes apart, while an image brings its own
    // row length.
    if (!b->image)
        return {reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(b->memory.data())), ptrdiff_t(b->width) * 4, b->width,
                b->height, false};
    return {reinterpret_cast<uint8_t*>(b->image->data), b->image->bytes_per_line, b->width, b->height, false};
}

}  // namespace

WindowBuffer* window_buffer_create(Display* display, Window window, Visual* visual, int depth, int32_t width,
                                   int32_t height) {
    // Without a display the buffer is memory alone: drawn, never shown.
    if (display && (!visual || (depth != 24 && depth != 32))) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* b = new WindowBuffer();
    b->display = display;
    b->window = window;
    b->visual = visual;
    b->depth = depth;
    // A width or height below 1 is raised to 1, so a buffer has at least one pixel.
    if (!make_image(b, std::max(width, 1), std::max(height, 1))) {
        delete b;
        plat_set_last_error(PLAT_ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (display) b->gc = XCreateGC(display, window, 0, nullptr);
    return b;
}

// Contexts still open on the buffer are released first, without presenting, because they refer to
// its pixels. Each release takes itself out of the list, which ends the loop. Null is accepted.
void window_buffer_destroy(WindowBuffer* b) {
    if (!b) return;
    while (!b->contexts.empty()) window_dc_release(b->contexts.back(), false);
    release_image(b);
    if (b->gc) XFreeGC(b->display, b->gc);
    delete b;
}

bool window_buffer_resize(WindowBuffer* b, int32_t width, int32_t height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == b->width && height == b->height) return true;
    // Keep the old image until the new one holds the shared pixels.
    WindowBuffer old = *b;
    // Clearing the pointer keeps the old image from being touched while the new one is made; the
    // copy in old still holds it. On failure all the fields that make_image may have changed are
    // put back, and the contexts' surfaces remain valid.
    b->image = nullptr;
    if (!make_image(b, width, height)) {
        b->image = old.image;
        b->shared = old.shared;
        b->shm = old.shm;
        b->memory = std::move(old.memory);
        b->width = old.width;
        b->height = old.height;
        return false;
    }
    Surface from = surface_of_buffer(&old), to = surface_of_buffer(b);
    // Only the overlap is carried over. Going from 100x50 to 80x60 copies 80 pixels of 50 rows,
    // and the rest of the new image keeps its initial zeros.
    int32_t w = std::min(from.width, to.width), h = std::min(from.height, to.height);
    for (int32_t y = 0; y < h; ++y) std::memcpy(to.row(y), from.row(y), size_t(w) * 4);
    old.contexts.clear();
    // Only the image of the copy is released. The graphics context is the same one b still uses,
    // so it must not be freed here.
    release_image(&old);
    for (PlatHdc dc : b->contexts) {
        // Open contexts still point at the released pixels and have a clip worked out for the old
        // size, so both are renewed.
        dc->window_surface = to;
        invalidate_clip(dc);
    }
    return true;
}

bool window_buffer_present(WindowBuffer* b, const PlatRect* area) {
    if (!b->display) return true;
    PlatRect r = area ? *area : PlatRect{0, 0, b->width, b->height};
    // Cuts the area to the buffer. An empty result counts as success, as there is nothing to send.
    r = {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, b->width), std::min(r.bottom, b->height)};
    if (r.left >= r.right || r.top >= r.bottom) return true;
    unsigned w = unsigned(r.right - r.left), h = unsigned(r.bottom - r.top);
    // The alpha is written into the buffer itself, not into a copy, so later reads of these pixels
    // find it set.
    if (b->depth == 32 && !b->per_pixel_alpha) {
        // An ARGB window shows its alpha through the compositor: ordinary
        // windows stay opaque whatever alpha the drawing left.
        const Surface sf = surface_of_buffer(b);
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) sf.row(y)[x] |= 0xFF000000u;
    }
    if (b->shared) XShmPutImage(b->display, b->window, b->gc, b->image, r.left, r.top, r.left, r.top, w, h, False);
    else XPutImage(b->display, b->window, b->gc, b->image, r.left, r.top, r.left, r.top, w, h);
    // The server has read the pixels once it has answered.
    XSync(b->display, False);
    return true;
}

bool window_buffer_uses_shared_memory(const WindowBuffer* b) { return b->shared; }

void window_buffer_set_per_pixel_alpha(WindowBuffer* b, bool on) { b->per_pixel_alpha = on; }

PlatSize window_buffer_size(const WindowBuffer* b) { return {b->width, b->height}; }

PlatHdc window_dc_open(WindowBuffer* b, PlatHwnd window, PlatPoint origin, const pixman_region32_t* visible) {
    stock_bitmap();
    auto* dc = new PlatDcRecord();
    dc->kind = DcKind::window;
    dc->window = window;
    dc->buffer = b;
    dc->window_surface = surface_of_buffer(b);
    dc->device_offset = origin;
    // The region is copied, so the caller keeps its own and must still finish it. Without a region
    // no system clip is set. The deleter ends the pixman region before freeing it.
    if (visible) {
        auto region = std::shared_ptr<pixman_region32_t>(new pixman_region32_t, [](pixman_region32_t* r) {
            pixman_region32_fini(r);
            delete r;
        });
        pixman_region32_init(region.get());
        pixman_region32_copy(region.get(), const_cast<pixman_region32_t*>(visible));
        dc->system_clip = region;
    }
    init_state(dc);
    register_dc(dc);
    // Registered in the buffer's list and in this thread's list; window_dc_release takes it out of
    // both.
    b->contexts.push_back(dc);
    t_open_contexts.push_back(dc);
    return dc;
}

int32_t window_dc_release(PlatHdc dc, bool present) {
    if (!check_dc(dc) || dc->kind != DcKind::window) return 0;
    WindowBuffer* b = dc->buffer;
    if (present) {
        // The clip's extents are read and shown while the context is still intact. The steps below
        // take it apart, and the handle is gone after the delete.
        PlatRect e = clip_extents(dc);
        window_buffer_present(b, &e);
    }
    b->contexts.erase(std::remove(b->contexts.begin(), b->contexts.end(), dc), b->contexts.end());
    t_open_contexts.erase(std::remove(t_open_contexts.begin(), t_open_contexts.end(), dc), t_open_contexts.end());
    unregister_dc(dc);
    release_state(dc);
    delete dc;
    return 1;
}

void window_dcs_present() {
    // Shows what has been drawn so far and leaves the contexts open.
    for (PlatHdc dc : t_open_contexts) {
        PlatRect e = clip_extents(dc);
        window_buffer_present(dc->buffer, &e);
    }
}

// ---- The window layer's hooks ----

namespace {

// A window's buffer and the part of it that holds drawn pixels (what an
// exposure can be answered with).
struct Held {
    WindowBuffer* buffer = nullptr;
    pixman_region32_t drawn;
};

// Guards the window map and, through hook_acquire and hook_release, the screen copies. Helpers
// such as held_for expect it to be held already. It is not recursive, so a hook holding it must
// not call another hook that takes it.
std::mutex s_windows_lock;
std::unordered_map<PlatHwnd, Held>& windows() {
    // Allocated once and never freed, so the map is still there for calls made while the process
    // is shutting down.
    static auto* map = new std::unordered_map<PlatHwnd, Held>();
    return *map;
}

PlatSize window_size(PlatHwnd hwnd) {
    PlatRect r{};
    // A window whose rectangle cannot be read gives 0 by 0, which window_buffer_create then raises
    // to one pixel.
    if (!plat_get_window_rect(hwnd, &r)) return {0, 0};
    return {std::max(r.right - r.left, 1), std::max(r.bottom - r.top, 1)};
}

// Finds a window's entry and, when make is set, creates it on first use. The pointer stays good
// until the entry is erased, since an unordered_map does not move its elements.
Held* held_for(PlatHwnd hwnd, bool make) {
    auto it = windows().find(hwnd);
    if (it != windows().end()) return &it->second;
    if (!make) return nullptr;
    PlatSize size = window_size(hwnd);
    WindowBuffer* buffer = window_buffer_create(plat_window_x_display(hwnd), plat_window_x_window(hwnd),
                                                plat_window_x_visual(hwnd), plat_window_x_depth(hwnd), size.cx,
                                                size.cy);
    if (!buffer) return nullptr;
    // The map entry is added only once the buffer exists, so no entry is left with a null buffer.
    // The drawn region starts empty and needs the matching fini in hook_destroyed.
    Held& held = windows()[hwnd];
    held.buffer = buffer;
    pixman_region32_init(&held.drawn);
    return &held;
}

// ---- The screen ----
//
// A context of the desktop window on a thread with a display draws on a
// copy of the screen's pixels (those of the clip's box when a clip is
// given) read from the root window when the context is first drawn on or
// read from (a context taken only for the screen's facts reads none); at
// release the pixels the drawing changed are written back over every
// window there, in bands of equal runs, and nothing else is touched.

struct ScreenCopy {
    WindowBuffer* buffer = nullptr;
    PlatRect area{};                 // screen coordinates of the copy
    std::vector<uint32_t> before;    // the pixels as read
    bool fetched = false;            // the pixels have been read
};

std::unordered_map<PlatHdc, ScreenCopy>& screen_copies() {
    static auto* map = new std::unordered_map<PlatHdc, ScreenCopy>();
    return *map;
}

PlatRect clip_box(const PlatRect* clip, int clip_count, PlatRect screen) {
    if (!clip || clip_count <= 0) return screen;
    // Starts inside out, so the first non-empty rectangle sets all four sides. The rectangles (10,
    // 10, 20, 20) and (50, 5, 60, 15) give (10, 5, 60, 20). If all are empty the box stays
    // inverted and comes back as zeros.
    PlatRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int i = 0; i < clip_count; ++i) {
        if (clip[i].left >= clip[i].right || clip[i].top >= clip[i].bottom) continue;
        box = {std::min(box.left, clip[i].left), std::min(box.top, clip[i].top), std::max(box.right, clip[i].right),
               std::max(box.bottom, clip[i].bottom)};
    }
    box = {std::max(box.left, screen.left), std::max(box.top, screen.top), std::min(box.right, screen.right),
           std::min(box.bottom, screen.bottom)};
    if (box.left >= box.right || box.top >= box.bottom) return PlatRect{0, 0, 0, 0};
    return box;
}

// Reads the screen's pixels under a context of screen_acquire into its
// buffer, grown to the copy's size, and keeps them as read.
void fetch_screen(PlatHdc dc, ScreenCopy* copy) {
    WindowBuffer* buffer = copy->buffer;
    const PlatRect& area = copy->area;
    const int32_t width = std::max(area.right - area.left, 1), height = std::max(area.bottom - area.top, 1);
    // If the buffer cannot grow, fetched stays false and screen_release writes nothing back.
    if (!window_buffer_resize(buffer, width, height)) return;
    invalidate_clip(dc);
    if (area.right > area.left) {
        if (buffer->shared)
            XShmGetImage(buffer->display, buffer->window, buffer->image, area.left, area.top, AllPlanes);
        else
            XGetSubImage(buffer->display, buffer->window, area.left, area.top, unsigned(width), unsigned(height),
                         AllPlanes, ZPixmap, buffer->image, 0, 0);
    }
    const Surface pixels = surface_of_buffer(buffer);
    // The copy is packed without gaps between rows, whereas the image has its own row length, so
    // it is filled row by row. write_back compares against it later.
    copy->before.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&copy->before[size_t(y) * size_t(width)], pixels.row(y), size_t(width) * 4);
    copy->fetched = true;
}

PlatHdc screen_acquire(Display* display, PlatHwnd desktop, const PlatRect* clip, int clip_count) {
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const PlatRect area = clip_box(clip, clip_count, {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
    const int32_t width = std::max(area.right - area.left, 1), height = std::max(area.bottom - area.top, 1);
    // One pixel until the context is drawn on or read from.
    WindowBuffer* buffer = window_buffer_create(display, root, DefaultVisual(display, screen),
                                                DefaultDepth(display, screen), 1, 1);
    if (!buffer) return nullptr;
    // Drawing on the root window normally leaves out the parts covered by child windows. This mode
    // lets the write-back reach them too.
    XSetSubwindowMode(display, buffer->gc, IncludeInferiors);
    pixman_region32_t visible;
    pixman_region32_init(&visible);
    if (area.right > area.left) {
        if (clip && clip_count > 0) {
            // Clip rectangles come in screen coordinates and are moved into the copy's own, whose
            // corner is area's top left. With an empty area the visible region stays empty and
            // nothing can be drawn.
            for (int i = 0; i < clip_count; ++i)
                pixman_region32_union_rect(&visible, &visible, clip[i].left - area.left, clip[i].top - area.top,
                                           uint32_t(std::max(clip[i].right - clip[i].left, 0)),
                                           uint32_t(std::max(clip[i].bottom - clip[i].top, 0)));
            pixman_region32_intersect_rect(&visible, &visible, 0, 0, uint32_t(width), uint32_t(height));
        } else {
            pixman_region32_init_rect(&visible, 0, 0, uint32_t(width), uint32_t(height));
        }
    }
    // The negative origin lets callers use screen coordinates: with the area starting at x = 80,
    // screen x 100 lands on column 20 of the buffer.
    PlatHdc dc = window_dc_open(buffer, desktop, {-area.left, -area.top}, &visible);
    pixman_region32_fini(&visible);
    // The map's elements stay where they are while others come and go.
    ScreenCopy* copy = &screen_copies()[dc];
    *copy = ScreenCopy{buffer, area, {}, false};
    // The callback keeps a pointer into the map, so the entry must remain until the context is
    // being released.
    dc->fetch_pixels = [dc, copy] { fetch_screen(dc, copy); };
    return dc;
}

// The runs of one row whose colour changed: {start, end} pairs.
void changed_runs(const uint32_t* now, const uint32_t* before, int32_t width, std::vector<int32_t>* runs) {
    runs->clear();
    for (int32_t x = 0; x < width;) {
        // Only the colour bits are compared, so a change in the top byte alone does not count. If
        // columns 2, 3 and 7 differ, the runs are {2, 4, 7, 8}, each end lying just past the last
        // changed column.
        if (((now[x] ^ before[x]) & 0x00FFFFFF) == 0) {
            ++x;
            continue;
        }
        const int32_t start = x;
        while (x < width && ((now[x] ^ before[x]) & 0x00FFFFFF) != 0) ++x;
        runs->push_back(start);
        runs->push_back(x);
    }
}

void put_band(WindowBuffer* b, const PlatRect& area, const std::vector<int32_t>& runs, int32_t top, int32_t bottom) {
    // Sends each run as one rectangle from top up to, but not including, bottom. The source
    // position is in the buffer and the target is shifted by the area's corner. An empty list
    // sends nothing.
    for (size_t i = 0; i + 1 < runs.size(); i += 2) {
        const unsigned w = unsigned(runs[i + 1] - runs[i]), h = unsigned(bottom - top);
        if (b->shared)
            XShmPutImage(b->display, b->window, b->gc, b->image, runs[i], top, area.left + runs[i], area.top + top, w,
                         h, False);
        else
            XPutImage(b->display, b->window, b->gc, b->image, runs[i], top, area.left + runs[i], area.top + top, w, h);
    }
}

void write_back(const ScreenCopy& copy) {
    WindowBuffer* b = copy.buffer;
    const Surface pixels = surface_of_buffer(b);
    std::vector<int32_t> band, row;
    int32_t band_top = 0;
    for (int32_t y = 0; y < pixels.height; ++y) {
        changed_runs(pixels.row(y), &copy.before[size_t(y) * size_t(pixels.width)], pixels.width, &row);
        // Rows with the same runs grow the current band. If rows 3 to 5 all have {10, 20} and the
        // others none, a band starts at row 3 and is sent at row 6 as one block 10 wide and 3
        // high.
        if (row == band) continue;
        put_band(b, copy.area, band, band_top, y);
        band.swap(row);
        band_top = y;
    }
    put_band(b, copy.area, band, band_top, pixels.height);
    // The caller destroys the buffer next, so the server must have read the pixels by now.
    XSync(b->display, False);
}

// Releases a context of screen_acquire; false for any other context.
bool screen_release(PlatHdc dc) {
    // Looks the handle up by its value without reading through it, so any handle can be passed in
    // to find out whether it is a screen context.
    auto it = screen_copies().find(dc);
    if (it == screen_copies().end()) return false;
    ScreenCopy copy = std::move(it->second);
    screen_copies().erase(it);
    if (copy.fetched && copy.area.right > copy.area.left) write_back(copy);
    // Released without presenting, because write_back has already sent just the changed pixels;
    // presenting would send the whole clip area.
    window_dc_release(dc, false);
    window_buffer_destroy(copy.buffer);
    return true;
}

PlatHdc hook_acquire(PlatHwnd hwnd, uint32_t flags, const PlatRect* clip, int clip_count) {
    std::lock_guard<std::mutex> hold(s_windows_lock);
    // A desktop context goes to the screen only when the current thread has a display connection.
    // Otherwise it is treated like any window and gets a buffer of its own.
    if (hwnd && hwnd == plat_window_desktop_handle_or_null()) {
        if (Display* display = plat_display_connection(plat_queue_current()))
            return screen_acquire(display, hwnd, clip, clip_count);
    }
    Held* held = held_for(hwnd, true);
    if (!held) return nullptr;
    // Drawn as an ordinary window from now on: shown opaque until layered
    // content comes again.
    window_buffer_set_per_pixel_alpha(held->buffer, false);
    PlatRect client{};
    if (!plat_window_client_box(hwnd, &client)) return nullptr;
    PlatSize size = window_buffer_size(held->buffer);
    // The buffer covers the whole window, so the flag selects all of it and the default is only
    // the client box inside it.
    PlatRect area = flags & PLAT_DC_HOOK_WINDOW ? PlatRect{0, 0, size.cx, size.cy} : client;
    PlatPoint origin{area.left, area.top};
    pixman_region32_t visible;
    pixman_region32_init_rect(&visible, area.left, area.top, uint32_t(std::max(area.right - area.left, 0)),
                              uint32_t(std::max(area.bottom - area.top, 0)));
    if (clip && clip_count > 0) {
        pixman_region32_t limit;
        pixman_region32_init(&limit);
        for (int i = 0; i < clip_count; ++i)
            pixman_region32_union_rect(&limit, &limit, clip[i].left + origin.x, clip[i].top + origin.y,
                                       uint32_t(std::max(clip[i].right - clip[i].left, 0)),
                                       uint32_t(std::max(clip[i].bottom - clip[i].top, 0)));
        pixman_region32_intersect(&visible, &visible, &limit);
        pixman_region32_fini(&limit);
    }
    PlatHdc dc = window_dc_open(held->buffer, hwnd, origin, &visible);
    pixman_region32_fini(&visible);
    return dc;
}

int hook_release(PlatHwnd hwnd, PlatHdc dc) {
    std::lock_guard<std::mutex> hold(s_windows_lock);
    if (screen_release(dc)) return 1;
    Held* held = held_for(hwnd, false);
    if (!held || !check_dc(dc) || dc->kind != DcKind::window || dc->window != hwnd) return 0;
    // Everything the context was allowed to draw on is counted as drawn. This must come before the
    // release, which deletes the context and its clip.
    if (dc->system_clip) pixman_region32_union(&held->drawn, &held->drawn, dc->system_clip.get());
    return window_dc_release(dc, true);
}

int hook_present(PlatHwnd hwnd, const PlatRect* area) {
    std::lock_guard<std::mutex> hold(s_windows_lock);
    Held* held = held_for(hwnd, false);
    if (!held || !area) return -1;
    pixman_box32_t box{area->left, area->top, area->right, area->bottom};
    // Returns 0 only if the whole area has been drawn before. A partly drawn area is still sent,
    // but -1 tells the caller that the buffer could not answer for all of it.
    bool all = pixman_region32_contains_rectangle(&held->drawn, &box) == PIXMAN_REGION_IN;
    window_buffer_present(held->buffer, area);
    return all ? 0 : -1;
}

void hook_resized(PlatHwnd hwnd, int32_t width, int32_t height) {
    std::lock_guard<std::mutex> hold(s_windows_lock);
    Held* held = held_for(hwnd, false);
    if (!held) return;
    window_buffer_resize(held->buffer, width, height);
    // Uses the size the buffer really has, which is the old one if the resize failed. Pixels
    // gained by growing are not added to the drawn region, so an exposure there is not taken as
    // answered.
    PlatSize size = window_buffer_size(held->buffer);
    pixman_region32_intersect_rect(&held->drawn, &held->drawn, 0, 0, uint32_t(size.cx), uint32_t(size.cy));
}

void hook_destroyed(PlatHwnd hwnd) {
    std::lock_guard<std::mutex> hold(s_windows_lock);
    auto it = windows().find(hwnd);
    if (it == windows().end()) return;
    // Destroying the buffer also releases any contexts still open on it, so their handles end with
    // the window.
    window_buffer_destroy(it->second.buffer);
    pixman_region32_fini(&it->second.drawn);
    windows().erase(it);
}

int hook_fill_rect(PlatHdc dc, const PlatRect* rect, PlatHbrush brush) {
    // Small values are system colours plus one, as window classes give them.
    auto value = reinterpret_cast<uintptr_t>(brush);
    // A value of 6 therefore means system colour 5. The temporary brush lives only for this one
    // fill.
    if (value >= 1 && value <= 31) {
        PlatHbrush solid = plat_create_solid_brush(plat_get_sys_color(int32_t(value - 1)));
        int done = plat_fill_rect(dc, rect, solid);
        plat_delete_object(solid);
        return done;
    }
    return plat_fill_rect(dc, rect, brush);
}

int hook_region_rects(PlatHrgn handle, PlatRect* rects, int capacity) {
    auto* region = check<RegionObject>(handle, PLAT_OBJ_REGION);
    if (!region) return -1;
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&region->region, &count);
    // At most capacity rectangles are written, but the full count is returned, so a caller can
    // pass null first to learn how much room it needs.
    for (int i = 0; rects && i < std::min(count, capacity); ++i)
        rects[i] = {boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
    return count;
}

int hook_region_set_rects(PlatHrgn handle, const PlatRect* rects, int count) {
    auto* region = check<RegionObject>(handle, PLAT_OBJ_REGION);
    // Arguments are checked before the region is cleared, so a refused call leaves it as it was.
    // Empty or inverted rectangles are skipped, and a count of 0 empties the region.
    if (!region || count < 0 || (count > 0 && !rects)) return 0;
    pixman_region32_clear(&region->region);
    for (int i = 0; i < count; ++i)
        if (rects[i].left < rects[i].right && rects[i].top < rects[i].bottom)
            pixman_region32_union_rect(&region->region, &region->region, rects[i].left, rects[i].top,
                                       uint32_t(rects[i].right - rects[i].left),
                                       uint32_t(rects[i].bottom - rects[i].top));
    return 1;
}

void hook_delete_region(PlatHrgn region) { plat_delete_object(region); }

// Layered content: the source's pixels become the buffer's from its corner,
// alpha included with per-pixel alpha, opaque otherwise; key-coloured
// pixels turn transparent.
int hook_update_layered(PlatHwnd hwnd, PlatHdc source, const PlatPoint* source_origin, const PlatSize* size,
                        PlatColorRef key, const PlatBlendFunction* blend, uint32_t flags) {
    constexpr uint32_t colour_key = 0x1, alpha = 0x2;
    if (!check_dc(source)) return 0;
    std::lock_guard<std::mutex> hold(s_windows_lock);
    Held* held = held_for(hwnd, true);
    if (!held) return 0;
    PlatSize buffer_size = window_buffer_size(held->buffer);
    PlatSize copy = size ? *size : buffer_size;
    PlatPoint from = source_origin ? *source_origin : PlatPoint{0, 0};
    // Opened without a visible region, so no system clip limits the copy to the client area.
    PlatHdc dc = window_dc_open(held->buffer, hwnd, {0, 0}, nullptr);
    plat_bit_blt(dc, 0, 0, copy.cx, copy.cy, source, from.x, from.y, PLAT_SRCCOPY);
    bool per_pixel = (flags & alpha) && blend && (blend->AlphaFormat & PLAT_AC_SRC_ALPHA);
    // A colour key also needs the buffer's alpha to be respected. Otherwise presenting would make
    // the key-coloured pixels opaque again.
    window_buffer_set_per_pixel_alpha(held->buffer, per_pixel || (flags & colour_key));
    const Surface& sf = surface_of(dc);
    uint32_t key_pixel = to_pixel(key & 0x00FFFFFF);
    int32_t w = std::min(copy.cx, sf.width), h = std::min(copy.cy, sf.height);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t& p = sf.row(y)[x];
            // A key match clears only the alpha and keeps the colour bits, which hook_key_shape
            // compares later. Other pixels become opaque unless the source brought its own alpha.
            if ((flags & colour_key) && (p & 0x00FFFFFF) == key_pixel) p &= 0x00FFFFFF;
            else if (!per_pixel) p |= 0xFF000000;
        }
    // Released without presenting, since the area is shown below, after the alpha has been settled
    // and the drawn region extended.
    window_dc_release(dc, false);
    PlatRect shown{0, 0, std::max(w, 0), std::max(h, 0)};
    pixman_region32_union_rect(&held->drawn, &held->drawn, 0, 0, uint32_t(shown.right), uint32_t(shown.bottom));
    window_buffer_present(held->buffer, &shown);
    return 1;
}

int hook_key_shape(PlatHwnd hwnd, PlatColorRef key, PlatRect* rects, int capacity) {
    std::lock_guard<std::mutex> hold(s_windows_lock);
    Held* held = held_for(hwnd, false);
    if (!held) return -1;
    PlatHdc dc = window_dc_open(held->buffer, hwnd, {0, 0}, nullptr);
    if (!dc) return -1;
    const Surface& sf = surface_of(dc);
    const uint32_t key_pixel = to_pixel(key & 0x00FFFFFF);
    pixman_region32_t shape;
    pixman_region32_init(&shape);
    for (int32_t y = 0; y < sf.height; ++y) {
        const uint32_t* row = sf.row(y);
        // Collects every run of pixels that differ from the key, one row at a time. In a row of
        // key, a, b, key the run starts at 1 and is 2 wide. The union merges matching rows into
        // larger rectangles.
        for (int32_t x = 0; x < sf.width;) {
            if ((row[x] & 0x00FFFFFF) == key_pixel) {
                ++x;
                continue;
            }
            const int32_t start = x;
            while (x < sf.width && (row[x] & 0x00FFFFFF) != key_pixel) ++x;
            pixman_region32_union_rect(&shape, &shape, start, y, uint32_t(x - start), 1);
        }
    }
    // The row pointers are no longer needed here, as the shape is held in its own region.
    window_dc_release(dc, false);
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&shape, &count);
    for (int i = 0; rects && i < std::min(count, capacity); ++i)
        rects[i] = {boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
    pixman_region32_fini(&shape);
    return count;
}

const PlatDcHooks s_window_dc_hooks = {
    .size = sizeof(PlatDcHooks),
    .acquire_window_dc = hook_acquire,
    .release_window_dc = hook_release,
    .present = hook_present,
    .window_resized = hook_resized,
    .window_destroyed = hook_destroyed,
    .fill_rect = hook_fill_rect,
    .region_rects = hook_region_rects,
    .region_set_rects = hook_region_set_rects,
    .delete_region = hook_delete_region,
    .update_layered = hook_update_layered,
    .key_shape = hook_key_shape,
};

// The window layer finds the drawing layer through the table from the
// start: this file is linked whenever anything draws.
const bool s_installed = [] {
    // Runs while static objects are being initialised, before main, so the table is in place
    // without an explicit set-up call.
    plat_set_dc_hooks(&s_window_dc_hooks);
    return true;
}();

}  // namespace

}  // namespace plat_gdi
