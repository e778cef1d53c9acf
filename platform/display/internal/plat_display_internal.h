// The records the window areas share: the per-thread queue, the window
// record and its handle table, and the per-thread X connection. Only the
// display library's own files include this.
#pragma once

#include "platform/display/internal/plat_ime_x11.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_wintypes.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct PlatThreadQueue;
struct PlatWindowClass;

// An input message waiting in the queue, with what GetMessageExtraInfo
// answers once it is taken (the touch signature of a pointer message made
// from a touch, else 0).
struct PlatInputMsg : PlatMsg {
    PlatLparam extra;
};

// A message sent from another thread (or a notify message), waiting for
// delivery on the owner's thread. The sender waits on done unless it is a
// notify message.
struct PlatSentMessage {
    PlatHwnd hwnd;
    uint32_t message;
    PlatWparam wparam;
    PlatLparam lparam;
    bool notify;                   // no sender waits; the record is the queue's
    PlatLresult result = 0;
    bool done = false;             // under the receiver's queue mutex
    PlatThreadQueue* sender = nullptr;
};

struct PlatTimer {
    PlatHwnd hwnd;
    uintptr_t id;
    uint32_t interval;
    uint64_t due;      // monotonic ms of the next tick
    PlatTimerProc proc;
    bool expired;      // a WM_TIMER waits for retrieval
};

// One window's record. Only the owning thread changes it; other threads
// only read m_queue under the handle table's lock.
struct PlatWindow {
    PlatHwnd handle;
    PlatThreadQueue* queue;
    PlatWindowClass* window_class;
    PlatWndProc proc;
    uint32_t style;
    uint32_t ex_style;
    uintptr_t id;              // child id or menu
    PlatHinstance instance;
    intptr_t user_data;
    std::vector<uint8_t> extra;

    PlatHwnd parent;           // null for top-level windows
    PlatHwnd owner;            // top-levels only
    std::vector<PlatHwnd> children;  // front-most first
    bool message_only;

    PlatRect window_rect;      // in the parent's client coordinates (screen for top-levels)
    PlatRect client_in_window; // client area in window coordinates
    PlatRect restore_rect;     // the window rectangle before minimising or maximising
    bool visible;
    bool destroying;
    bool destroyed;

    std::u16string text;
    struct Property {
        uint16_t atom;          // global atom of the name
        intptr_t value;
        bool holds_atom;        // set by its string name, which holds the atom while the property lives
    };
    std::vector<Property> properties;

    // Painting, client coordinates.
    pixman_region32_t update;
    bool erase_pending;
    bool internal_paint;
    bool redraw_off;           // WM_SETREDRAW FALSE
    bool paint_counted;        // counted in the queue's paint_count

    // Layered and shaped.
    bool layered_set;
    uint8_t layered_alpha;
    uint32_t layered_key;
    uint32_t layered_flags;
    std::vector<PlatRect> shape;   // window region, window coordinates
    bool shaped;
    std::vector<PlatRect> key_shape; // the pixels unlike the colour key, window coordinates
    bool key_shaped;               // a colour key shapes the window (a window region wins)
    bool blending;                 // an animated blend runs: blend_alpha scales the opacity
    uint8_t blend_alpha;

    PlatHicon icon_big;
    PlatHicon icon_small;

    // The painted frame: active colours, the pressed caption button's hit
    // code, and whether it waits to be painted with the next paint.
    bool nc_active;
    int32_t nc_pressed;
    bool nc_dirty;

    // Pointer tracking (TrackMouseEvent).
    uint32_t track_flags;
    uint32_t hover_time;

    // X side; xid 0 for windows without one (no display, message-only).
    ::Window xid;
    bool x_mapped;
    Visual* x_visual;          // a top-level's own visual (ARGB under a compositor), else null
    int x_depth;
    Colormap x_colormap;       // made for x_visual, freed with the window
    XIC xic;                   // input context of a top-level, else null
    bool xic_spot;             // the context places its composition at a spot
    unsigned long x_configured; // serial of the layer's last move or resize of the X window
    bool xic_on_the_spot;      // the context hands its composition to the program
    std::unique_ptr<PlatComposition> composition;  // a top-level's, made with its context
    int32_t kind;              // PLAT_WINDOW_KIND_*: how a window manager treats a top-level
    bool x_override;           // override-redirect: placed by the layer, never managed
    ::Window x_transient_for;  // the WM_TRANSIENT_FOR the X window holds, 0 none
    bool x_moved;              // placed before it first mapped: the X window follows then
    bool x_shown_once;         // mapped at least once
};

// A posted message and its place among the queue's two lists of them (see
// PlatThreadQueue).
struct PlatPosted {
    PlatMsg msg;
    uint64_t order;
};

// Posted messages in the order posted: a vector read from a head, kept
// with its room, so that posts and reads in step allocate nothing.
class PlatPostedList {
public:
    bool empty() const { return m_head == m_messages.size(); }
    PlatPosted* begin() { return m_messages.data() + m_head; }
    PlatPosted* end() { return m_messages.data() + m_messages.size(); }
    void push_back(const PlatMsg& msg, uint64_t order)
    {
        // The taken ones at the front go once they are the larger part.
        if (m_head > 0 && m_head * 2 >= m_messages.size()) {
            m_messages.erase(m_messages.begin(), m_messages.begin() + std::ptrdiff_t(m_head));
            m_head = 0;
        }
        m_messages.push_back(PlatPosted{msg, order});
    }
    void pop_front() { ++m_head; }
    void erase(PlatPosted* at) { m_messages.erase(m_messages.begin() + (at - m_messages.data())); }
    template <typename Match>
    void remove_if(Match&& match)
    {
        m_messages.erase(std::remove_if(m_messages.begin() + std::ptrdiff_t(m_head), m_messages.end(),
                                        [&](const PlatPosted& posted) { return match(posted.msg); }),
                         m_messages.end());
    }

private:
    std::vector<PlatPosted> m_messages;
    size_t m_head = 0;  // the first message not yet taken
};

// The per-thread queue. The mutex guards what other threads touch: the
// posted and sent lists and the changed bits; the rest belongs to the
// owning thread.
//
// The owner's posts to its own queue go to a list of its own without the
// lock. Each message carries an order that places it among the other
// list's: an own post takes the count of own posts before it; a post under
// the lock takes the count of own posts it saw, and so goes after those and
// before the next. Reads merge the two lists by it, the locked list first
// on a tie. The count is published with release and read with acquire, so
// a post that happened before another (the same poster, or one that saw
// the other through any synchronisation) is always taken first; posts that
// did not see each other may come either way, as they may on one list.
struct PlatThreadQueue {
    uint32_t thread_id;
    int wake_fd;                 // eventfd written whenever something arrives
    int input_fd = -1;           // epoll over the wake, X and watched descriptors, made on request
    bool input_has_display = false; // the X descriptor is in input_fd
    // Descriptors the waits also watch (plat_watch_descriptor); owner thread.
    struct Watch {
        int fd;
        PlatWatchFn function;
        void* data;
    };
    std::vector<Watch> watches;

    std::mutex mutex;
    PlatPostedList posted;
    std::deque<PlatSentMessage*> sent;
    uint32_t changed_bits = 0;   // QS_ bits that arrived since the last read
    // Set under the mutex with every arrival there; cleared under it by the
    // owner's read that leaves the posted and sent lists and the changed
    // bits empty. While clear, the owner may read its own list without the
    // lock: an arrival that happened before the read set it (written and
    // read in the same mutex's order, or seen through whatever made it
    // happen before), and one that did not may be taken after.
    std::atomic<bool> shared_news{false};
    std::atomic<uint64_t> own_posts{0};  // own posts so far; stored by the owner only

    // Owner-thread state.
    PlatPostedList own_posted;      // the owner's posts to itself, in their order
    uint32_t own_changed_bits = 0;  // QS_ bits of own posts since the last read
    uint32_t last_posted_time = 0;  // time of the last posted message handed out
    std::deque<PlatInputMsg> input;
    PlatLparam posting_extra = 0;   // the extra information input posted now carries
    PlatLparam peeked_extra = 0;    // that of the message the last look took
    bool quit_pending = false;
    int32_t quit_code = 0;
    std::vector<PlatTimer> timers;
    uintptr_t next_thread_timer_id = 0x7FFF;
    std::vector<PlatHwnd> windows;  // in creation order
    bool ending = false;            // the thread's end destroys its windows: none is made any more
    PlatHwnd move_size = nullptr;   // the window of the running move or size loop
    int paint_count = 0;            // windows whose update region is not empty
    int in_send = 0;                // sent messages being delivered now
    int call_depth = 0;             // window procedures running now
    std::vector<PlatWindow*> graveyard;  // destroyed records freed once call_depth is 0
    uint64_t last_read = 0;         // monotonic ms of the last Get/Peek (hung test)

    PlatMsg last_message{};
    PlatLparam last_extra = 0;

    // X connection of the thread (null without one).
    Display* display = nullptr;
    XIM im = nullptr;
    // The input method composes over the spot the program names (its
    // contexts then need a font set, made with the first of them).
    bool im_over_the_spot = false;
    bool im_on_the_spot = false;  // the input method hands its composition over
    bool im_wants_on_the_spot = false;  // the thread asked for compositions handed over
    XFontSet im_font_set = nullptr;
    int xkb_event_base = -1;     // the XKB extension's event code, -1 without it
    int xkb_group = 0;           // the keyboard group (layout) last seen
    // Reads and translates whatever the connection has queued into messages.
    void (*pump_display)(PlatThreadQueue*) = nullptr;

    // Keyboard and pointer state.
    uint8_t key_state[256] = {};
    PlatHwnd focus = nullptr;
    PlatHwnd active = nullptr;
    PlatHwnd capture = nullptr;
    PlatHwnd pointer_window = nullptr;  // the window the pointer is in
    PlatPoint pointer{0, 0};            // screen coordinates
    // Hover tracking (TrackMouseEvent TME_HOVER): the window, where the
    // pointer rests and since when.
    PlatHwnd hover_window = nullptr;
    PlatPoint hover_point{0, 0};        // screen coordinates
    uint64_t hover_since = 0;           // monotonic ms
    int64_t x_time_offset = 0;          // layer tick minus X time
    bool x_time_known = false;
    // The X server time of the user's last key or button press, 0 before
    // the first: what the focus and activation requests are stamped with,
    // so that a window manager sees them as the user's doing.
    unsigned long x_user_time = 0;

    // Characters a key press produced, handed out by TranslateMessage.
    struct KeyText {
        PlatMsg key;             // the WM_(SYS)KEYDOWN they belong to
        std::u16string text;
        bool dead;
    };
    std::deque<KeyText> key_texts;
    bool key_down[256] = {};     // per X keycode, for the previous-state bit

    // Caret.
    PlatHwnd caret_window = nullptr;
    PlatRect caret{0, 0, 0, 0};
    int caret_hidden = 1;
};

// The calling thread's queue, made on first use.
PlatThreadQueue* plat_queue_current();
// The queue of a thread id, or null; the caller holds plat_handles_lock().
PlatThreadQueue* plat_queue_of_thread(uint32_t thread_id);

// Monotonic milliseconds (the tick before truncation).
uint64_t plat_monotonic_ms();

// Wakes the queue's waiters.
void plat_queue_wake(PlatThreadQueue* queue);
// Adds a message to the input list (X translation and tests); sets the
// matching QS_ bit.
void plat_queue_post_input(PlatThreadQueue* queue, const PlatMsg& msg);
// Counts a window's update region going from empty to not empty (+1) or back.
void plat_queue_paint_changed(PlatThreadQueue* queue, int delta);
// Drops the window's posted and input messages and timers (at destruction).
void plat_queue_forget_window(PlatThreadQueue* queue, PlatHwnd hwnd);
// Delivers sent messages waiting for the calling thread.
void plat_queue_deliver_sent(PlatThreadQueue* queue);

// The handle table. Handles are (generation << 16) | slot, never a real
// address, so a stale handle is told from a reused slot.
std::mutex& plat_handles_lock();
// The record of a live window, or null (last error untouched).
PlatWindow* plat_window_from_handle(PlatHwnd hwnd);
// As above, setting last error 1400 when it fails.
PlatWindow* plat_window_checked(PlatHwnd hwnd);
PlatHwnd plat_handle_allocate(PlatWindow* window);
void plat_handle_release(PlatHwnd hwnd);
// Every live top-level window (any thread), front-most first.
std::vector<PlatHwnd> plat_top_level_windows();

// The top-level a window lies in (the window itself for a top-level); null
// for null.
PlatWindow* plat_root_window(PlatWindow* window);
// Whether child is hwnd or one of its descendants.
bool plat_window_is_self_or_child(PlatHwnd hwnd, PlatHwnd child);
// The first window of the queue (in the filter) that needs WM_PAINT, or null.
PlatHwnd plat_window_find_paint(PlatThreadQueue* queue, PlatHwnd filter);
// Calls the window's procedure (the layer's one call path).
PlatLresult plat_window_call(PlatWindow* window, uint32_t message, PlatWparam wparam, PlatLparam lparam);

// A new X connection of the process (threads initialised and the layer's
// error handler set before the first); null without a display.
Display* plat_x_open_connection();
// The thread's X connection, opened on first need; null without a display.
Display* plat_display_connection(PlatThreadQueue* queue);
// Converts an X server time to the layer's tick.
uint32_t plat_x_time_to_tick(PlatThreadQueue* queue, Time x_time);
// Whether an EWMH window manager runs on the display: the root names its
// check window, and that window still stands and names itself. A manager
// that ended (or crashed) leaves the root's property behind; requests sent
// to it then would go unanswered.
bool plat_x_manager_runs(Display* display);
// Keeps the time of a key or button press the user made in the X window
// (a top-level or a child of one) and shows it on its top-level as
// _NET_WM_USER_TIME, which a window manager weighs when the program asks
// for the focus.
void plat_x_note_user_time(PlatThreadQueue* queue, ::Window xid, Time time);
// Posts WM_MOUSEHOVER when the pointer has rested long enough in the
// hover-tracked window; answers the ms until it would, 0 when it just
// posted one, PLAT_INFINITE when nothing is tracked.
uint32_t plat_input_check_hover(PlatThreadQueue* queue, uint64_t now);
// The layout id (HKL) of an XKB group of the connection.
uintptr_t plat_input_layout_of_group(Display* display, int group);
// Handles one X event for the input side (keys, pointer, focus); 1 when it
// was one of those.
int plat_input_handle_x_event(PlatThreadQueue* queue, XEvent* event);
// Handles an XDND client message for this thread's windows; 1 when it was
// one.
int plat_dnd_handle_x_event(PlatThreadQueue* queue, XEvent* event);
// The window of an X window id on this thread, or null.
PlatWindow* plat_window_from_xid(PlatThreadQueue* queue, ::Window xid);
// Screen position of a window's client origin.
PlatPoint plat_window_client_origin(PlatWindow* window);

// Atoms of the connection, interned once per connection.
struct PlatAtoms {
    Atom wm_protocols, wm_delete_window, wm_take_focus, net_wm_name, utf8_string, net_wm_pid,
        net_wm_state, net_wm_state_modal, net_wm_state_skip_taskbar, net_wm_state_skip_pager,
        net_wm_state_above, net_wm_window_opacity, net_wm_window_type, net_wm_window_type_normal,
        net_wm_window_type_dialog, net_wm_window_type_tooltip, net_active_window, net_workarea,
        motif_wm_hints, net_wm_icon, wakeup, net_supporting_wm_check, net_wm_window_type_dropdown_menu,
        net_wm_window_type_popup_menu, net_wm_window_type_combo, net_wm_window_type_dnd, net_wm_user_time;
};
const PlatAtoms& plat_atoms(Display* display);
// Gives the X input focus to a top-level: through _NET_ACTIVE_WINDOW when
// an EWMH window manager runs, else directly (the layer is its own manager).
void plat_x_activate(PlatWindow* window, PlatWindow* previous);
// The window-manager hints of the windows the window owns, directly or
// through owners of theirs: whom a manager keeps them above follows what
// is shown.
void plat_x_update_owned_hints(PlatWindow* owner);
