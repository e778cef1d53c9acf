// Access evaluation: the palette's state against the threshold, access
// functions of commands and attribute objects with the palette's flags,
// groups, placeholders, the per-context cache, and the default palette
// lookup.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/commands/cmd_fixture.h"
#include "ui/commands/cmd_access.h"

using namespace uicmd;

namespace {

// Scripted access functions: each answers its slot's state and counts its
// calls.
int32_t s_answers[4];
int s_calls[4];

// Every slot needs a function of its own, since an access function gets no pointer to test data:
// the slot number is baked into the instantiation, so scripted<0> and scripted<1> are two
// functions with separate answers and counters.
template <int N>
int32_t scripted(int32_t)
{
    ++s_calls[N];
    return s_answers[N];
}

struct AccessTest : CommandManagerTest {
    void SetUp() override
    {
        CommandManagerTest::SetUp();
        // The arrays are static and outlive a test, so answers and counts have to be reset here. A
        // slot that a test does not script answers available.
        for (int i = 0; i < 4; ++i) {
            s_answers[i] = ACCESS_AVAILABLE;
            s_calls[i] = 0;
        }
        context = uicmd_define_context("ctx");
        palette = uicmd_define_palette("pal", 0);
        ASSERT_EQ(uicmd_define_context_palette(context, palette), 0);
        // The palette is made active so that its own state holds nothing back; a test about an
        // inactive palette switches it off again.
        uicmd_define_palette_active(palette, 1);
        command = uicmd_define_command("cmd");
        ASSERT_EQ(_uicmd_palette_add_command(palette, command), 0);
    }

    // Evaluates the fixture's command in its own palette and context. By default the result is not
    // raw and the cache is not used, so every such call asks the access functions afresh and
    // s_calls can be compared exactly.
    int32_t state(int32_t threshold, int32_t raw = 0, int32_t use_cache = 0)
    {
        return _uicmd_command_is_accessible(command, palette, context, UICMD_ACCESS_QUERY, use_cache, threshold, raw);
    }

    uicmd_context* context = nullptr;
    uicmd_palette_handle palette = nullptr;
    uicmd_command* command = nullptr;
};

} // namespace

TEST_F(AccessTest, AnInactivePaletteAsksTheCommandOnlyBelowTheExecutionThreshold)
{
    uicmd_define_access_function(&command->access_functions, "own", scripted<0>, 0);
    s_answers[0] = ACCESS_INVISIBLE;
    uicmd_define_palette_active(palette, 0);
    // At threshold 2 the inactive palette's unavailable state settles the answer and the function
    // is not called. At -1 evaluation goes on to the command, whose invisible state becomes the
    // result, and the count rises to 1.
    EXPECT_EQ(state(2), ACCESS_UNAVAILABLE);
    EXPECT_EQ(s_calls[0], 0);
    EXPECT_EQ(state(-1), ACCESS_INVISIBLE);
    EXPECT_EQ(s_calls[0], 1);
}

TEST_F(AccessTest, AnAccessFunctionsDisallowHoldsUnlessRaw)
{
    uicmd_define_access_function(&command->access_functions, "own", scripted<0>, 0);
    s_answers[0] = ACCESS_DISALLOW;
    EXPECT_EQ(state(-1), ACCESS_DISALLOW);
    // The function still answers disallow here; only the raw argument differs, and the result is
    // then available.
    EXPECT_EQ(state(-1, 1), ACCESS_AVAILABLE);
    // Execution stops asking at the first disallow.
    uicmd_define_access_function(&command->access_functions, "second", scripted<1>, 0);
    // With threshold 2 the first function's disallow ends the evaluation. The second function was
    // registered after the last query, so its count of 0 proves that this very call skipped it.
    EXPECT_EQ(state(2), ACCESS_DISALLOW);
    EXPECT_EQ(s_calls[1], 0);
}

// The command's own function answers unavailable and the attribute object's answers disallow. With
// the keep flag the unavailable state survives the object's disallow; with flags of 0 the disallow
// is the result.
TEST_F(AccessTest, AnAttributeObjectsDisallowGivesWayToALowerStateOnlyWithThePalettesKeepFlag)
{
    struct Case {
        int32_t flags;
        int32_t want;
    };
    const Case cases[] = {{UICMD_PALETTE_KEEP_LOW_STATES, ACCESS_UNAVAILABLE}, {0, ACCESS_DISALLOW}};
    uicmd_define_access_function(&command->access_functions, "own", scripted<0>, 0);
    uicmd_attr_object* object = uicmd_define_attr_object(command);
    ASSERT_NE(object, nullptr);
    uicmd_define_access_function(&object->access_functions, "attr", scripted<1>, 0);
    s_answers[0] = ACCESS_UNAVAILABLE;
    s_answers[1] = ACCESS_DISALLOW;
    for (const Case& c : cases) {
        // The flags are written straight into the palette's record, so one palette serves both
        // cases. This works because state() does not use the cache by default.
        _uicmd_lookup_palatte(palette)->flags = c.flags;
        EXPECT_EQ(state(-1), c.want) << c.flags;
    }
}

TEST_F(AccessTest, AGroupIsAsAvailableAsItsBestMemberAndAnEmptyGroupIsRemoved)
{
    uicmd_command* group = uicmd_define_command("group");
    uicmd_command* empty = uicmd_define_command("empty");
    // A member is added and the list then cleared, which leaves a command that is still evaluated
    // as a group but has nothing to enumerate; the message expected below comes from that group
    // evaluation.
    uicmd_define_group_member(empty, command);
    list_clear(&empty->sub_commands);
    uicmd_command* second = uicmd_define_command("second");
    uicmd_define_group_member(group, command);
    uicmd_define_group_member(group, second);
    uicmd_define_access_function(&command->access_functions, "first", scripted<0>, 0);
    // Only the first member is refused. The second has no access function and counts as available,
    // and that better state is the group's answer.
    s_answers[0] = ACCESS_UNAVAILABLE;
    EXPECT_EQ(_uicmd_command_is_accessible(group, palette, context, UICMD_ACCESS_QUERY, 0, -1, 0), ACCESS_AVAILABLE);
    const std::string printed = printed_by([&] {
        EXPECT_EQ(_uicmd_command_is_accessible(empty, palette, context, UICMD_ACCESS_QUERY, 0, -1, 0),
                  ACCESS_REMOVE);
    });
    EXPECT_TRUE(holds(printed, "_uicmd_command_group_is_accessible: attempt to enumerate empty list")) << printed;
}

TEST_F(AccessTest, APlaceholderIsRemoved)
{
    // The holder reserves the name without defining the command, so evaluation prints a message
    // and answers remove instead of asking for any state.
    uicmd_command* holder = uicmd::_uicmd_command_alloc_holder("holder");
    ASSERT_NE(holder, nullptr);
    const std::string printed = printed_by([&] {
        EXPECT_EQ(_uicmd_command_is_accessible(holder, palette, context, UICMD_ACCESS_QUERY, 0, -1, 0),
                  ACCESS_REMOVE);
    });
    EXPECT_TRUE(holds(printed, "_uicmd_command_is_accessible: Command 'holder' not registered - Only a placeholder"))
        << printed;
}

TEST_F(AccessTest, ACachedStateServesItsOwnContextUntilEveryCacheIsMadeStale)
{
    uicmd_context* other = uicmd_define_context("other");
    uicmd_define_access_function(&command->access_functions, "own", scripted<0>, 1);
    s_answers[0] = ACCESS_UNAVAILABLE;
    EXPECT_EQ(state(-1, 0, 1), ACCESS_UNAVAILABLE);
    // The answer changes behind the cache's back: the same context still gets the old state with
    // the count at 1, while the other context misses the cache, asks the function and raises the
    // count to 2.
    s_answers[0] = ACCESS_INVISIBLE;
    EXPECT_EQ(state(-1, 0, 1), ACCESS_UNAVAILABLE);
    EXPECT_EQ(s_calls[0], 1);
    EXPECT_EQ(_uicmd_command_is_accessible(command, palette, other, UICMD_ACCESS_QUERY, 1, -1, 0), ACCESS_INVISIBLE);
    EXPECT_EQ(s_calls[0], 2);
    // After this the first context may no longer use its stored unavailable state, so the next
    // query calls the function a third time and sees invisible.
    _uicmd_access_invalidate_all();
    EXPECT_EQ(state(-1, 0, 1), ACCESS_INVISIBLE);
    EXPECT_EQ(s_calls[0], 3);
    // Without the cache allowed the function is always asked.
    EXPECT_EQ(state(-1, 0, 0), ACCESS_INVISIBLE);
    EXPECT_EQ(s_calls[0], 4);
}

TEST_F(AccessTest, TheDefaultPaletteIsTheContextsFirstHoldingTheCommandAvailable)
{
    uicmd_palette_handle without = uicmd_define_palette("without", 0);
    uicmd_palette_handle inactive = uicmd_define_palette("inactive", 0);
    uicmd_palette_handle later = uicmd_define_palette("later", 0);
    uicmd_context* super_context = uicmd_define_context("super");
    ASSERT_EQ(uicmd_define_context_palette(context, without), 0);
    ASSERT_EQ(uicmd_define_context_palette(super_context, inactive), 0);
    ASSERT_EQ(uicmd_define_context_palette(super_context, later), 0);
    // The search order becomes "pal" and "without" from the context itself, then "inactive" and
    // "later" from its super context.
    ASSERT_EQ(uicmd_define_super_context(context, super_context), 0);
    for (uicmd_palette_handle p : {inactive, later})
        ASSERT_EQ(_uicmd_palette_add_command(p, command), 0);
    uicmd_define_palette_active(without, 1);
    uicmd_define_palette_active(later, 1);
    // "pal" comes first and holds the command, but refuses it.
    uicmd_define_access_function(&_uicmd_lookup_palatte(palette)->access_functions, "pal", scripted<0>, 0);
    s_answers[0] = ACCESS_UNAVAILABLE;
    // "pal" refuses the command, "without" does not hold it and "inactive" was never activated, so
    // the search reaches "later" in the super context.
    EXPECT_EQ(_dui_find_palette_default(context, command), later);
    s_answers[0] = ACCESS_AVAILABLE;
    EXPECT_EQ(_dui_find_palette_default(context, command), palette);
    // Starting from the super context leaves out the palettes of the context below it, so "later"
    // is found although "pal" would now accept the command.
    EXPECT_EQ(_dui_find_palette_default(super_context, command), later);
}
