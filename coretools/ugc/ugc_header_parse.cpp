// Parsing the object-file header: the first line of each header form with
// its name tag, and the continuation lines of form 2 against their table.
// Counted texts take at most what their line still holds.
#include <cstring>

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_lang.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/ugc/internal/ugc_widen.h"
#include "coretools/ugc/ugc_header.h"
#include "zarevud/baselib/btk_i18n.h"

namespace {

// Turns header text into fields in two stages. The first line is scanned with a format chosen by
// form and version, which fills the fields and may call the callback. For form 2 the following
// lines are then matched one at a time against a table of rows that store into the info record,
// and the callback may be called a second time with that record. The info record carries state
// from line to line, namely the row to try first and the length of the comment gathered so far, so
// it must be initialised before the first continuation line is scanned.
constexpr int32_t NATIVE_OFFSET = 800;
constexpr int32_t BAD_LANG = 11;

enum class RowKind { Text, Numbers, Counted, Comment };

// One kind of continuation line: the literal tag in the format decides whether a line belongs to
// the row, and kind decides how try_row stores it.
struct ExtRow {
    const char* key;
    const char* format; // bounded form of the row's scan format
    RowKind kind;
    int32_t values;
    // ORed into the answer of ugc_parse_header_ext. Rows may share a bit, as the text rows and
    // UOBJ_ID share 2.
    int32_t bit;
};

// Text rows scan "%ws"; here the word is scanned narrow (bounded by the
// line) and converted with the cut to the wide field.
constexpr ExtRow s_rows[UGC_HEADER_EXT_ROWS] = {
    {"PROC", "#- PROD %255s", RowKind::Text, 1, 2},
    {"VERS", "#- VERS %d %d", RowKind::Numbers, 2, 1},
    {"HOST", "#- HOST %255s", RowKind::Text, 1, 2},
    {"LINK", "#- LINK %255s", RowKind::Text, 1, 2},
    {"DBID", "#- DBID %255s", RowKind::Text, 1, 2},
    {"REVS", "#- REVS %d,%n", RowKind::Counted, 1, 2},
    {"RELL", "#- RELL %d,%n", RowKind::Counted, 1, 2},
    {"UOBJ_ID", "#- UOBJ_ID %d %d %d", RowKind::Numbers, 3, 2},
    {"MACH", "#- MACH %255s", RowKind::Text, 1, 2},
    {"CMNM", "#- CMNM %03x%n", RowKind::Comment, 1, 4},
};
constexpr int32_t ROW_CMNM = 9;

char16_t* text_field(ugc_header_info* info, int32_t row)
{
    // The cases are positions in s_rows, so a reordered table needs them changed too, along with
    // ROW_CMNM. Rows 1, 7 and 9 have no wide field and give null; try_row asks only for Text and
    // Counted rows.
    switch (row) {
    case 0:
        return info->product;
    case 2:
        return info->host;
    case 3:
        return info->link;
    case 4:
        return info->database_id;
    case 5:
        return info->revision;
    case 6:
        return info->release_level;
    case 8:
        return info->machine;
    default:
        return nullptr;
    }
}

// The characters a count asks for, limited to what follows in the line.
int32_t counted_length(const char* rest, int32_t count)
{
    if (count <= 0)
        return 0;
    auto available = static_cast<int32_t>(std::strlen(rest));
    if (count > UGC_HEADER_LINE_CHARS)
        count = UGC_HEADER_LINE_CHARS;
    // A count of 40 with 12 bytes left takes 12, so the copy ends with the line whatever the count
    // says.
    return count < available ? count : available;
}

int32_t try_row(const char* line, ugc_header_info* info, int32_t row, int32_t charset)
{
    const ExtRow& r = s_rows[row];
    switch (r.kind) {
    case RowKind::Text: {
        char word[UGC_HEADER_WORD_MAX] = {};
        if (ct_sscanf(line, r.format, word) != 1)
            return 0;
        ugc_text_to_wide(text_field(info, row), UGC_HEADER_WIDE_MAX, word, BTK_CHARSET_UTF8);
        return 1;
    }
    case RowKind::Numbers: {
        int32_t values[3] = {-1, -1, -1};
        // UOBJ_ID with two numbers scans as 2, not 3, and the row is refused with info unchanged.
        // The VERS format fills only the first two slots.
        if (ct_sscanf(line, r.format, &values[0], &values[1], &values[2]) != r.values)
            return 0;
        if (r.values == 2) {
            info->versions[0] = values[0];
            info->versions[1] = values[1];
        } else {
            std::memcpy(info->object_ids, values, sizeof values);
        }
        return 1;
    }
    case RowKind::Counted:
    case RowKind::Comment: {
        int32_t count = 0;
        int32_t position = -1;
        // %n is not counted, so 1 means the count was read. For "#- REVS 5,ABCDEFG" position is 10
        // and take is 5, giving "ABCDE". Without the comma position stays -1 and the row still
        // matches, with an empty text.
        if (ct_sscanf(line, r.format, &count, &position) != 1)
            return 0;
        const char* rest = position >= 0 ? line + position : "";
        int32_t take = counted_length(rest, count);
        if (r.kind == RowKind::Counted) {
            ugc_text_to_wide_n(text_field(info, row), UGC_HEADER_WIDE_MAX, rest, take, charset);
        } else {
            // Comment lines add up in one buffer, one byte of which is kept for the terminator:
            // with 1030 bytes held, 9 more fit. Once it is full, further lines still match but add
            // nothing.
            int32_t room = UGC_HEADER_COMMENT_MAX - 1 - info->comment_length;
            if (take > room)
                take = room;
            std::memcpy(info->comment + info->comment_length, rest, static_cast<size_t>(take));
            info->comment_length += take;
            info->comment[info->comment_length] = 0;
        }
        return 1;
    }
    }
    return 0;
}

// The next line of text (at most 255 characters, the rest of a longer line
// dropped) with a trailing backslash (or backslash and CR) made a blank;
// the position after its LF, or null at the end.
const char* next_line(const char* text, char* line)
{
    if (!*text)
        return nullptr;
    const char* end = std::strchr(text, '\n');
    // A last line without LF runs to the terminator. The position returned is then on that
    // terminator, and the next call answers null.
    size_t length = end ? static_cast<size_t>(end - text) : std::strlen(text);
    size_t kept = length > static_cast<size_t>(UGC_HEADER_LINE_CHARS) ? static_cast<size_t>(UGC_HEADER_LINE_CHARS) : length;
    std::memcpy(line, text, kept);
    line[kept] = 0;
    // The CR case needs its own test, as the last character is then the CR and not the backslash.
    // Both characters become one blank.
    if (kept >= 2 && line[kept - 1] == '\r' && line[kept - 2] == '\\') {
        line[kept - 2] = ' ';
        line[kept - 1] = 0;
    } else if (kept >= 1 && line[kept - 1] == '\\')
        line[kept - 1] = ' ';
    return end ? end + 1 : text + length;
}

// The process's language for a header that does not give one.
int32_t default_language()
{
    int32_t language = lang_cached_language();
    if (language < 0)
        language = lang_get_language();
    return language < 0 ? 0 : language;
}

// The charset of the counted texts: the header language's, when the file
// was not written natively and the text layer knows one; else the process's.
int32_t header_charset(int32_t raw_language)
{
    if (raw_language >= 0 && raw_language < NATIVE_OFFSET) {
        int32_t index = btk_lang_index_of_id(raw_language);
        int32_t charset = index >= 1 ? btk_lang_legacy_charset(index) : 0;
        if (charset > 0)
            return charset;
    }
    return BTK_CHARSET_UTF8;
}

void call_ext_callback(ugc_pmeta_fn* callback, void* context, const ugc_header_info& info, int32_t subclass)
{
    char16_t host[UGC_HEADER_WIDE_MAX];
    ct_wcscpy(host, info.host);
    if (char16_t* bang = ct_wcschr(host, u'!')) {
        *bang = 0;
    } else {
        // The host "srv:" loses its colon because the join below adds one: with the database id
        // "db" the location is "srv:db".
        int length = ct_wcslen(host);
        if (length > 0 && host[length - 1] == u':')
            host[length - 1] = 0;
    }
    char16_t location[2 * UGC_HEADER_WIDE_MAX + 2];
    if (host[0]) {
        ct_wcscpy(location, host);
        ct_wcscat(location, u":");
        ct_wcscat(location, info.database_id);
    } else {
        ct_wcscpy(location, info.database_id);
    }
    (void)callback(context, info.versions[0], info.versions[1], location, info.revision, info.release_level,
                   subclass, info.object_ids[0], info.object_ids[1], info.object_ids[2], info.machine,
                   info.comment);
}

} // namespace

void ugc_header_info_init(ugc_header_info* info)
{
    std::memset(info, 0, sizeof *info);
    info->object_ids[0] = info->object_ids[1] = info->object_ids[2] = -1;
}

int32_t ugc_scan_header_ext_line(const char* line, ugc_header_info* info, int32_t charset)
{
    if (!line || !info)
        return 0;
    int32_t start = info->next_row >= 0 && info->next_row < UGC_HEADER_EXT_ROWS ? info->next_row : 0;
    for (int32_t i = 0; i < UGC_HEADER_EXT_ROWS; i++) {
        // Each row is tried at most once, wrapping round the table: from row 8 the order is 8, 9,
        // 0, 1 and so on.
        int32_t row = (start + i) % UGC_HEADER_EXT_ROWS;
        if (try_row(line, info, row, charset)) {
            // Lines are expected in table order, so the following row is tried first next time.
            // CMNM stays put because a comment can run over several lines.
            info->next_row = row == ROW_CMNM ? row : (row + 1) % UGC_HEADER_EXT_ROWS;
            return s_rows[row].bit;
        }
    }
    return 0;
}

int32_t ugc_parse_header_ext(const char* header_text, ugc_header_info* info, int32_t charset)
{
    char line[UGC_HEADER_LINE_MAX];
    const char* rest = next_line(header_text, line); // the first line is not a continuation
    int32_t bits = 0;
    for (int32_t count = 1; rest && count < UGC_HEADER_LINES; count++) {
        rest = next_line(rest, line);
        // Null means line was not refilled; scanning it would take the previous line a second
        // time.
        if (!rest)
            break;
        bits |= ugc_scan_header_ext_line(line, info, charset);
    }
    return bits;
}

int32_t ugc_parse_header_tail(const char* tail, int32_t* first, int32_t* second, char16_t* name)
{
    char word[UGC_HEADER_WORD_MAX] = {};
    int32_t a = 0;
    int32_t b = 0;
    // " @   12   34part!7" gives 12, 34 and, once cut, "part". All three must be found, or the
    // outputs stay untouched.
    if (!tail || ct_sscanf(tail, " @%5d%5d%255s", &a, &b, word) != 3)
        return 0;
    if (char* bang = std::strchr(word, '!'))
        *bang = 0;
    *first = a;
    *second = b;
    ugc_text_to_wide(name, UGC_HEADER_WIDE_MAX, word, BTK_CHARSET_UTF8);
    return 1;
}

int32_t ugc_parse_header_line(const char* line, ugc_header_fields* fields, void* context, ugc_pmeta_fn* callback)
{
    char word[UGC_HEADER_WORD_MAX] = {};
    char type_word[UGC_HEADER_WORD_MAX] = {};
    int32_t version = 0;
    int32_t found = ct_sscanf(line, "%255s %255s %d", word, type_word, &version);
    if (found < 3)
        return found < 0 ? 0 : found;
    int32_t form = ugc_split_magic(word);
    form = form == 1 || form == 2 ? form : 0;
    std::memcpy(fields->first_word, word, sizeof word);
    std::memcpy(fields->type_word, type_word, sizeof type_word);
    fields->form = form;
    fields->version = version;

    int32_t v[7] = {};
    long long banner = 0;
    // Set by %n only when the conversions before it succeeded; at -1 the tail is taken as empty.
    int32_t position = -1;
    char words[2][UGC_HEADER_WORD_MAX] = {};
    int32_t values = 0;
    int32_t integers = 0; // the integers found, the four common ones first
    // Form 0 has two words ahead of its integers, which are taken off to get their number. From
    // version 960 on, forms 1 and 2 end in a hexadecimal banner position, which is kept out of
    // integers by the cap: form 1 with all five values gives 4.
    if (form == 0) {
        values = ct_sscanf(line, "%*s %*s %*d %255s %255s %d %d %d %d%n", words[0], words[1], &v[0], &v[1], &v[2],
                           &v[3], &position);
        integers = values > 2 ? values - 2 : 0;
    } else if (form == 1 && version < 960) {
        values = ct_sscanf(line, "%*s %*s %*d %d %d %d %d%n", &v[0], &v[1], &v[2], &v[3], &position);
        integers = values;
    } else if (form == 1) {
        values = ct_sscanf(line, "%*s %*s %*d %d %d %d %d %8I64x%n", &v[0], &v[1], &v[2], &v[3], &banner, &position);
        integers = values > 4 ? 4 : values;
    } else if (version < 960) {
        values = ct_sscanf(line, "%*s %*s %*d %d %d %d %d %d %d %d%n", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                           &v[6], &position);
        integers = values;
    } else {
        values = ct_sscanf(line, "%*s %*s %*d %d %d %d %d %d %d %d %8I64x%n", &v[0], &v[1], &v[2], &v[3], &v[4],
                           &v[5], &v[6], &banner, &position);
        integers = values > 7 ? 7 : values;
    }
    if (values < 0)
        values = 0;
    int32_t count = 3 + values;
    // Form 0 with both words and four integers has 3 + 6 = 9, answered as 7. One word alone makes
    // 4, answered as 3.
    if (form == 0)
        count = count == 4 ? 3 : (count > 4 ? count - 2 : count);

    fields->compat_number = integers >= 1 ? v[0] : -1;
    int32_t raw_language = integers >= 2 ? v[1] : default_language();
    // A raw 811 gives native 1 and language 11; a raw 11 gives native 0 and the same language.
    fields->native = raw_language >= NATIVE_OFFSET ? 1 : 0;
    fields->language = fields->native ? raw_language - NATIVE_OFFSET : raw_language;
    // The field's own value: a native file's 811 is reported by the header
    // read, in its own run mode only.
    if (integers >= 2 && raw_language == BAD_LANG)
        (void)dbg_info_msg("ugc_parse_header_line", "generic_SB; file saved with bad $LANG or $QOR_LANG");
    fields->number_form = integers >= 3 ? v[2] : 0;
    if (integers >= 4)
        fields->chapter_form = v[3];
    if (form == 2) {
        for (int32_t i = 0; i < 3; i++)
            fields->record[i] = integers >= 5 + i ? v[4 + i] : 0;
    }
    int32_t banner_found = (form == 1 && values >= 5 && version >= 960) || (form == 2 && values >= 8 && version >= 960);
    fields->banner_position = banner_found && banner > 0 ? static_cast<int64_t>(banner) : 0;

    if (integers >= 4 && context && callback) {
        int32_t subclass = find_sub_class_from_combo(type_word);
        const char* tail = position >= 0 ? line + position : "";
        char16_t name[UGC_HEADER_WIDE_MAX] = {};
        int32_t first = 0;
        int32_t second = 0;
        // Forms 1 and 2 call back only when the tail holds a complete name tag. Form 0 calls back
        // either way, and a name after '@' replaces the one from the revision word.
        if (form != 0) {
            if (ugc_parse_header_tail(tail, &first, &second, name))
                (void)callback(context, first, second, name, nullptr, nullptr, subclass, 0, 0, 0, nullptr, nullptr);
        } else {
            // The revision word: "name!number", a number alone or a name alone.
            char revision[UGC_HEADER_WORD_MAX];
            std::memcpy(revision, words[0], sizeof revision);
            char named[UGC_HEADER_WORD_MAX] = {};
            // "bolt!12" gives the name "bolt" and first 12, "12" gives the number alone and "bolt"
            // the name alone.
            if (char* bang = std::strchr(revision, '!')) {
                *bang = ' ';
                (void)ct_sscanf(revision, "%255s %d", named, &first);
            } else if (ct_sscanf(revision, "%d", &first) != 1) {
                (void)ct_sscanf(revision, "%255s", named);
            }
            (void)ct_sscanf(words[1], "%d", &second);
            char tagged[UGC_HEADER_WORD_MAX] = {};
            if (ct_sscanf(tail, " @%255s", tagged) == 1)
                std::memcpy(named, tagged, sizeof named);
            ugc_text_to_wide(name, UGC_HEADER_WIDE_MAX, named, BTK_CHARSET_UTF8);
            (void)callback(context, first, second, name, nullptr, nullptr, subclass, 0, 0, 0, nullptr, nullptr);
        }
    }
    return count;
}

int32_t ugc_parse_header(const char* header_text, ugc_header_fields* fields, void* context,
                         ugc_pmeta_fn* callback, ugc_header_info* info)
{
    if (!header_text || !fields)
        return 0;
    // Set ahead of the returns below, so a header of form 0 or 1 also reports the id as absent.
    fields->object_id = -1;
    char line[UGC_HEADER_LINE_MAX];
    if (!next_line(header_text, line))
        return 0;
    int32_t count = ugc_parse_header_line(line, fields, context, callback);
    if (count < 3 || fields->form != 2)
        return count;
    ugc_header_info local;
    // object_id and the callback need the continuation lines even when the caller does not want
    // them, so a local record stands in for a null info.
    ugc_header_info* record = info ? info : &local;
    ugc_header_info_init(record);
    // header_charset tells native files by the raw value, so the 800 taken off is put back: 11
    // with native set becomes 811.
    int32_t raw_language = fields->native ? fields->language + NATIVE_OFFSET : fields->language;
    (void)ugc_parse_header_ext(header_text, record, header_charset(raw_language));
    fields->object_id = record->object_ids[1];
    if (context && callback)
        call_ext_callback(callback, context, *record, find_sub_class_from_combo(fields->type_word));
    return count;
}
