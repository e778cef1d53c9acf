// The toolkit's notion of the screen: the display scale that turns design
// sizes into pixels, screen fractions for trail positions, the screen and
// its simulated ("virtual") forms, the monitor list, the display
// configuration word with its virtual-display and touch flags, and the
// view operations that place a component on the screen. The platform's
// answers come through the system settings row; caches fill on first use
// and stay for the life of the process. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// ---- Display scale ------------------------------------------------------------------
// The scaled size, truncated toward zero; the first call establishes the
// scale (the platform's, raised by the scaling switch) and its table.
int32_t _ui_scale_init(int32_t size);
// The scaled n for n in 0..256 (one table read); any other n, or a call
// before the scale is established, goes through _ui_scale_init.
[[nodiscard]] int32_t _ui_scale(int32_t n);
// The design size whose scaled value is at least the given one, rounded
// away from zero.
[[nodiscard]] int32_t _ui_scale_inverse(int32_t scaled);
[[nodiscard]] int32_t _ui_scale_delta(int32_t n);
// The scale the scaling switch asks for (above 100 percent only), else 256.
[[nodiscard]] int32_t _ui_get_scale_setting();
// Fills the 257 table entries from the scale.
void _ui_scale_fill_table(int32_t scale);
