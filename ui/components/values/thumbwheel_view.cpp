// This module implements the ThumbWheel's platform level and drawing: the
// one view with its platform row, and the wheel drawn edge-on with plain
// lines of four window colours, its ribs every 12 degrees placed by the
// cosine of their angle on the visible face.
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ui/components/buttons/internal/checkbtn_internal.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/values/internal/thumbwheel_internal.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_view.h"

namespace thumbwheel {
namespace {

constexpr int32_t RIB_SPACING = 12;
constexpr int32_t COSINE_DEGREES = 200;
// The colour indexes of pens 0 to 3.
constexpr int32_t PEN_COLORS[4] = {19, 18, 17, 16};
constexpr int32_t COPY = 0xCC0020;

// The ribs of one phase: the angles of the face's first half (up to 90
// degrees) and of its second half (from 180 down).
struct phase_ribs {
    std::vector<int32_t> first;
    std::vector<int32_t> second;
};

struct wheel_tables {
    std::array<double, COSINE_DEGREES> cosine{};
    std::array<phase_ribs, RIB_SPACING> phases;
};

const wheel_tables& tables()
{
    static const wheel_tables built = [] {
        wheel_tables t;
        for (int32_t a = 0; a < COSINE_DEGREES; ++a)
            t.cosine[a] = std::cos(a * M_PI / 180.0);
        for (int32_t p = 0; p < RIB_SPACING; ++p) {
            const int32_t first = (90 - p) / RIB_SPACING + 1;
            for (int32_t i = 0; i < first; ++i)
                t.phases[p].first.push_back(p + RIB_SPACING * i);
            const int32_t top = p + RIB_SPACING * ((180 - p) / RIB_SPACING);
            const int32_t second = (180 - p) / RIB_SPACING - (90 - p) / RIB_SPACING;
            for (int32_t i = 0; i < second; ++i)
                t.phases[p].second.push_back(top - RIB_SPACING * i);
        }
        return t;
    }();
    return built;
}

// Lines in the wheel's own axes: along its length (u) and across it (v);
// a vertical wheel swaps them.
struct painter {
    ui_gfx* gfx;
    std::array<ui_gfx_pen, 4> pens;
    bool vertical;

    void line(int32_t pen, int32_t u1, int32_t v1, int32_t u2, int32_t v2) const
    {
        if (vertical)
            (void)_ui_gfx_draw_line(gfx, pens[pen], v1, u1, v2, u2);
        else
            (void)_ui_gfx_draw_line(gfx, pens[pen], u1, v1, u2, v2);
    }
    // A line across the wheel at u, from v1 to v2 inclusive.
    void across(int32_t pen, int32_t u, int32_t v1, int32_t v2) const { line(pen, u, v1, u, v2 + 1); }
    // A line along the wheel at v, from u1 to u2 inclusive.
    void along(int32_t pen, int32_t v, int32_t u1, int32_t u2) const { line(pen, u1, v, u2 + 1, v); }
    void outline(int32_t pen, int32_t u1, int32_t v1, int32_t u2, int32_t v2) const
    {
        ui_point points[5] = {{u1, v1}, {u2, v1}, {u2, v2}, {u1, v2}, {u1, v1}};
        if (vertical)
            for (ui_point& point : points)
                point = {point.y, point.x};
        (void)_ui_gfx_draw_polyline(gfx, pens[pen], points, 5);
    }
};

// A pen of the ribs near the face's edges, where the light falls flat.
int32_t edge_pen(int32_t pen, int32_t angle)
{
    return (angle < 35 || angle > 155) && pen > 1 ? pen - 1 : pen;
}

// One pass of the wheel. length and breadth are the inner size along and
// across the axis, margin the space around the wheel, shift the pass's
// offset; pass_pen is -1 for a sensitive wheel, else the pen of the pass.
void draw_pass(const painter& p, int32_t length, int32_t breadth, int32_t margin, int32_t shift, int32_t phase,
               int32_t pass_pen)
{
    const int32_t e = length - 2 * margin;
    const int32_t face = e - 12;
    const int32_t q1 = face / 8;
    const int32_t q3 = 3 * face / 8;
    const int32_t u0 = margin + shift;
    const int32_t top = margin + shift;
    const int32_t bottom = breadth - margin - 1 + shift;
    const wheel_tables& t = tables();
    const auto rib = [&](int32_t angle, int32_t direction, const std::array<int32_t, 3>& pens) {
        const int32_t start = e / 2 - static_cast<int32_t>(std::lround(face / 2.0 * t.cosine[angle]));
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t pen = edge_pen(pens[i], angle);
            if (pass_pen >= 0 && pen > 1)
                continue;
            p.across(pass_pen >= 0 ? pass_pen : pen, u0 + start + direction * i, top + 2, bottom - 2);
        }
    };
    for (const int32_t angle : t.phases[phase].first)
        rib(angle, 1, {3, 0, 1});
    for (const int32_t angle : t.phases[phase].second)
        rib(angle, -1, {1, 0, 3});
    const int32_t last = u0 + e - 1;
    p.outline(pass_pen >= 0 ? pass_pen : 0, u0, top, last, bottom);
    p.across(pass_pen >= 0 ? pass_pen : 1, u0 + q1, top + 1, bottom - 1);
    p.across(pass_pen >= 0 ? pass_pen : 1, last - q1, top + 1, bottom - 1);
    if (pass_pen < 0) {
        p.along(2, top + 1, u0 + q1 + 1, last - q1 - 1);
        p.along(3, top + 1, u0 + q3, last - q3);
    }
}

// ---- The native row ---------------------------------------------------------------------------

int native_create(db_handle parent, db_handle wheel)
{
    if (comp::create_single_view(parent, wheel, &wheel_handlers()) != 0)
        return -1;
    (void)_ui_window_modify_notify(wheel, ATTR_CURSOR);
    (void)_ui_window_modify_notify(wheel, ATTR_MOUSE_INPUT);
    return 0;
}

int native_attribute_changed(db_handle wheel, int32_t attribute)
{
    switch (attribute) {
    case ATTR_SENSITIVE:
    case ATTR_DECORATED:
    case ATTR_DECORATED_STYLE:
        invalidate(wheel);
        break;
    default:
        break;
    }
    return _ui_window_modify_notify(wheel, attribute);
}

int native_destroy(db_handle wheel)
{
    return comp::destroy_single_view(wheel);
}

// A display kind without views: every slot left empty does nothing.
constexpr thumbwheel_platform_row s_idle_row = {};
constexpr thumbwheel_platform_row s_wheel_rows[] = {
    s_idle_row, s_idle_row, s_idle_row, s_idle_row,
    {native_create, native_attribute_changed, native_destroy, _ui_checkbtn_set_geometry},
};

} // namespace

const thumbwheel_platform_row& thumbwheel_platform()
{
    return comp::row_for(s_wheel_rows, _ui_get_sysdep_row());
}

void invalidate(db_handle wheel)
{
    if (ui_view* view = comp::single_view(wheel))
        _ui_view_invalidate(view, nullptr);
}

void thumbwheel_draw(db_handle wheel, ui_gfx* gfx, const ui_rect& rect, bool on_screen)
{
    const int32_t shadow = int_of(wheel, ATTR_OUTER_SHADOW);
    if (on_screen && shadow > 0)
        (void)_ui_draw_bevel(nullptr, gfx, &rect, shadow, int_of(wheel, ATTR_DECORATED_STYLE));
    const int32_t f = bevel_width(wheel);
    const ui_rect inner = {rect.x + f, rect.y + f, rect.width - 2 * f, rect.height - 2 * f};
    if (inner.width <= 0 || inner.height <= 0)
        return;
    ui_gfx buffer;
    if (_ui_gfx_open_offscreen(gfx, inner.width, inner.height, &buffer) != 0)
        return;
    painter p{&buffer, {}, is_vertical(wheel)};
    for (int32_t i = 0; i < 4; ++i)
        p.pens[i] = _ui_gfx_pen_create(&buffer, PEN_COLORS[i], 0, 1);
    const ui_rect area = {f, f, inner.width, inner.height};
    const ui_point origin = {-f, -f};
    (void)_ui_krn_parent_draw_background(wheel, &area, nullptr, &origin, &buffer);
    const int32_t length = p.vertical ? inner.height : inner.width;
    const int32_t breadth = p.vertical ? inner.width : inner.height;
    const int32_t margin = 2 - f;
    const int32_t phase = int_of(wheel, ATTR_DEGREES) % RIB_SPACING;
    if (flag(wheel, ATTR_SENSITIVE)) {
        draw_pass(p, length, breadth, margin, 0, phase, -1);
    } else {
        draw_pass(p, length, breadth, margin, 1, phase, 3);
        draw_pass(p, length, breadth, margin, 0, phase, 1);
    }
    (void)_ui_gfx_copy_area(gfx, inner.x, inner.y, inner.width, inner.height, &buffer, 0, 0, COPY);
    for (ui_gfx_pen& pen : p.pens)
        (void)_ui_gfx_pen_delete(&pen);
    (void)_ui_gfx_close(&buffer);
    if (on_screen)
        (void)_ui_krn_redraw_overlapping(wheel, nullptr);
}

int thumbwheel_draw_foreground(db_handle wheel, ui_gfx* gfx, const ui_rect* area)
{
    if (area != nullptr)
        thumbwheel_draw(wheel, gfx, *area, false);
    return 0;
}

int draw_wheel_view(ui_view* view, void* argument)
{
    thumbwheel_draw(view->component, static_cast<ui_gfx*>(argument), {0, 0, view->width, view->height}, true);
    return 0;
}

} // namespace thumbwheel
