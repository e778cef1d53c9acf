// The table of what the image store asks of the resources and the style
// manager, with its defaults.
#include "ui/images/img_services.h"

#include "ui/database/queries/ui_query_table.h"

namespace {

// Routes the image store's calls to the resources and the style manager through one table of
// function pointers. The wrappers call through the live table without a null check, so each slot
// must hold a callable function, which the defaults here provide. Installing rewrites the live
// table with these constants at hand, and the same constants tell whether a slot is still
// unfilled.
const ui_img_services s_default_services = {
    .size = sizeof(ui_img_services),
    .mgr_read_image_file = ui_query_answer<ImgReadFileFn, -1>::call,
    .image_search_path = ui_query_answer<ImgSearchPathFn, nullptr>::call,
    .search_path_hash = ui_query_answer<ImgSearchHashFn, 0>::call,
    .style_get_image = ui_query_answer<ImgStyleImageFn, DB_HANDLE_ERROR>::call,
    .style_get_image_size = ui_query_answer<ImgStyleImageSizeFn, -1>::call,
    .style_draw_image = ui_query_answer<ImgStyleDrawImageFn, -1>::call,
};

// Starts as a copy of the defaults, so it must stay defined after them; the wrappers work before
// anything is installed.
ui_img_services s_image_services = s_default_services;

} // namespace

void _ui_img_set_services(const ui_img_services* table)
{
    ui_query_table_install_sized(s_image_services, s_default_services, table);
}

int _ui_img_services_slot_is_default(size_t at)
{
    return ui_query_table_slot_is_default(s_image_services, s_default_services, at);
}

void _ui_img_get_services(ui_img_services* table)
{
    *table = s_image_services;
}

int _ui_img_read_image_file(const char* name, const char* extension, const char* alternative, uint8_t** data,
                            size_t* size, int32_t* owned, int32_t search_place)
{
    void* bytes = nullptr;
    int32_t count = 0;
    // On failure *data and *size stay as the caller left them, whereas owned goes straight through
    // to the slot. The count arrives as int32_t and is widened only after success.
    if (s_image_services.mgr_read_image_file(name, extension, alternative, "rb", &bytes, &count, owned, search_place) != 0)
        return -1;
    *data = static_cast<uint8_t*>(bytes);
    *size = static_cast<size_t>(count);
    return 0;
}

int32_t _ui_img_search_path_hash(int32_t search_place)
{
    const char* keywords = s_image_services.image_search_path(search_place);
    // A null search path gives 0 without calling the hash slot, which is also the result while the
    // path slot holds its default.
    return keywords != nullptr ? s_image_services.search_path_hash(keywords) : 0;
}

db_handle _ui_img_style_get_image(int32_t part, int32_t state)
{
    return s_image_services.style_get_image(part, state);
}

int _ui_img_style_get_image_size(int32_t part, const char* image, int32_t flags, ui_point* size)
{
    return s_image_services.style_get_image_size(part, image, flags, size);
}

int _ui_img_style_draw_image(ui_gfx* gfx, int32_t part, int32_t state, const char* image, int32_t flags,
                             const ui_rect* rect)
{
    return s_image_services.style_draw_image(gfx, part, state, image, flags, rect);
}
