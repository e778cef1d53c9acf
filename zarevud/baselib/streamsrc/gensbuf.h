// Generic buffered layer for devices that only read and write blocks
// (sockets and the like): input-only, output-only and two-way standard stream
// buffers over one memory block allocated on first use, the extended buffer
// interface with time-outs, readiness events and non-blocking views, and the
// mapping of system errors to stream errors. A buffer belongs to the thread of
// its stream; nothing here locks. The buffer owns its block.
#pragma once

#include <cstdint>
#include <cstring>
#include <streambuf>

#include "zarevud/baselib/btksync.h"

class btkBaseEvent;

// The size of a buffer's areas in bytes. The buffer classes override Set to
// resize their areas; the base only stores the size.
class btkStreamBufferSize {
public:
    explicit btkStreamBufferSize(int32_t size) : m_size(size) {}
    virtual ~btkStreamBufferSize();
    virtual bool Set(int32_t size);
    int32_t Size() const { return m_size; }

protected:
    int32_t m_size;
};

// Owner of a buffer's one memory block (null until first use).
class btkStreamBufferBase {
public:
    btkStreamBufferBase() = default;
    btkStreamBufferBase(const btkStreamBufferBase&) = delete;
    btkStreamBufferBase& operator=(const btkStreamBufferBase&) = delete;
    virtual ~btkStreamBufferBase();

protected:
    char* m_block = nullptr;
};

// Input-only buffer: the whole block is the get area. Asking it to write ends
// the process through the fatal report.
//
// Device contract of a derived buffer: DeviceRead answers the count read
// (> 0), 0 to be called again at once, or -1 for end of data or failure (end
// of data is never 0). Its destructor flushes output that matters.
class btkIStreamBuf : public virtual std::streambuf,
                      public virtual btkStreamBufferSize,
                      public virtual btkStreamBufferBase {
public:
    btkIStreamBuf() : btkStreamBufferSize(0) {}
    ~btkIStreamBuf() override;

    // Makes the areas: 1 when made, 0 when they exist, -1 out of memory.
    virtual int AllocateAreas();
    virtual int DeviceRead(char* buffer, int length) = 0;
    bool Set(int32_t size) override;

    // Refills the get area after the unread bytes: the byte at gptr, or EOF.
    int Fill();
    // Copies up to count unread bytes of the get area into into, without
    // consuming them or reading the device: the number copied.
    int Peek(char* into, int count) const
    {
        const std::streamsize unread = gptr() != nullptr ? egptr() - gptr() : 0;
        const int n = unread < count ? int(unread) : count;
        if (n > 0)
            std::memcpy(into, gptr(), size_t(n));
        return n;
    }
    // The unread bytes of the get area in place, *count of them (null and 0
    // when there are none): valid until the buffer is next read or refilled.
    const char* Unread(int* count) const
    {
        const std::streamsize unread = gptr() != nullptr ? egptr() - gptr() : 0;
        *count = unread < INT32_MAX ? int(unread) : INT32_MAX;
        return unread > 0 ? gptr() : nullptr;
    }
    // Consumes count of the unread bytes of the get area (count at most what
    // Unread answers), as reading them would, without reading the device.
    void Skip(int count) { gbump(count); }

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    int sync() override;
    std::streamsize showmanyc() override;
};

// Output-only buffer: the whole block is the put area. Asking it to read ends
// the process through the fatal report. Device contract: DeviceWrite answers
// the count taken (maybe less than given), 0 to be called again, -1 failure.
class btkOStreamBuf : public virtual std::streambuf,
                      public virtual btkStreamBufferSize,
                      public virtual btkStreamBufferBase {
public:
    btkOStreamBuf() : btkStreamBufferSize(0) {}
    ~btkOStreamBuf() override;

    virtual int AllocateAreas();
    // Calls the device write again while it answers 0; its first other answer.
    virtual int WriteAll(const char* buffer, int length);
    virtual int DeviceWrite(const char* buffer, int length) = 0;
    bool Set(int32_t size) override;

    // Sends everything pending, looping over partial writes: 0, or -1 with
    // the unsent bytes kept at the front of the put area.
    int Sync();
    // One write of everything pending; the unsent rest moves to the front.
    // The count sent, or -1.
    int FlushSome();
    // Stores c behind one write of the pending bytes; EOF syncs instead.
    int_type Overflow(int_type c);

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    int sync() override;
    std::streamsize showmanyc() override;
};

// Two-way buffer over one block of twice the size: the first half is the get
// area, the second the put area. Output is sent only when the put area is
// full, on an explicit sync, before every refill, or by the derived buffer.
class btkIOStreamBuf : public btkIStreamBuf, public btkOStreamBuf {
public:
    btkIOStreamBuf() : btkStreamBufferSize(0) {}
    ~btkIOStreamBuf() override;

    int AllocateAreas() override;
    bool Set(int32_t size) override;

    // Syncs pending output, then the byte at gptr or a refill.
    int_type Underflow();

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    int sync() override;
    std::streamsize showmanyc() override;
};

// A fixed-range stream buffer over part of another buffer's area: a read
// view delivers [begin, begin + length), a write view accepts up to length
// bytes. It never reallocates; it reports how much was taken or given.
class btkStreamView : public std::streambuf {
public:
    enum class Side { Read, Write };
    btkStreamView(Side side, char* begin, int length);
    int Consumed() const { return int(gptr() - eback()); }
    int Produced() const { return int(pptr() - pbase()); }
};

// Storage for one view built in place; the extended buffer keeps it.
class btkStreamViewSlot {
public:
    btkStreamViewSlot() = default;
    btkStreamViewSlot(const btkStreamViewSlot&) = delete;
    btkStreamViewSlot& operator=(const btkStreamViewSlot&) = delete;
    ~btkStreamViewSlot() { Destroy(); }

    btkStreamView* Build(btkStreamView::Side side, char* begin, int length);
    void Destroy();
    btkStreamView* View() const { return m_view; }

private:
    alignas(btkStreamView) unsigned char m_storage[sizeof(btkStreamView)];
    btkStreamView* m_view = nullptr;
};

// Extended interface of a buffer over a device with readiness: time-outs,
// readiness events and non-blocking views of what can be read or written now.
class xstreambuf {
public:
    xstreambuf() = default;
    xstreambuf(const xstreambuf&) = delete;
    xstreambuf& operator=(const xstreambuf&) = delete;
    virtual ~xstreambuf();

    virtual std::streambuf* BeginRead();
    virtual void EndRead();
    virtual btkBaseEvent* NewReadEvent() = 0;       // the caller owns the event
    virtual std::streambuf* BeginWrite();
    virtual void EndWrite();
    virtual btkBaseEvent* NewWriteEvent() = 0;
    virtual btkBaseEvent* NewExceptEvent() = 0;
    virtual btkBaseEvent* NewCloseEvent() = 0;
    virtual void SetTimeout(btkTimeValue timeout);
    virtual btkTimeValue GetTimeout() const;        // here: no time-out
    virtual bool TimedOut() const;                  // the last receive timed out
    virtual std::streambuf* ReadView() = 0;         // input available now, or null
    virtual void ReleaseReadView() = 0;
    virtual std::streambuf* WriteView() = 0;        // output space available now, or null
    virtual void ReleaseWriteView() = 0;

    // Stores the buffer this one extends and clears the error flag.
    void Bind(std::streambuf* buffer);
    std::streambuf* Bound() const { return m_buffer; }
    bool ViewInUse() const { return m_view_in_use; }
    bool ErrorFlag() const { return m_error; }

protected:
    std::streambuf* m_buffer = nullptr;
    bool m_view_in_use = false;
    bool m_error = false;           // set when a refill or send for a view failed
};

// The calling thread's last system error as a small stream error number
// (4 for every code without a mapping).
[[nodiscard]] int btkStreamError_FromSystem();
