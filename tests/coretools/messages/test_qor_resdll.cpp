#include "coretools/messages/qor_resdll.h"
#include "tests/coretools/files/dka_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One raw-data resource: a name (upper case) or an id.
struct Res {
    std::u16string name;
    uint16_t id;
    std::string data;
};

void put16(std::string& image, size_t at, uint32_t value)
{
    image[at] = static_cast<char>(value & 0xFF);
    image[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& image, size_t at, uint32_t value)
{
    put16(image, at, value & 0xFFFF);
    put16(image, at + 2, value >> 16);
}

constexpr uint32_t SECTION_RVA = 0x1000;
constexpr size_t SECTION_OFFSET = 0x200;

// A file-layout image with one resource section; resources are given in
// directory order (named ones sorted first, then ids ascending).
std::string build_image(bool is64, uint16_t characteristics, const std::vector<Res>& resources)
{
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
    put32(section, 20, 0x80000000u | static_cast<uint32_t>(type_dir));
    uint32_t named = 0;
    for (const Res& r : resources)
        named += r.name.empty() ? 0 : 1;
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
            put16(section, at, static_cast<uint32_t>(r.name.size()));
            for (size_t k = 0; k < r.name.size(); ++k)
                put16(section, at + 2 + 2 * k, r.name[k]);
            put32(section, entry, 0x80000000u | static_cast<uint32_t>(at));
        }
        put32(section, entry + 4, 0x80000000u | static_cast<uint32_t>(language_dirs[i]));
        put16(section, language_dirs[i] + 14, 1);
        put32(section, language_dirs[i] + 16, 1033);
        put32(section, language_dirs[i] + 20, static_cast<uint32_t>(data_entries[i]));
    }
    for (size_t i = 0; i < resources.size(); ++i) {
        const size_t at = (section.size() + 3) & ~size_t{3};
        section.resize(at);
        section += resources[i].data;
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
    const size_t directories = optional + (is64 ? 112 : 96);
    put32(image, directories + 16, SECTION_RVA);
    put32(image, directories + 20, static_cast<uint32_t>(section.size()));
    const size_t table = optional + (is64 ? 240 : 224);
    image.replace(table, 5, ".rsrc");
    put32(image, table + 8, static_cast<uint32_t>(section.size()));
    put32(image, table + 12, SECTION_RVA);
    put32(image, table + 16, static_cast<uint32_t>(section.size()));
    put32(image, table + 20, SECTION_OFFSET);
    return image + section;
}

const std::vector<Res> THEME = {
    {u"ORVO4.SDF", 0, "[style]\ncolour=1\n"},
    {u"ORVO4/ICON.PNG", 0, std::string("\x89PNG", 4)},
    {u"", 110, "resource one hundred and ten"},
};

std::string fetch(ResourceDll* library, const char* name, uint32_t type = RESOURCE_TYPE_RCDATA)
{
    uint32_t size = 0;
    const void* data = resource_dll_get_data(library, name, resource_id(type), &size);
    return data != nullptr ? std::string(static_cast<const char*>(data), size) : "<none>";
}

void collect(void* data, void*, const char* name, intptr_t)
{
    *static_cast<std::string*>(data) += std::string(name) + ";";
}

} // namespace

TEST(ResourceLibraries, ImagesOfBothWidthsGiveTheirResources)
{
    ScratchDir scratch;
    for (bool is64 : {false, true}) {
        const std::string path = scratch / (is64 ? "theme64.dll" : "theme32.dll");
        ASSERT_TRUE(write_file(path, build_image(is64, 0x2102, THEME)));
        int32_t bits = 0;
        ASSERT_EQ(resource_dll_is_dll_image(path.c_str(), &bits), 1);
        EXPECT_EQ(bits, is64 ? 64 : 32);
        ResourceDll* library = resource_dll_load(path.c_str());
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(std::string(library->name), path);
        EXPECT_EQ(fetch(library, "ORVO4.SDF"), "[style]\ncolour=1\n");
        EXPECT_EQ(fetch(library, "orvo4.sdf"), "[style]\ncolour=1\n");
        EXPECT_EQ(fetch(library, "Orvo4/Icon.png"), std::string("\x89PNG", 4));
        EXPECT_EQ(fetch(library, "#110"), "resource one hundred and ten");
        EXPECT_EQ(fetch(library, resource_id(110)), "resource one hundred and ten");
        EXPECT_EQ(fetch(library, "#111"), "<none>");
        EXPECT_EQ(fetch(library, "ORVO4"), "<none>");
        EXPECT_EQ(fetch(library, "ORVO4.SDF", 2), "<none>");
        EXPECT_EQ(fetch(library, "#1x"), "<none>");
        std::string names;
        const ResourceDllEnumCallback callback{collect, &names, 0};
        EXPECT_EQ(resource_dll_enumerate(library, resource_id(RESOURCE_TYPE_RCDATA), &callback), 2);
        EXPECT_EQ(names, "ORVO4.SDF;ORVO4/ICON.PNG;");
        EXPECT_EQ(library->methods->bitmap(library, resource_id(1)), nullptr);
        EXPECT_EQ(resource_dll_unload(&library), 1);
        EXPECT_EQ(library, nullptr);
    }
    EXPECT_EQ(resource_dll_unload(nullptr), 0);
    EXPECT_EQ(resource_dll_get_data(nullptr, "X", resource_id(10), nullptr), nullptr);
}

TEST(ResourceLibraries, FilesThatAreNotDllImagesAreRefused)
{
    ScratchDir scratch;
    std::string no_dll_bit = build_image(false, 0x0102, THEME);
    std::string bad_magic = build_image(false, 0x2102, THEME);
    put16(bad_magic, 88, 0x107);
    std::string no_header = build_image(false, 0x2102, THEME);
    put32(no_header, 60, 0);
    std::string not_pe = build_image(false, 0x2102, THEME);
    not_pe[64] = 'N';
    const std::string cases[] = {no_dll_bit, bad_magic, no_header, not_pe, "MZ", "plain text file"};
    for (const std::string& bytes : cases) {
        ASSERT_TRUE(write_file(scratch / "x.dll", bytes));
        EXPECT_EQ(resource_dll_is_dll_image((scratch / "x.dll").c_str(), nullptr), 0);
        EXPECT_EQ(resource_dll_load((scratch / "x.dll").c_str()), nullptr);
    }
    EXPECT_EQ(resource_dll_load((scratch / "missing.dll").c_str()), nullptr);
}

TEST(ResourceLibraries, DamagedImagesGiveNothing)
{
    ScratchDir scratch;
    const std::string good = build_image(false, 0x2102, THEME);
    // The section: root 0, type directory 24, language directories 64,
    // data entries 136, names 184.
    const size_t section = SECTION_OFFSET;
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const Damage damages[] = {
        {"section beyond the file", 88 + 224 + 20, 0x7FFFFF00},
        {"table outside the section", 88 + 96 + 16, 0x9000},
        {"type entry beyond the image", section + 20, 0x80FFFFF0},
        {"type entry to a data entry", section + 20, 24},
        {"name length beyond the image", section + 184, 0x7FFF},
        {"language entry to a subdirectory", section + 24 + 16 + 24 + 20, 0x80000000u},
        {"data beyond the image", section + 136 + 4, 0x7FFFFFF},
        {"data address below the section", section + 136, 0x10},
        {"counts beyond the image", section + 24 + 14, 0xFFFF},
    };
    for (const Damage& d : damages) {
        std::string image = good;
        put32(image, d.at, d.value);
        const std::string path = scratch / "damaged.dll";
        ASSERT_TRUE(write_file(path, image));
        ResourceDll* library = resource_dll_load(path.c_str());
        ASSERT_NE(library, nullptr) << d.what;
        EXPECT_EQ(fetch(library, "ORVO4.SDF"), "<none>") << d.what;
        std::string names;
        const ResourceDllEnumCallback callback{collect, &names, 0};
        resource_dll_enumerate(library, resource_id(RESOURCE_TYPE_RCDATA), &callback);
        resource_dll_unload(&library);
    }
}

TEST(ResourceLibraries, AFileCutUnderItsMappingIsReopened)
{
    ScratchDir scratch;
    const std::string path = scratch / "cut.dll";
    const long page = sysconf(_SC_PAGESIZE);
    std::vector<Res> big = THEME;
    big.push_back({u"", 200, std::string(static_cast<size_t>(page) * 4, 'b')});
    ASSERT_TRUE(write_file(path, build_image(false, 0x2102, big)));
    ResourceDll* library = resource_dll_load(path.c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(fetch(library, "#200").size(), static_cast<size_t>(page) * 4);
    ASSERT_EQ(truncate(path.c_str(), page), 0);
    std::string result;
    const std::string said = captured_stderr([&] { result = fetch(library, "#200"); });
    EXPECT_EQ(said, "EXCEPTION_IN_PAGE_ERROR, count = 10\n");
    EXPECT_EQ(result, "<none>"); // the reopened, shorter file no longer holds it
    EXPECT_EQ(fetch(library, "ORVO4.SDF"), "[style]\ncolour=1\n");
    resource_dll_unload(&library);
}

// Enumerating walks the mapped image as fetching does: a library cut to
// nothing under its mapping fails the enumeration instead of ending the
// process, and calls back with nothing.
TEST(ResourceLibraries, EnumeratingAFileCutUnderItsMappingFails)
{
    ScratchDir scratch;
    const std::string path = scratch / "cut.dll";
    ASSERT_TRUE(write_file(path, build_image(false, 0x2102, THEME)));
    ForkResult result = run_in_child([&] {
        ResourceDll* library = resource_dll_load(path.c_str());
        if (library == nullptr)
            return 10;
        if (truncate(path.c_str(), 0) != 0)
            return 11;
        std::string names;
        const ResourceDllEnumCallback callback{collect, &names, 0};
        const int32_t count = resource_dll_enumerate(library, resource_id(RESOURCE_TYPE_RCDATA), &callback);
        resource_dll_unload(&library);
        if (count != -1)
            return 12;
        return names.empty() ? 0 : 13;
    });
    EXPECT_EQ(result.signal, 0) << "the enumeration ended the process";
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "EXCEPTION_IN_PAGE_ERROR, count = 10\n");
}

TEST(ResourceLibraries, TheOverrideFolderSubstitutesLibrariesOfTheSameName)
{
    ScratchDir scratch;
    ASSERT_EQ(mkdir((scratch / "override").c_str(), 0700), 0);
    ASSERT_TRUE(write_file(scratch / "theme.dll", build_image(false, 0x2102, THEME)));
    ASSERT_TRUE(write_file(scratch / "other.dll", build_image(false, 0x2102, THEME)));
    ASSERT_TRUE(write_file(scratch / "override/theme.dll", build_image(true, 0x2102, {{u"", 110, "overridden"}})));
    ForkResult result = run_in_child([&] {
        setenv("RESOURCE_DLL_PATH", (scratch / "override").c_str(), 1);
        ResourceDll* substituted = resource_dll_load((scratch / "theme.dll").c_str());
        ResourceDll* plain = resource_dll_load((scratch / "other.dll").c_str());
        if (substituted == nullptr || plain == nullptr)
            return 10;
        if (std::string(substituted->name) != scratch / "override/theme.dll")
            return 11;
        if (fetch(substituted, "#110") != "overridden")
            return 13;
        if (fetch(plain, "#110") != "resource one hundred and ten")
            return 12;
        return 0;
    });
    EXPECT_EQ(result.exit_code, 0) << result.err;
}
