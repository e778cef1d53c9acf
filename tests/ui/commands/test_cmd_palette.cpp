// Palettes and contexts: handles that designate nothing, the commands of a
// palette, the active and update flags, devices, the default palette's
// bucket, the walks over a context and its super-contexts, the runners of
// a palette's lists, and the current palette.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/commands/cmd_fixture.h"

using namespace uicmd;

namespace {

// Checks palettes and contexts through their handles and through the records behind them. A handle
// is a number held in a pointer type, and _uicmd_lookup_palatte turns it into the record whose
// lists and flags the tests fill or read directly. The bracket and pre functions write their calls
// to one static log, which SetUp empties before each test. Some names exist both globally and in
// uicmd, and the two need not do the same thing, so the qualifiers in the calls matter.
std::vector<std::string>& ran()
{
    static std::vector<std::string> calls;
    return calls;
}

// Goes through uintptr_t because the handle is a pointer type that may be wider than its 32
// significant bits. The bits under UICMD_PALETTE_INDEX_MASK are the table index, those above it
// the generation.
uicmd_palette_handle handle_of(uint32_t bits)
{
    return reinterpret_cast<uicmd_palette_handle>(static_cast<uintptr_t>(bits));
}

// The inverse of handle_of, so that tests can take index and generation apart with masks.
uint32_t bits_of(uicmd_palette_handle palette)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(palette));
}

// A bracket answering its user datum at opening.
int32_t bracket(uicmd_palette_handle, int32_t opening, int64_t user_data)
{
    ran().push_back((opening != 0 ? "open " : "close ") + std::to_string(user_data));
    // A datum of 0 therefore refuses to open, while closing answers 1 whatever the datum is.
    return opening != 0 ? static_cast<int32_t>(user_data) : 1;
}

int32_t pre_yes(uicmd_palette_handle)
{
    ran().push_back("yes");
    return 1;
}

// The 0 ends a walk over pre functions; the entry is logged first, so a refusal still shows in the
// log.
int32_t pre_no(uicmd_palette_handle)
{
    ran().push_back("no");
    return 0;
}

struct PaletteTest : CommandManagerTest {
    void SetUp() override
    {
        // The base fixture has to be set up by hand, since this override hides its SetUp.
        CommandManagerTest::SetUp();
        ran().clear();
    }
};

} // namespace

TEST_F(PaletteTest, HandlesThatDesignateNothingFindNothingQuietly)
{
    uicmd_palette_handle kept = uicmd_define_palette("kept", 0);
    uicmd_palette_handle gone = uicmd_define_palette("gone", 0);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(gone, nullptr);
    // Frees the table entry so that the next definition can take it over.
    ASSERT_EQ(uicmd_define_remove_palette(gone), 0);
    // The entry comes back with a new generation.
    uicmd_palette_handle again = uicmd_define_palette("again", 0);
    // Same index, different handle: only the generation keeps the old handle from reaching the new
    // palette.
    ASSERT_EQ(bits_of(again) & UICMD_PALETTE_INDEX_MASK, bits_of(gone) & UICMD_PALETTE_INDEX_MASK);
    ASSERT_NE(again, gone);
    const uint32_t index_of_kept = bits_of(kept) & UICMD_PALETTE_INDEX_MASK;
    const uint32_t generation_of_kept = bits_of(kept) & ~UICMD_PALETTE_INDEX_MASK;
    // Each handle fails for one reason. With kept at index i, gone and again share i + 1, so i + 2
    // is the first index past the entries in use. The last handle has kept's index but a
    // generation one higher than the entry has.
    const uicmd_palette_handle invalid[] = {
        nullptr,
        handle_of(0x80000000u | bits_of(kept)), // negative as a 32-bit number
        handle_of(generation_of_kept | (index_of_kept + 2)), // past the table
        gone, // a stale generation
        handle_of(index_of_kept | (generation_of_kept + (1u << UICMD_PALETTE_GENERATION_SHIFT))),
    };
    const std::string printed = printed_by([&] {
        for (uicmd_palette_handle palette : invalid) {
            EXPECT_EQ(_uicmd_lookup_palatte(palette), nullptr) << bits_of(palette);
            EXPECT_EQ(uicmd::_uicmd_palette_is_valid(palette), 0) << bits_of(palette);
            EXPECT_EQ(uicmd::_uicmd_palette_is_active(palette), 0);
        }
    });
    // The lookup and the two tests of a handle print nothing for a bad one, unlike the operations
    // further down, which report a NULL palette.
    EXPECT_EQ(printed, "");
    EXPECT_EQ(uicmd::_uicmd_palette_is_valid(kept), 1);
    EXPECT_STREQ(_uicmd_lookup_palatte(again)->name, "again");
    // Removal takes the name away too, although the entry is in use again.
    EXPECT_EQ(uicmd::_uicmd_palette_find("gone"), nullptr);
    EXPECT_EQ(uicmd::_uicmd_palette_find("again"), again);
}

// Adding a command again is harmless: it answers 0 like the first time and prints an information
// message, not an error.
TEST_F(PaletteTest, ACommandAddedTwiceStaysOnceAndGetsItsNode)
{
    uicmd_palette_handle tools = uicmd_define_palette("tools", 0);
    uicmd_command* command = uicmd_define_command("run");
    EXPECT_EQ(uicmd::_uicmd_palette_find_command(tools, command), 0);
    EXPECT_EQ(uicmd::_uicmd_palette_add_command(tools, command), 0);
    const std::string printed = printed_by([&] { EXPECT_EQ(uicmd::_uicmd_palette_add_command(tools, command), 0); });
    EXPECT_TRUE(holds(printed, "%UIMSG-COMMAND-INFO, _uicmd_palette_add_command - Command <run> already in palette "
                               "<tools>"))
        << printed;
    EXPECT_EQ(uicmd::_uicmd_palette_find_command(tools, command), 1);
    // The record keeps a count beside the list, and the two have to agree after the refused
    // duplicate.
    EXPECT_EQ(_uicmd_lookup_palatte(tools)->command_count, 1);
    EXPECT_EQ(list_count(_uicmd_lookup_palatte(tools)->commands), 1);
    // Adding the command also made a node named after the palette under the command's own
    // attributes.
    EXPECT_STREQ(db_key_path(db_subkey_by_name(command->attributes, "tools")), "/CMD_ATTR_DB/run/tools");
}

// With the flag set, the update mark does not depend on a change of state: 1 to 1 marks the
// palette, and so does 0 to 0. Without the flag even the change from 0 to 1 leaves it unmarked.
TEST_F(PaletteTest, SettingActiveMarksAPaletteThatAsksForItEvenWhenActiveAlready)
{
    struct Case {
        int32_t flags;
        int initially_active;
        int on;
        int want_update;
    };
    const Case cases[] = {{UICMD_PALETTE_UPDATE_WHEN_ACTIVATED, 1, 1, 1},
                          {UICMD_PALETTE_UPDATE_WHEN_ACTIVATED, 0, 0, 1},
                          {0, 0, 1, 0}};
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives the names p0, p1 and p2, so each case has a fresh palette with no mark
        // left by the one before.
        uicmd_palette_handle palette = uicmd_define_palette(("p" + std::to_string(n++)).c_str(), c.flags);
        // Written straight into the record, because going through the setter could already set the
        // mark under test.
        _uicmd_lookup_palatte(palette)->active = c.initially_active;
        // The table's name for the setter.
        EXPECT_EQ(::_uicmd_palette_find_command(palette, c.on), 0);
        EXPECT_EQ(uicmd::_uicmd_palette_is_active(palette), c.on);
        EXPECT_EQ(_uicmd_lookup_palatte(palette)->update_needed, c.want_update) << c.flags << " " << c.on;
    }
    // The setter reports itself under the name _uicmd_palette_find_command, the one it has in the
    // table.
    const std::string printed = printed_by([] { EXPECT_EQ(uicmd::_uicmd_palette_set_active(nullptr, 1), -1); });
    EXPECT_TRUE(holds(printed, "%UIMSG-COMMAND-ERROR, _uicmd_palette_find_command: palette is NULL")) << printed;
}

TEST_F(PaletteTest, ADeviceIsRegisteredOnceAndUnregisteredOnce)
{
    uicmd_palette_handle tools = uicmd_define_palette("tools", 0);
    // Creates the fixture's dialog, the device that is registered below.
    dialog_with({});
    // A palette without a device answers DB_HANDLE_ERROR, not a null handle.
    EXPECT_EQ(uicmd::_uicmd_palette_get_device(tools), DB_HANDLE_ERROR);
    EXPECT_EQ(::_uicmd_palette_register_device(tools, dialog), 0);
    EXPECT_EQ(::_uicmd_palette_get_device(tools), dialog);
    // The first call drops the device; the second finds none and answers -1 with a message naming
    // the palette.
    EXPECT_EQ(::_uicmd_palette_unregister_device(tools), 0);
    const std::string printed = printed_by([&] {
        EXPECT_EQ(::_uicmd_palette_unregister_device(tools), -1);
        EXPECT_EQ(::_uicmd_palette_register_device(nullptr, dialog), -1);
    });
    EXPECT_TRUE(holds(printed, "%UIMSG-COMMAND-ERROR, _uicmd_palette_unregister_device: no device registered with "
                               "palette \"tools\""))
        << printed;
    EXPECT_TRUE(holds(printed, "_uicmd_palette_register_device: NULL palette id")) << printed;
}

TEST_F(PaletteTest, TheDefaultPaletteLiesInBucketThreeOfEight)
{
    // Pins the hash and the bucket count together: changing either can move the name to another
    // bucket and fail here.
    EXPECT_EQ(static_cast<uint32_t>(_uicmd_name_hash("__DEFAULT__")) % UICMD_PALETTE_BUCKETS, 3u);
    EXPECT_EQ(uicmd::_uicmd_palette_find_default(), nullptr);
    // Defined before the default palette, so that a search that just took the first palette would
    // be caught.
    uicmd_palette_handle other = uicmd_define_palette("other", 0);
    uicmd_palette_handle standard = uicmd_define_palette("__DEFAULT__", 0);
    EXPECT_EQ(::_uicmd_palette_find_default(), standard);
    EXPECT_EQ(uicmd::_uicmd_palette_find("other"), other);
    const std::string printed = printed_by([] { EXPECT_EQ(uicmd::_uicmd_palette_find(""), nullptr); });
    EXPECT_TRUE(holds(printed, "_uicmd_palette_find: Bad Palette name")) << printed;
}

TEST_F(PaletteTest, AContextStoppedByAZeroStillWalksItsSuperContexts)
{
    uicmd_context* child = uicmd_define_context("child");
    uicmd_context* parent = uicmd_define_context("parent");
    uicmd_context* grand = uicmd_define_context("grand");
    const std::pair<uicmd_context*, const char*> placed[] = {
        {child, "c1"}, {child, "c2"}, {parent, "p1"}, {parent, "p2"}, {grand, "g1"}};
    for (const auto& [context, name] : placed)
        ASSERT_EQ(uicmd_define_context_palette(context, uicmd_define_palette(name, 0)), 0);
    // Both are direct super-contexts of child; grand is not reached through parent.
    ASSERT_EQ(uicmd_define_super_context(child, parent), 0);
    ASSERT_EQ(uicmd_define_super_context(child, grand), 0);
    // Each list stops at a palette whose name ends in "1".
    auto visit = [](uicmd_palette_handle palette, void* datum) {
        const std::string name = uicmd::_uicmd_palette_name(palette);
        *static_cast<std::string*>(datum) += name + " ";
        // Stops child's list at "c1", parent's at "p1" and grand's at "g1". A zero ends only the
        // list being walked, so the second palettes are left out but no context is.
        return name.back() == '1' ? 0 : 1;
    };
    std::string walked;
    // The answer is 0 although the visitor stopped each list, so a caller cannot learn of the stop
    // from it.
    EXPECT_EQ(_uicmd_context_enum_palettes(child, visit, &walked), 0);
    EXPECT_EQ(walked, "c1 p1 g1 ");
    walked.clear();
    // A null context walks the palettes of all contexts. Each comes once, even those of parent and
    // grand, which are also super-contexts of child.
    EXPECT_EQ(_uicmd_context_enum_palettes(nullptr, [](uicmd_palette_handle palette, void* datum) {
        *static_cast<std::string*>(datum) += std::string(uicmd::_uicmd_palette_name(palette)) + " ";
        return 1;
    }, &walked), 0);
    EXPECT_EQ(walked, "c1 c2 p1 p2 g1 ");
    EXPECT_EQ(_uicmd_context_find("parent"), parent);
    EXPECT_EQ(_uicmd_context_find("nobody"), nullptr);
    EXPECT_EQ(uicmd::_uicmd_palette_get_context(uicmd::_uicmd_palette_find("p2")), parent);
}

TEST_F(PaletteTest, BracketsStoppedAtTheThirdCloseTheThirdTheSecondAndTheFirst)
{
    uicmd_palette_handle tools = uicmd_define_palette("tools", 0);
    uicmd_palette* record = _uicmd_lookup_palatte(tools);
    // The datum is also the answer at opening, so the third bracket refuses and the fourth is
    // never opened.
    for (int64_t answer : {1, 2, 0, 4})
        ASSERT_EQ(uicmd_define_function(&record->bracket_functions, "bracket", as_func(bracket), answer), 0);
    // The opening walk hands back the node that refused, not a status. The caller has to keep it
    // for the closing walk.
    uicmd_func_node* stop = _uicmd_palette_do_bracket(tools, 1, nullptr);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->user_data, 0);
    // Closing starts at the stop node and goes back to the first. The refusing bracket is closed
    // as well, so a bracket must be ready for a close after its own refusal; "close 4" is missing
    // because the fourth never opened.
    EXPECT_EQ(_uicmd_palette_do_bracket(tools, 0, stop), nullptr);
    EXPECT_EQ(ran(), (std::vector<std::string>{"open 1", "open 2", "open 0", "close 0", "close 2", "close 1"}));

    // Without a stop node every bracket closes, the last first.
    ran().clear();
    // The access brackets are a list of their own, empty here, so none of the four brackets above
    // is called.
    EXPECT_EQ(_uicmd_pal_do_access_bracket_func(tools, 0, nullptr), nullptr);
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(_uicmd_palette_do_bracket(tools, 0, nullptr), nullptr);
    EXPECT_EQ(ran(), (std::vector<std::string>{"close 4", "close 0", "close 2", "close 1"}));
}

// The second function refuses, so the walk answers -1 and the third one is not called.
TEST_F(PaletteTest, APreFunctionAnsweringZeroStopsTheWalk)
{
    uicmd_palette_handle tools = uicmd_define_palette("tools", 0);
    uicmd_palette* record = _uicmd_lookup_palatte(tools);
    ASSERT_EQ(uicmd_define_function(&record->pre_functions, "first", as_func(pre_yes), 0), 0);
    ASSERT_EQ(uicmd_define_function(&record->pre_functions, "refuser", as_func(pre_no), 0), 0);
    ASSERT_EQ(uicmd_define_function(&record->pre_functions, "never", as_func(pre_yes), 0), 0);
    // Goes into a different list and logs the last "yes"; that entry does not come from the
    // function named "never".
    ASSERT_EQ(uicmd_define_function(&record->access_post_functions, "post", as_func(pre_yes), 0), 0);
    const std::string printed = printed_by([&] {
        EXPECT_EQ(_uicmd_palette_do_pre_func(tools), -1);
        EXPECT_EQ(_uicmd_pal_do_access_post_func(tools), 0);
        // An empty list counts as success.
        EXPECT_EQ(_uicmd_palette_do_post_func(tools), 0);
        EXPECT_EQ(_uicmd_pal_do_access_pre_func(nullptr), -1);
    });
    EXPECT_EQ(ran(), (std::vector<std::string>{"yes", "no", "yes"}));
    EXPECT_TRUE(holds(printed, "_uicmd_palette_do_pre_func: Invoking pre function at at %x")) << printed;
    EXPECT_TRUE(holds(printed, "(refuser)\n")) << printed;
    EXPECT_TRUE(holds(printed, "_uicmd_palette_do_pre_func: Pre function processing stopped by call to \"refuser\""))
        << printed;
    EXPECT_TRUE(holds(printed, "_uicmd_pal_do_access_post_func: Invoking post function at at %x")) << printed;
    EXPECT_TRUE(holds(printed, "_uicmd_pal_do_access_pre_func: palette is NULL")) << printed;
}

// The current context is not stored separately here: it follows from the palette that is current.
TEST_F(PaletteTest, TheCurrentPaletteGivesTheCurrentContext)
{
    uicmd_context* editing = uicmd_define_context("editing");
    uicmd_palette_handle tools = uicmd_define_palette("tools", 0);
    ASSERT_EQ(uicmd_define_context_palette(editing, tools), 0);
    // Without a current palette the question is passed on with a NULL palette, which gives a null
    // context and a message.
    const std::string printed = printed_by([] { EXPECT_EQ(::uicmd_get_default_context(), nullptr); });
    EXPECT_TRUE(holds(printed, "_uicmd_palette_get_context - The given palette is NULL")) << printed;
    ::_uicmd_set_default_palette(tools);
    // Setting the default palette is what makes it the current one.
    EXPECT_EQ(uicmd::_uicmd_get_current_palette(), tools);
    EXPECT_EQ(::uicmd_get_default_context(), editing);
    EXPECT_STREQ(::_uicmd_context_name(editing), "editing");
}

TEST_F(PaletteTest, APalettesCommandsAreWalkedInTheirOrder)
{
    uicmd_palette_handle tools = uicmd_define_palette("tools", 0);
    // No visitor is needed, as there is no command to visit. An empty palette answers 0 with an
    // information message, whereas a NULL palette answers -1 with an error.
    std::string printed = printed_by([&] { EXPECT_EQ(_uicmd_palette_enum_commands(tools, nullptr, nullptr), 0); });
    EXPECT_TRUE(holds(printed, "%UIMSG-COMMAND-INFO, _uicmd_palette_enum_commands: no commands found in palette "
                               "\"tools\""))
        << printed;
    for (const char* name : {"one", "two", "three"})
        ASSERT_EQ(uicmd::_uicmd_palette_add_command(tools, uicmd_define_command(name)), 0);
    std::string walked;
    EXPECT_EQ(_uicmd_palette_enum_commands(
                  tools,
                  [](void* command, void* datum) {
                      // The visitor does not get the caller's datum directly but a pair holding
                      // the palette and that datum. Casting the argument straight to the string
                      // would read the wrong object.
                      auto* pair = static_cast<uicmd_palette_datum*>(datum);
                      *static_cast<std::string*>(pair->datum) +=
                          std::string(static_cast<uicmd_command*>(command)->name) + "@" +
                          uicmd::_uicmd_palette_name(pair->palette) + " ";
                      return 1;
                  },
                  &walked),
              0);
    EXPECT_EQ(walked, "one@tools two@tools three@tools ");
    printed = printed_by([] { EXPECT_EQ(_uicmd_palette_enum_commands(nullptr, nullptr, nullptr), -1); });
    EXPECT_TRUE(holds(printed, "_uicmd_palette_enum_commands: palette is NULL")) << printed;
}
