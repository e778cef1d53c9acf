/*
 * Checks a reader of resources in PE library files against small images built in memory and
 * written to a scratch folder. A test loads an image, fetches resources by name or number or
 * enumerates them through a callback, then unloads it. Some tests refuse or damage images, others
 * shorten the file while it is mapped, and the last redirects loading to an override folder. Steps
 * that could end the process or change its environment run in a child, whose exit code names the
 * failing step.
 */
#include "coretools/messages/qor_resdll.h"
#include "tests/coretools/files/dka_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/pe_image.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using pe_image::build_image;
using pe_image::put16;
using pe_image::put32;
using pe_image::SECTION_OFFSET;
using pe_image::Res;

// Two named resources and one known only by the number 110. The fixed offsets in the damage test
// fit these three entries, so adding or removing one moves them.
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

// Appends the name and a semicolon to the string given as callback data, so one comparison checks
// both the names and their order.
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
        // 0x2102 includes the DLL bit 0x2000; the refusal test clears just that bit by using
        // 0x0102.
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
        // A number can be given as "#110" or through resource_id. "#1x" is not a number and finds
        // nothing, and neither does "ORVO4", which is only the start of a name.
        EXPECT_EQ(fetch(library, "#110"), "resource one hundred and ten");
        EXPECT_EQ(fetch(library, resource_id(110)), "resource one hundred and ten");
        EXPECT_EQ(fetch(library, "#111"), "<none>");
        EXPECT_EQ(fetch(library, "ORVO4"), "<none>");
        EXPECT_EQ(fetch(library, "ORVO4.SDF", 2), "<none>");
        EXPECT_EQ(fetch(library, "#1x"), "<none>");
        std::string names;
        const ResourceDllEnumCallback callback{collect, &names, 0};
        // Two, not three: the resource known only by its number is not reported here.
        EXPECT_EQ(resource_dll_enumerate(library, resource_id(RESOURCE_TYPE_RCDATA), &callback), 2);
        EXPECT_EQ(names, "ORVO4.SDF;ORVO4/ICON.PNG;");
        EXPECT_EQ(library->methods->bitmap(library, resource_id(1)), nullptr);
        // Unloading takes the address of the pointer and sets it to null, so the caller keeps no
        // stale handle.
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
    // The PE signature starts at 64, followed by a 20-byte file header, so the optional header and
    // its magic are at 64 + 4 + 20 = 88. 0x107 is neither the 32-bit nor the 64-bit magic.
    put16(bad_magic, 88, 0x107);
    std::string no_header = build_image(false, 0x2102, THEME);
    // Offset 60 of the leading DOS header holds the position of the PE signature.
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
    // Offsets into a 32-bit image: the optional header is at 88 and 224 bytes long, so the first
    // section header is at 312 and its file position at 332. The data directories start 96 bytes
    // into the optional header, and the third is the resource table. In a resource directory a
    // 16-byte header precedes 8-byte entries, whose second half is an offset with the top bit set
    // for a subdirectory.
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
        // The damage does not stop the load, so fetching and enumerating must do their own range
        // checks.
        ASSERT_NE(library, nullptr) << d.what;
        EXPECT_EQ(fetch(library, "ORVO4.SDF"), "<none>") << d.what;
        std::string names;
        const ResourceDllEnumCallback callback{collect, &names, 0};
        // The count is left open; the call only has to return without reading outside the image.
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
    // Four pages of data reach past the first page, so cutting the file to one page leaves mapped
    // pages with no file behind them, and touching those raises a bus error.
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
    // An unhandled fault would kill the whole test program; in a child it shows up as a signal in
    // the result.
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
        // Failure is -1, which keeps it apart from 0 for a library with nothing to report.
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
    // The substitute differs in width and in the text of resource 110, so the fetched text shows
    // which file was loaded.
    ASSERT_TRUE(write_file(scratch / "override/theme.dll", build_image(true, 0x2102, {{u"", 110, "overridden"}})));
    ForkResult result = run_in_child([&] {
        // Set in the child only, so the other tests never see the override folder.
        setenv("RESOURCE_DLL_PATH", (scratch / "override").c_str(), 1);
        ResourceDll* substituted = resource_dll_load((scratch / "theme.dll").c_str());
        ResourceDll* plain = resource_dll_load((scratch / "other.dll").c_str());
        if (substituted == nullptr || plain == nullptr)
            return 10;
        // The library's name is the path actually opened, not the one asked for. other.dll has no
        // namesake in the folder and loads from its own place.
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
