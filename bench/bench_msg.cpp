// The message system: loading 50,000 messages (13 "#ID-based" files of
// handle-addressed messages and one "#compiled" file of key-addressed
// ones), then formatting one message with a string argument by handle
// (msg_fmt_id) and by key (key lookup and the formatter; warm: 4,096 keys
// in turn, cold: all 50,000 in turn), and the first lookups after the key
// table changed, which make its index. Compared with ICU's umsg_format over
// patterns opened once, and with glibc's dgettext over a .mo file made by
// msgfmt followed by snprintf (4,096 keys, and all 50,000). Lookups walk
// the messages in a fixed pseudo-random order.
#include "coretools/messages/msg_files.h"
#include "coretools/messages/msg_format.h"
#include "coretools/messages/msg_keytable.h"
#include "coretools/paths/qor_search_paths.h"

#include <benchmark/benchmark.h>
#include <unicode/umsg.h>
#include <unicode/ustring.h>

#include <libintl.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>
#include <algorithm>

namespace {

constexpr int MESSAGES = 50000;
constexpr int PER_FILE = 3846; // 13 files hold the 50,000 handle messages
constexpr int FIRST_FILE = 200;

std::string field(const std::string& text)
{
    return std::string(20 - text.size(), ' ') + text;
}

std::string message_text(int i)
{
    return "Message number " + std::to_string(i) + " says %0s to you.";
}

// A key made of three words of a 40-word list (50,000 < 40^3 keys), as
// message keys are short phrases.
std::string key_text(int i)
{
    static const char* const words[40] = {
        "open", "save", "close", "drawing", "part", "assembly", "file", "folder", "cannot", "print",
        "layer", "view", "model", "export", "import", "select", "delete", "rename", "copy", "paste",
        "window", "dialog", "option", "value", "units", "scale", "error", "warning", "missing", "invalid",
        "feature", "sketch", "surface", "edge", "vertex", "plane", "axis", "curve", "mesh", "render"};
    return std::string(words[i % 40]) + " " + words[(i / 40) % 40] + " " + words[(i / 1600) % 40];
}

std::string id_file(int file_id, int first, int count)
{
    std::string area;
    std::vector<size_t> offsets;
    for (int i = 0; i < count; ++i) {
        offsets.push_back(area.size());
        area += message_text(first + i);
        area += '\0';
    }
    const size_t index_length = 1 + 10 * (static_cast<size_t>(count) + 1);
    std::string file = "#ID-based " + field(std::to_string(count)) + field(std::to_string(area.size())) +
                       field(std::to_string(index_length)) + field(std::to_string(file_id)) + "\n";
    auto line = [](size_t value) {
        std::string number = std::to_string(value);
        return number + std::string(9 - number.size(), ' ') + "\n";
    };
    file += line(0);
    for (size_t offset : offsets)
        file += line(91 + index_length + offset);
    return file + area;
}

std::string compiled_file(int count)
{
    std::u16string area;
    std::vector<int32_t> index;
    for (int i = 0; i < count; ++i) {
        const std::string key = key_text(i);
        const std::string text = message_text(i);
        index.push_back(static_cast<int32_t>(area.size()));
        area.append(key.begin(), key.end());
        area += u'\0';
        index.push_back(static_cast<int32_t>(area.size()));
        area.append(text.begin(), text.end());
        area += u'\0';
        index.push_back(0); // placed by hashing (second compiled file absent: slots computed below)
    }
    std::string file = "#compiled " + field(std::to_string(count * 2)) + field(std::to_string(area.size())) +
                       field(std::to_string(count * 12)) + field(std::to_string(count * 2)) + "\n\n";
    for (char16_t unit : area) {
        file += static_cast<char>(unit & 0xFF);
        file += static_cast<char>(unit >> 8);
    }
    // The slots of a table of twice the count, as the message tools compute them.
    msg_table_resize(count * 2);
    std::vector<bool> used(static_cast<size_t>(count) * 2, false);
    for (int i = 0; i < count; ++i) {
        const std::string key = key_text(i);
        std::u16string wide(key.begin(), key.end());
        int32_t slot = msg_key_hash(wide.c_str());
        while (used[static_cast<size_t>(slot)])
            slot = (slot + 1) % (count * 2);
        used[static_cast<size_t>(slot)] = true;
        index[static_cast<size_t>(3 * i + 2)] = slot;
    }
    for (int32_t value : index)
        for (int shift = 0; shift < 32; shift += 8)
            file += static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xFF);
    return file;
}

void write(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

struct Fixture {
    std::string directory;
    std::vector<uint32_t> order; // message numbers in lookup order
    bool gettext_ready = false;

    Fixture()
    {
        char pattern[] = "/tmp/zv_bench_msg_XXXXXX";
        directory = mkdtemp(pattern);
        std::string index;
        for (int f = 0; f * PER_FILE < MESSAGES; ++f) {
            const int count = std::min(PER_FILE, MESSAGES - f * PER_FILE);
            const std::string name = "h" + std::to_string(f) + ".cmp";
            write(directory + "/" + name, id_file(FIRST_FILE + f, f * PER_FILE, count));
            index += name + "\n";
        }
        write(directory + "/handles.ndx", index);
        write(directory + "/keys.cmp", compiled_file(MESSAGES));
        write(directory + "/keys.ndx", "keys.cmp\n");
        index += "keys.cmp\n";
        write(directory + "/bench.ndx", index);
        const std::u16string wide(directory.begin(), directory.end());
        qor_search_component_set(u"QOR_NDX_DIR", wide.c_str());
        qor_search_component_set(u"QOR_TEXT_DIR", wide.c_str());
        uint32_t seed = 7;
        for (int i = 0; i < 4096; ++i) {
            seed = seed * 1103515245u + 12345u;
            order.push_back((seed >> 8) % MESSAGES);
        }
        // The same messages for gettext.
        std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
        for (int i = 0; i < MESSAGES; ++i)
            po += "msgid \"" + key_text(i) + "\"\nmsgstr \"Message number " + std::to_string(i) +
                  " says %s to you.\"\n";
        write(directory + "/bench.po", po);
        const std::string mo_dir = directory + "/de_DE/LC_MESSAGES";
        const std::string command = "mkdir -p '" + mo_dir + "' && msgfmt -o '" + mo_dir + "/zvbench.mo' '" +
                                    directory + "/bench.po'";
        if (std::system(command.c_str()) == 0 && std::setlocale(LC_MESSAGES, "de_DE.utf8") != nullptr) {
            bindtextdomain("zvbench", directory.c_str());
            gettext_ready = true;
        }
    }
    ~Fixture()
    {
        const std::string command = "rm -rf '" + directory + "'";
        (void)std::system(command.c_str());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

bool s_loaded = false;

void load_once()
{
    if (!s_loaded) {
        fixture();
        QorIDMsgInit(u"bench", 0);
        s_loaded = true;
    }
}

uint32_t handle_of(uint32_t n)
{
    return static_cast<uint32_t>(FIRST_FILE + n / PER_FILE) << 20 | 'E' << 12 | (n % PER_FILE + 1);
}

// Loads the index named: the handle files, the key file, or both.
void load(benchmark::State& state, const char16_t* index, int64_t messages)
{
    fixture();
    for (auto _ : state)
        QorIDMsgInit(index, 0);
    s_loaded = false;
    state.SetItemsProcessed(state.iterations() * messages);
}

void BM_LoadHandleFiles(benchmark::State& state)
{
    load(state, u"handles", MESSAGES);
}
BENCHMARK(BM_LoadHandleFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadKeyFile(benchmark::State& state)
{
    load(state, u"keys", MESSAGES);
}
BENCHMARK(BM_LoadKeyFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FormatByHandle(benchmark::State& state)
{
    load_once();
    char16_t out[200];
    size_t i = 0;
    for (auto _ : state) {
        const uint32_t n = fixture().order[i++ & 4095];
        benchmark::DoNotOptimize(msg_fmt_id(out, 200, handle_of(n), "everyone"));
    }
}
BENCHMARK(BM_FormatByHandle);

// Looks the keys up in turn and formats each text with one argument.
void format_by_key(benchmark::State& state, const std::vector<std::u16string>& keys)
{
    char16_t out[200];
    const MsgArg arg = msg_arg("everyone");
    const MsgArgList args{1, &arg};
    size_t i = 0;
    for (auto _ : state) {
        const char16_t* text = msg_lookup_by_key(keys[i++ % keys.size()].c_str(), nullptr, 0);
        benchmark::DoNotOptimize(msg_fmt_args(out, 200, text, &args));
    }
}

std::vector<std::u16string> keys_of(const std::vector<uint32_t>& numbers)
{
    std::vector<std::u16string> keys;
    for (uint32_t n : numbers) {
        const std::string key = key_text(static_cast<int>(n));
        keys.emplace_back(key.begin(), key.end());
    }
    return keys;
}

void BM_FormatByKey(benchmark::State& state)
{
    load_once();
    format_by_key(state, keys_of(fixture().order));
}
BENCHMARK(BM_FormatByKey);

std::vector<uint32_t> every_message()
{
    std::vector<uint32_t> all(MESSAGES);
    for (int n = 0; n < MESSAGES; ++n)
        all[static_cast<size_t>(n)] = static_cast<uint32_t>(n);
    return all;
}

// Every key once in turn: no key is looked up twice within 50,000.
void BM_FormatByKeyCold(benchmark::State& state)
{
    load_once();
    format_by_key(state, keys_of(every_message()));
}
BENCHMARK(BM_FormatByKeyCold);

// After the table changed: the lookups that probe slot by slot until the
// table has stood still long enough, then the one that makes the index.
void BM_FirstLookupsAfterChange(benchmark::State& state)
{
    load_once();
    const std::vector<std::u16string> keys = keys_of(fixture().order);
    for (auto _ : state) {
        msg_key_table_changed();
        for (size_t i = 0; i < 17; ++i)
            benchmark::DoNotOptimize(msg_lookup_by_key(keys[i].c_str(), nullptr, 0));
    }
    state.SetLabel("16 probed, the 17th makes the index of 50,000 keys");
}
BENCHMARK(BM_FirstLookupsAfterChange)->Unit(benchmark::kMicrosecond);

std::vector<std::u16string> icu_patterns()
{
    std::vector<std::u16string> patterns;
    for (uint32_t n : fixture().order) {
        const std::string pattern = "Message number " + std::to_string(n) + " says {0} to you.";
        patterns.emplace_back(pattern.begin(), pattern.end());
    }
    return patterns;
}

// ICU's steps apart and together: our formatter reads the message text each
// time it formats, which is ICU's open and format in one.
enum IcuSteps : int64_t { kFormatOpened, kOpenOnly, kOpenAndFormat };

void BM_IcuUmsgFormat(benchmark::State& state)
{
    const std::vector<std::u16string> patterns = icu_patterns();
    std::vector<UMessageFormat*> formats;
    UErrorCode status = U_ZERO_ERROR;
    const auto steps = static_cast<IcuSteps>(state.range(0));
    if (steps == kFormatOpened) {
        for (const std::u16string& pattern : patterns)
            formats.push_back(umsg_open(reinterpret_cast<const UChar*>(pattern.c_str()), -1, "en_US", nullptr, &status));
    }
    UChar argument[16];
    u_charsToUChars("everyone", argument, 9);
    UChar out[200];
    size_t i = 0;
    for (auto _ : state) {
        status = U_ZERO_ERROR;
        if (steps == kFormatOpened) {
            benchmark::DoNotOptimize(umsg_format(formats[i++ & 4095], out, 200, &status, argument));
            continue;
        }
        UMessageFormat* format =
            umsg_open(reinterpret_cast<const UChar*>(patterns[i++ & 4095].c_str()), -1, "en_US", nullptr, &status);
        if (steps == kOpenAndFormat)
            benchmark::DoNotOptimize(umsg_format(format, out, 200, &status, argument));
        umsg_close(format);
    }
    for (UMessageFormat* format : formats)
        umsg_close(format);
    state.SetLabel(steps == kFormatOpened ? "patterns opened before the timing"
                   : steps == kOpenOnly   ? "open and close only"
                                          : "open, format, close");
}
BENCHMARK(BM_IcuUmsgFormat)->Arg(kFormatOpened)->Arg(kOpenOnly)->Arg(kOpenAndFormat);

void dgettext_in_turn(benchmark::State& state, const std::vector<uint32_t>& numbers)
{
    if (!fixture().gettext_ready) {
        state.SkipWithError("msgfmt or the de_DE.utf8 locale is missing");
        return;
    }
    std::vector<std::string> keys;
    for (uint32_t n : numbers)
        keys.push_back(key_text(static_cast<int>(n)));
    char out[200];
    size_t i = 0;
    for (auto _ : state) {
        const char* text = dgettext("zvbench", keys[i++ % keys.size()].c_str());
        benchmark::DoNotOptimize(std::snprintf(out, sizeof out, text, "everyone"));
    }
}

void BM_GlibcDgettext(benchmark::State& state)
{
    dgettext_in_turn(state, fixture().order);
}
BENCHMARK(BM_GlibcDgettext);

void BM_GlibcDgettextCold(benchmark::State& state)
{
    dgettext_in_turn(state, every_message());
}
BENCHMARK(BM_GlibcDgettextCold);

} // namespace

BENCHMARK_MAIN();
