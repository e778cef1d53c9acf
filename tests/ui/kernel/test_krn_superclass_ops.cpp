// The superclass's generic operations: geometry and display scaling,
// application callbacks, timers and trail data, drop queries, the private
// defaults, menu containers and introspection.
#include "ui/kernel/krn_superclass.h"

#include "tests/ui/kernel/instance_fixture.h"
#include "tests/ui/kernel/settings_fixture.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/svc_buttons.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Attribute ids by number, for use with sc_put_int, int_of and the default tables below.
enum : int32_t {
    SC_LABEL = 2,
    SC_NAMES = 67,
    SC_WIDTH = 70,
    SC_HEIGHT = 71,
    SC_MIN_WIDTH = 192,
    SC_MIN_HEIGHT = 193,
    SC_PASSWORD = 269,
    SC_MANAGED = 313,
    SC_HIGH_DPI = 490,
    SC_X = 789,
    SC_Y = 790,
    SC_MENU_SELECTION = 180,
};

// Operation arguments travel as integers, so an address goes through intptr_t first; a static_cast
// alone cannot turn a pointer into a number.
ui_attr_slot sc_as_slot(const void* pointer)
{
    return static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(pointer));
}

// Runs an operation through the class's own dispatch. The added 0 closes the list and also gives
// an operation without arguments one readable slot. The vector is taken by value, so a list that a
// test uses twice does not grow.
int sc_run_op(db_handle component, int32_t operation, std::vector<ui_attr_slot> arguments)
{
    arguments.push_back(0);
    return _ui_krn_class_do_voperation(component, operation, arguments.data());
}

// A key may already hold the attribute from its class or not hold it at all, so the value is
// modified or added accordingly. A failed ASSERT ends just this helper, not the calling test.
void sc_put_int(db_handle key, int32_t attribute, int32_t value)
{
    if (krn_has_attr(key, attribute))
        ASSERT_EQ(_ui_attr_modify_int(key, attribute, value), 0);
    else
        ComponentTest::add_value(key, attribute, value);
}

// Returns what the operation printed and stores its answer in *result, so a test can check both
// after a single run.
std::string sc_captured_run(db_handle component, int32_t operation, std::vector<ui_attr_slot> arguments, int* result)
{
    testing::internal::CaptureStderr();
    *result = sc_run_op(component, operation, std::move(arguments));
    return testing::internal::GetCapturedStderr();
}

bool sc_has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// ---- Geometry over the settings fixture (the display scale is settable) ----
struct GeometryOpsTest : SettingsTest {
    // The label lies in a drawing area inside the dialog, which is what allows it to be
    // positioned; a label directly in the dialog is refused.
    db_handle dialog = DB_HANDLE_ERROR;
    db_handle area = DB_HANDLE_ERROR;
    db_handle child = DB_HANDLE_ERROR;

    void SetUp() override
    {
        SettingsTest::SetUp();
        dialog = make_dialog("d");
        area = make_component(dialog, "area", KRN_CLASS_DRAWING_AREA);
        child = make_component(area, "b", KRN_CLASS_LABEL);
        // The tests calculate from these values: the child starts at (5, 6), 40 wide and 20 high,
        // and may not go below 30 by 10.
        for (auto [attribute, value] : {std::pair<int32_t, int32_t>{SC_X, 5}, {SC_Y, 6}, {SC_WIDTH, 40}, {SC_HEIGHT, 20},
                                        {SC_MIN_WIDTH, 30}, {SC_MIN_HEIGHT, 10}})
            sc_put_int(child, attribute, value);
    }
    // Answers x, y, width, height, in that order, read from the attributes.
    [[nodiscard]] std::vector<int32_t> geometry() const
    {
        return {int_of(child, SC_X), int_of(child, SC_Y), int_of(child, SC_WIDTH), int_of(child, SC_HEIGHT)};
    }
    // Sets the display scale in 256ths: 384 means 1.5, so 100 becomes 100 * 384 / 256 = 150. The
    // scale is static because the captureless lambda has to reach it, and the settings are reset
    // after the row has changed, not before.
    void scale_to(int32_t scale)
    {
        static int32_t s_scale;
        s_scale = scale;
        row().dpi_scale = [](int32_t value) { return value * s_scale / 256; };
        _ui_settings_reset();
    }
};

TEST_F(GeometryOpsTest, PlacingAndSizingKeepWhatTheyDoNotSet)
{
    EXPECT_EQ(sc_run_op(child, 2157, {10, 12}), 0); // set_component_pos
    EXPECT_EQ(geometry(), (std::vector<int32_t>{10, 12, 40, 20}));
    // -1 stands for a side to be left alone.
    EXPECT_EQ(sc_run_op(child, 2156, {50, -1}), 0); // set_component_size, the height kept
    EXPECT_EQ(geometry(), (std::vector<int32_t>{10, 12, 50, 20}));
    // With 5 the point is the centre of the component, now 50 by 20: x = 100 - 25 = 75 and y = 100
    // - 10 = 90.
    EXPECT_EQ(sc_run_op(child, 2158, {100, 100, 5}), 0); // centred on (100, 100)
    EXPECT_EQ(geometry(), (std::vector<int32_t>{75, 90, 50, 20}));
    // With 9 the point becomes the lower right corner: x = 100 - 50 = 50 and y = 100 - 20 = 80.
    EXPECT_EQ(sc_run_op(child, 2158, {100, 100, 9}), 0);
    EXPECT_EQ(geometry(), (std::vector<int32_t>{50, 80, 50, 20}));
    ui_rect rect{};
    EXPECT_EQ(sc_run_op(child, 2296, {sc_as_slot(&rect)}), 0);
    EXPECT_EQ(std::vector<int32_t>({rect.x, rect.y, rect.width, rect.height}), geometry());

    int result = 0;
    // This label's parent is the dialog itself, not a drawing area, so it may not be positioned.
    const db_handle fixed = make_component(dialog, "f", KRN_CLASS_LABEL);
    EXPECT_TRUE(sc_has(sc_captured_run(fixed, 2157, {1, 1}, &result), "SetComponentPos: Positioning not allowed for f@d"));
    EXPECT_EQ(result, -1);
}

TEST_F(GeometryOpsTest, SizesBelowTheMinimumChangeNothing)
{
    struct Case {
        int32_t width;
        int32_t height;
        bool width_reported;
        bool height_reported;
    };
    // Measured against the minimum of 30 by 10, the first case is too narrow, the second too low
    // and the third both, which must give both messages.
    for (const Case c : {Case{20, 30, true, false}, Case{35, 5, false, true}, Case{20, 5, true, true}}) {
        // The position (1, 2) differs from the current (5, 6), so a rectangle applied in part
        // before the refusal would show up in geometry().
        ui_rect rect = {1, 2, c.width, c.height};
        int result = 0;
        const std::string printed = sc_captured_run(child, 2297, {sc_as_slot(&rect)}, &result);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(sc_has(printed, "SetComponentRect: Cannot set width of b@d to be less than minimum width (30)"),
                  c.width_reported)
            << printed;
        EXPECT_EQ(sc_has(printed, "Cannot set height of b@d to be less than minimum height (10)"), c.height_reported)
            << printed;
        EXPECT_EQ(geometry(), (std::vector<int32_t>{5, 6, 40, 20}));
    }
}

TEST_F(GeometryOpsTest, AnUnscaledComponentWorksInDesignUnits)
{
    scale_to(384);
    // The setting is made on the drawing area, not on the label, and yet governs the label's
    // sizes.
    sc_put_int(area, SC_HIGH_DPI, 0);
    // The given design units are stored scaled: 100 * 1.5 = 150 and 40 * 1.5 = 60.
    EXPECT_EQ(sc_run_op(child, 2156, {100, 40}), 0);
    EXPECT_EQ(int_of(child, SC_WIDTH), 150);
    EXPECT_EQ(int_of(child, SC_HEIGHT), 60);
    int32_t width = 0;
    int32_t height = 0;
    // Reading the size undoes the scaling, 150 / 1.5 = 100 and 60 / 1.5 = 40, so a caller gets
    // back what it set.
    EXPECT_EQ(sc_run_op(child, 2003, {sc_as_slot(&width), sc_as_slot(&height)}), 0);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 40);

    sc_put_int(area, SC_HIGH_DPI, 1);
    // With the setting at 1 the same call stores 100 as it is, although the display scale is still
    // 1.5.
    EXPECT_EQ(sc_run_op(child, 2156, {100, 40}), 0);
    EXPECT_EQ(int_of(child, SC_WIDTH), 100);
    // A caller that wants only the width passes 0 for the height.
    EXPECT_EQ(sc_run_op(child, 2003, {sc_as_slot(&width), 0}), 0);
    EXPECT_EQ(width, 100);
}

TEST_F(GeometryOpsTest, ScalingOperationsLeaveAHighDpiComponentAlone)
{
    scale_to(384);
    struct Case {
        int32_t operation;
        std::vector<int32_t> scaled;
    };
    // The first three operations scale up, 10 * 1.5 = 15, the others down, 10 / 1.5 = 6.67,
    // rounded to 7. In each group two operations touch the first two numbers and the last one
    // touches all four.
    const Case cases[] = {
        {2381, {15, 15, 10, 10}}, {2382, {15, 15, 10, 10}}, {2383, {15, 15, 15, 15}},
        {2384, {7, 7, 10, 10}},   {2385, {7, 7, 10, 10}},   {2386, {7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        // Four numbers are passed even to the operations that change two, so a write beyond the
        // second would be seen.
        std::vector<int32_t> values = {10, 10, 10, 10};
        sc_put_int(child, SC_HIGH_DPI, 0);
        EXPECT_EQ(sc_run_op(child, c.operation, {sc_as_slot(values.data())}), 0);
        EXPECT_EQ(values, c.scaled) << c.operation;
        values = {10, 10, 10, 10};
        sc_put_int(child, SC_HIGH_DPI, 1);
        EXPECT_EQ(sc_run_op(child, c.operation, {sc_as_slot(values.data())}), 0);
        EXPECT_EQ(values, (std::vector<int32_t>{10, 10, 10, 10})) << c.operation;
        // The setting is 1 at this point, so a null array is refused even where nothing would be
        // scaled.
        EXPECT_EQ(sc_run_op(child, c.operation, {0}), -1);
    }
}

// ---- Callbacks, timers, trail data, drops, menus, introspection -----------
struct sc_FakeTimer {
    // The function and its two values are kept as the kernel passed them, so a test can make the
    // timer go off by itself, without any time passing.
    UiTimerFn* function;
    intptr_t value1;
    intptr_t value2;
    // A kill sets this mark and leaves the object alive, so tests can look at it afterwards;
    // TearDown deletes it.
    bool killed;
};

// What the fake platform, the fake loop and the recorders share. They are plain functions without
// a context of their own, so they reach it through sc_state().
struct sc_OpsState {
    std::vector<sc_FakeTimer*> timers;
    // Pairs of component and action, appended at the back and taken from the front, so actions run
    // in the order they were pushed.
    std::vector<std::pair<db_handle, int32_t>> queue;
    std::vector<std::string> calls;
    db_handle drop_target = DB_HANDLE_ERROR;
};

sc_OpsState& sc_state()
{
    static sc_OpsState s;
    return s;
}

// The first number identifies the call and the second one is also the answer. A timer set with 7
// and 1 records "call 7 1" and goes on; one set with 9 and 0 records "call 9 0" and ends.
int sc_recorded(intptr_t data1, intptr_t data2)
{
    sc_state().calls.push_back("call " + std::to_string(data1) + " " + std::to_string(data2));
    return static_cast<int>(data2);
}

// Creates its label through the kernel's own creation path, with class defaults, and replaces the
// platform timers and the event loop by fakes that the tests drive by hand.
struct CallbackOpsTest : InstanceTest {
    db_handle dialog = DB_HANDLE_ERROR;
    db_handle label = DB_HANDLE_ERROR;

    // A Label kind whose class lists _ClassId and Password among its
    // application attributes.
    static int label_kind(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
    {
        // The list has no count; UI_ATTR_END closes it.
        const ui_attr_default defaults[] = {
            {SC_LABEL, reinterpret_cast<intptr_t>(u"")}, {SC_PASSWORD, 0}, {SC_NAMES, 0}, {UI_ATTR_END, 0}};
        const int32_t appl[] = {SC_LABEL, SC_PASSWORD, SC_NAMES, UI_ATTR_CLASS_ID};
        // The 4 is the length of appl and must change together with it.
        return _ui_attr_add_defaults(class_key, defaults) != 0 ? -1 : krn_add_appl_attrs(class_key, appl, 4);
    }
    void install_kinds() override
    {
        auto* kind = ui_fill_detail::kind_get_methods;
        // Fills the slots with one shared function first, then replaces just the label's, the kind
        // these tests need with its own attribute list.
        ui_buttons_services buttons = {sizeof buttons, kind, kind, kind, kind, kind, kind,
                                       kind,           kind, kind, kind, kind, kind};
        buttons.label_get_methods = label_kind;
        _ui_krn_set_buttons_services(&buttons);
    }
    void SetUp() override
    {
        InstanceTest::SetUp();
        plat_env_set("UI_MSG_LEVEL", "all");
        sc_state() = sc_OpsState{};
        ui_plat_queries platform{};
        platform.size = sizeof platform;
        platform.timer_start = [](int32_t, UiTimerFn* function, intptr_t value1, intptr_t value2) -> void* {
            // The address returned here is the kernel's handle for the timer and comes back in
            // timer_kill. Timers are never taken out of the vector, so a test can refer to them by
            // the order in which they were started.
            sc_state().timers.push_back(new sc_FakeTimer{function, value1, value2, false});
            return sc_state().timers.back();
        };
        platform.timer_kill = [](void* timer) {
            static_cast<sc_FakeTimer*>(timer)->killed = true;
            return 0;
        };
        // Looks up the target at the time of the call, so a test can change it after the platform
        // has been installed.
        platform.dnd_get_target = [] { return sc_state().drop_target; };
        platform.dnd_get_drop_zone = [] { return int32_t{9}; };
        _ui_plat_set_queries(&platform);
        ui_loop_queries loop{};
        loop.size = sizeof loop;
        loop.push_action_simple = [](db_handle component, int32_t action) {
            sc_state().queue.emplace_back(component, action);
            return 0;
        };
        // Counts just the entries that match both component and action, so other actions waiting
        // in the queue do not disturb the result.
        loop.count_queued_dialog_actions = [](db_handle component, int32_t action) {
            int count = 0;
            for (const auto& [queued, queued_action] : sc_state().queue)
                count += queued == component && queued_action == action ? 1 : 0;
            return count;
        };
        _ui_loop_set_queries(&loop);
        // The qualified name is needed because the member dialog hides the inherited function of
        // that name.
        dialog = InstanceTest::dialog("d");
        label = make_component(dialog, "b", KRN_CLASS_LABEL);
        ASSERT_NE(label, DB_HANDLE_ERROR);
    }
    // Hides the fixture's helper that builds keys by hand. The list of attributes holds only its
    // closing 0, so the component has what its class gives it.
    static db_handle make_component(db_handle parent, const char* name, int32_t class_id)
    {
        const ui_attr_slot none[] = {0};
        return _ui_krn_vcreate_child_component(parent, name, class_id, none);
    }
    static void add_value(db_handle key, int32_t attribute, intptr_t value)
    {
        ComponentTest::add_value(key, attribute, value);
    }
    static int int_of(db_handle key, int32_t attribute)
    {
        return _ui_attr_retrieve_int(key, attribute);
    }
    // The component is destroyed while the fakes are still in place, because that step may kill
    // timers and so write to the sc_FakeTimer objects. They are deleted after it, and the tables
    // are taken away last.
    void TearDown() override
    {
        _ui_krn_free_actions(label);
        // The timer list goes with the component's second destroy step.
        (void)_ui_krn_get_inst_methods(label)->destroy_second(label);
        for (sc_FakeTimer* timer : sc_state().timers)
            delete timer;
        _ui_plat_set_queries(nullptr);
        _ui_loop_set_queries(nullptr);
        InstanceTest::TearDown();
    }
    // The event loop: each queued action runs the component's callbacks.
    static void run_queue()
    {
        while (!sc_state().queue.empty()) {
            // Copies the action, because the next line erases the front element and a reference to
            // it would dangle.
            const auto [component, action] = sc_state().queue.front();
            // The action leaves the queue before its callbacks are fetched, so the count of queued
            // actions does not include the one being run.
            sc_state().queue.erase(sc_state().queue.begin());
            int32_t count = 0;
            KrnActionCallbackFn** functions = nullptr;
            intptr_t* data = nullptr;
            intptr_t* extra = nullptr;
            // The three arrays run in parallel: functions[i] is called with data[i] and extra[i].
            // They belong to the caller, who frees each one below.
            ASSERT_EQ(_ui_krn_get_action_callbacks(component, action, &count, &functions, &data, &extra), 0);
            for (int32_t i = 0; i < count; ++i)
                (void)functions[i](data[i], extra[i]);
            xar_free(&functions);
            xar_free(&data);
            xar_free(&extra);
        }
    }
    // Calls the timer's function as the platform would, with the two values from its start. The
    // answer says whether the timer goes on (1) or has ended (0).
    static void fire(const sc_FakeTimer* timer, int expected)
    {
        EXPECT_EQ(timer->function(timer->value1, timer->value2), expected);
    }
    // Starts from -1, so an operation that answers 0 without writing its output is told apart from
    // a timer that is not set.
    int timer_is_set(const char* name) const
    {
        int32_t set = -1;
        EXPECT_EQ(sc_run_op(label, 2089, {sc_as_slot(name), sc_as_slot(&set)}), 0);
        return set;
    }
};

TEST_F(CallbackOpsTest, QueuedApplicationCallbacksRunOnceInOrderAndARemovedOneRunsNothing)
{
    const auto function = sc_as_slot(reinterpret_cast<const void*>(sc_recorded));
    // Two pushes of the same function that differ in their data, so the recorded calls show the
    // order in which they ran.
    EXPECT_EQ(sc_run_op(label, 2365, {function, 1, 0}), 0);
    EXPECT_EQ(sc_run_op(label, 2365, {function, 2, 0}), 0);
    int32_t set = 0;
    // The question names a callback by its function and data, the same values it was pushed with.
    EXPECT_EQ(sc_run_op(label, 2446, {function, 1, 0, sc_as_slot(&set)}), 0);
    EXPECT_EQ(set, 1);
    run_queue();
    EXPECT_EQ(sc_state().calls, (std::vector<std::string>{"call 1 0", "call 2 0"}));

    sc_state().calls.clear();
    EXPECT_EQ(sc_run_op(label, 2365, {function, 3, 0}), 0);
    EXPECT_EQ(sc_run_op(label, 2365, {function, 4, 0}), 0);
    // Removes callback 3 while its action is still waiting. The action itself stays in the queue.
    EXPECT_EQ(sc_run_op(label, 2247, {function, 3, 0}), 0);
    EXPECT_EQ(sc_run_op(label, 2446, {function, 3, 0, sc_as_slot(&set)}), 0);
    EXPECT_EQ(set, 0); // still queued, with nothing to run
    testing::internal::CaptureStderr();
    // Two actions are run but one callback is left. The action of the removed callback must pass
    // without a call and without the message about a missing application action.
    run_queue();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sc_state().calls, (std::vector<std::string>{"call 4 0"}));
    EXPECT_FALSE(sc_has(printed, "An application action does not exist")) << printed;
    EXPECT_EQ(sc_run_op(label, 2446, {function, 3, 0, sc_as_slot(&set)}), 0);
    EXPECT_EQ(set, 0);

    int result = 0;
    // Removing a callback that was never pushed is reported but answered with 0, whereas pushing a
    // null function is an error with -1.
    EXPECT_TRUE(sc_has(sc_captured_run(label, 2247, {function, 9, 0}, &result),
                    "PopCallback: An application action does not exist on b@d"));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(sc_has(sc_captured_run(label, 2365, {0, 0, 0}, &result), "PushCallback: No callback function given for b@d"));
    EXPECT_EQ(result, -1);
}

TEST_F(CallbackOpsTest, TimersRefuseBadRequestsAndEndWhenTheirFunctionSaysSo)
{
    const auto function = sc_as_slot(reinterpret_cast<const void*>(sc_recorded));
    int result = 0;
    // Both the duration and the function are bad here, but only the duration may be reported.
    std::string printed = sc_captured_run(label, 2216, {sc_as_slot("t"), 0, 0, 0, 0}, &result);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(sc_has(printed, "SetTimer: Timer duration must be > 0 for b@d")) << printed;
    EXPECT_FALSE(sc_has(printed, "No timer function"));

    // data2 is what the function answers: 1 goes on.
    ASSERT_EQ(sc_run_op(label, 2216, {sc_as_slot("t"), 100, function, 7, 1}), 0);
    // The name is taken, so the request is refused and the first timer stays as it was: still one
    // platform timer, and not killed.
    printed = sc_captured_run(label, 2216, {sc_as_slot("t"), 50, function, 8, 1}, &result);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(sc_has(printed, "SetTimer: A timer named \"t\" already exists on b@d")) << printed;
    ASSERT_EQ(sc_state().timers.size(), 1u);
    EXPECT_FALSE(sc_state().timers[0]->killed);
    fire(sc_state().timers[0], 1);
    EXPECT_EQ(timer_is_set("t"), 1);

    // A function answering 0 ends the timer; the platform ends its own.
    ASSERT_EQ(sc_run_op(label, 2216, {sc_as_slot("once"), 100, function, 9, 0}), 0);
    // The function answers 0, which fire expects to come through to the platform unchanged.
    fire(sc_state().timers[1], 0);
    EXPECT_EQ(timer_is_set("once"), 0);
    // The timer ended through its answer, so the kernel must not kill it on the platform as well.
    EXPECT_FALSE(sc_state().timers[1]->killed);
    EXPECT_EQ(sc_state().calls, (std::vector<std::string>{"call 7 1", "call 9 0"}));

    // Here the kernel ends a running timer from outside, so the platform timer must be stopped. A
    // second kill under the same name finds nothing and is reported.
    EXPECT_EQ(sc_run_op(label, 2217, {sc_as_slot("t")}), 0);
    EXPECT_TRUE(sc_state().timers[0]->killed);
    EXPECT_TRUE(sc_has(sc_captured_run(label, 2217, {sc_as_slot("t")}, &result),
                    "KillTimer: A timer named \"t\" does not exist on b@d"));
}

// Tells the callback below which component to act on, since the test passes it 0 for both of its
// values.
db_handle sc_s_self_killer = DB_HANDLE_ERROR;

// Kills timer "k" from inside its own call and still answers 1, as if it were to go on.
int sc_kills_itself(intptr_t, intptr_t)
{
    // This call does not go through sc_run_op, so it closes the argument list with 0 itself.
    ui_attr_slot name[] = {sc_as_slot("k"), 0};
    (void)_ui_krn_class_do_voperation(sc_s_self_killer, 2217, name);
    return 1;
}

TEST_F(CallbackOpsTest, ATimerThatKillsItselfLeavesNoPlatformTimer)
{
    sc_s_self_killer = label;
    ASSERT_EQ(sc_run_op(label, 2216, {sc_as_slot("k"), 10, sc_as_slot(reinterpret_cast<const void*>(sc_kills_itself)), 0, 0}), 0);
    // The callback answers 1, yet the platform must be told 0: the entry is gone by the time the
    // callback returns, and its answer no longer counts.
    fire(sc_state().timers[0], 0);
    EXPECT_TRUE(sc_state().timers[0]->killed);
    EXPECT_EQ(timer_is_set("k"), 0);
}

TEST_F(CallbackOpsTest, AnActionTimerRunsItsFunctionFromTheQueue)
{
    const auto function = sc_as_slot(reinterpret_cast<const void*>(sc_recorded));
    // Takes the same arguments as operation 2216, but a tick pushes an application action and
    // leaves the function for the queue to run.
    ASSERT_EQ(sc_run_op(label, 2369, {sc_as_slot("a"), 10, function, 5, 1}), 0);
    // The tick answers 1 without knowing the function's answer, as the function has not run yet.
    fire(sc_state().timers[0], 1);
    EXPECT_TRUE(sc_state().calls.empty());
    ASSERT_EQ(sc_state().queue.size(), 1u);
    run_queue();
    EXPECT_EQ(sc_state().calls, (std::vector<std::string>{"call 5 1"}));
    // The function ran from the queue and answered its second value, 1, so the timer stays set.
    EXPECT_EQ(timer_is_set("a"), 1);
}

TEST_F(CallbackOpsTest, TrailDataIsReadBackOnlyUnderItsExactName)
{
    // Unlike the attribute functions, which answer 0 when they succeed, db_modify_value_by_name is
    // expected to answer 1.
    ASSERT_EQ(db_modify_value_by_name(label, UI_ATTR_TRAIL_NAME, "Name", 0), 1);
    ASSERT_EQ(db_modify_value_by_name(label, UI_ATTR_TRAIL_DATA, u"data", 0), 1);
    char16_t* text = nullptr;
    int result = 0;
    // Case counts: "name" does not match the stored "Name", and the data is not handed out.
    EXPECT_TRUE(sc_has(sc_captured_run(label, 2261, {sc_as_slot("name"), sc_as_slot(&text)}, &result),
                    "ReadTrail: Trail data does not match name for b@d"));
    EXPECT_EQ(result, -1);
    // On success the text is the caller's to keep and has to be released with freemem.
    EXPECT_EQ(sc_run_op(label, 2261, {sc_as_slot("Name"), sc_as_slot(&text)}), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"data");
    freemem(text);
    EXPECT_TRUE(sc_has(sc_captured_run(label, 2262, {sc_as_slot("x"), sc_as_slot(u"d")}, &result),
                    "WriteTrail: A trail action named \"x\" does not exist on b@d"));
}

TEST_F(CallbackOpsTest, DropQueriesAnswerOnlyForTheDropTarget)
{
    int32_t corner = 0;
    ui_attr_slot out[] = {sc_as_slot(&corner), 0};
    testing::internal::CaptureStderr();
    // Refused without a message, since the label is not the component under the drop.
    EXPECT_EQ(superclass_do_operation(label, 2378, out), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    sc_state().drop_target = label;
    EXPECT_EQ(sc_run_op(label, 2378, {sc_as_slot(&corner)}), 0);
    EXPECT_EQ(corner, 9);
    // The label is still the drop target, so this -1 comes from the missing output address.
    EXPECT_EQ(sc_run_op(label, 2378, {0}), -1);
}

TEST_F(CallbackOpsTest, PrivateDefaults)
{
    struct Case {
        int32_t operation;
        int32_t argument;
        int32_t answer;
    };
    // Each row gives the operation, its argument and the expected answer. Operation 2172 takes no
    // argument, so the 0 in its row is not passed on.
    const Case cases[] = {
        {2137, UI_ACTION_CLOSE, 0}, {2137, UI_ACTION_ACTIVATE, 1}, {2137, UI_ACTION_APPLICATION, 0},
        {2312, 4, 1},               {2312, 5, 0},                  {2172, 0, 1},
    };
    for (const Case& c : cases) {
        int32_t answer = -1;
        // Operation 2172 has the output address in its first slot, while the others have the
        // argument first and the output second.
        const std::vector<ui_attr_slot> arguments =
            c.operation == 2172 ? std::vector<ui_attr_slot>{sc_as_slot(&answer)}
                                : std::vector<ui_attr_slot>{c.argument, sc_as_slot(&answer)};
        EXPECT_EQ(sc_run_op(label, c.operation, arguments), 0);
        EXPECT_EQ(answer, c.answer) << c.operation << " " << c.argument;
    }
    int result = 0;
    // An operation nobody handles is reported by its number, together with the component, and
    // answered with -1.
    EXPECT_TRUE(sc_has(sc_captured_run(label, 2009, {}, &result), "Unsupported operation 2009, for component: b@d"));
    EXPECT_EQ(result, -1);
}

// Records each operation with the component's name, its first slot and, for 2014, the third. The
// third slot is read for 2014 alone, as shorter lists need not have one. The component c2 claims
// key operation 2016 by writing 1 to the output; everything else goes on to the superclass.
int sc_menu_child_operation(db_handle component, int32_t operation, void* arguments)
{
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    const std::string name = _ui_krn_get_name(component);
    sc_state().calls.push_back(std::to_string(operation) + " " + name + " " + std::to_string(slots[0]) + " " +
                            std::to_string(operation == 2014 ? slots[2] : 0));
    if (operation == 2016 && name == "c2") {
        *reinterpret_cast<int32_t*>(slots[1]) = 1;
        return 0;
    }
    return superclass_do_operation(component, operation, arguments);
}

// Menus, the pointer and images over hand-made keys, which take any attribute.
struct HandMadeOpsTest : ComponentTest {
    void SetUp() override
    {
        ComponentTest::SetUp();
        sc_state() = sc_OpsState{};
        dialog = make_dialog("d");
        label = make_component(dialog, "b", KRN_CLASS_LABEL);
    }
    db_handle dialog = DB_HANDLE_ERROR;
    db_handle label = DB_HANDLE_ERROR;
};

TEST_F(HandMadeOpsTest, DownInAMenuWithoutHighlightAsksTheChildrenFromTheFirst)
{
    const db_handle menu = make_component(dialog, "m", KRN_CLASS_MENU_PANE);
    // -1 means no item is highlighted, so Down has to begin at the first child.
    sc_put_int(menu, SC_MENU_SELECTION, -1);
    for (const char* name : {"c1", "c2", "c3"}) {
        const db_handle item = make_component(menu, name, KRN_CLASS_LABEL);
        sc_put_int(item, SC_MANAGED, 1);
        sc_put_int(item, 3, 1); // Visible
    }
    // Methods belong to the class, so setting them through one label puts the recorder on the
    // menu's three labels too. The menu pane has another class and keeps its own.
    _ui_krn_get_inst_methods(label)->do_operation = sc_menu_child_operation;
    const int32_t down = 7 << 16;
    int32_t handled = -1;
    EXPECT_EQ(sc_run_op(menu, 2016, {down, sc_as_slot(&handled)}), 0);
    EXPECT_EQ(handled, 1);
    // The first child declined and the second, at index 1, accepted. The third does not appear in
    // the record because the search stopped there.
    EXPECT_EQ(int_of(menu, SC_MENU_SELECTION), 1);
    // A plain child answers Down by entering itself, unhandled.
    EXPECT_EQ(sc_state().calls, (std::vector<std::string>{"2016 c1 " + std::to_string(down) + " 0", "2014 c1 1 -1",
                                                       "2016 c2 " + std::to_string(down) + " 0"}));

    // Up on a plain component enters it with no position.
    sc_state().calls.clear();
    const int32_t up = 6 << 16;
    // handled still holds 1 from the menu, so the 0 checked next proves that the operation wrote
    // it.
    EXPECT_EQ(sc_run_op(label, 2016, {up, sc_as_slot(&handled)}), 0);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(sc_state().calls, (std::vector<std::string>{"2016 b " + std::to_string(up) + " 0", "2014 b 1 -1"}));
    // The same operation fails on a plain label and succeeds on the menu pane.
    EXPECT_EQ(sc_run_op(label, 2025, {}), -1);
    EXPECT_EQ(sc_run_op(menu, 2025, {}), 0);
}

TEST_F(CallbackOpsTest, IntrospectionAnswersFromTheClassAndTheKey)
{
    struct Case {
        int32_t operation;
        int32_t attribute;
        int32_t answer;
    };
    // What the middle number means depends on the operation: an attribute id for most rows, a
    // class id for 2371 and 2373, an action for 2361.
    const Case cases[] = {
        {2363, SC_NAMES, 128},          {2363, SC_LABEL, 1},      {2363, SC_WIDTH, 2},
        {2364, SC_LABEL, 64},           {2395, UI_ATTR_CLASS_ID, 1}, {2395, 455, 2},
        {2395, 360, 7},                   {2181, UI_ATTR_CLASS_ID, 1}, {2391, UI_ATTR_CLASS_ID, 0},
        {2391, SC_PASSWORD, 1},         {2392, 455, 0},             {2392, SC_LABEL, 1},
        {2371, KRN_CLASS_MENU_PANE, 1},   {2373, KRN_CLASS_LABEL, 0},  {2361, UI_ACTION_HELP, 1},
        {2361, UI_ACTION_ACTIVATE, 0},
    };
    for (const Case& c : cases) {
        int32_t answer = -1;
        EXPECT_EQ(sc_run_op(label, c.operation, {c.attribute, sc_as_slot(&answer)}), 0) << c.operation;
        EXPECT_EQ(answer, c.answer) << c.operation << " " << c.attribute;
    }

    // Names ignore case; message-id names lose their underscore.
    if (db_value_by_name(label, SC_LABEL) != DB_HANDLE_ERROR)
        ASSERT_EQ(db_modify_value_by_name(label, SC_LABEL, u"text", 0), 1);
    else
        add_value(label, SC_LABEL, reinterpret_cast<intptr_t>(u"text"));
    struct Lookup {
        const char* name;
        int result;
        int32_t id;
    };
    // A name that is not found answers -1 and also sets the id to 599, so the start value 0 does
    // not survive. With its underscore the message-id name is not found, without it the name gives
    // 455.
    for (const Lookup l : {Lookup{"label", 0, SC_LABEL}, Lookup{"LabelMsgID", 0, 455},
                           Lookup{"_LabelMsgID", -1, 599}, Lookup{"", -1, 599}}) {
        int32_t id = 0;
        EXPECT_EQ(sc_run_op(label, 2380, {sc_as_slot(l.name), sc_as_slot(&id)}), l.result) << l.name;
        EXPECT_EQ(id, l.id) << l.name;
    }
    int32_t count = 0;
    int32_t* ids = nullptr;
    // The operation allocates the list and sets its length. The test copies it into a vector and
    // frees the original at once.
    EXPECT_EQ(sc_run_op(label, 2356, {sc_as_slot(&count), sc_as_slot(&ids)}), 0);
    const std::vector<int32_t> resources(ids, ids + count);
    freemem(ids);
    EXPECT_NE(std::find(resources.begin(), resources.end(), SC_LABEL), resources.end());
    EXPECT_NE(std::find(resources.begin(), resources.end(), 455), resources.end());

    // An unknown action name gives -1 with the id set to 0, unlike the attribute lookup above,
    // which sets 599.
    for (const Lookup l : {Lookup{"hElP", 0, UI_ACTION_HELP}, Lookup{"Activate", -1, 0}}) {
        int32_t id = -1;
        EXPECT_EQ(sc_run_op(label, 2445, {sc_as_slot(l.name), sc_as_slot(&id)}), l.result) << l.name;
        EXPECT_EQ(id, l.id) << l.name;
    }
    EXPECT_EQ(sc_run_op(label, 2359, {sc_as_slot(&count), sc_as_slot(&ids)}), 0);
    ASSERT_GT(count, 0);
    // The list of actions comes in ascending order.
    EXPECT_TRUE(std::is_sorted(ids, ids + count));
    freemem(ids);
}

TEST_F(HandMadeOpsTest, ThePointerMovesOnlyWhileATutorialTrailPlays)
{
    static std::vector<std::string> moves;
    moves.clear();
    ui_plat_queries platform{};
    platform.size = sizeof platform;
    platform.cursor_set_pos = [](int32_t x, int32_t y) {
        moves.push_back(std::to_string(x) + "," + std::to_string(y));
        return 0;
    };
    _ui_plat_set_queries(&platform);
    ui_cmd_queries trails{};
    trails.size = sizeof trails;
    // Tutorial mode is on throughout, so the playing flag alone decides whether the pointer moves.
    trails.trail_tutorial_mode = [] { return 1; };
    _uicmd_set_queries(&trails);
    static void* view = &moves;
    static void* parts[] = {view, nullptr};
    // Gives the label a view, from which its place on the screen is found. The component without
    // this value, further down, fails at that very step.
    add_pointer(label, UI_ATTR_CLASS_PARTS, parts);

    // Answers 0 without moving anything, since no trail is playing yet.
    EXPECT_EQ(sc_run_op(label, 2184, {2, 3}), 0);
    EXPECT_TRUE(moves.empty());
    _ui_krn_set_trail_playing(1);
    EXPECT_EQ(sc_run_op(label, 2184, {2, 3}), 0);
    _ui_krn_set_trail_playing(0);
    ASSERT_EQ(moves.size(), 1u);

    int result = 0;
    const db_handle hidden = make_component(dialog, "h", KRN_CLASS_LABEL);
    // No trail is playing at this point, yet the error appears, so the screen position is worked
    // out before the playing flag matters.
    EXPECT_TRUE(sc_has(sc_captured_run(hidden, 2184, {2, 3}, &result),
                       "superclass_do_operation - error getting screen position of component h@d"));
    EXPECT_EQ(result, -1);
    // The tables hold functions that use this test's static data, so they are taken away before
    // the next test.
    _ui_plat_set_queries(nullptr);
    _uicmd_set_queries(nullptr);
}

// The dialog's class notes the components added and deleted on it; a
// refusing device fails both.
bool& sc_device_refuses()
{
    static bool refuses = false;
    return refuses;
}

// Notes an add (2053) or a delete (2085) with the device's own name and the menu's, and passes
// other operations on. The class is read only for an add, as a delete does not carry one. Refusing
// happens after the note, so refused requests are recorded as well.
int sc_device_operation(db_handle component, int32_t operation, void* arguments)
{
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    if (operation != 2053 && operation != 2085)
        return superclass_do_operation(component, operation, arguments);
    std::string line = std::to_string(operation) + " " + _ui_krn_get_name(component) + " " +
                       reinterpret_cast<const char*>(slots[0]);
    if (operation == 2053)
        line += " class " + std::to_string(slots[1]);
    sc_state().calls.push_back(line);
    return sc_device_refuses() ? -1 : 0;
}

TEST_F(HandMadeOpsTest, PopupMenusAreAddedToAndDeletedFromTheOwnersDevice)
{
    constexpr int32_t POPUP_MENU = 207;
    sc_device_refuses() = false;
    // The operations below run on the label, but the recorded name is "d": the request is carried
    // out on the dialog that the label belongs to.
    _ui_krn_get_inst_methods(dialog)->do_operation = sc_device_operation;
    // Reads the owner's current menu name afresh each time, with "(none)" for a null one so that
    // it differs from an empty name.
    const auto popup_menu = [&] {
        const char* name = nullptr;
        (void)_ui_attr_retrieve(label, POPUP_MENU, &name);
        return std::string(name != nullptr ? name : "(none)");
    };
    const std::vector<ui_attr_slot> add = {sc_as_slot("menu"), KRN_CLASS_MENU_PANE};
    // Without the attribute on the label both operations fail before the dialog is asked, so
    // nothing has been recorded.
    EXPECT_EQ(sc_run_op(label, 2351, add), -1); // no PopupMenu on the owner
    EXPECT_EQ(sc_run_op(label, 2352, {}), -1);
    EXPECT_TRUE(sc_state().calls.empty());

    add_value(label, POPUP_MENU, sc_as_slot(""));
    EXPECT_EQ(sc_run_op(label, 2352, {}), -1); // an empty name deletes nothing
    // A successful add stores the menu's name on the owner, which is what the later delete uses to
    // know what to remove; the delete then empties it.
    EXPECT_EQ(sc_run_op(label, 2351, add), 0);
    EXPECT_EQ(popup_menu(), "menu");
    EXPECT_EQ(sc_run_op(label, 2352, {}), 0);
    EXPECT_EQ(popup_menu(), "");
    EXPECT_EQ(sc_state().calls, (std::vector<std::string>{"2053 d menu class " + std::to_string(KRN_CLASS_MENU_PANE),
                                                          "2085 d menu"}));

    // A device that refuses: the add leaves PopupMenu, the delete fails.
    sc_device_refuses() = true;
    // PopupMenu is still empty afterwards, so the name is stored only once the device has accepted
    // the menu.
    EXPECT_EQ(sc_run_op(label, 2351, {sc_as_slot("other"), KRN_CLASS_MENU_PANE}), -1);
    EXPECT_EQ(popup_menu(), "");
    // Puts a name in place directly, so the next delete gets past the check for an empty name and
    // fails at the device.
    ASSERT_EQ(_ui_attr_modify(label, POPUP_MENU, "kept", 0), 0);
    EXPECT_EQ(sc_run_op(label, 2352, {}), -1);
    // The switch is static and would otherwise stay on for later tests.
    sc_device_refuses() = false;
}

// The action being processed, as the loop's action context answers it.
struct sc_current {
    // DB_HANDLE_ERROR means that no action is being processed; the fake then answers -1.
    db_handle component = DB_HANDLE_ERROR;
    void* command = nullptr;
    int32_t action = 0;
    // The components for which a trail line was written, in order.
    std::vector<db_handle> written;
};

sc_current& sc_current_action()
{
    static sc_current current;
    return current;
}

TEST_F(HandMadeOpsTest, TheTrailActionBeingProcessedIsWrittenOnceForItsOwner)
{
    sc_current_action() = sc_current{};
    ui_loop_queries loop{};
    loop.size = sizeof loop;
    // The device output may be null and is skipped then; the component, command and type addresses
    // are written without a check.
    loop.current_action = [](db_handle* device, db_handle* component, void** command, void**, void**,
                             int32_t* type) {
        if (sc_current_action().component == DB_HANDLE_ERROR)
            return -1;
        if (device != nullptr)
            *device = DB_HANDLE_ERROR;
        *component = sc_current_action().component;
        *command = sc_current_action().command;
        *type = sc_current_action().action;
        return 0;
    };
    loop.trail_current_action = [](db_handle component) {
        sc_current_action().written.push_back(component);
        return 0;
    };
    _ui_loop_set_queries(&loop);
    const db_handle other = make_component(dialog, "o", KRN_CLASS_LABEL);
    static int command = 0;
    // Turns the trail output of the Timer action off and reads it back, because with the output
    // on, operation 2249 writes no line of its own.
    ASSERT_EQ(sc_run_op(label, 2251, {UI_ACTION_TIMER, 0}), 0);
    int32_t output = -1;
    ASSERT_EQ(sc_run_op(label, 2250, {UI_ACTION_TIMER, sc_as_slot(&output)}), 0);
    ASSERT_EQ(output, 0);
    struct Case {
        db_handle component;
        void* command;
        int32_t action;
        int result;
        // The total written so far, not the number per case: it stays 0 until the last row, the
        // one request that is accepted.
        size_t written;
    };
    const Case cases[] = {
        {DB_HANDLE_ERROR, nullptr, UI_ACTION_TIMER, -1, 0}, // nothing being processed
        {other, nullptr, UI_ACTION_TIMER, -1, 0},           // another component's action
        {label, &command, UI_ACTION_TIMER, -1, 0},          // a command
        {label, nullptr, UI_ACTION_ACTIVATE, -1, 0},        // not one of the class's trail actions
        {label, nullptr, UI_ACTION_TIMER, 0, 1},
    };
    for (const Case& c : cases) {
        sc_current_action().component = c.component;
        sc_current_action().command = c.command;
        sc_current_action().action = c.action;
        EXPECT_EQ(sc_run_op(label, 2249, {}), c.result) << c.action;
        EXPECT_EQ(sc_current_action().written.size(), c.written) << c.action;
    }
    EXPECT_EQ(sc_current_action().written, std::vector<db_handle>{label});
    // With the action's trail output on, its line is written anyway: not again here.
    EXPECT_EQ(sc_run_op(label, 2251, {UI_ACTION_TIMER, 1}), 0);
    ASSERT_EQ(sc_run_op(label, 2250, {UI_ACTION_TIMER, sc_as_slot(&output)}), 0);
    EXPECT_EQ(output, 1);
    // The context still holds the accepted Timer action of the last row. The call succeeds, but
    // the total stays at 1.
    EXPECT_EQ(sc_run_op(label, 2249, {}), 0);
    EXPECT_EQ(sc_current_action().written.size(), 1u);
    _ui_loop_set_queries(nullptr);
}

// The desktop performs visible pointer moves; it notes each with its flags.
std::vector<std::string>& sc_desktop_moves()
{
    static std::vector<std::string> moves;
    return moves;
}

// Notes the move and then lets the superclass carry it out, so one visible move shows up both here
// and in warps().
int sc_desktop_operation(db_handle component, int32_t operation, void* arguments)
{
    if (operation == 2185) {
        const auto* slots = static_cast<const ui_attr_slot*>(arguments);
        sc_desktop_moves().push_back(std::to_string(slots[0]) + "," + std::to_string(slots[1]) + " flags " +
                                     std::to_string(slots[2]));
    }
    return superclass_do_operation(component, operation, arguments);
}

// Visible pointer moves and tutorial replays: the pointer itself moves
// only while a tutorial trail plays.
struct PointerReplayTest : HandMadeOpsTest {
    // The places where the platform's pointer was really put, as "x,y".
    static std::vector<std::string>& warps()
    {
        static std::vector<std::string> moves;
        return moves;
    }
    // Help notices as the component's name and the event number, for example "b 1".
    static std::vector<std::string>& help()
    {
        static std::vector<std::string> events;
        return events;
    }
    db_handle desktop = DB_HANDLE_ERROR;

    // The clamped screen point of (x, y) in the label (-32768: its centre),
    // as placing the pointer there computes it.
    std::string target(int32_t x, int32_t y)
    {
        // Cleared before and after, so finding the expected point leaves no trace in the moves a
        // test checks. It needs a playing trail, or no move is made and the answer is "none".
        warps().clear();
        EXPECT_EQ(sc_run_op(label, 2184, {x, y}), 0);
        const std::string point = warps().empty() ? std::string("none") : warps().back();
        warps().clear();
        return point;
    }

    void SetUp() override
    {
        HandMadeOpsTest::SetUp();
        warps().clear();
        help().clear();
        sc_desktop_moves().clear();
        ui_plat_queries platform{};
        platform.size = sizeof platform;
        platform.cursor_set_pos = [](int32_t x, int32_t y) {
            warps().push_back(std::to_string(x) + "," + std::to_string(y));
            return 0;
        };
        // The pointer position reported during a drop, (7, 9), is the point the replay test
        // expects a dropped action to go to.
        platform.dnd_get_pointer_pos = [](ui_point* position) {
            *position = ui_point{7, 9};
            return 0;
        };
        // One 1280 x 1024 monitor, so that points inside it are kept as they
        // are.
        static ui_system_settings_table screen;
        // Starts from the existing row and replaces the monitors alone. It is static because the
        // platform hands out its address after SetUp has returned.
        screen = *_ui_system_settings_row(UI_DISPLAY_NONE);
        // Each of the three outputs may be null; the answer is the number of monitors.
        screen.monitors = [](ui_rect* work_area, ui_rect* monitors, ui_rect* work_areas) -> int32_t {
            const ui_rect whole{0, 0, 1280, 1024};
            if (work_area != nullptr)
                *work_area = whole;
            if (monitors != nullptr)
                monitors[0] = whole;
            if (work_areas != nullptr)
                work_areas[0] = whole;
            return 1;
        };
        platform.system_settings = [](int32_t) -> const ui_system_settings_table* { return &screen; };
        _ui_plat_set_queries(&platform);
        // The settings are reset after the new platform table is in place, so that its screen is
        // the one consulted.
        _ui_settings_reset();
        ui_cmd_queries trails{};
        trails.size = sizeof trails;
        trails.trail_tutorial_mode = [] { return 1; };
        _uicmd_set_queries(&trails);
        ui_loop_queries loop{};
        loop.size = sizeof loop;
        loop.help_notify = [](db_handle component, int32_t event) {
            help().push_back(std::string(component != DB_HANDLE_ERROR ? _ui_krn_get_name(component) : "none") + " " +
                             std::to_string(event));
            return 0;
        };
        _ui_loop_set_queries(&loop);
        static void* view = &warps();
        static void* parts[] = {view, nullptr};
        // Gives the label a view, as its position on the screen cannot be found without one.
        add_pointer(label, UI_ATTR_CLASS_PARTS, parts);
        sc_put_int(label, SC_WIDTH, 40);
        sc_put_int(label, SC_HEIGHT, 20);
        desktop = _ui_krn_get_desktop();
        ASSERT_NE(desktop, DB_HANDLE_ERROR);
        // The desktop's class sends its operations to the recorder, which is how the tests see the
        // flags of a move.
        _ui_krn_get_inst_methods(desktop)->do_operation = sc_desktop_operation;
        _ui_krn_set_trail_playing(1);
    }
    // The playing flag and the tables are shared by the whole process, so they are put back before
    // the base fixture ends. The settings are reset once the fake platform is gone.
    void TearDown() override
    {
        _ui_krn_set_trail_playing(0);
        _ui_plat_set_queries(nullptr);
        _ui_settings_reset();
        _uicmd_set_queries(nullptr);
        _ui_loop_set_queries(nullptr);
        HandMadeOpsTest::TearDown();
    }
};

TEST_F(PointerReplayTest, AVisibleMoveGoesThroughTheDesktopToAViewableComponentOnly)
{
    // The desktop takes screen coordinates and moves the pointer there.
    EXPECT_EQ(sc_run_op(desktop, 2185, {300, 200, 1}), 0);
    EXPECT_EQ(warps(), std::vector<std::string>{"300,200"});

    // A component whose dialog is not managed cannot be seen: reported, 0.
    warps().clear();
    sc_desktop_moves().clear();
    sc_put_int(dialog, SC_MANAGED, 0);
    // Starts from -1, because this refusal is reported with a message and still answers 0.
    int result = -1;
    EXPECT_TRUE(sc_has(sc_captured_run(label, 2185, {-32768, -32768, 1}, &result),
                       "MoveCursor: component b@d is not viewable"));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(sc_desktop_moves().empty());
    EXPECT_TRUE(warps().empty());

    // Viewable: the desktop gets the component's centre on the screen.
    sc_put_int(dialog, SC_MANAGED, 1);
    // The expected point is taken from operation 2184 on the same label and not calculated here,
    // so the test checks that both ways of moving agree.
    const std::string centre = target(-32768, -32768);
    EXPECT_EQ(sc_run_op(label, 2185, {-32768, -32768, 1}), 0);
    EXPECT_EQ(sc_desktop_moves(), std::vector<std::string>{centre + " flags 1"});
    EXPECT_EQ(warps(), std::vector<std::string>{centre});
}

TEST_F(PointerReplayTest, ReplayedActionsShowTheComponentAndMoveThePointerToIt)
{
    sc_put_int(dialog, SC_MANAGED, 1);
    // The dialog needs the attribute before a replayed action can store a component's name in it.
    add_value(dialog, 29, sc_as_slot("")); // Focus
    const std::string centre = target(-32768, -32768);
    const std::string dropped = target(7, 9);
    // If the two points fell together, the rows below could not tell a move to the centre from one
    // to the drop position.
    ASSERT_NE(centre, dropped) << centre;
    struct Case {
        int32_t action;
        std::vector<std::string> moves;
        std::vector<std::string> help;
    };
    // Drag and FocusIn go to the centre and send a help notice; Drop and DragOver go to the
    // pointer's position within the label and send none. The flags are 1 for Drag and Drop and 0
    // for the other two moves. Activate moves nothing.
    const Case cases[] = {
        {UI_ACTION_DRAG, {centre + " flags 1"}, {"b 1"}},
        {UI_ACTION_DROP, {dropped + " flags 1"}, {}},
        {UI_ACTION_DRAG_OVER, {dropped + " flags 0"}, {}},
        {UI_ACTION_FOCUS_IN, {centre + " flags 0"}, {"b 1"}},
        {UI_ACTION_ACTIVATE, {}, {}},
    };
    for (const Case& c : cases) {
        sc_desktop_moves().clear();
        help().clear();
        EXPECT_EQ(sc_run_op(label, 2182, {c.action, 0}), 0) << c.action;
        EXPECT_EQ(sc_desktop_moves(), c.moves) << c.action;
        EXPECT_EQ(help(), c.help) << c.action;
    }
    const char* focus = nullptr;
    ASSERT_EQ(_ui_attr_retrieve(dialog, 29, &focus), 0);
    // Focus began empty, so the label's name was put there by the replayed actions.
    EXPECT_STREQ(focus, "b");
}

TEST_F(HandMadeOpsTest, WithoutGraphicsAComponentImageIsWhiteAtItsSize)
{
    _ui_set_display_kind(UI_DISPLAY_NONE);
    sc_put_int(label, SC_WIDTH, 4);
    sc_put_int(label, SC_HEIGHT, 3);
    ui_image_info info{};
    // The operation allocates the pixels, and the caller frees them below.
    EXPECT_EQ(sc_run_op(label, 2294, {sc_as_slot(&info)}), 0);
    EXPECT_EQ(info.flags, 23);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.depth, 8);
    ASSERT_NE(info.pixels, nullptr);
    // At depth 8 each pixel takes one byte, so 4 by 3 gives 12 bytes, each 255 for white.
    EXPECT_EQ(std::vector<uint8_t>(info.pixels, info.pixels + 12), std::vector<uint8_t>(12, 255));
    freemem(info.pixels);
    int result = 0;
    EXPECT_TRUE(sc_has(sc_captured_run(label, 2294, {0}, &result), "GetComponentImage: NULL pointer for image"));
    // The image in the system's own form needs a component that has been displayed, unlike the
    // plain image above, which is made without one.
    EXPECT_TRUE(sc_has(sc_captured_run(label, 2267, {sc_as_slot(&info)}, &result),
                       "GetComponentSysdepImage: Component b@d has not been displayed"));
    EXPECT_TRUE(sc_has(sc_captured_run(label, 2115, {sc_as_slot(""), 0, 0, 0}, &result),
                       "GetSysdepImage: No image name given for component <b@d>"));
    EXPECT_TRUE(sc_has(sc_captured_run(label, 2084, {300, sc_as_slot(&result)}, &result),
                       "GetSysdepColor: Invalid color given for component <b@d>"));
    EXPECT_TRUE(sc_has(sc_captured_run(label, 2083, {7, sc_as_slot(&info)}, &result),
                       "GetSysdepFont: Invalid font given for component <b@d>"));
}

} // namespace
