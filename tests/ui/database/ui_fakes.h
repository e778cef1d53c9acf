// Fakes of the subsystems above the database, installed through their
// query tables: an attribute registry, class keys found by class id (the
// class id is the low 7 bits of _ClassId), message references "\r<hex>L",
// the text scratch buffers, and a translation that records its calls.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "coretools/services/ct_mbconv.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/db_keyclass.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "zarevud/rtlcore/memmgr.h"

namespace ui_fakes {

// The type is kept in 16 bits and widened to int32_t or uint32_t where the attribute queries hand
// it on.
struct Attribute {
    int32_t id;
    const char* name;
    int16_t type;  // database value type
};

// The ids are not in ascending order (209 and 310 follow 792), so a lookup has to scan the whole
// table. An attribute that a test needs must have a row here, or the type queries fail for it.
inline constexpr Attribute ATTRIBUTES[] = {
    {1, "Bitmap", DB_TYPE_ASCII},          {2, "Label", DB_TYPE_WCHAR},
    {3, "Visible", DB_TYPE_INT1},          {10, "SelectionPolicy", DB_TYPE_INT32},
    {14, "Editable", DB_TYPE_INT1},        {25, "HelpText", DB_TYPE_WCHAR},
    {30, "_UserInput", DB_TYPE_INT8},      {41, "ItemHelpText", DB_TYPE_WCHAR_ARRAY},
    {67, "Names", DB_TYPE_ASCII_ARRAY},    {68, "Labels", DB_TYPE_WCHAR_ARRAY},
    {72, "_SelectedNames", DB_TYPE_ASCII_ARRAY},
    {82, "_InitWidth", DB_TYPE_INT16},     {83, "_InitHeight", DB_TYPE_INT16},
    {95, "ResourceHints", DB_TYPE_ASCII_ARRAY},
    {120, "Minimum", DB_TYPE_FLOAT},       {121, "Values", DB_TYPE_FLOAT_ARRAY},
    {122, "Flags", DB_TYPE_INT1_ARRAY},    {123, "Pointers", DB_TYPE_VOID_ARRAY},
    {124, "_Hidden", DB_TYPE_WCHAR},       {125, "Numbers", DB_TYPE_INT_ARRAY},
    {126, "Caption", DB_TYPE_WCHAR},       {127, "Small", DB_TYPE_INT8},
    {146, "_Shadow", DB_TYPE_INT32},       {156, "_DragType", DB_TYPE_INT32},
    {192, "_MinWidth", DB_TYPE_INT16},     {193, "_MinHeight", DB_TYPE_INT16},
    {289, "_SelectedItems", DB_TYPE_INT_ARRAY},
    {313, "_Managed", DB_TYPE_INT1},       {314, "ReadOnly", DB_TYPE_INT1},
    {334, "_InstancePos", DB_TYPE_INT32},  {492, "_SelectedItem", DB_TYPE_INT32},
    {546, "HelpTextColumns", DB_TYPE_INT8},
    {551, "_ClassId", DB_TYPE_INT32},      {553, "_DragMenuID", DB_TYPE_INT32},
    {784, "_Resized", DB_TYPE_INT1},       {789, "_X", DB_TYPE_INT16},
    {790, "_Y", DB_TYPE_INT16},            {792, "Layout", DB_TYPE_VOID},
    {209, "Accelerator", DB_TYPE_WCHAR},   {310, "AcceleratorCode", DB_TYPE_INT32},
    {572, "MacAccelerator", DB_TYPE_WCHAR}, {573, "MacAcceleratorCode", DB_TYPE_INT32},
};

// The pointer leads into the constant table, so it stays valid for the whole run. An unknown id
// gives null, which each caller turns into its own fallback.
inline const Attribute* find_attribute(int32_t id)
{
    for (const Attribute& attribute : ATTRIBUTES) {
        if (attribute.id == id)
            return &attribute;
    }
    return nullptr;
}

// Besides the records that tests read, this holds the buffers whose addresses the queries return.
// Replacing the state therefore ends the life of the scratch pointers handed out before.
struct State {
    std::map<int32_t, db_handle> class_keys;
    std::vector<char> narrow_scratch;
    std::vector<char16_t> wide_scratch;
    // An encoded reference takes 11 units: the carriage return, eight digits, the L and the
    // terminating zero.
    char16_t reference[32];
    int init_resource_calls = 0;
    int keep_source_labels = 0;
    std::vector<std::string> translated;  // "key:attribute:element:index"
    std::vector<std::u16string> tagged;   // labels given to the help-text tag
    // Keyed by the exact source text; a text without an entry stays untranslated.
    std::map<std::u16string, std::u16string> translations;
};

// A static inside an inline function is one object for the whole program, so the fakes and the
// tests see the same state from every source file.
inline State& state()
{
    static State s;
    return s;
}

// An unknown id still gets a printable name, 999 becoming "(999)". That text lives in one shared
// string, so the next unknown id overwrites it; names from the table are not affected.
inline const char* attr_name(db_handle, int32_t id)
{
    static std::string unnamed;
    const Attribute* attribute = find_attribute(id);
    if (attribute != nullptr)
        return attribute->name;
    unnamed = "(" + std::to_string(id) + ")";
    return unnamed.c_str();
}

// Gives the kind that db_value_type_kind derives from the type, where attr_value_class gives the
// type itself. On -1 the output is left untouched.
inline int attr_type(int32_t id, int32_t* kind)
{
    const Attribute* attribute = find_attribute(id);
    if (attribute == nullptr)
        return -1;
    *kind = db_value_type_kind(static_cast<uint32_t>(attribute->type));
    return 0;
}

inline int attr_value_class(int32_t id, int32_t* type)
{
    const Attribute* attribute = find_attribute(id);
    if (attribute == nullptr)
        return -1;
    *type = attribute->type;
    return 0;
}

// The map starts empty after install(), so a fixture has to enter its class keys after that call;
// until then each lookup gives DB_HANDLE_ERROR.
inline db_handle class_key_by_id(int32_t id)
{
    const auto found = state().class_keys.find(id);
    return found != state().class_keys.end() ? found->second : DB_HANDLE_ERROR;
}

inline int init_resource(db_handle, db_handle)
{
    ++state().init_resource_calls;
    return 0;
}

inline int fixup_commands(db_handle)
{
    return 0;
}

// Writes eight digits, padded with zeros: 0x1234 becomes "\r00001234L". The result sits in the
// shared state, so the next call overwrites it.
inline const char16_t* encode_pointer(int32_t message)
{
    static const char16_t digits[] = u"0123456789abcdef";
    char16_t* out = state().reference;
    int at = 0;
    out[at++] = u'\r';
    // The highest four bits come first. The cast to unsigned lets negative messages encode by
    // their bit pattern, -1 giving ffffffff.
    for (int shift = 28; shift >= 0; shift -= 4)
        out[at++] = digits[(static_cast<uint32_t>(message) >> shift) & 0xF];
    out[at++] = u'L';
    out[at] = 0;
    return out;
}

// Reverses encode_pointer. Text of another form gives 0, which can't be told from an encoded
// message 0. Only lowercase digits count, and leading zeros may be missing.
inline int32_t decode_pointer(const char16_t* text)
{
    if (text == nullptr || text[0] != u'\r')
        return 0;
    uint32_t value = 0;
    int i = 1;
    // For "\r1fL" the value goes from 0 to 1 and then to 1 * 16 + 15 = 31. The terminating zero is
    // no digit, so the scan can't run past the end.
    for (; (text[i] >= u'0' && text[i] <= u'9') || (text[i] >= u'a' && text[i] <= u'f'); ++i)
        value = value * 16 + static_cast<uint32_t>(text[i] <= u'9' ? text[i] - u'0' : text[i] - u'a' + 10);
    // At least one digit is required, and the L must end the text. The unit after it is read only
    // once the L has matched, which keeps the read inside the string.
    return i > 1 && text[i] == u'L' && text[i + 1] == 0 ? static_cast<int32_t>(value) : 0;
}

// The buffer has at least 1024 bytes and grows but doesn't shrink between installs. Growth may
// move it, so a pointer from an earlier call must not be used after a larger request.
inline char* narrow_scratch(int32_t size)
{
    auto& buffer = state().narrow_scratch;
    if (buffer.size() < static_cast<size_t>(size < 1024 ? 1024 : size))
        buffer.resize(static_cast<size_t>(size < 1024 ? 1024 : size));
    return buffer.data();
}

// The size counts char16_t units, not bytes; otherwise the rules of the narrow buffer hold.
inline char16_t* wide_scratch(int32_t size)
{
    auto& buffer = state().wide_scratch;
    if (buffer.size() < static_cast<size_t>(size < 1024 ? 1024 : size))
        buffer.resize(static_cast<size_t>(size < 1024 ? 1024 : size));
    return buffer.data();
}

inline char* to_narrow_scratch(const char16_t* text)
{
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    // Four bytes are reserved for each unit, plus the terminator: 300 units ask for 1201 bytes,
    // above the 1024 minimum. The text must not be null.
    return ct_wstostr(narrow_scratch(static_cast<int32_t>(length * 4 + 1)), text);
}

inline int keep_source_labels()
{
    return state().keep_source_labels;
}

// Returns 1 when it has put a translation in *text, and 0 with *text unchanged.
inline int translate(const char* key, int32_t attribute, db_handle element, int32_t index, char16_t** text)
{
    // Recorded before the lookup, so calls that find no translation are logged too, for example
    // "Label:2:none:0" for a call without an element.
    state().translated.push_back(std::string(key) + ":" + std::to_string(attribute) + ":" +
                                 (element == DB_HANDLE_ERROR ? std::string("none") : std::string("key")) + ":" +
                                 std::to_string(index));
    const auto found = state().translations.find(*text);
    if (found == state().translations.end())
        return 0;
    // The copy is a getmem block of its own, apart from the map's string, with room for the
    // terminator. The text it replaces is not released here.
    auto* copy = static_cast<char16_t*>(getmem((found->second.size() + 1) * sizeof(char16_t)));
    std::memcpy(copy, found->second.c_str(), (found->second.size() + 1) * sizeof(char16_t));
    *text = copy;
    return 1;
}

inline int tag_help_text(db_handle, const char16_t* label)
{
    state().tagged.emplace_back(label);
    return 0;
}

// Reports failure for every file, so translations come only from the state's map.
inline int load_translation_file(const char*)
{
    return -1;
}

inline db_handle self(db_handle component)
{
    return component;
}

inline db_handle parent_of(db_handle component)
{
    return db_parent_key(component);
}

inline const char* name_of(db_handle component)
{
    return db_key_name(component);
}

// Masks the stored value to its low 7 bits, so 0x183 gives 3. A component whose _ClassId (551)
// can't be read gives -1, which no masked value can equal.
inline int32_t class_id_of(db_handle component)
{
    int value = 0;
    if (db_retrieve_value_and_info(component, 551, &value, nullptr, nullptr, nullptr) != 0)
        return -1;
    return value & 0x7F;
}

// The kernel slots the fakes fill; fixtures add their own and install it.
inline ui_krn_queries kernel_table()
{
    // The braces zero the table, so the slots not assigned below stay null.
    ui_krn_queries kernel{};
    kernel.size = sizeof kernel;
    kernel.attr_name = attr_name;
    kernel.get_owner = self;
    kernel.get_device = parent_of;
    kernel.get_name = name_of;
    kernel.attr_type = attr_type;
    kernel.attr_value_class = attr_value_class;
    kernel.get_class_id = class_id_of;
    kernel.get_class_key_by_id = class_key_by_id;
    kernel.init_resource = init_resource;
    kernel.fixup_commands = fixup_commands;
    return kernel;
}

// Installs every fake over the query tables (state cleared).
inline void install()
{
    // Entries that a test makes in the state before this call are lost; class keys and
    // translations belong after it.
    state() = State{};
    const ui_krn_queries kernel = kernel_table();
    _ui_krn_set_queries(&kernel);
    ui_gfx_queries graphics{};
    graphics.size = sizeof graphics;
    graphics.text_encode_pointer = encode_pointer;
    graphics.text_decode_pointer = decode_pointer;
    graphics.text_scratch_buffer = narrow_scratch;
    graphics.text_scratch_wbuffer = wide_scratch;
    graphics.text_to_narrow_scratch = to_narrow_scratch;
    _ui_gfx_set_queries(&graphics);
    ui_loop_queries loop{};
    loop.size = sizeof loop;
    loop.get_keep_source_labels = keep_source_labels;
    _ui_loop_set_queries(&loop);
    ui_res_queries resources{};
    resources.size = sizeof resources;
    resources.trans_load_file = load_translation_file;
    resources.trans_translate = translate;
    resources.trans_tag_help_text = tag_help_text;
    _ui_res_set_queries(&resources);
}

// Takes the fakes out of all four tables that install() filled, then drops the records and
// buffers, so nothing carries over to the next test.
inline void uninstall()
{
    _ui_krn_set_queries(nullptr);
    _ui_gfx_set_queries(nullptr);
    _ui_loop_set_queries(nullptr);
    _ui_res_set_queries(nullptr);
    state() = State{};
}

} // namespace ui_fakes
