// Drives and shares of the local file-system kinds. The host has no drive
// letters: a letter names no drive, the drive list is empty, and where a
// drive is looked up for a host path the mount holding the path stands for
// it (one table entry per mount point; server and share from an nfs or
// cifs source). A file system "reads as NTFS" (keeps trusted listings) when
// it is fixed or a RAM disk and not one of the FAT family; cifs and smb3
// mounts are the "Samba" ones. The drive-information call goes through a
// dispatch pointer so the session recorder can record and replay it.
#include "coretools/files/dkafs.h"

#include "coretools/files/internal/dka_internal.h"
#include "coretools/files/internal/dkafs_dir.h"
#include "platform/plat_registry.h"
#include "platform/plat_utf16.h"
#include "platform/plat_winfile.h"
#include "zarevud/baselib/srclog/btksbrecorder.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/xar.h"

#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <cstring>

namespace {

using DriveInfoFn = int32_t(const char* root, DkaDriveInfo* record, int32_t flag);

// The direct query: root is "C:\\" for a letter or a host folder.
int32_t drive_info_direct(const char* root, DkaDriveInfo* record, int32_t flag)
{
    std::memset(record, 0, sizeof *record);
    const uint32_t type = plat_get_drive_type_a(root);
    char mount[DKA_LONG_NAME_MAX];
    char source[DKA_LONG_NAME_MAX];
    char fs_type[32];
    const bool mounted =
        plat_get_volume_mount_a(root, mount, sizeof mount, source, sizeof source, fs_type, sizeof fs_type) == 1;
    if (type == PLAT_DRIVE_NO_ROOT_DIR || !mounted)
        return DKA_BAD_FORM;
    if (flag || (type != PLAT_DRIVE_REMOVABLE && type != PLAT_DRIVE_REMOTE))
        std::snprintf(record->file_system, sizeof record->file_system, "%s", fs_type);
    if (type == PLAT_DRIVE_REMOTE) {
        // "server:/export" (nfs) or "//server/share" (cifs).
        const char* colon = std::strchr(source, ':');
        if (source[0] == '/' && source[1] == '/') {
            const char* slash = std::strchr(source + 2, '/');
            if (slash != nullptr) {
                std::snprintf(record->server, sizeof record->server, "%.*s", static_cast<int>(slash - source - 2),
                              source + 2);
                std::snprintf(record->share, sizeof record->share, "%.259s", slash + 1);
            } else {
                std::snprintf(record->server, sizeof record->server, "%.259s", source);
                std::snprintf(record->share, sizeof record->share, "%.259s", source);
            }
        } else if (colon != nullptr) {
            std::snprintf(record->server, sizeof record->server, "%.*s", static_cast<int>(colon - source), source);
            std::snprintf(record->share, sizeof record->share, "%.259s", colon + 1);
        }
    }
    record->letter = root[0];
    record->drive_type = static_cast<int32_t>(type);
    return DKA_OK;
}

int32_t drive_info_recorded(const char* root, DkaDriveInfo* record, int32_t flag)
{
    btkSbController* controller = btk_sb_controller();
    if (controller == nullptr)
        return drive_info_direct(root, record, flag);
    btk_sb_thread_guard(1);
    int32_t result = 0;
    if (btk_sb_mode() & BTK_SB_REPLAY) {
        result = controller->ReplayCall("get_win32_drive_info", root[0], record, static_cast<int32_t>(sizeof *record));
        (void)controller->AdvanceSequence(); // the next recorded step's turn
    } else {
        result = drive_info_direct(root, record, flag);
        if (btk_sb_mode() & BTK_SB_RECORD)
            controller->RecordCall("get_win32_drive_info", root[0], record, static_cast<int32_t>(sizeof *record),
                                   result);
    }
    btk_sb_thread_guard(0);
    return result;
}

int32_t drive_info_first(const char* root, DkaDriveInfo* record, int32_t flag);

DriveInfoFn* s_drive_info = drive_info_first;

int32_t drive_info_first(const char* root, DkaDriveInfo* record, int32_t flag)
{
    s_drive_info = btk_sb_mode() != 0 ? drive_info_recorded : drive_info_direct;
    return s_drive_info(root, record, flag);
}

// Entries are only ever appended to a table that never moves, so lookups
// read it without the lock while additions take it.
constexpr int32_t DRIVE_TABLE_MAX = 512;

struct DriveTable {
    DkafsDriveEntry* entries[DRIVE_TABLE_MAX];
    std::atomic<int32_t> count{0};
};

DriveTable s_table;

thrMutex* drive_table_lock()
{
    static thrMutex* const s_lock = dka_make_mutex(0);
    return s_lock;
}

bool reads_as_ntfs(const DkaDriveInfo& info)
{
    if (info.drive_type != PLAT_DRIVE_FIXED && info.drive_type != PLAT_DRIVE_RAMDISK)
        return false;
    return std::strcmp(info.file_system, "vfat") != 0 && std::strcmp(info.file_system, "msdos") != 0 &&
           std::strcmp(info.file_system, "exfat") != 0 && info.file_system[0] != 0;
}

template <typename Test>
DkafsDriveEntry* find_entry(Test test)
{
    const int32_t count = s_table.count.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; ++i)
        if (test(*s_table.entries[i]))
            return s_table.entries[i];
    return nullptr;
}

// Finds or adds the entry of key (a letter root or a mount point).
const DkafsDriveEntry* entry_for(const char* key, const char* query, uint64_t device)
{
    const auto same_key = [key](const DkafsDriveEntry& entry) { return std::strcmp(entry.key, key) == 0; };
    if (DkafsDriveEntry* entry = find_entry(same_key))
        return entry;
    const bool locked = thrIsThreadSafe() != 0;
    if (locked)
        thrMutexLock(drive_table_lock());
    DkafsDriveEntry* entry = find_entry(same_key);
    if (entry == nullptr && s_table.count.load() < DRIVE_TABLE_MAX) {
        auto* made = new DkafsDriveEntry{};
        if (s_drive_info(query, &made->info, 1) == DKA_OK) {
            std::snprintf(made->key, sizeof made->key, "%s", key);
            made->device = device;
            const int32_t ntfs = reads_as_ntfs(made->info) ? 1 : 0;
            made->eligible[1] = ntfs;
            made->eligible[2] = ntfs;
            const int32_t at = s_table.count.load();
            s_table.entries[at] = made;
            s_table.count.store(at + 1, std::memory_order_release);
            entry = made;
        } else {
            delete made;
        }
    }
    if (locked)
        thrMutexUnlock(drive_table_lock());
    return entry;
}

} // namespace

int32_t get_win32_drive_info(char letter, DkaDriveInfo* record, int32_t flag)
{
    if (record == nullptr)
        return DKA_BAD_ARGUMENT;
    const char root[4] = {letter, ':', '\\', 0};
    return s_drive_info(root, record, flag);
}

int32_t dkafs_mount_drive_info(const char* path, DkaDriveInfo* record, int32_t flag)
{
    if (path == nullptr || record == nullptr)
        return DKA_BAD_ARGUMENT;
    return s_drive_info(path, record, flag);
}

const DkafsDriveEntry* dkafs_drive_entry(char16_t letter)
{
    if (dkafs_drive_number(letter) < 0)
        return nullptr;
    char upper = static_cast<char>(letter >= u'a' ? letter - u'a' + u'A' : letter);
    const char root[4] = {upper, ':', '\\', 0};
    return entry_for(root, root, 0);
}

const DkafsDriveEntry* dkafs_path_drive_entry(const char* path)
{
    if (path == nullptr)
        return nullptr;
    if (path[0] != '/')
        return path[0] != 0 ? dkafs_drive_entry(static_cast<unsigned char>(path[0])) : nullptr;
    // A file system already in the table is known by its device number,
    // without reading the mount table again.
    struct stat status {};
    if (stat(path, &status) != 0)
        return nullptr;
    const auto device = static_cast<uint64_t>(status.st_dev);
    if (DkafsDriveEntry* entry = find_entry([device](const DkafsDriveEntry& e) { return e.device == device; }))
        return entry;
    char mount[DKA_LONG_NAME_MAX];
    if (plat_get_volume_mount_a(path, mount, sizeof mount, nullptr, 0, nullptr, 0) != 1)
        return nullptr;
    return entry_for(mount, mount, device);
}

int32_t dkafs_drive_is_remote(const char* path)
{
    const DkafsDriveEntry* entry = dkafs_path_drive_entry(path);
    return entry != nullptr && entry->info.drive_type == PLAT_DRIVE_REMOTE ? 1 : 0;
}

int32_t dkafs_drive_is_samba(const char* path)
{
    const DkafsDriveEntry* entry = dkafs_path_drive_entry(path);
    if (entry == nullptr || reads_as_ntfs(entry->info))
        return 0;
    return std::strcmp(entry->info.file_system, "cifs") == 0 || std::strcmp(entry->info.file_system, "smb3") == 0
               ? 1
               : 0;
}

int32_t dkafs_drive_eligible(const DkafsDriveEntry* entry, int32_t mode)
{
    if (entry == nullptr || mode < 1 || mode > 2)
        return 0;
    return entry->eligible[mode];
}

uint32_t dkafs_hidden_drives()
{
    PlatHKey key = nullptr;
    if (plat_reg_open_key_ex_a(PLAT_HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer",
                               0, PLAT_KEY_QUERY_VALUE, &key) != 0)
        return 0;
    uint32_t value = 0;
    uint32_t type = 0;
    uint32_t size = sizeof value;
    if (plat_reg_query_value_ex_a(key, "NoDrives", nullptr, &type, reinterpret_cast<uint8_t*>(&value), &size) != 0 ||
        type != PLAT_REG_DWORD)
        value = 0;
    plat_reg_close_key(key);
    return value;
}

int32_t win32_list_drives(DkaDriveInfo** records)
{
    // Letters name no drive on this host: GetLogicalDrives reports none.
    const uint32_t present = plat_get_logical_drives() & ~dkafs_hidden_drives();
    int32_t count = 0;
    for (int32_t i = 0; i < 26; ++i) {
        if (!(present & (1u << i)))
            continue;
        DkaDriveInfo record;
        if (get_win32_drive_info(static_cast<char>('A' + i), &record, 0) != DKA_OK)
            continue;
        if (records != nullptr)
            xar_append(records, 1, &record);
        ++count;
    }
    return count;
}

void dkafs_list_drives(DkafsListing* listing)
{
    const uint32_t present = plat_get_logical_drives() & ~dkafs_hidden_drives();
    for (int32_t i = 0; i < 26; ++i) {
        if (!(present & (1u << i)))
            continue;
        const char name[4] = {static_cast<char>('A' + i), ':', '\\', 0};
        dkafs_listing_add(listing, name, DKAFS_ATTR_DIRECTORY);
    }
}

void dkafs_list_network(const char*, DkafsListing*)
{
    // The host has no network neighbourhood to enumerate: servers and
    // shares are listed by nobody, so the listing stays empty.
}

int32_t dkafs_can_enumerate(const char*)
{
    return 0;
}
