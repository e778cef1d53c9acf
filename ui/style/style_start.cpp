// Filling the tables of the layers below with the style manager's
// operations: the UI database's and kernel's queries, and the image store's
// style entries, which always ask the base style (layer 0).
#include "ui/style/style_start.h"

#include <cstring>

#include "ui/database/queries/style_queries.h"
#include "ui/images/img_services.h"
#include "ui/style/internal/style_data.h"
#include "ui/style/internal/style_slots.h"
#include "ui/style/style.h"
#include "ui/style/style_startup.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

db_handle base_image(int32_t part, int32_t state)
{
    return _ui_style_get_image(0, part, state);
}

int base_image_size(int32_t part, const char* image, int32_t flags, ui_point* size)
{
    ui_size answer{};
    if (style_get_image_size(0, part, image, flags, &answer) != 0)
        return -1;
    *size = {answer.width, answer.height};
    return 0;
}

int base_draw_image(ui_gfx* gfx, int32_t part, int32_t state, const char* image, int32_t flags, const ui_rect* rect)
{
    return style_draw_image(gfx, 0, part, state, image, flags, rect);
}

// Left, top, right and bottom.
int content_margins(int32_t style, int32_t part, int32_t* margins)
{
    ui_style_margins answer{};
    if (_ui_style_get_content_margins(style, part, &answer) != 0)
        return -1;
    margins[0] = answer.left;
    margins[1] = answer.top;
    margins[2] = answer.right;
    margins[3] = answer.bottom;
    return 0;
}

// The base style for no name, an empty one or its own; else the style
// loaded under the name.
int32_t list_images_by_name(const char* name, char*** out)
{
    const char* base = _ui_style_get_name(0);
    const bool first = name == nullptr || name[0] == '\0' || (base != nullptr && std::strcmp(name, base) == 0);
    const int32_t index = first ? 0 : _ui_style_find(name);
    if (index < 0 || _ui_style_layer(index) == nullptr)
        return -1;
    return _ui_style_list_images(index, out);
}

} // namespace

void _ui_style_start()
{
    const ui_style_queries queries = {
        .size = sizeof(ui_style_queries),
        .update_component_style_id = style_update_component_style_id,
        .update_component_part_id = style_update_component_part_id,
        .style_init = _ui_style_init,
        .get_font = style_get_font,
        .measure_text = style_measure_text,
        .draw_text = style_draw_text,
        .draw_image = style_draw_image,
        .get_image_size = style_get_image_size,
        .get_text_color = style_get_text_color,
        .draw_background = style_draw_background,
        .get_content_offset = style_get_content_offset,
        .get_size = style_get_size,
        .set_user_style_file = _ui_style_set_user_style_file,
        .get_base_style_name = [] { return _ui_style_get_name(0); },
        .set_prefixes = _ui_style_set_prefixes,
        .states_differ = _ui_style_states_differ,
        .content_margins = content_margins,
        .shape_window = _ui_style_shape_window,
        .list_names = _ui_style_list_names,
        .remove_style = _ui_style_remove,
        .list_images = list_images_by_name,
        .style_close = _ui_style_close,
    };
    _ui_style_set_queries(&queries);
    // A user style file named before the start was kept by the table's
    // default.
    if (char* kept = _ui_style_take_user_style_file()) {
        (void)_ui_style_set_user_style_file(kept);
        freemem(kept);
    }
    // Only the style slots of the image store's table are the style
    // manager's: the resources' file reading stays as installed.
    ui_img_services services{};
    _ui_img_get_services(&services);
    services.style_get_image = base_image;
    services.style_get_image_size = base_image_size;
    services.style_draw_image = base_draw_image;
    _ui_img_set_services(&services);
}
