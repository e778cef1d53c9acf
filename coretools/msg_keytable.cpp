// The message key table: fuzzy key hash and equality, placing keys with
// duplicate reports and growth, and resizing.
#include "coretools/msg_keytable.h"

#include "coretools/ct_case.h"
#include "coretools/ct_console.h"
#include "coretools/ct_diag.h"
#include "coretools/ct_printf.h"
#include "coretools/ct_wstr.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cstdio>

namespace {

// Keeps message keys in one open-addressing hash table with linear probing. msg_getplace finds a
// free slot for a key, reporting equal keys on the way, and leaves filling the slot to its caller;
// when probing runs long it enlarges the table through msg_table_resize. The hash is taken modulo
// the current size, so slot numbers and entry pointers hold only until the next resize or clear.
constexpr int32_t FIRST_PROBE_LIMIT = 8;
constexpr double GROWTH = 1.618033;
constexpr int32_t SMALLEST_TABLE = 8;

// s_table is null exactly while s_size is 0; the two change together.
msg_table_entry* s_table = nullptr;
int32_t s_size = 0;
int32_t s_probe_limit = FIRST_PROBE_LIMIT;
int32_t s_source_lines = 0;
int32_t s_compiled_strings = 0;
int32_t s_dup_is_fatal = 0;

bool is_alnum(char16_t c)
{
    return btk_iswalnum(c) != 0;
}

bool is_digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Formats a report line into a wide buffer sized for the key's 4095 units.
void append_formatted(const char* format, int32_t line, const char16_t* file, const char16_t* key)
{
    constexpr int32_t ROOM = 4096 + 2 * 260 + 80;
    char16_t text[ROOM];
    // These limits make the text fit ROOM; a longer file name or key gets no report line.
    if (ct_wcslen(file) >= 260 || ct_wcslen(key) >= 4096)
        return;
    ct_swprintf(text, format, line, file, key);
    msg_append_error(text);
    msg_error_file_close();
}

int32_t grown_size(int32_t size)
{
    // Sizes run 8, 12, 19, 30. From 1 the product truncates back to 1, so the fixed step is added
    // and gives 9.
    const int32_t grown = static_cast<int32_t>(size * GROWTH);
    return grown > size ? grown : size + SMALLEST_TABLE;
}

} // namespace

msg_table_entry* msg_key_table()
{
    return s_table;
}

int32_t msg_key_table_size()
{
    return s_size;
}

int32_t msg_table_probe_limit()
{
    return s_probe_limit;
}

void msg_table_clear()
{
    // Only the entry array is freed, not the key texts it points to.
    freemem(s_table);
    s_table = nullptr;
    s_size = 0;
    s_probe_limit = FIRST_PROBE_LIMIT;
}

void msg_table_set_estimate(int32_t source_lines, int32_t compiled_strings)
{
    // The estimate resizes nothing by itself; it only steers when msg_getplace grows the table.
    s_source_lines = source_lines;
    s_compiled_strings = compiled_strings;
}

void msg_set_dup_is_fatal(int32_t on)
{
    s_dup_is_fatal = on;
}

const char16_t* msg_key_body(const char16_t* key)
{
    // "%C1Hello" gives "Hello"; a bare "%C" is returned whole because no character follows to be
    // skipped.
    if (key != nullptr && key[0] == u'%' && key[1] == u'C' && key[2] != 0)
        return key + 3;
    return key;
}

int32_t msg_key_hash(const char16_t* key)
{
    // An empty table has no slot to give, and the modulo below would divide by zero.
    if (s_size == 0) {
        if (run_mode_is(1))
            dbg_fatal_abort();
        return 0;
    }
    uint32_t sum = 0;
    uint32_t weight = 11;
    for (const char16_t* c = key; *c != 0; ++c) {
        if (*c == u'%') {
            // The '%', the character after it and, after a digit, one more.
            if (c[1] == 0)
                break;
            ++c;
            if (is_digit(*c) && c[1] != 0)
                ++c;
            continue;
        }
        if (!is_alnum(*c))
            continue;
        // The rising weight makes order count: "ab" sums to 18*97 + 25*98 = 4196, slot 4 of 8,
        // while "ba" sums to 4189, slot 5.
        weight += 7;
        sum += weight * ct_towlower(*c);
    }
    return static_cast<int32_t>(sum % static_cast<uint32_t>(s_size));
}

int32_t msg_key_equal(const char16_t* first, const char16_t* second)
{
    const char16_t* a = first;
    const char16_t* b = second;
    bool compared = false;
    // Passes over '%' with a digit as a pair and other punctuation singly, so "Hello, %1!" equals
    // "hello %2". In "%s" only the '%' is dropped and the s is compared.
    auto skip = [](const char16_t*& p) {
        for (;;) {
            if (*p == u'%' && is_digit(p[1]))
                p += 2;
            else if (*p != 0 && !is_alnum(*p))
                ++p;
            else
                return;
        }
    };
    for (;;) {
        skip(a);
        skip(b);
        if (*a == 0 || *b == 0)
            break;
        if (ct_towlower(*a) != ct_towlower(*b))
            return 0;
        compared = true;
        ++a;
        ++b;
    }
    // skip() stops only at the end or at a letter or digit.
    if (*a != 0 || *b != 0)
        return 0;
    // Keys without any letter or digit, such as "..." and "!!!", would otherwise all be equal, so
    // they must match exactly.
    return compared ? 1 : ct_wcscmp(first, second) == 0;
}

void msg_table_resize(int32_t size)
{
    msg_table_entry* old = s_table;
    const int32_t old_size = s_size;
    int32_t used = 0;
    for (int32_t i = 0; i < old_size; ++i)
        if (old[i].key != nullptr)
            ++used;
    // At least one slot stays free, or the probe loop below would never end.
    if (size <= used)
        size = used + 1;
    // The rehash tests the key of entries not yet written, so it counts on getmem returning zeroed
    // memory. On failure the old table stays in use.
    msg_table_entry* table = static_cast<msg_table_entry*>(getmem(sizeof(msg_table_entry) * static_cast<size_t>(size)));
    if (table == nullptr)
        return;
    s_table = table;
    s_size = size;
    for (int32_t i = 0; i < old_size; ++i) {
        if (old[i].key == nullptr)
            continue;
        // The hash reads s_size, so the new size has to be set before this loop.
        int32_t slot = msg_key_hash(msg_key_body(old[i].key));
        while (s_table[slot].key != nullptr)
            slot = (slot + 1) % s_size;
        s_table[slot] = old[i];
    }
    freemem(old);
}

int32_t msg_getplace(const char16_t* key, const char16_t* file, int32_t line)
{
    const char16_t* body = msg_key_body(key);
    if (s_size < 1)
        msg_table_resize(SMALLEST_TABLE);
    for (;;) {
        int32_t slot = msg_key_hash(body);
        int32_t steps = 0;
        bool grow = false;
        while (s_table[slot].key != nullptr) {
            // An equal key is reported but does not end the search: the caller still gets a
            // separate free slot.
            if (msg_key_equal(msg_key_body(s_table[slot].key), body)) {
                if (s_dup_is_fatal) {
                    console_printf("Duplicate message in file %ws\n", file != nullptr ? file : u"");
                    console_printf("  %ws\n", key);
                    dbg_err_crash("msg_getplace", "Duplicate message");
                } else if (!is_normal_run_mode()) {
                    console_printf("Duplicate message: '%ws'\n", key);
                    append_formatted("\nDuplicate Message: on line %d in file %ws\n  %ws\n", line,
                                     file != nullptr ? file : u"", key);
                }
            }
            slot = (slot + 1) % s_size;
            // With 400 source lines and 50 compiled strings the bound is 2 * (100 + 50) = 300
            // entries.
            ++steps;
            // Long probing grows a table below the estimate; a full circle
            // grows it whatever the estimate says.
            if (steps >= s_size ||
                (steps == s_probe_limit && s_size < 2 * (s_source_lines / 4 + s_compiled_strings))) {
                grow = true;
                break;
            }
        }
        if (!grow)
            return slot;
        msg_table_resize(grown_size(s_size));
        // Each growth also tolerates one more probe before the next.
        ++s_probe_limit;
    }
}
