// Opening UI files along a keyword list and the checksum of the directories
// a list stands for.
#include "ui/resources/res_search.h"

#include <cstring>

#include "coretools/files/dka_io.h"
#include "coretools/paths/qor_search.h"
#include "coretools/paths/qor_search_paths.h"
#include "coretools/services/ct_case.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/services/qor_registry.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/resources/internal/res_text.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

const char* const VERSIONS_HOOK = "get_ui_files_have_versions";

using VersionsHookFn = intptr_t (*)(...);

int s_hook_checked = 0;
VersionsHookFn s_versions_hook = nullptr;

// Calls visit with each keyword of the list, in order, until it answers true.
template <typename Visit>
void each_keyword(const char* keywords, Visit visit)
{
    char16_t* list = keywords != nullptr ? strtows_dup(keywords) : nullptr;
    for (char16_t* keyword = list; keyword != nullptr && *keyword != 0;) {
        char16_t* comma = ct_wcschr(keyword, u',');
        if (comma != nullptr)
            *comma = 0;
        if (visit(keyword))
            break;
        keyword = comma != nullptr ? comma + 1 : nullptr;
    }
    freemem(list);
}

// 1 when a keyword of the list names a list of folders.
bool holds_list_keyword(const char* keywords)
{
    bool found = false;
    each_keyword(keywords, [&](const char16_t* keyword) {
        const QorSearchComponent* component = qor_search_component_find(keyword, 0);
        found = component != nullptr && component->kind == QOR_SEARCH_LIST;
        return found;
    });
    return found;
}

// Finds name.extension along the keywords into found (DKA_NAME_MAX).
bool find_file(const char* keywords, const char16_t* name, const char16_t* extension, char16_t* found)
{
    if (!s_hook_checked) {
        s_versions_hook = qor_is_bound(VERSIONS_HOOK) ? qor_call(VERSIONS_HOOK) : nullptr;
        s_hook_checked = 1;
    }
    if (s_versions_hook != nullptr && s_versions_hook() != 0)
        return qor_search_find_file(name, extension, keywords, found) != 0;
    // The lower-casing search looks only for the lower-case name: the name as
    // given is looked for first. The simple search passes over list keywords
    // (UI_USER_RESOURCE made from UI_USER_DIR is one): when the list holds
    // one, the full search looks there too.
    const bool lists = holds_list_keyword(keywords);
    if (qor_perform_search_no_ver(name, extension, keywords, 0, found, 0) != 0 ||
        (lists && qor_search_find_file(name, extension, keywords, found) != 0))
        return true;
    if (!res_switch_on_unless_false(RES_SWITCH_LOWER_CASE))
        return false;
    char16_t lower[DKA_NAME_MAX];
    if (ct_wcslen(name) >= DKA_NAME_MAX)
        return false;
    ct_wcsn_tolower(name, lower, DKA_NAME_MAX);
    return qor_perform_search_no_ver(name, extension, keywords, 1, found, 0) != 0 ||
           (lists && ct_wcscmp(lower, name) != 0 && qor_search_find_file(lower, extension, keywords, found) != 0);
}

} // namespace

dka* get_ui_files_have_versions(const char* keywords, const char16_t* name, const char16_t* extension,
                                const char* mode, char16_t* full_path)
{
    if (keywords == nullptr || name == nullptr || mode == nullptr)
        return nullptr;
    char16_t found[DKA_NAME_MAX] = {};
    // A ghost session played back opens the copy it recorded of the file.
    const char16_t* copy = _ui_ghost_replay_file_lookup(name, extension != nullptr ? extension : u"");
    if (copy != nullptr && ct_wcslen(copy) < DKA_NAME_MAX)
        ct_wcscpy(found, copy);
    else if (!find_file(keywords, name, extension, found))
        return nullptr;
    dka* file = dka_fopen_wpath(found, mode, 0);
    if (file == nullptr)
        return nullptr;
    ui_ghost_file lookup{name, extension != nullptr ? extension : u"", found, nullptr, 0};
    (void)_ui_krn_ghost_hook(UI_GHOST_FILE_FOUND, DB_HANDLE_ERROR, reinterpret_cast<intptr_t>(&lookup), 0, 0);
    res_info("Found file %ws", found);
    if (full_path != nullptr)
        ct_wcscpy(full_path, found);
    return file;
}

int32_t _ui_search_path_hash(const char* keywords)
{
    uint32_t sum = 0;
    each_keyword(keywords, [&](const char16_t* keyword) {
        const char16_t* directory = qor_search_component_get(keyword);
        char16_t previous = 0;
        for (const char16_t* c = directory; c != nullptr && *c != 0; ++c) {
            sum = (sum + *c) ^ previous;
            previous = *c;
        }
        return false;
    });
    return static_cast<int32_t>(sum);
}
