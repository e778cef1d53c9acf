// This module implements the procedure of subclassed toolkit windows, which
// passes their messages through the loop's processing of one message (and
// the queued actions after it), and the lookups of the native display
// level: the component a native message or native window stands for, and
// graphics contexts on views.
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"

namespace {

bool s_nested = false;          // a subclassed message is inside the loop's processing
bool s_process_actions = true;  // queued actions run after each subclassed message

bool native_row()
{
    return _ui_get_sysdep_row() == UI_SYSDEP_ROW_NATIVE;
}

} // namespace

PlatLresult _uint_window_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    const PlatWndProc procedure = _uint_get_window_proc(hwnd);
    const auto real = reinterpret_cast<PlatWndProc>(plat_get_window_long_ptr_w(hwnd, PLAT_GWLP_WNDPROC));
    if (procedure == real || procedure == nullptr)
        return plat_def_window_proc_w(hwnd, message, wparam, lparam);
    const bool process_actions = s_process_actions;
    s_process_actions = false;
    PlatLresult result = 0;
    if (s_nested) {
        result = plat_call_window_proc_w(procedure, hwnd, message, wparam, lparam);
    } else {
        s_nested = true;
        PlatMsg record{};
        record.hwnd = hwnd;
        record.message = message;
        record.wparam = wparam;
        record.lparam = lparam;
        if (_ui_krn_loop_process_event(&record, procedure, &result) != 0)
            result = plat_call_window_proc_w(procedure, hwnd, message, wparam, lparam);
        s_nested = false;
    }
    if (process_actions) {
        while (_ui_actions_waiting() != 0 && _ui_krn_process_queued_action() != 0) {
        }
        s_process_actions = true;
    }
    return result;
}

void _uint_set_subclass_actions(int32_t on)
{
    s_process_actions = on != 0;
}

int _ui_event_target_component(const PlatMsg* message, db_handle* component)
{
    if (message == nullptr || !native_row())
        return 0;
    ui_view_event event{};
    event.type = UI_EVENT_NONE;
    _ui_window_translate_message(message, &event);
    if (event.window == nullptr)
        return 0;
    if (component != nullptr) {
        const ui_view* view = _ui_view_event_target(&event);
        *component = view != nullptr ? view->component : event.window->component;
    }
    return 1;
}

int _ui_native_window_component(PlatHwnd window, db_handle* component)
{
    ui_window* record = nullptr;
    if (!native_row() || _ui_window_from_native(window, &record) == 0 || record == nullptr)
        return 0;
    if (component != nullptr) {
        const auto* root = static_cast<const ui_view*>(record->root_view);
        *component = root != nullptr ? root->component : DB_HANDLE_ERROR;
    }
    return 1;
}

int _ui_open_view_gfx(void* view_or_window, int32_t clip_siblings, ui_gfx* gfx)
{
    if (native_row())
        return _ui_view_open_gfx(static_cast<ui_view*>(view_or_window), nullptr, clip_siblings, gfx);
    return _ui_gfx_open_window(view_or_window, clip_siblings, gfx);
}
