// The Sash's sizes from its children, the bar's place as the Sash grows by
// gravity, one shown child, its operations on the children and the
// computed-percentage mark, and the size it remembers in its resource.
#include "tests/ui/components/containers/sash_fixture.h"

namespace {

constexpr int32_t ORIENTATION = 20;

} // namespace

// The natural width is 100 + 6 + 200 = 306. With a minimum of 50 for each child the Sash needs 50
// + 6 + 50 = 106, which leaves a fine range of 306 - 106 = 200. The first child is 50 wider than
// its minimum, so the fine position is 50 and the percentage 50 / 200 = 25, stored with the
// computed mark and inquired without it.
TEST_F(SashTest, SizesComeFromTheChildrenAndThePositionIsDerivedWithTheComputedMark)
{
    const db_handle s = pair("(.SashWidth 6)");
    show(s, 306, 20);
    EXPECT_EQ(size(s), "306x20");
    EXPECT_EQ(minimum(s), "106x20");
    EXPECT_EQ(attr(s, sash::ATTR_SASH_POSITION), 25 | sash::COMPUTED);
    EXPECT_EQ(inquired_position(s), 25);
    EXPECT_EQ(fine_range(s), 200);
    EXPECT_EQ(fine_position(s), 50);
    EXPECT_EQ(geometry(component("a")), "0,0,100,20");
    EXPECT_EQ(geometry(component("b")), "106,0,200,20");
    EXPECT_EQ(attr(s, sash::ATTR_FINE_OFFSET), 100);
}

TEST_F(SashTest, GrowingKeepsTheChildThatGravityNames)
{
    struct Case {
        const char* device;
        int32_t gravity;
        int32_t position;
        const char* first;
        const char* second;
    };
    // The 100 new pixels raise the range from 200 to 300. Gravity 4 leaves the position at 50, so
    // b takes them; gravity 6 adds them to the position, 50 + 100 = 150, so a does; gravity 5
    // keeps the percentage, 25 percent of 300 = 75, which makes a 50 + 75 = 125 wide and b 275.
    const Case cases[] = {
        {"G4", 4, 50, "0,0,100,20", "106,0,300,20"},
        {"G6", 6, 150, "0,0,200,20", "206,0,200,20"},
        {"G5", 5, 75, "0,0,125,20", "131,0,275,20"},
    };
    for (const Case& c : cases) {
        // A device of its own for each case, so that no case starts from a Sash already grown.
        const db_handle s = pair("(.Gravity " + std::to_string(c.gravity) + ")", c.device);
        show(s, 306, 20, c.device);
        const ui_rect grown = {0, 0, 406, 20};
        ASSERT_EQ(_ui_krn_resize(s, &grown), 0) << c.device;
        EXPECT_EQ(fine_range(s), 300) << c.device;
        EXPECT_EQ(fine_position(s), c.position) << c.device;
        EXPECT_EQ(geometry(component("a", c.device)), c.first) << c.device;
        EXPECT_EQ(geometry(component("b", c.device)), c.second) << c.device;
    }
}

TEST_F(SashTest, OneShownChildFillsTheSashWithoutABar)
{
    const db_handle s = pair("(b.Visible False)");
    show(s, 306, 40);
    EXPECT_EQ(geometry(component("a")), "0,0,306,40");
    EXPECT_EQ(sash::bar_thickness(s), 0);
    EXPECT_EQ(sash::bar_rect(s).width, 0);
}

TEST_F(SashTest, AThirdChildIsRefusedAndNothingIsMade)
{
    const db_handle s = pair();
    show(s, 306, 20);
    EXPECT_EQ(operate(s, comp::OP_ADD_COMPONENT, "c", "Label"), -1);
    EXPECT_TRUE(reported("Sash AddComponent: Sash <")) << printed;
    EXPECT_TRUE(reported("> can only have 2 children")) << printed;
    EXPECT_EQ(component("c"), DB_HANDLE_ERROR);
}

// The range is 200, so 30 percent is position 60 and a is 50 + 60 = 110 wide. After the swap b
// comes first at 70 percent, 50 + 140 = 190 wide, and a keeps its 110 behind the 6-pixel bar.
TEST_F(SashTest, SwappingMirrorsThePercentageAndTheGravity)
{
    const db_handle s = pair("(.SashPosition 30) (.Gravity 4)");
    show(s, 306, 20);
    EXPECT_EQ(inquired_position(s), 30);
    EXPECT_EQ(operate(s, sash::OP_SWAP_CHILDREN), 0) << printed;
    EXPECT_EQ(inquired_position(s), 70);
    EXPECT_EQ(attr(s, sash::ATTR_GRAVITY), 6);
    EXPECT_EQ(std::string(db_key_name(db_first_subkey(s))), "b");
    EXPECT_EQ(geometry(component("b")), "0,0,190,20");
    EXPECT_EQ(geometry(component("a")), "196,0,110,20");
}

TEST_F(SashTest, MovingTheBarToAChildGivesThatChildItsInitialSize)
{
    const db_handle s = sash("(Label a) (Label b)", box("a", 130, 20, 50, 20) + box("b", 100, 20, 50, 20));
    show(s, 400, 20);
    ASSERT_EQ(change(s, sash::ATTR_SASH_POSITION, 0), 0) << printed;
    EXPECT_EQ(fine_position(s), 0);
    EXPECT_EQ(operate(s, sash::OP_MOVE_SASH_TO_CHILD, 0), 0) << printed;
    // Position 0 had put a at its minimum of 50, so its initial 130 needs position 130 - 50 = 80.
    EXPECT_EQ(fine_position(s), 80);
    EXPECT_EQ(attr(component("a"), 70), 130);
    EXPECT_EQ(operate(s, sash::OP_MOVE_SASH_TO_CHILD, 1), 0) << printed;
    EXPECT_EQ(attr(component("b"), 70), 100);
    EXPECT_EQ(operate(s, sash::OP_MOVE_SASH_TO_CHILD, 2), -1);
    EXPECT_TRUE(reported("MoveSashToChild: Invalid child")) << printed;
}

TEST_F(SashTest, AnApplicationPercentageEqualToAComputedOneStillCounts)
{
    const db_handle s = pair();
    show(s, 306, 20);
    // The end of a drag step: the bar at 40 percent, computed.
    sash::set_position(s, 80);
    EXPECT_EQ(attr(s, sash::ATTR_SASH_POSITION), 40 | sash::COMPUTED);
    EXPECT_EQ(inquired_position(s), 40);
    ASSERT_EQ(change(s, sash::ATTR_SASH_POSITION, 60), 0) << printed;
    EXPECT_EQ(fine_position(s), 120);
    ASSERT_EQ(change(s, sash::ATTR_SASH_POSITION, 60), 0) << printed;
    // The plain 40 equals the percentage the drag step left, yet it counts as a new setting: the
    // bar goes from 120 back to 80, where a is 50 + 80 = 130 wide.
    ASSERT_EQ(change(s, sash::ATTR_SASH_POSITION, 40), 0) << printed;
    EXPECT_EQ(fine_position(s), 80);
    EXPECT_EQ(geometry(component("a")), "0,0,130,20");
    EXPECT_EQ(inquired_position(s), 40);
}

TEST_F(SashTest, ARememberedSizeComesBackWithTheNextInstance)
{
    const db_handle s = pair("(.RememberSize True)");
    show(s, 306, 20);
    const ui_rect user = {0, 0, 500, 60};
    ASSERT_EQ(_ui_krn_resize(s, &user), 0);
    EXPECT_EQ(_ui_krn_unmanage(s), 1);
    testing::internal::CaptureStderr();
    // The second device names the same DDlg, and its text defines nothing, so the size has to come
    // from the resource already loaded for the first one.
    const db_handle again = _ui_mgr_create_device_from_string("E", "DDlg", "the resource is there");
    printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(again, DB_HANDLE_ERROR) << printed;
    manage(component("l", "E"));
    EXPECT_EQ(size(component("s", "E")), "500x60");
}

// The same sums, taken on the height: 100 + 4 + 200 = 304 in all and 50 + 4 + 50 = 104 at the
// least. The bar starts where a ends, at 100.
TEST_F(SashTest, AVerticalSashStacksItsChildren)
{
    const db_handle s = sash("(Label a) (Label b)", box("a", 40, 100, 40, 50) + box("b", 40, 200, 40, 50) +
                                                        "(.Orientation 1) (.SashWidth 4)");
    show(s, 40, 304);
    EXPECT_EQ(attr(s, ORIENTATION), 1);
    EXPECT_EQ(minimum(s), "40x104");
    EXPECT_EQ(geometry(component("a")), "0,0,40,100");
    EXPECT_EQ(geometry(component("b")), "0,104,40,200");
    EXPECT_EQ(sash::bar_rect(s).y, 100);
    EXPECT_EQ(sash::bar_rect(s).height, 4);
}

TEST_F(SashTest, AChildChangeWaitsForRedrawAndAResizeableSashFollowsItsChildren)
{
    const db_handle s = pair("(.Resizeable True)");
    show(s, 306, 20);
    const db_handle a = component("a");
    // Without _Redraw the change waits, marked for the first child.
    ASSERT_EQ(change(s, 137, 0), 0) << printed;
    ASSERT_EQ(_ui_attr_modify_int(a, 70, 150), 0);
    testing::internal::CaptureStderr();
    ASSERT_EQ(_ui_krn_child_resized(s, a), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(attr(s, sash::ATTR_CHILD_RESIZED), sash::FIRST_PENDING);
    EXPECT_EQ(attr(s, 70), 306);
    // With _Redraw back the Sash takes both children's sizes.
    ASSERT_EQ(change(s, 137, 1), 0) << printed;
    EXPECT_EQ(attr(s, sash::ATTR_CHILD_RESIZED), 0);
    // 150 for a, 6 for the bar and 200 for b make 356.
    EXPECT_EQ(attr(s, 70), 356);
    EXPECT_EQ(attr(s, 82), 356);
}
