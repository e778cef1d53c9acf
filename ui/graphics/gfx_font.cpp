// Fonts as handles: description, metrics with their per-entry caches,
// kerning pairs and Unicode coverage, component fonts, listing, and the
// font driver rows of no graphics and of the display kinds that fail.
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/internal/gfx_text_internal.h"

#include <algorithm>
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/internal/gfx_font_internal.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Attribute numbers read from a component. ATTR_FONT holds the resolved font, and the others are
// the wishes from which _ui_font_update_component works it out.
enum : int32_t {
    ATTR_FONT_NAME = 307,
    ATTR_FONT_STYLE = 308,
    ATTR_FONT_SIZE = 309,
    ATTR_FONT_CLASS = 360,
    ATTR_HIGH_DPI_ENABLED = 490,
    ATTR_FONT = 791,
};

// Marks a width or height that has not been measured yet.
constexpr uint16_t kUnknown = 0xFFFF;
// Room for a family name with its closing zero, so 1023 characters are kept.
constexpr size_t kNameBuffer = 1024;
// The scale setting at which sizes stay as they are; scales are counted in 256ths.
constexpr int32_t kNoScale = 256;

// The arrays a font gets when the driver has no pairs or ranges, so that
// the driver is not asked again.
ui_kern_pair_t* shared_empty_pairs()
{
    // Made at the first call and then shared by all fonts without pairs. Because it is not null, a
    // cache that points to it counts as filled. It must outlive each single font, so
    // gfx_font_free_metrics compares against it before freeing.
    static ui_kern_pair_t* s_pairs = static_cast<ui_kern_pair_t*>(xar_alloc(0, sizeof(ui_kern_pair_t), 1));
    return s_pairs;
}

ui_unicode_range_t* shared_empty_ranges()
{
    static ui_unicode_range_t* s_ranges = static_cast<ui_unicode_range_t*>(xar_alloc(0, sizeof(ui_unicode_range_t), 1));
    return s_ranges;
}

// ---- The no-graphics row: one pseudo-font ---------------------------------------
int none_add_private(const char16_t*, const void*, int32_t)
{
    return 0;
}

int none_init()
{
    return 0;
}

int none_setup_roles(ui_font_role_entry* roles)
{
    // The table must end with a UI_FONT_ROLE_END entry, which is what stops the loop. Each role
    // before it gets the same font at size 10.
    for (; roles->role != UI_FONT_ROLE_END; ++roles)
        roles->value = _ui_krn_font_add("default", UI_FONT_VALID, 10, nullptr);
    return 0;
}

// A fixed cell of 10 by 10 with an ascent of 8, from which _ui_font_get_descent works out 2.
int none_metrics(void*, int32_t* width, int32_t* height, int32_t* ascent)
{
    *width = 10;
    *height = 10;
    *ascent = 8;
    return 0;
}

int none_check_kerning_pair(void*, ui_kern_pair_t*, int32_t)
{
    // Accepts whatever pair it is given, where the failing row answers 0.
    return 1;
}

// Succeeds with a null handle, so under this row a null native handle is no sign of failure.
int none_create(const void*, int32_t, double, void** native)
{
    *native = nullptr;
    return 0;
}

// Leaves the handle as it is. With this slot, _ui_krn_font_get_sysdep_handle returns the same
// value as _ui_font_get_native.
int keep_native(void**)
{
    return 0;
}

int none_destroy(void*)
{
    return 0;
}

int none_describe(void*, const char** family, int32_t* style, double* size)
{
    *family = "default";
    *style = UI_FONT_VALID;
    *size = 0;
    return 0;
}

int nothing()
{
    return 0;
}

// Serves the no-graphics row too, but only for refreshing: its roles are set up once and cannot be
// refreshed.
int failing_roles(ui_font_role_entry*)
{
    return -1;
}

// Used by both rows. The failure is not passed on to callers: fetched_once turns it into the
// shared empty array, so they see a count of 0. The same holds for the pairs below.
int failing_ranges(void*, ui_unicode_range_t**)
{
    return -1;
}

int failing_pairs(void*, ui_kern_pair_t**)
{
    return -1;
}

int failing_find_file(const char*, int32_t, int32_t, char**)
{
    return -1;
}

int failing_add_private(const char16_t*, const void*, int32_t)
{
    return -1;
}

int failing_init()
{
    return -1;
}

int failing_metrics(void*, int32_t*, int32_t*, int32_t*)
{
    return -1;
}

int failing_check_kerning_pair(void*, ui_kern_pair_t*, int32_t)
{
    return 0;
}

int failing_create(const void*, int32_t, double, void**)
{
    return -1;
}

int failing_describe(void*, const char**, int32_t*, double*)
{
    return -1;
}

// Roles, metrics and creation succeed here so that text can be laid out without a display, while
// ranges, pairs, refreshing and the file search fail.
const ui_font_driver s_no_fonts = {
    .add_private = none_add_private,
    .init = none_init,
    .setup_roles = none_setup_roles,
    .refresh_roles = failing_roles,
    .get_metrics = none_metrics,
    .get_unicode_ranges = failing_ranges,
    .get_kerning_pairs = failing_pairs,
    .check_kerning_pair = none_check_kerning_pair,
    .create = none_create,
    .export_native = keep_native,
    .destroy = none_destroy,
    .describe = none_describe,
    .reserved = nothing,
    .find_file = failing_find_file,
};

// Whatever would yield a font or a measure fails, but export and destroy still succeed, so
// cleaning up needs no special case.
const ui_font_driver s_failing_fonts = {
    .add_private = failing_add_private,
    .init = failing_init,
    .setup_roles = failing_roles,
    .refresh_roles = failing_roles,
    .get_metrics = failing_metrics,
    .get_unicode_ranges = failing_ranges,
    .get_kerning_pairs = failing_pairs,
    .check_kerning_pair = failing_check_kerning_pair,
    .create = failing_create,
    .export_native = keep_native,
    .destroy = none_destroy,
    .describe = failing_describe,
    .reserved = nothing,
    .find_file = failing_find_file,
};

// The metrics cache with width, height and ascent known; null on failure.
ui_font_metrics_t* known_metrics(ui_font font)
{
    ui_font_metrics_t* metrics = _ui_krn_font_entry_metrics(font);
    if (metrics == nullptr)
        return nullptr;
    // Ascent has no unknown mark of its own, which is enough because all three values are stored
    // together below.
    if (metrics->char_width != kUnknown && metrics->height != kUnknown)
        return metrics;
    int32_t width = 0;
    int32_t height = 0;
    int32_t ascent = 0;
    // A failure leaves the cache unmeasured, so the next call asks the driver again.
    if (gfx_font_row().get_metrics(_ui_krn_font_entry_handle(font), &width, &height, &ascent) != 0)
        return nullptr;
    // Values are narrowed to 16 bits. Ascent is kept signed, the other two unsigned.
    metrics->char_width = static_cast<uint16_t>(width);
    metrics->height = static_cast<uint16_t>(height);
    metrics->ascent = static_cast<int16_t>(ascent);
    return metrics;
}

int component_info(db_handle component, const char** family, int32_t* style, int32_t* size)
{
    if (!_ui_krn_has_attr(component, ATTR_FONT))
        return -1;
    // The size is read as a double and handed out in whole points with the fraction cut off, so
    // 10.5 becomes 10. The family points into the shared buffer of _ui_font_get_info.
    double points = 0;
    if (_ui_font_get_info(_ui_attr_retrieve_int(component, ATTR_FONT), family, style, &points) == -1)
        return -1;
    if (size != nullptr)
        *size = static_cast<int32_t>(points);
    return 0;
}

int attrs_changed(db_handle component)
{
    // Passing no family, style or size makes the update read all three from the component's
    // attributes.
    return _ui_font_update_component(component, nullptr, 0, 0);
}

int class_changed(db_handle component)
{
    // A new class needs the full reset: while ATTR_FONT still holds a font, the update would start
    // from that and not look at the class.
    return _ui_font_reset_component(component);
}

// A cache array fetched from the driver on first use; a failure or an empty
// answer keeps the shared empty array. The array's length.
template <typename T>
int32_t fetched_once(ui_font font, T** cache, int (*fetch)(void*, T**), T* empty, const T** out)
{
    // Null means not asked yet. Once filled, the cache is not null even for a font without data,
    // so the driver is asked once until the metrics are freed.
    if (*cache == nullptr) {
        T* fetched = nullptr;
        // Failure and an empty array are treated alike: what was fetched is released and the
        // shared array put in its place.
        if (fetch(_ui_krn_font_entry_handle(font), &fetched) != 0 || xar_count(&fetched) == 0) {
            xar_free(&fetched);
            fetched = empty;
        }
        *cache = fetched;
    }
    // The caller borrows the cached array and must not free it; it is valid until
    // gfx_font_free_metrics runs for this font.
    if (out != nullptr)
        *out = *cache;
    return xar_count(cache);
}

template <typename T>
void insert_sorted_unique(T** values, int32_t* count, T value)
{
    // The values must be sorted already and the array must have room for one more, since it does
    // not grow here. Callers allocate for every entry up front. Adding 2 to 0, 1, 3 finds the 3,
    // moves it up one place and gives 0, 1, 2, 3; adding 1 changes nothing.
    T* end = *values + *count;
    T* at = std::lower_bound(*values, end, value);
    if (at != end && *at == value)
        return;
    // The old and new places overlap, so this has to be memmove and not memcpy.
    std::memmove(at + 1, at, sizeof(T) * static_cast<size_t>(end - at));
    *at = value;
    ++*count;
}

} // namespace

const ui_font_driver* _ui_font_driver(int32_t display_kind)
{
    if (display_kind == UI_DISPLAY_NONE)
        return &s_no_fonts;
    if (display_kind == UI_DISPLAY_WINDOWS)
        return _uint_font_driver();
    // Other display kinds still get a full row, so callers can use a slot without testing for null
    // and see an ordinary failure.
    return &s_failing_fonts;
}

const ui_font_driver& gfx_font_row()
{
    // The row is looked up at each call, so it follows the display kind in force at that moment.
    return *_ui_font_driver(_ui_get_display_kind());
}

void gfx_font_free_metrics(ui_font font)
{
    ui_font_metrics_t* metrics = gfx_font_entry_metrics_if_made(font);
    if (metrics == nullptr)
        return;
    freemem(metrics->wide_advance);
    freemem(metrics->wide_overhang);
    gfx_text_shaped_cache_free(metrics->shaped);
    // The shared empty array is still used by other fonts, so only an array of the font's own may
    // be freed. The ranges follow the same rule.
    if (metrics->kerning != shared_empty_pairs())
        xar_free(&metrics->kerning);
    if (metrics->ranges != shared_empty_ranges())
        xar_free(&metrics->ranges);
    // Freed last, because its members are read above. The entry is then cleared, so that it no
    // longer points to freed memory.
    freemem(metrics);
    (void)_ui_krn_font_entry_set_metrics(font, nullptr);
}

int _ui_font_get_info(ui_font font, const char** family, int32_t* style, double* size)
{
    // One buffer serves all callers: the family pointer handed out is overwritten by the next
    // successful call for any font, even one that asked for the style alone. Keep a copy if the
    // name is needed longer.
    static char s_name[kNameBuffer];
    int32_t entry_style = 0;
    double entry_size = 0;
    const char* name = gfx_font_family_name(font);
    // Both parts must be known before anything is written, so on failure the outputs and the
    // buffer keep their contents.
    if (name == nullptr || gfx_font_entry_style_size(font, &entry_style, &entry_size) == -1)
        return -1;
    // strncpy writes no closing zero when the name fills the space, hence the line after it.
    std::strncpy(s_name, name, sizeof s_name - 1);
    s_name[sizeof s_name - 1] = '\0';
    if (family != nullptr)
        *family = s_name;
    if (style != nullptr)
        *style = entry_style;
    if (size != nullptr)
        *size = entry_size;
    return 0;
}

int32_t _ui_font_get_style(ui_font font)
{
    int32_t style = 0;
    // Goes through the full query, so it also overwrites the shared name buffer.
    return _ui_font_get_info(font, nullptr, &style, nullptr) == 0 ? style : -1;
}

void* _ui_font_get_native(ui_font font)
{
    return _ui_krn_font_entry_handle(font);
}

void* _ui_krn_font_get_sysdep_handle(ui_font font)
{
    // The driver works on a local copy of the handle. It may swap it for another form while the
    // entry's own handle stays unchanged.
    void* native = _ui_krn_font_entry_handle(font);
    (void)gfx_font_row().export_native(&native);
    return native;
}

int _ui_font_get_metrics(ui_font font, int32_t* width, int32_t* height)
{
    const ui_font_metrics_t* metrics = known_metrics(font);
    if (metrics == nullptr)
        return -1;
    if (width != nullptr)
        *width = metrics->char_width;
    if (height != nullptr)
        *height = metrics->height;
    return 0;
}

int32_t _ui_font_get_char_width(ui_font font)
{
    const ui_font_metrics_t* metrics = known_metrics(font);
    // The cached width is unsigned, so -1 cannot be mistaken for a measured value; the height
    // works the same way.
    return metrics != nullptr ? metrics->char_width : -1;
}

int32_t _ui_font_get_height(ui_font font)
{
    const ui_font_metrics_t* metrics = known_metrics(font);
    return metrics != nullptr ? metrics->height : -1;
}

int32_t _ui_font_get_ascent(ui_font font)
{
    const ui_font_metrics_t* metrics = known_metrics(font);
    return metrics != nullptr ? metrics->ascent : -1;
}

int32_t _ui_font_get_descent(ui_font font)
{
    const ui_font_metrics_t* metrics = known_metrics(font);
    // What remains of the height below the ascent.
    return metrics != nullptr ? metrics->height - metrics->ascent : -1;
}

int32_t _ui_font_get_kerning_pairs(ui_font font, const ui_kern_pair_t** pairs)
{
    ui_font_metrics_t* metrics = _ui_krn_font_entry_metrics(font);
    if (metrics == nullptr)
        return -1;
    // The address of the cache field is passed, so the fetched array stays with the font's
    // metrics. The return value is the number of pairs, 0 for a font without them.
    return fetched_once(font, &metrics->kerning, gfx_font_row().get_kerning_pairs, shared_empty_pairs(), pairs);
}

int32_t _ui_font_get_unicode_ranges(ui_font font, const ui_unicode_range_t** ranges)
{
    ui_font_metrics_t* metrics = _ui_krn_font_entry_metrics(font);
    if (metrics == nullptr)
        return -1;
    return fetched_once(font, &metrics->ranges, gfx_font_row().get_unicode_ranges, shared_empty_ranges(), ranges);
}

int _ui_font_check_kerning_pair(ui_font font, ui_kern_pair_t* pair, int32_t predicted)
{
    return gfx_font_row().check_kerning_pair(_ui_krn_font_entry_handle(font), pair, predicted);
}

// Works out the font a component should have and stores it. Arguments come before attributes, and
// a null family, a style of 0 or a size of 0 or less means not given. The result is 1 only when
// the attribute was written.
int _ui_font_update_component(db_handle component, const char* family, int32_t style, double size)
{
    const ui_font current = _ui_krn_has_attr(component, ATTR_FONT) ? _ui_attr_retrieve_int(component, ATTR_FONT)
                                                                   : UI_FONT_NONE;
    // Without a current font the work starts from a role: the component's font class if it has
    // one, else the default role.
    const ui_font base = current != UI_FONT_NONE
                             ? current
                             : _ui_krn_logical_font(_ui_krn_has_attr(component, ATTR_FONT_CLASS)
                                                        ? _ui_attr_retrieve_int(component, ATTR_FONT_CLASS)
                                                        : UI_FONT_ROLE_DEFAULT);
    ui_font font = base;
    // A component without a name attribute cannot carry wishes of its own, so it keeps the base
    // font and the arguments have no effect.
    if (_ui_krn_has_attr(component, ATTR_FONT_NAME)) {
        bool changed = false;
        const char* name = nullptr;
        if (family != nullptr && family[0] != '\0') {
            name = family;
            changed = true;
        } else {
            (void)_ui_attr_retrieve(component, ATTR_FONT_NAME, &name);
            // An empty name attribute does not count as a wish for another family.
            changed = name != nullptr && name[0] != '\0';
        }
        if (style == 0 && _ui_krn_has_attr(component, ATTR_FONT_STYLE))
            style = _ui_attr_retrieve_int(component, ATTR_FONT_STYLE);
        changed = changed || style != 0;
        if (size <= 0 && _ui_krn_has_attr(component, ATTR_FONT_SIZE))
            size = _ui_attr_retrieve_double(component, ATTR_FONT_SIZE);
        // With nothing but a size, the name is passed as null: no names, style 0 and size 12
        // derive from the base with null, 0 and 12. With no wish at all the base is used as it is.
        if (size > 0 || changed)
            font = _ui_font_derive(base, changed ? name : nullptr, style, size);
    }
    // An unchanged font is not written again. A component without the attribute has no place to
    // store the result.
    if (font == current || !_ui_krn_has_attr(component, ATTR_FONT))
        return 0;
    (void)_ui_attr_modify_int(component, ATTR_FONT, font);
    return 1;
}

int _ui_font_reset_component(db_handle component)
{
    // The old font is cleared before the update below; otherwise it would serve as the base again
    // and the class would not count.
    if (!_ui_krn_has_attr(component, ATTR_FONT))
        return 0;
    (void)_ui_attr_modify_int(component, ATTR_FONT, UI_FONT_NONE);
    double size = 0;
    const double font_size =
        _ui_krn_has_attr(component, ATTR_FONT_SIZE) ? _ui_attr_retrieve_double(component, ATTR_FONT_SIZE) : 0;
    const bool high_dpi = _ui_krn_has_attr(component, ATTR_HIGH_DPI_ENABLED) &&
                          _ui_attr_retrieve_int(component, ATTR_HIGH_DPI_ENABLED) != 0;
    // A size is scaled here only when scaling is on, the component does not handle high DPI itself
    // and it has a size of its own. A size of 10 with a scale of 384 gives 10 * 384 / 256 = 15. In
    // the other cases size stays 0 and the update reads the attribute unscaled.
    if (_ui_krn_seam_get_scale_setting() != kNoScale && !high_dpi && font_size > 0)
        size = font_size * _ui_krn_seam_scale_init(256) / 256;
    return _ui_font_update_component(component, nullptr, 0, size);
}

int _ui_font_list_families(int32_t, double, int32_t* count, char*** names)
{
    int32_t total = 0;
    db_handle* families = nullptr;
    if (_ui_krn_font_family_list(&total, &families) == -1)
        return -1;
    if (count != nullptr)
        *count = total;
    // The one extra slot keeps the request above zero bytes when there are no families. The array
    // and each name in it are copies that belong to the caller, who goes by the count.
    if (names != nullptr) {
        *names = static_cast<char**>(getmem(sizeof(char*) * static_cast<size_t>(total + 1)));
        for (int32_t i = 0; i < total; ++i)
            (*names)[i] = cstr_dup(db_key_name(families[i]));
    }
    // The handle list was made for this call and is released once the names are copied.
    freemem(families);
    return 0;
}

int _ui_font_list_styles(const char* family, double, int32_t* count, int32_t** styles)
{
    const db_handle key = _ui_krn_font_family_find(family);
    int32_t total = 0;
    db_handle* entries = nullptr;
    // An unknown family skips this and leaves total at 0, so the caller gets an empty list and a
    // result of 0.
    if (key != DB_HANDLE_ERROR)
        (void)_ui_krn_get_subkeys(key, &total, &entries);
    // Sized for the case that every entry has a different style, which insert_sorted_unique
    // depends on.
    auto* found = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(total + 1)));
    int32_t n = 0;
    for (int32_t i = 0; i < total; ++i) {
        int32_t style = 0;
        double size = 0;
        // Entries whose style cannot be read are left out without failing the listing.
        if (gfx_font_entry_style_size(static_cast<ui_font>(entries[i]), &style, &size) == 0)
            insert_sorted_unique(&found, &n, style);
    }
    freemem(entries);
    if (count != nullptr)
        *count = n;
    // The array passes to the caller, even when it holds no styles; if only the count was wanted
    // it is freed here.
    if (styles != nullptr)
        *styles = found;
    else
        freemem(found);
    return 0;
}

int _ui_font_list_sizes(const char* family, int32_t style, int32_t* count, double** sizes)
{
    const db_handle key = _ui_krn_font_family_find(family);
    int32_t total = 0;
    db_handle* entries = nullptr;
    if (key != DB_HANDLE_ERROR)
        (void)_ui_krn_get_subkeys(key, &total, &entries);
    auto* found = static_cast<double*>(getmem(sizeof(double) * static_cast<size_t>(total + 1)));
    int32_t n = 0;
    for (int32_t i = 0; i < total; ++i) {
        int32_t entry_style = 0;
        double size = 0;
        if (gfx_font_entry_style_size(static_cast<ui_font>(entries[i]), &entry_style, &size) == -1)
            continue;
        // All bits of the mask must be set, not just some of them.
        const bool any_style = (entry_style & UI_FONT_ANY_STYLE) == UI_FONT_ANY_STYLE;
        // A style of -1 lists the sizes of every entry. Otherwise an entry counts if its style is
        // equal or if it fits any style. Sizes are compared exactly, so 10 and 10.5 are both
        // listed.
        if (style == -1 || entry_style == style || any_style)
            insert_sorted_unique(&found, &n, size);
    }
    freemem(entries);
    if (count != nullptr)
        *count = n;
    if (sizes != nullptr)
        *sizes = found;
    else
        freemem(found);
    return 0;
}

void _ui_font_fill_queries(ui_gfx_queries* queries)
{
    queries->font_get_component_info = component_info;
    queries->font_attrs_changed = attrs_changed;
    queries->font_class_changed = class_changed;
    queries->font_init = _ui_font_init;
    queries->font_close = _ui_font_close;
    // Lambdas without captures convert to plain function pointers, so they can sit in the table
    // beside the named functions.
    queries->font_get_role_table = [] { return static_cast<const ui_font_role_entry*>(_ui_font_get_role_table()); };
    // Takes a role to its logical font and from there to the exported handle, so the kernel side
    // gets the form the driver gives out.
    queries->font_role_native = [](int32_t role) { return _ui_krn_font_get_sysdep_handle(_ui_krn_logical_font(role)); };
}
