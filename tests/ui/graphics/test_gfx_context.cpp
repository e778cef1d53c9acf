// Graphics contexts: the refusing row of the kinds without drawing, and the
// portable operations over the Windows row on memory contexts.
#include "ui/graphics/gfx_context.h"

#include <tuple>
#include <vector>

#include "tests/ui/graphics/drawing_fixture.h"

namespace {

// Calls a slot with every argument value-initialised.
template <typename Fn>
struct CallWithDefaults;
// Matches a slot's function type and takes its parameter types apart, so a slot can be called
// without spelling out its signature. The general template has no body, hence a slot whose type
// does not return int fails to compile instead of being skipped.
template <typename... Args>
struct CallWithDefaults<int(Args...)> {
    // The pack expands to one value-initialised argument per parameter: 0 for numbers, null for
    // pointers.
    static int call(int (*slot)(Args...)) { return slot(Args{}...); }
};

TEST(GraphicsDriverTable, EverySlotOfTheKindsWithoutDrawingRefuses)
{
    // Kinds without drawing, a negative one included, share a single refusing row, so a lookup
    // gives a row that can be called and not null.
    for (int32_t kind : {0, 1, 3, 7, -1}) {
        const ui_gfx_driver* row = _ui_gfx_driver(kind);
        ASSERT_EQ(row, _ui_gfx_refusing_driver()) << kind;
        int32_t slots = 0;
// Expanded once per slot by UI_GFX_DRIVER_SLOTS, inside the loop, because it uses row and slots
// from there. The running count is then compared with UI_GFX_DRIVER_SLOT_COUNT, which catches a
// slot added to the list but not to the constant.
#define UI_GFX_TEST_SLOT(index, name, type)                                                                       \
    EXPECT_EQ(CallWithDefaults<type>::call(row->name), -1) << "slot " << index;                                   \
    ++slots;
        UI_GFX_DRIVER_SLOTS(UI_GFX_TEST_SLOT)
#undef UI_GFX_TEST_SLOT
        EXPECT_EQ(slots, UI_GFX_DRIVER_SLOT_COUNT);
    }
    EXPECT_EQ(_ui_gfx_driver(UI_DISPLAY_WINDOWS), _uint_gfx_driver());
}

// Adds nothing to the fixture; it gives the tests without graphics a suite name of their own.
struct NoGraphicsTest : GraphicsTest {};

TEST_F(NoGraphicsTest, EveryOperationOnAContextOpenedWithoutGraphicsIsRefused)
{
    ui_gfx gfx;
    // The open fails but still fills the struct with defaults: no handle, factor 1.0, sibling
    // clipping. The calls below depend on that, as they receive this context.
    EXPECT_EQ(_ui_gfx_open_window(nullptr, 1, &gfx), -1);
    EXPECT_EQ(gfx.native, nullptr);
    EXPECT_EQ(gfx.factor_x, 1.0);
    EXPECT_EQ(gfx.flags, UI_GFX_CLIP_SIBLINGS);
    const ui_rect rect{0, 0, 4, 4};
    const ui_point points[2] = {{0, 0}, {3, 3}};
    const ui_gfx_arc arc{0, 0, 4, 4, 4, 2, 4, 2};
    // A copy of the refused context serves as source, so the copy and blend calls have no handle
    // on either side.
    ui_gfx source = gfx;
    ui_gfx out;
    // The calls run while this array is built, in the order written; the loop below just compares
    // stored results. The third field is the expected answer. Most operations give -1, but the
    // copies, the blend, the colour getters, the single-rectangle fill, focus, invert and squiggle
    // give 0, so their result does not reveal a missing driver.
    const std::tuple<const char*, int, int> refused[] = {
        {"copy", _ui_gfx_copy_area(&gfx, 0, 0, 4, 4, &source, 0, 0, 0), 0},
        {"masked copy", _ui_gfx_copy_area_masked(&gfx, 0, 0, 4, 4, &source, 0, 0, nullptr, 0, 0, 0), 0},
        {"blend", _ui_gfx_alpha_blend(&gfx, 0, 0, 4, 4, &source, 0, 0, 4, 4, 255, 0), 0},
        {"memory", _ui_gfx_open_memory(&gfx, nullptr, &out), -1},
        {"offscreen", _ui_gfx_open_offscreen(&gfx, 4, 4, &out), -1},
        {"origin", _ui_gfx_set_origin(&gfx, 1, 1), -1},
        {"depth", _ui_gfx_set_depth(&gfx, 32), -1},
        {"clip rects", _ui_gfx_set_clip_rects(&gfx, &rect, 1), -1},
        {"clip region", _ui_gfx_set_clip_region(&gfx, nullptr, 0), -1},
        {"exclude", _ui_gfx_exclude_clip_rect(&gfx, &rect), -1},
        {"fg", _ui_gfx_set_fg_color(&gfx, 1), -1},
        {"native fg", _ui_gfx_set_native_fg_color(&gfx, 1), -1},
        {"get fg", _ui_gfx_get_native_fg_color(&gfx), 0},
        {"bg", _ui_gfx_set_bg_color(&gfx, 1), -1},
        {"native bg", _ui_gfx_set_native_bg_color(&gfx, 1), -1},
        {"get bg", _ui_gfx_get_native_bg_color(&gfx), 0},
        {"mode", _ui_gfx_set_drawing_mode(&gfx, 1), -1},
        {"poly mode", _ui_gfx_set_polygon_fill_mode(&gfx, 1), -1},
        {"arc mode", _ui_gfx_set_arc_fill_mode(&gfx, 1), -1},
        {"arc direction", _ui_gfx_set_arc_direction(&gfx, 1), -1},
        {"points", _ui_gfx_draw_points(&gfx, 1, points, 2), -1},
        {"line", _ui_gfx_draw_line(&gfx, 0, 0, 0, 3, 3), -1},
        {"polyline", _ui_gfx_draw_polyline(&gfx, 0, points, 2), -1},
        {"polygon", _ui_gfx_draw_polygon(&gfx, 0, points, 2), -1},
        {"fill polygon", _ui_gfx_fill_polygon(&gfx, 0, points, 2), -1},
        {"rects", _ui_gfx_draw_rects(&gfx, 0, &rect, 1), -1},
        {"fill rect", _ui_gfx_fill_rect(&gfx, 0, 0, 0, 4, 4), 0},
        {"fill rects", _ui_gfx_fill_rects(&gfx, 0, &rect, 1), -1},
        {"ellipses", _ui_gfx_draw_ellipses(&gfx, 0, &rect, 1), -1},
        {"fill ellipses", _ui_gfx_fill_ellipses(&gfx, 0, &rect, 1), -1},
        {"arcs", _ui_gfx_draw_arcs(&gfx, 0, &arc, 1), -1},
        {"fill arcs", _ui_gfx_fill_arcs(&gfx, 0, &arc, 1), -1},
        {"focus", _ui_gfx_draw_focus_rect(&gfx, &rect), 0},
        {"fill region", _ui_gfx_fill_region(&gfx, 0, nullptr), -1},
        {"invert", _ui_gfx_invert_rect(&gfx, &rect), 0},
        {"invert region", _ui_gfx_invert_region(&gfx, nullptr), -1},
        {"gradient", _ui_gfx_fill_gradient(&gfx, &rect, nullptr, 1, 1, 2), -1},
        {"squiggle", _ui_gfx_draw_squiggle(&gfx, &rect, 1), 0},
        {"transition", _ui_gfx_transition_begin(&gfx, &rect, nullptr, 500, nullptr, nullptr), -1},
        {"translucency", _ui_gfx_set_window_translucency(nullptr, 4, 4), -1},
        {"window alpha", _ui_gfx_set_window_alpha(nullptr, 4), -1},
        {"fade", _ui_gfx_fade_window(nullptr, &rect, 250), -1},
    };
    for (const auto& [name, result, expected] : refused)
        EXPECT_EQ(result, expected) << name;
    EXPECT_EQ(_ui_gfx_region_create_rect(&rect), nullptr);
    EXPECT_EQ(_ui_gfx_region_create_ellipse(&rect), nullptr);
    EXPECT_EQ(_ui_gfx_region_create_polygon(points, 2, 1), nullptr);
    EXPECT_EQ(_ui_gfx_region_create_arc(&arc, 1, 0), nullptr);
    // Here copying a null region gives null, while over the Windows row the same call makes an
    // empty region.
    EXPECT_EQ(_ui_gfx_region_copy(nullptr), nullptr);
    EXPECT_EQ(_ui_gfx_region_create_rects(&rect, 1), nullptr);
    // The address of a local gives the call a non-null region, so the refusal comes from the row
    // and not from a null check.
    ui_rect held = rect;
    EXPECT_EQ(_ui_gfx_region_set_rects(&held, &rect, 1), -1);
    EXPECT_EQ(_ui_gfx_bitmap_create(&gfx, 4, 4), nullptr);
    EXPECT_EQ(_ui_gfx_brush_create(&gfx, 1, 0), 0u);
    EXPECT_EQ(_ui_gfx_pen_create(&gfx, 1, 0, 1), 0u);
    EXPECT_EQ(_ui_gfx_detach_bitmap(&gfx), nullptr);
    // Closing a context that never got a handle succeeds, so a caller may close after a failed
    // open; a null context pointer is an error.
    EXPECT_EQ(_ui_gfx_close(&gfx), 0);
    EXPECT_EQ(_ui_gfx_close_memory(&gfx), 0);
    EXPECT_EQ(_ui_gfx_close(nullptr), -1);
    EXPECT_EQ(_ui_gfx_close_memory(nullptr), -1);
}

// A context that holds a real handle still draws nothing through the
// refusing row: every slot answers -1 before touching it.
TEST_F(DrawingTest, TheRefusingRowLeavesARealHandleUntouched)
{
    ui_gfx gfx;
    open(&gfx, 32);
    paint(gfx, 0x11223344);
    // The row is looked up at each call, so switching the display kind affects contexts that are
    // already open.
    _ui_set_display_kind(UI_DISPLAY_NONE);
    const ui_rect rect{0, 0, 16, 16};
    EXPECT_EQ(_ui_gfx_fill_rects(&gfx, 0, &rect, 1), -1);
    EXPECT_EQ(_ui_gfx_draw_line(&gfx, 0, 0, 0, 15, 15), -1);
    EXPECT_EQ(_ui_gfx_fill_gradient(&gfx, &rect, nullptr, 1, ui_color_rgb(255, 0, 0), ui_color_rgb(0, 0, 255)), -1);
    // The refused close leaves the context alive, which is why it can be read and closed again
    // below.
    EXPECT_EQ(_ui_gfx_close_memory(&gfx), -1);
    // The Windows row has to be back before the final close, or the close would be refused again
    // and the handle kept.
    _ui_set_display_kind(UI_DISPLAY_WINDOWS);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(pixel(gfx, x, y), 0x11223344u) << x << "," << y;
    EXPECT_EQ(_ui_gfx_close_memory(&gfx), 0);
}

TEST_F(DrawingTest, DepthChangesOnlyToTheKnownDepthsOfContextsWithBitmaps)
{
    ui_gfx gfx;
    open(&gfx, 32);
    // Remembered to show that asking for the depth already in use succeeds without replacing the
    // bitmap.
    ui_gfx_bitmap bitmap = gfx.bitmap;
    EXPECT_EQ(_ui_gfx_set_depth(&gfx, 32), 0);
    EXPECT_EQ(gfx.bitmap, bitmap);
    // An unknown depth is refused before anything changes, so the recorded depth is still 32.
    EXPECT_EQ(_ui_gfx_set_depth(&gfx, 12), -1);
    EXPECT_EQ(gfx.depth, 32u);
    // Depth 24 makes a device bitmap; back at 32 the pixels carry alpha again.
    EXPECT_EQ(_ui_gfx_set_depth(&gfx, 24), 0);
    EXPECT_EQ(win_gfx_bitmap32_lookup(as_bitmap(gfx.bitmap), nullptr, nullptr), 0);
    EXPECT_EQ(_ui_gfx_set_depth(&gfx, 32), 0);
    // The handle is read from gfx again after each change, since a new depth brings a new bitmap.
    EXPECT_EQ(win_gfx_bitmap32_lookup(as_bitmap(gfx.bitmap), nullptr, nullptr), 1);
    EXPECT_EQ(_ui_gfx_set_depth(&base, 16), -1) << "a context without bitmap";
    EXPECT_EQ(_ui_gfx_close_memory(&gfx), 0);
}

TEST_F(DrawingTest, RegionsCopyCombineAndReadBack)
{
    ui_gfx_region empty = _ui_gfx_region_copy(nullptr);
    ASSERT_NE(empty, nullptr);
    // Filled with ones so that the zeros checked below must have been written by the call.
    ui_rect box{1, 1, 1, 1};
    EXPECT_EQ(_ui_gfx_region_get_box(empty, &box), 0);
    EXPECT_EQ(box.width, 0);
    EXPECT_EQ(box.height, 0);

    const ui_rect first{0, 0, 4, 4};
    const ui_rect second{10, 10, 2, 2};
    ui_gfx_region region = _ui_gfx_region_create_rect(&first);
    // The copy mode drops the old contents: the box starts at 10 and is 2 wide, with nothing left
    // of the first rectangle.
    EXPECT_EQ(_ui_gfx_region_combine_rect(&region, &second, UI_GFX_RGN_COPY), 0);
    ASSERT_EQ(_ui_gfx_region_get_box(region, &box), 0);
    EXPECT_EQ(box.x, 10);
    EXPECT_EQ(box.width, 2);
    EXPECT_EQ(_ui_gfx_region_combine_rect(&region, &first, UI_GFX_RGN_OR), 0);
    ui_rect rects[4];
    // The two rectangles do not touch, so they stay separate, and they are listed from the top
    // down although the upper one was added last.
    ASSERT_EQ(_ui_gfx_region_get_rects(region, rects), 2);
    EXPECT_EQ(rects[0].x, 0);
    EXPECT_EQ(rects[0].width, 4);
    EXPECT_EQ(rects[1].x, 10);
    EXPECT_EQ(_ui_gfx_region_intersects_rect(region, &second), 1);
    // This one lies inside the region's bounding box, 0 to 12, but in the gap between its
    // rectangles. A test against the box alone would wrongly answer 1.
    const ui_rect between{5, 5, 2, 2};
    EXPECT_EQ(_ui_gfx_region_intersects_rect(region, &between), 0);
    ui_gfx_region copy = _ui_gfx_region_copy(region);
    EXPECT_EQ(_ui_gfx_region_get_rects(copy, nullptr), 2);
    EXPECT_EQ(_ui_gfx_region_get_rects(empty, nullptr), -1) << "no rectangle list";
    // Deletion takes the address of the handle and clears it; the copy is a region of its own and
    // needs its own delete.
    for (ui_gfx_region* r : {&empty, &region, &copy}) {
        EXPECT_EQ(_ui_gfx_region_delete(r), 0);
        EXPECT_EQ(*r, nullptr);
    }
}

// The rectangles a region lists, in its order.
std::vector<ui_rect> rects_of(ui_gfx_region region)
{
    // The first call, without a buffer, asks for the count, and the second fills a vector of that
    // size. An empty region answers -1, which is turned into an empty vector here instead of a
    // huge size.
    const int32_t count = _ui_gfx_region_get_rects(region, nullptr);
    std::vector<ui_rect> rects(static_cast<size_t>(count > 0 ? count : 0));
    if (count > 0) {
        EXPECT_EQ(_ui_gfx_region_get_rects(region, rects.data()), count);
    }
    return rects;
}

TEST_F(DrawingTest, ARegionOfManyRectanglesIsTheirUnionOneByOne)
{
    // Rectangles in any order, overlapping, touching, without area, and
    // more of them than fit the stack.
    std::vector<ui_rect> scattered;
    // A fixed seed gives the same 70 rectangles on each run, so a failure can be repeated.
    uint32_t seed = 7;
    for (int i = 0; i < 70; ++i) {
        // Unsigned arithmetic wraps by definition. The first step turns 7 into 3429651764, which
        // gives x 37 and y 42 with size 3 by 2.
        seed = seed * 1103515245u + 12345u;
        const auto x = static_cast<int32_t>((seed >> 8) % 90);
        const auto y = static_cast<int32_t>((seed >> 16) % 70);
        scattered.push_back(ui_rect{x, y, 3 + i % 11, 2 + i % 7});
    }
    // The fifth case joins into one rectangle of 8 by 6. In the sixth, the zero and negative
    // widths must vanish and leave 1 by 1 at 5, 5. The seventh has a gap in its upper band over a
    // full lower one, so it cannot collapse into its box.
    const std::vector<std::vector<ui_rect>> cases = {
        {},
        {{2, 3, 4, 5}},
        {{0, 0, 4, 4}, {10, 10, 2, 2}},
        {{10, 10, 2, 2}, {0, 0, 4, 4}, {1, 1, 6, 6}},
        {{0, 0, 4, 4}, {4, 0, 4, 4}, {0, 4, 8, 2}},
        {{0, 0, 0, 4}, {3, 3, -2, 2}, {5, 5, 1, 1}},
        {{0, 0, 4, 2}, {6, 0, 2, 2}, {0, 2, 8, 3}},
        scattered,
    };
    // A region kept from case to case takes each case's rectangles as a
    // new one does, whatever shape it held before.
    ui_gfx_region kept = _ui_gfx_region_create_rects(scattered.data(), static_cast<int32_t>(scattered.size()));
    for (size_t c = 0; c < cases.size(); ++c) {
        const std::vector<ui_rect>& rects = cases[c];
        ui_gfx_region made = _ui_gfx_region_create_rects(rects.data(), static_cast<int32_t>(rects.size()));
        ASSERT_NE(made, nullptr) << c;
        const ui_rect none{0, 0, 0, 0};
        // The reference starts as an empty region and grows by one union per rectangle, so the
        // bulk calls are checked against the simple way of building the same shape.
        ui_gfx_region want = _ui_gfx_region_create_rect(&none);
        for (const ui_rect& r : rects) {
            // The reference skips rectangles without area, while the calls under test receive them
            // all and must drop them themselves.
            if (r.width > 0 && r.height > 0)
                (void)_ui_gfx_region_combine_rect(&want, &r, UI_GFX_RGN_OR);
        }
        ASSERT_EQ(_ui_gfx_region_set_rects(kept, rects.data(), static_cast<int32_t>(rects.size())), 0) << c;
        const std::vector<ui_rect> expected = rects_of(want);
        // The new region and the reused one must list the same rectangles in the same order, so
        // neither leftovers nor a different split pass.
        for (ui_gfx_region region : {made, kept}) {
            const std::vector<ui_rect> got = rects_of(region);
            // Has to stop the test on a mismatch, because the loop below indexes both vectors by
            // the same counter.
            ASSERT_EQ(got.size(), expected.size()) << c;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].x, expected[i].x) << c << " " << i;
                EXPECT_EQ(got[i].y, expected[i].y) << c << " " << i;
                EXPECT_EQ(got[i].width, expected[i].width) << c << " " << i;
                EXPECT_EQ(got[i].height, expected[i].height) << c << " " << i;
            }
        }
        ui_rect box{1, 1, 1, 1};
        EXPECT_EQ(_ui_gfx_region_get_box(made, &box), 0);
        // Applies to the first case, the one without rectangles, whose box must be written as
        // empty.
        if (expected.empty()) {
            EXPECT_EQ(box.width, 0) << c;
        }
        (void)_ui_gfx_region_delete(&made);
        (void)_ui_gfx_region_delete(&want);
    }
    // Null is refused when the count promises rectangles; the empty case above shows that a count
    // of 0 is accepted.
    EXPECT_EQ(_ui_gfx_region_create_rects(nullptr, 2), nullptr);
    EXPECT_EQ(_ui_gfx_region_create_rects(scattered.data(), -1), nullptr);
    // No region, no rectangles, a count below zero and a deleted region
    // are refused.
    EXPECT_EQ(_ui_gfx_region_set_rects(nullptr, scattered.data(), 2), -1);
    EXPECT_EQ(_ui_gfx_region_set_rects(kept, nullptr, 2), -1);
    EXPECT_EQ(_ui_gfx_region_set_rects(kept, scattered.data(), -1), -1);
    // Deleting clears kept, so the old handle value is saved first; otherwise the last check would
    // repeat the null case.
    ui_gfx_region gone = kept;
    (void)_ui_gfx_region_delete(&kept);
    EXPECT_EQ(_ui_gfx_region_set_rects(gone, scattered.data(), 2), -1);
}

TEST_F(DrawingTest, AGradientOfOneColourFillsAsThePlainFillAndKeepsTheForeground)
{
    ui_gfx gradient, plain;
    open(&gradient, 32);
    open(&plain, 32);
    const ui_rect rect{2, 3, 9, 7};
    // The clip ends at x 6, inside the gradient's rectangle, which spans x 2 to 11.
    const ui_rect clip_rect{0, 0, 6, 16};
    ui_gfx_region clip = _ui_gfx_region_create_rect(&clip_rect);
    const int32_t colour = static_cast<int32_t>(ui_color_rgb(10, 200, 30));
    const int32_t foreground = static_cast<int32_t>(plat_rgb(1, 2, 3));
    // Both contexts start from the same foreground, a colour different from the fill, so a
    // gradient that left its own colour selected would show.
    for (ui_gfx* gfx : {&gradient, &plain})
        (void)_ui_gfx_set_native_fg_color(gfx, foreground);
    EXPECT_EQ(_ui_gfx_fill_gradient(&gradient, &rect, clip, 1, colour, colour), 0);
    EXPECT_EQ(_ui_gfx_get_native_fg_color(&gradient), foreground);
    (void)_ui_gfx_set_fg_color(&plain, colour);
    // The clipped area worked out by hand: x from 2 to 6 is 4 wide, and the height stays 7 as the
    // clip covers all 16 rows.
    const ui_rect within{2, 3, 4, 7};
    EXPECT_EQ(_ui_gfx_fill_rects(&plain, 0, &within, 1), 0);
    // Comparing the whole surface also proves that nothing was drawn outside the clip.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(pixel(gradient, x, y), pixel(plain, x, y)) << x << "," << y;
    // 10, 200, 30 is 0A, C8, 1E in hexadecimal; the alpha is checked apart because rgb leaves it
    // out.
    EXPECT_EQ(rgb(gradient, 2, 3), 0x0AC81Eu);
    EXPECT_EQ(alpha(gradient, 2, 3), 255);
    (void)_ui_gfx_region_delete(&clip);
    EXPECT_EQ(_ui_gfx_close_memory(&gradient), 0);
    EXPECT_EQ(_ui_gfx_close_memory(&plain), 0);
}

TEST_F(DrawingTest, ABlendWithAlphaZeroDrawsNothing)
{
    ui_gfx destination, source;
    open(&destination, 32);
    open(&source, 32);
    paint(destination, 0xFF102030);
    paint(source, 0xFFFFFFFF);
    // Alpha 0 and, on the next line, a source width of 0 both count as success with nothing to
    // draw, so callers need not filter them out.
    EXPECT_EQ(_ui_gfx_alpha_blend(&destination, 0, 0, 16, 16, &source, 0, 0, 16, 16, 0, 1), 0);
    EXPECT_EQ(_ui_gfx_alpha_blend(&destination, 0, 0, 16, 16, &source, 0, 0, 0, 16, 255, 1), 0);
    EXPECT_EQ(pixel(destination, 5, 5), 0xFF102030u);
    // The same call with alpha 255 does replace the pixel, which shows that the two calls before
    // it were skipped for their arguments.
    EXPECT_EQ(_ui_gfx_alpha_blend(&destination, 0, 0, 16, 16, &source, 0, 0, 16, 16, 255, 1), 0);
    EXPECT_EQ(rgb(destination, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(_ui_gfx_close_memory(&destination), 0);
    EXPECT_EQ(_ui_gfx_close_memory(&source), 0);
}

TEST_F(DrawingTest, ADoubleBufferedContextOnAGivenTargetInTheNativeRowPassesThrough)
{
    ui_gfx target, buffered;
    open(&target, 32);
    ASSERT_EQ(_ui_gfx_open_double_buffered(nullptr, &target, &buffered), 0);
    // In the native row no buffer is made: the second context shares the target's handle and
    // carries a flag saying so.
    EXPECT_EQ(buffered.native, target.native);
    EXPECT_NE(buffered.flags & UI_GFX_PASS_THROUGH, 0u);
    // The second argument is the alpha: 0 leaves the pixels at 255, while the 100 used further
    // down is stored as 100.
    EXPECT_EQ(_ui_gfx_fill_rect(&buffered, 0, 0, 0, 4, 4), 0);
    // Because the handle is shared, this close must not release it; the fill and close of target
    // below rely on that.
    EXPECT_EQ(_ui_gfx_close(&buffered), 0);
    EXPECT_EQ(alpha(target, 1, 1), 255) << "drawn straight on the target";
    // The target lives on after the copy is closed.
    EXPECT_EQ(_ui_gfx_fill_rect(&target, 100, 8, 8, 2, 2), 0);
    EXPECT_EQ(alpha(target, 8, 8), 100);
    EXPECT_EQ(_ui_gfx_close_memory(&target), 0);
}

// Outside the native row a double buffer flushes into its target at close.
TEST_F(DrawingTest, ADoubleBufferedContextOutsideTheNativeRowFlushesAtClose)
{
    // The row must change before the double buffer is opened, since the open decides between
    // passing through and buffering.
    _ui_set_sysdep_row(1);
    ui_gfx target, buffered;
    open(&target, 32);
    // Position and size are set by hand so that the target describes its full 16 by 16 surface
    // before the buffer is opened on it.
    target.x = 0;
    target.y = 0;
    target.width = 16;
    target.height = 16;
    ASSERT_EQ(_ui_gfx_open_double_buffered(nullptr, &target, &buffered), 0);
    // Here the context has a handle of its own and remembers the target's, which the close needs
    // for copying the result over.
    EXPECT_NE(buffered.native, target.native);
    EXPECT_EQ(buffered.target, target.native);
    (void)_ui_gfx_set_fg_color(&buffered, static_cast<int32_t>(ui_color_rgb(255, 0, 0)));
    // The fill covers 2 to 4 in both directions, so the pixel read at 3, 3 is its centre.
    EXPECT_EQ(_ui_gfx_fill_rect(&buffered, 0, 2, 2, 3, 3), 0);
    EXPECT_EQ(rgb(target, 3, 3), 0u) << "nothing before the close";
    // This close does the drawing on the target, so target must still be open here and is closed
    // last.
    EXPECT_EQ(_ui_gfx_close(&buffered), 0);
    EXPECT_EQ(rgb(target, 3, 3), 0xFF0000u);
    EXPECT_EQ(_ui_gfx_close_memory(&target), 0);
}

} // namespace
