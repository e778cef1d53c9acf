// The layer's module (log areas and loggers) and the process-wide transport
// registry: records by id, name buckets indexed by the name's first two
// bytes, and capability lists.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "zarevud/asyncore/srcconn/btkcommapi.h"
#include "zarevud/baselib/btkcountedstart.h"
#include "zarevud/baselib/srclog/btklogger.h"
#include "zarevud/baselib/srcnet/btkurl.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"

namespace {

// ---- module ----------------------------------------------------------------------------

btkCountedStart s_module;

// The name is both the logger's last name part and the key for lookup and release. The logger
// pointer is null before initialization and again after release, so users must be ready for null.
struct LoggerSlot {
    const char* name;
    const char* description;
    btkLogger* logger;
};

LoggerSlot s_loggers[] = {
    {"Transport", "Communication transport logger", nullptr},
    {"Connector", "Connector base logger", nullptr},
    {"Acceptor", "Acceptor base logger", nullptr},
    {"Connection", "Connection base logger", nullptr},
    {"MsgTransport", "Connection base logger", nullptr},
    {"MCConnector", "MsgChannel connector base logger", nullptr},
    {"MCAcceptor", "MsgChannel acceptor base logger", nullptr},
    {"MsgChannel", "MsgChannel base logger", nullptr},
    {"MCMessager", "Messager base logger", nullptr},
};
btkLogger* s_commapi_logger = nullptr;

// The pointer is cleared after the release, so a second call for the same name does nothing.
void release_logger(const char* name)
{
    for (LoggerSlot& slot : s_loggers)
        if (std::strcmp(slot.name, name) == 0 && slot.logger != nullptr) {
            slot.logger->Release();
            slot.logger = nullptr;
        }
}

// ---- registry ----------------------------------------------------------------------------

struct Registration {
    int32_t id;
    btkString name;
    // Bit set from 1 to 15; registration turns 0 into 2 before storing it.
    int32_t mask;
    // From 1 to 3, since 0 is stored as 1. Lookups treat it as a minimum.
    int32_t level;
    int32_t extra;
    // Plain pointer that the registry does not release. Unregistering hands it back to the caller.
    btkCommTransport* transport;
};

using Bucket = std::vector<Registration*>;
// The buckets of the names that start with one byte, by their second byte.
struct BucketRow {
    // The 128 entries match the limit of 0x7F in selects_bucket, which must be checked before
    // indexing. An entry stays null until a name needs it.
    Bucket* buckets[128] = {};
};

// The rows of buckets are made as names of their first byte come: the
// registry is made at every program's start, and a whole table of every
// pair would be written (and its memory taken) before any name is in it.
struct Registry {
    // Guards all the tables below. One record is pointed to from by_id, from its bucket and from
    // several capability lists, so it must leave all of them before it is deleted.
    std::mutex lock;
    std::vector<Registration*> by_id; // sorted by id
    BucketRow* bucket_rows[128] = {};
    std::vector<Registration*> capabilities[16]; // index 1..15
    int32_t next_id = 0;
};

Registry* s_registry = nullptr;
std::once_flag s_registry_once;

// With create false the result is null until someone has made the registry, so lookups do not
// allocate one. The flag is spent even if the allocation fails, so a failure is not retried.
Registry* registry(bool create)
{
    if (create)
        std::call_once(s_registry_once, [] { s_registry = new (std::nothrow) Registry; });
    return s_registry;
}

// True when the name's first two bytes can select a bucket.
bool selects_bucket(const char* name)
{
    // The order of the tests matters: an empty name stops at its first byte and nothing is read
    // past the terminator. For example "tcp" selects row 116 and column 99.
    return name != nullptr && name[0] != '\0' && name[1] != '\0' && static_cast<unsigned char>(name[0]) <= 0x7F &&
           static_cast<unsigned char>(name[1]) <= 0x7F;
}

// The bucket slot of a name that selects one, under the registry's lock;
// its row is made when `create` is set, otherwise a name whose row is not
// there yet has none (null).
Bucket** bucket_slot(Registry* reg, const char* name, bool create)
{
    // A reference, so that the row made below is stored in the table itself.
    BucketRow*& row = reg->bucket_rows[static_cast<unsigned char>(name[0])];
    if (row == nullptr) {
        if (!create)
            return nullptr;
        row = new (std::nothrow) BucketRow{};
        if (row == nullptr)
            return nullptr;
    }
    return &row->buckets[static_cast<unsigned char>(name[1])];
}

void remove_from(std::vector<Registration*>& list, Registration* record)
{
    list.erase(std::remove(list.begin(), list.end(), record), list.end());
}

// Must be called with the registry's lock held. It deletes the record but not the transport, which
// it returns; an unknown id gives null.
btkCommTransport* unregister_locked(Registry* reg, int32_t id)
{
    auto it = std::lower_bound(reg->by_id.begin(), reg->by_id.end(), id,
                               [](const Registration* r, int32_t wanted) { return r->id < wanted; });
    if (it == reg->by_id.end() || (*it)->id != id)
        return nullptr;
    Registration* record = *it;
    reg->by_id.erase(it);
    // All lists are searched, not just those the mask selects; removing a record that is absent
    // changes nothing.
    for (auto& list : reg->capabilities)
        remove_from(list, record);
    const char* name = record->name.Text();
    if (Bucket** slot = selects_bucket(name) ? bucket_slot(reg, name, false) : nullptr;
        slot != nullptr && *slot != nullptr)
        remove_from(**slot, record);
    // Read before the delete, as is the name used above, because both live in the record.
    btkCommTransport* transport = record->transport;
    delete record;
    return transport;
}

} // namespace

// ---- module ----------------------------------------------------------------------------

int32_t btk_commapi_start()
{
    // Start and end work on the same counter, s_module, so each start needs one matching
    // btk_commapi_end.
    return btkCountedStart_Acquire(s_module, [] { return btk_commapi_init(); });
}

void btk_commapi_end()
{
    btkCountedStart_Release(s_module, [] { btk_commapi_release_loggers(); });
}

bool btk_comm_registry_init()
{
    return registry(true) != nullptr;
}

int32_t btk_commapi_status()
{
    return btkCountedStart_Status(s_module);
}

int32_t btk_commapi_init()
{
    btkLogArea* base = btk_log_area_register("CORE_COMMAPI_BASE", "Basic COMMAPI operations");
    btkLogArea* lifecycle = btk_log_area_register("CORE_COMMAPI_LIFECYCLE", "COMMAPI objects lifecycle");
    btkLogArea* states = btk_log_area_register("CORE_COMMAPI_STATES", "COMMAPI objects states and transitions");
    btkLogArea* events = btk_log_area_register("CORE_COMMAPI_EVID", "COMMAPI events dispatch");
    (void)btk_log_area_register("CORE_COMMAPI_RECOVERY", "COMMAPI recovery processing/handling");
    // The group needs all four areas, so it is skipped if one of them could not be registered. The
    // typed null ends the list.
    if (base != nullptr && lifecycle != nullptr && states != nullptr && events != nullptr)
        (void)btk_log_area_group_register("CORE_COMMAPI_ALL", "All log areas related to COMMAPI layer", base,
                                          lifecycle, states, events, static_cast<btkLogArea*>(nullptr));

    int32_t error = E_OK;
    btkLogger* core = btk_log_get_logger("", "Core", "Framework logger", &error);
    error = E_OK;
    s_commapi_logger = btk_log_get_logger("Core", "CommApi", "Communication layer base logger", &error);
    // Without the base logger the slots stay null and the function still returns E_OK, so missing
    // logging does not stop the module from starting.
    if (s_commapi_logger != nullptr)
        for (LoggerSlot& slot : s_loggers) {
            error = E_OK;
            slot.logger = btk_log_get_logger(s_commapi_logger->FullName().Text(), slot.name, slot.description,
                                             &error);
        }
    if (core != nullptr)
        core->Release();
    return E_OK;
}

void btk_commapi_release_loggers()
{
    // The order is fixed here and differs from the table's. The base logger, whose full name the
    // others were created under, is released last.
    static const char* const order[] = {"MCMessager", "MsgTransport", "MCConnector", "MCAcceptor", "MsgChannel",
                                        "Connection", "Acceptor",     "Connector",   "Transport"};
    for (const char* name : order)
        release_logger(name);
    if (s_commapi_logger != nullptr)
        s_commapi_logger->Release();
    s_commapi_logger = nullptr;
}

// The pointer is borrowed: the table keeps the reference, so callers must not release it or use it
// after btk_commapi_release_loggers. Unknown names give null.
void* btk_commapi_logger(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (LoggerSlot& slot : s_loggers)
        if (std::strcmp(slot.name, name) == 0)
            return slot.logger;
    return nullptr;
}

// ---- registry ----------------------------------------------------------------------------

int32_t btk_register_comm_transport(int32_t* id, btkCommTransport* transport, const char* name, int32_t mask,
                                    int32_t level, int32_t extra)
{
    // Two bytes are the minimum because both index the bucket table. Zero is valid for mask and
    // level and selects the defaults set below.
    if (name == nullptr || std::strlen(name) < 2 || mask < 0 || mask > 15 || level < 0 || level > 3)
        return E_INVALID_ARG;
    Registry* reg = registry(true);
    if (reg == nullptr)
        return E_NO_MEMORY;
    if (!selects_bucket(name))
        return E_INVALID_ARG; // the first two bytes must be 7-bit
    if (mask == 0)
        mask = 2;
    if (level == 0)
        level = 1;

    std::lock_guard<std::mutex> hold(reg->lock);
    Bucket** slot = bucket_slot(reg, name, true);
    if (slot == nullptr)
        return E_NO_MEMORY;
    if (*slot == nullptr) {
        *slot = new (std::nothrow) Bucket;
        if (*slot == nullptr)
            return E_NO_MEMORY;
    }
    // The new record is made before the old one of the same name is removed, so running out of
    // memory here leaves the old registration in place.
    auto* record = new (std::nothrow) Registration{0, btkString(name), mask, level, extra, transport};
    if (record == nullptr)
        return E_NO_MEMORY;
    record->id = btk_atomic_inc32(&reg->next_id);
    // A new registration replaces one of the same name. unregister_locked erases from the very
    // bucket being walked, which invalidates the iterators, so the loop must stop at once. One
    // match is enough, as this step keeps names unique.
    for (Registration* old : **slot)
        if (old->name == record->name) {
            (void)unregister_locked(reg, old->id);
            break;
        }
    reg->by_id.push_back(record); // ids only grow: the index stays sorted
    (*slot)->push_back(record);
    // The record joins the list of each nonzero subset of its mask. A mask of 6 gives lists 2, 4
    // and 6, so one list holds the records that have at least those bits.
    for (int32_t v = 1; v <= 15; ++v)
        if ((v & mask) == v)
            reg->capabilities[v].push_back(record);
    if (id != nullptr)
        *id = record->id;
    return E_OK;
}

btkCommTransport* btk_find_comm_transport(const char* name, int32_t mask, int32_t level)
{
    // Here -1 means that the value does not matter, while 0 stands for the same defaults as in
    // registration.
    if (mask < -1 || mask > 15 || level < -1 || level > 3)
        return nullptr;
    Registry* reg = registry(false);
    if (reg == nullptr)
        return nullptr;
    if (!selects_bucket(name))
        return nullptr;
    if (mask == 0)
        mask = 2;
    if (level == 0)
        level = 1;
    std::lock_guard<std::mutex> hold(reg->lock);
    Bucket** slot = bucket_slot(reg, name, false);
    if (slot == nullptr || *slot == nullptr)
        return nullptr;
    for (Registration* record : **slot) {
        if (!record->name.EqualsText(name))
            continue;
        // All requested bits must be present: asking for 3 from a record with mask 2 leaves 2,
        // which is not 3. The search ends there because no other record has this name.
        if (mask != -1 && (record->mask & mask) != mask)
            return nullptr;
        if (level != -1 && record->level < level)
            return nullptr;
        // The pointer is used after the lock is released, and no reference is added here, so the
        // transport must outlive its users.
        return record->transport;
    }
    return nullptr;
}

// The transport comes back to the caller, who decides what becomes of it. Null means that the id,
// or the registry itself, does not exist.
btkCommTransport* btk_unregister_comm_transport(int32_t id)
{
    Registry* reg = registry(false);
    if (reg == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> hold(reg->lock);
    return unregister_locked(reg, id);
}

btkCommTransport* btk_find_comm_transport_for_url(const char* locator, int32_t mask, int32_t level,
                                                  btkString* address)
{
    if (locator == nullptr)
        return nullptr;
    btkString scheme;
    btkString host;
    btkString path;
    int32_t port = -1;
    (void)btk_url_parse(btkString(locator), scheme, host, port, path);
    // The parser's result is ignored; a scheme that is still null is what marks the locator as
    // unusable. The scheme then serves as the transport's registered name.
    if (scheme.IsNull())
        return nullptr;
    btkCommTransport* transport = btk_find_comm_transport(scheme.Text(), mask, level);
    // The address is filled only when a transport was found and the caller asked for it. A failure
    // of AddressOf does not change the returned transport.
    if (transport != nullptr && address != nullptr)
        (void)transport->AddressOf(*address, locator);
    return transport;
}

int32_t btk_read_comm_endpoint(btkCommEndpoint** out, btkIStream* stream)
{
    if (out == nullptr || *out != nullptr || stream == nullptr)
        return E_INVALID_ARG;
    if (stream->IsBad() || stream->Serializer() == nullptr || stream->InputBuffer() == nullptr)
        return E_IO_FAILURE;
    btkString locator;
    // The read result is folded into the stream's own state, so the IsBad test below catches a
    // failed read and the stream stays marked for later readers.
    stream->ApplySerializerResult(stream->Serializer()->ReadString(locator, stream->InputBuffer(), 0));
    if (stream->IsBad())
        return E_IO_FAILURE;
    btkString address;
    // The two -1 values accept any mask and level, so the locator's scheme alone picks the
    // transport.
    btkCommTransport* transport = btk_find_comm_transport_for_url(locator.Text(), -1, -1, &address);
    if (transport == nullptr)
        return E_TRANSPORT_NOT_FOUND;
    return transport->NewEndpoint(out, address.Text());
}
