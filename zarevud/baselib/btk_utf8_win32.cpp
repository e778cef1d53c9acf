// UTF-8 wrappers of the narrow Win32 file, directory and process calls.
#include "zarevud/baselib/btk_utf8_win32.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_utf16.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/baselib/internal/utf8_args.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <cstring>
#include <initializer_list>

using btk_utf8_layer::ErrorKeeper;
using btk_utf8_layer::TempBlock;

namespace {

using Wide = btk_utf8_layer::WideArg<PLAT_MAX_PATH>;

// Calls the wide function with two converted texts; a failed conversion
// fails the call with the Windows error of the conversion.
template <class R, class Call>
R with_two(const char* first, const char* second, R failure, Call call)
{
    // The converted texts belong to a and b, so the pointers passed to call are good only until it
    // returns. If the first conversion fails, the second is not tried and the wide function is not
    // called.
    const Wide a(first);
    if (!a.ok())
        return a.fail_win32(failure);
    const Wide b(second);
    if (!b.ok())
        return b.fail_win32(failure);
    return call(a.get(), b.get());
}

// One-text form of with_two. failure is whatever the wrapped call returns on error:
// PLAT_INVALID_HANDLE_VALUE for CreateFileA, 0 for DeleteFileA.
template <class R, class Call>
R with_one(const char* text, R failure, Call call)
{
    const Wide a(text);
    if (!a.ok())
        return a.fail_win32(failure);
    return call(a.get());
}

// Leaves the reason in the last error and hands failure back, so a wrapper whose TempBlock got no
// memory can return in one statement.
template <class R>
R out_of_memory(R failure)
{
    plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
    return failure;
}

// Asks a wide call that answers the size it needs when the buffer is too
// small, growing the buffer until the answer fits: the length, or 0 (last
// error set) on failure.
template <class Call>
uint32_t ask_growing(TempBlock<char16_t>* wide, uint32_t units, Call call)
{
    for (;;) {
        // Tested in each round, because the resize below can fail just like the first allocation.
        if (!wide->get())
            return out_of_memory(0u);
        const uint32_t result = call(wide->get(), units);
        // On success these calls return the length without the terminator, but for a small buffer
        // the needed size with it, so only a result below units is final. units must start at 1 or
        // more, so that a failing 0 leaves here too.
        if (result < units)
            return result;
        // An 8 unit path in a block of 8 units is answered with 9; the next round offers 9 units
        // and gets 8.
        units = result;
        wide->resize(units);
    }
}

// The UTF-8 form of a wide text (units long) as a memory-manager block, or
// null with the Windows error set.
char* utf8_of(const char16_t* text, size_t units, size_t* length)
{
    char* out = nullptr;
    const int32_t status = btk_wide_to_utf8_alloc(&out, length, text, units);
    if (status != E_OK) {
        // Freed before the last error is set, so that freeing cannot replace the error the caller
        // is to see.
        btk_free(out);
        plat_set_last_error(btk_utf8_layer::win32_error_of(status));
        return nullptr;
    }
    return out;
}

// Copies a wide name into a byte field, cut after the last whole character
// that fits, always terminated.
void copy_name(char* field, size_t size, const char16_t* name)
{
    size_t units = 0;
    while (units < PLAT_MAX_PATH && name[units])
        units++;
    if (btk_wide_to_utf8_buf(field, size, nullptr, name, units) != E_OK)
        field[size - 1] = 0;
}

// The numbers are copied unchanged; the two names are converted, each within the size of its own
// field.
void copy_find_data(PlatFindDataA* out, const PlatFindDataW& in)
{
    out->attributes = in.attributes;
    out->creation_time = in.creation_time;
    out->last_access_time = in.last_access_time;
    out->last_write_time = in.last_write_time;
    out->size_high = in.size_high;
    out->size_low = in.size_low;
    out->reserved0 = in.reserved0;
    out->reserved1 = in.reserved1;
    copy_name(out->name, sizeof out->name, in.name);
    copy_name(out->alternate_name, sizeof out->alternate_name, in.alternate_name);
}

} // namespace

int32_t btk_utf8_CopyFileA(const char* source, const char* destination, int32_t fail_if_exists)
{
    return with_two(source, destination, 0, [&](const char16_t* a, const char16_t* b) {
        return plat_copy_file_w(a, b, fail_if_exists);
    });
}

int32_t btk_utf8_CopyFileExA(const char* source, const char* destination, PlatCopyProgressFn* progress, void* data,
                             int32_t* cancel, uint32_t flags)
{
    return with_two(source, destination, 0, [&](const char16_t* a, const char16_t* b) {
        return plat_copy_file_ex_w(a, b, progress, data, cancel, flags);
    });
}

int32_t btk_utf8_CreateDirectoryA(const char* path, PlatSecurityAttributes* security)
{
    return with_one(path, 0, [&](const char16_t* a) { return plat_create_directory_w(a, security); });
}

int32_t btk_utf8_CreateDirectoryExA(const char* template_path, const char* path, PlatSecurityAttributes* security)
{
    return with_two(template_path, path, 0, [&](const char16_t* a, const char16_t* b) {
        return plat_create_directory_ex_w(a, b, security);
    });
}

PlatHandle btk_utf8_CreateFileA(const char* path, uint32_t access, uint32_t share, PlatSecurityAttributes* security,
                                uint32_t disposition, uint32_t flags, PlatHandle template_file)
{
    // The failure value is PLAT_INVALID_HANDLE_VALUE and not 0, because that is what callers of
    // CreateFileA test for.
    return with_one(path, PLAT_INVALID_HANDLE_VALUE, [&](const char16_t* a) {
        return plat_create_file_w(a, access, share, security, disposition, flags, template_file);
    });
}

int32_t btk_utf8_DeleteFileA(const char* path)
{
    return with_one(path, 0, [](const char16_t* a) { return plat_delete_file_w(a); });
}

int32_t btk_utf8_MoveFileA(const char* source, const char* destination)
{
    return with_two(source, destination, 0,
                    [](const char16_t* a, const char16_t* b) { return plat_move_file_w(a, b); });
}

int32_t btk_utf8_MoveFileExA(const char* source, const char* destination, uint32_t flags)
{
    return with_two(source, destination, 0,
                    [&](const char16_t* a, const char16_t* b) { return plat_move_file_ex_w(a, b, flags); });
}

int32_t btk_utf8_RemoveDirectoryA(const char* path)
{
    return with_one(path, 0, [](const char16_t* a) { return plat_remove_directory_w(a); });
}

int32_t btk_utf8_SetCurrentDirectoryA(const char* path)
{
    return with_one(path, 0, [](const char16_t* a) { return plat_set_current_directory_w(a); });
}

int32_t btk_utf8_SetFileAttributesA(const char* path, uint32_t attributes)
{
    return with_one(path, 0, [&](const char16_t* a) { return plat_set_file_attributes_w(a, attributes); });
}

int32_t btk_utf8_SetVolumeLabelA(const char* root, const char* name)
{
    return with_two(root, name, 0, [](const char16_t* a, const char16_t* b) { return plat_set_volume_label_w(a, b); });
}

uint32_t btk_utf8_GetFileAttributesA(const char* path)
{
    // Failure needs its own value here, since the result is a set of attribute bits and not a yes
    // or no.
    return with_one(path, PLAT_INVALID_FILE_ATTRIBUTES,
                    [](const char16_t* a) { return plat_get_file_attributes_w(a); });
}

int32_t btk_utf8_CreateProcessA(const char* application, char* command_line, PlatSecurityAttributes* process_security,
                                PlatSecurityAttributes* thread_security, int32_t inherit_handles, uint32_t flags,
                                void* environment, const char* current_directory, PlatStartupInfoA* startup,
                                PlatProcessInformation* information)
{
    // The five converted texts live until the function returns, so the pointers placed in
    // wide_startup below stay valid throughout the wide call.
    const Wide wide_application(application);
    const Wide wide_command(command_line);
    const Wide wide_directory(current_directory);
    const Wide wide_desktop(startup ? startup->desktop : nullptr);
    const Wide wide_title(startup ? startup->title : nullptr);
    // The first text in this order that failed to convert sets the error, and no process has been
    // started at that point.
    for (const Wide* text : {&wide_application, &wide_command, &wide_directory, &wide_desktop, &wide_title}) {
        if (!text->ok())
            return text->fail_win32(0);
    }
    // The caller's record as far as its size says; the two layouts differ
    // only in the type of their text pointers.
    static_assert(sizeof(PlatStartupInfoA) == sizeof(PlatStartupInfoW));
    PlatStartupInfoW wide_startup{};
    PlatStartupInfoW* startup_argument = nullptr;
    if (startup) {
        // The copy never runs past wide_startup; when cb is smaller, the fields it does not reach
        // keep the zeros of the initialisation.
        const size_t size = startup->cb < sizeof wide_startup ? startup->cb : sizeof wide_startup;
        std::memcpy(&wide_startup, startup, size);
        // The copied pointers still refer to narrow text, which the wide call would read as
        // UTF-16, so all three are replaced.
        wide_startup.reserved = nullptr;
        wide_startup.desktop = wide_desktop.get();
        wide_startup.title = wide_title.get();
        startup_argument = &wide_startup;
    }
    return plat_create_process_w(wide_application.get(), wide_command.get(), process_security, thread_security,
                                 inherit_handles, flags, environment, wide_directory.get(), startup_argument,
                                 information);
}

uint32_t btk_utf8_ExpandEnvironmentStringsA(const char* source, char* buffer, uint32_t size)
{
    const Wide wide_source(source);
    if (!wide_source.ok())
        return wide_source.fail_win32(0u);
    // Expanded whole, however many bytes the caller has: the UTF-8 form may
    // need more bytes than the wide form has units. The environment may grow
    // between the calls; then the expansion is asked for again.
    uint32_t units = plat_expand_environment_strings_w(wide_source.get(), nullptr, 0);
    if (units == 0)
        return 0;
    TempBlock<char16_t> wide(units);
    uint32_t written = 0;
    for (;;) {
        if (!wide.get())
            return out_of_memory(0u);
        written = plat_expand_environment_strings_w(wide_source.get(), wide.get(), units);
        // This call counts the terminator even on success, so a result equal to units has fitted,
        // unlike in ask_growing. A failing 0 also ends the loop and is sorted out after it.
        if (written <= units)
            break;
        units = written;
        wide.resize(units);
    }
    if (written == 0)
        return 0;
    size_t length = 0;
    // written includes the terminator, which is not part of the text to convert.
    char* text = utf8_of(wide.get(), written - 1, &length);
    if (!text)
        return 0;
    // Returned whether or not the text was copied. A caller that gets more than its size knows
    // that the buffer was not written: 7 bytes of text need a size of 8.
    const uint32_t needed = static_cast<uint32_t>(length + 1);
    if (buffer && size >= needed)
        std::memcpy(buffer, text, needed);
    ErrorKeeper keep;
    btk_free(text);
    return needed;
}

PlatHandle btk_utf8_FindFirstFileA(const char* pattern, PlatFindDataA* data)
{
    const Wide wide_pattern(pattern);
    if (!wide_pattern.ok())
        return wide_pattern.fail_win32(PLAT_INVALID_HANDLE_VALUE);
    // The result goes into a local record first, so the caller's data stays as it was when the
    // search finds nothing.
    PlatFindDataW wide{};
    PlatHandle search = plat_find_first_file_w(wide_pattern.get(), &wide);
    if (search != PLAT_INVALID_HANDLE_VALUE)
        copy_find_data(data, wide);
    // The platform's own handle is returned, which is why btk_utf8_FindNextFileA can pass it
    // straight on.
    return search;
}

int32_t btk_utf8_FindNextFileA(PlatHandle search, PlatFindDataA* data)
{
    PlatFindDataW wide{};
    if (!plat_find_next_file_w(search, &wide))
        return 0;
    copy_find_data(data, wide);
    return 1;
}

int32_t btk_utf8_GetComputerNameA(char* buffer, uint32_t* size)
{
    if (!size || !buffer) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The wide call overwrites *size with the length of the name, while the fit test below still
    // needs the caller's room.
    const uint32_t capacity = *size;
    // As many units as the caller has bytes will do, because a name never has fewer UTF-8 bytes
    // than UTF-16 units.
    TempBlock<char16_t> wide(capacity ? capacity : 1);
    if (!wide.get())
        return out_of_memory(0);
    if (!plat_get_computer_name_w(wide.get(), size))
        return 0;
    size_t length = 0;
    char* text = utf8_of(wide.get(), *size, &length);
    if (!text)
        return 0;
    ErrorKeeper keep;
    // Strictly less, to leave a byte for the terminator: a 7 byte name needs a capacity of 8.
    // *size then tells 7, or 8 if the name did not fit.
    const bool fits = length < capacity;
    if (fits)
        std::memcpy(buffer, text, length + 1);
    btk_free(text);
    *size = static_cast<uint32_t>(fits ? length : length + 1);
    if (!fits)
        plat_set_last_error(PLAT_ERROR_BUFFER_OVERFLOW);
    return fits ? 1 : 0;
}

uint32_t btk_utf8_GetCurrentDirectoryA(uint32_t length, char* buffer)
{
    // A length of 0, a common way to ask for the size, still gets one unit, as ask_growing
    // requires. The block then grows to whatever the path needs, whatever the caller's length.
    TempBlock<char16_t> wide(length ? length : 1);
    const uint32_t result = ask_growing(&wide, length ? length : 1, [](char16_t* buffer, uint32_t units) {
        return plat_get_current_directory_w(units, buffer);
    });
    if (result == 0)
        return 0;
    size_t bytes = 0;
    char* text = utf8_of(wide.get(), result, &bytes);
    if (!text)
        return 0;
    ErrorKeeper keep;
    uint32_t answer = static_cast<uint32_t>(bytes);
    // Fitting as UTF-16 is not enough. A path of 8 units and 10 bytes fits the wide block for a
    // length of 9, but the answer is 11, the size to come back with. On success it is 10, without
    // the terminator.
    if (!buffer || length < bytes + 1)
        answer = static_cast<uint32_t>(bytes + 1);
    else
        std::memcpy(buffer, text, bytes + 1);
    btk_free(text);
    return answer;
}

uint32_t btk_utf8_GetFullPathNameA(const char* name, uint32_t length, char* buffer, char** file_part)
{
    const Wide wide_name(name);
    if (!wide_name.ok())
        return wide_name.fail_win32(0u);
    TempBlock<char16_t> wide(length ? length : 1);
    // Points into the block of wide. A repeated call in ask_growing sets it anew, so it does not
    // keep pointing into a block that resize has replaced.
    char16_t* wide_file = nullptr;
    const uint32_t result = ask_growing(&wide, length ? length : 1, [&](char16_t* buffer, uint32_t units) {
        return plat_get_full_path_name_w(wide_name.get(), units, buffer, &wide_file);
    });
    if (result == 0)
        return 0;
    size_t bytes = 0;
    char* text = utf8_of(wide.get(), result, &bytes);
    if (!text)
        return 0;
    // The wide offset of the file part is no use in UTF-8, where characters differ in length. The
    // part's own byte length is measured and counted back from the end: C:\dir\é.txt has 13 bytes,
    // 6 of them in the file name, which therefore starts at byte 7.
    size_t file_bytes = 0;
    if (file_part && wide_file) {
        char* file_text = utf8_of(wide_file, plat_u16_length(wide_file), &file_bytes);
        if (!file_text) {
            // utf8_of has just set the last error, which must survive the release of the path.
            ErrorKeeper keep;
            btk_free(text);
            return 0;
        }
        // Only the length in file_bytes was wanted; the text itself is not used.
        ErrorKeeper keep;
        btk_free(file_text);
    }
    ErrorKeeper keep;
    // Begins as the answer for a null or too small buffer, the size with the terminator, and is
    // lowered to the plain length once the path has been copied.
    uint32_t answer = static_cast<uint32_t>(bytes + 1);
    if (buffer && length >= bytes + 1) {
        std::memcpy(buffer, text, bytes + 1);
        answer = static_cast<uint32_t>(bytes);
        // A path that ends in a separator has no file part.
        if (file_part)
            *file_part = wide_file ? buffer + bytes - file_bytes : nullptr;
    }
    btk_free(text);
    return answer;
}

uint32_t btk_utf8_GetTempFileNameA(const char* path, const char* prefix, uint32_t unique, char* buffer)
{
    // Counts UTF-8 bytes, not characters: 100 characters of three bytes each make 300 and fail
    // here, before any conversion and before a file is made.
    if (path && std::strlen(path) > 246) {
        plat_set_last_error(PLAT_ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    const Wide wide_path(path);
    const Wide wide_prefix(prefix);
    // Both texts are checked before the wide call, so a failed conversion leaves no temporary file
    // behind.
    for (const Wide* text : {&wide_path, &wide_prefix}) {
        if (!text->ok())
            return text->fail_win32(0u);
    }
    char16_t name[PLAT_MAX_PATH];
    const uint32_t result = plat_get_temp_file_name_w(wide_path.get(), wide_prefix.get(), unique, name);
    if (result == 0)
        return 0;
    // The buffer comes without a size, so the caller must provide PLAT_MAX_PATH bytes. A unit can
    // take up to three bytes, so a name that fitted the local array can still fail here.
    if (btk_wide_to_utf8_buf(buffer, PLAT_MAX_PATH, nullptr, name, plat_u16_length(name)) != E_OK) {
        // The name does not fit the caller's buffer: the file made for it
        // goes again, and the call fails.
        if (unique == 0)
            (void)plat_delete_file_w(name);
        // No partial name is left for the caller. Windows creates the file only when unique is 0,
        // so with a number given by the caller there was nothing to delete.
        buffer[0] = 0;
        plat_set_last_error(PLAT_ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    return result;
}
