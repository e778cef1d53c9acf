// This module implements the C-runtime-shaped descriptor, path and stream
// calls over POSIX and the host's C library.
#include "platform/plat_crtfile.h"

#include "platform/plat_utf16.h"
#include "platform/plat_env.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_winfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Owns one block from malloc and frees it when the scope ends, so the current-directory calls can
// return early without leaking. The block must suit std::free, and a null pointer is fine because
// free ignores it. Copying is deleted because two owners would free the same block twice.
template <typename T>
struct Owned {
    T* p = nullptr;
    Owned() = default;
    explicit Owned(T* q) : p(q) {}
    ~Owned() { std::free(p); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

// Translates the runtime's open flags bit by bit, since the two sets use different values. For
// example, 0x301 becomes O_WRONLY | O_CREAT | O_TRUNC. Flags without a case here, such as text,
// binary and the caching hints, are dropped; PLAT_O_TEMPORARY is handled by plat_sopen after the
// open.
int host_open_flags(int flags)
{
    int host;
    // The access mode is a two-bit field, not independent flags. No bit set means read-only, and
    // so does the combination of both bits, through the default case.
    switch (flags & (PLAT_O_WRONLY | PLAT_O_RDWR)) {
    case PLAT_O_WRONLY: host = O_WRONLY; break;
    case PLAT_O_RDWR: host = O_RDWR; break;
    default: host = O_RDONLY; break;
    }
    if ((flags & PLAT_O_APPEND) != 0)
        host |= O_APPEND;
    if ((flags & PLAT_O_CREAT) != 0)
        host |= O_CREAT;
    if ((flags & PLAT_O_TRUNC) != 0)
        host |= O_TRUNC;
    if ((flags & PLAT_O_EXCL) != 0)
        host |= O_EXCL;
    if ((flags & PLAT_O_NOINHERIT) != 0)
        host |= O_CLOEXEC;
    return host;
}

// Keeps the twelve permission bits and drops the file-type bits above them, so a mode copied from
// a status record can be passed back. For example, 0x8180 (regular file, owner read and write)
// becomes 0600.
mode_t host_permissions(int mode)
{
    return static_cast<mode_t>(mode & 07777);
}

// Accepts exactly the four share values. They are compared whole rather than as bits, because 0x30
// is a mode of its own and not 0x10 and 0x20 together.
bool valid_share(int share)
{
    return share == PLAT_SH_DENYRW || share == PLAT_SH_DENYWR || share == PLAT_SH_DENYRD || share == PLAT_SH_DENYNO;
}

// A stream mode in the host's letters: the access letter, '+', 'b', 'x'
// and 'e' for a stream that started processes do not inherit.
bool host_stream_mode(const char* mode, char out[8])
{
    // The access letter must come first, which also rejects an empty mode.
    if (mode == nullptr || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a'))
        return false;
    size_t n = 0;
    out[n++] = mode[0];
    bool plus = false, exclusive = false, no_inherit = false;
    // Starts after the access letter and stops at a comma, so letters inside a ",ccs=" part are
    // not taken for flags. For example, "w+tN,ccs=UTF-8" comes out as "w+be".
    for (const char* p = mode + 1; *p != 0 && *p != ','; ++p) {
        if (*p == '+')
            plus = true;
        else if (*p == 'x')
            exclusive = true;
        else if (*p == 'N')
            no_inherit = true;
    }
    // Each letter is written at most once however often it was given, so the longest result is
    // five letters and a terminator, within the eight bytes of out. 'x' and 'e' stay last because
    // plat_fdopen cuts the text at the first of them.
    if (plus)
        out[n++] = '+';
    out[n++] = 'b';
    if (exclusive)
        out[n++] = 'x';
    if (no_inherit)
        out[n++] = 'e';
    out[n] = 0;
    return true;
}

// Wide stream modes are plain letters; anything else makes them invalid.
bool narrow_mode(const char16_t* mode, char out[32])
{
    if (mode == nullptr)
        return false;
    size_t n = 0;
    for (; mode[n] != 0; ++n) {
        // Refuses units outside ASCII, which the cast below would turn into something else, and
        // stops at 31 letters so that the terminator still fits in the 32 bytes.
        if (mode[n] >= 0x80 || n + 1 >= 32)
            return false;
        out[n] = static_cast<char>(mode[n]);
    }
    out[n] = 0;
    return true;
}

// Sets errno and returns -1 in one expression, so callers can write it as their return value.
// Calls that return intptr_t use it too, the -1 widening unchanged.
int fail_with_errno(int err)
{
    errno = err;
    return -1;
}

// Copies the host's status into either record type, deducing the width of the size field from the
// record. Returns 0, or -1 with EOVERFLOW when the size does not fit; the record is then partly
// filled and must not be used.
template <typename Status>
int fill_status(const struct stat& st, Status* status)
{
    // Clears the padding between the fields as well as the fields themselves.
    std::memset(status, 0, sizeof *status);
    status->dev = static_cast<uint32_t>(st.st_dev);
    status->ino = static_cast<uint16_t>(st.st_ino);
    status->mode = static_cast<uint16_t>(st.st_mode);
    status->nlink = static_cast<int16_t>(st.st_nlink);
    status->uid = static_cast<int16_t>(st.st_uid);
    status->gid = static_cast<int16_t>(st.st_gid);
    status->rdev = static_cast<uint32_t>(st.st_rdev);
    // Folders report size 0 instead of the host's own figure for the directory.
    const int64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    // Converts to the record's width and back, and compares. A file of 3221225472 bytes becomes
    // -1073741824 in 32 bits, which differs, so the call fails instead of reporting a wrong size.
    // With a 64-bit field the test does not fail.
    if (static_cast<int64_t>(static_cast<decltype(status->size)>(size)) != size)
        return fail_with_errno(EOVERFLOW);
    status->size = static_cast<decltype(status->size)>(size);
    status->atime = st.st_atim.tv_sec;
    status->mtime = st.st_mtim.tv_sec;
    status->ctime = st.st_ctim.tv_sec;
    return 0;
}

// Shared by the four status calls. It uses stat, so a symbolic link is followed and the record
// describes its target.
template <typename Status>
int stat_path(const char* path, Status* status)
{
    if (path == nullptr || status == nullptr)
        return fail_with_errno(EINVAL);
    struct stat st;
    if (stat(path, &st) != 0)
        return -1;
    return fill_status(st, status);
}

// errno after a failed search step, from the layer's last error.
int search_errno()
{
    // The search calls report through the layer's last error, not errno, so this must run before
    // another layer call replaces that value. Running out of entries and finding none both become
    // ENOENT; unlisted errors become EINVAL.
    switch (plat_get_last_error()) {
    case PLAT_ERROR_FILE_NOT_FOUND:
    case PLAT_ERROR_PATH_NOT_FOUND:
    case PLAT_ERROR_NO_MORE_FILES: return ENOENT;
    case PLAT_ERROR_ACCESS_DENIED: return EACCES;
    case PLAT_ERROR_NOT_ENOUGH_MEMORY: return ENOMEM;
    default: return EINVAL;
    }
}

// Copies one search result into any of the four record types. Narrow and wide records differ in
// the name's type, and the others in the width of size.
template <typename Found, typename Record>
void fill_record(const Found& found, Record* data)
{
    // Passes on the five attributes the runtime's record defines and masks out the rest.
    data->attrib = found.attributes & (PLAT_A_RDONLY | PLAT_A_HIDDEN | PLAT_A_SYSTEM | PLAT_A_SUBDIR | PLAT_A_ARCH);
    data->time_create = plat_file_time_to_unix(found.creation_time);
    data->time_access = plat_file_time_to_unix(found.last_access_time);
    data->time_write = plat_file_time_to_unix(found.last_write_time);
    // The search gives the size in two halves. A high half of 1 and a low half of 5 make
    // 4294967301; a record with a 32-bit size keeps the low half, 5.
    const uint64_t size = (static_cast<uint64_t>(found.size_high) << 32) | found.size_low;
    data->size = static_cast<decltype(data->size)>(size);
    // The copy below moves the whole name array, so both arrays must have the same size in bytes.
    static_assert(sizeof data->name == sizeof found.name);
    std::memcpy(data->name, found.name, sizeof data->name);
}

// Starts a search and fills data with its first match. The search handle travels to the caller as
// an integer, which plat_findnext and plat_findclose turn back into a handle; the caller has to
// close it.
template <typename Record>
intptr_t find_first_narrow(const char* pattern, Record* data)
{
    if (data == nullptr)
        return fail_with_errno(EINVAL);
    PlatFindDataA found;
    PlatHandle search = plat_find_first_file_a(pattern, &found);
    if (search == PLAT_INVALID_HANDLE_VALUE)
        return fail_with_errno(search_errno());
    fill_record(found, data);
    return reinterpret_cast<intptr_t>(search);
}

template <typename Record>
intptr_t find_first_wide(const char16_t* pattern, Record* data)
{
    if (data == nullptr)
        return fail_with_errno(EINVAL);
    PlatFindDataW found;
    PlatHandle search = plat_find_first_file_w(pattern, &found);
    if (search == PLAT_INVALID_HANDLE_VALUE)
        return fail_with_errno(search_errno());
    fill_record(found, data);
    return reinterpret_cast<intptr_t>(search);
}

template <typename Record>
int find_next_narrow(intptr_t search, Record* data)
{
    PlatFindDataA found;
    // A null data is tested first, so the search does not advance and lose an entry that could not
    // be delivered. The same test then picks the errno, because the last error is meaningful only
    // if the search call ran.
    if (data == nullptr || plat_find_next_file_a(reinterpret_cast<PlatHandle>(search), &found) == 0)
        return fail_with_errno(data == nullptr ? EINVAL : search_errno());
    fill_record(found, data);
    return 0;
}

template <typename Record>
int find_next_wide(intptr_t search, Record* data)
{
    PlatFindDataW found;
    if (data == nullptr || plat_find_next_file_w(reinterpret_cast<PlatHandle>(search), &found) == 0)
        return fail_with_errno(data == nullptr ? EINVAL : search_errno());
    fill_record(found, data);
    return 0;
}

// The current directory in a new block, or null with errno set.
char* current_directory_dup()
{
    // Tries 256 bytes, then 512, 1024 and so on while getcwd answers ERANGE, so the path's length
    // has no fixed limit. Any other error ends the loop.
    for (size_t size = 256;; size *= 2) {
        auto buffer = static_cast<char*>(std::malloc(size));
        if (buffer == nullptr)
            return nullptr;
        if (getcwd(buffer, size) != nullptr)
            return buffer;
        std::free(buffer);
        if (errno != ERANGE)
            return nullptr;
    }
}

// Hands text (n units, terminator excluded) to the caller: into buffer when
// it fits in size units, or into a new block of at least size units.
template <typename Char>
Char* give_directory(const Char* text, size_t n, Char* buffer, int size)
{
    if (buffer == nullptr) {
        // The new block holds the text and its terminator, or size units if that is more. For
        // "/tmp", size 260 gives 260 units, and size 0 or less gives 5.
        const size_t units = std::max(n + 1, size > 0 ? static_cast<size_t>(size) : size_t{0});
        buffer = static_cast<Char*>(std::malloc(units * sizeof(Char)));
        if (buffer == nullptr) {
            errno = ENOMEM;
            return nullptr;
        }
    } else if (size <= 0 || n + 1 > static_cast<size_t>(size)) {
        errno = ERANGE;
        return nullptr;
    }
    // Copies n + 1 units, so text must be terminated at index n.
    std::memcpy(buffer, text, (n + 1) * sizeof(Char));
    return buffer;
}

}  // namespace

// Base of the descriptor opens: plat_wsopen, plat_creat and plat_wcreat all end here. share is
// checked for a valid value and has no further effect.
int plat_sopen(const char* path, int flags, int share, int mode)
{
    if (path == nullptr || !valid_share(share))
        return fail_with_errno(EINVAL);
    const int fd = open(path, host_open_flags(flags), host_permissions(mode));
    // Removing the name at once leaves the open descriptor working; the host frees the file's data
    // when the last descriptor to it closes. The file can no longer be opened by path afterwards,
    // and a failed removal does not fail the open.
    if (fd >= 0 && (flags & PLAT_O_TEMPORARY) != 0)
        (void)unlink(path);
    return fd;
}

int plat_wsopen(const char16_t* path, int flags, int share, int mode)
{
    // The pattern of the wide path calls below: convert the name to UTF-8, return the failure
    // value if that did not work, otherwise hand over to the narrow call. The converted text
    // belongs to the local object, so it must not be kept beyond this call.
    PlatU8Path name(path);
    return name.ok() ? plat_sopen(name.get(), flags, share, mode) : -1;
}

int plat_creat(const char* path, int mode)
{
    return plat_sopen(path, PLAT_O_RDWR | PLAT_O_CREAT | PLAT_O_TRUNC, PLAT_SH_DENYNO, mode);
}

int plat_wcreat(const char16_t* path, int mode)
{
    return plat_wsopen(path, PLAT_O_RDWR | PLAT_O_CREAT | PLAT_O_TRUNC, PLAT_SH_DENYNO, mode);
}

int plat_close(int descriptor)
{
    return close(descriptor);
}

namespace {

// Opens path for reading without waiting for a writer (a pipe) or a device,
// then puts the descriptor back to blocking reads; status receives what the
// descriptor reaches.
int open_read_without_waiting(const char* path, int extra_flags, struct stat* status)
{
    // O_NONBLOCK lets the open of a pipe without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the process's controlling one. extra_flags lets a caller add
    // O_NOFOLLOW.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | extra_flags);
    if (fd < 0)
        return -1;
    // The status is taken from the descriptor, not the path, so callers judge the very file they
    // will read even if the name is changed meanwhile.
    if (fstat(fd, status) != 0) {
        // close may overwrite errno, so the error of fstat is kept aside first.
        const int error = errno;
        close(fd);
        return fail_with_errno(error);
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace

// O_NOFOLLOW makes the open itself fail with ELOOP when the last component is a link. Type and
// owner are then checked on the opened file, the owner against the effective user.
int plat_open_own_file(const char* path)
{
    if (path == nullptr)
        return fail_with_errno(EINVAL);
    struct stat status {};
    const int fd = open_read_without_waiting(path, O_NOFOLLOW, &status);
    if (fd < 0)
        return -1;
    if (!S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
        close(fd);
        return fail_with_errno(EACCES);
    }
    return fd;
}

// Follows links, unlike plat_open_own_file, and accepts any owner. A file of exactly max_size
// bytes passes. The size is that at the time of opening, so a reader must still bound its reads if
// the file may grow.
int plat_open_regular_file(const char* path, int64_t max_size)
{
    if (path == nullptr || max_size < 0)
        return fail_with_errno(EINVAL);
    struct stat status {};
    const int fd = open_read_without_waiting(path, 0, &status);
    if (fd < 0)
        return -1;
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        return fail_with_errno(S_ISDIR(status.st_mode) ? EISDIR : ENXIO);
    }
    if (status.st_size > max_size) {
        close(fd);
        return fail_with_errno(EFBIG);
    }
    return fd;
}

// Works in two steps: clear away an old file if it is the user's own, then create exclusively.
// Flags other than the two access bits are refused, because creation is built in.
int plat_open_new_file(const char* path, int flags)
{
    if (path == nullptr || (flags & ~(PLAT_O_WRONLY | PLAT_O_RDWR)) != 0)
        return fail_with_errno(EINVAL);
    // An earlier file of the user's own under the name makes way; anything
    // else there (a link, a pipe, a device, a folder, another user's file) is
    // left alone and refuses the open. The exclusive create below settles
    // any race with a name planted after this look.
    struct stat status {};
    // lstat looks at the name itself, so a symbolic link is seen as a link and refused instead of
    // being judged by its target.
    if (lstat(path, &status) == 0) {
        if (!S_ISREG(status.st_mode) || status.st_uid != geteuid())
            return fail_with_errno(EEXIST);
        // ENOENT means the old file vanished between the look and the removal, which leaves the
        // name free just as well.
        if (unlink(path) != 0 && errno != ENOENT)
            return -1;
    } else if (errno != ENOENT) {
        return -1;
    }
    const int access = (flags & PLAT_O_RDWR) != 0 ? O_RDWR : O_WRONLY;
    // O_EXCL fails with EEXIST if anything has taken the name since the check, so an existing file
    // is not opened or truncated here. The permissions are 0666 less the umask.
    return open(path, access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
}

int plat_descriptor_name(int descriptor, char* out, size_t size)
{
    if (descriptor < 0 || out == nullptr || size == 0)
        return fail_with_errno(EINVAL);
    // The process's own view of its descriptors reaches the open file itself,
    // whatever its name has become since.
    const int length = std::snprintf(out, size, "/proc/self/fd/%d", descriptor);
    // snprintf returns the length without the terminator, so a length equal to size is already cut
    // short. Descriptor 7 gives "/proc/self/fd/7", 15 characters, and needs 16 bytes. The name
    // refers to this process and works while the descriptor is open.
    if (length < 0 || static_cast<size_t>(length) >= size)
        return fail_with_errno(ERANGE);
    return 0;
}

int plat_access(const char* path, int mode)
{
    if (path == nullptr)
        return fail_with_errno(EINVAL);
    // The runtime's values 2 and 4 equal the host's W_OK and R_OK, so masking is enough; 0 remains
    // as the plain test for existence.
    return access(path, mode & (R_OK | W_OK | X_OK));
}

int plat_waccess(const char16_t* path, int mode)
{
    PlatU8Path name(path);
    return name.ok() ? plat_access(name.get(), mode) : -1;
}

int plat_chmod(const char* path, int mode)
{
    return path != nullptr ? chmod(path, host_permissions(mode)) : fail_with_errno(EINVAL);
}

int plat_wchmod(const char16_t* path, int mode)
{
    PlatU8Path name(path);
    return name.ok() ? plat_chmod(name.get(), mode) : -1;
}

int plat_mkdir(const char* path)
{
    // The host's call needs permissions that the runtime's has no parameter for; 0777 leaves the
    // choice to the umask.
    return path != nullptr ? mkdir(path, 0777) : fail_with_errno(EINVAL);
}

int plat_wmkdir(const char16_t* path)
{
    PlatU8Path name(path);
    return name.ok() ? plat_mkdir(name.get()) : -1;
}

int plat_rmdir(const char* path)
{
    return path != nullptr ? rmdir(path) : fail_with_errno(EINVAL);
}

int plat_wrmdir(const char16_t* path)
{
    PlatU8Path name(path);
    return name.ok() ? plat_rmdir(name.get()) : -1;
}

int plat_chdir(const char* path)
{
    return path != nullptr ? chdir(path) : fail_with_errno(EINVAL);
}

int plat_wchdir(const char16_t* path)
{
    PlatU8Path name(path);
    return name.ok() ? plat_chdir(name.get()) : -1;
}

int plat_unlink(const char* path)
{
    return path != nullptr ? unlink(path) : fail_with_errno(EINVAL);
}

int plat_wunlink(const char16_t* path)
{
    PlatU8Path name(path);
    return name.ok() ? plat_unlink(name.get()) : -1;
}

// std::remove also takes an empty folder on this host, where plat_wunlink goes through unlink,
// which is for files.
int plat_wremove(const char16_t* path)
{
    PlatU8Path name(path);
    return name.ok() ? std::remove(name.get()) : -1;
}

int plat_wrename(const char16_t* from, const char16_t* to)
{
    // Both names are converted before anything is renamed, so a bad destination leaves the source
    // untouched.
    PlatU8Path source(from), destination(to);
    if (!source.ok() || !destination.ok())
        return -1;
    return std::rename(source.get(), destination.get());
}

char* plat_getcwd(char* buffer, int size)
{
    Owned<char> current(current_directory_dup());
    if (current.p == nullptr)
        return nullptr;
    return give_directory(current.p, std::strlen(current.p), buffer, size);
}

// Converts the whole path first and measures it afterwards, because size counts UTF-16 units and
// their number can differ from the UTF-8 bytes.
char16_t* plat_wgetcwd(char16_t* buffer, int size)
{
    Owned<char> current(current_directory_dup());
    if (current.p == nullptr)
        return nullptr;
    Owned<char16_t> wide(plat_utf8_to_u16_dup(current.p));
    if (wide.p == nullptr)
        return nullptr;
    return give_directory(wide.p, plat_u16_length(wide.p), buffer, size);
}

char* plat_getdcwd(int drive, char* buffer, int size)
{
    if (drive != 0) {
        errno = EACCES;
        return nullptr;
    }
    return plat_getcwd(buffer, size);
}

char16_t* plat_wgetdcwd(int drive, char16_t* buffer, int size)
{
    if (drive != 0) {
        errno = EACCES;
        return nullptr;
    }
    return plat_wgetcwd(buffer, size);
}

// Measures first, then writes. A null or empty path stands for the current directory. A block
// allocated here belongs to the caller, who releases it with free.
char* plat_fullpath(char* buffer, const char* path, size_t size)
{
    if (path == nullptr || path[0] == 0)
        return plat_getcwd(buffer, static_cast<int>(size));
    // With no buffer the call returns the units needed, terminator included; 0 means it failed.
    const uint32_t needed = plat_get_full_path_name_a(path, 0, nullptr, nullptr);
    if (needed == 0) {
        errno = EINVAL;
        return nullptr;
    }
    char* out = buffer;
    if (out == nullptr) {
        out = static_cast<char*>(std::malloc(std::max<size_t>(needed, size)));
        if (out == nullptr) {
            errno = ENOMEM;
            return nullptr;
        }
        // size now describes the new block, so the second call and its check below work the same
        // for both kinds of buffer.
        size = std::max<size_t>(needed, size);
    } else if (size < needed) {
        errno = ERANGE;
        return nullptr;
    }
    // On success the length excludes the terminator and is therefore below size; a value of size
    // or more means the path no longer fits.
    const uint32_t length = plat_get_full_path_name_a(path, static_cast<uint32_t>(size), out, nullptr);
    if (length == 0 || length >= size) {
        // The current directory changed between the two calls.
        if (buffer == nullptr)
            std::free(out);
        errno = ERANGE;
        return nullptr;
    }
    return out;
}

int plat_stat64(const char* path, PlatStat64* status)
{
    return stat_path(path, status);
}

int plat_wstat64(const char16_t* path, PlatStat64* status)
{
    PlatU8Path name(path);
    return name.ok() ? stat_path(name.get(), status) : -1;
}

int plat_stat64i32(const char* path, PlatStat64i32* status)
{
    return stat_path(path, status);
}

int plat_wstat64i32(const char16_t* path, PlatStat64i32* status)
{
    PlatU8Path name(path);
    return name.ok() ? stat_path(name.get(), status) : -1;
}

int plat_utime64(const char* path, const PlatUtimbuf64* times)
{
    if (path == nullptr)
        return fail_with_errno(EINVAL);
    // A null pointer is passed on as such, which makes utimensat set both times to the present.
    if (times == nullptr)
        return utimensat(AT_FDCWD, path, nullptr, 0);
    // The order is fixed by utimensat: access time first, then modification time. The runtime's
    // record has whole seconds, so the nanoseconds are 0.
    const struct timespec host[2] = {{static_cast<time_t>(times->actime), 0},
                                     {static_cast<time_t>(times->modtime), 0}};
    return utimensat(AT_FDCWD, path, host, 0);
}

int plat_wutime64(const char16_t* path, const PlatUtimbuf64* times)
{
    PlatU8Path name(path);
    return name.ok() ? plat_utime64(name.get(), times) : -1;
}

intptr_t plat_findfirst64i32(const char* pattern, PlatFindData64i32* data)
{
    return find_first_narrow(pattern, data);
}

intptr_t plat_findfirst64(const char* pattern, PlatFindData64* data)
{
    return find_first_narrow(pattern, data);
}

int plat_findnext64i32(intptr_t search, PlatFindData64i32* data)
{
    return find_next_narrow(search, data);
}

int plat_findnext64(intptr_t search, PlatFindData64* data)
{
    return find_next_narrow(search, data);
}

intptr_t plat_wfindfirst64i32(const char16_t* pattern, PlatWFindData64i32* data)
{
    return find_first_wide(pattern, data);
}

intptr_t plat_wfindfirst64(const char16_t* pattern, PlatWFindData64* data)
{
    return find_first_wide(pattern, data);
}

int plat_wfindnext64i32(intptr_t search, PlatWFindData64i32* data)
{
    return find_next_wide(search, data);
}

int plat_wfindnext64(intptr_t search, PlatWFindData64* data)
{
    return find_next_wide(search, data);
}

int plat_findclose(intptr_t search)
{
    // The layer's close returns nonzero for success, the runtime's returns 0, so the result is
    // turned round.
    return plat_find_close(reinterpret_cast<PlatHandle>(search)) != 0 ? 0 : fail_with_errno(EINVAL);
}

// The stream opens with a path, narrow or wide and with or without a share mode, all end here, so
// the mode is translated in one place.
FILE* plat_fopen(const char* path, const char* mode)
{
    char host_mode[8];
    if (path == nullptr || !host_stream_mode(mode, host_mode)) {
        errno = EINVAL;
        return nullptr;
    }
    return std::fopen(path, host_mode);
}

FILE* plat_wfopen(const char16_t* path, const char16_t* mode)
{
    char narrow[32];
    if (!narrow_mode(mode, narrow)) {
        errno = EINVAL;
        return nullptr;
    }
    PlatU8Path name(path);
    return name.ok() ? plat_fopen(name.get(), narrow) : nullptr;
}

FILE* plat_freopen(const char* path, const char* mode, FILE* stream)
{
    char host_mode[8];
    if (stream == nullptr || !host_stream_mode(mode, host_mode)) {
        errno = EINVAL;
        return nullptr;
    }
    // path may be null here, unlike in plat_fopen: the host's freopen then tries to change the
    // mode of the stream it already has.
    return std::freopen(path, host_mode, stream);
}

FILE* plat_wfreopen(const char16_t* path, const char16_t* mode, FILE* stream)
{
    char narrow[32];
    if (!narrow_mode(mode, narrow)) {
        errno = EINVAL;
        return nullptr;
    }
    // Null asks for a change of mode and is not a name to convert, so it goes straight to the
    // narrow call.
    if (path == nullptr)
        return plat_freopen(nullptr, narrow, stream);
    PlatU8Path name(path);
    return name.ok() ? plat_freopen(name.get(), narrow, stream) : nullptr;
}

// The share mode is checked and then dropped, as in plat_sopen.
FILE* plat_fsopen(const char* path, const char* mode, int share)
{
    if (!valid_share(share)) {
        errno = EINVAL;
        return nullptr;
    }
    return plat_fopen(path, mode);
}

FILE* plat_wfsopen(const char16_t* path, const char16_t* mode, int share)
{
    if (!valid_share(share)) {
        errno = EINVAL;
        return nullptr;
    }
    return plat_wfopen(path, mode);
}

// Translates the mode and then shortens it: "w+bxe" becomes "w+b". The stream takes over the
// descriptor, so fclose closes it and the caller must not close it again.
FILE* plat_fdopen(int descriptor, const char* mode)
{
    char host_mode[8];
    if (!host_stream_mode(mode, host_mode)) {
        errno = EINVAL;
        return nullptr;
    }
    // 'x' and 'e' have no meaning for a descriptor that is already open.
    host_mode[std::strcspn(host_mode, "xe")] = 0;
    return fdopen(descriptor, host_mode);
}

FILE* plat_wfdopen(int descriptor, const char16_t* mode)
{
    char narrow[32];
    if (!narrow_mode(mode, narrow)) {
        errno = EINVAL;
        return nullptr;
    }
    return plat_fdopen(descriptor, narrow);
}

FILE* plat_popen(const char* command, const char* mode)
{
    if (command == nullptr || mode == nullptr || (mode[0] != 'r' && mode[0] != 'w')) {
        errno = EINVAL;
        return nullptr;
    }
    // Passes on the first letter and adds 'e', which keeps the pipe's end out of programs started
    // later. Further letters such as the runtime's 'b' and 't' are left out, so "rb" becomes "re".
    const char host_mode[3] = {mode[0], 'e', 0};
    return popen(command, host_mode);
}

FILE* plat_wpopen(const char16_t* command, const char16_t* mode)
{
    char narrow[32];
    if (!narrow_mode(mode, narrow)) {
        errno = EINVAL;
        return nullptr;
    }
    PlatU8Path text(command);
    return text.ok() ? plat_popen(text.get(), narrow) : nullptr;
}

int plat_pclose(FILE* stream)
{
    if (stream == nullptr)
        return fail_with_errno(EINVAL);
    const int status = pclose(stream);
    if (status == -1)
        return -1;
    // Folds the host's wait status into one number, as shells do: a command that exits with 3
    // gives 3, and one ended by signal 9 gives 137. The -1 of a failed pclose was returned above.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

const char* plat_temp_directory()
{
    // The order decides: TEMP wins over TMP, and TMP over TMPDIR. An empty variable counts as
    // unset. Whether the folder exists is not checked here; plat_make_private_temp_directory tries
    // the folders in turn.
    for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
        const char* value = plat_env_get(name);
        if (value != nullptr && value[0] != 0)
            return value;
    }
    return "/tmp";
}

bool plat_make_private_temp_directory(const char* prefix, char* buffer, size_t capacity)
{
    // Each temporary folder the host names, in the order it reads them: a
    // variable naming a folder that is missing or cannot be written to
    // (TMPDIR=/nonexistent, TEMP=/dev/null) must not leave the program
    // without one while another works.
    const char* const folders[] = {plat_env_get("TEMP"), plat_env_get("TMP"), plat_env_get("TMPDIR"), "/tmp"};
    if (capacity > 0)
        buffer[0] = 0;
    plat_set_last_error(PLAT_ERROR_PATH_NOT_FOUND);
    for (const char* folder : folders) {
        if (folder == nullptr || folder[0] == 0)
            continue;
        // Builds the template mkdtemp requires, ending in six X. Folder "/tmp" and prefix "app-"
        // give 15 characters, so capacity must be at least 16.
        const int needed = std::snprintf(buffer, capacity, "%s/%sXXXXXX", folder, prefix);
        if (needed < 0 || static_cast<size_t>(needed) >= capacity) {
            if (capacity > 0)
                buffer[0] = 0;
            plat_set_last_error(PLAT_ERROR_BUFFER_OVERFLOW);
            // A later folder may have a shorter name, so a path that does not fit ends this
            // attempt and not the search.
            continue;
        }
        // mkdtemp writes the unique characters over the X in buffer and creates the folder in the
        // same step, so the name cannot be taken by another process in between.
        if (mkdtemp(buffer) != nullptr)
            return true;
        plat_set_last_error_from_errno(errno);
        // Leaves no unused template behind, so after a failure the buffer holds an empty text.
        buffer[0] = 0;
    }
    return false;
}

int plat_fileno(FILE* stream)
{
    return stream != nullptr ? fileno(stream) : -1;
}

int plat_fseeki64(FILE* stream, int64_t offset, int origin)
{
    return fseeko(stream, static_cast<off_t>(offset), origin);
}

int64_t plat_ftelli64(FILE* stream)
{
    return static_cast<int64_t>(ftello(stream));
}

int plat_fgets_counted(FILE* stream, char* buffer, int size)
{
    // Bad arguments return 0 with buffer untouched, since there may be no room even for the
    // terminator.
    if (stream == nullptr || buffer == nullptr || size <= 0)
        return 0;
    int used = 0;
    // The runtime's own unlocked getc works on these buffer pointers: the
    // line is searched and copied straight from the stream's buffer.
    while (used < size - 1) {
        char* read = stream->_IO_read_ptr;
        char* end = stream->_IO_read_end;
        if (read >= end) {
            // Reached when the stream's buffer is used up. getc_unlocked refills it and consumes
            // one byte, which must be stored here; the next round reads the pointers afresh and
            // copies the rest in bulk.
            const int c = getc_unlocked(stream); // refills the buffer
            // Bytes gathered before the end of the stream or an error are still returned, so a
            // last line without '\n' is not lost.
            if (c == EOF)
                break;
            buffer[used++] = static_cast<char>(c);
            if (c == '\n')
                break;
            continue;
        }
        const size_t room = static_cast<size_t>(size - 1 - used);
        const size_t available = static_cast<size_t>(end - read);
        // Searches no further than both the buffered bytes and the free room reach, so a newline
        // found is sure to fit.
        const size_t span = available < room ? available : room;
        const auto* newline = static_cast<const char*>(std::memchr(read, '\n', span));
        // The newline is part of the line. With "ab\ncd" buffered and size 10, three bytes are
        // taken; with size 3 just "ab" is taken, and the newline waits for the next call.
        const size_t taken = newline != nullptr ? static_cast<size_t>(newline - read) + 1 : span;
        std::memcpy(buffer + used, read, taken);
        // Tells the stream that these bytes are consumed, so later reads through any stdio call
        // continue after them.
        stream->_IO_read_ptr += taken;
        used += static_cast<int>(taken);
        if (newline != nullptr)
            break;
    }
    buffer[used] = 0;
    return used;
}
