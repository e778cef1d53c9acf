// Reading option switch values, shared by the settings and screen modules,
// and the cache resets of those modules (tests only).
#pragma once

#include <cstdint>

// 1 when the value begins with 'T' or 't', else 0 (also for null).
[[nodiscard]] int32_t krn_switch_is_true(const char* value);
// The decimal value of the leading digits (an optional sign first), 0 when
// there are none; clamped to the int32 range.
[[nodiscard]] int32_t krn_switch_number(const char* value);

// The display device kind: the low byte of slot 14, -1 without a row.
[[nodiscard]] int32_t krn_get_display_device_kind();

// Remembers the language, reporting a change from the last one seen (none
// before the first); the language.
int32_t krn_watch_language(int32_t language);
// The language tests of one language id.
[[nodiscard]] int krn_language_rtl(int32_t language);
[[nodiscard]] int krn_language_east_asian(int32_t language);
[[nodiscard]] int krn_language_nonlatin(int32_t language);

void krn_settings_reset_cached();
void krn_settings_reset_values();
void krn_scale_reset();
void krn_screen_reset();
void krn_view_ops_reset();
