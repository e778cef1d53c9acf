// This module implements names of images: resolving references and names,
// size variants made on demand, the info queries, removal and the sizes.
#include <cstdio>
#include <cstring>

#include "ui/database/ui_msg.h"
#include "ui/images/img_anim.h"
#include "ui/images/img_builtin.h"
#include "ui/images/img_depth.h"
#include "ui/images/img_resample.h"
#include "ui/images/img_services.h"
#include "ui/images/img_store.h"
#include "ui/images/internal/img_names.h"
#include "ui/kernel/krn_seams.h"
#include "zarevud/rtlcore/memmgr.h"

namespace imgstore {
namespace {

// The entries of the image's list, or the image alone.
struct image_list {
    const int32_t* list;
    int32_t count;
    int32_t alone;
    // The address of alone is taken on each call and not stored, since a stored pointer would
    // refer to the old object once the struct is copied.
    const int32_t* entries() const { return list != nullptr ? list : &alone; }
};

image_list list_of(db_handle image)
{
    image_list result{nullptr, 0, static_cast<int32_t>(image)};
    result.count = _ui_image_db_get_lists(image, &result.list, nullptr);
    // An image without a list becomes a list of one, so callers can loop without a special case
    // and count is at least 1. The list pointer is borrowed from the database and must not be
    // freed.
    if (result.count <= 0) {
        result.list = nullptr;
        result.count = 1;
    }
    return result;
}

// The draw record filled from the image's record.
void fill_draw(ui_image_draw_rec* draw, db_handle image)
{
    // Only the handle, size, depth and pixels change; the name and hot spot stay as the caller had
    // them. The pixels still belong to the record.
    draw->ref.image = image;
    (void)_ui_image_db_get_geometry(image, &draw->width, &draw->height, &draw->depth, nullptr, &draw->pixels);
}

// A hot spot is stored as one number, x + y * width. With width 16, 35 splits into x 3 and y 2; a
// negative number means none and gives -1 for both.
void split_hot_spot(int32_t index, int32_t width, int32_t* x, int32_t* y)
{
    if (index < 0 || width <= 0) {
        *x = *y = -1;
        return;
    }
    *x = index % width;
    *y = index / width;
}

// Copies source into a new record, raises it to 32 bits, scales it and appends it to the list of
// walked, which later searches go through.
db_handle make_variant(ui_image_draw_rec* draw, db_handle walked, db_handle source, int32_t width, int32_t height)
{
    // If the walk moved to another image, the reference's name is that of a variant, and using it
    // would stack one size suffix on another. The name then comes from the walked record.
    const char* base = walked != draw->ref.image || draw->ref.name == nullptr ? _ui_image_db_get_name(walked)
                                                                               : draw->ref.name;
    char name[IMG_NAME_MAX];
    // snprintf returns the length it needed, so a name that would be cut short is refused here;
    // two long names could otherwise end up equal.
    if (base == nullptr || std::snprintf(name, sizeof name, "%s:%dx%d", base, width, height) >= IMG_NAME_MAX)
        return DB_HANDLE_ERROR;
    ui_image_info info{UI_IMGINFO_DECODED | UI_IMGINFO_HOTSPOT, 0, 0, 0, -1, -1, nullptr};
    int32_t hot_spot = -1;
    (void)_ui_image_db_get_geometry(source, &info.width, &info.height, &info.depth, &hot_spot, &info.pixels);
    // Pixels carried by the draw record take precedence over the stored ones. Width, height and
    // depth still come from the record, so those pixels must have the same layout.
    if (source == draw->ref.image && draw->pixels != nullptr)
        info.pixels = draw->pixels;
    split_hot_spot(hot_spot, info.width, &info.hot_x, &info.hot_y);
    const db_handle variant = _ui_image_create_from_info(name, &info);
    if (variant == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    (void)_ui_image_db_set_flags(variant, UI_IMG_GENERATED);
    // The depth goes up before the resize because the smooth filters work on four channels per
    // pixel.
    if (info.depth < 32) {
        ui_image_info deeper{UI_IMGINFO_DEPTH, 0, 0, 32, -1, -1, nullptr};
        (void)_ui_image_modify(variant, &deeper, nullptr);
    }
    ui_image_info resize{UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_SCALE | UI_IMGINFO_SMOOTH,
                         width,
                         height,
                         0,
                         -1,
                         -1,
                         nullptr};
    (void)_ui_image_modify(variant, &resize, nullptr);
    (void)_ui_image_db_set_source(variant, walked);
    const int32_t* entries = nullptr;
    const int32_t count = _ui_image_db_get_lists(walked, &entries, nullptr);
    // Room for the old entries, the variant and, when there was no list yet, the walked image
    // itself.
    auto* list = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(count + 2)));
    int32_t size = 0;
    // The first variant also enters the base, giving base then variant. Later ones are appended,
    // so the base stays first and the newest entry is last.
    if (count <= 0)
        list[size++] = static_cast<int32_t>(walked);
    for (int32_t i = 0; i < count; ++i)
        list[size++] = entries[i];
    list[size++] = static_cast<int32_t>(variant);
    (void)_ui_image_db_set_lists(walked, size, list, nullptr);
    freemem(list);
    return variant;
}

// Frees the record's pixels and removes it.
void drop_record(db_handle image)
{
    // The pointer has to be fetched before the record goes, as the record is where it is kept.
    // Window-system objects are not handled here; _ui_image_remove deals with them first.
    uint8_t* pixels = nullptr;
    (void)_ui_image_db_get_geometry(image, nullptr, nullptr, nullptr, nullptr, &pixels);
    freemem(pixels);
    (void)_ui_image_db_remove(image);
}

int32_t display_size(db_handle image, int32_t size)
{
    if ((_ui_image_db_get_flags(image) & UI_IMG_UNSCALED) != 0)
        return size;
    return _ui_krn_seam_scale_init(size);
}

// Asks the style first and the record second. A failed resolve sets both sizes to 0 and returns
// -1.
int ref_size(ui_image_draw_rec* draw, bool scaled)
{
    if (_ui_image_ref_resolve(&draw->ref) != 0) {
        draw->width = draw->height = 0;
        return -1;
    }
    const db_handle image = draw->ref.image;
    const int32_t part = _ui_image_style_part(image);
    ui_point size{0, 0};
    // The style answers for an image of its part; when none of its layers
    // does, it falls back on the image's own size, which must then come
    // from the record, not from the style again.
    static thread_local bool s_asking_style = false;
    bool by_style = false;
    // A nested call on the same thread, made while the style is working out its answer, finds the
    // flag set and goes straight to the record, which ends the recursion.
    if (part >= 0 && !s_asking_style) {
        s_asking_style = true;
        by_style = _ui_img_style_get_image_size(part, _ui_image_db_get_name(image), _ui_image_db_get_flags(image),
                                                &size) == 0;
        s_asking_style = false;
    }
    // The style's size is handed over as it is; display scaling is applied only to a size taken
    // from the record, even when scaled is true.
    if (by_style) {
        draw->width = size.x;
        draw->height = size.y;
        return 0;
    }
    (void)_ui_image_db_get_geometry(image, &draw->width, &draw->height, nullptr, nullptr, nullptr);
    if (scaled) {
        draw->width = display_size(image, draw->width);
        draw->height = display_size(image, draw->height);
    }
    return 0;
}

// The value of which selects width (0), height (1) or depth (2). The lookup goes through
// _ui_image_find, so asking about a name with a size suffix can create that variant.
int32_t named_value(const char* name, int32_t which)
{
    const db_handle image = _ui_image_find(name);
    if (image == DB_HANDLE_ERROR)
        return -1;
    int32_t values[3] = {0, 0, 0};
    (void)_ui_image_db_get_geometry(image, &values[0], &values[1], &values[2], nullptr, nullptr);
    // Depth is a bit count, so it must bypass display scaling.
    if (which == 2)
        return values[2];
    return display_size(image, values[which]);
}

} // namespace

int _ui_image_ref_resolve(ui_image_ref* ref)
{
    if (ref == nullptr)
        return -1;
    // A handle already set is accepted without another lookup, so the name is not consulted again
    // once the reference is resolved.
    if (ref->image != DB_HANDLE_ERROR)
        return 0;
    if (ref->name == nullptr || ref->name[0] == '\0')
        return -1;
    const db_handle image = _ui_image_find(ref->name);
    if (image == DB_HANDLE_ERROR) {
        // Only a name that is not found is reported; a null or empty name fails silently.
        uimsg_error(UIMSG_UI_INTERNAL, "Failed to find image \"%s\"", ref->name);
        return -1;
    }
    ref->image = image;
    return 0;
}

// Tries the whole name first, then reads a size suffix and asks for that variant of the base. A
// lookup can therefore add a record.
db_handle _ui_image_find(const char* name)
{
    if (name == nullptr)
        return DB_HANDLE_ERROR;
    const db_handle exact = _ui_image_db_find(name);
    if (exact != DB_HANDLE_ERROR)
        return exact;
    int32_t base_length = 0, width = 0, height = 0;
    if (!img_split_size_name(name, &base_length, &width, &height))
        return DB_HANDLE_ERROR;
    // For "open:32x32" the base is "open", matched by length inside the same string, so no copy is
    // made.
    const db_handle base = _ui_image_db_find_len(name, base_length);
    if (base == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    ui_image_draw_rec draw{};
    draw.ref = {base, _ui_image_db_get_name(base)};
    draw.hot_x = draw.hot_y = -1;
    // Both options are on: the size is made if absent, but an animated base answers with its
    // nearest entry, so the result may differ from the size in the name.
    return _ui_image_get_size_variant(&draw, width, height, 1, 1);
}

// One pass over the list looks for an exact match, the best entry that fits inside the wanted
// size, and the best larger entry to scale from. What is returned or made depends on create and
// best_fit.
db_handle _ui_image_get_size_variant(ui_image_draw_rec* draw, int32_t width, int32_t height, int32_t create,
                                     int32_t best_fit)
{
    if (draw == nullptr || _ui_image_ref_resolve(&draw->ref) != 0)
        return DB_HANDLE_ERROR;
    const db_handle image = draw->ref.image;
    if (is_placeholder(image))
        return image;
    db_handle walked = image;
    // A variant has no list of its own, so the search moves to its source. Asking a 32x32 variant
    // for 48x48 thus looks through the whole family and adds the new size there.
    if ((_ui_image_db_get_flags(image) & UI_IMG_HAS_LIST) == 0 && _ui_image_db_get_source(image) != DB_HANDLE_ERROR)
        walked = _ui_image_db_get_source(image);
    const image_list list = list_of(walked);
    db_handle exact = DB_HANDLE_ERROR;
    db_handle best = DB_HANDLE_ERROR;
    int32_t best_width = 0, best_height = 0;
    db_handle source = DB_HANDLE_ERROR;
    int64_t source_excess = 0;
    // Runs from the end, so the newest variants are seen first.
    for (int32_t i = list.count - 1; i >= 0; --i) {
        const auto entry = static_cast<db_handle>(list.entries()[i]);
        int32_t w = 0, h = 0;
        (void)_ui_image_db_get_geometry(entry, &w, &h, nullptr, nullptr, nullptr);
        if (w == width && h == height) {
            exact = entry;
            break;
        }
        if (w > width || h > height) {
            // Generated entries are not used as a source, since scaling a scaled copy would lose
            // quality twice. An entry larger on one side but smaller on the other is neither a
            // source nor a fit.
            if ((_ui_image_db_get_flags(entry) & UI_IMG_GENERATED) == 0 && w >= width && h >= height) {
                const int64_t excess = static_cast<int64_t>(w - width) * (h - height);
                // The smaller excess wins: for 32x32, a 48x48 entry scores 16 * 16 = 256 and a
                // 64x64 one 32 * 32 = 1024, so 48x48 is scaled down.
                if (source == DB_HANDLE_ERROR || excess < source_excess) {
                    source = entry;
                    source_excess = excess;
                }
            }
        } else if (best == DB_HANDLE_ERROR || !(w < best_width && h < best_height)) {
            // A fit is replaced unless the new entry is smaller on both sides: after 24x24, 16x16
            // is passed over but 30x10 takes its place.
            best = entry;
            best_width = w;
            best_height = h;
        }
    }
    // An animated image gets no new sizes, even when create is set.
    const bool animated = (_ui_image_db_get_flags(walked) & UI_IMG_ANIMATED) != 0;
    if (exact != DB_HANDLE_ERROR || !create || animated) {
        if (!best_fit)
            return exact;
        // With best_fit the order is exact, then fitting, then the walked image, so the result may
        // be larger than asked for.
        return exact != DB_HANDLE_ERROR ? exact : best != DB_HANDLE_ERROR ? best : walked;
    }
    // Checked at four bytes per pixel because the variant ends up at 32 bits.
    if (img_pixel_bytes_exceed(width, height, 4))
        return DB_HANDLE_ERROR;
    // Without a larger entry, the requested image itself is scaled.
    return make_variant(draw, walked, source != DB_HANDLE_ERROR ? source : image, width, height);
}

// Points the draw record at the entry closest to the wanted size and returns 1 only if the record
// then has exactly that size.
int _ui_image_ref_scale(ui_image_draw_rec* draw, int32_t width, int32_t height, int32_t create)
{
    if (draw == nullptr || _ui_image_ref_resolve(&draw->ref) != 0)
        return 0;
    int32_t w = 0, h = 0;
    (void)_ui_image_db_get_geometry(draw->ref.image, &w, &h, nullptr, nullptr, nullptr);
    if (w == width && h == height) {
        fill_draw(draw, draw->ref.image);
        return 1;
    }
    const db_handle variant = _ui_image_get_size_variant(draw, width, height, create, 1);
    if (variant != DB_HANDLE_ERROR && variant != draw->ref.image) {
        // Only a draw record that came with a hot spot gets a new one, because the old position
        // refers to the old size.
        const bool had_hot_spot = draw->hot_x >= 0 && draw->hot_y >= 0;
        draw->ref.name = _ui_image_db_get_name(variant);
        fill_draw(draw, variant);
        if (had_hot_spot) {
            int32_t hot_spot = -1;
            (void)_ui_image_db_get_geometry(variant, nullptr, nullptr, nullptr, &hot_spot, nullptr);
            split_hot_spot(hot_spot, draw->width, &draw->hot_x, &draw->hot_y);
            // A variant without a stored hot spot uses its centre, for example 16,16 for 32x32.
            // This must follow the split, which has just written -1 to both.
            if (hot_spot < 0) {
                draw->hot_x = draw->width / 2;
                draw->hot_y = draw->height / 2;
            }
        }
    }
    // If no other image was chosen, width and height are still the caller's values, and those are
    // compared.
    return draw->width == width && draw->height == height ? 1 : 0;
}

db_handle _ui_image_create_from_info(const char* name, const ui_image_info* info)
{
    constexpr int32_t NEEDED = UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_PIXELS;
    // The order matters: sizes are checked for being positive and the depth for being known before
    // the byte count is worked out from them.
    if (name == nullptr || name[0] == '\0' || info == nullptr || (info->flags & NEEDED) != NEEDED ||
        info->width <= 0 || info->height <= 0 || !_ui_image_depth_known(info->depth) || info->pixels == nullptr ||
        img_pixel_bytes_exceed(info->width, info->height, bytes_of(info->depth)))
        return DB_HANDLE_ERROR;
    db_handle image = _ui_image_db_find(name);
    // An existing image is returned unchanged and info is ignored; changing one is the work of
    // _ui_image_modify.
    if (image != DB_HANDLE_ERROR && !is_placeholder(image))
        return image;
    const size_t size = static_cast<size_t>(info->width) * info->height * bytes_of(info->depth);
    auto* pixels = static_cast<uint8_t*>(getmem(size + 1));
    // The record gets its own copy, so the caller keeps ownership of info->pixels.
    std::memcpy(pixels, info->pixels, size);
    // A placeholder is filled in place with its flags cleared, so handles already given out for
    // that name now reach the real image.
    if (image == DB_HANDLE_ERROR)
        image = _ui_image_db_add(name, 0);
    else
        (void)_ui_image_db_set_flags(image, 0);
    if (image == DB_HANDLE_ERROR) {
        // No record took the copy, so it must be released here.
        freemem(pixels);
        return DB_HANDLE_ERROR;
    }
    const bool hot = (info->flags & UI_IMGINFO_HOTSPOT) != 0 && info->hot_x >= 0 && info->hot_y >= 0;
    (void)_ui_image_db_set_geometry(image, info->width, info->height, info->depth,
                                    hot ? info->hot_x + info->hot_y * info->width : -1, pixels);
    return image;
}

int _ui_image_set_info(const char* name, ui_image_info* info, const ui_rect* rect)
{
    if (name == nullptr || name[0] == '\0' || info == nullptr)
        return -1;
    const db_handle image = _ui_image_find(name);
    // The rectangle plays no part when the image is created; it matters only for changing an
    // existing one.
    if (image == DB_HANDLE_ERROR || is_placeholder(image))
        return _ui_image_create_from_info(name, info) != DB_HANDLE_ERROR ? 0 : -1;
    return _ui_image_modify(image, info, rect);
}

int GetImageInfo(const char* name, ui_image_info* info, const ui_rect* rect)
{
    if (name == nullptr || name[0] == '\0' || info == nullptr)
        return -1;
    db_handle image = _ui_image_find(name);
    if (image == DB_HANDLE_ERROR || is_placeholder(image)) {
        // Calling with flags 0 tests for existence without raising an error message.
        if (info->flags != 0)
            uimsg_error(UIMSG_APPLICATION, "GetImageInfo: Failed to find image \"%s\"", name);
        return -1;
    }
    const db_handle replacement = _ui_image_style_replacement(image);
    // From here on all answers, pixels included, describe the style's replacement and not the
    // named image.
    if (replacement != DB_HANDLE_ERROR)
        image = replacement;
    int32_t width = 0, height = 0, depth = 0, hot_spot = -1;
    uint8_t* pixels = nullptr;
    (void)_ui_image_db_get_geometry(image, &width, &height, &depth, &hot_spot, &pixels);
    const int32_t flags = info->flags;
    // A rectangle is clamped to the image.
    ui_rect part = {0, 0, width, height};
    if ((flags & UI_IMGINFO_RECT) != 0 && rect != nullptr) {
        // The position is clamped first because the size limit depends on it. In an image 16 wide,
        // x 12 with width 10 gives width 4; a negative width means up to the edge.
        part.x = rect->x < 0 ? 0 : rect->x > width ? width : rect->x;
        part.y = rect->y < 0 ? 0 : rect->y > height ? height : rect->y;
        part.width = rect->width < 0 || rect->width > width - part.x ? width - part.x : rect->width;
        part.height = rect->height < 0 || rect->height > height - part.y ? height - part.y : rect->height;
    }
    if ((flags & UI_IMGINFO_WIDTH) != 0)
        info->width = part.width;
    if ((flags & UI_IMGINFO_HEIGHT) != 0)
        info->height = part.height;
    if ((flags & UI_IMGINFO_DEPTH) != 0)
        info->depth = depth;
    if ((flags & UI_IMGINFO_HOTSPOT) != 0) {
        // An absent hot spot, stored as -1, comes out as x -1 and y 0, since division truncates
        // toward zero; test x to see if there is one.
        info->hot_x = width > 0 ? hot_spot % width : -1;
        info->hot_y = width > 0 ? hot_spot / width : 0;
    }
    if ((flags & UI_IMGINFO_PIXELS) != 0) {
        const int32_t bytes = bytes_of(depth);
        // The extra byte keeps the allocation from being empty when the clamped rectangle is. The
        // copy passes to the caller, who must free it.
        auto* copy = static_cast<uint8_t*>(getmem(static_cast<size_t>(part.width) * part.height * bytes + 1));
        for (int32_t row = 0; pixels != nullptr && row < part.height; ++row)
            std::memcpy(copy + static_cast<size_t>(row) * part.width * bytes,
                        pixels + (static_cast<size_t>(part.y + row) * width + part.x) * bytes,
                        static_cast<size_t>(part.width) * bytes);
        info->pixels = copy;
    }
    return 0;
}

int RemoveImage(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return -1;
    const db_handle image = _ui_image_find(name);
    if (image == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "RemoveImage: Failed to find image \"%s\"", name);
        return -1;
    }
    // A variant cannot be removed by its own name; it goes together with its source.
    if (_ui_image_db_get_source(image) != DB_HANDLE_ERROR)
        return -1;
    return _ui_image_remove(image);
}

int _ui_image_remove(db_handle image)
{
    if (image == DB_HANDLE_ERROR)
        return -1;
    // Static images stay, and this counts as success.
    if ((_ui_image_db_get_flags(image) & UI_IMG_STATIC) != 0)
        return 0;
    // A frame timer left running would step a record that is gone.
    _ui_image_forget_animation(image);
    // The window-system objects go while the record that holds them still exists.
    const int result = _ui_image_destroy_sysdep(image);
    const image_list list = list_of(image);
    // The list is the image's value: copy it before the records go.
    auto* entries = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(list.count)));
    std::memcpy(entries, list.entries(), sizeof(int32_t) * static_cast<size_t>(list.count));
    // Removing an image takes its whole list with it. The order is last to first, so the base,
    // which make_variant puts first, goes last.
    for (int32_t i = list.count - 1; i >= 0; --i)
        drop_record(static_cast<db_handle>(entries[i]));
    freemem(entries);
    return result;
}

int _ui_image_remove_variants(db_handle image, int32_t full)
{
    const int32_t flags = _ui_image_db_get_flags(image);
    // An animated image is left alone, as is one without a list.
    if ((flags & UI_IMG_HAS_LIST) == 0 || (flags & UI_IMG_ANIMATED) != 0)
        return -1;
    const int32_t* list = nullptr;
    const int32_t count = _ui_image_db_get_lists(image, &list, nullptr);
    // Works on a copy, because the removals below may alter the list being read.
    auto* entries = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(count + 1)));
    if (count > 0)
        std::memcpy(entries, list, sizeof(int32_t) * static_cast<size_t>(count));
    for (int32_t i = count - 1; i >= 0; --i) {
        const auto entry = static_cast<db_handle>(entries[i]);
        // The base is in its own list and has to survive.
        if (entry == image)
            continue;
        // The full removal also stops animation and destroys window-system objects, and it spares
        // static entries; the other way frees just the pixels and the record.
        if (full)
            (void)_ui_image_remove(entry);
        else
            drop_record(entry);
    }
    freemem(entries);
    (void)_ui_image_db_set_lists(image, 0, nullptr, nullptr);
    return -1;
}

int _ui_image_remove_base(db_handle image)
{
    const db_handle source = _ui_image_db_get_source(image);
    // Any member of the family may be passed: a variant leads to its source, whose removal takes
    // all the sizes.
    return _ui_image_remove(source != DB_HANDLE_ERROR ? source : image);
}

int32_t _ui_image_get_width(const char* name)
{
    return named_value(name, 0);
}

int32_t _ui_image_get_height(const char* name)
{
    return named_value(name, 1);
}

int32_t _ui_image_get_depth(const char* name)
{
    return named_value(name, 2);
}

int _ui_image_ref_get_size(ui_image_draw_rec* draw)
{
    return draw != nullptr ? ref_size(draw, true) : -1;
}

int _ui_image_ref_get_unscaled_size(ui_image_draw_rec* draw)
{
    return draw != nullptr ? ref_size(draw, false) : -1;
}

int32_t _ui_image_ref_get_flags(ui_image_ref* ref)
{
    // A result of 0 can mean either an unresolved reference or an image without flags.
    if (_ui_image_ref_resolve(ref) != 0)
        return 0;
    const db_handle image = ref->image;
    void* color = nullptr;
    (void)_ui_image_db_get_sysdep(image, &color, nullptr, nullptr, nullptr);
    // Stored flags are used for a placeholder or once a colour object exists. Otherwise they are
    // worked out from the pixels through a temporary draw record.
    if (is_placeholder(image) || color != nullptr)
        return _ui_image_db_get_flags(image);
    ui_image_draw_rec draw{};
    draw.ref = *ref;
    fill_draw(&draw, image);
    return _ui_image_update_flags(&draw);
}

db_handle _ui_image_style_replacement(db_handle image)
{
    const int32_t part = _ui_image_style_part(image);
    return part < 0 ? DB_HANDLE_ERROR : _ui_img_style_get_image(part, 0);
}

} // namespace imgstore
