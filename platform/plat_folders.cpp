// This module answers the standard folders from the XDG base directories,
// $HOME and the account database.
#include "platform/plat_folders.h"

#include "platform/plat_utf16.h"
#include "platform/plat_winfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace {

std::string home_directory()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    struct passwd entry{};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

// An XDG variable's value when it is an absolute path, else home + fallback
// (nothing without a home).
std::string xdg_directory(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] == '/')
        return value;
    const std::string home = home_directory();
    return home.empty() ? std::string() : home + fallback;
}

// The first absolute entry of the colon-separated XDG_DATA_DIRS.
std::string common_data_directory()
{
    const char* value = std::getenv("XDG_DATA_DIRS");
    if (value != nullptr) {
        const char* cursor = value;
        while (*cursor) {
            const char* end = std::strchr(cursor, ':');
            const size_t length = end ? static_cast<size_t>(end - cursor) : std::strlen(cursor);
            if (length > 0 && cursor[0] == '/')
                return std::string(cursor, length);
            cursor += length;
            if (*cursor == ':')
                cursor++;
        }
    }
    return "/usr/local/share";
}

// The folder's path; false for an identifier the layer does not know, and an
// empty path for a folder the host lacks.
bool folder_of(int32_t folder, std::string* path)
{
    switch (folder) {
    case PLAT_CSIDL_APPDATA: *path = xdg_directory("XDG_CONFIG_HOME", "/.config"); return true;
    case PLAT_CSIDL_LOCAL_APPDATA: *path = xdg_directory("XDG_DATA_HOME", "/.local/share"); return true;
    case PLAT_CSIDL_COMMON_APPDATA: *path = common_data_directory(); return true;
    case PLAT_CSIDL_WINDOWS: *path = "/usr"; return true;
    case PLAT_CSIDL_SYSTEM:
    case PLAT_CSIDL_SYSTEMX86: *path = "/usr/lib"; return true;
    case PLAT_CSIDL_PROGRAM_FILES: *path = "/opt"; return true;
    case PLAT_CSIDL_PROGRAM_FILES_COMMON: *path = "/usr/share"; return true;
    case PLAT_CSIDL_PROGRAM_FILESX86:
    case PLAT_CSIDL_PROGRAM_FILES_COMMONX86: path->clear(); return true;
    default: return false;
    }
}

// Makes the directory and its missing parents; true when it exists then.
bool make_directories(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

int32_t plat_get_folder_path_w(void*, int32_t folder, PlatHandle, uint32_t, char16_t* path)
{
    if (path == nullptr)
        return PLAT_E_INVALIDARG;
    path[0] = 0;
    std::string found;
    if (!folder_of(folder & ~PLAT_CSIDL_FLAG_MASK, &found))
        return PLAT_E_INVALIDARG;
    if (found.empty())
        return PLAT_E_FAIL;
    if ((folder & PLAT_CSIDL_FLAG_CREATE) != 0 && !make_directories(found))
        return PLAT_E_FAIL;
    if (plat_utf8_to_u16_buf(found.c_str(), path, PLAT_MAX_PATH) >= PLAT_MAX_PATH) {
        path[0] = 0;
        return PLAT_E_FAIL;
    }
    return PLAT_S_OK;
}
