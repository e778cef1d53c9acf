// The registry's text store over outside files. The export text parses,
// saves and parses again to the same keys and values; written as a user's
// registry file it reads through the public calls (every key opened, every
// value enumerated and queried), and a value set through them saves the
// file so that everything read before reads the same afterwards.
#include "fuzz/fuzz_target.h"

#include "platform/internal/plat_registry_store.h"
#include "platform/plat_registry.h"

#include <cstdio>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using plat_reg::Node;
using plat_reg::Value;

bool same_tree(const Node& a, const Node& b, std::string* where)
{
    if (a.values.size() != b.values.size() || a.children.size() != b.children.size()) {
        *where = a.name + ": counts";
        return false;
    }
    for (size_t i = 0; i < a.values.size(); ++i) {
        const Value& x = a.values[i];
        const Value& y = b.values[i];
        if (x.name != y.name || x.type != y.type || x.data != y.data) {
            *where = a.name + ": value " + x.name;
            return false;
        }
    }
    for (size_t i = 0; i < a.children.size(); ++i) {
        if (a.children[i]->name != b.children[i]->name) {
            *where = a.name + ": child " + a.children[i]->name;
            return false;
        }
        if (!same_tree(*a.children[i], *b.children[i], where))
            return false;
    }
    return true;
}

// The registry folder of this process, made once and removed at exit (its
// name lives in a plain array, which outlives every exit function).
char s_registry_folder[64];

const char* registry_folder()
{
    if (s_registry_folder[0] == 0) {
        std::snprintf(s_registry_folder, sizeof s_registry_folder, "%s", "/tmp/zv_fuzz_registry_XXXXXX");
        ZV_FUZZ_CHECK(mkdtemp(s_registry_folder) != nullptr);
        setenv("KVX_REGISTRY_DIR", s_registry_folder, 1);
        setenv("KVX_REGISTRY_MACHINE_DIR", (std::string(s_registry_folder) + "/machine").c_str(), 1);
        std::atexit([] {
            if (DIR* dir = opendir(s_registry_folder)) {
                while (const dirent* entry = readdir(dir)) {
                    char file[384];
                    std::snprintf(file, sizeof file, "%s/%s", s_registry_folder, entry->d_name);
                    if (entry->d_name[0] != '.' || (entry->d_name[1] != 0 && entry->d_name[1] != '.'))
                        std::remove(file);
                }
                closedir(dir);
            }
            rmdir(s_registry_folder);
        });
    }
    return s_registry_folder;
}

// Everything the public calls read below key: key paths to their values
// (name, type and data), at most `budget` keys.
void read_tree(PlatHKey key, const std::string& path, int depth, int* budget,
               std::map<std::string, std::vector<std::string>>* out)
{
    if (--*budget < 0 || depth > 64)
        return;
    std::vector<std::string>& values = (*out)[path];
    for (uint32_t index = 0;; ++index) {
        char name[512];
        uint32_t name_size = sizeof name;
        uint32_t type = 0;
        std::vector<uint8_t> bytes(4096);
        uint32_t data_size = static_cast<uint32_t>(bytes.size());
        const int32_t rc = plat_reg_enum_value_a(key, index, name, &name_size, nullptr, &type, bytes.data(), &data_size);
        if (rc == 259)
            break;
        if (rc != 0) {
            values.push_back("enum error " + std::to_string(rc));
            continue;
        }
        // Every name read can be asked for: none holds a NUL.
        ZV_FUZZ_CHECK(std::strlen(name) == name_size);
        uint32_t queried_size = 0;
        ZV_FUZZ_CHECK(plat_reg_query_value_ex_a(key, name, nullptr, nullptr, nullptr, &queried_size) == 0);
        ZV_FUZZ_CHECK(queried_size == data_size);
        values.push_back(std::string(name, name_size) + "|" + std::to_string(type) + "|" +
                         std::string(bytes.begin(), bytes.begin() + data_size));
    }
    for (uint32_t index = 0;; ++index) {
        char name[1024];
        uint32_t name_size = sizeof name;
        const int32_t rc = plat_reg_enum_key_ex_a(key, index, name, &name_size, nullptr, nullptr, nullptr, nullptr);
        if (rc == 259)
            break;
        if (rc != 0)
            continue;
        // Every key read opens by its name, which holds no NUL and is not
        // empty (an empty name would open the key itself).
        ZV_FUZZ_CHECK(name_size != 0 && std::strlen(name) == name_size);
        PlatHKey child = nullptr;
        ZV_FUZZ_CHECK(plat_reg_open_key_ex_a(key, name, 0, PLAT_KEY_READ, &child) == 0);
        read_tree(child, path + "\\" + name, depth + 1, budget, out);
        plat_reg_close_key(child);
    }
}

}  // namespace

ZV_FUZZ_TARGET(registry_text)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Parse, save, parse again.
    Node first;
    plat_reg::parse_export(text, "HKEY_CURRENT_USER", first);
    const std::string saved = plat_reg::format_export(first, "HKEY_CURRENT_USER");
    Node second;
    plat_reg::Refused refused;
    plat_reg::parse_export(saved, "HKEY_CURRENT_USER", second, &refused);
    std::string where;
    ZV_FUZZ_CHECK_MSG(same_tree(first, second, &where), "saved text reads differently at " + where);
    ZV_FUZZ_CHECK(refused.reason == plat_reg::Refusal::None);

    // The same text as the user's registry file, through the public calls.
    const std::string file = std::string(registry_folder()) + "/current_user.reg";
    const std::string temporary = file + ".new";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    ZV_FUZZ_CHECK(out != nullptr);
    ZV_FUZZ_CHECK(std::fwrite(text.data(), 1, text.size(), out) == text.size());
    ZV_FUZZ_CHECK(std::fclose(out) == 0);
    ZV_FUZZ_CHECK(std::rename(temporary.c_str(), file.c_str()) == 0);

    std::map<std::string, std::vector<std::string>> before;
    int budget = 2000;
    read_tree(PLAT_HKEY_CURRENT_USER, "", 0, &budget, &before);
    const bool read_whole = budget >= 0;

    PlatHKey probe = nullptr;
    const int32_t created = plat_reg_create_key_ex_a(PLAT_HKEY_CURRENT_USER, "ZvFuzzProbe", 0, nullptr, 0,
                                                     PLAT_KEY_ALL_ACCESS, nullptr, &probe, nullptr);
    if (created != 0)
        return;
    const uint32_t one = 1;
    ZV_FUZZ_CHECK(plat_reg_set_value_ex_a(probe, "v", 0, PLAT_REG_DWORD, reinterpret_cast<const uint8_t*>(&one),
                                          sizeof one) == 0);
    plat_reg_close_key(probe);

    std::map<std::string, std::vector<std::string>> after;
    budget = 2000;
    read_tree(PLAT_HKEY_CURRENT_USER, "", 0, &budget, &after);
    if (!read_whole || budget < 0)
        return;  // too big to compare whole
    ZV_FUZZ_CHECK(after.erase("\\ZvFuzzProbe") == 1 || before.count("\\ZvFuzzProbe") == 1);
    before.erase("\\ZvFuzzProbe");
    ZV_FUZZ_CHECK_MSG(before == after, "a save through the public calls changed what they read");
}
