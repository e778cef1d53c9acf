// This module implements the typed value codes: the code tables of doubles
// and floats, the scalar readers and writers over the io window, the string
// variants of transcoded and older files, the handler tables, and arrays
// with repeat runs. Every reader stops at the end of the valid data and at
// the member's buffer: a value that would cross the valid data is corrupt.
#include "coretools/ugc/ugc_values.h"

#include <cmath>
#include <cstring>

#include "coretools/services/ct_diag.h"
#include "coretools/ugc/ugc_guard.h"
#include "coretools/ugc/ugc_stream.h"
#include "zarevud/baselib/btk_ucnv.h"
#include "zarevud/baselib/btksync.h"
#include "zarevud/rtlcore/btk_text_table.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// ---- Code tables ----------------------------------------------------------------------

constexpr int32_t DOUBLE_COMMON_FIRST = 3;
// Codes 3 to 24 each stand for one whole double. Codes 0 to 2 come before such an index and
// replace the last one, two or three bytes of that double.
constexpr int32_t DOUBLE_COMMON_LAST = 24; // 0.0
// Ten leading bytes own five codes each, one per tail form, so this block runs from 25 to 74 and
// must end just below DOUBLE_PAIR_BASE.
constexpr int32_t DOUBLE_HIGH_BASE = 25;
constexpr int32_t DOUBLE_PAIR_BASE = 75;
// 75 + 149 = 224 = 0xE0, the value at which the one to three byte integer forms stop as well. The
// count must equal the number of pairs spanned by s_double_pair_ranges.
constexpr int32_t DOUBLE_PAIR_COUNT = 149;
constexpr int32_t FLOAT_COMMON_COUNT = 47;
// Codes 0 to 46 are whole floats, 47 to 76 name one of thirty leading bytes, and 77 to 223 name a
// leading byte pair, so the three blocks touch without overlapping.
constexpr int32_t FLOAT_HIGH_BASE = 47;
constexpr int32_t FLOAT_PAIR_BASE = 77;
constexpr int32_t FLOAT_PAIR_COUNT = 147;

// An inclusive run of the top 16 bits of a value; first equal to last describes a single pair.
struct PairRange {
    uint16_t first;
    uint16_t last;
};

// The pairs get their codes by position in this list: 0x3FB0 is 75, 0x3FB1 is 76 and 0x3FB5 is 77.
// Inserting or reordering a range renumbers every later pair, so files already written would
// decode to other values.
const PairRange s_double_pair_ranges[] = {
    {0x3FB0, 0x3FB1}, {0x3FB5, 0x3FB5}, {0x3FC0, 0x3FC5}, {0x3FC7, 0x3FCA}, {0x3FCC, 0x3FCD},
    {0x3FCF, 0x3FFF}, {0x4000, 0x4018}, {0xBFC0, 0xBFC0}, {0xBFD0, 0xBFD1}, {0xBFD3, 0xBFDE},
    {0xBFE0, 0xBFFC}, {0xBFFE, 0xBFFF}, {0xC000, 0xC00A}, {0xC00C, 0xC00C}, {0xC010, 0xC011},
};
// The position of a byte here, times five, is its offset from DOUBLE_HIGH_BASE. The order is
// therefore part of the file format.
const uint8_t s_double_high[10] = {0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0};

// The index is the code byte itself: entry 11, 0x3F800000, makes 1.0f a single byte 11. No two
// entries share their top 16 bits, which lets float_common_of_pair hold one index per pair.
const uint32_t s_common_float[FLOAT_COMMON_COUNT] = {
    0x00000000, 0x23187CCF, 0x23987CCF, 0x3D6147AE, 0x3D8A3D71, 0x3DF1A9FC, 0x3E000000, 0x3E200000,
    0x3E46A7F0, 0x3E800000, 0x3EA66666, 0x3F800000, 0x3FEA1CAC, 0x3FF43958, 0x40003127, 0x40040831,
    0x40079DB2, 0x400A1CAC, 0x401B020C, 0x402051EC, 0x4023851F, 0x40490FDB, 0x407A8F5C, 0xA3187CCF,
    0xBD751D6E, 0xBD8A3D71, 0xBDFF98CB, 0xBE000000, 0xBE200000, 0xBE46A7F0, 0xBE48B439, 0xBE72B021,
    0xBE800000, 0xBEB27217, 0xBECFDF3B, 0xBEEE147B, 0xBEF5C28F, 0xBF600000, 0xBF666666, 0xBF7AE148,
    0xBF800000, 0xBF85F2D9, 0xBFB28F5C, 0xBFBB22D1, 0xBFD851EC, 0xC0875C29, 0xC08947AE,
};
// The leading byte of a float is coded as 47 plus its position here, so 0x3D at position 7 becomes
// code 54.
const uint8_t s_float_high[30] = {0x00, 0x23, 0x24, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
                                  0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0xA3, 0xA4, 0xA5, 0xB9,
                                  0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3};
// Numbered in list order from 77, like the double pairs; 0x3F80 is the forty-fourth pair and gets
// code 120.
const PairRange s_float_pair_ranges[] = {
    {0x0000, 0x0000}, {0x2318, 0x2318}, {0x2398, 0x2398}, {0x3C75, 0x3C75}, {0x3CF5, 0x3CF5}, {0x3D2D, 0x3D2D},
    {0x3D4C, 0x3D4C}, {0x3D56, 0x3D57}, {0x3D61, 0x3D61}, {0x3D78, 0x3D79}, {0x3D7F, 0x3D80}, {0x3D83, 0x3D83},
    {0x3D86, 0x3D87}, {0x3D89, 0x3D8A}, {0x3DF1, 0x3DF1}, {0x3DFF, 0x3E00}, {0x3E1D, 0x3E1D}, {0x3E20, 0x3E21},
    {0x3E3B, 0x3E3B}, {0x3E46, 0x3E46}, {0x3E80, 0x3E80}, {0x3E84, 0x3E84}, {0x3EA6, 0x3EA6}, {0x3EAE, 0x3EAE},
    {0x3EC6, 0x3EC6}, {0x3F08, 0x3F08}, {0x3F0A, 0x3F10}, {0x3F17, 0x3F17}, {0x3F21, 0x3F21}, {0x3F57, 0x3F57},
    {0x3F80, 0x3F80}, {0x3F94, 0x3F95}, {0x3F98, 0x3F98}, {0x3F9A, 0x3F9A}, {0x3FA1, 0x3FA5}, {0x3FAE, 0x3FB0},
    {0x3FB4, 0x3FB4}, {0x3FB6, 0x3FB9}, {0x3FBB, 0x3FBB}, {0x3FC9, 0x3FCA}, {0x3FD0, 0x3FD0}, {0x3FD2, 0x3FD2},
    {0x3FEA, 0x3FEA}, {0x3FF4, 0x3FF4}, {0x4000, 0x4000}, {0x4004, 0x4004}, {0x4006, 0x4007}, {0x400A, 0x400A},
    {0x400D, 0x400D}, {0x401B, 0x401B}, {0x4020, 0x4020}, {0x4023, 0x4023}, {0x4037, 0x4037}, {0x403F, 0x403F},
    {0x4049, 0x4049}, {0x4050, 0x4050}, {0x407A, 0x407A}, {0x43C3, 0x43C3}, {0x451B, 0x451B}, {0x4583, 0x4583},
    {0x4597, 0x4597}, {0xA318, 0xA318}, {0xBC75, 0xBC75}, {0xBCF5, 0xBCF5}, {0xBD23, 0xBD23}, {0xBD56, 0xBD57},
    {0xBD61, 0xBD61}, {0xBD70, 0xBD70}, {0xBD75, 0xBD75}, {0xBD78, 0xBD79}, {0xBD7F, 0xBD80}, {0xBD83, 0xBD83},
    {0xBD86, 0xBD87}, {0xBD89, 0xBD8A}, {0xBDFF, 0xBE00}, {0xBE16, 0xBE16}, {0xBE20, 0xBE20}, {0xBE46, 0xBE46},
    {0xBE48, 0xBE48}, {0xBE72, 0xBE72}, {0xBE80, 0xBE80}, {0xBE84, 0xBE84}, {0xBEB2, 0xBEB2}, {0xBECF, 0xBECF},
    {0xBEE4, 0xBEE4}, {0xBEEA, 0xBEEA}, {0xBEEE, 0xBEEE}, {0xBEF5, 0xBEF5}, {0xBF0A, 0xBF0A}, {0xBF1C, 0xBF1C},
    {0xBF20, 0xBF20}, {0xBF27, 0xBF27}, {0xBF32, 0xBF32}, {0xBF46, 0xBF46}, {0xBF60, 0xBF60}, {0xBF66, 0xBF66},
    {0xBF7A, 0xBF7A}, {0xBF80, 0xBF80}, {0xBF85, 0xBF85}, {0xBF8A, 0xBF8A}, {0xBF8E, 0xBF8E}, {0xBF95, 0xBF95},
    {0xBF98, 0xBF98}, {0xBF9A, 0xBF9A}, {0xBF9E, 0xBF9E}, {0xBFA2, 0xBFA2}, {0xBFA5, 0xBFA5}, {0xBFB2, 0xBFB2},
    {0xBFBB, 0xBFBB}, {0xBFC9, 0xBFC9}, {0xBFCC, 0xBFCC}, {0xBFD8, 0xBFD8}, {0xC01A, 0xC01B}, {0xC087, 0xC087},
    {0xC089, 0xC089},
};

// Lookup tables in both directions: the writers index by the bits of the value, the readers by the
// code byte. They are filled by build_tables and only read afterwards.
struct CodeTables {
    uint64_t common_double[DOUBLE_COMMON_LAST + 1];
    // Zero can mean "none" because indexes 0 to 2 are prefix codes and never name a whole double.
    int8_t double_common_of_pair[65536]; // 0: none
    uint8_t double_pair_code[65536]; // 0: none
    uint16_t double_pair_of_code[DOUBLE_PAIR_COUNT];
    int8_t double_high_position[256]; // -1: none
    // Here "none" has to be -1, since index 0 is a real entry, the float 0.0.
    int8_t float_common_of_pair[65536]; // -1: none
    uint8_t float_pair_code[65536]; // 0: none
    uint16_t float_pair_of_code[FLOAT_PAIR_COUNT];
    int8_t float_high_position[256];
};

// build_tables sets the double common and the pair code entries only where a code exists. The
// other entries rely on the zero that static storage starts with.
CodeTables s_tables;
constinit btkOnceRecord s_tables_once = {};

// The bits are copied with memcpy because reading a double through an integer pointer would break
// the aliasing rules. The three helpers below work the same way.
uint64_t double_bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double bits_double(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t float_bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bits_float(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Expands a range list into both pair tables at once, so that reader and writer agree on the
// numbering. N comes from the array type and bounds the fill; code_of_pair must have an entry for
// each 16-bit value.
template <int32_t N>
int32_t fill_pairs(const PairRange* ranges, int32_t range_count, uint16_t (&of_code)[N], uint8_t* code_of_pair,
                   int32_t base)
{
    int32_t n = 0;
    for (int32_t r = 0; r < range_count; ++r)
        for (uint32_t pair = ranges[r].first; pair <= ranges[r].last && n < N; ++pair) {
            of_code[n] = static_cast<uint16_t>(pair);
            // The highest code is 75 + 148 or 77 + 146, both 223, so the cast to one byte loses
            // nothing.
            code_of_pair[pair] = static_cast<uint8_t>(base + n);
            ++n;
        }
    return n;
}

void build_tables(void*)
{
    CodeTables& t = s_tables;
    const double pi = 3.14159265358979323846;
    // Three leading zeros fill the prefix codes 0 to 2, so that the array index equals the code.
    // Some entries are given as bits because their last digits matter: 0x3FB9999999999999 lies one
    // step below the double nearest to 0.1.
    const uint64_t common[DOUBLE_COMMON_LAST + 1] = {
        0, 0, 0,
        0x3FBFFFFFFFFFFFFFull, 0x3FEFFFFFFFFFFFFFull, 0xBFF651EB851EB852ull, 0x3FF651EB851EB852ull,
        double_bits(0.001), double_bits(0.003), double_bits(0.005), double_bits(0.01), double_bits(0.06),
        0x3FB9999999999999ull, double_bits(0.25), double_bits(0.5), double_bits(1.0), double_bits(-1.0),
        double_bits(pi), double_bits(pi / 2), double_bits(2 * pi), 0x4012D97C7F3321D2ull, double_bits(-pi),
        double_bits(-pi / 2), double_bits(-2 * pi), 0,
    };
    std::memcpy(t.common_double, common, sizeof common);
    // Filling with the byte 0xFF gives -1 in every int8_t entry. It has to happen before the loops
    // below put in the real positions.
    std::memset(t.double_high_position, -1, sizeof t.double_high_position);
    std::memset(t.float_high_position, -1, sizeof t.float_high_position);
    std::memset(t.float_common_of_pair, -1, sizeof t.float_common_of_pair);
    for (int32_t i = 0; i < 10; ++i)
        t.double_high_position[s_double_high[i]] = static_cast<int8_t>(i);
    for (int32_t i = 0; i < 30; ++i)
        t.float_high_position[s_float_high[i]] = static_cast<int8_t>(i);
    fill_pairs(s_double_pair_ranges, sizeof s_double_pair_ranges / sizeof s_double_pair_ranges[0],
               t.double_pair_of_code, t.double_pair_code, DOUBLE_PAIR_BASE);
    fill_pairs(s_float_pair_ranges, sizeof s_float_pair_ranges / sizeof s_float_pair_ranges[0],
               t.float_pair_of_code, t.float_pair_code, FLOAT_PAIR_BASE);
    // The loop stops before index 24: ugc22_write_double handles 0.0 ahead of any table lookup.
    // The top 16 bits of the other entries are all different, so none overwrites another.
    for (int32_t i = DOUBLE_COMMON_FIRST; i < DOUBLE_COMMON_LAST; ++i)
        t.double_common_of_pair[common[i] >> 48] = static_cast<int8_t>(i);
    for (int32_t i = 0; i < FLOAT_COMMON_COUNT; ++i)
        t.float_common_of_pair[s_common_float[i] >> 16] = static_cast<int8_t>(i);
}

// ---- Window helpers -------------------------------------------------------------------------

// Values end at the chapter's data: the sentinel pops behind it are codes
// for the field headers only.
inline uint8_t* data_end(ugc_struct_io* io)
{
    // While the sentinel is in place, valid counts its bytes too, so they are taken off again
    // here. The value readers measure their room against this end.
    return io->buffer + io->valid - (io->sentinel_placed ? UGC22_SENTINEL_BYTES : 0);
}

inline bool has(ugc_struct_io* io, int32_t n)
{
    // A window that has been ended has a null cursor and holds nothing, so a read after
    // ugc_io_end_window is reported as corrupt and no null pointer is followed.
    return io->cursor && data_end(io) - io->cursor >= n;
}

// Records the error in io and returns the corrupt status, which lets a reader leave with one
// statement.
int32_t illegal(ugc_struct_io* io, const char* reader)
{
    return ugc_report_corrupt(io, reader, "Illegal UGC22C");
}

// Stores without checking for room; the writer must have reserved the largest form it can produce
// with ugc_io_reserve.
inline void put(ugc_struct_io* io, uint8_t byte)
{
    *io->cursor++ = byte;
}

// Big-endian bytes of a value, most significant first.
inline void put_bytes(ugc_struct_io* io, uint64_t value, int32_t first, int32_t last)
{
    // first and last are byte numbers counted from the least significant: a call with 2 and 0
    // writes bits 23 to 0 in three bytes.
    for (int32_t i = first; i >= last; --i)
        put(io, static_cast<uint8_t>(value >> (8 * i)));
}

// The inverse of put_bytes: each byte goes back to its own position and the bytes not named stay
// zero. The room is not checked here, so callers test the whole length of the code first.
inline uint64_t take_bytes(ugc_struct_io* io, int32_t first, int32_t last)
{
    uint64_t value = 0;
    for (int32_t i = first; i >= last; --i)
        value |= static_cast<uint64_t>(*io->cursor++) << (8 * i);
    return value;
}

// Picks the shortest form by size: 300 is 0x12C and becomes 0x81 0x2C, 100000 is 0x186A0 and
// becomes 0xC1 0x86 0xA0. The longest form takes five bytes, which is what callers reserve.
void put_unsigned(ugc_struct_io* io, uint32_t v)
{
    if (v < 0x80) {
        put(io, static_cast<uint8_t>(v));
    } else if (v <= 0x3FFF) {
        put(io, static_cast<uint8_t>(0x80 | (v >> 8)));
        put(io, static_cast<uint8_t>(v));
    } else if (v <= 0x1FFFFF) {
        put(io, static_cast<uint8_t>(0xC0 | (v >> 16)));
        put(io, static_cast<uint8_t>(v >> 8));
        put(io, static_cast<uint8_t>(v));
    } else if (v < 0x1000000) {
        // From 0x200000 on, the first byte has no bits left for the value, so a code byte
        // announces three or four plain bytes.
        put(io, UGC22C_LONG_3);
        put_bytes(io, v, 2, 0);
    } else {
        put(io, UGC22C_LONG_4);
        put_bytes(io, v, 3, 0);
    }
}

int32_t take_unsigned(ugc_struct_io* io, uint32_t* value, const char* reader, bool codes = false)
{
    // With codes set, the room includes the sentinel behind the data, because the pop counts
    // stored there are read through this function as well. The local has below tests this room and
    // hides the helper of the same name.
    const int32_t room = codes ? static_cast<int32_t>(io->buffer + io->valid - io->cursor)
                               : static_cast<int32_t>(data_end(io) - io->cursor);
    auto has = [room](int32_t n) { return room >= n; };
    if (!has(1))
        return illegal(io, reader);
    const uint8_t b = *io->cursor;
    // The first byte alone decides the length, so the whole value can be checked against the room
    // before the cursor moves. On failure the cursor still stands on the first byte.
    int32_t need = 1;
    if (b >= 0x80 && b < 0xC0)
        need = 2;
    else if (b >= 0xC0 && b < 0xE0)
        need = 3;
    else if (b == UGC22C_LONG_3)
        need = 4;
    else if (b == UGC22C_LONG_4)
        need = 5;
    else if (b >= UGC22C_FIRST_CODE)
        return illegal(io, reader);
    if (!has(need))
        return illegal(io, reader);
    ++io->cursor;
    switch (need) {
    case 1:
        *value = b;
        break;
    case 2:
        *value = (static_cast<uint32_t>(b & 0x3F) << 8) | static_cast<uint32_t>(take_bytes(io, 0, 0));
        break;
    case 3:
        *value = (static_cast<uint32_t>(b & 0x1F) << 16) | static_cast<uint32_t>(take_bytes(io, 1, 0));
        break;
    case 4:
        *value = static_cast<uint32_t>(take_bytes(io, 2, 0));
        break;
    default:
        *value = static_cast<uint32_t>(take_bytes(io, 3, 0));
        break;
    }
    return UGC_OK;
}

// Reads the three signed forms: a code for -1, a negative mark followed by the magnitude, or a
// plain unsigned number. Thus -5 is the mark and then the byte 5.
int32_t take_signed(ugc_struct_io* io, int32_t* value, const char* reader)
{
    if (!has(io, 1))
        return illegal(io, reader);
    if (*io->cursor == UGC22C_MINUS_ONE) {
        ++io->cursor;
        *value = -1;
        return UGC_OK;
    }
    bool negative = false;
    if (*io->cursor == UGC22C_NEGATIVE) {
        negative = true;
        ++io->cursor;
    }
    uint32_t magnitude = 0;
    // take_unsigned has recorded the error in io by the time it fails, so io->error is the status
    // to hand on.
    if (take_unsigned(io, &magnitude, reader) != UGC_OK)
        return io->error;
    *value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
    return UGC_OK;
}

// ---- Strings --------------------------------------------------------------------------------

// The text of a string code at the cursor: [*text, *text + *length) and its
// terminator; the cursor is not moved.
int32_t locate_string(ugc_struct_io* io, const uint8_t** text, int32_t* length, const char* reader)
{
    // Only the first byte is tested for being a code. Later bytes may have any value but zero,
    // which is why the writers need at most one escape per string.
    if (!has(io, 1))
        return illegal(io, reader);
    const uint8_t* p = io->cursor;
    if (*p == UGC22C_ESCAPE)
        ++p;
    else if (*p >= UGC22C_FIRST_CODE)
        return illegal(io, reader);
    const uint8_t* end = data_end(io);
    // The search stops at the end of the chapter's data, so an unterminated string is corrupt and
    // the sentinel bytes are not taken for text. The pointer handed back lies in the window and
    // must be used before the next refill, which may move the data.
    const void* zero = p < end ? std::memchr(p, 0, static_cast<size_t>(end - p)) : nullptr;
    if (!zero)
        return illegal(io, reader);
    *text = p;
    *length = static_cast<int32_t>(static_cast<const uint8_t*>(zero) - p);
    return UGC_OK;
}

// Copies at most size - 1 bytes and terminates: "hello" into a buffer of 4 becomes "hel" and sets
// io->truncated. A size of zero or less leaves the buffer alone.
void copy_cut(ugc_struct_io* io, char* buffer, int32_t size, const uint8_t* text, int32_t length)
{
    if (size <= 0)
        return;
    int32_t n = length;
    if (n > size - 1) {
        n = size - 1;
        io->truncated = 1;
    }
    std::memcpy(buffer, text, static_cast<size_t>(n));
    buffer[n] = 0;
}

// Converts length bytes of from's charset into to's; 0 with *written bytes
// (terminated), or the converter's status. Output beyond size is converted
// into scratch space and dropped (*cut set).
int32_t convert_text(btkUConverter* to, btkUConverter* from, const char* text, int32_t length, char* out,
                     int32_t size, int32_t* written, int32_t* cut)
{
    *cut = 0;
    *written = 0;
    // With no room, not even a terminator is stored, and the call counts as a success.
    if (size <= 0)
        return 0;
    // Both converters are shared by every string of this io, so the state left by an earlier text
    // has to be cleared first.
    btk_ucnv_reset(to);
    btk_ucnv_reset(from);
    char* target = out;
    const char* source = text;
    // One byte of size is held back for the terminator, which is stored whatever the status is.
    int32_t rc = btk_ucnv_convert(to, &target, out + size - 1, from, &source, text + length, true, true, false);
    *written = static_cast<int32_t>(target - out);
    // The overflow is still converted, piece by piece, so that bad input in the cut part is
    // reported too. The reset flag is false here because the converters must go on from where they
    // stopped.
    while (rc == 68 /* target full */) {
        *cut = 1;
        char scratch[256];
        char* spill = scratch;
        rc = btk_ucnv_convert(to, &spill, scratch + sizeof scratch, from, &source, text + length, false, true,
                              false);
    }
    out[*written] = 0;
    return rc;
}

bool conversion_failed(int32_t rc)
{
    return rc != 0;
}

int32_t conversion_assert(ugc_struct_io* io, const char* name)
{
    return ugc_report_corruptf(io, name, "assertion failed: %s", "(uerr == BTK_E_OK)", nullptr);
}

// ---- Typed writers and readers for the handler tables -----------------------------------

// The handler rows' writers: a value of type T read from the member (as
// Wire for the code), or the text a pointer member points to.
template <typename T, typename Wire, void (*Write)(ugc_struct_io*, Wire)>
void write_value(ugc_struct_io* io, const void* v, int32_t)
{
    T x;
    std::memcpy(&x, v, sizeof x);
    Write(io, static_cast<Wire>(x));
}

template <typename Char, void (*Write)(ugc_struct_io*, const Char*)>
void write_text(ugc_struct_io* io, const void* v, int32_t)
{
    // The member is itself the character array, so its address is the text. The element size is
    // not needed, since the text ends at its zero.
    Write(io, static_cast<const Char*>(v));
}

template <typename Char, void (*Write)(ugc_struct_io*, const Char*)>
void write_pointed(ugc_struct_io* io, const void* v, int32_t)
{
    // The member holds a pointer, so the pointer is fetched first and the text it refers to is
    // written.
    const Char* text;
    std::memcpy(&text, v, sizeof text);
    Write(io, text);
}

// A slot takes eight bytes in memory, but only its low 32 bits go into the file; read_slot widens
// them again with their sign.
void write_slot(ugc_struct_io* io, const void* v, int32_t)
{
    int64_t x;
    std::memcpy(&x, v, 8);
    ugc22_write_signed_int(io, static_cast<int32_t>(x));
}

// Each name binds a member type and the wire type of its code to one scalar writer. A short, for
// instance, is widened to int32_t and shares the signed integer codes.
constexpr ugc22_writer* write_int = write_value<int32_t, int32_t, ugc22_write_signed_int>;
constexpr ugc22_writer* write_short = write_value<int16_t, int32_t, ugc22_write_signed_int>;
constexpr ugc22_writer* write_ushort = write_value<uint16_t, uint32_t, ugc22_write_unsigned_int>;
constexpr ugc22_writer* write_uint = write_value<uint32_t, uint32_t, ugc22_write_unsigned_int>;
constexpr ugc22_writer* write_char = write_value<uint8_t, uint8_t, ugc22_write_char>;
constexpr ugc22_writer* write_double = write_value<double, double, ugc22_write_double>;
constexpr ugc22_writer* write_float = write_value<float, float, ugc22_write_float>;
constexpr ugc22_writer* write_string = write_text<char, ugc22_write_string>;
constexpr ugc22_writer* write_string_pointer = write_pointed<char, ugc22_write_string>;
constexpr ugc22_writer* write_conv_string = write_text<char, ugc22_conv_write_str_low>;
constexpr ugc22_writer* write_conv_string_pointer = write_pointed<char, ugc22_conv_write_str_low>;
constexpr ugc22_writer* write_wstring = write_text<char16_t, ugc22_write_wstring>;
constexpr ugc22_writer* write_wstring_pointer = write_pointed<char16_t, ugc22_write_wstring>;
constexpr ugc22_writer* write_mbconv_wstring = write_text<char16_t, ugc22_mbconv_write_wstring>;
constexpr ugc22_writer* write_mbconv_wstring_pointer = write_pointed<char16_t, ugc22_mbconv_write_wstring>;

// The handler rows' readers: the code's value stored as the member's T.
template <typename T, typename Wire, int32_t (*Read)(ugc_struct_io*, Wire*)>
int32_t read_value(ugc_struct_io* io, void* v, int32_t)
{
    Wire x{};
    // The member is stored only after the code has been read in full, so a failed read leaves it
    // as it was.
    if (Read(io, &x) != UGC_OK)
        return io->error;
    const T stored = static_cast<T>(x);
    std::memcpy(v, &stored, sizeof stored);
    return UGC_OK;
}

constexpr ugc22_reader* read_int = read_value<int32_t, int32_t, ugc22_read_signed_int>;
constexpr ugc22_reader* read_short = read_value<int16_t, int32_t, ugc22_read_signed_int>;
constexpr ugc22_reader* read_ushort = read_value<uint16_t, uint32_t, ugc22_read_unsigned_int>;
constexpr ugc22_reader* read_uint = read_value<uint32_t, uint32_t, ugc22_read_unsigned_int>;
// The signed 32-bit code is extended to the eight bytes of the slot, so -1 comes back as a 64-bit
// -1.
constexpr ugc22_reader* read_slot = read_value<int64_t, int32_t, ugc22_read_signed_int>;
constexpr ugc22_reader* read_char = read_value<uint8_t, uint8_t, ugc22_read_char>;
constexpr ugc22_reader* read_double = read_value<double, double, ugc22_read_double>;
constexpr ugc22_reader* read_float = read_value<float, float, ugc22_read_float>;

// Here size is the whole buffer including the terminator; a longer text is cut and marked in
// io->truncated.
int32_t read_string(ugc_struct_io* io, void* v, int32_t size)
{
    return ugc22_read_string_buf(io, static_cast<char*>(v), size);
}
// The text is copied into a new block from ugc_io_alloc and the member receives its address,
// replacing whatever it held. On failure the member is untouched.
int32_t read_string_pointer(ugc_struct_io* io, void* v, int32_t)
{
    char* copy = nullptr;
    if (ugc22_read_string_alloc(io, &copy) != UGC_OK)
        return io->error;
    std::memcpy(v, &copy, sizeof copy);
    return UGC_OK;
}
int32_t read_conv_string(ugc_struct_io* io, void* v, int32_t size)
{
    return ugc22_conv_read_string_buf_low(io, static_cast<char*>(v), size);
}
int32_t read_conv_string_pointer(ugc_struct_io* io, void* v, int32_t)
{
    char* copy = nullptr;
    if (ugc22_mbconv_read_string_alloc(io, &copy) != UGC_OK)
        return io->error;
    std::memcpy(v, &copy, sizeof copy);
    return UGC_OK;
}

// Wide strings: how the narrow form is made wide again.
enum class Widen { CodePage, Alternative, Direct, Narrowed };

// out holds units characters including the terminator, so units must be at least 1. *count
// receives the length without the terminator. The four ways differ in which converter runs and in
// whether an intermediate narrow text is needed.
int32_t widen(ugc_struct_io* io, Widen how, const uint8_t* text, int32_t length, char16_t* out, int32_t units,
              int32_t* count)
{
    size_t n = 0;
    int32_t rc = 0;
    char narrow[UGC22_WIDE_TEXT_BYTES + 1];
    const char* source = reinterpret_cast<const char*>(text);
    int32_t source_length = length;
    if (how == Widen::Narrowed) {
        // The file's charset to multibyte text first, then widened.
        int32_t written = 0, cut = 0;
        // The text in the file's charset is first turned into the process charset, since the
        // multibyte conversion further down expects that one.
        rc = convert_text(io->conv_process, io->conv_file, source, length, narrow, sizeof narrow, &written, &cut);
        if (conversion_failed(rc))
            return conversion_assert(io, "ugc22_read_data");
        source = narrow;
        source_length = written;
    }
    if (how == Widen::Direct) {
        btk_ucnv_reset(io->conv_file);
        UChar* target = reinterpret_cast<UChar*>(out);
        const char* s = source;
        // One unit is held back for the terminator. A full target (status 68) only marks the text
        // as cut; any other status makes the value corrupt.
        rc = btk_ucnv_to_unicode(io->conv_file, &target, reinterpret_cast<UChar*>(out) + units - 1, &s,
                                 source + source_length, nullptr, true);
        if (rc == 68)
            io->truncated = 1;
        else if (rc != 0)
            return conversion_assert(io, "ugc22_read_data");
        *count = static_cast<int32_t>(target - reinterpret_cast<UChar*>(out));
        out[*count] = 0;
        return UGC_OK;
    }
    char terminated[UGC22_WIDE_TEXT_BYTES + 1];
    // The conversions below get a terminated copy, because the text in the window may not be
    // changed and its length may have been limited by the caller.
    const int32_t keep = source_length < UGC22_WIDE_TEXT_BYTES ? source_length : UGC22_WIDE_TEXT_BYTES;
    std::memcpy(terminated, source, static_cast<size_t>(keep));
    terminated[keep] = 0;
    // The alternative conversion is an optional entry of the table; when it is not filled in,
    // older files go through the same conversion as current ones.
    if (how == Widen::Alternative && btk_text_conv_table.mbs_to_wide_buf_ex)
        rc = btk_text_conv_table.mbs_to_wide_buf_ex(out, static_cast<size_t>(units), &n, terminated,
                                                    static_cast<size_t>(keep), 0x40000000);
    else
        rc = btk_mbs_to_wide_buf(out, static_cast<size_t>(units), &n, terminated, static_cast<size_t>(keep));
    if (rc != 0) {
        // A text too long for the member is cut there.
        out[0] = 0;
        io->truncated = 1;
        n = 0;
        // After a failure each byte becomes one wide unit, up to units - 1. ASCII text survives
        // this unchanged, while a multibyte character turns into several units.
        for (int32_t i = 0; i < keep && static_cast<int32_t>(n) < units - 1; ++i)
            out[n++] = static_cast<uint8_t>(terminated[i]);
    }
    // Keeps the terminator inside the buffer when the conversion reports a count that fills it.
    if (static_cast<int32_t>(n) >= units)
        n = static_cast<size_t>(units - 1);
    out[n] = 0;
    *count = static_cast<int32_t>(n);
    return UGC_OK;
}

int32_t read_wide(ugc_struct_io* io, Widen how, char16_t* out, int32_t units)
{
    const uint8_t* text = nullptr;
    int32_t length = 0;
    if (locate_string(io, &text, &length, "ugc22_read_string_buf") != UGC_OK)
        return io->error;
    // The cursor passes the full text before it is shortened or converted, so the next value
    // starts in the right place even when this one is cut. The text pointer stays valid because
    // nothing refills the window in between.
    io->cursor = const_cast<uint8_t*>(text) + length + 1;
    if (length > UGC22_WIDE_TEXT_BYTES - 1) {
        length = UGC22_WIDE_TEXT_BYTES - 1;
        io->truncated = 1;
    }
    int32_t count = 0;
    // widen needs room for a terminator, so a member without a single unit is skipped over and
    // counts as read.
    return units > 0 ? widen(io, how, text, length, out, units, &count) : UGC_OK;
}

// Converts into a fixed array on the stack first and then allocates exactly count + 1 units, since
// the wide length is known only after the conversion. The input is limited to 2047 bytes, with
// io->truncated set when it was longer.
int32_t read_wide_alloc(ugc_struct_io* io, Widen how, char16_t** copy)
{
    const uint8_t* text = nullptr;
    int32_t length = 0;
    if (locate_string(io, &text, &length, "ugc22_read_string_alloc") != UGC_OK)
        return io->error;
    io->cursor = const_cast<uint8_t*>(text) + length + 1;
    constexpr int32_t ALLOC_BYTES = 2048;
    if (length > ALLOC_BYTES - 1) {
        length = ALLOC_BYTES - 1;
        io->truncated = 1;
    }
    char16_t wide[ALLOC_BYTES + 1];
    int32_t count = 0;
    if (widen(io, how, text, length, wide, ALLOC_BYTES + 1, &count) != UGC_OK)
        return io->error;
    auto* block = static_cast<char16_t*>(ugc_io_alloc(io, sizeof(char16_t) * static_cast<size_t>(count + 1)));
    if (!block)
        return ugc_report_corrupt(io, "ugc22_read_string_alloc", "no memory");
    std::memcpy(block, wide, sizeof(char16_t) * static_cast<size_t>(count + 1));
    *copy = block;
    return UGC_OK;
}

int32_t read_wstring_cp(ugc_struct_io* io, void* v, int32_t size)
{
    // The handler interface gives the size in bytes, while read_wide counts char16_t units, hence
    // the division by two.
    return read_wide(io, Widen::CodePage, static_cast<char16_t*>(v), size / 2);
}
int32_t read_wstring_alt(ugc_struct_io* io, void* v, int32_t size)
{
    return read_wide(io, Widen::Alternative, static_cast<char16_t*>(v), size / 2);
}
int32_t read_wstring_direct(ugc_struct_io* io, void* v, int32_t size)
{
    return read_wide(io, Widen::Direct, static_cast<char16_t*>(v), size / 2);
}
int32_t read_wstring_narrowed(ugc_struct_io* io, void* v, int32_t size)
{
    return read_wide(io, Widen::Narrowed, static_cast<char16_t*>(v), size / 2);
}

// The pointer form of the wide readers: the conversion is a template argument because a handler
// row has no field to carry it.
template <Widen How>
int32_t read_wstring_pointer(ugc_struct_io* io, void* v, int32_t)
{
    char16_t* copy = nullptr;
    if (read_wide_alloc(io, How, &copy) != UGC_OK)
        return io->error;
    std::memcpy(v, &copy, sizeof copy);
    return UGC_OK;
}

void write_wstring_direct(ugc_struct_io* io, const char16_t* text)
{
    // A null pointer is written as an empty string, that is the escape followed by the zero.
    if (!text)
        text = u"";
    int32_t units = 0;
    while (text[units])
        ++units;
    char out[UGC_DEFAULT_STRING_BYTES + 1];
    btk_ucnv_reset(io->conv_file);
    char* target = out;
    const UChar* source = reinterpret_cast<const UChar*>(text);
    // The target stops at UGC_DEFAULT_STRING_BYTES bytes. A full target is accepted and the text
    // is written cut.
    const int32_t rc = btk_ucnv_from_unicode(io->conv_file, &target, out + UGC_DEFAULT_STRING_BYTES, &source,
                                             reinterpret_cast<const UChar*>(text) + units, true);
    if (rc != 0 && rc != 68) {
        dbg_err_crash("ugc22_mbconv_write_wstring", "assertion failed: %s", "(uerr == BTK_E_OK)");
        // If the report returns, an empty string is written, so the member still has a value in
        // the stream.
        target = out;
    }
    const int32_t n = static_cast<int32_t>(target - out);
    // Two bytes more than the text: the escape in front and the terminator behind.
    if (ugc_io_reserve(io, n + 2) != UGC_OK)
        return;
    // The escape is written without looking at the text, because the first byte of the converted
    // text may fall among the codes.
    put(io, UGC22C_ESCAPE);
    std::memcpy(io->cursor, out, static_cast<size_t>(n));
    io->cursor += n;
    put(io, 0);
}

constexpr ugc22_writer* write_wstring_direct_value = write_text<char16_t, write_wstring_direct>;
constexpr ugc22_writer* write_wstring_direct_pointer = write_pointed<char16_t, write_wstring_direct>;

// ---- Comparers ------------------------------------------------------------------------------

int32_t equal_int(const void* a, const void* b)
{
    return std::memcmp(a, b, 4) == 0;
}
int32_t equal_short(const void* a, const void* b)
{
    return std::memcmp(a, b, 2) == 0;
}
int32_t equal_char(const void* a, const void* b)
{
    return *static_cast<const uint8_t*>(a) == *static_cast<const uint8_t*>(b);
}
int32_t equal_slot(const void* a, const void* b)
{
    // Compares the first four of the eight bytes, matching write_slot, which stores no more than
    // 32 bits.
    return std::memcmp(a, b, 4) == 0;
}
int32_t equal_double(const void* a, const void* b)
{
    double x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    // Both tests are needed: the value test keeps a NaN from being merged with another, and the
    // bit test keeps 0.0 apart from -0.0.
    return x == y && double_bits(x) == double_bits(y);
}
int32_t equal_float(const void* a, const void* b)
{
    float x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x == y && float_bits(x) == float_bits(y);
}

// Rows are fetched by type number, so row t has to describe type t. A null comparer means that
// equal neighbours are written out one by one, and a row without reader and writer makes the array
// functions report an error.
const ugc22_type_row s_base_rows[UGC_TYPE_COUNT] = {
    {UGC_TYPE_STRUCT, nullptr, nullptr, nullptr, 0},
    {UGC_TYPE_INT, write_int, equal_int, read_int, 4},
    {UGC_TYPE_DOUBLE, write_double, equal_double, read_double, 8},
    {UGC_TYPE_STRING, write_string, nullptr, read_string, 1},
    {UGC_TYPE_CHAR, write_char, equal_char, read_char, 1},
    {UGC_TYPE_SHORT, write_short, equal_short, read_short, 2},
    {UGC_TYPE_FLOAT, write_float, equal_float, read_float, 4},
    {UGC_TYPE_UCHAR, write_char, equal_char, read_char, 1},
    {UGC_TYPE_USHORT, write_ushort, equal_short, read_ushort, 2},
    {UGC_TYPE_UINT, write_uint, equal_int, read_uint, 4},
    {UGC_TYPE_WSTRING, write_wstring, nullptr, read_wstring_cp, 2},
    {UGC_TYPE_SLOT, write_slot, equal_slot, read_slot, 8},
};

// The eight string handlers that depend on the file, swapped as one set so that readers and
// writers of the same member stay matched. The sets below are filled by position, so the order of
// the fields matters.
struct StringSet {
    ugc22_writer* narrow_value;
    ugc22_reader* narrow_read;
    ugc22_writer* narrow_pointer;
    ugc22_reader* narrow_pointer_read;
    ugc22_writer* wide_value;
    ugc22_reader* wide_read;
    ugc22_writer* wide_pointer;
    ugc22_reader* wide_pointer_read;
};

const StringSet s_plain_current = {write_string, read_string, write_string_pointer, read_string_pointer,
                                   write_wstring, read_wstring_cp, write_wstring_pointer,
                                   read_wstring_pointer<Widen::CodePage>};
// Differs from the current set only in the two wide readers; what is written is the same.
const StringSet s_plain_older = {write_string, read_string, write_string_pointer, read_string_pointer,
                                 write_wstring, read_wstring_alt, write_wstring_pointer,
                                 read_wstring_pointer<Widen::Alternative>};
// For transcoded binary files: narrow text passes through both converters, and wide text goes
// directly between UTF-16 and the file's charset.
const StringSet s_converted_direct = {write_conv_string, read_conv_string, write_conv_string_pointer,
                                      read_conv_string_pointer, write_wstring_direct_value,
                                      read_wstring_direct, write_wstring_direct_pointer,
                                      read_wstring_pointer<Widen::Direct>};
// For the other transcoded files: wide text takes a detour over narrow text in the process
// charset, both when writing and when reading.
const StringSet s_converted_narrowed = {write_conv_string, read_conv_string, write_conv_string_pointer,
                                        read_conv_string_pointer, write_mbconv_wstring, read_wstring_narrowed,
                                        write_mbconv_wstring_pointer, read_wstring_pointer<Widen::Narrowed>};

// The pass counters belong to the process, not to one io, and start at zero; the first call of
// ugc_next_read_pass or ugc_next_write_pass returns 1.
int32_t s_read_pass = 0;
int32_t s_write_pass = 0;

} // namespace

// ---- Set-up ------------------------------------------------------------------------------

void ugc22_build_code_tables()
{
    // The double and float functions use s_tables without testing it, so ugc_io_init and
    // ugc_setup_type_tables both come through here. The once record keeps a second call from
    // building the tables again.
    btkRunOnce(&s_tables_once, nullptr, build_tables, nullptr);
}

void* ugc_io_alloc(ugc_struct_io* io, size_t size)
{
    // The block comes from the clump of the io, or from a null clump when there is no io. Callers
    // test the result for null and report the failure themselves.
    return memmgr_getmem_null(io ? io->memory : nullptr, size);
}

// Prepares an io for its first chapter, with one slot that stands for the top level. Only the
// fields named here are set, and later calls free io->buffer, so that pointer must be null or a
// live block beforehand.
int32_t ugc_io_init(ugc_struct_io* io, int32_t version, memmgr_clump* memory)
{
    ugc22_build_code_tables();
    io->version = version;
    io->memory = memory;
    io->level = -1;
    io->valid_mark = UGC_IO_MARK;
    io->slots = static_cast<ugc22_slot*>(xar_alloc_clump(memory, 1, sizeof(ugc22_slot), 64));
    if (!io->slots)
        return io->error = UGC_E_CORRUPT;
    io->slots[0] = ugc22_slot{0, 1, 0, {0, 0, 0, 0}, 0};
    ugc_io_list_add(io);
    return UGC_OK;
}

// Frees what the io owns, takes it off the list and clears the mark. The structure itself stays
// with the caller. Unflushed output is dropped with the window.
void ugc_io_release(ugc_struct_io* io)
{
    if (!io)
        return;
    ugc_io_end_window(io);
    xar_free(&io->slots);
    // The loops run over references so that the pointers in the structure are cleared as well. The
    // pages go before their block, because the block holds the pointers to them.
    for (ugc_field_name_block*& block : io->field_blocks) {
        if (block)
            for (ugc_field_name_entry*& page : block->pages)
                freemem_and_null(&page);
        freemem_and_null(&block);
    }
    // The members array of each dictionary is freed before the outer array that holds its address.
    const int32_t n = xar_count(&io->instance_dicts);
    for (int32_t i = 0; i < n; ++i)
        xar_free(&io->instance_dicts[i].members);
    xar_free(&io->instance_dicts);
    xar_free(&io->compact_names);
    freemem(io->line);
    io->line = nullptr;
    ugc_io_list_remove(io);
    io->valid_mark = 0;
}

// Resets what belongs to a single chapter. The converters, handler rows, field name blocks and
// instance dictionaries are kept. io->error is cleared too, so the caller has to look at it before
// the next chapter starts.
void ugc_io_begin_chapter(ugc_struct_io* io)
{
    ugc_io_end_window(io);
    ugc22_reset_slots(io);
    io->highest_id = 0;
    io->instance_name[0] = 0;
    io->name_count = 0;
    io->search_table = nullptr;
    io->search_position = 0;
    io->level = -1;
    // The line buffer is kept for reuse and only its text is emptied.
    if (io->line)
        io->line[0] = 0;
    io->untraced_unknown = 0;
    io->structure_count = 0;
    xar_free(&io->compact_names);
    io->next_compact_id = 0;
    io->run = ugc_text_run{};
    io->error = UGC_OK;
}

// Frees the window without pushing pending bytes, so a writer calls ugc_io_flush first. The null
// cursor makes later value reads fail as corrupt.
void ugc_io_end_window(ugc_struct_io* io)
{
    freemem(io->buffer);
    io->buffer = nullptr;
    io->cursor = nullptr;
    io->refill_mark = nullptr;
    io->capacity = io->valid = 0;
    io->pull = nullptr;
    io->push = nullptr;
    io->source = io->sink = nullptr;
    io->exhausted = io->sentinel_placed = io->writing = 0;
}

static int32_t window_alloc(ugc_struct_io* io, int32_t capacity)
{
    // The new block is obtained before the old one is freed, so a failed allocation leaves the
    // previous window intact.
    auto* buffer = static_cast<uint8_t*>(ugc_io_alloc(io, static_cast<size_t>(capacity) + 1));
    if (!buffer)
        return io->error = UGC_E_CORRUPT;
    freemem(io->buffer);
    io->buffer = buffer;
    io->capacity = capacity;
    io->valid = 0;
    io->cursor = buffer;
    io->refill_mark = buffer;
    io->exhausted = 0;
    io->sentinel_placed = 0;
    return UGC_OK;
}

// Reads from a copy of the data, so the caller may free its block once this returns. The capacity
// includes room for the sentinel.
int32_t ugc_io_read_memory(ugc_struct_io* io, const uint8_t* data, int32_t size)
{
    if (size < 0)
        return io->error = UGC_E_INVALID;
    if (window_alloc(io, size + UGC22_SENTINEL_BYTES) != UGC_OK)
        return io->error;
    if (size > 0)
        std::memcpy(io->buffer, data, static_cast<size_t>(size));
    io->valid = size;
    io->pull = nullptr;
    io->writing = 0;
    // With the source marked as exhausted, the call below pulls nothing; it places the sentinel
    // and sets the refill mark.
    io->exhausted = 1;
    return ugc22_fill_buffer(io);
}

// Starts a window that is filled in portions through pull. The callback returns the number of
// bytes stored, zero at the end of the chapter, or a negative value on failure.
int32_t ugc_io_read_source(ugc_struct_io* io, ugc_io_pull_fn* pull, void* source)
{
    if (window_alloc(io, 4 * UGC22_REFILL_MARGIN) != UGC_OK)
        return io->error;
    io->pull = pull;
    io->source = source;
    io->writing = 0;
    return ugc22_fill_buffer(io);
}

// Loads until at least two margins of data lie behind the cursor or the source is exhausted, then
// places the sentinel and sets the mark. It may move or replace the buffer, so addresses into the
// window taken earlier are stale afterwards.
int32_t ugc22_fill_buffer(ugc_struct_io* io)
{
    if (io->writing || !io->buffer)
        return io->error;
    uint8_t* end = data_end(io);
    // A cursor behind the data is put back on its end, which keeps the distances computed below
    // from going negative. The trace is limited to sources that can still deliver.
    if (io->cursor > end) {
        if (!io->exhausted)
            ugc_debug_trace(io, "read past buffer end...", nullptr);
        io->cursor = end;
    }
    while (!io->exhausted && end - io->cursor < 2 * UGC22_REFILL_MARGIN) {
        // Keep the last bytes before the cursor so that a caller's pointer
        // into the value just read stays meaningful.
        uint8_t* keep = io->cursor - io->buffer > UGC22_REFILL_MARGIN ? io->cursor - UGC22_REFILL_MARGIN
                                                                       : io->buffer;
        const int32_t shift = static_cast<int32_t>(keep - io->buffer);
        // The sentinel is placed only after the source is exhausted, so within this loop valid
        // counts data alone and the move covers nothing else.
        if (shift > 0) {
            std::memmove(io->buffer, keep, static_cast<size_t>(io->valid - shift));
            io->valid -= shift;
            io->cursor -= shift;
        }
        const int32_t want = 4 * UGC22_REFILL_MARGIN;
        // The buffer grows when a full portion plus the sentinel does not fit. The window from
        // ugc_io_read_source starts with four margins and no allowance for the sentinel, so its
        // first fill already comes through here.
        if (io->capacity - io->valid < want + UGC22_SENTINEL_BYTES) {
            const int32_t capacity = io->valid + want + UGC22_SENTINEL_BYTES;
            auto* grown = static_cast<uint8_t*>(ugc_io_alloc(io, static_cast<size_t>(capacity) + 1));
            if (!grown)
                return ugc_report_corrupt(io, "ugc22_fill_buffer", "no memory");
            std::memcpy(grown, io->buffer, static_cast<size_t>(io->valid));
            // The offset must be taken from the old buffer, so this line has to stay ahead of the
            // free.
            io->cursor = grown + (io->cursor - io->buffer);
            freemem(io->buffer);
            io->buffer = grown;
            io->capacity = capacity;
        }
        // The space offered to the callback leaves out the sentinel's bytes, so they still fit
        // after the final portion.
        const int32_t got = io->pull(io->source, io->buffer + io->valid,
                                     io->capacity - io->valid - UGC22_SENTINEL_BYTES);
        if (got <= 0) {
            io->exhausted = 1;
            if (got < 0)
                return ugc_report_corrupt(io, "ugc22_fill_buffer", "chapter read failed");
        } else {
            io->valid += got;
        }
        end = data_end(io);
    }
    if (io->exhausted && !io->sentinel_placed && io->capacity - io->valid >= UGC22_SENTINEL_BYTES) {
        // Four pops of 128 levels: a reader that runs past the last member
        // meets them and leaves every open structure.
        uint8_t* p = io->buffer + io->valid;
        // The two bytes after each code are an unsigned number in the two-byte form: ((0x80 &
        // 0x3F) << 8) | 0x80 = 128.
        for (int32_t i = 0; i < 4; ++i) {
            *p++ = UGC22C_POPS_N;
            *p++ = 0x80;
            *p++ = 0x80;
        }
        io->valid += UGC22_SENTINEL_BYTES;
        // From now on data_end subtracts these bytes, and the flag keeps a later call from adding
        // a second sentinel.
        io->sentinel_placed = 1;
    }
    end = data_end(io);
    // While more can be loaded, the mark lies one margin before the end, so a value begun ahead of
    // it has more than a margin of loaded bytes. Once the source is exhausted the mark is the end
    // itself.
    io->refill_mark = io->exhausted ? end : end - UGC22_REFILL_MARGIN;
    return io->error;
}

// Opens a window for writing. Without a push callback the output stays in the window, which
// ugc_io_reserve enlarges as needed.
int32_t ugc_io_write_begin(ugc_struct_io* io, ugc_io_push_fn* push, void* sink)
{
    if (window_alloc(io, 0x20000) != UGC_OK)
        return io->error;
    io->push = push;
    io->sink = sink;
    io->writing = 1;
    // When writing, the same field marks the point from which ugc22_write_data flushes between two
    // elements.
    io->refill_mark = io->buffer + io->capacity - UGC22_REFILL_MARGIN;
    return UGC_OK;
}

int32_t ugc_io_pending(const ugc_struct_io* io)
{
    // For a writer these are the bytes not yet handed to the sink; for a reader it is just the
    // cursor's offset in the window.
    return io->buffer ? static_cast<int32_t>(io->cursor - io->buffer) : 0;
}

int32_t ugc_io_flush(ugc_struct_io* io)
{
    if (!io->writing || !io->push)
        return io->error;
    const int32_t n = ugc_io_pending(io);
    // A refused push is recorded only if no earlier error exists, so the first cause is kept.
    if (n > 0 && io->push(io->sink, io->buffer, n) != 0 && io->error == 0)
        io->error = UGC_E_REFUSED;
    // The window is emptied even after a refusal. Writers can then carry on without growing the
    // buffer, and the caller learns of the loss from io->error.
    io->cursor = io->buffer;
    return io->error;
}

// Makes room for size bytes at the cursor: first by flushing, then by growing. Writers call it
// before their first put. It may replace the buffer, so only io->cursor is valid afterwards, not a
// copy of it.
int32_t ugc_io_reserve(ugc_struct_io* io, int32_t size)
{
    if (io->cursor + size <= io->buffer + io->capacity)
        return UGC_OK;
    ugc_io_flush(io);
    if (io->cursor + size <= io->buffer + io->capacity)
        return UGC_OK;
    // After a flush through a callback this is zero; bytes remain here only when there is no sink
    // to take them.
    const int32_t used = ugc_io_pending(io);
    // Limits used + size to half of INT32_MAX, so the doubling in the next step cannot overflow.
    if (size > INT32_MAX / 2 - used)
        return io->error = UGC_E_CORRUPT;
    const int32_t capacity = (used + size) * 2;
    auto* grown = static_cast<uint8_t*>(ugc_io_alloc(io, static_cast<size_t>(capacity) + 1));
    if (!grown)
        return io->error = UGC_E_CORRUPT;
    std::memcpy(grown, io->buffer, static_cast<size_t>(used));
    freemem(io->buffer);
    io->buffer = grown;
    io->cursor = grown + used;
    io->capacity = capacity;
    io->refill_mark = grown + capacity - UGC22_REFILL_MARGIN;
    return UGC_OK;
}

// Fills the handler rows for this io according to its version and transcoding. It returns 1 on
// success and 0 while the converters are missing, not the usual status codes.
int32_t ugc_setup_type_tables(ugc_struct_io* io)
{
    if (!io->converters_made) {
        dbg_info_msg("ugc_setup_type_tables", "need to set up converters first");
        return 0;
    }
    ugc22_build_code_tables();
    for (int32_t t = 0; t < UGC_TYPE_COUNT; ++t) {
        io->value_rows[t] = s_base_rows[t];
        // Pointer members start without handlers; the two string types get theirs below. A pointer
        // to another type therefore has no writer and is reported when used.
        io->pointer_rows[t] = ugc22_type_row{t, nullptr, nullptr, nullptr, 8};
    }
    const StringSet* set = &s_plain_current;
    // Transcoding decides first, and the version counts only for files that need none: up to 1418
    // they get the older wide readers.
    if (io->transcoding)
        set = io->conv_binary ? &s_converted_direct : &s_converted_narrowed;
    else if (io->version <= 1418)
        set = &s_plain_older;
    io->value_rows[UGC_TYPE_STRING].writer = set->narrow_value;
    io->value_rows[UGC_TYPE_STRING].reader = set->narrow_read;
    io->value_rows[UGC_TYPE_WSTRING].writer = set->wide_value;
    io->value_rows[UGC_TYPE_WSTRING].reader = set->wide_read;
    io->pointer_rows[UGC_TYPE_STRING].writer = set->narrow_pointer;
    io->pointer_rows[UGC_TYPE_STRING].reader = set->narrow_pointer_read;
    io->pointer_rows[UGC_TYPE_WSTRING].writer = set->wide_pointer;
    io->pointer_rows[UGC_TYPE_WSTRING].reader = set->wide_pointer_read;
    io->tables_made = 1;
    return 1;
}

// Returns null for a type outside the table. A row that exists may still lack a reader or writer,
// so callers test both.
const ugc22_type_row* ugc22_type_row_of(const ugc_struct_io* io, uint32_t flags)
{
    const int32_t type = ugc_dd_type(flags);
    if (type >= UGC_TYPE_COUNT)
        return nullptr;
    return (flags & UGC_DD_POINTER) ? &io->pointer_rows[type] : &io->value_rows[type];
}

// ---- Corrupt data ---------------------------------------------------------------------

int32_t ugc_report_corrupt(ugc_struct_io* io, const char* name, const char* text)
{
    // The text is passed as an argument of "%s", so a percent sign in it is not taken as a format.
    return ugc_report_corruptf(io, name, "%s", text, nullptr);
}

int32_t ugc_report_corruptf(ugc_struct_io* io, const char* name, const char* format, const char* a, const char* b)
{
    // Only the first error of a chapter is logged and counted; those that follow from it stay
    // quiet. The status returned is the corrupt one in each case, also when io is null.
    if (io && io->error == 0) {
        dbg_info_msg(name, format, a, b);
        io->error = UGC_E_CORRUPT;
        ugc_readstruct_count_fault();
    }
    return UGC_E_CORRUPT;
}

// ---- Scalars ------------------------------------------------------------------------------

void ugc22_write_unsigned_int(ugc_struct_io* io, uint32_t value)
{
    if (ugc_io_reserve(io, 5) == UGC_OK)
        put_unsigned(io, value);
}

void ugc22_write_signed_int(ugc_struct_io* io, int32_t value)
{
    // Six bytes cover the longest case, the negative mark followed by a five-byte number.
    if (ugc_io_reserve(io, 6) != UGC_OK)
        return;
    if (value >= 0) {
        put_unsigned(io, static_cast<uint32_t>(value));
    } else if (value == -1) {
        put(io, UGC22C_MINUS_ONE);
    } else {
        put(io, UGC22C_NEGATIVE);
        // Negating as unsigned also handles INT32_MIN: its magnitude 0x80000000 is written in the
        // four-byte form.
        put_unsigned(io, 0u - static_cast<uint32_t>(value));
    }
}

void ugc22_write_char(ugc_struct_io* io, uint8_t value)
{
    if (ugc_io_reserve(io, 2) != UGC_OK)
        return;
    // A byte that would read as a code gets the escape in front, so characters take one or two
    // bytes.
    if (value >= UGC22C_FIRST_CODE)
        put(io, UGC22C_ESCAPE);
    put(io, value);
}

int32_t ugc22_read_unsigned_int(ugc_struct_io* io, uint32_t* value)
{
    return take_unsigned(io, value, "ugc22_read_unsigned_int");
}

// Unlike ugc22_read_unsigned_int this may read on into the sentinel, which the pop counts placed
// there require. It is not meant for member values, which end with the data.
int32_t ugc22_read_code_unsigned(ugc_struct_io* io, uint32_t* value)
{
    return take_unsigned(io, value, "ugc22_read_unsigned_int", true);
}

int32_t ugc22_read_signed_int(ugc_struct_io* io, int32_t* value)
{
    return take_signed(io, value, "ugc22_read_signed_int");
}

int32_t ugc22_read_char(ugc_struct_io* io, uint8_t* value)
{
    if (!has(io, 1))
        return illegal(io, "ugc22_read_char");
    uint8_t b = *io->cursor;
    if (b == UGC22C_ESCAPE) {
        if (!has(io, 2))
            return illegal(io, "ugc22_read_char");
        // The byte after the escape is taken as it is, whatever its value.
        b = io->cursor[1];
        io->cursor += 2;
    } else if (b >= UGC22C_FIRST_CODE) {
        return illegal(io, "ugc22_read_char");
    } else {
        ++io->cursor;
    }
    *value = b;
    return UGC_OK;
}

// Tries the short forms first: zero, a common value, a repeated or zero tail, a known leading
// pair, and last the long forms. 1.0 takes one byte, 2.0 takes three, and nine is the maximum.
void ugc22_write_double(ugc_struct_io* io, double value)
{
    if (ugc_io_reserve(io, 9) != UGC_OK)
        return;
    const CodeTables& t = s_tables;
    // Magnitudes up to 1e-30 are stored as zero and the sign is lost, so -0.0 reads back as 0.0. A
    // NaN fails this comparison and goes on to the bit forms.
    if (std::fabs(value) <= 1e-30) {
        put(io, DOUBLE_COMMON_LAST);
        return;
    }
    const uint64_t u = double_bits(value);
    auto byte = [u](int32_t i) { return static_cast<uint8_t>(u >> (8 * i)); };
    const uint16_t pair = static_cast<uint16_t>(u >> 48);
    const int32_t common = t.double_common_of_pair[pair];
    // The top five bytes have to match; the last three may differ and are then sent as
    // replacements.
    if (common > 0 && (u >> 24) == (t.common_double[common] >> 24)) {
        const uint64_t diff = u ^ t.common_double[common];
        if (diff == 0) {
            put(io, static_cast<uint8_t>(common));
        } else {
            // For 0.1, 0x3FB999999999999A, entry 12 differs only in the last byte. One byte is
            // replaced, and the output is 0, 12, 0x9A.
            const int32_t replaced = (diff >> 8) == 0 ? 1 : (diff >> 16) == 0 ? 2 : 3;
            put(io, static_cast<uint8_t>(replaced - 1));
            put(io, static_cast<uint8_t>(common));
            put_bytes(io, u, replaced - 1, 0);
        }
        return;
    }
    const int32_t high = t.double_high_position[byte(7)];
    const int32_t base = high >= 0 ? DOUBLE_HIGH_BASE + 5 * high : -1;
    // The low four bits of the last byte are left out of this test and are not kept by the forms
    // inside. So 0.2, which ends in 0x99 0x9A, is stored as a run of 0x99 and comes back one step
    // lower.
    if (byte(1) == byte(2) && byte(2) == byte(3) && ((byte(0) ^ byte(1)) & 0xF0) == 0) {
        // All six lower bytes repeat: 1/3 is 0x3FD5555555555555 and becomes code 41, 0xD5, 0x55.
        // Code 41 is 25 + 5 * 3 + 1, for leading byte 0x3F.
        if (byte(3) != 0 && byte(4) == byte(3) && byte(5) == byte(3)) {
            if (base >= 0) {
                put(io, static_cast<uint8_t>(base + 1));
            } else {
                put(io, UGC22C_REPEAT_BYTE);
                put(io, byte(7));
            }
            put(io, byte(6));
            put(io, byte(3));
            return;
        }
        // The lower half is zero, so two or three bytes after the leading one are enough. 2.0 is
        // 0x4000000000000000 and becomes code 47 with two zero bytes.
        if (byte(3) == 0) {
            const bool four = byte(4) != 0;
            if (base >= 0)
                put(io, static_cast<uint8_t>(base + (four ? 3 : 2)));
            else
                put(io, four ? UGC22C_LONG_4 : UGC22C_LONG_3);
            put_bytes(io, u, base >= 0 ? 6 : 7, four ? 4 : 5);
            return;
        }
    }
    // The pair code replaces the two leading bytes, which leaves six to write, seven in all.
    if (t.double_pair_code[pair]) {
        put(io, t.double_pair_code[pair]);
        put_bytes(io, u, 5, 0);
        return;
    }
    // Saves the last byte when it is zero. This comes after the pair test because the pair form is
    // no longer than this one and keeps all the bits.
    if (byte(0) == 0) {
        if (base >= 0)
            put(io, static_cast<uint8_t>(base + 4));
        else
            put(io, UGC22C_DOUBLE_7);
        put_bytes(io, u, base >= 0 ? 6 : 7, 1);
        return;
    }
    if (base >= 0)
        put(io, static_cast<uint8_t>(base));
    else
        put(io, UGC22C_DOUBLE_8);
    put_bytes(io, u, base >= 0 ? 6 : 7, 0);
}

int32_t ugc22_read_double(ugc_struct_io* io, double* value)
{
    const CodeTables& t = s_tables;
    if (!has(io, 1))
        return illegal(io, "ugc22_read_double");
    const uint8_t c = *io->cursor;
    uint64_t u = 0;
    // The length is worked out from the code before anything is consumed, so a value cut off by
    // the end of the data is refused as a whole. The lengths include the code byte.
    int32_t need = 0;
    if (c <= 2) {
        need = 2 + c + 1;
    } else if (c <= DOUBLE_COMMON_LAST) {
        need = 1;
    } else if (c < DOUBLE_PAIR_BASE) {
        const int32_t variant = (c - DOUBLE_HIGH_BASE) % 5;
        // Indexed by the tail form: all seven bytes, a repeated byte, two bytes, three bytes, or
        // six bytes, each plus the code.
        const int32_t sizes[5] = {8, 3, 3, 4, 7};
        need = sizes[variant];
    } else if (c < DOUBLE_PAIR_BASE + DOUBLE_PAIR_COUNT) {
        need = 7;
    } else if (c == UGC22C_LONG_3 || c == UGC22C_REPEAT_BYTE) {
        need = 4;
    } else if (c == UGC22C_LONG_4) {
        need = 5;
    } else if (c == UGC22C_DOUBLE_7) {
        need = 8;
    } else if (c == UGC22C_DOUBLE_8) {
        need = 9;
    } else {
        return illegal(io, "ugc22_read_double");
    }
    if (!has(io, need))
        return illegal(io, "ugc22_read_double");
    ++io->cursor;
    if (c <= 2) {
        const uint8_t index = *io->cursor++;
        // The index byte comes from the file, so it is checked before it is used on common_double.
        if (index < DOUBLE_COMMON_FIRST || index > DOUBLE_COMMON_LAST) {
            --io->cursor;
            return illegal(io, "ugc22_read_double");
        }
        const int32_t replaced = c + 1;
        // The mask covers the replaced bytes: code 0 clears the last byte of the common value, and
        // with index 12 and 0x9A the result is 0x3FB999999999999A.
        const uint64_t mask = (uint64_t{1} << (8 * replaced)) - 1;
        u = (t.common_double[index] & ~mask) | take_bytes(io, replaced - 1, 0);
    } else if (c <= DOUBLE_COMMON_LAST) {
        u = t.common_double[c];
    } else if (c < DOUBLE_PAIR_BASE) {
        // Undoes the writer's numbering: code 47 is 22 above the base, 22 / 5 = 4 selects 0x40 and
        // 22 % 5 = 2 selects the form with two bytes.
        const uint64_t high = uint64_t{s_double_high[(c - DOUBLE_HIGH_BASE) / 5]} << 56;
        switch ((c - DOUBLE_HIGH_BASE) % 5) {
        case 0:
            u = high | take_bytes(io, 6, 0);
            break;
        case 1: {
            u = high | take_bytes(io, 6, 6);
            const uint64_t r = *io->cursor++;
            // The multiplication copies the byte into all six lower positions: 0x55 gives
            // 0x555555555555.
            u |= r * 0x0000010101010101ull;
            break;
        }
        case 2:
            u = high | take_bytes(io, 6, 5);
            break;
        case 3:
            u = high | take_bytes(io, 6, 4);
            break;
        default:
            u = high | take_bytes(io, 6, 1);
            break;
        }
    } else if (c < DOUBLE_PAIR_BASE + DOUBLE_PAIR_COUNT) {
        u = (uint64_t{t.double_pair_of_code[c - DOUBLE_PAIR_BASE]} << 48) | take_bytes(io, 5, 0);
    } else if (c == UGC22C_LONG_3) {
        u = take_bytes(io, 7, 5);
    } else if (c == UGC22C_LONG_4) {
        u = take_bytes(io, 7, 4);
    } else if (c == UGC22C_DOUBLE_7) {
        u = take_bytes(io, 7, 1);
    } else if (c == UGC22C_DOUBLE_8) {
        u = take_bytes(io, 7, 0);
    } else {
        u = take_bytes(io, 7, 6);
        const uint64_t r = *io->cursor++;
        u |= r * 0x0000010101010101ull;
    }
    *value = bits_double(u);
    return UGC_OK;
}

void ugc22_write_float(ugc_struct_io* io, float value)
{
    if (ugc_io_reserve(io, 5) != UGC_OK)
        return;
    const CodeTables& t = s_tables;
    // Values below 1e-15 in magnitude become code 0, which is the float 0.0 in the common table;
    // the sign is not kept.
    if (std::fabs(value) < 1e-15f) {
        put(io, 0);
        return;
    }
    const uint32_t u = float_bits(value);
    const uint8_t b3 = static_cast<uint8_t>(u >> 24), b1 = static_cast<uint8_t>(u >> 8),
                  b0 = static_cast<uint8_t>(u);
    const int32_t high = t.float_high_position[b3];
    // With an unlisted leading byte all of it must be sent, as three bytes when the last one is
    // zero or equals its neighbour, otherwise as four.
    if (high < 0) {
        if (b0 == 0) {
            put(io, UGC22C_LONG_3);
            put_bytes(io, u, 3, 1);
        } else if (b0 == b1) {
            put(io, UGC22C_REPEAT_BYTE);
            put_bytes(io, u, 3, 1);
        } else {
            put(io, UGC22C_LONG_4);
            put_bytes(io, u, 3, 0);
        }
        return;
    }
    const uint16_t pair = static_cast<uint16_t>(u >> 16);
    const int32_t common = t.float_common_of_pair[pair];
    // A common float must match in all bits; unlike the doubles there is no form that replaces its
    // last bytes. 0x3F800001 thus misses entry 11 and is written as pair code 120 with 0x00 0x01.
    if (common >= 0 && s_common_float[common] == u) {
        put(io, static_cast<uint8_t>(common));
    } else if (t.float_pair_code[pair]) {
        put(io, t.float_pair_code[pair]);
        put_bytes(io, u, 1, 0);
    } else {
        // The general form for a listed leading byte: 0.1f is 0x3DCCCCCD and becomes code 54,
        // 0xCC, 0xCC, 0xCD.
        put(io, static_cast<uint8_t>(FLOAT_HIGH_BASE + high));
        put_bytes(io, u, 2, 0);
    }
}

int32_t ugc22_read_float(ugc_struct_io* io, float* value)
{
    const CodeTables& t = s_tables;
    if (!has(io, 1))
        return illegal(io, "ugc22_read_float");
    const uint8_t c = *io->cursor;
    // As with doubles, the full length follows from the code and is checked before the cursor
    // moves.
    int32_t need;
    if (c < FLOAT_HIGH_BASE)
        need = 1;
    else if (c < FLOAT_PAIR_BASE)
        need = 4;
    else if (c < FLOAT_PAIR_BASE + FLOAT_PAIR_COUNT)
        need = 3;
    else if (c == UGC22C_LONG_3 || c == UGC22C_REPEAT_BYTE)
        need = 4;
    else if (c == UGC22C_LONG_4)
        need = 5;
    else
        return illegal(io, "ugc22_read_float");
    if (!has(io, need))
        return illegal(io, "ugc22_read_float");
    ++io->cursor;
    uint32_t u;
    if (c < FLOAT_HIGH_BASE) {
        u = s_common_float[c];
    } else if (c < FLOAT_PAIR_BASE) {
        u = (uint32_t{s_float_high[c - FLOAT_HIGH_BASE]} << 24) | static_cast<uint32_t>(take_bytes(io, 2, 0));
    } else if (c < FLOAT_PAIR_BASE + FLOAT_PAIR_COUNT) {
        u = (uint32_t{t.float_pair_of_code[c - FLOAT_PAIR_BASE]} << 16) | static_cast<uint32_t>(take_bytes(io, 1, 0));
    } else if (c == UGC22C_LONG_3) {
        u = static_cast<uint32_t>(take_bytes(io, 3, 1));
    } else if (c == UGC22C_LONG_4) {
        u = static_cast<uint32_t>(take_bytes(io, 3, 0));
    } else {
        u = static_cast<uint32_t>(take_bytes(io, 3, 1));
        // The writer left out the last byte because it equalled the one above it, so it is copied
        // down from there.
        u |= (u >> 8) & 0xFF;
    }
    *value = bits_float(u);
    return UGC_OK;
}

// ---- Strings ------------------------------------------------------------------------------

void ugc22_write_string(ugc_struct_io* io, const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    // The limit on the length keeps both the cast and the two extra bytes, escape and terminator,
    // within int32_t.
    if (length > static_cast<size_t>(INT32_MAX / 2) || ugc_io_reserve(io, static_cast<int32_t>(length) + 2) != UGC_OK)
        return;
    // One escape is enough, since the reader examines just the first byte for a code. An empty
    // text needs none and is a single zero byte.
    if (length > 0 && static_cast<uint8_t>(text[0]) >= UGC22C_FIRST_CODE)
        put(io, UGC22C_ESCAPE);
    std::memcpy(io->cursor, text ? text : "", length);
    io->cursor += length;
    put(io, 0);
}

int32_t ugc22_read_string_buf(ugc_struct_io* io, char* buffer, int32_t size)
{
    const uint8_t* text = nullptr;
    int32_t length = 0;
    if (locate_string(io, &text, &length, "ugc22_read_string_buf") != UGC_OK)
        return io->error;
    // Also with a size of zero the cursor moves on below, so the text is skipped and the stream
    // stays in step.
    copy_cut(io, buffer, size, text, length);
    io->cursor = const_cast<uint8_t*>(text) + length + 1;
    return UGC_OK;
}

// Gives the caller a terminated copy of its own, sized to the text and therefore never cut. The
// cursor moves only once the copy exists.
int32_t ugc22_read_string_alloc(ugc_struct_io* io, char** copy)
{
    const uint8_t* text = nullptr;
    int32_t length = 0;
    if (locate_string(io, &text, &length, "ugc22_read_string_alloc") != UGC_OK)
        return io->error;
    auto* block = static_cast<char*>(ugc_io_alloc(io, static_cast<size_t>(length) + 1));
    if (!block)
        return ugc_report_corrupt(io, "ugc22_read_string_alloc", "no memory");
    std::memcpy(block, text, static_cast<size_t>(length));
    block[length] = 0;
    *copy = block;
    io->cursor = const_cast<uint8_t*>(text) + length + 1;
    return UGC_OK;
}

// Wide text as narrow multibyte text; "<ERROR>" (reported under name) when
// it cannot be converted, empty for null.
static void narrow_wide(const char16_t* text, char (&narrow)[UGC22_WIDE_TEXT_BYTES], const char* name)
{
    size_t count = 0;
    size_t units = 0;
    while (text && text[units])
        ++units;
    // A count that fills the buffer leaves no place for the terminator and is treated like a
    // failed conversion.
    if (!text || btk_wide_to_mbs_buf(narrow, sizeof narrow, &count, text, units) != 0 || count >= sizeof narrow) {
        if (text)
            dbg_err_crash(name, "bad string");
        std::strcpy(narrow, text ? "<ERROR>" : "");
    } else {
        narrow[count] = 0;
    }
}

void ugc22_write_wstring(ugc_struct_io* io, const char16_t* text)
{
    char narrow[UGC22_WIDE_TEXT_BYTES];
    narrow_wide(text, narrow, "ugc22_write_wstring");
    ugc22_write_string(io, narrow);
}

// Two conversions in a row: UTF-16 to the narrow text of the process, then from there to the
// file's charset.
void ugc22_mbconv_write_wstring(ugc_struct_io* io, const char16_t* text)
{
    char narrow[UGC22_WIDE_TEXT_BYTES];
    narrow_wide(text, narrow, "ugc22_mbconv_write_wstring");
    ugc22_conv_write_str_low(io, narrow);
}

// Converts from the process charset to the file's. The result is cut at UGC_DEFAULT_STRING_BYTES,
// the room in out before the terminator, and a null text is written as empty.
void ugc22_conv_write_str_low(ugc_struct_io* io, const char* text)
{
    char out[UGC_DEFAULT_STRING_BYTES + 1];
    int32_t written = 0, cut = 0;
    const char* source = text ? text : "";
    const int32_t rc = convert_text(io->conv_file, io->conv_process, source, static_cast<int32_t>(std::strlen(source)),
                                    out, sizeof out, &written, &cut);
    if (conversion_failed(rc)) {
        dbg_err_crash("ugc22_conv_write_str_low", "assertion failed: %s", "(uerr == BTK_E_OK)");
        // Drops a partly converted text, so a failure leaves an empty string in the stream and the
        // values that follow can still be read.
        written = 0;
    }
    if (ugc_io_reserve(io, written + 2) != UGC_OK)
        return;
    put(io, UGC22C_ESCAPE);
    std::memcpy(io->cursor, out, static_cast<size_t>(written));
    io->cursor += written;
    put(io, 0);
}

// Converts straight from the window into the caller's buffer. On a failed conversion the buffer
// may hold part of the text and the cursor stays on the string; a text that was merely cut counts
// as read.
int32_t ugc22_conv_read_string_buf_low(ugc_struct_io* io, char* buffer, int32_t size)
{
    const uint8_t* text = nullptr;
    int32_t length = 0;
    if (locate_string(io, &text, &length, "ugc22_read_string_buf") != UGC_OK)
        return io->error;
    int32_t written = 0, cut = 0;
    const int32_t rc = convert_text(io->conv_process, io->conv_file, reinterpret_cast<const char*>(text), length,
                                    buffer, size, &written, &cut);
    if (conversion_failed(rc))
        return conversion_assert(io, "ugc22_conv_read_string_buf_low");
    if (cut)
        io->truncated = 1;
    io->cursor = const_cast<uint8_t*>(text) + length + 1;
    return UGC_OK;
}

int32_t ugc22_mbconv_read_string_alloc(ugc_struct_io* io, char** copy)
{
    const uint8_t* text = nullptr;
    int32_t length = 0;
    if (locate_string(io, &text, &length, "ugc22_read_string_alloc") != UGC_OK)
        return io->error;
    // A converted text grows at most fourfold (a single-byte charset into UTF-8).
    if (length > (INT32_MAX - 8) / 4)
        return ugc_report_corrupt(io, "ugc22_read_string_alloc", "no memory");
    // A text of 3 bytes gets 16: twelve for the fourfold growth and the rest for the terminator.
    // The check above keeps this product within int32_t.
    const int32_t room = 4 * length + 4;
    auto* block = static_cast<char*>(ugc_io_alloc(io, static_cast<size_t>(room)));
    if (!block)
        return ugc_report_corrupt(io, "ugc22_read_string_alloc", "no memory");
    int32_t written = 0, cut = 0;
    const int32_t rc = convert_text(io->conv_process, io->conv_file, reinterpret_cast<const char*>(text), length,
                                    block, room, &written, &cut);
    if (conversion_failed(rc)) {
        freemem(block);
        return conversion_assert(io, "ugc22_mbconv_read_string_alloc");
    }
    *copy = block;
    io->cursor = const_cast<uint8_t*>(text) + length + 1;
    return UGC_OK;
}

// Duplicates a text that has already been read, converting it from the file's charset when the
// file is transcoded. The text must not be null; the copy belongs to the caller.
int32_t ugc_conv_make_scopy(ugc_struct_io* io, char** copy, const char* text)
{
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    if (!io->transcoding) {
        auto* block = static_cast<char*>(ugc_io_alloc(io, static_cast<size_t>(length) + 1));
        if (!block)
            return io->error = UGC_E_CORRUPT;
        std::memcpy(block, text, static_cast<size_t>(length) + 1);
        *copy = block;
        return UGC_OK;
    }
    const int32_t room = 4 * length + 4;
    auto* block = static_cast<char*>(ugc_io_alloc(io, static_cast<size_t>(room)));
    if (!block)
        return io->error = UGC_E_CORRUPT;
    int32_t written = 0, cut = 0;
    if (conversion_failed(convert_text(io->conv_process, io->conv_file, text, length, block, room, &written, &cut))) {
        freemem(block);
        return conversion_assert(io, "ugc_conv_make_scopy");
    }
    *copy = block;
    return UGC_OK;
}

// Copies into a fixed buffer; direction 1 goes from the file's charset to that of the process, and
// other values go the opposite way. Without transcoding the direction plays no part.
int32_t ugc_conv_strcpy(ugc_struct_io* io, char* target, int32_t size, const char* text, int32_t direction)
{
    if (size <= 0)
        return UGC_OK;
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    if (!io->transcoding) {
        copy_cut(io, target, size, reinterpret_cast<const uint8_t*>(text), length);
        return UGC_OK;
    }
    // A conversion fills at most UGC_DEFAULT_STRING_BYTES bytes and a terminator, even if the
    // target is larger.
    const int32_t room = size < UGC_DEFAULT_STRING_BYTES + 1 ? size : UGC_DEFAULT_STRING_BYTES + 1;
    int32_t written = 0, cut = 0;
    btkUConverter* to = direction == 1 ? io->conv_process : io->conv_file;
    btkUConverter* from = direction == 1 ? io->conv_file : io->conv_process;
    if (conversion_failed(convert_text(to, from, text, length, target, room, &written, &cut)))
        return conversion_assert(io, "ugc_conv_strcpy");
    return UGC_OK;
}

// ---- Arrays with repeat runs ------------------------------------------------------------

int32_t ugc22_element_size(uint32_t flags, int32_t string_length)
{
    if (flags & UGC_DD_POINTER)
        return 8;
    const int32_t type = ugc_dd_type(flags);
    const int32_t size = ugc_dd_type_size(type);
    // For strings the length counts characters, so a wide string of 10 units takes 20 bytes. This
    // size is also the stride from one array element to the next and must match the member's
    // declaration.
    if (type == UGC_TYPE_STRING || type == UGC_TYPE_WSTRING)
        return size * (string_length > 0 ? string_length : UGC_DEFAULT_STRING_BYTES);
    return size;
}

static int32_t element_size_checked(uint32_t flags, int32_t string_length, const char* name)
{
    const int32_t type = ugc_dd_type(flags);
    // A string array without a length is reported, and the size then falls back to the default
    // length. Pointer members need no length.
    if (!(flags & UGC_DD_POINTER) && (type == UGC_TYPE_STRING || type == UGC_TYPE_WSTRING) && string_length <= 0)
        dbg_err_crash(name, "string buffer length unspecified");
    return ugc22_element_size(flags, string_length);
}

// Writes how many further copies of the last value follow. One to three take a single code byte;
// five equal elements are the value and then the counted code with 4.
static void write_repeat(ugc_struct_io* io, int32_t repeats)
{
    if (repeats <= 0 || ugc_io_reserve(io, 6) != UGC_OK)
        return;
    if (repeats <= 3) {
        put(io, static_cast<uint8_t>(UGC22C_REPEAT_1 + repeats - 1));
    } else {
        put(io, UGC22C_REPEAT_N);
        put_unsigned(io, static_cast<uint32_t>(repeats));
    }
}

// Writes an array, merging neighbours that compare equal: the integers 7, 7, 7, 9 become 7, the
// code for two repeats, and 9.
void ugc22_write_data(ugc_struct_io* io, const void* first, uint32_t flags, int32_t count, int32_t string_length)
{
    const int32_t size = element_size_checked(flags, string_length, "ugc22_write_data");
    const ugc22_type_row* row = ugc22_type_row_of(io, flags);
    if (!row || !row->writer) {
        dbg_err_crash("ugc22_write_data", "eggplant");
        return;
    }
    const auto* p = static_cast<const uint8_t*>(first);
    int32_t repeats = 0;
    for (int32_t i = 0; i < count; ++i, p += size) {
        // Comparing with the direct predecessor is enough, as all elements of a run are equal to
        // each other. Types without a comparer, among them all pointers, are written one by one.
        if (i > 0 && row->comparer && row->comparer(p - size, p)) {
            ++repeats;
            continue;
        }
        // The pending run refers to the value already in the stream, so it has to go out before
        // the next value does.
        write_repeat(io, repeats);
        repeats = 0;
        if (io->cursor >= io->refill_mark)
            ugc_io_flush(io);
        // A null pointer gets a code of its own and the writer is not called, so a reader can tell
        // it from an empty string.
        if ((flags & UGC_DD_POINTER) && *reinterpret_cast<void* const*>(p) == nullptr) {
            if (ugc_io_reserve(io, 1) == UGC_OK)
                put(io, UGC22C_NULL_PTR);
            continue;
        }
        row->writer(io, p, size);
    }
    // A run that reaches the end of the array has no later value to trigger it and is written
    // here.
    write_repeat(io, repeats);
}

// A copy of a pointer element's string for a repeat (strings are never
// merged by writers, but a file may say so; each element owns its copy).
static int32_t copy_element(ugc_struct_io* io, uint32_t flags, uint8_t* to, const uint8_t* from, int32_t size)
{
    if (!(flags & UGC_DD_POINTER)) {
        std::memmove(to, from, static_cast<size_t>(size));
        return UGC_OK;
    }
    const void* source;
    std::memcpy(&source, from, sizeof source);
    void* copy = nullptr;
    if (source) {
        // Text behind a pointer is measured in its own unit, one byte or two, and the count
        // includes the terminator so that the copy is terminated as well.
        const size_t unit = ugc_dd_type(flags) == UGC_TYPE_WSTRING ? 2 : 1;
        size_t n = 0;
        if (unit == 1)
            n = std::strlen(static_cast<const char*>(source)) + 1;
        else
            while (static_cast<const char16_t*>(source)[n++]) {
            }
        copy = ugc_io_alloc(io, n * unit);
        if (!copy)
            return ugc_report_corrupt(io, "ugc22_read_data", "no memory");
        std::memcpy(copy, source, n * unit);
    }
    std::memcpy(to, &copy, sizeof copy);
    return UGC_OK;
}

// Reads count elements, expanding repeat runs. A run may be longer than the array: the last
// element and the remaining count go back through repeat_source and repeat_count, and the next
// call starts with them. The element referred to must therefore still exist at that call.
int32_t ugc22_read_data(ugc_struct_io* io, uint32_t flags, void* first, int32_t count, int32_t string_length,
                        const void** repeat_source, int32_t* repeat_count)
{
    const int32_t size = element_size_checked(flags, string_length, "ugc22_read_data");
    const ugc22_type_row* row = ugc22_type_row_of(io, flags);
    if (!row || !row->reader)
        return ugc_report_corrupt(io, "ugc22_read_data", "eggplant");
    auto* p = static_cast<uint8_t*>(first);
    const uint8_t* source = repeat_source ? static_cast<const uint8_t*>(*repeat_source) : nullptr;
    int32_t pending = repeat_count ? *repeat_count : 0;
    for (int32_t i = 0; i < count; ++i, p += size) {
        if (pending > 0 && source) {
            if (copy_element(io, flags, p, source, size) != UGC_OK)
                return io->error;
            --pending;
            // The source moves along with the copies, so after the loop it refers to the last
            // element of this array.
            source = p;
            continue;
        }
        // Refilling happens only between values, when no pointer into the window is in use.
        if (io->cursor >= io->refill_mark && ugc22_fill_buffer(io) != UGC_OK)
            return io->error;
        // The null code is accepted for pointer members only; for other members it goes to the
        // reader as an ordinary first byte.
        if (has(io, 1) && *io->cursor == UGC22C_NULL_PTR && (flags & UGC_DD_POINTER)) {
            ++io->cursor;
            std::memset(p, 0, 8);
        } else if (row->reader(io, p, size) != UGC_OK) {
            return io->error;
        }
        source = p;
        // Clears a count that was passed in without a source to copy from, so it is not carried
        // further.
        pending = 0;
        // The run code stands directly behind its value and is taken at once, even after the final
        // element. With the value 7, three repeats and an array of two, one copy is used and 2 are
        // handed back.
        if (has(io, 1) && *io->cursor >= UGC22C_REPEAT_1 && *io->cursor <= UGC22C_REPEAT_N) {
            const uint8_t code = *io->cursor++;
            if (code < UGC22C_REPEAT_N) {
                pending = code - UGC22C_REPEAT_1 + 1;
            } else {
                uint32_t n = 0;
                if (take_unsigned(io, &n, "ugc22_read_data") != UGC_OK)
                    return io->error;
                // The count is unsigned in the file and is limited here to what pending can hold.
                // The loop above still stops at count.
                pending = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
            }
        }
    }
    if (repeat_source)
        *repeat_source = source;
    if (repeat_count)
        *repeat_count = pending;
    return UGC_OK;
}

// Passes over one value whose member is not wanted. The type is needed because the same byte means
// different things: 15 is the integer 15 but the double 1.0. A repeat code behind the value is
// left for the caller.
int32_t ugc22_skip_value(ugc_struct_io* io, int32_t type)
{
    if (has(io, 1) && *io->cursor == UGC22C_NULL_PTR) {
        ++io->cursor;
        return UGC_OK;
    }
    switch (type) {
    case UGC_TYPE_STRING:
    case UGC_TYPE_WSTRING: {
        const uint8_t* text = nullptr;
        int32_t length = 0;
        // The text is only measured, not converted, so skipping works without regard to its
        // charset.
        if (locate_string(io, &text, &length, "ugc22_read_string_buf") != UGC_OK)
            return io->error;
        io->cursor = const_cast<uint8_t*>(text) + length + 1;
        return UGC_OK;
    }
    case UGC_TYPE_DOUBLE: {
        double d;
        return ugc22_read_double(io, &d);
    }
    case UGC_TYPE_FLOAT: {
        float f;
        return ugc22_read_float(io, &f);
    }
    case UGC_TYPE_CHAR:
    case UGC_TYPE_UCHAR: {
        uint8_t c;
        return ugc22_read_char(io, &c);
    }
    case UGC_TYPE_USHORT:
    case UGC_TYPE_UINT: {
        uint32_t u;
        return ugc22_read_unsigned_int(io, &u);
    }
    case UGC_TYPE_INT:
    case UGC_TYPE_SHORT:
    case UGC_TYPE_SLOT: {
        int32_t v;
        return ugc22_read_signed_int(io, &v);
    }
    default:
        return ugc_report_corrupt(io, "ugc22_read_data", "eggplant");
    }
}

// ---- Name stack and passes --------------------------------------------------------------

void ugc_io_push_name(ugc_struct_io* io, const char* name)
{
    // Names beyond the limit are counted but not stored, so each push still has its matching pop;
    // code that reads names must stay below UGC_NAME_STACK. The pointer is kept as it is, so the
    // text has to live until the pop.
    if (io->name_count < UGC_NAME_STACK)
        io->names[io->name_count] = name;
    ++io->name_count;
}

void ugc_io_pop_name(ugc_struct_io* io)
{
    // A pop on an empty stack does nothing, which keeps the count from becoming negative.
    if (io->name_count > 0)
        --io->name_count;
}

int32_t ugc_read_pass()
{
    return s_read_pass;
}

int32_t ugc_write_pass()
{
    return s_write_pass;
}

int32_t ugc_next_read_pass()
{
    return ++s_read_pass;
}

int32_t ugc_next_write_pass()
{
    return ++s_write_pass;
}
