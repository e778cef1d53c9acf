// The stream conversion engine: settling, the converting read through the
// 1025-unit pivot with file offsets, held output, converting writes and
// positions under conversion.
#include "zarevud/baselib/btk_textstream.h"

#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_rtl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Converts text between a file's encoding and the process encoding on top of a byte channel. The
// first read or write settles the encoding, and two converters are opened only when bytes have to
// change. Reads pass from the channel through the carry buffer, the pivot of UTF-16 units and
// ConvertUnit to the caller, and output that does not fit waits in the held buffer. Writes go
// through a pivot on the stack and keep back a character cut at the end of a call. Both directions
// share the channel's position, so a change between reading and writing on a converting stream
// first returns the file to the logical position.
constexpr unsigned char k_cipher_signature[4] = {0x1D, 0x9F, 0xA5, 0xA6};
// Result of the conversion calls that ran out of output room. Callers take it as "more to come"
// and call again, unlike other nonzero results.
constexpr int32_t k_status_full = 68;

// The cache starts at -1 for "not asked yet" and then holds 0 or 1, so a later change of the
// environment is not noticed. Only the presence of the variable counts: an empty value also gives
// true.
bool env_set_once(const char* name, int8_t* cache)
{
    if (*cache < 0)
        *cache = std::getenv(name) != nullptr ? 1 : 0;
    return *cache == 1;
}

bool always_transcode()
{
    static int8_t s_cache = -1;
    return env_set_once("DKA_ALWAYS_TRANSCODE", &s_cache);
}

// In Unicode mode the process works in row 1, UTF-8; otherwise in the legacy charset of the
// language. Settle compares a stream's encoding with this row to decide whether converters are
// needed.
int32_t process_row()
{
    return btk_unicode_enabled() ? 1 : btk_lang_legacy_charset(0);
}

// Bytes a UTF-8 lead byte asks for (1 for anything else).
int32_t utf8_length(unsigned char lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The bytes at the end of a UTF-8 text that start an incomplete character.
int32_t utf8_incomplete_tail(const char* text, int32_t length)
{
    // Walks back over at most three continuation bytes to the lead byte, since an incomplete
    // character has three bytes at most. For E2 82 at the end, the lead is found at back 2 and
    // asks for 3, so the result is 2; for E2 82 AC back is 3, nothing is missing and the result is
    // 0.
    for (int32_t back = 1; back <= 3 && back <= length; ++back) {
        auto byte = static_cast<unsigned char>(text[length - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // continuation byte
        return byte >= 0xC0 && utf8_length(byte) > back ? back : 0;
    }
    return 0;
}

} // namespace

// The buffer must hold count bytes, as the terminating zero goes after the bytes kept. A failure
// of the read is returned only when no byte was kept, so a last line without '\n' still gives 0.
int32_t btkByteChannel::ReadLine(char* buffer, int32_t count, int32_t* got)
{
    *got = 0;
    if (count <= 1) {
        if (count == 1)
            buffer[0] = 0;
        return 0;
    }
    int32_t read = 0;
    int32_t status = ReadBytes(buffer, count - 1, &read);
    int32_t keep = read;
    for (int32_t i = 0; i < read; ++i) {
        if (buffer[i] == '\n') {
            keep = i + 1;
            break;
        }
    }
    // Gives back what was read past the line. If 80 bytes were read from offset 0 and '\n' is at
    // index 9, keep is 10 and the seek goes to 80 - 70 = 10, where the next line starts.
    if (keep < read) {
        int32_t position = 0;
        int32_t sought = Tell(&position);
        if (sought == 0)
            sought = Seek(position - (read - keep));
        if (sought != 0)
            return sought;
    }
    buffer[keep] = 0;
    *got = keep;
    return keep > 0 ? 0 : status;
}

void btkByteChannel::Report(int32_t, const char*, const char*)
{
}

// Turns the symbolic codes into a charset row; a code without a case of its own is taken as a row
// already. BTK_ENC_UNKNOWN and BTK_ENC_RAW also pass unchanged, so Settle deals with them before
// it calls this.
int32_t btk_stream_charset_row(int32_t encoding)
{
    switch (encoding) {
    case BTK_ENC_PROCESS:
        return process_row();
    case BTK_ENC_LEGACY:
        return btk_lang_legacy_charset(0);
    case 0:
        return btk_lang_native_charset(0);
    default:
        return encoding;
    }
}

int32_t btk_stream_write_unicode()
{
    static int8_t s_cache = -1;
    return btk_unicode_enabled() || env_set_once("DKA_WRITE_UNICODE", &s_cache) ? 1 : 0;
}

btkTextStream::btkTextStream(btkByteChannel* channel, int32_t requested, int32_t option, bool raw_default)
    : m_channel(channel), m_requested(requested), m_option(option != 0 ? option : BTK_STREAM_DEFAULT_OPTION),
      m_raw_default(raw_default)
{
}

// Does not write a character held from the last Write and does not close the channel, so
// FlushPending has to be called before the stream is destroyed.
btkTextStream::~btkTextStream()
{
    btk_ucnv_close(&m_file_cnv);
    btk_ucnv_close(&m_internal_cnv);
    btk_free(m_pivot);
    btk_free(m_offsets);
}

// Decides once; later calls return 0 and change nothing. Raw is tested first, so a raw stream gets
// neither signature nor mark detection. In reading, a byte-order mark found in the first bytes
// wins over the requested encoding.
int32_t btkTextStream::Settle(bool reading, const char* first, int32_t count)
{
    if (m_settled)
        return 0;
    m_settled = true;
    if (m_requested == BTK_ENC_RAW || (m_requested == BTK_ENC_UNKNOWN && m_raw_default)) {
        m_encoding = BTK_ENC_RAW;
        return 0;
    }
    if (reading) {
        if (first != nullptr && count >= 4 && std::memcmp(first, k_cipher_signature, 4) == 0) {
            // Its content is read raw by the cipher copy.
            m_enciphered = true;
            m_encoding = BTK_ENC_UNKNOWN;
            return 0;
        }
        int32_t kind = 0;
        size_t mark = first != nullptr && count > 0 ? btk_detect_bom(&kind, first, static_cast<size_t>(count)) : 0;
        if (mark > 0) {
            m_encoding = kind;
            m_bom_length = static_cast<int32_t>(mark);
        } else {
            m_encoding = btk_stream_charset_row(m_requested == BTK_ENC_UNKNOWN ? BTK_ENC_LEGACY : m_requested);
        }
    } else {
        // An undecided new file becomes UTF-8 when Unicode output is on, else legacy. Rows 1 to 5
        // are the Unicode encodings and get a mark; its length is noted here, but the bytes go out
        // with the first write, so settling alone does not change the file.
        if (m_requested == BTK_ENC_UNKNOWN)
            m_encoding = btk_stream_write_unicode() ? 1 : btk_stream_charset_row(BTK_ENC_LEGACY);
        else
            m_encoding = btk_stream_charset_row(m_requested);
        if (m_encoding >= 1 && m_encoding <= 5) {
            char mark[8];
            m_bom_length = static_cast<int32_t>(btk_write_bom(mark, sizeof mark, m_encoding));
            m_pending_bom = m_bom_length;
        }
    }
    // Without converters Converts() is false, and reads and writes pass bytes through unchanged.
    // DKA_ALWAYS_TRANSCODE opens them even when both sides use the same row.
    if (m_encoding == process_row() && !always_transcode())
        return 0;
    // Both converters must be open or neither: Converts() looks at the file converter alone, while
    // ConvertUnit and WriteConverted also use the internal one.
    if (btk_ucnv_open(&m_file_cnv, m_encoding, m_option) != 0 ||
        btk_ucnv_open(&m_internal_cnv, process_row(), m_option) != 0) {
        btk_ucnv_close(&m_file_cnv);
        btk_ucnv_close(&m_internal_cnv);
        return 371;
    }
    m_utf8_out = process_row() == BTK_ROW_UTF8;
    return 0;
}

// Reads the start of the file and then returns to the noted position. An empty file stays
// unsettled here, so the first Write settles it as a new file and puts the mark in front.
int32_t btkTextStream::SettleForAppend()
{
    if (m_settled)
        return 0;
    int32_t position = 0;
    int32_t status = m_channel->Tell(&position);
    if (status == 0)
        status = m_channel->Seek(0);
    if (status != 0)
        return status;
    char probe[4];
    int32_t got = 0;
    status = ReadProbe(probe, &got);
    if (status != 0)
        return status;
    if (got > 0) {
        status = Settle(true, probe, got); // an existing file keeps its encoding and mark
        m_pending_bom = 0;
        if (status != 0)
            return status;
    }
    return m_channel->Seek(position);
}

int32_t btkTextStream::MakeRaw()
{
    if (!m_settled) {
        m_requested = BTK_ENC_RAW;
        return 0;
    }
    return m_encoding == BTK_ENC_RAW ? 0 : 8;
}

int32_t btkTextStream::SwitchToRaw()
{
    int32_t position = 0;
    // Noted before anything is torn down. While a converting stream reads, the channel stands
    // beyond the text delivered so far, so the file has to be moved back; in idle or write access
    // the channel's own position is already right.
    const bool realign = m_settled && Converts() && m_access != BTK_STREAM_IDLE && m_access != BTK_STREAM_WRITE;
    int32_t status = FlushPending();
    // Must come before the converters and the offsets are released, because GetPosition takes its
    // answer from them.
    if (realign && status == 0)
        status = GetPosition(&position);
    btk_ucnv_close(&m_file_cnv);
    btk_ucnv_close(&m_internal_cnv);
    btk_free(m_pivot);
    btk_free(m_offsets);
    m_pivot = nullptr;
    m_offsets = nullptr;
    m_pivot_read = m_pivot_end = 0;
    m_carry_count = 0;
    m_held_read = m_held_end = 0;
    m_at_end = false;
    m_settled = true;
    m_encoding = BTK_ENC_RAW;
    m_requested = BTK_ENC_RAW;
    m_access = BTK_STREAM_IDLE;
    if (realign && status == 0)
        status = m_channel->Seek(position);
    return status;
}

// End of file is turned into 0, so that a file shorter than four bytes can still be settled; the
// number of bytes read is in *got.
int32_t btkTextStream::ReadProbe(char* probe, int32_t* got)
{
    int32_t status = m_channel->ReadBytes(probe, 4, got);
    return status == 5 ? 0 : status;
}

int32_t btkTextStream::ProbeAndSettle()
{
    int32_t noted = 0;
    int32_t status = m_channel->Tell(&noted);
    if (status != 0)
        return status;
    char probe[4];
    int32_t got = 0;
    status = ReadProbe(probe, &got);
    if (status != 0)
        return status;
    status = Settle(true, probe, got);
    if (status != 0)
        return status;
    // Reading starts after the mark (after the signature of an enciphered
    // file, whose content the cipher copy reads next); the probe is read again.
    m_carry_count = 0;
    // The offset kept for conversion and the channel's position must agree from here on, since
    // Refill counts onward from this value. A UTF-8 mark at offset 0 gives 3, so the three mark
    // bytes are not delivered as text.
    m_next_offset = noted + (m_enciphered ? static_cast<int32_t>(sizeof k_cipher_signature) : m_bom_length);
    return m_channel->Seek(m_next_offset);
}

// Returns 1 when the access is already the wanted one, else 0. Changing between block and line
// reads leaves pivot, carry and held output in place, so no converted text is lost between the
// two.
int32_t btkTextStream::SetAccess(int32_t mode)
{
    if (m_access == mode)
        return 1;
    bool leaving_write = m_access == BTK_STREAM_WRITE;
    bool entering_write = mode == BTK_STREAM_WRITE;
    if (Converts() && m_settled && m_access != BTK_STREAM_IDLE && (leaving_write || entering_write)) {
        // Re-align the file with the logical position.
        FlushPending();
        int32_t position = 0;
        if (GetPosition(&position) == 0) {
            // ResetConversion drops the text read ahead, so the position has to be taken before
            // it; the seek then puts the channel where the caller believes it is.
            ResetConversion(position);
            m_channel->Seek(position);
        }
    }
    // Writing uses its own pivot in WriteConverted, so the read buffers are released. The indexes
    // go to 0 with them, because GetPosition and ReadConverting would otherwise index freed
    // memory; ReadConverting allocates again when needed.
    if (entering_write) {
        btk_free(m_pivot);
        btk_free(m_offsets);
        m_pivot = nullptr;
        m_offsets = nullptr;
        m_pivot_read = m_pivot_end = 0;
    }
    m_access = mode;
    return 0;
}

// Does not move the channel: a caller that gives a position seeks there itself. A stream that does
// not convert has nothing to reset and gives 0; 10 means that the current position could not be
// found.
int32_t btkTextStream::ResetConversion(int32_t position)
{
    if (!m_settled || !Converts())
        return 0;
    FlushPending();
    // The current position depends on the pivot and the converter's pending bytes, so it is worked
    // out before they are cleared.
    if (position < 0 && GetPosition(&position) != 0)
        return 10;
    btk_ucnv_reset(m_file_cnv);
    btk_ucnv_reset(m_internal_cnv);
    m_lead_in_converter = false;
    m_carry_count = 0;
    m_pivot_read = m_pivot_end = 0;
    m_held_read = m_held_end = 0;
    m_at_end = false;
    m_next_offset = position;
    m_access = BTK_STREAM_IDLE;
    return 0;
}

int32_t btkTextStream::GetPosition(int32_t* position)
{
    if (position == nullptr)
        return 9;
    if (m_settled && Converts() && m_access != BTK_STREAM_WRITE && m_access != BTK_STREAM_IDLE) {
        // With units left in the pivot, the position is the file offset of the next one. With an
        // empty pivot it is the end of the input minus what is still undelivered: offset 100 with
        // 3 carried bytes and 1 byte in the converter gives 96.
        if (m_pivot_read < m_pivot_end) {
            *position = m_offsets[m_pivot_read];
        } else {
            // Bytes inside the converter are not delivered yet.
            *position = m_next_offset - m_carry_count - btk_ucnv_to_unicode_pending(m_file_cnv);
        }
        return 0;
    }
    return m_channel->Tell(position);
}

int32_t btkTextStream::SetPosition(int32_t position)
{
    if (position < 0)
        return 9;
    if (position == 0 && m_bom_length > 0)
        position = m_bom_length; // not counting the mark
    // Needs the old state, so it runs before the seek: a character held from a write is flushed at
    // the old place in the file and not at the new one.
    ResetConversion(position);
    m_held_read = m_held_end = 0;
    // ResetConversion returns early for a stream without conversion, so the read access of such a
    // stream is ended here.
    if (m_access != BTK_STREAM_WRITE)
        m_access = BTK_STREAM_IDLE;
    return m_channel->Seek(position);
}

// Called when the pivot is used up, because it fills the pivot from the start again. Sets *end
// when neither the channel, the carry nor the converter has anything left; a pass that gives no
// units but does not set *end makes the caller try again.
int32_t btkTextStream::Refill(bool* end)
{
    *end = false;
    if (m_at_end && m_carry_count == 0) {
        *end = true;
        return 5;
    }
    int32_t got = 0;
    int32_t status = 0;
    if (!m_at_end) {
        status = m_channel->ReadBytes(m_carry + m_carry_count, BTK_STREAM_PIVOT_UNITS - m_carry_count, &got);
        // A failed read with nothing waiting is returned as it is. If the converter or the carry
        // still holds bytes, the failure is treated as the end of the input, so that those bytes
        // are converted first.
        if (status != 0 && status != 5 && got == 0) {
            if (btk_ucnv_to_unicode_pending(m_file_cnv) == 0 && m_carry_count == 0)
                return status;
            // What the converter holds is flushed as the end of the input.
            m_channel->Report(0, "dka_read_and_convert", "partial chars at end of input?");
            got = 0;
        }
        if (status == 5 || got == 0)
            m_at_end = true;
    }
    // m_next_offset is the file offset just past the carried bytes.
    m_next_offset += got;
    // Offset of the first byte in the carry buffer. With m_next_offset at 100, 2 bytes carried and
    // 50 read, m_next_offset becomes 150 and this is 98.
    int32_t carry_offset = m_next_offset - m_carry_count - got;
    int32_t pending = btk_ucnv_to_unicode_pending(m_file_cnv);
    const char* source = m_carry;
    const char* source_end = m_carry + m_carry_count + got;
    UChar* target = m_pivot;
    static_assert(sizeof(UChar) == sizeof(char16_t));
    // The last argument tells the converter that no input follows, so at the end of the file it
    // also deals with an incomplete character it still holds.
    int32_t result = btk_ucnv_to_unicode(m_file_cnv, &target, m_pivot + BTK_STREAM_PIVOT_UNITS, &source, source_end,
                                         m_offsets, m_at_end);
    (void)result; // conversion errors do not stop a read; a full pivot carries the rest
    m_pivot_read = 0;
    m_pivot_end = static_cast<int32_t>(target - m_pivot);
    // The converter gives offsets relative to this call's input; they become file offsets here. A
    // negative one belongs to a character begun in an earlier call, whose bytes lie before the
    // carry: with carry_offset 98 and 1 pending byte the unit gets 97.
    for (int32_t i = 0; i < m_pivot_end; ++i)
        m_offsets[i] = m_offsets[i] < 0 ? carry_offset - pending : carry_offset + m_offsets[i];
    m_carry_count = static_cast<int32_t>(source_end - source);
    // Input that the full pivot left unconverted moves to the front for the next pass; the two
    // areas may overlap, hence memmove.
    std::memmove(m_carry, source, static_cast<size_t>(m_carry_count));
    if (m_pivot_end == 0 && m_at_end && m_carry_count == 0 && result != k_status_full)
        *end = btk_ucnv_to_unicode_pending(m_file_cnv) == 0;
    return 0;
}

// Returns the number of bytes written to the 16-byte buffer, which may be 0.
int32_t btkTextStream::ConvertUnit(UChar unit, char* bytes)
{
    // UTF-8 output of a unit outside the surrogates is encoded here; pairs
    // and lone surrogates go through the converter, which pairs them.
    const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
    if (m_utf8_out && !surrogate && !m_lead_in_converter) {
        if (unit < 0x80) {
            bytes[0] = static_cast<char>(unit);
            return 1;
        }
        if (unit < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | (unit >> 6));
            bytes[1] = static_cast<char>(0x80 | (unit & 0x3F));
            return 2;
        }
        // Three-byte form: U+20AC gives E2 82 AC, from 0x20AC >> 12 = 2, the middle six bits 0x02
        // and the low six bits 0x2C.
        bytes[0] = static_cast<char>(0xE0 | (unit >> 12));
        bytes[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (unit & 0x3F));
        return 3;
    }
    char* target = bytes;
    const UChar* source = &unit;
    (void)btk_ucnv_from_unicode(m_internal_cnv, &target, bytes + 16, &source, source + 1, false);
    const int32_t count = static_cast<int32_t>(target - bytes);
    // A lead surrogate that gave no bytes is waiting in the converter. While this is set, the next
    // unit also goes through the converter, even an ASCII one, because encoding it directly would
    // put it ahead of the waiting surrogate.
    m_lead_in_converter = unit >= 0xD800 && unit <= 0xDBFF && count == 0;
    return count;
}

// Serves the held bytes first, then the pivot, and refills when both are empty, which keeps the
// text in order. A line ends after '\n' or a zero character. The caller leaves room for the
// terminating zero, as none is written here.
int32_t btkTextStream::ReadConverting(char* buffer, int32_t room, int32_t* got, bool line)
{
    if (m_pivot == nullptr) {
        m_pivot = static_cast<UChar*>(btk_malloc(sizeof(UChar) * BTK_STREAM_PIVOT_UNITS));
        m_offsets = static_cast<int32_t*>(btk_malloc(sizeof(int32_t) * BTK_STREAM_PIVOT_UNITS));
        if (m_pivot == nullptr || m_offsets == nullptr)
            return 6;
    }
    int32_t delivered = 0;
    int32_t status = 0;
    bool done = false;
    while (!done && delivered < room) {
        while (m_held_read < m_held_end && delivered < room) {
            char c = m_held[m_held_read++];
            buffer[delivered++] = c;
            if (line && (c == '\n' || c == 0)) {
                done = true;
                break;
            }
        }
        if (m_held_read == m_held_end)
            m_held_read = m_held_end = 0;
        while (!done && delivered < room && m_pivot_read < m_pivot_end) {
            if (m_utf8_out && !m_lead_in_converter) {
                // A run of ASCII units goes straight to the caller.
                const UChar* units = m_pivot + m_pivot_read;
                const int32_t limit = std::min(m_pivot_end - m_pivot_read, room - delivered);
                int32_t run = 0;
                while (run < limit && units[run] < 0x80) {
                    const char c = static_cast<char>(units[run++]);
                    buffer[delivered++] = c;
                    if (line && (c == '\n' || c == 0)) {
                        done = true;
                        break;
                    }
                }
                // The run is taken off the pivot before the loop may be left, so that GetPosition
                // and the next read go on after it.
                m_pivot_read += run;
                if (done || delivered >= room || m_pivot_read >= m_pivot_end)
                    break;
            }
            UChar unit = m_pivot[m_pivot_read];
            char bytes[16];
            ++m_pivot_read;
            int32_t count = ConvertUnit(unit, bytes);
            int32_t fits = room - delivered;
            // With one byte of room and a three-byte character, a block read takes the first byte
            // and holds two, while a line read holds all three and ends here. The next call starts
            // with the held bytes.
            if (count > fits) {
                // A line never ends in part of a character; a block takes what fits.
                int32_t taken = line ? 0 : fits;
                std::memcpy(buffer + delivered, bytes, static_cast<size_t>(taken));
                delivered += taken;
                std::memcpy(m_held, bytes + taken, static_cast<size_t>(count - taken));
                m_held_read = 0;
                m_held_end = count - taken;
                done = true;
                break;
            }
            std::memcpy(buffer + delivered, bytes, static_cast<size_t>(count));
            delivered += count;
            if (line && (unit == u'\n' || unit == 0))
                done = true;
        }
        if (done || delivered >= room)
            break;
        bool end = false;
        status = Refill(&end);
        if (status != 0 && status != 5) {
            char text[48];
            std::snprintf(text, sizeof text, "unexpected result %d", status);
            m_channel->Report(0, "dka_read_and_convert", text);
        }
        if (end || (status != 0 && status != 5))
            break;
    }
    *got = delivered;
    // Output held because not even one character fitted is no end of file.
    if (delivered > 0 || m_held_read < m_held_end)
        return 0;
    // Nothing was delivered and nothing is held: a clean end becomes 5, and a failure of the
    // channel is passed on.
    return status == 0 ? 5 : status;
}

int32_t btkTextStream::ReadPlain(char* buffer, int32_t count, int32_t* got, bool line)
{
    if (!line) {
        int32_t status = m_channel->ReadBytes(buffer, count, got);
        return status == 5 && *got > 0 ? 0 : status;
    }
    int32_t status = m_channel->ReadLine(buffer, count, got);
    // Only a full buffer can have cut a character, and in Unicode mode the bytes are UTF-8, so the
    // tail is checked then.
    if (*got == count - 1 && btk_unicode_enabled()) {
        // Never split a character: the cut bytes are read again next time.
        int32_t cut = utf8_incomplete_tail(buffer, *got);
        if (cut > 0) {
            int32_t position = 0;
            if (m_channel->Tell(&position) == 0)
                m_channel->Seek(position - cut);
            *got -= cut;
            buffer[*got] = 0;
            // The buffer is too small for even one character: with count 3 only two bytes of a
            // three-byte character fit, both are cut and 11 is returned, since an empty result
            // with 0 would let the caller loop without progress.
            if (*got == 0)
                return 11;
        }
    }
    return status == 5 && *got > 0 ? 0 : status;
}

// Settles the stream on the first call, then reads through the converters or directly from the
// channel. A line read with room for the zero alone returns an empty string before the file is
// touched.
int32_t btkTextStream::Read(char* buffer, int32_t count, int32_t* got, char stop)
{
    int32_t ignored = 0;
    if (got == nullptr)
        got = &ignored;
    *got = 0;
    bool line = stop == '\n';
    if (count <= 0)
        return 0;
    if (line && count == 1) {
        buffer[0] = 0;
        return 0;
    }
    if (!m_settled) {
        int32_t status = ProbeAndSettle();
        if (status != 0)
            return status;
        if (m_enciphered)
            return 5; // the read that finds the signature ends; the content follows raw
    }
    const int32_t mode = line ? BTK_STREAM_READ_LINES : BTK_STREAM_READ_BLOCKS;
    if (m_access != mode)
        SetAccess(mode);
    if (!Converts())
        return ReadPlain(buffer, count, got, line);
    int32_t status = ReadConverting(buffer, line ? count - 1 : count, got, line);
    if (line)
        buffer[*got] = 0;
    return status;
}

int32_t btkTextStream::Write(const char* bytes, int32_t count)
{
    if (count <= 0)
        return 0;
    if (!m_settled) {
        int32_t status = Settle(false, nullptr, 0);
        if (status != 0)
            return status;
    }
    SetAccess(BTK_STREAM_WRITE);
    if (!Converts()) {
        // A stream whose encoding equals the process encoding still needs its mark, which goes out
        // once, before the first bytes.
        if (m_pending_bom > 0) {
            char mark[8];
            const auto length = static_cast<int32_t>(btk_write_bom(mark, sizeof mark, m_encoding));
            m_pending_bom = 0;
            int32_t status = m_channel->WriteBytes(mark, length);
            if (status != 0)
                return status;
        }
        return m_channel->WriteBytes(bytes, count);
    }
    if (m_utf8_out) {
        // A character cut at the end of one write is completed by the next.
        if (m_write_held_count > 0) {
            // Completes the held character from the start of the new bytes. With E2 held and 82 AC
            // arriving, need is 3, both bytes are taken and the whole character is written. If the
            // input ends first, it stays held; if another kind of byte comes first, the held part
            // is written as it is.
            const int32_t need = utf8_length(static_cast<unsigned char>(m_write_held[0]));
            int32_t taken = 0;
            while (m_write_held_count < need && taken < count &&
                   (static_cast<unsigned char>(bytes[taken]) & 0xC0) == 0x80)
                m_write_held[m_write_held_count++] = bytes[taken++];
            if (m_write_held_count < need && taken == count)
                return 0;
            int32_t status = FlushPending();
            if (status != 0)
                return status;
            bytes += taken;
            count -= taken;
        }
        const int32_t tail = utf8_incomplete_tail(bytes, count);
        count -= tail;
        std::memcpy(m_write_held, bytes + count, static_cast<size_t>(tail));
        m_write_held_count = tail;
        if (count == 0)
            return 0;
    }
    return WriteConverted(bytes, count);
}

int32_t btkTextStream::FlushPending()
{
    if (m_write_held_count == 0)
        return 0;
    // Converted as it stands: the character stays incomplete.
    char held[sizeof m_write_held];
    const int32_t count = m_write_held_count;
    std::memcpy(held, m_write_held, static_cast<size_t>(count));
    // Cleared before the write, so a failed write does not send the same bytes again, and a second
    // call, as from SetAccess followed by ResetConversion, finds nothing to do.
    m_write_held_count = 0;
    return Converts() ? WriteConverted(held, count) : m_channel->WriteBytes(held, count);
}

// Converts one self-contained run: the caller passes whole characters, or a cut one that is to be
// written as it stands. The output buffer is written and reused until the source and the pivot are
// both used up.
int32_t btkTextStream::WriteConverted(const char* bytes, int32_t count)
{
    char out[BTK_STREAM_PIVOT_UNITS];
    int32_t used = 0;
    if (m_pending_bom > 0) {
        // The mark takes the first bytes of the output buffer, so it reaches the channel in the
        // same write as the first text.
        used = static_cast<int32_t>(btk_write_bom(out, sizeof out, m_encoding));
        m_pending_bom = 0;
    }
    UChar pivot[BTK_STREAM_PIVOT_UNITS];
    UChar* pivot_source = pivot;
    UChar* pivot_target = pivot;
    const char* source = bytes;
    const char* source_end = bytes + count;
    bool first = true;
    for (;;) {
        char* target = out + used;
        int32_t result = btk_ucnv_convert_pivot(m_file_cnv, &target, out + sizeof out, m_internal_cnv, &source,
                                                source_end, pivot, &pivot_source, &pivot_target,
                                                pivot + BTK_STREAM_PIVOT_UNITS, first, true, false);
        first = false;
        // A conversion error is reported as a note and the bytes produced so far are still
        // written.
        if (result != 0 && result != k_status_full) {
            char text[32];
            std::snprintf(text, sizeof text, "uerr = %d", result);
            m_channel->Report(1, "dka_write_file", text);
        }
        int32_t produced = static_cast<int32_t>(target - out);
        // A pass without output ends the call with 9; without this test, a converter that makes no
        // progress would keep the loop running forever.
        if (produced == 0)
            return 9;
        int32_t status = m_channel->WriteBytes(out, produced);
        if (status != 0)
            return status;
        used = 0;
        // Units may remain in the pivot after the source is used up, so both are checked before
        // the run counts as finished.
        if (result != k_status_full && source >= source_end && pivot_source >= pivot_target)
            return 0;
    }
}
