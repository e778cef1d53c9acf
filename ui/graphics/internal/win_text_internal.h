// The line drawing of the Windows text row, for its tests. Main thread only.
#pragma once

#include <cstdint>

#include "platform/display/plat_gdi.h"

// Draws one line (or, without placement, lines the platform splits) of a
// visual-order text in its native form into rect: through the platform's
// text drawing with format, or through glyph placement. Nothing for an
// empty text.
void _uint_text_draw_line(void* native, const char16_t* text, int32_t flags, uint32_t format, const PlatRect* rect,
                          int32_t placement);
