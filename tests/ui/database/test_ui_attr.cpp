// Component attributes by id: the id checks and their reports, the
// retrieve forms without copies, copies and their freeing, whole-array
// writes and edits, and default lists.
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"

#include "db_test_fixture.h"
#include "ui_fakes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Exercises the attribute calls on a small tree built anew for each test: a dialog "dlg" with a
// button "ok" that holds two narrow integers, a wide string and two empty arrays. Tests write
// through the modify and array-edit calls, then read back in two ways. The retrieve forms give the
// stored value without a copy, while _ui_attr_inquire gives a copy that goes back to _ui_attr_free
// with its count. Error texts are compared whole, so the path ok@dlg in them depends on the key
// names chosen here.
struct AttrTest : DatabaseTest {
    db_handle dialog = DB_HANDLE_ERROR;
    db_handle button = DB_HANDLE_ERROR;

    void SetUp() override
    {
        // The base set-up comes before the keys and values are added; TearDown undoes things in
        // reverse, the fakes before the database.
        DatabaseTest::SetUp();
        ui_fakes::install();
        dialog = db_add_subkey(ui, "dlg", DB_KEYCLASS_PLAIN);
        button = db_add_subkey(dialog, "ok", DB_KEYCLASS_PLAIN);
        ASSERT_NE(db_add_value(button, 30, DB_TYPE_INT8, db_int_data(0), 0), DB_HANDLE_ERROR);
        ASSERT_NE(db_add_value(button, 82, DB_TYPE_INT16, db_int_data(0), 0), DB_HANDLE_ERROR);
        ASSERT_NE(db_add_value(button, 2, DB_TYPE_WCHAR, u"Ok", 0), DB_HANDLE_ERROR);
        // Null data with count 0 makes an array that exists but is empty, so counting it gives 0
        // rather than an error.
        ASSERT_NE(db_add_value(button, 67, DB_TYPE_ASCII_ARRAY, nullptr, 0), DB_HANDLE_ERROR);
        ASSERT_NE(db_add_value(button, 125, DB_TYPE_INT_ARRAY, nullptr, 0), DB_HANDLE_ERROR);
    }
    void TearDown() override
    {
        ui_fakes::uninstall();
        DatabaseTest::TearDown();
    }
};

// The action is a plain function pointer, so a lambda passed here can capture nothing and gets the
// component as its argument. Only one stderr capture can be open at a time, so the action must not
// start its own.
std::string printed(void (*action)(db_handle), db_handle component)
{
    testing::internal::CaptureStderr();
    action(component);
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST_F(AttrTest, EndMarkerIsNoAttributeForRetrieveButNotFoundForTheIntForm)
{
    // 77 shows whether out is written. The end marker returns 0 and leaves out alone, so a caller
    // must not read it after a 0.
    int out = 77;
    EXPECT_EQ(_ui_attr_retrieve(button, UI_ATTR_END, &out), 0);
    EXPECT_EQ(out, 77);
    EXPECT_EQ(_ui_attr_inquire(button, UI_ATTR_END, &out), 0);
    // The int form does look up id 599, so two lines appear: one from the database, one from the
    // attribute call. The 0 it returns looks the same as a stored zero.
    EXPECT_EQ(printed([](db_handle b) { EXPECT_EQ(_ui_attr_retrieve_int(b, UI_ATTR_END), 0); }, button),
              "%UIMSG-UI-INTERNAL-INFO, DB: db_retrieve_value_and_info - Could not find value number [599]\n"
              "%UIMSG-UI-INTERNAL-ERROR, _ui_attr_retrieve_int - attribute: (599), not found for component: ok@dlg\n");
}

TEST_F(AttrTest, IdsOutsideTheRangeAreReportedByAccess)
{
    struct Case {
        void (*call)(db_handle);
        const char* want;
    };
    // The failure result depends on the form: the retrieve calls give 0 or null, the others -1.
    // The int write reports under the name _ui_attr_modify, not its own.
    const Case cases[] = {
        {[](db_handle b) { EXPECT_EQ(_ui_attr_retrieve_int(b, 809), 0); },
         "_ui_attr_retrieve_int - invalid attribute value: 809, found inquiring component: ok@dlg"},
        {[](db_handle b) { EXPECT_EQ(_ui_attr_retrieve_int(b, -1), 0); },
         "_ui_attr_retrieve_int - invalid attribute value: -1, found inquiring component: ok@dlg"},
        {[](db_handle b) { EXPECT_EQ(_ui_attr_retrieve_ptr(b, 900), nullptr); },
         "_ui_attr_retrieve_ptr - invalid attribute value: 900, found inquiring component: ok@dlg"},
        {[](db_handle b) {
             int out = 0;
             EXPECT_EQ(_ui_attr_inquire(b, 809, &out), -1);
         },
         "_ui_attr_inquire - invalid attribute value: 809, found inquiring component: ok@dlg"},
        {[](db_handle b) { EXPECT_EQ(_ui_attr_modify_int(b, 809, 1), -1); },
         "_ui_attr_modify - invalid attribute value: 809, found modifying component: ok@dlg"},
        {[](db_handle b) { EXPECT_EQ(_ui_attr_modify(b, -1, nullptr, 0), -1); },
         "_ui_attr_modify - invalid attribute value: -1, found modifying component: ok@dlg"},
        {[](db_handle b) { EXPECT_EQ(_ui_attr_count(b, 809), -1); },
         "_ui_attr_count - invalid attribute value: 809, received for component: ok@dlg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printed(c.call, button), std::string("%UIMSG-UI-INTERNAL-ERROR, ") + c.want + "\n");
}

TEST_F(AttrTest, SmallIntegersRetrieveSignExtended)
{
    // -5 is 0xFB in one byte and -300 is 0xFED4 in two; read back without sign extension they
    // would be 251 and 65236.
    ASSERT_EQ(_ui_attr_modify_int(button, 30, -5), 0);
    ASSERT_EQ(_ui_attr_modify_int(button, 82, -300), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(button, 30), -5);
    EXPECT_EQ(_ui_attr_retrieve_int(button, 82), -300);
    // The generic form must fill the whole int too: with out starting at 0, copying just the two
    // stored bytes would leave its upper half zero.
    int out = 0;
    EXPECT_EQ(_ui_attr_retrieve(button, 82, &out), 0);
    EXPECT_EQ(out, -300);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(_ui_attr_retrieve_ptr(button, 2))), u"Ok");
}

TEST_F(AttrTest, ArraysAreReplacedEditedAndCopied)
{
    const char* names[] = {"a", "b", "c"};
    ASSERT_EQ(_ui_attr_modify(button, 67, names, 3), 0);
    EXPECT_EQ(_ui_attr_count(button, 67), 3);
    ASSERT_EQ(_ui_attr_modify(button, 67, nullptr, 0), 0); // count 0 empties
    EXPECT_EQ(_ui_attr_count(button, 67), 0);

    const int32_t first[] = {1, 2};
    const int32_t last[] = {9};
    ASSERT_EQ(_ui_attr_modify(button, 125, first, 2), 0);
    // Position -1 appends, as does a position equal to the count. {1, 2} becomes {1, 2, 9}, then
    // {1, 2, 9, 9} at position 3, then {9, 1, 2, 9, 9} at position 0.
    ASSERT_EQ(_ui_attr_insert_array(button, 125, last, 1, -1), 0);
    ASSERT_EQ(_ui_attr_insert_array(button, 125, last, 1, 3), 0); // at the count: appends
    ASSERT_EQ(_ui_attr_insert_array(button, 125, last, 1, 0), 0);
    int32_t* copy = nullptr;
    ASSERT_EQ(_ui_attr_inquire(button, 125, &copy), 5);
    EXPECT_EQ(std::vector<int32_t>(copy, copy + 5), (std::vector<int32_t>{9, 1, 2, 9, 9}));
    EXPECT_EQ(_ui_attr_free(125, &copy, 5), 0);
    EXPECT_EQ(copy, nullptr);
    // The 2 is how many elements go, so five become three; taken as a position with a count of 1,
    // it would leave four.
    ASSERT_EQ(_ui_attr_remove_array(button, 125, 2, 1), 0);
    EXPECT_EQ(_ui_attr_count(button, 125), 3);
}

TEST_F(AttrTest, EmptyArrayInquiresAsNullAndFreesWithCountZero)
{
    // The pointer starts non-null, aimed at itself, so the null check below proves that the
    // inquire wrote to it.
    char** names = reinterpret_cast<char**>(&names);
    EXPECT_EQ(_ui_attr_inquire(button, 67, &names), 0);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(_ui_attr_free(67, &names, 0), 0);
}

TEST_F(AttrTest, FreeRefusesANegativeCountBeforeFreeingAnything)
{
    const char* given[] = {"x", "y"};
    ASSERT_EQ(_ui_attr_modify(button, 67, given, 2), 0);
    char** names = nullptr;
    ASSERT_EQ(_ui_attr_inquire(button, 67, &names), 2);
    // Keeps the address so the test can tell that the refused call changed neither the pointer nor
    // the strings. The copy still belongs to the caller and is freed below with its real count.
    char** kept = names;
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_attr_free(67, &names, -1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, _ui_attr_free - invalid negative count\n");
    EXPECT_EQ(names, kept);
    EXPECT_STREQ(names[1], "y");
    EXPECT_EQ(_ui_attr_free(67, &names, 2), 0);
    EXPECT_EQ(names, nullptr);
}

TEST_F(AttrTest, ScalarCopiesAreTheCallersToFree)
{
    char16_t* label = nullptr;
    ASSERT_EQ(_ui_attr_inquire(button, 2, &label), 1);
    // The stored text changes while the copy is held; a label pointing into the database could not
    // be relied on to still read "Ok".
    ASSERT_EQ(_ui_attr_modify_str(button, 2, u"Changed"), 0);
    EXPECT_EQ(std::u16string(label), u"Ok");
    EXPECT_EQ(_ui_attr_free(2, &label, 1), 0);
    EXPECT_EQ(label, nullptr);
}

TEST_F(AttrTest, DefaultListsAddTheirIdsUpToTheEndMarker)
{
    const db_handle key = db_add_subkey(ui, "class", DB_KEYCLASS_PLAIN);
    // The marker comes first, so the entry for 82 behind it must not be added.
    const ui_attr_default nothing[] = {{UI_ATTR_END, 0}, {82, 4}};
    EXPECT_EQ(_ui_attr_add_defaults(key, nothing), 0);
    EXPECT_EQ(db_value_count(key), 0);

    // Entry values are pointer-sized integers: a string goes in as its cast address, and the 0 for
    // 792 reads back as a null pointer.
    const ui_attr_default list[] = {{82, -1}, {2, reinterpret_cast<intptr_t>(u"Hi")}, {792, 0}, {UI_ATTR_END, 0}};
    ASSERT_EQ(_ui_attr_add_defaults(key, list), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(key, 82), -1);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(_ui_attr_retrieve_ptr(key, 2))), u"Hi");
    EXPECT_EQ(_ui_attr_retrieve_ptr(key, 792), nullptr);

    const ui_attr_default unknown[] = {{700, 0}, {UI_ATTR_END, 0}}; // no database type in the registry
    EXPECT_EQ(_ui_attr_add_defaults(key, unknown), -1);

    const ui_attr_default replaced[] = {{82, 40}, {83, 7}, {UI_ATTR_END, 0}};
    // Two entries stand before the marker, but just 82 is written, from -1 to 40; 83, which the
    // key never had, is not created.
    ASSERT_EQ(_ui_attr_replace_defaults(key, 1, replaced), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(key, 82), 40);
    EXPECT_EQ(db_value_by_name(key, 83), DB_HANDLE_ERROR);
}
