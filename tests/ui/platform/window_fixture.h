// Shared set-up of the window layer's tests: the Windows display kind with
// the application window, handlers that record their calls, a back-end row
// that counts the calls of each slot before passing them to the Windows
// row, and an image store fill that answers cursors and icon bitmaps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/plat_cursor.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_env.h"
#include "tests/support/saved_env.h"
#include "tests/ui/platform/platform_fixture.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_wnd.h"

struct window_log_record {
    std::vector<std::string> calls; // handler and slot names in call order
    std::vector<ui_view_event> events;
    std::vector<ui_view_event> queries;
    int32_t query_direction = 0;    // what the query handler answers hit tests with
    int32_t query_type = -1;        // when not -1, what it sets the type of other queries to
};

inline window_log_record& window_log()
{
    static window_log_record record;
    return record;
}

inline int window_log_count(const std::string& name)
{
    int count = 0;
    for (const std::string& call : window_log().calls)
        count += call == name ? 1 : 0;
    return count;
}

namespace window_fixture_detail {

inline int note(ui_window*, const char* name)
{
    window_log().calls.emplace_back(name);
    return 0;
}

template <const char* Name>
int plain(ui_window* window)
{
    return note(window, Name);
}

template <const char* Name>
int state(ui_window* window, intptr_t, ui_window*)
{
    return note(window, Name);
}

inline constexpr char kMoveBegin[] = "move_begin";
inline constexpr char kMoveEnd[] = "move_end";
inline constexpr char kMoved[] = "moved";
inline constexpr char kResizeBegin[] = "resize_begin";
inline constexpr char kResizeEnd[] = "resize_end";
inline constexpr char kResized[] = "resized";
inline constexpr char kMinimised[] = "minimised";
inline constexpr char kRestored[] = "restored";
inline constexpr char kMaximised[] = "maximised";
inline constexpr char kUnmaximised[] = "unmaximised";
inline constexpr char kHelp[] = "context_help";
inline constexpr char kClose[] = "close";
inline constexpr char kCues[] = "cues_changed";
inline constexpr char kActivated[] = "activated";
inline constexpr char kDeactivated[] = "deactivated";

inline int query(ui_view_event* event)
{
    window_log().queries.push_back(*event);
    if (event->type == UI_EVENT_MOTION)
        event->direction = window_log().query_direction;
    else if (window_log().query_type >= 0)
        event->type = window_log().query_type;
    return 0;
}

inline int event(ui_view_event* event)
{
    window_log().events.push_back(*event);
    window_log().calls.emplace_back("event");
    return 0;
}

// Counted slots: each notes its name, then calls the Windows row's.
inline const ui_window_backend& windows_row()
{
    return *_uint_window_backend();
}

} // namespace window_fixture_detail

// Handlers that record every call.
inline ui_window_handlers window_recording_handlers()
{
    using namespace window_fixture_detail;
    ui_window_handlers handlers{};
    handlers.move_begin = plain<kMoveBegin>;
    handlers.move_end = plain<kMoveEnd>;
    handlers.moved = plain<kMoved>;
    handlers.resize_begin = plain<kResizeBegin>;
    handlers.resize_end = plain<kResizeEnd>;
    handlers.resized = plain<kResized>;
    handlers.minimised = state<kMinimised>;
    handlers.restored = state<kRestored>;
    handlers.maximised = state<kMaximised>;
    handlers.unmaximised = state<kUnmaximised>;
    handlers.context_help = plain<kHelp>;
    handlers.close = plain<kClose>;
    handlers.cues_changed = state<kCues>;
    handlers.activated = state<kActivated>;
    handlers.deactivated = state<kDeactivated>;
    handlers.query = query;
    handlers.event = event;
    return handlers;
}

// A Windows row whose chosen slots note their calls first.
inline ui_window_backend window_counting_row()
{
    using namespace window_fixture_detail;
    ui_window_backend row = windows_row();
    row.set_cursor = [](ui_window* w) {
        window_log().calls.emplace_back("slot:set_cursor");
        return windows_row().set_cursor(w);
    };
    row.set_flags = [](ui_window* w, uint32_t flags) {
        window_log().calls.emplace_back("slot:set_flags");
        return windows_row().set_flags(w, flags);
    };
    row.set_minimized = [](ui_window* w, int32_t on) {
        window_log().calls.emplace_back("slot:set_minimized");
        return windows_row().set_minimized(w, on);
    };
    row.set_maximized = [](ui_window* w, int32_t on) {
        window_log().calls.emplace_back("slot:set_maximized");
        return windows_row().set_maximized(w, on);
    };
    row.focus = [](ui_window* w, int32_t focus, int32_t foreground) {
        window_log().calls.emplace_back("slot:focus");
        return windows_row().focus(w, focus, foreground);
    };
    row.set_capture = [](ui_window* w, int32_t on) {
        window_log().calls.emplace_back("slot:set_capture");
        return windows_row().set_capture(w, on);
    };
    row.show_many = [](ui_window* const* windows, int32_t count, ui_window* activate) {
        window_log().calls.emplace_back(activate != nullptr ? "slot:show_many+activate" : "slot:show_many");
        return windows_row().show_many(windows, count, activate);
    };
    return row;
}

// Image 7 is a cursor image and gives the hand; every image makes icon
// bitmaps of the size asked.
inline void window_fill_images()
{
    ui_img_queries images{};
    images.size = sizeof images;
    images.image_get_cursor = [](db_handle image) -> void* {
        return image == 7 ? plat_load_cursor_w(nullptr, plat_make_int_resource(PLAT_IDC_HAND)) : nullptr;
    };
    images.image_icon_bitmaps = [](db_handle, int32_t width, int32_t height, void** color, void** mask) {
        *color = plat_create_bitmap(width, height, 1, 32, nullptr);
        *mask = nullptr;
        return 0;
    };
    _ui_img_set_queries(&images);
}

struct NativeWindowTest : ::testing::Test {
    // The display that SetUp takes away, given back after the test.
    SavedEnv display_env{"DISPLAY"};
    ui_window_backend counting{};
    std::vector<ui_window*> made;
    bool headless = true; // the windows live without the X server

    void SetUp() override
    {
        if (headless)
            plat_env_unset("DISPLAY");
        // The frame's caption font comes from the project's configuration.
        platform_use_test_fonts();
        platform_fill_install();
        window_log() = window_log_record{};
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        // The program's module instance, which the application hands over.
        static char module;
        _uint_set_instance(reinterpret_cast<PlatHinstance>(&module));
        ASSERT_EQ(_uint_create_app_window(), 0);
        counting = window_counting_row();
        _ui_window_set_backend(UI_DISPLAY_WINDOWS, &counting);
        window_fill_images();
    }
    void TearDown() override
    {
        for (ui_window*& window : made)
            _ui_window_destroy(&window);
        _ui_window_set_backend(UI_DISPLAY_WINDOWS, nullptr);
        _ui_img_set_queries(nullptr);
        _uint_app_window_close();
        platform_fill_remove();
    }
    ui_window* make(uint32_t flags, PlatHwnd parent = nullptr, ui_rect rect = {100, 80, 200, 120})
    {
        const ui_window_handlers handlers = window_recording_handlers();
        ui_window* window = _ui_window_create(sizeof(ui_window), &handlers, flags, parent);
        if (window != nullptr && window->native != nullptr) {
            _ui_window_set_rect(window, &rect);
            made.push_back(window);
        }
        return window;
    }
    // A shown toolkit child of parent at rect.
    ui_window* make_child(ui_window* parent, ui_rect rect)
    {
        const ui_window_handlers handlers = window_recording_handlers();
        ui_window* child = _ui_window_create(sizeof(ui_window), &handlers, 0, parent->native);
        if (child == nullptr)
            return nullptr;
        made.push_back(child);
        _ui_window_set_rect(child, &rect);
        _ui_window_set_hidden_many(&child, 1, 0, 0);
        return child;
    }
    // The loop's key translation answers *key for every message.
    static void fill_keys(const int32_t* key)
    {
        static const int32_t* s_key = nullptr;
        s_key = key;
        ui_loop_queries loop{};
        loop.size = sizeof loop;
        loop.key_from_native = [](const void* message) { return message != nullptr ? *s_key : 0; };
        _ui_loop_set_queries(&loop);
    }
    // Hands out and dispatches what waits (paints included), a bounded
    // number of messages.
    static void drain()
    {
        PlatMsg msg{};
        for (int i = 0; i < 200 && plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE); ++i)
            (void)plat_dispatch_message_w(&msg);
    }
    static std::u16string class_of(PlatHwnd hwnd)
    {
        char16_t name[64] = {};
        const int32_t length = plat_get_class_name_w(hwnd, name, 64);
        return std::u16string(name, length > 0 ? static_cast<size_t>(length) : 0);
    }
    void forget(ui_window* window)
    {
        for (ui_window*& at : made) {
            if (at == window)
                at = nullptr;
        }
    }
};
