// The refusals of exact writing: which images a format cannot hold
// unchanged when the writer is asked to write exactly.
#pragma once

#include "ui/images/img_record.h"

enum class img_exact_rule {
    png_bmp, // window colours or a hot spot
    jpeg, // window colours, transparency, a hot spot or depth 1
    pcx, // window colours, transparency or a hot spot
    icon, // window colours or a hot spot
    cursor, // window colours
};

// 1 when the writer refuses the image under the rule, else 0.
[[nodiscard]] int img_exact_refuses(const ui_image_info* info, img_exact_rule rule);
// 1 when the image has no transparent pixel.
[[nodiscard]] int img_is_opaque(const ui_image_info* info);
