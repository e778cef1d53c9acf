// Chapters of an open container file: the portion state machine that
// guards a read or write spread over several calls, level lines, tagged
// and raw chapter reads, the LEGACY_BODY chapter, the end mark and the user
// data behind it; chapter writes with their name line, running check sums
// and the finish into a TOC entry, structure inserts, raw chapters in one
// or several calls, labelled chapters and the list of chapter names. One
// thread uses a record at a time.
#pragma once

#include <cstdint>

struct ugc_file;
struct ugc_toc_entry;
struct ugc_dd_entry;
struct ugc_struct_io;
struct dka;

// Portion states: bits 0-1 the phase, 0x4 reading, 0x8 writing.
enum : int32_t {
    UGC_PORTION_ONE_CALL = 0,
    UGC_PORTION_BEGIN = 1,
    UGC_PORTION_CONTINUE = 2,
    UGC_PORTION_FINISH = 3,
    UGC_PORTION_PHASE = 3,
    UGC_PORTION_READING = 0x4,
    UGC_PORTION_WRITING = 0x8,
};

// Call flags of the raw chapter calls: the phase in bits 0-1.
enum : int32_t {
    UGC_RAW_CONTINUE = 2,
    UGC_RAW_NO_BUFFER = 4, // refused by the write
    UGC_RAW_REFUSED_READ = 8, // refused by the read
};

inline constexpr int32_t UGC_LABEL_PREFIX_ROOM = 16; // "UGC_LOOKUP_" and the number

// ---- Portions --------------------------------------------------------------------------
// Moves the file's portion to state for tag; misuse is reported, the state
// is stored whatever was reported.
void ugc_set_cur_portion(ugc_file* file, int32_t state, const char16_t* tag);

// ---- Level lines -------------------------------------------------------------------------
// The text of the next line at level (-1: the next line whatever its level)
// into buffer (1,024 bytes), or null; file->level tells the level that
// follows.
char* ugc_get_level_line(ugc_file* file, char* buffer, int32_t level);
// Reads on to the next level line: 1 when one was found.
int32_t ugc_next_level_line(ugc_file* file);
// A "@name id type" line of the file's line buffer into the field-name
// table of the file's structure record: 1 when stored.
int32_t ugc_process_field_name(ugc_file* file);

// ---- The file's structure record ---------------------------------------------------------
// The record the structure readers and writers of the file's chapters work
// on (its value hook is the file's), made on first use; null for an invalid
// record or without memory. It lives until the file is released.
ugc_struct_io* ugc_file_structure(ugc_file* file);
// Releases it (ugc_free does).
void ugc_file_structure_free(ugc_file* file);

// ---- Reading chapters ----------------------------------------------------------------------
// Opens the chapter tag for reading (entry: its TOC entry, found by name
// when null): 0 or a code.
int32_t ugc_tagstruct_begin_read(ugc_file* file, const char16_t* tag, ugc_toc_entry* entry, int32_t* compressed,
                                 int32_t raw);
// Ends the chapter read; a compressed one (or one still decompressing)
// has its decompression finished first (ugc_finish_compress).
void ugc_tagstruct_end_read(ugc_file* file, int32_t compressed);
// Turns the decompression of the chapter being read off: 0; 100 with "not
// compressing" when none was on, or with "not finished!" when stored bytes
// of the chapter were still waiting to be expanded; 92 for an invalid
// record.
int32_t ugc_finish_compress(ugc_file* file);
// Reads the structure chapter tag with dictionary into structure: 0 or a code.
int32_t ugc_read_tagstruct(ugc_file* file, const char16_t* tag, const ugc_dd_entry* dictionary, void* structure,
                           const char16_t* label);
// Reads a raw chapter in one call or in phases (flags & 3): the bytes read,
// -1 on failure.
int32_t ugc_read_binary_tag_low(ugc_file* file, const char16_t* tag, void* buffer, int32_t length, int32_t flags,
                                const char16_t* label);

// ---- LEGACY_BODY ---------------------------------------------------------------------------
int32_t ugc_maybe_open_body(ugc_file* file, int32_t write, int32_t* names_models);
int32_t ugc_maybe_close_body(ugc_file* file);

// ---- End mark and user data ------------------------------------------------------------------
int32_t ugc_find_end_mark(ugc_file* file);
int32_t ugc_goto_after_toc(ugc_file* file);
// 105 when the file has user data, -1 otherwise (99 for an invalid file).
int32_t ugc_has_user_data(ugc_file* file);
// Positions the file at the "#UGC_USER_DATA" line that follows its end
// mark: 0; otherwise 100 with the position restored.
int32_t ugc_go_to_user_data(ugc_file* file);
int32_t unload_user_data(ugc_file* file);
int32_t ugc_copy_user_data(ugc_file* file, dka* target);
// Copies the user data into a new temporary file (*out, null without user
// data): 0 or 100.
int32_t ugc_carry_user_data(ugc_file* file, dka** out);

// ---- Writing chapters ------------------------------------------------------------------------
// The copy argument of ugc_start_write_tagstruct: 0 a new chapter, 1 the
// stored bytes of a chapter copied as they are, 2 a chapter's data copied
// by rewriting them (compressed and enciphered afresh).
inline constexpr int32_t UGC_COPY_STORED = 1;
inline constexpr int32_t UGC_COPY_REWRITE = 2;
int32_t ugc_start_write_tagstruct(ugc_file* file, const char16_t* tag, int32_t tag_flags, int32_t copy,
                                  int32_t defer);
int32_t ugc_finish_write_tagstruct(ugc_file* file, const char16_t* tag, int32_t tag_flags, int32_t copy,
                                   const ugc_toc_entry* source);
int32_t ugc_insert_tagstruct(ugc_file* file, const char16_t* tag, const ugc_dd_entry* dictionary, void* structure,
                             int32_t flags, const char16_t* label);
int32_t ugc_write_binary_tag_low(ugc_file* file, const char16_t* tag, const void* data, int32_t length,
                                 int32_t call_flags, int32_t tag_flags, const char16_t* label);
// Adds (index -1) or replaces an entry of the TOC and writes it into its
// line of a flat file: 0, 65 or 92.
int32_t ugc_write_toc_entry(ugc_file* file, const ugc_toc_entry* entry, int32_t index);
// The labelled name "UGC_LOOKUP_<hex><label>" of tag into out (35 units):
// 1 when made, 0 when tag is used as it is.
int32_t ugc_make_labelled_chapter(ugc_file* file, const char16_t* tag, const char16_t* label, int32_t create,
                                  char16_t* out);
// The names of the file's chapters in a new xar of 35-unit names (null when
// empty): 0 or 92.
int32_t ugc_toc_tags_array(ugc_file* file, int32_t* count, char16_t (**names)[35]);
int32_t ugc_is_deferring_crypto(ugc_file* file);
int32_t ugc_reopen_for_update(ugc_file* file);

// ---- Insert notifications -----------------------------------------------------------------
// Callbacks of the "ugc_ops" application, event 1, are registered with
// qor_notification_add as this type; a non-zero answer refuses the insert,
// and *flags may be changed.
using ugc_ops_fn = int32_t(int32_t id, void* data, ugc_file* file, const char16_t* tag, int32_t* flags);
inline constexpr int32_t UGC_OPS_INSERT = 1;
// The key of the "ugc_ops" application (made on first use).
[[nodiscard]] int32_t ugc_ops_key();
