// Geometry and management: resizing and repositioning with their slots and
// shadows, managing with natural sizes and size groups, unmanaging,
// notifications, availability, cursors and start locations.
#include <map>

#include "tests/ui/kernel/settings_fixture.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_class_parts.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/svc_dialogs.h"

namespace {

// Drives the kernel's geometry calls on components built from bare attributes, then checks return
// values, stored attributes, stderr text and the order in which class slots run. Tests replace
// function pointers in the instance method tables with recorders, which append to the shared call
// list below. Natural sizes and group widths sit in two more shared maps, and the fixture empties
// all three before each test. The recorders share one result code, which a test sets to -1 to play
// a failing slot.
std::vector<std::string>& slot_calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Natural sizes by component name. natural_size reads them with operator[], so a name without an
// entry yields a value-initialised size and gains an entry.
std::map<std::string, ui_size>& natural_sizes()
{
    static std::map<std::string, ui_size> sizes;
    return sizes;
}

// Widest width offered so far for each group number, kept by the group_width service in SetUp. A
// new group starts at 0.
std::map<int32_t, int32_t>& group_widths()
{
    static std::map<int32_t, int32_t> widths;
    return widths;
}

struct GeometryTest : SettingsTest {
    // The instance tables of the classes a test changes, put back afterwards.
    std::vector<std::pair<ui_krn_inst_methods*, ui_krn_inst_methods>> saved;
    // Static because slots are plain function pointers without a fixture object to read from. 0
    // plays success and -1 failure.
    static int s_slot_result;

    void SetUp() override
    {
        // The base is set up first and torn down last, so the steps here run within its lifetime.
        SettingsTest::SetUp();
        // These containers are function-local statics that outlive a test, so what an earlier test
        // recorded has to be dropped here.
        slot_calls().clear();
        natural_sizes().clear();
        group_widths().clear();
        s_slot_result = 0;
        // Value-initialised, so the services that are not assigned below stay null.
        ui_dialogs_services dialogs{};
        dialogs.size = sizeof dialogs;
        // The answer for a group never shrinks within a test: offers of 50, 80 and 50 return 50,
        // 80 and 80.
        dialogs.group_width = [](db_handle, int32_t group, int32_t width) {
            int32_t& widest = group_widths()[group];
            widest = std::max(widest, width);
            return widest;
        };
        // Heights come back unchanged, so a group in these tests affects widths only.
        dialogs.group_height = [](db_handle, int32_t, int32_t height) { return height; };
        _ui_krn_set_dialogs_services(&dialogs);
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NONE);
        _ui_krn_free_start_locations();
    }
    void TearDown() override
    {
        for (auto& [methods, copy] : saved)
            *methods = copy;
        _ui_krn_free_start_locations();
        SettingsTest::TearDown();
    }

    // The class's own table, saved for TearDown.
    ui_krn_inst_methods* methods_of(db_handle component)
    {
        ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(component);
        // A null table is returned without being saved. Tests write through the result at once, so
        // they may pass only components whose class has a table.
        if (methods != nullptr)
            saved.emplace_back(methods, *methods);
        return methods;
    }

    // A realised, unplaced component with every geometry attribute.
    db_handle sized(db_handle parent, const char* name, int32_t class_id)
    {
        const db_handle component = make_component(parent, name, class_id);
        // -1 stands for not yet computed. As the tests read them, 82 and 83 hold the natural width
        // and height and 192 the minimum width.
        const int32_t unset[] = {82, 83, 192, 193};
        for (int32_t attribute : unset)
            add_value(component, attribute, -1);
        // 70 and 71 are the present width and height, 789 the x position, and 784 tells whether
        // the component has been resized. It starts at 0, which decides how a first reposition
        // behaves.
        add_value(component, 70, 0);
        add_value(component, 71, 0);
        add_value(component, 789, UI_UNPLACED);
        add_value(component, 790, UI_UNPLACED);
        add_value(component, 784, 0);
        // Static because the attribute stores its address, which must stay valid after this
        // function returns. A non-null pointer here is what makes the component count as realised.
        static ui_class_parts parts{};
        add_pointer(component, UI_ATTR_CLASS_PARTS, &parts);
        return component;
    }

    // Static, so the free recorder functions and the lambdas that capture nothing can call it.
    static std::string name_of(db_handle component) { return _ui_krn_get_name(component); }
};

int GeometryTest::s_slot_result = 0;

// Resize slot that logs the name, the rectangle it was given and attribute 70 as stored at that
// moment. A log ending in "seen 70" for a rectangle 70 wide proves that the new width is written
// before the slot runs.
int recording_resize(db_handle component, const ui_rect* r)
{
    slot_calls().push_back("resize " + GeometryTest::name_of(component) + " " + std::to_string(r->x) + "," +
                           std::to_string(r->y) + " " + std::to_string(r->width) + "x" + std::to_string(r->height) +
                           " seen " + std::to_string(_ui_attr_retrieve_int(component, 70)));
    return GeometryTest::s_slot_result;
}

// Logs under a different word than recording_resize, which lets a test tell which of the two slots
// a move went through.
int recording_reposition(db_handle component, const ui_point* p)
{
    slot_calls().push_back("reposition " + GeometryTest::name_of(component) + " " + std::to_string(p->x) + "," +
                           std::to_string(p->y));
    return GeometryTest::s_slot_result;
}

// Size slot that reports a minimum equal to the natural size, the case in which a group's widening
// raises the minimum too. Both outputs may be the same object, as one caller below does, because
// the second assignment then copies it onto itself.
int natural_size(db_handle component, ui_size* natural, ui_size* minimum)
{
    *natural = natural_sizes()[GeometryTest::name_of(component)];
    *minimum = *natural;
    return 0;
}

} // namespace

// The kernel compares the wanted rectangle with the stored one and, when they match, leaves out
// the slot of a push button but still calls that of a layout.
TEST_F(GeometryTest, ResizingToThePresentGeometrySkipsOnlyNonContainers)
{
    const db_handle dialog = make_dialog("d");
    const db_handle button = sized(dialog, "button", KRN_CLASS_PUSH_BUTTON);
    const db_handle layout = sized(dialog, "layout", KRN_CLASS_LAYOUT);
    methods_of(button)->resize = recording_resize;
    methods_of(layout)->resize = recording_resize;
    const ui_rect place = {5, 6, 70, 20};
    EXPECT_EQ(_ui_krn_resize(button, &place), 0);
    EXPECT_EQ(_ui_krn_resize(layout, &place), 0);
    EXPECT_EQ(int_of(button, 784), 1);
    EXPECT_EQ(int_of(button, 789), 5);
    // Same rectangle as before: the button's call succeeds without reaching its slot, so of these
    // two calls only the layout's adds a line to the log.
    EXPECT_EQ(_ui_krn_resize(button, &place), 0);
    EXPECT_EQ(_ui_krn_resize(layout, &place), 0);
    // The slot reads the new geometry from the component.
    EXPECT_EQ(slot_calls(), (std::vector<std::string>{"resize button 5,6 70x20 seen 70", "resize layout 5,6 70x20 seen 70",
                                                      "resize layout 5,6 70x20 seen 70"}));
    // The failing slot is tried with a width of 71 instead of 70. With the old rectangle the
    // button's call would be skipped and return 0.
    s_slot_result = -1;
    testing::internal::CaptureStderr();
    const ui_rect other = {5, 6, 71, 20};
    EXPECT_EQ(_ui_krn_resize(button, &other), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("_ui_krn_resize - failed to resize component"),
              std::string::npos);
}

// With attribute 137 at 0 a resize still succeeds but leaves a warning on stderr; with 137 back at
// 1 the warning is gone.
TEST_F(GeometryTest, ResizingWithRedrawOffIsReported)
{
    const db_handle dialog = make_dialog("d");
    const db_handle button = sized(dialog, "button", KRN_CLASS_PUSH_BUTTON);
    add_value(button, 137, 0);
    const ui_rect place = {1, 2, 3, 4};
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_resize(button, &place), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("' is being resized when UI_redraw_Attr = FALSE"),
              std::string::npos);
    ASSERT_EQ(_ui_attr_modify_int(button, 137, 1), 0);
    testing::internal::CaptureStderr();
    // One taller than the last rectangle, so this resize is not skipped as unchanged and the
    // missing warning is due to attribute 137 alone.
    const ui_rect next = {1, 2, 3, 5};
    EXPECT_EQ(_ui_krn_resize(button, &next), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("UI_redraw_Attr = FALSE"), std::string::npos);
}

// Three moves take three paths. The first finds 784 at 0 and goes through the resize slot, the
// second finds the place unchanged and runs no slot, and the third, at x 31, reaches the
// reposition slot.
TEST_F(GeometryTest, RepositioningBeforeAnyResizeResizesAtTheNewPlace)
{
    const db_handle dialog = make_dialog("d");
    const db_handle button = sized(dialog, "button", KRN_CLASS_PUSH_BUTTON);
    methods_of(button)->resize = recording_resize;
    methods_of(button)->reposition = recording_reposition;
    // No resize has run yet, so the size is stored by hand. The 40x12 in the expected log is taken
    // from these two attributes.
    ASSERT_EQ(_ui_attr_modify_int(button, 70, 40), 0);
    ASSERT_EQ(_ui_attr_modify_int(button, 71, 12), 0);
    const ui_point place = {30, 40};
    EXPECT_EQ(_ui_krn_reposition(button, &place), 0);
    EXPECT_EQ(_ui_krn_reposition(button, &place), 0); // already there
    const ui_point next = {31, 40};
    EXPECT_EQ(_ui_krn_reposition(button, &next), 0);
    EXPECT_EQ(slot_calls(), (std::vector<std::string>{"resize button 30,40 40x12 seen 40", "reposition button 31,40"}));
    EXPECT_EQ(int_of(button, 789), 31);

    // An unrealised component is not moved.
    const db_handle plain = make_component(dialog, "plain", KRN_CLASS_LABEL);
    // The null class parts pointer is what makes this component unrealised. The call then answers
    // 0, not an error.
    add_pointer(plain, UI_ATTR_CLASS_PARTS, nullptr);
    EXPECT_EQ(_ui_krn_reposition(plain, &place), 0);
}

TEST_F(GeometryTest, AShadowFollowsAndItsFailureIsOnlyReported)
{
    const db_handle dialog = make_dialog("d");
    const db_handle button = sized(dialog, "button", KRN_CLASS_PUSH_BUTTON);
    const db_handle shadow = sized(dialog, "shadow", KRN_CLASS_SHADOW);
    // Attribute 146 holds the shadow's handle. Through it a resize of the button reaches the
    // shadow, whose x becomes 7 without a call of its own.
    add_value(button, 146, static_cast<intptr_t>(shadow));
    methods_of(shadow)->resize = recording_resize;
    const ui_rect place = {7, 8, 9, 10};
    EXPECT_EQ(_ui_krn_resize(button, &place), 0);
    EXPECT_EQ(int_of(shadow, 789), 7);
    s_slot_result = -1;
    testing::internal::CaptureStderr();
    // The height goes from 10 to 11 so that the button is not skipped. Only the shadow's class has
    // the recorder, so the -1 comes from the shadow while the button's own resize succeeds.
    const ui_rect next = {7, 8, 9, 11};
    EXPECT_EQ(_ui_krn_resize(button, &next), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("failed to resize shadow"), std::string::npos);
}

TEST_F(GeometryTest, AWidthGroupGivesEveryMemberTheWidestNaturalWidth)
{
    const db_handle dialog = make_dialog("d");
    const db_handle small = sized(dialog, "small", KRN_CLASS_PUSH_BUTTON);
    const db_handle wide = sized(dialog, "wide", KRN_CLASS_PUSH_BUTTON);
    // Setting the slot once serves both buttons, since the table belongs to the class they share.
    methods_of(small)->get_size = natural_size;
    natural_sizes()["small"] = {50, 20};
    natural_sizes()["wide"] = {80, 20};
    for (db_handle button : {small, wide}) {
        // Attribute 188 carries the group number and must match the 1 passed to
        // _ui_krn_dialog_group_width below.
        add_value(button, 188, 1);
        // Creation offers each member's natural size to its groups.
        ui_size natural{};
        (void)natural_size(button, &natural, &natural);
        (void)_ui_krn_dialog_group_width(button, 1, natural.width);
    }
    // The narrower button is managed first on purpose of the check: it already gets 80, because
    // both widths were offered to the group before either button was managed.
    EXPECT_EQ(_ui_krn_manage(small), 1);
    EXPECT_EQ(_ui_krn_manage(wide), 1);
    for (db_handle button : {small, wide}) {
        EXPECT_EQ(int_of(button, 70), 80) << name_of(button);
        EXPECT_EQ(int_of(button, 82), 80) << name_of(button);
        EXPECT_EQ(int_of(button, 192), 80) << name_of(button); // the minimum equal to it grew too
        EXPECT_EQ(int_of(button, 83), 20) << name_of(button);
        EXPECT_EQ(_ui_krn_is_managed(button), 1);
    }
    ui_size natural{};
    ui_size minimum{};
    // The group also shapes the size query: the slot gives 50 for this button, and the answer is
    // 80.
    EXPECT_EQ(_ui_krn_get_size(small, &natural, &minimum), 0);
    EXPECT_EQ(natural.width, 80);
}

// Managing and unmanaging answer 1 on success. Unmanaging also takes the x position back to
// UI_UNPLACED and the resized mark back to 0, so the component must be placed anew.
TEST_F(GeometryTest, ManagingRunsTheNotificationsAndUnmanagingClearsThePlace)
{
    const db_handle dialog = make_dialog("d");
    const db_handle button = sized(dialog, "button", KRN_CLASS_PUSH_BUTTON);
    EXPECT_EQ(_ui_krn_is_managed(button), 0); // natural width not computed
    ui_krn_inst_methods* methods = methods_of(button);
    // A null size slot is allowed: managing still answers 1 and runs the manage slot.
    methods->get_size = nullptr;
    methods->manage = [](db_handle component) {
        slot_calls().push_back("manage " + GeometryTest::name_of(component));
        return 0;
    };
    methods->unmanage = [](db_handle component) {
        slot_calls().push_back("unmanage " + GeometryTest::name_of(component));
        return GeometryTest::s_slot_result;
    };
    EXPECT_EQ(_ui_krn_manage(button), 1);
    const ui_rect place = {1, 1, 10, 10};
    ASSERT_EQ(_ui_krn_resize(button, &place), 0);
    EXPECT_EQ(_ui_krn_is_resized(button), 1);
    EXPECT_EQ(_ui_krn_unmanage(button), 1);
    EXPECT_EQ(int_of(button, 789), UI_UNPLACED);
    EXPECT_EQ(int_of(button, 784), 0);
    // A failing slot turns the answer from 1 to 0. The slot has run all the same, which accounts
    // for the second unmanage entry in the log.
    s_slot_result = -1;
    EXPECT_EQ(_ui_krn_unmanage(button), 0);
    EXPECT_EQ(slot_calls(), (std::vector<std::string>{"manage button", "unmanage button", "unmanage button"}));

    // Without a class the component counts as managed and unmanaged.
    const db_handle classless = db_add_subkey(dialog, "classless", DB_KEYCLASS_PLAIN);
    // The missing method table is reported on stderr, yet both calls still answer 1.
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_manage(classless), 1);
    EXPECT_EQ(_ui_krn_unmanage(classless), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("failed to get instance methods from component"),
              std::string::npos);
    // The error handle gives -1, a third answer beside 0 and 1. A caller that tests the result as
    // a plain truth value would take it for managed.
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_is_managed(DB_HANDLE_ERROR), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("component is DB_HANDLE_ERROR"), std::string::npos);
}

TEST_F(GeometryTest, SubTreesAreManagedChildrenFirstAndResetToUnsized)
{
    const db_handle dialog = make_dialog("d");
    add_value(dialog, 787, 0);
    const db_handle layout = sized(dialog, "layout", KRN_CLASS_LAYOUT);
    const db_handle first = sized(layout, "first", KRN_CLASS_PUSH_BUTTON);
    const db_handle second = sized(layout, "second", KRN_CLASS_LABEL);
    // The three components have three different classes, so the slot must be set in each table.
    for (db_handle component : {layout, first, second}) {
        ui_krn_inst_methods* methods = methods_of(component);
        // Captures nothing, so it converts to a plain function pointer; its own component
        // parameter hides the loop variable.
        methods->get_size = [](db_handle component, ui_size* natural, ui_size* minimum) {
            slot_calls().push_back("size " + GeometryTest::name_of(component));
            *natural = {10, 10};
            *minimum = {UI_UNPLACED, UI_UNPLACED};
            return 0;
        };
    }
    static ui_class_parts parts{};
    ASSERT_EQ(_ui_attr_modify_ptr(dialog, 787, &parts), 0);
    methods_of(dialog)->get_size = nullptr;
    EXPECT_EQ(_ui_krn_manage_sub_tree(layout), 0);
    // The children are sized in the order they were added and the layout last, so the parent's
    // size slot runs after those of its children.
    EXPECT_EQ(slot_calls(), (std::vector<std::string>{"size first", "size second", "size layout"}));
    EXPECT_EQ(int_of(second, 82), 10);
    EXPECT_EQ(int_of(second, 192), 10); // the first size is the minimum while none is given
    // The reset works down from the layout into its children. sized gave attribute 70 the value 0,
    // so the -1 found there afterwards was not left over from building.
    EXPECT_EQ(_ui_krn_reset_geometry(layout), 0);
    EXPECT_EQ(int_of(second, 82), -1);
    EXPECT_EQ(int_of(layout, 70), -1);
}

// Attribute 3 is the visibility. The parent's slot runs for both children, but only the visible
// one has its resized mark (784) cleared.
TEST_F(GeometryTest, AChildMadeInvisibleLosesResizedOnlyWhenVisible)
{
    const db_handle dialog = make_dialog("d");
    const db_handle layout = sized(dialog, "layout", KRN_CLASS_LAYOUT);
    const db_handle shown = sized(layout, "shown", KRN_CLASS_PUSH_BUTTON);
    const db_handle hidden = sized(layout, "hidden", KRN_CLASS_PUSH_BUTTON);
    add_value(shown, 3, 1);
    add_value(hidden, 3, 0);
    methods_of(layout)->child_resized = [](db_handle parent, db_handle child) {
        slot_calls().push_back("child_resized " + GeometryTest::name_of(parent) + " " + GeometryTest::name_of(child));
        return GeometryTest::s_slot_result;
    };
    for (db_handle child : {shown, hidden})
        ASSERT_EQ(_ui_attr_modify_int(child, 784, 1), 0);
    EXPECT_EQ(_ui_krn_child_resized_notify(shown), 0);
    EXPECT_EQ(_ui_krn_child_resized_notify(hidden), 0);
    EXPECT_EQ(int_of(shown, 784), 0);
    EXPECT_EQ(int_of(hidden, 784), 1);
    s_slot_result = -1;
    testing::internal::CaptureStderr();
    // Here the parent is named directly, and the slot's -1 is returned to the caller. This is the
    // third log entry; the two notifications made the others.
    EXPECT_EQ(_ui_krn_child_resized(layout, shown), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("failed notify component"), std::string::npos);
    EXPECT_EQ(slot_calls().size(), 3u);
}

TEST_F(GeometryTest, AvailabilityFollowsTheAncestors)
{
    const db_handle dialog = make_dialog("d");
    add_value(dialog, 313, 1); // _Managed
    add_value(dialog, 3, 1);
    // Attribute 234 names a child of the dialog. The button called "ok" stays available although
    // its attribute 3 is 0, whereas "plain", also at 0, does not.
    add_value(dialog, 234, reinterpret_cast<intptr_t>("ok"));
    const db_handle ok = make_component(dialog, "ok", KRN_CLASS_PUSH_BUTTON);
    add_value(ok, 3, 0);
    const db_handle always = make_component(dialog, "always", KRN_CLASS_PUSH_BUTTON);
    add_value(always, 3, 0);
    // With 204 at 1 this button is available in spite of its attribute 3 being 0.
    add_value(always, 204, 1);
    const db_handle plain = make_component(dialog, "plain", KRN_CLASS_PUSH_BUTTON);
    add_value(plain, 3, 0);
    const db_handle layout = make_component(dialog, "layout", KRN_CLASS_LAYOUT);
    add_value(layout, 3, 0);
    const db_handle inside = make_component(layout, "inside", KRN_CLASS_LABEL);
    const db_handle off = make_component(dialog, "off", KRN_CLASS_LABEL);
    add_value(off, 5, 0);
    const db_handle cascade = make_component(dialog, "cascade", KRN_CLASS_CASCADE_BUTTON);
    add_value(cascade, 5, 0);
    // Attribute 5 is 0 here as it is for "off", yet with these two attributes set the expected
    // answer is 1 instead of 0.
    add_value(cascade, 400, 1);
    add_value(cascade, 547, 1);
    const struct {
        db_handle component;
        // 1 makes attribute 3 count, on the component and its ancestors: "plain" gives 0 with 1
        // and 1 with 0, and "inside" gives 0 because its layout is at 0.
        int check;
        int want;
    } cases[] = {
        {ok, 1, 1},     {always, 1, 1}, {plain, 1, 0},   {plain, 0, 1},  {inside, 1, 0},
        {off, 0, 0},    {cascade, 0, 1}, {dialog, 1, 1}, {_ui_krn_get_desktop(), 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_ui_krn_is_available(c.component, c.check), c.want) << name_of(c.component) << " " << c.check;
    // Clearing 313 on the dialog makes "ok" unavailable, though nothing on the button itself has
    // changed.
    ASSERT_EQ(_ui_attr_modify_int(dialog, 313, 0), 0);
    EXPECT_EQ(_ui_krn_is_available(ok, 1), 0);
    EXPECT_EQ(_ui_krn_is_active(always), 1);
}

TEST_F(GeometryTest, TheCursorIsTheNearestSensitiveOnesOrTheArrow)
{
    const db_handle dialog = make_dialog("d");
    const db_handle layout = make_component(dialog, "layout", KRN_CLASS_LAYOUT);
    const db_handle button = make_component(layout, "button", KRN_CLASS_PUSH_BUTTON);
    add_value(button, 242, reinterpret_cast<intptr_t>(""));
    EXPECT_STREQ(_ui_krn_get_cursor(button), "UI arrow cursor image");
    // The button's own value does not settle the search, so it moves on to the parent and returns
    // the layout's cursor.
    add_value(layout, 242, reinterpret_cast<intptr_t>("UI hand cursor"));
    EXPECT_STREQ(_ui_krn_get_cursor(button), "UI hand cursor");
    // An insensitive component's cursor is passed over.
    add_value(layout, 5, 0);
    // The layout still holds the hand cursor, but its attribute 5 is now 0, so the search goes on
    // to the dialog.
    add_value(dialog, 242, reinterpret_cast<intptr_t>("UI wait cursor"));
    EXPECT_STREQ(_ui_krn_get_cursor(button), "UI wait cursor");
    // A sensitive one without Cursor ends the search.
    const db_handle label = make_component(layout, "label", KRN_CLASS_LABEL);
    // The label has no attribute 242 at all, unlike the button. It therefore gets the arrow,
    // although the dialog above it still offers the wait cursor.
    EXPECT_STREQ(_ui_krn_get_cursor(label), "UI arrow cursor image");
}

// A code that was not registered looks up as null, both while the table is empty and when other
// codes are present. Replacing the function of 100 leaves 101 alone.
TEST_F(GeometryTest, AStartLocationRegisteredTwiceKeepsTheSecond)
{
    // The unary plus turns each lambda into a plain function pointer, which can be compared with
    // what the lookup returns.
    const auto first = +[](const char*) {};
    const auto second = +[](const char*) { slot_calls().push_back("second"); };
    EXPECT_EQ(_ui_krn_start_location_func(100), nullptr);
    EXPECT_EQ(add_start_location_func(100, first), 0);
    EXPECT_EQ(add_start_location_func(101, first), 0);
    EXPECT_EQ(add_start_location_func(100, second), 0);
    EXPECT_EQ(_ui_krn_start_location_func(100), second);
    EXPECT_EQ(_ui_krn_start_location_func(101), first);
    EXPECT_EQ(_ui_krn_start_location_func(102), nullptr);
}

TEST_F(GeometryTest, ChildRequestsGoThroughTheParentsSlots)
{
    const db_handle dialog = make_dialog("d");
    const db_handle layout = sized(dialog, "layout", KRN_CLASS_LAYOUT);
    const db_handle button = sized(layout, "button", KRN_CLASS_PUSH_BUTTON);
    methods_of(button)->resize = recording_resize;
    const ui_size size = {30, 12};
    EXPECT_EQ(_ui_krn_child_resize(button, &size), 0); // the superclass resizes the child
    EXPECT_EQ(int_of(button, 70), 30);
    // The layout's own slot now takes the place of the inherited behaviour and refuses the same
    // size that was granted before; its -1 reaches the caller.
    methods_of(layout)->child_resize = [](db_handle, const ui_size*) { return -1; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_child_resize(button, &size), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("failed to resize child"), std::string::npos);
    ui_size proposed = {10, 10};
    // Only child_resize was replaced, so the separate question whether a resize is allowed still
    // gets 1.
    EXPECT_EQ(_ui_krn_allow_resize(button, &proposed), 1);
    EXPECT_EQ(_ui_krn_can_set_size_pos(button), 0);
    // The flag is set on the parent, not on the button, and changes the answer for the button from
    // 0 to 1.
    add_value(layout, UI_ATTR_COMPONENT_FLAGS, 2);
    EXPECT_EQ(_ui_krn_can_set_size_pos(button), 1);
}
