// The kernel started over the working fills, with a resource manager that
// walks and destroys instance trees the way the manager does (pre-order
// walks, destruction and destroy notification children first, lookups by
// device and component name) and an operation dispatcher that records the
// operations of modify lists. Reports are printed, so tests read them from
// standard error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/ui/kernel/kernel_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_seams.h"

struct instance_record {
    std::vector<std::string> calls; // "name:details" in call order
};

inline instance_record& instance_log()
{
    static instance_record record;
    return record;
}

namespace instance_detail {

// Children first, then the key.
inline int post_order(db_handle key, int (*visit)(db_handle))
{
    int result = 0;
    for (db_handle child = db_first_subkey(key); child != DB_HANDLE_ERROR;) {
        const db_handle next = db_next_subkey(key, child);
        if (post_order(child, visit) == -1)
            result = -1;
        child = next;
    }
    return visit(key) == -1 ? -1 : result;
}

inline int destroy_tree(db_handle root)
{
    const int result = post_order(root, [](db_handle key) { return ui_krn_destroy(key) == -1 ? -1 : 0; });
    (void)db_del_key(root);
    return result;
}

inline int notify_tree(db_handle root)
{
    return post_order(root, [](db_handle key) { return _ui_krn_destroy_notify(key) == -1 ? -1 : 0; });
}

inline int descend_from(db_handle key, db_handle* stop, int (*filter)(db_handle, void*),
                        int (*visitor)(db_handle, void*), void* data)
{
    if (filter != nullptr && filter(key, data) != 0)
        return 1;
    const int answer = visitor(key, data);
    if (answer == 0 || answer == -1) {
        *stop = key;
        return answer;
    }
    if (answer != 1)
        return 1;
    for (db_handle child = db_first_subkey(key); child != DB_HANDLE_ERROR; child = db_next_subkey(key, child)) {
        const int result = descend_from(child, stop, filter, visitor, data);
        if (result == 0 || result == -1)
            return result;
    }
    return 1;
}

inline int descend(db_handle root, db_handle* stop, int (*filter)(db_handle, void*), int (*visitor)(db_handle, void*),
                   void* data)
{
    return descend_from(root, stop, filter, visitor, data) == -1 ? -1 : 0;
}

inline db_handle find_component(const char* device, const char* component)
{
    const db_handle found = _ui_krn_global_device_hash_find(device);
    return found != DB_HANDLE_ERROR ? krn_find_in_device_hash(found, component) : DB_HANDLE_ERROR;
}

} // namespace instance_detail

struct InstanceTest : KernelTest {
    void SetUp() override
    {
        KernelTest::SetUp();
        instance_log() = instance_record{};
        install_manager();
        ui_krn_seams seams{};
        seams.size = sizeof seams;
        seams.do_voperation = [](db_handle, int32_t operation, const ui_attr_slot** cursor) {
            instance_log().calls.push_back("operation:" + std::to_string(operation) + "/" +
                                           std::to_string(**cursor));
            ++*cursor; // each test operation takes one argument
            return 0;
        };
        _ui_krn_set_seams(&seams);
    }
    void TearDown() override
    {
        // Values retrieved outside a callback wait in the standing frame.
        (void)_ui_krn_finish_callback_values();
        instance_log() = instance_record{};
        KernelTest::TearDown();
    }

    // The manager's walks over the fills' instance root.
    static void install_manager()
    {
        ui_res_queries resources{};
        resources.size = sizeof resources;
        resources.mgr_init = ui_fill_detail::mgr_init;
        resources.mgr_instance_db = [] { return ui_fill_log().instance_root; };
        resources.mgr_term = [] { return 0; };
        resources.descend = instance_detail::descend;
        resources.mgr_find_component = instance_detail::find_component;
        resources.mgr_destroy = instance_detail::destroy_tree;
        resources.mgr_destroy_sub_tree = instance_detail::destroy_tree;
        resources.mgr_notify_destroy = instance_detail::notify_tree;
        _ui_res_set_queries(&resources);
    }

    // A top-level dialog under the instance root.
    static db_handle dialog(const char* name)
    {
        const ui_attr_slot none[] = {0};
        return _ui_krn_create_dialog_component(name, none);
    }
};
