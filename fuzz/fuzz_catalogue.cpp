// Catalogue files of database folders (".ctg": a head line "<word> <count>
// <width>", then from byte 65 records of width + 1 bytes "<type> <name>
// <file>" ordered by type and name), searched through the object search.
// Any bytes are searched without harm. For a catalogue of plain text a
// match is always the folder's path joined to the file of a record of the
// type and name asked for; when the records are in order every record's
// (type, name) is found, and a (type, name) no record holds is not.
#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_text.h"

#include "coretools/files/dka.h"
#include "coretools/paths/qor_search.h"
#include "coretools/paths/qor_search_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t UNREADABLE = 999999;
constexpr size_t FIRST_RECORD = 65;
constexpr size_t LINE_ROOM = DKA_NAME_MAX * 2 - 1;
constexpr size_t WORD_ROOM = DKA_NAME_MAX - 1;
constexpr size_t MAX_QUERIES = 6;

std::string s_folder; // the database folder, which holds cat.ctg
std::string s_path;

std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

void prepare_folder()
{
    if (!s_path.empty())
        return;
    s_folder = zv_fuzz_folder() + "/cat";
    ZV_FUZZ_CHECK(mkdir(s_folder.c_str(), 0700) == 0);
    s_path = s_folder + "/cat.ctg";
    qor_search_cmplx_component_set(u"ZVF_CATALOGUE", wide(s_folder + "/").c_str(), QOR_SEARCH_DB, nullptr);
}

// The line from at as a line read takes it: up to its line feed, cut to
// the reader's buffer.
std::string_view line_at(std::string_view bytes, size_t at)
{
    size_t end = bytes.find('\n', at);
    end = end == std::string_view::npos ? bytes.size() : end;
    return bytes.substr(at, std::min(end - at, LINE_ROOM));
}

struct Record {
    int32_t type; // UNREADABLE for a record that cannot be read
    std::string name;
    std::string file;
};

// What the catalogue holds as its readers see it; false when the model
// cannot tell. Without a head there are no records.
bool model_of(std::string_view bytes, std::vector<Record>* records)
{
    const std::vector<std::string> head = zv_fuzz_words(line_at(bytes, 0), " ");
    if (head.empty() || head[0].size() > WORD_ROOM)
        return head.empty();
    int kind = 0;
    int32_t count = 0;
    int32_t width = 0;
    if (head.size() < 3)
        return true;
    // The rest of a word that starts with a number may read as the next.
    if (!zv_fuzz_scan_int(head[1], &kind, &count) || kind == 2)
        return false;
    if (kind == 0 || count < 0)
        return true;
    if (!zv_fuzz_scan_int(head[2], &kind, &width))
        return false;
    if (kind == 0)
        return true;
    if (width < 200 || width > 260)
        width = 256;
    for (int64_t k = 0; k < count; ++k) {
        const size_t at = FIRST_RECORD + static_cast<size_t>(k) * static_cast<size_t>(width + 1);
        if (at >= bytes.size())
            break; // this record and all after it are past the end
        const std::vector<std::string> words = zv_fuzz_words(line_at(bytes, at), " ");
        int32_t type = 0;
        if (!words.empty() && !zv_fuzz_scan_int(words[0], &kind, &type))
            return false;
        // A number with more after it lends the rest to the name.
        if (!words.empty() && kind == 2)
            return false;
        if (words.size() < 3 || kind == 0) {
            records->push_back({UNREADABLE, {}, {}});
            continue;
        }
        if (type >= UNREADABLE || words[1].size() > WORD_ROOM)
            return false;
        records->push_back({type, words[1], words[2].substr(0, WORD_ROOM)});
    }
    return true;
}

bool in_order(const std::vector<Record>& records)
{
    for (size_t i = 1; i < records.size(); ++i) {
        const Record& a = records[i - 1];
        const Record& b = records[i];
        if (a.type != b.type ? a.type > b.type : a.type != UNREADABLE && a.name > b.name)
            return false;
    }
    return true;
}

// The first match of a search for (type, name), with the (type, name) the
// catalogue is asked for; false when the search asks the catalogue nothing.
bool search(int32_t type, const std::string& name, int32_t* asked_type, std::string* asked_name, std::string* match)
{
    search_info* search = nullptr;
    const std::u16string given = wide(name);
    const char16_t* names[] = {given.c_str()};
    if (qor_search_setup(&search, names, 1, type) != 1)
        return false;
    search_op_dont_return_iname(search);
    const QorSearchTarget* target = search->targets[0];
    bool asks = target->active && !target->internal && !target->verify && target->instance[0] == 0;
    asked_name->clear();
    for (const char16_t* c = target->name; asks && *c != 0; ++c) {
        asks = *c >= 0x20 && *c < 0x7F;
        asked_name->push_back(static_cast<char>(*c));
    }
    *asked_type = target->type;
    if (!asks || *asked_type >= UNREADABLE) {
        search_op_end(&search);
        return false;
    }
    qor_perform_search_low("ZVF_CATALOGUE", search);
    char16_t result[DKA_NAME_MAX];
    match->clear();
    if (qor_search_result_to_buff(search, 0, result, 0))
        for (const char16_t* c = result; *c != 0; ++c)
            match->push_back(static_cast<char>(*c));
    search_op_end(&search);
    return true;
}

void check_query(const std::vector<Record>& records, bool known, bool ordered, int32_t type, const std::string& name)
{
    int32_t asked_type = 0;
    std::string asked_name;
    std::string match;
    if (!search(type, name, &asked_type, &asked_name, &match) || !known)
        return;
    const std::string key = std::to_string(asked_type) + " " + asked_name;
    bool allowed = match.empty();
    size_t fitting = 0;
    size_t held = 0;
    for (const Record& record : records) {
        if (record.type != asked_type || record.name != asked_name)
            continue;
        ++held;
        const bool fits = s_folder.size() + 1 + record.file.size() < static_cast<size_t>(DKA_NAME_MAX);
        fitting += fits;
        allowed = allowed || (fits && match == s_folder + "/" + record.file);
    }
    ZV_FUZZ_CHECK_MSG(allowed, "for " + key + " the match " + match + " is no record's file");
    if (ordered && held == fitting)
        ZV_FUZZ_CHECK_MSG(match.empty() == (held == 0), "for " + key + " held by " + std::to_string(held) +
                                                            " records the match is \"" + match + "\"");
    if (ordered && fitting == 0)
        ZV_FUZZ_CHECK_MSG(match.empty(), "for " + key + " a match of a file that does not fit: " + match);
}

} // namespace

ZV_FUZZ_TARGET(catalogue)
{
    prepare_folder();
    zv_fuzz_write_file(s_path, data, size);

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<Record> records;
    const bool known = zv_fuzz_plain_text(bytes, "") && model_of(bytes, &records);
    const bool ordered = known && in_order(records);

    // Every few records' (type, name), and a name next to each.
    std::vector<const Record*> readable;
    for (const Record& record : records)
        if (record.type != UNREADABLE)
            readable.push_back(&record);
    const size_t step = readable.size() / MAX_QUERIES + 1;
    for (size_t i = 0; i < readable.size(); i += step) {
        check_query(records, known, ordered, readable[i]->type, readable[i]->name);
        check_query(records, known, ordered, readable[i]->type, readable[i]->name + "0");
    }
    check_query(records, known, ordered, 1, "absent");
    if (!known) {
        // Names from the raw lines, for catalogues beyond the model.
        for (size_t at = FIRST_RECORD, n = 0; at < bytes.size() && n < MAX_QUERIES; at += 257, ++n) {
            const std::vector<std::string> words = zv_fuzz_words(line_at(bytes, at), " ");
            if (words.size() >= 2)
                check_query(records, false, false, std::atoi(words[0].c_str()), words[1]);
        }
    }
}
