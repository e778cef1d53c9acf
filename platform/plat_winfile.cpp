// This module implements the Windows-shaped file, directory and volume calls
// over POSIX. The narrow forms do the work on host byte names; the wide forms
// convert their names to UTF-8, call the narrow form and convert text results
// back to UTF-16.
#include "platform/plat_winfile.h"

#include "platform/plat_utf16.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_random.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mntent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t EPOCH_DIFFERENCE = 11644473600;
// File times count units of 100 nanoseconds, so one second is ten million of them.
constexpr int64_t TICKS_PER_SECOND = 10000000;

// A block from malloc, freed on scope exit.
template <typename T>
struct Owned {
    // Null stands for a failed allocation, which users check before reading. There is no way to
    // give up ownership, so a block that is returned to a caller must be held in a plain pointer
    // instead.
    T* p = nullptr;
    Owned() = default;
    explicit Owned(T* q) : p(q) {}
    ~Owned() { std::free(p); }
    // A copy would make two destructors free the same block.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

// Returns 0, the failure result of most calls here, so that a caller can fail in one statement. It
// must run before any other call that could change errno.
int32_t fail_errno()
{
    plat_set_last_error_from_errno(errno);
    return 0;
}

int32_t fail_code(uint32_t code)
{
    plat_set_last_error(code);
    return 0;
}

// ENOENT means a missing file when the directory exists, else a missing path.
void set_not_found_error(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    // A bare name lies in the current directory and "/name" in the root, so there is no parent to
    // test and the file itself is what is missing.
    if (slash == nullptr || slash == path) {
        plat_set_last_error(PLAT_ERROR_FILE_NOT_FOUND);
        return;
    }
    const size_t n = static_cast<size_t>(slash - path);
    Owned<char> parent(static_cast<char*>(std::malloc(n + 1)));
    if (parent.p == nullptr) {
        // Without memory for the parent's name the test cannot be made, and the plainer of the two
        // errors is reported.
        plat_set_last_error(PLAT_ERROR_FILE_NOT_FOUND);
        return;
    }
    std::memcpy(parent.p, path, n);
    parent.p[n] = 0;
    struct stat st;
    // For "/a/b/c.txt" the parent is "/a/b": when that is a directory the file is missing,
    // otherwise the path is.
    plat_set_last_error(stat(parent.p, &st) == 0 && S_ISDIR(st.st_mode) ? PLAT_ERROR_FILE_NOT_FOUND
                                                                         : PLAT_ERROR_PATH_NOT_FOUND);
}

// A null path skips the look at the parent directory. Callers that already know what a missing
// entry means pass ENOTDIR with a null path instead of ENOENT.
void set_path_error(int err, const char* path)
{
    if (err == ENOENT && path != nullptr)
        set_not_found_error(path);
    else
        plat_set_last_error_from_errno(err);
}

// A path that ends in a slash gives an empty string, not the name before the slash.
const char* last_component(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

bool is_dot_name(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Reads nothing but st_mode from st, and find_next_entry depends on that, as it fills in no other
// field. The result is never 0, since a file without any attribute reports NORMAL. A link named
// ".x" to a file of mode 0444 gives READONLY, HIDDEN and REPARSE_POINT together.
uint32_t attributes_of(const struct stat& st, bool is_link, const char* name)
{
    uint32_t attributes = 0;
    // A directory is not reported as read-only, whatever its mode; set_file_attributes likewise
    // leaves directories alone.
    if (S_ISDIR(st.st_mode))
        attributes |= PLAT_FILE_ATTRIBUTE_DIRECTORY;
    else if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        attributes |= PLAT_FILE_ATTRIBUTE_READONLY;
    if (name[0] == '.' && !is_dot_name(name))
        attributes |= PLAT_FILE_ATTRIBUTE_HIDDEN;
    if (is_link)
        attributes |= PLAT_FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes != 0 ? attributes : PLAT_FILE_ATTRIBUTE_NORMAL;
}

// Birth time where the host keeps one, else the status-change time.
PlatFileTime creation_time_of(int dirfd, const char* path, int flags, const struct stat& st)
{
    struct statx sx;
    // A successful statx may still lack the birth time, as not each file system records one, so
    // the returned mask has to be tested too.
    if (statx(dirfd, path, flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) != 0)
        return plat_file_time_from_unix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    return plat_file_time_from_unix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
}

// Windows wildcard match: '*' any run, '?' one byte; "*.*" is every name.
bool wildcard_match(const char* pattern, const char* name)
{
    if (std::strcmp(pattern, "*.*") == 0)
        return true;
    // Remembers the last '*' and where its run ends, so that a mismatch can lengthen the run by
    // one byte and retry. An earlier star need not be revisited, which keeps the search free of
    // recursion.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != 0) {
        // Tested before the literal comparison, so that a '*' in the pattern acts as a wildcard
        // even when the name holds a '*' at this place.
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            // For "*.txt" and "a.b.txt", the first '.' matches but 't' fails against 'b'. The
            // pattern goes back to '.', the run of the star grows, and the match succeeds from the
            // second '.'.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern may be nothing but stars, each matching
    // an empty run.
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

// A directory search: the open directory and the pattern of the last
// component.
struct FindRecord {
    // Both members belong to the record and go together in find_free. The stream also holds the
    // position of the search, so one record serves one enumeration.
    DIR* dir;
    char* pattern;
};

struct FoundEntry {
    uint32_t attributes;
    PlatFileTime creation;
    PlatFileTime access;
    PlatFileTime write;
    uint64_t size;
    // Points into the directory stream's own entry, so it must be copied before the next read or
    // the close of that stream.
    const char* name;
};

// Advances the search to its next matching entry; false at the end.
bool find_next_entry(FindRecord* record, FoundEntry* found)
{
    for (;;) {
        // A null from readdir means either the end or a failure, and errno is all that tells them
        // apart. It is cleared on each turn because a failed statx for a skipped entry may have
        // set it; callers read 0 as the end of the search.
        errno = 0;
        struct dirent* entry = readdir(record->dir);
        if (entry == nullptr)
            return false;
        if (!wildcard_match(record->pattern, entry->d_name))
            continue;
        // One status call per entry (a second one only behind a link): the
        // entry's own status tells whether it is a link, and a link reports
        // what it points at unless that is gone.
        const int dirfd = ::dirfd(record->dir);
        constexpr unsigned MASK = STATX_BASIC_STATS | STATX_BTIME;
        struct statx own;
        if (statx(dirfd, entry->d_name, AT_SYMLINK_NOFOLLOW, MASK, &own) != 0)
            continue;  // the entry went away while we listed it
        const bool is_link = S_ISLNK(own.stx_mode);
        struct statx target;
        // A link whose target cannot be read keeps its own status, so a dangling link is still
        // listed, with its own times and size.
        if (!is_link || statx(dirfd, entry->d_name, 0, MASK, &target) != 0)
            target = own;
        // Only the mode is needed by attributes_of, so the rest of this structure stays zero.
        struct stat st {};
        st.st_mode = target.stx_mode;
        found->attributes = attributes_of(st, is_link, entry->d_name);
        found->creation = (target.stx_mask & STATX_BTIME) != 0
                              ? plat_file_time_from_unix(target.stx_btime.tv_sec, target.stx_btime.tv_nsec)
                              : plat_file_time_from_unix(target.stx_ctime.tv_sec, target.stx_ctime.tv_nsec);
        found->access = plat_file_time_from_unix(target.stx_atime.tv_sec, target.stx_atime.tv_nsec);
        found->write = plat_file_time_from_unix(target.stx_mtime.tv_sec, target.stx_mtime.tv_nsec);
        found->size = S_ISDIR(target.stx_mode) ? 0 : static_cast<uint64_t>(target.stx_size);
        found->name = entry->d_name;
        return true;
    }
}

FindRecord* find_open(const char* pattern)
{
    const char* slash = std::strrchr(pattern, '/');
    Owned<char> directory;
    if (slash == nullptr)
        directory.p = strdup(".");
    else if (slash == pattern)
        directory.p = strdup("/");
    else
        directory.p = strndup(pattern, static_cast<size_t>(slash - pattern));
    const char* component = slash != nullptr ? slash + 1 : pattern;
    auto record = static_cast<FindRecord*>(std::malloc(sizeof(FindRecord)));
    char* pattern_copy = strdup(component);
    // The three allocations are checked together; free accepts null, so whichever succeeded are
    // released without further tests.
    if (directory.p == nullptr || record == nullptr || pattern_copy == nullptr) {
        std::free(record);
        std::free(pattern_copy);
        fail_code(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    record->pattern = pattern_copy;
    record->dir = opendir(directory.p);
    if (record->dir == nullptr) {
        // A missing directory is an error of the path, not of a file in it, so ENOENT is passed on
        // as ENOTDIR without the parent test. This runs before the frees so that errno is still
        // that of opendir.
        set_path_error(errno == ENOENT ? ENOTDIR : errno, nullptr);
        std::free(record->pattern);
        std::free(record);
        return nullptr;
    }
    (void)fcntl(::dirfd(record->dir), F_SETFD, FD_CLOEXEC);
    return record;
}

void find_free(FindRecord* record)
{
    closedir(record->dir);
    std::free(record->pattern);
    std::free(record);
}

// Null for a handle of another kind, which callers turn into an invalid-handle error. The kind is
// the sole check: a search handle that was already closed must not be passed again, since its
// record is freed.
FindRecord* find_record_of(PlatHandle search)
{
    if (plat_handle_kind(search) != PlatHandleKind::Find)
        return nullptr;
    return reinterpret_cast<FindRecord*>(plat_handle_payload(search));
}

// Fills the fields that the narrow and wide records share; the name is left to copy_name, whose
// overload is picked by the character type.
template <typename Data>
void fill_find_data(const FoundEntry& found, Data* data)
{
    data->attributes = found.attributes;
    data->creation_time = found.creation;
    data->last_access_time = found.access;
    data->last_write_time = found.write;
    // The size is split into two 32-bit halves: 5 GiB, 0x140000000, gives high 1 and low
    // 0x40000000.
    data->size_high = static_cast<uint32_t>(found.size >> 32);
    data->size_low = static_cast<uint32_t>(found.size);
    data->reserved0 = 0;
    data->reserved1 = 0;
    data->alternate_name[0] = 0;
}

void copy_name(const char* name, char* out)
{
    // A name too long for the field is cut, leaving room for the terminator.
    const size_t n = strnlen(name, PLAT_MAX_PATH - 1);
    std::memcpy(out, name, n);
    out[n] = 0;
}

void copy_name(const char* name, char16_t* out)
{
    if (plat_utf8_to_u16_buf(name, out, PLAT_MAX_PATH) >= PLAT_MAX_PATH)
        out[0] = 0;  // unreachable for host names of at most 255 bytes
}

// Opens a search and returns its first match. On success the record passes to the handle and lives
// until plat_find_close; on failure it is released here, so the caller has nothing to close.
template <typename Data>
PlatHandle find_first(const char* pattern, Data* data)
{
    if (pattern == nullptr || data == nullptr) {
        fail_code(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_INVALID_HANDLE_VALUE;
    }
    FindRecord* record = find_open(pattern);
    if (record == nullptr)
        return PLAT_INVALID_HANDLE_VALUE;
    FoundEntry found;
    if (!find_next_entry(record, &found)) {
        // Saved before find_free, whose closedir and free may change errno. Zero means the
        // directory was read to its end without a match.
        const int err = errno;
        find_free(record);
        if (err != 0)
            plat_set_last_error_from_errno(err);
        else
            plat_set_last_error(PLAT_ERROR_FILE_NOT_FOUND);
        return PLAT_INVALID_HANDLE_VALUE;
    }
    fill_find_data(found, data);
    copy_name(found.name, data->name);
    return plat_handle_make(PlatHandleKind::Find, reinterpret_cast<uintptr_t>(record));
}

template <typename Data>
int32_t find_next(PlatHandle search, Data* data)
{
    FindRecord* record = find_record_of(search);
    if (record == nullptr)
        return fail_code(PLAT_ERROR_INVALID_HANDLE);
    FoundEntry found;
    // Relies on find_next_entry leaving errno at 0 when the entries ran out, so that the normal
    // end gives "no more files" and a read failure gives its own error. The handle stays open in
    // both cases.
    if (!find_next_entry(record, &found))
        return errno != 0 ? fail_errno() : fail_code(PLAT_ERROR_NO_MORE_FILES);
    fill_find_data(found, data);
    copy_name(found.name, data->name);
    return 1;
}

// The current directory in a new block, or null with errno set.
char* current_directory_dup()
{
    // getcwd reports a buffer that is too small with ERANGE, so the size doubles from 256 until
    // the path fits; any other error ends the loop.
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

// Copies text (length n, terminator excluded) into a caller buffer of
// length units with the Windows size rule.
template <typename Char>
uint32_t give_text(const Char* text, size_t n, uint32_t length, Char* buffer)
{
    // The result means two things: the length without terminator when the text fits, the size
    // needed with terminator when it does not. For "/tmp", a length of 4 writes nothing and
    // returns 5, while 5 copies the text and returns 4. Callers pass length 0 for a null buffer,
    // so the copy is not reached with one.
    if (n + 1 > length)
        return static_cast<uint32_t>(n + 1);
    std::memcpy(buffer, text, (n + 1) * sizeof(Char));
    return static_cast<uint32_t>(n);
}

// The absolute, normalised form of name in a new block, or null with the
// last error set.
char* full_path_dup(const char* name)
{
    // The result is built from the text alone: nothing on disk needs to exist, and links are not
    // resolved. With current directory "/home/u", the name "../x/./y/" becomes "/home/x/y/".
    if (name == nullptr || name[0] == 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_NAME);
        return nullptr;
    }
    Owned<char> base;
    if (name[0] != '/') {
        base.p = current_directory_dup();
        if (base.p == nullptr) {
            plat_set_last_error_from_errno(errno);
            return nullptr;
        }
    }
    const size_t base_length = base.p != nullptr ? std::strlen(base.p) : 0;
    const size_t name_length = std::strlen(name);
    // The two extra bytes are for the joining slash and the terminator. The normalised text cannot
    // outgrow the joined one, so both blocks have the same size.
    Owned<char> joined(static_cast<char*>(std::malloc(base_length + name_length + 2)));
    // A plain pointer, because this block is handed to the caller on success; the failure branch
    // below must free it by hand.
    auto out = static_cast<char*>(std::malloc(base_length + name_length + 2));
    if (joined.p == nullptr || out == nullptr) {
        std::free(out);
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (base.p != nullptr) {
        std::memcpy(joined.p, base.p, base_length);
        joined.p[base_length] = '/';
        std::memcpy(joined.p + base_length + 1, name, name_length + 1);
    } else {
        std::memcpy(joined.p, name, name_length + 1);
    }
    // Walk the components; ".." drops the last one written, never the root.
    size_t used = 0;
    const char* p = joined.p;
    while (*p != 0) {
        while (*p == '/')
            ++p;
        const char* end = p;
        while (*end != 0 && *end != '/')
            ++end;
        const size_t n = static_cast<size_t>(end - p);
        // An empty component comes from slashes at the end; runs of slashes in the middle are
        // skipped above.
        if (n == 0 || (n == 1 && p[0] == '.')) {
            // nothing to add
        } else if (n == 2 && p[0] == '.' && p[1] == '.') {
            // From "/a/b", used falls from 4 to 3 at the last slash, and the step after the loop
            // drops that slash too, leaving "/a". At the root used is already 0, so nothing
            // happens.
            while (used > 0 && out[used - 1] != '/')
                --used;
            if (used > 0)
                --used;
        } else {
            out[used++] = '/';
            std::memcpy(out + used, p, n);
            used += n;
        }
        p = end;
    }
    const bool trailing = name_length > 0 && name[name_length - 1] == '/';
    // When every component was dropped the result is the root. A trailing slash of the input is
    // kept, and the single test makes sure that "/" itself does not get two.
    if (used == 0 || trailing)
        out[used++] = '/';
    out[used] = 0;
    return out;
}

// Returns 0 when all is copied, a positive errno value on failure, and -1 when the callback or the
// cancel flag ended the copy. Both descriptors stay open and the partial output stays in place,
// since copy_file handles the cleanup.
int copy_contents(int in, int out, uint64_t total, PlatCopyProgressFn* progress, void* data, int32_t* cancel,
                  PlatHandle source, PlatHandle destination)
{
    constexpr size_t CHUNK = 65536;
    static_assert(CHUNK <= 65536);
    Owned<char> buffer(static_cast<char*>(std::malloc(CHUNK)));
    if (buffer.p == nullptr)
        return ENOMEM;
    uint64_t done = 0;
    // Also set when the callback answers QUIET: the copy then goes on without calling it again,
    // while the cancel flag is still looked at.
    bool quiet = progress == nullptr;
    auto report = [&](uint32_t reason) -> int {
        if (quiet)
            return 0;
        // The file is reported as a single stream, number 1, so the stream's size and progress
        // repeat those of the file. The total is the size taken at the start and does not follow a
        // source that changes meanwhile.
        const uint32_t answer = progress(static_cast<int64_t>(total), static_cast<int64_t>(done),
                                         static_cast<int64_t>(total), static_cast<int64_t>(done), 1, reason, source,
                                         destination, data);
        if (answer == PLAT_PROGRESS_QUIET)
            quiet = true;
        return answer == PLAT_PROGRESS_CANCEL || answer == PLAT_PROGRESS_STOP ? -1 : 0;
    };
    // Reported once before any data moves, with 0 bytes done, so a callback can refuse the copy at
    // the outset. A file of 150000 bytes read in full chunks then reports 65536, 131072 and
    // 150000.
    if (report(PLAT_CALLBACK_STREAM_SWITCH) != 0)
        return -1;
    for (;;) {
        // Looked at once per chunk, so a cancel takes effect after at most 64 KB more.
        if (cancel != nullptr && *cancel != 0)
            return -1;
        const ssize_t n = read(in, buffer.p, CHUNK);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        // A write may take fewer bytes than asked, so it is repeated until the whole chunk is out.
        // An interrupted write is retried from the same place.
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = write(out, buffer.p + written, static_cast<size_t>(n - written));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            written += w;
        }
        done += static_cast<uint64_t>(n);
        if (report(PLAT_CALLBACK_CHUNK_FINISHED) != 0)
            return -1;
    }
}

// Opens both files, lets copy_contents move the data, then carries over mode and times. If the
// copy or the final close fails, the destination is unlinked, even where it replaced an older
// file.
int32_t copy_file(const char* source, const char* destination, PlatCopyProgressFn* progress, void* data,
                  int32_t* cancel, uint32_t flags)
{
    if (source == nullptr || destination == nullptr)
        return fail_code(PLAT_ERROR_INVALID_PARAMETER);
    const int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        set_path_error(errno, source);
        return 0;
    }
    struct stat st;
    if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(in);
        plat_set_last_error_from_errno(err);
        return 0;
    }
    int out_flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    // Exclusive creation makes the existence test and the creation one step, so a file that
    // appears in between is not overwritten.
    if ((flags & PLAT_COPY_FILE_FAIL_IF_EXISTS) != 0)
        out_flags |= O_EXCL;
    // The owner's write bit is added for the time of the copy: a source of mode 0444 is created as
    // 0644 at most, and gets 0444 back once the data is written.
    const int out = open(destination, out_flags, (st.st_mode & 07777) | S_IWUSR);
    if (out < 0) {
        const int err = errno;
        close(in);
        if (err == EEXIST)
            return fail_code(PLAT_ERROR_FILE_EXISTS);
        set_path_error(err, destination);
        return 0;
    }
    // The callback sees both files as handles but does not own them; they are closed below.
    const int rc = copy_contents(in, out, static_cast<uint64_t>(st.st_size), progress, data, cancel,
                                 plat_handle_make(PlatHandleKind::Descriptor, static_cast<uintptr_t>(in)),
                                 plat_handle_make(PlatHandleKind::Descriptor, static_cast<uintptr_t>(out)));
    // The explicit mode restores bits that the umask removed at creation. The times come last and
    // after all writes, since a write would move the modification time again.
    if (rc == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        (void)fchmod(out, st.st_mode & 07777);
        (void)futimens(out, times);
    }
    close(in);
    // Some file systems report a failed write as late as the close, so its result counts as part
    // of the copy.
    if (close(out) != 0 && rc == 0) {
        const int err = errno;
        unlink(destination);
        plat_set_last_error_from_errno(err);
        return 0;
    }
    if (rc != 0) {
        unlink(destination);
        if (rc < 0)
            return fail_code(PLAT_ERROR_REQUEST_ABORTED);
        plat_set_last_error_from_errno(rc);
        return 0;
    }
    plat_set_last_error(PLAT_ERROR_SUCCESS);
    return 1;
}

// Looks at the entry itself, so a link counts as existing even when its target is gone.
bool path_exists(const char* path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

int32_t move_file(const char* source, const char* destination, uint32_t flags)
{
    if (source == nullptr || destination == nullptr)
        return fail_code(PLAT_ERROR_INVALID_PARAMETER);
    // Refused before anything is touched, as the move would have to be remembered across a
    // restart.
    if ((flags & PLAT_MOVEFILE_DELAY_UNTIL_REBOOT) != 0)
        return fail_code(PLAT_ERROR_NOT_SUPPORTED);
    const bool replace = (flags & PLAT_MOVEFILE_REPLACE_EXISTING) != 0;
    int rc;
    if (replace) {
        // rename replaces an existing file in one step, so other processes see either the old file
        // or the new one.
        rc = rename(source, destination);
    } else {
        rc = renameat2(AT_FDCWD, source, AT_FDCWD, destination, RENAME_NOREPLACE);
        // EINVAL is how a file system without support for the flag answers.
        if (rc != 0 && errno == EINVAL) {
            // A file system without the no-replace rename: check, then rename.
            if (path_exists(destination))
                return fail_code(PLAT_ERROR_ALREADY_EXISTS);
            rc = rename(source, destination);
        }
    }
    if (rc == 0)
        return 1;
    // Kept because the calls that follow may overwrite it.
    const int err = errno;
    if (err == EEXIST && !replace)
        return fail_code(PLAT_ERROR_ALREADY_EXISTS);
    // rename cannot cross file systems, so with the caller's consent the move becomes a copy and a
    // delete. The status is taken without following links, so a link or a directory is refused
    // instead of being turned into a copied file.
    if (err == EXDEV && (flags & PLAT_MOVEFILE_COPY_ALLOWED) != 0) {
        struct stat st;
        if (lstat(source, &st) != 0 || !S_ISREG(st.st_mode))
            return fail_code(PLAT_ERROR_NOT_SAME_DEVICE);
        if (copy_file(source, destination, nullptr, nullptr, nullptr, replace ? 0 : PLAT_COPY_FILE_FAIL_IF_EXISTS) == 0)
            return 0;
        // If the source cannot be deleted the call fails, but the finished copy remains, so both
        // files then exist.
        if (unlink(source) != 0)
            return fail_errno();
        return 1;
    }
    set_path_error(err, source);
    return 0;
}

int32_t set_file_attributes(const char* path, uint32_t attributes)
{
    if (path == nullptr)
        return fail_code(PLAT_ERROR_INVALID_PARAMETER);
    struct stat st;
    if (stat(path, &st) != 0) {
        set_path_error(errno, path);
        return 0;
    }
    // Directories have no read-only state in this mapping, so the request succeeds without a
    // change.
    if (S_ISDIR(st.st_mode))
        return 1;
    mode_t mode = st.st_mode & 07777;
    // Only READONLY has an effect; other attributes are ignored without an error. Setting it turns
    // 0644 into 0444. Clearing it turns 0444 into 0644, but leaves 0664 as it is, because a write
    // bit is already there.
    if ((attributes & PLAT_FILE_ATTRIBUTE_READONLY) != 0)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        mode |= S_IWUSR;
    // An unchanged mode skips chmod, so a caller who does not own the file still succeeds when
    // there is nothing to do.
    if (mode != (st.st_mode & 07777) && chmod(path, mode) != 0)
        return fail_errno();
    return 1;
}

// "<path>/<prefix>" into head (size bytes); prefix_bytes of prefix are used.
bool temp_file_head(const char* path, const char* prefix, size_t prefix_bytes, char* head, size_t size)
{
    const size_t path_length = std::strlen(path);
    const bool separator = path_length > 0 && path[path_length - 1] != '/';
    // Counts the separator even when none is added, and >= leaves a byte for the terminator. An
    // empty path gets no separator, so its names fall in the current directory and not in the
    // root.
    if (path_length + 1 + prefix_bytes >= size)
        return false;
    std::memcpy(head, path, path_length);
    size_t n = path_length;
    if (separator)
        head[n++] = '/';
    if (prefix_bytes > 0)
        std::memcpy(head + n, prefix, prefix_bytes);
    head[n + prefix_bytes] = 0;
    return true;
}

// Forms "<head><hex number>.TMP" into name (size bytes). With unique 0 the
// name is created with exclusive creation, from a random start, trying
// every 16-bit number at most once; returns the number or 0.
uint32_t temp_file_name_at(const char* head, uint32_t unique, char* name, size_t size)
{
    // A number given by the caller is just formatted, from its low 16 bits, without touching the
    // disk: head "/tmp/abc" and 0x1A2B give "/tmp/abc1A2B.TMP".
    if (unique != 0) {
        if (static_cast<size_t>(std::snprintf(name, size, "%s%X.TMP", head, unique & 0xFFFF)) >= size)
            return fail_code(PLAT_ERROR_BUFFER_OVERFLOW);
        return unique & 0xFFFF;
    }
    uint16_t start = 0;
    if (!plat_random_bytes(&start, sizeof start))
        return 0;
    for (uint32_t tries = 0; tries < 0xFFFF; ++tries) {
        // Maps onto 1 to 0xFFFF, because 0 is the failure result. A start of 65534 gives 65535
        // first and then wraps to 1, and 0xFFFF tries visit each number once.
        const uint32_t number = (static_cast<uint32_t>(start) + tries) % 0xFFFF + 1;
        if (static_cast<size_t>(std::snprintf(name, size, "%s%X.TMP", head, number)) >= size)
            return fail_code(PLAT_ERROR_BUFFER_OVERFLOW);
        // Exclusive creation claims the name at once, so two callers cannot get the same one. The
        // empty file is left in place after the close to keep the name taken.
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return number;
        }
        // Only a taken name is worth another number; an error such as a missing directory would
        // repeat for each one.
        if (errno != EEXIST) {
            set_path_error(errno, name);
            return 0;
        }
    }
    return fail_code(PLAT_ERROR_FILE_EXISTS);
}

uint32_t drive_type(const char* root)
{
    struct stat st;
    struct statfs fs;
    if (stat(root, &st) != 0 || !S_ISDIR(st.st_mode) || statfs(root, &fs) != 0)
        return PLAT_DRIVE_NO_ROOT_DIR;
    // The cast keeps values with the top bit set comparable whatever the width and sign of f_type.
    // Types not listed here count as fixed drives.
    switch (static_cast<uint32_t>(fs.f_type)) {
    case 0x6969:      // nfs
    case 0x517B:      // smb
    case 0xFF534D42:  // cifs
    case 0xFE534D42:  // smb2
        return PLAT_DRIVE_REMOTE;
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
        return PLAT_DRIVE_RAMDISK;
    case 0x9660:      // iso9660
    case 0x15013346:  // udf
        return PLAT_DRIVE_CDROM;
    default:
        return PLAT_DRIVE_FIXED;
    }
}

// The mount table entry with the longest mount point that contains path
// (resolved first): mount point, source and type into the buffers (any may
// be null). False when path cannot be resolved or no entry holds it.
bool find_mount(const char* path, char* point, size_t point_size, char* source, size_t source_size, char* type,
                size_t type_size)
{
    // The mount table holds absolute paths, so links and relative parts are resolved first; a path
    // that does not exist therefore fails here.
    Owned<char> real(realpath(path, nullptr));
    if (real.p == nullptr)
        return false;
    FILE* mounts = setmntent("/proc/self/mounts", "re");
    if (mounts == nullptr)
        return false;
    size_t best = 0;
    bool found = false;
    struct mntent entry;
    char strings[4096];
    while (getmntent_r(mounts, &entry, strings, sizeof strings) != nullptr) {
        const size_t n = std::strlen(entry.mnt_dir);
        // The prefix must end at a component boundary, so "/home" does not contain "/home2". The
        // root is the exception, as its own slash is already the boundary.
        const bool contains = std::strncmp(real.p, entry.mnt_dir, n) == 0
                              && (real.p[n] == 0 || real.p[n] == '/' || (n == 1 && entry.mnt_dir[0] == '/'));
        // With >= the later of two equal mount points wins, since a later mount covers the earlier
        // one. The buffers are rewritten for each better match, because the entry's strings live
        // in a buffer that the next read reuses. Text too long for a buffer is cut without an
        // error.
        if (contains && n >= best) {
            best = n;
            found = true;
            if (point != nullptr)
                std::snprintf(point, point_size, "%s", entry.mnt_dir);
            if (source != nullptr)
                std::snprintf(source, source_size, "%s", entry.mnt_fsname);
            if (type != nullptr)
                std::snprintf(type, type_size, "%s", entry.mnt_type);
        }
    }
    endmntent(mounts);
    return found;
}

// The type name of the file system mounted at the longest mount point that
// contains path, into type (size bytes); "unknown" when none is listed.
void file_system_type(const char* path, char* type, size_t size)
{
    if (!find_mount(path, nullptr, 0, nullptr, 0, type, size))
        std::snprintf(type, size, "unknown");
}

}  // namespace

PlatFileTime plat_file_time_from_unix(int64_t seconds, int64_t nanoseconds)
{
    // Unix time 0 gives 116444736000000000 ticks, stored as high 0x019DB1DE and low 0xD53E8000.
    // Nanoseconds are cut to whole ticks, so 199 ns counts as one.
    const uint64_t ticks =
        static_cast<uint64_t>((seconds + EPOCH_DIFFERENCE) * TICKS_PER_SECOND + nanoseconds / 100);
    return PlatFileTime{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

int64_t plat_file_time_to_unix(PlatFileTime time)
{
    const uint64_t ticks = (static_cast<uint64_t>(time.high) << 32) | time.low;
    // The fraction of a second is dropped before the epochs are shifted, so times before 1970
    // round down: half a second before it gives -1.
    return static_cast<int64_t>(ticks / TICKS_PER_SECOND) - EPOCH_DIFFERENCE;
}

int32_t plat_copy_file_a(const char* source, const char* destination, int32_t fail_if_exists)
{
    return copy_file(source, destination, nullptr, nullptr, nullptr, fail_if_exists ? PLAT_COPY_FILE_FAIL_IF_EXISTS : 0);
}

int32_t plat_copy_file_w(const char16_t* source, const char16_t* destination, int32_t fail_if_exists)
{
    PlatU8Path from(source), to(destination);
    return plat_copy_file_a(from.get(), to.get(), fail_if_exists);
}

int32_t plat_copy_file_ex_a(const char* source, const char* destination, PlatCopyProgressFn* progress, void* data,
                            int32_t* cancel, uint32_t flags)
{
    return copy_file(source, destination, progress, data, cancel, flags);
}

int32_t plat_copy_file_ex_w(const char16_t* source, const char16_t* destination, PlatCopyProgressFn* progress,
                            void* data, int32_t* cancel, uint32_t flags)
{
    PlatU8Path from(source), to(destination);
    return copy_file(from.get(), to.get(), progress, data, cancel, flags);
}

// The security argument is ignored; the new directory gets mode 0777 less the umask.
int32_t plat_create_directory_a(const char* path, PlatSecurityAttributes* security)
{
    (void)security;
    if (path == nullptr)
        return fail_code(PLAT_ERROR_PATH_NOT_FOUND);
    if (mkdir(path, 0777) != 0) {
        // ENOENT from mkdir means that a parent is missing, so it is reported as an error of the
        // path.
        set_path_error(errno == ENOENT ? ENOTDIR : errno, nullptr);
        return 0;
    }
    return 1;
}

int32_t plat_create_directory_w(const char16_t* path, PlatSecurityAttributes* security)
{
    PlatU8Path name(path);
    return plat_create_directory_a(name.get(), security);
}

// Takes just the permission bits from the template, which the umask then narrows; its contents,
// times and owner are not carried over.
int32_t plat_create_directory_ex_a(const char* template_path, const char* path, PlatSecurityAttributes* security)
{
    (void)security;
    if (template_path == nullptr || path == nullptr)
        return fail_code(PLAT_ERROR_PATH_NOT_FOUND);
    struct stat st;
    if (stat(template_path, &st) != 0) {
        set_path_error(errno, template_path);
        return 0;
    }
    if (!S_ISDIR(st.st_mode))
        return fail_code(PLAT_ERROR_PATH_NOT_FOUND);
    if (mkdir(path, st.st_mode & 07777) != 0) {
        set_path_error(errno == ENOENT ? ENOTDIR : errno, nullptr);
        return 0;
    }
    return 1;
}

int32_t plat_create_directory_ex_w(const char16_t* template_path, const char16_t* path,
                                   PlatSecurityAttributes* security)
{
    PlatU8Path from(template_path), name(path);
    return plat_create_directory_ex_a(from.get(), name.get(), security);
}

// Translates the access, disposition and flags into one or two opens. Sharing modes and the
// template handle are ignored, so a second open is not refused on account of the first. On success
// the last error is set as well, and tells a new file from one that was already there.
PlatHandle plat_create_file_a(const char* path, uint32_t access, uint32_t share, PlatSecurityAttributes* security,
                              uint32_t disposition, uint32_t flags, PlatHandle template_file)
{
    (void)share;
    (void)template_file;
    if (path == nullptr || path[0] == 0) {
        plat_set_last_error(PLAT_ERROR_PATH_NOT_FOUND);
        return PLAT_INVALID_HANDLE_VALUE;
    }
    constexpr uint32_t READS = PLAT_GENERIC_READ | PLAT_GENERIC_ALL | PLAT_GENERIC_EXECUTE | PLAT_FILE_READ_DATA;
    constexpr uint32_t WRITES = PLAT_GENERIC_WRITE | PLAT_GENERIC_ALL | PLAT_FILE_WRITE_DATA;
    const bool reads = (access & READS) != 0;
    const bool writes = (access & (WRITES | PLAT_FILE_APPEND_DATA)) != 0;
    // Without read or write access the handle only names the file; a path
    // descriptor cannot create, so creation opens it for reading.
    int open_flags = writes ? (reads ? O_RDWR : O_WRONLY) : (reads ? O_RDONLY : O_PATH);
    // Append access without plain write access sends each write to the end of the file. With
    // GENERIC_WRITE beside it, writes go to the current position.
    if ((access & PLAT_FILE_APPEND_DATA) != 0 && (access & WRITES) == 0)
        open_flags |= O_APPEND;
    // Without a request to inherit, the descriptor is closed when the process executes another
    // program.
    if (security == nullptr || security->inherit == 0)
        open_flags |= O_CLOEXEC;
    int create_flags;
    switch (disposition) {
    case PLAT_CREATE_NEW: create_flags = O_CREAT | O_EXCL; break;
    case PLAT_CREATE_ALWAYS: create_flags = O_CREAT | O_TRUNC; break;
    case PLAT_OPEN_EXISTING: create_flags = 0; break;
    case PLAT_OPEN_ALWAYS: create_flags = O_CREAT; break;
    case PLAT_TRUNCATE_EXISTING: create_flags = O_TRUNC; break;
    default:
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_INVALID_HANDLE_VALUE;
    }
    // O_PATH makes open ignore the creation flags, so the file would not be created.
    if ((open_flags & O_PATH) != 0 && (create_flags & O_CREAT) != 0)
        open_flags = (open_flags & ~O_PATH) | O_RDONLY;
    const bool owner_only = security != nullptr && security->descriptor == PLAT_OWNER_ONLY_DESCRIPTOR;
    // The attribute READONLY matters only when the file is created. An owner-only descriptor keeps
    // just the owner's bits: 0666 becomes 0600 and 0444 becomes 0400, before the umask.
    const mode_t mode = ((flags & PLAT_FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666) & (owner_only ? 0700 : 0777);
    bool existed = false;
    int fd;
    if ((create_flags & O_CREAT) != 0 && (create_flags & O_EXCL) == 0) {
        // Try to create first so that an existing file can be told apart.
        fd = open(path, open_flags | O_CREAT | O_EXCL, mode);
        if (fd < 0 && errno == EEXIST) {
            existed = true;
            // The file exists, so this open leaves out O_CREAT. Should the file be deleted between
            // the two opens, the call fails with a not-found error.
            fd = open(path, open_flags | (create_flags & O_TRUNC), mode);
        }
    } else {
        fd = open(path, open_flags | create_flags, mode);
    }
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST)
            plat_set_last_error(PLAT_ERROR_FILE_EXISTS);
        else
            set_path_error(err, path);
        return PLAT_INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // A directory can be opened for reading on POSIX, but here it takes the BACKUP_SEMANTICS flag,
    // so a handle without it is closed again.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && (flags & PLAT_FILE_FLAG_BACKUP_SEMANTICS) == 0) {
        close(fd);
        plat_set_last_error(PLAT_ERROR_ACCESS_DENIED);
        return PLAT_INVALID_HANDLE_VALUE;
    }
    // The name disappears right away, while the data stays reachable through open descriptors and
    // is freed with the last one.
    if ((flags & PLAT_FILE_FLAG_DELETE_ON_CLOSE) != 0)
        (void)unlink(path);
    plat_set_last_error(existed ? PLAT_ERROR_ALREADY_EXISTS : PLAT_ERROR_SUCCESS);
    return plat_handle_make(PlatHandleKind::Descriptor, static_cast<uintptr_t>(fd));
}

PlatHandle plat_create_file_w(const char16_t* path, uint32_t access, uint32_t share, PlatSecurityAttributes* security,
                              uint32_t disposition, uint32_t flags, PlatHandle template_file)
{
    PlatU8Path name(path);
    return plat_create_file_a(name.get(), access, share, security, disposition, flags, template_file);
}

// Removes the name itself, so for a link the target stays. The right to delete comes from the
// directory, so a read-only file can be removed too.
int32_t plat_delete_file_a(const char* path)
{
    if (path == nullptr)
        return fail_code(PLAT_ERROR_PATH_NOT_FOUND);
    if (unlink(path) != 0) {
        set_path_error(errno, path);
        return 0;
    }
    return 1;
}

int32_t plat_delete_file_w(const char16_t* path)
{
    PlatU8Path name(path);
    return plat_delete_file_a(name.get());
}

int32_t plat_remove_directory_a(const char* path)
{
    if (path == nullptr)
        return fail_code(PLAT_ERROR_PATH_NOT_FOUND);
    if (rmdir(path) != 0) {
        // A directory that still has entries may be reported by either code, so both are folded
        // into one.
        set_path_error(errno == EEXIST ? ENOTEMPTY : errno, path);
        return 0;
    }
    return 1;
}

int32_t plat_remove_directory_w(const char16_t* path)
{
    PlatU8Path name(path);
    return plat_remove_directory_a(name.get());
}

PlatHandle plat_find_first_file_a(const char* pattern, PlatFindDataA* data)
{
    return find_first(pattern, data);
}

// The wide record picks the wide overload of copy_name, so only the pattern needs converting here.
PlatHandle plat_find_first_file_w(const char16_t* pattern, PlatFindDataW* data)
{
    PlatU8Path name(pattern);
    return find_first(name.get(), data);
}

int32_t plat_find_next_file_a(PlatHandle search, PlatFindDataA* data)
{
    return find_next(search, data);
}

int32_t plat_find_next_file_w(PlatHandle search, PlatFindDataW* data)
{
    return find_next(search, data);
}

// Releases the record behind the handle, so the handle must not be used again, nor may another
// thread still be searching with it.
int32_t plat_find_close(PlatHandle search)
{
    FindRecord* record = find_record_of(search);
    if (record == nullptr)
        return fail_code(PLAT_ERROR_INVALID_HANDLE);
    find_free(record);
    return 1;
}

uint32_t plat_get_current_directory_a(uint32_t length, char* buffer)
{
    Owned<char> current(current_directory_dup());
    if (current.p == nullptr)
        return static_cast<uint32_t>(fail_errno());
    // A null buffer counts as length 0, which turns the call into a query for the size needed.
    return give_text(current.p, std::strlen(current.p), buffer != nullptr ? length : 0, buffer);
}

uint32_t plat_get_current_directory_w(uint32_t length, char16_t* buffer)
{
    Owned<char> current(current_directory_dup());
    if (current.p == nullptr)
        return static_cast<uint32_t>(fail_errno());
    // Converted before the size test, because length counts UTF-16 units: a two-byte "é" takes
    // only one.
    Owned<char16_t> wide(plat_utf8_to_u16_dup(current.p));
    if (wide.p == nullptr)
        return static_cast<uint32_t>(fail_errno());
    return give_text(wide.p, plat_u16_length(wide.p), buffer != nullptr ? length : 0, buffer);
}

// The directory belongs to the whole process, so relative names in other threads, and the results
// of full_path_dup, change with it.
int32_t plat_set_current_directory_a(const char* path)
{
    if (path == nullptr)
        return fail_code(PLAT_ERROR_INVALID_PARAMETER);
    if (chdir(path) != 0) {
        set_path_error(errno, path);
        return 0;
    }
    return 1;
}

int32_t plat_set_current_directory_w(const char16_t* path)
{
    PlatU8Path name(path);
    return plat_set_current_directory_a(name.get());
}

uint32_t plat_get_file_attributes_a(const char* path)
{
    if (path == nullptr) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_INVALID_FILE_ATTRIBUTES;
    }
    struct stat lst;
    if (lstat(path, &lst) != 0) {
        set_path_error(errno, path);
        return PLAT_INVALID_FILE_ATTRIBUTES;
    }
    struct stat st;
    const bool is_link = S_ISLNK(lst.st_mode);
    // A link reports the attributes of its target, but falls back to its own status when the
    // target is gone.
    if (!is_link || stat(path, &st) != 0)
        st = lst;
    // The hidden attribute depends on the path as written: "/home/.x" is hidden, while "/home/.x/"
    // has an empty last component and is not.
    return attributes_of(st, is_link, last_component(path));
}

uint32_t plat_get_file_attributes_w(const char16_t* path)
{
    PlatU8Path name(path);
    return plat_get_file_attributes_a(name.get());
}

int32_t plat_set_file_attributes_a(const char* path, uint32_t attributes)
{
    return set_file_attributes(path, attributes);
}

int32_t plat_set_file_attributes_w(const char16_t* path, uint32_t attributes)
{
    PlatU8Path name(path);
    return set_file_attributes(name.get(), attributes);
}

// Without the REPLACE_EXISTING flag an existing destination makes the move fail, but a move to
// another file system may copy.
int32_t plat_move_file_a(const char* source, const char* destination)
{
    return move_file(source, destination, PLAT_MOVEFILE_COPY_ALLOWED);
}

int32_t plat_move_file_w(const char16_t* source, const char16_t* destination)
{
    PlatU8Path from(source), to(destination);
    return move_file(from.get(), to.get(), PLAT_MOVEFILE_COPY_ALLOWED);
}

int32_t plat_move_file_ex_a(const char* source, const char* destination, uint32_t flags)
{
    return move_file(source, destination, flags);
}

int32_t plat_move_file_ex_w(const char16_t* source, const char16_t* destination, uint32_t flags)
{
    PlatU8Path from(source), to(destination);
    return move_file(from.get(), to.get(), flags);
}

uint32_t plat_get_full_path_name_a(const char* name, uint32_t length, char* buffer, char** file_part)
{
    Owned<char> full(full_path_dup(name));
    if (full.p == nullptr)
        return 0;
    const size_t n = std::strlen(full.p);
    const uint32_t result = give_text(full.p, n, buffer != nullptr ? length : 0, buffer);
    // A text that did not fit returns n + 1, so equality means that buffer was written; otherwise
    // file_part is left untouched.
    if (result == n && file_part != nullptr) {
        // The full path starts with a slash, so the search finds one. "/tmp/a.txt" gives a pointer
        // to "a.txt" inside the caller's buffer, and a path ending in a slash gives null.
        char* last = std::strrchr(buffer, '/') + 1;
        *file_part = *last != 0 ? last : nullptr;
    }
    return result;
}

uint32_t plat_get_full_path_name_w(const char16_t* name, uint32_t length, char16_t* buffer, char16_t** file_part)
{
    PlatU8Path narrow(name);
    if (!narrow.ok())
        return fail_errno();
    Owned<char> full(full_path_dup(narrow.get()));
    if (full.p == nullptr)
        return 0;
    Owned<char16_t> wide(plat_utf8_to_u16_dup(full.p));
    if (wide.p == nullptr)
        return static_cast<uint32_t>(fail_errno());
    const size_t n = plat_u16_length(wide.p);
    const uint32_t result = give_text(wide.p, n, buffer != nullptr ? length : 0, buffer);
    if (result == n && file_part != nullptr) {
        // Searches the caller's buffer, not the converted block, because file_part must stay valid
        // after that block is freed.
        size_t last = n;
        while (last > 0 && buffer[last - 1] != u'/')
            --last;
        *file_part = last < n ? buffer + last : nullptr;
    }
    return result;
}

uint32_t plat_get_temp_file_name_a(const char* path, const char* prefix, uint32_t unique, char* buffer)
{
    if (path == nullptr || buffer == nullptr)
        return fail_code(PLAT_ERROR_INVALID_PARAMETER);
    // Up to 12 characters follow the path (a slash, 3 of prefix, 4 hex digits and ".TMP") and then
    // the terminator, so 14 leaves enough room.
    if (std::strlen(path) > PLAT_MAX_PATH - 14)
        return fail_code(PLAT_ERROR_BUFFER_OVERFLOW);
    char head[PLAT_MAX_PATH];
    const size_t prefix_bytes = prefix != nullptr ? strnlen(prefix, 3) : 0;
    if (!temp_file_head(path, prefix, prefix_bytes, head, sizeof head))
        return fail_code(PLAT_ERROR_BUFFER_OVERFLOW);
    return temp_file_name_at(head, unique, buffer, PLAT_MAX_PATH);
}

uint32_t plat_get_temp_file_name_w(const char16_t* path, const char16_t* prefix, uint32_t unique, char16_t* buffer)
{
    if (path == nullptr || buffer == nullptr)
        return fail_code(PLAT_ERROR_INVALID_PARAMETER);
    if (plat_u16_length(path) > PLAT_MAX_PATH - 14)
        return fail_code(PLAT_ERROR_BUFFER_OVERFLOW);
    PlatU8Path directory(path);
    Owned<char> narrow_prefix(prefix != nullptr ? plat_u16_to_utf8_dup(prefix) : nullptr);
    if (!directory.ok() || (prefix != nullptr && narrow_prefix.p == nullptr))
        return fail_code(PLAT_ERROR_INVALID_PARAMETER);
    // Three prefix characters, which may take more than three bytes.
    size_t prefix_bytes = 0;
    for (int characters = 0; narrow_prefix.p != nullptr && narrow_prefix.p[prefix_bytes] != 0 && characters < 3;
         ++characters) {
        // Steps over the first byte of a character, and the inner loop over its continuation
        // bytes. For "aéb" the three characters add up to 4 bytes. The terminator is no
        // continuation byte, so the scan stops at the end of the text.
        ++prefix_bytes;
        while ((static_cast<unsigned char>(narrow_prefix.p[prefix_bytes]) & 0xC0) == 0x80)
            ++prefix_bytes;
    }
    // One UTF-16 unit takes at most three bytes in UTF-8, so four times the wide limit holds any
    // name that can fit the caller's buffer.
    char head[PLAT_MAX_PATH * 4];
    char name[PLAT_MAX_PATH * 4];
    if (!temp_file_head(directory.get(), narrow_prefix.p, prefix_bytes, head, sizeof head))
        return fail_code(PLAT_ERROR_BUFFER_OVERFLOW);
    const uint32_t number = temp_file_name_at(head, unique, name, sizeof name);
    if (number == 0)
        return 0;
    if (plat_utf8_to_u16_buf(name, buffer, PLAT_MAX_PATH) >= PLAT_MAX_PATH) {
        // The file was created by this call only when unique was 0; a name built from the caller's
        // number may belong to an existing file and must not be deleted.
        if (unique == 0)
            (void)unlink(name);
        return fail_code(PLAT_ERROR_BUFFER_OVERFLOW);
    }
    return number;
}

// Each of the three outputs may be null and is then skipped. Handles that do not hold a descriptor
// are refused.
int32_t plat_get_file_time(PlatHandle file, PlatFileTime* creation, PlatFileTime* last_access, PlatFileTime* last_write)
{
    const int fd = plat_handle_kind(file) == PlatHandleKind::Descriptor ? plat_handle_descriptor(file) : -1;
    if (fd < 0)
        return fail_code(PLAT_ERROR_INVALID_HANDLE);
    struct stat st;
    if (fstat(fd, &st) != 0)
        return fail_errno();
    // The empty name with AT_EMPTY_PATH makes statx look at the open descriptor itself, so no path
    // is needed.
    if (creation != nullptr)
        *creation = creation_time_of(fd, "", AT_EMPTY_PATH, st);
    if (last_access != nullptr)
        *last_access = plat_file_time_from_unix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    if (last_write != nullptr)
        *last_write = plat_file_time_from_unix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return 1;
}

// The host has no drive letters, so the answer is an empty mask together with a not-supported
// error.
uint32_t plat_get_logical_drives()
{
    return static_cast<uint32_t>(fail_code(PLAT_ERROR_NOT_SUPPORTED));
}

uint32_t plat_get_drive_type_a(const char* root)
{
    return drive_type(root != nullptr ? root : ".");
}

uint32_t plat_get_drive_type_w(const char16_t* root)
{
    if (root == nullptr)
        return drive_type(".");
    PlatU8Path name(root);
    // A root whose name cannot be converted is reported like one that does not exist.
    return name.ok() ? drive_type(name.get()) : PLAT_DRIVE_NO_ROOT_DIR;
}

int32_t plat_set_volume_label_a(const char* root, const char* name)
{
    (void)root;
    (void)name;
    return fail_code(PLAT_ERROR_NOT_SUPPORTED);
}

int32_t plat_set_volume_label_w(const char16_t* root, const char16_t* name)
{
    (void)root;
    (void)name;
    return fail_code(PLAT_ERROR_NOT_SUPPORTED);
}

// Each output may be null. They are filled in turn, so a failure on a later one can leave earlier
// ones already written.
int32_t plat_get_volume_information_w(const char16_t* root, char16_t* volume_name, uint32_t volume_name_size,
                                      uint32_t* serial, uint32_t* max_component_length, uint32_t* flags,
                                      char16_t* file_system_name, uint32_t file_system_name_size)
{
    Owned<char> path(root != nullptr ? plat_u16_to_utf8_dup(root) : strdup("."));
    if (path.p == nullptr)
        return fail_code(PLAT_ERROR_INVALID_PARAMETER);
    struct statvfs vfs;
    if (statvfs(path.p, &vfs) != 0) {
        set_path_error(errno, path.p);
        return 0;
    }
    char type[64];
    file_system_type(path.p, type, sizeof type);
    // A result that reaches the buffer size means that the name did not fit, as the terminator
    // needs a unit too.
    if (file_system_name != nullptr && plat_utf8_to_u16_buf(type, file_system_name, file_system_name_size)
                                           >= file_system_name_size)
        return fail_code(PLAT_ERROR_INSUFFICIENT_BUFFER);
    if (volume_name != nullptr) {
        if (volume_name_size == 0)
            return fail_code(PLAT_ERROR_INSUFFICIENT_BUFFER);
        // Volume labels are not looked up, so the name is empty, but even that needs room for a
        // terminator.
        volume_name[0] = 0;
    }
    if (serial != nullptr)
        *serial = static_cast<uint32_t>(vfs.f_fsid);
    if (max_component_length != nullptr)
        *max_component_length = static_cast<uint32_t>(vfs.f_namemax);
    // The capabilities are a fixed set that is not probed per file system; only the read-only flag
    // comes from the actual mount.
    if (flags != nullptr) {
        *flags = PLAT_FILE_CASE_SENSITIVE_SEARCH | PLAT_FILE_CASE_PRESERVED_NAMES | PLAT_FILE_UNICODE_ON_DISK
                 | PLAT_FILE_PERSISTENT_ACLS;
        if ((vfs.f_flag & ST_RDONLY) != 0)
            *flags |= PLAT_FILE_READ_ONLY_VOLUME;
    }
    return 1;
}

// Buffers that are null are skipped, and a text too long for its buffer is cut while the call
// still succeeds. A path that does not exist and a path without a listed mount give the same
// error.
int32_t plat_get_volume_mount_a(const char* path, char* mount_point, size_t mount_point_size, char* source,
                                size_t source_size, char* type, size_t type_size)
{
    if (path == nullptr)
        return fail_code(PLAT_ERROR_INVALID_PARAMETER);
    if (!find_mount(path, mount_point, mount_point_size, source, source_size, type, type_size))
        return fail_code(PLAT_ERROR_PATH_NOT_FOUND);
    return 1;
}
