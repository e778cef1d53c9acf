// This module implements the conversion of pixels between depths and the
// reduction of true colours to a palette.
#include "ui/images/img_depth.h"

#include <cstdlib>
#include <cstring>

#include "ui/graphics/gfx_color.h"
#include "ui/images/img_codec.h"
#include "ui/images/img_record.h"
#include "ui/images/internal/img_color.h"
#include "ui/kernel/krn_seams.h"
#include "zarevud/rtlcore/memmgr.h"

namespace imgstore {
namespace {

// Changes pixel buffers between one-byte palette indexes, a four-byte layout whose last byte tells
// indexed pixels from direct ones, and RGBA. _ui_image_convert_depth picks a path by the two
// depths and either rewrites the buffer or replaces and frees it. Paths that lose colours go
// through _ui_image_reduce_colors, which fills a reducer once, then for each pixel reads a source
// colour, gathers candidates, picks the nearest and may pass the error on to neighbours. Index 255
// means transparent on these paths and must survive each of them.
constexpr int32_t WINDOW_BACKGROUND = 20;
// Indexes 16 to 44 keep their own number when the target is 8 or 16. For targets up to 4 they are
// first mapped to a basic colour.
constexpr int32_t FIRST_WINDOW_COLOR = 16;
constexpr int32_t LAST_WINDOW_COLOR = 44;
// Eight cube corners plus the sixteen basic colours, the largest list cube_candidates builds.
// Raising either number means raising this one.
constexpr int32_t MAX_CANDIDATES = 24;

struct rgb {
    int32_t r, g, b;
};

// Red sits in the lowest byte, so 0x0000FF gives r = 255 and 0xFF0000 gives b = 255. The top byte
// is ignored.
rgb rgb_of_value(uint32_t value)
{
    return {static_cast<int32_t>(value & 0xFF), static_cast<int32_t>(value >> 8 & 0xFF),
            static_cast<int32_t>(value >> 16 & 0xFF)};
}

rgb rgb_of_index(int32_t index)
{
    return rgb_of_value(img_color_value(index));
}

// Weighted mean in integers, rounded down: channel 200 at alpha 128 over 100 gives (127 * 100 +
// 200 * 128) / 255 = 150. Alpha must be 0 to 255 for the result to fit a byte.
uint8_t blend(int32_t channel, int32_t alpha, int32_t background)
{
    return static_cast<uint8_t>(((255 - alpha) * background + channel * alpha) / 255);
}

// Widens both factors before multiplying, so the product is not formed in 32-bit int. A zero or
// negative side counts as an empty image.
size_t pixel_count(int32_t width, int32_t height)
{
    return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

// The colour index of a one-byte pixel of a palette depth (depth 8: the
// byte itself); 255 stays.
uint8_t index_of(uint8_t value, int32_t depth)
{
    if (value == UI_IMG_TRANSPARENT_INDEX || depth == 8)
        return value;
    // The mask keeps the lookup within sixteen entries, whatever the upper four bits of the byte
    // hold.
    return _ui_image_std_palette(depth)[value & 0x0F];
}

// Case: palette depth to 4-byte indexed pixels.
uint8_t* widen(const uint8_t* pixels, size_t count, int32_t from)
{
    // Only the first byte of each pixel is written below. The other three stay at getmem's zero,
    // which marks the pixel as indexed, neither direct nor flagged transparent.
    auto* wide = static_cast<uint8_t*>(getmem(count * 4));
    for (size_t i = 0; i < count; ++i)
        wide[i * 4] = index_of(pixels[i], from);
    return wide;
}

// One pixel's place in the reduction.
struct candidate {
    rgb color;
    // Sum of the three channels, kept so that choose need not add them up again for each pixel.
    int32_t sum;
    int32_t output; // the byte written with an out buffer
    int32_t basic;  // the basic colour's number, -1 for a cube colour
};

// Settings and tables that stay constant for one reduction. The palette pointers are borrowed from
// the colour module and are not freed here; they stay null for targets other than 16.
struct reducer {
    int32_t from;
    int32_t target;
    rgb background;
    candidate fixed[16];
    int32_t fixed_count;
    const uint32_t* palette;
    const int32_t* first_group;
    const int32_t* second_group;
    const int32_t* cube;
};

void add_candidate(candidate* list, int32_t* count, rgb color, int32_t output, int32_t basic)
{
    list[(*count)++] = candidate{color, color.r + color.g + color.b, output, basic};
}

// Maps a basic colour, 0 to 15, to its palette entry: 3 reads first_group[3] and 10 reads
// second_group[2]. Without the tables the colour number stands for itself.
int32_t basic_entry(const reducer& state, int32_t color)
{
    if (state.first_group == nullptr || state.second_group == nullptr)
        return color;
    return color < 8 ? state.first_group[color] : state.second_group[color - 8];
}

void init_reducer(reducer& state, int32_t from, int32_t target)
{
    // Clearing first matters: add_candidate counts up from fixed_count, and basic_entry and
    // cube_candidates test the table pointers for null.
    state = reducer{};
    state.from = from;
    state.target = target;
    state.background = rgb_of_index(WINDOW_BACKGROUND);
    if (target == 1 || target == 2 || target == 3) {
        // Targets 1, 2 and 3 offer 2, 4 and 8 colours. Here the output byte is the position in the
        // standard palette, while basic keeps the colour index found there.
        const int32_t colours = 1 << target;
        for (int32_t i = 0; i < colours; ++i)
            add_candidate(state.fixed, &state.fixed_count, rgb_of_index(_ui_image_std_palette(target)[i]), i,
                          _ui_image_std_palette(target)[i]);
    } else {
        // Targets 4, 8 and 16 all start from the sixteen basic colours. For 16, cube_candidates
        // later replaces the output with a palette entry.
        for (int32_t i = 0; i < 16; ++i)
            add_candidate(state.fixed, &state.fixed_count, rgb_of_index(i), i, i);
    }
    if (target == UI_IMAGE_DEPTH_PALETTE_256)
        (void)_ui_color_get_palette_tables(&state.palette, nullptr, &state.first_group, &state.second_group,
                                           &state.cube);
}

// The pixel as the reduction sees it: its colour, or a value passed
// through unchanged (pass >= 0: the byte or index to keep).
struct source_color {
    rgb color;
    bool transparent;
    int32_t pass;
};

// Turns either four-byte layout into one form. A pass value is set only for indexed pixels, so a
// 32-bit source always goes through the colour choice.
source_color read_pixel(const reducer& state, const uint8_t* pixel)
{
    source_color result{{0, 0, 0}, false, -1};
    if (state.from == 32) {
        const int32_t alpha = pixel[3];
        result.transparent = alpha == 0;
        // Partly transparent pixels are mixed with the window background, since the targets have
        // no partial alpha. Fully transparent ones keep their raw colour and only set the flag.
        if (alpha == 255 || alpha == 0)
            result.color = {pixel[0], pixel[1], pixel[2]};
        else
            result.color = {blend(pixel[0], alpha, state.background.r), blend(pixel[1], alpha, state.background.g),
                            blend(pixel[2], alpha, state.background.b)};
        return result;
    }
    if ((pixel[3] & UI_IMG_KIND_DIRECT) != 0) {
        result.color = {pixel[0], pixel[1], pixel[2]};
        result.transparent = (pixel[3] & UI_IMG_KIND_TRANSPARENT) != 0;
        return result;
    }
    int32_t index = pixel[0];
    if (index == UI_IMG_TRANSPARENT_INDEX) {
        result.transparent = true;
        result.pass = UI_IMG_TRANSPARENT_INDEX;
        return result;
    }
    // Targets 8 and 16 can hold these indexes, so the index is kept and not matched to a fixed
    // colour.
    if (state.target > 4 && index >= FIRST_WINDOW_COLOR && index <= LAST_WINDOW_COLOR) {
        result.pass = index;
        return result;
    }
    if (state.target <= 4 && index <= LAST_WINDOW_COLOR)
        index = _ui_image_palette_map()[index];
    // Catches map entries of -1 and, for targets 8 and 16, indexes above 44. Both fall back to
    // colour 0.
    if (index < 0 || index > 15)
        index = 0;
    result.color = rgb_of_index(index);
    return result;
}

// The eight corners of the colour cube's cell around the colour, then the
// basic colours.
int32_t cube_candidates(const reducer& state, rgb color, candidate* list)
{
    int32_t count = 0;
    // Lower of the six cube levels, 0 to 5, in each channel. A value of 128 gives 640 / 255 = 2,
    // so it lies between levels 2 and 3, which are 102 and 153.
    const int32_t low[3] = {color.r * 5 / 255, color.g * 5 / 255, color.b * 5 / 255};
    for (int32_t corner = 0; corner < 8; ++corner) {
        int32_t level[3];
        for (int32_t channel = 0; channel < 3; ++channel) {
            // Bit 2 of the corner number raises red, bit 1 green and bit 0 blue. At level 5
            // nothing is raised, so corners repeat, which is harmless because choose keeps the
            // first of equals.
            const int32_t up = corner >> (2 - channel) & 1;
            level[channel] = low[channel] + (low[channel] < 5 ? up : 0);
        }
        // Six levels per channel give cells 0 to 215, with blue changing fastest. Levels 2, 3 and
        // 1 make 72 + 18 + 1 = 91.
        const int32_t cell = 36 * level[0] + 6 * level[1] + level[2];
        const int32_t entry = state.cube != nullptr ? state.cube[cell] : cell;
        add_candidate(list, &count, rgb{level[0] * 51, level[1] * 51, level[2] * 51}, entry, -1);
    }
    for (int32_t i = 0; i < state.fixed_count; ++i) {
        list[count] = state.fixed[i];
        // The copied candidate still carries its basic number as output, whereas this target needs
        // the palette entry.
        list[count].output = basic_entry(state, i);
        ++count;
    }
    return count;
}

struct weights {
    int32_t r, g, b, brightness;
};

// Finds the smallest weighted sum of channel differences plus a brightness term. The distance only
// grows as terms are added, so a candidate is dropped once it reaches the best so far. Ties go to
// the earlier candidate, which makes list order matter. With weights 3, 3, 3, 1, the colour (10,
// 0, 0) lies 30 + 10 = 40 from black.
int32_t choose(const candidate* list, int32_t count, rgb color, const weights& weight)
{
    const int32_t sum = color.r + color.g + color.b;
    int32_t best = 0;
    int32_t best_distance = 0x7FFFFFFF;
    for (int32_t i = 0; i < count; ++i) {
        const candidate& c = list[i];
        int32_t distance = weight.r * std::abs(color.r - c.color.r);
        if (distance >= best_distance)
            continue;
        distance += weight.g * std::abs(color.g - c.color.g);
        if (distance >= best_distance)
            continue;
        distance += weight.b * std::abs(color.b - c.color.b);
        if (distance >= best_distance)
            continue;
        distance += weight.brightness * std::abs(sum - c.sum);
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
            if (distance == 0)
                break;
        }
    }
    return best;
}

// Derives weights from the 2 x 2 block ahead of and below the pixel, so that the channels dominant
// there count more. A channel gains a point for each other channel it equals or exceeds. Four pure
// red pixels give r = 9 and g = b = 5; four grey ones give 9 each. It reads the stored pixels,
// without any diffused error.
weights balance(const reducer& state, const uint8_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                int32_t step)
{
    if (state.target == UI_IMAGE_DEPTH_PALETTE_256)
        return {3, 3, 3, 1};
    weights weight{1, 1, 1, 1};
    // At an edge the pixel's own column or row is used again, so the block still has four samples
    // and no read leaves the image.
    const int32_t next_x = x + step < 0 || x + step >= width ? x : x + step;
    const int32_t next_y = y + 1 >= height ? y : y + 1;
    const int32_t xs[2] = {x, next_x};
    const int32_t ys[2] = {y, next_y};
    for (const int32_t row : ys)
        for (const int32_t column : xs) {
            const source_color pixel =
                read_pixel(state, pixels + (static_cast<size_t>(row) * static_cast<size_t>(width) + column) * 4);
            const rgb c = pixel.color;
            weight.r += (c.r >= c.b) + (c.r >= c.g);
            weight.g += (c.g >= c.r) + (c.g >= c.b);
            weight.b += (c.b >= c.r) + (c.b >= c.g);
        }
    // Brightness takes the smallest channel weight: 5 in the pure red case, 9 in the grey one.
    weight.brightness = weight.r < weight.g ? weight.r : weight.g;
    if (weight.b < weight.brightness)
        weight.brightness = weight.b;
    return weight;
}

int32_t clamp_channel(int32_t value)
{
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

// Spreads one channel's error e over the neighbours in scan direction.
void spread(int32_t e, int32_t* current, int32_t* next, int32_t x, int32_t width, int32_t step, int32_t channel)
{
    const int32_t sign = e < 0 ? -1 : 1;
    // Works on the magnitude and puts the sign back afterwards, so positive and negative errors
    // are split alike. Shifting a negative number directly would round differently.
    const int32_t m = e < 0 ? -e : e;
    const int32_t ahead = x + step;
    const int32_t behind = x - step;
    if (ahead >= 0 && ahead < width) {
        // The shares are about 7/16 ahead, 1/16 ahead below, 5/16 below and 3/16 behind below. An
        // error of 16 splits into 7, 1, 5 and 3. Shares that would fall outside the row are
        // dropped.
        current[ahead * 3 + channel] += sign * ((m >> 2) + (m >> 3) + (m >> 4));
        next[ahead * 3 + channel] += sign * (m - (m >> 1) - (m >> 2) - (m >> 3) - (m >> 4));
    }
    next[x * 3 + channel] += sign * ((m >> 2) + (m >> 4));
    if (behind >= 0 && behind < width)
        next[behind * 3 + channel] += sign * ((m >> 3) + (m >> 4));
}

void put_transparent(uint8_t* pixel)
{
    pixel[0] = UI_IMG_TRANSPARENT_INDEX;
    pixel[1] = pixel[2] = pixel[3] = 0;
}

// Writes the chosen colour in place (target 16): a basic colour as an
// indexed pixel, a cube colour as a direct one.
void put_in_place(uint8_t* pixel, const candidate& chosen)
{
    // A basic number of 0 or more stores an index, which keeps following that colour's later
    // value. Cube colours carry -1 and have only their channels to store.
    if (chosen.basic >= 0) {
        pixel[0] = static_cast<uint8_t>(chosen.basic);
        pixel[1] = pixel[2] = pixel[3] = 0;
        return;
    }
    pixel[0] = static_cast<uint8_t>(chosen.color.r);
    pixel[1] = static_cast<uint8_t>(chosen.color.g);
    pixel[2] = static_cast<uint8_t>(chosen.color.b);
    pixel[3] = UI_IMG_KIND_DIRECT;
}

} // namespace

const int32_t* _ui_image_palette_map()
{
    static int32_t s_map[256];
    static int32_t s_look = -1;
    const int32_t look = _ui_krn_seam_get_look_and_feel();
    // The map is refilled only when the look changes. Callers get a pointer to this one static
    // array, so its contents can change after a later call.
    if (look != s_look) {
        _ui_color_init_index_map(s_map);
        s_look = look;
    }
    return s_map;
}

// Walks the rows in alternating directions and carries errors in two row buffers of three integers
// per pixel. Source pixels are modified only when out is null, and the function does not free
// them.
int _ui_image_reduce_colors(int32_t width, int32_t height, int32_t from, uint8_t* pixels, int32_t target,
                            int32_t diffuse, uint8_t* out)
{
    const size_t count = pixel_count(width, height);
    // An empty image, null pixels, or a missing out for any target but 16 ends here with 0 and
    // nothing written.
    if (count == 0 || pixels == nullptr || (out == nullptr && target != UI_IMAGE_DEPTH_PALETTE_256))
        return 0;
    reducer state;
    init_reducer(state, from, target);
    const size_t row_size = static_cast<size_t>(width) * 3 * sizeof(int32_t);
    // The first row reads this buffer before anything is spread into it, so it relies on getmem
    // returning zeroed memory.
    auto* current = static_cast<int32_t*>(getmem(row_size));
    auto* next = static_cast<int32_t*>(getmem(row_size));
    candidate list[MAX_CANDIDATES];
    for (int32_t y = 0; y < height; ++y) {
        // After the swap below, this buffer still holds errors already used by the previous row.
        // Left in place, they would be added again one row further down.
        std::memset(next, 0, row_size);
        const bool forward = (y & 1) == 0;
        const int32_t step = forward ? 1 : -1;
        for (int32_t i = 0; i < width; ++i) {
            // Odd rows run right to left: with width 4, row 1 visits 3, 2, 1, 0. spread gets the
            // same step, so its larger share lands on a pixel still to come.
            const int32_t x = forward ? i : width - 1 - i;
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            uint8_t* pixel = pixels + at * 4;
            const source_color source = read_pixel(state, pixel);
            if (source.pass >= 0) {
                // In place there is nothing to write, as the pixel already holds the index to
                // keep. Passed pixels also take no part in diffusion: error that reached them goes
                // no further.
                if (out != nullptr)
                    out[at] = static_cast<uint8_t>(target == UI_IMAGE_DEPTH_PALETTE_256 && source.pass != 255
                                                       ? basic_entry(state, _ui_image_palette_map()[source.pass])
                                                       : source.pass);
                continue;
            }
            rgb color = source.color;
            if (diffuse) {
                // Clamping before the choice keeps cube levels within 0 to 5. The error spread
                // later is measured from the clamped value, so any excess is lost.
                color.r = clamp_channel(color.r + current[x * 3]);
                color.g = clamp_channel(color.g + current[x * 3 + 1]);
                color.b = clamp_channel(color.b + current[x * 3 + 2]);
            }
            const candidate* candidates = state.fixed;
            int32_t candidate_count = state.fixed_count;
            if (target == UI_IMAGE_DEPTH_PALETTE_256) {
                candidate_count = cube_candidates(state, color, list);
                candidates = list;
            }
            const weights weight = balance(state, pixels, width, height, x, y, step);
            const candidate& chosen = candidates[choose(candidates, candidate_count, color, weight)];
            // Transparency decides only what is written. The colour choice above and the spreading
            // below still run for such a pixel.
            if (source.transparent) {
                if (out != nullptr)
                    out[at] = UI_IMG_TRANSPARENT_INDEX;
                else
                    put_transparent(pixel);
            } else if (out != nullptr) {
                out[at] = static_cast<uint8_t>(chosen.output);
            } else {
                put_in_place(pixel, chosen);
            }
            if (diffuse) {
                spread(color.r - chosen.color.r, current, next, x, width, step, 0);
                spread(color.g - chosen.color.g, current, next, x, width, step, 1);
                spread(color.b - chosen.color.b, current, next, x, width, step, 2);
            }
        }
        // Errors collected for the row below become the current ones; the used buffer is cleared
        // at the top of the loop.
        int32_t* swap = current;
        current = next;
        next = swap;
    }
    freemem(current);
    freemem(next);
    return 0;
}

bool _ui_image_depth_known(int32_t depth)
{
    return depth == 1 || depth == 2 || depth == 3 || depth == 4 || depth == 8 || depth == 24 || depth == 32;
}

// The first matching branch wins, so their order matters. Where a new buffer is made, pixels is
// freed before returning and the caller must go on with *out alone.
int32_t _ui_image_convert_depth(int32_t from, int32_t to, uint8_t* pixels, uint8_t** out, int32_t width,
                                int32_t height, int32_t diffuse)
{
    const size_t count = pixel_count(width, height);
    *out = pixels;
    const bool small_from = from < 24;
    // Target 16 is numerically below 24 but means the four-byte layout, so it must not count as a
    // one-byte depth.
    const bool small_to = to < 24 && to != UI_IMAGE_DEPTH_PALETTE_256;
    if (from == 32 && to == 24) {
        // The extra byte keeps the request above zero when the image is empty.
        auto* result = static_cast<uint8_t*>(getmem(count * 4 + 1));
        const rgb background = rgb_of_index(WINDOW_BACKGROUND);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* source = pixels + i * 4;
            uint8_t* target = result + i * 4;
            const int32_t alpha = source[3];
            if (alpha == 0 || alpha == 255) {
                std::memcpy(target, source, 3);
                // Alpha 0 becomes a flag beside the untouched colour. Intermediate alphas are
                // blended below and come out opaque, so converting back to 32 does not restore
                // them.
                target[3] = alpha == 0 ? UI_IMG_KIND_DIRECT | UI_IMG_KIND_TRANSPARENT : UI_IMG_KIND_DIRECT;
            } else {
                target[0] = blend(source[0], alpha, background.r);
                target[1] = blend(source[1], alpha, background.g);
                target[2] = blend(source[2], alpha, background.b);
                target[3] = UI_IMG_KIND_DIRECT;
            }
        }
        freemem(pixels);
        *out = result;
        return 24;
    }
    if ((small_from && to == 32) || (from == 24 && to == 32)) {
        auto* result = static_cast<uint8_t*>(getmem(count * 4 + 1));
        for (size_t i = 0; i < count; ++i) {
            uint8_t* target = result + i * 4;
            const uint8_t* source = small_from ? pixels + i : pixels + i * 4;
            if (!small_from && (source[3] & UI_IMG_KIND_DIRECT) != 0) {
                std::memcpy(target, source, 3);
                target[3] = (source[3] & UI_IMG_KIND_TRANSPARENT) != 0 ? 0 : 255;
                continue;
            }
            const uint8_t index = small_from ? index_of(source[0], from) : source[0];
            if (index == UI_IMG_TRANSPARENT_INDEX)
                continue; // getmem's zeroes: transparent black
            const rgb color = rgb_of_index(index);
            target[0] = static_cast<uint8_t>(color.r);
            target[1] = static_cast<uint8_t>(color.g);
            target[2] = static_cast<uint8_t>(color.b);
            target[3] = 255;
        }
        freemem(pixels);
        *out = result;
        return 32;
    }
    // Indexed pixels need no reduction for target 16, because the four-byte layout holds them as
    // they are.
    if (small_from && (to == 24 || to == UI_IMAGE_DEPTH_PALETTE_256)) {
        uint8_t* result = widen(pixels, count, from);
        freemem(pixels);
        *out = result;
        return 24;
    }
    if (small_from && small_to && from < to) {
        for (size_t i = 0; i < count; ++i) {
            if (pixels[i] == UI_IMG_TRANSPARENT_INDEX)
                continue;
            const uint8_t index = index_of(pixels[i], from);
            // Depth 8 stores the colour index itself. For the smaller targets, table to + 4 turns
            // that index into a pixel value of the new depth.
            pixels[i] = to == 8 ? index : _ui_image_std_palette(to + 4)[index & 0x0F];
        }
        return to;
    }
    if (from >= 24 && small_to) {
        auto* result = static_cast<uint8_t*>(getmem(count + 1));
        (void)_ui_image_reduce_colors(width, height, from, pixels, to, diffuse, result);
        freemem(pixels);
        *out = result;
        return to;
    }
    // The buffer is reused because both layouts take four bytes per pixel. From 32, every pixel is
    // rewritten, so no alpha byte is left to be taken for the kind flags.
    if (from >= 24 && to == UI_IMAGE_DEPTH_PALETTE_256) {
        (void)_ui_image_reduce_colors(width, height, from, pixels, to, diffuse, nullptr);
        return 24;
    }
    // Must stand before the general step down, which would also match 8 to 4. Here a map lookup is
    // enough, and colours without a basic counterpart become transparent.
    if (from == 8 && to == 4) {
        const int32_t* map = _ui_image_palette_map();
        for (size_t i = 0; i < count; ++i)
            if (pixels[i] != UI_IMG_TRANSPARENT_INDEX)
                pixels[i] = map[pixels[i]] < 0 ? UI_IMG_TRANSPARENT_INDEX : static_cast<uint8_t>(map[pixels[i]]);
        return 4;
    }
    if (small_from && small_to && to < from) {
        // The reduction reads four-byte pixels only, so the indexes are widened into a temporary
        // buffer and passed as depth 24.
        uint8_t* wide = widen(pixels, count, from);
        auto* result = static_cast<uint8_t*>(getmem(count + 1));
        (void)_ui_image_reduce_colors(width, height, 24, wide, to, diffuse, result);
        freemem(wide);
        freemem(pixels);
        *out = result;
        return to;
    }
    // Equal depths end here with the buffer untouched.
    return to;
}

} // namespace imgstore
