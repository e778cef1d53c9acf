// Dialog placement on the X server's one monitor (start locations, the
// pointer locations, precise positions, shrinking to the screen and the
// remembered place), the standard buttons' arrangement and the actions a
// Dialog fires.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/display/plat_input.h"
#include "platform/plat_env.h"
#include "tests/support/x_server_lock.h"
#include "tests/ui/dialogs/dialog_kind_fixture.h"
#include "ui/components/buttons/pushbtn.h"
#include "ui/components/buttons/separator.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/platform/plat_cursors.h"

namespace place_tests {

// Places dialogs and lays out their standard buttons, then compares the stored coordinates with
// numbers worked out by hand. The placement tests use this fixture, which takes the X server lock
// and routes the monitor and pointer queries to the real server; without a DISPLAY they are
// skipped. The button tests build on DialogKindFixture directly and swap the button and separator
// kinds, first for plain boxes and then for the real ones. In both groups attributes are written
// first, one positioning or adjusting call follows, and the results are read back from the dialog
// and its children.
struct DialogScreenTest : DialogKindFixture {
    void SetUp() override
    {
        // The base is set up before the skip can return, because GoogleTest runs TearDown after a
        // skipped SetUp too and that calls the base's TearDown.
        DialogKindFixture::SetUp();
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display (DISPLAY unset)";
        // Taken only once a display is known to be there, and before the first query to the
        // server.
        ASSERT_TRUE(lock.Take());
        // The monitors and the pointer are the X server's.
        dialog_kind_detail::settings().monitors = _uint_get_monitors;
        ui_plat_queries platform{};
        platform.size = sizeof platform;
        // The lambda captures nothing, so it converts to the plain function pointer the table
        // holds. It hands out the same settings object whose monitors entry was replaced above.
        platform.system_settings = [](int32_t) -> const ui_system_settings_table* {
            return &dialog_kind_detail::settings();
        };
        platform.cursor_get_pos = _uint_cursor_get_pos;
        _ui_plat_set_queries(&platform);
        ui_rect work{};
        // Exactly one monitor is required: the tests compute every expected place from this single
        // rectangle.
        ASSERT_EQ(_uint_get_monitors(&work, nullptr, nullptr), 1);
        screen = work;
    }

    void TearDown() override
    {
        // The placement test may stop at a failed ASSERT with the variable still set, so it is
        // removed here and cannot mirror a later test's dialogs.
        plat_env_unset("UI_DIALOG_MIRROR_START");
        DialogKindFixture::TearDown();
    }

    XServerLock lock;
    ui_rect screen{};
};

TEST_F(DialogScreenTest, PlacementOnTheServersMonitor)
{
    // The table below writes the left edge as 0 and the width as 1280, so another screen must stop
    // the test here. The top and height are taken from the screen instead.
    ASSERT_EQ(screen.x, 0);
    ASSERT_EQ(screen.width, 1280);
    const int32_t w = 200;
    const int32_t h = 100;
    // With a width of 200, centred gives x = (1280 - 200) / 2 = 540 and bottom right gives 1080. A
    // pointer at 1270 would put the right edge at 1470, past 1280, so the dialog flips to x =
    // 1070. In the last row the dialog's middle lies at 640, again x = 540, but its top is at the
    // screen's top.
    const struct {
        const char* what;
        int32_t location;
        int32_t horz_position; // -1 none
        bool mirrored;
        int32_t pointer_x, pointer_y;
        int32_t x, y;
        const char* note;
    } cases[] = {
        {"centred", 0, -1, false, 0, 0, (1280 - w) / 2, screen.y + (screen.height - h) / 2, nullptr},
        {"bottom right", 9, -1, false, 0, 0, 1280 - w, screen.y + screen.height - h, nullptr},
        {"mirrored to bottom left", 9, -1, true, 0, 0, 0, screen.y + screen.height - h,
         "StartLocation changed from 9 to 7"},
        // Its corner at the pointer would leave the screen: its right edge goes there.
        {"flipped at the right edge", 10, -1, false, 1270, 500, 1270 - w, 500, nullptr},
        {"corner at the pointer", 10, -1, false, 300, 400, 300, 400, nullptr},
        {"centred horizontally", 0, 500, false, 0, 0, 640 - w / 2, screen.y, nullptr},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set or removed for each row, so the mirroring of the third row does not carry over into
        // the rows after it.
        if (c.mirrored) {
            plat_env_set("UI_DIALOG_MIRROR_START", "1");
        } else {
            plat_env_unset("UI_DIALOG_MIRROR_START");
        }
        // The pointer is moved only for the locations that depend on it; the zeros in the other
        // rows are fillers.
        if (c.location >= 10) {
            ASSERT_NE(plat_set_cursor_pos(c.pointer_x, c.pointer_y), 0);
        }
        // A new name for each row gives a new dialog, so the place stored by one row cannot act as
        // a remembered place in the next.
        const db_handle dialog = styled_dialog(("x" + std::to_string(round++)).c_str(), UI_MODELESS);
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_START_LOCATION, c.location), 0);
        // -1 stands for none because 0 is a usable position, as the vertical one below shows.
        if (c.horz_position >= 0) {
            ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_HORZ_POSITION, c.horz_position), 0);
            ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_HORZ_POINT, 2), 0);
            ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_VERT_POSITION, 0), 0);
        }
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_WIDTH, w), 0);
        // Positioning runs inside the capture because the change of start location is reported
        // only as printed text.
        const std::string printed = printed_by([&] { EXPECT_EQ(_ui_position_dialog(dialog, UI_MODELESS, w, h, nullptr), 0); });
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_X_POS), c.x);
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_Y_POS), c.y);
        if (c.note != nullptr) {
            EXPECT_NE(printed.find(c.note), std::string::npos) << printed;
        }
    }
}

TEST_F(DialogScreenTest, ADialogWiderThanTheScreenShrinksWhenItsMinimumFits)
{
    // The two minimums lie on either side of the screen's width of 1280: 800 leaves room to
    // shrink, 1400 does not.
    for (const int32_t minimum : {800, 1400}) {
        SCOPED_TRACE(minimum);
        const db_handle dialog = styled_dialog(("wide" + std::to_string(minimum)).c_str(), UI_MODELESS);
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_MIN_WIDTH, minimum), 0);
        // Starts at a value that is neither expected answer, so a call that never wrote it would
        // fail in both rounds.
        int changed = -1;
        EXPECT_EQ(_ui_position_dialog(dialog, UI_MODELESS, 1500, 100, &changed), 0);
        const bool fits = minimum <= screen.width;
        EXPECT_EQ(changed, fits ? 1 : 0);
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_WIDTH), fits ? screen.width : 1500);
        // The shrunk dialog starts at the screen's left edge. The other keeps its 1500 and stays
        // centred: (1280 - 1500) / 2 = -110, so it hangs over by 110 on each side.
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_X_POS), fits ? screen.x : (screen.width - 1500) / 2);
    }
}

TEST_F(DialogScreenTest, ARememberedPlaceHoldsForAModelessDialogButNotOverAParent)
{
    const db_handle parent = styled_dialog("parent", UI_MODELESS);
    loop_log().managed.insert(parent);
    for (const int32_t style : {UI_MODELESS, UI_PARENT_MODAL}) {
        SCOPED_TRACE(style);
        const db_handle dialog = styled_dialog(style == UI_MODELESS ? "free" : "over", style);
        // Both dialogs get the same parent and the same stored place, which leaves the style as
        // the only difference between the rounds.
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_PARENT, static_cast<int32_t>(parent)), 0);
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_X_POS, 100), 0);
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_Y_POS, 120), 0);
        EXPECT_EQ(_ui_position_dialog(dialog, style, 200, 100, nullptr), 0);
        // The modeless dialog keeps 100. The parent-modal one drops it and is centred, at x =
        // (1280 - 200) / 2 = 540.
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_X_POS), style == UI_MODELESS ? 100 : (screen.width - 200) / 2);
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_Y_POS),
                  style == UI_MODELESS ? 120 : screen.y + (screen.height - 100) / 2);
    }
}

struct DialogButtonRowTest : DialogKindFixture {
    // Standard buttons and separators are boxes with a size.
    void install_kinds() override
    {
        // The base installs its kinds first; then the current table is copied, two entries are
        // replaced and it is set again, so the remaining services stay as they were.
        DialogKindFixture::install_kinds();
        ui_buttons_services buttons = *_ui_krn_buttons_services();
        buttons.pushbtn_get_methods = dialog_kind_detail::box_kind;
        buttons.separator_get_methods = dialog_kind_detail::box_kind;
        _ui_krn_set_buttons_services(&buttons);
    }

    // A dialog with count standard buttons of 80 x 24 in their group and
    // its separator 2 high.
    db_handle with_buttons(const char* name, int count)
    {
        const db_handle dialog = styled_dialog(name, UI_MODELESS);
        for (int i = 0; i < count; ++i) {
            const db_handle button = child(dialog, ("b" + std::to_string(i)).c_str(), KRN_CLASS_STD_BUTTON);
            // EXPECT is used throughout this helper because an ASSERT returns without a value,
            // which does not compile in a function that returns a handle.
            EXPECT_NE(button, DB_HANDLE_ERROR);
            EXPECT_EQ(_ui_attr_modify_int(button, DLG_ATTR_WIDTH, 80), 0);
            EXPECT_EQ(_ui_attr_modify_int(button, DLG_ATTR_HEIGHT, 24), 0);
            EXPECT_EQ(_ui_dialog_group_width(button, -32768, 80), 80);
        }
        EXPECT_EQ(_ui_count_std_buttons(dialog), count);
        // The separator is found by the name the dialog stores for it, so the test does not depend
        // on how it is called.
        const db_handle separator =
            db_subkey_by_name(dialog, static_cast<const char*>(_ui_attr_retrieve_ptr(dialog, DLG_ATTR_STD_SEPARATOR)));
        EXPECT_EQ(_ui_attr_modify_int(separator, DLG_ATTR_HEIGHT, 2), 0);
        return dialog;
    }

    static int32_t centre_of(db_handle dialog, const char* name)
    {
        const db_handle button = db_subkey_by_name(dialog, name);
        // The halved width is cut to a whole number, and the callers allow a difference of one
        // pixel.
        return _ui_attr_retrieve_int(button, DLG_ATTR_X) + _ui_attr_retrieve_int(button, DLG_ATTR_WIDTH) / 2;
    }
};

TEST_F(DialogButtonRowTest, OneButtonIsCentredAndTwoSitAtTheQuarters)
{
    // In a width of 300 one button is centred at 150, and two are centred at 300 / 4 = 75 and 3 *
    // 300 / 4 = 225. The 0 of the first row is never read, since the check stops at the count.
    const struct {
        int count;
        int32_t centres[2];
    } cases[] = {{1, {150, 0}}, {2, {75, 225}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const db_handle dialog = with_buttons(("row" + std::to_string(c.count)).c_str(), c.count);
        // Goes in as the whole client area and comes back with its height cut by the button band,
        // here from 200 to 150.
        ui_rect content = {0, 0, 300, 200};
        ASSERT_EQ(_ui_adjust_dialog(dialog, 1, &content), 0);
        // One row of cells 24 + 2 high below the separator: the band takes
        // two cells less the separator.
        EXPECT_EQ(content.height, 200 - (2 * 26 - 2));
        for (int i = 0; i < c.count; ++i)
            EXPECT_NEAR(centre_of(dialog, ("b" + std::to_string(i)).c_str()), c.centres[i], 1) << i;
        // The band of 50 leaves 26 around a button 24 high, 13 above and 13 below: the button runs
        // from 163 to 187 and the area ends at 200.
        EXPECT_EQ(_ui_attr_retrieve_int(db_subkey_by_name(dialog, "b0"), DLG_ATTR_Y), content.height + 13);
    }
}

TEST_F(DialogButtonRowTest, TheDialogFiresItsActionsAndRecordsNineInTrails)
{
    const db_handle dialog = styled_dialog("acting", UI_MODELESS);
    const int32_t fired[] = {UI_ACTION_CLOSE, UI_ACTION_MINIMIZE, UI_ACTION_RESTORE, UI_ACTION_BEGIN_RESIZE,
                             UI_ACTION_END_RESIZE, UI_ACTION_RESIZE, UI_ACTION_BEGIN_MOVE, UI_ACTION_END_MOVE,
                             UI_ACTION_MOVE, UI_ACTION_DESTROY_NOTIFY, UI_ACTION_PRE_MANAGE_NOTIFY,
                             UI_ACTION_POST_MANAGE_NOTIFY, UI_ACTION_FOCUS_IN, UI_ACTION_FOCUS_OUT, UI_ACTION_ACTIVATE,
                             UI_ACTION_WINDOW_ACTIVATE, UI_ACTION_WINDOW_DEACTIVATE, UI_ACTION_DRAG_ENTER,
                             UI_ACTION_DRAG_OVER, UI_ACTION_DRAG_LEAVE, UI_ACTION_DROP, UI_ACTION_HELP,
                             UI_ACTION_CHILD_RESIZE, UI_ACTION_INSTANTIATE_NOTIFY, UI_ACTION_DOCKED,
                             UI_ACTION_UNDOCKED, UI_ACTION_ENTER, UI_ACTION_EXIT, UI_ACTION_SELECT};
    // Stops the build when an action is added or dropped without the count being changed along
    // with it.
    static_assert(std::size(fired) == 29);
    for (const int32_t action : fired)
        EXPECT_EQ(_ui_krn_action_supported(dialog, action), 1) << action;
    // An action outside the list must answer 0, or a query that says yes to everything would pass
    // the loop above.
    EXPECT_EQ(_ui_krn_action_supported(dialog, UI_ACTION_ARM), 0);
    const int32_t recorded[] = {UI_ACTION_ACTIVATE, UI_ACTION_CLOSE, UI_ACTION_MINIMIZE, UI_ACTION_RESTORE,
                                UI_ACTION_RESIZE, UI_ACTION_MOVE, UI_ACTION_DEFAULT_BUTTON};
    for (const int32_t action : recorded)
        EXPECT_EQ(_ui_krn_get_trail_output(dialog, action), 1) << action;
    // The focus actions are supported, as checked above, and still have no trail output.
    for (const int32_t action : {UI_ACTION_FOCUS_IN, UI_ACTION_FOCUS_OUT})
        EXPECT_EQ(_ui_krn_get_trail_output(dialog, action), 0) << action;
}

// The same over the real StdButton and Separator kinds.
struct DialogRealButtonRowTest : DialogButtonRowTest {
    void install_kinds() override
    {
        // Calls the base fixture directly and steps over the parent's version, so the box kinds
        // are never installed. with_buttons and centre_of are inherited and work on the real kinds
        // unchanged.
        DialogKindFixture::install_kinds();
        ui_buttons_services buttons = *_ui_krn_buttons_services();
        buttons.pushbtn_get_methods = _ui_pushbtn_get_methods;
        buttons.separator_get_methods = _ui_separator_get_methods;
        _ui_krn_set_buttons_services(&buttons);
    }
};

TEST_F(DialogRealButtonRowTest, FiveButtonsOfEightyLieInRowsOfThreeAndTwo)
{
    // Three cells take 3 * 82 = 246 of the 300, a fourth would need 328, so the fifth button
    // shares the second row with the fourth.
    const db_handle dialog = with_buttons("five", 5);
    ui_rect content = {0, 0, 300, 200};
    ASSERT_EQ(_ui_adjust_dialog(dialog, 1, &content), 0);
    // Cells of 80 + 2: three fit in 300. Two rows of 26 below the separator.
    EXPECT_EQ(content.height, 200 - (3 * 26 - 2));
    const auto y_of = [dialog](int i) {
        return _ui_attr_retrieve_int(db_subkey_by_name(dialog, ("b" + std::to_string(i)).c_str()), DLG_ATTR_Y);
    };
    for (int i : {1, 2})
        EXPECT_EQ(y_of(i), y_of(0)) << i;
    EXPECT_EQ(y_of(4), y_of(3));
    EXPECT_EQ(y_of(3), y_of(0) + 26);
    // Each row's buttons sit at the middles of its thirds.
    const int32_t centres[] = {50, 150, 250, 50, 150};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(centre_of(dialog, ("b" + std::to_string(i)).c_str()), centres[i], 1) << i;
    const db_handle separator =
        db_subkey_by_name(dialog, static_cast<const char*>(_ui_attr_retrieve_ptr(dialog, DLG_ATTR_STD_SEPARATOR)));
    // The separator begins where the shortened content ends, at 200 - 76 = 124, and spans the full
    // width.
    EXPECT_EQ(_ui_attr_retrieve_int(separator, DLG_ATTR_Y), content.height);
    EXPECT_EQ(_ui_attr_retrieve_int(separator, DLG_ATTR_WIDTH), 300);
}

} // namespace place_tests
