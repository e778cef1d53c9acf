// Commands bound to components over a small command manager: the cases
// every manager must pass (krn_command_cases.h, run here over the fake and
// in the commands' tests over the real one), what the kernel does when the
// manager refuses, the order of its calls when it installs a command, the
// command-update bits; and the kernel's support routines.
#include "ui/kernel/krn_commands.h"

#include <algorithm>
#include <map>
#include <memory>

#include "tests/ui/kernel/component_fixture.h"
#include "tests/ui/kernel/krn_command_cases.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/kernel/krn_support.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Runs the kernel's command code against an in-memory manager. One process-wide pair of maps owns
// the fake commands and palettes, and start() empties them and installs a query table whose
// entries cast the kernel's void pointers back to those fakes. The shared typed cases reach the
// same state through FakeManager's static functions, while the tests below also touch the maps
// directly or install a table that logs its calls. A pointer handed out by the maps holds until
// its name is defined again or the maps are reset, so start() has to come before the commands a
// test defines.
struct FakeCommand {
    std::string name;
    int32_t priority = 999;
    std::vector<std::pair<db_handle, int32_t>> registrations;
    std::vector<std::string> items;
};

struct FakePalette {
    std::string name;
    int context = 0;
    std::vector<void*> commands;
};

// Owns the fakes by name. Callers get the raw heap pointers, so assigning a fresh Manager destroys
// the objects behind pointers handed out earlier.
struct Manager {
    std::map<std::string, std::unique_ptr<FakeCommand>> commands;
    std::map<std::string, std::unique_ptr<FakePalette>> palettes;
};

// The query lambdas capture nothing, so this function-local instance is how they share state with
// the tests.
Manager& manager()
{
    static Manager instance;
    return instance;
}

FakeCommand* as_command(void* command)
{
    return static_cast<FakeCommand*>(command);
}

// Defining a name again destroys the earlier command with its registrations and starts over at
// priority 999 with empty lists.
FakeCommand* define(const std::string& name)
{
    auto& slot = manager().commands[name];
    slot = std::make_unique<FakeCommand>();
    slot->name = name;
    return slot.get();
}

// Both component and action have to match: a command registered for a button's action 4 is not
// found for the same button's action 3. The result points into the vector, so it can dangle once
// another registration is added; use it as a found or not-found answer.
void* find_registration(void* command, db_handle component, int32_t action)
{
    for (auto& registration : as_command(command)->registrations) {
        if (registration == std::pair{component, action})
            return &registration;
    }
    return nullptr;
}

// A manager of a few maps that answers what the kernel asks.
struct FakeManager {
    static void start()
    {
        // Clears what an earlier test defined, since the maps outlive a single test.
        manager() = Manager{};
        ui_cmd_queries queries{};
        // Reads the current table first, so entries not replaced below are passed back as they
        // were. The size is set after the read because the read may have written it.
        _uicmd_get_queries(&queries);
        queries.size = sizeof queries;
        queries.command_find = [](const char* name) -> void* {
            const auto found = manager().commands.find(name);
            return found != manager().commands.end() ? found->second.get() : nullptr;
        };
        // "broken" is the one name that cannot be created. It gives null and adds nothing to the
        // map, which lets a test drive the kernel's failure path.
        queries.command_alloc_holder = [](const char* name) -> void* {
            return std::string(name) == "broken" ? nullptr : define(name);
        };
        queries.command_get_priority = [](void* command) { return as_command(command)->priority; };
        queries.command_set_priority = [](void* command, int32_t priority) { as_command(command)->priority = priority; };
        queries.command_find_component = find_registration;
        // Items are matched by text alone. Component and action are ignored, so an item registered
        // for one component is also found for another on the same command.
        queries.command_find_component_item = [](void* command, db_handle, const char* item, int32_t) -> void* {
            for (std::string& registered : as_command(command)->items) {
                if (registered == item)
                    return &registered;
            }
            return nullptr;
        };
        queries.cmd_register_action = [](void* command, db_handle component, int32_t action) {
            as_command(command)->registrations.emplace_back(component, action);
            return 0;
        };
        // The item "refused" fails with -1 before anything is stored, so a later lookup of it
        // still gives null.
        queries.cmd_register_item_action = [](void* command, db_handle, const char* item, int32_t) {
            if (std::string(item) == "refused")
                return -1;
            as_command(command)->items.emplace_back(item);
            return 0;
        };
        queries.palette_find = [](const char* name) -> void* {
            const auto found = manager().palettes.find(name);
            return found != manager().palettes.end() ? found->second.get() : nullptr;
        };
        // Adding a command twice leaves one entry and still reports success.
        queries.palette_add_command = [](void* palette, void* command) {
            auto& commands = static_cast<FakePalette*>(palette)->commands;
            if (std::find(commands.begin(), commands.end(), command) == commands.end())
                commands.push_back(command);
            return 0;
        };
        // Hands out the address of a field inside the palette, which is non-null and different for
        // each palette.
        queries.palette_get_context = [](void* palette) -> void* { return &static_cast<FakePalette*>(palette)->context; };
        queries.palette_update_flag = [](void*) { return 1; };
        // This entry and the next report success without touching the component, so tests over
        // this table see no values arriving from the command or the palette.
        queries.command_set_component_values = [](void*, db_handle) { return 0; };
        queries.modify_comp_from_palette = [](void*, void*, db_handle) { return 0; };
        _uicmd_set_queries(&queries);
    }
    // Empties the maps but leaves the query table installed; its lookups by name then give null.
    static void stop() { manager() = Manager{}; }
    // The leading :: is needed: a plain define would name this member and call itself without end.
    static void* define(const char* name) { return ::define(name); }
    static void* define_palette(const char* name)
    {
        auto& slot = manager().palettes[name];
        slot = std::make_unique<FakePalette>();
        slot->name = name;
        return slot.get();
    }
    static std::string name_of(void* command) { return as_command(command)->name; }
    static int32_t priority_of(void* command) { return as_command(command)->priority; }
    // Counts plain and item registrations together: two actions and one item give 3.
    static int32_t registrations_of(void* command)
    {
        return static_cast<int32_t>(as_command(command)->registrations.size() + as_command(command)->items.size());
    }
    static bool holds(void* palette, void* command)
    {
        const auto& commands = static_cast<FakePalette*>(palette)->commands;
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    }
    static bool no_commands() { return manager().commands.empty(); }
};

using CommandTest = KrnCommandCases<FakeManager>;

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, KrnCommandCases, FakeManager);

// The button names two commands. "broken" is neither in the map nor creatable, so its row fails,
// yet "known" on the next row must still be bound; the -1 therefore means that some row failed,
// not that nothing was done.
TEST_F(CommandTest, ANameTheManagerCannotHoldIsReportedAndTheNextRowsAreBound)
{
    using namespace krn_command_cases;
    const db_handle dialog = make_dialog("d");
    define("known");
    const db_handle button =
        with_names(make_component(dialog, "b", KRN_CLASS_PUSH_BUTTON), {{SELECT_NAME, "broken"}, {ARM_NAME, "known"}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(krn_fixup_commands(button), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Failed to find command 'broken' on component: b, attribute: SelectCommand"),
              std::string::npos);
    EXPECT_EQ(command_in(button, SELECT_ID), nullptr);
    EXPECT_EQ(command_in(button, ARM_ID), manager().commands["known"].get());
}

// An action's bit is its position in the class's list, counted from 0, modulo 32. Position 32
// gives 32 % 32 = 0, the same bit as position 0, so a change to either action shows in the other.
TEST_F(CommandTest, TheCommandUpdateBitsOfAClassWrapAfter32Actions)
{
    const db_handle dialog = make_dialog("d");
    const db_handle tree = make_component(dialog, "t", KRN_CLASS_TREE);
    // Tree's 33rd action (HTMLActivate) shares the bit of its first (Select).
    ASSERT_EQ(_ui_krn_set_action_cmd_update(tree, UI_ACTION_HTML_ACTIVATE, 0), 0);
    EXPECT_EQ(_ui_krn_get_action_cmd_update(tree, UI_ACTION_SELECT), 0);
    // The neighbouring action still reads 1, so clearing the shared bit left the rest of the mask
    // set.
    EXPECT_EQ(_ui_krn_get_action_cmd_update(tree, UI_ACTION_ACTIVATE), 1);
    // The tree has no such action, and both get and set answer -1, which keeps that case apart
    // from a bit that reads 0.
    EXPECT_EQ(_ui_krn_get_action_cmd_update(tree, UI_ACTION_ARM), -1);
    EXPECT_EQ(_ui_krn_set_action_cmd_update(tree, UI_ACTION_ARM, 1), -1);
    ASSERT_EQ(_ui_krn_set_action_cmd_update(tree, UI_ACTION_SELECT, 1), 0);
    EXPECT_EQ(_ui_krn_get_action_cmd_update(tree, UI_ACTION_HTML_ACTIVATE), 1);
}

// ---- Support routines ----

TEST_F(ComponentTest, SupportRoutines)
{
    EXPECT_EQ(_ui_krn_command_attr_for_action(UI_ACTION_ACTIVATE), 262);
    EXPECT_EQ(_ui_krn_command_attr_for_action(UI_ACTION_L_BUTTON_DBL_CLK), 114);
    EXPECT_EQ(_ui_krn_command_attr_for_action(UI_ACTION_CLOSE), 599);

    const db_handle dialog = make_dialog("d");
    const db_handle button = make_component(dialog, "b", KRN_CLASS_PUSH_BUTTON);
    // A set id of 0 counts as being in no set; after the change to 3 the button counts as a
    // member.
    add_value(button, UI_ATTR_COMP_SET_ID, 0);
    EXPECT_EQ(_ui_krn_in_component_set(button), 0);
    ASSERT_EQ(_ui_attr_modify_int(button, UI_ATTR_COMP_SET_ID, 3), 0);
    EXPECT_EQ(_ui_krn_in_component_set(button), 1);

    // The same callback is given twice with data 1 and then 2. Replacing must leave one entry
    // holding 2, where adding would leave two.
    auto callback = [](intptr_t, intptr_t) { return 0; };
    ASSERT_EQ(_ui_krn_replace_action_callback(button, UI_ACTION_ARM, callback, 1, 0), 0);
    ASSERT_EQ(_ui_krn_replace_action_callback(button, UI_ACTION_ARM, callback, 2, 0), 0);
    int32_t count = 0;
    intptr_t* data = nullptr;
    // Null is passed for the outputs that are not wanted. The data array belongs to the caller,
    // hence the xar_free below.
    ASSERT_EQ(_ui_krn_get_action_callbacks(button, UI_ACTION_ARM, &count, nullptr, &data, nullptr), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(data[0], 2);
    xar_free(&data);
    _ui_krn_free_actions(button);

    EXPECT_EQ(_ui_krn_is_public_attr(button, 2), 1);     // Label
    EXPECT_EQ(_ui_krn_is_public_attr(button, 551), 0);   // _ClassId
    const int32_t* children = nullptr;
    EXPECT_GT(_ui_krn_get_child_classes(KRN_CLASS_DIALOG, &children), 0);
    EXPECT_EQ(_ui_krn_get_child_classes(200, &children), -1);

    // The first number decides and the second breaks ties: {3, 9} sorts before {4, 1} because 3 <
    // 4, and after {3, 1} because 9 > 1.
    const int32_t keys[][2] = {{3, 9}, {4, 1}, {3, 1}};
    EXPECT_LT(_ui_trail_class_action_compare(keys[0], keys[1]), 0);
    EXPECT_GT(_ui_trail_class_action_compare(keys[0], keys[2]), 0);
    EXPECT_EQ(_ui_trail_class_action_compare(keys[2], keys[2]), 0);
}

TEST_F(CommandTest, InstallingCallsTheManagerInOrderAndAFailedUnregisterIsReported)
{
    // Static storage lets the captureless lambdas below name this palette.
    static FakePalette device_palette;
    // Starts from a zeroed table instead of the current one, so entries not assigned below are
    // handed over empty.
    ui_cmd_queries queries{};
    queries.size = sizeof queries;
    queries.command_find_component = find_registration;
    queries.palette_add_command = [](void* palette, void* command) {
        note("add " + std::string(palette == &device_palette ? "device" : "other") + " " + as_command(command)->name);
        return 0;
    };
    queries.command_set_component_values = [](void* command, db_handle component) {
        note("values " + as_command(command)->name + " " + _ui_krn_get_name(component));
        return 0;
    };
    queries.palette_update_flag = [](void*) { return 0; };
    queries.palette_find_command = [](void*, int flag) {
        note("flag " + std::to_string(flag));
        return 0;
    };
    queries.modify_comp_from_palette = [](void* command, void*, db_handle) {
        note("modify from palette " + as_command(command)->name);
        return 0;
    };
    queries.palette_get_context = [](void*) -> void* { return &device_palette.context; };
    queries.cmd_unregister_action = [](void*, db_handle, int32_t) { return -1; };
    _uicmd_set_queries(&queries);

    const db_handle dialog = make_dialog("d");
    add_pointer(dialog, UI_ATTR_PALETTE_ID, &device_palette);
    const db_handle button = make_component(dialog, "b", KRN_CLASS_PUSH_BUTTON);
    // The button has no palette of its own; the one above it is the dialog's.
    add_pointer(button, UI_ATTR_PALETTE_ID, nullptr);
    _ui_krn_get_inst_methods(button)->pre_callback = [](db_handle, int32_t action) {
        note("pre " + std::to_string(action));
        return 0;
    };
    FakeCommand* command = define("run");
    // Written straight into the fake, so find_registration already finds the button's action; this
    // table has no entry for registering one.
    command->registrations.emplace_back(button, UI_ACTION_ACTIVATE);
    run_command(command, &device_palette);
    // Drops whatever the setup logged, so the comparison covers the install alone.
    events().clear();
    EXPECT_EQ(_ui_krn_install_palette_command(button, command, UI_ACTION_ACTIVATE), 0);
    // The whole log is compared, so an extra, missing or reordered call fails. The instance's
    // pre-callback comes last, with 4 for the activate action.
    EXPECT_EQ(events(), (std::vector<std::string>{"add device run", "values run b", "flag 1", "flag 0",
                                                  "modify from palette run", "pre 4"}));

    testing::internal::CaptureStderr();
    // The table's unregister entry answers -1, and the kernel must both pass that on and write a
    // message.
    EXPECT_EQ(_ui_krn_unregister_command(button, command, UI_ACTION_ACTIVATE), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "_ui_krn_unregister_command - Failed to unregister cmd"),
              std::string::npos);
}

// The fake refuses this item by its name. The kernel has to return the failure and name the item,
// the component with its dialog ('l@d') and the action in its message.
TEST_F(CommandTest, AnItemTheManagerRefusesIsReported)
{
    void* palette = FakeManager::define_palette("device");
    const db_handle dialog = make_dialog("d");
    add_pointer(dialog, UI_ATTR_PALETTE_ID, palette);
    const db_handle list = make_component(dialog, "l", KRN_CLASS_LIST);
    add_pointer(list, UI_ATTR_PALETTE_ID, nullptr);
    FakeCommand* command = define("open");
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_register_item_command(list, "refused", command, UI_ACTION_ACTIVATE), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("on item 'refused' in component 'l@d' for action 4"),
              std::string::npos);
}
