// Opening folders for listing, reading entries, the scandir filter and
// orders, and dka_scandir itself.
#include "coretools/files/dka_dir.h"

#include "coretools/services/ct_btree.h"
#include "coretools/services/ct_case.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_events.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_types.h"
#include "coretools/files/internal/dka_internal.h"
#include "coretools/paths/qor_glob.h"
#include "platform/plat_thread.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <cstring>
#include <vector>

namespace {


// Keeps the low 32 bits of a pointer, enough to tell objects apart in the %x trace messages. The
// result must not be turned back into a pointer on a 64-bit build.
unsigned address_word(const void* pointer)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer));
}

// Gives null when memory runs out, which the caller has to check. dka_open_dir_subset later tests
// stream->file against null, so the block has to start out zeroed.
dka_stream* new_stream()
{
    return static_cast<dka_stream*>(getmem_null(sizeof(dka_stream)));
}

void drop_stream(dka* object)
{
    dka_free_stream(object);
}

// Asks the before-open callbacks: an error code, or 0 with *alternate
// possibly set.
int32_t before_dir_open(dka* directory, int32_t flags, dka** alternate)
{
    *alternate = nullptr;
    // The first callback with something to say decides: a nonzero answer refuses the open, and an
    // alternate folder ends the loop with 0. Callbacks after that one are not asked.
    DkaEventLoop loop;
    dka_ctdka_loop_start(&loop, DKA_EVENT_BEFORE_DIR_OPEN);
    void* function = nullptr;
    void* data = nullptr;
    while (dka_ctdka_loop_next(&loop, &function, &data)) {
        dka* other = nullptr;
        const int32_t answer = reinterpret_cast<DkaDirOpenEventFn*>(function)(directory, flags, &other, data);
        if (answer != 0)
            return answer;
        if (other != nullptr) {
            *alternate = other;
            return 0;
        }
    }
    return 0;
}

// Tells the after-open callbacks about a folder that is now open. A nonzero answer stops the
// remaining callbacks but does not reach the caller, so it cannot undo the open.
void after_dir_open(dka* directory, int32_t flags)
{
    DkaEventLoop loop;
    dka_ctdka_loop_start(&loop, DKA_EVENT_AFTER_DIR_OPEN);
    void* function = nullptr;
    void* data = nullptr;
    while (dka_ctdka_loop_next(&loop, &function, &data)) {
        // The callback type is shared with the before-open event and wants a place for an
        // alternate folder. Whatever is stored here is ignored.
        dka* unused = nullptr;
        if (reinterpret_cast<DkaDirOpenEventFn*>(function)(directory, flags, &unused, data) != 0)
            break;
    }
}

// ---- The filter match --------------------------------------------------------------

struct MatchContext {
    // May be null, in which case filter_match accepts any file as long as files are asked for.
    DkaDirFilter* filter;
    int32_t flags;
    dka* entry; // parsed into when DKA_LIST_PARSE_INTO_ENTRY is set
};

// One object per thread, allocated on first use and parsed over by each later match. Its content
// is good only until the next filter_match on the same thread.
dka* scratch_entry()
{
    thread_local dka* s_scratch = nullptr;
    if (s_scratch == nullptr)
        dka_alloc_qor_file(&s_scratch);
    return s_scratch;
}

// out needs room for the whole text and its terminating zero. The caller passes a buffer of
// DKA_NAME_MAX characters, the same size as the source buffer.
void lower_copy(const char16_t* text, char16_t* out)
{
    int32_t i = 0;
    for (; text[i] != 0; ++i)
        out[i] = ct_towlower(text[i]);
    out[i] = 0;
}

// True as soon as one pattern fits. With skip_type_patterns set, patterns whose extension names a
// known object type are passed over, so a file of type DKA_TYPE_OUTSIDE can match only through the
// other patterns.
bool patterns_match(const DkaDirFilter* filter, const char16_t* text, bool skip_type_patterns)
{
    for (int32_t i = 0; i < filter->pattern_count; ++i) {
        if (skip_type_patterns && filter->names_type[i])
            continue;
        if (qor_wglob_match(filter->patterns[i], text, 0))
            return true;
    }
    return false;
}

// The callback handed to the DkaDirReadNext call of dka_scandir. It answers 0 to keep a name and 1
// to skip it, the reverse of a boolean. The tests run from cheap to costly: wanted kind, parse,
// version, then patterns.
int filter_match(dka* folder, const char16_t* name, int folder_flag, void* data, int)
{
    auto* context = static_cast<MatchContext*>(data);
    // Folders are judged by the flags alone. Patterns and version are not applied to them, so a
    // list such as "*.c" still lets folders through when DKA_LIST_DIRS is set.
    if (folder_flag)
        return (context->flags & DKA_LIST_DIRS) ? 0 : 1;
    if (!(context->flags & DKA_LIST_FILES))
        return 1;
    DkaDirFilter* filter = context->filter;
    if (filter == nullptr)
        return 0;
    // Parsing straight into the entry fills the object that dka_scandir is about to hand out.
    // Without that flag or entry the scratch object takes the parse, and only the verdict
    // survives.
    dka* target = (context->flags & DKA_LIST_PARSE_INTO_ENTRY) && context->entry != nullptr ? context->entry
                                                                                           : scratch_entry();
    const int32_t case_check = (context->flags & DKA_LIST_IGNORE_CASE) ? 0 : 1;
    // A name that does not parse is skipped and does not end the listing.
    if (dka_parse_wname(target, DKA_LOC_NONE, name, 1, case_check, DKA_FOLDER_FILE) != DKA_OK)
        return 1;
    // An exact version is asked for only with kind 0 and a nonzero version: with version 5, an
    // entry of version 4 is skipped. With kind 1 versions are settled later, by
    // dkautl_keep_highest.
    if (filter->kind == 0 && filter->version != 0 && target->version != filter->version)
        return 1;
    if (filter->pattern_count == 0)
        return 0;
    // The text matched is name and extension only, without the version, so patterns must not
    // contain one.
    char16_t text[DKA_NAME_MAX];
    if (dka_get_full_name_low(target, text, 0, DKA_C_NAME | DKA_C_EXT) != DKA_OK)
        return 1;
    const bool skip_type = target->obj_type == DKA_TYPE_OUTSIDE;
    if (patterns_match(filter, text, skip_type))
        return 0;
    // A second try with the name folded to lower case. Only the name is folded, not the pattern:
    // "Main.C" becomes "main.c" and then fits "main.c", while a pattern with capitals has to match
    // in the first try.
    if ((context->flags & DKA_LIST_IGNORE_CASE) || dka_type_keeps_case(target->obj_type)) {
        char16_t lower[DKA_NAME_MAX];
        lower_copy(text, lower);
        if (patterns_match(filter, lower, skip_type))
            return 0;
    }
    (void)folder;
    return 1;
}

// ---- Per-thread listing storage ------------------------------------------------------

struct ListingStorage {
    // Storage behind listings the caller does not own. pool[0] up to pool[used - 1] are in use by
    // the latest listing, and the objects from used onwards wait for reuse. used never exceeds
    // pool.size().
    dka** array = nullptr; // xar of the entries handed out
    std::vector<dka*> pool; // every object this thread ever listed into
    size_t used = 0;
};

// Each thread has its own storage, so listings on different threads do not disturb each other and
// no lock is needed.
ListingStorage& listing_storage()
{
    thread_local ListingStorage s_storage;
    return s_storage;
}

// Ends the life of the thread's previous listing. The objects are recycled but stay in the pool,
// and the array is emptied but kept, so pointers a caller still holds from that listing must no
// longer be used.
void reset_storage(ListingStorage& storage)
{
    for (size_t i = 0; i < storage.used; ++i) {
        if (run_mode_is(DKA_TRACE_RUN_MODE))
            dbg_info_msg("dka_scandir", "Freeing dka at: %x\n", address_word(storage.pool[i]));
        dka_recycle_qor_file(&storage.pool[i]);
    }
    storage.used = 0;
    if (storage.array != nullptr)
        xar_resize(&storage.array, 0);
}

// Without storage the object is newly allocated and will belong to the caller. With storage the
// next pooled object is used, and the pool grows only when all are taken: with 10 objects and used
// at 10, an eleventh is allocated and used becomes 11. Null means allocation failed.
dka* next_entry(ListingStorage* storage)
{
    if (storage == nullptr) {
        dka* object = nullptr;
        dka_alloc_qor_file(&object);
        return object;
    }
    if (storage->used == storage->pool.size()) {
        dka* object = nullptr;
        if (dka_alloc_qor_file(&object) != DKA_OK)
            return nullptr;
        storage->pool.push_back(object);
    }
    return storage->pool[storage->used++];
}

// Undoes the latest next_entry. With storage the entry argument is not looked at, as the object at
// used - 1 is recycled, so this must be called before another entry is taken.
void give_back_entry(ListingStorage* storage, dka* entry)
{
    if (storage == nullptr) {
        dka_free_qor_file(&entry);
        return;
    }
    // The last one handed out is the one dropped.
    dka_recycle_qor_file(&storage->pool[storage->used - 1]);
    --storage->used;
}

// ---- Orders -------------------------------------------------------------------------

// name '.' extension with the object's default case flag.
void name_and_ext(const dka* object, char16_t* out)
{
    if (object->obj_type == DKA_TYPE_DIR) {
        dka_get_name(object, out);
        return;
    }
    dka_get_full_name_low(const_cast<dka*>(object), out, dka_default_case_flag(object), DKA_C_NAME | DKA_C_EXT);
}

// Orders two objects whose names are already equal. If either has a string version, strings are
// compared and a missing one counts as empty. Otherwise the numbers decide: versions 3 and 7 give
// -4, so 3 comes first.
int compare_versions(const dka* a, const dka* b)
{
    char16_t iter_a[DKA_NAME_MAX];
    char16_t iter_b[DKA_NAME_MAX];
    const bool has_a = dka_get_string_wversion(a, iter_a) == DKA_OK;
    const bool has_b = dka_get_string_wversion(b, iter_b) == DKA_OK;
    if (has_a || has_b) {
        if (!has_a)
            iter_a[0] = 0;
        if (!has_b)
            iter_b[0] = 0;
        // The arguments are swapped and the sign is turned, so the two cancel out and the order is
        // still a before b.
        return -ct_wcscmp(iter_b, iter_a);
    }
    return a->version - b->version;
}

// Names first, then versions, so different versions of one name remain separate entries. A result
// of 0 means a true duplicate, which dka_scandir drops from its list.
int compare_with_versions(const void* first, const void* second)
{
    const auto* a = static_cast<const dka*>(first);
    const auto* b = static_cast<const dka*>(second);
    int result = dka_comp_names(a, b);
    if (result == 0)
        result = compare_versions(a, b);
    if (result == 0)
        dbg_info_msg("dkautl_comp_all_versions", "duplicates in file list!");
    return result;
}

// Picks the order for the tree in dka_scandir. That function sets DKA_LIST_ORDER_A for a filter of
// kind 1, so the first test cannot win over dkautl_keep_highest there. The other two orders both
// return what compare_with_versions gives.
btree_compare_fn* order_of(int32_t flags, const DkaDirFilter* filter)
{
    if ((flags & 0x808) == 0x808 && !(flags & DKA_LIST_ORDER_A))
        return dkautl_comp_string_versions;
    if (filter != nullptr && filter->kind == 1)
        return dkautl_keep_highest;
    return dkautl_comp_all_versions;
}

} // namespace

// ---- Orders ---------------------------------------------------------------------------

int dka_comp_names(const dka* a, const dka* b)
{
    // Files sort before folders: a file counts 0 and a folder 1, so file against folder gives -1.
    // Names are compared only between two of the same sort.
    const int dir_a = a->obj_type == DKA_TYPE_DIR ? 1 : 0;
    const int dir_b = b->obj_type == DKA_TYPE_DIR ? 1 : 0;
    if (dir_a != dir_b)
        return dir_a - dir_b;
    char16_t text_a[DKA_NAME_MAX];
    char16_t text_b[DKA_NAME_MAX];
    name_and_ext(a, text_a);
    name_and_ext(b, text_b);
    return ct_wcscmp(text_a, text_b);
}

int dkautl_comp_all_versions(const void* a, const void* b)
{
    return compare_with_versions(a, b);
}

int dkautl_comp_string_versions(const void* a, const void* b)
{
    return compare_with_versions(a, b);
}

// A compare function with a side effect: when names are equal it merges the added object into the
// kept one and reports them equal. The kept object must be the first argument and the added one
// the second, and both get written to despite the const parameters.
int dkautl_keep_highest(const void* kept_arg, const void* added_arg)
{
    auto* kept = static_cast<dka*>(const_cast<void*>(kept_arg));
    auto* added = static_cast<dka*>(const_cast<void*>(added_arg));
    const int result = dka_comp_names(kept, added);
    if (result != 0)
        return result;
    // With version 3 kept and 7 added, the kept object becomes version 7. An equal or lower
    // version changes nothing. The version plays no part in this order, so changing it inside the
    // tree does not disturb the sorting.
    if (added->version > kept->version) {
        kept->version = added->version;
        // The kept object's own slots are freed before it takes over the others. The added object
        // then lets go of them, because dka_scandir gives it back right after and the slots must
        // not have two owners.
        dataslot_free_all(&kept->slots);
        kept->slots = added->slots;
        added->slots = nullptr;
    }
    return 0;
}

// ---- Filters -----------------------------------------------------------------------------

int32_t dka_build_dir_filter(const char16_t* list, int32_t kind, int32_t version, DkaDirFilter** out)
{
    // Splits a comma-separated list into patterns. On success the caller owns the filter and
    // releases it with dka_free_dir_filter; on failure after the argument check *out is null.
    if (out == nullptr)
        return DKA_BAD_ARGUMENT;
    *out = nullptr;
    auto* filter = static_cast<DkaDirFilter*>(getmem_null(sizeof(DkaDirFilter)));
    if (filter == nullptr)
        return DKA_NO_MEMORY;
    filter->kind = kind;
    filter->version = version;
    // These lists leave the filter without patterns, and filter_match reads a pattern_count of 0
    // as every name fits. Kind and version still apply.
    const bool everything = list == nullptr || list[0] == 0 || ct_wcscmp(list, u"*") == 0 ||
                            ct_wcscmp(list, u"Select Dir") == 0;
    if (!everything) {
        const int32_t length = dka_wide_length(list);
        if (length >= DKA_DIR_FILTER_LIST_MAX) {
            freemem(filter);
            return DKA_NO_MEMORY;
        }
        // One more than the number of commas is an upper bound, since empty items are skipped:
        // "*.c,,lib.a" reserves 3 places and fills 2.
        int32_t items = 1;
        for (int32_t i = 0; i < length; ++i)
            items += list[i] == u',' ? 1 : 0;
        filter->patterns = static_cast<char16_t**>(getmem_null(sizeof(char16_t*) * items));
        filter->names_type = static_cast<int32_t*>(getmem_null(sizeof(int32_t) * items));
        if (filter->patterns == nullptr || filter->names_type == nullptr) {
            dka_free_dir_filter(&filter);
            return DKA_NO_MEMORY;
        }
        // Each round takes the text from start up to the next comma or the end. For "a,b" with
        // length 3, start goes 0, 2, 4 and the loop ends.
        for (int32_t start = 0; start <= length;) {
            int32_t end = start;
            while (end < length && list[end] != u',')
                ++end;
            int32_t n = end - start;
            if (n > 0) {
                auto* pattern = static_cast<char16_t*>(getmem_null(sizeof(char16_t) * (n + 1)));
                if (pattern == nullptr) {
                    // Frees the patterns stored so far. pattern_count is raised only once a
                    // pattern is in place, so it is right for a half-built filter too.
                    dka_free_dir_filter(&filter);
                    return DKA_NO_MEMORY;
                }
                std::memcpy(pattern, list + start, sizeof(char16_t) * n);
                const char16_t* dot = ct_wcschr(pattern, u'.');
                int32_t names_type = 0;
                if (dot != nullptr) {
                    // In a pattern with a dot one trailing star is cut off, so "*.c*" is stored as
                    // "*.c". This has to come before the extension lookup, which would otherwise
                    // see "c*".
                    if (pattern[n - 1] == u'*')
                        pattern[--n] = 0;
                    names_type = dot[1] != 0 && obj_type_of_wext(dot + 1) >= 0 ? 1 : 0;
                }
                // Both arrays are filled at the same index and the count moves once, which keeps
                // each names_type flag beside its pattern.
                filter->patterns[filter->pattern_count] = pattern;
                filter->names_type[filter->pattern_count++] = names_type;
            }
            start = end + 1;
        }
    }
    *out = filter;
    return DKA_OK;
}

// Accepts null and an already released filter, and sets the caller's pointer to null, so a second
// call does nothing.
void dka_free_dir_filter(DkaDirFilter** filter)
{
    if (filter == nullptr || *filter == nullptr)
        return;
    for (int32_t i = 0; i < (*filter)->pattern_count; ++i)
        freemem((*filter)->patterns[i]);
    freemem((*filter)->patterns);
    freemem((*filter)->names_type);
    freemem(*filter);
    *filter = nullptr;
}

// ---- Opening and reading ---------------------------------------------------------------

int32_t dka_open_dir_subset(dka* directory, const char16_t* pattern, void* data, int32_t flags)
{
    if (!dka_valid(directory) || !dka_is_dir(directory))
        return DKA_INVALID;
    // A folder object holds one listing at a time, so one that is already open is turned down and
    // has to be closed first.
    if (dka_is_reachable(directory) != 1 || dka_is_open(directory))
        return DKA_CANNOT_OPEN;
    // The location string built further down is also the key for the folder cache, so the path is
    // made full before anything else happens.
    if (!dka_is_full_path(directory) && dka_make_full(directory) != DKA_OK)
        return DKA_CANNOT_OPEN;
    dka* alternate = nullptr;
    // The callbacks run before the stream exists, so a refusal can return at once with nothing to
    // clean up.
    const int32_t refused = before_dir_open(directory, flags, &alternate);
    if (refused != 0)
        return refused;
    directory->stream = new_stream();
    if (directory->stream == nullptr)
        return DKA_NO_MEMORY;
    if (alternate != nullptr) {
        // The alternate goes through the whole open itself, its own callbacks and cache lookup
        // included. The after-open callbacks therefore run for the alternate and not again for
        // this folder.
        const int32_t result = dka_open_dir_subset(alternate, pattern, data, flags);
        if (result != DKA_OK) {
            dbg_info_msg("dka_open_dir_subset", "alt_dir failed %d", result);
            dka_free_qor_file(&alternate);
            drop_stream(directory);
            return result;
        }
        // The open alternate now hangs on this folder's stream, and DKA_F_SUBSTITUTE marks that
        // file holds another folder object.
        directory->stream->file = alternate;
        directory->flags |= DKA_F_SUBSTITUTE | DKA_F_OPEN;
        return DKA_OK;
    }
    // When the location type answers nonzero the pattern is dropped and the whole folder is read.
    // The open then also counts as a full listing for the cache.
    if (pattern != nullptr && dkaloc_call_F(directory, DkaDirCanOpenSubset) != 0)
        pattern = nullptr;
    char16_t location[DKA_NAME_MAX];
    location[0] = 0;
    if (dka_get_location_string(directory, location, nullptr) != DKA_OK) {
        drop_stream(directory);
        return DKA_BAD_FORM;
    }
    dka* cached = nullptr;
    const int32_t answered = dka_dir_from_cache(location, &cached, nullptr, 0, directory, 0);
    const int tid = static_cast<int>(plat_current_thread_id());
    if (cached != nullptr) {
        // A cached listing is borrowed only when it has the same location type as this folder. The
        // stream then shares the cached file pointer, and the flag records that it is not this
        // folder's own.
        if (cached->loc_type == directory->loc_type) {
            directory->stream->file = cached->stream->file;
            directory->flags |= DKA_F_BORROWED_LISTING;
            if (dka_dir_cache_debug())
                ct_printf("dir_cache> t%d opening %ws from cache\n", tid, location);
        } else {
            if (dka_dir_cache_debug())
                ct_printf("dir_cache> different locations %d != %d\n", cached->loc_type, directory->loc_type);
            // The cached listing is not used after all, so its lent mark is taken off again and
            // the open goes on as if nothing had been found.
            cached->flags &= ~DKA_F_LENT_LISTING;
            cached = nullptr;
        }
    } else if (answered && dka_dir_cache_debug()) {
        ct_printf("dir_cache> %ws not cachable \n", location);
    }
    if (cached == nullptr && dka_dir_cache_debug())
        ct_printf("dir_cache> t%d opening %ws the hard way %s%ws\n", tid, location, pattern != nullptr ? "looking for " : "",
                  pattern != nullptr ? pattern : u"");
    // Called for a borrowed listing as well; stream->file is then already set when the call is
    // made.
    int32_t result = dkaloc_call_FLPPPI(directory, DkaDirOpen, location, const_cast<char16_t*>(pattern), data, flags);
    // This answer counts as a successful open without a pattern. Clearing the pattern lets the
    // listing qualify for the cache below.
    if (result == 22) {
        result = DKA_OK;
        pattern = nullptr;
    }
    // DKA_NO_WATCH is also a success. The cache is told the exact result, while the caller just
    // sees DKA_OK.
    if (result == DKA_OK || result == DKA_NO_WATCH) {
        if (directory->stream->file == nullptr) {
            directory->flags &= ~DKA_F_BORROWED_LISTING;
            drop_stream(directory);
            return DKA_FAILED;
        }
        directory->flags |= DKA_F_OPEN;
        dka_count_remote_open(directory);
        // Only a listing opened without a pattern may be cached, because a subset would later be
        // taken for the whole folder. If the cache gave an answer earlier, nothing is added.
        if (!answered && pattern == nullptr)
            dka_add_dir_to_cache(location, directory, result);
        after_dir_open(directory, flags);
        return DKA_OK;
    }
    // A borrowed listing goes back to the cache before the stream is dropped, since the stream
    // holds the pointer to it.
    if (directory->flags & DKA_F_BORROWED_LISTING) {
        directory->flags &= ~DKA_F_BORROWED_LISTING;
        dka_dir_cache_hand_back(directory);
    }
    drop_stream(directory);
    return result;
}

// Opens the whole folder, files and folders, with no pattern and no extra data.
int32_t dka_open_dir(dka* directory)
{
    return dka_open_dir_subset(directory, nullptr, nullptr, DKA_LIST_FILES | DKA_LIST_DIRS);
}

// Turns an entry as read into a complete object: it gets a location, a type, and for a folder the
// path form other folder objects use.
int32_t dka_dir_entry_fixup(dka* directory, dka* entry, int32_t flags)
{
    if (!dka_valid(directory) || !dka_valid(entry))
        return DKA_INVALID;
    if (flags & DKA_LIST_INSTANCES)
        dka_detect_instance(entry);
    int32_t result = DKA_OK;
    const uint32_t hidden = entry->flags & DKA_F_HIDDEN; // resolving re-parses the name
    if (!dka_has_location(entry, nullptr)) {
        // The entry is a bare name of the folder: it takes the folder's
        // location as it is (no re-parse, no question to the file system).
        result = dka_copy_location(directory, entry) == DKA_OK ? DKA_OK : DKA_FAILED;
        if (result == DKA_OK && entry->obj_type == DKA_TYPE_UNKNOWN)
            dka_redrive_obj_type(entry, DKA_FOLDER_FILE, DKA_TYPE_UNKNOWN);
    }
    if (result == DKA_OK && dka_is_dir(entry) && dka_has_name(entry)) {
        // A folder entry names its own location, as any directory object does.
        char16_t name[DKA_NAME_MAX];
        const int32_t path_length = dka_get_component_length(entry, DKA_LOC3);
        const int32_t name_length = dka_get_component_length(entry, DKA_NAME);
        // If the joined path and its final slash do not fit in DKA_NAME_MAX, the entry keeps its
        // name as a separate component.
        if (path_length + name_length + 1 < DKA_NAME_MAX) {
            // With path "a/b/" and name "sub" the buffer gets 4 + 3 + 1 = 8 characters,
            // "a/b/sub/". It is built aside first because the source lies in entry->name, which
            // the calls below change. No terminating zero is written, as the length is passed
            // along.
            std::memcpy(name, entry->name + entry->ranges[DKA_LOC3].start, sizeof(char16_t) * path_length);
            std::memcpy(name + path_length, entry->name + entry->ranges[DKA_NAME].start,
                        sizeof(char16_t) * name_length);
            name[path_length + name_length] = u'/';
            dka_set_component(entry, DKA_NAME, nullptr, 0);
            dka_set_component(entry, DKA_EXT, nullptr, 0);
            dka_set_component(entry, DKA_LOC3, name, path_length + name_length + 1);
        }
    }
    entry->flags |= hidden;
    dka_set_keep_case(entry, 1);
    return result;
}

// Reads one entry without any filter. The folder must be open, and any result other than DKA_OK is
// passed on unchanged, so callers loop until the first one.
int32_t dka_read_dir_entry(dka* directory, dka* entry)
{
    if (!dka_valid(directory) || !dka_is_dir(directory) || !dka_valid(entry))
        return DKA_INVALID;
    if (!dka_is_open(directory))
        return DKA_NOT_OPEN;
    int32_t result =
        dkaloc_call_FLPPPI(directory, DkaDirReadNext, entry, nullptr, nullptr, DKA_LIST_FILES | DKA_LIST_DIRS);
    if (result != DKA_OK)
        return result;
    if (!dka_has_location(entry, nullptr)) {
        // Resetting the type to unknown makes the fixup work it out again from the name. A folder
        // keeps its type, because the fixup relies on it to build the path.
        entry->obj_type = entry->obj_type == DKA_TYPE_DIR ? DKA_TYPE_DIR : DKA_TYPE_UNKNOWN;
        dka_dir_entry_fixup(directory, entry, 0);
    }
    dka_set_keep_case(entry, 1);
    return DKA_OK;
}

// Starts an open folder again from its first entry by repeating the open call without a location.
// The stream and the open flag stay as they are.
int32_t dka_restart_dir(dka* directory)
{
    if (!dka_valid(directory) || !dka_is_dir(directory))
        return DKA_INVALID;
    if (!dka_is_open(directory))
        return DKA_NOT_OPEN;
    const int32_t result = dkaloc_call_FLPPPI(directory, DkaDirOpen, nullptr, nullptr, nullptr, 0);
    return result == DKA_OK || result == DKA_NO_WATCH ? DKA_OK : result;
}

// ---- Listing into an array ----------------------------------------------------------------

int32_t dka_scandir(dka* directory, int32_t flags, DkaDirFilter* filter, void* details, int32_t* count,
                    dka*** entries)
{
    if (count == nullptr || entries == nullptr)
        return DKA_BAD_ARGUMENT;
    *count = 0;
    *entries = nullptr;
    // For locations that use an instance index the flag is cleared, so the fixup does not run
    // instance detection on each entry.
    if ((flags & DKA_LIST_INSTANCES) && dka_loc_uses_inst_index(directory))
        flags &= ~DKA_LIST_INSTANCES;
    flags |= DKA_LIST_FOLDER_BIT | DKA_LIST_PARSE_INTO_ENTRY;
    // Kind 1 keeps one entry per name, and that merging happens in the tree's compare function.
    // This flag makes sure the tree is created even when no sorting was asked for.
    if (filter != nullptr && filter->kind == 1)
        flags |= DKA_LIST_ORDER_A;
    if (!dka_loc_is_case_sensitive(directory))
        flags |= DKA_LIST_IGNORE_CASE;
    if (dka_open_dir_subset(directory, nullptr, details, flags) != DKA_OK)
        return DKA_CANNOT_OPEN;

    // Stays null when the caller owns the result, and next_entry and give_back_entry then allocate
    // and free single objects. Otherwise entries and array belong to the thread and last until its
    // next such listing.
    ListingStorage* storage = nullptr;
    dka** array = nullptr;
    if (!(flags & DKA_LIST_CALLER_OWNS)) {
        storage = &listing_storage();
        reset_storage(*storage);
        if (storage->array == nullptr)
            storage->array = static_cast<dka**>(xar_alloc(0, sizeof(dka*), 64));
        array = storage->array;
    } else {
        array = static_cast<dka**>(xar_alloc(0, sizeof(dka*), 64));
    }
    if (array == nullptr) {
        if (!(flags & DKA_LIST_LEAVE_OPEN))
            dka_close(directory);
        return DKA_NO_MEMORY;
    }
    btree* set = nullptr;
    btree_compare_fn* order = nullptr;
    // DKA_LIST_ORDER_A without DKA_LIST_SORTED uses the tree only to drop duplicates, and the
    // array stays in reading order.
    if (flags & (DKA_LIST_SORTED | DKA_LIST_ORDER_A)) {
        set = btree_create(0);
        order = order_of(flags, filter);
    }
    int32_t result = DKA_OK;
    for (;;) {
        dka* entry = next_entry(storage);
        if (entry == nullptr)
            break;
        MatchContext context{filter, flags, entry};
        const int32_t read = dkaloc_call_FLPPPI(directory, DkaDirReadNext, entry,
                                                reinterpret_cast<void*>(filter_match), &context, flags);
        // The entry was taken before it was known whether anything was left to read, so it goes
        // back here when the read brings nothing.
        if (read != DKA_OK) {
            give_back_entry(storage, entry);
            break;
        }
        dka_dir_entry_fixup(directory, entry, flags);
        // A null answer means an equal entry is already listed. With dkautl_keep_highest that
        // entry has by now taken over the higher version, so the new object can be given back.
        if (set != nullptr && btree_add(set, entry, order) == nullptr) {
            give_back_entry(storage, entry);
            continue;
        }
        if (run_mode_is(DKA_TRACE_RUN_MODE))
            dbg_info_msg("dka_scandir", "Created new dka at: %x\n", address_word(entry));
        // Appending may move the array, so array is the current pointer and storage->array is out
        // of date until it is set again after the loop.
        xar_append(&array, 1, &entry);
    }
    if (!(flags & DKA_LIST_LEAVE_OPEN))
        dka_close(directory);
    const int32_t n = xar_count(&array);
    // The same entries are written back over the array in tree order. Each appended entry was also
    // added to the tree, so both should count n; fewer nodes than n is reported as DKA_FAILED.
    if (set != nullptr && (flags & DKA_LIST_SORTED)) {
        int32_t at = 0;
        for (btree_node* node = next_btree_node(set, nullptr, 0); node != nullptr && at < n;
             node = next_btree_node(set, node, 0))
            array[at++] = static_cast<dka*>(node->key);
        if (at < n) {
            dbg_info_msg("dka_scandir", "error in red black tree");
            result = DKA_FAILED;
        }
    }
    btree_free(&set);
    // Stores the possibly moved array, so the next listing on this thread empties and reuses the
    // right block.
    if (storage != nullptr)
        storage->array = array;
    if (flags & DKA_LIST_PRINT) {
        ct_printf("\nA list of %d entries from dka_scandir():\n", n);
        ct_printf("----------------------------------------\n");
        for (int32_t i = 0; i < n; ++i)
            dka_print(array[i], dka_cur_dir_object());
    }
    *count = n;
    *entries = array;
    return result;
}

// Builds a filter for one listing and frees it afterwards. Version 0 means any version is
// accepted, and kind 1 leaves one entry per name. If the filter cannot be built, count and entries
// are left untouched.
int32_t dka_scandir_filtered(dka* directory, int32_t flags, const char16_t* list, int32_t* count, dka*** entries,
                             int32_t kind)
{
    DkaDirFilter* filter = nullptr;
    const int32_t built = dka_build_dir_filter(list, kind, 0, &filter);
    if (built != DKA_OK)
        return built;
    const int32_t result = dka_scandir(directory, flags, filter, nullptr, count, entries);
    dka_free_dir_filter(&filter);
    return result;
}
