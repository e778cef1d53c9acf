/*
 * Tests of turning addresses into modules, functions, source files and lines, and of making
 * mangled names readable. A session answers for modules registered with it, so the session tests
 * take the process's modules from list_modules and register them before asking. The landmark in
 * this program is known_function; for the search path it is a library opened with dlopen, whose
 * line data sits in a separate file. The undecoration test needs no session.
 */
#include "platform/plat_symbols.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "platform/plat_lasterror.h"
#include "tests/support/test_paths.h"

namespace {

// Stays 0 until known_function has run, so the line check has to call the function first.
int s_known_line = 0;

__attribute__((noinline)) int known_function(int value)
{
    // The function records its own line, so edits elsewhere in the file do not upset the line
    // check.
    s_known_line = __LINE__;
    return value * 3 + 1;
}

struct Listed {
    std::string path;
    std::string name;
    PlatModule module;
};

// Each path and name is copied into strings of the list, so a module can be registered after the
// enumeration has ended. The pointers in a Listed refer to its own strings; a copied Listed would
// still point at the strings of its source.
std::vector<Listed> list_modules()
{
    std::vector<Listed> modules;
    plat_process_modules(
        [](const PlatModule* module, void* data) {
            static_cast<std::vector<Listed>*>(data)->push_back(Listed{module->image_path, module->module_name, *module});
            return true;
        },
        &modules);
    // The pointers are set only once the vector has stopped growing. Growth moves the elements,
    // and a short string keeps its characters inside the object, so a pointer taken earlier could
    // dangle. Returning the vector leaves the elements where they are.
    for (Listed& listed : modules) {
        listed.module.image_path = listed.path.c_str();
        listed.module.module_name = listed.name.c_str();
    }
    return modules;
}

bool ends_with(const std::string& text, const std::string& end)
{
    // The length is tested first because the subtraction is unsigned: for a text of 3 and an end
    // of 5 characters it would wrap to a huge position, and compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(PlatSymbols, ModuleListStartsWithTheProgram)
{
    const std::vector<Listed> modules = list_modules();
    ASSERT_GE(modules.size(), 2u);
    EXPECT_EQ(modules[0].name, "test_platform");
    EXPECT_TRUE(ends_with(modules[0].path, "/test_platform")) << modules[0].path;
    const auto code = reinterpret_cast<uintptr_t>(&known_function);
    EXPECT_GE(code, modules[0].module.base);
    // The module's range is half open: base belongs to it, base + size does not.
    EXPECT_LT(code, modules[0].module.base + modules[0].module.size);
    bool have_libc = false;
    for (const Listed& listed : modules) {
        EXPECT_EQ(listed.path[0], '/') << listed.path;
        have_libc = have_libc || listed.name == "libc.so.6";
    }
    EXPECT_TRUE(have_libc);
}

TEST(PlatSymbols, SessionNamesFunctionsLinesAndModules)
{
    // The call also fills s_known_line for the line check further down; 1 * 3 + 1 gives 4.
    EXPECT_EQ(known_function(1), 4);
    PlatSymbols* symbols = plat_symbols_open("/nowhere;/also/nowhere");
    ASSERT_NE(symbols, nullptr);
    EXPECT_STREQ(plat_symbols_search_path(symbols), "/nowhere;/also/nowhere");
    const std::vector<Listed> modules = list_modules();
    for (const Listed& listed : modules)
        EXPECT_TRUE(plat_symbols_register(symbols, &listed.module)) << listed.path;

    // An address 4 bytes into the function shows that the lookup finds the function around an
    // address and not just an exact start. The same 4 comes back as the offset.
    const auto* address = reinterpret_cast<const uint8_t*>(&known_function) + 4;
    PlatSymbolModule module{};
    ASSERT_TRUE(plat_symbols_module(symbols, address, &module));
    EXPECT_STREQ(module.module_name, "test_platform");
    EXPECT_EQ(module.kind, PLAT_SYM_FULL);
    EXPECT_TRUE(ends_with(module.image_path, "/test_platform")) << module.image_path;
    EXPECT_EQ(module.base, modules[0].module.base);

    const char* name = nullptr;
    uint64_t offset = 0;
    ASSERT_TRUE(plat_symbols_function(symbols, address, &name, &offset));
    char readable[256];
    ASSERT_TRUE(plat_symbols_undecorate(name, readable, sizeof readable, false));
    EXPECT_STREQ(readable, "(anonymous namespace)::known_function(int)");
    EXPECT_EQ(offset, 4u);

    const char* file = nullptr;
    uint32_t line = 0;
    ASSERT_TRUE(plat_symbols_line(symbols, address, &file, &line, &offset));
    EXPECT_TRUE(ends_with(file, "/test_plat_symbols.cpp")) << file;
    // Code this near the start may be credited to the signature or to the body. Two lines either
    // way reach from the signature to the closing brace.
    EXPECT_GE(static_cast<int>(line), s_known_line - 2);
    EXPECT_LE(static_cast<int>(line), s_known_line + 2);

    EXPECT_FALSE(plat_symbols_module(symbols, reinterpret_cast<const void*>(16), &module));
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_MOD_NOT_FOUND);
    EXPECT_FALSE(plat_symbols_function(symbols, reinterpret_cast<const void*>(16), &name, &offset));

    // The address range is made up and plays no part in the expected error, which comes from the
    // path that does not exist.
    const PlatModule missing{"/no/such/module.so", "module.so", 0x1000, 0x1000, 0x1000};
    EXPECT_FALSE(plat_symbols_register(symbols, &missing));
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_FILE_NOT_FOUND);
    plat_symbols_close(symbols);
    plat_symbols_close(nullptr);
}

TEST(PlatSymbols, UndecoratesWholeDeclarationsOrNamesOnly)
{
    struct Case {
        const char* mangled;
        const char* full;
        const char* name;
    };
    // The name form drops the parameter list and what follows it, such as the lambda's const, but
    // keeps the return type of a template. Cutting at the first parenthesis would not do:
    // ns::A::operator()() would lose the parentheses that belong to the operator's name. A name
    // that is not mangled, such as main, comes back unchanged.
    const Case cases[] = {
        {"_ZN2ns3fooEi", "ns::foo(int)", "ns::foo"},
        {"_ZN2ns1AclEv", "ns::A::operator()()", "ns::A::operator()"},
        {"_ZN2ns1AltERKS0_", "ns::A::operator<(ns::A const&)", "ns::A::operator<"},
        {"_ZN2ns1fIiEEvT_", "void ns::f<int>(int)", "void ns::f<int>"},
        {"_ZN12_GLOBAL__N_14walkEi", "(anonymous namespace)::walk(int)", "(anonymous namespace)::walk"},
        {"_ZZ4mainENKUliE_clEi", "main::{lambda(int)#1}::operator()(int) const", "main::{lambda(int)#1}::operator()"},
        {"main", "main", "main"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        char out[128];
        ASSERT_TRUE(plat_symbols_undecorate(c.mangled, out, sizeof out, false));
        EXPECT_STREQ(out, c.full) << c.mangled;
        ASSERT_TRUE(plat_symbols_undecorate(c.mangled, out, sizeof out, true));
        EXPECT_STREQ(out, c.name) << c.mangled;
    }
    // Five bytes hold four characters and the terminator, so ns::foo(int) is cut to ns:: and the
    // call still succeeds. A null name or a size of 0 is a failure instead.
    char small[5];
    ASSERT_TRUE(plat_symbols_undecorate("_ZN2ns3fooEi", small, sizeof small, false));
    EXPECT_STREQ(small, "ns::");
    EXPECT_FALSE(plat_symbols_undecorate(nullptr, small, sizeof small, false));
    EXPECT_FALSE(plat_symbols_undecorate("main", small, 0, false));
}

} // namespace

TEST(PlatSymbols, SeparateDebuggingFilesAreFoundAlongTheSearchPath)
{
    void* library = dlopen(ZV_SPLIT_SYMBOLS_LIBRARY, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    const void* function = dlsym(library, "split_symbols_function");
    ASSERT_NE(function, nullptr);
    const std::vector<Listed> modules = list_modules();
    // Points into modules, so that vector must stay alive and unchanged until the loop below is
    // done.
    const Listed* split = nullptr;
    for (const Listed& listed : modules) {
        if (listed.name == "libplat_symbols_split.so")
            split = &listed;
    }
    ASSERT_NE(split, nullptr);
    // The first round searches only a folder that does not exist; the second lists the real folder
    // after it, so the search has to go on past the useless entry. The module is found in both
    // rounds, and only the line depends on the path.
    for (const bool along_path : {false, true}) {
        // The joined string is a temporary that lives just until this statement ends, which covers
        // the call.
        PlatSymbols* symbols = plat_symbols_open(along_path ? (std::string("/nowhere;") + ZV_SPLIT_SYMBOLS_FOLDER).c_str() : "/nowhere");
        ASSERT_NE(symbols, nullptr);
        ASSERT_TRUE(plat_symbols_register(symbols, &split->module));
        PlatSymbolModule module{};
        ASSERT_TRUE(plat_symbols_module(symbols, function, &module));
        const char* file = nullptr;
        uint32_t line = 0;
        const bool has_line = plat_symbols_line(symbols, function, &file, &line, nullptr);
        EXPECT_EQ(has_line, along_path);
        if (along_path) {
            EXPECT_TRUE(ends_with(file, "/split_symbols.c")) << file;
            EXPECT_TRUE(ends_with(module.symbol_file, "/symbols/libplat_symbols_split.debug")) << module.symbol_file;
        }
        plat_symbols_close(symbols);
    }
    dlclose(library);
}
