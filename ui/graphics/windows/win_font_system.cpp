// The Windows font row's names and system fonts: the family names of a
// face's 'name' table, the Windows face names the font layer answers with
// a family, the registry's font files and window-metrics fonts, and the
// system font behind every logical role.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "coretools/services/ct_strdup.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_screen.h"
#include "platform/plat_folders.h"
#include "platform/plat_registry.h"
#include "platform/plat_system.h"
#include "platform/plat_utf16.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/internal/win_font_internal.h"
#include "ui/kernel/krn_seams.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Distance from one record of the name table to the next; the records start right after the
// table's header.
constexpr size_t kNameRecord = 12;
constexpr uint16_t kFamilyNameId = 1;
// Only when this attribute reads 0 may the message font take the place of the stock GUI font in
// _uint_font_setup_roles.
constexpr int32_t kAttrUseStockGuiFont = 4069;
constexpr int32_t kRussian = 4;

// The Windows face names resources use; each is an extra name of the family
// the font layer answers it with.
constexpr const char16_t* kWindowsFaceNames[] = {
    u"Arial",    u"Arial Narrow",  u"Courier New",     u"Times New Roman", u"Segoe UI",
    u"Tahoma",   u"Verdana",       u"MS Sans Serif",   u"Microsoft Sans Serif", u"MS Shell Dlg",
    u"MS Shell Dlg 2", u"Fixedsys", u"Consolas",       u"Lucida Console",
};
constexpr size_t kWindowsFaceCount = sizeof kWindowsFaceNames / sizeof kWindowsFaceNames[0];

// Font tables store numbers high byte first: the bytes 0x01 0x0A give 266 on any machine. Nothing
// is checked here, so the caller must know that two bytes can be read.
uint16_t big_endian(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

// Compares byte for byte, so names that differ in case count as different. Callers ask here first,
// because append_name does not look for duplicates.
bool listed(char** names, const char* name)
{
    for (int32_t i = 0; i < xar_count(&names); ++i)
        if (std::strcmp(names[i], name) == 0)
            return true;
    return false;
}

// Stores a copy, so the caller may free name right afterwards, as the name table reader does. A
// null *names gets an empty array first.
void append_name(char*** names, const char* name)
{
    char* copy = cstr_dup(name);
    if (*names == nullptr)
        *names = static_cast<char**>(xar_alloc(0, sizeof(char*), 4));
    (void)xar_append(names, 1, &copy);
}

// The converter's text is released with free, while callers release theirs with freemem, hence the
// second copy. Text that cannot be converted gives an empty string, not null.
char* narrow_of(const char16_t* text)
{
    char* utf8 = plat_u16_to_utf8_dup(text);
    char* copy = cstr_dup(utf8 != nullptr ? utf8 : "");
    std::free(utf8);
    return copy;
}

// The family each Windows face name gets, found once.
struct WindowsNames {
    bool known = false;
    // Runs parallel to kWindowsFaceNames, as does family. A slot is filled in both arrays or null
    // in both, so a reader needs to test only one of them.
    char* windows[kWindowsFaceCount] = {};
    char* family[kWindowsFaceCount] = {};
};

// Windows may answer a face name with another installed font, so each name is made into a font,
// selected into a memory context and asked for the face it really got. The answers stay in a
// static record, so fonts installed later go unnoticed.
WindowsNames& windows_names()
{
    static WindowsNames s_names;
    if (s_names.known)
        return s_names;
    // Set before the search, so a failure to get a device context is not tried again; the slots
    // then stay null.
    s_names.known = true;
    const PlatHdc dc = plat_create_compatible_dc(nullptr);
    for (size_t i = 0; i < kWindowsFaceCount && dc != nullptr; ++i) {
        PlatLogFontW font{};
        // The zero left by the initializer would ask for the ANSI character set.
        font.lfCharSet = PLAT_DEFAULT_CHARSET;
        // Copies the terminator too. The longest name listed has 20 characters; a new one must
        // also fit lfFaceName, as no length is checked here.
        std::memcpy(font.lfFaceName, kWindowsFaceNames[i],
                    sizeof(char16_t) * (std::char_traits<char16_t>::length(kWindowsFaceNames[i]) + 1));
        const PlatHfont native = plat_create_font_indirect_w(&font);
        if (native == nullptr)
            continue;
        // The previous object goes back in before the font is deleted, because GDI does not delete
        // a font that is still selected.
        const PlatHgdiobj previous = plat_select_object(dc, native);
        char16_t face[PLAT_LF_FACESIZE] = {};
        if (plat_get_text_face_w(dc, PLAT_LF_FACESIZE, face) > 0) {
            s_names.windows[i] = narrow_of(kWindowsFaceNames[i]);
            s_names.family[i] = narrow_of(face);
        }
        (void)plat_select_object(dc, previous);
        (void)plat_delete_object(native);
    }
    if (dc != nullptr)
        (void)plat_delete_dc(dc);
    return s_names;
}

// Describes a native font and finds its entry; none when it cannot.
ui_font lookup_native(void* native)
{
    // The entry is found by name, style and size as the driver row describes them, not by the
    // handle itself, so the role search can destroy its fonts once it has looked them up.
    const ui_font_driver* row = _uint_font_driver();
    const char* name = nullptr;
    int32_t style = 0;
    double size = 0;
    if (native == nullptr || row->describe(native, &name, &style, &size) != 0)
        return UI_FONT_NONE;
    return _ui_font_lookup(name, style, size);
}

// A native font made for the role search, destroyed after it.
struct Made {
    void* native = nullptr;
    Made() = default;
    explicit Made(void* font) : native(font) {}
    Made(const Made&) = delete;
    // Swaps instead of deleting: the temporary on the right leaves with the old handle and
    // destroys it, so each handle keeps one owner.
    Made& operator=(Made&& other)
    {
        std::swap(native, other.native);
        return *this;
    }
    ~Made()
    {
        if (native != nullptr)
            (void)plat_delete_object(static_cast<PlatHgdiobj>(native));
    }
};

void* made_from(const PlatLogFontW& font)
{
    return plat_create_font_indirect_w(&font);
}

// A text value of a local-machine key in out (UTF-8); false when missing.
bool machine_text(const char* key_path, const char* value_name, char* out, uint32_t size)
{
    PlatHKey key = nullptr;
    if (plat_reg_open_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, key_path, 0, PLAT_KEY_READ, &key) != 0)
        return false;
    uint32_t type = 0;
    // One byte is held back, because a registry string may be stored without its terminator.
    uint32_t length = size - 1;
    const int32_t status = plat_reg_query_value_ex_a(key, value_name, nullptr, &type, reinterpret_cast<uint8_t*>(out),
                                                     &length);
    (void)plat_reg_close_key(key);
    if (status != 0 || (type != PLAT_REG_SZ && type != PLAT_REG_EXPAND_SZ))
        return false;
    // length now counts the bytes stored, at most size - 1, so the terminator lands inside out.
    out[length < size ? length : size - 1] = '\0';
    return true;
}

// A font-list value name part cleaned: "(TrueType)" off the end, everything
// from a ',' with the digits before it off, white space off both ends.
void clean_part(char* part)
{
    // Spaces go first, or a trailing one would hide the suffix from the comparison below.
    size_t length = std::strlen(part);
    while (length > 0 && part[length - 1] == ' ')
        part[--length] = '\0';
    constexpr const char* kTrueType = "(TrueType)";
    const size_t suffix = std::strlen(kTrueType);
    if (length >= suffix && std::strcmp(part + length - suffix, kTrueType) == 0)
        part[length -= suffix] = '\0';
    // Drops a list of point sizes. In "Courier 10,12,15 (VGA res)" the first comma is found, the
    // walk back passes the 10, and the cut leaves "Courier " for the trimming below.
    if (char* comma = std::strchr(part, ',')) {
        while (comma > part && comma[-1] >= '0' && comma[-1] <= '9')
            --comma;
        *comma = '\0';
    }
    length = std::strlen(part);
    while (length > 0 && (part[length - 1] == ' ' || part[length - 1] == '\t'))
        part[--length] = '\0';
    size_t start = 0;
    while (part[start] == ' ' || part[start] == '\t')
        ++start;
    // The text moves within its own buffer, terminator included; the ranges can overlap, which
    // memcpy does not allow.
    std::memmove(part, part + start, std::strlen(part + start) + 1);
}

} // namespace

// Adds each family name that differs from face and is not yet in *names. Problems are not
// reported: a table shorter than its header adds nothing, and names found before a cut-off record
// stay in the list.
void _uint_font_read_family_names(const uint8_t* table, size_t size, const char* face, char*** names)
{
    if (table == nullptr || size < WIN_NAME_TABLE_HEADER)
        return;
    const size_t count = big_endian(table + 2);
    const size_t storage = big_endian(table + 4);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = WIN_NAME_TABLE_HEADER + i * kNameRecord;
        // count comes from the font data, so each record is checked against the real size before
        // it is read.
        if (at + kNameRecord > size)
            break;
        const uint8_t* record = table + at;
        const uint16_t platform = big_endian(record);
        const uint16_t language = big_endian(record + 4);
        const uint16_t name_id = big_endian(record + 6);
        const size_t length = big_endian(record + 8);
        // Text offsets count from the storage area: storage 30 and a record offset of 12 put the
        // text at byte 42.
        const size_t offset = storage + big_endian(record + 10);
        // Platforms 0 and 3 keep their names as 16-bit text, which the loop below expects. The
        // last test holds the text inside the table; the sums are built from 16-bit fields in
        // size_t and cannot wrap.
        if (name_id != kFamilyNameId || (platform != 0 && platform != 3) || length == 0 || language == 0 ||
            offset + length > size)
            continue;
        auto* text = static_cast<char16_t*>(getmem(length + sizeof(char16_t)));
        // length counts bytes, so 10 bytes make 5 characters.
        for (size_t c = 0; c < length / 2; ++c)
            text[c] = static_cast<char16_t>(big_endian(table + offset + 2 * c));
        char* name = narrow_of(text);
        freemem(text);
        if (std::strcmp(name, face) != 0 && !listed(*names, name))
            append_name(names, name);
        freemem(name);
    }
}

// Reads the table of windows_names backwards, from family to face names. If Tahoma was answered
// with Verdana, a call for Verdana adds Tahoma, while Verdana itself is left out as no extra name.
void _uint_font_add_windows_names(const char* family, char*** names)
{
    const WindowsNames& known = windows_names();
    for (size_t i = 0; i < kWindowsFaceCount; ++i) {
        if (known.family[i] == nullptr || std::strcmp(known.family[i], family) != 0 ||
            std::strcmp(known.windows[i], family) == 0 || listed(*names, known.windows[i]))
            continue;
        append_name(names, known.windows[i]);
    }
}

// Stands in for the system parameter queries of _uint_font_setup_roles when these fail. The caller
// owns the font returned.
void* _uint_font_from_window_metrics(const char* value_name)
{
    PlatHKey key = nullptr;
    if (plat_reg_open_key_ex_a(PLAT_HKEY_CURRENT_USER, "Control Panel\\Desktop\\WindowMetrics", 0, PLAT_KEY_READ,
                               &key) != 0)
        return nullptr;
    PlatLogFontW font{};
    uint32_t type = 0;
    uint32_t size = sizeof font;
    const int32_t status =
        plat_reg_query_value_ex_a(key, value_name, nullptr, &type, reinterpret_cast<uint8_t*>(&font), &size);
    (void)plat_reg_close_key(key);
    // The bytes are used as a font record as they are, so anything but a binary value of exactly
    // that size is refused.
    if (status != 0 || type != PLAT_REG_BINARY || size != sizeof font)
        return nullptr;
    return plat_create_font_indirect_w(&font);
}

// Builds a name such as "Arial Bold Italic" and compares it, case included, with the cleaned names
// of the registry's font list. On 0 the caller owns the new string in *path; on -1 *path is
// untouched.
int _uint_font_find_file(const char* family, int32_t style, char** path)
{
    if (family == nullptr || path == nullptr)
        return -1;
    char target[512];
    std::snprintf(target, sizeof target, "%s%s%s", family, (style & UI_FONT_BOLD) != 0 ? " Bold" : "",
                  (style & UI_FONT_ITALIC) != 0 ? " Italic" : "");
    PlatHKey key = nullptr;
    if (plat_reg_open_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0,
                               PLAT_KEY_READ, &key) != 0)
        return -1;
    // Stays 0 if the query fails, and the search loop then has nothing to visit.
    uint32_t values = 0;
    (void)plat_reg_query_info_key_a(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                                    nullptr, nullptr, nullptr);
    int result = -1;
    for (uint32_t index = values; index-- > 0 && result == -1;) {
        char name[512];
        char data[1024];
        uint32_t name_size = sizeof name;
        uint32_t data_size = sizeof data - 1;
        uint32_t type = 0;
        if (plat_reg_enum_value_a(key, index, name, &name_size, nullptr, &type, reinterpret_cast<uint8_t*>(data),
                                  &data_size) != 0 ||
            (type != PLAT_REG_SZ && type != PLAT_REG_EXPAND_SZ))
            continue;
        data[data_size < sizeof data ? data_size : sizeof data - 1] = '\0';
        // One value can name several faces joined by '&', and they are tried from the last to the
        // first. With "A & B (TrueType)", B is cleaned and compared, the string is cut at the '&',
        // and A is what remains for the final turn.
        for (char* part = std::strrchr(name, '&');; part = std::strrchr(name, '&')) {
            char* text = part != nullptr ? part + 1 : name;
            clean_part(text);
            if (std::strcmp(text, target) == 0) {
                // A backslash marks data that already holds a path; a bare file name is taken to
                // lie in the Windows folder's Fonts directory.
                if (std::strchr(data, '\\') != nullptr) {
                    *path = cstr_dup(data);
                } else {
                    char16_t windows[260] = {};
                    (void)plat_get_folder_path_w(nullptr, PLAT_CSIDL_WINDOWS, nullptr, 0, windows);
                    char* folder = narrow_of(windows);
                    // The 8 covers the seven characters of the middle part and the terminator.
                    const size_t size = std::strlen(folder) + std::strlen(data) + 8;
                    *path = static_cast<char*>(getmem(size));
                    std::snprintf(*path, size, "%s\\Fonts\\%s", folder, data);
                    freemem(folder);
                }
                result = 0;
                break;
            }
            if (part == nullptr)
                break;
            *part = '\0';
        }
    }
    (void)plat_reg_close_key(key);
    return result;
}

int _uint_font_setup_roles(ui_font_role_entry* roles)
{
    // Collects one font for each role before the caller's list is touched; a role that no branch
    // below assigns is handed out as UI_FONT_NONE.
    ui_font fonts[UI_FONT_ROLE_COUNT];
    for (ui_font& font : fonts)
        font = UI_FONT_NONE;
    const int32_t look = _ui_krn_seam_get_look_and_feel();
    if (look == 1 || look == 2) {
        const int32_t language = _ui_krn_seam_get_language();
        const bool east_asian = language == 1 || language == 8 || language == 9 || language == 10;
        if (east_asian || language == kRussian) {
            const ui_font system = lookup_native(plat_get_stock_object(PLAT_SYSTEM_FONT));
            // The common font goes into all slots first and single roles are replaced after it, so
            // this order has to stay.
            for (ui_font& font : fonts)
                font = system;
            fonts[UI_FONT_ROLE_FIXED] = lookup_native(plat_get_stock_object(PLAT_SYSTEM_FIXED_FONT));
        } else {
            const ui_font system = _ui_font_lookup("system", UI_FONT_BOLD, 10);
            for (ui_font& font : fonts)
                font = system;
            fonts[UI_FONT_ROLE_POPUPHELP] = _ui_font_lookup("sans serif", UI_FONT_VALID, 8);
            fonts[UI_FONT_ROLE_FIXED] = _ui_font_lookup("fixedsys", UI_FONT_VALID, 9);
        }
    } else {
        void* default_native = plat_get_stock_object(PLAT_DEFAULT_GUI_FONT);
        // These five own their fonts until the branch ends, which is after the last lookup that
        // uses them.
        Made menu;
        Made status;
        Made message;
        Made caption;
        Made icon;
        PlatNonClientMetricsW metrics{};
        // Windows goes by this field to accept the record, so it must be set before the call.
        metrics.size = sizeof metrics;
        if (plat_system_parameters_info_w(PLAT_SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != 0) {
            menu = Made(made_from(metrics.menu_font));
            status = Made(made_from(metrics.status_font));
            message = Made(made_from(metrics.message_font));
            caption = Made(made_from(metrics.caption_font));
        } else {
            menu = Made(_uint_font_from_window_metrics("MenuFont"));
            status = Made(_uint_font_from_window_metrics("StatusFont"));
            message = Made(_uint_font_from_window_metrics("MessageFont"));
            caption = Made(_uint_font_from_window_metrics("CaptionFont"));
        }
        PlatLogFontW icon_font{};
        if (plat_system_parameters_info_w(PLAT_SPI_GETICONTITLELOGFONT, sizeof icon_font, &icon_font, 0) != 0)
            icon = Made(made_from(icon_font));
        else
            icon = Made(_uint_font_from_window_metrics("IconFont"));
        // From version 6.0 on the message font becomes the default, unless the attribute keeps the
        // stock font. default_native only borrows the handle; message still destroys it.
        if (message.native != nullptr && plat_version_at_least(6, 0) &&
            _ui_get_attr_default(kAttrUseStockGuiFont) == 0)
            default_native = message.native;
        const ui_font default_font = lookup_native(default_native);
        // A font that could not be made or found gives way to the default, which may itself be
        // UI_FONT_NONE.
        auto or_default = [&](void* native) {
            const ui_font font = lookup_native(native);
            return font != UI_FONT_NONE ? font : default_font;
        };
        fonts[UI_FONT_ROLE_DEFAULT] = default_font;
        fonts[UI_FONT_ROLE_MENU] = or_default(menu.native);
        fonts[UI_FONT_ROLE_POPUPHELP] = or_default(status.native);
        fonts[UI_FONT_ROLE_MESSAGE] = or_default(message.native);
        fonts[UI_FONT_ROLE_TITLEBAR] = or_default(caption.native);
        fonts[UI_FONT_ROLE_DESKTOP] = or_default(icon.native);

        ui_font fixed = UI_FONT_NONE;
        char family[256];
        if (machine_text("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Console\\TrueTypeFont", "0", family,
                         sizeof family)) {
            double size = 0;
            (void)_ui_font_get_info(default_font, nullptr, nullptr, &size);
            // Asks for one unit more than the default font, cut to tenths: 8.25 becomes 9.25, then
            // 92.5, floored to 92, so 9.2.
            fixed = _ui_font_lookup(family, UI_FONT_VALID, std::floor((size + 1) * 10) / 10);
        }
        // Reached both when the registry names no console font and when the lookup does not find
        // the one it names.
        if (fixed == UI_FONT_NONE)
            fixed = lookup_native(plat_get_stock_object(PLAT_SYSTEM_FIXED_FONT));
        fonts[UI_FONT_ROLE_FIXED] = fixed != UI_FONT_NONE ? fixed : default_font;
    }
    // No length is passed, so the list must end with UI_FONT_ROLE_END. An entry with a role
    // outside the table keeps its value.
    for (; roles->role != UI_FONT_ROLE_END; ++roles)
        if (roles->role >= 0 && roles->role < UI_FONT_ROLE_COUNT)
            roles->value = fonts[roles->role];
    return 0;
}
