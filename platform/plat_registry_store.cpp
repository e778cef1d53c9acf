// This module implements the files behind the registry: where they live,
// reading them into trees (kept until the file changes), merging the
// read-only layers, and saving a root's writable tree by writing a new file
// and renaming it over the old one under an advisory lock.

#include "platform/internal/plat_registry_store.h"
#include "platform/plat_env.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat_reg {

namespace {

constexpr const char* s_user_file = "current_user.reg";
constexpr const char* s_machine_file = "local_machine.reg";

// What identifies one version of a file: a save renames a new file into
// place, so the inode changes with every write.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileIdentity& other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

// One file read into a tree, with the version it was read from.
struct LoadedFile {
    std::string path;
    FileIdentity identity;
    bool loaded = false;
    Node tree;
};

struct RootState {
    std::mutex lock;
    LoadedFile writable;
    LoadedFile fixed;  // the read-only machine layer (machine root only)
    Node merged;
    bool merged_valid = false;
};

RootState s_user;
RootState s_machine;

std::string environment(const char* name)
{
    const char* value = plat_env_get(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string writable_directory()
{
    std::string directory = environment("KVX_REGISTRY_DIR");
    if (!directory.empty())
        return directory;
    std::string base = environment("XDG_CONFIG_HOME");
    if (base.empty()) {
        base = environment("HOME");
        if (base.empty())
            return std::string();
        base += "/.config";
    }
    return base + "/kvx/registry";
}

std::string machine_directory()
{
    std::string directory = environment("KVX_REGISTRY_MACHINE_DIR");
    return directory.empty() ? std::string("/etc/kvx/registry") : directory;
}

FileIdentity identify(const std::string& path)
{
    FileIdentity identity;
    struct stat st;
    if (!path.empty() && stat(path.c_str(), &st) == 0) {
        identity.exists = true;
        identity.device = st.st_dev;
        identity.inode = st.st_ino;
        identity.size = st.st_size;
        identity.modified = st.st_mtim;
    }
    return identity;
}

// The whole file as UTF-8 text (a UTF-16 file with its byte-order mark is
// converted); false when it exists and cannot be read.
bool read_text(const std::string& path, std::string& text)
{
    text.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return errno == ENOENT;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
        static_cast<unsigned char>(text[1]) == 0xFE) {
        const std::u16string units =
            units_from_bytes(reinterpret_cast<const uint8_t*>(text.data()) + 2, text.size() - 2);
        text = utf8_from_units(units.data(), units.size());
    } else if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    return ok;
}

const char* root_name(Root root)
{
    return root == Root::User ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// Reads the file again when its path or version changed (or always, with
// force). A missing file is an empty tree. Answers whether the tree changed.
bool refresh(LoadedFile& file, const std::string& path, Root root, bool force)
{
    const FileIdentity identity = identify(path);
    if (!force && file.loaded && file.path == path && file.identity == identity)
        return false;
    std::string text;
    file.tree = Node{};
    if (identity.exists && read_text(path, text)) {
        Refused refused;
        parse_export(text, root_name(root), file.tree, &refused);
        if (refused.reason != Refusal::None)
            std::fprintf(stderr, "%s:%zu: %s\n", path.c_str(), refused.line, refusal_text(refused.reason));
    }
    file.path = path;
    file.identity = identity;
    file.loaded = true;
    return true;
}

void merge_fixed(Node& into, const Node& from)
{
    for (const Value& value : from.values) {
        Value* existing = into.value(value.name);
        if (existing == nullptr)
            existing = &into.set_value(value.name, value.type, value.data);
        existing->fixed = true;
    }
    for (const auto& child : from.children) {
        Node& target = into.ensure_child(child->name);
        target.fixed = true;
        target.read_only = target.read_only || child->read_only;
        merge_fixed(target, *child);
    }
}

void copy_tree(Node& into, const Node& from)
{
    into.name = from.name;
    into.values = from.values;
    into.fixed = from.fixed;
    into.read_only = from.read_only;
    into.children.clear();
    for (const auto& child : from.children) {
        auto copy = std::make_unique<Node>();
        copy_tree(*copy, *child);
        into.children.push_back(std::move(copy));
    }
}

uint32_t nominal_mhz(int processor)
{
    // The base frequency where the host reports it, else the maximum; the
    // processor description's figure is the current, varying speed.
    for (const char* file : {"base_frequency", "cpuinfo_max_freq"}) {
        char path[128];
        std::snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%d/cpufreq/%s", processor, file);
        std::string text;
        if (read_text(path, text) && !text.empty()) {
            const long khz = std::strtol(text.c_str(), nullptr, 10);
            if (khz > 0)
                return static_cast<uint32_t>((khz + 500) / 1000);
        }
    }
    return 0;
}

const Node& processor_keys()
{
    static Node s_keys;
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        std::string text;
        if (read_text("/proc/cpuinfo", text))
            add_processor_keys(text, nominal_mhz, s_keys);
    });
    return s_keys;
}

PlatFileTime last_write_of(const RootState& state)
{
    const FileIdentity& identity = state.writable.identity;
    if (!identity.exists)
        return plat_file_time_from_unix(0, 0);
    return plat_file_time_from_unix(identity.modified.tv_sec, identity.modified.tv_nsec);
}

void refresh_root(RootState& state, Root root, const std::string& directory, bool force)
{
    const char* file = root == Root::User ? s_user_file : s_machine_file;
    const std::string path = directory.empty() ? std::string() : directory + '/' + file;
    bool changed = refresh(state.writable, path, root, force);
    if (root == Root::Machine)
        changed = refresh(state.fixed, machine_directory() + '/' + s_machine_file, root, false) || changed;
    if (!changed && state.merged_valid)
        return;
    copy_tree(state.merged, state.writable.tree);
    if (root == Root::Machine) {
        merge_fixed(state.merged, state.fixed.tree);
        merge_fixed(state.merged, processor_keys());
    }
    state.merged_valid = true;
}

int32_t make_directories(const std::string& directory)
{
    for (size_t i = 1; i <= directory.size(); ++i) {
        if (i != directory.size() && directory[i] != '/')
            continue;
        const std::string part = directory.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return static_cast<int32_t>(plat_error_from_errno(errno));
    }
    return 0;
}

// Writes text into a new file beside path and renames it over path.
int32_t replace_file(const std::string& path, const std::string& text)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return static_cast<int32_t>(plat_error_from_errno(errno));
    size_t written = 0;
    int err = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (err == 0 && fsync(fd) != 0)
        err = errno;
    if (close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && rename(temporary.c_str(), path.c_str()) != 0)
        err = errno;
    if (err != 0) {
        unlink(temporary.c_str());
        return static_cast<int32_t>(plat_error_from_errno(err));
    }
    return 0;
}

// Holds the advisory lock of a root's file while it lives. The lock file
// stays: the data file itself is replaced on every save and cannot carry it.
class FileLock {
public:
    explicit FileLock(const std::string& path)
    {
        m_fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_error = static_cast<int32_t>(plat_error_from_errno(errno));
            return;
        }
        while (flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = static_cast<int32_t>(plat_error_from_errno(errno));
                break;
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            close(m_fd);  // releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    [[nodiscard]] int32_t error() const { return m_error; }

private:
    int m_fd = -1;
    int32_t m_error = 0;
};

}  // namespace

int32_t with_root(Root root, bool for_write, RootFn* fn, void* data)
{
    RootState& state = root == Root::User ? s_user : s_machine;
    const std::string directory = writable_directory();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!for_write) {
        refresh_root(state, root, directory, false);
        RootView view{&state.merged, &state.writable.tree, last_write_of(state), false};
        return fn(view, data);
    }
    if (directory.empty())
        return static_cast<int32_t>(PLAT_ERROR_PATH_NOT_FOUND);
    int32_t rc = make_directories(directory);
    if (rc != 0)
        return rc;
    const char* file = root == Root::User ? s_user_file : s_machine_file;
    const std::string path = directory + '/' + file;
    FileLock lock(path);
    if (lock.error() != 0)
        return lock.error();
    // Another process may have saved since the last read: change what is
    // on disk now, not what this process saw.
    refresh_root(state, root, directory, true);
    RootView view{&state.merged, &state.writable.tree, last_write_of(state), false};
    rc = fn(view, data);
    if (rc == 0 && view.changed)
        rc = replace_file(path, format_export(state.writable.tree, root_name(root)));
    // Read back what was saved (or, after a failure, what is still there),
    // so the trees never hold an unsaved change.
    refresh_root(state, root, directory, true);
    return rc;
}

}  // namespace plat_reg

bool plat_registry_directory(char* buffer, size_t capacity)
{
    const std::string directory = plat_reg::writable_directory();
    if (directory.empty() || buffer == nullptr || directory.size() >= capacity)
        return false;
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return true;
}
