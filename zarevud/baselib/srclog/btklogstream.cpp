// Log streams: the line format, file log streams with numbered files and
// their configuration headers, and the sub-streams that carry one message.
#include "zarevud/baselib/srclog/btklogstream.h"

#include <cstring>
#include <ctime>
#include <new>

#include "platform/plat_thread.h"
#include "platform/plat_time.h"
#include "zarevud/baselib/srclog/internal/logstate.h"
#include "zarevud/baselib/srcsys/btkbaselib.h"
#include "zarevud/baselib/srcsys/btkosfacade.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

constexpr int32_t FORMAT_LIMIT = 127;   // effective formats
constexpr int32_t TIME_TEXT_LIMIT = 128;
constexpr int32_t LINE_BUFFER = 1024;   // lines longer than this go through the heap

// Appends to a bounded buffer, cutting what does not fit.
struct Builder {
    char* data;
    int32_t size;
    int32_t length = 0;
    void add(const char* text, int32_t n)
    {
        // One byte stays reserved for the terminator: with size 10 and length 7, a text of 5
        // characters keeps its first 2.
        if (n > size - 1 - length)
            n = size - 1 - length;
        if (n > 0) {
            std::memcpy(data + length, text, size_t(n));
            length += n;
        }
    }
    void add(const char* text) { add(text, int32_t(std::strlen(text))); }
    void add(const btkString& text) { add(text.Text() ? text.Text() : "", text.Length()); }
    void add(char c)
    {
        if (length < size - 1)
            data[length++] = c;
    }
    void terminate() { data[length] = 0; }
};

bool break_down(int64_t seconds, bool local, struct tm* out)
{
    return plat_time_breakdown(seconds, !local, out);
}

}  // namespace

btkLogTime btk_log_now()
{
    const btkTimeValue now = btk_gettimeofday();
    return btkLogTime{ now.seconds, now.microseconds / 1000 };
}

// ---- line format ------------------------------------------------------------------

void btkLogLineFormat::SetUp(int32_t digits)
{
    // The effective date format must exist before ComputeDay, which turns it into the day's text.
    BuildEffectiveDateFormat();
    ComputeDay(btk_log_now().seconds);
    SetPrecision(digits);
}

void btkLogLineFormat::SetPrecision(int32_t digits)
{
    if (digits < 0)
        digits = 0;
    if (digits > 3)
        digits = 3;
    // The divisor is ten to the power of the digits: 0 gives 1, which means no fraction, and 3
    // gives 1000. The time format is rebuilt because the fraction's conversion is part of it.
    precision_divisor = 1;
    for (int32_t i = 0; i < digits; i++)
        precision_divisor *= 10;
    BuildEffectiveTimeFormat();
}

int32_t btkLogLineFormat::Digits() const
{
    return precision_divisor >= 1000 ? 3 : precision_divisor >= 100 ? 2 : precision_divisor >= 10 ? 1 : 0;
}

void btkLogLineFormat::SetTimeFormat(const char* format)
{
    time_format = format;
    BuildEffectiveTimeFormat();
}

void btkLogLineFormat::SetDateFormat(const char* format)
{
    date_format = format;
    BuildEffectiveDateFormat();
    ComputeDay(btk_log_now().seconds);
}

void btkLogLineFormat::SetDateTimeSeparator(char separator)
{
    date_time_separator = separator;
    BuildEffectiveTimeFormat();
    BuildEffectiveDateFormat();
    ComputeDay(btk_log_now().seconds);
}

void btkLogLineFormat::SetUseLocalTime(bool on)
{
    use_local_time = on ? 1 : 0;
    // The cached text of the current second was made for the other zone, so it is dropped even
    // though the second has not changed.
    cached_second = INT64_MIN;
    ComputeDay(btk_log_now().seconds);
}

// Builds the format for strftime. H, M, I, S and T keep their meaning; other conversions come out
// as literal text, so %Y prints as %Y. The fraction's conversion follows the seconds with its
// percent sign doubled: strftime turns %H:%M:%S.%%03d into 12:34:56.%03d, and TimeText puts in the
// number.
void btkLogLineFormat::BuildEffectiveTimeFormat()
{
    char buffer[FORMAT_LIMIT + 1];
    Builder out{ buffer, int32_t(sizeof buffer) };
    const bool fractional = precision_divisor > 1;
    // With a fraction the text goes through strftime and then printf, so a
    // literal percent sign needs four characters.
    const char* percent = fractional ? "%%%%" : "%%";
    const char* fraction = precision_divisor > 100 ? ".%%03d" : precision_divisor > 10 ? ".%%02d" : ".%%d";
    bool twelve_hour = false;
    const char* p = time_format.Text() ? time_format.Text() : "";
    while (*p) {
        if (*p != '%') {
            out.add(*p++);
            continue;
        }
        const char c = p[1];
        switch (c) {
        case 'H':
        case 'M':
            out.add(p, 2);
            break;
        case 'I':
            out.add(p, 2);
            twelve_hour = true;
            break;
        case 'S':
            out.add("%S");
            if (fractional)
                out.add(fraction);
            break;
        case 'T':
            out.add("%H:%M:%S");
            if (fractional)
                out.add(fraction);
            break;
        default:
            out.add(percent);
            if (c == '%')
                out.add(percent);
            else if (c)
                out.add(c);
            break;
        }
        // A percent sign at the very end advances by one, so that p stops on the terminator
        // instead of passing it.
        p += c ? 2 : 1;
    }
    // A twelve-hour time gets its half-day mark at the end, behind the date-time separator; this
    // is why SetDateTimeSeparator rebuilds the time format too.
    if (twelve_hour) {
        out.add(date_time_separator);
        out.add("%p");
    }
    out.terminate();
    effective_time_format = buffer;
    cached_second = INT64_MIN;
}

void btkLogLineFormat::BuildEffectiveDateFormat()
{
    char buffer[FORMAT_LIMIT + 1];
    Builder out{ buffer, int32_t(sizeof buffer) };
    const char* p = date_format.Text() ? date_format.Text() : "";
    while (*p) {
        if (*p != '%') {
            out.add(*p++);
            continue;
        }
        const char c = p[1];
        // strchr also finds the terminating zero, so c is tested first; otherwise a percent sign
        // at the end would be copied as a two-character conversion.
        if (c && std::strchr("BYbdmy", c)) {
            out.add(p, 2);
        } else if (c == 'D') {
            out.add("%m/%d/%y");
        } else {
            out.add("%%");
            if (c == '%')
                out.add("%%");
            else if (c)
                out.add(c);
        }
        p += c ? 2 : 1;
    }
    out.terminate();
    effective_date_format = buffer;
}

// Works out what is kept for a whole day: the date text, the zone text and the second at which the
// day ends. FormatLine calls it again once a message reaches next_midnight. If the time cannot be
// broken down, the earlier values stay.
void btkLogLineFormat::ComputeDay(int64_t now)
{
    struct tm fields {};
    if (!break_down(now, use_local_time != 0, &fields))
        return;

    // Both times go through mktime as if they were local standard time, so the zone that mktime
    // applies cancels out and the difference is the offset in minutes. Local 14:00 against UTC
    // 12:00 gives 120, written +2:00; an offset of -330 splits into -5 and 30, written -5:30.
    if (use_local_time) {
        struct tm local = fields;
        local.tm_isdst = 0;
        struct tm utc {};
        break_down(now, false, &utc);
        utc.tm_isdst = 0;
        const int64_t offset = (int64_t(std::mktime(&local)) - int64_t(std::mktime(&utc))) / 60;
        zone_hours = int32_t(offset / 60);
        zone_minutes = int32_t(offset < 0 ? -offset % 60 : offset % 60);
        char zone[32];
        // Offsets between -1 h and 0 keep their sign.
        if (offset < 0 && zone_hours == 0)
            btk_snprintf(zone, sizeof zone, "-0:%02d", zone_minutes);
        else
            btk_snprintf(zone, sizeof zone, "%+d:%02d", zone_hours, zone_minutes);
        zone_text = zone;

        struct tm midnight = fields;
        midnight.tm_hour = 0;
        midnight.tm_min = 0;
        midnight.tm_sec = 0;
        // mktime normalises a day past the month's end, so 32 January becomes 1 February. With
        // tm_isdst at -1 it settles daylight saving itself, so that days of 23 or 25 hours also
        // end at the right second.
        midnight.tm_mday += 1;
        midnight.tm_isdst = -1;
        next_midnight = int64_t(std::mktime(&midnight));
    } else {
        zone_hours = 0;
        zone_minutes = 0;
        zone_text = "Z";
        // Integer division cuts towards zero, so times before 1970 need a correction: -1 gives day
        // 0, which becomes -1, and the next midnight is then 0.
        int64_t day = now / 86400;
        if (now < 0 && now % 86400)
            day--;
        next_midnight = (day + 1) * 86400;
    }

    const char* format = effective_date_format.Text() ? effective_date_format.Text() : "";
    // strftime answers 0 both for a buffer that is too small and for an empty result. The buffer
    // therefore doubles from 64 up to 4096 before 0 is accepted, while an empty format is accepted
    // at once.
    int32_t size = 64;
    for (;;) {
        char* buffer = new (std::nothrow) char[size_t(size)];
        if (!buffer)
            return;
        const size_t n = btk_strftime(buffer, size_t(size), format, &fields);
        if (n > 0 || !*format || size >= 4096) {
            buffer[n] = 0;
            date_text = buffer;
            delete[] buffer;
            return;
        }
        delete[] buffer;
        size *= 2;
    }
}

// Returns the length of the terminated line, cutting what does not fit in size - 1 characters. It
// updates the cached day and second, so two calls on the same format must not overlap; finish()
// writes its records under the stream's lock.
int32_t btkLogLineFormat::FormatLine(char* out, int32_t size, btkLogTime time, char type, const char* area,
                                     const char* logger, int32_t operation, const char* text, int32_t text_length)
{
    Builder line{ out, size };
    const int32_t divisor = precision_divisor;
    int64_t seconds = time.seconds;
    int32_t fraction = 0;
    if (divisor > 1) {
        // The milliseconds are rounded up to the next whole unit.
        fraction = int32_t((int64_t(1000 / divisor) + time.milliseconds - 1) * divisor / 1000);
        // With divisor 100, 991 milliseconds give (10 + 991 - 1) * 100 / 1000 = 100, too much for
        // two digits, so a second is carried. The midnight test below sees the carried second, and
        // the date turns over together with the time.
        if (fraction >= divisor) {
            seconds += 1;
            fraction = 0;
        }
    }
    if (seconds >= next_midnight)
        ComputeDay(seconds);

    if (column_mask & BTK_LOG_COL_DATE)
        line.add(date_text);
    if (column_mask & BTK_LOG_COL_TIME) {
        if (line.length > 0)
            line.add(date_time_separator);
        const int32_t room = line.size - line.length;
        if (room > 1) {
            const int32_t n = TimeText(seconds, fraction, line.data + line.length, room);
            // TimeText may answer the length it would have needed, as snprintf does. A result of
            // room or more therefore counts as the room - 1 characters really written, and a
            // negative one as none.
            line.length += n < room ? (n < 0 ? 0 : n) : room - 1;
        }
        if (column_mask & BTK_LOG_COL_TZ) {
            if (use_local_time)
                line.add(zone_text);
            else
                line.add('Z');
        }
    }
    const char* separator = column_separator.Text() ? column_separator.Text() : "";
    const int32_t separator_length = column_separator.Length();
    if (line.length > 0)
        line.add(separator, separator_length);
    if (column_mask & BTK_LOG_COL_MSGTYPE) {
        line.add(type);
        line.add(separator, separator_length);
    }
    char number[48];
    if (column_mask & BTK_LOG_COL_PID) {
        btk_snprintf(number, sizeof number, "P%04x", btkGetCurrentProcessId());
        line.add(number);
        line.add(separator, separator_length);
    }
    if (column_mask & BTK_LOG_COL_TID) {
        thread_local char s_thread_text[16] = "";
        if (!s_thread_text[0])
            btk_snprintf(s_thread_text, sizeof s_thread_text, "T%04x", plat_current_thread_id());
        line.add(s_thread_text);
        line.add(separator, separator_length);
    }
    if (column_mask & BTK_LOG_COL_LOGID) {
        line.add(logger ? logger : "");
        // -1 stands for no operation; logger net with operation 3 prints as net.3.
        if (operation != -1) {
            btk_snprintf(number, sizeof number, ".%d", operation);
            line.add(number);
        }
        line.add(separator, separator_length);
    }
    // The area is closed by a colon instead of the column separator, and an empty name, as the
    // primary area has, leaves nothing in the line.
    if ((column_mask & BTK_LOG_COL_AREA) && area && *area) {
        line.add(area);
        line.add(": ");
    }
    if (text)
        line.add(text, text_length);
    line.terminate();
    return line.length;
}

// Runs strftime once for a second and then reuses its text, changing just the fraction's digits.
// fraction_count tells how: above 0 it counts the positions in fraction_at, 0 means the text is
// complete, and -1 means the cached text is still a printf format.
int32_t btkLogLineFormat::TimeText(int64_t seconds, int32_t fraction, char* out, int32_t size)
{
    const int32_t divisor = precision_divisor;
    if (seconds != cached_second) {
        cached_second = seconds;
        fraction_count = -1;
        struct tm fields {};
        char time_text[TIME_TEXT_LIMIT];
        time_text[0] = 0;
        if (break_down(seconds, use_local_time != 0, &fields)) {
            const char* format = effective_time_format.Text() ? effective_time_format.Text() : "";
            const size_t n = btk_strftime(time_text, sizeof time_text, format, &fields);
            time_text[n] = 0;
        }
        if (divisor > 1) {
            // Formatted with the smallest and the largest fraction, the texts
            // differ exactly where the fraction's digits go.
            char low[TIME_TEXT_LIMIT];
            char high[TIME_TEXT_LIMIT];
            // With divisor 1000 the two texts are, for example, 12:34:56.000 and 12:34:56.999,
            // which differ at positions 9, 10 and 11.
            btk_snprintf(low, sizeof low, time_text, 0);
            btk_snprintf(high, sizeof high, time_text, divisor - 1);
            cached_time_text = low;
            if (std::strlen(low) == std::strlen(high)) {
                fraction_count = 0;
                for (int32_t i = 0; low[i] && fraction_count >= 0; i++) {
                    if (low[i] == high[i])
                        continue;
                    // Positions are stored as int8_t in an array of fixed size. A text beyond
                    // either limit goes back to printf for each line.
                    if (fraction_count == int32_t(sizeof fraction_at) || i > INT8_MAX)
                        fraction_count = -1;
                    else
                        fraction_at[fraction_count++] = int8_t(i);
                }
            }
            if (fraction_count < 0)
                cached_time_text = time_text;
        } else {
            cached_time_text = time_text;
            fraction_count = 0;
        }
    }
    const char* cached = cached_time_text.Text() ? cached_time_text.Text() : "";
    if (fraction_count < 0)
        return btk_snprintf(out, size_t(size), cached, fraction);
    int32_t length = int32_t(std::strlen(cached));
    if (length > size - 1)
        length = size - 1;
    std::memcpy(out, cached, size_t(length));
    out[length] = 0;
    // The digits run right to left over each group of positions.
    int32_t value = fraction;
    for (int32_t k = fraction_count - 1; k >= 0; k--) {
        // Fraction 7 at positions 9 to 11 is written as 7, 0, 0 from the right, giving 007. A
        // digit beyond the cut is not written, but value is still divided so that the remaining
        // digits stay right.
        const int32_t at = fraction_at[k];
        if (at < length)
            out[at] = char('0' + value % 10);
        value /= 10;
        // A new group starts where the positions stop being adjacent.
        if (k > 0 && fraction_at[k - 1] != at - 1)
            value = fraction;
    }
    return length;
}

// Words are matched without regard to case, unknown ones are ignored, and null or empty text gives
// 0. The lengths are compared first because a word in the input has no terminator of its own; this
// also keeps TI from matching TID.
int32_t btk_log_parse_columns(const char* words)
{
    static const struct {
        const char* word;
        int32_t bit;
    } s_columns[] = {
        { "DATE", BTK_LOG_COL_DATE },       { "TIME", BTK_LOG_COL_TIME },   { "TZ", BTK_LOG_COL_TZ },
        { "MSGTYPE", BTK_LOG_COL_MSGTYPE }, { "LOGID", BTK_LOG_COL_LOGID }, { "PID", BTK_LOG_COL_PID },
        { "TID", BTK_LOG_COL_TID },         { "AREA", BTK_LOG_COL_AREA },   { "MESSAGE", BTK_LOG_COL_MESSAGE },
    };
    int32_t mask = 0;
    const char* p = words ? words : "";
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\n')
            p++;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\n')
            p++;
        const size_t length = size_t(p - start);
        for (const auto& column : s_columns) {
            if (std::strlen(column.word) != length)
                continue;
            bool same = true;
            for (size_t i = 0; i < length && same; i++) {
                char c = start[i];
                if (c >= 'a' && c <= 'z')
                    c = char(c - 'a' + 'A');
                same = c == column.word[i];
            }
            if (same)
                mask |= column.bit;
        }
    }
    return mask;
}

// ---- streams -------------------------------------------------------------------------

void btkLogStream::Lock()
{
    if (thrMutex* mutex = Mutex())
        mutex->Lock();
}

void btkLogStream::Unlock()
{
    if (thrMutex* mutex = Mutex())
        mutex->Unlock();
}

btkImplLogStream::btkImplLogStream(const btkLogLineFormat& format)
    : m_mutex(thrCreateRecursiveMutex()), m_format(format)
{
}

btkImplLogStream::~btkImplLogStream()
{
    thrDeleteObject(m_mutex);
}

void btkImplLogStream::WriteRecord(btkLogTime time, char type, const char* area, const char* logger,
                                   int32_t operation, const char* text, int32_t text_length)
{
    // Has to be local to the call: OpenOutput may call this method again for the header lines
    // while the current line is waiting here.
    char local[LINE_BUFFER];
    char* line = local;
    int32_t size = int32_t(sizeof local);
    // A long message gets a buffer of its own size (plus the columns).
    if (text_length > LINE_BUFFER - 512) {
        // 512 bytes of the local buffer are set aside for the columns: a text of 512 still uses
        // it, one of 513 gets 1537 bytes from the heap. If that allocation fails, the line is
        // written cut to the local size.
        size = text_length + 1024;
        line = new (std::nothrow) char[size_t(size)];
        if (!line) {
            line = local;
            size = int32_t(sizeof local);
        }
    }
    // One byte is held back from FormatLine so that the line feed fits even when the line was cut.
    int32_t length = m_format.FormatLine(line, size - 1, time, type, area, logger, operation, text, text_length);
    line[length++] = '\n';
    // The line's bytes go to the file's buffer as they are, flushed at once.
    if (btkOStream* output = OpenOutput()) {
        if (std::streambuf* buffer = output->OutputBuffer()) {
            buffer->sputn(line, length);
            buffer->pubsync();
        }
    }
    if (line != local)
        delete[] line;
}

// The list holds bare pointers and takes no reference, so a logger has to be detached before it is
// destroyed.
void btkImplLogStream::AttachLogger(btkImplLogger* logger)
{
    Lock();
    m_loggers.Add(logger);
    Unlock();
}

void btkImplLogStream::DetachLogger(btkImplLogger* logger)
{
    Lock();
    for (int32_t i = 0; i < m_loggers.Count(); i++) {
        if (m_loggers[i] == logger) {
            m_loggers.Remove(i);
            break;
        }
    }
    Unlock();
}

int32_t btk_log_prepare_directory(btkFSEntry& directory)
{
    if (directory.Exists()) {
        if (!directory.IsDirectory() || !directory.IsWritable())
            return E_READ_ONLY_LOCATION;
        return E_OK;
    }
    // The existing part of the path is checked first, so that an unsuitable place is refused
    // before any directory is made.
    btkString existing = directory.GetExistingAncestor();
    // A relative path with no existing part lies in the current directory.
    btkFSEntry ancestor(existing.Length() > 0 ? existing : btkString("."));
    if (!ancestor.IsDirectory() || !ancestor.IsWritable())
        return E_READ_ONLY_LOCATION;
    return directory.MakeDirectory(true) ? E_OK : E_ERROR;
}

namespace {

bool is_decimal(const char* text)
{
    if (!text || !*text)
        return false;
    for (; *text; text++)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

}  // namespace

// Takes one trailing number off a file name: app.log.7 gives app.log, while app.log stays whole
// because log is not decimal. OpenOutput then adds its own number to the bare stem.
btkString btk_log_file_stem(const char* name)
{
    btkString stem = name ? name : "";
    if (stem.IsNull())
        stem = btkString::MakeEmpty();
    const char* dot = std::strrchr(stem.Text(), '.');
    if (dot && is_decimal(dot + 1))
        stem = stem.Left(int(dot - stem.Text()));
    return stem;
}

btkFileLogStream::btkFileLogStream(const char* directory, const char* file_name, const btkLogLineFormat& format,
                                   int32_t* error)
    : btkImplLogStream(format), m_directory(directory ? directory : ".")
{
    // A bad directory is reported through error, but the object is still set up in full. No file
    // is opened here; that waits for the first record, so a stream that gets none leaves no empty
    // file.
    const int32_t rc = btk_log_prepare_directory(m_directory);
    if (error)
        *error = rc;
    m_stem = btk_log_file_stem(file_name);
    btkFSEntry prefix(m_directory, m_stem);
    m_prefix = btkFSHostName(prefix.Text());
}

btkFileLogStream::~btkFileLogStream()
{
    Close();
}

// The last release closes the file but does not delete the object. The lock makes the close wait
// for a record being written. m_highest is kept, so output after a close goes to a file with a
// higher number.
int32_t btkFileLogStream::Release()
{
    const int32_t count = DecRef(this);
    if (count < 1) {
        Lock();
        Close();
        Unlock();
    }
    return count;
}

void btkFileLogStream::Close()
{
    if (m_file) {
        m_file->Close();
        delete m_file;
        m_file = nullptr;
    }
}

btkOStream* btkFileLogStream::OpenOutput()
{
    if (m_file)
        return m_file;
    // The new number is one above the highest in use. The endings are compared as numbers, so
    // app.log.2 and app.log.10 lead to app.log.11, and an ending such as .old is passed over.
    btkString pattern = m_stem;
    pattern.AppendText(".*");
    btkFSList list(m_directory, pattern.Text());
    for (int32_t i = 0; i < list.Count(); i++) {
        btkString name = list.At(i)->GetName();
        const char* dot = std::strrchr(name.Text(), '.');
        int value = 0;
        if (dot && is_decimal(dot + 1) && btkString::ParseInt(dot + 1, &value) && value > m_highest)
            m_highest = value;
    }
    // Raised before the open, so that after a failure the next record tries a new number.
    m_highest++;
    char suffix[24];
    btk_snprintf(suffix, sizeof suffix, ".%d", m_highest);
    btkString path = m_prefix;
    path.AppendText(suffix);
    auto* file = new (std::nothrow) btkFileStream;
    if (!file)
        return nullptr;
    if (!file->Open(path.Text(), BTK_FILE_WRITE | BTK_FILE_CREATE,
                    btkAsciiSerializer::Instance())) {
        delete file;
        return nullptr;
    }
    // Must be set before the header is written: WriteRecord comes back to OpenOutput for those
    // lines and has to find the file open, or the two would call each other without end. The
    // record that caused the opening follows after the header.
    m_file = file;

    // The header: the effective configuration, one 'C' record per line.
    btkString header;
    btkLogState& state = btk_log_state();
    if (state.header_mutex) {
        thrMutexGuard hold(state.header_mutex);
        header = state.header_text;
    }
    const btkLogTime now = btk_log_now();
    const char* p = header.Text() ? header.Text() : "";
    while (*p) {
        const char* end = std::strchr(p, '\n');
        const int32_t length = end ? int32_t(end - p) : int32_t(std::strlen(p));
        WriteRecord(now, 'C', "$generic", "$default", -1, p, length);
        p += length + (end ? 1 : 0);
    }
    return m_file;
}

// ---- sub-streams -----------------------------------------------------------------------

namespace {

// Each thread keeps the sub-stream it released last, so that a thread
// writing one message after another needs no lock to recycle it; the thread's
// end hands it to the shared free list.
struct SpareSubStream {
    btkImplLogSubStream* sub = nullptr;
    ~SpareSubStream()
    {
        if (!sub)
            return;
        btkLogState& state = btk_log_state();
        thrMutexGuard hold(state.tie_mutex);
        sub->SetNextFree(state.free_substreams);
        state.free_substreams = sub;
        sub = nullptr;
    }
};
thread_local SpareSubStream t_spare;

}  // namespace

btkImplLogSubStream::btkImplLogSubStream()
{
    // A message that stays within one chunk can be read by finish() in place, without a copy.
    m_buffer.SetChunkSize(1024, 0);
    m_out = &m_buffer;
    m_serializer = btkAsciiSerializer::Instance();
    m_attached = true;
}

btkImplLogSubStream::~btkImplLogSubStream()
{
    m_attached = false;
    m_out = nullptr;
}

bool btkImplLogSubStream::Begin(btkLogStream* stream, btkImplLogger* logger, btkLogArea* area, int32_t level)
{
    // The message keeps the operation and the time of its opening, not of its release. The
    // references taken on logger and stream last until finish() gives them back; area is a bare
    // pointer and must stay valid until then.
    m_operation = logger->OperationId();
    logger->AddRef();
    stream->AddRef();
    m_logger = logger;
    m_stream = stream;
    m_area = area;
    m_level = level;
    m_created = btk_log_now();
    m_buffer.Reset();
    m_buffer.SetSize(0);
    m_state = 0;
    return true;
}

void btkImplLogSubStream::Print(const char* format, va_list args)
{
    char local[512];
    va_list copy;
    // A va_list can be walked once, so the first attempt uses a copy and args is left for the
    // second. Up to 511 characters fit in local beside the terminator; a longer text takes the
    // heap.
    va_copy(copy, args);
    const int n = btk_vsnprintf(local, sizeof local, format, copy);
    va_end(copy);
    if (n < 0)
        return;
    if (n < int(sizeof local)) {
        m_buffer.sputn(local, n);
    } else {
        char* big = new (std::nothrow) char[size_t(n) + 1];
        if (!big)
            return;
        btk_vsnprintf(big, size_t(n) + 1, format, args);
        m_buffer.sputn(big, n);
        delete[] big;
    }
    m_buffer.sputc('\n');
}

void btkImplLogSubStream::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Print(format, args);
    va_end(args);
}

int32_t btkImplLogSubStream::Release()
{
    const int32_t count = DecRef(this);
    if (count < 1)
        finish();
    return count;
}

void btkImplLogSubStream::finish()
{
    m_buffer.pubsync();
    const int64_t size = m_buffer.Size();
    static const char s_letters[] = " EWIDT";
    // Clamping keeps the index inside the string: level -1 picks the blank, 0 picks E and 4 picks
    // T.
    const int32_t level = m_level < -1 ? -1 : m_level > 4 ? 4 : m_level;
    const char type = s_letters[level + 1];
    const char* area = m_area && m_area->name.Text() ? m_area->name.Text() : "";

    // The collected text in one piece: in place when one chunk holds it.
    char local[2048];
    char* text = local;
    int64_t have = 0;
    char* first_chunk = nullptr;
    int64_t first_offset = 0;
    int64_t first_length = 0;
    if (size > 0 && m_buffer.ChunkAtForRead(0, &first_chunk, &first_offset, &first_length) &&
        first_length >= size) {
        text = first_chunk + first_offset;
        have = size;
    } else if (size >= int64_t(sizeof local)) {
        // Text spread over chunks is copied together, from 2048 bytes on into a heap buffer. If
        // there is no memory, text is null and no record is written, but the references are still
        // given back below.
        text = new (std::nothrow) char[size_t(size) + 1];
    }
    if (text && have == 0) {
        while (have < size) {
            char* chunk = nullptr;
            int64_t offset = 0;
            int64_t length = 0;
            if (!m_buffer.ChunkAtForRead(have, &chunk, &offset, &length) || length <= 0)
                break;
            if (length > size - have)
                length = size - have;
            std::memcpy(text + have, chunk + offset, size_t(length));
            have += length;
        }
    }

    // One lock around the loop keeps the lines of a message together in the file. It is released
    // before the tie mutex is taken below, because that one comes earlier in the lock order.
    m_stream->Lock();
    int64_t at = 0;
    bool first = true;
    while (text && at < have) {
        int64_t end = at;
        // A message of a, line feed, b, line feed gives two records; the closing line feed starts
        // no empty third one. The first carries the time of opening, later ones the time of
        // writing.
        while (end < have && text[end] != '\n')
            end++;
        const btkLogTime time = first ? m_created : btk_log_now();
        m_stream->WriteRecord(time, type, area, m_logger->FullName().Text(), m_operation, text + at, int32_t(end - at));
        first = false;
        at = end + 1;
    }
    m_stream->Unlock();
    if (text != local && text != first_chunk + first_offset)
        delete[] text;

    // The members are cleared and the buffer emptied before the object is offered for reuse, so
    // nothing of the old message reaches the next one.
    btkLogStream* stream = m_stream;
    btkImplLogger* logger = m_logger;
    m_stream = nullptr;
    m_logger = nullptr;
    m_area = nullptr;
    stream->Release();
    logger->Release();
    m_buffer.Reset();
    m_buffer.SetSize(0);

    // Needs no lock, as t_spare belongs to this thread. When the spare is already taken, the
    // sub-stream goes to the shared list, where another thread may pick it up.
    if (!t_spare.sub) {
        t_spare.sub = this;
        return;
    }
    btkLogState& state = btk_log_state();
    thrMutexGuard hold(state.tie_mutex);
    m_next_free = state.free_substreams;
    state.free_substreams = this;
}

btkLoggerOStream* btk_log_open_substream(btkLogStream* stream, btkImplLogger* logger, btkLogArea* area,
                                         int32_t level)
{
    btkLogState& state = btk_log_state();
    if (!stream || stream == state.dummy_stream || !logger)
        return state.dummy_substream;
    btkImplLogSubStream* sub = t_spare.sub;
    // Emptied at once, so that a second message opened before this one is released gets a
    // different object.
    t_spare.sub = nullptr;
    if (!sub) {
        thrMutexGuard hold(state.tie_mutex);
        if ((sub = state.free_substreams))
            state.free_substreams = sub->NextFree();
    }
    if (!sub) {
        sub = new (std::nothrow) btkImplLogSubStream;
        if (!sub)
            return nullptr;
    }
    sub->Begin(stream, logger, area, level);
    // This is the reference the caller gives back; when the count drops to 0, Release runs
    // finish() and the message is written.
    sub->AddRef();
    return sub;
}
