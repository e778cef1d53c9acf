// This module implements the merge of the layers' start-up tables and the
// base toolkit's own steps: the base library, UUID provider, version query
// and text languages starts and the release of the base library's file
// streams, the runtime references and power-of-two word, the string module's
// buffer set and runtime mutex, the file-system entries', the poller's, the
// shared serializers' and the event kinds' guards, the debug-help lock, the
// shared empty strings, the traceback hook offer, the socket library, the
// poller and cookie store, the thread library's objects, library guard and
// runtime mutex, the exported process stream's exit, the session recorder's
// mutexes and start, the event-kind mutex and draw, and the reader/writer
// lock back end.
#include "zarevud/baselib/srcsys/btkstartup.h"

#include <cstdlib>
#include <vector>

#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/btksync.h"
#include "zarevud/baselib/srcnet/btkasyncpoller.h"
#include "zarevud/baselib/srcnet/btkcookie.h"
#include "zarevud/baselib/srcnet/btksocket.h"
#include "zarevud/baselib/srclog/btklogmanager.h"
#include "zarevud/baselib/srclog/btksbrecorder.h"
#include "zarevud/baselib/srcsys/btkbaselib.h"
#include "zarevud/baselib/srcsys/btkeventkind.h"
#include "zarevud/baselib/srcsys/btkfsentry.h"
#include "zarevud/baselib/srcsys/btkosfacade.h"
#include "zarevud/baselib/srcsys/btkstackwalker.h"
#include "zarevud/baselib/srcsys/btktraceback.h"
#include "zarevud/baselib/srcsys/btkuuid.h"
#include "zarevud/baselib/streamsrc/btkfilestream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/baselib/threadlibsrc/internal/thr_state.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/btk_fatal.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

namespace {

int32_t s_event_kind = 0;
thrMutex* s_base_mutex = nullptr;
thrMutex* s_second_mutex = nullptr;
btkCriticalSection* s_spin_section = nullptr;
WSAInitializer* s_socket_library = nullptr;
thrMTSafeStaticsSet* s_statics_set = nullptr;

// A start-up object in a slot, deleted at exit. A slot in a table is named
// by the table and its index: the address of an array element is not a
// template argument every compiler takes.
template <thrMutex** Slots, int Index = 0>
void delete_mutex()
{
    delete Slots[Index];
    Slots[Index] = nullptr;
}

template <thrMutex** Slots, int Index = 0>
void build_mutex()
{
    Slots[Index] = new thrMutex();
    std::atexit(delete_mutex<Slots, Index>);
}

template <class T, T** Slot>
void delete_object()
{
    delete *Slot;
    *Slot = nullptr;
}

// A module guard in the module's slot, ended at exit (see thrRetireAtExit).
template <MT_LIBRARY_GUARD** Slot>
void delete_guard()
{
    thrRetireAtExit(__atomic_exchange_n(Slot, nullptr, __ATOMIC_ACQ_REL));
}

template <MT_LIBRARY_GUARD** Slot>
void build_guard()
{
    *Slot = new MT_LIBRARY_GUARD();
    std::atexit(delete_guard<Slot>);
}

void build_spin_section()
{
    s_spin_section = new btkCriticalSection(10);
    std::atexit(delete_object<btkCriticalSection, &s_spin_section>);
}

void build_poller()
{
    // A function-local object: its destructor joins the exit list here.
    (void)btk_async_poller();
}

void build_cookie_store()
{
    (void)btk_cookie_jar();
}

void start_socket_library()
{
    s_socket_library = new WSAInitializer();
    std::atexit(delete_object<WSAInitializer, &s_socket_library>);
}

void build_library_guard()
{
    thrLibraryGuard_Make();
    std::atexit(thrLibraryGuard_Delete);
}

void build_library_runtime_mutex()
{
    thrLibraryRuntimeMutex_Make();
    std::atexit(thrLibraryRuntimeMutex_Delete);
}

void register_serializer_guard_wait()
{
    // Runs before the guard is deleted: a creation still in progress ends
    // first. The shared serializers themselves are never destroyed.
    std::atexit(btk_serializer_guard_wait);
}

void register_std_stream_exit()
{
    std::atexit(btkProcess::StdStreamExit);
}

void build_workers_gone_event()
{
    // Kept for the life of the process; the thread library uses it once
    // threading is on.
    if (!thr_state.all_workers_gone)
        (void)btkEvent_Create(&thr_state.all_workers_gone, false, false);
}

void build_statics_set()
{
    s_statics_set = new thrMTSafeStaticsSet();
}

void register_statics_set_end()
{
    // Its destructor warns about statics still under initialisation.
    std::atexit(delete_object<thrMTSafeStaticsSet, &s_statics_set>);
}

void start_baselib()
{
    // Registers its own counted end with the exit list.
    (void)btkBaselib_Init();
}

void register_file_release()
{
    std::atexit(btkBaselib_ReleaseFiles);
}

void build_buffer_set()
{
    btkString_BufferSetMake();
    std::atexit(btkString_BufferSetDelete);
}

void make_string_runtime_mutex()
{
    // Kept for the life of the process.
    btkString_RuntimeMutexMake();
}

void make_dbghelp_lock()
{
    (void)btk_dbghelp_lock();
    std::atexit(btk_dbghelp_lock_delete);
}

void force_empty_strings()
{
    (void)btkString::EmptyString();
    (void)btkWString::EmptyString();
}

void offer_traceback_hook()
{
    (void)btk_rtl_init();
    // Unforced: the runtime core installs and publishes it only as its owner.
    btk_set_traceback_hook(btkTraceback_Hook, 0);
    std::atexit(btk_rtl_term);
}

void start_uuid()
{
    (void)btkUuid_ModuleStart();
    std::atexit(btkUuid_ModuleEnd);
}

void start_logging()
{
    // Already started by the event-log holder where the core services run
    // first; the counted start makes this one free.
    (void)btk_log_module_init();
}

void start_version_module()
{
    (void)btkOSVersion_ModuleStart();
    std::atexit(btkOSVersion_ModuleEnd);
}

void start_recorder()
{
    (void)btk_sb_init();
    std::atexit(btk_sb_term);
}

void draw_event_kind()
{
    s_event_kind = btkEvent::NextKind();
}

void start_languages()
{
    // A further counted reference: the text layer's own start-up holds the first.
    (void)btk_i18n_start();
    std::atexit(btk_i18n_release);
}

void take_runtime_reference()
{
    (void)btk_rtl_init();
    std::atexit(btk_rtl_term);
}

void store_runtime_pow2()
{
    btk_rtl_store_pow2();
}

void end_lock_back_end()
{
    (void)btk_srwlock_module_end();
}

void select_lock_back_end()
{
    (void)btk_srwlock_select_api();
    std::atexit(end_lock_back_end);
}

// The places left free belong to the steps of other layers.
const btkStartupStep BASELIB_STEPS[] = {
    { 30, build_spin_section },
    { 38, start_baselib },
    { 39, build_mutex<&s_base_mutex> },
    { 40, register_file_release },
    { 41, build_guard<&btk_fsentry_guard> },
    { 42, build_buffer_set },
    { 43, make_string_runtime_mutex },
    { 44, force_empty_strings },
    { 45, build_mutex<&s_second_mutex> },
    { 46, offer_traceback_hook },
    { 47, make_dbghelp_lock },
    { 49, build_poller },
    { 50, build_guard<&btk_poller_guard> },
    { 51, build_cookie_store },
    { 52, start_socket_library },
    { 53, build_workers_gone_event },
    { 54, build_statics_set },
    { 55, register_statics_set_end },
    { 56, build_library_guard },
    { 57, build_library_runtime_mutex },
    { 58, start_uuid },
    { 59, start_logging },
    { 60, build_guard<&btk_serializer_guard> },
    { 61, register_serializer_guard_wait },
    { 62, start_version_module },
    { 63, register_std_stream_exit },
    { 64, build_mutex<btk_sb_mutexes, 0> },
    { 65, build_mutex<btk_sb_mutexes, 1> },
    { 66, start_recorder },
    { 67, build_mutex<&btk_event_kind_mutex> },
    { 68, build_guard<&btk_event_guard> },
    { 69, draw_event_kind },
    { 70, start_languages },
    { 71, take_runtime_reference },
    { 72, store_runtime_pow2 },
    { 73, select_lock_back_end },
};

}  // namespace

thrMTSafeStaticsSet* btk_startup_statics_set()
{
    return s_statics_set;
}

int32_t btk_startup_event_kind()
{
    return s_event_kind;
}

btkStartupSteps btkBaselib_StartupSteps()
{
    return { BASELIB_STEPS, int32_t(sizeof BASELIB_STEPS / sizeof BASELIB_STEPS[0]) };
}

void btk_startup_run(const btkStartupSteps* tables, int32_t table_count)
{
    std::vector<int32_t> next(size_t(table_count), 0);
    for (;;) {
        int32_t chosen = -1;
        for (int32_t t = 0; t < table_count; ++t) {
            if (next[size_t(t)] >= tables[t].count)
                continue;
            const int32_t place = tables[t].steps[next[size_t(t)]].place;
            if (chosen < 0 || place < tables[chosen].steps[next[size_t(chosen)]].place)
                chosen = t;
        }
        if (chosen < 0)
            return;
        tables[chosen].steps[next[size_t(chosen)]++].run();
    }
}
