// The database areas of the tool: each path is its parent area's path, the
// separator and its key name, joined once on first use.
#include <cstring>
#include <string>

#include "ui/database/db_key.h"
#include "ui/spy/spy.h"

namespace {

// Turns area numbers into database paths, tells which area a path lies in, and resolves a path to
// a key. Rows refer to their parent by index, so a full path is built recursively on first use and
// then kept in a static array, which the prefix test and the area search read. The key lookup does
// not use the table: it walks the live database one path segment at a time.
struct area_row {
    const char* key;
    int parent;
};

const area_row kAreas[SPY_AREA_COUNT] = {
    {"", -1},
    {"UI", 0},
    {"UI_CLASS", 1},
    {"UI_KERNEL", 1},
    {"UI_COMPONENT_DB", 1},
    {"UI_FONT", 3},
    {"UI_COLOR", 3},
    {"UI_IMAGE", 3},
    {"UI_STYLES", 3},
    {"_UI_RESOURCE_DB", 4},
    {"_UI_INSTANCE_DB", 4},
    {"_UI_PHOLDER_DB", 4},
    {"UI_COLOR_CURRENT_COLORS", 6},
    {"UI_COLOR_SCHEMES", 6},
    {"UI_FONT_FONTS", 5},
};

const std::string& area_path(int area)
{
    static std::string paths[SPY_AREA_COUNT];
    std::string& path = paths[area];
    if (path.empty()) {
        // Areas 0 and 1 end the recursion. Area 1 is spelled out because joining it to the root's
        // "/" would give "//UI". Area 6 becomes "/UI/UI_KERNEL" + "/" + "UI_COLOR".
        if (area == 0)
            path = "/";
        else if (area == 1)
            path = "/UI";
        else
            path = area_path(kAreas[area].parent) + '/' + kAreas[area].key;
    }
    return path;
}

} // namespace

const char* _ui_spy_root_path(int area)
{
    if (area < 0 || area >= SPY_AREA_COUNT)
        return "";
    return area_path(area).c_str();
}

int _ui_spy_path_in_root(const char* path, int area)
{
    if (path == nullptr || area < 0 || area >= SPY_AREA_COUNT)
        return 0;
    const std::string& root = area_path(area);
    return std::strncmp(path, root.c_str(), root.size()) == 0 ? 1 : 0;
}

int _ui_spy_path_kind(const char* path)
{
    // Rows stand after their parents, so counting down meets the deepest area first:
    // "/UI/UI_KERNEL/UI_FONT" gives 5, not 3, 1 or 0.
    for (int area = SPY_AREA_COUNT - 1; area >= 0; --area) {
        if (_ui_spy_path_in_root(path, area) != 0)
            return area;
    }
    return -1;
}

db_handle _ui_spy_live_key(const char* path)
{
    if (path == nullptr || path[0] != '/')
        return DB_HANDLE_ERROR;
    db_handle key = db_key_by_name("/");
    const std::string whole(path);
    size_t start = 1;
    while (key != DB_HANDLE_ERROR && start < whole.size()) {
        size_t end = whole.find('/', start);
        if (end == std::string::npos)
            end = whole.size();
        // Empty segments are skipped, so "/UI//X/" resolves like "/UI/X".
        if (end > start)
            key = db_subkey_by_name(key, whole.substr(start, end - start).c_str());
        start = end + 1;
    }
    return key;
}
