// Searched-directory arrays with their pool, and the default keyword groups
// of model searches.
#include "coretools/paths/qor_search.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_wstr.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/xar.h"

#include <cstring>

namespace {

constexpr int32_t SEARCHED_GROWTH = 10;
constexpr int32_t SPARE_ARRAYS = 4;
constexpr int32_t DEBUG_SEARCHED = 19582;

// Emptied arrays waiting for reuse, taken from the end. These and the two values below are touched
// only under the pool lock.
QorSearchedDir* s_spare[SPARE_ARRAYS] = {};
int32_t s_spare_count = 0;
bool s_collected_reported = false;

thrMutex* pool_lock()
{
    // Made once whichever thread comes first.
    static thrMutex* const s_pool_lock = thrCreateMutex();
    return s_pool_lock;
}

// The index is the group number, and the order here is the order of keywords in a built list. Each
// text ends in a comma so that texts can simply be joined.
const char* const GROUP_TEXTS[QOR_SEARCH_GROUPS] = {
    "TRY_OUT_FS,",
    "USR_OBJECT_DIR,",
    "PDM_WORKSPACE,",
    "PDM_COMMONSPACE,",
    "TEMP_OVERRIDE_DIR,",
    "CURRENT_DIR,",
    "QOR_FORMAT_DIR,SYS_FORMAT_DIR,",
    "TRAIL_EXECUTION_DIR,TRAIN_FILE_PATH,SYS_TRAIN_DIR,",
    "QOR_PROJECT_DIR,",
    "QOR_DEF_SEARCH,",
    "QOR_LIBRARY_DIR,",
    "KVX_MANIKIN_LIBRARY_PATH,",
    "QOR_TEXTURE_LIBRARY,",
    "QOR_PIP_FITT_DIR,",
    "SYS_TEMPLATE_DIR,",
    "SYS_VIEW_SYM_DIR,",
};
// Groups 1, 2, 3, 5, 8 and 13 start enabled, so the first list begins
// "USR_OBJECT_DIR,PDM_WORKSPACE," and ends "QOR_PIP_FITT_DIR,".
constexpr int32_t GROUPS_AT_START[QOR_SEARCH_GROUPS] = {0, 1, 1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};

int32_t s_group_flags[QOR_SEARCH_GROUP_FLAGS];
bool s_group_flags_ready = false;
// The lists are joined without a length check. All group texts together take a little over 300
// characters, so they fit; longer or additional texts must stay below 512 with the terminator.
char s_last_list[512] = "";
char s_work_list[512] = "";

} // namespace

QorSearchedDir* init_or_clear_path_match_info(QorSearchedDir* array)
{
    thrMutexGuard guard(pool_lock());
    if (array == nullptr) {
        if (s_spare_count > 0)
            return s_spare[--s_spare_count];
        return static_cast<QorSearchedDir*>(xar_alloc(0, sizeof(QorSearchedDir), SEARCHED_GROWTH));
    }
    // Emptied before it is pooled, so that an array handed out again holds no directories of an
    // earlier search.
    xar_resize(&array, 0);
    if (s_spare_count < SPARE_ARRAYS) {
        s_spare[s_spare_count++] = array;
        return nullptr;
    }
    // Four spares are held already, so this one is freed. The message appears once per process,
    // however often this happens.
    xar_free(&array);
    if (!s_collected_reported) {
        s_collected_reported = true;
        dbg_info_msg("init_or_clear_path_match_info", "collected %d arrays, more than expected!", SPARE_ARRAYS + 1);
    }
    return nullptr;
}

int32_t add_check_path_match(const char16_t* path, int32_t kind, int32_t add, QorSearchedDir** array)
{
    static const char* const name = "add_check_path_match";
    // Mapped before the comparison as well as the append, so kinds 0 and 4 count as the same
    // search of a path.
    if (kind == 4)
        kind = 0;
    const int32_t count = xar_count(array);
    for (int32_t i = 0; i < count; ++i) {
        const QorSearchedDir& entry = (*array)[i];
        if (entry.kind == kind && ct_wcscmp(entry.path, path) == 0) {
            if (run_mode_is(DEBUG_SEARCHED))
                dbg_info_msg(name, "duplicate: %ws %d", path, kind);
            return 1;
        }
        const int n = ct_wcslen(entry.path);
        // A kind-6 entry covers a path that begins with its text, whatever kind is asked for:
        // "/db/" covers "/db/parts/". The length test matters because comparing zero characters
        // succeeds, and an empty entry would then cover every path.
        if (entry.kind == 6 && n > 0 && ct_wcsncmp(entry.path, path, static_cast<size_t>(n)) == 0) {
            if (run_mode_is(DEBUG_SEARCHED))
                dbg_info_msg(name, "subdir of searched db: %ws %d", path, kind);
            return 1;
        }
    }
    // Without add the call is a pure query and leaves the array as it was.
    if (add) {
        QorSearchedDir entry{};
        wcstr_copy_if_fits(path, DKA_NAME_MAX, entry.path);
        entry.kind = kind;
        xar_alloc_or_append(array, 1, sizeof(QorSearchedDir), SEARCHED_GROWTH, &entry);
        if (run_mode_is(DEBUG_SEARCHED))
            dbg_info_msg(name, "adding: %ws %d", path, kind);
    }
    return 0;
}

// ---- Keyword groups ---------------------------------------------------------------------

int32_t* qor_search_group_flags()
{
    // Filled on first use. The changed flag starts at 1 so that the first request for a list
    // builds it instead of returning the empty buffer.
    if (!s_group_flags_ready) {
        s_group_flags_ready = true;
        s_group_flags[0] = 1;
        for (int32_t g = 0; g < QOR_SEARCH_GROUPS; ++g)
            s_group_flags[g + 1] = GROUPS_AT_START[g];
    }
    return s_group_flags;
}

const char* qor_search_group_text(int32_t group)
{
    return group >= 0 && group < QOR_SEARCH_GROUPS ? GROUP_TEXTS[group] : nullptr;
}

int32_t qor_search_group_enabled(const int32_t* flags, int32_t group)
{
    return flags != nullptr && group >= 0 && group < QOR_SEARCH_GROUPS ? flags[group + 1] : 0;
}

int32_t qor_search_group_enable(int32_t* flags, int32_t group, int32_t on)
{
    if (flags == nullptr || group < 0 || group >= QOR_SEARCH_GROUPS)
        return 0;
    const int32_t previous = flags[group + 1];
    // Values are compared as given, not as on or off, so going from 1 to 2 also marks the record
    // changed. Setting the same value again costs no rebuild.
    if (previous != on) {
        flags[group + 1] = on;
        flags[0] = 1;
    }
    return previous;
}

namespace {

// Joins the enabled texts in group order and clears the changed flag, so the caller must keep the
// result.
void build_list(int32_t* flags, char* out)
{
    out[0] = 0;
    for (int32_t g = 0; g < QOR_SEARCH_GROUPS; ++g)
        if (flags[g + 1])
            std::strcat(out, GROUP_TEXTS[g]);
    flags[0] = 0;
}

} // namespace

const char* qor_search_group_list(int32_t* flags)
{
    // Called even when the caller has its own flags, because it also fills the process-wide record
    // on first use.
    int32_t* process = qor_search_group_flags();
    if (flags == nullptr)
        flags = process;
    if (!flags[0] || flags == process) {
        if (process[0])
            build_list(process, s_last_list);
        return s_last_list;
    }
    // Built in a separate buffer so that the kept list of the process-wide record is not
    // overwritten.
    build_list(flags, s_work_list);
    return s_work_list;
}
