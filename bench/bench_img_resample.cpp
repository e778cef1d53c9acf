// Resampling of 1-megapixel results: smooth 32-bit scaling (bicubic
// enlargement by 2, box reduction by 3) and nearest-neighbour stretching,
// against pixman doing the same with its separable-convolution and nearest
// filters. Items processed are destination pixels (megapixels per second).
#include "ui/images/img_resample.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

namespace {

// Times three ways of producing a 1024 x 1024 image of 32-bit pixels, each once through imgstore
// and once through pixman. Every row builds its source from the same pattern and allocates its
// target before the timed loop, so only the scaling call is measured. The pixman rows share one
// helper and differ in source side, filter and kernels, while the imgstore rows call their
// routines directly. All rows count destination pixels, so rates compare directly even where
// source sizes differ.
constexpr int kSide = 1024;

// Multiplying the index by a large odd constant scatters the colour bits, and the OR forces alpha
// to 255. Index 1 gives 0x9E3779B1, shifted to 0x9E3779, so the pixel is 0xFF9E3779.
std::vector<uint32_t> pattern(int width, int height)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    return pixels;
}

// pixman scaling of the source into a kSide x kSide destination. A
// separable convolution's taps are as many as the reconstruction kernel's
// width plus the sample kernel's times the scale: the kernels are chosen so
// that they match ours (4 x 4 for the cubic, 3 x 3 for the box by 3).
void pixman_scale(benchmark::State& state, int source_side, pixman_filter_t filter, pixman_kernel_t reconstruct,
                  pixman_kernel_t sample)
{
    std::vector<uint32_t> source = pattern(source_side, source_side);
    std::vector<uint32_t> target(static_cast<size_t>(kSide) * kSide);
    // The image wraps the vector's memory rather than copying it, so both vectors must outlive the
    // images. The stride is in bytes, hence the side times 4.
    pixman_image_t* from = pixman_image_create_bits(PIXMAN_a8r8g8b8, source_side, source_side, source.data(),
                                                    source_side * 4);
    pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, target.data(), kSide * 4);
    // Pixman's transform maps destination coordinates back to the source, so the factor is source
    // over destination: 512 / 1024 = 0.5 enlarges by 2, and 3072 / 1024 = 3 reduces by 3.
    const double scale = static_cast<double>(source_side) / kSide;
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale));
    pixman_image_set_transform(from, &transform);
    int parameters = 0;
    pixman_fixed_t* values = nullptr;
    if (filter == PIXMAN_FILTER_SEPARABLE_CONVOLUTION) {
        // The two 4s are subsample bits, giving 16 precomputed phases per axis.
        values = pixman_filter_create_separable_convolution(&parameters, pixman_double_to_fixed(scale),
                                                            pixman_double_to_fixed(scale), reconstruct, reconstruct,
                                                            sample, sample, 4, 4);
        // The filter's parameters start with its width and height in taps.
        if (values != nullptr)
            state.counters["taps"] = pixman_fixed_to_int(values[0]) * pixman_fixed_to_int(values[1]);
    }
    pixman_image_set_filter(from, filter, values, parameters);
    for (auto _ : state) {
        // The SRC operator with no mask overwrites the target without blending, so each pass does
        // the same work.
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    // For the nearest filter this is still null, which free accepts.
    free(values);
    pixman_image_unref(from);
    pixman_image_unref(to);
}

void BM_BicubicUp2(benchmark::State& state)
{
    std::vector<uint32_t> source = pattern(kSide / 2, kSide / 2);
    std::vector<uint32_t> target(static_cast<size_t>(kSide) * kSide);
    for (auto _ : state) {
        imgstore::_ui_image_bicubic(reinterpret_cast<uint8_t*>(target.data()), kSide, kSide,
                                    reinterpret_cast<const uint8_t*>(source.data()), kSide / 2, kSide / 2);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_PixmanCubicUp2(benchmark::State& state)
{
    pixman_scale(state, kSide / 2, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, PIXMAN_KERNEL_CUBIC, PIXMAN_KERNEL_IMPULSE);
}

// Each pass reads 3072 x 3072 source pixels, nine for every destination pixel counted.
void BM_BoxDown3(benchmark::State& state)
{
    const std::vector<uint32_t> source = pattern(kSide * 3, kSide * 3);
    std::vector<uint32_t> target(static_cast<size_t>(kSide) * kSide);
    for (auto _ : state) {
        imgstore::_ui_image_box_reduce(reinterpret_cast<uint8_t*>(target.data()), kSide, kSide,
                                       reinterpret_cast<const uint8_t*>(source.data()), kSide * 3, kSide * 3);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_PixmanBoxDown3(benchmark::State& state)
{
    pixman_scale(state, kSide * 3, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_BOX);
}

void BM_StretchNearest(benchmark::State& state)
{
    const std::vector<uint32_t> source = pattern(kSide / 2, kSide / 2);
    std::vector<uint32_t> target(static_cast<size_t>(kSide) * kSide);
    const ui_rect to = {0, 0, kSide, kSide};
    const ui_rect from = {0, 0, kSide / 2, kSide / 2};
    for (auto _ : state) {
        // Strides are in bytes: 1024 * 4 for the target, and 1024 * 2 = 512 * 4 for the half-width
        // source.
        imgstore::_ui_image_blit_rect(reinterpret_cast<uint8_t*>(target.data()), kSide * 4, &to,
                                      reinterpret_cast<const uint8_t*>(source.data()), kSide * 2, &from, &to,
                                      imgstore::UI_IMAGE_STRETCH, 2);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// The kernels passed here go unused, since only the separable convolution branch reads them.
void BM_PixmanNearest(benchmark::State& state)
{
    pixman_scale(state, kSide / 2, PIXMAN_FILTER_NEAREST, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE);
}

} // namespace

// Registration order is run order, so each imgstore row is reported just before its pixman
// counterpart.
BENCHMARK(BM_BicubicUp2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanCubicUp2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxDown3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanBoxDown3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanNearest)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
