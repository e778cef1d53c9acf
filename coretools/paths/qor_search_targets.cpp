// Search operations: their life, targets and the recording of matches.
#include "coretools/paths/qor_search.h"

#include "coretools/services/ct_case.h"
#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_types.h"
#include "coretools/paths/internal/qor_search_internal.h"
#include "coretools/paths/qor_filekind.h"
#include "coretools/paths/qor_filenames.h"
#include "coretools/paths/qor_search_paths.h"
#include "coretools/services/qor_registry.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <cstring>

namespace {

// The targets array holds pointers, so a QorSearchTarget record stays where it is while the array
// grows.
constexpr int32_t TARGET_GROWTH = 4;
// The matches array holds whole 520-byte paths by value.
constexpr int32_t MATCH_GROWTH = 2;

// Appends text to out (260); false when it would not fit.
bool append(char16_t* out, const char16_t* text)
{
    // On false, out is unchanged by this call, but in a chain joined by && the parts appended
    // earlier stay in it. Callers must then drop or clear the buffer.
    if (ct_wcslen(out) + ct_wcslen(text) >= DKA_NAME_MAX)
        return false;
    ct_wcscat(out, text);
    return true;
}

void lower_in_place(char16_t* text)
{
    for (; *text != 0; ++text)
        *text = ct_towlower(*text);
}

// The file name part: instance<name> when there is an instance that differs, else name.
bool compose_base(char16_t* out, const char16_t* name, const char16_t* instance)
{
    // Instance "bolt_m8" of "bolt" gives "bolt_m8<bolt>"; an empty instance, or one equal to the
    // name, gives just "bolt".
    if (instance[0] != 0 && ct_wcscmp(instance, name) != 0)
        return append(out, instance) && append(out, u"<") && append(out, name) && append(out, u">");
    return append(out, name);
}

// The target owns its matches, so they go before the record. The caller's pointer is left
// dangling: its array slot must be dropped afterwards, as qor_search_clear_targets does.
void free_target(QorSearchTarget* target)
{
    if (target == nullptr)
        return;
    xar_free(&target->matches);
    freemem(target);
}

// The finder is looked up by name at run time and is null when nothing is bound; bound receives
// the answer of qor_is_bound. qor_search_setup repeats the lookup for an existing search, so a
// binding made since then is picked up.
QorFamilyFinderFn* bound_family_finder(int32_t* bound)
{
    *bound = qor_is_bound("find_file_fam_name");
    return *bound ? reinterpret_cast<QorFamilyFinderFn*>(reinterpret_cast<void (*)()>(qor_call("find_file_fam_name")))
                  : nullptr;
}

// Records a candidate of a target that names its own directory.
void resolve_in_own_directory(QorSearchTarget* target, const char16_t* candidate, bool versioned, int32_t g)
{
    // A name with an explicit version or iteration is recorded as given, without checking that the
    // file exists.
    if (versioned) {
        qor_search_record_match(candidate, nullptr, target);
        return;
    }
    dka* object = dka_new_file_from_wpath(candidate);
    if (object == nullptr) {
        qor_search_record_match(candidate, nullptr, target);
        return;
    }
    if (g == QOR_FOREIGN_PART_TYPE)
        dka_put_obj_type_keep_ext(object, QOR_FOREIGN_PART_TYPE);
    // Existence is checked only where the location can read directories or report file versions.
    // Other locations fall to the else branch, which records the candidate untested.
    if (dkaloc_supports_method(object, DkaDirReadNext) || dkaloc_supports_method(object, DkaGetFileVersion)) {
        if (!dka_has_ext(object) && g != 0)
            dka_put_obj_type(object, g);
        char16_t full[DKA_NAME_MAX];
        const bool named = dka_get_full_name(object, full) == DKA_OK;
        const bool has_version = named && qor_get_highest_version(full) > 0;
        // A highest version above 0 is enough proof, even if the unversioned path itself cannot be
        // accessed. qor_file_access reports success as 0, unlike dka_access, whose success is
        // above 0. When neither holds, nothing is recorded and resolved stays unset.
        const bool exists = named && (has_version || qor_file_access(full, 0) == 0);
        if (exists) {
            if (!has_version && run_mode_is(QOR_DEBUG_SEARCH_RUN_MODE))
                dbg_info_msg("qor_search_set_target", "exists with no highest version");
            target->resolved = 1;
            ct_wcscpy(target->search_name, full);
            qor_search_record_match(full, object, target);
        }
    } else {
        qor_search_record_match(candidate, nullptr, target);
    }
    dka_free_qor_file(&object);
}

} // namespace

// ---- Life ------------------------------------------------------------------------------

search_info* search_op_begin(int32_t flag)
{
    // The fields not assigned below, such as targets and the counters, are later read as null and
    // 0, so the code relies on getmem returning zeroed memory.
    search_info* search = static_cast<search_info*>(getmem(sizeof(search_info)));
    if (search == nullptr)
        return nullptr;
    search->owned = 1;
    search->content_hints = flag ? 0 : 1;
    search->group_flags = static_cast<int32_t*>(getmem(sizeof(int32_t) * QOR_SEARCH_GROUP_FLAGS));
    // The search gets its own copy, so changing its flags leaves the shared table alone. If the
    // allocation fails the search is still returned, with group_flags null.
    if (search->group_flags != nullptr)
        std::memcpy(search->group_flags, qor_search_group_flags(), sizeof(int32_t) * QOR_SEARCH_GROUP_FLAGS);
    search->family_finder = bound_family_finder(&search->family_bound);
    search->trace = run_mode_is(QOR_DEBUG_SEARCH_RUN_MODE);
    return search;
}

// Takes the address of the caller's pointer so that it can be nulled. Ending a search that is
// already null returns 1, so a second call through the same holder does no harm; only a null
// holder returns 0.
int32_t search_op_end(search_info** holder)
{
    if (holder == nullptr) {
        dbg_order_debug_msg("search_op_end", "invalid input");
        return 0;
    }
    search_info* search = *holder;
    if (search == nullptr)
        return 1;
    qor_search_clear_targets(search);
    xar_free(&search->targets);
    freemem(search->group_flags);
    freemem(search);
    *holder = nullptr;
    return 1;
}

// Returns the former setting, or -1 without a search. It affects only matches recorded afterwards,
// and adding a target that names its own directory can record one at once, so call this before
// adding such targets.
int32_t search_op_dont_return_iname(search_info* search)
{
    if (search == nullptr) {
        dbg_order_debug_msg("search_op_dont_return_iname", "invalid input");
        return -1;
    }
    const int32_t previous = search->no_internal_names;
    search->no_internal_names = 1;
    return previous;
}

// Empties the search for reuse: settings such as the filter and no_internal_names stay as they
// are. The counters must go back to 0 here because they are otherwise only incremented.
void qor_search_clear_targets(search_info* search)
{
    if (search == nullptr)
        return;
    for (int32_t i = 0; i < xar_count(&search->targets); ++i)
        free_target(search->targets[i]);
    // The array comes with the first target: a search without any has none.
    if (search->targets != nullptr)
        xar_resize(&search->targets, 0);
    search->target_count = 0;
    search->found_count = 0;
}

// ---- Set-up ------------------------------------------------------------------------------

int32_t qor_search_setup(search_info** holder, const char16_t* const* names, int32_t count, int32_t type)
{
    static const char* const function = "qor_search_setup";
    if (holder == nullptr || count < 0 || (count > 0 && names == nullptr)) {
        dbg_order_debug_msg(function, "invalid input arguments");
        return 0;
    }
    if (*holder == nullptr) {
        *holder = search_op_begin(0);
        if (*holder == nullptr)
            return 0;
    } else {
        (*holder)->family_finder = bound_family_finder(&(*holder)->family_bound);
        (*holder)->trace = run_mode_is(QOR_DEBUG_SEARCH_RUN_MODE);
    }
    int32_t added = 0;
    for (int32_t i = 0; i < count; ++i)
        added += qor_search_add_target(*holder, names[i], type);
    // With names given and none added, the search is ended even if the caller passed it in, and
    // *holder becomes null. With count 0 the result is also 0 but the search lives on, so look at
    // *holder to tell the two apart.
    if (count > 0 && added == 0)
        search_op_end(holder);
    return added;
}

// A null or empty name takes no slot, so later targets move up: "a", "", "b" puts "b" at index 1,
// the index that qor_search_result_to_buff expects.
int32_t qor_search_add_target(search_info* search, const char16_t* name, int32_t type)
{
    if (search == nullptr || name == nullptr || name[0] == 0) {
        dbg_order_debug_msg("qor_search_add_target", "invalid input arguments");
        return 0;
    }
    QorSearchTarget* target = static_cast<QorSearchTarget*>(getmem(sizeof(QorSearchTarget)));
    if (target == nullptr)
        return 0;
    if (xar_alloc_or_append(&search->targets, 1, sizeof(QorSearchTarget*), TARGET_GROWTH, &target) == nullptr) {
        dbg_err_crash("qor_search_add_target", "target xar full ?!");
        freemem(target);
        return 0;
    }
    ++search->target_count;
    // The result is ignored on purpose of the count: a target refused here keeps its slot,
    // inactive, and still counts as added.
    qor_search_set_target(search, target, name, type, 0, 0);
    return 1;
}

// Splits the given name, settles its type and then takes one of two ways. A name with its own
// directory is resolved and recorded at once; a bare name becomes the composed search_name of an
// active target. c is the type asked for, where -1 never overrides the type found from the name,
// and keep_type makes c the starting type.
int32_t qor_search_set_target(search_info* search, QorSearchTarget* target, const char16_t* given, int32_t c,
                              int32_t reset, int32_t keep_type)
{
    static const char* const function = "qor_search_set_target";
    if (target == nullptr || given == nullptr || ct_wcslen(given) >= DKA_NAME_MAX)
        return 0;
    // The matches must be freed before the memset, which would lose their pointer. Without reset
    // the target has to be freshly zeroed.
    if (reset) {
        xar_free(&target->matches);
        std::memset(target, 0, sizeof *target);
    }
    target->search = search;
    target->active = 1;
    auto refuse = [&]() {
        target->active = 0;
        return 0;
    };

    DkaNameTail tail{};
    char16_t directory[DKA_NAME_MAX] = {};
    char16_t name[DKA_NAME_MAX] = {};
    char16_t generic[DKA_NAME_MAX] = {};
    char16_t ext[DKA_NAME_MAX] = {};
    char16_t iter[DKA_NAME_MAX] = {};
    int32_t version = 0;
    // The first parse is needed for the length of the directory; the second then works on the file
    // name alone.
    if (dka_parse_filename_tail(given, 0, &tail) != DKA_OK ||
        dka_parse_to_family_components(given + tail.path_length, 1, nullptr, nullptr, name, generic, ext, iter,
                                       &version) != DKA_OK) {
        dbg_err_crash(function, "can't parse");
        return refuse();
    }
    std::memcpy(directory, given, sizeof(char16_t) * static_cast<size_t>(tail.path_length));
    char16_t* instance = target->instance;
    // For "bolt_m8<bolt>" the parser returns name "bolt_m8" and generic "bolt". After the swap
    // instance is "bolt_m8" and name is "bolt", so name holds the generic wherever there is one.
    if (generic[0] != 0) {
        ct_wcscpy(instance, name);
        ct_wcscpy(name, generic);
    } else {
        instance[0] = 0;
    }
    bool internal_directory = false;
    // 11 is the length of the prefix. The directory is emptied because it is no real place; it is
    // filled again below if the internal name leads to a real name.
    if (ct_wcsncmp(directory, u"dkainame://", 11) == 0) {
        internal_directory = true;
        directory[0] = 0;
    }
    // Internal names.
    if ((c == -1 || c == 0 || obj_type_is_foreign_model(c) || obj_type_model_class(c) != -1) &&
        qor_is_orvo_internal_name(name)) {
        char16_t real_directory[DKA_NAME_MAX] = {};
        char16_t real_full[DKA_NAME_MAX] = {};
        char16_t real_name[DKA_NAME_MAX] = {};
        char16_t real_ext[DKA_NAME_MAX] = {};
        qor_get_real_name_components_from_iname(name, real_directory, real_full, real_name, real_ext);
        // An internal name whose real file lies outside the default location is refused.
        if (real_full[0] != 0 && !qor_is_default_location(real_full))
            return refuse();
        if (real_name[0] != 0) {
            // The real name replaces the internal one, but an extension given by the caller is
            // kept. Setting internal also exempts the name from the length limit and the lowering
            // further down.
            ct_wcscpy(name, real_name);
            if (internal_directory)
                ct_wcscpy(directory, real_directory);
            if (ext[0] == 0)
                ct_wcscpy(ext, real_ext);
            target->internal = 1;
        } else {
            dbg_err_crash(function, "can't find ename for %ws", name);
        }
    }
    if (!wcstr_is_blank(instance) && qor_is_orvo_internal_name(instance))
        qor_get_real_name_from_iname_w_case(instance, instance, DKA_NAME_MAX, 8, 1);
    char16_t version_text[16] = {};
    if (version != 0)
        ct_swprintf(version_text, "%d", version);
    // A numeric version and an iteration text exclude each other; if both appear, the version is
    // kept.
    if (version_text[0] != 0 && iter[0] != 0) {
        dbg_err_crash(function, "bad versions");
        iter[0] = 0;
    }

    // The type.
    int32_t detected = 0;
    // Detection needs a path to look at, so a bare name leaves detected at 0.
    if (directory[0] != 0) {
        char16_t candidate[DKA_NAME_MAX] = {};
        if (append(candidate, directory) && compose_base(candidate, name, instance) &&
            (ext[0] == 0 || (append(candidate, u".") && append(candidate, ext))) && qor_path_is_ug_file(candidate))
            detected = QOR_FOREIGN_PART_TYPE;
    }
    // Without keep_type: a bare "gear" takes type c, "gear.xyz" takes the type of its extension,
    // and a detected foreign part stays one if c is 1, 2 or -1 and otherwise becomes c.
    int32_t g = keep_type ? c : detected;
    if (g != QOR_FOREIGN_PART_TYPE && (g != 0 || ext[0] == 0)) {
        if (c != -1)
            g = c;
    } else if (g == 0 && ext[0] != 0) {
        const int32_t h = obj_type_of_wext(ext);
        g = h == 2 && c == QOR_FOREIGN_PART_TYPE ? QOR_FOREIGN_PART_TYPE : h;
        if (obj_type_is_foreign_model(g))
            target->internal = 1;
        // Here the extension belongs to the name: "frame.top" becomes the whole name and ext is
        // then set to the extension of type c. The appends must come before ext is cleared.
        if (c != -1 && c != g && instance[0] == 0 && obj_type_keeps_whole_name(c)) {
            if (!append(name, u".") || !append(name, ext) ||
                (version_text[0] != 0 && (!append(name, u".") || !append(name, version_text))))
                return refuse();
            ext[0] = 0;
            obj_type_wext(c, ext);
            if (run_mode_is(QOR_DEBUG_SEARCH_RUN_MODE))
                dbg_info_msg(function, "adjusted name %ws", name);
            g = c;
        }
    } else if (g == QOR_FOREIGN_PART_TYPE && c != 1 && c != 2 && c != -1) {
        g = c;
    }
    target->type = g;
    if (obj_type_is_foreign_model(g))
        target->internal = 1;
    if (!target->internal) {
        const int32_t limit = obj_type_max_name_len(g);
        // The limit itself is already too long: a limit of 32 admits 31 characters, and 0 or less
        // means no limit. An overlong name of type 2 with c 0 is not refused but marked verify, so
        // qor_search_record_match later accepts only files that test as foreign.
        if (limit > 0 && ct_wcslen(name) >= limit) {
            if (g == 2 && c == 0) {
                target->verify = 1;
                dbg_info_msg(function, "will verify %ws", name);
            } else {
                dbg_info_msg(function, "invalid input %ws", name);
                return refuse();
            }
        } else if (search_by_type(g)->flags & OBJ_TYPE_F_LOWER_CASE) {
            lower_in_place(name);
            lower_in_place(ext);
        }
    }
    ct_wcscpy(target->name, name);
    if (search != nullptr && search->model_search && (g == 1 || g == 2) && instance[0] != 0 && name[0] != 0) {
        char16_t generic_path[DKA_NAME_MAX] = {};
        if (append(generic_path, directory) && append(generic_path, name) &&
            (ext[0] == 0 || (append(generic_path, u".") && append(generic_path, ext))) &&
            (version_text[0] == 0 || (append(generic_path, u".") && append(generic_path, version_text))) &&
            generic_path[0] != 0)
            target->generic_path_found = 1;
    }
    // Such a target is finished here: it is made inactive so that it takes no further part in the
    // search. The result is 1 even when no file was found; match_count tells whether there is a
    // match.
    if (directory[0] != 0) {
        char16_t candidate[DKA_NAME_MAX] = {};
        if (append(candidate, directory) && compose_base(candidate, name, instance) &&
            (ext[0] == 0 || (append(candidate, u".") && append(candidate, ext))) &&
            (version_text[0] == 0 || (append(candidate, u".") && append(candidate, version_text)))) {
            ct_wcscpy(target->search_name, candidate);
            resolve_in_own_directory(target, candidate, version_text[0] != 0 || iter[0] != 0, g);
        }
        target->active = 0;
        return 1;
    }
    // The extension's type disagrees with the type asked for. keep_type drops the extension, so
    // that the one for c is added below. Between a model and an exchange type the exchange type
    // wins, whichever side it is on. Other conflicts are refused except in a normal run, which
    // keeps g.
    if (ext[0] != 0 && c != -1 && c != 0) {
        const int32_t h = obj_type_of_wext(ext);
        if (h != c) {
            auto is_model = [](int32_t t) { return t == 1 || t == 2 || t == 316 || t == 319; };
            if (keep_type)
                ext[0] = 0;
            else if (obj_type_is_exchange(h) && is_model(c))
                g = h;
            else if (obj_type_is_exchange(c) && is_model(h))
                g = c;
            else if (g == 2 && c == 1)
                g = h;
            else if (!is_normal_run_mode()) {
                dbg_info_msg(function, "extension mismatch.\n");
                return refuse();
            }
            target->type = g;
        }
    }
    if (ext[0] == 0 && g != -1) {
        obj_type_wext(g, ext);
        lower_in_place(ext);
    }
    // Without an extension a version would stand in the extension's place, as in "gear.3", so both
    // version forms are dropped.
    if (ext[0] == 0) {
        version_text[0] = 0;
        iter[0] = 0;
    }
    char16_t* composed = target->search_name;
    composed[0] = 0;
    // Instance "bolt_m8", name "bolt", extension "xyz" and version 3 give "bolt_m8<bolt>.xyz.3".
    // If a part does not fit, the partial text is wiped and the target refused.
    if (!compose_base(composed, name, instance) || (ext[0] != 0 && (!append(composed, u".") || !append(composed, ext))) ||
        (version_text[0] != 0 && (!append(composed, u".") || !append(composed, version_text)))) {
        composed[0] = 0;
        return refuse();
    }
    // The iteration follows a bar, as in "gear.xyz|2". The 1 counts the bar; an iteration that
    // does not fit is left out and the target stays valid.
    if (iter[0] != 0 && ct_wcslen(composed) + 1 + ct_wcslen(iter) < DKA_NAME_MAX) {
        append(composed, u"|");
        append(composed, iter);
        if (run_mode_is(QOR_DEBUG_SEARCH_RUN_MODE))
            dbg_info_msg(function, "adding %ws", composed);
    }
    if (search != nullptr && search->trace)
        console_printf("qor_search_set_target:  searching for %ws\n", composed);
    // Done only after composing, so search_name keeps the instance in the case given, while paths
    // rewritten by qor_search_record_match use the lowered one.
    lower_in_place(instance);
    return 1;
}

// ---- Matches ----------------------------------------------------------------------------

int32_t qor_search_record_match(const char16_t* path, dka* object, QorSearchTarget* target)
{
    static const char* const function = "qor_search_record_match";
    if (path == nullptr || target == nullptr)
        return 0;
    search_info* search = target->search;
    // The filter sees the path as found, before any rewriting; a return of 0 rejects it.
    if (search != nullptr && search->filter != nullptr && search->filter(path, search->filter_data) == 0)
        return 0;
    if (target->verify) {
        const int32_t foreign = object != nullptr ? is_ug_file(object, nullptr) : qor_path_is_ug_file(path);
        if (!foreign) {
            dbg_info_msg(function, "rejecting %ws", path);
            return 0;
        }
    }
    char16_t recorded[DKA_NAME_MAX];
    if (ct_wcslen(path) >= DKA_NAME_MAX)
        return 0;
    ct_wcscpy(recorded, path);
    // A hit on the generic's file is recorded under the instance: "/lib/bolt.xyz.3" becomes
    // "/lib/bolt_m8<bolt>.xyz.3". If the longer form does not fit, the path is recorded as found.
    if (search != nullptr && search->model_search && target->instance[0] != 0) {
        // directory, instance<generic>, extension and version of the path
        DkaNameTail tail{};
        if (dka_parse_filename_tail(path, 0, &tail) == DKA_OK) {
            char16_t rewritten[DKA_NAME_MAX] = {};
            std::memcpy(rewritten, path, sizeof(char16_t) * static_cast<size_t>(tail.path_length));
            char16_t generic[DKA_NAME_MAX];
            ct_wcscpy(generic, target->name);
            lower_in_place(generic);
            bool fits = compose_base(rewritten, generic, target->instance);
            if (fits && tail.ext_length > 0) {
                char16_t ext[DKA_NAME_MAX] = {};
                std::memcpy(ext, path + tail.ext_start, sizeof(char16_t) * static_cast<size_t>(tail.ext_length));
                fits = append(rewritten, u".") && append(rewritten, ext);
            }
            if (fits && tail.version > 0) {
                char16_t version[16];
                ct_swprintf(version, ".%d", tail.version);
                fits = append(rewritten, version);
            }
            if (fits)
                ct_wcscpy(recorded, rewritten);
        }
    }
    if ((obj_type_is_foreign_model(target->type) || obj_type_model_class(target->type) != -1) && search != nullptr &&
        !search->no_internal_names && qor_should_use_orvo_internal_name(recorded, -1)) {
        // An object passed in belongs to the caller; one made here is freed below, which is what
        // the comparison of real with object decides.
        dka* real = object != nullptr ? object : dka_new_file_from_wpath(recorded);
        dka* internal = nullptr;
        const bool made = real != nullptr && dka_alloc_qor_file(&internal) == DKA_OK &&
                          dkainame_get_internal_name_dka(real, internal) != 0 &&
                          dka_get_full_name(internal, recorded) == DKA_OK;
        dka_free_qor_file(&internal);
        if (real != object)
            dka_free_qor_file(&real);
        // A match that needs an internal name but cannot get one is dropped, not recorded under
        // its real path.
        if (!made) {
            dbg_info_msg(function, "failed to generate iname for %ws", path);
            return 0;
        }
    }
    // The element size is in bytes, two for each of the 260 characters. The array takes a copy, so
    // the local buffer may go away.
    if (xar_alloc_or_append(&target->matches, 1, DKA_NAME_MAX * 2, MATCH_GROWTH, recorded) == nullptr) {
        dbg_info_msg(function, "xarray failed");
        return 0;
    }
    if (search != nullptr && search->trace)
        console_printf("qor_search_record_match:\n  FOUND %ws\n  IN %ws\n", recorded, search->current_keyword);
    // found_count counts targets with at least one match, not matches: three hits on one target
    // raise it by 1. stop_at_first ends only this target; the others stay active.
    if (++target->match_count == 1 && search != nullptr) {
        ++search->found_count;
        if (search->stop_at_first)
            target->active = 0;
    }
    return 1;
}

int32_t qor_search_result_to_buff(search_info* search, int32_t index, char16_t* result, int32_t free)
{
    if (search == nullptr || result == nullptr || index < 0) {
        dbg_order_debug_msg("qor_search_result_to_buff", "invalid input arguments");
        return 0;
    }
    int32_t found = 0;
    result[0] = 0;
    // index is the position of the target, not of a match, and only its first match is returned.
    // An index past the end gives 0 and an empty result.
    if (index < xar_count(&search->targets) && search->targets[index]->match_count > 0) {
        ct_wcscpy(result, search->targets[index]->matches[0]);
        found = 1;
    }
    // search is a local copy, so only that is nulled: the caller's own pointer must not be used
    // after a call with free set. Invalid arguments return earlier, and the search then still
    // belongs to the caller.
    if (free)
        search_op_end(&search);
    return found;
}
