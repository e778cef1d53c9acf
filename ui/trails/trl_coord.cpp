// This module implements the trail coordinator: the two read-ahead slots
// of the input, the tag table with its waits and time-out, the
// out-of-sequence step, and the output writers of texts, comments and
// "~ Sync" lines.
#include "ui/trails/trl_coord.h"

#include <cstring>
#include <string>
#include <vector>

#include "coretools/files/dka_io.h"
#include "coretools/files/dka_name.h"
#include "coretools/paths/qor_filenames.h"
#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_time.h"
#include "coretools/services/qor_registry.h"
#include "platform/plat_sync.h"
#include "platform/plat_thread.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/trails/trl_variables.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/memmgr.h"

namespace uitrl {

namespace {

constexpr int32_t kReadPlaces = 260;
constexpr int32_t kSyncScan = 4096;
constexpr int32_t kSyncTimeout = 60;
constexpr int32_t kSyncLineLimit = 260;
constexpr int32_t kCommentPiece = 258;

constexpr ui_hidden_name TIMEOUT_SETTING = ui_hide_name("UI_TRAIL_TAG_TIMEOUT");
constexpr ui_hidden_name TRACE_SETTING = ui_hide_name("UI_TRAIL_TAG_TRACE");
constexpr ui_hidden_name TIMING_SETTING = ui_hide_name("UI_TRAIL_TIMING");
constexpr ui_hidden_name RESTOP_SETTING = ui_hide_name("UI_TRAIL_OOS_RESTOP");

struct tag_waiter {
    PlatThread* thread;
    PlatEvent* event;
    int32_t index;
    uint32_t milliseconds;
};

struct tag_entry {
    std::string name;
    int32_t state = TC_TAG_NOT_READY;
    int32_t value = -1;
    int32_t flags = 0;
    int32_t timeout = -1;
    int32_t active_waits = 0;
    int32_t pending_references = 0;
    tag_waiter* waiter = nullptr;
};

struct record_slot {
    char* text = nullptr;
    int32_t line = -1;
    int32_t sync_line = -1;
    std::vector<int64_t> tags;
};

enum class line_ending { unknown, plain, with_cr };

// A registered out-of-sequence interceptor or continue query.
struct oos_entry {
    TcOosFn* function;
    intptr_t data1;
    intptr_t data2;
};
enum : int32_t { kEventIntercept = 0, kEventContinue = 1 };

struct coordinator {
    // Input.
    dka* input = nullptr;
    std::string input_name;
    int input_open = 0;
    int32_t physical_lines = 0;
    int32_t line_number = 0;
    line_ending ending = line_ending::unknown;
    record_slot slots[2];
    int current = 0;
    int skip_read_ahead = 0;
    int wait_printed = 0;
    // Output.
    dka* output = nullptr;
    std::string output_name;
    int32_t output_lines = 1;
    std::vector<int64_t> output_tags;
    int at_line_start = 1;
    int64_t last_timing = 0;
    // Flags and handlers.
    int single_step = 0;
    int hold_on_oos = 0;
    int input_mode = 1;
    TcDirectiveFn* directive = nullptr;
    TcEndFn* end = nullptr;
    TcStatusFn* status = nullptr;
    // Tags.
    std::vector<tag_entry> tags;
    int32_t timed_out = -1;
    // Switches, decided at first use (-1).
    int timeout_switch = -1;
    int trace_switch = -1;
    int timing_switch = -1;
};

coordinator& state()
{
    static coordinator c;
    return c;
}

// The registry lock may be taken again by its holder: a delivery reads
// ahead, and reading ahead registers tags.
thrMutex* registry_lock()
{
    static thrMutex* lock = thrCreateRecursiveMutex();
    return lock;
}

thrMutex* timeout_lock()
{
    static thrMutex* lock = thrCreateMutex();
    return lock;
}

class held {
public:
    explicit held(thrMutex* lock) : m_lock(lock) { thrMutexLock(m_lock); }
    ~held() { thrMutexUnlock(m_lock); }
    held(const held&) = delete;
    held& operator=(const held&) = delete;

private:
    thrMutex* m_lock;
};

int switch_from(ui_hidden_name setting)
{
    const char* value = _ui_getenv_hidden(setting);
    return value != nullptr && std::strchr("TtYy", value[0]) != nullptr && value[0] != 0 ? 1 : 0;
}

int timeout_switch()
{
    coordinator& c = state();
    if (c.timeout_switch < 0)
        c.timeout_switch = is_regression_run_mode() != 0 || switch_from(TIMEOUT_SETTING) != 0 ? 1 : 0;
    return c.timeout_switch;
}

int trace_switch()
{
    coordinator& c = state();
    if (c.trace_switch < 0)
        c.trace_switch = switch_from(TRACE_SETTING);
    return c.trace_switch;
}

int timing_switch()
{
    coordinator& c = state();
    if (c.timing_switch < 0)
        c.timing_switch = switch_from(TIMING_SETTING);
    return c.timing_switch;
}

int32_t notify_key()
{
    static const int32_t key = qor_notification_add_application("trail_coordinator");
    return key;
}

// ---- Tags --------------------------------------------------------------------------

bool tag_valid(int64_t index)
{
    const auto& tags = state().tags;
    return index >= 0 && index < static_cast<int64_t>(tags.size()) && tags[static_cast<size_t>(index)].value != -1;
}

tag_entry& tag_at(int64_t index)
{
    return state().tags[static_cast<size_t>(index)];
}

uint32_t waiter_main(void* argument)
{
    auto* waiter = static_cast<tag_waiter*>(argument);
    if (plat_event_wait(waiter->event, waiter->milliseconds) != PLAT_WAIT_TIMEOUT)
        return 0;
    {
        held lock(timeout_lock());
        state().timed_out = waiter->index;
    }
    (void)_ui_krn_wake_event_loop();
    return 0;
}

void stop_waiter(tag_entry& tag)
{
    if (tag.waiter == nullptr)
        return;
    (void)plat_event_set(tag.waiter->event);
    (void)plat_thread_join(tag.waiter->thread, nullptr);
    plat_event_close(tag.waiter->event);
    delete tag.waiter;
    tag.waiter = nullptr;
}

void update_tag_wait(int64_t index, int stop)
{
    held lock(registry_lock());
    if (!tag_valid(index))
        return;
    tag_entry& tag = tag_at(index);
    const int waiting = timeout_switch();
    if (tag.waiter != nullptr &&
        (stop != 0 || waiting == 0 || tag.state == TC_TAG_READY || tag.active_waits == 0))
        stop_waiter(tag);
    if (waiting == 0 || tag.waiter != nullptr || tag.state == TC_TAG_READY || tag.active_waits <= 0 ||
        tag.timeout == -1)
        return;
    auto* waiter = new tag_waiter{nullptr, plat_event_create(0), static_cast<int32_t>(index),
                                  static_cast<uint32_t>(tag.timeout) * 1000u};
    if (waiter->event == nullptr) {
        delete waiter;
        return;
    }
    waiter->thread = plat_thread_create(waiter_main, waiter);
    if (waiter->thread == nullptr) {
        plat_event_close(waiter->event);
        delete waiter;
        return;
    }
    tag.waiter = waiter;
}

bool pending_output(int64_t index)
{
    for (int64_t pending : state().output_tags)
        if (pending == index)
            return true;
    return false;
}

void free_tag(tag_entry& tag)
{
    if (trace_switch() != 0)
        console_printf("!TrailTag %s unregistered\n", tag.name.c_str());
    stop_waiter(tag);
    tag.name.clear();
    tag.value = -1;
    tag.state = TC_TAG_NOT_READY;
}

// The waiting status: "<line>:: Waiting for trail tags: a (NOT_READY), ...".
void print_wait_status(const std::vector<int64_t>& tags, int32_t sync_line, bool all_ready)
{
    std::vector<int64_t> valid;
    for (int64_t index : tags)
        if (tag_valid(index))
            valid.push_back(index);
    if (valid.empty() || is_normal_run_mode() != 0)
        return;
    std::string text = std::to_string(sync_line) + ":: " + (all_ready ? "Finished waiting" : "Waiting") +
                       " for trail " + (valid.size() == 1 ? "tag" : "tags") + ": ";
    for (size_t i = 0; i < valid.size(); ++i) {
        const tag_entry& tag = tag_at(valid[i]);
        text += tag.name + " (" + (tag.state == TC_TAG_READY ? "READY" : "NOT_READY") + ")" +
                (i + 1 < valid.size() ? ", " : "\n");
    }
    console_printf("%s", text.c_str());
}

int tags_ready(const std::vector<int64_t>& tags, int32_t sync_line)
{
    coordinator& c = state();
    bool all_ready = true;
    bool any = false;
    for (int64_t index : tags)
        if (tag_valid(index)) {
            any = true;
            if (tag_at(index).state != TC_TAG_READY)
                all_ready = false;
        }
    if (!any)
        return 1;
    if (c.wait_printed == 0 && (!all_ready || trace_switch() != 0)) {
        print_wait_status(tags, sync_line, all_ready);
        c.wait_printed = all_ready ? 0 : 1;
    } else if (all_ready) {
        if (c.wait_printed != 0 && trace_switch() != 0)
            print_wait_status(tags, sync_line, true);
        c.wait_printed = 0;
    }
    return all_ready ? 1 : 0;
}

void check_timeout()
{
    coordinator& c = state();
    int32_t index = -1;
    {
        held lock(timeout_lock());
        if (c.timed_out < 0 || timeout_switch() == 0)
            return;
        index = c.timed_out;
        c.timed_out = -1;
    }
    held lock(registry_lock());
    c.wait_printed = 0;
    const record_slot& slot = c.slots[c.current];
    print_wait_status(slot.tags, slot.sync_line, false);
    const bool known = tag_valid(index);
    console_printf("Trail tag %s timed out after %d seconds.%s\n", known ? tag_at(index).name.c_str() : "",
                   known ? tag_at(index).timeout : 0,
                   known && (tag_at(index).flags & TC_TAG_FROM_SYNC) != 0 ? " (The trail tag was never registered)\n"
                                                                          : "");
    console_printf("This test is killed due to time out\n");
    ct_exit(1);
}

// ---- Input ---------------------------------------------------------------------------

void empty_slot(record_slot& slot)
{
    freemem(slot.text);
    slot.text = nullptr;
    slot.line = -1;
    slot.sync_line = -1;
    slot.tags.clear();
}

// Reads a piece of a physical line (at most 259 bytes): false at the end.
bool read_piece(std::string& piece)
{
    char buffer[kReadPlaces];
    int32_t got = 0;
    const int32_t result = dka_fgets(state().input, kReadPlaces, &got, buffer);
    if (result != 0 || got <= 0)
        return false;
    piece.assign(buffer, static_cast<size_t>(got));
    return true;
}

bool ends_line(const std::string& piece)
{
    return !piece.empty() && piece.back() == '\n';
}

// Drops the rest of a physical line whose first piece was used up.
void drop_rest(const std::string& first)
{
    std::string piece = first;
    while (!ends_line(piece))
        if (!read_piece(piece))
            return;
}

// Trail variables are substituted in the wide form of the piece.
std::string substituted(const std::string& piece)
{
    char16_t* wide = strtows_dup(piece.c_str());
    if (wide == nullptr)
        return piece;
    char16_t line[TRL_VARIABLE_LINE_PLACES] = {};
    size_t length = 0;
    while (wide[length] != 0 && length < TRL_VARIABLE_LINE_PLACES - 1) {
        line[length] = wide[length];
        ++length;
    }
    const bool whole = wide[length] == 0;
    freemem(wide);
    if (!whole)
        return piece;
    trl_substitute_variables(line, state().physical_lines);
    char* narrow = wstostr_dup(line);
    if (narrow == nullptr)
        return piece;
    std::string out = narrow;
    freemem(narrow);
    return out;
}

// One record of joined physical lines: false when the input has none left.
bool read_record(std::string& text, int32_t* line)
{
    coordinator& c = state();
    text.clear();
    bool gathered = false;
    bool comment_line = false;
    std::string piece;
    for (;;) {
        if (!read_piece(piece))
            return gathered;
        if (piece.size() > 8 && piece.compare(0, 8, "!mem_use") == 0) {
            ++c.physical_lines;
            drop_rest(piece);
            continue;
        }
        if (piece[0] == '!' && c.directive != nullptr) {
            ++c.physical_lines;
            c.directive(piece.c_str());
            drop_rest(piece);
            continue;
        }
        ++c.physical_lines;
        *line = c.physical_lines;
        comment_line = piece[0] == '!';
        gathered = true;
        // The pieces join up to the real end of the physical line before
        // its end is looked at: a continuation mark may end a piece and
        // its line feed come alone in the next.
        std::string physical = substituted(piece);
        while (!ends_line(piece)) {
            if (!read_piece(piece)) {
                text += physical;
                return true;
            }
            physical += substituted(piece);
        }
        if (c.ending == line_ending::unknown)
            c.ending = physical.find('\r') != std::string::npos ? line_ending::with_cr : line_ending::plain;
        if (c.ending == line_ending::with_cr && physical.size() >= 2 && physical[physical.size() - 2] == '\r' &&
            ends_line(physical))
            physical.erase(physical.size() - 2, 1);
        if (!ends_line(physical)) {
            text += physical;
            return true;
        }
        size_t last = physical.size() - 1;
        while (last > 0 &&
               (physical[last - 1] == ' ' || physical[last - 1] == '\t' || physical[last - 1] == '\r'))
            --last;
        const bool continued = last > 0 && physical[last - 1] == '\\' && !comment_line;
        if (!continued) {
            text += physical;
            return true;
        }
        text += physical.substr(0, last - 1);
    }
}

void parse_sync_line(const std::string& text, std::vector<int64_t>& tags)
{
    const std::string rest = text.substr(6, kSyncScan);
    size_t at = 0;
    while (at < rest.size()) {
        while (at < rest.size() && (rest[at] == ' ' || rest[at] == '\n'))
            ++at;
        size_t end = at;
        while (end < rest.size() && rest[end] != ' ' && rest[end] != '\n')
            ++end;
        if (end > at)
            tags.push_back(tc_register_tag(rest.substr(at, end - at).c_str(), 1, TC_TAG_FROM_SYNC, kSyncTimeout));
        at = end;
    }
}

void read_ahead(int index)
{
    coordinator& c = state();
    record_slot& slot = c.slots[index];
    empty_slot(slot);
    std::vector<int64_t> tags;
    int32_t sync_line = -1;
    std::string text;
    int32_t line = 0;
    while (c.input != nullptr && read_record(text, &line)) {
        if (text.compare(0, 6, "~ Sync") == 0) {
            sync_line = line;
            parse_sync_line(text, tags);
            continue;
        }
        slot.text = cstr_dup(text.c_str());
        slot.line = line;
        slot.sync_line = sync_line == -1 ? line : sync_line;
        slot.tags = std::move(tags);
        return;
    }
}

void close_input()
{
    coordinator& c = state();
    if (c.input != nullptr) {
        (void)dka_close(c.input);
        (void)dka_free_qor_file(&c.input);
        c.input = nullptr;
    }
    (void)_tc_call_status_func(2);
    held lock(registry_lock());
    c.ending = line_ending::unknown;
    c.physical_lines = 0;
    c.line_number = 0;
    c.input_open = 0;
    c.single_step = 0;
    empty_slot(c.slots[0]);
    empty_slot(c.slots[1]);
    c.current = 0;
    c.skip_read_ahead = 0;
    c.wait_printed = 0;
}

// ---- Output ---------------------------------------------------------------------------

int write_text(dka* file, int32_t* counter, const std::string& narrow)
{
    if (file == nullptr)
        return 0;
    const int32_t result = dka_fputs(file, narrow.c_str());
    if (counter != nullptr)
        ++*counter;
    return result == 0 ? 1 : 0;
}

int write_wide(dka* file, int32_t* counter, const char16_t* text)
{
    char* narrow = wstostr_dup(text);
    if (narrow == nullptr)
        return 0;
    const int result = write_text(file, counter, narrow);
    freemem(narrow);
    return result;
}

std::vector<int64_t> take_output_tags()
{
    held lock(registry_lock());
    std::vector<int64_t> taken;
    taken.swap(state().output_tags);
    return taken;
}

int write_sync_lines(const std::vector<int64_t>& indices)
{
    coordinator& c = state();
    held lock(registry_lock());
    std::string line;
    auto flush = [&] {
        if (line.empty())
            return;
        line.back() = '\n';
        (void)write_text(c.output, &c.output_lines, line);
        line.clear();
    };
    for (int64_t index : indices) {
        if (!tag_valid(index))
            continue;
        tag_entry& tag = tag_at(index);
        if (!line.empty() && line.size() + tag.name.size() + 1 >= static_cast<size_t>(kSyncLineLimit))
            flush();
        if (line.empty())
            line = "~ Sync ";
        line += tag.name + " ";
        if ((tag.flags & TC_TAG_UNREGISTER_WRITTEN) != 0)
            free_tag(tag);
    }
    flush();
    return 1;
}

// Runs the registered callbacks of the event in order; stop_on_zero ends
// the walk at the first that answers 0. The number called, and whether one
// answered 0.
int call_oos_entries(int32_t event, bool stop_on_zero, bool* stopped)
{
    *stopped = false;
    Qor_notify_pos position{};
    qor_notifications_init_loop(notify_key(), event, &position);
    int called = 0;
    void* data = nullptr;
    while (qor_notifications_get_next(notify_key(), event, &position, nullptr, nullptr, &data) == 1) {
        const auto* entry = static_cast<oos_entry*>(data);
        ++called;
        if (entry->function(entry->data1, entry->data2) == 0 && stop_on_zero) {
            *stopped = true;
            break;
        }
    }
    return called;
}

void no_notify(int32_t, void*) {}

void release_entry(void** data)
{
    delete static_cast<oos_entry*>(*data);
    *data = nullptr;
}

int add_entry(int32_t event, TcOosFn* function, intptr_t data1, intptr_t data2)
{
    if (function == nullptr)
        return -1;
    auto* entry = new oos_entry{function, data1, data2};
    if (qor_notification_add(notify_key(), event, no_notify, entry, release_entry) < 0) {
        delete entry;
        return -1;
    }
    return 0;
}

void remove_entry(int32_t event, TcOosFn* function, intptr_t data1)
{
    Qor_notify_pos position{};
    qor_notifications_init_loop(notify_key(), event, &position);
    void* data = nullptr;
    void* found = nullptr;
    while (qor_notifications_get_next(notify_key(), event, &position, nullptr, nullptr, &data) == 1) {
        const auto* entry = static_cast<oos_entry*>(data);
        if (entry->function == function && entry->data1 == data1)
            found = data;
    }
    if (found != nullptr)
        qor_notification_remove(notify_key(), event, no_notify, found);
}

} // namespace

// ---- Input ---------------------------------------------------------------------------

int _tc_open_input_file(const char* name)
{
    coordinator& c = state();
    if (name == nullptr)
        return 0;
    char16_t* wide = strtows_dup(name);
    if (wide == nullptr)
        return 0;
    std::u16string path = wide;
    freemem(wide);
    if (path.size() >= 255)
        return 0;
    // A device name ("\\.\") names no file here.
    if (path.size() > 4 && path.compare(0, 4, u"\\\\.\\") == 0)
        return 0;
    DkaNameTail tail{};
    if (dka_parse_filename_tail(path.c_str(), 0, &tail) != 0)
        return 0;
    if (tail.ext_length > 0) {
        const std::u16string extension = path.substr(static_cast<size_t>(tail.ext_start),
                                                     static_cast<size_t>(tail.ext_length));
        if (extension.find(u'.', 1) != std::u16string::npos)
            return 0;
    } else {
        path.insert(static_cast<size_t>(tail.name_start + tail.name_length), u".txt");
    }
    dka* file = dka_fopen_wpath(path.c_str(), "r", DKA_VERSION_FROM_NAME);
    if (file == nullptr)
        return 0;
    c.input = file;
    c.input_open = 1;
    char narrow[kReadPlaces] = {};
    c.input_name = dka_get_full_name_str(file, narrow) == 0 ? narrow : name;
    return 1;
}

int _tc_open_input(const char* name)
{
    coordinator& c = state();
    if (c.input_open != 0 || _tc_open_input_file(name) == 0)
        return 0;
    held lock(registry_lock());
    c.current = 0;
    c.skip_read_ahead = 0;
    read_ahead(0);
    for (int64_t index : c.slots[0].tags)
        if (tag_valid(index))
            ++tag_at(index).pending_references;
    return 1;
}

int _tc_peek_record(char16_t** out)
{
    coordinator& c = state();
    held lock(registry_lock());
    const char* text = c.slots[c.current].text;
    *out = strtows_dup(text != nullptr ? text : "");
    return text != nullptr ? 1 : 0;
}

int _tc_next_record(char16_t** out)
{
    coordinator& c = state();
    *out = nullptr;
    const int can = _tc_can_continue();
    {
        held lock(registry_lock());
        record_slot& slot = c.slots[c.current];
        if (slot.text != nullptr) {
            *out = strtows_dup(slot.text);
            c.line_number = slot.line;
            std::vector<int64_t> taken;
            taken.swap(slot.tags);
            if (can != 0) {
                for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
                    if (!tag_valid(*it))
                        continue;
                    tag_entry& tag = tag_at(*it);
                    if (tag.pending_references > 0)
                        --tag.pending_references;
                    else if (tag.active_waits > 0)
                        --tag.active_waits;
                    update_tag_wait(*it, 0);
                    if (tag.value == 1)
                        (void)_tc_unregister_tag(static_cast<int32_t>(*it));
                }
                taken.clear();
            }
            c.current = (c.current + 1) % 2;
            if (c.skip_read_ahead != 0)
                c.skip_read_ahead = 0;
            else
                read_ahead(c.current);
            record_slot& next = c.slots[c.current];
            for (int64_t index : next.tags)
                if (tag_valid(index))
                    ++tag_at(index).pending_references;
            next.tags.insert(next.tags.end(), taken.begin(), taken.end());
            return 1;
        }
    }
    if (c.input_open != 0)
        close_input();
    return 0;
}

int _tc_can_continue()
{
    if (thrIsMainThread())
        check_timeout();
    coordinator& c = state();
    held lock(registry_lock());
    if (c.input_open == 0)
        return 0;
    const record_slot& slot = c.slots[c.current];
    if (slot.tags.empty())
        return 1;
    return tags_ready(slot.tags, slot.sync_line);
}

void _tc_idle()
{
    coordinator& c = state();
    held lock(registry_lock());
    if (c.input_open == 0)
        return;
    for (int64_t index : c.slots[c.current].tags) {
        if (!tag_valid(index) || tag_at(index).pending_references <= 0)
            continue;
        tag_entry& tag = tag_at(index);
        tag.active_waits += tag.pending_references;
        tag.pending_references = 0;
        update_tag_wait(index, 0);
    }
}

int _tc_input_is_open()
{
    return state().input_open;
}

int32_t _tc_get_line_number()
{
    return state().input_open != 0 ? state().line_number : 0;
}

int _tc_input_file_name(char* buffer)
{
    const coordinator& c = state();
    if (c.input_open == 0 || buffer == nullptr)
        return 0;
    ct_strncpy0(buffer, c.input_name.c_str(), kReadPlaces);
    return 1;
}

void _tc_set_directive_func(TcDirectiveFn* handler)
{
    state().directive = handler;
}

void _tc_set_end_func(TcEndFn* handler)
{
    state().end = handler;
}

void _tc_set_status_func(TcStatusFn* function)
{
    state().status = function;
}

int _tc_call_status_func(int code)
{
    TcStatusFn* function = state().status;
    return function != nullptr ? function(code) : -1;
}

int _tc_set_single_step(int on)
{
    const int previous = state().single_step;
    state().single_step = on != 0 ? 1 : 0;
    return previous;
}

int _tc_get_single_step()
{
    return state().single_step;
}

int _tc_set_hold_on_oos(int on)
{
    const int previous = state().hold_on_oos;
    state().hold_on_oos = on != 0 ? 1 : 0;
    return previous;
}

int _tc_get_hold_on_oos()
{
    return state().hold_on_oos;
}

int _tc_set_input_mode(int on)
{
    const int previous = state().input_mode;
    state().input_mode = on;
    set_input_mode(on);
    return previous;
}

int _tc_add_oos_callback(TcOosFn* function, intptr_t data1, intptr_t data2)
{
    return add_entry(kEventIntercept, function, data1, data2);
}

void _tc_remove_oos_callback(TcOosFn* function, intptr_t data1)
{
    remove_entry(kEventIntercept, function, data1);
}

int _tc_add_continue_query(TcOosFn* function, intptr_t data1, intptr_t data2)
{
    return add_entry(kEventContinue, function, data1, data2);
}

void _tc_remove_continue_query(TcOosFn* function, intptr_t data1)
{
    remove_entry(kEventContinue, function, data1);
}

int _tc_out_of_sequence()
{
    coordinator& c = state();
    if (_ui_getenv_hidden(RESTOP_SETTING) != nullptr && get_run_mode() == -1) {
        c.single_step = 1;
        (void)_tc_call_status_func(1);
    }
    bool stopped = false;
    (void)call_oos_entries(kEventContinue, true, &stopped);
    if (stopped)
        return 1;
    const int intercepted = call_oos_entries(kEventIntercept, false, &stopped);
    if (c.hold_on_oos != 0) {
        held lock(registry_lock());
        c.current = (c.current + 1) % 2;
        c.skip_read_ahead = 1;
        return 1;
    }
    if (c.end != nullptr) {
        c.end();
        return 1;
    }
    return intercepted > 0 ? 1 : 0;
}

// ---- Tags ------------------------------------------------------------------------------

int tc_register_tag(const char* name, int32_t value, int32_t flags, int32_t timeout_seconds)
{
    if (name == nullptr)
        return -1;
    coordinator& c = state();
    held lock(registry_lock());
    if (std::strchr(name, ' ') != nullptr || std::strlen(name) >= static_cast<size_t>(TC_TAG_NAME_LIMIT)) {
        dbg_order_debug_msg("tc_register_tag", "Invalid tag name '%s'", name);
        return -1;
    }
    int32_t found = -1;
    int32_t free_entry = -1;
    for (size_t i = 0; i < c.tags.size(); ++i) {
        if (c.tags[i].value == -1) {
            if (free_entry < 0)
                free_entry = static_cast<int32_t>(i);
        } else if (found < 0 && c.tags[i].name == name) {
            found = static_cast<int32_t>(i);
        }
    }
    if (found >= 0) {
        tag_entry& tag = c.tags[static_cast<size_t>(found)];
        if ((tag.flags & TC_TAG_FROM_SYNC) != 0) {
            tag.value = value;
            tag.flags &= ~(TC_TAG_FROM_SYNC | TC_TAG_UNREGISTER_WRITTEN);
            tag.timeout = timeout_seconds;
            update_tag_wait(found, 1);
            if (trace_switch() != 0)
                console_printf("!TrailTag %s registered\n", name);
        }
        return found;
    }
    if (c.tags.size() >= static_cast<size_t>(TC_TAG_TABLE_LIMIT))
        return -1;
    if (free_entry < 0) {
        c.tags.emplace_back();
        free_entry = static_cast<int32_t>(c.tags.size() - 1);
    }
    tag_entry& tag = c.tags[static_cast<size_t>(free_entry)];
    tag = tag_entry{};
    tag.name = name;
    tag.value = value;
    tag.flags = flags;
    tag.timeout = timeout_seconds;
    if (trace_switch() != 0 && (flags & TC_TAG_FROM_SYNC) == 0)
        console_printf("!TrailTag %s registered\n", name);
    return free_entry;
}

int _tc_unregister_tag(int32_t index)
{
    coordinator& c = state();
    held lock(registry_lock());
    if (index < 0 || index >= static_cast<int32_t>(c.tags.size()))
        return 0;
    tag_entry& tag = c.tags[static_cast<size_t>(index)];
    if (tag.value == -1)
        return 1;
    if (pending_output(index)) {
        tag.flags |= TC_TAG_UNREGISTER_WRITTEN;
        return 1;
    }
    free_tag(tag);
    return 1;
}

int _tc_add_output_tags(const int64_t* indices, int32_t count)
{
    coordinator& c = state();
    held lock(registry_lock());
    for (int32_t i = 0; i < count; ++i) {
        c.output_tags.push_back(indices[i]);
        if (trace_switch() != 0 && tag_valid(indices[i]))
            console_printf("!TrailTag %s will be written to output\n", tag_at(indices[i]).name.c_str());
    }
    return 1;
}

int _tc_set_tag_ready(int32_t index)
{
    {
        held lock(registry_lock());
        if (!tag_valid(index))
            return 0;
        tag_at(index).state = TC_TAG_READY;
    }
    update_tag_wait(index, 1);
    return 1;
}

int32_t _tc_tag_state(int32_t index)
{
    held lock(registry_lock());
    return tag_valid(index) ? tag_at(index).state : 0;
}

// ---- Output ------------------------------------------------------------------------------

int _tc_open_output(const char* name)
{
    coordinator& c = state();
    (void)ct_elapsed_msec();
    if (c.output != nullptr || name == nullptr)
        return 0;
    dka* file = dka_fopen_path(name, "w+", DKA_VERSION_AS_NAMED);
    if (file == nullptr)
        return 0;
    (void)dka_set_unbuffered(file);
    // The trail is plain text in the process encoding, with no byte-order mark.
    (void)dka_put_encode(file, -3);
    c.output = file;
    c.output_name = name;
    return 1;
}

int _tc_output_line(const char16_t* text)
{
    coordinator& c = state();
    if (c.output == nullptr || text == nullptr)
        return 0;
    const std::vector<int64_t> tags = take_output_tags();
    if (timing_switch() != 0 && text[0] != 0) {
        if (c.at_line_start != 0) {
            const int64_t now = ct_elapsed_msec();
            const std::string comment = "TRAIL_TIMING: session time " + std::to_string(now) +
                                        " (ms), interval = " + std::to_string(now - c.last_timing) + " (ms)";
            char16_t* wide = strtows_dup(comment.c_str());
            (void)_tc_output_comment(wide);
            freemem(wide);
            c.last_timing = now;
        }
        size_t length = 0;
        while (text[length] != 0)
            ++length;
        c.at_line_start = text[length - 1] == u'\n' && (length < 2 || text[length - 2] != u'\\') ? 1 : 0;
    }
    if (!tags.empty())
        (void)write_sync_lines(tags);
    return write_wide(c.output, &c.output_lines, text);
}

int _tc_output_comment(const char16_t* text)
{
    coordinator& c = state();
    if (c.output == nullptr)
        return 0;
    return tc_write_comment(c.output, &c.output_lines, text);
}

int tc_write_comment(dka* file, int32_t* counter, const char16_t* text)
{
    if (text == nullptr) {
        dbg_order_debug_msg("tc_write_comment", "NULL Comment!");
        return write_text(file, counter, "!");
    }
    int result = 1;
    const char16_t* at = text;
    while (*at != 0) {
        std::u16string line = u"!";
        int32_t taken = 0;
        while (at[taken] != 0 && at[taken] != u'\n' && taken < kCommentPiece)
            ++taken;
        line.append(at, static_cast<size_t>(taken));
        line += u'\n';
        result = write_wide(file, counter, line.c_str());
        at += taken;
        if (*at == u'\n')
            ++at;
    }
    return result;
}

int _tc_write_sync_tag(const int64_t* indices, int32_t count)
{
    if (state().output == nullptr)
        return 0;
    return write_sync_lines(std::vector<int64_t>(indices, indices + count));
}

int _tc_output_file_name(char* buffer)
{
    const coordinator& c = state();
    if (c.output == nullptr || buffer == nullptr)
        return 0;
    ct_strncpy0(buffer, c.output_name.c_str(), kReadPlaces);
    return 1;
}

int32_t _tc_output_line_count()
{
    return state().output_lines;
}

void _tc_reset()
{
    coordinator& c = state();
    if (c.input_open != 0) {
        c.status = nullptr;
        close_input();
    }
    if (c.output != nullptr) {
        (void)dka_close(c.output);
        (void)dka_free_qor_file(&c.output);
    }
    {
        held lock(registry_lock());
        for (tag_entry& tag : c.tags)
            stop_waiter(tag);
        c.tags.clear();
    }
    for (int32_t event : {kEventIntercept, kEventContinue}) {
        Qor_notify_pos position{};
        qor_notifications_init_loop(notify_key(), event, &position);
        std::vector<void*> entries;
        void* data = nullptr;
        while (qor_notifications_get_next(notify_key(), event, &position, nullptr, nullptr, &data) == 1)
            entries.push_back(data);
        for (void* entry : entries)
            qor_notification_remove(notify_key(), event, no_notify, entry);
    }
    c = coordinator{};
}

} // namespace uitrl
