// The compiled-file writer: a key record with the attribute entries that
// differ from the class key, then its subkeys' records.
#include <cstring>

#include "ui/database/db_compiled.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value_access.h"
#include "ui/database/internal/db_compiled_ids.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/database/xdrbuf.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// A value as the database holds it, read without copies.
struct HeldValue {
    // The members overlap, so kind decides which one may be read; when kind carries DB_KIND_ARRAY
    // it is address, with count as its bound.
    union {
        int integer;
        double real;
        const void* address;  // a text, a void value or an array's element block
    };
    int32_t kind;
    int32_t count;  // elements of an array (0 when empty or absent)
    bool found;
};

// Retrieves into a zeroed eight-byte buffer and copies that over the union, so the member chosen
// by kind sees the retrieved bytes. A nonzero result of the retrieve leaves found false, and
// callers test found before they use kind or count.
HeldValue held_value(db_handle key, int32_t attribute)
{
    HeldValue value{};
    value.address = nullptr;
    unsigned char raw[8] = {};
    value.found = db_retrieve_value_and_info(key, attribute, raw, &value.kind, nullptr, &value.count) == 0;
    std::memcpy(&value.real, raw, sizeof raw);
    return value;
}

bool is_array(int32_t kind)
{
    return (kind & DB_KIND_ARRAY) != 0;
}

int32_t element_kind(int32_t kind)
{
    return kind & ~DB_KIND_ARRAY;
}

// Both texts must be non-null, since they are read at once.
bool texts_equal(const char* a, const char* b, int32_t kind)
{
    if (kind == DB_KIND_ASCII)
        return std::strcmp(a, b) == 0;
    const auto* wide_a = reinterpret_cast<const char16_t*>(a);
    const auto* wide_b = reinterpret_cast<const char16_t*>(b);
    // The walk stops at the first difference or at the end of a. The last comparison is then true
    // just when both stand on their terminator: "ab" against "abc" stops at 0 against 'c' and is
    // unequal.
    while (*wide_a != 0 && *wide_a == *wide_b) {
        ++wide_a;
        ++wide_b;
    }
    return *wide_a == *wide_b;
}

const char16_t* wide_element(const HeldValue& value, int32_t index)
{
    // The index is not checked; callers keep it between 0 and count - 1.
    return static_cast<const char16_t* const*>(value.address)[index];
}

// A text is a reference when its pointer decodes to a nonzero number. Null is not a reference, so
// a null array element is grouped with the plain texts.
bool is_reference(const char16_t* text)
{
    return text != nullptr && _ui_text_decode_pointer(text) != 0;
}

// Scalar comparison by kind: 1 differs, 0 same.
int scalar_differs(int32_t attribute, const HeldValue& mine, const HeldValue& theirs)
{
    // The branch is chosen by mine.kind alone, so the kinds must have been matched beforehand.
    // db_is_diff_attr does that except for void values, whose branch does not read theirs.
    switch (mine.kind) {
    case DB_KIND_INT32:
    case DB_KIND_INT8:
    case DB_KIND_INT16:
    case DB_KIND_INT1:
        return mine.integer != theirs.integer ? 1 : 0;
    case DB_KIND_FLOAT:
        return mine.real == theirs.real ? 0 : 1;  // unordered counts as different
    case DB_KIND_ASCII:
    case DB_KIND_WCHAR:
        return texts_equal(static_cast<const char*>(mine.address), static_cast<const char*>(theirs.address),
                           mine.kind)
                   ? 0
                   : 1;
    case DB_KIND_VOID:
        // A void value other than the layout gives 0 because write_entry puts nothing for it; a
        // nonzero result would make the entry count too high.
        return attribute == DB_ATTR_LAYOUT && mine.address != nullptr ? 1 : 0;
    default:
        return 1;
    }
}

int write_elements(xdrbuf* buffer, const HeldValue& value, int32_t id, bool texts_only)
{
    const int32_t element = element_kind(value.kind);
    // The count goes first, so an empty array is written as a bare 0.
    if (xdrbuf_put_int(buffer, value.count) == 0)
        return 0;
    for (int32_t i = 0; i < value.count; ++i) {
        int written = 1;
        switch (element) {
        case DB_KIND_INT32:
        case DB_KIND_INT1:
        case DB_KIND_INT8:
        case DB_KIND_INT16:
            // Array elements are held as int32_t whatever their integer kind and go out at full
            // width, while write_entry narrows scalars of the small kinds.
            written = xdrbuf_put_int(buffer, static_cast<const int32_t*>(value.address)[i]);
            break;
        case DB_KIND_FLOAT:
            written = xdrbuf_put_double(buffer, static_cast<const double*>(value.address)[i]);
            break;
        case DB_KIND_ASCII:
            written = xdrbuf_put_string(buffer, static_cast<const char* const*>(value.address)[i]);
            break;
        case DB_KIND_WCHAR: {
            const char16_t* text = wide_element(value, i);
            // An id that differs from its slot is an alias and carries numbers, 0 for a plain or
            // null text. Under the own id, texts_only puts a literal where a reference stood, so
            // positions are kept. For {"a", reference 7} the own entry has count 2, "a" and the
            // literal, and the alias entry has count 2, 0 and 7.
            if (id != db_compiled_slot_of(id))
                written = xdrbuf_put_int(buffer, text != nullptr ? _ui_text_decode_pointer(text) : 0);
            else
                written = xdrbuf_put_wstring(buffer, texts_only && is_reference(text) ? u"" : text);
            break;
        }
        default:  // void elements carry nothing
            break;
        }
        if (written == 0)
            return 0;
    }
    return 1;
}

// One entry under id (the attribute's own or its alias); texts_only marks
// the own half of a mixed array.
int write_entry(xdrbuf* buffer, int32_t id, db_handle key, const HeldValue& value, bool texts_only)
{
    const int32_t attribute = db_compiled_slot_of(id);
    // Void comes before the id is put, because the early returns of 1 must leave the buffer
    // untouched; an id without data would shift everything after it.
    if (value.kind == DB_KIND_VOID) {
        if (attribute != DB_ATTR_LAYOUT)
            return 1;
        const void* grid = _ui_attr_retrieve_ptr(key, DB_ATTR_LAYOUT);
        if (grid == nullptr)
            return 1;
        return xdrbuf_put_short(buffer, id) != 0 && _ui_grid_write_grid_information_to_file(grid, buffer) != 0 ? 1
                                                                                                                   : 0;
    }
    if (xdrbuf_put_short(buffer, id) == 0)
        return 0;
    if (is_array(value.kind))
        return write_elements(buffer, value, id, texts_only);
    switch (value.kind) {
    case DB_KIND_INT32:
        return xdrbuf_put_int(buffer, value.integer);
    case DB_KIND_FLOAT:
        return xdrbuf_put_double(buffer, value.real);
    case DB_KIND_ASCII:
        return xdrbuf_put_string(buffer, static_cast<const char*>(value.address));
    case DB_KIND_WCHAR: {
        const auto* text = static_cast<const char16_t*>(value.address);
        // Under the alias the text is a reference, and its decoded number is written in place of
        // characters.
        if (id != attribute)
            return xdrbuf_put_int(buffer, _ui_text_decode_pointer(text));
        return xdrbuf_put_wstring(buffer, text);
    }
    case DB_KIND_INT1:
        // Nonzero integers are folded to 1, so 4 is written as 1.
        return xdrbuf_put_char(buffer, value.integer != 0 ? 1 : 0);
    case DB_KIND_INT8:
        return xdrbuf_put_char(buffer, value.integer);
    case DB_KIND_INT16:
        return xdrbuf_put_short(buffer, value.integer);
    default:
        return 0;
    }
}

// A write that did not fit the buffer, reported once where it stopped.
int no_room(const char* function, db_handle key)
{
    uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to write key %s", function, db_key_name(key));
    return 0;
}

// Writes one record and then recurses into the subkeys, depth first. It returns 0 at the first
// failure and does not take back what was already put, so the buffer is usable only after a result
// of 1.
int write_record(db_handle key, xdrbuf* buffer, int top, int structure_only, char** names)
{
    static const char* const function = "db_write_key_information_to_file";
    if (buffer == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL file pointer", function);
        return 0;
    }
    const DBKey* record = db_key_record(key);
    if (record == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL DBKey pointer", function);
        return 0;
    }
    // The version precedes the signature in the top record alone; subkey records start directly
    // with the signature.
    if ((top != 0 && xdrbuf_put_int(buffer, db_get_compiled_file_version()) == 0) ||
        xdrbuf_put_int(buffer, DB_COMPILED_SIGNATURE) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to write version number", function);
        return 0;
    }
    if (top != 0) {
        // A null names list is still written, as a count of 0, so the fields after it keep their
        // order.
        const int32_t name_count = names != nullptr ? xar_count(&names) : 0;
        if (xdrbuf_put_int(buffer, name_count) == 0)
            return no_room(function, key);
        for (int32_t i = 0; i < name_count; ++i) {
            if (xdrbuf_put_string(buffer, names[i]) == 0)
                return no_room(function, key);
        }
    }
    const int32_t class_id = _ui_krn_get_class_id(key);
    if (xdrbuf_put_int(buffer, class_id) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: class_id error", function);
        return 0;
    }
    const uint16_t keyclass_id = record->keyclass;
    const int32_t index = record->index;
    if (xdrbuf_put_string(buffer, db_key_name(key)) == 0 || xdrbuf_put_short(buffer, keyclass_id) == 0 ||
        xdrbuf_put_int(buffer, index) == 0)
        return no_room(function, key);
    if (structure_only == 0) {
        const db_keyclass* keyclass = db_keyclass_record(keyclass_id);
        if (keyclass == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: DBValue information", function);
            return 0;
        }
        // The class key is the baseline: attributes equal to its values are left out of the
        // record.
        const db_handle class_key = _ui_krn_get_class_key_by_id(class_id);
        // The count has to stand before the entries, so the members are compared twice, here and
        // in the loop below. Both passes must use db_is_diff_attr on the same pair of keys, or the
        // count would not match the entries. A negative count has already been reported.
        const int count = db_count_diff_attr_in_key(key, class_key);
        if (count < 0)
            return 0;
        if (xdrbuf_put_int(buffer, count) == 0)
            return no_room(function, key);
        for (uint16_t i = 0; i < keyclass->member_count; ++i) {
            const int32_t attribute = keyclass->members[i];
            if (attribute > UI_ATTR_MAX) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s: Wrong attr %d", function, attribute);
                return 0;
            }
            const int difference = db_is_diff_attr(attribute, key, class_key);
            if (difference < 0) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s: Error count attr %d", function, attribute);
                return 0;
            }
            // The difference is passed on because 2 means two entries for one attribute, as the
            // count assumed.
            if (difference > 0 && db_write_attr_information_to_file(buffer, attribute, key, difference) == 0) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to write attr %d of key %s", function, attribute,
                            db_key_name(key));
                return 0;
            }
        }
    }
    const int32_t subkey_count = db_subkey_count(key);
    if (xdrbuf_put_int(buffer, subkey_count) == 0)
        return no_room(function, key);
    for (int32_t i = 0; i < subkey_count; ++i) {
        // Subkeys are written with top 0, hence without version or names. A failure below was
        // reported where it happened, so it is just passed up.
        if (write_record(db_subkey_by_index(key, i), buffer, 0, 0, nullptr) == 0)
            return 0;
    }
    return 1;
}

} // namespace

// The names argument is a xar or null; its length is taken with xar_count, not from a terminator.
int db_write_key_information_to_file(db_handle key, xdrbuf* buffer, int top, int structure_only, char** names)
{
    return write_record(key, buffer, top, structure_only, names);
}

// Returns the number of entries the attribute needs: 0 when nothing is written, 1 for one entry, 2
// for an array mixing texts and references, and -1 on error.
int db_is_diff_attr(int32_t attribute, db_handle key, db_handle class_key)
{
    static const char* const function = "db_is_diff_attr";
    const db_slot_state state = db_compiled_slot_state(db_compiled_keyclass_of(key), attribute);
    if (state == db_slot_state::Absent) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Wrong offset", function);
        return -1;
    }
    // This error is silent here; the callers report a negative result with the attribute number.
    if (state == db_slot_state::OnParent)
        return -1;
    if (attribute == DB_ATTR_RESOURCE_HINTS)
        return 0;
    const HeldValue mine = held_value(key, attribute);
    const HeldValue theirs = held_value(class_key, attribute);
    // The key must hold the value, but the class may lack it, in which case the value usually
    // counts as different.
    if (!mine.found)
        return -1;
    if (is_array(mine.kind)) {
        // A class value that is missing or is no array counts as empty.
        const int32_t class_count = theirs.found && is_array(theirs.kind) ? theirs.count : 0;
        // An emptied array is still an entry when the class has elements: 0 against 3 gives 1, and
        // the written count of 0 records the emptiness. Filled arrays are written without
        // comparing their elements to the class's.
        if (mine.count == 0)
            return class_count == 0 ? 0 : 1;
        if (attribute != DB_ATTR_LABELS && attribute != DB_ATTR_ITEM_HELP_TEXT)
            return 1;
        bool references = false;
        bool texts = false;
        // These two attributes are read as wide texts. Two references and one text give 2; three
        // references give 1.
        for (int32_t i = mine.count - 1; i >= 0; --i) {
            if (is_reference(wide_element(mine, i)))
                references = true;
            else
                texts = true;
        }
        return references && texts ? 2 : 1;
    }
    // A differing kind is a difference by itself. Void passes mine twice, as its result depends on
    // the key's own value alone.
    if (!theirs.found || theirs.kind != mine.kind)
        return mine.kind == DB_KIND_VOID ? scalar_differs(attribute, mine, mine) : 1;
    return scalar_differs(attribute, mine, theirs);
}

// Adds up the entry counts, not the differing attributes: members giving 1, 0 and 2 make 3. One
// failing member turns the whole result into -1, so the caller puts no count at all.
int db_count_diff_attr_in_key(db_handle key, db_handle class_key)
{
    static const char* const function = "db_count_diff_attr_in_key";
    const db_keyclass* keyclass = db_compiled_keyclass_of(key);
    if (keyclass == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL DBKey pointer", function);
        return -1;
    }
    if (db_key_record(class_key) == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL DBKey class pointer", function);
        return -1;
    }
    int count = 0;
    for (uint16_t i = 0; i < keyclass->member_count; ++i) {
        const int32_t attribute = keyclass->members[i];
        if (attribute > UI_ATTR_MAX) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Wrong attr %d", function, attribute);
            return -1;
        }
        const int difference = db_is_diff_attr(attribute, key, class_key);
        if (difference < 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Error count attr %d", function, attribute);
            return -1;
        }
        count += difference;
    }
    return count;
}

// The difference must be the nonzero result of db_is_diff_attr for the same attribute, as it
// decides between one entry and two.
int db_write_attr_information_to_file(xdrbuf* buffer, int32_t attribute, db_handle key, int difference)
{
    const HeldValue value = held_value(key, attribute);
    if (!value.found) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Wrong offset", "db_write_attr_information_to_file");
        return 0;
    }
    const int32_t alias = db_compiled_alias_of(attribute);
    // Without an alias the attribute has one form, so its own id serves.
    if (alias == 0)
        return write_entry(buffer, attribute, key, value, false);
    // The text half goes first, then the numbers under the alias.
    if (difference == 2)
        return write_entry(buffer, attribute, key, value, true) != 0 && write_entry(buffer, alias, key, value, false);
    // With a difference of 1, labels and item help texts are all of one sort, so the first element
    // speaks for the rest. An empty array has no first element and goes under its own id. A scalar
    // with an alias is read as a wide text.
    const char16_t* first = is_array(value.kind) ? (value.count > 0 ? wide_element(value, 0) : nullptr)
                                                 : static_cast<const char16_t*>(value.address);
    return write_entry(buffer, is_reference(first) ? alias : attribute, key, value, false);
}
