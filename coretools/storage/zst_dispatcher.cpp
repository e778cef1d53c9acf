// This module implements the transaction dispatcher: the per-thread and
// process-wide current transactions, top-level and nested transactions, the
// borrow counts, the commit and rollback marks, and the processing that
// sends marked transactions to the service and releases them once nobody
// borrows them.
#include <new>

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/storage/internal/zst_internal.h"
#include "platform/plat_thread.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"

namespace {

// Shared state behind the entry points below. A call first looks for its thread's transaction,
// then for the process-wide one. The record's chain of parent and child links is reached through
// these two places or through a caller's pointer.
class CTransactionsDispatcher {
public:
    CTransactionsDispatcher()
    {
        int32_t error = 0;
        mutex = btk_mutex_new(&error);
    }
    // Maps a thread id to the top-level transaction that thread created. Nested ones are not
    // entered; they are found by following the child links.
    btkMap<int32_t, zst_txn*> threads{ btkKeyCompare_Int };
    zst_txn* current = nullptr; // the process-wide one
    // Taken before a root transaction's mutex, and not the other way round. Keeping that order is
    // what prevents two threads from blocking each other.
    btk_sync_handle* mutex = nullptr;
};

CTransactionsDispatcher* s_dispatcher = nullptr;

// Created on first use and not deleted afterwards. Null means there was no memory, and the entry
// points give up on that.
CTransactionsDispatcher* dispatcher()
{
    if (!s_dispatcher)
        s_dispatcher = new (std::nothrow) CTransactionsDispatcher();
    return s_dispatcher;
}

// Holds a mutex until the end of the scope, early returns included. With a null mutex it does
// nothing.
class Locked {
public:
    explicit Locked(btk_sync_handle* mutex) : m_mutex(mutex)
    {
        if (m_mutex)
            (void)btk_mutex_lock(m_mutex);
    }
    ~Locked()
    {
        if (m_mutex)
            (void)btk_mutex_unlock(m_mutex);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    btk_sync_handle* m_mutex;
};

int32_t thread_key()
{
    return static_cast<int32_t>(plat_current_thread_id());
}

// A transaction has at most one child, so the nesting is a chain and this walk has one possible
// end. Null gives null.
zst_txn* innermost(zst_txn* txn)
{
    while (txn && txn->child)
        txn = txn->child;
    return txn;
}

bool is_marked(const zst_txn* txn)
{
    return txn->delete_mark || txn->commit_mark || txn->rollback_mark;
}

// Up from the innermost child past marked transactions; null when the top
// of that walk is still marked.
zst_txn* first_unmarked(zst_txn* txn)
{
    // In a chain A, B, C with C marked, the answer is B. With B and C marked it is A, and with the
    // three marked it is null.
    txn = innermost(txn);
    while (txn && is_marked(txn))
        txn = txn->parent;
    return txn;
}

zst_txn* thread_txn(CTransactionsDispatcher* d)
{
    zst_txn** found = d->threads.Find(thread_key());
    return found ? *found : nullptr;
}

// The current usable transaction, of kind when with_kind is set.
zst_txn* current_usable(CTransactionsDispatcher* d, uint8_t kind, bool with_kind)
{
    // The thread's own transaction wins whatever its kind; the kind is compared for the
    // process-wide one alone. If the thread's chain is marked throughout, the answer is null and
    // the process-wide one is not tried.
    zst_txn* txn = thread_txn(d);
    if (!txn) {
        txn = d->current;
        if (txn && with_kind && txn->kind != kind)
            txn = nullptr;
    }
    return txn ? first_unmarked(txn) : nullptr;
}

int32_t non_null_count(const char16_t* const* names, int32_t count)
{
    int32_t n = 0;
    for (int32_t i = 0; names && i < count; i++)
        n += names[i] ? 1 : 0;
    return n;
}

// Copies the non-null names into the record and registers them.
void take_names(zst_txn* txn, const char16_t* const* names, int32_t count)
{
    // Null names are skipped without leaving a gap: "a", null, "b" becomes two entries, "a" and
    // "b". The copies belong to the record and are freed in release.
    for (int32_t i = 0; names && i < count && txn->name_count < ZST_NAMES_MAX; i++) {
        if (names[i])
            txn->names[txn->name_count++] = wcstr_dup(names[i]);
    }
    auto* register_names = zst_slot(txn->service->methods, &ZstServiceTxnMethods::register_names);
    if (register_names && txn->name_count > 0)
        (void)register_names(txn->service, txn->names, txn->name_count);
}

// Starts with no marks, no borrowers and no links. On failure the service transaction is still the
// caller's to destroy.
zst_txn* new_record(ZstServiceTxn* service, uint8_t kind)
{
    auto* txn = new (std::nothrow) zst_txn{};
    if (!txn)
        return nullptr;
    txn->service = service;
    txn->kind = kind;
    // Remembered because another thread may do the final processing, and the map entry to remove
    // is the creator's.
    txn->owner = plat_current_thread_id();
    return txn;
}

void destroy_service(ZstServiceTxn* service)
{
    if (auto* destroy = zst_slot(service->methods, &ZstServiceTxnMethods::destroy))
        destroy(service);
}

// Opens a top-level transaction. The borrow count stays at 0, since the creator is not counted as
// a borrower; end_transaction depends on that to recognise the last end.
zst_txn* create_transaction(CTransactionsDispatcher* d, uint8_t kind, const char16_t* const* names, int32_t count,
                            bool atomic)
{
    const char* name = "CTransactionsDispatcher::createTransaction";
    // The record has room for six names; a longer list is refused rather than cut.
    if (non_null_count(names, count) > ZST_NAMES_MAX) {
        dbg_err_crash(name, "invalid input");
        return nullptr;
    }
    ZstSession* session = zStorage::get_session();
    if (!session) {
        dbg_err_crash(name, "can't connect to storage service");
        return nullptr;
    }
    const ZstOption* options = nullptr;
    int32_t option_count = 0;
    zst_make_options(names, count, &options, &option_count);
    auto* create = zst_slot(session->methods, &ZstSessionMethods::create_transaction);
    ZstServiceTxn* service = create ? create(session, kind, options, option_count) : nullptr;
    if (!service) {
        dbg_err_crash(name, "can't open transaction");
        return nullptr;
    }
    zst_txn* txn = new_record(service, kind);
    int32_t error = 0;
    // Top-level records alone get a mutex. It guards their nested transactions too, and release
    // takes its presence as the sign of a root.
    if (txn)
        txn->mutex = btk_mutex_new(&error);
    // A record without its mutex is unusable, so the record and the service transaction are both
    // undone before anything has been published.
    if (!txn || !txn->mutex) {
        delete txn;
        destroy_service(service);
        return nullptr;
    }
    txn->atomic = atomic ? 1 : 0;
    take_names(txn, names, count);
    // A transaction made on demand is the calling thread's and the process's
    // current one until it is processed.
    d->threads.Set(thread_key(), txn);
    d->current = txn;
    zst_debug_log_event("createTransaction", txn, "createTransaction kind %d\n", kind);
    return txn;
}

// The parent must be the innermost of its chain, since its child link is overwritten here; the
// callers pass innermost(...) for that reason. The caller holds the dispatcher's lock.
zst_txn* open_nested_transaction(zst_txn* parent, uint8_t kind, const char16_t* const* names, int32_t count)
{
    const char* name = "CTransactionsDispatcher::openNestedTransaction";
    if (non_null_count(names, count) > ZST_NAMES_MAX) {
        dbg_err_crash(name, "invalid input");
        return nullptr;
    }
    // Nested records have no mutex of their own, so the root's is locked while the chain changes.
    Locked root_lock(zst_txn_root(parent)->mutex);
    const ZstOption* options = nullptr;
    int32_t option_count = 0;
    zst_make_options(names, count, &options, &option_count);
    auto* open = parent->service ? zst_slot(parent->service->methods, &ZstServiceTxnMethods::open_nested) : nullptr;
    ZstServiceTxn* service = open ? open(parent->service, kind, options, option_count) : nullptr;
    zst_txn* txn = service ? new_record(service, kind) : nullptr;
    if (!txn) {
        if (service)
            destroy_service(service);
        dbg_err_crash(name, "can't open transaction");
        return nullptr;
    }
    // An open transaction may be committed or rolled back explicitly; mark reports one that is
    // neither open nor atomic.
    txn->open = 1;
    txn->parent = parent;
    parent->child = txn;
    take_names(txn, names, count);
    zst_debug_log_event(name, txn, "openNestedTransaction kind %d\n", kind);
    return txn;
}

// Detaches and frees the transaction, its children first, while they carry
// the delete mark; true when the root itself went.
bool release(zst_txn* txn)
{
    if (!txn) {
        dbg_err_crash("CTransactionsDispatcher::release", "invalid input");
        return false;
    }
    bool root_gone = false;
    zst_txn* t = innermost(txn);
    // Stops at the first transaction that has not been sent yet, so its parents stay as well. The
    // walk may go above txn when the parents carry the delete mark too.
    while (t && t->delete_mark) {
        zst_txn* parent = t->parent;
        // Cuts the link first, so the parent does not point to a freed record.
        if (parent)
            parent->child = nullptr;
        zst_debug_log_event("CTransactionsDispatcher::release", t, "release\n");
        destroy_service(t->service);
        for (int32_t i = 0; i < t->name_count; i++)
            freemem(t->names[i]);
        // process_marked_actions still holds this mutex, so it is unlocked before it is deleted.
        // The true result tells that function not to unlock it again.
        if (t->mutex) {
            (void)btk_mutex_unlock(t->mutex);
            btk_mutex_delete(&t->mutex);
            root_gone = true;
        }
        delete t;
        t = parent;
    }
    return root_gone;
}

void free_results(int32_t* count, char16_t*** results)
{
    if (results && *results) {
        zstt_free_results(count ? *count : 0, *results);
        *results = nullptr;
    }
}

// Hands a result list of the service out as new copies and destroys it.
void take_results(zst_txn* txn, ZstTextList* list, int32_t* count, char16_t*** results)
{
    if (!list)
        return;
    if (results) {
        // One pass may finish several nested transactions with the same output arguments, so a
        // later list replaces an earlier one. The old list is freed with the old count, which must
        // happen before *count changes. Callers must therefore start with a null *results or a
        // list that matches *count.
        free_results(count, results);
        auto** copies = static_cast<char16_t**>(getmem(sizeof(char16_t*) * size_t(list->count > 0 ? list->count : 1)));
        for (int32_t i = 0; copies && i < list->count; i++)
            copies[i] = wcstr_dup(list->texts[i]);
        *results = copies;
    }
    if (count)
        *count = list->count;
    if (auto* free_texts = zst_slot(txn->service->methods, &ZstServiceTxnMethods::free_texts))
        free_texts(txn->service, list);
}

// Sends marked transactions from the innermost outwards and stops at one that is borrowed or
// unmarked. With ending set, the call also uses up the caller's borrow; otherwise the count comes
// out unchanged. The dispatcher's lock must be held, as the thread map changes here.
void process_marked_actions(CTransactionsDispatcher* d, zst_txn* txn, int32_t* count, char16_t*** results,
                            bool ending)
{
    const char* name = "CTransactionsDispatcher::processMarkedActions";
    zst_txn* root = zst_txn_root(txn);
    // Keeps the count above zero while waiting for the root's lock. With ending set, the caller's
    // own borrow does that job.
    if (!ending)
        txn->borrow++;
    (void)btk_mutex_lock(root->mutex);
    txn->borrow--;
    zst_txn* t = innermost(txn);
    // A borrow of 1 that is ending has dropped to 0 by now and gets through. A commit on a
    // transaction borrowed once goes 1, 2, 1 and stops here, leaving its mark for the borrower's
    // end.
    while (t && t->borrow.load() < 1) {
        // A root about to be sent must stop being found as current, or new callers would borrow a
        // finished transaction.
        if (t == root && (t->commit_mark || t->rollback_mark)) {
            zst_txn** entry = nullptr;
            const auto key = static_cast<int32_t>(t->owner);
            entry = d->threads.Find(key);
            // Only the owner's entry when it still names this transaction:
            // a newer one of the same thread keeps its place.
            if (entry && *entry == t)
                d->threads.Remove(key);
            else
                dbg_err_crash(name, "txn %lx not found as thread txn for thread %d",
                              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(t)), static_cast<int>(t->owner));
            if (d->current == t)
                d->current = nullptr;
        }
        // Commit is tested first, so a transaction carrying both marks is committed. The action
        // mark is replaced by the delete mark, which keeps it from being sent twice.
        if (t->commit_mark) {
            auto* commit = zst_slot(t->service->methods, &ZstServiceTxnMethods::commit);
            take_results(t, commit ? commit(t->service) : nullptr, count, results);
            t->delete_mark = 1;
            t->commit_mark = 0;
            zst_debug_log_event(name, t, "commit sent\n");
        } else if (t->rollback_mark) {
            auto* rollback = zst_slot(t->service->methods, &ZstServiceTxnMethods::rollback);
            take_results(t, rollback ? rollback(t->service) : nullptr, count, results);
            t->delete_mark = 1;
            t->rollback_mark = 0;
            zst_debug_log_event(name, t, "rollback sent\n");
        } else if (!t->delete_mark) {
            // An unmarked transaction is still in use, so its parents must not be sent before it.
            // One that is waiting for deletion does not stop the walk.
            break;
        }
        if (!t->parent)
            break;
        t = t->parent;
    }
    // When release reports the root gone, its mutex was unlocked and deleted with it, so root must
    // not be touched any more.
    const bool root_gone = txn->delete_mark && release(txn);
    if (!root_gone)
        (void)btk_mutex_unlock(root->mutex);
}

// Sets the mark and tries to process it at once. True means the mark was accepted, not that the
// service has been called: borrowers may delay that. The record may be freed on return unless a
// borrow still holds it.
bool mark(CTransactionsDispatcher* d, zst_txn* txn, int32_t* count, char16_t*** results, bool commit)
{
    const char* name = commit ? "CTransactionsDispatcher::commit" : "CTransactionsDispatcher::rollback";
    if (!txn || !txn->service) {
        dbg_err_crash(name, "invalid input");
        return false;
    }
    if (!txn->open && !txn->atomic)
        dbg_err_crash(name, "unexpected");
    if (commit)
        txn->commit_mark = 1;
    else
        txn->rollback_mark = 1;
    txn->open = 0;
    zst_debug_log_event(name, txn, commit ? "commit\n" : "rollback\n");
    process_marked_actions(d, txn, count, results, false);
    return true;
}

// Shared by the explicit commit and rollback. The dispatcher's lock is held throughout, so the
// chosen target cannot be closed by another thread in between.
int32_t close_transaction(zst_txn* txn, int32_t* count, char16_t*** results, bool commit)
{
    const char* name = commit ? "CTransactionsDispatcher::commitTransaction"
                              : "CTransactionsDispatcher::rollbackTransaction";
    CTransactionsDispatcher* d = dispatcher();
    if (!d)
        return ZST_INVALID;
    Locked lock(d->mutex);
    ZstTimer timer(ZST_TIMER_CLOSE);
    // A null transaction is reported, then replaced by the thread's own or else the process-wide
    // one. With neither there is nothing to close and the answer is ZST_OK.
    if (!txn) {
        dbg_err_crash(name, "invalid input");
        txn = thread_txn(d);
        if (!txn)
            txn = d->current;
        if (!txn) {
            dbg_err_crash(name, "NULL");
            zst_debug_log_event(name, nullptr, "ERROR: %s txn called but no txn found. thread %d\n",
                                commit ? "commit" : "rollback", static_cast<int>(plat_current_thread_id()));
            return ZST_OK;
        }
    }
    // Closing starts at the innermost unmarked transaction: with A holding an open child B, a call
    // for A marks B. A needs a further call.
    zst_txn* target = first_unmarked(txn);
    if (!target)
        target = txn;
    return mark(d, target, count, results, commit) ? ZST_OK : ZST_INVALID;
}

// Ends one use of a transaction. For an atomic one this sets a mark; for others it gives back a
// borrow, and the last borrower sends a mark that has been waiting.
bool end_transaction(CTransactionsDispatcher* d, zst_txn* txn, bool commit)
{
    const char* name = "CTransactionsDispatcher::endTransaction";
    Locked lock(d->mutex);
    const int32_t borrowers = txn->borrow.load();
    zst_debug_log_event(name, txn, "endTransaction borrowers %d\n", borrowers);
    if (txn->atomic) {
        if (borrowers > 0)
            dbg_err_crash(name, "borrowed atomic");
        // The hold of a borrower ends with its end; the marks then wait for
        // the creator's end, which finds no borrower.
        const bool held = borrowers > 0;
        // With one borrower, its end sets the mark, finds a count of 1 and sends nothing, then
        // lowers it to 0. The creator's end finds 0 and sends the commit. The record survives the
        // first mark because of that borrow, so lowering the count afterwards is valid.
        const bool done = mark(d, txn, nullptr, nullptr, commit);
        if (held)
            txn->borrow--;
        return done;
    }
    // Exactly one borrower left means the caller is the last one, and the close that came earlier
    // can now go out.
    if (borrowers == 1 && (txn->commit_mark || txn->rollback_mark)) {
        process_marked_actions(d, txn, nullptr, nullptr, true);
    } else {
        if (borrowers <= 0)
            dbg_err_crash(name, "no borrowers");
        txn->borrow--;
    }
    return true;
}

} // namespace

// The root holds the mutex for the whole chain, so locking starts here.
zst_txn* zst_txn_root(zst_txn* txn)
{
    while (txn && txn->parent)
        txn = txn->parent;
    return txn;
}

// Lends a usable transaction or creates an atomic one. A new one has no borrow counted, yet in
// both cases the caller owes one zstt_transaction_context_release.
zst_txn* zstt_transaction_get(uint8_t kind, const char16_t* name)
{
    CTransactionsDispatcher* d = dispatcher();
    if (!d)
        return nullptr;
    Locked lock(d->mutex);
    zst_txn* txn = current_usable(d, kind, true);
    if (txn) {
        txn->borrow++;
        return txn;
    }
    const char16_t* names[1] = { name };
    return create_transaction(d, kind, names, name ? 1 : 0, true);
}

// With a parent, nests below the innermost member of its chain. Without one, it joins or creates a
// transaction, and an atomic one is returned as it is instead of being nested in.
zst_txn* zstt_transaction_begin(zst_txn* parent, uint8_t kind, const char16_t* const* names, int32_t count)
{
    CTransactionsDispatcher* d = dispatcher();
    if (!d)
        return nullptr;
    Locked lock(d->mutex);
    if (parent)
        return open_nested_transaction(innermost(parent), kind, names, count);
    zst_txn* txn = current_usable(d, 0, false);
    if (txn)
        txn->borrow++;
    else
        txn = create_transaction(d, kind, names, count, true);
    if (!txn || txn->atomic)
        return txn;
    // Reached with a borrowed transaction alone, since a created one is atomic and has been
    // returned. The borrow kept it during the nesting and is given back next; from then on the
    // unmarked child holds back its parent.
    zst_txn* nested = open_nested_transaction(innermost(txn), kind, names, count);
    txn->borrow--;
    return nested;
}

int32_t zstt_transaction_commit(zst_txn* txn, int32_t* count, char16_t*** results)
{
    return close_transaction(txn, count, results, true);
}

int32_t zstt_transaction_rollback(zst_txn* txn, int32_t* count, char16_t*** results)
{
    return close_transaction(txn, count, results, false);
}

// Count must match the list, since the texts are freed one by one before the array. Null is
// accepted.
void zstt_free_results(int32_t count, char16_t** results)
{
    if (!results)
        return;
    for (int32_t i = 0; i < count; i++)
        freemem(results[i]);
    freemem(results);
}

// Ends the caller's use with a commit; a rollback has to be asked for before. The pointer is
// cleared whatever the outcome, because the record may have been freed.
int32_t zstt_transaction_context_release(zst_txn** txn)
{
    CTransactionsDispatcher* d = dispatcher();
    if (!txn || !*txn || !d) {
        dbg_err_crash("zstt_transaction_context_release", "invalid input");
        return ZST_INVALID;
    }
    const bool done = end_transaction(d, *txn, true);
    *txn = nullptr;
    return done ? ZST_OK : ZST_INVALID;
}

char16_t* zstt_transaction_test(zst_txn* txn, const char16_t* key)
{
    if (!txn || !txn->service || !key) {
        dbg_err_crash("zstt_transaction_test", "invalid input");
        return nullptr;
    }
    auto* test = zst_slot(txn->service->methods, &ZstServiceTxnMethods::test);
    const char16_t* answer = test ? test(txn->service, key) : nullptr;
    // The caller gets its own copy, so the text does not depend on the transaction. Null means
    // refused input, no such method or no answer.
    return answer ? wcstr_dup(answer) : nullptr;
}

int32_t zstt_transaction_is_atomic(zst_txn* txn)
{
    return txn ? txn->atomic : 0;
}
