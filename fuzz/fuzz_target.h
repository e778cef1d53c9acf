// The frame of every fuzz target. A target is one function over one input,
// written as
//
//     ZV_FUZZ_TARGET(name) { ... data, size ... }
//
// in fuzz_<name>.cpp. Every target is linked into one libFuzzer program,
// which runs the target its own name names: the build makes fuzz_<name> a
// link to the program for each target (ZV_FUZZ_TARGET=<name> in the
// environment chooses one too). The same program fuzzes and replays stored
// inputs (given files, libFuzzer runs each once). A target checks its own
// properties with ZV_FUZZ_CHECK, which reports and aborts like a sanitizer
// finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Once per process, before the first input: chooses the exact-size memory
// manager (unless the environment already chose one), so that the
// sanitizer sees every overrun of a runtime block.
void zv_fuzz_prepare();

using ZvFuzzRun = void(const uint8_t* data, size_t size);
// A target's entry in the program's list, made by ZV_FUZZ_TARGET while the
// program starts; the list links its entries itself.
struct ZvFuzzTargetEntry {
    ZvFuzzTargetEntry(const char* name, ZvFuzzRun* run);

    const char* name;
    ZvFuzzRun* run;
    ZvFuzzTargetEntry* next;
};

[[noreturn]] void zv_fuzz_fail(const char* condition, const char* file, int line, const std::string& detail);

// A private folder for the process's files, made on the first call and
// removed with what it holds at exit; a failure is a finding.
const std::string& zv_fuzz_folder();
// Writes the input as the whole file at path; a failure is a finding.
void zv_fuzz_write_file(const std::string& path, const uint8_t* data, size_t size);

#define ZV_FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : zv_fuzz_fail(#condition, __FILE__, __LINE__, std::string()))
#define ZV_FUZZ_CHECK_MSG(condition, detail) \
    ((condition) ? (void)0 : zv_fuzz_fail(#condition, __FILE__, __LINE__, (detail)))

#define ZV_FUZZ_TARGET(name)                                                              \
    static void zv_fuzz_##name(const uint8_t* data, size_t size);                         \
    [[maybe_unused]] static ZvFuzzTargetEntry s_zv_fuzz_entry_##name(#name, zv_fuzz_##name); \
    static void zv_fuzz_##name(const uint8_t* data, size_t size)

// Takes typed values from the front of an input and the rest as text; past
// the end every value reads as zero.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_pos >= m_size; }
    size_t Left() const { return m_size - m_pos; }

    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t U16()
    {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }
    uint32_t U32()
    {
        const uint32_t low = U16();
        return low | (static_cast<uint32_t>(U16()) << 16);
    }
    uint64_t U64()
    {
        const uint64_t low = U32();
        return low | (static_cast<uint64_t>(U32()) << 32);
    }
    // A value from 0 to count - 1 (count > 0).
    uint32_t Below(uint32_t count) { return U32() % count; }

    // Up to n bytes.
    std::string_view Bytes(size_t n)
    {
        const size_t take = n < Left() ? n : Left();
        std::string_view out(reinterpret_cast<const char*>(m_data + m_pos), take);
        m_pos += take;
        return out;
    }
    // A text of at most max bytes whose length the next byte chooses.
    std::string_view ShortText(size_t max) { return Bytes(Byte() % (max + 1)); }
    std::string_view Rest() { return Bytes(Left()); }
    // The rest as UTF-16 units (an odd last byte is dropped).
    std::u16string RestUnits()
    {
        std::u16string units;
        while (Left() >= 2)
            units.push_back(static_cast<char16_t>(U16()));
        m_pos = m_size;
        return units;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};
