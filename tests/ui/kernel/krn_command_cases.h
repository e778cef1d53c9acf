// The kernel's commands over a command manager: names resolved into
// commands with their priorities, a dialog's palette, registration of
// components and items, item commands of a selection, the update of a
// sub-tree and the installation in a palette. The cases run over any
// manager a policy type offers:
//   static void start();                   // fills the commands table
//   static void stop();                    // empties the manager
//   static void* define(const char* name); // a command that is no placeholder
//   static void* define_palette(const char* name);
//   static std::string name_of(void* command);
//   static int32_t priority_of(void* command);
//   static int32_t registrations_of(void* command);
//   static bool holds(void* palette, void* command);
//   static bool no_commands();
// Instantiate with INSTANTIATE_TYPED_TEST_SUITE_P(Name, KrnCommandCases, Types).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/kernel/component_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_support.h"

namespace krn_command_cases {

// Attribute ids of the command rows the cases fill.
enum : int32_t {
    // Each name attribute is followed by the one for the command pointer that the fixup stores.
    // The name ids have to agree with the rows of _ui_krn_command_rows: with_names silently drops
    // a name whose attribute matches no row.
    ACTIVATE_NAME = 261,
    ACTIVATE_ID = 262,
    SELECT_NAME = 272,
    SELECT_ID = 273,
    ARM_NAME = 296,
    ARM_ID = 297,
    NOOP_ID = 299,
    SELECTED_NAMES = 72,
};

// What the fake query functions below answer and record. They are lambdas without captures, as
// plain function pointers require, so they reach a test's data through this one object and not
// through the fixture.
struct state {
    db_handle resource_device = DB_HANDLE_ERROR; // what the resource manager says a component came from
    std::vector<std::string> failing_updates;    // components whose update fails
    std::vector<std::string> updated;
    void* running = nullptr;                     // the command of the action being processed
    void* running_palette = nullptr;
};

// One object for the whole program, created on the first call. It outlives each test, so SetUp
// assigns a fresh state.
inline state& cases_state()
{
    static state instance;
    return instance;
}

// The resource manager's pre-order walk of a sub-tree.
inline int descend(db_handle root, db_handle* stop, int (*)(db_handle, void*), int (*visitor)(db_handle, void*),
                   void* data)
{
    // The visitor steers the walk: 0 stops it, -1 stops it as failed, another answer goes on into
    // the children. Both stops leave the key in *stop, which has to be DB_HANDLE_ERROR at the
    // start: with another value the loop below would end after the first child.
    const int answer = visitor(root, data);
    if (answer == 0 || answer == -1) {
        *stop = root;
        // The -1 reaches the direct caller alone. One level up the loop turns it into 0, so a
        // failure deeper down shows in *stop and not in the result.
        return answer == -1 ? -1 : 0;
    }
    for (db_handle child = db_first_subkey(root); child != DB_HANDLE_ERROR; child = db_next_subkey(root, child)) {
        if (descend(child, stop, nullptr, visitor, data) != 0 || *stop != DB_HANDLE_ERROR)
            return 0;
    }
    return 0;
}

} // namespace krn_command_cases

// Manager is the policy type described above. The cases reach the fixture's members through
// this->, because their base class depends on the template parameter.
template <typename Manager>
struct KrnCommandCases : ComponentTest {
    void SetUp() override
    {
        ComponentTest::SetUp();
        // Clears what the test before left, such as a resource device whose database is gone.
        krn_command_cases::cases_state() = krn_command_cases::state{};
        Manager::start();
        ui_res_queries resources{};
        resources.size = sizeof resources;
        resources.mgr_instance_db = [] { return ui_fill_log().instance_root; };
        // The argument is ignored: one device stands for every component. DB_HANDLE_ERROR, the
        // value after SetUp, means that there is none.
        resources.mgr_resource_device = [](db_handle) { return krn_command_cases::cases_state().resource_device; };
        resources.descend = krn_command_cases::descend;
        _ui_res_set_queries(&resources);
    }
    void TearDown() override
    {
        // Both steps come before the base fixture ends the kernel. Without the reset of the loop
        // queries, the function installed by run_command would go on handing out this test's
        // command and palette pointers.
        Manager::stop();
        _ui_loop_set_queries(nullptr);
        ComponentTest::TearDown();
    }
    // Every command row of the component, holding the names given (others
    // empty) and no command.
    db_handle with_names(db_handle component, std::initializer_list<std::pair<int32_t, const char*>> names)
    {
        for (const ui_krn_command_row* row = _ui_krn_command_rows(); row != _ui_krn_command_rows() + UI_KRN_COMMAND_ROWS;
             ++row) {
            add_pointer(component, row->id_attribute, nullptr);
            const char* name = "";
            for (const auto& [attribute, text] : names) {
                if (attribute == row->name_attribute)
                    name = text;
            }
            // The value is the address of the text, passed as an integer. A row without a given
            // name gets "", which the fixup leaves without a command.
            add_value(component, row->name_attribute, reinterpret_cast<intptr_t>(name));
        }
        add_value(component, UI_ATTR_MODAL_OVERRIDE, 0);
        return component;
    }
    static void* command_in(db_handle component, int32_t attribute) { return _ui_attr_retrieve_ptr(component, attribute); }
    // Records the updates of components (the manager's own update is not
    // among these cases), failing those named.
    static void record_updates()
    {
        // The current table is read first and put back with one entry changed, so the entries
        // filled by Manager::start stay in force. Call this after SetUp for that reason.
        ui_cmd_queries table{};
        _uicmd_get_queries(&table);
        table.command_one_component_update = [](db_handle component, void*, int32_t, void*) {
            const std::string name = _ui_krn_get_name(component);
            // Noted before the check for failure, so a component whose update fails is in the list
            // too.
            krn_command_cases::cases_state().updated.push_back(name);
            for (const std::string& failing : krn_command_cases::cases_state().failing_updates) {
                if (failing == name)
                    return -1;
            }
            return 0;
        };
        _uicmd_set_queries(&table);
    }
    // The action being processed runs the command in the palette.
    static void run_command(void* command, void* palette)
    {
        // The lambda below cannot capture the arguments, so they go through the shared state. With
        // a null command current_action answers -1.
        krn_command_cases::cases_state().running = command;
        krn_command_cases::cases_state().running_palette = palette;
        ui_loop_queries loop{};
        loop.size = sizeof loop;
        loop.current_action = [](db_handle*, db_handle*, void** running, void** palette, void**, int32_t*) {
            *running = krn_command_cases::cases_state().running;
            *palette = krn_command_cases::cases_state().running_palette;
            return *running != nullptr ? 0 : -1;
        };
        _ui_loop_set_queries(&loop);
    }
};

TYPED_TEST_SUITE_P(KrnCommandCases);

// On a dialog the fixup resolves the palette name and leaves the command names alone: "open" gets
// no command, not even a placeholder in the manager. An empty palette name is no error, an unknown
// one is.
TYPED_TEST_P(KrnCommandCases, ADialogResolvesOnlyItsPalette)
{
    using namespace krn_command_cases;
    const db_handle empty = this->make_dialog("empty");
    this->add_value(empty, UI_ATTR_PALETTE, reinterpret_cast<intptr_t>(""));
    this->add_pointer(empty, UI_ATTR_PALETTE_ID, nullptr);
    this->with_names(empty, {{ACTIVATE_NAME, "open"}});
    EXPECT_EQ(krn_fixup_commands(empty), 0);
    EXPECT_EQ(this->command_in(empty, ACTIVATE_ID), nullptr);
    EXPECT_EQ(_ui_attr_retrieve_ptr(empty, UI_ATTR_PALETTE_ID), nullptr);
    EXPECT_TRUE(TypeParam::no_commands());

    void* tools = TypeParam::define_palette("tools");
    const db_handle named = this->make_dialog("named");
    this->add_value(named, UI_ATTR_PALETTE, reinterpret_cast<intptr_t>("tools"));
    this->add_pointer(named, UI_ATTR_PALETTE_ID, nullptr);
    EXPECT_EQ(_ui_krn_fixup_commands(named), 0);
    EXPECT_EQ(_ui_attr_retrieve_ptr(named, UI_ATTR_PALETTE_ID), tools);

    ASSERT_EQ(_ui_attr_modify_str(named, UI_ATTR_PALETTE, "missing"), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(krn_fixup_commands(named), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Failed to find palette 'missing' on component: named, attribute: Palette"),
              std::string::npos);
}

// An unknown name gets a new holder, a known one gets the defined command, and an empty one leaves
// the id null. The priority of a known command is then checked without and with a resource device.
TYPED_TEST_P(KrnCommandCases, NamesBecomeHoldersOrKnownCommandsWithTheirPriorities)
{
    using namespace krn_command_cases;
    const db_handle dialog = this->make_dialog("d");
    void* known = TypeParam::define("known");
    void* later = TypeParam::define("later");
    const db_handle button = this->with_names(this->make_component(dialog, "b", KRN_CLASS_PUSH_BUTTON),
                                              {{ACTIVATE_NAME, "fresh"}, {ARM_NAME, "known"}});
    EXPECT_EQ(krn_fixup_commands(button), 0);
    void* fresh = this->command_in(button, ACTIVATE_ID);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(TypeParam::name_of(fresh), "fresh");
    EXPECT_EQ(TypeParam::priority_of(fresh), 999); // a holder's priority stays
    EXPECT_EQ(this->command_in(button, SELECT_ID), nullptr);
    EXPECT_EQ(this->command_in(button, ARM_ID), known);
    EXPECT_EQ(TypeParam::priority_of(known), 3); // no resource device
    EXPECT_EQ(this->int_of(button, UI_ATTR_MODAL_OVERRIDE), 3);

    void* tools = TypeParam::define_palette("tools");
    const db_handle resource = this->make_dialog("resource");
    this->add_pointer(resource, UI_ATTR_PALETTE_ID, tools);
    // From here on the resource device is a dialog with a palette, and the next command found gets
    // priority 0 instead of 3. It is a command not used before, so the earlier 3 cannot carry
    // over.
    cases_state().resource_device = resource;
    const db_handle other =
        this->with_names(this->make_component(dialog, "o", KRN_CLASS_PUSH_BUTTON), {{ARM_NAME, "later"}});
    EXPECT_EQ(krn_fixup_commands(other), 0);
    EXPECT_EQ(TypeParam::priority_of(later), 0);
}

// Registering does not decide what the lookups find. The command is registered for ACTIVATE, yet
// _ui_krn_has_command answers 0 until the test stores it in the id attribute of an action.
TYPED_TEST_P(KrnCommandCases, RegisteringTwiceRegistersOnceAndTheLookupsAgree)
{
    using namespace krn_command_cases;
    const db_handle dialog = this->make_dialog("d");
    const db_handle button = this->with_names(this->make_component(dialog, "b", KRN_CLASS_PUSH_BUTTON), {});
    void* command = TypeParam::define("run");
    EXPECT_EQ(_ui_krn_register_command(button, command, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(_ui_krn_register_command(button, command, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(TypeParam::registrations_of(command), 1);

    ASSERT_EQ(_ui_attr_modify_ptr(button, NOOP_ID, command), 0);
    EXPECT_EQ(_ui_krn_has_command(button), 0);
    EXPECT_EQ(_ui_krn_has_any_command(button), 1);
    EXPECT_EQ(_ui_krn_command_action(button, command), 0);
    EXPECT_EQ(_ui_krn_command_action_of_attr(NOOP_ID), 0);
    EXPECT_EQ(_ui_krn_command_action_of_attr(2), 0);
    ASSERT_EQ(_ui_attr_modify_ptr(button, ARM_ID, command), 0);
    EXPECT_EQ(_ui_krn_has_command(button), 1);
    // The command now sits in two attributes, and the lookup answers with ARM rather than with the
    // 0 of the no-op row.
    EXPECT_EQ(_ui_krn_command_action(button, command), UI_ACTION_ARM);
    EXPECT_EQ(_ui_krn_command_for_action(button, UI_ACTION_ARM), command);
    // With ARM_ID set, DISARM counts as having a command too, while CLOSE does not.
    EXPECT_EQ(_ui_krn_command_is_set(button, UI_ACTION_DISARM), 1);
    EXPECT_EQ(_ui_krn_command_is_set(button, UI_ACTION_CLOSE), 0);
    EXPECT_EQ(_ui_krn_action_or_command_is_set(button, UI_ACTION_ARM), 1);
}

// The list's own rows hold no command, so the answer for SELECT has to come from the selected
// item: its name goes to the class's do_operation, which hands out the item's activate command.
TYPED_TEST_P(KrnCommandCases, ASelectOfAListFindsItsFirstSelectedItemsActivateCommand)
{
    using namespace krn_command_cases;
    const db_handle dialog = this->make_dialog("d");
    const db_handle list = this->with_names(this->make_component(dialog, "l", KRN_CLASS_LIST), {});
    // Static, so that the lambda below can read it without a capture. The initialiser runs once
    // per manager type, hence the separate assignment of the command that each run defines.
    static void* s_item_command = nullptr;
    s_item_command = TypeParam::define("item");
    void* items[] = {nullptr, s_item_command};
    ASSERT_NE(db_add_value(list, UI_ATTR_ITEM_ACTIVATE_COMMAND_ID, DB_TYPE_VOID_ARRAY, items, 2), DB_HANDLE_ERROR);
    const char* selected[] = {"second"};
    ASSERT_NE(db_add_value(list, SELECTED_NAMES, DB_TYPE_ASCII_ARRAY, selected, 1), DB_HANDLE_ERROR);
    _ui_krn_get_inst_methods(list)->do_operation = [](db_handle, int32_t operation, void* arguments) {
        auto* slots = static_cast<ui_attr_slot*>(arguments);
        // The arguments form an attribute list: item name, attribute 262 (ACTIVATE_ID), the
        // address for the answer, and 0 as the end. The operation is compared first, so the slots
        // of another operation are not read.
        if (operation != 2202 || std::string(reinterpret_cast<const char*>(slots[0])) != "second" || slots[1] != 262 ||
            slots[3] != 0)
            return -1;
        *reinterpret_cast<void**>(slots[2]) = s_item_command;
        return 0;
    };
    EXPECT_EQ(_ui_krn_command_for_action(list, UI_ACTION_SELECT), s_item_command);

    std::vector<std::string> walked;
    // The walk reports the item's command with action 4, which is ACTIVATE, although the lookup
    // above asked for SELECT. The visitor's 7 comes back as the result of the walk.
    EXPECT_EQ(_ui_krn_for_each_command(
                  list,
                  [](db_handle, void* command, int32_t action, void* data) {
                      static_cast<std::vector<std::string>*>(data)->push_back(TypeParam::name_of(command) + " " +
                                                                               std::to_string(action));
                      return 7;
                  },
                  &walked),
              7);
    EXPECT_EQ(walked, std::vector<std::string>{"item 4"});
}

TYPED_TEST_P(KrnCommandCases, UpdatingASubTreeStopsAtTheFirstFailingComponent)
{
    using namespace krn_command_cases;
    this->record_updates();
    const db_handle dialog = this->make_dialog("d");
    void* command = TypeParam::define("run");
    for (const char* name : {"a", "b", "c"}) {
        const db_handle component = this->with_names(this->make_component(dialog, name, KRN_CLASS_PUSH_BUTTON), {});
        ASSERT_EQ(_ui_attr_modify_ptr(component, ACTIVATE_ID, command), 0);
    }
    this->with_names(dialog, {});
    cases_state().failing_updates = {"b"};
    testing::internal::CaptureStderr();
    // The answer is 0 although b failed: the failure shows in the message, and c is missing from
    // the updated components.
    EXPECT_EQ(_ui_krn_update_commands(dialog), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "_ui_krn_update_component_commands - error updating commands for component <b@d>"),
              std::string::npos);
    EXPECT_EQ(cases_state().updated, (std::vector<std::string>{"a", "b"}));

    cases_state().updated.clear();
    EXPECT_EQ(_ui_krn_update_commands(db_subkey_by_name(dialog, "c")), 0); // a leaf alone
    EXPECT_EQ(cases_state().updated, std::vector<std::string>{"c"});
}

// The first install gives the button its dialog's palette and puts the command into it. The second
// one finds the command registered and running in that palette, and so also runs the pre-callback.
TYPED_TEST_P(KrnCommandCases, InstallingTakesTheDevicesPaletteAndMirrorsARunningCommand)
{
    using namespace krn_command_cases;
    void* palette = TypeParam::define_palette("device");
    const db_handle dialog = this->make_dialog("d");
    this->add_pointer(dialog, UI_ATTR_PALETTE_ID, palette);
    const db_handle button = this->make_component(dialog, "b", KRN_CLASS_PUSH_BUTTON);
    this->add_pointer(button, UI_ATTR_PALETTE_ID, nullptr);
    _ui_krn_get_inst_methods(button)->pre_callback = [](db_handle, int32_t action) {
        ComponentTest::note("pre " + std::to_string(action));
        return 0;
    };
    void* command = TypeParam::define("run");
    ComponentTest::events().clear();
    // Without a registration the component only takes the palette's values.
    EXPECT_EQ(_ui_krn_install_palette_command(button, command, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(_ui_attr_retrieve_ptr(button, UI_ATTR_PALETTE_ID), palette);
    EXPECT_TRUE(TypeParam::holds(palette, command));
    EXPECT_TRUE(ComponentTest::events().empty());

    ASSERT_EQ(_ui_krn_register_command(button, command, UI_ACTION_ACTIVATE), 0);
    this->run_command(command, palette);
    EXPECT_EQ(_ui_krn_install_palette_command(button, command, UI_ACTION_ACTIVATE), 0);
    // The button's own pre-callback comes first, then the ghost session hears event 13 for b. Both
    // carry action 4, ACTIVATE.
    EXPECT_EQ(ComponentTest::events(), (std::vector<std::string>{"pre 4", "ghost 13 b 4"}));
}

// No separate install follows here: registering the item also gives the list its dialog's palette
// and puts the command into that palette.
TYPED_TEST_P(KrnCommandCases, AnItemIsRegisteredOnceAndTakesItsDevicesPalette)
{
    using namespace krn_command_cases;
    void* palette = TypeParam::define_palette("device");
    const db_handle dialog = this->make_dialog("d");
    this->add_pointer(dialog, UI_ATTR_PALETTE_ID, palette);
    const db_handle list = this->make_component(dialog, "l", KRN_CLASS_LIST);
    this->add_pointer(list, UI_ATTR_PALETTE_ID, nullptr);
    void* command = TypeParam::define("open");
    EXPECT_EQ(_ui_krn_register_item_command(list, "first", command, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(_ui_krn_register_item_command(list, "first", command, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(TypeParam::registrations_of(command), 1);
    EXPECT_EQ(_ui_attr_retrieve_ptr(list, UI_ATTR_PALETTE_ID), palette);
    EXPECT_TRUE(TypeParam::holds(palette, command));
}

// Each TYPED_TEST_P above has to be listed by name. GoogleTest ends the program with an error if
// one is missing.
REGISTER_TYPED_TEST_SUITE_P(KrnCommandCases, ADialogResolvesOnlyItsPalette,
                            NamesBecomeHoldersOrKnownCommandsWithTheirPriorities,
                            RegisteringTwiceRegistersOnceAndTheLookupsAgree,
                            ASelectOfAListFindsItsFirstSelectedItemsActivateCommand,
                            UpdatingASubTreeStopsAtTheFirstFailingComponent,
                            InstallingTakesTheDevicesPaletteAndMirrorsARunningCommand,
                            AnItemIsRegisteredOnceAndTakesItsDevicesPalette);
