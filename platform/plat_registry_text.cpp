// This module implements the registry's key trees and their export-format
// text: parsing a file into a tree, writing a tree back, and the processor
// keys built from the host's processor description.

#include "platform/internal/plat_registry_store.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat_reg {

namespace {

// ASCII only and independent of the locale: bytes of 0x80 and above, which make up multi-byte
// UTF-8 characters, pass unchanged, so two names differing in the case of a non-ASCII letter stay
// different.
char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Goes through compare_names so that equality agrees with the order the children are sorted in;
// child and ensure_child rely on both.
bool names_equal(std::string_view a, std::string_view b)
{
    return compare_names(a, b) == 0;
}

// Drops a trailing '\r' as well, because parse_export splits only at '\n' and a CRLF file leaves
// one on each line. The result is a view into the caller's text and owns nothing.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool starts_with_folded(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && names_equal(text.substr(0, prefix.size()), prefix);
}

// Does no range check: utf8_from_units passes only valid code points, having replaced unpaired
// surrogates first. For example 0x20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = fold(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A quoted text starting after its opening quote; text is advanced past the
// closing quote. False when the quote is not closed.
bool parse_quoted(std::string_view& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            text.remove_prefix(i + 1);
            return true;
        }
        // A backslash that is the last character escapes nothing; it is kept as text and the loop
        // then ends without a closing quote, which is a failure.
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            if (next == 'n')
                out += '\n';
            else if (next == 'r')
                out += '\r';
            else if (next == '\\' || next == '"')
                out += next;
            else {
                out += '\\';
                out += next;
            }
            continue;
        }
        out += c;
    }
    return false;
}

// Writes the escapes that parse_quoted undoes. Line breaks have to be escaped because parse_export
// cuts the text at '\n' before it looks at quotes, and a raw one in a value name would split the
// entry.
void append_quoted(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    out += '"';
}

// Reads one- or two-digit items between commas, so "1, ff" gives 01 FF. Empty text is a valid
// value of no bytes, and a trailing comma is accepted, but an empty item between two commas fails.
// On failure out may hold the bytes read so far.
bool parse_hex_bytes(std::string_view text, std::vector<uint8_t>& out)
{
    out.clear();
    text = trim(text);
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view item = trim(text.substr(0, comma));
        if (item.empty() || item.size() > 2)
            return false;
        int byte = 0;
        for (const char c : item) {
            const int d = hex_digit(c);
            if (d < 0)
                return false;
            byte = byte * 16 + d;
        }
        out.push_back(static_cast<uint8_t>(byte));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
        text = trim(text);
    }
    return true;
}

// The digit limit is what prevents overflow: callers pass 8 for results that must fit 32 bits and
// 16 for 64 bits. Fewer digits are accepted, none is a failure.
bool parse_hex_number(std::string_view text, size_t max_digits, uint64_t& out)
{
    text = trim(text);
    if (text.empty() || text.size() > max_digits)
        return false;
    out = 0;
    for (const char c : text) {
        const int d = hex_digit(c);
        if (d < 0)
            return false;
        out = out * 16 + static_cast<uint64_t>(d);
    }
    return true;
}

// The data of a value line after '='. Hex data may continue on the next
// lines ("...,\" at the end of a line).
bool parse_data(std::string_view data, const std::vector<std::string_view>& lines, size_t& line_index,
                uint32_t& type, std::vector<uint8_t>& bytes)
{
    // The form is chosen by how the data starts: a quote, "dword:", "qword:" or "hex". Anything
    // else fails, and parse_export then stores nothing for that line.
    data = trim(data);
    if (!data.empty() && data.front() == '"') {
        data.remove_prefix(1);
        std::string text;
        if (!parse_quoted(data, text))
            return false;
        std::u16string units = units_from_utf8(text);
        // The quoted form leaves the terminator out of the text, so it is added back here;
        // format_key strips the same two bytes when it writes.
        units.push_back(u'\0');
        type = 1;
        bytes = bytes_from_units(units);
        return true;
    }
    uint64_t number = 0;
    if (starts_with_folded(data, "dword:")) {
        if (!parse_hex_number(data.substr(6), 8, number))
            return false;
        type = 4;
        bytes.assign(4, 0);
        // Stored least significant byte first whatever the host's byte order: dword:0000002a
        // becomes 2A 00 00 00.
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<uint8_t>(number >> (8 * i));
        return true;
    }
    if (starts_with_folded(data, "qword:")) {
        if (!parse_hex_number(data.substr(6), 16, number))
            return false;
        type = 11;
        bytes.assign(8, 0);
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<uint8_t>(number >> (8 * i));
        return true;
    }
    if (!starts_with_folded(data, "hex"))
        return false;
    std::string_view rest = data.substr(3);
    // Plain "hex:" means binary; a number in parentheses, itself hexadecimal, replaces the type,
    // so hex(b): is type 11 and hex(7): is type 7.
    type = 3;
    if (!rest.empty() && rest.front() == '(') {
        const size_t close = rest.find(')');
        if (close == std::string_view::npos || !parse_hex_number(rest.substr(1, close - 1), 8, number))
            return false;
        type = static_cast<uint32_t>(number);
        rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != ':')
        return false;
    rest.remove_prefix(1);
    std::string joined(trim(rest));
    // Each pass removes the backslash and appends the next line without its indentation.
    // line_index is the caller's loop counter, so advancing it here keeps parse_export from
    // reading the continuation lines as entries of their own. A backslash on the last line of the
    // file stays and makes the hex parse fail.
    while (!joined.empty() && joined.back() == '\\' && line_index + 1 < lines.size()) {
        joined.pop_back();
        joined += trim(lines[++line_index]);
    }
    return parse_hex_bytes(joined, bytes);
}

void append_hex(std::string& out, const std::vector<uint8_t>& bytes)
{
    char item[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(item, sizeof item, "%02x", bytes[i]);
        out += item;
        if (i + 1 < bytes.size()) {
            out += ',';
            // Breaks after every 25th byte, but only when more bytes follow, since the test sits
            // inside the branch that wrote a comma. A value of 25 bytes stays on one line; one of
            // 26 puts its last byte on a second line.
            if ((i + 1) % 25 == 0)
                out += "\\\n  ";
        }
    }
}

// A REG_SZ that a quoted text holds exactly: one terminator at its end, no
// other zero unit, no line break and no unpaired surrogate (UTF-8 cannot
// carry one; such strings keep every unit in the hex(1) form).
bool is_plain_string(const Value& value)
{
    // Two bytes are the smallest string that qualifies, the terminator alone, and an odd byte
    // count cannot be whole UTF-16 units.
    if (value.type != 1 || value.data.size() < 2 || value.data.size() % 2 != 0)
        return false;
    const std::u16string units = units_from_bytes(value.data.data(), value.data.size());
    if (units.back() != u'\0')
        return false;
    // Stops before the last unit, which was just checked to be the terminator; a zero found
    // earlier means text that the quoted form would not give back unchanged.
    for (size_t i = 0; i + 1 < units.size(); ++i) {
        const char16_t u = units[i];
        if (u == u'\0' || u == u'\n' || u == u'\r')
            return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // The low half must come before the terminator, hence i + 2 and not i + 1. A valid
            // pair is stepped over as one, so the branch below sees only low halves that have no
            // high half in front.
            if (i + 2 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Writes one key's header and values, not its children; format_export does the walk. Each value
// gets a form that parse_data turns back into the same type and bytes.
void format_key(const Node& node, const std::string& path, std::string& out)
{
    out += '[';
    out += path;
    out += "]\n";
    for (const Value& value : node.values) {
        // The default value has an empty name and is written as a bare @. A value really named "@"
        // is written in quotes, so the two stay distinct.
        if (value.name.empty())
            out += '@';
        else
            append_quoted(out, value.name);
        out += '=';
        if (is_plain_string(value)) {
            const std::u16string units = units_from_bytes(value.data.data(), value.data.size() - 2);
            append_quoted(out, utf8_from_units(units.data(), units.size()));
        } else if (value.type == 4 && value.data.size() == 4) {
            char number[16];
            uint32_t dword = 0;
            // Runs from the highest byte down to rebuild the number from its little-endian bytes:
            // 2A 00 00 00 is written as dword:0000002a.
            for (int i = 3; i >= 0; --i)
                dword = (dword << 8) | value.data[i];
            std::snprintf(number, sizeof number, "dword:%08" PRIx32, dword);
            out += number;
        } else {
            char prefix[24];
            if (value.type == 3)
                std::snprintf(prefix, sizeof prefix, "hex:");
            else
                std::snprintf(prefix, sizeof prefix, "hex(%" PRIx32 "):", value.type);
            out += prefix;
            append_hex(out, value.data);
        }
        out += '\n';
    }
    out += '\n';
}

// Fields of one processor block of the processor description.
struct ProcessorFacts {
    // Negative until a "processor" line has been read; add_processor ignores such a block.
    int index = -1;
    std::string vendor;
    std::string model_name;
    int family = 0;
    int model = 0;
    int stepping = 0;
    double mhz = 0;
};

// Adds one key named by the processor's number, with its values. The key is marked read-only and
// fixed, and merge_fixed carries both marks into the machine root's merged tree.
void add_processor(const ProcessorFacts& facts, FrequencyFn* frequency, Node& processors)
{
    if (facts.index < 0)
        return;
    char text[128];
    std::snprintf(text, sizeof text, "%d", facts.index);
    Node& key = processors.ensure_child(text);
    key.read_only = key.fixed = true;
    // Only the vendor text decides this word: any vendor other than GenuineIntel that is not empty
    // gives AMD64.
    const char* arch = facts.vendor == "GenuineIntel" ? "Intel64"
                       : facts.vendor.empty()        ? "Unknown"
                                                     : "AMD64";
    std::snprintf(text, sizeof text, "%s Family %d Model %d Stepping %d", arch, facts.family, facts.model,
                  facts.stepping);
    // Stores the text as a string value with its terminator, in the same layout parse_data builds
    // for quoted text.
    const auto set_text = [&key](const char* name, std::string_view value) {
        std::u16string units = units_from_utf8(value);
        units.push_back(u'\0');
        key.set_value(name, 1, bytes_from_units(units)).fixed = true;
    };
    set_text("Identifier", text);
    set_text("VendorIdentifier", facts.vendor);
    set_text("ProcessorNameString", facts.model_name);
    // The callback's figure wins. The description's own speed is used only when there is no
    // callback or it answers 0, rounded to the nearest whole number: 2399.998 becomes 2400.
    uint32_t mhz = frequency != nullptr ? frequency(facts.index) : 0;
    if (mhz == 0 && facts.mhz > 0)
        mhz = static_cast<uint32_t>(facts.mhz + 0.5);
    std::vector<uint8_t> dword(4);
    for (int i = 0; i < 4; ++i)
        dword[i] = static_cast<uint8_t>(mhz >> (8 * i));
    key.set_value("~MHz", 4, std::move(dword)).fixed = true;
}

}  // namespace

// Defines the order of every children list. Bytes compare as unsigned after folding, so non-ASCII
// names sort after ASCII ones, and a name sorts before a longer one it begins: "App" comes before
// "Apple". Folding is to lower case, which puts '_' before the letters. Changing this order would
// break the binary searches on trees already built.
int compare_names(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(fold(a[i]));
        const unsigned char y = static_cast<unsigned char>(fold(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Binary search, valid only while children stay sorted by compare_names. lower_bound finds the
// first name not below the wanted one, which may be a different name or the end, so equality is
// checked before answering.
Node* Node::child(std::string_view name) const
{
    const auto it = std::lower_bound(children.begin(), children.end(), name,
                                     [](const std::unique_ptr<Node>& n, std::string_view k) {
                                         return compare_names(n->name, k) < 0;
                                     });
    return (it != children.end() && names_equal((*it)->name, name)) ? it->get() : nullptr;
}

// Finds or adds in one search: the place where lower_bound stops is also where a new child must go
// to keep the list sorted. An existing child keeps its own spelling of the name. Inserting moves
// only the owning pointers, so references to other nodes stay valid.
Node& Node::ensure_child(std::string_view name, bool* created)
{
    const auto it = std::lower_bound(children.begin(), children.end(), name,
                                     [](const std::unique_ptr<Node>& n, std::string_view k) {
                                         return compare_names(n->name, k) < 0;
                                     });
    if (created != nullptr)
        *created = false;
    if (it != children.end() && names_equal((*it)->name, name))
        return **it;
    auto node = std::make_unique<Node>();
    node->name = std::string(name);
    if (created != nullptr)
        *created = true;
    return **children.insert(it, std::move(node));
}

// Erasing the owning pointer destroys the whole subtree beneath the child. A caller that must
// refuse keys with sub-keys has to check for them first.
bool Node::remove_child(std::string_view name)
{
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (names_equal((*it)->name, name)) {
            children.erase(it);
            return true;
        }
    }
    return false;
}

Value* Node::value(std::string_view name)
{
    for (Value& v : values) {
        if (names_equal(v.name, name))
            return &v;
    }
    return nullptr;
}

// The cast only shares the search with the other overload; nothing is changed and the result is
// const again.
const Value* Node::value(std::string_view name) const
{
    return const_cast<Node*>(this)->value(name);
}

// Replacing a value keeps its position, its first spelling and its fixed mark: setting "PATH" over
// "Path" changes type and data only. A new value goes to the end, so values are listed in the
// order they were made and not by name.
Value& Node::set_value(std::string_view name, uint32_t type, std::vector<uint8_t> data)
{
    Value* existing = value(name);
    if (existing == nullptr) {
        values.emplace_back();
        existing = &values.back();
        existing->name = std::string(name);
    }
    existing->type = type;
    existing->data = std::move(data);
    return *existing;
}

bool Node::remove_value(std::string_view name)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (names_equal(it->name, name)) {
            values.erase(it);
            return true;
        }
    }
    return false;
}

// Each surrogate pair becomes one code point; an unpaired half becomes U+FFFD, so its original
// unit is lost. That is why is_plain_string keeps such strings out of the quoted form.
std::string utf8_from_units(const char16_t* units, size_t count)
{
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Joins the ten low bits of each half: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        append_utf8(out, c);
    }
    return out;
}

// Never fails: malformed input turns into U+FFFD, so the result may not convert back to the same
// bytes.
std::u16string units_from_utf8(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits tell how many continuation bytes follow; -1 marks a byte that
        // cannot start a character, such as a stray continuation byte.
        int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
        char32_t c = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
        // Also rejects a sequence cut off by the end of the text, before the loop below would read
        // past it.
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // The smallest code point that needs each length. Anything below it is an overlong form:
        // C0 80 decodes to 0 with one extra byte, under 0x80, and is refused. The test of ok comes
        // first because extra may be -1.
        static constexpr char32_t s_min[] = {0, 0x80, 0x800, 0x10000};
        if (ok && (c < s_min[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(u'\xFFFD');
            // Skips just the one bad byte and tries again from the next, so C0 80 yields two
            // U+FFFD and a good character after a broken one is not lost.
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            // The reverse of the joining in utf8_from_units: 0x1F600 less 0x10000 is 0xF600, whose
            // upper bits give D83D and lower ten bits DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// Always low byte first, the order of the stored data on any host: 0x20AC becomes AC 20.
std::vector<uint8_t> bytes_from_units(std::u16string_view units)
{
    std::vector<uint8_t> bytes(units.size() * 2);
    for (size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
    return bytes;
}

std::u16string units_from_bytes(const uint8_t* bytes, size_t size)
{
    // An odd last byte is dropped: five bytes give two units.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return units;
}

// Counts levels below the root. The first component is the root's name and does not count, nor do
// empty ones, which matches how parse_export builds the path: HKEY_CURRENT_USER\Software\\Kvx has
// depth 2.
size_t key_depth(std::string_view path)
{
    size_t depth = 0;
    size_t start = 0;
    while (true) {
        const size_t separator = path.find('\\', start);
        const size_t end = separator == std::string_view::npos ? path.size() : separator;
        if (start > 0 && end > start)
            ++depth;
        if (separator == std::string_view::npos)
            return depth;
        start = separator + 1;
    }
}

// Raising the limit requires changing the message in refusal_text too; this stops the build until
// both agree.
static_assert(PLAT_REG_MAX_KEY_DEPTH == 512, "the refusal's text names the depth");

const char* refusal_text(Refusal reason)
{
    switch (reason) {
    case Refusal::None: break;
    case Refusal::TooDeep: return "registry key deeper than 512 levels refused";
    case Refusal::KeyNameNul: return "registry key whose name holds a NUL refused";
    case Refusal::ValueNameNul: return "registry value whose name holds a NUL refused";
    }
    return "";
}

// Adds to root without clearing it, so a caller wanting only the file's content passes an empty
// node. Lines it cannot read are skipped and the rest is still loaded. When a value appears twice
// the later data wins.
void parse_export(std::string_view text, std::string_view root_name, Node& root, Refused* refused)
{
    const auto refuse = [refused](size_t line, Refusal reason) {
        // Only the first refusal is kept, with its line counted from 1; later ones are skipped
        // silently.
        if (refused != nullptr && refused->reason == Refusal::None)
            *refused = {line, reason};
    };
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    Node* current = nullptr;
    std::string name;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = trim(lines[i]);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // Reset before the header is checked: if it is skipped or refused, the values under it
            // are dropped instead of landing in the previous key.
            current = nullptr;
            // Takes the last bracket, because a key name may itself contain ']'. Headers starting
            // with "[-" are passed over and delete nothing.
            const size_t close = line.rfind(']');
            if (close == std::string_view::npos || line.substr(1, 1) == "-")
                continue;
            std::string_view path = line.substr(1, close - 1);
            const size_t first = path.find('\\');
            if (!names_equal(path.substr(0, first), root_name))
                continue;
            // Checked before any level is made, so a refused key leaves no partial path behind.
            // The limit also bounds copy_tree and merge_fixed, which recurse once per level.
            if (key_depth(path) > PLAT_REG_MAX_KEY_DEPTH) {
                refuse(i + 1, Refusal::TooDeep);
                continue;
            }
            if (path.find('\0') != std::string_view::npos) {
                refuse(i + 1, Refusal::KeyNameNul);
                continue;
            }
            current = &root;
            while (true) {
                const size_t separator = path.find('\\');
                if (separator == std::string_view::npos)
                    break;
                // Each pass drops the component before the separator, the root's name first, then
                // enters or makes the next one; a header naming only the root leaves current at
                // root.
                path.remove_prefix(separator + 1);
                const std::string_view component = path.substr(0, path.find('\\'));
                if (!component.empty())
                    current = &current->ensure_child(component);
            }
            continue;
        }
        if (current == nullptr)
            continue;
        if (line.front() == '@') {
            name.clear();
            line.remove_prefix(1);
        } else if (line.front() == '"') {
            line.remove_prefix(1);
            if (!parse_quoted(line, name))
                continue;
            if (name.find('\0') != std::string::npos) {
                refuse(i + 1, Refusal::ValueNameNul);
                continue;
            }
        } else {
            continue;
        }
        line = trim(line);
        if (line.empty() || line.front() != '=')
            continue;
        line.remove_prefix(1);
        uint32_t type = 0;
        // May advance i past continuation lines, even when the data turns out to be unreadable.
        // The bytes buffer is copied into the value and reused for the next line.
        if (parse_data(line, lines, i, type, bytes))
            current->set_value(name, type, bytes);
    }
}

// The heading is skipped on reading, since parse_export ignores lines before the first key. Every
// key below the root is written even without values, otherwise an empty key would vanish on the
// next load; the root itself is written only when it has values.
std::string format_export(const Node& root, std::string_view root_name)
{
    std::string out = "Windows Registry Editor Version 5.00\n\n";
    // Depth first without recursion: one path that grows and shrinks with
    // the walk, and a stack of the keys whose children are being written.
    struct Level {
        const Node* node;
        size_t next_child;
        size_t path_size;  // the path's length up to this key
    };
    std::string path(root_name);
    if (!root.values.empty())
        format_key(root, path, out);
    std::vector<Level> stack{{&root, 0, path.size()}};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next_child == level.node->children.size()) {
            stack.pop_back();
            continue;
        }
        // The counter moves on before the child is pushed. The push may reallocate the stack and
        // leave level dangling, so level must not be used after it.
        const Node& child = *level.node->children[level.next_child++];
        // Cuts off whatever the previous child and its descendants appended. Under
        // HKEY_CURRENT_USER, 17 characters, the child Software makes a path of 26, which is the
        // length its own children return to.
        path.resize(level.path_size);
        path += '\\';
        path += child.name;
        format_key(child, path, out);
        stack.push_back({&child, 0, path.size()});
    }
    return out;
}

// Reads "name : value" lines and gathers them until the next "processor" line, which marks the
// start of a new block. Missing fields keep their defaults.
void add_processor_keys(std::string_view cpuinfo, FrequencyFn* frequency, Node& root)
{
    Node* processors = &root;
    for (const char* level : {"HARDWARE", "DESCRIPTION", "System", "CentralProcessor"}) {
        processors = &processors->ensure_child(level);
        processors->fixed = true;
    }
    // Only this level and the processors below it are read-only; the three levels above are just
    // marked fixed.
    processors->read_only = true;
    ProcessorFacts facts;
    while (true) {
        const size_t end = cpuinfo.find('\n');
        const std::string_view line = cpuinfo.substr(0, end);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            const std::string_view key = trim(line.substr(0, colon));
            const std::string value(trim(line.substr(colon + 1)));
            if (key == "processor") {
                // Stores the block that has just ended. On the first "processor" line nothing has
                // been gathered under a number yet, so the call does nothing. Resetting facts
                // keeps one processor's fields from leaking into the next.
                add_processor(facts, frequency, *processors);
                facts = ProcessorFacts{};
                facts.index = std::atoi(value.c_str());
            } else if (key == "vendor_id") {
                facts.vendor = value;
            } else if (key == "model name") {
                facts.model_name = value;
            } else if (key == "cpu family") {
                facts.family = std::atoi(value.c_str());
            } else if (key == "model") {
                facts.model = std::atoi(value.c_str());
            } else if (key == "stepping") {
                facts.stepping = std::atoi(value.c_str());
            } else if (key == "cpu MHz") {
                facts.mhz = std::atof(value.c_str());
            }
        }
        if (end == std::string_view::npos)
            break;
        cpuinfo.remove_prefix(end + 1);
    }
    // No further "processor" line follows the last block, so it has to be stored here.
    add_processor(facts, frequency, *processors);
}

}  // namespace plat_reg
