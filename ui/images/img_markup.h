// What the image formats ask of the rich text engine: its markup parser,
// through which SVG data is recognised (and refused). The engine fills the
// table at its start; until then the SVG probe declines every data.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

using ImgMarkupParseFn = void*(void* none, const char* text, int32_t length);
using ImgMarkupFindFn = void*(void* tree, const char* tag, const char* attribute, const char* value);
using ImgMarkupFreeFn = void(void** tree);

struct ui_img_markup_services {
    size_t size; // sizeof the filler's record
    ImgMarkupParseFn* markup_parse; // `_markup_parse`: the element tree, or null
    ImgMarkupFindFn* markup_find; // `_markup_find`: the first element with the tag, or null
    ImgMarkupFreeFn* markup_free; // `_markup_free`: frees the tree and clears the pointer
};

// Installs table (copied up to its size; null slots keep the defaults);
// null puts every default back.
void _ui_img_set_markup_services(const ui_img_markup_services* table);
// 1 when the slot at byte offset at still holds its default (no start
// filled it), else 0.
[[nodiscard]] int _ui_img_markup_services_slot_is_default(size_t at);
// 1 when the engine has filled the parser's slots.
[[nodiscard]] int _ui_img_markup_available();
[[nodiscard]] void* _ui_img_markup_parse(const char* text, int32_t length);
[[nodiscard]] void* _ui_img_markup_find(void* tree, const char* tag);
void _ui_img_markup_free(void** tree);
