// Devices, owners and database parents of components, as the message
// reporter's component paths show them.
#include "ui/kernel/krn_device.h"

#include "tests/ui/kernel/kernel_fixture.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"

#include <gtest/gtest.h>

namespace {

// The attribute's value class is looked up first because db_add_value needs the type beside the
// attribute number. An ASSERT in here ends only this helper, so a caller runs on after a failed
// add.
void add_value(db_handle key, int32_t attribute, intptr_t value)
{
    int32_t type = -1;
    ASSERT_EQ(krn_attr_value_class(attribute, &type), 0);
    ASSERT_NE(db_add_value(key, static_cast<uint32_t>(attribute), static_cast<uint32_t>(type), db_int_data(value), 0),
              DB_HANDLE_ERROR);
}

} // namespace

TEST_F(KernelTest, PathsNameTheOwnerItsDeviceAndAPrivatePart)
{
    const int32_t dialog_class = _ui_krn_class_id_from_name("Dialog");
    const int32_t button_class = _ui_krn_class_id_from_name("PushButton");
    ASSERT_GE(dialog_class, 0);
    ASSERT_GE(button_class, 0);
    const db_handle instances = db_add_subkey(root, "INSTANCES", DB_KEYCLASS_PLAIN);
    const db_handle dialog = db_add_subkey(instances, "d", DB_KEYCLASS_PLAIN);
    const db_handle button = db_add_subkey(dialog, "b", DB_KEYCLASS_PLAIN);
    const db_handle part = db_add_subkey(button, "inner", DB_KEYCLASS_PLAIN);
    add_value(dialog, 551, dialog_class);
    add_value(button, 551, button_class);
    // The 0x80 bit is the one difference between this class value and the button's, and it goes
    // with the part answering 1 to _ui_krn_is_sub_component while the button answers 0.
    add_value(part, 551, button_class | 0x80);
    // All three keys carry the dialog's handle as their device, the dialog included, which is why
    // its own path reads "d@d".
    for (db_handle key : {dialog, button, part})
        add_value(key, 777, static_cast<intptr_t>(dialog));

    EXPECT_STREQ(_ui_msg_component_path(button), "b@d");
    EXPECT_STREQ(_ui_msg_component_path(dialog), "d@d");
    // A part is shown under its owner: the owner's name, the device, then its own name in
    // parentheses.
    EXPECT_STREQ(_ui_msg_component_path(part), "b@d (inner)");
    EXPECT_EQ(_ui_krn_get_owner(part), button);
    EXPECT_EQ(_ui_krn_get_owner(button), button);
    EXPECT_EQ(_ui_krn_is_sub_component(part), 1);
    EXPECT_EQ(_ui_krn_is_sub_component(button), 0);
    EXPECT_EQ(_ui_krn_get_device(part), dialog);
    // INSTANCES was given no 777 value, so there is no device to answer.
    EXPECT_EQ(_ui_krn_get_device(instances), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_get_db_parent(button), dialog);
    EXPECT_EQ(_ui_krn_get_db_parent(dialog), dialog); // a device's parent is no component
    EXPECT_STREQ(_ui_krn_get_name(part), "inner");
}
