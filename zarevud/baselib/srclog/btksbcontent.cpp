// This module implements the session recorder's file content: the content
// map of every file and directory a recorded run touched, the numbered
// copies of the files it read, each thread's file-access lists (".faccess")
// and, in replay, the copies served again in the recorded order.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <mutex>
#include <string>
#include <vector>

#include "platform/plat_crtfile.h"
#include "zarevud/baselib/srclog/btksbrecorder.h"
#include "zarevud/baselib/srclog/internal/sbstate.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

constexpr uint32_t MODE_DIRECTORY = 0x4000;
// Files this large whose size and time match their last copy are not copied again.
constexpr int64_t UNCHANGED_MIN_SIZE = 4096;

// What is known of one absolute name. The identity is the number its stored copies are filed
// under, and it also indexes the two tables below, so it must stay below s_next_identity.
struct ContentEntry {
    int32_t identity;
    char kind;                      // 'f' file, 'd' directory
    // NewVersion appends to it while recording, and ReplayNewFile steps through it in the same
    // order.
    std::vector<int32_t> history;   // earlier identities, oldest first
    // Raised before it is used, so the first move lands on history[0].
    int32_t cursor = -1;            // replay position in the history
};

// Guards the content map, the identity counter and both tables. The helpers below take no lock
// themselves, so their callers must already hold it.
std::recursive_mutex s_content_lock;
// Adding names leaves pointers to existing entries valid, but loading a content map replaces the
// whole container, so an entry pointer must not be kept after the lock is released.
std::map<std::string, ContentEntry> s_content;   // by name, byte order
int32_t s_next_identity = 0;
// Holds the number of the newest stored copy, not how many there are: 0 means that one copy,
// "000", exists.
std::vector<int32_t> s_version_counts;           // by identity; -1: nothing stored
// Holds the version ReplayFile last copied out. ReplayNewFile only asks whether it is still -1.
std::vector<int32_t> s_materialised;             // by identity; -1: nothing replayed

// The buffer suits one formatted int32. Text from a longer format would be cut at 31 characters.
std::string number_text(const char* format, int32_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Resizing may move the tables, so a reference to one of their elements must not be held across
// this call. Existing values are kept and new places start at -1.
void grow_tables(int32_t identity)
{
    if (s_version_counts.size() <= size_t(identity))
        s_version_counts.resize(size_t(identity) + 1, -1);
    if (s_materialised.size() <= size_t(identity))
        s_materialised.resize(size_t(identity) + 1, -1);
}

int32_t new_identity()
{
    const int32_t identity = s_next_identity++;
    // The tables grow before the number is handed out, which lets callers index them by identity
    // without a bounds check.
    grow_tables(identity);
    return identity;
}

ContentEntry* find_entry(const std::string& name)
{
    // Uses find because operator[] would add an entry for an unknown name. Null means the name was
    // never registered.
    auto found = s_content.find(name);
    return found != s_content.end() ? &found->second : nullptr;
}

// The name cut at split; the separator goes too unless it is the root's.
std::string parent_name(const std::string& name, int32_t split)
{
    // split is the index where the last component begins. For "/a/b" it is 3 and the parent is
    // "/a"; for "/a" it is 1 and the parent is "/", whose slash has to stay.
    return split <= 1 ? name.substr(0, 1) : name.substr(0, size_t(split) - 1);
}

// A path whose status cannot be read also answers false, so a file about to be created counts as
// no directory.
bool is_directory(const char* path)
{
    PlatStat64i32 status{};
    return btk_stat_unhooked(path, &status) == 0 && (status.mode & MODE_DIRECTORY) != 0;
}

// Makes the last level only, so callers create a nested path one level at a time. A directory that
// is already there counts as success.
bool make_directory(const std::string& path)
{
    return is_directory(path.c_str()) || btk_mkdir(path.c_str()) == 0;
}

// Copies a file and gives the copy the source's access and modification times.
bool copy_file(const std::string& from, const std::string& to)
{
    PlatStat64i32 status{};
    if (btk_stat_unhooked(from.c_str(), &status) != 0)
        return false;
    FILE* in = btk_fopen_unhooked(from.c_str(), "rb");
    if (in == nullptr)
        return false;
    FILE* out = btk_fopen_unhooked(to.c_str(), "wb");
    bool ok = out != nullptr;
    char chunk[8192];
    size_t got;
    // Testing ok first keeps fwrite away from a null stream when the target could not be opened.
    while (ok && (got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        ok = std::fwrite(chunk, 1, got, out) == got;
    btk_fclose_unhooked(in);
    // Closing writes out what is still buffered, so a failure here means an incomplete copy.
    if (out != nullptr && btk_fclose_unhooked(out) != 0)
        ok = false;
    // The times are set after the close, because writing would change them again. StoreVersion
    // compares a copy's modification time with the source's and could not recognise an unchanged
    // file without this.
    const PlatUtimbuf64 times{ status.atime, status.mtime };
    return ok && btk_utime_unhooked(to.c_str(), &times) == 0;
}

// "<store>/<parent>/<identity>/<version>" of a stored copy.
std::string stored_path(const std::string& store, int32_t parent, int32_t identity, int32_t version)
{
    // Parent 3, identity 12 and version 0 give "<store>/000003/000012/000". The widths are
    // minimums, so larger numbers simply take more digits.
    return btk_sb_join(btk_sb_join(btk_sb_join(store, number_text("%06d", parent)), number_text("%06d", identity)),
                       number_text("%03d", version));
}

bool register_name(const std::string& name, char kind)
{
    // What is on disk overrides a caller that asked for a file. A name already registered keeps
    // its first kind and identity, whatever is passed later.
    if (kind == 'f' && is_directory(name.c_str()))
        kind = 'd';
    if (find_entry(name) == nullptr) {
        ContentEntry entry;
        entry.identity = new_identity();
        entry.kind = kind;
        s_content.emplace(name, entry);
    }
    return true;
}

// Resolves "." and ".." and doubled separators of an absolute path; false
// for ".." above the root.
bool canonical(const std::string& path, std::string& out)
{
    // Collects the components that remain, then joins them again. "/a/./b//../c" keeps a and b,
    // drops b at "..", adds c and gives "/a/c".
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    out.clear();
    for (const std::string& part : parts) {
        out.push_back('/');
        out.append(part);
    }
    // No components left means the root, which must not become an empty name.
    if (out.empty())
        out.assign(1, '/');
    return true;
}

}  // namespace

// One controller's view of the files. StoreVersion fills access and WriteAccessLists saves it;
// LoadReplayLists fills replay and cursors, and ReplayFile uses them up.
struct btkSbController::Files {
    std::map<int32_t, std::vector<int32_t>> access;     // record: versions seen, by identity
    std::map<int32_t, std::vector<int32_t>> replay;     // replay: versions to serve, by identity
    // Index of the list element served last, by identity; -1 before the first.
    std::map<int32_t, int32_t> cursors;
};

btkSbController::Files* btk_sb_new_files()
{
    // Created and deleted here because the struct's definition is in this source file, and new and
    // delete need the complete type.
    return new btkSbController::Files;
}

void btk_sb_delete_files(btkSbController::Files* files)
{
    delete files;
}

// Turns a path into the absolute name used as the key everywhere else, and registers that name and
// its direct parent. On failure neither output is written.
bool btkSbController::RegisterPath(btkString* full_name, int32_t* split, const char* path, char kind)
{
    if (path == nullptr || path[0] == 0)
        return false;
    std::string text(path);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    if (text[0] != '/') {
        char directory[512];
        // A working directory that does not fit the buffer makes the call fail, so a relative path
        // is never registered under a shortened name.
        if (btk_getcwd_unhooked(directory, sizeof directory) == nullptr)
            return false;
        text = btk_sb_join(directory, text);
    }
    std::string name;
    if (!canonical(text, name))
        return false;
    // Index of the last component: 3 for "/a/b". The root has no parent and gets -1, which
    // note_access skips and the version methods refuse.
    const int32_t position = name == "/" ? -1 : int32_t(name.rfind('/')) + 1;
    *full_name = name.c_str();
    *split = position;
    std::lock_guard<std::recursive_mutex> hold(s_content_lock);
    register_name(name, kind);
    // StoreVersion and the replay methods look the parent up for its identity, so it has to be
    // registered along with the name.
    if (position != -1)
        register_name(parent_name(name, position), 'd');
    return true;
}

// Called when a file is about to hold new content. While recording, the name moves to a fresh
// identity so that copies of the old content stay under the old one.
bool btkSbController::NewVersion(const char* name, int32_t split)
{
    std::lock_guard<std::recursive_mutex> hold(s_content_lock);
    ContentEntry* entry = find_entry(name);
    if (entry == nullptr || split < 0 || find_entry(parent_name(name, split)) == nullptr)
        return false;
    // Nothing has been stored under this identity yet, so it can also stand for the new content.
    if (s_version_counts[size_t(entry->identity)] == -1)
        return true;
    // Replay hands out no numbers here; ReplayNewFile does the moving. The answer only tells
    // whether the recording holds earlier identities for the name.
    if ((s_sb_settings.mode & BTK_SB_REPLAY) != 0)
        return !entry->history.empty();
    // The old number is saved before it is overwritten. With identity 5 and 9 as the next free
    // number, the history gains 5 and the entry becomes 9, whose first copy will again be version
    // 0.
    entry->history.push_back(entry->identity);
    entry->identity = new_identity();
    return true;
}

// Makes sure the store holds the file's present content and adds that copy's version number to
// this controller's access list.
bool btkSbController::StoreVersion(const char* local_path, const char* name, int32_t split)
{
    std::lock_guard<std::recursive_mutex> hold(s_content_lock);
    if (split < 0)
        return false;
    ContentEntry* parent = find_entry(parent_name(name, split));
    ContentEntry* entry = find_entry(name);
    if (parent == nullptr || entry == nullptr)
        return false;
    // A directory has no content to copy, so its access leaves no trace in the lists.
    if (entry->kind == 'd')
        return true;
    // This creates the list even if a later step fails, which is why WriteAccessLists skips empty
    // ones.
    std::vector<int32_t>& seen = m_files->access[entry->identity];
    PlatStat64i32 local{};
    if (btk_stat_unhooked(local_path, &local) != 0)
        return false;
    const std::string& store = s_sb_settings.record_content_directory;
    // A reference into the table: nothing before the increment below may hand out an identity,
    // since that could move the table.
    int32_t& count = s_version_counts[size_t(entry->identity)];
    if (count >= 0) {
        PlatStat64i32 stored{};
        if (btk_stat_unhooked(stored_path(store, parent->identity, entry->identity, count).c_str(), &stored) != 0)
            return false;
        // Both conditions matter: an unchanged file of 5000 bytes reuses its last version, while
        // one of 100 bytes is copied at each read and gets a new number.
        if (stored.mtime == local.mtime && stored.size == local.size && local.size >= UNCHANGED_MIN_SIZE) {
            seen.push_back(count);
            return true;
        }
    } else {
        // First copy under this identity, so its two directory levels are made, parent first.
        const std::string parent_directory = btk_sb_join(store, number_text("%06d", parent->identity));
        if (!make_directory(parent_directory)
            || !make_directory(btk_sb_join(parent_directory, number_text("%06d", entry->identity))))
            return false;
    }
    // The count starts at -1, so the first copy is version 0.
    const std::string target = stored_path(store, parent->identity, entry->identity, count + 1);
    if (!copy_file(local_path, target))
        return false;
    // Raised only after the copy succeeded; a failed attempt leaves the number free for the next
    // one.
    ++count;
    seen.push_back(count);
    return true;
}

// Answers the path of a local copy holding the content the recording saw at this point. Each call
// for a file moves one step along its recorded list.
void btkSbController::ReplayFile(btkString* path_out, const char* name, int32_t split)
{
    std::lock_guard<std::recursive_mutex> hold(s_content_lock);
    ContentEntry* parent = split < 0 ? nullptr : find_entry(parent_name(name, split));
    ContentEntry* entry = find_entry(name);
    // The lines that follow use both pointers unchecked, so they rely on btk_sb_diverge not
    // returning. The later calls in this method count on the same.
    if (parent == nullptr || entry == nullptr)
        btk_sb_diverge(name);
    std::string path = s_sb_settings.replay_content_directory;
    // Directories lie directly below the replay directory under their own identity, without a
    // parent level.
    if (entry->kind == 'd') {
        path = btk_sb_join(path, number_text("%06d", entry->identity));
        if (!make_directory(path))
            btk_sb_diverge(name);
        *path_out = path.c_str();
        return;
    }
    auto list = m_files->replay.find(entry->identity);
    if (list == m_files->replay.end() || list->second.empty())
        btk_sb_diverge(name);
    path = btk_sb_join(path, number_text("%06d", parent->identity));
    if (!make_directory(path))
        btk_sb_diverge(name);
    // The replayed file is named by identity alone, with no version level, so a later version
    // overwrites the earlier one in place.
    path = btk_sb_join(path, number_text("%06d", entry->identity));
    int32_t& cursor = m_files->cursors[entry->identity];
    // LoadReplayLists set the cursor to -1, so the first call serves element 0.
    ++cursor;
    if (size_t(cursor) >= list->second.size())
        btk_sb_diverge(name);
    const int32_t version = list->second[size_t(cursor)];
    // Copies only when the version differs from the one served before. For the list 0,0,1 the
    // first and third calls copy, and the second answers the file already there.
    if (cursor == 0 || version != list->second[size_t(cursor) - 1]) {
        if (!copy_file(stored_path(s_sb_settings.replay_source_content_directory, parent->identity, entry->identity,
                                   version),
                       path))
            btk_sb_diverge(name);
        s_materialised[size_t(entry->identity)] = version;
    }
    *path_out = path.c_str();
}

// Answers where replay should create a file or directory. It makes the parent level for a file but
// not the target itself.
void btkSbController::ReplayNewFile(btkString* path_out, const char* name, int32_t split)
{
    std::lock_guard<std::recursive_mutex> hold(s_content_lock);
    ContentEntry* parent = split < 0 ? nullptr : find_entry(parent_name(name, split));
    ContentEntry* entry = find_entry(name);
    if (parent == nullptr || entry == nullptr)
        btk_sb_diverge(name);
    // Still -1 means ReplayFile has copied nothing out under this identity, so the entry keeps it.
    if (s_materialised[size_t(entry->identity)] != -1) {
        // Move on to the identity the recording gave the rewritten file.
        ++entry->cursor;
        if (entry->history.empty() || size_t(entry->cursor) >= entry->history.size())
            btk_sb_diverge(name);
        entry->identity = entry->history[size_t(entry->cursor)];
    }
    std::string path = s_sb_settings.replay_content_directory;
    if (entry->kind == 'f') {
        path = btk_sb_join(path, number_text("%06d", parent->identity));
        if (!make_directory(path))
            btk_sb_diverge(name);
    }
    *path_out = btk_sb_join(path, number_text("%06d", entry->identity)).c_str();
}

void btkSbController::WriteAccessLists(const std::string& path)
{
    // Without accesses no file is written; LoadReplayLists treats a missing file as having no
    // lists.
    if (m_files->access.empty())
        return;
    FILE* file = btk_fopen_unhooked(path.c_str(), "w");
    if (file == nullptr)
        return;
    for (const auto& [identity, versions] : m_files->access) {
        if (versions.empty())
            continue;
        // Identity 12 read as versions 0, 0 and 1 becomes the line "000012=000,000,001". Repeats
        // are kept because replay serves one element per read.
        std::fprintf(file, "%06d=%03d", identity, versions[0]);
        for (size_t i = 1; i < versions.size(); ++i)
            std::fprintf(file, ",%03d", versions[i]);
        std::fprintf(file, "\n");
    }
    btk_fclose_unhooked(file);
}

void btkSbController::LoadReplayLists(const std::string& path)
{
    FILE* file = btk_fopen_unhooked(path.c_str(), "r");
    if (file == nullptr)
        return;
    while (!std::feof(file)) {
        int identity = 0;
        int version = 0;
        // %d skips the newline left by the line before. After the last line it finds no number,
        // which ends the loop.
        if (std::fscanf(file, "%d=", &identity) != 1)
            break;
        std::vector<int32_t>& list = m_files->replay[identity];
        // Should an identity appear twice, its last line wins.
        list.clear();
        m_files->cursors[identity] = -1;
        if (std::fscanf(file, "%d", &version) != 1)
            break;
        list.push_back(version);
        // At the end of a line the comma does not match, so the newline stays for the next
        // identity.
        while (!std::feof(file) && std::fscanf(file, ",%d", &version) == 1)
            list.push_back(version);
    }
    btk_fclose_unhooked(file);
}

namespace {

// An entry's line of "content.map": kind, number of earlier identities, each
// of them, then the current identity and the name.
std::string content_map_line(const std::string& name, const ContentEntry& entry)
{
    // A file "/a/b" with earlier identity 5 and current identity 9 gives "f,1,000005,000009=/a/b".
    std::string line = std::string(1, entry.kind) + number_text(",%d", int32_t(entry.history.size()));
    for (int32_t identity : entry.history)
        line += number_text(",%06d", identity);
    return line + number_text(",%06d", entry.identity) + "=" + name + "\n";
}

}  // namespace

void btk_sb_write_content_map()
{
    std::lock_guard<std::recursive_mutex> hold(s_content_lock);
    FILE* file = btk_fopen_unhooked(btk_sb_join(s_sb_settings.record_content_directory, "content.map").c_str(), "w+");
    if (file == nullptr)
        return;
    // The identity counter goes first because the reader checks each identity against it.
    std::fputs(number_text("%d\n", s_next_identity).c_str(), file);
    for (auto& [name, entry] : s_content) {
        std::fputs(content_map_line(name, entry).c_str(), file);
        // Earlier identities leave memory once their line is written; the current one stays.
        entry.history.clear();
    }
    btk_fclose_unhooked(file);
}

namespace {

// Reads the decimal number at cursor and moves past it; false when there is
// none or it does not fit.
bool take_number(const char*& cursor, int32_t& value)
{
    const char* start = cursor;
    int64_t number = 0;
    // Stopping as soon as the value passes INT32_MAX keeps the 64-bit sum from overflowing on a
    // long run of digits. Signs are not accepted, so a number read is never negative.
    while (*cursor >= '0' && *cursor <= '9' && number <= INT32_MAX)
        number = number * 10 + (*cursor++ - '0');
    // Written even when the answer is false, so callers must use the value only on success.
    value = int32_t(number);
    return cursor != start && number <= INT32_MAX;
}

// The same for the field ",<number>".
bool take_field(const char*& cursor, int32_t& value)
{
    if (*cursor != ',')
        return false;
    ++cursor;
    return take_number(cursor, value);
}

}  // namespace

// Parses into local variables and replaces the shared state only at the end, so a file that is
// refused leaves the present map and tables as they were.
bool btk_sb_read_content_map(const char* path)
{
    FILE* file = btk_fopen_unhooked(path, "r");
    if (file == nullptr)
        return false;
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    btk_fclose_unhooked(file);

    const char* first = text.c_str();
    int32_t next_identity = 0;
    if (!take_number(first, next_identity) || *first != '\n')
        return false;
    std::map<std::string, ContentEntry> content;
    size_t at = size_t(first - text.c_str()) + 1;
    while (at < text.size()) {
        // The last line may lack its newline. An empty line is refused, since its kind is neither
        // letter.
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        // "<kind>,<count>", <count> times ",<identity>", then ",<identity>=<name>".
        const char* cursor = line.c_str();
        ContentEntry entry;
        entry.kind = cursor[0];
        if ((entry.kind != 'f' && entry.kind != 'd') || cursor[1] != ',')
            return false;
        // Stops on the comma, which take_field expects to find itself.
        cursor += 1;
        int32_t count = 0;
        if (!take_field(cursor, count))
            return false;
        // The count is not used to reserve memory; one that is too large fails at the first
        // missing field.
        for (int32_t i = 0; i < count; ++i) {
            int32_t identity = 0;
            // Identities index tables of next_identity elements, so one equal to the counter is
            // already out of range.
            if (!take_field(cursor, identity) || identity >= next_identity)
                return false;
            entry.history.push_back(identity);
        }
        if (!take_field(cursor, entry.identity) || entry.identity >= next_identity || *cursor != '=')
            return false;
        // Everything after the first '=' is the name, so a name may itself contain that character.
        content[std::string(cursor + 1)] = std::move(entry);
    }
    // The tables are sized by the identity counter. A map the recorder
    // writes names each identity it handed out in at least seven bytes, so
    // a counter beyond the size of the map as written is damage, not a
    // recording, and must not ask for gigabytes. (Measured on the map as
    // written, what reads writes a map that reads again.)
    size_t written = number_text("%d\n", next_identity).size();
    // Adds up the lines as the writer would format them, not as they stood in the file, so extra
    // digits or repeated names cannot raise the limit.
    for (const auto& [name, entry] : content)
        written += content_map_line(name, entry).size();
    // A file holding just "1000" and a newline measures 5 bytes and is refused.
    if (size_t(next_identity) > written)
        return false;

    // The lock is taken only now, so reading and parsing hold up no other thread.
    std::lock_guard<std::recursive_mutex> hold(s_content_lock);
    s_content = std::move(content);
    s_next_identity = next_identity;
    // Both tables start over: no version counts as stored or replayed under the loaded identities.
    s_version_counts.assign(size_t(next_identity), -1);
    s_materialised.assign(size_t(next_identity), -1);
    return true;
}

// ---- Notes of open files ---------------------------------------------------------------------

namespace {

// One record per descriptor number; written by the thread that opened the
// descriptor. The table only grows, under its own lock, so rows stay put.
std::mutex s_descriptor_growth;
// Holds pointers, so growing the table moves these and not the records that callers were given.
std::vector<btkSbFileRecord*> s_descriptors;
// Records of OS handles, under the handle lock.
std::mutex s_handle_lock;
std::map<PlatHandle, btkSbFileRecord*> s_handles;

// The descriptor must not be negative, as the cast would turn it into a huge size; the callers
// check this first. A reused number gets its existing record back.
btkSbFileRecord* descriptor_row(int descriptor)
{
    std::lock_guard<std::mutex> hold(s_descriptor_growth);
    if (s_descriptors.size() <= size_t(descriptor))
        s_descriptors.resize(size_t(descriptor) + 1, nullptr);
    btkSbFileRecord*& row = s_descriptors[size_t(descriptor)];
    if (row == nullptr)
        row = new btkSbFileRecord;
    return row;
}

void fill_record(btkSbFileRecord* record, const char* local_path, const char* name, int32_t split)
{
    // Clears the two lowest flag bits, among them the file mark note_access may set, so a reused
    // record does not pass on its previous file's mark. Other bits survive.
    record->flags &= ~3u;
    record->name = name;
    record->local_path = local_path;
    record->split = split;
}

}  // namespace

const btkSbFileRecord* btk_sb_descriptor_record(int descriptor)
{
    std::lock_guard<std::mutex> hold(s_descriptor_growth);
    return descriptor >= 0 && size_t(descriptor) < s_descriptors.size() ? s_descriptors[size_t(descriptor)] : nullptr;
}

// The record stays valid until NoteHandle is called for the same handle value, which deletes it.
const btkSbFileRecord* btk_sb_handle_record(PlatHandle handle)
{
    std::lock_guard<std::mutex> hold(s_handle_lock);
    auto found = s_handles.find(handle);
    return found != s_handles.end() ? found->second : nullptr;
}

namespace {

// The common part of the three notes once the record is filled: a file read
// keeps a version (and counts as written too when also opened for writing),
// a file written gets a new identity; a written file's record takes the
// mode's file mark.
bool note_access(btkSbController* controller, btkSbFileRecord* record, bool for_reading, bool also_written)
{
    // The root directory: there is no parent to file a copy under, so nothing is noted.
    if (record->split == -1)
        return true;
    const char* name = record->name.Text();
    // Reading is handled first: the content is stored as it was found. If the file is also open
    // for writing, control goes on to the mark without asking for a new identity.
    if (for_reading) {
        if (!controller->StoreVersion(record->local_path.Text(), name, record->split))
            return false;
        if (!also_written)
            return true;
    } else if (!controller->NewVersion(name, record->split)) {
        return false;
    }
    if ((s_sb_settings.mode & BTK_SB_FILE_MARK) != 0)
        record->flags |= 1u;
    return true;
}

constexpr uint32_t GENERIC_WRITE_ACCESS = 0x40000000u;

}  // namespace

bool btkSbController::NoteFileStream(FILE* stream, bool for_reading, const char* fopen_mode, const char* local_path,
                                     const char* name, int32_t split)
{
    // A failed open leaves nothing to note and is not an error of the recorder; the two methods
    // below treat their invalid values alike.
    if (stream == nullptr)
        return true;
    const int descriptor = fileno(stream);
    if (descriptor < 0)
        return true;
    btkSbFileRecord* record = descriptor_row(descriptor);
    fill_record(record, local_path, name, split);
    // A '+' as in "r+b" opens the stream for both reading and writing.
    const bool plus = fopen_mode != nullptr && std::strchr(fopen_mode, '+') != nullptr;
    return note_access(this, record, for_reading, plus);
}

bool btkSbController::NoteDescriptor(int descriptor, bool for_reading, int open_flags, const char* local_path,
                                     const char* name, int32_t split)
{
    if (descriptor < 0)
        return true;
    btkSbFileRecord* record = descriptor_row(descriptor);
    fill_record(record, local_path, name, split);
    // The two low bits hold the access mode: zero is read-only, any other value allows writing.
    return note_access(this, record, for_reading, (open_flags & 3) != 0);
}

bool btkSbController::NoteHandle(PlatHandle handle, bool for_reading, uint32_t desired_access, const char* local_path,
                                 const char* name, int32_t split)
{
    if (handle == PLAT_INVALID_HANDLE_VALUE)
        return true;
    // Running out of memory is reported as false here instead of as an exception.
    auto* record = new (std::nothrow) btkSbFileRecord;
    if (record == nullptr)
        return false;
    fill_record(record, local_path, name, split);
    {
        std::lock_guard<std::mutex> hold(s_handle_lock);
        btkSbFileRecord*& slot = s_handles[handle];
        // The system may give out a closed handle's value again, so an old record can be here. A
        // slot just made is null, and deleting null does nothing.
        delete slot;
        slot = record;
    }
    // Runs after the handle lock is released, so copying a large file does not block lookups of
    // other handles.
    return note_access(this, record, for_reading, (desired_access & GENERIC_WRITE_ACCESS) != 0);
}
