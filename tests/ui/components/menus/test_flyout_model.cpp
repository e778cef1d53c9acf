// The FlyOutButton's model at display kind 0 over the ToolBar tests'
// kernel (its tools are the sized boxes of the Label stand-in): the face
// it picks, its size with the arrow part, the one child it takes, the
// sensitivity its group decides, Decorated kept on, ButtonStyle frozen
// once managed, the face item's drawn state it keeps, the face a
// chosen tool becomes, and what the tools in its pop-up are told while
// the pointer moves over them.
#include <string>
#include <vector>

#include "tests/ui/components/buttons/toolbar_fixture.h"
#include "ui/components/menus/flyout.h"
#include "ui/components/menus/internal/flyout_internal.h"
#include "ui/kernel/krn_actions.h"

namespace {

// What a tool was told by the tool bar tracking the pointer: the selection
// on or off with the point inside it.
struct fom_told {
    std::string tool;
    intptr_t on;
    intptr_t x;
    intptr_t y;
    bool operator==(const fom_told&) const = default;
};

std::vector<fom_told>& fom_log()
{
    static std::vector<fom_told> told;
    return told;
}

KrnOperationFn*& fom_box_operation()
{
    static KrnOperationFn* operation = nullptr;
    return operation;
}

// The boxes record the tool-bar selections they are told.
int fom_recording_operation(db_handle box, int32_t operation, void* arguments)
{
    if (operation == comp::OP_TOOLBAR_SELECTION) {
        const auto* slots = static_cast<const ui_attr_slot*>(arguments);
        fom_log().push_back({db_key_name(box), slots[0], slots[0] != 0 ? slots[1] : 0, slots[0] != 0 ? slots[2] : 0});
        return 0;
    }
    return fom_box_operation() != nullptr ? fom_box_operation()(box, operation, arguments) : -1;
}

int fom_recording_boxes(db_handle key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                        ui_krn_inst_methods* methods)
{
    if (layout_fixture::box_methods(key, class_methods, setup_methods, methods) != 0)
        return -1;
    fom_box_operation() = methods->do_operation;
    methods->do_operation = fom_recording_operation;
    return 0;
}

struct FlyOutModelTest : ToolBarTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ToolBarTest::install_kinds(containers, buttons);
        buttons.flyout_get_methods = _ui_flyout_get_methods;
    }
    // The dialog holds Visible, so that a shown one takes its components'
    // actions.
    void install_dialogs(ui_dialogs_services& dialogs) override
    {
        dialogs.dialog_get_methods = [](db_handle key, ui_krn_class_methods* class_methods,
                                        ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods) {
            if (mgr_fixture::dialog_methods(key, class_methods, setup_methods, methods) != 0)
                return -1;
            static const ui_attr_default shown[] = {{comp::ATTR_VISIBLE, 0}, {UI_ATTR_END, 0}};
            return _ui_attr_replace_defaults(key, 1, shown);
        };
    }
    // Device D whose layout holds the FlyOutButton "f" (its resources)
    // with the tool bar "g" of the given items and resources.
    db_handle button(const std::string& items, const std::string& resources, const std::string& own = "")
    {
        const std::string text = "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                                 "l))))\n(Layout l (Components (FlyOutButton f g)) (Resources (.Layout (Grid (Rows 1) "
                                 "(Cols 1) f)) " +
                                 own + "))\n(ToolBar g (Components " + items + ") (Resources (.Style \"" +
                                 style_name + "\") " + resources + "))\n";
        testing::internal::CaptureStderr();
        const db_handle made = _ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        const db_handle found = component("f");
        EXPECT_NE(found, DB_HANDLE_ERROR) << printed;
        return found;
    }
    static std::string three_boxes()
    {
        return "(a.Columns 30) (a.Rows 20) (b.Columns 40) (b.Rows 20) (c.Columns 50) (c.Rows 20)";
    }
    static std::string text(db_handle key, int32_t attribute)
    {
        const char* value = static_cast<const char*>(_ui_attr_retrieve_ptr(key, attribute));
        return value != nullptr ? value : "";
    }
};

// The FlyOutButton over boxes that record the selections they are told.
struct FlyOutTrackingTest : FlyOutModelTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        FlyOutModelTest::install_kinds(containers, buttons);
        buttons.label_get_methods = fom_recording_boxes;
    }
};

} // namespace

TEST_F(FlyOutModelTest, WithoutAFaceTheFirstVisibleToolIsShownBesideTheArrow)
{
    const db_handle flyout = button("(Label a) (Label b) (Label c)", three_boxes() + " (a.Visible False)");
    manage(component("l"));
    const db_handle group = component("g");
    EXPECT_EQ(text(group, flyout::ATTR_ITEM_VISIBLE), "b") << printed;
    // The face's size and the arrow part (the style gives it no size).
    ui_size natural{};
    ui_size least{};
    ASSERT_EQ(_ui_krn_get_size(flyout, &natural, &least), 0);
    EXPECT_EQ(natural.width, 40 + flyout::ARROW_WIDTH);
    EXPECT_EQ(natural.height, 20);
    EXPECT_EQ(flyout::child_tool_bar(flyout), group);
    EXPECT_NE(flyout::popup_tool_bar(flyout), DB_HANDLE_ERROR);
    EXPECT_NE(flyout::popup_tool_bar(flyout), group);
    // Face and arrow part of a 60 by 20 button: the arrow at the right, or
    // at the left with Alignment 0.
    ui_rect face{};
    ui_rect arrow{};
    const ui_rect whole = {0, 0, 60, 20};
    ASSERT_EQ(flyout::layout(flyout, &whole, &face, &arrow, nullptr), 0);
    EXPECT_EQ((std::vector<int32_t>{face.x, face.width, arrow.x, arrow.width}),
              (std::vector<int32_t>{0, 60 - flyout::ARROW_WIDTH, 60 - flyout::ARROW_WIDTH, flyout::ARROW_WIDTH}));
    ASSERT_EQ(_ui_attr_modify_int(flyout, comp::ATTR_ALIGNMENT, 0), 0);
    ASSERT_EQ(flyout::layout(flyout, &whole, &face, &arrow, nullptr), 0);
    EXPECT_EQ((std::vector<int32_t>{face.x, face.width, arrow.x, arrow.width}),
              (std::vector<int32_t>{flyout::ARROW_WIDTH, 60 - flyout::ARROW_WIDTH, 0, flyout::ARROW_WIDTH}));
    const ui_rect negative = {0, 0, -1, 20};
    EXPECT_EQ(flyout::layout(flyout, &negative, &face, &arrow, nullptr), -1);
}

TEST_F(FlyOutModelTest, ItTakesOneToolBarAndRefusesASecond)
{
    const db_handle flyout = button("(Label a)", "(a.Columns 30) (a.Rows 20)");
    manage(component("l"));
    EXPECT_EQ(operate(flyout, comp::OP_ADD_COMPONENT, "h", "ToolBar", 0), -1);
    EXPECT_TRUE(reported("FlyOutButton AddComponent: A child already exists")) << printed;
    EXPECT_EQ(operate(flyout, comp::OP_COPY_COMPONENT, "D", "g", 1, nullptr, "h"), -1);
    EXPECT_TRUE(reported("FlyOutButton CopyComponent: A child already exists")) << printed;
    // Without its tool bar, each wrong argument is named.
    EXPECT_EQ(operate(flyout, comp::OP_DELETE_COMPONENT, "g"), 0) << printed;
    EXPECT_EQ(flyout::child_tool_bar(flyout), DB_HANDLE_ERROR);
    const char* none = nullptr;
    struct Case {
        const char* device;
        const char* source;
        int32_t where;
        const char* name;
        const char* report;
    } cases[] = {
        {none, "a", 1, "h", "FlyOutButton CopyComponent: Source device name is NULL"},
        {"D", none, 1, "h", "FlyOutButton CopyComponent: Source component name is NULL"},
        {"D", "zz", 1, "h", "FlyOutButton CopyComponent: Could not find component named <zz> in device <D>"},
        {"D", "l", 2, "h",
         "FlyOutButton CopyComponent: New component must be inserted before (UI_BEFORE) or after (UI_AFTER) an "
         "existing component"},
        {"D", "l", 1, none, "FlyOutButton CopyComponent: New component name is NULL"},
        {"D", "l", 1, "h", "FlyOutButton CopyComponent: Layout is not a valid component class"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(operate(flyout, comp::OP_COPY_COMPONENT, c.device, c.source, c.where, none, c.name), -1);
        EXPECT_TRUE(reported(c.report)) << printed;
    }
    EXPECT_EQ(operate(flyout, comp::OP_ADD_COMPONENT, none, "ToolBar", 0), -1);
    EXPECT_TRUE(reported("FlyOutButton AddComponent: New component name is NULL")) << printed;
    EXPECT_EQ(operate(flyout, comp::OP_DELETE_COMPONENT, none), -1);
    EXPECT_TRUE(reported("FlyOutButton DeleteComponent: Component name is NULL")) << printed;
    // A new tool bar under the managed button is managed with its face.
    EXPECT_EQ(operate(flyout, comp::OP_ADD_COMPONENT, "h", "ToolBar", 0), 0) << printed;
    const db_handle added = component("h");
    EXPECT_EQ(flyout::child_tool_bar(flyout), added);
    EXPECT_EQ(_ui_krn_is_managed(added), 1);
}

TEST_F(FlyOutModelTest, TheGroupDecidesTheSensitivity)
{
    const db_handle flyout = button("(Label a) (Label b)", "(a.Columns 30) (a.Rows 20) (b.Columns 30) (b.Rows 20)");
    manage(component("l"));
    const db_handle group = component("g");
    EXPECT_EQ(attr(flyout, comp::ATTR_SENSITIVE), 1);
    // Both tools insensitive: the group and the button are.
    ASSERT_EQ(_ui_attr_modify_int(component("a"), comp::ATTR_SENSITIVE, 0), 0);
    ASSERT_EQ(_ui_attr_modify_int(component("b"), comp::ATTR_SENSITIVE, 0), 0);
    testing::internal::CaptureStderr();
    (void)_ui_krn_child_modified(component("b"));
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(attr(group, flyout::ATTR_MENU_SENSITIVE), 0) << printed;
    EXPECT_EQ(attr(flyout, comp::ATTR_SENSITIVE), 0);
    // The application's wish does not override the group.
    EXPECT_EQ(modify_int(flyout, comp::ATTR_SENSITIVE, 1), 0) << printed;
    EXPECT_EQ(attr(flyout, comp::ATTR_SENSITIVE), 0);
    EXPECT_EQ(attr(flyout, flyout::ATTR_MENU_SENSITIVE), 1);
    // A sensitive tool again: the wish holds.
    ASSERT_EQ(_ui_attr_modify_int(component("a"), comp::ATTR_SENSITIVE, 1), 0);
    testing::internal::CaptureStderr();
    (void)_ui_krn_child_modified(component("a"));
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(attr(flyout, comp::ATTR_SENSITIVE), 1) << printed;
    EXPECT_EQ(modify_int(flyout, comp::ATTR_SENSITIVE, 0), 0);
    EXPECT_EQ(attr(flyout, comp::ATTR_SENSITIVE), 0);
}

TEST_F(FlyOutModelTest, DecorationStaysAndTheStyleIsFrozenOnceManaged)
{
    const db_handle flyout = button("(Label a)", "(a.Columns 30) (a.Rows 20)", "(f.Decorated False)");
    EXPECT_EQ(attr(flyout, comp::ATTR_DECORATED), 1) << "set-up turns it on";
    EXPECT_EQ(modify_int(flyout, comp::ATTR_BUTTON_STYLE, 3), 0) << printed;
    manage(component("l"));
    EXPECT_EQ(modify_int(flyout, comp::ATTR_DECORATED, 0), 0);
    EXPECT_EQ(attr(flyout, comp::ATTR_DECORATED), 1);
    EXPECT_EQ(modify_int(flyout, comp::ATTR_BUTTON_STYLE, 2), -1);
    EXPECT_TRUE(reported("Cannot modify ButtonStyle after managing FlyOutButton: f@D")) << printed;
    EXPECT_EQ(attr(flyout, comp::ATTR_BUTTON_STYLE), 3);
    EXPECT_EQ(flyout::arrow_part(flyout), flyout::PART_SPLIT_TOOL_HORZ);
}

TEST_F(FlyOutModelTest, TheFaceStateFoldsHotIntoNormalAndSelectedIntoChecked)
{
    const db_handle flyout = button("(Label a)", "(a.Columns 30) (a.Rows 20)");
    manage(component("l"));
    const struct {
        int32_t written;
        int32_t kept;
    } cases[] = {{1, 0}, {6, 5}, {2, 2}, {5, 5}, {0x81, 0x80}, {0x86, 0x85}, {0x84, 0x84}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(modify_int(flyout, comp::ATTR_DISPLAY_FLAGS, c.written), 0);
        EXPECT_EQ(attr(flyout, comp::ATTR_DISPLAY_FLAGS) & 0xFF, c.kept);
    }
    // The arrow's state from the kept look: checked shows checked, an
    // insensitive checked face the checked-disabled state.
    ASSERT_EQ(_ui_attr_modify_int(flyout, comp::ATTR_DISPLAY_FLAGS, 5), 0);
    EXPECT_EQ(flyout::arrow_state(flyout, false), flyout::STATE_CHECKED);
    EXPECT_EQ(flyout::arrow_state(flyout, true), comp::STATE_SELECTED);
    ASSERT_EQ(_ui_attr_modify_int(flyout, comp::ATTR_SENSITIVE, 0), 0);
    ASSERT_EQ(_ui_attr_modify_int(flyout, comp::ATTR_DISPLAY_FLAGS, 0x85), 0);
    EXPECT_EQ(flyout::arrow_state(flyout, false), flyout::STATE_CHECKED_DISABLED);
    ASSERT_EQ(_ui_attr_modify_int(flyout, comp::ATTR_DISPLAY_FLAGS, 0), 0);
    EXPECT_EQ(flyout::arrow_state(flyout, false), comp::STATE_DISABLED);
}

TEST_F(FlyOutModelTest, AnActivatedToolBecomesTheFaceOnlyWithAutoCopy)
{
    const db_handle flyout = button("(Label a) (Label b) (Label c)", three_boxes());
    manage(component("l"));
    // The dialog shows: its components' actions are taken.
    const db_handle device = _ui_krn_get_device(flyout);
    ASSERT_EQ(_ui_attr_modify_int(device, comp::ATTR_VISIBLE, 1), 0);
    ASSERT_EQ(_ui_attr_modify_int(device, comp::ATTR_MANAGED, 1), 0);
    const db_handle group = component("g");
    ASSERT_EQ(text(group, flyout::ATTR_ITEM_VISIBLE), "a");
    const struct {
        bool auto_copy;
        const char* activated;
        const char* entered;
        const char* face_after_activation;
        const char* face_after_entering;
    } cases[] = {{true, "c", "b", "c", "b"}, {false, "a", "c", "b", "b"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.auto_copy ? "AutoCopy" : "no AutoCopy");
        ASSERT_EQ(_ui_attr_modify_int(flyout, comp::ATTR_AUTO_COPY, c.auto_copy ? 1 : 0), 0);
        ASSERT_EQ(_ui_attr_modify_int(group, flyout::ATTR_LAST_ENTERED_ITEM_ID,
                                      static_cast<int32_t>(component(c.activated))),
                  0);
        // The boxes standing in for the tools answer no activation of their own.
        (void)operate(group, flyout::OP_ACTIVATE_ENTERED);
        EXPECT_EQ(text(group, comp::ATTR_LAST_ENTERED_ITEM), c.activated);
        EXPECT_EQ(text(group, flyout::ATTR_ITEM_VISIBLE), c.face_after_activation) << printed;
        // Entering an item through the menu protocol makes it the face too.
        ASSERT_EQ(_ui_attr_modify_int(group, flyout::ATTR_LAST_ENTERED_ITEM_ID,
                                      static_cast<int32_t>(component(c.entered))),
                  0);
        (void)operate(flyout, flyout::OP_ENTER_ITEM, 0);
        EXPECT_EQ(text(group, flyout::ATTR_ITEM_VISIBLE), c.face_after_entering);
    }
}

// The pop-up's tool bar tracks the pointer over the copies of the tools:
// the tool left is told its selection is off before the tool entered is
// told it is on, with the point inside it; moving within a tool tells
// nothing; an insensitive tool is told nothing (the pointer's help follows
// it instead), and a point off the tools leaves none entered.
TEST_F(FlyOutTrackingTest, TheToolLeftIsToldBeforeTheToolEntered)
{
    const db_handle flyout = button("(Label a) (Label b) (Label c)", three_boxes() + " (b.Sensitive False)");
    manage(component("l"));
    testing::internal::CaptureStderr();
    const int opened = flyout::flyout_popup(flyout, 1, 0);
    printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(opened, 0) << printed;
    const db_handle popup = flyout::popup_tool_bar(flyout);
    const flyout::margins edges = flyout::popup_margins(flyout);
    // The copies in a row: a at 0, b at 30, c at 70, each 20 high.
    std::vector<int32_t> places;
    for (db_handle copy = db_first_subkey(popup); copy != DB_HANDLE_ERROR; copy = db_next_subkey(popup, copy))
        places.push_back(attr(copy, comp::ATTR_X));
    ASSERT_EQ(places, (std::vector<int32_t>{0, 30, 70})) << printed;
    const auto entered = [&] {
        const auto item = static_cast<db_handle>(attr(popup, flyout::ATTR_LAST_ENTERED_ITEM_ID));
        return item == DB_HANDLE_ERROR ? std::string() : std::string(db_key_name(item));
    };
    const struct Step {
        int32_t x;
        int32_t y;
        std::vector<fom_told> told;
        const char* entered;
    } steps[] = {
        {5, 4, {{"a", 1, 5, 4}}, "a"},
        {8, 9, {}, "a"},
        {75, 3, {{"a", 0, 0, 0}, {"c", 1, 5, 3}}, "c"},
        {200, 3, {{"c", 0, 0, 0}}, ""},
        {35, 3, {}, "b"},
        {12, 6, {{"a", 1, 12, 6}}, "a"},
        {-1, -1, {{"a", 0, 0, 0}}, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.x) + ", " + std::to_string(step.y));
        fom_log().clear();
        testing::internal::CaptureStderr();
        (void)flyout::event(flyout, flyout::FLY_MOTION, step.x + edges.left, step.y + edges.top, 0);
        printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fom_log(), step.told) << printed;
        EXPECT_EQ(entered(), step.entered);
    }
    // Closing empties the pop-up and leaves no handle of a copy behind: the
    // slots the copies took are empty, none is entered, and a motion while
    // closed tells nothing.
    const auto slots = [&] {
        std::vector<db_handle> held;
        for (int32_t index = 5; index < 8; ++index)
            held.push_back(_ui_krn_get_sub_component(popup, index));
        return held;
    };
    EXPECT_EQ(_ui_krn_get_sub_comp_copy(_ui_krn_get_sub_component(popup, 6)), component("b"));
    fom_log().clear();
    // (The boxes standing in for the tools report their copies' missing
    // platform parts.)
    testing::internal::CaptureStderr();
    EXPECT_EQ(flyout::flyout_popup(flyout, 0, 0), 0);
    EXPECT_EQ(db_first_subkey(popup), DB_HANDLE_ERROR);
    EXPECT_EQ(slots(), std::vector<db_handle>(3, DB_HANDLE_ERROR));
    EXPECT_EQ(attr(popup, flyout::ATTR_LAST_ENTERED_ITEM_ID), flyout::NO_ITEM);
    (void)flyout::event(flyout, flyout::FLY_MOTION, 5 + edges.left, 4 + edges.top, 0);
    EXPECT_TRUE(fom_log().empty());
    // Opened again, the slots hold the new copies.
    ASSERT_EQ(flyout::flyout_popup(flyout, 1, 0), 0);
    const std::vector<db_handle> refilled = slots();
    EXPECT_EQ((std::vector<db_handle>{_ui_krn_get_sub_comp_copy(refilled[0]), _ui_krn_get_sub_comp_copy(refilled[1]),
                                      _ui_krn_get_sub_comp_copy(refilled[2])}),
              (std::vector<db_handle>{component("a"), component("b"), component("c")}));
    EXPECT_EQ(flyout::flyout_popup(flyout, 0, 0), 0);
    printed = testing::internal::GetCapturedStderr();
}
