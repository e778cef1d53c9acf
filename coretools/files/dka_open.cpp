// Opening and closing file objects: version modes, the "ctdka" open
// notifications and their alternate objects (substitute streams), the text
// append's encoding check, the location's open with its versioned retry,
// the remote-open counter and the open tracker.
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_dir.h"
#include "coretools/files/dka_hints.h"
#include "coretools/files/dka_versions.h"

#include "coretools/services/ct_diag.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/paths/qor_filenames.h"
#include "coretools/services/qor_registry.h"
#include "coretools/files/internal/dka_internal.h"
#include "coretools/files/internal/dka_stream_engine.h"
#include "coretools/files/dkafs_stream.h"
#include "zarevud/baselib/btk_textstream.h"
#include "zarevud/rtlcore/memmgr.h"

#include <atomic>
#include <cstring>

namespace {

// Buffers for a mode are declared one longer than this for the terminator. A longer mode is cut at
// this length, not refused.
constexpr int32_t MODE_MAX = 259;

// Process-wide. Atomic, so that the number update_remote_count logs is the one its own change
// produced.
std::atomic<int32_t> s_remote_count{0};

// The mode as narrow text (at most 259 bytes); false when it is not ASCII.
bool narrow_mode(const char16_t* mode, char* out)
{
    int32_t at = 0;
    for (; mode[at] != 0 && at < MODE_MAX; ++at) {
        // dka_fopen turns this into DKA_INVALID before the version lookup or any callback. Bytes
        // above 0x7F handed to dka_fopen_str end here too, since it widens them unchanged.
        if (mode[at] > 0x7F)
            return false;
        out[at] = static_cast<char>(mode[at]);
    }
    out[at] = 0;
    return true;
}

// Callbacks of other shapes are kept in the registry's slots; a cast
// through the generic function type keeps the conversion explicit.
template <typename To, typename From>
To* function_cast(From* function)
{
    return reinterpret_cast<To*>(reinterpret_cast<void (*)()>(function));
}

bool has(const char* mode, char letter)
{
    return std::strchr(mode, letter) != nullptr;
}

// The version of an open for the version mode (-1 nothing, 0 only the
// unnumbered file, N the highest), from the location or its folder's listing.
int32_t open_version(dka* object, int32_t version_mode, int16_t* version)
{
    // These two modes take the version already on the object. No lookup is made, so a missing file
    // shows up only when the location opens it.
    if (version_mode == DKA_VERSION_AS_NAMED || version_mode == DKA_VERSION_FROM_NAME) {
        *version = object->version;
        return DKA_OK;
    }
    if (version_mode != DKA_VERSION_HIGHEST && version_mode != DKA_VERSION_NEXT && version_mode != 5)
        return DKA_BAD_ARGUMENT;
    // The lookup runs with version 0 on the object, so its own number cannot steer the search. The
    // number is put back before the result is examined, so a failed lookup leaves the object as it
    // was.
    const int16_t kept = object->version;
    object->version = 0;
    int32_t found = 0;
    const int32_t result = dka_get_file_version(object, version_mode, &found);
    object->version = kept;
    // Any lookup failure becomes DKA_NOT_FOUND. dka_fopen accepts that for an append to the
    // highest version and starts with version 1.
    if (result != DKA_OK)
        return DKA_NOT_FOUND;
    *version = static_cast<int16_t>(found);
    return DKA_OK;
}

void update_remote_count(dka* object, int32_t change)
{
    // fetch_add returns the value before the change, so the change is added again to get the new
    // count: from 2, a change of -1 returns 2 and makes now 1.
    int32_t now = s_remote_count.fetch_add(change) + change;
    if (run_mode_is(DKA_TRACE_RUN_MODE))
        dbg_info_msg("dka_update_remote_count", change > 0 ? "increment to %d for %ws" : "decrement to %d for %ws",
                     now, object->name);
}

void count_remote_open(dka* object)
{
    // A file in the standard file system counts when its mount is remote, and standard input and
    // output do not count. Every other location kind counts without a further question.
    const bool counted = object->loc_type == DKA_LOC_STD_FS ? dka_is_remote_mounted(object) != 0
                                                            : object->loc_type != DKA_LOC_STDIO;
    if (!counted)
        return;
    // The flag records on the object that this open was counted. The close then takes back exactly
    // that, even if the mount would answer differently by then.
    object->flags |= DKA_F_REMOTE_OPEN_COUNTED;
    update_remote_count(object, 1);
}

void uncount_remote_open(dka* object)
{
    // Testing and clearing the flag lets dka_close call this for every object, directories
    // included, without taking the count below what was added.
    if (!(object->flags & DKA_F_REMOTE_OPEN_COUNTED))
        return;
    object->flags &= ~DKA_F_REMOTE_OPEN_COUNTED;
    update_remote_count(object, -1);
}

// Runs every event-4 callback; the first non-zero result stops the open.
int32_t before_open(dka* object, const char* mode, dka** alternate)
{
    // With a negative key there is no callback list to walk, and the open goes on as if nothing
    // were registered.
    const int32_t key = dka_notify_key();
    if (key < 0)
        return DKA_OK;
    Qor_notify_pos position;
    qor_notifications_init_loop(key, DKA_EVENT_BEFORE_OPEN, &position);
    qor_notify_fn* function = nullptr;
    void* data = nullptr;
    while (qor_notifications_get_next(key, DKA_EVENT_BEFORE_OPEN, &position, &function, nullptr, &data)) {
        // All callbacks share the one alternate pointer, so a later callback sees, and can
        // replace, what an earlier one put there. The result that stops the loop becomes the
        // result of dka_fopen.
        int32_t result = function_cast<DkaBeforeOpenFn>(function)(object, mode, alternate, data);
        if (result != DKA_OK)
            return result;
    }
    return DKA_OK;
}

// Unlike before_open, this cannot stop or undo the open: it runs once the file is open and looks
// at no result. dka_fopen gets here for opens without an alternate, hence the null it passes.
void after_open(dka* object, const char* mode, dka* alternate)
{
    const int32_t key = dka_notify_key();
    if (key < 0)
        return;
    Qor_notify_pos position;
    qor_notifications_init_loop(key, DKA_EVENT_AFTER_OPEN, &position);
    qor_notify_fn* function = nullptr;
    void* data = nullptr;
    while (qor_notifications_get_next(key, DKA_EVENT_AFTER_OPEN, &position, &function, nullptr, &data))
        function_cast<DkaAfterOpenFn>(function)(object, mode, alternate, data);
}

int32_t new_stream(dka* object, bool raw_default)
{
    // A stream already on the object is kept with its settings, and just raw_default is refreshed
    // from the new mode.
    if (object->stream == nullptr) {
        object->stream = static_cast<dka_stream*>(getmem_null(sizeof(dka_stream)));
        if (object->stream == nullptr)
            return DKA_NO_MEMORY;
        // Zeroing leaves file and engine null. open_alternate depends on that, as it crashes with
        // "preexisting stream" when file is set.
        std::memset(object->stream, 0, sizeof(dka_stream));
        object->stream->stream_encoding = ENC_T_UNKNOWN;
        object->stream->access_mode = DKA_ACCESS_IDLE;
    }
    object->stream->raw_default = raw_default ? 1 : 0;
    return DKA_OK;
}

// The location's open of the object's file with the mode, into the stream.
int32_t location_open(dka* object, const char* mode)
{
    char16_t name[DKA_NAME_MAX];
    // The location learns which model the file holds from the content hints.
    const DkaContentHints* hints = nullptr;
    int32_t dependency = 0;
    int32_t flags = 0;
    dka_get_content_hints(object, &hints, &dependency, &flags, nullptr, nullptr, nullptr);
    // The version comes from the object, so a caller picks the file by setting object->version
    // first. The retry in dka_fopen works that way.
    int32_t result = dkaloc_call_FLPPIPII(object, DkaFopen, name, const_cast<char*>(mode), object->version,
                                          hints != nullptr ? const_cast<char16_t*>(hints->model) : nullptr,
                                          dependency, flags);
    // A location kind without an open method is reported as a file that cannot be opened, so
    // callers need not know about DKA_NO_METHOD.
    return result == DKA_NO_METHOD ? DKA_CANNOT_OPEN : result;
}

// A text append writes in the existing file's encoding, without a second mark.
void settle_append_encoding(dka* object)
{
    // A trial open for reading. When it fails, for instance because the file does not exist yet,
    // there is no encoding to take over and the append goes on with the engine as it is.
    if (location_open(object, "r") != DKA_OK)
        return;
    btkTextStream* text = dka_stream_text(object);
    if (text != nullptr) {
        text->SettleForAppend();
        dka_stream_sync(object->stream);
    }
    // The location is called directly because DKA_F_OPEN is not set yet, so dka_close would answer
    // DKA_NOT_OPEN. The file must be closed here, as dka_fopen opens it again with the real mode.
    dkaloc_call_FL(object, DkaCloseFile);
}

// An append that may read ("a+") starts reading after the mark, not in it.
void start_after_mark(dka* object)
{
    btkTextStream* text = dka_stream_text(object);
    int32_t at = -1;
    // The location is asked for its own byte position. The move is made when the file has a mark
    // and that position is 0; an append that already stands elsewhere, such as at the end, stays
    // there.
    if (text != nullptr && text->BomLength() > 0 && dkaloc_call_FLP(object, DkaGetFilePosition, &at) == DKA_OK &&
        at == 0) {
        text->SetPosition(0);
        dka_stream_sync(object->stream);
    }
}

// Step 6 of an open: the alternate object does the I/O.
int32_t open_alternate(dka* object, dka* alternate, int32_t version_mode, const char16_t* mode)
{
    static const char* const name = "dka_fopen";
    if (!dka_valid(alternate))
        dbg_err_crash(name, "invalid alt dka");
    if (object->stream->file != nullptr)
        dbg_err_crash(name, "preexisting stream");
    // An alternate that a callback has already opened is used as it is. Otherwise it goes through
    // dka_fopen itself with the same modes, so the before-open callbacks run for it as well.
    if (!dka_is_open(alternate)) {
        int32_t result = dka_fopen(alternate, version_mode, mode);
        if (result != DKA_OK) {
            dbg_info_msg(name, "bad alt result = %d", result);
            dka_free_stream(object);
            return result;
        }
    }
    // From here the object owns the alternate. DKA_F_SUBSTITUTE tells dka_close that stream->file
    // is a file object to close and free, not a handle of the location.
    object->stream->file = alternate;
    object->flags |= DKA_F_SUBSTITUTE | DKA_F_OPEN;
    return dka_stream_make_engine(object);
}

// Closes and frees a substitute; its close result.
int32_t close_substitute(dka* substitute)
{
    if (!dka_valid(substitute))
        return DKA_OK;
    int32_t result = DKA_OK;
    // A non-zero return means the substitute has been dealt with there, with its result in result,
    // so neither the close nor the free below may follow.
    if (dka_close_enciphered_substitute(substitute, &result))
        return result;
    // The close result is saved first because the object is gone after the free.
    result = dka_is_open(substitute) ? dka_close(substitute) : DKA_OK;
    dka_free_qor_file(&substitute);
    return result;
}

} // namespace

int32_t dka_notify_key()
{
    // Registered at the first call and kept for the life of the process. Adding, removing and
    // running callbacks must all use this one key.
    static const int32_t s_key = qor_notification_add_application("ctdka");
    return s_key;
}

int32_t dka_add_before_open(DkaBeforeOpenFn* function, void* data)
{
    // The callback is stored under the generic type and before_open casts it back to
    // DkaBeforeOpenFn. The event and the type must stay paired, as a call through another function
    // type is undefined.
    return qor_notification_add(dka_notify_key(), DKA_EVENT_BEFORE_OPEN, function_cast<qor_notify_fn>(function),
                                data, nullptr);
}

int32_t dka_add_after_open(DkaAfterOpenFn* function, void* data)
{
    return qor_notification_add(dka_notify_key(), DKA_EVENT_AFTER_OPEN, function_cast<qor_notify_fn>(function),
                                data, nullptr);
}

void dka_remove_before_open(DkaBeforeOpenFn* function, void* data)
{
    // Pass the same function and data as when adding; both go to the registry to find the entry.
    qor_notification_remove(dka_notify_key(), DKA_EVENT_BEFORE_OPEN, function_cast<qor_notify_fn>(function), data);
}

void dka_remove_after_open(DkaAfterOpenFn* function, void* data)
{
    qor_notification_remove(dka_notify_key(), DKA_EVENT_AFTER_OPEN, function_cast<qor_notify_fn>(function), data);
}

// For opens that do not go through dka_fopen. Call it at most once per open: each call adds one,
// while the close takes back one.
void dka_count_remote_open(dka* object)
{
    count_remote_open(object);
}

int32_t dka_remote_open_count()
{
    return s_remote_count.load();
}

// The order is checks, version, before-open callbacks, stream and engine, append encoding, the
// location's open, and last the flag, counter, after-open callbacks and tracker. A failure of the
// engine or of the location's open frees the stream again.
int32_t dka_fopen(dka* object, int32_t version_mode, const char16_t* mode)
{
    static const char* const name = "dka_fopen";
    if (!dka_valid(object) || dka_is_dir(object) || mode == nullptr)
        return DKA_INVALID;
    // An object that is already open is refused, so its stream is not replaced while in use.
    if (dka_is_reachable(object) != 1 || (object->flags & DKA_F_OPEN))
        return DKA_CANNOT_OPEN;
    if (object->flags & DKA_F_INSTANCE) {
        dbg_err_crash(name, "instance can not be opened");
        return DKA_CANNOT_OPEN;
    }
    char16_t full[DKA_NAME_MAX];
    char narrow[MODE_MAX + 1];
    // Fetched this early to refuse a bad name before anything changes. It is used again at the end
    // to report the changed folder.
    if (dka_get_full_name(object, full) != DKA_OK) {
        dbg_err_crash(name, "bad file name");
        return DKA_CANNOT_OPEN;
    }
    if (!narrow_mode(mode, narrow))
        return DKA_INVALID;
    if (object->loc_type == DKA_LOC_NONE)
        object->loc_type = DKA_LOC_STD_FS;

    const bool write = has(narrow, 'w');
    const bool append = has(narrow, 'a');
    const bool binary = has(narrow, 'b');
    // A next version is a new file, so it needs a "w" mode; reading or appending has nothing to
    // open there.
    if (version_mode == DKA_VERSION_NEXT && !write)
        return DKA_CANNOT_OPEN;
    int16_t version = 0;
    int32_t result = open_version(object, version_mode, &version);
    if (result != DKA_OK) {
        // Appending to the highest version of a file that has none yet starts version 1. Any other
        // failed lookup ends the open.
        if (!(append && version_mode == DKA_VERSION_HIGHEST))
            return result;
        version = 1;
    }
    // Must be set before the callbacks, which receive the object, and before location_open, which
    // passes this field on.
    object->version = version;

    dka* alternate = nullptr;
    result = before_open(object, narrow, &alternate);
    if (result != DKA_OK)
        return result;
    result = new_stream(object, binary);
    if (result != DKA_OK)
        return result;
    // With an alternate the object's own location is not opened, so the encoding check, the retry
    // and the steps after them do not apply.
    if (alternate != nullptr)
        return open_alternate(object, alternate, version_mode, mode);
    result = dka_stream_make_engine(object);
    if (result != DKA_OK) {
        dka_free_stream(object);
        return result;
    }
    // Needs the engine made above, and must come before the real open because it opens and closes
    // the same file.
    if (append && !binary)
        settle_append_encoding(object);

    result = location_open(object, narrow);
    // On a versioned location, version 1 may exist as the unnumbered file. A read or append that
    // fails for version 1 is tried once more with version 0. If that fails too, the version goes
    // back to 1 and the second result is returned.
    if (result != DKA_OK && !write && object->version == 1 && object->obj_type != DKA_TYPE_OUTSIDE &&
        dka_loc_is_versioned(object)) {
        object->version = 0;
        result = location_open(object, narrow);
        if (result != DKA_OK)
            object->version = 1;
    }
    if (result != DKA_OK) {
        dka_free_stream(object);
        return result;
    }

    if (append && !binary)
        start_after_mark(object);
    object->flags |= DKA_F_OPEN;
    count_remote_open(object);
    // A mode that does not start with r may have created a file, so the folder is reported as
    // changed. "r+" is left out, as it needs an existing file.
    if (object->loc_type != DKA_LOC_STD_FS && full[0] != 0 && narrow[0] != 'r' && narrow[0] != 'R')
        dkafs_folder_changed(full);
    // Called after DKA_F_OPEN is set, so a callback can already use the object as an open file.
    after_open(object, narrow, nullptr);
    _dka_open_tracker(object, 1);
    return DKA_OK;
}

int32_t dka_fopen_str(dka* object, int32_t version_mode, const char* mode)
{
    if (!dka_valid(object) || dka_is_dir(object) || mode == nullptr)
        return DKA_INVALID;
    char16_t wide[MODE_MAX + 1];
    int32_t at = 0;
    for (; mode[at] != 0 && at < MODE_MAX; ++at)
        wide[at] = static_cast<unsigned char>(mode[at]);
    wide[at] = 0;
    return dka_fopen(object, version_mode, wide);
}

dka* dka_fopen_path(const char* path, const char* mode, int32_t version_mode)
{
    if (path == nullptr || mode == nullptr)
        return nullptr;
    // The version mode is passed by address, so the constructor may change it. The test and the
    // open below use the value it leaves.
    dka* object = dka_new_file_from_path_mode(path, mode, &version_mode);
    if (object == nullptr)
        return nullptr;
    if (object->version == 0 && version_mode == DKA_VERSION_AS_NAMED)
        dka_set_keep_case(object, 1);
    // The result code is dropped; the caller learns just that the open failed, by getting null.
    dka_fopen_str(object, version_mode, mode);
    if (!dka_is_open(object))
        dka_free_qor_file(&object);
    return object;
}

dka* dka_fopen_path_default(const char* path, const char* mode)
{
    return dka_fopen_path(path, mode, DKA_VERSION_FROM_NAME);
}

dka* dka_fopen_wpath(const char16_t* path, const char* mode, int32_t version_mode)
{
    if (path == nullptr)
        return nullptr;
    char narrow[DKA_LONG_NAME_MAX];
    // A path that cannot be converted into the buffer ends here, before any file object exists.
    if (dka_wstrtos(path, narrow, DKA_LONG_NAME_MAX) != DKA_OK)
        return nullptr;
    return dka_fopen_path(narrow, mode, version_mode);
}

// Flushes, closes by one of three routes (substitute, directory, plain file), then clears the
// flags, takes back the remote count and frees the stream. That last part runs even when the close
// failed, so a second call gets DKA_NOT_OPEN. The exception is a lent listing, which is refused
// and stays open.
int32_t dka_close(dka* object)
{
    static const char* const name = "dka_close";
    if (!dka_valid(object))
        return DKA_INVALID;
    if (!(object->flags & DKA_F_OPEN))
        return DKA_NOT_OPEN;
    // A character the last write left incomplete goes out before the close.
    btkTextStream* text = dka_is_dir(object) ? nullptr : dka_stream_text(object);
    const int32_t flushed = text != nullptr ? text->FlushPending() : DKA_OK;
    int32_t result = DKA_OK;
    if (object->flags & DKA_F_SUBSTITUTE) {
        dka* substitute = object->stream != nullptr ? static_cast<dka*>(object->stream->file) : nullptr;
        // The pointer is cleared before the substitute is freed, so that dka_free_stream below
        // finds no freed object in the stream.
        if (object->stream != nullptr)
            object->stream->file = nullptr;
        object->flags &= ~DKA_F_SUBSTITUTE;
        result = close_substitute(substitute);
        _dka_open_tracker(object, 0);
    } else if (dka_is_dir(object)) {
        if (object->flags & DKA_F_LENT_LISTING) {
            dbg_err_crash(name, "can't close %ws with borrowed stream", object->name);
            return DKA_NOT_PERMITTED;
        }
        // A borrowed listing goes back to the cache if the cache takes it. If not, it is closed
        // below like one of the object's own.
        if ((object->flags & DKA_F_BORROWED_LISTING) && dka_dir_cache_hand_back(object)) {
            // The listing stays open in the directory cache for the next reader.
        } else if (object->stream != nullptr) {
            result = dkaloc_call_FL(object, DkaDirClose);
            // A location kind without a close method has nothing to do here, which counts as
            // success.
            if (result == DKA_NO_METHOD)
                result = DKA_OK;
        }
    } else if (object->stream != nullptr) {
        result = dkaloc_call_FL(object, DkaCloseFile);
        if (result == DKA_NO_METHOD)
            result = DKA_OK;
        _dka_open_tracker(object, 0);
    }
    object->flags &= ~(DKA_F_OPEN | DKA_F_BORROWED_LISTING | DKA_F_LENT_LISTING);
    uncount_remote_open(object);
    dka_free_stream(object);
    // An error from the close wins over one from the flush. If the close succeeds but the last
    // character could not be written, the caller still gets the flush error.
    return result != DKA_OK ? result : flushed;
}
