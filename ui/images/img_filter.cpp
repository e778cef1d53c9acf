// This module implements the filters of smooth 32-bit scaling: bicubic
// resampling with straight alpha and box reduction weighted by alpha.
#include <cstring>

#include "ui/images/img_resample.h"
#include "zarevud/rtlcore/memmgr.h"

namespace imgstore {
namespace {

// The cubic through p with neighbours a (before), b and c (after), each
// relative to p, at fraction f.
inline float cubic(float p, float a, float b, float c, float f)
{
    return p + (b - a / 3 - c / 6) * f + (a / 2 + b / 2) * f * f + (c / 6 - a / 6 - b / 2) * f * f * f;
}

// Where destination line j samples: the source line, its fraction and the
// neighbour lines (clamped to the source).
struct tap {
    int32_t before, at, after, after2;
    float fraction;
};

void make_taps(tap* taps, int32_t destination, int32_t source)
{
    const float ratio = static_cast<float>(source) / static_cast<float>(destination);
    const int32_t last = source - 1;
    for (int32_t j = 0; j < destination; ++j) {
        const float x = static_cast<float>(j) * ratio - (1 - ratio) / 2;
        const auto at = static_cast<int32_t>(x); // toward zero
        tap& t = taps[j];
        t.fraction = x - static_cast<float>(at);
        t.at = at < 0 ? 0 : at > last ? last : at;
        t.before = at <= 0 ? -1 : at - 1;
        t.after = at >= last ? last : at + 1;
        t.after2 = at >= last - 1 ? last : at + 2;
    }
}

} // namespace

void _ui_image_bicubic(uint8_t* destination, int32_t new_width, int32_t new_height, const uint8_t* source,
                       int32_t old_width, int32_t old_height)
{
    if (new_width <= 0 || new_height <= 0 || old_width <= 0 || old_height <= 0)
        return;
    auto* columns = static_cast<tap*>(getmem(sizeof(tap) * static_cast<size_t>(new_width)));
    auto* rows = static_cast<tap*>(getmem(sizeof(tap) * static_cast<size_t>(new_height)));
    // The horizontal pass of four source rows, four channels per column.
    auto* passes = static_cast<float*>(getmem(sizeof(float) * 16 * static_cast<size_t>(new_width)));
    make_taps(columns, new_width, old_width);
    make_taps(rows, new_height, old_height);
    const size_t stride = static_cast<size_t>(old_width) * 4;
    for (int32_t y = 0; y < new_height; ++y) {
        const tap& row = rows[y];
        const int32_t source_rows[4] = {row.before < 0 ? 0 : row.before, row.at, row.after, row.after2};
        for (int32_t k = 0; k < 4; ++k) {
            const uint8_t* line = source + static_cast<size_t>(source_rows[k]) * stride;
            float* out = passes + static_cast<size_t>(k) * 4 * new_width;
            for (int32_t x = 0; x < new_width; ++x) {
                const tap& t = columns[x];
                for (int32_t channel = 0; channel < 4; ++channel) {
                    const float p = line[t.at * 4 + channel];
                    const float a = t.before < 0 ? 0.0f : line[t.before * 4 + channel] - p;
                    const float b = line[t.after * 4 + channel] - p;
                    const float c = line[t.after2 * 4 + channel] - p;
                    out[x * 4 + channel] = cubic(p, a, b, c, t.fraction);
                }
            }
        }
        uint8_t* out = destination + static_cast<size_t>(y) * new_width * 4;
        for (int32_t i = 0; i < new_width * 4; ++i) {
            const float r0 = passes[i];
            const float r1 = passes[4 * new_width + i];
            const float r2 = passes[8 * new_width + i];
            const float r3 = passes[12 * new_width + i];
            const float value = cubic(r1, r0 - r1, r2 - r1, r3 - r1, row.fraction);
            out[i] = static_cast<uint8_t>(value <= 0 ? 0 : value >= 255 ? 255 : value);
        }
    }
    freemem(passes);
    freemem(rows);
    freemem(columns);
}

void _ui_image_box_reduce(uint8_t* destination, int32_t new_width, int32_t new_height, const uint8_t* source,
                          int32_t old_width, int32_t old_height)
{
    if (new_width <= 0 || new_height <= 0 || old_width < new_width || old_height < new_height)
        return;
    const int32_t fx = old_width / new_width;
    const int32_t fy = old_height / new_height;
    const uint32_t area = static_cast<uint32_t>(fx) * static_cast<uint32_t>(fy);
    // Each block is read whole before its pixel is written, and no later
    // block reads below that pixel: the reduction may work in place.
    for (int32_t y = 0; y < new_height; ++y)
        for (int32_t x = 0; x < new_width; ++x) {
            uint64_t alpha = 0, red = 0, green = 0, blue = 0;
            for (int32_t dy = 0; dy < fy; ++dy) {
                const uint8_t* pixel =
                    source + (static_cast<size_t>(y * fy + dy) * old_width + static_cast<size_t>(x) * fx) * 4;
                for (int32_t dx = 0; dx < fx; ++dx, pixel += 4) {
                    alpha += pixel[3];
                    red += static_cast<uint64_t>(pixel[0]) * pixel[3];
                    green += static_cast<uint64_t>(pixel[1]) * pixel[3];
                    blue += static_cast<uint64_t>(pixel[2]) * pixel[3];
                }
            }
            uint8_t* out = destination + (static_cast<size_t>(y) * new_width + x) * 4;
            if (alpha == 0) {
                std::memset(out, 0, 4);
                continue;
            }
            out[0] = static_cast<uint8_t>(red / alpha);
            out[1] = static_cast<uint8_t>(green / alpha);
            out[2] = static_cast<uint8_t>(blue / alpha);
            out[3] = static_cast<uint8_t>(alpha / area);
        }
}

} // namespace imgstore
