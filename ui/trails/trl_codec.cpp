// This module implements the attribute value text codec: the type table,
// the scalar and array readers and writers, and the trail-level read and
// write of a typed value.
#include "ui/trails/trl_codec.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "coretools/services/ct_strdup.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/srcwrappers/btk_scanf.h"

namespace {

using wide = std::u16string;

// The column past which a written line is continued.
constexpr int32_t LINE_COLUMNS = 78;
// The piece size in which a text reaches the line sink.
constexpr size_t SINK_PIECE = 80;
// Marks the bytes of a narrow string that do not convert.
constexpr char16_t RAW_BYTES_MARK = 0xE000;

UiTrailLineSinkFn* s_sink = nullptr;
UiTrailLineSourceFn* s_source = nullptr;

bool is_space(char16_t c)
{
    return btk_iswspace(c) != 0;
}

void skip_space(const char16_t** cursor)
{
    while (**cursor != 0 && is_space(**cursor))
        ++*cursor;
}

char16_t* new_wide(const wide& text)
{
    auto* copy = static_cast<char16_t*>(getmem((text.size() + 1) * sizeof(char16_t)));
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return copy;
}

wide ascii(const char* text)
{
    wide out;
    for (const char* c = text; *c != '\0'; ++c)
        out.push_back(static_cast<unsigned char>(*c));
    return out;
}

// A number is converted from a copy of its token of at most this many
// characters, so that reading costs the token, not the rest of the line.
// The longest double the writer prints (" %lf" of the largest finite
// value) has 317; the wide scanner converts 511 bytes of its text.
constexpr size_t NUMBER_LOOK_AHEAD = 400;

// Skips the rest of the token and the white space behind it.
void skip_token(const char16_t** cursor)
{
    while (**cursor != 0 && !is_space(**cursor))
        ++*cursor;
    skip_space(cursor);
}

// The integer at the front of a token, as "%d" takes it: sign and decimal
// digits, anything else ends it; no digit reads as 0. False when the
// digits leave the range of a 32-bit integer.
bool token_integer(const char16_t* token, int32_t* value)
{
    const bool negative = *token == u'-';
    if (*token == u'-' || *token == u'+')
        ++token;
    const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()} : std::numeric_limits<int32_t>::max();
    int64_t magnitude = 0;
    for (; *token >= u'0' && *token <= u'9'; ++token) {
        magnitude = magnitude * 10 + (*token - u'0');
        if (magnitude > limit)
            return false;
    }
    *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

// A number's token: skips white space, converts it, then skips the rest of
// the token and the white space behind it. -1 at the end of the text, for
// an integer out of range and for a number longer than the look-ahead.
template <typename T>
int read_number(const char16_t** cursor, void* out)
{
    skip_space(cursor);
    if (**cursor == 0)
        return -1;
    char16_t token[NUMBER_LOOK_AHEAD + 1] = {};
    size_t length = 0;
    while (length < NUMBER_LOOK_AHEAD && (*cursor)[length] != 0 && !is_space((*cursor)[length])) {
        token[length] = (*cursor)[length];
        ++length;
    }
    const bool cut = length == NUMBER_LOOK_AHEAD && (*cursor)[length] != 0 && !is_space((*cursor)[length]);
    T value = 0;
    if constexpr (std::is_same_v<T, int32_t>) {
        if (!token_integer(token, &value))
            return -1;
    } else {
        int32_t used = 0;
        if (btk_swscanf(token, u"%lf%n", &value, &used) == 1 && cut && static_cast<size_t>(used) == length)
            return -1;
    }
    skip_token(cursor);
    std::memcpy(out, &value, sizeof value);
    return 1;
}

// The quoted token reader behind the wide string reader: the token into
// *token, -1 when the text ends inside it.
int read_token(const char16_t** cursor, wide* token)
{
    bool quoted = false;
    bool escaped = false;
    bool stored = false;
    const char16_t* c = *cursor;
    for (;; ++c) {
        const char16_t ch = *c;
        if (ch == 0)
            return -1;
        if (ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n') {
            escaped = false;
            if (quoted) {
                token->push_back(ch);
                stored = true;
            } else if (stored) {
                break;
            }
            continue;
        }
        if (ch == u'"' || ch == u'`') {
            if (escaped) {
                token->push_back(ch);
                escaped = false;
                stored = true;
            } else if (!quoted) {
                quoted = true;
                stored = true; // an empty quoted token is a token
            } else {
                ++c;
                break;
            }
            continue;
        }
        if (ch == u'\\' && !escaped) {
            escaped = true;
            continue;
        }
        if (escaped && ch == u'n')
            token->push_back(u'\n');
        else if (escaped && ch == u'z')
            token->push_back(26);
        else
            token->push_back(ch);
        escaped = false;
        stored = true;
    }
    *cursor = c;
    skip_space(cursor);
    return 1;
}

bool escaped_in_text(char16_t c)
{
    return c == u'\n' || c == 26 || c == u'"' || c == u'\\' || c == u'`';
}

bool is_high_surrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool is_low_surrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Hands the text to the sink in pieces, none ending inside a surrogate
// pair: a half converts to nothing in the process encoding.
int sink_text(const wide& text)
{
    if (s_sink == nullptr)
        return -1;
    for (size_t at = 0; at < text.size();) {
        size_t length = std::min(SINK_PIECE, text.size() - at);
        if (at + length < text.size() && is_high_surrogate(text[at + length - 1]) &&
            is_low_surrogate(text[at + length]))
            --length;
        if (s_sink(text.substr(at, length).c_str()) != 0)
            return -1;
        at += length;
    }
    return 0;
}

// Frees a block whose first count elements were read (strings element by
// element).
void free_elements(UiParserReadFn* element, unsigned char* block, int32_t count)
{
    if (element == _ui_parser_read_str || element == _ui_parser_read_wstr) {
        auto** strings = reinterpret_cast<void**>(block);
        for (int32_t i = 0; i < count; ++i)
            freemem(strings[i]);
    }
    freemem(block);
}

} // namespace

const ui_parser_type_row _ui_parser_type_table[UI_PARSER_TYPE_ROWS] = {
    {UI_TRL_BOOLEAN, _ui_parser_read_int, _ui_parser_write_int},
    {UI_TRL_BYTE, _ui_parser_read_int, _ui_parser_write_int},
    {UI_TRL_SHORT, _ui_parser_read_int, _ui_parser_write_int},
    {UI_TRL_INT, _ui_parser_read_int, _ui_parser_write_int},
    {UI_TRL_DOUBLE, _ui_parser_read_double, _ui_parser_write_double},
    {UI_TRL_STRING, _ui_parser_read_str, _ui_parser_write_str},
    {UI_TRL_WSTRING, _ui_parser_read_wstr, _ui_parser_write_wstr},
    {UI_TRL_ARRAY | UI_TRL_BOOLEAN, _ui_parser_read_int_array, _ui_parser_write_int_array},
    {UI_TRL_ARRAY | UI_TRL_BYTE, _ui_parser_read_int_array, _ui_parser_write_int_array},
    {UI_TRL_ARRAY | UI_TRL_SHORT, _ui_parser_read_int_array, _ui_parser_write_int_array},
    {UI_TRL_ARRAY | UI_TRL_INT, _ui_parser_read_int_array, _ui_parser_write_int_array},
    {UI_TRL_ARRAY | UI_TRL_DOUBLE, _ui_parser_read_double_array, _ui_parser_write_double_array},
    {UI_TRL_ARRAY | UI_TRL_STRING, _ui_parser_read_str_array, _ui_parser_write_str_array},
    {UI_TRL_ARRAY | UI_TRL_WSTRING, _ui_parser_read_wstr_array, _ui_parser_write_wstr_array},
};

UiParserReadFn* _ui_parser_reader_for_type(int32_t type)
{
    for (const ui_parser_type_row& row : _ui_parser_type_table) {
        if (row.type == type)
            return row.reader;
    }
    return nullptr;
}

UiParserWriteFn* _ui_parser_writer_for_type(int32_t type)
{
    for (const ui_parser_type_row& row : _ui_parser_type_table) {
        if (row.type == type)
            return row.writer;
    }
    return nullptr;
}

// ---- Scalars ----

int _ui_parser_read_int(const char16_t** cursor, void* out)
{
    return read_number<int32_t>(cursor, out);
}

int _ui_parser_read_double(const char16_t** cursor, void* out)
{
    // The runtime's scanf takes "nan" but not the "inf" the writer prints
    // for an infinite value: read that token here, so that every written
    // double reads back.
    skip_space(cursor);
    const char16_t* token = *cursor;
    const bool negative = *token == u'-';
    if (*token == u'-' || *token == u'+')
        ++token;
    static const char16_t inf[] = u"inf";
    bool infinite = true;
    for (int i = 0; i < 3 && infinite; ++i)
        infinite = (token[i] | 0x20) == inf[i];
    if (!infinite)
        return read_number<double>(cursor, out);
    const double value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    std::memcpy(out, &value, sizeof value);
    skip_token(cursor);
    return 1;
}

int _ui_parser_read_wstr(const char16_t** cursor, void* out)
{
    wide token;
    if (read_token(cursor, &token) != 1)
        return -1;
    *static_cast<char16_t**>(out) = new_wide(token);
    return 1;
}

int _ui_parser_read_str(const char16_t** cursor, void* out)
{
    wide token;
    if (read_token(cursor, &token) != 1)
        return -1;
    // The writer's mark is followed by bytes only: a U+E000 with a wider
    // character behind it is text.
    size_t mark = token.find(RAW_BYTES_MARK);
    if (mark != wide::npos && std::any_of(token.begin() + static_cast<std::ptrdiff_t>(mark) + 1, token.end(),
                                          [](char16_t c) { return c > 0xFF; }))
        mark = wide::npos;
    char* front = wstostr_dup(token.substr(0, mark).c_str());
    if (front == nullptr)
        front = cstr_dup("");
    std::string text = front;
    freemem(front);
    if (mark != wide::npos) {
        for (size_t i = mark + 1; i < token.size(); ++i)
            text.push_back(static_cast<char>(token[i] & 0xFF));
    }
    *static_cast<char**>(out) = cstr_ndup(text.c_str(), static_cast<int32_t>(text.size()) + 1);
    return 1;
}

char16_t* _ui_parser_write_int(const void* value, int32_t)
{
    char text[32];
    (void)btk_snprintf(text, sizeof text, " %d", static_cast<int32_t>(reinterpret_cast<intptr_t>(value)));
    return new_wide(ascii(text));
}

char16_t* _ui_parser_write_double(const void* value, int32_t)
{
    char text[512];
    (void)btk_snprintf(text, sizeof text, " %lf", *static_cast<const double*>(value));
    return new_wide(ascii(text));
}

char16_t* _ui_parser_write_wstr(const void* value, int32_t)
{
    const auto* text = static_cast<const char16_t*>(value);
    wide out = u" `";
    int32_t column = 2;
    for (const char16_t* c = text != nullptr ? text : u""; *c != 0; ++c) {
        const int32_t width = escaped_in_text(*c) ? 2 : 1;
        column += width;
        // A surrogate pair is never parted by a line break: the break
        // comes before its first half when its second would pass the column.
        if (is_high_surrogate(c[0]) && is_low_surrogate(c[1]) && column + 1 > LINE_COLUMNS) {
            out += u"\\\n";
            (out += c[0]) += c[1];
            column = 2;
            ++c;
            continue;
        }
        bool line_start = false;
        if (column > LINE_COLUMNS) {
            out += u"\\\n";
            column = *c == u'!' ? width + 1 : width;
            line_start = true;
        }
        if (*c == u'\n')
            out += u"\\n";
        else if (*c == 26)
            out += u"\\z";
        else if (*c == u'"' || *c == u'\\' || *c == u'`')
            (out += u'\\') += *c;
        else if (*c == u'!' && line_start)
            out += u"\\!";
        else
            out += *c;
    }
    out += u'`';
    return new_wide(out);
}

namespace {

// The wide text of a narrow string whose front converted and whose bytes
// from bytes on travel behind the mark, one character each.
char16_t* write_front_and_bytes(const wide& front, const char* bytes)
{
    wide whole = front;
    whole.push_back(RAW_BYTES_MARK);
    for (const char* b = bytes; *b != '\0'; ++b)
        whole.push_back(static_cast<unsigned char>(*b));
    return _ui_parser_write_wstr(whole.c_str(), 0);
}

// The bytes a converted front takes in the process encoding.
size_t narrow_length(const wide& front)
{
    char* narrow = wstostr_dup(front.c_str());
    const size_t length = narrow != nullptr ? std::strlen(narrow) : 0;
    freemem(narrow);
    return length;
}

} // namespace

char16_t* _ui_parser_write_str(const void* value, int32_t)
{
    const char* text = value != nullptr ? static_cast<const char*>(value) : "";
    const size_t length = std::strlen(text);
    // The front that converts; the bytes from kept on travel behind the
    // mark, one character each.
    size_t kept = length;
    char16_t* converted = strtows_dup(text);
    if (converted == nullptr) {
        // Cut bytes from the end until the front converts.
        while (converted == nullptr && kept > 0) {
            --kept;
            char* part = cstr_ndup(text, static_cast<int32_t>(kept) + 1);
            converted = strtows_dup(part);
            freemem(part);
        }
        if (_ui_krn_ghost_recording() == 0)
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Found invalid text string: %s", "_ui_parser_write_str", text);
    }
    wide front = converted != nullptr ? wide(converted) : wide();
    freemem(converted);
    // A front that itself holds the mark travels as bytes from its first
    // one on, so that the reader cannot take it for the mark.
    const size_t held = front.find(RAW_BYTES_MARK);
    if (held != wide::npos) {
        front.resize(held);
        kept = narrow_length(front);
    }
    if (kept == length)
        return _ui_parser_write_wstr(front.c_str(), 0);
    return write_front_and_bytes(front, text + kept);
}

// ---- Arrays ----

int _ui_parser_build_read_array(const char16_t** cursor, void* out, UiParserReadFn* element, int32_t size)
{
    static const char* const caller = "_ui_parser_build_read_array";
    int32_t count = 0;
    if (_ui_parser_read_int(cursor, &count) != 1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to read count of entries in array", caller);
        return -1;
    }
    if (count < 0)
        count = 0;
    // Every element takes at least one character of the line: a count
    // beyond what is left ends early before anything is allocated.
    const size_t left = std::char_traits<char16_t>::length(*cursor);
    if (static_cast<size_t>(count) > left) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: premature end of array, read %d, expected %d", caller, 0, count);
        return -1;
    }
    auto* block = static_cast<unsigned char*>(getmem(static_cast<size_t>(count) * static_cast<size_t>(size) + 1));
    for (int32_t i = 0; i < count; ++i) {
        if (**cursor == 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: premature end of array, read %d, expected %d", caller, i, count);
            free_elements(element, block, i);
            return -1;
        }
        if (element(cursor, block + static_cast<size_t>(i) * static_cast<size_t>(size)) != 1) {
            free_elements(element, block, i);
            return -1;
        }
    }
    skip_space(cursor);
    *static_cast<void**>(out) = block;
    return count;
}

char16_t* _ui_parser_build_write_array(const void* elements, int32_t count, UiParserWriteFn* element, int32_t size,
                                       bool by_address)
{
    char head[32];
    (void)btk_snprintf(head, sizeof head, " %d", count);
    wide out = ascii(head);
    int32_t column = static_cast<int32_t>(out.size());
    const auto* bytes = static_cast<const unsigned char*>(elements);
    for (int32_t i = 0; i < count; ++i) {
        const unsigned char* at = bytes + static_cast<size_t>(i) * static_cast<size_t>(size);
        const void* argument = nullptr;
        if (by_address) {
            argument = at;
        } else if (size == sizeof(int32_t)) {
            int32_t value = 0;
            std::memcpy(&value, at, sizeof value);
            argument = reinterpret_cast<const void*>(static_cast<intptr_t>(value));
        } else {
            std::memcpy(&argument, at, sizeof argument);
        }
        char16_t* text = element(argument, 0);
        const wide piece = text;
        freemem(text);
        if (column + static_cast<int32_t>(piece.size()) > LINE_COLUMNS) {
            out += u"\\\n";
            column = 0;
        }
        out += piece;
        column += static_cast<int32_t>(piece.size());
    }
    return new_wide(out);
}

int _ui_parser_read_int_array(const char16_t** cursor, void* out)
{
    return _ui_parser_build_read_array(cursor, out, _ui_parser_read_int, sizeof(int32_t));
}

int _ui_parser_read_double_array(const char16_t** cursor, void* out)
{
    return _ui_parser_build_read_array(cursor, out, _ui_parser_read_double, sizeof(double));
}

int _ui_parser_read_str_array(const char16_t** cursor, void* out)
{
    return _ui_parser_build_read_array(cursor, out, _ui_parser_read_str, sizeof(char*));
}

int _ui_parser_read_wstr_array(const char16_t** cursor, void* out)
{
    return _ui_parser_build_read_array(cursor, out, _ui_parser_read_wstr, sizeof(char16_t*));
}

char16_t* _ui_parser_write_int_array(const void* value, int32_t count)
{
    return _ui_parser_build_write_array(value, count, _ui_parser_write_int, sizeof(int32_t), false);
}

char16_t* _ui_parser_write_double_array(const void* value, int32_t count)
{
    return _ui_parser_build_write_array(value, count, _ui_parser_write_double, sizeof(double), true);
}

char16_t* _ui_parser_write_str_array(const void* value, int32_t count)
{
    return _ui_parser_build_write_array(value, count, _ui_parser_write_str, sizeof(char*), false);
}

char16_t* _ui_parser_write_wstr_array(const void* value, int32_t count)
{
    return _ui_parser_build_write_array(value, count, _ui_parser_write_wstr, sizeof(char16_t*), false);
}

// ---- Through the trail ----

void _ui_trail_set_line_sink(UiTrailLineSinkFn* sink)
{
    s_sink = sink;
}

void _ui_trail_set_line_source(UiTrailLineSourceFn* source)
{
    s_source = source;
}

const char16_t* _ui_trail_next_source_line()
{
    return s_source != nullptr ? s_source() : nullptr;
}

int _ui_trail_put_text(const char16_t* text)
{
    return s_sink != nullptr ? s_sink(text) : -1;
}

int _ui_trail_read_value_by_type(void* out, const char16_t** cursor, int32_t type)
{
    static const char* const caller = "_ui_trail_read_value_by_type";
    UiParserReadFn* reader = _ui_parser_reader_for_type(type);
    if (reader == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Unknown data type, %d", caller, type);
        return -1;
    }
    int result = -1;
    if (*cursor != nullptr) {
        result = reader(cursor, out);
        if (result != -1 && **cursor == 0)
            *cursor = nullptr;
    } else {
        const char16_t* line = _ui_trail_next_source_line();
        if (line == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "Unexpected end of trail file");
            return -1;
        }
        result = reader(&line, out);
    }
    if (result == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Error reading value of type <%d>", caller, type);
    return result;
}

int read_attr(int32_t attribute, void* out, const char16_t** cursor)
{
    int32_t type = 0;
    if (_ui_krn_attr_type(attribute, &type) != 0 || type == 0)
        return -1;
    const int result = _ui_trail_read_value_by_type(out, cursor, type);
    if (result == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Error reading value of type <%d>", "read_attr", type);
    return result;
}

int _ui_trail_read_attr(int32_t attribute, void* out, const char16_t** cursor)
{
    return read_attr(attribute, out, cursor);
}

int _ui_trail_write_value_by_type(int32_t count, const void* value, int32_t type, int32_t, int32_t end)
{
    UiParserWriteFn* writer = _ui_parser_writer_for_type(type);
    if (writer == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "Unknown data type, %d", type);
        return -1;
    }
    char16_t* text = writer(value, count);
    wide line = text;
    freemem(text);
    if (end == 0) {
        line += u" \\\n";
    } else if (end != -1) {
        const int32_t line_end = _ui_krn_trail_get_continuation_char();
        if (line_end > 0)
            line.push_back(static_cast<char16_t>(line_end));
        line.push_back(u'\n');
    }
    return sink_text(line);
}

int _ui_trail_write_attr(db_handle component, int32_t attribute, int32_t ignored, int32_t end)
{
    int32_t type = 0;
    if (_ui_krn_attr_type(attribute, &type) != 0 || type == 0)
        return -1;
    void* value = nullptr;
    double real = 0.0;
    int32_t integer = 0;
    int32_t count = 0;
    int inquired = -1;
    if ((type & UI_TRL_ARRAY) != 0)
        inquired = _ui_krn_class_inquire(component, attribute, &value, &count);
    else if (type == UI_TRL_DOUBLE)
        inquired = _ui_krn_class_inquire(component, attribute, &real, nullptr);
    else if (type == UI_TRL_INT || type == UI_TRL_BOOLEAN || type == UI_TRL_BYTE || type == UI_TRL_SHORT)
        inquired = _ui_krn_class_inquire(component, attribute, &integer, nullptr);
    else
        inquired = _ui_krn_class_inquire(component, attribute, &value, nullptr);
    if (inquired != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "Failed to get value of '%s' in write to trail file.",
                    _ui_krn_attr_name(component, attribute));
        return -1;
    }
    int result = -1;
    if ((type & UI_TRL_ARRAY) != 0)
        result = _ui_trail_write_value_by_type(count, value, type, ignored, end);
    else if (type == UI_TRL_DOUBLE)
        result = _ui_trail_write_value_by_type(0, &real, type, ignored, end);
    else if (type != UI_TRL_STRING && type != UI_TRL_WSTRING)
        result = _ui_trail_write_value_by_type(0, reinterpret_cast<const void*>(static_cast<intptr_t>(integer)), type,
                                               ignored, end);
    else
        result = _ui_trail_write_value_by_type(0, value, type, ignored, end);
    if (value != nullptr)
        (void)_ui_attr_free(attribute, &value, count);
    return result;
}
