// Log configuration files of "key value" lines from outside: any text is
// read or refused without harm, and the lines the configuration prints for
// each key, read as a file of their own, print the same again.
#include "fuzz/fuzz_target.h"

#include "zarevud/baselib/srclog/btklogconfig.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// A configuration released, not deleted, when it goes out of scope.
struct CountedConfig {
    btkLogFileConfig* config = new btkLogFileConfig;
    CountedConfig() { config->AddRef(); }
    ~CountedConfig() { config->Release(); }
    CountedConfig(const CountedConfig&) = delete;
    CountedConfig& operator=(const CountedConfig&) = delete;
};

// The folder of this process, made once and removed at exit.
char s_folder[64];

std::string file_in_folder(const char* name)
{
    if (s_folder[0] == 0) {
        std::snprintf(s_folder, sizeof s_folder, "%s", "/tmp/zv_fuzz_logcfg_XXXXXX");
        ZV_FUZZ_CHECK(mkdtemp(s_folder) != nullptr);
        std::atexit([] {
            for (const char* file : {"/in.cfg", "/printed.cfg"})
                std::remove((std::string(s_folder) + file).c_str());
            rmdir(s_folder);
        });
    }
    return std::string(s_folder) + "/" + name;
}

void write(const std::string& path, const void* data, size_t size)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    ZV_FUZZ_CHECK(out != nullptr);
    ZV_FUZZ_CHECK(std::fwrite(data, 1, size, out) == size);
    ZV_FUZZ_CHECK(std::fclose(out) == 0);
}

// The key's printed lines, or "" when it prints none.
std::string printed(btkLogFileConfig& config, const char* key)
{
    btkString text;
    if (config.GetText(key, text) != E_OK || !text.Text())
        return "";
    std::string out = text.Text();
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    return out;
}

}  // namespace

ZV_FUZZ_TARGET(log_config)
{
    const std::string input = file_in_folder("in.cfg");
    write(input, data, size);
    CountedConfig first;
    (void)first.config->Read(input.c_str());

    // Each key's lines read alone give the same lines again (keys read
    // together may act on each other: "untie" undoes a "tie" read before).
    int32_t count = 0;
    const btkLogKey* keys = btk_log_known_keys(&count);
    const std::string again = file_in_folder("printed.cfg");
    for (int32_t i = 0; i < count; ++i) {
        const std::string text = printed(*first.config, keys[i].name);
        if (text.empty())
            continue;
        write(again, text.data(), text.size());
        CountedConfig second;
        ZV_FUZZ_CHECK_MSG(second.config->Read(again.c_str()) == E_OK, "printed lines do not read:\n" + text);
        ZV_FUZZ_CHECK_MSG(printed(*second.config, keys[i].name) == text, "printed lines read differently:\n" + text);
    }
}
