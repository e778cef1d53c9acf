// The session recorder: in record mode each thread writes the results of its
// non-deterministic steps (semaphore waits, selected calls, synchronisation
// points) to its own ".events" and ".args" logs, each step numbered in the
// process-wide sequence; in replay mode each thread is held until the
// sequence reaches its next recorded step and gets the recorded result. One
// controller per thread and module, made on its first use and kept, with the
// thread's guard count, directories, name and window, in the thread's runtime
// data; the thread's end detaches it. The product never switches the
// recorder on (mode 0), so every client calls the real function.
// btk_sb_setup is the switch, called only by tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "platform/plat_handle.h"
#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/baselib/btkstring.h"

class btkIStream;
class btkOStream;
struct btkThreadData;

// Mode word bits.
enum : int32_t {
    BTK_SB_RECORD = 1,
    BTK_SB_REPLAY = 2,
    BTK_SB_FILE_MARK = 4,
};

// The recorder's process-wide settings. Directories are joined with '/'.
struct btkSbSetup {
    int32_t mode;
    int32_t disabled;                   // non-zero: no controller opens
    const char* record_directory;       // copied into threads the thread library starts
    const char* replay_directory;
    const char* recording_name;         // cut at 32 bytes
    const char* marker_directory;       // ".pid" and ".env" markers
    const char* record_content_directory;
    int32_t process_number;             // written to ".pid"
    const char* replay_content_directory;        // where replayed files are put
    const char* replay_source_content_directory; // the store read in replay
    const char* record_stream_directory;         // per-object streams written
    const char* replay_stream_directory;         // per-object streams read
};
// Takes the settings (copies every text) and makes the process-wide tables.
void btk_sb_setup(const btkSbSetup* setup);
// The record and replay directories that the thread library copies into the
// runtime data of every thread it starts (null: none). The texts stay valid
// for the life of the process.
void btk_sb_thread_directories(const char** record_directory, const char** replay_directory);
// Sets the calling thread's directories and name in its runtime data, as
// the thread library does for its threads (the main thread has none unless
// set here); null leaves none, or the name "0".
void btk_sb_set_thread(const char* record_directory, const char* replay_directory, const char* thread_name);

// The function a replay calls for a recorded event of that name that lies
// deeper than the replaying controller (the function replays that event);
// null takes the name out. A deeper event without one is a divergence.
void btk_sb_set_named_callback(const char* name, void (*function)());

// A replay thread that owns a window keeps it responsive while it waits for
// its turn: the UI layer supplies how that window's messages are taken.
struct btkSbWindowHooks {
    // Takes one message of the window and dispatches it; false when none is
    // there.
    bool (*dispatch_one)(void* window);
    // True when a message of the window is there (nothing is taken).
    bool (*has_message)(void* window);
    // The descriptor whose input announces new messages (-1: none).
    int64_t (*input_descriptor)(void* window);
};
// Installs the hooks (null: none; a window is then never served).
void btk_sb_set_window_hooks(const btkSbWindowHooks* hooks);
// The window kept for the calling thread (null: none).
void btk_sb_set_thread_window(void* window);

class thrMutex;
// The recorder's two module mutexes: made by the start-up of global objects
// before the module's start and deleted at exit (null before and after,
// while the process has one thread).
constexpr int32_t BTK_SB_MUTEX_COUNT = 2;
extern thrMutex* btk_sb_mutexes[BTK_SB_MUTEX_COUNT];

// Counted module start and end: 33 before the first start and after the
// last end, 162 while the start runs, then 0.
int32_t btk_sb_init();
void btk_sb_term();
[[nodiscard]] int32_t btk_sb_status();
[[nodiscard]] int32_t btk_sb_mode();

class btkSbController;
// The calling thread's controller, or null (recorder off, inside the
// recorder, detached, or its logs could not be opened).
[[nodiscard]] btkSbController* btk_sb_controller();
// Enter (non-zero) or leave the recorder on the calling thread.
void btk_sb_thread_guard(int enter);
// Runs fn(text, value) or, in replay, answers its recorded result (with its
// recorded errno) under the event name.
int btk_sb_call(const char* name, int (*fn)(const char* text, int value), const char* text, int value);
// A synchronisation point of the calling thread; the event is always named
// "soft_sync", name only appears in the trace line.
void soft_sync(btkSbController* controller, const char* name);
// Closes and deletes the calling thread's controller; the thread gets no
// new one.
void btk_sb_detach();
// Creates the empty marker file <recording name>.env<suffix>.
void btk_sb_touch_marker(const char* suffix);
// Writes "content.map" into the record content store.
void btk_sb_write_content_map();
// Reads a recording's "content.map" (entries, identities, histories) for
// its replay; false when the file cannot be read or is malformed.
bool btk_sb_read_content_map(const char* path);

// A note of an open file: the registered name, the path actually opened and
// where the name's last component starts. Flag bit 0 is the mode's file
// mark when the file is open for writing.
struct btkSbFileRecord {
    uint32_t flags = 0;
    btkString name;
    btkString local_path;
    int32_t split = -1;
};
// The note of a C runtime descriptor or of an OS handle; null when none was
// made.
[[nodiscard]] const btkSbFileRecord* btk_sb_descriptor_record(int descriptor);
[[nodiscard]] const btkSbFileRecord* btk_sb_handle_record(PlatHandle handle);

struct btkSbEventInfo {
    int32_t number;
    char name[33];              // cut at 32 bytes and terminated
    std::stringbuf* args;       // the argument block, or null
};

class btkSbController {
public:
    static btkSbController* Get();

    explicit btkSbController(const btkString& stem);
    btkSbController(const btkSbController&) = delete;
    btkSbController& operator=(const btkSbController&) = delete;
    virtual ~btkSbController();

    // Opens the logs in the directories of the thread whose runtime data is
    // given: 0, or E_ERROR (disabled), E_OPEN_FAILED (replay logs),
    // E_INIT_FAILED (record logs).
    virtual int32_t Open(btkThreadData* data);
    virtual void Close(btkThreadData* data);

    // File content. Names are absolute, canonical paths; split is where the
    // last component starts (-1 for the root alone).
    virtual bool RegisterPath(btkString* full_name, int32_t* split, const char* path, char kind);
    // In replay: where the replayed run reads the file (its recorded version
    // copied there when it changes).
    virtual void ReplayFile(btkString* path_out, const char* name, int32_t split);
    // In record: keeps a numbered copy of the file the run read.
    virtual bool StoreVersion(const char* local_path, const char* name, int32_t split);
    virtual void ReplayNewFile(btkString* path_out, const char* name, int32_t split);
    // In record: the file is being rewritten, so it gets a new identity.
    virtual bool NewVersion(const char* name, int32_t split);

    // Notes of files already opened: the record of the stream, descriptor
    // or handle names the file; a file read keeps a version, a file written
    // gets a new identity. False when that fails.
    virtual bool NoteFileStream(FILE* stream, bool for_reading, const char* fopen_mode, const char* local_path,
                                const char* name, int32_t split);
    virtual bool NoteDescriptor(int descriptor, bool for_reading, int open_flags, const char* local_path,
                                const char* name, int32_t split);
    virtual bool NoteHandle(PlatHandle handle, bool for_reading, uint32_t desired_access, const char* local_path,
                            const char* name, int32_t split);

    // Keys of per-object data: -1 is never registered. Unregistering a key
    // closes its streams.
    virtual int32_t RegisterKey(uint64_t key);
    virtual uint64_t RegisterIntKey(int32_t n);
    virtual int32_t SerialOf(uint64_t key);
    virtual void UnregisterKey(uint64_t key);

    // Per-object streams, named by the serial in "%04x": the record stream
    // in the record stream directory, the replay stream in the replay one.
    // OpenRecordStream answers the serial, or -1 when it cannot open.
    virtual int32_t OpenRecordStream(int32_t serial);
    virtual void OpenReplayStreams(int32_t serial, int32_t other);
    // Release what *stream holds, then hand out the serial's stream with a
    // reference; false when it has none.
    virtual bool GetReplayStream(int32_t serial, btkIStream** stream);
    virtual bool GetRecordStream(int32_t serial, btkOStream** stream);

    int32_t ReplayWait(const char* name);
    void RecordWait(const char* name, int32_t result);
    int32_t ReplayCall(const char* name, int32_t argument, void* buffer, int32_t length);
    void RecordCall(const char* name, int32_t argument, void* buffer, int32_t length, int32_t result);
    // The process-wide sequence number of this step; wakes the replay
    // thread whose turn comes next.
    int32_t AdvanceSequence();

    // Used by the C surface.
    int32_t NewEvent(const char* name, std::stringbuf** args);
    void WritePendingEvents(int32_t up_to);
    bool ReplayExpect(const char* name, int32_t* sequence);
    void ConsumeArgs(std::stringbuf** args);
    void PrepareNext();
    bool WaitForTurn(int32_t sequence, bool block);

    struct Impl;    // the controller's state, private to the recorder
    struct Files;   // the thread's file-access and replay lists

    // The thread's ".faccess": written when the controller closes in record,
    // read when it opens in replay.
    void WriteAccessLists(const std::string& path);
    void LoadReplayLists(const std::string& path);

private:
    Impl* m;
    Files* m_files;
};
