// This module implements the start of the style manager: the choice of the
// base style, the Glass layer, the fonts and colours taken from the base
// style, the Dialog defaults of the product family's own styles, the
// user-defined style with its window colours, role fonts and class
// defaults, and the prefix table.
#include <cstring>
#include <initializer_list>

#include "coretools/services/ct_lang.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/ui_init.h"
#include "ui/style/internal/style_data.h"
#include "ui/style/internal/style_slots.h"
#include "ui/style/style_startup.h"
#include "ui/style/style_theme_windows.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// A file named by UI_STYLE_FILE is tried first in _ui_style_init, ahead of the high-contrast check
// and of UI_STYLE. For both of these an empty value counts as not set.
constexpr ui_hidden_name STYLE_SWITCH = ui_hide_name("UI_STYLE");
constexpr ui_hidden_name STYLE_FILE_SWITCH = ui_hide_name("UI_STYLE_FILE");
// For the two caption switches being set is enough, since only a null answer is tested and the
// value is not read.
constexpr ui_hidden_name CAPTION_RIGHT_SWITCH = ui_hide_name("UI_STYLE_CAPTION_BUTTONS_RIGHT");
constexpr ui_hidden_name CAPTION_LEFT_SWITCH = ui_hide_name("UI_STYLE_CAPTION_BUTTONS_LEFT");

// The name buffer in _ui_style_load_user_style has this size too, so its whole-array copy into
// s_user.name fits exactly.
constexpr int32_t NAME_SIZE = 1024;
constexpr int32_t DISPLAY_DEVICE_WINDOWS = 17;
// The Western character set; the graphics layer answers a language's
// character-set code in the low byte (fonts carry it in their top byte).
constexpr int32_t LATIN_CHARSET = 0x0B;
const char* const PRODUCT_STYLE_PREFIX = "KVX Orvo ";
// Must stay equal to the length of the prefix above. The ninth character is the closing space, so
// a style name has to go on after the family name to match; the family name alone differs at that
// place.
constexpr size_t PRODUCT_STYLE_PREFIX_LENGTH = 9;

// The numbers are those of the part keyword table in style_keywords.cpp, for example 30 for
// MenuButton and 210 for CloseButtonLeft, and have to change together with it.
enum : int32_t {
    PART_PUSH_BUTTON = 0,
    PART_MENU_BUTTON = 30,
    PART_POPUP_HELP = 194,
    PART_TITLE = 200,
    PART_CLOSE_BUTTON_LEFT = 210,
};

enum : int32_t {
    ATTR_SYSTEM_TITLE_BAR = 96,
    ATTR_BUTTON_ALIGNMENT = 235,
    ATTR_SYSTEM_MENU_BUTTON = 239,
    ATTR_LABEL_ALIGNMENT = 339,
    ATTR_CLOSE_BUTTON = 532,
};

// The data types a class default may have: integer, boolean, byte, short.
enum : int32_t {
    TYPE_INTEGER = 1,
    TYPE_BOOLEAN = 6,
    TYPE_BYTE = 7,
    TYPE_SHORT = 8,
};

// Ties a font role to the part of the base style whose font it takes over.
struct FontRow {
    int32_t role;
    int32_t part; // -1: the base style has no say
};
// Only the menu, popup help and title bar roles name a part. The other rows are passed over by
// _ui_style_apply_fonts and keep the font they have.
constexpr FontRow FONT_ROWS[] = {
    {UI_FONT_ROLE_DEFAULT, -1},         {UI_FONT_ROLE_MENU, PART_MENU_BUTTON},
    {UI_FONT_ROLE_DESKTOP, -1},         {UI_FONT_ROLE_POPUPHELP, PART_POPUP_HELP},
    {UI_FONT_ROLE_MESSAGE, -1},         {UI_FONT_ROLE_TITLEBAR, PART_TITLE},
    {UI_FONT_ROLE_FIXED, -1},
};

// Ties one entry of the 256-entry native colour table to a part of the base style, whose text or
// background colour replaces it.
struct ColorRow {
    int32_t index;
    int32_t part;
    bool text; // text colour, else background
};
// The indices match the colour keywords: 28 and 29 are the background and text of popup help, 36
// is 3DText.
constexpr ColorRow COLOR_ROWS[] = {
    {29, PART_POPUP_HELP, true},
    {36, PART_PUSH_BUTTON, true},
    {28, PART_POPUP_HELP, false},
};

// What is known of the user-defined style. The strings and lists belong to this record and are
// released here. The setting and the loaded path are separate copies, so either can be freed
// without touching the other.
struct UserStyle {
    char* file = nullptr;               // the setting the application made
    char* loaded_file = nullptr;        // the path the user style came from
    void* data = nullptr;               // its style data (layer 0 while in use)
    ui_style_font_entry* fonts = nullptr;
    ui_style_class_default* defaults = nullptr;
    ui_style_class_default* saved = nullptr; // the defaults they replaced
    char name[NAME_SIZE] = "User-Defined";
};

// Lives as long as the program, which matters for its name: a colour scheme added from a style
// file points into that buffer.
UserStyle s_user;
// The registry is given these very pointers, so whoever frees or replaces the tables must call
// _ui_style_registry_set_prefix_table afterwards.
char** s_prefix_names = nullptr; // growable, parallel
char** s_prefixes = nullptr;
int32_t s_current_prefix = -1;

// An attribute whose type can't be found is refused like one of an unsuitable type, so neither is
// ever set from a style file.
bool is_class_default_type(int32_t attribute)
{
    int32_t type = 0;
    return krn_attr_type(attribute, &type) == 0 &&
           (type == TYPE_INTEGER || type == TYPE_BOOLEAN || type == TYPE_BYTE || type == TYPE_SHORT);
}

// A class default as the integer its type holds.
bool inquire_class_default(int32_t class_id, int32_t attribute, int32_t* value)
{
    // The kernel answers in 64 bits, of which only the low part that the type covers is used. A
    // raw 0xFF is -1 for a byte but 255 for an integer, and a raw 0x100 is 0 for a boolean.
    int64_t raw = 0;
    int32_t type = 0;
    if (_ui_krn_inquire_class_attr(class_id, attribute, &raw) != 0 || krn_attr_type(attribute, &type) != 0)
        return false;
    switch (type) {
    case TYPE_BOOLEAN:
        *value = static_cast<uint8_t>(raw) != 0 ? 1 : 0;
        break;
    case TYPE_BYTE:
        *value = static_cast<int8_t>(raw);
        break;
    case TYPE_SHORT:
        *value = static_cast<int16_t>(raw);
        break;
    default:
        *value = static_cast<int32_t>(raw);
        break;
    }
    return true;
}

void set_class_default(int32_t class_id, int32_t attribute, int32_t value)
{
    (void)_ui_krn_modify_class_attr(class_id, attribute, db_int_data(value), 0);
}

// Puts the saved defaults back, then saves and sets the user's.
void apply_class_defaults()
{
    // Restoring has to come first. If a default was 0 and the user style made it 1, a reload puts
    // back 0, saves 0 and sets 1 again; without this loop it would save 1 and the 0 would be lost.
    // When the user style has been dropped, this loop is all that takes effect.
    for (int32_t i = 0; i < xar_count(&s_user.saved); ++i) {
        const ui_style_class_default& saved = s_user.saved[i];
        if (is_class_default_type(saved.attribute))
            set_class_default(saved.class_id, saved.attribute, saved.value);
    }
    xar_free(&s_user.saved);
    for (int32_t i = 0; i < xar_count(&s_user.defaults); ++i) {
        const ui_style_class_default& wanted = s_user.defaults[i];
        // Starts as a copy so that class and attribute are filled in; the inquiry then replaces
        // the value with the one in force.
        ui_style_class_default before = wanted;
        // A default that can't be read is not set either, because there would be nothing to put
        // back later.
        if (!is_class_default_type(wanted.attribute) ||
            !inquire_class_default(wanted.class_id, wanted.attribute, &before.value))
            continue;
        (void)xar_alloc_or_append(&s_user.saved, 1, sizeof before, 4, &before);
        set_class_default(wanted.class_id, wanted.attribute, wanted.value);
    }
}

// The user style's fonts replace the role fonts where its language allows.
void apply_user_fonts()
{
    if (xar_count(&s_user.fonts) == 0)
        return;
    // The language as the font layer sees it, which parses the specifications.
    const int32_t language = _ui_krn_seam_get_language();
    // Multibyte languages keep their fonts everywhere. On the Windows display any other language
    // may take the user fonts, elsewhere only one with the Western character set.
    if (lang_is_multibyte(language) || (_ui_get_display_device_kind() != DISPLAY_DEVICE_WINDOWS &&
                                        _ui_font_charset_of_language(language) != LATIN_CHARSET))
        return;
    for (int32_t i = 0; i < xar_count(&s_user.fonts); ++i) {
        const ui_style_font_entry& entry = s_user.fonts[i];
        // The role comes from the style file and is checked before it is used to ask for a font.
        if (entry.description == nullptr || entry.role < 0 || entry.role >= UI_FONT_ROLE_COUNT)
            continue;
        const ui_font current = _ui_krn_logical_font(entry.role);
        const ui_font font = _ui_font_parse_spec(current, entry.description, nullptr);
            // Covers a description that gave no font as well as one that gave the font already in
            // use; in both cases the role is left alone.
            if (font != UI_FONT_NONE && font != current)
            (void)_ui_font_setup_role(entry.role, font);
        }
}

// Leaves the saved defaults in place, since apply_class_defaults still needs them to undo the old
// style. Clearing the loaded path makes a later load of the same file parse it again.
void forget_user_lists()
{
    freemem_and_null(&s_user.loaded_file);
    style_free_fonts(&s_user.fonts);
    xar_free(&s_user.defaults);
}

// Null and the empty string count as equal, so "no file" has one meaning in both forms.
bool same_text(const char* a, const char* b)
{
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

void free_prefix_table()
{
    // The loop variable is a copy of each table pointer, enough for counting and freeing the
    // strings. The arrays themselves are freed through the statics below, after their strings.
    for (char** table : {s_prefix_names, s_prefixes})
        for (int32_t i = 0; i < xar_count(&table); ++i)
            freemem(table[i]);
    xar_free(&s_prefix_names);
    xar_free(&s_prefixes);
}

// The Dialog defaults of the product family's own styles, and of a colour
// scheme the style setting named.
void apply_dialog_defaults(bool from_color_setting)
{
    // Index 0 is the base style, so this can only run once _ui_style_registry_set_base has
    // succeeded. The defaults are set directly and not noted in s_user.saved, so dropping a user
    // style does not by itself undo them.
    const char* name = _ui_style_get_name(0);
    const bool product = name != nullptr && std::strncmp(name, PRODUCT_STYLE_PREFIX, PRODUCT_STYLE_PREFIX_LENGTH) == 0;
    if (product) {
        set_class_default(KRN_CLASS_DIALOG, ATTR_LABEL_ALIGNMENT, 2);
        set_class_default(KRN_CLASS_DIALOG, ATTR_SYSTEM_MENU_BUTTON, 0);
        set_class_default(KRN_CLASS_DIALOG, ATTR_CLOSE_BUTTON, 1);
    }
    if (!product && !from_color_setting)
        return;
    set_class_default(KRN_CLASS_DIALOG, ATTR_SYSTEM_TITLE_BAR, 0);
    // The right-hand switch wins when both are set. The left-hand one counts only if the base
    // style defines CloseButtonLeft. With neither, the button alignment stays as it is.
    if (_ui_getenv_hidden(CAPTION_RIGHT_SWITCH) != nullptr)
        set_class_default(KRN_CLASS_DIALOG, ATTR_BUTTON_ALIGNMENT, 1);
    else if (_ui_style_part_defined(0, PART_CLOSE_BUTTON_LEFT, 0) && _ui_getenv_hidden(CAPTION_LEFT_SWITCH) != nullptr)
        set_class_default(KRN_CLASS_DIALOG, ATTR_BUTTON_ALIGNMENT, 0);
}

// The look and the constructors' text a style setting asks for; false
// without one.
bool read_style_setting(int32_t* look, const char** text)
{
    // Without a setting the outputs are not written, so the caller's own starting values hold.
    const char* setting = _ui_getenv_hidden(STYLE_SWITCH);
    if (setting == nullptr || setting[0] == '\0')
        return false;
    struct Named {
        const char* setting;
        const char* scheme;
    };
    // A setting found here stands for a colour scheme of another name: "CLASSIC" gives "Modern",
    // as case is ignored. A setting not found here is itself taken as the scheme name. The text is
    // never copied and points to the setting or to this table.
    static const Named named[] = {
        {"classic", "Modern"},
        {"1", "High Contrast #1"},
        {"2", "High Contrast #2"},
        {"black", "High Contrast Black"},
        {"white", "High Contrast White"},
    };
    *look = UI_STYLE_LOOK_COLOR_SCHEME;
    *text = setting;
    // "standard" is the one word that picks a look instead of a colour scheme.
    if (btk_strcasecmp(setting, "standard") == 0) {
        *look = UI_STYLE_LOOK_STANDARD;
        return true;
    }
    for (const Named& n : named)
        if (btk_strcasecmp(setting, n.setting) == 0)
            *text = n.scheme;
    return true;
}

// Tries the constructors of the look in table order: the last result.
int construct(int32_t look, const char* text, ui_style_layer* record)
{
    // Stays -1 when the table has no row for the look; the record is then untouched. Otherwise the
    // search ends at the first constructor that returns 0, and each try begins with an emptied
    // record so that nothing of a failed one remains.
    int result = -1;
    for (const ui_style_scheme* row = ui_style_scheme_table; row->look != -1 && result != 0; ++row) {
        if (row->look != look)
            continue;
        *record = ui_style_layer{};
        result = row->construct(text, record);
    }
    return result;
}

} // namespace

// ---- Choosing the base style ----------------------------------------------------------------

int _ui_style_init(int32_t look_value)
{
    // The order of choice is the style file setting, high contrast, the style setting, the
    // application's file, and last the look passed in. Each step is reached only if those before
    // it did not apply.
    int32_t asked_look = -1;
    const char* text = nullptr;
    const bool setting = read_style_setting(&asked_look, &text);
    ui_style_layer record{};
    bool user = false;
    const char* file = _ui_getenv_hidden(STYLE_FILE_SWITCH);
    if (file != nullptr && file[0] != '\0')
        user = _ui_style_load_user_style(&record, file, -1) == 0;
    int result = 0;
    bool from_color_setting = false;
    if (!user) {
        int32_t look = look_value;
        // Both answers are asked for, and either one is enough to force the classic look over the
        // style setting and the application's file.
        const bool high_contrast = _ui_color_is_high_contrast(1) != 0 || _ui_color_is_high_contrast(0) != 0;
        if (high_contrast) {
            look = UI_STYLE_LOOK_CLASSIC;
        } else if (setting) {
            look = asked_look;
            // Remembered for apply_dialog_defaults, which treats a scheme named by the setting
            // much like a product style. The "standard" setting does not count.
            from_color_setting = asked_look == UI_STYLE_LOOK_COLOR_SCHEME;
        } else if (s_user.file != nullptr && _ui_style_load_user_style(&record, s_user.file, 0) == 0) {
            user = true;
        } else if (_ui_get_display_kind() == UI_DISPLAY_NONE) {
            look = UI_STYLE_LOOK_NO_GRAPHICS;
        }
        // Asked again because the application's file may have loaded in the chain above. If that
        // load failed, the chain went on to the display check, so a look is still chosen.
        if (!user) {
            result = construct(look, text, &record);
            // The classic look is the fallback for whichever look failed, and its result replaces
            // the first one.
            if (result != 0)
                result = construct(UI_STYLE_LOOK_CLASSIC, text, &record);
        }
    }
    // A null name must not reach the %s conversion.
    uimsg_info(UIMSG_UI_INTERNAL, "Using %s visual style", record.name != nullptr ? record.name : "");
    // The result can be ignored because the function fills the record with the no-graphics scheme
    // when the Glass scheme fails.
    ui_style_layer glass{};
    (void)_ui_style_init_glass_layer(&glass);
    if (_ui_style_registry_set_base(&record, &glass) != 0)
        return -1;
    // These steps query layer 0 and so must follow the registration of the base style; if that
    // failed, fonts, colours, prefix and Dialog defaults are not touched.
    _ui_style_apply_fonts();
    _ui_style_apply_colors();
    _ui_style_select_prefix();
    apply_dialog_defaults(from_color_setting);
    return user ? 0 : result;
}

void _ui_style_close()
{
    (void)_ui_style_caption_button_size(-1, nullptr, nullptr);
    (void)_ui_style_load_user_style(nullptr, nullptr, 0);
    // The user style was dropped just before, while the registry was still open, because that
    // unloads layer 0 and puts the class defaults back.
    freemem_and_null(&s_user.file);
    free_prefix_table();
    s_current_prefix = -1;
    // Follows the freeing of the tables at once, so the registry does not hold on to freed
    // pointers.
    _ui_style_registry_set_prefix_table(nullptr, nullptr, -1);
    _ui_style_registry_close();
    _ui_style_schemes_close();
    style_switches_forget();
}

int _ui_style_init_glass_layer(ui_style_layer* record)
{
    *record = ui_style_layer{};
    const int result = _ui_style_platform_row()->create_glass_scheme(record);
    if (result != 0)
        (void)_ui_style_scheme_no_graphics(nullptr, record);
    else
        uimsg_info(UIMSG_UI_INTERNAL, "Using %s visual style", "Glass");
    // Set after either scheme has filled the record, so the layer bears this name even when it
    // fell back to no graphics. The returned result still tells of the failure.
    record->name = "Glass";
    return result;
}

void _ui_style_apply_fonts()
{
    for (const FontRow& row : FONT_ROWS) {
        const ui_font current = _ui_krn_logical_font(row.role);
        // A role without a font is skipped, as there is no current font to hand to the style
        // query.
        if (row.part < 0 || current == UI_FONT_NONE)
            continue;
        const ui_font font = style_get_font(0, row.part, current);
        if (font != UI_FONT_NONE && font != current)
            (void)_ui_font_setup_role(row.role, font);
    }
}

void _ui_style_apply_colors()
{
    // The table must hold at least 256 entries, as that many are copied. Work is done on the copy
    // and handed back in one call.
    const int32_t* table = _ui_krn_color_get_table();
    if (table == nullptr)
        return;
    int32_t natives[256];
    std::memcpy(natives, table, sizeof natives);
    bool changed = false;
    for (const ColorRow& row : COLOR_ROWS) {
        const int32_t color = row.text ? style_get_text_color(0, row.part, 0)
                                       : _ui_style_get_background_color(0, row.part, 0);
        // A part without a colour leaves its entry alone. So does one whose colour is the entry
        // itself: popup help text given as colour 29 would only map entry 29 to itself, while
        // colour 21 copies the window text colour into it.
        if (color == -1 || color == UI_STYLE_NO_COLOR || color == row.index)
            continue;
        const int32_t native = _ui_color_to_native(color);
        if (natives[row.index] != native) {
            natives[row.index] = native;
            changed = true;
        }
    }
    if (changed)
        (void)_ui_krn_color_set_table(natives);
}

// ---- The user-defined style ---------------------------------------------------------------------

int _ui_style_load_user_style(ui_style_layer* record, const char* path, int32_t search_id)
{
    // Two nulls mean "drop the user style". A path equal to the loaded one skips the parsing, and
    // only the fonts, class defaults and record below are done anew.
    if (record == nullptr && path == nullptr) {
        // Layer 0 belongs to the user style only while its data is set; without this test a base
        // style made by a constructor would be unloaded.
        if (s_user.data != nullptr)
            (void)_ui_style_unload(0);
        s_user.data = nullptr;
        forget_user_lists();
    } else if (!same_text(path, s_user.loaded_file)) {
        // The previous user style (layer 0) is unloaded only once the new
        // file has parsed; its name stays until then.
        char name[NAME_SIZE] = "User-Defined";
        ui_color_scheme* scheme = nullptr;
        ui_style_font_entry* fonts = nullptr;
        ui_style_class_default* defaults = nullptr;
        // The last argument is the layer the new style takes over from: 0 if a user style is held,
        // else -1.
        void* data = _ui_style_parse_file(path, search_id, name, &scheme, &fonts, &defaults,
                                          s_user.data != nullptr ? 0 : -1);
        if (data != nullptr) {
            // Done only after success, so a file that fails to parse leaves the previous style's
            // path, lists and data in force. The path passed in may be s_user.file, which is a
            // separate copy and survives this.
            forget_user_lists();
            s_user.loaded_file = cstr_dup(path);
            s_user.fonts = fonts;
            s_user.defaults = defaults;
            s_user.data = data;
            // Has to precede the lines below, since the scheme keeps a pointer to the name and the
            // local buffer ends with this call.
            std::memcpy(s_user.name, name, sizeof name);
            uimsg_info(UIMSG_USER, "Using %s visual style from %s", s_user.name, path);
            if (scheme != nullptr) {
                scheme->name = s_user.name;
                (void)_ui_color_add_scheme(scheme);
                (void)_ui_color_set_scheme(s_user.name);
            }
        } else {
            // The parser may have filled the lists before it failed.
            style_free_fonts(&fonts);
            xar_free(&defaults);
        }
    }
    // Runs in every case. After a drop the fonts step finds an empty list and the defaults step
    // only restores.
    apply_user_fonts();
    apply_class_defaults();
    if (record == nullptr || path == nullptr)
        return 0;
    return _ui_style_layer_init(record, s_user.data, nullptr, s_user.name, 0);
}

// A new path is just stored; _ui_style_init reads it when it next chooses a base style. An empty
// or null path drops the loaded user style at once.
int _ui_style_set_user_style_file(const char* path)
{
    if (same_text(path, s_user.file))
        return 0;
    freemem_and_null(&s_user.file);
    if (path != nullptr && path[0] != '\0')
        s_user.file = cstr_dup(path);
    else
        (void)_ui_style_load_user_style(nullptr, nullptr, 0);
    // The colour change is marked only when styles are registered and a device exists.
    if (_ui_style_count() > 0 && _ui_krn_first_device() != DB_HANDLE_ERROR)
        (void)_ui_color_mark_system_changed();
    return 0;
}

// ---- Prefixes ------------------------------------------------------------------------------------

int _ui_style_set_prefixes(int32_t count, const char* const* names, const char* const* prefixes)
{
    // All names are checked before the old table is freed, so a refused call changes nothing. A
    // count of zero or less needs no arrays and clears the table.
    if (count > 0 && (names == nullptr || prefixes == nullptr))
        return -1;
    for (int32_t i = 0; i < count; ++i)
        if (names[i] == nullptr || names[i][0] == '\0')
            return -1;
    free_prefix_table();
    const int32_t size = count > 0 ? count : 0;
    s_prefix_names = static_cast<char**>(xar_alloc(size, sizeof(char*), 1));
    s_prefixes = static_cast<char**>(xar_alloc(size, sizeof(char*), 1));
    // If either array could not be had, no strings are copied.
    for (int32_t i = 0; i < size && s_prefix_names != nullptr && s_prefixes != nullptr; ++i) {
        s_prefix_names[i] = cstr_dup(names[i]);
        // A null prefix is allowed and kept as an empty string, unlike a null name.
        s_prefixes[i] = cstr_dup(prefixes[i] != nullptr ? prefixes[i] : "");
    }
    // Needed even if the choice stays the same, because the registry must get the new table
    // pointers.
    _ui_style_select_prefix();
    return 0;
}

void _ui_style_select_prefix()
{
    const char* base = _ui_style_get_name(0);
    if (base != nullptr) {
        s_current_prefix = -1;
        // The comparison is exact, with case. The loop does not stop at a match, so of equal names
        // the last one wins: with A, B, A and base A the index is 2. No match leaves -1.
        for (int32_t i = 0; i < xar_count(&s_prefix_names); ++i)
            if (std::strcmp(s_prefix_names[i], base) == 0)
                s_current_prefix = i;
    }
    _ui_style_registry_set_prefix_table(s_prefix_names, s_prefixes, s_current_prefix);
}
