// The check program's dialog against zenity's information dialog with the
// same text, under the X server of DISPLAY: each run is timed from the
// spawn to the map of its top-level window (the root window's structure
// events, read on a connection of the benchmark's own), then the program
// is ended and its peak resident size read from its rusage. The two
// programs run alternately, one after the other in each iteration, so that
// a change of the machine's load falls on both. The counters give the
// medians of both and their ratios; the benchmark's own time is the check's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace {

constexpr const char* TITLE = "Orvo Lumaris - GPU Hardware Check ";
// The text the check shows for a passing card without the product.
constexpr const char* TEXT = "Congratulations, your current graphic card (GPU) supports Orvo Lumaris. \n"
                             "However, Orvo does not appear to be installed.\n\n";

struct Run {
    double seconds = -1; // spawn to map; negative when no window came
    long peak_kib = 0;   // peak resident size
};

bool titled(Display* display, Window window)
{
    XTextProperty property{};
    bool same = false;
    if (XGetWMName(display, window, &property) != 0 && property.value != nullptr) {
        same = std::string(reinterpret_cast<char*>(property.value), property.nitems) == TITLE;
        XFree(property.value);
    }
    return same;
}

Run run_once(Display* display, const std::vector<std::string>& arguments, const std::vector<std::string>& added)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    environment.insert(environment.end(), added.begin(), added.end());
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // Map events of the root's children from here on.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return run;
    const int descriptor = ConnectionNumber(display);
    while (run.seconds < 0) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60))
            break;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && titled(display, event.xmap.window))
                run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        if (run.seconds >= 0)
            break;
        pollfd watched{descriptor, POLLIN, 0};
        (void)poll(&watched, 1, 100);
    }
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    // Drawn once, then ended.
    usleep(200000);
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) == child)
        run.peak_kib = usage.ru_maxrss;
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void DialogAgainstZenity(benchmark::State& state)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        state.SkipWithError("no X display");
        return;
    }
    const std::vector<std::string> check = {ZV_GPUCHECK_PATH};
    const std::vector<std::string> check_environment = {std::string("LD_LIBRARY_PATH=") + ZV_FAKE_CUDA_DIR,
                                                        "FAKE_CUDA_VERSION=11040",
                                                        "FAKE_CUDA_DEVICES=Big Card=8589934592"};
    const std::vector<std::string> zenity = {"zenity", "--info", std::string("--title=") + TITLE,
                                             std::string("--text=") + TEXT};
    std::vector<double> check_times, zenity_times, check_peaks, zenity_peaks;
    for (auto _ : state) {
        const Run ours = run_once(display, check, check_environment);
        const Run theirs = run_once(display, zenity, {});
        if (ours.seconds < 0 || theirs.seconds < 0) {
            state.SkipWithError("a program showed no window");
            break;
        }
        state.SetIterationTime(ours.seconds);
        check_times.push_back(ours.seconds);
        zenity_times.push_back(theirs.seconds);
        check_peaks.push_back(static_cast<double>(ours.peak_kib));
        zenity_peaks.push_back(static_cast<double>(theirs.peak_kib));
    }
    XCloseDisplay(display);
    if (check_times.empty())
        return;
    state.counters["check_ms"] = median(check_times) * 1e3;
    state.counters["zenity_ms"] = median(zenity_times) * 1e3;
    state.counters["time_ratio"] = median(check_times) / median(zenity_times);
    state.counters["check_peak_MiB"] = median(check_peaks) / 1024;
    state.counters["zenity_peak_MiB"] = median(zenity_peaks) / 1024;
    state.counters["peak_ratio"] = median(check_peaks) / median(zenity_peaks);
}

} // namespace

BENCHMARK(DialogAgainstZenity)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
