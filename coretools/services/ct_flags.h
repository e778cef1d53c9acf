// Process-wide flags and texts of the core services that the UI toolkit and
// the message layer read: pointer animation during trail playback, action
// pushing, pointer warping, translation switches and the application's
// title and name. Plain words without locks: main thread.
#pragma once

#include <cstdint>

[[nodiscard]] int32_t get_mouse_animation(); // 0 at start
int32_t set_mouse_animation(int32_t on); // the previous value
[[nodiscard]] int32_t get_always_push_actions(); // 0
[[nodiscard]] int32_t get_no_pointer_warp(); // 1
[[nodiscard]] int32_t get_mzr_action_flag(); // 0
[[nodiscard]] int32_t get_style_bit_default(); // 0
[[nodiscard]] int32_t get_skip_window_switch(); // 0
[[nodiscard]] const char* get_app_title(); // empty text
[[nodiscard]] const char* get_app_name(); // empty text
[[nodiscard]] int32_t get_use_translations(); // 1
int32_t set_use_translations(int32_t on); // the value set
[[nodiscard]] int32_t get_translate_help_texts(); // 1
int32_t set_translate_help_texts(int32_t on); // the value set
[[nodiscard]] int32_t get_translate_resource_texts(); // 1
int32_t set_translate_resource_texts(int32_t on); // the value set
