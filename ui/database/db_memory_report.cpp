// The memory report: one walk over a subtree summing the keys' arrays and
// blocks and, per value name, what the values take themselves and hold.
#include <cstdarg>
#include <cstring>

#include "coretools/files/dka_io.h"
#include "coretools/services/ct_printf.h"
#include "ui/database/db_copy.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value_access.h"
#include "ui/database/internal/db_lookup.h"
#include "ui/database/internal/db_types.h"
#include "ui/database/queries/krn_queries.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// The 16 bytes of an entry plus the 16 of its slot in the handle table.
constexpr double PLAIN_VALUE_SIZE = 32;  // entry and slot
constexpr double DIRECT_VALUE_SIZE = 16; // entry
constexpr double FLAG_SIZE = 0.125;
constexpr int SLOT_BYTES = 16;
constexpr int RULE_LENGTH = 69;

// Totals for one value name: own_size is what the values take in their key, data_size what the
// arrays and texts they point to take.
struct NameStatistics {
    int32_t count;
    int32_t binary; // 1 when a void value of the name holds an address
    double own_size;
    double data_size;
};

struct Report {
    int32_t keys = 0;
    double total = 0;
    NameStatistics* names = nullptr; // xar indexed by value name
};

// Bytes an array reserves: what the allocator handed out for its elements.
double array_bytes(const void* handle)
{
    int32_t element_size = 0;
    xar_params(handle, &element_size, nullptr, nullptr, nullptr);
    return static_cast<double>(xar_reserved_size(handle)) * element_size;
}

// Adds one value to its name's totals. A value whose name or place cannot be found is left out of
// the report.
void count_value(Report* report, const DBKey* key, db_handle handle)
{
    int32_t name = -1;
    db_value_info_name(handle, &name);
    db_value_place place{};
    if (name < 0 || db_resolve_value(handle, "db_dbug_get_key_attr_size", &place) != 0)
        return;
    const db_value_type* type = db_value_type_row(static_cast<uint32_t>(place.type));
    // What the value itself takes depends on the key first: a fixed size in plain and direct keys,
    // and in a classed key the room it has in the block, down to an eighth of a byte for a flag.
    double own = type->elem_size;
    if (key->keyclass == DB_KEYCLASS_PLAIN)
        own = PLAIN_VALUE_SIZE;
    else if (key->keyclass == DB_KEYCLASS_DIRECT)
        own = DIRECT_VALUE_SIZE;
    else if (db_kind_is_array(type->kind))
        own = 8;
    else if (type->id == DB_TYPE_INT1)
        own = FLAG_SIZE;
    double data = 0;
    const int32_t element = db_element_kind(type->kind);
    // Only arrays, texts and void values keep an address; a number's slot
    // may be narrower than one, at the end of a classed key's block.
    void* held = nullptr;
    if (db_kind_is_array(type->kind) || element == DB_KIND_ASCII || element == DB_KIND_WCHAR ||
        element == DB_KIND_VOID)
        std::memcpy(&held, place.storage, sizeof held);
    bool binary = false;
    if (db_kind_is_array(type->kind)) {
        // The array calls take the address of the variable that holds the array, hence the storage
        // and not the address read from it.
        if (held != nullptr)
            data = array_bytes(place.storage);
    } else if (element == DB_KIND_ASCII || element == DB_KIND_WCHAR) {
        data = static_cast<double>(getmem_size(held));
    } else if (element == DB_KIND_VOID) {
        // The size behind a void value's address is not measured: data stays 0 and the name is
        // marked in the last column instead.
        binary = held != nullptr;
    }
    const int32_t known = xar_count(&report->names);
    // The table grows up to the name: with 16 elements known, name 40 adds 25. Names skipped over
    // get elements too, and the printing loop passes over those with a count of 0.
    if (name >= known)
        xar_alloc_or_extend(&report->names, name + 1 - known, sizeof(NameStatistics), 16);
    NameStatistics& statistics = report->names[name];
    ++statistics.count;
    statistics.binary |= binary ? 1 : 0;
    statistics.own_size += own;
    statistics.data_size += data;
    // The value's own size stays out of the total, because walk has already counted the array or
    // block it lies in.
    report->total += data;
}

// Visits the key and then its subkeys, recursing as deep as the tree goes.
void walk(Report* report, db_handle handle)
{
    const DBKey* key = db_key_record(handle);
    if (key == nullptr)
        return;
    ++report->keys;
    // This block holds the subkeys' records, so each key's record is counted with its parent, and
    // that of the top key not at all.
    report->total += static_cast<double>(getmem_size(key->subkeys));
    // A classed key's values are one plain allocation, those of other keys an array, and each kind
    // is measured by its own call.
    if (db_key_is_classed(key))
        report->total += static_cast<double>(getmem_size(key->values));
    else if (key->values != nullptr)
        report->total += array_bytes(&key->values);
    for (int32_t i = 0; i < key->value_count; ++i) {
        const db_handle value = db_value_by_index(handle, i);
        if (value != DB_HANDLE_ERROR)
            count_value(report, db_key_record(handle), value);
    }
    for (int32_t i = 0;; ++i) {
        const db_handle subkey = db_subkey_by_index(handle, i);
        if (subkey == DB_HANDLE_ERROR)
            break;
        walk(report, subkey);
    }
}

// Formats one piece of the report and hands it over as finished text, with an empty string in
// place of a null result.
void emit(DbReportWriteFn* write, void* user, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* line = ct_vsprintf(nullptr, format, args);
    va_end(args);
    write(user, line != nullptr ? line : "");
}

} // namespace

namespace {

void write_to_file(void* file, const char* line)
{
    // The line goes in as an argument: a percent sign in an attribute's name would otherwise be
    // read as a format.
    dka_fprintf(static_cast<dka*>(file), "%s", line);
}

} // namespace

void db_dbug_print_memory_usage(dka* file, const char* path)
{
    db_dbug_write_memory_usage(write_to_file, file, path);
}

// A path that names no key still gives a full report, with zero keys and an empty table.
void db_dbug_write_memory_usage(DbReportWriteFn* write, void* user, const char* path)
{
    Report report;
    const db_handle top = db_key_by_name(path);
    if (top != DB_HANDLE_ERROR)
        walk(&report, top);

    // Two more than the dashes, for the line break and the closing zero.
    char rule[RULE_LENGTH + 2];
    std::memset(rule, '-', RULE_LENGTH);
    rule[RULE_LENGTH] = '\n';
    rule[RULE_LENGTH + 1] = 0;
    emit(write, user, "Total # of keys: %12d\n", report.keys);
    emit(write, user, "Total memory use (bytes): %12f\n", report.total);
    // Covers the handle table of the whole database whatever the path, and is not part of the
    // total above.
    emit(write, user, "Handle table size = %d\n", static_cast<int>(db_slot_count()) * SLOT_BYTES);
    emit(write, user, "Attribute data:\n");
    // The widths match those of the rows below; change both together.
    emit(write, user, "%-34s: %-12s%-12s%-12s%-8s\n", "Attribute", "count", "child size", "total size", "binary?");
    write(user, rule);
    const int32_t known = xar_count(&report.names);
    for (int32_t name = 0; name < known; ++name) {
        const NameStatistics& statistics = report.names[name];
        if (statistics.count <= 0)
            continue;
        char label[256];
        const char* attribute = _ui_krn_attr_name(DB_HANDLE_ERROR, name);
        // Cutting the name at 200 characters keeps the label, with the longest number and its
        // brackets, within 256.
        if (attribute != nullptr)
            ct_sprintf(label, "%.200s (%d)", attribute, name);
        else
            ct_sprintf(label, "(%d)", name);
        // The third column includes the second: three values of plain keys holding 100 bytes show
        // 100 and 196, as each takes 32 itself.
        emit(write, user, "%-34s: %-12d%-12g%-12g%-8s\n", label, statistics.count, statistics.data_size,
             statistics.data_size + statistics.own_size, statistics.binary != 0 ? "Y" : "N");
    }
    write(user, rule);
    xar_free(&report.names);
}
