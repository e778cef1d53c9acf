// Logical font roles (settings, bound functions, system fonts and the
// scaled default size), private fonts, fallback families, and the font
// start, refresh and shutdown.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/services/qor_registry.h"
#include "ui/database/db_key.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_label.h"
#include "ui/graphics/internal/gfx_font_internal.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// A role's font is resolved by searching for its text along a chain of roles, then trying a scaled
// default size, then settling for the system font. Private fonts and fallback names given before
// start are only recorded. Init then hands the private fonts to the driver, lets it set up the
// role table, applies each row and drains the fallback queue, in that order. The first row of the
// role table doubles as the started flag, which close clears, so later fallback calls queue names
// again. A scale setting equal to this constant means no default size is computed.
constexpr int32_t kRoleNoScale = 256;

// The driver receives this table for writing at init and refresh. Loops stop at the
// UI_FONT_ROLE_END row, so it must stay last.
ui_font_role_entry s_roles[] = {
    {UI_FONT_ROLE_DEFAULT, UI_FONT_NONE}, {UI_FONT_ROLE_MENU, UI_FONT_NONE},    {UI_FONT_ROLE_DESKTOP, UI_FONT_NONE},
    {UI_FONT_ROLE_POPUPHELP, UI_FONT_NONE}, {UI_FONT_ROLE_MESSAGE, UI_FONT_NONE}, {UI_FONT_ROLE_TITLEBAR, UI_FONT_NONE},
    {UI_FONT_ROLE_FIXED, UI_FONT_NONE}, {UI_FONT_ROLE_END, UI_FONT_NONE},
};

// The next role of each role's search chain, and the cached size of the
// roles that end a chain (0 not computed, -1 none).
constexpr int32_t kNextRole[UI_FONT_ROLE_COUNT] = {UI_FONT_ROLE_END, 0, 0, 0, 0, UI_FONT_ROLE_END, 0};
// A nonzero entry is never recomputed and close leaves it alone, so the first system font measured
// decides the size for every role whose chain ends there.
int32_t s_cached_size[UI_FONT_ROLE_COUNT] = {};

struct PrivateFont {
    char16_t* name;
    const void* image;
    int32_t size;
};

// Entries stay after init and close, so a later init hands them to the driver again.
PrivateFont* s_private = nullptr;
// Owns its name copies. It is filled only while the fonts are not started.
char** s_fallback_queue = nullptr;

bool fonts_started()
{
    return s_roles[0].value != UI_FONT_NONE;
}

// The setting or bound function of a role: its font text, or null.
const char* role_font_text(int32_t role)
{
    char name[64];
    std::snprintf(name, sizeof name, "UI_%s%s_FONT", "", _ui_krn_logical_font_name(role));
    // Only the setting name is upper-cased; the bound name below keeps the case of the logical
    // name. The cast matters because toupper is undefined for negative char values.
    for (char* c = name; *c != '\0'; ++c)
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    if (const char* setting = _ui_getenv(name))
        return setting;
    std::snprintf(name, sizeof name, "get_dialog_%s%s_font", "", _ui_krn_logical_font_name(role));
    if (!qor_is_bound(name))
        return nullptr;
    using SpecificationFn = const char*();
    return reinterpret_cast<SpecificationFn*>(reinterpret_cast<void (*)()>(qor_call(name)))();
}

void report_private(bool loaded, const PrivateFont& font)
{
    const char* verb = loaded ? "Loaded" : "Failed to load";
    auto report = [&](const char* format, auto... arguments) {
        if (loaded)
            uimsg_info(UIMSG_APPLICATION, format, verb, arguments...);
        else
            uimsg_error(UIMSG_APPLICATION, format, verb, arguments...);
    };
    // Fonts recorded without an image, as _ui_font_add_private_file does, are reported by name
    // alone.
    if (font.image != nullptr && font.size > 0) {
        if (font.name != nullptr)
            report("%s private font \"%ws\" from %p", font.name, font.image);
        else
            report("%s private font from %p", font.image);
    } else {
        report("%s private font \"%ws\"", font.name);
    }
}

// Ignores case. Scanning from the end matters while init drains the queue, since the entries below
// the current one are already freed.
int32_t queued_index(const char* name)
{
    for (int32_t i = xar_count(&s_fallback_queue) - 1; i >= 0; --i)
        if (btk_strcasecmp(s_fallback_queue[i], name) == 0)
            return i;
    return -1;
}

// The installed font of a fallback family in the default role's style and
// size, or none when the family is not installed under that name.
ui_font fallback_font(const char* name)
{
    const ui_font font = _ui_font_derive(_ui_krn_logical_font(UI_FONT_ROLE_DEFAULT), name, 0, 0);
    const char* family = nullptr;
    // The derived font may belong to another family than the one asked for, so the family it
    // reports is compared with the name, ignoring case.
    if (_ui_font_get_info(font, &family, nullptr, nullptr) == -1 || btk_strcasecmp(family, name) != 0)
        return UI_FONT_NONE;
    return font;
}

// Stops at the first role that fails; roles before it keep their new fonts.
int setup_roles_in_table()
{
    for (const ui_font_role_entry* row = s_roles; row->role != UI_FONT_ROLE_END; ++row)
        if (_ui_font_setup_role(row->role, row->value) == -1)
            return -1;
    return 0;
}

} // namespace

ui_font_role_entry* _ui_font_get_role_table()
{
    return s_roles;
}

ui_font _ui_font_setup_role_font(int32_t role, ui_font system_font)
{
    // The range check must come before role is used as an index into kNextRole and the size cache.
    if (_ui_get_display_kind() == UI_DISPLAY_NONE || role < 0 || role >= UI_FONT_ROLE_COUNT)
        return system_font;
    int32_t current = role;
    const char* font_text = nullptr;
    // Declared outside the block that fills it because font_text may point here until the
    // specification is parsed.
    char size_text[16];
    // With role 3, the text of role 3 is tried, then that of role 0, where the chain ends. The
    // nearest role with a text wins, and current ends as the slot for the cached size.
    for (;;) {
        font_text = role_font_text(current);
        if (font_text != nullptr || kNextRole[current] == UI_FONT_ROLE_END)
            break;
        current = kNextRole[current];
    }
    if (font_text == nullptr) {
        int32_t& cached = s_cached_size[current];
        // While the setting equals kRoleNoScale the slot stays 0, so a later call can still
        // compute it.
        if (cached == 0 && _ui_krn_seam_get_scale_setting() != kRoleNoScale) {
            double size = 0;
            // Set before the query so that a failed query is remembered and not repeated.
            cached = -1;
            if (_ui_font_get_info(system_font, nullptr, nullptr, &size) == 0) {
                // Sizes are passed with 8 fractional bits: size 10 goes in as 2560, and a result
                // of 3900 shifts down to 15, dropping the fraction. Results below 1 are stored as
                // -1.
                const int32_t scaled = _ui_krn_seam_scale_init(static_cast<int32_t>(size * 256)) >> 8;
                cached = scaled > 0 ? scaled : -1;
            }
        }
        if (cached < 1)
            return system_font;
        std::snprintf(size_text, sizeof size_text, "%d", cached);
        font_text = size_text;
    }
    return _ui_font_parse_spec(system_font, font_text, nullptr);
}

// The result of realizing the font is ignored; the role is assigned either way, and the return
// value is that of the assignment.
int _ui_font_setup_role(int32_t role, ui_font system_font)
{
    const ui_font font = _ui_font_setup_role_font(role, system_font);
    (void)_ui_font_realize(font, UI_FONT_VALID, 0);
    return _ui_krn_set_logical_font(role, font);
}

// Only records the font; _ui_font_init passes it to the driver. The image is kept as a pointer,
// not copied, so it must stay valid for every init.
int _ui_font_add_private(const char* name, const void* image, int32_t size)
{
    char16_t* wide = name != nullptr ? strtows_dup(name) : nullptr;
    for (int32_t i = 0; i < xar_count(&s_private); ++i) {
        const PrivateFont& known = s_private[i];
        // Image fonts match by address alone, whatever their name or size. Fonts without an image
        // match by name, ignoring case, and a missing name on either side counts as a match.
        const bool same = image != nullptr
                              ? known.image == image
                              : known.image == nullptr &&
                                    (wide == nullptr || known.name == nullptr || ct_wcsicmp(wide, known.name) == 0);
        if (same) {
            freemem(wide);
            return 0;
        }
    }
    // The array entry takes over the wide name, which is therefore freed only on the duplicate
    // path above.
    const PrivateFont font{wide, image, size};
    if (s_private == nullptr)
        s_private = static_cast<PrivateFont*>(xar_alloc(0, sizeof(PrivateFont), 8));
    (void)xar_append(&s_private, 1, &font);
    return 0;
}

int _ui_font_add_private_file(const char* name)
{
    return _ui_font_add_private(name, nullptr, 0);
}

int _ui_font_init()
{
    const ui_font_driver& row = gfx_font_row();
    // Private fonts go first so that those that load are available when role texts are parsed. A
    // failed load is reported but does not change the result.
    for (int32_t i = 0; i < xar_count(&s_private); ++i) {
        const PrivateFont& font = s_private[i];
        report_private(row.add_private(font.name, font.image, font.size) == 0, font);
    }
    (void)row.init();
    int result = 0;
    if (row.setup_roles(s_roles) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "Failed to initialize system dependent fonts");
        result = -1;
    } else {
        result = setup_roles_in_table();
    }
    // Runs after role setup because fallback_font derives from the default role's font. If the
    // first role is still unset, the add call finds the name already queued and adds nothing, and
    // the copy is still freed here.
    for (int32_t i = 0; i < xar_count(&s_fallback_queue); ++i) {
        (void)_ui_font_add_fallback(s_fallback_queue[i]);
        freemem(s_fallback_queue[i]);
    }
    xar_free(&s_fallback_queue);
    return result;
}

int _ui_font_refresh_roles()
{
    // A nonzero answer from the driver leaves the logical fonts as they are and is not treated as
    // a failure.
    if (gfx_font_row().refresh_roles(s_roles) != 0)
        return 0;
    return setup_roles_in_table();
}

int _ui_font_close()
{
    int32_t count = 0;
    db_handle* families = nullptr;
    (void)_ui_krn_font_family_list(&count, &families);
    for (int32_t i = 0; i < count; ++i) {
        db_handle* entries = nullptr;
        int32_t entry_count = 0;
        (void)_ui_krn_get_subkeys(families[i], &entry_count, &entries);
        // Remembers the templates already freed in this family, as entries can share one:
        // templates A, A, B are freed as A and B. The list starts anew for each family, so sharing
        // is handled only within a family. The extra slot keeps the request above zero bytes for
        // an empty family.
        void** freed = static_cast<void**>(getmem(sizeof(void*) * static_cast<size_t>(entry_count + 1)));
        int32_t freed_count = 0;
        for (int32_t e = 0; e < entry_count; ++e) {
            const auto entry = static_cast<ui_font>(entries[e]);
            void* template_font = gfx_font_entry_template(entry);
            bool shared = false;
            for (int32_t f = 0; f < freed_count && !shared; ++f)
                shared = freed[f] == template_font;
            if (template_font != nullptr && !shared) {
                freed[freed_count++] = template_font;
                freemem(template_font);
            }
            // The handle is cleared after it is destroyed, so the entry does not keep a dead one.
            if (void* native = _ui_krn_font_entry_handle(entry)) {
                (void)gfx_font_row().destroy(native);
                (void)_ui_krn_font_entry_set_handle(entry, nullptr);
            }
            gfx_font_free_metrics(entry);
        }
        freemem(freed);
        freemem(entries);
    }
    freemem(families);
    // Resetting the first row makes fonts_started false again.
    for (ui_font_role_entry* row = s_roles; row->role != UI_FONT_ROLE_END; ++row)
        row->value = UI_FONT_NONE;
    _ui_label_forget_wraps();
    return 0;
}

// Before start, 0 means the name is queued or was already, not that the family is installed. After
// start, a family that is not installed gives -1.
int _ui_font_add_fallback(const char* name)
{
    if (!fonts_started()) {
        if (name == nullptr || name[0] == '\0')
            return -1;
        if (queued_index(name) == -1) {
            char* copy = cstr_dup(name);
            if (s_fallback_queue == nullptr)
                s_fallback_queue = static_cast<char**>(xar_alloc(0, sizeof(char*), 8));
            (void)xar_append(&s_fallback_queue, 1, &copy);
        }
        return 0;
    }
    if (name == nullptr)
        return -1;
    const ui_font font = fallback_font(name);
    return font == UI_FONT_NONE ? -1 : _ui_krn_font_list_add(font);
}

// Before start, removing a name that was never queued also returns 0.
int _ui_font_remove_fallback(const char* name)
{
    if (!fonts_started()) {
        if (name == nullptr || name[0] == '\0')
            return -1;
        const int32_t at = queued_index(name);
        if (at != -1) {
            // The copy is freed first, while the array still holds its pointer.
            freemem(s_fallback_queue[at]);
            (void)xar_remove(&s_fallback_queue, at, 1, nullptr);
        }
        return 0;
    }
    if (name == nullptr)
        return -1;
    const ui_font font = fallback_font(name);
    return font == UI_FONT_NONE ? -1 : _ui_krn_font_list_remove(font);
}

int32_t _ui_font_get_fallbacks(const ui_font** fonts)
{
    return _ui_krn_font_list(fonts);
}
