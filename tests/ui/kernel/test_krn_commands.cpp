// Commands bound to components over a small command manager: names
// resolved into commands, registration, item commands, updates of a
// sub-tree, the command-update bits; and the kernel's support routines.
#include "ui/kernel/krn_commands.h"

#include <map>
#include <memory>

#include "tests/ui/kernel/component_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/kernel/krn_support.h"
#include "zarevud/rtlcore/xar.h"

namespace {

struct FakeCommand {
    std::string name;
    int32_t priority = 999;
    std::vector<std::pair<db_handle, int32_t>> registrations;
};

struct FakePalette {
    std::string name;
    int context = 0;
};

struct Manager {
    std::map<std::string, std::unique_ptr<FakeCommand>> commands;
    std::map<std::string, std::unique_ptr<FakePalette>> palettes;
    std::vector<std::string> failing_updates;  // components whose update fails
    std::vector<std::string> updated;
    db_handle resource_device = DB_HANDLE_ERROR;
};

Manager& manager()
{
    static Manager instance;
    return instance;
}

FakeCommand* as_command(void* command)
{
    return static_cast<FakeCommand*>(command);
}

FakeCommand* define(const std::string& name)
{
    auto& slot = manager().commands[name];
    slot = std::make_unique<FakeCommand>();
    slot->name = name;
    return slot.get();
}

// The manager's pre-order walk of a sub-tree.
int descend(db_handle root, db_handle* stop, int (*)(db_handle, void*), int (*visitor)(db_handle, void*), void* data)
{
    const int answer = visitor(root, data);
    if (answer == 0 || answer == -1) {
        *stop = root;
        return answer == -1 ? -1 : 0;
    }
    for (db_handle child = db_first_subkey(root); child != DB_HANDLE_ERROR; child = db_next_subkey(root, child)) {
        if (descend(child, stop, nullptr, visitor, data) != 0 || *stop != DB_HANDLE_ERROR)
            return 0;
    }
    return 0;
}

struct CommandTest : ComponentTest {
    void SetUp() override
    {
        ComponentTest::SetUp();
        manager() = Manager{};
        ui_cmd_queries queries{};
        queries.size = sizeof queries;
        queries.command_find = [](const char* name) -> void* {
            const auto found = manager().commands.find(name);
            return found != manager().commands.end() && found->second->priority != -2 ? found->second.get() : nullptr;
        };
        queries.command_alloc_holder = [](const char* name) -> void* {
            return std::string(name) == "broken" ? nullptr : define(name);
        };
        queries.command_get_priority = [](void* command) { return as_command(command)->priority; };
        queries.command_set_priority = [](void* command, int32_t priority) { as_command(command)->priority = priority; };
        queries.command_find_component = [](void* command, db_handle component, int32_t action) -> void* {
            for (auto& registration : as_command(command)->registrations) {
                if (registration == std::pair{component, action})
                    return &registration;
            }
            return nullptr;
        };
        queries.cmd_register_action = [](void* command, db_handle component, int32_t action) {
            as_command(command)->registrations.emplace_back(component, action);
            return 0;
        };
        queries.palette_find = [](const char* name) -> void* {
            const auto found = manager().palettes.find(name);
            return found != manager().palettes.end() ? found->second.get() : nullptr;
        };
        queries.palette_add_command = [](void*, void*) { return 0; };
        queries.command_one_component_update = [](db_handle component, void*, int32_t, void*) {
            const std::string name = _ui_krn_get_name(component);
            manager().updated.push_back(name);
            for (const std::string& failing : manager().failing_updates) {
                if (failing == name)
                    return -1;
            }
            return 0;
        };
        _uicmd_set_queries(&queries);
        ui_res_queries resources{};
        resources.size = sizeof resources;
        resources.mgr_instance_db = [] { return ui_fill_log().instance_root; };
        resources.mgr_resource_device = [](db_handle) { return manager().resource_device; };
        resources.descend = descend;
        _ui_res_set_queries(&resources);
    }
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
            add_value(component, row->name_attribute, reinterpret_cast<intptr_t>(name));
        }
        add_value(component, UI_ATTR_MODAL_OVERRIDE, 0);
        return component;
    }
    void* command_in(db_handle component, int32_t attribute) { return _ui_attr_retrieve_ptr(component, attribute); }
};

constexpr int32_t ACTIVATE_NAME = 261;
constexpr int32_t ACTIVATE_ID = 262;
constexpr int32_t SELECT_NAME = 272;
constexpr int32_t SELECT_ID = 273;
constexpr int32_t ARM_NAME = 296;
constexpr int32_t ARM_ID = 297;
constexpr int32_t NOOP_ID = 299;

} // namespace

TEST_F(CommandTest, ADialogResolvesOnlyItsPalette)
{
    const db_handle empty = make_dialog("empty");
    add_value(empty, UI_ATTR_PALETTE, reinterpret_cast<intptr_t>(""));
    add_pointer(empty, UI_ATTR_PALETTE_ID, nullptr);
    with_names(empty, {{ACTIVATE_NAME, "open"}});
    EXPECT_EQ(krn_fixup_commands(empty), 0);
    EXPECT_EQ(command_in(empty, ACTIVATE_ID), nullptr);
    EXPECT_EQ(_ui_attr_retrieve_ptr(empty, UI_ATTR_PALETTE_ID), nullptr);
    EXPECT_TRUE(manager().commands.empty());

    manager().palettes["tools"] = std::make_unique<FakePalette>();
    const db_handle named = make_dialog("named");
    add_value(named, UI_ATTR_PALETTE, reinterpret_cast<intptr_t>("tools"));
    add_pointer(named, UI_ATTR_PALETTE_ID, nullptr);
    EXPECT_EQ(_ui_krn_fixup_commands(named), 0);
    EXPECT_EQ(_ui_attr_retrieve_ptr(named, UI_ATTR_PALETTE_ID), manager().palettes["tools"].get());

    ASSERT_EQ(_ui_attr_modify_str(named, UI_ATTR_PALETTE, "missing"), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(krn_fixup_commands(named), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Failed to find palette 'missing' on component: named, attribute: Palette"),
              std::string::npos);
}

TEST_F(CommandTest, NamesBecomeHoldersOrKnownCommandsWithTheirPriorities)
{
    const db_handle dialog = make_dialog("d");
    define("known");
    define("later");
    const db_handle button =
        with_names(make_component(dialog, "b", KRN_CLASS_PUSH_BUTTON),
                   {{ACTIVATE_NAME, "fresh"}, {SELECT_NAME, "broken"}, {ARM_NAME, "known"}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(krn_fixup_commands(button), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Failed to find command 'broken' on component: b, attribute: SelectCommand"),
              std::string::npos);
    FakeCommand* fresh = as_command(command_in(button, ACTIVATE_ID));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->name, "fresh");
    EXPECT_EQ(fresh->priority, 999); // a holder's priority stays
    EXPECT_EQ(command_in(button, SELECT_ID), nullptr);
    // The row after the failed one is bound all the same.
    EXPECT_EQ(command_in(button, ARM_ID), manager().commands["known"].get());
    EXPECT_EQ(manager().commands["known"]->priority, 3); // no resource device
    EXPECT_EQ(int_of(button, UI_ATTR_MODAL_OVERRIDE), 3);

    const db_handle resource = make_dialog("resource");
    add_pointer(resource, UI_ATTR_PALETTE_ID, &manager());
    manager().resource_device = resource;
    const db_handle other = with_names(make_component(dialog, "o", KRN_CLASS_PUSH_BUTTON), {{ARM_NAME, "later"}});
    EXPECT_EQ(krn_fixup_commands(other), 0);
    EXPECT_EQ(manager().commands["later"]->priority, 0);
}

TEST_F(CommandTest, RegisteringTwiceRegistersOnceAndTheLookupsAgree)
{
    const db_handle dialog = make_dialog("d");
    const db_handle button = with_names(make_component(dialog, "b", KRN_CLASS_PUSH_BUTTON), {});
    FakeCommand* command = define("run");
    EXPECT_EQ(_ui_krn_register_command(button, command, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(_ui_krn_register_command(button, command, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(command->registrations.size(), 1u);

    ASSERT_EQ(_ui_attr_modify_ptr(button, NOOP_ID, command), 0);
    EXPECT_EQ(_ui_krn_has_command(button), 0);
    EXPECT_EQ(_ui_krn_has_any_command(button), 1);
    EXPECT_EQ(_ui_krn_command_action(button, command), 0);
    EXPECT_EQ(_ui_krn_command_action_of_attr(NOOP_ID), 0);
    EXPECT_EQ(_ui_krn_command_action_of_attr(2), 0);
    ASSERT_EQ(_ui_attr_modify_ptr(button, ARM_ID, command), 0);
    EXPECT_EQ(_ui_krn_has_command(button), 1);
    EXPECT_EQ(_ui_krn_command_action(button, command), UI_ACTION_ARM);
    EXPECT_EQ(_ui_krn_command_for_action(button, UI_ACTION_ARM), command);
    EXPECT_EQ(_ui_krn_command_is_set(button, UI_ACTION_DISARM), 1);
    EXPECT_EQ(_ui_krn_command_is_set(button, UI_ACTION_CLOSE), 0);
    EXPECT_EQ(_ui_krn_action_or_command_is_set(button, UI_ACTION_ARM), 1);
}

TEST_F(CommandTest, ASelectOfAListFindsItsFirstSelectedItemsActivateCommand)
{
    const db_handle dialog = make_dialog("d");
    const db_handle list = with_names(make_component(dialog, "l", KRN_CLASS_LIST), {});
    FakeCommand* item_command = define("item");
    void* items[] = {nullptr, item_command};
    ASSERT_NE(db_add_value(list, UI_ATTR_ITEM_ACTIVATE_COMMAND_ID, DB_TYPE_VOID_ARRAY, items, 2), DB_HANDLE_ERROR);
    const char* selected[] = {"second"};
    ASSERT_NE(db_add_value(list, 72, DB_TYPE_ASCII_ARRAY, selected, 1), DB_HANDLE_ERROR);
    _ui_krn_get_inst_methods(list)->do_operation = [](db_handle, int32_t operation, void* arguments) {
        auto* slots = static_cast<ui_attr_slot*>(arguments);
        if (operation != 2202 || std::string(reinterpret_cast<const char*>(slots[0])) != "second" || slots[1] != 262 ||
            slots[3] != 0)
            return -1;
        *reinterpret_cast<void**>(slots[2]) = manager().commands["item"].get();
        return 0;
    };
    EXPECT_EQ(_ui_krn_command_for_action(list, UI_ACTION_SELECT), item_command);

    std::vector<std::string> walked;
    EXPECT_EQ(_ui_krn_for_each_command(
                  list,
                  [](db_handle, void* command, int32_t action, void* data) {
                      static_cast<std::vector<std::string>*>(data)->push_back(as_command(command)->name + " " +
                                                                               std::to_string(action));
                      return 7;
                  },
                  &walked),
              7);
    EXPECT_EQ(walked, std::vector<std::string>{"item 4"});
}

TEST_F(CommandTest, UpdatingASubTreeStopsAtTheFirstFailingComponent)
{
    const db_handle dialog = make_dialog("d");
    FakeCommand* command = define("run");
    for (const char* name : {"a", "b", "c"}) {
        const db_handle component = with_names(make_component(dialog, name, KRN_CLASS_PUSH_BUTTON), {});
        ASSERT_EQ(_ui_attr_modify_ptr(component, ACTIVATE_ID, command), 0);
    }
    with_names(dialog, {});
    manager().failing_updates = {"b"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_update_commands(dialog), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "_ui_krn_update_component_commands - error updating commands for component <b@d>"),
              std::string::npos);
    EXPECT_EQ(manager().updated, (std::vector<std::string>{"a", "b"}));

    manager().updated.clear();
    EXPECT_EQ(_ui_krn_update_commands(db_subkey_by_name(dialog, "c")), 0); // a leaf alone
    EXPECT_EQ(manager().updated, std::vector<std::string>{"c"});
}

TEST_F(CommandTest, TheCommandUpdateBitsOfAClassWrapAfter32Actions)
{
    const db_handle dialog = make_dialog("d");
    const db_handle tree = make_component(dialog, "t", KRN_CLASS_TREE);
    // Tree's 33rd action (HTMLActivate) shares the bit of its first (Select).
    ASSERT_EQ(_ui_krn_set_action_cmd_update(tree, UI_ACTION_HTML_ACTIVATE, 0), 0);
    EXPECT_EQ(_ui_krn_get_action_cmd_update(tree, UI_ACTION_SELECT), 0);
    EXPECT_EQ(_ui_krn_get_action_cmd_update(tree, UI_ACTION_ACTIVATE), 1);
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
    add_value(button, UI_ATTR_COMP_SET_ID, 0);
    EXPECT_EQ(_ui_krn_in_component_set(button), 0);
    ASSERT_EQ(_ui_attr_modify_int(button, UI_ATTR_COMP_SET_ID, 3), 0);
    EXPECT_EQ(_ui_krn_in_component_set(button), 1);

    auto callback = [](intptr_t, intptr_t) { return 0; };
    ASSERT_EQ(_ui_krn_replace_action_callback(button, UI_ACTION_ARM, callback, 1, 0), 0);
    ASSERT_EQ(_ui_krn_replace_action_callback(button, UI_ACTION_ARM, callback, 2, 0), 0);
    int32_t count = 0;
    intptr_t* data = nullptr;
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

    const int32_t keys[][2] = {{3, 9}, {4, 1}, {3, 1}};
    EXPECT_LT(_ui_trail_class_action_compare(keys[0], keys[1]), 0);
    EXPECT_GT(_ui_trail_class_action_compare(keys[0], keys[2]), 0);
    EXPECT_EQ(_ui_trail_class_action_compare(keys[2], keys[2]), 0);
}

TEST_F(CommandTest, InstallingTakesAPaletteSetsTheComponentAndMirrorsARunningCommand)
{
    static FakePalette device_palette;
    static FakeCommand* running = nullptr;
    ui_cmd_queries queries{};
    queries.size = sizeof queries;
    queries.command_find_component = [](void* command, db_handle component, int32_t action) -> void* {
        for (auto& registration : as_command(command)->registrations) {
            if (registration == std::pair{component, action})
                return &registration;
        }
        return nullptr;
    };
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
    ui_loop_queries loop{};
    loop.size = sizeof loop;
    loop.current_action = [](db_handle*, db_handle*, void** command, void** palette, void**, int32_t*) {
        *command = running;
        *palette = &device_palette;
        return running != nullptr ? 0 : -1;
    };
    _ui_loop_set_queries(&loop);

    const db_handle dialog = make_dialog("d");
    add_pointer(dialog, UI_ATTR_PALETTE_ID, &device_palette);
    const db_handle button = make_component(dialog, "b", KRN_CLASS_PUSH_BUTTON);
    add_pointer(button, UI_ATTR_PALETTE_ID, nullptr);
    _ui_krn_get_inst_methods(button)->pre_callback = [](db_handle, int32_t action) {
        note("pre " + std::to_string(action));
        return 0;
    };
    FakeCommand* command = define("run");
    events().clear();
    // Without a registration the component only takes the palette's values.
    EXPECT_EQ(_ui_krn_install_palette_command(button, command, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(_ui_attr_retrieve_ptr(button, UI_ATTR_PALETTE_ID), &device_palette);
    EXPECT_EQ(events(), (std::vector<std::string>{"add device run", "values run b"}));

    command->registrations.emplace_back(button, UI_ACTION_ACTIVATE);
    running = command;
    events().clear();
    EXPECT_EQ(_ui_krn_install_palette_command(button, command, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(events(), (std::vector<std::string>{"add device run", "values run b", "flag 1", "flag 0",
                                                  "modify from palette run", "pre 4"}));
    running = nullptr;

    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_unregister_command(button, command, UI_ACTION_ACTIVATE), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "_ui_krn_unregister_command - Failed to unregister cmd"),
              std::string::npos);
}

TEST_F(CommandTest, AnItemIsRegisteredOnceAndTakesItsDevicesPalette)
{
    static std::vector<std::string> s_items;
    static int s_palette = 0;
    ui_cmd_queries queries{};
    queries.size = sizeof queries;
    queries.command_find_component_item = [](void*, db_handle, const char* item, int32_t) -> void* {
        for (const std::string& registered : s_items) {
            if (registered == item)
                return &s_palette;
        }
        return nullptr;
    };
    queries.cmd_register_item_action = [](void*, db_handle, const char* item, int32_t action) {
        if (std::string(item) == "refused")
            return -1;
        s_items.emplace_back(item);
        return action == UI_ACTION_ACTIVATE ? 0 : -1;
    };
    queries.palette_add_command = [](void* palette, void*) { return palette == &s_palette ? 0 : -1; };
    _uicmd_set_queries(&queries);
    const db_handle dialog = make_dialog("d");
    add_pointer(dialog, UI_ATTR_PALETTE_ID, &s_palette);
    const db_handle list = make_component(dialog, "l", KRN_CLASS_LIST);
    add_pointer(list, UI_ATTR_PALETTE_ID, nullptr);
    FakeCommand* command = define("open");
    EXPECT_EQ(_ui_krn_register_item_command(list, "first", command, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(_ui_krn_register_item_command(list, "first", command, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(s_items, std::vector<std::string>{"first"});
    EXPECT_EQ(_ui_attr_retrieve_ptr(list, UI_ATTR_PALETTE_ID), &s_palette);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_register_item_command(list, "refused", command, UI_ACTION_ACTIVATE), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("on item 'refused' in component 'l@d' for action 4"),
              std::string::npos);
}
