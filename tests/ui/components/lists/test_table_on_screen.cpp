// A Table on the X server, in a dialog the started toolkit realises and
// shows: the nine views it owns, in their order under the root view, placed
// as the layout gives them; which of them a restricted dialog lets input
// reach; MouseInput switching pointer input off for all of them; the
// platform level's destroy taking them and both records apart; and what it
// draws, read back, through its views and
// through its draw_foreground band by band: striped and highlighted rows, header and cell looks by
// their style parts and states, links, disabled and overflowing labels, the
// grid's locked edge, the Label of a Table without rows; which strips an
// update repaints, and how fitting a column sizes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/display/plat_gdi.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_class.h"
#include "ui/database/ui_image_info.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_font.h"
#include "ui/images/img_store.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_settings.h"
#include "ui/platform/internal/plat_drag_state.h"
#include "ui/platform/plat_view.h"
#include "ui/resources/res_mgr.h"
#include "ui/style/style.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

db_handle tos_component(const char* name)
{
    return _ui_mgr_find_component(onscreen::running_dialog().c_str(), name);
}

constexpr int32_t GREEN = 0x0100FF00; // colour values: RGB 0x01BBGGRR
constexpr int32_t RED = 0x010000FF;
// Pixels are read as 0xRRGGBB, while the colour values above keep red in the lowest byte. RED
// therefore ends in FF and RED_PIXEL begins with it; mixing the two up would turn red into blue.
constexpr uint32_t GREEN_PIXEL = 0x00FF00;
constexpr uint32_t RED_PIXEL = 0xFF0000;

// A Table of three rows and two columns, with headers or without, and with
// the further resources given.
std::string tos_dialog(const std::string& name, bool headers, const std::string& more = "", int32_t rows = 3)
{
    // Builds the names r0, r1 and so on for the requested number of rows. The header variant has
    // three fixed row labels and locks one row and one column, so the tests that use it keep the
    // default of three rows. The further resources come last in the dialog text.
    std::string row_names;
    for (int32_t row = 0; row < rows; ++row)
        row_names += " \"r" + std::to_string(row) + "\"";
    const std::string labels = (headers ? "(t.ColumnLabels \"A\" \"B\") (t.RowLabels \"1\" \"2\" \"3\") "
                                          "(t.LockedRows 1) (t.LockedColumns 1) "
                                        : "") +
                               more;
    return "(Dialog " + name + " (Components (Table t)) (Resources (.Label \"Table\") (.Layout (Grid (Rows 1) "
           "(Cols 1) t)) (t.Width 300) (t.Height 150) (t.RowNames" + row_names + ") (t.ColumnNames \"c0\" \"c1\") (t.ColumnWidths 10 10) " +
           labels + "))\n";
}

// Runs a dialog whose timed steps act on the live Table. The tests end their last step with end(),
// which leaves the dialog with 1, so an answer of 1 shows that the steps ran to that point. Steps
// capture the test's locals by reference and fill them in; the checks come after run() has
// returned, and printed then holds the output for failure messages.
struct TableOnScreen : onscreen::OnScreenTest {
    std::string printed;

    int run(const std::string& name, bool headers, std::vector<onscreen::step> steps, const std::string& more = "",
            int32_t rows = 3)
    {
        // The steps are moved into the closure, so they live as long as the callback that runs
        // them, whatever becomes of the caller's list.
        return onscreen::run_dialog(name.c_str(), name.c_str(), tos_dialog(name, headers, more, rows),
                                    [steps = std::move(steps)] { onscreen::run_steps(steps); }, &printed);
    }
    void end() { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); }
};

struct seen_view {
    int32_t area;
    int32_t orientation;
    bool operator==(const seen_view&) const = default;
};

// The Table's own views under the root (the bars' views live there too),
// front to back reversed into the order they were added in.
std::vector<seen_view> views_under(ui_view* root)
{
    std::vector<seen_view> seen;
    for (ui_view* view = root->last_child; view != nullptr; view = view->prev) {
        // This test must come before the cast below: the views of the scroll bars are children of
        // the same root but belong to other components, and reading them as Table views would give
        // meaningless areas. Walking from the last child through prev yields the order of adding.
        if (view->component != root->component)
            continue;
        const auto* own = reinterpret_cast<const table::table_view*>(view);
        seen.push_back({own->area, own->orientation});
    }
    return seen;
}

// A left press at the middle of the view, as the window delivers it.
ui_view_event press_in(ui_view* view)
{
    ui_view_event event{};
    event.type = UI_EVENT_LEFT_PRESS;
    event.window = _ui_view_root_window(view);
    int32_t x = view->width / 2;
    int32_t y = view->height / 2;
    // Turns the view's own coordinates into those of its window, in place; the null first argument
    // stands for the window. A view 100 wide placed at x 40 of the window gives an event x of 90.
    _ui_view_translate_coords(nullptr, view, &x, &y);
    event.x = x;
    event.y = y;
    return event;
}

// Gives the Table its header strips (which the ColumnLabels and RowLabels
// switch on as they change) and lays it out again.
void show_headers(db_handle t)
{
    ASSERT_EQ(_ui_attr_modify_int(t, table::ATTR_TABLE_COLUMN_HEADERS, 1), 0);
    ASSERT_EQ(_ui_attr_modify_int(t, table::ATTR_TABLE_ROW_HEADERS, 1), 0);
    // The Table is resized to the rectangle it already has. Its place does not change, but the
    // layout runs again and gives the newly switched on strips their room.
    const ui_rect placed = {table::int_of(t, comp::ATTR_X), table::int_of(t, comp::ATTR_Y),
                            table::int_of(t, comp::ATTR_WIDTH), table::int_of(t, comp::ATTR_HEIGHT)};
    ASSERT_EQ(table::table_resize(t, &placed), 0);
}

// A style whose column headers are plain grey, red when pressed and green
// when hot.
const char* tos_header_style()
{
    // The static makes the style load once per process, however many tests ask for it. Output from
    // the load is captured so that it does not mix with a test's own. A failed load returns an
    // empty name, which callers turn into a failure before they start a dialog.
    static const bool loaded = [] {
        testing::internal::CaptureStderr();
        const int32_t index = _ui_style_load("tos_headers", 0, 0,
                                             "[HeaderHorzButton]\nBGColor = 200 200 200\n"
                                             "[HeaderHorzButton(Pressed)]\nBGColor = 255 0 0\n"
                                             "[HeaderHorzButton(Hot)]\nBGColor = 0 255 0\n");
        (void)testing::internal::GetCapturedStderr();
        return index > 0;
    }();
    return loaded ? "tos_headers" : "";
}

// The screen point in the middle of the main cell area's row (counted
// from the first shown) and column.
ui_point cell_middle(db_handle t, int32_t row, int32_t column)
{
    const table::table_parts* parts = table::table_parts_of(t);
    const ui_rect on_screen = onscreen::screen_rect("t");
    const int32_t height = table::int_of(t, table::ATTR_LIST_ITEM_HEIGHT);
    const int32_t* widths = nullptr;
    if (comp::ints_of(t, table::ATTR_FINE_COLUMN_WIDTHS, &widths) <= column)
        return {-1, -1};
    int32_t x = 0;
    for (int32_t c = 0; c < column; ++c)
        x += widths[c];
    return {on_screen.x + parts->cell_area0->x + x + widths[column] / 2,
            on_screen.y + parts->cell_area0->y + row * height + height / 2};
}

// The screen pixels of a cell (row and column counted in the Table), or
// of the given band of it.
std::vector<uint32_t> cell_pixels(XPixelReader& reader, db_handle t, int32_t row, int32_t column)
{
    // The Table itself gives the cell's rectangle, relative to its own corner, so this works for
    // locked cells as well, unlike the sum of widths in cell_middle. The pixels come back row by
    // row: the one at (x, y) has index y * width + x.
    const ui_rect on_screen = onscreen::screen_rect("t");
    ui_rect rect{};
    (void)table::table_position_rectangle(t, table::cell_position(row, column, table::column_count(t)), false, &rect);
    return reader.Pixels(on_screen.x + rect.x, on_screen.y + rect.y, rect.width, rect.height);
}

// Sets the cell's attributes and repaints the cells.
int modify_cell(db_handle t, int32_t row, int32_t column, std::vector<ui_attr_slot> slots)
{
    // The slot list ends in 0, added here so that callers pass just pairs of attribute and value.
    // The list is taken by value, so a caller can use its own again.
    slots.push_back(0);
    // The result of the change is what callers check; the redraw after it asks for the cells to be
    // painted, which a later step then reads.
    const int result = table::table_cell_vmodify(t, row, column, slots.data());
    (void)table::table_platform().redraw_flags(t, table::UPDATE_CELLS);
    return result;
}

intptr_t text_arg(const char16_t* text)
{
    // Slots are integers, so a text travels as its address. The tests pass string literals, which
    // live as long as the program.
    return reinterpret_cast<intptr_t>(text);
}

constexpr const char16_t* LONG_LABEL = u"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM";

} // namespace

TEST_F(TableOnScreen, ARealisedTableOwnsNineViewsInTheirOrderWithOrWithoutHeaders)
{
    // Areas and orientations: cell areas 0, 2, 1, 3, column headers 0 and 2,
    // row headers 0 and 1.
    const std::vector<seen_view> expected = {{0, 0}, {2, 0}, {1, 0}, {3, 0}, {0, 1}, {2, 1}, {0, 0}, {1, 0}};
    // Both variants must own the same views in the same order; headers that are switched off
    // change sizes, not the set of views. The expected list has eight entries, and the root they
    // hang under makes the ninth.
    for (const bool headers : {true, false}) {
        std::vector<seen_view> seen;
        bool root_shown = false;
        bool record_matches = false;
        ui_rect main_area{};
        ui_rect laid_out{};
        const std::string name = headers ? "TosNineHeaders" : "TosNinePlain";
        const int answer = run(name, headers, {
            {100, [&] {
                 const db_handle t = tos_component("t");
                 table::table_parts* parts = table::table_parts_of(t);
                 if (parts != nullptr && parts->root != nullptr) {
                     seen = views_under(parts->root);
                     root_shown = parts->root->hidden == 0;
                     const table::table_more_views* more = parts->more;
                     // Compares the handles kept in the Table's two records with what the accessor
                     // finds by area number, and the area numbers stored in the two header views,
                     // so a swapped pair in either record is caught.
                     record_matches =
                         parts->cell_area0 == table::table_cell_area_view(t, 0) &&
                         more->cell_area1 == table::table_cell_area_view(t, 1) &&
                         more->cell_area2 == table::table_cell_area_view(t, 2) &&
                         more->cell_area3 == table::table_cell_area_view(t, 3) &&
                         reinterpret_cast<table::table_view*>(more->column_header2)->area == 2 &&
                         reinterpret_cast<table::table_view*>(more->row_header1)->area == 1;
                     main_area = {parts->cell_area0->x, parts->cell_area0->y, parts->cell_area0->width,
                                  parts->cell_area0->height};
                     // The layout is computed again from the root's size, and the main area's view
                     // must lie exactly where this result puts it. The width check at the end
                     // keeps two empty rectangles from passing as a match.
                     table::table_rects rects{};
                     (void)table::table_layout(t, {parts->root->width, parts->root->height}, &rects);
                     laid_out = rects.cell_area[0];
                 }
                 // Called outside the condition, so the dialog also closes when the Table has no
                 // views; the expectations after the run then report the failure.
                 end();
             }},
        });
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_EQ(seen, expected) << name;
        EXPECT_TRUE(root_shown) << name;
        EXPECT_TRUE(record_matches) << name;
        EXPECT_EQ(main_area.x, laid_out.x) << name;
        EXPECT_EQ(main_area.y, laid_out.y) << name;
        EXPECT_EQ(main_area.width, laid_out.width) << name;
        EXPECT_EQ(main_area.height, laid_out.height) << name;
        EXPECT_GT(main_area.width, 0) << name;
    }
}

// An input method composing into the Table asks its root view for the font
// and gets the Table's _Font, as the Table draws its cells in it.
TEST_F(TableOnScreen, TheInputMethodsFontQueryAnswersTheTablesFont)
{
    void* answered = nullptr;
    void* wanted = nullptr;
    // The query starts out holding the address of this local. An answer of null can then be told
    // apart from no answer at all, because an unanswered query still holds the address.
    int sentinel = 0;
    const int answer = run("TosImeFont", true, {
        {100, [&] {
             const db_handle t = tos_component("t");
             table::table_parts* parts = table::table_parts_of(t);
             ASSERT_NE(parts, nullptr);
             const int32_t font = table::int_of(t, table::ATTR_FONT);
             ASSERT_NE(font, static_cast<int32_t>(DB_HANDLE_ERROR)) << "the Table has a font";
             wanted = _ui_krn_font_entry_handle(font);
             ui_view_event event{};
             event.type = UI_EVENT_TEXT;
             event.text_kind = UI_TEXT_QUERY_FONT;
             event.text.font = &sentinel;
             (void)parts->root->handlers[UI_EVENT_TEXT - 2](parts->root, &event);
             answered = event.text.font;
             end();
         }},
    });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_NE(answered, static_cast<void*>(&sentinel)) << "the query went unanswered";
    EXPECT_EQ(answered, wanted);
}

TEST_F(TableOnScreen, ARestrictedDialogLetsInputReachTheHeadersButNotTheCells)
{
    // Starting at -1 tells a question that was never asked from an answer of 0. If the header
    // strip had no height, header_answer would stay -1 and the test would fail instead of judging
    // a press that hits no header.
    int cell_answer = -1;
    int header_answer = -1;
    const int answer = run("TosAllow", true, {
        {100, [&] {
             const db_handle t = tos_component("t");
             table::table_parts* parts = table::table_parts_of(t);
             show_headers(t);
             if (parts != nullptr && parts->more->column_header0->height > 0) {
                 // The press is built at the middle of the main cell area and given to the Table's
                 // own filter, which answers 0 to refuse it and 1 to let it through. The header
                 // press goes the same way, so the view under the point is the one difference
                 // between the two.
                 ui_view_event on_cell = press_in(parts->cell_area0);
                 cell_answer = table::table_allow_event(t, &on_cell);
                 ui_view_event on_header = press_in(parts->more->column_header0);
                 header_answer = table::table_allow_event(t, &on_header);
             }
             end();
         }},
    });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(cell_answer, 0) << printed;
    EXPECT_EQ(header_answer, 1);
}

TEST_F(TableOnScreen, MouseInputOffLeavesEveryViewWithoutPointerEvents)
{
    std::vector<int32_t> ignoring;
    // A made-up address that is compared and never followed. The start values of the other results
    // differ from what is expected, so a step that finds no views makes the test fail.
    ui_view* hit_off = reinterpret_cast<ui_view*>(1);
    ui_view* hit_on = nullptr;
    ui_view* main_area = nullptr;
    const int answer = run("TosMouse", true, {
        {100, [&] {
             const db_handle t = tos_component("t");
             table::table_parts* parts = table::table_parts_of(t);
             if (parts != nullptr) {
                 main_area = parts->cell_area0;
                 ui_view* top = _ui_view_root(parts->root);
                 int32_t x = main_area->width / 2;
                 int32_t y = main_area->height / 2;
                 // The hit test starts at the topmost view, so the middle of the cell area is
                 // first expressed in that view's coordinates. The same point is tried with
                 // MouseInput on and then off.
                 _ui_view_translate_coords(top, main_area, &x, &y);
                 // The flag is read on the Table's root view before, during and after the switch,
                 // giving 0, 1, 0. Since the cell area hangs under the root, ignoring input there
                 // is enough to keep the hit test from reaching it.
                 ignoring.push_back(parts->root->ignore_input);
                 hit_on = _ui_view_hit_test(top, {x, y});
                 (void)ui_modify(onscreen::running_dialog().c_str(), "t", comp::ATTR_MOUSE_INPUT, 0);
                 ignoring.push_back(parts->root->ignore_input);
                 hit_off = _ui_view_hit_test(top, {x, y});
                 (void)ui_modify(onscreen::running_dialog().c_str(), "t", comp::ATTR_MOUSE_INPUT, 1);
                 ignoring.push_back(parts->root->ignore_input);
             }
             end();
         }},
    });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(ignoring, (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(hit_on, main_area) << printed;
    EXPECT_NE(hit_off, main_area);
}

TEST_F(TableOnScreen, ThePlatformDestroyTakesTheViewsApartOnce)
{
    // The three start values are the opposite of what is expected, so they cannot pass by
    // themselves if the step does not run.
    bool had_parts = false;
    bool parts_after = true;
    int second = -1;
    const int answer = run("TosDestroy", true, {
        {100, [&] {
             const db_handle t = tos_component("t");
             had_parts = table::table_parts_of(t) != nullptr;
             (void)table::table_platform().destroy(t);
             parts_after = table::table_parts_of(t) != nullptr;
             // A second destroy finds no records left and must still succeed with 0. The dialog
             // closes right after this with the Table's platform level already gone, so closing
             // has to cope with that state too.
             second = table::table_platform().destroy(t);
             end();
         }},
    });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_TRUE(had_parts);
    EXPECT_FALSE(parts_after);
    EXPECT_EQ(second, 0);
}



TEST_F(TableOnScreen, AlternateColorAloneStripesTheOddRows)
{
    std::vector<uint32_t> rows;
    const int answer = run(
        "TosStripes", false,
        {
            {100, [&] {
                 const db_handle t = tos_component("t");
                 if (table::table_parts_of(t) != nullptr)
                     for (int32_t row = 0; row < 3; ++row) {
                         // The cells have no labels, so the middle of a cell shows its background.
                         // Rows count from 0, which makes row 1 the odd one: green, red, green.
                         const ui_point at = cell_middle(t, row, 1);
                         rows.push_back(reader.Pixel(at.x, at.y));
                     }
                 end();
             }},
        },
        "(t.BackgroundColor " + std::to_string(GREEN) + ") (t.AlternateColor " + std::to_string(RED) + ")");
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(rows, (std::vector<uint32_t>{GREEN_PIXEL, RED_PIXEL, GREEN_PIXEL}));
}

TEST_F(TableOnScreen, BrowseWithAutoHighlightHighlightsTheWholeRowOfTheSelectedCell)
{
    for (const bool highlight : {true, false}) {
        uint32_t selected_cell = 0;
        uint32_t row_mate = 0;
        uint32_t other_row = 0;
        const int answer = run(
            highlight ? "TosHighlight" : "TosNoHighlight", false,
            {
                {100, [&] {
                     const db_handle t = tos_component("t");
                     // Selects cell (1, 0) of a Table with two columns. The pixels are read in the
                     // next step, since the redraw requested here has to be painted first.
                     const int32_t cell = table::cell_position(1, 0, 2);
                     (void)_ui_attr_modify(t, comp::ATTR_SELECTED_ITEMS, &cell, 1);
                     (void)table::table_platform().redraw_flags(t, 1);
                 }},
                {100, [&] {
                     const db_handle t = tos_component("t");
                     const ui_point first = cell_middle(t, 1, 0);
                     const ui_point second = cell_middle(t, 1, 1);
                     const ui_point below = cell_middle(t, 2, 1);
                     selected_cell = reader.Pixel(first.x, first.y);
                     row_mate = reader.Pixel(second.x, second.y);
                     other_row = reader.Pixel(below.x, below.y);
                     end();
                 }},
            },
            std::string("(t.SelectionPolicy 2) (t.BackgroundColor ") + std::to_string(GREEN) +
                ") (t.AutoHighlight " + (highlight ? "True" : "False") + ")");
        ASSERT_EQ(answer, 1) << printed;
        // The test does not fix the highlight colour, it just requires something other than the
        // background. The neighbour in the same row must match it with AutoHighlight and stay
        // green without, while the row below is green both times.
        EXPECT_NE(selected_cell, GREEN_PIXEL) << highlight;
        EXPECT_EQ(other_row, GREEN_PIXEL) << highlight;
        if (highlight)
            EXPECT_EQ(row_mate, selected_cell);
        else
            EXPECT_EQ(row_mate, GREEN_PIXEL);
    }
}

TEST_F(TableOnScreen, ASelectedColumnHeaderLooksPressedEvenWhileHeldAsTheDragItem)
{
    ASSERT_STRNE(tos_header_style(), "");
    // Pixels of header 0 (never selected) and header 1: plain, selected,
    // then selected and held as the drag item.
    std::vector<uint32_t> plain;
    std::vector<uint32_t> chosen;
    std::vector<uint32_t> held;
    // Takes the x of each column from its cell and the y from the middle of the header strip,
    // because cell_middle knows nothing about headers. Each call appends two pixels, header 0 and
    // then header 1.
    auto sample = [](std::vector<uint32_t>& into, XPixelReader& reader) {
        const db_handle t = tos_component("t");
        const table::table_parts* parts = table::table_parts_of(t);
        const ui_rect on_screen = onscreen::screen_rect("t");
        const ui_view* strip = parts->more->column_header0;
        for (int32_t column = 0; column < 2; ++column) {
            const ui_point cell = cell_middle(t, 0, column);
            into.push_back(reader.Pixel(cell.x, on_screen.y + strip->y + strip->height / 2));
        }
    };
    auto redraw_headers = [] { (void)table::table_platform().redraw_flags(tos_component("t"), 8); };
    const int answer = run(
        "TosPressed", false,
        {
            {100, [&] {
                 show_headers(tos_component("t"));
                 redraw_headers();
             }},
            {100, [&] {
                 sample(plain, reader);
                 const int32_t column = 1;
                 (void)_ui_attr_modify(tos_component("t"), table::ATTR_SELECTED_COLUMNS, &column, 1);
                 redraw_headers();
             }},
            {100, [&] {
                 sample(chosen, reader);
                 (void)_ui_attr_modify_int(tos_component("t"), table::ATTR_COLUMN_SELECTION_POLICY, 2);
                 (void)_ui_attr_modify_int(tos_component("t"), table::ATTR_DRAG_ITEM_INDEX,
                                           table::column_header_position(1));
                 redraw_headers();
             }},
            {100, [&] {
                 sample(held, reader);
                 // Held but no longer selected: hot.
                 (void)_ui_attr_modify(tos_component("t"), table::ATTR_SELECTED_COLUMNS, nullptr, 0);
                 redraw_headers();
             }},
            {100, [&] {
                 std::vector<uint32_t> hot;
                 sample(hot, reader);
                 // Appends just header 1 as it looks once the selection is gone. The held list
                 // then reads header 0, header 1 selected and held, header 1 held alone: grey,
                 // red, green.
                 held.push_back(hot[1]);
                 end();
             }},
        },
        std::string("(t.Style \"") + tos_header_style() + "\")");
    ASSERT_EQ(answer, 1) << printed;
    // The style's 200 200 200 reads back as 0xC8C8C8, since 200 is C8 in hexadecimal.
    EXPECT_EQ(plain, (std::vector<uint32_t>{0xC8C8C8, 0xC8C8C8}));
    EXPECT_EQ(chosen, (std::vector<uint32_t>{0xC8C8C8, RED_PIXEL}));
    EXPECT_EQ(held, (std::vector<uint32_t>{0xC8C8C8, RED_PIXEL, GREEN_PIXEL}));
}

// A link's label takes LinkColor, other labels the Table's foreground; a
// cell whose Sensitive flag is off draws its label in the disabled colour
// even in a sensitive Table.
TEST_F(TableOnScreen, LinksTakeLinkColorAndInsensitiveCellsTheDisabledColour)
{
    std::vector<uint32_t> link;
    std::vector<uint32_t> plain;
    std::vector<uint32_t> insensitive;
    std::vector<int> results;
    const int answer = run(
        "TosLinks", false,
        {
            {100, [&] {
                 const db_handle t = tos_component("t");
                 // Three rows carry the same text and differ in one respect each: a link, nothing,
                 // and Sensitive off. The link's address is never opened; having one is what makes
                 // the label a link.
                 results.push_back(modify_cell(t, 0, 0, {comp::ATTR_LABEL, text_arg(u"MMMM"), table::ATTR_LINK,
                                                         reinterpret_cast<intptr_t>("http://example.invalid")}));
                 results.push_back(modify_cell(t, 1, 0, {comp::ATTR_LABEL, text_arg(u"MMMM")}));
                 results.push_back(
                     modify_cell(t, 2, 0, {comp::ATTR_LABEL, text_arg(u"MMMM"), comp::ATTR_SENSITIVE, 0}));
             }},
            {100, [&] {
                 const db_handle t = tos_component("t");
                 link = cell_pixels(reader, t, 0, 0);
                 plain = cell_pixels(reader, t, 1, 0);
                 insensitive = cell_pixels(reader, t, 2, 0);
                 end();
             }},
        },
        "(t.ForegroundColor " + std::to_string(GREEN) + ") (t.LinkColor " + std::to_string(RED) + ")");
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(results, (std::vector<int>{0, 0, 0})) << printed;
    // Each count looks for pixels of exactly the given colour, not smoothed ones. A label must
    // have some in its own colour and none in the other, so a link drawn in both colours would
    // fail as well.
    EXPECT_GT(onscreen::count_of(link, RED_PIXEL), 0);
    EXPECT_EQ(onscreen::count_of(link, GREEN_PIXEL), 0);
    EXPECT_GT(onscreen::count_of(plain, GREEN_PIXEL), 0);
    EXPECT_EQ(onscreen::count_of(plain, RED_PIXEL), 0);
    // Drawn, but not in the Table's foreground.
    EXPECT_FALSE(onscreen::uniform(insensitive));
    EXPECT_EQ(onscreen::count_of(insensitive, GREEN_PIXEL), 0);
}

// A long label runs on over the empty cells to its right and stops before
// the first cell with a background, a label, a component or a selection;
// truncated it stays in its cell and ends in "...", whose dots are drawn
// low and short where the letters before them are tall.
TEST_F(TableOnScreen, ALongLabelOverflowsIntoEmptyCellsUnlessTruncated)
{
    struct Case {
        const char* what;
        bool truncated;
        // Left empty, it means column 1 is not touched. Each case gets a row of its own, so one
        // dialog shows them side by side.
        std::function<int(db_handle t, int32_t row)> beside; // makes the cell in column 1
        bool overflows;
    };
    // Wraps a list of slots in a function that sets them on column 1. The list is captured by
    // value, because the returned function runs long after the temporary list is gone. No closing
    // 0 is needed here; modify_cell adds it.
    auto slots = [](std::vector<ui_attr_slot> values) {
        return [values](db_handle t, int32_t row) { return modify_cell(t, row, 1, values); };
    };
    const std::vector<Case> cases = {
        {"into an empty cell", false, {}, true},
        {"before a cell with a background", false, slots({comp::ATTR_BACKGROUND, RED}), false},
        {"before a cell with a label", false, slots({comp::ATTR_LABEL, text_arg(u" ")}), false},
        {"before a cell with a component", false,
         [](db_handle t, int32_t row) {
             // A component is added through an operation of the Table and not through the cell's
             // attributes, so modify_cell cannot be used and the cells are updated by hand.
             const ui_attr_slot add[] = {row, 1, reinterpret_cast<intptr_t>("kid"), KRN_CLASS_PUSH_BUTTON, 0, 0};
             const int result = _ui_krn_do_operation(t, table::OP_CELL_INDEX_ADD_COMPONENT, add);
             (void)table::table_update(t, table::UPDATE_CELLS);
             return result;
         },
         false},
        {"before a selected cell", false, slots({table::ATTR_SELECTED, 1}), false},
        {"truncated", true, {}, false},
    };
    const auto rows = static_cast<int32_t>(cases.size());
    std::vector<int32_t> green_beside;
    std::vector<int> results;
    struct extent {
        int32_t dots = 0;   // rows holding text in the last three columns with text
        int32_t letter = 0; // rows holding text in the tallest column
    } truncated;
    // A pixel of the green text, smoothed into the background at its edges.
    auto greenish = [](uint32_t pixel) {
        const int32_t red = static_cast<int32_t>((pixel >> 16) & 0xFF);
        const int32_t green = static_cast<int32_t>((pixel >> 8) & 0xFF);
        const int32_t blue = static_cast<int32_t>(pixel & 0xFF);
        return green - std::max(red, blue) >= 64 ? 1 : 0;
    };
    bool all_shown = false;
    const int answer = run(
        "TosOverflow", false,
        {
            {100, [&] {
                 const db_handle t = tos_component("t");
                 // The focus cell keeps its label inside: none has it.
                 (void)_ui_attr_modify_int(t, table::ATTR_FOCUS_ITEM, -1);
                 for (int32_t row = 0; row < rows; ++row) {
                     const Case& one = cases[static_cast<size_t>(row)];
                     results.push_back(modify_cell(t, row, 0,
                                                   {comp::ATTR_LABEL, text_arg(LONG_LABEL), comp::ATTR_TRUNCATE_LABEL,
                                                    one.truncated ? 1 : 0}));
                     // A row adds one result for its label, and a second if its case has something
                     // to put beside it. All of them are checked after the run, so a refused
                     // change cannot pass for a label that stopped.
                     if (one.beside)
                         results.push_back(one.beside(t, row));
                 }
             }},
            {100, [&] {
                 const db_handle t = tos_component("t");
                 for (int32_t row = 0; row < rows; ++row)
                     green_beside.push_back(onscreen::count_of(cell_pixels(reader, t, row, 1), GREEN_PIXEL));
                 // The truncated label's own cell, column by column.
                 ui_rect rect{};
                 (void)table::table_position_rectangle(t, table::cell_position(rows - 1, 0, 2), false, &rect);
                 const std::vector<uint32_t> pixels = cell_pixels(reader, t, rows - 1, 0);
                 // Every row's cells must be on the screen to be read.
                 all_shown = rect.y + rect.height <= table::int_of(t, comp::ATTR_HEIGHT);
                 // Holds, for each pixel column of the cell, how many rows of it contain text. A
                 // letter M reaches a high count, a dot just a few.
                 std::vector<int32_t> tall(static_cast<size_t>(rect.width));
                 for (int32_t x = 0; x < rect.width; ++x)
                     for (int32_t y = 0; y < rect.height; ++y)
                         tall[static_cast<size_t>(x)] += greenish(pixels[static_cast<size_t>(y * rect.width + x)]);
                 const auto first = std::find_if(tall.begin(), tall.end(), [](int32_t n) { return n > 0; });
                 const auto last = std::find_if(tall.rbegin(), tall.rend(), [](int32_t n) { return n > 0; });
                 if (first != tall.end() && last != tall.rend()) {
                     truncated.letter = *std::max_element(tall.begin(), tall.end());
                     // The search from the right stops at the last column with text, and the
                     // iterator then moves left over at most three columns, fewer if the cell
                     // begins sooner. The highest of them is the height of the dots.
                     truncated.dots = *std::max_element(last, last + std::min<std::ptrdiff_t>(3, tall.rend() - last));
                 }
                 end();
             }},
        },
        "(t.ForegroundColor " + std::to_string(GREEN) + ") (t.VisibleRows 8)", rows);
    ASSERT_EQ(answer, 1) << printed;
    for (int result : results)
        EXPECT_EQ(result, 0) << printed;
    ASSERT_TRUE(all_shown);
    ASSERT_EQ(green_beside.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].overflows)
            EXPECT_GT(green_beside[i], 0) << cases[i].what;
        else
            EXPECT_EQ(green_beside[i], 0) << cases[i].what;
    }
    // A letter at least 6 rows tall makes the comparison below worth something. With letters 10
    // rows tall, the text's last columns may be 5 rows high at most; a label cut off in the middle
    // of an M would exceed that.
    EXPECT_GE(truncated.letter, 6);
    EXPECT_GT(truncated.dots, 0);
    EXPECT_LE(truncated.dots * 2, truncated.letter) << truncated.dots << " of " << truncated.letter;
}

// A style giving each header look of a column header its own colour.
const char* tos_header_looks()
{
    static const bool loaded = [] {
        testing::internal::CaptureStderr();
        // Each header part and state has a colour of its own, so a single pixel tells which part
        // was drawn there.
        const int32_t index = _ui_style_load("tos_header_looks", 0, 0,
                                             "[HeaderHorzButton]\nBGColor = 200 200 200\n"
                                             "[HeaderHorzButton(Disabled)]\nBGColor = 0 0 255\n"
                                             "[HeaderHorzDownButton]\nBGColor = 255 0 255\n"
                                             "[HeaderHorzSplitButton]\nBGColor = 0 255 255\n"
                                             "[HeaderHorzSplitVertButton]\nBGColor = 255 255 0\n"
                                             "[HeaderHorzSplitVertButton(Pressed)]\nBGColor = 255 0 0\n"
                                             "[HeaderVertButton]\nBGColor = 200 200 200\n"
                                             "[HeaderVertButton(Disabled)]\nBGColor = 0 0 255\n");
        (void)testing::internal::GetCapturedStderr();
        return index > 0;
    }();
    return loaded ? "tos_header_looks" : "";
}

// Column headers by their parts: a descending sort arrow without a glyph
// size draws the plain down-arrow header, a column with a live menu draws
// the split part under its label and the menu button in the menu's room
// (pressed while its menu is open), a filler header takes the band to its
// edge, and an insensitive Table draws its column and row headers disabled.
TEST_F(TableOnScreen, HeadersShowSortArrowsMenusTheFillerAndInsensitivityByTheirParts)
{
    ASSERT_STRNE(tos_header_looks(), "");
    constexpr uint32_t GREY = 0xC8C8C8;
    constexpr uint32_t BLUE = 0x0000FF;
    constexpr uint32_t MAGENTA = 0xFF00FF;
    constexpr uint32_t CYAN = 0x00FFFF;
    constexpr uint32_t YELLOW = 0xFFFF00;
    constexpr int32_t MENU_ROOM = 16;
    // One pixel from each place where a different part should show. The places are chosen near
    // edges or in the middle of the menu's room, to stay clear of the label.
    struct seen {
        uint32_t label = 0;     // header 0 left of its menu room
        uint32_t menu = 0;      // header 0 in its menu room
        uint32_t arrow = 0;     // header 1
        uint32_t filler = 0;    // the band's right edge
        uint32_t row = 0;       // the first row's header
    };
    std::vector<seen> looks;
    auto sample = [this, &looks] {
        const db_handle t = tos_component("t");
        const table::table_parts* parts = table::table_parts_of(t);
        const ui_rect on_screen = onscreen::screen_rect("t");
        const ui_view* strip = parts->more->column_header0;
        const int32_t y = on_screen.y + strip->y + strip->height / 2;
        ui_rect first{};
        ui_rect second{};
        (void)table::table_position_rectangle(t, table::column_header_position(0), false, &first);
        (void)table::table_position_rectangle(t, table::column_header_position(1), false, &second);
        ui_rect row{};
        (void)table::table_position_rectangle(t, table::row_header_position(0), false, &row);
        // The menu's pixel lies half its room inside the header's right edge: in a header 50 wide
        // with 16 of room, at x 42. The label's pixel is 2 from the left edge and the filler's 2
        // from the right end of the strip.
        looks.push_back({reader.Pixel(on_screen.x + first.x + 2, y),
                         reader.Pixel(on_screen.x + first.x + first.width - MENU_ROOM / 2, y),
                         reader.Pixel(on_screen.x + second.x + second.width / 2, y),
                         reader.Pixel(on_screen.x + strip->x + strip->width - 2, y),
                         reader.Pixel(on_screen.x + row.x + 2, on_screen.y + row.y + row.height / 2)});
    };
    auto redraw_headers = [] { (void)table::table_platform().redraw_flags(tos_component("t"), 8); };
    bool filler_shown = false;
    const int answer = run(
        "TosHeaderLooks", false,
        {
            {100, [&] {
                 const db_handle t = tos_component("t");
                 show_headers(t);
                 // Narrow columns: the filler takes the rest of the band.
                 (void)table::table_set_column_width(t, 0, 50, true);
                 (void)table::table_set_column_width(t, 1, 50, true);
                 // The split look needs a menu that really exists, so one is created on the
                 // Table's own device. The second column gets the error handle, which stands for
                 // no menu.
                 const db_handle menu = _ui_krn_create_component(_ui_krn_get_device(t), "cm", KRN_CLASS_MENU_PANE);
                 const auto none = static_cast<int32_t>(DB_HANDLE_ERROR);
                 const int32_t menus[] = {static_cast<int32_t>(menu), none};
                 // Column 0 has no arrow and column 1 the value 2, a descending one. The menu and
                 // the arrow are thus on different headers and their looks cannot cover each
                 // other.
                 const int32_t arrows[] = {0, 2};
                 (void)_ui_attr_modify(t, table::ATTR_COLUMN_CHILD_MENUS, menus, 2);
                 (void)_ui_attr_modify(t, table::ATTR_COLUMN_SORT_ARROWS, arrows, 2);
                 (void)_ui_attr_modify_int(t, table::ATTR_TABLE_COLUMN_MENU_WIDTH, MENU_ROOM);
                 ui_rect second{};
                 (void)table::table_position_rectangle(t, table::column_header_position(1), false, &second);
                 const table::table_parts* parts = table::table_parts_of(t);
                 // The filler is sampled 2 pixels from the strip's right end. Requiring more than
                 // 4 free pixels after header 1 makes sure that this point lies in the filler;
                 // without the check the test could read the last column's header.
                 filler_shown = second.x + second.width + 4 < parts->more->column_header0->x +
                                                                  parts->more->column_header0->width;
                 redraw_headers();
             }},
            {100, [&] {
                 sample();
                 (void)_ui_attr_modify_int(tos_component("t"), table::ATTR_TABLE_COLUMN_MENU_OPEN, 0);
                 redraw_headers();
             }},
            {100, [&] {
                 sample();
                 (void)_ui_attr_modify_int(tos_component("t"), table::ATTR_TABLE_COLUMN_MENU_OPEN, -1);
                 (void)_ui_attr_modify_int(tos_component("t"), comp::ATTR_SENSITIVE, 0);
                 (void)table::table_platform().redraw_flags(tos_component("t"),
                                                            table::UPDATE_COLUMN_HEADERS | table::UPDATE_ROW_HEADERS);
             }},
            {100, [&] {
                 sample();
                 end();
             }},
        },
        std::string("(t.ColumnLabels \"A\" \"B\") (t.RowLabels \"1\" \"2\" \"3\") (t.Style \"") +
            tos_header_looks() + "\")");
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(filler_shown);
    ASSERT_EQ(looks.size(), 3u);
    EXPECT_EQ(looks[0].label, CYAN);
    EXPECT_EQ(looks[0].menu, YELLOW);
    EXPECT_EQ(looks[0].arrow, MAGENTA);
    EXPECT_EQ(looks[0].filler, GREY);
    // The part under the label keeps its colour while the menu is open; the menu button alone
    // turns to its pressed red.
    EXPECT_EQ(looks[1].label, CYAN);
    EXPECT_EQ(looks[1].menu, RED_PIXEL);
    EXPECT_EQ(looks[0].row, GREY);
    EXPECT_EQ(looks[2].filler, BLUE);
    EXPECT_EQ(looks[2].row, BLUE);
}

// A descending sort arrow whose glyph the style gives an image draws the
// down-arrow header and the glyph in the room at the header's right, its
// label left of it.
TEST_F(TableOnScreen, ASortArrowWithAGlyphImageDrawsTheGlyphAtTheHeadersRight)
{
    constexpr int32_t SIDE = 10;
    bool styled = false;
    std::vector<uint32_t> header;
    ui_rect rect{};
    const int answer = run(
        "TosSortGlyph", false,
        {
            {100, [&] {
                 // A red square as the glyph of the descending arrow.
                 std::vector<uint8_t> pixels(static_cast<size_t>(SIDE * SIDE * 4));
                 for (size_t i = 0; i < pixels.size(); i += 4) {
                     pixels[i] = 0xFF;
                     pixels[i + 3] = UI_IMG_KIND_DIRECT;
                 }
                 ui_image_info info = {UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_PIXELS,
                                       SIDE, SIDE, 24, -1, -1, pixels.data()};
                 // The image is made before the style is loaded, so the name in the style's Glyph
                 // entry already exists by then.
                 const bool made = imgstore::_ui_image_create_from_info("tos down glyph", &info) != DB_HANDLE_ERROR;
                 const int32_t loaded = _ui_style_load("tos_sort_glyph", 0, 0,
                                                       "[HeaderHorzButton]\nBGColor = 200 200 200\n"
                                                       "[HeaderHorzDownButton]\nBGColor = 255 0 255\n"
                                                       "[HeaderHorzDownArrow]\nGlyph = tos down glyph\n");
                 const db_handle t = tos_component("t");
                 // The style is loaded inside the step, after the dialog was created, so it cannot
                 // be named in the dialog's resources. It is written to the Table here, and the
                 // Table's style id is then brought up to date. Any failure on the way leaves
                 // styled false.
                 styled = made && loaded > 0 && _ui_attr_modify_str(t, comp::ATTR_STYLE, "tos_sort_glyph") == 0 &&
                          _ui_style_update_component_style_id(t) == 0;
                 show_headers(t);
                 (void)table::table_set_column_width(t, 0, 80, true);
                 (void)table::table_set_column_width(t, 1, 80, true);
                 const int32_t arrows[] = {0, 2};
                 (void)_ui_attr_modify(t, table::ATTR_COLUMN_SORT_ARROWS, arrows, 2);
                 (void)table::table_platform().redraw_flags(t, table::UPDATE_COLUMN_HEADERS);
             }},
            {100, [&] {
                 const db_handle t = tos_component("t");
                 (void)table::table_position_rectangle(t, table::column_header_position(1), false, &rect);
                 const ui_rect on_screen = onscreen::screen_rect("t");
                 header = reader.Pixels(on_screen.x + rect.x, on_screen.y + rect.y, rect.width, rect.height);
                 end();
             }},
        },
        "(t.ColumnLabels \"A\" \"B\")");
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(styled);
    // The loops below index the pixels by the rectangle's size, so an incomplete read has to end
    // the test here.
    ASSERT_EQ(header.size(), static_cast<size_t>(rect.width * rect.height));
    // The whole glyph shows, in the right half of the header.
    int32_t red = 0;
    int32_t leftmost = rect.width;
    for (int32_t y = 0; y < rect.height; ++y)
        for (int32_t x = 0; x < rect.width; ++x)
            if (header[static_cast<size_t>(y * rect.width + x)] == RED_PIXEL) {
                ++red;
                leftmost = std::min(leftmost, x);
            }
    // Exactly 10 times 10 red pixels means the glyph was drawn at its own size with nothing cut
    // off or painted over. Its left edge must also lie beyond the header's middle.
    EXPECT_EQ(red, SIDE * SIDE);
    EXPECT_GT(leftmost, rect.width / 2);
    EXPECT_GT(onscreen::count_of(header, 0xFF00FF), 0) << "the down-arrow header's own part";
}

// A style giving the cell states and the grid's pens colours of their own.
const char* tos_cell_looks()
{
    static const bool loaded = [] {
        testing::internal::CaptureStderr();
        const int32_t index = _ui_style_load("tos_cell_looks", 0, 0,
                                             "[TableCell(Pressed)]\nBGColor = 255 0 0\n"
                                             "[TableCell(Selected)]\nBGColor = 0 255 0\n"
                                             "[TableCellSeparator]\nFGColor = 0 0 255\n"
                                             "[TableCellSeparator(ReadOnly)]\nFGColor = 255 0 0\n");
        (void)testing::internal::GetCapturedStderr();
        return index > 0;
    }();
    return loaded ? "tos_cell_looks" : "";
}

// A selected cell shows the Selected look while the Table has the focus or
// SelectionVisible is on, else the Pressed one.
TEST_F(TableOnScreen, ASelectedCellOfAnUnfocusedTableLooksPressedUnlessTheSelectionStaysVisible)
{
    ASSERT_STRNE(tos_cell_looks(), "");
    // The steps capture these entries by reference, so the array has to outlive the run; as a
    // local of the test it does.
    const struct {
        const char* what;
        bool focused;
        bool visible;
        uint32_t look;
    } cases[] = {
        {"focused", true, false, GREEN_PIXEL},
        {"unfocused", false, false, RED_PIXEL},
        {"unfocused, selection visible", false, true, GREEN_PIXEL},
    };
    std::vector<uint32_t> looks;
    std::vector<onscreen::step> steps;
    for (const auto& c : cases) {
        // Each case takes two steps, one that sets the state and asks for a redraw and one that
        // reads the result once it is painted. The cases share one dialog, so each sets the
        // selection, its visibility and the focus anew.
        steps.emplace_back(100, [&c] {
            const db_handle t = tos_component("t");
            const int32_t cell = table::cell_position(1, 1, 2);
            (void)_ui_attr_modify(t, comp::ATTR_SELECTED_ITEMS, &cell, 1);
            (void)_ui_attr_modify_int(t, table::ATTR_SELECTION_VISIBLE, c.visible ? 1 : 0);
            (void)_ui_attr_modify_int(t, table::ATTR_FOCUS_ITEM, -1);
            const table::table_parts* parts = table::table_parts_of(t);
            _ui_view_set_focus(c.focused ? parts->root : nullptr);
            (void)table::table_platform().redraw_flags(t, table::UPDATE_CELLS);
        });
        steps.emplace_back(100, [&] {
            const ui_point at = cell_middle(tos_component("t"), 1, 1);
            looks.push_back(reader.Pixel(at.x, at.y));
        });
    }
    // Closes the dialog after the last case has been read. It is a step of its own because the
    // loop does not know which case is the last.
    steps.emplace_back(0, [this] { end(); });
    const int answer = run("TosSelectedLook", false, std::move(steps),
                           std::string("(t.SelectionPolicy 4) (t.Style \"") + tos_cell_looks() + "\")");
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(looks.size(), std::size(cases));
    for (size_t i = 0; i < looks.size(); ++i)
        EXPECT_EQ(looks[i], cases[i].look) << cases[i].what;
}

// With the grid shown, the line right of the last locked column is drawn
// in the separator's ReadOnly colour, the other lines in its own.
TEST_F(TableOnScreen, TheGridMarksTheEdgeOfTheLockedColumnsInItsReadOnlyColour)
{
    ASSERT_STRNE(tos_cell_looks(), "");
    constexpr uint32_t BLUE = 0x0000FF;
    std::vector<uint32_t> locked_row;
    std::vector<uint32_t> scrolling_column;
    const int answer = run(
        "TosGridEdge", true,
        {
            {100, [&] {
                 const db_handle t = tos_component("t");
                 const table::table_parts* parts = table::table_parts_of(t);
                 const ui_rect on_screen = onscreen::screen_rect("t");
                 // Across the middle of the second row, through both areas.
                 const ui_view* locked = parts->more->cell_area2;
                 const ui_view* scrolling = parts->cell_area0;
                 const int32_t height = table::int_of(t, table::ATTR_LIST_ITEM_HEIGHT);
                 // The first row is locked and lies in another area, so the scrolling area begins
                 // with the second row, and half a row below its top is the middle of that row.
                 // The same height fits the locked area beside it.
                 const int32_t y = on_screen.y + scrolling->y + height / 2;
                 // A line one pixel high across the locked column crosses one vertical separator,
                 // the edge of the locked part. That gives exactly one red pixel and, with a
                 // single locked column, no blue one.
                 locked_row = reader.Pixels(on_screen.x + locked->x, y, locked->width, 1);
                 // Down the scrolling area: the lines below its rows.
                 scrolling_column = reader.Pixels(on_screen.x + scrolling->x + scrolling->width / 2,
                                               on_screen.y + scrolling->y, 1, scrolling->height);
                 end();
             }},
        },
        std::string("(t.ShowGrid True) (t.Style \"") + tos_cell_looks() + "\")");
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_FALSE(locked_row.empty());
    EXPECT_EQ(onscreen::count_of(locked_row, RED_PIXEL), 1);
    EXPECT_EQ(onscreen::count_of(locked_row, BLUE), 0);
    EXPECT_EQ(onscreen::count_of(scrolling_column, RED_PIXEL), 0);
    EXPECT_GT(onscreen::count_of(scrolling_column, BLUE), 0);
}

// The attribute naming a component's popup ancestor.
constexpr int32_t TOS_POPUP_ANCESTOR = 459;

// A Table with columns but no rows shows its Label centred, one row below
// the top of the cells; without a Label, focused and with focus cues
// shown, a focus rectangle round them instead, but not inside a popup.
TEST_F(TableOnScreen, ATableWithoutRowsShowsItsLabelOrItsFocus)
{
    struct look {
        std::vector<uint32_t> area;
        ui_rect rect{};
        int32_t row_height = 0;
        bool cues = false;
    };
    std::vector<look> looks;
    auto sample = [this, &looks] {
        const db_handle t = tos_component("t");
        const table::table_parts* parts = table::table_parts_of(t);
        const ui_rect on_screen = onscreen::screen_rect("t");
        const ui_view* area = parts->cell_area0;
        look seen;
        seen.rect = {on_screen.x + area->x, on_screen.y + area->y, area->width, area->height};
        seen.area = reader.Pixels(seen.rect.x, seen.rect.y, seen.rect.width, seen.rect.height);
        seen.row_height = table::int_of(t, table::ATTR_LIST_ITEM_HEIGHT);
        // Records whether focus cues are shown at this moment. The test requires it for the
        // focused look, because without cues a missing rectangle would say nothing about the
        // Table.
        seen.cues = _ui_hide_focus_cues(t) == 0;
        looks.push_back(std::move(seen));
    };
    int emptied = -1;
    const int answer = run(
        "TosNoRows", false,
        {
            {100, [&] {
                 const db_handle t = tos_component("t");
                 emptied = table::table_modify(t, table::ATTR_ROW_NAMES, nullptr, 0);
                 (void)_ui_attr_modify(t, comp::ATTR_LABEL, u"MMMM", 5);
                 (void)table::table_update(t, table::UPDATE_LAYOUT);
                 (void)table::table_platform().redraw_flags(t, table::UPDATE_CELLS);
             }},
            {100, [&] {
                 // Each step first reads what the step before it set up and then prepares the next
                 // state, so the three looks are the Label, the focus, and the focus inside a
                 // popup.
                 sample();
                 const db_handle t = tos_component("t");
                 (void)_ui_attr_modify(t, comp::ATTR_LABEL, u"", 1);
                 _ui_view_set_focus(table::table_parts_of(t)->root);
                 (void)_ui_device_show_focus_cues(t, 1);
                 (void)table::table_platform().redraw_flags(t, table::UPDATE_CELLS);
             }},
            {100, [&] {
                 sample();
                 // Its own popup ancestor: the Table counts as inside a popup.
                 const db_handle t = tos_component("t");
                 (void)_ui_attr_modify_int(t, TOS_POPUP_ANCESTOR, static_cast<int32_t>(t));
                 (void)table::table_platform().redraw_flags(t, table::UPDATE_CELLS);
             }},
            {100, [&] {
                 sample();
                 end();
             }},
        },
        "(t.ForegroundColor " + std::to_string(GREEN) + ")");
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(emptied, 0) << printed;
    ASSERT_EQ(looks.size(), 3u);
    const look& label = looks[0];
    ASSERT_GT(label.row_height, 0);
    // Starts with an empty box: the top and left at the far end and the right at -1. Each green
    // pixel widens it, and a right edge still at -1 means that no label was drawn.
    int32_t top = label.rect.height;
    int32_t left = label.rect.width;
    int32_t right = -1;
    for (int32_t y = 0; y < label.rect.height; ++y)
        for (int32_t x = 0; x < label.rect.width; ++x)
            if (label.area[static_cast<size_t>(y * label.rect.width + x)] == GREEN_PIXEL) {
                top = std::min(top, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0) << "no label drawn";
    // The text has to begin within the second row's height. For rows 20 high, its first green line
    // must be one of 20 to 39.
    EXPECT_GE(top, label.row_height);
    EXPECT_LT(top, 2 * label.row_height);
    // The glyphs' ink sits a few pixels inside the measured text.
    EXPECT_LE(std::abs((left + right) / 2 - label.rect.width / 2), 4);
    const look& focus = looks[1];
    ASSERT_TRUE(focus.cues);
    // The rectangle (a dotted one) runs along the area's edges, which are
    // plain under a Label.
    const std::vector<uint32_t> top_edge(focus.area.begin(), focus.area.begin() + focus.rect.width);
    const std::vector<uint32_t> plain_edge(label.area.begin(), label.area.begin() + label.rect.width);
    EXPECT_FALSE(onscreen::uniform(top_edge));
    EXPECT_TRUE(onscreen::uniform(plain_edge));
    // Inside a popup the focus shows no rectangle.
    const look& popup = looks[2];
    EXPECT_TRUE(onscreen::uniform(std::vector<uint32_t>(popup.area.begin(), popup.area.begin() + popup.rect.width)));
    // Cuts out the band where the Label stood, from one row height to two, and makes sure that no
    // green is left there once the Label is empty.
    EXPECT_EQ(onscreen::count_of(std::vector<uint32_t>(focus.area.begin() + focus.rect.width * focus.row_height,
                                                       focus.area.begin() + focus.rect.width * 2 * focus.row_height),
                                 GREEN_PIXEL),
              0);
}

// Counts the paints of the header strips whose draw handler it replaced.
int32_t& tos_header_paints()
{
    static int32_t count = 0;
    return count;
}

// Holds the handler that was replaced. A draw handler is a plain function without a place for data
// of its own, so the counter and this pointer are kept in statics that a test sets before it swaps
// the handlers.
UiViewHandlerFn*& tos_header_draw()
{
    static UiViewHandlerFn* handler = nullptr;
    return handler;
}

int tos_counting_header_draw(ui_view* view, void* argument)
{
    // Counts the paint and then passes it on, so the strip still looks as it should while it is
    // watched.
    ++tos_header_paints();
    return tos_header_draw() != nullptr ? tos_header_draw()(view, argument) : 0;
}

// The update repaints the row header strips only where the Table shows
// row headers, and lays nothing out for a negative width.
TEST_F(TableOnScreen, UpdatesRepaintOnlyShownHeadersAndLayNothingOutWithoutASize)
{
    const struct {
        const char* name;
        bool row_headers;
    } cases[] = {{"TosRowHeadersShown", true}, {"TosRowHeadersNone", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t paints = -1;
        int32_t locked_without_size = -1;
        int32_t locked_with_size = -1;
        const int answer = run(
            c.name, false,
            {
                {100, [&] {
                     const db_handle t = tos_component("t");
                     (void)_ui_attr_modify_int(t, table::ATTR_TABLE_ROW_HEADERS, c.row_headers ? 1 : 0);
                     table::table_parts* parts = table::table_parts_of(t);
                     // The handler of the first strip is saved and later put back into both, which
                     // holds as long as the two row header strips share one draw handler.
                     tos_header_draw() = parts->more->row_header0->handlers[UI_EVENT_DRAW - 2];
                     for (ui_view* strip : {parts->more->row_header0, parts->more->row_header1})
                         strip->handlers[UI_EVENT_DRAW - 2] = tos_counting_header_draw;
                     // Reset directly before the update, so that the count read in the next step
                     // begins with this request. The start value of -1 for paints would show a
                     // step that did not run.
                     tos_header_paints() = 0;
                     (void)table::table_update(t, table::UPDATE_ROW_HEADERS);
                 }},
                {100, [&] {
                     const db_handle t = tos_component("t");
                     paints = tos_header_paints();
                     table::table_parts* parts = table::table_parts_of(t);
                     for (ui_view* strip : {parts->more->row_header0, parts->more->row_header1})
                         strip->handlers[UI_EVENT_DRAW - 2] = tos_header_draw();
                     // A locked column the layout has not counted yet.
                     const int32_t width = table::int_of(t, comp::ATTR_WIDTH);
                     (void)_ui_attr_modify_int(t, table::ATTR_LOCKED_COLUMNS, 1);
                     (void)_ui_attr_modify_int(t, comp::ATTR_WIDTH, -1);
                     (void)table::table_update(t, table::UPDATE_LAYOUT);
                     locked_without_size = table::int_of(t, table::ATTR_LOCKED_COLUMN_WIDTH);
                     (void)_ui_attr_modify_int(t, comp::ATTR_WIDTH, width);
                     (void)table::table_update(t, table::UPDATE_LAYOUT);
                     locked_with_size = table::int_of(t, table::ATTR_LOCKED_COLUMN_WIDTH);
                     end();
                 }},
            },
            "(t.RowLabels \"1\" \"2\" \"3\")");
        ASSERT_EQ(answer, 1) << printed;
        if (c.row_headers)
            EXPECT_GT(paints, 0);
        else
            EXPECT_EQ(paints, 0);
        EXPECT_EQ(locked_without_size, 0);
        EXPECT_GT(locked_with_size, 0);
    }
}

// A cell click without Ctrl that clears the column selection repaints the
// column header strips; Ctrl keeps the selection, and a click with no
// column selected, and neither repaints them.
TEST_F(TableOnScreen, ACellClickClearingTheColumnSelectionRepaintsTheColumnHeaders)
{
    const struct {
        const char* name;
        // Holds the columns selected before the click; columns_after gives what must remain. Ctrl
        // keeps {1}, and a plain click empties it. The last case begins empty, so its click has
        // nothing to clear and causes no repaint.
        std::vector<int32_t> columns;
        int32_t modifiers;
        std::vector<int32_t> columns_after;
        bool repainted;
    } cases[] = {
        {"TosClickClears", {1}, 0, {}, true},
        {"TosCtrlClickKeeps", {1}, table::MODIFIER_CTRL, {1}, false},
        {"TosClickNoColumns", {}, 0, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t paints = -1;
        std::vector<int32_t> after;
        // Looks the strips up afresh in each step. The column headers have two views, for the
        // scrolling and the locked columns, and paints of either are counted.
        const auto strips = [] {
            table::table_parts* parts = table::table_parts_of(tos_component("t"));
            return std::vector<ui_view*>{parts->more->column_header0, parts->more->column_header2};
        };
        const int answer = run(
            c.name, true,
            {
                {100, [&] {
                     const db_handle t = tos_component("t");
                     show_headers(t);
                     (void)_ui_attr_modify_int(t, table::ATTR_SELECTION_POLICY, 4);
                     (void)_ui_attr_modify_int(t, table::ATTR_COLUMN_SELECTION_POLICY, 3);
                     (void)_ui_attr_modify(t, table::ATTR_SELECTED_COLUMNS, c.columns.data(),
                                           static_cast<int32_t>(c.columns.size()));
                     tos_header_draw() = strips()[0]->handlers[UI_EVENT_DRAW - 2];
                     for (ui_view* strip : strips())
                         strip->handlers[UI_EVENT_DRAW - 2] = tos_counting_header_draw;
                 }},
                {100, [&] {
                     // Set to zero right before the click, so paints caused by the preparations in
                     // the step before do not count.
                     tos_header_paints() = 0;
                     (void)table::table_select_cell(tos_component("t"), table::cell_position(1, 1, 2), c.modifiers,
                                                    true);
                 }},
                {100, [&] {
                     paints = tos_header_paints();
                     const int32_t* values = nullptr;
                     const int32_t count = table::ints_of(tos_component("t"), table::ATTR_SELECTED_COLUMNS, &values);
                     // A count below zero, as a failed read may give, becomes 0 and leaves the
                     // list empty.
                     after.assign(values, values + std::max(count, 0));
                     for (ui_view* strip : strips())
                         strip->handlers[UI_EVENT_DRAW - 2] = tos_header_draw();
                     end();
                 }},
            });
        ASSERT_EQ(answer, 1) << printed;
        EXPECT_EQ(after, c.columns_after);
        if (c.repainted)
            EXPECT_GT(paints, 0);
        else
            EXPECT_EQ(paints, 0);
    }
}

// Fitting a column to what its cells need only ever widens it, unless
// forced; a column without an initial width is none to fit.
TEST_F(TableOnScreen, FittingAColumnWidensItOnlyUnlessForced)
{
    int32_t needed = 0;
    std::vector<std::vector<int32_t>> fitted;
    std::vector<int> results;
    const struct {
        int32_t initial;
        bool force;
        bool fits; // takes the width its cells need
    } cases[] = {{400, false, false}, {400, true, true}, {10, false, true}, {10, true, true}};
    const int answer = run(
        "TosFit", false,
        {
            {100, [&] {
                 const db_handle t = tos_component("t");
                 results.push_back(modify_cell(t, 1, 0, {comp::ATTR_LABEL, text_arg(u"MMMMMMMMMMMM")}));
                 // The width that the twelve letters in row 1 need is measured on the spot, since
                 // it depends on the font. The checks after the run make sure that it lies between
                 // the two initial widths, 10 and 400.
                 needed = table::table_column_content_width(t, 0);
                 for (const auto& c : cases) {
                     // Both widths are written again for each case, so no case builds on the one
                     // before. The second column's 30 must come out unchanged, because just column
                     // 0 is fitted.
                     const int32_t initial[] = {c.initial, 30};
                     (void)_ui_attr_modify(t, table::ATTR_INIT_COLUMN_WIDTHS, initial, 2);
                     results.push_back(table::table_fit_column(t, 0, c.force));
                     const int32_t* widths = nullptr;
                     const int32_t count = table::ints_of(t, table::ATTR_INIT_COLUMN_WIDTHS, &widths);
                     fitted.emplace_back(widths, widths + (count > 0 ? count : 0));
                 }
                 // The Table has two columns, so index 2 has no initial width and the call must
                 // answer -1.
                 results.push_back(table::table_fit_column(t, 2, true));
                 end();
             }},
        });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 0, -1})) << printed;
    // The cases lie on either side of what the label needs.
    ASSERT_GT(needed, 10);
    ASSERT_LT(needed, 400);
    ASSERT_EQ(fitted.size(), std::size(cases));
    // An initial 400 stays 400 unless forced, and then shrinks to the needed width. An initial 10
    // grows to it either way.
    for (size_t i = 0; i < fitted.size(); ++i)
        EXPECT_EQ(fitted[i], (std::vector<int32_t>{cases[i].fits ? needed : cases[i].initial, 30}))
            << cases[i].initial << (cases[i].force ? " forced" : "");
}

// The row header strip takes the width of its widest label through every
// change of the rows: the width kept between the row operations equals a
// fresh measure of all the labels after each step, in the attribute and in
// the views the strip and the cells are laid at on the screen.
TEST_F(TableOnScreen, TheRowHeaderStripFollowsItsWidestLabelThroughEveryChangeOfTheRows)
{
    enum class Width { Wider, Narrower, Same };
    struct step_case {
        const char* what;
        std::function<int(db_handle)> change;
        Width expected;
    };
    const auto insert = [](db_handle t, int32_t after, std::vector<const char*> names,
                           std::vector<const char16_t*> labels) {
        // The row attributes come as an array with one label for each new row: the attribute, the
        // count, the address of the array, and a closing 0.
        const ui_attr_slot list[] = {table::ATTR_ROW_LABELS, static_cast<ui_attr_slot>(labels.size()),
                                     reinterpret_cast<intptr_t>(labels.data()), 0};
        return table::table_insert_rows(t, after, static_cast<int32_t>(names.size()), names.data(), list);
    };
    // The steps build on each other in one Table, so their order matters. After the move the
    // labels read wide, 1, 2, 3; later steps turn them into 4, 1, 2, wide, then 4, 2, wide, then
    // 4, 2. The row indices in each step are those of that moment, and Wider, Narrower and Same
    // compare with the step before.
    const step_case cases[] = {
        {"a row with a wide label inserted",
         [&](db_handle t) { return insert(t, 1, {"wide"}, {u"WWWWWWWWWW"}); }, Width::Wider},
        {"the wide row moved to the start",
         [](db_handle t) {
             const int32_t moved[] = {2};
             return table::table_reorder_rows(t, -1, 1, moved, nullptr);
         },
         Width::Same},
        {"the wide row's label made short through the row's attributes",
         [](db_handle t) {
             const ui_attr_slot list[] = {comp::ATTR_LABEL, text_arg(u"4"), 0};
             return table::table_modify_row(t, 0, list);
         },
         Width::Narrower},
        {"RowLabels written whole with a wider last label",
         [](db_handle) {
             // The whole array is replaced through the dialog and the item's name, the way an
             // application would do it, and not through one of the row operations.
             const char16_t* labels[] = {u"4", u"1", u"2", u"WWWWWWWW"};
             return ui_modify(onscreen::running_dialog().c_str(), "t", table::ATTR_ROW_LABELS, 4, labels);
         },
         Width::Wider},
        {"a narrower row deleted",
         [](db_handle t) {
             const int32_t gone[] = {1};
             return table::table_delete_rows(t, 1, gone, nullptr);
         },
         Width::Same},
        {"the widest row deleted",
         [](db_handle t) {
             const int32_t gone[] = {2};
             return table::table_delete_rows(t, 1, gone, nullptr);
         },
         Width::Narrower},
        {"many rows inserted, one of them the widest",
         [&](db_handle t) {
             return insert(t, 0, {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"},
                           {u"5", u"6", u"7", u"8", u"9", u"10", u"11", u"WWWWWWWWWWWW", u"13", u"14"});
         },
         Width::Wider},
        {"a row of the same name refused",
         [&](db_handle t) { return insert(t, 0, {"m3"}, {u"WWWWWWWWWWWWWWWWWWWW"}) == -1 ? 0 : -1; },
         Width::Same},
    };
    struct seen_step {
        int result;
        int32_t kept;   // the laid out strip's width
        int32_t fresh;  // the width all the labels measured again give
        int32_t strip;  // the row header view's width
        int32_t cells;  // the locked cells' left edge past the strip's
    };
    std::vector<seen_step> seen;
    int32_t first = 0;
    const int answer = run(
        "TosKept", true,
        {
            {100, [&] {
                 const db_handle t = tos_component("t");
                 first = table::int_of(t, table::ATTR_TABLE_ROW_HEADER_WIDTH);
                 for (const step_case& c : cases) {
                     const int result = c.change(t);
                     (void)ui_update();
                     const table::table_parts* parts = table::table_parts_of(t);
                     // The width in use is read before the fresh measure, because that measure
                     // writes to the same attribute. The fourth value is the gap between the
                     // strip's right edge and the locked cells, which must be 0.
                     seen_step step{result, table::int_of(t, table::ATTR_TABLE_ROW_HEADER_WIDTH), 0,
                                    parts->more->row_header0->width,
                                    parts->more->cell_area2->x -
                                        (parts->more->row_header0->x + parts->more->row_header0->width)};
                     // Discards what was remembered about the rows, so that the next call measures
                     // all the labels again and does not return the kept width.
                     table::table_kept_rows_changed(t);
                     (void)table::table_header_sizes(t);
                     step.fresh = table::int_of(t, table::ATTR_TABLE_ROW_HEADER_WIDTH);
                     seen.push_back(step);
                 }
                 end();
             }},
        });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(seen.size(), std::size(cases));
    int32_t before = first;
    for (size_t i = 0; i < seen.size(); ++i) {
        const seen_step& s = seen[i];
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(s.result, 0) << printed;
        EXPECT_EQ(s.kept, s.fresh);
        EXPECT_EQ(s.strip, s.kept);
        EXPECT_EQ(s.cells, 0);
        switch (cases[i].expected) {
        case Width::Wider:
            EXPECT_GT(s.kept, before);
            break;
        case Width::Narrower:
            EXPECT_LT(s.kept, before);
            break;
        case Width::Same:
            EXPECT_EQ(s.kept, before);
            break;
        }
        before = s.kept;
    }
}

namespace {

// The bands draw_foreground drew, in its order, and whether each went
// through a buffer of its own size.
struct drawn_band {
    int32_t band;
    ui_rect placed;
    bool own_buffer;
    // Compares the rectangles field by field together with the band and the buffer flag, so an
    // expected entry matches in place and size too.
    bool operator==(const drawn_band& other) const
    {
        return band == other.band && own_buffer == other.own_buffer && placed.x == other.placed.x &&
               placed.y == other.placed.y && placed.width == other.placed.width &&
               placed.height == other.placed.height;
    }
};

std::vector<drawn_band>& drawn_bands()
{
    static std::vector<drawn_band> bands;
    return bands;
}

// The drawing target of the running test. It has to be set before the watch is installed, since
// note_band reads through it, and it gives back a reference so that the test can assign to it.
const ui_gfx*& band_target()
{
    static const ui_gfx* target = nullptr;
    return target;
}

void note_band(int32_t band, const ui_rect& placed, const ui_gfx& into)
{
    // A buffer counts as the band's own if it is another drawing surface than the target, has a
    // bitmap, starts at (0, 0) and is exactly as large as the band. Drawing straight into the
    // target fails the first condition.
    const bool own = into.native != band_target()->native && into.bitmap != nullptr && into.x == 0 &&
                     into.y == 0 && into.width == placed.width && into.height == placed.height;
    drawn_bands().push_back({band, placed, own});
}

} // namespace

// draw_foreground over an off-screen copy of the Table: after the frame the
// shown bar, the column header bands (locked, then scrolling), the row
// header bands likewise and the four cell regions in their order, every
// header band and cell region through a buffer of its own size; what it
// draws matches the views' painting on the screen and covers the marker
// the copy was filled with.
TEST_F(TableOnScreen, DrawForegroundDrawsBandByBandInItsOrderEachThroughABufferOfItsOwn)
{
    ASSERT_STRNE(tos_header_style(), "");
    constexpr int32_t MARKER = 0x01563412;
    // The marker as it reads back: the colour value 0x01563412 holds blue 56, green 34 and red 12.
    // A spot that still has this colour was not drawn.
    constexpr uint32_t MARKER_PIXEL = 0x123456;
    struct spot {
        const char* what;
        int32_t position; // a header or cell position of the Table
        // A 0 here means that the colour is not known in advance, as for the row headers; such a
        // spot is compared with the screen alone.
        uint32_t expected;
    };
    std::vector<spot> spots;
    std::vector<uint32_t> drawn;
    std::vector<uint32_t> shown;
    table::table_rects rects{};
    ui_size size{};
    int result = -1;
    const int answer = run(
        "TosBands", true,
        {
            {100, [&] {
                 const db_handle t = tos_component("t");
                 show_headers(t);
                 // A wide scrolling column brings the horizontal bar.
                 (void)table::table_set_column_width(t, 1, 600, true);
                 (void)_ui_attr_modify_int(t, table::ATTR_FOCUS_ITEM, -1);
                 (void)modify_cell(t, 0, 0, {comp::ATTR_BACKGROUND, RED});
                 (void)modify_cell(t, 2, 1, {comp::ATTR_BACKGROUND, GREEN});
                 (void)table::table_update(t, table::UPDATE_LAYOUT);
             }},
            {200, [&] {
                 const db_handle t = tos_component("t");
                 const int32_t columns = table::column_count(t);
                 // One spot for each kind of region, so that a band drawn in the wrong place or
                 // left out shows up. The two coloured cells are the ones given a background in
                 // the step before.
                 spots = {
                     {"locked column header", table::column_header_position(0), 0xC8C8C8},
                     {"scrolling column header", table::column_header_position(1), 0xC8C8C8},
                     {"locked row header", table::row_header_position(0), 0},
                     {"scrolling row header", table::row_header_position(2), 0},
                     {"locked cell", table::cell_position(0, 0, columns), RED_PIXEL},
                     {"scrolling cell", table::cell_position(2, 1, columns), GREEN_PIXEL},
                 };
                 size = {table::int_of(t, comp::ATTR_WIDTH), table::int_of(t, comp::ATTR_HEIGHT)};
                 (void)table::table_layout(t, size, &rects);
                 const ui_rect on_screen = onscreen::screen_rect("t");
                 ui_gfx window{};
                 if (_ui_open_view_gfx(table::table_parts_of(t)->root, 0, &window) != 0)
                     return end();
                 ui_gfx copy{};
                 if (_ui_gfx_open_offscreen(&window, size.width, size.height, &copy) == 0) {
                     table::table_fill_rect(&copy, MARKER, {0, 0, size.width, size.height});
                     // Set before the watch starts, because the first band drawn is already
                     // compared with it.
                     band_target() = &copy;
                     // Installing a watch returns the one that was there before, which is put back
                     // after the drawing so that later paints are not noted.
                     table::table_band_watch* before = table::table_watch_bands(note_band);
                     const ui_rect area = {0, 0, size.width, size.height};
                     result = table::table_draw_foreground(t, &copy, &area);
                     (void)table::table_watch_bands(before);
                     for (const spot& at : spots) {
                         ui_rect rect{};
                         (void)table::table_position_rectangle(t, at.position, false, &rect);
                         // The scrolling column is 600 wide in a Table of 300, so its middle would
                         // lie outside the picture. Going in 20 pixels at most keeps the point
                         // visible.
                         const int32_t x = rect.x + std::min(rect.width / 2, 20);
                         const int32_t y = rect.y + rect.height / 2;
                         const uint32_t bgr = plat_get_pixel(static_cast<PlatHdc>(copy.native), x, y);
                         // The platform gives the pixel with blue in the high byte, and the screen
                         // reader with red there. Swapping the two outer bytes turns 0x563412 into
                         // 0x123456, so the two can be compared.
                         drawn.push_back(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
                         shown.push_back(reader.Pixel(on_screen.x + x, on_screen.y + y));
                     }
                     (void)_ui_gfx_close_memory(&copy);
                 }
                 (void)_ui_gfx_close(&window);
                 end();
             }},
        },
        std::string("(t.Style \"") + tos_header_style() + "\")");
    ASSERT_EQ(answer, 1) << printed;
    // The last cell region holds no focus cell.
    EXPECT_EQ(result, -1);
    // Locked bands come before the scrolling ones, and the cell areas run 3, 1, 2, 0. The bar is
    // the one entry drawn without a buffer of its own.
    const std::vector<drawn_band> expected = {
        {table::BAND_HORIZONTAL_BAR, rects.horizontal_bar, false},
        {table::BAND_LOCKED_COLUMN_HEADERS, rects.column_header[1], true},
        {table::BAND_COLUMN_HEADERS, rects.column_header[0], true},
        {table::BAND_LOCKED_ROW_HEADERS, rects.row_header[1], true},
        {table::BAND_ROW_HEADERS, rects.row_header[0], true},
        {table::BAND_LOCKED_CELLS, rects.cell_area[3], true},
        {table::BAND_LOCKED_ROW_CELLS, rects.cell_area[1], true},
        {table::BAND_LOCKED_COLUMN_CELLS, rects.cell_area[2], true},
        {table::BAND_CELLS, rects.cell_area[0], true},
    };
    // Checked first, because the loop reads both lists by the same index.
    ASSERT_EQ(drawn_bands().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(drawn_bands()[i] == expected[i]) << "band " << i << " is " << drawn_bands()[i].band;
    ASSERT_EQ(drawn.size(), spots.size());
    for (size_t i = 0; i < spots.size(); ++i) {
        EXPECT_NE(drawn[i], MARKER_PIXEL) << spots[i].what;
        EXPECT_EQ(drawn[i], shown[i]) << spots[i].what;
        if (spots[i].expected != 0) {
            EXPECT_EQ(drawn[i], spots[i].expected) << spots[i].what;
        }
    }
}

namespace {

// The desktop's operations pass through here while a test watches the
// drag feedback: each fill-rects call notes the horizontal bar's value as
// it stands at the call.
struct feedback_watch {
    // The desktop's real operation, saved before the watching one takes its place; the watching
    // one passes each call on to it and cannot work without it.
    KrnOperationFn* operation = nullptr;
    db_handle bar = DB_HANDLE_ERROR;
    std::vector<int32_t> seen;
};

feedback_watch& feedback()
{
    static feedback_watch watch;
    return watch;
}

int watched_desktop_operation(db_handle desktop, int32_t operation, void* arguments)
{
    if (operation == comp::OP_FILL_RECTS)
        feedback().seen.push_back(table::int_of(feedback().bar, comp::ATTR_INTEGER));
    return feedback().operation(desktop, operation, arguments);
}

} // namespace

// While the Table is the drag's target its update runs between the pair of
// fill-rects calls that take the desktop's drag feedback down and put it up
// again: the first call sees the bar as it was, the second as the update
// left it. Without a drag, or with another component as the target, the
// update calls neither.
TEST_F(TableOnScreen, AnUpdateOfTheDragTargetRunsBetweenThePairThatLiftsTheDragFeedback)
{
    struct Case {
        const char* what;
        bool table_is_target;
        bool other_is_target;
        // Three different scroll positions, each unlike the one before, so that the update has to
        // move the bar in each case. Without a change, the values before and after could not tell
        // the two calls apart.
        int32_t scroll;
    };
    const std::vector<Case> cases = {
        {"the Table is the target", true, false, 40},
        {"no drag", false, false, 80},
        {"another component is the target", false, true, 20},
    };
    struct seen {
        int32_t before;
        int32_t after;
        std::vector<int32_t> calls;
    };
    std::vector<seen> looks;
    bool supported = false;
    const int answer = run(
        "TosDragFeedback", false,
        {
            {100, [&] {
                 const db_handle t = tos_component("t");
                 // A wide column brings the horizontal bar.
                 (void)table::table_set_column_width(t, 1, 600, true);
                 (void)table::table_update(t, table::UPDATE_LAYOUT);
             }},
            {100, [&] {
                 const db_handle t = tos_component("t");
                 const db_handle desktop = _ui_krn_get_desktop();
                 // If the desktop did not support the operation, the absence of calls in the last
                 // two cases would prove nothing, so the test requires it.
                 supported = _ui_krn_op_is_supported(desktop, comp::OP_FILL_RECTS) == 1;
                 ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(desktop);
                 if (methods == nullptr)
                     return end();
                 feedback().bar = _ui_krn_get_sub_component(t, table::BAR_HORIZONTAL);
                 feedback().operation = methods->do_operation;
                 uiplat::DragState& drag = uiplat::dnd_state();
                 for (const Case& one : cases) {
                     (void)_ui_attr_modify_int(t, table::ATTR_HORZ_SCROLL, one.scroll);
                     feedback().seen.clear();
                     const int32_t before = table::int_of(feedback().bar, comp::ATTR_INTEGER);
                     drag.target = one.table_is_target ? t : one.other_is_target ? desktop : DB_HANDLE_ERROR;
                     // The desktop and the drag state are shared with the rest of the toolkit, so
                     // the watch and the false target stay in place just for this one update and
                     // are taken back straight after it.
                     methods->do_operation = watched_desktop_operation;
                     (void)table::table_update(t, table::UPDATE_HORIZONTAL_BAR);
                     methods->do_operation = feedback().operation;
                     drag.target = DB_HANDLE_ERROR;
                     looks.push_back({before, table::int_of(feedback().bar, comp::ATTR_INTEGER), feedback().seen});
                 }
                 end();
             }},
        });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(supported);
    ASSERT_EQ(looks.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_NE(looks[i].before, looks[i].after) << cases[i].what;
        if (cases[i].table_is_target) {
            // Exactly two calls are allowed, the first with the bar's old value and the second
            // with its new one. This order shows that the update ran between them.
            EXPECT_EQ(looks[i].calls, (std::vector<int32_t>{looks[i].before, looks[i].after})) << cases[i].what;
        } else {
            EXPECT_TRUE(looks[i].calls.empty()) << cases[i].what;
        }
    }
}

#endif
