// The faces read so far, kept across processes: each face's facts and name
// table in one file of the user's cache folder ($KVX_FONT_CACHE_DIR, else
// kvx under $XDG_CACHE_HOME or ~/.cache), as fontconfig keeps what it
// scanned. A record stands while its file keeps the size and modification
// time it was read at; faces of font images in memory are this process's
// only. The file is read once, written whole (a new file renamed over the
// old one) when faces were added, and a file that does not read as a whole
// counts as empty.
#include "platform/display/internal/font_internal.h"

#include "platform/plat_env.h"
#include "platform/plat_lasterror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>

namespace plat_font {

namespace {

constexpr char MAGIC[8] = {'K', 'V', 'X', 'F', 'A', 'C', 'E', '1'};  // and the record layout's version
constexpr const char* MEMORY_PREFIX = "memory:";
constexpr const char* FILE_NAME = "font-faces";
// Bounds on what a cache file may hold: beyond them it is not ours.
constexpr uint64_t MAX_FILE = uint64_t(256) << 20;
constexpr uint32_t MAX_PATH_BYTES = 4096;
constexpr uint32_t MAX_TABLE = 16u << 20;
constexpr size_t FACT_FIELDS = 18;

struct Entry {
    FaceRecord record;
    int64_t size = -1;      // of the file when it was read
    int64_t modified = -1;  // ns since the epoch
    bool checked = false;   // the file was found unchanged in this process
};

using Key = std::pair<std::string, int>;

std::map<Key, Entry>& entries() {
    static auto* m = new std::map<Key, Entry>();
    return *m;
}
bool s_loaded = false;
bool s_changed = false;  // records added since the file was read

bool in_memory(const std::string& file) { return file.compare(0, std::strlen(MEMORY_PREFIX), MEMORY_PREFIX) == 0; }

// The file's size and modification time; false when it cannot be read.
bool identify(const std::string& file, int64_t* size, int64_t* modified) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return false;
    *size = int64_t(st.st_size);
    *modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
    return true;
}

// The cache's folder, empty for none; the caller's last error stays.
std::string find_folder() {
    const uint32_t error = plat_get_last_error();
    std::string dir;
    const char* own = plat_env_get("KVX_FONT_CACHE_DIR");
    const char* cache = plat_env_get("XDG_CACHE_HOME");
    const char* home = plat_env_get("HOME");
    if (own && own[0]) dir = own;
    else if (cache && cache[0] == '/') dir = std::string(cache) + "/kvx";
    else if (home && home[0] == '/') dir = std::string(home) + "/.cache/kvx";
    plat_set_last_error(error);
    return dir;
}

// Read with the cache file.
std::string& folder() {
    static auto* dir = new std::string();
    return *dir;
}

std::array<int64_t, FACT_FIELDS> fields_of(const FaceFacts& f) {
    return {f.upem,          f.win_ascent,  f.win_descent,  f.has_hhea,   f.hhea_line_gap,  f.hhea_ascender,
            f.hhea_descender, f.max_advance, f.average,      f.os2_average, f.has_os2,       f.weight_class,
            f.family,        f.fixed,       f.first_char,   f.last_char,  f.has_white_square, f.scalable};
}

FaceFacts facts_of_fields(const std::array<int64_t, FACT_FIELDS>& v) {
    FaceFacts f;
    f.upem = int32_t(v[0]);
    f.win_ascent = v[1];
    f.win_descent = v[2];
    f.has_hhea = v[3] != 0;
    f.hhea_line_gap = v[4];
    f.hhea_ascender = v[5];
    f.hhea_descender = v[6];
    f.max_advance = v[7];
    f.average = v[8];
    f.os2_average = v[9];
    f.has_os2 = v[10] != 0;
    f.weight_class = int32_t(v[11]);
    f.family = uint8_t(v[12]);
    f.fixed = v[13] != 0;
    f.first_char = char16_t(v[14]);
    f.last_char = char16_t(v[15]);
    f.has_white_square = v[16] != 0;
    f.scalable = v[17] != 0;
    return f;
}

// Reads values out of the file's bytes, every read checked against its end.
struct Reader {
    const std::string& bytes;
    size_t at = 0;
    bool ok = true;
    template <typename T>
    T value() {
        T v{};
        if (!ok || bytes.size() - at < sizeof v) {
            ok = false;
            return v;
        }
        std::memcpy(&v, bytes.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    std::string text(uint32_t length) {
        if (!ok || bytes.size() - at < length) {
            ok = false;
            return {};
        }
        std::string out = bytes.substr(at, length);
        at += length;
        return out;
    }
};

bool read_whole(const std::string& path, std::string* bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= MAX_FILE;
    if (ok) {
        bytes->resize(size_t(st.st_size));
        size_t done = 0;
        while (ok && done < bytes->size()) {
            const ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
            if (got > 0) done += size_t(got);
            else ok = got < 0 && errno == EINTR;
        }
    }
    close(fd);
    return ok;
}

// The records of the cache file, all or none.
std::map<Key, Entry> parse(const std::string& bytes) {
    std::map<Key, Entry> out;
    Reader in{bytes};
    if (in.text(sizeof MAGIC) != std::string(MAGIC, sizeof MAGIC)) return {};
    const uint32_t count = in.value<uint32_t>();
    for (uint32_t i = 0; in.ok && i < count; ++i) {
        const uint32_t length = in.value<uint32_t>();
        if (length == 0 || length > MAX_PATH_BYTES) return {};
        std::string file = in.text(length);
        const int32_t index = in.value<int32_t>();
        Entry entry;
        entry.size = in.value<int64_t>();
        entry.modified = in.value<int64_t>();
        std::array<int64_t, FACT_FIELDS> fields{};
        for (int64_t& field : fields) field = in.value<int64_t>();
        entry.record.facts = facts_of_fields(fields);
        entry.record.has_names = in.value<uint8_t>() != 0;
        const uint32_t table = in.value<uint32_t>();
        if (table > MAX_TABLE) return {};
        const std::string names = in.text(table);
        entry.record.names.assign(names.begin(), names.end());
        if (in.ok && !in_memory(file)) out[{std::move(file), index}] = std::move(entry);
    }
    if (!in.ok || in.at != bytes.size()) return {};
    return out;
}

void ensure_loaded() {
    if (s_loaded) return;
    s_loaded = true;
    const std::string& dir = folder() = find_folder();
    std::string bytes;
    if (dir.empty() || !read_whole(dir + "/" + FILE_NAME, &bytes)) return;
    for (auto& [key, entry] : parse(bytes)) entries().emplace(key, std::move(entry));
}

template <typename T>
void put(std::string* out, const T& v) {
    out->append(reinterpret_cast<const char*>(&v), sizeof v);
}

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote > 0) done += size_t(wrote);
        else if (wrote < 0 && errno == EINTR) continue;
        else return false;
    }
    return true;
}

}  // namespace

const FaceRecord* known_face(const std::string& file, int index) {
    ensure_loaded();
    auto found = entries().find({file, index});
    if (found == entries().end()) return nullptr;
    Entry& entry = found->second;
    if (!entry.checked && !in_memory(file)) {
        int64_t size = 0, modified = 0;
        if (!identify(file, &size, &modified) || size != entry.size || modified != entry.modified) {
            entries().erase(found);
            return nullptr;
        }
        entry.checked = true;
    }
    return &entry.record;
}

const FaceRecord* remember_face(const std::string& file, int index, FaceRecord record) {
    ensure_loaded();
    Entry entry;
    entry.record = std::move(record);
    entry.checked = true;
    if (!in_memory(file) && identify(file, &entry.size, &entry.modified)) s_changed = true;
    Entry& kept = entries()[{file, index}] = std::move(entry);
    return &kept.record;
}

void forget_faces(const std::string& file) {
    auto& all = entries();
    for (auto it = all.begin(); it != all.end();) it = it->first.first == file ? all.erase(it) : std::next(it);
}

void keep_known_faces() {
    if (!s_changed) return;
    s_changed = false;
    const std::string& dir = folder();
    if (dir.empty()) return;
    std::string bytes(MAGIC, sizeof MAGIC);
    uint32_t count = 0;
    put(&bytes, count);
    for (auto it = entries().begin(); it != entries().end();) {
        const auto& [key, entry] = *it;
        // Records of files gone or changed since go, so that the file holds
        // only faces that are there.
        int64_t size = 0, modified = 0;
        if (!in_memory(key.first) && !entry.checked &&
            (!identify(key.first, &size, &modified) || size != entry.size || modified != entry.modified)) {
            it = entries().erase(it);
            continue;
        }
        ++it;
        if (in_memory(key.first) || entry.size < 0 || key.first.size() > MAX_PATH_BYTES ||
            entry.record.names.size() > MAX_TABLE)
            continue;
        put(&bytes, uint32_t(key.first.size()));
        bytes += key.first;
        put(&bytes, int32_t(key.second));
        put(&bytes, entry.size);
        put(&bytes, entry.modified);
        for (int64_t field : fields_of(entry.record.facts)) put(&bytes, field);
        put(&bytes, uint8_t(entry.record.has_names ? 1 : 0));
        put(&bytes, uint32_t(entry.record.names.size()));
        bytes.append(reinterpret_cast<const char*>(entry.record.names.data()), entry.record.names.size());
        ++count;
    }
    std::memcpy(bytes.data() + sizeof MAGIC, &count, sizeof count);
    // The folder's parent may be missing too (a fresh home).
    const size_t slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0) (void)mkdir(dir.substr(0, slash).c_str(), 0700);
    (void)mkdir(dir.c_str(), 0700);
    const std::string path = dir + "/" + FILE_NAME;
    const std::string temporary = path + "." + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    const bool written = write_all(fd, bytes);
    if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

}  // namespace plat_font
