// Animated images: the callback registry, the frame steps on the frame
// timer (ticked by hand on the Windows timer row, which needs the
// application window but no display) and removal.
#include "ui/images/img_anim.h"

#include "tests/ui/images/img_store_fixture.h"
#include "ui/images/img_draw.h"
#include "ui/images/img_store.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct AnimationTest : ImageStoreTest {
    void SetUp() override
    {
        ImageStoreTest::SetUp();
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        ASSERT_EQ(_uint_create_app_window(), 0);
        ASSERT_EQ(_ui_timer_init(), 0);
        calls().clear();
    }
    void TearDown() override
    {
        (void)_ui_timer_close();
        _uint_app_window_close();
        ImageStoreTest::TearDown();
    }

    // An image "name" of count one-pixel frames, with delays when given.
    static db_handle frames(const char* name, std::vector<int32_t> delays, int32_t count = 0)
    {
        const db_handle base = add_image(name, 1, 1, 8, {1});
        std::vector<int32_t> list{static_cast<int32_t>(base)};
        const int32_t n = delays.empty() ? count : static_cast<int32_t>(delays.size());
        for (int32_t i = 1; i < n; ++i)
            list.push_back(static_cast<int32_t>(add_image((std::string(name) + ":" + std::to_string(i)).c_str(),
                                                          1, 1, 8, {2})));
        (void)imgstore::_ui_image_db_set_lists(base, n, list.data(), delays.empty() ? nullptr : delays.data());
        return base;
    }

    static ui_timer* timer_of(db_handle image)
    {
        return static_cast<ui_timer*>(imgstore::_ui_image_db_get_timer(image));
    }

    static std::vector<std::string>& calls()
    {
        static std::vector<std::string> s_calls;
        return s_calls;
    }
};

// Notes the value and answers the object.
int note_step(intptr_t value, intptr_t object, const ui_image_anim_callback*)
{
    AnimationTest::calls().push_back(std::to_string(value));
    return static_cast<int>(object);
}

TEST_F(AnimationTest, ArgumentsAndImagesThatAreNotAnimated)
{
    const db_handle still = frames("still", {}, 2);
    EXPECT_EQ(_ui_image_add_animation_callback(DB_HANDLE_ERROR, note_step, 1, 1), -1);
    EXPECT_EQ(_ui_image_add_animation_callback(still, nullptr, 1, 1), -1);
    EXPECT_EQ(_ui_image_remove_animation_callback(DB_HANDLE_ERROR, note_step, 1, 1), -1);
    EXPECT_EQ(_ui_image_add_animation_callback_by_name("", note_step, 1, 1), -1);
    EXPECT_EQ(_ui_image_add_animation_callback_by_name(nullptr, note_step, 1, 1), -1);
    EXPECT_EQ(_ui_image_remove_animation_callback_by_name("", note_step, 1, 1), -1);
    // Two frames without delays: accepted, nothing registered, no timer.
    EXPECT_EQ(_ui_image_add_animation_callback(still, note_step, 1, 1), 0);
    int32_t at = -1;
    EXPECT_EQ(_ui_image_find_animation(still, &at), 0);
    EXPECT_EQ(timer_of(still), nullptr);
    EXPECT_EQ(_ui_image_remove_animation_callback(still, note_step, 1, 1), 0);
}

TEST_F(AnimationTest, FramesAdvanceAfterTheirOwnDelays)
{
    const db_handle image = frames("spin", {100, 200, 300});
    ASSERT_EQ(_ui_image_add_animation_callback_by_name("spin", note_step, 7, 1), 0);
    // Registering the same callback again makes no second entry.
    ASSERT_EQ(_ui_image_add_animation_callback(image, note_step, 7, 1), 0);
    int32_t at = -1;
    ASSERT_EQ(_ui_image_find_animation(image, &at), 1);
    // The timer of each step runs for the delay of the frame it leads to:
    // frame 1 at 100 ms, frame 2 at 300, frame 0 again at 600.
    const int32_t want_frame[] = {1, 2, 0, 1};
    const int32_t want_next[] = {200, 300, 100, 200};
    ASSERT_NE(timer_of(image), nullptr);
    EXPECT_EQ(timer_of(image)->duration, 100);
    for (int step = 0; step < 4; ++step) {
        EXPECT_EQ(_ui_timer_dispatch(timer_of(image)), 0);
        EXPECT_EQ(imgstore::_ui_image_db_get_frame(image), want_frame[step]) << step;
        ASSERT_NE(timer_of(image), nullptr);
        EXPECT_EQ(timer_of(image)->duration, want_next[step]) << step;
    }
    EXPECT_EQ(calls(), (std::vector<std::string>{"7", "7", "7", "7"}));
    // Drawing with the animate flag shows the current frame.
    ui_image_draw_rec draw{};
    draw.ref = {image, "spin"};
    EXPECT_EQ(imgstore::_ui_image_ref_current_frame(&draw), 1);
    EXPECT_STREQ(draw.ref.name, "spin:1");
}

TEST_F(AnimationTest, ACallbackAnsweringZeroStopsTheLaterOnesOfThatStepOnly)
{
    const db_handle image = frames("blink", {50, 50});
    // Callbacks run from the last of the sorted entries to the first: value 3
    // answers 0, so 2 and 1 miss that step.
    ASSERT_EQ(_ui_image_add_animation_callback(image, note_step, 1, 1), 0);
    ASSERT_EQ(_ui_image_add_animation_callback(image, note_step, 3, 0), 0);
    ASSERT_EQ(_ui_image_add_animation_callback(image, note_step, 2, 1), 0);
    EXPECT_EQ(_ui_timer_dispatch(timer_of(image)), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"3"}));
    ASSERT_NE(timer_of(image), nullptr);
    ASSERT_EQ(_ui_image_remove_animation_callback(image, note_step, 3, 0), 0);
    EXPECT_EQ(_ui_timer_dispatch(timer_of(image)), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"3", "2", "1"}));
}

TEST_F(AnimationTest, TheLastCallbackGoneStopsAtFrameZeroAndANewOneStartsFromThere)
{
    const db_handle image = frames("wave", {100, 200, 300});
    ASSERT_EQ(_ui_image_add_animation_callback(image, note_step, 1, 1), 0);
    ASSERT_EQ(_ui_image_add_animation_callback(image, note_step, 2, 1), 0);
    (void)_ui_timer_dispatch(timer_of(image));
    ASSERT_EQ(imgstore::_ui_image_db_get_frame(image), 1);
    // Removing a callback that is not registered changes nothing.
    EXPECT_EQ(_ui_image_remove_animation_callback(image, note_step, 9, 1), 0);
    EXPECT_EQ(_ui_image_remove_animation_callback(image, note_step, 1, 1), 0);
    EXPECT_NE(timer_of(image), nullptr);
    EXPECT_EQ(_ui_image_remove_animation_callback_by_name("wave", note_step, 2, 1), 0);
    EXPECT_EQ(timer_of(image), nullptr);
    EXPECT_EQ(imgstore::_ui_image_db_get_frame(image), 0);
    int32_t at = -1;
    EXPECT_EQ(_ui_image_find_animation(image, &at), 0);
    ASSERT_EQ(_ui_image_add_animation_callback(image, note_step, 1, 1), 0);
    ASSERT_NE(timer_of(image), nullptr);
    EXPECT_EQ(timer_of(image)->duration, 100);
    EXPECT_EQ(imgstore::_ui_image_db_get_frame(image), 0);
}

// Removes its own registration during a step.
int remove_self(intptr_t image, intptr_t, const ui_image_anim_callback* entry)
{
    AnimationTest::calls().push_back("self");
    (void)_ui_image_remove_animation_callback(static_cast<db_handle>(image), entry->function, entry->value,
                                              entry->object);
    return 1;
}

TEST_F(AnimationTest, ACallbackThatRemovesTheLastRegistrationEndsTheAnimation)
{
    const db_handle image = frames("once", {40, 40});
    ASSERT_EQ(_ui_image_add_animation_callback(image, remove_self, static_cast<intptr_t>(image), 0), 0);
    EXPECT_EQ(_ui_timer_dispatch(timer_of(image)), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"self"}));
    EXPECT_EQ(timer_of(image), nullptr);
    EXPECT_EQ(imgstore::_ui_image_db_get_frame(image), 0);
}

TEST_F(AnimationTest, RemovingTheImageStopsItsTimerAndDropsItsCallbacks)
{
    const db_handle image = frames("gone", {100, 100});
    const db_handle other = frames("kept", {100, 100});
    ASSERT_EQ(_ui_image_add_animation_callback(image, note_step, 1, 1), 0);
    ASSERT_EQ(_ui_image_add_animation_callback(other, note_step, 2, 1), 0);
    ui_timer* timer = timer_of(image);
    ASSERT_NE(timer, nullptr);
    ASSERT_EQ(imgstore::RemoveImage("gone"), 0);
    int32_t at = -1;
    EXPECT_EQ(_ui_image_find_animation(image, &at), 0);
    // The timer is out of the list: a tick of it runs nothing.
    EXPECT_EQ(_ui_timer_list_find(timer), -1);
    EXPECT_EQ(_ui_image_find_animation(other, &at), 1);
    EXPECT_NE(timer_of(other), nullptr);
    EXPECT_TRUE(calls().empty());
}

TEST_F(AnimationTest, AStartOfTheImagesForgetsTheRegistrationsMadeBeforeIt)
{
    const db_handle image = frames("before", {100, 100});
    ASSERT_EQ(_ui_image_add_animation_callback(image, note_step, 1, 1), 0);
    ASSERT_EQ(_ui_image_add_animation_callback(image, note_step, 2, 1), 0);
    _ui_images_start();
    int32_t at = -1;
    EXPECT_EQ(_ui_image_find_animation(image, &at), 0);
    // The handle registered anew has only the new callback.
    ASSERT_EQ(_ui_image_add_animation_callback(image, note_step, 3, 1), 0);
    ASSERT_NE(timer_of(image), nullptr);
    EXPECT_EQ(_ui_timer_dispatch(timer_of(image)), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"3"}));
}

} // namespace
