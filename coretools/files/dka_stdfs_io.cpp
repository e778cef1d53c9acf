// Stream records of the local file system: opening, reading, writing,
// line reads and positions over the host runtime.
#include "coretools/files/dkafs_stream.h"

#include "coretools/files/dka_io.h"
#include "coretools/services/ct_diag.h"
#include "platform/plat_crtfile.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32_t k_far_target = 5000000; // beyond it a stream seeks by the distance
constexpr size_t k_stream_buffer = 65536;

// A record holds either a stream or a bare descriptor: dkafs_fopen_path passes -1 with a stream,
// dkafs_open_path a descriptor with a null stream. The other functions test the stream first and
// fall back to the descriptor. Null means no memory, and the caller must then close the handle
// itself.
DkafsStream* new_record(int32_t descriptor, FILE* stream)
{
    auto* record = static_cast<DkafsStream*>(btk_malloc(sizeof(DkafsStream)));
    if (record != nullptr) {
        record->descriptor = descriptor;
        record->stream = stream;
    }
    return record;
}

// Reads errno, so it has to run straight after the failed open, before another call can change it.
// Running out of descriptors gives 18, every other cause 1.
int32_t open_failure(const char* name)
{
    if (errno == EMFILE) {
        dbg_err_crash(name, "try 'unlimit descriptors'; too many fds in use");
        return 18;
    }
    return 1;
}

// The wide name with '\\' taken as '/'; false for null.
bool host_wide_name(const char16_t* name, std::u16string* out)
{
    if (name == nullptr)
        return false;
    *out = name;
    for (char16_t& c : *out) {
        if (c == u'\\')
            c = u'/';
    }
    return true;
}

// Opens a file under guard on a descriptor and puts a stream on it: made
// as a new file only, or read only when it is a regular file. Null with
// errno set.
FILE* open_guarded(const std::u16string& path, std::string mode, bool new_only)
{
    std::string name;
    if (!dkafs_host_name(path.c_str(), &name)) {
        errno = EINVAL;
        return nullptr;
    }
    const bool update = mode.find('+') != std::string::npos;
    // A new file needs a mode starting with 'w'; a regular-file open needs 'r' without '+'. So
    // "w+" plus the new-file letter passes, while "r+" plus the regular-file letter ends in EINVAL
    // before anything is opened.
    if (new_only ? mode[0] != 'w' : mode[0] != 'r' || update) {
        errno = EINVAL;
        return nullptr;
    }
    // The access asked for here has to agree with the stream mode used below: '+' needs a
    // descriptor that can read as well as write.
    const int descriptor = new_only ? btk_open_new_file(name.c_str(), update ? PLAT_O_RDWR : PLAT_O_WRONLY)
                                    : btk_open_regular_file(name.c_str(), INT32_MAX);
    if (descriptor < 0)
        return nullptr;
    // The stream takes the descriptor as it is: the guard's letters mean
    // nothing to the host.
    for (const char letter : {DKA_MODE_NEW_FILE, DKA_MODE_REGULAR_FILE})
        mode.erase(std::remove(mode.begin(), mode.end(), letter), mode.end());
    FILE* stream = btk_fdopen(descriptor, mode.c_str());
    if (stream == nullptr) {
        // The close may overwrite errno, which the caller's open_failure still has to read.
        // Without a stream nobody else owns the descriptor, so it is closed here.
        const int error = errno;
        (void)btk_close(descriptor);
        errno = error;
    }
    return stream;
}

} // namespace

bool dkafs_host_name(const char16_t* name, std::string* out)
{
    if (name == nullptr)
        return false;
    char* utf8 = btk_wide_to_utf8_dup(name);
    if (utf8 == nullptr)
        return false;
    *out = utf8;
    btk_free(utf8);
    // Replacing single bytes after the conversion is sound: in UTF-8 each byte of a multi-byte
    // character is 0x80 or above, so a backslash byte is a real backslash.
    for (char& c : *out) {
        if (c == '\\')
            c = '/';
    }
    return true;
}

// Makes a stream record. 9 is a null out or mode, 4 a null name, 1 or 18 a failed open, 6 no
// memory for the record. Once the arguments are checked, *out stays null unless the result is 0.
int32_t dkafs_fopen_path(const char16_t* name, const char* mode, DkafsStream** out)
{
    if (out == nullptr || mode == nullptr)
        return 9;
    *out = nullptr;
    std::u16string path;
    if (!host_wide_name(name, &path))
        return 4;
    // Text is explicit where the mode leaves it open ("a+" stays).
    std::string text_mode = mode;
    // "r" becomes "rt" and "w+" becomes "wt+". The comparisons are exact, so a mode that also
    // carries a guard letter goes on without an added 't'.
    if (std::strchr(mode, 'b') == nullptr) {
        if (text_mode == "r" || text_mode == "w" || text_mode == "a")
            text_mode += "t";
        else if (text_mode == "r+" || text_mode == "w+")
            text_mode.insert(1, "t");
    }
    FILE* stream = nullptr;
    const bool new_only = std::strchr(mode, DKA_MODE_NEW_FILE) != nullptr;
    // When both guard letters are present the new-file one decides, since new_only is what
    // open_guarded goes by.
    if (new_only || std::strchr(mode, DKA_MODE_REGULAR_FILE) != nullptr) {
        stream = open_guarded(path, text_mode, new_only);
    } else {
        std::u16string wide_mode(text_mode.begin(), text_mode.end());
        stream = btk_wfopen(path.c_str(), wide_mode.c_str());
    }
    if (stream == nullptr)
        return open_failure("dkafs_fopen_low");
    std::clearerr(stream);
    // A larger buffer than the host's default block size: fewer reads and
    // writes for the long sequential passes files mostly get.
    std::setvbuf(stream, nullptr, _IOFBF, k_stream_buffer);
    // The -1 says the record has no descriptor of its own: the stream owns the one beneath it, and
    // closing the stream releases both.
    DkafsStream* record = new_record(-1, stream);
    if (record == nullptr) {
        btk_fclose(stream);
        return 6;
    }
    *out = record;
    return 0;
}

// Makes a descriptor record, whose reads and writes go to the host without a stream buffer.
// Results are as in dkafs_fopen_path: 9, 4, 1 or 18, 6.
int32_t dkafs_open_path(const char16_t* name, int32_t flags, int32_t permission, DkafsStream** out)
{
    if (out == nullptr)
        return 9;
    *out = nullptr;
    std::string path;
    if (!dkafs_host_name(name, &path))
        return 4;
    int descriptor = btk_open(path.c_str(), flags | PLAT_O_NOINHERIT, permission);
    if (descriptor < 0)
        return open_failure("dkafs_open_low");
    DkafsStream* record = new_record(descriptor, nullptr);
    if (record == nullptr) {
        btk_close(descriptor);
        return 6;
    }
    *out = record;
    return 0;
}

// The record is freed and the caller's pointer cleared even when the close fails, so a repeated
// call gets 9 and not a double free. Closing a stream writes out its buffer, so 1 can mean that
// earlier writes did not reach the file.
int32_t dkafs_close_low(DkafsStream** record)
{
    if (record == nullptr || *record == nullptr)
        return 9;
    int failed = 0;
    if ((*record)->stream != nullptr)
        failed = btk_fclose((*record)->stream);
    else if ((*record)->descriptor >= 0)
        failed = btk_close((*record)->descriptor);
    btk_free(*record);
    *record = nullptr;
    return failed != 0 ? 1 : 0;
}

// A short read is a success: *got tells how many bytes came, and 5 is returned when none did. A
// count of zero or less gives 0 with *got at 0.
int32_t dkafs_read_low(DkafsStream* record, char* buffer, int32_t count, int32_t* got)
{
    if (record == nullptr || buffer == nullptr || got == nullptr)
        return 9;
    *got = 0;
    if (count <= 0)
        return 0;
    if (record->stream != nullptr) {
        // A record is used by one thread at a time: no stream lock is needed.
        *got = static_cast<int32_t>(fread_unlocked(buffer, 1, static_cast<size_t>(count), record->stream));
        return *got == 0 ? 5 : 0;
    }
    ssize_t read = ::read(record->descriptor, buffer, static_cast<size_t>(count));
    if (read < 0)
        return 1;
    *got = static_cast<int32_t>(read);
    return read == 0 ? 5 : 0;
}

int32_t dkafs_write_low(DkafsStream* record, const char* bytes, int32_t count)
{
    if (record == nullptr || bytes == nullptr)
        return 9;
    if (count <= 0)
        return 1;
    // The whole block is passed as one item, so fwrite returns 1 only when every byte was
    // accepted.
    if (record->stream != nullptr)
        return std::fwrite(bytes, static_cast<size_t>(count), 1, record->stream) == 1 ? 0 : 1;
    size_t done = 0;
    // The host may take only part of a block. With 10 bytes and a first write of 6, the next call
    // starts at bytes + 6 and asks for 4. An interrupted call is repeated from the same place; a
    // write of 0 bytes counts as failure, which keeps the loop from spinning.
    while (done < static_cast<size_t>(count)) {
        ssize_t wrote = ::write(record->descriptor, bytes + done, static_cast<size_t>(count) - done);
        if (wrote <= 0) {
            if (wrote < 0 && errno == EINTR)
                continue;
            return 1;
        }
        done += static_cast<size_t>(wrote);
    }
    return 0;
}

int32_t dkafs_fgets_low(DkafsStream* record, char* buffer, int32_t* count, int32_t size)
{
    if (record == nullptr || buffer == nullptr || count == nullptr)
        return 9;
    *count = 0;
    // A buffer of one byte has room for the terminator alone, so it gets an empty string and
    // result 0. A smaller size is a bad argument and the buffer is not touched.
    if (size <= 1) {
        if (size == 1)
            buffer[0] = 0;
        return size == 1 ? 0 : 9;
    }
    if (record->stream != nullptr) {
        // A record is used by one thread at a time: no stream lock is needed.
        *count = plat_fgets_counted(record->stream, buffer, size);
        if (*count > 0)
            return 0;
        return 5;
    }
    // Asks for size - 1 bytes: the terminator always fits.
    ssize_t read = ::read(record->descriptor, buffer, static_cast<size_t>(size - 1));
    if (read < 0)
        return 1;
    if (read == 0) {
        buffer[0] = 0;
        return 5;
    }
    // The read may run past the line, so the surplus is given back by seeking. For "ab\ncdef" read
    // is 7, the newline is at 2, kept is 3 (the newline stays in the line), and the descriptor
    // moves back 4 so that the next call starts at 'c'.
    auto* newline = static_cast<char*>(std::memchr(buffer, '\n', static_cast<size_t>(read)));
    int32_t kept = newline != nullptr ? static_cast<int32_t>(newline - buffer) + 1 : static_cast<int32_t>(read);
    if (kept < read && ::lseek(record->descriptor, -(read - kept), SEEK_CUR) < 0)
        dbg_info_msg("dkafs_fgets", "lseek failed");
    buffer[kept] = 0;
    *count = kept;
    return 0;
}

int32_t dkafs_get_position_low(DkafsStream* record, int32_t* position)
{
    if (record == nullptr || position == nullptr)
        return 9;
    // ftello accounts for what the stream has buffered, which the descriptor's own offset would
    // not. Seeking by 0 from the current place only reports it.
    off_t at = record->stream != nullptr ? ftello(record->stream) : ::lseek(record->descriptor, 0, SEEK_CUR);
    // A position above INT32_MAX is refused, not cut down to 32 bits.
    if (at < 0 || at > INT32_MAX)
        return 1;
    *position = static_cast<int32_t>(at);
    return 0;
}

int32_t dkafs_set_position_low(DkafsStream* record, int32_t target)
{
    if (record == nullptr)
        return 9;
    if (target < 0)
        return 1;
    if (record->stream == nullptr)
        return ::lseek(record->descriptor, target, SEEK_SET) < 0 ? 1 : 0;
    // Far targets go by the distance when it is shorter than the target itself. From 6000000 to
    // 6000100 the stream moves by 100; from 0 to 6000000 the distance equals the target, so the
    // absolute seek below is used. That seek also serves when the current position can't be had.
    if (target > k_far_target) {
        int32_t current = 0;
        if (dkafs_get_position_low(record, &current) == 0) {
            if (current == target)
                return 0;
            int64_t distance = static_cast<int64_t>(target) - current;
            if ((distance > 0 && distance < target) || (distance < 0 && -distance < target))
                return fseeko(record->stream, static_cast<off_t>(distance), SEEK_CUR) != 0 ? 1 : 0;
        }
    }
    return fseeko(record->stream, target, SEEK_SET) != 0 ? 1 : 0;
}

// Copies up to a two-byte cookie, which is consumed from the source but not written. Returns 0
// when the cookie stopped the copy, 2 with *at_end set when the source ran out, 1 when writing
// failed. Both records must be stream records.
int32_t dkafs_copy_thru_cookie_low(DkafsStream* source, DkafsStream* destination, const char* cookie,
                                   int32_t* at_end)
{
    if (source == nullptr || destination == nullptr || source->stream == nullptr ||
        destination->stream == nullptr || cookie == nullptr || at_end == nullptr)
        return 9;
    *at_end = 0;
    FILE* in = source->stream;
    FILE* out = destination->stream;
    int a = std::fgetc(in);
    int b = a == EOF ? EOF : std::fgetc(in);
    // a and b are a window of two bytes, and a is written only once the pair is known not to be
    // the cookie. With cookie "XY" and input "abXYc", 'a' and 'b' are written, the loop stops on
    // the pair X, Y, and the source stands at 'c'.
    while (b != 0) {
        if (std::feof(in) || std::ferror(in) ||
            (a == static_cast<unsigned char>(cookie[0]) && b == static_cast<unsigned char>(cookie[1])))
            break;
        std::fputc(a, out);
        a = b;
        b = std::fgetc(in);
    }
    // Results of fputc in the loop are not looked at; the stream's error flag is sticky and shows
    // any failure here.
    if (std::ferror(out))
        return 1;
    if (!std::feof(in))
        return 0;
    // At the end of the source b is EOF and a is still unwritten: for "abc" the 'c' goes out here.
    // An empty source leaves a at EOF and writes nothing.
    if (a != EOF && std::fputc(a, out) == EOF)
        return 1;
    *at_end = 1;
    return 2;
}

int32_t dkafs_rewind_low(DkafsStream* record)
{
    if (record == nullptr)
        return 9;
    if (record->stream != nullptr) {
        std::rewind(record->stream);
        return 0;
    }
    return ::lseek(record->descriptor, 0, SEEK_SET) < 0 ? 1 : 0;
}

// Counterpart of dkafs_rewind_low: moves to the end of the file.
int32_t dkafs_unwind_low(DkafsStream* record)
{
    if (record == nullptr)
        return 9;
    if (record->stream != nullptr)
        return fseeko(record->stream, 0, SEEK_END) != 0 ? 1 : 0;
    return ::lseek(record->descriptor, 0, SEEK_END) < 0 ? 1 : 0;
}

int32_t dkafs_flush_low(DkafsStream* record)
{
    if (record == nullptr)
        return 9;
    // A descriptor record has no stream buffer to write out, so it succeeds at once.
    return record->stream != nullptr && std::fflush(record->stream) != 0 ? 1 : 0;
}

int32_t dkafs_fseek_low(DkafsStream* record, int32_t offset, char* buffer, int32_t size)
{
    if (record == nullptr || record->stream == nullptr) {
        dbg_err_crash("dkafs_fseek", "NULL fp");
        return 1;
    }
    if (offset < 0 || fseeko(record->stream, offset, SEEK_SET) != 0)
        return 1;
    if (size <= 0)
        return 0;
    // The block is read as one item: fewer than size bytes is a failure, though the position has
    // already moved by then.
    return buffer != nullptr && std::fread(buffer, static_cast<size_t>(size), 1, record->stream) == 1 ? 0 : 1;
}

int32_t dkafs_fgetc_low(DkafsStream* record)
{
    if (record == nullptr || record->stream == nullptr)
        return -1;
    int c = std::fgetc(record->stream);
    // Bytes come back as 0 to 255, so a 0xFF byte (255) can't be mistaken for the -1 of end or
    // error.
    return c == EOF ? -1 : c;
}

int32_t dkafs_ungetc_low(DkafsStream* record, int32_t byte)
{
    if (record == nullptr || record->stream == nullptr)
        return -1;
    int c = std::ungetc(byte, record->stream);
    return c == EOF ? -1 : c;
}

// Closes the record's handle, cuts the file by name and reopens it. The name has to be that of the
// record's file, since the handle is not used to find it. Name and length are checked first, so a
// null name or negative length leaves the record open as it was.
int32_t dkafs_truncate_low(DkafsStream* record, const char16_t* name, int32_t length)
{
    if (record == nullptr)
        return 9;
    std::string path;
    if (!dkafs_host_name(name, &path))
        return 4;
    if (length < 0)
        return 1;
    int failed = 0;
    // The close comes before the cut so that buffered bytes are written now and can't land in the
    // file after it was shortened.
    if (record->stream != nullptr)
        failed = std::fclose(record->stream);
    else if (record->descriptor >= 0)
        failed = ::close(record->descriptor);
    // Both fields are cleared before the reopen: should it fail, dkafs_close_low finds nothing to
    // close a second time and just frees the record.
    record->stream = nullptr;
    record->descriptor = -1;
    int32_t result = failed != 0 ? 1 : 0;
    if (::truncate(path.c_str(), length) != 0) {
        dbg_info_msg("dkafs_truncate_file_low", "%d failure for %s", errno, path.c_str());
        result = 3;
    }
    // Reopened even after a failed cut, so the caller keeps a usable record. It is now a binary
    // read-write stream at position 0, even if it began as a bare descriptor.
    record->stream = std::fopen(path.c_str(), "rb+");
    if (record->stream == nullptr)
        return 3;
    return result;
}

namespace {

// The status of the name, a trailing separator removed unless it is a lone root.
bool status_of(const char16_t* name, struct stat* status)
{
    std::string path;
    if (!dkafs_host_name(name, &path))
        return false;
    // stat refuses a regular file's name with a slash after it. "/a/b//" becomes "/a/b", and "//"
    // stops at "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return ::stat(path.c_str(), status) == 0;
}

} // namespace

int32_t dkafs_file_size(const char16_t* name, int32_t* size)
{
    if (size == nullptr)
        return 9;
    if (name == nullptr)
        return 11;
    struct stat status;
    // A size that doesn't fit in 32 bits is reported as 7, the same as a name without a status.
    if (!status_of(name, &status) || status.st_size > INT32_MAX)
        return 7;
    *size = static_cast<int32_t>(status.st_size);
    return 0;
}

// Times are in UTC, and each output may be null when not wanted. The change time is that of the
// file's status, not of its creation.
int32_t dkafs_file_times(const char16_t* name, struct tm* access, struct tm* modification, struct tm* change)
{
    if (name == nullptr)
        return 11;
    struct stat status;
    if (!status_of(name, &status))
        return 1;
    if (access != nullptr)
        gmtime_r(&status.st_atime, access);
    if (modification != nullptr)
        gmtime_r(&status.st_mtime, modification);
    if (change != nullptr)
        gmtime_r(&status.st_ctime, change);
    return 0;
}

int32_t dkafs_set_file_mtime(const char16_t* name, const struct tm* time)
{
    std::string path;
    if (!dkafs_host_name(name, &path))
        return 4;
    timespec times[2];
    // The present time is the default: with UTIME_NOW the seconds are ignored. It stays in force
    // for a null time or one that timegm can't convert.
    times[0].tv_nsec = UTIME_NOW;
    if (time != nullptr) {
        // timegm normalizes the fields of its argument, so it works on a copy and leaves the
        // caller's const value alone.
        struct tm copy = *time;
        time_t seconds = timegm(&copy);
        if (seconds != static_cast<time_t>(-1)) {
            times[0].tv_sec = seconds;
            times[0].tv_nsec = 0;
        }
    }
    // The access time is set to the same moment as the modification time.
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0 ? 1 : 0;
}

int32_t dkafs_file_mode(const char16_t* name, int32_t* mode)
{
    if (mode == nullptr)
        return 9;
    struct stat status;
    if (!status_of(name, &status))
        return 7;
    *mode = static_cast<int32_t>(status.st_mode & (S_IFMT | 07777));
    return 0;
}

int32_t dkafs_delete_file(const char16_t* name)
{
    std::u16string path;
    if (!host_wide_name(name, &path))
        return 4;
    return btk_DeleteFileW(path.c_str()) == 0 ? 1 : 0;
}

int32_t dkafs_make_dir(const char16_t* name)
{
    std::u16string path;
    if (!host_wide_name(name, &path))
        return 4;
    return btk_CreateDirectoryW(path.c_str(), nullptr) == 0 ? 1 : 0;
}

int32_t dkafs_remove_dir(const char16_t* name)
{
    std::u16string path;
    if (!host_wide_name(name, &path))
        return 4;
    // An empty name counts as done and never reaches the host.
    if (path.empty())
        return 0;
    return btk_RemoveDirectoryW(path.c_str()) == 0 ? 1 : 0;
}

int32_t dkafs_move(const char16_t* from, const char16_t* to, int32_t replace)
{
    std::u16string source;
    std::u16string target;
    if (!host_wide_name(from, &source) || !host_wide_name(to, &target))
        return 4;
    return btk_MoveFileExW(source.c_str(), target.c_str(), replace ? PLAT_MOVEFILE_REPLACE_EXISTING : 0) == 0 ? 1 : 0;
}
