// The module registry: pages of class entries in the owner context, records
// of callbacks and modules, delivery of attach and detach, and the deferred
// commands that calls made from inside a delivery turn into.
#include "zarevud/rtlcore/btk_dlm.h"

#include <cstring>

#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/internal/rtl_dlm.h"
#include "zarevud/rtlcore/internal/rtl_lock.h"
#include "zarevud/rtlcore/internal/rtl_state.h"

namespace {

// Record flags: identifier bits 14 to 31 (local bit and registration
// counter), then two state bits.
constexpr uint32_t ID_BITS = 0xFFFFC000u;
// Bit 14 of the flags and of the identifier. It is set when a registration passes 0 for global,
// and deliver reads it to keep a record within its own context.
constexpr uint32_t LOCAL = 0x4000u;
// One step of the registration counter, which fills bits 15 to 31. The first local record of class
// 5 gets flags 0xC000 and identifier 0xC005; a global one would get 0x8000 and 0x8005.
constexpr uint32_t COUNTER_STEP = 0x8000u;
// Set once the record's own announcement has started. A record is linked before that, so the
// delivery loops test this bit to pass over those whose announcement still waits in the queue.
constexpr uint32_t ANNOUNCED = 1u << 13;
// Set when a removal has been queued but not yet carried out. The record is still linked and
// allocated then, yet lookups by identifier no longer find it.
constexpr uint32_t REMOVAL_PENDING = 1u << 12;
// The low 14 bits of an identifier hold the class. In a record's flags the two state bits lie in
// this same range, so flags must be masked with ID_BITS before a class is combined with them.
constexpr uint32_t CLASS_BITS = 0x3FFFu;

constexpr int32_t PAGE_ENTRIES = 256;
constexpr int32_t PAGE_GROWTH = 8;

// Deferred command types.
constexpr int32_t CMD_ANNOUNCE_CALLBACK = 1;
constexpr int32_t CMD_REMOVE_CALLBACK = 2;
constexpr int32_t CMD_ANNOUNCE_MODULE = 4;
constexpr int32_t CMD_REMOVE_MODULE = 5;

// Null comes back both for a null text and for a failed allocation, so a caller that must tell
// them apart tests the text first, as the fill functions below do.
char* copy_text(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(btk_pvt_alloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

} // namespace

// Registry records live in the private allocator; each ends through its
// virtual deleting destructor.
struct btkDlmRecord {
    virtual ~btkDlmRecord() = default;
    // Being noexcept, this operator may return null, and the new expression then skips the
    // constructor and yields null. That is why the callers of new in this file test the result
    // instead of catching an exception.
    static void* operator new(size_t size) noexcept { return btk_pvt_alloc(size); }
    static void operator delete(void* block) { btk_pvt_free(block); }
};

// One registered callback, a member of its class entry's doubly linked list. Both directions are
// needed: attaches run from the oldest to the newest and detaches the other way round.
struct btkDlmNtfCbInfo final : btkDlmRecord {
    uint32_t flags = 0;
    btkDlmNtfCbInfo* older = nullptr;
    btkDlmNtfCbInfo* newer = nullptr;
    btkLibsCtx* ctx = nullptr; // the registering module's context
    btk_dlm_callback_fn callback = nullptr;
    void* user_data = nullptr;
    char* filter = nullptr; // module name to match, null for every module
    // Stays null until the registration is certain, so destroying a half-built record leaves
    // user_data with the caller.
    btk_dlm_free_fn free_fn = nullptr; // gets user_data when the callback is removed

    ~btkDlmNtfCbInfo() override
    {
        btk_pvt_free(filter);
        // Runs on every destruction of the record, whether by direct removal, queued removal or
        // freeing of the tables. An exception must not leave a destructor, as that would end the
        // program, so it is swallowed here.
        if (free_fn != nullptr && user_data != nullptr) {
            try {
                free_fn(user_data);
            } catch (...) {
            }
        }
    }
};

// One registered module or service table. The list is singly linked, so unlinking has to search
// from the newest record.
struct btkDlmNtfInfo final : btkDlmRecord {
    uint32_t flags = 0;
    btkDlmNtfInfo* older = nullptr;
    btkLibsCtx* ctx = nullptr;
    void* identity = nullptr;
    char* name = nullptr;
    void* services = nullptr;
    // Called by remove_module after the detach deliveries, not by the destructor; a record deleted
    // because its registration failed therefore leaves services untouched.
    btk_dlm_free_fn table_free = nullptr;

    ~btkDlmNtfInfo() override { btk_pvt_free(name); }
};

// A deferred command. It does not own its target: deleting the command leaves the record alone,
// and type tells run_queue which record type to cast the target to.
struct btkDlmNtfCmd final : btkDlmRecord {
    btkDlmNtfCmd* next = nullptr;
    int32_t type = 0;
    int16_t class_id = 0;
    btkDlmRecord* target = nullptr;
};

// The callbacks of one class. newest and oldest are both null or both set, and the counter is
// separate from the one for modules of the same class.
struct btkDlmCbEntry {
    uint32_t counter;
    btkDlmNtfCbInfo* newest;
    btkDlmNtfCbInfo* oldest;
};

struct btkDlmModEntry {
    uint32_t counter;
    btkDlmNtfInfo* newest;
};

struct btkDlmCbPage {
    btkDlmCbEntry entries[PAGE_ENTRIES];
};

struct btkDlmModPage {
    btkDlmModEntry entries[PAGE_ENTRIES];
};

namespace {

// A class number splits into 6 bits of page and 8 bits of entry: class 0x1234 is entry 0x34 (52)
// of page 0x12 (18). The mask keeps the page within 0 to 63.
int32_t page_of(int32_t class_id)
{
    return (class_id >> 8) & 0x3F;
}

int32_t entry_of(int32_t class_id)
{
    return class_id & 0xFF;
}

// The state bits in flags overlap the class bits, so they are masked off first; the identifier
// thus stays the same while a record is announced or marked for removal.
int32_t identifier(uint32_t flags, int32_t class_id)
{
    return static_cast<int32_t>((flags & ID_BITS) | static_cast<uint32_t>(class_id));
}

// Null means that nothing was ever registered in that page, either because the array is too short
// or because its slot is still empty.
template <class Page>
Page* find_page(int32_t count, Page** pages, int32_t class_id)
{
    const int32_t page = page_of(class_id);
    return page < count ? pages[page] : nullptr;
}

// Finds or creates the page of class_id; null when out of memory.
template <class Page>
Page* ensure_page(int32_t* count, Page*** pages, int32_t class_id)
{
    const int32_t page = page_of(class_id);
    if (page >= *count) {
        // Rounds up to a multiple of eight slots: page 18 gives (18 / 8 + 1) * 8 = 24. Growing
        // moves the page pointers but not the pages, so entry pointers held by a caller stay
        // valid.
        const int32_t grown = (page / PAGE_GROWTH + 1) * PAGE_GROWTH;
        auto** array = static_cast<Page**>(btk_pvt_realloc(*pages, sizeof(Page*) * static_cast<size_t>(grown)));
        if (array == nullptr)
            return nullptr;
        // The added slots hold garbage after the reallocation and must be null before count covers
        // them, since find_page and rtl_dlm_free_tables read each slot below count.
        for (int32_t i = *count; i < grown; ++i)
            array[i] = nullptr;
        *pages = array;
        *count = grown;
    }
    if ((*pages)[page] == nullptr) {
        auto* created = static_cast<Page*>(btk_pvt_alloc(sizeof(Page)));
        if (created == nullptr)
            return nullptr;
        // Zeroed entries are valid empty ones: counter 0 and null list ends.
        std::memset(created, 0, sizeof(Page));
        (*pages)[page] = created;
    }
    return (*pages)[page];
}

btkDlmCbEntry* callback_entry(btkDlmTables* tables, int32_t class_id)
{
    btkDlmCbPage* page = find_page(tables->callback_page_count, tables->callback_pages, class_id);
    return page != nullptr ? &page->entries[entry_of(class_id)] : nullptr;
}

btkDlmModEntry* module_entry(btkDlmTables* tables, int32_t class_id)
{
    btkDlmModPage* page = find_page(tables->module_page_count, tables->module_pages, class_id);
    return page != nullptr ? &page->entries[entry_of(class_id)] : nullptr;
}

// The registry of the calling module's process: the owner context's tables
// and the owner's flags word.
struct Registry {
    btkDlmTables* tables;
    uint32_t* flags;
    btkLibsCtx* ctx; // the calling module's context
};

// Fails when the caller has no context or the context has no owner. The tables and flags come from
// the owner, so all contexts with the same owner share one registry, while ctx remains the
// caller's own for the local test.
bool open_registry(Registry* registry)
{
    btkLibsCtx* ctx = btk_get_libs_ctx();
    if (ctx == nullptr || ctx->owner == nullptr)
        return false;
    registry->tables = &ctx->owner->registry;
    registry->flags = &ctx->owner->flags;
    registry->ctx = ctx;
    return true;
}

// Read with the runtime lock held. A set flag then means that the call comes from inside a
// delivery, where lists must not lose records, so the change is queued.
bool delivering(const Registry& registry)
{
    return (*registry.flags & BTK_CTX_DELIVERING) != 0;
}

void set_status(int32_t* status, int32_t value)
{
    if (status != nullptr)
        *status = value;
}

// Calls one callback about one module if the two may see each other. The callback cannot be freed
// during its own call, because an unregistration made from there is queued.
void deliver(btkDlmNtfCbInfo* callback, const btkDlmNtfInfo* module, int32_t class_id, int32_t kind)
{
    // A callback whose removal was accepted is not called again.
    if ((callback->flags & REMOVAL_PENDING) != 0)
        return;
    // If either side is local, both must come from the same context; two global records always
    // pass.
    if (callback->ctx != module->ctx && ((callback->flags | module->flags) & LOCAL) != 0)
        return;
    // A module without a name matches no filter and so reaches just the callbacks that have none.
    if (callback->filter != nullptr && (module->name == nullptr || std::strcmp(callback->filter, module->name) != 0))
        return;
    // An exception from a callback must not end the walk over the list, or the remaining callbacks
    // would miss the event.
    try {
        callback->callback(identifier(callback->flags, class_id), class_id, module->name, module->identity,
                           module->services, callback->user_data, kind);
    } catch (...) {
    }
}

// Tells a callback of the modules already announced. One whose announcement is still queued is
// passed over, and finds this callback marked when its own turn comes. Each pair thus meets once,
// at the later of the two announcements.
void announce_callback(Registry& registry, btkDlmNtfCbInfo* callback, int32_t class_id)
{
    callback->flags |= ANNOUNCED;
    btkDlmModEntry* entry = module_entry(registry.tables, class_id);
    if (entry == nullptr)
        return;
    for (btkDlmNtfInfo* module = entry->newest; module != nullptr; module = module->older) {
        if ((module->flags & ANNOUNCED) != 0)
            deliver(callback, module, class_id, BTK_DLM_ATTACH);
    }
}

void announce_module(Registry& registry, btkDlmNtfInfo* module, int32_t class_id)
{
    module->flags |= ANNOUNCED;
    btkDlmCbEntry* entry = callback_entry(registry.tables, class_id);
    if (entry == nullptr)
        return;
    // Oldest first, so callbacks hear of an attach in the order they were registered. One
    // registered during this walk is appended and reached, but it is not yet marked; its own
    // queued announcement delivers this module to it.
    for (btkDlmNtfCbInfo* callback = entry->oldest; callback != nullptr; callback = callback->newer) {
        if ((callback->flags & ANNOUNCED) != 0)
            deliver(callback, module, class_id, BTK_DLM_ATTACH);
    }
}

// Either neighbour may be missing, in which case the entry's matching end moves instead. The
// record itself is not freed.
void unlink_callback(btkDlmCbEntry* entry, btkDlmNtfCbInfo* callback)
{
    if (callback->newer != nullptr)
        callback->newer->older = callback->older;
    else
        entry->newest = callback->older;
    if (callback->older != nullptr)
        callback->older->newer = callback->newer;
    else
        entry->oldest = callback->newer;
    callback->older = callback->newer = nullptr;
}

bool unlink_module(btkDlmModEntry* entry, btkDlmNtfInfo* module)
{
    // Walks the links rather than the records, so removing the first record needs no special case:
    // link then points at entry->newest itself.
    for (btkDlmNtfInfo** link = &entry->newest; *link != nullptr; link = &(*link)->older) {
        if (*link == module) {
            *link = module->older;
            module->older = nullptr;
            return true;
        }
    }
    return false;
}

// Delivers the detach of an unlinked module and destroys it; the caller has
// set the delivering flag.
void remove_module(Registry& registry, btkDlmNtfInfo* module, int32_t class_id)
{
    btkDlmCbEntry* entry = callback_entry(registry.tables, class_id);
    if (entry != nullptr && (module->flags & ANNOUNCED) != 0) {
        // Newest first, the reverse of the attach order. A module removed before it was announced
        // gets no detach, as nobody was told of its attach.
        for (btkDlmNtfCbInfo* callback = entry->newest; callback != nullptr; callback = callback->older) {
            if ((callback->flags & ANNOUNCED) != 0)
                deliver(callback, module, class_id, BTK_DLM_DETACH);
        }
    }
    // Must follow the detach loop, since the callbacks are still handed services there.
    if (module->table_free != nullptr && module->services != nullptr) {
        try {
            module->table_free(module->services);
        } catch (...) {
        }
    }
    delete module;
}

// Appends at the tail. The order matters: a record registered and removed within one delivery has
// its announcement carried out before the removal frees it.
bool queue_command(Registry& registry, int32_t type, int32_t class_id, btkDlmRecord* target)
{
    auto* command = new btkDlmNtfCmd;
    if (command == nullptr)
        return false;
    command->type = type;
    command->class_id = static_cast<int16_t>(class_id);
    command->target = target;
    if (registry.tables->queue_tail != nullptr)
        registry.tables->queue_tail->next = command;
    else
        registry.tables->queue_head = command;
    registry.tables->queue_tail = command;
    return true;
}

// Carries out the deferred commands, those queued meanwhile included; the
// delivering flag is set.
void run_queue(Registry& registry)
{
    btkDlmTables* tables = registry.tables;
    while (tables->queue_head != nullptr) {
        btkDlmNtfCmd* command = tables->queue_head;
        // The command is taken off before it runs, because running it can append others. When the
        // queue empties, the tail must be cleared too, or the next command would be hung onto a
        // deleted one.
        tables->queue_head = command->next;
        if (tables->queue_head == nullptr)
            tables->queue_tail = nullptr;
        const int32_t class_id = command->class_id;
        switch (command->type) {
        case CMD_ANNOUNCE_CALLBACK:
            announce_callback(registry, static_cast<btkDlmNtfCbInfo*>(command->target), class_id);
            break;
        case CMD_REMOVE_CALLBACK: {
            auto* callback = static_cast<btkDlmNtfCbInfo*>(command->target);
            // The entry exists, since the record was linked into it at registration and pages last
            // until the tables are freed. Deleting the record can run its free function, whose own
            // registry calls are queued and picked up by this loop.
            unlink_callback(callback_entry(tables, class_id), callback);
            delete callback;
            break;
        }
        case CMD_ANNOUNCE_MODULE:
            announce_module(registry, static_cast<btkDlmNtfInfo*>(command->target), class_id);
            break;
        case CMD_REMOVE_MODULE: {
            auto* module = static_cast<btkDlmNtfInfo*>(command->target);
            // The module is unlinked before its detach is delivered, so a callback registered
            // during the detach is not told of an attach when its own command runs.
            if (unlink_module(module_entry(tables, class_id), module))
                remove_module(registry, module, class_id);
            break;
        }
        default:
            break;
        }
        delete command;
    }
}

// Marks the registry as delivering for one block and drains the queue at its end. Scopes do not
// nest: one is opened just where the flag was found clear, and calls from inside find it set and
// queue their work.
class DeliveryScope {
public:
    explicit DeliveryScope(Registry& registry) : m_registry(registry) { *registry.flags |= BTK_CTX_DELIVERING; }
    ~DeliveryScope()
    {
        // The queue runs before the flag is cleared, because the commands deliver too and their
        // callbacks must go on deferring changes.
        run_queue(m_registry);
        *m_registry.flags &= ~BTK_CTX_DELIVERING;
    }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

private:
    Registry& m_registry;
};

bool valid_class(int32_t class_id)
{
    return class_id >= 1 && class_id <= BTK_DLM_CLASS_MAX;
}

// Rejects class 0, class 0x3FFF and values whose upper 18 bits are all set. The -1 of a failed
// registration is among them.
bool valid_identifier(int32_t id)
{
    const uint32_t value = static_cast<uint32_t>(id);
    const uint32_t class_part = value & CLASS_BITS;
    return class_part != 0 && class_part != CLASS_BITS && value < ID_BITS;
}

// Flags of a new registration: the entry's counter stepped, and the local bit.
uint32_t next_flags(uint32_t* counter, int32_t global)
{
    *counter += COUNTER_STEP;
    // The counter's low 15 bits stay zero, so the local bit can be added without disturbing it.
    // Callbacks and modules count separately: the first local one of each in class 5 both get
    // 0xC005, so an identifier must go back to the unregister function of its own kind.
    return (global != 0 ? 0u : LOCAL) | *counter;
}

// What differs between the two kinds of registry records.
template <class Record>
struct RecordKind;

// With create false a missing page gives null; with create true null means out of memory.
template <>
struct RecordKind<btkDlmNtfCbInfo> {
    using Entry = btkDlmCbEntry;
    static constexpr int32_t announce_command = CMD_ANNOUNCE_CALLBACK;
    static constexpr int32_t remove_command = CMD_REMOVE_CALLBACK;

    static Entry* entry(btkDlmTables* tables, int32_t class_id, bool create)
    {
        if (!create)
            return callback_entry(tables, class_id);
        btkDlmCbPage* page = ensure_page(&tables->callback_page_count, &tables->callback_pages, class_id);
        return page != nullptr ? &page->entries[entry_of(class_id)] : nullptr;
    }
    static void link(Entry* entry, btkDlmNtfCbInfo* record)
    {
        record->older = entry->newest;
        if (entry->newest != nullptr)
            entry->newest->newer = record;
        else
            entry->oldest = record;
        entry->newest = record;
    }
    static void unlink(Entry* entry, btkDlmNtfCbInfo* record) { unlink_callback(entry, record); }
    static void announce(Registry& registry, btkDlmNtfCbInfo* record, int32_t class_id)
    {
        announce_callback(registry, record, class_id);
    }
    // Removing a callback tells nobody.
    static void remove(Registry&, Entry* entry, btkDlmNtfCbInfo* record, int32_t)
    {
        unlink_callback(entry, record);
        delete record;
    }
};

template <>
struct RecordKind<btkDlmNtfInfo> {
    using Entry = btkDlmModEntry;
    static constexpr int32_t announce_command = CMD_ANNOUNCE_MODULE;
    static constexpr int32_t remove_command = CMD_REMOVE_MODULE;

    static Entry* entry(btkDlmTables* tables, int32_t class_id, bool create)
    {
        if (!create)
            return module_entry(tables, class_id);
        btkDlmModPage* page = ensure_page(&tables->module_page_count, &tables->module_pages, class_id);
        return page != nullptr ? &page->entries[entry_of(class_id)] : nullptr;
    }
    static void link(Entry* entry, btkDlmNtfInfo* record)
    {
        record->older = entry->newest;
        entry->newest = record;
    }
    static void unlink(Entry* entry, btkDlmNtfInfo* record) { unlink_module(entry, record); }
    static void announce(Registry& registry, btkDlmNtfInfo* record, int32_t class_id)
    {
        announce_module(registry, record, class_id);
    }
    static void remove(Registry& registry, Entry* entry, btkDlmNtfInfo* record, int32_t class_id)
    {
        // Unlinking comes before the scope opens, so the module is already gone from the list when
        // callbacks run. The scope ends after the module is destroyed and then carries out what
        // those callbacks asked for.
        unlink_module(entry, record);
        DeliveryScope scope(registry);
        remove_module(registry, record, class_id);
    }
};

// Registers a new record: fill gives it its own fields (false: out of
// memory); finish sets what the record may only hold once it is sure to stay
// (a free function must not run for a registration that failed).
template <class Record, class Fill, class Finish>
int32_t register_record(int32_t class_id, int32_t global, int32_t* status, Fill fill, Finish finish)
{
    using Kind = RecordKind<Record>;
    if (!valid_class(class_id)) {
        set_status(status, E_INVALID_ARG);
        return -1;
    }
    Registry registry{};
    if (!open_registry(&registry)) {
        set_status(status, E_INTERNAL_ERROR);
        return -1;
    }
    // Held through the deliveries as well. Callbacks come back into these functions on the same
    // thread, as run_once does, so the lock has to admit its holder again.
    RtlLockHolder lock(rtl_runtime_lock());
    typename Kind::Entry* entry = Kind::entry(registry.tables, class_id, true);
    if (entry == nullptr) {
        set_status(status, E_NO_MEMORY);
        return -1;
    }
    // Kept in a local because the identifier is built from it at the end, when the record may
    // already have been deleted. A registration that fails later just leaves a gap in the
    // numbering.
    const uint32_t flags = next_flags(&entry->counter, global);
    auto* record = new Record;
    if (record == nullptr) {
        set_status(status, E_NO_MEMORY);
        return -1;
    }
    record->flags = flags;
    record->ctx = registry.ctx;
    if (!fill(record)) {
        // The destructor releases whatever text was copied, but runs no free function, since
        // finish has not been called.
        delete record;
        set_status(status, E_NO_MEMORY);
        return -1;
    }
    // Linked even during a delivery, so that the new identifier can be unregistered at once; the
    // missing announced bit keeps events away until the queued command runs.
    Kind::link(entry, record);
    if (delivering(registry)) {
        if (!queue_command(registry, Kind::announce_command, class_id, record)) {
            Kind::unlink(entry, record);
            delete record;
            set_status(status, E_NO_MEMORY);
            return -1;
        }
        finish(record);
    } else {
        // The record may be removed inside its own first delivery, so it is
        // complete before it is announced and not touched after.
        finish(record);
        // Its end, at the closing brace, drains the queue, so everything the callbacks asked for
        // is done before the identifier is returned.
        DeliveryScope scope(registry);
        Kind::announce(registry, record, class_id);
    }
    set_status(status, E_OK);
    return identifier(flags, class_id);
}

template <class Record>
int32_t unregister_record(int32_t id)
{
    using Kind = RecordKind<Record>;
    if (!valid_identifier(id))
        return E_INVALID_ARG;
    Registry registry{};
    if (!open_registry(&registry))
        return E_INTERNAL_ERROR;
    RtlLockHolder lock(rtl_runtime_lock());
    const int32_t class_id = static_cast<int32_t>(static_cast<uint32_t>(id) & CLASS_BITS);
    typename Kind::Entry* entry = Kind::entry(registry.tables, class_id, false);
    Record* record = entry != nullptr ? entry->newest : nullptr;
    // The local bit is part of the comparison. Skipping records marked for removal makes a second
    // unregistration within the same delivery answer E_NOT_FOUND instead of queueing a second
    // delete.
    while (record != nullptr && ((record->flags & ID_BITS) != (static_cast<uint32_t>(id) & ID_BITS) ||
                                 (record->flags & REMOVAL_PENDING) != 0))
        record = record->older;
    if (record == nullptr)
        return E_NOT_FOUND;
    if (delivering(registry)) {
        if (!queue_command(registry, Kind::remove_command, class_id, record))
            return E_NO_MEMORY;
        // Marked after the command is safely queued; if queueing fails, the record stays fully
        // registered and the caller may try again.
        record->flags |= REMOVAL_PENDING;
        return E_OK;
    }
    Kind::remove(registry, entry, record, class_id);
    return E_OK;
}

// What a one-time callback needs, passed as user_data of an ordinary callback record.
struct OnceRecord {
    btk_dlm_once_fn function;
    void* data;
    btk_dlm_free_fn cleanup;
    int32_t kind;
};

// Unregisters itself before calling the function, so that nothing the function causes can call it
// a second time.
void run_once(int32_t id, int32_t, const char* name, void* identity, void* services, void* user_data, int32_t kind)
{
    auto* once = static_cast<OnceRecord*>(user_data);
    // This runs inside a delivery, so the unregistration is merely queued and once stays allocated
    // for the lines below. An event of the other kind leaves the registration waiting.
    if (kind != once->kind || btk_dlm_unregister_callback(id) != E_OK)
        return;
    try {
        once->function(name, identity, services, once->data);
    } catch (...) {
    }
    if (once->cleanup != nullptr && once->data != nullptr) {
        try {
            once->cleanup(once->data);
        } catch (...) {
        }
    }
}

// Registers as local, as btk_dlm_register_module does, so the event must come from a module
// registered in the same context. If such a module is already announced, an attach function can
// run before this returns.
int32_t register_once(const char* name, btk_dlm_once_fn function, void* data, btk_dlm_free_fn cleanup,
                      int32_t kind, int32_t* status)
{
    if (name == nullptr || *name == '\0' || function == nullptr) {
        set_status(status, E_INVALID_ARG);
        return -1;
    }
    auto* once = static_cast<OnceRecord*>(btk_pvt_alloc(sizeof(OnceRecord)));
    if (once == nullptr) {
        set_status(status, E_NO_MEMORY);
        return -1;
    }
    *once = OnceRecord{function, data, cleanup, kind};
    // The wrapper goes with the callback record: freed when the callback is
    // removed, by itself after it ran or by its owner.
    const int32_t id = btk_dlm_register_callback(BTK_DLM_MODULE_CLASS, name, run_once, once, btk_pvt_free, 0, status);
    // A failed registration has not taken over the free function, so the wrapper is still owned
    // here. After success it may already be gone and must not be touched.
    if (id == -1)
        btk_pvt_free(once);
    return id;
}

} // namespace

int32_t btk_dlm_register_callback(int32_t class_id, const char* name_filter, btk_dlm_callback_fn callback,
                                  void* user_data, btk_dlm_free_fn free_fn, int32_t global, int32_t* status)
{
    if (callback == nullptr) {
        set_status(status, E_INVALID_ARG);
        return -1;
    }
    return register_record<btkDlmNtfCbInfo>(
        class_id, global, status,
        [&](btkDlmNtfCbInfo* record) {
            record->callback = callback;
            record->user_data = user_data;
            return name_filter == nullptr || (record->filter = copy_text(name_filter)) != nullptr;
        },
        [&](btkDlmNtfCbInfo* record) { record->free_fn = free_fn; });
}

// Unlike btk_dlm_register_module, accepts a null name or identity. The name is copied, while
// identity and services are kept as bare pointers and must stay valid as long as callbacks use
// them.
int32_t btk_dlm_register_module_class(int32_t class_id, void* identity, const char* name, void* services,
                                      btk_dlm_free_fn table_free, int32_t global, int32_t* status)
{
    return register_record<btkDlmNtfInfo>(
        class_id, global, status,
        [&](btkDlmNtfInfo* record) {
            record->identity = identity;
            record->services = services;
            return name == nullptr || (record->name = copy_text(name)) != nullptr;
        },
        [&](btkDlmNtfInfo* record) { record->table_free = table_free; });
}

int32_t btk_dlm_register_module(const char* name, void* identity, void* services, btk_dlm_free_fn table_free,
                                int32_t* status)
{
    if (name == nullptr || *name == '\0' || identity == nullptr) {
        set_status(status, E_INVALID_ARG);
        return -1;
    }
    return btk_dlm_register_module_class(BTK_DLM_MODULE_CLASS, identity, name, services, table_free, 0, status);
}

int32_t btk_dlm_unregister_module(int32_t id)
{
    return unregister_record<btkDlmNtfInfo>(id);
}

int32_t btk_dlm_unregister_callback(int32_t id)
{
    return unregister_record<btkDlmNtfCbInfo>(id);
}

int32_t btk_dlm_on_attach(const char* name, btk_dlm_once_fn function, void* data, btk_dlm_free_fn cleanup,
                          int32_t* status)
{
    return register_once(name, function, data, cleanup, BTK_DLM_ATTACH, status);
}

// Modules already present first cause attach calls, which run_once ignores by their kind; the
// function waits for the detach.
int32_t btk_dlm_on_detach(const char* name, btk_dlm_once_fn function, void* data, btk_dlm_free_fn cleanup,
                          int32_t* status)
{
    return register_once(name, function, data, cleanup, BTK_DLM_DETACH, status);
}

// Frees everything without delivering a detach. It takes no lock itself.
void rtl_dlm_free_tables(btkDlmTables* tables)
{
    // Pending commands are dropped, not carried out. Their targets are still linked in the
    // entries, so the loops below free each of them once.
    while (tables->queue_head != nullptr) {
        btkDlmNtfCmd* command = tables->queue_head;
        tables->queue_head = command->next;
        delete command;
    }
    tables->queue_tail = nullptr;
    for (int32_t p = 0; p < tables->callback_page_count; ++p) {
        btkDlmCbPage* page = tables->callback_pages[p];
        if (page == nullptr)
            continue;
        for (btkDlmCbEntry& entry : page->entries) {
            while (entry.newest != nullptr) {
                btkDlmNtfCbInfo* callback = entry.newest;
                // The list head moves on before the delete, as the link is read from the record
                // being freed.
                entry.newest = callback->older;
                delete callback;
            }
        }
        btk_pvt_free(page);
    }
    btk_pvt_free(tables->callback_pages);
    tables->callback_pages = nullptr;
    tables->callback_page_count = 0;
    for (int32_t p = 0; p < tables->module_page_count; ++p) {
        btkDlmModPage* page = tables->module_pages[p];
        if (page == nullptr)
            continue;
        for (btkDlmModEntry& entry : page->entries) {
            while (entry.newest != nullptr) {
                btkDlmNtfInfo* module = entry.newest;
                entry.newest = module->older;
                delete module;
            }
        }
        btk_pvt_free(page);
    }
    btk_pvt_free(tables->module_pages);
    tables->module_pages = nullptr;
    tables->module_page_count = 0;
}
