// The attribute registry: types and names by id, the private groups, unknown
// ids in requests, and the name the layers below get once the kernel runs.
#include "ui/kernel/krn_attr_registry.h"

#include "kernel_fixture.h"
#include "ui/database/db_copy.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_msg.h"

#include <string>

namespace {

// One row joins an id to the answers of three lookups: value_type is what krn_attr_value_class
// writes, data_type what krn_attr_type writes, and name what the registry returns when no
// component is given.
struct RegistryCase {
    int32_t id;
    int32_t value_type;
    int32_t data_type;
    const char* name;
};

// In these rows an array's data code is 256 plus the code of its element: float 2 gives 258, void
// 5 gives 261, int1 6 gives 262. An empty name marks an id that is registered with a type but has
// no public name; the lookup must then return "" and not null.
const RegistryCase kRows[] = {
    {13, DB_TYPE_INT32, 1, "MaxLen"},
    {463, DB_TYPE_FLOAT_ARRAY, 258, "Doubles"},
    {551, DB_TYPE_INT8, 7, "_ClassId"},
    {509, DB_TYPE_INT1_ARRAY, 262, "ColumnResizables"},
    {2, DB_TYPE_WCHAR, 4, "Label"},
    {252, DB_TYPE_FLOAT, 2, "Double"},
    {1, DB_TYPE_ASCII, 3, "Bitmap"},
    {792, DB_TYPE_VOID, 5, "Layout"},
    {11, DB_TYPE_INT16, 8, "Rows"},
    {800, DB_TYPE_VOID_ARRAY, 261, "_TimerTrailList"},
    {576, DB_TYPE_INT1, 6, "MouseInput"},
    {600, DB_TYPE_INT1, 6, ""},
    {615, DB_TYPE_INT1, 6, ""},
    {616, DB_TYPE_INT32, 1, ""},
    {647, DB_TYPE_FLOAT, 2, ""},
    {664, DB_TYPE_WCHAR, 4, ""},
    {712, DB_TYPE_FLOAT_ARRAY, 258, ""},
    {775, DB_TYPE_VOID_ARRAY, 261, ""},
    {801, DB_TYPE_INT32, 1, ""},
    {808, DB_TYPE_INT32, 1, ""},
};

// The report calls this once per piece of text. user is the std::string given along with the
// callback, and the pieces are joined unchanged so that a search can cover the whole report.
void print_line(void* user, const char* line)
{
    static_cast<std::string*>(user)->append(line);
}

} // namespace

TEST_F(KernelTest, RegistryGivesEachIdItsTypeCodeAndName)
{
    for (const RegistryCase& row : kRows) {
        // No row expects the data code -1, so a lookup that returned 0 without writing its result
        // would still fail the comparison.
        int32_t value_type = -1;
        int32_t data_type = -1;
        ASSERT_EQ(krn_attr_value_class(row.id, &value_type), 0) << row.id;
        ASSERT_EQ(krn_attr_type(row.id, &data_type), 0) << row.id;
        EXPECT_EQ(value_type, row.value_type) << row.id;
        EXPECT_EQ(data_type, row.data_type) << row.id;
        EXPECT_STREQ(_ui_krn_registry_attr_name(DB_HANDLE_ERROR, row.id), row.name) << row.id;
    }
    // Null and "" are both left out, so the total changes as soon as an id in the range gains or
    // loses a public name.
    int named = 0;
    for (int32_t id = 1; id <= KRN_ATTR_MAX; ++id) {
        const char* name = _ui_krn_registry_attr_name(DB_HANDLE_ERROR, id);
        if (name != nullptr && *name != '\0')
            ++named;
    }
    EXPECT_EQ(named, 601);
    // Id 590 is a gap inside the range: it gives null, whereas a registered but unnamed id such as
    // 600 gives "".
    EXPECT_EQ(_ui_krn_registry_attr_name(DB_HANDLE_ERROR, 590), nullptr);
}

TEST_F(KernelTest, RegistryRangesAndMissingRegistryFail)
{
    // Starts at 99 so that the 0 expected for id 0 must have been written by the call. The two
    // lookups differ there: the type lookup succeeds with code 0, the value class lookup fails.
    int32_t out = 99;
    EXPECT_EQ(krn_attr_type(0, &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(krn_attr_value_class(0, &out), -1);
    EXPECT_EQ(krn_attr_type(809, &out), -1);
    EXPECT_EQ(krn_attr_value_class(809, &out), -1);
    EXPECT_EQ(krn_attr_type(590, &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(_ui_krn_registry_attr_name(DB_HANDLE_ERROR, 0), nullptr);
    EXPECT_EQ(_ui_krn_registry_attr_name(DB_HANDLE_ERROR, 809), nullptr);

    // The database is opened again without starting the kernel, so there is no registry to read.
    // Id 13, an ordinary entry in the table above, must now fail in all three lookups.
    db_close();
    ASSERT_EQ(db_init(29), 1);
    EXPECT_EQ(krn_attr_type(13, &out), -1);
    EXPECT_EQ(krn_attr_value_class(13, &out), -1);
    EXPECT_EQ(_ui_krn_registry_attr_name(DB_HANDLE_ERROR, 13), nullptr);
}

TEST_F(KernelTest, UnknownAttributesInRequestsAreReported)
{
    // Enabled just for the four checks below and put back to 0 before the list walks.
    dbg_err_crash_enable(1);
    const db_handle label_class = _ui_krn_get_class_key_by_name("Label");
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_check_attr_id("ui_modify", label_class, 776), 0);
    EXPECT_EQ(_ui_krn_check_attr_id("ui_inquire", DB_HANDLE_ERROR, 0), 0);
    // Id 775 has an empty name in the registry and is still accepted: being known does not depend
    // on having a name.
    EXPECT_EQ(_ui_krn_check_attr_id("ui_modify", label_class, 775), 1);
    EXPECT_EQ(_ui_krn_check_attr_id("ui_modify", label_class, 1), 1);
    const std::string printed = testing::internal::GetCapturedStderr();
    dbg_err_crash_enable(0);
    const std::string path = _ui_msg_component_path(label_class);
    const std::string unknown = "ui_modify: Found unknown attribute: (776), accessing component: " + path;
    EXPECT_NE(printed.find(unknown), std::string::npos) << printed;
    // The serious-error report repeats the text under the caller's name.
    EXPECT_NE(printed.find(unknown, printed.find(unknown) + 1), std::string::npos) << printed;
    EXPECT_NE(printed.find("ui_inquire: Found unknown attribute: (0)"), std::string::npos) << printed;

    // Ids and values alternate. The first call returns 2 and leaves the cursor on its value at
    // index 1; the caller steps over that value itself, and the next call meets 776 at index 2.
    const ui_attr_slot list[] = {2, 0, 776, 0, 5, 0};
    const ui_attr_slot* cursor = list;
    int error = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_next_attr("ui_modify", label_class, &cursor, &error), 2);
    EXPECT_EQ(cursor, list + 1);
    cursor += 1;
    EXPECT_EQ(_ui_krn_next_attr("ui_modify", label_class, &cursor, &error), 0);
    // A return of 0 means either the end of the list or an unknown id, and only error tells them
    // apart: -1 here, 0 for the list that simply ends.
    EXPECT_EQ(error, -1);
    (void)testing::internal::GetCapturedStderr();
    const ui_attr_slot ended[] = {0};
    cursor = ended;
    error = 0;
    EXPECT_EQ(_ui_krn_next_attr("ui_modify", label_class, &cursor, &error), 0);
    EXPECT_EQ(error, 0);
}

TEST_F(KernelTest, PrivateNamesComeFromTheComponentsClass)
{
    const db_handle label_class = _ui_krn_get_class_key_by_name("Label");
    const db_handle list_class = _ui_krn_get_class_key_by_name("List");
    // With no private names registered for Label, the registry's empty name shows through. Once
    // List has registered one, an unregistered private id of that class gives null instead, while
    // public ids such as 2 still come from the registry.
    EXPECT_STREQ(_ui_krn_attr_name(label_class, 620), "");
    ASSERT_EQ(_ui_krn_register_component_attr(list_class, 621, "_FirstPrivate"), 0);
    ASSERT_EQ(_ui_krn_register_component_attr(list_class, 621, "_SecondPrivate"), 0);
    EXPECT_EQ(_ui_krn_attr_name(list_class, 620), nullptr);
    EXPECT_STREQ(_ui_krn_attr_name(list_class, 621), "_SecondPrivate"); // the last registered wins
    EXPECT_STREQ(_ui_krn_attr_name(list_class, 2), "Label");
    EXPECT_STREQ(_ui_krn_attr_name(DB_HANDLE_ERROR, 801), "");

    const ui_krn_private_attr rows[] = {{700, "_Seven"}, {701, "_SevenOne"}, {UI_ATTR_LIST_END, nullptr}};
    ASSERT_EQ(_ui_krn_register_component_attrs(label_class, rows), 0);
    EXPECT_STREQ(_ui_krn_attr_name(label_class, 701), "_SevenOne");
    // The UI root key is not a class, so there is nothing to attach a private name to.
    EXPECT_EQ(_ui_krn_register_component_attr(root, 700, "_NoClass"), -1);
}

TEST_F(KernelTest, MemoryReportNamesAttributesOnceTheKernelRuns)
{
    // A plain key without a class is enough: the report must find the name of id 2 in the registry
    // and print it before the number.
    const db_handle key = db_add_subkey(root, "Reported", DB_KEYCLASS_PLAIN);
    const char16_t label[] = u"text";
    ASSERT_NE(db_add_value(key, 2, DB_TYPE_WCHAR, label, 0), DB_HANDLE_ERROR);
    std::string report;
    db_dbug_write_memory_usage(print_line, &report, "/UI/Reported");
    EXPECT_NE(report.find("Label (2)"), std::string::npos) << report;
}
