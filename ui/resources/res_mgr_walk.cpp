// The tree walks of the resource manager: post-order forwards and backwards
// and the pre-order descent, each tolerating visitors that delete or add
// keys under the key being walked.
#include <algorithm>

#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/resources/res_mgr.h"

namespace {

bool stops(int status)
{
    return status == 0 || status == -1;
}

db_handle walk_forward(db_handle key, MgrWalkFn* include, MgrWalkFn* visitor, void* data, int* status)
{
    for (int32_t index = 0;;) {
        const db_handle child = db_subkey_by_index(key, index);
        if (child == DB_HANDLE_ERROR)
            break;
        if (include != nullptr && include(child, data) == 0) {
            ++index;
            continue;
        }
        const db_handle stopped = walk_forward(child, include, visitor, data, status);
        if (stopped != DB_HANDLE_ERROR)
            return stopped;
        // A visitor that deleted the child leaves its successor at the same index.
        index = db_is_key_handle(child) ? db_key_index(child) + 1 : index;
        if (!db_is_key_handle(key))
            return DB_HANDLE_ERROR;
    }
    *status = visitor(key, data);
    return stops(*status) ? key : DB_HANDLE_ERROR;
}

db_handle walk_backward(db_handle key, MgrWalkFn* exclude, MgrWalkFn* visitor, void* data, int* status)
{
    if (exclude != nullptr && exclude(key, data) != 0)
        return DB_HANDLE_ERROR;
    for (int32_t index = db_subkey_count(key) - 1; index >= 0;) {
        const db_handle child = db_subkey_by_index(key, index);
        if (child == DB_HANDLE_ERROR) {
            --index;
            continue;
        }
        const db_handle stopped = walk_backward(child, exclude, visitor, data, status);
        if (stopped != DB_HANDLE_ERROR)
            return stopped;
        if (db_is_key_handle(child))
            index = db_key_index(child) - 1;
        else if (!db_is_key_handle(key))
            return DB_HANDLE_ERROR;
        else
            index = std::min(index, db_subkey_count(key)) - 1;
    }
    *status = visitor(key, data);
    return stops(*status) ? key : DB_HANDLE_ERROR;
}

struct descent {
    MgrWalkFn* exclude;
    MgrWalkFn* visitor;
    void* data;
    int last;       // the visitor's last answer
    db_handle stop; // where a 0 or -1 stopped the walk
};

// The visitor's answer for key (1 for a skipped key), or the stopping
// answer of a key below it.
int descend_key(descent& walk, db_handle key)
{
    if (walk.exclude != nullptr && walk.exclude(key, walk.data) != 0)
        return 1;
    const int answer = walk.visitor(key, walk.data);
    walk.last = answer;
    if (stops(answer)) {
        walk.stop = key;
        return answer;
    }
    if (answer == 2 || answer == 3)
        return answer;
    db_handle previous = DB_HANDLE_ERROR;
    for (int32_t counter = 0;;) {
        const db_handle child = db_subkey_by_index(key, counter);
        if (child == DB_HANDLE_ERROR)
            break;
        if (child == previous) {
            uimsg_info(UIMSG_UI_INTERNAL, "%s: already processed subkey - ignoring '%s'", "_ui_mgr_descend",
                       db_key_name(child));
            ++counter;
            continue;
        }
        const int result = descend_key(walk, child);
        if (stops(result))
            return result;
        previous = child;
        // After a change of the tree the walk goes on at the changed
        // position, so that the key standing there now is the next one.
        if (result != 3)
            ++counter;
        if (!db_is_key_handle(key))
            break;
    }
    return answer;
}

} // namespace

db_handle _ui_mgr_walk_tree(db_handle key, MgrWalkFn* include, MgrWalkFn* visitor, void* data, int* status)
{
    *status = 1;
    return walk_forward(key, include, visitor, data, status);
}

db_handle _ui_mgr_walk_tree_reverse(db_handle key, MgrWalkFn* exclude, MgrWalkFn* visitor, void* data,
                                    int* status)
{
    *status = 1;
    return walk_backward(key, exclude, visitor, data, status);
}

int _ui_mgr_traverse(db_handle key, db_handle* stop, MgrWalkFn* include, MgrWalkFn* visitor, void* data)
{
    int status = 1;
    *stop = _ui_mgr_walk_tree(key, include, visitor, data, &status);
    return status == -1 ? -1 : 0;
}

int _ui_mgr_traverse_reverse(db_handle key, db_handle* stop, MgrWalkFn* exclude, MgrWalkFn* visitor, void* data)
{
    int status = 1;
    *stop = _ui_mgr_walk_tree_reverse(key, exclude, visitor, data, &status);
    return status == -1 ? -1 : 0;
}

int res_mgr_descend(db_handle key, db_handle* stop, MgrWalkFn* exclude, MgrWalkFn* visitor, void* data)
{
    descent walk{exclude, visitor, data, 1, DB_HANDLE_ERROR};
    const db_handle parent = db_parent_key(key);
    const int32_t index = db_key_index(key);
    db_handle at = key;
    int result = descend_key(walk, at);
    // A start key that the visitor replaced: the walk runs again on the key
    // now standing in its place.
    while (result == 3 && !db_is_key_handle(at) && db_is_key_handle(parent)) {
        at = db_subkey_by_index(parent, index);
        if (at == DB_HANDLE_ERROR)
            break;
        result = descend_key(walk, at);
    }
    *stop = walk.stop;
    return walk.last == -1 ? -1 : 0;
}

int res_mgr_skip_private(db_handle key, void*)
{
    return krn_is_sub_component(key);
}

int _ui_mgr_skip_menu_panes(db_handle key, void*)
{
    const int32_t class_id = krn_get_class_id(key);
    return class_id < 0 || class_id == KRN_CLASS_MENU_PANE ? 1 : 0;
}
