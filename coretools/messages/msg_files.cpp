// The message system's start: the index, the two passes over the files it
// lists, "#compiled" and source files.
#include "coretools/messages/msg_files.h"

#include "coretools/messages/internal/msg_internal.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_flags.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_version.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_dir.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/messages/msg_keytable.h"
#include "coretools/paths/qor_search_paths.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/xar.h"

#include <cstdlib>
#include <cstring>

namespace {

// Starts the message system by reading an index of file names twice. The first pass opens the
// files only to total the table room they need; once the table has been sized, the second pass
// loads the texts. A file's kind is told by its first 92 bytes: compiled files bring ready offsets
// and slots, source files are parsed line by line, and ID-based files go to their own loader.
// Static counters carry the totals from the first pass to the sizing, so the order is fixed. The
// mutex is created once loading is over.
constexpr const char* INDEX_LIST = "CURRENT_DIR,QOR_NDX_DIR,PROJ_LANG_TEXT_DIR,PROJ_TEXT_DIR,USER_TEXT_DIR,"
                                   "CUSTOM_LOCALE_FONT_DIR,QOR_LANG_TEXT_DIR,QOR_TEXT_DIR,MACHINE_LANG_TEXT_DIR,"
                                   "QOR_FONT_DIR";
constexpr const char* COMPILED_LIST = "CURRENT_DIR,PROJ_LANG_TEXT_DIR,PROJ_TEXT_DIR,CUSTOM_LOCALE_FONT_DIR,"
                                      "QOR_LANG_TEXT_DIR,QOR_TEXT_DIR,MACHINE_LANG_TEXT_DIR,MACHINE_TEXT_DIR,"
                                      "QOR_FONT_DIR";
constexpr const char* SOURCE_LIST = "CURRENT_DIR,PROJ_LANG_TEXT_DIR,PROJ_TEXT_DIR,USER_TEXT_DIR,"
                                    "CUSTOM_LOCALE_FONT_DIR,QOR_LANG_TEXT_DIR,QOR_TEXT_DIR,MACHINE_LANG_TEXT_DIR,"
                                    "QOR_FONT_DIR";
// The untranslated lists, chosen by msg_addfile when get_use_translations() is false, leave out
// the LANG directories; the one for source files also has no QOR_FONT_DIR.
constexpr const char* COMPILED_LIST_UNTRANSLATED =
    "CURRENT_DIR,PROJ_TEXT_DIR,CUSTOM_LOCALE_FONT_DIR,QOR_TEXT_DIR,MACHINE_TEXT_DIR,QOR_FONT_DIR";
constexpr const char* SOURCE_LIST_UNTRANSLATED = "CURRENT_DIR,PROJ_TEXT_DIR,USER_TEXT_DIR,CUSTOM_LOCALE_FONT_DIR,"
                                                 "QOR_TEXT_DIR";
constexpr int32_t NAME_GROWTH = 3;
constexpr int32_t SOURCE_READ = 24576;
// One index entry is three int32_t values: the key's offset, the text's offset and the slot. Both
// offsets count char16_t units from the start of the text area.
constexpr int32_t ENTRY_BYTES = 12;
// A compiled file's key table: at most this many slots per entry, plus a
// floor that any small file may ask for.
constexpr int64_t SLOTS_PER_ENTRY = 64;
constexpr int64_t TABLE_ROOM = 4096;

// Filled in the loading pass only. A name listed twice is therefore counted twice while sizing but
// loaded once.
char16_t (*s_names)[DKA_NAME_MAX] = nullptr; // msg_names
int32_t s_initialized = 0;
int32_t s_db_to_trail = 0;
int32_t s_compiled_table_size = 0; // sum of T
int32_t s_compiled_strings = 0; // sum of N
int32_t s_source_lines = 0;
// 1 while the slots stored in a compiled file may be used as they are. The sizing pass clears it
// when the table will be larger than the one the file was made for.
int32_t s_slots_usable = 1;
// 1 until one file of whatever kind has gone through the loading pass.
int32_t s_first_file = 1;
thrMutex* s_mutex = nullptr;

void msg_exit_hook(int32_t)
{
    delete s_mutex;
    s_mutex = nullptr;
}

// The decimal number at text (leading blanks skipped, stopping at the first
// non-digit); -1 when there is none or it is beyond 2^31.
int64_t head_number(const char* text, int32_t width)
{
    int32_t i = 0;
    while (i < width && text[i] == ' ')
        ++i;
    if (i >= width || text[i] < '0' || text[i] > '9')
        return -1;
    int64_t value = 0;
    for (; i < width && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The limit is tested after each digit, so value stays far below what int64_t holds
        // however many digits follow.
        value = value * 10 + (text[i] - '0');
        if (value > 0x7FFFFFFF)
            return -1;
    }
    return value;
}

// The fields of a "#compiled" head (cut at byte 90) when they hold together
// and the file, of file_size bytes (-1: unknown), holds the text area and
// the index they announce and could fill the key table it asks for; false
// for a damaged head.
struct CompiledHead {
    // Counts keys and texts together, two for each entry, so it must be even.
    int64_t strings;
    // Length of the text area in char16_t units, terminators included; it takes twice as many
    // bytes in the file.
    int64_t units;
    int64_t index_size;
    int64_t table_size;
};

bool compiled_head(const char* field, int64_t file_size, CompiledHead* head)
{
    // Four fields, each 20 characters wide, follow the 10-character tag. The last ends at byte 89,
    // which is why callers put a terminator at byte 90.
    head->strings = head_number(field + 10, 20);
    head->units = head_number(field + 30, 20);
    head->index_size = head_number(field + 50, 20);
    head->table_size = head_number(field + 70, 20);
    // With 200 strings there are 100 entries, so the index must be exactly 1200 bytes. Keeping
    // units below 2^28 lets the later byte count, units * 2, fit an int32_t.
    if (head->strings < 0 || head->strings % 2 != 0 || head->units <= 0 || head->units >= (1 << 28) ||
        head->index_size != head->strings / 2 * ENTRY_BYTES || head->table_size <= 0)
        return false;
    // Nothing is allocated for more than the file can hold: neither the text
    // area and index, nor a key table out of proportion to the entries the
    // file holds. The table is sized for the file's keys with room to spare
    // (a table of 16 slots for one key is sound), so the bound is generous
    // but keeps a head from asking for gigabytes.
    const int64_t needed = MSG_HEAD_SIZE + 2 * head->units + head->index_size;
    const int64_t entries = head->strings / 2;
    // For 100 entries the table may ask for up to 4096 + 6400 = 10496 slots. A file of unknown
    // size passes here and is caught later, when its reads come up short.
    return needed <= 0x7FFFFFF0 && head->table_size <= TABLE_ROOM + entries * SLOTS_PER_ENTRY &&
           (file_size < 0 || needed <= file_size);
}

// A name's type: the text after its last '.'.
bool has_cmp_type(const char16_t* name)
{
    const char16_t* dot = ct_wcsrchr(name, u'.');
    return dot != nullptr && ct_wcscmp(dot + 1, u"cmp") == 0;
}

bool is_comment(const char16_t* line)
{
    // A '#' counts only in the first column; after a blank it is ordinary text. An empty line
    // counts as a comment too, so blank lines can separate the entries of a source file.
    if (line[0] == u'#')
        return true;
    for (; *line != 0; ++line)
        if (*line != u' ' && *line != u'\t' && *line != u'\n' && *line != u'\r' && *line != u'\f' && *line != u'\v')
            return false;
    return true;
}

void drop_line_end(char16_t* line)
{
    int n = ct_wcslen(line);
    // Removes every trailing '\n' and '\r', so lines ending in CR LF give the same names and keys
    // as lines ending in LF.
    while (n > 0 && (line[n - 1] == u'\n' || line[n - 1] == u'\r'))
        line[--n] = 0;
}

bool name_loaded(const char16_t* name)
{
    for (int32_t i = 0; i < xar_count(&s_names); ++i)
        if (ct_wcscmp(s_names[i], name) == 0)
            return true;
    return false;
}

bool read_exactly(dka* file, char* buffer, int32_t count)
{
    int32_t total = 0;
    while (total < count) {
        int32_t got = 0;
        // A read may deliver less than was asked for, so the loop goes on until count bytes are
        // there. A read of nothing before that is a failure, which is how a file shorter than a
        // head is noticed.
        if (dka_read_file(file, count - total, &got, buffer + total) != DKA_OK || got <= 0)
            return false;
        total += got;
    }
    return true;
}

// The reopened file in mode; false when it cannot be.
bool reopen(dka* file, const char* mode)
{
    // Reopening also goes back to the start: the caller has read the head in binary mode and now
    // needs the whole file again as text.
    if (dka_is_open(file))
        dka_close(file);
    return dka_fopen_str(file, DKA_VERSION_AS_NAMED, mode) == DKA_OK;
}

void append_missing_message(int32_t line, const char16_t* name, const char16_t* key)
{
    console_printf("Missing message, after key string ");
    console_printf("on line %d in file %ws\n", line, name);
    console_printf("  %ws\n", key);
    char16_t text[2 * DKA_NAME_MAX + 80];
    ct_swprintf(text, "\nMissing Message (after key string): on line %d in file %ws\n", line, name);
    // The key goes to the console only; the file gets just the line number and name. The append
    // also marks an error, which makes QorIDMsgInit abort after the loading pass, so one run lists
    // all the missing messages it meets.
    msg_append_error(text);
    // Closed after each report, so the error file is not left open when start-up aborts.
    msg_error_file_close();
}

// The next line of a source file: 0 at the end. Lines are cut to 4095.
int32_t read_source_line(dka* file, char16_t* line, int32_t* number)
{
    if (dka_fgetws(line, SOURCE_READ, file) == nullptr)
        return 0;
    ++*number;
    drop_line_end(line);
    if (ct_wcslen(line) >= MSG_MAX_TEXT) {
        dbg_err_crash("msg_load_source_file", "The line is longer than STR_LEN");
        line[MSG_MAX_TEXT - 1] = 0;
    }
    return 1;
}

void index_line(char16_t* line)
{
    drop_line_end(line);
}

} // namespace

int64_t msg_text_length_at(const MsgTextEnds* ends, int64_t offset)
{
    // The empty list is ruled out before its last element is read. An offset past the last
    // terminator would start a text that never ends inside the area.
    if (offset < 0 || ends->count == 0 || offset > ends->at[ends->count - 1])
        return -1;
    // The first terminator at or after the offset.
    int32_t low = 0;
    int32_t high = ends->count - 1;
    // Binary search over ascending terminator positions. With terminators at 4 and 9, offset 5
    // finds 9 and gives length 4, while offset 4 gives an empty text of length 0.
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (ends->at[middle] < offset)
            low = middle + 1;
        else
            high = middle;
    }
    return ends->at[low] - offset;
}

int64_t msg_file_size(dka* file)
{
    int32_t size = -1;
    // The result -1 means unknown, and compiled_head then skips its comparison with the file size.
    return dka_get_file_size(file, &size) == DKA_OK && size >= 0 ? size : -1;
}

int32_t msg_is_initialized()
{
    return s_initialized;
}

int32_t msg_db_to_trail()
{
    return s_db_to_trail;
}

thrMutex* msg_mutex()
{
    return s_mutex;
}

void msg_init(const char16_t* index_name)
{
    if (s_initialized) {
        dbg_err_crash("msg_init", "illegal repeated call");
        return;
    }
    // The flag is set only after the load has returned, so msg_is_initialized() is still 0 while
    // files are being read. A direct call of QorIDMsgInit does not set it at all.
    QorIDMsgInit(index_name, 0);
    s_initialized = 1;
}

int32_t QorIDMsgInit(const char16_t* index_name, int32_t keep)
{
    // Errors from before this start must not trigger the abort that follows the loading pass.
    msg_error_reset();
    // Only the variable's presence matters; an empty value switches it on as well.
    s_db_to_trail = std::getenv("MSG_DB_TO_TRAIL") != nullptr ? 1 : 0;
    // Each listed file is searched for twice along a list of directories, so directory caching is
    // on for the whole load. The earlier setting is kept and put back at the end.
    const int32_t caching = dka_dir_cache_set_cache_all(1);
    char16_t path[DKA_NAME_MAX];
    if (index_name == nullptr || !qor_perform_search(index_name, u".ndx", INDEX_LIST, 0, path)) {
        console_printf("Cannot initialize message system; index file %ws not found.\n",
                       index_name != nullptr ? index_name : u"");
        dbg_fatal_abort();
    }
    dka* index = dka_fopen_wpath(path, "r", DKA_VERSION_AS_NAMED);
    if (index == nullptr) {
        console_printf("Cannot initialize message system.\n");
        dbg_fatal_abort();
    }
    // A fresh start drops the names, file records, keys and totals together. Were the names kept,
    // msg_addfile would answer 105 for the listed files and leave the new tables empty.
    if (!keep) {
        xar_free(&s_names);
        s_names = static_cast<char16_t(*)[DKA_NAME_MAX]>(xar_alloc(0, DKA_NAME_MAX * 2, NAME_GROWTH));
        msg_file_table_reset();
        msg_table_clear();
        s_compiled_table_size = 0;
        s_compiled_strings = 0;
        s_source_lines = 0;
        s_slots_usable = 1;
    }
    s_first_file = 1;
    char16_t line[DKA_NAME_MAX + 2];
    while (dka_fgetws(line, DKA_NAME_MAX + 2, index) != nullptr) {
        // The line end must go first: a blank line still holds its '\n' and would otherwise be
        // taken for a file name.
        index_line(line);
        // The result is not looked at, so a listed file that cannot be found is skipped and the
        // rest still load.
        if (line[0] != 0)
            msg_addfile(line, 1);
    }
    // The table is sized once, between the passes. With keep set it is not resized here, and the
    // new files go into the table already in use.
    if (!keep) {
        int32_t size = s_compiled_table_size;
        // Without a compiled file the size is guessed from the lines: 300 source lines give 300 *
        // 2 / 1.5 = 400 slots.
        if (size <= 0)
            size = static_cast<int32_t>((s_source_lines + s_compiled_strings) * 2 / 1.5);
        msg_table_set_estimate(s_source_lines, s_compiled_strings);
        if (size > 0)
            msg_table_resize(size);
    }
    dka_rewind_file(index);
    while (dka_fgetws(line, DKA_NAME_MAX + 2, index) != nullptr) {
        index_line(line);
        if (line[0] != 0)
            msg_addfile(line, 0);
    }
    dka_dispose(&index);
    // Loading goes on past a bad source entry so that the error file lists them all; only then
    // does the start fail.
    if (msg_errors_written()) {
        console_printf("QorIDMsgInit: errors have been written to file msgerror.txt\n");
        dbg_fatal_abort();
    }
    dka_dir_cache_set_cache_all(caching);
    // A second start with keep set reuses the mutex, so the exit hook is registered only once.
    if (s_mutex == nullptr) {
        s_mutex = thrCreateRecursiveMutex();
        ct_add_exit_hook(msg_exit_hook);
    }
    return 0;
}

int32_t msg_addfile(const char16_t* given, int32_t sizing)
{
    char16_t name[DKA_NAME_MAX];
    ct_wcsncpy0(name, given, DKA_NAME_MAX);
    drop_line_end(name);
    // The comparison is exact, on the name as the index gives it: two spellings of one file count
    // as two files.
    if (name_loaded(name))
        return 105;
    const bool compiled = has_cmp_type(name);
    // The list depends on the name's extension, whereas the loader is chosen by the file's
    // content.
    const char* list = get_use_translations() ? (compiled ? COMPILED_LIST : SOURCE_LIST)
                                              : (compiled ? COMPILED_LIST_UNTRANSLATED : SOURCE_LIST_UNTRANSLATED);
    dka* file = nullptr;
    if (dka_alloc_qor_file(&file) != DKA_OK)
        return 4;
    if (dka_parse_wname(file, -1, name, 1, 0, DKA_FOLDER_FILE) != DKA_OK || dka_search_fopen(file, list, "rb", 0) != 0) {
        if (!is_normal_run_mode()) {
            const char16_t* dot = ct_wcsrchr(name, u'.');
            char16_t* wide_list = strtows_dup(list);
            console_printf("Valid file %ws with extension %ws was not found in any of %ws\n", name,
                           dot != nullptr ? dot + 1 : u"", wide_list != nullptr ? wide_list : u"");
            freemem(wide_list);
        }
        dka_dispose(&file);
        return 4;
    }
    if (sizing) {
        if (run_mode_is(QOR_DEBUG_SEARCH_RUN_MODE)) {
            char full[DKA_NAME_MAX];
            if (dka_get_full_name_str(file, full) != DKA_OK)
                full[0] = 0;
            console_printf("msg_addfile:: %s \n", full);
        }
        // Zero-filled and one byte longer than a head, so the comparisons below end properly even
        // when the file is shorter.
        char head[MSG_HEAD_SIZE + 1] = {};
        if (read_exactly(file, head, MSG_HEAD_SIZE) && std::strncmp(head, "#compiled", 9) == 0) {
            head[90] = 0;
            CompiledHead fields{};
            // A damaged head asks for no table room: the loader refuses it.
            // The sums stay within the table sizes an int can hold.
            if (compiled_head(head, msg_file_size(file), &fields) && fields.strings > 0 &&
                fields.strings <= 0x7FFFFFFF - s_compiled_strings &&
                fields.table_size <= 0x7FFFFFFF - s_compiled_table_size) {
                s_compiled_strings += static_cast<int32_t>(fields.strings);
                s_compiled_table_size += static_cast<int32_t>(fields.table_size);
                // A stored slot fits only a table of the file's own size. One file with 500 slots
                // leaves the sum at 500 and its slots usable; a second with 300 makes it 800, and
                // keys must then be placed one by one.
                if (s_compiled_table_size > fields.table_size)
                    s_slots_usable = 0;
            }
        } else if (std::strncmp(head, "#ID-based", 9) != 0 && reopen(file, "r")) {
            char16_t line[DKA_NAME_MAX + 1];
            // Only an estimate for the table size: comments, blank lines and translations are
            // counted along with keys and texts.
            while (dka_fgetws(line, DKA_NAME_MAX + 1, file) != nullptr)
                ++s_source_lines;
        }
    } else {
        // Recorded before the load, so a file that is then refused still counts as loaded and is
        // not tried again when listed twice.
        xar_alloc_or_append(&s_names, 1, DKA_NAME_MAX * 2, NAME_GROWTH, name);
        msg_load_file_by_kind(file, name, list);
    }
    dka_dispose(&file);
    return 0;
}

void msg_load_file_by_kind(dka* file, const char16_t* name, const char* list)
{
    char head[MSG_HEAD_SIZE + 1] = {};
    // Reading the head moves the file on by 92 bytes. The compiled loader continues from there,
    // the source loader reopens the file, and the ID loader is given the list and name instead of
    // the handle.
    if (read_exactly(file, head, MSG_HEAD_SIZE)) {
        if (std::strncmp(head, "#ID-based", 9) == 0)
            msg_load_ID_file(list, name);
        else if (std::strncmp(head, "#compiled", 9) == 0)
            msg_load_hash_file(file, name, head, s_first_file);
        else
            msg_load_source_file(file, name);
    } else {
        // A file shorter than a head is a source file.
        msg_load_source_file(file, name);
    }
    // Cleared after every kind of file, since any of them may have put keys into the table. Stored
    // slots are taken over only by the very first file.
    s_first_file = 0;
}

int32_t msg_file_version_ok(const char* field)
{
    // The field holds a number, perhaps followed by a stamp. The number is skipped, and a field
    // that ends there is accepted as unstamped.
    const char* at = field;
    while (*at == ' ')
        ++at;
    while (*at >= '0' && *at <= '9')
        ++at;
    while (*at == ' ')
        ++at;
    if (*at == 0 || *at == '\n')
        return 1;
    char word[32] = {};
    int32_t n = 0;
    while (at[n] != 0 && at[n] != ' ' && at[n] != '\n' && n < static_cast<int32_t>(sizeof word) - 1) {
        word[n] = at[n];
        ++n;
    }
    // The stamp may stand anywhere inside the word, so extra characters around it do no harm. Only
    // the first 31 characters of the word are compared.
    return std::strstr(word, version_stamp()) != nullptr;
}

void msg_load_hash_file(dka* file, const char16_t* name, const char* head, int32_t first)
{
    static const char* const function = "msg_load_hash_file:";
    char field[MSG_HEAD_SIZE + 1];
    std::memcpy(field, head, MSG_HEAD_SIZE);
    // Cuts the copy after the last field, so the version check on field + 70 stops there and does
    // not run into the last two bytes of the head.
    field[90] = 0;
    CompiledHead fields{};
    // A file whose fields disagree, or that is shorter than they say, is
    // refused as a version mismatch is.
    const bool fields_ok = compiled_head(field, msg_file_size(file), &fields);
    const int64_t strings = fields.strings;
    const int64_t units = fields.units;
    const int64_t index_size = fields.index_size;
    const int64_t table_size = fields.table_size;
    if (!fields_ok || !msg_file_version_ok(field + 70)) {
        dbg_fatal_error_msg(function, "Message file %ws and Qornex are different versions.", name);
        return;
    }
    const int32_t entries = static_cast<int32_t>(strings / 2);
    // The file continues with the text area and then the index, in that order. The extra bytes
    // keep the index request above zero when the file has no entries.
    char16_t* texts = static_cast<char16_t*>(getmem(static_cast<size_t>(units) * 2 + 2));
    int32_t* index = static_cast<int32_t*>(getmem(static_cast<size_t>(index_size) + 4));
    if (texts == nullptr || index == nullptr || !read_exactly(file, reinterpret_cast<char*>(texts), static_cast<int32_t>(units) * 2) ||
        (index_size > 0 && !read_exactly(file, reinterpret_cast<char*>(index), static_cast<int32_t>(index_size)))) {
        dbg_fatal_error_msg(function, "Message file %ws and Qornex are different versions.", name);
        freemem(texts);
        freemem(index);
        return;
    }
    // Offsets inside the text area and terminated there; slots below T and S.
    MsgTextEnds ends{};
    bool sound = msg_find_text_ends(texts, static_cast<int32_t>(units), &ends);
    // Stored slots are used only if the table was sized for this file alone and nothing has been
    // loaded before it; otherwise they could hit slots already taken.
    const bool direct = s_slots_usable && first;
    for (int32_t i = 0; i < entries && sound; ++i) {
        const int32_t key = index[3 * i];
        const int32_t text = index[3 * i + 1];
        const int32_t slot = index[3 * i + 2];
        // Every entry is checked before the table is touched, so a damaged file leaves no
        // half-loaded keys behind. Slots are tested only when they will be used, against the
        // file's own table size and the real one.
        sound = msg_text_length_at(&ends, key) >= 0 && msg_text_length_at(&ends, text) >= 0 &&
                (!direct || (slot >= 0 && slot < table_size && slot < msg_key_table_size()));
    }
    freemem(ends.at);
    if (!sound) {
        dbg_fatal_error_msg(function, "Message file %ws and Qornex are different versions.", name);
        freemem(texts);
        freemem(index);
        return;
    }
    // Only the texts are converted. Keys stay as they are, because lookups compare against them.
    if (!btk_unicode_enabled()) {
        // Each text passes through the native code page and back, in place.
        for (int32_t i = 0; i < entries; ++i) {
            char16_t* text = texts + index[3 * i + 1];
            char narrow[MSG_MAX_TEXT * 4];
            char16_t back[MSG_MAX_TEXT * 4];
            // The result is written over the original, so it must not be longer: a longer one
            // would run into the next string of the shared area. Such a text is reported and left
            // unconverted.
            if (ct_wcslen(text) >= MSG_MAX_TEXT || ct_wstostr(narrow, text) == nullptr ||
                ct_strtows(back, narrow) == nullptr || ct_wcslen(back) > ct_wcslen(text)) {
                dbg_err_crash(function, "untranslatable Unicode wchar, file %ws, msg %d", name, i);
                continue;
            }
            ct_wcscpy(text, back);
        }
    }
    if (!is_normal_run_mode())
        msgfile_doublecheck(entries, index, texts);
    msg_table_entry* table = msg_key_table();
    for (int32_t i = 0; i < entries; ++i) {
        const char16_t* key = texts + index[3 * i];
        const char16_t* text = texts + index[3 * i + 1];
        const int32_t slot = direct ? index[3 * i + 2] : msg_getplace(key, name, 2 * i);
        // Fetched again in each round, so the entry goes into the table as it stands after
        // msg_getplace.
        table = msg_key_table();
        table[slot].key = key;
        table[slot].text = text;
    }
    msg_key_table_changed();
    // Only the index is released. The table's keys and texts point into the text area, which must
    // stay for as long as the table is used.
    freemem(index);
}

void msgfile_doublecheck(int32_t count, const int32_t* index, const char16_t* texts)
{
    int32_t differing = 0;
    const bool dump = run_mode_is(QOR_DEBUG_SEARCH_RUN_MODE) != 0;
    for (int32_t i = 0; i < count; ++i) {
        const char16_t* text = texts + index[3 * i + 1];
        char narrow[MSG_MAX_TEXT * 4];
        char16_t back[MSG_MAX_TEXT * 4];
        // A text is the same only if it survives the trip to the native code page and back
        // unchanged. One too long for the buffers counts as differing without being converted.
        const bool same = ct_wcslen(text) < MSG_MAX_TEXT && ct_wstostr(narrow, text) != nullptr &&
                          ct_strtows(back, narrow) != nullptr && ct_wcscmp(back, text) == 0;
        if (same)
            continue;
        ++differing;
        // One mismatch is enough for the verdict; only the debugging mode goes on to dump every
        // differing text and count them.
        if (!dump)
            break;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
        const int32_t length = ct_wcslen(text) * 2;
        for (int32_t b = 0; b + 1 < length; b += 2) {
            if (b % 4 == 0)
                console_printf("%c   %02x   %02x   %016p\n", bytes[b] >= 32 && bytes[b] < 127 ? bytes[b] : '.',
                               bytes[b], bytes[b + 1], static_cast<const void*>(bytes + b));
            else
                console_printf("    %02x   %02x   %016p\n", bytes[b], bytes[b + 1], static_cast<const void*>(bytes + b));
        }
    }
    if (differing > 0) {
        if (dump)
            console_printf("msgfile_doublecheck: mismatch in %d messages.\n", differing);
        dbg_err_crash("msgfile_doublecheck", "Incorrectly generated message.cmp");
    }
}

void msg_load_source_file(dka* file, const char16_t* name)
{
    // The file was opened in binary mode to read its head; it starts again from its first line as
    // text.
    if (!reopen(file, "r"))
        return;
    // Setting the variable is enough, whatever its value.
    const int32_t strict = std::getenv("MSG_COMP_STRICT") != nullptr ? 1 : 0;
    char narrow_name[DKA_NAME_MAX * 4];
    if (ct_wstostr(narrow_name, name) == nullptr)
        narrow_name[0] = 0;
    char16_t* line = static_cast<char16_t*>(getmem(sizeof(char16_t) * (SOURCE_READ + 1)));
    if (line == nullptr)
        return;
    int32_t number = 0;
    // An entry is a key line, a text line and an optional translation line. Comments and blank
    // lines are skipped between entries, but inside one they end it.
    while (read_source_line(file, line, &number)) {
        if (is_comment(line))
            continue;
        char16_t* key = wcstr_dup(line);
        // The line number goes along with the name to identify this entry's place in the file.
        const int32_t slot = msg_getplace(key, name, number);
        msg_key_table()[slot].key = key;
        // A key followed by a comment, a blank line or the end of the file has no text. The slot's
        // key is emptied again before the copy is freed, so the table keeps no pointer to freed
        // memory.
        if (!read_source_line(file, line, &number) || is_comment(line)) {
            append_missing_message(number, name, key);
            msg_key_table()[slot].key = nullptr;
            freemem(key);
            continue;
        }
        char16_t* text = wcstr_dup(line);
        // The third line is read in any case, so a translation is not taken for the next key when
        // translations are off. If used, it replaces the text and its format is checked; errors
        // are reported but the text is stored all the same.
        if (read_source_line(file, line, &number) && !is_comment(line) && get_use_translations()) {
            freemem(text);
            text = wcstr_dup(line);
            char* narrow = wstostr_dup(text);
            if (narrow != nullptr && msg_check_format(narrow, strict) > 0)
                msg_report_format_errors(narrow_name, number, narrow);
            freemem(narrow);
        }
        msg_key_table()[slot].text = text;
    }
    freemem(line);
}
