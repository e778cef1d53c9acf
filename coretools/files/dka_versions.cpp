// File versions found by listing: name.ext is version 0, name.ext.N
// version N. A location that keeps versions itself answers
// DkaGetFileVersion; the built-in kinds do not, so their versions come
// from scans of the folder's listing.
#include "coretools/files/dka_versions.h"

#include "coretools/services/ct_case.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_dir.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_types.h"
#include "coretools/files/internal/dka_internal.h"
#include "zarevud/rtlcore/xar.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int32_t MODE_NEXT_ALIAS = 5;
// Tested against the answer of DkaLocGetVersioning; without it dka_set_version_if_missing refuses
// the location.
constexpr int32_t STRING_VERSIONS_BIT = 0x4;

// The version a name has after prefix: 0 for nothing, N for ".N" (an
// optional '-', digits without a leading '0'), -1 for anything else.
int32_t version_after(const char16_t* rest)
{
    // The caller passes the text just behind the name, so nothing left means the entry is the
    // unnumbered file. For plan.txt, the entry plan.txt.12 leaves ".12" and gives 12, while
    // plan.txtx leaves "x" and gives -1.
    if (rest[0] == 0)
        return 0;
    if (rest[0] != u'.')
        return -1;
    const char16_t* digits = rest + 1;
    bool negative = false;
    if (*digits == u'-') {
        negative = true;
        ++digits;
    }
    // Demanding 1 to 9 first refuses ".", ".0" and ".007", so a number has only one spelling and
    // cannot be mixed up with version 0.
    if (*digits < u'1' || *digits > u'9')
        return -1;
    int64_t value = 0;
    for (; *digits != 0; ++digits) {
        if (*digits < u'0' || *digits > u'9')
            return -1;
        value = value * 10 + (*digits - u'0');
        // Checked after each digit, so a long run of digits stops early instead of overflowing,
        // and the result fits the 16-bit version that store_version writes.
        if (value > INT16_MAX)
            return -1;
    }
    // ".-3" gives -3. The scan callbacks below drop negative values, so such an entry counts
    // neither as a highest version nor as a listed one.
    return static_cast<int32_t>(negative ? -value : value);
}

// The exact and case-ignoring versions of an entry name for a name.
void entry_versions(const char16_t* entry, const char16_t* name, int32_t* exact, int32_t* nocase)
{
    *exact = -1;
    *nocase = -1;
    const int32_t length = dka_wide_length(name);
    // Only the first length characters are compared; version_after judges the rest.
    if (ct_wcsncmp(entry, name, static_cast<size_t>(length)) == 0) {
        *exact = version_after(entry + length);
        // An exact match leaves the case-ignoring result at -1, so one entry never counts in both
        // columns.
        if (*exact >= 0)
            return;
        *exact = -1;
    }
    if (ct_wcsnicmp(entry, name, static_cast<size_t>(length)) == 0)
        *nocase = version_after(entry + length);
}

// Carries the caller's callback and data through the single data pointer that the location's read
// method hands to its filter.
struct ScanState {
    const char16_t* name;
    DkaVersionScanFn* callback;
    void* data;
};

// Used as the filter of DkaDirReadNext for its side effect: it reports the entry, then rejects it,
// so the reader moves on to the next one without filling the target.
int scan_filter(dka*, const char16_t* entry, int folder_flag, void* data_arg, int)
{
    auto* state = static_cast<ScanState*>(data_arg);
    if (folder_flag)
        return 1;
    int32_t exact = -1;
    int32_t nocase = -1;
    entry_versions(entry, state->name, &exact, &nocase);
    state->callback(exact, nocase, entry, state->data);
    return 1; // nothing is collected
}

// Running maximum of a scan. The -1 start means no match, which keeps it apart from 0, the
// unnumbered file.
struct Highest {
    int32_t exact = -1;
    int32_t nocase = -1;
    std::u16string nocase_entry; // the entry that gave the case-ignoring version
};

void keep_highest(int32_t exact, int32_t nocase, const char16_t* entry, void* data)
{
    auto* highest = static_cast<Highest*>(data);
    highest->exact = std::max(highest->exact, exact);
    // The strict comparison keeps the first entry found among equals, and nocase_entry always
    // belongs to the version stored beside it.
    if (nocase > highest->nocase) {
        highest->nocase = nocase;
        highest->nocase_entry = entry;
    }
}

// The two kinds stay apart because the callback does not know whether the location ignores case;
// dka_get_versions decides that after the scan.
struct Collected {
    std::vector<int32_t> exact;
    std::vector<int32_t> nocase;
};

void collect(int32_t exact, int32_t nocase, const char16_t*, void* data)
{
    auto* collected = static_cast<Collected*>(data);
    if (exact >= 0)
        collected->exact.push_back(exact);
    if (nocase >= 0)
        collected->nocase.push_back(nocase);
}

// Stores a version without dropping the name's case as found.
void store_version(dka* object, int32_t version)
{
    // The flag is saved around dka_put_version and put back with an OR, so a name that had it set
    // still has it afterwards.
    const uint32_t kept = object->flags & DKA_F_KEEP_CASE;
    dka_put_version(object, static_cast<int16_t>(version));
    object->flags |= kept;
}

// The folder of an object as a directory object (null on failure).
dka* folder_of(dka* object)
{
    // Works on a clone, so the object keeps its name and version. The caller frees the result.
    dka* folder = dka_clone(object);
    if (folder == nullptr)
        return nullptr;
    // An object that already is a directory is used as it stands. Otherwise name, extension,
    // iteration and version all go, so that only the location is left to be listed.
    if (!dka_is_dir(folder)) {
        dka_set_component(folder, DKA_NAME, nullptr, 0);
        dka_set_component(folder, DKA_EXT, nullptr, 0);
        dka_set_component(folder, DKA_ITER, nullptr, 0);
        folder->version = 0;
        folder->obj_type = DKA_TYPE_DIR;
    }
    return folder;
}

// name.ext of the object, as it is stored.
bool name_with_ext(dka* object, char16_t* out)
{
    // An empty name counts as failure: as a prefix of length 0 it would match every entry of the
    // folder.
    return dka_get_full_name_low(object, out, 0, DKA_C_NAME | DKA_C_EXT) == DKA_OK && out[0] != 0;
}

// Asks the location; true when it answered (version in *version, a string
// version into iteration when given).
bool location_version(dka* object, int32_t mode, int32_t* version, char16_t* iteration)
{
    // Both outputs start as "nothing", so a location that succeeds without filling them reads as
    // version -1 and no string version. Callers must therefore still test for a negative version
    // after true.
    int32_t answer = -1;
    if (iteration != nullptr)
        iteration[0] = 0;
    const int32_t result = dkaloc_call_FIIPP(object, DkaGetFileVersion, mode, 0, &answer, iteration);
    if (result != DKA_OK)
        return false;
    *version = answer;
    return true;
}

// Opens, scans and closes as one step; the folder is closed whether or not the scan succeeded.
int32_t scan_folder(dka* folder, const char16_t* name, DkaVersionScanFn* callback, void* data)
{
    if (dka_open_dir_subset(folder, nullptr, nullptr, DKA_LIST_FILES) != DKA_OK)
        return DKA_NOT_PERMITTED;
    const int32_t result = dka_scan_versions(folder, name, callback, data);
    dka_close(folder);
    return result;
}

} // namespace

int32_t dka_scan_versions(dka* folder, const char16_t* name, DkaVersionScanFn* callback, void* data)
{
    // The folder must already be open; scan_folder is the helper that opens it first.
    if (!dka_valid(folder) || !dka_is_open(folder) || name == nullptr || callback == nullptr)
        return DKA_BAD_ARGUMENT;
    ScanState state{name, callback, data};
    dka* target = nullptr;
    // The read method takes a target object even though scan_filter rejects each entry before it
    // would be filled.
    if (dka_alloc_qor_file(&target) != DKA_OK)
        return DKA_NO_MEMORY;
    int32_t result = DKA_OK;
    // DKA_LIST_FOLDER_BIT makes the reader tell the filter which entries are folders. Without it,
    // a folder named plan.txt.7 would be counted as version 7 of plan.txt.
    while (result == DKA_OK)
        result = dkaloc_call_FLPPPI(folder, DkaDirReadNext, target, reinterpret_cast<void*>(scan_filter), &state,
                                    DKA_LIST_FILES | DKA_LIST_ORDER_A | DKA_LIST_FOLDER_BIT);
    dka_free_qor_file(&target);
    // Running off the end of the listing is the normal way out of the loop, so DKA_EOF becomes
    // success; other codes pass through.
    return result == DKA_EOF ? DKA_OK : result;
}

// Takes the location's answer if asked to and there is one, else the highest version of a scan,
// then turns that into the answer for the mode. With plan.txt, plan.txt.2 and plan.txt.5 in the
// folder, the highest is 5 and the next is 6.
int32_t dka_get_file_vers_low(dka* folder, const char16_t* name, int32_t mode, int32_t* version, int32_t type,
                              int32_t use_location, dka* model)
{
    if (!dka_valid(folder) || name == nullptr || version == nullptr)
        return DKA_NOT_PERMITTED;
    if (mode == MODE_NEXT_ALIAS)
        mode = DKA_VERS_NEXT;
    // The callers in this file pass 0 here, since they have already asked the location themselves.
    if (use_location) {
        dka* scratch = nullptr;
        if (dka_alloc_qor_file(&scratch) == DKA_OK) {
            int32_t answer = -1;
            const bool answered = dka_resolve_wtext_in_dir(folder, name, scratch) == DKA_OK &&
                                  location_version(scratch, mode, &answer, nullptr);
            dka_free_qor_file(&scratch);
            // A negative answer is final as well: it means not found and does not lead to a scan.
            if (answered) {
                *version = answer;
                return answer < 0 ? DKA_NOT_FOUND : DKA_OK;
            }
        }
    }
    Highest highest;
    if (scan_folder(folder, name, keep_highest, &highest) != DKA_OK)
        return DKA_NOT_PERMITTED;
    int32_t found = highest.exact;
    // Case-ignoring matches count only where the location ignores case. With plan.txt.2 and
    // PLAN.TXT.4, plan.txt then has 4 as its highest; elsewhere it stays 2.
    if (highest.nocase > found && !dka_loc_is_case_sensitive(folder))
        found = highest.nocase;
    // Needs a match in other case and no exact one, so a name that exists as written is left
    // alone.
    if (dka_valid(model) && type >= 0 && obj_type_is_foreign_model(type) && !highest.nocase_entry.empty() &&
        highest.exact < 0) {
        // The model takes the name as it is written on disk.
        dka* written = dka_new_from_wpath_rel(folder, highest.nocase_entry.c_str());
        if (written != nullptr) {
            // Only name and extension are taken over; the version in the entry's name is not
            // copied to the model.
            dka_copy_component(written, model, DKA_NAME);
            dka_copy_component(written, model, DKA_EXT);
            dka_free_qor_file(&written);
        }
    }
    const bool versioned = dka_loc_is_versioned(folder) != 0;
    if (found < 0) {
        // No file matched. The highest fails here, while the next starts at 1 where versions are
        // kept and at 0, the unnumbered file, elsewhere.
        if (mode == DKA_VERS_HIGHEST)
            return DKA_NOT_FOUND;
        if (mode == DKA_VERS_NEXT) {
            if (!versioned)
                dbg_info_msg("dka_get_file_vers_low", "omitting next version for %ws", name);
            found = versioned ? 1 : 0;
        }
    } else if (found > 0) {
        // Numbered files exist, so the next number follows even if the location does not report
        // itself as versioned.
        if (mode == DKA_VERS_NEXT)
            found += 1;
    } else if (versioned) {
        // Only the unnumbered file exists. On a versioned location it stands for version 1 when
        // counting on, so the next is 2, while the highest is still reported as 0.
        if (mode != DKA_VERS_HIGHEST)
            found = mode == DKA_VERS_NEXT ? 2 : 1;
    } else if (mode == DKA_VERS_NEXT) {
        dbg_info_msg("dka_get_file_vers_low", "omitting next version for %ws", name);
    }
    *version = found;
    return DKA_OK;
}

int32_t dka_get_file_version(dka* object, int32_t mode, int32_t* version)
{
    if (!dka_valid(object) || version == nullptr)
        return DKA_INVALID;
    // Answered from the object alone, before the location or the folder is touched.
    if (mode == DKA_VERS_AS_NAMED) {
        *version = object->version;
        return DKA_OK;
    }
    if (mode == MODE_NEXT_ALIAS)
        mode = DKA_VERS_NEXT;
    if (mode != DKA_VERS_HIGHEST && mode != DKA_VERS_NEXT)
        return DKA_BAD_ARGUMENT;
    int32_t answer = -1;
    // Only a location that gives no answer leads to the scan. The scan gets no model, so this
    // query leaves the object's name as it is.
    if (!location_version(object, mode, &answer, nullptr)) {
        char16_t name[DKA_NAME_MAX];
        dka* folder = folder_of(object);
        const bool built = folder != nullptr && name_with_ext(object, name);
        const int32_t result =
            built ? dka_get_file_vers_low(folder, name, mode, &answer, object->obj_type, 0, nullptr) : DKA_NOT_FOUND;
        dka_free_qor_file(&folder);
        // Every failure of the scan, a folder that cannot be listed included, is reported as not
        // found.
        if (result != DKA_OK)
            return DKA_NOT_FOUND;
    }
    if (answer < 0)
        return DKA_NOT_FOUND;
    *version = answer;
    return DKA_OK;
}

int32_t dka_set_version_from_location(dka* object, int32_t mode, int32_t* version)
{
    if (!dka_valid(object))
        return DKA_BAD_ARGUMENT;
    if (mode == MODE_NEXT_ALIAS)
        mode = DKA_VERS_NEXT;
    int32_t answer = -1;
    char16_t iteration[DKA_NAME_MAX];
    if (location_version(object, mode, &answer, iteration)) {
        // A string version replaces the number: it goes into the iteration, and the caller gets 0
        // because there is no number to report.
        if (iteration[0] != 0) {
            const int32_t result = dka_put_version_str(object, iteration);
            if (version != nullptr)
                *version = 0;
            return result;
        }
    } else {
        char16_t name[DKA_NAME_MAX];
        dka* folder = folder_of(object);
        const bool built = folder != nullptr && name_with_ext(object, name);
        // The object is passed as its own model, so its name may take the case found on disk
        // before the version is stored.
        const int32_t result =
            built ? dka_get_file_vers_low(folder, name, mode, &answer, object->obj_type, 0, object) : DKA_NOT_FOUND;
        dka_free_qor_file(&folder);
        if (result != DKA_OK)
            return DKA_NOT_FOUND;
    }
    if (answer < 0)
        return DKA_NOT_FOUND;
    store_version(object, answer);
    if (version != nullptr)
        *version = answer;
    return DKA_OK;
}

int32_t dka_set_highest_version(dka* object)
{
    // A result of 0 can mean the unnumbered file or a string version that was stored instead; only
    // -1 is failure.
    int32_t version = -1;
    return dka_set_version_from_location(object, DKA_VERS_HIGHEST, &version) == DKA_OK ? version : -1;
}

int32_t dka_set_next_version(dka* object)
{
    return dka_set_version_from_location(object, DKA_VERS_NEXT, nullptr);
}

int32_t dka_set_version_if_missing(dka* object)
{
    if (!dka_valid(object))
        return DKA_BAD_ARGUMENT;
    const int32_t bits = dkaloc_call_F(object, DkaLocGetVersioning);
    // The missing-method code is ruled out first, because its bits say nothing about versioning.
    if (bits == DKA_NO_METHOD || !(bits & STRING_VERSIONS_BIT))
        return DKA_INVALID;
    if (dka_has_component(object, DKA_ITER))
        return DKA_STRING_VERSION;
    int32_t answer = -1;
    char16_t iteration[DKA_NAME_MAX] = {};
    // Called directly and not through location_version, which would reduce the location's error
    // code to false.
    const int32_t result = dkaloc_call_FIIPP(object, DkaGetFileVersion, DKA_VERS_HIGHEST, 0, &answer, iteration);
    if (result != DKA_OK)
        return result;
    if (answer < 0)
        return DKA_NOT_FOUND;
    if (iteration[0] != 0)
        return dka_put_version_str(object, iteration);
    // The location found a file but gave no string for it; this is success with the object
    // unchanged.
    dbg_info_msg("dka_set_version_if_missing", "no string version");
    return DKA_OK;
}

int32_t dka_get_versions(dka* object, int32_t** versions)
{
    if (!dka_valid(object) || versions == nullptr)
        return -1;
    if (run_mode_is(DKA_TRACE_RUN_MODE))
        dbg_info_msg("dka_get_versions", "Find all versions of this file.");
    char16_t name[DKA_NAME_MAX];
    dka* folder = folder_of(object);
    Collected collected;
    const bool listed = folder != nullptr && name_with_ext(object, name) &&
                        scan_folder(folder, name, collect, &collected) == DKA_OK;
    // Read while the folder object still exists; it is freed on the next line.
    const bool ignore_case = folder != nullptr && !dka_loc_is_case_sensitive(folder);
    dka_free_qor_file(&folder);
    if (!listed)
        return -1;
    auto* array = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), 16));
    if (array == nullptr)
        return -1;
    // The append gets the address of the array pointer, as the array may move when it grows.
    for (int32_t v : collected.exact)
        xar_append(&array, 1, &v);
    if (ignore_case)
        for (int32_t v : collected.nocase)
            xar_append(&array, 1, &v);
    *versions = array;
    // The result is in listing order, exact matches first, not sorted. A count of 0 still hands
    // over an array that the caller must free.
    return xar_count(&array);
}

int32_t dka_resolve_version(dka* object)
{
    if (!dka_valid(object))
        return DKA_BAD_ARGUMENT;
    const int16_t version = object->version;
    if (version == 0) {
        // A string version already names one file, so a version number of 0 needs no lookup then.
        if (dka_has_component(object, DKA_ITER))
            return DKA_OK;
        return dka_set_version_from_location(object, DKA_VERS_HIGHEST, nullptr);
    }
    if (version < 0) {
        int32_t* versions = nullptr;
        const int32_t count = dka_get_versions(object, &versions);
        if (count < 0)
            return DKA_NOT_FOUND;
        // The versions are copied out so that the array can be freed before the early return
        // below.
        std::vector<int32_t> sorted(versions, versions + count);
        xar_free(&versions);
        std::sort(sorted.begin(), sorted.end());
        const int32_t k = -version;
        // With versions 0, 2 and 5, -1 picks index 3 - 1 - 1 = 1, which is version 2, and -2 picks
        // 0. -3 would reach below the oldest and is not found.
        if (k >= count)
            return DKA_NOT_FOUND;
        store_version(object, sorted[static_cast<size_t>(count - 1 - k)]);
        return DKA_OK;
    }
    if (dka_access(object, 0))
        return DKA_OK;
    // From 2 upwards a missing file is simply not found; only 1 may also mean the unnumbered file.
    if (version > 1)
        return DKA_NOT_FOUND;
    store_version(object, 0);
    if (dka_access(object, 0))
        return DKA_OK;
    // The fallback failed too, so the object gets its version 1 back before the failure is
    // reported.
    store_version(object, 1);
    return DKA_NOT_FOUND;
}
