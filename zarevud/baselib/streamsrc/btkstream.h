// Stream classes of the base toolkit: a stream keeps the state bits and the
// typed operations, its serializer encodes each value, and a standard stream
// buffer moves the bytes to and from the device. Failures never throw: they
// set state bits, and every typed operation is skipped while any bit is set.
// A stream and its buffer belong to one thread at a time; the stream does not
// own its buffer or serializer (concrete streams say what they own).
#pragma once

#include <cstdint>
#include <streambuf>

#include "zarevud/baselib/btkobject.h"
#include "zarevud/baselib/btksync.h"

class btkIOSerializer;
class btkString;
class xstreambuf;

// State bits; 0 is the good state.
enum : int32_t {
    BTK_STREAM_EOF = 1,     // end of data
    BTK_STREAM_FAIL = 2,    // a value could not be decoded
    BTK_STREAM_BAD = 4,     // the device failed
};

// What a stream buffer's reads give at the end of its data.
inline constexpr int BTK_STREAM_EOF_VALUE = std::char_traits<char>::eof();

class btkStreamBase : public virtual btkObject {
public:
    btkStreamBase() = default;
    btkStreamBase(const btkStreamBase&) = delete;
    btkStreamBase& operator=(const btkStreamBase&) = delete;
    ~btkStreamBase() override;

    virtual bool IsShared() const { return false; }
    // Releases the buffer; concrete streams supply it and call
    // CloseIfAttached in their own destructors.
    virtual bool Close() { return true; }
    virtual void SerializerChanged() {}
    virtual void SetState(int32_t bits) { m_state |= bits; }

    void SetSerializer(btkIOSerializer* serializer);
    btkIOSerializer* Serializer() const { return m_serializer; }
    // Closes when attached and clears the flag; true when nothing was attached.
    bool CloseIfAttached();

    int32_t StateOf() const { return m_state; }
    bool IsBad() const { return !m_attached || m_state != 0; }
    // The stream when attached and good, else null: the stream's truth value.
    btkStreamBase* IfGood() { return IsBad() ? nullptr : this; }

    // Turns a serializer result into state bits: short read sets end of data,
    // short write bad, format error failure.
    void ApplySerializerResult(int result);

protected:
    btkIOSerializer* m_serializer = nullptr;
    bool m_attached = false;
    int32_t m_state = 0;
};

class btkIStream : public virtual btkStreamBase {
public:
    btkIStream& ReadByte(uint8_t& value);
    btkIStream& ReadInt16(int16_t& value);
    btkIStream& ReadInt32(int32_t& value);
    btkIStream& ReadWord(btkString& value);                   // up to white space
    btkIStream& ReadUntil(btkString& value, int delimiter);
    int Read(void* target, int count);                         // bytes read
    btkIStream& Seek(int64_t offset);                          // from the read position

    std::streambuf* InputBuffer() const { return m_in; }

protected:
    bool Ready() const { return m_state == 0 && m_serializer && m_in; }

    std::streambuf* m_in = nullptr;
};

class btkOStream;
using btkManipulator = btkOStream& (*)(btkOStream&);

class btkOStream : public virtual btkStreamBase {
public:
    virtual btkOStream& Flush();                               // a failing sync sets bad
    virtual btkOStream& Write(const void* data, int count);
    virtual btkOStream& Apply(btkManipulator manipulator);     // only in the good state
    virtual btkOStream& CopyFrom(btkIStream& input);           // all that is left
    virtual btkOStream& WriteString(const btkString& value);
    virtual btkOStream& WriteText(const char* text);
    virtual btkOStream& WriteDouble(double value);
    virtual btkOStream& WriteInt16(int16_t value);
    virtual btkOStream& WriteChar(char value);
    virtual btkOStream& WriteInt64(int64_t value);
    virtual btkOStream& WriteInt32(int32_t value);
    virtual btkOStream& WriteByte(uint8_t value);

    // Copies up to `count` bytes, in chunks of 8192 or, into a memory
    // buffer, straight into its chunks: E_OK, E_INVALID_ARG for a null
    // stream, E_STREAM_CLOSED when either is not attached and good at the
    // start, E_IO_FAILURE when a write fails or the input goes bad.
    // *copied (may be null) gets 0 at the start and the total on success.
    [[nodiscard]] static int32_t CopyStream(btkOStream* output, btkIStream* input, int64_t count,
                                            int64_t* copied = nullptr);

    std::streambuf* OutputBuffer() const { return m_out; }

protected:
    bool Ready() const { return m_state == 0 && m_serializer && m_out; }

    std::streambuf* m_out = nullptr;
};

// Manipulators: a line feed then a flush; a flush.
btkOStream& btkEndl(btkOStream& stream);
btkOStream& btkFlush(btkOStream& stream);

class btkIOStream : public btkIStream, public btkOStream {
public:
    // Points both sides at the buffer; a non-null serializer is stored and
    // marks the stream attached with its state cleared.
    void AttachBuffer(std::streambuf* buffer, btkIOSerializer* serializer);
};

// Streams over an extended buffer, with time-outs kept normalised; a time-out
// of INT32_MAX seconds means none.
class btkICLStream : public btkIStream {
public:
    void SetState(int32_t bits) override { SetStateChecked(bits); }
    virtual bool HasTimeout() const { return true; }

    // End of data becomes bad when the stream's flag is set or the extended
    // buffer's last receive timed out.
    void SetStateChecked(int32_t bits);
    // 0 a byte was read, 1 none available now, 2 end of data, 5 no read view;
    // 3 and 4 as the serializer answers them.
    int TryReadByte(uint8_t& value);

    // The receive time-out, also handed to the attached extended buffer.
    void SetInputTimeout(btkTimeValue timeout);
    btkTimeValue InputTimeout() const { return m_in_timeout; }
    void SetEndIsBad(bool end_is_bad) { m_end_is_bad = end_is_bad; }

protected:
    xstreambuf* m_xin = nullptr;
    btkTimeValue m_in_timeout = BTK_TIME_UNLIMITED;
    bool m_end_is_bad = false;
    btkTimeValue m_second_timeout = BTK_TIME_UNLIMITED;
};

class btkOCLStream : public btkOStream {
public:
    void SetOutputTimeout(btkTimeValue timeout);
    btkTimeValue OutputTimeout() const { return m_out_timeout; }

protected:
    xstreambuf* m_xout = nullptr;
    btkTimeValue m_out_timeout = BTK_TIME_UNLIMITED;
};

class btkCLStream : public btkICLStream, public btkOCLStream {
public:
    void SetState(int32_t bits) override { SetStateChecked(bits); }
    bool HasTimeout() const override { return true; }

    // Attaches the extended buffer and the stream buffer bound inside it; the
    // serializer rule of AttachBuffer applies; end of data stays end of data.
    void Attach(xstreambuf* buffer, btkIOSerializer* serializer);
    // Both directions' time-outs.
    void SetTimeout(btkTimeValue timeout);
};
