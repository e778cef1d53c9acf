// Animations: the start rules, ticks, trail playback and the easing curves.
#include "ui/platform/plat_anim.h"

#include <cmath>

#include "tests/support/saved_env.h"
#include "tests/ui/platform/platform_fixture.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_timer.h"

namespace {

// Checks the easing curves against a table of values, then drives animations by hand through their
// timer, direct ticks or queued main-thread callbacks. The fixture gives each animation test an
// app window and the timer service, with the kernel, loop and command tables filled by
// platform_fill(). No test waits for real time to pass: record_step stores the passed values in a
// Steps, and the tests compare that list. The curve and switch tests need none of this and run
// without the fixture.
struct AnimTest : ::testing::Test {
    // The display that SetUp takes away, given back after the test.
    SavedEnv display_env{"DISPLAY"};
    void SetUp() override
    {
        plat_env_unset("DISPLAY");
        platform_fill_install();
        kind = _ui_get_display_kind();
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        // A failed assertion here skips the test body, but TearDown still runs, so the previous
        // kind must already be saved by now.
        ASSERT_EQ(_uint_create_app_window(), 0);
        ASSERT_EQ(_ui_timer_init(), 0);
    }
    void TearDown() override
    {
        (void)_ui_timer_close();
        // Undone in reverse order of SetUp: timers first, then the window they were started under.
        _uint_app_window_close();
        // The kind chooses the timer row of every later test in the process.
        _ui_set_display_kind(kind);
        // Also clears the trail flag and the single-step answer, which the playback test leaves
        // changed.
        platform_fill_remove();
    }
    int32_t kind = -1;
};

struct Steps {
    std::vector<int32_t> values;
    // What record_step returns: 1 lets the animation go on, 0 ends it.
    int answer = 1;
};

// The data pointer is the Steps given to _ui_anim_start, so it must outlive the animation.
int record_step(int32_t value, void* data)
{
    auto* steps = static_cast<Steps*>(data);
    steps->values.push_back(value);
    return steps->answer;
}

} // namespace

TEST(EasingTest, TheCurvesFollowTheirFormulas)
{
    struct Case {
        int32_t index;
        double y0, y02, y05, y07, y1; // at x = 0, 0.2, 0.5, 0.7 and 1
    };
    // From row 1 on, rows come in threes: a curve, its mirror 1 - f(1 - x), and a curve that
    // passes 0.5 halfway. Row 1 squares x, so 0.2 gives 0.04; row 2 gives 1 - 0.8 * 0.8 = 0.36.
    // Rows 22 to 27 leave the range 0 to 1 on the way, so a curve's result must not be taken as
    // bounded.
    const Case cases[] = {
        {0, 0, 0.2, 0.5, 0.7, 1},
        {1, 0, 0.04, 0.25, 0.49, 1},
        {2, 0, 0.36, 0.75, 0.91, 1},
        {3, 0, 0.08, 0.5, 0.82, 1},
        {4, 0, 0.008, 0.125, 0.343, 1},
        {5, 0, 0.488, 0.875, 0.973, 1},
        {6, 0, 0.032, 0.5, 0.892, 1},
        {7, 0, 0.0016, 0.0625, 0.2401, 1},
        {8, 0, 0.5904, 0.9375, 0.9919, 1},
        {9, 0, 0.0128, 0.5, 0.9352, 1},
        {10, 0, 0.00032, 0.03125, 0.16807, 1},
        {11, 0, 0.67232, 0.96875, 0.99757, 1},
        {12, 0, 0.00512, 0.5, 0.96112, 1},
        {13, 0, 0.0489434837048465, 0.292893218813453, 0.546009500260453, 1},
        {14, 0, 0.309016994374947, 0.707106781186547, 0.891006524188368, 1},
        {15, 0, 0.0954915028125263, 0.5, 0.793892626146236, 1},
        {16, 0, 0.0202041028867288, 0.133974596215561, 0.285857157145715, 1},
        {17, 0, 0.6, 0.866025403784439, 0.953939201416946, 1},
        {18, 0, 0.041742430504416, 0.5, 0.9, 1},
        {19, 0, 0.00390625, 0.03125, 0.125, 1},
        {20, 0, 0.75, 0.96875, 0.9921875, 1},
        {21, 0, 0.0078125, 0.5, 0.96875, 1},
        {22, 0, -0.00316022263427714, -0.0220970869120796, 0.123461042574392, 1},
        {23, 0, 1.14694631307312, 1.02209708691208, 1.00122214425813, 1},
        {24, 0, 0.00743012903355588, 0.5, 1.00965678107422, 1},
        {25, 0, -0.109557050458495, -0.375, -0.223311896062463, 1},
        {26, 0, 0.958228201833978, 1.375, 1.21570509831248, 1},
        {27, 0, -0.158211303259031, 0.5, 1.17731695488855, 1},
        {28, 0, 0.0877562326869796, 0.28125, 0.319375, 1},
        {29, 0, 0.3025, 0.71875, 0.91675, 1},
        {30, 0, 0.1365, 0.5, 0.946, 1},
    };
    // A curve added without a row here stops the build.
    static_assert(sizeof cases / sizeof cases[0] == UI_EASING_COUNT);
    for (const Case& c : cases) {
        UiEasingFn* easing = _ui_easing(c.index);
        ASSERT_NE(easing, nullptr) << c.index;
        const double xs[] = {0, 0.2, 0.5, 0.7, 1};
        const double ys[] = {c.y0, c.y02, c.y05, c.y07, c.y1};
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(easing(xs[i]), ys[i], 1e-9) << "curve " << c.index << " at " << xs[i];
    }
    // Valid indexes run from 0 to UI_EASING_COUNT - 1; both neighbours of that range give null.
    EXPECT_EQ(_ui_easing(-1), nullptr);
    EXPECT_EQ(_ui_easing(UI_EASING_COUNT), nullptr);
}

TEST_F(AnimTest, TheFrameRateGivesTheStepsAndTheirPeriod)
{
    Steps steps;
    struct Case {
        int32_t duration;
        int32_t fps;
        UiAnimStepFn* step;
        int32_t period; // 0: no animation
    };
    // The period is 1000 / fps in milliseconds: 20 gives 50 and 200 gives 5, while 5000 would give
    // 0 and is raised to 1. No animation starts when the period exceeds the duration (50 against
    // 40), or when the duration, the rate or the step is missing.
    const Case cases[] = {
        {100, 20, record_step, 50}, {40, 20, record_step, 0},   {0, 20, record_step, 0},
        {100, 0, record_step, 0},   {100, 20, nullptr, 0},      {100, 5000, record_step, 1},
        {150, 200, record_step, 5},
    };
    for (const Case& c : cases) {
        ui_anim* animation = uiplat::_ui_anim_start(0, 0, 100, c.duration, c.fps, c.step, &steps);
        if (c.period == 0) {
            EXPECT_EQ(animation, nullptr) << c.duration << " ms at " << c.fps;
            continue;
        }
        ASSERT_NE(animation, nullptr) << c.duration << " ms at " << c.fps;
        ASSERT_NE(animation->timer, nullptr);
        EXPECT_EQ(animation->timer->duration, c.period);
        EXPECT_EQ(uiplat::_ui_anim_stop(animation), 0);
        // The first stop freed the slot, so a second one is refused with -1 and changes nothing.
        EXPECT_EQ(uiplat::_ui_anim_stop(animation), -1);
    }
    EXPECT_EQ(uiplat::_ui_anim_stop(nullptr), -1);
    // Neither starting nor stopping calls the step; only a tick does, and none was dispatched
    // here.
    EXPECT_TRUE(steps.values.empty());
}

TEST_F(AnimTest, AllSlotsBusyGivesNone)
{
    Steps steps;
    std::vector<ui_anim*> running;
    for (int32_t i = 0; i < UI_ANIM_SLOTS; ++i) {
        running.push_back(uiplat::_ui_anim_start(0, 0, 100, 100, 20, record_step, &steps));
        ASSERT_NE(running.back(), nullptr) << i;
    }
    EXPECT_EQ(uiplat::_ui_anim_start(0, 0, 100, 100, 20, record_step, &steps), nullptr);
    EXPECT_EQ(uiplat::_ui_anim_stop(running[7]), 0);
    // Slot 7 is the only free one, so the new animation gets the same address, and the loop below
    // stops it through running[7].
    EXPECT_EQ(uiplat::_ui_anim_start(0, 0, 100, 100, 20, record_step, &steps), running[7]);
    for (ui_anim* animation : running)
        EXPECT_EQ(uiplat::_ui_anim_stop(animation), 0);
}

TEST_F(AnimTest, ADeltaOfZeroEndsAtTheFirstTick)
{
    Steps steps;
    ui_anim* animation = uiplat::_ui_anim_start(14, 42, 42, 100, 20, record_step, &steps);
    ASSERT_NE(animation, nullptr);
    // Kept before the dispatch ends the animation, because the list lookup below still needs it.
    ui_timer* timer = animation->timer;
    (void)_ui_timer_dispatch(timer);
    // With start and end both 42 there is nothing to interpolate, so one tick passes 42 and
    // finishes well before the 100 ms are over.
    EXPECT_EQ(steps.values, std::vector<int32_t>{42});
    EXPECT_EQ(animation->in_use, 0);
    EXPECT_EQ(_ui_timer_list_find(timer), -1);
}

TEST_F(AnimTest, AStepAnsweringZeroStopsAndTheEndValueEndsTheAnimation)
{
    Steps steps;
    steps.answer = 0;
    ui_anim* animation = uiplat::_ui_anim_start(0, 0, 100, 100, 20, record_step, &steps);
    EXPECT_EQ(_ui_anim_tick(animation), 0);
    EXPECT_EQ(steps.values.size(), 1u);
    EXPECT_EQ(animation->in_use, 0);
    // A tick on a slot no longer in use returns 0 without calling the step, so the count stays at
    // 1.
    EXPECT_EQ(_ui_anim_tick(animation), 0);
    EXPECT_EQ(steps.values.size(), 1u);

    // An animation whose time is up passes its end value and ends.
    steps = Steps{};
    animation = uiplat::_ui_anim_start(29, -10, 10, 100, 20, record_step, &steps);
    // Moving the start back 1000 ms puts the 100 ms duration in the past without sleeping.
    animation->start_time -= 1000;
    EXPECT_EQ(_ui_anim_tick(animation), 0);
    EXPECT_EQ(steps.values, std::vector<int32_t>{10});
}

TEST_F(AnimTest, DuringPlaybackTheStepRunsOnceWithTheEndValue)
{
    platform_set_trail_playing(1);
    Steps steps;
    ui_anim* animation = uiplat::_ui_anim_start(14, 0, 65536, 150, 200, record_step, &steps);
    ASSERT_NE(animation, nullptr);
    // The value 1 marks an animation that has no real timer; it must never be dereferenced.
    EXPECT_EQ(animation->timer, reinterpret_cast<ui_timer*>(1));
    ASSERT_EQ(platform_fill().main_thread_callbacks.size(), 1u);
    const auto [key, data] = platform_fill().main_thread_callbacks[0];
    // Plays the main loop's part: the fill only records the callback, so the step has not run
    // until this call.
    platform_fill().main_thread_functions[0](key, data);
    // A single value, the end one, with no steps between.
    EXPECT_EQ(steps.values, std::vector<int32_t>{65536});
    EXPECT_EQ(animation->in_use, 0);

    // Stopped before the loop ran its callbacks: the slot is free, no timer
    // is touched, and the queued tick finds nothing to do.
    steps = Steps{};
    // Single-step mode alone, with the playback flag off, also sends the animation through the
    // callback queue.
    platform_fill().single_step = 1;
    platform_set_trail_playing(0);
    animation = uiplat::_ui_anim_start(0, 0, 255, 1000, 20, record_step, &steps);
    // The record still holds the first animation's callback, so the new one is at index 1.
    ASSERT_EQ(platform_fill().main_thread_callbacks.size(), 2u);
    EXPECT_EQ(uiplat::_ui_anim_stop(animation), 0);
    const auto [key2, data2] = platform_fill().main_thread_callbacks[1];
    // Stopping does not take the callback back out of the queue, so the tick itself has to notice
    // that the slot is free.
    platform_fill().main_thread_functions[1](key2, data2);
    EXPECT_TRUE(steps.values.empty());
}

TEST(AnimSwitchTest, ResizeAnimationIsOnOnlyForAValueBeginningWithT)
{
    platform_show_reports();
    plat_env_set("UI_ANIMATE_RESIZE", "true");
    // The answer is kept after the first question, so it is dropped here to make the next call
    // read the variable just set.
    _ui_anim_forget_switch();
    int enabled = 0;
    const std::string printed = printed_by([&] { enabled = _ui_anim_enabled(); });
    EXPECT_EQ(enabled, 1);
    EXPECT_NE(printed.find("Using animation for component resizing"), std::string::npos) << printed;
    // Decided once.
    plat_env_set("UI_ANIMATE_RESIZE", "false");
    // Still 1 although the variable now says false, because the kept answer is used.
    EXPECT_EQ(_ui_anim_enabled(), 1);
    plat_env_unset("UI_ANIMATE_RESIZE");
    // Leaves no kept answer behind for later tests in the process.
    _ui_anim_forget_switch();
}
