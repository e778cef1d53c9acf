// UUIDs over the OSSP uuid library. The library makes the values and prints
// the decimal form; the hexadecimal forms and the parsing are ours because
// the toolkit's forms carry an end position, a length bound and a compact
// form that the library does not know. On this host the library draws its
// random bytes from the kernel's source on its own, so no random provider
// is handed to it.
#include "zarevud/baselib/srcsys/btkuuid.h"

#include <uuid.h>

#include <cstring>

#include "zarevud/baselib/btkcountedstart.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

// Makes, prints, parses and compares UUIDs held as 16 big-endian bytes. The making functions run a
// chain of library calls on a temporary object, each step only if the one before succeeded, then
// export the bytes and translate the library's result. Printing and parsing first choose the text
// form: hexadecimal is handled digit by digit here, decimal printing goes through the library, and
// decimal parsing uses 128-bit arithmetic. The start counter below is the only changing state, and
// the conversions don't consult it.
btkCountedStart s_uuid_start;

constexpr size_t DASHED_LENGTH = 36;
constexpr size_t COMPACT_LENGTH = 32;

// Library codes without a case of their own end up as E_ERROR.
int32_t map_library_result(uuid_rc_t rc)
{
    switch (rc) {
    case UUID_RC_OK: return E_OK;
    case UUID_RC_ARG: return E_INVALID_ARG;
    case UUID_RC_MEM: return E_NO_MEMORY;
    case UUID_RC_SYS: return E_SYSTEM_ERROR;
    case UUID_RC_INT: return E_INTERNAL_ERROR;
    case UUID_RC_IMP: return E_NOT_IMPLEMENTED;
    }
    return E_ERROR;
}

// The library's objects, destroyed with their holder.
struct LibraryUuid {
    uuid_t* object = nullptr;
    // The pointer is null until create() runs, so a holder whose turn never came, such as the
    // namespace in btkUuid_MakeNamed after a failed first create, destroys nothing.
    ~LibraryUuid()
    {
        if (object)
            uuid_destroy(object);
    }
    uuid_rc_t create() { return uuid_create(&object); }
};

uuid_rc_t export_binary(const LibraryUuid& uuid, uint8_t* out)
{
    // A non-null data pointer makes uuid_export write into the caller's bytes instead of
    // allocating a buffer that would need freeing. The size passed in is the room available.
    void* data = out;
    size_t size = BTK_UUID_SIZE;
    return uuid_export(uuid.object, UUID_FMT_BIN, &data, &size);
}

// The fields of a value, big-endian in the 16 bytes.
struct Fields {
    unsigned long time_low;
    unsigned time_mid;
    unsigned time_hi_and_version;
    unsigned clock_seq_hi;
    unsigned clock_seq_low;
    unsigned node[6];
};

Fields split(const uint8_t* v)
{
    Fields f;
    // Bytes 12 34 56 78 become 0x12345678. The casts come before the shifts because a byte of 0x80
    // or more shifted by 24 would overflow a signed int.
    f.time_low = (static_cast<unsigned long>(v[0]) << 24) | (static_cast<unsigned long>(v[1]) << 16) |
                 (static_cast<unsigned long>(v[2]) << 8) | v[3];
    f.time_mid = (unsigned(v[4]) << 8) | v[5];
    f.time_hi_and_version = (unsigned(v[6]) << 8) | v[7];
    f.clock_seq_hi = v[8];
    f.clock_seq_low = v[9];
    for (int i = 0; i < 6; i++)
        f.node[i] = v[10 + i];
    return f;
}

int hex_digit(char c)
{
    // The terminator is no digit either and gives -1, which is what stops read_hex_digits at the
    // end of a short text.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_dash_position(size_t i)
{
    // The groups have 8, 4, 4, 4 and 12 digits, so the dashes fall at 8, 8+1+4 = 13, 18 and 23.
    return i == 8 || i == 13 || i == 18 || i == 23;
}

// The characters are checked in order, so a text whose terminator comes
// before the end of the form fails there and is never read past it.
bool read_hex_digits(const char* text, size_t count, bool dashed, uint8_t* out)
{
    // Counts digits, not characters, so that dashes don't shift the output position.
    size_t nibble = 0;
    for (size_t i = 0; i < count; i++) {
        if (dashed && is_dash_position(i)) {
            if (text[i] != '-')
                return false;
            continue;
        }
        const int digit = hex_digit(text[i]);
        if (digit < 0)
            return false;
        // The first digit of a pair assigns the byte and the second is merged in: "3f" stores
        // 0x30, then 0x3f. Because of the assignment the output needs no clearing beforehand.
        if (nibble % 2 == 0)
            out[nibble / 2] = static_cast<uint8_t>(digit << 4);
        else
            out[nibble / 2] |= static_cast<uint8_t>(digit);
        nibble++;
    }
    return true;
}

size_t bounded_length(const char* text, size_t length)
{
    // An explicit length is taken as given, even if the text ends sooner; the parsers find the
    // terminator themselves.
    if (length != BTK_UUID_TERMINATED)
        return length;
    return std::strlen(text);
}

bool is_space(char c)
{
    // The range from tab to carriage return also covers line feed, vertical tab and form feed,
    // whatever the locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The bytes and the end position are written only after the whole number has been accepted, so a
// failure leaves both as they were.
int32_t parse_decimal(uint8_t* out, const char* text, size_t length, const char** end)
{
    size_t i = 0;
    while (i < length && text[i] && is_space(text[i]))
        i++;
    const size_t first_digit = i;
    unsigned __int128 value = 0;
    constexpr unsigned __int128 max = ~static_cast<unsigned __int128>(0);
    for (; i < length && text[i] >= '0' && text[i] <= '9'; i++) {
        // The limit check below divides the maximum instead of multiplying the value, so the check
        // itself can't overflow. On an 8-bit scale with maximum 255, value 25 accepts digit 5, as
        // (255-5)/10 is 25, but refuses digit 6, as (255-6)/10 is 24.
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // A number past 128 bits is no UUID; wrapping would hand back another value.
        if (value > (max - digit) / 10)
            return E_INVALID_ARG;
        value = value * 10 + digit;
    }
    // Catches text with only white space or with another character where the first digit should
    // be.
    if (i == first_digit)
        return E_INVALID_ARG;
    // Fills from the last byte backwards to get big-endian order: 258 gives out[15] = 2 and
    // out[14] = 1.
    for (int b = 15; b >= 0; b--) {
        out[b] = static_cast<uint8_t>(value);
        value >>= 8;
    }
    if (end)
        *end = text + i;
    return E_OK;
}

int32_t print_decimal(char* buffer, size_t size, size_t* length, const uint8_t* value)
{
    LibraryUuid uuid;
    uuid_rc_t rc = uuid.create();
    if (rc == UUID_RC_OK)
        rc = uuid_import(uuid.object, UUID_FMT_BIN, value, BTK_UUID_SIZE);
    // The digits go to a local buffer first, so the caller's buffer stays untouched if the library
    // fails or the text doesn't fit.
    char digits[UUID_LEN_SIV + 1];
    void* data = digits;
    size_t digits_size = sizeof digits;
    if (rc == UUID_RC_OK)
        rc = uuid_export(uuid.object, UUID_FMT_SIV, &data, &digits_size);
    if (rc != UUID_RC_OK)
        return map_library_result(rc);
    const size_t count = std::strlen(digits);
    // Equality is refused too, because the terminator needs a byte: 39 digits take a size of at
    // least 40.
    if (count >= size)
        return E_BUFFER_OVERFLOW;
    std::memcpy(buffer, digits, count + 1);
    if (length)
        *length = count;
    return E_OK;
}

int32_t print_hex(char* buffer, size_t size, size_t* length, const uint8_t* value, bool dashed, bool upper)
{
    const size_t want = dashed ? DASHED_LENGTH : COMPACT_LENGTH;
    // The dashed form needs 37 bytes and the compact form 33, terminator included.
    if (size < want + 1)
        return E_BUFFER_OVERFLOW;
    const Fields f = split(value);
    const char* format;
    // The zero-padded widths match the field sizes, so small values keep their leading zeros and
    // the length is fixed at 36 or 32.
    if (dashed)
        format = upper ? "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
                       : "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
    else
        format = upper ? "%08lX%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X" : "%08lx%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x";
    const int printed = btk_snprintf(buffer, want + 1, format, f.time_low, f.time_mid, f.time_hi_and_version,
                                     f.clock_seq_hi, f.clock_seq_low, f.node[0], f.node[1], f.node[2], f.node[3],
                                     f.node[4], f.node[5]);
    // With fixed widths, any other count means the formatting itself failed.
    if (printed != static_cast<int>(want))
        return E_INVALID_ARG;
    buffer[want] = '\0';
    if (length)
        *length = want;
    return E_OK;
}

} // namespace

int32_t btkUuid_ModuleStart()
{
    // Start and end must use the same counter and this init and term pair, so that the runtime
    // reference taken by the first start is dropped by the last end.
    return btkCountedStart_Acquire(s_uuid_start, btk_rtl_init);
}

void btkUuid_ModuleEnd()
{
    btkCountedStart_Release(s_uuid_start, btk_rtl_term);
}

int32_t btkUuid_ModuleStatus()
{
    return btkCountedStart_Status(s_uuid_start);
}

int32_t btkUuid_Make(uint8_t* out, int32_t kind, int32_t flag)
{
    unsigned mode;
    // The flag matters only for the time-based kind; the random kind ignores it.
    if (kind == BTK_UUID_TIME)
        mode = flag ? unsigned(UUID_MAKE_V1 | UUID_MAKE_MC) : unsigned(UUID_MAKE_V1);
    else if (kind == BTK_UUID_RANDOM)
        mode = unsigned(UUID_MAKE_V4);
    else
        return E_INVALID_ARG;
    if (!out)
        return E_INVALID_ARG;
    LibraryUuid uuid;
    uuid_rc_t rc = uuid.create();
    if (rc == UUID_RC_OK)
        rc = uuid_make(uuid.object, mode);
    // The export is the only step that touches out, and it comes last, so an earlier failure
    // leaves the caller's bytes alone.
    if (rc == UUID_RC_OK)
        rc = export_binary(uuid, out);
    return map_library_result(rc);
}

int32_t btkUuid_MakeNamed(uint8_t* out, int32_t kind, const char* name_space, const char* name)
{
    if (!out || !name_space || !name || (kind != BTK_UUID_MD5 && kind != BTK_UUID_SHA1))
        return E_INVALID_ARG;
    LibraryUuid uuid;
    LibraryUuid space;
    uuid_rc_t rc = uuid.create();
    if (rc == UUID_RC_OK)
        rc = space.create();
    if (rc == UUID_RC_OK) {
        static const char* const predefined[] = {"nil", "ns:DNS", "ns:URL", "ns:OID", "ns:X500"};
        bool known = false;
        // The comparison is case-sensitive. A name such as "ns:dns" doesn't match and is handed to
        // uuid_import as if it were a dashed text.
        for (const char* candidate : predefined)
            known = known || std::strcmp(candidate, name_space) == 0;
        rc = known ? uuid_load(space.object, name_space)
                   : uuid_import(space.object, UUID_FMT_STR, name_space, std::strlen(name_space));
    }
    // Both name-based modes take the namespace object and the name as extra arguments. They hash
    // the two, so the same pair gives the same UUID each time.
    if (rc == UUID_RC_OK)
        rc = uuid_make(uuid.object, kind == BTK_UUID_MD5 ? UUID_MAKE_V3 : UUID_MAKE_V5, space.object, name);
    if (rc == UUID_RC_OK)
        rc = export_binary(uuid, out);
    return map_library_result(rc);
}

int32_t btkUuid_ToText(char* buffer, size_t size, size_t* length, const uint8_t* value, int32_t form, int32_t upper)
{
    if (!buffer || !value)
        return E_INVALID_ARG;
    // Cleared before the form is looked at, so an unknown form or a small buffer leaves 0. A null
    // buffer or value returns earlier and leaves the length unchanged.
    if (length)
        *length = 0;
    switch (form) {
    case BTK_UUID_FORM_DASHED: return print_hex(buffer, size, length, value, true, upper != 0);
    case BTK_UUID_FORM_DECIMAL: return print_decimal(buffer, size, length, value);
    case BTK_UUID_FORM_COMPACT: return print_hex(buffer, size, length, value, false, upper != 0);
    }
    return E_INVALID_ARG;
}

int32_t btkUuid_FromText(uint8_t* out, const char* text, size_t length, const char** end, int32_t form)
{
    if (!out || !text)
        return E_INVALID_ARG;
    if (end)
        *end = text;
    // "abc" in the dashed form shows the difference: measured to its terminator it has 3
    // characters and gives E_INVALID_SIZE, but with a stated length of 36 it passes the size test
    // and fails at the terminator with E_INVALID_ARG.
    const size_t available = bounded_length(text, length);
    size_t need;
    switch (form) {
    case BTK_UUID_FORM_DASHED: need = DASHED_LENGTH; break;
    case BTK_UUID_FORM_COMPACT: need = COMPACT_LENGTH; break;
    case BTK_UUID_FORM_DECIMAL:
        if (available == 0)
            return E_INVALID_SIZE;
        return parse_decimal(out, text, available, end);
    default: return E_INVALID_ARG;
    }
    if (available < need)
        return E_INVALID_SIZE;
    // Decoding into a local value keeps out unchanged when a bad character turns up late in the
    // text.
    uint8_t value[BTK_UUID_SIZE];
    if (!read_hex_digits(text, need, form == BTK_UUID_FORM_DASHED, value))
        return E_INVALID_ARG;
    std::memcpy(out, value, BTK_UUID_SIZE);
    // Characters after the form are not an error. A caller that wants an exact match has to
    // compare this position with the end of its text.
    if (end)
        *end = text + need;
    return E_OK;
}

int32_t btkUuid_Equal(const uint8_t* a, const uint8_t* b)
{
    static const uint8_t nil[BTK_UUID_SIZE] = {};
    // Also covers two null pointers. A null against 16 zero bytes is settled by the comparison
    // below and counts as equal.
    if (a == b)
        return 1;
    return std::memcmp(a ? a : nil, b ? b : nil, BTK_UUID_SIZE) == 0;
}

uint8_t* btk_uuid_copy(uint8_t* destination, const uint8_t* source)
{
    // Unlike btkUuid_Equal, this accepts no null pointer, and the two ranges must not overlap.
    std::memcpy(destination, source, BTK_UUID_SIZE);
    return destination;
}
