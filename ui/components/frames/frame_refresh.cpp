// This module implements the frame change of a new style the List, the
// Table and the OptionMenu share.
#include "ui/components/frames/internal/frame_refresh.h"

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/class_steps/internal/comp_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_geometry.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_geometry.h"

namespace comp {

namespace {

// shadow_attribute 0: a frame without an inner shadow.
bool adopt(db_handle component, int32_t shadow_attribute, int32_t shadow, const int32_t widths[4])
{
    // The order must match that of widths: the loops pair both by index, and the size sums below
    // take 0 and 2 for the width, 1 and 3 for the height.
    const int32_t sides[] = {ATTR_LEFT_DECOR, ATTR_TOP_DECOR, ATTR_RIGHT_DECOR, ATTR_BOTTOM_DECOR};
    int32_t before[4];
    const int32_t old_shadow = shadow_attribute != 0 ? int_or(component, shadow_attribute, 0) : 0;
    bool changed = old_shadow != shadow;
    for (int32_t i = 0; i < 4; ++i) {
        // The earlier widths are kept here because the loop that stores the new ones overwrites
        // them before the size is worked out.
        before[i] = int_or(component, sides[i], 0);
        changed = changed || before[i] != widths[i];
    }
    // With nothing changed the size stays as it is and the parent is not told, so adopting the
    // same style twice does not grow the component.
    if (!changed)
        return false;
    const int32_t shadow_change = shadow - old_shadow;
    if (shadow_attribute != 0)
        (void)_ui_attr_modify_int(component, shadow_attribute, shadow);
    for (int32_t i = 0; i < 4; ++i)
        (void)_ui_attr_modify_int(component, sides[i], widths[i]);
    // The shadow lies on both sides, so its change counts twice. With Width 100, the shadow going
    // from 1 to 2 and left and right from 2 to 3, the result is 100 + 2 + 1 + 1 = 104.
    const int32_t width =
        int_or(component, ATTR_WIDTH, 0) + 2 * shadow_change + widths[0] - before[0] + widths[2] - before[2];
    const int32_t height =
        int_or(component, ATTR_HEIGHT, 0) + 2 * shadow_change + widths[1] - before[1] + widths[3] - before[3];
    (void)_ui_attr_modify_int(component, ATTR_WIDTH, width);
    (void)_ui_attr_modify_int(component, ATTR_HEIGHT, height);
    (void)_ui_krn_child_resized_notify(component);
    // A parent that left the component at exactly that size lays it out
    // again.
    if (int_or(component, ATTR_WIDTH, 0) == width && int_or(component, ATTR_HEIGHT, 0) == height) {
        (void)_ui_attr_modify_int(component, ATTR_WIDTH, -1);
        // Width holds -1 by now, so the size asked for here differs from the stored one although
        // it is the size wanted.
        const ui_size size = {width, height};
        (void)_ui_krn_child_resize(component, &size);
    }
    return true;
}

} // namespace

bool adopt_style_frame(db_handle component, int32_t shadow_attribute, int32_t shadow, const int32_t widths[4])
{
    return adopt(component, shadow_attribute, shadow, widths);
}

bool adopt_style_decoration(db_handle component, const int32_t widths[4])
{
    return adopt(component, 0, 0, widths);
}

} // namespace comp
