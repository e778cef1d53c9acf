// What the context, drawing and transition files of the graphics layer
// share: the driver row of the current display kind.
#pragma once

#include "ui/graphics/gfx_context.h"

// The row of the display kind the toolkit runs with.
[[nodiscard]] const ui_gfx_driver& gfx_row();
