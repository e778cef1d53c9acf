// The resource directory of a file-layout DLL image: type, name and
// language levels, every read checked against the image.
#include "coretools/messages/internal/qor_resdll_internal.h"

#include "coretools/services/ct_strdup.h"
#include "zarevud/rtlcore/memmgr.h"

#include <cstring>

namespace {

// Finds a resource's bytes, or lists the named resources of one type, in a DLL image kept in its
// on-disk layout. Both entry points call locate_table to turn the resource table's virtual address
// into a file offset, then go down a level at a time with find_entry and subdirectory. A lookup
// continues to the language level and its data entry, while an enumeration stops at the names.
// Positions are 64-bit file offsets, and no state is kept between calls.
constexpr int32_t PE32 = 0x10B;
constexpr int32_t PE64 = 0x20B;
constexpr uint32_t HIGH_BIT = 0x80000000u;
constexpr int32_t ENTRY_SIZE = 8;
constexpr int32_t SECTION_SIZE = 40;
constexpr int32_t NAME_MAX_UNITS = RESDLL_NAME_MAX_UNITS;

// A bounds-checked view of the image.
struct Image {
    const unsigned char* bytes;
    int64_t size;

    // Subtracting count from size, instead of adding it to offset, cannot overflow. With size 100,
    // offset 98 and count 4 the test is 98 <= 96 and fails; a count above size makes the right
    // side negative, which no accepted offset passes.
    bool has(int64_t offset, int64_t count) const { return offset >= 0 && count >= 0 && offset <= size - count; }
    bool u16(int64_t offset, uint32_t* out) const
    {
        if (!has(offset, 2))
            return false;
        *out = static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8;
        return true;
    }
    // Assembling the value byte by byte reads little-endian data at odd offsets too, whatever the
    // host's byte order.
    bool u32(int64_t offset, uint32_t* out) const
    {
        if (!has(offset, 4))
            return false;
        *out = static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
               static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
        return true;
    }
};

// Where the resource table lies: its file offset and the section's mapping.
struct Table {
    int64_t offset; // file offset of the table
    int64_t virtual_address; // of the section holding it
    int64_t raw_offset;
    int64_t raw_size;
};

bool locate_table(const Image& image, Table* table)
{
    uint32_t header = 0;
    uint32_t signature = 0;
    uint32_t sections = 0;
    uint32_t magic = 0;
    // The word at 60 gives the offset of the "PE" signature. The section count lies 6 bytes after
    // that offset and the optional header, which opens with its magic, 24 bytes after it.
    if (!image.u32(60, &header) || header == 0 || !image.u32(header, &signature) || signature != 0x00004550 ||
        !image.u16(int64_t{header} + 6, &sections) || !image.u16(int64_t{header} + 24, &magic))
        return false;
    if (magic != PE32 && magic != PE64)
        return false;
    const int64_t optional = int64_t{header} + 24;
    const int64_t directories = optional + (magic == PE64 ? 112 : 96);
    // 224 and 240 are the directory offsets 96 and 112 plus sixteen directory entries of 8 bytes;
    // the section table is read from there.
    const int64_t section_table = optional + (magic == PE64 ? 240 : 224);
    uint32_t resource_rva = 0;
    // Directory entry 2 is the resource table; a zero address means the image has none.
    if (!image.u32(directories + 2 * 8, &resource_rva) || resource_rva == 0)
        return false;
    for (uint32_t i = 0; i < sections; ++i) {
        const int64_t at = section_table + int64_t{i} * SECTION_SIZE;
        uint32_t address = 0;
        uint32_t raw_size = 0;
        uint32_t raw_offset = 0;
        if (!image.u32(at + 12, &address) || !image.u32(at + 16, &raw_size) || !image.u32(at + 20, &raw_offset))
            return false;
        // The section's raw size is the limit, so an address that has no bytes in the file matches
        // no section.
        if (resource_rva < address || int64_t{resource_rva} >= int64_t{address} + raw_size)
            continue;
        // An address of 0x5010 in a section at 0x5000 whose raw data starts at 0x2400 gives file
        // offset 0x2410.
        table->offset = int64_t{resource_rva} - address + raw_offset;
        table->virtual_address = address;
        table->raw_offset = raw_offset;
        table->raw_size = raw_size;
        return image.has(table->offset, 16);
    }
    return false;
}

// Compares the counted name at offset with the wanted one: shorter first
// when one begins the other. false when the name does not fit the image.
bool compare_name(const Image& image, const Table& table, uint32_t offset, const char16_t* wanted, int* order)
{
    uint32_t length = 0;
    const int64_t at = table.offset + offset;
    // A name is stored as a 16-bit unit count followed by the units, without a terminator. This
    // one check covers the whole name, so the reads in the loop below cannot fail.
    if (!image.u16(at, &length) || length > NAME_MAX_UNITS || !image.has(at + 2, int64_t{length} * 2))
        return false;
    int32_t wanted_length = 0;
    while (wanted[wanted_length] != 0)
        ++wanted_length;
    const uint32_t common = length < static_cast<uint32_t>(wanted_length) ? length : static_cast<uint32_t>(wanted_length);
    for (uint32_t i = 0; i < common; ++i) {
        uint32_t unit = 0;
        image.u16(at + 2 + 2 * int64_t{i}, &unit);
        // Units are compared as they stand, with no case folding, so the wanted name must already
        // have the case used in the image.
        if (unit != wanted[i]) {
            *order = unit < wanted[i] ? -1 : 1;
            return true;
        }
    }
    *order = length < static_cast<uint32_t>(wanted_length) ? -1 : length > static_cast<uint32_t>(wanted_length) ? 1 : 0;
    return true;
}

// The offset word of the wanted entry of a directory, by binary search
// among its id or its named entries; false when absent or damaged.
bool find_entry(const Image& image, const Table& table, int64_t directory, const ResourceKey* key, uint32_t* offset_word)
{
    uint32_t named = 0;
    uint32_t ids = 0;
    if (!image.u16(directory + 12, &named) || !image.u16(directory + 14, &ids))
        return false;
    // Named entries come first in the array and id entries follow, each group sorted. With 3 named
    // and 5 id entries, an id is searched in 3..7 and a name in 0..2; an empty group leaves high
    // below low and the loop does not run.
    int64_t low = key->id >= 0 ? named : 0;
    int64_t high = key->id >= 0 ? int64_t{named} + ids - 1 : int64_t{named} - 1;
    while (low <= high) {
        const int64_t middle = low + (high - low) / 2;
        const int64_t entry = directory + 16 + middle * ENTRY_SIZE;
        uint32_t name_word = 0;
        if (!image.u32(entry, &name_word))
            return false;
        int order = 0;
        if (key->id >= 0) {
            if (name_word & HIGH_BIT)
                return false;
            const uint32_t id = name_word & 0xFFFF;
            order = id < static_cast<uint32_t>(key->id) ? -1 : id > static_cast<uint32_t>(key->id) ? 1 : 0;
        } else if (!(name_word & HIGH_BIT) || !compare_name(image, table, name_word & ~HIGH_BIT, key->name, &order)) {
            return false;
        }
        // order places the entry relative to the wanted key, so a negative value moves the search
        // up.
        if (order == 0)
            return image.u32(entry + 4, offset_word);
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return false;
}

// The subdirectory an offset word names (inside the table's section).
bool subdirectory(const Image& image, const Table& table, uint32_t offset_word, int64_t* directory)
{
    // The high bit marks a further directory; without it the word would lead to a data entry,
    // which is wrong at the type and name levels.
    if (!(offset_word & HIGH_BIT))
        return false;
    *directory = table.offset + (offset_word & ~HIGH_BIT);
    return image.has(*directory, 16);
}

} // namespace

// The result points into bytes and lives no longer than the image does. *size is written only on
// success.
const unsigned char* resdll_walk_find(const unsigned char* bytes, int32_t image_size, const ResourceKey* type,
                                      const ResourceKey* name, uint32_t* size)
{
    const Image image{bytes, image_size};
    Table table{};
    if (bytes == nullptr || !locate_table(image, &table))
        return nullptr;
    int64_t type_directory = 0;
    int64_t name_directory = 0;
    uint32_t word = 0;
    if (!find_entry(image, table, table.offset, type, &word) || !subdirectory(image, table, word, &type_directory) ||
        !find_entry(image, table, type_directory, name, &word) || !subdirectory(image, table, word, &name_directory))
        return nullptr;
    // The language level: its first entry, which must be a data entry.
    uint32_t named = 0;
    uint32_t ids = 0;
    // Entries start after the 16-byte header, and an entry's second word is its offset. No
    // language is chosen: whichever entry stands first is taken.
    if (!image.u16(name_directory + 12, &named) || !image.u16(name_directory + 14, &ids) || named + ids == 0 ||
        !image.u32(name_directory + 16 + 4, &word) || (word & HIGH_BIT))
        return nullptr;
    const int64_t data_entry = table.offset + word;
    uint32_t data_rva = 0;
    uint32_t data_size = 0;
    if (!image.u32(data_entry, &data_rva) || !image.u32(data_entry + 4, &data_size))
        return nullptr;
    // A data entry holds a virtual address, unlike the table-relative offsets above, so it needs
    // the section mapping: 0x5200 with the section at 0x5000 and raw data at 0x2400 gives 0x2600.
    const int64_t at = int64_t{data_rva} - table.virtual_address + table.raw_offset;
    if (data_rva < table.virtual_address || !image.has(at, data_size))
        return nullptr;
    if (size != nullptr)
        *size = data_size;
    return bytes + at;
}

// Resources known only by id are not reported. An absent type gives -1, and so does damage met
// halfway, after callbacks for the earlier names have already run.
int32_t resdll_walk_enumerate(const unsigned char* bytes, int32_t image_size, const ResourceKey* type,
                              const ResourceDllEnumCallback* callback, void* handle, char16_t* name_buffer)
{
    const Image image{bytes, image_size};
    Table table{};
    int64_t type_directory = 0;
    uint32_t word = 0;
    uint32_t named = 0;
    if (bytes == nullptr || name_buffer == nullptr || !locate_table(image, &table) ||
        !find_entry(image, table, table.offset, type, &word) ||
        !subdirectory(image, table, word, &type_directory) || !image.u16(type_directory + 12, &named))
        return -1;
    int32_t count = 0;
    for (uint32_t i = 0; i < named; ++i) {
        uint32_t name_word = 0;
        uint32_t length = 0;
        if (!image.u32(type_directory + 16 + int64_t{i} * ENTRY_SIZE, &name_word) || !(name_word & HIGH_BIT))
            return -1;
        const int64_t at = table.offset + (name_word & ~HIGH_BIT);
        if (!image.u16(at, &length) || length > NAME_MAX_UNITS || !image.has(at + 2, int64_t{length} * 2))
            return -1;
        for (uint32_t k = 0; k < length; ++k) {
            uint32_t unit = 0;
            image.u16(at + 2 + 2 * int64_t{k}, &unit);
            name_buffer[k] = static_cast<char16_t>(unit);
        }
        // The terminator can land at index NAME_MAX_UNITS, so name_buffer needs room for one unit
        // more than the longest name.
        name_buffer[length] = 0;
        char* text = wstostr_dup(name_buffer); // a new UTF-8 text for the call
        if (text == nullptr)
            return -1;
        // Without a callback function the names are still checked and counted.
        if (callback != nullptr && callback->function != nullptr)
            callback->function(callback->data, handle, text, callback->extra);
        freemem(text);
        ++count;
    }
    return count;
}
