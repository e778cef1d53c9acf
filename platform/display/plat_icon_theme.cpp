// This module implements the freedesktop icon theme lookup over the
// theme's index.theme: each directory of the
// theme has a size, a type (Fixed, Scalable or Threshold) and a scale; a
// directory matching the size is searched first, then the file of the
// nearest directory is taken; then the inherited themes. Only scale-1
// directories and PNG files count. A theme's index is read once per
// process for each set of base folders.
#include "platform/display/plat_icon_theme.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* DESKTOP_THEME = "Adwaita";
constexpr const char* FALLBACK_THEME = "hicolor";
constexpr int INHERIT_DEPTH = 8; // themes that inherit each other in a circle end here

struct Directory {
    std::string name;
    int size = 0;
    int scale = 1;
    int min_size = 0;
    int max_size = 0;
    int threshold = 2;
    enum class Type { Fixed, Scalable, Threshold } type = Type::Threshold;
};

struct Theme {
    std::vector<std::string> folders;        // the base folders that hold the theme
    std::vector<Directory> directories;      // scale-1 directories, as listed
    std::vector<std::string> inherits;
};

// Themes read, by their base folders and name: an index is read once per
// process (themes change with packages, not while a program runs).
std::mutex s_themes_lock;
std::map<std::string, Theme> s_themes;

bool is_file(const std::string& path)
{
    struct stat facts{};
    return stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

bool is_folder(const std::string& path)
{
    struct stat facts{};
    return stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(separator, start);
        const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty())
            parts.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// The folders themes are looked for in, in this order: ~/.icons, the
// user's data folder's icons, then each system data folder's icons.
std::vector<std::string> base_folders()
{
    std::vector<std::string> folders;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        folders.push_back(std::string(home) + "/.icons");
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] != '\0')
        folders.push_back(std::string(data_home) + "/icons");
    else if (home != nullptr && home[0] != '\0')
        folders.push_back(std::string(home) + "/.local/share/icons");
    const char* data_dirs = std::getenv("XDG_DATA_DIRS");
    for (const std::string& dir :
         split(data_dirs != nullptr && data_dirs[0] != '\0' ? data_dirs : "/usr/local/share:/usr/share", ':'))
        folders.push_back(dir + "/icons");
    return folders;
}

int number(const std::string& text, int fallback)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && value >= 0 && value <= 65536 ? static_cast<int>(value) : fallback;
}

// The theme's index from the first base folder that has one.
bool read_theme(const std::vector<std::string>& bases, const std::string& name, Theme* theme)
{
    std::ifstream index;
    for (const std::string& base : bases) {
        if (!index.is_open()) {
            index.open(base + "/" + name + "/index.theme");
            index.clear();
        }
        if (is_folder(base + "/" + name))
            theme->folders.push_back(base + "/" + name);
    }
    if (!index.is_open())
        return false;
    std::vector<std::string> listed;
    std::vector<Directory> sections;
    std::string section, line;
    while (std::getline(index, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
            if (section != "Icon Theme")
                sections.push_back(Directory{section});
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (section == "Icon Theme") {
            if (key == "Directories")
                listed = split(value, ',');
            else if (key == "Inherits")
                theme->inherits = split(value, ',');
            continue;
        }
        if (sections.empty())
            continue;
        Directory& d = sections.back();
        if (key == "Size")
            d.size = number(value, 0);
        else if (key == "Scale")
            d.scale = number(value, 1);
        else if (key == "MinSize")
            d.min_size = number(value, 0);
        else if (key == "MaxSize")
            d.max_size = number(value, 0);
        else if (key == "Threshold")
            d.threshold = number(value, 2);
        else if (key == "Type")
            d.type = value == "Fixed" ? Directory::Type::Fixed
                     : value == "Scalable" ? Directory::Type::Scalable
                                           : Directory::Type::Threshold;
    }
    for (Directory& d : sections) {
        if (d.min_size == 0)
            d.min_size = d.size;
        if (d.max_size == 0)
            d.max_size = d.size;
        for (const std::string& name_listed : listed)
            if (name_listed == d.name && d.scale == 1)
                theme->directories.push_back(d);
    }
    return true;
}

bool matches(const Directory& d, int size)
{
    switch (d.type) {
    case Directory::Type::Fixed: return d.size == size;
    case Directory::Type::Scalable: return d.min_size <= size && size <= d.max_size;
    case Directory::Type::Threshold: return d.size - d.threshold <= size && size <= d.size + d.threshold;
    }
    return false;
}

int distance(const Directory& d, int size)
{
    int low = d.size, high = d.size;
    if (d.type == Directory::Type::Scalable) {
        low = d.min_size;
        high = d.max_size;
    } else if (d.type == Directory::Type::Threshold) {
        low = d.size - d.threshold;
        high = d.size + d.threshold;
    }
    return size < low ? low - size : size > high ? size - high : 0;
}

// The theme of the name, read on first use; null when it is not installed.
const Theme* theme_of(const std::vector<std::string>& bases, const std::string& name)
{
    std::string key = name;
    for (const std::string& base : bases)
        key += "\n" + base;
    std::lock_guard<std::mutex> hold(s_themes_lock);
    const auto known = s_themes.find(key);
    if (known != s_themes.end())
        return known->second.folders.empty() ? nullptr : &known->second;
    Theme theme;
    if (!read_theme(bases, name, &theme))
        theme = Theme{};
    else if (theme.inherits.empty() && name != FALLBACK_THEME)
        theme.inherits.push_back(FALLBACK_THEME);
    const Theme& kept = s_themes.emplace(key, std::move(theme)).first->second;
    return kept.folders.empty() ? nullptr : &kept;
}

// The picture in the named theme or the themes it inherits; false when none.
// The directories are tried nearest first (those matching the size have
// distance 0), so the first file found is the one the lookup wants.
bool look_up(const std::vector<std::string>& bases, const std::string& theme_name, const std::string& file,
             int size, int depth, std::string* found)
{
    const Theme* theme = depth <= INHERIT_DEPTH ? theme_of(bases, theme_name) : nullptr;
    if (theme == nullptr)
        return false;
    std::vector<const Directory*> order;
    for (const Directory& d : theme->directories)
        order.push_back(&d);
    std::stable_sort(order.begin(), order.end(), [size](const Directory* a, const Directory* b) {
        return (matches(*a, size) ? 0 : distance(*a, size) + 1) < (matches(*b, size) ? 0 : distance(*b, size) + 1);
    });
    for (const Directory* d : order)
        for (const std::string& folder : theme->folders)
            if (is_file(folder + "/" + d->name + "/" + file)) {
                *found = folder + "/" + d->name + "/" + file;
                return true;
            }
    for (const std::string& parent : theme->inherits)
        if (look_up(bases, parent, file, size, depth + 1, found))
            return true;
    return false;
}

} // namespace

int32_t plat_icon_theme_find(const char* name, int32_t size, char* path, size_t capacity)
{
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr || path == nullptr || capacity == 0)
        return 0;
    const std::vector<std::string> bases = base_folders();
    if (theme_of(bases, DESKTOP_THEME) == nullptr)
        return -1;
    std::string found;
    if (!look_up(bases, DESKTOP_THEME, std::string(name) + ".png", size, 0, &found) || found.size() >= capacity)
        return 0;
    std::memcpy(path, found.c_str(), found.size() + 1);
    return 1;
}
