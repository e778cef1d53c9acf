// Reading, writing and positions of open file objects: every read and
// write goes through the stream's conversion engine, which reaches the
// bytes through the location kind's stream methods. Also the convenience
// operations: formatted print and scan, wide line reads, whole-file reads.
#include "coretools/files/dka_io.h"

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_lang.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_printf.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/internal/dka_internal.h"
#include "coretools/files/internal/dka_stream_engine.h"
#include "zarevud/baselib/btk_textstream.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/memmgr.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

// Longest piece of a line that dka_fscanf takes in one call.
constexpr int32_t SCAN_LINE_SIZE = 260;
// Largest single read of read_whole, and the least its buffer grows by unless the limit cuts that
// short.
constexpr int32_t WHOLE_FILE_BLOCK = 4096;

// A live record that is not a directory (checked inline: reads are hot).
inline bool live_file(const dka* object)
{
    // The marker is compared after the null test and before the type, so a record without it is
    // not looked at further.
    return object != nullptr && object->marker == DKA_MARKER && object->obj_type != DKA_TYPE_DIR;
}

// 11 for an invalid object or a directory, 10 when not open or streamless;
// else 0 and the engine.
int32_t open_text(dka* object, btkTextStream** text)
{
    if (!live_file(object))
        return DKA_INVALID;
    if (!(object->flags & DKA_F_OPEN))
        return DKA_NOT_OPEN;
    *text = dka_stream_text(object);
    // A stream without an engine counts as not open, so callers can use the engine without a test
    // of their own.
    return *text != nullptr ? DKA_OK : DKA_NOT_OPEN;
}

// The operation is passed as the result argument and so has finished before the body runs. The
// stream is therefore brought in line with the engine after it, on failure as well.
int32_t synced(dka* object, int32_t result)
{
    dka_stream_sync(object->stream);
    return result;
}

// The growing line buffer of dka_fgetws (main thread).
char* s_wide_line = nullptr;
// The buffer grows and is not shrunk or freed here. Its content lasts until the next line read, so
// dka_fgetws converts each piece before reading another.
int32_t s_wide_line_size = 0;

char* wide_line_buffer(int32_t size)
{
    if (size > s_wide_line_size) {
        // The old pointer and size are replaced only after success, so a failed growth leaves the
        // smaller buffer usable.
        char* grown = static_cast<char*>(relocmem(s_wide_line, static_cast<size_t>(size)));
        if (grown == nullptr)
            return nullptr;
        s_wide_line = grown;
        s_wide_line_size = size;
    }
    return s_wide_line;
}

// In a legacy process whose language is Japanese or a custom locale, a
// line read without conversion keeps whole characters only: the cut bytes
// are read again. 11 (the line emptied) when not even one character fits.
int32_t keep_whole_characters(dka* object, char* buffer, int32_t* got)
{
    if (*got <= 0)
        return DKA_OK;
    const int32_t language = lang_get_language();
    if (language != LANG_JAPANESE && !lang_is_custom_locale(language))
        return DKA_OK;
    int32_t whole = 0;
    while (whole < *got) {
        const int32_t length = ct_mbclen(static_cast<unsigned char>(buffer[whole]));
        // A length of zero or less counts as one byte, so the walk always moves on. With 5 bytes
        // of two-byte characters, whole goes 0, 2, 4; 4 + 2 passes 5, so the loop stops with one
        // byte cut.
        if (whole + (length > 0 ? length : 1) > *got)
            break;
        whole += length > 0 ? length : 1;
    }
    const int32_t cut = *got - whole;
    if (cut == 0)
        return DKA_OK;
    int32_t position = 0;
    // The location already stands behind the cut bytes, so it is moved back by their number. At
    // position 105 with 1 byte cut it goes to 104, and the next read starts with the whole
    // character.
    if (dkaloc_call_FLP(object, DkaGetFilePosition, &position) == DKA_OK)
        dkaloc_call_FLPIII(object, DkaFseek, nullptr, position - cut, 0, 0);
    *got = whole;
    // Here whole is less than the count read, so the terminator lands on the first cut byte,
    // inside the buffer.
    buffer[whole] = 0;
    return whole == 0 ? DKA_INVALID : DKA_OK;
}

} // namespace

// ---- Reading ------------------------------------------------------------------------

int32_t dka_read_file_low(dka* object, int32_t count, int32_t* got, char* buffer, char stop)
{
    // Cleared before any check, so the count is 0 after every early return.
    if (got != nullptr)
        *got = 0;
    if (!live_file(object))
        return DKA_INVALID;
    // Asking for nothing succeeds before the open state is looked at, so this also holds for a
    // closed file.
    if (count <= 0)
        return DKA_OK;
    btkTextStream* text = nullptr;
    int32_t result = open_text(object, &text);
    if (result != DKA_OK)
        return result;
    if (buffer == nullptr)
        return DKA_BAD_ARGUMENT;
    int32_t ignored = 0;
    if (got == nullptr)
        got = &ignored;
    result = text->Read(buffer, count, got, stop);
    // A line read that stops at the count can end inside a character. This repair applies to
    // unconverted reads outside Unicode mode; block reads do not pass '\n' and keep their bytes as
    // they came.
    if (result == DKA_OK && stop == '\n' && !btk_unicode_enabled() && !text->Converts())
        result = keep_whole_characters(object, buffer, got);
    // Reads are frequent, so the stream is synced just when it is not settled yet or the engine's
    // access mode has changed.
    if (object->stream->settled == 0 || object->stream->access_mode != static_cast<uint32_t>(text->AccessMode()))
        dka_stream_sync(object->stream);
    return result;
}

int32_t dka_read_file(dka* object, int32_t count, int32_t* got, char* buffer)
{
    return dka_read_file_low(object, count, got, buffer, 0);
}

int32_t dka_fgets(dka* object, int32_t count, int32_t* got, char* buffer)
{
    // The newline is both where the read stops and what allows keep_whole_characters to run.
    return dka_read_file_low(object, count, got, buffer, '\n');
}

size_t dka_fread(void* buffer, size_t element_size, size_t element_count, dka* object)
{
    // Keeps the byte count within 32 bits: with 4-byte elements at most 536870911 may be asked
    // for. Testing the size for zero first also protects the division.
    if (element_size == 0 || element_count == 0 || element_count > INT32_MAX / element_size)
        return 0;
    int32_t got = 0;
    int32_t result = dka_read_file(object, static_cast<int32_t>(element_size * element_count), &got,
                                   static_cast<char*>(buffer));
    // An incomplete last element is not counted: 10 bytes read as 4-byte elements give 2.
    return result == DKA_OK ? static_cast<size_t>(got) / element_size : 0;
}

// Takes one line per call, whatever the format asks for; a format that needs more input does not
// read on into the next line. A longer line is scanned piece by piece over several calls.
int32_t dka_fscanf(dka* object, const char* format, ...)
{
    if (!dka_valid(object) || dka_is_dir(object) || format == nullptr)
        return DKA_INVALID;
    if (!(object->flags & DKA_F_OPEN))
        return DKA_NOT_OPEN;
    char line[SCAN_LINE_SIZE];
    line[0] = 0;
    int32_t got = 0;
    int32_t result = dka_fgets(object, SCAN_LINE_SIZE, &got, line);
    // DKA_EOF is let through, so a last line that arrives together with it is still scanned.
    if (result != DKA_OK && result != DKA_EOF)
        return result;
    va_list args;
    va_start(args, format);
    int scanned = ct_vsscanf(line, format, args);
    va_end(args);
    // The number of values is not returned. With at least one converted, the caller gets the
    // read's result, DKA_OK or DKA_EOF; with none, DKA_FAILED.
    return scanned >= 1 ? result : DKA_FAILED;
}

// Size counts wide units including the terminator. A line is put together from narrow pieces until
// a newline, the end of the file or a full buffer; a longer line continues in the next call.
char16_t* dka_fgetws(char16_t* out, int32_t size, dka* object)
{
    if (out == nullptr || size < 1)
        return nullptr;
    out[0] = 0;
    char* narrow = wide_line_buffer(size);
    if (narrow == nullptr)
        return nullptr;
    int32_t used = 0;
    bool read_any = false;
    // Another round needs room for one unit and the terminator. Multi-byte text gives fewer units
    // than bytes, so one read may not fill the buffer: with size 10, a piece of 9 bytes making 3
    // units leaves 7 for the next read.
    while (size - used >= 2) {
        int32_t got = 0;
        int32_t result = dka_fgets(object, size - used, &got, narrow);
        if (result == DKA_EOF)
            break;
        if (result != DKA_OK) {
            char file[DKA_NAME_MAX * 4] = "";
            dka_get_full_name_str(object, file);
            dbg_err_crash("dka_fgetws", "error %d reading %s", result, file);
            return nullptr;
        }
        // A read that succeeds without bytes would repeat forever.
        if (got == 0)
            break;
        read_any = true;
        ct_strtows(out + used, narrow);
        used += dka_wide_length(out + used);
        // The newline marks the line as complete and stays in the text handed back.
        if (narrow[got - 1] == '\n')
            break;
    }
    // Null means that nothing was read. Pieces read before the end of the file are still returned.
    return read_any ? out : nullptr;
}

namespace {

// The whole read: the file's text and, unless the stream is raw, its
// terminator, in a buffer that never passes limit + 1 bytes.
int32_t read_whole(dka* object, const char* mode, int32_t version_mode, int32_t limit, char** buffer,
                   int32_t* length, int32_t* encoding)
{
    // With the limit below INT32_MAX, limit + 1 still fits the 32-bit length, terminator included.
    if (!dka_valid(object) || dka_is_dir(object) || buffer == nullptr || length == nullptr || limit < 0 ||
        limit >= INT32_MAX)
        return DKA_INVALID;
    *buffer = nullptr;
    *length = 0;
    // The object is opened here, so it must come in closed. Every return after this point closes
    // it again.
    int32_t result = dka_fopen_str(object, version_mode, mode);
    if (result != DKA_OK)
        return result;
    int32_t size = 0;
    const int32_t kind = object->loc_type;
    // These kinds are asked for their size beforehand. For any other, size stays 0 and the buffer
    // grows as data arrives.
    if (kind == DKA_LOC_STD_FS || kind == DKA_LOC_UNC || kind == DKA_LOC_ZIP) {
        int32_t end = 0;
        const int32_t unwound = dka_unwind_file(object);
        const int32_t at_end = unwound == DKA_OK ? dka_get_file_position(object, &end) : unwound;
        // Rewinds even when the move to the end failed, because the read below has to start at the
        // beginning.
        const int32_t rewound = dka_rewind_file(object);
        const int32_t sized = rewound == DKA_OK ? dka_get_file_size(object, &size) : rewound;
        // When both moves work but neither the position nor the size can be given, the number is
        // taken not to fit 32 bits.
        if ((unwound == DKA_OK && at_end != DKA_OK && rewound == DKA_OK && sized != DKA_OK) ||
            (sized == DKA_OK && size > limit)) {
            // Longer than the reader takes (a size past 32 bits is 2 GiB or
            // more): refused before a byte is read.
            dka_close(object);
            return DKA_NO_MEMORY;
        }
        // The size is just a first guess for the buffer. Without a reliable one the loop starts
        // small and grows.
        if (at_end != DKA_OK || sized != DKA_OK)
            size = 0;
    }
    // The sums are 64-bit because doubling a capacity close to the limit would overflow 32 bits.
    const int64_t most = static_cast<int64_t>(limit) + 1;
    // One byte is kept free for the terminator. For size 0 the capacity is 1, so the loop grows it
    // to 4097 before the first read.
    int64_t capacity = static_cast<int64_t>(size) + 1;
    char* data = static_cast<char*>(getmem_null(static_cast<size_t>(capacity)));
    if (data == nullptr) {
        dka_close(object);
        return DKA_NO_MEMORY;
    }
    int64_t used = 0;
    for (;;) {
        // No room is left besides the terminator's byte. A 100-byte file starts with capacity 101,
        // fills it, grows to 4197, and the next read reports the end.
        if (capacity - used - 1 <= 0) {
            int64_t wanted = capacity * 2 > capacity + WHOLE_FILE_BLOCK ? capacity * 2 : capacity + WHOLE_FILE_BLOCK;
            if (wanted > most)
                wanted = most;
            if (wanted <= capacity) {
                // Full at the limit: one more byte makes the file too long.
                char extra = 0;
                int32_t got = 0;
                // Tells a file that just fits from one that is too long. With limit 100, a read of
                // 100 bytes followed by DKA_EOF succeeds, while a 101st byte gives DKA_NO_MEMORY.
                result = dka_read_file(object, 1, &got, &extra);
                if (result == DKA_EOF)
                    break;
                freemem(data);
                dka_close(object);
                return result == DKA_OK ? DKA_NO_MEMORY : result;
            }
            char* grown = static_cast<char*>(relocmem(data, static_cast<size_t>(wanted)));
            if (grown == nullptr) {
                // A failed growth leaves the old block with this function, so it must be freed
                // here.
                freemem(data);
                dka_close(object);
                return DKA_NO_MEMORY;
            }
            data = grown;
            capacity = wanted;
        }
        const int64_t room = capacity - used - 1;
        const int32_t block = room < WHOLE_FILE_BLOCK ? static_cast<int32_t>(room) : WHOLE_FILE_BLOCK;
        int32_t got = 0;
        result = dka_read_file(object, block, &got, data + used);
        // Added before the result is tested, because the last bytes can come together with
        // DKA_EOF.
        used += got;
        if (result == DKA_EOF)
            break;
        if (result != DKA_OK) {
            freemem(data);
            dka_close(object);
            return result;
        }
    }
    // Has to be read before dka_close, which frees the stream.
    const int32_t settled = object->stream->stream_encoding;
    // The reserved byte guarantees room. The terminator is part of the length: 100 bytes of text
    // report 101, 100 raw bytes report 100.
    if (settled != ENC_T_RAW)
        data[used++] = 0;
    dka_close(object);
    *buffer = data;
    *length = static_cast<int32_t>(used);
    if (encoding != nullptr)
        *encoding = settled;
    return DKA_OK;
}

// Lengths are 32-bit: a file of 2 GiB or more is refused.
constexpr int32_t WHOLE_FILE_LIMIT = INT32_MAX - 1;

template <typename Make>
int32_t read_whole_made(Make make, const char* mode, int32_t version_mode, int32_t limit, char** buffer,
                        int32_t* length, int32_t* encoding)
{
    // The path variants differ just in how they make the object, so that step is passed in. When
    // it gives null, read_whole is not reached and the outputs are not written; callers must check
    // the result first.
    dka* object = make();
    if (object == nullptr)
        return DKA_CANNOT_OPEN;
    int32_t result = read_whole(object, mode, version_mode, limit, buffer, length, encoding);
    // read_whole has closed the object by now, whether it succeeded or not, so it can be disposed
    // of.
    dka_dispose(&object);
    return result;
}

// The mode with the regular-file letter added (modes are a few letters).
std::string regular_mode(const char* mode)
{
    std::string guarded = mode != nullptr ? mode : "";
    guarded += DKA_MODE_REGULAR_FILE;
    return guarded;
}

} // namespace

int32_t dka_read_whole_file(dka* object, const char* mode, int32_t version_mode, char** buffer, int32_t* length,
                            int32_t* encoding)
{
    // On success the buffer belongs to the caller. After a failed read it is null.
    return read_whole(object, mode, version_mode, WHOLE_FILE_LIMIT, buffer, length, encoding);
}

int32_t dka_read_whole_file_path(const char* path, const char* mode, int32_t version_mode, char** buffer,
                                 int32_t* length, int32_t* encoding)
{
    return read_whole_made([&] { return path != nullptr ? dka_new_file_from_path(path) : nullptr; }, mode,
                           version_mode, WHOLE_FILE_LIMIT, buffer, length, encoding);
}

int32_t dka_read_whole_file_wpath(const char16_t* path, const char* mode, int32_t version_mode, char** buffer,
                                  int32_t* length, int32_t* encoding)
{
    return read_whole_made([&] { return path != nullptr ? dka_new_file_from_wpath(path) : nullptr; }, mode,
                           version_mode, WHOLE_FILE_LIMIT, buffer, length, encoding);
}

int32_t dka_read_regular_file_path(const char* path, const char* mode, int32_t limit, char** buffer, int32_t* length,
                                   int32_t* encoding)
{
    // Must be tested here: regular_mode would turn a null mode into one that holds just the added
    // letter.
    if (mode == nullptr)
        return DKA_INVALID;
    // The temporary string behind c_str() lives until the end of this whole statement, so the mode
    // stays valid throughout the read.
    return read_whole_made([&] { return path != nullptr ? dka_new_file_from_path(path) : nullptr; },
                           regular_mode(mode).c_str(), DKA_VERSION_AS_NAMED, limit, buffer, length, encoding);
}

int32_t dka_read_regular_file_wpath(const char16_t* path, const char* mode, int32_t limit, char** buffer,
                                    int32_t* length, int32_t* encoding)
{
    if (mode == nullptr)
        return DKA_INVALID;
    return read_whole_made([&] { return path != nullptr ? dka_new_file_from_wpath(path) : nullptr; },
                           regular_mode(mode).c_str(), DKA_VERSION_AS_NAMED, limit, buffer, length, encoding);
}

// ---- Writing -----------------------------------------------------------------------

int32_t dka_write_file(dka* object, int32_t count, const char* bytes)
{
    if (!dka_valid(object) || dka_is_dir(object))
        return DKA_INVALID;
    // Writing nothing succeeds without asking whether the file is open or whether there are bytes.
    if (count <= 0)
        return DKA_OK;
    btkTextStream* text = nullptr;
    int32_t result = open_text(object, &text);
    if (result != DKA_OK)
        return result;
    if (bytes == nullptr)
        return DKA_BAD_ARGUMENT;
    // Asked again for each write, so the stream is told the present state of the mount and not the
    // one at the open.
    dka_stream_set_remote(object, dka_is_remote_mounted(object) != 0);
    return synced(object, text->Write(bytes, count));
}

int32_t dka_fputs(dka* object, const char* text)
{
    btkTextStream* engine = nullptr;
    int32_t result = open_text(object, &engine);
    if (result != DKA_OK)
        return result;
    if (text == nullptr)
        return DKA_BAD_ARGUMENT;
    // Text that needs conversion must pass through the engine. Other text goes straight to the
    // location's own method, and through dka_write_file when the location kind has none.
    if (engine->Converts())
        return dka_write_file(object, static_cast<int32_t>(std::strlen(text)), text);
    result = dkaloc_call_FLP(object, DkaFputs, const_cast<char*>(text));
    return result == DKA_NO_METHOD ? dka_write_file(object, static_cast<int32_t>(std::strlen(text)), text) : result;
}

int32_t dka_vfprintf(dka* object, const char* format, va_list args)
{
    if (!dka_valid(object) || dka_is_dir(object) || format == nullptr)
        return DKA_INVALID;
    if (!(object->flags & DKA_F_OPEN))
        return DKA_NOT_OPEN;
    const char* text = ct_vsprintf(nullptr, format, args);
    if (text == nullptr)
        return DKA_FAILED;
    // The length is taken up to the first zero byte, so a zero produced by %c ends the written
    // text there.
    return dka_write_file(object, static_cast<int32_t>(std::strlen(text)), text);
}

int32_t dka_fprintf(dka* object, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int32_t result = dka_vfprintf(object, format, args);
    va_end(args);
    return result;
}

// ---- Positions and buffering -------------------------------------------------------------

int32_t dka_get_file_position(dka* object, int32_t* position)
{
    btkTextStream* text = nullptr;
    int32_t result = open_text(object, &text);
    if (result != DKA_OK)
        return result;
    if (position == nullptr)
        return DKA_BAD_ARGUMENT;
    return text->GetPosition(position);
}

int32_t dka_set_file_position(dka* object, int32_t position)
{
    btkTextStream* text = nullptr;
    int32_t result = open_text(object, &text);
    if (result != DKA_OK)
        return result;
    if (position < 0)
        return DKA_BAD_ARGUMENT;
    if (position == 0 && text->BomLength() > 0 && run_mode_is(9998))
        dbg_info_msg("dka_set_file_position", "not counting BOM");
    return synced(object, text->SetPosition(position));
}

int32_t dka_rewind_file(dka* object)
{
    btkTextStream* text = nullptr;
    int32_t result = open_text(object, &text);
    if (result != DKA_OK)
        return result;
    if (text->BomLength() > 0)
        return synced(object, text->SetPosition(text->BomLength()));
    text->FlushPending(); // where the writes left off
    result = dkaloc_call_FL(object, DkaRewindFile);
    // The engine's conversion state belongs to the bytes before the move, so it is reset just when
    // the location has really moved.
    if (result == DKA_OK)
        text->ResetConversion(0);
    return synced(object, result);
}

int32_t dka_unwind_file(dka* object)
{
    btkTextStream* text = nullptr;
    int32_t result = open_text(object, &text);
    if (result != DKA_OK)
        return result;
    text->FlushPending(); // where the writes left off
    result = dkaloc_call_FL(object, DkaUnwindFile);
    int32_t position = 0;
    // The end position is known to the location alone, so it is asked for before the engine is
    // reset to it.
    if (result == DKA_OK && dkaloc_call_FLP(object, DkaGetFilePosition, &position) == DKA_OK)
        text->ResetConversion(position);
    return synced(object, result);
}

int32_t dka_flush_file(dka* object)
{
    btkTextStream* text = nullptr;
    int32_t result = open_text(object, &text);
    if (result == DKA_OK)
        result = text->FlushPending();
    return result != DKA_OK ? result : dkaloc_call_FL(object, DkaFlushFile);
}

int32_t dka_set_unbuffered(dka* object)
{
    btkTextStream* text = nullptr;
    int32_t result = open_text(object, &text);
    // A null buffer asks for unbuffered access, as with the C function setbuf.
    return result != DKA_OK ? result : dkaloc_call_FLP(object, DkaSetbuf, nullptr);
}

int32_t dka_setbuf(dka* object, char* buffer)
{
    return dkaloc_call_FLP(object, DkaSetbuf, buffer);
}

// ---- Encodings -----------------------------------------------------------------------------

int32_t dka_put_encode(dka* object, int32_t encoding)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    btkTextStream* text = dka_stream_text(object);
    // Once the engine has settled on an encoding, a change to another would mix two in one file,
    // so just the switch to raw is let through. Before that the choice is free.
    if (text != nullptr && text->Settled()) {
        if (encoding != ENC_T_RAW) {
            dbg_err_crash("dka_put_encode", "can't change encoding in mid-stream");
            return DKA_IN_USE;
        }
        return synced(object, text->SwitchToRaw());
    }
    if (dka_is_dir(object))
        return DKA_BAD_ARGUMENT;
    // Kept on the object, so it also serves an open that comes later.
    object->encoding = encoding;
    if (object->stream != nullptr) {
        // An explicit text encoding overrides the raw default that a "b" mode set on the stream.
        if (encoding != ENC_T_RAW)
            object->stream->raw_default = 0;
        // The existing engine was made for the earlier encoding, so it is made again. Without one,
        // dka_fopen makes it when the file is opened.
        if (object->stream->engine != nullptr)
            return dka_stream_make_engine(object);
    }
    return DKA_OK;
}
