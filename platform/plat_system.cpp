// This module implements the Windows-shaped system calls of the facade over
// uname, the dynamic linker's image list, the environment, statvfs, syslog and
// the user and group databases.
#include "platform/plat_system.h"

#include "platform/plat_env.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_utf16.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <grp.h>
#include <link.h>
#include <pwd.h>
#include <string>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

// Answers Windows-style system queries from Linux sources, holding no state between calls. The
// public functions look up a host fact as UTF-8 text or numbers through the helpers of the unnamed
// namespace, then copy it out under the size rule of the Windows call they stand for. Wide forms
// convert between UTF-16 and UTF-8 at the edges; some delegate to their narrow twin, others repeat
// its steps because the sizes must be counted in UTF-16 units. Account look-ups pack a kind and a
// uid or gid into a 16-byte identifier, and the reverse look-ups unpack the same layout.
static_assert(sizeof(PlatOsVersionInfoExW) == 284 && sizeof(PlatOsVersionInfoExA) == 156);
// The short form must end exactly where service_pack_major begins, because fill_version clears
// just the short size for such callers. Wide: five 4-byte fields and 128 two-byte units make 20 +
// 256 = 276; narrow: 20 + 128 = 148.
static_assert(offsetof(PlatOsVersionInfoExW, service_pack_major) == PLAT_OSVERSIONINFOW_SIZE);
static_assert(offsetof(PlatOsVersionInfoExA, service_pack_major) == PLAT_OSVERSIONINFOA_SIZE);

namespace {

// Shared by fill_version and plat_version_at_least, so the version record and the comparison
// cannot disagree.
constexpr uint32_t REPORTED_MAJOR = 10;
constexpr uint32_t REPORTED_MINOR = 0;

// Copies a UTF-8 text into a UTF-16 buffer of capacity units, cut to fit.
void copy_to_wide(const char* text, char16_t* buffer, size_t capacity)
{
    // The converter answers the text's length in units without the terminator, so a result equal
    // to capacity already means that the terminator had no room.
    if (plat_utf8_to_u16_buf(text, buffer, capacity) >= capacity) {
        // UTF-8 never takes fewer bytes than UTF-16 takes units (a four-byte character becomes
        // two), so the byte length plus one holds the whole text.
        std::vector<char16_t> whole(std::strlen(text) + 1);
        (void)plat_utf8_to_u16_buf(text, whole.data(), whole.size());
        // With a capacity of 128, 127 units are copied and the last one is the terminator. The
        // source is long enough, as this branch is reached with at least capacity units of text.
        std::memcpy(buffer, whole.data(), (capacity - 1) * sizeof(char16_t));
        buffer[capacity - 1] = 0;
    }
}

// Joins the system name and release; a failing uname gives an empty text, which leaves the
// service-pack field empty rather than failing the version call.
std::string host_release()
{
    utsname names{};
    if (uname(&names) != 0)
        return "";
    return std::string(names.sysname) + " " + names.release;
}

// Checks the caller's size field, clears the record and fills the fields common to both character
// widths. The callers add the service-pack text afterwards, since the clearing would wipe it.
template <typename Info>
bool fill_version(Info* info, uint32_t full_size, uint32_t short_size)
{
    if (!info || (info->size != full_size && info->size != short_size)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return false;
    }
    // The size field tells how much memory the caller owns, so clearing starts behind it and ends
    // at that size: for the short wide form 276 - 4 = 272 bytes. The build number stays 0 from
    // this step.
    const uint32_t size = info->size;
    std::memset(reinterpret_cast<char*>(info) + sizeof info->size, 0, size - sizeof info->size);
    info->major = REPORTED_MAJOR;
    info->minor = REPORTED_MINOR;
    info->platform_id = PLAT_VER_PLATFORM_WIN32_NT;
    // The short form ends before product_type, so writing it there would run past the caller's
    // record.
    if (size == full_size)
        info->product_type = PLAT_VER_NT_WORKSTATION;
    return true;
}

// The result of a Windows-shaped text call into a caller's buffer: the
// length when text fits with its terminator, else the size needed.
template <typename Unit>
uint32_t copy_or_need(const Unit* text, size_t length, Unit* buffer, uint32_t size)
{
    // A length of 5 with size 5 answers 6 and copies nothing; with size 6 it copies and answers 5.
    // A result below size therefore means the text was copied. Callers pass size 0 for a null
    // buffer, which ends here before the copy.
    if (length + 1 > size)
        return uint32_t(length + 1);
    std::memcpy(buffer, text, (length + 1) * sizeof(Unit));
    return uint32_t(length);
}

// ---- modules ----

struct ImageSearch {
    // Input: the load address to look for. The two flags below are results, and main_program has
    // meaning just when found is set.
    const void* base;
    bool main_program;
    bool found;
};

// The load address of an image: its first loadable segment.
const void* image_base(const dl_phdr_info* info)
{
    // Loadable segments are listed by ascending address, so the first is the lowest. Adding its
    // p_vaddr to the load bias matters for a fixed-address executable, whose bias is 0 while its
    // segment starts at, say, 0x400000.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_LOAD)
            return reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    }
    return reinterpret_cast<const void*>(info->dlpi_addr);
}

// Callback for dl_iterate_phdr: 0 goes on to the next image, 1 ends the walk. The address must
// equal the image's base; one further inside the image does not match.
int find_image(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<ImageSearch*>(data);
    if (image_base(info) != search->base)
        return 0;
    search->found = true;
    // The dynamic linker lists the main program under an empty name, which is how module_path
    // knows to ask /proc for its path.
    search->main_program = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
    return 1;
}

// The path of the image at module, or false (last error set).
bool module_path(const void* module, std::string* path)
{
    // Null means the executable without a search. A given address is searched first, since it may
    // also be the executable's own base.
    bool main_program = module == nullptr;
    if (!main_program) {
        ImageSearch search = { module, false, false };
        dl_iterate_phdr(find_image, &search);
        if (!search.found) {
            plat_set_last_error(PLAT_ERROR_MOD_NOT_FOUND);
            return false;
        }
        main_program = search.main_program;
        if (!main_program) {
            // For a shared library the linker's recorded file name is used. The executable does
            // not come this way, because dladdr may give it just as it was started, such as a
            // relative name.
            Dl_info info;
            if (dladdr(module, &info) == 0 || !info.dli_fname) {
                plat_set_last_error(PLAT_ERROR_MOD_NOT_FOUND);
                return false;
            }
            *path = info.dli_fname;
            return true;
        }
    }
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the path is taken by the returned count.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        plat_set_last_error_from_errno(errno);
        return false;
    }
    path->assign(buffer, size_t(n));
    return true;
}

// A Windows-shaped cut copy: the length, or size when the text was cut.
template <typename Unit>
uint32_t copy_cut(const Unit* text, size_t length, Unit* buffer, uint32_t size)
{
    // A zero size must be refused here, as size - 1 below would wrap around.
    if (!buffer || size == 0) {
        plat_set_last_error(PLAT_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // With size 8, a length of 7 fits and answers 7. A length of 10 copies 7 units, ends them with
    // a terminator and answers 8, so a result equal to size marks a cut.
    if (length + 1 <= size) {
        std::memcpy(buffer, text, (length + 1) * sizeof(Unit));
        return uint32_t(length);
    }
    std::memcpy(buffer, text, (size - 1) * sizeof(Unit));
    buffer[size - 1] = 0;
    plat_set_last_error(PLAT_ERROR_INSUFFICIENT_BUFFER);
    return size;
}

// ---- accounts ----

constexpr uint8_t UNIX_AUTHORITY = 22;

// Lays out a security identifier: revision 1, two sub-authorities, the six-byte authority with its
// high byte first, then kind and id in host byte order. For uid 1000 on a little-endian host the
// last eight bytes are 01 00 00 00 E8 03 00 00. read_sid must be changed along with this layout.
void make_sid(uint8_t (&sid)[PLAT_SID_SIZE], uint32_t kind, uint32_t id)
{
    const uint8_t head[8] = { 1, 2, 0, 0, 0, 0, 0, UNIX_AUTHORITY };
    std::memcpy(sid, head, sizeof head);
    std::memcpy(sid + 8, &kind, 4);
    std::memcpy(sid + 12, &id, 4);
}

// The inverse of make_sid. The caller must give 16 readable bytes, as no length is passed. The
// outputs may be written even when the kind is then refused, so they count just on true.
bool read_sid(const void* sid, uint32_t* kind, uint32_t* id)
{
    const auto* bytes = static_cast<const uint8_t*>(sid);
    const uint8_t head[8] = { 1, 2, 0, 0, 0, 0, 0, UNIX_AUTHORITY };
    if (!sid || std::memcmp(bytes, head, sizeof head) != 0)
        return false;
    std::memcpy(kind, bytes + 8, 4);
    std::memcpy(id, bytes + 12, 4);
    return *kind == PLAT_SID_TYPE_USER || *kind == PLAT_SID_TYPE_GROUP;
}

// Null and the empty name both mean this machine; the wide calls make the same test on their
// UTF-16 name.
bool local_system(const char* system)
{
    return !system || system[0] == '\0';
}

// Gives an empty name when the host name cannot be read; the look-ups then go on with an empty
// domain instead of failing.
std::string computer_name()
{
    char name[256];
    size_t size = sizeof name;
    return plat_computer_name(name, &size) ? std::string(name) : std::string();
}

// The name of a user or group id, or false.
bool account_of(uint32_t kind, uint32_t id, std::string* name)
{
    std::vector<char> scratch(16384);
    if (kind == PLAT_SID_TYPE_USER) {
        passwd entry;
        passwd* found = nullptr;
        // A missing entry is reported as result 0 with found left null, so both are tested. The
        // entry's strings lie in scratch, hence the copy into name before returning. The last
        // error is left to the callers.
        if (getpwuid_r(id, &entry, scratch.data(), scratch.size(), &found) != 0 || !found)
            return false;
        *name = found->pw_name;
        return true;
    }
    group entry;
    group* found = nullptr;
    if (getgrgid_r(id, &entry, scratch.data(), scratch.size(), &found) != 0 || !found)
        return false;
    *name = found->gr_name;
    return true;
}

// Users are tried before groups, so a name that belongs to both resolves to the user.
bool id_of(const char* account, uint32_t* kind, uint32_t* id)
{
    std::vector<char> scratch(16384);
    passwd user;
    passwd* found_user = nullptr;
    if (getpwnam_r(account, &user, scratch.data(), scratch.size(), &found_user) == 0 && found_user) {
        *kind = PLAT_SID_TYPE_USER;
        *id = found_user->pw_uid;
        return true;
    }
    group entry;
    group* found_group = nullptr;
    if (getgrnam_r(account, &entry, scratch.data(), scratch.size(), &found_group) == 0 && found_group) {
        *kind = PLAT_SID_TYPE_GROUP;
        *id = found_group->gr_gid;
        return true;
    }
    return false;
}

// Converts a narrow result of the account calls into a caller's wide buffer
// of *count units; false with the needed count when it does not fit.
bool wide_fits(const std::string& text, uint32_t* count, size_t* needed)
{
    *needed = plat_utf8_to_u16_buf(text.c_str(), nullptr, 0) + 1;
    // needed includes the terminator and is set even on false: an ASCII name of 4 letters needs 5,
    // so a count of 5 fits and 4 does not.
    return count && *needed <= *count;
}

}  // namespace

// ---- version ----------------------------------------------------------------

bool plat_get_version_ex_w(PlatOsVersionInfoExW* info)
{
    if (!fill_version(info, PLAT_OSVERSIONINFOEXW_SIZE, PLAT_OSVERSIONINFOW_SIZE))
        return false;
    // The capacity is the array's length in units, not bytes. The text goes in after fill_version
    // has cleared the record.
    copy_to_wide(host_release().c_str(), info->service_pack, 128);
    return true;
}

bool plat_get_version_ex_a(PlatOsVersionInfoExA* info)
{
    if (!fill_version(info, PLAT_OSVERSIONINFOEXA_SIZE, PLAT_OSVERSIONINFOA_SIZE))
        return false;
    // snprintf cuts a long text to 127 bytes and still terminates it.
    std::snprintf(info->service_pack, sizeof info->service_pack, "%s", host_release().c_str());
    return true;
}

bool plat_version_at_least(uint32_t major, uint32_t minor)
{
    // Against the reported 10.0, a request for 6.1 passes on the major number alone, 10.0 passes
    // on the minor, and 10.1 and 11.0 fail.
    return REPORTED_MAJOR > major || (REPORTED_MAJOR == major && REPORTED_MINOR >= minor);
}

// ---- modules ----------------------------------------------------------------

uint32_t plat_get_module_file_name_a(const void* module, char* buffer, uint32_t size)
{
    std::string path;
    if (!module_path(module, &path))
        return 0;
    return copy_cut(path.c_str(), path.size(), buffer, size);
}

uint32_t plat_get_module_file_name_w(const void* module, char16_t* buffer, uint32_t size)
{
    std::string path;
    if (!module_path(module, &path))
        return 0;
    // Measured first, then converted whole, so that copy_cut counts and cuts in UTF-16 units
    // rather than bytes.
    std::vector<char16_t> wide(plat_utf8_to_u16_buf(path.c_str(), nullptr, 0) + 1);
    const size_t length = plat_utf8_to_u16_buf(path.c_str(), wide.data(), wide.size());
    return copy_cut(wide.data(), length, buffer, size);
}

// ---- environment ------------------------------------------------------------

uint32_t plat_get_environment_variable_a(const char* name, char* buffer, uint32_t size)
{
    const char* value = name ? plat_env_get(name) : nullptr;
    if (!value) {
        plat_set_last_error(PLAT_ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    // A null buffer is treated as size 0, which turns the call into a query for the needed size.
    return copy_or_need(value, std::strlen(value), buffer, buffer ? size : 0);
}

uint32_t plat_get_environment_variable_w(const char16_t* name, char16_t* buffer, uint32_t size)
{
    PlatU8Path narrow(name);
    const char* value = narrow.ok() ? plat_env_get(narrow.get()) : nullptr;
    // A name that cannot be converted is reported like a variable that is not set.
    if (!value) {
        plat_set_last_error(PLAT_ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    std::vector<char16_t> wide(plat_utf8_to_u16_buf(value, nullptr, 0) + 1);
    const size_t length = plat_utf8_to_u16_buf(value, wide.data(), wide.size());
    return copy_or_need(wide.data(), length, buffer, buffer ? size : 0);
}

// ---- disks ------------------------------------------------------------------

int32_t plat_get_disk_free_space_a(const char* root, uint32_t* sectors_per_cluster, uint32_t* bytes_per_sector,
                                   uint32_t* free_clusters, uint32_t* total_clusters)
{
    struct statvfs status;
    if (statvfs(root && root[0] ? root : ".", &status) != 0) {
        plat_set_last_error_from_errno(errno);
        return 0;
    }
    // Clamps instead of truncating: 5,000,000,000 blocks give 4,294,967,295, where a plain cast
    // would give a far smaller number.
    auto held = [](uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : uint32_t(value); };
    // statvfs counts blocks in fragments, so the fragment size is the unit to report; the block
    // size stands in when it is 0.
    const uint64_t fragment = status.f_frsize ? status.f_frsize : status.f_bsize;
    // One sector per cluster makes a cluster equal a fragment, so the usual product of clusters,
    // sectors and bytes still gives the space.
    if (sectors_per_cluster)
        *sectors_per_cluster = 1;
    if (bytes_per_sector)
        *bytes_per_sector = held(fragment);
    // f_bavail is the space open to unprivileged users, leaving out blocks reserved for root.
    if (free_clusters)
        *free_clusters = held(status.f_bavail);
    if (total_clusters)
        *total_clusters = held(status.f_blocks);
    return 1;
}

int32_t plat_get_disk_free_space_w(const char16_t* root, uint32_t* sectors_per_cluster, uint32_t* bytes_per_sector,
                                   uint32_t* free_clusters, uint32_t* total_clusters)
{
    // Null needs no conversion and keeps its meaning of the current directory; a failed conversion
    // below is an error instead.
    if (!root)
        return plat_get_disk_free_space_a(nullptr, sectors_per_cluster, bytes_per_sector, free_clusters,
                                          total_clusters);
    PlatU8Path narrow(root);
    if (!narrow.ok()) {
        plat_set_last_error(PLAT_ERROR_INVALID_NAME);
        return 0;
    }
    return plat_get_disk_free_space_a(narrow.get(), sectors_per_cluster, bytes_per_sector, free_clusters,
                                      total_clusters);
}

// ---- debug output -----------------------------------------------------------

void plat_output_debug_string_a(const char* text)
{
    // The text is passed as an argument, not as the format, so percent signs in it are logged as
    // they are.
    if (text)
        syslog(LOG_USER | LOG_DEBUG, "%s", text);
}

void plat_output_debug_string_w(const char16_t* text)
{
    PlatU8Path narrow(text);
    // Text that cannot be converted is dropped without a log entry.
    if (narrow.ok())
        plat_output_debug_string_a(narrow.get());
}

// ---- accounts ---------------------------------------------------------------

int32_t plat_lookup_account_name_a(const char* system, const char* account, void* sid, uint32_t* sid_size,
                                   char* domain, uint32_t* domain_count, uint32_t* use)
{
    if (!account || !sid_size || !domain_count) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    uint32_t kind = 0;
    uint32_t id = 0;
    // The account is resolved before the buffers are checked, so an unknown name fails as unmapped
    // even in a call that just asks for sizes.
    if (!local_system(system) || !id_of(account, &kind, &id)) {
        plat_set_last_error(PLAT_ERROR_NONE_MAPPED);
        return 0;
    }
    const std::string name = computer_name();
    // Both sizes are reported whichever one was short, so one retry can satisfy both. For a host
    // named box the domain count must be at least 4 on entry and becomes 3 on success.
    if (!sid || *sid_size < PLAT_SID_SIZE || !domain || *domain_count < name.size() + 1) {
        *sid_size = PLAT_SID_SIZE;
        *domain_count = uint32_t(name.size() + 1);
        plat_set_last_error(PLAT_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    uint8_t bytes[PLAT_SID_SIZE];
    make_sid(bytes, kind, id);
    std::memcpy(sid, bytes, sizeof bytes);
    *sid_size = PLAT_SID_SIZE;
    std::memcpy(domain, name.c_str(), name.size() + 1);
    *domain_count = uint32_t(name.size());
    if (use)
        *use = kind;
    return 1;
}

int32_t plat_lookup_account_name_w(const char16_t* system, const char16_t* account, void* sid, uint32_t* sid_size,
                                   char16_t* domain, uint32_t* domain_count, uint32_t* use)
{
    PlatU8Path narrow_account(account);
    if (!narrow_account.ok() || !sid_size || !domain_count) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (system && system[0] != 0) {
        plat_set_last_error(PLAT_ERROR_NONE_MAPPED);
        return 0;
    }
    uint32_t kind = 0;
    uint32_t id = 0;
    if (!id_of(narrow_account.get(), &kind, &id)) {
        plat_set_last_error(PLAT_ERROR_NONE_MAPPED);
        return 0;
    }
    const std::string name = computer_name();
    size_t needed = 0;
    // wide_fits runs last and is skipped when an earlier test fails, leaving needed at 0. That is
    // why the domain count is measured again inside the branch.
    if (!sid || *sid_size < PLAT_SID_SIZE || !domain || !wide_fits(name, domain_count, &needed)) {
        *sid_size = PLAT_SID_SIZE;
        *domain_count = uint32_t(plat_utf8_to_u16_buf(name.c_str(), nullptr, 0) + 1);
        plat_set_last_error(PLAT_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    uint8_t bytes[PLAT_SID_SIZE];
    make_sid(bytes, kind, id);
    std::memcpy(sid, bytes, sizeof bytes);
    *sid_size = PLAT_SID_SIZE;
    *domain_count = uint32_t(plat_utf8_to_u16_buf(name.c_str(), domain, *domain_count));
    if (use)
        *use = kind;
    return 1;
}

int32_t plat_get_user_name_a(char* buffer, uint32_t* count)
{
    std::string account;
    if (!count) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!account_of(PLAT_SID_TYPE_USER, uint32_t(geteuid()), &account)) {
        plat_set_last_error(PLAT_ERROR_NONE_MAPPED);
        return 0;
    }
    if (!buffer || *count < account.size() + 1) {
        *count = uint32_t(account.size() + 1);
        plat_set_last_error(PLAT_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The count keeps the terminator on success too: root answers 5, where the look-up calls would
    // answer 4.
    std::memcpy(buffer, account.c_str(), account.size() + 1);
    *count = uint32_t(account.size() + 1);
    return 1;
}

int32_t plat_lookup_account_sid_a(const char* system, const void* sid, char* name, uint32_t* name_count,
                                  char* domain, uint32_t* domain_count, uint32_t* use)
{
    uint32_t kind = 0;
    uint32_t id = 0;
    // A malformed identifier is a bad parameter; a well-formed one whose id has no account fails
    // as unmapped further down.
    if (!name_count || !domain_count || !read_sid(sid, &kind, &id)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string account;
    if (!local_system(system) || !account_of(kind, id, &account)) {
        plat_set_last_error(PLAT_ERROR_NONE_MAPPED);
        return 0;
    }
    const std::string host = computer_name();
    // Neither name is written unless both fit, and both needed counts are given back together.
    if (!name || *name_count < account.size() + 1 || !domain || *domain_count < host.size() + 1) {
        *name_count = uint32_t(account.size() + 1);
        *domain_count = uint32_t(host.size() + 1);
        plat_set_last_error(PLAT_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(name, account.c_str(), account.size() + 1);
    std::memcpy(domain, host.c_str(), host.size() + 1);
    *name_count = uint32_t(account.size());
    *domain_count = uint32_t(host.size());
    if (use)
        *use = kind;
    return 1;
}

int32_t plat_lookup_account_sid_w(const char16_t* system, const void* sid, char16_t* name, uint32_t* name_count,
                                  char16_t* domain, uint32_t* domain_count, uint32_t* use)
{
    uint32_t kind = 0;
    uint32_t id = 0;
    if (!name_count || !domain_count || !read_sid(sid, &kind, &id)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string account;
    if ((system && system[0] != 0) || !account_of(kind, id, &account)) {
        plat_set_last_error(PLAT_ERROR_NONE_MAPPED);
        return 0;
    }
    const std::string host = computer_name();
    size_t name_needed = 0;
    size_t domain_needed = 0;
    // Both measurements are made before the test, so that the failure branch has both needed
    // counts whichever name was too long.
    const bool name_fits = wide_fits(account, name_count, &name_needed);
    const bool domain_fits = wide_fits(host, domain_count, &domain_needed);
    if (!name || !domain || !name_fits || !domain_fits) {
        *name_count = uint32_t(name_needed);
        *domain_count = uint32_t(domain_needed);
        plat_set_last_error(PLAT_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    *name_count = uint32_t(plat_utf8_to_u16_buf(account.c_str(), name, *name_count));
    *domain_count = uint32_t(plat_utf8_to_u16_buf(host.c_str(), domain, *domain_count));
    if (use)
        *use = kind;
    return 1;
}
