// This module implements the dictionary side of structure encoding: entry
// lookups with the resuming search cursor, array lengths from entries and
// length fields, values and defaults from text, and the XML dictionary
// registry.
#include "coretools/ugc/ugc_dict.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "coretools/services/ct_diag.h"
#include "coretools/ugc/ugc_guard.h"
#include "coretools/ugc/ugc_text.h"
#include "coretools/ugc/ugc_values.h"
#include "zarevud/rtlcore/btk_text_table.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Bytes per element, indexed by a dictionary type code. The reader below masks the code to four
// bits, so an index cannot leave the sixteen slots. A 0 means the table has no fixed size for that
// code.
const int32_t s_type_sizes[16] = {0, 4, 8, 1, 1, 2, 4, 1, 2, 4, 2, 8, 0, 0, 0, 0};

// Ties a row name to the dictionary table registered under it. The table is stored by address and
// compared by address later, so it has to stay where it is for as long as it is registered.
struct XmlRow {
    const char* name;
    int32_t flag;
    const ugc_dd_entry* dictionary;
};

// The set of names is closed: xml_ddt_register_entry fills a row in but cannot add one. The rows
// start without a dictionary, so no table passes the check for XML until it has been registered.
XmlRow s_xml_rows[] = {
    {"QorXMLInfo", 0, nullptr}, {"BomXMLConfig", 0, nullptr}, {"XmlServersInfo", 0, nullptr},
    {"XmlIntegReport", 0, nullptr}, {"XmlFavoritesInfo", 0, nullptr}, {"XmlHistoryInfo", 0, nullptr},
    {"XmlZipManifestInfo", 0, nullptr}, {"XmlExtCompInterfaces", 0, nullptr}, {"XmlCustFile", 0, nullptr},
    {"SearchToolQuery", 0, nullptr}, {"XmlCmdAnalysis", 0, nullptr}, {"XmlAnimMovie", 0, nullptr},
    {"XmlAssemDiffReport", 0, nullptr}, {"IntfProfile", 0, nullptr}, {"XMLDrmInfo", 0, nullptr},
    {"XmlPlottersInfo", 0, nullptr}, {"Neut_log_item", 0, nullptr}, {"XMLSmtBendAllowInfo", 0, nullptr},
    {"XMLSmtCornerInfo", 0, nullptr}, {"XMLSmtDesignRulesInfo", 0, nullptr}, {"XmlVTabGroup", 0, nullptr},
    {"XmlHierarchyGroup", 0, nullptr}, {"XMLSmtFlatInstances", 0, nullptr}, {"QorXMLDtm", 0, nullptr},
    {"QorXMLFeatIDTab", 0, nullptr}, {"DEXValidSettings", 0, nullptr}, {"DEXExpProfileSettings", 0, nullptr},
    {"XML3DPMachineMaterials", 0, nullptr}, {"QorXMLAstInfo", 0, nullptr},
};

// read_length and ugc_upd_arrl_dd both treat whatever they do not list as a 4-byte integer, so a
// type of another width added here needs its own case in both.
bool is_length_type(int32_t type)
{
    return type == UGC_TYPE_INT || type == UGC_TYPE_CHAR || type == UGC_TYPE_SHORT || type == UGC_TYPE_UCHAR ||
           type == UGC_TYPE_USHORT || type == UGC_TYPE_UINT;
}

// Finds the sibling whose name equals the array's length_field. The search runs over the children
// of the dictionary passed in, so that has to be the one that directly holds the array. The result
// is null when the array names no length field or no sibling has that name.
const ugc_dd_entry* length_entry(const ugc_dd_entry* dictionary, const ugc_dd_entry* entry)
{
    if (!dictionary || !entry->length_field)
        return nullptr;
    for (int32_t i = 0; i < dictionary->child_count; ++i) {
        const ugc_dd_entry* c = &dictionary->children[i];
        if (c->name && std::strcmp(c->name, entry->length_field) == 0)
            return c;
    }
    return nullptr;
}

// The integer in the length field; false for a field of another type.
bool read_length(const ugc_dd_entry* field, const void* structure, int64_t* value)
{
    const int32_t type = ugc_dd_type(field->flags);
    if (!is_length_type(type) || (field->flags & (UGC_DD_POINTER | UGC_DD_ARRAY)))
        return false;
    // The field is copied out with memcpy below because a dictionary offset need not be aligned
    // for the field's type.
    const auto* p = static_cast<const uint8_t*>(structure) + field->offset;
    switch (type) {
    // Both char types are read as unsigned, so a byte of 200 gives a length of 200 and not -56.
    // Signed short and int fields can still give a negative value, which the callers reject.
    case UGC_TYPE_CHAR:
    case UGC_TYPE_UCHAR:
        *value = *p;
        return true;
    case UGC_TYPE_SHORT: {
        int16_t v;
        std::memcpy(&v, p, 2);
        *value = v;
        return true;
    }
    case UGC_TYPE_USHORT: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        *value = v;
        return true;
    }
    case UGC_TYPE_UINT: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        *value = v;
        return true;
    }
    default: {
        int32_t v;
        std::memcpy(&v, p, 4);
        *value = v;
        return true;
    }
    }
}

// With one of these flags the first dimension comes from a sibling field in the structure and the
// declared dims[0] is ignored.
bool uses_length_field(uint32_t flags)
{
    return (flags & (UGC_DD_LENGTH_FIELD | UGC_DD_LENGTH_ALLOC | UGC_DD_LENGTH_INPLACE)) != 0;
}

} // namespace

// Callers keep both entries: the raw one gives the name, offset and address callback of this use,
// and the resolved one gives the type, flags and children that are shared. A null entry stays
// null, and a chain longer than eight steps yields the entry reached at that point.
const ugc_dd_entry* ugc_dd_resolve(const ugc_dd_entry* entry)
{
    // An alias chain is followed a bounded number of steps, so a table that
    // names itself cannot hang the reader.
    for (int32_t i = 0; entry && (entry->flags & UGC_DD_ALIAS) && entry->children && i < 8; ++i)
        entry = entry->children;
    return entry;
}

int32_t ugc_dd_type_size(int32_t type)
{
    return s_type_sizes[type & 0xF];
}

// The last positive dimension of a string array is the room of one string: dims {5, 20, 0, 0} mean
// five strings of 20 units, so the result is 20. A member that is not an array keeps its length in
// dims[0].
int32_t ugc_dd_string_length(const ugc_dd_entry* entry)
{
    if (!(entry->flags & UGC_DD_ARRAY))
        return entry->dims[0];
    int32_t last = 0;
    for (int32_t d : entry->dims)
        if (d > 0)
            last = d;
    return last;
}

// The raw entry's callback wins over everything, then a global's fixed address, and last the
// parent plus the raw offset. Offsets come from the raw entry because an aliased entry can be used
// at several places. A null parent gives null unless one of the first two cases applies.
void* ugc_dd_member_address(ugc_struct_io* io, const ugc_dd_entry* raw, const ugc_dd_entry* entry, void* parent,
                            int32_t index)
{
    if (raw->address)
        return raw->address(raw, io, parent, index);
    if (entry->flags & UGC_DD_GLOBAL)
        return entry->fixed_address;
    return parent ? static_cast<uint8_t*>(parent) + raw->offset : nullptr;
}

void* ugc_dd_alloc_structure(ugc_struct_io* io, const ugc_dd_entry* raw, const ugc_dd_entry* entry)
{
    // An entry without a size still asks for one byte, so the allocators below are not called with
    // zero.
    const size_t size = entry->size > 0 ? static_cast<size_t>(entry->size) : 1;
    // An allocator on the place of use outranks the one on the shared entry, and ugc_io_alloc is
    // the fallback when neither is set.
    if (raw && raw->allocator)
        return raw->allocator(size, entry, io);
    if (entry->allocator)
        return entry->allocator(size, entry, io);
    return ugc_io_alloc(io, size);
}

void ugc_dd_run_pre_hook(ugc_struct_io* io, const ugc_dd_entry* entry, int32_t pass)
{
    if (!entry->pre)
        return;
    // A hook marked for one run per pass remembers the pass in the entry itself. The mark is set
    // before the hook runs, so a hook that leads back here in the same pass is not entered again.
    if (entry->flags & UGC_DD_PRE_ONCE) {
        if (entry->hook_pass == pass)
            return;
        // The table is written through a const pointer, so entries with this flag must not lie in
        // read-only memory.
        const_cast<ugc_dd_entry*>(entry)->hook_pass = pass;
    }
    entry->pre(entry, io);
}

// Makes a structure ready to be filled. With as_pointer set, storage is the pointer member that
// receives the address, and a preset block is used in place of a new one. Otherwise storage is the
// structure itself. A null result means there is nothing to fill.
void* ugc_dd_prepare_structure(ugc_struct_io* io, const ugc_dd_entry* raw, const ugc_dd_entry* entry, void* storage,
                               void* preset, bool as_pointer, int32_t level, const char* reader)
{
    void* target = storage;
    if (as_pointer) {
        target = preset ? preset : ugc_dd_alloc_structure(io, raw, entry);
        if (!target) {
            ugc_report_corrupt(io, reader, "no memory");
            return nullptr;
        }
        if (storage)
            std::memcpy(storage, &target, sizeof target);
    }
    if (!target || io->error)
        return nullptr;
    // Defaults go in before after_create, so the callback sees them and can override them. It also
    // means the image kept by ugc_dd_apply_defaults holds nothing that the callback changes.
    ugc_dd_apply_defaults(io, entry, target);
    if (entry->after_create)
        entry->after_create(target, entry, io, level);
    return target;
}

// Lets the entry's choice callback pick the dictionary for the object pointed to. The instance
// name is taken from the chosen entry before aliases are followed, while the entry returned is the
// resolved one. With no choice made, instance is an empty string and the result is null.
const ugc_dd_entry* ugc_dd_choose_instance(ugc_struct_io* io, const ugc_dd_entry* entry, void* pointed,
                                           char (&instance)[32], const char* writer)
{
    instance[0] = 0;
    if (!pointed || !entry->choice)
        return nullptr;
    const auto* chosen = reinterpret_cast<const ugc_dd_entry*>(entry->choice(pointed, entry, io));
    if (!chosen)
        return nullptr;
    const char* name = chosen->name ? chosen->name : "";
    // The buffer holds 31 characters and the terminator. A longer name is reported and then cut by
    // snprintf, and the entry is still returned.
    if (std::strlen(name) > sizeof instance - 1)
        dbg_info_msg(writer, "DD Table name too long");
    std::snprintf(instance, sizeof instance, "%s", name);
    return ugc_dd_resolve(chosen);
}

// A null result tells the writer to skip this child: it has no name, is marked as not written or
// as the end, is switched off by its condition, or is a length that travels with the array after
// it. It can also mean that the child has no address.
void* ugc_dd_child_to_write(ugc_struct_io* io, const ugc_dd_entry* dictionary, int32_t index, void* storage)
{
    const ugc_dd_entry* raw = &dictionary->children[index];
    const ugc_dd_entry* child = ugc_dd_resolve(raw);
    if (!raw->name || (child->flags & (UGC_DD_NEVER_WRITTEN | UGC_DD_END)))
        return nullptr;
    // The choice callback acts as a yes or no test here, with 0 meaning skip. Entries with
    // UGC_DD_PER_INSTANCE are left out of the test, so their callback is not asked at this point.
    if ((child->flags & UGC_DD_CONDITIONAL) && child->choice && !(child->flags & UGC_DD_PER_INSTANCE) &&
        child->choice(storage, child, io) == 0)
        return nullptr;
    if (ugc_dd_length_carried(dictionary, index))
        return nullptr;
    return ugc_dd_member_address(io, raw, child, storage, 0);
}

// A length field need not be written on its own when the very next child is an array that names it
// and has UGC_DD_LENGTH_UPDATE, since ugc_dd_array_begin can set the field from the array's count.
// The order in the table matters: with another child between the two, the length is written as a
// normal member.
bool ugc_dd_length_carried(const ugc_dd_entry* dictionary, int32_t index)
{
    const ugc_dd_entry* child = &dictionary->children[index];
    if (index + 1 >= dictionary->child_count || !child->name)
        return false;
    const ugc_dd_entry* next = &dictionary->children[index + 1];
    return (ugc_dd_resolve(next)->flags & UGC_DD_LENGTH_UPDATE) && next->length_field &&
           std::strcmp(next->length_field, child->name) == 0;
}

// Frees the copy that a default placed in a string pointer, so that storing a new value does not
// leak it. Without a default value the pointer is left alone. The member is zeroed afterwards, so
// the freed address does not stay behind.
void ugc_dd_release_string(const ugc_dd_entry* entry, void* address)
{
    const int32_t type = ugc_dd_type(entry->flags);
    if (!(entry->flags & UGC_DD_POINTER) || (entry->flags & UGC_DD_ARRAY) ||
        (type != UGC_TYPE_STRING && type != UGC_TYPE_WSTRING) || !entry->default_value)
        return;
    void* old = nullptr;
    std::memcpy(&old, address, sizeof old);
    freemem(old);
    std::memset(address, 0, sizeof old);
}

// For strings stored in place the last dimension is the text's room and not a count, so it is
// dropped: dims {5, 20} with a dim_count of 2 give one dimension of 5. String pointers keep both,
// as each element is then a pointer. Unused slots of out are set to 0.
int32_t ugc_dd_element_dims(const ugc_dd_entry* entry, const int32_t* dims, int32_t dim_count, int32_t out[4])
{
    const int32_t type = ugc_dd_type(entry->flags);
    int32_t n = dim_count;
    if ((type == UGC_TYPE_STRING || type == UGC_TYPE_WSTRING) && !(entry->flags & UGC_DD_POINTER) && n > 0)
        --n;
    for (int32_t i = 0; i < 4; ++i)
        out[i] = i < n ? dims[i] : 0;
    return n;
}

int32_t ugc_dd_element_size(const ugc_dd_entry* entry)
{
    if (ugc_dd_type(entry->flags) != UGC_TYPE_STRUCT)
        return ugc22_element_size(entry->flags, ugc_dd_string_length(entry));
    return (entry->flags & UGC_DD_POINTER) ? 8 : entry->size;
}

// Returns how many elements a writer has to visit and fills in their dimensions and start. A count
// of 0 covers an empty array, missing storage, a bad length field and a total beyond INT32_MAX
// alike, so callers cannot tell these apart from the result.
int64_t ugc_dd_array_extent(ugc_struct_io* io, const ugc_dd_entry* dictionary, const ugc_dd_entry* entry,
                            void* structure, void* address, int32_t dims[4], int32_t* dim_count, void** data)
{
    const uint32_t flags = entry->flags;
    for (int32_t i = 0; i < 4; ++i)
        dims[i] = 0;
    *dim_count = 1;
    *data = nullptr;
    int64_t count = 0;
    // Growable and segmented arrays carry their own count, so declared dimensions and length
    // fields play no part and one dimension is reported. For a segmented array data stays null,
    // because its elements are reached through har_access.
    if (flags & UGC_DD_GROWABLE) {
        *data = *static_cast<void**>(address);
        count = xar_count(address);
    } else if (flags & UGC_DD_SEGMENTED) {
        count = har_count(address);
    } else {
        int32_t all[4];
        const int32_t n = ugc_get_effective_length(io, dictionary, entry, structure, all);
        if (n < 0)
            return 0;
        *dim_count = ugc_dd_element_dims(entry, all, n, dims);
        count = *dim_count > 0 ? 1 : 0;
        // Dimensions {3, 4} give 12 elements, and a dimension of 0 makes the whole array empty.
        // The loop stops as soon as the product passes INT32_MAX. One more factor below 2^31 still
        // fits in 64 bits, so the product cannot overflow.
        for (int32_t i = 0; i < *dim_count && count <= INT32_MAX; ++i)
            count *= dims[i] > 0 ? dims[i] : 0;
        *data = (flags & (UGC_DD_FIXED | UGC_DD_LENGTH_INPLACE)) ? address : *static_cast<void**>(address);
        if (!*data)
            return 0;
        return count > INT32_MAX ? 0 : count;
    }
    if (count > INT32_MAX)
        return 0;
    dims[0] = static_cast<int32_t>(count);
    return count;
}

uint8_t* ugc_dd_array_element(const ugc_dd_entry* entry, void* address, void* data, int64_t index, int32_t size)
{
    if (entry->flags & UGC_DD_SEGMENTED) {
        int32_t chunk = 0, position = 0;
        return static_cast<uint8_t*>(har_access(address, index, &chunk, &position));
    }
    return static_cast<uint8_t*>(data) + index * size;
}

// Recognises the pointer that leads to the next node of the same list: it shares its children
// table with the structure that holds it. The pointer is put in link instead of being followed
// here, and the caller goes on from there. True means the member has been dealt with.
bool ugc_dd_take_list_link(const ugc_dd_entry* dictionary, const ugc_dd_entry* raw, const ugc_dd_entry* child,
                           void* address, ugc_dd_list_link* link, const char* writer)
{
    if (!(child->flags & UGC_DD_LINKED_LIST) || !(child->flags & UGC_DD_POINTER) ||
        child->children != dictionary->children)
        return false;
    // One structure can hand over one link. The caller has to take it and clear pending before the
    // next node, or that node's link ends up here as an error.
    if (link->pending) {
        dbg_err_crash(writer, "LINKLIST PROCESSING ERROR\n");
        return false;
    }
    link->pending = true;
    std::memcpy(&link->next, address, sizeof link->next);
    link->member = raw;
    return true;
}

// Gives the address of an element and how many elements from there lie next to each other in
// memory, at most left. Callers can handle that many in one go and then ask again.
uint8_t* ugc_dd_array_run(const ugc_dd_entry* entry, void* address, void* data, int64_t index, int64_t left,
                          int32_t size, int64_t* run)
{
    *run = left;
    if (!(entry->flags & UGC_DD_SEGMENTED))
        return static_cast<uint8_t*>(data) + index * size;
    int32_t chunk = 0, position = 0;
    auto* first = static_cast<uint8_t*>(har_access(address, index, &chunk, &position));
    // A segmented array is contiguous within a chunk only. With a chunk capacity of 10, a position
    // of 7 and 5 elements left, the run is 3 and the other 2 need another call.
    const int64_t in_chunk = har_chunk_capacity(size) - position;
    if (in_chunk < *run)
        *run = in_chunk;
    return first;
}

namespace {

// Bytes an array's new storage holds before its elements arrive.
constexpr int64_t ARRAY_FIRST_BYTES = 4096;

// Elements that fit in the first block: 512 for a size of 8. For a size of 5000 the division gives
// 0, so the result is raised to 1. The size must be positive, which ugc_dd_array_begin checks
// first.
int64_t first_elements(const ugc_dd_array_fill* fill)
{
    return std::max<int64_t>(ARRAY_FIRST_BYTES / fill->size, 1);
}

void set_length(ugc_dd_array_fill* fill, int64_t length)
{
    (void)ugc_upd_arrl_dd(fill->io, fill->dictionary, fill->raw, fill->structure, static_cast<int32_t>(length));
}

// Grows new storage to hold target elements; false when memory runs out.
bool grow_storage(ugc_dd_array_fill* fill, int64_t target)
{
    const uint32_t flags = fill->entry->flags;
    // The count is read back after the resize to learn whether it worked. The data pointer is then
    // loaded again from the member, because the elements may have moved.
    if (flags & UGC_DD_GROWABLE) {
        xar_resize(fill->address, static_cast<int32_t>(target));
        if (xar_count(fill->address) != target)
            return false;
        std::memcpy(&fill->data, fill->address, sizeof fill->data);
    } else if (flags & UGC_DD_SEGMENTED) {
        har_resize(fill->address, target);
        if (har_count(fill->address) != target)
            return false;
    } else {
        // Plain storage grows by copying into a larger block. The old block is freed after the
        // copy, and both fill->data and the member get the new address, so element addresses
        // handed out earlier are no longer valid. If the allocation fails, the old block and its
        // elements remain in place.
        void* grown = ugc_io_alloc(fill->io, static_cast<size_t>(target) * static_cast<size_t>(fill->size));
        if (!grown)
            return false;
        std::memcpy(grown, fill->data, static_cast<size_t>(fill->reserved) * static_cast<size_t>(fill->size));
        freemem(fill->data);
        fill->data = grown;
        std::memcpy(fill->address, &grown, sizeof grown);
    }
    // The new size is recorded after the storage exists, and the length field follows it, so the
    // field does not run ahead of the storage while a read is under way.
    fill->reserved = target;
    if (fill->follows_length)
        set_length(fill, target);
    return true;
}

} // namespace

// First step in reading an array: this call prepares the storage, ugc_dd_array_reach then hands
// out room as elements arrive, and ugc_dd_array_end settles the final count. The fill object
// carries the state between them, so it must be kept for the whole read. A result other than
// UGC_OK means the array cannot be filled.
int32_t ugc_dd_array_begin(ugc_dd_array_fill* fill, ugc_struct_io* io, const ugc_dd_entry* dictionary,
                           const ugc_dd_entry* raw, const ugc_dd_entry* entry, void* structure, void* address,
                           int64_t count, int32_t update_length, const char* reader)
{
    *fill = ugc_dd_array_fill{};
    fill->io = io;
    fill->dictionary = dictionary;
    fill->raw = raw;
    fill->entry = entry;
    fill->structure = structure;
    fill->address = address;
    fill->reader = reader;
    fill->count = count;
    fill->keep = count;
    const uint32_t flags = entry->flags;
    const int32_t size = ugc_dd_element_size(entry);
    fill->size = size;
    // Keeps the total byte size within 32 bits: for 8-byte elements the highest count accepted is
    // 268435455. The size is tested first, so the division cannot be by zero.
    if (size <= 0 || count < 0 || count > INT32_MAX / size)
        return ugc_report_corrupt(io, reader, "too long");
    int32_t declared[4];
    const int32_t n = ugc_dd_element_dims(entry, entry->dims, 4, declared);
    int64_t capacity = 1;
    for (int32_t i = 0; i < n; ++i)
        if (declared[i] > 0)
            capacity *= declared[i];
    if (flags & (UGC_DD_FIXED | UGC_DD_LENGTH_INPLACE)) {
        // A longer array than the member's room: the rest is skipped.
        fill->data = address;
        fill->keep = std::min(count, capacity);
        fill->reserved = fill->keep;
    } else {
        // Storage outside the structure is not sized from the declared count alone, since a
        // damaged file could ask for far more than it holds. It starts small and grows with the
        // elements that really come.
        fill->grows = true;
        int64_t first = first_elements(fill);
        // A fixed array in new storage is used by its own dimensions,
        // whatever the file declares: that room is there from the start.
        if (flags & UGC_DD_FIXED_ALLOC)
            first = std::max(first, capacity);
        fill->reserved = std::min(count, first);
        if (flags & UGC_DD_GROWABLE) {
            if (size > 0xFFFF)
                return ugc_report_corrupt(io, reader, "too long");
            fill->data = xar_alloc_clump(io->memory, static_cast<int32_t>(fill->reserved), size, 4);
            // An empty growable array may have no storage, so a null result is an error only when
            // elements are expected.
            if (!fill->data && count > 0)
                return ugc_report_corrupt(io, reader, "no memory");
            std::memcpy(address, &fill->data, sizeof fill->data);
        } else if (flags & UGC_DD_SEGMENTED) {
            void* handle = har_alloc(io->memory, size, 4);
            if (!handle)
                return ugc_report_corrupt(io, reader, "no memory");
            std::memcpy(address, &handle, sizeof handle);
            har_resize(address, fill->reserved);
            if (har_count(address) != fill->reserved)
                return ugc_report_corrupt(io, reader, "no memory");
        } else {
            // At least one element is allocated, even for a count of 0, so the member of an empty
            // array points to real storage and a null result can be read as lack of memory.
            fill->data = ugc_io_alloc(io, static_cast<size_t>(std::max<int64_t>(fill->reserved, 1)) *
                                              static_cast<size_t>(size));
            if (!fill->data)
                return ugc_report_corrupt(io, reader, "no memory");
            std::memcpy(address, &fill->data, sizeof fill->data);
        }
    }
    // The length field starts at the number of elements reserved so far and not at the declared
    // count. It goes on following the storage only if this first update worked and the storage can
    // grow.
    const bool length_kind = (flags & UGC_DD_LENGTH_UPDATE) && entry->length_field;
    fill->has_length = length_kind && fill->grows;
    if (length_kind && update_length)
        fill->follows_length =
            ugc_upd_arrl_dd(io, dictionary, raw, structure, static_cast<int32_t>(fill->reserved)) == 0 && fill->grows;
    return UGC_OK;
}

// Returns room for elements from index on and sets run to how many fit there, which may be fewer
// than want, so callers loop. Null with a run of 0 means there is no place for the element. An
// index at or past keep gives this without an error, while running out of memory is reported as
// corrupt input.
uint8_t* ugc_dd_array_reach(ugc_dd_array_fill* fill, int64_t index, int64_t want, int64_t* run)
{
    *run = 0;
    if (index < 0 || index >= fill->keep || want <= 0)
        return nullptr;
    if (index >= fill->reserved) {
        // Room doubles, but does not pass the number to keep. With 10000 elements of 8 bytes,
        // storage of 512 grows to 1024, 2048, 4096, 8192 and then 10000. Taking index + 1 into
        // account makes sure that a jump ahead is covered in one step.
        const int64_t target =
            std::min(fill->keep, std::max({index + 1, 2 * fill->reserved, first_elements(fill)}));
        if (!grow_storage(fill, target)) {
            ugc_report_corrupt(fill->io, fill->reader, "no memory");
            return nullptr;
        }
    }
    return ugc_dd_array_run(fill->entry, fill->address, fill->data, index, std::min(want, fill->reserved - index),
                            fill->size, run);
}

// Call this once the elements have stopped coming, also when fewer came than declared. Growable
// and segmented arrays are cut to the number that arrived, while a plain block keeps its size.
// Arrays stored in place need nothing here.
void ugc_dd_array_end(ugc_dd_array_fill* fill, int64_t arrived)
{
    if (!fill->grows)
        return;
    // The old size is kept because reserved changes below, and the last test needs the value the
    // length field was given. For 1000 declared elements of 8 bytes of which 600 arrive, the field
    // has followed the storage to 1000 and is now set to 600.
    const int64_t held = fill->reserved;
    arrived = std::clamp<int64_t>(arrived, 0, held);
    if (arrived < held) {
        if (fill->entry->flags & UGC_DD_GROWABLE)
            xar_resize(fill->address, static_cast<int32_t>(arrived));
        else if (fill->entry->flags & UGC_DD_SEGMENTED)
            har_resize(fill->address, arrived);
        fill->reserved = arrived;
    }
    // A length field never names more elements than the storage holds,
    // even where the read does not keep it otherwise.
    if (fill->has_length && arrived != (fill->follows_length ? held : fill->count))
        set_length(fill, arrived);
}

// Looks up a child by name, starting just after the last hit in the same dictionary. Members that
// come in table order are then found at the first comparison, and repeated lookups of a name that
// occurs twice give its entries in turn.
ugc_dd_entry* ugc_find_dd_entry(const ugc_dd_entry* dictionary, const char* name, ugc_struct_io* io)
{
    if (!dictionary || !name || dictionary->child_count <= 0 || !dictionary->children)
        return nullptr;
    const int32_t n = dictionary->child_count;
    int32_t start = 0;
    if (!io || io->valid_mark != UGC_IO_MARK) {
        dbg_info_msg("ugc_find_dd_entry", "invalid input");
        // An io that is missing or lacks the valid mark does not stop the search. It runs from the
        // first child, and no cursor is read or stored.
        io = nullptr;
    } else if (io->search_table == dictionary && std::strcmp(name, "merged_srfs") != 0) {
        // The name merged_srfs is kept out of this branch, so its search starts at the first child
        // and finds the first match, wherever the cursor stands.
        start = io->search_position + 1;
    } else if (std::strcmp(name, "merged_srfs") == 0 && run_mode_is(2000)) {
        ugc_debug_trace(io, "reset for merged_srfs", nullptr);
    }
    for (int32_t k = 0; k < n; ++k) {
        // The search wraps round: with 5 children and the last hit at 3 it visits 4, 0, 1, 2 and
        // 3, so each child is tried once. A miss leaves the cursor where it was.
        const int32_t i = (start + k) % n;
        ugc_dd_entry* c = &dictionary->children[i];
        if (c->name && std::strcmp(c->name, name) == 0) {
            if (io) {
                io->search_table = dictionary;
                io->search_position = i;
            }
            return c;
        }
    }
    return nullptr;
}

// Works by address and not by name, so it needs the raw child from this very table. A resolved
// alias may lie in another table and then gives -1.
int32_t ugc_dd_child_index(const ugc_dd_entry* dictionary, const ugc_dd_entry* child)
{
    if (!dictionary || !child || child < dictionary->children || child >= dictionary->children + dictionary->child_count)
        return -1;
    return static_cast<int32_t>(child - dictionary->children);
}

// The result is the number of dimensions in use, not of elements; the sizes go to dims. Growable
// and segmented arrays are refused with -1, as they hold their own count.
int32_t ugc_get_effective_length(ugc_struct_io*, const ugc_dd_entry* dictionary, const ugc_dd_entry* entry,
                                 const void* structure, int32_t dims[4])
{
    const uint32_t flags = entry->flags;
    if (!(flags & UGC_DD_ARRAY) || (flags & (UGC_DD_GROWABLE | UGC_DD_SEGMENTED))) {
        dbg_info_msg("ugc_get_effective_length", "Called with non-array type.");
        return -1;
    }
    std::memcpy(dims, entry->dims, sizeof entry->dims);
    if (uses_length_field(flags)) {
        const ugc_dd_entry* field = length_entry(dictionary, entry);
        int64_t length = 0;
        if (!field || !structure || !read_length(field, structure, &length) || length < 0 || length > INT32_MAX) {
            dbg_info_msg("ugc_get_effective_length", "DD_TABLE has illegal array index.");
            return -1;
        }
        // The length field replaces the first dimension and the others stay as declared: dims {3,
        // 4, 0, 0} with a length of 7 become {7, 4, 0, 0}, and the result is 2. With a length of 0
        // the result is still 2, and the 0 makes the element count come out as 0.
        dims[0] = static_cast<int32_t>(length);
    }
    int32_t count = 0;
    for (int32_t i = 0; i < 4; ++i)
        if (dims[i] > 0)
            count = i + 1;
    return count;
}

// Gives just the first dimension, from the length field or the declaration, under the same checks
// as ugc_get_effective_length. A caller has to test for -1, since 0 is a valid length.
int32_t ugc_get_virtual_length(ugc_struct_io*, const ugc_dd_entry* dictionary, const ugc_dd_entry* entry,
                               const void* structure)
{
    const uint32_t flags = entry->flags;
    if (!(flags & UGC_DD_ARRAY) || (flags & (UGC_DD_GROWABLE | UGC_DD_SEGMENTED))) {
        dbg_info_msg("ugc_get_virtual_length", "Called with wrong array type.");
        return -1;
    }
    if (!uses_length_field(flags))
        return entry->dims[0];
    const ugc_dd_entry* field = length_entry(dictionary, entry);
    int64_t length = 0;
    if (!field || !structure || !read_length(field, structure, &length) || length < 0 || length > INT32_MAX) {
        dbg_info_msg("ugc_get_virtual_length", "DD_TABLE has illegal array index.");
        return -1;
    }
    return static_cast<int32_t>(length);
}

// The writing side of read_length: stores the length in the sibling that the array names. Returns
// 0 when the field was written and -1 when it is missing, of an unsuitable type or without a
// structure.
int32_t ugc_upd_arrl_dd(ugc_struct_io*, const ugc_dd_entry* dictionary, const ugc_dd_entry* entry, void* structure,
                        int32_t length)
{
    const ugc_dd_entry* field = length_entry(dictionary, entry);
    const int32_t type = field ? ugc_dd_type(field->flags) : -1;
    if (!field || !structure || !is_length_type(type)) {
        dbg_info_msg("ugc_upd_arrl_dd", "DD_TABLE has illegal array index.");
        return -1;
    }
    auto* p = static_cast<uint8_t*>(structure) + field->offset;
    switch (type) {
    case UGC_TYPE_CHAR:
    case UGC_TYPE_UCHAR:
        *p = static_cast<uint8_t>(length);
        break;
    // Signed and unsigned fields share a case because the bytes stored are the same for both.
    case UGC_TYPE_SHORT:
    case UGC_TYPE_USHORT: {
        const uint16_t v = static_cast<uint16_t>(length);
        std::memcpy(p, &v, 2);
        break;
    }
    default:
        std::memcpy(p, &length, 4);
        break;
    }
    return 0;
}

// ---- Values from text ----------------------------------------------------------------

static int32_t set_integer(const char* text, uint32_t flags, void* target)
{
    int64_t value = 0;
    // Plain digits are gathered in unsigned arithmetic, which wraps instead of overflowing:
    // 4294967295 keeps all 32 bits set, which is right for an unsigned member and reads as -1 in a
    // signed one. Digits end at the first other character, and the rest of the text is ignored.
    if (std::isdigit(static_cast<unsigned char>(text[0]))) {
        uint32_t v = 0;
        for (const char* p = text; std::isdigit(static_cast<unsigned char>(*p)); ++p)
            v = v * 10 + static_cast<uint32_t>(*p - '0');
        value = static_cast<int32_t>(v);
    } else {
        // Signs and leading blanks come this way. Text without a number returns 0 and leaves the
        // target as it was.
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        if (end == text)
            return 0;
        value = static_cast<int32_t>(v);
    }
    // This type takes eight bytes, the 32-bit result extended with its sign, so -1 sets all 64
    // bits.
    if (ugc_dd_type(flags) == UGC_TYPE_SLOT) {
        std::memcpy(target, &value, 8);
    } else {
        const int32_t v32 = static_cast<int32_t>(value);
        std::memcpy(target, &v32, 4);
    }
    return 1;
}

static int32_t set_real(ugc_struct_io* io, const char* text, uint32_t flags, void* target)
{
    const bool is_float = ugc_dd_type(flags) == UGC_TYPE_FLOAT;
    // When the stream holds hexadecimal reals that form is tried first, and text that does not
    // parse so falls through to the decimal scan below. UGC_DD_DECIMAL_ONLY skips the attempt,
    // which set_defaults relies on because defaults in the tables are decimal whatever the stream
    // uses.
    if (io && io->hex_doubles && !(flags & UGC_DD_DECIMAL_ONLY)) {
        if (is_float) {
            float f = 0;
            if (ugc_parse_hex_float(text, &f)) {
                std::memcpy(target, &f, 4);
                return 1;
            }
        } else {
            double d = 0;
            if (ugc_parse_hex_double(text, &d)) {
                std::memcpy(target, &d, 8);
                return 1;
            }
        }
        ugc_debug_trace(io, "find . in unformatted double string", nullptr);
    }
    if (is_float) {
        float f = 0;
        if (std::sscanf(text, "%f", &f) != 1)
            return 0;
        std::memcpy(target, &f, 4);
    } else {
        double d = 0;
        if (std::sscanf(text, "%lf", &d) != 1)
            return 0;
        std::memcpy(target, &d, 8);
    }
    return 1;
}

static int32_t set_wide(ugc_struct_io* io, const char* text, uint32_t flags, void* target, int32_t target_size)
{
    char converted[UGC_DEFAULT_STRING_BYTES + 1];
    if (text && io && io->transcoding) {
        if (ugc_conv_strcpy(io, converted, sizeof converted, text, 1) != UGC_OK)
            return 0;
        text = converted;
    }
    const size_t length = text ? std::strlen(text) : 0;
    // A pointer member gets its own block with one 16-bit unit per input byte and one for the
    // terminator. Null text stores a null pointer and counts as success. Text that cannot be
    // converted leaves an empty string.
    if (flags & UGC_DD_POINTER) {
        char16_t* copy = nullptr;
        if (text) {
            copy = static_cast<char16_t*>(ugc_io_alloc(io, 2 * length + 2));
            if (!copy)
                return 0;
            size_t n = 0;
            if (btk_mbs_to_wide_buf(copy, length + 1, &n, text, length) != 0)
                n = 0;
            copy[n] = 0;
        }
        std::memcpy(target, &copy, sizeof copy);
        return 1;
    }
    auto* out = static_cast<char16_t*>(target);
    const size_t units = target_size > 1 ? static_cast<size_t>(target_size / 2) : 1;
    size_t n = 0;
    if (text && btk_mbs_to_wide_buf(out, units, &n, text, length) != 0) {
        // Too long for the member: the part that fits is kept.
        n = 0;
        if (io)
            io->truncated = 1;
    }
    out[n < units ? n : units - 1] = 0;
    return 1;
}

// Returns 1 when the target was set and 0 when it was not. Null text is a value for strings,
// giving a null pointer or an empty string, but a failure for the numeric types.
int32_t ugc_set_value_from_text(ugc_struct_io* io, const char* text, uint32_t flags, void* target,
                                int32_t target_size)
{
    const int32_t type = ugc_dd_type(flags);
    switch (type) {
    case UGC_TYPE_STRING:
        if (flags & UGC_DD_POINTER) {
            char* copy = nullptr;
            if (text && ugc_conv_make_scopy(io, &copy, text) != UGC_OK)
                return 0;
            std::memcpy(target, &copy, sizeof copy);
            return 1;
        }
        if (!text) {
            *static_cast<char*>(target) = 0;
            return 1;
        }
        // Without a given size the text's own length is taken, so the caller must know that the
        // target has room for the text and its terminator.
        if (target_size <= 0)
            target_size = static_cast<int32_t>(std::strlen(text)) + 1;
        if (io)
            return ugc_conv_strcpy(io, static_cast<char*>(target), target_size, text, 1) == UGC_OK;
        // strncpy adds no terminator when the text fills the space, so the last byte is set by
        // hand: with a size of 4, abcdef becomes abc.
        std::strncpy(static_cast<char*>(target), text, static_cast<size_t>(target_size - 1));
        static_cast<char*>(target)[target_size - 1] = 0;
        return 1;
    case UGC_TYPE_WSTRING:
        return set_wide(io, text, flags, target, target_size);
    default:
        break;
    }
    if (!text)
        return 0;
    switch (type) {
    case UGC_TYPE_INT:
    case UGC_TYPE_UINT:
    case UGC_TYPE_SLOT:
        return set_integer(text, flags, target);
    case UGC_TYPE_DOUBLE:
    case UGC_TYPE_FLOAT:
        return set_real(io, text, flags, target);
    case UGC_TYPE_CHAR:
        // Takes the first character as it is, even a blank, so the text 7 stores the character
        // code. The unsigned char case below parses a number instead, and there the same text
        // stores the value 7.
        return std::sscanf(text, "%c", static_cast<char*>(target)) == 1;
    case UGC_TYPE_SHORT:
    case UGC_TYPE_USHORT:
        return std::sscanf(text, "%hd", static_cast<short*>(target)) == 1;
    case UGC_TYPE_UCHAR: {
        int v = 0;
        if (std::sscanf(text, "%d", &v) != 1)
            return 0;
        *static_cast<uint8_t*>(target) = static_cast<uint8_t>(v);
        return 1;
    }
    default:
        return 0;
    }
}

// ---- Defaults ------------------------------------------------------------------------------

// True when applying the dictionary's defaults allocates memory.
static bool defaults_allocate(const ugc_dd_entry* dictionary, int32_t depth)
{
    if (depth > 32)
        return false;
    // Checks the same kinds of member that set_defaults fills: embedded structures are searched in
    // turn, and a string pointer counts when its default is real text. Pointers to structures do
    // not count, as their default is null.
    for (int32_t i = 0; i < dictionary->child_count; ++i) {
        const ugc_dd_entry* c = ugc_dd_resolve(&dictionary->children[i]);
        const int32_t type = ugc_dd_type(c->flags);
        if (type == UGC_TYPE_STRUCT && !(c->flags & (UGC_DD_POINTER | UGC_DD_ARRAY)) && c->child_count > 0) {
            if (defaults_allocate(c, depth + 1))
                return true;
            continue;
        }
        if ((c->flags & UGC_DD_POINTER) && !(c->flags & UGC_DD_ARRAY) &&
            (type == UGC_TYPE_STRING || type == UGC_TYPE_WSTRING) && ugc_dd_default_allocates(c))
            return true;
    }
    return false;
}

// The text NULL in a table stands for a null pointer and not for those four letters, so it needs
// no memory. Wide defaults are compared unit by unit, because strcmp cannot read 16-bit text.
bool ugc_dd_default_allocates(const ugc_dd_entry* entry)
{
    if (!entry->default_value)
        return false;
    if (ugc_dd_type(entry->flags) == UGC_TYPE_WSTRING) {
        const auto* w = static_cast<const char16_t*>(entry->default_value);
        return !(w[0] == u'N' && w[1] == u'U' && w[2] == u'L' && w[3] == u'L' && w[4] == 0);
    }
    return std::strcmp(static_cast<const char*>(entry->default_value), "NULL") != 0;
}

static void set_defaults(ugc_struct_io* io, const ugc_dd_entry* dictionary, void* structure, int32_t depth)
{
    // Limits how far embedded structures are followed, so a table that contains itself cannot
    // recurse without end.
    if (depth > 32)
        return;
    auto* base = static_cast<uint8_t*>(structure);
    for (int32_t i = 0; i < dictionary->child_count; ++i) {
        const ugc_dd_entry* raw = &dictionary->children[i];
        const ugc_dd_entry* c = ugc_dd_resolve(raw);
        // Members found through a callback or at a fixed address do not lie at the raw offset, so
        // writing there would hit other data in the structure.
        if (!raw->name || (c->flags & (UGC_DD_END | UGC_DD_GLOBAL)) || raw->address)
            continue;
        void* target = base + raw->offset;
        const int32_t type = ugc_dd_type(c->flags);
        const uint32_t flags = c->flags;
        if (type == UGC_TYPE_STRUCT) {
            // Pointers and separately stored arrays start as null, since their storage is made
            // when their contents arrive. An embedded structure takes the defaults of its own
            // dictionary, while an array of structures stored in place is left untouched.
            if (flags & (UGC_DD_POINTER | UGC_DD_GROWABLE | UGC_DD_SEGMENTED | UGC_DD_ALLOCATED_ARRAY))
                std::memset(target, 0, sizeof(void*));
            else if (!(flags & UGC_DD_ARRAY) && c->child_count > 0)
                set_defaults(io, c, target, depth + 1);
            continue;
        }
        if (flags & (UGC_DD_GROWABLE | UGC_DD_SEGMENTED | UGC_DD_ALLOCATED_ARRAY)) {
            std::memset(target, 0, sizeof(void*));
            continue;
        }
        if (!c->default_value)
            continue;
        if (type == UGC_TYPE_WSTRING) {
            const auto* w = static_cast<const char16_t*>(c->default_value);
            size_t n = 0;
            while (w[n])
                ++n;
            const bool null_text = !ugc_dd_default_allocates(c);
            if (flags & UGC_DD_POINTER) {
                char16_t* copy = nullptr;
                // If the allocation fails, copy is still null and the member becomes a null
                // pointer.
                if (!null_text && (copy = static_cast<char16_t*>(ugc_io_alloc(io, 2 * n + 2))))
                    std::memcpy(copy, w, 2 * n + 2);
                std::memcpy(target, &copy, sizeof copy);
            } else {
                const int32_t units = ugc_dd_string_length(c);
                auto* out = static_cast<char16_t*>(target);
                if (units > 0) {
                    // Keeps the last unit for the terminator: in a member of 10 units a 12-unit
                    // default keeps 9, while a 3-unit default is kept whole. NULL gives an empty
                    // string.
                    const size_t keep = null_text ? 0 : (n < static_cast<size_t>(units) ? n : units - 1);
                    std::memcpy(out, w, 2 * keep);
                    out[keep] = 0;
                }
            }
            continue;
        }
        const char* text = static_cast<const char*>(c->default_value);
        if (std::strcmp(text, "NULL") == 0)
            text = nullptr;
        // Among pointers just the string type takes its default text. Pointers to other types
        // start as null, whatever default the entry has.
        if (flags & UGC_DD_POINTER) {
            if (type == UGC_TYPE_STRING)
                ugc_set_value_from_text(io, text, flags | UGC_DD_DECIMAL_ONLY, target, 0);
            else
                std::memset(target, 0, sizeof(void*));
            continue;
        }
        const int32_t string_length = ugc_dd_string_length(c);
        const int32_t size = ugc22_element_size(flags, string_length);
        int32_t count = 1;
        if (flags & (UGC_DD_FIXED | UGC_DD_LENGTH_INPLACE)) {
            // Each element of an in-place array takes the default.
            const bool strings = type == UGC_TYPE_STRING;
            for (int32_t d = 0; d < 4; ++d) {
                // For strings the last dimension in use is the text's room and must not be
                // counted: {5, 20, 0, 0} gives 5 strings, while the same dimensions for integers
                // give 100 elements. Testing d == 3 first keeps the read of dims[d + 1] inside the
                // array.
                const bool last = strings && (d == 3 || c->dims[d + 1] <= 0);
                if (c->dims[d] > 0 && !last)
                    count *= c->dims[d];
            }
        }
        // A default of NULL has no meaning for a number, so such a member keeps its content. A
        // string stored in place becomes empty instead.
        if (!text && type != UGC_TYPE_STRING)
            continue;
        for (int32_t e = 0; e < count; ++e)
            ugc_set_value_from_text(io, text, flags | UGC_DD_DECIMAL_ONLY, base + raw->offset + e * size,
                                    type == UGC_TYPE_STRING ? string_length : size);
    }
}

void ugc_dd_set_defaults(ugc_struct_io* io, const ugc_dd_entry* dictionary, void* structure)
{
    if (dictionary && structure)
        set_defaults(io, dictionary, structure, 0);
}

// Sets the defaults of a structure. The first one in a read pass is filled member by member and
// its bytes are kept in the dictionary entry, and later ones in the same pass are filled with a
// single copy of that image.
void ugc_dd_apply_defaults(ugc_struct_io* io, const ugc_dd_entry* dictionary, void* structure)
{
    if (!dictionary || !structure)
        return;
    auto* e = const_cast<ugc_dd_entry*>(dictionary);
    const int32_t pass = ugc_read_pass();
    if (e->default_image && e->default_pass == pass && e->size > 0) {
        std::memcpy(structure, e->default_image, static_cast<size_t>(e->size));
        return;
    }
    set_defaults(io, dictionary, structure, 0);
    // Defaults that allocate rule out an image: copying it would give several structures the same
    // string pointer, and freeing the string in one would leave the others pointing at freed
    // memory.
    if (e->size <= 0 || defaults_allocate(dictionary, 0))
        return;
    // The block is allocated once and used again in later passes. If it cannot be had, the
    // structure still has its defaults and the next call simply fills member by member again.
    if (!e->default_image)
        e->default_image = memmgr_getmem_null(nullptr, static_cast<size_t>(e->size));
    if (e->default_image) {
        std::memcpy(e->default_image, structure, static_cast<size_t>(e->size));
        e->default_pass = pass;
    }
}

// Frees the image of this one entry; its children are not visited, so an entry below that has its
// own image needs its own call. With the pointer cleared, the next ugc_dd_apply_defaults builds a
// new image.
void ugc_dd_release_images(ugc_dd_entry* dictionary)
{
    if (!dictionary)
        return;
    freemem(dictionary->default_image);
    dictionary->default_image = nullptr;
    dictionary->default_pass = 0;
}

// ---- XML registry ---------------------------------------------------------------------------

int32_t check_if_xml_ddt_entry_registered(ugc_struct_io* io, const ugc_dd_entry* dictionary, int32_t flag,
                                          int32_t need_flag)
{
    // Registration matters for XML alone, so other text forms, and a missing io, pass without a
    // look at the rows.
    if (!io || io->text_form != UGC_TEXT_FORM_XML)
        return 1;
    // The null test on dictionary is needed because unregistered rows hold null too and would
    // otherwise match. With need_flag set, one common bit is enough: a row flag of 2 satisfies a
    // request for 3.
    for (const XmlRow& row : s_xml_rows)
        if (dictionary && row.dictionary == dictionary && (!need_flag || (row.flag & flag)))
            return 1;
    dbg_info_msg("check_if_xml_ddt_entry_registered", "Call xml_ddt_register_entry to register table.");
    return 0;
}

// Registering a name again replaces both the table and its flag. Returns 0 for a name that is not
// among the rows, and then nothing is stored.
int32_t xml_ddt_register_entry(const char* row_name, const ugc_dd_entry* dictionary, int32_t flag)
{
    for (XmlRow& row : s_xml_rows)
        if (row_name && std::strcmp(row.name, row_name) == 0) {
            row.dictionary = dictionary;
            row.flag = flag;
            return 1;
        }
    return 0;
}
