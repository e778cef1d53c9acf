// UTF-8 wrappers of the narrow C runtime path, process and stream calls, and
// the environment copy.
#include "zarevud/baselib/btk_utf8_crt.h"

#include "platform/plat_env.h"
#include "platform/plat_process.h"
#include "platform/plat_time.h"
#include "platform/plat_utf16.h"
#include "zarevud/baselib/btk_casemap.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_i18n_module.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/baselib/btk_utf8_chars.h"
#include "zarevud/baselib/internal/utf8_args.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls_native.h"
#include "zarevud/rtlcore/srcwrappers/btk_string.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

using btk_utf8_layer::ErrorKeeper;
using btk_utf8_layer::TempBlock;
using btk_utf8_layer::WideArg;

namespace {

using Path = WideArg<512>;

// Runs a wide call on a converted path, or answers failure without making the call when the path
// cannot be converted. The wide text belongs to a local, so call may use the pointer only until it
// returns.
template <class R, class Call>
R with_path(const char* path, R failure, Call call)
{
    const Path wide(path);
    if (!wide.ok())
        return wide.fail_errno(failure);
    return call(wide.get());
}

// The mode of a stream open; it is short, and a mode that cannot be
// converted fails the open like its path.
using Mode = WideArg<16>;

// Converts the path and then the mode, so a bad path decides the error when both are bad. Whatever
// the wide call answers passes through btk_stream_entry_reset before the caller sees it.
template <class Call>
FILE* open_stream(const char* path, const char* mode, Call call)
{
    const Path wide_path(path);
    if (!wide_path.ok())
        return wide_path.fail_errno(static_cast<FILE*>(nullptr));
    const Mode wide_mode(mode);
    if (!wide_mode.ok())
        return wide_mode.fail_errno(static_cast<FILE*>(nullptr));
    return btk_stream_entry_reset(call(wide_path.get(), wide_mode.get()));
}

// The UTF-8 form of a wide text in a new block of the C runtime's malloc;
// null with errno EILSEQ or ENOMEM.
char* malloc_utf8(const char16_t* text)
{
    size_t length = 0;
    const size_t units = plat_u16_length(text);
    // The first pass only measures; the second writes into a block of exactly that size.
    const int32_t measured = btk_wide_to_utf8_buf(nullptr, 0, &length, text, units);
    if (measured != E_OK) {
        errno = btk_utf8_layer::errno_of(measured);
        return nullptr;
    }
    // The measured length leaves out the terminator, hence the extra byte.
    auto* out = static_cast<char*>(std::malloc(length + 1));
    if (!out) {
        errno = ENOMEM;
        return nullptr;
    }
    if (btk_wide_to_utf8_buf(out, length + 1, nullptr, text, units) != E_OK) {
        // The block is freed before errno is set, so that free cannot disturb the value.
        std::free(out);
        errno = EILSEQ;
        return nullptr;
    }
    return out;
}

// Copies a wide search name into the 260-byte field: false (errno set) when
// it cannot be converted; a name too long is cut at a whole character.
bool copy_find_name(char (&field)[260], const char16_t (&name)[260])
{
    size_t units = 0;
    // The count is bounded by the field, so a name that fills all 260 units without a terminator
    // is not read past its end.
    while (units < 260 && name[units])
        units++;
    const int32_t status = btk_wide_to_utf8_buf(field, sizeof field, nullptr, name, units);
    // Overflow counts as success because a unit can take up to three bytes: a name of 100 such
    // units needs 300 and is cut, while the entry itself stays usable.
    if (status == E_OK || status == E_BUFFER_OVERFLOW)
        return true;
    // A name that failed part-way is cleared, not left as a fragment.
    field[0] = 0;
    errno = btk_utf8_layer::errno_of(status);
    return false;
}

// Copies by field name, so one body serves both the 32-bit and the 64-bit size records. The name
// comes last because only it can fail; the other fields are filled even when the answer is false.
template <class Narrow, class Wide>
bool copy_find_data(Narrow* out, const Wide& in)
{
    out->attrib = in.attrib;
    out->time_create = in.time_create;
    out->time_access = in.time_access;
    out->time_write = in.time_write;
    out->size = in.size;
    return copy_find_name(out->name, in.name);
}

template <class Narrow, class Wide, class Call>
intptr_t find_first(const char* pattern, Narrow* data, Call call)
{
    const WideArg<260> wide_pattern(pattern);
    if (!wide_pattern.ok())
        return wide_pattern.fail_errno(intptr_t{-1});
    Wide wide{};
    const intptr_t search = call(wide_pattern.get(), &wide);
    // A failed search leaves the caller's record as it was.
    if (search == -1)
        return -1;
    return copy_find_data(data, wide) ? search : -1;
}

// Answers 0 with the record filled, or -1 either when the search gives no further entry or when
// the entry's name cannot be converted; in the second case errno comes from copy_find_name.
template <class Narrow, class Wide, class Call>
int find_next(intptr_t search, Narrow* data, Call call)
{
    Wide wide{};
    if (call(search, &wide) != 0)
        return -1;
    return copy_find_data(data, wide) ? 0 : -1;
}

// The current directory (as the wide call returns it, from malloc) in UTF-8.
char* current_directory(char16_t* wide, char* buffer, int size)
{
    // Null means that the wide call failed. Its errno is left alone, and a usable buffer is made
    // an empty string.
    if (!wide) {
        if (buffer && size > 0)
            buffer[0] = 0;
        return nullptr;
    }
    char* text = nullptr;
    size_t length = 0;
    const int32_t status = btk_wide_to_utf8_alloc(&text, &length, wide, plat_u16_length(wide));
    // The wide text is done with once converted, so it is freed here for the success and failure
    // paths alike.
    std::free(wide);
    if (status != E_OK) {
        // A failed conversion may still have returned a prefix or an empty string, which has to be
        // freed too.
        btk_free(text);
        if (buffer && size > 0)
            buffer[0] = 0;
        errno = btk_utf8_layer::errno_of(status);
        return nullptr;
    }
    char* result = nullptr;
    // The length leaves out the terminator, so the comparison is strict: a size of 10 takes at
    // most 9 bytes of path. The limit holds for a null buffer as well, and a size of 0 or less
    // ends in ERANGE.
    if (size > 0 && length < static_cast<size_t>(size)) {
        // Without a buffer the caller gets a malloc block of the needed length, not of size bytes,
        // and frees it with free.
        result = buffer ? buffer : static_cast<char*>(std::malloc(length + 1));
        if (result)
            std::memcpy(result, text, length + 1);
        else
            errno = ENOMEM;
    } else {
        errno = ERANGE;
    }
    // errno may have just been set to ENOMEM or ERANGE and has to survive the btk_free below.
    ErrorKeeper keep;
    btk_free(text);
    return result;
}

// An argument or environment vector converted for one call.
class WideVector {
public:
    // A null vector stays null and counts as converted, which is how the calls without an
    // environment pass through. Otherwise the constructor stops at the first text that fails and
    // leaves the reason in m_status.
    explicit WideVector(const char* const* vector)
    {
        if (!vector)
            return;
        size_t count = 0;
        while (vector[count])
            count++;
        // One slot more than there are texts, for the null that ends the vector.
        m_items = static_cast<char16_t**>(btk_malloc((count + 1) * sizeof(char16_t*)));
        if (!m_items) {
            m_status = E_NO_MEMORY;
            return;
        }
        for (size_t i = 0; i <= count; i++)
            m_items[i] = nullptr;
        for (size_t i = 0; i < count && m_status == E_OK; i++) {
            m_status = btk_utf8_to_wide_alloc(&m_items[i], nullptr, vector[i], std::strlen(vector[i]));
            // The slot is counted even when its conversion failed, because the failing call may
            // have left a prefix or an empty string there for the destructor to free.
            m_count = i + 1;
        }
    }
    ~WideVector()
    {
        // The destructor runs after the exec or spawn call has set errno, so the value is kept
        // across the frees.
        ErrorKeeper keep;
        for (size_t i = 0; i < m_count; i++)
            btk_free(m_items[i]);
        btk_free(m_items);
    }
    // The object owns its blocks; a copy would free them a second time.
    WideVector(const WideVector&) = delete;
    WideVector& operator=(const WideVector&) = delete;
    [[nodiscard]] bool ok() const { return m_status == E_OK; }
    [[nodiscard]] int32_t status() const { return m_status; }
    // The pointers are good only as long as this object lives.
    [[nodiscard]] const char16_t* const* get() const { return m_items; }

private:
    char16_t** m_items = nullptr;
    size_t m_count = 0;
    int32_t m_status = E_OK;
};

// Runs an exec or spawn call over converted vectors; the path is the
// converted first argument when the caller passed that argument itself.
template <class Call>
intptr_t with_vectors(const char* path, const char* const* argv, const char* const* environ, Call call)
{
    const WideVector arguments(argv);
    const WideVector environment(environ);
    // Arguments are checked before the environment, so their error is the one reported when both
    // fail.
    for (const WideVector* vector : {&arguments, &environment}) {
        if (!vector->ok()) {
            errno = btk_utf8_layer::errno_of(vector->status());
            return -1;
        }
    }
    // This compares pointers, not texts. Only a path that is the very pointer in argv[0] reuses
    // the converted argument; an equal text elsewhere is converted again.
    if (argv && path == argv[0])
        return call(arguments.get()[0], arguments.get(), environment.get());
    const Path wide_path(path);
    if (!wide_path.ok())
        return wide_path.fail_errno(intptr_t{-1});
    return call(wide_path.get(), arguments.get(), environment.get());
}

int open_with(const char* path, int flags, int share, int mode)
{
    return with_path(path, -1, [&](const char16_t* wide) { return plat_wsopen(wide, flags, share, mode); });
}

// The internal states of the restartable conversions for a null state.
mbstate_t s_mbrtowc_state;
// Each function has a state of its own, so a character left unfinished in one cannot leak into
// another. They are plain statics shared by the whole process, so threads that convert at the same
// time must pass their own states.
mbstate_t s_mbrlen_state;
mbstate_t s_wcrtomb_state;
mbstate_t s_wcsrtombs_state;
mbstate_t s_mbsrtowcs_state;

// The 16-bit state kept in the first bytes of an mbstate_t: collected bits
// above, the continuation bytes still needed in the low three bits; for
// wcrtomb the pending high surrogate.
uint32_t state_of(const mbstate_t* state)
{
    uint32_t value = 0;
    // mbstate_t is opaque, so its bytes are copied and not accessed through a cast. A zeroed state
    // reads as 0, the initial state.
    std::memcpy(&value, state, sizeof value);
    return value;
}

// Writes only the leading bytes that state_of reads; the rest of the mbstate_t keeps its content.
void set_state(mbstate_t* state, uint32_t value)
{
    std::memcpy(state, &value, sizeof value);
}

} // namespace

// ---- Paths and directories ----

int btk_utf8_access(const char* path, int mode)
{
    return with_path(path, -1, [&](const char16_t* wide) { return plat_waccess(wide, mode); });
}

int btk_utf8_chmod(const char* path, int mode)
{
    return with_path(path, -1, [&](const char16_t* wide) { return plat_wchmod(wide, mode); });
}

int btk_utf8_mkdir(const char* path)
{
    return with_path(path, -1, [](const char16_t* wide) { return plat_wmkdir(wide); });
}

int btk_utf8_rmdir(const char* path)
{
    return with_path(path, -1, [](const char16_t* wide) { return plat_wrmdir(wide); });
}

int btk_utf8_chdir(const char* path)
{
    return with_path(path, -1, [](const char16_t* wide) { return plat_wchdir(wide); });
}

int btk_utf8_unlink(const char* path)
{
    return with_path(path, -1, [](const char16_t* wide) { return plat_wunlink(wide); });
}

int btk_utf8_remove(const char* path)
{
    return with_path(path, -1, [](const char16_t* wide) { return plat_wremove(wide); });
}

// Both names are converted before the call, so a name that fails leaves the file system untouched.
int btk_utf8_rename(const char* from, const char* to)
{
    const Path wide_from(from);
    if (!wide_from.ok())
        return wide_from.fail_errno(-1);
    const Path wide_to(to);
    if (!wide_to.ok())
        return wide_to.fail_errno(-1);
    return plat_wrename(wide_from.get(), wide_to.get());
}

int btk_utf8_creat(const char* path, int mode)
{
    return with_path(path, -1, [&](const char16_t* wide) { return plat_wcreat(wide, mode); });
}

int btk_utf8_stat(const char* path, PlatStat64i32* status)
{
    return with_path(path, -1, [&](const char16_t* wide) { return plat_wstat64i32(wide, status); });
}

int btk_utf8_stat64(const char* path, PlatStat64* status)
{
    return with_path(path, -1, [&](const char16_t* wide) { return plat_wstat64(wide, status); });
}

int btk_utf8_utime64(const char* path, const PlatUtimbuf64* times)
{
    return with_path(path, -1, [&](const char16_t* wide) { return plat_wutime64(wide, times); });
}

int btk_utf8_open(const char* path, int flags, ...)
{
    int mode = 0;
    // The caller passes a mode only together with PLAT_O_CREAT. Reading the argument without the
    // flag would be undefined, so the mode is then 0.
    if (flags & PLAT_O_CREAT) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, int);
        va_end(arguments);
    }
    return open_with(path, flags, PLAT_SH_DENYNO, mode);
}

int btk_utf8_sopen(const char* path, int flags, int share, ...)
{
    int mode = 0;
    if (flags & PLAT_O_CREAT) {
        va_list arguments;
        // The variable arguments start after share here, since va_start must name the last fixed
        // parameter.
        va_start(arguments, share);
        mode = va_arg(arguments, int);
        va_end(arguments);
    }
    return open_with(path, flags, share, mode);
}

intptr_t btk_utf8_findfirst(const char* pattern, PlatFindData64i32* data)
{
    return find_first<PlatFindData64i32, PlatWFindData64i32>(pattern, data, plat_wfindfirst64i32);
}

intptr_t btk_utf8_findfirst64(const char* pattern, PlatFindData64* data)
{
    return find_first<PlatFindData64, PlatWFindData64>(pattern, data, plat_wfindfirst64);
}

int btk_utf8_findnext(intptr_t search, PlatFindData64i32* data)
{
    return find_next<PlatFindData64i32, PlatWFindData64i32>(search, data, plat_wfindnext64i32);
}

int btk_utf8_findnext64(intptr_t search, PlatFindData64* data)
{
    return find_next<PlatFindData64, PlatWFindData64>(search, data, plat_wfindnext64);
}

char* btk_utf8_getcwd(char* buffer, int size)
{
    // The wide call allocates its own block, so the caller's size is applied to the UTF-8 length
    // in current_directory and not to the number of UTF-16 units.
    return current_directory(plat_wgetcwd(nullptr, 0), buffer, size);
}

char* btk_utf8_getdcwd(int drive, char* buffer, int size)
{
    return current_directory(plat_wgetdcwd(drive, nullptr, 0), buffer, size);
}

char* btk_utf8_tmpnam(char* buffer)
{
    char16_t wide_buffer[PLAT_MAX_PATH];
    const char16_t* wide = btk_wtmpnam_default(wide_buffer);
    if (!wide)
        return nullptr;
    const size_t units = plat_u16_length(wide);
    if (buffer) {
        // No size is passed in, so the caller's buffer must hold PLAT_MAX_PATH bytes.
        const int32_t status = btk_wide_to_utf8_buf(buffer, PLAT_MAX_PATH, nullptr, wide, units);
        if (status == E_OK)
            return buffer;
        errno = status == E_BUFFER_OVERFLOW ? E2BIG : EILSEQ;
        return nullptr;
    }
    char* name = nullptr;
    const int32_t status = btk_wide_to_utf8_alloc(&name, nullptr, wide, units);
    if (status != E_OK) {
        btk_free(name);
        errno = status == E_NO_MEMORY ? ENOMEM : EILSEQ;
        return nullptr;
    }
    // Without a buffer the name is kept per thread, and the next such call on the thread frees it;
    // the caller must not free it. The old name goes only after the new one was converted, so a
    // failed call leaves it valid.
    btk_sync_handle* key = btk_i18n_tmpnam_key();
    btk_free(btk_tls_get(key));
    (void)btk_tls_set(key, name);
    return name;
}

char* btk_utf8_tempnam(const char* directory, const char* prefix)
{
    const Path wide_directory(directory);
    const Path wide_prefix(prefix);
    // The directory is checked before the prefix, and its error wins.
    for (const Path* text : {&wide_directory, &wide_prefix}) {
        if (!text->ok())
            return text->fail_errno(static_cast<char*>(nullptr));
    }
    char16_t* wide = btk_wtempnam_default(wide_directory.get(), wide_prefix.get());
    if (!wide)
        return nullptr;
    // The wide name came from malloc, and the copy does too, so the caller frees the result with
    // free.
    char* name = malloc_utf8(wide);
    // errno from a failed copy has to outlast the free of the wide name.
    ErrorKeeper keep;
    std::free(wide);
    return name;
}

// ---- Processes ----

int btk_utf8_system(const char* command)
{
    const Path wide(command);
    if (!wide.ok()) {
        const int32_t status = wide.status();
        // The status is mapped here and not by fail_errno: a failure that is neither ill-formed
        // text nor lack of memory becomes EFAULT.
        errno = status == E_INVALID_CHAR_SEQUENCE ? EILSEQ : status == E_NO_MEMORY ? ENOMEM : EFAULT;
        return -1;
    }
    return plat_wsystem(wide.get());
}

intptr_t btk_utf8_execv(const char* path, const char* const* argv)
{
    // The environment is converted from null and stays null; the lambda takes it only to fit
    // with_vectors and drops it. A successful exec does not return, so the converted vectors are
    // freed only after a failure.
    return with_vectors(path, argv, nullptr, [](const char16_t* p, const char16_t* const* a, const char16_t* const*) {
        return plat_wexecv(p, a);
    });
}

intptr_t btk_utf8_execvp(const char* path, const char* const* argv)
{
    return with_vectors(path, argv, nullptr, [](const char16_t* p, const char16_t* const* a, const char16_t* const*) {
        return plat_wexecvp(p, a);
    });
}

intptr_t btk_utf8_execve(const char* path, const char* const* argv, const char* const* environ)
{
    return with_vectors(path, argv, environ, plat_wexecve);
}

intptr_t btk_utf8_execvpe(const char* path, const char* const* argv, const char* const* environ)
{
    return with_vectors(path, argv, environ, plat_wexecvpe);
}

intptr_t btk_utf8_spawnv(int mode, const char* path, const char* const* argv)
{
    return with_vectors(path, argv, nullptr,
                        [&](const char16_t* p, const char16_t* const* a, const char16_t* const*) {
                            return plat_wspawnv(mode, p, a);
                        });
}

intptr_t btk_utf8_spawnvp(int mode, const char* path, const char* const* argv)
{
    return with_vectors(path, argv, nullptr,
                        [&](const char16_t* p, const char16_t* const* a, const char16_t* const*) {
                            return plat_wspawnvp(mode, p, a);
                        });
}

intptr_t btk_utf8_spawnve(int mode, const char* path, const char* const* argv, const char* const* environ)
{
    // The call waits for nothing here beyond what mode asks of the wide spawn; the vectors live
    // until that spawn has returned.
    return with_vectors(path, argv, environ,
                        [&](const char16_t* p, const char16_t* const* a, const char16_t* const* e) {
                            return plat_wspawnve(mode, p, a, e);
                        });
}

intptr_t btk_utf8_spawnvpe(int mode, const char* path, const char* const* argv, const char* const* environ)
{
    return with_vectors(path, argv, environ,
                        [&](const char16_t* p, const char16_t* const* a, const char16_t* const* e) {
                            return plat_wspawnvpe(mode, p, a, e);
                        });
}

// ---- Streams ----

FILE* btk_utf8_fopen(const char* path, const char* mode)
{
    return open_stream(path, mode, [](const char16_t* p, const char16_t* m) { return plat_wfopen(p, m); });
}

FILE* btk_utf8_freopen(const char* path, const char* mode, FILE* stream)
{
    // The entry of the old stream is reset before the conversions, so this happens even when the
    // path or mode then fails and the stream is not reopened.
    btk_stream_entry_reset(stream);
    return open_stream(path, mode, [&](const char16_t* p, const char16_t* m) { return plat_wfreopen(p, m, stream); });
}

FILE* btk_utf8_fsopen(const char* path, const char* mode, int share)
{
    return open_stream(path, mode, [&](const char16_t* p, const char16_t* m) { return plat_wfsopen(p, m, share); });
}

FILE* btk_utf8_popen(const char* command, const char* mode)
{
    return open_stream(command, mode, [](const char16_t* c, const char16_t* m) { return plat_wpopen(c, m); });
}

FILE* btk_utf8_fdopen(int descriptor, const char* mode)
{
    // There is no path to convert, and the mode goes to the narrow call as it is.
    return btk_stream_entry_reset(plat_fdopen(descriptor, mode));
}

FILE* btk_utf8_tmpfile()
{
    return btk_stream_entry_reset(std::tmpfile());
}

FILE* btk_utf8_wfopen(const char16_t* path, const char16_t* mode)
{
    return btk_stream_entry_reset(plat_wfopen(path, mode));
}

FILE* btk_utf8_wfsopen(const char16_t* path, const char16_t* mode, int share)
{
    return btk_stream_entry_reset(plat_wfsopen(path, mode, share));
}

FILE* btk_utf8_wfreopen(const char16_t* path, const char16_t* mode, FILE* stream)
{
    btk_stream_entry_reset(stream);
    return btk_stream_entry_reset(plat_wfreopen(path, mode, stream));
}

FILE* btk_utf8_wfdopen(int descriptor, const char16_t* mode)
{
    return btk_stream_entry_reset(plat_wfdopen(descriptor, mode));
}

FILE* btk_utf8_wpopen(const char16_t* command, const char16_t* mode)
{
    return btk_stream_entry_reset(plat_wpopen(command, mode));
}

int btk_utf8_fclose(FILE* stream)
{
    // The entry is reset while the pointer still names this stream; once closed, the runtime may
    // hand the same pointer out for another one.
    return std::fclose(btk_stream_entry_reset(stream));
}

int btk_utf8_pclose(FILE* stream)
{
    return plat_pclose(btk_stream_entry_reset(stream));
}

size_t btk_utf8_strftime(char* buffer, size_t size, const char* format, const struct tm* time)
{
    if (!buffer || size == 0)
        return 0;
    // From here on, an early return leaves the caller an empty string.
    buffer[0] = 0;
    const Path wide_format(format);
    if (!wide_format.ok())
        return wide_format.fail_errno(size_t{0});
    // As many units as the buffer has bytes are enough: no UTF-16 unit takes less than one byte in
    // UTF-8, so a text that fits the buffer also fits here.
    TempBlock<char16_t> wide(size);
    if (!wide.get()) {
        errno = ENOMEM;
        return 0;
    }
    const size_t units = plat_wcsftime(wide.get(), size, wide_format.get(), time);
    // wcsftime answers 0 both for a text that does not fit and for one that is empty, and both end
    // as 0 with the empty string.
    if (units == 0)
        return 0;
    size_t written = 0;
    // A conversion error gives 0 only when no bytes were reported; otherwise the reported count is
    // the answer.
    if (btk_wide_to_utf8_buf(buffer, size, &written, wide.get(), units) != E_OK &&
        written == 0)
        return 0;
    return written;
}

// ---- Characters ----

btk_wint btk_utf8_btowc(int c)
{
    // A byte of 0x80 or above is no character by itself in UTF-8, so it answers BTK_WEOF, as do
    // negative values such as EOF.
    return c >= 0 && c < 0x80 ? static_cast<btk_wint>(c) : BTK_WEOF;
}

int btk_utf8_wctob(btk_wint c)
{
    if (c < 0x80)
        return c;
    // Full-width forms fall back to their ASCII counterparts, 0xFEE0 lower: the full-width A,
    // 0xFF21, gives 0x41. The ends of the range give 0x20 and 0x7F.
    if (c >= 0xFF00 && c <= 0xFF5F)
        return c - 0xFEE0;
    return -1;
}

int btk_utf8_wcscoll(const char16_t* a, const char16_t* b)
{
    // Stops at the first differing unit or at a terminator common to both.
    while (*a && *a == *b) {
        a++;
        b++;
    }
    if (*a == *b)
        return 0;
    const bool a_surrogate = *a >= 0xD800 && *a <= 0xDFFF;
    const bool b_surrogate = *b >= 0xD800 && *b <= 0xDFFF;
    // Surrogates stand for code points above U+FFFF, so they sort after every other unit. U+1F600
    // begins with 0xD83D, numerically below 0xFF21, and still comes after U+FF21. This gives code
    // point order, the same as comparing the UTF-8 bytes.
    if (a_surrogate != b_surrogate)
        return a_surrogate ? 1 : -1;
    return static_cast<int>(*a) - static_cast<int>(*b);
}

int btk_utf8_strcoll(const char* a, const char* b)
{
    // strcmp compares bytes as unsigned, which for UTF-8 is code point order; only the sign is
    // kept, as -1, 0 or 1.
    const int order = std::strcmp(a, b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int btk_utf8_strncoll(const char* a, const char* b, size_t n)
{
    return std::strncmp(a, b, n);
}

namespace {

using WideCompareFn = int32_t(const char16_t* a, const char16_t* a_end, const char16_t* b, const char16_t* b_end,
                              uint32_t options);

// A full_fold of 0 selects the fold comparison and ignores rule. Otherwise rule 1 and -1 select
// the upper and lower forms, and any other value the simple fold.
WideCompareFn* wide_comparison(int full_fold, int rule)
{
    if (full_fold == 0)
        return btk_i18n_wide_casecmp_fold;
    return rule == 1 ? btk_i18n_wide_casecmp_upper
           : rule == -1 ? btk_i18n_wide_casecmp_lower
                        : btk_i18n_wide_casecmp_simplefold;
}

// The end of the first n units (or the terminator before them).
const char16_t* wide_end(const char16_t* text, size_t n)
{
    return text + btk_wcsnlen(text, n);
}

// The comparison takes its lengths as int32_t, with -1 used for a terminated text, so a longer
// length is clamped to keep it from turning negative.
int32_t byte_count(const char* text, size_t n)
{
    const size_t length = strnlen(text, n);
    return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

} // namespace

int btk_utf8_wcsicmp(const char16_t* a, const char16_t* b)
{
    // Null ends mean that both texts run to their terminators; the counted form passes real ends
    // instead.
    return btk_i18n_wide_casecmp_fold(a, nullptr, b, nullptr, 0);
}

int btk_utf8_wcsnicmp(const char16_t* a, const char16_t* b, size_t n)
{
    return btk_i18n_wide_casecmp_fold(a, wide_end(a, n), b, wide_end(b, n), 0);
}

int btk_utf8_stricmp(const char* a, const char* b)
{
    return btk_i18n_utf8_casecmp(a, -1, b, -1, 0);
}

int btk_utf8_strnicmp(const char* a, const char* b, size_t n)
{
    // n counts bytes, not characters, so the limit can fall inside a character.
    return btk_i18n_utf8_casecmp(a, byte_count(a, n), b, byte_count(b, n), 0);
}

int btk_wcscasecmp_rule(const char16_t* a, const char16_t* b, int full_fold, int rule)
{
    return wide_comparison(full_fold, rule)(a, nullptr, b, nullptr, 0);
}

int btk_wcsncasecmp_rule(const char16_t* a, const char16_t* b, size_t n, int full_fold, int rule)
{
    return wide_comparison(full_fold, rule)(a, wide_end(a, n), b, wide_end(b, n), 0);
}

size_t btk_utf8_mbrtowc(char16_t* out, const char* text, size_t length, mbstate_t* state)
{
    if (!state)
        state = &s_mbrtowc_state;
    // A null text drops a half-read character and returns to the initial state.
    if (!text) {
        set_state(state, 0);
        return 0;
    }
    // With nothing to read the character is simply still incomplete, and the state stays as it is.
    if (length == 0)
        return static_cast<size_t>(-2);
    // The loop works on a copy of the state. It is written back when a character ends or the text
    // runs out, so the error returns leave the stored state as it was before the call.
    uint32_t value = state_of(state);
    size_t used = 0;
    while (used < length) {
        const auto byte = static_cast<unsigned char>(text[used++]);
        uint32_t pending = value & 7;
        uint32_t bits = value >> 3;
        if (pending == 0) {
            if (byte < 0x80) {
                if (out)
                    *out = byte;
                set_state(state, 0);
                // Only the bytes of this call are counted, not those taken by earlier calls for
                // the same character.
                return byte == 0 ? 0 : used;
            }
            // Below 0xC2 are stray continuation bytes and the two leads, 0xC0 and 0xC1, that could
            // only begin an overlong form.
            if (byte < 0xC2 || byte > 0xFD) {
                errno = EILSEQ;
                return static_cast<size_t>(-1);
            }
            // The lead byte's bits, and how many continuation bytes follow;
            // the forms beyond three bytes are refused at their first one.
            pending = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
            // For the lead 0xE2 this keeps 2, with two bytes pending, so the packed value is 2 * 8
            // + 2 = 0x12.
            bits = byte & (byte < 0xE0 ? 0x1F : byte < 0xF0 ? 0x0F : 0x07);
            value = bits << 3 | pending;
            continue;
        }
        if (byte < 0x80 || byte > 0xBF) {
            errno = EILSEQ;
            return static_cast<size_t>(-1);
        }
        const bool first_of_three = pending == 2 && bits < 0x10;
        // After 0xE0 a byte below 0xA0 would spell a value under U+0800, which has a shorter form.
        // Three pending bytes mean a four-byte character, which one unit cannot hold.
        if (pending == 3 || (first_of_three && bits == 0 && byte < 0xA0)) {
            errno = EILSEQ;
            return static_cast<size_t>(-1);
        }
        // Each continuation byte adds six bits. For E2 82 AC the bits go from 2 to 0x82 and then
        // to 0x20AC.
        bits = bits << 6 | (byte & 0x3F);
        pending--;
        if (pending == 0) {
            if (out)
                *out = static_cast<char16_t>(bits);
            set_state(state, 0);
            return bits == 0 ? 0 : used;
        }
        value = bits << 3 | pending;
    }
    // The text ended inside a character. The bits so far and the number of missing bytes are kept,
    // and the next call goes on with the following byte. After E2 82 the state is 0x82 * 8 + 1 =
    // 0x411.
    set_state(state, value);
    return static_cast<size_t>(-2);
}

size_t btk_utf8_mbrlen(const char* text, size_t length, mbstate_t* state)
{
    // Measures by decoding without an output. The state of its own keeps a null-state caller here
    // apart from one of mbrtowc.
    return btk_utf8_mbrtowc(nullptr, text, length, state ? state : &s_mbrlen_state);
}

size_t btk_utf8_wcrtomb(char* out, char16_t unit, mbstate_t* state)
{
    if (!state)
        state = &s_wcrtomb_state;
    // A null out resets the state and answers 1, the length of the terminator alone.
    if (!out) {
        set_state(state, 0);
        return 1;
    }
    const uint32_t high = state_of(state);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        // A high surrogate gives no bytes yet: it is stored and the answer is 0. A second one
        // while the first still waits is an error.
        if (high != 0) {
            errno = EILSEQ;
            return static_cast<size_t>(-1);
        }
        set_state(state, unit);
        return 0;
    }
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    // A low surrogate is valid exactly when a high one is pending. The one test refuses both a
    // lone low surrogate and a pending high one followed by anything else, the terminator
    // included.
    if (low != (high != 0)) {
        errno = EILSEQ;
        return static_cast<size_t>(-1);
    }
    set_state(state, 0);
    const char16_t pair[2] = {static_cast<char16_t>(high), unit};
    const char16_t* units = low ? pair : &unit;
    const size_t count = low ? 2 : 1;
    char bytes[4];
    size_t written = 0;
    // Four bytes hold the longest character but no terminator after it, so the flag is needed for
    // pairs. 0xD83D followed by 0xDE00 gives F0 9F 98 80 on the second call.
    if (btk_wide_to_utf8_buf_ex(bytes, sizeof bytes, &written, units, count, BTK_CONV_NO_TERMINATOR) != E_OK) {
        errno = EILSEQ;
        return static_cast<size_t>(-1);
    }
    if (unit == 0) {
        out[0] = 0;
        return 1;
    }
    std::memcpy(out, bytes, written);
    return written;
}

size_t btk_utf8_wcsrtombs(char* out, const char16_t** text, size_t length, mbstate_t* state)
{
    if (!state)
        state = &s_wcsrtombs_state;
    const char16_t* cursor = *text;
    size_t total = 0;
    for (;;) {
        char bytes[4];
        // Each character is tried on a copy of the state. If it does not fit or is ill-formed, the
        // caller's state still matches the last character taken.
        mbstate_t trial = *state;
        size_t n = btk_utf8_wcrtomb(bytes, *cursor, &trial);
        size_t advance = 1;
        // A pair is taken whole, so that the text never stops between its
        // halves.
        if (n == 0 && *cursor != 0) {
            // The current unit is not the terminator, so the next one may be read. If that is the
            // terminator, the conversion fails as a lone surrogate.
            n = btk_utf8_wcrtomb(bytes, cursor[1], &trial);
            advance = 2;
        }
        if (n == static_cast<size_t>(-1)) {
            if (out)
                *text = cursor;
            return n;
        }
        // Only whole characters are written. When the next one does not fit, *text stands on it
        // for a later call, and out gets no terminator.
        if (out && total + n > length) {
            *text = cursor;
            return total;
        }
        *state = trial;
        // The terminator passed the room check like any other character, so it can be stored, but
        // the total leaves it out. A null *text tells the caller that the whole text was
        // converted.
        if (*cursor == 0) {
            if (out) {
                out[total] = 0;
                *text = nullptr;
            }
            return total;
        }
        // Without out the loop only counts: length is ignored and *text stays unchanged.
        if (out)
            std::memcpy(out + total, bytes, n);
        total += n;
        cursor += advance;
    }
}

size_t btk_utf8_mbsrtowcs(char16_t* out, const char** text, size_t length, mbstate_t* state)
{
    if (!state)
        state = &s_mbsrtowcs_state;
    const char* cursor = *text;
    size_t total = 0;
    for (;;) {
        // At least one unit is free past this point, which also covers the terminator.
        if (out && total >= length) {
            *text = cursor;
            return total;
        }
        // A character begun in an earlier call goes on through mbrtowc; a
        // new one is decoded whole, so that four-byte characters give pairs.
        char16_t units[2] = {};
        size_t used = 0;
        size_t produced = 1;
        if ((state_of(state) & 7) != 0 || static_cast<unsigned char>(*cursor) < 0xF0) {
            // Four bytes are more than mbrtowc needs for any character it accepts, and it stops at
            // a NUL as at any byte that is no continuation, so nothing past the terminator is
            // read.
            used = btk_utf8_mbrtowc(units, cursor, 4, state);
            if (used == static_cast<size_t>(-2)) {
                errno = EILSEQ;
                used = static_cast<size_t>(-1);
            }
        } else {
            const int32_t n = btk_utf8_char_to_wide(units, 2, cursor, 4);
            used = n > 0 ? static_cast<size_t>(n) : static_cast<size_t>(-1);
            // A well-formed character with a lead of 0xF0 or above lies beyond U+FFFF, so it
            // always gives two units for its four bytes.
            produced = 2;
            if (n <= 0)
                errno = EILSEQ;
        }
        if (used == static_cast<size_t>(-1)) {
            if (out)
                *text = cursor;
            return used;
        }
        // Only a pair can fail here. With one unit left, neither half is written and *text stays
        // on the character.
        if (out && total + produced > length) {
            *text = cursor;
            return total;
        }
        // mbrtowc answers 0 for the terminator alone. It is stored but not counted, as in
        // wcsrtombs.
        if (used == 0) {
            if (out) {
                out[total] = 0;
                *text = nullptr;
            }
            return total;
        }
        if (out)
            std::memcpy(out + total, units, produced * sizeof(char16_t));
        total += produced;
        cursor += used;
    }
}

namespace {

// Changes the text in place and keeps its length, because only one-byte characters are mapped.
// Longer characters are stepped over whole, and since mbclen does not read past a NUL the walk
// cannot jump the terminator.
template <int (*Map)(int)>
unsigned char* map_ascii(unsigned char* text)
{
    while (*text) {
        const size_t length = btk_utf8_mbclen(text);
        if (length == 1)
            *text = static_cast<unsigned char>(Map(*text));
        text += length;
    }
    return text;
}

// Maps A to Z only, whatever the C locale; bytes of 0x80 and above come back as they were.
int lower_ascii(int c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

int upper_ascii(int c)
{
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

} // namespace

unsigned char* btk_utf8_mbslwr(unsigned char* text)
{
    return map_ascii<lower_ascii>(text);
}

unsigned char* btk_utf8_mbsupr(unsigned char* text)
{
    return map_ascii<upper_ascii>(text);
}

// n counts characters and the answer is in bytes: for 61 C3 A9 an n of 2 gives 3. The terminator
// ends the count early.
size_t btk_utf8_mbsnbcnt(const unsigned char* text, size_t n)
{
    const unsigned char* cursor = text;
    for (size_t i = 0; i < n && *cursor; i++)
        cursor += btk_utf8_mbclen(cursor);
    return static_cast<size_t>(cursor - text);
}

size_t btk_utf8_mbsnccnt(const unsigned char* text, size_t n)
{
    size_t count = 0;
    size_t offset = 0;
    while (offset < n && text[offset]) {
        offset += btk_utf8_mbclen(text + offset);
        // Here n counts bytes, and a character that crosses the limit is not counted. For 61 C3 A9
        // an n of 2 gives 1, as the second character ends at offset 3.
        if (offset <= n)
            count++;
    }
    return count;
}

// ---- The environment copy ----

namespace {

// Handed to both enumerations: the first raises capacity once per entry, the second fills entries
// and raises count. The slot for the closing null is not part of capacity.
struct EnvironmentCopy {
    char** entries;
    size_t count;
    size_t capacity;
};

bool count_entry(const char16_t*, void* data)
{
    static_cast<EnvironmentCopy*>(data)->capacity++;
    return true;
}

bool copy_entry(const char16_t* entry, void* data)
{
    auto* copy = static_cast<EnvironmentCopy*>(data);
    // The environment may have grown since it was counted; stopping at capacity keeps the array
    // from being overrun and its last slot free for the null.
    if (copy->count == copy->capacity)
        return false;
    const size_t units = plat_u16_length(entry);
    size_t length = 0;
    char local[256];
    char* text = local;
    // A short entry is converted on the stack; only one that overflows it gets an allocated block.
    int32_t status = btk_wide_to_utf8_buf(local, sizeof local, &length, entry, units);
    if (status == E_BUFFER_OVERFLOW)
        status = btk_wide_to_utf8_alloc(&text, &length, entry, units);
    if (status == E_OK) {
        // The kept copy comes from btk_pvt_alloc, since btk_utf8_environ_free gives each entry
        // back with btk_pvt_free. An entry that cannot be converted or copied is left out without
        // a gap, and the others still follow.
        auto* kept = static_cast<char*>(btk_pvt_alloc(length + 1));
        if (kept) {
            std::memcpy(kept, text, length + 1);
            copy->entries[copy->count++] = kept;
        }
    }
    // Reached on failure as well, because a failed allocating conversion can leave a block behind.
    if (text != local)
        btk_free(text);
    return true;
}

} // namespace

// Counts the entries, allocates the array and then fills it. Null stands for an empty environment
// as well as for a failed array allocation.
char** btk_utf8_environ_make()
{
    EnvironmentCopy copy{};
    plat_wenv_enumerate(count_entry, &copy);
    if (copy.capacity == 0)
        return nullptr;
    copy.entries = static_cast<char**>(btk_pvt_alloc((copy.capacity + 1) * sizeof(char*)));
    if (!copy.entries)
        return nullptr;
    plat_wenv_enumerate(copy_entry, &copy);
    // The null goes after the entries really kept, which may be fewer than were counted.
    copy.entries[copy.count] = nullptr;
    return copy.entries;
}

void btk_utf8_environ_free(char** environment)
{
    if (!environment)
        return;
    // The walk relies on the closing null, and the entries must be freed before the array that
    // holds their pointers.
    for (char** entry = environment; *entry; entry++)
        btk_pvt_free(*entry);
    btk_pvt_free(environment);
}
