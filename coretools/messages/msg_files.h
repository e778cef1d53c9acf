// Message files: the index file (".ndx") that lists the message files, the
// three file kinds ("#ID-based" files addressed by handle, "#compiled" and
// source files addressed by key), their loading and checks, and the file
// table of handle-addressed messages. Everything is loaded once, on the main
// thread, before any lookup; nothing is ever unloaded. Fields, offsets,
// slots and counts read from a file are checked before use: a file that
// fails is refused and its messages are then "not found".
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"

class thrMutex;

inline constexpr int32_t MSG_HEAD_SIZE = 92;
inline constexpr int32_t MSG_MAX_TEXT = 4096; // bytes of one stored text, terminator included
inline constexpr int32_t MSG_FILE_IDS = 4096; // file IDs 0..4095
inline constexpr int32_t MSG_MAX_NUMBER = 4095;

// One "#ID-based" file, indexed by its file ID.
struct msg_file_entry {
    dka* file; // kept closed between reads; null for an ID no file has
    msg_file_entry* link; // the file used after it (written, read nowhere)
    int32_t count; // the highest message number n
    int32_t base; // 91 + the index length
    int32_t text_size; // bytes of the text area
    int32_t* offsets; // n + 1 offsets into the text area, negative for none; null until read
    char* texts; // the text area, null until read
};

// ---- Start ---------------------------------------------------------------------------
// Starts the message system once (a second call does nothing).
void msg_init(const char16_t* index_name);
// Finds and reads the index and loads every listed file; keep 0 makes new
// tables, non-zero adds to an earlier call's. A missing or unreadable index
// ends the process through the fatal path. 0.
int32_t QorIDMsgInit(const char16_t* index_name, int32_t keep);
[[nodiscard]] int32_t msg_is_initialized();
// 0 done, 4 not found along the search list, 105 loaded already. sizing 1
// is the first pass, 0 the loading pass.
int32_t msg_addfile(const char16_t* name, int32_t sizing);

// ---- Loaders ----------------------------------------------------------------------------
void msg_load_file_by_kind(dka* file, const char16_t* name, const char* list);
void msg_load_ID_file(const char* list, const char16_t* name);
void msg_load_hash_file(dka* file, const char16_t* name, const char* head, int32_t first);
void msg_load_source_file(dka* file, const char16_t* name);
// Debugging check of a "#compiled" file's texts (narrow round trip).
void msgfile_doublecheck(int32_t count, const int32_t* index, const char16_t* texts);
// 1 when the head field (from its file ID on) carries no stamp or the build's.
[[nodiscard]] int32_t msg_file_version_ok(const char* field);

// ---- The file table ----------------------------------------------------------------------
// 1 read (or read already), 0 failure (reported).
int32_t msg_read_ID_file(int32_t file_id);
int32_t msg_file_ensure_loaded(int32_t file_id);
// The record of a file ID, or null outside the table.
[[nodiscard]] msg_file_entry* msg_file_record(int32_t file_id);
[[nodiscard]] int32_t msg_file_table_size();
// An empty file table (the records of an earlier start are dropped).
void msg_file_table_reset();
// The message mutex (recursive), null until initialisation ends.
[[nodiscard]] thrMutex* msg_mutex();
// 1 when MSG_DB_TO_TRAIL was set at initialisation.
[[nodiscard]] int32_t msg_db_to_trail();
