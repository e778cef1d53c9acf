// The kernel's resize of components whose class lays their values out (the
// road every real kind takes): what it skips, writes, reports and follows,
// and the stamps it leaves, over a table of rectangles, a realized test
// installed in the queries table, and shadows changed by the resize itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/kernel/kernel_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/svc_buttons.h"
#include "ui/kernel/ui_init.h"

namespace {

enum : int32_t {
    CR_WIDTH = 70,
    CR_HEIGHT = 71,
    CR_REDRAW = 137,
    CR_SHADOW = 146,
    CR_RESIZED = 784,
    CR_PARTS = 787,
    CR_X = 789,
    CR_Y = 790,
};

struct cr_Log {
    std::vector<std::string> calls;
    // What the resize slot of the named component does to the shadow.
    std::string changer;
    int32_t new_shadow = 0;
};

cr_Log& cr_log()
{
    static cr_Log log;
    return log;
}

int cr_resize(db_handle component, const ui_rect* r)
{
    const std::string name = _ui_krn_get_name(component);
    cr_log().calls.push_back(name + " " + std::to_string(r->x) + "," + std::to_string(r->y) + " " +
                             std::to_string(r->width) + "x" + std::to_string(r->height) + " seen " +
                             std::to_string(_ui_attr_retrieve_int(component, CR_WIDTH)));
    if (name == cr_log().changer)
        (void)_ui_attr_modify_int(component, CR_SHADOW, cr_log().new_shadow);
    return 0;
}

// A kind holding the geometry, Resized, Redraw, a shadow and platform parts.
int cr_box_methods(db_handle key, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods* methods)
{
    methods->resize = cr_resize;
    // The superclass holds the position, Resized and the shadow already.
    static const ui_attr_default box[] = {{3, 1},         {5, 1},        {CR_WIDTH, -1}, {CR_HEIGHT, -1},
                                          {CR_REDRAW, 1}, {CR_PARTS, 0},  {UI_ATTR_END, 0}};
    return _ui_attr_add_defaults(key, box);
}

struct ClassedResizeTest : KernelTest {
    db_handle dialog = DB_HANDLE_ERROR;

    void install_kinds() override
    {
        ui_buttons_services buttons = *_ui_krn_buttons_services();
        buttons.label_get_methods = cr_box_methods;
        _ui_krn_set_buttons_services(&buttons);
    }
    void SetUp() override
    {
        cr_log() = cr_Log{};
        KernelTest::SetUp();
        const ui_attr_slot none[] = {0};
        dialog = _ui_krn_create_dialog_component("Classed", none);
        ASSERT_NE(dialog, DB_HANDLE_ERROR);
    }
    void TearDown() override
    {
        install_realized_test(nullptr);
        KernelTest::TearDown();
    }
    // The kernel's queries with the realized test given (null: its own).
    static void install_realized_test(KrnTestFn* test)
    {
        ui_krn_queries queries{};
        queries.size = sizeof queries;
        _ui_krn_fill_queries(&queries);
        if (test != nullptr)
            queries.is_realized = test;
        _ui_krn_set_queries(&queries);
    }
    db_handle box(const char* name)
    {
        const db_handle made = _ui_krn_create_component(dialog, name, KRN_CLASS_LABEL);
        EXPECT_NE(made, DB_HANDLE_ERROR);
        return made;
    }
    static std::vector<int32_t> geometry(db_handle component)
    {
        return {_ui_attr_retrieve_int(component, CR_X), _ui_attr_retrieve_int(component, CR_Y),
                _ui_attr_retrieve_int(component, CR_WIDTH), _ui_attr_retrieve_int(component, CR_HEIGHT),
                _ui_attr_retrieve_int(component, CR_RESIZED)};
    }
};

} // namespace

// Each row resizes the box; a realized, resized box given its present
// rectangle runs no slot and changes nothing; every other resize writes
// the rectangle and Resized, ticks the clock once when it changed any of
// them (never when none changed), and the slot sees the new geometry.
TEST_F(ClassedResizeTest, EachResizeWritesWhatChangedAndSkipsOnlyARealizedOneInPlace)
{
    const db_handle b = box("b");
    static int parts_record = 0;
    const struct {
        const char* what;
        ui_rect rect;
        bool realized;
        bool slot;
        uint32_t ticks;
    } rows[] = {
        {"first", {1, 2, 30, 40}, false, true, 1},
        {"the same, unrealized", {1, 2, 30, 40}, false, true, 0},
        {"moved", {3, 2, 30, 40}, false, true, 1},
        {"the same, realized", {3, 2, 30, 40}, true, false, 0},
        {"wider, realized", {3, 2, 31, 40}, true, true, 1},
        {"everything", {4, 5, 6, 7}, true, true, 1},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(_ui_attr_modify_ptr(b, CR_PARTS, row.realized ? &parts_record : nullptr), 0);
        cr_log().calls.clear();
        const uint32_t clock = db_clock();
        EXPECT_EQ(_ui_krn_resize(b, &row.rect), 0) << row.what;
        EXPECT_EQ(db_clock() - clock, row.ticks) << row.what;
        EXPECT_EQ(db_key_stamp(b), row.ticks > 0 ? db_clock() : db_key_stamp(b)) << row.what;
        EXPECT_EQ(geometry(b), (std::vector<int32_t>{row.rect.x, row.rect.y, row.rect.width, row.rect.height, 1}))
            << row.what;
        const std::vector<std::string> expected =
            row.slot ? std::vector<std::string>{"b " + std::to_string(row.rect.x) + "," + std::to_string(row.rect.y) +
                                                " " + std::to_string(row.rect.width) + "x" +
                                                std::to_string(row.rect.height) + " seen " +
                                                std::to_string(row.rect.width)}
                     : std::vector<std::string>{};
        EXPECT_EQ(cr_log().calls, expected) << row.what;
    }

    // A realized test installed by a client is asked, not the parts record.
    install_realized_test([](db_handle) { return 1; });
    ASSERT_EQ(_ui_attr_modify_ptr(b, CR_PARTS, nullptr), 0);
    cr_log().calls.clear();
    const ui_rect same = {4, 5, 6, 7};
    EXPECT_EQ(_ui_krn_resize(b, &same), 0);
    EXPECT_TRUE(cr_log().calls.empty());
    install_realized_test([](db_handle) { return 0; });
    EXPECT_EQ(_ui_krn_resize(b, &same), 0);
    EXPECT_EQ(cr_log().calls.size(), 1u);
}

// A caller that knows the class and geometry of a box holding every value
// a resize reads resizes it as the reading resize does its twin: the same
// ticks, values and slot calls, the present geometry left to the reading
// way, and a shadow the slot sets followed.
TEST_F(ClassedResizeTest, AResizeWithKnownGeometryDoesWhatTheReadingOneDoes)
{
    static int parts_record = 0;
    const db_handle reading = box("r");
    const db_handle knowing = box("k");
    const db_handle shadow = box("s");
    for (db_handle b : {reading, knowing})
        ASSERT_EQ(_ui_attr_modify_ptr(b, CR_PARTS, &parts_record), 0);
    EXPECT_EQ(_ui_krn_resize_reads_own(knowing), 1);
    const auto resize_both = [&](const ui_rect& rect, const std::string& what) {
        cr_log().calls.clear();
        uint32_t clock = db_clock();
        EXPECT_EQ(_ui_krn_resize(reading, &rect), 0) << what;
        const uint32_t ticks = db_clock() - clock;
        std::vector<std::string> read_calls = cr_log().calls;
        cr_log().calls.clear();
        const std::vector<int32_t> held = geometry(knowing);
        const ui_krn_known_geometry known = {KRN_CLASS_LABEL, {held[0], held[1], held[2], held[3]}, held[4] == 0};
        clock = db_clock();
        EXPECT_EQ(_ui_krn_resize_known(knowing, &rect, &known), 0) << what;
        EXPECT_EQ(db_clock() - clock, ticks) << what;
        EXPECT_EQ(geometry(knowing), geometry(reading)) << what;
        for (std::string& call : read_calls)
            call[0] = call[0] == 'r' ? 'k' : call[0];
        EXPECT_EQ(cr_log().calls, read_calls) << what;
        return read_calls.size();
    };
    const ui_rect rects[] = {{1, 2, 30, 40}, {1, 2, 30, 40}, {3, 2, 30, 40}, {3, 2, 31, 41}, {3, 2, 31, 41}};
    const size_t slots[] = {1, 0, 1, 1, 0};
    for (size_t i = 0; i < std::size(rects); ++i)
        EXPECT_EQ(resize_both(rects[i], "row " + std::to_string(i)), slots[i]);
    cr_log().new_shadow = static_cast<int32_t>(shadow);
    cr_log().calls.clear();
    const ui_rect moved = {5, 2, 31, 41};
    cr_log().changer = "r";
    EXPECT_EQ(_ui_krn_resize(reading, &moved), 0);
    const std::vector<int32_t> held = geometry(knowing);
    const ui_krn_known_geometry known = {KRN_CLASS_LABEL, {held[0], held[1], held[2], held[3]}, held[4] == 0};
    cr_log().changer = "k";
    EXPECT_EQ(_ui_krn_resize_known(knowing, &moved, &known), 0);
    EXPECT_EQ(cr_log().calls, (std::vector<std::string>{"r 5,2 31x41 seen 31", "s 5,2 31x41 seen 31",
                                                        "k 5,2 31x41 seen 31", "s 5,2 31x41 seen 31"}));
    // A realized test a client installed is asked for each resized box.
    cr_log() = cr_Log{};
    ASSERT_EQ(_ui_attr_modify_int(reading, CR_SHADOW, 0), 0);
    ASSERT_EQ(_ui_attr_modify_int(knowing, CR_SHADOW, 0), 0);
    install_realized_test([](db_handle component) {
        cr_log().calls.push_back(std::string(_ui_krn_get_name(component)) + " realized?");
        return 1;
    });
    EXPECT_EQ(resize_both({6, 2, 31, 41}, "asked"), 2u);
}

TEST_F(ClassedResizeTest, RedrawOffIsReported)
{
    const db_handle b = box("b");
    ASSERT_EQ(_ui_attr_modify_int(b, CR_REDRAW, 0), 0);
    const ui_rect place = {1, 2, 3, 4};
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_resize(b, &place), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Component 'b@Classed' is being resized when UI_redraw_Attr"),
              std::string::npos);
    ASSERT_EQ(_ui_attr_modify_int(b, CR_REDRAW, 1), 0);
    testing::internal::CaptureStderr();
    const ui_rect next = {1, 2, 3, 5};
    EXPECT_EQ(_ui_krn_resize(b, &next), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("UI_redraw_Attr"), std::string::npos);
}

// The shadow followed is the one the component holds after its resize
// slot: kept, replaced by the slot, or cleared by it.
TEST_F(ClassedResizeTest, TheShadowFollowedIsTheOneHeldAfterTheSlot)
{
    const db_handle b = box("b");
    const db_handle first = box("first");
    const db_handle second = box("second");
    const struct {
        const char* what;
        int32_t before;
        bool slot_changes;
        int32_t after;
        std::vector<std::string> calls;
    } rows[] = {
        {"kept", static_cast<int32_t>(first), false, 0, {"b 1,1 10x10 seen 10", "first 1,1 10x10 seen 10"}},
        {"replaced", static_cast<int32_t>(first), true, static_cast<int32_t>(second),
         {"b 1,1 10x10 seen 10", "second 1,1 10x10 seen 10"}},
        {"cleared", static_cast<int32_t>(first), true, 0, {"b 1,1 10x10 seen 10"}},
        {"none", 0, false, 0, {"b 1,1 10x10 seen 10"}},
        {"a handle of no key", static_cast<int32_t>(DB_HANDLE_ERROR), false, 0, {"b 1,1 10x10 seen 10"}},
    };
    for (const auto& row : rows) {
        // Every component starts unplaced, so that each resize runs.
        for (db_handle k : {b, first, second})
            ASSERT_EQ(_ui_attr_modify_int(k, CR_WIDTH, -1), 0);
        ASSERT_EQ(_ui_attr_modify_int(b, CR_SHADOW, row.before), 0);
        cr_log() = cr_Log{};
        cr_log().changer = row.slot_changes ? "b" : "";
        cr_log().new_shadow = row.after;
        const ui_rect place = {1, 1, 10, 10};
        EXPECT_EQ(_ui_krn_resize(b, &place), 0) << row.what;
        EXPECT_EQ(cr_log().calls, row.calls) << row.what;
    }
}
