// Colour conversions of the core services between HSL, RGB and the packed
// true-colour integer, and the colour model record with its built-in
// default. Pure functions, except the record copy (which allocates its
// texts) and the process-wide hook of ref_color_hook (main thread).
#pragma once

#include <cstdint>

// Channels in 0..1.
struct ct_rgb {
    double r, g, b;
};
// Hue in degrees 0..360 (-1 for a grey), lightness and saturation in 0..1.
struct ct_hsl {
    double hue, lightness, saturation;
};

// True colour: red in bits 16-23, green 8-15, blue 0-7, a 5-bit tag in
// 24-28, bit 29 set.
inline constexpr uint32_t CT_TRUE_COLOR_MARK = 0x20000000;

// Packs rgb with tag (0..31; any other value gives 31); a null rgb gives
// 0x20000000 (printing a note in a non-zero run mode).
[[nodiscard]] uint32_t rgb_to_true_color(int32_t tag, const ct_rgb* rgb);
// Quantises each channel to a multiple of 1/255 and packs with tag 31.
[[nodiscard]] uint32_t rgb_to_true_color_8bit(ct_rgb rgb);
[[nodiscard]] ct_rgb true_color_to_rgb(uint32_t color);
[[nodiscard]] ct_rgb hsl_to_rgb(ct_hsl hsl);
[[nodiscard]] ct_hsl rgb_to_hsl(ct_rgb rgb);
[[nodiscard]] uint32_t hsl_to_true_color(ct_hsl hsl);
[[nodiscard]] ct_hsl true_color_to_hsl(uint32_t color);
// One channel of hsl_to_rgb from the two lightness bounds and a hue.
[[nodiscard]] double hsl_hue_to_channel(double m1, double m2, double hue);

// The colour model record. It owns its four wide texts (freed with freemem);
// bump, decal and texture are shared references.
struct ref_color {
    double maximum[3];
    double ambient;
    double diffuse;
    double specular;
    double spec_coef;
    double transmission;
    int32_t gl_ind;
    int32_t threshold;
    double highlight[3];
    double reflection;
    double bump_height;
    void* bump;
    double decal_intensity;
    void* decal;
    void* texture;
    char16_t* name; // up to 32 characters
    void* working; // not copied
    char16_t* label; // up to 32 characters
    char16_t* description; // up to 260 characters
    char16_t* keywords; // up to 260 characters
};

// The built-in default record (texts null).
[[nodiscard]] const ref_color* ref_color_default();
// Copies source (null: the default) into destination with copies of its
// texts, freeing destination's texts first; 1, or 0 for a null destination.
int32_t ref_color_copy(ref_color* destination, const ref_color* source);
// Frees the record's texts and nulls them; null does nothing.
void ref_color_free_texts(ref_color* record);
// Copies the colour model record of an open model file (its solid-retrieval
// information, defined with the container files) into record; 0.
int32_t ref_color_init_from_model(ref_color* record, void* unused, void* model_context);
// Calls the process-wide hook with the same arguments when one is set; 0.
using ref_color_hook_fn = void(void* first, void* second, void* third, void* fourth);
int32_t ref_color_hook(void* first, void* second, void* third, void* fourth);
void ref_color_set_hook(ref_color_hook_fn* hook);
