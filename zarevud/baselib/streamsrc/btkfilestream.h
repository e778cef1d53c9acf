// File streams: a two-way stream over btkFileBuf, a stream buffer that owns
// an open file. Binary files are system file handles read and written
// through the buffer's own write-back cache (one device call per cache fill
// or write-back); text files are C-runtime streams buffered in the same
// memory. The stream also offers the native handles a process starter may
// hand to a child. A stream and its buffer belong to one thread at a time.
#pragma once

#include "platform/plat_handle.h"
#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/streamsrc/btkstream.h"

#include <cstdint>
#include <cstdio>
#include <streambuf>

class btkFSEntry;

// Open mode bits.
enum : int32_t {
    BTK_FILE_READ = 0x01,
    BTK_FILE_WRITE = 0x02,
    BTK_FILE_AT_END = 0x04,  // at opening: the position is the file's end
    BTK_FILE_KEEP = 0x08,    // keep the content; every write goes to the end
    BTK_FILE_CREATE = 0x10,  // at opening, with read and write: truncate
    BTK_FILE_BINARY = 0x20,  // a file handle with the buffer's cache; else text
};

class btkFileBuf : public std::streambuf {
public:
    // A non-zero cache size allocates an owned cache of that size.
    explicit btkFileBuf(int64_t cache_size);
    ~btkFileBuf() override;
    btkFileBuf(const btkFileBuf&) = delete;
    btkFileBuf& operator=(const btkFileBuf&) = delete;

    // Writes back and drops the cache, then uses memory (not owned) when
    // both memory and size are given.
    virtual void SetCache(char* memory, int64_t size);
    virtual bool Open(const char* name, int32_t mode);
    // A new temporary file "fb..." in the temporary directory, read-write
    // and binary; without entry it is removed when closed, with entry it
    // stays and entry names it. keep adds BTK_FILE_KEEP.
    virtual bool OpenTemp(bool keep, btkFSEntry* entry);
    virtual int64_t DeviceRead(char* buffer, int64_t count);         // count or -1
    virtual int64_t DeviceWrite(const char* buffer, int64_t count);  // count or -1
    // The file ends at size; then the device goes back to current (asked
    // from the device when -1).
    virtual bool Truncate(int64_t size, int64_t current);
    virtual int64_t DeviceSeek(int64_t offset, int whence);  // new position or -1
    virtual bool DeviceFlush();
    virtual int64_t DeviceTell();
    virtual bool DeviceClose();

    // Writes back and closes an owned device; false when either failed. The
    // buffer is closed afterwards in every case.
    bool Close();
    btkFileBuf* Reopen(const char* name, int32_t mode);
    void SetOpenState(int32_t mode, bool owns);

    bool IsOpen() const { return m_open; }
    int32_t Mode() const { return m_mode; }
    PlatHandle Handle() const { return m_handle; }
    int64_t Position() const { return m_position; }

protected:
    int overflow(int c) override;
    int underflow() override;
    std::streamsize xsgetn(char* target, std::streamsize count) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    int sync() override;

private:
    bool binary() const { return (m_mode & BTK_FILE_BINARY) != 0; }
    bool cached() const { return binary() && m_cache != nullptr; }
    bool open_text(const char* name, int32_t key);
    bool open_binary(const char* name, int32_t key);
    // Takes back a byte underflow delivered but nobody consumed.
    bool drop_get_area();
    bool write_back();
    bool device_at(int64_t position);
    int64_t read_cached(char* target, int64_t count);
    int64_t write_cached(const char* data, int64_t count);
    int64_t seek_to(int64_t target);
    void free_cache();

    PlatHandle m_handle;                // PLAT_INVALID_HANDLE_VALUE when none
    int m_descriptor = -1;
    FILE* m_stream = nullptr;
    bool m_open = false;
    bool m_owns_device = false;
    int32_t m_mode = 0;                 // as opened, without AT_END and CREATE
    int64_t m_position = 0;             // of the next byte read or written
    int64_t m_window_start = 0;         // file range the cache holds
    int64_t m_window_end = 0;
    int64_t m_dirty_start = 0;          // cached bytes not yet written
    int64_t m_dirty_end = 0;
    int64_t m_cache_size = 0;
    char* m_cache = nullptr;
    bool m_owns_cache = false;
    char m_byte = 0;                    // the one-byte get or put area
    int64_t m_device_position = -1;     // binary: where the device is, -1 unknown
    int m_last_text_op = 0;             // text: 1 read, 2 write (a switch needs a seek)
};

// Interfaces through which a process starter takes a stream's native handle
// for a child; -1 when the stream has none.
struct btkProcess {
    class IStream {
    public:
        virtual ~IStream() = default;
        virtual int64_t NativeReadHandle() const = 0;
    };
    class OStream {
    public:
        virtual ~OStream() = default;
        virtual int64_t NativeWriteHandle() const = 0;
    };
    // The plain implementation, with no handle.
    class DefaultStream : public IStream, public OStream {
    public:
        int64_t NativeReadHandle() const override { return -1; }
        int64_t NativeWriteHandle() const override { return -1; }
    };
    // The exported plain stream: ready from load (nothing to construct); its
    // exit function, which ends it and leaves it as at load for users after
    // it, is registered by the start-up of global objects.
    static DefaultStream& StdStream;
    static void StdStreamExit();
};

class btkFileStream : public btkIOStream, public btkProcess::IStream, public btkProcess::OStream {
public:
    btkFileStream() = default;
    ~btkFileStream() override;

    // Opens name with mode (a binary serializer adds BTK_FILE_BINARY; null
    // means the shared binary serializer). On failure the stream is as it was.
    bool Open(const char* name, int32_t mode, btkIOSerializer* serializer);
    bool OpenRead(const char* name, btkIOSerializer* serializer) { return Open(name, BTK_FILE_READ, serializer); }
    bool OpenWrite(const char* name, btkIOSerializer* serializer)
    {
        return Open(name, BTK_FILE_READ | BTK_FILE_WRITE | BTK_FILE_CREATE, serializer);
    }
    bool Close() override;
    // Reopens the file in the serializer's mode when text and binary differ.
    void SerializerChanged() override;

    int64_t NativeReadHandle() const override;
    int64_t NativeWriteHandle() const override;

    // Output clears the end-of-data bit first, so a file read to its end can
    // be written.
    btkOStream& Flush() override;
    btkOStream& Write(const void* data, int count) override;
    btkOStream& Apply(btkManipulator manipulator) override;
    btkOStream& CopyFrom(btkIStream& input) override;
    btkOStream& WriteString(const btkString& value) override;
    btkOStream& WriteText(const char* text) override;
    btkOStream& WriteDouble(double value) override;
    btkOStream& WriteInt16(int16_t value) override;
    btkOStream& WriteChar(char value) override;
    btkOStream& WriteInt64(int64_t value) override;
    btkOStream& WriteInt32(int32_t value) override;
    btkOStream& WriteByte(uint8_t value) override;
    // Bytes through the serializer.
    btkOStream& WriteRaw(const void* data, int count);

    btkFileBuf* Buffer() const { return m_buffer; }
    const btkString& Name() const { return m_name; }
    int32_t Mode() const { return m_mode; }

protected:
    // A new buffer with a 4096-byte owned cache.
    virtual btkFileBuf* NewBuffer();

private:
    void clear_end_of_data() { m_state &= ~BTK_STREAM_EOF; }

    int32_t m_mode = 0;
    int64_t m_native_handle = -1;
    btkString m_name;
    btkFileBuf* m_buffer = nullptr;  // owned; null when closed
};
