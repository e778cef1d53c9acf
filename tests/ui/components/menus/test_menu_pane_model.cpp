// The MenuPane kind headless (display kind 0): its class record and
// defaults, the modify guard, inquire, the item operations and the
// a menu without visible items.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/components/buttons/checkbtn.h"
#include "ui/components/menus/internal/menu_pane_internal.h"
#include "ui/components/menus/menu_pane.h"
#include "ui/components/containers/tab.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_input.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Adds the menu, check button and tab kinds to the button fixture and gives the tests one way to
// run a class operation. Results are judged from three sides: the returned number, the text left
// in printed, and the state read back from the database.
struct MenuPaneModelTest : ButtonKindTest {
    // The base installs its kinds first, so the three assignments after it stand whatever the base
    // put in those fields.
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonKindTest::install_kinds(containers, buttons);
        buttons.menu_get_methods = _ui_menu_get_methods;
        buttons.checkbtn_get_methods = _ui_checkbtn_get_methods;
        containers.tab_get_methods = _ui_tab_get_methods;
    }
    // Walks the direct subkeys in database order, so comparing the result checks the order of the
    // items as well as which ones are there. A pane without children gives an empty vector.
    std::vector<std::string> item_names(db_handle pane)
    {
        std::vector<std::string> names;
        for (db_handle child = db_first_subkey(pane); child != DB_HANDLE_ERROR; child = db_next_subkey(pane, child))
            names.emplace_back(db_key_name(child));
        return names;
    }
    // Copies the values out, so a result does not change with the attribute later. A count of zero
    // or less gives an empty vector without touching the pointer; an empty array and a failed
    // retrieve therefore look the same to the caller.
    static std::vector<int32_t> int_array(db_handle component, int32_t attribute)
    {
        const int32_t* values = nullptr;
        const int count = _ui_attr_retrieve(component, attribute, &values);
        return count > 0 ? std::vector<int32_t>(values, values + count) : std::vector<int32_t>{};
    }
    // Takes the slots by value because it extends them. Only the operation itself runs under the
    // stderr capture, and each call replaces printed, so a test must check the text before its
    // next run.
    int run(db_handle component, int32_t operation, std::vector<ui_attr_slot> slots)
    {
        // Zeros close the argument list: a call that gives just {text("A")} still hands the
        // operation readable slots behind it, and an argument left out at the end reads as 0.
        slots.insert(slots.end(), {0, 0, 0});
        testing::internal::CaptureStderr();
        const int result = _ui_krn_class_do_operation(component, operation, slots.data());
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    // Only the address travels in the slot, so the string must outlive the call; the literals used
    // here do.
    static intptr_t text(const char* value) { return reinterpret_cast<intptr_t>(value); }
};

TEST_F(MenuPaneModelTest, ANewMenuStartsFromItsDefaultsWithSixZeroColumnsAndItselfAsPopupAncestor)
{
    const db_handle pane = menu("(PushButton a)");
    ASSERT_NE(_ui_krn_create_instance(pane), -1);
    EXPECT_EQ(int_array(pane, menu::ATTR_MENU_POS), (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
    // The attribute holds a database handle as a 32-bit integer, hence the cast; a new menu names
    // its own handle here.
    EXPECT_EQ(attr(pane, menu::ATTR_POPUP_ANCESTOR), static_cast<int32_t>(pane));
    EXPECT_EQ(attr(pane, menu::ATTR_MENU_SELECTION), -1);
    EXPECT_EQ(attr(pane, menu::ATTR_ACCELERATOR_CODE), 0x1180000);
    EXPECT_EQ(attr(pane, menu::ATTR_VISIBLE_ROWS), 8);
    EXPECT_EQ(attr(pane, menu::ATTR_FOREGROUND), 25);
    EXPECT_EQ(attr(pane, menu::ATTR_BACKGROUND), 24);
    EXPECT_EQ(attr(pane, menu::ATTR_COMMAND_REVNUM), -1);
    EXPECT_EQ(text_attr(pane, menu::ATTR_CURSOR), "UI arrow cursor image");
    // The activated item's rectangle starts empty.
    const auto* rectangle = static_cast<const menu::menu_rectangle*>(_ui_attr_retrieve_ptr(pane, menu::ATTR_RECTANGLE));
    // Stops the test here on null, since the next checks read through the pointer.
    ASSERT_NE(rectangle, nullptr);
    EXPECT_EQ(rectangle->values[0], -32768);
    EXPECT_EQ(rectangle->values[2], 0);
}

// The two guards differ in time: the attachment is refused both before and after managing, while
// the overlay plane is accepted until Managed becomes 1.
TEST_F(MenuPaneModelTest, AttachmentsAreNeverModifiedAndTheOverlayPlaneOnlyBeforeManaging)
{
    const db_handle pane = menu("(PushButton a)");
    EXPECT_EQ(change_int(pane, comp::ATTR_ATTACH_TOP, 1), -1);
    EXPECT_NE(printed.find("Cannot modify AttachTop of a MenuPane"), std::string::npos) << printed;
    // A refused change must also leave the stored value alone, not just answer -1.
    EXPECT_EQ(attr(pane, comp::ATTR_ATTACH_TOP), 0);
    EXPECT_EQ(change_int(pane, menu::ATTR_OVERLAY_PLANE, 0), 0) << printed;
    EXPECT_EQ(attr(pane, menu::ATTR_OVERLAY_PLANE), 0);
    ASSERT_EQ(_ui_attr_modify_int(pane, comp::ATTR_MANAGED, 1), 0);
    EXPECT_EQ(change_int(pane, menu::ATTR_OVERLAY_PLANE, 1), -1);
    EXPECT_NE(printed.find("once it has been managed"), std::string::npos) << printed;
    // Repeated after managing to show that this refusal does not depend on the managed state.
    EXPECT_EQ(change_int(pane, comp::ATTR_ATTACH_TOP, 1), -1);
}

TEST_F(MenuPaneModelTest, TheParentNameOfAMenuWithoutParentIsNull)
{
    const db_handle pane = menu("(PushButton a)");
    // Starts from a non-null dummy that is never dereferenced. Had it started as null, the check
    // below would pass even if the inquire wrote nothing.
    char* name = reinterpret_cast<char*>(1);
    int32_t count = 0;
    EXPECT_EQ(_ui_krn_class_inquire(pane, menu::ATTR_PARENT_NAME, &name, &count), 0);
    EXPECT_EQ(name, nullptr);
}

TEST_F(MenuPaneModelTest, InsertedItemsKeepTheirOrderAndABadPlacementStillInsertsAfterTheReference)
{
    const db_handle pane = menu("(PushButton A) (PushButton B)");
    const char* names[] = {"P", "Q", "R"};
    const intptr_t classes[] = {text("PushButton"), text("PushButton"), text("PushButton")};
    // The slots are placement, reference item, count, names and classes. Placement 0 inserts
    // before the reference, and the three new items keep their array order: A B becomes A P Q R B,
    // not A R Q P B.
    EXPECT_EQ(run(pane, menu::OP_MENU_INSERT_ITEMS, {0, text("B"), 3, reinterpret_cast<intptr_t>(names),
                                                     reinterpret_cast<intptr_t>(classes)}),
              0)
        << printed;
    EXPECT_EQ(item_names(pane), (std::vector<std::string>{"A", "P", "Q", "R", "B"}));

    const char* more[] = {"S"};
    // Placement 5 is reported and answered with -1, yet S still lands directly after A. A caller
    // cannot take -1 from this operation to mean that the menu is unchanged. The count of 1 uses
    // just the first entry of the classes array.
    EXPECT_EQ(run(pane, menu::OP_MENU_INSERT_ITEMS,
                  {5, text("A"), 1, reinterpret_cast<intptr_t>(more), reinterpret_cast<intptr_t>(classes)}),
              -1);
    EXPECT_NE(printed.find("Invalid value for insert <5>"), std::string::npos) << printed;
    EXPECT_EQ(item_names(pane), (std::vector<std::string>{"A", "S", "P", "Q", "R", "B"}));

    // The single-component insert treats the same bad placement differently: it also answers -1
    // but adds nothing, so the six items A S P Q R B remain.
    EXPECT_EQ(run(pane, menu::OP_INSERT_COMPONENT, {5, text("A"), text("T"), text("PushButton")}), -1);
    EXPECT_EQ(item_names(pane).size(), 6u);
}

TEST_F(MenuPaneModelTest, DeletingMovingAndReparentingCheckTheMenusOwnItems)
{
    const db_handle pane = menu("(PushButton A) (PushButton B)");
    // "other" is in the same dialog but not an item of the menu.
    EXPECT_EQ(run(pane, menu::OP_MENU_DEL_ITEM, {text("other")}), -1);
    EXPECT_NE(printed.find("UI_menu_del_item_Op - Failed to destroy component"), std::string::npos) << printed;
    EXPECT_NE(printed.find("DeleteComponent: component named 'other' is not a child of component 'm@D'"), std::string::npos)
        << printed;
    // The refused delete must leave the component alive, not merely report an error.
    EXPECT_NE(component("other"), DB_HANDLE_ERROR);

    EXPECT_EQ(run(pane, comp::OP_MOVE_COMPONENT, {text("A"), 1, text("other")}), -1);
    EXPECT_NE(printed.find("Menu MoveComponent: Could not find component named <other>"), std::string::npos)
        << printed;
    // Placement 1 means after the reference, so moving A after B turns A B into B A.
    EXPECT_EQ(run(pane, comp::OP_MOVE_COMPONENT, {text("A"), 1, text("B")}), 0) << printed;
    EXPECT_EQ(item_names(pane), (std::vector<std::string>{"B", "A"}));

    EXPECT_EQ(run(pane, menu::OP_MENU_DEL_ITEM, {text("A")}), 0) << printed;
    EXPECT_EQ(item_names(pane), (std::vector<std::string>{"B"}));

    // A Layout may be an item; a Tab may not.
    EXPECT_EQ(run(pane, comp::OP_REPARENT_COMPONENT, {text("l")}), 0) << printed;
    // The reparented layout joins behind the existing items.
    EXPECT_EQ(item_names(pane), (std::vector<std::string>{"B", "l"}));
}

// A copy names each wrong argument and leaves the menu as it was; a copy
// of an allowed kind takes its place next to the reference.
TEST_F(MenuPaneModelTest, CopiesNameWhatWasWrongAndTakeTheirPlace)
{
    const db_handle pane = menu("(PushButton A) (PushButton B)");
    const intptr_t none = 0;
    // Each row spoils exactly one argument and keeps the others valid, so the expected report can
    // come from that argument alone. The last row names the menu itself as the source, which
    // exists but is of a class that may not be copied in.
    const struct Case {
        intptr_t device;
        intptr_t source;
        intptr_t where;
        intptr_t name;
        const char* report;
    } cases[] = {
        {none, text("other"), 1, text("C"), "Menu CopyComponent: Source device name is NULL"},
        {text("D"), none, 1, text("C"), "Menu CopyComponent: Source component name is NULL"},
        {text("D"), text("zz"), 1, text("C"), "Menu CopyComponent: Could not find component named <zz> in device <D>"},
        {text("D"), text("other"), 2, text("C"),
         "Menu CopyComponent: New component must be inserted before (UI_BEFORE) or after (UI_AFTER) an existing "
         "component"},
        {text("D"), text("other"), 1, none, "Menu CopyComponent: New component name is NULL"},
        {text("D"), text("m"), 1, text("C"), "Menu CopyComponent: MenuPane is not an allowed component class"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        // The operation takes device, source, placement, reference and new name in that order; the
        // reference is A for every row and sits between the row's where and name.
        EXPECT_EQ(run(pane, comp::OP_COPY_COMPONENT, {c.device, c.source, c.where, text("A"), c.name}), -1);
        EXPECT_NE(printed.find(c.report), std::string::npos) << printed;
        // Checked inside the loop, so every row starts from the same A B.
        EXPECT_EQ(item_names(pane), (std::vector<std::string>{"A", "B"}));
    }
    EXPECT_EQ(run(pane, comp::OP_COPY_COMPONENT, {text("D"), text("other"), 1, text("A"), text("C")}), 0) << printed;
    // Placement 1 puts the copy directly after A, ahead of B, rather than at the end.
    EXPECT_EQ(item_names(pane), (std::vector<std::string>{"A", "C", "B"}));
}

TEST_F(MenuPaneModelTest, AddedItemsTakeTheirLabelAndGeometryRequestsFixTheNextPosting)
{
    const db_handle pane = menu("(PushButton A)");
    // The third slot is the address of a UTF-16 label, which is stored as given, with its
    // ampersand.
    EXPECT_EQ(run(pane, menu::OP_MENU_ADD_ITEM, {text("N"), text("PushButton"), reinterpret_cast<intptr_t>(u"&New")}), 0)
        << printed;
    ASSERT_NE(component("N"), DB_HANDLE_ERROR);
    EXPECT_EQ(wide_attr(component("N"), comp::ATTR_LABEL), u"&New");
    EXPECT_EQ(run(pane, menu::OP_MENU_ADD_ITEM, {text("X"), text("NoSuchKind"), 0}), -1);
    EXPECT_NE(printed.find("MenuAddItem: NoSuchKind is not a valid child type"), std::string::npos) << printed;

    // Given two coordinates, the operation fills the third value with 1; the anchor variant below
    // stores the caller's own third value, here 9.
    EXPECT_EQ(run(pane, menu::OP_SET_COMPONENT_POS, {40, 50}), 0) << printed;
    EXPECT_EQ(int_array(pane, menu::ATTR_MENU_POSITION), (std::vector<int32_t>{40, 50, 1}));
    EXPECT_EQ(run(pane, menu::OP_SET_COMPONENT_ANCHOR_POS, {40, 50, 9}), 0) << printed;
    EXPECT_EQ(int_array(pane, menu::ATTR_MENU_POSITION), (std::vector<int32_t>{40, 50, 9}));

    // Adding fails when no dialog has the name; removing fails when the dialog exists but is not
    // in the list.
    EXPECT_EQ(run(pane, menu::OP_ADD_DIALOG, {text("Nowhere")}), -1);
    EXPECT_EQ(run(pane, menu::OP_REMOVE_DIALOG, {text("D")}), -1);
    EXPECT_EQ(run(pane, menu::OP_ADD_DIALOG, {text("D")}), 0);
    // A second add succeeds without a second entry. The list holds one handle afterwards, so the
    // single remove below empties it.
    EXPECT_EQ(run(pane, menu::OP_ADD_DIALOG, {text("D")}), 0);
    EXPECT_EQ(int_array(pane, menu::ATTR_MENU_MODAL_OVERRIDES),
              (std::vector<int32_t>{static_cast<int32_t>(_ui_krn_get_device(pane))}));
    EXPECT_EQ(run(pane, menu::OP_REMOVE_DIALOG, {text("D")}), 0);
    EXPECT_TRUE(int_array(pane, menu::ATTR_MENU_MODAL_OVERRIDES).empty());
}

TEST_F(MenuPaneModelTest, AMenuWithoutVisibleItemsCannotBePosted)
{
    // The separator is not hidden, yet the menu still counts as having no visible children, so a
    // separator alone is not enough to post it.
    const db_handle pane = menu("(Separator s0) (PushButton a)", "(a.Visible False)");
    // Starts at 1 by 1, so the zeros expected below prove that the measuring wrote the size.
    ui_size size{1, 1};
    testing::internal::CaptureStderr();
    (void)menu::menu_get_component_size(pane, &size, nullptr, false, true);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("No visible children found in menu <"), std::string::npos) << printed;
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
    // The same measuring also leaves the menu insensitive.
    EXPECT_EQ(attr(pane, menu::ATTR_MENU_SENSITIVE), 0);
}

// Only the kinds a menu holds may be reparented into it: a Tab is refused
// with the answer 0 and stays where it was.
TEST_F(MenuPaneModelTest, ATabIsNotReparentedIntoAMenu)
{
    const db_handle pane = menu("(PushButton A)");
    const db_handle layout = component("l");
    const db_handle tab = _ui_krn_create_component(layout, "tabs", text("Tab"));
    ASSERT_NE(tab, DB_HANDLE_ERROR);
    // The answer is 0 although nothing was moved, so the refusal shows only in the printed text
    // and in the unchanged parent.
    EXPECT_EQ(run(pane, comp::OP_REPARENT_COMPONENT, {text("tabs")}), 0);
    EXPECT_NE(printed.find("MenuPane ReparentComponent: Component <tabs@D> of class <Tab> not allowed as child of "
                           "MenuPane <m@D>"),
              std::string::npos)
        << printed;
    EXPECT_EQ(db_parent_key(tab), layout);
    EXPECT_EQ(item_names(pane), (std::vector<std::string>{"A"}));
}

// A position request fixes the next posting of a pop-up menu only; the
// menu that another kind shows (its _Parent that kind) leaves the request
// to the superclass.
TEST_F(MenuPaneModelTest, APositionFixesTheNextPostingOfAPopUpMenuOnly)
{
    const db_handle pane = menu("(PushButton A)");
    // Makes the button the menu's parent, which turns the pane into a menu shown by another kind.
    ASSERT_EQ(_ui_attr_modify_int(pane, comp::ATTR_PARENT, static_cast<int32_t>(component("other"))), 0);
    (void)run(pane, menu::OP_SET_COMPONENT_POS, {40, 50});
    EXPECT_TRUE(int_array(pane, menu::ATTR_MENU_POSITION).empty()) << printed;
    // A menu that is its own parent counts as a pop-up, so the same request now stores the
    // position, with 1 as the third value.
    ASSERT_EQ(_ui_attr_modify_int(pane, comp::ATTR_PARENT, static_cast<int32_t>(pane)), 0);
    EXPECT_EQ(run(pane, menu::OP_SET_COMPONENT_POS, {40, 50}), 0) << printed;
    EXPECT_EQ(int_array(pane, menu::ATTR_MENU_POSITION), (std::vector<int32_t>{40, 50, 1}));
}

// The callback is a plain function, so its count lives in a function-local static. That count
// outlasts a test, which is why the test resets it.
int& menu_model_notices()
{
    static int count = 0;
    return count;
}

int menu_model_count_notice(intptr_t, intptr_t)
{
    ++menu_model_notices();
    return 0;
}

// With a callback for the menu-sensitivity notification, an item's change
// recomputes whether the menu has anything to choose: a Label never counts;
// the notification comes only when the answer changes.
TEST_F(MenuPaneModelTest, AnItemsChangeOfSensitivityNotifiesTheMenuWhenItsOwnSensitivityChanges)
{
    const db_handle pane = menu("(Label t) (PushButton a) (PushButton b)");
    // The notification is none of the class's named actions: the kinds that
    // show the menu register it on the class list directly.
    ASSERT_EQ(_ui_krn_class_add_action(pane, menu::UI_ACTION_MENU_SENSITIVITY, menu_model_count_notice, 0, 0), 0);
    // Reset before b is hidden: the first step's expected total of 1 therefore also shows that
    // hiding b sent no notification, a being still available.
    menu_model_notices() = 0;
    // Hidden, b counts for nothing.
    ASSERT_EQ(_ui_attr_modify_int(component("b"), comp::ATTR_VISIBLE, 0), 0);
    // The steps build on each other and notices is a running total. Turning a off and on flips the
    // answer twice, giving 1 and then 2; the two changes of b leave the answer at 1 and the total
    // at 2.
    const struct Step {
        const char* item;
        int32_t value;
        int32_t sensitive;
        int notices;
    } steps[] = {
        {"a", 0, 0, 1}, // only the Label and the hidden b are left
        {"a", 1, 1, 2},
        {"b", 0, 1, 2}, // a still counts
        {"b", 1, 1, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.item) + ".Sensitive=" + std::to_string(step.value));
        ASSERT_EQ(change_int(component(step.item), comp::ATTR_SENSITIVE, step.value), 0) << printed;
        EXPECT_EQ(_ui_attr_retrieve_int(pane, menu::ATTR_MENU_SENSITIVE), step.sensitive);
        EXPECT_EQ(menu_model_notices(), step.notices);
    }
}

// The palette the command batch puts aside and gives back, and how often
// a batch ended.
struct MenuModelBatch {
    int updates = 0;
    // Every pointer passed to the palette setter, in call order and with nulls kept; the entries
    // are not owned.
    std::vector<void*> palettes;
};

// Static for the same reason as the notice count: the query functions below are lambdas without
// captures and can reach only static state.
MenuModelBatch& menu_model_batch()
{
    static MenuModelBatch batch;
    return batch;
}

// UI_update_components_Op updates the items' commands as one batch, with
// the default palette put aside meanwhile; it does nothing while the
// menu's _CommandRevnum is the current revision, and does not store the
// revision itself, so that every call updates again until a measuring does.
TEST_F(MenuPaneModelTest, UpdatingTheComponentsRunsOneBatchUnlessTheMenuHoldsTheCurrentRevision)
{
    // Static so that the captureless lambda can name it. Only its address matters, as a
    // recognisable palette pointer.
    static int s_palette = 0;
    ui_cmd_queries commands{};
    commands.size = sizeof commands;
    commands.command_one_component_update_end = [] {
        ++menu_model_batch().updates;
        return 1;
    };
    commands.get_default_palette = [] { return static_cast<void*>(&s_palette); };
    commands.set_default_palette = [](void* palette) { menu_model_batch().palettes.push_back(palette); };
    _uicmd_set_queries(&commands);
    menu_model_batch() = {};
    const db_handle pane = menu("(PushButton A) (PushButton B)");
    const int32_t current = _ui_command_update_revnum();
    // The menu starts at revision -1. Were the current revision also -1, the operation would find
    // nothing to do and the counts below would not hold.
    ASSERT_NE(current, -1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(run(pane, menu::OP_UPDATE_COMPONENTS, {}), 0) << printed;
        EXPECT_EQ(attr(pane, menu::ATTR_COMMAND_REVNUM), -1);
    }
    EXPECT_EQ(menu_model_batch().updates, 2);
    // Each batch sets null first and then gives back the palette it had fetched, so two rounds
    // leave four entries in this order.
    EXPECT_EQ(menu_model_batch().palettes, (std::vector<void*>{nullptr, &s_palette, nullptr, &s_palette}));
    // Stores the revision by hand, as a measuring would; the next call still answers 0 but the
    // batch count stays at 2.
    ASSERT_EQ(_ui_attr_modify_int(pane, menu::ATTR_COMMAND_REVNUM, current), 0);
    EXPECT_EQ(run(pane, menu::OP_UPDATE_COMPONENTS, {}), 0) << printed;
    EXPECT_EQ(menu_model_batch().updates, 2);
    _uicmd_set_queries(nullptr);
}

} // namespace
