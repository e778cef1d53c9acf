// This module implements the pump table with its native, no-graphics and
// refusing rows, the toolkit's reading of window-system messages (the saved
// message, the working placeholder, wait records served while waiting) and
// the processing of one message read for the toolkit or handed in by an
// application's own loop.
#include <cstdlib>

#include "coretools/services/ct_action_queue.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/qor_registry.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_process.h"
#include "platform/plat_thread.h"
#include "platform/plat_utf16.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_color.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/internal/loop_support.h"
#include "ui/loop/loop_event.h"
#include "ui/loop/loop_input.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_winsvc.h"
#include "ui/platform/plat_wnd.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr uint32_t QUEUE_INPUT_KINDS = 0x427; // key, mouse move and button, paint, raw input

// One message read but held back by _uint_get_message while newly queued actions run. A message
// number of 0 means the slot is empty.
PlatMsg s_saved = {};
PlatHwnd s_saved_window = nullptr;
// Timer messages still let through while a working dialog is up and no input waits.
int32_t s_countdown = 0;
// Target of the wake and quit messages, so it must be set before either is posted.
uint32_t s_ui_thread = 0;
// Window holding the mouse capture, to be released at the start of a later pump call.
PlatHwnd s_capture_to_cancel = nullptr;
UiOuterLoopFn* s_outer_loop = nullptr;
uint32_t s_quit_message = 0;
int32_t s_outer_loop_running = 0;
PlatHhook s_subclass_hook = nullptr; // the outer loop's CBT hook while it is installed
bool s_removal_registered = false;

// The wait list: records and their handles, in parallel.
ui_wait_record** s_records = nullptr;
// The index a wait returns is used directly on s_records, so both arrays must change together at
// the same index.
PlatWaitable** s_handles = nullptr;

int32_t find_record(const ui_wait_record* record)
{
    const int32_t count = xar_count(&s_records);
    for (int32_t i = 0; i < count; ++i) {
        if (s_records[i] == record)
            return i;
    }
    return -1;
}

// Posts a thread message with no window, which ends a blocking read in the toolkit's thread. Gives
// -1 if it cannot be posted.
int native_wake()
{
    return plat_post_thread_message_w(s_ui_thread, PLAT_WM_APP, 0, 0) != 0 ? 0 : -1;
}

int native_input_pending()
{
    PlatMsg message;
    return plat_peek_message_w(&message, nullptr, 0, 0, PLAT_PM_NOREMOVE) != 0 ? 1 : 0;
}

// Accepts only a dialog with class parts. From then on _uint_get_message hands out a placeholder
// when no input waits, instead of blocking.
int native_start_working(db_handle dialog)
{
    if (!_ui_krn_has_attr(dialog, UI_ATTR_CLASS_PARTS) || _ui_attr_retrieve_ptr(dialog, UI_ATTR_CLASS_PARTS) == nullptr)
        return -1;
    _ui_krn_set_working_dialog(dialog);
    s_countdown = UI_WORKING_COUNTDOWN;
    return 0;
}

int native_flush()
{
    // The capture is only noted here; the next pump call cancels it.
    if (_ui_mapkey_running() || _ui_krn_trail_is_playing())
        s_capture_to_cancel = plat_get_capture();
    return uint_update(nullptr, 0);
}

int native_wait_record(ui_wait_record* record, int32_t add)
{
    const int32_t index = find_record(record);
    if (add != 0) {
        // The same record cannot be added twice, since removal takes out a single entry.
        if (index != -1)
            return -1;
        xar_alloc_or_append(&s_records, 1, sizeof(ui_wait_record*), 4, &record);
        // The wait uses this copy of the handle. Changing record->handle later does not alter what
        // is waited for, which lets _ui_krn_wait_record_remove use a null handle as a mark.
        xar_alloc_or_append(&s_handles, 1, sizeof(PlatWaitable*), 4, &record->handle);
        return 0;
    }
    if (index == -1)
        return -1;
    xar_remove(&s_records, index, 1, nullptr);
    xar_remove(&s_handles, index, 1, nullptr);
    return 0;
}

int native_start_outer_loop(UiOuterLoopFn* function, uint32_t quit_message, char** command_line)
{
    // Another application's loop dispatches the toolkit's messages: each
    // toolkit window made from here on is subclassed by the hook, so that
    // its messages pass through the kernel's processing first.
    if (s_subclass_hook == nullptr) {
        // The procedure must be in place before the hook, which can fire as soon as it is
        // installed. It is taken back if the hook fails.
        _uint_set_subclass_procedure(_uint_window_proc);
        (void)_uint_register_window_proc(_uint_window_proc, 0);
        s_subclass_hook = plat_set_windows_hook_ex_w(PLAT_WH_CBT, _uint_subclass_hook_proc,
                                                     static_cast<PlatHinstance>(_ui_get_native_instance()),
                                                     plat_current_thread_id());
        if (s_subclass_hook == nullptr) {
            _uint_set_subclass_procedure(nullptr);
        } else if (!s_removal_registered) {
            // The exit handler is registered once, even if the hook is removed and installed
            // again.
            s_removal_registered = true;
            std::atexit(_ui_krn_remove_subclass_hook);
        }
    }
    // A further call keeps the hook and just replaces the loop and its quit message.
    s_outer_loop = function;
    s_quit_message = quit_message;
    if (command_line != nullptr) {
        // The caller receives a cstr_dup copy, an empty text if the conversion gave null; the
        // converted line is released here.
        char* line = plat_u16_to_utf8_dup(plat_get_command_line_w());
        *command_line = cstr_dup(line != nullptr ? line : "");
        std::free(line);
    }
    return 0;
}

int native_quit_outer_loop()
{
    if (s_outer_loop == nullptr)
        return 0;
    // No quit message, or WM_QUIT itself, goes through the proper quit call with exit code 1;
    // another message is posted to the toolkit's thread.
    if (s_quit_message == 0 || s_quit_message == PLAT_WM_QUIT)
        plat_post_quit_message(1);
    else
        (void)plat_post_thread_message_w(s_ui_thread, s_quit_message, 0, 0);
    return 0;
}

// Without graphics the loop waits for thread messages only.
int none_pump(const PlatMsg* external, int32_t*)
{
    if (external != nullptr)
        return 0;
    // Callbacks may enter or leave a loop. A changed depth means the caller must look again before
    // anything blocks.
    const int32_t depth = _ui_krn_loop_depth();
    (void)_main_thread_call_callbacks();
    // The read below blocks, so pending trail input, callbacks or actions must return first or
    // they would wait for an unrelated thread message.
    if ((_ui_krn_trail_is_playing() && _ui_trail_reader_ready()) || _main_thread_callback_count() > 0 ||
        aq_count() > 0 || _ui_krn_loop_depth() != depth)
        return 1;
    _tc_loop_waits();
    PlatMsg message;
    // Above 0 leaves out both WM_QUIT and a failed read; the result is 1 all the same.
    if (plat_get_message_w(&message, nullptr, 0, 0) > 0 && !_ui_process_external_msgs(&message)) {
        (void)plat_translate_message(&message);
        (void)plat_dispatch_message_w(&message);
    }
    return 1;
}

int none_input_pending()
{
    return 0;
}

int none_start_working(db_handle)
{
    return 0;
}

int none_flush()
{
    (void)_ui_krn_seam_redraw_list_flush();
    _ui_krn_raise_pending_dialog();
    return 0;
}

int refuse()
{
    return -1;
}

int refuse_pump(const PlatMsg*, int32_t*)
{
    return -1;
}

int refuse_working(db_handle)
{
    return -1;
}

int nothing_to_flush()
{
    return 0;
}

int refuse_wait_record(ui_wait_record*, int32_t)
{
    return -1;
}

int refuse_outer_loop(UiOuterLoopFn*, uint32_t, char**)
{
    return -1;
}

const ui_pump_row s_native_row = {
    .wake = native_wake,
    .pump = _uint_pump_messages,
    .input_pending = native_input_pending,
    .start_working = native_start_working,
    .flush = native_flush,
    .wait_record = native_wait_record,
    .start_outer_loop = native_start_outer_loop,
    .quit_outer_loop = native_quit_outer_loop,
};

// Null entries are operations this kind lacks, so callers must test them before calling. Pumping
// without graphics is reached through _uint_pump_messages, which turns to none_pump.
const ui_pump_row s_none_row = {
    .wake = nullptr,
    .pump = nullptr,
    .input_pending = none_input_pending,
    .start_working = none_start_working,
    .flush = none_flush,
    .wait_record = nullptr,
    .start_outer_loop = nullptr,
    .quit_outer_loop = nullptr,
};

// Here each entry is callable: operations answer -1, while the input question and the flush answer
// 0.
const ui_pump_row s_refusing_row = {
    .wake = refuse,
    .pump = refuse_pump,
    .input_pending = none_input_pending,
    .start_working = refuse_working,
    .flush = nothing_to_flush,
    .wait_record = refuse_wait_record,
    .start_outer_loop = refuse_outer_loop,
    .quit_outer_loop = refuse,
};

// A signalled record's callback; a record whose callback declines to stay,
// or that was removed meanwhile, leaves the list and is freed.
void run_record(ui_wait_record* record)
{
    // While busy is set, a removal asked for by the callback only clears the handle. The record
    // therefore stays valid until the callback returns.
    record->busy = 1;
    const int keep = record->callback(record->user_data, record->value);
    // A record stays only if the callback says so, its handle was not cleared and it is still
    // listed.
    if (keep != 0 && record->handle != nullptr && find_record(record) != -1) {
        record->busy = 0;
        return;
    }
    record->busy = 0;
    (void)native_wait_record(record, 0);
    // The record is owned by the list at this point and must come from the matching allocator.
    freemem(record);
}

// PeekMessageW / GetMessageW with the wait records served meanwhile.
int read_message(PlatMsg* message, PlatHwnd window, uint32_t first, uint32_t last, uint32_t remove, uint32_t timeout,
                 uint32_t wait_flags);

void cancel_remembered_capture()
{
    PlatHwnd window = s_capture_to_cancel;
    if (window == nullptr)
        return;
    // Forgotten before the window procedure runs, so a nested pump does not cancel the same
    // capture again.
    s_capture_to_cancel = nullptr;
    // The capture may have moved on since it was noted. Only the same window, of this thread and
    // of the toolkit's instance, is cancelled.
    if (plat_get_capture() != window || plat_get_window_thread_process_id(window, nullptr) != s_ui_thread)
        return;
    const auto instance = reinterpret_cast<PlatHinstance>(plat_get_window_long_ptr_w(window, PLAT_GWLP_HINSTANCE));
    if (instance != uiplat::_uint_get_instance())
        return;
    (void)uiplat::_uint_call_window_proc(window, PLAT_WM_CANCELMODE, 0, 0);
    (void)plat_release_capture();
}

} // namespace

const ui_pump_row* _ui_pump_row(int32_t display_kind)
{
    switch (display_kind) {
    case UI_DISPLAY_NONE:
        return &s_none_row;
    case UI_DISPLAY_WINDOWS:
        return &s_native_row;
    default:
        return &s_refusing_row;
    }
}

const ui_pump_row* _ui_pump_current_row()
{
    return _ui_pump_row(_ui_get_display_kind());
}

void _ui_krn_set_ui_thread(uint32_t thread_id)
{
    s_ui_thread = thread_id;
}

int32_t _ui_krn_wait_record_count()
{
    return xar_count(&s_records);
}

void _ui_krn_remember_capture(PlatHwnd window)
{
    s_capture_to_cancel = window;
}

// Looks up the application's function by name. 1 means it has consumed the message; without a
// function the message goes on as usual.
int _ui_process_external_msgs(const PlatMsg* message)
{
    using ExternalFn = int(const PlatMsg*);
    ExternalFn* bound = _ui_loop_bound<ExternalFn>("_ui_process_external_msgs");
    return bound != nullptr && bound(message) != 0 ? 1 : 0;
}

// One turn of the loop. A playing trail comes first, then a message handed in from outside, then
// the application's outer loop, and otherwise the toolkit reads an event itself.
int _uint_pump_messages(const PlatMsg* external, int32_t* out)
{
    if (_ui_get_display_kind() == UI_DISPLAY_NONE)
        return none_pump(external, out);
    if (out != nullptr)
        *out = 0;
    (void)_ui_color_refresh_all();
    cancel_remembered_capture();
    if (_ui_krn_trail_is_playing()) {
        if (external == nullptr)
            (void)_main_thread_call_callbacks();
        // With trail input ready the update does not wait. Without it, waiting is allowed only if
        // no callback and no action is pending.
        if (_ui_trail_reader_ready()) {
            (void)uint_update(external, 0);
        } else if (_main_thread_callback_count() == 0 && aq_count() == 0) {
            _tc_loop_waits();
            (void)uint_update(external, 1);
        }
        // Tells the application's own loop that actions are queued.
        if (external != nullptr && aq_count() > 0 && out != nullptr)
            *out = 1;
        return 1;
    }
    if (external != nullptr) {
        // The previous value is put back rather than 0, so that nested calls keep the outer one
        // marked.
        const int32_t previous = _ui_krn_exchange_in_pump(1);
        const int result = _uint_process_qore_event(external, out);
        (void)_ui_krn_exchange_in_pump(previous);
        return result;
    }
    if (s_outer_loop == nullptr)
        return _uint_krn_process_event(nullptr, nullptr, nullptr);
    s_outer_loop_running = 1;
    (void)s_outer_loop();
    s_outer_loop_running = 0;
    return 1;
}

int _uint_get_message(PlatMsg* message, PlatHwnd window, uint32_t first, uint32_t last)
{
    (void)_ui_krn_seam_redraw_list_flush();
    _ui_krn_raise_pending_dialog();
    if (s_saved.message != 0) {
        // Copied and cleared first, so the message is delivered once. It is dropped if its window
        // was destroyed in the meantime; thread messages have no window and pass.
        const PlatMsg saved = s_saved;
        const PlatHwnd remembered = s_saved_window;
        s_saved = PlatMsg{};
        s_saved_window = nullptr;
        if (saved.hwnd == nullptr || (plat_is_window(saved.hwnd) && saved.hwnd == remembered)) {
            *message = saved;
            return saved.message == PLAT_WM_QUIT ? 0 : 1;
        }
    }
    // The high word of the queue status lists what is in the queue now. Without a working dialog
    // the read may block; with one it is tried only when input waits.
    bool read = _ui_krn_working_dialog() == DB_HANDLE_ERROR ||
                (plat_get_queue_status(QUEUE_INPUT_KINDS) >> 16) != 0;
    // With the countdown at 3, two timer messages are read and the third attempt gives the
    // placeholder, as do later ones until work starts again.
    if (!read && (plat_get_queue_status(PLAT_QS_TIMER) >> 16) != 0)
        read = --s_countdown > 0;
    if (read) {
        // Wait records served during the read may queue actions. If the count grew, the message is
        // saved and the placeholder returned, so the actions run before it.
        const int32_t queued = aq_count();
        *message = PlatMsg{};
        const int result =
            _uint_peek_msg(message, window, first, last, PLAT_PM_REMOVE, PLAT_INFINITE, PLAT_MWMO_INPUTAVAILABLE);
        if (result == -1 || message->message == 0 || aq_count() <= queued)
            return result;
        s_saved = *message;
        s_saved_window = message->hwnd;
    }
    *message = PlatMsg{};
    // The placeholder goes to the application window and counts as a successful read.
    message->hwnd = uiplat::_uint_get_app_window();
    message->message = UI_MSG_WORKING_PLACEHOLDER;
    return 1;
}

int _uint_peek_msg(PlatMsg* message, PlatHwnd window, uint32_t first, uint32_t last, uint32_t remove,
                   uint32_t timeout, uint32_t wait_flags)
{
    _ui_usage_info_log(UI_USAGE_READY, 0);
    const int result = read_message(message, window, first, last, remove, timeout, wait_flags);
    if (result > 0)
        _uint_trace_message("_uint_peek_msg", "return", message);
    return result;
}

namespace {

int read_message(PlatMsg* message, PlatHwnd window, uint32_t first, uint32_t last, uint32_t remove, uint32_t timeout,
                 uint32_t wait_flags)
{
    // With no records the plain calls do. An infinite timeout uses the blocking read, which
    // removes the message whatever remove says.
    if (xar_count(&s_records) == 0) {
        if (timeout == PLAT_INFINITE)
            return plat_get_message_w(message, window, first, last);
        return plat_peek_message_w(message, window, first, last, remove);
    }
    for (;;) {
        // Counted anew on each turn, because a callback can add or remove records.
        const auto count = static_cast<uint32_t>(xar_count(&s_handles));
        const uint32_t woke =
            plat_msg_wait_for_multiple_objects_ex(count, s_handles, timeout, PLAT_QS_ALLINPUT, wait_flags);
        if (woke < PLAT_WAIT_OBJECT_0 + count) {
            run_record(s_records[woke - PLAT_WAIT_OBJECT_0]);
            // Goes on waiting unless the callback queued actions and no message is there to bring
            // the caller back. In that case an empty message is posted and 0 returned.
            if (aq_count() == 0 || (plat_get_queue_status(PLAT_QS_ALLEVENTS) >> 16) != 0)
                continue;
            (void)plat_post_message_w(uiplat::_uint_get_app_window(), PLAT_WM_NULL, 0, 0);
            return 0;
        }
        if (woke == PLAT_WAIT_OBJECT_0 + count) {
            if (timeout != PLAT_INFINITE)
                return plat_peek_message_w(message, window, first, last, remove);
            // Input can wake the wait without matching the window or range asked for. A blocking
            // read would then hang with the records unserved, so the message is looked for first.
            PlatMsg waiting;
            if (plat_peek_message_w(&waiting, window, first, last, PLAT_PM_NOREMOVE) != 0)
                return plat_get_message_w(message, window, first, last);
            continue;
        }
        if (woke == PLAT_WAIT_TIMEOUT)
            return plat_peek_message_w(message, window, first, last, remove);
        // The wait itself failed, or gave a result that is neither a record, input nor a timeout.
        return -1;
    }
}

} // namespace

// Uses the native row whatever the display kind; -1 if the record is already listed.
int _ui_krn_wait_record_add(ui_wait_record* record)
{
    return s_native_row.wait_record(record, 1);
}

int _ui_krn_wait_record_remove(ui_wait_record* record)
{
    // Called from the record's own callback, this only marks it, and run_record unlists and frees
    // it afterwards. Otherwise the record leaves the list at once and is not freed here.
    if (record->busy != 0) {
        record->handle = nullptr;
        return 0;
    }
    return s_native_row.wait_record(record, 0);
}

int32_t _ui_krn_outer_loop_running()
{
    return s_outer_loop_running;
}

// May be called repeatedly, and also runs at exit. The hook goes first, so that it never fires
// with its procedure already cleared.
void _ui_krn_remove_subclass_hook()
{
    if (s_subclass_hook == nullptr)
        return;
    (void)plat_unhook_windows_hook_ex(s_subclass_hook);
    s_subclass_hook = nullptr;
    _uint_set_subclass_procedure(nullptr);
}
