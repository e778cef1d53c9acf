// View transitions over memory contexts, with the platform's animation
// timer and views stood in for by the platform table: the test steps the
// animation itself and sees which views were redrawn or marked.
#include <vector>

#include "tests/ui/graphics/drawing_fixture.h"

namespace {

// Runs transitions against a fake view and a fake timer, so that a test decides when a frame
// happens. Starting an animation stores its step function and data in s_animations, and a redraw
// of the view draws the current frame into s_view_context. The tests get a before and an after
// image from begin, paint them, hand both back with end, then call the stored step and read pixels
// from gfx and counters from the view. TearDown cancels what is still running and expects the
// references back at zero.
struct FakeView {
    int references = 0;
    int invalidated = 0;
    int redrawn = 0;
    bool deleted = false;
};

struct Animation {
    UiAnimStepFn* step = nullptr;
    void* data = nullptr;
    bool stopped = false;
};

std::vector<Animation> s_animations;
ui_gfx* s_view_context = nullptr; // what a redraw of the view draws into

// The begin and end entries answer -1 and cancel does nothing, while show_frame and keep_view are
// the real functions, which reach the view through the view callbacks of the platform table.
const ui_view_transition_hooks s_native_hooks = {
    .begin = [](ui_gfx*, const ui_rect*, const ui_rect*, int32_t, ui_gfx**, ui_gfx**) { return -1; },
    .end = [](ui_gfx**, ui_gfx**) { return -1; },
    .cancel = [](void*) {},
    .show_frame = _uiv_gfx_send_animation,
    .draw = [](ui_gfx*) { return 0; },
    .keep_view = _uiv_gfx_retain_view,
};

struct TransitionTest : DrawingTest {
    FakeView view;
    ui_gfx gfx{};

    void SetUp() override
    {
        DrawingTest::SetUp();
        s_animations.clear();
        // The address of an element is the animation's handle, so push_back must not move the
        // elements. The test that uses up the records starts UI_GFX_TRANSITION_COUNT animations,
        // one below this capacity.
        s_animations.reserve(UI_GFX_TRANSITION_COUNT + 1);
        ui_plat_queries queries{};
        drawing_fill_platform_table(&queries);
        queries.view_transition_hooks = [](int32_t row) { return row == 4 ? &s_native_hooks : nullptr; };
        queries.anim_start = [](int32_t easing, int32_t from, int32_t to, int32_t, int32_t fps, UiAnimStepFn* step,
                                void* data) -> void* {
            EXPECT_EQ(easing, 0);
            EXPECT_EQ(from, 0);
            EXPECT_EQ(to, 255);
            EXPECT_EQ(fps, 20);
            s_animations.push_back(Animation{step, data});
            return &s_animations.back();
        };
        queries.anim_stop = [](void* animation) {
            static_cast<Animation*>(animation)->stopped = true;
            return 0;
        };
        // A null window is how a deleted view shows itself; the hooks then answer -1.
        queries.view_get_window = [](void* v) -> void* { return static_cast<FakeView*>(v)->deleted ? nullptr : v; };
        queries.view_get_parent = [](void*) -> void* { return nullptr; };
        queries.view_retain = [](void* v) { return ++static_cast<FakeView*>(v)->references, 0; };
        queries.view_release = [](void* v) { return --static_cast<FakeView*>(v)->references, 0; };
        queries.view_invalidate = [](void* v, const ui_rect*) { return ++static_cast<FakeView*>(v)->invalidated, 0; };
        // Draws within the call, so a test can read the blended pixels from gfx as soon as step
        // returns.
        queries.view_redraw_now = [](void* v, void*, int32_t) {
            ++static_cast<FakeView*>(v)->redrawn;
            if (s_view_context != nullptr)
                (void)_ui_gfx_transition_draw(s_view_context);
            return 0;
        };
        _ui_plat_set_queries(&queries);
        open(&gfx, 32);
        gfx.view = &view;
        s_view_context = &gfx;
    }
    void TearDown() override
    {
        // Cancelling comes first: a test may end with transitions that still hold references to
        // the view, and gfx has to stay open until they are gone.
        _ui_gfx_transition_cancel(&view, 0);
        s_view_context = nullptr;
        EXPECT_EQ(view.references, 0);
        EXPECT_EQ(_ui_gfx_close_memory(&gfx), 0);
        DrawingTest::TearDown();
    }

    static void fill(ui_gfx* context, const ui_rect& rect, uint32_t colour)
    {
        (void)_ui_gfx_set_fg_color(context, static_cast<int32_t>(colour));
        (void)_ui_gfx_fill_rects(context, 0, &rect, 1);
    }
};

constexpr uint32_t kRed = ui_color_rgb(255, 0, 0);
constexpr uint32_t kBlue = ui_color_rgb(0, 0, 255);

TEST_F(TransitionTest, ShortTransitionsTakeNoRecordAndTheRecordsRunOutAt256)
{
    const ui_rect rect{0, 0, 2, 2};
    ui_gfx* before = nullptr;
    ui_gfx* after = nullptr;
    // 99 is one below the 100 that gets a record in the loop below.
    EXPECT_EQ(_ui_gfx_transition_begin(&gfx, &rect, nullptr, 99, &before, &after), -1);
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(after, nullptr);
    for (int32_t i = 0; i < UI_GFX_TRANSITION_COUNT; ++i) {
        // Gives each transition its own one-pixel cell, eight to a row, so that none takes over an
        // earlier record: i = 10 gives x 2, y 1.
        const ui_rect area{i % 8, i / 8, 1, 1};
        ASSERT_EQ(_ui_gfx_transition_begin(&gfx, &area, nullptr, 100, &before, &after), 0) << i;
        ASSERT_NE(before, nullptr);
        // The result is -1 although the transition did start, as the count of animations after the
        // loop shows.
        ASSERT_EQ(_ui_gfx_transition_end(&before, &after), -1);
    }
    EXPECT_EQ(static_cast<int32_t>(s_animations.size()), UI_GFX_TRANSITION_COUNT);
    EXPECT_EQ(view.references, UI_GFX_TRANSITION_COUNT);
    const ui_rect one_more{9, 9, 1, 1};
    EXPECT_EQ(_ui_gfx_transition_begin(&gfx, &one_more, nullptr, 100, &before, &after), -1);
    EXPECT_EQ(after, nullptr);
}

TEST_F(TransitionTest, FramesBlendTheNewLookOverTheOldAndTheLastFrameIsAMarkedRedraw)
{
    const ui_rect rect{4, 4, 6, 6};
    ui_gfx* before = nullptr;
    ui_gfx* after = nullptr;
    ASSERT_EQ(_ui_gfx_transition_begin(&gfx, &rect, nullptr, 300, &before, &after), 0);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ((after->flags & UI_GFX_TRANSITION_MASK) >> UI_GFX_TRANSITION_SHIFT,
              (before->flags & UI_GFX_TRANSITION_MASK) >> UI_GFX_TRANSITION_SHIFT);
    fill(before, rect, kRed);
    fill(after, rect, kBlue);
    EXPECT_EQ(_ui_gfx_transition_end(&before, &after), -1);
    EXPECT_EQ(rgb(gfx, 5, 5), 0xFF0000u) << "the first frame is the old look";
    // Pixel 3,3 lies just outside the area, which starts at 4,4, and must stay untouched.
    EXPECT_EQ(rgb(gfx, 3, 3), 0u);
    ASSERT_EQ(s_animations.size(), 1u);
    Animation& animation = s_animations[0];
    EXPECT_EQ(animation.step(0x80, animation.data), 1);
    EXPECT_EQ(view.redrawn, 1);
    // At 0x80 the new image weighs 128 and the old one 127 of 255, so red gives 127, blue gives
    // 128 and the pixel is 0x7F0080. Pixel 9,9 is the last one inside the area: 4 + 6 - 1.
    EXPECT_EQ(rgb(gfx, 9, 9), (255u * 0x7F / 255) << 16 | (255u * 0x80 / 255));
    EXPECT_EQ(animation.step(255, animation.data), 0);
    EXPECT_EQ(view.invalidated, 1) << "the last frame marks the view";
    EXPECT_EQ(view.references, 0);
    EXPECT_EQ(animation.step(255, animation.data), 0) << "a released record stops its animation";
}

TEST_F(TransitionTest, ASecondBeginOnTheSameAreaStartsFromTheFrameLastShown)
{
    const ui_rect rect{0, 0, 8, 8};
    ui_gfx* before = nullptr;
    ui_gfx* after = nullptr;
    ASSERT_EQ(_ui_gfx_transition_begin(&gfx, &rect, nullptr, 300, &before, &after), 0);
    fill(before, rect, kRed);
    fill(after, rect, kBlue);
    (void)_ui_gfx_transition_end(&before, &after);
    ASSERT_EQ(s_animations[0].step(0x80, s_animations[0].data), 1);
    const uint32_t shown = rgb(gfx, 2, 2);
    EXPECT_EQ(shown, (255u * 0x7F / 255) << 16 | (255u * 0x80 / 255));
    fill(&gfx, rect, ui_color_rgb(0, 255, 0)); // the component's final look, which must not come back
    ASSERT_EQ(_ui_gfx_transition_begin(&gfx, &rect, nullptr, 300, &before, &after), 0);
    // A restart hands out no before image, since the frame last shown takes its place.
    EXPECT_EQ(before, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(s_animations[0].stopped);
    (void)_ui_gfx_transition_end(&before, &after);
    // Green was painted into gfx in between, so a match with shown proves that the first frame
    // comes from the record and not from the context.
    EXPECT_EQ(rgb(gfx, 2, 2), shown);
    EXPECT_EQ(view.references, 1) << "the reference of the first transition carries over";
}

TEST_F(TransitionTest, AViewThatIsNotOpaqueStartsBothImagesFromThePixelsBeneath)
{
    const ui_rect rect{2, 2, 4, 4};
    fill(&gfx, ui_rect{0, 0, 16, 16}, ui_color_rgb(0, 255, 0));
    for (bool opaque : {true, false}) {
        gfx.flags = opaque ? gfx.flags & ~UI_GFX_NOT_OPAQUE : gfx.flags | UI_GFX_NOT_OPAQUE;
        ui_gfx* before = nullptr;
        ui_gfx* after = nullptr;
        ASSERT_EQ(_ui_gfx_transition_begin(&gfx, &rect, nullptr, 200, &before, &after), 0);
        for (ui_gfx* image : {before, after}) {
            // The images use the view's coordinates, hence the copy from 2,2; pixel 1,1 of the
            // copy is pixel 3,3 of the view.
            ui_gfx copy;
            base.depth = 32;
            ASSERT_EQ(_ui_gfx_open_offscreen(&base, 16, 16, &copy), 0);
            (void)_ui_gfx_copy_area(&copy, 0, 0, 4, 4, image, 2, 2, UI_GFX_ROP_COPY);
            EXPECT_EQ(rgb(copy, 1, 1), opaque ? 0u : 0x00FF00u) << (image == before ? "before" : "after");
            EXPECT_EQ((image->flags & UI_GFX_NOT_OPAQUE) != 0, !opaque);
            (void)_ui_gfx_close_memory(&copy);
        }
        // Without this the second pass would restart the transition on the same area and get a
        // null before image.
        _ui_gfx_transition_cancel(&view, 0);
    }
}

TEST_F(TransitionTest, CancellingWithRedrawMarksTheArea)
{
    const ui_rect rect{0, 0, 4, 4};
    for (int32_t redraw : {0, 1}) {
        ui_gfx* before = nullptr;
        ui_gfx* after = nullptr;
        ASSERT_EQ(_ui_gfx_transition_begin(&gfx, &rect, nullptr, 200, &before, &after), 0);
        (void)_ui_gfx_transition_end(&before, &after);
        // Cleared after end, so that the count covers the cancel alone and can be compared with
        // redraw itself.
        view.invalidated = 0;
        _ui_gfx_transition_cancel(&view, redraw);
        EXPECT_EQ(view.invalidated, redraw);
        EXPECT_TRUE(s_animations.back().stopped);
        EXPECT_EQ(view.references, 0);
    }
}

TEST_F(TransitionTest, DeletedViewsAreRefusedByTheNativeHooks)
{
    const ui_rect rect{0, 0, 4, 4};
    FakeView gone;
    gone.deleted = true;
    EXPECT_EQ(_uiv_gfx_send_animation(&gone, &rect, 1), -1);
    EXPECT_EQ(gone.redrawn, 0);
    EXPECT_EQ(_uiv_gfx_retain_view(&gone, 1), -1);
    // Null has to be refused before the window is asked for, since the fake view_get_window
    // dereferences its argument.
    EXPECT_EQ(_uiv_gfx_retain_view(nullptr, 1), -1);
    EXPECT_EQ(gone.references, 0);
    EXPECT_EQ(_uiv_gfx_send_animation(&view, &rect, 0), 0);
    EXPECT_EQ(view.invalidated, 1);
}

} // namespace
