// This module implements starting and stopping a performance timer: the
// timer hook table and the application-performance agent, whose two
// functions are looked up by name and kept once found.
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <string>

#include "zarevud/baselib/srclog/btkperftimer.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

constexpr size_t AGENT_TEXT_SIZE = 256;

const PerfTimerHooks* s_hooks = nullptr;            // none in the product
PerfTimerStat* s_current_registry = nullptr;        // none in the product
std::atomic<PerfTimerLookupFn> s_lookup{ nullptr }; // filled by the function registry
// Cached on the first agent start; dropped when the current registry it
// came from is replaced, so that a registry removed (and destroyed) is not
// used on. Starts on several threads may cache at once.
std::atomic<PerfTimerStat*> s_agent_registry{ nullptr };

// Set without a lock: a repeated check gives the same answer.
std::atomic<uint8_t> s_agent_checked{ 0 };
std::atomic<uint8_t> s_agent_on{ 0 };
std::atomic<uint8_t> s_agent_kept_off{ 0 };         // never set in the product
// Each slot holds a function pointer as void* and goes only from null to found. The caller casts
// it back to the type that belongs to the name it asked for.
std::atomic<void*> s_agent_start{ nullptr };
std::atomic<void*> s_agent_finish{ nullptr };

// The bound function of name, or null (tried again on the next call).
void* perf_timer_bind_agent_fn(std::atomic<void*>& slot, const char* name)
{
    void* fn = slot.load(std::memory_order_acquire);
    if (fn != nullptr)
        return fn;
    const PerfTimerLookupFn lookup = s_lookup.load(std::memory_order_acquire);
    if (lookup == nullptr)
        return nullptr;
    // Threads that arrive together may each run the lookup and store what it gave. A null result
    // is not stored, so a function that becomes available later is still picked up.
    fn = lookup(name);
    if (fn != nullptr)
        slot.store(fn, std::memory_order_release);
    return fn;
}

// Takes no size, so text must have room for AGENT_TEXT_SIZE bytes. A null format leaves the empty
// string set first.
void format_agent_text(char* text, const char* format, va_list args)
{
    text[0] = 0;
    if (format != nullptr)
        btk_vsnprintf(text, AGENT_TEXT_SIZE, format, args);
}

void* perf_timer_agent_start(uint32_t flags, const char* group, const char* name, const char* format, ...)
{
    auto start = reinterpret_cast<PerfTimerAgentStartFn>(perf_timer_bind_agent_fn(s_agent_start, "DynaTraceStart"));
    // An empty group or name counts as no node, and the caller gets null just as when the agent
    // has no start function.
    if (start == nullptr || group == nullptr || group[0] == 0 || name == nullptr || name[0] == 0)
        return nullptr;
    char text[AGENT_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    format_agent_text(text, format, args);
    va_end(args);
    void* node = nullptr;
    if (start(&node, nullptr, flags, group, name, text) <= 0) {
        // A result of zero or less turns the agent off for the whole process: s_agent_checked
        // stays 1, so the environment is not read again to turn it back on.
        s_agent_on.store(0, std::memory_order_relaxed);
        return nullptr;
    }
    return node;
}

void perf_timer_agent_finish(void** node, const char* format, ...)
{
    if (node == nullptr || *node == nullptr)
        return;
    auto finish =
        reinterpret_cast<PerfTimerAgentFinishFn>(perf_timer_bind_agent_fn(s_agent_finish, "DynaTraceFinish"));
    // The node is cleared below even when no finish function was found, so a second stop of the
    // same timer does nothing here.
    if (finish != nullptr) {
        char text[AGENT_TEXT_SIZE];
        va_list args;
        va_start(args, format);
        format_agent_text(text, format, args);
        va_end(args);
        finish(*node, text);
    }
    *node = nullptr;
}

const char* text_of(const btkString& text)
{
    return text.Text() != nullptr ? text.Text() : "";
}

std::string trimmed(const char* text)
{
    std::string out(text);
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // Only spaces are cut, not tabs. For " ab " first is 1 and the last non-space is 2, so 2
    // characters are taken: "ab".
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

PerfTimerStat* agent_registry()
{
    if (PerfTimerStat* cached = s_agent_registry.load(std::memory_order_acquire))
        return cached;
    PerfTimerStat* stat = perf_timer_registry();
    if (stat == nullptr) {
        static PerfTimerStat s_registry;
        stat = &s_registry;
    }
    s_agent_registry.store(stat, std::memory_order_release);
    return stat;
}

void perf_timer_agent_begin(PerfTimer* timer, PerfTimerEventId id)
{
    PerfTimerEvent* event = agent_registry()->GetTimerEvent(id);
    // Events of kind 2, like unknown ids, get no node. The timer's agent_node then stays null,
    // which makes perf_timer_agent_end return at once.
    if (event == nullptr || event->kind == 2)
        return;
    std::string group;
    std::string node_name;
    perf_timer_node_names(*event, group, node_name);
    timer->agent_node = perf_timer_agent_start(event->kind == 1 ? 32u : 0u, group.c_str(), node_name.c_str(), nullptr);
}

void perf_timer_agent_end(PerfTimer* timer)
{
    if (timer->agent_node == nullptr)
        return;
    // The figures are read only when a registry is set, the timer was started and it has
    // statistics. Otherwise the node is still finished, with an empty text.
    if (perf_timer_registry() != nullptr && timer->started != 0 && timer->statistics != nullptr)
        perf_timer_agent_finish(&timer->agent_node, "Elapsed = %ld Count=%d", long(timer->statistics->elapsed),
                                int(timer->statistics->count));
    else
        perf_timer_agent_finish(&timer->agent_node, nullptr);
}

}  // namespace

void perf_timer_node_names(const PerfTimerEvent& event, std::string& group, std::string& node_name)
{
    const char* description = text_of(event.description);
    const char* name = text_of(event.name);
    const char* colon = std::strchr(description, ':');
    // The part before the colon must have at least two characters. "Db: query" with name "Open"
    // gives group "Db" and node "query::Open", while "C: x" has its colon at offset 1 and falls
    // through to the owner or to the whole description.
    if (colon != nullptr && colon - description >= 2) {
        group.assign(description, size_t(colon - description));
        node_name = trimmed(colon + 1) + "::" + name;
    } else if (text_of(event.owner)[0] != 0) {
        group = text_of(event.owner);
        node_name = std::string(description) + "::" + name;
    } else {
        group = description;
        node_name = name;
    }
    // Reached with an empty group when both description and owner are empty. The name stands in
    // because perf_timer_agent_start refuses an empty group.
    if (group.empty())
        group = name;
}

bool perf_timer_agent_enabled()
{
    if (s_agent_checked.load(std::memory_order_acquire) == 0) {
        const char* name = btk_getenv("XKV_AGENTNAME");
        s_agent_on.store(name != nullptr && name[0] != 0 ? 1 : 0, std::memory_order_relaxed);
        // Stored last with release, so a thread that reads 1 here also sees the s_agent_on value
        // written before it.
        s_agent_checked.store(1, std::memory_order_release);
    }
    return s_agent_on.load(std::memory_order_relaxed) != 0 && s_agent_kept_off.load(std::memory_order_relaxed) == 0;
}

PerfTimerStat* perf_timer_registry()
{
    return s_current_registry;
}

PerfTimerStat* perf_timer_set_registry(PerfTimerStat* stat)
{
    PerfTimerStat* previous = s_current_registry;
    s_current_registry = stat;
    // A copy is passed because a failed exchange overwrites its expected value, and previous must
    // be returned unchanged. The cache is cleared only if it still holds the registry being
    // replaced.
    PerfTimerStat* cached = previous;
    if (previous != nullptr)
        s_agent_registry.compare_exchange_strong(cached, nullptr, std::memory_order_acq_rel);
    return previous;
}

// Keeps the pointer, not a copy, so the table must stay alive until it is replaced.
const PerfTimerHooks* perf_timer_set_hooks(const PerfTimerHooks* hooks)
{
    const PerfTimerHooks* previous = s_hooks;
    s_hooks = hooks;
    return previous;
}

// Functions already bound stay in use; a new lookup affects only those not yet found.
PerfTimerLookupFn perf_timer_set_agent_lookup(PerfTimerLookupFn lookup)
{
    return s_lookup.exchange(lookup, std::memory_order_acq_rel);
}

int32_t PerfTimerStart(PerfTimer* timer, PerfTimerEventId id)
{
    if (timer == nullptr)
        return 0;
    // Cleared before anything can return early, since PerfTimerStop takes a non-null agent_node
    // for a running node.
    timer->agent_node = nullptr;
    if (perf_timer_agent_enabled())
        perf_timer_agent_begin(timer, id);
    if (s_hooks != nullptr)
        return s_hooks->start(timer, id);
    return 0;
}

void PerfTimerStop(PerfTimer* timer)
{
    // The hook runs before the agent part, so the finish text is built from the started flag and
    // statistics as the hook leaves them.
    if (s_hooks != nullptr && timer != nullptr && timer->started != 0)
        s_hooks->stop(timer);
    if (perf_timer_agent_enabled() && timer != nullptr)
        perf_timer_agent_end(timer);
}
