#include "zarevud/asyncore/btk_asyncore_startup.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "tests/support/spawn_child.h"
#include "zarevud/asyncore/srcconn/btkcommapi.h"
#include "zarevud/asyncore/srcmsg/btkmessage.h"
#include "zarevud/baselib/btkstring.h"

namespace {

TEST(AsyncoreStartup, JumboThresholdFromTheEnvironment)
{
    struct Case {
        const char* value;  // null: unset
        int32_t size;
    };
    const Case cases[] = { { nullptr, 4096 }, { "8192", 8192 }, { "100x", 100 }, { "abc", 0 },
                           { "-5", -5 },  { " 12", 12 },   { "99999999999", INT32_MAX } };
    // The transport reads the variable once, in whichever later test first
    // asks: it finds what this test found.
    const char* found = std::getenv("BTK_MTP_JUMBO_MSG_SIZE");
    const std::string kept = found ? found : "";
    for (const Case& c : cases) {
        if (c.value)
            setenv("BTK_MTP_JUMBO_MSG_SIZE", c.value, 1);
        else
            unsetenv("BTK_MTP_JUMBO_MSG_SIZE");
        EXPECT_EQ(btk_read_jumbo_msg_size(), c.size) << (c.value ? c.value : "(unset)");
    }
    if (found)
        setenv("BTK_MTP_JUMBO_MSG_SIZE", kept.c_str(), 1);
    else
        unsetenv("BTK_MTP_JUMBO_MSG_SIZE");
}

// The start-up draws the process's event kinds, starts the layer's modules
// and makes its process-wide transports, none of which can be undone.
TEST(AsyncoreStartup, WithTheBaseToolkitDrawsTwoKinds)
{
    if (spawn_child::ran_in_fresh_process())
        return;
    setenv("BTK_MTP_JUMBO_MSG_SIZE", "8192", 1);
    ASSERT_EQ(btkEvent::CurrentKind, 0);
    const btkStartupSteps tables[] = { btk_asyncore_startup_steps(), btkBaselib_StartupSteps() };
    btk_startup_run(tables, 2);
    EXPECT_EQ(btkEvent::CurrentKind, 2);
    EXPECT_EQ(btk_poller_event_kind(), 1);
    EXPECT_EQ(btk_startup_event_kind(), 2);
    EXPECT_EQ(btk_mtp_jumbo_msg_size, 8192);
    EXPECT_NE(btkString::EmptyString().Text(), nullptr);
    // The communication interface is started and "net" is registered.
    EXPECT_EQ(btk_commapi_status(), 0);
    EXPECT_NE(btk_find_comm_transport("net", -1, -1), nullptr);
    // The message transport is made and published.
    EXPECT_NE(btk_msg_transport(), nullptr);
}

}  // namespace
