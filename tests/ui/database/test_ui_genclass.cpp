// The generic class level: default tables, application attributes and
// their limit, computed attributes, value forms, hooks, the drag-and-drop
// steps, and labels completed from names.
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"

#include "db_test_fixture.h"
#include "platform/plat_env.h"
#include "ui_fakes.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the generic class calls on a list component, with kernel and platform queries answered by
// the small functions below. Some of these pass through to the stored attribute, others note what
// they were given in the s_ variables, which the tests then check. The variables are file-wide
// because the query tables hold plain function pointers that carry no test state. SetUp resets the
// registered ids, drag types and drag source; a test that uses s_steps or s_global_default has to
// set it first.
std::vector<int32_t> s_registered;
db_handle s_drag_source = DB_HANDLE_ERROR;
std::vector<int32_t> s_drag_types;
intptr_t s_global_default = 0;
std::vector<std::string> s_steps;  // hand-overs to the sub-components and post-modify hooks, in order

int record_appl_attrs(db_handle, const int32_t* ids, int32_t count)
{
    // Copies the ids over those of the previous call, so s_registered shows the latest
    // registration alone.
    s_registered.assign(ids, ids + count);
    return 0;
}

// The class's own inquire and modify: the stored value.
int class_inquire(db_handle component, int32_t attribute, void* value, int32_t* count)
{
    // _ui_attr_inquire returns the element count or a negative number. This splits it into a 0 or
    // -1 status and a separate count, which callers reading a scalar may decline with null. On
    // failure the count receives the negative number.
    const int found = _ui_attr_inquire(component, attribute, value);
    if (count != nullptr)
        *count = found;
    return found < 0 ? -1 : 0;
}

int class_modify(db_handle component, int32_t attribute, const void* data, int32_t count)
{
    return _ui_attr_modify(component, attribute, data, count);
}

int noted_sub_components(db_handle, int32_t, const void*, int32_t)
{
    // Notes the call and passes nothing on. The post-modify hook appends to the same vector, so
    // one comparison checks both presence and order.
    s_steps.emplace_back("sub-components");
    return 0;
}

intptr_t global_default(int32_t)
{
    return s_global_default;
}

db_handle drag_source()
{
    return s_drag_source;
}

int set_drag_type(int32_t type)
{
    s_drag_types.push_back(type);
    return 0;
}

struct GenclassTest : DatabaseTest {
    db_handle dialog = DB_HANDLE_ERROR;
    db_handle list = DB_HANDLE_ERROR;

    void SetUp() override
    {
        DatabaseTest::SetUp();
        ui_fakes::install();
        // Starts from the fakes' table and replaces five entries, so the other queries keep
        // answering as the fakes do.
        ui_krn_queries kernel = ui_fakes::kernel_table();
        kernel.add_appl_attrs = record_appl_attrs;
        kernel.class_inquire = class_inquire;
        kernel.class_modify = class_modify;
        kernel.modify_sub_component = noted_sub_components;
        kernel.get_attr_default = global_default;
        _ui_krn_set_queries(&kernel);
        ui_plat_queries platform{};
        platform.size = sizeof platform;
        platform.dnd_get_source = drag_source;
        platform.dnd_set_type = set_drag_type;
        _ui_plat_set_queries(&platform);
        // These variables outlive the fixture object, so without the reset a test could see what
        // an earlier one in the same process recorded.
        s_registered.clear();
        s_drag_types.clear();
        s_drag_source = DB_HANDLE_ERROR;

        dialog = db_add_subkey(ui, "dlg", DB_KEYCLASS_PLAIN);
        list = db_add_subkey(dialog, "list", DB_KEYCLASS_PLAIN);
        const char* names[] = {"first", "second", "third"};
        // The positions of these names, 0 to 2, are what the selected-item tests expect back;
        // value 72 below holds the selected names.
        ASSERT_NE(db_add_value(list, 67, DB_TYPE_ASCII_ARRAY, names, 3), DB_HANDLE_ERROR);
        ASSERT_NE(db_add_value(list, 72, DB_TYPE_ASCII_ARRAY, nullptr, 0), DB_HANDLE_ERROR);
        // Starts at 1 so that the read-only test can see it turn 0, and the refused change can be
        // seen to leave it at 1.
        ASSERT_NE(db_add_value(list, 14, DB_TYPE_INT1, db_int_data(1), 0), DB_HANDLE_ERROR);
        ASSERT_NE(db_add_value(list, 156, DB_TYPE_INT32, db_int_data(0), 0), DB_HANDLE_ERROR);
        ASSERT_NE(db_add_value(list, 68, DB_TYPE_WCHAR_ARRAY, nullptr, 0), DB_HANDLE_ERROR);
        ASSERT_NE(db_add_value(list, 2, DB_TYPE_WCHAR, u"", 0), DB_HANDLE_ERROR);
    }
    void TearDown() override
    {
        _ui_plat_set_queries(nullptr);
        ui_fakes::uninstall();
        DatabaseTest::TearDown();
    }

    // Covers changes that need at most a pre-modify hook and leaves the sub-component argument at
    // its default. A test that needs a post-modify hook calls _ui_genclass_modify itself.
    int modify(int32_t attribute, const void* data, int32_t count = 1, GenValueHookFn* pre = nullptr) const
    {
        return _ui_genclass_modify(list, attribute, data, count, nullptr, pre, nullptr, nullptr);
    }

    // Writes value 72 directly, without the generic class call; an empty vector has count 0 and so
    // clears the selection. A failed ASSERT here returns from this helper, not from the calling
    // test.
    void select(std::vector<const char*> names) const
    {
        ASSERT_EQ(_ui_attr_modify(list, 72, names.data(), static_cast<int32_t>(names.size())), 0);
    }
};

} // namespace

TEST_F(GenclassTest, ClassAndInstanceKeysGetTheirDefaults)
{
    const db_handle class_key = db_add_subkey(ui, "class", DB_KEYCLASS_PLAIN);
    ASSERT_EQ(_ui_genclass_add_class_attrs(class_key), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(class_key, 789), -32768);
    EXPECT_EQ(_ui_attr_retrieve_int(class_key, 82), -1);
    // The handle is stored as an integer, so it is cast back before comparing with
    // DB_HANDLE_ERROR.
    EXPECT_EQ(static_cast<db_handle>(_ui_attr_retrieve_int(class_key, 146)), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_attr_retrieve_int(class_key, 784), 0);
}

TEST_F(GenclassTest, ReadOnlyIsTheNegatedEditable)
{
    // No value 314 is stored on the list. Writing 1 to it stores 0 in value 14, and reading it
    // negates that 0 back to 1.
    ASSERT_EQ(modify(314, db_int_data(1)), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(list, 14), 0);
    int read_only = 0;
    ASSERT_EQ(_ui_genclass_inquire(list, 314, &read_only, nullptr), 0);
    EXPECT_EQ(read_only, 1);
}

// Accelerator texts are wide strings, like every text of their type: the
// key's text comes back as one, whatever key code is stored.
TEST_F(GenclassTest, AcceleratorTextsComeBackWide)
{
    ui_loop_queries loop{};
    loop.size = sizeof loop;
    // The key text is narrow here while the inquire must deliver char16_t, so the widening happens
    // in the call under test. Codes other than these two give an empty text.
    loop.key_to_text = [](int32_t key, int, int) -> const char* {
        return key == 0x180000 ? "F10" : (key == 0x2180000 ? "Ctrl+F10" : "");
    };
    _ui_loop_set_queries(&loop);
    const struct {
        int32_t text_attribute;
        int32_t code_attribute;
        int32_t code;
        std::u16string text;
    } cases[] = {
        {209, 310, 0x180000, u"F10"},
        {572, 573, 0x2180000, u"Ctrl+F10"},
        {209, 310, 0, u""},
    };
    for (const auto& c : cases) {
        // Code 310 is used by two rows, so each round adds its value and deletes it at the end;
        // otherwise the third row would meet the first row's value.
        ASSERT_NE(db_add_value(list, c.code_attribute, DB_TYPE_INT32, db_int_data(c.code), 0), DB_HANDLE_ERROR);
        char16_t* text = nullptr;
        ASSERT_EQ(_ui_genclass_inquire(list, c.text_attribute, &text, nullptr), 0);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::u16string(text), c.text) << c.text_attribute;
        // The text is allocated for the caller, who releases it with freemem. That holds for the
        // empty text as well, which comes back as an allocated string and not as null.
        freemem(text);
        (void)db_del_value(list, c.code_attribute);
    }
}

TEST_F(GenclassTest, ManagedIsReadOnlyForTheApplication)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(modify(313, db_int_data(1)), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-APPLICATION-ERROR, ui_modify - Cannot modify read only attribute UI_managed_Attr on component "
              "'list@dlg'\n");
}

TEST_F(GenclassTest, AFailedPreModifyLeavesTheValueAndSucceeds)
{
    const auto refuse = [](db_handle, int32_t, const void*, int32_t) { return -1; };
    testing::internal::CaptureStderr();
    // The hook returns -1, yet the call returns 0, so the result does not tell a caller that
    // nothing was stored; reading the value does. The output is captured just to keep it out of
    // the test log.
    EXPECT_EQ(modify(14, db_int_data(0), 1, refuse), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(_ui_attr_retrieve_int(list, 14), 1);
}

// The change reaches the sub-components before the post-modify hook, or
// not at all where the kind passes it on itself.
TEST_F(GenclassTest, TheSubComponentsGetTheChangeUnlessTheKindPassesItOn)
{
    const auto post_modify = [](db_handle, int32_t) {
        s_steps.emplace_back("post-modify");
        return 0;
    };
    struct Case {
        GenSubComponents sub_components;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {GenSubComponents::Pass, {"sub-components", "post-modify"}},
        {GenSubComponents::LeftToKind, {"post-modify"}},
    };
    for (const Case& c : cases) {
        s_steps.clear();
        // Flips the stored value each round, 1 to 0 and then 0 to 1, so that each case makes a
        // visible change.
        const int32_t value = _ui_attr_retrieve_int(list, 14) != 0 ? 0 : 1;
        EXPECT_EQ(_ui_genclass_modify(list, 14, db_int_data(value), 1, nullptr, nullptr, post_modify, nullptr,
                                      c.sub_components),
                  0);
        // The value is stored in both cases; leaving the sub-components to the kind drops the
        // hand-over and nothing else.
        EXPECT_EQ(_ui_attr_retrieve_int(list, 14), value);
        EXPECT_EQ(s_steps, c.want);
    }
}

TEST_F(GenclassTest, DragTypeGoesToTheDragStateNeverToTheDatabase)
{
    EXPECT_EQ(modify(156, db_int_data(8)), -1); // not in a drag
    // Being the drag source is not enough: 3 is still refused while 8 is accepted, so the type is
    // checked too.
    s_drag_source = list;
    EXPECT_EQ(modify(156, db_int_data(3)), -1);
    EXPECT_EQ(modify(156, db_int_data(8)), 0);
    // The refused attempts left no trace here, and the accepted one does not touch stored value
    // 156, which keeps its 0 from SetUp.
    EXPECT_EQ(s_drag_types, std::vector<int32_t>{8});
    EXPECT_EQ(_ui_attr_retrieve_int(list, 156), 0);
}

TEST_F(GenclassTest, ApplicationAttributesStopAtTheLimit)
{
    const db_handle class_key = db_add_subkey(ui, "class", DB_KEYCLASS_PLAIN);
    std::vector<ui_attr_default> list;
    // Ids run from 0 to MAX_APPL_ATTRS, one more than allowed.
    for (int32_t id = 0; id < MAX_APPL_ATTRS + 1; ++id)
        list.push_back({id, 0});
    list.push_back({UI_ATTR_END, 0});
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_create_genclass_appl_class(class_key, list.data(), 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, _ui_create_genclass_appl_class: MAX_APPL_ATTRS exceeded\n");
    // The failure is not all or nothing: the ids up to the limit are registered although the call
    // returns -1, and the one beyond it is left out.
    ASSERT_EQ(s_registered.size(), static_cast<size_t>(MAX_APPL_ATTRS));
    EXPECT_EQ(s_registered.back(), MAX_APPL_ATTRS - 1);

    // Values are added only where the class key has none yet.
    ASSERT_NE(db_add_value(class_key, 82, DB_TYPE_INT16, db_int_data(5), 0), DB_HANDLE_ERROR);
    // 82 keeps its 5 instead of taking 9, while 83 is new and gets 4. Both ids are registered,
    // whether or not their value was added.
    const ui_attr_default values[] = {{82, 9}, {83, 4}, {UI_ATTR_END, 0}};
    EXPECT_EQ(_ui_create_genclass_appl_class(class_key, values, 1), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(class_key, 82), 5);
    EXPECT_EQ(_ui_attr_retrieve_int(class_key, 83), 4);
    EXPECT_EQ(s_registered, (std::vector<int32_t>{82, 83}));
}

TEST_F(GenclassTest, SelectedItemsAreTheSortedIndicesOfTheSelectedNames)
{
    // In selection order the positions would be 1, 0; the result is sorted to 0, 1.
    select({"second", "first"});
    int32_t* items = nullptr;
    // Starts at -1 so that a count left unwritten is noticed. The count is needed again to free
    // the array.
    int32_t count = -1;
    ASSERT_EQ(_ui_genclass_inquire(list, 289, &items, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::vector<int32_t>(items, items + 2), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(_ui_attr_free(289, &items, count), 0);
}

TEST_F(GenclassTest, SelectedItemNeedsAtMostOneSelectedName)
{
    struct Case {
        std::vector<const char*> selected;
        int result;
        int item;
    };
    // No selection is a success with item -1. Two selected names, or a name that is not among the
    // items, fail and leave the caller's variable at its 99.
    const Case cases[] = {
        {{}, 0, -1},
        {{"third"}, 0, 2},
        {{"second", "first"}, -1, 99},
        {{"absent"}, -1, 99},
    };
    for (const Case& c : cases) {
        select(c.selected);
        int item = 99;
        EXPECT_EQ(_ui_genclass_inquire(list, 492, &item, nullptr), c.result) << c.selected.size();
        EXPECT_EQ(item, c.item) << c.selected.size();
    }
}

TEST_F(GenclassTest, NullLabelsTakeTheNamesAndNothingPastThem)
{
    const char* names[] = {"first", "second"};
    // Cuts the names to two so that the third label has no name at its position; it must become an
    // empty string, neither null nor a read past the names.
    ASSERT_EQ(_ui_attr_modify(list, 67, names, 2), 0);
    const char16_t* labels[] = {nullptr, nullptr, nullptr};
    ASSERT_EQ(modify(68, labels, 3), 0);
    char16_t** stored = nullptr;
    // This is the stored array and not a copy, so the test does not free it.
    ASSERT_EQ(_ui_attr_retrieve(list, 68, &stored), 3);
    EXPECT_EQ(std::u16string(stored[0]), u"first");
    EXPECT_EQ(std::u16string(stored[1]), u"second");
    EXPECT_EQ(std::u16string(stored[2]), u"");
}

// The default is the setting when positive, else the positive global
// default, else 0.
TEST_F(GenclassTest, HelpTextColumnsComeFromTheSettingElseThePositiveGlobalDefault)
{
    struct Case {
        const char* setting;
        intptr_t global;
        int32_t want;
    };
    // "junk" counts as no positive number and falls through to the global default 7, just as "-3",
    // "0" and the empty setting do. With -1 as the global default the result is 0, not -1.
    const Case cases[] = {
        {"60", 40, 60}, {"-3", 40, 40}, {"0", 40, 40}, {"", 40, 40}, {"", -1, 0}, {"", 0, 0}, {"junk", 7, 7},
    };
    for (const Case& c : cases) {
        plat_env_set("UI_HELP_TEXT_COLUMNS", c.setting);
        s_global_default = c.global;
        // This reader looks at the setting afresh on each call, which lets one process go through
        // all the rows; the keeping variant could not.
        EXPECT_EQ(_ui_genclass_read_help_text_columns(), c.want) << '"' << c.setting << "\" " << c.global;
    }
    // The setting outlasts the test. An empty one has the same effect as no usable number, as the
    // rows above show.
    plat_env_set("UI_HELP_TEXT_COLUMNS", "");
}

// The kept default is read once per process: whichever test reads it first
// fixes it, and a later setting changes nothing.
TEST_F(GenclassTest, HelpTextColumnsAreKeptFromTheFirstRead)
{
    plat_env_set("UI_HELP_TEXT_COLUMNS", "60");
    s_global_default = 40;
    // An earlier test in the process may already have fixed this value, so it is not compared with
    // 60.
    const int32_t first = _ui_genclass_help_text_columns();
    plat_env_set("UI_HELP_TEXT_COLUMNS", "70");
    s_global_default = 50;
    EXPECT_EQ(_ui_genclass_help_text_columns(), first);
    // Proves that the new setting can be seen at all, so the equality above comes from keeping the
    // first value.
    EXPECT_NE(_ui_genclass_read_help_text_columns(), first);
    plat_env_set("UI_HELP_TEXT_COLUMNS", "");
}
