// What the graphics layer asks of the layers above it: the application
// window's message handlers (platform layer), the images' system-dependent
// parts, the global actions (event loop), the walk over the devices and
// their components (resource manager) and the components' colour refresh.
// Each layer fills its slots at its start; until then every slot answers
// its contract's failure and does nothing. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"

// A window procedure that handles one message of the application window.
using GfxWindowHandlerFn = intptr_t(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// A visitor of a component walk: 1 descend, 2 skip the sub-tree, 3 deleted,
// 0 or -1 stop.
using GfxVisitFn = int(db_handle key, void* data);
using GfxFilterFn = int(db_handle key, void* data);

struct ui_gfx_services {
    size_t size; // sizeof the filler's record
    int (*app_window_set_handler)(uint32_t message, GfxWindowHandlerFn* handler); // `_uint_app_window_set_handler`: 0, -1
    int (*image_refresh_all)();                          // `_ui_image_refresh_all`: 0, -1
    int (*global_invoke)(int32_t action);                // `_ui_krn_global_invoke`: 0, -1
    int32_t (*list_devices)(db_handle** devices);        // `_ui_krn_get_device_list`: the count (freemem the list), -1
    int (*descend)(db_handle root, db_handle* stop, GfxFilterFn* filter, GfxVisitFn* visitor,
                   void* data);                          // `_ui_mgr_descend`: 0, -1
    int (*refresh_colors)(db_handle component, int32_t flags); // `_ui_krn_refresh_colors`: 1, 0 after a failing slot
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _ui_gfx_set_services(const ui_gfx_services* table);

int _uint_app_window_set_handler(uint32_t message, GfxWindowHandlerFn* handler);
int _ui_image_refresh_all();
int _ui_krn_global_invoke(int32_t action);
[[nodiscard]] int32_t _ui_krn_get_device_list(db_handle** devices);
int _ui_mgr_descend(db_handle root, db_handle* stop, GfxFilterFn* filter, GfxVisitFn* visitor, void* data);
int _ui_krn_refresh_colors(db_handle component, int32_t flags);
