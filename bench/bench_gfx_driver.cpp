// The graphics contexts over the Windows drawing row on a 1920x1080 32-bit
// off-screen context, alpha repair included, against cairo doing the same
// on an ARGB32 image surface: rectangle fills, one-pixel lines, a
// full-size per-pixel alpha blend and a two-colour gradient. Fills, blends
// and gradients report the destination's bytes; lines report items (lines).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/display/plat_gdi.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_context.h"
#include "ui/kernel/ui_init.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int64_t kBytes = int64_t(kWidth) * kHeight * 4;
// Shared by scattered_rects and both fill benchmarks, including their byte counts, so they change
// together.
constexpr int kRects = 64;
constexpr int kLines = 1000;

// The Windows row over plain memory handles, with two contexts of the
// full size: the destination and a source of premultiplied pixels.
struct Contexts {
    // A memory context stands in for the screen, and both off-screen contexts are opened from
    // base, which wraps it.
    PlatHdc screen = nullptr;
    PlatHbitmap screen_pixels = nullptr;
    ui_gfx base{};
    ui_gfx destination{};
    ui_gfx source{};

    Contexts()
    {
        // The display kind, the row and the query table are process-wide settings, put in place
        // before any context is opened.
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NATIVE);
        ui_plat_queries queries{};
        queries.size = sizeof queries;
        // Lambdas without captures convert to plain function pointers, which is what lets them
        // fill the table.
        queries.get_compatible_dc = [](void* native) -> void* {
            return plat_create_compatible_dc(static_cast<PlatHdc>(native));
        };
        // Turns the platform's nonzero-for-success result into the table's convention of 0 for
        // success and -1 for failure.
        queries.release_compatible_dc = [](void* memory) { return plat_delete_dc(static_cast<PlatHdc>(memory)) ? 0 : -1; };
        _ui_plat_set_queries(&queries);
        screen = plat_create_compatible_dc(nullptr);
        // A new memory context starts with a monochrome 1x1 bitmap. Selecting a 32-bit one gives
        // the context a full-colour format while still needing just one pixel.
        screen_pixels = plat_create_bitmap(1, 1, 1, 32, nullptr);
        (void)plat_select_object(screen, screen_pixels);
        (void)_ui_gfx_open_native(nullptr, screen, &base);
        // The depth is set by hand after opening, and before the off-screen contexts are opened
        // from base.
        base.depth = 32;
        (void)_ui_gfx_open_offscreen(&base, kWidth, kHeight, &destination);
        (void)_ui_gfx_open_offscreen(&base, kWidth, kHeight, &source);
        // Premultiplied pixels of varying alpha, as blends take them.
        PlatBitmap description{};
        (void)plat_get_object_w(static_cast<PlatHbitmap>(source.bitmap), sizeof description, &description);
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        for (size_t i = 0; i < pixels.size(); ++i) {
            // The colour is half the alpha, so it never exceeds it, as premultiplied pixels
            // require: i = 10 gives alpha 70 and colour 35.
            const uint32_t a = uint32_t(i * 7) & 0xFF, c = a / 2;
            pixels[i] = a << 24 | c << 16 | c << 8 | c;
        }
        (void)plat_set_bitmap_bits(static_cast<PlatHbitmap>(source.bitmap), uint32_t(pixels.size() * 4), pixels.data());
        (void)_ui_gfx_set_native_fg_color(&destination, int32_t(plat_rgb(200, 40, 10)));
    }
    // Takes things down in reverse: the off-screen contexts first, then the screen context, then
    // the bitmap that was selected into it, which is free to go once its context is gone.
    ~Contexts()
    {
        (void)_ui_gfx_close_memory(&destination);
        (void)_ui_gfx_close_memory(&source);
        (void)plat_delete_dc(screen);
        (void)plat_delete_object(screen_pixels);
        // Withdrawn last, so the query table is still installed while the contexts above are
        // closed.
        _ui_plat_set_queries(nullptr);
    }
};

// The same pictures for cairo: a destination and a premultiplied source.
struct Surfaces {
    // Starts as zeros, which is transparent black. The cairo surfaces borrow these vectors, so
    // neither may be resized while the surfaces live; as members they are freed only after the
    // destructor body has destroyed the surfaces.
    std::vector<uint32_t> destination_pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    std::vector<uint32_t> source_pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    cairo_surface_t* destination = nullptr;
    cairo_surface_t* source = nullptr;
    cairo_t* cr = nullptr;

    Surfaces()
    {
        for (size_t i = 0; i < source_pixels.size(); ++i) {
            // The same formula as in Contexts, so both contenders blend identical source pixels.
            const uint32_t a = uint32_t(i * 7) & 0xFF, c = a / 2;
            source_pixels[i] = a << 24 | c << 16 | c << 8 | c;
        }
        destination = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(destination_pixels.data()),
                                                          CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
        source = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(source_pixels.data()),
                                                     CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
        cr = cairo_create(destination);
        // Applies to the fills and strokes drawn through this context, keeping edges hard.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    ~Surfaces()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(source);
        cairo_surface_destroy(destination);
    }
};

// Each rectangle is 240 by 135, an eighth of the buffer each way, so the 64 together have exactly
// the area of one full buffer, though they overlap. The remainders keep them inside: number 8
// lands at x = 1864 % 1680 = 184 and y = 1192 % 945 = 247.
std::vector<ui_rect> scattered_rects()
{
    std::vector<ui_rect> rects;
    for (int i = 0; i < kRects; ++i)
        rects.push_back(ui_rect{(i * 233) % (kWidth - 240), (i * 149) % (kHeight - 135), 240, 135});
    return rects;
}

// Returns two points per line: line i runs from ends[2 * i] to ends[2 * i + 1], and both line
// benchmarks rely on that pairing.
std::vector<ui_point> line_ends()
{
    std::vector<ui_point> ends;
    for (int i = 0; i < kLines; ++i) {
        const int32_t x = (i * 97) % kWidth, y = (i * 61) % kHeight;
        // A third horizontal, a third vertical, a third slanting.
        const int32_t dx = i % 3 == 1 ? 0 : 150, dy = i % 3 == 0 ? 0 : 90;
        ends.push_back(ui_point{x, y});
        // Ends are clamped to the last column and row, so a line starting at x = 1900 stops at
        // 1919 and comes out shorter.
        ends.push_back(ui_point{std::min(x + dx, kWidth - 1), std::min(y + dy, kHeight - 1)});
    }
    return ends;
}

void BM_FillRects_Gfx(benchmark::State& state)
{
    Contexts contexts;
    const std::vector<ui_rect> rects = scattered_rects();
    for (auto _ : state)
        benchmark::DoNotOptimize(_ui_gfx_fill_rects(&contexts.destination, 0, rects.data(), kRects));
    // Counts each rectangle's full area, overlaps included: 64 * 240 * 135 * 4 is 8,294,400 bytes,
    // the same as kBytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * kRects * 240 * 135 * 4);
}

void BM_FillRects_Cairo(benchmark::State& state)
{
    Surfaces surfaces;
    const std::vector<ui_rect> rects = scattered_rects();
    // The same colour that Contexts sets as the destination's foreground; change the two together.
    cairo_set_source_rgb(surfaces.cr, 200 / 255.0, 40 / 255.0, 10 / 255.0);
    for (auto _ : state) {
        // All the rectangles go into one path that is filled once, the counterpart of the single
        // call taking the whole array. The fill clears the path, so it is rebuilt on each pass.
        for (const ui_rect& r : rects)
            cairo_rectangle(surfaces.cr, r.x, r.y, r.width, r.height);
        cairo_fill(surfaces.cr);
        cairo_surface_flush(surfaces.destination);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRects * 240 * 135 * 4);
}

void BM_Lines_Gfx(benchmark::State& state)
{
    Contexts contexts;
    const std::vector<ui_point> ends = line_ends();
    for (auto _ : state)
        for (int i = 0; i < kLines; ++i)
            benchmark::DoNotOptimize(_ui_gfx_draw_line(&contexts.destination, 0, ends[2 * i].x, ends[2 * i].y,
                                                       ends[2 * i + 1].x, ends[2 * i + 1].y));
    // Counts lines, not the 2000 end points.
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

void BM_Lines_Cairo(benchmark::State& state)
{
    Surfaces surfaces;
    const std::vector<ui_point> ends = line_ends();
    cairo_set_source_rgb(surfaces.cr, 200 / 255.0, 40 / 255.0, 10 / 255.0);
    cairo_set_line_width(surfaces.cr, 1.0);
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            // Pixel centres, as a one-pixel pen covers them.
            cairo_move_to(surfaces.cr, ends[2 * i].x + 0.5, ends[2 * i].y + 0.5);
            cairo_line_to(surfaces.cr, ends[2 * i + 1].x + 0.5, ends[2 * i + 1].y + 0.5);
            // Stroking inside the loop draws each line as a separate operation, like the separate
            // draw calls above, instead of one path of 1000 segments.
            cairo_stroke(surfaces.cr);
        }
        // Flushed once after all the lines, not after each, so its cost is spread over the pass.
        cairo_surface_flush(surfaces.destination);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

void BM_AlphaBlend_Gfx(benchmark::State& state)
{
    Contexts contexts;
    // The 200 is a constant alpha applied on top of the per-pixel one. The destination keeps its
    // result between passes, so later blends start from earlier ones.
    for (auto _ : state)
        benchmark::DoNotOptimize(_ui_gfx_alpha_blend(&contexts.destination, 0, 0, kWidth, kHeight, &contexts.source, 0,
                                                     0, kWidth, kHeight, 200, 0));
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

void BM_AlphaBlend_Cairo(benchmark::State& state)
{
    Surfaces surfaces;
    for (auto _ : state) {
        cairo_set_source_surface(surfaces.cr, surfaces.source, 0, 0);
        // Scales the whole source by 200/255 to match the toolkit call: a source alpha of 70 acts
        // as about 55.
        cairo_paint_with_alpha(surfaces.cr, 200 / 255.0);
        cairo_surface_flush(surfaces.destination);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

void BM_Gradient_Gfx(benchmark::State& state)
{
    Contexts contexts;
    const ui_rect rect{0, 0, kWidth, kHeight};
    // These two colours appear again as fractions in the cairo gradient's stops and must stay
    // equal to them.
    const auto first = int32_t(ui_color_rgb(255, 0, 10)), second = int32_t(ui_color_rgb(0, 100, 255));
    for (auto _ : state)
        benchmark::DoNotOptimize(_ui_gfx_fill_gradient(&contexts.destination, &rect, nullptr, 1, first, second));
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

void BM_Gradient_Cairo(benchmark::State& state)
{
    Surfaces surfaces;
    // The axis runs straight down, so the colour depends on y alone and each row is uniform.
    // Halfway down it is near (128, 50, 133).
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, kHeight);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 1.0, 0, 10 / 255.0);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0, 100 / 255.0, 1.0);
    for (auto _ : state) {
        cairo_set_source(surfaces.cr, gradient);
        cairo_rectangle(surfaces.cr, 0, 0, kWidth, kHeight);
        cairo_fill(surfaces.cr);
        cairo_surface_flush(surfaces.destination);
    }
    // Drops our reference only; the cairo context holds its own on the pattern set last, until
    // surfaces is destroyed.
    cairo_pattern_destroy(gradient);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

// Benchmarks run in the order they are registered, so each toolkit result is followed by its cairo
// counterpart in the report.
BENCHMARK(BM_FillRects_Gfx);
BENCHMARK(BM_FillRects_Cairo);
BENCHMARK(BM_Lines_Gfx);
BENCHMARK(BM_Lines_Cairo);
BENCHMARK(BM_AlphaBlend_Gfx);
BENCHMARK(BM_AlphaBlend_Cairo);
BENCHMARK(BM_Gradient_Gfx);
BENCHMARK(BM_Gradient_Cairo);

} // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
