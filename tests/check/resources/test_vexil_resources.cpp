// The check program's resource table: the four built resources in the test
// program's module and in gpucheck's image, the failures of absent ones,
// and the message file the build writes, loaded by the message system.
#include <elf.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coretools/messages/msg_files.h"
#include "coretools/messages/msg_format.h"
#include "coretools/paths/qor_search_paths.h"
#include "coretools/services/ct_diag.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_resource.h"
#include "tests/coretools/messages/msg_test_files.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/wide_test_text.h"

namespace {

// Checks that four resource files arrive byte for byte where they are embedded, and that the
// message file among them can be used. One table of types, ids and files drives both comparisons:
// through the resource calls for the test program's own module, and through the ELF symbol table
// for gpucheck's image, which is read as a file and not run. The last test loads the message file
// in a child process and formats two messages from it.
struct BuiltResource {
    uint16_t type;
    uint16_t id;
    std::string file;
};

const std::string RESOURCE_DIR = ZV_CHECK_RESOURCE_DIR;
const std::string RESOURCE_SOURCE_DIR = ZV_CHECK_RESOURCE_SOURCE_DIR;

// The order is part of the contract: the position in this list is the number in the symbol
// vexil_resource_N, so a new entry must go where the image has it.
std::vector<BuiltResource> built_resources()
{
    return {
        {259, 110, RESOURCE_DIR + "/orvo4.dll"},
        {257, 103, RESOURCE_DIR + "/Vexil.cmp"},
        {256, 101, RESOURCE_SOURCE_DIR + "/VexilDlg.res"},
        {256, 102, RESOURCE_SOURCE_DIR + "/VexilAbout.res"},
    };
}

// The bytes of an ELF program's hidden symbol name up to the symbol
// name_end, read through its section table; empty when either is missing.
std::string elf_symbol_bytes(const std::string& image, const std::string& name)
{
    if (image.size() < sizeof(Elf64_Ehdr))
        return {};
    Elf64_Ehdr header;
    // Headers and symbols are copied out with memcpy because bytes in a string need not be aligned
    // for these structs.
    std::memcpy(&header, image.data(), sizeof header);
    // Accepts 64-bit ELF only, and requires the section table to end within the image before it is
    // copied.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shoff + uint64_t{header.e_shnum} * sizeof(Elf64_Shdr) > image.size())
        return {};
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), image.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    uint64_t begin = 0;
    uint64_t end = 0;
    for (const Elf64_Shdr& table : sections) {
        if (table.sh_type != SHT_SYMTAB || table.sh_link >= sections.size())
            continue;
        // A symbol table's sh_link is the index of the section that holds its names.
        const Elf64_Shdr& names = sections[table.sh_link];
        for (uint64_t at = table.sh_offset; at + sizeof(Elf64_Sym) <= table.sh_offset + table.sh_size;
             at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, image.data() + at, sizeof symbol);
            const char* symbol_name = image.data() + names.sh_offset + symbol.st_name;
            // Whole names are compared, so "vexil_resource_1" does not match "vexil_resource_10".
            if (name == symbol_name)
                begin = symbol.st_value;
            else if (name + "_end" == symbol_name)
                end = symbol.st_value;
        }
    }
    for (const Elf64_Shdr& section : sections) {
        // Looks for the section that holds the whole range and has bytes in the file. A start
        // symbol not found leaves begin at 0, and an end symbol not found leaves end below begin;
        // both are refused here.
        if (section.sh_type != SHT_PROGBITS || begin < section.sh_addr || end > section.sh_addr + section.sh_size ||
            begin == 0 || end < begin)
            continue;
        // Symbol values are addresses, so the distance into the section is added to its file
        // offset: address 0x5010 in a section at 0x5000 stored at 0x4000 gives 0x4010.
        return image.substr(section.sh_offset + (begin - section.sh_addr), end - begin);
    }
    return {};
}

} // namespace

TEST(VexilResources, TheProgramsModuleCarriesTheBuiltBytes)
{
    PlatModuleRecord* program = plat_get_module_handle_w(nullptr);
    ASSERT_NE(program, nullptr);
    for (const BuiltResource& resource : built_resources()) {
        const std::string expected = read_file(resource.file);
        ASSERT_FALSE(expected.empty()) << resource.file;
        // A null module must find the same resources as the program's own handle.
        for (PlatModuleRecord* module : {program, static_cast<PlatModuleRecord*>(nullptr)}) {
            const PlatHrsrc found =
                plat_find_resource_w(module, plat_make_int_resource(resource.id), plat_make_int_resource(resource.type));
            ASSERT_NE(found, nullptr) << resource.type << "/" << resource.id;
            const uint32_t size = plat_sizeof_resource(module, found);
            const void* bytes = plat_lock_resource(plat_load_resource(module, found));
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(size, expected.size()) << resource.file;
            // The size is passed because the bytes may contain zeros, at which a plain C string
            // would end.
            EXPECT_EQ(std::string(static_cast<const char*>(bytes), size), expected) << resource.file;
        }
    }
    struct Missing {
        uint16_t type;
        uint16_t id;
        uint32_t error;
    };
    // Type 257 exists with id 103, so only its name is unknown. Types 258 and 300 have no entry at
    // all, and that 110 exists under 259 does not help.
    const Missing missing[] = {
        {257, 107, PLAT_ERROR_RESOURCE_NAME_NOT_FOUND}, // a translated message file: none shipped
        {258, 105, PLAT_ERROR_RESOURCE_TYPE_NOT_FOUND}, // no dialog translation at all
        {300, 110, PLAT_ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const Missing& absent : missing) {
        // Cleared first, so that an error left by an earlier call cannot pass for this one.
        plat_set_last_error(0);
        EXPECT_EQ(plat_find_resource_w(nullptr, plat_make_int_resource(absent.id), plat_make_int_resource(absent.type)),
                  nullptr);
        EXPECT_EQ(plat_get_last_error(), absent.error) << absent.type << "/" << absent.id;
    }
}

TEST(VexilResources, TheCheckProgramsImageCarriesTheSameBytes)
{
    const std::string image = read_file(GPUCHECK_PATH);
    ASSERT_FALSE(image.empty());
    const std::vector<BuiltResource> resources = built_resources();
    for (size_t i = 0; i < resources.size(); ++i) {
        // A symbol that is not found gives an empty string, which differs from the file's contents
        // and fails below.
        const std::string carried = elf_symbol_bytes(image, "vexil_resource_" + std::to_string(i));
        EXPECT_EQ(carried, read_file(resources[i].file)) << resources[i].file;
    }
}

TEST(VexilResources, TheMessageFileLoadsAndFormatsItsTwoMessages)
{
    const std::string built = read_file(RESOURCE_DIR + "/Vexil.cmp");
    EXPECT_EQ(built.size(), 234u);
    EXPECT_EQ(built, msg_test_vexil_file());

    // The message system starts once per process: in a child.
    ScratchDir folder;
    ASSERT_TRUE(write_file(folder / "Vexil.cmp", built));
    // Only the last of the five indexed files is in the folder; the other four rely on run mode 0.
    ASSERT_TRUE(write_file(folder / "Vexil_msg.ndx", "message.cmp\ncoreutils.cmp\nui.cmp\nui_comdlg.cmp\nVexil.cmp"));
    const ForkResult child = run_in_child([&folder] {
        set_run_mode(0); // the program's: files of the index that are not found pass silently
        const std::u16string path = wide(folder.path());
        // Both directories are set before msg_init, which has to find the index and the files it
        // lists.
        qor_search_component_set(u"QOR_TEXT_DIR", path.c_str());
        qor_search_component_set(u"QOR_NDX_DIR", path.c_str());
        msg_init(u"Vexil_msg");
        char16_t message[127];
        char16_t title[80];
        // The child reports through its exit code and its output, so a failed format returns 1 and
        // the parent checks both.
        if (msg_fmt_id(message, 127, 0x9645001, "5.0.3.0") == nullptr || msg_fmt_id(title, 80, 0x9645002) == nullptr)
            return 1;
        std::printf("%s|%s", narrow(message).c_str(), narrow(title).c_str());
        return 0;
    });
    EXPECT_EQ(child.exit_code, 0) << child.err;
    EXPECT_EQ(child.out, "We could not run Orvo 5.0.3.0 which is installed on your machine.\n"
                         "Please try and run Orvo manually.|Cannot Run Orvo");
}
