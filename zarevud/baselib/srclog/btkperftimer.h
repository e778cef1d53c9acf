// Named performance timers: a caller brackets a costly operation with
// PerfTimerStart and PerfTimerStop on a zero-filled PerfTimer of its own.
// Timings reach a timer hook table (none is installed in the product) and an
// application-performance agent, on while XKV_AGENTNAME is set and reached
// only through two functions found by name ("DynaTraceStart",
// "DynaTraceFinish") in the agent lookup slot. The registry PerfTimerStat
// holds the built-in timers; once built it is only read.
#pragma once

#include <cstdint>
#include <string>

#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/baselib/btkstring.h"

using PerfTimerEventId = int32_t;

// One registered timer.
struct PerfTimerEvent {
    PerfTimerEventId id;
    btkString name;             // key of the name map (case-sensitive)
    int32_t level;              // 1 or 2; above the granularity: disabled
    btkString description;
    btkString owner;            // account names separated by blanks
    uint8_t reserved = 0;
    uint8_t user_selected = 0;  // named in "user_timers.cfg"
    uint8_t enabled = 1;
    int32_t kind;               // 2: no agent node; 1: node flags 32; 0: flags 0
};

// What a timer hook table keeps for one timer while it runs.
struct PerfTimerStatistics {
    uint64_t elapsed;
    uint32_t count;
};

// The caller's object, zero-filled before PerfTimerStart.
struct PerfTimer {
    uint32_t started;                   // set by the hook table, 0 otherwise
    uintptr_t hook_words[2];            // the hook table's own
    PerfTimerStatistics* statistics;    // the hook table's record of the timer
    void* agent_node;                   // null while no node is open
};

// A consumer of the timings (its statistics are its own).
struct PerfTimerHooks {
    int32_t (*start)(PerfTimer* timer, PerfTimerEventId id);
    void (*stop)(PerfTimer* timer);
};

struct PerfTimerReport {
    btkString name;
    uint64_t elapsed;
    uint32_t count;
};

// Reports ordered by name ignoring case; clearing deletes them.
struct PerfTimerReportList {
    btkXArray<PerfTimerReport*> reports;
    int32_t width = 4;
    void Clear();
    ~PerfTimerReportList() { Clear(); }
};

class PerfTimerStat {
public:
    // Registers the built-in timers (disabling those above the granularity
    // of PERF_GRANULARITY), then reads "user_timers.cfg".
    PerfTimerStat();
    PerfTimerStat(const PerfTimerStat&) = delete;
    PerfTimerStat& operator=(const PerfTimerStat&) = delete;

    // "  m:ss " below an hour, " h:m:ss  " from an hour (rounded seconds);
    // the text lives in a buffer of the calling thread until its next call.
    virtual const char* DurationText(uint64_t nanoseconds);
    // a * 100 / b, or 100 when b is 0.
    virtual int32_t Percent(uint64_t a, uint64_t b);
    virtual ~PerfTimerStat();

    // The event of id; an unknown id ends the process through btk_crash.
    PerfTimerEvent* GetTimerEvent(PerfTimerEventId id);
    // The event named name (exact), or null.
    PerfTimerEvent* FindByName(const char* name) const;
    int32_t EventCount() const { return m_order.Count(); }
    PerfTimerEvent* EventAt(int32_t index) const { return m_order[index]; }
    bool AllTimers() const { return m_all_timers != 0; }
    int32_t Granularity() const { return m_granularity; }

private:
    friend void RegisterNewPerfPerfTimerEvent(PerfTimerStat*, PerfTimerEvent*);
    friend void perf_timer_load_user_timers(PerfTimerStat*);

    btkMap<int32_t, PerfTimerEvent*> m_by_id{ btkKeyCompare_Int };
    btkMap<const char*, PerfTimerEvent*> m_by_name{ btkKeyCompare_Text };
    btkXArray<PerfTimerEvent*> m_order;     // registration order; owns the events
    uint8_t m_all_timers = 1;
    PerfTimerReportList m_reports;
    int32_t m_granularity;
};

// Takes event into the registry; no event, a registered id or a registered
// name ends the process through btk_crash.
void RegisterNewPerfPerfTimerEvent(PerfTimerStat* stat, PerfTimerEvent* event);
// Marks the timers named in "user_timers.cfg" of the current directory.
void perf_timer_load_user_timers(PerfTimerStat* stat);

// 0 when timer is null; otherwise opens the agent node (agent on) and
// answers the hook table's start (0 without one).
int32_t PerfTimerStart(PerfTimer* timer, PerfTimerEventId id);
// Stops the hook table's timer and finishes the agent node.
void PerfTimerStop(PerfTimer* timer);

// PERF_GRANULARITY: "FINE" 1, "ROUGH" 2, anything else or unset 3.
int32_t perf_timer_granularity();
// XKV_AGENTNAME set and not empty (read once), until an agent start fails.
bool perf_timer_agent_enabled();
// The process's current registry (none unless installed).
PerfTimerStat* perf_timer_registry();

// Switches the product leaves off: the current registry, the hook table and
// the lookup that finds the agent's functions by name (the function
// registry's place; empty until something fills it). Each returns the
// previous value.
PerfTimerStat* perf_timer_set_registry(PerfTimerStat* stat);
const PerfTimerHooks* perf_timer_set_hooks(const PerfTimerHooks* hooks);
using PerfTimerLookupFn = void* (*)(const char* name);
PerfTimerLookupFn perf_timer_set_agent_lookup(PerfTimerLookupFn lookup);

// The agent node's group and name for event: a description "group: node"
// (colon at 2 or later) splits; otherwise the owner is the group; an empty
// group becomes the event's name.
void perf_timer_node_names(const PerfTimerEvent& event, std::string& group, std::string& node_name);

// The agent's functions as bound by name.
using PerfTimerAgentStartFn = int32_t (*)(void** node, void* context, uint32_t flags, const char* group,
                                          const char* name, const char* text);
using PerfTimerAgentFinishFn = void (*)(void* node, const char* text);
