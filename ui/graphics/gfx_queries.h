// What the UI database and the kernel ask of the graphics, fonts and text
// layer: message reference texts, the shared text scratch buffers, component
// fonts, label parts, the colour and font starts and the font role table. The graphics layer fills the table at its start; until then,
// and for every slot it leaves empty, the default answers its contract's
// failure (null, 0 for "no message reference", -1). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"

using GfxEncodePointerFn = const char16_t*(int32_t message);
using GfxDecodePointerFn = int32_t(const char16_t* text);
using GfxScratchFn = char*(int32_t size);
using GfxWideScratchFn = char16_t*(int32_t size);
using GfxNarrowScratchFn = char*(const char16_t* text);
using GfxFontInfoFn = int(db_handle component, const char** family, int32_t* style, int32_t* size);
using GfxComponentFn = int(db_handle component);
using GfxLabelPartsFn = int(int32_t alignment, int32_t flags, int* image, int* text, int* accelerator);

// Flag of label-part queries for a component inside a menu.
inline constexpr int32_t UI_LABEL_IN_MENU = 0x8;

// A row of the logical font role table; the row with role 100 ends it.
struct ui_font_role_entry {
    int32_t role;
    int32_t value;
};

struct ui_gfx;

struct ui_gfx_queries {
    size_t size;                                  // sizeof the filler's record
    GfxEncodePointerFn* text_encode_pointer;      // "\r<handle>L" in a static buffer
    GfxDecodePointerFn* text_decode_pointer;      // the handle a reference text carries, else 0
    GfxScratchFn* text_scratch_buffer;            // the narrow scratch, at least size bytes
    GfxWideScratchFn* text_scratch_wbuffer;       // the wide scratch, at least size characters
    GfxNarrowScratchFn* text_to_narrow_scratch;   // a wide text's narrow form in the narrow scratch
    GfxFontInfoFn* font_get_component_info;       // family, style flags, size: 0 / -1
    GfxComponentFn* font_attrs_changed;           // recompute the component's font
    GfxComponentFn* font_class_changed;
    GfxLabelPartsFn* label_get_parts;             // image, text, accelerator shown for an alignment code
    // Slots the kernel calls:
    int (*color_init)(); // `_ui_color_init`: 0, or -1
    int (*font_init)(); // `_ui_font_init`: 0, or -1
    int (*font_close)(); // `_ui_font_close`: 0, or -1
    const ui_font_role_entry* (*font_get_role_table)(); // `_ui_font_get_role_table`: the role rows, or null
    const char16_t* (*text_of_message)(int32_t message); // `_ui_text_of_message`: the message's text, or null
    void* (*context_native)(const ui_gfx* gfx); // the context's native drawing handle, or null
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _ui_gfx_set_queries(const ui_gfx_queries* table);

[[nodiscard]] const char16_t* _ui_text_encode_pointer(int32_t message);
[[nodiscard]] int32_t _ui_text_decode_pointer(const char16_t* text);
// 1 when _ui_text_encode_pointer has made a reference text of the handle in
// this process (message references read from outside input count only then).
[[nodiscard]] int _ui_text_pointer_issued(int32_t message);
[[nodiscard]] char* _ui_text_scratch_buffer(int32_t size);
[[nodiscard]] char16_t* _ui_text_scratch_wbuffer(int32_t size);
[[nodiscard]] char* _ui_text_to_narrow_scratch(const char16_t* text);
[[nodiscard]] int _ui_font_get_component_info(db_handle component, const char** family, int32_t* style,
                                              int32_t* size);
int _ui_font_attrs_changed(db_handle component);
int _ui_font_class_changed(db_handle component);
// The parts of a label shown for a ButtonAlignment code; -1 by default,
// with no output written.
int _ui_label_get_parts(int32_t alignment, int32_t flags, int* image, int* text, int* accelerator);

// The kernel's slots.
[[nodiscard]] int _ui_krn_color_init();
[[nodiscard]] int _ui_krn_font_init();
[[nodiscard]] int _ui_krn_font_close();
[[nodiscard]] const ui_font_role_entry* _ui_krn_font_get_role_table();
[[nodiscard]] const char16_t* _ui_krn_text_of_message(int32_t message);
[[nodiscard]] void* _ui_krn_gfx_native(const ui_gfx* gfx);
