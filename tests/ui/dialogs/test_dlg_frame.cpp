// The style-drawn frame: the resize zones of a press on the frame with
// their cursors (only the border's band the grip's margins give, 4 pixels
// here: further in lies the content), and the content rectangle inside
// the frame.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/dialogs/dialog_kind_fixture.h"

namespace {

struct DialogFrameTest : DialogKindFixture {
    // A 300 x 200 dialog drawing its own resizable frame.
    static db_handle framed(const char* name)
    {
        const db_handle dialog = styled_dialog(name, UI_MODELESS);
        EXPECT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_SYSTEM_FRAME, 0), 0);
        EXPECT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_WIDTH, 300), 0);
        EXPECT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_HEIGHT, 200), 0);
        return dialog;
    }
};

TEST_F(DialogFrameTest, PressesNearTheEdgesGiveTheirResizeZones)
{
    const db_handle dialog = framed("zones");
    const struct {
        int32_t fixed_width, fixed_height, x, y, zone;
        const char* cursor;
    } cases[] = {
        {0, 0, 19, 3, 1, "UI NWSE size cursor image"},
        {0, 0, 150, 3, 2, "UI vert size cursor image"},
        {0, 0, 295, 3, 3, "UI NESW size cursor image"},
        {0, 0, 2, 100, 4, "UI horz size cursor image"},
        {0, 0, 150, 100, 0, "UI arrow cursor image"},
        {0, 0, 299, 199, 9, "UI NWSE size cursor image"},
        {0, 0, 150, 196, 8, "UI vert size cursor image"},
        {0, 1, 19, 3, 4, "UI horz size cursor image"},
        {0, 1, 150, 197, 0, "UI arrow cursor image"},
        {1, 0, 19, 3, 2, "UI vert size cursor image"},
        {1, 0, 297, 100, 0, "UI arrow cursor image"},
        {0, 0, 300, 3, 0, "UI arrow cursor image"},
        // Within 20 pixels of an edge but inside the band: a component
        // there takes the pointer, not the frame.
        {0, 0, 19, 5, 0, "UI arrow cursor image"},
        {0, 0, 4, 100, 0, "UI arrow cursor image"},
        {0, 0, 150, 195, 0, "UI arrow cursor image"},
        {0, 0, 290, 190, 0, "UI arrow cursor image"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_FIXED_WIDTH, c.fixed_width), 0);
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_FIXED_HEIGHT, c.fixed_height), 0);
        const char* cursor = nullptr;
        EXPECT_EQ(_ui_dialog_frame_hit_test(dialog, c.x, c.y, &cursor), c.zone) << c.x << "," << c.y;
        EXPECT_STREQ(cursor, c.cursor) << c.x << "," << c.y;
    }
}

TEST_F(DialogFrameTest, NoZonesWithoutAResizableOwnFrame)
{
    const struct {
        int32_t attribute, value;
    } cases[] = {{DLG_ATTR_SYSTEM_FRAME, 1}, {DLG_ATTR_RESIZEABLE, 0}, {DLG_ATTR_DECORATED, 0},
                 {DLG_ATTR_MAXIMIZED, 1},    {DLG_ATTR_FULL_SCREEN, 1}};
    for (const auto& c : cases) {
        const std::string name = "plain" + std::to_string(c.attribute);
        const db_handle dialog = framed(name.c_str());
        ASSERT_EQ(_ui_dialog_frame_hit_test(dialog, 19, 3, nullptr), 1);
        ASSERT_EQ(_ui_attr_modify_int(dialog, c.attribute, c.value), 0);
        EXPECT_EQ(_ui_dialog_frame_hit_test(dialog, 19, 3, nullptr), 0) << c.attribute;
    }
}

} // namespace
