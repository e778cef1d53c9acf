// The library context record, process-shared objects and the process-wide
// one-shot job.
#include "zarevud/rtlcore/btk_libsctx.h"

#include <cstdio>
#include <cstring>

#include "platform/plat_env.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_thread.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/internal/rtl_dlm.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"
#include "zarevud/rtlcore/internal/rtl_lock.h"
#include "zarevud/rtlcore/internal/rtl_state.h"

// The process's record of what it published. The environment is inherited by
// child processes (and survives an exec under the same process id), so an
// address found there is trusted only when this process put it there. The
// record has external linkage on purpose: every module of the process that
// carries the runtime resolves it to one definition, so the modules share it.
struct RtlPublishedObject {
    // Room for 23 characters and the terminator; record_published refuses a longer key.
    char key[24];
    uint64_t value; // 0: taken out
    uint32_t process_id;
};

constexpr int32_t RTL_PUBLISHED_MAX = 32;

struct RtlPublishedRecord {
    int32_t lock; // spin flag: entries change only at start-up and hook installation
    // Entries in use, from index 0 up; a removed key keeps its entry with value 0, so the count
    // does not fall.
    int32_t count;
    RtlPublishedObject objects[RTL_PUBLISHED_MAX];
};

// Zero-initialized before any constructor runs, so the flag starts free and the list empty.
RtlPublishedRecord rtl_published_objects = {};

namespace {

// Holds the record's spin flag for a scope. The flag is not recursive: taking it twice on one
// thread would spin forever, so find_published leaves the locking to its callers.
class PublishedRecordLock {
public:
    PublishedRecordLock()
    {
        // The exchange returns the old value: 0 means this thread changed the flag from 0 to 1 and
        // owns it, 1 means it is held already.
        while (__atomic_exchange_n(&rtl_published_objects.lock, 1, __ATOMIC_ACQUIRE) != 0)
            plat_yield();
    }
    ~PublishedRecordLock() { __atomic_store_n(&rtl_published_objects.lock, 0, __ATOMIC_RELEASE); }
    PublishedRecordLock(const PublishedRecordLock&) = delete;
    PublishedRecordLock& operator=(const PublishedRecordLock&) = delete;
};

// Record lock held.
RtlPublishedObject* find_published(const char* key, uint32_t process_id)
{
    for (int32_t i = 0; i < rtl_published_objects.count; ++i) {
        RtlPublishedObject& object = rtl_published_objects.objects[i];
        if (object.process_id == process_id && std::strcmp(object.key, key) == 0)
            return &object;
    }
    return nullptr;
}

// Stores value under key for this process, using the key's own entry, else one of another process
// id, else a new one at the end. False, with the record unchanged, when the key is too long or all
// 32 entries belong to this process.
bool record_published(const char* key, uint64_t value)
{
    if (std::strlen(key) >= sizeof(RtlPublishedObject::key))
        return false;
    const uint32_t process_id = plat_process_id();
    PublishedRecordLock lock;
    RtlPublishedObject* object = find_published(key, process_id);
    if (object == nullptr) {
        // Entries of another process id are a parent's, inherited by fork.
        for (int32_t i = 0; i < rtl_published_objects.count && object == nullptr; ++i) {
            // Lookups compare the process id, so a foreign entry cannot match here and may be
            // overwritten. With 3 inherited entries, the first publish of a child lands in
            // objects[0] and count stays 3.
            if (rtl_published_objects.objects[i].process_id != process_id)
                object = &rtl_published_objects.objects[i];
        }
        if (object == nullptr) {
            if (rtl_published_objects.count == RTL_PUBLISHED_MAX)
                return false;
            object = &rtl_published_objects.objects[rtl_published_objects.count++];
        }
        std::strcpy(object->key, key);
        object->process_id = process_id;
    }
    object->value = value;
    return true;
}

// The value is compared as well as the key, so a variable that was changed after publishing is not
// accepted.
bool was_published(const char* key, uint64_t value)
{
    PublishedRecordLock lock;
    const RtlPublishedObject* object = find_published(key, plat_process_id());
    return object != nullptr && object->value == value;
}

// "BTK_<key>:<pid>" into a 128-character buffer; false when it does not fit.
bool variable_name(const char* key, char (&name)[128])
{
    // Key LIBS_CTX in process 1234 gives BTK_LIBS_CTX:1234. snprintf returns the length it needed,
    // so 128 or more means the name was cut.
    const int n = std::snprintf(name, sizeof name, "BTK_%s:%d", key, static_cast<int>(plat_process_id()));
    return n > 0 && static_cast<size_t>(n) < sizeof name;
}

// The leading hexadecimal number of text; false when text does not begin
// with a hexadecimal digit.
bool parse_hex(const char* text, uint64_t* value)
{
    uint64_t result = 0;
    int digits = 0;
    for (;; ++text, ++digits) {
        const char c = *text;
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        // "1F" gives 1, then 1 * 16 + 15 = 31. Beyond 16 digits the leading ones are shifted out.
        result = (result << 4) | static_cast<uint64_t>(digit);
    }
    *value = result;
    return digits > 0;
}

} // namespace

void* btk_shared_object_get(const char* key)
{
    char name[128];
    if (key == nullptr || !variable_name(key, name))
        return nullptr;
    const char* text = plat_env_get(name);
    uint64_t value = 0;
    // Value 0 has to be refused here, since btk_shared_object_remove leaves a record entry with
    // value 0 that an environment text of 0 would match.
    if (text == nullptr || !parse_hex(text, &value) || value == 0 || !was_published(key, value))
        return nullptr;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

void btk_shared_object_publish(const char* key, const void* pointer)
{
    char name[128];
    if (key == nullptr || !variable_name(key, name))
        return;
    const uint64_t value = reinterpret_cast<uintptr_t>(pointer);
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    // The record comes first: a variable without a record entry would be refused by
    // btk_shared_object_get, so it is not set at all.
    if (record_published(key, value))
        plat_env_set(name, text);
}

void btk_shared_object_remove(const char* key)
{
    char name[128];
    if (key == nullptr || !variable_name(key, name))
        return;
    record_published(key, 0);
    plat_env_unset(name);
}

int32_t btk_libs_ctx_construct(btkLibsCtx* record, btkLibsCtx* published)
{
    // Nulls the pointers that btk_libs_ctx_destruct tests when it is given a record whose
    // construction failed.
    std::memset(record, 0, sizeof *record);
    record->header = 1;
    record->version = BTK_LIBS_CTX_VERSION;
    record->self = record;
    record->ref_count = 1;
    record->key_index = -1;
    int32_t status = E_OK;
    if (published != nullptr) {
        record->owner = published;
        btk_atomic_inc32(&published->ref_count);
        // Keeps the noninteractive bit but not the owner, constructed or one-shot bits: owner
        // flags 0xC0000001 give 0x01 here and 0x40000001 at the end.
        record->flags = published->flags & 0xFF;
        record->main_thread_id = published->main_thread_id;
        record->slot_table = published->slot_table;
        // Stands until a slot is claimed; also the result when the owner has no slot table.
        status = E_TOO_MANY_MODULES;
        for (int32_t i = 1; i < BTK_LIBS_SLOTS && record->slot_table != nullptr; ++i) {
            btkLibsSlot& slot = record->slot_table->slots[i];
            plat_critical_section_enter(&slot.section);
            // Test and claim happen inside the slot's section, so two modules attaching at once
            // cannot both take it.
            const bool taken = slot.ctx == nullptr;
            if (taken) {
                slot.ctx = record;
                record->slot_section = &slot.section;
                record->slot_index = i;
            }
            plat_critical_section_leave(&slot.section);
            if (taken) {
                status = E_OK;
                break;
            }
        }
        if (status != E_OK)
            btk_atomic_dec32(&published->ref_count);
    } else {
        record->owner = record;
        record->flags = BTK_CTX_OWNER;
        record->main_thread_id = plat_current_thread_id();
        // Only the variable's presence counts, not its text.
        if (plat_env_get("NOINTERACT") != nullptr)
            record->flags |= BTK_CTX_NONINTERACTIVE;
        auto* table = static_cast<btkLibsSlotTable*>(btk_pvt_alloc(sizeof(btkLibsSlotTable)));
        if (table == nullptr) {
            status = E_NO_MEMORY;
        } else {
            table->count = BTK_LIBS_SLOTS;
            for (btkLibsSlot& slot : table->slots) {
                slot.ctx = nullptr;
                plat_critical_section_init(&slot.section);
            }
            // slot_index stays 0 from the memset, which matches this slot.
            table->slots[0].ctx = record;
            record->slot_table = table;
            record->slot_section = &table->slots[0].section;
        }
    }
    record->flags |= BTK_CTX_CONSTRUCTED;
    return status;
}

void btk_libs_ctx_destruct(btkLibsCtx* record)
{
    rtl_dlm_free_tables(&record->registry);
    rtl_module_list_free(&record->modules);
    // A secondary's slot_table points to the owner's table, so it must not be freed here.
    if ((record->flags & BTK_CTX_OWNER) == 0)
        return;
    if (record->slot_table != nullptr) {
        for (btkLibsSlot& slot : record->slot_table->slots)
            plat_critical_section_delete(&slot.section);
        btk_pvt_free(record->slot_table);
        record->slot_table = nullptr;
    }
    btk_pvt_free(record->startup_directory);
    record->startup_directory = nullptr;
    if (record->once_condition != nullptr) {
        btk_cond_destroy(record->once_condition);
        btk_pvt_free(record->once_condition);
        record->once_condition = nullptr;
    }
}

int32_t btk_libs_ctx_addref(btkLibsCtx* ctx)
{
    return btk_atomic_inc32(&ctx->ref_count);
}

void btk_libs_ctx_release(btkLibsCtx* ctx)
{
    if (btk_atomic_dec32(&ctx->ref_count) != 0)
        return;
    // The slot is emptied and its section left before the destruct, because for the owner that
    // section lies in the table the destruct frees.
    if (ctx->slot_section != nullptr) {
        plat_critical_section_enter(ctx->slot_section);
        ctx->slot_table->slots[ctx->slot_index].ctx = nullptr;
        plat_critical_section_leave(ctx->slot_section);
    }
    btk_libs_ctx_destruct(ctx);
    btk_pvt_free(ctx);
}

bool btk_process_once_begin(bool probe)
{
    btkLibsCtx* ctx = btk_get_libs_ctx();
    PlatCriticalSection* lock = rtl_runtime_lock();
    // Without a context there is nobody to share the job with.
    if (ctx == nullptr || lock == nullptr)
        return true;
    btkLibsCtx* owner = ctx->owner;
    RtlLockHolder holder(lock);
    bool run = false;
    // Neither running nor done: the caller gets the job. A probe leaves the flags alone, so a
    // later call can still claim it.
    if ((owner->flags & (BTK_CTX_ONCE_RUNNING | BTK_CTX_ONCE_DONE)) == 0) {
        run = true;
        if (!probe)
            owner->flags |= BTK_CTX_ONCE_RUNNING;
    } else if ((owner->flags & BTK_CTX_ONCE_RUNNING) != 0) {
        btk_sync_handle* mutex = btk_runtime_lock();
        // The flag is read again after each wake, since a wake alone does not prove that the job
        // ended. A finished job skips this branch and gives false at once.
        while ((owner->flags & BTK_CTX_ONCE_RUNNING) != 0 && owner->once_condition != nullptr && mutex != nullptr) {
            if (!btk_cond_wait(owner->once_condition, mutex))
                break;
        }
    }
    return run;
}
