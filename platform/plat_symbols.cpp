// The symbol engine over elfutils' libdwfl: modules are reported by their
// files and load bias, symbols come from the images' symbol tables and
// lines from their DWARF data or separate debugging files. The dynamic
// linker's list gives the loaded modules.
#include "platform/plat_symbols.h"

#include "platform/internal/plat_optional_library.h"
#include "platform/plat_lasterror.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <gelf.h>
#include <link.h>
#include <mutex>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The entry points of elfutils' libdw (and of libelf beneath it), loaded
// on first use: only a traceback needs them, so programs that never write
// one do not pay for loading five libraries at start-up.
struct Libdw {
    decltype(&::dwfl_addrmodule) dwfl_addrmodule;
    decltype(&::dwfl_begin) dwfl_begin;
    decltype(&::dwfl_end) dwfl_end;
    decltype(&::dwfl_lineinfo) dwfl_lineinfo;
    decltype(&::dwfl_linux_proc_find_elf) dwfl_linux_proc_find_elf;
    decltype(&::dwfl_module_addrinfo) dwfl_module_addrinfo;
    decltype(&::dwfl_module_getdwarf) dwfl_module_getdwarf;
    decltype(&::dwfl_module_getelf) dwfl_module_getelf;
    decltype(&::dwfl_module_getsrc) dwfl_module_getsrc;
    decltype(&::dwfl_module_getsymtab) dwfl_module_getsymtab;
    decltype(&::dwfl_module_info) dwfl_module_info;
    decltype(&::dwfl_offline_section_address) dwfl_offline_section_address;
    decltype(&::dwfl_report_begin_add) dwfl_report_begin_add;
    decltype(&::dwfl_report_elf) dwfl_report_elf;
    decltype(&::dwfl_report_end) dwfl_report_end;
    decltype(&::dwfl_standard_find_debuginfo) dwfl_standard_find_debuginfo;
    decltype(&::dwfl_module_nextcu) dwfl_module_nextcu;
    decltype(&::dwarf_haspc) dwarf_haspc;
    decltype(&::dwarf_getsrc_die) dwarf_getsrc_die;
    decltype(&::dwarf_linesrc) dwarf_linesrc;
    decltype(&::dwarf_lineno) dwarf_lineno;
    decltype(&::dwarf_lineaddr) dwarf_lineaddr;
    decltype(&::elf_nextscn) elf_nextscn;
    decltype(&::gelf_getshdr) gelf_getshdr;
};
// load_libdw fills this table once, and afterwards it is only read, so calls through it need no
// lock. The entries are null until then. A session exists only after plat_symbols_open saw
// load_libdw succeed, so functions that hold a non-null session may call through the table without
// asking again.
Libdw s_dw;

bool load_libdw()
{
    static std::once_flag s_once;
    static bool s_loaded = false;
    // Threads that arrive during the first load wait here until it has ended. A failure is
    // remembered too: the lambda returns normally, so the load is not tried again and later calls
    // get the same false.
    std::call_once(s_once, [] {
        PlatOptionalCalls library("libdw.so.1");
        if (!library.found())
            return;
        library.take(s_dw.dwfl_addrmodule, "dwfl_addrmodule");
        library.take(s_dw.dwfl_begin, "dwfl_begin");
        library.take(s_dw.dwfl_end, "dwfl_end");
        library.take(s_dw.dwfl_lineinfo, "dwfl_lineinfo");
        library.take(s_dw.dwfl_linux_proc_find_elf, "dwfl_linux_proc_find_elf");
        library.take(s_dw.dwfl_module_addrinfo, "dwfl_module_addrinfo");
        library.take(s_dw.dwfl_module_getdwarf, "dwfl_module_getdwarf");
        library.take(s_dw.dwfl_module_getelf, "dwfl_module_getelf");
        library.take(s_dw.dwfl_module_getsrc, "dwfl_module_getsrc");
        library.take(s_dw.dwfl_module_getsymtab, "dwfl_module_getsymtab");
        library.take(s_dw.dwfl_module_info, "dwfl_module_info");
        library.take(s_dw.dwfl_offline_section_address, "dwfl_offline_section_address");
        library.take(s_dw.dwfl_report_begin_add, "dwfl_report_begin_add");
        library.take(s_dw.dwfl_report_elf, "dwfl_report_elf");
        library.take(s_dw.dwfl_report_end, "dwfl_report_end");
        library.take(s_dw.dwfl_standard_find_debuginfo, "dwfl_standard_find_debuginfo");
        library.take(s_dw.dwfl_module_nextcu, "dwfl_module_nextcu");
        library.take(s_dw.dwarf_haspc, "dwarf_haspc");
        library.take(s_dw.dwarf_getsrc_die, "dwarf_getsrc_die");
        library.take(s_dw.dwarf_linesrc, "dwarf_linesrc");
        library.take(s_dw.dwarf_lineno, "dwarf_lineno");
        library.take(s_dw.dwarf_lineaddr, "dwarf_lineaddr");
        library.take(s_dw.elf_nextscn, "elf_nextscn");
        library.take(s_dw.gelf_getshdr, "gelf_getshdr");
        // Success is taken from the answer after the last take, not from the one above, which came
        // before any entry was asked for.
        s_loaded = library.found();
    });
    return s_loaded;
}

} // namespace

// One symbol session. libdwfl keeps the address of callbacks, and callbacks holds the address of
// debuginfo_path, so the object must not move or be copied while dwfl is open.
struct PlatSymbols {
    Dwfl_Callbacks callbacks;
    char* debuginfo_path; // null: the host's own places
    Dwfl* dwfl;
    std::string search_path;
    // The non-empty parts of search_path in their order. They are filled before dwfl_begin and
    // only read by find_debuginfo.
    std::vector<std::string> search_folders;
};

namespace {

// base is where the lowest segment lies in memory; bias is what the loader added to the addresses
// in the file. A program linked at 0x400000 and loaded there has bias 0 and base 0x400000, while a
// library whose first segment is at 0 has both equal.
struct LoadedModule {
    std::string path;
    uintptr_t base;
    uint64_t size;
    uintptr_t bias;
};

// Called by dl_iterate_phdr for one loaded image. It returns 0 even for an image it leaves out,
// because any other value would end the iteration.
int collect_module(dl_phdr_info* info, size_t, void* data)
{
    auto* modules = static_cast<std::vector<LoadedModule>*>(data);
    std::string path = info->dlpi_name ? info->dlpi_name : "";
    if (path.empty() && modules->empty()) {
        // The program itself has no name in the list.
        char buffer[4096];
        // readlink writes no terminator, so the path is built from the returned length.
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length <= 0)
            return 0;
        path.assign(buffer, static_cast<size_t>(length));
    }
    // An entry without an absolute path, such as the kernel's vdso, has no file that symbols could
    // be read from. plat_process_modules also relies on the slash being there.
    if (path.empty() || path[0] != '/')
        return 0;
    // The start values make low greater than high when there is no loadable segment. Segments at 0
    // with size 0x1000 and at 0x3000 with size 0x800 give low 0 and high 0x3800, so the size
    // includes the gap between them.
    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        low = std::min<uintptr_t>(low, header.p_vaddr);
        high = std::max<uintptr_t>(high, header.p_vaddr + header.p_memsz);
    }
    if (low > high)
        return 0;
    modules->push_back(LoadedModule{path, info->dlpi_addr + low, high - low, info->dlpi_addr});
    return 0;
}

// After the host's own places, a separate debugging file is looked for by
// its link name in each folder of the session's search path.
int find_debuginfo(Dwfl_Module* module, void** userdata, const char* module_name, Dwarf_Addr base,
                   const char* file_name, const char* debuglink_file, GElf_Word debuglink_crc,
                   char** debuginfo_file_name)
{
    const int found = s_dw.dwfl_standard_find_debuginfo(module, userdata, module_name, base, file_name, debuglink_file,
                                                   debuglink_crc, debuginfo_file_name);
    // A result of 0 or more is an open descriptor. The folders can be tried only when the image
    // names a debugging file and plat_symbols_register has stored the session in the module's user
    // data.
    if (found >= 0 || !debuglink_file || !userdata || !*userdata)
        return found;
    const auto* symbols = static_cast<const PlatSymbols*>(*userdata);
    for (const std::string& folder : symbols->search_folders) {
        const std::string candidate = folder + "/" + debuglink_file;
        const int descriptor = open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0) {
            *debuginfo_file_name = strdup(candidate.c_str());
            // The descriptor stays open on purpose: it passes to libdwfl together with the
            // allocated name.
            return descriptor;
        }
    }
    return -1;
}

// DWARF data counts as a full table. Asking for it makes libdwfl look for a separate debugging
// file, so this call can reach find_debuginfo and open files.
bool has_full_symbol_table(Dwfl_Module* module)
{
    Dwarf_Addr bias = 0;
    if (s_dw.dwfl_module_getdwarf(module, &bias))
        return true;
    Elf* elf = s_dw.dwfl_module_getelf(module, &bias);
    // Without DWARF data, the image's own section list decides. Stripping removes SHT_SYMTAB but
    // leaves the dynamic symbols, which are a section of another type and do not count here.
    for (Elf_Scn* section = elf ? s_dw.elf_nextscn(elf, nullptr) : nullptr; section; section = s_dw.elf_nextscn(elf, section)) {
        GElf_Shdr header;
        if (s_dw.gelf_getshdr(section, &header) && header.sh_type == SHT_SYMTAB)
            return true;
    }
    return false;
}

// Copies at most size - 1 bytes and always terminates. size must not be 0, since size - 1 would
// wrap; plat_symbols_undecorate checks that. A length of 10 with size 8 keeps 7 bytes and puts the
// terminator at out[7].
void copy_cut(const char* text, size_t length, char* out, size_t size)
{
    const size_t kept = length < size - 1 ? length : size - 1;
    std::memcpy(out, text, kept);
    out[kept] = '\0';
}

// Where the parameter list of a demangled declaration begins: the first
// '(' outside template arguments and lambda names that is not part of an
// operator's name or of "(anonymous namespace)".
size_t parameters_start(const char* text)
{
    static constexpr char ANONYMOUS[] = "(anonymous namespace)";
    int angle_depth = 0;
    int brace_depth = 0;
    for (size_t i = 0; text[i]; i++) {
        if (std::strncmp(text + i, ANONYMOUS, sizeof ANONYMOUS - 1) == 0) {
            // sizeof counts the terminator, so it is 22 for 21 characters. Adding 20 here and 1 in
            // the loop's step lands just behind the closing parenthesis.
            i += sizeof ANONYMOUS - 2;
            continue;
        }
        // The operator's own characters must not be taken for brackets or for the parameter list.
        // In "A::operator()(int)" the word starts at 3, the pair "()" at 11 is skipped, and the
        // result is 13. In "operator<<(" both '<' are passed without raising angle_depth.
        if (std::strncmp(text + i, "operator", 8) == 0) {
            i += 8;
            if (std::strncmp(text + i, "()", 2) == 0)
                i += 1;
            else
                while (text[i + 1] && std::strchr("<>=!+-*/%^&|~[],", text[i + 1]))
                    i++;
            continue;
        }
        // Parentheses inside template arguments or a "{lambda(int)#1}" are passed over while a
        // depth is above 0. For "void f<int>(int)" the result is 11, so a return type in front of
        // the name is kept.
        if (text[i] == '<')
            angle_depth++;
        else if (text[i] == '>' && angle_depth > 0)
            angle_depth--;
        else if (text[i] == '{')
            brace_depth++;
        else if (text[i] == '}' && brace_depth > 0)
            brace_depth--;
        else if (text[i] == '(' && angle_depth == 0 && brace_depth == 0)
            return i;
    }
    // A name without a parameter list, such as a variable's, is kept whole.
    return std::strlen(text);
}

} // namespace

size_t plat_process_modules(PlatModuleVisitFn* visit, void* data)
{
    std::vector<LoadedModule> modules;
    // The list is completed before the first visit, so visit runs outside the dynamic linker's
    // iteration.
    dl_iterate_phdr(collect_module, &modules);
    size_t visited = 0;
    for (const LoadedModule& loaded : modules) {
        const size_t slash = loaded.path.rfind('/');
        const std::string name = loaded.path.substr(slash + 1);
        // The texts point into this function's locals, so visit must copy what it wants to keep
        // after it returns.
        const PlatModule module{loaded.path.c_str(), name.c_str(), loaded.base, loaded.size, loaded.bias};
        // Counted before the call, so the module at which visit stops is included in the result.
        visited++;
        if (!visit(&module, data))
            break;
    }
    return visited;
}

PlatSymbols* plat_symbols_open(const char* search_path)
{
    if (!load_libdw()) {
        plat_set_last_error(PLAT_ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // The braces zero the callbacks and debuginfo_path; the null path is what selects the host's
    // own places.
    auto* symbols = new (std::nothrow) PlatSymbols{};
    if (!symbols) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    symbols->callbacks.find_elf = s_dw.dwfl_linux_proc_find_elf;
    symbols->callbacks.find_debuginfo = find_debuginfo;
    symbols->callbacks.section_address = s_dw.dwfl_offline_section_address;
    symbols->callbacks.debuginfo_path = &symbols->debuginfo_path;
    if (search_path) {
        symbols->search_path = search_path;
        size_t begin = 0;
        // Empty parts are dropped: "a;;b" gives "a" and "b". Since begin becomes end + 1, it
        // passes the size after the last part and ends the loop, also for an empty text.
        while (begin <= symbols->search_path.size()) {
            size_t end = symbols->search_path.find(';', begin);
            if (end == std::string::npos)
                end = symbols->search_path.size();
            if (end > begin)
                symbols->search_folders.push_back(symbols->search_path.substr(begin, end - begin));
            begin = end + 1;
        }
    }
    symbols->dwfl = s_dw.dwfl_begin(&symbols->callbacks);
    if (!symbols->dwfl) {
        delete symbols;
        plat_set_last_error(PLAT_ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return symbols;
}

void plat_symbols_close(PlatSymbols* symbols)
{
    if (!symbols)
        return;
    // dwfl_end comes first because the library still refers to the callbacks inside the session.
    // Names and paths handed out by the look-ups belong to the library's data and end here too.
    s_dw.dwfl_end(symbols->dwfl);
    delete symbols;
}

const char* plat_symbols_search_path(const PlatSymbols* symbols)
{
    return symbols ? symbols->search_path.c_str() : "";
}

bool plat_symbols_register(PlatSymbols* symbols, const PlatModule* module)
{
    if (!symbols || !module || !module->image_path || !module->module_name) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return false;
    }
    // Checked first so that a missing or unreadable file gives its own error; a failure in libdwfl
    // below is reported only as a bad format.
    if (access(module->image_path, R_OK) != 0) {
        plat_set_last_error_from_errno(errno);
        return false;
    }
    // The "add" form keeps the modules registered earlier, where a plain begin would start a new
    // list. The report is ended before its result is checked, so a failed module does not leave it
    // open.
    s_dw.dwfl_report_begin_add(symbols->dwfl);
    Dwfl_Module* reported =
        s_dw.dwfl_report_elf(symbols->dwfl, module->module_name, module->image_path, -1, module->bias, false);
    s_dw.dwfl_report_end(symbols->dwfl, nullptr, nullptr);
    if (!reported) {
        plat_set_last_error(PLAT_ERROR_BAD_EXE_FORMAT);
        return false;
    }
    // libdwfl gives the address of the module's user data slot. Storing the session there is what
    // lets find_debuginfo reach search_folders when debugging data is first wanted.
    void** userdata = nullptr;
    s_dw.dwfl_module_info(reported, &userdata, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (userdata)
        *userdata = symbols;
    return true;
}

bool plat_symbols_module(PlatSymbols* symbols, const void* address, PlatSymbolModule* module)
{
    Dwfl_Module* found =
        symbols && module ? s_dw.dwfl_addrmodule(symbols->dwfl, reinterpret_cast<Dwarf_Addr>(address)) : nullptr;
    if (!found) {
        plat_set_last_error(PLAT_ERROR_MOD_NOT_FOUND);
        return false;
    }
    // This must come before dwfl_module_info: looking for symbols makes libdwfl open the main and
    // debugging files, and it reports only the names of files it has found so far.
    const int32_t kind = has_full_symbol_table(found) ? PLAT_SYM_FULL
                         : s_dw.dwfl_module_getsymtab(found) > 0 ? PLAT_SYM_EXPORTED
                                                            : PLAT_SYM_NONE;
    Dwarf_Addr start = 0;
    Dwarf_Addr end = 0;
    const char* main_file = nullptr;
    const char* debug_file = nullptr;
    const char* name = s_dw.dwfl_module_info(found, nullptr, &start, &end, nullptr, nullptr, &main_file, &debug_file);
    module->base = static_cast<uintptr_t>(start);
    module->size = end - start;
    module->kind = kind;
    module->module_name = name ? name : "";
    module->image_path = main_file ? main_file : "";
    // Without a separate debugging file the symbols are those of the image itself.
    module->symbol_file = debug_file ? debug_file : module->image_path;
    return true;
}

// The name is the raw, still mangled one, for plat_symbols_undecorate to make readable. The offset
// counts from the symbol's start: 0x1234 in a function at 0x1200 gives 0x34. On failure neither
// output is written.
bool plat_symbols_function(PlatSymbols* symbols, const void* address, const char** name, uint64_t* offset)
{
    const auto at = reinterpret_cast<Dwarf_Addr>(address);
    Dwfl_Module* found = symbols ? s_dw.dwfl_addrmodule(symbols->dwfl, at) : nullptr;
    GElf_Off into = 0;
    GElf_Sym symbol;
    const char* text = found ? s_dw.dwfl_module_addrinfo(found, at, &into, &symbol, nullptr, nullptr, nullptr) : nullptr;
    if (!text) {
        plat_set_last_error(PLAT_ERROR_INVALID_ADDRESS);
        return false;
    }
    if (name)
        *name = text;
    if (offset)
        *offset = into;
    return true;
}

namespace {

// The line of an address found through the unit whose ranges hold it. The
// library's own look-up goes through the address table, which clang leaves
// out unless told; without it every address of such a module would have no
// line. Addresses are the module's own (less its bias) while searching.
const char* line_from_units(Dwfl_Module* module, Dwarf_Addr at, Dwarf_Addr* line_address, int* number)
{
    Dwarf_Addr bias = 0;
    for (Dwarf_Die* unit = s_dw.dwfl_module_nextcu(module, nullptr, &bias); unit;
         unit = s_dw.dwfl_module_nextcu(module, unit, &bias)) {
        // dwarf_haspc returns 1 for a hit, 0 for a miss and -1 on error, so a unit that cannot be
        // read is passed over like one that does not match. With bias 0x7f0000000000, address
        // 0x7f0000001234 is looked up as 0x1234.
        if (s_dw.dwarf_haspc(unit, at - bias) != 1)
            continue;
        Dwarf_Line* record = s_dw.dwarf_getsrc_die(unit, at - bias);
        Dwarf_Addr address = 0;
        if (!record || s_dw.dwarf_lineno(record, number) != 0 || s_dw.dwarf_lineaddr(record, &address) != 0)
            return nullptr;
        *line_address = address + bias;
        return s_dw.dwarf_linesrc(record, nullptr, nullptr);
    }
    return nullptr;
}

} // namespace

bool plat_symbols_line(PlatSymbols* symbols, const void* address, const char** file, uint32_t* line,
                       uint64_t* offset)
{
    const auto at = reinterpret_cast<Dwarf_Addr>(address);
    Dwfl_Module* found = symbols ? s_dw.dwfl_addrmodule(symbols->dwfl, at) : nullptr;
    Dwfl_Line* record = found ? s_dw.dwfl_module_getsrc(found, at) : nullptr;
    Dwarf_Addr line_address = 0;
    int number = 0;
    const char* source =
        record ? s_dw.dwfl_lineinfo(record, &line_address, &number, nullptr, nullptr, nullptr) : nullptr;
    // Both ways leave a loaded address in line_address, so the offset below is the distance from
    // the start of the line's code whichever of them found it.
    if (!source && found)
        source = line_from_units(found, at, &line_address, &number);
    if (!source) {
        plat_set_last_error(PLAT_ERROR_INVALID_ADDRESS);
        return false;
    }
    if (file)
        *file = source;
    if (line)
        *line = static_cast<uint32_t>(number);
    if (offset)
        *offset = at - line_address;
    return true;
}

bool plat_symbols_undecorate(const char* name, char* out, size_t size, bool name_only)
{
    if (!name || !out || size == 0)
        return false;
    int status = 0;
    // With no buffer given, the result is allocated with malloc and has to be freed on both paths.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !readable) {
        std::free(readable);
        // A name that is not a mangled one is copied as it stands, and that counts as success.
        // name_only has no effect on it.
        copy_cut(name, std::strlen(name), out, size);
        return true;
    }
    // "_ZN1A1fEi" becomes "A::f(int)"; with name_only the cut is at 4, which leaves "A::f".
    const size_t length = name_only ? parameters_start(readable) : std::strlen(readable);
    copy_cut(readable, length, out, size);
    std::free(readable);
    return true;
}
