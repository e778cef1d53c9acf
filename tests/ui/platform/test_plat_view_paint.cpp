// Painting view trees into memory contexts (pixels, blending, what passes
// through), the areas invalidation hands to the windows, scrolling, and
// the merging of paints during trail playback.
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "tests/ui/graphics/drawing_fixture.h"
#include "tests/ui/platform/view_fixture.h"
#include "ui/kernel/krn_trace.h"

namespace {

std::vector<const ui_view*>& painted_views()
{
    static std::vector<const ui_view*> views;
    return views;
}

// Fills the view with the native colour kept in its component flags.
int paint_fill(ui_view* view, void* argument)
{
    auto* gfx = static_cast<ui_gfx*>(argument);
    (void)_ui_gfx_set_native_fg_color(gfx, static_cast<int32_t>(view->component_flags));
    (void)_ui_gfx_fill_rect(gfx, 0, 0, 0, view->width, view->height);
    painted_views().push_back(view);
    return 0;
}

struct ViewPaintTest : DrawingTest {
    std::vector<ui_view*> views;
    ui_gfx canvas{};

    void SetUp() override
    {
        DrawingTest::SetUp();
        painted_views().clear();
        open(&canvas, 32, 40, 40);
        paint(canvas, 0);
    }
    void TearDown() override
    {
        (void)_ui_gfx_close_memory(&canvas);
        _ui_view_release_paint_buffer();
        for (auto at = views.rbegin(); at != views.rend(); ++at)
            _ui_view_destroy(&*at);
        DrawingTest::TearDown();
    }
    ui_view* add(ui_view* parent, ui_rect rect, uint32_t colour, int32_t alpha = 255)
    {
        ui_view_handler_table table{};
        table.slots[0] = paint_fill;
        ui_view* view = view_make(parent, rect, &table);
        views.push_back(view);
        view->alpha = alpha;
        view->component_flags = colour;
        return view;
    }
    static bool near(uint32_t got, uint32_t want)
    {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((got >> shift) & 0xFF);
            const int b = static_cast<int>((want >> shift) & 0xFF);
            if (std::abs(a - b) > 2)
                return false;
        }
        return true;
    }
};

constexpr uint32_t kViewRed = 0x0000FF;   // native colours: 0x00BBGGRR
constexpr uint32_t kViewBlue = 0xFF0000;
constexpr uint32_t kViewGreen = 0x00FF00;

TEST_F(ViewPaintTest, TranslucentViewsBlendAndInvisibleOnesNeitherPaintNorHit)
{
    ui_view* root = add(nullptr, {0, 0, 40, 40}, kViewRed);
    ui_view* glass = add(root, {10, 10, 20, 20}, kViewBlue, 128);
    ui_view* inner = add(glass, {5, 5, 4, 4}, kViewGreen);
    ui_view* ghost = add(root, {0, 30, 10, 10}, kViewGreen, 0);
    _ui_view_paint(root, &canvas, 1);
    EXPECT_EQ(rgb(canvas, 5, 5), 0xFF0000u);
    EXPECT_TRUE(near(rgb(canvas, 12, 12), 0x7F0080u)) << std::hex << rgb(canvas, 12, 12);
    EXPECT_TRUE(near(rgb(canvas, 16, 16), 0x7F8000u)) << std::hex << rgb(canvas, 16, 16);
    EXPECT_EQ(rgb(canvas, 2, 32), 0xFF0000u);
    for (const ui_view* view : painted_views())
        EXPECT_NE(view, ghost);
    EXPECT_EQ(_ui_view_hit_test(root, {2, 32}), root);
    EXPECT_EQ(_ui_view_hit_test(root, {16, 16}), inner);
    EXPECT_EQ(_ui_view_hit_test(root, {12, 12}), glass);
}

// A view draws from the colours the paint was handed, whatever the views
// before it left in the context they share: the last sibling fills in the
// colour it finds, the same with a sibling before it that set another.
TEST_F(ViewPaintTest, EachViewStartsFromThePaintsColoursWhateverTheViewBeforeLeft)
{
    ui_view* root = add(nullptr, {0, 0, 40, 40}, kViewRed);
    ui_view* plain = add(root, {20, 0, 20, 40}, kViewRed);
    plain->handlers[0] = [](ui_view* view, void* argument) {
        (void)_ui_gfx_fill_rect(static_cast<ui_gfx*>(argument), 0, 0, 0, view->width, view->height);
        return 0;
    };
    _ui_view_paint(root, &canvas, 1);
    const uint32_t handed = rgb(canvas, 30, 5);
    // Added at the back, the sibling paints before the plain view.
    (void)add(root, {0, 0, 20, 40}, kViewBlue);
    for (int round = 0; round < 2; ++round) {
        _ui_view_paint(root, &canvas, 1);
        EXPECT_EQ(rgb(canvas, 5, 5), 0xFFu) << round;
        EXPECT_EQ(rgb(canvas, 30, 5), handed) << round << " " << std::hex << rgb(canvas, 30, 5);
    }
}

TEST_F(ViewPaintTest, ATranslucentViewStartsFromClearPixelsWhateverWasBlendedBefore)
{
    // Two translucent siblings and one inside the first; the last draws
    // nothing, so what it blends is its clear buffer alone, paint after
    // paint, whichever of them was blended before it.
    ui_view* root = add(nullptr, {0, 0, 40, 40}, kViewRed);
    ui_view* first = add(root, {0, 0, 20, 20}, kViewBlue, 128);
    (void)add(first, {2, 2, 10, 10}, kViewGreen, 128);
    ui_view* empty = add(root, {20, 0, 20, 20}, kViewGreen, 128);
    empty->opaque = 0;
    empty->handlers[0] = [](ui_view*, void*) { return 0; };
    for (int round = 0; round < 2; ++round) {
        _ui_view_paint(root, &canvas, 1);
        EXPECT_TRUE(near(rgb(canvas, 30, 10), 0x7F0000u)) << round << " " << std::hex << rgb(canvas, 30, 10);
        EXPECT_TRUE(near(rgb(canvas, 15, 15), 0x7F0080u)) << round << " " << std::hex << rgb(canvas, 15, 15);
        EXPECT_TRUE(near(rgb(canvas, 5, 5), 0x7F403Fu)) << round << " " << std::hex << rgb(canvas, 5, 5);
    }
}

TEST_F(ViewPaintTest, EachLeafDrawsThroughItsOwnClipWhateverTheLeafBeforeDidWithIts)
{
    // Overlapping leaves, one of which deletes the
    // clip region it was handed after drawing (through the context, or a
    // copy of the handle behind the context's back), one of which cuts a
    // hole in it: every leaf after them, in this paint and the next, draws
    // exactly its visible part.
    const ui_rect rects[] = {{0, 0, 20, 20}, {10, 10, 20, 20}, {15, 0, 10, 30}, {5, 25, 30, 10}, {28, 2, 8, 8}};
    const uint32_t colours[] = {kViewGreen, kViewBlue, kViewRed, kViewBlue, kViewGreen};
    UiViewHandlerFn* const deleting[] = {
        [](ui_view* view, void* argument) {
            (void)paint_fill(view, argument);
            return _ui_gfx_region_delete(&static_cast<ui_gfx*>(argument)->clip);
        },
        [](ui_view* view, void* argument) {
            (void)paint_fill(view, argument);
            ui_gfx_region copy = static_cast<ui_gfx*>(argument)->clip;
            return _ui_gfx_region_delete(&copy);
        },
        [](ui_view* view, void* argument) {
            (void)paint_fill(view, argument);
            const ui_rect hole{0, 0, 3, 3};
            return _ui_gfx_region_combine_rect(&static_cast<ui_gfx*>(argument)->clip, &hole, UI_GFX_RGN_DIFF);
        },
    };
    const ui_rect inners[] = {{2, 2, 6, 6}, {11, 3, 6, 5}};
    for (size_t odd = 0; odd < std::size(deleting); ++odd) {
        for (size_t at = 0; at < std::size(rects); ++at) {
            ui_view* root = add(nullptr, {0, 0, 40, 40}, 0x808080);
            for (size_t i = 0; i < std::size(rects); ++i) {
                ui_view* leaf = add(root, rects[i], colours[i]);
                if (i == at)
                    leaf->handlers[0] = deleting[odd];
                // The first view, painted last, holds children of its own, so
                // a parent's region is made after the odd leaf has painted.
                if (i == 0)
                    for (const ui_rect& inner : inners)
                        (void)add(leaf, inner, kViewRed);
            }
            for (int round = 0; round < 2; ++round) {
                paint(canvas, 0);
                _ui_view_paint(root, &canvas, 1);
                for (int32_t y = 0; y < 40; ++y) {
                    for (int32_t x = 0; x < 40; ++x) {
                        // The leaves made first lie in front.
                        uint32_t want = 0x808080;
                        for (size_t i = std::size(rects); i-- > 0;) {
                            const ui_rect& r = rects[i];
                            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
                                want = (colours[i] & 0xFF) << 16 | (colours[i] & 0xFF00) | (colours[i] >> 16 & 0xFF);
                        }
                        for (const ui_rect& r : inners)
                            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
                                want = (kViewRed & 0xFF) << 16 | (kViewRed & 0xFF00) | (kViewRed >> 16 & 0xFF);
                        ASSERT_EQ(rgb(canvas, x, y), want)
                            << odd << " at " << at << " round " << round << " " << x << "," << y;
                    }
                }
            }
            for (auto view = views.rbegin(); view != views.rend(); ++view)
                _ui_view_destroy(&*view);
            views.clear();
        }
    }
}

TEST_F(ViewPaintTest, OpaqueViewsHideWhatLiesBehindThem)
{
    ui_view* root = add(nullptr, {0, 0, 40, 40}, kViewRed);
    ui_view* cover = add(root, {0, 0, 40, 40}, kViewBlue);
    ui_view* under = add(root, {5, 5, 10, 10}, kViewGreen);
    _ui_view_paint(root, &canvas, 1);
    ASSERT_EQ(painted_views().size(), 1u);
    EXPECT_EQ(painted_views()[0], cover);
    EXPECT_EQ(rgb(canvas, 7, 7), 0x0000FFu);
    (void)under;
}

TEST_F(ViewPaintTest, WhatLiesBehindTheViewPassesThroughUnlessAllPaint)
{
    ui_view* root = add(nullptr, {0, 0, 40, 40}, kViewRed);
    ui_view* child = add(root, {10, 10, 20, 20}, kViewBlue);
    // Not opaque: what lies behind it shows through.
    child->opaque = 0;
    ui_view* front = add(nullptr, {0, 0, 5, 5}, kViewGreen);
    (void)_ui_view_insert(front, root, UI_VIEW_INSERT_AFTER, nullptr);
    // The child's context: its own coordinates.
    _ui_view_paint(child, &canvas, 0);
    ASSERT_EQ(painted_views().size(), 1u);
    EXPECT_EQ(painted_views()[0], child);
    EXPECT_EQ(rgb(canvas, 0, 0), 0x0000FFu);
    painted_views().clear();
    _ui_view_paint(child, &canvas, 1);
    EXPECT_EQ(painted_views().size(), 2u);
}

// ---- A tree against views drawn one by one ---------------------------------------------------

// Fills the left part of the view only (a view that is not opaque).
int paint_part(ui_view* view, void* argument)
{
    auto* gfx = static_cast<ui_gfx*>(argument);
    (void)_ui_gfx_set_native_fg_color(gfx, static_cast<int32_t>(view->component_flags));
    (void)_ui_gfx_fill_rect(gfx, 0, 0, 0, view->width / 2 + 1, view->height);
    return 0;
}

std::vector<uint32_t> all_pixels(const ui_gfx& gfx, int32_t width, int32_t height)
{
    std::vector<uint32_t> bits(static_cast<size_t>(width) * static_cast<size_t>(height));
    (void)plat_get_bitmap_bits(as_bitmap(gfx.bitmap), static_cast<int32_t>(bits.size() * 4), bits.data());
    return bits;
}

// The reference: every shown view drawn whole through its handler, back to
// front, with nothing left out for what lies in front of it; a translucent
// one into a clear layer of the canvas's size that is then blended over
// what lies below. clip: the device pixels left to v (its parent's area).
void draw_one_by_one(ui_view* v, ui_gfx* target, int32_t ox, int32_t oy, ui_gfx_region clip, int32_t width,
                     int32_t height)
{
    if (v->hidden != 0 || v->alpha <= 0)
        return;
    const ui_rect rect{ox, oy, v->width, v->height};
    ui_gfx_region area = _ui_gfx_region_create_rect(&rect);
    (void)_ui_gfx_region_combine(&area, area, clip, UI_GFX_RGN_AND);
    if (v->shape != nullptr) {
        ui_gfx_region shape = _ui_gfx_region_copy(v->shape);
        (void)_ui_gfx_region_offset(shape, ox, oy);
        (void)_ui_gfx_region_combine(&area, area, shape, UI_GFX_RGN_AND);
        (void)_ui_gfx_region_delete(&shape);
    }
    ui_gfx layer{};
    ui_gfx* into = target;
    if (v->alpha < 255) {
        ASSERT_EQ(_ui_gfx_open_offscreen(target, width, height, &layer), 0);
        DrawingTest::paint(layer, 0);
        into = &layer;
    }
    // The origin first: it moves a clip the context already holds.
    ui_gfx context = *into;
    context.clip = nullptr;
    (void)_ui_gfx_set_origin(&context, -ox, -oy);
    context.clip = _ui_gfx_region_copy(area);
    (void)_ui_gfx_region_offset(context.clip, -ox, -oy);
    (void)_ui_gfx_set_clip_region(&context, context.clip, UI_GFX_RGN_COPY);
    (void)v->handlers[0](v, &context);
    (void)_ui_gfx_region_delete(&context.clip);
    (void)_ui_gfx_set_origin(into, 0, 0);
    (void)_ui_gfx_set_clip_region(into, nullptr, UI_GFX_RGN_COPY);
    for (ui_view* child = v->last_child; child != nullptr; child = child->prev)
        draw_one_by_one(child, into, ox + child->x, oy + child->y, area, width, height);
    if (into == &layer) {
        const int32_t count = _ui_gfx_region_get_rects(area, nullptr);
        std::vector<ui_rect> rects(static_cast<size_t>(count > 0 ? count : 0));
        if (count > 0)
            (void)_ui_gfx_region_get_rects(area, rects.data());
        for (const ui_rect& r : rects)
            (void)_ui_gfx_alpha_blend(target, r.x, r.y, r.width, r.height, &layer, r.x, r.y, r.width, r.height,
                                      v->alpha, 1);
        (void)_ui_gfx_close_memory(&layer);
    }
    (void)_ui_gfx_region_delete(&area);
}

TEST_F(ViewPaintTest, ATreeOfOverlappingViewsPaintsAsEachViewDrawnBackToFront)
{
    // Trees of opaque, translucent, partly drawn, shaped, hidden and
    // invisible views three levels deep, painted through a clip with a
    // hole and again over the first paint, each pixel as the reference
    // gives it.
    constexpr int32_t kWide = 120;
    constexpr int32_t kHigh = 90;
    for (uint32_t seed : {3u, 17u, 99u, 2024u}) {
        SCOPED_TRACE(seed);
        auto next = [&seed](uint32_t range) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int32_t>((seed >> 8) % range);
        };
        ui_gfx painted{};
        ui_gfx reference{};
        open(&painted, 32, kWide, kHigh);
        open(&reference, 32, kWide, kHigh);
        ui_view* root = add(nullptr, {0, 0, kWide, kHigh}, 0x202020);
        std::vector<ui_view*> parents{root};
        for (int i = 0; i < 70; ++i) {
            ui_view* parent = parents[static_cast<size_t>(next(static_cast<uint32_t>(parents.size())))];
            const ui_rect rect{next(static_cast<uint32_t>(parent->width)) - 8,
                               next(static_cast<uint32_t>(parent->height)) - 8, 6 + next(40), 6 + next(30)};
            const int32_t kind = next(10);
            ui_view* view = add(parent, rect, static_cast<uint32_t>(next(0x1000000)),
                                kind <= 2 ? 60 + next(190) : kind == 3 ? 0 : 255);
            if (kind == 4)
                view->hidden = 1;
            if (kind == 5) {
                view->opaque = 0;
                view->handlers[0] = paint_part;
            }
            if (kind == 6) {
                const ui_rect band{0, view->height / 3, view->width, view->height / 3 + 1};
                view->shape = _ui_gfx_region_create_ellipse(&band);
            }
            if (parents.size() < 12 && kind != 4)
                parents.push_back(view);
        }
        const ui_rect whole{0, 0, kWide, kHigh};
        const ui_rect hole{30, 20, 25, 35};
        for (ui_gfx* gfx : {&painted, &reference}) {
            paint(*gfx, 0xFF00FF00u);
            gfx->clip = _ui_gfx_region_create_rect(&whole);
            (void)_ui_gfx_region_combine_rect(&gfx->clip, &hole, UI_GFX_RGN_DIFF);
            (void)_ui_gfx_set_clip_region(gfx, gfx->clip, UI_GFX_RGN_COPY);
        }
        draw_one_by_one(root, &reference, 0, 0, reference.clip, kWide, kHigh);
        for (int round = 0; round < 2; ++round) {
            _ui_view_paint(root, &painted, 1);
            const std::vector<uint32_t> got = all_pixels(painted, kWide, kHigh);
            const std::vector<uint32_t> want = all_pixels(reference, kWide, kHigh);
            int wrong = 0;
            for (size_t i = 0; i < got.size(); ++i)
                if (got[i] != want[i] && ++wrong <= 5)
                    ADD_FAILURE() << "round " << round << " at " << i % kWide << "," << i / kWide << std::hex
                                  << ": " << got[i] << " for " << want[i];
            EXPECT_EQ(wrong, 0) << "round " << round;
        }
        for (ui_gfx* gfx : {&painted, &reference}) {
            (void)_ui_gfx_region_delete(&gfx->clip);
            (void)_ui_gfx_close_memory(gfx);
        }
        for (auto at = views.rbegin(); at != views.rend(); ++at)
            _ui_view_destroy(&*at);
        views.clear();
    }
}

// The rectangles of the clip the view was last painted through.
std::vector<ui_rect>& last_clip()
{
    static std::vector<ui_rect> rects;
    return rects;
}

std::vector<ui_rect> rects_of(ui_gfx_region region)
{
    const int32_t count = _ui_gfx_region_get_rects(region, nullptr);
    std::vector<ui_rect> rects(static_cast<size_t>(count > 0 ? count : 0));
    if (count > 0)
        (void)_ui_gfx_region_get_rects(region, rects.data());
    return rects;
}

int paint_keeping_clip(ui_view* view, void* argument)
{
    last_clip() = rects_of(static_cast<ui_gfx*>(argument)->clip);
    return paint_fill(view, argument);
}

int64_t area_of(const std::vector<ui_rect>& rects)
{
    int64_t area = 0;
    for (const ui_rect& r : rects)
        area += int64_t{r.width} * r.height;
    return area;
}

// The area of each view's clip when it was last painted.
std::map<const ui_view*, int64_t>& clip_areas()
{
    static std::map<const ui_view*, int64_t> areas;
    return areas;
}

int paint_keeping_clip_area(ui_view* view, void* argument)
{
    clip_areas()[view] = area_of(rects_of(static_cast<ui_gfx*>(argument)->clip));
    return paint_fill(view, argument);
}

TEST_F(ViewPaintTest, HundredsOfOverlappingChildrenPaintAsEachDrawnBackToFront)
{
    // A root whose own content is what hundreds of small children, opaque
    // and translucent, leave of it: rows of many cuts, met in one view. The
    // root is painted through its rectangle less its opaque children, and
    // each child through its rectangle less the opaque ones in front of it
    // (those made before it). The
    // larger roots spread the children over many rows and columns of the
    // painter's cells, with children reaching across several of them. The
    // areas are cut in one bit a pixel when that costs less than a sweep
    // across the cuts: rows of several words, rows ending with a word,
    // and few large children over a large root, which are swept. A root
    // wider than 16 bits of pixels has the painter's cells hold its
    // children's rectangles scaled down.
    struct Case {
        int32_t count;
        int32_t wide;
        int32_t high;
        int32_t size; // children up to this wide
    };
    for (const Case& c : {Case{70, 150, 60, 12}, Case{400, 150, 60, 12}, Case{300, 420, 330, 90},
                          Case{20, 192, 50, 30}, Case{6, 1100, 700, 500}, Case{120, 33000, 12, 400}}) {
        SCOPED_TRACE(c.count);
        const int32_t kWide = c.wide;
        const int32_t kHigh = c.high;
        uint32_t seed = static_cast<uint32_t>(c.count);
        auto next = [&seed](int32_t range) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(range));
        };
        ui_view* root = add(nullptr, {0, 0, kWide, kHigh}, 0x405060);
        root->handlers[0] = paint_keeping_clip;
        const ui_rect whole{0, 0, kWide, kHigh};
        ui_gfx_region own = _ui_gfx_region_create_rect(&whole);
        std::vector<std::pair<ui_view*, ui_rect>> children;
        for (int32_t i = 0; i < c.count; ++i) {
            const ui_rect rect{next(kWide) - 4, next(kHigh) - 4, 3 + next(c.size), 2 + next(c.size * 3 / 4)};
            const int32_t alpha = next(8) == 0 ? 100 : 255;
            ui_view* child = add(root, rect, static_cast<uint32_t>(next(0x1000000)), alpha);
            child->handlers[0] = paint_keeping_clip_area;
            children.emplace_back(child, rect);
            if (alpha == 255)
                (void)_ui_gfx_region_combine_rect(&own, &rect, UI_GFX_RGN_DIFF);
        }
        ui_gfx painted{};
        ui_gfx reference{};
        open(&painted, 32, kWide, kHigh);
        open(&reference, 32, kWide, kHigh);
        paint(painted, 0xFF00FF00u);
        paint(reference, 0xFF00FF00u);
        ui_gfx_region clip = _ui_gfx_region_create_rect(&whole);
        draw_one_by_one(root, &reference, 0, 0, clip, kWide, kHigh);
        clip_areas().clear();
        _ui_view_paint(root, &painted, 1);
        const std::vector<ui_rect> want_clip = rects_of(own);
        ASSERT_EQ(last_clip().size(), want_clip.size());
        for (size_t i = 0; i < want_clip.size(); ++i) {
            const ui_rect& a = last_clip()[i];
            const ui_rect& b = want_clip[i];
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height) << i;
        }
        for (size_t i = 0; i < children.size(); ++i) {
            ui_gfx_region seen = _ui_gfx_region_create_rect(&children[i].second);
            (void)_ui_gfx_region_combine_rect(&seen, &whole, UI_GFX_RGN_AND);
            for (size_t j = 0; j < i; ++j) {
                if (children[j].first->alpha == 255)
                    (void)_ui_gfx_region_combine_rect(&seen, &children[j].second, UI_GFX_RGN_DIFF);
            }
            const auto found = clip_areas().find(children[i].first);
            EXPECT_EQ(found == clip_areas().end() ? 0 : found->second, area_of(rects_of(seen))) << "child " << i;
            (void)_ui_gfx_region_delete(&seen);
        }
        const std::vector<uint32_t> got = all_pixels(painted, kWide, kHigh);
        const std::vector<uint32_t> want = all_pixels(reference, kWide, kHigh);
        size_t wrong = 0;
        while (wrong < got.size() && got[wrong] == want[wrong])
            ++wrong;
        EXPECT_EQ(wrong, got.size()) << "first wrong pixel at " << wrong % kWide << "," << wrong / kWide;
        (void)_ui_gfx_region_delete(&clip);
        (void)_ui_gfx_region_delete(&own);
        (void)_ui_gfx_close_memory(&painted);
        (void)_ui_gfx_close_memory(&reference);
        for (auto at = views.rbegin(); at != views.rend(); ++at)
            _ui_view_destroy(&*at);
        views.clear();
    }
}

// ---- Invalidation ------------------------------------------------------------------------------

TEST_F(ViewTest, InvalidationFollowsWhatIsVisible)
{
    ui_view* root = make(nullptr, {0, 0, 100, 100}, 0);
    ui_view* hidden = make(root, {0, 0, 50, 50});
    ui_view* inside = make(hidden, {5, 5, 10, 10});
    _ui_view_set_hidden(hidden, 1);
    view_log().row.clear();
    _ui_view_invalidate(inside, nullptr);
    EXPECT_EQ(view_row_count("invalidate"), 0) << "a child of a hidden view";
    // A view behind an opaque sibling.
    ui_view* cover = make(nullptr, {50, 50, 40, 40});
    (void)_ui_view_insert(cover, root, UI_VIEW_INSERT_AFTER, nullptr);
    ui_view* behind = make(root, {60, 60, 10, 10});
    _ui_view_invalidate(behind, nullptr);
    EXPECT_EQ(view_row_count("invalidate"), 0) << "a view under an opaque one";
    _ui_view_set_opaque(cover, 0);
    view_log().row.clear();
    _ui_view_invalidate(behind, nullptr);
    ASSERT_EQ(view_row_count("invalidate"), 1);
    EXPECT_EQ(view_log().row[0].box.x, 60);
    // A part of the view.
    view_log().row.clear();
    const ui_rect part{2, 3, 4, 5};
    _ui_view_invalidate(behind, &part);
    ASSERT_EQ(view_row_count("invalidate"), 1);
    EXPECT_EQ(view_log().row[0].box.x, 62);
    EXPECT_EQ(view_log().row[0].box.height, 5);
}

TEST_F(ViewTest, ClipWindowChildrenPaintInTheirOwnWindows)
{
    ui_view* root = make(nullptr, {0, 0, 100, 100}, 0);
    ui_view* panel = make(root, {0, 0, 50, 50});
    ui_view* hosted = make(panel, {10, 10, 20, 20});
    hosted->clip_window = 1;
    _ui_view_set_window(hosted, &windows[1]);
    view_log().row.clear();
    _ui_view_invalidate(panel, nullptr);
    ASSERT_EQ(view_row_count("invalidate"), 1);
    const std::vector<ui_rect>& rects = view_log().row[0].rects;
    EXPECT_TRUE(view_rects_hold(rects, 5, 5));
    EXPECT_TRUE(view_rects_hold(rects, 40, 40));
    EXPECT_FALSE(view_rects_hold(rects, 15, 15));
}

TEST_F(ViewTest, ScrollingMovesTheVisiblePartAndInvalidatesWhatComesIn)
{
    ui_view* root = make(nullptr, {0, 0, 100, 100}, 0);
    ui_view* list = make(root, {0, 0, 100, 100});
    const ui_rect all{0, 0, 100, 100};
    _ui_view_scroll(list, &all, 0, 10);
    ASSERT_EQ(view_row_count("scroll"), 1);
    EXPECT_EQ(view_log().row[0].box.y, 0);
    EXPECT_EQ(view_log().row[0].box.height, 90);
    EXPECT_EQ(view_log().row[0].value, 10);
    EXPECT_EQ(view_row_count("invalidate"), 0);
    // A list partly clipped by its parent: what scrolls in from the hidden
    // part is invalidated.
    view_log().row.clear();
    ui_view* clipped = make(root, {0, 0, 100, 200});
    const ui_point raised{0, -50};
    _ui_view_set_position(clipped, &raised, 0, 0);
    view_log().row.clear();
    const ui_rect whole{0, 0, 100, 200};
    _ui_view_scroll(clipped, &whole, 0, -10);
    ASSERT_EQ(view_row_count("scroll"), 1);
    ASSERT_EQ(view_row_count("invalidate"), 1);
    for (const view_row_call& call : view_log().row) {
        if (call.slot == "invalidate") {
            EXPECT_EQ(call.box.y, 90);
            EXPECT_EQ(call.box.height, 10);
        }
    }
}

} // namespace
