/*
 * Converts text between native code-page bytes, the legacy 16-bit wide characters that the C
 * runtime's locale gives for those bytes, and Unicode. btk_lwide_build fills the global btk_lwide
 * by asking ICU converters for their round-trip characters and the C runtime for its reading of
 * the same bytes, then adjusts the entries for byte 0xA4 and the Euro sign. Each mapping is kept
 * as two arrays, one sorted for each direction, and the step functions search them by bisection.
 * Values below 0x80 bypass the tables in the conversion loops. Building frees and refills the
 * shared tables in place, so no conversion may run at the same time.
 */
#include "zarevud/baselib/btk_lwide.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <unicode/uset.h>
#include <unicode/utf16.h>

#include "platform/plat_locale.h"
#include "zarevud/baselib/btk_conv_steps.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_safemode.h"
#include "zarevud/baselib/btk_ucnv.h"
#include "zarevud/baselib/btk_ucnv_cb.h"
#include "zarevud/baselib/btktextchunks.h"
#include "zarevud/rtlcore/btk_alloc.h"

// Starts with null tables and zero counts, so a lookup made before the build finds nothing and
// only values below 0x80 convert.
btk_lwide_tables btk_lwide = {};

namespace {

constexpr uint8_t FLORIN_BYTE = 0xA4;
constexpr uint8_t LEGACY_EURO_BYTE = 0x80;
constexpr int MAX_ICU_BYTES = 8;

// ---- building ----

template <class Entry>
Entry* allocate_entries(size_t count)
{
    // An array of plain entries that the caller releases with btk_free. The clearing matters
    // because a zero key marks an entry that lookups are meant to miss.
    auto* entries = static_cast<Entry*>(btk_malloc(count * sizeof(Entry)));
    if (entries != nullptr)
        std::memset(entries, 0, count * sizeof(Entry));
    return entries;
}

// The tables of one pass, appended to in step; the four arrays run parallel
// until they are sorted.
struct Tables {
    // Maps bytes to a wide character once sorted by bytes.
    btk_cp_entry* by_bytes = nullptr;
    // Maps a wide character back to bytes once sorted by wide value. An entry whose wide is set to
    // 0 cannot be found here, because btk_cp_lookup_wide refuses 0.
    btk_cp_entry* cp_by_wide = nullptr;
    // Maps a code point to a wide character. Both Unicode arrays stay null in native_pass when
    // legacy_pass is to supply them.
    btk_uni_entry* by_code_point = nullptr;
    btk_uni_entry* uni_by_wide = nullptr;
    int32_t count = 0;
    // Allocated entries per array. Resetting the whole struct makes this 0, so after a failed
    // allocation the append methods return -1 and do not touch the null arrays.
    int32_t capacity = 0;

    // Adds one character to the byte arrays and, if present, to the Unicode arrays with code point
    // 0 for the caller to fill in. The result is the index shared by the arrays, which is good
    // only until they are sorted. The length must be 1 to 4, since the entry holds four bytes.
    int32_t append_cp(uint16_t wide, const uint8_t* bytes, int length)
    {
        if (count >= capacity)
            return -1;
        btk_cp_entry entry = {wide, {0, 0, 0, 0}};
        std::memcpy(entry.bytes, bytes, static_cast<size_t>(length));
        by_bytes[count] = entry;
        cp_by_wide[count] = entry;
        if (by_code_point != nullptr) {
            by_code_point[count] = {wide, 0};
            uni_by_wide[count] = {wide, 0};
        }
        return count++;
    }

    // Adds a pair to the Unicode arrays only. The two wide values may differ: passing 0 as
    // wide_side keeps the code point convertible to wide while hiding the entry from the opposite
    // lookup.
    int32_t append_uni(uint16_t wide, uint16_t wide_side, int32_t code_point)
    {
        if (count >= capacity)
            return -1;
        by_code_point[count] = {wide, code_point};
        uni_by_wide[count] = {wide_side, code_point};
        return count++;
    }
};

// The round-trip set of a converter (empty for none).
USet* round_trip_set(UConverter* cnv)
{
    // The caller owns the set and has to close it with uset_close.
    USet* set = uset_openEmpty();
    if (cnv != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_getUnicodeSet(cnv, set, UCNV_ROUNDTRIP_SET, &status);
        // A failure counts the same as having no converter, so a half-filled set is never walked.
        if (U_FAILURE(status))
            uset_clear(set);
    }
    return set;
}

// Calls visit(code point) for every code point of the set, ascending.
template <class Visit>
void for_each_code_point(const USet* set, Visit visit)
{
    const int32_t items = uset_getItemCount(set);
    for (int32_t i = 0; i < items; ++i) {
        UChar32 start = 0;
        UChar32 end = 0;
        UErrorCode status = U_ZERO_ERROR;
        // ICU returns 0 for a range of code points and a string length for a multi-character
        // string, so strings are skipped here.
        if (uset_getItem(set, i, &start, &end, nullptr, 0, &status) != 0 || U_FAILURE(status))
            continue;
        for (UChar32 cp = start; cp <= end; ++cp)
            visit(cp);
    }
}

// The converter's bytes for one code point; 0 when ICU gives none.
int icu_bytes_of(UConverter* cnv, UChar32 cp, uint8_t* out)
{
    UChar units[2];
    int32_t n = 0;
    // Writes one unit for a code point up to 0xFFFF and a surrogate pair above that, hence the
    // array of two.
    U16_APPEND_UNSAFE(units, n, cp);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_fromUChars(cnv, reinterpret_cast<char*>(out), MAX_ICU_BYTES, units, n, &status);
    // If the result does not fit, ICU reports an overflow error along with the length it needs, so
    // both are checked. Exactly eight bytes passes, because the missing terminator is only a
    // warning.
    if (U_FAILURE(status) || length <= 0 || length > MAX_ICU_BYTES)
        return 0;
    return length;
}

// The C runtime's wide character for exactly these bytes, or -1 when it reads
// them with another length.
int32_t runtime_wide_of(const uint8_t* bytes, int length)
{
    char16_t wide = 0;
    // The runtime has to consume precisely the bytes ICU produced. If ICU gives two bytes and the
    // runtime takes just the first as a character, the pair is rejected, since storing it would
    // pair the sequence with the wrong character.
    if (length > 4 || plat_mbtowc16(&wide, reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)) != length)
        return -1;
    return wide;
}

// Runs once the special entries are settled, because each array is reordered on its own and a
// saved index no longer names the same character in both.
void sort_unicode(Tables& t)
{
    std::qsort(t.by_code_point, static_cast<size_t>(t.count), sizeof(btk_uni_entry), btk_cmp_uni_by_code_point);
    std::qsort(t.uni_by_wide, static_cast<size_t>(t.count), sizeof(btk_uni_entry), btk_cmp_uni_by_wide);
}

// Builds the Unicode tables from the legacy charset when it differs from the native one. Each
// legacy character is sent through the native converter and the C runtime to learn which wide
// value the runtime uses for it, and native-only characters are added after that. It relies on
// native_pass having already set native_multibyte, and wide_of_a4 where a single-byte converter
// was found.
void legacy_pass()
{
    const int32_t legacy_row = btk_lang_current_info.legacy_charset;
    UConverter* legacy = nullptr;
    UErrorCode status = U_ZERO_ERROR;
    if (!btk_ucnv_cache_take(&legacy, legacy_row, &status))
        return;
    UConverter* native = nullptr;
    UErrorCode native_status = U_ZERO_ERROR;
    if (!btk_ucnv_cache_take(&native, BTK_ROW_NATIVE, &native_status))
        native = nullptr;

    USet* legacy_set = round_trip_set(legacy);
    USet* native_set = round_trip_set(native);
    USet* native_only = uset_clone(native_set);
    Tables t;
    // Room for every legacy and native character and the two entries settled below.
    t.capacity = uset_size(legacy_set) + uset_size(native_set) + 3;
    t.by_code_point = allocate_entries<btk_uni_entry>(static_cast<size_t>(t.capacity));
    t.uni_by_wide = allocate_entries<btk_uni_entry>(static_cast<size_t>(t.capacity));
    if (t.by_code_point == nullptr || t.uni_by_wide == nullptr || native_only == nullptr) {
        btk_free(t.by_code_point);
        btk_free(t.uni_by_wide);
        // Zero capacity makes the block below skip all the work, leaving the Unicode tables null
        // with a count of 0.
        t = Tables{};
    } else {
        // Leaves the characters that only the native charset has, so that the second loop does not
        // add a code point from the legacy set again.
        uset_removeAll(native_only, legacy_set);
    }

    const bool multibyte = btk_locale.native_multibyte;
    int32_t florin = -1;
    int32_t euro = -1;
    int32_t unicode_euro = -1;
    bool previous_failed = false;
    if (t.capacity > 0) {
        for_each_code_point(legacy_set, [&](UChar32 cp) {
            // A wide character has 16 bits, so a supplementary code point has no single value to
            // store.
            if (cp > 0xFFFF)
                return;
            uint8_t bytes[MAX_ICU_BYTES];
            const int length = icu_bytes_of(legacy, cp, bytes);
            if (length == 0)
                return;
            auto wide = static_cast<uint16_t>(cp);
            bool reversible = true;
            if (cp >= 0x80 && native != nullptr) {
                char native_bytes[2 * MAX_ICU_BYTES];
                char* target = native_bytes;
                const char* source = reinterpret_cast<const char*>(bytes);
                UChar pivot[8];
                UChar* pivot_source = pivot;
                UChar* pivot_target = pivot;
                UErrorCode convert_status = U_ZERO_ERROR;
                // Converts the legacy bytes to native bytes through a small UTF-16 pivot buffer.
                // Passing previous_failed as the reset flag clears state left in the converters by
                // a failed character before the next one is tried.
                ucnv_convertEx(native, legacy, &target, native_bytes + sizeof native_bytes, &source,
                               source + length, pivot, &pivot_source, &pivot_target, pivot + 8, previous_failed,
                               true, &convert_status);
                previous_failed = U_FAILURE(convert_status);
                const int32_t runtime = previous_failed
                    ? -1
                    : runtime_wide_of(reinterpret_cast<const uint8_t*>(native_bytes),
                                      static_cast<int>(target - native_bytes));
                // The runtime's value wins over the code point when they differ. It also goes into
                // the wide-to-Unicode table only if neither set has it as a character of its own.
                // Say 0x00A5 reads as 0x005C and 0x005C is in the legacy set: the code-point entry
                // is {0x5C, 0xA5}, but the wide entry is {0, 0xA5}, so 0x5C is not claimed by
                // 0xA5.
                if (runtime >= 0 && runtime != cp) {
                    ++btk_lwide.fallback_count;
                    wide = static_cast<uint16_t>(runtime);
                    reversible = !uset_contains(legacy_set, runtime) && !uset_contains(native_set, runtime);
                }
            }
            const int32_t index = t.append_uni(wide, reversible ? wide : 0, cp);
            if (index < 0)
                return;
            if (length == 1 && bytes[0] == LEGACY_EURO_BYTE && euro < 0) {
                euro = index;
                btk_lwide.has_mb_euro = true;
            }
            if (wide == BTK_EURO_SIGN)
                btk_lwide.has_wc_euro = true;
            if (cp == BTK_EURO_SIGN) {
                unicode_euro = index;
                btk_lwide.has_uc_euro = true;
            }
            if (!multibyte && length == 1 && bytes[0] == FLORIN_BYTE && florin < 0) {
                florin = index;
                btk_lwide.has_florin = true;
            }
        });

        if (!multibyte) {
            // The C runtime's character for byte 0xA4 reads as the Euro sign.
            if (florin >= 0) {
                // The two directions differ on purpose: code point 0xA4 converts to this wide
                // character, while the wide character converts to the Euro sign.
                t.by_code_point[florin].code_point = FLORIN_BYTE;
            } else {
                // Code point 0 keeps the added entry out of reach from the Unicode side, because
                // the conversion loop handles 0 as ASCII before any lookup.
                florin = t.append_uni(btk_locale.wide_of_a4, btk_locale.wide_of_a4, 0);
            }
            if (florin >= 0)
                t.uni_by_wide[florin].code_point = BTK_EURO_SIGN;
            if (euro < 0)
                euro = t.append_uni(0, 0, 0);
            if (euro >= 0) {
                // With no entry for the Euro code point, the entry of byte 0x80, or a fresh one,
                // becomes Euro to Euro in both directions. If the Euro has an entry elsewhere, the
                // byte 0x80 entry is switched off by zero keys and the Euro code point is pointed
                // at the wide Euro sign. If both are the same entry, nothing changes.
                if (unicode_euro < 0) {
                    t.by_code_point[euro] = {BTK_EURO_SIGN, BTK_EURO_SIGN};
                    t.uni_by_wide[euro] = {BTK_EURO_SIGN, BTK_EURO_SIGN};
                } else if (unicode_euro != euro) {
                    t.uni_by_wide[euro].wide = 0;
                    t.by_code_point[euro].code_point = 0;
                    t.by_code_point[unicode_euro].wide = BTK_EURO_SIGN;
                }
            }
        }

        if (native != nullptr) {
            for_each_code_point(native_only, [&](UChar32 cp) {
                if (cp > 0xFFFF)
                    return;
                uint8_t bytes[MAX_ICU_BYTES];
                const int length = icu_bytes_of(native, cp, bytes);
                const int32_t wide = length > 0 ? runtime_wide_of(bytes, length) : -1;
                // A character that the runtime cannot read back has no legacy wide value and is
                // left out.
                if (wide < 0)
                    return;
                if (t.append_uni(static_cast<uint16_t>(wide), static_cast<uint16_t>(wide), cp) >= 0)
                    ++btk_lwide.extra_count;
            });
        }
        sort_unicode(t);
        // Gives back the room for characters that were skipped. Asking for at least one entry
        // avoids a resize to zero bytes, and if shrinking fails the old block is still valid and
        // is kept.
        auto* by_code_point = static_cast<btk_uni_entry*>(
            btk_realloc(t.by_code_point, static_cast<size_t>(t.count > 0 ? t.count : 1) * sizeof(btk_uni_entry)));
        auto* uni_by_wide = static_cast<btk_uni_entry*>(
            btk_realloc(t.uni_by_wide, static_cast<size_t>(t.count > 0 ? t.count : 1) * sizeof(btk_uni_entry)));
        btk_lwide.uni_by_code_point = by_code_point != nullptr ? by_code_point : t.by_code_point;
        btk_lwide.uni_by_wide = uni_by_wide != nullptr ? uni_by_wide : t.uni_by_wide;
        btk_lwide.unicode_count = t.count;
    }
    uset_close(legacy_set);
    uset_close(native_set);
    if (native_only != nullptr)
        uset_close(native_only);
    btk_ucnv_cache_put(native, BTK_ROW_NATIVE);
    btk_ucnv_cache_put(legacy, legacy_row);
}

// Builds the byte tables from the native converter, and the Unicode tables too when the legacy
// charset is the same. It first records in btk_locale whether the charset is multibyte and how
// byte 0xA4 reads, then collects the characters, settles the special entries by index, and sorts
// last.
void native_pass()
{
    const bool differs = btk_legacy_differs();
    UConverter* cnv = nullptr;
    UErrorCode status = U_ZERO_ERROR;
    if (!btk_ucnv_cache_take(&cnv, BTK_ROW_NATIVE, &status)) {
        btk_locale.native_multibyte = 0;
        // There are no byte tables in this case, but the Unicode tables can still come from the
        // legacy converter alone.
        if (differs)
            legacy_pass();
        return;
    }
    const bool multibyte = ucnv_getMaxCharSize(cnv) > 1;
    btk_locale.native_multibyte = multibyte;
    if (!multibyte) {
        const uint8_t florin_byte = FLORIN_BYTE;
        const int32_t wide = runtime_wide_of(&florin_byte, 1);
        // If the runtime cannot read the byte, it is given the wide value equal to itself.
        btk_locale.wide_of_a4 = wide >= 0 ? static_cast<char16_t>(wide) : char16_t{0x00A4};
    }

    USet* set = round_trip_set(cnv);
    Tables t;
    // The two spare places are for the 0xA4 and Euro entries that may be appended after the loop.
    t.capacity = uset_size(set) + 2;
    t.by_bytes = allocate_entries<btk_cp_entry>(static_cast<size_t>(t.capacity));
    t.cp_by_wide = allocate_entries<btk_cp_entry>(static_cast<size_t>(t.capacity));
    if (!differs) {
        t.by_code_point = allocate_entries<btk_uni_entry>(static_cast<size_t>(t.capacity));
        t.uni_by_wide = allocate_entries<btk_uni_entry>(static_cast<size_t>(t.capacity));
    }
    if (t.by_bytes == nullptr || t.cp_by_wide == nullptr
        || (!differs && (t.by_code_point == nullptr || t.uni_by_wide == nullptr))) {
        btk_free(t.by_bytes);
        btk_free(t.cp_by_wide);
        btk_free(t.by_code_point);
        btk_free(t.uni_by_wide);
        t = Tables{};
    }

    // A zero Euro byte in the charset row turns off all the Euro handling below.
    const uint8_t row_euro = btk_charset_table[btk_lang_current_info.native_charset].euro_byte;
    const uint8_t euro_byte = btk_locale.native_euro_byte;
    int32_t florin = -1;
    int32_t euro = -1;
    int32_t runtime_euro = -1;
    int32_t unicode_euro = -1;
    for_each_code_point(set, [&](UChar32 cp) {
        uint8_t bytes[MAX_ICU_BYTES];
        const int length = icu_bytes_of(cnv, cp, bytes);
        if (length == 0)
            return;
        const int32_t wide = runtime_wide_of(bytes, length);
        // Counted and dropped: without a runtime value of matching length there is no legacy wide
        // character for these bytes.
        if (wide < 0) {
            ++btk_lwide.mismatch_count;
            return;
        }
        const int32_t index = t.append_cp(static_cast<uint16_t>(wide), bytes, length);
        if (index < 0)
            return;
        if (t.by_code_point != nullptr)
            t.by_code_point[index].code_point = t.uni_by_wide[index].code_point = cp;
        if (!multibyte && length == 1 && bytes[0] == FLORIN_BYTE && florin < 0) {
            florin = index;
            btk_lwide.has_florin = true;
        }
        if (row_euro != 0 && length == 1 && bytes[0] == euro_byte && euro < 0) {
            euro = index;
            btk_lwide.has_mb_euro = true;
        }
        if (row_euro != 0 && wide == BTK_EURO_SIGN && runtime_euro < 0) {
            runtime_euro = index;
            btk_lwide.has_wc_euro = true;
        }
        if (cp == BTK_EURO_SIGN) {
            unicode_euro = index;
            btk_lwide.has_uc_euro = true;
        }
    });

    bool florin_appended = false;
    if (!multibyte && florin < 0) {
        // No round-trip character uses byte 0xA4, so an entry is added to let the byte convert
        // both ways through the runtime's value.
        florin = t.append_cp(btk_locale.wide_of_a4, &FLORIN_BYTE, 1);
        florin_appended = florin >= 0;
    }
    int32_t wide_euro = -1;
    bool euro_appended = false;
    if (row_euro != 0) {
        if (euro < 0) {
            // The wide value 0 is a placeholder that the next step replaces on the byte side.
            euro = t.append_cp(0, &euro_byte, 1);
            euro_appended = euro >= 0;
        }
        if (euro >= 0) {
            // The Euro byte now reads as the Euro sign. If the runtime already had the Euro at
            // other bytes, those are the ones written back. With Euro byte 0x80 and a runtime that
            // reads 0xA4 as the Euro, both bytes read as Euro, but the Euro is written as 0xA4,
            // since the 0x80 entry gets wide value 0.
            t.by_bytes[euro].wide = BTK_EURO_SIGN;
            if (runtime_euro >= 0 && runtime_euro != euro) {
                wide_euro = runtime_euro;
                t.cp_by_wide[euro].wide = 0;
            } else {
                wide_euro = euro;
                t.cp_by_wide[euro].wide = BTK_EURO_SIGN;
            }
        }
    }

    if (t.by_code_point != nullptr) {
        if (!multibyte && florin >= 0) {
            // A found entry takes code point 0xA4 as its Unicode key. An appended one has no
            // character behind it, so its key is 0 and only the wide-to-Unicode direction can
            // reach it.
            if (!florin_appended) {
                t.by_code_point[florin].code_point = FLORIN_BYTE;
            } else {
                t.by_code_point[florin].wide = t.uni_by_wide[florin].wide = btk_locale.wide_of_a4;
                t.by_code_point[florin].code_point = 0;
            }
            t.uni_by_wide[florin].code_point = BTK_EURO_SIGN;
        }
        if (wide_euro >= 0) {
            // An appended Euro entry still has the placeholder 0 in the Unicode arrays, so both
            // need the real value before sorting.
            if (euro_appended && runtime_euro < 0)
                t.by_code_point[wide_euro].wide = t.uni_by_wide[wide_euro].wide = BTK_EURO_SIGN;
            t.uni_by_wide[wide_euro].code_point = BTK_EURO_SIGN;
            // When the converter gave no Euro character, this entry takes the key. When another
            // entry was recorded for it, the key here is cleared so that the two do not compete.
            if (unicode_euro < 0)
                t.by_code_point[wide_euro].code_point = BTK_EURO_SIGN;
            else if (unicode_euro != wide_euro)
                t.by_code_point[wide_euro].code_point = 0;
        }
        sort_unicode(t);
        btk_lwide.uni_by_code_point = t.by_code_point;
        btk_lwide.uni_by_wide = t.uni_by_wide;
        btk_lwide.unicode_count = t.count;
    }
    if (t.by_bytes != nullptr) {
        std::qsort(t.by_bytes, static_cast<size_t>(t.count), sizeof(btk_cp_entry), btk_cmp_cp_by_bytes);
        std::qsort(t.cp_by_wide, static_cast<size_t>(t.count), sizeof(btk_cp_entry), btk_cmp_cp_by_wide);
    }
    btk_lwide.cp_by_bytes = t.by_bytes;
    btk_lwide.cp_by_wide = t.cp_by_wide;
    btk_lwide.native_count = t.count;
    uset_close(set);
    // Handed back before legacy_pass, which takes the same row from the cache itself.
    btk_ucnv_cache_put(cnv, BTK_ROW_NATIVE);
    if (differs)
        legacy_pass();
}

// ---- lookups ----

// First entry not below the key; `compare` orders an entry against the key.
template <class Entry, class Compare>
int32_t lower_bound(const Entry* table, int32_t count, Compare compare)
{
    // Bisects the half-open range from low to high, so the result equals count when all entries
    // are below the key, and callers must check for that before reading. A count of 0 never
    // touches the table, which may then be null. The table must be sorted in the order that
    // compare assumes.
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (compare(table[mid]) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

int sequence_length(const btk_cp_entry& entry)
{
    // Unused places hold zero, so {0x81, 0x40, 0, 0} has length 2. The minimum of 1 covers the
    // entry for the zero byte itself, whose places are all zero.
    int n = 0;
    while (n < 4 && entry.bytes[n] != 0)
        ++n;
    return n > 0 ? n : 1;
}

const btk_uni_entry* find_code_point(int32_t cp)
{
    const int32_t i = lower_bound(btk_lwide.uni_by_code_point, btk_lwide.unicode_count,
                                  [cp](const btk_uni_entry& e) { return e.code_point < cp ? -1 : e.code_point > cp; });
    if (i < btk_lwide.unicode_count && btk_lwide.uni_by_code_point[i].code_point == cp)
        return &btk_lwide.uni_by_code_point[i];
    return nullptr;
}

const btk_uni_entry* find_unicode_wide(uint16_t wide)
{
    const int32_t i = lower_bound(btk_lwide.uni_by_wide, btk_lwide.unicode_count,
                                  [wide](const btk_uni_entry& e) { return e.wide < wide ? -1 : e.wide > wide; });
    if (i < btk_lwide.unicode_count && btk_lwide.uni_by_wide[i].wide == wide)
        return &btk_lwide.uni_by_wide[i];
    return nullptr;
}

// A code point of UTF-16 input: its units in *units (1 or 2), or -42 for a
// lone or reversed surrogate.
int32_t next_code_point(const char16_t* in, const char16_t* in_end, int* units)
{
    // The input must not be empty. A lead unit at the very end is invalid too, as its partner is
    // absent. As an example, 0xD83D followed by 0xDE00 gives 0x1F600 and two units.
    const char16_t u = *in;
    if (U16_IS_TRAIL(u))
        return BTK_STEP_INVALID;
    if (!U16_IS_LEAD(u)) {
        *units = 1;
        return u;
    }
    if (in + 1 >= in_end || !U16_IS_TRAIL(in[1]))
        return BTK_STEP_INVALID;
    *units = 2;
    return U16_GET_SUPPLEMENTARY(u, in[1]);
}

void mark_substituted(btk_i18n_lwide_state* state)
{
    // A nonzero value already stored by the caller is left as it is.
    if (state->substituted != nullptr && *state->substituted == 0)
        *state->substituted = 1;
}

// Room a code point without an entry takes under the state's substitution,
// 0 when it is an error.
int substitution_length(const btk_i18n_lwide_state* state, int units)
{
    // A subst_char of -1 asks for the safe-mode escape, whose length depends on whether the
    // character took one or two UTF-16 units. Any other nonzero value is itself the one
    // replacement character.
    if (state->subst_char == -1)
        return btk_safemode_length(units);
    return state->subst_char == 0 ? 0 : 1;
}

}  // namespace

// ---- life cycle ----

void btk_lwide_build()
{
    // Clearing first is required: the passes increment the counters and only ever switch the flags
    // on, so values from an earlier locale would otherwise remain.
    btk_lwide_free();
    native_pass();
}

void btk_lwide_free()
{
    // If both Unicode fields point at one block, one is dropped so that the block is freed once.
    if (btk_lwide.uni_by_code_point != nullptr && btk_lwide.uni_by_code_point == btk_lwide.uni_by_wide)
        btk_lwide.uni_by_wide = nullptr;
    btk_free(btk_lwide.cp_by_bytes);
    btk_free(btk_lwide.cp_by_wide);
    btk_free(btk_lwide.uni_by_code_point);
    btk_free(btk_lwide.uni_by_wide);
    btk_lwide = {};
}

// ---- code-page steps ----

int btk_cp_lookup_bytes(uint16_t* wide, const uint8_t* in, size_t in_length, const btk_cp_entry* table,
                        int32_t count)
{
    // Grows the key by one byte at a time and returns the first exact match. For the input 0x81
    // 0x40 with 0x81 only a lead byte, level 1 finds entries that start with 0x81 but none equal
    // to {0x81, 0, 0, 0}, and level 2 matches and returns 2. Input that ends after the lead byte
    // is reported as invalid.
    for (size_t level = 1; level <= 4; ++level) {
        if (level > in_length)
            return BTK_STEP_INVALID;
        btk_cp_entry key = {0, {0, 0, 0, 0}};
        std::memcpy(key.bytes, in, level);
        // Entries that share the first `level` bytes; none means no longer match either.
        const int32_t first = lower_bound(table, count, [&](const btk_cp_entry& e) {
            for (size_t i = 0; i < level; ++i) {
                // Bytes compare as signed values, so 0x81 counts as -127 and comes before 0x41.
                // The table's sort order has to agree or the bisection goes astray.
                const int d = static_cast<int8_t>(e.bytes[i]) - static_cast<int8_t>(key.bytes[i]);
                if (d != 0)
                    return d;
            }
            return 0;
        });
        if (first >= count || std::memcmp(table[first].bytes, key.bytes, level) != 0)
            return BTK_STEP_INVALID;
        const int32_t exact = lower_bound(table, count,
                                          [&](const btk_cp_entry& e) { return btk_cmp_cp_by_bytes(&e, &key); });
        if (exact < count && btk_cmp_cp_by_bytes(&table[exact], &key) == 0) {
            *wide = table[exact].wide;
            return static_cast<int>(level);
        }
    }
    return BTK_STEP_INVALID;
}

int btk_cp_lookup_wide(uint8_t* out, uint16_t wide, size_t room, const btk_cp_entry* table, int32_t count)
{
    const int32_t i = lower_bound(table, count, [wide](const btk_cp_entry& e) { return e.wide < wide ? -1 : e.wide > wide; });
    // Wide value 0 is refused because it marks switched-off entries, whose bytes must not be
    // written.
    if (wide == 0 || i >= count || table[i].wide != wide)
        return BTK_STEP_INVALID;
    const int length = sequence_length(table[i]);
    // Checked before copying, so a character is written whole or not at all.
    if (static_cast<size_t>(length) > room)
        return BTK_STEP_FULL;
    std::memcpy(out, table[i].bytes, static_cast<size_t>(length));
    return length;
}

namespace {

// Converts until the input ends or a step fails, and returns the number of bytes in the last
// character, 0 for empty input, or a negative code. On failure *in still points at the character
// that did not convert, and what came before it is already stored or counted. A null out selects
// counting, which adds to *count without resetting it.
int mbs_to_lwide(char16_t** out, const char16_t* out_end, const uint8_t** in, const uint8_t* in_end,
                 size_t* count)
{
    int last = 0;
    while (*in < in_end) {
        if (out != nullptr && *out >= out_end)
            return BTK_STEP_FULL;
        // A byte below 0x80 is its own wide character; anything higher is replaced by the table
        // lookup.
        uint16_t wide = **in;
        int length = 1;
        if (wide >= 0x80) {
            length = btk_cp_lookup_bytes(&wide, *in, static_cast<size_t>(in_end - *in), btk_lwide.cp_by_bytes,
                                         btk_lwide.native_count);
            if (length < 0)
                return length;
        }
        if (out != nullptr)
            *(*out)++ = wide;
        else
            ++*count;
        *in += length;
        last = length;
    }
    return last;
}

// Legacy wide characters to native bytes: into `out`, or counting into
// *count, or (neither given) the bytes of one character into `scratch`.
int lwide_to_mbs(uint8_t** out, const uint8_t* out_end, const char16_t** in, const char16_t* in_end,
                 size_t* count, uint8_t* scratch_out = nullptr)
{
    int last = 0;
    while (*in < in_end) {
        const char16_t wide = **in;
        uint8_t own_scratch[4];
        uint8_t* scratch = scratch_out != nullptr ? scratch_out : own_scratch;
        uint8_t* target = out != nullptr ? *out : scratch;
        const size_t room = out != nullptr ? static_cast<size_t>(out_end - *out) : sizeof scratch;
        int length = 1;
        if (wide < 0x80) {
            if (room == 0)
                return BTK_STEP_FULL;
            target[0] = static_cast<uint8_t>(wide);
        } else {
            length = btk_cp_lookup_wide(target, wide, room, btk_lwide.cp_by_wide, btk_lwide.native_count);
            if (length < 0)
                return length;
        }
        if (out != nullptr)
            *out += length;
        else if (count != nullptr)
            *count += static_cast<size_t>(length);
        ++*in;
        last = length;
    }
    return last;
}

}  // namespace

int btk_cp_mbs_to_lwide(char16_t** out, char16_t* out_end, const uint8_t** in, const uint8_t* in_end)
{
    return mbs_to_lwide(out, out_end, in, in_end, nullptr);
}

int btk_cp_mbs_to_lwide_term(char16_t** out, char16_t* out_end, const uint8_t** in, const uint8_t* in_end)
{
    // Keeps the last unit of the buffer free for a terminator but does not write one. A buffer
    // with no room at all reports full even if the input is empty.
    return *out < out_end ? mbs_to_lwide(out, out_end - 1, in, in_end, nullptr) : BTK_STEP_FULL;
}

int btk_cp_mbs_to_lwide_count(size_t* count, const uint8_t** in, const uint8_t* in_end)
{
    return mbs_to_lwide(nullptr, nullptr, in, in_end, count);
}

int btk_cp_lwide_to_mbs(uint8_t** out, uint8_t* out_end, const char16_t** in, const char16_t* in_end)
{
    return lwide_to_mbs(out, out_end, in, in_end, nullptr);
}

int btk_cp_lwide_to_mbs_term(uint8_t** out, uint8_t* out_end, const char16_t** in, const char16_t* in_end)
{
    return *out < out_end ? lwide_to_mbs(out, out_end - 1, in, in_end, nullptr) : BTK_STEP_FULL;
}

int btk_cp_lwide_to_mbs_count(size_t* count, const char16_t** in, const char16_t* in_end)
{
    return lwide_to_mbs(nullptr, nullptr, in, in_end, count);
}

int btk_cp_lwide_to_mbs_chunks(btkTextChunks* buf, char** pos, char** end, const char16_t** in,
                               const char16_t* in_end)
{
    int last = 0;
    while (*in < in_end) {
        uint8_t bytes[4];
        const uint8_t* b = bytes;
        const char16_t* unit = *in;
        // Converts a single character from a copy of the input pointer into the local array. *in
        // moves only after all its bytes are stored, and the bytes may be split between two
        // chunks.
        const int length = lwide_to_mbs(nullptr, nullptr, &unit, unit + 1, nullptr, bytes);
        if (length < 0)
            return length;
        for (int i = 0; i < length; ++i) {
            // Also fetches the first chunk when the caller starts with equal pointers.
            if (*pos == *end) {
                char* next = buf->NextChunk();
                if (next == nullptr)
                    return BTK_STEP_NO_MEMORY;
                *pos = next;
                *end = next + buf->size;
            }
            *(*pos)++ = static_cast<char>(b[i]);
        }
        ++*in;
        last = length;
    }
    return last;
}

// ---- Unicode steps ----

namespace {

// Where a Unicode step writes UTF-16 or legacy wide units: a bounded buffer
// (a character is written whole or not at all), growing wbuf chunks (a
// character may continue in the next chunk), or a count.
struct UnitOutput {
    char16_t** pos = nullptr;
    char16_t** end = nullptr;
    btk_wbuf* chunks = nullptr;
    size_t* count = nullptr;

    int write(const char16_t* units, int n)
    {
        // Counting is tested first because pos and end are null in that mode.
        if (count != nullptr) {
            *count += static_cast<size_t>(n);
            return 0;
        }
        if (chunks == nullptr) {
            if (*end - *pos < n)
                return BTK_STEP_FULL;
            std::memcpy(*pos, units, static_cast<size_t>(n) * sizeof(char16_t));
            *pos += n;
            return 0;
        }
        for (int i = 0; i < n; ++i) {
            if (*pos == *end) {
                char16_t* next = btk_wbuf_next_chunk(chunks);
                if (next == nullptr)
                    return BTK_STEP_NO_MEMORY;
                *pos = next;
                *end = next + chunks->capacity;
            }
            *(*pos)++ = units[i];
        }
        return 0;
    }
};

// The code point at `in` and the input elements it takes (*length); -42 for
// ill-formed input. ASCII never gets here.
int32_t read_code_point(const char16_t* in, const char16_t* in_end, int* length)
{
    return next_code_point(in, in_end, length);
}

int32_t read_code_point(const char* in, const char* in_end, int* length)
{
    char32_t cp = 0;
    // The decoder's return value is the number of bytes used, which the caller adds to its input
    // pointer.
    const int32_t n = btk_utf8_decode(&cp, in, static_cast<size_t>(in_end - in));
    if (n < 0)
        return BTK_STEP_INVALID;
    *length = n;
    return static_cast<int32_t>(cp);
}

// UTF-16 or UTF-8 to legacy wide characters with the state's substitution.
template <class Unit>
int to_lwide(UnitOutput& out, const Unit** in, const Unit* in_end, btk_i18n_lwide_state* state)
{
    int last = 0;
    while (*in < in_end) {
        const Unit* start = *in;
        int taken = 1;
        // Sized for the escape of a character that needs two UTF-16 units.
        char16_t written[btk_safemode_length(2)];
        int length = 1;
        bool substituted = false;
        // Going through the unsigned type gives a UTF-8 byte such as 0xC3 the value 195 whether or
        // not char is signed, so it is not taken for ASCII.
        if (static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(*start)) < 0x80) {
            written[0] = static_cast<char16_t>(*start);
        } else {
            const int32_t cp = read_code_point(start, in_end, &taken);
            if (cp < 0)
                return cp;
            if (const btk_uni_entry* entry = find_code_point(cp)) {
                written[0] = entry->wide;
            } else {
                char16_t units[2];
                int unit_count = 0;
                U16_APPEND_UNSAFE(units, unit_count, cp);
                length = substitution_length(state, unit_count);
                if (length == 0)
                    return BTK_STEP_INVALID;
                if (length == 1)
                    written[0] = static_cast<char16_t>(state->subst_char);
                else
                    btk_safemode_write(written, units, unit_count);
                substituted = true;
            }
        }
        const int rc = out.write(written, length);
        if (rc < 0)
            return rc;
        // Marked only after the write succeeded, so a character refused for lack of room does not
        // count as substituted.
        if (substituted)
            mark_substituted(state);
        *in += taken;
        last = taken;
    }
    return last;
}

// Legacy wide characters to UTF-16.
int lwide_to_wide(UnitOutput& out, const char16_t** in, const char16_t* in_end)
{
    int last = 0;
    while (*in < in_end) {
        const char16_t wide = **in;
        char16_t units[2] = {wide, 0};
        int length = 1;
        if (wide >= 0x80) {
            const btk_uni_entry* entry = find_unicode_wide(wide);
            if (entry == nullptr)
                return BTK_STEP_INVALID;
            length = 0;
            // The table may hold a code point above 0xFFFF, which becomes two units, so one wide
            // character can need more room than it took.
            U16_APPEND_UNSAFE(units, length, entry->code_point);
        }
        const int rc = out.write(units, length);
        if (rc < 0)
            return rc;
        ++*in;
        last = 1;
    }
    return last;
}

}  // namespace

int btk_uni_wide_to_lwide(char16_t** out, char16_t* out_end, const char16_t** in, const char16_t* in_end,
                          btk_i18n_lwide_state* state)
{
    // The end pointer refers to the parameter itself, which is enough because the output object
    // lives only during this call and bounded writing does not move the end.
    UnitOutput output{out, &out_end};
    return to_lwide(output, in, in_end, state);
}

int btk_uni_wide_to_lwide_count(size_t* count, const char16_t** in, const char16_t* in_end,
                                btk_i18n_lwide_state* state)
{
    // Counting runs the same conversion, so it stops at the same invalid characters and also sets
    // the state's substituted flag.
    UnitOutput output;
    output.count = count;
    return to_lwide(output, in, in_end, state);
}

int btk_uni_utf8_to_lwide(char16_t** out, char16_t* out_end, const char** in, const char* in_end,
                          btk_i18n_lwide_state* state)
{
    UnitOutput output{out, &out_end};
    return to_lwide(output, in, in_end, state);
}

int btk_uni_utf8_to_lwide_chunks(btk_wbuf* buf, char16_t** pos, char16_t** end, const char** in,
                                 const char* in_end, btk_i18n_lwide_state* state)
{
    // The caller's pos and end are updated as chunks are added, so a later call carries on in the
    // last chunk.
    UnitOutput output{pos, end, buf};
    return to_lwide(output, in, in_end, state);
}

int btk_uni_utf8_to_lwide_count(size_t* count, const char** in, const char* in_end, btk_i18n_lwide_state* state)
{
    UnitOutput output;
    output.count = count;
    return to_lwide(output, in, in_end, state);
}

int btk_uni_lwide_to_wide(char16_t** out, char16_t* out_end, const char16_t** in, const char16_t* in_end)
{
    UnitOutput output{out, &out_end};
    return lwide_to_wide(output, in, in_end);
}

int btk_uni_lwide_to_wide_chunks(btk_wbuf* buf, char16_t** pos, char16_t** end, const char16_t** in,
                                 const char16_t* in_end)
{
    UnitOutput output{pos, end, buf};
    return lwide_to_wide(output, in, in_end);
}

int btk_uni_lwide_to_wide_count(size_t* count, const char16_t** in, const char16_t* in_end)
{
    UnitOutput output;
    // Counts UTF-16 units, with two for a supplementary character, and adds them to the value
    // already in *count.
    output.count = count;
    return lwide_to_wide(output, in, in_end);
}
