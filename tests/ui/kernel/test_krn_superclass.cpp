// The superclass's timer and trail list with its three action callbacks,
// and its focus traversal into children.
#include "ui/kernel/krn_superclass.h"

#include "kernel_fixture.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Tags of the callbacks that ran, in call order. The callbacks are plain functions that receive
// two integers, so they report through this shared vector; SetUp clears it for each test.
std::vector<std::string> g_ran;
// The length of the loop's queue as the fake loop reports it. The fake push adds one; taking an
// action off has to be done by hand in the test, since no loop runs here.
int32_t g_queued = 0;

// Expects data to be the address of a zero-terminated tag, as make_entry stores it in data1. The
// answer 0 is what ends a timer.
int record_call(intptr_t data, intptr_t)
{
    g_ran.push_back(reinterpret_cast<const char*>(data));
    return 0;
}

// Same recording as record_call, but the answer 1 keeps a timer in the list.
int keep_ticking(intptr_t data, intptr_t)
{
    g_ran.push_back(reinterpret_cast<const char*>(data));
    return 1;
}

// Builds an entry that can be handed to the list, which then owns it. The tag is stored as a bare
// address without a copy, so it must outlive the entry; the string literals used here do. A test
// that needs flags or a platform timer sets them on the returned entry before adding it.
ui_timer_trail_entry* make_entry(int16_t kind, const char* name, KrnActionCallbackFn* function, const char* tag)
{
    // Entry and name come from getmem, not new, because the superclass frees them itself when the
    // entry leaves the list.
    auto* entry = static_cast<ui_timer_trail_entry*>(getmem(sizeof(ui_timer_trail_entry)));
    entry->kind = kind;
    // The copy includes the terminating zero, so "tick" takes 5 bytes. Application entries are
    // made without a name and keep a null pointer.
    entry->name = name != nullptr ? static_cast<char*>(std::memcpy(getmem(std::strlen(name) + 1), name,
                                                                      std::strlen(name) + 1))
                                  : nullptr;
    entry->function = function;
    entry->data1 = reinterpret_cast<intptr_t>(tag);
    // The number is drawn when the entry is made, not when it is added. The tests make and add
    // their entries in the same order, so the two orders agree.
    entry->sequence = superclass_next_timer_sequence();
    return entry;
}

// UI_kill_timer_Op as its contract gives it: the named timer leaves the
// list and is freed, its platform timer stopped.
int kill_timer_operation(db_handle component, int32_t operation, void* arguments)
{
    // Any other operation answers -1, so a test with this function installed can reach nothing but
    // the timer kill through do_operation.
    if (operation != 2217)
        return -1;
    // The arguments arrive as an array of integer slots; the first one holds the address of the
    // timer's name.
    const char* name = reinterpret_cast<const char*>(static_cast<intptr_t*>(arguments)[0]);
    // The search returns the entry and fills in its index. Both are needed: the index to take it
    // out of the list, the pointer to free it afterwards.
    int32_t index = -1;
    ui_timer_trail_entry* entry = superclass_find_timer_trail_entry(component, UI_ENTRY_TIMER, name, 0, &index);
    if (entry == nullptr)
        return -1;
    // Entries from make_entry that were given no platform timer have nothing to stop.
    if (entry->native != nullptr)
        (void)_ui_krn_timer_kill(entry->native);
    // The entry leaves the list before it is freed, so the list never holds an address of freed
    // memory.
    superclass_remove_timer_trail_entry(component, index);
    superclass_free_timer_trail_entry(entry);
    return 0;
}

// Sets up one hand-made key with just the values the timer code works on, plus a fake loop that
// counts pushed actions. Entries are added to the list directly by the tests.
struct SuperclassTest : KernelTest {
    db_handle component = DB_HANDLE_ERROR;

    void SetUp() override
    {
        KernelTest::SetUp();
        g_ran.clear();
        g_queued = 0;
        ui_loop_queries loop{};
        loop.size = sizeof loop;
        // Captureless lambdas convert to the plain function pointers the table holds, which is why
        // the count lives in a global. Component and action are ignored: each push counts as one,
        // whatever it is for.
        loop.count_queued_dialog_actions = [](db_handle, int32_t) { return g_queued; };
        loop.push_action_simple = [](db_handle, int32_t) {
            ++g_queued;
            return 0;
        };
        _ui_loop_set_queries(&loop);
        // The key starts with an empty timer list and an empty trail name. The name must be
        // present from the start because set_trail_name modifies an existing value and does not
        // add one.
        component = db_add_subkey(root, "timed", DB_KEYCLASS_PLAIN);
        (void)db_add_value(component, UI_ATTR_CLASS_ID, DB_TYPE_INT8, db_int_data(KRN_CLASS_LABEL), 0);
        (void)db_add_value(component, UI_ATTR_TRAIL_ACTION_LIST, DB_TYPE_INT32, db_int_data(-1), 0);
        (void)db_add_value(component, UI_ATTR_TIMER_TRAIL_LIST, DB_TYPE_VOID_ARRAY, nullptr, 0);
        (void)db_add_value(component, UI_ATTR_TRAIL_NAME, DB_TYPE_ASCII, "", 0);
        // The operation as the Label kind answers it.
        _ui_krn_get_inst_methods(component)->do_operation = kill_timer_operation;
    }
    // The second destroy step frees entries a test left in the list. After the destroy test it
    // runs again on a list that is already empty.
    void TearDown() override
    {
        (void)_ui_krn_get_inst_methods(component)->destroy_second(component);
        KernelTest::TearDown();
    }
    // Sets the name by which superclass_timer and superclass_trail look up their entry when they
    // are given 0 instead of an entry.
    void set_trail_name(const char* name) { (void)db_modify_value_by_name(component, UI_ATTR_TRAIL_NAME, name, 0); }
    // Counts from the stored database value, so it shows what the superclass really left on the
    // key.
    int32_t entries() const
    {
        int32_t count = 0;
        db_value_info_count(db_value_by_name(component, UI_ATTR_TIMER_TRAIL_LIST), &count);
        return count;
    }
};

} // namespace

// Three entries meet three queued actions, but one entry has lost its function. Each run must
// still use up exactly one entry, or a later callback would run for the wrong action.
TEST_F(SuperclassTest, QueuedApplicationCallbacksRunOnceInCallOrder)
{
    ui_timer_trail_entry* first = make_entry(UI_ENTRY_APPLICATION, nullptr, record_call, "first");
    ASSERT_EQ(superclass_add_timer_trail_entry(component, first), 0);
    ASSERT_EQ(superclass_add_timer_trail_entry(component, make_entry(UI_ENTRY_APPLICATION, nullptr, record_call,
                                                                     "second")),
              0);
    ASSERT_EQ(superclass_add_timer_trail_entry(component, make_entry(UI_ENTRY_APPLICATION, nullptr, record_call,
                                                                     "third")),
              0);
    // The entries were added directly to the list, past the fake push, so the matching queue
    // length is set by hand.
    g_queued = 3; // one queued application action per callback
    // Clearing the function leaves the entry in its place. Entries and queued actions stay three
    // to three, and the first run consumes this one silently.
    first->function = nullptr; // removed by the application before the loop ran
    for (int run = 0; run < 3; ++run) {
        // The order matters: the three calls happen with 2, 1 and 0 actions still queued, not
        // counting the one being run.
        --g_queued; // the loop takes the action off its queue, then runs it
        EXPECT_EQ(superclass_application(component, 0), 0);
    }
    const std::vector<std::string> expected = {"second", "third"};
    EXPECT_EQ(g_ran, expected);
    EXPECT_EQ(entries(), 0);
    // The list is empty now, so a further run is an error, reported and answered with -1. The
    // capture starts only here, as the message is expected from this call alone.
    testing::internal::CaptureStderr();
    EXPECT_EQ(superclass_application(component, 0), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Application: An application action does not exist on"),
              std::string::npos);
}

// The callback's answer decides: keep_ticking answers 1 and its entry stays, record_call answers 0
// and its entry is taken out. Of two entries one is left.
TEST_F(SuperclassTest, ATimerAnsweringZeroEndsAndLeavesTheList)
{
    ui_timer_trail_entry* ticking = make_entry(UI_ENTRY_TIMER, "tick", keep_ticking, "tick");
    ui_timer_trail_entry* once = make_entry(UI_ENTRY_TIMER, "once", record_call, "once");
    ASSERT_EQ(superclass_add_timer_trail_entry(component, ticking), 0);
    ASSERT_EQ(superclass_add_timer_trail_entry(component, once), 0);
    // During normal running the second argument carries the address of the entry itself; no name
    // is looked up.
    EXPECT_EQ(superclass_timer(component, reinterpret_cast<intptr_t>(ticking)), 1);
    EXPECT_EQ(superclass_timer(component, reinterpret_cast<intptr_t>(once)), 0);
    EXPECT_EQ(superclass_find_timer_trail_entry(component, UI_ENTRY_TIMER, "once", 0, nullptr), nullptr);
    EXPECT_NE(superclass_find_timer_trail_entry(component, UI_ENTRY_TIMER, "tick", 0, nullptr), nullptr);
    EXPECT_EQ(entries(), 1);

    // During playback the Timer action finds its timer by _TrailName.
    set_trail_name("tick");
    EXPECT_EQ(superclass_timer(component, 0), 1);
    set_trail_name("gone");
    testing::internal::CaptureStderr();
    // An unknown timer name is reported but answered with 0, the same answer as for a timer that
    // ended. superclass_trail answers -1 in the like case.
    EXPECT_EQ(superclass_timer(component, 0), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Timer: A timer named \"gone\" does not exist on"),
              std::string::npos);
    const std::vector<std::string> expected = {"tick", "once", "tick"};
    EXPECT_EQ(g_ran, expected);
}

// A tick of such a timer does not run the function but puts a copy of the entry in the list and
// pushes an action. The function runs later through superclass_application.
TEST_F(SuperclassTest, AnActionTimerQueuesItsFunction)
{
    ui_timer_trail_entry* timer = make_entry(UI_ENTRY_TIMER, "act", record_call, "act");
    timer->flags = UI_ENTRY_ACTION_TIMER;
    ASSERT_EQ(superclass_add_timer_trail_entry(component, timer), 0);
    EXPECT_EQ(superclass_timer(component, reinterpret_cast<intptr_t>(timer)), 1); // keeps ticking
    EXPECT_TRUE(g_ran.empty());
    EXPECT_EQ(g_queued, 1);
    // The two entries are the timer itself and the queued copy made by the tick.
    EXPECT_EQ(entries(), 2);
    // Takes the pushed action off the queue by hand, as the loop would before running it.
    --g_queued;
    EXPECT_EQ(superclass_application(component, 0), 0);
    const std::vector<std::string> expected = {"act"};
    EXPECT_EQ(g_ran, expected);
    // The function answered 0: the timer is gone, its queued copy too.
    EXPECT_EQ(entries(), 0);
}

TEST_F(SuperclassTest, TrailActionsRunByName)
{
    ASSERT_EQ(superclass_add_timer_trail_entry(component, make_entry(UI_ENTRY_TRAIL, "step", record_call, "step")),
              0);
    // The name is still the empty one from SetUp. This is answered with 0 and runs nothing,
    // whereas a name that is set but unknown gives -1 and a message.
    EXPECT_EQ(superclass_trail(component, 0), 0); // no name: nothing
    set_trail_name("step");
    EXPECT_EQ(superclass_trail(component, 0), 0);
    set_trail_name("missing");
    testing::internal::CaptureStderr();
    EXPECT_EQ(superclass_trail(component, 0), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Trail: A trail action named \"missing\" does not exist on"),
              std::string::npos);
    // Three calls leave a single tag, so neither the empty nor the unknown name ran the entry.
    const std::vector<std::string> expected = {"step"};
    EXPECT_EQ(g_ran, expected);
}

// One of the three entries has a platform timer, so the destroy must free three entries yet call
// the platform's kill once.
TEST_F(SuperclassTest, DestroyFreesEveryEntryAndStopsPlatformTimers)
{
    // Static so that the captureless lambda can reach it, and set to 0 again below because a
    // static keeps its value when the test is repeated.
    static int killed = 0;
    killed = 0;
    ui_plat_queries platform{};
    platform.size = sizeof platform;
    platform.timer_kill = [](void*) {
        ++killed;
        return 0;
    };
    _ui_plat_set_queries(&platform);
    // Just its address is used, as a non-null platform timer; the fake kill never looks at it.
    static int native = 0;
    ui_timer_trail_entry* running = make_entry(UI_ENTRY_TIMER, "running", keep_ticking, "running");
    running->native = &native;
    ASSERT_EQ(superclass_add_timer_trail_entry(component, running), 0);
    ASSERT_EQ(superclass_add_timer_trail_entry(component, make_entry(UI_ENTRY_TIMER, "ended", keep_ticking, "e")), 0);
    ASSERT_EQ(superclass_add_timer_trail_entry(component, make_entry(UI_ENTRY_APPLICATION, nullptr, record_call, "a")),
              0);
    EXPECT_EQ(_ui_krn_get_inst_methods(component)->destroy_second(component), 0);
    EXPECT_EQ(killed, 1);
    EXPECT_EQ(entries(), 0);
}

TEST_F(SuperclassTest, FocusTraversalWalksTheChildren)
{
    // These are static because the seams below are captureless lambdas, which can use static
    // locals but no ordinary ones.
    static std::vector<db_handle> tried;
    static db_handle takes_focus[2];
    static db_handle children[3];
    tried.clear();
    const db_handle layout = db_add_subkey(root, "layout", DB_KEYCLASS_PLAIN);
    (void)db_add_value(layout, UI_ATTR_CLASS_ID, DB_TYPE_INT8, db_int_data(KRN_CLASS_LAYOUT), 0);
    for (int i = 0; i < 3; ++i)
        children[i] = db_add_subkey(layout, ("c" + std::to_string(i)).c_str(), DB_KEYCLASS_PLAIN);
    // The first child refuses the focus and the other two accept it, so the direction of the walk
    // shows in which children were asked.
    takes_focus[0] = children[1];
    takes_focus[1] = children[2];
    ui_krn_seams seams{};
    seams.size = sizeof seams;
    // The layout itself cannot take the focus, which sends the traversal on to its children.
    seams.is_focusable = [](db_handle) { return 0; };
    // Each call hands out a newly allocated list of the three children.
    seams.build_child_list = [](db_handle, db_handle** list) {
        *list = static_cast<db_handle*>(xar_alloc(0, sizeof(db_handle), 4));
        xar_append(list, 3, children);
        return int32_t{3};
    };
    // Notes who was asked; 0 means the child took the focus, -1 makes the walk go on to the next
    // one.
    seams.traverse_focus = [](db_handle child, db_handle, int32_t) {
        tried.push_back(child);
        return child == takes_focus[0] || child == takes_focus[1] ? 0 : -1;
    };
    _ui_krn_set_seams(&seams);
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(layout);
    struct Case {
        int32_t key_number;
        std::vector<db_handle> tried;
    };
    // From the last child, children[2] accepts at once and one child is asked. From the first,
    // children[0] refuses and children[1] accepts, so children[2] is never asked.
    const Case cases[] = {
        {4, {children[2]}},               // Left Arrow: from the last
        {6, {children[2]}},               // Up Arrow
        {5, {children[0], children[1]}},  // Right Arrow: from the first
        {9, {children[0], children[1]}},  // Tab
    };
    for (const Case& c : cases) {
        tried.clear();
        // The key number sits above the low 16 bits: Tab, number 9, is passed as 9 << 16 = 589824.
        EXPECT_EQ(methods->traverse_focus(layout, DB_HANDLE_ERROR, c.key_number << 16), 0) << c.key_number;
        EXPECT_EQ(tried, c.tried) << c.key_number;
    }
    EXPECT_EQ(methods->traverse_focus(layout, children[0], 9 << 16), -1); // with an origin: not ours
    const db_handle label = db_add_subkey(root, "label", DB_KEYCLASS_PLAIN);
    (void)db_add_value(label, UI_ATTR_CLASS_ID, DB_TYPE_INT8, db_int_data(KRN_CLASS_LABEL), 0);
    EXPECT_EQ(methods->traverse_focus(label, DB_HANDLE_ERROR, 9 << 16), -1); // not a container
}

TEST_F(SuperclassTest, ModifyInquireAndDestroyAreTheGenericLevels)
{
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(component);
    ASSERT_NE(methods, nullptr);
    EXPECT_EQ(methods->modify, superclass_modify);
    EXPECT_EQ(methods->inquire, superclass_inquire);
    EXPECT_EQ(methods->destroy, superclass_destroy);

    ASSERT_EQ(methods->modify(component, UI_ATTR_TRAIL_NAME, "tick", 0), 0);
    char* name = nullptr;
    int32_t count = 0;
    // The inquired text is given back below through _ui_attr_free together with its count, so name
    // is not used after that.
    ASSERT_EQ(methods->inquire(component, UI_ATTR_TRAIL_NAME, &name, &count), 0);
    EXPECT_STREQ(name, "tick");
    (void)_ui_attr_free(UI_ATTR_TRAIL_NAME, &name, count);

    // An attribute the component does not hold.
    int32_t value = 0;
    testing::internal::CaptureStderr();
    // The message must give the attribute by name: number 13 is printed as MaxLen.
    EXPECT_EQ(methods->inquire(component, 13, &value, &count), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("superclass_inquire - failed to inquire attribute: MaxLen, of component: "),
              std::string::npos)
        << printed;
}

TEST_F(SuperclassTest, AModifyReachesTheSubComponentsHoldingTheAttribute)
{
    // Two sub-components that differ only in whether they hold the trail name.
    const db_handle holder = db_add_subkey(component, "holder", DB_KEYCLASS_PLAIN);
    const db_handle bare = db_add_subkey(component, "bare", DB_KEYCLASS_PLAIN);
    for (db_handle part : {holder, bare})
        (void)db_add_value(part, UI_ATTR_CLASS_ID, DB_TYPE_INT8, db_int_data(KRN_CLASS_LABEL | 0x80), 0);
    (void)db_add_value(holder, UI_ATTR_TRAIL_NAME, DB_TYPE_ASCII, "", 0);
    // A hole between the two parts.
    const int32_t parts[] = {static_cast<int32_t>(bare), static_cast<int32_t>(DB_HANDLE_ERROR),
                             static_cast<int32_t>(holder)};
    // The order is deliberate: the part without the attribute and the hole come before the holder,
    // so the walk must step over both and not stop at either.
    ASSERT_NE(db_add_value(component, 780, DB_TYPE_INT_ARRAY, parts, 3), DB_HANDLE_ERROR);

    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(component);
    ASSERT_EQ(methods->modify(component, UI_ATTR_TRAIL_NAME, "tock", 0), 0);
    const void* text = db_inquire_value_by_name(holder, UI_ATTR_TRAIL_NAME, nullptr, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(static_cast<const char*>(text), "tock");
    // Passing a modify down changes existing values but must not add the attribute to a part that
    // lacks it.
    EXPECT_EQ(db_value_by_name(bare, UI_ATTR_TRAIL_NAME), DB_HANDLE_ERROR);
}

// An id a class gives its own meaning reaches only sub-components of the
// same class: in another class the same id is another attribute.
TEST_F(SuperclassTest, AClassOwnIdReachesOnlySubComponentsOfTheSameClass)
{
    constexpr int32_t kOwnId = 604;
    const db_handle same = db_add_subkey(component, "same", DB_KEYCLASS_PLAIN);
    const db_handle other = db_add_subkey(component, "other", DB_KEYCLASS_PLAIN);
    (void)db_add_value(same, UI_ATTR_CLASS_ID, DB_TYPE_INT8, db_int_data(KRN_CLASS_LABEL | 0x80), 0);
    (void)db_add_value(other, UI_ATTR_CLASS_ID, DB_TYPE_INT8, db_int_data(KRN_CLASS_MENU_PANE | 0x80), 0);
    // The three keys all hold the id, so a part that is skipped is skipped for its class and not
    // because the value is missing.
    for (db_handle part : {component, same, other})
        (void)db_add_value(part, kOwnId, DB_TYPE_INT32, db_int_data(0), 0);
    // The part of the other class comes first, so skipping it must not end the walk before the
    // matching part.
    const int32_t parts[] = {static_cast<int32_t>(other), static_cast<int32_t>(same)};
    ASSERT_NE(db_add_value(component, 780, DB_TYPE_INT_ARRAY, parts, 2), DB_HANDLE_ERROR);

    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(component);
    ASSERT_EQ(methods->modify(component, kOwnId, db_int_data(1), 0), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(component, kOwnId), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(same, kOwnId), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(other, kOwnId), 0) << "another class's attribute of the same id";
    // An id every class shares still reaches both.
    for (db_handle part : {same, other})
        (void)db_add_value(part, UI_ATTR_TRAIL_NAME, DB_TYPE_ASCII, "", 0);
    ASSERT_EQ(methods->modify(component, UI_ATTR_TRAIL_NAME, "shared", 0), 0);
    EXPECT_STREQ(static_cast<const char*>(db_inquire_value_by_name(same, UI_ATTR_TRAIL_NAME, nullptr, 0)), "shared");
}
