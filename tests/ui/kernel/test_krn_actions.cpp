// Action names, the callback lists of components with their add, set and
// remove rules, the class slots around callbacks, the notifier lists and
// the frames of values retrieved while callbacks run.
#include "ui/kernel/krn_actions.h"

#include "tests/ui/kernel/component_fixture.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <cstring>

namespace {

// The list tests use this function and the next for their addresses, to tell entries apart. Their
// answers play no part.
int first_callback(intptr_t, intptr_t)
{
    return 0;
}

int second_callback(intptr_t, intptr_t)
{
    return 0;
}

struct Entry {
    KrnActionCallbackFn* function;
    intptr_t data;
    intptr_t extra;
};

// Reads a component's callback list for one action, in list order. The inquiry gives three
// parallel arrays, which are joined here into one entry per index.
std::vector<Entry> entries_of(db_handle component, int32_t action)
{
    // If the call fails without writing a count, the loop below does not run and the null arrays
    // are not read.
    int32_t count = -1;
    KrnActionCallbackFn** functions = nullptr;
    intptr_t* data = nullptr;
    intptr_t* extra = nullptr;
    EXPECT_EQ(_ui_krn_get_action_callbacks(component, action, &count, &functions, &data, &extra), 0);
    std::vector<Entry> entries;
    for (int32_t i = 0; i < count; ++i)
        entries.push_back({functions[i], data[i], extra[i]});
    // The arrays belong to the caller of the inquiry. The entries hold copies of the values, so
    // they stay usable after this.
    xar_free(&functions);
    xar_free(&data);
    xar_free(&extra);
    return entries;
}

struct ActionTest : ComponentTest {
    db_handle dialog = DB_HANDLE_ERROR;
    db_handle button = DB_HANDLE_ERROR;

    void SetUp() override
    {
        ComponentTest::SetUp();
        dialog = make_dialog("d");
        button = make_component(dialog, "b", KRN_CLASS_PUSH_BUTTON);
    }
    void TearDown() override
    {
        // The lists are freed while their keys still exist, before the base fixture takes the
        // database down. A test that gives actions to another component has to free those itself.
        for (db_handle key : {button, dialog})
            _ui_krn_free_actions(key);
        ComponentTest::TearDown();
    }
};

} // namespace

// A null name and an empty one differ: 46, 74 and 92 are known actions without a text, while 96,
// 127, 136 and -1 are no actions at all. The user-defined names run from 128 (UserDefined1) to 135
// (UserDefined8).
TEST(ActionTable, NamesFlagsAndUserActions)
{
    const struct {
        int32_t action;
        const char* name; // null: no name at all
        int global;
    } rows[] = {
        {0, "None", 0},         {1, "Arm", 1},         {3, "Select", 0},      {46, "", 1},
        {74, "", 1},            {92, "", 1},           {95, "CommandInitialize", 0},
        {96, nullptr, 0},       {127, nullptr, 0},     {128, "UserDefined1", 0},
        {135, "UserDefined8", 0}, {136, nullptr, 0},   {-1, nullptr, 0},
    };
    for (const auto& row : rows) {
        const char* name = _ui_krn_action_name(row.action);
        if (row.name == nullptr) {
            EXPECT_EQ(name, nullptr) << row.action;
        } else {
            EXPECT_STREQ(name, row.name) << row.action;
        }
        EXPECT_EQ(_ui_krn_global_action_allowed(row.action), row.global) << row.action;
    }
}

// The first two calls leave one entry, whose values go from (1, 2) to (3, 4). The class call does
// not look for the function and appends (5, 6) as a second entry.
TEST_F(ActionTest, AddingTheSameFunctionUpdatesItsEntryWhileAddCallbackAppends)
{
    ASSERT_EQ(_ui_krn_add_action(button, UI_ACTION_ACTIVATE, first_callback, 1, 2), 0);
    ASSERT_EQ(_ui_krn_add_action(button, UI_ACTION_ACTIVATE, first_callback, 3, 4), 0);
    auto entries = entries_of(button, UI_ACTION_ACTIVATE);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, 3);
    EXPECT_EQ(entries[0].extra, 4);

    ASSERT_EQ(_ui_krn_class_add_action_callback(button, UI_ACTION_ACTIVATE, first_callback, 5, 6), 0);
    entries = entries_of(button, UI_ACTION_ACTIVATE);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].data, 5);
    EXPECT_EQ(_ui_krn_action_is_set(button, UI_ACTION_ACTIVATE), 1);
    EXPECT_EQ(_ui_krn_action_is_set(button, UI_ACTION_ARM), 0);

    // Removing by data and extra data takes that very entry.
    ASSERT_EQ(_ui_krn_class_remove_action_callback(button, UI_ACTION_ACTIVATE, nullptr, 3, 4), 0);
    // Both entries have the same function, so the data tells which one went: (5, 6) is left.
    entries = entries_of(button, UI_ACTION_ACTIVATE);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, 5);
}

// The limit counts added entries per action. The settable entry is made first, so the 256
// additions that follow show that it takes none of the places.
TEST_F(ActionTest, TheAddedEntriesOfAnActionStopAt256WhateverTheSettableEntry)
{
    ASSERT_EQ(_ui_krn_set_action(button, UI_ACTION_ARM, second_callback, 0, 0), 0);
    for (intptr_t i = 0; i < UI_ACTION_MAX_ADDED; ++i)
        ASSERT_EQ(_ui_krn_class_add_action_callback(button, UI_ACTION_ARM, first_callback, i, 0), 0) << i;
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_class_add_action_callback(button, UI_ACTION_ARM, first_callback, 999, 0), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Too many funcs for component b@d, action 1"),
              std::string::npos);
    // The settable entry is no added one: setting goes on.
    EXPECT_EQ(_ui_krn_set_action(button, UI_ACTION_ARM, first_callback, 7, 0), 0);
    // 256 added entries and the settable one, which the last call replaced and did not append.
    EXPECT_EQ(entries_of(button, UI_ACTION_ARM).size(), 257u);
    // Another action has a limit of its own.
    EXPECT_EQ(_ui_krn_add_action(button, UI_ACTION_DISARM, first_callback, 0, 0), 0);
}

// An added entry and the settable one stand side by side. The second set changes the data from 2
// to 3 in place, although the function is the same, and the list stays at two entries.
TEST_F(ActionTest, SettingReplacesTheSettableEntryAndRemovingWithNullTakesTheFirst)
{
    ASSERT_EQ(_ui_krn_add_action(button, UI_ACTION_ACTIVATE, first_callback, 1, 0), 0);
    ASSERT_EQ(_ui_krn_set_action(button, UI_ACTION_ACTIVATE, second_callback, 2, 0), 0);
    ASSERT_EQ(_ui_krn_set_action(button, UI_ACTION_ACTIVATE, second_callback, 3, 0), 0);
    auto entries = entries_of(button, UI_ACTION_ACTIVATE);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].function, second_callback);
    EXPECT_EQ(entries[1].data, 3);

    // A null function matches the first entry whatever its function, so the added first_callback
    // goes and the settable entry stays.
    ASSERT_EQ(_ui_krn_remove_action(button, UI_ACTION_ACTIVATE, nullptr), 0);
    entries = entries_of(button, UI_ACTION_ACTIVATE);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].function, second_callback);
    // Nothing to remove is no failure.
    EXPECT_EQ(_ui_krn_class_remove_action(button, UI_ACTION_ARM, first_callback), 0);
}

// A push button does not support SELECT, so adding, setting and removing fail. Asking for the
// callbacks still succeeds with an empty list, as entries_of expects 0 from the inquiry.
TEST_F(ActionTest, ActionsOutsideTheClassAndUnreadableListsAreRefused)
{
    EXPECT_EQ(_ui_krn_action_supported(button, UI_ACTION_SELECT), 0);
    EXPECT_EQ(_ui_krn_add_action(button, UI_ACTION_SELECT, first_callback, 0, 0), -1);
    EXPECT_EQ(_ui_krn_set_action(button, UI_ACTION_SELECT, first_callback, 0, 0), -1);
    EXPECT_EQ(_ui_krn_remove_action(button, UI_ACTION_SELECT, first_callback), -1);
    EXPECT_TRUE(entries_of(button, UI_ACTION_SELECT).empty());

    const db_handle bare = db_add_subkey(instances, "bare", DB_KEYCLASS_PLAIN);
    EXPECT_EQ(_ui_krn_class_add_action(bare, UI_ACTION_ARM, first_callback, 0, 0), -1);
    EXPECT_EQ(_ui_krn_class_set_action(bare, UI_ACTION_ARM, first_callback, 0, 0), -1);
    EXPECT_EQ(_ui_krn_class_remove_action(bare, UI_ACTION_ARM, nullptr), -1);
    testing::internal::CaptureStderr();
    // The third answer beside 0 and 1. A caller that tests the result as a truth value would take
    // -1 for a set action.
    EXPECT_EQ(_ui_krn_action_is_set(bare, UI_ACTION_ARM), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("_ui_krn_action_is_set - failed to retrieve action list"),
              std::string::npos);
}

TEST_F(ActionTest, AnActionEntryOfAListSetsTheSettableCallback)
{
    // One entry takes four slots: action, function, data and extra data. The call moves the cursor
    // past these four, so it ends on the closing 0, ready for the next entry.
    const ui_attr_slot list[] = {UI_ACTION_ACTIVATE, reinterpret_cast<intptr_t>(first_callback), 11, 12, 0};
    const ui_attr_slot* cursor = list;
    ASSERT_EQ(_ui_krn_set_action_from_list(button, &cursor), 0);
    EXPECT_EQ(cursor, list + 4);
    const auto entries = entries_of(button, UI_ACTION_ACTIVATE);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, 11);
    EXPECT_EQ(entries[0].extra, 12);
}

TEST_F(ActionTest, CopyingDuplicatesEntriesAndMovingHandsThemOver)
{
    const db_handle other = make_component(dialog, "other", KRN_CLASS_PUSH_BUTTON);
    ASSERT_EQ(_ui_krn_add_action(button, UI_ACTION_ACTIVATE, first_callback, 1, 0), 0);
    ASSERT_EQ(_ui_krn_add_action(button, UI_ACTION_ARM, second_callback, 2, 0), 0);

    ASSERT_EQ(_ui_krn_copy_actions(other, button), 0);
    EXPECT_EQ(entries_of(other, UI_ACTION_ARM).size(), 1u);
    EXPECT_EQ(entries_of(button, UI_ACTION_ARM).size(), 1u);
    // Freeing the copies must leave the source list whole. If the two components shared entries,
    // the button's next inquiry would read freed memory.
    _ui_krn_free_actions(other);
    EXPECT_TRUE(entries_of(other, UI_ACTION_ARM).empty());
    EXPECT_EQ(entries_of(button, UI_ACTION_ARM).size(), 1u); // the copies were its own

    ASSERT_EQ(_ui_krn_move_actions(other, button), 0);
    EXPECT_EQ(entries_of(other, UI_ACTION_ACTIVATE).size(), 1u);
    EXPECT_TRUE(entries_of(button, UI_ACTION_ACTIVATE).empty());
    EXPECT_EQ(_ui_krn_move_actions(other, button), 0); // an empty list moves nothing
    // TearDown frees the actions of button and dialog, not those of this component.
    _ui_krn_free_actions(other);

    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_copy_actions(other, instances), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("_ui_krn_copy_actions: Failed to inquire action list"),
              std::string::npos);
}

namespace {

// Written by the three slot functions below. It is global because the slots are plain function
// pointers, so the test clears it before use.
std::vector<std::string> g_slots;

int pre_slot(db_handle, int32_t action)
{
    g_slots.push_back("pre " + std::to_string(action));
    // DISARM is the action for which the class refuses, so that one test can see both outcomes.
    return action == UI_ACTION_DISARM ? -1 : 0;
}

int post_slot(db_handle, int32_t action, int32_t value)
{
    g_slots.push_back("post " + std::to_string(action) + " " + std::to_string(value));
    return 0;
}

int set_callback_slot(db_handle, int32_t action)
{
    g_slots.push_back("set " + std::to_string(action));
    return 0;
}

} // namespace

// The slots are written straight into the button's method table. Each wrapper calls its slot and,
// if that succeeds, reports to the ghost session: 13 before a callback, 14 after it.
TEST_F(ActionTest, SlotWrappersCallTheClassAndTellTheGhostSession)
{
    ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(button);
    ASSERT_NE(methods, nullptr);
    methods->pre_callback = pre_slot;
    methods->post_callback = post_slot;
    methods->set_callback = set_callback_slot;
    g_slots.clear();

    ASSERT_EQ(_ui_krn_add_action(button, UI_ACTION_ARM, first_callback, 0, 0), 0);
    EXPECT_EQ(_ui_krn_do_pre_callback(button, UI_ACTION_ARM), 0);
    EXPECT_EQ(_ui_krn_do_post_callback(button, UI_ACTION_ARM, 5), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_do_pre_callback(button, UI_ACTION_DISARM), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "_ui_krn_pre_callback - failed to perform pre callback for component: b@d"),
              std::string::npos);
    // "set 1" comes from adding the action, which calls the set slot. "pre 2" is the refused
    // DISARM: its slot ran, but no ghost event follows for it.
    const std::vector<std::string> slots = {"set 1", "pre 1", "post 1 5", "pre 2"};
    EXPECT_EQ(g_slots, slots);
    const std::vector<std::string> ghost = {"ghost 13 b 1", "ghost 14 b 1"};
    EXPECT_EQ(events(), ghost);

    // A class without the slot succeeds; a key without a class fails.
    EXPECT_EQ(_ui_krn_undo_callback(button, UI_ACTION_ARM), 0);
    EXPECT_EQ(_ui_krn_inquire_notify(button, 2), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_pre_callback(instances, UI_ACTION_ARM), -1);
    // Here the missing class is answered with 1, not with the -1 of the pre-callback.
    EXPECT_EQ(_ui_krn_destroy_notify(instances), 1);
    (void)testing::internal::GetCapturedStderr();
}

// ---- Notifiers ----

namespace {

std::vector<std::string> g_calls;

// Takes itself off the list while the list is being walked, then starts a walk inside that walk.
// If the nested walk still called it, the removal would be tried a second time and the check for 0
// would fail.
void remover(int32_t action, intptr_t data)
{
    g_calls.push_back("remover " + std::to_string(action));
    EXPECT_EQ(_ui_krn_remove_action_notifier(remover, data), 0);
    // A nested walk does not call the removed node either.
    if (data == 1)
        _ui_krn_call_action_notifiers(action + 100);
}

void adder(int32_t action, intptr_t)
{
    g_calls.push_back("adder " + std::to_string(action));
}

void appender(int32_t action, intptr_t)
{
    g_calls.push_back("appender " + std::to_string(action));
    // Adds for action 1 alone, so the nested walk with 101 and the later walk with 2 do not add
    // adder again.
    if (action == 1) {
        EXPECT_EQ(_ui_krn_add_action_notifier(adder, 0), 0);
    }
}

void dialog_notifier(const char* dialog, intptr_t data)
{
    g_calls.push_back(std::string(dialog) + " " + std::to_string(data));
}

} // namespace

// Walk 1 calls remover, whose nested walk 101 skips it and reaches appender. Back in walk 1,
// appender runs and adds adder, which has to wait. Walk 2 then calls appender and adder.
TEST(Notifiers, RemovedDuringAWalkIsNotCalledAgainAndAddedRunsFromTheNextWalk)
{
    g_calls.clear();
    ASSERT_EQ(_ui_krn_add_action_notifier(remover, 1), 0);
    ASSERT_EQ(_ui_krn_add_action_notifier(appender, 0), 0);
    _ui_krn_call_action_notifiers(1);
    _ui_krn_call_action_notifiers(2);
    const std::vector<std::string> expected = {"remover 1", "appender 101", "appender 1", "appender 2", "adder 2"};
    EXPECT_EQ(g_calls, expected);
    // The removed node was freed when its walk ended.
    EXPECT_EQ(_ui_krn_remove_action_notifier(remover, 1), -1);
    // The notifier list is shared by the whole process. What stays on it would also be called in
    // later tests.
    EXPECT_EQ(_ui_krn_remove_action_notifier(appender, 0), 0);
    EXPECT_EQ(_ui_krn_remove_action_notifier(adder, 0), 0);
}

TEST(Notifiers, DialogNotifiersHearOnlyTheirEvent)
{
    g_calls.clear();
    ASSERT_EQ(_ui_krn_add_dialog_notifier(UI_DIALOG_CREATED, dialog_notifier, 7), 0);
    _ui_krn_call_dialog_notifiers(UI_DIALOG_DESTROYED, "gone");
    _ui_krn_call_dialog_notifiers(UI_DIALOG_FIRST_SHOW, "shown");
    _ui_krn_call_dialog_notifiers(UI_DIALOG_CREATED, "made");
    EXPECT_EQ(g_calls, std::vector<std::string>{"made 7"});
    // The event is part of the match: the same function and data under another event are not
    // found.
    EXPECT_EQ(_ui_krn_remove_dialog_notifier(UI_DIALOG_DESTROYED, dialog_notifier, 7), -1);
    EXPECT_EQ(_ui_krn_remove_dialog_notifier(UI_DIALOG_CREATED, dialog_notifier, 7), 0);
    _ui_krn_free_notifiers();
}

// ---- Values retrieved while callbacks run, and function names ----

TEST_F(KernelTest, CallbackValueFramesFreeTheirValuesWhenTheyFinish)
{
    ASSERT_EQ(_ui_krn_start_callback_values(), 0);
    EXPECT_EQ(_ui_krn_callback_value_count(), 0);
    // Allocated with getmem because the frame takes the block over and frees it. The test must not
    // free it too.
    auto* text = static_cast<char*>(getmem(8));
    std::strcpy(text, "kept");
    // The label (2) is a text: freed with the frame (the sanitizer tree
    // finds a leak otherwise).
    ASSERT_EQ(_ui_krn_save_inquired_value(2, text, 0), 0);
    ASSERT_EQ(_ui_krn_start_callback_values(), 0);
    EXPECT_EQ(_ui_krn_callback_value_count(), 0); // a nested callback has its own frame
    ASSERT_EQ(_ui_krn_finish_callback_values(), 0);
    EXPECT_EQ(_ui_krn_callback_value_count(), 1);
    ASSERT_EQ(_ui_krn_finish_callback_values(), 0);
    EXPECT_EQ(_ui_krn_callback_value_count(), 0);
    // Outside any callback the standing frame keeps them until finished.
    auto* late = static_cast<char*>(getmem(8));
    ASSERT_EQ(_ui_krn_save_inquired_value(2, late, 0), 0);
    EXPECT_EQ(_ui_krn_callback_value_count(), 1);
    ASSERT_EQ(_ui_krn_finish_callback_values(), 0);
    EXPECT_EQ(_ui_krn_callback_value_count(), 0);
}

TEST(FunctionNames, TheWordBeforeTheParenthesisOrTheWholeText)
{
    // The word is taken if there is a parenthesis with a space somewhere before the word. "a b"
    // has no parenthesis and "foo(int)" has no space, so both come back whole.
    const struct {
        const char* symbol;
        const char* name;
    } rows[] = {
        {"int foo(int)", "foo"}, {"foo", "foo"}, {"  void bar()", "bar"}, {"a b", "a b"}, {"foo(int)", "foo(int)"},
    };
    for (const auto& row : rows) {
        // The block passes to the call: the test frees the name it gets back and not the text as
        // well.
        auto* text = static_cast<char*>(getmem(std::strlen(row.symbol) + 1));
        std::strcpy(text, row.symbol);
        char* name = krn_function_name_of_symbol(text);
        EXPECT_STREQ(name, row.name) << row.symbol;
        freemem(name);
    }
    EXPECT_EQ(_ui_function_name(nullptr), nullptr);
}

// Kept out of the unnamed namespaces, so it has external linkage. The test below depends on its
// name being found at run time.
void krn_test_traced_notifier(int32_t, intptr_t)
{
    g_calls.push_back("traced");
}

TEST(Notifiers, TheCallbackTraceNamesTheNotifier)
{
    char* name = _ui_function_name(reinterpret_cast<const void*>(krn_test_traced_notifier));
    ASSERT_NE(name, nullptr) << "the test program's own functions have names";
    const std::string expected_name = name;
    freemem(name);
    // Searched for and not compared, since the name may carry more than the plain identifier. The
    // trace is then checked against the full text found here.
    EXPECT_NE(expected_name.find("krn_test_traced_notifier"), std::string::npos) << expected_name;
    plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
    g_calls.clear();
    ASSERT_EQ(_ui_krn_add_action_notifier(krn_test_traced_notifier, 0), 0);
    (void)_ui_set_debug_functions(1);
    testing::internal::CaptureStderr();
    _ui_krn_call_action_notifiers(4);
    const std::string printed = testing::internal::GetCapturedStderr();
    (void)_ui_set_debug_functions(0);
    EXPECT_NE(printed.find("Entering action 4 notification callback " + expected_name + "()"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Leaving action 4 notification callback " + expected_name + "()"), std::string::npos)
        << printed;
    EXPECT_EQ(g_calls, std::vector<std::string>{"traced"});
    _ui_krn_free_notifiers();
}

// The hook puts a choice on a stack, runs the global callbacks and reads the choice back. It
// answers 1 if they changed the component and 0 if not.
TEST(ShortcutChoices, GlobalCallbacksMayChangeTheChosenComponent)
{
    static db_handle s_replacement = DB_HANDLE_ERROR;
    ui_loop_queries loop{};
    loop.size = sizeof loop;
    // Plays the global callbacks. The choice is on top of the stack while they run, so a null top
    // makes this fail. The replacement is static because the lambda has no captures.
    loop.global_invoke = [](int32_t action) {
        ui_shortcut_choice* top = _ui_krn_shortcut_choice_top();
        if (action != UI_ACTION_SHORTCUT_CHOICE || top == nullptr)
            return -1;
        if (s_replacement != DB_HANDLE_ERROR)
            top->chosen = s_replacement;
        return 0;
    };
    _ui_loop_set_queries(&loop);
    int32_t* candidates = nullptr;
    db_handle chosen = 5;
    EXPECT_EQ(_ui_krn_shortcut_choice_hook(0x0200004B, &chosen, candidates), 0);
    EXPECT_EQ(chosen, 5u);
    s_replacement = 9;
    EXPECT_EQ(_ui_krn_shortcut_choice_hook(0x0200004B, &chosen, candidates), 1);
    EXPECT_EQ(chosen, 9u);
    // The hook took its choice off the stack again.
    EXPECT_EQ(_ui_krn_shortcut_choice_top(), nullptr);
    _ui_loop_set_queries(nullptr);
}

// Retrieving and inquiring differ in who owns the text. A retrieved text belongs to the top frame
// and must not be used after the frame finishes, while an inquired copy has to be freed by the
// caller.
TEST_F(ActionTest, ARetrievedTextIsKeptInTheTopFrameUntilItFinishes)
{
    constexpr int32_t TEXT = 207;
    constexpr int32_t NUMBER = 388;
    add_value(button, TEXT, reinterpret_cast<intptr_t>("kept"));
    add_value(button, NUMBER, 1);
    ASSERT_EQ(_ui_krn_start_callback_values(), 0);
    const char* text = nullptr;
    int number = 0;
    const ui_attr_slot retrieve_text[] = {TEXT, reinterpret_cast<intptr_t>(&text), 0};
    const ui_attr_slot retrieve_number[] = {NUMBER, reinterpret_cast<intptr_t>(&number), 0};
    ASSERT_EQ(_ui_krn_vretrieve(button, retrieve_text), 0);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(_ui_krn_callback_value_count(), 1);
    // A number is written into the caller's variable and needs no freeing, so the frame does not
    // grow: the count is still 1 after the inquiry below.
    ASSERT_EQ(_ui_krn_vretrieve(button, retrieve_number), 0);
    EXPECT_EQ(number, 1);
    char* copy = nullptr;
    const ui_attr_slot inquire_text[] = {TEXT, reinterpret_cast<intptr_t>(&copy), 0};
    ASSERT_EQ(_ui_krn_vinquire(button, inquire_text), 0);
    EXPECT_EQ(_ui_krn_callback_value_count(), 1); // an inquiry's copy is the caller's
    (void)_ui_attr_free(TEXT, &copy, 0);
    // Finishing frees the retrieved text (the sanitizer tree sees a leak otherwise).
    ASSERT_EQ(_ui_krn_finish_callback_values(), 0);
    EXPECT_EQ(_ui_krn_callback_value_count(), 0);
}
