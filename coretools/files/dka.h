// The file object: one named file or directory of the core services. A dka
// holds a parsed name (six component ranges into one wide buffer), an object
// type, a version, flags, a requested text encoding, a location kind that
// decides how the name is read and how the file is reached (dka_loc.h), an
// optional open stream and a holder of typed data slots. Records come from
// a fixed-size pool; a record is used by one thread at a time. Every
// operation checks the record's marker first and answers 11 (predicates 0)
// for a null or dead record without touching it.
#pragma once

#include <cstdint>

#include "coretools/services/ct_dataslot.h"

// ---- Result codes shared by every file-object operation ----------------------
enum : int32_t {
    DKA_OK = 0,
    DKA_FAILED = 1, // busy target, nothing formatted, change refused
    DKA_NOT_FOUND = 2, // component absent, no attached record, no such version
    DKA_CANNOT_OPEN = 3, // unreachable, already open, name not composable
    DKA_BAD_FORM = 4, // location unavailable, resolved name too long, no narrow form
    DKA_EOF = 5,
    DKA_NO_MEMORY = 6, // also a caller's buffer or a pattern list too small
    DKA_NOT_PERMITTED = 7,
    DKA_IN_USE = 8, // open, current directory, root removal, encoding mid-stream
    DKA_BAD_ARGUMENT = 9,
    DKA_NOT_OPEN = 10,
    DKA_INVALID = 11, // not a file object, or a directory where a file is needed
    DKA_STRING_VERSION = 12,
    DKA_IMPOSSIBLE_PATH = 14, // full path where relative needed, ".." above root
    DKA_NARROW_OVERFLOW = 16,
    DKA_INSTANCE_MISMATCH = 17,
    DKA_NO_WATCH = 19, // listing open without change watching; success
    DKA_NO_STREAM = 21,
    DKA_NO_METHOD = -1, // from a dispatch wrapper: the kind lacks the method
};

inline constexpr int16_t DKA_MARKER = static_cast<int16_t>(0x886A);
inline constexpr int32_t DKA_NAME_MAX = 260; // wide characters, terminator included
inline constexpr int32_t DKA_LONG_NAME_MAX = 1040; // narrow long forms
inline constexpr int32_t DKA_COMPONENTS = 6;

// Components, in storage order. Which of LOC1..LOC3 is the device, host and
// path is the location kind's (DkaDeviceIdx, DkaHostIdx, DkaPathIdx); for the
// standard file system and UNC kinds: host LOC1, device LOC2, path LOC3.
enum : int32_t {
    DKA_LOC1 = 0,
    DKA_LOC2 = 1,
    DKA_LOC3 = 2,
    DKA_NAME = 3,
    DKA_EXT = 4,
    DKA_ITER = 5,
};

// Object-type conventions of the file object itself (0 and above: the type table).
enum : int32_t {
    DKA_TYPE_OUTSIDE = -6, // not in the type table, or breaks its naming rules
    DKA_TYPE_DIR = -5,
    DKA_TYPE_UNKNOWN = -4, // not determined yet
    DKA_TYPE_INVALID = -2,
    DKA_TYPE_DERIVE = -1,
};

// Flag bits; no other bit is used.
enum : uint32_t {
    DKA_F_REMOTE = 0x2, // cached remote-mount answer (valid with DKA_F_REMOTE_KNOWN)
    DKA_F_OPEN = 0x100,
    DKA_F_BORROWED_LISTING = 0x200,
    DKA_F_LENT_LISTING = 0x400,
    DKA_F_REMOTE_OPEN_COUNTED = 0x800,
    DKA_F_INSTANCE = 0x2000,
    DKA_F_KEEP_CASE = 0x4000,
    DKA_F_REMOTE_KNOWN = 0x8000,
    DKA_F_SUBSTITUTE = 0x10000,
    DKA_F_HIDDEN = 0x20000,
    DKA_F_ENCIPHERED_COPY = 0x40000,
    DKA_F_SEARCH_MARK = 0x80000,
    DKA_F_FILE_KIND = 0x100000,
    DKA_F_ALLOC_MARK = 0x200000,
};

// Encoding codes (field encoding and the stream's settled encoding); above
// 5 the charset indexes of the text layer.
enum : int32_t {
    ENC_T_UNKNOWN = -4,
    ENC_T_RAW = -3,
    ENC_T_PROCESS = -2,
    ENC_T_LEGACY = -1,
    ENC_T_NATIVE = 0,
    ENC_T_UTF8 = 1,
    ENC_T_UTF16LE = 2,
    ENC_T_UTF16BE = 3,
    ENC_T_UTF32LE = 4,
    ENC_T_UTF32BE = 5,
};

// Stream access modes.
enum : uint32_t {
    DKA_ACCESS_IDLE = 15,
    DKA_ACCESS_READ_BLOCKS = 18,
    DKA_ACCESS_READ_LINES = 20,
    DKA_ACCESS_WRITE = 21,
};

inline constexpr int32_t DKA_PIVOT_UNITS = 1025;

// The open stream: made when a file or directory is first opened, freed on
// close; owned by its object.
struct dka_stream {
    void* file; // the kind's handle of the open file or listing; substitute: the other dka
    void* file_converter; // file bytes <-> UTF-16, null when none is needed
    void* internal_converter; // UTF-16 <-> process encoding, null when none is needed
    uint32_t settled; // 1 once the encoding is decided
    int32_t stream_encoding; // the settled encoding code
    int32_t converter_option; // 0: the default 26
    uint32_t raw_default; // 1 when the open mode had 'b'
    uint32_t access_mode; // DKA_ACCESS_*
    uint32_t bom_length;
    int32_t pivot_file_offset; // file offset of the first converted pivot byte
    int32_t bytes_read; // since the pivot was last reset
    char16_t* pivot_start; // DKA_PIVOT_UNITS units, made on the first converting read
    char* held_output_start; // converted bytes held for the next read
    char* held_output_end;
    int32_t* offsets; // DKA_PIVOT_UNITS source offsets, one per pivot unit
    char16_t* pivot_limit;
    char16_t* pivot_read;
    char16_t* pivot_end;
    uint32_t last_read_method; // 18 block read or 20 line read
    char inline_hold[4]; // partial output character without held output
    struct DkaStreamEngine* engine; // the conversion engine over the kind's methods; null for listings
};

struct dka_range {
    int16_t start;
    int16_t end; // exclusive
};

// The record (one pool slot).
struct dka {
    int16_t marker; // DKA_MARKER while alive, 0 once reset or freed
    char16_t name[DKA_NAME_MAX]; // the six components back to back, zero-terminated
    dka_range ranges[DKA_COMPONENTS]; // contiguous, in component order
    int32_t obj_type; // DKA_TYPE_* or a type-table id
    int16_t version; // 0 none, >0 explicit, -k k below the highest
    uint32_t flags; // DKA_F_*
    int32_t encoding; // requested encoding, ENC_T_UNKNOWN until set
    int32_t loc_type; // location kind 0..17; 1 after allocation
    dka_stream* stream; // null when closed
    DataSlot* slots; // attached records, null when none
};

// ---- Allocation and release ------------------------------------------------------
// 0, 6 (no memory; *out stays null) or 11 (null address). A fresh record:
// empty name, type -4, version 0, encoding -4, kind 1, no flags, no stream.
int32_t dka_alloc_qor_file(dka** out);
// As dka_alloc_qor_file, then sets DKA_F_ALLOC_MARK (which survives resets).
int32_t dka_alloc_marked(dka** out);
// Allocates into a null slot, else resets the object and initialises it in place.
int32_t dka_recycle_qor_file(dka** slot);
// Releases the kind's per-object data and the data slots, clears every flag
// but DKA_F_ALLOC_MARK and kills the marker. 11 for an invalid object.
int32_t dka_reset(dka* object);
// 0; 8 for an open object, 9 for the current-directory object, 11 for a null
// address, a null pointer or a dead record. Nulls *object on success.
int32_t dka_free_qor_file(dka** object);
// Closes an open object (a close error is returned and nothing is freed),
// then frees it. A null address or pointer is 0; a dead record 11.
int32_t dka_dispose(dka** object);
// Frees every non-null element of an xar of dka*, then the array.
void dka_free_array(dka*** array_handle);

// ---- Copies ------------------------------------------------------------------------
// Resets the target and copies the record; the copy is closed and
// streamless, and its data slots are copied through their types' copy
// functions. 0 or 11.
int32_t dka_copy(const dka* source, dka* target);
// A new copy, or null.
[[nodiscard]] dka* dka_clone(const dka* source);
// The id variable of the instantiator slot type: -1 until the content-hint
// module registers the type (with its free and copy functions) through it.
int32_t* dka_instantiator_slot_type();
// dka_copy keeping the target's own instantiator slot. 0 or 11.
int32_t dka_copy_keep_instantiators(const dka* source, dka* target);
// Moves the source's instantiator slot to the target, freeing the target's.
int32_t dka_move_instantiators(dka* source, dka* target);

// ---- Closing (the stream layer builds on this) -------------------------------------
// Closes an open file or listing through the kind's DkaCloseFile / DkaDirClose
// and releases the stream. 0, 10 when not open, 11 when invalid, or the
// kind's failure (the object is then closed all the same).
int32_t dka_close(dka* object);

// ---- Tests and simple accessors (0, or the stated value, when invalid) -----------
[[nodiscard]] int32_t dka_is_valid(const dka* object);
[[nodiscard]] int32_t dka_is_open(const dka* object);
[[nodiscard]] int32_t dka_is_dir(const dka* object);
[[nodiscard]] int32_t dka_is_loc_type(const dka* object, int32_t loc_type);
[[nodiscard]] int32_t dka_get_obj_type(const dka* object); // -1 when invalid
[[nodiscard]] int32_t dka_get_version(const dka* object); // -1 when invalid
// The stream's settled encoding when there is a stream, else the requested one; -1 when invalid.
[[nodiscard]] int32_t dka_get_encode(const dka* object);
[[nodiscard]] int32_t dka_is_file_kind_marked(const dka* object);
void dka_set_file_kind_mark(dka* object, int32_t on);
[[nodiscard]] int32_t dka_is_keep_case(const dka* object);
void dka_set_keep_case(dka* object, int32_t on);
[[nodiscard]] int32_t dka_is_instance(const dka* object);
int32_t dka_set_instance(dka* object, int32_t on); // the previous value
[[nodiscard]] int32_t dka_is_alloc_marked(const dka* object);
int32_t dka_set_hidden_mark(dka* object, int32_t on); // the previous value
void dka_set_remote_mounted(dka* object, int32_t on); // caches the answer
void dka_mark_enciphered_copy(dka* object, int32_t on);
void dka_set_search_mark(dka* object, int32_t on);
[[nodiscard]] int32_t dka_is_enciphered_copy(const dka* object);
[[nodiscard]] int32_t dka_has_search_mark(const dka* object);
// A slot type without free function whose copy shares the value.
[[nodiscard]] int32_t dka_shared_slot_type();
// The value slot of a data-slot type; null for an invalid object.
[[nodiscard]] void** dka_get_data_slot(dka* object, int32_t slot_type, int32_t create);

// ---- Encodings -------------------------------------------------------------------------
// Maps 0, -1 and -2 to the code in force; -4 reports "ENC_T_UNKNOWN not
// allowed" and is taken as -2; any other code is returned unchanged.
[[nodiscard]] int32_t dka_normalize_encoding(int32_t encoding);
[[nodiscard]] int32_t dka_encodings_equivalent(int32_t first, int32_t second);

// ---- Current directory object -------------------------------------------------------
// The process's current-directory object, or null; it is never freed by
// dka_free_qor_file. Setting it hands the object over.
[[nodiscard]] dka* dka_cur_dir_object();
void dka_set_cur_dir_object(dka* object);

// ---- Diagnostics ----------------------------------------------------------------------
// Prints the record to the console; cur_dir is the current-directory object.
void dka_print(const dka* object, const dka* cur_dir);
