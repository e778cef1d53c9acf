// Registry helpers, versioned file associations and temporary names.
// Temporary names are reserved by creating them exclusively in the folder
// they are made for, so no other process can take a name between the check
// and its use, and nothing depends on the TMP variable.
#include "coretools/paths/qor_assoc.h"

#include "coretools/files/dka.h"
#include "platform/plat_crtfile.h"
#include "platform/plat_random.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads and writes registry values, ties numbered file extensions to one file class, and creates
// uniquely named temporary files and folders. register_file_versions remembers the highest version
// done in s_registered, backed by a registry value, so later calls handle only newer ones. A
// temporary name is made in two steps: dkafs_tempnam reserves a random candidate by creating it,
// then qor_make_temp_name_kind derives the plain name, reserves that and removes the candidate if
// the two differ. The registry helpers open and close their key within each call.
constexpr char KVX_KEY[] = "Software\\KVX";
constexpr char CLASS_NAME[] = "orvoFile";
constexpr int32_t VALUE_TEXT_MAX = 260;
constexpr int32_t TEMP_ATTEMPTS = 1024;
constexpr int32_t SKIPPED_VERSIONS[] = {123, 323, 386}; // extensions of other programs

// The two locks, each made once whichever thread comes first.
thrMutex* register_lock()
{
    static thrMutex* const s_lock = thrCreateMutex();
    return s_lock;
}

thrMutex* temp_lock()
{
    static thrMutex* const s_lock = thrCreateMutex();
    return s_lock;
}
// -1 means the stored number has not been read yet, 0 that no version is registered;
// register_file_versions uses it under register_lock when threads are in play.
int32_t s_registered = -1;

int32_t write_default(const char* subkey, const char* text)
{
    // The null name addresses the key's default value, and the length includes the terminator.
    return registry_write_string(PLAT_HKEY_CLASSES_ROOT, subkey, nullptr, static_cast<int32_t>(std::strlen(text)) + 1,
                                 text);
}

// Writes the file class; false at the first failing write.
bool register_class(const char* command, const char* icon)
{
    const std::string base = CLASS_NAME;
    if (!write_default(base.c_str(), "Orvo Versioned File") || !write_default((base + "\\DefaultIcon").c_str(), icon))
        return false;
    // 13 is the 12 characters plus the terminator. The result is not looked at, so a failure here
    // does not stop the class from being written.
    registry_write_string(PLAT_HKEY_CLASSES_ROOT, base.c_str(), "AppUserModelID", 13, "Orvo_Trivane");
    const std::string shell = base + "\\shell";
    return write_default(shell.c_str(), "Open") && write_default((shell + "\\Open").c_str(), "Open with Orvo") &&
           write_default((shell + "\\Open\\command").c_str(), command);
}

bool skipped(int32_t version)
{
    for (int32_t s : SKIPPED_VERSIONS)
        if (s == version)
            return true;
    return false;
}

// Creates one extension key unless it exists; false when that fails.
bool register_extension(int32_t version)
{
    char key[16];
    std::snprintf(key, sizeof key, ".%d", version);
    PlatHKey existing = nullptr;
    // An extension key that already exists is left as it is, whatever class it names, and counts
    // as done.
    if (plat_reg_open_key_ex_a(PLAT_HKEY_CLASSES_ROOT, key, 0, PLAT_KEY_QUERY_VALUE, &existing) == 0) {
        plat_reg_close_key(existing);
        return true;
    }
    return write_default(key, CLASS_NAME) != 0;
}

bool exists(const std::string& path)
{
    struct stat status {};
    // lstat looks at a link itself, so a link whose target is gone still counts as an existing
    // name.
    return lstat(path.c_str(), &status) == 0;
}

bool reserve(const std::string& path, bool folder)
{
    // mkdir fails when the name is taken, which gives folders the same exclusive claim that O_EXCL
    // gives files.
    if (folder)
        return mkdir(path.c_str(), 0700) == 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The empty file left on disk is the reservation; the descriptor is not needed for it.
    close(fd);
    return true;
}

// The candidate with its name part (after prefix) made plain.
void plain_name(std::string* candidate, size_t prefix_length, bool has_prefix)
{
    const size_t slash = candidate->find_last_of("/\\");
    // The folder and the prefix stay as given: "/tmp/abQ7x" with prefix "ab" starts at index 7 and
    // becomes "/tmp/abq7x".
    const size_t start = (slash == std::string::npos ? 0 : slash + 1) + prefix_length;
    for (size_t i = start; i < candidate->size(); ++i) {
        char& c = (*candidate)[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        char made = c;
        // Without a prefix this is the name's first character, and a name must not begin with a
        // dash.
        if (i == start && !has_prefix && c == '-')
            made = '_';
        else if (!letter && !digit && c != '_' && c != '-')
            made = '_';
        else if (c >= 'A' && c <= 'Z')
            made = static_cast<char>(c - 'A' + 'a');
        c = made;
    }
}

} // namespace

// Gives 1 only for a non-empty string value; a missing key, another type and an empty text all
// give 0 with an empty buffer. Expandable strings come back with their variables unexpanded.
int32_t registry_read_value(PlatHKey root, const char* subkey, const char* name, int32_t size, char* buffer)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = 0;
    PlatHKey key = nullptr;
    if (plat_reg_open_key_ex_a(root, subkey, 0, PLAT_KEY_QUERY_VALUE, &key) != 0)
        return 0;
    uint32_t type = 0;
    auto bytes = static_cast<uint32_t>(size);
    const int32_t status = plat_reg_query_value_ex_a(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(buffer), &bytes);
    plat_reg_close_key(key);
    if (status != 0 || (type != PLAT_REG_SZ && type != PLAT_REG_EXPAND_SZ) || bytes == 0) {
        buffer[0] = 0;
        return 0;
    }
    // Stored strings need not carry a terminator, so one is added: after the data if there is room
    // (5 bytes put it at index 5), otherwise over the last byte (260 of 260 put it at 259).
    buffer[bytes < static_cast<uint32_t>(size) ? bytes : static_cast<uint32_t>(size) - 1] = 0;
    return buffer[0] != 0 ? 1 : 0;
}

int32_t registry_read_dword(PlatHKey root, const char* subkey, const char* name, uint32_t* out)
{
    PlatHKey key = nullptr;
    if (plat_reg_open_key_ex_a(root, subkey, 0, PLAT_KEY_QUERY_VALUE, &key) != 0)
        return 0;
    uint32_t value = 0;
    uint32_t type = 0;
    uint32_t bytes = sizeof value;
    const int32_t status = plat_reg_query_value_ex_a(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(&value), &bytes);
    plat_reg_close_key(key);
    if (status != 0 || type != PLAT_REG_DWORD)
        return 0;
    // A null out turns the call into a test for the value's presence.
    if (out != nullptr)
        *out = value;
    return 1;
}

namespace {

int32_t write_value(PlatHKey root, const char* subkey, const char* name, uint32_t type, const uint8_t* data,
                    uint32_t size)
{
    PlatHKey key = nullptr;
    if (plat_reg_create_key_ex_a(root, subkey, 0, nullptr, 0, PLAT_KEY_SET_VALUE, nullptr, &key, nullptr) != 0)
        return 0;
    const int32_t status = plat_reg_set_value_ex_a(key, name, 0, type, data, size);
    plat_reg_close_key(key);
    return status == 0 ? 1 : 0;
}

} // namespace

int32_t registry_write_string(PlatHKey root, const char* subkey, const char* name, int32_t length, const char* text)
{
    // length is a byte count and should include the terminator, as the callers here do.
    if (text == nullptr || length < 0)
        return 0;
    return write_value(root, subkey, name, PLAT_REG_SZ, reinterpret_cast<const uint8_t*>(text),
                       static_cast<uint32_t>(length));
}

int32_t registry_write_dword(PlatHKey root, const char* subkey, const char* name, uint32_t value)
{
    return write_value(root, subkey, name, PLAT_REG_DWORD, reinterpret_cast<const uint8_t*>(&value), sizeof value);
}

// Returns the last version reached, or 0 when there was nothing to do or the command or icon value
// is missing.
int32_t register_file_versions(int32_t highest)
{
    thrMutex* lock = thrIsThreadSafe() ? register_lock() : nullptr;
    if (lock != nullptr)
        thrMutexLock(lock);
    if (s_registered < 0) {
        uint32_t stored = 0;
        s_registered = registry_read_dword(PLAT_HKEY_CURRENT_USER, KVX_KEY, "orvoFileVers", &stored)
                           ? static_cast<int32_t>(stored)
                           : 0;
    }
    char command[VALUE_TEXT_MAX];
    char icon[VALUE_TEXT_MAX];
    int32_t result = 0;
    if (s_registered < highest &&
        registry_read_value(PLAT_HKEY_CURRENT_USER, KVX_KEY, "orvomsg", sizeof command, command) &&
        registry_read_value(PLAT_HKEY_CURRENT_USER, KVX_KEY, "kvxicon", sizeof icon, icon)) {
        register_class(command, icon);
        // last moves only past versions that have their key. From 121 to 124 it registers 122,
        // passes over 123 and ends at 124; with a highest of 123 it stays at 122.
        int32_t last = s_registered;
        for (int32_t version = s_registered + 1; version <= highest; ++version) {
            if (version >= QOR_REGISTERED_VERSIONS_MAX)
                break;
            if (skipped(version))
                continue;
            // Stopping here keeps last below the failed version, so the next call starts again
            // with it.
            if (!register_extension(version))
                break;
            last = version;
        }
        // The number in memory rises only once it is stored. After a failed store the next call
        // goes over the same versions, finding their keys already there.
        if (last > s_registered &&
            registry_write_dword(PLAT_HKEY_CURRENT_USER, KVX_KEY, "orvoFileVers", static_cast<uint32_t>(last)))
            s_registered = last;
        result = last;
    }
    if (lock != nullptr)
        thrMutexUnlock(lock);
    return result;
}

void register_file_versions_reset()
{
    // The next register_file_versions call reads the stored number again.
    s_registered = -1;
}

// On success the file exists, empty, and out holds its path; out needs DKA_LONG_NAME_MAX bytes.
int32_t dkafs_tempnam(const char* directory, const char* prefix, char* out)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    if (out == nullptr)
        return 0;
    const char* folder = directory != nullptr && directory[0] != 0 ? directory : plat_temp_directory();
    std::string base = folder;
    if (base.back() != '/')
        base += '/';
    if (prefix != nullptr)
        base += prefix;
    for (int32_t attempt = 0; attempt < 64; ++attempt) {
        std::string candidate = base;
        uint8_t random[6];
        plat_random_bytes(random, sizeof random);
        // The minus one leaves out the array's terminator, so each byte picks one of 62
        // characters: 70 gives index 8, 'i'.
        for (uint8_t byte : random)
            candidate += letters[byte % (sizeof letters - 1)];
        // Equality is refused too, because the terminator must also fit.
        if (candidate.size() >= static_cast<size_t>(DKA_LONG_NAME_MAX))
            return 0;
        if (reserve(candidate, false)) {
            std::memcpy(out, candidate.c_str(), candidate.size() + 1);
            return 1;
        }
        // Only a taken name is worth another try; an error such as a missing folder would repeat.
        // errno still comes from the failed open, as reserve makes no other call after it.
        if (errno != EEXIST)
            return 0;
    }
    return 0;
}

// On success the file or folder already exists, and removing it is left to the caller.
int32_t qor_make_temp_name_kind(const char* directory, const char* prefix, const char* extension, int32_t folder,
                                char* result)
{
    if (result == nullptr)
        return 0;
    // The lock is held over all attempts, including the removal of candidates.
    thrMutexGuard guard(temp_lock());
    const size_t prefix_length = prefix != nullptr ? std::strlen(prefix) : 0;
    for (int32_t attempt = 0; attempt < TEMP_ATTEMPTS; ++attempt) {
        char made[DKA_LONG_NAME_MAX];
        if (!dkafs_tempnam(directory, prefix, made))
            return 0;
        const std::string candidate = made;
        std::string name = candidate;
        plain_name(&name, prefix_length, prefix != nullptr);
        if (extension != nullptr)
            name += extension;
        // When nothing changed and a file is wanted, the candidate is itself the result. For a
        // folder it never is, since the candidate is a file.
        const bool same = name == candidate && !folder;
        // The candidate stays on disk while the final name is claimed, and is removed on either
        // outcome. A folder name without extension that equals its candidate is found to exist and
        // leads to a new attempt.
        if (!same && (name.size() >= static_cast<size_t>(DKA_LONG_NAME_MAX) || exists(name) || !reserve(name, folder))) {
            unlink(candidate.c_str());
            continue;
        }
        if (!same)
            unlink(candidate.c_str()); // the unused candidate
        std::memcpy(result, name.c_str(), name.size() + 1);
        return 1;
    }
    return 0;
}

int32_t qor_make_temp_name(const char* directory, const char* prefix, const char* extension, char* result)
{
    return qor_make_temp_name_kind(directory, prefix, extension, 0, result);
}
