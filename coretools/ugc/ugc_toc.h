// The table of contents of an open container file: one entry per chapter
// in file order, a name index, one record per table read; reading it from
// the "#UGC_TOC" tables and their chain or from the old "@Toc" tables,
// writing entries back into the fixed-length lines of a flat file, the
// data end, the tag-flag rules that give a chapter its format word, and
// the process switches of chapter handling. The TOC belongs to its file
// record and is used by one thread at a time. In a flat file a stored
// entry's line, offset and bytes change only through ugc_toc_store and the
// table writer, which keep the free lines and the data end up to date.
#pragma once

#include <cstdint>

struct ugc_file;
struct btree;
struct zst_chapter;
struct ugc_toc_layout;

inline constexpr int32_t UGC_TOC_MAX_ENTRIES = 511998;
inline constexpr int32_t UGC_TOC_CHECK_VALUE = 17;
inline constexpr int32_t UGC_OLD_TOC_ENTRIES = 128;
inline constexpr int32_t UGC_OLD_TOC_TEXT = 80;
inline constexpr int32_t UGC_DELETED_VERSION = 1885;

// Special chapter names.
inline constexpr char16_t UGC_EMPTY_SPACE[] = u"EMPTY_SPACE_FOR_REUSE";
inline constexpr char16_t UGC_NEXT_TOC[] = u"NEXT_TOC_ENTRY";
inline constexpr char16_t UGC_APPEND_TOC[] = u"AppendTOC";
inline constexpr char16_t UGC_LEGACY_BODY[] = u"LEGACY_BODY";
inline constexpr char16_t UGC_FEAT_REF_DATA[] = u"FeatRefData";

// Format word.
enum : int32_t {
    UGC_FMT_KIND_MASK = 0x7,
    UGC_FMT_PLAIN = 1,
    UGC_FMT_LZW = 2,
    UGC_FMT_CIPHER = 3,
    UGC_FMT_LZW_CIPHER = 4,
    UGC_FMT_BOUND = 5,
    UGC_FMT_BOUND_CIPHER = 6,
    UGC_FMT_TYPED = 0x8,
    UGC_FMT_RAW = 0x10,
    UGC_FMT_STORAGE = 0x20,
    UGC_FMT_TAG_0X200 = 0x80,
    UGC_FMT_DRM = 0x100,
    UGC_FMT_STRUCTURAL = 0x200,
    UGC_FMT_DEFER_COMPRESS = 0x400,
    UGC_FMT_DEFER_CIPHER = 0x800,
};

// Tag flags of a chapter write.
enum : int32_t {
    UGC_TAG_COMPRESS = 0x1,
    UGC_TAG_NO_COMPRESS = 0x2,
    UGC_TAG_TYPED = 0x4,
    UGC_TAG_NOT_TYPED = 0x8,
    UGC_TAG_ENCIPHER = 0x10,
    UGC_TAG_RAW = 0x20,
    UGC_TAG_SECONDARY = 0x80,
    UGC_TAG_DEPENDENCY = 0x100, // goes to the dependency file by tag control
    UGC_TAG_CIPHER_0X80 = 0x200,
    UGC_TAG_METHOD = 0x400,
};

struct ugc_toc_entry {
    char16_t name[35];
    char id[40];
    char filename[26];
    int64_t offset;
    int64_t bytes;
    int64_t datlen;
    int32_t column4;
    int32_t version;
    int32_t format;
    int32_t ratio;
    int32_t check1;
    int32_t check2;
    int64_t line; // where the entry's line stands in a flat file, -1 on no line
    int32_t rev_count;
    int32_t prefetch;
    zst_chapter* chapter;
};

struct ugc_toc_table {
    int64_t position; // of the TOC line, -1 unknown
    char prefix[76]; // old tables: the level-id prefix of the entry lines
    int32_t prefix_length;
    int32_t line_length; // the TOC line
    int32_t entry_length;
    int32_t count;
};

struct ugc_toc {
    ugc_toc_entry** entries; // xar, file order
    ugc_toc_table* tables; // xar
    int64_t first_entry; // -1 unknown
    int32_t table_count; // tables read
    int32_t form; // 0 old, 1 or 2
    btree* index; // by name; EMPTY_SPACE_FOR_REUSE is not indexed
    ugc_toc_layout* layout; // the lines in use, the entries' ends and where a free line is looked for next
};

// The decisions of ugc_determine_tag_flags.
struct ugc_tag_decisions {
    int32_t raw;
    int32_t typed;
    int32_t compress;
    int32_t method;
    int32_t drm;
    int32_t encipher;
    int32_t state_8000;
    int32_t defer_compress;
    int32_t defer_cipher;
    int32_t chapter_file;
};

// ---- The record ------------------------------------------------------------------------
// Makes the file's TOC when it has none (form from the version: up to
// 1250 form 0, below 1414 form 1, else 2). 0, or 26 without memory.
int32_t ugc_init_toc_struct(ugc_file* file);
// Frees the TOC and everything it holds: 0, 99 without file or TOC.
int32_t ugc_toc_free(ugc_file* file);
[[nodiscard]] int32_t ugc_toc_count(const ugc_file* file);
[[nodiscard]] ugc_toc_entry* ugc_toc_at(const ugc_file* file, int32_t index);
// 1 when the two wide names are equal (null equals nothing).
[[nodiscard]] int32_t ugc_name_is(const char16_t* name, const char16_t* other);
// 1 for the special names of structural chapters.
[[nodiscard]] int32_t ugc_is_structural_name(const char16_t* name);
// 1 for structural names and the reserved names (empty space, link, AppendTOC).
[[nodiscard]] int32_t ugc_is_special_name(const char16_t* name);
// 1 when a format word is valid.
[[nodiscard]] int32_t ugc_format_is_valid(int32_t format);

// ---- Access ---------------------------------------------------------------------------------
// Reads the table of contents when it is missing: 0 (also when present),
// 92 without file or mode, 99 when the file cannot be positioned or
// corrected (or, in a chapter file, the storage container's table cannot
// be had), else the read's code (129 for an undecipherable "AppendTOC").
// A failed read other than 129 puts the position back.
int32_t ugc_ensure_toc(ugc_file* file);
// The file's table of contents (read when missing): 0 with *out, or the
// code of ugc_ensure_toc.
int32_t ugc_get_toc(ugc_file* file, ugc_toc** out);
// Its entries in file order: 0 with *count and *entries (the table's own
// array), or the read's code with *count -1.
int32_t ugc_toc_entries(ugc_file* file, int32_t* count, ugc_toc_entry*** entries);
// The entry of a chapter that holds bytes, or null.
ugc_toc_entry* ugc_find_chapter(ugc_file* file, const char16_t* tag);
// The chapter's stored data length, -1 without the chapter.
int64_t ugc_chapter_length(ugc_file* file, const char16_t* tag);

// ---- Reading --------------------------------------------------------------------------------
int32_t ugc_find_toc(ugc_file* file);
int32_t go_from_toc_start_to_entry(ugc_file* file, int32_t table);
int32_t go_to_first_entry_with_update(ugc_file* file);
int32_t read_toc_from_file_low(ugc_file* file);
// 1 when the file's TOC was read (reading it now when not).
int32_t ugc_toc_ready(ugc_file* file);
// The chain of "#UGC_TOC" tables from table depth on, followed in a loop; a
// link back to a table already read gives 11.
int32_t read_R24_toc(ugc_file* file, int32_t depth);
// Parses one entry line (form from the TOC) into a new appended and indexed
// entry. Null for a free line or a name of 35 characters or more; *error 1
// when the array is full.
ugc_toc_entry* string_to_toc(const char* line, ugc_file* file, int32_t charset, int32_t* error);
// Fills entry from a line of the form (1 or 2): 1 when the line held an entry.
int32_t ugc_parse_toc_line(const char* line, int32_t form, int32_t version, ugc_toc_entry* entry);
// The entry as a line of the form, blank-padded to length bytes with its
// LF, the name as name gives it (null: the entry's narrow name): 1, 0 when
// it does not fit.
int32_t ugc_print_toc_line(const ugc_toc_entry* entry, int32_t form, char* out, int32_t length,
                           const char* name = nullptr);

// Writes "2 <level> " as the level-id text of the last table: 1; 0 ("bad
// input") without a positive level or a table.
int32_t ugc_set_toc_levid_str(ugc_file* file, int32_t level);

// ---- Index ----------------------------------------------------------------------------------
int32_t ugc_toc_index_entry(ugc_file* file, ugc_toc_entry* entry);
int32_t ugc_toc_unindex_entry(ugc_file* file, ugc_toc_entry* entry);
[[nodiscard]] ugc_toc_entry* ugc_toc_find(ugc_file* file, const char16_t* name);
// 1 when the TOC can be had and lists name.
[[nodiscard]] int32_t ugc_toc_has(ugc_file* file, const char16_t* name);
// The entry's index in the array, -1 when absent.
[[nodiscard]] int32_t ugc_toc_index_of(const ugc_file* file, const ugc_toc_entry* entry);
// Removes the entry at index from array and index and frees it.
void ugc_toc_remove_at(ugc_file* file, int32_t index);
// Adds a copy of entry (index -1) or replaces the one at index; returns the
// stored entry, null when the array is full.
ugc_toc_entry* ugc_toc_store(ugc_file* file, const ugc_toc_entry* entry, int32_t index);

// ---- Data end and table writing ---------------------------------------------------------
// The end of the file's data, the later of the furthest entry's end and the
// furthest table's end: 0, or 100 without chapter and table.
int32_t ugc_get_data_end(ugc_file* file, int64_t* position);
// Writes one of the TOC's stored entries into its line of a flat file (a
// free line for a new one, a new linked table at the data end when every
// table is full). 0 or 100.
int32_t ugc_toc_write_line(ugc_file* file, ugc_toc_entry* entry);
// Writes the end mark at the data end. 0 or 100.
int32_t ugc_toc_write_end_mark(ugc_file* file);

// ---- Tag flags and format words ---------------------------------------------------------------
void ugc_determine_tag_flags(ugc_file* file, int32_t tag_flags, const char16_t* name, int32_t flag, int32_t copy,
                             ugc_tag_decisions* out);
int32_t select_ugc_format(int32_t encipher, int32_t compress, int32_t method, int32_t typed, int32_t drm,
                          int32_t tag_flags, int32_t defer_compress, int32_t defer_cipher);
// The tag flags that rewrite a chapter of the format as stored.
[[nodiscard]] int32_t ugc_tag_flags_of_format(int32_t format);
int32_t ugc_defer_compcrypto_on(ugc_file* file);

// ---- Switches ---------------------------------------------------------------------------------
// Read once per process; the value forms are pure functions.
[[nodiscard]] int32_t ugc_zsc_mode();
[[nodiscard]] int32_t ugc_zsc_log();
[[nodiscard]] int32_t ugc_zsc_mode_of(const char* value);
[[nodiscard]] int32_t ugc_defer_switch_of(const char* value);
// Reads the switches again at their next use (tests change the environment).
void ugc_reread_switches();
