// Network adapters from the kernel's /sys/class/net tree.
#include "platform/plat_netadapters.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Walks a directory of interface entries and turns the ones it can read into adapter records, in
// the order readdir gives them. The helpers read small text files, the numbers in them and
// colon-separated addresses, and report failure by their return value. An entry is skipped when
// its address files are missing or disagree, while link type and bus keep their zero values when
// they cannot be told, so they never cause a skip.
constexpr int ARPHRD_ETHER_TYPE = 1;

bool read_text(const std::string& path, std::string& out)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return false;
    char buffer[256];
    const size_t count = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    buffer[count] = '\0';
    out.assign(buffer);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return true;
}

bool read_number(const std::string& path, long* value)
{
    std::string text;
    // Empty text has to be refused here: strtol would stop at the terminator at once and the check
    // below would take that for a valid 0.
    if (!read_text(path, text) || text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, 10);
    return end != nullptr && *end == '\0';
}

// "aa:bb:..." into bytes; the count, or -1.
int parse_address(const std::string& text, uint8_t* out, int max)
{
    int count = 0;
    size_t i = 0;
    while (i < text.size()) {
        // Refuses a byte that would overrun out and a lone last digit: "aa:bb" gives 2, "aa:b"
        // gives -1, and empty text gives 0.
        if (count == max || i + 2 > text.size())
            return -1;
        unsigned value = 0;
        if (std::sscanf(text.c_str() + i, "%2x", &value) != 1)
            return -1;
        out[count++] = static_cast<uint8_t>(value);
        i += 2;
        if (i < text.size()) {
            if (text[i] != ':')
                return -1;
            ++i;
        }
    }
    return count;
}

} // namespace

int32_t plat_net_adapters(const char* root, PlatNetAdapter* out, int32_t max)
{
    const std::string base = root != nullptr ? root : "/sys/class/net";
    DIR* dir = opendir(base.c_str());
    if (dir == nullptr)
        return -1;
    int32_t found = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || found >= max)
            continue;
        const std::string path = base + "/" + entry->d_name;
        PlatNetAdapter adapter{};
        // Copying at most 63 bytes into a zeroed record keeps the name terminated.
        const size_t name_length = strnlen(entry->d_name, sizeof adapter.name - 1);
        std::memcpy(adapter.name, entry->d_name, name_length); // interface names are at most 15 bytes
        long length = 0;
        std::string address;
        if (!read_number(path + "/addr_len", &length) || !read_text(path + "/address", address))
            continue;
        const int parsed = parse_address(address, adapter.address, static_cast<int>(sizeof adapter.address));
        // The parsed count must equal the kernel's addr_len; a link with length 0 and an empty
        // address still passes.
        if (parsed < 0 || parsed != length)
            continue;
        adapter.address_length = parsed;
        long type = 0;
        struct stat info {};
        if (read_number(path + "/type", &type) && type == ARPHRD_ETHER_TYPE)
            adapter.type = stat((path + "/wireless").c_str(), &info) == 0 ? PLAT_NET_TYPE_WIRELESS
                                                                          : PLAT_NET_TYPE_ETHERNET;
        // The device's bus: device/subsystem links to .../bus/pci.
        char target[PATH_MAX];
        // readlink adds no terminator, hence the spare byte. When the link cannot be read, pci
        // stays false.
        const ssize_t size = readlink((path + "/device/subsystem").c_str(), target, sizeof target - 1);
        if (size > 0) {
            target[size] = '\0';
            const char* last = std::strrchr(target, '/');
            adapter.pci = std::strcmp(last != nullptr ? last + 1 : target, "pci") == 0;
        }
        out[found++] = adapter;
    }
    closedir(dir);
    return found;
}
