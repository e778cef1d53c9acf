// The MZRWindow realized headless with recording stand-ins bound under the
// library's names in the function registry: without the three functions
// it cannot do without it uses none and shows a gradient; with them it
// makes one library window per component at the content's device size,
// resizes and destroys it with the component, draws the library's image
// of its background opaque, and redraws see-through children only when
// the library's colours changed; a plain left press on a drag site arms a
// drag, the input method is answered the window's font, and a hot border
// highlights the frame under the pointer. The registry keeps a binding for the
// whole process, so the suite without the library runs first (and alone
// under ctest).
#include <gtest/gtest.h>

#include "platform/plat_env.h"
#include "ui/components/class_steps/internal/comp_attrs.h"

#include <cstring>
#include <string>
#include <vector>

#include "coretools/services/ct_action_queue.h"
#include "coretools/services/qor_registry.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/platform/plat_input_codes.h"
#include "ui/trails/trl_codec.h"
#include "tests/ui/components/buttons/button_fixture.h"
#include "tests/ui/components/viewers/mzrwin_stand_in.h"
#include "ui/components/viewers/internal/mzrwin_internal.h"
#include "ui/components/viewers/mzrwin.h"
#include "ui/images/img_start.h"
#include "ui/kernel/krn_class_parts.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/svc_viewers.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_font.h"
#include "ui/platform/internal/plat_drag_state.h"
#include "ui/platform/plat_drag.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Plain numbers passed to the attribute calls, except MZ_OP_ADD_COMPONENT, which is an operation
// number for operate. MZ_MZR_WIDTH + 1 is also read further down, as the library window's height,
// so the two numbers must stay neighbours.
enum : int32_t {
    MZ_DECORATED = 34,
    MZ_BACKGROUND = 211,
    MZ_DOUBLE_BUFFERED = 481,
    MZ_MZR_WINDOW = 495,
    MZ_TOP_COLOR = 616,
    MZ_MZR_WIDTH = 620,
    MZ_OP_ADD_COMPONENT = 2053,
};

} // namespace

using namespace mzr_stand_in;

struct MZRWindowTest : ButtonViewTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonViewTest::install_kinds(containers, buttons);
        // The table is a copy of the one in force with a single entry replaced, so the other
        // viewers keep the methods they had.
        ui_viewers_services viewers = *_ui_krn_viewers_services();
        viewers.mzrwin_get_methods = _ui_mzrwin_get_methods;
        _ui_krn_set_viewers_services(&viewers);
    }
    void SetUp() override
    {
        ButtonViewTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for here
        // before going on.
        if (IsSkipped())
            return;
        _ui_mzrwin_forget_library();
        // The recorded calls and the prepared answers live outside the fixture object. Left alone,
        // the calls of one test would turn up in the first taken() of the next, and an answer
        // changed by one test would steer another.
        mz_calls().clear();
        mz_answer() = mz_answers{};
        mzrwin::forget_last_press();
    }
    void TearDown() override
    {
        // The base is torn down first, while the viewers table still holds this window's methods;
        // the table is taken back last.
        ButtonViewTest::TearDown();
        _ui_krn_set_viewers_services(nullptr);
    }
    // The window "m" of layout "l", managed and placed (which makes its
    // views and library window); what that printed in printed.
    db_handle window(const std::string& resources)
    {
        // The resources are placed before the layout, so sizes such as NakedWidth are set on the
        // window by the time it is attached and shown. The label fills the second row of the grid.
        make("(MZRWindow m) (Label c)", resources + " (c.Columns 4) (c.Rows 1) (.Layout (Grid (Rows 0 0) (Cols 0) m c))");
        const db_handle made = component("m");
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not
        // compile in a function that returns one. A failed make therefore goes on to the lines
        // below.
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        const std::string made_printed = printed;
        // Showing the layout is what realizes the window, and its messages go to stderr. They are
        // captured separately and appended to what make printed, so a test can search printed for
        // a message from either step.
        testing::internal::CaptureStderr();
        show_layout();
        printed = made_printed + testing::internal::GetCapturedStderr();
        return made;
    }
    std::vector<std::string> taken()
    {
        std::vector<std::string> out;
        // Swapping with an empty vector hands out the recorded calls and clears the recorder in
        // one go. Two calls in a row therefore give the calls and then an empty list, and each
        // check covers only what happened since the last one.
        out.swap(mz_calls());
        return out;
    }
    // The colour of a pixel of the inner view drawn into a context of its size.
    static int32_t inner_color(db_handle made, int32_t x, int32_t y, ButtonViewTest& test)
    {
        // The class parts hold both views of the component: second_view is the inner one drawn
        // here, and main_view is the frame used by the key tests.
        const auto* parts = static_cast<const ui_class_parts*>(_ui_attr_retrieve_ptr(made, ATTR_CLASS_PARTS));
        auto* inner = parts != nullptr ? static_cast<ui_view*>(parts->second_view) : nullptr;
        EXPECT_NE(inner, nullptr);
        if (inner == nullptr)
            return -1;
        ui_gfx gfx{};
        // Opening a context belongs to the fixture object, which is why this static function is
        // given the test. The context has exactly the view's size, so x and y must stay below the
        // view's width and height.
        test.open(&gfx, inner->width, inner->height);
        (void)inner->handlers[UI_EVENT_DRAW - 2](inner, &gfx);
        const int32_t color = color_at(gfx, x, y);
        (void)_ui_gfx_close(&gfx);
        return color;
    }
    static constexpr int32_t ATTR_CLASS_PARTS = 787;
};

// ---- Without the library (first: the registry keeps what later suites bind) ---------------------------

using MZRWindowBare = MZRWindowTest;

// Covers the fallback: a window made while one needed function is unbound must say so, hold no
// library window, paint its own gradient and make no library call from creation to deletion.
TEST_F(MZRWindowBare, WithoutResizeNoLibraryFunctionIsUsedAndTheInnerAreaShowsTheGradient)
{
    // Bindings last for the process, and the SetUp of MZRWindowBound also binds the second set. If
    // one of those tests ran earlier, the state needed here can no longer be had, so the test
    // steps aside instead of failing.
    if (qor_is_bound("MZRWindowUIResize") != 0)
        GTEST_SKIP() << "the library is bound in this process already; this suite runs in a process of its own";
    mz_bind(kWithoutResize);
    const db_handle made = window("(m.Decorated False) (m.NakedWidth 60) (m.NakedHeight 40)");
    EXPECT_NE(printed.find("Not using embedded MZRWindow API"), std::string::npos) << printed;
    EXPECT_EQ(_ui_attr_retrieve_ptr(made, MZ_MZR_WINDOW), nullptr);
    // From (251, 251, 252) at the top to (238, 240, 241) at the bottom.
    EXPECT_EQ(inner_color(made, 5, 0, *this), static_cast<int32_t>(plat_rgb(251, 251, 252)));
    // The window is 40 pixels high, so row 39 is the last one and must hold the end colour
    // exactly, not a value one step short of it.
    EXPECT_EQ(inner_color(made, 5, 39, *this), static_cast<int32_t>(plat_rgb(238, 240, 241)));
    // The low byte of a platform colour is red. Halfway down it must lie strictly between the
    // ends, so 239 to 250 pass; the exact rounding of the blend is left open, but a flat fill in
    // either end colour fails.
    const int32_t middle = inner_color(made, 5, 20, *this);
    EXPECT_LT(middle & 0xFF, 251);
    EXPECT_GT(middle & 0xFF, 238);
    ASSERT_EQ(_ui_krn_delete_component_by_handle(component("l"), made), 0);
    // This is the first taken() of the test, so the empty list covers the making, showing, drawing
    // and deleting of the window together.
    EXPECT_EQ(taken(), std::vector<std::string>{});
}

// ---- With the library -------------------------------------------------------------------------------

struct MZRWindowBound : MZRWindowTest {
    void SetUp() override
    {
        // The base SetUp drops what was known of the library before the functions are bound, and
        // the test makes its window only afterwards, so the component meets both sets in place.
        MZRWindowTest::SetUp();
        if (IsSkipped())
            return;
        mz_bind(kWithoutResize);
        mz_bind(kTheRest);
    }
};

// Follows one library window through its life. The exact lists returned by taken() matter as much
// as the calls in them: a second create on resizing or a second destroy on deletion would fail the
// comparison.
TEST_F(MZRWindowBound, TheLibraryWindowFollowsTheComponent)
{
    const db_handle made = window("(m.Decorated False) (m.NakedWidth 60) (m.NakedHeight 40)");
    EXPECT_NE(printed.find("Using embedded MZRWindow API"), std::string::npos) << printed;
    const std::vector<std::string> made_calls = taken();
    ASSERT_FALSE(made_calls.empty());
    // Undecorated, the content is as large as the naked size, so 60 by 40 arrives unchanged at
    // scale 1.00. Only the first call is compared, since showing the window may be followed by
    // other calls.
    EXPECT_EQ(made_calls.front(), "create 0,0,60,40 scale 1.00");
    EXPECT_EQ(_ui_attr_retrieve_ptr(made, MZ_MZR_WINDOW), kLibraryWindow);
    const ui_rect rect = {0, 0, 90, 50};
    ASSERT_EQ(_ui_krn_resize(made, &rect), 0);
    // One resize and nothing else: the library window is kept and given the new size, not
    // destroyed and made again.
    EXPECT_EQ(taken(), std::vector<std::string>{"resize 0,0,90,50"});
    EXPECT_EQ(attr(made, MZ_MZR_WIDTH), 90);
    ASSERT_EQ(_ui_krn_unrealize(made), 0);
    EXPECT_EQ(taken(), std::vector<std::string>{"destroy"});
    // The stored pointer must be cleared along with the destroy. The deletion below relies on that
    // to know there is nothing left to destroy.
    EXPECT_EQ(_ui_attr_retrieve_ptr(made, MZ_MZR_WINDOW), nullptr);
    // Gone with the window: nothing more to destroy.
    ASSERT_EQ(_ui_krn_delete_component_by_handle(component("l"), made), 0);
    EXPECT_EQ(taken(), std::vector<std::string>{});
}

TEST_F(MZRWindowBound, TheWindowAndDoubleBufferingAreNotTheApplicationsToChange)
{
    const db_handle made = window("(m.Decorated False)");
    // The name is the one the error message must contain, so each row checks both the refusal and
    // that the message speaks of the right attribute.
    const struct {
        int32_t attribute;
        const char* name;
    } cases[] = {{MZ_DOUBLE_BUFFERED, "DoubleBuffered"}, {MZ_MZR_WINDOW, "_MZRWindow"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const int result = _ui_krn_class_modify(made, c.attribute, nullptr, 1);
        printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, -1);
        EXPECT_NE(printed.find(std::string("Cannot modify ") + c.name + " for MZRWindow "), std::string::npos)
            << printed;
    }
    // The value offered above was null, so a change that slipped through would show up here as a
    // lost library window.
    EXPECT_EQ(_ui_attr_retrieve_ptr(made, MZ_MZR_WINDOW), kLibraryWindow);
}

TEST_F(MZRWindowBound, TheLibrarysImageOfTheBackgroundIsDrawnOpaque)
{
    // The image store itself, which the window puts the library's pixels in.
    _ui_images_start();
    // DoubleBuffered is set as a resource while the window is being made; the test above shows
    // that changing it afterwards is refused.
    const db_handle made = window("(m.Decorated False) (m.DoubleBuffered True) (m.NakedWidth 30) (m.NakedHeight 20)");
    mz_answer().image_pixel = 0x001EC80A; // red 10, green 200, blue 30, alpha 0
    ui_gfx gfx{};
    open(&gfx, 30, 20);
    const PlatRect whole = {0, 0, 30, 20};
    // The white ground makes the check meaningful. The library's pixel has alpha 0, so if that
    // alpha were honoured the white would show through; reading red 10, green 200, blue 30 proves
    // that the image was drawn opaque.
    PlatHbrush white = plat_create_solid_brush(plat_rgb(255, 255, 255));
    (void)plat_fill_rect(static_cast<PlatHdc>(gfx.native), &whole, white);
    (void)plat_delete_object(white);
    const ui_rect area = {0, 0, 30, 20};
    ASSERT_EQ(_ui_krn_draw_foreground(made, &area, &gfx), 0);
    EXPECT_EQ(color_at(gfx, 0, 0), static_cast<int32_t>(plat_rgb(10, 200, 30)));
    // The last pixel of the 30 by 20 area, next to the first one above, shows that the image fills
    // the area from corner to corner.
    EXPECT_EQ(color_at(gfx, 29, 19), static_cast<int32_t>(plat_rgb(10, 200, 30)));
    (void)_ui_gfx_close(&gfx);
}

// The library calls the redraw function it was given when its window was made. This test calls it
// by hand, once with the colours already held and once with a new one, and counts the views asked
// to draw again.
TEST_F(MZRWindowBound, ALibraryRedrawRedrawsSeeThroughChildrenOnlyWhenItsColoursChanged)
{
    // Does not go through window(), because that shows the layout at once and the child has to be
    // added before the views are made.
    make("(MZRWindow m) (Label c)", "(m.Decorated False) (.Layout (Grid (Rows 0 0) (Cols 0) m c))");
    const db_handle made = component("m");
    ASSERT_NE(made, DB_HANDLE_ERROR) << printed;
    // A child of the window that shows its background through.
    ASSERT_EQ(operate(made, MZ_OP_ADD_COMPONENT, "kid", "Label", 0), 0) << printed;
    const db_handle child = component("kid");
    ASSERT_NE(child, DB_HANDLE_ERROR) << printed;
    ASSERT_EQ(_ui_attr_modify_int(child, MZ_BACKGROUND, 255), 0);
    testing::internal::CaptureStderr();
    show_layout();
    printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(mz_answer().redraw, nullptr) << printed;
    ASSERT_EQ(_ui_krn_is_realized(child), 1);
    const auto* parts = static_cast<const ui_class_parts*>(_ui_attr_retrieve_ptr(child, ATTR_CLASS_PARTS));
    ASSERT_NE(parts, nullptr);
    // The views asked to draw again, from here on.
    ui_plat_queries queries{};
    // Starts from the fixture's usual drawing table and replaces three entries, so drawing goes on
    // as before while invalidations become visible.
    drawing_fill_platform_table(&queries);
    queries.system_settings = _ui_system_settings_row;
    // The views are plain records without a native window behind them, so the geometry is read
    // from the view's own fields.
    queries.view_get_geometry = [](void* view, ui_rect* geometry) {
        const auto* v = static_cast<const ui_view*>(view);
        *geometry = {v->x, v->y, v->width, v->height};
        return 0;
    };
    // Invalidations go into the same list as the library calls, so taken() returns both in the
    // order they happened.
    queries.view_invalidate = [](void* view, const ui_rect*) {
        mz_calls().push_back(view != nullptr ? "invalidate" : "invalidate nothing");
        return 0;
    };
    _ui_plat_set_queries(&queries);
    (void)taken();
    ASSERT_EQ(attr(child, MZ_BACKGROUND), 255);
    // The colours the window holds: nothing to redraw.
    mz_answer().top = 0x20fbfbfc;
    // Read from high to low, the last three bytes of the two colours are 251, 251, 252 and 238,
    // 240, 241, the same ends as the gradient drawn without the library.
    mz_answer().bottom = 0x20eef0f1;
    // The second argument carries the component's handle, which is how the callback finds the
    // window. The answer is 1 whether or not anything had to be drawn again.
    EXPECT_EQ(mz_answer().redraw(kLibraryWindow, static_cast<intptr_t>(made)), 1);
    EXPECT_EQ(taken(), std::vector<std::string>{});
    // New colours are kept and the child drawn again.
    mz_answer().top = 0x00102030;
    EXPECT_EQ(mz_answer().redraw(kLibraryWindow, static_cast<intptr_t>(made)), 1);
    // Keeping the new colour is what lets the next redraw compare against it; without that, every
    // later redraw would count as a change.
    EXPECT_EQ(attr(made, MZ_TOP_COLOR), 0x00102030);
    // Exactly one entry, for the one see-through child.
    EXPECT_EQ(taken(), std::vector<std::string>{"invalidate"});
}


// Follows one recorded pointer line from the trail text to the library's callback: read, checked
// for length, stored as the cursor position, queued, looked at without being removed, and at last
// handed on.
TEST_F(MZRWindowBound, APointerTrailLineQueuesTheRecordTheLibraryIsGiven)
{
    const db_handle made = window("(m.Decorated False) (m.NakedWidth 60) (m.NakedHeight 40)");
    // Only its address matters. It stands for the host window, and the same address must come back
    // when the library peeks at the queued record.
    int host_storage = 0;
    ASSERT_EQ(_ui_attr_modify_ptr(made, 166, &host_storage), 0); // _QoreWindow
    (void)taken();
    // Builds the text with the toolkit's own writer, so the test does not depend on the format.
    // The writer returns memory that the caller has to release with freemem, hence the copy.
    const auto line = [](std::vector<int32_t> values) {
        char16_t* text = _ui_parser_write_int_array(values.data(), static_cast<int32_t>(values.size()));
        std::u16string out = text;
        freemem(text);
        return out;
    };
    // Eight values are not a position.
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_read_trail_data(made, UI_ACTION_MOVE, line({7, 8, 0, 0, 60, 40, 1280, 1024}).c_str()), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Invalid data for MZRWindow action"), std::string::npos) << printed;
    // The short line was refused before anything was queued, so the count of 1 checked below
    // belongs to the good line alone.
    EXPECT_EQ(aq_count(), 0);
    // Nine are, and the record waits in the queue.
    const std::u16string nine = line({7, 8, 0, 0x1 | 0x200, 60, 40, 1280, 1024, 500});
    // Values 0 and 1 are the point, value 3 the state and value 8 the time. The accepted line
    // returns -2, distinct from the -1 of the refused one.
    ASSERT_EQ(_ui_krn_read_trail_data(made, UI_ACTION_L_BUTTON_DISARM, nine.c_str()), -2);
    const int32_t* position = nullptr;
    // The attribute always has ten values although the line brings nine; the time stays at index
    // 8.
    ASSERT_EQ(_ui_attr_retrieve(made, 138, &position), 10);
    EXPECT_EQ(position[8], 500);
    ASSERT_EQ(aq_count(), 1);
    // The library may look at it first, without taking it.
    using ActionTypeFn = intptr_t();
    using ActionDataFn = intptr_t(void**, void*);
    // Both functions are fetched by name from the registry, the way the library reaches them. The
    // registry returns an untyped pointer, so the types declared above must match the real
    // signatures.
    const auto type_of = reinterpret_cast<ActionTypeFn*>(reinterpret_cast<void (*)()>(qor_call("get_mzr_action_type")));
    const auto data_of = reinterpret_cast<ActionDataFn*>(reinterpret_cast<void (*)()>(qor_call("get_mzr_action_data")));
    EXPECT_EQ(type_of(), aq_peek_type());
    void* host = nullptr;
    // A record is 80 bytes long, and the function writes into the caller's buffer, so a shorter
    // one would be overrun.
    std::vector<uint8_t> peeked(80);
    ASSERT_EQ(data_of(&host, peeked.data()), 1);
    EXPECT_EQ(host, &host_storage);
    // Peeking must leave the record queued; if it removed it, the callback below would never run.
    EXPECT_EQ(aq_count(), 1);
    // Handled: the library's callback gets the same 80 bytes.
    EXPECT_EQ(aq_process_next(), 0);
    EXPECT_EQ(taken(), std::vector<std::string>{"mouse"});
    EXPECT_EQ(mz_event(), peeked);
    // Byte offsets into the record. The state shows a conversion: the line carried 0x1 | 0x200,
    // and only 0x1, the held button, reaches the library. The time 500 moves from index 8 of the
    // line to byte 40.
    const struct {
        size_t at;
        int32_t want;
        const char* what;
    } fields[] = {
        {0, 5, "kind: pointer"}, {4, 0x1, "state: the left button held"}, {32, 8, "button code: left release"},
        {36, 0, "wheel"},        {40, 500, "event time"},               {48, 60, "library width"},
        {52, 40, "library height"},
    };
    for (const auto& f : fields)
        EXPECT_EQ(mz_field<int32_t>(peeked, f.at), f.want) << f.what;
    // The point is stored as two doubles at bytes 16 and 24, unlike the 32-bit fields around it.
    EXPECT_EQ(mz_field<double>(peeked, 16), 7.0);
    EXPECT_EQ(mz_field<double>(peeked, 24), 8.0);
    EXPECT_EQ(data_of(&host, peeked.data()), 0) << "nothing queued any more";
}

TEST_F(MZRWindowBound, APointerActionWritesNineValues)
{
    const db_handle made = window("(m.Decorated False)");
    // Ten values go in and nine must come out. Index 8 is the time, which has to survive because a
    // line without it is refused on reading.
    const int32_t position[] = {3, 4, 0, 0, 100, 100, 1280, 1024, 9, 9};
    ASSERT_EQ(_ui_attr_modify(made, 138, position, 10), 0);
    // Static because the sink is a plain function pointer: a lambda that captures a local cannot
    // be turned into one. A static also keeps its text between runs, hence the clear().
    static std::u16string written;
    written.clear();
    _ui_trail_set_line_sink([](const char16_t* text) {
        written += text;
        return 0;
    });
    ASSERT_EQ(_ui_krn_write_trail_data(made, UI_ACTION_MOVE), 0);
    // The sink is set for the whole process, so it is removed at once; otherwise lines written
    // later would still be added to this string.
    _ui_trail_set_line_sink(nullptr);
    const char16_t* cursor = written.c_str();
    int32_t* values = nullptr;
    ASSERT_EQ(_ui_parser_read_int_array(&cursor, &values), 9);
    EXPECT_EQ(values[0], 3);
    EXPECT_EQ(values[8], 9);
    freemem(values);
}

// Sends wheel turns through the toolkit and reads the amount and state the library gets. Turning
// down gives a negative amount and turning up a positive one.
TEST_F(MZRWindowBound, AWheelNotchReachesTheLibraryScaledByItsModifiers)
{
    const db_handle made = window("(m.Decorated False) (m.NakedWidth 60) (m.NakedHeight 40)");
    constexpr int32_t kNotch = 3; // lines a notch scrolls
    // The key sits in the upper 16 bits and the modifiers in the lower ones. A plain notch passes
    // its count on, so Down with 3 gives -3. Shift makes it ten units whatever the count: Down
    // with 3 and PgDn with 1 both give -10, with 0x10000 in the state. A count of 1 without Shift
    // gives one unit and 0x20000.
    const struct {
        uint32_t key;
        int32_t count;
        int32_t amount;
        int32_t state;
    } cases[] = {
        {UI_KEY_DOWN << 16 | UI_KEY_SHIFT, kNotch, -10, 0x10000},
        {UI_KEY_DOWN << 16, kNotch, -3, 0},
        {UI_KEY_UP << 16, kNotch, 3, 0},
        // A single step carries Ctrl: one unit.
        {UI_KEY_UP << 16, 1, 1, 0x20000},
        {UI_KEY_PGDN << 16 | UI_KEY_SHIFT, 1, -10, 0x10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key << " count " << c.count);
        (void)taken();
        db_handle taker = DB_HANDLE_ERROR;
        EXPECT_EQ(_ui_krn_mousewheel(made, 10, 10, static_cast<int32_t>(c.key), c.count, &taker), 1);
        // One turn makes one record however many lines it scrolls; the count travels in the amount
        // and not as repeated records.
        ASSERT_EQ(aq_count(), 1);
        EXPECT_EQ(aq_process_next(), 0);
        ASSERT_EQ(taken(), std::vector<std::string>{"mouse"});
        EXPECT_EQ(mz_field<int32_t>(mz_event(), 0), 5);
        EXPECT_EQ(mz_field<int32_t>(mz_event(), 36), c.amount);
        EXPECT_EQ(mz_field<int32_t>(mz_event(), 4), c.state);
    }
}

// With the wheel-direction switch set the wheel turns the other way.
TEST_F(MZRWindowBound, TheWheelDirectionSwitchTurnsTheWheelTheOtherWay)
{
    const db_handle made = window("(m.Decorated False) (m.NakedWidth 60) (m.NakedHeight 40)");
    // Set after the window was made, so the test relies on the switch being looked up later than
    // that.
    ASSERT_TRUE(plat_env_set("UI_MZR_WHEEL_REVERSED", "1"));
    // Same keys as before with the sign turned round: Down with a count of 3 gives 3 where it gave
    // -3, and Shift still means ten units, now 10 for PgDn and -10 for PgUp.
    const struct {
        uint32_t key;
        int32_t amount;
    } cases[] = {
        {UI_KEY_DOWN << 16, 3},
        {UI_KEY_UP << 16, -3},
        {UI_KEY_PGDN << 16 | UI_KEY_SHIFT, 10},
        {UI_KEY_PGUP << 16 | UI_KEY_SHIFT, -10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        (void)taken();
        db_handle taker = DB_HANDLE_ERROR;
        EXPECT_EQ(_ui_krn_mousewheel(made, 10, 10, static_cast<int32_t>(c.key), 3, &taker), 1);
        ASSERT_EQ(aq_count(), 1);
        EXPECT_EQ(aq_process_next(), 0);
        EXPECT_EQ(mz_field<int32_t>(mz_event(), 36), c.amount);
    }
    (void)plat_env_unset("UI_MZR_WHEEL_REVERSED");
}

// Callback for the toolkit's click actions. It is registered with the action number as its data
// and gets that number back as its first argument. Writing into the library's call list makes the
// order of records and clicks visible in one place.
int mz_record_action(intptr_t action, intptr_t)
{
    mz_calls().push_back("action " + std::to_string(action));
    return 0;
}

// Checks that two kinds of entry leave the queue: button records that go to the library, and
// clicks that run callbacks added to the component. The library must see the first kind only.
TEST_F(MZRWindowBound, PressesReachTheLibraryAsRecordsAndClicksStayTheToolkits)
{
    const db_handle made = window("(m.Decorated False) (m.NakedWidth 60) (m.NakedHeight 40)");
    const auto* parts = static_cast<const ui_class_parts*>(_ui_attr_retrieve_ptr(made, ATTR_CLASS_PARTS));
    ASSERT_NE(parts, nullptr);
    auto* inner = static_cast<ui_view*>(parts->second_view);
    for (const int32_t action : {UI_ACTION_L_BUTTON_ACTIVATE, UI_ACTION_L_BUTTON_DBL_CLK})
        ASSERT_EQ(_ui_krn_add_action(made, action, mz_record_action, action, 0), 0);
    // One pointer event on the inner view, the records it queued handed on:
    // the button codes the library saw.
    const auto deliver = [&](int32_t type, int32_t time) {
        ui_view_event event{};
        event.type = type;
        event.time = time;
        event.x = 5;
        event.y = 6;
        (void)inner->handlers[type - 2](inner, &event);
        std::vector<int32_t> codes;
        // The bound of 20 keeps a handler that queues new entries from hanging the test.
        for (int32_t guard = 0; guard < 20 && aq_count() > 0; ++guard) {
            // The last event stays readable after it was delivered, so an entry counts as a
            // library record only if it added a call and that call is "mouse". A click adds
            // "action ..." or nothing and is passed over.
            const size_t before = mz_calls().size();
            (void)aq_process_next();
            if (mz_calls().size() > before && mz_calls().back() == "mouse")
                codes.push_back(mz_field<int32_t>(mz_event(), 32));
        }
        return codes;
    };
    (void)taken();
    // Codes seen in this test: 1 is a left press, 8 a left release, and 64 a press that completes
    // a double click.
    EXPECT_EQ(deliver(UI_EVENT_LEFT_PRESS, 1000), std::vector<int32_t>{1});
    EXPECT_EQ(mz_field<int32_t>(mz_event(), 40), 1000) << "event time";
    // The library window's size as the layout left it.
    EXPECT_EQ(mz_field<int32_t>(mz_event(), 48), attr(made, MZ_MZR_WIDTH));
    EXPECT_EQ(mz_field<int32_t>(mz_event(), 52), attr(made, MZ_MZR_WIDTH + 1));
    EXPECT_GT(attr(made, MZ_MZR_WIDTH), 0);
    EXPECT_EQ(mz_field<double>(mz_event(), 16), 5.0);
    EXPECT_EQ(deliver(UI_EVENT_LEFT_RELEASE, 1010), std::vector<int32_t>{8});
    // Twenty milliseconds after the first press and at the same point, so it counts as the second
    // of a pair and arrives as 64 instead of 1.
    EXPECT_EQ(deliver(UI_EVENT_LEFT_PRESS, 1020), std::vector<int32_t>{64}) << "the second press of a double click";
    EXPECT_EQ(deliver(UI_EVENT_LEFT_RELEASE, 1030), std::vector<int32_t>{8});
    // The clicks went to the toolkit's callbacks, never to the library.
    EXPECT_EQ(taken(), (std::vector<std::string>{"mouse", "mouse", "action " + std::to_string(UI_ACTION_L_BUTTON_ACTIVATE),
                                                 "mouse", "mouse",
                                                 "action " + std::to_string(UI_ACTION_L_BUTTON_DBL_CLK)}));
    // Without _AllowChording a right press while the left is held is left out.
    EXPECT_EQ(deliver(UI_EVENT_LEFT_PRESS, 5000), std::vector<int32_t>{1});
    // The left button went down at 5000 and is still held, so neither the right press nor its
    // release reaches the library. The left release afterwards must still arrive as 8, or the
    // library would believe the button is held for good.
    EXPECT_EQ(deliver(UI_EVENT_RIGHT_PRESS, 5010), std::vector<int32_t>{});
    EXPECT_EQ(deliver(UI_EVENT_RIGHT_RELEASE, 5020), std::vector<int32_t>{});
    EXPECT_EQ(deliver(UI_EVENT_LEFT_RELEASE, 5030), std::vector<int32_t>{8});
}

// ---- Keys -------------------------------------------------------------------------------------------

struct MZRWindowKeys : MZRWindowBound {
    // Attribute numbers, except MZ_OP_INSERT_KEY, which is an operation.
    static constexpr int32_t MZ_KEYBOARD_INPUT = 201;
    static constexpr int32_t MZ_KEY_PRESSED = 202;
    static constexpr int32_t MZ_CURSOR_POS = 138;
    static constexpr int32_t MZ_KEYS_PRESSED = 696;
    static constexpr int32_t MZ_OP_INSERT_KEY = 2173;

    db_handle made = DB_HANDLE_ERROR;
    // The frame gets the keys, the text events and the pointer entering or leaving; the inner view
    // gets presses, touches and gestures. Sending an event to the wrong one of the two would test
    // a different handler.
    ui_view* frame = nullptr;
    ui_view* inner = nullptr;

    void SetUp() override
    {
        MZRWindowBound::SetUp();
        // A base fixture's skip ends its own SetUp only, not the test.
        if (IsSkipped())
            return;
        // Keyboard input has to be switched on: without it no key is queued, as a test below
        // shows.
        made = window("(m.Decorated False) (m.NakedWidth 60) (m.NakedHeight 40) (m.KeyboardInput True)");
        const auto* parts = static_cast<const ui_class_parts*>(_ui_attr_retrieve_ptr(made, ATTR_CLASS_PARTS));
        ASSERT_NE(parts, nullptr);
        frame = static_cast<ui_view*>(parts->main_view);
        inner = static_cast<ui_view*>(parts->second_view);
        (void)taken();
    }
    // Calls a view's handler directly, past the platform's message loop. The handler table begins
    // at event type 2, hence the index type - 2. The point is fixed at 5, 6, which tests compare
    // with the record.
    void send(ui_view* view, int32_t type, int32_t key, int32_t time = 0)
    {
        ui_view_event event{};
        event.type = type;
        event.key = key;
        event.time = time;
        event.x = 5;
        event.y = 6;
        (void)view->handlers[type - 2](view, &event);
    }
    // The records queued so far handed to the library: the 80 bytes of each.
    std::vector<std::vector<uint8_t>> hand_on()
    {
        // Empties the queue and keeps a copy of each record delivered to the library. Copies are
        // needed because the next delivery overwrites the last event. As before, entries that do
        // not reach the library add nothing to the result.
        std::vector<std::vector<uint8_t>> events;
        for (int32_t guard = 0; guard < 20 && aq_count() > 0; ++guard) {
            const size_t before = mz_calls().size();
            (void)aq_process_next();
            if (mz_calls().size() > before && mz_calls().back() == "mouse")
                events.push_back(mz_event());
        }
        return events;
    }
    // The attribute's return value is the number of keys held; zero or a negative result both
    // become an empty list, so a test can compare without asking for errors first.
    std::vector<int32_t> keys_held()
    {
        const int32_t* keys = nullptr;
        const int count = _ui_attr_retrieve(made, MZ_KEYS_PRESSED, &keys);
        return count > 0 && keys != nullptr ? std::vector<int32_t>(keys, keys + count) : std::vector<int32_t>{};
    }
};

TEST_F(MZRWindowKeys, KeysReachTheLibraryWithItsKeyCodes)
{
    // The toolkit's keys sit in the upper 16 bits. The function keys run on without gaps: F1 is
    // 281, so F1 + 11 must be 281 + 11 = 292. A printable key such as the space goes as its
    // character, 32.
    const struct {
        int32_t key;
        int16_t library;
    } cases[] = {
        {UI_KEY_LEFT << 16, 276}, {UI_KEY_F1 << 16, 281}, {(UI_KEY_F1 + 11) << 16, 292},
        {UI_KEY_ESC << 16, 296},
        {static_cast<int32_t>(ui_key_make(UI_KEY_SPACE, ' ', 0)), 32},
        // Keys without a library code go as 0 (the toolkit's code rides along).
        {UI_KEY_TAB << 16, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        send(frame, UI_EVENT_KEY_DOWN, c.key);
        // The key is recorded as held when it is pressed and let go when its queue entry has been
        // handled, so this check must come before hand_on() and its counterpart after it.
        EXPECT_EQ(keys_held(), std::vector<int32_t>{c.key}) << "held until its callbacks ran";
        const auto events = hand_on();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(mz_field<int32_t>(events[0], 0), 9) << "kind: key";
        EXPECT_EQ(mz_field<int16_t>(events[0], 16), c.library);
        EXPECT_EQ(mz_field<int32_t>(events[0], 20), 1);
        // Byte 24 carries the toolkit's full key, so a key such as Tab, whose library code is 0,
        // can still be told apart.
        EXPECT_EQ(mz_field<int32_t>(events[0], 24), c.key);
        EXPECT_EQ(keys_held(), std::vector<int32_t>{});
    }
}

TEST_F(MZRWindowKeys, AKeyTheLibraryTookIsNoLongerPressed)
{
    // The callback's answer decides: 1 means the library used the key, and the pressed key then
    // reads 0; with 0 the key stays there for the toolkit to read.
    for (const int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        mz_answer().mouse = answer;
        send(frame, UI_EVENT_KEY_DOWN, UI_KEY_LEFT << 16);
        ASSERT_EQ(hand_on().size(), 1u);
        int32_t pressed = -1;
        // The operation writes its result through a pointer passed as a slot. The start value -1
        // matches neither expected result, so an operation that wrote nothing would fail.
        const ui_attr_slot out[] = {reinterpret_cast<ui_attr_slot>(&pressed), 0};
        ASSERT_EQ(_ui_krn_do_operation(made, 2076, out), 0); // get_key_pressed
        EXPECT_EQ(pressed, answer == 1 ? 0 : static_cast<int32_t>(UI_KEY_LEFT << 16));
    }
}

TEST_F(MZRWindowKeys, KeysTypedAheadEachReachTheLibraryAsThemselves)
{
    // Two keys before the queue is handled: each record carries its own key.
    send(frame, UI_EVENT_KEY_DOWN, UI_KEY_LEFT << 16);
    send(frame, UI_EVENT_KEY_DOWN, UI_KEY_RIGHT << 16);
    // Both keys are held at once, in the order typed, because neither entry has been handled yet.
    EXPECT_EQ(keys_held(), (std::vector<int32_t>{UI_KEY_LEFT << 16, UI_KEY_RIGHT << 16}));
    const auto events = hand_on();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(mz_field<int16_t>(events[0], 16), 276);
    // 277 is the Right key. A record that looked up the latest key only when delivered would give
    // 277 for both, which the check above would catch.
    EXPECT_EQ(mz_field<int16_t>(events[1], 16), 277);
    EXPECT_EQ(keys_held(), std::vector<int32_t>{});
}

TEST_F(MZRWindowKeys, WithoutKeyboardInputNoKeyIsQueued)
{
    // With input off the key must not be recorded as held either: no entry would be queued whose
    // handling could let it go again.
    ASSERT_EQ(_ui_attr_modify_int(made, MZ_KEYBOARD_INPUT, 0), 0);
    send(frame, UI_EVENT_KEY_DOWN, UI_KEY_LEFT << 16);
    EXPECT_EQ(aq_count(), 0);
    EXPECT_EQ(keys_held(), std::vector<int32_t>{});
}

// Esc while a button is down cancels the press. The library must still get a release, since it has
// already seen the press and would otherwise go on dragging.
TEST_F(MZRWindowKeys, EscDuringAPressEndsTheGrabAndReleasesTheButtonWhereItWas)
{
    send(inner, UI_EVENT_LEFT_PRESS, 0, 2000);
    ASSERT_EQ(hand_on().size(), 1u);
    // The press gave the inner view the grab. Keys still go to the frame, so the frame's handler
    // has to end a grab that belongs to the other view.
    ASSERT_EQ(_ui_view_get_grab(), inner);
    // Other keys wait while the grab lasts (no _AllowKeyChording).
    send(frame, UI_EVENT_KEY_DOWN, UI_KEY_LEFT << 16);
    EXPECT_EQ(aq_count(), 0);
    send(frame, UI_EVENT_KEY_DOWN, UI_KEY_ESC << 16);
    EXPECT_EQ(_ui_view_get_grab(), nullptr);
    const auto events = hand_on();
    // One record in all: the Left key pressed during the grab was dropped and not kept for later,
    // and this Esc is not sent on as a key.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(mz_field<int32_t>(events[0], 0), 5);
    EXPECT_EQ(mz_field<int32_t>(events[0], 32), 8) << "left release";
    EXPECT_EQ(mz_field<int32_t>(events[0], 72) & 2, 2) << "the position was kept";
    // The release carries 5, 6, the place of the press, as a key event has no pointer position the
    // library could use.
    EXPECT_EQ(mz_field<double>(events[0], 16), 5.0);
    EXPECT_EQ(mz_field<double>(events[0], 24), 6.0);
    const int32_t* position = nullptr;
    ASSERT_EQ(_ui_attr_retrieve(made, MZ_CURSOR_POS, &position), 10);
    // The stored cursor position is marked as well, with bit 0x100 in its state value.
    EXPECT_EQ(position[3] & 0x100, 0x100);
    // The press is over: a second Esc releases nothing.
    send(frame, UI_EVENT_KEY_DOWN, UI_KEY_ESC << 16);
    // Esc may now go through as an ordinary key. The loop therefore accepts any number of records
    // but insists on kind 9, so a second release of kind 5 would fail.
    for (const auto& event : hand_on())
        EXPECT_EQ(mz_field<int32_t>(event, 0), 9) << "only the key itself";
}

TEST_F(MZRWindowKeys, AnInsertedKeyIsTypedOnTheFrameAndDoesNotTakeTheFocus)
{
    // The operation takes the key in the same form as a key event, with the code in the upper 16
    // bits.
    const ui_attr_slot key[] = {static_cast<ui_attr_slot>(UI_KEY_F1 << 16), 0};
    ASSERT_EQ(_ui_krn_do_operation(made, MZ_OP_INSERT_KEY, key), 0);
    const auto events = hand_on();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(mz_field<int16_t>(events[0], 16), 281);
    EXPECT_EQ(_ui_attr_retrieve_int(made, 600), 0) << "_MZRKeyInserted is set only while the key goes in";
}

// ---- Gestures and touch -------------------------------------------------------------------------------

struct MZRWindowGestures : MZRWindowKeys {
    static constexpr int32_t MZ_ALLOW_TOUCH_DRAG = 561;

    // Sends one step of a touch or gesture to the inner view. The cases use phase 1 for the
    // beginning, 2 for a change and 3 for the end; argument is used by the zoom only, which goes
    // from 100 to 130.
    void gesture(int32_t type, int32_t phase, int32_t x, int32_t y, int32_t argument = 0)
    {
        ui_view_event event{};
        event.type = type;
        event.phase = phase;
        event.x = x;
        event.y = y;
        event.argument = argument;
        // One time for all steps. Two taps at the same point in successive cases are still
        // expected as code 1 and not as the 64 of a double click.
        event.time = 3000;
        (void)inner->handlers[type - 2](inner, &event);
    }
};

TEST_F(MZRWindowGestures, TouchesAndGesturesBecomeButtonDragsAndClicks)
{
    struct point {
        int32_t type;
        int32_t phase;
        int32_t x;
        int32_t y;
        int32_t argument;
    };
    // What is compared of a library record. Codes 1 and 8 are the left button's press and release,
    // 2 and 16 the right one's, 4 and 32 the middle one's; 0x200 is a drag step and 0x400 a zoom
    // step.
    struct record {
        int32_t code;
        double x;
        int32_t state;
    };
    // A touch is held back until it is clear what it is. Moving from 10, 10 to 12, 12 is two
    // pixels each way and stays a click, reported at 10 although the finger ended at 12. Moving to
    // 13 makes it a drag: middle press at 10, step at 13 with the button in the state, release at
    // 13. With touch dragging on, one pixel is enough and the left button is used.
    const struct {
        const char* name;
        bool touch_drag;
        std::vector<point> events;
        std::vector<record> library;
    } cases[] = {
        {"a tap is a left click where it began",
         false,
         {{UI_EVENT_TOUCH, 1, 10, 10, 0}, {UI_EVENT_TOUCH, 3, 11, 10, 0}},
         {{1, 10.0, 0}, {8, 10.0, 0}}},
        {"a touch moved two pixels stays a click",
         false,
         {{UI_EVENT_TOUCH, 1, 10, 10, 0}, {UI_EVENT_TOUCH, 2, 12, 12, 0}, {UI_EVENT_TOUCH, 3, 12, 12, 0}},
         {{1, 10.0, 0}, {8, 10.0, 0}}},
        {"a touch moved three pixels is a middle-button drag",
         false,
         {{UI_EVENT_TOUCH, 1, 10, 10, 0}, {UI_EVENT_TOUCH, 2, 13, 10, 0}, {UI_EVENT_TOUCH, 3, 13, 10, 0}},
         {{4, 10.0, 0}, {0x200, 13.0, 0x4}, {32, 13.0, 0}}},
        {"with touch dragging a touch is a left-button drag",
         true,
         {{UI_EVENT_TOUCH, 1, 10, 10, 0}, {UI_EVENT_TOUCH, 2, 11, 10, 0}, {UI_EVENT_TOUCH, 3, 11, 10, 0}},
         {{1, 10.0, 0}, {0x200, 11.0, 0x1}, {8, 11.0, 0}}},
        {"a zoom is a middle-button drag with Ctrl",
         false,
         {{UI_EVENT_ZOOM, 1, 20, 20, 100}, {UI_EVENT_ZOOM, 2, 20, 20, 130}, {UI_EVENT_ZOOM, 3, 20, 20, 130}},
         {{4, 20.0, 0x20000}, {0x400, 20.0, 0x20004}, {32, 20.0, 0x20000}}},
        {"a pan is a middle-button drag with Shift",
         false,
         {{UI_EVENT_PAN, 1, 20, 20, 0}, {UI_EVENT_PAN, 3, 20, 20, 0}},
         {{4, 20.0, 0x10000}, {32, 20.0, 0x10000}}},
        {"a two-finger tap is a right click",
         false,
         {{UI_EVENT_TWO_FINGER_TAP, 1, 15, 15, 0}},
         {{2, 15.0, 0}, {16, 15.0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window, so the switch is written for each of them, off as well as
        // on.
        ASSERT_EQ(_ui_attr_modify_int(made, MZ_ALLOW_TOUCH_DRAG, c.touch_drag ? 1 : 0), 0);
        std::vector<std::vector<uint8_t>> seen;
        for (const point& p : c.events) {
            gesture(p.type, p.phase, p.x, p.y, p.argument);
            // Handed on after each step, so the records are gathered in the order the steps
            // produced them and none is left in the queue for the next case.
            for (auto& event : hand_on())
                seen.push_back(std::move(event));
        }
        // The sizes must match before the loop, which uses the same index for both lists.
        ASSERT_EQ(seen.size(), c.library.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(mz_field<int32_t>(seen[i], 0), 5);
            EXPECT_EQ(mz_field<int32_t>(seen[i], 32), c.library[i].code);
            EXPECT_EQ(mz_field<double>(seen[i], 16), c.library[i].x);
            EXPECT_EQ(mz_field<int32_t>(seen[i], 4), c.library[i].state);
        }
    }
}

// A touch's press asks the library for a highlight of the point, and the
// release hands it back; a press of the mouse asks nothing.
TEST_F(MZRWindowGestures, ATouchAsksTheLibraryForAHighlightAndHandsItBackAtTheRelease)
{
    constexpr int32_t MZ_TOUCH_HIGHLIGHT = 622;
    mz_highlights().clear();
    gesture(UI_EVENT_TOUCH, 1, 10, 10);
    // The highlight can therefore not be asked for at the first contact; it comes with the press
    // record queued later.
    ASSERT_EQ(hand_on().size(), 0u) << "a touch starts nothing until it ends or moves";
    gesture(UI_EVENT_TOUCH, 3, 10, 10);
    std::vector<int32_t> highlight_between;
    for (int32_t guard = 0; guard < 20 && aq_count() > 0; ++guard) {
        (void)aq_process_next();
        // Read after each single entry, so the value between press and release is seen too. The
        // fallback -2 differs from both expected values, 7 and -1, and so cannot pass for either.
        highlight_between.push_back(comp::int_or(made, MZ_TOUCH_HIGHLIGHT, -2));
    }
    ASSERT_EQ(mz_highlights(), (std::vector<std::vector<int32_t>>{{0, 1, 1}, {7, 0, 0}}));
    EXPECT_EQ(highlight_between, (std::vector<int32_t>{7, -1}));

    mz_highlights().clear();
    send(inner, UI_EVENT_LEFT_PRESS, 0, 5000);
    send(inner, UI_EVENT_LEFT_RELEASE, 0, 5010);
    (void)hand_on();
    EXPECT_TRUE(mz_highlights().empty());
}

// ---- Help ------------------------------------------------------------------------------------------------

TEST_F(MZRWindowKeys, HelpReachesTheLibraryAsAHelpRecordOnlyWithItsCallbacksOn)
{
    // Help has no pointer event of its own, so the record takes its place from the stored cursor
    // position: 12 and 13 turn up at bytes 16 and 24, where a pointer record has them too.
    const int32_t position[] = {12, 13, 0, 0, 60, 40, 1280, 1024, 7, 7};
    ASSERT_EQ(_ui_attr_modify(made, MZ_CURSOR_POS, position, 10), 0);
    ASSERT_EQ(_ui_krn_fire_action(made, UI_ACTION_HELP), 0);
    auto events = hand_on();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(mz_field<int32_t>(events[0], 0), 8) << "kind: help";
    EXPECT_EQ(mz_field<double>(events[0], 16), 12.0);
    EXPECT_EQ(mz_field<double>(events[0], 24), 13.0);
    // Without MZRCallbacks Help stays the toolkit's: nothing queued, and
    // the fire step firing Help does not come back here.
    ASSERT_EQ(_ui_attr_modify_int(made, 494, 0), 0);
    (void)_ui_krn_fire_action(made, UI_ACTION_HELP);
    EXPECT_EQ(hand_on().size(), 0u);
    EXPECT_EQ(aq_count(), 0);
}

TEST_F(MZRWindowKeys, SetFontGivesTheWindowAFont)
{
    constexpr int32_t kFont = 791; // _Font
    const int32_t before = attr(made, kFont);
    const double size = 14.0;
    // Operations take their arguments as an array of slots: the font's name as a pointer, a zero,
    // and the size.
    ui_attr_slot arguments[3] = {reinterpret_cast<ui_attr_slot>("DejaVu Sans"), 0, 0};
    // The size travels as the bits of a double. A cast would turn 14.0 into the whole number 14
    // and the operation would read a meaningless size.
    std::memcpy(&arguments[2], &size, sizeof size);
    ASSERT_EQ(_ui_krn_do_operation(made, 2121, arguments), 0);
    EXPECT_NE(attr(made, kFont), before);
    // A change alone would also be seen if the font had been reset to none, so the new value must
    // be a real handle as well.
    EXPECT_NE(attr(made, kFont), static_cast<int32_t>(DB_HANDLE_ERROR));
}

// ---- The input method ------------------------------------------------------------------------------------

TEST_F(MZRWindowKeys, TheInputMethodIsToldWhereToGoAndItsTextArrivesAsKeys)
{
    // The rectangle is both input and output: the handler either overwrites it or leaves it alone.
    // Filling it with -5 first tells an untouched answer from one of zeros.
    const auto ask = [this](int32_t kind, ui_rect given) {
        ui_view_event event{};
        event.type = UI_EVENT_TEXT;
        event.text_kind = kind;
        event.text.rect = given;
        (void)frame->handlers[UI_EVENT_TEXT - 2](frame, &event);
        return event.text.rect;
    };
    const ui_rect unchanged = {-5, -5, -5, -5};
    // Nothing placed: the platform's own answer stays.
    EXPECT_EQ(ask(UI_TEXT_QUERY_COMPOSITION, unchanged).x, -5);
    const ui_point at = {7, 8};
    const ui_rect area = {20, 21, 2, 12};
    // Both places are passed as pointers, the point first and the area second.
    const ui_attr_slot place[] = {reinterpret_cast<ui_attr_slot>(&at), reinterpret_cast<ui_attr_slot>(&area)};
    ASSERT_EQ(_ui_krn_do_operation(made, 2353, place), 0); // set_ime_position
    // The composition question is answered with the area exactly as it was given.
    const ui_rect caret = ask(UI_TEXT_QUERY_COMPOSITION, unchanged);
    EXPECT_EQ((std::vector<int32_t>{caret.x, caret.y, caret.width, caret.height}), (std::vector<int32_t>{20, 21, 2, 12}));
    // The candidates question is answered with the point, made into a rectangle one pixel wide and
    // high.
    const ui_rect point = ask(UI_TEXT_QUERY_CANDIDATES, unchanged);
    EXPECT_EQ((std::vector<int32_t>{point.x, point.y, point.width, point.height}), (std::vector<int32_t>{7, 8, 1, 1}));

    // Typed text: one key a character; composed text then steps back and
    // selects the last character.
    const struct {
        int32_t kind;
        // Composed "ok" gives four keys for two characters: 'o', 'k', then 276 and 277, the codes
        // of Left and Right seen in the key tests above. The steps must follow the text, since
        // they act on the character just typed.
        std::vector<int16_t> library;
    } cases[] = {
        {UI_TEXT_TYPED, {'h', 'i'}},
        {UI_TEXT_COMPOSED, {'o', 'k', 276, 277}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ui_view_event event{};
        event.type = UI_EVENT_TEXT;
        event.text_kind = c.kind;
        event.text.chars = c.kind == UI_TEXT_TYPED ? u"hi" : u"ok";
        (void)frame->handlers[UI_EVENT_TEXT - 2](frame, &event);
        std::vector<int16_t> seen;
        for (const auto& record : hand_on())
            seen.push_back(mz_field<int16_t>(record, 16));
        EXPECT_EQ(seen, c.library);
    }
}

// ---- Drags, the input method's font and the hot frame ------------------------------------------------

// A plain left press on a drag site arms the drag where the press was: the
// library's record arms it after the library saw the press, and without
// MZRCallbacks the press's own callbacks do. Other presses and windows
// that are no drag site arm nothing.
TEST_F(MZRWindowKeys, APlainLeftPressOnADragSiteArmsTheDragWithOrWithoutTheCallbacks)
{
    constexpr int32_t kMzrCallbacks = 494;
    constexpr int32_t kValidDragSite = 423;
    // Each of the three conditions is tried with callbacks on and off, because the drag is armed
    // along a different path in each case and both must agree.
    const struct {
        const char* what;
        int32_t callbacks;
        int32_t drag_site;
        int32_t press;
        int32_t release;
        bool armed;
    } cases[] = {
        {"left press, callbacks on", 1, 1, UI_EVENT_LEFT_PRESS, UI_EVENT_LEFT_RELEASE, true},
        {"left press, callbacks off", 0, 1, UI_EVENT_LEFT_PRESS, UI_EVENT_LEFT_RELEASE, true},
        {"no drag site, callbacks on", 1, 0, UI_EVENT_LEFT_PRESS, UI_EVENT_LEFT_RELEASE, false},
        {"no drag site, callbacks off", 0, 0, UI_EVENT_LEFT_PRESS, UI_EVENT_LEFT_RELEASE, false},
        {"right press, callbacks on", 1, 1, UI_EVENT_RIGHT_PRESS, UI_EVENT_RIGHT_RELEASE, false},
        {"right press, callbacks off", 0, 1, UI_EVENT_RIGHT_PRESS, UI_EVENT_RIGHT_RELEASE, false},
    };
    int32_t time = 10000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(_ui_attr_modify_int(made, kMzrCallbacks, c.callbacks), 0);
        // Written for each case, since all of them run on the same window and the drag site flag
        // would otherwise carry over.
        ASSERT_EQ(_ui_attr_modify_int(made, kValidDragSite, c.drag_site), 0);
        (void)uiplat::_ui_dnd_arm(DB_HANDLE_ERROR, 0, 0, nullptr);
        send(inner, c.press, 0, time);
        (void)hand_on();
        // Looked at after hand_on(): with callbacks on, nothing is armed before the queued press
        // has been handled.
        const uiplat::DragState& state = uiplat::dnd_state();
        EXPECT_EQ(state.armed, c.armed ? made : DB_HANDLE_ERROR);
        // Ends the press before the next case, so that its button is not taken for a second one
        // pressed while the first is held.
        send(inner, c.release, 0, time + 10);
        (void)hand_on();
        // Far apart, so that no press makes a double click of the one before.
        time += 5000;
    }
    (void)uiplat::_ui_dnd_arm(DB_HANDLE_ERROR, 0, 0, nullptr);
}

// The input method asking for the font gets the window's _Font, and keeps
// its own answer while the window has none.
TEST_F(MZRWindowKeys, TheInputMethodsFontQueryAnswersTheWindowsFont)
{
    constexpr int32_t kFont = 791; // _Font
    const auto ask = [this] {
        ui_view_event event{};
        event.type = UI_EVENT_TEXT;
        event.text_kind = UI_TEXT_QUERY_FONT;
        // Any recognisable pointer will do as the platform's own answer; this one must come back
        // untouched when the window has no font.
        event.text.font = kLibraryWindow;
        (void)frame->handlers[UI_EVENT_TEXT - 2](frame, &event);
        return event.text.font;
    };
    // The first half needs a window without a font, so this is made sure of before asking.
    ASSERT_EQ(attr(made, kFont), static_cast<int32_t>(DB_HANDLE_ERROR));
    EXPECT_EQ(ask(), kLibraryWindow) << "no font: the platform's own answer stays";
    const double size = 14.0;
    ui_attr_slot arguments[3] = {reinterpret_cast<ui_attr_slot>("DejaVu Sans"), 0, 0};
    std::memcpy(&arguments[2], &size, sizeof size);
    ASSERT_EQ(_ui_krn_do_operation(made, 2121, arguments), 0);
    const int32_t font = attr(made, kFont);
    ASSERT_NE(font, static_cast<int32_t>(DB_HANDLE_ERROR));
    // The attribute holds a font handle, while the input method needs what the font table keeps
    // for it, so the expected pointer is looked up from the handle.
    void* const entry = _ui_krn_font_entry_handle(font);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(ask(), entry);
}

namespace {

// A style whose border has a hot look.
const char* mz_hot_border_style()
{
    // A static local runs its initializer once, so the style is loaded a single time per process
    // and the outcome, good or bad, is remembered for later calls.
    static const bool loaded = [] {
        // Messages of the loader are swallowed here so that they do not mix with the output a test
        // examines.
        testing::internal::CaptureStderr();
        const int32_t index = _ui_style_load("mz_hot_border", 0, 0,
                                             "[Border]\nBGColor = 200 200 200\n[Border(Hot)]\nBGColor = 0 255 0\n");
        (void)testing::internal::GetCapturedStderr();
        return index > 0;
    }();
    return loaded ? "mz_hot_border" : "";
}

} // namespace

// The pointer entering the frame sets _Highlight and leaving clears it,
// only under a style that draws a hot border; a window with no style of
// its own is never highlighted.
TEST_F(MZRWindowKeys, TheFrameIsHighlightedWhileThePointerIsOverItOnlyUnderAHotBorder)
{
    constexpr int32_t kHighlight = 187;
    constexpr int32_t kStyleId = 520;
    ASSERT_STRNE(mz_hot_border_style(), "");
    ASSERT_EQ(_ui_attr_modify_str(made, 519, mz_hot_border_style()), 0); // Style
    // Setting the style's name does not by itself give the window a style number; this call works
    // it out from the name, and the next line keeps it for the table.
    ASSERT_EQ(_ui_style_update_component_style_id(made), 0);
    const int32_t hot = attr(made, kStyleId);
    ASSERT_GT(hot, 0);
    const struct {
        const char* what;
        int32_t style;
        int32_t entered;
    } cases[] = {
        {"hot border", hot, 1},
        {"no style", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes the style number directly, so the same window can go from a hot border to none
        // without loading anything.
        ASSERT_EQ(_ui_attr_modify_int(made, kStyleId, c.style), 0);
        // Cleared before the pointer enters, so a highlight seen afterwards can only come from
        // this case.
        ASSERT_EQ(_ui_attr_modify_int(made, kHighlight, 0), 0);
        send(frame, UI_EVENT_ENTER, 0);
        EXPECT_EQ(attr(made, kHighlight), c.entered);
        send(frame, UI_EVENT_LEAVE, 0);
        // Leaving must end with 0 under both styles, also where entering had set nothing.
        EXPECT_EQ(attr(made, kHighlight), 0);
    }
}
