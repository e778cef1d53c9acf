// What the files of the ProgressBar kind share: its attribute ids and
// style parts, the filled length with its chunk rounding, the label, the
// animation's plan, and the drawing and platform row of the view file.
// Main thread only; the view and the timer belong to the bar that holds
// them.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_handle.h"

struct ui_gfx;

namespace progress {

using namespace comp;

enum : int32_t {
    ATTR_PROGRESS_STYLE = 126,
    // The bar's own, named by the class (616 on 32-bit integers, 680 on
    // pointers).
    ATTR_PROGRESS_FRAME = 616,
    ATTR_PROGRESS_FRAMES = 617,
    ATTR_PROGRESS_FRAME_SIZE = 618,
    ATTR_PROGRESS_SIZE = 619,
    ATTR_PROGRESS_POSITION = 620,
    ATTR_PROGRESS_TIMER = 680,
};

// The value that says the bar has none yet.
inline constexpr int32_t UNSET_VALUE = 65535;

// Style parts of a horizontal bar; a vertical bar's are VERTICAL further.
enum : int32_t {
    PART_BACKGROUND = 135,
    PART_BAR = 136,
    PART_CHUNK = 140,
    PART_CHUNK_BAR = 141,
    PART_PULSE = 145,
    PART_MARQUEE = 146,
    VERTICAL = 12,
};

// Label kinds of the low bits of ProgressStyle.
enum : int32_t {
    LABEL_VALUE = 1,
    LABEL_PERCENT = 2,
    STYLE_CHUNKED = 3,
};

[[nodiscard]] inline int32_t int_of(db_handle bar, int32_t attribute)
{
    return int_or(bar, attribute, 0);
}
[[nodiscard]] inline bool is_vertical(db_handle bar)
{
    return int_of(bar, ATTR_ORIENTATION) == 1;
}

// ---- Value and look (progress_model.cpp) --------------------------------------------------------
// e × (value - Min) / (Max - Min); below e and with a chunk length above 0
// cut down to a multiple of it (a chunk without length leaves it as it is).
[[nodiscard]] int32_t filled_length(db_handle bar, int32_t extent, int32_t chunk);
// The label the style asks for ("%d" of the value, "%d%%" of the
// percentage) into text (room for 24), false without one.
bool label_text(db_handle bar, char16_t* text);
// Whether a new value moves a pixel (or changes a shown label) of the bar
// as last drawn.
[[nodiscard]] bool value_change_shows(db_handle bar, int32_t old_value);

// The moving piece's cycle: its length over the bar, the advance per tick
// and the tick; all 0 without animation.
struct animation_plan {
    int32_t frames;
    int32_t step;
    int32_t period;
};
// c the piece length, pieces 1 or 5, extent the content's length.
[[nodiscard]] animation_plan plan_animation(int32_t c, int32_t pieces, int32_t extent);

// ---- View, drawing and animation (progress_view.cpp) ----------------------------------------------
// The chunk length: the chunk part's size along the bar, else the font's
// average character width.
[[nodiscard]] int32_t chunk_length(db_handle bar);
int progressbar_draw(db_handle bar, const ui_rect& rect, ui_gfx* gfx, bool on_screen);
// Kills the timer and sets the animation up for the rectangle.
void progressbar_start_animation(db_handle bar, const ui_rect& rect);
void kill_animation(db_handle bar);
// Redraws the realised bar's view.
void redraw(db_handle bar);

using PlatCreateFn = int(db_handle parent, db_handle bar);
using PlatAttrFn = int(db_handle bar, int32_t attribute);
using PlatInstFn = int(db_handle bar);
using PlatGeometryFn = int(db_handle bar, const ui_rect* rect);
struct progress_platform_row {
    PlatCreateFn* create;
    PlatAttrFn* attribute_changed;
    PlatInstFn* destroy;
    PlatGeometryFn* set_geometry;
};
[[nodiscard]] const progress_platform_row& progress_platform();
int progressbar_draw_foreground(db_handle bar, ui_gfx* gfx, const ui_rect* area);

} // namespace progress
