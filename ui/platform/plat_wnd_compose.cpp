// On-the-spot composition: the composition an input method hands over is
// shown in the focus view's own text. The start asks the view for its
// selection, where the composition goes; each change puts the changed tail
// of the composition over the old one, the caret follows the input
// method's; the result replaces what remains. One composition at a time,
// on the main thread.
#include <algorithm>
#include <string>

#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "ui/platform/plat_winsvc.h"
#include "ui/platform/plat_wnd.h"

namespace {

// Where the composition lies in the view's text while it runs.
struct Composition {
    ui_window* window = nullptr;  // null: no composition runs
    int32_t start = 0;
    int32_t length = 0;
    bool inserted = false;  // the composition stands as a character inserted selected
};

Composition s_composition;

ui_view_event text_event(ui_window* window, int32_t kind, int32_t start, int32_t length)
{
    ui_view_event event{};
    event.type = UI_EVENT_TEXT;
    event.window = window;
    event.time = static_cast<int32_t>(plat_get_message_time());
    event.text_kind = kind;
    event.text.rect = {start, length, 0, 0};
    return event;
}

bool running_in(const ui_window* window)
{
    return window != nullptr && s_composition.window == window;
}

} // namespace

void _uint_window_composition_start(ui_window* window)
{
    s_composition = Composition{};
    if (window == nullptr)
        return;
    ui_view_event query = text_event(window, UI_TEXT_QUERY_SELECTION, -1, -1);
    _ui_window_dispatch_event(&query);
    // A view that does not answer shows no composition of its own.
    if (query.text.rect.x < 0 || query.text.rect.y < 0)
        return;
    s_composition = Composition{window, query.text.rect.x, query.text.rect.y};
}

int _uint_window_composition_changed(ui_window* window, PlatHwnd hwnd, PlatLparam parts)
{
    const auto bits = static_cast<uint32_t>(parts);
    if ((bits & PLAT_GCS_RESULTSTR) != 0) {
        std::u16string result;
        if (_uint_ime_get_composition_text(hwnd, PLAT_GCS_RESULTSTR, &result) != 0)
            return 0;
        // Once the composition ended, the result goes where the selection is.
        const bool running = running_in(window);
        ui_view_event event = text_event(window, UI_TEXT_COMPOSITION_RESULT, running ? s_composition.start : -1,
                                         running ? s_composition.length : -1);
        event.composition = result.c_str();
        _ui_window_dispatch_event(&event);
        if (running && event.done != 0) {
            s_composition.start += static_cast<int32_t>(result.size());
            s_composition.length = 0;
        }
        return event.done != 0 ? 1 : 0;
    }
    if (!running_in(window))
        return 0;
    if ((bits & PLAT_GCS_COMPSTR) != 0) {
        std::u16string text;
        if (_uint_ime_get_composition_text(hwnd, PLAT_GCS_COMPSTR, &text) != 0)
            return 0;
        const int32_t delta = std::clamp(_uint_ime_get_composition_value(hwnd, PLAT_GCS_DELTASTART), 0,
                                         std::min(s_composition.length, static_cast<int32_t>(text.size())));
        const std::u16string changed = text.substr(static_cast<size_t>(delta));
        ui_view_event event = text_event(window, UI_TEXT_COMPOSITION_CHANGED, s_composition.start + delta,
                                         s_composition.length - delta);
        event.composition = changed.c_str();
        _ui_window_dispatch_event(&event);
        s_composition.length = static_cast<int32_t>(text.size());
        s_composition.inserted = false;
    }
    // A character inserted selected keeps its selection: the next one
    // replaces it.
    if ((bits & PLAT_GCS_CURSORPOS) != 0 && !s_composition.inserted) {
        const int32_t caret = _uint_ime_get_composition_value(hwnd, PLAT_GCS_CURSORPOS);
        if (caret >= 0 && caret <= s_composition.length) {
            ui_view_event event = text_event(window, UI_TEXT_SELECT, s_composition.start + caret, 0);
            _ui_window_dispatch_event(&event);
        }
    }
    return 0;
}

void _uint_window_composition_end(ui_window* window)
{
    if (!running_in(window))
        return;
    // What the input method left of its composition goes with it.
    if (s_composition.length > 0) {
        ui_view_event event = text_event(window, UI_TEXT_COMPOSITION_CHANGED, s_composition.start,
                                         s_composition.length);
        event.composition = u"";
        _ui_window_dispatch_event(&event);
    }
    s_composition = Composition{};
}

void _uint_window_composition_inserted(ui_window* window)
{
    if (!running_in(window))
        return;
    s_composition.length = 1;
    s_composition.inserted = true;
}
