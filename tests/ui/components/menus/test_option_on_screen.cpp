// OptionMenus on the X server, in a dialog the started toolkit realises
// and shows: the field and the drop-down button drawn, the popup list
// opened in a window of its own below the field (above it, or on the
// larger side, near the bottom of the screen; right-aligned near the
// right edge), a whole number of rows with a scroll bar when the list is
// long, an item chosen by a press on the button dragged into the list,
// a press outside that closes the list with the choice it had, and a
// click without AutoOpen that only fires Open, and a field left with its
// scroll position kept and its wheel off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/x_pixel_reader.h"
#include "tests/support/x_server_lock.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/components/menus/internal/option_internal.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_image_info.h"
#include "ui/images/img_store.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_class_parts.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_screen.h"
#include "ui/loop/loop_focus.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"
#include "ui/resources/res_mgr.h"
#include "ui/style/style.h"
#include "zarevud/rtlcore/memmgr.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

namespace opt = option;

// The counted actions of the OptionMenu "o".
enum : int32_t { OOS_OPEN = 0, OOS_CLOSE = 1, OOS_SELECT = 2 };

// Each entry carries a leading space so the result can follow an attribute name directly: a count
// of 2 gives ` "n0" "n1"`, and a count of 0 gives an empty string.
std::string oos_names(int32_t count)
{
    std::string text;
    for (int32_t i = 0; i < count; ++i)
        text += " \"n" + std::to_string(i) + "\"";
    return text;
}

// Labels run in step with oos_names, so the item named n2 is shown as "Item 2". The tests rely on
// that pairing when they check a chosen name against the displayed value.
std::string oos_labels(int32_t count)
{
    std::string text;
    for (int32_t i = 0; i < count; ++i)
        text += " \"Item " + std::to_string(i) + "\"";
    return text;
}

// The dialog with the OptionMenu "o" of count items and its own resources.
std::string oos_text(const char* dialog, int32_t count, const std::string& own)
{
    // A std::string copy is needed here so that the + below joins text; two C strings cannot be
    // added.
    const std::string d = dialog;
    // The layout is named after the dialog with an "l" in front, so "OosDelete" contains
    // "lOosDelete", the name one test later uses to find the parent. The own text lands among the
    // layout's resources and must therefore be complete parenthesised entries such as (o.AutoOpen
    // False).
    return "(Dialog " + d + " (Components (SubLayout l" + d + ")) (Resources (.Label \"Choose\")\n" +
           "  (.Layout (Grid (Rows 1) (Cols 1) l" + d + "))))\n(Layout l" + d +
           " (Components (OptionMenu o)) (Resources (o.Names" + oos_names(count) + ") (o.Labels" +
           oos_labels(count) + ") " + own + " (.Layout (Grid (Rows 1) (Cols 1) o))))\n";
}

db_handle oos_menu(const char* dialog)
{
    // The lookup is by name inside the dialog, so it is done from the callbacks that run once the
    // dialog is up.
    return _ui_mgr_find_component(dialog, "o");
}

// Call this before sending any input that is to be counted. Each action passes its own index, so a
// callback raises the matching slot of the shared counters, for example counts()[OOS_CLOSE] for
// Close.
void oos_watch(const char* dialog)
{
    // The counters are shared between tests, so the totals of an earlier test have to go before
    // the new actions are attached.
    onscreen::counts().fill(0);
    const db_handle menu = oos_menu(dialog);
    (void)_ui_krn_class_add_action(menu, UI_ACTION_OPEN, onscreen::count_action, OOS_OPEN, 0);
    (void)_ui_krn_class_add_action(menu, UI_ACTION_CLOSE, onscreen::count_action, OOS_CLOSE, 0);
    (void)_ui_krn_class_add_action(menu, UI_ACTION_SELECT, onscreen::count_action, OOS_SELECT, 0);
}

// The popup list's rectangle on the screen, empty while it is not shown.
ui_rect oos_popup_rect(db_handle menu)
{
    // Both checks are needed: there may be no popup list at all, or one that exists without being
    // realized. Either case gives the empty rectangle, whose zero height the tests treat as "not
    // open".
    const db_handle popup = opt::popup_list_of(menu);
    if (popup == DB_HANDLE_ERROR || _ui_krn_is_realized(popup) != 1)
        return {0, 0, 0, 0};
    // The size comes from the attributes, while x and y are filled in by the call below in screen
    // coordinates, which is what the simulated pointer and the pixel reader work in.
    ui_rect rect{0, 0, _ui_attr_retrieve_int(popup, comp::ATTR_WIDTH), _ui_attr_retrieve_int(popup, comp::ATTR_HEIGHT)};
    (void)_ui_component_screen_position(popup, &rect.x, &rect.y);
    return rect;
}

// Returns a copy of the value, so the text can still be compared after the dialog has ended. A
// missing value reads as an empty string.
std::u16string oos_value(db_handle menu)
{
    const char16_t* text = comp::wide_text_or_null(menu, opt::ATTR_VALUE);
    return text != nullptr ? text : u"";
}

// The empty derived type gives these tests a suite name of their own; press, release, x() and
// reader are inherited from the base.
struct OptionMenuOnScreen : onscreen::PointerOnScreenTest {};

// Operation numbers handed to ui_do_operation. The position operation is addressed to the dialog,
// the other two to the OptionMenu "o".
constexpr int32_t OOS_OP_SET_COMPONENT_POS = 2157;
constexpr int32_t OOS_OP_SHOW_DROP_DOWN = 2026;
constexpr int32_t OOS_OP_MENU_CLOSE = 2025;

// Where an opened list lies against the field, and whether its List shows
// a vertical scroll bar and whole rows.
struct opened {
    // All three rectangles are in screen coordinates, so they can be compared with each other
    // directly.
    ui_rect field{};
    ui_rect list{};
    ui_rect work{};
    bool bar = false;
    // Height of one row and height of the area that holds the rows; the list shows whole rows when
    // body is a multiple of cell.
    int32_t cell = 0;
    int32_t body = 0;
};

// Call this while the list is open, since the list's rectangle is empty otherwise. Everything is
// returned by value, so a result stays usable after the list is closed and the dialog moved.
opened oos_measure(const char* dialog)
{
    opened o;
    const db_handle menu = oos_menu(dialog);
    o.field = onscreen::screen_rect("o");
    o.list = oos_popup_rect(menu);
    (void)_ui_monitor_of_component(menu, nullptr, nullptr, &o.work, nullptr, nullptr);
    const db_handle popup = opt::popup_list_of(menu);
    list::list_rects rects{};
    // The parts are laid out for the size the popup has now. If that fails, bar stays false and
    // body stays 0. A scroll bar counts as present when its rectangle has both a width and a
    // height.
    if (list::list_layout_rects(popup, {o.list.width, o.list.height}, &rects) == 0) {
        o.bar = rects.vertical_bar.width > 0 && rects.vertical_bar.height > 0;
        o.body = rects.body.height;
    }
    o.cell = _ui_attr_retrieve_int(popup, list::ATTR_LIST_CELL_HEIGHT);
    return o;
}

} // namespace

// The button stays down from the press on the field until the release over the third item. What is
// seen on the way is stored in locals and checked after the dialog has ended. They start with
// values the checks reject, such as shown_after = 1, so a step that did not run makes the test
// fail.
TEST_F(OptionMenuOnScreen, PressDragAndReleaseOnAnItemChooseItInOneGesture)
{
    const char* dialog = "OosDrag";
    ui_rect field{};
    ui_rect list{};
    int32_t shown_while_held = 0;
    std::vector<uint32_t> list_pixels;
    int32_t shown_after = 1;
    std::u16string value_after;
    std::string printed;
    // The call lasts as long as the dialog does, which keeps the locals captured by reference
    // alive for the delayed steps. The 1 passed to ui_exit_device comes back as the answer, so any
    // other answer means the dialog ended in another way.
    const int answer = onscreen::run_dialog(
        dialog, dialog, oos_text(dialog, 5, ""),
        [&] {
            oos_watch(dialog);
            const db_handle menu = oos_menu(dialog);
            field = onscreen::screen_rect("o");
            // Four pixels in from the right edge falls on the drop-down button rather than on the
            // field.
            const int32_t button_x = field.x + field.width - 4;
            press(button_x, field.y + field.height / 2);
            // The menu handle is captured by value because it belongs to the enclosing lambda,
            // which has returned by the time this step runs. The same holds for row further down.
            onscreen::later(200, [&, menu] {
                shown_while_held = _ui_attr_retrieve_int(menu, opt::ATTR_SHOWN);
                list = oos_popup_rect(menu);
                list_pixels = reader.Pixels(list.x, list.y, list.width, list.height);
                // The list has five items, so a fifth of its height is close enough to one row to
                // aim at the middle of an item.
                const int32_t row = list.height / 5;
                // The screen number -1 means the screen the pointer is already on. The first move
                // only brings the pointer into the list over item 0, so that the next one is a
                // drag within the list.
                XTestFakeMotionEvent(x(), -1, list.x + list.width / 2, list.y + row / 2, 0);
                // XSync sends the request and waits until the server has handled it; False keeps
                // the events that are already queued.
                XSync(x(), False);
                onscreen::later(60, [&, menu, row] {
                    // Two full rows plus half a row is the middle of the third item. With a list
                    // 100 pixels high, row is 20 and the offset is 50, inside item 2, which spans
                    // 40 to 60.
                    XTestFakeMotionEvent(x(), -1, list.x + list.width / 2, list.y + 2 * row + row / 2, 0);
                    XSync(x(), False);
                    onscreen::later(60, [&, menu] {
                        // This is the release that makes the choice; the wait after it gives the
                        // list time to close before the state is read.
                        release();
                        onscreen::later(200, [&, menu] {
                            shown_after = _ui_attr_retrieve_int(menu, opt::ATTR_SHOWN);
                            value_after = oos_value(menu);
                            (void)ui_exit_device(dialog, 1);
                        });
                    });
                });
            });
        },
        &printed);
    // The remaining checks depend on values recorded in the callbacks, so the test stops here if
    // the dialog did not end through them.
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(printed.find("-ERROR"), std::string::npos) << printed;
    EXPECT_EQ(shown_while_held, 1);
    ASSERT_GT(list.height, 0);
    EXPECT_GE(list.y, field.y + field.height) << "the list opens below the field";
    // Up to four pixels of gap between field and list are accepted.
    EXPECT_LE(list.y, field.y + field.height + 4) << "the list opens below the field";
    EXPECT_FALSE(onscreen::uniform(list_pixels)) << "the items are drawn";
    EXPECT_EQ(shown_after, 0);
    EXPECT_EQ(value_after, u"Item 2");
    // Exactly one of each: the drag must not open the list a second time, nor report the choice
    // twice.
    EXPECT_EQ(onscreen::counts()[OOS_OPEN], 1);
    EXPECT_EQ(onscreen::counts()[OOS_CLOSE], 1);
    EXPECT_EQ(onscreen::counts()[OOS_SELECT], 1);
}

// Moving over an item changes the popup list's selection before anything is chosen. The test
// therefore leaves the highlight on n4, presses elsewhere, and checks that both the popup's
// selection and the OptionMenu's own are n0.
TEST_F(OptionMenuOnScreen, APressOutsideClosesTheListWithTheChoiceItHad)
{
    const char* dialog = "OosOutside";
    int32_t shown_open = 0;
    std::vector<std::string> hovered;
    int32_t shown_after = 1;
    std::vector<std::string> popup_after;
    std::vector<std::string> chosen_after;
    std::u16string value_after;
    std::string printed;
    const int answer = onscreen::run_dialog(
        dialog, dialog, oos_text(dialog, 5, ""),
        [&] {
            oos_watch(dialog);
            const db_handle menu = oos_menu(dialog);
            const ui_rect field = onscreen::screen_rect("o");
            // Here the button is released again at the same spot, and the list is expected to stay
            // open after it.
            onscreen::click(x(), field.x + field.width - 4, field.y + field.height / 2);
            onscreen::later(200, [&, menu] {
                shown_open = _ui_attr_retrieve_int(menu, opt::ATTR_SHOWN);
                const ui_rect list = oos_popup_rect(menu);
                // A tenth of the height up from the bottom is the middle of the last of five rows:
                // at 100 pixels high the offset is 90, and n4 spans 80 to 100.
                onscreen::move_to(x(), list.x + list.width / 2, list.y + list.height - list.height / 10);
                onscreen::later(150, [&, menu] {
                    // The names are copied into strings at this moment, because the press that
                    // follows changes the selection.
                    const comp::name_list now = comp::names_of(opt::popup_list_of(menu), comp::ATTR_SELECTED_NAMES);
                    for (int32_t i = 0; i < now.count; ++i)
                        hovered.emplace_back(now.items[i]);
                    // The point must lie clear of the popup list; on an item, the click would
                    // choose it instead of dismissing the list.
                    onscreen::click(x(), 2, 1000);
                    onscreen::later(200, [&, menu] {
                        shown_after = _ui_attr_retrieve_int(menu, opt::ATTR_SHOWN);
                        const comp::name_list kept =
                            comp::names_of(opt::popup_list_of(menu), comp::ATTR_SELECTED_NAMES);
                        for (int32_t i = 0; i < kept.count; ++i)
                            popup_after.emplace_back(kept.items[i]);
                        // The OptionMenu keeps a selection apart from that of its popup list, so
                        // both are read.
                        const comp::name_list own = comp::names_of(menu, comp::ATTR_SELECTED_NAMES);
                        for (int32_t i = 0; i < own.count; ++i)
                            chosen_after.emplace_back(own.items[i]);
                        value_after = oos_value(menu);
                        (void)ui_exit_device(dialog, 1);
                    });
                });
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(printed.find("-ERROR"), std::string::npos) << printed;
    EXPECT_EQ(shown_open, 1);
    EXPECT_EQ(hovered, (std::vector<std::string>{"n4"})) << "the highlight follows the pointer";
    EXPECT_EQ(shown_after, 0);
    EXPECT_EQ(popup_after, (std::vector<std::string>{"n0"})) << "the list's selection is restored";
    EXPECT_EQ(chosen_after, (std::vector<std::string>{"n0"}));
    EXPECT_EQ(value_after, u"Item 0");
    EXPECT_EQ(onscreen::counts()[OOS_OPEN], 1);
    EXPECT_EQ(onscreen::counts()[OOS_CLOSE], 1);
    // Closing without a choice must not be reported as a selection, even though the highlight had
    // moved.
    EXPECT_EQ(onscreen::counts()[OOS_SELECT], 0);
}

// With AutoOpen off the click is reported through Open and the list stays hidden, so no Close may
// follow either.
TEST_F(OptionMenuOnScreen, WithoutAutoOpenAClickOnlyFiresOpen)
{
    const char* dialog = "OosNoAuto";
    int32_t shown_after = 1;
    std::string printed;
    const int answer = onscreen::run_dialog(
        dialog, dialog, oos_text(dialog, 3, "(o.AutoOpen False)"),
        [&] {
            oos_watch(dialog);
            const db_handle menu = oos_menu(dialog);
            const ui_rect field = onscreen::screen_rect("o");
            onscreen::click(x(), field.x + field.width - 4, field.y + field.height / 2);
            // The wait is as long as in the tests where the list does open, so a list opened by
            // mistake would be seen.
            onscreen::later(200, [&, menu] {
                shown_after = _ui_attr_retrieve_int(menu, opt::ATTR_SHOWN);
                (void)ui_exit_device(dialog, 1);
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(printed.find("-ERROR"), std::string::npos) << printed;
    EXPECT_EQ(shown_after, 0);
    EXPECT_EQ(onscreen::counts()[OOS_OPEN], 1);
    EXPECT_EQ(onscreen::counts()[OOS_CLOSE], 0);
}

// The text shown at a point of an editable OptionMenu is its field's, and
// the rectangle answered is the field's place within the OptionMenu.
TEST_F(OptionMenuOnScreen, TheDisplayedTextsRectangleIsTheFieldsPlaceInTheOptionMenu)
{
    constexpr int32_t GET_DISPLAY_TEXT = 2309;
    const char* dialog = "OosShownText";
    // The negative start values cannot equal a real place and size, so an operation that leaves
    // the rectangle unfilled fails the checks.
    ui_rect answered{-1, -1, -1, -1};
    ui_rect expected{0, 0, 0, 0};
    std::u16string text;
    std::string printed;
    const int answer = onscreen::run_dialog(
        dialog, dialog, oos_text(dialog, 3, "(o.Editable True) (o.Value \"typed\")"),
        [&] {
            const db_handle menu = oos_menu(dialog);
            // An editable OptionMenu has an input component as its field; the tests of menus that
            // are not editable read list_of instead.
            const db_handle input = opt::input_of(menu);
            ui_point at_menu{0, 0};
            (void)_ui_component_screen_position(menu, &at_menu.x, &at_menu.y);
            (void)_ui_component_screen_position(input, &expected.x, &expected.y);
            // Both positions are screen positions, so their difference is the field's place within
            // the OptionMenu. With the menu at (100, 50) and the input at (103, 52), the expected
            // origin is (3, 2).
            expected = {expected.x - at_menu.x, expected.y - at_menu.y, _ui_attr_retrieve_int(input, comp::ATTR_WIDTH),
                         _ui_attr_retrieve_int(input, comp::ATTR_HEIGHT)};
            // Two pixels inside the field's corner, given relative to the OptionMenu like the
            // rectangle that is answered; for an origin of (3, 2) this is (5, 4).
            const ui_point point{expected.x + 2, expected.y + 2};
            char16_t* shown = nullptr;
            // The first slot passes the point in; the next two pass addresses through which the
            // rectangle and the text come back.
            ui_attr_slot arguments[] = {krn_slot(&point), krn_slot(&answered), krn_slot(&shown), 0, 0};
            if (_ui_krn_class_do_operation(menu, GET_DISPLAY_TEXT, arguments) == 0 && shown != nullptr)
                text = shown;
            // The text returned is released by the caller, after it has been copied into the
            // test's own string.
            freemem(shown);
            (void)ui_exit_device(dialog, 1);
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(text, u"typed");
    // A field at x = 0 would make the comparison below weaker, since an answer relative to the
    // field itself would then match too.
    EXPECT_GT(expected.x, 0) << "the field lies inside the frame";
    EXPECT_EQ(answered.x, expected.x);
    EXPECT_EQ(answered.y, expected.y);
    EXPECT_EQ(answered.width, expected.width);
    EXPECT_EQ(answered.height, expected.height);
}

// A new style with a thicker frame widens the decoration and grows the
// OptionMenu by the difference, the field keeping its width.
TEST_F(OptionMenuOnScreen, ANewStylesFrameChangesTheDecorationAndTheSize)
{
    // The sizes are read before and after the style is applied, and the growth is compared with
    // the change in the margins, so the test does not depend on the default style's frame.
    const char* dialog = "OosRestyle";
    int32_t decor_before[4] = {};
    int32_t decor_after[4] = {};
    ui_size before{0, 0};
    ui_size after{0, 0};
    int32_t field_before = 0;
    int32_t field_after = 0;
    std::string printed;
    const int answer = onscreen::run_dialog(
        dialog, dialog, oos_text(dialog, 3, ""),
        [&] {
            const db_handle menu = oos_menu(dialog);
            // The order left, top, right, bottom is that of the ContentMargins below, so the four
            // values can be compared as one list.
            const int32_t sides[] = {comp::ATTR_LEFT_DECOR, comp::ATTR_TOP_DECOR, comp::ATTR_RIGHT_DECOR,
                                     comp::ATTR_BOTTOM_DECOR};
            for (int32_t i = 0; i < 4; ++i)
                decor_before[i] = _ui_attr_retrieve_int(menu, sides[i]);
            before = {_ui_attr_retrieve_int(menu, comp::ATTR_WIDTH), _ui_attr_retrieve_int(menu, comp::ATTR_HEIGHT)};
            field_before = _ui_attr_retrieve_int(opt::list_of(menu), comp::ATTR_WIDTH);
            const char* style = "OosThickFrame";
            // The style is applied only if it was loaded. Otherwise the decoration keeps its old
            // values and the comparison with 11, 9, 13, 7 reports it.
            if (_ui_style_load(style, 0, 0, "[OptionMenu]\nContentMargins = 11, 9, 13, 7\n") > 0)
                (void)_ui_krn_class_modify(menu, comp::ATTR_STYLE, style, 0);
            // The new size is read after a delay, which gives the toolkit time to lay the
            // component out. The array sides is copied because the enclosing lambda has returned
            // by then.
            onscreen::later(100, [&, menu, sides] {
                for (int32_t i = 0; i < 4; ++i)
                    decor_after[i] = _ui_attr_retrieve_int(menu, sides[i]);
                after = {_ui_attr_retrieve_int(menu, comp::ATTR_WIDTH),
                         _ui_attr_retrieve_int(menu, comp::ATTR_HEIGHT)};
                field_after = _ui_attr_retrieve_int(opt::list_of(menu), comp::ATTR_WIDTH);
                (void)ui_exit_device(dialog, 1);
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(std::vector<int32_t>(decor_after, decor_after + 4), (std::vector<int32_t>{11, 9, 13, 7}));
    // The width grows by the change of the left and right margins together: had both been 3, the
    // OptionMenu would be (11 - 3) + (13 - 3) = 18 pixels wider.
    EXPECT_EQ(after.width - before.width, 11 - decor_before[0] + 13 - decor_before[2]);
    EXPECT_EQ(after.height - before.height, 9 - decor_before[1] + 7 - decor_before[3]);
    // The whole growth has to go to the frame; a changed field width would mean that the margins
    // were taken from the field.
    EXPECT_EQ(field_after, field_before);
}

// A 10 x 10 image of one colour (0xRRGGBB) under the name.
bool oos_solid_image(const char* name, uint32_t colour)
{
    constexpr int32_t side = 10;
    // Four bytes for each pixel, 400 in all for the 10 x 10 image.
    std::vector<uint8_t> pixels(static_cast<size_t>(side * side * 4));
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // The bytes are stored red first: 0xE01010 becomes E0, 10, 10. The narrowing casts keep
        // the low eight bits of each shifted value.
        pixels[i] = static_cast<uint8_t>(colour >> 16);
        pixels[i + 1] = static_cast<uint8_t>(colour >> 8);
        pixels[i + 2] = static_cast<uint8_t>(colour);
        // The fourth byte holds the kind of the pixel, not a colour component.
        pixels[i + 3] = UI_IMG_KIND_DIRECT;
    }
    // The flags name the entries that are supplied: width, height, depth and pixels.
    ui_image_info info = {UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_PIXELS,
                          side, side, 24, -1, -1, pixels.data()};
    return imgstore::_ui_image_create_from_info(name, &info) != DB_HANDLE_ERROR;
}

// An editable OptionMenu's Bitmap is drawn inside the frame left of the
// typed text, which starts behind it.
TEST_F(OptionMenuOnScreen, AnEditableOptionMenusBitmapStandsLeftOfItsText)
{
    // The colour must not occur elsewhere in the row that is read, because the check below expects
    // exactly ten pixels of it.
    constexpr uint32_t RED = 0xE01010;
    const char* dialog = "OosBitmap";
    bool made = false;
    std::vector<uint32_t> row;
    int32_t left_pos = 0;
    int32_t text_x = 0;
    ui_rect field{};
    std::string printed;
    const int answer = onscreen::run_dialog(
        dialog, dialog, oos_text(dialog, 3, "(o.Editable True)"),
        [&] {
            const db_handle menu = oos_menu(dialog);
            // The image has to exist under its name before the Bitmap attribute refers to that
            // name.
            made = oos_solid_image("oos red", RED);
            (void)_ui_krn_class_modify(menu, comp::ATTR_BITMAP, "oos red", 0);
            onscreen::later(300, [&, menu] {
                field = onscreen::screen_rect("o");
                left_pos = _ui_attr_retrieve_int(menu, opt::ATTR_LEFT_POS);
                int32_t y = 0;
                (void)_ui_component_screen_position(opt::input_of(menu), &text_x, &y);
                // Made relative to the OptionMenu's left edge, so that it can be compared with an
                // index into the row of pixels.
                text_x -= field.x;
                // One row at half height, starting at the OptionMenu's left edge, so that an index
                // in it is a horizontal offset. The image has to cross this line to be found.
                row = reader.Pixels(field.x, field.y + field.height / 2, field.width, 1);
                (void)ui_exit_device(dialog, 1);
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(made);
    // The text is moved by the image's ten pixels plus a gap of one scaled unit.
    EXPECT_EQ(left_pos, 10 + _ui_scale(1));
    ASSERT_FALSE(row.empty());
    // The red runs from one pixel inside the frame for the image's width.
    const auto first = std::find(row.begin(), row.end(), RED);
    ASSERT_NE(first, row.end());
    // The index of the first red pixel is the image's left edge; if it is 3, the text may start at
    // 13 at the earliest.
    const auto from = static_cast<int32_t>(first - row.begin());
    EXPECT_GE(from, 1);
    EXPECT_LE(from, 6);
    EXPECT_EQ(onscreen::count_of(row, RED), 10);
    EXPECT_GE(text_x, from + 10) << "the typed text starts behind the image";
}

// A long list shows whole rows and a scroll bar; near the bottom of the
// screen it opens above the field, near the right edge it ends where the
// field ends.
TEST_F(OptionMenuOnScreen, TheListFitsTheWorkAreaBesideTheField)
{
    // The same dialog is moved to three places and its list measured at each. Every move comes
    // after the list is closed and is followed by a wait, so each measurement belongs to a list
    // opened at the new place.
    const char* dialog = "OosPlace";
    opened below;
    opened above;
    opened right;
    std::string printed;
    const int answer = onscreen::run_dialog(
        dialog, dialog, oos_text(dialog, 200, "(o.Columns 3) (o.MinColumns 3)"),
        [&] {
            ui_rect work{};
            (void)_ui_monitor_of_component(oos_menu(dialog), nullptr, nullptr, &work, nullptr, nullptr);
            // The dialog keeps its x and goes to the top of the work area, which leaves the larger
            // space below the field.
            const ui_rect first = onscreen::screen_rect(dialog);
            (void)ui_do_operation(dialog, dialog, OOS_OP_SET_COMPONENT_POS, first.x, work.y);
            onscreen::later(150, [&] {
            (void)ui_do_operation(dialog, "o", OOS_OP_SHOW_DROP_DOWN);
            onscreen::later(150, [&] {
                below = oos_measure(dialog);
                (void)ui_do_operation(dialog, "o", OOS_OP_MENU_CLOSE);
                // Its height puts the dialog's lower edge on the work area's: for an area of 1000
                // pixels from 0 and a dialog of 80, y becomes 920.
                const ui_rect whole = onscreen::screen_rect(dialog);
                (void)ui_do_operation(dialog, dialog, OOS_OP_SET_COMPONENT_POS, whole.x,
                                      below.work.y + below.work.height - whole.height);
                onscreen::later(150, [&] {
                    (void)ui_do_operation(dialog, "o", OOS_OP_SHOW_DROP_DOWN);
                    onscreen::later(150, [&] {
                        above = oos_measure(dialog);
                        (void)ui_do_operation(dialog, "o", OOS_OP_MENU_CLOSE);
                        // The dialog now goes to the right edge and back to the top, so that only
                        // the horizontal placement is under pressure.
                        const ui_rect now = onscreen::screen_rect(dialog);
                        (void)ui_do_operation(dialog, dialog, OOS_OP_SET_COMPONENT_POS,
                                              below.work.x + below.work.width - now.width, below.work.y);
                        onscreen::later(150, [&] {
                            (void)ui_do_operation(dialog, "o", OOS_OP_SHOW_DROP_DOWN);
                            onscreen::later(150, [&] {
                                right = oos_measure(dialog);
                                (void)ui_do_operation(dialog, "o", OOS_OP_MENU_CLOSE);
                                // A short wait lets the last list close before the dialog ends.
                                onscreen::later(100, [&] { (void)ui_exit_device(dialog, 1); });
                            });
                        });
                    });
                });
            });
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(below.list.height, 0) << printed;
    EXPECT_TRUE(below.bar) << "200 items do not fit: a vertical scroll bar";
    ASSERT_GT(below.cell, 0);
    // For instance, a body of 400 with rows of 20 leaves no remainder, while 410 would show half a
    // row.
    EXPECT_EQ(below.body % below.cell, 0) << "whole rows: " << below.body << " by " << below.cell;
    // The list may take at most half of the height the field leaves free: 490 pixels for an area
    // of 1000 and a field of 20.
    EXPECT_LE(below.list.height, (below.work.height - below.field.height) / 2);
    EXPECT_GE(below.list.y, below.field.y + below.field.height) << "below the field";
    ASSERT_GT(above.list.height, 0);
    EXPECT_LE(above.list.y + above.list.height, above.field.y) << "above the field near the bottom";
    // The alignment checks need this: a list no wider than the field would stay within the right
    // edge wherever it was aligned.
    ASSERT_GT(right.list.width, right.field.width) << "the list is wider than the field";
    EXPECT_LE(right.list.x + right.list.width, right.field.x + right.field.width)
        << "right-aligned with the field: list " << right.list.x << "+" << right.list.width << " field "
        << right.field.x << "+" << right.field.width << " work " << right.work.x << "+" << right.work.width << printed;
    // Together with the check above, the list's right edge may fall short of the field's by up to
    // four pixels but not pass it.
    EXPECT_GE(right.list.x + right.list.width, right.field.x + right.field.width - 4);
}

// An OptionMenu deleted while its list is open takes its popup window and
// the pointer grab with it.
TEST_F(OptionMenuOnScreen, DeletedWithItsListOpenItLeavesNoWindowOrGrab)
{
    // The grab is checked both while the list is open and after the deletion; without the first
    // reading, a list that took no grab would pass as well.
    const char* dialog = "OosDelete";
    int32_t shown = 0;
    bool grabbed_while_open = false;
    bool grabbed_after = true;
    int32_t deleted = -1;
    std::string printed;
    const int answer = onscreen::run_dialog(
        dialog, dialog, oos_text(dialog, 4, ""),
        [&] {
            (void)ui_do_operation(dialog, "o", OOS_OP_SHOW_DROP_DOWN);
            onscreen::later(150, [&] {
                const db_handle menu = oos_menu(dialog);
                shown = _ui_attr_retrieve_int(menu, opt::ATTR_SHOWN);
                grabbed_while_open = _ui_view_get_grab() != nullptr;
                // The OptionMenu is deleted through its parent, the layout that oos_text names "l"
                // plus the dialog's name. The menu handle is not used after this point.
                deleted = _ui_krn_delete_component(_ui_mgr_find_component(dialog, "lOosDelete"), "o");
                onscreen::later(100, [&] {
                    grabbed_after = _ui_view_get_grab() != nullptr;
                    (void)ui_exit_device(dialog, 1);
                });
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(printed.find("-ERROR"), std::string::npos) << printed;
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(grabbed_while_open);
    EXPECT_EQ(deleted, 0);
    EXPECT_FALSE(grabbed_after);
}

namespace {

// The frame's draws counted while a test watches them.
int& oos_frame_draws()
{
    // The counter is static because a view handler is a plain function and cannot capture a test's
    // locals. It is returned by reference so that the test can reset it.
    static int draws = 0;
    return draws;
}

// Holds the frame's own draw handler while the counting one stands in for it. Set it before
// installing oos_counting_draw, or those draws are counted but not carried out.
UiViewHandlerFn*& oos_frame_draw()
{
    static UiViewHandlerFn* draw = nullptr;
    return draw;
}

// Has the signature of a view handler so that it can take the place of the frame's own, and passes
// the draw on so that the frame still appears and the caller gets the original result.
int oos_counting_draw(ui_view* view, void* argument)
{
    ++oos_frame_draws();
    return oos_frame_draw() != nullptr ? oos_frame_draw()(view, argument) : 0;
}

} // namespace

// Leaving an editable OptionMenu's field, the field keeps its scroll
// position, its wheel is off again whatever it was before, and the frame
// is drawn again.
TEST_F(OptionMenuOnScreen, LeavingTheFieldKeepsItsScrollAndTurnsItsWheelOff)
{
    constexpr int32_t SET_CARET_POSITION = 2090;
    constexpr int32_t OOS_DRAW_SLOT = UI_EVENT_DRAW - 2;  // slot i runs for event type i + 2
    const char* dialog = "OosLeave";
    // Written out instead of using oos_text, because a second component, the button, is needed to
    // take the focus away from the field. The value is made long so that the field has to scroll.
    const std::string text = "(Dialog OosLeave (Components (SubLayout lOosLeave)) (Resources (.Label \"Leave\")\n"
                             "  (.Layout (Grid (Rows 1) (Cols 1) lOosLeave))))\n"
                             "(Layout lOosLeave (Components (OptionMenu o) (PushButton b)) (Resources (o.Names \"n0\" "
                             "\"n1\") (o.Labels \"Item 0\" \"Item 1\") (o.Editable True) (o.Value \"a typed text far "
                             "wider than the field that shows it\") (b.Label \"Next\") (.Layout (Grid (Rows 0) (Cols 0 "
                             "0) o b))))\n";
    // Declared out here, unlike in the other tests, because all the steps share them by reference
    // and run after the callback that starts them has returned.
    db_handle menu = DB_HANDLE_ERROR;
    db_handle input = DB_HANDLE_ERROR;
    db_handle button = DB_HANDLE_ERROR;
    ui_view* frame = nullptr;
    int32_t scroll_before = -1;
    int32_t scroll_after = -1;
    int32_t wheel_before = -1;
    int32_t wheel_after = -1;
    int draws = 0;
    std::string printed;
    const int answer = onscreen::run_dialog(
        dialog, dialog, text,
        [&] {
            menu = oos_menu(dialog);
            input = opt::input_of(menu);
            button = _ui_mgr_find_component(dialog, "b");
            (void)_ui_focus_set(input);
            // The order matters: focus the field, scroll it to the end, record its state and hook
            // the frame, move the focus away, then read the state again. The steps that depend on
            // a focus change carry a condition that checks the focus has arrived.
            onscreen::run_steps({
                {50, [&] { return uiloop::_ui_get_focus_component() == input; },
                 [&] {
                     // A caret position of -1 stands for the end of the text, which forces the
                     // field to scroll.
                     ui_attr_slot end[] = {-1, 0};
                     (void)_ui_krn_class_do_operation(input, SET_CARET_POSITION, end);
                 }},
                {100,
                 [&] {
                     scroll_before = _ui_attr_retrieve_int(input, textarea::ATTR_HORZ_SCROLL);
                     (void)_ui_attr_modify_int(input, comp::ATTR_ALLOW_MOUSE_WHEEL, 1);
                     // Read back to show that the wheel really was on before leaving, so that the
                     // later 0 can be put down to the loss of focus.
                     wheel_before = _ui_attr_retrieve_int(input, comp::ATTR_ALLOW_MOUSE_WHEEL);
                     const auto* parts = static_cast<const ui_class_parts*>(
                         _ui_attr_retrieve_ptr(menu, comp::ATTR_CLASS_PARTS));
                     // The frame is the main view among the class parts. Without parts it stays
                     // null, the hook is skipped, and the check after the dialog reports it.
                     frame = parts != nullptr ? static_cast<ui_view*>(parts->main_view) : nullptr;
                     if (frame != nullptr) {
                         // The count is cleared and the original handler saved before the slot is
                         // replaced. All of this comes before the focus moves, so the redraw
                         // caused by leaving is counted.
                         oos_frame_draws() = 0;
                         oos_frame_draw() = frame->handlers[OOS_DRAW_SLOT];
                         frame->handlers[OOS_DRAW_SLOT] = oos_counting_draw;
                     }
                     (void)_ui_focus_set(button);
                 }},
                {50, [&] { return uiloop::_ui_get_focus_component() == button; },
                 [&] {
                     scroll_after = _ui_attr_retrieve_int(input, textarea::ATTR_HORZ_SCROLL);
                     wheel_after = _ui_attr_retrieve_int(input, comp::ATTR_ALLOW_MOUSE_WHEEL);
                 }},
                {100,
                 [&] {
                     draws = oos_frame_draws();
                     // The frame gets its own handler back before the dialog ends, so it is not
                     // torn down with the counting one in place.
                     if (frame != nullptr)
                         frame->handlers[OOS_DRAW_SLOT] = oos_frame_draw();
                     (void)ui_exit_device(dialog, 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_NE(frame, nullptr);
    // With a scroll of 0, a field that lost its position would look the same as one that kept it.
    ASSERT_GT(scroll_before, 0) << "the caret at the end of the long text scrolled the field";
    EXPECT_EQ(wheel_before, 1);
    EXPECT_EQ(scroll_after, scroll_before);
    EXPECT_EQ(wheel_after, 0);
    // At least one draw is required, not an exact number, since other causes may make the frame
    // draw as well.
    EXPECT_GT(draws, 0);
}

#endif
