// Build tool: writes an "#ID-based" message file from a text of messages,
// one a line (message 1 first; the bytes of each line are kept as they
// are, so a "\n" stays the two characters the message formatter turns into
// a line break).
//
//   make_message_file <file id> <version stamp> <messages.txt> <output>
//
// The head holds the count, the text area's size, the index length and the
// file id with the stamp, each right-aligned in 20 characters; then one
// 10-byte index line per message number 0..n (line 0 holds 0), each the
// file offset of its text; then the texts, each ended by a NUL.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string right_aligned(const std::string& text, size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string index_line(size_t value)
{
    const std::string number = std::to_string(value);
    return number + std::string(number.size() < 9 ? 9 - number.size() : 0, ' ') + "\n";
}

bool read_lines(const char* path, std::vector<std::string>* lines)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find('\0') != std::string::npos)
            return false;
        lines->push_back(line);
    }
    return !lines->empty();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: make_message_file <file id> <version stamp> <messages.txt> <output>\n";
        return 2;
    }
    char* end = nullptr;
    const long file_id = std::strtol(argv[1], &end, 10);
    if (*end != '\0' || file_id < 0 || file_id > 4095) {
        std::cerr << "make_message_file: file id must be 0..4095\n";
        return 2;
    }
    std::vector<std::string> messages;
    if (!read_lines(argv[3], &messages)) {
        std::cerr << "make_message_file: cannot read messages from " << argv[3] << "\n";
        return 1;
    }
    std::string area;
    std::vector<size_t> offsets;
    for (const std::string& text : messages) {
        offsets.push_back(area.size());
        area += text;
        area += '\0';
    }
    const size_t index_length = 1 + 10 * (messages.size() + 1);
    const size_t base = 91 + index_length;
    std::string id = std::to_string(file_id);
    if (argv[2][0] != '\0')
        id += std::string(" ") + argv[2];
    std::ostringstream file;
    file << "#ID-based " << right_aligned(std::to_string(messages.size()), 20)
         << right_aligned(std::to_string(area.size()), 20) << right_aligned(std::to_string(index_length), 20)
         << right_aligned(id, 20) << "\n";
    file << index_line(0);
    for (size_t offset : offsets)
        file << index_line(base + offset);
    file << area;
    std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
    out << file.str();
    out.close();
    if (!out) {
        std::cerr << "make_message_file: cannot write " << argv[4] << "\n";
        return 1;
    }
    return 0;
}
