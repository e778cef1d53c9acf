// The trail slots as the program's own start fills them: the event loop's
// questions and the single-step switch reach the coordinator.
#include <gtest/gtest.h>

#include <string>

#include "coretools/services/ct_diag.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/trails/trl_coord.h"

namespace {

// Checks that calls made from outside the coordinator act on the coordinator's own state. That
// state is global, so it is reset after the toolkit has started and again when a test ends. The
// run mode is read while the fixture is constructed, ahead of SetUp(), which lets TearDown() put
// it back.
class TrailWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        uitrl::_tc_reset();
    }
    void TearDown() override
    {
        uitrl::_tc_reset();
        (void)set_run_mode(m_run_mode);
    }

    int32_t m_run_mode = get_run_mode();
    ScratchDir m_dir;
};

TEST_F(TrailWiring, TheSingleStepSwitchReachesTheCoordinator)
{
    EXPECT_EQ(_ui_krn_tc_set_single_step(1), 0);
    EXPECT_EQ(uitrl::_tc_get_single_step(), 1);
    // The setter returns the value it replaces: 0 on the first call, 1 here.
    EXPECT_EQ(_ui_krn_tc_set_single_step(0), 1);
}

TEST_F(TrailWiring, TheLoopAsksTheCoordinatorWhetherReadingGoesOn)
{
    EXPECT_EQ(_tc_can_continue(), 0) << "no input open";
    const std::string path = m_dir / "w.txt";
    ASSERT_TRUE(write_file(path, "~ Sync w\n~ Activate `d` `b`\n"));
    ASSERT_EQ(uitrl::_tc_open_input(path.c_str()), 1);
    EXPECT_EQ(_tc_can_continue(), 0) << "held by its tag";
    const int tag = uitrl::tc_register_tag("w", 0, 0, -1);
    ASSERT_EQ(uitrl::_tc_set_tag_ready(tag), 1);
    // The question is asked again only after the tag is ready and the loop has said that it waits.
    _tc_loop_waits();
    EXPECT_EQ(_tc_can_continue(), 1);
}

} // namespace
