// The frame a framed kind (List, Table, OptionMenu) reads from a new style: when its
// inner shadow or one of its four decoration widths changed, the new ones
// are stored and the component grows or shrinks by the differences, its
// parent told so. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

namespace comp {

// widths in the order left, top, right, bottom. True when anything changed.
bool adopt_style_frame(db_handle component, int32_t shadow_attribute, int32_t shadow, const int32_t widths[4]);
// The same for a frame without an inner shadow.
bool adopt_style_decoration(db_handle component, const int32_t widths[4]);

} // namespace comp
