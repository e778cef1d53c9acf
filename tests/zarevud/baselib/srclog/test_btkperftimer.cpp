/*
 * Checks the performance timers: the table of timer events, the settings that enable or select
 * them, and the calls passed on to a tracing agent. The first tests build a PerfTimerStat and read
 * its rows back, after preparing the environment variable or the file that its construction reads.
 * The agent tests install fake_lookup, which hands out fake_start and fake_finish, then drive
 * PerfTimerStart and PerfTimerStop and inspect what the fakes recorded. Those records are globals
 * that no test clears, so the exact counts need each agent test to begin in a fresh process.
 */
#include "zarevud/baselib/srclog/btkperftimer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "zarevud/rtlcore/btk_libsctx.h"

namespace {

// Runs the test in a fresh directory so that "user_timers.cfg" is the test's own.
class PerfTimerDir : public testing::Test {
protected:
    void SetUp() override
    {
        // The old directory has to be read before chdir, because TearDown goes back to it. A fatal
        // failure here skips the test body, so no test runs in the wrong directory.
        ASSERT_FALSE(m_dir.path().empty());
        ASSERT_NE(getcwd(m_previous, sizeof m_previous), nullptr);
        ASSERT_EQ(chdir(m_dir.path().c_str()), 0);
        // A value inherited from the caller's shell would disable rows and break the tests that
        // expect each checked row to be enabled.
        unsetenv("PERF_GRANULARITY");
    }
    // TearDown runs before the members are destroyed, so the process has already left the
    // directory when m_dir goes.
    void TearDown() override { ASSERT_EQ(chdir(m_previous), 0); }
    ScratchDir m_dir;
    char m_previous[4096] = {};
};

// Gives ids, not positions, in registration order; expected lists must therefore follow the
// table's order.
std::vector<int32_t> disabled_ids(const PerfTimerStat& stat)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < stat.EventCount(); ++i)
        if (stat.EventAt(i)->enabled == 0)
            ids.push_back(stat.EventAt(i)->id);
    return ids;
}

std::vector<int32_t> selected_ids(const PerfTimerStat& stat)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < stat.EventCount(); ++i)
        if (stat.EventAt(i)->user_selected != 0)
            ids.push_back(stat.EventAt(i)->id);
    return ids;
}

TEST_F(PerfTimerDir, GranularityDisablesTheFineTimers)
{
    struct Case {
        const char* value;  // null: unset
        int32_t granularity;
        std::vector<int32_t> disabled;
    };
    // Only the exact words count: "FINE" gives 1 and "ROUGH" gives 2, while lower case, a trailing
    // blank or no variable at all fall back to 3. At 1 the four listed timers are off; 3, 25 and
    // 43 among them are the level 2 rows that the table test below also reads.
    const Case cases[] = {
        { nullptr, 3, {} },
        { "FINE", 1, { 3, 25, 42, 43 } },
        { "ROUGH", 2, {} },
        { "fine", 3, {} },
        { "FINE ", 3, {} },
    };
    for (const Case& c : cases) {
        if (c.value)
            setenv("PERF_GRANULARITY", c.value, 1);
        else
            unsetenv("PERF_GRANULARITY");
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EQ(perf_timer_granularity(), c.granularity);
        // Built inside the loop, after the variable is set, so that each case gets a registry made
        // under its own setting.
        PerfTimerStat stat;
        EXPECT_EQ(stat.Granularity(), c.granularity);
        EXPECT_EQ(disabled_ids(stat), c.disabled);
    }
}

TEST_F(PerfTimerDir, BuiltinTableInRegistrationOrder)
{
    PerfTimerStat stat;
    // Positions and ids differ: 127 rows end at id 131, so some ids below that have no row.
    // EventAt takes a position, GetTimerEvent an id.
    ASSERT_EQ(stat.EventCount(), 127);
    EXPECT_STREQ(stat.EventAt(0)->name.Text(), "Thread");
    // Rows are registered in table order, not id order.
    EXPECT_EQ(stat.EventAt(29)->id, 30);
    EXPECT_EQ(stat.EventAt(30)->id, 29);
    EXPECT_EQ(stat.EventAt(126)->id, 131);
    EXPECT_TRUE(stat.AllTimers());

    struct Row {
        PerfTimerEventId id;
        const char* name;
        const char* description;
        int32_t level;
        int32_t kind;
    };
    const Row rows[] = {
        { 3, "get_name_list_id", "Get Name List Id", 2, 2 },
        { 6, "retrieve_named_assembly", "Assembly Retrieval", 1, 0 },
        { 24, "restore_ft_ref_prts", "Restore Feat Referenced Parts", 1, 0 },
        { 25, "parse_id_tab_w_func_n_static", "Parse Idtab", 2, 1 },
        { 43, "ugc_readstruct", "Reading UGC Structure", 2, 2 },
        { 115, "single_gfx_repaint", "Graphics: Repaint", 1, 1 },
        { 124, "shd_part_create", "Graphics: Tessellate part surfaces", 1, 1 },
        { 130, "save_ui_main", "File Save: Save Part", 1, 0 },
        { 131, "dbmsop_save_objects", "DBMSOP: Save Objects", 1, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        PerfTimerEvent* event = stat.GetTimerEvent(row.id);
        ASSERT_NE(event, nullptr);
        EXPECT_STREQ(event->name.Text(), row.name);
        EXPECT_STREQ(event->description.Text(), row.description);
        EXPECT_EQ(event->level, row.level);
        EXPECT_EQ(event->kind, row.kind);
        EXPECT_EQ(event->reserved, 0);
        EXPECT_EQ(event->enabled, 1);
        EXPECT_FALSE(event->owner.IsNull());
        // The lookup by name must give the very same object as the lookup by id, not an equal
        // copy.
        EXPECT_EQ(stat.FindByName(row.name), event);
    }
    // Names are case-sensitive.
    EXPECT_EQ(stat.FindByName("thread"), nullptr);
}

TEST_F(PerfTimerDir, UserTimersFileMarksNamedTimers)
{
    // Names may be separated by a blank or a line feed, the last needs no line feed, and an
    // unknown one is passed over. The file has to exist before the registry is built. The result
    // comes in table order, so Thread (0) precedes ugc_readstruct (43) although the file names
    // them the other way round.
    ASSERT_TRUE(write_file(m_dir / "user_timers.cfg", "ugc_readstruct Thread\nnosuchtimer"));
    PerfTimerStat stat;
    EXPECT_FALSE(stat.AllTimers());
    EXPECT_EQ(selected_ids(stat), (std::vector<int32_t>{ 0, 43 }));
}

TEST_F(PerfTimerDir, EmptyUserTimersFileSelectsNothing)
{
    {
        PerfTimerStat stat;  // no file: every timer counts
        EXPECT_TRUE(stat.AllTimers());
    }
    // A file that exists but names nothing differs from no file: AllTimers turns false and no row
    // is selected.
    ASSERT_TRUE(write_file(m_dir / "user_timers.cfg", ""));
    PerfTimerStat stat;
    EXPECT_FALSE(stat.AllTimers());
    EXPECT_TRUE(selected_ids(stat).empty());
}

TEST(PerfTimer, AgentNodeNames)
{
    struct Case {
        const char* description;
        const char* owner;
        const char* group;
        const char* node;
    };
    // "Graphics: Repaint" splits into the group and a trimmed remainder, which is put before the
    // timer's name with "::". Where the description does not split, as with ":x" and "a:x", the
    // group is the owner, else the whole description, else the timer's name. A description used up
    // as the group is not repeated in the node, so "a:x" without an owner leaves the bare name.
    const Case cases[] = {
        { "Graphics: Repaint", "perf", "Graphics", "Repaint::single_gfx_repaint" },
        { "Graphics:  Repaint  ", "", "Graphics", "Repaint::single_gfx_repaint" },
        { ":x", "perf", "perf", ":x::single_gfx_repaint" },
        { "a:x", "", "a:x", "single_gfx_repaint" },
        { "Repaint", "perf", "perf", "Repaint::single_gfx_repaint" },
        { "", "", "single_gfx_repaint", "single_gfx_repaint" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        PerfTimerEvent event{ .id = 115,
                              .name = "single_gfx_repaint",
                              .level = 1,
                              .description = c.description,
                              .owner = c.owner,
                              .kind = 1 };
        std::string group;
        std::string node;
        perf_timer_node_names(event, group, node);
        EXPECT_EQ(group, c.group);
        EXPECT_EQ(node, c.node);
    }
}

TEST_F(PerfTimerDir, DurationTextAndPercent)
{
    PerfTimerStat stat;
    const uint64_t second = 1000000000;
    struct Case {
        uint64_t nanoseconds;
        const char* text;
    };
    // Times round to the nearest second with halves going up: 499999999 ns shows 0:00 and
    // 500000000 ns shows 0:01. From one hour on the layout changes and minutes lose their padding:
    // 3725 s is 1 h, 2 min and 5 s, printed as 1:2:05. The blanks around the text are part of the
    // result.
    const Case cases[] = {
        { 0, "  0:00 " },
        { second / 2 - 1, "  0:00 " },
        { second / 2, "  0:01 " },
        { 65 * second, "  1:05 " },
        { 75 * second, "  1:15 " },
        { 3599 * second, " 59:59 " },
        { 3725 * second, " 1:2:05  " },
        { 3600 * second + 59 * 60 * second + 15 * second, " 1:59:15  " },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(stat.DurationText(c.nanoseconds), c.text) << c.nanoseconds;

    EXPECT_EQ(stat.Percent(1, 3), 33);
    // A zero total answers 100 instead of dividing, and a part larger than the total is not
    // capped, so 3 of 2 gives 150.
    EXPECT_EQ(stat.Percent(5, 0), 100);
    EXPECT_EQ(stat.Percent(0, 7), 0);
    EXPECT_EQ(stat.Percent(3, 2), 150);
    // Large values are multiplied in 64 bits.
    EXPECT_EQ(stat.Percent(uint64_t(1) << 40, uint64_t(1) << 41), 50);
}

// A stand-in agent: records every call.
struct AgentCall {
    uint32_t flags;
    std::string group;
    std::string name;
    std::string text;
};
std::vector<AgentCall> s_starts;
std::vector<std::string> s_finishes;
// What fake_start answers; 0 stands for an agent that refuses the node.
int32_t s_start_result = 1;
int s_lookups = 0;
int s_node;

// The strings are copied into the record, so later checks do not depend on the caller's buffers.
// The node is written even when the answer is 0, which lets the failure test prove that
// PerfTimerStart does not keep it.
int32_t fake_start(void** node, void* context, uint32_t flags, const char* group, const char* name, const char* text)
{
    EXPECT_EQ(context, nullptr);
    s_starts.push_back({ flags, group, name, text });
    *node = &s_node;
    return s_start_result;
}

void fake_finish(void* node, const char* text)
{
    EXPECT_EQ(node, &s_node);
    s_finishes.emplace_back(text);
}

void* fake_lookup(const char* name)
{
    // Counts each request, found or not, so a test can tell that the two functions are asked for
    // once and then kept.
    ++s_lookups;
    if (std::strcmp(name, "DynaTraceStart") == 0)
        return reinterpret_cast<void*>(&fake_start);
    if (std::strcmp(name, "DynaTraceFinish") == 0)
        return reinterpret_cast<void*>(&fake_finish);
    return nullptr;
}

TEST_F(PerfTimerDir, AgentOffTouchesNothing)
{
    unsetenv("XKV_AGENTNAME");
    perf_timer_set_agent_lookup(fake_lookup);
    PerfTimer timer;
    std::memset(&timer, 0, sizeof timer);
    // A stale node left in the timer would otherwise reach fake_finish at the stop. Id 125 has no
    // row, but with the agent off it is not looked up and the start answers 0; the crash test
    // below uses the same id with the agent on.
    timer.agent_node = &s_node;  // cleared by the start
    EXPECT_EQ(PerfTimerStart(&timer, 125), 0);
    EXPECT_EQ(timer.agent_node, nullptr);
    PerfTimerStop(&timer);
    EXPECT_EQ(PerfTimerStart(nullptr, 0), 0);
    EXPECT_FALSE(perf_timer_agent_enabled());
    EXPECT_EQ(s_lookups, 0);
    EXPECT_TRUE(s_starts.empty());
}

TEST_F(PerfTimerDir, EmptyAgentNameKeepsTheAgentOff)
{
    setenv("XKV_AGENTNAME", "", 1);
    EXPECT_FALSE(perf_timer_agent_enabled());
}

int printing_crash_hook(const char* message)
{
    std::fprintf(stderr, "crash: %s\n", message);
    std::fflush(stderr);
    // Leaves at once without exit handlers, and with a status of its own, so the test can tell the
    // crash from the exit(0) that follows a start that returned.
    _exit(3);
}

TEST_F(PerfTimerDir, AgentStartWithUnknownIdCrashes)
{
    // The statement runs in a child process, so the variable and the published hook do not reach
    // this one.
    EXPECT_EXIT(
        {
            setenv("XKV_AGENTNAME", "agent", 1);
            btk_shared_object_publish("CRASH_HOOK", reinterpret_cast<const void*>(&printing_crash_hook));
            PerfTimer timer{};
            (void)PerfTimerStart(&timer, 125);
            std::exit(0);
        },
        testing::ExitedWithCode(3), "crash: PerfTimerStat::GetTimerEvent - Wrong PerfTimerEventId");
}

TEST_F(PerfTimerDir, AgentSeesNodesOfKindOneAndZero)
{
    setenv("XKV_AGENTNAME", "agent", 1);
    PerfTimer timer{};
    // Nothing bound yet: no node, the agent stays on.
    EXPECT_EQ(PerfTimerStart(&timer, 0), 0);
    EXPECT_EQ(timer.agent_node, nullptr);
    EXPECT_TRUE(perf_timer_agent_enabled());

    perf_timer_set_agent_lookup(fake_lookup);
    ASSERT_EQ(PerfTimerStart(&timer, 115), 0);
    EXPECT_EQ(timer.agent_node, &s_node);
    PerfTimerStop(&timer);
    EXPECT_EQ(timer.agent_node, nullptr);
    ASSERT_EQ(s_finishes.size(), 1u);
    EXPECT_EQ(s_finishes[0], "");

    PerfTimer kind0{};
    (void)PerfTimerStart(&kind0, 6);
    PerfTimerStop(&kind0);
    PerfTimer kind2{};
    (void)PerfTimerStart(&kind2, 43);  // kind 2: no node
    EXPECT_EQ(kind2.agent_node, nullptr);
    PerfTimerStop(&kind2);

    ASSERT_EQ(s_starts.size(), 2u);
    // The kind decides what the agent sees: kind 1 (id 115) starts a node with flags 32, kind 0
    // (id 6) one with flags 0, and kind 2 (id 43) none. That makes two starts for three timers.
    EXPECT_EQ(s_starts[0].flags, 32u);
    EXPECT_EQ(s_starts[0].group, "Graphics");
    EXPECT_EQ(s_starts[0].name, "Repaint::single_gfx_repaint");
    EXPECT_EQ(s_starts[0].text, "");
    EXPECT_EQ(s_starts[1].flags, 0u);
    EXPECT_EQ(s_starts[1].name, "Assembly Retrieval::retrieve_named_assembly");
    EXPECT_EQ(s_finishes.size(), 2u);
    // The functions are found once and kept.
    EXPECT_EQ(s_lookups, 2);
}

TEST_F(PerfTimerDir, HookTableAndStatisticsReachTheAgentFinish)
{
    setenv("XKV_AGENTNAME", "agent", 1);
    perf_timer_set_agent_lookup(fake_lookup);
    // Static, because the hooks are plain function pointers and their lambdas cannot capture
    // locals.
    static PerfTimerStatistics statistics{ 7, 2 };
    static int stops = 0;
    static const PerfTimerHooks hooks = {
        .start = [](PerfTimer* timer, PerfTimerEventId id) -> int32_t {
            timer->started = 1;
            timer->statistics = &statistics;
            return id + 1000;
        },
        .stop = [](PerfTimer*) { ++stops; },
    };
    PerfTimerStat registry;
    perf_timer_set_registry(&registry);
    perf_timer_set_hooks(&hooks);
    PerfTimer timer{};
    // The start hook's answer is passed through: id 0 gives 0 + 1000. The statistics it hangs on
    // the timer supply the text of the agent's finish, here 7 and 2.
    EXPECT_EQ(PerfTimerStart(&timer, 0), 1000);
    PerfTimerStop(&timer);
    EXPECT_EQ(stops, 1);
    ASSERT_EQ(s_finishes.size(), 1u);
    EXPECT_EQ(s_finishes[0], "Elapsed = 7 Count=2");
    // The registry is a local object, so it must be uninstalled before the test returns.
    perf_timer_set_hooks(nullptr);
    perf_timer_set_registry(nullptr);
}

// The agent follows the registry installed at the time: one installed in
// place of another, or removed (and destroyed) again, is not used on.
TEST_F(PerfTimerDir, AgentFollowsTheInstalledRegistry)
{
    setenv("XKV_AGENTNAME", "agent", 1);
    perf_timer_set_agent_lookup(fake_lookup);
    auto start_and_stop = [] {
        PerfTimer timer{};
        (void)PerfTimerStart(&timer, 0);
        PerfTimerStop(&timer);
    };
    {
        PerfTimerStat first;
        // The changed description works as a marker: its part before the colon becomes the group,
        // which shows which registry the agent read.
        first.GetTimerEvent(0)->description = "First: Thread";
        perf_timer_set_registry(&first);
        start_and_stop();
        auto second = std::make_unique<PerfTimerStat>();
        second->GetTimerEvent(0)->description = "Second: Thread";
        perf_timer_set_registry(second.get());
        start_and_stop();
        // Must come before the block ends, since both registries are destroyed there.
        perf_timer_set_registry(nullptr);
    }
    // Back to the registry built for the agent: the built-in row.
    start_and_stop();
    ASSERT_EQ(s_starts.size(), 3u);
    EXPECT_EQ(s_starts[0].group, "First");
    EXPECT_EQ(s_starts[1].group, "Second");
    EXPECT_EQ(s_starts[2].name, "Thread::Thread");
}

TEST_F(PerfTimerDir, FailedAgentStartSwitchesTheAgentOff)
{
    setenv("XKV_AGENTNAME", "agent", 1);
    perf_timer_set_agent_lookup(fake_lookup);
    // The fake still writes a node, yet the timer must end without one. The second start then
    // never reaches the agent, so the record stays at one call.
    s_start_result = 0;
    PerfTimer timer{};
    (void)PerfTimerStart(&timer, 0);
    EXPECT_EQ(timer.agent_node, nullptr);
    EXPECT_FALSE(perf_timer_agent_enabled());
    (void)PerfTimerStart(&timer, 0);
    EXPECT_EQ(s_starts.size(), 1u);
}

}  // namespace
