// Files, directories and streams in the shape of the C runtime's
// descriptor, path and stream calls (open flags, share modes, status and
// search records with the runtime's values), over POSIX. Narrow names are
// host byte names; wide (UTF-16) names are converted to UTF-8. Failures
// return the call's failure value with errno set, as the C runtime does.
// Thread-safe except for the current directory, which is the process's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Open flags (the bit 0x100 is "create").
constexpr int PLAT_O_RDONLY = 0x0;
constexpr int PLAT_O_WRONLY = 0x1;
constexpr int PLAT_O_RDWR = 0x2;
constexpr int PLAT_O_APPEND = 0x8;
constexpr int PLAT_O_RANDOM = 0x10;
constexpr int PLAT_O_SEQUENTIAL = 0x20;
constexpr int PLAT_O_TEMPORARY = 0x40;
constexpr int PLAT_O_NOINHERIT = 0x80;
constexpr int PLAT_O_CREAT = 0x100;
constexpr int PLAT_O_TRUNC = 0x200;
constexpr int PLAT_O_EXCL = 0x400;
constexpr int PLAT_O_SHORT_LIVED = 0x1000;
constexpr int PLAT_O_TEXT = 0x4000;
constexpr int PLAT_O_BINARY = 0x8000;

// Share modes. The host does not enforce sharing; the value is checked.
constexpr int PLAT_SH_DENYRW = 0x10;
constexpr int PLAT_SH_DENYWR = 0x20;
constexpr int PLAT_SH_DENYRD = 0x30;
constexpr int PLAT_SH_DENYNO = 0x40;

// Permission and type bits of the status record (the host's values too).
constexpr int PLAT_S_IFMT = 0xF000;
constexpr int PLAT_S_IFDIR = 0x4000;
constexpr int PLAT_S_IFCHR = 0x2000;
constexpr int PLAT_S_IFIFO = 0x1000;
constexpr int PLAT_S_IFREG = 0x8000;
constexpr int PLAT_S_IREAD = 0x100;
constexpr int PLAT_S_IWRITE = 0x80;
constexpr int PLAT_S_IEXEC = 0x40;

// Attributes of a search record.
constexpr unsigned PLAT_A_NORMAL = 0x0;
constexpr unsigned PLAT_A_RDONLY = 0x1;
constexpr unsigned PLAT_A_HIDDEN = 0x2;
constexpr unsigned PLAT_A_SYSTEM = 0x4;
constexpr unsigned PLAT_A_SUBDIR = 0x10;
constexpr unsigned PLAT_A_ARCH = 0x20;

// File status; times are seconds since 1970. The narrow fields carry the
// host's values cut to their width.
struct PlatStat64 {
    uint32_t dev;
    uint16_t ino;
    uint16_t mode;
    int16_t nlink;
    int16_t uid;
    int16_t gid;
    uint32_t rdev;
    int64_t size;
    int64_t atime;
    int64_t mtime;
    int64_t ctime;
};
// The same with a 32-bit size (larger sizes fail with EOVERFLOW).
struct PlatStat64i32 {
    uint32_t dev;
    uint16_t ino;
    uint16_t mode;
    int16_t nlink;
    int16_t uid;
    int16_t gid;
    uint32_t rdev;
    int32_t size;
    int64_t atime;
    int64_t mtime;
    int64_t ctime;
};

// Access and modification times for utime; null stands for now.
struct PlatUtimbuf64 {
    int64_t actime;
    int64_t modtime;
};

// One entry of a directory search.
struct PlatFindData64i32 {
    unsigned attrib;
    int64_t time_create;
    int64_t time_access;
    int64_t time_write;
    uint32_t size;
    char name[260];
};
struct PlatFindData64 {
    unsigned attrib;
    int64_t time_create;
    int64_t time_access;
    int64_t time_write;
    int64_t size;
    char name[260];
};
struct PlatWFindData64i32 {
    unsigned attrib;
    int64_t time_create;
    int64_t time_access;
    int64_t time_write;
    uint32_t size;
    char16_t name[260];
};
struct PlatWFindData64 {
    unsigned attrib;
    int64_t time_create;
    int64_t time_access;
    int64_t time_write;
    int64_t size;
    char16_t name[260];
};

// Descriptors. mode matters only with PLAT_O_CREAT: it holds permission
// bits, PLAT_S_IREAD and PLAT_S_IWRITE being the owner's (the umask
// applies). PLAT_O_TEMPORARY removes the name once the file is open. Text
// and binary modes are the same on this host.
[[nodiscard]] int plat_sopen(const char* path, int flags, int share, int mode);
[[nodiscard]] int plat_wsopen(const char16_t* path, int flags, int share, int mode);
[[nodiscard]] int plat_creat(const char* path, int mode);
[[nodiscard]] int plat_wcreat(const char16_t* path, int mode);
int plat_close(int descriptor);
// Opens path for reading only when it names a regular file of the user's
// own, reached without a symbolic link as its last component (for files in
// shared folders whose names others can guess). The descriptor, or -1 with
// errno set: ELOOP for a link, EACCES for another owner's file or one that
// is not regular.
[[nodiscard]] int plat_open_own_file(const char* path);
// Opens path for reading only when it reaches a regular file of at most
// max_size bytes, without waiting on a pipe or device under the name. The
// descriptor, or -1 with errno set: EISDIR for a folder, ENXIO for anything
// else not regular, EFBIG for a longer file.
[[nodiscard]] int plat_open_regular_file(const char* path, int64_t max_size);
// Makes path as a new file, open for writing (flags PLAT_O_WRONLY, or
// PLAT_O_RDWR to read it back too): an earlier regular file of the user's
// own under the name is removed first; a symbolic link, pipe, device,
// folder or another user's file there refuses the open with EEXIST and is
// left as it is. The descriptor, or -1 with errno set.
[[nodiscard]] int plat_open_new_file(const char* path, int flags);
// A name that reaches the open descriptor's file itself, into out (size
// bytes). 0, or -1 with errno set (ERANGE when out is too small).
int plat_descriptor_name(int descriptor, char* out, size_t size);

// Paths. access takes 0 (exists), 2 (write), 4 (read), 6; chmod takes
// permission bits as plat_sopen does.
int plat_access(const char* path, int mode);
int plat_waccess(const char16_t* path, int mode);
int plat_chmod(const char* path, int mode);
int plat_wchmod(const char16_t* path, int mode);
int plat_mkdir(const char* path);
int plat_wmkdir(const char16_t* path);
int plat_rmdir(const char* path);
int plat_wrmdir(const char16_t* path);
int plat_chdir(const char* path);
int plat_wchdir(const char16_t* path);
int plat_unlink(const char* path);
int plat_wunlink(const char16_t* path);
int plat_wremove(const char16_t* path);
int plat_wrename(const char16_t* from, const char16_t* to);

// Current directory into buffer (size units); a null buffer gives a new
// block from malloc of at least size units. Null with ERANGE when it does
// not fit. The host has no drives: getdcwd answers drive 0 (the current
// one) and fails with EACCES for any other.
char* plat_getcwd(char* buffer, int size);
char16_t* plat_wgetcwd(char16_t* buffer, int size);
char* plat_getdcwd(int drive, char* buffer, int size);
char16_t* plat_wgetdcwd(int drive, char16_t* buffer, int size);

// _fullpath: the absolute form of path ("." and ".." resolved by text) into
// buffer, or a new block from malloc when buffer is null; null with ERANGE
// when it does not fit.
char* plat_fullpath(char* buffer, const char* path, size_t size);

// Status and times.
int plat_stat64(const char* path, PlatStat64* status);
int plat_wstat64(const char16_t* path, PlatStat64* status);
int plat_stat64i32(const char* path, PlatStat64i32* status);
int plat_wstat64i32(const char16_t* path, PlatStat64i32* status);
int plat_utime64(const char* path, const PlatUtimbuf64* times);
int plat_wutime64(const char16_t* path, const PlatUtimbuf64* times);

// Directory searches: a search handle, or -1 with ENOENT when nothing
// matches; next gives 0, or -1 with ENOENT at the end. Close each search.
intptr_t plat_findfirst64i32(const char* pattern, PlatFindData64i32* data);
intptr_t plat_findfirst64(const char* pattern, PlatFindData64* data);
int plat_findnext64i32(intptr_t search, PlatFindData64i32* data);
int plat_findnext64(intptr_t search, PlatFindData64* data);
intptr_t plat_wfindfirst64i32(const char16_t* pattern, PlatWFindData64i32* data);
intptr_t plat_wfindfirst64(const char16_t* pattern, PlatWFindData64* data);
int plat_wfindnext64i32(intptr_t search, PlatWFindData64i32* data);
int plat_wfindnext64(intptr_t search, PlatWFindData64* data);
int plat_findclose(intptr_t search);

// Streams. Modes take the runtime's letters: r, w, a, '+', b and t (the
// same on this host), x, N (not inherited); other letters and a ",ccs="
// part are accepted and have no effect.
FILE* plat_fopen(const char* path, const char* mode);
FILE* plat_wfopen(const char16_t* path, const char16_t* mode);
FILE* plat_freopen(const char* path, const char* mode, FILE* stream);
FILE* plat_wfreopen(const char16_t* path, const char16_t* mode, FILE* stream);
FILE* plat_fsopen(const char* path, const char* mode, int share);
FILE* plat_wfsopen(const char16_t* path, const char16_t* mode, int share);
FILE* plat_fdopen(int descriptor, const char* mode);
FILE* plat_wfdopen(int descriptor, const char16_t* mode);
FILE* plat_popen(const char* command, const char* mode);
FILE* plat_wpopen(const char16_t* command, const char16_t* mode);
int plat_pclose(FILE* stream);

// The directory for temporary files: TEMP, TMP or TMPDIR when set and not
// empty, else "/tmp". The text stays valid until those variables change.
[[nodiscard]] const char* plat_temp_directory();
// Makes a new directory that only its owner may use (0700), named prefix
// and six unique characters (mkdtemp), in the first of the temporary
// folders (TEMP, TMP, TMPDIR, "/tmp") where it can be made, and writes its
// path into buffer (capacity bytes). False when none takes it, with the
// last error of the last folder tried (PLAT_ERROR_BUFFER_OVERFLOW when the
// path does not fit).
bool plat_make_private_temp_directory(const char* prefix, char* buffer, size_t capacity);

// The descriptor of a stream (-1 when it has none), 64-bit seek and tell.
[[nodiscard]] int plat_fileno(FILE* stream);
int plat_fseeki64(FILE* stream, int64_t offset, int origin);
[[nodiscard]] int64_t plat_ftelli64(FILE* stream);

// A line of at most size - 1 bytes ending after its '\n', zero-terminated,
// read from a byte stream used by one thread (no stream lock is taken):
// the bytes read (embedded zero bytes counted), 0 with an empty text at the
// end of the stream or on a read error (tell them apart with feof/ferror).
[[nodiscard]] int plat_fgets_counted(FILE* stream, char* buffer, int size);
