// The font database: family keys under UI_FONT_FONTS, their entries kept
// sorted by size then style, the entries' values and metrics caches, the
// role values and the fallback list of UI_FONT.
#include "ui/graphics/gfx_font.h"

#include <cstdio>
#include <cstring>

#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/internal/gfx_font_internal.h"
#include "ui/graphics/internal/gfx_keys.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Keeps fonts as database keys: a family key holds entry keys, and an entry holds five values
// named by the numbers below. Everything starts from two root keys, one for the families and one
// whose value 0 is the fallback list and whose values 1 to 7 are the roles. Adding goes from name
// to family to entry and hands back an existing entry rather than a second one with the same style
// and size. The native font and the metrics begin as null and are filled in later through the
// handle. The search for an entry relies on the entries of a family staying sorted, so new ones
// must go through _ui_krn_font_add_entry.
enum : int32_t {
    ENTRY_STYLE = 0,
    ENTRY_SIZE = 1,
    ENTRY_TEMPLATE = 2,
    ENTRY_NATIVE = 3,
    ENTRY_METRICS = 4,
};

// Indexed by role, so the order must follow the UI_FONT_ROLE_ constants. The font parser compares
// words against these names with "font" added, as in "menufont", after lower-casing the text, so
// they must stay lower case.
constexpr const char* kRoleNames[UI_FONT_ROLE_COUNT] = {"default", "menu", "popuphelp", "message",
                                                        "titlebar", "fixed", "desktop"};
constexpr ui_hidden_name kTraceSwitch = ui_hide_name("UI_FONT_TRACE");

db_handle fonts_root()
{
    static db_handle s_key = DB_HANDLE_ERROR;
    return gfx_kept_key(&s_key, "/UI/UI_KERNEL/UI_FONT", "UI_FONT");
}

db_handle families_root()
{
    static db_handle s_key = DB_HANDLE_ERROR;
    return gfx_kept_key(&s_key, "/UI/UI_KERNEL/UI_FONT/UI_FONT_FONTS", "UI_FONT_FONTS");
}

int font_trace()
{
    // -1 means the switch has not been read yet. It is read once, so a later change of the
    // environment has no effect.
    static int s_trace = -1;
    if (s_trace == -1) {
        const char* value = _ui_getenv_hidden(kTraceSwitch);
        s_trace = value != nullptr && (value[0] == 'T' || value[0] == 't') ? 1 : 0;
    }
    return s_trace;
}

// Null stands for three cases alike: the handle is no key, the value is missing, or the stored
// pointer is itself null. Callers that must tell them apart have to check the handle first, as
// _ui_krn_font_entry_metrics does.
void* entry_pointer(ui_font font, int32_t name)
{
    void* pointer = nullptr;
    if (!db_is_key_handle(static_cast<db_handle>(font)))
        return nullptr;
    const db_handle value = db_value_by_name(static_cast<db_handle>(font), name);
    if (value == DB_HANDLE_ERROR || db_retrieve_value(value, &pointer) == nullptr)
        return nullptr;
    return pointer;
}

int set_entry_pointer(ui_font font, int32_t name, void* pointer)
{
    // The address of the pointer is passed because the value's data is the pointer itself, not
    // what it points to.
    return db_modify_value_by_name(static_cast<db_handle>(font), name, &pointer, 0) == 1 ? 0 : -1;
}

// The fallback list's array value.
db_handle fallback_value()
{
    return db_value_by_name(fonts_root(), 0);
}

} // namespace

// Writes the outputs only once both values are found, so on -1 they keep what the caller put
// there.
int gfx_font_entry_style_size(ui_font font, int32_t* style, double* size)
{
    const auto key = static_cast<db_handle>(font);
    if (!db_is_key_handle(key))
        return -1;
    const db_handle style_value = db_value_by_name(key, ENTRY_STYLE);
    const db_handle size_value = db_value_by_name(key, ENTRY_SIZE);
    if (style_value == DB_HANDLE_ERROR || size_value == DB_HANDLE_ERROR)
        return -1;
    (void)db_retrieve_value(style_value, style);
    (void)db_retrieve_value(size_value, size);
    return 0;
}

const char* gfx_font_family_name(ui_font font)
{
    if (!db_is_key_handle(static_cast<db_handle>(font)))
        return nullptr;
    // An entry's own name is just a number; the name people know is that of the key above it.
    return db_key_name(db_parent_key(static_cast<db_handle>(font)));
}

db_handle gfx_font_families_key()
{
    return families_root();
}

int gfx_font_tracing()
{
    return font_trace();
}

db_handle _ui_krn_font_family_find(const char* name)
{
    const db_handle families = families_root();
    if (families == DB_HANDLE_ERROR || name == nullptr)
        return DB_HANDLE_ERROR;
    return db_subkey_by_name(families, name);
}

db_handle _ui_krn_font_family(const char* name)
{
    const db_handle found = _ui_krn_font_family_find(name);
    // The test for a null name is needed here because the find also answers DB_HANDLE_ERROR for
    // null, which would otherwise lead on to adding a family without a name.
    if (found != DB_HANDLE_ERROR || name == nullptr)
        return found;
    const db_handle family = db_add_subkey(families_root(), name, DB_KEYCLASS_PLAIN);
    if (family != DB_HANDLE_ERROR && font_trace())
        uimsg_info(UIMSG_UI_INTERNAL, "Adding font \"%s\"\n", name);
    return family;
}

// Binary search over entries ordered by size, then by style. With sizes 8, 10, 12 and a request
// for 11, the probes hit 10 and then 12 and end with low at 2; the new key is appended at index 3
// and moved before index 2.
ui_font _ui_krn_font_add_entry(db_handle family, int32_t style, double size, void* template_font)
{
    const int32_t count = db_subkey_count(family);
    if (count < 0)
        return UI_FONT_NONE;
    int32_t low = 0;
    int32_t high = count - 1;
    while (low <= high) {
        const int32_t probe = (low + high + 1) / 2;
        const auto entry = static_cast<ui_font>(db_subkey_by_index(family, probe));
        int32_t entry_style = 0;
        double entry_size = 0;
        if (gfx_font_entry_style_size(entry, &entry_style, &entry_size) == -1)
            return UI_FONT_NONE;
        // Sizes are compared exactly, so 9.5 and 9.51 become two entries. A caller that wants them
        // shared must round first, as _ui_font_find_family does.
        if (entry_style == style && entry_size == size)
            return entry;
        if (entry_size > size || (entry_size == size && entry_style > style))
            high = probe - 1;
        else
            low = probe + 1;
    }
    char name[16];
    // The name is the number of entries at the time of adding. The move below changes the position
    // but not the name, so a name says nothing about the order.
    std::snprintf(name, sizeof name, "%d", count);
    const db_handle entry = db_add_subkey(family, name, DB_KEYCLASS_DIRECT);
    const void* none = nullptr;
    if (entry == DB_HANDLE_ERROR || db_add_value(entry, ENTRY_STYLE, DB_TYPE_INT32, db_int_data(style), 0) ==
                                        DB_HANDLE_ERROR ||
        db_add_value(entry, ENTRY_SIZE, DB_TYPE_FLOAT, &size, 0) == DB_HANDLE_ERROR ||
        db_add_value(entry, ENTRY_TEMPLATE, DB_TYPE_VOID, &template_font, 0) == DB_HANDLE_ERROR ||
        db_add_value(entry, ENTRY_NATIVE, DB_TYPE_VOID, &none, 0) == DB_HANDLE_ERROR ||
        db_add_value(entry, ENTRY_METRICS, DB_TYPE_VOID, &none, 0) == DB_HANDLE_ERROR) {
        // A half-made entry must not stay: the search above gives up on the whole family as soon
        // as it probes an entry without a style or size.
        if (entry != DB_HANDLE_ERROR)
            (void)db_del_key(entry);
        return UI_FONT_NONE;
    }
    // When low equals count the new key is already last, where it was appended.
    if (low != count)
        (void)db_move_key_by_index(family, DB_BEFORE, low, count);
    return static_cast<ui_font>(entry);
}

ui_font _ui_krn_font_add(const char* name, int32_t style, double size, void* template_font)
{
    const db_handle family = _ui_krn_font_family(name);
    if (family == DB_HANDLE_ERROR)
        return UI_FONT_NONE;
    return _ui_krn_font_add_entry(family, style, size, template_font);
}

int _ui_krn_font_entry_info(ui_font font, db_handle* family, int32_t* style, double* size, void** template_font)
{
    int32_t entry_style = 0;
    double entry_size = 0;
    if (gfx_font_entry_style_size(font, &entry_style, &entry_size) == -1)
        return -1;
    if (family != nullptr)
        *family = db_parent_key(static_cast<db_handle>(font));
    if (style != nullptr)
        *style = entry_style;
    if (size != nullptr)
        *size = entry_size;
    if (template_font != nullptr)
        *template_font = entry_pointer(font, ENTRY_TEMPLATE);
    return 0;
}

void* _ui_krn_font_entry_handle(ui_font font)
{
    return entry_pointer(font, ENTRY_NATIVE);
}

int _ui_krn_font_entry_set_handle(ui_font font, void* native)
{
    return set_entry_pointer(font, ENTRY_NATIVE, native);
}

// Null means the handle is no usable entry; an entry without metrics gets a new block with the
// widths and the height marked unknown.
ui_font_metrics_t* _ui_krn_font_entry_metrics(ui_font font)
{
    // Checked before allocating, since entry_pointer gives null both for a bad handle and for
    // metrics not made yet.
    if (!db_is_key_handle(static_cast<db_handle>(font)) || db_value_by_name(static_cast<db_handle>(font), ENTRY_METRICS) == DB_HANDLE_ERROR)
        return nullptr;
    auto* metrics = static_cast<ui_font_metrics_t*>(entry_pointer(font, ENTRY_METRICS));
    if (metrics != nullptr)
        return metrics;
    metrics = static_cast<ui_font_metrics_t*>(getmem(sizeof(ui_font_metrics_t)));
    metrics->char_width = 0xFFFF;
    metrics->height = 0xFFFF;
    for (int32_t i = 0; i < 256; ++i) {
        metrics->advance[i] = 0xFFFF;
        metrics->overhang[i] = 0xFFFF;
    }
    // If the block cannot be stored, no entry owns it, so it is released here.
    if (_ui_krn_font_entry_set_metrics(font, metrics) == -1) {
        freemem(metrics);
        return nullptr;
    }
    return metrics;
}

int _ui_krn_font_entry_set_metrics(ui_font font, ui_font_metrics_t* metrics)
{
    return set_entry_pointer(font, ENTRY_METRICS, metrics);
}

// For callers that want existing metrics only; unlike _ui_krn_font_entry_metrics it allocates
// nothing and gives null when none were made.
ui_font_metrics_t* gfx_font_entry_metrics_if_made(ui_font font)
{
    return static_cast<ui_font_metrics_t*>(entry_pointer(font, ENTRY_METRICS));
}

void* gfx_font_entry_template(ui_font font)
{
    return entry_pointer(font, ENTRY_TEMPLATE);
}

int _ui_krn_get_subkeys(db_handle key, int32_t* count, db_handle** subkeys)
{
    const int32_t total = db_subkey_count(key);
    if (total < 0)
        return -1;
    if (count != nullptr)
        *count = total;
    // With no array wanted the call is a plain count. Otherwise the array gets one element more
    // than the total, so a key without subkeys still asks for a block of non-zero size.
    if (subkeys == nullptr)
        return 0;
    *subkeys = static_cast<db_handle*>(getmem(sizeof(db_handle) * static_cast<size_t>(total + 1)));
    for (int32_t i = 0; i < total; ++i)
        (*subkeys)[i] = db_subkey_by_index(key, i);
    return 0;
}

int _ui_krn_font_family_list(int32_t* count, db_handle** families)
{
    int32_t total = 0;
    db_handle* keys = nullptr;
    if (_ui_krn_get_subkeys(families_root(), &total, &keys) == -1)
        return -1;
    // Insertion sort on the copied array; the order of the keys in the database does not change.
    for (int32_t i = 1; i < total; ++i) {
        const db_handle key = keys[i];
        const auto* name = reinterpret_cast<const unsigned char*>(db_key_name(key));
        int32_t at = i;
        while (at > 0 && std::strcmp(reinterpret_cast<const char*>(name), db_key_name(keys[at - 1])) < 0) {
            keys[at] = keys[at - 1];
            --at;
        }
        keys[at] = key;
    }
    if (count != nullptr)
        *count = total;
    if (families != nullptr)
        *families = keys;
    else
        freemem(keys);
    return 0;
}

// On 0 the caller's pointer is left alone. The array belongs to the database, so fetch it again
// after adding or removing a font.
int32_t _ui_krn_font_list(const ui_font** fonts)
{
    int32_t* elements = nullptr;
    int32_t count = 0;
    const db_handle value = fallback_value();
    if (value == DB_HANDLE_ERROR || db_value_info_count(value, &count) == 0)
        return 0;
    (void)db_retrieve_value(value, &elements);
    if (fonts != nullptr)
        *fonts = elements;
    return count;
}

// A font already in the list counts as success and keeps its place.
int _ui_krn_font_list_add(ui_font font)
{
    const ui_font* fonts = nullptr;
    const int32_t count = _ui_krn_font_list(&fonts);
    for (int32_t i = 0; i < count; ++i)
        if (fonts[i] == font)
            return 0;
    return db_append_to_value_array(fallback_value(), &font, 1) == 1 ? 0 : -1;
}

int _ui_krn_font_list_remove(ui_font font)
{
    const ui_font* fonts = nullptr;
    const int32_t count = _ui_krn_font_list(&fonts);
    for (int32_t i = 0; i < count; ++i)
        if (fonts[i] == font)
            return db_remove_from_value_array(fallback_value(), i, 1) == 1 ? 0 : -1;
    return 0;
}

ui_font _ui_krn_logical_font(int32_t role)
{
    int32_t font = UI_FONT_NONE;
    if (role < 0 || role >= UI_FONT_ROLE_COUNT)
        return UI_FONT_NONE;
    // Value 0 of this key is the fallback list, so the roles are shifted by one: the menu role, 1,
    // is value 2.
    const db_handle value = db_value_by_name(fonts_root(), role + 1);
    if (value == DB_HANDLE_ERROR || db_retrieve_value(value, &font) == nullptr)
        return UI_FONT_NONE;
    return font;
}

int _ui_krn_set_logical_font(int32_t role, ui_font font)
{
    if (role < 0 || role >= UI_FONT_ROLE_COUNT ||
        db_modify_value_by_name(fonts_root(), role + 1, db_int_data(font), 0) == 0)
        return -1;
    const char* family = nullptr;
    int32_t style = 0;
    double size = 0;
    // The role is already stored here; a font that cannot be described only loses the message
    // below, so the result is still 0.
    if (_ui_font_get_info(font, &family, &style, &size) == -1)
        return 0;
    // Names one weight at most, with bold before semibold before light. The mask 0x3E below covers
    // condensed, italic and the three weights, so "regular" appears only when none of them is set.
    const char* weight = (style & UI_FONT_BOLD) != 0       ? " bold"
                         : (style & UI_FONT_SEMIBOLD) != 0 ? " semibold"
                         : (style & UI_FONT_LIGHT) != 0    ? " light"
                                                           : "";
    uimsg_info(UIMSG_UI_INTERNAL, "Using \"%s\"%s%s%s%s %.1f point as the %s font\n", family, weight,
               (style & UI_FONT_CONDENSED) != 0 ? " condensed" : "", (style & UI_FONT_ITALIC) != 0 ? " italic" : "",
               (style & 0x3E) == 0 ? " regular" : "", size, _ui_krn_logical_font_name(role));
    return 0;
}

const char* _ui_krn_logical_font_name(int32_t role)
{
    // A role out of range gets the name of the default role instead of null.
    return role >= 0 && role < UI_FONT_ROLE_COUNT ? kRoleNames[role] : kRoleNames[0];
}
