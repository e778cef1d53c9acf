// Attribute values read whole from a key, compared with the class's, and
// the backslash escapes of texts.
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/spy/spy_state_file.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Reads an attribute's value into elements that own their texts, and uses that reader twice to
// decide whether a component still has its class's value. The reader asks for kind, size, count
// and scalar storage first, then fetches an array's elements as one block. Each element is
// converted before the database's text copy is freed. The escaping and pointer functions stand
// apart and only format text.
constexpr int32_t VALUE_ATTR_WIDTH_GROUP = 188;
constexpr int32_t VALUE_ATTR_MANAGED = 313;
constexpr int32_t VALUE_UNUSED_WIDTH_GROUP = -32768;

bool value_is_integer_kind(int32_t kind)
{
    return kind == DB_KIND_INT32 || kind == DB_KIND_INT1 || kind == DB_KIND_INT8 || kind == DB_KIND_INT16;
}

// An integer element of the given byte size from storage: Int1 as 0 or 1,
// the others sign-extended.
int64_t value_integer_of(int32_t kind, const void* storage, int32_t size)
{
    // Int1 looks at the first byte only, and any nonzero byte becomes 1.
    if (kind == DB_KIND_INT1) {
        unsigned char byte = 0;
        std::memcpy(&byte, storage, 1);
        return byte != 0 ? 1 : 0;
    }
    if (size == 1) {
        int8_t narrow = 0;
        std::memcpy(&narrow, storage, 1);
        // Returning through the signed type extends the sign: a byte of 0xFF becomes -1, not 255.
        return narrow;
    }
    if (size == 2) {
        int16_t half = 0;
        std::memcpy(&half, storage, 2);
        return half;
    }
    // Any size other than 1 or 2 is read as four bytes, so the storage must hold at least that
    // many.
    int32_t whole = 0;
    std::memcpy(&whole, storage, sizeof whole);
    return whole;
}

// One element from its storage as the database hands it out (texts as
// their address); the text itself is not freed here.
ui_spy_element value_element_of(int32_t kind, const void* storage, int32_t size)
{
    // Starts from the default element and fills only the field that belongs to the kind; an
    // unknown kind comes back with the defaults.
    ui_spy_element element;
    if (value_is_integer_kind(kind)) {
        element.integer = value_integer_of(kind, storage, size);
    } else if (kind == DB_KIND_FLOAT) {
        std::memcpy(&element.real, storage, sizeof element.real);
    } else if (kind == DB_KIND_VOID) {
        std::memcpy(&element.address, storage, sizeof element.address);
    } else if (kind == DB_KIND_ASCII) {
        const char* text = nullptr;
        // The storage is a plain byte buffer that need not be aligned for a pointer, so the
        // address is copied out instead of read through a cast.
        std::memcpy(&text, storage, sizeof text);
        // Records null separately, because the element's own text is empty for both a null and an
        // empty text.
        element.null_text = text == nullptr;
        if (text != nullptr)
            element.narrow = text;
    } else if (kind == DB_KIND_WCHAR) {
        const char16_t* text = nullptr;
        std::memcpy(&text, storage, sizeof text);
        element.null_text = text == nullptr;
        if (text != nullptr)
            element.wide = text;
    }
    return element;
}

bool value_is_text_kind(int32_t kind)
{
    return kind == DB_KIND_ASCII || kind == DB_KIND_WCHAR;
}

// Frees a text copy the database made at storage.
void value_free_copy(int32_t kind, void* storage)
{
    if (value_is_text_kind(kind))
        (void)db_free_value_copy(kind, storage);
}

bool value_elements_equal(int32_t kind, const ui_spy_element& a, const ui_spy_element& b)
{
    if (value_is_integer_kind(kind))
        return a.integer == b.integer;
    // Reals are compared exactly, without tolerance, so a NaN never equals the class's value.
    if (kind == DB_KIND_FLOAT)
        return a.real == b.real;
    if (kind == DB_KIND_VOID)
        return a.address == b.address;
    // Null equals only null: a null text and an empty text count as different.
    if (a.null_text || b.null_text)
        return a.null_text == b.null_text;
    return kind == DB_KIND_ASCII ? a.narrow == b.narrow : a.wide == b.wide;
}

template <typename Text>
Text value_escaped(const Text& text)
{
    static const char kLetters[] = "abtnvfr"; // characters 7 to 13
    Text out;
    out.reserve(text.size());
    for (const auto unit : text) {
        // Going through the unsigned type first keeps a byte such as 0xE9 at 233 where char is
        // signed; a direct cast would sign-extend it.
        const auto code = static_cast<uint32_t>(static_cast<std::make_unsigned_t<decltype(unit)>>(unit));
        if (code >= 7 && code <= 13) {
            out.push_back('\\');
            // A newline has code 10, so index 10 - 7 = 3 picks 'n' and the output is a backslash
            // followed by n.
            out.push_back(static_cast<typename Text::value_type>(kLetters[code - 7]));
        } else if (code == 26) {
            out.push_back('\\');
            out.push_back('z');
        } else {
            // Quotes and backslashes keep their character and get a backslash in front. Everything
            // else, other control characters included, passes unchanged.
            if (code == '"' || code == '\\')
                out.push_back('\\');
            out.push_back(unit);
        }
    }
    return out;
}

} // namespace

// Returns 0 with the value filled, or -1. The result is built in a local and moved out at the end,
// so a failed read leaves the caller's value as it was.
int _ui_spy_read_value(db_handle key, int32_t attribute, ui_spy_value* value)
{
    if (value == nullptr || db_value_by_name(key, attribute) == DB_HANDLE_ERROR)
        return -1;
    // Eight bytes hold the widest scalar handled here, a double or a 64-bit address.
    unsigned char scalar[8] = {};
    int32_t kind = 0;
    int32_t size = 0;
    int32_t count = 0;
    const db_handle held = db_value_by_name_get_tscv(key, attribute, scalar, &kind, &size, &count);
    if (held == DB_HANDLE_ERROR)
        return -1;
    ui_spy_value read;
    read.array = (kind & DB_KIND_ARRAY) != 0;
    read.kind = kind & ~DB_KIND_ARRAY;
    if (!read.array) {
        // Scalars come as an int for every integer kind.
        const int32_t scalar_size = value_is_integer_kind(read.kind) ? static_cast<int32_t>(sizeof(int32_t)) : size;
        // An Int1 scalar arrives as a full int and is converted as Int32, so all four bytes count;
        // the result still reports its kind as Int1.
        read.elements.push_back(value_element_of(read.kind == DB_KIND_INT1 ? DB_KIND_INT32 : read.kind, scalar, scalar_size));
        value_free_copy(read.kind, scalar);
        *value = std::move(read);
        return 0;
    }
    // Checked before the block is sized and walked. A count of 0 is valid and gives an array
    // without elements.
    if (count < 0 || size <= 0 || size > 8)
        return -1;
    if (count > 0) {
        auto* block = static_cast<unsigned char*>(getmem(static_cast<size_t>(size) * static_cast<size_t>(count)));
        if (block == nullptr)
            return -1;
        if (db_inquire_value_array(held, block, kind, size, count) != 0) {
            freemem(block);
            return -1;
        }
        for (int32_t i = 0; i < count; ++i) {
            unsigned char* at = block + static_cast<size_t>(i) * static_cast<size_t>(size);
            read.elements.push_back(value_element_of(read.kind, at, size));
            // Must follow the conversion, which copies the text into the element; freeing first
            // would leave a dangling address to read.
            value_free_copy(read.kind, at);
        }
        freemem(block);
    }
    *value = std::move(read);
    return 0;
}

// Returns 1 only when the value is known to match. A missing class key, an unreadable class value
// or a different shape gives 0.
int _ui_spy_attr_is_default(db_handle component, int32_t attribute, const ui_spy_value& value)
{
    const db_handle class_key = _ui_krn_get_class_key_by_id(_ui_krn_get_class_id(component));
    ui_spy_value fallback;
    if (class_key == DB_HANDLE_ERROR || _ui_spy_read_value(class_key, attribute, &fallback) != 0)
        return 0;
    if (fallback.array != value.array || fallback.kind != value.kind ||
        fallback.elements.size() != value.elements.size())
        return 0;
    // After the shape checks, this attribute counts as default whatever its value is.
    if (!value.array && attribute == VALUE_ATTR_MANAGED)
        return 1;
    if (!value.array && attribute == VALUE_ATTR_WIDTH_GROUP && value_is_integer_kind(value.kind) && !value.elements.empty() &&
        value.elements[0].integer == VALUE_UNUSED_WIDTH_GROUP)
        return 1;
    // The sizes were found equal above, so one index is valid in both lists. Order matters: {1, 2}
    // differs from {2, 1}.
    for (size_t i = 0; i < value.elements.size(); ++i) {
        if (!value_elements_equal(value.kind, value.elements[i], fallback.elements[i]))
            return 0;
    }
    return 1;
}

std::u16string _ui_spy_escape_wide(const std::u16string& text)
{
    return value_escaped(text);
}

std::string _ui_spy_escape(const std::string& text)
{
    return value_escaped(text);
}

std::string _ui_spy_pointer_text(const void* address)
{
    if (address == nullptr)
        return "NULL";
    // The platform's own %p text is used only for its length: more than 8 characters selects 16
    // hex digits, otherwise 8.
    char host[40];
    std::snprintf(host, sizeof host, "%p", address);
    const auto value = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address));
    char text[40];
    // The whole address: its upper half is as much a part of it as the lower.
    std::snprintf(text, sizeof text, std::strlen(host) > 8 ? "0x%016llx" : "0x%08llx", value);
    return text;
}
