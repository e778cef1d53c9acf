// Trail records written and read back: the input is a list of records of
// values (integers, doubles with every digit of a large whole number, wide
// texts with surrogate pairs and U+E000, narrow texts of any bytes, arrays
// of wide texts), each written with the trail value writer through the
// coordinator's line writer into a trail file, which the coordinator then
// reads back record by record. Every record comes back whole and gives the
// same values in the same order.
#include "fuzz/fuzz_target.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_coord.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// One value of a record: its codec type and what it holds.
struct round_trip_value {
    int32_t type = UI_TRL_INT;
    int32_t integer = 0;
    double real = 0.0;
    std::string narrow;
    std::u16string wide;
    std::vector<std::u16string> wides;
};

// Takes bytes off the front of the input; zeros once it is used up.
struct round_trip_input {
    const uint8_t* at;
    const uint8_t* end;

    [[nodiscard]] bool empty() const { return at >= end; }
    uint8_t byte() { return at < end ? *at++ : 0; }
    uint16_t unit() { return static_cast<uint16_t>(byte() | byte() << 8); }
    int32_t integer()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | byte();
        return static_cast<int32_t>(value);
    }
};

// Units of a wide text, mostly from a small alphabet that holds what the
// writer treats apart (quotes, backslashes, line feeds, "!", U+E000, pairs
// and the characters around the break column); a lone half of a pair,
// which no encoding carries, becomes U+FFFD.
std::u16string round_trip_wide(round_trip_input& in, size_t length)
{
    static const char16_t alphabet[] = {u'a', u' ', u'!', u'"', u'`', u'\\', u'\n', 26, 0xE000, 0xE9, 0x65E5, u'$'};
    std::u16string out;
    while (out.size() < length && !in.empty()) {
        const uint8_t pick = in.byte();
        if (pick < 0xC0) {
            out.push_back(alphabet[pick % (sizeof alphabet / sizeof alphabet[0])]);
        } else if (pick < 0xE0) {
            out += u"\U0001F600";
        } else {
            char16_t unit = in.unit();
            if (unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF))
                unit = 0xFFFD;
            out.push_back(unit);
        }
    }
    return out;
}

round_trip_value round_trip_next(round_trip_input& in)
{
    round_trip_value value;
    const uint8_t kind = in.byte();
    switch (kind % 5) {
    case 0:
        value.type = UI_TRL_INT;
        value.integer = in.integer();
        break;
    case 1: {
        // A whole number printed with all its digits reads back exactly.
        value.type = UI_TRL_DOUBLE;
        const int32_t mantissa = in.integer();
        value.real = std::ldexp(static_cast<double>(mantissa), in.byte() * 4 % 990);
        break;
    }
    case 2:
        value.type = UI_TRL_WSTRING;
        value.wide = round_trip_wide(in, 60 + in.byte() % 60);
        break;
    case 3: {
        value.type = UI_TRL_STRING;
        const size_t length = in.byte() % 120;
        while (value.narrow.size() < length && !in.empty()) {
            const char byte = static_cast<char>(in.byte());
            if (byte != 0)
                value.narrow.push_back(byte);
        }
        break;
    }
    default: {
        value.type = UI_TRL_ARRAY | UI_TRL_WSTRING;
        const int count = in.byte() % 5;
        for (int i = 0; i < count; ++i)
            value.wides.push_back(round_trip_wide(in, in.byte() % 90));
        break;
    }
    }
    return value;
}

int round_trip_write(const round_trip_value& value, int32_t end)
{
    std::vector<const char16_t*> elements;
    switch (value.type) {
    case UI_TRL_INT:
        return _ui_trail_write_value_by_type(0, reinterpret_cast<const void*>(static_cast<intptr_t>(value.integer)),
                                             value.type, 0, end);
    case UI_TRL_DOUBLE:
        return _ui_trail_write_value_by_type(0, &value.real, value.type, 0, end);
    case UI_TRL_STRING:
        return _ui_trail_write_value_by_type(0, value.narrow.c_str(), value.type, 0, end);
    case UI_TRL_WSTRING:
        return _ui_trail_write_value_by_type(0, value.wide.c_str(), value.type, 0, end);
    default:
        for (const std::u16string& text : value.wides)
            elements.push_back(text.c_str());
        return _ui_trail_write_value_by_type(static_cast<int32_t>(elements.size()), elements.data(), value.type, 0,
                                             end);
    }
}

// Reads the value of the same type at the cursor and compares it.
void round_trip_check(const round_trip_value& value, const char16_t** cursor, size_t record, size_t index)
{
    const std::string where = "record " + std::to_string(record) + " value " + std::to_string(index) + " type " +
                              std::to_string(value.type);
    union {
        int32_t integer;
        double real;
        void* pointer;
    } read = {};
    const int result = _ui_parser_reader_for_type(value.type)(cursor, &read);
    switch (value.type) {
    case UI_TRL_INT:
        ZV_FUZZ_CHECK_MSG(result == 1 && read.integer == value.integer, where);
        break;
    case UI_TRL_DOUBLE:
        ZV_FUZZ_CHECK_MSG(result == 1 && read.real == value.real, where);
        break;
    case UI_TRL_STRING: {
        ZV_FUZZ_CHECK_MSG(result == 1, where);
        const std::string text = static_cast<const char*>(read.pointer);
        freemem(read.pointer);
        ZV_FUZZ_CHECK_MSG(text == value.narrow, where + ": a narrow text reads back byte for byte");
        break;
    }
    case UI_TRL_WSTRING: {
        ZV_FUZZ_CHECK_MSG(result == 1, where);
        const std::u16string text = static_cast<const char16_t*>(read.pointer);
        freemem(read.pointer);
        ZV_FUZZ_CHECK_MSG(text == value.wide, where + ": a wide text reads back unit for unit");
        break;
    }
    default: {
        ZV_FUZZ_CHECK_MSG(result == static_cast<int>(value.wides.size()), where);
        auto** texts = static_cast<char16_t**>(read.pointer);
        std::vector<std::u16string> got;
        for (int i = 0; i < result; ++i) {
            got.emplace_back(texts[i]);
            freemem(texts[i]);
        }
        freemem(read.pointer);
        ZV_FUZZ_CHECK_MSG(got == value.wides, where + ": an array of wide texts reads back");
        break;
    }
    }
}

int round_trip_sink(const char16_t* text)
{
    return uitrl::_tc_output_line(text) == 1 ? 0 : -1;
}

} // namespace

ZV_FUZZ_TARGET(trail_round_trip)
{
    round_trip_input in{data, data + size};
    std::vector<std::vector<round_trip_value>> records;
    while (!in.empty() && records.size() < 64) {
        std::vector<round_trip_value>& record = records.emplace_back();
        const int count = 1 + in.byte() % 6;
        for (int i = 0; i < count; ++i)
            record.push_back(round_trip_next(in));
    }
    uitrl::_tc_reset();
    const std::string path = zv_fuzz_folder() + "/round.txt";
    ZV_FUZZ_CHECK(uitrl::_tc_open_output(path.c_str()) == 1);
    _ui_trail_set_line_sink(round_trip_sink);
    for (const std::vector<round_trip_value>& record : records) {
        ZV_FUZZ_CHECK(_ui_trail_put_text(u"~ Fuzz") == 0);
        for (size_t i = 0; i < record.size(); ++i)
            ZV_FUZZ_CHECK_MSG(round_trip_write(record[i], i + 1 == record.size() ? 1 : 0) == 0, "every value is written");
    }
    _ui_trail_set_line_sink(nullptr);
    uitrl::_tc_reset();
    ZV_FUZZ_CHECK(uitrl::_tc_open_input(path.c_str()) == 1);
    for (size_t r = 0; r < records.size(); ++r) {
        char16_t* text = nullptr;
        ZV_FUZZ_CHECK_MSG(uitrl::_tc_next_record(&text) == 1, "record " + std::to_string(r) + " is read back");
        const std::u16string line = text;
        freemem(text);
        ZV_FUZZ_CHECK_MSG(line.compare(0, 6, u"~ Fuzz") == 0, "record " + std::to_string(r) + " starts a record");
        const char16_t* cursor = line.c_str() + 6;
        for (size_t i = 0; i < records[r].size(); ++i)
            round_trip_check(records[r][i], &cursor, r, i);
        ZV_FUZZ_CHECK_MSG(*cursor == 0, "record " + std::to_string(r) + " holds nothing more");
    }
    char16_t* extra = nullptr;
    ZV_FUZZ_CHECK_MSG(uitrl::_tc_next_record(&extra) == 0, "no record more than were written");
    uitrl::_tc_reset();
}
