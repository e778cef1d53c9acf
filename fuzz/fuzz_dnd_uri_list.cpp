// The text/uri-list another program offers in a drop: any bytes are read
// without harm into files and a link. Each file is a plain absolute path
// that comes back unchanged from the file: URI we would write for it, and
// from the dropped-files block the receiver reads; the link is one of the
// list's lines and never a file: URI.
#include "fuzz/fuzz_target.h"

#include <strings.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display/internal/plat_uri_list.h"
#include "platform/display/plat_dnd.h"
#include "platform/plat_utf16.h"

namespace {

// The file: URI of a path, every byte but the unreserved ones and '/'
// escaped.
std::string uri_of_path(const std::string& path, const char* host)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string uri = std::string("file://") + host;
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += digits[c >> 4];
            uri += digits[c & 15];
        }
    }
    return uri;
}

std::vector<std::string> lines_of(const std::string& bytes)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

void check_dropped_files(const std::vector<std::string>& files)
{
    std::vector<const char*> names;
    for (const std::string& file : files)
        names.push_back(file.c_str());
    PlatHdrop drop = plat_make_hdrop(names.data(), static_cast<int32_t>(names.size()), PlatPoint{0, 0}, 0);
    ZV_FUZZ_CHECK(drop != nullptr);
    ZV_FUZZ_CHECK_MSG(plat_drag_query_file_w(drop, 0xFFFFFFFFu, nullptr, 0) == files.size(),
                      std::to_string(files.size()) + " files dropped");
    for (size_t i = 0; i < files.size(); ++i) {
        char16_t* want = plat_utf8_to_u16_dup(files[i].c_str());
        ZV_FUZZ_CHECK(want != nullptr);
        const std::u16string wanted(want);
        std::free(want);
        std::u16string name(plat_drag_query_file_w(drop, static_cast<uint32_t>(i), nullptr, 0) + 1, u'\0');
        const uint32_t units =
            plat_drag_query_file_w(drop, static_cast<uint32_t>(i), name.data(), static_cast<uint32_t>(name.size()));
        name.resize(units);
        ZV_FUZZ_CHECK_MSG(name == wanted, "dropped file " + std::to_string(i) + " is not " + files[i]);
    }
    plat_drag_finish(drop);
}

} // namespace

ZV_FUZZ_TARGET(dnd_uri_list)
{
    if (size > (1u << 16))
        return;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const PlatUriList list = plat_read_uri_list(bytes);
    const std::vector<std::string> lines = lines_of(bytes);
    ZV_FUZZ_CHECK(list.files.size() <= lines.size());

    for (const std::string& file : list.files) {
        ZV_FUZZ_CHECK_MSG(!file.empty() && file[0] == '/', file);
        ZV_FUZZ_CHECK_MSG(file.find('\0') == std::string::npos, "a NUL cuts the path short: " + file);
        for (const char* host : {"", "localhost"}) {
            std::string again;
            ZV_FUZZ_CHECK_MSG(plat_path_of_file_uri(uri_of_path(file, host), &again) && again == file,
                              uri_of_path(file, host));
        }
    }
    check_dropped_files(list.files);

    if (!list.url.empty()) {
        ZV_FUZZ_CHECK_MSG(strncasecmp(list.url.c_str(), "file:", 5) != 0, list.url);
        ZV_FUZZ_CHECK_MSG(list.url.find(':') != std::string::npos && list.url.find('\0') == std::string::npos,
                          list.url);
        bool listed = false;
        for (const std::string& line : lines)
            listed = listed || line == list.url;
        ZV_FUZZ_CHECK_MSG(listed, list.url);
    }
}
