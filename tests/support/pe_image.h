// Test helper: a data-only library image of the DLL format with one
// resource section of raw-data resources, built in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pe_image {

// One raw-data resource: a name (upper case) or an id.
struct Res {
    // An empty name marks a resource known by its id; when a name is given, the id is not used.
    std::u16string name;
    uint16_t id;
    std::string data;
};

// Writes little-endian into bytes that must already exist, so callers resize first; bits above the
// low 16 are dropped.
inline void put16(std::string& image, size_t at, uint32_t value)
{
    image[at] = static_cast<char>(value & 0xFF);
    image[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

inline void put32(std::string& image, size_t at, uint32_t value)
{
    put16(image, at, value & 0xFFFF);
    put16(image, at + 2, value >> 16);
}

// The same byte has two addresses: section offset 88 is RVA 0x1058 once mapped, but 0x258 in the
// file.
inline constexpr uint32_t SECTION_RVA = 0x1000;
inline constexpr size_t SECTION_OFFSET = 0x200;

// A file-layout image with one resource section; resources are given in
// directory order (named ones sorted first, then ids ascending).
inline std::string build_image(bool is64, uint16_t characteristics, const std::vector<Res>& resources)
{
    // The root directory is a 16-byte header plus one 8-byte entry. The directories and data
    // entries are all laid out before any is filled, so their offsets are known; one resource
    // gives type directory 24, language directory 48, data entry 72.
    std::string section(24, '\0');
    const size_t type_dir = section.size();
    section.resize(type_dir + 16 + 8 * resources.size());
    std::vector<size_t> language_dirs;
    for (size_t i = 0; i < resources.size(); ++i) {
        language_dirs.push_back(section.size());
        section.resize(section.size() + 24);
    }
    std::vector<size_t> data_entries;
    for (size_t i = 0; i < resources.size(); ++i) {
        data_entries.push_back(section.size());
        section.resize(section.size() + 16);
    }
    // Root: one id entry, type 10.
    put16(section, 14, 1);
    put32(section, 16, 10);
    // The high bit says that the offset leads to another directory; offsets within the tree count
    // from the start of the section.
    put32(section, 20, 0x80000000u | static_cast<uint32_t>(type_dir));
    uint32_t named = 0;
    for (const Res& r : resources)
        named += r.name.empty() ? 0 : 1;
    // Named and id entries are counted separately but share one array, names first. Nothing is
    // sorted here, so the caller's order must match these counts.
    put16(section, type_dir + 12, named);
    put16(section, type_dir + 14, static_cast<uint32_t>(resources.size()) - named);
    for (size_t i = 0; i < resources.size(); ++i) {
        const Res& r = resources[i];
        const size_t entry = type_dir + 16 + 8 * i;
        if (r.name.empty()) {
            put32(section, entry, r.id);
        } else {
            const size_t at = section.size();
            section.resize(at + 2 + 2 * r.name.size());
            // The name is stored as a count of UTF-16 units and then the units, with no
            // terminator.
            put16(section, at, static_cast<uint32_t>(r.name.size()));
            for (size_t k = 0; k < r.name.size(); ++k)
                put16(section, at + 2 + 2 * k, r.name[k]);
            put32(section, entry, 0x80000000u | static_cast<uint32_t>(at));
        }
        put32(section, entry + 4, 0x80000000u | static_cast<uint32_t>(language_dirs[i]));
        put16(section, language_dirs[i] + 14, 1);
        put32(section, language_dirs[i] + 16, 1033);
        // With the high bit clear, the offset leads to a data entry, which ends the tree.
        put32(section, language_dirs[i] + 20, static_cast<uint32_t>(data_entries[i]));
    }
    for (size_t i = 0; i < resources.size(); ++i) {
        // Data starts on a 4-byte boundary, after all the names: an offset of 94 becomes 96.
        const size_t at = (section.size() + 3) & ~size_t{3};
        section.resize(at);
        section += resources[i].data;
        // Unlike the tree's offsets, a data entry holds an RVA, hence the added section base.
        put32(section, data_entries[i], SECTION_RVA + static_cast<uint32_t>(at));
        put32(section, data_entries[i] + 4, static_cast<uint32_t>(resources[i].data.size()));
    }
    std::string image(SECTION_OFFSET, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    put32(image, 60, 64);
    image.replace(64, 4, std::string("PE\0\0", 4));
    put16(image, 70, 1); // one section
    put16(image, 84, is64 ? 240 : 224);
    put16(image, 86, characteristics);
    const size_t optional = 88;
    put16(image, optional, is64 ? 0x20B : 0x10B);
    // The data directories start at 200 in the 64-bit form and 184 in the 32-bit one. Each takes 8
    // bytes, so the resource directory, the third, is 16 further on.
    const size_t directories = optional + (is64 ? 112 : 96);
    put32(image, directories + 16, SECTION_RVA);
    put32(image, directories + 20, static_cast<uint32_t>(section.size()));
    // The section table follows the optional header, whose size must agree with the one written at
    // 84. Its single 40-byte entry ends at 368 at most, within the 512 bytes of headers.
    const size_t table = optional + (is64 ? 240 : 224);
    image.replace(table, 5, ".rsrc");
    put32(image, table + 8, static_cast<uint32_t>(section.size()));
    put32(image, table + 12, SECTION_RVA);
    put32(image, table + 16, static_cast<uint32_t>(section.size()));
    put32(image, table + 20, SECTION_OFFSET);
    return image + section;
}

} // namespace pe_image
