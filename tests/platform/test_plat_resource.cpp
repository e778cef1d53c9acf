/*
 * Looks up resources in a small table of type, id and begin/end pointers, then loads, locks and
 * sizes what it finds. The fixture attaches the table before each test and detaches it after, and
 * the lookups reach it through the program's module handle, which is what asking for a null name
 * returns. Failures show up in the last-error value, so the tests set it to 0 before a call whose
 * error they check.
 */
#include "platform/plat_resource.h"

#include "platform/plat_lasterror.h"

#include <cstring>
#include <string>
#include <gtest/gtest.h>

namespace {

// The zero at index 2 makes this unfit for string functions: the size, 5, has to come from the
// table's two pointers.
const unsigned char s_theme_bytes[] = {'M', 'Z', 0, 1, 2};
// The literal adds a terminating zero, so the array holds 10 bytes; the table ends it at +9 to
// leave that zero out. The dialog text is cut the same way, at 10 of 11.
const unsigned char s_message_bytes[] = "#ID-based";
const unsigned char s_dialog_bytes[] = "(Dialog D)";

// A program's table as its generated resource source attaches it.
const PlatResourceEntry s_resource_test_table[] = {
    {259, 110, s_theme_bytes, s_theme_bytes + sizeof s_theme_bytes},
    {257, 103, s_message_bytes, s_message_bytes + 9},
    {256, 101, s_dialog_bytes, s_dialog_bytes + 10},
    {256, 102, s_dialog_bytes, s_dialog_bytes}, // an empty resource
};

struct PlatResource : ::testing::Test {
    void SetUp() override { plat_attach_program_resources(s_resource_test_table, std::size(s_resource_test_table)); }
    void TearDown() override { plat_attach_program_resources(nullptr, 0); }
};

} // namespace

TEST_F(PlatResource, TheProgramsModuleIsTheOneWithoutAName)
{
    PlatModuleRecord* program = plat_get_module_handle_w(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(plat_get_module_handle_w(nullptr), program);
    plat_set_last_error(0);
    EXPECT_EQ(plat_get_module_handle_w(u"theme.dll"), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_MOD_NOT_FOUND);
}

TEST_F(PlatResource, ResourcesAreFoundByTypeAndIdOrReportWhichIsMissing)
{
    struct Case {
        const char16_t* name;
        const char16_t* type;
        const unsigned char* bytes; // null: not found
        // The expected size when bytes is set, otherwise the expected last error.
        uint32_t size_or_error;
    };
    // A missing type is reported before a missing id: 110 exists under 259, yet asking for it
    // under 300 gives the type error, while 107 under the present type 257 gives the name error.
    // "#110" counts as id 110, but "#" has no digits and "#70000" is above the 16-bit limit of
    // 65535, so both simply match nothing.
    const Case cases[] = {
        {plat_make_int_resource(110), plat_make_int_resource(259), s_theme_bytes, 5},
        {plat_make_int_resource(103), plat_make_int_resource(257), s_message_bytes, 9},
        {plat_make_int_resource(101), plat_make_int_resource(256), s_dialog_bytes, 10},
        {u"#110", u"#259", s_theme_bytes, 5},
        {plat_make_int_resource(107), plat_make_int_resource(257), nullptr, PLAT_ERROR_RESOURCE_NAME_NOT_FOUND},
        {plat_make_int_resource(105), plat_make_int_resource(258), nullptr, PLAT_ERROR_RESOURCE_TYPE_NOT_FOUND},
        {plat_make_int_resource(110), plat_make_int_resource(300), nullptr, PLAT_ERROR_RESOURCE_TYPE_NOT_FOUND},
        {u"ORVO4", plat_make_int_resource(256), nullptr, PLAT_ERROR_RESOURCE_NAME_NOT_FOUND},
        {u"#", plat_make_int_resource(256), nullptr, PLAT_ERROR_RESOURCE_NAME_NOT_FOUND},
        {u"#70000", plat_make_int_resource(256), nullptr, PLAT_ERROR_RESOURCE_NAME_NOT_FOUND},
        {plat_make_int_resource(110), u"RCDATA", nullptr, PLAT_ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    PlatModuleRecord* program = plat_get_module_handle_w(nullptr);
    for (const Case& c : cases) {
        // Each case runs twice, because a null module must act like the program's own handle.
        for (PlatModuleRecord* module : {program, static_cast<PlatModuleRecord*>(nullptr)}) {
            plat_set_last_error(0);
            const PlatHrsrc found = plat_find_resource_w(module, c.name, c.type);
            if (c.bytes == nullptr) {
                EXPECT_EQ(found, nullptr);
                EXPECT_EQ(plat_get_last_error(), c.size_or_error);
                continue;
            }
            ASSERT_NE(found, nullptr);
            const void* loaded = plat_load_resource(module, found);
            // Compares addresses, not contents: locking must give the table's own bytes, not a
            // copy.
            EXPECT_EQ(plat_lock_resource(loaded), c.bytes);
            EXPECT_EQ(plat_sizeof_resource(module, found), c.size_or_error);
        }
    }
    // An empty resource is still found. Only the non-null handle tells it from a missing one,
    // since the size is 0 for both.
    const PlatHrsrc empty = plat_find_resource_w(program, plat_make_int_resource(102), plat_make_int_resource(256));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(plat_sizeof_resource(program, empty), 0u);
}

TEST_F(PlatResource, ForeignModulesAndMissingResourcesAreInvalidHandles)
{
    PlatModuleRecord* program = plat_get_module_handle_w(nullptr);
    int not_a_module = 0;
    auto* foreign = reinterpret_cast<PlatModuleRecord*>(&not_a_module);
    // A valid resource handle, so that the load through the foreign module can fail only because
    // of the module.
    const PlatHrsrc theme = plat_find_resource_w(program, plat_make_int_resource(110), plat_make_int_resource(259));
    ASSERT_NE(theme, nullptr);

    plat_set_last_error(0);
    EXPECT_EQ(plat_find_resource_w(foreign, plat_make_int_resource(110), plat_make_int_resource(259)), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
    plat_set_last_error(0);
    EXPECT_EQ(plat_load_resource(foreign, theme), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
    plat_set_last_error(0);
    EXPECT_EQ(plat_load_resource(program, nullptr), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
    plat_set_last_error(0);
    EXPECT_EQ(plat_sizeof_resource(program, nullptr), 0u);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(plat_lock_resource(nullptr), nullptr);

    // A program without a table holds no type at all.
    plat_attach_program_resources(nullptr, 5);
    plat_set_last_error(0);
    // The count of 5 must not matter when the table pointer is null. The same lookup succeeded at
    // the start of this test.
    EXPECT_EQ(plat_find_resource_w(program, plat_make_int_resource(110), plat_make_int_resource(259)), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_RESOURCE_TYPE_NOT_FOUND);
}
