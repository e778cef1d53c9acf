// This module reads the uri-list of a drop. Only file: URIs of this host
// (no host, "localhost" or our own host name) that decode to a plain
// absolute path name files; anything else that is a file: URI is left out
// rather than passed on, and the first other URI is the list's link.
#include "platform/display/internal/plat_uri_list.h"

#include <strings.h>
#include <unistd.h>

#include <climits>
#include <string_view>
#include <utility>

namespace {

int uri_hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_local_host(const std::string& host)
{
    if (host.empty() || host == "localhost")
        return true;
    char name[HOST_NAME_MAX + 1] = {};
    return gethostname(name, sizeof name - 1) == 0 && host == name;
}

bool is_file_uri(const std::string& uri)
{
    return uri.size() >= 5 && strncasecmp(uri.c_str(), "file:", 5) == 0;
}

} // namespace

bool plat_path_of_file_uri(const std::string& uri, std::string* path)
{
    if (!is_file_uri(uri))
        return false;
    std::string rest = uri.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        const size_t slash = rest.find('/', 2);
        if (slash == std::string::npos || !is_local_host(rest.substr(2, slash - 2)))
            return false;
        rest.erase(0, slash);
    }
    // A query or fragment has no place in a file's path, nor has a NUL: the
    // receiver reads the path up to it, which names another file.
    if (rest.empty() || rest[0] != '/' || rest.find_first_of(std::string_view("?#\0", 3)) != std::string::npos)
        return false;
    path->clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            *path += rest[i];
            continue;
        }
        const int high = i + 1 < rest.size() ? uri_hex_value(rest[i + 1]) : -1;
        const int low = i + 2 < rest.size() ? uri_hex_value(rest[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return false;
        *path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

PlatUriList plat_read_uri_list(const std::string& bytes)
{
    PlatUriList list;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::string path;
        if (plat_path_of_file_uri(line, &path))
            list.files.push_back(std::move(path));
        else if (is_file_uri(line))
            continue; // another host's file, or no plain path: neither a file nor a link
        else if (list.url.empty() && line.find('\0') == std::string::npos && line.find(':') != std::string::npos)
            list.url = std::move(line);
    }
    return list;
}
