// The command table and registrations: the name hash and its buckets,
// bad names, placeholders, the names for messages, registering and
// unregistering components and their items with the listen functions,
// the lookups, the walk by palette context and a component's new palette.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/commands/cmd_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "zarevud/rtlcore/xar.h"

using namespace uicmd;

namespace {

// The lines live in a function-local static and last from test to test, so the fixture clears them
// in its SetUp.
std::vector<std::string>& heard()
{
    static std::vector<std::string> lines;
    return lines;
}

// Writes one line per notification. "run d/b first 1 7" means command run, device d, component b,
// item first, registered, user data 7; a null item is written as "-", and a 0 in place of the 1
// marks an unregistration.
void listener(uicmd_command* command, const char* device, const char* component, const char* item, int32_t registered,
              int64_t user_data)
{
    heard().push_back(std::string(command->name) + " " + device + "/" + component + " " +
                      (item != nullptr ? item : "-") + " " + std::to_string(registered) + " " +
                      std::to_string(user_data));
}

struct RegistrationTest : CommandManagerTest {
    void SetUp() override
    {
        CommandManagerTest::SetUp();
        heard().clear();
        command = uicmd_define_command("run");
        ASSERT_NE(command, nullptr);
        // The 7 is the user data that comes back as the last number of every line heard.
        ASSERT_EQ(uicmd_define_function(&command->listen_functions, "listener", as_func(listener), 7), 0);
        dialog_with({"b", "other"});
        button = component("b");
    }
    uicmd_command* command = nullptr;
    db_handle button = DB_HANDLE_ERROR;
};

} // namespace

TEST_F(CommandManagerTest, NamesHashIntoBucketsThatHoldEveryNameOfTheirs)
{
    struct Case {
        const char* name;
        int32_t hash;
        uint32_t bucket;
    };
    // The bytes of "é" count as negative.
    const Case cases[] = {{"ab", 3299, 227}, {"\xC3\xA9", 1930, 138}};
    // The figures agree with a running value that starts at 0, is multiplied by 33 and is then
    // xored with the next byte. For "ab", 97 * 33 = 3201, and xor 98 gives 3299; 3299 % 256 = 227
    // is the bucket. For the second name the bytes are -61 and -87: -61 * 33 = -2013, and xor -87
    // gives 1930, in bucket 138.
    for (const Case& c : cases) {
        EXPECT_EQ(_uicmd_name_hash(c.name), c.hash) << c.name;
        // The hash is signed, so it is made unsigned before the modulo; a negative hash would
        // otherwise give a negative remainder, which is no bucket.
        EXPECT_EQ(static_cast<uint32_t>(_uicmd_name_hash(c.name)) % UICMD_TABLE_BUCKETS, c.bucket) << c.name;
    }
    // Both names must fall into bucket 244, or the lookups below would not test two commands
    // sharing one bucket. That is why these are assertions that end the test.
    ASSERT_EQ(static_cast<uint32_t>(_uicmd_name_hash("Open")) % UICMD_TABLE_BUCKETS, 244u);
    ASSERT_EQ(static_cast<uint32_t>(_uicmd_name_hash("au")) % UICMD_TABLE_BUCKETS, 244u);
    uicmd_command* open = uicmd::_uicmd_command_alloc_holder("Open");
    uicmd_command* au = uicmd::_uicmd_command_alloc_holder("au");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(au, nullptr);
    EXPECT_EQ(uicmd::_uicmd_command_find("Open"), open);
    EXPECT_EQ(uicmd::_uicmd_command_find("au"), au);
    // A prefix of a stored name is not a match, and a failed lookup does not create a command, so
    // the count below stays at 2.
    EXPECT_EQ(uicmd::_uicmd_command_find("Ope"), nullptr);
    EXPECT_EQ(command_made_count(), 2);
}

TEST_F(CommandManagerTest, AnEmptyOrMissingNameIsABadCommandName)
{
    // The cast gives both list elements the type const char*; a bare nullptr has its own type and
    // the list's element type could not be deduced.
    for (const char* name : {"", static_cast<const char*>(nullptr)}) {
        std::string printed = printed_by([&] { EXPECT_EQ(uicmd::_uicmd_command_find(name), nullptr); });
        EXPECT_TRUE(holds(printed, "%UIMSG-COMMAND-ERROR, _uicmd_command_find: Bad Command name")) << printed;
        printed = printed_by([&] { EXPECT_EQ(uicmd::_uicmd_command_alloc_holder(name), nullptr); });
        EXPECT_TRUE(holds(printed, "%UIMSG-COMMAND-ERROR, _uicmd_command_alloc_holder: Bad Command name")) << printed;
    }
    // The refused names must leave no record behind in the command list.
    EXPECT_EQ(command_list_first(), nullptr);
}

TEST_F(CommandManagerTest, APlaceholderWaitsWithTheUnsetPriorityAndItsAttributeNode)
{
    uicmd_command* holder = uicmd::_uicmd_command_alloc_holder("nosuch");
    ASSERT_NE(holder, nullptr);
    // 999 stands for a priority that has not been set, and the placeholder flag is the only flag
    // on the new record.
    EXPECT_EQ(uicmd_cmd_get_priority(holder), 999);
    EXPECT_EQ(holder->flags, UICMD_FLAG_PLACEHOLDER);
    ASSERT_NE(holder->attributes, DB_HANDLE_ERROR);
    // The attribute node exists from the moment the holder is made, under the command's name, so
    // attributes can be stored before the command is defined.
    EXPECT_STREQ(db_key_path(holder->attributes), "/CMD_ATTR_DB/nosuch");
    // The table's slots answer from the same record.
    EXPECT_EQ(::_uicmd_command_find("nosuch"), holder);
    EXPECT_EQ(::_uicmd_command_get_priority(holder), 999);

    // Allocating a name that is already taken answers null, not the existing record, so code that
    // wants either one has to look the name up first.
    const std::string printed = printed_by([] { EXPECT_EQ(uicmd::_uicmd_command_alloc_holder("nosuch"), nullptr); });
    EXPECT_TRUE(holds(printed, "_uicmd_command_alloc_holder: Command named 'nosuch' already exists")) << printed;
}

TEST_F(CommandManagerTest, MessagesNameEveryCommand)
{
    // Value initialisation leaves the name null, which gives "<NONE>", distinct from the "<NULL
    // CMD>" given for a missing command.
    uicmd_command nameless{};
    struct Case {
        const uicmd_command* command;
        const char* want;
    };
    uicmd_command* named = uicmd_define_command("named");
    const Case cases[] = {{nullptr, "<NULL CMD>"}, {&nameless, "<NONE>"}, {named, "named"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(_uicmd_command_debug_name(c.command), c.want);
        EXPECT_STREQ(::_uicmd_command_name(const_cast<uicmd_command*>(c.command)), c.want);
    }
    // The function in the namespace hands back a plain null for a null command, unlike the global
    // one of the same name checked above, so its result cannot go into a message unchecked.
    EXPECT_EQ(uicmd::_uicmd_command_name(nullptr), nullptr);
}

TEST_F(RegistrationTest, RegisteringTwiceKeepsOneAndTellsTheListenerOnce)
{
    EXPECT_EQ(uicmd::_uicmd_cmd_register_action(command, button, UI_ACTION_ACTIVATE), 0);
    // The repeated registration reports success like the first, but neither the count nor the
    // listener's lines grow.
    EXPECT_EQ(uicmd::_uicmd_cmd_register_action(command, button, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(command->com_count, 1);
    EXPECT_EQ(heard(), std::vector<std::string>{"run d/b - 1 7"});

    // The component-level lookup finds an item's registration, so the
    // component's own registration after it adds nothing.
    EXPECT_EQ(uicmd::_uicmd_cmd_register_item_action(command, button, "first", UI_ACTION_SELECT), 0);
    EXPECT_EQ(uicmd::_uicmd_cmd_register_action(command, button, UI_ACTION_SELECT), 0);
    // The count of 2 is the whole component under activate plus the item under select. The call
    // for the whole component under select added nothing and the listener was not told of it.
    EXPECT_EQ(command->com_count, 2);
    EXPECT_EQ(heard().back(), "run d/b first 1 7");
    EXPECT_EQ(heard().size(), 2u);
}

TEST_F(RegistrationTest, AnItemLookupNeverMatchesAWholeComponentsRegistration)
{
    ASSERT_EQ(uicmd::_uicmd_cmd_register_action(command, button, UI_ACTION_ACTIVATE), 0);
    ASSERT_EQ(uicmd::_uicmd_cmd_register_item_action(command, button, "first", UI_ACTION_SELECT), 0);
    const _uiCmdComponent* whole = uicmd::_uicmd_command_find_component(command, button, UI_ACTION_ACTIVATE);
    // The lookup by component takes no item, so for select it finds the registration of the item
    // "first".
    const _uiCmdComponent* item = uicmd::_uicmd_command_find_component(command, button, UI_ACTION_SELECT);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(item, nullptr);
    struct Case {
        db_handle component;
        const char* item;
        int32_t action;
        const _uiCmdComponent* want;
    };
    // Only the exact component, item and action match. A null or empty item does not stand for the
    // whole component, so asking for it under activate finds nothing although that registration
    // exists.
    const Case cases[] = {
        {button, "first", UI_ACTION_SELECT, item},  {button, "first", UI_ACTION_ACTIVATE, nullptr},
        {button, nullptr, UI_ACTION_ACTIVATE, nullptr}, {button, "", UI_ACTION_ACTIVATE, nullptr},
        {button, "second", UI_ACTION_SELECT, nullptr}, {component("other"), "first", UI_ACTION_SELECT, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uicmd::_uicmd_command_find_component_item(command, c.component, c.item, c.action), c.want)
            << (c.item != nullptr ? c.item : "(none)") << " " << c.action;
}

TEST_F(RegistrationTest, UnregisteringAComponentTakesItsItemsAndSaysWhatItFound)
{
    ASSERT_EQ(uicmd::_uicmd_cmd_register_item_action(command, button, "a", UI_ACTION_SELECT), 0);
    ASSERT_EQ(uicmd::_uicmd_cmd_register_item_action(command, button, "b", UI_ACTION_SELECT), 0);
    ASSERT_EQ(uicmd::_uicmd_cmd_register_action(command, button, UI_ACTION_ACTIVATE), 0);
    // Only the unregistrations are of interest from here on, so the three registration lines are
    // dropped.
    heard().clear();

    // Without an item the call removes every registration of the component under that action.
    // Finding two is reported as an error in the message, yet both go and the result is 0.
    std::string printed =
        printed_by([&] { EXPECT_EQ(uicmd::_uicmd_cmd_unregister_action(command, button, UI_ACTION_SELECT), 0); });
    EXPECT_TRUE(holds(printed, "%UIMSG-COMMAND-ERROR, _uicmd_cmd_unregister_action: Multiple registrations of "
                               "component \"b@d\" on command \"run\""))
        << printed;
    // The listener is told once for each item, in the order they were registered. Of the three
    // registrations only the one under activate is left.
    EXPECT_EQ(heard(), (std::vector<std::string>{"run d/b a 0 7", "run d/b b 0 7"}));
    EXPECT_EQ(command->com_count, 1);
    EXPECT_EQ(uicmd::_uicmd_command_find_component(command, button, UI_ACTION_SELECT), nullptr);

    // One that was never there.
    printed = printed_by([&] {
        // Unregistering a component that was never there also returns 0 and changes nothing; the
        // only sign is the message, at info level.
        EXPECT_EQ(uicmd::_uicmd_cmd_unregister_action(command, component("other"), UI_ACTION_ACTIVATE), 0);
    });
    EXPECT_TRUE(holds(printed, "%UIMSG-COMMAND-INFO, _uicmd_cmd_unregister_action: Could not find component "
                               "\"other@d\" on command \"run\""))
        << printed;
    EXPECT_EQ(command->com_count, 1);
}

TEST_F(RegistrationTest, AnItemIsUnregisteredAloneAndQuietly)
{
    ASSERT_EQ(uicmd::_uicmd_cmd_register_item_action(command, button, "a", UI_ACTION_SELECT), 0);
    ASSERT_EQ(uicmd::_uicmd_cmd_register_item_action(command, button, "b", UI_ACTION_SELECT), 0);
    heard().clear();
    const std::string printed = printed_by([&] {
        EXPECT_EQ(_uicmd_cmd_unregister_item_action(command, button, "a", UI_ACTION_SELECT), 0);
        // The second call finds nothing to remove. It still returns 0, prints neither message and
        // does not tell the listener, unlike the call for a whole component, which reports a miss.
        EXPECT_EQ(_uicmd_cmd_unregister_item_action(command, button, "a", UI_ACTION_SELECT), 0);
    });
    EXPECT_FALSE(holds(printed, "Could not find")) << printed;
    EXPECT_FALSE(holds(printed, "Multiple")) << printed;
    EXPECT_EQ(heard(), std::vector<std::string>{"run d/b a 0 7"});
    // The sibling item under the same action keeps its registration.
    EXPECT_NE(uicmd::_uicmd_command_find_component_item(command, button, "b", UI_ACTION_SELECT), nullptr);
}

TEST_F(RegistrationTest, AComponentOfZeroIsRefused)
{
    // A zero component fails when its record is allocated, and the registration reports that in
    // turn, so two messages appear. The count and the listener stay untouched.
    const std::string printed =
        printed_by([&] { EXPECT_EQ(uicmd::_uicmd_cmd_register_action(command, 0, UI_ACTION_ACTIVATE), -1); });
    EXPECT_TRUE(holds(printed, "%UIMSG-COMMAND-ERROR, _uicmd_component_alloc: Null component id")) << printed;
    EXPECT_TRUE(holds(printed, "_uicmd_cmd_register_action: _uiCmdComponent allocation failed")) << printed;
    EXPECT_EQ(command->com_count, 0);
    EXPECT_TRUE(heard().empty());
}

TEST_F(CommandManagerTest, AWalkWithAPaletteHandsOverTheRegistrationsOfItsContext)
{
    uicmd_context* editing = uicmd_define_context("editing");
    uicmd_context* viewing = uicmd_define_context("viewing");
    uicmd_palette_handle first = uicmd_define_palette("first", 0);
    uicmd_palette_handle second = uicmd_define_palette("second", 0);
    uicmd_palette_handle third = uicmd_define_palette("third", 0);
    uicmd_palette_handle loose = uicmd_define_palette("loose", 0);
    // The context "editing" owns two palettes and "viewing" owns one, while "loose" belongs to no
    // context. The cases below depend on this layout.
    ASSERT_EQ(uicmd_define_context_palette(editing, first), 0);
    ASSERT_EQ(uicmd_define_context_palette(editing, second), 0);
    ASSERT_EQ(uicmd_define_context_palette(viewing, third), 0);
    dialog_with({"a", "b", "c", "e", "f"});
    const std::pair<const char*, uicmd_palette_handle> placed[] = {
        {"a", first}, {"b", second}, {"c", third}, {"e", loose}, {"f", nullptr}};
    uicmd_command* command = uicmd_define_command("run");
    for (const auto& [name, palette] : placed) {
        // Each component gets its palette before it is registered; a palette given later reaches
        // existing registrations through _uicmd_move_component_to_palette, as the next test shows.
        ASSERT_EQ(_ui_attr_modify_ptr(component(name), uicmd_palette_id_attr, palette), 0);
        ASSERT_EQ(uicmd::_uicmd_cmd_register_action(command, component(name), UI_ACTION_ACTIVATE), 0);
    }
    // Appends the component's one-letter name, so the resulting string shows both which
    // registrations were handed over and in which order. Answering 1 keeps the walk going.
    auto collect = [](uicmd_command*, uicmd_palette_handle, _uiCmdComponent* registration, void* datum) {
        *static_cast<std::string*>(datum) += _ui_krn_get_name(registration->component);
        return 1;
    };
    struct Case {
        uicmd_palette_handle palette;
        const char* want;
    };
    // A palette without a context takes its own registrations and those of
    // no context.
    const Case cases[] = {{nullptr, "abcef"}, {first, "ab"}, {second, "ab"}, {third, "c"}, {loose, "ef"}};
    for (const Case& c : cases) {
        std::string walked;
        EXPECT_EQ(uicmd::_uicmd_command_enum_components(command, c.palette, collect, &walked), 0);
        EXPECT_EQ(walked, c.want);
    }
    std::string walked;
    // Answering 0 ends the walk after the first registration, and the walk then returns -1, so a
    // caller cannot tell an early stop from a failure by the result. The plain list walk tested
    // below returns 0 in that case.
    auto stop = [](uicmd_command*, uicmd_palette_handle, _uiCmdComponent* registration, void* datum) {
        *static_cast<std::string*>(datum) += _ui_krn_get_name(registration->component);
        return 0;
    };
    EXPECT_EQ(uicmd::_uicmd_command_enum_components(command, first, stop, &walked), -1);
    EXPECT_EQ(walked, "a");
}

TEST_F(CommandManagerTest, AComponentsNewPaletteReachesItsRegistrationsAndAsksForAnUpdate)
{
    uicmd_palette_handle tools = uicmd_define_palette("tools", UICMD_PALETTE_UPDATE_WHEN_ACTIVATED);
    uicmd_command* command = uicmd_define_command("run");
    dialog_with({"b", "other"});
    // Only b holds the command in its own attribute; the other component is registered with the
    // same command but is not moved, so its registration must keep a null palette.
    add_pointer(component("b"), 262, command); // _ActivateCommandID
    ASSERT_EQ(uicmd::_uicmd_cmd_register_action(command, component("b"), UI_ACTION_ACTIVATE), 0);
    ASSERT_EQ(uicmd::_uicmd_cmd_register_action(command, component("other"), UI_ACTION_ACTIVATE), 0);

    EXPECT_EQ(_uicmd_move_component_to_palette(component("b"), tools), 0);
    // The registration holds its own palette pointer, which has to follow when the component
    // moves, or walks by palette would sort the component into the wrong context.
    EXPECT_EQ(uicmd::_uicmd_command_find_component(command, component("b"), UI_ACTION_ACTIVATE)->palette, tools);
    EXPECT_EQ(uicmd::_uicmd_command_find_component(command, component("other"), UI_ACTION_ACTIVATE)->palette,
              nullptr);
    const uicmd_palette* record = _uicmd_lookup_palatte(tools);
    // The palette is inactive and was defined with the flag for updating on activation, so the
    // move just marks that an update is needed.
    EXPECT_EQ(record->active, 0);
    EXPECT_EQ(record->update_needed, 1);
}

TEST_F(CommandManagerTest, AGroupHandsOutItsSubCommandsInListOrder)
{
    uicmd_command* group = uicmd_define_command("group");
    uicmd_command* plain = uicmd_define_command("plain");
    uicmd_command* first = uicmd_define_command("first");
    uicmd_command* second = uicmd_define_command("second");
    uicmd_define_group_member(group, first);
    uicmd_define_group_member(group, second);
    uicmd_command** members = nullptr;
    // The count starts at -1, so the 2 below must have been written by the call.
    int32_t count = -1;
    ASSERT_EQ(_uicmd_command_group_cmd_inquire(group, &members, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(members[0], first);
    EXPECT_EQ(members[1], second);
    // The array is allocated for the caller and has to be freed here; the commands it points to
    // belong to the command table and stay.
    xar_free(&members);
    EXPECT_EQ(::_uicmd_command_is_group(group), 1);
    EXPECT_EQ(::_uicmd_command_is_group(plain), 0);

    // Each case breaks one requirement and leaves the others met, so each has its own message: no
    // command, a command that is not a group, and a group without output addresses.
    struct Case {
        uicmd_command* command;
        bool outputs;
        const char* want;
    };
    const Case cases[] = {{nullptr, true, "Command group is NULL"},
                          {plain, true, "This not command group"},
                          {group, false, "Output arguments is NULL"}};
    for (const Case& c : cases) {
        const std::string printed = printed_by([&] {
            EXPECT_EQ(_uicmd_command_group_cmd_inquire(c.command, c.outputs ? &members : nullptr,
                                                       c.outputs ? &count : nullptr),
                      -1);
        });
        EXPECT_TRUE(holds(printed, std::string("%UIMSG-COMMAND-ERROR, _uicmd_command_group_cmd_inquire: ") + c.want))
            << printed;
    }
}

TEST_F(CommandManagerTest, AReferenceListWalkEndsAtAZeroAndPassesOtherResultsOn)
{
    uicmd_list_node* list = nullptr;
    // The list keeps the addresses it is given, so the array must outlive the list.
    int values[] = {1, 2, 3};
    for (int& value : values)
        ASSERT_EQ(_uicmd_list_add(&list, &value), 0);
    EXPECT_EQ(list_count(list), 3);
    EXPECT_EQ(*static_cast<int*>(_uicmd_list_value(_uicmd_list_next(list))), 2);
    // The function answers the first of its answers that is not consumed.
    struct Case {
        std::vector<int> answers;
        int want;
        int calls;
    };
    // An answer of 0 ends the walk with result 0 after two calls. A 5 is passed on, but a 2 is
    // consumed like a 1: with 2, -1, 1 the walk goes past the 2, meets -1 at the second item and
    // returns it without a third call.
    const Case cases[] = {{{1, 1, 1}, 0, 3}, {{1, 0, 1}, 0, 2}, {{1, 1, 5}, 5, 3}, {{2, -1, 1}, -1, 2}};
    for (const Case& c : cases) {
        // The callback has to convert to a plain function pointer and so cannot capture anything;
        // its answers and its call count travel through the datum pointer instead.
        struct walk {
            const std::vector<int>* answers;
            int calls;
        } state = {&c.answers, 0};
        const std::string printed = printed_by([&] {
            EXPECT_EQ(_uicmd_list_enum(
                          list,
                          [](void*, void* datum) {
                              auto* w = static_cast<walk*>(datum);
                              return (*w->answers)[static_cast<size_t>(w->calls++)];
                          },
                          &state),
                      c.want);
        });
        EXPECT_EQ(state.calls, c.calls);
        // The error message belongs to -1 alone; an early end with 0 and a result of 5 print
        // nothing.
        EXPECT_EQ(holds(printed, "_uicmd_list_enum: error calling function for list item"), c.want == -1) << printed;
    }
    const std::string printed = printed_by([] {
        EXPECT_EQ(_uicmd_list_add(nullptr, nullptr), -1);
        // Asking for the node after null gives null, but it also prints a message under the name
        // of the emptiness check, so a loop should test its node before stepping on.
        EXPECT_EQ(_uicmd_list_next(nullptr), nullptr);
    });
    EXPECT_TRUE(holds(printed, "_uicmd_list_add: NULL passed as address of list head")) << printed;
    EXPECT_TRUE(holds(printed, "_uicmd_list_is_empty: NULL passed as address of list head")) << printed;
    // Clearing also resets the head to null, so the variable does not point at freed nodes. The
    // values are local integers, so only the nodes may be released.
    list_clear(&list);
    EXPECT_EQ(list, nullptr);
}
