// Device hashes: the global hash of device names made at start, the hash of
// each device, and the names a virtual device shares with its real device.
#include "ui/kernel/krn_device.h"

#include "tests/ui/kernel/kernel_fixture.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/kernel/krn_attr_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Stores an integer value under the type the registry reports for the attribute. The ASSERTs
// return from this helper alone, so the test that called it goes on after a failure.
void add_hash_value(db_handle key, int32_t attribute, intptr_t value)
{
    int32_t type = -1;
    ASSERT_EQ(krn_attr_value_class(attribute, &type), 0);
    ASSERT_NE(db_add_value(key, static_cast<uint32_t>(attribute), static_cast<uint32_t>(type), db_int_data(value), 0),
              DB_HANDLE_ERROR);
}

// A device (its own _DeviceValue) under the instance root.
db_handle make_device(const char* name)
{
    const db_handle device = db_add_subkey(_ui_krn_mgr_instance_db(), name, DB_KEYCLASS_PLAIN);
    // The key must exist before this line, since the value stored in it is its own handle.
    add_hash_value(device, 777, static_cast<intptr_t>(device));
    return device;
}

// Creates the key and its device value but enters nothing in a hash. The tests call
// _ui_krn_add_to_device_hash themselves, so they control when a name becomes findable.
db_handle make_named_component(db_handle parent, const char* name, db_handle device)
{
    const db_handle component = db_add_subkey(parent, name, DB_KEYCLASS_PLAIN);
    add_hash_value(component, 777, static_cast<intptr_t>(device));
    return component;
}

} // namespace

TEST_F(KernelTest, DevicesAreFoundByNameInTheGlobalHash)
{
    ASSERT_NE(_ui_krn_mgr_instance_db(), DB_HANDLE_ERROR);
    const db_handle main = make_device("main");
    // Creating the device key does not make its name known; the global hash answers only after
    // _ui_krn_init_device_hash.
    EXPECT_EQ(_ui_krn_global_device_hash_find("main"), DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_krn_init_device_hash(main), 0);
    EXPECT_EQ(_ui_krn_global_device_hash_find("main"), main);
    // The device's own name is a separate entry in its own hash, so it is added explicitly before
    // _ui_krn_find_component can return it.
    ASSERT_EQ(_ui_krn_add_to_device_hash(main), 0);
    EXPECT_EQ(_ui_krn_find_component(main, "main"), main);

    // Removing its own name first leaves nothing to report.
    ASSERT_EQ(_ui_krn_remove_from_device_hash(main), 0);
    testing::internal::CaptureStderr();
    // Freeing drops the device from the global hash as well, so both lookups below fail although
    // the database key still exists.
    EXPECT_EQ(_ui_krn_free_device_hash(main), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("still on hash queue"), std::string::npos);
    EXPECT_EQ(_ui_krn_global_device_hash_find("main"), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_find_component(main, "main"), DB_HANDLE_ERROR);

    testing::internal::CaptureStderr();
    // With the hash already freed, removal has no table to work on: it returns -1 and names the
    // device in the message.
    EXPECT_EQ(_ui_krn_device_hash_remove(main, main), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("_ui_krn_remove_from_device_hash - failed to get hash table for device <main>"),
              std::string::npos)
        << printed;
}

TEST_F(KernelTest, AVirtualDevicesComponentsAreAlsoInItsRealDevice)
{
    const db_handle real = make_device("real");
    const db_handle inner = make_device("inner");
    // These two values set inner apart from real: 147 is 1 and 157 holds the real device's handle.
    // They are in place before a component is hashed, because the add has to find the real device
    // through them.
    add_hash_value(inner, 147, 1);
    add_hash_value(inner, 157, static_cast<intptr_t>(real));
    const db_handle button = make_named_component(inner, "button", inner);
    const db_handle label = make_named_component(real, "label", real);
    // One add enters button in the hashes of both inner and real. The label, added to real, does
    // not travel the other way, as the failed lookup through inner shows.
    ASSERT_EQ(_ui_krn_add_to_device_hash(button), 0);
    ASSERT_EQ(_ui_krn_add_to_device_hash(label), 0);
    EXPECT_EQ(_ui_krn_is_virtual(inner), 1);
    EXPECT_EQ(_ui_krn_is_virtual(real), 0);
    EXPECT_EQ(_ui_krn_get_real_device(button), real);
    EXPECT_EQ(_ui_krn_get_real_device(label), real);
    EXPECT_EQ(_ui_krn_find_component(inner, "button"), button);
    EXPECT_EQ(_ui_krn_find_component(real, "button"), button);
    EXPECT_EQ(_ui_krn_find_component(inner, "label"), DB_HANDLE_ERROR);

    // The virtual device goes: its hash reports what it still held, and the
    // real device keeps the name.
    testing::internal::CaptureStderr();
    // Button was not removed beforehand, so freeing still succeeds but prints the left-over entry,
    // in contrast to the emptied hash of the test above.
    EXPECT_EQ(_ui_krn_free_device_hash(inner), 0);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("_ui_name_hash_delete: Entry 'button' still on hash queue"), std::string::npos) << printed;
    EXPECT_EQ(_ui_krn_find_component(inner, "button"), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_find_component(real, "button"), button);

    // Taking a name out of a virtual device takes it out of the real one.
    const db_handle other = make_device("other");
    add_hash_value(other, 147, 1);
    add_hash_value(other, 157, static_cast<intptr_t>(real));
    const db_handle field = make_named_component(other, "field", other);
    ASSERT_EQ(_ui_krn_add_to_device_hash(field), 0);
    EXPECT_EQ(_ui_krn_find_component(real, "field"), field);
    // A single removal clears both hashes, the mirror of the add. Compare freeing inner's hash
    // above, which left button findable through real.
    ASSERT_EQ(_ui_krn_remove_from_device_hash(field), 0);
    EXPECT_EQ(_ui_krn_find_component(real, "field"), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_find_component(other, "field"), DB_HANDLE_ERROR);
}
