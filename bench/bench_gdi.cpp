// The drawing layer on a 1920x1080 32-bit buffer against pixman and cairo
// doing the same on the same kind of buffer: a solid fill, a copy, a
// per-pixel alpha blend and one-pixel lines. Bytes processed are the
// destination's pixels (4 bytes each) for the fills and copies; lines
// report items (lines drawn).
#include "platform/display/plat_gdi.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// 1920 * 1080 * 4 is 8,294,400 bytes. The 64-bit type matters once this is multiplied by the
// iteration count: a 32-bit int would overflow after 258 passes.
constexpr int64_t kBytes = int64_t(kWidth) * kHeight * 4;

// A memory context over a top-down 32-bit section, with its pixels.
struct Canvas {
    PlatHdc dc = nullptr;
    PlatHbitmap bitmap = nullptr;
    // The bitmap the context held at first, kept so that the destructor can put it back.
    PlatHgdiobj old = nullptr;
    // Points into the section's own memory: valid only while bitmap exists, and never freed
    // separately.
    uint32_t* bits = nullptr;
    Canvas() {
        dc = plat_create_compatible_dc(nullptr);
        PlatBitmapInfo info{};
        // The negative height makes the section top-down, so bits[0] is the top left pixel and row
        // y starts at bits[y * kWidth]. At 32 bits per pixel the rows need no padding.
        info.bmiHeader = {sizeof(PlatBitmapInfoHeader), kWidth, -kHeight, 1, 32, PLAT_BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        bitmap = plat_create_dib_section(dc, &info, PLAT_DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        old = plat_select_object(dc, bitmap);
        // The shift leaves 24 bits of scrambled colour under a constant alpha of 0x80: pixel 0 is
        // 0x80000000 and pixel 1 is 0x809E3779. Writing every pixel also touches all the memory
        // before any timing.
        for (int i = 0; i < kWidth * kHeight; ++i) bits[i] = 0x80000000u | uint32_t(i * 2654435761u >> 8);
    }
    ~Canvas() {
        // The order matters: a bitmap cannot be deleted properly while it is selected into a
        // context, so the old one goes back first.
        plat_select_object(dc, old);
        plat_delete_object(bitmap);
        plat_delete_dc(dc);
    }
};

// Premultiplied pixels of varying alpha for the blends.
void fill_premultiplied(uint32_t* bits) {
    for (int i = 0; i < kWidth * kHeight; ++i) {
        // 7 is odd, so the alpha runs through all 256 values in every 256 pixels.
        uint32_t a = uint32_t(i * 7) & 0xFF;
        // Premultiplied colour may not exceed its alpha, which halving guarantees. Pixel 10 has
        // alpha 70 and colour 35, giving 0x46232323.
        uint32_t c = a / 2;
        bits[i] = (a << 24) | (c << 16) | (c << 8) | c;
    }
}

pixman_image_t* pixman_of(uint32_t* bits, pixman_format_code_t format = PIXMAN_a8r8g8b8) {
    // The image wraps the caller's memory without copying it, so the buffer must outlive the
    // image. The stride is in bytes, 7680 per row.
    return pixman_image_create_bits(format, kWidth, kHeight, bits, kWidth * 4);
}

cairo_surface_t* cairo_of(uint32_t* bits) {
    // CAIRO_FORMAT_ARGB32 means premultiplied pixels in native byte order, the layout
    // fill_premultiplied writes. The surface borrows the buffer, which must outlive it.
    return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(bits), CAIRO_FORMAT_ARGB32, kWidth,
                                               kHeight, kWidth * 4);
}

// Line end points spread over the buffer, the same for every contender.
std::vector<PlatPoint> line_points() {
    std::vector<PlatPoint> points;
    uint32_t seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low 8 bits avoids the weakest part of the generator. The remainder lies in
        // 0 to range - 1, so every point falls inside the buffer.
        return int((seed >> 8) % uint32_t(range));
    };
    // Elements of a braced list are evaluated left to right, so x always takes the first number
    // and y the second. 2000 points make 1999 connected segments.
    for (int i = 0; i < 2000; ++i) points.push_back({next(kWidth), next(kHeight)});
    return points;
}

// ---- Fill ----

void BM_Fill_Gdi(benchmark::State& state) {
    Canvas c;
    PlatHbrush brush = plat_create_solid_brush(plat_rgb(0x12, 0x34, 0x56));
    plat_select_object(c.dc, brush);
    for (auto _ : state) plat_pat_blt(c.dc, 0, 0, kWidth, kHeight, PLAT_PATCOPY);
    // Reads one pixel, the first of the second row, so the compiler must treat the drawn result as
    // used.
    benchmark::DoNotOptimize(c.bits[kWidth]);
    // Another brush is selected first so that ours is no longer in use by the context when it is
    // deleted.
    plat_select_object(c.dc, plat_get_stock_object(PLAT_WHITE_BRUSH));
    plat_delete_object(brush);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_Fill_Gdi);

void BM_Fill_Pixman(benchmark::State& state) {
    std::vector<uint32_t> bits(size_t(kWidth) * kHeight);
    // pixman_fill takes its stride in 32-bit words, hence kWidth here where pixman_of passes
    // kWidth * 4 bytes.
    for (auto _ : state)
        pixman_fill(bits.data(), kWidth, 32, 0, 0, kWidth, kHeight, 0x00123456);
    benchmark::DoNotOptimize(bits[kWidth]);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_Fill_Pixman);

void BM_Fill_Cairo(benchmark::State& state) {
    std::vector<uint32_t> bits(size_t(kWidth) * kHeight);
    cairo_surface_t* surface = cairo_of(bits.data());
    cairo_t* cr = cairo_create(surface);
    // SOURCE replaces the destination pixels instead of blending over them, matching a plain fill.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0);
    for (auto _ : state) {
        // cairo_fill consumes the path, so the rectangle has to be added again on each pass.
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        cairo_fill(cr);
        // Completes any pending drawing into the buffer, so that its cost falls inside the
        // measured pass.
        cairo_surface_flush(surface);
    }
    benchmark::DoNotOptimize(bits[kWidth]);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_Fill_Cairo);

// ---- Copy ----

void BM_Copy_Gdi(benchmark::State& state) {
    Canvas src, dst;
    for (auto _ : state) plat_bit_blt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, PLAT_SRCCOPY);
    benchmark::DoNotOptimize(dst.bits[kWidth]);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_Copy_Gdi);

void BM_Copy_Pixman(benchmark::State& state) {
    std::vector<uint32_t> a(size_t(kWidth) * kHeight, 0x80112233), b(size_t(kWidth) * kHeight);
    pixman_image_t* src = pixman_of(a.data());
    pixman_image_t* dst = pixman_of(b.data());
    // No mask is used, and the zeros are the source, mask and destination offsets.
    for (auto _ : state) pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(b[kWidth]);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_Copy_Pixman);

void BM_Copy_Cairo(benchmark::State& state) {
    std::vector<uint32_t> a(size_t(kWidth) * kHeight, 0x80112233), b(size_t(kWidth) * kHeight);
    cairo_surface_t* src = cairo_of(a.data());
    cairo_surface_t* dst = cairo_of(b.data());
    cairo_t* cr = cairo_create(dst);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, src, 0, 0);
    for (auto _ : state) {
        cairo_paint(cr);
        cairo_surface_flush(dst);
    }
    benchmark::DoNotOptimize(b[kWidth]);
    // The context goes before the surfaces, and the pixel vectors, declared first, are freed last,
    // after nothing refers to them.
    cairo_destroy(cr);
    cairo_surface_destroy(src);
    cairo_surface_destroy(dst);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_Copy_Cairo);

// ---- Alpha blend (premultiplied source over the destination) ----

void BM_AlphaBlend_Gdi(benchmark::State& state) {
    Canvas src, dst;
    fill_premultiplied(src.bits);
    // The constant alpha of 255 leaves the source unscaled, so only the per-pixel alpha counts.
    PlatBlendFunction blend{PLAT_AC_SRC_OVER, 0, 255, PLAT_AC_SRC_ALPHA};
    for (auto _ : state) plat_alpha_blend(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, kWidth, kHeight, blend);
    benchmark::DoNotOptimize(dst.bits[kWidth]);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_AlphaBlend_Gdi);

void BM_AlphaBlend_Pixman(benchmark::State& state) {
    // The destination is not reset between passes, so each blend works on the previous result. On
    // the first pass pixel 10 (alpha 70, colour 35) over 0x80 gives 35 + 128 * 185 / 255, about
    // 128.
    std::vector<uint32_t> a(size_t(kWidth) * kHeight), b(size_t(kWidth) * kHeight, 0x80808080);
    fill_premultiplied(a.data());
    pixman_image_t* src = pixman_of(a.data());
    pixman_image_t* dst = pixman_of(b.data());
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(b[kWidth]);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_AlphaBlend_Pixman);

void BM_AlphaBlend_Cairo(benchmark::State& state) {
    std::vector<uint32_t> a(size_t(kWidth) * kHeight), b(size_t(kWidth) * kHeight, 0x80808080);
    fill_premultiplied(a.data());
    cairo_surface_t* src = cairo_of(a.data());
    cairo_surface_t* dst = cairo_of(b.data());
    cairo_t* cr = cairo_create(dst);
    // No operator is set because cairo's default is OVER, the blend wanted here.
    cairo_set_source_surface(cr, src, 0, 0);
    for (auto _ : state) {
        cairo_paint(cr);
        cairo_surface_flush(dst);
    }
    benchmark::DoNotOptimize(b[kWidth]);
    cairo_destroy(cr);
    cairo_surface_destroy(src);
    cairo_surface_destroy(dst);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_AlphaBlend_Cairo);

// ---- One-pixel lines ----

void BM_Lines_Gdi(benchmark::State& state) {
    Canvas c;
    std::vector<PlatPoint> points = line_points();
    for (auto _ : state) {
        // Sets the starting point once per pass; after that each line begins where the previous
        // one ended.
        plat_move_to_ex(c.dc, points[0].x, points[0].y, nullptr);
        for (size_t i = 1; i < points.size(); ++i) plat_line_to(c.dc, points[i].x, points[i].y);
    }
    benchmark::DoNotOptimize(c.bits[kWidth]);
    // One less than the number of points, since the first point only starts the chain.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size() - 1));
}
BENCHMARK(BM_Lines_Gdi);

void BM_Lines_Cairo(benchmark::State& state) {
    std::vector<uint32_t> bits(size_t(kWidth) * kHeight);
    cairo_surface_t* surface = cairo_of(bits.data());
    cairo_t* cr = cairo_create(surface);
    // Without antialiasing each pixel is either drawn or not, as with a one-pixel pen.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    std::vector<PlatPoint> points = line_points();
    for (auto _ : state) {
        // Each segment stroked on its own, as separate LineTo calls draw.
        for (size_t i = 1; i < points.size(); ++i) {
            // The half-pixel shift moves the path from pixel corners to pixel centres. The start
            // is given each time because cairo_stroke clears the path and the current point with
            // it.
            cairo_move_to(cr, points[i - 1].x + 0.5, points[i - 1].y + 0.5);
            cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
    }
    benchmark::DoNotOptimize(bits[kWidth]);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size() - 1));
}
BENCHMARK(BM_Lines_Cairo);

}  // namespace

BENCHMARK_MAIN();
