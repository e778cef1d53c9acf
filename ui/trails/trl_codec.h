// The attribute value text codec: one text form for each of the fourteen
// value types of the kernel's attributes (integers, doubles, narrow and
// wide strings, and arrays of each), written as new wide strings and read
// back from a cursor over a NUL-terminated wide line; and the trail-level
// read and write of a typed value through the trail's line source and
// sink. Writers return a new wide string the caller frees with freemem;
// readers allocate what they store (strings, element blocks, each string
// of a string array), which the caller frees with _ui_attr_free. Main
// thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// Value type codes (the kernel's attribute types); 0x100 marks an array.
enum : int32_t {
    UI_TRL_INT = 1,
    UI_TRL_DOUBLE = 2,
    UI_TRL_STRING = 3,
    UI_TRL_WSTRING = 4,
    UI_TRL_BOOLEAN = 6,
    UI_TRL_BYTE = 7,
    UI_TRL_SHORT = 8,
    UI_TRL_ARRAY = 0x100,
};

// A reader: 1 for a scalar, the element count of an array, -1 on failure;
// a successful read moves *cursor past the value and the white space
// behind it.
using UiParserReadFn = int(const char16_t** cursor, void* out);
// A writer: a scalar by value (integers) or by address (doubles; the
// count ignored), an array as the address of its first element and its
// count, a string as its pointer. A new wide text.
using UiParserWriteFn = char16_t*(const void* value, int32_t count);

struct ui_parser_type_row {
    int32_t type;
    UiParserReadFn* reader;
    UiParserWriteFn* writer;
};

inline constexpr int32_t UI_PARSER_TYPE_ROWS = 14;
extern const ui_parser_type_row _ui_parser_type_table[UI_PARSER_TYPE_ROWS];

// The reader or writer of a type, null for a type without a row.
[[nodiscard]] UiParserReadFn* _ui_parser_reader_for_type(int32_t type);
[[nodiscard]] UiParserWriteFn* _ui_parser_writer_for_type(int32_t type);

// ---- Scalars ----------------------------------------------------------------------------
int _ui_parser_read_int(const char16_t** cursor, void* out);     // int32_t
int _ui_parser_read_double(const char16_t** cursor, void* out);  // double
int _ui_parser_read_str(const char16_t** cursor, void* out);     // char*
int _ui_parser_read_wstr(const char16_t** cursor, void* out);    // char16_t*
char16_t* _ui_parser_write_int(const void* value, int32_t count);
char16_t* _ui_parser_write_double(const void* value, int32_t count);
char16_t* _ui_parser_write_str(const void* value, int32_t count);
char16_t* _ui_parser_write_wstr(const void* value, int32_t count);

// ---- Arrays -------------------------------------------------------------------------------
// out receives a new block of count elements of size bytes each.
int _ui_parser_build_read_array(const char16_t** cursor, void* out, UiParserReadFn* element, int32_t size);
// by_address: the element writer takes the element's address (doubles).
char16_t* _ui_parser_build_write_array(const void* elements, int32_t count, UiParserWriteFn* element, int32_t size,
                                       bool by_address);
int _ui_parser_read_int_array(const char16_t** cursor, void* out);
int _ui_parser_read_double_array(const char16_t** cursor, void* out);
int _ui_parser_read_str_array(const char16_t** cursor, void* out);
int _ui_parser_read_wstr_array(const char16_t** cursor, void* out);
char16_t* _ui_parser_write_int_array(const void* value, int32_t count);
char16_t* _ui_parser_write_double_array(const void* value, int32_t count);
char16_t* _ui_parser_write_str_array(const void* value, int32_t count);
char16_t* _ui_parser_write_wstr_array(const void* value, int32_t count);

// ---- Through the trail ----------------------------------------------------------------------
// The trail's line sink (pieces of one line, handed on in order) and line
// source (the next line, null at the end); the coordinator installs them,
// tests install their own. Null removes one.
using UiTrailLineSinkFn = int(const char16_t* text);
using UiTrailLineSourceFn = const char16_t*();
void _ui_trail_set_line_sink(UiTrailLineSinkFn* sink);
void _ui_trail_set_line_source(UiTrailLineSourceFn* source);
// The next line of the installed line source (valid until the next one),
// null at the end or without a source.
[[nodiscard]] const char16_t* _ui_trail_next_source_line();
// Hands a text to the installed line sink: its answer, -1 without one.
int _ui_trail_put_text(const char16_t* text);

// Reads a value of the type from *cursor, or from the next line when
// *cursor is null (the rest of that line dropped); *cursor becomes null
// once its line is used up. The reader's result, -1 on failure.
int _ui_trail_read_value_by_type(void* out, const char16_t** cursor, int32_t type);
// The value of the attribute's type: the reader's result, -1 on failure.
int read_attr(int32_t attribute, void* out, const char16_t** cursor);
int _ui_trail_read_attr(int32_t attribute, void* out, const char16_t** cursor);
// Writes the value's text and then, by end: 0 a continuation (" \\" and a
// line feed), -1 nothing, any other the end of the line. 0, or -1.
int _ui_trail_write_value_by_type(int32_t count, const void* value, int32_t type, int32_t ignored, int32_t end);
// Writes the component's value of the attribute with its type. 0, or -1.
int _ui_trail_write_attr(db_handle component, int32_t attribute, int32_t ignored, int32_t end);
