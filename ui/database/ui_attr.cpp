// Component attributes by id over the database's value operations. The
// retrieve forms are the hot path of drawing and layout: they neither copy
// nor allocate, and read through the database's combined lookup once.
#include "ui/database/ui_attr.h"

#include <cstring>

#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/internal/db_store.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Big enough for anything db_retrieve_value_and_info writes, so that a
// caller reading a float with the int form costs a wrong value, never a
// write past its variable.
union RetrievedValue {
    int integer;
    double real;
    void* address;
    unsigned char bytes[8];
};

// The enumerator's number is the index into the message table of check_id, so the order here must
// match the order there: Inquiring 0, Modifying 1, Counting 2.
enum class Access { Inquiring, Modifying, Counting };

bool id_is_valid(int32_t attribute)
{
    // One unsigned comparison covers both ends: 808 passes, 809 fails, and -1 becomes 4294967295
    // and fails too. UI_ATTR_END (599) lies inside the range and passes, so a function that takes
    // it as "no attribute" has to test for it first.
    return static_cast<uint32_t>(attribute) <= static_cast<uint32_t>(UI_ATTR_MAX);
}

// Ids are taken unsigned, so negative ones are refused with the others.
bool check_id(const char* function, db_handle component, int32_t attribute, Access access)
{
    if (id_is_valid(attribute))
        return true;
    // Indexed by Access. The three texts must keep the same argument order (text, int, text),
    // because one call below serves them all.
    static const char* const formats[] = {
        "%s - invalid attribute value: %d, found inquiring component: %s",
        "%s - invalid attribute value: %d, found modifying component: %s",
        "%s - invalid attribute value: %d, received for component: %s",
    };
    uimsg_error(UIMSG_UI_INTERNAL, formats[static_cast<int>(access)], function, attribute,
                _ui_msg_component_path(component));
    return false;
}

// Callers have passed check_id by now, so the id is in range and can be reported by name instead
// of by number.
void report_not_found(const char* function, db_handle component, int32_t attribute)
{
    uimsg_error(UIMSG_UI_INTERNAL, "%s - attribute: %s, not found for component: %s", function,
                _ui_krn_attr_name(component, attribute), _ui_msg_component_path(component));
}

// The value into *out, the count of an array, or -1 after the report.
int retrieve(const char* function, db_handle component, int32_t attribute, void* out)
{
    if (!check_id(function, component, attribute, Access::Inquiring))
        return -1;
    int32_t count = 0;
    // The value goes straight into the caller's memory and no size is passed along, so out must
    // have room for whatever the attribute's kind writes. The typed forms below pass a
    // RetrievedValue for that reason.
    if (db_retrieve_value_and_info(component, attribute, out, nullptr, nullptr, &count) == DB_HANDLE_ERROR) {
        report_not_found(function, component, attribute);
        return -1;
    }
    return count;
}

bool is_text_kind(int32_t kind)
{
    // With the array bit masked off, a text and an array of texts give the same answer.
    const int32_t element = kind & ~DB_KIND_ARRAY;
    return element == DB_KIND_ASCII || element == DB_KIND_WCHAR;
}

// Names _ui_attr_modify whichever typed form failed, so the message does not tell the int, double,
// pointer and text forms apart.
void report_modify_failed(db_handle component)
{
    uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify value of attribute for component: %s", "_ui_attr_modify",
                _ui_msg_component_path(component));
}

// The common end of the int, double, pointer and text forms. What data means depends on the
// attribute's type: the number itself, the address of a double or pointer, or the text. The
// database answers 0 for failure, which is turned into -1 here.
int modify_typed(db_handle component, int32_t attribute, const void* data)
{
    if (!check_id("_ui_attr_modify", component, attribute, Access::Modifying))
        return -1;
    if (db_modify_value_by_name(component, attribute, data, 0) == 0) {
        report_modify_failed(component);
        return -1;
    }
    return 0;
}

// The value handle of an array attribute for the array edits; reports and
// gives DB_HANDLE_ERROR when it is absent or not an array.
db_handle array_value(const char* function, db_handle component, int32_t attribute, bool report_kind_failure)
{
    const db_handle value = db_value_by_name(component, attribute);
    if (value == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to find attribute %s on component, '%s'", function,
                    _ui_krn_attr_name(component, attribute), _ui_msg_component_path(component));
        return DB_HANDLE_ERROR;
    }
    int32_t kind = 0;
    // Here 0 means that the kind could not be read. The insert passes false and stays silent about
    // it, the remove passes true and reports it; both get DB_HANDLE_ERROR.
    if (db_value_info_type(value, &kind) == 0) {
        if (report_kind_failure)
            uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to get type of attribute %s", function,
                        _ui_krn_attr_name(component, attribute));
        return DB_HANDLE_ERROR;
    }
    if ((kind & DB_KIND_ARRAY) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - attribute %s is not an array type", function,
                    _ui_krn_attr_name(component, attribute));
        return DB_HANDLE_ERROR;
    }
    return value;
}

// Walks the list up to the UI_ATTR_END entry or the limit, whichever comes first, and adds one
// value per entry under the type looked up for its id. It stops at the first failure and leaves
// the entries before it on the key, so -1 can mean a partly filled key. A null list counts as an
// empty one.
int add_defaults(db_handle key, int32_t limit, const ui_attr_default* list, bool replace)
{
    if (list == nullptr)
        return 0;
    // The address handed over for a null void default.
    static void* const s_null_address = nullptr;
    // The limit is tested before the entry is read, so a list of exactly limit entries needs no
    // end entry. With a limit of 3, entries 0 to 2 are taken at most.
    for (int32_t i = 0; i < limit && list[i].attribute != UI_ATTR_END; ++i) {
        const ui_attr_default& entry = list[i];
        int32_t type = -1;
        if (_ui_krn_attr_value_class(entry.attribute, &type) != 0 || type < 0)
            return -1;
        // The number travels inside the pointer: an integer default of 500 becomes a pointer whose
        // value is 500, while for a text the number already is an address.
        const void* data = reinterpret_cast<const void*>(static_cast<intptr_t>(entry.value));
        // For an integer, a null pointer simply is the number 0. A void value is passed by the
        // address of a pointer instead, so its 0 is swapped for the address of a pointer that
        // holds null.
        if (type == DB_TYPE_VOID && data == nullptr)
            data = &s_null_address;
        // The result is ignored, so an id the key does not hold yet is simply added. Once deleted,
        // the old value is not put back if the add below fails.
        if (replace)
            db_del_value(key, entry.attribute);
        if (db_add_value(key, static_cast<uint32_t>(entry.attribute), static_cast<uint32_t>(type), data, 0) ==
            DB_HANDLE_ERROR)
            return -1;
    }
    return 0;
}

} // namespace

// ---- Reading --------------------------------------------------------------------------

int _ui_attr_retrieve(db_handle component, int32_t attribute, void* out)
{
    // Must come before the id check and look-up, since 599 is a valid id and would otherwise be
    // searched for and reported when absent.
    if (attribute == UI_ATTR_END)
        return 0;
    return retrieve("_ui_attr_retrieve", component, attribute, out);
}

int _ui_attr_retrieve_int(db_handle component, int32_t attribute)
{
    RetrievedValue value{};
    // Only a negative result is a failure: a scalar gives 0 and an array its element count.
    // UI_ATTR_END has no shortcut in the typed forms; it is looked up like any other id.
    return retrieve("_ui_attr_retrieve_int", component, attribute, &value) < 0 ? 0 : value.integer;
}

double _ui_attr_retrieve_double(db_handle component, int32_t attribute)
{
    RetrievedValue value{};
    // Reads all eight bytes, so the attribute must hold a double. An integer attribute of 1 is not
    // converted to 1.0; its bits are taken as they lie.
    return retrieve("_ui_attr_retrieve_double", component, attribute, &value) < 0 ? 0.0 : value.real;
}

void* _ui_attr_retrieve_ptr(db_handle component, int32_t attribute)
{
    RetrievedValue value{};
    // Null can mean a failure, an empty array or a stored null pointer. A caller that must tell
    // them apart uses _ui_attr_retrieve and its result.
    return retrieve("_ui_attr_retrieve_ptr", component, attribute, &value) < 0 ? nullptr : value.address;
}

// ---- Copies ----------------------------------------------------------------------------------

int _ui_attr_inquire(db_handle component, int32_t attribute, void* out)
{
    static const char* const function = "_ui_attr_inquire";
    if (attribute == UI_ATTR_END)
        return 0;
    if (!check_id(function, component, attribute, Access::Inquiring))
        return -1;
    int32_t kind = 0;
    int32_t size = 0;
    int32_t count = 0;
    // Copies a scalar into *out at once; an array only tells its shape.
    const db_handle value = db_value_by_name_get_tscv(component, attribute, out, &kind, &size, &count);
    if (value == DB_HANDLE_ERROR) {
        report_not_found(function, component, attribute);
        return -1;
    }
    if ((kind & DB_KIND_ARRAY) == 0)
        return 1;
    void* block = nullptr;
    if (count > 0) {
        // Multiplied as size_t, because the product can pass the int range: 8 bytes times
        // 300000000 elements is 2400000000.
        block = getmem(static_cast<size_t>(size) * static_cast<size_t>(count));
        // This call answers 0 for success, unlike the database's modify, append and remove calls,
        // where 0 is the failure.
        if (block == nullptr || db_inquire_value_array(value, block, kind, size, count) != 0) {
            freemem(block);
            std::memset(out, 0, sizeof(void*));
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to copy n values: attribute: %s, for component: %s", function,
                        _ui_krn_attr_name(component, attribute), _ui_msg_component_path(component));
            return -1;
        }
    }
    // Stores the block's address through the untyped out; for an empty array that address is null.
    std::memcpy(out, &block, sizeof block);
    return count;
}

int _ui_attr_count(db_handle component, int32_t attribute)
{
    static const char* const function = "_ui_attr_count";
    if (!check_id(function, component, attribute, Access::Counting))
        return -1;
    const db_handle value = db_value_by_name(component, attribute);
    if (value == DB_HANDLE_ERROR) {
        report_not_found(function, component, attribute);
        return -1;
    }
    int32_t count = 0;
    // 0 is the failure here, not an empty array; the element count itself comes back through
    // count.
    if (db_value_info_count(value, &count) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to count attribute: %s, for component: %s", function,
                    _ui_krn_attr_name(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    return count;
}

// Takes no component, so the kind comes from the attribute's definition and not from a stored
// value. variable is the address of the caller's variable, as given to _ui_attr_inquire, not the
// block itself. count matters only for text arrays, whose elements are separate allocations.
int _ui_attr_free(int32_t attribute, void* variable, int32_t count)
{
    static const char* const function = "_ui_attr_free";
    if (variable == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - NULL value received", function);
        return -1;
    }
    if (!id_is_valid(attribute)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - invalid attribute value received", function);
        return -1;
    }
    if (count < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - invalid negative count", function);
        return -1;
    }
    int32_t kind = 0;
    if (_ui_krn_attr_type(attribute, &kind) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get data type of attribute: %s", function,
                    _ui_krn_attr_name(DB_HANDLE_ERROR, attribute));
        return -1;
    }
    if ((kind & DB_KIND_ARRAY) == 0)
        return db_free_value_copy(kind, variable) != 0 ? 0 : -1;
    void* block = nullptr;
    std::memcpy(&block, variable, sizeof block);
    if (is_text_kind(kind)) {
        // A null block with a positive count is refused before the loop would index through it.
        // Null with a count of 0, as an empty array gives, goes on.
        if (block == nullptr && count > 0)
            return -1;
        // The elements go first, since their addresses are stored in the block freed next.
        for (int32_t i = 0; i < count; ++i)
            freemem(static_cast<void**>(block)[i]);
    }
    freemem(block);
    std::memset(variable, 0, sizeof(void*));
    return 0;
}

// ---- Writing -------------------------------------------------------------------------------

int _ui_attr_modify(db_handle component, int32_t attribute, const void* data, int32_t count)
{
    static const char* const function = "_ui_attr_modify";
    if (!check_id(function, component, attribute, Access::Modifying))
        return -1;
    // The direct write is tried first; 1 means that the value was written and no value handle is
    // needed. With any other answer the slower path below does the whole write.
    if (db_write_member_number(component, attribute, data) == 1)
        return 0;
    const db_handle value = db_value_by_name(component, attribute);
    if (value == DB_HANDLE_ERROR) {
        report_not_found(function, component, attribute);
        return -1;
    }
    int32_t kind = 0;
    int32_t present = 0;
    if (db_value_info_tsc(value, &kind, nullptr, &present) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - could not get type and count of attribute: %s, for component: %s",
                    function, _ui_krn_attr_name(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    if ((kind & DB_KIND_ARRAY) == 0) {
        if (db_modify_value(value, data, 0) == 0) {
            report_modify_failed(component);
            return -1;
        }
        return 0;
    }
    // An array is replaced in two steps on the same value: with 3 elements present and a count of
    // 2, three are removed from index 0 and two appended. A count of 0 leaves it empty. data must
    // not point into this attribute's own elements, as a pointer from _ui_attr_retrieve does,
    // because they are removed before data is read.
    if (present > 0 && db_remove_from_value_array(value, 0, present) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to remove: %d values, from attribute: %s, for componet: %s",
                    function, present, _ui_krn_attr_name(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    if (count > 0 && db_append_to_value_array(value, data, count) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to add: %d values, to attribute: %s, for component: %s", function,
                    count, _ui_krn_attr_name(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    return 0;
}

int _ui_attr_modify_int(db_handle component, int32_t attribute, int value)
{
    // The common write first: a classed key's number in one resolution.
    if (id_is_valid(attribute) && db_write_member_number(component, attribute, db_int_data(value)) == 1)
        return 0;
    return modify_typed(component, attribute, db_int_data(value));
}

int _ui_attr_modify_ints(db_handle component, const int32_t* attributes, const int32_t* values, int32_t count)
{
    static_assert(DB_VALUE_NAMES == UI_ATTR_MAX + 1, "the batch stops at every invalid id");
    // The batch stops at a name it cannot write in place (an invalid id
    // among them), which is written, or checked and reported, alone.
    int32_t i = db_write_own_integers(component, attributes, values, count);
    int result = 0;
    // Alternates batches with single writes and so keeps the order. With 5 values of which index 2
    // cannot be written in place, the first batch writes 2, index 2 is written alone, and the next
    // batch takes the last 2. A failed write is remembered but does not stop the rest.
    while (i < count) {
        if (_ui_attr_modify_int(component, attributes[i], values[i]) == -1)
            result = -1;
        ++i;
        i += db_write_own_integers(component, attributes + i, values + i, count - i);
    }
    return result;
}

int _ui_attr_modify_double(db_handle component, int32_t attribute, double value)
{
    return modify_typed(component, attribute, &value);
}

int _ui_attr_modify_ptr(db_handle component, int32_t attribute, void* value)
{
    // Passes the address of the pointer, one level more than the text form below, which passes the
    // text's own address.
    return modify_typed(component, attribute, &value);
}

int _ui_attr_modify_str(db_handle component, int32_t attribute, const void* text)
{
    return modify_typed(component, attribute, text);
}

int _ui_attr_insert_array(db_handle component, int32_t attribute, const void* data, int32_t count, int32_t index)
{
    const db_handle value = array_value("_ui_attr_insert_array", component, attribute, false);
    if (value == DB_HANDLE_ERROR)
        return -1;
    int32_t present = 0;
    if (db_value_info_count(value, &present) == 0)
        return -1;
    // With 3 elements present, index 1 inserts before the second element, while 3 or -1 appends.
    // In an empty array every index appends.
    const int done = index < 0 || index >= present ? db_append_to_value_array(value, data, count)
                                                   : db_insert_into_value_array(value, data, count, index);
    return done != 0 ? 0 : -1;
}

int _ui_attr_remove_array(db_handle component, int32_t attribute, int32_t count, int32_t index)
{
    const db_handle value = array_value("_ui_attr_remove_array", component, attribute, true);
    if (value == DB_HANDLE_ERROR)
        return -1;
    // The database takes the index before the count, the reverse of this function's parameters.
    return db_remove_from_value_array(value, index, count) != 0 ? 0 : -1;
}

// ---- Default lists -------------------------------------------------------------------------

int _ui_attr_add_defaults(db_handle key, const ui_attr_default* list)
{
    // The limit is out of practical reach, so the list must end with a UI_ATTR_END entry.
    return add_defaults(key, INT32_MAX, list, false);
}

int _ui_attr_replace_defaults(db_handle key, int32_t count, const ui_attr_default* list)
{
    return add_defaults(key, count, list, true);
}
