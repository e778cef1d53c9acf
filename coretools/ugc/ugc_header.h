// The object-file header of a container file: the reader that takes the
// header text from the start of an open file object, the parser that turns
// it into the file's fields (header forms 0 to 2 and the continuation lines
// of form 2), the object-type and subclass tables behind the header's type
// word, the compatibility numbers, and the check that refuses a file of the
// wrong type or of a newer release. The tables are constant; the
// compatibility table is built once (under a mutex only when threading is
// on). Everything else is reentrant.
#pragma once

#include <cstdint>

#include "coretools/services/ct_color.h"

struct dka;
struct ugc_file;

inline constexpr int32_t UGC_HEADER_TEXT_MAX = 1024;
inline constexpr int32_t UGC_HEADER_LINE_MAX = 256; // a header line, terminator included
inline constexpr int32_t UGC_HEADER_LINE_CHARS = UGC_HEADER_LINE_MAX - 1;
inline constexpr int32_t UGC_HEADER_WORD_MAX = 256;
inline constexpr int32_t UGC_HEADER_WIDE_MAX = 64; // wide texts of the continuation lines
inline constexpr int32_t UGC_HEADER_COMMENT_MAX = 1040;
inline constexpr int32_t UGC_HEADER_MESSAGE_MAX = 320; // header_file's message buffer
inline constexpr int32_t UGC_HEADER_LINES = 48;
inline constexpr int32_t UGC_HEADER_EXT_ROWS = 10;

// The late-bound callback of the header ("alloc_and_load_pmeta"), given the
// caller's context. The first line gives (number, number, name, null, null,
// subclass, 0, 0, 0, null, null); the continuation lines give (the two VERS
// numbers, the location, revision, release level, subclass, the three
// object-id numbers, machine, comment).
using ugc_pmeta_fn = int32_t(void* context, int32_t first, int32_t second, const char16_t* name,
                             const char16_t* revision, const char16_t* release, int32_t subclass, int32_t id1,
                             int32_t id2, int32_t id3, const char16_t* machine, const char* comment);

// What the continuation lines of header form 2 carry.
struct ugc_header_info {
    char16_t product[UGC_HEADER_WIDE_MAX];
    int32_t versions[2];
    char16_t database_id[UGC_HEADER_WIDE_MAX];
    char16_t host[UGC_HEADER_WIDE_MAX];
    char16_t link[UGC_HEADER_WIDE_MAX];
    char16_t revision[UGC_HEADER_WIDE_MAX];
    char16_t release_level[UGC_HEADER_WIDE_MAX];
    int32_t object_ids[3]; // -1 when absent
    char16_t machine[UGC_HEADER_WIDE_MAX];
    char comment[UGC_HEADER_COMMENT_MAX];
    int32_t comment_length;
    int32_t next_row; // the continuation-table row tried first for the next line
};

// The fields of a parsed header. The caller sets chapter_form beforehand:
// a header without it leaves it unchanged.
struct ugc_header_fields {
    char first_word[UGC_HEADER_WORD_MAX];
    int32_t form; // header form 0, 1 or 2
    char type_word[UGC_HEADER_WORD_MAX];
    int32_t version;
    int32_t compat_number; // -1 when absent
    int32_t language; // with the native offset 800 taken off
    int32_t native; // 1 when the file was written in the native (Unicode) mode
    int32_t number_form;
    int32_t chapter_form;
    int64_t banner_position; // 0 when absent
    int32_t record[3]; // the three integers of form 2
    int32_t object_id; // the second UOBJ_ID number, -1 when absent
};

// ---- Reading -------------------------------------------------------------------------------
// Reads the header from the current position of an open file object (prefix,
// when given, stands for the first bytes already read). header_text holds
// UGC_HEADER_TEXT_MAX bytes, line UGC_HEADER_LINE_MAX, first_word
// UGC_HEADER_WORD_MAX, wide_name UGC_HEADER_WIDE_MAX units, message (may
// be null) UGC_HEADER_MESSAGE_MAX bytes; size_limit 0 or less means 1024.
// Answers the header text's length; -1 for the versions -1 and -2
// (wide_name then holds the name); 0 on failure (with the message, when
// there is one). *cr_flag is -1 for a
// compressed file (bytes 1F 9D), else 1 when the first line ends in CR.
int32_t header_file(const char16_t* name, dka* file, int32_t size_limit, char* line, char* header_text,
                    char* first_word, int32_t* form, char16_t* wide_name, int32_t* version, char* message,
                    const char* prefix, int32_t* cr_flag);

// ---- Parsing -------------------------------------------------------------------------------
// Cuts word at ':' and answers the number after it (0 without one).
int32_t ugc_split_magic(char* word);
// Parses the header text: the first line, then for form 2 the continuation
// lines. Answers the first line's field count (3 for its first three words,
// one more per integer found; form 0's two words not counted). info (may
// be null) receives the continuation lines. The callback, when given, is
// called with the context as above.
int32_t ugc_parse_header(const char* header_text, ugc_header_fields* fields, void* context,
                         ugc_pmeta_fn* callback, ugc_header_info* info);
// The first line alone (same answer).
int32_t ugc_parse_header_line(const char* line, ugc_header_fields* fields, void* context, ugc_pmeta_fn* callback);
// The " @%5d%5d%ws" tail of forms 1 and 2 into the two numbers and the name
// (cut at the first '!', at most UGC_HEADER_WIDE_MAX units); 1 when found.
int32_t ugc_parse_header_tail(const char* tail, int32_t* first, int32_t* second, char16_t* name);
// The continuation lines of a form-2 header text (its first line skipped)
// into info; the bits of the rows matched. charset is the conversion of the
// counted texts (a charset selector of the text layer).
int32_t ugc_parse_header_ext(const char* header_text, ugc_header_info* info, int32_t charset);
// One continuation line against the table, from info->next_row round the
// table; the matched row's bit (text 2, numbers 1, UOBJ_ID 2, CMNM 4), 0
// when no row matches.
int32_t ugc_scan_header_ext_line(const char* line, ugc_header_info* info, int32_t charset);
// An empty record (object ids -1).
void ugc_header_info_init(ugc_header_info* info);

// ---- Object types and subclasses ----------------------------------------------------------
// The object type id of a type word (exact name first, then a row name
// that begins the word); -3 when unknown.
[[nodiscard]] int32_t ugc_obj_type_from_name(const char* text);
// The ugc type number of a type word; 0 when unknown.
[[nodiscard]] int32_t ugc_type_from_name(const char* text);
// The object type of a ugc type number; -1 when none.
[[nodiscard]] int32_t ugc_obj_type_from_ugc_type(int32_t number);
// The name of a ugc type number; null when unknown.
[[nodiscard]] const char* ugc_type_name(int32_t number);
// The ugc type number of an object type; 0 when none.
[[nodiscard]] int32_t ugc_type_from_obj_type(int32_t id);
// The largest ugc type number (computed on first use, after handing
// ugc_type_from_obj_type to the file layer's type verifier).
[[nodiscard]] int32_t ugc_max_type();
// 1-35 or an extra spelling's number; -1 for none, an empty text or an unknown name.
[[nodiscard]] int32_t ugc_subclass_from_name(const char* text);
// For "TYPE/SUBCLASS": the subclass when it exists and the type allows it;
// -1 without '/' or on failure (reported).
[[nodiscard]] int32_t find_sub_class_from_combo(const char* type_word);
// 1 when the object type allows the subclass (-2 none and REGEN_BACKUP always).
[[nodiscard]] int32_t ugc_subclass_allowed(int32_t obj_type, int32_t subclass, int32_t strict);

// ---- Compatibility and version check ------------------------------------------------------
// The current compatibility number of a ugc type; 0 (reported) for a type
// outside the table or without a name.
[[nodiscard]] int32_t get_long_term_comp_num_in(int32_t ugc_type);
// 1 when the open file may be read as the expected ugc type, 0 otherwise
// (the file's error then 13 for a newer file); *type_out gets the type found.
int32_t ugc_check_version_dbtype(ugc_file* file, int32_t expected, const char* type_word, int32_t* type_out);

// ---- Whole-file helpers --------------------------------------------------------------------
// Opens the file object for reading, positions it (when position > 0),
// reads and parses the header and answers its type word's object type;
// -1 on failure. The object is closed again when this opened it.
int32_t dka_get_ugc_obj_type(dka* file, int32_t position);
// The solid-retrieval information a caller attaches to an open model file.
struct qor_solid_retr_info {
    ref_color color; // the colour model of the solid
};
// The record attached to an open file; null (reported "no solid retr info
// in UGC") when none is.
[[nodiscard]] void* qor_get_solid_retr_info(ugc_file* file);
// Its colour model record, or null as above.
[[nodiscard]] const ref_color* qor_solid_retr_color(ugc_file* file);
// Attaches a record (the caller keeps ownership); 1, 0 for an invalid file.
int32_t qor_set_solid_retr_info(ugc_file* file, qor_solid_retr_info* info);
