// Text conversion on open byte streams: a stream's encoding is settled from
// the requested one, a byte-order mark or the enciphered-file signature;
// reads convert file bytes through a pivot of 1025 UTF-16 units (each with
// its file offset) into the process encoding, holding output that does not
// fit; writes convert back and put the byte-order mark first. Positions are
// file offsets of the next undelivered text. One stream, one thread.
#pragma once

#include <cstdint>

#include "zarevud/baselib/btk_ucnv.h"

// The bytes of an open file. Results: 0, 5 at end of file, else a failure.
class btkByteChannel {
public:
    virtual ~btkByteChannel() = default;
    virtual int32_t ReadBytes(char* buffer, int32_t count, int32_t* got) = 0;
    virtual int32_t WriteBytes(const char* bytes, int32_t count) = 0;
    virtual int32_t Tell(int32_t* position) = 0;
    virtual int32_t Seek(int32_t position) = 0;
    // At most count - 1 bytes up to and with the first '\n', zero-terminated.
    // The default reads a block and seeks back past the line.
    virtual int32_t ReadLine(char* buffer, int32_t count, int32_t* got);
    // A diagnostic of the engine under the name of the operation: an error
    // (note 0) or an informational note (note 1). The default says nothing.
    virtual void Report(int32_t note, const char* function, const char* text);
};

inline constexpr int32_t BTK_STREAM_PIVOT_UNITS = 1025;
inline constexpr int32_t BTK_STREAM_DEFAULT_OPTION = 26;

// Encoding codes: -4 undecided, -3 raw, -2 process, -1 legacy, 0 native,
// 1 UTF-8, 2 UTF-16LE, 3 UTF-16BE, 4 UTF-32LE, 5 UTF-32BE, else a charset row.
enum : int32_t {
    BTK_ENC_UNKNOWN = -4,
    BTK_ENC_RAW = -3,
    BTK_ENC_PROCESS = -2,
    BTK_ENC_LEGACY = -1,
};

enum : int32_t {
    BTK_STREAM_IDLE = 15,
    BTK_STREAM_READ_BLOCKS = 18,
    BTK_STREAM_READ_LINES = 20,
    BTK_STREAM_WRITE = 21,
};

// The charset row an encoding code stands for in this process.
[[nodiscard]] int32_t btk_stream_charset_row(int32_t encoding);
// 1 when new text files are written in UTF-8 (Unicode mode or DKA_WRITE_UNICODE).
[[nodiscard]] int32_t btk_stream_write_unicode();

class btkTextStream {
public:
    // The channel stays the caller's. option 0 means the default 26.
    btkTextStream(btkByteChannel* channel, int32_t requested, int32_t option, bool raw_default);
    ~btkTextStream();
    btkTextStream(const btkTextStream&) = delete;
    btkTextStream& operator=(const btkTextStream&) = delete;

    // Settles from the first bytes (reading) or for writing. 0.
    int32_t Settle(bool reading, const char* first, int32_t count);
    // Settles an append from the file's first bytes, the position kept. 0 or the channel's failure.
    int32_t SettleForAppend();
    // Block read (stop 0) or line read (stop '\n': at most count - 1 bytes,
    // zero-terminated). 0, 5 when nothing was delivered at end of file, or a failure.
    // The read that finds the enciphered-file signature gives 5 and leaves the
    // position after it: the enciphered content follows raw.
    int32_t Read(char* buffer, int32_t count, int32_t* got, char stop);
    // 0, 9 when a conversion pass produced nothing, or the channel's failure.
    // An incomplete UTF-8 character at the end is kept for the next write.
    int32_t Write(const char* bytes, int32_t count);
    // Writes a character left incomplete by the last write as it stands
    // (before seeks and closes). 0 or a failure as for Write.
    int32_t FlushPending();
    int32_t GetPosition(int32_t* position);
    // Position 0 of a file with a byte-order mark is the position after it.
    int32_t SetPosition(int32_t position);
    // Resets the conversion for position (the current one for -1).
    int32_t ResetConversion(int32_t position);
    // Changes the requested encoding to raw before any conversion: 0, or 8 once settled on another.
    int32_t MakeRaw();
    // Switches a settled stream to raw bytes from the logical position on:
    // converters closed, access idle. 0 or the channel's failure.
    int32_t SwitchToRaw();

    [[nodiscard]] bool Settled() const { return m_settled; }
    [[nodiscard]] int32_t Encoding() const { return m_encoding; }
    [[nodiscard]] int32_t BomLength() const { return m_bom_length; }
    [[nodiscard]] bool Converts() const
    {
        return m_settled ? m_file_cnv != nullptr : m_requested != BTK_ENC_RAW;
    }
    [[nodiscard]] int32_t AccessMode() const { return m_access; }
    [[nodiscard]] bool Enciphered() const { return m_enciphered; }

private:
    int32_t SetAccess(int32_t mode);
    int32_t ReadProbe(char* probe, int32_t* got); // the first 4 bytes at most; 0 at end of file
    int32_t ProbeAndSettle();
    int32_t Refill(bool* end);
    int32_t ReadConverting(char* buffer, int32_t room, int32_t* got, bool line);
    int32_t ReadPlain(char* buffer, int32_t count, int32_t* got, bool line);
    int32_t ConvertUnit(UChar unit, char* bytes);
    int32_t WriteConverted(const char* bytes, int32_t count);

    btkByteChannel* m_channel;
    int32_t m_requested;
    int32_t m_option;
    bool m_raw_default;
    bool m_settled = false;
    bool m_enciphered = false;
    int32_t m_encoding = BTK_ENC_UNKNOWN;
    int32_t m_bom_length = 0;
    int32_t m_pending_bom = 0; // bytes of the mark still to write
    int32_t m_access = BTK_STREAM_IDLE;
    btkUConverter* m_file_cnv = nullptr;
    btkUConverter* m_internal_cnv = nullptr;
    // Reading: file bytes not yet converted, the pivot and its offsets.
    char m_carry[BTK_STREAM_PIVOT_UNITS];
    int32_t m_carry_count = 0;
    int32_t m_next_offset = 0; // file offset just past the bytes given to the converter and carried
    UChar* m_pivot = nullptr;
    int32_t* m_offsets = nullptr; // file offset of each pivot unit
    int32_t m_pivot_read = 0;
    int32_t m_pivot_end = 0;
    bool m_at_end = false;
    char m_held[32]; // converted bytes that did not fit the caller's buffer
    bool m_utf8_out = false; // the process encoding is UTF-8: units are encoded inline
    bool m_lead_in_converter = false; // the internal converter holds a lead surrogate
    int32_t m_held_read = 0;
    int32_t m_held_end = 0;
    // Writing: the start of a UTF-8 character the next write completes.
    char m_write_held[4];
    int32_t m_write_held_count = 0;
};
