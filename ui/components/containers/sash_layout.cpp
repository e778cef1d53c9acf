// This module implements how a Sash sizes itself from its two children,
// where it puts the bar and the children on either side of it, how it
// answers a child that changed size, and what its attribute changes do
// to the layout. Along means the axis of the split (the width for
// Orientation 0, the height for 1), across the other one.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "ui/components/containers/internal/sash_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_screen.h"

using namespace sash;

namespace {

// A child's sizes with its offsets on each axis, and the offsets.
struct sash_child_measure {
    // A child that is missing or hidden keeps these defaults. Its zeros drop out of the sums and
    // maxima in compute_sizes, so callers need no separate case for it.
    bool shown = false;
    int32_t width = 0;      // with offsets
    int32_t height = 0;     // with offsets
    int32_t min_width = 0;  // with offsets
    int32_t min_height = 0; // with offsets
    margins offsets{0, 0, 0, 0};
};

int32_t sash_own_offset(db_handle sash, int32_t side)
{
    const int32_t value = int_or(sash, side, -1);
    return value > 0 ? _ui_scale_init(value) : 0;
}

// A positive offset scaled; a negative one the Sash's own on that side.
int32_t sash_child_offset(db_handle sash, db_handle child, int32_t side)
{
    // A missing offset reads as -1 and so falls back to the Sash's own, while an explicit 0 stays
    // 0. With 4 on the Sash, a child holding -1 gets 4 scaled and a child holding 0 gets no gap.
    const int32_t value = int_or(child, side, -1);
    if (value < 0)
        return sash_own_offset(sash, side);
    return value > 0 ? _ui_scale_init(value) : 0;
}

sash_child_measure sash_measure(db_handle sash, db_handle child)
{
    sash_child_measure m;
    if (!child_shown(child))
        return m;
    m.shown = true;
    m.offsets = {sash_child_offset(sash, child, ATTR_LEFT_OFFSET), sash_child_offset(sash, child, ATTR_TOP_OFFSET),
                 sash_child_offset(sash, child, ATTR_RIGHT_OFFSET), sash_child_offset(sash, child, ATTR_BOTTOM_OFFSET)};
    const int32_t horizontal = m.offsets.left + m.offsets.right;
    const int32_t vertical = m.offsets.top + m.offsets.bottom;
    // The clamp to 0 keeps a negative stored size from eating into the offsets. Since the offsets
    // are in both the size and the minimum, they cancel in the difference: width 100 and minimum
    // 40 with offsets 5 and 5 give 110 and 50, still 60 to spare.
    m.width = std::max(0, int_or(child, ATTR_WIDTH, 0)) + horizontal;
    m.height = std::max(0, int_or(child, ATTR_HEIGHT, 0)) + vertical;
    m.min_width = std::max(0, int_or(child, ATTR_MIN_WIDTH, 0)) + horizontal;
    m.min_height = std::max(0, int_or(child, ATTR_MIN_HEIGHT, 0)) + vertical;
    return m;
}

// Orientation values other than 1 are measured along the width. sash_across_of makes the same
// choice the other way round, so the two must be changed together.
int32_t sash_along(int32_t orientation, int32_t width, int32_t height)
{
    return orientation == 1 ? height : width;
}

int32_t sash_along_of(int32_t orientation, const ui_size& size)
{
    return sash_along(orientation, size.width, size.height);
}

int32_t sash_across_of(int32_t orientation, const ui_size& size)
{
    return orientation == 1 ? size.width : size.height;
}

int32_t sash_along_size(int32_t orientation, const sash_child_measure& m)
{
    return sash_along(orientation, m.width, m.height);
}

int32_t sash_along_min(int32_t orientation, const sash_child_measure& m)
{
    return sash_along(orientation, m.min_width, m.min_height);
}

// Gravity that keeps the first child's pixels, or the second's.
bool sash_keeps_first(int32_t orientation, int32_t gravity)
{
    // Gravity counts 1 to 9 in rows of three, so a side-by-side split looks at the column and a
    // stacked one at the row. Gravity 1 keeps the first child in both cases; 3 keeps the second
    // when side by side but the first when stacked. The default 5 keeps neither, which leads to a
    // proportional split.
    if (orientation == 0)
        return gravity == 1 || gravity == 4 || gravity == 7;
    return gravity >= 1 && gravity <= 3;
}

bool sash_keeps_second(int32_t orientation, int32_t gravity)
{
    if (orientation == 0)
        return gravity == 3 || gravity == 6 || gravity == 9;
    return gravity >= 7 && gravity <= 9;
}

int32_t sash_rounded(double value)
{
    // Halves round away from zero, so 12.5 becomes 13. compute_sizes truncates its percentages
    // instead, so the two ways can differ by one for the same position.
    return static_cast<int32_t>(std::lround(value));
}

void sash_take_style_bar_width(db_handle sash)
{
    // A bar width of 0 or less is left alone, so the style cannot bring back a bar that was set to
    // nothing. Otherwise the style's size replaces the stored width, taken from the image height
    // for a horizontal bar and from its width for a vertical one.
    if (int_or(sash, ATTR_SASH_WIDTH, 0) <= 0)
        return;
    ui_size size = {0, 0};
    if (_ui_style_get_size(int_or(sash, ATTR_STYLE_ID, 0), bar_part(sash), &size) != 0)
        return;
    const int32_t thickness = orientation_of(sash) == 1 ? size.height : size.width;
    if (thickness > 0)
        store(sash, ATTR_SASH_WIDTH, thickness);
}

// Where a child lies in its slot on one axis: filling it when attached on
// both sides, else at its initial size at the attached side or centred.
void sash_place_on_axis(db_handle child, bool attached_lead, bool attached_trail, int32_t initial, int32_t start,
                   int32_t length, int32_t* at, int32_t* size)
{
    length = std::max(0, length);
    if (attached_lead && attached_trail) {
        *at = start;
        *size = length;
        return;
    }
    (void)child;
    // The wanted size is cut to the slot, and a negative initial size means the full slot. For a
    // slot starting at 10 with length 100 and initial size 40, a child attached at the lead lies
    // at 10, at the trail at 70, and with neither at 10 + 60 / 2 = 40.
    const int32_t wanted = std::min(initial >= 0 ? initial : length, length);
    *size = wanted;
    if (attached_lead)
        *at = start;
    else if (attached_trail)
        *at = start + length - wanted;
    else
        *at = start + (length - wanted) / 2;
}

ui_rect sash_place_in_slot(db_handle child, const ui_rect& slot)
{
    ui_rect placed = slot;
    int32_t initial_width = int_or(child, ATTR_INIT_WIDTH, -1);
    int32_t initial_height = int_or(child, ATTR_INIT_HEIGHT, -1);
    // Without an initial size the current one is used; if that is missing too, the -1 passed on
    // makes the child fill the slot on that axis. The two axes are worked out independently, so a
    // child may fill one and be centred on the other.
    if (initial_width < 0)
        initial_width = int_or(child, ATTR_WIDTH, -1);
    if (initial_height < 0)
        initial_height = int_or(child, ATTR_HEIGHT, -1);
    sash_place_on_axis(child, flag(child, ATTR_ATTACH_LEFT), flag(child, ATTR_ATTACH_RIGHT), initial_width, slot.x,
                  slot.width, &placed.x, &placed.width);
    sash_place_on_axis(child, flag(child, ATTR_ATTACH_TOP), flag(child, ATTR_ATTACH_BOTTOM), initial_height, slot.y,
                  slot.height, &placed.y, &placed.height);
    return placed;
}

bool sash_same_rect(const ui_rect& a, const ui_rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

ui_rect sash_geometry_of(db_handle component)
{
    // Missing sizes read as -1. A placed rectangle has no negative size, so a child that lacks its
    // width or height cannot pass for one that is already in place.
    return {int_or(component, ATTR_X, UNSET), int_or(component, ATTR_Y, UNSET), int_or(component, ATTR_WIDTH, -1),
            int_or(component, ATTR_HEIGHT, -1)};
}

// The fraction of the free range the first child gets in a new layout.
double sash_layout_fraction(db_handle sash, int32_t range, int32_t old_range, int32_t position, db_handle moved)
{
    // The caller must pass a range above 0, since it is the divisor below. An unset percentage
    // counts as 0, and the mark for a computed one is taken off before dividing.
    const int32_t stored = int_or(sash, ATTR_SASH_POSITION, UNSET);
    const double percent = percent_of(stored, 0) / 100.0;
    // When a child caused the layout, sash_child_resize_response has already chosen the position
    // for the new size. It is therefore read as pixels of the new range, without gravity: 60 in a
    // range of 200 gives 0.3.
    if (moved != DB_HANDLE_ERROR) {
        if (position == UNSET)
            return percent;
        return position < range ? static_cast<double>(position) / range : 1.0;
    }
    // An old range of -1 comes from sash_layout when the two children are not both shown. The
    // pixel position then says nothing about a split, so the stored percentage decides.
    if (position == UNSET || old_range < 0)
        return percent;
    const int32_t orientation = orientation_of(sash);
    const int32_t gravity = int_or(sash, ATTR_GRAVITY, 5);
    // Take position 60 in an old range of 200 that grows to 300. Keeping the first child gives 60
    // / 300, so it still has 60 pixels above its minimum. Keeping the second gives 160 / 300,
    // which leaves it the same 140 as before. Otherwise 60 / 200 is kept and the first child gets
    // 90.
    if (sash_keeps_first(orientation, gravity))
        return position >= range ? 1.0 : static_cast<double>(position) / range;
    if (sash_keeps_second(orientation, gravity))
        return old_range - position < range ? static_cast<double>(range - old_range + position) / range : 0.0;
    return old_range == 0 ? percent : static_cast<double>(position) / old_range;
}

// The minimum the Sash holds, and whether a new one differs from it.
bool sash_minimum_differs(db_handle sash, const ui_size& minimum)
{
    return int_or(sash, ATTR_MIN_WIDTH, -1) != minimum.width || int_or(sash, ATTR_MIN_HEIGHT, -1) != minimum.height;
}

bool sash_is_far_gravity(int32_t orientation, int32_t gravity)
{
    return sash_keeps_second(orientation, gravity);
}

// The two answers exclude each other: a changed minimum is reported only when the Sash keeps its
// size. sash_child_resized notifies its parent of the one or the other.
struct sash_resize_answer {
    bool resized = false;
    bool minimum_changed = false;
};

// A child changed size: the Sash's new size, position and percentage.
sash_resize_answer sash_child_resize_response(db_handle sash, db_handle child)
{
    sash_resize_answer answer;
    const sash_children kids = children_of(sash);
    const int32_t o = orientation_of(sash);
    ui_size preferred{};
    ui_size minimum{};
    // Called without deriving, so the stored position and range are still the old ones when they
    // are read below. It has to run before bar_thickness, because it may replace the bar width by
    // the style's.
    compute_sizes(sash, false, &preferred, &minimum);
    const sash_child_measure m1 = sash_measure(sash, kids.first);
    const sash_child_measure m2 = sash_measure(sash, kids.second);
    const bool both = m1.shown && m2.shown;
    const int32_t t = bar_thickness(sash);
    const ui_size current = {int_or(sash, ATTR_WIDTH, 0), int_or(sash, ATTR_HEIGHT, 0)};
    const int32_t w = sash_along_of(o, current);
    const int32_t wp = sash_along_of(o, preferred);
    const int32_t s1 = sash_along_size(o, m1);
    const int32_t s2 = sash_along_size(o, m2);
    const int32_t n1 = sash_along_min(o, m1);
    const int32_t n2 = sash_along_min(o, m2);
    const bool second_reports = child == kids.second;
    // When the second child reports and the Sash is fixed across the split, the current cross size
    // stays unless it is below the minimum. Otherwise the cross size follows the larger child.
    const bool fixed_across = flag(sash, o == 1 ? ATTR_FIXED_WIDTH : ATTR_FIXED_HEIGHT);
    const int32_t across = fixed_across && second_reports
                               ? std::max(sash_across_of(o, current), sash_across_of(o, minimum))
                               : sash_across_of(o, preferred);
    int32_t new_along = w;
    int32_t position = int_or(sash, ATTR_FINE_POSITION, UNSET);
    int32_t range = int_or(sash, ATTR_FINE_WIDTH, 0);
    int32_t percent = -1;
    const int32_t gravity = int_or(sash, ATTR_GRAVITY, 5);
    if (flag(sash, ATTR_RESIZEABLE)) {
        new_along = s1 + s2 + t;
        position = UNSET;
    } else if (w > wp) {
        // The Sash has more room than its children ask for, and one child gets the excess. With
        // sizes 100 and 80, minimums 40 and 30, bar 6 and width 206, the excess is 20 and the
        // range 130. Position 60 leaves the first child at 100; adding the 20 makes it 120 and
        // leaves the second at 80.
        position = s1 - n1;
        if (sash_is_far_gravity(o, gravity) || (second_reports && !sash_keeps_first(o, gravity)))
            position += w - wp;
        range = w - n1 - n2 - t;
    } else if (w < wp && !second_reports) {
        // The first child keeps its new size as long as the second still gets its minimum. With
        // sizes 100 and 80, minimums 40 and 30 and bar 6, that needs 136: at 150 the second
        // shrinks to 44, while at 130 the Sash asks for 136 and the bar goes to 100 percent.
        if (w < s1 + n2 + t) {
            new_along = s1 + n2 + t;
            percent = 100;
            position = UNSET;
        } else {
            position = s1 - n1;
            range = w - n1 - n2 - t;
        }
    } else if (w < wp) {
        // The mirror case, where the second child keeps its size and the first gives way. With the
        // same numbers the least width is 40 + 80 + 6 = 126; at 150 the position is 24, so the
        // first child is 64 wide and the second 80.
        if (w < n1 + s2 + t) {
            new_along = n1 + s2 + t;
            percent = 0;
            position = UNSET;
        } else {
            position = w - n1 - s2 - t;
            range = w - n1 - n2 - t;
        }
    }
    const ui_size wanted = o == 1 ? ui_size{across, new_along} : ui_size{new_along, across};
    answer.resized = wanted.width != current.width || wanted.height != current.height;
    // A pixel position worked out for the old width does not hold for a wider Sash, so it is
    // dropped and the next layout that derives sizes finds it anew.
    if (new_along > w)
        position = UNSET;
    if (both) {
        // The range test guards the division. Whatever percentage results is stored with COMPUTED,
        // which tells compute_sizes that it did not come from the application. Without two shown
        // children there is no bar, and the stored position is left as it was.
        if (percent < 0 && position != UNSET && range > 0)
            percent = sash_rounded(position * 100.0 / range);
        if (percent >= 0)
            store(sash, ATTR_SASH_POSITION, std::clamp(percent, 0, 100) | COMPUTED);
        store(sash, ATTR_FINE_POSITION, position);
        if (range > 0)
            store(sash, ATTR_FINE_WIDTH, range);
    }
    // The comparison has to come before the new minimum is set, since it needs the one the Sash
    // held until now.
    const bool minimum_changed = sash_minimum_differs(sash, minimum);
    (void)_ui_krn_set_min_size(sash, minimum.width, minimum.height);
    if (answer.resized) {
        const db_handle parent = _ui_krn_get_parent(sash);
        if (parent != DB_HANDLE_ERROR && _ui_krn_get_class_id(parent) == KRN_CLASS_SASH && flag(sash, ATTR_VISIBLE))
            store(sash, ATTR_RESIZED, 0);
        // The initial sizes are stored along with the current ones because sash_place_in_slot
        // prefers the initial size. A Sash nested in another one would otherwise be placed at its
        // old size.
        for (int32_t attribute : {ATTR_WIDTH, ATTR_INIT_WIDTH})
            store(sash, attribute, wanted.width);
        for (int32_t attribute : {ATTR_HEIGHT, ATTR_INIT_HEIGHT})
            store(sash, attribute, wanted.height);
    } else {
        answer.minimum_changed = minimum_changed;
    }
    return answer;
}

// The child's sizes changed the bar's place: the first child's growth
// moves it, the second child's may only narrow the range under it.
void sash_update_position(db_handle sash, db_handle child, const ui_size& preferred, const ui_size& minimum)
{
    const sash_children kids = children_of(sash);
    if (!child_shown(kids.first) || !child_shown(kids.second))
        return;
    const int32_t o = orientation_of(sash);
    // The bar width is in both sums and cancels, leaving what the two children have above their
    // minimums. If that goes from 110 to 130 through the first child, position 60 moves to 80 and
    // the percentage becomes 62. For the second child the position stays at 60 and is cut only if
    // the new range is shorter.
    const int32_t new_range = sash_along_of(o, preferred) - sash_along_of(o, minimum);
    int32_t position = int_or(sash, ATTR_FINE_POSITION, UNSET);
    if (position == UNSET)
        position = 0;
    if (child == kids.first)
        position = std::max(0, position + new_range - int_or(sash, ATTR_FINE_WIDTH, 0));
    else
        position = std::max(0, std::min(position, new_range));
    store(sash, ATTR_FINE_WIDTH, std::max(0, new_range));
    if (new_range > 0)
        store(sash, ATTR_SASH_POSITION, std::clamp(sash_rounded(position * 100.0 / new_range), 0, 100) | COMPUTED);
    store(sash, ATTR_FINE_POSITION, position);
}

// Lays the Sash out in place and tells the parent when its minimum
// changed on the way.
int sash_relayout_with_minimum(db_handle sash)
{
    ui_size preferred{};
    ui_size minimum{};
    compute_sizes(sash, false, &preferred, &minimum);
    if (sash_minimum_differs(sash, minimum)) {
        (void)_ui_krn_set_min_size(sash, minimum.width, minimum.height);
        (void)_ui_krn_child_min_resized(sash);
    }
    return relayout_in_place(sash, DB_HANDLE_ERROR);
}

void sash_apply_drag_cursor_for(db_handle sash)
{
    const char* cursor = text_or_null(sash, ATTR_DRAG_CURSOR);
    // Only the two standard cursor names are exchanged, so a cursor chosen by the application
    // stays. Nothing happens either when the name already fits, or when the orientation is neither
    // 0 nor 1.
    if (cursor == nullptr || (std::string_view(cursor) != VERT_CURSOR && std::string_view(cursor) != HORZ_CURSOR))
        return;
    const int32_t o = orientation_of(sash);
    const char* wanted = o == 0 ? VERT_CURSOR : o == 1 ? HORZ_CURSOR : nullptr;
    if (wanted == nullptr || std::string_view(cursor) == wanted)
        return;
    (void)_ui_attr_modify(sash, ATTR_DRAG_CURSOR, wanted, 1);
    (void)_ui_image_load_cursor(wanted, _ui_krn_get_res_search_id(sash));
    (void)sash_platform_modify_notify(sash, ATTR_DRAG_CURSOR);
}

// The children hear of the new orientation; the Sash is sized and laid out
// again (or remembers both children as pending while _Redraw is off).
int sash_orientation_step(db_handle sash)
{
    sash_apply_drag_cursor_for(sash);
    const sash_children kids = children_of(sash);
    // The children are told before the managed test, so they hear of the change even when the Sash
    // itself is not yet laid out. A missing child or one without do_operation is passed over.
    for (db_handle child : {kids.first, kids.second}) {
        if (child == DB_HANDLE_ERROR)
            continue;
        const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(child);
        ui_attr_slot arguments[] = {orientation_of(sash), 0};
        if (methods != nullptr && methods->do_operation != nullptr)
            (void)methods->do_operation(child, OP_ORIENTATION_CHANGED, arguments);
    }
    if (!is_managed(sash))
        return 0;
    if (!flag(sash, ATTR_REDRAW)) {
        // Setting both bits makes sash_redraw_step call this function again once _Redraw is on, so
        // the whole step is then repeated.
        store(sash, ATTR_CHILD_RESIZED, FIRST_PENDING | SECOND_PENDING);
        return 0;
    }
    ui_size preferred{};
    ui_size minimum{};
    compute_sizes(sash, true, &preferred, &minimum);
    // Dropping the pixel position makes the layout in place fall back on the percentage, so the
    // split keeps its share although pixels along the old axis mean nothing on the new one.
    store(sash, ATTR_FINE_POSITION, UNSET);
    const bool minimum_changed = sash_minimum_differs(sash, minimum);
    (void)_ui_krn_set_min_size(sash, minimum.width, minimum.height);
    const ui_size target = {std::max(preferred.width, minimum.width), std::max(preferred.height, minimum.height)};
    const ui_size current = {int_or(sash, ATTR_WIDTH, 0), int_or(sash, ATTR_HEIGHT, 0)};
    const bool at_target = current.width == target.width && current.height == target.height;
    // The Sash stays as it is when it may not resize or already has the target size, but only if
    // it covers the new minimum. At 300 by 200 with a minimum of 150 by 250 the height is short,
    // so even a Sash that is not resizeable takes the target size.
    if ((!flag(sash, ATTR_RESIZEABLE) || at_target) && current.width >= minimum.width &&
        current.height >= minimum.height) {
        if (minimum_changed)
            (void)_ui_krn_child_min_resized(sash);
        return relayout_in_place(sash, DB_HANDLE_ERROR);
    }
    store(sash, ATTR_RESIZED, 0);
    for (int32_t attribute : {ATTR_WIDTH, ATTR_INIT_WIDTH})
        store(sash, attribute, target.width);
    for (int32_t attribute : {ATTR_HEIGHT, ATTR_INIT_HEIGHT})
        store(sash, attribute, target.height);
    return _ui_krn_child_resized_notify(sash);
}

// Children whose change waited for _Redraw, then the layout in place.
int sash_redraw_step(db_handle sash)
{
    // The bits are read and cleared before the handlers run, so a waiting change is answered once.
    // Both bits together, from two children or from an orientation change, lead to sizing from
    // scratch, since sash_child_resized answers for a single child.
    const int32_t pending = int_or(sash, ATTR_CHILD_RESIZED, 0) & (FIRST_PENDING | SECOND_PENDING);
    store(sash, ATTR_CHILD_RESIZED, 0);
    const sash_children kids = children_of(sash);
    if (pending == FIRST_PENDING)
        return sash_child_resized(sash, kids.first);
    if (pending == SECOND_PENDING)
        return sash_child_resized(sash, kids.second);
    if (pending != 0)
        return sash_orientation_step(sash);
    // A minimum not yet known is filled in quietly. The comparison in sash_relayout_with_minimum
    // then finds the filled sides equal and does not report them to the parent as a change.
    if (int_or(sash, ATTR_MIN_WIDTH, 0) <= 0 || int_or(sash, ATTR_MIN_HEIGHT, 0) <= 0) {
        ui_size preferred{};
        ui_size minimum{};
        compute_sizes(sash, false, &preferred, &minimum);
        if (int_or(sash, ATTR_MIN_WIDTH, 0) <= 0)
            store(sash, ATTR_MIN_WIDTH, minimum.width);
        if (int_or(sash, ATTR_MIN_HEIGHT, 0) <= 0)
            store(sash, ATTR_MIN_HEIGHT, minimum.height);
    }
    return sash_relayout_with_minimum(sash);
}

} // namespace

namespace sash {

sash_children children_of(db_handle sash)
{
    // The first two subkeys are the children, in key order. With fewer, the missing ones stay
    // DB_HANDLE_ERROR and the result is still valid; a third subkey makes it invalid and takes
    // back both handles, so no code lays out two of three children.
    sash_children kids = {DB_HANDLE_ERROR, DB_HANDLE_ERROR, true};
    int32_t count = 0;
    for (db_handle child = db_first_subkey(sash); child != DB_HANDLE_ERROR; child = db_next_subkey(sash, child)) {
        if (count == 0)
            kids.first = child;
        else if (count == 1)
            kids.second = child;
        ++count;
    }
    if (count > 2)
        kids = {DB_HANDLE_ERROR, DB_HANDLE_ERROR, false};
    return kids;
}

bool child_shown(db_handle child)
{
    return child != DB_HANDLE_ERROR && (!holds(child, ATTR_VISIBLE) || flag(child, ATTR_VISIBLE));
}

int32_t percent_of(int32_t stored, int32_t fallback)
{
    // UNSET is tested before the flag is masked off because it stands for no percentage and must
    // not be read as one. A stored 40 | COMPUTED gives 40.
    return stored == UNSET ? fallback : (stored & ~COMPUTED);
}

int32_t orientation_of(db_handle sash)
{
    return int_or(sash, ATTR_ORIENTATION, 0);
}

int32_t bar_thickness(db_handle sash)
{
    const sash_children kids = children_of(sash);
    return kids.valid && child_shown(kids.first) && child_shown(kids.second)
               ? std::max(0, int_or(sash, ATTR_SASH_WIDTH, 0))
               : 0;
}

ui_rect bar_rect(db_handle sash)
{
    // The offset is the one sash_layout stored last, in the Sash's own coordinates, so the
    // rectangle is right only after a layout. Across the split the bar takes the full size of the
    // Sash.
    const int32_t offset = int_or(sash, ATTR_FINE_OFFSET, 0);
    const int32_t thickness = bar_thickness(sash);
    if (orientation_of(sash) == 1)
        return {0, offset, int_or(sash, ATTR_WIDTH, 0), thickness};
    return {offset, 0, thickness, int_or(sash, ATTR_HEIGHT, 0)};
}

int32_t bar_part(db_handle sash)
{
    const bool decorated = flag(sash, ATTR_DECORATED);
    if (orientation_of(sash) == 1)
        return decorated ? PART_SASH_HORZ_BUTTON : PART_SASH_HORZ_FLAT_BUTTON;
    return decorated ? PART_SASH_VERT_BUTTON : PART_SASH_VERT_FLAT_BUTTON;
}

// Both sizes come out as 0 by 0 when there are more than two children. With derive false the
// position, range and percentage are left alone; with derive true missing ones are filled in. The
// style's bar width may be stored either way, and it is taken first because the sums below use it.
void compute_sizes(db_handle sash, bool derive, ui_size* preferred, ui_size* minimum)
{
    sash_take_style_bar_width(sash);
    *preferred = {0, 0};
    *minimum = {0, 0};
    const sash_children kids = children_of(sash);
    if (!kids.valid)
        return;
    const sash_child_measure m1 = sash_measure(sash, kids.first);
    const sash_child_measure m2 = sash_measure(sash, kids.second);
    const int32_t t = m1.shown && m2.shown ? std::max(0, int_or(sash, ATTR_SASH_WIDTH, 0)) : 0;
    const int32_t o = orientation_of(sash);
    if (o == 0) {
        *preferred = {m1.width + m2.width + t, std::max(m1.height, m2.height)};
        *minimum = {m1.min_width + m2.min_width + t, std::max(m1.min_height, m2.min_height)};
    } else if (o == 1) {
        *preferred = {std::max(m1.width, m2.width), m1.height + m2.height + t};
        *minimum = {std::max(m1.min_width, m2.min_width), m1.min_height + m2.min_height + t};
    }
    if (!derive)
        return;
    const bool split = o == 0 || o == 1;
    const int32_t spare = split ? sash_along_of(o, *preferred) - sash_along_of(o, *minimum) : 0;
    const int32_t first_spare = split ? sash_along_size(o, m1) - sash_along_min(o, m1) : 0;
    int32_t stored = int_or(sash, ATTR_SASH_POSITION, UNSET);
    if (stored == UNSET && split) {
        const int32_t gravity = int_or(sash, ATTR_GRAVITY, 5);
        // The percentage is the first child's share of the room above the minimums. Sizes 100 and
        // 80 with minimums 40 and 30 give 60 * 100 / 110 = 54, truncated. With nothing to spare
        // the gravity puts the bar at one end, which also avoids a division by zero.
        const int32_t percent = spare > 0 ? first_spare * 100 / spare : sash_keeps_second(o, gravity) ? 100 : 0;
        stored = std::clamp(percent, 0, 100) | COMPUTED;
        store(sash, ATTR_SASH_POSITION, stored);
    }
    // A pixel position that exists wins. Code that wants the percentage to take effect must
    // therefore set ATTR_FINE_POSITION to UNSET first, as sash_post_modify does.
    if (int_or(sash, ATTR_FINE_POSITION, UNSET) != UNSET)
        return;
    int32_t range = 0;
    int32_t position = UNSET;
    if (split) {
        range = std::max(0, spare);
        position = range > 0 ? first_spare : 0;
    } else {
        range = m1.height;
    }
    const bool by_application = stored != UNSET && (stored & COMPUTED) == 0;
    // An application's percentage moves the bar only if it differs from the position's own. With
    // position 60 and range 110, a stored 54 matches and 60 stays, where recomputing would give
    // 59; a stored 25 gives 27.
    if (by_application && range > 0 && position != UNSET && stored != position * 100 / range)
        position = range * stored / 100;
    store(sash, ATTR_FINE_POSITION, position);
    store(sash, ATTR_FINE_WIDTH, range);
}

int sash_layout(db_handle sash, const ui_rect& rectangle, bool recompute, db_handle moved)
{
    const sash_children kids = children_of(sash);
    if (!kids.valid)
        return 0;
    ui_size preferred{};
    ui_size minimum{};
    // With recompute the missing position and range must be filled in before they are read below.
    if (recompute)
        compute_sizes(sash, true, &preferred, &minimum);
    const int32_t o = orientation_of(sash);
    sash_child_measure m1 = sash_measure(sash, kids.first);
    sash_child_measure m2 = sash_measure(sash, kids.second);
    const bool both = m1.shown && m2.shown;
    int32_t position = int_or(sash, ATTR_FINE_POSITION, UNSET);
    const int32_t old_range = both ? int_or(sash, ATTR_FINE_WIDTH, 0) : -1;
    const int32_t t = both ? std::max(0, int_or(sash, ATTR_SASH_WIDTH, 0)) : 0;
    if (!recompute)
        compute_sizes(sash, false, &preferred, &minimum);
    const ui_size area = {rectangle.width, rectangle.height};
    // The range is what remains after both minimums and the bar: 206 less 76 gives 130, and half
    // of it puts the position at 65. In an area below the minimum the range is 0 and the position
    // 0, but the stored percentage is left alone so that the split can return when there is room
    // again.
    const int32_t range = std::max(0, sash_along_of(o, area) - sash_along_of(o, minimum));
    store(sash, ATTR_FINE_WIDTH, range);
    if (range > 0) {
        const double fraction = std::clamp(sash_layout_fraction(sash, range, old_range, position, moved), 0.0, 1.0);
        store(sash, ATTR_SASH_POSITION, sash_rounded(fraction * 100) | (both ? COMPUTED : 0));
        position = sash_rounded(range * fraction);
    } else {
        position = 0;
    }
    store(sash, ATTR_FINE_POSITION, position);

    // The slots, in the Sash's own coordinates.
    const int32_t total = sash_along_of(o, area);
    const int32_t cross = sash_across_of(o, area);
    const auto lead = [o](const margins& m) { return o == 1 ? m.top : m.left; };
    const auto trail = [o](const margins& m) { return o == 1 ? m.bottom : m.right; };
    const auto cross_lead = [o](const margins& m) { return o == 1 ? m.left : m.top; };
    const auto cross_trail = [o](const margins& m) { return o == 1 ? m.right : m.bottom; };
    const auto slot = [o](int32_t at, int32_t length, int32_t cross_at, int32_t cross_length) {
        return o == 1 ? ui_rect{cross_at, at, cross_length, length} : ui_rect{at, cross_at, length, cross_length};
    };
    // Slots lie inside the offsets, so the offsets come off the minimum again. With minimum 40
    // including 5 and 5, position 60 gives a first slot of 90 at 5, and the bar at 60 + 5 + 30 + 5
    // = 100. With bar 6 the second slot starts at 111.
    const int32_t raw_min1 = sash_along_min(o, m1) - lead(m1.offsets) - trail(m1.offsets);
    const int32_t first_length =
        m2.shown ? raw_min1 + position : total - lead(m1.offsets) - trail(m1.offsets);
    const ui_rect first_slot = slot(lead(m1.offsets), first_length, cross_lead(m1.offsets),
                                    cross - cross_lead(m1.offsets) - cross_trail(m1.offsets));
    const int32_t bar_at = m1.shown ? position + lead(m1.offsets) + raw_min1 + trail(m1.offsets) : 0;
    const int32_t second_at = bar_at + t + lead(m2.offsets);
    const ui_rect second_slot = slot(second_at, total - trail(m2.offsets) - second_at, cross_lead(m2.offsets),
                                     cross - cross_lead(m2.offsets) - cross_trail(m2.offsets));
    // bar_rect reads this offset, so it is stored before the views are placed.
    store(sash, ATTR_FINE_OFFSET, bar_at);

    place_views(sash, rectangle);

    bool first_took = true;
    if (m1.shown) {
        const ui_rect wanted = sash_place_in_slot(kids.first, first_slot);
        // A child already in place is not resized again, unless sizes were recomputed or it is the
        // one whose change led here.
        const bool settled = _ui_krn_is_resized(kids.first) == 1 && sash_same_rect(sash_geometry_of(kids.first), wanted) &&
                             !recompute && moved != kids.first;
        if (!settled) {
            (void)_ui_krn_resize(kids.first, &wanted);
            // The geometry is read back because the child may end up with another size than asked
            // for. In that case the second child is not resized in this pass, since its slot was
            // worked out from the size the first did not take.
            const ui_rect now = sash_geometry_of(kids.first);
            first_took = now.width == wanted.width && now.height == wanted.height;
        }
    } else if (kids.first != DB_HANDLE_ERROR && holds(kids.first, ATTR_RESIZED)) {
        store(kids.first, ATTR_RESIZED, 0);
    }
    if (m2.shown) {
        const ui_rect wanted = sash_place_in_slot(kids.second, second_slot);
        if (first_took && (_ui_krn_is_resized(kids.second) != 1 || !sash_same_rect(sash_geometry_of(kids.second), wanted)))
            (void)_ui_krn_resize(kids.second, &wanted);
    } else if (kids.second != DB_HANDLE_ERROR) {
        // A hidden second child gets the slot's size stored without a resize call, provided the
        // slot covers its minimum.
        if (second_slot.width >= int_or(kids.second, ATTR_MIN_WIDTH, 0) &&
            second_slot.height >= int_or(kids.second, ATTR_MIN_HEIGHT, 0)) {
            store(kids.second, ATTR_WIDTH, std::max(0, second_slot.width));
            store(kids.second, ATTR_HEIGHT, std::max(0, second_slot.height));
        }
        if (holds(kids.second, ATTR_RESIZED))
            store(kids.second, ATTR_RESIZED, 0);
    }
    return 0;
}

int relayout_in_place(db_handle sash, db_handle moved)
{
    // A Sash that has not been given a size yet has no rectangle to lay out in, so the call ends
    // with 0. Otherwise its present geometry is reused, and moved decides whether the stored
    // position counts as pixels of the new range or goes through the gravity rules.
    if (_ui_krn_is_resized(sash) != 1)
        return 0;
    return sash_layout(sash, sash_geometry_of(sash), false, moved);
}

int sash_get_size(db_handle sash, ui_size* natural, ui_size* minimum)
{
    compute_sizes(sash, true, natural, minimum);
    // Before the Sash has a size of its own, initial sizes from its resource replace the natural
    // size, but only when both are above 0. The minimum stays the one computed from the children.
    if (int_or(sash, ATTR_WIDTH, -1) <= 0 && int_or(sash, ATTR_HEIGHT, -1) <= 0) {
        const db_handle resource = _ui_krn_get_resource(sash);
        if (resource != DB_HANDLE_ERROR && db_is_key_handle(resource) != 0) {
            const int32_t width = int_or(resource, ATTR_INIT_WIDTH, -1);
            const int32_t height = int_or(resource, ATTR_INIT_HEIGHT, -1);
            if (width > 0 && height > 0)
                *natural = {width, height};
        }
    }
    store(sash, ATTR_MANAGED, 1);
    return 0;
}

int sash_resize(db_handle sash, const ui_rect* rectangle)
{
    // Without a percentage the first child starts at its own size: 100 with a minimum of 40 gives
    // position 60. It is stored before the layout so that compute_sizes keeps it.
    if (int_or(sash, ATTR_SASH_POSITION, UNSET) == UNSET) {
        const int32_t o = orientation_of(sash);
        const db_handle first = children_of(sash).first;
        int32_t position = UNSET;
        if (o == 0 || o == 1) {
            const sash_child_measure m = sash_measure(sash, first);
            position = first != DB_HANDLE_ERROR ? sash_along_size(o, m) - sash_along_min(o, m) : 0;
        }
        store(sash, ATTR_FINE_POSITION, position);
    }
    return sash_layout(sash, *rectangle, true, DB_HANDLE_ERROR);
}

int sash_child_resized(db_handle sash, db_handle child)
{
    if (!is_managed(sash))
        return 0;
    // While _Redraw is off the change is only noted. The bit is added to those already set, so a
    // change of the other child is not lost, and sash_redraw_step answers later.
    if (!flag(sash, ATTR_REDRAW)) {
        const int32_t bit = child == children_of(sash).first ? FIRST_PENDING : SECOND_PENDING;
        store(sash, ATTR_CHILD_RESIZED, int_or(sash, ATTR_CHILD_RESIZED, 0) | bit);
        if (child != DB_HANDLE_ERROR && holds(child, ATTR_RESIZED))
            store(child, ATTR_RESIZED, 0);
        return 0;
    }
    const sash_resize_answer answer = sash_child_resize_response(sash, child);
    // A new size is passed up to the parent and no layout is done here. If the size stays, the
    // children are laid out at once, with the child passed on so that the position just stored is
    // used as it is.
    if (answer.resized) {
        store(sash, ATTR_RESIZED, 0);
        return _ui_krn_child_resized_notify(sash) == -1 ? -1 : 0;
    }
    if (answer.minimum_changed)
        (void)_ui_krn_child_min_resized(sash);
    return relayout_in_place(sash, child);
}

int sash_child_min_resized(db_handle sash, db_handle child)
{
    if (!is_managed(sash))
        return 0;
    ui_size preferred{};
    ui_size minimum{};
    compute_sizes(sash, true, &preferred, &minimum);
    const bool minimum_changed = sash_minimum_differs(sash, minimum);
    if (minimum_changed)
        (void)_ui_krn_set_min_size(sash, minimum.width, minimum.height);
    // The position is brought in line with the new minimums before sash_child_resized, which may
    // start from the stored position and range.
    sash_update_position(sash, child, preferred, minimum);
    if (preferred.width != int_or(sash, ATTR_WIDTH, 0) || preferred.height != int_or(sash, ATTR_HEIGHT, 0)) {
        const int result = sash_child_resized(sash, child);
        // With _Redraw off the call above only noted the child, so control goes on and the parent
        // still hears of a changed minimum.
        if (flag(sash, ATTR_REDRAW))
            return result;
    }
    return minimum_changed ? _ui_krn_child_min_resized(sash) : 0;
}

int sash_post_modify(db_handle sash, int32_t attribute)
{
    switch (attribute) {
    case ATTR_VISIBLE:
    case ATTR_MAPPED:
        if (flag(sash, ATTR_REDRAW) && is_managed(sash))
            return _ui_visible_post_modify(sash, attribute);
        return 0;
    case ATTR_SENSITIVE:
        store(sash, ATTR_DISPLAY_FLAGS, 0);
        return 0;
    case ATTR_ORIENTATION:
        return sash_orientation_step(sash);
    case ATTR_STYLE:
    case ATTR_STYLE_AWARE:
        return sash_platform_modify_notify(sash, ATTR_DISPLAY_FLAGS);
    case ATTR_BACKGROUND:
        return sash_platform_modify_notify(sash, ATTR_BACKGROUND);
    case ATTR_SASH_POSITION:
        // Waiting child changes and the old pixel position would override the percentage just set.
        // With both cleared, sash_redraw_step goes straight to the layout and the bar lands where
        // the percentage says.
        store(sash, ATTR_CHILD_RESIZED, 0);
        store(sash, ATTR_FINE_POSITION, UNSET);
        [[fallthrough]];
    case ATTR_DECORATED:
    case ATTR_REDRAW:
    case ATTR_SASH_WIDTH:
        // With _Redraw off or the Sash unmanaged the value is stored but not acted on. Turning
        // _Redraw on comes through this same case and catches up on what waited.
        if (flag(sash, ATTR_REDRAW) && is_managed(sash))
            return sash_redraw_step(sash);
        return 0;
    default:
        return 0;
    }
}

} // namespace sash
