// "#ID-based" message files: their heads, the file table and the reading of
// a file's index lines and text area.
#include "coretools/messages/msg_files.h"

#include "coretools/messages/internal/msg_internal.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_printf.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_name.h"
#include "coretools/paths/qor_search_paths.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/xar.h"

#include <cstring>

namespace {

// Registers message files by the ID in their head and brings their index and texts into memory.
// msg_load_ID_file checks the head, stores the file in the table s_files and goes on to
// msg_read_ID_file, which opens the file again, turns index lines into offsets and reads the text
// area. A record counts as loaded when both its offsets and its texts are set, so failures free
// both. Nothing here takes a lock.
constexpr int32_t TABLE_GROWTH = 8;
constexpr int32_t INDEX_LINE = 10;

msg_file_entry* s_files = nullptr; // xar indexed by file ID

// Reads a number from a blank-padded field of 20 characters: "   42" gives 42. A field without a
// leading number, or one above 0x7FFFFFFF, gives -1, which the caller's range checks refuse. The
// 64-bit value cannot overflow, as the limit is tested after each digit.
int64_t field_number(const char* text)
{
    int32_t i = 0;
    while (i < 20 && text[i] == ' ')
        ++i;
    if (i >= 20 || text[i] < '0' || text[i] > '9')
        return -1;
    int64_t value = 0;
    for (; i < 20 && text[i] >= '0' && text[i] <= '9'; ++i)
        if ((value = value * 10 + (text[i] - '0')) > 0x7FFFFFFF)
            return -1;
    return value;
}

void free_arrays(msg_file_entry* record)
{
    freemem(record->offsets);
    freemem(record->texts);
    // Null pointers mark the record as not loaded, so a later msg_read_ID_file reads the file
    // again.
    record->offsets = nullptr;
    record->texts = nullptr;
}

// Refuses a record whose index or text area do not hold together.
int32_t refuse(msg_file_entry* record, const char* text, int32_t file_id)
{
    dbg_fatal_error_msg("msg_read_ID_file:", text, file_id);
    free_arrays(record);
    // The text checks run after the file was closed, the read errors while it is still open.
    if (dka_is_open(record->file))
        dka_close(record->file);
    return 0;
}

// Every text ends inside the text area and is shorter than a stored text
// may be (a longer one would stop the process when used).
bool texts_sound(const msg_file_entry* record)
{
    // The ends are found once for the whole area, then each message's length is looked up from its
    // offset. The list in ends.at is owned here and freed on every outcome.
    MsgTextEnds ends{};
    bool sound = msg_find_text_ends(record->texts, record->text_size, &ends);
    for (int32_t number = 1; number <= record->count && sound; ++number) {
        const int32_t offset = record->offsets[number];
        if (offset < 0)
            continue;
        const int64_t length = msg_text_length_at(&ends, offset);
        sound = length >= 0 && length < MSG_MAX_TEXT;
    }
    freemem(ends.at);
    return sound;
}

// Outside the UTF-8 mode every message moves from UTF-8 into the native
// code page, into a new area.
bool convert_to_native(msg_file_entry* record, int32_t file_id)
{
    char* area = nullptr;
    int32_t used = 0;
    for (int32_t number = 1; number <= record->count; ++number) {
        const int32_t offset = record->offsets[number];
        if (offset < 0)
            continue;
        const char* text = record->texts + offset;
        // strlen relies on texts_sound having shown that each text ends inside the area.
        const int32_t length = static_cast<int32_t>(std::strlen(text));
        // UTF-8 never has fewer bytes than the same text has UTF-16 units, so length + 1 units are
        // enough.
        char16_t* wide = static_cast<char16_t*>(getmem(sizeof(char16_t) * (static_cast<size_t>(length) + 1)));
        char* native = static_cast<char*>(getmem(static_cast<size_t>(length) * 4 + 1));
        const bool converted = wide != nullptr && native != nullptr &&
                               btk_utf8_to_wide_buf(wide, length + 1, nullptr, text, length) == 0 &&
                               ct_wstostr(native, wide) != nullptr;
        if (!converted)
            dbg_err_crash("msg_read_ID_file", "untranslatable Unicode char, file %d, msg %d. conversion before this point yields %s",
                          file_id, number, "");
        // A text that cannot be converted is kept with its UTF-8 bytes.
        const char* kept = converted ? native : text;
        const int32_t size = static_cast<int32_t>(std::strlen(kept)) + 1;
        char* grown = static_cast<char*>(relocmem(area, static_cast<size_t>(used + size)));
        if (grown != nullptr) {
            area = grown;
            std::memcpy(area + used, kept, static_cast<size_t>(size));
            // Texts are packed in number order, so offsets change: after a first text of 5
            // characters the next one starts at 6.
            record->offsets[number] = used;
            used += size;
        } else {
            record->offsets[number] = -1; // its text is not in the new area
        }
        freemem(wide);
        freemem(native);
    }
    freemem(record->texts);
    // With no message to keep, one byte still makes texts non-null, so the record counts as
    // loaded.
    record->texts = area != nullptr ? area : static_cast<char*>(getmem(1));
    record->text_size = used;
    return true;
}

} // namespace

// The pointer goes into the table, which msg_load_ID_file may move and msg_file_table_reset frees,
// so it must not be kept across those calls. An ID within the table has a record even if no file
// was loaded for it.
msg_file_entry* msg_file_record(int32_t file_id)
{
    if (file_id < 0 || file_id >= xar_count(&s_files))
        return nullptr;
    return &s_files[file_id];
}

int32_t msg_file_table_size()
{
    return xar_count(&s_files);
}

// Frees the arrays and the file of each record before the table that holds their only pointers,
// then leaves an empty table ready for loading.
void msg_file_table_reset()
{
    for (int32_t i = 0; i < xar_count(&s_files); ++i) {
        free_arrays(&s_files[i]);
        dka_dispose(&s_files[i].file);
    }
    xar_free(&s_files);
    s_files = static_cast<msg_file_entry*>(xar_alloc(0, sizeof(msg_file_entry), TABLE_GROWTH));
}

void msg_load_ID_file(const char* list, const char16_t* name)
{
    static const char* const function = "msg_load_ID_file:";
    dka* file = nullptr;
    char head[MSG_HEAD_SIZE + 1] = {};
    int32_t got = 0;
    // The steps depend on each other and stop at the first failure; file is disposed of whichever
    // one failed.
    if (dka_alloc_qor_file(&file) != DKA_OK || dka_parse_wname(file, -1, name, 1, 0, DKA_FOLDER_FILE) != DKA_OK ||
        dka_search_fopen(file, list, "rb", 0) != 0 || dka_read_file(file, MSG_HEAD_SIZE, &got, head) != DKA_OK ||
        got != MSG_HEAD_SIZE) {
        dbg_fatal_error_msg(function, "Can't find, open, and/or read message file %ws", name);
        dka_dispose(&file);
        return;
    }
    head[90] = 0;
    const int64_t count = field_number(head + 10);
    const int64_t text_size = field_number(head + 30);
    const int64_t index_length = field_number(head + 50);
    const int64_t file_id = field_number(head + 70);
    // The fields must describe a file this table can hold, and the file must
    // hold the text area they announce: a damaged head is refused as a
    // version mismatch is, before anything is allocated for it.
    const int64_t file_size = msg_file_size(file);
    // The index takes one byte plus a 10-byte line for each number from 0 to count: 2 messages
    // need 31. A negative file_size skips the length test.
    const bool fields_ok = count >= 0 && count <= MSG_MAX_NUMBER && file_id >= 0 && file_id < MSG_FILE_IDS &&
                           text_size >= 0 && text_size < (1 << 28) && index_length == 1 + INDEX_LINE * (count + 1) &&
                           (file_size < 0 || 90 + index_length + text_size <= file_size);
    if (!fields_ok || !msg_file_version_ok(head + 70)) {
        dbg_fatal_error_msg(function, "Message file %ws and Qornex are different versions.", name);
        dka_dispose(&file);
        return;
    }
    const int32_t id = static_cast<int32_t>(file_id);
    const int32_t size = xar_count(&s_files);
    if (id >= size) {
        // Grows just enough to make id valid: ID 5 in a table of 3 adds 3 records.
        xar_alloc_or_extend(&s_files, id + 1 - size, sizeof(msg_file_entry), TABLE_GROWTH);
        if (run_mode_is(QOR_DEBUG_SEARCH_RUN_MODE))
            console_printf("msg_load_ID_file:: fileID = %d : file-tbl-size = %d : incr = %d\n", id, size,
                           id + 1 - size);
    }
    if (run_mode_is(QOR_DEBUG_SEARCH_RUN_MODE))
        console_printf("msg_load_ID_file:: File with ID %d being loaded\n", id);
    // Taken only after the table has grown, since growing may move the records.
    msg_file_entry* record = &s_files[id];
    if (record->offsets != nullptr && record->texts != nullptr) {
        dbg_fatal_error_msg(function, "The file with ID == [%d] is already loaded\n", id);
        // Without this the read below would find both arrays set and keep the old file's texts
        // under the new count and base.
        free_arrays(record);
    }
    dka_dispose(&record->file);
    // The record owns the file from here on, so this function no longer disposes of it.
    record->file = file;
    record->link = nullptr;
    record->count = static_cast<int32_t>(count);
    // Index values are positions in the file, and base is the one that becomes offset 0: with 2
    // messages, 91 + 31 = 122.
    record->base = 91 + static_cast<int32_t>(index_length);
    record->text_size = static_cast<int32_t>(text_size);
    dka_close(file);
    msg_file_ensure_loaded(id);
}

int32_t msg_read_ID_file(int32_t file_id)
{
    static const char* const function = "msg_read_ID_file";
    const int32_t size = xar_count(&s_files);
    if (file_id < 0 || file_id >= size) {
        if (size == 0)
            dbg_fatal_error_msg(function, "called for file %d on uninitialized message system", file_id);
        else
            dbg_fatal_error_msg(function, "fileID %d is out of initialized range 0 - %d", file_id, size - 1);
        return 0;
    }
    msg_file_entry* record = &s_files[file_id];
    // Makes repeated calls cheap: a loaded file is not opened again.
    if (record->offsets != nullptr && record->texts != nullptr)
        return 1;
    if (record->file == nullptr || dka_fopen_str(record->file, DKA_VERSION_AS_NAMED, "rb") != DKA_OK) {
        dbg_fatal_error_msg(function, "file with ID %d cannot be open", file_id);
        return 0;
    }
    // One entry more than count, so that message numbers index the array directly; entry 0 never
    // holds a message.
    if (record->offsets == nullptr)
        record->offsets = static_cast<int32_t*>(getmem(sizeof(int32_t) * (static_cast<size_t>(record->count) + 1)));
    if (record->texts == nullptr)
        record->texts = static_cast<char*>(getmem(static_cast<size_t>(record->text_size) + 1));
    if (record->offsets == nullptr || record->texts == nullptr)
        return refuse(record, "There is not enough memory for file %d", file_id);
    char line[DKA_NAME_MAX + 1];
    int32_t got = 0;
    // Moves past the head, whose fields msg_load_ID_file has already stored in the record.
    if (dka_read_file(record->file, MSG_HEAD_SIZE, &got, line) != DKA_OK || got != MSG_HEAD_SIZE)
        dbg_fatal_error_msg(function, "Problem with setting position in file %d", file_id);
    for (int32_t number = 0; number <= record->count; ++number) {
        if (dka_fgets(record->file, DKA_NAME_MAX + 1, &got, line) != DKA_OK)
            return refuse(record, "Problem with reading index from file %d", file_id);
        int value = 0;
        // Line 0 lost its first byte to the head and holds no message.
        if (number == 0 || ct_sscanf(line, "%d", &value) != 1) {
            record->offsets[number] = -1;
            continue;
        }
        // Widened first, so that a very low value cannot overflow. With base 122, 130 gives offset
        // 8, while 121 falls before the text area and is stored as -1, no message.
        const int64_t offset = static_cast<int64_t>(value) - record->base;
        if (offset >= record->text_size)
            return refuse(record, "Problem with reading index from file %d", file_id);
        record->offsets[number] = offset < 0 ? -1 : static_cast<int32_t>(offset);
    }
    if (record->text_size > 0 && (dka_read_file(record->file, record->text_size, &got, record->texts) != DKA_OK ||
                                  got != record->text_size))
        return refuse(record, "Problem with reading text from file %d", file_id);
    dka_close(record->file);
    // Must come before the conversion, which trusts the offsets and terminators.
    if (!texts_sound(record))
        return refuse(record, "Problem with reading text from file %d", file_id);
    if (!btk_unicode_enabled()) {
        convert_to_native(record, file_id);
        // Checked again because conversion can lengthen a text and has replaced both area and
        // offsets.
        if (!texts_sound(record))
            return refuse(record, "Problem with reading text from file %d", file_id);
    }
    return 1;
}

int32_t msg_file_ensure_loaded(int32_t file_id)
{
    return msg_read_ID_file(file_id);
}
