// Serializers decide how a typed value becomes bytes in a stream buffer and
// back: binary (little-endian), XDR (big-endian, the socket stream's default)
// and ASCII (text of the standard formatted operators). Each exists as one
// shared instance, created on first use and never destroyed; they hold no
// state, so one instance serves any number of streams on any threads. The
// buffer passed in belongs to the calling stream.
#pragma once

#include <cstdint>
#include <streambuf>

class btkString;
class xstreambuf;

// Results of every read and write (ReadBytes answers a count instead).
enum : int {
    BTK_SER_OK = 0,
    BTK_SER_SHORT_READ = 2,     // end of data
    BTK_SER_SHORT_WRITE = 3,    // the buffer took fewer bytes, or memory ran out
    BTK_SER_FORMAT = 4,         // not a value of the type
};

// Results of TryReadByte.
enum : int {
    BTK_TRY_READ_DONE = 0,
    BTK_TRY_READ_NOT_NOW = 1,
    BTK_TRY_READ_END = 2,
    BTK_TRY_READ_NO_VIEW = 5,
};

// Delimiters of ReadString (ASCII only): any white space, or the line feed;
// any other value is the delimiter byte itself.
enum : int {
    BTK_DELIM_WHITESPACE = -3,
    BTK_DELIM_NEWLINE = -2,
};

// Largest string count accepted from data; a larger one is a format error.
constexpr int32_t BTK_SERIALIZER_MAX_STRING = 0x4000000;

class MT_LIBRARY_GUARD;
// The guard of the shared instances' creation: made by the start-up of
// global objects and deleted at exit (null before and after, while the
// process has one thread). A creator it does not hold back still publishes
// only one instance of each kind.
extern MT_LIBRARY_GUARD* btk_serializer_guard;
// Takes and releases the guard: waits out a creation in progress.
void btk_serializer_guard_wait();

// How a serializer lays out integers, for the streams' fast paths: the shared
// binary and XDR instances name their byte order; every other serializer is
// asked through its virtual operations.
enum class btkIntegerLayout : uint8_t { BY_OPERATIONS, LEAST_FIRST, MOST_FIRST };

class btkIOSerializer {
public:
    virtual ~btkIOSerializer();

    // Set only on the shared binary and XDR instances, whose integer and byte
    // operations a stream may then do itself while its buffer has room.
    [[nodiscard]] btkIntegerLayout IntegerLayout() const { return m_layout; }

    virtual int ReadBytes(void* target, int count, std::streambuf* buffer) = 0;    // bytes read
    virtual int WriteBytes(const void* data, int count, std::streambuf* buffer) = 0;
    virtual int ReadByte(uint8_t& value, std::streambuf* buffer) = 0;
    virtual int WriteByte(uint8_t value, std::streambuf* buffer) = 0;
    virtual int ByteSize(uint8_t value) = 0;
    virtual int ReadChar(char& value, std::streambuf* buffer) = 0;
    virtual int WriteChar(char value, std::streambuf* buffer) = 0;
    virtual int CharSize(char value) = 0;
    virtual int ReadInt16(int16_t& value, std::streambuf* buffer) = 0;
    virtual int WriteInt16(int16_t value, std::streambuf* buffer) = 0;
    virtual int Int16Size(int16_t value) = 0;
    virtual int ReadInt32(int32_t& value, std::streambuf* buffer) = 0;
    virtual int WriteInt32(int32_t value, std::streambuf* buffer) = 0;
    virtual int Int32Size(int32_t value) = 0;
    virtual int ReadInt64(int64_t& value, std::streambuf* buffer) = 0;
    virtual int WriteInt64(int64_t value, std::streambuf* buffer) = 0;
    virtual int Int64Size(int64_t value) = 0;
    virtual int ReadDouble(double& value, std::streambuf* buffer) = 0;
    virtual int WriteDouble(double value, std::streambuf* buffer) = 0;
    virtual int DoubleSize(double value) = 0;
    virtual int ReadString(btkString& value, std::streambuf* buffer, int delimiter) = 0;
    virtual int WriteString(const char* text, std::streambuf* buffer) = 0;
    virtual int StringSize(const char* text) = 0;

    // Reads one byte from what the extended buffer holds now, without
    // waiting: BTK_TRY_READ_DONE, _NOT_NOW, _END (the buffer's last refill
    // failed) or _NO_VIEW; other results as ReadByte answers them.
    int TryReadByte(xstreambuf* buffer, uint8_t& value);

private:
    friend struct btkSerializerInstances;
    btkIntegerLayout m_layout = btkIntegerLayout::BY_OPERATIONS;
};

// Adds the binary flag: files of a serializer with it open in binary mode.
class btkByteSerializer : public btkIOSerializer {
public:
    explicit btkByteSerializer(int binary) : m_binary(binary) {}
    int IsBinary() const { return m_binary; }

private:
    int m_binary;
};

// Native little-endian values; a string is an int32 count and its bytes.
class btkBinarySerializer : public btkByteSerializer {
public:
    static btkBinarySerializer* Instance();

    int ReadBytes(void* target, int count, std::streambuf* buffer) override;
    int WriteBytes(const void* data, int count, std::streambuf* buffer) override;
    int ReadByte(uint8_t& value, std::streambuf* buffer) override;
    int WriteByte(uint8_t value, std::streambuf* buffer) override;
    int ByteSize(uint8_t value) override;
    int ReadChar(char& value, std::streambuf* buffer) override;
    int WriteChar(char value, std::streambuf* buffer) override;
    int CharSize(char value) override;
    int ReadInt16(int16_t& value, std::streambuf* buffer) override;
    int WriteInt16(int16_t value, std::streambuf* buffer) override;
    int Int16Size(int16_t value) override;
    int ReadInt32(int32_t& value, std::streambuf* buffer) override;
    int WriteInt32(int32_t value, std::streambuf* buffer) override;
    int Int32Size(int32_t value) override;
    int ReadInt64(int64_t& value, std::streambuf* buffer) override;
    int WriteInt64(int64_t value, std::streambuf* buffer) override;
    int Int64Size(int64_t value) override;
    int ReadDouble(double& value, std::streambuf* buffer) override;
    int WriteDouble(double value, std::streambuf* buffer) override;
    int DoubleSize(double value) override;
    // The count is checked against BTK_SERIALIZER_MAX_STRING and the bytes
    // are taken as they arrive, so a count the data does not hold costs no
    // large allocation; the text ends at its first zero byte.
    int ReadString(btkString& value, std::streambuf* buffer, int delimiter) override;
    int WriteString(const char* text, std::streambuf* buffer) override;
    int StringSize(const char* text) override;

protected:
    friend struct btkSerializerInstances;
    btkBinarySerializer() : btkByteSerializer(1) {}
};

// Network byte order: the numeric values most significant byte first.
class btkXDRSerializer : public btkBinarySerializer {
public:
    static btkXDRSerializer* Instance();

    int ReadInt16(int16_t& value, std::streambuf* buffer) override;
    int WriteInt16(int16_t value, std::streambuf* buffer) override;
    int ReadInt32(int32_t& value, std::streambuf* buffer) override;
    int WriteInt32(int32_t value, std::streambuf* buffer) override;
    int ReadInt64(int64_t& value, std::streambuf* buffer) override;
    int WriteInt64(int64_t value, std::streambuf* buffer) override;
    int ReadDouble(double& value, std::streambuf* buffer) override;
    int WriteDouble(double value, std::streambuf* buffer) override;

private:
    friend struct btkSerializerInstances;
    btkXDRSerializer() = default;
};

// Text as the standard formatted operators write and read it in their default
// settings; values run together unless the caller writes separators.
class btkAsciiSerializer : public btkByteSerializer {
public:
    static btkAsciiSerializer* Instance();

    int ReadBytes(void* target, int count, std::streambuf* buffer) override;
    int WriteBytes(const void* data, int count, std::streambuf* buffer) override;
    int ReadByte(uint8_t& value, std::streambuf* buffer) override;
    int WriteByte(uint8_t value, std::streambuf* buffer) override;
    int ByteSize(uint8_t value) override;
    int ReadChar(char& value, std::streambuf* buffer) override;
    int WriteChar(char value, std::streambuf* buffer) override;
    int CharSize(char value) override;
    int ReadInt16(int16_t& value, std::streambuf* buffer) override;
    int WriteInt16(int16_t value, std::streambuf* buffer) override;
    int Int16Size(int16_t value) override;
    int ReadInt32(int32_t& value, std::streambuf* buffer) override;
    int WriteInt32(int32_t value, std::streambuf* buffer) override;
    int Int32Size(int32_t value) override;
    int ReadInt64(int64_t& value, std::streambuf* buffer) override;
    int WriteInt64(int64_t value, std::streambuf* buffer) override;
    int Int64Size(int64_t value) override;
    int ReadDouble(double& value, std::streambuf* buffer) override;
    int WriteDouble(double value, std::streambuf* buffer) override;
    int DoubleSize(double value) override;
    // Up to the delimiter (consumed, not stored) or the end of the data.
    int ReadString(btkString& value, std::streambuf* buffer, int delimiter) override;
    int WriteString(const char* text, std::streambuf* buffer) override;
    int StringSize(const char* text) override;

private:
    friend struct btkSerializerInstances;
    btkAsciiSerializer() : btkByteSerializer(0) {}
};
