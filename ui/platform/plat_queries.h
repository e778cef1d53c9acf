// What the UI database asks of the UI platform layer: the drag-and-drop
// state. The platform layer fills the table at its start; until then, and
// for every slot it leaves empty, the default answers its contract's
// failure (DB_HANDLE_ERROR, -1). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"

using PlatDndComponentFn = db_handle();
using PlatDndTypeFn = int32_t();
using PlatDndSetTypeFn = int(int32_t type);
using PlatDndSetDataFn = int(int32_t type, const void* data);
using PlatDndCursorFn = int(const char* image);

// Drag types.
enum : int32_t {
    UI_DND_TEXT = 1,
    UI_DND_IMAGE = 2,
    UI_DND_FILES = 4,
    UI_DND_COMPONENT = 8,
};

struct ui_plat_queries {
    size_t size;                              // sizeof the filler's record
    PlatDndComponentFn* dnd_get_source;
    PlatDndComponentFn* dnd_get_drag_component;
    PlatDndComponentFn* dnd_get_target;
    PlatDndTypeFn* dnd_get_type;              // the current drag type
    PlatDndSetTypeFn* dnd_set_type;           // the type of the next drag
    PlatDndSetDataFn* dnd_set_data;
    PlatDndCursorFn* dnd_set_drag_cursor;
    PlatDndCursorFn* dnd_set_illegal_cursor;
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _ui_plat_set_queries(const ui_plat_queries* table);

[[nodiscard]] db_handle _ui_dnd_get_source();
[[nodiscard]] db_handle _ui_dnd_get_drag_component();
[[nodiscard]] db_handle _ui_dnd_get_target();
[[nodiscard]] int32_t _ui_dnd_get_type();
int _ui_dnd_set_type(int32_t type);
int _ui_dnd_set_data(int32_t type, const void* data);
int _ui_dnd_set_drag_cursor(const char* image);
int _ui_dnd_set_illegal_cursor(const char* image);
