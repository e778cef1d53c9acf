// The storage-container side of an open container file (ugc_file.h): the
// record holding the storage client's transaction and chapter bundle, made
// when a chapter file is opened in a storage container and released at its
// close, and the object type of a file kept in a storage container. Used by
// one thread with its file.
#pragma once

#include <cstdint>

struct dka;
struct ugc_file;
struct ugc_zfile;
struct zst_txn;
struct zst_chapter;

// Makes the file's storage-container record (or refreshes the names of an
// existing one): the option words of the open, a transaction below session
// (null: a transaction of its own), the subscription of written and edited
// files, and the file's chapter bundle. 0; 92 invalid file; 26 no memory;
// 100 "no write access" (a write into an existing file that is not
// writable) or "failed" (no chapter bundle; the record is closed again).
int32_t ugc_zfile_alloc(ugc_file* file, zst_txn* session);
// Reads the table of contents of a file kept in a storage container: one
// entry per chapter of the file's group, only its name set (the rest comes
// from the chapter's properties when it is opened), indexed; the record is
// made first when missing. 0; 26 without memory; 100 without the record or
// its chapter bundle, or when the service gives no list.
int32_t read_zs_toc(ugc_file* file);
// Releases the record: its extra file object, the open file object, the
// chapter bundle, the transaction (an atomic one ended, a nested one
// committed), the subscription of a written or edited file, the names; then
// clears *address. Null does nothing.
void ugc_zfile_close(ugc_zfile** address, dka* object);

// The object type of a file kept in a storage container, read from its
// "UGC_HEADER" chapter (under the object name ".orvo" first, then outside
// any group) in a transaction of its own below session; -1 on failure.
int32_t zs_get_ugc_obj_type(zst_txn* session, dka* object, int32_t search);

// The storage chapter of tag: the one its TOC entry holds (with take the
// entry lets go of it), else fetched with the chapters the prefetch mode
// asks along (UGC_ZSC_MODE: 1 those marked for prefetch, 2 every one without
// a handle) or, given a list, those named; fetched handles stay in their
// entries. UGC_ZSC_LOG logs the request. The chapter, or null.
zst_chapter* ugc_get_zschapter(ugc_file* file, const char16_t* tag, int32_t take, const char16_t* const* list,
                               int32_t list_count);
