// The storage-service client: the process-wide session, the transaction
// dispatcher that nests, borrows and marks transactions and decides when a
// commit or rollback reaches the service, the service addresses of file
// objects, and the plain entry points the container files call. The service
// objects come from a storage client library (zst_service.h) through a
// connection manager; without one every request that needs the session
// fails at once. Thread-safe: the session under its mutex, the dispatcher
// under its recursive mutex, each transaction tree under its root's.
// Results handed out are new records the caller frees with the free
// function named beside them.
#pragma once

#include <cstdint>

#include "coretools/storage/zst_service.h"

struct dka;
struct zst_txn;

// A chapter bundle of one file with its file object and transaction.
struct zst_pi {
    ZstBundle* bundle;
    dka* file; // owned
    zst_txn* txn; // not owned
};

// Where the bytes of a chapter lie.
struct zst_zca {
    dka* file; // owned; null when the address named nothing
    int64_t offset;
    int64_t length;
};

// A chapter fetched from the service.
struct zst_chapter {
    ZstChapter* chapter;
    ZstContent* content; // asked once, then kept
    zst_zca* zca; // made from content on first use
};

// A property set of a chapter.
struct zst_properties {
    ZstChapter* chapter; // not owned
    ZstPropertyMap* map;
};

// An in-memory chapter bundle being written: a list of byte buffers.
struct zst_zcb_writer;

// ---- Session -----------------------------------------------------------------
// Installs the connection manager (null removes it) and marks storage as in
// use, so that the exit hook closes the session. The caller keeps the manager
// alive for the process.
void zst_set_connection_manager(ZstManager* manager);
class zStorage {
public:
    // The session, opened on first use; null without a connection manager or
    // once the process is ending.
    static ZstSession* get_session();
    // The address of one file object's real object; null for an invalid object.
    static ZstAddress* create_piaddress(dka* file);
    static void free_piaddress(ZstAddress* address);
};
// The client id the session connects with: the local message peer's UUID in
// 32 lower-case hexadecimal digits (out holds 33 bytes); 0, or 92.
int32_t zst_client_id(char* out);
// Closes the session at process exit (also registered with ct_add_exit_hook).
void zst_exit_hook(int32_t exit_kind);

// ---- Transactions ------------------------------------------------------------
// The new innermost transaction below parent (or below the current one), an
// atomic top-level one, or null. Names: at most six; a seventh refuses.
zst_txn* zstt_transaction_begin(zst_txn* parent, uint8_t kind, const char16_t* const* names, int32_t count);
// The current usable transaction of kind (borrowed) or a new atomic one.
zst_txn* zstt_transaction_get(uint8_t kind, const char16_t* name);
// Commit or roll back (null: the current transaction). 0, or 92. The
// result entries, when asked for, are new texts freed with zstt_free_results.
int32_t zstt_transaction_commit(zst_txn* txn, int32_t* count, char16_t*** results);
int32_t zstt_transaction_rollback(zst_txn* txn, int32_t* count, char16_t*** results);
void zstt_free_results(int32_t count, char16_t** results);
// Ends a borrow (committing what it marked) and clears *txn. 0, or 92.
int32_t zstt_transaction_context_release(zst_txn** txn);
// A new copy of the service's answer for key (freemem), or null.
char16_t* zstt_transaction_test(zst_txn* txn, const char16_t* key);
[[nodiscard]] int32_t zstt_transaction_is_atomic(zst_txn* txn);
// One record per file (freed with zst_pi_free, the array with freemem), or null.
zst_pi** zstt_get_pis(zst_txn* txn, int32_t count, dka* const* files);

// ---- Addresses and subscriptions ---------------------------------------------
// One integer per file (0), a new array (freemem); null without a session.
int32_t* zst_subscribe_to_pis(int32_t count, dka* const* files, const int32_t* modes);
int32_t* zst_subscribe_all_to_pis(int32_t count, dka* const* files, int32_t mode);
// The container files' form: mode 3.
int32_t* zst_subscribe_pis(int32_t count, dka* const* files);
// The session's flag; 0 without a session.
int32_t zst_unsubscribe_from_pis(int32_t count, dka* const* files);

// ---- Chapters ------------------------------------------------------------------
zst_properties* zschapter_all_properties_get(zst_chapter* chapter);
zst_zca* zschapter_get_content(zst_chapter* chapter);
// Fills values[i] with new copies (freemem) in the order the service
// answers; extra answers are dropped. 0, or 92.
int32_t zschapter_properties_get(zst_chapter* chapter, int32_t name_count, const char16_t* const* names,
                                 int32_t value_count, char16_t** values);
int32_t zschapterwriter_toc_properties_set(ZstChapterWriter* writer, const ZstPropertyMap* properties);
// The writer's status; 0 for count 0; 100 on bad input.
int32_t zschapterwriter_write(ZstChapterWriter* writer, int32_t count, const void* bytes);
// Finishes and releases the writer: 0, or 100 when the finish failed.
int32_t zschapterwriter_finish(ZstChapterWriter* writer);
// The service's result; 0 on bad input.
int32_t zspi_add_chapter_group(zst_txn* txn, zst_pi* pi, const char16_t* group, int32_t count,
                               const char16_t* const* names, const char16_t* const* values);
// The service's result; -1 on bad input.
int32_t zspi_delete_chapter_in_group(zst_txn* txn, zst_pi* pi, const char16_t* group, const char16_t* chapter);
// One writer per chapter name (an entry is null when the service gave
// none); a new array (freemem), or null on bad input.
ZstChapterWriter** zspi_write_chapters_low(zst_txn* txn, zst_pi* pi, const char16_t* group, int32_t count,
                                           const char16_t* const* chapters);
ZstChapterWriter** zspi_write_chapters_low_ungrouped(zst_txn* txn, zst_pi* pi, int32_t count,
                                                     const char16_t* const* chapters);
// Chapter records (null entries for absent names), a new array (freemem),
// or null. A null transaction borrows one for the call.
zst_chapter** zspit_get_named_chapters(zst_txn* txn, zst_pi* pi, int32_t count, const char16_t* const* names);
zst_chapter** zspit_get_named_chapters_in_group(zst_txn* txn, zst_pi* pi, const char16_t* group, int32_t count,
                                                const char16_t* const* names);
// New wide names (each and the array freed with freemem; zst_free_names), or null.
char16_t** zspit_list_chapters(zst_txn* txn, zst_pi* pi, int32_t* count);
char16_t** zspit_list_chapters_in_group(zst_txn* txn, zst_pi* pi, const char16_t* group, int32_t* count);
void zst_free_names(int32_t count, char16_t** names);

// ---- Small entry points ---------------------------------------------------------
void zst_chapter_free(zst_chapter* chapter);
void zst_properties_free(zst_properties* properties);
void zst_pi_free(zst_pi* pi);
void zst_zca_free(zst_zca* zca);
// The file object of a chapter's content (the chapter keeps it), or null.
dka* zst_chapter_dka(zst_chapter* chapter);
// The length of the reader's chapter; 0 without a reader.
int64_t zst_zcb_reader_length(ZstZcbReader* reader);
// 0; 9 bad arguments; 5 when fewer bytes than asked came back.
int32_t zst_zcb_reader_read(ZstZcbReader* reader, void* buffer, int32_t count);
[[nodiscard]] zst_zcb_writer* zst_zcb_writer_new();
void zst_zcb_writer_free(zst_zcb_writer* writer);
// Appends a copy of the bytes: 0, or 92 for bad arguments (26 no memory).
int32_t zst_zcb_writer_append(zst_zcb_writer* writer, const void* bytes, int32_t count);
// The buffers written so far, in order; null past the last.
[[nodiscard]] const void* zst_zcb_writer_buffer(const zst_zcb_writer* writer, int32_t index, int32_t* length);
