// The per-thread message queue in the shape of the Windows message calls:
// posted, sent, input, paint and timer messages handed out in the Windows
// order (sent, posted, quit, input, paint, timer), per-window timers that
// coalesce missed ticks, and a wait over the queue and events. The queue
// works without a display; on a thread that has opened the display the same
// calls read X events and turn them into messages.
//
// Each thread has its own queue, made on its first call. Posting, sending
// and PostThreadMessage work from any thread; everything else acts on the
// calling thread's queue. Message numbers and wParam/lParam layouts are the
// Windows ones.
#pragma once

#include "platform/display/plat_wintypes.h"
#include "platform/plat_sync.h"

#include <cstdint>

// Message numbers.
constexpr uint32_t PLAT_WM_NULL = 0x0000;
constexpr uint32_t PLAT_WM_CREATE = 0x0001;
constexpr uint32_t PLAT_WM_DESTROY = 0x0002;
constexpr uint32_t PLAT_WM_MOVE = 0x0003;
constexpr uint32_t PLAT_WM_SIZE = 0x0005;
constexpr uint32_t PLAT_WM_ACTIVATE = 0x0006;
constexpr uint32_t PLAT_WM_SETFOCUS = 0x0007;
constexpr uint32_t PLAT_WM_KILLFOCUS = 0x0008;
constexpr uint32_t PLAT_WM_ENABLE = 0x000A;
constexpr uint32_t PLAT_WM_SETREDRAW = 0x000B;
constexpr uint32_t PLAT_WM_SETTEXT = 0x000C;
constexpr uint32_t PLAT_WM_GETTEXT = 0x000D;
constexpr uint32_t PLAT_WM_GETTEXTLENGTH = 0x000E;
constexpr uint32_t PLAT_WM_PAINT = 0x000F;
constexpr uint32_t PLAT_WM_CLOSE = 0x0010;
constexpr uint32_t PLAT_WM_QUIT = 0x0012;
constexpr uint32_t PLAT_WM_ERASEBKGND = 0x0014;
constexpr uint32_t PLAT_WM_SYSCOLORCHANGE = 0x0015;
constexpr uint32_t PLAT_WM_SHOWWINDOW = 0x0018;
constexpr uint32_t PLAT_WM_SETTINGCHANGE = 0x001A;
constexpr uint32_t PLAT_WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t PLAT_WM_CANCELMODE = 0x001F;
constexpr uint32_t PLAT_WM_SETCURSOR = 0x0020;
constexpr uint32_t PLAT_WM_MOUSEACTIVATE = 0x0021;
constexpr uint32_t PLAT_WM_CHILDACTIVATE = 0x0022;
constexpr uint32_t PLAT_WM_GETMINMAXINFO = 0x0024;
constexpr uint32_t PLAT_WM_SETFONT = 0x0030;
constexpr uint32_t PLAT_WM_GETFONT = 0x0031;
constexpr uint32_t PLAT_WM_WINDOWPOSCHANGING = 0x0046;
constexpr uint32_t PLAT_WM_WINDOWPOSCHANGED = 0x0047;
constexpr uint32_t PLAT_WM_COPYDATA = 0x004A;
constexpr uint32_t PLAT_WM_NOTIFY = 0x004E;
constexpr uint32_t PLAT_WM_INPUTLANGCHANGEREQUEST = 0x0050;
constexpr uint32_t PLAT_WM_INPUTLANGCHANGE = 0x0051;
constexpr uint32_t PLAT_WM_STYLECHANGING = 0x007C;
constexpr uint32_t PLAT_WM_STYLECHANGED = 0x007D;
constexpr uint32_t PLAT_WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t PLAT_WM_GETICON = 0x007F;
constexpr uint32_t PLAT_WM_SETICON = 0x0080;
constexpr uint32_t PLAT_WM_NCCREATE = 0x0081;
constexpr uint32_t PLAT_WM_NCDESTROY = 0x0082;
constexpr uint32_t PLAT_WM_NCCALCSIZE = 0x0083;
constexpr uint32_t PLAT_WM_NCHITTEST = 0x0084;
constexpr uint32_t PLAT_WM_NCPAINT = 0x0085;
constexpr uint32_t PLAT_WM_NCACTIVATE = 0x0086;
constexpr uint32_t PLAT_WM_GETDLGCODE = 0x0087;
constexpr uint32_t PLAT_WM_NCMOUSEMOVE = 0x00A0;
constexpr uint32_t PLAT_WM_NCLBUTTONDOWN = 0x00A1;
constexpr uint32_t PLAT_WM_NCLBUTTONUP = 0x00A2;
constexpr uint32_t PLAT_WM_KEYDOWN = 0x0100;
constexpr uint32_t PLAT_WM_KEYUP = 0x0101;
constexpr uint32_t PLAT_WM_CHAR = 0x0102;
constexpr uint32_t PLAT_WM_DEADCHAR = 0x0103;
constexpr uint32_t PLAT_WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t PLAT_WM_SYSKEYUP = 0x0105;
constexpr uint32_t PLAT_WM_SYSCHAR = 0x0106;
constexpr uint32_t PLAT_WM_SYSDEADCHAR = 0x0107;
constexpr uint32_t PLAT_WM_UNICHAR = 0x0109;
constexpr uint32_t PLAT_WM_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t PLAT_WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t PLAT_WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t PLAT_WM_COMMAND = 0x0111;
constexpr uint32_t PLAT_WM_SYSCOMMAND = 0x0112;
constexpr uint32_t PLAT_WM_TIMER = 0x0113;
constexpr uint32_t PLAT_WM_SYSTIMER = 0x0118;
constexpr uint32_t PLAT_WM_MOUSEFIRST = 0x0200;
constexpr uint32_t PLAT_WM_MOUSEMOVE = 0x0200;
constexpr uint32_t PLAT_WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t PLAT_WM_LBUTTONUP = 0x0202;
constexpr uint32_t PLAT_WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t PLAT_WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t PLAT_WM_RBUTTONUP = 0x0205;
constexpr uint32_t PLAT_WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t PLAT_WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t PLAT_WM_MBUTTONUP = 0x0208;
constexpr uint32_t PLAT_WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t PLAT_WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t PLAT_WM_XBUTTONDOWN = 0x020B;
constexpr uint32_t PLAT_WM_XBUTTONUP = 0x020C;
constexpr uint32_t PLAT_WM_XBUTTONDBLCLK = 0x020D;
constexpr uint32_t PLAT_WM_MOUSEHWHEEL = 0x020E;
constexpr uint32_t PLAT_WM_MOUSELAST = 0x020E;
constexpr uint32_t PLAT_WM_PARENTNOTIFY = 0x0210;
constexpr uint32_t PLAT_WM_SIZING = 0x0214;
constexpr uint32_t PLAT_WM_CAPTURECHANGED = 0x0215;
constexpr uint32_t PLAT_WM_MOVING = 0x0216;
constexpr uint32_t PLAT_WM_POWERBROADCAST = 0x0218;
constexpr uint32_t PLAT_WM_ENTERSIZEMOVE = 0x0231;
constexpr uint32_t PLAT_WM_EXITSIZEMOVE = 0x0232;
constexpr uint32_t PLAT_WM_IME_SETCONTEXT = 0x0281;
constexpr uint32_t PLAT_WM_IME_CHAR = 0x0286;
constexpr uint32_t PLAT_WM_MOUSEHOVER = 0x02A1;
constexpr uint32_t PLAT_WM_MOUSELEAVE = 0x02A3;
constexpr uint32_t PLAT_WM_DPICHANGED = 0x02E0;
constexpr uint32_t PLAT_WM_PRINT = 0x0317;
constexpr uint32_t PLAT_WM_PRINTCLIENT = 0x0318;
constexpr uint32_t PLAT_WM_USER = 0x0400;
constexpr uint32_t PLAT_WM_APP = 0x8000;

constexpr uint32_t PLAT_WM_KEYFIRST = PLAT_WM_KEYDOWN;
constexpr uint32_t PLAT_WM_KEYLAST = 0x0109;

// Queue status bits (GetQueueStatus, MsgWaitForMultipleObjectsEx wake masks).
constexpr uint32_t PLAT_QS_KEY = 0x0001;
constexpr uint32_t PLAT_QS_MOUSEMOVE = 0x0002;
constexpr uint32_t PLAT_QS_MOUSEBUTTON = 0x0004;
constexpr uint32_t PLAT_QS_POSTMESSAGE = 0x0008;
constexpr uint32_t PLAT_QS_TIMER = 0x0010;
constexpr uint32_t PLAT_QS_PAINT = 0x0020;
constexpr uint32_t PLAT_QS_SENDMESSAGE = 0x0040;
constexpr uint32_t PLAT_QS_HOTKEY = 0x0080;
constexpr uint32_t PLAT_QS_ALLPOSTMESSAGE = 0x0100;
constexpr uint32_t PLAT_QS_RAWINPUT = 0x0400;
constexpr uint32_t PLAT_QS_MOUSE = PLAT_QS_MOUSEMOVE | PLAT_QS_MOUSEBUTTON;
constexpr uint32_t PLAT_QS_INPUT = PLAT_QS_MOUSE | PLAT_QS_KEY | PLAT_QS_RAWINPUT;
constexpr uint32_t PLAT_QS_ALLEVENTS = PLAT_QS_INPUT | PLAT_QS_POSTMESSAGE | PLAT_QS_TIMER | PLAT_QS_PAINT | PLAT_QS_HOTKEY;
constexpr uint32_t PLAT_QS_ALLINPUT = PLAT_QS_ALLEVENTS | PLAT_QS_SENDMESSAGE;

// PeekMessage flags: remove, and which kinds of message to look at (none
// of the PM_QS bits: all kinds).
constexpr uint32_t PLAT_PM_NOREMOVE = 0x0000;
constexpr uint32_t PLAT_PM_REMOVE = 0x0001;
constexpr uint32_t PLAT_PM_NOYIELD = 0x0002;
constexpr uint32_t PLAT_PM_QS_INPUT = PLAT_QS_INPUT << 16;
constexpr uint32_t PLAT_PM_QS_POSTMESSAGE = (PLAT_QS_POSTMESSAGE | PLAT_QS_HOTKEY | PLAT_QS_TIMER) << 16;
constexpr uint32_t PLAT_PM_QS_PAINT = PLAT_QS_PAINT << 16;
constexpr uint32_t PLAT_PM_QS_SENDMESSAGE = PLAT_QS_SENDMESSAGE << 16;

// MsgWaitForMultipleObjectsEx flags.
constexpr uint32_t PLAT_MWMO_WAITALL = 0x0001;
constexpr uint32_t PLAT_MWMO_ALERTABLE = 0x0002;
constexpr uint32_t PLAT_MWMO_INPUTAVAILABLE = 0x0004;

// The most handles one wait takes.
constexpr uint32_t PLAT_MAXIMUM_WAIT_OBJECTS = 64;

// Timer limits: shorter intervals are raised to the minimum, longer ones
// lowered to the maximum.
constexpr uint32_t PLAT_USER_TIMER_MINIMUM = 0x0000000A;
constexpr uint32_t PLAT_USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Errors of this area.
constexpr uint32_t PLAT_ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr uint32_t PLAT_ERROR_INVALID_THREAD_ID = 1444;
constexpr uint32_t PLAT_ERROR_NOT_ENOUGH_QUOTA = 1816;

// Called for a timer made with a procedure: (window, WM_TIMER, id, tick).
using PlatTimerProc = void (*)(PlatHwnd, uint32_t, uintptr_t, uint32_t);

// The layer's millisecond tick (GetTickCount): a monotonic clock that wraps
// after 49.7 days. Message times and X event times are on it.
[[nodiscard]] uint32_t plat_get_tick_count();

// GetMessageW: waits for a message of the calling thread that passes the
// filter (window null: any; the window matches it and its children; (HWND)-1:
// thread messages only; first..last message range, both 0: all) and removes
// it. 1 for a message, 0 for WM_QUIT, -1 (last error set) for a bad window.
// Sent messages that arrive meanwhile are delivered to their procedures.
[[nodiscard]] int32_t plat_get_message_w(PlatMsg* msg, PlatHwnd hwnd, uint32_t first, uint32_t last);
// PeekMessageW: as GetMessageW without waiting; 1 when a message was found
// (removed with PM_REMOVE, left with PM_NOREMOVE), 0 when none. WM_PAINT is
// never removed: it stays until the window is validated.
[[nodiscard]] int32_t plat_peek_message_w(PlatMsg* msg, PlatHwnd hwnd, uint32_t first, uint32_t last,
                                          uint32_t remove);
// Opens the calling thread's X connection when it has none yet (the other
// calls open it on first need); 1 when the thread has one, 0 without a
// display.
[[nodiscard]] int32_t plat_open_display();
// The display the thread's connection is opened to (DISPLAY), empty when
// none is named.
[[nodiscard]] const char* plat_display_name();

// A descriptor that turns readable when something arrives for the calling
// thread's queue from other threads or the display (what the thread posts
// to itself finds it awake; the queue is made on the first call), for
// waits outside the layer; plat_queue_input_reset
// makes it unreadable again until the next arrival. Queued messages stay.
[[nodiscard]] int32_t plat_queue_input_descriptor();
void plat_queue_input_reset();

// WaitMessage: waits until a new message arrives for the calling thread.
int32_t plat_wait_message();

// A descriptor the calling thread's waits also watch (its own connection to
// a system service): once it turns readable, the thread's next look at its
// queue (GetMessage, PeekMessage, WaitMessage, the message waits) calls
// function(data) there, which reads what arrived and may send messages. 1,
// or 0 for a negative descriptor, a null function or one watched already.
using PlatWatchFn = void (*)(void* data);
int32_t plat_watch_descriptor(int fd, PlatWatchFn function, void* data);
// Stops watching the descriptor on the calling thread. 1 when it was watched.
int32_t plat_unwatch_descriptor(int fd);

// PostMessageW: queues the message for the window's thread (window null:
// the calling thread, as a thread message). 1, or 0 with last error 1400
// for a stale window.
int32_t plat_post_message_w(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam);
// PostThreadMessageW: queues a thread message (no window). 0 with last
// error 1444 when the thread has no queue.
int32_t plat_post_thread_message_w(uint32_t thread_id, uint32_t message, PlatWparam wparam, PlatLparam lparam);
// SendMessageW: calls the window's procedure and answers its result. On
// the window's own thread the call is direct; from another thread it waits
// for the owner to deliver it, delivering messages sent to the caller
// meanwhile. 0 with last error 1400 for a stale window.
PlatLresult plat_send_message_w(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam);
// SendNotifyMessageW: as SendMessageW on the window's own thread; for a
// window of another thread it queues the message ahead of posted ones and
// returns at once. HWND_BROADCAST (0xFFFF) sends to every top-level window.
int32_t plat_send_notify_message_w(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam);
// PostQuitMessage: once no posted message is left, GetMessageW answers
// WM_QUIT with exit_code in wParam.
void plat_post_quit_message(int32_t exit_code);
// InSendMessage: 1 while the calling thread runs a message sent by another.
[[nodiscard]] int32_t plat_in_send_message();

// GetQueueStatus: high word the QS_ kinds of flags in the queue now, low
// word those that arrived since the last GetQueueStatus, GetMessage or
// PeekMessage.
[[nodiscard]] uint32_t plat_get_queue_status(uint32_t flags);

// MsgWaitForMultipleObjectsEx: waits for one of the events (or all with
// MWMO_WAITALL), for a message of the wake mask's kinds (new since the
// queue was last read; any queued with MWMO_INPUTAVAILABLE) or for the
// time-out. WAIT_OBJECT_0 + i for event i (an auto-reset event is
// consumed), WAIT_OBJECT_0 + count for a message, WAIT_TIMEOUT, or
// WAIT_FAILED (last error 87 for too many handles or a handle that is no
// event). Timers due count as messages of QS_TIMER.
[[nodiscard]] uint32_t plat_msg_wait_for_multiple_objects_ex(uint32_t count, PlatWaitable* const* handles,
                                                             uint32_t milliseconds, uint32_t wake_mask,
                                                             uint32_t flags);
[[nodiscard]] uint32_t plat_msg_wait_for_multiple_objects(uint32_t count, PlatWaitable* const* handles,
                                                          int32_t wait_all, uint32_t milliseconds,
                                                          uint32_t wake_mask);

// TranslateMessage: for WM_KEYDOWN and WM_SYSKEYDOWN, posts the WM_CHAR /
// WM_SYSCHAR / WM_DEADCHAR the key produced (input methods composed it
// already). 1 when it posted characters.
int32_t plat_translate_message(const PlatMsg* msg);
// DispatchMessageW: calls the window procedure of msg's window (a WM_TIMER
// with a procedure in lParam calls that procedure, when the timer still
// exists). Answers the procedure's result; 0 for a thread message.
PlatLresult plat_dispatch_message_w(const PlatMsg* msg);

// The time, pointer position and extra information of the last message
// GetMessage or PeekMessage handed out (position as x | y << 16).
[[nodiscard]] uint32_t plat_get_message_pos();
[[nodiscard]] int32_t plat_get_message_time();
[[nodiscard]] PlatLparam plat_get_message_extra_info();

// SetTimer: (re)starts timer id of hwnd (a window of the calling thread)
// with the interval clamped to the limits; with a null window it makes a
// new thread timer and answers its id (id is then that of an existing one
// to restart). Answers the id, or 0 with last error set. Missed ticks of a
// timer coalesce: at most one WM_TIMER per timer waits at a time.
uintptr_t plat_set_timer(PlatHwnd hwnd, uintptr_t id, uint32_t milliseconds, PlatTimerProc proc);
// KillTimer: stops the timer and drops its waiting WM_TIMER. 1, or 0 with
// last error set when no such timer exists.
int32_t plat_kill_timer(PlatHwnd hwnd, uintptr_t id);

// The narrow forms: messages are the same records here (texts in message
// parameters are the sender's business).
[[nodiscard]] int32_t plat_peek_message_a(PlatMsg* msg, PlatHwnd hwnd, uint32_t first, uint32_t last,
                                          uint32_t remove);
PlatLresult plat_dispatch_message_a(const PlatMsg* msg);
