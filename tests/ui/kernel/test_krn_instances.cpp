// Names the kernel makes for component instances.
#include "ui/kernel/krn_instances.h"

#include "tests/ui/kernel/kernel_fixture.h"
#include "ui/resources/res_queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The device "device" holds "UniqName0" and "UniqName1".
db_handle holds_first_two(const char* device, const char* name)
{
    const bool taken = std::strcmp(name, "UniqName0") == 0 || std::strcmp(name, "UniqName1") == 0;
    return std::strcmp(device, "device") == 0 && taken ? 1 : DB_HANDLE_ERROR;
}

// A device that holds every name.
db_handle holds_all(const char*, const char*)
{
    return 1;
}

void find_components_with(decltype(ui_res_queries::mgr_find_component) find)
{
    ui_res_queries table{};
    table.size = sizeof table;
    table.mgr_find_component = find;
    _ui_res_set_queries(&table);
}

struct UniqueNameTest : KernelTest {
    UniqueNameTest() { plat_env_set("UI_MSG_LEVEL", "all"); }
    void TearDown() override
    {
        _ui_res_set_queries(nullptr);
        KernelTest::TearDown();
    }
};

} // namespace

TEST_F(UniqueNameTest, TheFirstFreeNumberNamesTheComponent)
{
    const db_handle device = db_add_subkey(root, "device", DB_KEYCLASS_PLAIN);
    find_components_with(holds_first_two);
    char buffer[16] = "";
    EXPECT_STREQ(_ui_krn_unique_name(device, buffer), "UniqName2");
    EXPECT_STREQ(buffer, "UniqName2");
    EXPECT_STREQ(_ui_krn_unique_name(device, nullptr), "UniqName2");

    find_components_with(holds_all);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_unique_name(device, buffer), nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("_ui_krn_unique_name - no unique name for device: device"), std::string::npos) << printed;
    EXPECT_STREQ(buffer, "UniqName2"); // left alone
}
