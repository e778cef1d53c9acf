// What the kinds that scroll their content with ScrollBar sub-components
// share (ScrolledLayout, MenuPane, and the lists, tables, trees and text
// areas to come): the inverted scale of a vertical bar, whose value is the
// first position shown plus the page, and the writing of a bar's range,
// page and value in one redraw. Main thread only; the bars belong to their
// owner.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

namespace scrolling {

// A vertical bar grows upward, its minimum at the bottom: the scrolling
// kinds give it the whole extent as its minimum and 0 as its maximum, so
// that its value is the first position shown plus the page.
//
// The first position a vertical bar shows (0 for DB_HANDLE_ERROR).
[[nodiscard]] int32_t vertical_position(db_handle bar);
// The value of a vertical bar that shows position first with the page.
[[nodiscard]] constexpr int32_t vertical_value(int32_t position, int32_t page)
{
    return position + page;
}

// Writes the bar's range (range_attribute: MinInteger for a vertical bar,
// MaxInteger for a horizontal one) and its intervals, page and value
// through the bar's modify, with its redraw held meanwhile, when any of
// them differs: true when it wrote them. Nothing for DB_HANDLE_ERROR.
bool set_bar_values(db_handle bar, int32_t range_attribute, int32_t range, int32_t page, int32_t value);

// What an owner kind's two ScrollBar sub-components (0 horizontal, 1
// vertical) are made with.
struct owned_bars {
    const char* names[2];        // the sub-components' names
    int32_t line_intervals[2];   // LineIntervals of each bar
    const int32_t* shared;       // the attributes the bars share with their owner
    int32_t shared_count;
    uint16_t* keyclass;          // the kind's keyclass of shared attributes, made on first use
    bool own_tracking;           // Tracking 1 on each bar, where the bars do not share it
    // The owner's Update callback of a new bar (none: null), given the
    // owner as data and the bar's extra data.
    int (*update)(intptr_t, intptr_t) = nullptr;
    intptr_t update_extra[2] = {0, 0};
};
// Makes each bar the owner's ScrollBarPosition provides that does not exist
// yet (ButtonAspect 0, Length 1, a vertical bar on the inverted scale from
// 100 to 0, no wheel, no keys, always available), creates its platform
// object, manages it and takes its thickness into _HorzScrollHeight or
// _VertScrollWidth; with manage, an existing bar never sized is managed and
// measured again; a new bar gets the owner's Update callback. 0, or -1
// when a bar could not be made or managed.
int make_owned_bars(db_handle owner, const owned_bars& bars, bool manage);

} // namespace scrolling

// The bars a component's ScrollBarPosition asks for: horizontal 1 for the
// positions 1-3 and 7-9, vertical 1 for 1, 3, 4, 6, 7 and 9; both 0 for 0,
// 5 and anything else (a component without the attribute: position 9).
void _ui_scrollbars_from_position(db_handle component, int32_t* horizontal, int32_t* vertical);
