// This module implements the toolkit's own native functions of the call
// table: fixed-shape forwarders, temporary names and socket sets.
#include "zarevud/rtlcore/srcwrappers/btk_calls_native.h"

#include "platform/plat_crtfile.h"
#include "platform/plat_env.h"
#include "platform/plat_random.h"
#include "platform/plat_utf16.h"
#include "zarevud/rtlcore/srcwrappers/internal/btk_calls_crt.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char ALPHABET[] = "0123456789abcdefghijklmnopqrstuvwxyz_-";
// Leaves out the literal's terminator, which gives 38; counting it would let a zero character into
// names.
constexpr size_t ALPHABET_SIZE = sizeof ALPHABET - 1;
constexpr size_t RANDOM_CHARACTERS = 8;
constexpr int NAME_TRIES = 64;

// count characters of the alphabet from the strong source. Bytes at or
// above the last whole multiple of the alphabet's size are drawn again, so
// that every character is as likely as the next.
template <typename Char>
bool random_characters(Char* out, size_t count)
{
    // 256 % 38 is 28, so LIMIT is 228 and each of the 38 characters answers to exactly 6 byte
    // values. Byte 227 gives 227 % 38 = 37, the last character; byte 228 is skipped, since it
    // would favour the first ones.
    constexpr unsigned LIMIT = 256 - 256 % ALPHABET_SIZE;
    unsigned char bytes[32];
    size_t filled = 0;
    // Skipped bytes may leave a block of 32 short of count, so the loop fetches more until out is
    // full. No terminator is written; that is the caller's part. On failure out may be partly
    // filled.
    while (filled < count) {
        if (!plat_random_bytes(bytes, sizeof bytes)) {
            errno = EIO;
            return false;
        }
        for (size_t i = 0; i < sizeof bytes && filled < count; ++i) {
            if (bytes[i] < LIMIT)
                out[filled++] = static_cast<Char>(ALPHABET[bytes[i] % ALPHABET_SIZE]);
        }
    }
    return true;
}

bool accessible(const char* path)
{
    // A failed probe is an ordinary answer here, so its errno must not show through to the caller.
    // A null path counts as not accessible.
    const int saved = errno;
    const bool ok = path != nullptr && plat_access(path, 0) == 0;
    errno = saved;
    return ok;
}

// A temporary name in directory, created empty with exclusive creation, in
// a block from malloc; null with errno set. errno is kept on success.
char* create_temp_name(const char* directory, const char* prefix)
{
    const int saved = errno;
    const size_t directory_length = std::strlen(directory);
    const size_t prefix_length = prefix != nullptr ? std::strlen(prefix) : 0;
    // The 2 extra bytes are the separator and the terminator. For a directory of 4 bytes and a
    // prefix of 2 the block has 16: head becomes 4 + 1 + 2 = 7, the random part fills 7 to 14, and
    // the zero goes to 15.
    auto name = static_cast<char*>(std::malloc(directory_length + prefix_length + RANDOM_CHARACTERS + 2));
    if (name == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(name, directory, directory_length);
    size_t head = directory_length;
    // A directory that already ends in the separator gets no second one, and one byte of the block
    // then stays unused. An empty directory gives a name that starts with the separator.
    if (head == 0 || name[head - 1] != PLAT_PATH_SEPARATOR)
        name[head++] = PLAT_PATH_SEPARATOR;
    if (prefix_length > 0)
        std::memcpy(name + head, prefix, prefix_length);
    head += prefix_length;
    name[head + RANDOM_CHARACTERS] = 0;
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        if (!random_characters(name + head, RANDOM_CHARACTERS))
            break;
        const int fd = plat_sopen(name, PLAT_O_WRONLY | PLAT_O_CREAT | PLAT_O_EXCL | PLAT_O_NOINHERIT, PLAT_SH_DENYNO,
                                  PLAT_S_IREAD | PLAT_S_IWRITE);
        if (fd >= 0) {
            // The descriptor was needed only to create the file. The empty file stays and keeps
            // the name taken; removing it is up to whoever receives the name.
            plat_close(fd);
            errno = saved;
            return name;
        }
        // Only a name already taken is worth another draw. Any other error, such as a missing
        // directory, would come back for each name, so it ends the loop with errno telling the
        // cause.
        if (errno != EEXIST)
            break;
    }
    std::free(name);
    return nullptr;
}

// The directory of a temporary name: TMP when set and accessible, else the
// caller's directory when accessible, else ".". The text is copied, since
// the environment may change meanwhile.
char* temp_directory_dup(const char* directory)
{
    const char* tmp = plat_env_get("TMP");
    const char* chosen = accessible(tmp) ? tmp : accessible(directory) ? directory : ".";
    char* copy = strdup(chosen);
    if (copy == nullptr)
        errno = ENOMEM;
    return copy;
}

// Fills the trailing "XXXXXX" of a template with names until exists says
// one is free; the template, or null with errno set.
template <typename Char, typename Exists>
Char* fill_template(Char* name_template, Exists exists)
{
    constexpr size_t MARKS = 6;
    if (name_template == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    const size_t n = std::char_traits<Char>::length(name_template);
    if (n < MARKS) {
        errno = EINVAL;
        return nullptr;
    }
    // The marks are the last 6 units: in "logXXXXXX" n is 9 and marks starts at index 3. Each try
    // overwrites them in place, and the units before them are not touched.
    Char* marks = name_template + n - MARKS;
    for (size_t i = 0; i < MARKS; ++i) {
        if (marks[i] != 'X') {
            errno = EINVAL;
            return nullptr;
        }
    }
    const int saved = errno;
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        if (!random_characters(marks, MARKS))
            return nullptr;
        // The name is only asked about and nothing is created, unlike in create_temp_name. The
        // probe that finds a free name leaves its own errno, so the saved value is put back.
        if (!exists(name_template)) {
            errno = saved;
            return name_template;
        }
    }
    // With the marks back in place the caller can try the same template again.
    for (size_t i = 0; i < MARKS; ++i)
        marks[i] = 'X';
    errno = EEXIST;
    return nullptr;
}

bool exists_narrow(const char* name)
{
    // Only ENOENT proves a name free. Another error, such as a refused permission, counts as
    // existing, so fill_template draws a new name. errno is read only after the probe has failed.
    return plat_access(name, 0) == 0 || errno != ENOENT;
}

bool exists_wide(const char16_t* name)
{
    return plat_waccess(name, 0) == 0 || errno != ENOENT;
}

int open_with(const char* path, int flags, int share, va_list* args)
{
    // Reading an argument that was not passed is undefined, so va_arg runs only when PLAT_O_CREAT
    // promises one. The mode is read as int because narrower types are promoted to int in a
    // variable argument list. The public functions pair va_start with va_end around this call.
    const int mode = (flags & PLAT_O_CREAT) != 0 ? va_arg(*args, int) : 0;
    return plat_sopen(path, flags, share, mode);
}

int open_with(const char16_t* path, int flags, int share, va_list* args)
{
    const int mode = (flags & PLAT_O_CREAT) != 0 ? va_arg(*args, int) : 0;
    return plat_wsopen(path, flags, share, mode);
}

thread_local char s_tmpnam_buffer[PLAT_MAX_PATH];
thread_local char16_t s_wtmpnam_buffer[PLAT_MAX_PATH];

}  // namespace

int btk_mbtowc_s_default(char16_t* out, size_t out_size, const char* text, size_t length)
{
    // crt_mbtowc writes out[0] at most, so this terminates a one-character result and is done even
    // if the conversion then fails.
    if (out != nullptr && out_size > 1)
        out[1] = 0;
    return crt_mbtowc(out, text, length);
}

int btk_iswascii_default(btk_wint c)
{
    return c < 0x80 ? 1 : 0;
}

int btk_iswrtl_default(btk_wint)
{
    return 0;
}

size_t btk_mbstowcs_default(char16_t* out, const char* text, size_t size)
{
    return btk_text_mbstowcs(out, text, size);
}

size_t btk_wcstombs_default(char* out, const char16_t* text, size_t size)
{
    return btk_text_wcstombs(out, text, size);
}

unsigned char* btk_mbsstr_default(const unsigned char* string, const unsigned char* part)
{
    const size_t n = std::strlen(reinterpret_cast<const char*>(part));
    // An empty part matches at the start, even in an empty string, which the loop below would
    // report as null.
    if (n == 0)
        return const_cast<unsigned char*>(string);
    // Stepping by characters keeps a match from starting inside one. In Shift-JIS 0x83 0x5C is one
    // character, so a search for 0x5C does not stop at its second byte. strncmp ends at the
    // terminator and so does not read past string.
    for (const unsigned char* p = string; *p != 0; p += crt_mbclen(p)) {
        if (std::strncmp(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(part), n) == 0)
            return const_cast<unsigned char*>(p);
    }
    return nullptr;
}

char* btk_tempnam_default(const char* directory, const char* prefix)
{
    char* chosen = temp_directory_dup(directory);
    if (chosen == nullptr)
        return nullptr;
    char* name = create_temp_name(chosen, prefix);
    // free may change errno, so the outcome of create_temp_name is carried across it.
    const int err = errno;
    std::free(chosen);
    errno = err;
    return name;
}

char16_t* btk_wtempnam_default(const char16_t* directory, const char16_t* prefix)
{
    char* narrow_directory = directory != nullptr ? plat_u16_to_utf8_dup(directory) : nullptr;
    char* narrow_prefix = prefix != nullptr ? plat_u16_to_utf8_dup(prefix) : nullptr;
    char16_t* result = nullptr;
    // A null argument is allowed and stays null, while a null copy of a given argument means the
    // conversion failed. In that case no file is created and the result is null.
    if ((directory == nullptr || narrow_directory != nullptr) && (prefix == nullptr || narrow_prefix != nullptr)) {
        const int saved = errno;
        char* name = btk_tempnam_default(narrow_directory, narrow_prefix);
        if (name != nullptr) {
            result = plat_utf8_to_u16_dup(name);
            // The file exists by now, and without a wide name the caller could not find it, so it
            // is removed.
            if (result == nullptr)
                (void)plat_unlink(name);
            else
                errno = saved;
            std::free(name);
        }
    }
    const int err = errno;
    std::free(narrow_directory);
    std::free(narrow_prefix);
    errno = err;
    return result;
}

char* btk_tmpnam_default(char* buffer)
{
    char* name = create_temp_name(plat_temp_directory(), nullptr);
    if (name == nullptr)
        return nullptr;
    char* out = buffer != nullptr ? buffer : s_tmpnam_buffer;
    const size_t n = std::strlen(name);
    // The limit applies to a caller's buffer too, whose size is not passed in. A name of exactly
    // PLAT_MAX_PATH bytes is refused, because the terminator needs the last place.
    if (n >= PLAT_MAX_PATH) {
        (void)plat_unlink(name);
        std::free(name);
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(out, name, n + 1);
    std::free(name);
    return out;
}

char16_t* btk_wtmpnam_default(char16_t* buffer)
{
    char* name = create_temp_name(plat_temp_directory(), nullptr);
    if (name == nullptr)
        return nullptr;
    char16_t* out = buffer != nullptr ? buffer : s_wtmpnam_buffer;
    const bool fits = plat_utf8_to_u16_buf(name, out, PLAT_MAX_PATH) < PLAT_MAX_PATH;
    if (!fits)
        (void)plat_unlink(name);
    std::free(name);
    // name is needed for the unlink and freed after it; errno is set last so that neither call can
    // replace ERANGE.
    if (!fits) {
        errno = ERANGE;
        return nullptr;
    }
    return out;
}

char* btk_mktemp_default(char* name_template)
{
    return fill_template(name_template, exists_narrow);
}

char16_t* btk_wmktemp_default(char16_t* name_template)
{
    return fill_template(name_template, exists_wide);
}

int btk_open_default(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    // The list is passed by pointer, so whatever open_with reads from it is reflected in args
    // before va_end. The three functions below follow the same pattern.
    const int fd = open_with(path, flags, PLAT_SH_DENYNO, &args);
    va_end(args);
    return fd;
}

int btk_sopen_default(const char* path, int flags, int share, ...)
{
    va_list args;
    va_start(args, share);
    const int fd = open_with(path, flags, share, &args);
    va_end(args);
    return fd;
}

int btk_wopen_default(const char16_t* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = open_with(path, flags, PLAT_SH_DENYNO, &args);
    va_end(args);
    return fd;
}

int btk_wsopen_default(const char16_t* path, int flags, int share, ...)
{
    va_list args;
    va_start(args, share);
    const int fd = open_with(path, flags, share, &args);
    va_end(args);
    return fd;
}

int btk_ftime_default(PlatTimeb64* time)
{
    if (time == nullptr) {
        errno = EINVAL;
        return -1;
    }
    plat_ftime64(time);
    return 0;
}

void btk_fd_set_add_default(PlatSocket socket, PlatFdSet* set)
{
    // The null test comes first because the others read the set. A socket already held and a full
    // set are both ignored without a report; keeping out duplicates lets the removal stop at its
    // first match.
    if (set == nullptr || plat_fd_isset(socket, set) || set->count >= PLAT_FD_SETSIZE)
        return;
    set->sockets[set->count++] = socket;
}

void btk_fd_set_remove_default(PlatSocket socket, PlatFdSet* set)
{
    if (set == nullptr)
        return;
    // The count is capped at the array's size, so a set with a larger count is not read past its
    // end.
    const uint32_t count = set->count < PLAT_FD_SETSIZE ? set->count : PLAT_FD_SETSIZE;
    for (uint32_t i = 0; i < count; ++i) {
        if (set->sockets[i] == socket) {
            // The ranges overlap, hence memmove. Removing 7 from 5, 7, 9 finds i = 1, moves 3 - 1
            // - 1 = 1 socket down and leaves 5, 9 with a count of 2. For the last socket nothing
            // is moved.
            std::memmove(&set->sockets[i], &set->sockets[i + 1], (count - i - 1) * sizeof(PlatSocket));
            set->count = count - 1;
            return;
        }
    }
}

int btk_atoi(const char* text)
{
    if (text == nullptr)
        return 0;
    // Unsigned arithmetic wraps where a signed overflow would be undefined: with 32 bits,
    // "4294967297" gives 1. "12ab" gives 12, and "-5" gives 0 because the loop stops at the sign.
    unsigned value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + static_cast<unsigned>(*text - '0');
    return static_cast<int>(value);
}
