// Trail values from outside: the first byte chooses a row of the codec's
// type table, the rest is a line of UTF-16 units (little-endian) read as a
// value of that type; a value that reads is written, and its text, joined
// into one logical line as the trail reader joins continued lines, reads
// back to a value that writes the same text. Every value read is freed.
#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_text.h"

#include <string>

#include "ui/trails/trl_codec.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// A value as the readers store it: a scalar or the address of a block.
union read_value {
    int32_t integer;
    double real;
    void* pointer;
};

void free_read(int32_t type, read_value* value, int count)
{
    if (type == UI_TRL_STRING || type == UI_TRL_WSTRING) {
        freemem(value->pointer);
    } else if ((type & UI_TRL_ARRAY) != 0) {
        if (type == (UI_TRL_ARRAY | UI_TRL_STRING) || type == (UI_TRL_ARRAY | UI_TRL_WSTRING)) {
            for (int i = 0; i < count; ++i)
                freemem(static_cast<void**>(value->pointer)[i]);
        }
        freemem(value->pointer);
    }
}

// The value's text, as the trail writer writes it.
std::u16string written(int32_t type, const read_value& value, int count)
{
    UiParserWriteFn* writer = _ui_parser_writer_for_type(type);
    const void* argument = value.pointer;
    if (type == UI_TRL_DOUBLE)
        argument = &value.real;
    else if ((type & UI_TRL_ARRAY) == 0 && type != UI_TRL_STRING && type != UI_TRL_WSTRING)
        argument = reinterpret_cast<const void*>(static_cast<intptr_t>(value.integer));
    char16_t* text = writer(argument, count);
    std::u16string kept = text;
    freemem(text);
    return kept;
}

std::string narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

std::u16string joined(std::u16string text)
{
    for (size_t at = text.find(u"\\\n"); at != std::u16string::npos; at = text.find(u"\\\n", at))
        text.erase(at, 2);
    return text;
}

} // namespace

ZV_FUZZ_TARGET(trail_value)
{
    if (size == 0)
        return;
    const int32_t type = _ui_parser_type_table[data[0] % UI_PARSER_TYPE_ROWS].type;
    const std::u16string line = zv_fuzz_utf16_line(data, size, 1);
    const char16_t* cursor = line.c_str();
    read_value first = {};
    const int count = _ui_parser_reader_for_type(type)(&cursor, &first);
    if (count < 0)
        return;
    const std::u16string text = written(type, first, count);
    free_read(type, &first, count);
    const std::u16string logical = joined(text);
    cursor = logical.c_str();
    read_value second = {};
    const int again = _ui_parser_reader_for_type(type)(&cursor, &second);
    ZV_FUZZ_CHECK_MSG(again == count, std::string("a written value reads back, type ") + std::to_string(type));
    const std::u16string text_again = written(type, second, again);
    free_read(type, &second, again);
    ZV_FUZZ_CHECK_MSG(text_again == text, std::string("a value reads back to the same text, type ") + std::to_string(type) +
                                              ": " + narrow(text) + " / " + narrow(text_again));
}
