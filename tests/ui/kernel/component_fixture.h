// Components made by hand under a started kernel (instances are made the
// way instance creation leaves them: class id, device, the instance
// defaults), a class-level modify that writes the value and records the
// call, and a record of the ghost session's events.
#pragma once

#include <string>
#include <vector>

#include "tests/ui/kernel/kernel_fixture.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/kernel/krn_attr_registry.h"

struct ComponentTest : KernelTest {
    static std::vector<std::string>& events()
    {
        static std::vector<std::string> recorded;
        return recorded;
    }
    static void note(const std::string& event) { events().push_back(event); }

    void SetUp() override
    {
        KernelTest::SetUp();
        events().clear();
        ui_krn_queries queries{};
        queries.size = sizeof queries;
        _ui_krn_fill_queries(&queries);
        queries.class_modify = [](db_handle component, int32_t attribute, const void* data, int32_t count) {
            note("modify " + std::string(_ui_krn_get_name(component)) + " " + std::to_string(attribute));
            return _ui_attr_modify(component, attribute, data, count);
        };
        _ui_krn_set_queries(&queries);
        ui_cmd_queries ghost{};
        ghost.size = sizeof ghost;
        ghost.ghost_hook = [](int32_t event, db_handle component, intptr_t first, intptr_t, int32_t) {
            note("ghost " + std::to_string(event) + " " + _ui_krn_get_name(component) + " " + std::to_string(first));
            return 0;
        };
        _uicmd_set_queries(&ghost);
        instances = db_add_subkey(root, "INSTANCES", DB_KEYCLASS_PLAIN);
        ASSERT_NE(instances, DB_HANDLE_ERROR);
    }

    // A value of the attribute's own type: integers as themselves, texts
    // by address.
    static void add_value(db_handle key, int32_t attribute, intptr_t value)
    {
        int32_t type = -1;
        ASSERT_EQ(krn_attr_value_class(attribute, &type), 0);
        ASSERT_NE(db_add_value(key, static_cast<uint32_t>(attribute), static_cast<uint32_t>(type), db_int_data(value), 0),
                  DB_HANDLE_ERROR);
    }
    static void add_pointer(db_handle key, int32_t attribute, void* pointer)
    {
        int32_t type = -1;
        ASSERT_EQ(krn_attr_value_class(attribute, &type), 0);
        ASSERT_NE(db_add_value(key, static_cast<uint32_t>(attribute), static_cast<uint32_t>(type), &pointer, 0),
                  DB_HANDLE_ERROR);
    }

    // A dialog under the instance root, or a component of class under parent.
    db_handle make_dialog(const char* name, int32_t style = 1)
    {
        const db_handle dialog = db_add_subkey(instances, name, DB_KEYCLASS_PLAIN);
        make_instance(dialog, 4, dialog);
        add_value(dialog, 16, style);  // DialogStyle
        add_value(dialog, 30, 0);      // _UserInput
        return dialog;
    }
    db_handle make_component(db_handle parent, const char* name, int32_t class_id)
    {
        const db_handle component = db_add_subkey(parent, name, DB_KEYCLASS_PLAIN);
        make_instance(component, class_id, _ui_krn_get_device(parent));
        return component;
    }
    void make_instance(db_handle key, int32_t class_id, db_handle device)
    {
        ASSERT_NE(key, DB_HANDLE_ERROR);
        add_value(key, 551, class_id);
        ASSERT_EQ(_ui_genclass_add_instance_attrs(key), 0);
        ASSERT_EQ(db_modify_value_by_name(key, 777, db_int_data(static_cast<intptr_t>(device)), 0), 1);
    }
    static int int_of(db_handle key, int32_t attribute) { return _ui_attr_retrieve_int(key, attribute); }

    db_handle instances = DB_HANDLE_ERROR;
};
