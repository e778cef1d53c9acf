// Command execution: the order of the stages around an action and what a
// refusal at each stage leaves out, groups, toolkit actions without a
// caller, attribute objects, and placeholders.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/ui/commands/cmd_stage_fixture.h"
#include "ui/database/ids/loop_attr_ids.h"

using namespace uicmd;
using namespace stage_log;
using Log = std::vector<std::string>;

namespace {

using ExecuteTest = CommandStageTest;

// The trail comments the group writes.
std::vector<std::string>& comments()
{
    // Built on first use and kept for the whole process, so the group test clears it before each
    // of its cases.
    static std::vector<std::string> written;
    return written;
}

// Takes the place of the trail's comment printer in the query table. It formats the arguments
// itself, so a test compares the finished text; text longer than 255 characters would be cut to
// fit the buffer.
int record_comment(const char* format, va_list arguments)
{
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    comments().push_back(text);
    return 0;
}

} // namespace

// In the log a capital letter is a palette function, a small one a command function, and a sign
// marks a bracket: "a+1" opens the access bracket with datum 1, "a-1" closes it. The access stages
// are closed and finished with "Z" before the palette's own "P" starts, while the command's stages
// nest inside the palette's bracket.
TEST_F(ExecuteTest, EveryStageRunsInOrderAroundTheAction)
{
    add(&record()->access_pre_functions, as_func(palette_fn<'A', 1>));
    add(&record()->access_bracket_functions, as_func(access_bracket), 1);
    add(&record()->access_post_functions, as_func(palette_fn<'Z', 1>));
    add(&record()->pre_functions, as_func(palette_fn<'P', 1>));
    add(&record()->bracket_functions, as_func(palette_bracket), 1);
    add(&record()->post_functions, as_func(palette_fn<'Q', 1>));
    add(&command->pre_functions, as_func(command_fn<'c', 1>));
    add(&command->bracket_functions, as_func(command_bracket), 1);
    add(&command->post_functions, as_func(command_fn<'d', 1>));
    // The action's own answer comes back through all the stages; the 1s of the functions around it
    // do not replace it.
    EXPECT_EQ(execute(command), 5);
    EXPECT_EQ(entries(), (Log{"A", "a+1", "a-1", "Z", "P", "p+1", "c", "c+1", "x cmd", "c-1", "d", "p-1", "Q"}));
    // No palette was current before the run, and none is left current after it.
    EXPECT_EQ(_uicmd_get_current_palette(), nullptr);
}

TEST_F(ExecuteTest, ARefusalAtEachStageLeavesOutWhatFollowsAndClosesWhatWasOpened)
{
    // One row sets the answers of the stages and gives the result and log they must lead to. A
    // negative bracket datum refuses its opening and is logged by its size: with {1, -2, 3} the
    // log has "p+1", "p+2", then "p-2", "p-1", and 3 is never opened. The post functions of a
    // refused stage still run. Only the access refusal answers -1; the later ones answer 0.
    struct Case {
        const char* name;
        int32_t access_pre;   // answer of the access pre function
        // A zero is an unused slot and adds no bracket.
        int64_t palette_brackets[3];
        int32_t command_pre;  // answer of the command pre function
        int64_t command_brackets[2];
        int32_t want;
        Log log;
    };
    const Case cases[] = {
        {"access pre refuses", 0, {1, 0, 0}, 1, {1, 0}, -1, {"A", "a-1", "Z"}},
        {"palette bracket refuses", 1, {1, -2, 3}, 1, {1, 0}, 0, {"A", "a+1", "a-1", "Z", "P", "p+1", "p+2", "p-2", "p-1", "Q"}},
        {"command pre stops", 1, {1, 0, 0}, 0, {1, 0}, 0, {"A", "a+1", "a-1", "Z", "P", "p+1", "c", "d", "p-1", "Q"}},
        {"command bracket refuses", 1, {1, 0, 0}, 1, {1, -2}, 0,
         {"A", "a+1", "a-1", "Z", "P", "p+1", "c", "c+1", "c+2", "c-2", "c-1", "d", "p-1", "Q"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a command of its own, whose function lists start empty. The palette
        // record is shared by the cases, so its six lists are cleared by hand below.
        uicmd_command* which = define(c.name);
        ASSERT_EQ(_uicmd_cmd_register_action(which, button, 4), 0);
        for (auto* list : {&record()->access_pre_functions, &record()->access_bracket_functions,
                           &record()->access_post_functions, &record()->pre_functions, &record()->bracket_functions,
                           &record()->post_functions})
            func_list_clear(list);
        // The letter and the answer are template arguments, fixed at compile time, so the row's
        // value can only choose between two instances.
        add(&record()->access_pre_functions,
            c.access_pre != 0 ? as_func(palette_fn<'A', 1>) : as_func(palette_fn<'A', 0>));
        add(&record()->access_bracket_functions, as_func(access_bracket), 1);
        add(&record()->access_post_functions, as_func(palette_fn<'Z', 1>));
        add(&record()->pre_functions, as_func(palette_fn<'P', 1>));
        for (int64_t id : c.palette_brackets)
            if (id != 0)
                add(&record()->bracket_functions, as_func(palette_bracket), id);
        add(&record()->post_functions, as_func(palette_fn<'Q', 1>));
        add(&which->pre_functions, c.command_pre != 0 ? as_func(command_fn<'c', 1>) : as_func(command_fn<'c', 0>));
        for (int64_t id : c.command_brackets)
            if (id != 0)
                add(&which->bracket_functions, as_func(command_bracket), id);
        add(&which->post_functions, as_func(command_fn<'d', 1>));
        // Set to 0 beforehand so that an update, which would raise it to 1, shows up after the
        // run.
        put(button, UI_ATTR_SENSITIVE, db_int_data(0));
        entries().clear();
        EXPECT_EQ(execute(which), c.want);
        EXPECT_EQ(entries(), c.log);
        // Only an action that ran updates the components.
        EXPECT_EQ(int_of(button, UI_ATTR_SENSITIVE), 0);
    }
}

// The counterpart of the refusals above: from the same starting value of 0, a completed action
// brings the button back to 1.
TEST_F(ExecuteTest, AnActionThatRanUpdatesTheComponents)
{
    put(button, UI_ATTR_SENSITIVE, db_int_data(0));
    EXPECT_EQ(execute(command), 5);
    EXPECT_EQ(int_of(button, UI_ATTR_SENSITIVE), 1);
}

// The attribute object's pre function "u" answers 0, which gives -1 before the palette's "P" or
// the command's "c" is reached. Its post function "v" runs all the same.
TEST_F(ExecuteTest, AFailingAttributePreFunctionAbortsTheCommandButItsPostFunctionsRun)
{
    uicmd_attr_object* object = uicmd_define_attr_object(command);
    add(&object->pre_functions, as_func(command_fn<'u', 0>));
    add(&object->post_functions, as_func(command_fn<'v', 1>));
    add(&record()->pre_functions, as_func(palette_fn<'P', 1>));
    add(&command->pre_functions, as_func(command_fn<'c', 1>));
    // A palette other than the one executed is made current, so that the last check can tell
    // whether the aborted run left it in place.
    const uicmd_palette_handle kept = uicmd_define_palette("kept", 0);
    _uicmd_set_current_palette(kept);
    EXPECT_EQ(execute(command), -1);
    EXPECT_EQ(entries(), (Log{"u", "v"}));
    EXPECT_EQ(_uicmd_get_current_palette(), kept);
}

TEST_F(ExecuteTest, AGroupWithTheFirstFlagStopsAfterItsFirstMemberThatRan)
{
    ui_cmd_queries saved{};
    _uicmd_get_queries(&saved);
    // The table is a copy with a single entry replaced, so the other queries keep working. The
    // saved one must go back at the end, or later tests would go on writing into this file's
    // recorder.
    ui_cmd_queries table = saved;
    table.trail_vprintf_comment = record_comment;
    _uicmd_set_queries(&table);
    uicmd_command* group = define("group");
    uicmd_command* second = define("second");
    uicmd_define_group_member(group, command);
    uicmd_define_group_member(group, second);
    struct Case {
        int32_t flags;
        Log log;
        std::vector<std::string> comments;
    };
    const Case cases[] = {
        {UICMD_FLAG_GROUP_FIRST, {"x cmd"}, {"Executed sub-command cmd.\n"}},
        {0, {"x cmd", "x second"}, {"Executed sub-command cmd.\n", "Executed sub-command second.\n"}},
    };
    for (const Case& c : cases) {
        group->flags = c.flags;
        entries().clear();
        comments().clear();
        EXPECT_EQ(_uicmd_cmd_group_execute(group, palette, context, nullptr, 0), 5) << c.flags;
        EXPECT_EQ(entries(), c.log) << c.flags;
        EXPECT_EQ(comments(), c.comments) << c.flags;
    }
    // The last member's answer is the group's.
    second->action = nullptr;
    // The flags are still 0 from the last case, so both members run. The first answers 5 and the
    // second, now without an action, 0; the group answers 0.
    EXPECT_EQ(_uicmd_cmd_group_execute(group, palette, context, nullptr, 0), 0);
    _uicmd_set_queries(&saved);
}

TEST_F(ExecuteTest, AToolkitActionWithoutItsCallerIsSkippedAndTheUpdateRuns)
{
    // With a toolkit action id set, the command's own action is not called, which is why the log
    // stays empty. The absent caller is reported but does not count as a failure: the answer is 0
    // and the components are updated.
    command->tk_action_id = 7;
    put(button, UI_ATTR_SENSITIVE, db_int_data(0));
    const std::string printed = printed_by([&] { EXPECT_EQ(execute(command), 0); });
    EXPECT_TRUE(holds(printed, "_uicmd_cmd_execute: call_tk_action_func was not bound")) << printed;
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(int_of(button, UI_ATTR_SENSITIVE), 1);
}

// A placeholder can be put into a palette, but executing it answers -1.
TEST_F(ExecuteTest, APlaceholderIsRefused)
{
    uicmd_command* holder = uicmd::_uicmd_command_alloc_holder("holder");
    ASSERT_EQ(_uicmd_palette_add_command(palette, holder), 0);
    // Would log "c" if the refusal came only after the command's pre functions; the empty log
    // shows that it comes earlier.
    add(&holder->pre_functions, as_func(command_fn<'c', 1>));
    const std::string printed = printed_by([&] { EXPECT_EQ(execute(holder), -1); });
    EXPECT_TRUE(holds(printed, "_uicmd_cmd_execute: Command 'holder' not accessible")) << printed;
    EXPECT_TRUE(entries().empty());
}
