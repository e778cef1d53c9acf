// This module implements the environment look-ups, the program and computer
// names, the installed-file look-up and the time formatting.
#include "zarevud/baselib/srcsys/btkprocenv.h"

#include <cstdio>
#include <cstring>

#include "platform/plat_lasterror.h"
#include "platform/plat_library.h"
#include "platform/plat_process.h"
#include "platform/plat_system.h"
#include "platform/plat_time.h"
#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/btksync.h"
#include "zarevud/baselib/srcsys/btkfsentry.h"
#include "zarevud/baselib/srcsys/btkfspath.h"
#include "zarevud/baselib/srcsys/btkosfacade.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_dlm.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/btk_text_table.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

namespace {

// Counts UTF-16 units with the terminator. A query that answers exactly this number is treated as
// a name that did not fit, so at most 260 units are usable.
constexpr uint32_t MODULE_NAME_UNITS = 261;
constexpr uint32_t IMAGE_PATH_SIZE = 260;
constexpr uint32_t HEAP_BUFFER_UNITS = 1024;
constexpr uint32_t COMPUTER_NAME_SIZE = 256;
constexpr size_t TIME_BUFFER_SIZE = 1024;

// The constant whose address finds the module holding the base library.
const int s_module_marker = 0;

// Host form of a path the program builds: the separators of the path
// grammar become the host's.
btkString host_path(btkFSPath& path)
{
    const char* text = path.Text();
    if (!text)
        return btkString();
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(btk_malloc(length + 1));
    if (!copy)
        return btkString();
    // The bound is inclusive so that the terminator is copied too; "a\b" becomes "a/b".
    for (size_t i = 0; i <= length; ++i)
        copy[i] = text[i] == '\\' ? '/' : text[i];
    btkString result(copy);
    btk_free(copy);
    return result;
}

// Joins the parts with the path grammar; false when a part is missing.
bool join_path(btkFSPath& path, const char* const* parts, int count)
{
    // The first part starts the path and the later ones are joined to it. On a failure the path is
    // left half built, which is harmless only because existing_file then drops it.
    if (!path.SetText(parts[0]))
        return false;
    for (int i = 1; i < count; ++i) {
        if (!parts[i] || !path.JoinText(parts[i]))
            return false;
    }
    return true;
}

// The host path of the joined parts when that file exists.
bool existing_file(const char* const* parts, int count, btkString& out)
{
    btkFSPath path;
    if (!join_path(path, parts, count))
        return false;
    // The test must use the host form, since that is also the text handed out. Mode 0 asks only
    // whether the file exists, not whether it can be read, and out is assigned only after the
    // test.
    btkString candidate = host_path(path);
    if (candidate.IsNull() || btk_access(candidate.Text(), 0) != 0)
        return false;
    out = candidate;
    return true;
}

// The file name part of a path: the text behind its last separator.
btkString file_name_of(const char16_t* path)
{
    char* text = nullptr;
    if (btk_wide_to_mbs_alloc(&text, nullptr, path, MODULE_NAME_UNITS) != E_OK || !text) {
        btk_free(text);
        return btkString::MakeEmpty();
    }
    // Both separators count, so "C:\dir\app.exe" gives "app.exe". A text without a separator is
    // kept whole, and one that ends in a separator gives an empty name.
    const char* name = text;
    for (const char* p = text; *p; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    btkString result(name);
    btk_free(text);
    return result;
}

// Cuts at the last dot only: "app.exe" gives "app" and "a.b.exe" gives "a.b". A name with no dot
// comes back whole, while one whose only dot comes first, such as ".exe", becomes empty, which
// btkGetProgramName replaces by the slot number.
btkString strip_extension(const btkString& name)
{
    int dot = name.FindLast(".");
    if (dot <= 0)
        return name.Length() > 0 && dot == 0 ? btkString::MakeEmpty() : name;
    btkString stem(name);
    stem.SetLength(dot);
    return stem;
}

btkString* s_default_format = nullptr; // made once, kept until the process ends

}  // namespace

// ---- environment ------------------------------------------------------------

bool btkGetEnv(const char* name, const char** out)
{
    if (!name || !out)
        return false;
    // The pointer is passed on without a copy, so the callers in this module assign it to a
    // btkString at once.
    const char* value = btk_getenv(name);
    if (!value)
        return false;
    *out = value;
    return true;
}

bool btk_getenv_string(const char* name, btkString& out)
{
    const char* value = nullptr;
    // The null test must come before strcmp; a null name then falls through to btkGetEnv, which
    // refuses it. ALT_QMT wins whenever its look-up gives a pointer, even to an empty text.
    if (name && std::strcmp(name, BTK_MACHINE_TYPE_VARIABLE) == 0 && btkGetEnv("ALT_QMT", &value)) {
        out = value;
        return true;
    }
    if (!btkGetEnv(name, &value))
        return false;
    out = value;
    return true;
}

bool btk_getenv_absolute_path(const char* name, btkString& out)
{
    // The look-up goes into a local string so that out stays unchanged when the value turns out to
    // be relative.
    btkString value;
    if (!btk_getenv_string(name, value))
        return false;
    // The host's separator, or the path grammar's that becomes it.
    const char* text = value.Text();
    // Only the first character decides: "/opt/x" and "\opt\x" pass, while "bin/x", "C:\x" and an
    // empty value are refused.
    if (!text || (text[0] != '/' && text[0] != '\\')) {
        btk_fprintf(btk_get_stderr(), "%s is not an absolute path (\"%s\"): it is ignored\n", name, text ? text : "");
        return false;
    }
    out = value;
    return true;
}

// ---- names ------------------------------------------------------------------

int32_t btkGetProgramName(btkString* out)
{
    if (!out)
        return E_INVALID_ARG;
    // The runtime core holds no program path of its own: the name comes from
    // the module that holds the base library.
    uint64_t base = 0;
    // The marker is compiled into the base library, so its address leads to whichever module holds
    // that library: a library of its own or the program itself.
    int32_t status = btk_module_of_address(&base, &s_module_marker);
    if (status != E_OK)
        return status;
    char16_t path[MODULE_NAME_UNITS];
    uint32_t n = plat_get_module_file_name_w(reinterpret_cast<const void*>(base), path, MODULE_NAME_UNITS);
    if (n == 0)
        return E_ERROR;
    if (n == MODULE_NAME_UNITS)
        return E_BUFFER_OVERFLOW;
    btkString name = file_name_of(path);
    btkLibsCtx* ctx = btk_get_libs_ctx();
    // Without a library context the slot counts as 0, which means that the slot number is not used
    // ahead of the executable's name below.
    const int32_t slot = ctx ? ctx->slot_index : 0;
    if (name.Matches("baselib*.dll")) {
        // The base library runs as a library of its own.
        if (slot > 0) {
            *out = btkString::FromInt(slot);
            return E_OK;
        }
        // A null module asks for the executable. The path buffer is reused, as the library's own
        // name is no longer needed.
        n = plat_get_module_file_name_w(nullptr, path, MODULE_NAME_UNITS);
        if (n == 0 || n == MODULE_NAME_UNITS)
            return btk_last_os_error();
        name = file_name_of(path);
    }
    btkString stem = strip_extension(name);
    *out = stem.Length() > 0 ? stem : btkString::FromInt(slot);
    return E_OK;
}

int32_t btkGetProcessImagePath(PlatHandle process, char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return E_INVALID_ARG;
    buffer[0] = '\0';
    char16_t local[HEAP_BUFFER_UNITS];
    char16_t* wide = local;
    // size limits both the wide text in units and the result in bytes. The local array serves
    // sizes up to 1023; from 1024 on the wide text needs a heap block, released at the end on
    // success and failure alike.
    if (size >= HEAP_BUFFER_UNITS) {
        wide = static_cast<char16_t*>(btk_malloc(size_t(size) * sizeof(char16_t)));
        if (!wide)
            return E_NO_MEMORY;
    }
    // The kind is compared before the payload, so that a handle of another kind with an equal
    // payload is not taken for this process.
    const bool current = plat_handle_kind(process) == PlatHandleKind::Process
                         && plat_handle_payload(process) == plat_handle_payload(btkProcessCurrent());
    bool got;
    if (current) {
        const uint32_t n = plat_get_module_file_name_w(nullptr, wide, size);
        // An answer equal to size means the name was cut off, so only a smaller count is accepted.
        got = n > 0 && n < size;
    } else {
        using QueryFn = int32_t(PlatHandle, uint32_t, char16_t*, uint32_t*);
        using ImageFileFn = uint32_t(PlatHandle, char16_t*, uint32_t);
        // Both functions are looked up at run time. The second is only a fallback: it names the
        // file by its device path instead of a drive letter.
        PlatLibrary* kernel = plat_library_find_loaded("kernel32.dll");
        auto* query = kernel ? reinterpret_cast<QueryFn*>(plat_library_symbol(kernel, "QueryFullProcessImageNameW"))
                             : nullptr;
        if (query) {
            // Goes in as the buffer's capacity; the call replaces it with the length written.
            uint32_t units = size;
            got = query(process, 0, wide, &units) != 0;
        } else {
            auto* image_file = kernel ? reinterpret_cast<ImageFileFn*>(
                                            plat_library_symbol(kernel, "K32GetProcessImageFileNameW"))
                                      : nullptr;
            const uint32_t n = image_file ? image_file(process, wide, size) : 0;
            got = n > 0 && n < size;
        }
    }
    int32_t status;
    if (!got) {
        // The error is read before btk_free below can disturb it. A cut-off name or a missing
        // function may leave no OS error, so an E_OK here is turned into E_ERROR to keep the
        // failure visible.
        status = btk_last_os_error();
        if (status == E_OK)
            status = E_ERROR;
    } else {
        // The multibyte text can need more bytes than the wide one has units, so this step can
        // fail even though the name was read whole.
        status = btk_wide_to_mbs_buf(buffer, size, nullptr, wide, size);
        if (status != E_OK)
            buffer[0] = '\0';
    }
    if (wide != local)
        btk_free(wide);
    return status;
}

int32_t btkGetProcessImagePathString(btkString& out)
{
    char path[IMAGE_PATH_SIZE];
    int32_t status = btkGetProcessImagePath(btkProcessCurrent(), path, sizeof path);
    out = status == E_OK ? btkString(path) : btkString::EmptyString();
    return status;
}

bool btkGetComputerName(btkString& out)
{
    char name[COMPUTER_NAME_SIZE];
    uint32_t size = sizeof name;
    if (!btk_GetComputerNameA(name, &size))
        return false;
    out = name;
    return true;
}

int32_t btkFindInstalledFile(const char* name, btkString& out)
{
    btkString directory;
    btkString machine;
    // Both settings are required up front, although QOR_DIRECTORY is searched last. Without them
    // the project and regression folders are not tried either.
    if (!name || !btk_getenv_absolute_path("QOR_DIRECTORY", directory) ||
        !btk_getenv_string("QOR_MACHINE_TYPE", machine))
        return 1;
    btkString project;
    btkString project_path;
    if (btk_getenv_string("P_CURR_PROJ", project) && btk_getenv_absolute_path("P_PROJECT_PATH", project_path)) {
        // With "/p", "proj" and type "t" this looks for /p/proj/t/obj/name. The array only borrows
        // the strings' texts, so the strings must outlive the call.
        const char* parts[] = { project_path.Text(), project.Text(), machine.Text(), "obj", name };
        if (existing_file(parts, 5, out))
            return 0;
    }
    btkString regression;
    // This folder is searched directly, without a machine type or "obj" level.
    if (btk_getenv_absolute_path("R_REGRES_BIN", regression)) {
        const char* parts[] = { regression.Text(), name };
        if (existing_file(parts, 2, out))
            return 0;
    }
    const char* parts[] = { directory.Text(), machine.Text(), "obj", name };
    return existing_file(parts, 4, out) ? 0 : 1;
}

// ---- time -------------------------------------------------------------------

void btkGetCurrentTime(int64_t* out)
{
    (void)btk_time(out);
}

btkString btkDefaultTimeFormat()
{
    // The guard lets racing first callers share one object. Callers get a string by value, and a
    // failed creation gives the empty string.
    const btkString* format = thrGuardedCreate(&s_default_format, btk_fsentry_guard,
                                               [] { return new btkString("%a %b %d %H:%M:%S %y"); });
    return format ? *format : btkString::EmptyString();
}

btkString& btkFormatTime(int64_t time, btkString& out, const char* format, bool utc)
{
    // Declared outside the if because format points into its text until btk_strftime has run.
    btkString default_format;
    if (!format) {
        default_format = btkDefaultTimeFormat();
        format = default_format.Text();
    }
    struct tm fields;
    char text[TIME_BUFFER_SIZE];
    // Staying 0 marks every case in which text was not filled, so the test below does not read the
    // uninitialised buffer.
    size_t length = 0;
    if (format && format[0] && plat_time_breakdown(time, utc, &fields))
        length = btk_strftime(text, sizeof text, format, &fields);
    if (length == 0 || length >= sizeof text)
        out = btkString::EmptyString();
    else
        out = text;
    return out;
}
