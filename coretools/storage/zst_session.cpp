// This module implements the storage client's process-wide session: the
// connection through the installed connection manager, the session opened
// on it, the client id made from the local message peer, the options of new
// transactions and the closing of the session at exit.
#include <atomic>
#include <cstdio>

#include "coretools/services/ct_diag.h"
#include "coretools/storage/internal/zst_internal.h"
#include "coretools/storage/zst_startup.h"
#include "coretools/storage/zst_support.h"
#include "platform/plat_sysinfo.h"
#include "zarevud/asyncore/srcmsg/btkmessage.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtportimpl.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

namespace {

constexpr int32_t READY_WAIT_MS = 30000;
constexpr const char16_t* APPLICATION_NAME = u"ORVOApp";

ZstManager* s_manager = nullptr;
ZstConnection* s_connection = nullptr;
ZstSession* s_session = nullptr;
std::atomic<int32_t> s_closed{ 0 };
btkMsgPeer* s_local_peer = nullptr;

// The process's local message peer, made once on the process's transport.
btkMsgPeer* local_peer()
{
    // Only a successful peer is kept, so a call that fails leaves the pointer null and the next
    // call tries again.
    if (s_local_peer)
        return s_local_peer;
    btkMsgTransport* transport = btk_msg_transport();
    if (!transport)
        transport = btk_msg_transport_init();
    btkMsgPeer* peer = nullptr;
    if (transport && transport->NewPeer(&peer, "", "", "") == E_OK)
        s_local_peer = peer;
    return s_local_peer;
}

// Zero-extends each byte to one UTF-16 unit, which keeps ASCII intact but does not decode UTF-8.
// Size counts units including the terminator and must be at least 1; longer text is cut, so size
// 33 holds 32 digits.
void widen(const char* text, char16_t* out, size_t size)
{
    size_t i = 0;
    for (; text[i] && i + 1 < size; i++)
        out[i] = static_cast<unsigned char>(text[i]);
    out[i] = 0;
}

// The mutex is null before its start-up step and after its clean-up; locking is then skipped.
void lock_session()
{
    if (zst_session_mutex)
        (void)btk_mutex_lock(zst_session_mutex);
}

void unlock_session()
{
    if (zst_session_mutex)
        (void)btk_mutex_unlock(zst_session_mutex);
}

} // namespace

int32_t zst_client_id(char* out)
{
    if (!out)
        return ZST_INVALID;
    btkMsgPeer* peer = local_peer();
    if (!peer)
        return ZST_INVALID;
    uint8_t uuid[BTK_UUID_SIZE];
    peer->GetUuid(uuid);
    size_t length = 0;
    // 33 is the 32 digits plus the terminator, so a smaller buffer from the caller would be
    // overrun.
    return btkUuid_ToText(out, 33, &length, uuid, BTK_UUID_FORM_COMPACT, 0) == E_OK ? ZST_OK : ZST_INVALID;
}

void zst_set_connection_manager(ZstManager* manager)
{
    lock_session();
    s_manager = manager;
    unlock_session();
    // The exit hook reads this flag and leaves the session alone when it is off.
    zst_set_storage_in_use(manager != nullptr);
}

ZstSession* zStorage::get_session()
{
    if (s_closed.load())
        return nullptr;
    lock_session();
    if (!s_connection) {
        // The result is ignored: after 30 seconds without a signal the connection is attempted
        // anyway. The session mutex stays held meanwhile, so other callers wait too.
        if (zst_ready_event)
            (void)btkHandle_Wait(&zst_ready_event, READY_WAIT_MS);
        char id[33];
        // Zeroed first, so a failed client id connects with an empty text.
        char16_t wide_id[33] = {};
        if (zst_client_id(id) == ZST_OK)
            widen(id, wide_id, 33);
        auto* connect = s_manager ? zst_slot(s_manager->methods, &ZstManagerMethods::connect) : nullptr;
        if (!connect) {
            dbg_err_crash("zStorage::get_session", "Unable to get connection manager.");
            unlock_session();
            return nullptr;
        }
        s_connection = connect(s_manager, APPLICATION_NAME, wide_id);
    }
    // Kept apart from connecting, so that when opening fails the next call reuses the connection
    // and retries only the session. Process 1234 asks for "zbaseSession-1234".
    if (s_connection && !s_session) {
        auto* open = zst_slot(s_connection->methods, &ZstConnectionMethods::open_session);
        char name[64];
        std::snprintf(name, sizeof name, "zbaseSession-%d", static_cast<int>(plat_process_id()));
        char16_t wide_name[64];
        widen(name, wide_name, 64);
        s_session = open ? open(s_connection, wide_name) : nullptr;
        // Registered only once a session exists; later calls find s_session set and do not
        // register again.
        if (s_session)
            (void)ct_add_exit_hook(zst_exit_hook);
    }
    ZstSession* session = s_session;
    unlock_session();
    return session;
}

void zst_exit_hook(int32_t)
{
    // The exchange lets only the first call go on, so a direct call and the registered one cannot
    // close twice. It also makes get_session answer null from here on.
    if (s_closed.exchange(1))
        return;
    if (!zst_storage_in_use())
        return;
    lock_session();
    if (s_session && s_connection) {
        // Closing must come before destroying, because close_session is still given the session
        // object.
        if (auto* close = zst_slot(s_connection->methods, &ZstConnectionMethods::close_session))
            (void)close(s_connection, s_session);
        if (auto* destroy = zst_slot(s_session->methods, &ZstSessionMethods::destroy))
            destroy(s_session);
        s_session = nullptr;
    }
    unlock_session();
}

// Splits each name at its first dot: "a.b.c" gives key "a" and value "b.c", and "a" gives an empty
// value. Null names are skipped. The results point into storage reused by the next call, so they
// must be consumed before it.
void zst_make_options(const char16_t* const* names, int32_t count, const ZstOption** options, int32_t* option_count)
{
    static btkXArray<ZstOption> s_options;
    // Before the start-up (or after its teardown) a map of this function's own serves.
    static btkClassMap<btkWString, btkWString> s_own_map(btkKeyCompare_WText);
    btkClassMap<btkWString, btkWString>& map = zst_option_map ? *zst_option_map : s_own_map;
    map.Clear();
    for (int32_t i = 0; i < count; i++) {
        if (!names[i])
            continue;
        int32_t dot = 0;
        while (names[i][dot] && names[i][dot] != u'.')
            dot++;
        btkWString key;
        key.AssignWide(names[i]);
        key.SetLength(dot);
        btkWString value;
        value.AssignWide(names[i][dot] ? names[i] + dot + 1 : u"");
        map.Set(key, value);
    }
    // The text pointers are taken only after the last Set, since a later insertion could move the
    // map's entries. The options follow the map's order, which need not be that of names.
    s_options.Clear();
    for (int32_t i = 0; i < map.Count(); i++)
        s_options.Add(ZstOption{ map.KeyAt(i).Text(), map.ValueAt(i).Text() });
    *options = s_options.Count() ? &s_options[0] : nullptr;
    *option_count = s_options.Count();
}
