// This module implements the debug memory tracker over the memory manager's
// tracking hooks: slots in 1 MB pages, a free list of released ids, an
// owner tree per (name, thread), the known leaks of an earlier run and the
// consistency check. Reports go through the manager's message routine; in
// its checking run mode consistency errors stop the process.
#include "coretools/services/ct_debugmem.h"

#include "coretools/services/ct_console.h"
#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "platform/plat_thread.h"
#include "zarevud/rtlcore/xar.h"

#include <cstdio>
#include <cstring>

namespace {

// 16384 slots of 64 bytes make 1,048,576 bytes, the 1 MB page. The size assertion on debugmem_slot
// keeps this product fixed if its fields change.
constexpr size_t PAGE_BYTES = DEBUGMEM_SLOTS_PER_PAGE * sizeof(debugmem_slot);
// The tree node and the owner's own fields share one node, so the tree has to be created and
// extended with this same size, and it may not fall below sizeof(debugmem_owner_node).
constexpr int32_t OWNER_NODE_SIZE = 64;
constexpr int32_t OWNER_TREE_BLOCK = 512;
constexpr int32_t FISHY_BUSY = 10;
constexpr size_t LABEL_BUFFER_BYTES = 1 << 20;

// Parked in the hook cell while a record is built: no hooks, so the
// manager tracks nothing meanwhile.
debugmem_record s_placeholder{};

// No extension is registered in this system; the filters stand at their
// defaults (every file index, every owner).
struct Extension {
    void* (*capture)(void* word, void* data, void* block, memmgr_clump* context);
    void (*release)(void* word, void* data);
    void* reserved[2];
    void* data;
};
Extension s_extensions[DEBUGMEM_EXTENSIONS]{};
int32_t s_extension_count = 0;
int32_t s_file_index_filter = -1;
const char* s_owner_filter = "";

int32_t s_label_recording = 0;
int32_t s_label_slot_type = -1;

bool checking()
{
    return memmgr_get_run_mode() != 0;
}

// Reports under name; in the checking run mode stops the process.
void consistency_error(const char* name, const char* text)
{
    memmgr_message(name, "%s", text);
    if (checking())
        memmgr_fatal(name, text);
}

// Yields the address of the cell, not its content, because debugmem_enable has to write the
// placeholder and then the record into it.
void** hook_cell(memmgr_clump* context)
{
    void** cell = nullptr;
    return memmgr_clump_user_slot(context, &cell) == 1 ? cell : nullptr;
}

// The hooks take the manager's own types; the record is the table.
void enable_hook(memmgr_clump* clump, int32_t registry_index, void* unused)
{
    debugmem_enable(clump, registry_index, unused);
}

// The cast from table to record holds only while hooks is the first member of debugmem_record; the
// other forwarding hooks depend on the same layout.
int32_t allocate_hook(memmgr_clump* clump, memmgr_hook_table* table, void* block, const char* text)
{
    return debugmem_alloc(clump, reinterpret_cast<debugmem_record*>(table), block, text);
}

// header is where the block's slot id is kept: debugmem_realloc reads the old id through it and
// writes the new one back.
void reallocate_hook(memmgr_clump* clump, memmgr_hook_table* table, void* header, void* block, const char* text)
{
    debugmem_realloc(clump, reinterpret_cast<debugmem_record*>(table), static_cast<int32_t*>(header), block, text);
}

void release_hook(memmgr_clump* clump, memmgr_hook_table* table, int32_t tag)
{
    debugmem_release(clump, reinterpret_cast<debugmem_record*>(table), tag);
}

void check_hook(memmgr_clump* clump, memmgr_hook_table* table, int32_t)
{
    debugmem_check(clump, reinterpret_cast<debugmem_record*>(table));
}

void pause_hook(memmgr_clump* clump, memmgr_hook_table* table, int32_t entering)
{
    debugmem_pause(clump, reinterpret_cast<debugmem_record*>(table), entering);
}

void area_hook(memmgr_clump* clump, memmgr_hook_table* table, uint32_t thread_id)
{
    debugmem_area_hook(clump, reinterpret_cast<debugmem_record*>(table), thread_id);
}

// The owner-name query is stored under a foreign function type, so whoever takes it from the
// reserved slot has to cast it back to its own type before calling it.
void install_hooks(debugmem_record* record)
{
    record->hooks.attach = enable_hook;
    record->hooks.on_allocate = allocate_hook;
    record->hooks.on_reallocate = reallocate_hook;
    record->hooks.on_free = release_hook;
    record->hooks.statistics = check_hook;
    record->hooks.bracket = pause_hook;
    // The manager never calls the seventh slot; it holds the owner-name query.
    record->hooks.reserved = reinterpret_cast<void (*)()>(&debugmem_owner_name);
    record->hooks.thread_change = area_hook;
}

uint32_t current_thread()
{
    return plat_current_thread_id();
}

// Looks the owner up by text and thread, so equal names at different addresses share one node.
// With copy false the key keeps the caller's pointer, and that string must then outlive the
// record; copy true is for names in a passing buffer, such as the leak file reader's. New nodes
// get no values here for known_leaks and request_counter, so the tree has to supply them zeroed.
// Null means that memory ran out.
debugmem_owner_node* find_or_add_owner(debugmem_record* record, const char* name, int32_t thread_id, bool copy)
{
    debugmem_owner_key probe{name, thread_id};
    if (btree_node* found = find_in_btree(record->owners, &probe, debugmem_owner_compare))
        return reinterpret_cast<debugmem_owner_node*>(found);
    auto* key = static_cast<debugmem_owner_key*>(managed_getmem(record->area, sizeof(debugmem_owner_key)));
    if (!key)
        return nullptr;
    key->thread_id = thread_id;
    if (copy) {
        const size_t length = std::strlen(name);
        char* kept = static_cast<char*>(managed_getmem(record->area, length + 1));
        if (!kept)
            return nullptr;
        std::memcpy(kept, name, length + 1);
        key->name = kept;
    } else {
        key->name = name;
    }
    btree_node* added = btree_add_sized(record->owners, key, OWNER_NODE_SIZE, debugmem_owner_compare);
    return reinterpret_cast<debugmem_owner_node*>(added);
}

// The owner node of name on the calling thread.
debugmem_owner_node* owner_of(debugmem_record* record, const char* name)
{
    // Owners are kept per thread: the same name used on two threads gets two nodes, each with its
    // own request numbers.
    const uint32_t thread = current_thread();
    if (std::strcmp(name, "-") == 0 && thread == record->thread_id && record->dash_owner)
        return record->dash_owner;
    return find_or_add_owner(record, name, static_cast<int32_t>(thread), false);
}

const char* owner_name_of(const debugmem_owner_node* owner)
{
    return static_cast<const debugmem_owner_key*>(owner->node.key)->name;
}

struct LeakLoad {
    debugmem_record* record;
    debugmem_owner_node* owner; // of the previous line
};

// Pushes a known leak onto its owner's stack.
void add_known_leak(const char* name, int32_t thread, int32_t request, int32_t size, void* data)
{
    auto* load = static_cast<LeakLoad*>(data);
    const debugmem_owner_key* key = load->owner ? static_cast<const debugmem_owner_key*>(load->owner->node.key) : nullptr;
    // Consecutive lines of one owner reuse the node found for the line before, which saves a tree
    // search for each of them.
    if (!key || key->thread_id != thread || std::strcmp(key->name, name) != 0)
        load->owner = find_or_add_owner(load->record, name, thread, true);
    auto* leak = load->owner ? static_cast<debugmem_known_leak*>(managed_getmem(load->record->area, sizeof(debugmem_known_leak)))
                             : nullptr;
    if (!leak)
        return;
    leak->request = request;
    leak->size = size;
    leak->next = load->owner->known_leaks;
    load->owner->known_leaks = leak;
}

// Reads the leak file into the owners' known-leak stacks.
void load_known_leaks(debugmem_record* record)
{
    char path[32];
    // The index is not negative here, so the longest name, with 2147483647, takes 20 characters
    // and fits the buffer.
    std::snprintf(path, sizeof path, "memmgr%d.dat", record->file_index);
    dka* file = dka_fopen_path(path, "r", 0);
    // A leak file that cannot be opened is no error: tracking goes on with empty known-leak stacks
    // and known_leaks_loaded stays unset.
    if (!file)
        return;
    LeakLoad load{record, nullptr};
    debugmem_read_leak_file(file, add_known_leak, &load);
    dka_dispose(&file);
    record->known_leaks_loaded = 1;
}

// Takes the most recently released id first and extends the table only when the free list is
// empty. After releasing 5 and then 8, the next ids are 8, 5 and then slot_count. Because slot 0
// is reserved, 0 can stand both for the end of the list and for failure.
uint32_t reserve_slot(memmgr_clump* context, debugmem_record* record)
{
    if (record->free_head != 0) {
        const uint32_t id = record->free_head;
        debugmem_slot* slot = debugmem_slot_access(context, record, id, 0);
        if (!slot)
            return 0;
        // The link to the next free id has to be read now, since debugmem_alloc clears the slot
        // before filling it.
        record->free_head = slot->request;
        return id;
    }
    const uint32_t id = record->slot_count;
    return debugmem_slot_access(context, record, id, 1) ? id : 0;
}

// Compares the new allocation with the top known leak alone. A match is reported and popped, so
// the next one becomes the candidate; anything else leaves the stack as it is.
void check_for_known_leak(debugmem_owner_node* owner, const debugmem_slot* slot)
{
    debugmem_known_leak* leak = owner->known_leaks;
    if (!leak || static_cast<uint32_t>(leak->request) != slot->request)
        return;
    // A different size only adds a message: the request number decides the match, and the leak is
    // still reported and removed.
    if (static_cast<uint64_t>(leak->size) != slot->size)
        memmgr_message("debugmem_check_for_known_leak", "Problem reproducing results: %s request id %d size doesn't match",
                       owner_name_of(owner), leak->request);
    // An owner with known leaks has a name of at most 255 bytes, as longer ones are dropped on
    // reading. With the 9 characters around it and the terminator that makes 265, within the 272
    // here.
    char text[DEBUGMEM_OWNER_NAME_MAX + 16];
    std::snprintf(text, sizeof text, "(owner: %s)", owner_name_of(owner));
    debug_memory_not_released(static_cast<uint32_t>(slot->size), slot->block, text);
    owner->known_leaks = leak->next;
}

// Returns the slot, and the slots it took over from, to the free list. With 9 replacing 7 and 7
// replacing 3, the recursion frees 3, then 7, then 9, leaving the list as 9, 7, 3.
uint32_t release_slot(memmgr_clump* context, debugmem_record* record, uint32_t id, bool recursive)
{
    debugmem_slot* slot = debugmem_slot_access(context, record, id, 0);
    if (!slot)
        return 0;
    // A slot whose block moved legitimately has a null block and is reached only by the recursion.
    // At the top level a null block points to an id that is already free or was replaced.
    if (!slot->block && !recursive && checking()) {
        char text[64];
        std::snprintf(text, sizeof text, "slot id %u not valid?", id);
        consistency_error("debugmem_release_slot", text);
    }
    // This must come before the slot is cleared, which would erase the link to the older slots and
    // leave them in use for good.
    if (slot->replaced != 0)
        release_slot(context, record, slot->replaced, true);
    for (int32_t i = 0; i < s_extension_count; i++) {
        if (s_extensions[i].release)
            s_extensions[i].release(slot->extension[i], s_extensions[i].data);
    }
    std::memset(slot, 0, sizeof *slot);
    // The cleared request field now serves as the list link, while the null block makes walks and
    // checks treat the slot as empty.
    slot->request = record->free_head;
    record->free_head = id;
    return id;
}

struct CheckTotals {
    uint32_t areas;
    uint64_t bytes;
    bool error;
};

// A slot passes when it is empty or when the manager finds its block in this same clump. A failure
// is recorded in every run mode, but its text is issued only in the checking one; otherwise it
// shows just by the missing totals.
void check_slot(memmgr_clump* context, debugmem_record*, uint32_t id, debugmem_slot* slot, void* data)
{
    auto* totals = static_cast<CheckTotals*>(data);
    char text[64];
    if (!slot) {
        std::snprintf(text, sizeof text, "failed to find slot %u", id);
    } else if (!slot->block) {
        return;
    } else if (getmem_clump_of(slot->block) == context) {
        totals->areas++;
        totals->bytes += slot->size;
        return;
    } else {
        std::snprintf(text, sizeof text, "slot %u corrupted?", id);
    }
    totals->error = true;
    if (checking())
        consistency_error("debugmem_check", text);
}

} // namespace

void debugmem_read_leak_file(dka* file, debugmem_leak_fn* function, void* data)
{
    char line[1024];
    int32_t got = 0;
    bool rest_of_line = false;
    while (dka_fgets(file, sizeof line, &got, line) == DKA_OK) {
        // A line longer than the buffer comes in parts: the first is read
        // as the line, the others are passed over.
        const bool part = rest_of_line;
        // A part without a newline means that the next read continues the same line. A line of
        // 2000 bytes arrives as 1023 and 977: the second part is skipped, and its newline ends the
        // skipping.
        rest_of_line = got <= 0 || line[got - 1] != '\n';
        if (part)
            continue;
        const size_t blank = std::strspn(line, " \t");
        // The name is measured before parsing because %255s would cut a longer one and take its
        // remainder for the thread number. 255 characters still fit with the terminator; 256 are
        // refused.
        const size_t name_length = std::strcspn(line + blank, " \t\r\n");
        if (name_length == 0 || name_length >= static_cast<size_t>(DEBUGMEM_OWNER_NAME_MAX))
            continue;
        char name[DEBUGMEM_OWNER_NAME_MAX];
        int thread = 0;
        int request = 0;
        int size = 0;
        if (std::sscanf(line, "%255s %d %d %d", name, &thread, &request, &size) != 4)
            continue;
        function(name, thread, request, size, data);
    }
}

int debugmem_owner_compare(const void* first, const void* second)
{
    const auto* a = static_cast<const debugmem_owner_key*>(first);
    const auto* b = static_cast<const debugmem_owner_key*>(second);
    const int order = std::strcmp(a->name, b->name);
    if (order != 0)
        return order;
    // Compared rather than subtracted: thread ids are stored as signed 32-bit values, and the
    // difference of two distant ones could overflow.
    return a->thread_id < b->thread_id ? -1 : a->thread_id > b->thread_id ? 1 : 0;
}

// A record still being built counts as absent, so callers never see it half filled.
debugmem_record* debugmem_record_of(memmgr_clump* context)
{
    void** cell = hook_cell(context);
    auto* record = cell ? static_cast<debugmem_record*>(*cell) : nullptr;
    return record == &s_placeholder ? nullptr : record;
}

// Builds the record behind the placeholder and puts it in the cell as the last step, so that the
// manager finds either no hooks or a complete table. If the area or the record cannot be
// allocated, the cell goes back to null and a later call can try again.
void debugmem_enable(memmgr_clump* context, int32_t file_index, void*)
{
    void** cell = hook_cell(context);
    if (!cell)
        return;
    auto* record = static_cast<debugmem_record*>(*cell);
    // Reached when an allocation made during the installation leads back here; going on would
    // start a second record.
    if (record == &s_placeholder)
        return;
    if (record) {
        record->thread_id = current_thread();
        return;
    }
    *cell = &s_placeholder;
    memmgr_area* area = manage_memory(context, 0, MANAGED_OVERSIZE);
    // Fields not assigned below, among them busy, free_head, pages and data_slots, are taken to
    // start at zero, so this memory has to come cleared.
    record = area ? static_cast<debugmem_record*>(managed_getmem(area, sizeof(debugmem_record))) : nullptr;
    if (!record) {
        *cell = nullptr;
        return;
    }
    record->area = area;
    record->file_index = file_index;
    record->thread_id = current_thread();
    install_hooks(record);
    // The tree must exist before the dash owner and the known leaks are added, and the area and
    // thread id set above are needed for both.
    record->owners = btree_create_in(OWNER_TREE_BLOCK, BTREE_BLOCK_CAP, OWNER_NODE_SIZE, context);
    record->dash_owner = find_or_add_owner(record, "-", static_cast<int32_t>(record->thread_id), false);
    record->slot_count = 0;
    debugmem_slot_access(context, record, 0, 1); // slot 0 is never handed out
    if (file_index >= 0)
        load_known_leaks(record);
    record->active = 1;
    *cell = record;
}

// Returns a pointer straight into a page. The growing array holds only page pointers, so a slot
// stays at its address while more pages are added, and callers may keep the pointer across later
// allocations.
debugmem_slot* debugmem_slot_access(memmgr_clump*, debugmem_record* record, uint32_t id, int32_t create)
{
    if (id < record->slot_count) {
        auto** pages = static_cast<debugmem_slot**>(static_cast<void*>(record->pages));
        // Id 40000, for example, lies in page 2 at index 7232, since 2 * 16384 is 32768.
        return &pages[id / DEBUGMEM_SLOTS_PER_PAGE][id % DEBUGMEM_SLOTS_PER_PAGE];
    }
    char text[80];
    if (id == record->slot_count && create) {
        // A page is needed only at ids 0, 16384, 32768 and so on; the ids between them fall into
        // the page added last.
        if (id % DEBUGMEM_SLOTS_PER_PAGE == 0) {
            void* page = managed_getmem(record->area, PAGE_BYTES);
            if (!page || !xar_alloc_or_append(&record->pages, 1, sizeof(void*), 16, &page))
                return nullptr;
        }
        // The count rises only once the page is in place, so a failed page allocation leaves the
        // table unchanged and the same id can be tried again. The repeated call then takes the
        // branch for existing slots.
        record->slot_count++;
        return debugmem_slot_access(nullptr, record, id, 0);
    }
    // Getting here is a caller's mistake, not a shortage of memory: the id was not created first,
    // or lies beyond the next one. Ids have to be added without gaps.
    if (id == record->slot_count)
        std::snprintf(text, sizeof text, "unintentionally tried to access next slot");
    else
        std::snprintf(text, sizeof text, "tried to access slot %u before adding slot %u", id, record->slot_count);
    memmgr_message("debugmem_slot_access", "%s", text);
    if (checking())
        memmgr_fatal("debugmem_slot_access", text);
    return nullptr;
}

int32_t debugmem_alloc(memmgr_clump* context, debugmem_record* record, void* block, const char* owner)
{
    // A nonzero counter means that the tracker itself, or a caller that paused it, is allocating.
    // Without this test, adding a page or an owner node would come back here and recurse.
    if (__atomic_load_n(&record->busy, __ATOMIC_SEQ_CST) != 0 || !record->active)
        return 0;
    // Raised before the slot is reserved, because both the slot table and the owner tree may
    // allocate. Every return after this point has to lower the counter again, or tracking stays
    // off.
    debugmem_pause(context, record, 1);
    const uint32_t id = reserve_slot(context, record);
    if (id == 0) {
        if (checking()) {
            memmgr_message("debugmem_alloc", "failed to reserve slot");
            memmgr_fatal("debugmem_alloc", "failed to reserve slot");
        }
        debugmem_pause(context, record, 0);
        return 0;
    }
    const char* name = owner ? owner : "~memmgr";
    debugmem_owner_node* owner_node = owner_of(record, name);
    debugmem_slot* slot = debugmem_slot_access(context, record, id, 0);
    std::memset(slot, 0, sizeof *slot);
    slot->owner = owner_node;
    // Numbers count up separately for each owner, so a repeated run gives the same allocation the
    // same number, which is what the known leaks are matched by. If no owner node could be made,
    // the block is still tracked, with number 0.
    slot->request = owner_node ? owner_node->request_counter++ : 0;
    slot->block = block;
    slot->size = getmem_size(block);
    if ((s_file_index_filter == -1 || s_file_index_filter == record->file_index) &&
        (s_owner_filter[0] == '\0' || std::strcmp(s_owner_filter, name) == 0)) {
        for (int32_t i = 0; i < s_extension_count; i++) {
            if (s_extensions[i].capture)
                slot->extension[i] = s_extensions[i].capture(slot->extension[i], s_extensions[i].data, block, context);
        }
    }
    debugmem_pause(context, record, 0);
    if (owner_node)
        check_for_known_leak(owner_node, slot);
    return static_cast<int32_t>(id);
}

// Gives the moved block a slot of its own instead of rewriting the old one, so it gets a new
// request number and the old slot keeps its history until the final release.
int32_t debugmem_realloc(memmgr_clump* context, debugmem_record* record, int32_t* id, void* block,
                         const char* owner)
{
    const uint32_t old_id = static_cast<uint32_t>(*id);
    // Id 0 or one past the table means that the old block was not tracked; the moved block is then
    // recorded like a new one under the owner passed in.
    debugmem_slot* old_slot = old_id != 0 && old_id < record->slot_count
                                  ? debugmem_slot_access(context, record, old_id, 0)
                                  : nullptr;
    // The name given at the first allocation wins over that of the reallocating caller. The thread
    // does not carry over: the new slot is counted under the thread that calls now.
    if (old_slot && old_slot->owner)
        owner = owner_name_of(old_slot->owner);
    const int32_t new_id = debugmem_alloc(context, record, block, owner);
    *id = new_id;
    if (old_slot && new_id == 0) {
        // The moved block leaves tracking (a paused tracker): no slot takes
        // the old one along, so it is released here rather than lost.
        release_slot(context, record, old_id, false);
    } else if (old_slot) {
        // The old address is no longer valid for this slot. With a null block it is passed over by
        // the check, yet it stays off the free list until the slot replacing it is released.
        old_slot->block = nullptr;
        if (debugmem_slot* new_slot = new_id ? debugmem_slot_access(context, record, static_cast<uint32_t>(new_id), 0)
                                             : nullptr)
            new_slot->replaced = old_id;
    }
    return new_id;
}

// Looks at neither the busy counter nor active, so a slot taken earlier is given back even while
// tracking is paused.
int32_t debugmem_release(memmgr_clump* context, debugmem_record* record, int32_t id)
{
    return static_cast<int32_t>(release_slot(context, record, static_cast<uint32_t>(id), false));
}

void debugmem_walk(memmgr_clump* context, debugmem_record* record, int32_t all, debugmem_walk_fn* function,
                   void* data)
{
    // While paused, the callback may allocate in the context without adding slots to the table
    // being walked.
    debugmem_pause(context, record, 1);
    for (uint32_t id = 1; id < record->slot_count; id++) {
        debugmem_slot* slot = debugmem_slot_access(context, record, id, 0);
        if (all || (slot && slot->block))
            function(context, record, id, slot, data);
    }
    debugmem_pause(context, record, 0);
}

void debugmem_check(memmgr_clump* context, debugmem_record* record)
{
    CheckTotals totals{0, 0, false};
    debugmem_walk(context, record, 1, check_slot, &totals);
    // The totals are printed only when no slot failed, since they would leave the failing ones
    // out.
    if (totals.error)
        return;
    memmgr_message("debugmem_check", " The chain of %u areas checks OK. ", totals.areas);
    memmgr_message("debugmem_check", " Application size of tracked memory: %u ", static_cast<uint32_t>(totals.bytes));
}

// A counter rather than a flag, so pauses can nest: tracking resumes only when each raise has been
// matched by a fall. Lowering it at zero is fatal in every run mode, unlike the other consistency
// errors.
void debugmem_pause(memmgr_clump*, debugmem_record* record, int32_t on)
{
    if (on) {
        if (__atomic_load_n(&record->busy, __ATOMIC_SEQ_CST) > FISHY_BUSY)
            memmgr_message("debugmem_pause", "fishy busy counter");
        __atomic_add_fetch(&record->busy, 1, __ATOMIC_SEQ_CST);
        return;
    }
    if (__atomic_load_n(&record->busy, __ATOMIC_SEQ_CST) > 0) {
        __atomic_sub_fetch(&record->busy, 1, __ATOMIC_SEQ_CST);
        return;
    }
    memmgr_message("debugmem_pause", "busy counter going negative?");
    memmgr_fatal("debugmem_pause", "busy counter going negative?");
}

// Does nothing for a context without a record. The raising and the lowering call must therefore
// see the same record: one installed in between would be lowered without having been raised.
void debugmem_pause_context(memmgr_clump* context, int32_t on)
{
    if (debugmem_record* record = debugmem_record_of(context))
        debugmem_pause(context, record, on);
}

const char* debugmem_owner_name(memmgr_clump* context, debugmem_record* record, int32_t id, char* destination)
{
    // The range is tested here because debugmem_slot_access reports an id beyond the table as an
    // error, while this query just answers null.
    if (!record || !destination || id <= 0 || static_cast<uint32_t>(id) >= record->slot_count)
        return nullptr;
    debugmem_slot* slot = debugmem_slot_access(context, record, static_cast<uint32_t>(id), 0);
    if (!slot || !slot->owner)
        return nullptr;
    // The destination must hold 256 bytes; a longer owner name is cut to 255 characters.
    std::snprintf(destination, DEBUGMEM_OWNER_NAME_MAX, "%s", owner_name_of(slot->owner));
    return destination;
}

void debugmem_area_hook(memmgr_clump*, debugmem_record* record, uint32_t)
{
    manage_memory_sync_owner(record->area);
}

int32_t debugmem_record_slot(memmgr_clump* context, int32_t type, int32_t create, void*** slot)
{
    if (!slot)
        return 0;
    *slot = nullptr;
    debugmem_record* record = debugmem_record_of(context);
    if (!record && create) {
        // Typed data without tracking: the record is installed inactive.
        debugmem_enable(context, -1, nullptr);
        // Still null if the installation failed or is under way, in which case the call ends with
        // 0 in spite of create.
        record = debugmem_record_of(context);
        if (record)
            record->active = 0;
    }
    if (!record)
        return 0;
    // Making a typed slot may allocate, and in an active tracker that must not be recorded as the
    // application's memory.
    debugmem_pause(context, record, 1);
    *slot = dataslot_get(&record->data_slots, type, create);
    debugmem_pause(context, record, 0);
    return *slot ? 1 : 0;
}

// ---- Labels ----------------------------------------------------------------------------

namespace {

struct LabelRecord {
    char** buffers; // xar of 1 MB text buffers, the current one last
    char* position; // where the next label goes in the current buffer
    char* end;
    btree* labels; // each text once
};

int compare_labels(const void* first, const void* second)
{
    return std::strcmp(static_cast<const char*>(first), static_cast<const char*>(second));
}

int32_t context_labels_type()
{
    dataslot_type_id(nullptr, nullptr, nullptr, &s_label_slot_type);
    return s_label_slot_type;
}

// Adds a buffer and turns position and end to it. They change only after both steps succeed, so a
// failure leaves the current buffer usable; the rest of the previous buffer is given up.
bool add_label_buffer(LabelRecord* labels, memmgr_clump* context)
{
    auto* buffer = static_cast<char*>(memmgr_getmem(context, LABEL_BUFFER_BYTES));
    if (!buffer || !xar_alloc_or_append(&labels->buffers, 1, sizeof(char*), 4, &buffer))
        return false;
    labels->position = buffer;
    labels->end = buffer + LABEL_BUFFER_BYTES;
    return true;
}

} // namespace

// Works in two steps: the typed data slot is found or made first, and only an empty one gets a
// label record. The record is stored there after its first buffer exists, so a failed attempt
// leaves the slot empty for another try.
void* context_label_record(memmgr_clump* context, int32_t create)
{
    void** slot = nullptr;
    if (!debugmem_record_slot(context, context_labels_type(), create, &slot))
        return nullptr;
    if (!*slot && create) {
        debugmem_pause_context(context, 1);
        auto* labels = static_cast<LabelRecord*>(memmgr_getmem(context, sizeof(LabelRecord)));
        if (labels && add_label_buffer(labels, context)) {
            labels->labels = btree_create_in(0, BTREE_BLOCK_CAP, BTREE_NODE_SIZE, context);
            *slot = labels;
        }
        debugmem_pause_context(context, 0);
    }
    return *slot;
}

// Equal texts give the same pointer, and it stays valid as buffers are added, since they do not
// move.
const char* context_labels(memmgr_clump* context, const char* label)
{
    if (!s_label_recording || !label)
        return nullptr;
    auto* labels = static_cast<LabelRecord*>(context_label_record(context, 1));
    if (!labels)
        return nullptr;
    if (btree_node* known = find_in_btree(labels->labels, label, compare_labels))
        return static_cast<const char*>(known->key);
    const size_t length = std::strlen(label) + 1;
    // The length includes the terminator, so the longest label that fits has 1,048,575 characters;
    // a longer one would not fit even an empty buffer.
    if (length > LABEL_BUFFER_BYTES)
        return nullptr;
    debugmem_pause_context(context, 1);
    const char* stored = nullptr;
    // With 100 bytes left, a label needing 120 goes to the start of a new buffer, as labels are
    // not split.
    if (static_cast<size_t>(labels->end - labels->position) >= length || add_label_buffer(labels, context)) {
        std::memcpy(labels->position, label, length);
        stored = labels->position;
        labels->position += length;
        // The tree gets the stored copy as its key, not the caller's string, which may be gone by
        // the next search. The copy must therefore be complete before this call.
        btree_add(labels->labels, const_cast<char*>(stored), compare_labels);
    }
    debugmem_pause_context(context, 0);
    return stored;
}

void print_context_labels(memmgr_clump* context)
{
    if (!context)
        context = memmgr_current_clump();
    void** slot = nullptr;
    // Asks without create, so printing does not install a record in a context that has none. The
    // recording switch is not consulted: labels stored earlier still print after it is turned off.
    if (!debugmem_record_slot(context, context_labels_type(), 0, &slot) || !*slot)
        return;
    const auto* labels = static_cast<const LabelRecord*>(*slot);
    for (int32_t b = xar_count(&labels->buffers) - 1; b >= 0; b--) {
        const char* start = labels->buffers[b];
        const char* used_end = b == xar_count(&labels->buffers) - 1 ? labels->position : nullptr;
        if (!used_end) {
            // A full buffer ends where its last label's terminator does.
            used_end = start;
            // Hops from label to label until a zero byte stands where the next would begin, which
            // relies on the unused rest of the buffer reading as zero.
            while (used_end < start + LABEL_BUFFER_BYTES && *used_end)
                used_end += std::strlen(used_end) + 1;
        }
        // Labels lie one after the other: walk back from the end.
        const char* cursor = used_end;
        while (cursor > start) {
            const char* label = cursor - 1;
            // With "ab" and "cd" stored, the end is at offset 6: the first pass starts on the
            // terminator at 5 and stops at 3, where a terminator precedes, printing "cd"; the
            // second goes from 2 back to 0 and prints "ab".
            while (label > start && label[-1] != '\0')
                label--;
            console_printf("! %s\n", label);
            cursor = label;
        }
    }
}

int32_t get_label_recording()
{
    return s_label_recording;
}

// One switch for all contexts and threads; turning it off keeps the labels already stored.
void set_label_recording(int32_t on)
{
    s_label_recording = on;
}
