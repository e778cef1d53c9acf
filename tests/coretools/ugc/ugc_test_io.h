// Test helper: io records of the structure encoding over memory, for
// writing (the bytes kept in the window) and for reading given bytes.
#pragma once

#include "coretools/ugc/ugc_values.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A zeroed io with made converters (no transcoding) and its handler tables.
struct TestIo {
    ugc_struct_io io{};
    explicit TestIo(int32_t version = 1885)
    {
        ugc_io_init(&io, version, nullptr);
        io.converters_made = 1;
        ugc_setup_type_tables(&io);
        std::strcpy(io.mode, "rb");
    }
    ~TestIo() { ugc_io_release(&io); }
    TestIo(const TestIo&) = delete;
    TestIo& operator=(const TestIo&) = delete;

    ugc_struct_io* operator->() { return &io; }
    ugc_struct_io* get() { return &io; }

    void begin_write() { ugc_io_write_begin(&io, nullptr, nullptr); }
    Bytes written() const { return Bytes(io.buffer, io.cursor); }
    std::string text() const { return std::string(reinterpret_cast<const char*>(io.buffer), io.cursor - io.buffer); }
    void begin_read(const Bytes& bytes)
    {
        io.error = 0;
        ugc_io_read_memory(&io, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    void begin_read(const std::string& text)
    {
        io.error = 0;
        ugc_io_read_memory(&io, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    }
    // Bytes left before the sentinel pops.
    int32_t left() const
    {
        return static_cast<int32_t>(io.buffer + io.valid - io.cursor) -
               (io.sentinel_placed ? UGC22_SENTINEL_BYTES : 0);
    }
};
