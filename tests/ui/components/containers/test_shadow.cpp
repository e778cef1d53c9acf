// The Shadow at display kind 0: binding to its associate, the one Shadow
// that may band, the target information with and without a target, a
// release outside it, the resize marks, Enter, Exit and Move as the target
// changes, the end of a move without a target, the sizing band's least
// size, and the target replayed from its trail form on a resized target.
#include <string>
#include <vector>

#include "tests/ui/components/containers/layout_fixture.h"
#include "ui/components/containers/internal/shadow_internal.h"
#include "ui/components/containers/shadow.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_instances.h"
#include "ui/loop/loop_queue.h"

namespace {

namespace sh = shadow;

// The help test sets this attribute on the associate and reads it back from the Shadow.
constexpr int32_t ATTR_HELP_TEXT_ID = 25;
constexpr int32_t HELP_ENTER_KIND = 1;

// What the Shadow's callbacks saw, as "Action target".
std::vector<std::string>& seen()
{
    // The log lives as long as the program, so SetUp empties it; otherwise one test would see the
    // actions of another.
    static std::vector<std::string> log;
    return log;
}

// An action without a name here gives "?", so an unexpected one still shows in the log and fails
// the comparison.
const char* action_name(int32_t action)
{
    switch (action) {
    case UI_ACTION_L_BUTTON_DISARM: return "LButtonDisarm";
    case UI_ACTION_L_BUTTON_ACTIVATE: return "LButtonActivate";
    case UI_ACTION_L_BUTTON_DBL_CLK: return "LButtonDblClk";
    case UI_ACTION_ENTER: return "Enter";
    case UI_ACTION_EXIT: return "Exit";
    case UI_ACTION_MOVE: return "Move";
    default: return "?";
    }
}

// Runs as the action callback with the two values given when it was added: the Shadow's handle and
// the action. The target is read at the moment of the call, so an entry tells which target the
// Shadow presented while that action was delivered; "-" stands for no valid target.
int note_action(intptr_t shadow, intptr_t action)
{
    const auto target = static_cast<db_handle>(_ui_attr_retrieve_int(static_cast<db_handle>(shadow), sh::ATTR_TARGET));
    const bool named = sh::valid(target);
    seen().push_back(std::string(action_name(static_cast<int32_t>(action))) + " " +
                     (named ? db_key_name(target) : "-"));
    return 0;
}

// Adds the Shadow class to the layout fixture and gives the tests two Shadows over three boxes,
// with helpers to log their actions.
struct ShadowTest : LayoutTest {
    // The base class fills in its kinds first; the Shadow's methods are then added so that a
    // component of that class can be created.
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        LayoutTest::install_kinds(containers, buttons);
        containers.shadow_get_methods = _ui_shadow_get_methods;
    }
    void SetUp() override
    {
        LayoutTest::SetUp();
        layout_fixture::every_image_loads(0);
        seen().clear();
    }
    void TearDown() override
    {
        // Some tests end while a Shadow is still banding, and just one may band at a time, so both
        // are forgotten before the base class tears down. A test may have deleted "sh" itself,
        // hence the check of the handle.
        for (const char* name : {"sh", "other"}) {
            const db_handle s = component(name);
            if (s != DB_HANDLE_ERROR)
                sh::forget_shadow(s);
        }
        _ui_img_set_queries(nullptr);
        LayoutTest::TearDown();
    }
    // Boxes a (100 x 20), b (40 x 30) and c, the Shadow "sh" bound to a and
    // a second Shadow "other" bound to b; managed.
    void shadows()
    {
        // The three boxes have different sizes, so a Shadow's size tells which one it is bound to.
        build("(Label a) (Label b) (Label c)",
              "(a.Columns 100) (a.Rows 20) (b.Columns 40) (b.Rows 30) (c.Columns 10) (c.Rows 10) "
              "(.Layout (Grid (Rows 0 0 0) (Cols 0) a b c))");
        testing::internal::CaptureStderr();
        // The associate's name is passed as an attribute at creation, so the Shadow is bound as
        // soon as it exists.
        const db_handle first = _ui_krn_create_component(component("l"), "sh", KRN_CLASS_SHADOW, sh::ATTR_COMPONENT, "a");
        const db_handle second =
            _ui_krn_create_component(component("l"), "other", KRN_CLASS_SHADOW, sh::ATTR_COMPONENT, "b");
        manage(component("l"));
        // The dialog is shown: its components take input.
        const db_handle device = _ui_krn_get_device(component("l"));
        (void)_ui_attr_modify_int(device, 3, 1);
        (void)_ui_attr_modify_int(device, 313, 1);
        printed = testing::internal::GetCapturedStderr();
        // Google Test's fatal checks need a function returning void, so the helper hands back no
        // handles and the tests look the Shadows up by name.
        ASSERT_NE(first, DB_HANDLE_ERROR) << printed;
        ASSERT_NE(second, DB_HANDLE_ERROR) << printed;
    }
    // Adds the same callback for each action, with the Shadow and the action as its two arguments,
    // so that one function can log them all.
    void watch(db_handle s, std::initializer_list<int32_t> actions)
    {
        for (int32_t action : actions)
            ASSERT_EQ(_ui_krn_add_action(s, action, note_action, static_cast<intptr_t>(s), action), 0);
    }
    static void run_queue()
    {
        // Stops at the first answer other than 1. The limit of 100 keeps entries that queue
        // further entries from hanging the test.
        for (int i = 0; i < 100 && _ui_krn_process_queued_entry() == 1; ++i) {
        }
    }
    // Handles are kept in integer attributes, so they are compared as plain integers with the
    // handle cast to int32_t.
    static int32_t handle_attr(db_handle key, int32_t attribute) { return _ui_attr_retrieve_int(key, attribute); }
};

} // namespace

// The refusal must come before the old binding is given up: after the failed change the Shadow is
// still bound to a.
TEST_F(ShadowTest, ANonExistentComponentIsRefused)
{
    shadows();
    const db_handle s = component("sh");
    EXPECT_EQ(change(s, sh::ATTR_COMPONENT, "nothing"), -1);
    EXPECT_TRUE(reported("Attempt to associate shadow: sh@D, with non-existent component: nothing")) << printed;
    EXPECT_EQ(sh::associate_of(s), component("a"));
}

// The binding is held at both ends: the component's Shadow attribute and the Shadow's associate.
// Moving it to c must clear a's end, or two components would claim one Shadow. The size follows
// the new associate, from 100x20 to 10x10.
TEST_F(ShadowTest, MovingTheBindingUnbindsTheFirstAndTakesTheSecondsSize)
{
    shadows();
    const db_handle s = component("sh");
    ASSERT_EQ(handle_attr(component("a"), sh::ATTR_SHADOW), static_cast<int32_t>(s));
    EXPECT_EQ(size(s), "100x20");
    ASSERT_EQ(change(s, sh::ATTR_COMPONENT, "c"), 0) << printed;
    EXPECT_EQ(handle_attr(component("a"), sh::ATTR_SHADOW), sh::NO_HANDLE);
    EXPECT_EQ(handle_attr(component("c"), sh::ATTR_SHADOW), static_cast<int32_t>(s));
    EXPECT_EQ(sh::associate_of(s), component("c"));
    EXPECT_EQ(size(s), "10x10");
}

// The second start is refused while "sh" is banding. Deleting "sh" in the middle of its band must
// free the place, or no other Shadow could start one afterwards.
TEST_F(ShadowTest, OneShadowBandsAtATimeAndDestroyingItEndsItsBand)
{
    shadows();
    ASSERT_EQ(operate(component("sh"), sh::OP_START_MOVE), 0) << printed;
    EXPECT_EQ(operate(component("other"), sh::OP_START_MOVE), -1);
    EXPECT_TRUE(reported("Attempt to start move for shadow: other@D, when already banding for: sh@D")) << printed;
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_delete_component(component("l"), "sh"), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sh::banding_shadow(), DB_HANDLE_ERROR);
    EXPECT_EQ(operate(component("other"), sh::OP_START_MOVE), 0) << printed;
    EXPECT_EQ(attr(component("other"), sh::ATTR_BANDING), sh::BAND_MOVE);
}

// Without a target the names come back as empty strings and not as null pointers, unlike at the
// end of a move, and the position is whatever was last stored, here 7, 9.
TEST_F(ShadowTest, TargetInfoWithoutATargetAnswersEmptyNamesAndTheLastPosition)
{
    shadows();
    const db_handle s = component("sh");
    ASSERT_EQ(_ui_attr_modify_int(s, sh::ATTR_TARGET_X, 7), 0);
    ASSERT_EQ(_ui_attr_modify_int(s, sh::ATTR_TARGET_Y, 9), 0);
    // Both names start out null, so finding them non-null shows that the operation wrote them.
    const char* device = nullptr;
    const char* name = nullptr;
    ui_point at{};
    ASSERT_EQ(operate(s, sh::OP_GET_TARGET_INFO, &device, &name, &at), 0) << printed;
    ASSERT_NE(device, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(device, "");
    EXPECT_STREQ(name, "");
    EXPECT_EQ(at.x, 7);
    EXPECT_EQ(at.y, 9);
}

// The release at 0, 30 lies below a Shadow 20 high, so it is outside. The button is still
// disarmed, but neither Activate nor DblClk may follow.
TEST_F(ShadowTest, AReleaseOutsideDeliversOnlyTheDisarm)
{
    shadows();
    const db_handle s = component("sh");
    watch(s, {UI_ACTION_L_BUTTON_DISARM, UI_ACTION_L_BUTTON_ACTIVATE, UI_ACTION_L_BUTTON_DBL_CLK});
    ASSERT_EQ(_ui_attr_modify_int(s, sh::ATTR_RESIZE_MARK, 0), 0);
    EXPECT_EQ(sh::input_action(s, UI_ACTION_L_BUTTON_DISARM, {0, 30}, {100, 20}), 0);
    // The queue is run before the log is read, so that a wrongly queued Activate or DblClk would
    // be seen too.
    run_queue();
    EXPECT_EQ(seen(), (std::vector<std::string>{"LButtonDisarm -"}));
    EXPECT_EQ(attr(s, sh::ATTR_RESIZE_MARK), 0);
}

// A mark is the sum of its sides: 1 top, 2 bottom, 4 left, 8 right. In a size of 100 by 60 the
// point 98, 2 is top and right, 1 + 8 = 9, and 3, 58 is bottom and left, 2 + 4 = 6.
TEST_F(ShadowTest, ResizeMarksAtTheCornersAndEdges)
{
    struct Case {
        ui_point at;
        int32_t mark;
    };
    const ui_size size = {100, 60};
    // The pair 4, 4 and 5, 5 fixes the limit at the top left corner: pixels 0 to 4 belong to the
    // mark, and from 5 on there is none. The cases for single sides lie near the middle of each
    // side.
    const Case cases[] = {
        {{0, 0}, 5},   {{48, 0}, 1},  {{98, 2}, 9},  {{0, 29}, 4},  {{97, 30}, 8},
        {{3, 58}, 6},  {{50, 56}, 2}, {{98, 58}, 10}, {{50, 30}, 0}, {{5, 5}, 0},
        {{4, 4}, 5},   {{96, 56}, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sh::resize_mark_at(c.at, size), c.mark) << c.at.x << "," << c.at.y;
}

// The first step has no earlier target, so it gives Enter without Exit. The second a gives Move
// alone. Each later change gives Exit for the old target, Enter for the new one, then Move.
TEST_F(ShadowTest, MovingOverTargetsDeliversExitAndEnterAtEachChangeAndMoveAtEveryStep)
{
    shadows();
    const db_handle s = component("sh");
    watch(s, {UI_ACTION_ENTER, UI_ACTION_EXIT, UI_ACTION_MOVE});
    ASSERT_EQ(operate(s, sh::OP_START_MOVE), 0) << printed;
    for (const char* target : {"a", "a", "b", "c"}) {
        // The target is set by hand, so the attribute already names b when the change is noticed.
        // The log still expects "Exit a", so the Shadow must present the old target while the Exit
        // callback runs.
        ASSERT_EQ(_ui_attr_modify_int(s, sh::ATTR_TARGET, static_cast<int32_t>(component(target))), 0);
        // The point is the same at every step: Move is delivered for each call, even when the
        // position has not changed.
        ASSERT_EQ(sh::pointer_moved(s, {1, 1}, {100, 20}), 0);
    }
    EXPECT_EQ(seen(), (std::vector<std::string>{"Enter a", "Move a", "Move a", "Exit a", "Enter b", "Move b", "Exit b",
                                                "Enter c", "Move c"}));
}

TEST_F(ShadowTest, EndingAMoveWithoutATargetAnswersNothing)
{
    shadows();
    const db_handle s = component("sh");
    ASSERT_EQ(operate(s, sh::OP_START_MOVE), 0) << printed;
    // All the results start out with other values, so the nulls and zeros checked below must have
    // been written by the operation.
    const char* device = "x";
    const char* name = "x";
    sh::band_rect rect = {1, 2, 3, 4};
    ui_point at = {5, 6};
    ASSERT_EQ(operate(s, sh::OP_END_MOVE, &device, &name, &rect, &at), 0) << printed;
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(rect.x + rect.y + rect.width + rect.height, 0);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
    EXPECT_EQ(attr(s, sh::ATTR_BANDING), sh::BAND_NONE);
    EXPECT_EQ(sh::banding_shadow(), DB_HANDLE_ERROR);
    // The first call ended the band, so a second one has nothing to end and is refused with a
    // report.
    EXPECT_EQ(operate(s, sh::OP_END_MOVE, &device, &name, &rect, &at), -1);
    EXPECT_TRUE(reported("Attempt to end rubber banding for shadow: sh@D, but there is no banding")) << printed;
}

// With the bottom right mark the band runs from the Shadow's top left to the pointer, with at
// least 2 each way: 30, 40 gives 30 by 40, while 1, 0 and -20, -5 both give 2 by 2.
TEST_F(ShadowTest, ASizingBandFromTheBottomRightMarkKeepsTwoByTwo)
{
    shadows();
    const db_handle s = component("sh");
    // The mark decides which sides follow the pointer. No button press sets it here, so it is
    // stored before the band starts.
    ASSERT_EQ(_ui_attr_modify_int(s, sh::ATTR_RESIZE_MARK, sh::MARK_BOTTOM | sh::MARK_RIGHT), 0);
    ASSERT_EQ(sh::set_banding(s, sh::BAND_SIZING), 0);
    struct Case {
        ui_point to;
        int32_t width;
        int32_t height;
    };
    for (const Case& c : {Case{{1, 0}, 2, 2}, Case{{-20, -5}, 2, 2}, Case{{30, 40}, 30, 40}}) {
        ASSERT_EQ(sh::pointer_moved(s, c.to, {100, 20}), 0);
        const sh::band_rect band = sh::band_of(s);
        EXPECT_EQ(band.width, c.width) << c.to.x;
        EXPECT_EQ(band.height, c.height) << c.to.y;
    }
    // The pointer passed close to the top left corner on the way, yet the mark must stay as it
    // was: while sizing it is not worked out again from the position.
    EXPECT_EQ(attr(s, sh::ATTR_RESIZE_MARK), sh::MARK_BOTTOM | sh::MARK_RIGHT);
}

// The trail form keeps the position in thousandths of the target's size: 25 of 100 is 250 and 15
// of 20 is 750. On a target of 200 by 40 these come back as 50 and 30.
TEST_F(ShadowTest, TargetInfoReplayedOnAResizedTargetLandsAtTheSameRelativePoint)
{
    shadows();
    const db_handle s = component("sh");
    const db_handle a = component("a");
    ASSERT_EQ(_ui_attr_modify_int(s, sh::ATTR_TARGET, static_cast<int32_t>(a)), 0);
    ASSERT_EQ(_ui_attr_modify_int(s, sh::ATTR_TARGET_X, 25), 0);
    ASSERT_EQ(_ui_attr_modify_int(s, sh::ATTR_TARGET_Y, 15), 0);
    ASSERT_EQ(_ui_attr_modify_int(s, sh::ATTR_KEY_PRESSED, 7), 0);
    sh::set_target_info(s);
    const char* const* info = nullptr;
    ASSERT_EQ(_ui_attr_retrieve(s, sh::ATTR_TARGET_INFO, &info), 5);
    // The five strings are copied, because the pointers came from the Shadow, whose target is
    // changed before they are replayed.
    const std::vector<std::string> recorded(info, info + 5);
    EXPECT_EQ(recorded, (std::vector<std::string>{"D", "a", "250", "750", "7"}));
    // The same target at twice the size, as a replay finds it.
    ASSERT_EQ(_ui_attr_modify_int(a, 70, 200), 0);
    ASSERT_EQ(_ui_attr_modify_int(a, 71, 40), 0);
    // With the target cleared, the replay has to find it again from the recorded names "D" and
    // "a".
    ASSERT_EQ(_ui_attr_modify_int(s, sh::ATTR_TARGET, sh::NO_HANDLE), 0);
    // These pointers lead into the strings of recorded, which must stay unchanged until the modify
    // call is done.
    std::vector<const char*> values;
    for (const std::string& value : recorded)
        values.push_back(value.c_str());
    testing::internal::CaptureStderr();
    ASSERT_EQ(_ui_krn_class_modify(s, sh::ATTR_TARGET_INFO, values.data(), 5), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(handle_attr(s, sh::ATTR_TARGET), static_cast<int32_t>(a)) << printed;
    EXPECT_EQ(attr(s, sh::ATTR_TARGET_X), 50);
    EXPECT_EQ(attr(s, sh::ATTR_TARGET_Y), 30);
    EXPECT_EQ(attr(s, sh::ATTR_KEY_PRESSED), 7);
}

// The text is set on a alone, so finding it on the Shadow shows that it was fetched from the
// associate.
TEST_F(ShadowTest, ItsPopupHelpIsTheAssociatesHelpText)
{
    shadows();
    const db_handle s = component("sh");
    ASSERT_EQ(_ui_attr_modify(component("a"), ATTR_HELP_TEXT_ID, u"about a", 1), 0);
    sh::help_for_associate(s, {3, 3}, HELP_ENTER_KIND);
    const auto* text = static_cast<const char16_t*>(_ui_attr_retrieve_ptr(s, ATTR_HELP_TEXT_ID));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"about a");
}
