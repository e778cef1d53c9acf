// This module implements run-time libraries over the dynamic linker, with
// the system libraries served from tables of this layer's own functions.
#include "platform/plat_library.h"

#include "platform/plat_dbghelp.h"
#include "platform/plat_folders.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_process.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_thread.h"
#include "platform/plat_time.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

struct SystemFunction {
    const char* name;
    void* address;
};

// Windows status codes of the ntdll entries.
constexpr int32_t STATUS_SUCCESS = 0;
constexpr int32_t STATUS_INVALID_INFO_CLASS = static_cast<int32_t>(0xC0000003);
constexpr int32_t STATUS_INFO_LENGTH_MISMATCH = static_cast<int32_t>(0xC0000004);
constexpr int32_t STATUS_INVALID_HANDLE = static_cast<int32_t>(0xC0000008);

// Layout of the basic thread information the ntdll entry fills.
struct ThreadBasicInformation {
    int32_t exit_status;
    void* environment_block;
    uint64_t client_process;
    uint64_t client_thread;
    uint64_t affinity_mask;
    int32_t priority;
    int32_t base_priority;
};
static_assert(sizeof(ThreadBasicInformation) == 48);
static_assert(offsetof(ThreadBasicInformation, client_process) == 16);

int32_t nt_query_information_thread(PlatThread* thread, int32_t info_class, void* buffer, uint32_t length,
                                    uint32_t* return_length)
{
    if (info_class != 0)
        return STATUS_INVALID_INFO_CLASS;
    if (!buffer || length < sizeof(ThreadBasicInformation))
        return STATUS_INFO_LENGTH_MISMATCH;
    const uint32_t id = plat_thread_id(thread);
    if (id == 0)
        return STATUS_INVALID_HANDLE;
    ThreadBasicInformation information{};
    information.client_process = plat_process_id();
    information.client_thread = id;
    std::memcpy(buffer, &information, sizeof information);
    if (return_length)
        *return_length = sizeof information;
    return STATUS_SUCCESS;
}

const SystemFunction s_kernel32_functions[] = {
    {"GetCurrentProcessId", reinterpret_cast<void*>(&plat_process_id)},
    {"GetCurrentThreadId", reinterpret_cast<void*>(&plat_current_thread_id)},
    {"GetThreadId", reinterpret_cast<void*>(&plat_thread_id)},
    {"SwitchToThread", reinterpret_cast<void*>(&plat_yield)},
    // The host clock is as fine as the precise form asks for.
    {"GetSystemTimePreciseAsFileTime", reinterpret_cast<void*>(&plat_get_system_time_as_file_time)},
    {"QueryFullProcessImageNameW", reinterpret_cast<void*>(&plat_query_full_process_image_name_w)},
};

const SystemFunction s_shell32_functions[] = {
    {"SHGetFolderPathW", reinterpret_cast<void*>(&plat_get_folder_path_w)},
};

const SystemFunction s_dbghelp_functions[] = {
    {"SymGetSymFromAddr64", reinterpret_cast<void*>(&plat_sym_get_sym_from_addr64)},
    {"SymInitialize", reinterpret_cast<void*>(&plat_sym_initialize)},
    {"SymCleanup", reinterpret_cast<void*>(&plat_sym_cleanup)},
    {"StackWalk64", reinterpret_cast<void*>(&plat_stack_walk64)},
    {"SymFunctionTableAccess64", reinterpret_cast<void*>(&plat_sym_function_table_access64)},
    {"SymGetModuleBase64", reinterpret_cast<void*>(&plat_sym_get_module_base64)},
    {"SymSetOptions", reinterpret_cast<void*>(&plat_sym_set_options)},
    {"SymGetLineFromAddr64", reinterpret_cast<void*>(&plat_sym_get_line_from_addr64)},
};

const SystemFunction s_ntdll_functions[] = {
    {"NtQueryInformationThread", reinterpret_cast<void*>(&nt_query_information_thread)},
};

} // namespace

// A system library: the address of its table entry is its handle, which
// tells it apart from the dynamic linker's handles.
struct PlatLibrary {
    const char* m_name;
    const SystemFunction* m_functions;
    size_t m_function_count;
};

namespace {

// The dynamic linker's words for the thread's last failed load.
thread_local char s_load_failure[512];

template<size_t N>
constexpr PlatLibrary system_library(const char* name, const SystemFunction (&functions)[N])
{
    return PlatLibrary{name, functions, N};
}

constexpr PlatLibrary without_functions(const char* name)
{
    return PlatLibrary{name, nullptr, 0};
}

const PlatLibrary s_system_libraries[] = {
    system_library("kernel32.dll", s_kernel32_functions),
    system_library("ntdll.dll", s_ntdll_functions),
    without_functions("kernelbase.dll"),
    system_library("shell32.dll", s_shell32_functions),
    system_library("dbghelp.dll", s_dbghelp_functions),
    without_functions("psapi.dll"),
    without_functions("advapi32.dll"),
    without_functions("user32.dll"),
    without_functions("ws2_32.dll"),
    without_functions("netapi32.dll"),
};

struct NameMapping {
    const char* windows_name;
    const char* host_name;
    bool bare_only; // a name with a folder goes to the linker as given
};

const NameMapping s_name_mappings[] = {
    {"nvcuda.dll", "libcuda.so.1", false},
    {"cudart64_90.dll", "libcudart.so.9.0", false},
    {"cudart64_91.dll", "libcudart.so.9.1", false},
    {"cudart64_92.dll", "libcudart.so.9.2", false},
    // The storage client library: found by the search path under its bare
    // name, and taken as it is where an installation search found the file.
    {"storageclient.dll", "libstorageclient.so", true},
    // No host has the visual-styles and composition libraries: these names
    // are the project's own, so the product takes every fallback and tests
    // can put fake libraries of these names on the search path.
    {"uxtheme.dll", "libzvuxtheme.so", false},
    {"dwmapi.dll", "libzvdwmapi.so", false},
};

bool has_folder(const char* name)
{
    return std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr;
}

// Windows library names compare without case and may omit ".dll"; a
// directory in front ("C:\Windows\System32\") does not matter.
bool same_windows_name(const char* name, const char* table_name)
{
    const char* base = name;
    for (const char* cursor = name; *cursor; cursor++) {
        if (*cursor == '\\' || *cursor == '/')
            base = cursor + 1;
    }
    if (strcasecmp(base, table_name) == 0)
        return true;
    const size_t stem = std::strlen(table_name) - 4; // without ".dll"
    return std::strlen(base) == stem && strncasecmp(base, table_name, stem) == 0;
}

const PlatLibrary* find_system_library(const char* name)
{
    for (const PlatLibrary& library : s_system_libraries) {
        if (same_windows_name(name, library.m_name))
            return &library;
    }
    return nullptr;
}

bool is_system_library(const PlatLibrary* library)
{
    const PlatLibrary* first = s_system_libraries;
    const PlatLibrary* end = first + sizeof s_system_libraries / sizeof s_system_libraries[0];
    return library >= first && library < end;
}

// A library file's header and program headers as the dynamic linker reads
// them. Valid when the file begins with a complete header of this host's
// kind (anything else is left to the dynamic linker's own checks).
class LibraryFile {
public:
    explicit LibraryFile(const char* path) : m_descriptor(open(path, O_RDONLY | O_CLOEXEC))
    {
        struct stat status {};
        m_valid = m_descriptor >= 0 && fstat(m_descriptor, &status) == 0 &&
                  pread(m_descriptor, &m_header, sizeof m_header, 0) == ssize_t(sizeof m_header) &&
                  std::memcmp(m_header.e_ident, ELFMAG, SELFMAG) == 0 && m_header.e_ident[EI_CLASS] == ELFCLASS64 &&
                  m_header.e_phentsize == sizeof(Elf64_Phdr);
        m_size = m_valid ? uint64_t(status.st_size) : 0;
    }
    ~LibraryFile()
    {
        if (m_descriptor >= 0)
            close(m_descriptor);
    }
    LibraryFile(const LibraryFile&) = delete;
    LibraryFile& operator=(const LibraryFile&) = delete;

    [[nodiscard]] bool valid() const { return m_valid; }

    // Whether the file holds every byte its header promises to map. The
    // dynamic linker maps a cut-short file as it stands and faults on the
    // missing pages.
    [[nodiscard]] bool holds_its_segments() const
    {
        if (!headers_inside())
            return false;
        for (uint16_t i = 0; i < m_header.e_phnum; i++) {
            Elf64_Phdr segment{};
            if (!read_segment(i, &segment))
                return false;
            if ((segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC || segment.p_type == PT_NOTE) &&
                !(segment.p_offset <= m_size && segment.p_filesz <= m_size - segment.p_offset))
                return false;
        }
        return true;
    }

    // The GNU build id of a whole file in lowercase hexadecimal: its length,
    // or 0 when the file carries none.
    [[nodiscard]] size_t build_id(char* buffer, size_t size) const
    {
        for (uint16_t i = 0; i < m_header.e_phnum; i++) {
            Elf64_Phdr segment{};
            if (!read_segment(i, &segment) || segment.p_type != PT_NOTE || segment.p_filesz > NOTES_MAX)
                continue;
            std::vector<unsigned char> notes(segment.p_filesz);
            if (pread(m_descriptor, notes.data(), notes.size(), off_t(segment.p_offset)) != ssize_t(notes.size()))
                continue;
            const size_t align = segment.p_align == 8 ? 8 : 4;
            size_t at = 0;
            while (notes.size() - at >= sizeof(Elf64_Nhdr)) {
                Elf64_Nhdr note{};
                std::memcpy(&note, notes.data() + at, sizeof note);
                const size_t name_at = at + sizeof note;
                const size_t desc_at = name_at + round_up(note.n_namesz, align);
                if (note.n_namesz > notes.size() || note.n_descsz > notes.size() || desc_at > notes.size() ||
                    note.n_descsz > notes.size() - desc_at)
                    break;
                if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                    std::memcmp(notes.data() + name_at, "GNU", 4) == 0 && note.n_descsz > 0 &&
                    2 * size_t(note.n_descsz) < size) {
                    for (size_t byte = 0; byte < note.n_descsz; byte++)
                        std::snprintf(buffer + 2 * byte, 3, "%02x", notes[desc_at + byte]);
                    return 2 * size_t(note.n_descsz);
                }
                at = desc_at + round_up(note.n_descsz, align);
            }
        }
        return 0;
    }

private:
    // Notes beyond this are not a build id's.
    static constexpr uint64_t NOTES_MAX = 65536;

    static size_t round_up(size_t value, size_t align) { return (value + align - 1) / align * align; }

    [[nodiscard]] bool headers_inside() const
    {
        return m_header.e_phoff <= m_size && m_header.e_phnum <= (m_size - m_header.e_phoff) / sizeof(Elf64_Phdr);
    }

    bool read_segment(uint16_t index, Elf64_Phdr* segment) const
    {
        return pread(m_descriptor, segment, sizeof *segment, off_t(m_header.e_phoff + index * sizeof *segment)) ==
               ssize_t(sizeof *segment);
    }

    int m_descriptor;
    bool m_valid;
    uint64_t m_size;
    Elf64_Ehdr m_header{};
};

// Refuses, with its reason, a library file cut short (as an interrupted
// copy leaves it).
bool file_holds_its_segments(const char* path)
{
    const LibraryFile file(path);
    if (!file.valid() || file.holds_its_segments())
        return true;
    std::snprintf(s_load_failure, sizeof s_load_failure, "%s: file too short for its segments", path);
    return false;
}

PlatLibrary* open_library(const char* name, int mode)
{
    if (!name || !*name) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (const PlatLibrary* library = find_system_library(name))
        return const_cast<PlatLibrary*>(library);
    const char* host_name = plat_library_host_name(name);
    if (has_folder(host_name) && !(mode & RTLD_NOLOAD) && !file_holds_its_segments(host_name)) {
        plat_set_last_error(PLAT_ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* handle = dlopen(host_name, mode);
    if (!handle) {
        const char* reason = dlerror();
        std::snprintf(s_load_failure, sizeof s_load_failure, "%s", reason != nullptr ? reason : "");
        plat_set_last_error(PLAT_ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return static_cast<PlatLibrary*>(handle);
}

} // namespace

const char* plat_library_host_name(const char* name)
{
    if (!name)
        return nullptr;
    for (const NameMapping& mapping : s_name_mappings) {
        if (mapping.bare_only && has_folder(name))
            continue;
        if (same_windows_name(name, mapping.windows_name))
            return mapping.host_name;
    }
    return name;
}

int plat_library_file_build_id(const char* path, char* buffer, size_t size)
{
    if (buffer != nullptr && size > 0)
        buffer[0] = 0;
    if (path == nullptr || buffer == nullptr)
        return -1;
    const LibraryFile file(path);
    if (!file.valid() || !file.holds_its_segments())
        return -1;
    return int(file.build_id(buffer, size));
}

const char* plat_library_load_failure()
{
    return s_load_failure;
}

PlatLibrary* plat_library_load(const char* name)
{
    return open_library(name, RTLD_NOW | RTLD_LOCAL);
}

PlatLibrary* plat_library_find_loaded(const char* name)
{
    PlatLibrary* library = open_library(name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    // The probe took a reference of its own; the library stays loaded by
    // whoever loaded it first.
    if (library && !is_system_library(library))
        dlclose(library);
    return library;
}

void* plat_library_symbol(PlatLibrary* library, const char* name)
{
    if (!library || !name) {
        plat_set_last_error(library ? PLAT_ERROR_INVALID_PARAMETER : PLAT_ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* address = nullptr;
    if (is_system_library(library)) {
        for (size_t i = 0; i < library->m_function_count && !address; i++) {
            if (std::strcmp(library->m_functions[i].name, name) == 0)
                address = library->m_functions[i].address;
        }
    } else {
        address = dlsym(library, name);
    }
    if (!address)
        plat_set_last_error(PLAT_ERROR_PROC_NOT_FOUND);
    return address;
}

bool plat_library_free(PlatLibrary* library)
{
    if (!library || is_system_library(library))
        return true;
    if (dlclose(library) != 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}
