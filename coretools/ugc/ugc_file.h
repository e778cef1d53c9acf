// The open container file: the record every container-file operation takes
// first, its allocation and release, the process-wide list of open files,
// the open forms and kinds, the input open, the chapter-file decision and
// the read-ahead. A record is used by one thread at a time; the open-file
// list is shared (locked only when threading is on). A record is allocated
// from its owner's memory context and released with ugc_free; every public
// operation checks the validity mark first.
#pragma once

#include <cstdint>

#include "coretools/services/ct_dataslot.h"

struct dka;
struct DbmsOp_Info;
struct memmgr_clump;
class thrCThread;
class thrSemaphore;
struct LzwCompressState;

// Records of the other container-file modules, reached through this one.
struct ugc_toc; // the in-memory table of contents
struct ugc_compress_state; // chapter compression and decompression
struct ugc_chapter_decoder; // the reading of a coded chapter
struct ugc_key_table; // the chapter key table of enciphered chapters
struct ugc_drm_record; // enciphered frames of a deferred-encipherment file
struct ugc_dd_entry; // one member of a data dictionary
struct ugc_struct_io; // the structure encoding's record (ugc_values.h)
struct ugc_zcb_reader; // an in-memory chapter bundle read by open kind 70
struct ugc_zcb_writer; // an in-memory chapter bundle written by open kind 70
class btkUConverter; // a text converter of the text layer
// Handles of the storage client (coretools/storage/zst_storage.h).
struct zst_txn;
struct zst_pi;
struct zst_chapter;
struct ZstChapterWriter;

// ---- Result codes of the container library ------------------------------------------
enum : int32_t {
    UGC_OK = 0,
    UGC_NOT_FOUND = 4, // chapter not found
    UGC_CANNOT_OPEN = 9, // chapter file that cannot be opened
    UGC_CORRUPT = 11, // chapter mismatch or corrupt file
    UGC_TOO_NEW = 13, // late-bound function missing, or file newer than this release allows
    UGC_NO_MEMORY = 26, // also the memory-mapped form and a decoding fault caught by the guard
    UGC_TABLE_FULL = 65,
    UGC_INVALID = 92, // invalid argument or record
    UGC_BAD_STATE = 99, // bad file state, positioning failed
    UGC_FAILED = 100, // refused or failed request
    UGC_KEY_REPLACED = 101,
    UGC_USER_DATA = 105,
    UGC_REOPEN_FAILED = 127,
    UGC_NO_KEY = 129, // enciphered chapter without a usable key
    UGC_GUARD_OFF = 137,
    UGC_INSERT_REFUSED = 138,
};

inline constexpr int32_t UGC_FILE_MARK = 7381;
inline constexpr int32_t UGC_BUFFER_SIZE = 0x20000; // 131,072 bytes at open
inline constexpr int32_t UGC_BUFFER_CAPACITY = 0x20400; // 132,096; the block holds one more byte
inline constexpr int32_t UGC_LINE_MAX = 1024; // the line buffer, terminator word after it
inline constexpr int32_t UGC_NAME_MAX = 260; // wide names
inline constexpr int32_t UGC_TAG_MAX = 35; // chapter names, terminator included
inline constexpr int32_t UGC_FIELD_BLOCKS = 100;
inline constexpr int32_t UGC_VERSION_BANNER_OFFSETS = 960; // files from this version record their banner's position
inline constexpr int32_t UGC_FORMAT_MAX = 4096; // the largest chapter format word

// State word bits.
enum : uint32_t {
    UGC_S_BANNER_FOUND = 0x1,
    UGC_S_CONVERTED_OLD = 0x2, // converted from the old compressed form
    UGC_S_UNWRITTEN = 0x4, // the buffer holds data not yet written
    UGC_S_ALLOCATED = 0x8,
    UGC_S_HEADER_READ = 0x10,
    UGC_S_LINES_CHECKED = 0x20,
    UGC_S_TOC_TAG_CONTROL = 0x40,
    UGC_S_DOS_LINES = 0x80,
    UGC_S_TOC_ENTRY_WRITTEN = 0x100,
    UGC_S_CURSOR_MODE = 0x200,
    UGC_S_STORAGE_READ = 0x1000, // the refill does not take the buffer offset from the file position
    UGC_S_NON_UGC = 0x2000,
    UGC_S_IN_STRUCT_WRITE = 0x4000,
    UGC_S_ENCIPHERED = 0x8000,
    UGC_S_LATE_COMPRESSED = 0x10000,
    UGC_S_DRM = 0x20000,
    UGC_S_DRM_KEY_KEPT = 0x40000,
    UGC_S_IN_STRUCT_READ = 0x80000,
    UGC_S_NO_DEFER = 0x100000, // compression and encipherment are never deferred
};

// Open forms (ugc_set_open_mode).
enum : int32_t {
    UGC_FORM_READ = 1,
    UGC_FORM_WRITE = 2,
    UGC_FORM_WRITE_READ = 3,
    UGC_FORM_EDIT = 7,
    UGC_FORM_READ_LOCAL_COPY = 17,
    UGC_FORM_REOPEN_EDIT = 35,
};

// Open kinds with a meaning of their own here; other kinds pass through.
enum : int32_t {
    UGC_KIND_NEUTRAL = 7,
    UGC_KIND_HEADER_29 = 29,
    UGC_KIND_HEADER_35 = 35,
    UGC_KIND_HEADER_ONLY = 68, // "UGC_HEADER_ONLY": no chapter may be read or inserted
    UGC_KIND_ZCB = 70,
    UGC_KIND_ANY = 56, // a file of any type word
};

// Text forms of structures.
enum : int32_t {
    UGC_TEXT_PLAIN = 0,
    UGC_TEXT_COMPACT = 1, // numeric field ids and "$" continuation lines
    UGC_TEXT_MAPPED = 2, // memory-mapped form
    UGC_TEXT_XML = 4,
};

// The storage-container side of an open file.
struct ugc_zfile {
    zst_txn* transaction;
    zst_pi* bundle; // the chapter bundle of the transaction
    zst_txn* session; // the transaction the file's opens below (null: their own)
    ZstChapterWriter* writer; // of the current chapter
    zst_chapter* chapter; // the current chapter
    int32_t write; // mode "w" or "a"
    int32_t edit; // mode "rb+"
    char16_t* object_name; // from the file's content hints
    char16_t* content_category;
    int32_t names_taken;
    dka* extra_dka; // disposed at close
    char16_t current[UGC_TAG_MAX]; // the current chapter, empty when none
    int32_t chapter_open; // the file works on the current chapter's bytes
    int32_t chapter_write; // the current chapter is being written
    dka* own_dka; // the file's own file object, set aside while a chapter is open
    int64_t own_position;
    dka* kept_dka; // the last read chapter's file object, open for its next read
    char16_t kept_name[UGC_TAG_MAX];
};

struct ugc_file {
    // ---- Identity and file
    int32_t mark; // UGC_FILE_MARK while valid
    dka* file; // the current file object
    uint32_t state; // UGC_S_*
    int32_t level; // -1 when no level line is pending
    int32_t version;
    int32_t header_format;
    int32_t text_form; // UGC_TEXT_*
    int32_t hex_doubles; // doubles in the compact hexadecimal form
    char mode[4]; // "rb", "wb", "wb+" or "rb+"
    int32_t form; // UGC_FORM_*, 0 before the first
    int32_t obj_type; // -1 unknown
    int32_t kind; // the open kind
    char16_t name[UGC_NAME_MAX];
    dka* first_file; // the first file object, kept after a copy or conversion
    char* temp_names[2]; // temporary files deleted at close

    // ---- Compression and cipher
    int32_t compressing;
    int32_t compressed_pending;
    ugc_compress_state* compress;
    ugc_key_table* keys;
    ugc_drm_record* drm;

    // ---- Table of contents
    ugc_toc* toc;
    int64_t banner_position; // 0 or less: to be searched
    int32_t remaining; // bytes left in the current chapter, -1 unlimited
    int32_t stored_length; // the chapter's stored data length, -1 unknown
    int32_t data_written; // structure data written since the chapter or TOC entry
    int64_t header_bytes;

    ugc_zfile* zfile; // null for a plain file
    int32_t legacy_body; // 0 unknown, 1 the chapter exists, -1 it does not

    // ---- Line reading
    int32_t line_number;
    char line[UGC_LINE_MAX];
    int32_t line_end; // the terminator word after the line buffer
    int32_t buffer_offset; // file offset of the buffer's first byte
    int32_t valid; // bytes valid in the buffer
    char* buffer;
    int32_t position; // in the buffer
    int32_t buffer_size;
    int32_t buffer_capacity; // the block is one byte larger for a terminator
    char* cursor; // the authority in cursor mode
    char* refill_limit; // cursor mode: 1,600 bytes before the end of the valid data
    int64_t uncompressed_written; // of the chapter being written

    // ---- Structure reading and writing
    // The structure encoding's state of this file (field-name table,
    // per-instance member numbers, value hook, open structure names), made
    // by the first structure chapter or "@" line and kept until the release.
    ugc_struct_io* structure;
    int32_t last_level;
    int32_t truncated; // a value read was cut to its member

    // ---- Bookkeeping
    int32_t closed; // non-zero after the file's stream went away
    int32_t value_modified; // a value hook modified a written value
    int32_t no_newer_checks;
    int32_t chapter_found;
    int32_t inst_p_obj_end;
    char16_t portion_tag[UGC_TAG_MAX];
    int32_t portion_state;
    DbmsOp_Info* context; // the operation context
    DataSlot* slots; // typed data slots
    char16_t model_name[UGC_NAME_MAX]; // "NULL" at allocation
    int32_t error; // the code of the last failure
    int32_t corrupt_reported; // the corrupt-file hook already ran
    int32_t write_version; // 0 means 1885
    int32_t paused;
    memmgr_clump* owner; // the owner's memory context

    // ---- Encoding
    int32_t converters_made;
    int32_t transcode;
    int32_t encoding;
    btkUConverter* conv_file; // of the file's encoding
    btkUConverter* conv_process; // of the process's encoding
    btkUConverter* conv_binary; // of the binary encoding (UTF-8 mode only)
    char* conversion_buffers[2];

    // ---- Read-ahead
    char* ahead_buffer;
    int32_t ahead_size;
    int32_t ahead_capacity;
    int32_t ahead_valid;
    int32_t ahead_offset;
    int32_t thread_state; // 0 none, 1 may start, 2 running
    int32_t ahead_stop; // tells the thread to end at its next wake-up
    thrCThread* thread;
    thrSemaphore* ready;
    thrSemaphore* next;

    // ---- Writing
    int32_t chapter_start; // file offset where the current chapter's data began
    int32_t check_a; // running check sums of the chapter being written
    int32_t check_b;
    int32_t toc_changed; // an entry was added, replaced or deleted since the TOC was read
    int32_t bad_toc; // a chained table of contents could not be read
    int32_t compressed_read; // the chapter being read is compressed
    char16_t* source_name; // the file this one was saved from, for the post-save copy
    ugc_chapter_decoder* decoder; // of the coded chapter being read, null for stored bytes read as they are
    int32_t end_mark_state; // past the chapter's end: 0 the end mark is still to come, 1 it came, -1 none
    LzwCompressState* lzw; // the compressor of the chapter being written, made by its first flush
    void* bound_state; // the bound compressor's state of the chapter being written (kinds 5 and 6)
    dka* user_data_dka; // the user data being carried over
    ugc_file* attached; // the graphics companion, or the dependency file (version 1460 and later)
    int32_t convert_old_language; // chapters before version 1402 get their language converted
    char16_t* toc_name; // set by the table-of-contents preparation
    int32_t chapter_file; // the cached chapter-file decision, -1 unknown
    void* labels; // labels of labelled chapters
    ugc_zcb_writer* zcb_writer;
    ugc_zcb_reader* zcb_reader;
    char* deferred_name; // a chapter's name line kept for the storage writer
    int32_t header_reload; // the header and key table are read again before the next chapter read

    // ---- Header values not named above
    int32_t header_record[3]; // the three integers of header form 2
    int32_t header_number; // the first of them
    int32_t compat_number; // -1 when absent
    int32_t language; // -1 unknown
    int32_t native; // written in the native (Unicode) mode
    int32_t line_too_long; // the last structural line was cut
    int32_t graphics; // the file is a graphics companion
    dka* override_dka; // used instead of file when set
    void* solid_retr_info; // attached by the caller; see qor_get_solid_retr_info
};

// ---- Records ---------------------------------------------------------------------------
// 1 when file is a record carrying the validity mark.
[[nodiscard]] int32_t ugc_file_is_valid(const ugc_file* file);
// A new record from owner's memory context (null: the calling thread's),
// listed in the open-file list, with its buffer. Null on exhaustion, with
// *error (may be null) 26.
[[nodiscard]] ugc_file* ugc_file_alloc(memmgr_clump* owner, int32_t* error);
// Closes and releases what the record holds and clears its mark: 1, the
// table-of-contents release's failure, or 92 for an invalid record (a
// second call included). The memory stays with the owner's context.
int32_t ugc_free(ugc_file* file);

// Releases the record (ugc_free), with dispose_files also its file
// objects, frees its memory and clears *address. 0; 92 for a record without
// the mark; 100 when the release answered 0. A null address or record: 0.
int32_t ugc_dispose(ugc_file** address, int32_t dispose_files);

// ---- The open-file list ------------------------------------------------------------------
int32_t ugc_file_arr_add(ugc_file* file);
int32_t ugc_file_arr_remove(ugc_file* file);
// The number of listed records and the slots of the list (test and exit-report use).
[[nodiscard]] int32_t ugc_file_arr_count();
[[nodiscard]] int32_t ugc_file_arr_slots();
// The record in a slot of the list, null for a free slot or outside it.
[[nodiscard]] ugc_file* ugc_file_arr_at(int32_t index);

// ---- Forms and accessors -----------------------------------------------------------------
// 1 when the form set the mode string (or was 35); 0 for a second form or an unknown one.
int32_t ugc_set_open_mode(ugc_file* file, int32_t form);
// The override file object, else the current one; null for a closed or invalid record.
[[nodiscard]] dka* ugc_file_dka(const ugc_file* file);
// The file's own file object, also while an open storage chapter sets it
// aside; null for an invalid record.
[[nodiscard]] dka* ugc_file_own_dka(const ugc_file* file);
[[nodiscard]] int32_t ugc_file_version(const ugc_file* file); // -1 when invalid
[[nodiscard]] int32_t ugc_file_header_format(const ugc_file* file);
[[nodiscard]] DbmsOp_Info* ugc_file_context(const ugc_file* file);
[[nodiscard]] void** ugc_file_data_slot(ugc_file* file, int32_t slot_type, int32_t create);
[[nodiscard]] int32_t ugc_file_in_storage(const ugc_file* file);

// ---- The chapter-file decision --------------------------------------------------------------
// 1 when the file (or object, when file is null) is handled chapter by
// chapter through its table of contents and the storage container, 0 for
// a flat file. Cached per record.
int32_t ugc_is_chapter_file(ugc_file* file, dka* object, int32_t flag);
// The decision's mode word (5 in this system; tests change it): the
// previous word. The file layer's chapter mode is qor_container_mode_get.
int32_t ugc_chapter_mode_word_exchange(int32_t word);
// 1 when the location of object keeps container files flat (every
// location kind but the in-session one).
[[nodiscard]] int32_t ugc_location_keeps_flat(dka* object);
