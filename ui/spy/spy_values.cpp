// How the tool shows an attribute's value: enumeration names, escapes, the
// special texts of colours, handles, fonts, keys, drop types and commands,
// and the test whether a component's value is its class's default.
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ui/commands/cmd_command.h"
#include "ui/commands/cmd_palette.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/graphics/gfx_font.h"
#include "ui/loop/loop_keys.h"
#include "ui/spy/spy_state_file.h"
#include "ui/spy/spy_views.h"
#include "zarevud/baselib/btk_utf.h"

namespace {

// Turns attribute values held in the UI database into the text that the tool's lists show.
// _ui_spy_attr_row reads a value by key and attribute id, then passes its address to
// _ui_spy_value_text, which picks a form by kind: integers go through integer_text and the
// enumeration tables, texts are escaped and quoted, and command and palette pointers are shown by
// name. Reads need numeric ids, so code that starts from an attribute's name gets the id from
// _ui_spy_attr_id first. Many special forms are chosen by comparing attribute names, so a name's
// exact spelling decides how its value looks.
constexpr int32_t kHighestAttribute = 808;
// The characters around a symbol number in a list row.
constexpr char kTokenStart = 1;
constexpr char kTokenEnd = 2;

// Joins a group of attributes to the value names they share. A name's position is the value it
// stands for, so inserting or reordering entries changes what is shown: in kLocationNames value 5
// is UI_MIDDLE_MIDDLE. Both lists must end in null, because the lookup walks them without a count.
struct enum_table {
    const char* const* attributes; // null-ended
    const char* const* names;      // null-ended
};

const char* const kSelection[] = {"SelectionPolicy", "ColumnSelectionPolicy", "RowSelectionPolicy", nullptr};
const char* const kSelectionNames[] = {"UI_NO_SELECT",       "UI_SINGLE_SELECT",   "UI_BROWSE_SELECT",
                                       "UI_MULTIPLE_SELECT", "UI_EXTENDED_SELECT", "UI_TREE_SPARSE_SELECT",
                                       nullptr};
const char* const kDialogStyle[] = {"DialogStyle", nullptr};
const char* const kDialogStyleNames[] = {"UI_MENU_MODAL",          "UI_MODELESS",         "UI_PARENT_MODAL",
                                         "UI_APPLICATION_MODAL",   "UI_MESSAGE_MODELESS", "UI_MENU_MODELESS",
                                         "UI_WORKING",             nullptr};
const char* const kOrientation[] = {"Orientation", nullptr};
const char* const kOrientationNames[] = {"UI_HORIZONTAL", "UI_VERTICAL", nullptr};
const char* const kHelpType[] = {"HelpType", nullptr};
const char* const kHelpTypeNames[] = {"UI_POP_HELP", "UI_MSG_HELP", "UI_ALL_HELP", "UI_NO_HELP", nullptr};
const char* const kLocation[] = {"StartLocation", "ScrollBarPosition", "Gravity", "CascadeDirection", nullptr};
const char* const kLocationNames[] = {"UI_DEFAULT_LOCATION", "UI_TOP_LEFT",      "UI_TOP_MIDDLE",
                                      "UI_TOP_RIGHT",        "UI_MIDDLE_LEFT",   "UI_MIDDLE_MIDDLE",
                                      "UI_MIDDLE_RIGHT",     "UI_BOTTOM_LEFT",   "UI_BOTTOM_MIDDLE",
                                      "UI_BOTTOM_RIGHT",     nullptr};
const char* const kButtonStyle[] = {"ButtonStyle", nullptr};
const char* const kButtonStyleNames[] = {"UI_CHECK_STYLE", "UI_TOGGLE_STYLE", "UI_TOOL_STYLE", "UI_FLAT_STYLE",
                                         "UI_LINK_STYLE",  nullptr};
const char* const kHighlight[] = {"HighlightStyle", nullptr};
const char* const kHighlightNames[] = {"UI_HIGHLIGHT_ALL", "UI_HIGHLIGHT_ITEM", nullptr};
const char* const kModal[] = {"ModalOverride", nullptr};
const char* const kModalNames[] = {"UI_NORMAL", "UI_ASYNC", "UI_CAN_DISMISS_MENUS", "UI_COMMAND",
                                   "UI_ALWAYS_DISMISS_MENUS", nullptr};
const char* const kListType[] = {"ListType", nullptr};
const char* const kListTypeNames[] = {"UI_STANDARD_LIST", "UI_TAB_LIST", "UI_CHECK_LIST", "UI_TAB_CHECK_LIST",
                                      nullptr};
// Horizontal and vertical attributes share this one list, so the vertical names follow the
// horizontal ones: value 2 is UI_CENTER and value 3 is UI_TOP.
const char* const kAlignment[] = {"Alignment", "HorzPoint",   "HorzAtPoint", "VertPoint",
                                  "VertAtPoint", "LabelAlignment", nullptr};
const char* const kAlignmentNames[] = {"UI_LEFT", "UI_RIGHT", "UI_CENTER", "UI_TOP", "UI_BOTTOM", nullptr};
const char* const kProgress[] = {"ProgressStyle", nullptr};
const char* const kProgressNames[] = {"UI_NO_VALUE", "UI_VALUE", "UI_PERCENTAGE_VALUE", "UI_INTERVAL_VALUE",
                                      nullptr};
const char* const kLineStyle[] = {"LineStyle", nullptr};
const char* const kLineStyleNames[] = {"UI_SOLID", "UI_DOTTED", "UI_DASHED", nullptr};
const char* const kDrawingMode[] = {"DrawingMode", nullptr};
const char* const kDrawingModeNames[] = {"UI_COPY", "UI_NOT", "UI_AND", "UI_OR", "UI_XOR", nullptr};
const char* const kMethod[] = {"HorzMethod", "VertMethod", nullptr};
const char* const kMethodNames[] = {"UI_ABSOLUTE", "UI_RELATIVE", nullptr};
const char* const kInputType[] = {"InputType", nullptr};
const char* const kInputTypeNames[] = {"UI_STRING",   "UI_WSTRING",  "UI_INTEGER", "UI_DOUBLE",
                                       "UI_FRACTION", "UI_RELATION", nullptr};
const char* const kFillMode[] = {"FillMode", nullptr};
const char* const kFillModeNames[] = {"UI_SOLID", "UI_LIGHT_STIPPLE", "UI_MEDIUM_STIPPLE", "UI_HEAVY_STIPPLE",
                                      nullptr};
const char* const kDecorated[] = {"DecoratedStyle", nullptr};
const char* const kDecoratedNames[] = {"UI_SHADOW_IN",         "UI_SHADOW_OUT",        "UI_SHADOW_BUTTON_IN",
                                       "UI_SHADOW_BUTTON_OUT", "UI_SHADOW_ETCHED_IN",  "UI_SHADOW_ETCHED_OUT",
                                       nullptr};
const char* const kFontClass[] = {"FontClass", nullptr};
const char* const kFontClassNames[] = {"UI_DEFAULT_FONT",  "UI_MENU_FONT",  "UI_POPUPHELP_FONT", "UI_MESSAGE_FONT",
                                       "UI_TITLEBAR_FONT", "UI_FIXED_FONT", "UI_DESKTOP_FONT",   nullptr};
const char* const kReading[] = {"ReadingOrder", nullptr};
const char* const kReadingNames[] = {"UI_LEFT_TO_RIGHT", "UI_RIGHT_TO_LEFT", nullptr};
const char* const kPower[] = {"_PowerState", nullptr};
// The "0" entry fills position 0, so that UI_POWER_REQUEST stands for 1 and the later names keep
// their values.
const char* const kPowerNames[] = {"0",          "UI_POWER_REQUEST",     "UI_POWER_USER_REQUEST", "UI_POWER_SUSPEND",
                                   "UI_POWER_RESUME", "UI_POWER_USER_RESUME", nullptr};
const char* const kArcDirection[] = {"ArcDirection", nullptr};
const char* const kArcDirectionNames[] = {"UI_CLOCKWISE", "UI_COUNTERCLOCKWISE", nullptr};
const char* const kArcFill[] = {"ArcFillMode", nullptr};
const char* const kArcFillNames[] = {"UI_PIE", "UI_CHORD", nullptr};
const char* const kPolygonFill[] = {"PolygonFillMode", nullptr};
const char* const kPolygonFillNames[] = {"UI_WINDING", "UI_ALTERNATE", nullptr};
const char* const kSystemFunction[] = {"SystemFunction", nullptr};
const char* const kSystemFunctionNames[] = {
    "UI_SYSTEM_FUNCTION_NONE",  "UI_SYSTEM_FUNCTION_TITLEBAR", "UI_SYSTEM_FUNCTION_MENU",
    "UI_SYSTEM_FUNCTION_TITLE", "UI_SYSTEM_FUNCTION_CLOSE",    "UI_SYSTEM_FUNCTION_MINIMIZE",
    "UI_SYSTEM_FUNCTION_MAXIMIZE", "UI_SYSTEM_FUNCTION_HELP",  "UI_SYSTEM_FUNCTION_SIZE",
    nullptr};
const char* const kCmdUpdate[] = {"CmdUpdateMode", nullptr};
const char* const kCmdUpdateNames[] = {"UI_CMD_UPDATE_ALLOW_INVISIBLE", "UI_CMD_UPDATE_VISIBLE_ONLY", nullptr};

// A pair of lists takes effect only once it is entered here. The search stops at the first table
// that lists the attribute, even when the value lies outside it, so an attribute belongs in one
// table only.
const enum_table kEnumTables[] = {
    {kSelection, kSelectionNames},       {kDialogStyle, kDialogStyleNames},
    {kOrientation, kOrientationNames},   {kHelpType, kHelpTypeNames},
    {kLocation, kLocationNames},         {kButtonStyle, kButtonStyleNames},
    {kHighlight, kHighlightNames},       {kModal, kModalNames},
    {kListType, kListTypeNames},         {kAlignment, kAlignmentNames},
    {kProgress, kProgressNames},         {kLineStyle, kLineStyleNames},
    {kDrawingMode, kDrawingModeNames},   {kMethod, kMethodNames},
    {kInputType, kInputTypeNames},       {kFillMode, kFillModeNames},
    {kDecorated, kDecoratedNames},       {kFontClass, kFontClassNames},
    {kReading, kReadingNames},           {kPower, kPowerNames},
    {kArcDirection, kArcDirectionNames}, {kArcFill, kArcFillNames},
    {kPolygonFill, kPolygonFillNames},   {kSystemFunction, kSystemFunctionNames},
    {kCmdUpdate, kCmdUpdateNames},
};

// Exact, case-sensitive comparison. The name must not be null, which attr_name ensures for the
// callers here.
bool is_one_of(const char* name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names) {
        if (std::strcmp(name, candidate) == 0)
            return true;
    }
    return false;
}

// Replaces a missing name by "", which can be passed to strcmp and equals none of the special
// names, so the value falls through to the general form of its kind.
const char* attr_name(db_handle key, int32_t attribute)
{
    const char* name = _ui_krn_attr_name(key, attribute);
    return name != nullptr ? name : "";
}

} // namespace

// Converts in two passes, the first with no buffer to learn the length. Null text and text that
// cannot be converted both give an empty string, so a caller cannot tell them from a text that is
// really empty.
std::string _ui_spy_narrow(const char16_t* text)
{
    if (text == nullptr)
        return {};
    const size_t needed = btk_utf8_wcstombs(nullptr, text, 0);
    if (needed == static_cast<size_t>(-1))
        return {};
    // One byte more than the text for the terminator, which the resize below cuts off again: 5
    // bytes of UTF-8 use a buffer of 6 and leave a string of 5.
    std::string result(needed + 1, '\0');
    (void)btk_utf8_wcstombs(result.data(), text, result.size());
    result.resize(needed);
    return result;
}

namespace {



// Finds the command through the pointer stored under another attribute of the same key. An unknown
// attribute name, a value that cannot be read and a null pointer all give an empty string, and the
// order of the tests keeps id 0 from being read.
std::string command_name(db_handle key, const char* id_attribute)
{
    void* command = nullptr;
    const int32_t id = _ui_spy_attr_id(id_attribute);
    if (id == 0 || db_read_value(key, id, &command) == 0 || command == nullptr)
        return {};
    return uicmd::_uicmd_command_debug_name(static_cast<const uicmd::uicmd_command*>(command));
}

// The command ID attribute a command attribute shows the name of.
const char* command_id_of(const char* name)
{
    static const char* const kPairs[][2] = {
        {"ExtActivateCommand", "_ExtActivateCommandID"}, {"ActivateCommand", "_ActivateCommandID"},
        {"SelectCommand", "_SelectCommandID"},           {"ArmCommand", "_ArmCommandID"},
        {"NoOpCommand", "_NoOpCommandID"},               {"DisarmCommand", "_DisarmCommandID"},
        {"UpdateCommand", "_UpdateCommandID"},
    };
    // A null result tells _ui_spy_value_text that the attribute is no command attribute, so that
    // it goes on to its other cases.
    for (const auto& pair : kPairs) {
        if (std::strcmp(name, pair[0]) == 0)
            return pair[1];
    }
    return nullptr;
}

// The validity test comes before the name is asked for. The casts are there because the palette
// functions take a non-const pointer.
std::string palette_name(const void* palette)
{
    if (palette == nullptr || uicmd::_uicmd_palette_is_valid(const_cast<void*>(palette)) != 1)
        return "<invalid>";
    const char* name = uicmd::_uicmd_palette_name(const_cast<void*>(palette));
    return name != nullptr ? name : "";
}

// The first test that matches decides, so the order matters: an enumeration name wins over the
// special values, and these win over the forms chosen by attribute name. A colour attribute
// holding SPY_UNUSED therefore shows "UI_UNUSED" and not a colour. What no test claims is shown in
// decimal.
std::string integer_text(int32_t attribute, const char* name, int32_t kind, int32_t value, bool item_list)
{
    if (const char* named = _ui_spy_enum_name(attribute, value); named != nullptr)
        return named;
    if (static_cast<db_handle>(value) == DB_HANDLE_ERROR)
        return "DB_HANDLE_ERROR";
    if (value == SPY_UNUSED)
        return "UI_UNUSED";
    // The digit goes between the two token characters for the list row to show as a symbol: 1
    // becomes the byte 1, the character "1" and the byte 2. Values outside 0 to 2 go on to the
    // tests below.
    if ((kind == DB_KIND_INT1 || std::strcmp(name, "Set") == 0) && value >= 0 && value <= 2)
        return _ui_spy_format("%c%d%c", kTokenStart, value, kTokenEnd);
    if (is_one_of(name, {"_FGColor", "_BGColor", "ForegroundColor", "BackgroundColor", "LinkColor"})) {
        const char* color = _ui_spy_color_name(value);
        // A table colour without a name gives "" and an unknown one null; both fall back to the
        // decimal value, so the row is not left blank.
        return color != nullptr && color[0] != '\0' ? color : _ui_spy_format("%d", value);
    }
    if (is_one_of(name, {"_Parent", "_Associate", "_PopupMenuID", "_ChildMenuID", "_OverlappingAncestor",
                         "_PopupAncestor", "_OwnerID", "_DragMenuID"})) {
        const auto handle = static_cast<db_handle>(value);
        // The handle is tested before its name is asked for, since the value may name a key that
        // is gone. A live key without a name still shows its handle, with empty brackets.
        if (db_is_key_handle(handle) != 0) {
            const char* key_name = db_key_name(handle);
            return _ui_spy_format("%08x (%s)", static_cast<uint32_t>(value), key_name != nullptr ? key_name : "");
        }
        return item_list ? "<invalid>" : "unknown";
    }
    if (std::strcmp(name, "FontStyle") == 0)
        return _ui_spy_font_style_text(value);
    if (is_one_of(name, {"AcceleratorCode", "MacAcceleratorCode"})) {
        if (value == 0)
            return "None";
        const char* text = _ui_key_to_text_utf8(static_cast<uint32_t>(value), 0, 0);
        return text != nullptr ? text : "";
    }
    if (std::strcmp(name, "ValidDropTypes") == 0) {
        if (value == 0)
            return "UI_DRAGDROP_NOTHING";
        // Each known bit adds its name and a separator, and the last separator is cut off: 5 is 4
        // + 1 and gives "UI_DRAGDROP_TEXT | UI_DRAGDROP_FILES".
        std::string text;
        if ((value & 1) != 0)
            text += "UI_DRAGDROP_TEXT | ";
        if ((value & 2) != 0)
            text += "UI_DRAGDROP_IMAGE | ";
        if ((value & 4) != 0)
            text += "UI_DRAGDROP_FILES | ";
        if ((value & 8) != 0)
            text += "UI_DRAGDROP_COMPONENT | ";
        // When none of the four bits is set, as in 16, the text is empty, and without this test
        // the subtraction would wrap around to a huge size.
        if (text.size() >= 3)
            text.resize(text.size() - 3);
        return text;
    }
    if (std::strcmp(name, "_Font") == 0) {
        const char* family = nullptr;
        int32_t style = 0;
        double size = 0;
        db_handle family_key = DB_HANDLE_ERROR;
        // 0 means success here, unlike db_read_value, where 0 means failure. When the lookup
        // fails, family stays null and is shown as an empty name.
        if (_ui_krn_font_entry_info(value, &family_key, &style, &size, nullptr) == 0)
            family = db_key_name(family_key);
        // Copied into a string because the function returns a static buffer that its next call
        // overwrites.
        const std::string words = _ui_spy_font_style_text(style);
        return _ui_spy_format("%08x (%s, %s, %s)", static_cast<uint32_t>(value), family != nullptr ? family : "",
                      words.c_str(), _ui_spy_font_size_text(size));
    }
    return _ui_spy_format("%d", value);
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

// Asks for the attribute's name without a key, then looks the value up by position. With
// Orientation, 1 gives "UI_VERTICAL" and 2 gives null, on which integer_text tries its other
// forms.
const char* _ui_spy_enum_name(int32_t attribute, int32_t value)
{
    const char* name = _ui_krn_attr_name(DB_HANDLE_ERROR, attribute);
    if (name == nullptr || value < 0)
        return nullptr;
    for (const enum_table& table : kEnumTables) {
        for (const char* const* candidate = table.attributes; *candidate != nullptr; ++candidate) {
            if (std::strcmp(*candidate, name) != 0)
                continue;
            // Walks up to the value instead of indexing with it, so that a value past the end
            // meets the null entry and nothing is read beyond the list.
            for (int32_t i = 0; table.names[i] != nullptr; ++i) {
                if (i == value)
                    return table.names[i];
            }
            return nullptr;
        }
    }
    return nullptr;
}

std::u16string _ui_spy_escape_wide(const char16_t* text)
{
    // The explicit string picks the overload that takes one; passing the bare pointer would call
    // this function again without end.
    return _ui_spy_escape_wide(std::u16string(text != nullptr ? text : u""));
}

std::string _ui_spy_escape(const char* text)
{
    return _ui_spy_escape(std::string(text != nullptr ? text : ""));
}

// Compares the name with the registry's entries one by one the first time and answers from the map
// afterwards. Callers must test for 0 before they read with the id.
int32_t _ui_spy_attr_id(const char* name)
{
    // The registry's names do not change while the program runs; a miss is
    // not kept, as the registry may not be there yet.
    static std::unordered_map<std::string, int32_t> s_ids;
    if (name == nullptr)
        return 0;
    if (const auto found = s_ids.find(name); found != s_ids.end())
        return found->second;
    // Starts at 1 because 0 is the answer for "none". Attributes with ids above kHighestAttribute
    // are not found, so the constant must grow with the registry.
    for (int32_t id = 1; id <= kHighestAttribute; ++id) {
        const char* known = _ui_krn_attr_name(DB_HANDLE_ERROR, id);
        if (known != nullptr && std::strcmp(known, name) == 0) {
            s_ids.emplace(name, id);
            return id;
        }
    }
    return 0;
}

// The kind must match what value points to, as the pointer is cast without a check. For texts and
// addresses it points to the pointer, not to the characters or the object. The small integer kinds
// are read as a full int32 too, so the caller must supply one.
std::string _ui_spy_value_text(db_handle key, int32_t attribute, int32_t kind, const void* value, bool item_list)
{
    const char* name = attr_name(key, attribute);
    switch (kind) {
    case DB_KIND_INT32:
    case DB_KIND_INT1:
    case DB_KIND_INT8:
    case DB_KIND_INT16:
        return integer_text(attribute, name, kind, *static_cast<const int32_t*>(value), item_list);
    case DB_KIND_FLOAT:
        return _ui_spy_format("%g", *static_cast<const double*>(value));
    case DB_KIND_ASCII: {
        const char* text = *static_cast<const char* const*>(value);
        std::string shown;
        // For a command attribute the text held is ignored and the name of the command is shown:
        // "ActivateCommand" is answered through "_ActivateCommandID". Without a command the row
        // shows an empty pair of quotes.
        if (const char* id_attribute = command_id_of(name); id_attribute != nullptr) {
            shown = command_name(key, id_attribute);
        } else if (std::strcmp(name, "Palette") == 0) {
            void* palette = nullptr;
            const int32_t id = _ui_spy_attr_id("_PaletteID");
            // The palette's pointer is tested for validity before its name is read; if a step
            // fails, shown stays empty and the text held is not used in its place.
            if (id != 0 && db_read_value(key, id, &palette) != 0 && palette != nullptr &&
                uicmd::_uicmd_palette_is_valid(palette) == 1) {
                const char* palette_text = uicmd::_uicmd_palette_name(palette);
                shown = palette_text != nullptr ? palette_text : "";
            }
        } else if (text != nullptr) {
            shown = text;
        }
        return quoted(_ui_spy_escape(shown.c_str()));
    }
    case DB_KIND_WCHAR:
        // Escaped while still wide and only then turned into UTF-8. The temporary string lives
        // until the end of the statement, so its c_str() stays valid during the conversion.
        return quoted(_ui_spy_narrow(_ui_spy_escape_wide(*static_cast<const char16_t* const*>(value)).c_str()));
    default: {
        const void* pointer = *static_cast<const void* const*>(value);
        const std::string_view attribute_name(name);
        if (is_one_of(name, {"_ExtActivateCommandID", "_ActivateCommandID", "_ArmCommandID", "_NoOpCommandID",
                             "_DisarmCommandID", "_UpdateCommandID", "_SelectCommandID"})) {
            const auto* command = static_cast<const uicmd::uicmd_command*>(pointer);
            // Shows just the low 32 bits of the address, in eight digits: 0x7f1234567890 appears
            // as 34567890.
            return _ui_spy_format("%08x (%s)", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)),
                          uicmd::_uicmd_command_debug_name(command));
        }
        if (attribute_name == "_PaletteID") {
            if (pointer == nullptr || uicmd::_uicmd_palette_is_valid(const_cast<void*>(pointer)) != 1)
                return "<invalid>";
            return _ui_spy_format("%08x (%s)", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)),
                          palette_name(pointer).c_str());
        }
        return _ui_spy_pointer_text(pointer);
    }
    }
}

// Row is written only on success, so a caller's string keeps its old content when the result is
// false. Names that are empty or begin with "(" are refused, as are attributes without a type.
bool _ui_spy_attr_row(db_handle key, int32_t attribute, std::string* row, bool item_list)
{
    const char* name = _ui_krn_attr_name(key, attribute);
    int32_t kind = 0;
    if (name == nullptr || name[0] == '\0' || name[0] == '(' || _ui_krn_attr_type(attribute, &kind) != 0 || kind == 0)
        return false;
    std::string value;
    // Arrays show their count and not their elements, "3 items" for example, and so never reach
    // _ui_spy_value_text.
    if ((kind & DB_KIND_ARRAY) != 0) {
        const void* elements = nullptr;
        int32_t array_kind = 0;
        int32_t count = 0;
        if (db_read_array(key, attribute, &elements, &array_kind, &count) == 0)
            return false;
        value = count > 0 ? _ui_spy_format("%d items", count) : "- empty -";
    } else {
        // A whole slot, cleared first, takes a value of whichever kind the database holds; its
        // address then serves as the pointer that _ui_spy_value_text casts by kind.
        db_scalar scalar{};
        if (db_read_value(key, attribute, &scalar) == 0)
            return false;
        value = _ui_spy_value_text(key, attribute, kind, &scalar, item_list);
    }
    *row = std::string(name[0] == '_' ? name + 1 : name) + "\t" + value;
    return true;
}

int _ui_spy_attr_is_default(db_handle key, int32_t attribute)
{
    ui_spy_value value;
    // _ui_spy_read_value answers 0 for success. A value that cannot be read counts as not default;
    // otherwise the overload that takes the value compares it.
    return _ui_spy_read_value(key, attribute, &value) == 0 ? _ui_spy_attr_is_default(key, attribute, value) : 0;
}

std::string _ui_spy_format(const char* pattern, ...)
{
    // vsnprintf cuts longer output at 511 bytes and the terminator, so texts of unknown length,
    // such as quoted attribute values, are joined as strings instead.
    char buffer[512];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, arguments);
    va_end(arguments);
    return buffer;
}

bool _ui_spy_read_int(db_handle key, int32_t name, int32_t* value)
{
    // The database may write more than four bytes, which would run past the caller's int32. The
    // caller's variable is set only when the read succeeds and otherwise keeps its value.
    db_scalar held{};
    if (db_read_value(key, name, &held) != 1)
        return false;
    *value = held.integer;
    return true;
}
