// Shared set-up of the view layer's tests: the Windows display kind (so
// that regions work) over a window back-end row that records what the view
// layer asks of windows instead of making native ones, records standing for
// the windows of view trees at chosen screen positions, and views whose
// handlers log every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/platform/platform_fixture.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/internal/plat_view_state.h"
#include "ui/platform/plat_settings.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"

struct view_call {
    const ui_view* view;
    int32_t type;
    int32_t crossing;
    int32_t count;
    int32_t x;
    int32_t y;
    int32_t key;
};

struct view_row_call {
    std::string slot;
    const ui_window* window;
    ui_rect box;                 // the region's box, when the slot takes one
    int32_t value;               // the slot's flag (invalidate, capture on, hide ...)
    std::vector<ui_rect> rects;  // the region's rectangles
};

struct view_log_record {
    std::vector<view_call> calls;
    std::vector<view_row_call> row;
    ui_view* destroy_on_enter = nullptr; // a view destroyed by its own enter handler
    ui_view** destroy_variable = nullptr;
};

inline view_log_record& view_log()
{
    static view_log_record record;
    return record;
}

inline int view_log_handler(ui_view* view, void* argument)
{
    const auto* event = static_cast<const ui_view_event*>(argument);
    view_log().calls.push_back(view_call{view, event->type, event->crossing, event->count, event->x, event->y,
                                         event->key});
    if (event->type == UI_EVENT_ENTER && view == view_log().destroy_on_enter) {
        view_log().destroy_on_enter = nullptr;
        _ui_view_destroy(view_log().destroy_variable);
    }
    return 0;
}

// Every slot but paint logs.
inline ui_view_handler_table view_logging_table()
{
    ui_view_handler_table table{};
    for (int32_t i = 1; i < UI_VIEW_HANDLER_COUNT; ++i)
        table.slots[i] = view_log_handler;
    return table;
}

inline ui_rect view_region_box(void* region)
{
    ui_rect box{};
    if (region != nullptr)
        (void)_ui_gfx_region_get_box(region, &box);
    return box;
}

inline void view_note_row(const char* slot, const ui_window* window, void* region = nullptr, int32_t value = 0)
{
    std::vector<ui_rect> rects;
    if (region != nullptr) {
        rects.resize(static_cast<size_t>(_ui_gfx_region_get_rects(region, nullptr)));
        (void)_ui_gfx_region_get_rects(region, rects.data());
    }
    view_log().row.push_back(view_row_call{slot, window, view_region_box(region), value, rects});
}

// Whether the rectangles hold the point.
inline bool view_rects_hold(const std::vector<ui_rect>& rects, int32_t x, int32_t y)
{
    for (const ui_rect& r : rects) {
        if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height)
            return true;
    }
    return false;
}

// A row whose slots record and touch no native window.
inline ui_window_backend view_recording_row()
{
    ui_window_backend row = *_uint_window_backend();
    row.redraw = [](ui_window* w, void* region, int32_t invalidate, int32_t) {
        view_note_row(invalidate ? "invalidate" : "validate", w, region);
        return 0;
    };
    row.scroll = [](ui_window* w, void* region, int32_t dx, int32_t dy) {
        view_note_row("scroll", w, region, dx * 1000 + dy);
        return 0;
    };
    row.map_point = [](ui_window* to, ui_window* from, int32_t* x, int32_t* y) {
        *x += (from != nullptr ? from->rect.x : 0) - (to != nullptr ? to->rect.x : 0);
        *y += (from != nullptr ? from->rect.y : 0) - (to != nullptr ? to->rect.y : 0);
        return 0;
    };
    row.set_cursor = [](ui_window* w) {
        view_note_row("set_cursor", w);
        return 0;
    };
    row.set_capture = [](ui_window* w, int32_t on) {
        view_note_row("set_capture", w, nullptr, on);
        return 0;
    };
    row.focus = [](ui_window* w, int32_t focus, int32_t) {
        view_note_row(focus ? "activate" : "caret", w);
        return 0;
    };
    row.set_flags = [](ui_window* w, uint32_t flags) {
        view_note_row("set_flags", w, nullptr, static_cast<int32_t>(flags));
        return 0;
    };
    row.set_region = [](ui_window* w, void* region) {
        view_note_row("set_region", w, region, region != nullptr);
        return 0;
    };
    row.set_geometry = [](ui_window* w, int32_t, int32_t, int32_t) {
        view_note_row("set_geometry", w);
        return 0;
    };
    row.show_many = [](ui_window* const* windows, int32_t count, ui_window*) {
        for (int32_t i = 0; i < count; ++i)
            view_note_row("show", windows[i], nullptr, windows[i]->hidden);
        return 0;
    };
    row.restack = [](ui_window* const* windows, int32_t, int32_t, ui_window*) {
        view_note_row("restack", windows[0]);
        return 0;
    };
    row.reparent = [](ui_window* w, PlatHwnd) {
        view_note_row("reparent", w);
        return 0;
    };
    return row;
}

inline int view_row_count(const std::string& slot)
{
    int count = 0;
    for (const view_row_call& call : view_log().row)
        count += call.slot == slot ? 1 : 0;
    return count;
}

// A shown view of the table at rect, at the back of parent's children
// when a parent is given.
inline ui_view* view_make(ui_view* parent, ui_rect rect, const ui_view_handler_table* table)
{
    ui_view* view = _ui_view_create(sizeof(ui_view), table);
    view->x = rect.x;
    view->y = rect.y;
    view->width = rect.width;
    view->height = rect.height;
    view->hidden = 0;
    if (parent != nullptr)
        (void)_ui_view_insert(view, parent, UI_VIEW_INSERT_BEFORE, nullptr);
    return view;
}

struct ViewTest : ::testing::Test {
    ui_window_backend row{};
    ui_window windows[2]{};
    std::vector<ui_view*> made;

    void SetUp() override
    {
        view_log() = view_log_record{};
        // The project's font configuration, as the window tests use it.
        platform_use_test_fonts();
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        row = view_recording_row();
        _ui_window_set_backend(UI_DISPLAY_WINDOWS, &row);
        // The settings (double-click time) of the Windows row.
        ui_plat_queries queries{};
        queries.size = sizeof queries;
        queries.system_settings = _ui_system_settings_row;
        _ui_plat_set_queries(&queries);
        for (int i = 0; i < 2; ++i) {
            windows[i] = *_ui_window_defaults();
            windows[i].defaults = _ui_window_defaults();
            windows[i].references = 1;
            windows[i].hidden = 0;
            windows[i].rect = ui_rect{100 + 300 * i, 50 + 20 * i, 200, 150};
        }
    }
    void TearDown() override
    {
        _ui_view_reset_input();
        _ui_view_reset_paint_deferral();
        _ui_view_release_paint_buffer();
        // The stand-in windows are the fixture's, not the views' to destroy.
        for (ui_view* view : made) {
            if (view != nullptr && (view->window == &windows[0] || view->window == &windows[1]))
                _ui_view_set_window(view, nullptr);
        }
        for (ui_view*& view : made)
            _ui_view_destroy(&view);
        for (ui_window& window : windows) {
            (void)_ui_window_set_capture(&window, 0);
            _ui_window_forget(&window);
        }
        _ui_window_set_backend(UI_DISPLAY_WINDOWS, nullptr);
        _ui_plat_set_queries(nullptr);
        _ui_set_display_kind(UI_DISPLAY_NONE);
    }
    // A shown view with logging handlers, under parent (at the back) or a
    // root on window (index 0 or 1).
    ui_view* make(ui_view* parent, ui_rect rect, int window = -1)
    {
        const ui_view_handler_table table = view_logging_table();
        ui_view* view = view_make(parent, rect, &table);
        made.push_back(view);
        if (window >= 0)
            _ui_view_set_window(view, &windows[window]);
        return view;
    }
    void forget(ui_view* view)
    {
        for (ui_view*& at : made) {
            if (at == view)
                at = nullptr;
        }
    }
};
