// This module implements window creation and destruction in the Windows
// message order, the default window procedure, window words, text and the
// window tree. A destroyed window's record is unlinked at once (its handle
// dies) but freed only when no window procedure of its thread is running,
// since one may still hold it.
#include "platform/display/internal/plat_dc_hooks.h"
#include "platform/display/internal/plat_window_internal.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_menu.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_screen.h"
#include "platform/plat_lasterror.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unistd.h>

namespace {

// Top-level windows of every thread, front-most first (topmost ones lead).
std::vector<PlatHwnd> s_top_levels;

// The desktop has a record like other windows but no queue, class or procedure, so
// plat_window_call answers 0 for it before it would touch the queue.
PlatWindow s_desktop_record;
// Read and written under the handles lock. It turns true when make_desktop has filled the record,
// so a reader that sees true sees a complete desktop.
bool s_desktop_ready = false;

void make_desktop();

// Windows APIs pass small integer identifiers in the place of a name pointer. Values below
// 0x10000, null included, must not be read as text: 0x8002 is an identifier here, 0x10000 a
// pointer.
bool is_int_name(const char16_t* name)
{
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

// Finds the list that holds the window among its siblings: the parent's children or the top-level
// list. The answer is null for a message-only window without a parent and for a parent whose
// handle no longer resolves. It points into a live vector, so the caller must hold the handles
// lock for as long as it uses the list.
std::vector<PlatHwnd>* sibling_list(PlatWindow* window)
{
    if (window->parent) {
        PlatWindow* parent = plat_window_from_handle(window->parent);
        return parent ? &parent->children : nullptr;
    }
    return window->message_only ? nullptr : &s_top_levels;
}

// Reads parent, message_only and ex_style from the record, so these must be set before the call. A
// message-only window enters no list.
void link_window(PlatWindow* window)
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    if (window->parent) {
        // New children go to the bottom: creation order is tab order.
        if (PlatWindow* parent = plat_window_from_handle(window->parent))
            parent->children.push_back(window->handle);
    } else if (!window->message_only) {
        // A topmost window goes to the very front, a plain one just behind the last topmost one.
        // With T1, T2, A, B in the list, a new plain C gives T1, T2, C, A, B, and a new topmost T3
        // gives T3, T1, T2, A, B.
        auto at = s_top_levels.begin();
        if (!(window->ex_style & PLAT_WS_EX_TOPMOST)) {
            while (at != s_top_levels.end()) {
                PlatWindow* other = plat_window_from_handle(*at);
                if (!other || !(other->ex_style & PLAT_WS_EX_TOPMOST))
                    break;
                ++at;
            }
        }
        s_top_levels.insert(at, window->handle);
    }
}

// The list is found through the window's current parent, so this must run before the parent field
// changes. A handle that is not in the list leaves it as it was.
void unlink_window(PlatWindow* window)
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    if (std::vector<PlatHwnd>* list = sibling_list(window))
        list->erase(std::remove(list->begin(), list->end(), window->handle), list->end());
}

// The update region must have been initialised, since it is finished here without a test. The
// handle must be out of the table by now, or a lookup could return freed memory.
void free_record(PlatWindow* window)
{
    pixman_region32_fini(&window->update);
    delete window;
}

// WM_DESTROY to the window, then to each child (parent first).
void send_destroy(PlatHwnd hwnd)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    if (!window)
        return;
    plat_window_call(window, PLAT_WM_DESTROY, 0, 0);
    // The procedure may have destroyed the window during WM_DESTROY, so the pointer is fetched
    // again by handle before its children are read.
    window = plat_window_from_handle(hwnd);
    if (!window)
        return;
    // Works on a copy because the children's procedures may create, move or destroy siblings and
    // so change the vector. A child that has gone meanwhile is skipped by the lookup at the top of
    // the recursive call.
    const std::vector<PlatHwnd> children = window->children;
    for (PlatHwnd child : children)
        send_destroy(child);
}

// Unlinks the window and its children (children first), each with its
// WM_NCDESTROY unless the window never had a message (a creation a hook
// refused), and hands the records to the graveyard.
enum class LastMessage { Send, Withhold };
// Every call out may end the window from inside, so the record is looked up again after the
// children and after WM_NCDESTROY. If it is gone, the nested call has already done the rest.
void finish_destroy(PlatHwnd hwnd, LastMessage last = LastMessage::Send)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    if (!window)
        return;
    // Each recursive call removes its child from this window's list, so the loop must run over a
    // copy.
    const std::vector<PlatHwnd> children = window->children;
    for (PlatHwnd child : children)
        finish_destroy(child);
    window = plat_window_from_handle(hwnd);
    if (!window)
        return;
    if (last == LastMessage::Send)
        plat_window_call(window, PLAT_WM_NCDESTROY, 0, 0);
    window = plat_window_from_handle(hwnd);
    if (!window)
        return;
    PlatThreadQueue* queue = window->queue;
    // The hook and the calls after it run while the handle still resolves, so they can look the
    // window up. Releasing the handle is left to the end for the same reason.
    if (const PlatDcHooks* hooks = plat_dc_hooks(); hooks && hooks->window_destroyed)
        hooks->window_destroyed(hwnd);
    plat_input_window_gone(window);
    plat_x_destroy_window(window);
    plat_window_drop_properties(window);
    plat_window_paint_fini(window);
    plat_queue_forget_window(queue, hwnd);
    // Needs the parent's record to find the list. Taking children before their parent ensures that
    // it still resolves here.
    unlink_window(window);
    queue->windows.erase(std::remove(queue->windows.begin(), queue->windows.end(), hwnd), queue->windows.end());
    if (window->window_class)
        plat_window_class_release(window->window_class);
    // The slot goes first, under the table's lock: other threads' lookups
    // fail from here on without reading the record.
    plat_handle_release(hwnd);
    window->destroyed = true;
    // Callers further up the stack may still hold this pointer. The record stays allocated until
    // plat_window_collect finds the thread's call depth at zero.
    queue->graveyard.push_back(window);
}

// Climbs from the window to its ancestors, always reporting the original window's handle and id.
// The climb ends at the first window that is not a child or that has the no-notify style; such an
// ancestor still gets the message itself but does not pass it on.
void send_parent_notify(PlatWindow* window, uint32_t event)
{
    PlatHwnd hwnd = window->handle;
    const uintptr_t id = window->id;
    PlatWindow* current = window;
    while ((current->style & PLAT_WS_CHILD) && !(current->ex_style & PLAT_WS_EX_NOPARENTNOTIFY)) {
        PlatWindow* parent = plat_window_from_handle(current->parent);
        if (!parent)
            return;
        // The low word is the event and the bits from 16 up are the id: id 5 with event 1 gives
        // 0x50001.
        plat_window_call(parent, PLAT_WM_PARENTNOTIFY, (id << 16) | event, reinterpret_cast<PlatLparam>(hwnd));
        // The parent's procedure may have destroyed the parent. The pointer can still be read,
        // since a collection during the call frees nothing while the call depth is above zero, and
        // the lookup tells whether the handle is alive.
        current = plat_window_from_handle(parent->handle);
        if (!current)
            return;
    }
}

// Follows parent links, not the child style, and does not cross from a window to its owner. If a
// link no longer resolves, the last window reached is the answer.
PlatHwnd root_of(PlatWindow* window)
{
    while (window->parent) {
        PlatWindow* parent = plat_window_from_handle(window->parent);
        if (!parent)
            break;
        window = parent;
    }
    return window->handle;
}

// The size counts the terminating zero, and the result does not. For the text "Hello", size 4
// writes "Hel" and a zero and returns 3, while size 10 returns 5. A null buffer or a size of 0
// returns 0 and writes nothing.
PlatLresult text_copy_out(PlatWindow* window, PlatWparam size, PlatLparam buffer_value)
{
    auto* buffer = reinterpret_cast<char16_t*>(buffer_value);
    if (!buffer || size == 0)
        return 0;
    const size_t count = std::min<size_t>(window->text.size(), size - 1);
    std::copy_n(window->text.data(), count, buffer);
    buffer[count] = 0;
    return static_cast<PlatLresult>(count);
}

// Owned windows stay above their owner, in their own order, as the owner
// moves; the caller holds the handles lock.
void lift_owned(PlatHwnd owner, int depth)
{
    // Owners can be set freely through plat_set_window_long_ptr_w, so two windows may own each
    // other. The limit ends the recursion in such a loop.
    if (depth > 32)
        return;
    // The owned windows are gathered first, in list order, because the erasing below would upset a
    // walk over the same vector.
    std::vector<PlatHwnd> owned;
    for (PlatHwnd top : s_top_levels) {
        PlatWindow* other = plat_window_from_handle(top);
        if (other && other->owner == owner && top != owner)
            owned.push_back(top);
    }
    if (owned.empty())
        return;
    for (PlatHwnd top : owned)
        s_top_levels.erase(std::remove(s_top_levels.begin(), s_top_levels.end(), top), s_top_levels.end());
    // The owner's position is searched after the erasing, which moved it. Inserting before the
    // owner puts the windows above it: A, O, P1, P2 with P1 and P2 owned by O becomes A, P1, P2,
    // O.
    s_top_levels.insert(std::find(s_top_levels.begin(), s_top_levels.end(), owner), owned.begin(), owned.end());
    // The lifted windows may own others, which must in turn come to stand above them.
    for (PlatHwnd top : owned)
        lift_owned(top, depth + 1);
}

} // namespace

// The record's ex_style must already carry the wanted topmost bit, since the window's place is
// chosen from it and not from the special insert_after values.
void plat_window_restack_top_level(PlatWindow* window, PlatHwnd insert_after)
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    // Taken out first, so that the positions found below are those of a list without this window
    // and the window cannot appear twice.
    s_top_levels.erase(std::remove(s_top_levels.begin(), s_top_levels.end(), window->handle), s_top_levels.end());
    // Ends at the first window that is not topmost, or at the end of the list if all are. This is
    // the front place for a plain window.
    auto first_plain = s_top_levels.begin();
    while (first_plain != s_top_levels.end()) {
        PlatWindow* other = plat_window_from_handle(*first_plain);
        if (!other || !(other->ex_style & PLAT_WS_EX_TOPMOST))
            break;
        ++first_plain;
    }
    const bool topmost = (window->ex_style & PLAT_WS_EX_TOPMOST) != 0;
    if (insert_after == PLAT_HWND_BOTTOM) {
        s_top_levels.push_back(window->handle);
    } else if (insert_after == PLAT_HWND_TOP || insert_after == PLAT_HWND_TOPMOST ||
               insert_after == PLAT_HWND_NOTOPMOST) {
        // The window goes to the front of its own band. With T1, A, B in the list, a plain C gives
        // T1, C, A, B and a topmost T2 gives T2, T1, A, B.
        s_top_levels.insert(topmost ? s_top_levels.begin() : first_plain, window->handle);
    } else {
        // Front-most comes first, so standing behind insert_after means the place after it in the
        // vector. A handle that is not in the list falls back to the front of the plain windows.
        auto at = std::find(s_top_levels.begin(), s_top_levels.end(), insert_after);
        s_top_levels.insert(at == s_top_levels.end() ? first_plain : at + 1, window->handle);
    }
    // Done under the same lock, so no other thread sees the owner moved without the windows it
    // owns.
    lift_owned(window->handle, 0);
}

// The caller must hold the handles lock. The result is a copy, so it can be walked after the lock
// is released, though its handles may have died by then.
std::vector<PlatHwnd> plat_window_top_levels_locked()
{
    return s_top_levels;
}

// Does not create the desktop. Until it exists the answer is null, so comparing a live record with
// it is simply false.
PlatWindow* plat_window_desktop()
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    return s_desktop_ready ? &s_desktop_record : nullptr;
}

// The first call builds the desktop, and other threads arriving meanwhile wait in call_once until
// it is complete. make_desktop takes the handles lock, so this must not be called with that lock
// held.
PlatHwnd plat_get_desktop_window()
{
    static std::once_flag once;
    std::call_once(once, [] { make_desktop(); });
    return s_desktop_record.handle;
}

namespace {

void make_desktop()
{
    PlatWindow* desktop = &s_desktop_record;
    desktop->queue = nullptr;
    desktop->window_class = nullptr;
    desktop->proc = nullptr;
    desktop->style = PLAT_WS_POPUP | PLAT_WS_VISIBLE | PLAT_WS_CLIPCHILDREN;
    desktop->window_rect = plat_screen_primary_rect();
    // The client area is kept relative to the window's own corner, so it starts at 0,0: a window
    // rectangle from 100,50 to 2020,1130 gives a client area of 1920 by 1080.
    desktop->client_in_window = PlatRect{0, 0, desktop->window_rect.right - desktop->window_rect.left,
                                         desktop->window_rect.bottom - desktop->window_rect.top};
    desktop->visible = true;
    pixman_region32_init(&desktop->update);
    plat_handle_allocate(desktop);
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    s_desktop_ready = true;
}

} // namespace

// Frees the dead records of the queue's thread. With a window procedure still on the stack nothing
// happens, and the records wait for a later call made at depth zero.
void plat_window_collect(PlatThreadQueue* queue)
{
    if (queue->call_depth > 0)
        return;
    for (PlatWindow* window : queue->graveyard)
        free_record(window);
    queue->graveyard.clear();
}

// Runs the window's procedure directly on the calling thread. The raised depth keeps
// plat_window_collect from freeing records meanwhile, so the caller's pointer stays readable
// afterwards, even if the window was destroyed. Whether the window still exists must be asked by
// looking up its handle again.
PlatLresult plat_window_call(PlatWindow* window, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    // Must come before the queue is used, because the desktop has neither a procedure nor a queue.
    if (!window->proc)
        return 0;
    PlatThreadQueue* queue = window->queue;
    queue->call_depth++;
    const PlatLresult result = window->proc(window->handle, message, wparam, lparam);
    queue->call_depth--;
    return result;
}

// Walks up from child through the parent links and counts the window itself as a match. A null
// child or a broken link gives false. Owners are not followed.
bool plat_window_is_self_or_child(PlatHwnd hwnd, PlatHwnd child)
{
    for (PlatHwnd current = child; current;) {
        if (current == hwnd)
            return true;
        PlatWindow* window = plat_window_from_handle(current);
        if (!window)
            return false;
        current = window->parent;
    }
    return false;
}

// A menu bar alone does not count as a frame here, since the menu argument is false.
bool plat_window_has_frame(const PlatWindow* window)
{
    const PlatRect frame = plat_window_frame(window->style, window->ex_style, false);
    return frame.left != 0 || frame.top != 0 || frame.right != 0 || frame.bottom != 0;
}

// Gives the thickness of the non-client border on each side. The base edge is picked from one
// style, the sizing frame before the dialog frame before the thin border, and the two extended
// edges are added on top. If the metrics gave a sizing edge of 8 with padding, a caption of 23 and
// a menu of 20, a captioned sizing window with a menu would get 8 on three sides and 51 at the
// top.
PlatRect plat_window_frame(uint32_t style, uint32_t ex_style, bool menu)
{
    int32_t edge = 0;
    if (style & PLAT_WS_THICKFRAME)
        edge = plat_get_system_metrics(PLAT_SM_CXSIZEFRAME) + plat_get_system_metrics(PLAT_SM_CXPADDEDBORDER);
    else if ((style & PLAT_WS_DLGFRAME) || (ex_style & PLAT_WS_EX_DLGMODALFRAME))
        edge = plat_get_system_metrics(PLAT_SM_CXFIXEDFRAME);
    else if (style & PLAT_WS_BORDER)
        edge = plat_get_system_metrics(PLAT_SM_CXBORDER);
    if (ex_style & PLAT_WS_EX_CLIENTEDGE)
        edge += plat_get_system_metrics(PLAT_SM_CXEDGE);
    if (ex_style & PLAT_WS_EX_STATICEDGE)
        edge += plat_get_system_metrics(PLAT_SM_CXBORDER);
    PlatRect frame{edge, edge, edge, edge};
    // WS_CAPTION is made of two bits, the border and the dialog frame. Testing for a nonzero
    // result would give a title bar to windows that have just one of them.
    if ((style & PLAT_WS_CAPTION) == PLAT_WS_CAPTION)
        frame.top += (ex_style & PLAT_WS_EX_TOOLWINDOW) ? plat_get_system_metrics(PLAT_SM_CYSMCAPTION)
                                                        : plat_get_system_metrics(PLAT_SM_CYCAPTION);
    if (menu)
        frame.top += plat_get_system_metrics(PLAT_SM_CYMENU);
    return frame;
}

// Grows a wanted client rectangle to the window rectangle around it, the reverse of the default
// WM_NCCALCSIZE. With a frame of 8, 31, 8, 8 the rectangle 0,0,800,600 becomes -8,-31,808,608.
int32_t plat_adjust_window_rect_ex(PlatRect* rect, uint32_t style, int32_t menu, uint32_t ex_style)
{
    if (!rect) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    const PlatRect frame = plat_window_frame(style, ex_style, menu != 0);
    rect->left -= frame.left;
    rect->top -= frame.top;
    rect->right += frame.right;
    rect->bottom += frame.bottom;
    return 1;
}

// The record is filled, given a handle and linked before the first callback, so hooks and the
// procedure can already use the handle. Each callback may destroy the new window, which is why the
// record is looked up again after each one and creation returns null if it has gone. Keep that
// pattern when adding a step that can call out.
PlatHwnd plat_create_window_ex_w(uint32_t ex_style, const char16_t* class_name, const char16_t* window_name,
                                 uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                                 PlatHwnd parent, uintptr_t menu, PlatHinstance instance, void* param)
{
    PlatThreadQueue* queue = plat_queue_current();
    if (queue->ending) {
        plat_set_last_error(PLAT_ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The message-only marker is not a real window, so it is turned into a flag before anything
    // tries to look it up as a parent.
    const bool message_only = parent == PLAT_HWND_MESSAGE;
    if (message_only)
        parent = nullptr;
    PlatHwnd owner = nullptr;
    if (parent) {
        PlatWindow* parent_window = plat_window_checked(parent);
        if (!parent_window)
            return nullptr;
        // Without the child style the parent argument names an owner. Owners are top-level
        // windows, so a control inside a dialog is replaced by the dialog itself.
        if (!(style & PLAT_WS_CHILD)) {
            owner = root_of(parent_window);
            parent = nullptr;
        } else if (parent_window->queue != queue && parent_window != plat_window_desktop()) {
            // Children live on their parent's thread here: one X connection
            // per thread cannot nest windows of another connection's tree.
            plat_set_last_error(PLAT_ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // A child of the desktop is stored without a parent, which places it in the top-level
        // list.
        if (parent_window == plat_window_desktop())
            parent = nullptr;
    } else if (style & PLAT_WS_CHILD) {
        if (!message_only) {
            plat_set_last_error(1406);  // ERROR_TLW_WITH_WSCHILD
            return nullptr;
        }
    }
    // The class is released again if the handle allocation fails, and otherwise by finish_destroy.
    // A new early return between here and the allocation would need the same release.
    PlatWindowClass* window_class = plat_window_class_find(class_name);
    if (!window_class) {
        plat_set_last_error(PLAT_ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }

    // A default x decides y as well, and the y that was passed is dropped. Only overlapped windows
    // get the offset of 26.
    if (x == PLAT_CW_USEDEFAULT) {
        const bool overlapped = !(style & (PLAT_WS_POPUP | PLAT_WS_CHILD));
        x = overlapped ? 26 : 0;
        y = overlapped ? 26 : 0;
    }
    // A default width replaces the height too. On a screen of 1920 by 1080 an overlapped window
    // gets 1440 by 810.
    if (width == PLAT_CW_USEDEFAULT) {
        if (!(style & (PLAT_WS_POPUP | PLAT_WS_CHILD))) {
            const PlatRect screen = plat_screen_primary_rect();
            width = (screen.right - screen.left) * 3 / 4;
            height = (screen.bottom - screen.top) * 3 / 4;
        } else {
            width = 0;
            height = 0;
        }
    }
    // Negative sizes become 0, so the window rectangle built below is never inverted.
    width = std::max(width, 0);
    height = std::max(height, 0);

    auto* window = new PlatWindow{};
    window->nc_dirty = true;
    window->queue = queue;
    window->window_class = window_class;
    window->proc = window_class->info.wnd_proc;
    // Visibility lives in the visible field and not in the style word. The window starts hidden,
    // and the end of this function shows it if the caller's style asked for that.
    window->style = style & ~PLAT_WS_VISIBLE;
    window->ex_style = ex_style;
    window->id = menu;
    window->instance = instance;
    // Zeroed bytes that the procedure reaches through non-negative indexes of
    // plat_get_window_long_ptr_w and plat_set_window_long_ptr_w.
    window->extra.assign(static_cast<size_t>(window_class->info.wnd_extra), 0);
    window->parent = parent;
    window->owner = owner;
    window->message_only = message_only;
    window->window_rect = PlatRect{x, y, x + width, y + height};
    // Until WM_NCCALCSIZE has been answered the whole window counts as client area.
    window->client_in_window = PlatRect{0, 0, width, height};
    // Has to come before the allocation below, whose failure path finishes this region in
    // free_record.
    pixman_region32_init(&window->update);
    // Nothing refers to the record yet, so on failure it can be freed directly and need not pass
    // through the graveyard.
    if (!plat_handle_allocate(window)) {
        plat_window_class_release(window_class);
        free_record(window);
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The handle is kept apart from the record, because from here on it is what tells whether the
    // window still exists.
    PlatHwnd hwnd = window->handle;
    queue->windows.push_back(hwnd);
    link_window(window);
    plat_x_create_window(window);

    // Position and size are the resolved values, not the default markers, and the style still has
    // its visible bit. For a window with an owner, the parent entry holds the owner.
    PlatCreateStructW create{param, instance, menu, parent ? parent : owner, height, width, y, x,
                             static_cast<int32_t>(style), window_name, class_name, ex_style};
    // The hook sees the same creation data that later goes to the procedure. The record was filled
    // from the arguments before this and is not read again from that data.
    PlatCbtCreateWnd cbt{&create, PLAT_HWND_TOP};
    if (plat_window_call_hooks(PLAT_WH_CBT, PLAT_HCBT_CREATEWND, reinterpret_cast<PlatWparam>(hwnd),
                               reinterpret_cast<PlatLparam>(&cbt)) != 0) {
        // The procedure has not seen any message yet, so it must not get a WM_NCDESTROY for a
        // window it never knew.
        finish_destroy(hwnd, LastMessage::Withhold);
        plat_window_collect(queue);
        return nullptr;
    }
    if (!(window = plat_window_from_handle(hwnd)))
        return nullptr;

    // Overlapped and sizing windows get WM_GETMINMAXINFO before WM_NCCREATE, as on Windows. A
    // procedure must therefore cope with this message before its own setup has run.
    if (!(style & PLAT_WS_CHILD) && ((style & PLAT_WS_THICKFRAME) || !(style & PLAT_WS_POPUP))) {
        PlatMinMaxInfo info;
        plat_window_min_max_info(window, &info);
        if (!(window = plat_window_from_handle(hwnd)))
            return nullptr;
    }

    // A refusal here ends with WM_NCDESTROY but no WM_DESTROY, as the window was never fully
    // created. A class without a procedure also ends here, because its call answers 0.
    if (!plat_window_call(window, PLAT_WM_NCCREATE, 0, reinterpret_cast<PlatLparam>(&create))) {
        finish_destroy(hwnd);
        plat_window_collect(queue);
        return nullptr;
    }
    if (!(window = plat_window_from_handle(hwnd)))
        return nullptr;
    // Starts as the window rectangle, and the procedure shrinks it in place. With a window from
    // 100,100 to 500,400 and a frame of 8, 31, 8, 8 it comes back as 108,131 to 492,392, which is
    // stored relative to the window as 8,31 to 392,292.
    PlatRect client = window->window_rect;
    plat_window_call(window, PLAT_WM_NCCALCSIZE, 0, reinterpret_cast<PlatLparam>(&client));
    if (!(window = plat_window_from_handle(hwnd)))
        return nullptr;
    window->client_in_window = PlatRect{client.left - window->window_rect.left, client.top - window->window_rect.top,
                                        client.right - window->window_rect.left,
                                        client.bottom - window->window_rect.top};
    // The procedure may return any rectangle. An inverted one is stored as empty, so later width
    // and height sums cannot go negative.
    if (window->client_in_window.right < window->client_in_window.left)
        window->client_in_window.right = window->client_in_window.left;
    if (window->client_in_window.bottom < window->client_in_window.top)
        window->client_in_window.bottom = window->client_in_window.top;

    // From WM_CREATE on the window counts as created, so a refusal takes the full way through
    // plat_destroy_window with both WM_DESTROY and WM_NCDESTROY.
    if (plat_window_call(window, PLAT_WM_CREATE, 0, reinterpret_cast<PlatLparam>(&create)) == -1) {
        plat_destroy_window(hwnd);
        plat_window_collect(queue);
        return nullptr;
    }
    if (!(window = plat_window_from_handle(hwnd)))
        return nullptr;
    const PlatRect& cw = window->client_in_window;
    // Width goes into the low word and height into the high word: 384 by 261 gives 0x01050180.
    plat_window_call(window, PLAT_WM_SIZE, PLAT_SIZE_RESTORED,
                     static_cast<PlatLparam>((cw.right - cw.left) & 0xFFFF) |
                         (static_cast<PlatLparam>((cw.bottom - cw.top) & 0xFFFF) << 16));
    if (!(window = plat_window_from_handle(hwnd)))
        return nullptr;
    const int32_t client_x = window->window_rect.left + window->client_in_window.left;
    const int32_t client_y = window->window_rect.top + window->client_in_window.top;
    // The masks keep a negative coordinate within its own 16 bits. An x of -8 becomes 0xFFF8 and
    // does not spill into the half that holds y.
    plat_window_call(window, PLAT_WM_MOVE, 0,
                     static_cast<PlatLparam>(client_x & 0xFFFF) | (static_cast<PlatLparam>(client_y & 0xFFFF) << 16));
    if (!(window = plat_window_from_handle(hwnd)))
        return nullptr;
    plat_x_configure(window);
    send_parent_notify(window, PLAT_WM_CREATE);
    if (!(window = plat_window_from_handle(hwnd)))
        return nullptr;
    // Tests the caller's style, since the record's copy has lost the visible bit. Minimized is
    // chosen before maximized, and both before showing without activation.
    if (style & PLAT_WS_VISIBLE) {
        int32_t command = PLAT_SW_SHOW;
        if (style & PLAT_WS_MINIMIZE)
            command = PLAT_SW_SHOWMINIMIZED;
        else if (style & PLAT_WS_MAXIMIZE)
            command = PLAT_SW_SHOWMAXIMIZED;
        else if (ex_style & PLAT_WS_EX_NOACTIVATE)
            command = PLAT_SW_SHOWNOACTIVATE;
        plat_show_window(hwnd, command);
    }
    // Showing runs window procedures too, so the handle is checked a last time before it is
    // returned.
    return plat_window_from_handle(hwnd) ? hwnd : nullptr;
}

// Takes only windows without a parent and kinds within the known range; anything else returns 0
// and changes nothing.
int32_t plat_set_window_kind(PlatHwnd hwnd, int32_t kind)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || window->parent || kind < PLAT_WINDOW_KIND_ORDINARY || kind > PLAT_WINDOW_KIND_DRAG_IMAGE)
        return 0;
    window->kind = kind;
    plat_x_update_hints(window);
    return 1;
}

// Works only on the thread that owns the window. The messages go out in two passes: WM_DESTROY
// from the window down to its children while all of them still exist, then WM_NCDESTROY from the
// children up as each record is taken apart.
int32_t plat_destroy_window(PlatHwnd hwnd)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    PlatThreadQueue* queue = plat_queue_current();
    if (window->queue != queue) {
        plat_set_last_error(PLAT_ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    // A procedure may call this again while the window is already going. That counts as success
    // and does not start a second teardown.
    if (window->destroying)
        return 1;
    // A nonzero answer from the hook forbids the destruction, and the window is left as it was.
    if (plat_window_call_hooks(PLAT_WH_CBT, PLAT_HCBT_DESTROYWND, reinterpret_cast<PlatWparam>(hwnd), 0) != 0)
        return 0;
    // The hook may itself have destroyed the window, or begun to, in which case the work is done
    // or under way.
    if (!(window = plat_window_from_handle(hwnd)) || window->destroying)
        return 1;
    // Set before the first message goes out, so that calls made from inside the handlers stop at
    // the test above.
    window->destroying = true;
    if (window->style & PLAT_WS_CHILD)
        send_parent_notify(window, PLAT_WM_DESTROY);
    // Hidden while the window and its children are still whole, because the change of position can
    // run their procedures. Child windows are hidden without touching the activation.
    if ((window = plat_window_from_handle(hwnd)) && window->visible)
        plat_set_window_pos(hwnd, nullptr, 0, 0, 0, 0,
                            PLAT_SWP_HIDEWINDOW | PLAT_SWP_NOSIZE | PLAT_SWP_NOMOVE | PLAT_SWP_NOZORDER |
                                ((window->style & PLAT_WS_CHILD) ? PLAT_SWP_NOACTIVATE : 0));
    // The capture may be held by a descendant, which is about to go as well.
    if (queue->capture && plat_window_is_self_or_child(hwnd, queue->capture))
        plat_release_capture();
    // Owned windows go before their owner.
    for (;;) {
        // Each round searches from the start, since destroying one owned window runs procedures
        // that may change the list. The lock is dropped before the recursive call, because
        // unlink_window takes it again and std::mutex cannot be locked twice by one thread.
        PlatHwnd owned = nullptr;
        {
            std::lock_guard<std::mutex> lock(plat_handles_lock());
            for (PlatHwnd top : s_top_levels) {
                PlatWindow* other = plat_window_from_handle(top);
                // Windows of other threads are passed over, as this thread may not destroy them.
                // Those already being destroyed are skipped too, or the loop would find them again
                // and again.
                if (other && other->owner == hwnd && other->queue == queue && !other->destroying) {
                    owned = top;
                    break;
                }
            }
        }
        if (!owned)
            break;
        // An owned window that refuses to go, for example because of a hook, would be found again
        // in the next round, so the loop ends here.
        if (!plat_destroy_window(owned))
            break;
    }
    send_destroy(hwnd);
    finish_destroy(hwnd);
    // Frees the records at once when no procedure is running. Called from inside one, it leaves
    // them in the graveyard.
    plat_window_collect(queue);
    return 1;
}

// Lets a procedure that replaced another pass messages on to the one before it. The handle need
// not resolve; the procedure is then called without counting the depth.
PlatLresult plat_call_window_proc_w(PlatWndProc proc, PlatHwnd hwnd, uint32_t message, PlatWparam wparam,
                                    PlatLparam lparam)
{
    if (!proc)
        return 0;
    PlatWindow* window = plat_window_from_handle(hwnd);
    if (window && window->queue)
        window->queue->call_depth++;
    const PlatLresult result = proc(hwnd, message, wparam, lparam);
    // The record can still be read here even if the procedure destroyed the window, because the
    // raised depth kept it from being freed.
    if (window && window->queue)
        window->queue->call_depth--;
    return result;
}

namespace {

// The system menu of a top-level window that has one, opened from the
// keyboard at the top-left of its client area with its first item
// selected; the chosen command is the window's next system command.
void open_system_menu_from_keyboard(PlatWindow* window)
{
    if ((window->style & PLAT_WS_CHILD) || !(window->style & PLAT_WS_SYSMENU))
        return;
    const PlatHwnd hwnd = window->handle;
    // Fetched without resetting the menu, so changes the program made to it are kept.
    const PlatHmenu menu = plat_get_system_menu(hwnd, 0);
    if (menu == nullptr)
        return;
    const PlatPoint origin = plat_window_screen_origin(window);
    const PlatRect frame = plat_window_frame(window->style, window->ex_style, false);
    // 0x28 is the Down key. The key message is built as a real press would be: repeat count 1, the
    // scan code in bits 16 to 23 and the extended-key bit 24, so scan code 0x50 gives 0x1500001.
    // It is posted before the menu opens because the tracking call returns only once the menu has
    // closed.
    const uint32_t scan = plat_map_virtual_key_w(0x28, PLAT_MAPVK_VK_TO_VSC);
    (void)plat_post_message_w(hwnd, PLAT_WM_KEYDOWN, 0x28, static_cast<PlatLparam>(0x1000001u | ((scan & 0xFF) << 16)));
    const int32_t command = plat_track_popup_menu_ex(menu, PLAT_TPM_RETURNCMD | PLAT_TPM_NOANIMATION,
                                                     origin.x + frame.left, origin.y + frame.top, hwnd, nullptr);
    // A result of 0 means that nothing was chosen. Messages were handled while the menu was open,
    // so the window may be gone by now.
    if (command != 0 && plat_is_window(hwnd))
        (void)plat_send_message_w(hwnd, PLAT_WM_SYSCOMMAND, static_cast<PlatWparam>(command), 0);
}

} // namespace

// Messages that follow from others are sent through the window's own procedure and not handled
// here directly, so the program sees them first. Since those calls may destroy the window, the
// cases that go on afterwards look it up again.
PlatLresult plat_def_window_proc_w(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    if (!window)
        return 0;
    switch (message) {
    case PLAT_WM_NCCREATE: {
        const auto* create = reinterpret_cast<const PlatCreateStructW*>(lparam);
        // A name may be null or an integer identifier, and neither can be copied as text.
        if (create && create->name && !is_int_name(create->name)) {
            window->text = create->name;
            plat_x_set_title(window);
        }
        return 1;
    }
    case PLAT_WM_NCCALCSIZE: {
        auto* rect = reinterpret_cast<PlatRect*>(lparam);
        if (!rect)
            return 0;
        // The id is a menu only for windows that are not children. For a child the same field is
        // its control identifier and must not add a menu bar.
        const PlatRect frame = plat_window_frame(window->style, window->ex_style,
                                                 !(window->style & PLAT_WS_CHILD) && window->id != 0);
        rect->left += frame.left;
        rect->top += frame.top;
        // A window smaller than its frame gets an empty client area: a width of 10 with edges of 8
        // gives left 8 and right max(8, 2) = 8.
        rect->right = std::max(rect->left, rect->right - frame.right);
        rect->bottom = std::max(rect->top, rect->bottom - frame.bottom);
        return 0;
    }
    case PLAT_WM_NCHITTEST: {
        const PlatPoint origin = plat_window_screen_origin(window);
        // The coordinates are signed 16-bit values. Without the casts a point left of or above the
        // origin would turn into a large positive one, where 0xFFF6 means -10.
        return plat_window_nc_hit_test(window, static_cast<int16_t>(lparam & 0xFFFF) - origin.x,
                                       static_cast<int16_t>((lparam >> 16) & 0xFFFF) - origin.y);
    }
    case PLAT_WM_NCPAINT:
        plat_window_paint_frame(window);
        return 0;
    case PLAT_WM_NCLBUTTONDOWN:
        plat_window_nc_button_down(window, static_cast<int32_t>(wparam), lparam);
        return 0;
    case PLAT_WM_GETTITLEBARINFOEX: {
        auto* info = reinterpret_cast<PlatTitleBarInfoEx*>(lparam);
        // The caller states the size of its structure, and one too small to hold the whole answer
        // is not written to.
        if (!info || info->size < sizeof(PlatTitleBarInfoEx))
            return 0;
        plat_window_title_bar_info(window, info);
        return 1;
    }
    // WM_MOVE and WM_SIZE come from here. A procedure that handles this message without passing it
    // on does not get them from this path.
    case PLAT_WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const PlatWindowPos*>(lparam);
        if (!pos)
            return 0;
        if (!(pos->flags & PLAT_SWP_NOCLIENTMOVE)) {
            const int32_t cx = window->window_rect.left + window->client_in_window.left;
            const int32_t cy = window->window_rect.top + window->client_in_window.top;
            plat_window_call(window, PLAT_WM_MOVE, 0,
                             static_cast<PlatLparam>(cx & 0xFFFF) | (static_cast<PlatLparam>(cy & 0xFFFF) << 16));
            if (!(window = plat_window_from_handle(hwnd)))
                return 0;
        }
        if (!(pos->flags & PLAT_SWP_NOCLIENTSIZE)) {
            const PlatRect& c = window->client_in_window;
            // A window can carry both style bits, for instance when minimized from the maximized
            // state; minimized is then what counts.
            const uint32_t kind = (window->style & PLAT_WS_MINIMIZE)   ? PLAT_SIZE_MINIMIZED
                                  : (window->style & PLAT_WS_MAXIMIZE) ? PLAT_SIZE_MAXIMIZED
                                                                       : PLAT_SIZE_RESTORED;
            plat_window_call(window, PLAT_WM_SIZE, kind,
                             static_cast<PlatLparam>((c.right - c.left) & 0xFFFF) |
                                 (static_cast<PlatLparam>((c.bottom - c.top) & 0xFFFF) << 16));
        }
        return 0;
    }
    case PLAT_WM_SETTEXT: {
        const auto* text = reinterpret_cast<const char16_t*>(lparam);
        // A null pointer clears the text.
        window->text = text ? text : u"";
        plat_x_set_title(window);
        // The text is in the record before the frame is repainted, and a window without a frame
        // has no title to refresh.
        if (window->visible && plat_window_has_frame(window))
            plat_window_call(window, PLAT_WM_NCPAINT, 1, 0);
        return 1;
    }
    case PLAT_WM_GETTEXT:
        return text_copy_out(window, wparam, lparam);
    case PLAT_WM_GETTEXTLENGTH:
        return static_cast<PlatLresult>(window->text.size());
    case PLAT_WM_CLOSE:
        plat_destroy_window(hwnd);
        return 0;
    case PLAT_WM_IME_COMPOSITION:
        plat_x_type_composition_result(hwnd, lparam);
        return 0;
    case PLAT_WM_ERASEBKGND: {
        PlatHbrush brush = window->window_class ? window->window_class->info.background : nullptr;
        const PlatDcHooks* hooks = plat_dc_hooks();
        // Returning 0 tells the sender that the background was not erased, which is the answer
        // without a class brush or a device context.
        if (!brush || !wparam)
            return 0;
        if (hooks && hooks->fill_rect) {
            PlatRect client{0, 0, window->client_in_window.right - window->client_in_window.left,
                            window->client_in_window.bottom - window->client_in_window.top};
            return hooks->fill_rect(reinterpret_cast<PlatHdc>(wparam), &client, brush) ? 1 : 0;
        }
        return 1;
    }
    case PLAT_WM_PAINT: {
        // In the Windows model WM_PAINT keeps coming until the update region has been validated.
        // Beginning and ending a paint without drawing does that for procedures that ignore the
        // message.
        PlatPaintStruct ps;
        plat_begin_paint(hwnd, &ps);
        plat_end_paint(hwnd, &ps);
        return 0;
    }
    case PLAT_WM_SETREDRAW:
        window->redraw_off = wparam == 0;
        return 0;
    case PLAT_WM_MOUSEACTIVATE:
        // The parent is asked first and a nonzero answer from it wins. A parent that is itself a
        // child and uses this default asks its own parent in turn, so the question climbs the tree
        // one level per call.
        if (window->style & PLAT_WS_CHILD) {
            if (PlatWindow* parent = plat_window_from_handle(window->parent)) {
                const PlatLresult answer = plat_window_call(parent, message, wparam, lparam);
                if (answer)
                    return answer;
            }
        }
        return 1;  // MA_ACTIVATE
    case PLAT_WM_SETCURSOR:
        // The parent gets the chance to set the cursor, and its answer is final, 0 included.
        if (window->style & PLAT_WS_CHILD) {
            if (PlatWindow* parent = plat_window_from_handle(window->parent))
                return plat_window_call(parent, message, wparam, lparam);
        }
        return 0;
    case PLAT_WM_MOUSEWHEEL:
    case PLAT_WM_MOUSEHWHEEL:
        // Wheel messages that a child does not handle go up to its parent, so a scrolling
        // container works with the pointer over one of its controls.
        if (window->style & PLAT_WS_CHILD) {
            if (PlatWindow* parent = plat_window_from_handle(window->parent))
                return plat_window_call(parent, message, wparam, lparam);
        }
        return 0;
    case PLAT_WM_ACTIVATE:
        // The low word holds the activation state and the high word other information, so the
        // state must be compared alone. A minimized window does not take the focus.
        if ((wparam & 0xFFFF) != PLAT_WA_INACTIVE && !(window->style & PLAT_WS_MINIMIZE))
            plat_set_focus(hwnd);
        return 0;
    case PLAT_WM_NCACTIVATE:
        // Stored before WM_NCPAINT goes out, so whatever paints the frame finds the new state in
        // the record.
        window->nc_active = wparam != 0;
        if (window->visible && plat_window_has_frame(window))
            plat_window_call(window, PLAT_WM_NCPAINT, 1, 0);
        return 1;
    case PLAT_WM_SYSCOMMAND:
        // The low four bits of a system command carry extra detail: 0xF012 must be matched as
        // 0xF010. The size and move loop gets the unmasked value, because it may need that detail.
        switch (wparam & 0xFFF0) {
        case PLAT_SC_CLOSE:
            plat_window_call(window, PLAT_WM_CLOSE, 0, 0);
            return 0;
        case PLAT_SC_MINIMIZE:
            plat_show_window(hwnd, PLAT_SW_MINIMIZE);
            return 0;
        case PLAT_SC_MAXIMIZE:
            plat_show_window(hwnd, PLAT_SW_SHOWMAXIMIZED);
            return 0;
        case PLAT_SC_RESTORE:
            plat_show_window(hwnd, PLAT_SW_RESTORE);
            return 0;
        case PLAT_SC_SIZE:
        case PLAT_SC_MOVE:
            plat_window_move_size_loop(window, static_cast<uint32_t>(wparam), lparam);
            return 0;
        case PLAT_SC_KEYMENU:
            // Only the space character opens the system menu; a menu command with another key is
            // ignored.
            if ((lparam & 0xFFFF) == u' ')
                open_system_menu_from_keyboard(window);
            return 0;
        default:
            return 0;
        }
    case PLAT_WM_SYSCHAR:
        // Alt+Space asks the top-level window for its system menu.
        if (wparam == u' ' && (lparam & (PlatLparam{1} << 29)) != 0) {
            // Bit 29 says that Alt is held. The key goes to the focused window, which may be a
            // control, while the system menu belongs to its top-level window.
            const PlatHwnd root = plat_get_ancestor(hwnd, PLAT_GA_ROOT);
            plat_send_message_w(root != nullptr ? root : hwnd, PLAT_WM_SYSCOMMAND, PLAT_SC_KEYMENU, u' ');
        }
        return 0;
    case PLAT_WM_SETICON: {
        // The old handle is read before it is replaced, as it is the return value.
        PlatHicon old = wparam ? window->icon_big : window->icon_small;
        (wparam ? window->icon_big : window->icon_small) = reinterpret_cast<PlatHicon>(lparam);
        plat_x_set_icon(window);
        return reinterpret_cast<PlatLresult>(old);
    }
    case PLAT_WM_GETICON:
        // Only 1 asks for the big icon. Both 0 and 2 get the small one.
        return reinterpret_cast<PlatLresult>(wparam == 1 ? window->icon_big : window->icon_small);
    case 0x0011:  // WM_QUERYENDSESSION
        return 1;
    default:
        return 0;
    }
}

// Fills in the defaults first, then lets the procedure change them in place. The procedure may
// destroy the window during the call, so the caller must look it up again afterwards.
void plat_window_min_max_info(PlatWindow* window, PlatMinMaxInfo* info)
{
    const PlatRect screen = plat_screen_primary_rect();
    *info = PlatMinMaxInfo{};
    info->max_size = PlatPoint{screen.right - screen.left, screen.bottom - screen.top};
    info->max_position = PlatPoint{0, 0};
    info->min_track_size = PlatPoint{plat_get_system_metrics(PLAT_SM_CXMINTRACK),
                                     plat_get_system_metrics(PLAT_SM_CYMINTRACK)};
    info->max_track_size = PlatPoint{plat_get_system_metrics(PLAT_SM_CXMAXTRACK),
                                     plat_get_system_metrics(PLAT_SM_CYMAXTRACK)};
    plat_window_call(window, PLAT_WM_GETMINMAXINFO, 0, reinterpret_cast<PlatLparam>(info));
}

int32_t plat_is_window(PlatHwnd hwnd)
{
    return plat_window_from_handle(hwnd) ? 1 : 0;
}

int32_t plat_is_window_visible(PlatHwnd hwnd)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    return window && plat_window_really_visible(window) ? 1 : 0;
}

int32_t plat_is_window_enabled(PlatHwnd hwnd)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    return window && !(window->style & PLAT_WS_DISABLED) ? 1 : 0;
}

// All text is kept as UTF-16, so any live window counts as a Unicode window.
int32_t plat_is_window_unicode(PlatHwnd hwnd)
{
    return plat_window_from_handle(hwnd) ? 1 : 0;
}

int32_t plat_is_iconic(PlatHwnd hwnd)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    return window && (window->style & PLAT_WS_MINIMIZE) ? 1 : 0;
}

int32_t plat_is_zoomed(PlatHwnd hwnd)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    return window && (window->style & PLAT_WS_MAXIMIZE) ? 1 : 0;
}

// Looks at strict descendants, so a window is not its own child, unlike in
// plat_window_is_self_or_child. The climb also stops at the first window without the child style.
int32_t plat_is_child(PlatHwnd parent, PlatHwnd hwnd)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    while (window && (window->style & PLAT_WS_CHILD) && window->parent) {
        if (window->parent == parent)
            return 1;
        window = plat_window_from_handle(window->parent);
    }
    return 0;
}

int32_t plat_is_hung_app_window(PlatHwnd hwnd)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || !window->queue)
        return 0;
    // The owner thread's last read; racy by nature, as the Windows answer is.
    const uint64_t last = __atomic_load_n(&window->queue->last_read, __ATOMIC_RELAXED);
    // A last read of 0 means that the thread has not read messages yet, which is not taken as
    // hanging. The limit is strict: exactly 5000 ms is still alive.
    return last && plat_monotonic_ms() - last > 5000 ? 1 : 0;
}

// Returns whether the window was disabled before the call, not whether the call worked. WM_ENABLE
// is sent only when the state really changes, with the style already updated.
int32_t plat_enable_window(PlatHwnd hwnd, int32_t enable)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    const bool was_disabled = (window->style & PLAT_WS_DISABLED) != 0;
    if (enable && was_disabled) {
        window->style &= ~PLAT_WS_DISABLED;
        plat_window_call(window, PLAT_WM_ENABLE, 1, 0);
    } else if (!enable && !was_disabled) {
        window->style |= PLAT_WS_DISABLED;
        PlatThreadQueue* queue = window->queue;
        // A disabled window must not keep the keyboard, and neither must its descendants. Moving
        // the focus sends messages that may destroy the window, hence the lookup that follows.
        if (queue && queue->focus && plat_window_is_self_or_child(hwnd, queue->focus))
            plat_set_focus(nullptr);
        if ((window = plat_window_from_handle(hwnd)))
            plat_window_call(window, PLAT_WM_ENABLE, 0, 0);
    }
    return was_disabled ? 1 : 0;
}

uint32_t plat_get_window_thread_process_id(PlatHwnd hwnd, uint32_t* process_id)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    // All windows in the table belong to this process, so the answer is always its own id.
    if (process_id)
        *process_id = static_cast<uint32_t>(getpid());
    return window->queue ? window->queue->thread_id : 0;
}

// Negative indexes name fields of the record, others are byte offsets into the extra bytes. A
// result of 0 can be a stored value as well as a failure.
intptr_t plat_get_window_long_ptr_w(PlatHwnd hwnd, int32_t index)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    switch (index) {
    case PLAT_GWLP_WNDPROC: return reinterpret_cast<intptr_t>(window->proc);
    case PLAT_GWLP_HINSTANCE: return reinterpret_cast<intptr_t>(window->instance);
    case PLAT_GWLP_HWNDPARENT: return reinterpret_cast<intptr_t>(window->parent ? window->parent : window->owner);
    case PLAT_GWLP_ID: return static_cast<intptr_t>(window->id);
    // The visible bit is put back from its own field. The cast to a signed 32-bit value makes a
    // style with the top bit set come out negative, as a Windows LONG does.
    case PLAT_GWL_STYLE: return static_cast<int32_t>(window->style | (window->visible ? PLAT_WS_VISIBLE : 0));
    case PLAT_GWL_EXSTYLE: return static_cast<int32_t>(window->ex_style);
    case PLAT_GWLP_USERDATA: return window->user_data;
    default:
        break;
    }
    // The sign is tested before the cast to an unsigned type. The whole value must fit: with 16
    // extra bytes and 8-byte pointers, offset 8 is the last one allowed.
    if (index < 0 || static_cast<size_t>(index) + sizeof(intptr_t) > window->extra.size()) {
        plat_set_last_error(PLAT_ERROR_INVALID_INDEX);
        return 0;
    }
    intptr_t value;
    // The offset need not be a multiple of the pointer size, so the bytes are copied and not read
    // through a pointer.
    std::memcpy(&value, window->extra.data() + index, sizeof value);
    return value;
}

intptr_t plat_set_window_long_ptr_w(PlatHwnd hwnd, int32_t index, intptr_t value)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    intptr_t old = 0;
    switch (index) {
    case PLAT_GWLP_WNDPROC:
        old = reinterpret_cast<intptr_t>(window->proc);
        // Takes effect with the next message. The old procedure is returned so that the new one
        // can pass messages on through plat_call_window_proc_w.
        window->proc = reinterpret_cast<PlatWndProc>(value);
        return old;
    case PLAT_GWLP_HINSTANCE:
        old = reinterpret_cast<intptr_t>(window->instance);
        window->instance = reinterpret_cast<PlatHinstance>(value);
        return old;
    case PLAT_GWLP_HWNDPARENT:
        // For a child this index means the parent, so it has to be relinked in the window tree.
        // For other windows it only changes the owner and refreshes the hints.
        if (window->style & PLAT_WS_CHILD) {
            old = reinterpret_cast<intptr_t>(plat_set_parent(hwnd, reinterpret_cast<PlatHwnd>(value)));
        } else {
            old = reinterpret_cast<intptr_t>(window->owner);
            window->owner = reinterpret_cast<PlatHwnd>(value);
            plat_x_update_hints(window);
            plat_x_update_owned_hints(window);
        }
        return old;
    case PLAT_GWLP_ID:
        old = static_cast<intptr_t>(window->id);
        window->id = static_cast<uintptr_t>(value);
        return old;
    case PLAT_GWLP_USERDATA:
        old = window->user_data;
        window->user_data = value;
        return old;
    case PLAT_GWL_STYLE:
    case PLAT_GWL_EXSTYLE: {
        const bool is_style = index == PLAT_GWL_STYLE;
        // The old and the new style, in that order. The procedure may change the second entry
        // during WM_STYLECHANGING, and the values stored below are taken from the array
        // afterwards.
        uint32_t styles[2] = {is_style ? (window->style | (window->visible ? PLAT_WS_VISIBLE : 0)) : window->ex_style,
                              static_cast<uint32_t>(value)};
        plat_window_call(window, PLAT_WM_STYLECHANGING, static_cast<PlatWparam>(index),
                         reinterpret_cast<PlatLparam>(styles));
        if (!(window = plat_window_from_handle(hwnd)))
            return 0;
        old = static_cast<int32_t>(styles[0]);
        if (is_style) {
            window->style = styles[1] & ~PLAT_WS_VISIBLE;
            // WS_VISIBLE through the style word changes the flag only, as on
            // Windows; nothing is shown or hidden.
            window->visible = (styles[1] & PLAT_WS_VISIBLE) != 0;
        } else {
            window->ex_style = styles[1];
        }
        plat_x_update_hints(window);
        plat_window_call(window, PLAT_WM_STYLECHANGED, static_cast<PlatWparam>(index),
                         reinterpret_cast<PlatLparam>(styles));
        return old;
    }
    default:
        break;
    }
    if (index < 0 || static_cast<size_t>(index) + sizeof(intptr_t) > window->extra.size()) {
        plat_set_last_error(PLAT_ERROR_INVALID_INDEX);
        return 0;
    }
    std::memcpy(&old, window->extra.data() + index, sizeof old);
    std::memcpy(window->extra.data() + index, &value, sizeof value);
    return old;
}

uintptr_t plat_get_class_long_ptr_w(PlatHwnd hwnd, int32_t index)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || !window->window_class)
        return 0;
    const PlatWndClassW& info = window->window_class->info;
    switch (index) {
    case -10: return reinterpret_cast<uintptr_t>(info.background);  // GCLP_HBRBACKGROUND
    case -12: return reinterpret_cast<uintptr_t>(info.cursor);      // GCLP_HCURSOR
    case -14: return reinterpret_cast<uintptr_t>(info.icon);        // GCLP_HICON
    case -16: return reinterpret_cast<uintptr_t>(info.instance);    // GCLP_HMODULE
    case -24: return reinterpret_cast<uintptr_t>(info.wnd_proc);    // GCLP_WNDPROC
    case -26: return info.style;                                    // GCL_STYLE
    case -32: return window->window_class->atom;                    // GCW_ATOM
    default:
        plat_set_last_error(PLAT_ERROR_INVALID_INDEX);
        return 0;
    }
}

int32_t plat_get_class_name_w(PlatHwnd hwnd, char16_t* buffer, int32_t size)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || !buffer || size <= 0 || !window->window_class)
        return 0;
    const std::u16string& name = window->window_class->name;
    // A class without a stored name is known by its atom, and the name is then taken from the atom
    // table.
    if (name.empty())
        return static_cast<int32_t>(plat_global_get_atom_name_w(window->window_class->atom, buffer, size));
    // Cuts a long name to leave room for the terminating zero: size 4 holds at most three
    // characters.
    const size_t count = std::min<size_t>(name.size(), static_cast<size_t>(size - 1));
    std::copy_n(name.data(), count, buffer);
    buffer[count] = 0;
    return static_cast<int32_t>(count);
}

// Goes through the message and not straight to the record, so a procedure that handles WM_SETTEXT
// can react or refuse.
int32_t plat_set_window_text_w(PlatHwnd hwnd, const char16_t* text)
{
    if (!plat_window_checked(hwnd))
        return 0;
    return plat_send_message_w(hwnd, PLAT_WM_SETTEXT, 0, reinterpret_cast<PlatLparam>(text)) ? 1 : 0;
}

int32_t plat_get_window_text_w(PlatHwnd hwnd, char16_t* buffer, int32_t size)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || !buffer || size <= 0)
        return 0;
    // Emptied first, so the caller gets a valid empty string even if the procedure ignores
    // WM_GETTEXT.
    buffer[0] = 0;
    // Windows of other threads answer from the record, without a message.
    if (window->queue != plat_queue_current())
        return static_cast<int32_t>(text_copy_out(window, static_cast<PlatWparam>(size),
                                                  reinterpret_cast<PlatLparam>(buffer)));
    return static_cast<int32_t>(
        plat_window_call(window, PLAT_WM_GETTEXT, static_cast<PlatWparam>(size), reinterpret_cast<PlatLparam>(buffer)));
}

int32_t plat_get_window_text_length_w(PlatHwnd hwnd)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return 0;
    // Split as in plat_get_window_text_w: another thread's window is answered from its record,
    // because calling its procedure from this thread would run it in the wrong place.
    if (window->queue != plat_queue_current())
        return static_cast<int32_t>(window->text.size());
    return static_cast<int32_t>(plat_window_call(window, PLAT_WM_GETTEXTLENGTH, 0, 0));
}

// A child answers with its parent and a popup with its owner. An overlapped window answers null
// even if it has an owner.
PlatHwnd plat_get_parent(PlatHwnd hwnd)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return nullptr;
    if (window->style & PLAT_WS_CHILD)
        return window->parent;
    if (window->style & PLAT_WS_POPUP)
        return window->owner;
    return nullptr;
}

PlatHwnd plat_set_parent(PlatHwnd hwnd, PlatHwnd new_parent)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return nullptr;
    // The desktop as parent means a top-level window, which is stored as no parent. If the desktop
    // does not exist yet, this compares with null and changes nothing.
    if (new_parent == plat_window_desktop_handle_or_null())
        new_parent = nullptr;
    if (new_parent) {
        PlatWindow* parent = plat_window_checked(new_parent);
        if (!parent)
            return nullptr;
        // A window cannot go under itself or its own descendant.
        if (plat_window_is_self_or_child(hwnd, new_parent) || parent->queue != window->queue) {
            plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    // Asked before the handles lock is taken below, because the first call creates the desktop and
    // takes that lock itself.
    PlatHwnd old = window->parent ? window->parent : plat_get_desktop_window();
    const bool was_visible = window->visible;
    // Must run while parent still has its old value, as that is how the old list is found.
    unlink_window(window);
    window->parent = new_parent;
    // A window inside a parent is no longer owned, so it does not move or die with its former
    // owner.
    if (new_parent)
        window->owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(plat_handles_lock());
        if (new_parent) {
            // A moved window goes to the top of its new siblings, whereas link_window adds new
            // children at the bottom.
            if (PlatWindow* parent = plat_window_from_handle(new_parent))
                parent->children.insert(parent->children.begin(), hwnd);
        } else {
            s_top_levels.insert(s_top_levels.begin(), hwnd);
        }
    }
    plat_x_reparent(window);
    if (was_visible)
        plat_window_invalidate(window, nullptr, true);
    return old;
}

PlatHwnd plat_window_desktop_handle_or_null()
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    return s_desktop_ready ? s_desktop_record.handle : nullptr;
}

PlatHwnd plat_get_window(PlatHwnd hwnd, uint32_t relation)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window)
        return nullptr;
    if (relation == PLAT_GW_OWNER)
        return window->owner;
    if (relation == PLAT_GW_CHILD)
        return window->children.empty() ? nullptr : window->children.front();
    // The lock must cover the search and the reads after it, since other threads may link or
    // unlink windows in the same list.
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    const std::vector<PlatHwnd>* list = sibling_list(window);
    if (!list || list->empty())
        return nullptr;
    auto at = std::find(list->begin(), list->end(), hwnd);
    switch (relation) {
    case PLAT_GW_HWNDFIRST: return list->front();
    case PLAT_GW_HWNDLAST: return list->back();
    // Next means further back and previous further front. At the ends of the list, or if the
    // window is not in it, the answer is null.
    case PLAT_GW_HWNDNEXT: return (at != list->end() && at + 1 != list->end()) ? *(at + 1) : nullptr;
    case PLAT_GW_HWNDPREV: return (at != list->end() && at != list->begin()) ? *(at - 1) : nullptr;
    default:
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

PlatHwnd plat_get_ancestor(PlatHwnd hwnd, uint32_t relation)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    if (!window)
        return nullptr;
    switch (relation) {
    case PLAT_GA_PARENT:
        return window->parent ? window->parent : plat_get_desktop_window();
    case PLAT_GA_ROOT:
        return root_of(window);
    case PLAT_GA_ROOTOWNER: {
        PlatHwnd root = root_of(window);
        // Goes from each top-level window to its owner until one has none. For a button in a
        // dialog that the main window owns, the root is the dialog and the root owner is the main
        // window.
        for (;;) {
            PlatWindow* top = plat_window_from_handle(root);
            if (!top || !top->owner)
                return root;
            root = top->owner;
        }
    }
    default:
        return nullptr;
    }
}

int32_t plat_enum_windows(PlatWndEnumProc proc, PlatLparam data)
{
    if (!proc)
        return 0;
    // A callback may destroy windows later in the list, so each handle is checked just before its
    // turn. The result is 1 even if the callback stopped the walk early.
    for (PlatHwnd hwnd : plat_top_level_windows())
        if (plat_window_from_handle(hwnd) && !proc(hwnd, data))
            break;
    return 1;
}

namespace {

// Visits each child before that child's own children. False means that the callback asked to stop,
// and it is passed up through all levels to end the whole walk.
bool enum_children(PlatHwnd parent, PlatWndEnumProc proc, PlatLparam data)
{
    PlatWindow* window = plat_window_from_handle(parent);
    if (!window)
        return true;
    // A copy, since the callback may destroy or move windows. One that has died by its turn is
    // skipped, and one destroyed in its own callback yields no children.
    const std::vector<PlatHwnd> children = window->children;
    for (PlatHwnd child : children) {
        if (!plat_window_from_handle(child))
            continue;
        if (!proc(child, data))
            return false;
        if (!enum_children(child, proc, data))
            return false;
    }
    return true;
}

} // namespace

int32_t plat_enum_child_windows(PlatHwnd parent, PlatWndEnumProc proc, PlatLparam data)
{
    if (!proc)
        return 0;
    // Without a parent the top-level windows are listed, without going down into their children.
    if (!parent)
        return plat_enum_windows(proc, data);
    enum_children(parent, proc, data);
    return 1;
}
