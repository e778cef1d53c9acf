// The fourteen value types and their methods. Integer data travels in the
// pointer-sized argument itself; texts are copied into buffers the database
// owns, which are kept while they are large enough (and not far too large).
#include <cstring>

#include "coretools/services/ct_wstr.h"
#include "ui/database/internal/db_types.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Both limits are in bytes, terminator included, and both comparisons are strict: a buffer of
// exactly 65535 bytes is kept, and so is a larger one when the need is exactly 32767.
constexpr size_t BUFFER_TOO_LARGE = 65535; // a kept buffer above this ...
constexpr size_t NEED_SMALL = 32767;       // ... is cut down for a need below this

// The constant 0 is the failure result of the methods, so a caller can report and leave in one
// return statement. The methods make their checks before they write, so a refused call leaves
// storage and destination as they were.
int fail(const char* method, const char* condition)
{
    uimsg_error(UIMSG_UI_INTERNAL, "DB: %s - %s", method, condition);
    return 0;
}

// The condition carries the %d for count and becomes part of the format, so it must hold exactly
// that one conversion. The joined text has to fit in 64 bytes: the prefix takes 9 and the longer
// of the two conditions used here takes 32, which makes 42 with the terminator.
int fail_count(const char* method, const char* condition, int32_t count)
{
    char format[64];
    std::strcpy(format, "DB: %s - ");
    std::strcat(format, condition);
    uimsg_error(UIMSG_UI_INTERNAL, format, method, count);
    return 0;
}

// Keeps the low 32 bits of the pointer-sized argument, so -1 comes back as -1 whether the caller
// widened it with or without sign. A null pointer is simply the integer 0, which is why the
// integer methods never refuse null data.
int32_t integer_of(const void* data)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
}

// ---- Texts -------------------------------------------------------------------

size_t text_length(const char* text)
{
    return std::strlen(text);
}
size_t text_length(const char16_t* text)
{
    return static_cast<size_t>(ct_wcslen(text));
}

// Stores a copy of text in *slot. An empty text leaves a null slot null
// when empty_stays_null, else every text gets a buffer.
template <typename Char>
void store_text(Char** slot, const Char* text, bool empty_stays_null)
{
    // A terminator of the right character width stands in for a null text, so null and empty input
    // take the same path below.
    static constexpr Char empty[1] = {};
    if (text == nullptr)
        text = empty;
    // A null slot already reads as an empty text, so no buffer is spent on it. A slot that has a
    // buffer goes on and gets just the terminator written into it.
    if (*slot == nullptr && text[0] == 0 && empty_stays_null)
        return;
    // Bytes, not characters, with the terminator counted: "abc" needs 4 bytes as char and 8 as
    // char16_t.
    const size_t need = (text_length(text) + 1) * sizeof(Char);
    if (*slot != nullptr) {
        // The capacity comes from the memory manager and is stored nowhere else, so a slot must be
        // null or hold a block that the manager can measure.
        const size_t size = getmem_size(*slot);
        // A 10-byte buffer grows for a need of 20. A 70000-byte buffer is cut down for a need of
        // 100 but kept for one of 40000, so lengths that vary in the upper range don't relocate
        // the block each time. The result must go back into the slot, because the block may have
        // moved.
        if (size < need || (size > BUFFER_TOO_LARGE && need < NEED_SMALL))
            *slot = static_cast<Char*>(relocmem(*slot, need));
    } else {
        *slot = static_cast<Char*>(getmem(need));
    }
    // The length was measured before any relocation and memcpy allows no overlap, so text must not
    // point into the slot's own buffer.
    std::memcpy(*slot, text, need);
}

// Copies with the terminator and without any bound: the caller must provide the room, which
// db_value_read_size computes for the same value.
template <typename Char>
void read_text(const Char* text, void* destination)
{
    // A null slot is the stored form of an empty text, so the reader gets one terminator of the
    // character's width.
    if (text == nullptr) {
        std::memset(destination, 0, sizeof(Char));
        return;
    }
    std::memcpy(destination, text, (text_length(text) + 1) * sizeof(Char));
}

// ---- Scalars -------------------------------------------------------------------

template <typename Int>
int create_integer(const char* method, void* storage, const void* data)
{
    if (storage == nullptr)
        return fail(method, "Invalid input");
    // Narrowing keeps the low bits without a range check: 300 stored as int8_t becomes 44.
    const auto value = static_cast<Int>(integer_of(data));
    // Copying bytes asks nothing of the storage's alignment, and only the width of Int is written,
    // so neighbouring values in the record stay intact.
    std::memcpy(storage, &value, sizeof value);
    return 1;
}

// The destination is a full int whatever the stored width, so the caller must provide four bytes
// even for an Int8. The value is widened with its sign: a stored byte 0xFF arrives as -1.
template <typename Int>
int get_integer(const char* method, const void* storage, void* destination)
{
    if (storage == nullptr)
        return fail(method, "Invalid input");
    if (destination == nullptr)
        return fail(method, "No data");
    Int value;
    std::memcpy(&value, storage, sizeof value);
    *static_cast<int*>(destination) = value;
    return 1;
}

// The unnamed parameters here and below keep the signatures equal within each column of
// g_db_value_types. Array methods use the count or index, and Int1 methods the mask.
int create_int32(void* storage, const void* data, int32_t, uint8_t)
{
    return create_integer<int32_t>("create_int32", storage, data);
}
int create_int8(void* storage, const void* data, int32_t, uint8_t)
{
    return create_integer<int8_t>("create_int8", storage, data);
}
int create_int16(void* storage, const void* data, int32_t, uint8_t)
{
    return create_integer<int16_t>("create_int16", storage, data);
}
int put_int32(void* storage, const void* data, int32_t, int32_t, uint8_t)
{
    return create_integer<int32_t>("put_int32", storage, data);
}
int put_int8(void* storage, const void* data, int32_t, int32_t, uint8_t)
{
    return create_integer<int8_t>("put_int8", storage, data);
}
int put_int16(void* storage, const void* data, int32_t, int32_t, uint8_t)
{
    return create_integer<int16_t>("put_int16", storage, data);
}
int get_int32(const void* storage, void* destination, int32_t, int32_t, uint8_t)
{
    return get_integer<int32_t>("get_int32", storage, destination);
}
int get_int8(const void* storage, void* destination, int32_t, int32_t, uint8_t)
{
    return get_integer<int8_t>("get_int8", storage, destination);
}
int get_int16(const void* storage, void* destination, int32_t, int32_t, uint8_t)
{
    return get_integer<int16_t>("get_int16", storage, destination);
}

// An Int1 is the part of a byte that mask selects, and the other bits must survive because they
// can belong to other values. With byte 0x05 and mask 0x02, nonzero data gives 0x07, and zero then
// brings back 0x05.
int set_flag(const char* method, void* storage, const void* data, uint8_t mask)
{
    if (storage == nullptr)
        return fail(method, "Invalid input");
    auto* byte = static_cast<uint8_t*>(storage);
    if (integer_of(data) != 0)
        *byte = static_cast<uint8_t>(*byte | mask);
    else
        *byte = static_cast<uint8_t>(*byte & ~mask);
    return 1;
}
int create_int1(void* storage, const void* data, int32_t, uint8_t mask)
{
    return set_flag("create_int1", storage, data, mask);
}
// This is the put method of the Int1 row; the wider integers have put_int8, put_int16 and
// put_int32.
int put_int(void* storage, const void* data, int32_t, int32_t, uint8_t mask)
{
    return set_flag("put_int", storage, data, mask);
}
// The masked bit is reduced to 0 or 1, so a set flag under mask 0x04 is delivered as 1, not 4.
int get_int1(const void* storage, void* destination, int32_t, int32_t, uint8_t mask)
{
    if (storage == nullptr)
        return fail("get_int1", "Invalid input");
    if (destination == nullptr)
        return fail("get_int1", "No data");
    *static_cast<int*>(destination) = (*static_cast<const uint8_t*>(storage) & mask) != 0 ? 1 : 0;
    return 1;
}

// Float and void values: 8 bytes copied from the address data gives.
int create_eight(const char* method, void* storage, const void* data)
{
    if (storage == nullptr)
        return fail(method, "Invalid input");
    // Creating without data is allowed and succeeds: the storage keeps what it held, which is zero
    // after db_value_clear_storage.
    if (data != nullptr)
        std::memcpy(storage, data, 8);
    return 1;
}
int put_eight(const char* method, void* storage, const void* data)
{
    if (storage == nullptr)
        return fail(method, "Invalid input");
    // Unlike creation, a put needs a source, since null here is a missing address and not the
    // value zero.
    if (data == nullptr)
        return fail(method, "No data");
    std::memcpy(storage, data, 8);
    return 1;
}
int get_eight(const char* method, const void* storage, void* destination)
{
    if (storage == nullptr)
        return fail(method, "Invalid input");
    if (destination == nullptr)
        return fail(method, "No data");
    std::memcpy(destination, storage, 8);
    return 1;
}
int create_float(void* storage, const void* data, int32_t, uint8_t)
{
    return create_eight("create_float", storage, data);
}
// A void value is itself a pointer, but data is still the address to copy from: to store p, the
// caller passes the address of p. Passing p would store the first 8 bytes it points to.
int create_binary(void* storage, const void* data, int32_t, uint8_t)
{
    return create_eight("create_binary", storage, data);
}
int put_float(void* storage, const void* data, int32_t, int32_t, uint8_t)
{
    return put_eight("put_float", storage, data);
}
int put_binary(void* storage, const void* data, int32_t, int32_t, uint8_t)
{
    return put_eight("put_binary", storage, data);
}
int get_float(const void* storage, void* destination, int32_t, int32_t, uint8_t)
{
    return get_eight("get_float", storage, destination);
}
int get_binary(const void* storage, void* destination, int32_t, int32_t, uint8_t)
{
    return get_eight("get_binary", storage, destination);
}

// The storage must already hold null or a buffer it owns, because store_text looks at the old
// pointer to decide about reuse. Null data counts as an empty text here and leaves a cleared slot
// null.
template <typename Char>
int create_text(const char* method, void* storage, const void* data)
{
    if (storage == nullptr)
        return fail(method, "Invalid input");
    store_text(static_cast<Char**>(storage), static_cast<const Char*>(data), true);
    return 1;
}
// Null is refused, so a text is emptied by putting "". The existing buffer then stays with the
// slot, unless it is large enough to be cut down.
template <typename Char>
int put_text(const char* method, void* storage, const void* data)
{
    if (storage == nullptr)
        return fail(method, "Invalid input");
    if (data == nullptr)
        return fail(method, "No data");
    store_text(static_cast<Char**>(storage), static_cast<const Char*>(data), true);
    return 1;
}
// The storage holds a pointer to the text, and the characters themselves are copied out, so the
// caller's copy doesn't depend on later changes to the slot.
template <typename Char>
int get_text(const char* method, const void* storage, void* destination)
{
    if (storage == nullptr)
        return fail(method, "Invalid input");
    if (destination == nullptr)
        return fail(method, "No data");
    read_text(*static_cast<Char* const*>(storage), destination);
    return 1;
}
int create_ascii(void* storage, const void* data, int32_t, uint8_t)
{
    return create_text<char>("create_ascii", storage, data);
}
int create_wchar(void* storage, const void* data, int32_t, uint8_t)
{
    return create_text<char16_t>("create_wchar", storage, data);
}
int put_ascii(void* storage, const void* data, int32_t, int32_t, uint8_t)
{
    return put_text<char>("put_ascii", storage, data);
}
int put_wchar(void* storage, const void* data, int32_t, int32_t, uint8_t)
{
    return put_text<char16_t>("put_wchar", storage, data);
}
int get_ascii(const void* storage, void* destination, int32_t, int32_t, uint8_t)
{
    return get_text<char>("get_ascii", storage, destination);
}
int get_wchar(const void* storage, void* destination, int32_t, int32_t, uint8_t)
{
    return get_text<char16_t>("get_wchar", storage, destination);
}

// Fills the add column of the scalar rows, so that adding elements to a scalar ends in a reported
// failure instead of a call through a null pointer.
int add_scalar(void*, const void*, int32_t, int32_t)
{
    return fail("add", "Invalid input");
}

// ---- Arrays --------------------------------------------------------------------
// Element kinds of the array methods: how one element is kept and how one
// element of the caller's data looks.
enum class Element { integer, real, ascii, wchar, address };

// Must agree with the elem_size column of g_db_value_types: db_value_clear_storage allocates by
// that column, while the array methods step by this size.
size_t element_size(Element element)
{
    return element == Element::integer ? sizeof(int32_t) : 8;
}

// The storage holds only the array's address, which is null for an array created with no elements.
// It is read afresh on each call, so a changed address is picked up.
char* array_of(const void* storage)
{
    return static_cast<char*>(*db_array_handle(storage));
}

// Copies count elements of source into positions first on; texts are
// copied, a null source text becomes an empty text.
void copy_elements(Element element, char* array, const void* source, int32_t first, int32_t count)
{
    const size_t size = element_size(element);
    for (int32_t i = 0; i < count; ++i) {
        // The offset counts from the start of the array, while the source is read from its own
        // start: with first 2, i 1 and 8-byte elements, source element 1 goes to byte 24.
        char* place = array + (first + i) * size;
        const char* from = static_cast<const char*>(source) + i * size;
        // For text kinds the source is an array of pointers to texts. Passing false gives even an
        // empty element its own buffer, whereas put_array leaves a null element null; both read
        // back as "".
        if (element == Element::ascii)
            store_text(reinterpret_cast<char**>(place), *reinterpret_cast<char* const*>(from), false);
        else if (element == Element::wchar)
            store_text(reinterpret_cast<char16_t**>(place), *reinterpret_cast<char16_t* const*>(from), false);
        else
            std::memcpy(place, from, size);
    }
}

// Fills an array but does not allocate it: db_value_clear_storage must have put an array of at
// least count elements into the storage before.
int create_array(const char* method, Element element, void* storage, const void* data, int32_t count)
{
    if (count < 0)
        return fail_count(method, "Negative number of elements (%d)", count);
    // The array's own count is asked only when there is something to store, so a count of 0 passes
    // with a null array.
    if (storage == nullptr || (count > 0 && xar_count(storage) < count))
        return fail(method, "Invalid input");
    // Without data the elements keep their present contents and creation still succeeds.
    if (data != nullptr)
        copy_elements(element, array_of(storage), data, 0, count);
    return 1;
}

// Does not enlarge the array. It fills positions that must already exist, so the growing has to
// come before this call.
int add_array(const char* method, Element element, void* storage, const void* source, int32_t first, int32_t count)
{
    if (count <= 0)
        return fail_count(method, "Invalid number of elements (%d)", count);
    // Subtracting from the array's count avoids the overflow that first + count could have, and
    // relies on first being checked for negative values beforehand. With 10 elements and first 8,
    // a count of 2 passes and 3 is refused.
    if (storage == nullptr || first < 0 || xar_count(storage) - first < count)
        return fail(method, "Invalid input");
    if (source != nullptr)
        copy_elements(element, array_of(storage), source, first, count);
    return 1;
}

// The index is zero-based. A missing array is reported as "Invalid input" and a null destination
// or an index outside the array as "Bad parameters", so the message tells which of the two went
// wrong.
int get_array(const char* method, Element element, const void* storage, void* destination, int32_t index)
{
    if (storage == nullptr || array_of(storage) == nullptr)
        return fail(method, "Invalid input");
    if (destination == nullptr || index < 0 || index >= xar_count(storage))
        return fail(method, "Bad parameters");
    // The index has to be known to be non-negative here, because the multiplication is done in
    // unsigned size_t.
    const char* place = array_of(storage) + index * element_size(element);
    switch (element) {
    case Element::integer:
        std::memcpy(destination, place, sizeof(int32_t));
        break;
    case Element::ascii:
        read_text(*reinterpret_cast<char* const*>(place), destination);
        break;
    case Element::wchar:
        read_text(*reinterpret_cast<char16_t* const*>(place), destination);
        break;
    case Element::real:
    // Both kinds are 8 bytes and are copied bit for bit; for an address the pointer itself is
    // delivered, not what it points to.
    case Element::address:
        std::memcpy(destination, place, 8);
        break;
    }
    return 1;
}

int put_array(const char* method, Element element, void* storage, const void* data, int32_t index)
{
    if (storage == nullptr || array_of(storage) == nullptr)
        return fail(method, "Invalid input");
    // For an integer element null data is the value 0 and must be accepted; for the other kinds
    // data is an address to read from.
    if ((data == nullptr && element != Element::integer) || index < 0 || index >= xar_count(storage))
        return fail(method, "Bad parameters");
    char* place = array_of(storage) + index * element_size(element);
    switch (element) {
    case Element::integer: {
        const int32_t value = integer_of(data);
        std::memcpy(place, &value, sizeof value);
        break;
    }
    case Element::ascii:
        // Passing true lets an empty text leave a null element without a buffer. An element that
        // has one is overwritten in place where the size allows.
        store_text(reinterpret_cast<char**>(place), static_cast<const char*>(data), true);
        break;
    case Element::wchar:
        store_text(reinterpret_cast<char16_t**>(place), static_cast<const char16_t*>(data), true);
        break;
    case Element::real:
    case Element::address:
        std::memcpy(place, data, 8);
        break;
    }
    return 1;
}

// Each use makes the four wrappers that give the shared array functions the signatures of the
// table's columns. The suffix also forms the method name in error messages, so int_array reports
// as "get_int_array".
#define DB_ARRAY_METHODS(suffix, element)                                                             \
    int create_##suffix(void* storage, const void* data, int32_t count, uint8_t)                      \
    {                                                                                                  \
        return create_array("create_" #suffix, element, storage, data, count);                         \
    }                                                                                                  \
    int add_##suffix(void* storage, const void* source, int32_t first, int32_t count)                 \
    {                                                                                                  \
        return add_array("add_" #suffix, element, storage, source, first, count);                      \
    }                                                                                                  \
    int get_##suffix(const void* storage, void* destination, int32_t index, int32_t, uint8_t)         \
    {                                                                                                  \
        return get_array("get_" #suffix, element, storage, destination, index);                        \
    }                                                                                                  \
    int put_##suffix(void* storage, const void* data, int32_t index, int32_t, uint8_t)                \
    {                                                                                                  \
        return put_array("put_" #suffix, element, storage, data, index);                               \
    }

// The Int1Array row uses these methods too: its elements are whole 4-byte integers, not bits under
// a mask, and the values are not reduced to 0 or 1.
DB_ARRAY_METHODS(int_array, Element::integer)
DB_ARRAY_METHODS(float_array, Element::real)
DB_ARRAY_METHODS(ascii_array, Element::ascii)
DB_ARRAY_METHODS(wchar_array, Element::wchar)
DB_ARRAY_METHODS(binary_array, Element::address)
#undef DB_ARRAY_METHODS

} // namespace

// clang-format off
const db_value_type g_db_value_types[DB_TYPE_COUNT] = {
    {"Int32",      DB_TYPE_INT32,       DB_KIND_INT32,                   4, 0, 3, create_int32,        add_scalar,       get_int32,        put_int32},
    {"Float",      DB_TYPE_FLOAT,       DB_KIND_FLOAT,                   8, 0, 6, create_float,        add_scalar,       get_float,        put_float},
    {"Ascii",      DB_TYPE_ASCII,       DB_KIND_ASCII,                   8, 0, 5, create_ascii,        add_scalar,       get_ascii,        put_ascii},
    {"Wchar",      DB_TYPE_WCHAR,       DB_KIND_WCHAR,                   8, 0, 5, create_wchar,        add_scalar,       get_wchar,        put_wchar},
    {"Void",       DB_TYPE_VOID,        DB_KIND_VOID,                    8, 0, 5, create_binary,       add_scalar,       get_binary,       put_binary},
    {"IntArray",   DB_TYPE_INT_ARRAY,   DB_KIND_ARRAY | DB_KIND_INT32,   4, 3, 5, create_int_array,    add_int_array,    get_int_array,    put_int_array},
    {"FloatArray", DB_TYPE_FLOAT_ARRAY, DB_KIND_ARRAY | DB_KIND_FLOAT,   8, 3, 5, create_float_array,  add_float_array,  get_float_array,  put_float_array},
    {"AsciiArray", DB_TYPE_ASCII_ARRAY, DB_KIND_ARRAY | DB_KIND_ASCII,   8, 3, 5, create_ascii_array,  add_ascii_array,  get_ascii_array,  put_ascii_array},
    {"WcharArray", DB_TYPE_WCHAR_ARRAY, DB_KIND_ARRAY | DB_KIND_WCHAR,   8, 3, 5, create_wchar_array,  add_wchar_array,  get_wchar_array,  put_wchar_array},
    {"VoidArray",  DB_TYPE_VOID_ARRAY,  DB_KIND_ARRAY | DB_KIND_VOID,    8, 3, 5, create_binary_array, add_binary_array, get_binary_array, put_binary_array},
    {"Int1",       DB_TYPE_INT1,        DB_KIND_INT1,                    1, 0, 0, create_int1,         add_scalar,       get_int1,         put_int},
    {"Int8",       DB_TYPE_INT8,        DB_KIND_INT8,                    1, 0, 1, create_int8,         add_scalar,       get_int8,         put_int8},
    {"Int16",      DB_TYPE_INT16,       DB_KIND_INT16,                   2, 0, 2, create_int16,        add_scalar,       get_int16,        put_int16},
    {"Int1Array",  DB_TYPE_INT1_ARRAY,  DB_KIND_ARRAY | DB_KIND_INT1,    4, 3, 5, create_int_array,    add_int_array,    get_int_array,    put_int_array},
};
// clang-format on

int32_t db_value_type_kind(uint32_t type)
{
    // A type without a row yields -1, so callers must test for it before using the result as a
    // kind.
    const db_value_type* row = db_value_type_row(type);
    return row != nullptr ? row->kind : -1;
}

// A scalar counts as one element and its storage is not touched. The type itself must not be null.
int32_t db_value_element_count(const db_value_type* type, const void* storage)
{
    return db_kind_is_array(type->kind) ? xar_count(storage) : 1;
}

// Brings a slot into the state the create methods expect. It frees nothing: a text or array the
// slot still owns must be released before, or its address is lost here.
void db_value_clear_storage(const db_value_type* type, void* storage, uint8_t mask, int32_t count)
{
    switch (type->kind) {
    case DB_KIND_INT32:
        std::memset(storage, 0, sizeof(int32_t));
        break;
    case DB_KIND_INT16:
        std::memset(storage, 0, sizeof(int16_t));
        break;
    case DB_KIND_INT8:
        std::memset(storage, 0, sizeof(int8_t));
        break;
    // Only the bits under the mask are cleared, as the rest of the byte can hold other flags.
    case DB_KIND_INT1:
        *static_cast<uint8_t*>(storage) = static_cast<uint8_t>(*static_cast<uint8_t*>(storage) & ~mask);
        break;
    // Floats, voids, text pointers and array addresses all take 8 bytes. Array kinds arrive here
    // as well, because they combine DB_KIND_ARRAY with the element kind and so match no scalar
    // case.
    default:
        std::memset(storage, 0, 8);
        break;
    }
    // With a count of 0 the array address stays null, which get_array and put_array refuse and
    // create_array accepts.
    if (db_kind_is_array(type->kind) && count > 0) {
        void* array = xar_alloc(count, type->elem_size, type->growth);
        std::memcpy(storage, &array, sizeof array);
    }
}

// Gives the bytes that the matching get method writes to its destination, so a buffer can be sized
// before the read. The index matters only for text arrays.
size_t db_value_read_size(const db_value_type* type, const void* storage, int32_t index)
{
    const int32_t element = db_element_kind(type->kind);
    // Int1, Int8 and Int16 are delivered as a full int, so they need four bytes in spite of their
    // smaller storage.
    if (element != DB_KIND_ASCII && element != DB_KIND_WCHAR)
        return element == DB_KIND_FLOAT || element == DB_KIND_VOID ? 8 : sizeof(int32_t);
    // Stays null for an empty slot and for an index outside the array; the size is then a lone
    // terminator, 1 byte for Ascii and 2 for Wchar. A wide "abc" gives (3 + 1) * 2 = 8.
    const void* text = nullptr;
    if (!db_kind_is_array(type->kind))
        std::memcpy(&text, storage, sizeof text);
    else if (index >= 0 && index < xar_count(storage))
        std::memcpy(&text, array_of(storage) + index * 8, sizeof text);
    if (element == DB_KIND_ASCII)
        return text != nullptr ? text_length(static_cast<const char*>(text)) + 1 : 1;
    return (text != nullptr ? text_length(static_cast<const char16_t*>(text)) + 1 : 1) * sizeof(char16_t);
}

// The buffer only grows, so repeated requests of similar size reuse it. A pointer returned earlier
// must not be used after a later call, which may move the block.
void* db_scratch_reserve(db_scratch* scratch, size_t size)
{
    if (scratch->size < size) {
        void* grown = relocmem(scratch->data, size);
        // On failure the scratch keeps its recorded data and size, because both are replaced only
        // after the new block is known to exist.
        if (grown == nullptr)
            return nullptr;
        scratch->data = grown;
        scratch->size = size;
    }
    return scratch->data;
}
