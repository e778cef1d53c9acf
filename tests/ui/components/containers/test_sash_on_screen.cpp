// A Sash on the X server, in a dialog the started toolkit realises and
// shows, its bar dragged through XTest: live dragging stops at both
// children's minimums, a second press within the double-click time fires
// Activate on release, and with the platform's full-window dragging off
// the drag shows an inverted outline and moves the children only on
// release. The platform setting is read from a registry of the test's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/plat_env.h"
#include "platform/plat_registry.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/containers/internal/sash_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

// Written to both children as their minimum width, and expected back as their width when the bar
// is pulled as far as it goes.
constexpr int32_t MINIMUM = 20;

// Looks the name up in the dialog running at the moment, so it is for use inside the steps, before
// run() has returned.
db_handle sos_component(const char* name)
{
    return _ui_mgr_find_component(onscreen::running_dialog().c_str(), name);
}

int32_t sos_int(const char* name, int32_t attribute)
{
    return _ui_attr_retrieve_int(sos_component(name), attribute);
}

// Labels a and b attached on every side in a Sash with an 8-pixel bar.
std::string sos_dialog(const std::string& name)
{
    // The layout takes its name from the dialog, SosLive giving SosLiveL, so the dialogs of
    // different tests do not share a layout name.
    const std::string layout = name + "L";
    std::string boxes;
    for (const char* child : {"a", "b"}) {
        const std::string c = child;
        boxes += "(" + c + ".Columns 20) (" + c + ".AttachLeft True) (" + c + ".AttachRight True) (" + c +
                 ".AttachTop True) (" + c + ".AttachBottom True) ";
    }
    return "(Dialog " + name + " (Components (SubLayout " + layout + ")) (Resources (.Label \"Sash\") (.Layout (Grid "
           "(Rows 1) (Cols 1) " + layout + "))))\n(Layout " + layout +
           " (Components (SashLayout s)) (Resources (.Layout (Grid (Rows 1) (Cols 1) s))))\n"
           "(Sash s (Components (Label a) (Label b)) (Resources (a.Label \"left\") (b.Label \"right\") " +
           boxes + "(.SashWidth 8)))\n";
}

// Adds to the pointer fixture a KVX_REGISTRY_DIR that points at a scratch directory, so that a
// test can set the dragging option in a registry of its own. A test first sets that option, then
// calls run() with its steps, and checks what they recorded once it returns.
struct SashOnScreen : onscreen::PointerOnScreenTest {
    ScratchDir registry;
    std::string saved_registry;
    bool had_registry = false;
    std::string printed;

    void SetUp() override
    {
        onscreen::PointerOnScreenTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to leave by
        // itself.
        if (IsSkipped())
            return;
        if (const char* old = plat_env_get("KVX_REGISTRY_DIR")) {
            had_registry = true;
            saved_registry = old;
        }
        ASSERT_TRUE(plat_env_set("KVX_REGISTRY_DIR", registry.path().c_str()));
    }
    void TearDown() override
    {
        // A test can end between its press and its release. Button 1 is let go here in any case,
        // for the server would otherwise hold it down into the next test, and XSync waits until
        // the server has taken the event. A skipped test comes through here too, hence the check
        // for a display.
        if (reader.display() != nullptr) {
            XTestFakeButtonEvent(reader.display(), 1, False, 0);
            XSync(reader.display(), False);
        }
        if (had_registry)
            (void)plat_env_set("KVX_REGISTRY_DIR", saved_registry.c_str());
        else
            (void)plat_env_unset("KVX_REGISTRY_DIR");
        onscreen::PointerOnScreenTest::TearDown();
    }
    // An ASSERT returns from this function alone, so after a failure here the calling test still
    // goes on.
    static void full_window_dragging(bool on)
    {
        PlatHKey key = nullptr;
        ASSERT_EQ(plat_reg_create_key_ex_w(PLAT_HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, nullptr, 0,
                                           PLAT_KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        const char16_t* text = on ? u"1" : u"0";
        // The size is in bytes and counts the terminator: one digit and a zero, 2 * 2 = 4.
        ASSERT_EQ(plat_reg_set_value_ex_w(key, u"DragFullWindows", 0, PLAT_REG_SZ,
                                          reinterpret_cast<const uint8_t*>(text), 2 * sizeof(char16_t)),
                  0);
        plat_reg_close_key(key);
    }

    // The children's minimums lowered below their widths, the bar put in
    // the middle of the range that opens.
    static void lower_minimums()
    {
        // Both minimums come before the percentage, which is a share of the range they leave.
        for (const char* child : {"a", "b"})
            (void)_ui_attr_modify_int(sos_component(child), 192, MINIMUM);
        (void)ui_modify(onscreen::running_dialog().c_str(), "s", sash::ATTR_SASH_POSITION, 50);
    }
    // The bar's middle on the screen.
    static ui_point bar_middle()
    {
        const ui_rect sash = onscreen::screen_rect("s");
        const db_handle s = sos_component("s");
        const ui_rect bar = sash::bar_rect(s);
        // bar_rect counts from the Sash's corner, so the two x values are added: a Sash at 100
        // with its bar at 60, 8 wide, gives 100 + 60 + 4 = 164.
        return {sash.x + bar.x + bar.width / 2, sash.y + sash.height / 2};
    }
    int run(const std::string& name, std::vector<onscreen::step> steps)
    {
        // The steps run before run_dialog returns, which is why the tests may capture their locals
        // by reference. The answer the tests expect is the 1 that their last step hands to
        // ui_exit_device.
        return onscreen::run_dialog(name.c_str(), name.c_str(), sos_dialog(name),
                                    [steps = std::move(steps)] { onscreen::run_steps(steps); }, &printed);
    }
};

} // namespace

TEST_F(SashOnScreen, LiveDraggingStopsAtBothMinimums)
{
    full_window_dragging(true);
    ui_point start{};
    int32_t leftmost_a = -1;
    int32_t rightmost_b = -1;
    const int answer = run("SosLive", {
        {100, [&] {
             // This moves the bar, so its middle is taken afterwards.
             lower_minimums();
             onscreen::count_actions(onscreen::running_dialog().c_str(), UI_ACTION_MOVE, {"s"});
             start = bar_middle();
             press(start.x, start.y);
         }},
        {60, [&] { move_to(start.x - 400, start.y); }},
        {60, [&] {
             // Read one step after the move, which gives the dialog time to handle the motion. The
             // pull of 400 is meant to pass the minimum, so the width shows where the bar stopped.
             leftmost_a = sos_int("a", 70);
             move_to(start.x + 400, start.y);
         }},
        {60, [&] {
             rightmost_b = sos_int("b", 70);
             release();
         }},
        {60, [&] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); }},
    });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(leftmost_a, MINIMUM);
    EXPECT_EQ(rightmost_b, MINIMUM);
    // At least one Move for each of the two pulls; more motion events may arrive than that.
    EXPECT_GE(onscreen::counts()[0], 2);
}

TEST_F(SashOnScreen, ASecondPressWithinTheDoubleClickTimeFiresActivateOnRelease)
{
    full_window_dragging(true);
    std::vector<int32_t> activated;
    const int answer = run("SosDouble", {
        {100, [&] {
             onscreen::count_actions(onscreen::running_dialog().c_str(), UI_ACTION_ACTIVATE, {"s"});
             const ui_point bar = bar_middle();
             press(bar.x, bar.y);
             release();
         }},
        {40, [&] {
             // Counted ahead of the second press: the single click so far has fired nothing. The
             // later counts are taken with the button down and after its release, which gives 0,
             // 0, 1.
             activated.push_back(onscreen::counts()[0]);
             const ui_point bar = bar_middle();
             press(bar.x, bar.y);
         }},
        {40, [&] {
             activated.push_back(onscreen::counts()[0]);
             release();
         }},
        {60, [&] {
             activated.push_back(onscreen::counts()[0]);
             (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
         }},
    });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(activated, (std::vector<int32_t>{0, 0, 1}));
}

TEST_F(SashOnScreen, WithoutFullWindowDraggingAnOutlineMovesAndTheChildrenFollowOnRelease)
{
    full_window_dragging(false);
    ui_point start{};
    int32_t width_before = -1;
    int32_t width_while = -1;
    int32_t width_after = -1;
    uint32_t pixel_before = 0;
    uint32_t pixel_while = 0;
    const int answer = run("SosOutline", {
        {100, [&] {
             lower_minimums();
             start = bar_middle();
             width_before = sos_int("a", 70);
             // The bar's place 12 pixels to the left, under the outline to come.
             pixel_before = reader.Pixel(start.x - 12, start.y);
             press(start.x, start.y);
         }},
        {60, [&] { move_to(start.x - 12, start.y); }},
        {60, [&] {
             width_while = sos_int("a", 70);
             pixel_while = reader.Pixel(start.x - 12, start.y);
             release();
         }},
        {60, [&] {
             width_after = sos_int("a", 70);
             (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
         }},
    });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(width_while, width_before);
    // Inverting flips all 24 colour bits, 0xC0C0C0 becoming 0x3F3F3F. The place is 12 pixels from
    // the old middle and so clear of the bar itself, which reaches 4 to either side.
    EXPECT_EQ(pixel_while, pixel_before ^ 0xFFFFFFu);
    EXPECT_EQ(width_after, width_before - 12);
}

#endif
