// Inquire and modify over attribute lists: the same-value rule, dependent
// arrays, message ids, application attributes, creation lists, free, the
// values recorded for a callback's end, class defaults, list searches and
// the attribute trace with its masked password values.
#include "ui/kernel/krn_modify.h"

#include "coretools/services/ct_strdup.h"
#include "tests/ui/kernel/instance_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_superclass.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// These are attribute ids as they appear in the lists below; the numbers also show up in recorded
// text, such as 263 and 13 in the ghost entries.
constexpr int32_t LABEL = 2;
constexpr int32_t MODIFY_VALUE = 15;
constexpr int32_t MAX_LEN = 13;
constexpr int32_t NAMES = 67;
constexpr int32_t LABELS = 68;
constexpr int32_t DOUBLE = 252;
constexpr int32_t PASSWORD = 269;
constexpr int32_t TRAIL_NAME = 155; // an attribute every class holds but no application sets
constexpr int32_t FILE_NAME = 263;
constexpr int32_t USER_INPUT_NAME = 30;

// The counters and logs are file-level because the class methods are plain function pointers and
// get no pointer to the fixture. SetUp resets them for each test.
int s_modifies = 0;
int s_unchanged = 0;

// A key whose modify stores the value itself, passing nothing on to its
// private sub-components.
db_handle s_storing_only = DB_HANDLE_ERROR;

// Counts the call before choosing a path, so both paths are counted. The superclass path stores
// the value and carries it on to private sub-components; the direct write for s_storing_only does
// not.
int counting_modify(db_handle component, int32_t attribute, const void* value, int32_t count)
{
    ++s_modifies;
    if (component == s_storing_only)
        return _ui_attr_modify(component, attribute, value, count);
    return superclass_modify(component, attribute, value, count);
}

// One log shared by the inquire, notify and ghost functions, so a test can check the order between
// them and not just that each was called.
std::vector<std::string> s_order;

int noting_inquire(db_handle component, int32_t attribute, void* value, int32_t* count)
{
    s_order.push_back(std::string("inquire:") + db_key_name(component));
    return superclass_inquire(component, attribute, value, count);
}

// Noted apart from an inquiry, since a sub-component is told that its owner is about to be asked
// without being asked itself.
int noting_inquire_notify(db_handle component, int32_t)
{
    s_order.push_back(std::string("notify:") + db_key_name(component));
    return 0;
}

// The ghost session's record of a modify: the component told, the
// attribute, and whether the copy of the old state was there meanwhile.
int ghost_modify(int32_t event, db_handle component, intptr_t attribute, intptr_t, int32_t)
{
    // The label is also called "b" but lives under the dialog, so a "b" directly under the root
    // can only be the copy of the old state.
    const bool copied = db_subkey_by_name(db_key_by_name("/"), "b") != DB_HANDLE_ERROR;
    // An entry reads event, component, attribute and an optional mark, as in
    // "ghost:9/b/263/copied".
    s_order.push_back("ghost:" + std::to_string(event) + "/" + db_key_name(component) + "/" +
                      std::to_string(attribute) + (copied ? "/copied" : ""));
    return 0;
}

// Takes the place of the modify call when the new value counts as unchanged, so for each entry in
// the same-value test one counter rises and the other stays.
int counting_same_value(db_handle, int32_t, const void*, int32_t)
{
    ++s_unchanged;
    return 0;
}

// Only the address matters: the list test checks that the action is set and does not trigger it.
int help_callback(intptr_t, intptr_t)
{
    return 0;
}

// Message 7 is the one id with a text; the null for every other id plays a message that cannot be
// found.
const char16_t* message_text(int32_t message)
{
    return message == 7 ? u"seven" : nullptr;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t occurrences_of(const std::string& text, const std::string& part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// A Label class that holds texts, a value, numbers and a dependent array
// (Labels follows Names), with counting modify and unchanged-value slots.
struct ModifyTest : InstanceTest {
    db_handle device = DB_HANDLE_ERROR;
    db_handle label = DB_HANDLE_ERROR;

    // The Label kind: texts, a value, numbers, a choice and Labels following
    // Names, with counting modify and unchanged-value slots.
    static int label_get_methods(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods*,
                                 ui_krn_inst_methods* methods)
    {
        // The table below holds this variable's address, so it is static to stay valid after the
        // function returns.
        static const double zero = 0.0;
        // Numbers stand in the table directly, while texts and the double go in by address.
        // UI_ATTR_END closes it. Attribute 10 is held by the class but left out of the application
        // list below; the resource list test relies on it.
        const ui_attr_default defaults[] = {
            {LABEL, reinterpret_cast<intptr_t>(u"")}, {MODIFY_VALUE, reinterpret_cast<intptr_t>(u"")}, {MAX_LEN, 0},
            {NAMES, 0}, {LABELS, 0}, {DOUBLE, reinterpret_cast<intptr_t>(&zero)}, {PASSWORD, 0}, {10, 0},
            {FILE_NAME, reinterpret_cast<intptr_t>("")}, {UI_ATTR_END, 0},
        };
        // The length is passed by hand as 8 in the call below, so adding or removing an id here
        // means changing that number as well.
        const int32_t appl[] = {LABEL, MODIFY_VALUE, MAX_LEN, NAMES, LABELS, DOUBLE, PASSWORD, FILE_NAME};
        // The calls run in order and stop at the first failure. The dependency comes last, when
        // both Names and Labels are already held by the class.
        if (_ui_attr_add_defaults(class_key, defaults) != 0 || krn_add_appl_attrs(class_key, appl, 8) != 0 ||
            _ui_krn_add_attr_dependency(class_key, NAMES, LABELS, 0) != 0)
            return -1;
        // These slots are what let the tests see which way a value travelled: modify or same_value
        // for a change, and inquire_notify before inquire for a question.
        methods->modify = counting_modify;
        methods->same_value = counting_same_value;
        methods->inquire = noting_inquire;
        methods->inquire_notify = noting_inquire_notify;
        return 0;
    }
    void install_kinds() override
    {
        // Every kind gets the plain method filler first, and then only the label's slot is
        // replaced, so the other classes can still be created.
        auto* kind = ui_fill_detail::kind_get_methods;
        ui_buttons_services buttons = {sizeof buttons, kind, kind, kind, kind, kind, kind,
                                       kind,           kind, kind, kind, kind, kind};
        buttons.label_get_methods = label_get_methods;
        _ui_krn_set_buttons_services(&buttons);
    }

    void SetUp() override
    {
        InstanceTest::SetUp();
        // Many tests look for message texts on stderr, so the message level is opened before
        // anything is created.
        plat_env_set("UI_MSG_LEVEL", "all");
        s_modifies = 0;
        s_unchanged = 0;
        s_storing_only = DB_HANDLE_ERROR;
        s_order.clear();
        device = dialog("d");
        ASSERT_NE(device, DB_HANDLE_ERROR);
        // Attribute lists end with a 0 id, so a list holding just that 0 is the empty list.
        const ui_attr_slot none[] = {0};
        label = _ui_krn_vcreate_child_component(device, "b", KRN_CLASS_LABEL, none);
        ASSERT_NE(label, DB_HANDLE_ERROR);
        // Reset a second time because creating the label may already have gone through the
        // counting modify.
        s_modifies = 0;
    }
    void TearDown() override
    {
        // Single tests switch on the trace or install query tables of their own. All of that is
        // taken back before the base teardown, so that it runs without them.
        _ui_set_debug_apis(0);
        _ui_gfx_set_queries(nullptr);
        _uicmd_set_queries(nullptr);
        InstanceTest::TearDown();
    }

    // Runs one modify on the label and returns what it printed, with the result handed out through
    // the pointer. Googletest allows one stderr capture at a time, so the caller must not have one
    // open.
    std::string modify_printing(const ui_attr_slot* list, int* result)
    {
        testing::internal::CaptureStderr();
        *result = _ui_krn_vmodify(label, list);
        return testing::internal::GetCapturedStderr();
    }
};

} // namespace

TEST_F(ModifyTest, OnlyNumbersAndEmptyTextsCountAsUnchanged)
{
    const double three = 3.0;
    // Sets the values that the cases are compared with. MODIFY_VALUE is left out on purpose, so it
    // still has its class default when the last case sends an empty text.
    ASSERT_EQ(_ui_krn_modify(label, MAX_LEN, 5, LABEL, u"text", DOUBLE, &three), 0);
    struct Case {
        const char* what;
        ui_attr_slot attribute;
        ui_attr_slot value;
        int modifies;
        int unchanged;
    };
    // The cases share one label and run in order: the first sends the 5 that is already there, the
    // second stores 6. The equal non-empty text still goes to modify, so equal texts are not
    // skipped unless they are empty.
    const Case cases[] = {
        {"equal int", MAX_LEN, 5, 0, 1},
        {"other int", MAX_LEN, 6, 1, 0},
        {"equal double", DOUBLE, krn_slot(&three), 0, 1},
        {"equal non-empty text", LABEL, krn_slot(u"text"), 1, 0},
        {"empty text over NULL", MODIFY_VALUE, krn_slot(u""), 0, 1},
    };
    for (const Case& c : cases) {
        s_modifies = 0;
        s_unchanged = 0;
        const ui_attr_slot list[] = {c.attribute, c.value, 0};
        EXPECT_EQ(_ui_krn_vmodify(label, list), 0) << c.what;
        EXPECT_EQ(s_modifies, c.modifies) << c.what;
        EXPECT_EQ(s_unchanged, c.unchanged) << c.what;
    }
    // The 6 from the second case is still there, so the counted modify really stored its value.
    EXPECT_EQ(_ui_attr_retrieve_int(label, MAX_LEN), 6);
}

TEST_F(ModifyTest, ADependentArrayMustMatchItsMaster)
{
    const char* names[] = {"a", "b"};
    // Names now holds two items, and that is the count Labels has to match.
    ASSERT_EQ(_ui_krn_modify(label, NAMES, 2, names), 0);
    const char16_t* three[] = {u"x", u"y", u"z"};
    const ui_attr_slot too_many[] = {LABELS, 3, krn_slot(three), 0};
    int result = 0;
    const std::string printed = modify_printing(too_many, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(printed.find("Array count mismatch for attribute: Labels, against attribute: Names, for component: b@d"),
              std::string::npos)
        << printed;
    // Three items against two are refused before anything is written, so Labels is still empty.
    EXPECT_EQ(_ui_attr_count(label, LABELS), 0);
    // An empty array is not checked.
    s_modifies = 0;
    // Zero items do not match the two in Names either, yet the call succeeds and reaches modify
    // once. This is how a dependent array can be cleared while its master is filled.
    EXPECT_EQ(_ui_krn_modify(label, LABELS, 0, nullptr), 0);
    EXPECT_EQ(s_modifies, 1);
    // Labels answers with its master. Names depends on nothing and answers with the end marker,
    // not with an error.
    EXPECT_EQ(_ui_krn_get_attr_master(label, LABELS, nullptr), NAMES);
    EXPECT_EQ(_ui_krn_get_attr_master(label, NAMES, nullptr), UI_ATTR_LIST_END);
}

TEST_F(ModifyTest, MessageIdsSetTheirTexts)
{
    // The remaining slots are zeroed, and size is set so that the table describes its own extent.
    ui_gfx_queries graphics{};
    graphics.size = sizeof graphics;
    graphics.text_of_message = message_text;
    _ui_gfx_set_queries(&graphics);
    int result = 0;
    // 0x2a is 42, for which message_text returns null. The message prints the id as eight
    // hexadecimal digits, hence 0000002a.
    const ui_attr_slot missing[] = {UI_ATTR_LABEL_MSG_ID, 0x2a, 0};
    std::string printed = modify_printing(missing, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(printed.find("Cannot find message id 0000002a found modifying component: b@d"), std::string::npos)
        << printed;

    const ui_attr_slot found[] = {UI_ATTR_LABEL_MSG_ID, 7, 0};
    EXPECT_EQ(_ui_krn_vmodify(label, found), 0);
    // The list named the message id attribute, but the text ends up in Label itself.
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(_ui_attr_retrieve_ptr(label, LABEL))), u"seven");

    // One missing handle of an array sets nothing.
    const char* names[] = {"a", "b"};
    // Names gets two items so that two labels pass the count check; the failure below is then due
    // to the missing message and not to the array length.
    ASSERT_EQ(_ui_krn_modify(label, NAMES, 2, names), 0);
    // Each pointer-sized item carries a message number, not an address that could be read.
    const void* handles[] = {reinterpret_cast<void*>(7), reinterpret_cast<void*>(8)};
    const ui_attr_slot some[] = {UI_ATTR_LABELS_MSG_IDS, 2, krn_slot(handles), 0};
    printed = modify_printing(some, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(printed.find("Cannot find message id 00000008"), std::string::npos) << printed;
    // Message 7 has a text and 8 has none. The count of 0 shows that the first item was not stored
    // on its own.
    EXPECT_EQ(_ui_attr_count(label, LABELS), 0);
}

TEST_F(ModifyTest, OnlyApplicationAttributesAreModifiedAndInquired)
{
    int result = 0;
    // The refused attribute stands first and an allowed one second, so the list can show both the
    // failure result and that later entries are still applied.
    const ui_attr_slot modify[] = {TRAIL_NAME, krn_slot("x"), MAX_LEN, 9, 0};
    std::string printed = modify_printing(modify, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(printed.find("Attribute: _TrailName, cannot be programmatically modified for component: b@d"),
              std::string::npos)
        << printed;
    EXPECT_EQ(_ui_attr_retrieve_int(label, MAX_LEN), 9); // the walk went on

    char* text = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_inquire(label, TRAIL_NAME, &text), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Cannot programmatically inquire attribute: _TrailName, of component: b@d"),
              std::string::npos)
        << printed;
    // A refused inquiry leaves the caller's variable as it was, here null.
    EXPECT_EQ(text, nullptr);

    // A placeholder takes every attribute it holds.
    const ui_attr_slot none[] = {0};
    const db_handle holder = _ui_krn_vcreate_child_component(device, "p", KRN_CLASS_P_HOLDER, none);
    ASSERT_NE(holder, DB_HANDLE_ERROR);
    // The same attribute that the label refused above is accepted by a component of the
    // placeholder class.
    EXPECT_EQ(_ui_krn_modify(holder, TRAIL_NAME, "x"), 0);
    EXPECT_STREQ(static_cast<const char*>(_ui_attr_retrieve_ptr(holder, TRAIL_NAME)), "x");
}

TEST_F(ModifyTest, ListEntriesRunInOrderAndFailuresLetTheWalkGoOn)
{
    // The operation sees the first value already set; the action entry
    // sets the Help callback.
    const ui_attr_slot list[] = {MAX_LEN, 1, 245, 2006, 42, 246, UI_ACTION_HELP, krn_slot(help_callback), 7, 0,
                                 MAX_LEN, 2, 0};
    s_modifies = 0;
    EXPECT_EQ(_ui_krn_vmodify(label, list), 0);
    EXPECT_EQ(instance_log().calls, std::vector<std::string>{"operation:2006/42"});
    // Just the two MaxLen entries go through modify. The operation and the action entry are
    // handled on their own and leave the counter alone.
    EXPECT_EQ(s_modifies, 2);
    EXPECT_EQ(_ui_krn_action_is_set(label, UI_ACTION_HELP), 1);
    // MaxLen appears twice in the list, and the later value wins because entries are applied in
    // order.
    EXPECT_EQ(_ui_attr_retrieve_int(label, MAX_LEN), 2);

    // An unknown id ends the walk.
    const ui_attr_slot unknown[] = {900, 1, MAX_LEN, 4, 0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_vmodify(label, unknown), -1);
    (void)testing::internal::GetCapturedStderr();
    // The 4 behind the unknown id was not applied. This differs from a refused attribute, after
    // which the walk continues.
    EXPECT_EQ(_ui_attr_retrieve_int(label, MAX_LEN), 2);
}

TEST_F(ModifyTest, RetrievedTextsAreKeptForTheCallbacksEnd)
{
    ASSERT_EQ(_ui_krn_modify(label, LABEL, u"kept", MAX_LEN, 4), 0);
    char16_t* text = nullptr;
    int32_t number = 0;
    EXPECT_EQ(_ui_krn_inquire(label, LABEL, &text, MAX_LEN, &number), 0);
    EXPECT_EQ(_ui_krn_callback_value_count(), 0); // an inquiry's copies are the caller's
    EXPECT_EQ(std::u16string(text), u"kept");
    EXPECT_EQ(number, 4);
    // A free list holds the pointer itself, where an inquire or retrieve list holds the address of
    // the variable that receives it.
    const ui_attr_slot free_list[] = {LABEL, krn_slot(text), 0};
    EXPECT_EQ(_ui_krn_vfree(free_list), 0);

    const ui_attr_slot retrieve[] = {LABEL, krn_slot(&text), MAX_LEN, krn_slot(&number), 0};
    // Retrieving, unlike inquiring, records the text copy for the end of the callback, so the test
    // does not free this one itself.
    EXPECT_EQ(_ui_krn_vretrieve(label, retrieve), 0);
    EXPECT_EQ(_ui_krn_callback_value_count(), 1); // the text, not the number
    EXPECT_EQ(std::u16string(text), u"kept");

    // A free list whose first id is no request id frees nothing.
    char* kept = cstr_dup("x");
    const ui_attr_slot refused[] = {776, 0, krn_slot(kept), 0};
    testing::internal::CaptureStderr();
    // The string can still be read after the refused call, so it still belongs to the test, which
    // frees it below.
    EXPECT_EQ(_ui_krn_vfree(refused), -1);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_STREQ(kept, "x");
    freemem(kept);
}

TEST_F(ModifyTest, NullAddressesAreRefusedOnInquire)
{
    int32_t count = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_inquire(label, MAX_LEN, nullptr), -1);
    // An array inquiry takes two addresses, first for the count and then for the items. The count
    // is the one that may not be null.
    EXPECT_EQ(_ui_krn_inquire(label, NAMES, nullptr, nullptr), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("NULL argument found inquiring attribute: MaxLen, for component: b@d"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("NULL argument found for count inquiring attribute: Names"), std::string::npos) << printed;
    // An array may leave its items out.
    EXPECT_EQ(_ui_krn_inquire(label, NAMES, &count, nullptr), 0);
}

TEST_F(ModifyTest, CreationListsPlaceOnlyWithRowAndColumn)
{
    // 429 gives only one half of the row and column pair, which is refused. MaxLen stands before
    // it and is expected to be written all the same.
    const ui_attr_slot list[] = {MAX_LEN, 8, 429, 1, 0};
    testing::internal::CaptureStderr();
    // The second argument is 1 here, which asks for attributes the class holds to be written as
    // well. The call further down passes 0, and its MaxLen of 9 is stepped over without an error.
    EXPECT_EQ(_ui_krn_appl_vmodify(label, 1, list), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("_ui_krn_appl_vmodify - Only single UI_grid_row_Attr or UI_grid_col_Attr given"),
              std::string::npos)
        << printed;
    EXPECT_EQ(_ui_attr_retrieve_int(label, MAX_LEN), 8);

    // Public attributes the class holds were laid in at creation and are
    // stepped over unless asked for.
    const ui_attr_slot again[] = {MAX_LEN, 9, 0};
    EXPECT_EQ(_ui_krn_appl_vmodify(label, 0, again), 0);
    // Still the 8 from the first list, although the second call returned 0. Success here does not
    // mean that every entry was written.
    EXPECT_EQ(_ui_attr_retrieve_int(label, MAX_LEN), 8);
}

TEST_F(ModifyTest, ResourceListsValidateAndWriteEveryEntry)
{
    const ui_attr_slot list[] = {MAX_LEN, 12, 10, 200, LABEL, krn_slot(u"r"), 0}; // SelectionPolicy 200 is refused
    const ui_attr_slot none[] = {0};
    const db_handle other = _ui_krn_class_vcreate_component(device, "c", KRN_CLASS_LABEL, none);
    ASSERT_NE(other, DB_HANDLE_ERROR);
    testing::internal::CaptureStderr();
    // The bad entry sits between two good ones. The call reports failure, but both neighbours are
    // stored, so a caller must not take -1 to mean that nothing changed.
    EXPECT_EQ(_ui_krn_res_vmodify(other, list), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Invalid value found modifying attribute: SelectionPolicy, of component: c@d"),
              std::string::npos)
        << printed;
    EXPECT_EQ(_ui_attr_retrieve_int(other, MAX_LEN), 12);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(_ui_attr_retrieve_ptr(other, LABEL))), u"r");
}

TEST_F(ModifyTest, ClassDefaults)
{
    // Starts at 5 so that the expected 0 must have been written by the inquiry.
    int32_t number = 5;
    EXPECT_EQ(_ui_krn_inquire_class_attr(KRN_CLASS_LABEL, MAX_LEN, &number), 0);
    EXPECT_EQ(number, 0);
    // Changes the default on the class, not on a component; the next inquiry reads the 40 back
    // from there.
    EXPECT_EQ(_ui_krn_modify_class_attr(KRN_CLASS_LABEL, MAX_LEN, db_int_data(40), 0), 0);
    EXPECT_EQ(_ui_krn_inquire_class_attr(KRN_CLASS_LABEL, MAX_LEN, &number), 0);
    EXPECT_EQ(number, 40);
    EXPECT_EQ(_ui_krn_modify_class_attr(KRN_CLASS_LABEL, 14, db_int_data(1), 0), -1); // Editable is not held

    // Defaults the class key lacks.
    EXPECT_EQ(_ui_krn_inquire_class_attr(KRN_CLASS_LABEL, 492, &number), 0);
    EXPECT_EQ(number, -1);
    char* name = nullptr;
    EXPECT_EQ(_ui_krn_inquire_class_attr(KRN_CLASS_LABEL, 282, &name), 0);
    EXPECT_STREQ(name, "Label");
    // The class name is handed out as a copy, which the caller has to free.
    freemem(name);
    // Starts as a non-null pointer, so the null expected below shows that the inquiry wrote to it.
    void* none = &number;
    EXPECT_EQ(_ui_krn_inquire_class_attr(KRN_CLASS_LABEL, UI_ATTR_LABEL_MSG_ID, &none), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(_ui_krn_inquire_class_attr(KRN_CLASS_LABEL, UI_ATTR_ITEM_HELP_TEXT_MSG_IDS, &none), -1);
    EXPECT_EQ(_ui_krn_inquire_class_attr(KRN_CLASS_LABEL, 14, &number), -1);
    EXPECT_EQ(_ui_krn_inquire_class_attr(120, MAX_LEN, &number), -1);
}

TEST_F(ModifyTest, AnAttributeIsFoundInAModifyList)
{
    const double half = 0.5;
    const char* names[] = {"a", "b", "c"};
    // The 246 entry takes four slots after its id, and three of them are 0 here. A search that did
    // not step over all four would take one of those zeros for the end of the list and miss
    // MaxLen.
    const ui_attr_slot list[] = {246, 4, 0, 0, 0, MAX_LEN, 7, DOUBLE, krn_slot(&half), NAMES, 3, krn_slot(names), 0};
    int32_t number = 0;
    double value = 0.0;
    const char** items = nullptr;
    EXPECT_EQ(_ui_krn_vinquire_arg_list(list, MAX_LEN, &number), 0);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(_ui_krn_vinquire_arg_list(list, DOUBLE, &value), 0);
    EXPECT_EQ(value, 0.5);
    // For an array the return value is the item count, 3, where a single value returns 0.
    EXPECT_EQ(_ui_krn_vinquire_arg_list(list, NAMES, &items), 3);
    // The pointer is the very one from the list, not a copy, so there is nothing to free.
    EXPECT_EQ(items, names);
    const ui_attr_slot unknown[] = {900, 1, 0};
    testing::internal::CaptureStderr();
    // MaxLen is not in this list, but it is the unknown id that makes the search fail, since its
    // width in slots is not known.
    EXPECT_EQ(_ui_krn_vinquire_arg_list(unknown, MAX_LEN, &number), -1);
    (void)testing::internal::GetCapturedStderr();
}

TEST_F(ModifyTest, TheTraceShowsValuesAndMasksPasswords)
{
    _ui_set_debug_apis(1);
    // Long enough to go past the number of items that the trace prints one by one.
    const char* names[300];
    for (const char*& name : names)
        name = "n";
    int result = 0;
    const ui_attr_slot many[] = {NAMES, 300, krn_slot(names), 0};
    std::string printed = modify_printing(many, &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(printed.find("Modify Label <b@d> Names: 300 items"), std::string::npos) << printed;
    // Items 0 to 255 take 256 lines, and one more line covers 256 to 299, which makes 257. The
    // second "Item [" on that last line follows a single space, so the four-space pattern does not
    // count it.
    EXPECT_EQ(occurrences_of(printed, "    Item ["), 257u);
    EXPECT_NE(printed.find("    Item [255]: \"n\""), std::string::npos);
    EXPECT_NE(printed.find("    Item [256] ... Item [299]"), std::string::npos);

    // Password comes before the value on purpose: entries are applied in order, so the mask is
    // already in force when the value is traced.
    const ui_attr_slot secret[] = {PASSWORD, 1, MODIFY_VALUE, krn_slot(u"hunter2"), 0};
    printed = modify_printing(secret, &result);
    EXPECT_NE(printed.find("Modify Label <b@d> Value: ********"), std::string::npos) << printed;
    char16_t* value = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_inquire(label, MODIFY_VALUE, &value), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Inquire Label <b@d> Value: ********"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("hunter2"), std::string::npos);
    // The mask affects only the printed trace; the caller still gets the real text.
    EXPECT_EQ(std::u16string(value), u"hunter2");
    freemem(value);

    // Turning Password off first makes the value in the same list readable in the trace again.
    const ui_attr_slot plain[] = {PASSWORD, 0, MODIFY_VALUE, krn_slot(u"open"), MAX_LEN, 3, 0};
    printed = modify_printing(plain, &result);
    EXPECT_NE(printed.find("Modify Label <b@d> Value: \"open\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("Modify Label <b@d> MaxLen: 3"), std::string::npos) << printed;
}

TEST_F(ModifyTest, SubComponentsHearOfAnInquiryFirst)
{
    // The part is a Label too, so it uses the same noting methods and would log an inquiry of its
    // own if it received one.
    const db_handle part = _ui_krn_create_sub_component(label, "part", KRN_CLASS_LABEL, KRN_NO_KEYCLASS, 0, nullptr);
    ASSERT_NE(part, DB_HANDLE_ERROR);
    int32_t number = -1;
    s_order.clear();
    EXPECT_EQ(_ui_krn_inquire(label, MAX_LEN, &number), 0);
    // The part hears of the question before the label answers it, which leaves it room to bring
    // the label's value up to date. It is notified only, not inquired.
    EXPECT_EQ(s_order, (std::vector<std::string>{"notify:part", "inquire:b"}));
    EXPECT_EQ(number, 0);
    // The class road tells them too.
    s_order.clear();
    EXPECT_EQ(_ui_krn_class_inquire_list(label, MAX_LEN, &number), 0);
    EXPECT_EQ(s_order, (std::vector<std::string>{"notify:part", "inquire:b"}));
}

TEST_F(ModifyTest, AGhostSessionRecordsTheChangeWithTheOldStateAtHand)
{
    ui_cmd_queries commands{};
    commands.size = sizeof commands;
    // Reports that a session is recording, so that modifies are passed to the hook.
    commands.ghost_recording = [] { return 1; };
    commands.ghost_hook = ghost_modify;
    _uicmd_set_queries(&commands);
    EXPECT_EQ(_ui_krn_modify(label, FILE_NAME, "file.res", MAX_LEN, 5), 0);
    // The old state is copied for the FileName entry, 263, but not for MaxLen, 13. The second
    // entry has no mark, so the copy was already gone when MaxLen was recorded.
    EXPECT_EQ(s_order, (std::vector<std::string>{"ghost:9/b/263/copied", "ghost:9/b/13"}));
    EXPECT_EQ(db_subkey_by_name(db_key_by_name("/"), "b"), DB_HANDLE_ERROR); // the copy went
    EXPECT_STREQ(static_cast<const char*>(_ui_attr_retrieve_ptr(label, FILE_NAME)), "file.res");
}

// The busy mark goes down to every private sub-component; one marked
// already is left alone, but what lies below it is still marked.
TEST_F(ModifyTest, TheBusyMarkReachesEverySubComponentAndLeavesAloneThoseMarkedAlready)
{
    const db_handle part = _ui_krn_create_sub_component(label, "part", KRN_CLASS_LABEL, KRN_NO_KEYCLASS, 0, nullptr);
    ASSERT_NE(part, DB_HANDLE_ERROR);
    const db_handle inner = _ui_krn_create_sub_component(part, "inner", KRN_CLASS_LABEL, KRN_NO_KEYCLASS, 0, nullptr);
    ASSERT_NE(inner, DB_HANDLE_ERROR);
    // Written straight to the attribute, past the class methods, so that only the part is marked
    // and neither its owner nor inner hears of it.
    ASSERT_EQ(_ui_attr_modify_int(part, USER_INPUT_NAME, 1), 0);
    s_modifies = 0;
    EXPECT_EQ(_ui_krn_class_modify(label, USER_INPUT_NAME, db_int_data(1), 0), 0);
    for (const db_handle key : {label, part, inner})
        EXPECT_EQ(_ui_attr_retrieve_int(key, USER_INPUT_NAME), 1) << db_key_name(key);
    // The label and inner go through modify, which makes 2. The part already holds 1 and is
    // skipped, but the walk still goes below it.
    EXPECT_EQ(s_modifies, 2) << "the label and the inner part, each once";
    s_modifies = 0;
    EXPECT_EQ(_ui_krn_class_modify(label, USER_INPUT_NAME, db_int_data(0), 0), 0);
    for (const db_handle key : {label, part, inner})
        EXPECT_EQ(_ui_attr_retrieve_int(key, USER_INPUT_NAME), 0) << db_key_name(key);
    // Now all three hold 1 and the new value is 0, so none is skipped and the count is 3.
    EXPECT_EQ(s_modifies, 3) << "each once";
}

// A sub-component whose own modify passes nothing on still has what lies
// below it marked, by the walk that goes on after that modify.
TEST_F(ModifyTest, TheBusyMarkReachesBelowASubComponentWhoseModifyPassesNothingOn)
{
    const db_handle part = _ui_krn_create_sub_component(label, "part", KRN_CLASS_LABEL, KRN_NO_KEYCLASS, 0, nullptr);
    ASSERT_NE(part, DB_HANDLE_ERROR);
    const db_handle inner = _ui_krn_create_sub_component(part, "inner", KRN_CLASS_LABEL, KRN_NO_KEYCLASS, 0, nullptr);
    ASSERT_NE(inner, DB_HANDLE_ERROR);
    // From here the part's modify only stores the value, so inner can be reached only by the walk
    // that continues after it.
    s_storing_only = part;
    // Setting and clearing are both tried, since the mark has to come off inner as reliably as it
    // went on.
    for (const int32_t busy : {1, 0}) {
        s_modifies = 0;
        EXPECT_EQ(_ui_krn_class_modify(label, USER_INPUT_NAME, db_int_data(busy), 0), 0);
        for (const db_handle key : {label, part, inner})
            EXPECT_EQ(_ui_attr_retrieve_int(key, USER_INPUT_NAME), busy) << db_key_name(key);
        // Label, part and inner make 3. A higher count would mean that a component was told both
        // by its owner's modify and by the walk.
        EXPECT_EQ(s_modifies, 3) << "each once";
    }
}
