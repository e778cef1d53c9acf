// The file-object record: pool allocation, reset, free, disposal, copies,
// accessors, encodings and the debug print.
#include "coretools/files/dka.h"

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_printf.h"
#include "coretools/files/dka_hints.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/internal/dka_internal.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/memmgr_pools.h"
#include "zarevud/rtlcore/xar.h"

#include <atomic>
#include <cstring>

namespace {


// Set last in dka_module_init, once the kinds and the pool are ready, so a thread that sees true
// can use both without the lock.
std::atomic<bool> s_started{false};
// Stays null when plain getmem is in use, which is how dka_alloc_qor_file picks its allocator.
memmgr_pool* s_pool = nullptr;
// Borrowed pointer to the current directory's object. dka_free_qor_file compares against it and
// refuses to free that object.
dka* s_cur_dir = nullptr;

bool traced()
{
    return run_mode_is(DKA_TRACE_RUN_MODE) != 0;
}

// Keeps the low 32 bits to suit the %x format. On a 64-bit platform the number helps to match
// messages with each other but is not the full address.
unsigned record_address_word(const void* pointer)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer));
}

// Overwrites the record without releasing anything, so stream and slots must already be gone or be
// worthless. Setting the marker is what makes the object pass dka_is_valid.
void initialise(dka* object, uint32_t kept_flags)
{
    std::memset(object, 0, sizeof *object);
    object->marker = DKA_MARKER;
    object->obj_type = DKA_TYPE_UNKNOWN;
    object->encoding = ENC_T_UNKNOWN;
    object->loc_type = DKA_LOC_STD_FS;
    object->flags = kept_flags;
}

// Copies the pointer and not the data, so the source and its copy refer to the same block.
void shared_copy(void* source, void** destination)
{
    *destination = source;
}


} // namespace

void dka_free_stream(dka* object)
{
    if (object->stream == nullptr)
        return;
    dka_stream* stream = object->stream;
    // The engine is released while the stream record still exists, because it is reached through
    // that record. Clearing object->stream at the end makes a second call do nothing.
    dka_stream_free_engine(stream);
    freemem(stream->pivot_start);
    freemem(stream->offsets);
    freemem(stream);
    object->stream = nullptr;
}

// The creators deliver through an untyped holder that starts as null, so a creator that writes
// nothing results in a null return.
thrMutex* dka_make_mutex(int32_t recursive)
{
    void* holder = nullptr;
    if (recursive)
        thrRecursiveMutexHolderCreate(&holder);
    else
        thrMutexHolderCreate(&holder);
    return static_cast<thrMutex*>(holder);
}

// Runs the set-up once, on first use. The flag is tested without the lock for speed, and again
// under it because another thread may have finished in between.
void dka_module_init()
{
    // This acquire pairs with the release store at the end, making the registered kinds and s_pool
    // visible to a thread that skips the lock.
    if (s_started.load(std::memory_order_acquire))
        return;
    // Made once whichever thread comes first.
    static thrMutex* const s_init_lock = thrCreateRecursiveMutex();
    thrMutexGuard guard(s_init_lock);
    // Relaxed order is enough here, since the mutex already orders this thread after the one that
    // did the work.
    if (s_started.load(std::memory_order_relaxed))
        return;
    dka_register_builtin_kinds();
    if (!memmgr_use_plain_getmem())
        s_pool = pool_create(sizeof(dka), 0, 0);
    s_started.store(true, std::memory_order_release);
}

// ---- Allocation and release ------------------------------------------------------

int32_t dka_alloc_qor_file(dka** out)
{
    if (out == nullptr)
        return DKA_INVALID;
    // Set-up hangs on allocation, so callers need no separate start call before making their first
    // object.
    dka_module_init();
    auto* object = static_cast<dka*>(s_pool != nullptr ? pool_getmem(s_pool) : getmem_null(sizeof(dka)));
    if (object == nullptr) {
        *out = nullptr;
        return DKA_NO_MEMORY;
    }
    // Gives each field a defined value whichever allocator supplied the memory.
    initialise(object, 0);
    *out = object;
    if (traced())
        dbg_info_msg("dka_alloc_qor_file", "Created new dka at: %x\n", record_address_word(object));
    return DKA_OK;
}

// The mark belongs to the record and not to its contents: dka_reset, dka_recycle_qor_file and
// dka_copy all preserve it on the object they write to.
int32_t dka_alloc_marked(dka** out)
{
    int32_t result = dka_alloc_qor_file(out);
    if (result == DKA_OK)
        (*out)->flags |= DKA_F_ALLOC_MARK;
    return result;
}

// Returns an object to its fresh state at the same address, so other pointers to it stay good. An
// empty slot gets a new object instead.
int32_t dka_recycle_qor_file(dka** slot)
{
    if (slot == nullptr)
        return DKA_INVALID;
    if (*slot == nullptr)
        return dka_alloc_qor_file(slot);
    dka* object = *slot;
    if (traced())
        dbg_info_msg("dka_recycle_qor_file", "initializing dka at %x", record_address_word(object));
    // Read before the reset, which clears the marker; afterwards the validity test would fail and
    // the mark would be lost. An invalid record is initialised without releasing what it held, as
    // its pointers cannot be relied on.
    uint32_t kept = dka_is_valid(object) ? (object->flags & DKA_F_ALLOC_MARK) : 0;
    if (dka_is_valid(object)) {
        dka_close(object);
        dka_reset(object);
    }
    initialise(object, kept);
    return DKA_OK;
}

// Releases the location data and the slots but leaves the name text and the stream pointer.
// Afterwards the object counts as invalid until initialise or the block copy in dka_copy restores
// the marker.
int32_t dka_reset(dka* object)
{
    if (!dka_is_valid(object))
        return DKA_INVALID;
    // The location's free call comes first, while the marker and the flags are still as they were.
    dkaloc_call_F(object, DkaFree);
    dataslot_free_all(&object->slots);
    object->flags &= DKA_F_ALLOC_MARK;
    object->marker = 0;
    return DKA_OK;
}

// Refuses null, invalid and open objects as well as the current directory. The caller's pointer is
// set to null only when the object was really freed, so after a refusal the caller still holds it.
int32_t dka_free_qor_file(dka** address)
{
    static const char* const name = "dka_free_qor_file";
    if (address == nullptr)
        return DKA_INVALID;
    dka* object = *address;
    if (object == nullptr) {
        if (traced())
            dbg_info_msg(name, "Not freeing NULL dka\n");
        return DKA_INVALID;
    }
    if (!dka_is_valid(object)) {
        dbg_err_crash(name, "Not freeing invalid dka at: %x\n", record_address_word(object));
        return DKA_INVALID;
    }
    if (object->flags & DKA_F_OPEN) {
        dbg_err_crash(name, "Attempting to free open file");
        return DKA_IN_USE;
    }
    if (object == s_cur_dir) {
        dbg_err_crash(name, "Attempting to free Cur_Dir structure");
        return DKA_BAD_ARGUMENT;
    }
    if (object->flags & DKA_F_SUBSTITUTE)
        dbg_err_crash(name, "Has substitute stream");
    if (traced())
        dbg_info_msg(name, "Freeing dka at: %x\n", record_address_word(object));
    // A closed object holds no stream; one left by a failed close goes too.
    dka_free_stream(object);
    dka_reset(object);
    freemem(object); // a pool slot goes back to its pool
    *address = nullptr;
    return DKA_OK;
}

// The form for objects that may still be open. Unlike dka_free_qor_file it treats null as success.
// If closing fails, the object is not freed and the close error is returned.
int32_t dka_dispose(dka** address)
{
    if (address == nullptr || *address == nullptr)
        return DKA_OK;
    if (!dka_is_valid(*address)) {
        dbg_err_crash("dka_dispose", "Not freeing invalid dka at: %x\n", record_address_word(*address));
        return DKA_INVALID;
    }
    if ((*address)->flags & DKA_F_OPEN) {
        int32_t closed = dka_close(*address);
        if (closed != DKA_OK) {
            dbg_info_msg("dka_dispose", "Error closing file %d", closed);
            return closed;
        }
    }
    return dka_free_qor_file(address);
}

// Frees the objects and then the array that held them; null entries are passed over. Files should
// be closed beforehand, since dka_free_qor_file refuses open ones and its result is not looked at
// here.
void dka_free_array(dka*** array_handle)
{
    if (array_handle == nullptr || *array_handle == nullptr)
        return;
    dka** array = *array_handle;
    int32_t count = xar_count(&array);
    for (int32_t i = 0; i < count; ++i)
        if (array[i] != nullptr)
            dka_free_qor_file(&array[i]);
    xar_free(array_handle);
}

// ---- Copies ---------------------------------------------------------------------------

int32_t dka_copy(const dka* source, dka* target)
{
    // Copying an object onto itself is refused, because the reset below would release the very
    // data that is to be copied.
    if (!dka_is_valid(source) || !dka_is_valid(target) || source == target)
        return DKA_INVALID;
    uint32_t kept = target->flags & DKA_F_ALLOC_MARK;
    if (target->flags & DKA_F_OPEN)
        dka_close(target);
    // Must precede the block copy, which overwrites the target's slot pointer and would lose the
    // old slots. The copy then brings back the marker that the reset cleared.
    dka_reset(target);
    std::memcpy(target, source, sizeof *target);
    // These flags describe the source's open stream and listings, which the target does not take
    // over. The target also keeps its own allocation mark, not the source's.
    target->flags &= ~(DKA_F_OPEN | DKA_F_BORROWED_LISTING | DKA_F_LENT_LISTING | DKA_F_SUBSTITUTE);
    target->flags = (target->flags & ~DKA_F_ALLOC_MARK) | kept;
    // The block copy left both records pointing at one stream and one slot list. Both pointers are
    // dropped here, and the slots are then copied separately, so that freeing one object does not
    // release the other's.
    target->stream = nullptr;
    target->slots = nullptr;
    dataslot_copy_all(&source->slots, &target->slots, target);
    return DKA_OK;
}

// The clone is closed and has no stream, even if the source is open. The caller frees it.
dka* dka_clone(const dka* source)
{
    if (!dka_is_valid(source))
        return nullptr;
    dka* copy = nullptr;
    if (dka_alloc_qor_file(&copy) != DKA_OK)
        return nullptr;
    dka_copy(source, copy);
    return copy;
}

// Hands out the address so that the number can be filled in elsewhere. Until then it is -1, and
// the two functions below take a negative type to mean that there are no such slots.
int32_t* dka_instantiator_slot_type()
{
    static int32_t s_type = -1;
    return &s_type;
}

int32_t dka_copy_keep_instantiators(const dka* source, dka* target)
{
    if (!dka_is_valid(source) || !dka_is_valid(target) || source == target)
        return DKA_INVALID;
    const int32_t type = *dka_instantiator_slot_type();
    void* kept = nullptr;
    // Taken out before the copy because dka_copy resets the target and frees the slots still in
    // it. Passing &kept hands the pointer over.
    const bool had = type >= 0 && dataslot_remove(&target->slots, type, &kept) != 0;
    const int32_t result = dka_copy(source, target);
    if (type >= 0) {
        dataslot_remove(&target->slots, type, nullptr); // the source's copy goes
        if (had)
            *dataslot_get(&target->slots, type, 1) = kept;
    }
    return result;
}

// Moves the slot's pointer across, so the source no longer has it. The target's old entry is
// removed first; if the source had none, the target ends up without one.
int32_t dka_move_instantiators(dka* source, dka* target)
{
    if (!dka_is_valid(source) || !dka_is_valid(target))
        return DKA_INVALID;
    const int32_t type = *dka_instantiator_slot_type();
    if (type < 0 || source == target)
        return DKA_OK;
    dataslot_remove(&target->slots, type, nullptr);
    void* moved = nullptr;
    if (dataslot_remove(&source->slots, type, &moved))
        *dataslot_get(&target->slots, type, 1) = moved;
    return DKA_OK;
}

// ---- Tests and accessors -------------------------------------------------------------

int32_t dka_is_valid(const dka* object)
{
    return object != nullptr && object->marker == DKA_MARKER ? 1 : 0;
}

int32_t dka_is_open(const dka* object)
{
    return dka_is_valid(object) && (object->flags & DKA_F_OPEN) ? 1 : 0;
}

int32_t dka_is_dir(const dka* object)
{
    return dka_is_valid(object) && object->obj_type == DKA_TYPE_DIR ? 1 : 0;
}

int32_t dka_is_loc_type(const dka* object, int32_t loc_type)
{
    return dka_is_valid(object) && object->loc_type == loc_type ? 1 : 0;
}

int32_t dka_get_obj_type(const dka* object)
{
    if (traced())
        dbg_info_msg("dka_get_obj_type", "Getting the object type");
    return dka_is_valid(object) ? object->obj_type : -1;
}

int32_t dka_get_version(const dka* object)
{
    if (traced())
        dbg_info_msg("dka_get_version", "Getting the object version");
    return dka_is_valid(object) ? object->version : -1;
}

int32_t dka_get_encode(const dka* object)
{
    if (traced())
        dbg_info_msg("dka_get_encode", "Getting the encode from a structure");
    if (!dka_is_valid(object))
        return -1;
    // The stream's encoding takes precedence while there is a stream; the record's own value
    // applies otherwise.
    return object->stream != nullptr ? object->stream->stream_encoding : object->encoding;
}

namespace {

int32_t flag_of(const dka* object, uint32_t flag)
{
    return dka_is_valid(object) && (object->flags & flag) ? 1 : 0;
}

// Returns the earlier state as 0 or 1, so a caller can put it back later. An invalid object also
// gives 0, and nothing is changed.
int32_t set_flag(dka* object, uint32_t flag, int32_t on)
{
    if (!dka_is_valid(object))
        return 0;
    int32_t previous = (object->flags & flag) ? 1 : 0;
    if (on)
        object->flags |= flag;
    else
        object->flags &= ~flag;
    return previous;
}

} // namespace

int32_t dka_is_file_kind_marked(const dka* object) { return flag_of(object, DKA_F_FILE_KIND); }
void dka_set_file_kind_mark(dka* object, int32_t on) { set_flag(object, DKA_F_FILE_KIND, on); }
int32_t dka_is_keep_case(const dka* object) { return flag_of(object, DKA_F_KEEP_CASE); }
void dka_set_keep_case(dka* object, int32_t on) { set_flag(object, DKA_F_KEEP_CASE, on); }
int32_t dka_is_instance(const dka* object) { return flag_of(object, DKA_F_INSTANCE); }
int32_t dka_set_instance(dka* object, int32_t on) { return set_flag(object, DKA_F_INSTANCE, on); }
int32_t dka_is_alloc_marked(const dka* object) { return flag_of(object, DKA_F_ALLOC_MARK); }
int32_t dka_set_hidden_mark(dka* object, int32_t on) { return set_flag(object, DKA_F_HIDDEN, on); }
void dka_mark_enciphered_copy(dka* object, int32_t on) { set_flag(object, DKA_F_ENCIPHERED_COPY, on); }
void dka_set_search_mark(dka* object, int32_t on) { set_flag(object, DKA_F_SEARCH_MARK, on); }
int32_t dka_is_enciphered_copy(const dka* object) { return flag_of(object, DKA_F_ENCIPHERED_COPY); }
int32_t dka_has_search_mark(const dka* object) { return flag_of(object, DKA_F_SEARCH_MARK); }

void dka_set_remote_mounted(dka* object, int32_t on)
{
    if (!dka_is_valid(object))
        return;
    set_flag(object, DKA_F_REMOTE, on);
    // Set whether on is 0 or 1, so that "not remote" can be told apart from "not yet determined".
    object->flags |= DKA_F_REMOTE_KNOWN;
}

// The type number is kept in a static and passed by address, so repeated calls work on the same
// number. Slots of this type are copied with shared_copy.
int32_t dka_shared_slot_type()
{
    static int32_t type = -1;
    dataslot_type_id(nullptr, shared_copy, nullptr, &type);
    return type;
}

void** dka_get_data_slot(dka* object, int32_t slot_type, int32_t create)
{
    if (!dka_is_valid(object))
        return nullptr;
    return dataslot_get(&object->slots, slot_type, create);
}

// ---- Encodings -------------------------------------------------------------------------

int32_t dka_normalize_encoding(int32_t encoding)
{
    // An unknown encoding is reported and then, if the report returns, handled as the process
    // encoding.
    if (encoding == ENC_T_UNKNOWN) {
        dbg_err_crash("dka_normalize_encoding", "ENC_T_UNKNOWN not allowed");
        encoding = ENC_T_PROCESS;
    }
    switch (encoding) {
    case ENC_T_PROCESS:
        // The process encoding depends on the running set-up: UTF-8 when Unicode is enabled, the
        // language's legacy character set otherwise. Concrete encodings fall through to the
        // default and come back unchanged.
        return btk_unicode_enabled() ? ENC_T_UTF8 : btk_lang_legacy_charset(0);
    case ENC_T_LEGACY:
        return btk_lang_legacy_charset(0);
    case ENC_T_NATIVE:
        return btk_lang_native_charset(0);
    default:
        return encoding;
    }
}

int32_t dka_encodings_equivalent(int32_t first, int32_t second)
{
    // Equal values return before normalising, so comparing ENC_T_UNKNOWN with itself raises no
    // report. Different values can still match: ENC_T_PROCESS and ENC_T_UTF8 do when Unicode is
    // enabled.
    if (first == second)
        return 1;
    return dka_normalize_encoding(first) == dka_normalize_encoding(second) ? 1 : 0;
}

// ---- Current directory object ----------------------------------------------------------

dka* dka_cur_dir_object()
{
    return s_cur_dir;
}

// Only stores the pointer; the previous object is not freed. To release that one, set another
// first, since dka_free_qor_file refuses the object that is current.
void dka_set_cur_dir_object(dka* object)
{
    s_cur_dir = object;
}

// ---- Diagnostics -------------------------------------------------------------------------

void dka_print(const dka* object, const dka* cur_dir)
{
    // The order must follow the component numbers, because the loop uses one index for both labels
    // and ranges.
    static const char* const labels[DKA_COMPONENTS] = {"loc1", "loc2", "loc3", "name", " ext", "iter"};
    if (!dka_is_valid(object))
        return;
    if (object == cur_dir)
        ct_printf("This file represents the Current Directory\n");
    ct_printf("The used fields of this file are:\n");
    for (int32_t i = 0; i < DKA_COMPONENTS; ++i) {
        const dka_range& range = object->ranges[i];
        if (range.end <= range.start)
            continue;
        char16_t text[DKA_NAME_MAX];
        int32_t length = range.end - range.start;
        // Components lie end to end in object->name without terminators of their own, so each is
        // copied out and terminated before printing.
        std::memcpy(text, object->name + range.start, sizeof(char16_t) * length);
        text[length] = 0;
        ct_printf("      %s: %ws\n", labels[i], text);
    }
    if (object->version != 0)
        ct_printf("   version:  %d\n", object->version);
    ct_printf("      type: %d\n", object->obj_type);
    const bool substitute = (object->flags & DKA_F_SUBSTITUTE) != 0;
    if (substitute)
        ct_printf("Substitute stream will be displayed below.\n");
    else if (object->stream != nullptr)
        dkaloc_call_FL(const_cast<dka*>(object), DkaDbgShowStream);
    dka_print_content_hints(object);
    ct_printf("End of this file.\n\n");
    // The substitute stream's file is another file object, so it is printed by the same function
    // after this one is finished.
    if (substitute && object->stream != nullptr)
        dka_print(static_cast<const dka*>(object->stream->file), cur_dir);
}

// ---- Components ---------------------------------------------------------------------------

int32_t dka_set_component(dka* object, int32_t component, const char16_t* text, int32_t length)
{
    if (!dka_is_valid(object) || component < 0 || component >= DKA_COMPONENTS || length < 0)
        return DKA_INVALID;
    // The components share one buffer in index order, and the end of the last one is the total
    // length. Replacing the 3 units of "abc" in "abcprt" with "hello" gives a shift of 2: "prt"
    // moves from 3 to 5, its range becomes 5 to 8, and the total is 8.
    const dka_range old = object->ranges[component];
    const int32_t total = object->ranges[DKA_ITER].end;
    const int32_t old_length = old.end - old.start;
    // The new total must stay below DKA_NAME_MAX so that the terminator still fits. Nothing has
    // been changed at this point.
    if (total - old_length + length >= DKA_NAME_MAX)
        return DKA_BAD_FORM;
    const int32_t shift = length - old_length;
    // The tail moves before the new text is written, or a longer text would overwrite it. The
    // terminator is not moved with it and is written again at the end.
    std::memmove(object->name + old.end + shift, object->name + old.end, sizeof(char16_t) * (total - old.end));
    // With length 0 the text is not touched, so null is allowed for clearing a component.
    if (length > 0)
        std::memmove(object->name + old.start, text, sizeof(char16_t) * length);
    object->ranges[component].end = static_cast<int16_t>(old.start + length);
    for (int32_t i = component + 1; i < DKA_COMPONENTS; ++i) {
        object->ranges[i].start = static_cast<int16_t>(object->ranges[i].start + shift);
        object->ranges[i].end = static_cast<int16_t>(object->ranges[i].end + shift);
    }
    object->name[total + shift] = 0;
    // The mark was set for the former name and does not carry over to a changed one.
    object->flags &= ~DKA_F_FILE_KIND;
    return DKA_OK;
}

int32_t dka_set_location(dka* object, const char16_t* host, int32_t host_length, const char16_t* device,
                         int32_t device_length, const char16_t* path, int32_t path_length)
{
    if (!dka_is_valid(object))
        return DKA_INVALID;
    // Length of name, extension and iteration together. The old location is left out of the sum
    // because it is being replaced.
    const int32_t rest = object->ranges[DKA_ITER].end - object->ranges[DKA_NAME].start;
    if (host_length + device_length + path_length + rest >= DKA_NAME_MAX)
        return DKA_BAD_FORM;
    dka_set_component(object, DKA_LOC1, host, host_length);
    dka_set_component(object, DKA_LOC2, device, device_length);
    return dka_set_component(object, DKA_LOC3, path, path_length);
}
