// Log streams: a stream turns records (time, type, area, logger, operation
// id, text) into lines of a numbered log file, in the columns its own copy of
// the line format selects; a new file starts with the effective
// configuration as 'C' records. A logger writes one message through a
// sub-stream that collects the text and hands each line to the stream as a
// record when it is released. A stream's records are serialised by its own
// recursive mutex; streams and sub-streams are recycled, never freed.
#pragma once

#include <cstdarg>
#include <climits>
#include <cstdint>

#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/baselib/btkobject.h"
#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/srcsys/btkfsentry.h"
#include "zarevud/baselib/streamsrc/btkfilestream.h"
#include "zarevud/baselib/streamsrc/btkmemstream.h"

class thrMutex;
class btkImplLogger;
struct btkLogArea;

// Column bits of the line format.
enum : int32_t {
    BTK_LOG_COL_DATE = 0x1,
    BTK_LOG_COL_TIME = 0x2,
    BTK_LOG_COL_TZ = 0x4,
    BTK_LOG_COL_MSGTYPE = 0x8,
    BTK_LOG_COL_PID = 0x10,
    BTK_LOG_COL_TID = 0x20,
    BTK_LOG_COL_LOGID = 0x40,
    BTK_LOG_COL_AREA = 0x80,
    BTK_LOG_COL_MESSAGE = 0x100,  // the text is written whatever this bit says
    BTK_LOG_COL_DEFAULT = 0x1EF,
};

// A moment: seconds since 1970 and milliseconds.
struct btkLogTime {
    int64_t seconds;
    int32_t milliseconds;
};
btkLogTime btk_log_now();

// The columns, separators and time texts of a line.
struct btkLogLineFormat {
    btkString time_format = "%T";
    btkString date_format = "%Y-%m-%d";
    btkString date_text;              // the date format applied to the current day
    btkString zone_text = "Z";        // "Z" or the local offset, e.g. "+1:00"
    btkString effective_time_format;  // strftime (then printf when fractional) form
    btkString effective_date_format;
    btkString column_separator = ": ";
    uint8_t use_local_time = 0;
    uint8_t suppress_mute_loggers = 1;
    uint8_t report_areas = 0;         // kept; changes nothing
    int32_t column_mask = BTK_LOG_COL_DEFAULT;
    char date_time_separator = 'T';
    int32_t precision_divisor = 1000; // 10 to the power of the fractional digits
    int32_t zone_hours = 0;
    int32_t zone_minutes = 0;
    int64_t next_midnight = 0;        // when the date text is recomputed
    int32_t verbose_level = 0;

    // The time text of one second, kept while records fall into it: the
    // text with a zero fraction and where the fraction's digits go.
    int64_t cached_second = INT64_MIN;
    btkString cached_time_text;
    int8_t fraction_at[8] = {};
    int8_t fraction_count = -1;        // -1: the fraction goes through printf

    // Builds both effective formats and the day's texts for now.
    void SetUp(int32_t digits);
    void SetPrecision(int32_t digits);
    int32_t Digits() const;
    void SetTimeFormat(const char* format);
    void SetDateFormat(const char* format);
    void SetDateTimeSeparator(char separator);
    void SetUseLocalTime(bool on);
    // Next midnight, zone text and date text for the moment given.
    void ComputeDay(int64_t now);
    void BuildEffectiveTimeFormat();
    void BuildEffectiveDateFormat();
    // The time column's text for the seconds and fraction into out.
    int32_t TimeText(int64_t seconds, int32_t fraction, char* out, int32_t size);
    // The whole line without its line feed into out (at most size - 1
    // bytes, terminated); answers the length.
    int32_t FormatLine(char* out, int32_t size, btkLogTime time, char type, const char* area, const char* logger,
                       int32_t operation, const char* text, int32_t text_length);
};

// The column mask of a "columns" value: words compared case-insensitively,
// unknown words ignored.
int32_t btk_log_parse_columns(const char* words);

class btkLogStream : public btkObject {
public:
    virtual const char* Name() = 0;
    virtual int32_t VerboseLevel() = 0;
    virtual bool SuppressesMuteLoggers() = 0;
    // Callers hold the stream's mutex.
    virtual void WriteRecord(btkLogTime time, char type, const char* area, const char* logger, int32_t operation,
                             const char* text, int32_t text_length) = 0;
    virtual void Close() = 0;
    virtual void AttachLogger(btkImplLogger* logger) = 0;
    virtual void DetachLogger(btkImplLogger* logger) = 0;
    // The stream's mutex (null for the dummy stream).
    virtual thrMutex* Mutex() { return nullptr; }
    void Lock();
    void Unlock();
};

// "$NUL": accepts everything, writes nothing, never freed.
class btkDummyLogStream : public btkLogStream {
public:
    btkObject* AddRef() override { return this; }
    int32_t Release() override { return 1; }
    const char* Name() override { return "$NUL"; }
    int32_t VerboseLevel() override { return -1; }
    bool SuppressesMuteLoggers() override { return true; }
    void WriteRecord(btkLogTime, char, const char*, const char*, int32_t, const char*, int32_t) override {}
    void Close() override {}
    void AttachLogger(btkImplLogger*) override {}
    void DetachLogger(btkImplLogger*) override {}
};

class btkImplLogStream : public btkLogStream {
public:
    explicit btkImplLogStream(const btkLogLineFormat& format);
    ~btkImplLogStream() override;

    int32_t VerboseLevel() override { return m_format.verbose_level; }
    bool SuppressesMuteLoggers() override { return m_format.suppress_mute_loggers != 0; }
    void WriteRecord(btkLogTime time, char type, const char* area, const char* logger, int32_t operation,
                     const char* text, int32_t text_length) override;
    void AttachLogger(btkImplLogger* logger) override;
    void DetachLogger(btkImplLogger* logger) override;
    thrMutex* Mutex() override { return m_mutex; }
    // The output to write lines to, or null (the record is dropped).
    virtual btkOStream* OpenOutput() = 0;

protected:
    thrMutex* m_mutex;
    btkLogLineFormat m_format;
    btkXArray<btkImplLogger*> m_loggers;
};

class btkFileLogStream : public btkImplLogStream {
public:
    // error receives E_OK, E_READ_ONLY_LOCATION or E_ERROR.
    btkFileLogStream(const char* directory, const char* file_name, const btkLogLineFormat& format, int32_t* error);
    ~btkFileLogStream() override;

    // The last release closes the file; the stream stays for reuse.
    int32_t Release() override;
    const char* Name() override { return m_prefix.Text(); }
    void Close() override;
    btkOStream* OpenOutput() override;

    int32_t HighestNumber() const { return m_highest; }

private:
    btkFSEntry m_directory;
    btkString m_stem;          // e.g. "x.log"
    btkString m_prefix;        // directory joined with the stem: the name
    btkFileStream* m_file = nullptr;
    int32_t m_highest = 0;
};

// Checks (and makes) a log directory: E_OK, E_READ_ONLY_LOCATION or E_ERROR.
int32_t btk_log_prepare_directory(btkFSEntry& directory);
// name without a decimal extension ("x.log.3" gives "x.log").
btkString btk_log_file_stem(const char* name);

// ---- message streams -----------------------------------------------------------

// What a logger hands out for one message: write, then Release.
class btkLoggerOStream : public btkOStream {
public:
    virtual void Print(const char* format, va_list args) = 0;
    virtual void Printf(const char* format, ...) = 0;
};

class btkDummyLogSubStream : public btkLoggerOStream {
public:
    btkObject* AddRef() override { return this; }
    int32_t Release() override { return 1; }
    void Print(const char*, va_list) override {}
    void Printf(const char*, ...) override {}
};

class btkImplLogSubStream : public btkLoggerOStream {
public:
    btkImplLogSubStream();
    ~btkImplLogSubStream() override;

    void Print(const char* format, va_list args) override;
    void Printf(const char* format, ...) override;
    // The last release writes the lines and recycles the sub-stream.
    int32_t Release() override;

    // Sets up for a new message; the sub-stream takes references on both.
    bool Begin(btkLogStream* stream, btkImplLogger* logger, btkLogArea* area, int32_t level);
    btkImplLogSubStream* NextFree() const { return m_next_free; }
    void SetNextFree(btkImplLogSubStream* next) { m_next_free = next; }

private:
    void finish();

    btkMemoryBuf m_buffer;
    btkLogStream* m_stream = nullptr;
    btkLogArea* m_area = nullptr;
    int32_t m_level = 0;
    btkLogTime m_created{ 0, 0 };
    btkImplLogSubStream* m_next_free = nullptr;  // the free list's link
    btkImplLogger* m_logger = nullptr;
    int32_t m_operation = -1;
};

// A sub-stream for one message of logger into stream (the dummy sub-stream
// for the dummy stream); the caller gets one reference. Null when none can
// be made.
btkLoggerOStream* btk_log_open_substream(btkLogStream* stream, btkImplLogger* logger, btkLogArea* area,
                                         int32_t level);
