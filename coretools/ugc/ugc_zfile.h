// The storage-container side of an open container file (ugc_file.h): the
// record holding the storage client's transaction and chapter bundle, made
// when a chapter file is opened in a storage container and released at its
// close, and the object type of a file kept in a storage container. Used by
// one thread with its file.
#pragma once

#include <cstdint>
#include <string>

struct dka;
struct ugc_file;
struct ugc_zfile;
struct zst_txn;
struct zst_chapter;
struct ugc_toc_entry;

// The chapter properties a storage container keeps per chapter: bytes,
// datlen, version, format, ratio, check1, check2, id, filename, rev_count.
inline constexpr int32_t UGC_CHAPTER_PROPERTIES = 10;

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
// committed), the subscription of a written or edited file (kept for an
// object type that the file-type layer lists as special or relates to
// another type), the names; then clears *address. Null does nothing.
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

// ---- The current chapter of a storage container ------------------------------------------
// The file object of chapter tag, making it the current chapter (a
// different current one is reported and closed). Reading fetches the
// chapter and answers its file object; writing asks for a chapter writer
// (in the file's group for edit opens and saves for synchronisation, else
// outside groups for write opens) and answers null, the bytes going to the
// writer. Null, and no current chapter, on failure.
dka* get_orvostorage_chapter_dka(ugc_file* file, const char16_t* tag, int32_t write);
// Opens chapter tag as the current chapter: the file sets its own file
// object and position aside and works on the chapter's bytes from 0 (a
// written chapter on its writer). 0 (also when it is open already); 92
// without file or tag; 9 when the chapter cannot be had or opened.
int32_t ugc_create_orvostorage_tag_file(ugc_file* file, const char16_t* tag, int32_t write);
// Closes the current chapter: a written one's writer is finished (its
// failure is the answer); a read chapter's file object is kept open for
// the next read of the same chapter when keep is set; the file's own file
// object and position come back. 0 when nothing is open.
int32_t ugc_close_orvostorage_tag_file(ugc_file* file, int32_t keep);
// Fills entry from the ten properties of its storage chapter (fetched by
// the entry's name when chapter is null) and marks it a storage chapter
// (format bit 0x20). 0; 92 without a storage record or chapter; 100 when
// the service gives no properties.
int32_t get_orvostorage_chapter_props(ugc_file* file, ugc_toc_entry* entry, zst_chapter* chapter);
// Hands entry's ten properties, printed, to the current chapter writer.
// 0; 92 without a writer; 100 when the writer refuses them.
int32_t put_orvostorage_chapter_props(ugc_file* file, const ugc_toc_entry* entry);
// The ten properties of entry as one text, tab-separated, and back: the
// number of fields scanned (at most ten, stopping at the first that does
// not scan).
[[nodiscard]] std::u16string ugc_chapter_props_to_text(const ugc_toc_entry* entry);
int32_t ugc_chapter_props_from_text(ugc_toc_entry* entry, const char* text);
// Releases what the record holds of chapters: the current one and the
// kept file object (the storage record's close).
void ugc_zchapter_release(ugc_zfile* zfile);
