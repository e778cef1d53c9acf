// The stream and file methods of the local file system kind: each builds
// the object's native name or takes the stream record from the object's
// stream slot and runs the record operation of dka_stdfs_io.cpp.
#include "coretools/files/dka.h"

#include "coretools/services/ct_printf.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/internal/dka_internal.h"
#include "coretools/files/dkafs_stream.h"

#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

// Adapts method calls on a file object to the record and path operations of the local file system.
// Calls that work on a name build it in a local array first; calls that work on open data take the
// record that stdfs_open or stdfs_fopen left in stream->file, until stdfs_close_file empties that
// slot. Creating, deleting and moving also report the name through one process-wide callback,
// s_folder_changed. dkafs_register_stream_methods enters the functions in the method table of
// DKA_LOC_STD_FS, each with a code for its argument list.
DkaFolderChangedFn* s_folder_changed = nullptr;

// The native name: every component with the object's case rule. 0 or 4.
int32_t native_name(dka* object, char16_t* out)
{
    // Whatever error the name builder gives is folded into DKA_BAD_FORM, so callers lose the
    // precise cause; stdfs_remove_dir calls the builder itself and passes the cause on.
    return dka_get_full_name_low(object, out, dka_default_case_flag(object), DKA_C_ALL) == DKA_OK ? DKA_OK
                                                                                                : DKA_BAD_FORM;
}

DkafsStream* record_of(dka_stream* stream)
{
    // A null stream and an empty slot both come out as a null record, and most callers here pass
    // that on to the record operation unchecked.
    return stream != nullptr ? static_cast<DkafsStream*>(stream->file) : nullptr;
}

bool is_write_mode(const char* mode)
{
    // Any first letter but r counts as writing, so "w" and "a", which can create a file, report a
    // folder change, while "r+", which needs an existing file, does not.
    return mode[0] != 'r' && mode[0] != 'R';
}

int stdfs_fgetc(dka* object, dka_stream* stream)
{
    // An object that names a directory has no bytes to give, so it yields -1 without looking at
    // the stream.
    return dka_is_dir(object) ? -1 : dkafs_fgetc_low(record_of(stream));
}

int stdfs_ungetc(dka* object, dka_stream* stream, int byte)
{
    return dka_is_dir(object) ? -1 : dkafs_ungetc_low(record_of(stream), byte);
}

int stdfs_show_stream(dka*, dka_stream* stream)
{
    DkafsStream* record = record_of(stream);
    ct_printf("       fid:  %d\n", record != nullptr ? record->descriptor : -1);
    // The pointer is cut to its low 32 bits to suit %x, so on a 64-bit host this is a hint for
    // debugging and not a full address.
    ct_printf("    stream:  %x\n",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(record != nullptr ? record->stream : nullptr)));
    return DKA_OK;
}

int stdfs_open(dka* object, dka_stream* stream, void* name_out, int flags, int permission, int)
{
    if (stream == nullptr)
        return DKA_BAD_ARGUMENT;
    char16_t name[DKA_NAME_MAX];
    if (native_name(object, name) != DKA_OK)
        return DKA_BAD_FORM;
    // The whole array is copied, not just the text, so name_out must have room for DKA_NAME_MAX
    // units. It is filled before the open and therefore holds the name even when the open fails.
    if (name_out != nullptr)
        std::memcpy(name_out, name, sizeof name);
    DkafsStream* record = nullptr;
    int32_t result = dkafs_open_path(name, flags, permission, &record);
    if (result != DKA_OK)
        return result;
    // Reported only after a successful open, but for any open with the create flag, whether or not
    // the file was there before.
    if (flags & DKAFS_O_CREATE)
        dkafs_folder_changed(name);
    // The slot is written only on success. An earlier record in it would be overwritten without
    // being closed, so the stream should be empty on entry.
    stream->file = record;
    return DKA_OK;
}

int stdfs_fopen(dka* object, dka_stream* stream, void* name_out, void* mode, int, void*, int, int)
{
    if (stream == nullptr || mode == nullptr)
        return DKA_BAD_ARGUMENT;
    char16_t name[DKA_NAME_MAX];
    if (native_name(object, name) != DKA_OK)
        return DKA_BAD_FORM;
    if (name_out != nullptr)
        std::memcpy(name_out, name, sizeof name);
    const char* text = static_cast<const char*>(mode);
    DkafsStream* record = nullptr;
    int32_t result = dkafs_fopen_path(name, text, &record);
    // This runs before the result is checked, so an open for writing that fails still reports a
    // change, unlike stdfs_open.
    if (is_write_mode(text))
        dkafs_folder_changed(name);
    if (result != DKA_OK)
        return result;
    stream->file = record;
    return DKA_OK;
}

int stdfs_close_file(dka*, dka_stream* stream)
{
    if (stream == nullptr || stream->file == nullptr)
        return DKA_BAD_ARGUMENT;
    auto* record = static_cast<DkafsStream*>(stream->file);
    // The slot is emptied before the close, so the stream no longer points at the record even if
    // the close reports an error, and a second call gets DKA_BAD_ARGUMENT.
    stream->file = nullptr;
    return dkafs_close_low(&record);
}

int stdfs_setbuf(dka*, dka_stream* stream, void* buffer)
{
    DkafsStream* record = record_of(stream);
    if (record == nullptr || record->stream == nullptr)
        return DKA_OK;
    // A caller's buffer must hold at least 512 bytes and outlive its use by the C stream; null
    // switches buffering off. The C library expects this call before any other operation on the
    // stream.
    if (buffer != nullptr)
        std::setvbuf(record->stream, static_cast<char*>(buffer), _IOFBF, 512);
    else
        std::setvbuf(record->stream, nullptr, _IONBF, 0);
    return DKA_OK;
}

int stdfs_get_position(dka*, dka_stream* stream, void* position)
{
    return dkafs_get_position_low(record_of(stream), static_cast<int32_t*>(position));
}

int stdfs_set_position(dka*, dka_stream* stream, void* target)
{
    if (target == nullptr)
        return DKA_BAD_ARGUMENT;
    // The target is read as 32 bits, so a position beyond the int32_t range cannot be passed
    // through this method.
    return dkafs_set_position_low(record_of(stream), *static_cast<int32_t*>(target));
}

int stdfs_rewind(dka*, dka_stream* stream)
{
    return dkafs_rewind_low(record_of(stream));
}

int stdfs_unwind(dka*, dka_stream* stream)
{
    return dkafs_unwind_low(record_of(stream));
}

int stdfs_read(dka*, dka_stream* stream, void* buffer, void* got, int count)
{
    // The caller may leave out the count of bytes read; the local then gives the record operation
    // a place to store it.
    int32_t ignored = 0;
    return dkafs_read_low(record_of(stream), static_cast<char*>(buffer), count,
                          got != nullptr ? static_cast<int32_t*>(got) : &ignored);
}

int stdfs_fseek(dka*, dka_stream* stream, void* buffer, int offset, int size, int)
{
    return dkafs_fseek_low(record_of(stream), offset, static_cast<char*>(buffer), size);
}

int stdfs_fgets(dka*, dka_stream* stream, void* buffer, void* count, int size)
{
    int32_t ignored = 0;
    return dkafs_fgets_low(record_of(stream), static_cast<char*>(buffer),
                           count != nullptr ? static_cast<int32_t*>(count) : &ignored, size);
}

int stdfs_write(dka*, dka_stream* stream, void* bytes, int count, int)
{
    return dkafs_write_low(record_of(stream), static_cast<const char*>(bytes), count);
}

int stdfs_fputs(dka* object, dka_stream* stream, void* text)
{
    if (text == nullptr)
        return DKA_BAD_ARGUMENT;
    DkafsStream* record = record_of(stream);
    if (record == nullptr)
        return DKA_BAD_ARGUMENT;
    // A record without a C stream cannot take fputs, so the text goes through the object's general
    // write call. The length comes from strlen, which leaves the terminating zero out of the file.
    if (record->stream == nullptr) {
        const char* bytes = static_cast<const char*>(text);
        return dka_write_file(object, static_cast<int32_t>(std::strlen(bytes)), bytes);
    }
    return std::fputs(static_cast<const char*>(text), record->stream) < 0 ? 13 : DKA_OK;
}

int stdfs_copy_thru_cookie(dka*, dka_stream* source, dka*, dka_stream* destination, void* cookie, void* at_end)
{
    return dkafs_copy_thru_cookie_low(record_of(source), record_of(destination), static_cast<const char*>(cookie),
                                      static_cast<int32_t*>(at_end));
}

int stdfs_flush(dka*, dka_stream* stream)
{
    return dkafs_flush_low(record_of(stream));
}

int stdfs_truncate(dka* object, dka_stream* stream, void* length)
{
    if (length == nullptr)
        return DKA_BAD_ARGUMENT;
    char16_t name[DKA_NAME_MAX];
    if (native_name(object, name) != DKA_OK)
        return DKA_BAD_FORM;
    return dkafs_truncate_low(record_of(stream), name, *static_cast<int32_t*>(length));
}

int stdfs_delete(dka* object)
{
    char16_t name[DKA_NAME_MAX];
    if (native_name(object, name) != DKA_OK)
        return DKA_BAD_FORM;
    // The result is kept across the notification, which is sent even when the delete failed;
    // listeners must treat it as "may have changed".
    int32_t result = dkafs_delete_file(name);
    dkafs_folder_changed(name);
    return result;
}

int stdfs_make_dir(dka* object)
{
    char16_t name[DKA_NAME_MAX];
    if (native_name(object, name) != DKA_OK)
        return DKA_BAD_FORM;
    int32_t result = dkafs_make_dir(name);
    dkafs_folder_changed(name);
    return result;
}

int stdfs_remove_dir(dka* object)
{
    char16_t name[DKA_NAME_MAX];
    int32_t built = dka_get_full_name_low(object, name, dka_default_case_flag(object), DKA_C_ALL);
    if (built != DKA_OK)
        return built;
    // An empty name counts as already done: it returns DKA_OK with nothing removed and nobody
    // notified.
    if (name[0] == 0)
        return DKA_OK;
    int32_t result = dkafs_remove_dir(name);
    dkafs_folder_changed(name);
    return result;
}

// The folder name (device and path) without its trailing separator.
bool folder_name(dka* object, char16_t* out)
{
    if (dka_get_full_name_low(object, out, dka_default_case_flag(object), DKA_C_LOCATION) != DKA_OK)
        return false;
    int32_t length = dka_wide_length(out);
    // The last unit is dropped without a look at it, so the location must end in its separator:
    // "/tmp/a/" becomes "/tmp/a". The root "/" has length 1 and stays, since cutting it would
    // leave an empty name.
    if (length > 1)
        out[length - 1] = 0;
    return length > 0;
}

int stdfs_move_dir(dka* from, dka* to)
{
    char16_t source[DKA_NAME_MAX];
    char16_t target[DKA_NAME_MAX];
    if (!folder_name(from, source) || !folder_name(to, target))
        return DKA_BAD_FORM;
    int32_t result = dkafs_move(source, target, 0);
    // Both ends are reported, as the old place loses an entry and the new one gains it; this
    // happens on failure too.
    dkafs_folder_changed(source);
    dkafs_folder_changed(target);
    return result;
}

// Mode 0: existence; other modes: the host's access test of the bits.
int stdfs_file_time(dka* object, void* access, void* modification, void* change)
{
    char16_t name[DKA_NAME_MAX];
    if (native_name(object, name) != DKA_OK)
        return DKA_INVALID;
    return dkafs_file_times(name, static_cast<struct tm*>(access), static_cast<struct tm*>(modification),
                            static_cast<struct tm*>(change));
}

int stdfs_set_mtime(dka* object, void* time)
{
    char16_t name[DKA_NAME_MAX];
    if (native_name(object, name) != DKA_OK)
        return DKA_BAD_FORM;
    return dkafs_set_file_mtime(name, static_cast<const struct tm*>(time));
}

int stdfs_mode(dka* object, void* mode)
{
    char16_t name[DKA_NAME_MAX];
    if (native_name(object, name) != DKA_OK)
        return DKA_NOT_PERMITTED;
    return dkafs_file_mode(name, static_cast<int32_t*>(mode));
}

int stdfs_size(dka* object, void* size)
{
    char16_t name[DKA_NAME_MAX];
    if (native_name(object, name) != DKA_OK)
        return DKA_INVALID;
    return dkafs_file_size(name, static_cast<int32_t*>(size));
}

int stdfs_rename(dka*, void* from, void* to)
{
    // Both arguments are complete native names already, so the object is ignored and no case rule
    // is applied here.
    const auto* source = static_cast<const char16_t*>(from);
    const auto* target = static_cast<const char16_t*>(to);
    if (source == nullptr || target == nullptr)
        return DKA_BAD_ARGUMENT;
    int32_t result = dkafs_move(source, target, 1);
    dkafs_folder_changed(source);
    dkafs_folder_changed(target);
    return result;
}

// A listing of a remote mount is opened whole (the pattern is dropped).
int stdfs_dir_can_open_subset(dka* object)
{
    return dka_is_remote_mounted(object) != 0 ? 1 : 0;
}

template <typename Fn>
void put(int32_t method, int32_t shape, Fn* function)
{
    dka_loc_method_register(DKA_LOC_STD_FS, method, shape, reinterpret_cast<PlmFn*>(function));
}

} // namespace

void dkafs_set_folder_changed(DkaFolderChangedFn* function)
{
    // There is one slot, so a new function replaces the old one, and null turns reporting off.
    s_folder_changed = function;
}

void dkafs_folder_changed(const char16_t* name)
{
    if (s_folder_changed != nullptr && name != nullptr)
        s_folder_changed(name);
}

void dkafs_register_stream_methods()
{
    // When adding or changing a method, keep its shape code and its parameter list in step; a
    // mismatch still compiles but would be called with the wrong arguments.
    put(DkaFgetc, PLM_CALL_FL, stdfs_fgetc);
    put(DkaUngetc, PLM_CALL_FLI, stdfs_ungetc);
    put(DkaDbgShowStream, PLM_CALL_FL, stdfs_show_stream);
    put(DkaOpen, PLM_CALL_FLPIII, stdfs_open);
    put(DkaFopen, PLM_CALL_FLPPIPII, stdfs_fopen);
    put(DkaCloseFile, PLM_CALL_FL, stdfs_close_file);
    put(DkaSetbuf, PLM_CALL_FLP, stdfs_setbuf);
    put(DkaGetFilePosition, PLM_CALL_FLP, stdfs_get_position);
    put(DkaSetFilePosition, PLM_CALL_FLP, stdfs_set_position);
    put(DkaRewindFile, PLM_CALL_FL, stdfs_rewind);
    put(DkaUnwindFile, PLM_CALL_FL, stdfs_unwind);
    put(DkaReadFile, PLM_CALL_FLPPI, stdfs_read);
    put(DkaFseek, PLM_CALL_FLPIII, stdfs_fseek);
    put(DkaFgets, PLM_CALL_FLPPI, stdfs_fgets);
    put(DkaWriteFile, PLM_CALL_FLPII, stdfs_write);
    put(DkaFputs, PLM_CALL_FLP, stdfs_fputs);
    put(DkaCopyThruCookie, PLM_CALL_FLFLPP, stdfs_copy_thru_cookie);
    put(DkaFlushFile, PLM_CALL_FL, stdfs_flush);
    put(DkaDeleteFile, PLM_CALL_F, stdfs_delete);
    put(DkaTruncateFile, PLM_CALL_FLP, stdfs_truncate);
    put(DkaMakeDir, PLM_CALL_F, stdfs_make_dir);
    put(DkaRemoveDir, PLM_CALL_F, stdfs_remove_dir);
    put(DkaMoveDir, PLM_CALL_FF, stdfs_move_dir);
    put(DkaGetFileTime, PLM_CALL_FPPP, stdfs_file_time);
    put(DkaSetFileMTime, PLM_CALL_FP, stdfs_set_mtime);
    put(DkaGetMode, PLM_CALL_FP, stdfs_mode);
    put(DkaGetFileSize, PLM_CALL_FP, stdfs_size);
    put(DkaRenameFile, PLM_CALL_FPP, stdfs_rename);
    put(DkaDirCanOpenSubset, PLM_CALL_F, stdfs_dir_can_open_subset);
}
