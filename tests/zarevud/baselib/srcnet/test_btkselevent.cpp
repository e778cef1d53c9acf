/*
 * Checks that the buffer of a connected socket stream makes read and write events carrying that
 * stream's socket handle and the matching kind. The events are examined through the base class's
 * As... conversions, where a select event answers with itself and the other conversions give null.
 */
#include "zarevud/baselib/srcnet/btkselevent.h"

#include <gtest/gtest.h>

#include <memory>

#include "zarevud/baselib/srcnet/btksockstream.h"

TEST(BtkSelectEvent, SocketBufferHandsOutReadAndWriteEventsOnItsSocket)
{
    btkServerSocket server;
    btkSocketStream client;
    ASSERT_TRUE(server.Listen(0, "localhost"));
    ASSERT_TRUE(client.Connect(btkNetAddress(server.Port(), "localhost"), {10, 0}));
    std::unique_ptr<btkStreamSocket> peer(server.AcceptStream());
    xsocketbuf* buffer = client.Buffer();
    const uint64_t socket = client.Socket()->Handle();

    struct Case {
        std::unique_ptr<btkBaseEvent> event;
        int32_t kind;
    };
    // The caller owns the new events, hence the unique_ptr around both.
    Case cases[] = {{std::unique_ptr<btkBaseEvent>(buffer->NewReadEvent()), BTK_SELECT_READ},
                    {std::unique_ptr<btkBaseEvent>(buffer->NewWriteEvent()), BTK_SELECT_WRITE}};
    for (Case& c : cases) {
        ASSERT_NE(c.event, nullptr);
        btkSelectEvent* select = c.event->AsSelectEvent();
        ASSERT_EQ(select, c.event.get());
        EXPECT_EQ(select->Kind(), c.kind);
        EXPECT_EQ(select->Socket(), socket);
        EXPECT_FALSE(select->m_flag);
        EXPECT_EQ(c.event->AsHandleEvent(), nullptr);
        EXPECT_EQ(c.event->AsMessageEvent(), nullptr);
        EXPECT_EQ(c.event->AsTimerEvent(), nullptr);
        EXPECT_EQ(c.event->AsProcessEvent(), nullptr);
    }
    // Kind() is a stored value, so the concrete class is checked separately.
    EXPECT_NE(dynamic_cast<btkRdSOCKETEvent*>(cases[0].event.get()), nullptr);
    EXPECT_NE(dynamic_cast<btkWrSOCKETEvent*>(cases[1].event.get()), nullptr);

    // The base class alone is not a select event and has to answer null.
    btkBaseEvent plain;
    EXPECT_EQ(plain.AsSelectEvent(), nullptr);
}
