// This module implements the operating-system facade: version detection, the
// ANSI/wide wrappers, the call-table forwarders and the process operations.
#include "zarevud/baselib/srcsys/btkosfacade.h"

#include <cstring>

#include "platform/plat_lasterror.h"
#include "platform/plat_library.h"
#include "platform/plat_process.h"
#include "platform/plat_sync.h"
#include "platform/plat_sysinfo.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/baselib/btkcountedstart.h"
#include "zarevud/baselib/srcsys/internal/btkosversion.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// ---- version ----

struct VersionPair {
    uint32_t major;
    uint32_t minor;
};

// Systems that report an older version to programs are asked for each of
// these in turn; 6.3 stands twice as the system lists it.
constexpr VersionPair s_corrections[] = { { 6, 2 }, { 6, 3 }, { 6, 3 }, { 10, 0 }, { 0, 0 } };

// Looks for SHCORE.DLL and reports through *exports_dpi whether it has GetProcessDpiAwareness.
// Answers false, with *exports_dpi untouched, when the library is neither loaded nor loadable.
bool system_shcore(bool* exports_dpi)
{
    PlatLibrary* library = plat_library_find_loaded("SHCORE.DLL");
    bool loaded_here = false;
    if (!library) {
        library = plat_library_load("SHCORE.DLL");
        loaded_here = library != nullptr;
    }
    if (!library)
        return false;
    *exports_dpi = plat_library_symbol(library, "GetProcessDpiAwareness") != nullptr;
    // Only a load made here is undone; a library that some other code had already loaded stays as
    // it was.
    if (loaded_here)
        plat_library_free(library);
    return true;
}

// Results of the one detection made by btkGetVersionInfo. They are valid only once s_detected is
// true, and only s_ansi is copied out to callers.
PlatOsVersionInfoExW s_wide;
PlatOsVersionInfoExA s_ansi;
bool s_detected = false;

// Keeps both records on the same version number. Build, service pack and the other fields stay as
// the system reported them.
void set_version(PlatOsVersionInfoExW* wide, PlatOsVersionInfoExA* ansi, uint32_t major, uint32_t minor)
{
    wide->major = ansi->major = major;
    wide->minor = ansi->minor = minor;
}

// ---- text conversion ----

// A UTF-16 copy of a UTF-8 argument, freed at scope end; null for null.
class WideArg {
public:
    // A null result has two causes, a null argument or a failed conversion. Callers that accept
    // null must therefore test the original pointer as well, as in "root && !wide_root.get()".
    explicit WideArg(const char* text) : m_text(text ? btk_utf8_to_wide_dup(text) : nullptr) {}
    WideArg(const WideArg&) = delete;
    WideArg& operator=(const WideArg&) = delete;
    ~WideArg() { btk_free(m_text); }
    const char16_t* get() const { return m_text; }

private:
    char16_t* m_text;
};

// A wide buffer from the runtime's memory that can grow.
class WideBuffer {
public:
    explicit WideBuffer(uint32_t units) { Resize(units); }
    WideBuffer(const WideBuffer&) = delete;
    WideBuffer& operator=(const WideBuffer&) = delete;
    ~WideBuffer() { btk_free(m_data); }

    // Frees before allocating, so the old contents are lost and the caller has to fetch the text
    // again. Zero units become one, which leaves room for a terminator. When memory runs out,
    // data() is null and units() is 0.
    bool Resize(uint32_t units)
    {
        btk_free(m_data);
        m_units = units > 0 ? units : 1;
        m_data = static_cast<char16_t*>(btk_malloc(size_t(m_units) * sizeof(char16_t)));
        if (m_data)
            m_data[0] = 0;
        return m_data != nullptr;
    }
    char16_t* data() const { return m_data; }
    uint32_t units() const { return m_data ? m_units : 0; }

private:
    char16_t* m_data = nullptr;
    uint32_t m_units = 0;
};

// Copies the UTF-8 form of a wide result into the caller's buffer when it
// fits with its terminator: its length; else the size needed. Null when the
// conversion fails: 0.
uint32_t deliver_text(const char16_t* wide, char* buffer, uint32_t size)
{
    char* text = btk_wide_to_utf8_dup(wide);
    if (!text)
        return 0;
    const size_t length = std::strlen(text);
    uint32_t answer;
    // The terminator must fit too. For "abc", a size of 4 copies the text and answers 3, while a
    // size of 3 leaves the buffer untouched and answers 4. An answer below size thus means the
    // text was copied.
    if (buffer && length + 1 <= size) {
        std::memcpy(buffer, text, length + 1);
        answer = uint32_t(length);
    } else {
        answer = uint32_t(length + 1);
    }
    btk_free(text);
    return answer;
}

// For the account look-ups: the UTF-8 form into buffer of *count bytes;
// false (count set to the size needed) when it does not fit.
bool deliver_name(const char16_t* wide, char* buffer, uint32_t* count)
{
    char* text = btk_wide_to_utf8_dup(wide);
    // A failed conversion leaves *count as the caller set it.
    if (!text)
        return false;
    const size_t length = std::strlen(text);
    // The count excludes the terminator on success and includes it on failure: "abc" gives 3 when
    // it fits and 4 when it does not.
    const bool fits = buffer && length + 1 <= *count;
    if (fits) {
        std::memcpy(buffer, text, length + 1);
        *count = uint32_t(length);
    } else {
        *count = uint32_t(length + 1);
    }
    btk_free(text);
    return fits;
}

// Limit, in UTF-16 units, at which btkGetModuleFileName stops growing its buffer. The last
// doubling may pass it: a start of 260 goes through 16640 to 33280, and only then does the loop
// give up.
constexpr uint32_t MAX_MODULE_NAME = 32768;

}  // namespace

// ---- version ----------------------------------------------------------------

const btkVersionSource btkVersionSource_System = {
    .get_wide = plat_get_version_ex_w,
    .get_ansi = plat_get_version_ex_a,
    .at_least = plat_version_at_least,
    .shcore = system_shcore,
};

// Fills both records from source, then raises the version number step by step where the system
// admits to a newer one. Answers 1, or 0 when a version query fails; wide may already be filled by
// then.
int32_t btkDetectOSVersionFrom(const btkVersionSource* source, bool utf8, PlatOsVersionInfoExW* wide,
                               PlatOsVersionInfoExA* ansi)
{
    std::memset(wide, 0, sizeof *wide);
    // The system call tells the record's layout from its size field, so that field is set after
    // the clearing and before the call.
    wide->size = PLAT_OSVERSIONINFOEXW_SIZE;
    if (!source->get_wide(wide))
        return 0;
    std::memset(ansi, 0, sizeof *ansi);
    ansi->size = PLAT_OSVERSIONINFOEXA_SIZE;
    // In UTF-8 mode the byte record is derived from the wide one instead of asking the system
    // again, which makes its service pack text UTF-8 rather than ANSI.
    if (utf8) {
        ansi->major = wide->major;
        ansi->minor = wide->minor;
        ansi->build = wide->build;
        ansi->platform_id = wide->platform_id;
        char16_t pack[129];
        std::memcpy(pack, wide->service_pack, sizeof wide->service_pack);
        // The extra unit ends the text even if the service pack field is filled to its last unit.
        pack[128] = 0;
        char* text = btk_wide_to_utf8_dup(pack);
        if (text) {
            // UTF-8 can take more bytes than the wide text has units, so the length is capped to
            // leave room for the terminator. If the conversion failed, the text stays empty from
            // the clearing above.
            size_t length = strnlen(text, sizeof ansi->service_pack - 1);
            std::memcpy(ansi->service_pack, text, length);
            ansi->service_pack[length] = '\0';
            btk_free(text);
        }
        ansi->service_pack_major = wide->service_pack_major;
        ansi->service_pack_minor = wide->service_pack_minor;
        ansi->suite_mask = wide->suite_mask;
        ansi->product_type = wide->product_type;
        ansi->reserved = wide->reserved;
    } else if (!source->get_ansi(ansi)) {
        return 0;
    }
    // Climbs until the first version the system does not confirm, so the entries must stay in
    // ascending order with the zero pair last. If 6.2 and 6.3 are confirmed but 10.0 is not, the
    // result is 6.3; if 6.2 already fails, the reported number stands.
    for (const VersionPair* pair = s_corrections; pair->major != 0; ++pair) {
        if (!source->at_least(pair->major, pair->minor))
            break;
        set_version(wide, ansi, pair->major, pair->minor);
    }
    bool exports_dpi = false;
    // Reached with exactly 6.2, the export in SHCORE.DLL decides for 10.0. The order of the tests
    // matters: for any other version the library is not even looked for.
    if (wide->major == 6 && wide->minor == 2 && source->shcore(&exports_dpi) && exports_dpi)
        set_version(wide, ansi, 10, 0);
    return 1;
}

namespace {

// Counts the starts and ends of the version module. Both callbacks are empty because detection
// happens on the first btkGetVersionInfo call, and the last end does not discard its result.
btkCountedStart s_version_module;

}  // namespace

int32_t btkOSVersion_ModuleStart()
{
    return btkCountedStart_Acquire(s_version_module, [] { return int32_t(E_OK); });
}

void btkOSVersion_ModuleEnd()
{
    btkCountedStart_Release(s_version_module, [] {});
}

int32_t btkOSVersion_ModuleStatus()
{
    return btkCountedStart_Status(s_version_module);
}

// Detects on the first call and answers from s_ansi afterwards. A failed detection is not
// remembered, so the next call tries again. Whether the service pack text is UTF-8 or ANSI is
// settled by the mode in force at the successful detection.
int32_t btkGetVersionInfo(PlatOsVersionInfoExA* record)
{
    if (!record)
        return 0;
    if (!s_detected) {
        if (!btkDetectOSVersionFrom(&btkVersionSource_System, btk_unicode_enabled() != 0, &s_wide, &s_ansi))
            return 0;
        s_detected = true;
    }
    // The caller must set the size field beforehand, as it bounds the copy. A shorter record
    // receives only the leading fields, and a larger one keeps its tail unchanged.
    uint32_t size = record->size;
    if (size > sizeof s_ansi)
        size = sizeof s_ansi;
    // The caller's size field is skipped on both sides and keeps its value. A size no larger than
    // that field copies nothing and still answers 1.
    if (size > sizeof record->size)
        std::memcpy(reinterpret_cast<char*>(record) + sizeof record->size,
                    reinterpret_cast<const char*>(&s_ansi) + sizeof s_ansi.size, size - sizeof record->size);
    return 1;
}

// ---- ANSI/wide wrappers -----------------------------------------------------

int32_t btkGetDiskFreeSpace(const char* root, uint32_t* sectors_per_cluster, uint32_t* bytes_per_sector,
                            uint32_t* free_clusters, uint32_t* total_clusters)
{
    if (!btk_unicode_enabled())
        return plat_get_disk_free_space_a(root, sectors_per_cluster, bytes_per_sector, free_clusters, total_clusters);
    WideArg wide_root(root);
    // A null root goes on to the system as null; only a root that could not be converted ends the
    // call here.
    if (root && !wide_root.get())
        return 0;
    return plat_get_disk_free_space_w(wide_root.get(), sectors_per_cluster, bytes_per_sector, free_clusters,
                                      total_clusters);
}

// In Unicode mode the whole value is read as wide text first, because the fit can only be judged
// on its UTF-8 length. The answer is that length, or the size needed including the terminator.
uint32_t btkGetEnvironmentVariable(const char* name, char* buffer, uint32_t size)
{
    if (!btk_unicode_enabled())
        return plat_get_environment_variable_a(name, buffer, size);
    WideArg wide_name(name);
    if (!wide_name.get())
        return 0;
    WideBuffer value(size);
    // Zero units can mean an empty variable or a missing one. Clearing the last error first
    // ensures that a not-found code seen below comes from this look-up.
    plat_set_last_error(PLAT_ERROR_SUCCESS);
    uint32_t n = plat_get_environment_variable_w(wide_name.get(), value.data(), value.units());
    // A count that reaches the buffer size is the size needed, terminator included. For the value
    // "hello" and a size of 3, the first call gives 6, the buffer grows to 6 units and the second
    // call gives 5.
    if (n >= value.units() && n > 0) {
        if (!value.Resize(n))
            return 0;
        n = plat_get_environment_variable_w(wide_name.get(), value.data(), value.units());
        // The value can grow between the two calls; the answer is then 0 instead of another
        // attempt.
        if (n >= value.units())
            return 0;
    }
    // An existing but empty variable passes this test and is delivered as an empty string.
    if (n == 0 && value.data()[0] == 0 && plat_get_last_error() == PLAT_ERROR_ENVVAR_NOT_FOUND)
        return 0;
    return deliver_text(value.data(), buffer, size);
}

// In Unicode mode a buffer that is too small receives nothing and the answer is the size needed,
// not a shortened name.
uint32_t btkGetModuleFileName(const void* module, char* buffer, uint32_t size)
{
    if (!btk_unicode_enabled())
        return plat_get_module_file_name_a(module, buffer, size);
    WideBuffer name(size);
    for (;;) {
        const uint32_t n = plat_get_module_file_name_w(module, name.data(), name.units());
        if (n == 0)
            return 0;
        // A name that was cut fills the buffer and does not tell how much is missing. Only a count
        // below the size proves it complete, hence the doubling.
        if (n < name.units())
            break;
        // Cut: read it whole before the fit is decided.
        if (name.units() >= MAX_MODULE_NAME || !name.Resize(name.units() * 2))
            return 0;
    }
    return deliver_text(name.data(), buffer, size);
}

// The conversion serves only as a check that the name is valid in Unicode mode: its result is
// dropped and the original text is passed on. A null name skips the check.
PlatLibrary* btkGetModuleHandle(const char* name)
{
    if (btk_unicode_enabled() && name) {
        WideArg wide_name(name);
        if (!wide_name.get())
            return nullptr;
    }
    return plat_library_find_loaded(name);
}

// Checks the name as btkGetModuleHandle does, except that in Unicode mode a null name also answers
// null.
PlatLibrary* btkLoadLibrary(const char* file_name)
{
    if (btk_unicode_enabled()) {
        WideArg wide_name(file_name);
        if (!wide_name.get())
            return nullptr;
    }
    return plat_library_load(file_name);
}

// The security attributes are not passed on. A null name stays null, while a name that cannot be
// converted answers null instead of creating a semaphore without a name.
PlatSemaphore* btkCreateSemaphore(PlatSecurityAttributes*, int32_t initial, int32_t maximum, const char* name)
{
    if (!btk_unicode_enabled())
        return plat_semaphore_create_a(initial, maximum, name);
    WideArg wide_name(name);
    if (name && !wide_name.get())
        return nullptr;
    return plat_semaphore_create_w(initial, maximum, wide_name.get());
}

void btkOutputDebugString(const char* text)
{
    if (!btk_unicode_enabled()) {
        plat_output_debug_string_a(text);
        return;
    }
    // In Unicode mode a null text or one that cannot be converted is dropped silently.
    WideArg wide_text(text);
    if (wide_text.get())
        plat_output_debug_string_w(wide_text.get());
}

int32_t btkLookupAccountName(const char* system, const char* account, void* sid, uint32_t* sid_size, char* domain,
                             uint32_t* domain_count, uint32_t* use)
{
    if (!btk_unicode_enabled())
        return plat_lookup_account_name_a(system, account, sid, sid_size, domain, domain_count, use);
    WideArg wide_system(system);
    WideArg wide_account(account);
    // Without a count, or with a system name that cannot be converted, the call is still made with
    // null names, so that the answer and the last error come from the system call.
    if (!domain_count || (system && !wide_system.get()))
        return plat_lookup_account_name_w(nullptr, nullptr, sid, sid_size, nullptr, domain_count, use);
    WideBuffer wide_domain(*domain_count);
    uint32_t count = wide_domain.units();
    int32_t ok = plat_lookup_account_name_w(wide_system.get(), wide_account.get(), sid, sid_size, wide_domain.data(),
                                            &count, use);
    // The same error can stem from the sid buffer, which belongs to the caller and cannot grow
    // here. The look-up is therefore repeated only when the domain count shows that the domain
    // buffer was too short.
    if (!ok && plat_get_last_error() == PLAT_ERROR_INSUFFICIENT_BUFFER && count > wide_domain.units()) {
        if (!wide_domain.Resize(count))
            return 0;
        ok = plat_lookup_account_name_w(wide_system.get(), wide_account.get(), sid, sid_size, wide_domain.data(),
                                        &count, use);
    }
    if (!ok) {
        *domain_count = count;
        return 0;
    }
    // The wide look-up has succeeded by now, so the last error must be set here for the caller to
    // see that its own domain buffer is too small. The sid has already been written at this point.
    if (!deliver_name(wide_domain.data(), domain, domain_count)) {
        plat_set_last_error(PLAT_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return ok;
}

int32_t btkLookupAccountSid(const char* system, const void* sid, char* name, uint32_t* name_count, char* domain,
                            uint32_t* domain_count, uint32_t* use)
{
    if (!btk_unicode_enabled())
        return plat_lookup_account_sid_a(system, sid, name, name_count, domain, domain_count, use);
    WideArg wide_system(system);
    if (!name_count || !domain_count || (system && !wide_system.get()))
        return plat_lookup_account_sid_w(nullptr, nullptr, nullptr, name_count, nullptr, domain_count, use);
    WideBuffer wide_name(*name_count);
    WideBuffer wide_domain(*domain_count);
    uint32_t names = wide_name.units();
    uint32_t domains = wide_domain.units();
    int32_t ok = plat_lookup_account_sid_w(wide_system.get(), sid, wide_name.data(), &names, wide_domain.data(),
                                           &domains, use);
    if (!ok && plat_get_last_error() == PLAT_ERROR_INSUFFICIENT_BUFFER) {
        // Each buffer grows only when the system asked for more.
        if ((names > wide_name.units() && !wide_name.Resize(names))
            || (domains > wide_domain.units() && !wide_domain.Resize(domains)))
            return 0;
        // The first call overwrote both counts. They are set back to the full capacities, also for
        // a buffer that did not have to grow.
        names = wide_name.units();
        domains = wide_domain.units();
        ok = plat_lookup_account_sid_w(wide_system.get(), sid, wide_name.data(), &names, wide_domain.data(),
                                       &domains, use);
    }
    if (!ok) {
        *name_count = names;
        *domain_count = domains;
        return 0;
    }
    // Both texts are delivered before either result is tested, so that one failed call updates
    // both counts. Joining the calls with || would skip the second after a failure of the first.
    const bool name_fits = deliver_name(wide_name.data(), name, name_count);
    const bool domain_fits = deliver_name(wide_domain.data(), domain, domain_count);
    if (!name_fits || !domain_fits) {
        plat_set_last_error(PLAT_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return ok;
}

// ---- forwarders -------------------------------------------------------------

int32_t btkCopyFile(const char* source, const char* destination, int32_t fail_if_exists)
{
    // Like the forwarders that follow, this passes arguments and answer through unchanged, with no
    // conversion or check of its own.
    return btk_CopyFileA(source, destination, fail_if_exists);
}

int32_t btkCreateDirectory(const char* path, PlatSecurityAttributes* security)
{
    return btk_CreateDirectoryA(path, security);
}

PlatHandle btkCreateFile(const char* path, uint32_t access, uint32_t share, PlatSecurityAttributes* security,
                         uint32_t disposition, uint32_t flags, PlatHandle template_file)
{
    return btk_CreateFileA(path, access, share, security, disposition, flags, template_file);
}

int32_t btkDeleteFile(const char* path)
{
    return btk_DeleteFileA(path);
}

PlatHandle btkFindFirstFile(const char* pattern, PlatFindDataA* data)
{
    return btk_FindFirstFileA(pattern, data);
}

int32_t btkFindNextFile(PlatHandle search, PlatFindDataA* data)
{
    return btk_FindNextFileA(search, data);
}

int32_t btkGetComputerNameBuffer(char* buffer, uint32_t* size)
{
    return btk_GetComputerNameA(buffer, size);
}

uint32_t btkGetCurrentDirectory(uint32_t length, char* buffer)
{
    return btk_GetCurrentDirectoryA(length, buffer);
}

uint32_t btkGetFileAttributes(const char* path)
{
    return btk_GetFileAttributesA(path);
}

uint32_t btkGetTempFileName(const char* path, const char* prefix, uint32_t unique, char* buffer)
{
    return btk_GetTempFileNameA(path, prefix, unique, buffer);
}

int32_t btkSetFileAttributes(const char* path, uint32_t attributes)
{
    return btk_SetFileAttributesA(path, attributes);
}

int32_t btkCloseHandle(PlatHandle handle)
{
    return btk_CloseHandle(handle);
}

int32_t btkRegEnumKeyEx(PlatHKey key, uint32_t index, char* name, uint32_t* name_size, uint32_t* reserved,
                        char* key_class, uint32_t* class_size, PlatFileTime* last_write)
{
    return btk_RegEnumKeyExA(key, index, name, name_size, reserved, key_class, class_size, last_write);
}

int32_t btkRegOpenKeyEx(PlatHKey key, const char* sub_key, uint32_t options, uint32_t access,
                        PlatHKey* result)
{
    return btk_RegOpenKeyExA(key, sub_key, options, access, result);
}

int32_t btkRegQueryInfoKey(PlatHKey key, char* key_class, uint32_t* class_size, uint32_t* reserved,
                           uint32_t* sub_keys, uint32_t* max_sub_key_length, uint32_t* max_class_length,
                           uint32_t* values, uint32_t* max_value_name_length, uint32_t* max_value_length,
                           uint32_t* security_descriptor_size, PlatFileTime* last_write)
{
    return btk_RegQueryInfoKeyA(key, key_class, class_size, reserved, sub_keys, max_sub_key_length, max_class_length,
                                values, max_value_name_length, max_value_length, security_descriptor_size,
                                last_write);
}

int32_t btkRegQueryValueEx(PlatHKey key, const char* value_name, uint32_t* reserved, uint32_t* type,
                           uint8_t* data, uint32_t* data_size)
{
    return btk_RegQueryValueExA(key, value_name, reserved, type, data, data_size);
}

// ---- process operations -----------------------------------------------------

namespace {

// Exit code given to a process ended by btkProcessTerminate, and so the code that
// btkProcessWaitExit can later read from it.
constexpr uint32_t TERMINATE_EXIT_CODE = 2;

// Together with answer_false, a fixed answer for the table slot of the same name; neither has any
// effect besides its result.
int32_t answer_one()
{
    return 1;
}

bool answer_false()
{
    return false;
}

}  // namespace

bool btkProcessTerminate(PlatHandle process)
{
    return plat_terminate_process(process, TERMINATE_EXIT_CODE) != 0;
}

// Writes *handle only on success. The caller then owns the handle and has to close it.
bool btkProcessOpen(PlatHandle* handle, uint32_t process_id)
{
    PlatHandle opened = plat_open_process(PLAT_PROCESS_ALL_ACCESS, 1, process_id);
    if (!opened)
        return false;
    *handle = opened;
    return true;
}

int32_t btkProcessCloseHandle(PlatHandle handle)
{
    return plat_close_handle(handle);
}

// Sends Ctrl+Break because Ctrl+C cannot be limited to one process group. Group 0 reaches every
// process that shares the caller's console.
bool btkProcessInterrupt(uint32_t process_group)
{
    return plat_generate_console_ctrl_event(PLAT_CTRL_BREAK_EVENT, process_group) != 0;
}

// With wait false the timeout is zero and the call merely polls. False means still running or a
// failed wait; in both cases the handle stays open, even with close set, and *exit_code is
// untouched.
bool btkProcessWaitExit(PlatHandle process, uint32_t* exit_code, bool wait, bool close)
{
    if (plat_wait_for_process(process, wait ? PLAT_INFINITE : 0) != PLAT_WAIT_OBJECT_0)
        return false;
    // The code has to be read before the handle is closed below. If reading fails, *exit_code
    // keeps its old value and the answer is still true, so callers should preset it.
    if (exit_code) {
        uint32_t code = 0;
        if (plat_get_exit_code_process(process, &code))
            *exit_code = code;
    }
    // Closing goes through the live table, so a replaced close_handle entry takes effect here too.
    if (close)
        (void)btkProcessOps.close_handle(process);
    return true;
}

bool btkProcessIsRunning(PlatHandle process)
{
    // Only a timeout counts as running, so a failed wait, for instance on an invalid handle,
    // answers false just as an ended process does.
    return plat_wait_for_process(process, 0) == PLAT_WAIT_TIMEOUT;
}

PlatHandle btkProcessCurrent()
{
    return plat_get_current_process();
}

namespace {

// Builds both tables below, so they start out equal. It must remain constexpr, because constinit
// rejects an initialiser that needs run-time work.
constexpr btkProcessOpsTable default_process_ops()
{
    return btkProcessOpsTable{
        .terminate = btkProcessTerminate,
        .open = btkProcessOpen,
        .close_handle = btkProcessCloseHandle,
        .interrupt = btkProcessInterrupt,
        .answer_one = answer_one,
        .wait_exit = btkProcessWaitExit,
        .is_running = btkProcessIsRunning,
        .answer_false = answer_false,
        .current = btkProcessCurrent,
        .current_id = plat_process_id,
    };
}

}  // namespace

// Constant-initialised, so that callers during any static start-up find them.
constinit const btkProcessOpsTable btkProcessOps_Defaults = default_process_ops();
// The live table, whose entries may be replaced, while btkProcessOps_Defaults keeps the original
// entries. A replacement affects calls made through the table, not direct calls to functions such
// as btkProcessOpen.
constinit btkProcessOpsTable btkProcessOps = default_process_ops();

uint32_t btkGetCurrentProcessId()
{
    // Asks through the live table, so a replaced current_id entry decides the answer.
    return btkProcessOps.current_id();
}
