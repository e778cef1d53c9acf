// Searching along keyword lists: directory matches (names and patterns),
// database directories with their catalogue files, and the object searches
// with the default keyword groups.
#include "coretools/paths/qor_search.h"

#include "coretools/services/ct_case.h"
#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_dir.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_types.h"
#include "coretools/files/dkafs.h"
#include "coretools/paths/internal/qor_search_internal.h"
#include "coretools/paths/qor_filenames.h"
#include "coretools/paths/qor_glob.h"
#include "coretools/paths/qor_search_paths.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

// Looks for named or patterned targets in the places a comma-separated keyword list stands for.
// The public functions put targets into a search_info and pass the keywords through
// qor_perform_search_low to qor_search_find_match, where search_keywords sends each component to
// match_directory or match_database. Both report finds through qor_search_record_match, and the
// counters in the search_info decide when the loops end. Targets have to be added before a search
// runs, and results are copied out before search_op_end closes a temporary search_info.
constexpr int32_t CATALOGUE_FIRST_RECORD = 65;
// Stands in for a type when a record cannot be read. binary_srch_obj compares it like any other
// type, so for a smaller wanted type the search goes on among the lower records.
constexpr int32_t CATALOGUE_UNREADABLE = 999999;
// Going over this length is only reported; the record still takes part in the lookup.
constexpr int32_t CATALOGUE_NAME_MAX = 31;
// A format that is not found under this type gets a second search as SKETCH_TYPE, see
// default_list_search.
constexpr int32_t FORMAT_TYPE = 33;
constexpr int32_t SKETCH_TYPE = 11;

// Shared by all nested search_keywords calls of one search, so a directory visited inside an alias
// is also known outside it. The searched pointer is passed by address, so it has to be read from
// here each time and not from a copy.
struct SearchCall {
    search_info* search;
    QorSearchedDir* searched;
};

// With no targets this is true at once, as 0 >= 0.
bool all_found(const search_info* search)
{
    return search->found_count >= search->target_count;
}

// Whether the loop over targets ends after a find.
bool stop_after_find(const search_info* search)
{
    // With all_targets set one find is not enough: of three targets, a found_count of 2 keeps the
    // loop going and 3 ends it. Without all_targets the first find ends it.
    return search->stop_at_first && (!search->all_targets || all_found(search));
}

// A backslash takes the next character out of consideration, so part\*1 is a plain name while
// part*1 is a pattern. A backslash at the very end has nothing to escape and counts as an ordinary
// character.
bool has_pattern(const char16_t* name)
{
    for (int32_t i = 0; name[i] != 0; ++i) {
        if (name[i] == u'\\' && name[i + 1] != 0) {
            ++i;
            continue;
        }
        if (name[i] == u'*' || name[i] == u'?' || name[i] == u'[' || name[i] == u'{')
            return true;
    }
    return false;
}

// Leaves out untouched and returns false when the result might not fit. One place is reserved for
// the slash even if the directory already ends in a separator, and the comparison leaves room for
// the terminator: a directory of 200 characters takes a name of at most 58. An empty directory
// gives the bare name, without a slash.
bool join_in_directory(char16_t* out, const char16_t* directory, const char16_t* name)
{
    const int n = ct_wcslen(directory);
    const bool separator = n > 0 && dka_is_separator(directory[n - 1]);
    if (n + 1 + ct_wcslen(name) >= DKA_NAME_MAX)
        return false;
    ct_wcscpy(out, directory);
    if (n > 0 && !separator)
        ct_wcscat(out, u"/");
    ct_wcscat(out, name);
    return true;
}

// Records name (with its version resolved) in the directory; 1 when found.
int32_t match_name(const char16_t* directory, const char16_t* name, QorSearchTarget* target)
{
    char16_t full[DKA_NAME_MAX];
    char16_t resolved[DKA_NAME_MAX * 2];
    // A path that is too long is treated like a version that cannot be resolved: nothing is found
    // here and the search goes on elsewhere.
    if (!join_in_directory(full, directory, name) || qor_resolve_file_version(full, resolved, 0) < 0)
        return 0;
    // Version 1 of a file that has no numbered versions is the plain file:
    // the match names the file that is there.
    if (dkafs_get_attributes(resolved) < 0) {
        // For instance part.prt.1 is cut at its last dot to part.prt, which must then exist
        // itself.
        char16_t* dot = ct_wcsrchr(resolved, u'.');
        if (dot == nullptr)
            return 0;
        *dot = 0;
        if (dkafs_get_attributes(resolved) < 0)
            return 0;
    }
    // The object belongs to this function and is released after the record call, whatever that
    // call returned.
    dka* object = dka_new_file_from_wpath(resolved);
    // For foreign models the type asked for replaces the one the object was created with. This has
    // to happen before recording, because the recorder receives the object.
    if (object != nullptr && obj_type_is_foreign_model(target->type))
        dka_put_obj_type_keep_ext(object, target->type);
    const int32_t recorded = qor_search_record_match(resolved, object, target);
    dka_free_qor_file(&object);
    return recorded;
}

// Records every entry of the directory whose name matches the pattern.
int32_t match_pattern(dka* folder, const char16_t* pattern, QorSearchTarget* target)
{
    char narrow_pattern[DKA_NAME_MAX * 4];
    // The glob matcher works on narrow text, so the pattern and every entry name go through the
    // same conversion.
    if (ct_wstostr(narrow_pattern, pattern) == nullptr)
        return 0;
    // Where the directory does not distinguish case, both sides are lower-cased before they are
    // compared, so PART*.PRT is matched as part*.prt against part1.prt. Folding only one side
    // would lose such matches.
    const bool fold = dka_loc_is_case_sensitive(folder) == 0;
    char folded[DKA_NAME_MAX * 4];
    if (fold) {
        // The lower-casing writes to a second buffer, and the result is copied back so that the
        // code below has one pattern variable for both cases.
        ct_str_tolower(narrow_pattern, folded);
        std::strcpy(narrow_pattern, folded);
    }
    int32_t count = 0;
    dka** entries = nullptr;
    if (dka_scandir(folder, DKA_LIST_FILES, nullptr, nullptr, &count, &entries) != DKA_OK)
        return 0;
    int32_t found = 0;
    for (int32_t i = 0; i < count; ++i) {
        char16_t name[DKA_NAME_MAX];
        char16_t full[DKA_NAME_MAX];
        char narrow[DKA_NAME_MAX * 4];
        // The pattern is held against name, extension and version together, while the full name is
        // what gets recorded. An entry for which one of these cannot be produced is skipped
        // without ending the scan.
        if (dka_get_file_name_mixed_case(entries[i], DKA_C_NAME | DKA_C_EXT | DKA_C_VERSION, name, 0) != DKA_OK ||
            ct_wstostr(narrow, name) == nullptr ||
            dka_get_full_name_low(entries[i], full, 0, DKA_C_ALL) != DKA_OK)
            continue;
        if (fold) {
            ct_str_tolower(narrow, folded);
            std::strcpy(narrow, folded);
        }
        // The recorder's results are added up, but match_directory only asks whether the sum
        // differs from zero.
        if (qor_glob_match(narrow_pattern, narrow, 0))
            found += qor_search_record_match(full, entries[i], target);
    }
    return found;
}

// The family member of a target found through the bound finder.
int32_t match_family(dka* folder, const char16_t* directory, QorSearchTarget* target)
{
    search_info* search = target->search;
    // The target's name is taken apart once and the outcome kept in the target. The flag is set
    // before parsing, so a name that does not qualify is not parsed again for each further
    // directory.
    if (!target->family_checked) {
        target->family_checked = 1;
        char16_t name[DKA_NAME_MAX] = {};
        char16_t generic[DKA_NAME_MAX] = {};
        char16_t ext[DKA_NAME_MAX] = {};
        char16_t iter[DKA_NAME_MAX] = {};
        // To qualify, a name has no directory part and no generic of its own, at most 31
        // characters of name and at most 3 of extension.
        DkaNameTail tail{};
        if (dka_parse_filename_tail(target->search_name, 0, &tail) == DKA_OK && tail.path_length == 0 &&
            dka_parse_to_family_components(target->search_name, 1, nullptr, nullptr, name, generic, ext, iter,
                                           nullptr) == DKA_OK &&
            generic[0] == 0 && ct_wcslen(name) < 32 && ct_wcslen(ext) < 4) {
            // Only these two types go on to the family lookup; for others family_valid is not set
            // and the function returns early in each directory.
            const int32_t type = obj_type_of_wext(ext);
            if (type == 1 || type == 2) {
                ct_wcscpy(target->family_name, name);
                ct_wcscpy(target->family_ext, ext);
                target->family_valid = 1;
            }
        }
    }
    if (!target->family_valid)
        return 0;
    char16_t generic[DKA_NAME_MAX] = {};
    // The finder answers 0 on success, and an empty generic name still counts as not found.
    if (search->family_finder(folder, target->family_name, generic, target->type) != 0 || generic[0] == 0)
        return 0;
    // The lower-case form serves twice: as the file name looked for in the directory and as the
    // generic part of the rewritten match.
    for (char16_t* c = generic; *c != 0; ++c)
        *c = ct_towlower(*c);
    char16_t file[DKA_NAME_MAX];
    // The 1 is for the dot. The check must come before the copies, which have no bound of their
    // own.
    if (ct_wcslen(generic) + 1 + ct_wcslen(target->family_ext) >= DKA_NAME_MAX)
        return 0;
    ct_wcscpy(file, generic);
    ct_wcscat(file, u".");
    ct_wcscat(file, target->family_ext);
    // The rewrite below changes the last entry of matches. Comparing the count makes sure that
    // entry was added by this call; otherwise an earlier match would be overwritten.
    const int32_t before = target->match_count;
    if (!match_name(directory, file, target) || target->match_count == before)
        return 0;
    // The match is the instance in its generic: directory, instance<generic>, extension, highest version.
    char16_t* last = target->matches[target->match_count - 1];
    // With directory /lib/, instance bolt_m6, generic bolt, extension prt and highest version 3,
    // the match becomes /lib/bolt_m6<bolt>.prt.3. If one of the joins does not fit, the match
    // keeps the path of the generic's file and the function still returns 1.
    char16_t path[DKA_NAME_MAX];
    char16_t rewritten[DKA_NAME_MAX * 2];
    if (join_in_directory(path, directory, file)) {
        const int32_t highest = qor_get_highest_version(path);
        char16_t tail[DKA_NAME_MAX + 40];
        ct_swprintf(tail, "%ws<%ws>.%ws", target->family_name, generic, target->family_ext);
        if (join_in_directory(rewritten, directory, tail)) {
            // A generic file without a positive version number gets no version suffix.
            if (highest > 0) {
                char16_t version[16];
                ct_swprintf(version, ".%d", highest);
                ct_wcscat(rewritten, version);
            }
            // The longer work buffer may hold more than a file name is allowed to have, so the
            // length is checked before the match is replaced.
            if (ct_wcslen(rewritten) < DKA_NAME_MAX)
                ct_wcscpy(last, rewritten);
        }
    }
    return 1;
}

// Every active target in one directory; 1 when something was found.
int32_t match_directory(const char16_t* directory, search_info* search)
{
    dka* folder = dka_new_dir_from_wpath(directory);
    // A directory that cannot be turned into an object counts as a place where nothing was found,
    // not as an error.
    if (folder == nullptr)
        return 0;
    int32_t found = 0;
    for (int32_t i = 0; i < xar_count(&search->targets); ++i) {
        QorSearchTarget* target = search->targets[i];
        if (!target->active)
            continue;
        int32_t here = 0;
        // Names of internal targets are taken literally, even if they contain pattern characters.
        if (target->internal || !has_pattern(target->search_name))
            here = match_name(directory, target->search_name, target);
        else
            here = match_pattern(folder, target->search_name, target);
        // The family lookup comes second, so a file present under the target's own name wins over
        // a family member of that name.
        if (here == 0 && search->family_bound && search->family_finder != nullptr)
            here = match_family(folder, directory, target);
        found |= here != 0;
        // Leaving the loop here means that the remaining targets are not tried in this directory.
        // The folder is still released below.
        if (here != 0 && stop_after_find(search))
            break;
    }
    dka_free_qor_file(&folder);
    return found;
}

// ---- Catalogue files --------------------------------------------------------------------

struct Catalogue {
    // Open only after open_catalogue has returned true; match_database then has to dispose of it.
    dka* file;
    // Taken from the header line and not compared with the real length of the file, which is why
    // read_record has to cope with records that are not there.
    int32_t count;
    // Records start width + 1 bytes apart.
    int32_t width;
};

// Reads record k (2..n+1): its type (999999 when unreadable), name and file.
int32_t read_record(Catalogue* catalogue, int32_t k, char* name, char* file)
{
    // Record 2 starts at byte 65 and each later one width + 1 further on: with a width of 256,
    // record 3 is at 322 and record 4 at 579. The product is formed in 64 bits so that a large
    // count cannot wrap before it is compared with INT32_MAX.
    static const char* const function = "binary_srch_obj";
    // The count comes from the file: a record beyond what a position can
    // reach is unreadable, as one beyond the file's end is.
    const int64_t position = int64_t{k - 2} * (catalogue->width + 1) + CATALOGUE_FIRST_RECORD;
    char line[DKA_NAME_MAX * 2];
    int32_t got = 0;
    int type = 0;
    // Emptied first, so that after a failed read the caller holds empty strings and not
    // uninitialised text.
    name[0] = file[0] = 0;
    // Every field is read bounded: a catalogue is outside input.
    if (position > INT32_MAX || dka_set_file_position(catalogue->file, static_cast<int32_t>(position)) != DKA_OK ||
        dka_fgets(catalogue->file, sizeof line, &got, line) != DKA_OK ||
        ct_sscanf(line, "%d%259s%259s", &type, name, file) != 3) {
        // A line with fewer than three fields ends up here as well. The field limit of 259 leaves
        // room for the terminator in the caller's arrays.
        dbg_info_msg(function, "read failed");
        return CATALOGUE_UNREADABLE;
    }
    if (static_cast<int32_t>(std::strlen(name)) > CATALOGUE_NAME_MAX)
        dbg_info_msg(function, "name too long");
    return type;
}

// 1 with the record's file name when (type, name) is catalogued.
int32_t binary_srch_obj(Catalogue* catalogue, int32_t type, const char* name, char* file)
{
    // Record numbers run from 2 to count + 1. An empty catalogue gives low 2 and high 1, so the
    // loop does not run. The bounds are 64-bit because count + 1 could overflow 32 bits.
    int64_t low = 2;
    int64_t high = int64_t{catalogue->count} + 1;
    while (low <= high) {
        const int32_t middle = static_cast<int32_t>(low + (high - low) / 2);
        char record_name[DKA_NAME_MAX];
        char record_file[DKA_NAME_MAX];
        const int32_t record_type = read_record(catalogue, middle, record_name, record_file);
        // Records are ordered by type first and by name within a type, compared byte by byte with
        // case; the file must be sorted the same way. With five records, numbered 2 to 6, the
        // first one looked at is 4, and a smaller type there moves low to 5.
        int order = record_type < type ? -1 : record_type > type ? 1 : std::strcmp(record_name, name);
        if (order == 0) {
            std::strcpy(file, record_file);
            return 1;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return 0;
}

// Opens the catalogue of a database directory; false when there is none.
bool open_catalogue(dka* folder, Catalogue* catalogue)
{
    char16_t last[DKA_NAME_MAX];
    char16_t location[DKA_NAME_MAX];
    if (dka_get_name(folder, last) != DKA_OK || last[0] == 0 || dka_get_full_name_low(folder, location, 0, DKA_C_ALL) != DKA_OK)
        return false;
    // The catalogue is named after its directory, with dots turned into underscores:
    // /data/std.lib/ is expected to hold std_lib.ctg.1.
    for (char16_t* c = last; *c != 0; ++c)
        if (*c == u'.')
            *c = u'_';
    char16_t path[DKA_NAME_MAX];
    // The 6 is the length of .ctg.1, which is appended next.
    if (!join_in_directory(path, location, last) || ct_wcslen(path) + 6 >= DKA_NAME_MAX)
        return false;
    ct_wcscat(path, u".ctg.1");
    if (dkafs_get_attributes(path) < 0)
        path[ct_wcslen(path) - 2] = 0; // a file without version is version 1 too
    catalogue->file = dka_fopen_wpath(path, "rb", DKA_VERSION_AS_NAMED);
    if (catalogue->file == nullptr)
        return false;
    char line[DKA_NAME_MAX * 2];
    char word[DKA_NAME_MAX];
    int32_t got = 0;
    int count = 0;
    int width = 0;
    // The first line must hold a word, the record count and the record width. On any failure the
    // file is disposed of here, so a false return leaves the caller nothing to close.
    if (dka_fgets(catalogue->file, sizeof line, &got, line) != DKA_OK ||
        ct_sscanf(line, "%259s%d%d", word, &count, &width) != 3 || count < 0) {
        dka_dispose(&catalogue->file);
        return false;
    }
    catalogue->count = count;
    // A width outside 200 to 260 is not used: 80 is replaced by 256, while 240 is kept. The record
    // positions depend on this value.
    catalogue->width = width < 200 || width > 260 ? 256 : width;
    return true;
}

// Searches a database directory in one of two ways. A folder that supports the library search is
// asked about all targets in one call; for others the catalogue file is opened and the targets are
// looked up one by one.
int32_t match_database(const char16_t* directory, search_info* search)
{
    dka* folder = dka_new_dir_from_wpath(directory);
    if (folder == nullptr)
        return 0;
    if (search->content_hints)
        dkaloc_call_F(folder, DkaSetContentHints);
    int32_t found = 0;
    const int32_t count = xar_count(&search->targets);
    if (dkaloc_supports_method(folder, DkaLibrarySearch)) {
        // The small additions to the sizes keep the requests above zero when there are no targets.
        const char16_t** names = static_cast<const char16_t**>(getmem(sizeof(char16_t*) * static_cast<size_t>(count) * 2 + 1));
        char16_t(*paths)[DKA_NAME_MAX] =
            static_cast<char16_t(*)[DKA_NAME_MAX]>(getmem(sizeof(char16_t) * DKA_NAME_MAX * static_cast<size_t>(count) + 2));
        int32_t* flags = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(count) + 4));
        if (names != nullptr && paths != nullptr && flags != nullptr) {
            for (int32_t i = 0; i < count; ++i) {
                // Each target takes two neighbouring places, search name and instance. Inactive
                // targets are passed too, so that index i means the same target in names, paths
                // and flags.
                names[2 * i] = search->targets[i]->search_name;
                names[2 * i + 1] = search->targets[i]->instance;
            }
            // A hit needs a flag of 0 and a path that is not empty. Since the answers for all
            // targets are already there, every hit of an active target is recorded and the loop
            // does not stop at the first.
            if (dka_library_search(folder, count, names, paths, flags) == DKA_OK)
                for (int32_t i = 0; i < count; ++i)
                    if (search->targets[i]->active && flags[i] == 0 && paths[i][0] != 0)
                        found |= qor_search_record_match(paths[i], nullptr, search->targets[i]);
        }
        freemem(names);
        freemem(paths);
        freemem(flags);
        dka_free_qor_file(&folder);
        return found;
    }
    Catalogue catalogue{};
    if (open_catalogue(folder, &catalogue)) {
        char16_t location[DKA_NAME_MAX];
        dka_get_full_name_low(folder, location, 0, DKA_C_ALL);
        for (int32_t i = 0; i < count; ++i) {
            QorSearchTarget* target = search->targets[i];
            if (!target->active)
                continue;
            char name[DKA_NAME_MAX * 4];
            char file[DKA_NAME_MAX];
            // The lookup uses the target's name, not its search_name, together with the type, as
            // these two form the catalogue's sort key.
            if (ct_wstostr(name, target->name) == nullptr ||
                !binary_srch_obj(&catalogue, target->type, name, file))
                break; // a failed lookup ends the match here
            char16_t wide_file[DKA_NAME_MAX * 2];
            char16_t path[DKA_NAME_MAX];
            // The catalogue gives a file name relative to the database directory, so the directory
            // is put in front before recording.
            if (ct_strtows(wide_file, file) == nullptr || !join_in_directory(path, location, wide_file))
                break;
            found |= qor_search_record_match(path, nullptr, target);
            if (found && stop_after_find(search))
                break;
        }
        dka_dispose(&catalogue.file);
    }
    dka_free_qor_file(&folder);
    return found;
}

// The components of a wide keyword list; 1 when the search may stop.
int32_t search_keywords(const char16_t* keywords, SearchCall* call)
{
    search_info* search = call->search;
    const char16_t* cursor = keywords;
    // Local to each call, because an alias makes this function call itself while the outer keyword
    // is still in use.
    char16_t keyword[QOR_SEARCH_KEYWORD_ROOM];
    while (QorSearchComponent* component = qor_search_next_component(&cursor, keyword)) {
        // Aliases and lists have no single directory to check; their contents are checked one by
        // one further down. For the other kinds, a directory already tried in this search is
        // passed over, even when another keyword leads to it.
        if (component->kind != QOR_SEARCH_ALIAS && component->kind != QOR_SEARCH_LIST &&
            add_check_path_match(component->path, component->kind, 1, &call->searched))
            continue;
        // Set before matching starts, so the search_info names the keyword in progress. The nested
        // call for an alias puts its own keywords here.
        ct_wcsncpy0(search->current_keyword, keyword, 32);
        int32_t found = 0;
        switch (component->kind) {
        case QOR_SEARCH_DIR:
        case QOR_SEARCH_CURRENT:
            // An empty path, such as copy_path leaves for an over-long directory, is not searched.
            if (component->path[0] != 0)
                found = match_directory(component->path, search);
            break;
        case QOR_SEARCH_ALIAS:
            // The extra data of an alias is itself a keyword list. The nested search shares call,
            // and its request to stop ends this level too.
            if (component->extra != nullptr && search_keywords(static_cast<const char16_t*>(component->extra), call))
                return 1;
            break;
        case QOR_SEARCH_LIST: {
            const QorSearchDirList* list = static_cast<const QorSearchDirList*>(component->extra);
            for (int32_t i = 0; list != nullptr && i < list->count; ++i) {
                // A list can hold entries without an object, stored by add_token for directories
                // that were not usable.
                if (list->objects[i] == nullptr) {
                    if (search->trace)
                        console_printf("NULL dka\n");
                    continue;
                }
                if (add_check_path_match(list->paths[i], 0, 0, &call->searched))
                    continue;
                found |= match_directory(list->paths[i], search);
                // This only leaves the list; the test after the switch decides whether the whole
                // search ends.
                if (found && stop_after_find(search))
                    break;
            }
            break;
        }
        case QOR_SEARCH_DB:
        case QOR_SEARCH_DB_7: found = match_database(component->path, search); break;
        default: dbg_info_msg("qor_search_find_match", "bad component flag."); break;
        }
        // Without all_targets one find in this component is enough. With it, the walk through the
        // keywords goes on until each target has been found.
        if (found && (!search->all_targets || all_found(search)))
            return 1;
    }
    return 0;
}

// The default-list search of one (type, name).
int32_t default_list_search(int32_t type, const char16_t* name, char16_t* result, search_info* search)
{
    qor_search_add_target(search, name, type);
    qor_perform_search_low(qor_search_group_list(search->group_flags), search);
    // Formats still active after the first pass are turned into sketches in place, and the same
    // list is searched once more. The record of visited directories is made anew for each search,
    // so the second pass does look into them again.
    if (search->found_count < search->target_count) {
        bool again = false;
        for (int32_t i = 0; i < xar_count(&search->targets); ++i) {
            QorSearchTarget* target = search->targets[i];
            if (target->active && target->type == FORMAT_TYPE) {
                char16_t given[DKA_NAME_MAX];
                // The name is copied first because qor_search_set_target rewrites the very target
                // it comes from.
                ct_wcscpy(given, target->search_name);
                qor_search_set_target(search, target, given, SKETCH_TYPE, 1, 1);
                again = true;
            }
        }
        if (again)
            qor_perform_search_low(qor_search_group_list(search->group_flags), search);
    }
    // Reads target 0, so the target added above must be the first one; qor_search_object clears
    // the targets before each call for this reason.
    return qor_search_result_to_buff(search, 0, result, 0);
}

// Returns the running total of the search_info, so finds from earlier calls on it are included.
int32_t search_single_keyword(const char* keyword, search_info* search)
{
    qor_perform_search_low(keyword, search);
    return search->found_count;
}

} // namespace

int32_t qor_search_find_match(const char16_t* keywords, search_info* search)
{
    if (search == nullptr) {
        dbg_err_crash("qor_search_find_match", "no search_info");
        return 0;
    }
    // Set for each search made through here, so in the loops above all_targets alone decides
    // whether one find is enough.
    search->stop_at_first = 1;
    // The record of visited directories lives for this call only: within it a directory is not
    // searched twice, while the next call starts afresh.
    SearchCall call{search, init_or_clear_path_match_info(nullptr)};
    if (keywords != nullptr)
        search_keywords(keywords, &call);
    init_or_clear_path_match_info(call.searched);
    return search->found_count;
}

int32_t qor_perform_search_low(const char* keywords, search_info* search)
{
    // An empty keyword list is reported as a wrong argument and gives 0, without looking at finds
    // already present.
    if (search == nullptr || keywords == nullptr || keywords[0] == 0) {
        dbg_order_debug_msg("qor_perform_search_low", "invalid input arguments");
        return 0;
    }
    // Adding a target can already produce a match, so there may be nothing left to look for in the
    // directories.
    if (search->all_targets && all_found(search))
        return search->found_count;
    char16_t* wide = strtows_dup(keywords);
    if (wide == nullptr)
        return 0;
    const int32_t found = qor_search_find_match(wide, search);
    freemem(wide);
    return found;
}

// Finds one object, first in single keywords and then in the default list. A search_info passed in
// through holder is used and left open; without one a temporary is made and ended here. The result
// is empty when nothing is found.
int32_t qor_search_object(int32_t type, const char16_t* name, char16_t* result, search_info** holder)
{
    if (result == nullptr)
        return 0;
    result[0] = 0;
    search_info* temporary = nullptr;
    search_info* search = holder != nullptr && *holder != nullptr ? *holder : (temporary = search_op_begin(0));
    if (search == nullptr || name == nullptr)
        return 0;
    search->model_search = 1;
    if (search->group_flags == nullptr)
        return 0;
    int32_t* groups = search->group_flags;
    // The settings are read before anything is switched, because the groups are turned off further
    // down and the value for group 5 is needed once more after that.
    const int32_t try_out = qor_search_group_enabled(groups, 0);
    const int32_t object_dir = qor_search_group_enabled(groups, 1);
    const int32_t workspace = qor_search_group_enabled(groups, 2);
    const int32_t current = qor_search_group_enabled(groups, 5);
    if (type == FORMAT_TYPE)
        qor_search_group_enable(groups, 6, 1);
    qor_search_clear_targets(search);
    qor_search_add_target(search, name, type);
    // Adding the target may have found it already, in which case no directory is searched.
    int32_t found = search->found_count > 0;
    struct Single {
        int32_t enabled;
        const char* keyword;
    };
    // The order of the entries is the order of the search, and the first find wins. The workspace
    // takes part only if its keyword has a path.
    const Single singles[] = {
        {try_out, "TRY_OUT_FS"},
        {workspace && qor_search_component_get(u"PDM_WORKSPACE") != nullptr, "PDM_WORKSPACE"},
        {current, "CURRENT_DIR"},
        {object_dir, "USR_OBJECT_DIR"},
    };
    for (const Single& single : singles)
        if (!found && single.enabled)
            found = search_single_keyword(single.keyword, search) > 0;
    if (found) {
        qor_search_result_to_buff(search, 0, result, 0);
    } else {
        // The groups just tried are switched off, and group 3 with them, so that the default list
        // does not go through them again.
        for (int32_t group : {0, 5, 2, 1, 3})
            qor_search_group_enable(groups, group, 0);
        qor_search_clear_targets(search);
        found = default_list_search(type, name, result, search);
        // The default search has already retried the format as a sketch, but with the current
        // directory switched off. This last attempt restores the caller's setting for group 5 and
        // asks for the sketch directly.
        if (!found && type == FORMAT_TYPE) {
            qor_search_group_enable(groups, 5, current);
            qor_search_clear_targets(search);
            found = default_list_search(SKETCH_TYPE, name, result, search);
        }
    }
    // Ends only a search_info made here; with one from the caller, temporary is still null.
    search_op_end(&temporary);
    return found ? 1 : 0;
}

int32_t qor_search_objects(int32_t count, const int32_t* types, const char16_t* const* names, char16_t** results,
                           search_info** holder)
{
    if (count <= 0 || names == nullptr || results == nullptr)
        return 0;
    search_info* temporary = nullptr;
    search_info* search = holder != nullptr && *holder != nullptr ? *holder : (temporary = search_op_begin(0));
    if (search == nullptr || search->group_flags == nullptr)
        return 0;
    search->model_search = 1;
    // Keeps the single pass below going until each object is found or the keywords run out.
    search->all_targets = 1;
    int32_t* groups = search->group_flags;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t type = types != nullptr ? types[i] : 0;
        if (type == FORMAT_TYPE)
            qor_search_group_enable(groups, 6, 1);
        // Results are later read by index, so target i must belong to names[i]. This relies on a
        // search_info from the caller having no targets yet.
        qor_search_add_target(search, names[i], type);
    }
    auto starts_with = [](const char16_t* path, const char16_t* prefix) {
        return ct_wcsncmp(path, prefix, static_cast<size_t>(ct_wcslen(prefix))) == 0;
    };
    if (qor_search_group_enabled(groups, 1)) {
        const char16_t* object_dir = qor_search_component_get(u"USR_OBJECT_DIR");
        const char16_t* common = qor_search_component_get(u"PDM_COMMONSPACE");
        // The object directory is left out when it is unset or lies below a directory that is
        // searched anyway: with /common/ enabled, /common/objects/ needs no search of its own.
        if (common != nullptr && qor_search_group_enabled(groups, 3) &&
            (object_dir == nullptr || starts_with(object_dir, common)))
            qor_search_group_enable(groups, 1, 0);
        const char16_t* workspace = qor_search_component_get(u"PDM_WORKSPACE");
        // Group 1 is asked again because the step above may just have switched it off.
        if (qor_search_group_enabled(groups, 1) && qor_search_group_enabled(groups, 2) && workspace != nullptr &&
            (object_dir == nullptr || starts_with(object_dir, workspace)))
            qor_search_group_enable(groups, 1, 0);
    }
    const int32_t found = qor_perform_search_low(qor_search_group_list(groups), search);
    // When nothing was found the caller's buffers stay untouched; null entries in results are
    // skipped.
    if (found > 0)
        for (int32_t i = 0; i < count; ++i)
            if (results[i] != nullptr)
                qor_search_result_to_buff(search, i, results[i], 0);
    search_op_end(&temporary);
    return found;
}

int32_t qor_search_find_file_real(const char16_t* name, const char16_t* extension, const char* keywords,
                                  char16_t* result, int32_t real_names)
{
    // An extension has to begin with its dot, because the type lookup below skips the first
    // character.
    if (name == nullptr || result == nullptr || (extension != nullptr && extension[0] != u'.'))
        return 0;
    result[0] = 0;
    const int32_t type = extension != nullptr ? obj_type_of_wext(extension + 1) : -1;
    search_info* search = search_op_begin(0);
    if (search == nullptr)
        return 0;
    if (real_names)
        search_op_dont_return_iname(search);
    char16_t given[DKA_NAME_MAX];
    DkaNameTail tail{};
    // An extension in the name itself wins: bolt.prt with .asm given stays bolt.prt, while bolt
    // becomes bolt.asm. The type still comes from the extension argument.
    const bool has_ext = dka_parse_filename_tail(name, 0, &tail) == DKA_OK && tail.ext_length > 0;
    bool fits = ct_wcslen(name) < DKA_NAME_MAX;
    if (fits)
        ct_wcscpy(given, name);
    if (fits && !has_ext && extension != nullptr) {
        fits = ct_wcslen(given) + ct_wcslen(extension) < DKA_NAME_MAX;
        if (fits)
            ct_wcscat(given, extension);
    }
    int32_t found = 0;
    if (fits && qor_search_add_target(search, given, type < -1 ? -1 : type)) {
        // A match made while the target was being added makes the keyword search unnecessary.
        if (search->targets[0]->match_count == 0 && keywords != nullptr && keywords[0] != 0)
            qor_perform_search_low(keywords, search);
        found = qor_search_result_to_buff(search, 0, result, 0);
    }
    search_op_end(&search);
    return found;
}

int32_t qor_search_find_file(const char16_t* name, const char16_t* extension, const char* keywords,
                             char16_t* result)
{
    return qor_search_find_file_real(name, extension, keywords, result, 0);
}
