// One frame of a view tree: 2,000 opaque and 200 translucent (alpha 128)
// views over a 1280 x 1024 root, each filling its rectangle, painted by the
// view layer into a 32-bit off-screen context of the Windows drawing row,
// against cairo filling the same rectangles with the same clips and alphas
// into an ARGB32 image surface. Reports frames.
//
// The teardown of the same tree (no peer): every view destroyed, from the
// front, from the back, or the root first; reports trees.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/display/plat_gdi.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_view.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr int kOpaque = 2000;
constexpr int kTranslucent = 200;

struct Box {
    int x;
    int y;
    int width;
    int height;
    uint32_t colour; // 0x00RRGGBB
    int alpha;
};

// The same boxes for both sides, back to front: opaque ones on a grid
// that overlaps itself, translucent ones scattered over them.
std::vector<Box> make_boxes()
{
    std::vector<Box> boxes;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    for (int i = 0; i < kOpaque; ++i)
        boxes.push_back(Box{int(next() % (kWidth - 40)), int(next() % (kHeight - 30)), 40, 30,
                            (next() << 8) & 0xFFFFFF, 255});
    for (int i = 0; i < kTranslucent; ++i)
        boxes.push_back(Box{int(next() % (kWidth - 80)), int(next() % (kHeight - 60)), 80, 60,
                            (next() << 8) & 0xFFFFFF, 128});
    return boxes;
}

ui_view_handler_table fill_table();

// The root and its children, back to front, as the frame paints them.
std::vector<ui_view*> make_tree()
{
    std::vector<ui_view*> views;
    const ui_view_handler_table table = fill_table();
    ui_view* root = _ui_view_create(0, &table);
    root->width = kWidth;
    root->height = kHeight;
    root->hidden = 0;
    root->component_flags = 0xFFFFFF;
    views.push_back(root);
    // Each new view goes to the front, so the list runs back to front.
    for (const Box& box : make_boxes()) {
        ui_view* view = _ui_view_create(0, &table);
        view->x = box.x;
        view->y = box.y;
        view->width = box.width;
        view->height = box.height;
        view->hidden = 0;
        view->alpha = box.alpha;
        view->component_flags = box.colour;
        (void)_ui_view_insert(view, root, UI_VIEW_INSERT_AFTER, nullptr);
        views.push_back(view);
    }
    return views;
}

int fill_view(ui_view* view, void* argument)
{
    auto* gfx = static_cast<ui_gfx*>(argument);
    const uint32_t rgb = view->component_flags;
    (void)_ui_gfx_set_native_fg_color(gfx, int32_t(plat_rgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)));
    (void)_ui_gfx_fill_rect(gfx, 0, 0, 0, view->width, view->height);
    return 0;
}

ui_view_handler_table fill_table()
{
    ui_view_handler_table table{};
    table.slots[0] = fill_view;
    return table;
}

struct ViewFrame {
    PlatHdc screen = nullptr;
    PlatHbitmap screen_pixels = nullptr;
    ui_gfx base{};
    ui_gfx canvas{};
    std::vector<ui_view*> views;

    ViewFrame()
    {
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NATIVE);
        ui_plat_queries queries{};
        queries.size = sizeof queries;
        queries.get_compatible_dc = [](void* native) -> void* {
            return plat_create_compatible_dc(static_cast<PlatHdc>(native));
        };
        queries.release_compatible_dc = [](void* memory) { return plat_delete_dc(static_cast<PlatHdc>(memory)) ? 0 : -1; };
        _ui_plat_set_queries(&queries);
        screen = plat_create_compatible_dc(nullptr);
        screen_pixels = plat_create_bitmap(1, 1, 1, 32, nullptr);
        (void)plat_select_object(screen, screen_pixels);
        (void)_ui_gfx_open_native(nullptr, screen, &base);
        base.depth = 32;
        (void)_ui_gfx_open_offscreen(&base, kWidth, kHeight, &canvas);
        views = make_tree();
    }
    ~ViewFrame()
    {
        for (auto at = views.rbegin(); at != views.rend(); ++at)
            _ui_view_destroy(&*at);
        (void)_ui_gfx_close_memory(&canvas);
        (void)plat_delete_dc(screen);
        (void)plat_delete_object(screen_pixels);
        _ui_plat_set_queries(nullptr);
    }
};

void BM_ViewTreeFrame(benchmark::State& state)
{
    ViewFrame frame;
    for (auto _ : state) {
        _ui_view_paint(frame.views[0], &frame.canvas, 1);
        benchmark::DoNotOptimize(frame.canvas.bitmap);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ViewTreeFrame)->Unit(benchmark::kMillisecond);

enum TeardownOrder { FRONT_FIRST, BACK_FIRST, ROOT_FIRST };

// One teardown is a function of its own (never inlined), so that an
// instruction-count profile can count it by its calls.
[[gnu::noinline]] void tear_down(std::vector<ui_view*>& views, int order)
{
    // views: the root, then its children back to front.
    if (order == ROOT_FIRST)
        _ui_view_destroy(&views[0]);
    if (order == BACK_FIRST) {
        for (size_t i = 1; i < views.size(); ++i)
            _ui_view_destroy(&views[i]);
    } else {
        for (size_t i = views.size() - 1; i >= 1; --i)
            _ui_view_destroy(&views[i]);
    }
    _ui_view_destroy(&views[0]);
}

void BM_ViewTreeTeardown(benchmark::State& state)
{
    _ui_set_display_kind(UI_DISPLAY_WINDOWS);
    _ui_set_sysdep_row(UI_SYSDEP_ROW_NATIVE);
    // The drawing layer's first region makes its stock objects (fonts
    // included): made here, outside the measured teardowns.
    const ui_rect one{0, 0, 1, 1};
    ui_gfx_region first = _ui_gfx_region_create_rect(&one);
    (void)_ui_gfx_region_delete(&first);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ui_view*> views = make_tree();
        state.ResumeTiming();
        tear_down(views, static_cast<int>(state.range(0)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ViewTreeTeardown)->Arg(FRONT_FIRST)->Arg(BACK_FIRST)->Arg(ROOT_FIRST)->Unit(benchmark::kMillisecond);

// One cairo frame is a function of its own (never inlined), so that an
// instruction-count profile can count it by its calls.
[[gnu::noinline]] void cairo_frame(cairo_t* cr, cairo_surface_t* surface, const std::vector<Box>& boxes)
{
    // The root's clip and fill, then every box clipped to the root.
    cairo_reset_clip(cr);
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (const Box& box : boxes) {
        cairo_set_source_rgba(cr, ((box.colour >> 16) & 0xFF) / 255.0, ((box.colour >> 8) & 0xFF) / 255.0,
                              (box.colour & 0xFF) / 255.0, box.alpha / 255.0);
        cairo_rectangle(cr, box.x, box.y, box.width, box.height);
        cairo_fill(cr);
    }
    cairo_surface_flush(surface);
}

void BM_CairoFrame(benchmark::State& state)
{
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const std::vector<Box> boxes = make_boxes();
    for (auto _ : state) {
        cairo_frame(cr, surface, boxes);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
