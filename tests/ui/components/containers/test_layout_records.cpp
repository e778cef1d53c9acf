// What a layout keeps of its children between passes: every road that
// changes what a child asks for or where it goes still lays it out again
// (attributes written on the child or on the layout, the kernel's modify,
// the grid changed by the kernel, the display scale, a name the child
// reads from its parent, a child that changes itself while it is placed, a
// grandchild changed under an untouched layout, a child meeting a stamp
// it carried before once the database clock has wrapped), and a relayout
// that changes nothing resizes no child and changes nothing.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "tests/ui/components/containers/layout_fixture.h"
#include "ui/database/db_keyclass.h"
#include "ui/database/internal/db_store.h"
#include "ui/kernel/internal/krn_class_db.h"
#include "ui/kernel/krn_grid.h"

namespace {

// Resizes each box got, by handle.
std::unordered_map<db_handle, int>& resizes()
{
    static std::unordered_map<db_handle, int> counts;
    return counts;
}

// The box that wraps like a text: its resize makes its initial height the
// area over the width it was given (it changes itself while placed).
db_handle& wrapping()
{
    static db_handle box = DB_HANDLE_ERROR;
    return box;
}
constexpr int32_t WRAP_AREA = 200;

int counting_resize(db_handle box, const ui_rect* rectangle)
{
    ++resizes()[box];
    if (box == wrapping() && rectangle->width > 0)
        (void)_ui_attr_modify_int(box, 83, WRAP_AREA / rectangle->width);
    return 0;
}

int counting_box_methods(db_handle key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                         ui_krn_inst_methods* methods)
{
    if (layout_fixture::box_methods(key, class_methods, setup_methods, methods) != 0)
        return -1;
    methods->resize = counting_resize;
    return 0;
}

struct LayoutRecordsTest : LayoutTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        LayoutTest::install_kinds(containers, buttons);
        buttons.label_get_methods = counting_box_methods;
        resizes().clear();
        wrapping() = DB_HANDLE_ERROR;
    }
    void TearDown() override
    {
        plat_env_unset("UI_DISPLAY_SCALING");
        LayoutTest::TearDown();
    }
    // Places the layout until a pass changes nothing (two passes).
    static void settle(db_handle layout, int32_t width, int32_t height)
    {
        place(layout, width, height);
        place(layout, width, height);
    }
    // A dialog over layout l holding box a and sub-layout s, which holds
    // boxes c and d.
    db_handle build_nested(const char* device)
    {
        const std::string dialog = std::string(device) + "Dlg";
        const std::string text =
            "(Dialog " + dialog + " (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
            "(Layout l (Components (Label a) (SubLayout s)) (Resources (a.Columns 10) (a.Rows 5) (a.AttachTop True) "
            "(.Layout (Grid (Rows 0 0) (Cols 1) a s))))\n"
            "(Layout s (Components (Label c) (Label d)) (Resources (.AttachLeft True) (.AttachRight True) "
            "(.AttachTop True) (.AttachBottom True) (c.Columns 10) (c.Rows 5) (c.AttachTop True) "
            "(d.Columns 8) (d.Rows 5) (d.AttachTop True) (.Layout (Grid (Rows 0) (Cols 1 1) c d))))\n";
        testing::internal::CaptureStderr();
        const db_handle made = _ui_mgr_create_device_from_string(device, dialog.c_str(), text.c_str());
        printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        return made;
    }
};

// Box a (10 x 5, top-attached) above box b (filling), in a layout placed
// 31 x 10: a sits centred at 10,0.
const std::string kTwoBoxes = "(a.Columns 10) (a.Rows 5) (a.AttachTop True) (b.Columns 10) (b.Rows 5) "
                              "(b.AttachLeft True) (b.AttachRight True) (b.AttachTop True) (b.AttachBottom True) ";

} // namespace

TEST_F(LayoutRecordsTest, EveryRoadThatChangesAChildStillLaysItOutAgain)
{
    struct Road {
        const char* name;
        std::string resources;
        std::function<void(LayoutRecordsTest&, db_handle layout, db_handle a, db_handle b)> change;
        const char* box;  // the box whose geometry is read
        const char* want; // its geometry after placing at 31 x 10 again
        bool inherits = false; // every box reads AttachRight where its layout holds it
    };
    const std::string grid = "(.Layout (Grid (Rows 0 0) (Cols 1) a b))";
    const Road roads[] = {
        {"an attachment written on the child", kTwoBoxes + grid,
         [](LayoutRecordsTest&, db_handle, db_handle a, db_handle) { ASSERT_EQ(_ui_attr_modify_int(a, 60, 1), 0); },
         "a", "21,0,10,5"},
        {"an offset written on the child", kTwoBoxes + grid,
         [](LayoutRecordsTest&, db_handle, db_handle a, db_handle) { ASSERT_EQ(_ui_attr_modify_int(a, 216, 4), 0); },
         "a", "12,0,10,5"},
        {"the initial size written on the child", kTwoBoxes + grid,
         [](LayoutRecordsTest&, db_handle, db_handle a, db_handle) { ASSERT_EQ(_ui_attr_modify_int(a, 82, 16), 0); },
         "a", "7,0,16,5"},
        {"the layout's own offset, every child's default", kTwoBoxes + grid,
         [](LayoutRecordsTest&, db_handle l, db_handle, db_handle) { ASSERT_EQ(_ui_attr_modify_int(l, 216, 6), 0); },
         "a", "13,0,10,5"},
        {"Visible written on the child", kTwoBoxes + grid,
         [](LayoutRecordsTest&, db_handle, db_handle a, db_handle) { ASSERT_EQ(_ui_attr_modify_int(a, 3, 0), 0); },
         "b", "0,0,31,5"},
        {"the natural size through the kernel's manage", kTwoBoxes + grid,
         [](LayoutRecordsTest&, db_handle l, db_handle a, db_handle) {
             ASSERT_EQ(_ui_attr_modify_int(a, layout_fixture::BOX_COLUMNS, 20), 0);
             (void)_ui_krn_manage(a);
             (void)_ui_krn_manage(l);
         },
         "a", "5,0,20,5"},
        {"the child moved in the grid by the kernel", kTwoBoxes + "(.Layout (Grid (Rows 0 0 0) (Cols 1) a b))",
         [](LayoutRecordsTest&, db_handle, db_handle a, db_handle) {
             ASSERT_EQ(_ui_krn_grid_delete(a), 0);
             ASSERT_EQ(_ui_krn_grid_insert(a, nullptr, 1, 0, 1, 1, 1, 0), 0);
         },
         "a", "10,5,10,5"},
        {"the display scale", kTwoBoxes + "(.LeftOffset 2) " + grid,
         [](LayoutRecordsTest&, db_handle, db_handle, db_handle) {
             krn_scale_reset();
             plat_env_set("UI_DISPLAY_SCALING", "200");
         },
         "a", "12,0,10,5"},
        {"a name the child reads from its parent, written on the parent",
         "(a.Columns 10) (a.Rows 5) (a.AttachTop True) (.Layout (Grid (Rows 0) (Cols 1) a))",
         [](LayoutRecordsTest&, db_handle l, db_handle a, db_handle) {
             ASSERT_EQ(db_value_on_parent(a, 60), 1);
             ASSERT_EQ(_ui_attr_modify_int(l, 60, 1), 0);
         },
         "a", "21,0,10,5", true},
    };
    int device = 0;
    for (const Road& road : roads) {
        const std::string name = "R" + std::to_string(device++);
        if (road.inherits) {
            // The box class's instances share one layout of their values.
            const int32_t inherited[] = {60};
            const uint16_t keyclass = krn_keyclass_pairs()[krn_get_class_id(component("a", "R0"))].instance;
            ASSERT_EQ(db_keyclass_inherit_values(keyclass, 1, inherited), 1);
        }
        build(road.box[0] == 'b' || road.resources.find("(b.") != std::string::npos ? "(Label a) (Label b)"
                                                                                      : "(Label a)",
              road.resources, name.c_str());
        const db_handle l = component("l", name.c_str());
        manage(l);
        settle(l, 31, 10);
        road.change(*this, l, component("a", name.c_str()), component("b", name.c_str()));
        place(l, 31, 10);
        EXPECT_EQ(geometry(component(road.box, name.c_str())), road.want) << road.name;
        // Another pass over the changed layout agrees with the first.
        place(l, 31, 10);
        EXPECT_EQ(geometry(component(road.box, name.c_str())), road.want) << road.name << ", again";
        plat_env_unset("UI_DISPLAY_SCALING");
        krn_scale_reset();
    }
}

TEST_F(LayoutRecordsTest, AnUnchangedRelayoutResizesNothingAndChangesNoStamp)
{
    build_nested("N");
    const db_handle l = component("l", "N");
    const db_handle s = component("s", "N");
    const db_handle keys[] = {l, s, component("a", "N"), component("c", "N"), component("d", "N")};
    manage(l);
    settle(l, 40, 12);
    EXPECT_EQ(geometry(keys[2]), "15,0,10,5");
    EXPECT_EQ(geometry(keys[3]), "5,0,10,5");
    EXPECT_EQ(geometry(keys[4]), "26,0,8,5");
    const auto counts = resizes();
    std::vector<uint32_t> stamps;
    for (db_handle key : keys)
        stamps.push_back(db_key_stamp(key));
    place(l, 40, 12);
    EXPECT_EQ(resizes(), counts);
    for (size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(db_key_stamp(keys[i]), stamps[i]) << i;
    // A wider layout moves every box, stamps it and resizes it once.
    place(l, 42, 12);
    EXPECT_EQ(geometry(keys[2]), "16,0,10,5");
    EXPECT_EQ(geometry(keys[3]), "6,0,10,5");
    EXPECT_EQ(geometry(keys[4]), "28,0,8,5");
    for (int i : {2, 3, 4}) {
        EXPECT_EQ(resizes()[keys[i]], counts.at(keys[i]) + 1) << i;
        EXPECT_NE(db_key_stamp(keys[i]), stamps[i]) << i;
    }
}

// A relayout that changed nothing leaves the tree found current while
// nothing changes; a sub-layout's records forgotten since lay it out again.
TEST_F(LayoutRecordsTest, ATreeFoundCurrentIsLaidOutAgainOnceASubLayoutsRecordsAreForgotten)
{
    build_nested("F");
    const db_handle l = component("l", "F");
    const db_handle c = component("c", "F");
    const db_handle d = component("d", "F");
    manage(l);
    settle(l, 40, 12);
    place(l, 40, 12);
    const auto counts = resizes();
    place(l, 40, 12);
    EXPECT_EQ(resizes(), counts);
    layout::forget_records(component("s", "F"));
    place(l, 40, 12);
    EXPECT_EQ(resizes()[c], counts.at(c) + 1);
    EXPECT_EQ(resizes()[d], counts.at(d) + 1);
    EXPECT_EQ(geometry(c), "5,0,10,5");
    EXPECT_EQ(geometry(d), "26,0,8,5");
}

// A layout found current answers the same resize again at once, but what
// the kernel does on every resize of it still happens every time: with
// Redraw off each resize reports, and a value written anywhere, or the
// records forgotten, ends the answer.
TEST_F(LayoutRecordsTest, ACurrentLayoutsResizeStillReportsAndEndsWithAnyChange)
{
    build_nested("K");
    const db_handle l = component("l", "K");
    const db_handle c = component("c", "K");
    manage(l);
    settle(l, 40, 12);
    place(l, 40, 12);
    const uint32_t clock = db_clock();
    const auto counts = resizes();
    for (int i = 0; i < 3; ++i)
        place(l, 40, 12);
    EXPECT_EQ(db_clock(), clock);
    EXPECT_EQ(resizes(), counts);
    // A write that changes nothing any pass reads still ends the answer:
    // the pass runs again and finds nothing to do.
    ASSERT_EQ(_ui_attr_modify_int(c, 60, 1), 0);
    place(l, 40, 12);
    EXPECT_EQ(geometry(c), "11,0,10,5");
    ASSERT_EQ(_ui_attr_modify_int(c, 60, 0), 0);
    place(l, 40, 12);
    EXPECT_EQ(geometry(c), "5,0,10,5");
    place(l, 40, 12);
    ASSERT_EQ(_ui_attr_modify_int(l, 137, 0), 0);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        place(l, 40, 12);
    const std::string printed = testing::internal::GetCapturedStderr();
    size_t reports = 0;
    for (size_t at = printed.find("being resized when UI_redraw_Attr = FALSE"); at != std::string::npos;
         at = printed.find("being resized when UI_redraw_Attr = FALSE", at + 1))
        ++reports;
    EXPECT_EQ(reports, 3u) << printed;
    ASSERT_EQ(_ui_attr_modify_int(l, 137, 1), 0);
    place(l, 40, 12);
    place(l, 40, 12);
    const auto settled = resizes();
    layout::forget_records(component("s", "K"));
    place(l, 40, 12);
    EXPECT_EQ(resizes()[c], settled.at(c) + 1);
}

TEST_F(LayoutRecordsTest, AGrandchildChangedUnderAnUntouchedLayoutIsLaidOutAgain)
{
    build_nested("G");
    const db_handle l = component("l", "G");
    const db_handle d = component("d", "G");
    manage(l);
    settle(l, 40, 12);
    EXPECT_EQ(geometry(d), "26,0,8,5");
    // Written straight into the box: neither layout hears of it.
    ASSERT_EQ(_ui_attr_modify_int(d, 60, 1), 0);
    place(l, 40, 12);
    EXPECT_EQ(geometry(d), "32,0,8,5");
}

TEST_F(LayoutRecordsTest, AChildThatChangesItselfWhileItIsPlacedIsReadAgain)
{
    build("(Label w) (Label b)",
          "(w.Columns 10) (w.Rows 20) (w.AttachLeft True) (w.AttachRight True) (w.AttachTop True) " +
              std::string("(b.Columns 10) (b.Rows 5) (b.AttachLeft True) (b.AttachRight True) (b.AttachTop True) "
                          "(b.AttachBottom True) (.Layout (Grid (Rows 0 0) (Cols 1) w b))"),
          "W");
    const db_handle l = component("l", "W");
    const db_handle w = component("w", "W");
    wrapping() = w;
    manage(l);
    // At 20 wide the box wraps to 10 rows while the pass places it: the
    // pass gave it 20, the next one reads what it asks for now.
    place(l, 20, 40);
    EXPECT_EQ(attr(w, 83), 10);
    place(l, 20, 40);
    EXPECT_EQ(geometry(w), "0,0,20,10");
    EXPECT_EQ(geometry(component("b", "W")), "0,10,20,5");
    // Settled at 20 wide, then widened: the resize that moves the box also
    // changes what it asks for.
    place(l, 20, 40);
    place(l, 40, 40);
    place(l, 40, 40);
    EXPECT_EQ(geometry(w), "0,0,40,5");
    EXPECT_EQ(geometry(component("b", "W")), "0,5,40,5");
}

TEST_F(LayoutRecordsTest, TheKernelsGridChangesStampTheLayoutHoldingTheGrid)
{
    build("(Label a) (Label b)", kTwoBoxes + "(.Layout (Grid (Rows 0 0 0) (Cols 1) a b))", "K");
    const db_handle l = component("l", "K");
    const db_handle a = component("a", "K");
    uint32_t stamp = db_key_stamp(l);
    ASSERT_EQ(_ui_krn_grid_delete(a), 0);
    EXPECT_NE(db_key_stamp(l), stamp);
    stamp = db_key_stamp(l);
    ASSERT_EQ(_ui_krn_grid_insert(a, nullptr, 1, 0, 1, 1, 1, 0), 0);
    EXPECT_NE(db_key_stamp(l), stamp);
    stamp = db_key_stamp(l);
    const int64_t place_list[] = {429, 0, 430, 1, 0};
    ASSERT_EQ(_ui_krn_vcreate_sub_grid(l, "sub", place_list), 0);
    EXPECT_NE(db_key_stamp(l), stamp);
}

TEST_F(LayoutRecordsTest, AChildMeetingAnOldStampAfterTheClockWrapsIsLaidOutAgain)
{
    build("(Label a) (Label b)", kTwoBoxes + "(.Layout (Grid (Rows 0 0) (Cols 1) a b))", "C");
    const db_handle l = component("l", "C");
    const db_handle a = component("a", "C");
    const db_handle scratch = db_add_subkey(0, "ClockScratch", DB_KEYCLASS_PLAIN);
    ASSERT_NE(scratch, DB_HANDLE_ERROR);
    manage(l);
    settle(l, 31, 10);
    EXPECT_EQ(geometry(a), "10,0,10,5");
    const uint32_t kept = db_key_stamp(a);
    // The clock passes its last reading and, in its next era, comes to the
    // stamp the layout kept for the box just as the box is changed.
    const uint32_t era = db_clock_era();
    db_tables.clock = UINT32_MAX;
    db_touch_key(scratch);
    EXPECT_EQ(db_clock(), 1u);
    EXPECT_EQ(db_key_stamp(scratch), 1u);
    EXPECT_EQ(db_clock_era(), era + 1);
    db_tables.clock = kept - 1;
    ASSERT_EQ(_ui_attr_modify_int(a, 60, 1), 0);
    ASSERT_EQ(db_key_stamp(a), kept);
    place(l, 31, 10);
    EXPECT_EQ(geometry(a), "21,0,10,5");
    place(l, 31, 10);
    EXPECT_EQ(geometry(a), "21,0,10,5");
}

namespace {

// Every strip of a grid and its sub-grids: position, size, minimum,
// sizeability and shrink range, one line a grid.
std::string strips_of(const ui_grid_t* grid)
{
    std::string text;
    const auto add = [&text](const GridStrip* strips, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            const GridStrip& s = strips[i];
            text += std::to_string(s.geometry.position) + "/" + std::to_string(s.geometry.size) + "/" +
                    std::to_string(s.geometry.minimum) + "/" + std::to_string(s.sizeability) + "/" +
                    std::to_string(s.slack) + " ";
        }
    };
    add(grid->columns, grid->column_count);
    text += "| ";
    add(grid->rows, grid->row_count);
    text += "| " + std::to_string(grid->horizontal.size) + "x" + std::to_string(grid->vertical.size) + " min " +
            std::to_string(grid->horizontal.minimum) + "x" + std::to_string(grid->vertical.minimum) + "\n";
    for (int32_t i = 0; i < grid->row_count * grid->column_count; ++i) {
        if (grid->cells[i].kind == UI_CELL_SUBGRID && grid->cells[i].value.grid != nullptr &&
            (grid->cells[i].flags & UI_CELL_ORIGIN) != 0)
            text += strips_of(grid->cells[i].value.grid);
    }
    return text;
}

} // namespace

// A placement measures again only what changed: after each change of a
// table, on each grid of a table (spans across columns and rows, a
// sub-grid, offsets, fixed columns, a hidden child, sizes below the
// natural one), what the placement gives every child and strip is what a
// layout that kept nothing gives at the same rectangle.
TEST_F(LayoutRecordsTest, EveryPlacementAgreesWithOneThatKeptNothing)
{
    const std::string boxes = "(a.Columns 10) (a.Rows 5) (a.MinColumns 4) (b.Columns 14) (b.Rows 7) (b.MinColumns 6) "
                              "(c.Columns 31) (c.Rows 4) (c.MinRows 2) (d.Columns 9) (d.Rows 9) (e.Columns 12) "
                              "(e.Rows 3) (f.Columns 40) (f.Rows 6) (b.AttachLeft True) (c.AttachRight True) "
                              "(d.AttachTop True) (d.AttachBottom True) (a.LeftOffset 2) (b.RightOffset 3) "
                              "(e.TopOffset 1) ";
    // Each grid with the child the table moves in it: its place and span.
    const struct {
        const char* resources;
        const char* moved;
        int32_t row;
        int32_t column;
        int32_t columns;
    } grids[] = {
        {"(.HorzOffset 1) (.Layout (Grid (Rows 1 0) (Cols 0 1 2) a (Size 1 2) c b d e))", "e", 1, 2, 1},
        {"(.Layout (Grid (Rows 0 1) (Cols 1 0) a (Grid (Rows 0 0) (Cols 1 1) b c d e) (Size 1 2) f))", "f", 1, 0, 2},
        {"(.GridFixedColumns True) (c.Visible False) (.Layout (Grid (Rows 0 1) (Cols 0 0 1) a b c d e f))", "f", 1, 2,
         1},
        {"(.Layout (Grid (Rows 0 0 1) (Cols 1 1) (Size 2 1) a b c d e))", "e", 2, 1, 1},
    };
    struct Change {
        const char* name;
        std::function<void(db_handle layout, const char* device, const char* moved, int32_t row, int32_t column,
                           int32_t columns)>
            apply;
        int32_t width;
        int32_t height;
    };
    const auto write = [](const char* box, int32_t attribute, int32_t value) {
        return [=](db_handle, const char* device, const char*, int32_t, int32_t, int32_t) {
            const db_handle key = component(box, device);
            ASSERT_NE(key, DB_HANDLE_ERROR) << box;
            ASSERT_EQ(_ui_attr_modify_int(key, attribute, value), 0) << box;
        };
    };
    const auto nothing = [](db_handle, const char*, const char*, int32_t, int32_t, int32_t) {};
    const Change changes[] = {
        {"nothing", nothing, 120, 60},
        {"a larger rectangle", nothing, 151, 77},
        {"a rectangle below the natural width", nothing, 40, 77},
        {"the same again", nothing, 40, 77},
        {"a child's initial width", write("a", 82, 17), 151, 77},
        {"a child's offset", write("b", 216, 5), 151, 77},
        {"a child's attachment", write("d", 59, 1), 151, 77},
        {"a child hidden", write("e", 3, 0), 151, 77},
        {"a child shown again", write("e", 3, 1), 151, 77},
        {"the layout's offset",
         [](db_handle l, const char*, const char*, int32_t, int32_t, int32_t) {
             ASSERT_EQ(_ui_attr_modify_int(l, 57, 4), 0);
         },
         151, 77},
        {"the layout's fixed columns",
         [](db_handle l, const char*, const char*, int32_t, int32_t, int32_t) {
             ASSERT_EQ(_ui_attr_modify_int(l, 94, 1), 0);
         },
         151, 77},
        {"a child put back in its cell with other sizeabilities",
         [](db_handle, const char* device, const char* moved, int32_t row, int32_t column, int32_t columns) {
             const db_handle key = component(moved, device);
             ASSERT_EQ(_ui_krn_grid_delete(key), 0);
             ASSERT_EQ(_ui_krn_grid_insert(key, nullptr, row, column, columns, 1, 3, 2), 0);
         },
         151, 77},
        {"a column's sizeability written in the grid",
         [](db_handle l, const char*, const char*, int32_t, int32_t, int32_t) {
             ui_grid_t* grid = layout::grid_of(l);
             grid->columns[grid->column_count - 1].sizeability = 5;
             db_touch_key(l);
         },
         151, 77},
        {"the display scale",
         [](db_handle, const char*, const char*, int32_t, int32_t, int32_t) {
             krn_scale_reset();
             plat_env_set("UI_DISPLAY_SCALING", "200");
         },
         151, 77},
        {"below the natural height at that scale", nothing, 60, 20},
    };
    int serial = 0;
    for (const auto& grid : grids) {
        const std::string device = "P" + std::to_string(serial++);
        build("(Label a) (Label b) (Label c) (Label d) (Label e) (Label f)", boxes + grid.resources, device.c_str());
        const db_handle l = component("l", device.c_str());
        manage(l);
        settle(l, 100, 50);
        const auto state = [&] {
            std::string text = strips_of(layout::grid_of(l));
            for (const char* box : {"a", "b", "c", "d", "e", "f"}) {
                const db_handle key = component(box, device.c_str());
                text += std::string(box) + " " + (key != DB_HANDLE_ERROR ? geometry(key) : "none") + "\n";
            }
            return text;
        };
        for (const Change& change : changes) {
            change.apply(l, device.c_str(), grid.moved, grid.row, grid.column, grid.columns);
            place(l, change.width, change.height);
            const std::string kept = state();
            layout::forget_records(l);
            place(l, change.width, change.height);
            EXPECT_EQ(kept, state()) << grid.resources << "\nafter " << change.name;
        }
        plat_env_unset("UI_DISPLAY_SCALING");
        krn_scale_reset();
    }
}

// A sub-layout that its parent's placement moved, and that changed nothing
// else, keeps what the parent knows of it: whatever changes on it or under
// it afterwards, or while it is placed, is still read again. After each
// change, every box and strip is where a tree that kept nothing puts it.
TEST_F(LayoutRecordsTest, AMovedSubLayoutIsReadAgainWhenItChanges)
{
    build_nested("M");
    const db_handle l = component("l", "M");
    const db_handle s = component("s", "M");
    manage(l);
    settle(l, 40, 12);
    const auto write = [](const char* key, int32_t attribute, int32_t value) {
        return [=] { ASSERT_EQ(_ui_attr_modify_int(component(key, "M"), attribute, value), 0) << key; };
    };
    const auto nothing = [] {};
    const struct {
        const char* name;
        std::function<void()> apply;
        int32_t width;
        int32_t height;
    } changes[] = {
        {"a wider rectangle", nothing, 42, 12},
        {"the narrower one again", nothing, 40, 12},
        {"the sub-layout's initial width", write("s", 82, 30), 44, 12},
        {"the sub-layout's offset", write("s", 216, 3), 40, 12},
        {"the sub-layout's attachment cleared", write("s", 59, 0), 46, 12},
        {"a box of the sub-layout grown through the kernel's manage",
         [] {
             const db_handle c = component("c", "M");
             ASSERT_EQ(_ui_attr_modify_int(c, layout_fixture::BOX_COLUMNS, 14), 0);
             (void)_ui_krn_manage(c);
         },
         48, 12},
        {"the sub-layout hidden", write("s", 3, 0), 40, 12},
        {"the sub-layout shown again", write("s", 3, 1), 42, 12},
        {"a box of the sub-layout that wraps as it is placed", [] { wrapping() = component("d", "M"); }, 50, 40},
        {"narrower, wrapping again", nothing, 44, 40},
    };
    const auto state = [&] {
        std::string text = strips_of(layout::grid_of(l)) + strips_of(layout::grid_of(s));
        for (const char* key : {"s", "a", "c", "d"})
            text += std::string(key) + " " + geometry(component(key, "M")) + "\n";
        return text;
    };
    for (const auto& change : changes) {
        change.apply();
        place(l, change.width, change.height);
        const std::string kept = state();
        layout::forget_records(l);
        layout::forget_records(s);
        place(l, change.width, change.height);
        EXPECT_EQ(kept, state()) << "after " << change.name;
    }
}

// The children's resizes report under a layout that keeps its records what
// they report under one that kept nothing (the boxes have no platform
// parts: the resize of a placed box reports that it cannot tell whether the
// box is realized).
TEST_F(LayoutRecordsTest, APlacementReportsWhatOneThatKeptNothingReports)
{
    build("(Label a) (Label b)", kTwoBoxes + "(.Layout (Grid (Rows 0 0) (Cols 1) a b))", "E");
    const db_handle l = component("l", "E");
    manage(l);
    settle(l, 31, 10);
    const auto reports = [l](int32_t width) {
        testing::internal::CaptureStderr();
        place(l, width, 10);
        return testing::internal::GetCapturedStderr();
    };
    const std::string kept = reports(35);
    EXPECT_NE(kept, "");
    settle(l, 31, 10);
    layout::forget_records(l);
    EXPECT_EQ(reports(35), kept);
}
