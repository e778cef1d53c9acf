// This module implements the storage client's start-up steps: each builds
// one process-wide object and registers its clean-up at once.
#include "coretools/storage/zst_startup.h"

#include <cstdlib>

#include "coretools/storage/zst_support.h"
#include "zarevud/baselib/srcsys/btkfsentry.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

std::set<std::string>* zst_system_prefixes = nullptr;
btkStringSet* zst_temp_prefixes = nullptr;
btkStringSet* zst_root_prefixes = nullptr;
btkXArray<char*>* zst_recorded_paths = nullptr;
std::vector<std::string>* zst_system_texts = nullptr;
TempNames* zst_temp_names = nullptr;
btk_sync_handle* zst_session_mutex = nullptr;
btkClassMap<btkWString, btkWString>* zst_option_map = nullptr;
btkHandle zst_ready_event = nullptr;
btkFSEntry* zst_install_root_entry = nullptr;
btkFSEntry* zst_ts_entry = nullptr;

namespace {

// The suffix of the install root's last component.
constexpr const char* TS_NAME = ".ts";

// The global's address is a template argument, so each instance is a plain function without
// parameters, as atexit requires.
template <class T, T** Global>
void destroy()
{
    delete *Global;
    *Global = nullptr;
}

// atexit runs its functions in reverse order of registration, so registering right after
// construction tears the objects down last-built first.
template <class T, T** Global>
void build()
{
    *Global = new T();
    std::atexit(destroy<T, Global>);
}

void end_recorded_paths()
{
    if (!zst_recorded_paths)
        return;
    // The array holds bare pointers, so each text is freed while the array can still be read.
    for (int32_t i = 0; i < zst_recorded_paths->Count(); i++)
        freemem((*zst_recorded_paths)[i]);
    destroy<btkXArray<char*>, &zst_recorded_paths>();
}

void build_recorded_paths()
{
    zst_recorded_paths = new btkXArray<char*>();
    std::atexit(end_recorded_paths);
}

void end_session_mutex()
{
    btk_mutex_delete(&zst_session_mutex);
}

// The mutex comes from a library call and not from new, so it is paired with its own delete
// function instead of destroy.
void build_session_mutex()
{
    int32_t error = 0;
    zst_session_mutex = btk_mutex_new(&error);
    std::atexit(end_session_mutex);
}

void end_option_map()
{
    delete zst_option_map;
    zst_option_map = nullptr;
}

// The map needs its key comparison at construction, which the default construction in build cannot
// supply.
void build_option_map()
{
    zst_option_map = new btkClassMap<btkWString, btkWString>(btkKeyCompare_WText);
    std::atexit(end_option_map);
}

void end_ready_event()
{
    btkHandle_Close(&zst_ready_event);
}

// Manual reset keeps one waiter from using up the signal for the others. Being signalled from the
// start, the event lets get_session pass at once unless something resets it.
void build_ready_event()
{
    (void)btkEvent_Create(&zst_ready_event, true, true);
    std::atexit(end_ready_event);
}

void build_ts_entry()
{
    zst_ts_entry = new btkFSEntry(TS_NAME);
    std::atexit(destroy<btkFSEntry, &zst_ts_entry>);
}

// The numbers are the steps' places. The mutex at 9 precedes the option map at 10 and the event at
// 11, so at exit it outlives both.
const btkStartupStep STORAGE_STEPS[] = {
    { 3, build<std::set<std::string>, &zst_system_prefixes> },
    { 4, build<btkStringSet, &zst_temp_prefixes> },
    { 5, build<btkStringSet, &zst_root_prefixes> },
    { 6, build_recorded_paths },
    { 7, build<std::vector<std::string>, &zst_system_texts> },
    { 8, build<TempNames, &zst_temp_names> },
    { 9, build_session_mutex },
    { 10, build_option_map },
    { 11, build_ready_event },
    { 12, build<btkFSEntry, &zst_install_root_entry> },
    { 13, build_ts_entry },
};

} // namespace

btkStartupSteps zst_startup_steps()
{
    // The count comes from the array's size, here 11 for places 3 to 13, so a new row needs no
    // change here.
    return { STORAGE_STEPS, int32_t(sizeof STORAGE_STEPS / sizeof STORAGE_STEPS[0]) };
}
