// Test helpers for the message system: message files and indexes written
// byte for byte as the message tools write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A right-aligned field of width characters.
inline std::string msg_test_field(const std::string& text, size_t width = 20)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// An "#ID-based" file of the texts (numbers 1..n); stamp empty: none.
inline std::string msg_test_id_file(int file_id, const std::string& stamp, const std::vector<std::string>& texts)
{
    std::string area;
    std::vector<size_t> offsets;
    for (const std::string& text : texts) {
        offsets.push_back(area.size());
        area += text;
        area += '\0';
    }
    const size_t index_length = 1 + 10 * (texts.size() + 1);
    std::string id = std::to_string(file_id);
    if (!stamp.empty())
        id += " " + stamp;
    std::string file = "#ID-based " + msg_test_field(std::to_string(texts.size())) +
                       msg_test_field(std::to_string(area.size())) + msg_test_field(std::to_string(index_length)) +
                       msg_test_field(id) + "\n";
    auto index_line = [](size_t value) {
        std::string number = std::to_string(value);
        return number + std::string(9 - number.size(), ' ') + "\n";
    };
    file += index_line(0);
    for (size_t offset : offsets)
        file += index_line(91 + index_length + offset);
    return file + area;
}

// The check program's own message file: file 150, two texts.
inline std::string msg_test_vexil_file(const std::string& stamp = "3502020044")
{
    return msg_test_id_file(150, stamp,
                            {"We could not run Orvo %0s which is installed on your machine.\\nPlease try and run "
                             "Orvo manually.",
                             "Cannot Run Orvo"});
}

struct MsgTestEntry {
    std::u16string key;
    std::u16string text;
    int32_t slot;
};

// A "#compiled" file of a text area and its index (key offset, text offset
// and slot per entry) for a key table of table_size.
inline std::string msg_test_compiled_bytes(const std::u16string& area, const std::vector<int32_t>& index,
                                           int32_t table_size, const std::string& stamp = "3502020044")
{
    std::string size = std::to_string(table_size);
    if (!stamp.empty())
        size += " " + stamp;
    const size_t entries = index.size() / 3;
    std::string file = "#compiled " + msg_test_field(std::to_string(entries * 2)) +
                       msg_test_field(std::to_string(area.size())) + msg_test_field(std::to_string(entries * 12)) +
                       msg_test_field(size) + "\n\n";
    for (char16_t unit : area) {
        file += static_cast<char>(unit & 0xFF);
        file += static_cast<char>(unit >> 8);
    }
    for (int32_t value : index)
        for (int shift = 0; shift < 32; shift += 8)
            file += static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xFF);
    return file;
}

// A "#compiled" file: UTF-16 texts, entries of key offset, text offset and
// slot for a key table of table_size.
inline std::string msg_test_compiled_file(const std::vector<MsgTestEntry>& entries, int32_t table_size,
                                          const std::string& stamp = "3502020044")
{
    std::u16string area;
    std::vector<int32_t> index;
    for (const MsgTestEntry& entry : entries) {
        index.push_back(static_cast<int32_t>(area.size()));
        area += entry.key;
        area += u'\0';
        index.push_back(static_cast<int32_t>(area.size()));
        area += entry.text;
        area += u'\0';
        index.push_back(entry.slot);
    }
    return msg_test_compiled_bytes(area, index, table_size, stamp);
}
