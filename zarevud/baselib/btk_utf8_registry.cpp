// UTF-8 wrappers of the narrow registry calls.
#include "zarevud/baselib/btk_utf8_win32.h"

#include "platform/plat_lasterror.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/baselib/internal/utf8_args.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <cstring>

using btk_utf8_layer::ErrorKeeper;
using btk_utf8_layer::TempBlock;

namespace {

using Name = btk_utf8_layer::WideArg<PLAT_MAX_PATH>;

// Lets callers use the registry with UTF-8 text: names are converted to UTF-16, the wide call is
// made, and names and string values that come back are converted to UTF-8. Data of other types
// passes through as bytes. Errors travel as return values, and a failed name conversion returns
// before the registry is touched. Reading a string value takes one wide call for type and size and
// another for the bytes; string_data then converts them and give_data hands them over under the
// caller's size rules.
constexpr int32_t MORE_DATA = static_cast<int32_t>(PLAT_ERROR_MORE_DATA);

int32_t conversion_error(const Name& name)
{
    // Registry calls return their error code, so the conversion status is translated and returned
    // instead of being left in the last error.
    return static_cast<int32_t>(btk_utf8_layer::win32_error_of(name.status()));
}

int32_t more_data()
{
    // Set as well as returned, so a caller that looks at the last error finds the same code.
    plat_set_last_error(PLAT_ERROR_MORE_DATA);
    return MORE_DATA;
}

bool is_string_type(uint32_t type)
{
    // Only these three types are converted; data of another type goes to and from the caller as
    // the registry holds it.
    return type == PLAT_REG_SZ || type == PLAT_REG_EXPAND_SZ || type == PLAT_REG_MULTI_SZ;
}

// A UTF-8 text of the memory manager, freed without touching the last error.
class Utf8Text {
public:
    ~Utf8Text()
    {
        // give_text may return through more_data, and this destructor runs after that; the error
        // set there has to outlive btk_free.
        ErrorKeeper keep;
        btk_free(m_text);
    }
    // Converts units of wide text; the error of a failed conversion.
    int32_t convert(const char16_t* text, size_t units)
    {
        const int32_t status = btk_wide_to_utf8_alloc(&m_text, &m_length, text, units);
        return status == E_OK ? 0 : static_cast<int32_t>(btk_utf8_layer::win32_error_of(status));
    }
    [[nodiscard]] const char* get() const { return m_text; }
    [[nodiscard]] size_t length() const { return m_length; }

private:
    char* m_text = nullptr;
    size_t m_length = 0;
};

// Copies a converted name into the caller's buffer of *size bytes: its
// length goes to *size; 234 when it does not fit with its terminator.
int32_t give_text(const char16_t* wide, uint32_t units, char* buffer, uint32_t* size)
{
    Utf8Text text;
    if (const int32_t error = text.convert(wide, units))
        return error;
    // The terminator counts against the room: "Größe" is 5 units but 7 bytes, so *size must be at
    // least 8 on entry, and it is 7 on return.
    const bool fits = text.length() + 1 <= *size;
    if (fits)
        std::memcpy(buffer, text.get(), text.length() + 1);
    *size = static_cast<uint32_t>(text.length());
    return fits ? 0 : more_data();
}

// Calls visit(string, units) for the strings of a value's UTF-16 text: the
// first only, or for REG_MULTI_SZ every one up to an empty one or the end.
template <class Visit>
int32_t each_string(uint32_t type, const char16_t* wide, size_t units, Visit visit)
{
    size_t at = 0;
    // The body runs at least once, so a value without any data still yields one empty string.
    do {
        size_t length = 0;
        // The end of the data ends a string too, since registry text may be stored without its
        // terminator.
        while (at + length < units && wide[at + length])
            length++;
        // An empty string closes a REG_MULTI_SZ list unless it is the first. The six units a 0 b c
        // 0 0 give "a" at 0 and "bc" at 2, and the walk stops at 5.
        if (length == 0 && type == PLAT_REG_MULTI_SZ && at > 0)
            break;
        if (const int32_t error = visit(wide + at, length))
            return error;
        // Steps over the terminator. After a string that had none this lands beyond units, and the
        // loop condition ends the walk.
        at += length + 1;
    } while (type == PLAT_REG_MULTI_SZ && at < units);
    return 0;
}

// String data (size bytes of UTF-16) as UTF-8 with its terminators (and the
// final one of REG_MULTI_SZ), in a new block of the memory manager.
int32_t string_data(uint32_t type, const char16_t* wide, uint32_t size, char** out, uint32_t* out_size)
{
    // The division drops an odd last byte, which cannot be part of a UTF-16 unit.
    const size_t units = size / sizeof(char16_t);
    // Starts at 1 for the final zero byte of a list: "a" and "bc" need 1 + 2 + 3 = 6 bytes.
    size_t total = type == PLAT_REG_MULTI_SZ ? 1 : 0;
    int32_t error = each_string(type, wide, units, [&](const char16_t* string, size_t length) {
        size_t bytes = 0;
        // Without a buffer the call only measures. A status other than E_OK stops the walk before
        // anything is allocated.
        const int32_t status = btk_wide_to_utf8_buf(nullptr, 0, &bytes, string, length);
        total += bytes + 1;
        return status == E_OK ? 0 : static_cast<int32_t>(btk_utf8_layer::win32_error_of(status));
    });
    if (error)
        return error;
    // The block passes to the caller through out and is released there with btk_free; on an error
    // return *out is not written.
    auto* text = static_cast<char*>(btk_malloc(total));
    if (!text)
        return static_cast<int32_t>(PLAT_ERROR_NOT_ENOUGH_MEMORY);
    size_t at = 0;
    // The second walk meets the same strings with the same lengths as the first, so the writes add
    // up to exactly total bytes.
    error = each_string(type, wide, units, [&](const char16_t* string, size_t length) {
        size_t bytes = 0;
        (void)btk_wide_to_utf8_buf(text + at, total - at, &bytes, string, length);
        text[at + bytes] = 0;
        at += bytes + 1;
        return 0;
    });
    if (type == PLAT_REG_MULTI_SZ)
        text[at] = 0;
    *out = text;
    *out_size = static_cast<uint32_t>(total);
    return error;
}

// Gives string data to the caller: its size always, the bytes when data is
// given and they fit (234 otherwise).
int32_t give_data(const char* text, uint32_t size, uint8_t* data, uint32_t* data_size)
{
    // Read before the next line replaces it with the needed size.
    const uint32_t room = *data_size;
    *data_size = size;
    // A null buffer is a question for the size alone, which has just been answered.
    if (!data)
        return 0;
    if (room < size)
        return more_data();
    std::memcpy(data, text, size);
    return 0;
}

} // namespace

int32_t btk_utf8_RegConnectRegistryA(const char* machine, PlatHKey key, PlatHKey* result)
{
    const Name wide(machine);
    if (!wide.ok())
        return conversion_error(wide);
    return plat_reg_connect_registry_w(wide.get(), key, result);
}

int32_t btk_utf8_RegCreateKeyExA(PlatHKey key, const char* sub_key, uint32_t reserved, char* key_class,
                                 uint32_t options, uint32_t access, PlatSecurityAttributes* security,
                                 PlatHKey* result, uint32_t* disposition)
{
    const Name wide_key(sub_key);
    if (!wide_key.ok())
        return conversion_error(wide_key);
    // Both texts are converted before the wide call, so a class name that fails to convert cannot
    // leave a new key behind.
    const Name wide_class(key_class);
    if (!wide_class.ok())
        return conversion_error(wide_class);
    return plat_reg_create_key_ex_w(key, wide_key.get(), reserved, wide_class.get(), options, access, security,
                                    result, disposition);
}

int32_t btk_utf8_RegDeleteKeyA(PlatHKey key, const char* sub_key)
{
    const Name wide(sub_key);
    if (!wide.ok())
        return conversion_error(wide);
    return plat_reg_delete_key_w(key, wide.get());
}

int32_t btk_utf8_RegDeleteKeyExA(PlatHKey key, const char* sub_key, uint32_t access, uint32_t reserved)
{
    const Name wide(sub_key);
    if (!wide.ok())
        return conversion_error(wide);
    return plat_reg_delete_key_ex_w(key, wide.get(), access, reserved);
}

int32_t btk_utf8_RegDeleteValueA(PlatHKey key, const char* value_name)
{
    const Name wide(value_name);
    if (!wide.ok())
        return conversion_error(wide);
    return plat_reg_delete_value_w(key, wide.get());
}

int32_t btk_utf8_RegOpenKeyA(PlatHKey key, const char* sub_key, PlatHKey* result)
{
    const Name wide(sub_key);
    if (!wide.ok())
        return conversion_error(wide);
    return plat_reg_open_key_w(key, wide.get(), result);
}

int32_t btk_utf8_RegOpenKeyExA(PlatHKey key, const char* sub_key, uint32_t options, uint32_t access,
                               PlatHKey* result)
{
    const Name wide(sub_key);
    if (!wide.ok())
        return conversion_error(wide);
    return plat_reg_open_key_ex_w(key, wide.get(), options, access, result);
}

namespace {

// The string value that a first call reported (type and byte size) fetched
// by fetch(buffer, &size) and given to the caller as UTF-8.
template <class Fetch>
int32_t give_string_value(uint32_t type, uint32_t wide_size, uint8_t* data, uint32_t* data_size, Fetch fetch)
{
    // The extra unit keeps the block non-empty for a value of 0 bytes and leaves room for an odd
    // last byte.
    TempBlock<char16_t> wide(wide_size / sizeof(char16_t) + 1);
    if (!wide.get())
        return static_cast<int32_t>(PLAT_ERROR_NOT_ENOUGH_MEMORY);
    // On entry the room in bytes, afterwards the bytes delivered, which can be fewer than first
    // reported. If the value has grown in between, the fetch fails and its error goes to the
    // caller.
    uint32_t fetched = wide_size;
    if (const int32_t error = fetch(reinterpret_cast<uint8_t*>(wide.get()), &fetched))
        return error;
    // Stays null if string_data fails, and give_data is then not called.
    char* text = nullptr;
    uint32_t size = 0;
    const int32_t error = string_data(type, wide.get(), fetched, &text, &size);
    const int32_t result = error ? error : give_data(text, size, data, data_size);
    // give_data may have set the last error through more_data, and freeing the text must not
    // replace it.
    ErrorKeeper keep;
    btk_free(text);
    return result;
}

} // namespace

int32_t btk_utf8_RegEnumKeyExA(PlatHKey key, uint32_t index, char* name, uint32_t* name_size, uint32_t* reserved,
                               char* key_class, uint32_t* class_size, PlatFileTime* last_write)
{
    // The room of each buffer is read from its size, so a buffer without a size is refused before
    // anything is allocated.
    if (!name || !name_size || (key_class && !class_size))
        return static_cast<int32_t>(PLAT_ERROR_INVALID_PARAMETER);
    const bool wants_class = key_class != nullptr;
    // *name_size units are enough: a UTF-16 unit takes at least one byte in UTF-8, so a name too
    // long for this block would not fit the caller's bytes either. A size of 0 still gets a block
    // of one unit.
    TempBlock<char16_t> wide_name(*name_size ? *name_size : 1);
    TempBlock<char16_t> wide_class(wants_class && *class_size ? *class_size : 1);
    if (!wide_name.get() || !wide_class.get())
        return static_cast<int32_t>(PLAT_ERROR_NOT_ENOUGH_MEMORY);
    // Counts the terminator on entry; on success the wide call replaces it with the length without
    // the terminator, which is what give_text expects.
    uint32_t wide_name_size = *name_size;
    uint32_t wide_class_size = wants_class ? *class_size : 0;
    const int32_t result =
        plat_reg_enum_key_ex_w(key, index, wide_name.get(), &wide_name_size, reserved,
                               wants_class ? wide_class.get() : nullptr, wants_class ? &wide_class_size : nullptr,
                               last_write);
    // The end of the enumeration leaves here as well, as the wide call's own error code.
    if (result != 0)
        return result;
    // Name first, then class: when only the class does not fit, the caller already has the name.
    if (const int32_t error = give_text(wide_name.get(), wide_name_size, name, name_size))
        return error;
    return wants_class ? give_text(wide_class.get(), wide_class_size, key_class, class_size) : 0;
}

int32_t btk_utf8_RegEnumValueA(PlatHKey key, uint32_t index, char* name, uint32_t* name_size, uint32_t* reserved,
                               uint32_t* type, uint8_t* data, uint32_t* data_size)
{
    if (!name || !name_size)
        return static_cast<int32_t>(PLAT_ERROR_INVALID_PARAMETER);
    TempBlock<char16_t> wide_name(*name_size ? *name_size : 1);
    if (!wide_name.get())
        return static_cast<int32_t>(PLAT_ERROR_NOT_ENOUGH_MEMORY);
    uint32_t wide_name_size = *name_size;
    uint32_t value_type = 0;
    uint32_t wide_size = 0;
    // The first call delivers the name, the type and the size in UTF-16 bytes, but no data yet.
    int32_t result = plat_reg_enum_value_w(key, index, wide_name.get(), &wide_name_size, reserved, &value_type,
                                           nullptr, &wide_size);
    if (result != 0)
        return result;
    if (type)
        *type = value_type;
    // give_text is about to overwrite *name_size, and the second enumeration needs the original
    // room. With room 16 and the name "abc" it becomes 3, too small for three units and their
    // terminator.
    const uint32_t name_room = *name_size;
    if (const int32_t error = give_text(wide_name.get(), wide_name_size, name, name_size))
        return error;
    // Name and type have been delivered by now. Without a size there is no telling how much data
    // can hold, so a data pointer alone is an error.
    if (!data_size)
        return data ? static_cast<int32_t>(PLAT_ERROR_INVALID_PARAMETER) : 0;
    // Asks for the same index again. It writes the name into wide_name a second time, which does
    // no harm because that text has already been converted.
    auto fetch = [&](uint8_t* buffer, uint32_t* size) {
        uint32_t again = name_room;
        return plat_reg_enum_value_w(key, index, wide_name.get(), &again, reserved, nullptr, buffer, size);
    };
    // Read straight into the caller's buffer, so size reporting and errors are those of the wide
    // call.
    if (!is_string_type(value_type))
        return fetch(data, data_size);
    // Taken even when data is null: the UTF-8 size does not follow from wide_size, so a mere size
    // query has to fetch and convert the text too.
    return give_string_value(value_type, wide_size, data, data_size, fetch);
}

int32_t btk_utf8_RegQueryValueExA(PlatHKey key, const char* value_name, uint32_t* reserved, uint32_t* type,
                                  uint8_t* data, uint32_t* data_size)
{
    const Name wide_name(value_name);
    if (!wide_name.ok())
        return conversion_error(wide_name);
    uint32_t value_type = 0;
    uint32_t wide_size = 0;
    // Learns type and size only. For a string type wide_size sets the size of the temporary block
    // and is not shown to the caller.
    const int32_t result = plat_reg_query_value_ex_w(key, wide_name.get(), reserved, &value_type, nullptr, &wide_size);
    if (result != 0)
        return result;
    if (type)
        *type = value_type;
    if (!data_size)
        return data ? static_cast<int32_t>(PLAT_ERROR_INVALID_PARAMETER) : 0;
    auto fetch = [&](uint8_t* buffer, uint32_t* size) {
        return plat_reg_query_value_ex_w(key, wide_name.get(), reserved, nullptr, buffer, size);
    };
    if (!is_string_type(value_type))
        return fetch(data, data_size);
    return give_string_value(value_type, wide_size, data, data_size, fetch);
}

int32_t btk_utf8_RegQueryInfoKeyA(PlatHKey key, char* key_class, uint32_t* class_size, uint32_t* reserved,
                                  uint32_t* sub_keys, uint32_t* max_sub_key_length, uint32_t* max_class_length,
                                  uint32_t* values, uint32_t* max_value_name_length, uint32_t* max_value_length,
                                  uint32_t* security_descriptor_size, PlatFileTime* last_write)
{
    if (key_class && !class_size)
        return static_cast<int32_t>(PLAT_ERROR_INVALID_PARAMETER);
    const bool wants_class = key_class != nullptr;
    TempBlock<char16_t> wide_class(wants_class && *class_size ? *class_size : 1);
    if (!wide_class.get())
        return static_cast<int32_t>(PLAT_ERROR_NOT_ENOUGH_MEMORY);
    uint32_t wide_class_size = wants_class ? *class_size : 0;
    // class_size may come without a buffer, and then the wide call is still asked for the length.
    // Counts and maximum lengths go to the caller just as the wide call reports them.
    const int32_t result = plat_reg_query_info_key_w(
        key, wants_class ? wide_class.get() : nullptr, class_size ? &wide_class_size : nullptr, reserved, sub_keys,
        max_sub_key_length, max_class_length, values, max_value_name_length, max_value_length,
        security_descriptor_size, last_write);
    if (result != 0)
        return result;
    if (wants_class)
        return give_text(wide_class.get(), wide_class_size, key_class, class_size);
    if (class_size)
        *class_size = wide_class_size;
    return 0;
}

int32_t btk_utf8_RegSetValueExA(PlatHKey key, const char* value_name, uint32_t reserved, uint32_t type,
                                const uint8_t* data, uint32_t size)
{
    const Name wide_name(value_name);
    if (!wide_name.ok())
        return conversion_error(wide_name);
    // Null data is passed on whatever the type, leaving the verdict on it to the wide call.
    if (!is_string_type(type) || !data)
        return plat_reg_set_value_ex_w(key, wide_name.get(), reserved, type, data, size);
    const auto* text = reinterpret_cast<const char*>(data);
    if (type != PLAT_REG_MULTI_SZ) {
        const btk_utf8_layer::WideArg<PLAT_MAX_PATH> wide(text, size);
        if (!wide.ok())
            return conversion_error(wide);
        // The stored size includes the terminator: 3 units give 3 * 2 + 2 = 8 bytes.
        const uint32_t bytes = static_cast<uint32_t>(wide.length() * sizeof(char16_t) + sizeof(char16_t));
        return plat_reg_set_value_ex_w(key, wide_name.get(), reserved, type,
                                       reinterpret_cast<const uint8_t*>(wide.get()), bytes);
    }
    // Every string converts into one buffer: UTF-16 never takes more units
    // than its UTF-8 has bytes, and the terminators that the data lacks (of
    // its last string, and the final one) take two more.
    const size_t room = size_t{size} + 2;
    // The bound is reached by data without any terminator: the two bytes "ab" give a room of 4,
    // filled by a, b and two zeros.
    TempBlock<char16_t> wide(room);
    if (!wide.get())
        return static_cast<int32_t>(PLAT_ERROR_NOT_ENOUGH_MEMORY);
    size_t used = 0;
    size_t at = 0;
    // The bounds test has to come first: after a last string without a terminator, at is size + 1.
    while (at < size && text[at]) {
        // Limited to the rest of the data, since the last string may lack its terminator.
        size_t length = strnlen(text + at, size - at);
        size_t units = 0;
        // The converter writes no terminator of its own; the loop adds it below and counts it in
        // used.
        const int32_t status = btk_utf8_to_wide_buf_ex(wide.get() + used, room - used, &units, text + at,
                                                       length, BTK_CONV_NO_TERMINATOR);
        // Nothing has been written to the registry yet, so a string that fails to convert leaves
        // the old value in place.
        if (status != E_OK)
            return static_cast<int32_t>(btk_utf8_layer::win32_error_of(status));
        used += units;
        wide.get()[used++] = 0;
        at += length + 1;
    }
    // Closes the list. "a" and "bc" come to 6 units here, stored as 12 bytes; an empty list is
    // stored as this single unit.
    wide.get()[used++] = 0;
    return plat_reg_set_value_ex_w(key, wide_name.get(), reserved, type, reinterpret_cast<const uint8_t*>(wide.get()),
                                   static_cast<uint32_t>(used * sizeof(char16_t)));
}
