// Colour schemes: the 23 built-in schemes and the application's, kept under
// "UI_COLOR_SCHEMES"; switching the current scheme over the colour table,
// high contrast, the scheme text, and the kernel's temporary scheme.
#include "ui/graphics/gfx_color.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/internal/gfx_color_internal.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// The window colour a scheme read from a style file does not name.
constexpr uint32_t SCHEME_COLOR_LEFT_OUT = 0xFFFFFFFFu;

// These numbers are the names of the values under a scheme's key: one 32-bit integer for the flags
// and two integer arrays.
enum : int32_t {
    VALUE_FLAGS = 0,
    VALUE_USER = 1,
    VALUE_WINDOW = 2,
};

constexpr int32_t kSchemeWindowsDisplay = 17;
constexpr int32_t kLineLimit = 255;
constexpr int32_t kNameSize = 256;
// The length of "High Contrast " with its closing space, so the bare words "High Contrast" are one
// character too short to match.
constexpr int32_t kHighContrastPrefixLength = 14;
// "(Scheme \n", the two colour lines at their longest and ")\n".
constexpr size_t kSchemeTextOverhead = 153;
constexpr const char* kStandard = "Standard";

// The user string holds six digits a colour, red first; the window string holds two digits an
// entry, which are colour indexes and not RGB values. The window string must name every window
// colour, since _ui_color_init_schemes does not check how many it read.
struct BuiltinScheme {
    const char* name;
    const char* user;
    const char* window;
};

// An empty user string leaves all eight user slots at the end mark. "Plum" fills all eight, so it
// has no end mark at all and readers must also stop at UI_SCHEME_USER_COUNT.
constexpr BuiltinScheme kBuiltins[] = {
    {"Brick", "E1E0D2C2BFA58D8961B07440C8B870", "8081820081000F828100820F80010180818280810080818181810C8384"},
    {"Classic", "FFFFE11084D0B5B5B5", "0F07080007000F080700040F8000040F070807070007070707070C8182"},
    {"Desert", "EAE6DDD5CCBBA28D6884BDAAE8D080", "8081820081000F828100060F0F00060F81820F810080818181810C8384"},
    {"Eggplant", "C8D8D890B0A8588078834B83CBBDD2", "8081820081000F828100820F0F05820F818182810081818181810C8384"},
    {"High Contrast #1", "", "070F080F000B000A000F020F000B0C0F0C0E000E0F00000000000C0C0E"},
    {"High Contrast #2", "", "070F080F000A000A000A0C0F0B000E000E0C0F0C0A00000000000C0E0C"},
    {"High Contrast Black", "", "070F080F000F000A000F050F000F050F0B020F020F00000000000C0502"},
    {"High Contrast White", "", "070708000F000F0A0F00000F0F00000F080F0007000F0F0F0F0F0C000F"},
    {"Lilac", "D8D5ECAEA8D95A4EB1B68FCBB8B4D0", "8081820081000F828100820F0F00820F81080F810081818181810C8384"},
    {"Maple", "F2ECD7E6D8AEC6A646C09C38E0C888", "8081820081000F82810082000F00010F818280810080818181810C8384"},
    {"Marine", "C8E0D888C0B848908818B4C078CCD8", "80818200810080828100040F8000040F818207810080818181810C8384"},
    {"Modern", "D4D0C84040400A246AFFFFE1EFEBE7A6CAF0", "0F80088180000F088000820F8300820F800880800084808080800C8507"},
    {"Plum", "D8D0C8A89890786058D5CCC8300058484060A084B8A89878",
     "8081820081008082810006808384850F818281810080818181810C8687"},
    {"Pumpkin", "F5EACFECD59DD7A52FA0A0A4E0CC88D0CC90", "8081820081000F828100050F0F05820F818380810080818181810C8485"},
    {"Rainy Day", "C1CCD98399B14F657D80B4D0B0BCD0", "8081820081000F828100820F0F00820F810880810080818181810C8384"},
    {"Red, White, and Blue", "0010A8BABEC9", "0F07080007000F080700010F0F04010F070807070007070707070C8081"},
    {"Rose", "E7D8DCCFAFB79F6070A0A0A47D7D7DD8CCD0D0D4D0", "8081820081000F828100820F0F00820F818384810081818181810C8586"},
    {"Slate", "CEDCE39DB9C855809788B8D8A0BCC8", "8081820081000F828100820F0F00820F810807810080818181810C8384"},
    {"Spruce", "D0E3D3A2C8A959976498C8E8A8CCB0", "8081820081000F828100820F0F00820F810880810080818181810C8384"},
    {"Standard", "FFFFE1", "0F07080007000F080700040F8000040F070807070007070707070C0007"},
    {"Storm", "388CB0A8ACA8", "0F07080007000F080700050F0F05050F070807070007070707070C8081"},
    {"Teal", "FFFBF000CCD898C8B8", "0F07080007000F080700060F0F00060F070880070007070707070C8182"},
    {"Wheat", "EEEED0DEDEA0BCBC41C8B048B8B880", "8081820081000F828100030F0F00030F81820F810080818181810C8384"},
};

// A digit of the scheme text: 0-9 and A-F (a-f alike) read as hexadecimal;
// any other character counts as its code less 55, modulo 256.
uint32_t digit_value(char c)
{
    if (c >= 'a' && c <= 'f')
        c = static_cast<char>(c - 'a' + 'A');
    // 'F' is 70 - 48 = 22, less 7 is 15. A character below '0' skips the 7: a space gives 32 - 48
    // = -16, which the mask turns into 240.
    const int value = static_cast<unsigned char>(c) - 48;
    return static_cast<uint32_t>(value < 10 ? value : value - 7) & 0xFF;
}

// Reads pairs of digits from text into bytes, at most capacity; a pair
// without its second character ends the reading. The number read.
int32_t read_pairs(const char* text, uint8_t* bytes, int32_t capacity)
{
    int32_t count = 0;
    // "E1" becomes 14 << 4 | 1 = 225. Testing both characters first keeps the step of two from
    // jumping over the terminator, and drops a single character left at the end.
    for (; text[0] != '\0' && text[1] != '\0' && count < capacity; text += 2)
        bytes[count++] = static_cast<uint8_t>(digit_value(text[0]) << 4 | digit_value(text[1]));
    return count;
}

// User colours from the bytes (three a colour, at most 8); the rest get the
// end mark.
void user_colors_from_bytes(const uint8_t* bytes, int32_t count, uint32_t* user)
{
    int32_t n = 0;
    // Only whole triples count: with 7 bytes, n = 0 and n = 1 pass (2 and 5 are below 7) and n = 2
    // fails (8 is not), so two colours are read and the seventh byte is ignored.
    for (; n < UI_SCHEME_USER_COUNT && 3 * n + 2 < count; ++n)
        user[n] = ui_color_rgb(bytes[3 * n], bytes[3 * n + 1], bytes[3 * n + 2]);
    for (; n < UI_SCHEME_USER_COUNT; ++n)
        user[n] = UI_COLOR_BLACK_RGB;
}

db_handle schemes_key()
{
    const db_handle colors = gfx_color_key();
    return colors == DB_HANDLE_ERROR ? DB_HANDLE_ERROR : db_subkey_by_name(colors, "UI_COLOR_SCHEMES");
}

// Null and empty names end here, so a caller that got a key back may use the name as a string
// without testing it again.
db_handle find_named(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return DB_HANDLE_ERROR;
    return _ui_krn_color_find_scheme(name);
}

// A missing value or a failed count reads as an empty array, which lets record_from_key use the
// result directly as a loop bound.
int32_t array_count(db_handle key, int32_t name)
{
    int32_t count = 0;
    const db_handle value = db_value_by_name(key, name);
    if (value == DB_HANDLE_ERROR || db_value_info_count(value, &count) == 0)
        return 0;
    return count;
}

// Fills the colours of the record and leaves its name alone. A scheme with short or empty arrays
// still gives a complete record: missing user colours become the end mark and missing window
// colours become 0.
void record_from_key(db_handle key, ui_color_scheme* scheme)
{
    int32_t flags = 0;
    int32_t* user = nullptr;
    int32_t* window = nullptr;
    (void)_ui_krn_color_get_scheme(key, &flags, &user, &window);
    const int32_t user_count = array_count(key, VALUE_USER);
    const int32_t window_count = array_count(key, VALUE_WINDOW);
    int32_t n = 0;
    // The count is tested before the element is read, because a freshly added scheme has empty
    // arrays. The first end mark stops the copy, so whatever is stored after it is dropped.
    for (; n < user_count && n < UI_SCHEME_USER_COUNT && static_cast<uint32_t>(user[n]) != UI_COLOR_BLACK_RGB; ++n)
        scheme->user[n] = static_cast<uint32_t>(user[n]);
    for (; n < UI_SCHEME_USER_COUNT; ++n)
        scheme->user[n] = UI_COLOR_BLACK_RGB;
    for (int32_t i = 0; i < UI_COLOR_WINDOW_COUNT; ++i)
        scheme->window[i] = i < window_count ? static_cast<uint32_t>(window[i]) : 0;
}

// Writes both arrays at full length, end marks included, so nothing of an earlier record under the
// same key remains. The name is not stored, as the key carries it.
void store_record(db_handle key, int32_t flags, const ui_color_scheme& scheme)
{
    int32_t user[UI_SCHEME_USER_COUNT];
    int32_t window[UI_COLOR_WINDOW_COUNT];
    for (int32_t i = 0; i < UI_SCHEME_USER_COUNT; ++i)
        user[i] = static_cast<int32_t>(scheme.user[i]);
    for (int32_t i = 0; i < UI_COLOR_WINDOW_COUNT; ++i)
        window[i] = static_cast<int32_t>(scheme.window[i]);
    (void)_ui_krn_color_set_scheme(key, flags, user, window);
}

// Every slot is compared, those after the end mark too, so both records must fill their tails
// alike, as record_from_key does. Names are left to the caller.
bool same_colors(const ui_color_scheme& a, const ui_color_scheme& b)
{
    return std::memcmp(a.user, b.user, sizeof a.user) == 0 && std::memcmp(a.window, b.window, sizeof a.window) == 0;
}

void apply_scheme(const ui_color_scheme& scheme)
{
    gfx_color_state& state = gfx_color();
    // The user colours go in first, since the window entries below may refer to them. Slots after
    // the end mark keep the colours they had.
    for (int32_t n = 0; n < UI_SCHEME_USER_COUNT && scheme.user[n] != UI_COLOR_BLACK_RGB; ++n)
        (void)_ui_color_set_user(UI_COLOR_SCHEME_USER_FIRST + n, scheme.user[n]);
    int32_t* table = _ui_krn_color_get_table();
    int32_t* map = _ui_krn_color_get_index_map();
    for (int32_t i = 0; i < UI_COLOR_WINDOW_COUNT && table != nullptr && map != nullptr; ++i) {
        const int32_t index = UI_COLOR_WINDOW_FIRST + i;
        const uint32_t value = scheme.window[i];
        // A colour the scheme leaves out (a style file names only some)
        // keeps the one in force; read as an RGB value it would become the
        // no-colour value, the same for text and background.
        if (value == SCHEME_COLOR_LEFT_OUT)
            continue;
        // Without the RGB bit the entry is an index into the colour table, and the window colour
        // becomes an alias of that entry instead of a colour of its own.
        if ((value & UI_COLOR_RGB_BIT) == 0) {
            const auto target = static_cast<int32_t>(value);
            // Scheme texts number their user colours from UI_COLOR_USER_FIRST, but the loop above
            // put them at UI_COLOR_SCHEME_USER_FIRST. Moving the index on by UI_SCHEME_USER_COUNT
            // reaches them, which relies on the two blocks lying exactly that far apart.
            const bool user = target >= UI_COLOR_USER_FIRST && target < UI_COLOR_SCHEME_USER_FIRST;
            (void)_ui_color_set_alias(index, user ? target + UI_SCHEME_USER_COUNT : target);
            continue;
        }
        const int32_t native = _ui_color_to_native(static_cast<int32_t>(value));
        if (native != table[index]) {
            // The table is written in place, so the index map is changed along with it: -1 is no
            // table index, and the entry stops pointing at another one.
            table[index] = native;
            map[index] = -1;
            state.colors_changed = 1;
        }
        // Checked apart from the native, because two RGB values can share one native on a display
        // with few colours, and the RGB record must still follow.
        if (state.rgb[index] != value) {
            state.rgb[index] = value;
            state.colors_changed = 1;
        }
    }
}

void reset_window_colors()
{
    for (int32_t i = UI_COLOR_WINDOW_FIRST; i <= UI_COLOR_WINDOW_LAST; ++i)
        (void)_ui_color_reset(i);
}

// One line of a scheme text: its keyword (without a leading "(") and the
// rest, trimmed.
struct SchemeLine {
    // keyword and rest point into text, so a copied SchemeLine would still refer to the buffer of
    // the first one. Pass it by pointer, as next_line does.
    char text[kLineLimit + 1];
    const char* keyword;
    char* rest;
};

// Reads the line at *cursor (after its leading white space) and moves the
// cursor past it; false at the end of the text.
bool next_line(const char** cursor, SchemeLine* line)
{
    const char* at = *cursor;
    // A newline is white space too, so this also passes over blank lines, and a line handed out
    // has at least one visible character.
    while (*at != '\0' && std::isspace(static_cast<unsigned char>(*at)))
        ++at;
    if (*at == '\0') {
        *cursor = at;
        return false;
    }
    const char* end = std::strchr(at, '\n');
    const size_t length = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
    // A line over 255 characters is cut to fit the buffer, but the cursor still moves past the
    // whole of it, so the surplus is not taken for a new line.
    const size_t used = length < kLineLimit ? length : kLineLimit;
    std::memcpy(line->text, at, used);
    line->text[used] = '\0';
    *cursor = end != nullptr ? end + 1 : at + length;

    // The first white space ends the keyword: "(Scheme Rainy Day" splits into "Scheme" and "Rainy
    // Day", with the inner space of the name kept. A line of one word leaves rest at the
    // terminator, as an empty string.
    char* split = line->text;
    while (*split != '\0' && !std::isspace(static_cast<unsigned char>(*split)))
        ++split;
    char* rest = split;
    if (*split != '\0')
        *rest++ = '\0';
    while (*rest != '\0' && std::isspace(static_cast<unsigned char>(*rest)))
        ++rest;
    size_t rest_length = std::strlen(rest);
    // Trailing white space includes the carriage return of a text with Windows line ends, which
    // would otherwise become part of the scheme name.
    while (rest_length > 0 && std::isspace(static_cast<unsigned char>(rest[rest_length - 1])))
        rest[--rest_length] = '\0';
    line->keyword = line->text[0] == '(' ? line->text + 1 : line->text;
    line->rest = rest;
    return true;
}

// The current scheme's name; null when there is none (or it went with an
// earlier database).
const char* current_scheme_name()
{
    const db_handle current = gfx_color().current_scheme;
    return db_is_key_handle(current) ? db_key_name(current) : nullptr;
}

// Holds the natives taken from the colour table, not the entries of a scheme, so they can be
// copied back without any conversion.
struct TempScheme {
    bool saved = false;
    int32_t window[UI_COLOR_WINDOW_COUNT];
};

// There is one slot, so temporary schemes do not nest: each start saves the window colours in
// force at that moment over the earlier ones.
TempScheme s_temp;

} // namespace

// A scheme that exists is returned as it is, with its colours untouched and nothing reported; the
// caller stores new ones if it wants them. A new one starts with flags 0 and empty arrays.
db_handle _ui_krn_color_add_scheme(const char* name, int report)
{
    const db_handle found = _ui_krn_color_find_scheme(name);
    if (found != DB_HANDLE_ERROR)
        return found;
    const db_handle schemes = schemes_key();
    if (schemes == DB_HANDLE_ERROR || name == nullptr)
        return DB_HANDLE_ERROR;
    const db_handle key = db_add_subkey(schemes, name, DB_KEYCLASS_DIRECT);
    if (key == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    // All three values are made now because _ui_krn_color_set_scheme modifies values and does not
    // add them. If one fails the key is deleted again, or a later search would find a scheme that
    // cannot be stored.
    if (db_add_value(key, VALUE_FLAGS, DB_TYPE_INT32, db_int_data(0), 0) == DB_HANDLE_ERROR ||
        db_add_value(key, VALUE_USER, DB_TYPE_INT_ARRAY, nullptr, 0) == DB_HANDLE_ERROR ||
        db_add_value(key, VALUE_WINDOW, DB_TYPE_INT_ARRAY, nullptr, 0) == DB_HANDLE_ERROR) {
        (void)db_del_key(key);
        return DB_HANDLE_ERROR;
    }
    if (report)
        uimsg_info(UIMSG_UI_INTERNAL, "Adding color scheme \"%s\"\n", name);
    return key;
}

db_handle _ui_krn_color_find_scheme(const char* name)
{
    const db_handle schemes = schemes_key();
    if (schemes == DB_HANDLE_ERROR || name == nullptr)
        return DB_HANDLE_ERROR;
    return db_subkey_by_name(schemes, name);
}

// Each output may be null when it is not wanted, as in _ui_color_scheme_is_user, which asks for
// the flags alone. A key without a flags value is refused before any output is written.
int _ui_krn_color_get_scheme(db_handle scheme, int32_t* flags, int32_t** user, int32_t** window)
{
    const db_handle flags_value = db_value_by_name(scheme, VALUE_FLAGS);
    if (flags_value == DB_HANDLE_ERROR)
        return -1;
    if (flags != nullptr)
        (void)db_retrieve_value(flags_value, flags);
    if (user != nullptr)
        (void)db_retrieve_value(db_value_by_name(scheme, VALUE_USER), user);
    if (window != nullptr)
        (void)db_retrieve_value(db_value_by_name(scheme, VALUE_WINDOW), window);
    return 0;
}

// A null array leaves the stored one as it is; otherwise user must hold UI_SCHEME_USER_COUNT
// elements and window UI_COLOR_WINDOW_COUNT. The writes stop at the first failure, and those
// already made stay.
int _ui_krn_color_set_scheme(db_handle scheme, int32_t flags, const int32_t* user, const int32_t* window)
{
    if (db_modify_value_by_name(scheme, VALUE_FLAGS, db_int_data(flags), 0) == 0)
        return -1;
    if (user != nullptr && db_modify_value_array_by_name(scheme, VALUE_USER, user, UI_SCHEME_USER_COUNT) == 0)
        return -1;
    if (window != nullptr && db_modify_value_array_by_name(scheme, VALUE_WINDOW, window, UI_COLOR_WINDOW_COUNT) == 0)
        return -1;
    return 0;
}

// Deletes without asking whether the scheme is current; _ui_color_delete_scheme handles that and
// then falls back to "Standard".
int _ui_krn_color_delete_scheme(db_handle scheme)
{
    return db_del_key(scheme) == 1 ? 0 : -1;
}

// Gives keys and names in matching order, sorted by name without regard to case. The caller frees
// the arrays it asked for with freemem, but not the names, which come from the database keys.
int _ui_krn_color_list_schemes(int32_t* count, db_handle** keys, const char*** names)
{
    const db_handle schemes = schemes_key();
    const int32_t total = schemes == DB_HANDLE_ERROR ? 0 : db_subkey_count(schemes);
    // The extra element keeps the size above zero when there are no schemes. It is not filled in,
    // so the list has no end mark and the count must be used.
    auto* sorted_keys = static_cast<db_handle*>(getmem(sizeof(db_handle) * static_cast<size_t>(total + 1)));
    auto* sorted_names = static_cast<const char**>(getmem(sizeof(const char*) * static_cast<size_t>(total + 1)));
    int32_t n = 0;
    for (int32_t i = 0; i < total; ++i) {
        const db_handle key = db_subkey_by_index(schemes, i);
        const char* name = db_key_name(key);
        int32_t at = 0;
        // An insertion sort: the scan passes names that are smaller or equal, so equal ones keep
        // their database order. With "Brick" and "Desert" placed, "Classic" stops at 1 and one
        // element moves up.
        while (at < n && btk_strcasecmp(sorted_names[at], name) <= 0)
            ++at;
        std::memmove(sorted_keys + at + 1, sorted_keys + at, sizeof(db_handle) * static_cast<size_t>(n - at));
        std::memmove(sorted_names + at + 1, sorted_names + at, sizeof(const char*) * static_cast<size_t>(n - at));
        sorted_keys[at] = key;
        sorted_names[at] = name;
        ++n;
    }
    if (count != nullptr)
        *count = n;
    if (keys != nullptr)
        *keys = sorted_keys;
    else
        freemem(sorted_keys);
    if (names != nullptr)
        *names = sorted_names;
    else
        freemem(sorted_names);
    return 0;
}

// Makes a stored scheme current: finds its key, notes a change of high contrast, changes the
// window colours, and then tells the platform. An unknown name returns -1 before anything has
// changed.
int _ui_color_set_scheme(const char* name)
{
    const db_handle key = find_named(name);
    if (key == DB_HANDLE_ERROR)
        return -1;
    gfx_color_state& state = gfx_color();
    // Must run before current_scheme is replaced below, since _ui_color_is_high_contrast(0) reads
    // it. Going from "High Contrast Black" to "Brick" compares 0 with 1 and marks the system as
    // changed.
    if ((_ui_color_is_high_contrast_name(name) != 0) != (_ui_color_is_high_contrast(0) != 0))
        state.system_changed = 1;
    state.current_scheme = key;
    ui_color_scheme scheme{};
    scheme.name = db_key_name(key);
    record_from_key(key, &scheme);
    // "Standard" resets each window colour instead of applying its stored record, so the record's
    // colours are not what takes effect here.
    if (std::strcmp(scheme.name, kStandard) == 0)
        reset_window_colors();
    else
        apply_scheme(scheme);
    if (gfx_color_verbose())
        uimsg_info(UIMSG_UI_INTERNAL, "Using color scheme \"%s\"\n", scheme.name);
    ui_color_scheme platform{};
    // If the platform already reports this very scheme, by name and by colours, it is not told
    // again. The null test comes before strcmp because a row may succeed without giving a name.
    if (gfx_color_row().platform_scheme(&platform) == 0 && platform.name != nullptr &&
        std::strcmp(platform.name, scheme.name) == 0 && same_colors(platform, scheme))
        return 0;
    (void)gfx_color_row().tell_scheme(&scheme);
    return 0;
}

int _ui_color_get_scheme_name(const char** name)
{
    if (name == nullptr)
        return -1;
    const char* current = current_scheme_name();
    if (current == nullptr)
        return -1;
    *name = current;
    return 0;
}

// The record serves both ways: its name selects the scheme and its colours are filled in. On -1
// the colours stay as they were.
int _ui_color_get_scheme_colors(ui_color_scheme* scheme)
{
    if (scheme == nullptr)
        return -1;
    const db_handle key = find_named(scheme->name);
    if (key == DB_HANDLE_ERROR)
        return -1;
    record_from_key(key, scheme);
    return 0;
}

// A scheme of the same name is overwritten, a built-in one included, and then carries the user
// flag.
int _ui_color_add_scheme(const ui_color_scheme* scheme)
{
    if (scheme == nullptr || scheme->name == nullptr || scheme->name[0] == '\0')
        return -1;
    const db_handle key = _ui_krn_color_add_scheme(scheme->name, 1);
    if (key == DB_HANDLE_ERROR)
        return -1;
    store_record(key, UI_SCHEME_FLAG_USER, *scheme);
    return 0;
}

int _ui_color_delete_scheme(const char* name)
{
    const db_handle key = find_named(name);
    // "Standard" is refused because it is what the code below falls back to. find_named has
    // already turned away a null name, so the strcmp is reached with a real string.
    if (key == DB_HANDLE_ERROR || std::strcmp(name, kStandard) == 0)
        return -1;
    // Compared before the deletion, while the key still exists.
    const bool current = key == gfx_color().current_scheme;
    if (_ui_krn_color_delete_scheme(key) == -1)
        return -1;
    if (current) {
        // The deleted key is dropped first, because _ui_color_set_scheme looks at the current
        // scheme's name to judge high contrast.
        gfx_color().current_scheme = DB_HANDLE_ERROR;
        (void)_ui_color_set_scheme(kStandard);
    }
    return 0;
}

// Returns the stored flags as they are: 0 for a built-in scheme and UI_SCHEME_FLAG_USER for one
// from _ui_color_add_scheme. An unknown name gives 0 as well, so 0 does not prove that the scheme
// exists.
int32_t _ui_color_scheme_is_user(const char* name)
{
    const db_handle key = find_named(name);
    int32_t flags = 0;
    if (key == DB_HANDLE_ERROR || _ui_krn_color_get_scheme(key, &flags, nullptr, nullptr) == -1)
        return 0;
    return flags;
}

// The array must be freed by the caller even when the count is 0, since it is allocated for an
// empty list too.
int32_t _ui_color_list_schemes(const char*** names)
{
    if (names == nullptr)
        return 0;
    int32_t count = 0;
    (void)_ui_krn_color_list_schemes(&count, nullptr, names);
    return count;
}

// With flag 0 a named scheme decides by its name alone. "Standard", no current scheme or a nonzero
// flag leave the answer to the platform's driver row.
int _ui_color_is_high_contrast(int flag)
{
    const char* current = current_scheme_name();
    if (flag == 0 && current != nullptr && std::strcmp(current, kStandard) != 0)
        return _ui_color_is_high_contrast_name(current);
    return gfx_color_row().high_contrast();
}

int _ui_color_is_high_contrast_name(const char* name)
{
    return name != nullptr && std::strlen(name) >= kHighContrastPrefixLength &&
                   std::strncmp(name, "High Contrast ", kHighContrastPrefixLength) == 0
               ? 1
               : 0;
}

// Reads one scheme and leaves *text after its closing line, so repeated calls walk through a text
// of several schemes. The name points to a static buffer that the next "Scheme" line overwrites,
// so copy it to keep it. Window entries the text does not reach keep the caller's values.
int _ui_color_parse_scheme(const char** text, ui_color_scheme* scheme)
{
    static char s_name[kNameSize];
    if (text == nullptr || *text == nullptr || scheme == nullptr || (*text)[0] == '\0')
        return -1;
    SchemeLine line;
    bool inside = false;
    int32_t window_count = 0;
    while (next_line(text, &line)) {
        if (!inside) {
            if (std::strcmp(line.keyword, "Scheme") == 0) {
                std::snprintf(s_name, sizeof s_name, "%s", line.rest);
                scheme->name = s_name;
                inside = true;
            }
            continue;
        }
        // The space is harmless to the digits: in "0C8384 " it is a lone last character, which
        // read_pairs drops. An empty list, ")", becomes " " and gives no bytes.
        if (char* close = std::strchr(line.rest, ')'))
            *close = ' ';
        if (line.keyword[0] == ')')
            return 0;
        uint8_t bytes[kLineLimit];
        if (std::strcmp(line.keyword, ".User") == 0) {
            user_colors_from_bytes(bytes, read_pairs(line.rest, bytes, kLineLimit), scheme->user);
        } else if (std::strcmp(line.keyword, ".Window") == 0) {
            const int32_t count = read_pairs(line.rest, bytes, kLineLimit);
            for (int32_t i = 0; i < count; ++i) {
                // The count runs on over several ".Window" lines, so a long list may be split. One
                // entry too many fails the call, with the record already partly filled.
                if (window_count == UI_COLOR_WINDOW_COUNT)
                    return -1;
                const int32_t index = UI_COLOR_WINDOW_FIRST + window_count++;
                scheme->window[index - UI_COLOR_WINDOW_FIRST] = bytes[i];
                // The background and the text also set the scrollbar background and the 3D text,
                // so a short list still gives those a fitting colour. Where they come later in the
                // list, their own byte replaces the copy.
                if (index == UI_COLOR_WINDOW_BACKGROUND)
                    scheme->window[UI_COLOR_SCROLLBAR_BACKGROUND - UI_COLOR_WINDOW_FIRST] = bytes[i];
                else if (index == UI_COLOR_WINDOW_TEXT)
                    scheme->window[UI_COLOR_3D_TEXT - UI_COLOR_WINDOW_FIRST] = bytes[i];
            }
        }
    }
    return 0;
}

int _ui_color_write_scheme(const ui_color_scheme* scheme, char** text)
{
    if (scheme == nullptr || text == nullptr)
        return -1;
    const char* name = scheme->name != nullptr ? scheme->name : "";
    // With 8 user and 29 window colours the fixed part is 9 for the first line, 16 + 48 + 2 for
    // the user line, 16 + 58 + 2 for the window line and 2 for the end: 153. One more is for the
    // terminator. Longer literals or more colours need a larger overhead.
    const size_t size = std::strlen(name) + kSchemeTextOverhead + 1;
    auto* buffer = static_cast<char*>(getmem(size));
    size_t at = static_cast<size_t>(std::snprintf(buffer, size, "(Scheme %s\n    (.User      ", name));
    for (int32_t n = 0; n < UI_SCHEME_USER_COUNT && scheme->user[n] != UI_COLOR_BLACK_RGB; ++n) {
        const uint32_t rgb = scheme->user[n];
        // The low byte goes out first, so 0x00D2E0E1 is written as E1E0D2, the order
        // user_colors_from_bytes reads. Anything above the lower 24 bits is dropped.
        at += static_cast<size_t>(std::snprintf(buffer + at, size - at, "%02X%02X%02X", rgb & 0xFF, rgb >> 8 & 0xFF,
                                                rgb >> 16 & 0xFF));
    }
    at += static_cast<size_t>(std::snprintf(buffer + at, size - at, ")\n    (.Window    "));
    // One byte an entry, so the text can carry colour indexes up to 255 but not an RGB value.
    for (uint32_t value : scheme->window)
        at += static_cast<size_t>(std::snprintf(buffer + at, size - at, "%02X", value & 0xFF));
    std::snprintf(buffer + at, size - at, ")\n)\n");
    *text = cstr_dup(buffer);
    freemem(buffer);
    return 0;
}

int _ui_color_init_schemes()
{
    gfx_color_state& state = gfx_color();
    reset_window_colors();
    const int verbose = gfx_color_verbose();
    for (const BuiltinScheme& builtin : kBuiltins) {
        const db_handle key = _ui_krn_color_add_scheme(builtin.name, verbose);
        if (key == DB_HANDLE_ERROR)
            continue;
        ui_color_scheme scheme{};
        // Room for exactly eight colours of three bytes; the capacity given to read_pairs keeps a
        // longer string from running over.
        uint8_t bytes[3 * UI_SCHEME_USER_COUNT];
        user_colors_from_bytes(bytes, read_pairs(builtin.user, bytes, 3 * UI_SCHEME_USER_COUNT), scheme.user);
        uint8_t window[UI_COLOR_WINDOW_COUNT];
        (void)read_pairs(builtin.window, window, UI_COLOR_WINDOW_COUNT);
        for (int32_t i = 0; i < UI_COLOR_WINDOW_COUNT; ++i)
            scheme.window[i] = window[i];
        // Flags 0 marks the scheme as built in. This also puts the built-in colours back if a
        // scheme of that name was already stored.
        store_record(key, 0, scheme);
        // Setting the key is enough here: the window colours were reset at the top, which is all
        // that _ui_color_set_scheme would do to them for "Standard".
        if (std::strcmp(builtin.name, kStandard) == 0)
            state.current_scheme = key;
    }
    ui_color_scheme platform{};
    (void)gfx_color_row().platform_scheme(&platform);
    if (_ui_get_display_device_kind() != kSchemeWindowsDisplay)
        (void)_ui_color_set_scheme("Modern");
    // Cleared last, so that the colours set while starting up do not count as a change.
    state.colors_changed = 0;
    return 0;
}

// A nonzero flag puts the named scheme into the table and zero puts the saved colours back. The
// window natives are written straight into the table, while the current scheme and the index map
// are not touched here, so ending it takes one copy.
int _ui_krn_set_temp_color_scheme(const char* name, int flag)
{
    int32_t* table = _ui_krn_color_get_table();
    if (table == nullptr)
        return -1;
    if (flag != 0) {
        ui_color_scheme scheme{};
        scheme.name = name;
        if (_ui_color_get_scheme_colors(&scheme) == -1)
            return -1;
        // Saved only after the scheme has been found, so an unknown name leaves both the table and
        // the earlier saved colours alone, and before the loop below overwrites the natives.
        std::memcpy(s_temp.window, table + UI_COLOR_WINDOW_FIRST, sizeof s_temp.window);
        s_temp.saved = true;
        bool ended = false;
        for (int32_t n = 0; n < UI_SCHEME_USER_COUNT; ++n) {
            // Once the end mark is met, ended stays true, so every later slot gets the filler
            // value and no stored colour after the mark is used.
            ended = ended || scheme.user[n] == UI_COLOR_BLACK_RGB;
            (void)_ui_color_set_user(UI_COLOR_USER_FIRST + n, ended ? 0x01FFFFFFu : scheme.user[n]);
        }
        for (int32_t i = 0; i < UI_COLOR_WINDOW_COUNT; ++i) {
            const uint32_t value = scheme.window[i];
            // The user colours were set at UI_COLOR_USER_FIRST, where the scheme's own indexes
            // point, so the lookup needs no shift as in apply_scheme. They must be set before this
            // loop reads them.
            table[UI_COLOR_WINDOW_FIRST + i] = (value & UI_COLOR_RGB_BIT) != 0
                                                   ? _ui_color_to_native(static_cast<int32_t>(value))
                                                   : _ui_krn_color_lookup(static_cast<int32_t>(value));
        }
    } else if (s_temp.saved) {
        // saved stays true, so ending twice copies the same natives again. Ending without any
        // start skips the copy.
        std::memcpy(table + UI_COLOR_WINDOW_FIRST, s_temp.window, sizeof s_temp.window);
    }
    (void)_ui_image_refresh_all();
    return 0;
}
