// Colour conversions and the colour model record.
#include "coretools/services/ct_color.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "zarevud/rtlcore/memmgr.h"

#include <cstring>
#include <initializer_list>

namespace {

// Serves both as the rounding nudge in channel_byte and as the limit below which a colour counts
// as grey.
constexpr double EPSILON = 1e-9;
constexpr int32_t TAG_MAX = 31;

ref_color_hook_fn* s_hook = nullptr;

const ref_color s_default = {
    .maximum = {0.8784, 0.949, 1.0},
    .ambient = 0.3,
    .diffuse = 0.8,
    .specular = 0.5,
    .spec_coef = 0.4,
    .transmission = 0.0,
    .gl_ind = 0,
    .threshold = 90,
    .highlight = {1.0, 1.0, 1.0},
    .reflection = 0.1,
    .bump_height = 0.5,
    .bump = nullptr,
    .decal_intensity = 1.0,
    .decal = nullptr,
    .texture = nullptr,
    .name = nullptr,
    .working = nullptr,
    .label = nullptr,
    .description = nullptr,
    .keywords = nullptr,
};

uint32_t channel_byte(double value)
{
    // Rounds to the nearest step: 0.5 gives 127.5 + 0.5, hence 128. EPSILON lifts products that
    // floating-point error left just under a half. The mask wraps instead of clamping, so channels
    // must stay in 0..1.
    return static_cast<uint32_t>(static_cast<int64_t>(value * 255 + 0.5 + EPSILON)) & 0xFF;
}

char16_t* copy_text(const char16_t* text)
{
    if (!text)
        return nullptr;
    size_t length = 0;
    while (text[length])
        length++;
    auto* copy = static_cast<char16_t*>(getmem((length + 1) * sizeof(char16_t)));
    if (copy)
        std::memcpy(copy, text, (length + 1) * sizeof(char16_t));
    return copy;
}

} // namespace

uint32_t rgb_to_true_color(int32_t tag, const ct_rgb* rgb)
{
    if (!rgb) {
        if (!is_normal_run_mode())
            console_printf("rgb_to_true_color: not given rgb to encode\n");
        return CT_TRUE_COLOR_MARK;
    }
    const uint32_t used_tag = tag >= 0 && tag <= TAG_MAX ? static_cast<uint32_t>(tag) : TAG_MAX;
    // Pure red with tag 0 packs to 0x20FF0000, and white with tag 31 to 0x3FFFFFFF.
    return channel_byte(rgb->r) << 16 | channel_byte(rgb->g) << 8 | channel_byte(rgb->b) | used_tag << 24
           | CT_TRUE_COLOR_MARK;
}

uint32_t rgb_to_true_color_8bit(ct_rgb rgb)
{
    const ct_rgb quantised{channel_byte(rgb.r) / 255.0, channel_byte(rgb.g) / 255.0, channel_byte(rgb.b) / 255.0};
    // Tag -1 is out of range on purpose and selects 31.
    return rgb_to_true_color(-1, &quantised);
}

ct_rgb true_color_to_rgb(uint32_t color)
{
    return ct_rgb{((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0};
}

double hsl_hue_to_channel(double m1, double m2, double hue)
{
    // One correction is enough for hsl_to_rgb, whose offsets of 120 degrees take a hue of 0..360
    // to -120..480 at most.
    if (hue > 360)
        hue -= 360;
    else if (hue < 0)
        hue += 360;
    // The channel rises from m1 to m2 over the first 60 degrees, stays at m2 until 180, falls back
    // by 240 and rests at m1 for the remainder.
    if (hue < 60)
        return m1 + (m2 - m1) * hue / 60;
    if (hue < 180)
        return m2;
    if (hue < 240)
        return m1 + (m2 - m1) * (240 - hue) / 60;
    return m1;
}

ct_rgb hsl_to_rgb(ct_hsl hsl)
{
    // A grey ignores the hue, so the -1 that rgb_to_hsl stores for greys does no harm here.
    if (hsl.saturation < EPSILON)
        return ct_rgb{hsl.lightness, hsl.lightness, hsl.lightness};
    // m2 is the highest channel value and m1 the lowest, with the lightness midway. Hue 0,
    // lightness 0.5 and saturation 1 give m2 = 1 and m1 = 0; the channels then use hues 120, 0 and
    // -120 and come out as 1, 0, 0.
    const double m2 = hsl.lightness <= 0.5 ? hsl.lightness + hsl.saturation * hsl.lightness
                                           : hsl.lightness + hsl.saturation * (1 - hsl.lightness);
    const double m1 = 2 * hsl.lightness - m2;
    return ct_rgb{hsl_hue_to_channel(m1, m2, hsl.hue + 120), hsl_hue_to_channel(m1, m2, hsl.hue),
                  hsl_hue_to_channel(m1, m2, hsl.hue - 120)};
}

ct_hsl rgb_to_hsl(ct_rgb rgb)
{
    const double channels[3] = {rgb.r, rgb.g, rgb.b};
    int largest = 0;
    int smallest = 0;
    if (rgb.r > rgb.g) {
        smallest = 1;
    } else if (rgb.g > rgb.r) {
        largest = 1;
    }
    // Blue is compared with the extremes of red and green. When it is below the smallest it cannot
    // also exceed the largest, hence the else.
    if (channels[smallest] > rgb.b)
        smallest = 2;
    else if (rgb.b > channels[largest])
        largest = 2;
    const double max = channels[largest];
    const double min = channels[smallest];
    ct_hsl hsl{0, (max + min) / 2, 0};
    const double d = max - min;
    // The test also avoids dividing by zero: for black max + min is 0, and for white 2 - max - min
    // is 0.
    if (d > EPSILON)
        hsl.saturation = max + min <= 1 ? d / (max + min) : d / (2 - max - min);
    if (hsl.saturation < EPSILON) {
        hsl.hue = -1;
        return hsl;
    }
    // The largest channel sets the base, 0, 2 or 4 in units of 60 degrees, and the other two shift
    // it by up to one unit. Blue gives 4, so 240. Magenta (1, 0, 1) gives -1, so -60, which the
    // wrap below turns into 300.
    if (largest == 0)
        hsl.hue = (rgb.g - rgb.b) / d;
    else if (largest == 1)
        hsl.hue = 2 + (rgb.b - rgb.r) / d;
    else
        hsl.hue = 4 + (rgb.r - rgb.g) / d;
    hsl.hue *= 60;
    if (hsl.hue < 0)
        hsl.hue += 360;
    return hsl;
}

uint32_t hsl_to_true_color(ct_hsl hsl)
{
    return rgb_to_true_color_8bit(hsl_to_rgb(hsl));
}

ct_hsl true_color_to_hsl(uint32_t color)
{
    return rgb_to_hsl(true_color_to_rgb(color));
}

const ref_color* ref_color_default()
{
    return &s_default;
}

// The destination must be initialised before its first copy, at least with null texts, because its
// old text pointers are freed.
int32_t ref_color_copy(ref_color* destination, const ref_color* source)
{
    if (!destination)
        return 0;
    if (!source)
        source = &s_default;
    // Without this return, copying a record onto itself would free the very texts it is about to
    // copy.
    if (destination == source)
        return 1;
    // The record owns all four texts: the earlier ones go, not only the name.
    ref_color_free_texts(destination);
    *destination = *source;
    // The structure assignment brought over the source's text pointers. Each is replaced by a
    // copy, or both records would free the same memory.
    destination->name = copy_text(source->name);
    destination->label = copy_text(source->label);
    destination->description = copy_text(source->description);
    destination->keywords = copy_text(source->keywords);
    destination->working = nullptr;
    return 1;
}

void ref_color_free_texts(ref_color* record)
{
    if (!record)
        return;
    // The loop goes over the addresses of the fields so that it can null them in the record, which
    // makes a second call harmless.
    for (char16_t** text : {&record->name, &record->label, &record->description, &record->keywords}) {
        freemem(*text);
        *text = nullptr;
    }
}

int32_t ref_color_hook(void* first, void* second, void* third, void* fourth)
{
    if (s_hook)
        s_hook(first, second, third, fourth);
    return 0;
}

void ref_color_set_hook(ref_color_hook_fn* hook)
{
    s_hook = hook;
}
