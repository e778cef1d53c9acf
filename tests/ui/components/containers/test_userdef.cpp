// A class an application registers at run time on the UserDefined kind,
// at display kind 0: its sub-components kept out of the device's names
// and reached by the item operations, managed at the first size query,
// stacked with the AlwaysOnTop ones in front, the callbacks run under the
// in-callback bit and never re-entered, an operation the callback takes
// over, and the deletion of an unknown name.
#include <string>
#include <vector>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/components/containers/internal/userdef_internal.h"
#include "ui/components/containers/userdef.h"
#include "ui/kernel/krn_builtin_classes.h"
#include "ui/kernel/krn_instances.h"

namespace {

// Registers a class at run time, drives it through kernel calls, and checks what its callbacks saw
// and what became of its labels. SetUp registers describe, which hands over the callback table;
// each callback writes its name and the component's flags into the shared log_of() record, which
// the tests compare. A test makes the component with gauge_in_layout, adds labels by operation,
// places them and reads the stacking back. The second fixture does the same where views exist, to
// check the views that hold the labels.
constexpr int32_t COLUMNS = 12;
constexpr int32_t ALWAYS_ON_TOP = 476;
constexpr int32_t OP_ADD = 2053;
constexpr int32_t OP_DELETE = 2085;
constexpr int32_t USERDEF_OP_ITEM_INQUIRE = 2202;

// What the callbacks saw: "callback flags", and the operation callback's
// choice.
struct user_log {
    std::vector<std::string> calls;
    int handle_operation = 0; // the operation the callback takes over, 0 none
    bool reenter = false;     // the operation callback runs an operation on its component
};

// One record for the whole process, so the plain function callbacks and the tests reach the same
// one. It outlives a test, hence the fresh user_log assigned in each SetUp.
user_log& log_of()
{
    static user_log log;
    return log;
}

// Looks the component up by name, as the callbacks get no handle, and reads its flags while the
// callback is still running. "create 1" thus shows the flags during the call; -1 means the name
// found nothing.
void note(const char* callback, const char* device, const char* name)
{
    const db_handle component = _ui_krn_mgr_find_component(device, name);
    const int32_t flags = component != DB_HANDLE_ERROR ? _ui_attr_retrieve_int(component, userdef::ATTR_COMPONENT_FLAGS) : -1;
    log_of().calls.push_back(std::string(callback) + " " + std::to_string(flags));
}

int on_create(const char* device, const char* name, const char*)
{
    note("create", device, name);
    return 0;
}

int on_operation(const char* device, const char* name, int* handled, int32_t operation, void*)
{
    note("operation", device, name);
    // Runs a second operation on the same component from inside its own callback. Were the
    // callback entered again, the log would gain another "operation" entry, and with reenter still
    // set the calls would go on nesting.
    if (log_of().reenter) {
        const db_handle component = _ui_krn_mgr_find_component(device, name);
        ui_attr_slot none[] = {0, 0};
        (void)_ui_krn_class_do_operation(component, OP_DELETE, none);
    }
    // With handle_operation at 0 none of the codes used here matches, so *handled stays as the
    // caller set it.
    if (operation == log_of().handle_operation) {
        *handled = 1;
        return 0;
    }
    return 0;
}

int on_pre_modify(const char* device, const char* name, int32_t, const void*, int32_t)
{
    note("pre_modify", device, name);
    return 0;
}

int on_post_modify(const char* device, const char* name, int32_t)
{
    note("post_modify", device, name);
    return 0;
}

int on_get_size(const char* device, const char* name, ui_size* natural, ui_size* minimum)
{
    note("get_size", device, name);
    *natural = {120, 80};
    *minimum = {60, 40};
    return 0;
}

int on_destroy(const char* device, const char* name)
{
    note("destroy", device, name);
    return 0;
}

void describe(const char*, int32_t*, const void**, int32_t*, const int32_t**, int32_t* action_count,
              const ui_krn_user_action** actions, KrnUserClassFn** callbacks, int32_t* parent_count, const int32_t** parents, int32_t* child_count,
              const int32_t** children)
{
    // Static, because only pointers are handed back and the arrays must still exist after describe
    // returns.
    static const int32_t s_parents[] = {KRN_CLASS_LAYOUT};
    static const int32_t s_children[] = {KRN_CLASS_LABEL};
    static const ui_krn_user_action s_actions[] = {{UI_ACTION_KEY, 0, nullptr}};
    *action_count = 1;
    *actions = s_actions;
    // The table holds one function type, so each callback is cast on the way in. It may only be
    // called through its real type, so index and signature must agree: a wrong pairing compiles
    // but is undefined when called.
    callbacks[UI_USER_CREATE] = reinterpret_cast<KrnUserClassFn*>(on_create);
    callbacks[UI_USER_OPERATION] = reinterpret_cast<KrnUserClassFn*>(on_operation);
    callbacks[UI_USER_PRE_MODIFY] = reinterpret_cast<KrnUserClassFn*>(on_pre_modify);
    callbacks[UI_USER_POST_MODIFY] = reinterpret_cast<KrnUserClassFn*>(on_post_modify);
    callbacks[UI_USER_GET_SIZE] = reinterpret_cast<KrnUserClassFn*>(on_get_size);
    callbacks[UI_USER_DESTROY] = reinterpret_cast<KrnUserClassFn*>(on_destroy);
    *parent_count = 1;
    *parents = s_parents;
    *child_count = 1;
    *children = s_children;
}

struct UserDefinedTest : LayoutTest {
    int32_t gauge = -1;

    // The base fills the table first; the entry for user-defined classes is added after it, so
    // nothing the base writes can replace it.
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        LayoutTest::install_kinds(containers, buttons);
        containers.user_get_methods = _ui_userdef_get_methods;
    }
    void SetUp() override
    {
        LayoutTest::SetUp();
        layout_fixture::every_image_loads(0);
        log_of() = user_log{};
        gauge = _ui_krn_register_component_class("Gauge", describe);
        ASSERT_GT(gauge, 0);
    }
    void TearDown() override
    {
        _ui_img_set_queries(nullptr);
        LayoutTest::TearDown();
    }
    // The Gauge "u" made in the device's layout "l".
    db_handle gauge_in_layout()
    {
        // The layout text names only the Label a; u is made afterwards by a direct call. Tests
        // that need the layout managed call manage themselves.
        build("(Label a)", "(a.Columns 10) (a.Rows 5) (.Layout (Grid (Rows 0) (Cols 0) a))");
        testing::internal::CaptureStderr();
        const db_handle u = _ui_krn_create_component(component("l"), "u", gauge);
        printed = testing::internal::GetCapturedStderr();
        // EXPECT and not ASSERT: the ASSERT macros return without a value, and this method has to
        // return the handle.
        EXPECT_NE(u, DB_HANDLE_ERROR) << printed;
        return u;
    }
    // A Label sub-component, with AlwaysOnTop when given (0 or 1).
    int add_label(db_handle u, const char* name, int32_t on_top = -1)
    {
        // A negative on_top leaves the attribute out of the arguments altogether, which is not the
        // same as passing 0.
        if (on_top < 0)
            return operate(u, OP_ADD, name, "Label", COLUMNS, 7);
        return operate(u, OP_ADD, name, "Label", COLUMNS, 7, ALWAYS_ON_TOP, on_top);
    }
    static db_handle sub(db_handle u, const char* name) { return userdef::find_sub_component(u, name); }
    // Places the sub-component at (x, y) with the size.
    static void place_sub(db_handle child, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        const ui_point at = {x, y};
        const ui_size size = {width, height};
        // A failing ASSERT in here ends only this helper; the calling test goes on.
        ASSERT_EQ(_ui_krn_child_reposition(child, &at), 0);
        ASSERT_EQ(_ui_krn_child_resize(child, &size), 0);
    }
    static std::vector<std::string> stacking(db_handle u)
    {
        const int32_t* entries = nullptr;
        const int32_t count = userdef::stacking_order(u, &entries);
        std::vector<std::string> names;
        for (int32_t i = 0; i < count; ++i)
            names.emplace_back(db_key_name(static_cast<db_handle>(entries[i])));
        return names;
    }
};

} // namespace

TEST_F(UserDefinedTest, ASubComponentIsNoNameOfTheDeviceButTheItemOperationsReachIt)
{
    const db_handle u = gauge_in_layout();
    ASSERT_EQ(add_label(u, "inner"), 0) << printed;
    EXPECT_EQ(component("inner"), DB_HANDLE_ERROR);
    const db_handle inner = sub(u, "inner");
    ASSERT_NE(inner, DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_is_sub_component(inner), 1);
    int32_t columns = 0;
    // The add operation took the value 7 itself; the inquiry takes the address to write it to.
    EXPECT_EQ(operate(u, USERDEF_OP_ITEM_INQUIRE, "inner", COLUMNS, &columns), 0) << printed;
    EXPECT_EQ(columns, 7);
    EXPECT_EQ(operate(u, USERDEF_OP_ITEM_INQUIRE, "nothing", COLUMNS, &columns), -1);
    EXPECT_TRUE(reported("ItemInquire: name 'nothing' is not a sub-component of")) << printed;
}

TEST_F(UserDefinedTest, AChildAddedBeforeManagingIsManagedAtTheFirstSizeQuery)
{
    const db_handle u = gauge_in_layout();
    ASSERT_EQ(add_label(u, "early"), 0) << printed;
    // The label exists but is not managed yet. Managing the layout below asks for sizes, and the
    // label is managed on the way, without a call of its own.
    EXPECT_EQ(_ui_krn_is_managed(sub(u, "early")), 0);
    manage(component("l"));
    EXPECT_EQ(_ui_krn_is_managed(sub(u, "early")), 1);
    EXPECT_EQ(size(u), "120x80");
    EXPECT_EQ(minimum(u), "60x40");
}

TEST_F(UserDefinedTest, AlwaysOnTopChildrenStayInFrontOfLaterOnes)
{
    const db_handle u = gauge_in_layout();
    manage(component("l"));
    ASSERT_EQ(add_label(u, "top", 1), 0) << printed;
    ASSERT_EQ(add_label(u, "lower", 0), 0) << printed;
    ASSERT_EQ(add_label(u, "upper", 0), 0) << printed;
    place_sub(sub(u, "top"), 5, 5, 20, 10);
    place_sub(sub(u, "lower"), 10, 10, 20, 10);
    place_sub(sub(u, "upper"), 15, 15, 20, 10);
    // Front first. Placing a label moves it ahead of the other ordinary ones, so upper, placed
    // last, precedes lower, while top stays ahead of both although it was placed first.
    EXPECT_EQ(stacking(u), (std::vector<std::string>{"top", "upper", "lower"}));
    // Placed again, the top one stays in front.
    place_sub(sub(u, "lower"), 12, 12, 20, 10);
    EXPECT_EQ(stacking(u), (std::vector<std::string>{"top", "lower", "upper"}));
}

TEST_F(UserDefinedTest, AnUnplacedChildIsPlacedAtTheOriginWithoutSizeAndNotStacked)
{
    const db_handle u = gauge_in_layout();
    manage(component("l"));
    ASSERT_EQ(add_label(u, "loose"), 0) << printed;
    const db_handle loose = sub(u, "loose");
    EXPECT_EQ(attr(loose, 789), -32768);
    // Only a size is given, no position. The label takes the 30x12, but attribute 789 keeps its
    // -32768 and the label does not enter the stacking order.
    const ui_size wanted = {30, 12};
    ASSERT_EQ(_ui_krn_child_resize(loose, &wanted), 0);
    EXPECT_EQ(attr(loose, 789), -32768);
    EXPECT_EQ(size(loose), "30x12");
    EXPECT_TRUE(stacking(u).empty());
}

TEST_F(UserDefinedTest, CallbacksRunUnderTheInCallbackBitAndAreNotReentered)
{
    const db_handle u = gauge_in_layout();
    ASSERT_EQ(_ui_krn_create_instance(u), 1);
    log_of().reenter = true;
    // The outer delete gives -1, as no such label exists and the callback does not take it over.
    // The delete run inside the callback leaves no entry of its own.
    EXPECT_EQ(operate(u, OP_DELETE, "nothing"), -1);
    EXPECT_EQ(log_of().calls, (std::vector<std::string>{"create 1", "operation 1"}));
    EXPECT_EQ(attr(u, userdef::ATTR_COMPONENT_FLAGS), 0);
}

TEST_F(UserDefinedTest, AModifyRunsBothModifyCallbacksUnderTheBitEvenWithTheSameValue)
{
    const db_handle u = gauge_in_layout();
    log_of().calls.clear();
    // The second round writes the 0 that is already stored and still adds its own pair, so four
    // entries result.
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(change(u, 576, 0), 0) << printed;
    EXPECT_EQ(log_of().calls,
              (std::vector<std::string>{"pre_modify 1", "post_modify 1", "pre_modify 1", "post_modify 1"}));
    EXPECT_EQ(attr(u, userdef::ATTR_COMPONENT_FLAGS), 0);
}

TEST_F(UserDefinedTest, AnOperationTheCallbackHandlesIsItsAlone)
{
    struct Case {
        int handled_operation;
        int result;
        bool reported;
    };
    // Taken over, the delete returns 0 and prints nothing although the label does not exist, so
    // the built-in deletion did not run. With 0 the callback declines, and the built-in one
    // reports the name and returns -1.
    for (const Case& c : {Case{OP_DELETE, 0, false}, Case{0, -1, true}}) {
        SCOPED_TRACE(c.handled_operation);
        // The framework has already run SetUp, so each round tears down before setting up again,
        // and the last state is left to the framework's own TearDown. The fresh log also clears
        // the previous handle_operation.
        TearDown();
        SetUp();
        const db_handle u = gauge_in_layout();
        log_of().handle_operation = c.handled_operation;
        EXPECT_EQ(operate(u, OP_DELETE, "unknown"), c.result);
        EXPECT_EQ(reported("UserDefined DeleteComponent: Could not find component named <unknown>"), c.reported)
            << printed;
    }
}

TEST_F(UserDefinedTest, DeletingASubComponentTakesItOutOfTheLists)
{
    const db_handle u = gauge_in_layout();
    manage(component("l"));
    ASSERT_EQ(add_label(u, "gone"), 0) << printed;
    // Placed first, because an unplaced label is not stacked and the empty list after the deletion
    // would prove nothing.
    place_sub(sub(u, "gone"), 1, 1, 10, 10);
    ASSERT_EQ(stacking(u).size(), 1u);
    EXPECT_EQ(operate(u, OP_DELETE, "gone"), 0) << printed;
    EXPECT_EQ(sub(u, "gone"), DB_HANDLE_ERROR);
    EXPECT_TRUE(stacking(u).empty());
}

namespace {

// The same class realized headless: placement views for the leaf children.
struct UserDefinedViewTest : ButtonViewTest {
    int32_t gauge = -1;

    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonViewTest::install_kinds(containers, buttons);
        containers.user_get_methods = _ui_userdef_get_methods;
    }
    void SetUp() override
    {
        ButtonViewTest::SetUp();
        // A skip in the base SetUp ends only that function; without this check the registration
        // would run all the same.
        if (IsSkipped())
            return;
        log_of() = user_log{};
        gauge = _ui_krn_register_component_class("Gauge", describe);
        ASSERT_GT(gauge, 0);
    }
};

} // namespace

TEST_F(UserDefinedViewTest, LeafChildrenSitInPlacementViewsAndAnUnplacedOneHasNoSize)
{
    make("(Label a)", "(a.Label \"a\") (.Layout (Grid (Rows 0) (Cols 0) a))");
    show_layout();
    testing::internal::CaptureStderr();
    const db_handle u = _ui_krn_create_component(component("l"), "u", gauge);
    printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(u, DB_HANDLE_ERROR) << printed;
    // Managed and sized before any label is added, so the component's own view is there when the
    // labels need views.
    ASSERT_EQ(krn_manage_sub_tree(u), 0);
    const ui_rect rect = {10, 10, 200, 100};
    ASSERT_EQ(_ui_krn_resize(u, &rect), 0);
    ASSERT_NE(userdef::component_view(u), nullptr);
    ASSERT_EQ(operate(u, OP_ADD, "placed", "Label", 2, u"x"), 0) << printed;
    ASSERT_EQ(operate(u, OP_ADD, "loose", "Label", 2, u"y"), 0) << printed;
    const db_handle placed = userdef::find_sub_component(u, "placed");
    const db_handle loose = userdef::find_sub_component(u, "loose");
    const ui_point at = {30, 40};
    const ui_size size = {50, 20};
    ASSERT_EQ(_ui_krn_child_reposition(placed, &at), 0);
    ASSERT_EQ(_ui_krn_child_resize(placed, &size), 0);
    ASSERT_EQ(_ui_krn_child_resize(loose, &size), 0);
    // The positions among the children: the placed one first.
    ui_view* holder = userdef::placement_view(u, 0);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->x, 30);
    EXPECT_EQ(holder->y, 40);
    EXPECT_EQ(holder->width, 50);
    EXPECT_EQ(holder->hidden, 0);
    // The placement view carries the position, so the label's own view inside it sits at 0, 0 and
    // not at 30, 40.
    ui_view* own = view(placed);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->parent, holder);
    EXPECT_EQ(own->x, 0);
    EXPECT_EQ(own->y, 0);
    // Index 1 is the loose label. It was given 50x20 but no position, so its placement view exists
    // yet stays hidden at 0x0.
    ui_view* none = userdef::placement_view(u, 1);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->x, 0);
    EXPECT_EQ(none->y, 0);
    EXPECT_EQ(none->width, 0);
    EXPECT_EQ(none->height, 0);
    EXPECT_NE(none->hidden, 0);
}

