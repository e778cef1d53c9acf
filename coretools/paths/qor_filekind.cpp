// The foreign part test, its per-path cache and the internal-name hooks.
#include "coretools/paths/qor_filekind.h"

#include "coretools/services/ct_btree.h"
#include "coretools/services/ct_case.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_types.h"
#include "coretools/paths/qor_filenames.h"
#include "coretools/services/qor_registry.h"
#include "coretools/paths/qor_search.h"
#include "coretools/paths/qor_search_paths.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/memmgr.h"

#include <atomic>
#include <cstring>

// Decides whether a file object is a foreign part, from cheap tests to costly ones: type and
// extension, the real object behind an internal name, the cache, two stored properties, and last
// the first bytes of the file. A firm answer is kept on the object as a mark, with a changed type
// when it is yes, and usually in a process-wide tree under a mutex. Entries are not removed here,
// so a found text can be used after the lock is released. Further functions forward to hooks
// looked up by name, with fixed answers when nothing is bound.
struct FileTypeCache {
    btree* tree; // keys: getmem blocks "path\0text"
    thrMutex* lock;
};

namespace {

constexpr int32_t PROPERTY_AUTHOR = 1;
constexpr int32_t PROPERTY_FILE_KIND = 17;
constexpr int32_t SIGNATURE_BYTES = 8;

const unsigned char SIGNATURES[][SIGNATURE_BYTES] = {
    {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1},
    {0x0D, 0x01, 'U', 'G', 'I', 'I', ' ', ' '},
    {0x01, 0x0D, 'U', 'G', 'I', 'I', ' ', ' '},
    {'S', 'P', 'L', 'M', 'S', 'S', 'T', 'R'},
};


int compare_paths(const void* first, const void* second)
{
    // strcmp stops at the first zero, so only the path half of a "path\0text" key is compared and
    // a bare path can be used for the search.
    return std::strcmp(static_cast<const char*>(first), static_cast<const char*>(second));
}

// -1 undecided, else the answer.
int32_t quick_rule(dka* object)
{
    if (!dka_is_valid(object))
        return 0;
    const int32_t type = dka_get_obj_type(object);
    // Must come before the mark test: is_ug_file also marks objects it found to be foreign, and
    // those have to keep answering 1.
    if (type == QOR_FOREIGN_PART_TYPE)
        return 1;
    // Marked without the foreign type means an earlier test ended in no.
    if (dka_is_file_kind_marked(object))
        return 0;
    if (type == DKA_TYPE_OUTSIDE) {
        char16_t ext[DKA_NAME_MAX];
        if (dka_get_component(object, DKA_EXT, ext) != DKA_OK)
            return 0;
        char16_t upper[DKA_NAME_MAX * 3];
        ct_wcs_toupper(ext, upper);
        // Of the outside files only those with the extension prt, in any letter case, are worth
        // opening.
        return ct_wcscmp(upper, u"PRT") == 0 ? -1 : 0;
    }
    return type == 2 ? -1 : 0;
}

void set_foreign(dka* object)
{
    dka_put_obj_type_keep_ext(object, QOR_FOREIGN_PART_TYPE);
}

template <typename Fn>
Fn* bound_function(const char* name)
{
    // The cast is unchecked, so Fn must match the signature of the function registered under this
    // name.
    return qor_is_bound(name) ? reinterpret_cast<Fn*>(reinterpret_cast<void (*)()>(qor_call(name))) : nullptr;
}

// The hook bound under name, looked up once. Threads that ask first at the
// same time may each look it up; they find the same function, and none
// takes the lookup as done before its result is kept.
template <typename Fn>
Fn* hook(const char* name, std::atomic<Fn*>* kept, std::atomic<bool>* looked)
{
    // Pairs with the release store below: a thread that sees true also sees the function stored
    // before it, so the relaxed load is enough.
    if (looked->load(std::memory_order_acquire))
        return kept->load(std::memory_order_relaxed);
    Fn* function = bound_function<Fn>(name);
    // A null is kept as well, so a function bound after the first lookup is not noticed.
    kept->store(function, std::memory_order_relaxed);
    looked->store(true, std::memory_order_release);
    return function;
}

// The default search for a file without location (PDM_WORKSPACE set):
// 1 with its full path in found.
bool found_along_default_search(dka* object, char16_t* found)
{
    char16_t name[DKA_NAME_MAX];
    if (dka_get_full_name(object, name) != DKA_OK)
        return false;
    int32_t type = dka_get_obj_type(object);
    // The listed types are searched as type 0; others, such as -5, are passed on unchanged.
    if (type == -10 || type == -6 || type == -4 || type == -3 || type == -2 || type == -1)
        type = 0;
    search_info* search = search_op_begin(0);
    if (search == nullptr)
        return false;
    search_op_dont_return_iname(search);
    const int32_t result = qor_search_object(type, name, found, &search);
    search_op_end(&search);
    // Only 1 counts as found; other results leave the file undecided for the caller.
    return result == 1;
}

} // namespace

// ---- The cache ------------------------------------------------------------------------

FileTypeCache* file_type_cache_new()
{
    FileTypeCache* cache = static_cast<FileTypeCache*>(getmem(sizeof(FileTypeCache)));
    // A null cache is allowed: find and add both answer "nothing" for it, and files are then
    // tested without a cache.
    if (cache == nullptr)
        return nullptr;
    cache->tree = btree_create(0);
    cache->lock = thrCreateMutex();
    return cache;
}

const char* file_type_cache_find(FileTypeCache* cache, const char* path)
{
    if (cache == nullptr || path == nullptr)
        return nullptr;
    // The guard covers the search only. The returned text lies inside the stored key, so the
    // caller must neither free nor change it.
    thrMutexGuard guard(cache->lock);
    const btree_node* node = find_in_btree(cache->tree, path, compare_paths);
    if (node == nullptr)
        return nullptr;
    const char* key = static_cast<const char*>(node->key);
    // Skips the path and its zero: in "a\0UG" the text starts at offset 2.
    return key + std::strlen(key) + 1;
}

int32_t file_type_cache_add(FileTypeCache* cache, const char* path, const char* text)
{
    if (cache == nullptr || path == nullptr || text == nullptr)
        return 0;
    const size_t path_length = std::strlen(path);
    const size_t text_length = std::strlen(text);
    // The 2 covers both terminators: an 8-character path with "UG" takes 12 bytes.
    char* key = static_cast<char*>(getmem(path_length + text_length + 2));
    if (key == nullptr)
        return 0;
    std::memcpy(key, path, path_length + 1);
    std::memcpy(key + path_length + 1, text, text_length + 1);
    // The block is filled before the lock is taken, which keeps the locked part short.
    thrMutexGuard guard(cache->lock);
    if (btree_add(cache->tree, key, compare_paths) == nullptr) {
        // The tree did not take the block, so it is still owned here.
        freemem(key);
        return 0;
    }
    return 1;
}

// ---- The test -------------------------------------------------------------------------

int32_t dka_ug_signature(dka* object, int32_t* opened)
{
    // Tells a file that could not be opened from one that was opened and did not match. is_ug_file
    // keeps a no only in the second case.
    if (opened != nullptr)
        *opened = 0;
    if (!dka_is_valid(object) || dka_fopen_str(object, DKA_VERSION_AS_NAMED, "rb") != DKA_OK)
        return 0;
    if (opened != nullptr)
        *opened = 1;
    unsigned char head[SIGNATURE_BYTES] = {};
    int32_t got = 0;
    // A file shorter than eight bytes fails on the count and is a no, although opened is 1.
    const bool read = dka_read_file(object, SIGNATURE_BYTES, &got, reinterpret_cast<char*>(head)) == DKA_OK &&
                      got == SIGNATURE_BYTES;
    // Closed before the read is judged, so both outcomes release the file.
    dka_close(object);
    if (!read)
        return 0;
    for (const auto& signature : SIGNATURES)
        if (std::memcmp(head, signature, SIGNATURE_BYTES) == 0)
            return 1;
    return 0;
}

// Besides the answer, known receives 1 when a property or the opened file gave it, 0 when it came
// from the cache or the file could not be opened, and -1 when the function returned before that
// stage.
int32_t is_ug_file(dka* object, int32_t* known)
{
    static const char* const name = "is_ug_file";
    if (known != nullptr)
        *known = -1;
    const int32_t quick = quick_rule(object);
    if (quick >= 0)
        return quick;
    if (dka_is_loc_type(object, DKA_LOC_BREVLOCK)) {
        // The mark lets quick_rule answer the next call at once.
        dka_set_file_kind_mark(object, 1);
        return 0;
    }
    dka* real = nullptr;
    dka* examined = nullptr;
    // 0 means that a real object was delivered. With no hook bound the call returns 1, and the
    // object itself is examined.
    if (dkainame_get_real_dka(object, &real) == 0 && real != nullptr) {
        const int32_t answer = quick_rule(real);
        if (answer == 0) {
            dka_set_file_kind_mark(object, 1);
            dka_free_qor_file(&real);
            return 0;
        }
        if (answer == 1) {
            // The answer found for the real object is carried over to the caller's object, type
            // first and then mark.
            set_foreign(object);
            dka_set_file_kind_mark(object, 1);
            dka_free_qor_file(&real);
            return 1;
        }
        // Ownership moves to examined, which the exits below free.
        examined = real;
    } else {
        // A copy, because the steps below change type, location and name, and the caller's object
        // must not follow them.
        examined = dka_clone(object);
    }
    if (examined == nullptr)
        return 0;
    set_foreign(examined);
    dka_remove_inst(examined, nullptr, 1);
    int32_t result = 0;
    int32_t source_known = 0;
    bool decided = false; // from the location, the cache or an opened file
    bool cacheable = false;
    char path[DKA_LONG_NAME_MAX];
    // Only a bare name is searched for, and only with PDM_WORKSPACE set.
    if (!dka_has_location(examined, nullptr) && qor_search_component_get(u"PDM_WORKSPACE") != nullptr) {
        char16_t found[DKA_NAME_MAX];
        if (!found_along_default_search(examined, found) || dka_w_parse_to_qor_file(examined, found) != DKA_OK) {
            // Neither marked nor cached, so a later call searches again.
            dka_free_qor_file(&examined);
            return 0;
        }
        // The type is set again because the parse has just filled the object anew.
        set_foreign(examined);
    }
    // The full path becomes the cache key; a relative one would mean different files in different
    // directories.
    if (dka_make_full(examined) != DKA_OK) {
        char text[DKA_LONG_NAME_MAX];
        if (dka_get_full_name_str(examined, text) != DKA_OK)
            std::strcpy(text, "<ERROR>");
        dbg_err_crash(name, "can't get absolute path for %s", text);
        dka_free_qor_file(&examined);
        return 0;
    }
    {
        dka* unversioned = dka_clone(examined);
        char full[DKA_NAME_MAX];
        // Version 0 and lower case make versions 2 and 5 of a file, and its other spellings, share
        // one cache entry. The change is made on a clone because examined is still needed with its
        // own version.
        const bool named = unversioned != nullptr && dka_put_version(unversioned, 0) == DKA_OK &&
                           dka_get_full_name_str(unversioned, full) == DKA_OK;
        dka_free_qor_file(&unversioned);
        if (!named) {
            dbg_err_crash(name, "can't get full name");
            dka_free_qor_file(&examined);
            return 0;
        }
        ct_str_tolower(full, path);
    }
    // Made on first use, once, whichever thread comes first.
    static FileTypeCache* const s_cache = file_type_cache_new();
    const char* cached = file_type_cache_find(s_cache, path);
    char16_t property[DKA_NAME_MAX] = {};
    // cacheable stays false here, as the entry already exists.
    if (cached != nullptr) {
        result = std::strcmp(cached, "UG") == 0;
        decided = true;
    } else if (dka_get_property(examined, PROPERTY_AUTHOR, property) == DKA_OK && property[0] != 0) {
        char text[DKA_NAME_MAX * 4];
        // An author property settles the matter alone: a text that maps to another author, or to
        // none, is a no without looking at file kind or content.
        result = ct_wstostr(text, property) != nullptr && string_to_author(text) == QOR_FOREIGN_AUTHOR;
        decided = cacheable = true;
        source_known = 1;
    } else {
        // Cleared so that leftover text from the first read cannot pass as a file kind.
        property[0] = 0;
        if (dka_get_property(examined, PROPERTY_FILE_KIND, property) != DKA_OK || property[0] == 0) {
            int32_t opened = 0;
            result = dka_ug_signature(examined, &opened);
            // When the file could not be opened the answer is 0 for this call only, and the next
            // call tries again.
            decided = cacheable = opened != 0;
            source_known = opened;
        } else {
            result = ct_wcscmp(property, u"UG") == 0;
            decided = cacheable = true;
            source_known = 1;
        }
    }
    if (result)
        set_foreign(object);
    if (decided) {
        if (cacheable)
            file_type_cache_add(s_cache, path, result ? "UG" : "NOT UG");
        // Set for yes and no alike; together with the type set above it gives quick_rule the same
        // answer next time.
        dka_set_file_kind_mark(object, 1);
    }
    if (known != nullptr)
        *known = source_known;
    dka_free_qor_file(&examined);
    return result;
}

int32_t dka_is_ug_file(dka* object)
{
    return is_ug_file(object, nullptr);
}

int32_t qor_path_is_ug_file(const char16_t* path)
{
    // The object is temporary, so of the result only the cache entry outlives the call.
    dka* object = path != nullptr ? dka_new_file_from_wpath(path) : nullptr;
    if (object == nullptr)
        return 0;
    const int32_t result = is_ug_file(object, nullptr);
    dka_free_qor_file(&object);
    return result;
}

int32_t qor_path_ug_signature(const char16_t* path)
{
    dka* object = path != nullptr ? dka_new_file_from_wpath(path) : nullptr;
    if (object == nullptr)
        return 0;
    // Looks at the content directly, past type, properties and cache.
    const int32_t result = dka_ug_signature(object, nullptr);
    dka_free_qor_file(&object);
    return result;
}

int32_t dka_is_model_or_ug(dka* object)
{
    // The type alone may answer, which saves opening the file. Otherwise is_ug_file can change the
    // object's type and mark.
    if (obj_type_is_foreign_model(dka_get_obj_type(object)))
        return 1;
    return is_ug_file(object, nullptr) ? 1 : 0;
}

// ---- Hooks ------------------------------------------------------------------------------

namespace {

using InternalNameFn = int32_t(dka*, dka*);
using RealDkaFn = int32_t(dka*, dka**);
using IsInternalFn = int32_t(const char16_t*);
using ShouldUseFn = int32_t(const char16_t*, int32_t);
using ComponentsFn = int32_t(const char16_t*, char16_t*, char16_t*, char16_t*, char16_t*);
using RealNameFn = int32_t(const char16_t*, char16_t*, int32_t, int32_t, int32_t);

std::atomic<InternalNameFn*> s_internal_name{nullptr};
std::atomic<bool> s_internal_name_looked{false};
std::atomic<RealDkaFn*> s_real_dka{nullptr};
std::atomic<bool> s_real_dka_looked{false};
std::atomic<ShouldUseFn*> s_should_use{nullptr};
std::atomic<bool> s_should_use_looked{false};
std::atomic<ComponentsFn*> s_components{nullptr};
std::atomic<bool> s_components_looked{false};
std::atomic<RealNameFn*> s_real_name{nullptr};
std::atomic<bool> s_real_name_looked{false};
// Has no flag beside it, because null here means "ask again" and not "looked up, nothing there".
std::atomic<IsInternalFn*> s_is_internal{nullptr};

} // namespace

int32_t dkainame_get_internal_name_dka(dka* object, dka* result)
{
    InternalNameFn* function = hook("dkainame_get_internal_name_dka", &s_internal_name, &s_internal_name_looked);
    return function != nullptr ? function(object, result) : 0;
}

int32_t dkainame_get_real_dka(dka* object, dka** result)
{
    RealDkaFn* function = hook("dkainame_get_real_dka", &s_real_dka, &s_real_dka_looked);
    // The unbound answer is 1, unlike the 0 of the other hooks, because is_ug_file reads 0 as
    // success and would then expect an object.
    return function != nullptr ? function(object, result) : 1;
}

// Threads arriving together may each look up and store the function. Only a non-null one is kept,
// so a hook bound late still takes effect.
int32_t qor_is_orvo_internal_name(const char16_t* name)
{
    // Retried on every call while nothing is bound.
    IsInternalFn* function = s_is_internal.load(std::memory_order_acquire);
    if (function == nullptr) {
        function = bound_function<IsInternalFn>("is_orvo_internal_name");
        if (function != nullptr)
            s_is_internal.store(function, std::memory_order_release);
    }
    return function != nullptr ? function(name) : 0;
}

int32_t qor_should_use_orvo_internal_name(const char16_t* path, int32_t flag)
{
    ShouldUseFn* function = hook("should_use_orvo_internal_name", &s_should_use, &s_should_use_looked);
    return function != nullptr ? function(path, flag) : 0;
}

int32_t qor_get_real_name_components_from_iname(const char16_t* name, char16_t* directory, char16_t* full_name,
                                                char16_t* base, char16_t* extension)
{
    ComponentsFn* function = hook("get_real_name_components_from_iname", &s_components, &s_components_looked);
    return function != nullptr ? function(name, directory, full_name, base, extension) : 0;
}

int32_t qor_get_real_name_from_iname_w_case(const char16_t* name, char16_t* result, int32_t size, int32_t flag,
                                            int32_t keep_case)
{
    RealNameFn* function = hook("get_real_name_from_iname_w_case", &s_real_name, &s_real_name_looked);
    return function != nullptr ? function(name, result, size, flag, keep_case) : 0;
}

int32_t qor_is_default_location(const char16_t* text)
{
    if (text == nullptr || text[0] == 0)
        return 1;
    if (ct_wcsnicmp(text, u"default", 7) != 0)
        return 0;
    // Seven characters have matched, so index 7 is at most the terminator. "Default/x" is
    // accepted, "defaults" is not.
    return text[7] == 0 || text[7] == u'/' || text[7] == u'\\';
}

uint32_t qor_foreign_model_msg()
{
    // The parts are packed as 14 * 2^20 + 69 * 2^12 + 78, with 69 the code of 'E'.
    return 14962766u; // file 14, 'E', number 78
}

int32_t qor_style_hook_flag()
{
    return 0;
}

int32_t qor_style_hook_transform(dka*, dka*)
{
    // Neither object is touched; the fixed code tells the caller that no hook did any work.
    return QOR_HOOK_EMPTY;
}

int32_t qor_style_hook_release(dka*)
{
    return QOR_HOOK_EMPTY;
}
