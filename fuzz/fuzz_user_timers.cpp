// The user's timer selection ("user_timers.cfg" of the current directory,
// words separated by white space) from outside: a registry built over any
// such file marks only timers whose names the file holds as words, and
// over a file of plain words every one that names a timer.
#include "fuzz/fuzz_target.h"

#include "zarevud/baselib/srclog/btkperftimer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// A folder of this process as the current directory, made once and removed
// at exit.
char s_timers_folder[64];

void enter_folder()
{
    if (s_timers_folder[0] != 0)
        return;
    std::snprintf(s_timers_folder, sizeof s_timers_folder, "%s", "/tmp/zv_fuzz_timers_XXXXXX");
    ZV_FUZZ_CHECK(mkdtemp(s_timers_folder) != nullptr);
    ZV_FUZZ_CHECK(chdir(s_timers_folder) == 0);
    std::atexit([] {
        std::remove((std::string(s_timers_folder) + "/user_timers.cfg").c_str());
        rmdir(s_timers_folder);
    });
}

}  // namespace

ZV_FUZZ_TARGET(user_timers)
{
    enter_folder();
    FILE* out = std::fopen("user_timers.cfg", "wb");
    ZV_FUZZ_CHECK(out != nullptr);
    ZV_FUZZ_CHECK(std::fwrite(data, 1, size, out) == size);
    ZV_FUZZ_CHECK(std::fclose(out) == 0);

    std::set<std::string> words;
    bool plain = true;  // printable ASCII and white space only
    std::string word;
    for (size_t i = 0; i <= size; ++i) {
        const int c = i < size ? data[i] : ' ';
        if (std::isspace(c)) {
            // A word is read whole, but its text ends at a NUL.
            word = word.substr(0, word.find('\0'));
            if (!word.empty())
                words.insert(word);
            word.clear();
        } else {
            plain = plain && c > 0x20 && c < 0x7F;
            word.push_back(static_cast<char>(c));
        }
    }

    PerfTimerStat stat;
    ZV_FUZZ_CHECK(!stat.AllTimers());
    for (int32_t i = 0; i < stat.EventCount(); ++i) {
        const PerfTimerEvent* event = stat.EventAt(i);
        const bool named = words.count(event->name.Text()) != 0;
        if (event->user_selected)
            ZV_FUZZ_CHECK_MSG(named, std::string("selected without being named: ") + event->name.Text());
        else if (plain)
            ZV_FUZZ_CHECK_MSG(!named, std::string("named but not selected: ") + event->name.Text());
    }
}
