#include "zarevud/baselib/srclog/btksbrecorder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <sys/stat.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "zarevud/baselib/srcsys/btkbaselib.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

std::string read_file(const std::string& path)
{
    std::string out;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            out.append(chunk, got);
        std::fclose(file);
    }
    return out;
}

std::vector<std::string> entries_of(const std::string& directory)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

int count_entries(const std::string& directory)
{
    return int(entries_of(directory).size());
}

// One ".events" record.
struct Event {
    int32_t level, number, delta;
    std::string name;
    int32_t sequence, length;
};

std::vector<Event> parse_events(const std::string& bytes)
{
    std::vector<Event> events;
    size_t at = 0;
    auto take = [&](int32_t& value) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        value = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        at += 4;
    };
    while (at + 24 <= bytes.size()) {
        Event event{};
        int32_t name_length;
        take(event.level);
        take(event.number);
        take(event.delta);
        take(name_length);
        event.name.assign(bytes, at, size_t(name_length));
        at += size_t(name_length);
        take(event.sequence);
        take(event.length);
        events.push_back(event);
    }
    return events;
}

void set_up(int32_t mode, const ScratchDir& dir, const char* name = "run")
{
    btkSbSetup setup{ .mode = mode,
                      .disabled = 0,
                      .record_directory = dir.path().c_str(),
                      .replay_directory = dir.path().c_str(),
                      .recording_name = name,
                      .marker_directory = dir.path().c_str(),
                      .record_content_directory = dir.path().c_str(),
                      .process_number = 4242,
                      .replay_content_directory = nullptr,
                      .replay_source_content_directory = nullptr,
                      .record_stream_directory = nullptr,
                      .replay_stream_directory = nullptr };
    btk_sb_setup(&setup);
}

TEST(SessionRecorder, OffByDefault)
{
    ScratchDir dir;
    EXPECT_EQ(btk_sb_mode(), 0);
    EXPECT_EQ(btk_sb_controller(), nullptr);
    EXPECT_EQ(btk_sb_call("CheckNTFSAccess", [](const char*, int value) { return value * 2; }, "x", 21), 42);

    // The base start answers the recorder's status.
    EXPECT_EQ(btkBaselib_Acquire(), E_OK);
    EXPECT_EQ(btk_sb_status(), E_OK);
    btkBaselib_Term();

    // With the mode at 0 the module end writes nothing.
    set_up(0, dir);
    btk_sb_set_thread(dir.path().c_str(), nullptr, "0");
    EXPECT_EQ(btk_sb_init(), E_OK);
    EXPECT_EQ(btk_sb_controller(), nullptr);
    btk_sb_term();
    EXPECT_EQ(btk_sb_status(), E_NOT_INITIALIZED);
    EXPECT_EQ(count_entries(dir.path()), 0);
}

TEST(SessionRecorder, SandboxVariableLeftAlone)
{
    for (const char* value : { static_cast<const char*>(nullptr), "true", "TRUE", "other" }) {
        if (value)
            setenv("QOR_SANDBOX", value, 1);
        else
            unsetenv("QOR_SANDBOX");
        ASSERT_EQ(btk_sb_init(), E_OK);
        const char* now = std::getenv("QOR_SANDBOX");
        if (value)
            EXPECT_STREQ(now, value);
        else
            EXPECT_EQ(now, nullptr);
        btk_sb_term();
    }
}

TEST(SessionRecorder, RecordedEventsAndTheirLayout)
{
    ScratchDir dir;
    set_up(BTK_SB_RECORD, dir);
    btk_sb_set_thread(dir.path().c_str(), nullptr, "7");
    ASSERT_EQ(btk_sb_init(), E_OK);
    btkSbController* controller = btk_sb_controller();
    ASSERT_NE(controller, nullptr);
    controller->RecordWait("SemWait", 5);
    soft_sync(controller, "SemIncrement");
    const std::string long_name(40, 'n');
    controller->RecordWait(long_name.c_str(), -3);
    errno = 17;
    char data[3] = { 'a', 'b', 'c' };
    controller->RecordCall("get_win32_drive_info", 9, data, 3, 1);
    EXPECT_EQ(errno, 17);  // restored after the recording
    btk_sb_term();

    const std::vector<Event> events = parse_events(read_file(dir / "7.run.events"));
    ASSERT_EQ(events.size(), 4u);
    struct Expected {
        int32_t number;
        const char* name;
        int32_t length;
    };
    const Expected expected[] = {
        { 0, "SemWait", 4 },
        { 1, "soft_sync", 0 },
        { 2, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", 4 },  // cut at 32 bytes
        { 3, "get_win32_drive_info", 4 + 1 + 4 + 3 + 12 },
    };
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].level, 0);
        EXPECT_EQ(events[i].number, expected[i].number);
        EXPECT_EQ(events[i].delta, 1);
        EXPECT_EQ(events[i].name, expected[i].name);
        EXPECT_EQ(events[i].sequence, int32_t(i));
        EXPECT_EQ(events[i].length, expected[i].length);
    }
    const std::string args = read_file(dir / "7.run.args");
    ASSERT_EQ(args.size(), 4u + 4u + 24u);
    EXPECT_EQ(args.substr(0, 4), std::string("\x05\0\0\0", 4));
    EXPECT_EQ(args.substr(8, 9), std::string("\x09\0\0\0t\x03\0\0\0", 9));
    // The module end wrote the process number, the exit marker and the
    // (empty) content map.
    EXPECT_EQ(read_file(dir / "run.pid"), "4242");
    EXPECT_EQ(read_file(dir / "content.map"), "0\n");
    EXPECT_EQ(count_entries(dir.path()), 5);
}

TEST(SessionRecorder, RecordingNameIsCutAt32Bytes)
{
    ScratchDir dir;
    const std::string name(40, 'r');
    set_up(BTK_SB_RECORD, dir, name.c_str());
    ASSERT_EQ(btk_sb_init(), E_OK);
    btk_sb_term();
    EXPECT_EQ(read_file(dir / (name.substr(0, 32) + ".pid")), "4242");
}

TEST(SessionRecorder, IntegerKeys)
{
    ScratchDir dir;
    set_up(BTK_SB_RECORD, dir);
    btk_sb_set_thread(dir.path().c_str(), nullptr, "k");
    btkSbController* controller = btk_sb_controller();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->RegisterIntKey(-1), uint64_t(-1));
    EXPECT_EQ(controller->RegisterKey(uint64_t(-1)), -1);
    EXPECT_EQ(controller->RegisterIntKey(0), 0x12345678u);
    EXPECT_EQ(controller->RegisterIntKey(-0x5000000), uint64_t(int64_t(int32_t(0x12345678u - 0x14000000u))));
    EXPECT_EQ(controller->SerialOf(0x12345678u), 0);
    EXPECT_EQ(controller->RegisterKey(77), 2);
    controller->UnregisterKey(77);
    EXPECT_EQ(controller->SerialOf(77), -1);
    btk_sb_detach();
    EXPECT_EQ(btk_sb_controller(), nullptr);  // detached for good
}

// Two threads take turns: a1, b1, a2, b2 with distinct results. Recording
// follows that order through a hand-off; the replay starts the threads in
// the other order with no hand-off, and the sequencer alone must restore it.
struct Turns {
    std::mutex lock;
    std::condition_variable changed;
    int turn = 0;
    std::vector<std::string> log;
    void wait_for(int n)
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return turn == n; });
    }
    void next(const std::string& entry)
    {
        std::lock_guard<std::mutex> hold(lock);
        log.push_back(entry);
        ++turn;
        changed.notify_all();
    }
};

void record_run(const std::string& directory)
{
    Turns turns;
    auto worker = [&](const char* thread, int first, int base) {
        btk_sb_set_thread(directory.c_str(), directory.c_str(), thread);
        btkSbController* controller = btk_sb_controller();
        for (int i = 0; i < 2; ++i) {
            turns.wait_for(first + 2 * i);
            controller->RecordWait("SemWait", base + i);
            turns.next("");
        }
        btk_sb_detach();
    };
    std::thread a(worker, "A", 0, 10);
    std::thread b(worker, "B", 1, 20);
    a.join();
    b.join();
}

int replay_run(const std::string& directory)
{
    std::mutex lock;
    std::vector<std::string> log;
    auto worker = [&](const char* thread) {
        btk_sb_set_thread(directory.c_str(), directory.c_str(), thread);
        btkSbController* controller = btk_sb_controller();
        if (controller == nullptr)
            std::_Exit(20);
        for (int i = 0; i < 2; ++i) {
            const int32_t result = controller->ReplayWait("SemWait");
            {
                std::lock_guard<std::mutex> hold(lock);
                log.push_back(std::string(thread) + std::to_string(result));
            }
            // Not recording again: the step moves the sequence on by itself.
            (void)controller->AdvanceSequence();
        }
    };
    std::thread b(worker, "B");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::thread a(worker, "A");
    a.join();
    b.join();
    const std::vector<std::string> expected = { "A10", "B20", "A11", "B21" };
    return log == expected ? 0 : 21;
}

// The two threads' run recorded in a process of its own.
void record_in_child(const ScratchDir& dir)
{
    EXPECT_EXIT(
        {
            set_up(BTK_SB_RECORD, dir);
            record_run(dir.path());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// A replay in a process of its own: replay returns the exit status, 0 when
// everything went as recorded.
void replay_in_child(const ScratchDir& dir, int (*replay)(const std::string&))
{
    EXPECT_EXIT(
        {
            set_up(BTK_SB_REPLAY, dir);
            std::exit(replay(dir.path()));
        },
        testing::ExitedWithCode(0), "");
}

TEST(SessionRecorder, TwoThreadsReplayInTheRecordedOrder)
{
    ScratchDir dir;
    record_in_child(dir);
    EXPECT_EQ(parse_events(read_file(dir / "A.run.events")).size(), 2u);
    replay_in_child(dir, replay_run);
}

// Denied unless asked for 1, with the reason in errno.
int check_access(const char*, int value)
{
    errno = value == 1 ? 0 : EACCES;
    return value == 1 ? 0 : -1;
}

TEST(SessionRecorder, ReplayedCallsAnswerTheRecordingAndStopOnAChange)
{
    ScratchDir dir;
    EXPECT_EXIT(
        {
            set_up(BTK_SB_RECORD, dir);
            btk_sb_set_thread(dir.path().c_str(), nullptr, "0");
            const int result = btk_sb_call("CheckNTFSAccess", check_access, "a.txt", 2);
            btk_sb_detach();
            std::exit(result == -1 ? 0 : 30);
        },
        testing::ExitedWithCode(0), "");
    // The same call replays its recorded result and errno without running
    // the function.
    EXPECT_EXIT(
        {
            set_up(BTK_SB_REPLAY, dir);
            btk_sb_set_thread(nullptr, dir.path().c_str(), "0");
            errno = 0;
            const int result = btk_sb_call(
                "CheckNTFSAccess",
                [](const char*, int) {
                    errno = ENOENT;
                    return 99;
                },
                "a.txt", 2);
            std::exit(result != -1 ? 31 : errno != EACCES ? 32 : 0);
        },
        testing::ExitedWithCode(0), "");
    // A changed argument is a divergence: the process ends with a failure.
    EXPECT_EXIT(
        {
            set_up(BTK_SB_REPLAY, dir);
            btk_sb_set_thread(nullptr, dir.path().c_str(), "0");
            (void)btk_sb_call("CheckNTFSAccess", check_access, "a.txt", 1);
            std::exit(0);
        },
        testing::ExitedWithCode(EXIT_FAILURE), "diverged at event \"CheckNTFSAccess\"");
    // So is a different event where the recording has this one.
    EXPECT_EXIT(
        {
            set_up(BTK_SB_REPLAY, dir);
            btk_sb_set_thread(nullptr, dir.path().c_str(), "0");
            (void)btk_sb_controller()->ReplayWait("SemWait");
            std::exit(0);
        },
        testing::ExitedWithCode(EXIT_FAILURE), "diverged");
}

TEST(SessionRecorder, ControllerFailsToOpen)
{
    ScratchDir dir;
    set_up(BTK_SB_REPLAY, dir);
    btk_sb_set_thread(nullptr, dir.path().c_str(), "none");
    EXPECT_EQ(btk_sb_controller(), nullptr);  // no recording to replay
    btkSbSetup setup{ .mode = BTK_SB_RECORD, .disabled = 1, .record_directory = dir.path().c_str(),
                      .replay_directory = nullptr, .recording_name = "run", .marker_directory = nullptr,
                      .record_content_directory = nullptr, .process_number = 0,
                      .replay_content_directory = nullptr, .replay_source_content_directory = nullptr,
                      .record_stream_directory = nullptr, .replay_stream_directory = nullptr };
    btk_sb_setup(&setup);
    btk_sb_set_thread(dir.path().c_str(), nullptr, "0");
    EXPECT_EQ(btk_sb_controller(), nullptr);
    // Off, the call runs directly.
    EXPECT_EQ(btk_sb_call("CheckNTFSAccess", check_access, "a.txt", 1), 0);
    // Logs that cannot be made: no controller, nothing left behind, and the
    // next use tries again.
    set_up(BTK_SB_RECORD, dir);
    const std::string missing = dir / "missing";
    btk_sb_set_thread(missing.c_str(), nullptr, "0");
    EXPECT_EQ(btk_sb_controller(), nullptr);
    EXPECT_EQ(count_entries(dir.path()), 0);
    ASSERT_EQ(mkdir(missing.c_str(), 0700), 0);
    EXPECT_NE(btk_sb_controller(), nullptr);
    EXPECT_EQ(count_entries(missing), 2);
}

}  // namespace

namespace {

// A recorder in record mode whose store, logs and markers are in one directory.
struct RecordingFixture {
    ScratchDir dir;
    btkSbController* controller = nullptr;
    explicit RecordingFixture(int32_t mode = BTK_SB_RECORD)
    {
        const std::string store = dir / "store";
        const std::string replayed = dir / "replayed";
        const std::string streams = dir / "streams";
        const std::string recorded_streams = dir / "recorded_streams";
        mkdir(store.c_str(), 0700);
        mkdir(replayed.c_str(), 0700);
        mkdir(streams.c_str(), 0700);
        mkdir(recorded_streams.c_str(), 0700);
        btkSbSetup setup{ .mode = mode,
                          .disabled = 0,
                          .record_directory = dir.path().c_str(),
                          .replay_directory = dir.path().c_str(),
                          .recording_name = "run",
                          .marker_directory = dir.path().c_str(),
                          .record_content_directory = store.c_str(),
                          .process_number = 1,
                          .replay_content_directory = replayed.c_str(),
                          .replay_source_content_directory = store.c_str(),
                          .record_stream_directory = streams.c_str(),
                          .replay_stream_directory = recorded_streams.c_str() };
        btk_sb_setup(&setup);
        btk_sb_set_thread(dir.path().c_str(), dir.path().c_str(), "0");
    }
};

TEST(SessionRecorderContent, RegisteredPathsAndTheirParents)
{
    RecordingFixture f;
    btkSbController* c = btk_sb_controller();
    ASSERT_NE(c, nullptr);
    btkString name;
    int32_t split = 0;
    ASSERT_TRUE(c->RegisterPath(&name, &split, "/", 'd'));
    EXPECT_STREQ(name.Text(), "/");
    EXPECT_EQ(split, -1);
    ASSERT_TRUE(c->RegisterPath(&name, &split, "/a/./x/../b.txt", 'f'));
    EXPECT_STREQ(name.Text(), "/a/b.txt");
    EXPECT_EQ(split, 3);
    ASSERT_TRUE(c->RegisterPath(&name, &split, "/top.txt", 'f'));
    EXPECT_EQ(split, 1);
    EXPECT_FALSE(c->RegisterPath(&name, &split, "/../x", 'f'));
    EXPECT_FALSE(c->RegisterPath(&name, &split, "", 'f'));
    // A directory given as a file is registered as a directory.
    ASSERT_TRUE(c->RegisterPath(&name, &split, f.dir.path().c_str(), 'f'));
    btk_sb_write_content_map();
    const std::string map = read_file(f.dir / "store/content.map");
    EXPECT_NE(map.find(",000000=/\n"), std::string::npos) << map;
    EXPECT_NE(map.find("f,0,000001=/a/b.txt\n"), std::string::npos) << map;
    EXPECT_NE(map.find("d,0,000002=/a\n"), std::string::npos) << map;
    EXPECT_NE(map.find("d,0,000004=" + f.dir.path() + "\n"), std::string::npos) << map;
}

TEST(SessionRecorderContent, SmallFilesAreCopiedEachReadLargeOnesOnce)
{
    RecordingFixture f;
    btkSbController* c = btk_sb_controller();
    ASSERT_NE(c, nullptr);
    struct Case {
        const char* file;
        size_t size;
        const char* access_line_tail;   // versions noted for the two reads
        int copies;
    };
    const Case cases[] = { { "small.dat", 100, "=000,001", 2 }, { "large.dat", 5000, "=000,000", 1 } };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        const std::string local = f.dir / k.file;
        ASSERT_TRUE(write_file(local, std::string(k.size, 'x')));
        btkString name;
        int32_t split = 0;
        ASSERT_TRUE(c->RegisterPath(&name, &split, local.c_str(), 'f'));
        ASSERT_TRUE(c->StoreVersion(local.c_str(), name.Text(), split));
        ASSERT_TRUE(c->StoreVersion(local.c_str(), name.Text(), split));
        int found = 0;
        for (int v = 0; v < 3; ++v) {
            char version[8];
            std::snprintf(version, sizeof version, "%03d", v);
            // The store keeps <parent>/<identity>/<version>.
            for (int parent = 0; parent < 8; ++parent)
                for (int identity = 0; identity < 8; ++identity) {
                    char path[64];
                    std::snprintf(path, sizeof path, "store/%06d/%06d/%s", parent, identity, version);
                    const std::string copy = read_file(f.dir / path);
                    if (copy.size() == k.size)
                        ++found;
                }
        }
        EXPECT_EQ(found, k.copies);
    }
    btk_sb_detach();
    const std::string access = read_file(f.dir / "0.run.faccess");
    EXPECT_NE(access.find("=000,001\n"), std::string::npos) << access;
    EXPECT_NE(access.find("=000,000\n"), std::string::npos) << access;
}

TEST(SessionRecorderContent, ReplayServesTheRecordedVersionsInOrder)
{
    RecordingFixture f(BTK_SB_REPLAY);
    // A recording whose thread read identity 12 (in directory 3) three
    // times: versions 0, 0 and 1.
    ASSERT_TRUE(write_file(f.dir / "store/content.map", "13\nd,0,000003=/data\nf,0,000012=/data/f.txt\n"));
    ASSERT_TRUE(btk_sb_read_content_map((f.dir / "store/content.map").c_str()));
    ASSERT_EQ(mkdir((f.dir / "store/000003").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((f.dir / "store/000003/000012").c_str(), 0700), 0);
    ASSERT_TRUE(write_file(f.dir / "store/000003/000012/000", "version zero"));
    ASSERT_TRUE(write_file(f.dir / "store/000003/000012/001", "version one"));
    ASSERT_TRUE(write_file(f.dir / "0.run.events", ""));
    ASSERT_TRUE(write_file(f.dir / "0.run.args", ""));
    ASSERT_TRUE(write_file(f.dir / "0.run.faccess", "000012=000,000,001\n"));
    btkSbController* c = btk_sb_controller();
    ASSERT_NE(c, nullptr);

    btkString path;
    c->ReplayFile(&path, "/data/f.txt", 6);
    EXPECT_EQ(std::string(path.Text()), f.dir / "replayed/000003/000012");
    EXPECT_EQ(read_file(path.Text()), "version zero");
    // The same version again is not copied: a change made by the run stays.
    ASSERT_TRUE(write_file(path.Text(), "changed by the run"));
    c->ReplayFile(&path, "/data/f.txt", 6);
    EXPECT_EQ(read_file(path.Text()), "changed by the run");
    c->ReplayFile(&path, "/data/f.txt", 6);
    EXPECT_EQ(read_file(path.Text()), "version one");
    // A fourth read has no recorded version: the replay cannot go on.
    EXPECT_EXIT(c->ReplayFile(&path, "/data/f.txt", 6), testing::ExitedWithCode(EXIT_FAILURE), "diverged");
}

TEST(SessionRecorderContent, MalformedContentMapIsRefused)
{
    ScratchDir dir;
    // Among them identity counters far beyond what the few bytes of the map
    // can name: the tables are sized by the counter (and every identity the
    // replay hands out later comes from it), so a claim of 20 million
    // identities in 30 bytes would cost 160 MB, and 2000 million 16 GB.
    for (const char* text : { "", "x\n", "2\nf,0,000005=/a\n", "2\nf,1=/a\n", "2147483647\nf,0,000001=/a\n",
                              "2\nx,0,000001=/a\n", "20000000\nf,0,19999999=/a\n",
                              "2000000000\nd,0,000003=/data\nf,1,000004,000012=/data/f\n",
                              // 40 bytes, but one entry of 17 bytes as written
                              "40\nf,0,1=/a\nf,0,1=/a\nf,0,1=/a\nf,0,1=/a\n" }) {
        ASSERT_TRUE(write_file(dir / "content.map", text));
        EXPECT_FALSE(btk_sb_read_content_map((dir / "content.map").c_str())) << text;
    }
    // A counter above the identities named, within the map's size, is taken.
    ASSERT_TRUE(write_file(dir / "content.map", "13\nd,0,000003=/data\nf,1,000004,000012=/data/f\n"));
    EXPECT_TRUE(btk_sb_read_content_map((dir / "content.map").c_str()));
}

}  // namespace

#include "zarevud/baselib/threadlibsrc/threadlib.h"

namespace {

TEST(SessionRecorder, SemaphoreStepsAreRecordedAndReplayed)
{
    ScratchDir dir;
    ASSERT_TRUE(thrEnableThreading());
    EXPECT_EXIT(
        {
            set_up(BTK_SB_RECORD, dir);
            btk_sb_set_thread(dir.path().c_str(), nullptr, "0");
            thrSemaphore* semaphore = thrCreateSemaphore();
            SemIncrement(semaphore);
            const bool got = SemDecrement(semaphore, BTK_TIME_UNLIMITED);
            btk_sb_detach();
            std::exit(got ? 0 : 40);
        },
        testing::ExitedWithCode(0), "soft_sync: SemIncrement");
    const std::vector<Event> events = parse_events(read_file(dir / "0.run.events"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "soft_sync");
    EXPECT_EQ(events[1].name, "SemDecrement");
    EXPECT_EQ(read_file(dir / "0.run.args"), std::string("\x01\0\0\0", 4));
    // In replay the post is matched and the wait answers its recorded
    // result: it waits on a semaphore that nothing posts.
    EXPECT_EXIT(
        {
            set_up(BTK_SB_REPLAY, dir);
            btk_sb_set_thread(nullptr, dir.path().c_str(), "0");
            SemIncrement(thrCreateSemaphore());
            const bool got = SemDecrement(thrCreateSemaphore(), BTK_TIME_UNLIMITED);
            std::exit(got ? 0 : 41);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

#include "platform/plat_waitset.h"
#include "zarevud/baselib/srcsys/btkosfacade.h"
#include "zarevud/baselib/streamsrc/btkstream.h"

namespace {

TEST(SessionRecorder, ModuleStartPutsTheProcessOperationsBack)
{
    btkProcessOps.answer_one = [] { return int32_t(7); };
    btkProcessOps.current_id = [] { return uint32_t(1); };
    ASSERT_EQ(btk_sb_init(), E_OK);
    EXPECT_EQ(btkProcessOps.answer_one(), 1);
    EXPECT_EQ(btkProcessOps.current_id(), uint32_t(getpid()));
    EXPECT_EQ(std::memcmp(&btkProcessOps, &btkProcessOps_Defaults, sizeof btkProcessOps), 0);
    btk_sb_term();
}

TEST(SessionRecorderContent, PerObjectStreamsFollowTheirKeys)
{
    RecordingFixture f;
    btkSbController* c = btk_sb_controller();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->OpenRecordStream(-1), -1);
    const uint64_t key = c->RegisterIntKey(5);
    const int32_t serial = c->SerialOf(key);
    ASSERT_EQ(c->OpenRecordStream(serial), serial);

    btkOStream* out = nullptr;
    ASSERT_TRUE(c->GetRecordStream(serial, &out));
    out->WriteInt32(0x01020304).WriteString(btkString("object data")).Flush();
    EXPECT_EQ(out->StateOf(), 0);
    // Asking again releases what the caller holds and hands out the same
    // stream; an unknown serial releases and answers false.
    btkOStream* same = out;
    ASSERT_TRUE(c->GetRecordStream(serial, &out));
    EXPECT_EQ(out, same);
    EXPECT_FALSE(c->GetRecordStream(serial + 100, &out));
    EXPECT_EQ(out, nullptr);
    btkIStream* in = nullptr;
    EXPECT_FALSE(c->GetReplayStream(serial, &in));

    // Unregistering the key closes its streams: the file holds the data.
    c->UnregisterKey(key);
    EXPECT_FALSE(c->GetRecordStream(serial, &out));
    char name[16];
    std::snprintf(name, sizeof name, "streams/%04x", unsigned(serial));
    const std::string recorded = read_file(f.dir / name);
    ASSERT_EQ(recorded.size(), 4u + 4u + 11u);
    EXPECT_EQ(recorded.substr(0, 4), std::string("\x04\x03\x02\x01", 4));

    // A replay opens the recorded stream for reading and a new record
    // stream under a new key's serial; nothing opens for -1.
    const int32_t replay_serial = c->RegisterKey(0xabcdef);
    std::snprintf(name, sizeof name, "%04x", unsigned(replay_serial));
    ASSERT_TRUE(write_file(f.dir / (std::string("recorded_streams/") + name), recorded));
    c->OpenReplayStreams(replay_serial, -1);
    EXPECT_FALSE(c->GetReplayStream(replay_serial, &in));
    c->OpenReplayStreams(replay_serial, 0);
    ASSERT_TRUE(c->GetReplayStream(replay_serial, &in));
    int32_t value = 0;
    in->ReadInt32(value);
    EXPECT_EQ(value, 0x01020304);
    ASSERT_TRUE(c->GetRecordStream(replay_serial, &out));
    EXPECT_EQ(read_file(f.dir / (std::string("streams/") + name)), "");  // the record stream starts empty
    in->Release();
    in = nullptr;
    out->Release();
    out = nullptr;
    c->UnregisterKey(0xabcdef);
    EXPECT_FALSE(c->GetReplayStream(replay_serial, &in));
    // A stream directory that is missing: nothing opens.
    EXPECT_EQ(c->OpenRecordStream(serial + 100), serial + 100);
    const std::string missing = f.dir / "missing";
    btkSbSetup moved{ .mode = BTK_SB_RECORD, .disabled = 0, .record_directory = nullptr, .replay_directory = nullptr,
                      .recording_name = "run", .marker_directory = nullptr, .record_content_directory = nullptr,
                      .process_number = 0, .replay_content_directory = nullptr,
                      .replay_source_content_directory = nullptr,
                      .record_stream_directory = missing.c_str(), .replay_stream_directory = nullptr };
    btk_sb_setup(&moved);
    EXPECT_EQ(c->OpenRecordStream(serial + 200), -1);
}

// How a file is noted and what the note leaves in the content store.
TEST(SessionRecorderContent, NotesOfOpenFiles)
{
    RecordingFixture f(BTK_SB_RECORD | BTK_SB_FILE_MARK);
    btkSbController* c = btk_sb_controller();
    ASSERT_NE(c, nullptr);
    const std::string local = f.dir / "noted.txt";
    ASSERT_TRUE(write_file(local, "content"));
    btkString name;
    int32_t split = 0;
    ASSERT_TRUE(c->RegisterPath(&name, &split, local.c_str(), 'f'));

    // Nothing to note.
    EXPECT_TRUE(c->NoteFileStream(nullptr, true, "r", local.c_str(), name.Text(), split));
    EXPECT_TRUE(c->NoteDescriptor(-1, true, O_RDONLY, local.c_str(), name.Text(), split));
    EXPECT_TRUE(c->NoteHandle(PLAT_INVALID_HANDLE_VALUE, true, 0, local.c_str(), name.Text(), split));
    EXPECT_EQ(btk_sb_handle_record(PLAT_INVALID_HANDLE_VALUE), nullptr);

    struct Case {
        const char* how;
        bool for_reading;
        const char* fopen_mode;
        int open_flags;
        uint32_t access;
        uint32_t flags;     // of the record afterwards
        int versions;       // stored versions of the file afterwards
    };
    const Case cases[] = {
        { "stream r", true, "r", 0, 0, 0, 1 },
        { "stream r+", true, "r+", 0, 0, 1, 2 },
        { "descriptor read-only", true, nullptr, O_RDONLY, 0, 0, 3 },
        { "descriptor read-write", true, nullptr, O_RDWR, 0, 1, 4 },
        { "handle generic read", true, nullptr, 0, 0x80000000u, 0, 5 },
        { "handle generic write, written", false, nullptr, 0, 0x40000000u, 1, 5 },
    };
    int fd = open(local.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.how);
        const btkSbFileRecord* record = nullptr;
        if (std::strncmp(k.how, "stream", 6) == 0) {
            FILE* stream = std::fopen(local.c_str(), "r");
            ASSERT_NE(stream, nullptr);
            ASSERT_TRUE(c->NoteFileStream(stream, k.for_reading, k.fopen_mode, local.c_str(), name.Text(), split));
            record = btk_sb_descriptor_record(fileno(stream));
            std::fclose(stream);
        } else if (std::strncmp(k.how, "descriptor", 10) == 0) {
            ASSERT_TRUE(c->NoteDescriptor(fd, k.for_reading, k.open_flags, local.c_str(), name.Text(), split));
            record = btk_sb_descriptor_record(fd);
        } else {
            const PlatHandle handle = plat_handle_make(PlatHandleKind::Descriptor, uintptr_t(fd));
            ASSERT_TRUE(c->NoteHandle(handle, k.for_reading, k.access, local.c_str(), name.Text(), split));
            record = btk_sb_handle_record(handle);
        }
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->flags, k.flags);
        EXPECT_STREQ(record->name.Text(), name.Text());
        EXPECT_STREQ(record->local_path.Text(), local.c_str());
        EXPECT_EQ(record->split, split);
        int stored = 0;
        for (int parent = 0; parent < 8; ++parent)
            for (int identity = 0; identity < 8; ++identity)
                for (int v = 0; v < 8; ++v) {
                    char path[64];
                    std::snprintf(path, sizeof path, "store/%06d/%06d/%03d", parent, identity, v);
                    stored += read_file(f.dir / path) == "content" ? 1 : 0;
                }
        EXPECT_EQ(stored, k.versions);
    }
    close(fd);
    // The written file got a new identity: the content map keeps the old one.
    btk_sb_write_content_map();
    EXPECT_NE(read_file(f.dir / "store/content.map").find("f,1,"), std::string::npos);
    // A name that was never registered fails the note; a root alone is only noted.
    EXPECT_FALSE(c->NoteDescriptor(0, true, O_RDONLY, local.c_str(), "/never/registered", 10));
    EXPECT_TRUE(c->NoteDescriptor(0, true, O_RDONLY, "/", "/", -1));
}

// The window of a replay thread, for the test: a pipe whose bytes are the
// messages.
// An endless window's every message posts the next one (a repaint that asks
// for another) until it is told to stop, so it never runs dry.
struct PipeWindow {
    int ends[2] = { -1, -1 };
    std::atomic<int> dispatched{ 0 };
    std::atomic<bool> recorder_reachable{ false };
    bool endless = false;
    std::atomic<bool> stop{ false };
    ~PipeWindow()
    {
        close(ends[0]);
        close(ends[1]);
    }
};

bool pipe_dispatch_one(void* window)
{
    auto* w = static_cast<PipeWindow*>(window);
    char byte;
    if (read(w->ends[0], &byte, 1) != 1)
        return false;
    // Dispatched messages run outside the recorder, so they are recorded.
    w->recorder_reachable = btk_sb_controller() != nullptr;
    ++w->dispatched;
    if (w->endless && !w->stop && write(w->ends[1], "m", 1) != 1)
        return false;
    return true;
}

bool pipe_has_message(void* window)
{
    return plat_descriptor_has_input(static_cast<PipeWindow*>(window)->ends[0]);
}

int64_t pipe_input(void* window)
{
    return static_cast<PipeWindow*>(window)->ends[0];
}

const btkSbWindowHooks s_pipe_hooks{ pipe_dispatch_one, pipe_has_message, pipe_input };

// What the replayed threads got, in the order they got it.
struct ReplayLog {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> entries;
};

// The order and results of the recording the threads replay.
bool in_recorded_order(const ReplayLog& log)
{
    return log.entries == std::vector<std::string>{ "A10", "B20", "A11", "B21" };
}

// One thread of the two-thread recording replayed inside the recorder, with
// the window (or none) kept for it.
void replay_thread(const std::string& directory, const char* thread, PipeWindow* window, ReplayLog& log)
{
    btk_sb_set_thread(directory.c_str(), directory.c_str(), thread);
    btk_sb_set_thread_window(window);
    btkSbController* controller = btk_sb_controller();
    if (controller == nullptr)
        std::_Exit(51);
    for (int i = 0; i < 2; ++i) {
        btk_sb_thread_guard(1);
        const int32_t result = controller->ReplayWait("SemWait");
        {
            std::lock_guard<std::mutex> hold(log.lock);
            log.entries.push_back(std::string(thread) + std::to_string(result));
            log.changed.notify_all();
        }
        (void)controller->AdvanceSequence();
        btk_sb_thread_guard(0);
    }
}

int replay_with_window(const std::string& directory)
{
    PipeWindow window;
    if (pipe2(window.ends, O_NONBLOCK) != 0)
        return 50;
    btk_sb_set_window_hooks(&s_pipe_hooks);
    ReplayLog log;
    // B owns the window and waits first; it must serve its messages while A
    // has not run yet.
    std::thread b(replay_thread, directory, "B", &window, std::ref(log));
    for (int i = 0; i < 3; ++i) {
        if (write(window.ends[1], "m", 1) != 1)
            return 52;
        for (int spin = 0; window.dispatched.load() != i + 1; ++spin) {
            if (spin > 5000)
                return 53;  // the waiting thread did not serve its window
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::thread a(replay_thread, directory, "A", nullptr, std::ref(log));
    a.join();
    b.join();
    if (!window.recorder_reachable)
        return 54;
    return in_recorded_order(log) ? 0 : 55;
}

TEST(SessionRecorder, AWaitingThreadServesItsWindow)
{
    ScratchDir dir;
    record_in_child(dir);
    replay_in_child(dir, replay_with_window);
}

}  // namespace

#include <sys/resource.h>

namespace {

std::string le32(int32_t value)
{
    const auto v = uint32_t(value);
    const char bytes[4] = { char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff) };
    return std::string(bytes, 4);
}

// One ".events" record as the recorder writes it.
std::string event_record(int32_t number, int32_t delta, const std::string& name, int32_t sequence, int32_t length)
{
    return le32(0) + le32(number) + le32(delta) + le32(int32_t(name.size())) + name + le32(sequence) + le32(length);
}

// How far the largest child process so far grew beyond this process, in KB.
long child_growth_kb()
{
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return children.ru_maxrss - self.ru_maxrss;
}

// A recording handed over from outside may be cut short or damaged: the
// replay stops as a divergence, and what it reserves is bounded by the bytes
// really there, whatever lengths the records claim.
TEST(SessionRecorder, DamagedRecordingsDivergeWithinTheirBytes)
{
    struct Case {
        const char* what;
        std::string events;
        std::string args;
    };
    const std::string good = event_record(0, 1, "SemWait", 0, 4);
    const Case cases[] = {
        { "argument block far longer than the argument log", event_record(0, 1, "SemWait", 0, 0x18000000),
          le32(1) },
        { "negative argument length", event_record(0, 1, "SemWait", 0, -4), le32(1) },
        { "argument log cut short", good, std::string("\x01\0", 2) },
        { "header cut inside its name", good.substr(0, 18), "" },
        { "header without its argument length", good.substr(0, good.size() - 4), le32(1) },
        { "name longer than the log", le32(0) + le32(0) + le32(1) + le32(0x7fffffff) + "SemWait", "" },
        { "number that does not follow", event_record(5, 1, "SemWait", 0, 4), le32(1) },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ScratchDir dir;
        ASSERT_TRUE(write_file(dir / "0.run.events", k.events));
        ASSERT_TRUE(write_file(dir / "0.run.args", k.args));
        EXPECT_EXIT(
            {
                set_up(BTK_SB_REPLAY, dir);
                btk_sb_set_thread(nullptr, dir.path().c_str(), "0");
                btkSbController* controller = btk_sb_controller();
                if (controller == nullptr)
                    std::_Exit(70);
                (void)controller->ReplayWait("SemWait");
                std::_Exit(71);
            },
            testing::ExitedWithCode(EXIT_FAILURE), "diverged");
    }
    EXPECT_LT(child_growth_kb(), 128 * 1024);
}

// At exit the main thread's controller is closed with the thread; a recorded
// step made later (by an exit function) finds the thread detached, rather
// than a new controller that would empty the logs written so far.
TEST(SessionRecorder, NoControllerAfterTheThreadEnds)
{
    ScratchDir dir;
    EXPECT_EXIT(
        {
            set_up(BTK_SB_RECORD, dir);
            btk_sb_set_thread(dir.path().c_str(), nullptr, "0");
            btk_sb_controller()->RecordWait("SemWait", 5);
            std::atexit([] { std::_Exit(btk_sb_controller() == nullptr ? 0 : 60); });
            std::exit(61);
        },
        testing::ExitedWithCode(0), "");
    const std::vector<Event> events = parse_events(read_file(dir / "0.run.events"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "SemWait");
    EXPECT_EQ(read_file(dir / "0.run.args"), le32(5));
}

// A thread serving an endless window still leaves as soon as its turn comes.
int replay_with_busy_window(const std::string& directory)
{
    PipeWindow window;
    window.endless = true;
    if (pipe2(window.ends, O_NONBLOCK) != 0 || write(window.ends[1], "m", 1) != 1)
        return 50;
    btk_sb_set_window_hooks(&s_pipe_hooks);
    ReplayLog log;
    std::thread b(replay_thread, directory, "B", &window, std::ref(log));
    for (int spin = 0; window.dispatched.load() < 10; ++spin) {
        if (spin > 5000)
            return 53;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::thread a(replay_thread, directory, "A", nullptr, std::ref(log));
    bool finished;
    {
        std::unique_lock<std::mutex> hold(log.lock);
        finished = log.changed.wait_for(hold, std::chrono::seconds(20), [&] { return log.entries.size() == 4; });
    }
    window.stop = true;  // lets a thread still serving the window run dry
    a.join();
    b.join();
    if (!finished)
        return 56;
    return in_recorded_order(log) ? 0 : 55;
}

TEST(SessionRecorder, AWaitingThreadLeavesItsBusyWindowWhenItsTurnComes)
{
    ScratchDir dir;
    record_in_child(dir);
    replay_in_child(dir, replay_with_busy_window);
}

// What a per-object record stream holds reaches its file when the module
// ends, even when its key is never unregistered. The module ends in a
// process of its own: what other tests of this process started may hold it
// up to the process's exit (the thread library keeps the base library, which
// keeps the recorder), so it ends at the child's own end when the child held
// the last use, else at the child's exit.
TEST(SessionRecorderContent, PerObjectStreamsAreClosedByTheModuleEnd)
{
    RecordingFixture f;
    EXPECT_EXIT(
        {
            if (btk_sb_init() != E_OK)
                std::exit(2);
            btkSbController* c = btk_sb_controller();
            const int32_t serial = c != nullptr ? c->SerialOf(c->RegisterIntKey(9)) : -1;
            btkOStream* out = nullptr;
            if (serial == -1 || c->OpenRecordStream(serial) != serial || !c->GetRecordStream(serial, &out))
                std::exit(3);
            out->WriteInt32(0x0a0b0c0d);
            out->Release();
            btk_sb_term();
            char name[32];
            std::snprintf(name, sizeof name, "streams/%04x", unsigned(serial));
            if (btk_sb_status() == E_NOT_INITIALIZED && read_file(f.dir / name) != le32(0x0a0b0c0d))
                std::exit(4);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    const std::vector<std::string> streams = entries_of(f.dir / "streams");
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(read_file(f.dir / ("streams/" + streams[0])), le32(0x0a0b0c0d));
}

// A content map the recorder writes reads back whatever the length of its
// lines: a file rewritten 700 times has a history line of some 5000 bytes.
TEST(SessionRecorderContent, LongContentMapLinesReadBack)
{
    RecordingFixture f;
    std::string history;
    for (int i = 0; i < 700; ++i) {
        char identity[16];
        std::snprintf(identity, sizeof identity, ",%06d", i);
        history += identity;
    }
    const std::string map = "702\nd,0,000701=/a\nf,700" + history + ",000700=/a/f\n";
    ASSERT_TRUE(write_file(f.dir / "in.map", map));
    ASSERT_TRUE(btk_sb_read_content_map((f.dir / "in.map").c_str()));
    btk_sb_write_content_map();
    EXPECT_EQ(read_file(f.dir / "store/content.map"), map);
}

}  // namespace

#include <chrono>

#include "platform/plat_thread.h"
#include "zarevud/baselib/threadlibsrc/thrthread.h"

namespace {

// One run on a thread of the thread library: a wait on an empty semaphore
// that times out, a post, and a wait that gets it; the results, the thread's
// name and its OS thread are noted.
struct LibraryRun {
    thrSemaphore* semaphore = thrCreateSemaphore();
    bool results[2] = { true, false };
    std::string name;
    uint32_t os_thread = 0;
    ~LibraryRun() { thrDeleteObject(semaphore); }
};

void library_run(thrThread* thread)
{
    auto* run = reinterpret_cast<LibraryRun*>(thread->Argument());
    run->name = thread->Name();
    run->os_thread = plat_current_thread_id();
    run->results[0] = SemDecrement(run->semaphore, btkTimeValue{ 0, 0 });
    SemIncrement(run->semaphore);
    run->results[1] = SemDecrement(run->semaphore, btkTimeValue{ 0, 0 });
}

template <typename Condition>
bool within_seconds(int seconds, Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Two runs, one after the other, the second on the worker the first parked;
// each must note the recorded results under its library name. 0 when all
// went so, else the step that failed. In replay each semaphore is posted
// once beforehand outside the recorder, so that only the recording makes
// the first wait time out.
int library_runs(bool replay)
{
    if (!thrEnableThreading())
        return 80;
    LibraryRun runs[2];
    for (int i = 0; i < 2; ++i) {
        if (replay) {
            btk_sb_thread_guard(1);
            SemIncrement(runs[i].semaphore);
            btk_sb_thread_guard(0);
        }
        thrCThread* thread = thrCreateCThread();
        thread->SetFunction(library_run);
        thread->SetArgument(reinterpret_cast<uintptr_t>(&runs[i]));
        if (!thrThread::StartDefault(thread, THR_MODE_JOINABLE))
            return 81;
        // A replay that lost its recording would hold the thread for good.
        if (!within_seconds(30, [&] { return thread->State() == THR_STATE_FINISHED; }))
            return 82;
        thrThread::Join(thread);
        thrDeleteObject(thread);
        // The worker parks once its run's end is done (its logs closed).
        if (!within_seconds(30, [] { return thrParkedWorkerCount() == 1; }))
            return 83;
        const std::string name = "0_" + std::to_string(i + 1);
        if (runs[i].name != name)
            return 84;
        if (runs[i].results[0] || !runs[i].results[1])
            return 85;
    }
    return runs[0].os_thread == runs[1].os_thread ? 0 : 86;
}

// Threads of the thread library record under the names the library gives
// them, in the directories it hands them; a worker that runs a second thread
// starts fresh logs for it. Another process replays both runs.
TEST(SessionRecorder, LibraryThreadsRecordAndReplayUnderTheirNames)
{
    ScratchDir dir;
    EXPECT_EXIT(
        {
            set_up(BTK_SB_RECORD, dir);
            std::exit(library_runs(false));
        },
        testing::ExitedWithCode(0), "");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::vector<Event> events =
            parse_events(read_file(dir / ("0_" + std::to_string(i + 1) + ".run.events")));
        ASSERT_EQ(events.size(), 3u);
        const char* names[] = { "SemDecrement", "soft_sync", "SemDecrement" };
        for (int32_t e = 0; e < 3; ++e) {
            EXPECT_EQ(events[size_t(e)].number, e);
            EXPECT_EQ(events[size_t(e)].delta, 1);
            EXPECT_EQ(events[size_t(e)].name, names[e]);
            EXPECT_EQ(events[size_t(e)].sequence, 3 * i + e);
        }
        EXPECT_EQ(read_file(dir / ("0_" + std::to_string(i + 1) + ".run.args")), le32(0) + le32(1));
    }
    // The main thread holds no directories: nothing of it is written.
    EXPECT_EQ(read_file(dir / "0.run.events"), "");
    EXPECT_EXIT(
        {
            set_up(BTK_SB_REPLAY, dir);
            std::exit(library_runs(true));
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// One ".events" record at a level.
std::string leveled_record(int32_t level, int32_t number, const std::string& name, int32_t sequence)
{
    return le32(level) + event_record(number, 1, name, sequence, 4).substr(4);
}

std::string s_replayed;

void note_replayed(const std::string& entry)
{
    s_replayed += s_replayed.empty() ? entry : " " + entry;
}

// Replays the deeper event "Tick" it stands for, outside the recorder.
void replay_tick()
{
    btkSbController* controller = btk_sb_controller();
    if (controller == nullptr)
        std::_Exit(72);
    note_replayed("T" + std::to_string(controller->ReplayWait("Tick")));
    (void)controller->AdvanceSequence();
}

// Leaves the event it stands for where it is.
void skip_tick() {}

// A recorded event deeper than the replaying controller is replayed by the
// function registered under its name: at once when the thread's next step
// reaches it, or, when it falls due before the step the thread waits for,
// while the thread waits.
TEST(SessionRecorder, DeeperEventsReplayThroughNamedCallbacks)
{
    const std::string met_by_next_step = leveled_record(0, 0, "SemWait", 0) + leveled_record(1, 1, "Tick", 1) +
                                         leveled_record(0, 2, "SemWait", 2);
    const std::string met_args = le32(7) + le32(9) + le32(8);
    const std::string due_while_waiting = leveled_record(0, 0, "SemWait", 1) + leveled_record(1, 1, "Tick", 0);
    const std::string due_args = le32(7) + le32(9);
    struct Case {
        const char* what;
        const std::string& events;
        const std::string& args;
        void (*callback)();
        int steps;
        const char* replayed; // null: the replay diverges
    };
    const Case cases[] = {
        { "met by the next step", met_by_next_step, met_args, replay_tick, 2, "S7 T9 S8" },
        { "due while the thread waits", due_while_waiting, due_args, replay_tick, 1, "T9 S7" },
        { "no function for the event", met_by_next_step, met_args, nullptr, 2, nullptr },
        { "met by the next step, not replayed", met_by_next_step, met_args, skip_tick, 2, nullptr },
        { "due while waiting, not replayed", due_while_waiting, due_args, skip_tick, 1, nullptr },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ScratchDir dir;
        ASSERT_TRUE(write_file(dir / "0.run.events", k.events));
        ASSERT_TRUE(write_file(dir / "0.run.args", k.args));
        auto replay = [&] {
            alarm(10); // a thread held for good ends the child
            set_up(BTK_SB_REPLAY, dir);
            btk_sb_set_thread(nullptr, dir.path().c_str(), "0");
            if (k.callback != nullptr)
                btk_sb_set_named_callback("Tick", k.callback);
            btkSbController* controller = btk_sb_controller();
            if (controller == nullptr)
                std::_Exit(70);
            for (int i = 0; i < k.steps; ++i) {
                btk_sb_thread_guard(1);
                note_replayed("S" + std::to_string(controller->ReplayWait("SemWait")));
                (void)controller->AdvanceSequence();
                btk_sb_thread_guard(0);
            }
            if (k.replayed == nullptr)
                std::_Exit(71);
            std::fprintf(stderr, "replayed: %s\n", s_replayed.c_str());
            std::_Exit(s_replayed == k.replayed ? 0 : 73);
        };
        if (k.replayed != nullptr)
            EXPECT_EXIT(replay(), testing::ExitedWithCode(0), "");
        else
            EXPECT_EXIT(replay(), testing::ExitedWithCode(EXIT_FAILURE), "diverged at event \"Tick\"");
    }
}

}  // namespace
