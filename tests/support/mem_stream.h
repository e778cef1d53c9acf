// A counted XDR memory stream for tests: the test holds one reference, so
// code under test may take and release its own; bytes() reads back all that
// was written without moving the stream's read position.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "zarevud/baselib/streamsrc/btkmemstream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"

struct TestMemStream {
    btkMemStream* s = new btkMemStream();
    explicit TestMemStream(const std::string& bytes = "")
    {
        s->AddRef();
        EXPECT_TRUE(s->Open(1024, btkXDRSerializer::Instance()));
        if (!bytes.empty())
            s->Write(bytes.data(), int(bytes.size()));
        s->Flush();
    }
    ~TestMemStream() { s->Release(); }
    TestMemStream(const TestMemStream&) = delete;
    TestMemStream& operator=(const TestMemStream&) = delete;
    std::string bytes()
    {
        s->Flush();
        const int64_t size = s->Size();
        std::string out(size_t(size), '\0');
        btkMemStream view;
        view.Attach(s->Buffer(), btkXDRSerializer::Instance());
        view.Seek(0, std::ios_base::in);
        if (size > 0) {
            EXPECT_EQ(view.Read(out.data(), int(size)), size);
        }
        view.Detach();
        return out;
    }
};

// A big-endian int32 as 4 bytes.
inline std::string be32(int32_t v)
{
    const auto u = uint32_t(v);
    return {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}
