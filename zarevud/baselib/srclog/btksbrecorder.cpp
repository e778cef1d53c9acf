// This module implements the session recorder's module, its per-thread
// controllers, the event and argument logs and the replay sequencing.
#include "zarevud/baselib/srclog/btksbrecorder.h"

#include <cerrno>
#include <chrono>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/plat_lasterror.h"
#include "platform/plat_sync.h"
#include "platform/plat_thread.h"
#include "platform/plat_waitset.h"
#include "zarevud/baselib/btkcountedstart.h"
#include "zarevud/baselib/srcsys/btkosfacade.h"
#include "zarevud/baselib/srclog/internal/sbstate.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/btk_thread_data.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

constexpr size_t NAME_BYTES = 32;

}  // namespace

btkSbSettings s_sb_settings;
thrMutex* btk_sb_mutexes[BTK_SB_MUTEX_COUNT] = {};

namespace {

btkSbSettings& s_settings = s_sb_settings;
btkCountedStart s_module;

// The process-wide sequence and the replay threads waiting for their turn.
// A thread waits on its own manual-reset event, which a window's message
// wait can watch beside the window's input.
struct WaitingNode {
    WaitingNode* next;
    int32_t sequence;
    int64_t event;
};
struct Sequencer {
    std::mutex lock;
    int32_t counter = 0;
    WaitingNode* waiting = nullptr;
};
Sequencer s_sequencer;

// How a waiting thread serves its window; set by the UI layer.
std::atomic<const btkSbWindowHooks*> s_window_hooks{ nullptr };

// The functions a replay calls for recorded events deeper than its
// controller, by event name.
std::mutex s_callbacks_lock;
std::map<std::string, void (*)()> s_named_callbacks;

void (*named_callback(const std::string& name))()
{
    std::lock_guard<std::mutex> hold(s_callbacks_lock);
    const auto found = s_named_callbacks.find(name);
    return found != s_named_callbacks.end() ? found->second : nullptr;
}

// Takes node off the thread's pending-callback list, when it is there.
void unlink_callback(btkThreadData* data, btkThreadCallbackNode* node)
{
    if (data == nullptr)
        return;
    for (btkThreadCallbackNode** link = &data->sb_callbacks; *link != nullptr; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            node->next = nullptr;
            return;
        }
    }
}

// The directories the thread library copies into the threads it starts.
std::atomic<const char*> s_thread_record_directory{ nullptr };
std::atomic<const char*> s_thread_replay_directory{ nullptr };

// A text that threads may keep a pointer to: kept, once per distinct text,
// for the life of the process (never freed, so exit functions and threads
// still running at exit can use it).
const char* kept_text(const char* text)
{
    static std::mutex lock;
    static auto& texts = *new std::set<std::string>;
    std::lock_guard<std::mutex> hold(lock);
    return texts.insert(text).first->c_str();
}

const char* kept_directory(const std::string& directory)
{
    return directory.empty() ? nullptr : kept_text(directory.c_str());
}

// The thread's slot for this module in its runtime data, or null when it
// has none yet.
btkThreadModuleData* slot_of(btkThreadData* data)
{
    btkLibsCtx* ctx = btk_get_libs_ctx();
    if (data == nullptr || ctx == nullptr || ctx->slot_index < 0 || ctx->slot_index >= data->slot_count)
        return nullptr;
    return data->slots[ctx->slot_index];
}

btkSbController* controller_of(const btkThreadModuleData* slot)
{
    return slot != nullptr ? static_cast<btkSbController*>(slot->sb_controller) : nullptr;
}

// Closes and deletes the controller of the thread whose runtime data is
// given and marks its slot detached; nothing when it has none.
void detach(btkThreadData* data);

// The end of a thread that runs exit functions (the main thread at exit)
// comes before those functions: the thread's end-of-thread callbacks run
// only after the exit functions registered later. The thread whose
// controller is open is detached when its thread-local objects go, so that a
// recorded step made by such a function finds the thread detached rather
// than opening its logs afresh. A detach by the runtime's callbacks on the
// thread disarms it.
struct ThreadEnd {
    btkThreadData* data = nullptr;
    ~ThreadEnd()
    {
        if (data != nullptr)
            detach(data);
    }
};
thread_local ThreadEnd t_end;

// End-of-thread callback; data is the thread's runtime data.
void detach_at_thread_end(void* data)
{
    detach(static_cast<btkThreadData*>(data));
}

btkBinarySerializer* serializer()
{
    return btkBinarySerializer::Instance();
}

}  // namespace

std::string btk_sb_join(const std::string& directory, const std::string& name)
{
    if (directory.empty() || directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

void btk_sb_diverge(const char* event)
{
    std::fprintf(stderr, "session replay diverged at event \"%s\"\n", event != nullptr ? event : "");
    std::fflush(nullptr);
    _exit(EXIT_FAILURE);
}

namespace {

auto& join = btk_sb_join;
auto& diverge = btk_sb_diverge;

bool read_whole_file(const std::string& path, std::string& out)
{
    FILE* file = btk_fopen_unhooked(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        out.append(chunk, got);
    btk_fclose_unhooked(file);
    return true;
}

void write_int(std::stringbuf& buffer, int32_t value)
{
    (void)serializer()->WriteInt32(value, &buffer);
}

struct SavedErrors {
    int error_number = errno;
    uint32_t last_error = plat_get_last_error();
    void restore() const
    {
        errno = error_number;
        plat_set_last_error(last_error);
    }
};

}  // namespace

struct btkSbController::Impl {
    btkString stem;
    btkThreadData* data = nullptr; // the runtime data of the controller's thread, from Open
    std::string record_base; // directory and stem of the record logs, empty when none
    // Record side.
    int32_t next_number = 0;
    int32_t last_written = -1;
    FILE* record_events = nullptr;
    FILE* record_args = nullptr;
    // Replay side: the recorded logs, read through.
    std::stringbuf replay_events;
    std::stringbuf replay_args;
    bool replay_open = false;
    bool header_held = false;
    int32_t last_replayed = -1;
    int32_t next_delta = 1;
    int32_t next_sequence = 0;
    int32_t next_level = 0;
    btkString next_name;
    int32_t level = 0;
    int64_t turn = plat_wait_event_create(true, false);
    WaitingNode node{};
    // The replay callback of the next recorded event when it lies deeper
    // than this controller; on the thread's pending-callback list while armed.
    btkThreadCallbackNode callback{};
    std::vector<btkSbEventInfo*> free_events;
    std::vector<btkSbEventInfo*> pending;

    bool read_int(std::stringbuf& buffer, int32_t& value)
    {
        return serializer()->ReadInt32(value, &buffer) == BTK_SER_OK;
    }
};

// ---- Set-up and module -------------------------------------------------------------------

void btk_sb_setup(const btkSbSetup* setup)
{
    s_settings.mode = setup->mode;
    s_settings.disabled = setup->disabled;
    s_settings.record_directory = setup->record_directory ? setup->record_directory : "";
    s_settings.replay_directory = setup->replay_directory ? setup->replay_directory : "";
    s_thread_record_directory.store(kept_directory(s_settings.record_directory));
    s_thread_replay_directory.store(kept_directory(s_settings.replay_directory));
    // A name of 32 bytes or more is cut there and terminated.
    std::string name = setup->recording_name ? setup->recording_name : "";
    if (name.size() > NAME_BYTES)
        name.resize(NAME_BYTES);
    s_settings.recording_name = name.c_str();
    s_settings.marker_directory = setup->marker_directory ? setup->marker_directory : "";
    s_settings.record_content_directory = setup->record_content_directory ? setup->record_content_directory : "";
    s_settings.process_number = setup->process_number;
    s_settings.replay_content_directory = setup->replay_content_directory ? setup->replay_content_directory : "";
    s_settings.replay_source_content_directory =
        setup->replay_source_content_directory ? setup->replay_source_content_directory : "";
    s_settings.record_stream_directory = setup->record_stream_directory ? setup->record_stream_directory : "";
    s_settings.replay_stream_directory = setup->replay_stream_directory ? setup->replay_stream_directory : "";
    btk_sb_setup_keys();
}

void btk_sb_set_named_callback(const char* name, void (*function)())
{
    std::lock_guard<std::mutex> hold(s_callbacks_lock);
    if (function != nullptr)
        s_named_callbacks[name] = function;
    else
        s_named_callbacks.erase(name);
}

void btk_sb_set_window_hooks(const btkSbWindowHooks* hooks)
{
    s_window_hooks.store(hooks);
}

void btk_sb_set_thread_window(void* window)
{
    if (btkThreadData* data = btk_thread_data())
        data->window = window;
}

void btk_sb_thread_directories(const char** record_directory, const char** replay_directory)
{
    *record_directory = s_thread_record_directory.load(std::memory_order_acquire);
    *replay_directory = s_thread_replay_directory.load(std::memory_order_acquire);
}

void btk_sb_set_thread(const char* record_directory, const char* replay_directory, const char* thread_name)
{
    btkThreadData* data = btk_thread_data();
    if (data == nullptr)
        return;
    data->sb_record_directory = record_directory != nullptr ? kept_text(record_directory) : nullptr;
    data->sb_replay_directory = replay_directory != nullptr ? kept_text(replay_directory) : nullptr;
    data->thread_name = thread_name != nullptr ? kept_text(thread_name) : "0";
}

namespace {

int32_t module_start()
{
    (void)btk_rtl_init();
    // QOR_SANDBOX "true" is turned "false" only for the program named in
    // the root context, and no program is named: the variable is left as it is.
    const char* sandbox = btk_getenv("QOR_SANDBOX");
    const char* program = "";
    if (sandbox != nullptr && strcasecmp(sandbox, "true") == 0 && std::strcmp(program, "vorm") == 0)
        btk_putenv("QOR_SANDBOX=false");
    btkProcessOps = btkProcessOps_Defaults;
    return E_OK;
}

void module_end()
{
    if (s_settings.mode != 0) {
        btk_sb_detach();
        btk_sb_close_streams();
        btk_sb_write_content_map();
        const std::string pid_path = join(s_settings.marker_directory, std::string(s_settings.recording_name.Text()) + ".pid");
        if (FILE* file = btk_fopen_unhooked(pid_path.c_str(), "w")) {
            std::fprintf(file, "%d", s_settings.process_number);
            btk_fclose_unhooked(file);
        }
        btk_sb_touch_marker("_on_exit");
    }
    btk_rtl_term();
}

}  // namespace

int32_t btk_sb_init()
{
    return btkCountedStart_Acquire(s_module, module_start);
}

void btk_sb_term()
{
    btkCountedStart_Release(s_module, module_end);
}

int32_t btk_sb_status()
{
    return btkCountedStart_Status(s_module);
}

int32_t btk_sb_mode()
{
    return s_settings.mode;
}

btkSbController* btk_sb_controller()
{
    return btkSbController::Get();
}

void btk_sb_thread_guard(int enter)
{
    // Off, no thread ever enters the recorder: nothing to count.
    if (s_settings.mode == 0)
        return;
    if (btkThreadData* data = btk_thread_data())
        data->sb_guard += enter != 0 ? 1 : -1;
}

namespace {

void detach(btkThreadData* data)
{
    if (t_end.data == data)
        t_end.data = nullptr;
    btkThreadModuleData* slot = slot_of(data);
    btkSbController* controller = controller_of(slot);
    if (controller == nullptr)
        return;
    controller->Close(data);
    delete controller;
    slot->sb_controller = nullptr;
    slot->sb_detached = 1;
}

}  // namespace

void btk_sb_detach()
{
    if (s_settings.mode != 0)
        detach(btk_thread_data());
}

void btk_sb_touch_marker(const char* suffix)
{
    const std::string path =
        join(s_settings.marker_directory, std::string(s_settings.recording_name.Text()) + ".env" + suffix);
    if (FILE* file = btk_fopen_unhooked(path.c_str(), "w"))
        btk_fclose_unhooked(file);
}

// ---- Controller ----------------------------------------------------------------------------

btkSbController* btkSbController::Get()
{
    // Off: no per-thread work at all.
    if (s_settings.mode == 0)
        return nullptr;
    btkThreadData* data = btk_thread_data();
    if (data == nullptr || data->sb_guard > 0)
        return nullptr;
    btkThreadModuleData* slot = btk_thread_module_data_of(data);
    if (slot == nullptr || slot->sb_detached != 0)
        return nullptr;
    ++data->sb_guard;
    if (slot->sb_controller == nullptr) {
        const char* thread_name = data->thread_name != nullptr ? data->thread_name : "0";
        btkString stem = (std::string(thread_name) + "." + s_settings.recording_name.Text()).c_str();
        auto* controller = new btkSbController(stem);
        // The thread's end (the end of its run, for a thread of the thread
        // library) detaches it; at exit the runtime runs the callbacks of
        // threads still there. A controller that no end would detach is not
        // kept: the next Get tries again.
        int32_t registered = -1;
        if (controller->Open(data) == 0) {
            registered = btk_thread_atexit(reinterpret_cast<const void*>(&btk_module_exit_stub),
                                           detach_at_thread_end, data, 1);
            if (registered < 0)
                controller->Close(data);
        }
        if (registered == 1)
            std::atexit(btk_module_exit_stub);
        if (registered < 0) {
            delete controller;
        } else {
            slot->sb_controller = controller;
            t_end.data = data;
        }
    }
    --data->sb_guard;
    return controller_of(slot);
}

btkSbController::btkSbController(const btkString& stem) : m(new Impl), m_files(btk_sb_new_files())
{
    m->stem = stem;
}

btkSbController::~btkSbController()
{
    if (m->record_events != nullptr)
        btk_fclose_unhooked(m->record_events);
    if (m->record_args != nullptr)
        btk_fclose_unhooked(m->record_args);
    for (btkSbEventInfo* event : m->free_events) {
        delete event->args;
        delete event;
    }
    for (btkSbEventInfo* event : m->pending) {
        delete event->args;
        delete event;
    }
    plat_wait_handle_close(m->turn);
    delete m;
    btk_sb_delete_files(m_files);
}

int32_t btkSbController::Open(btkThreadData* data)
{
    if (s_settings.disabled != 0)
        return E_ERROR;
    m->data = data;
    ++data->sb_guard;
    int32_t rc = E_OK;
    if ((s_settings.mode & BTK_SB_REPLAY) != 0 && data->sb_replay_directory != nullptr) {
        const std::string base = join(data->sb_replay_directory, m->stem.Text());
        std::string events;
        std::string args;
        if (!read_whole_file(base + ".events", events) || !read_whole_file(base + ".args", args)) {
            rc = E_OPEN_FAILED;
        } else {
            m->replay_events.str(events);
            m->replay_args.str(args);
            m->replay_open = true;
            LoadReplayLists(base + ".faccess");
        }
    }
    if (rc == E_OK && (s_settings.mode & BTK_SB_RECORD) != 0 && data->sb_record_directory != nullptr) {
        m->record_base = join(data->sb_record_directory, m->stem.Text());
        m->record_events = btk_fopen_unhooked((m->record_base + ".events").c_str(), "wb");
        m->record_args = btk_fopen_unhooked((m->record_base + ".args").c_str(), "wb");
        if (m->record_events == nullptr || m->record_args == nullptr)
            rc = E_INIT_FAILED;
    }
    --data->sb_guard;
    return rc;
}

void btkSbController::Close(btkThreadData* data)
{
    ++data->sb_guard;
    unlink_callback(data, &m->callback);
    m->replay_open = false;
    if (m->record_events != nullptr) {
        WriteAccessLists(m->record_base + ".faccess");
        btk_fclose_unhooked(m->record_events);
        m->record_events = nullptr;
    }
    if (m->record_args != nullptr) {
        btk_fclose_unhooked(m->record_args);
        m->record_args = nullptr;
    }
    --data->sb_guard;
}

int32_t btkSbController::AdvanceSequence()
{
    std::lock_guard<std::mutex> hold(s_sequencer.lock);
    const int32_t n = s_sequencer.counter++;
    if ((s_settings.mode & BTK_SB_REPLAY) != 0) {
        for (WaitingNode** link = &s_sequencer.waiting; *link != nullptr; link = &(*link)->next) {
            if ((*link)->sequence == s_sequencer.counter) {
                WaitingNode* node = *link;
                *link = node->next;
                (void)plat_wait_event_set(node->event);
                break;
            }
        }
    }
    return n;
}

int32_t btkSbController::NewEvent(const char* name, std::stringbuf** args)
{
    const int32_t n = m->next_number++;
    btkSbEventInfo* event;
    if (!m->free_events.empty()) {
        event = m->free_events.back();
        m->free_events.pop_back();
    } else {
        event = new btkSbEventInfo{ 0, {}, nullptr };
    }
    event->number = n;
    delete event->args;
    event->args = nullptr;
    if (args != nullptr) {
        event->args = new std::stringbuf(std::ios::in | std::ios::out | std::ios::binary);
        *args = event->args;
    }
    std::strncpy(event->name, name, NAME_BYTES);
    event->name[NAME_BYTES] = 0;
    m->pending.push_back(event);
    return n;
}

void btkSbController::WritePendingEvents(int32_t up_to)
{
    size_t done = 0;
    for (; done < m->pending.size() && m->pending[done]->number <= up_to; ++done) {
        btkSbEventInfo* event = m->pending[done];
        std::stringbuf header(std::ios::out | std::ios::binary);
        write_int(header, m->level);
        write_int(header, event->number);
        write_int(header, event->number - m->last_written);
        (void)serializer()->WriteString(event->name, &header);
        write_int(header, AdvanceSequence());
        const std::string block = event->args != nullptr ? event->args->str() : std::string();
        write_int(header, int32_t(block.size()));
        if (m->record_events != nullptr) {
            const std::string bytes = header.str();
            std::fwrite(bytes.data(), 1, bytes.size(), m->record_events);
            std::fflush(m->record_events);
        }
        if (!block.empty() && m->record_args != nullptr) {
            std::fwrite(block.data(), 1, block.size(), m->record_args);
            std::fflush(m->record_args);
        }
        m->last_written = event->number;
        delete event->args;
        event->args = nullptr;
        m->free_events.push_back(event);
    }
    m->pending.erase(m->pending.begin(), m->pending.begin() + std::ptrdiff_t(done));
}

namespace {

// Reads the next event's header into the controller's replay state; false
// at the end of the recording.
bool read_event_header(btkSbController::Impl* m, int32_t* level)
{
    if (m->header_held)
        return true;
    if (!m->replay_open || m->replay_events.in_avail() <= 0)
        return false;
    int32_t number = 0;
    btkString name;
    if (!m->read_int(m->replay_events, *level) || !m->read_int(m->replay_events, number)
        || !m->read_int(m->replay_events, m->next_delta)
        || serializer()->ReadString(name, &m->replay_events, 0) != BTK_SER_OK
        || !m->read_int(m->replay_events, m->next_sequence))
        diverge(m->next_name.Text());
    m->next_name = name.Text() != nullptr ? name : btkString("");
    if (number != m->last_replayed + m->next_delta)
        diverge(m->next_name.Text());
    m->next_level = *level;
    m->header_held = true;
    return true;
}

// The named callback of the held header, or a divergence.
void (*held_callback(btkSbController::Impl* m))()
{
    void (*function)() = named_callback(m->next_name.Text());
    if (function == nullptr)
        diverge(m->next_name.Text());
    return function;
}

// Runs a replay callback outside the recorder (what it does is replayed as
// usual). It must replay the deeper event it stands for: one that leaves
// the replay where it was would be called again for ever, so that is a
// divergence.
void run_callback(btkSbController::Impl* m, void (*function)())
{
    const int32_t before = m->last_replayed;
    const int32_t guard = m->data != nullptr ? m->data->sb_guard : 0;
    if (m->data != nullptr)
        m->data->sb_guard = 0;
    function();
    if (m->data != nullptr)
        m->data->sb_guard = guard;
    if (m->last_replayed == before)
        diverge(m->next_name.Text());
}

}  // namespace

bool btkSbController::ReplayExpect(const char* name, int32_t* sequence)
{
    for (;;) {
        int32_t level = 0;
        if (m->header_held && m->level < m->next_level) {
            // The deeper event is replayed here and now, not when it falls due.
            unlink_callback(m->data, &m->callback);
        } else if (!read_event_header(m, &level)) {
            m->next_name = "";
            break;
        }
        if (m->next_level == m->level || std::strcmp(m->next_name.Text(), name) == 0)
            break;
        run_callback(m, held_callback(m));
    }
    if (sequence != nullptr)
        *sequence = m->next_sequence;
    const char* next = m->next_name.Text() != nullptr ? m->next_name.Text() : "";
    if (std::strcmp(next, name) == 0)
        return true;
    if (next[0] != 0)
        return false;
    // The thread's recording is exhausted: it is held for good.
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(10));
}

void btkSbController::ConsumeArgs(std::stringbuf** args)
{
    if (args != nullptr) {
        delete *args;
        *args = nullptr;
    }
    int32_t length = 0;
    // The recorded length is believed only as far as the argument log
    // really holds the bytes.
    if (!m->read_int(m->replay_events, length) || length < 0 || length > m->replay_args.in_avail())
        diverge(m->next_name.Text());
    if (length > 0) {
        std::string block(size_t(length), '\0');
        if (m->replay_args.sgetn(block.data(), length) != length)
            diverge(m->next_name.Text());
        if (args != nullptr)
            *args = new std::stringbuf(block, std::ios::in | std::ios::binary);
    }
    m->last_replayed += m->next_delta;
    m->header_held = false;
}

void btkSbController::PrepareNext()
{
    int32_t level = 0;
    if (!read_event_header(m, &level)) {
        m->next_level = 0;
        return;
    }
    // A deeper next event is armed: its callback runs when its turn comes
    // while the thread waits for a later one of its own.
    if (m->level < m->next_level && m->data != nullptr) {
        unlink_callback(m->data, &m->callback);
        m->callback = btkThreadCallbackNode{ m->data->sb_callbacks, m->next_sequence, held_callback(m) };
        m->data->sb_callbacks = &m->callback;
    }
}

namespace {

bool event_signalled(int64_t event)
{
    return plat_wait_handles(&event, 1, 0, -1) == PLAT_WAIT_OBJECT_0;
}

// Whether the turn has come; when it has, the thread's node leaves the
// waiting list if it is still there.
bool turn_has_come(int32_t sequence, WaitingNode* node)
{
    std::lock_guard<std::mutex> hold(s_sequencer.lock);
    if (s_sequencer.counter != sequence)
        return false;
    for (WaitingNode** link = &s_sequencer.waiting; *link != nullptr; link = &(*link)->next)
        if (*link == node) {
            *link = node->next;
            break;
        }
    return true;
}

// Dispatches the window's messages until the turn comes: each message is
// dispatched at once, and between messages the thread waits for its event
// or for the window's input.
void serve_window_until_turn(const btkSbWindowHooks* hooks, void* window, int32_t sequence, int64_t event,
                             WaitingNode* node)
{
    const int64_t input = hooks->input_descriptor != nullptr ? hooks->input_descriptor(window) : -1;
    for (;;) {
        // After each message: the turn has come when the event was
        // signalled or the counter has reached it meanwhile.
        while (hooks->dispatch_one(window)) {
            if (event_signalled(event) || turn_has_come(sequence, node))
                return;
        }
        // No message left: wait for the event or for input; input that is
        // not the window's is waited past.
        for (;;) {
            const uint32_t woken = plat_wait_handles(&event, 1, PLAT_INFINITE, input);
            if (woken != PLAT_WAIT_OBJECT_0 + 1)
                return;
            if (hooks->has_message(window))
                break;
        }
    }
}

}  // namespace

bool btkSbController::WaitForTurn(int32_t sequence, bool block)
{
    // Callbacks of the thread that fall due before this step run first, the
    // earliest first.
    while (m->data != nullptr && m->data->sb_callbacks != nullptr) {
        btkThreadCallbackNode* due = m->data->sb_callbacks;
        for (btkThreadCallbackNode* node = due->next; node != nullptr; node = node->next)
            if (node->sequence < due->sequence)
                due = node;
        if (due->sequence >= sequence)
            break;
        void (*function)() = due->function;
        // Its own replay would take it off the list; it leaves first, so
        // that it cannot run twice.
        unlink_callback(m->data, due);
        if (due == &m->callback) {
            run_callback(m, function);
        } else {
            const int32_t guard = m->data->sb_guard;
            m->data->sb_guard = 0;
            function();
            m->data->sb_guard = guard;
        }
    }
    bool ours;
    {
        std::lock_guard<std::mutex> hold(s_sequencer.lock);
        ours = s_sequencer.counter == sequence;
        if (!ours && block) {
            m->node = WaitingNode{ s_sequencer.waiting, sequence, m->turn };
            s_sequencer.waiting = &m->node;
        }
    }
    if (!ours && block) {
        btkThreadData* data = btk_thread_data();
        const btkSbWindowHooks* hooks = s_window_hooks.load();
        if (data != nullptr && data->window != nullptr && hooks != nullptr && m->level < 1) {
            if (!event_signalled(m->turn)) {
                const int32_t guard = data->sb_guard;
                data->sb_guard = 0;
                serve_window_until_turn(hooks, data->window, sequence, m->turn, &m->node);
                data->sb_guard = guard;
            }
        } else {
            (void)plat_wait_handles(&m->turn, 1, 0x7fffffff, -1);
        }
        (void)plat_wait_event_reset(m->turn);
    }
    return ours || block;
}

namespace {

// Reads the recorded argument block's int32 or diverges.
int32_t take_int(btkSbController::Impl* m, std::stringbuf* args)
{
    int32_t value = 0;
    if (args == nullptr || !m->read_int(*args, value))
        diverge(m->next_name.Text());
    return value;
}

}  // namespace

int32_t btkSbController::ReplayWait(const char* name)
{
    int32_t sequence = 0;
    if (!ReplayExpect(name, &sequence))
        diverge(m->next_name.Text());
    std::stringbuf* args = nullptr;
    ConsumeArgs(&args);
    PrepareNext();
    WaitForTurn(sequence, true);
    const int32_t result = take_int(m, args);
    delete args;
    return result;
}

void btkSbController::RecordWait(const char* name, int32_t result)
{
    std::stringbuf* args = nullptr;
    const int32_t n = NewEvent(name, &args);
    write_int(*args, result);
    WritePendingEvents(n);
}

void btkSbController::RecordCall(const char* name, int32_t argument, void* buffer, int32_t length, int32_t result)
{
    const SavedErrors saved;
    std::stringbuf* args = nullptr;
    const int32_t n = NewEvent(name, &args);
    write_int(*args, argument);
    if (buffer != nullptr) {
        (void)serializer()->WriteByte('t', args);
        write_int(*args, length);
        if (length > 0)
            (void)serializer()->WriteBytes(buffer, length, args);
    } else {
        (void)serializer()->WriteByte('f', args);
        write_int(*args, 0);
    }
    write_int(*args, result);
    write_int(*args, saved.error_number);
    write_int(*args, int32_t(saved.last_error));
    WritePendingEvents(n);
    saved.restore();
}

int32_t btkSbController::ReplayCall(const char* name, int32_t argument, void* buffer, int32_t length)
{
    int32_t sequence = 0;
    if (!ReplayExpect(name, &sequence))
        diverge(m->next_name.Text());
    std::stringbuf* args = nullptr;
    ConsumeArgs(&args);
    PrepareNext();
    WaitForTurn(sequence, true);
    if (take_int(m, args) != argument)
        diverge(name);
    uint8_t tag = 0;
    if (args == nullptr || serializer()->ReadByte(tag, args) != BTK_SER_OK)
        diverge(name);
    const int32_t recorded_length = take_int(m, args);
    if (tag == 't') {
        if (buffer == nullptr || (recorded_length != length && length != -1))
            diverge(name);
        if (recorded_length > 0 && serializer()->ReadBytes(buffer, recorded_length, args) != recorded_length)
            diverge(name);
    } else if (tag != 'f' || buffer != nullptr) {
        diverge(name);
    }
    const int32_t result = take_int(m, args);
    const int32_t error_number = take_int(m, args);
    const int32_t last_error = take_int(m, args);
    delete args;
    errno = error_number;
    plat_set_last_error(uint32_t(last_error));
    return result;
}

// ---- Recorded call sites -------------------------------------------------------------------

void soft_sync(btkSbController* controller, const char* name)
{
    btk_sb_thread_guard(1);
    std::fprintf(stderr, "%u: soft_sync: %s\n", plat_current_thread_id(), name != nullptr ? name : "");
    if ((s_settings.mode & BTK_SB_REPLAY) != 0) {
        int32_t sequence = 0;
        if (!controller->ReplayExpect("soft_sync", &sequence))
            diverge("soft_sync");
        controller->ConsumeArgs(nullptr);
        controller->PrepareNext();
        controller->WaitForTurn(sequence, true);
    }
    if ((s_settings.mode & BTK_SB_RECORD) != 0) {
        const int32_t n = controller->NewEvent("soft_sync", nullptr);
        controller->WritePendingEvents(n);
    } else {
        (void)controller->AdvanceSequence();
    }
    btk_sb_thread_guard(0);
}

int btk_sb_call(const char* name, int (*fn)(const char* text, int value), const char* text, int value)
{
    btkSbController* controller = btkSbController::Get();
    if (controller == nullptr)
        return fn(text, value);
    btk_sb_thread_guard(1);
    std::fprintf(stderr, "%u: %s(%s, %d)\n", plat_current_thread_id(), name, text != nullptr ? text : "", value);
    int result;
    if ((s_settings.mode & BTK_SB_REPLAY) != 0) {
        int32_t sequence = 0;
        if (!controller->ReplayExpect(name, &sequence))
            diverge(name);
        std::stringbuf* args = nullptr;
        controller->ConsumeArgs(&args);
        controller->PrepareNext();
        controller->WaitForTurn(sequence, true);
        btkString recorded;
        int32_t fields[4] = {};
        if (args == nullptr || serializer()->ReadString(recorded, args, 0) != BTK_SER_OK)
            diverge(name);
        for (int32_t& field : fields)
            if (serializer()->ReadInt32(field, args) != BTK_SER_OK)
                diverge(name);
        delete args;
        if (std::strcmp(recorded.Text() != nullptr ? recorded.Text() : "", text != nullptr ? text : "") != 0
            || fields[0] != value)
            diverge(name);
        result = fields[1];
        errno = fields[2];
        plat_set_last_error(uint32_t(fields[3]));
    } else {
        result = fn(text, value);
    }
    if ((s_settings.mode & BTK_SB_RECORD) != 0) {
        const SavedErrors saved;
        std::stringbuf* args = nullptr;
        const int32_t n = controller->NewEvent(name, &args);
        (void)serializer()->WriteString(text != nullptr ? text : "", args);
        write_int(*args, value);
        write_int(*args, result);
        write_int(*args, saved.error_number);
        write_int(*args, int32_t(saved.last_error));
        controller->WritePendingEvents(n);
        saved.restore();
    } else {
        (void)controller->AdvanceSequence();
    }
    btk_sb_thread_guard(0);
    return result;
}
